/*
 * Opens, saves and closes editor projects through their dialogs, on project, level, scene and
 * configuration files that the tests write themselves. A project is a field of named string keys:
 * "level0" and on name the levels, "autoloadconfig" switches the configuration text. Helpers write
 * such files or set up an open project in memory; a test then queues its answers, calls the editor
 * and checks the returned level, the console lines, the files and the editor's state. That state
 * is global, so a test that loads twice frees the project in between.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseedbasic.h"
#include "kq_baseedproject.h"
#include "kq_baseedprojectfield.h"
#include "kq_baseedprojectfile.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_scn3d.h"
#include "kq_str.h"
#include "kq_testfixtures.h"
#include "kq_testidewindow.h"
#include "kq_texteditor.h"

namespace fs = std::filesystem;

namespace {

// The project's dialogs answered through the dialog driver, in the IDE
// started on the null present.
class kq_baseedproject : public kq_testidewindow {
protected:
    kq_baseedproject() : kq_testidewindow(300) {}
    void TearDown() override
    {
        kq_baseed_freeproject();
        kq_testidewindow::TearDown();
    }
    // A project file whose field holds the keys (name, value pairs).
    static void writeproject(const char *path, std::initializer_list<std::pair<const char *, const char *>> keys)
    {
        kq_tfield *field = kq_field_new();
        for (const auto &k : keys)
            kq_field_insertkey(field, k.first, k.second, "string");
        // The field passes to the project here, so kq_baseed_freeproject() below takes the place
        // of a kq_field_free(). No project is left open for the caller.
        kq_baseed_projectsetfield(field);
        // A failed ASSERT returns from this helper alone: the calling test runs on, with the
        // project still set.
        ASSERT_EQ(kq_baseed_saveproject(path), 0);
        kq_baseed_freeproject();
    }
    static void writelevel(const char *path, const char *name)
    {
        kq_tbase *level = kq_base_new();
        kq_str_copy(level->name, name);
        kq_base_save(level, path);
        kq_base_free(level);
    }
    static void writescene(const char *path)
    {
        kq_tscn3d *scene = kq_scn3d_new();
        kq_scn3d_insertobj3d(scene, "helper", 0, 0, 0);
        kq_scn3d_save(scene, path);
        kq_scn3d_free(scene);
    }
    // "project.cfg" of a field holding the key "extra".
    static void writeconfig()
    {
        kq_tfield *field = kq_field_new();
        kq_field_insertkey(field, "extra", "7", "string");
        kq_twbtexteditor *text = kq_baseed_projectfieldtotext(field);
        kq_winbox_texteditorsavetxt(text, "project.cfg");
        kq_winbox_texteditorfree(text);
        // This field was not handed to the project, unlike the one in writeproject(), so it is
        // freed here.
        kq_field_free(field);
    }
    // An open project with a field, and a level of the editor.
    static kq_tbase *openproject()
    {
        // Neither file name is set: a test that saves without a selector must fill projectfilename
        // and basefilename itself.
        kq_tfield *field = kq_field_new();
        kq_field_insertkey(field, "level0", "a.bse", "string");
        kq_baseed_projectsetfield(field);
        kq_tbase *level = kq_base_new();
        kq_baseed_setptrbase(level);
        return level;
    }
    int said(const std::string &line) const
    {
        return static_cast<int>(std::count(capture.console.begin(), capture.console.end(), line));
    }
};

// The file selector's first row is the project file, the only ".prj".
TEST_F(kq_baseedproject, only_level1_gives_no_level_list_no_level_and_no_question)
{
    writelevel("a.bse", "a");
    writeproject("p.prj", {{"level1", "a.bse"}, {"autoloadconfig", "1"}});
    writeconfig();
    dialog.file(3, 0);
    EXPECT_EQ(kq_baseed_loadprojectfile(nullptr), nullptr);
    EXPECT_EQ(kq_baseed_getptrbase(), nullptr);
    ASSERT_NE(kq_baseed_projectgetfield(), nullptr);
    // The two keys are the file's own. "autoloadconfig" is 1 and project.cfg holds "extra", yet
    // without a loaded level that text is not read.
    EXPECT_EQ(kq_field_getnbkey(kq_baseed_projectgetfield()), 2) << "nothing imported";
    EXPECT_NE(std::string(kq_baseed_getprojectfilename()).find("p.prj"), std::string::npos);
    EXPECT_LT(host->framesbegun, 20) << "no selector waited";
}

// "level2" without "level1" is not listed: its row is empty, and the
// close box then closes the selector without a level.
TEST_F(kq_baseedproject, the_level_list_starts_at_level0_and_ends_at_the_first_missing_key)
{
    writelevel("a.bse", "first");
    writelevel("b.bse", "third");
    writeproject("p.prj", {{"level0", "a.bse"}, {"level2", "b.bse"}});
    int n = dialog.file(3, 0);
    n = dialog.select(n + 1, 1);
    dialog.selectcancel(n + 1);
    EXPECT_EQ(kq_baseed_loadprojectfile(nullptr), nullptr);
    EXPECT_EQ(ptr_tbaseed.basefilename[0], 0);
    // Without this the second load would find a project open and ask whether to save it.
    kq_baseed_freeproject();

    n = dialog.file(host->framesbegun + 3, 0);
    dialog.select(n + 1, 0);
    kq_tbase *level = kq_baseed_loadprojectfile(nullptr);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level, kq_baseed_getptrbase());
    EXPECT_STREQ(level->name, "first");
    EXPECT_STREQ(ptr_tbaseed.basefilename, "a.bse");
}

TEST_F(kq_baseedproject, the_second_field_of_the_level_value_names_the_helper_model)
{
    writelevel("a.bse", "a");
    writescene("h.scn");
    for (const char *value : {"a.bse", "a.bse,h.scn"}) {
        SCOPED_TRACE(value);
        writeproject("p.prj", {{"level0", value}});
        const int n = dialog.file(host->framesbegun + 3, 0);
        dialog.select(n + 1, 0);
        ASSERT_NE(kq_baseed_loadprojectfile(nullptr), nullptr);
        kq_tscn3d *helper = kq_baseed_gethelpermodel();
        // "a.bse" alone must give no helper; "a.bse,h.scn" must give one, named by the part after
        // the comma.
        EXPECT_EQ(helper != nullptr, std::string(value).find(',') != std::string::npos);
        kq_baseed_freeproject();
    }
}

TEST_F(kq_baseedproject, cancel_on_load_project_keeps_the_project_and_its_level)
{
    writeproject("p.prj", {{"level0", "a.bse"}});
    kq_tbase *level = openproject();
    kq_tfield *field = kq_baseed_projectgetfield();
    dialog.click(3, kq_testdialog_close(kq_testdialog_fileselector));
    EXPECT_EQ(kq_baseed_loadprojectfile(level), level);
    EXPECT_EQ(kq_baseed_getptrbase(), level);
    EXPECT_EQ(kq_baseed_projectgetfield(), field);
    EXPECT_EQ(said("Do you want to save your project and level?"), 0);
}

TEST_F(kq_baseedproject, a_chosen_file_asks_to_save_the_open_project_and_closes_its_level)
{
    // This file has no "level0" while the project from openproject() has one, which lets the last
    // check tell whose field is open.
    writeproject("p.prj", {{"autoloadconfig", "0"}});
    kq_tbase *level = openproject();
    int n = dialog.file(3, 0);
    dialog.request(n + 1, false);
    EXPECT_EQ(kq_baseed_loadprojectfile(level), nullptr);
    EXPECT_EQ(said("Do you want to save your project and level?"), 1);
    ASSERT_NE(kq_baseed_projectgetfield(), nullptr);
    EXPECT_EQ(kq_field_getkeyindex(kq_baseed_projectgetfield(), "level0"), -1) << "the file's field";
}

// The project has no file yet: Save as picks one (an existing ".prj" row
// here), and the level is still saved under its name.
TEST_F(kq_baseedproject, save_without_a_project_file_runs_save_as_and_still_saves_the_level)
{
    // An empty project gives the selector a row to pick, and makes the "level0" found at the end
    // proof that the save replaced its content.
    writeproject("old.prj", {});
    openproject();
    kq_str_copy(ptr_tbaseed.basefilename, "level.bse");
    dialog.file(3, 0);
    EXPECT_EQ(kq_baseed_saveprojectfile(), 0);
    EXPECT_GT(kq_file_getsize("level.bse"), 0);
    EXPECT_NE(std::string(kq_baseed_getprojectfilename()).find("old.prj"), std::string::npos);
    kq_baseed_freeproject();
    // Null is expected as the level although the project itself loads: the field is read, but no
    // level is opened.
    EXPECT_EQ(kq_baseed_loadproject(nullptr, "old.prj"), nullptr);
    ASSERT_NE(kq_baseed_projectgetfield(), nullptr);
    EXPECT_STREQ(kq_field_getnamedkeyvalue(kq_baseed_projectgetfield(), "level0"), "a.bse");
}

TEST_F(kq_baseedproject, save_without_a_level_or_its_name_keeps_the_level_file)
{
    writeproject("p.prj", {});
    // A marker that is no level: any write to the file, even of an empty level, would change it.
    writeall(dir / "level.bse", "KEEP");
    // Pass 0 has a file name but no level, pass 1 a level but no file name; saving the level needs
    // both.
    for (int withlevel = 0; withlevel < 2; withlevel++) {
        kq_tfield *field = kq_field_new();
        kq_baseed_projectsetfield(field);
        kq_str_copy(ptr_tbaseedproject.projectfilename, "p.prj");
        if (withlevel != 0)
            kq_baseed_setptrbase(kq_base_new()); // a level without a file name
        else
            kq_str_copy(ptr_tbaseed.basefilename, "level.bse");
        EXPECT_EQ(kq_baseed_saveprojectfile(), 0);
        EXPECT_EQ(readall(dir / "level.bse"), "KEEP") << withlevel;
        EXPECT_FALSE(fs::exists(dir / "level.bse.bak")) << withlevel;
        EXPECT_TRUE(fs::exists(dir / "p.prj.bak"));
        // Pass 1 also counts on the file name of pass 0 being gone after this, or its level would
        // overwrite level.bse.
        kq_baseed_freeproject();
    }
    EXPECT_EQ(host->framesbegun, 0) << "nothing asked";
}

// A file that cannot be replaced: Ok retries, Cancel keeps the old file
// and names it in red.
TEST_F(kq_baseedproject, a_project_file_that_cannot_be_replaced_asks_until_cancel_and_stays)
{
    writeproject("p.prj", {});
    const std::string before = readall(dir / "p.prj");
    // A directory takes the temporary name beside the project file, and the file put in it keeps
    // it from being removed like an empty one, so the replacement fails on each try.
    fs::create_directories(dir / "p.prj.tmp");
    writeall(dir / "p.prj.tmp" / "in the way", "x");
    kq_baseed_projectsetfield(kq_field_new());
    // Makes the field differ from the saved one, so an unchanged file proves that nothing was
    // written.
    kq_field_insertkey(kq_baseed_projectgetfield(), "changed", "1", "string");
    kq_str_copy(ptr_tbaseedproject.projectfilename, "p.prj");
    int n = dialog.request(3, true);
    dialog.request(n + 1, false);
    EXPECT_EQ(kq_baseed_saveprojectfile(), 0);
    // Ok leads to a second question and Cancel ends it: two questions, one warning. The call still
    // returns 0.
    EXPECT_EQ(said("Project is read only, do you want to retry?"), 2);
    EXPECT_EQ(said("Warning, file not saved: p.prj"), 1);
    EXPECT_EQ(readall(dir / "p.prj"), before);
}

TEST_F(kq_baseedproject, close_saves_everything_on_ok_and_frees_the_project_either_way)
{
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        // Clears what an earlier pass may have left, so the file's existence below depends on this
        // pass's answer.
        fs::remove(dir / "level.bse");
        writeproject("p.prj", {});
        kq_tbase *level = openproject();
        kq_str_copy(ptr_tbaseedproject.projectfilename, "p.prj");
        kq_str_copy(ptr_tbaseed.basefilename, "level.bse");
        kq_str_copy(level->name, "saved");
        dialog.request(host->framesbegun + 3, ok);
        EXPECT_EQ(kq_baseed_closeproject(), 0);
        EXPECT_EQ(kq_baseed_projectgetfield(), nullptr);
        EXPECT_EQ(kq_baseed_getptrbase(), nullptr);
        EXPECT_EQ(ptr_tbaseed.basefilename[0], 0);
        EXPECT_EQ(fs::exists(dir / "level.bse"), ok);
    }
    // With no project open nothing is asked.
    const int frames = host->framesbegun;
    EXPECT_EQ(kq_baseed_closeproject(), 0);
    EXPECT_EQ(host->framesbegun, frames);
}

// With "autoloadconfig" set, Save writes "project.cfg" and the level text,
// and a chosen level's load reads "project.cfg" into the field; unset,
// Save writes neither.
TEST_F(kq_baseedproject, autoloadconfig_has_save_write_the_configuration_text_and_load_read_it)
{
    writelevel("a.bse", "alevel");
    // "0" has to come first: the "1" pass leaves project.cfg and alevel.cfg on disk, and the "0"
    // checks would then find them.
    for (const char *autoload : {"0", "1"}) {
        SCOPED_TRACE(autoload);
        writeproject("p.prj", {{"level0", "a.bse"}, {"autoloadconfig", autoload}});
        const int n = dialog.file(host->framesbegun + 3, 0);
        dialog.select(n + 1, 0);
        ASSERT_NE(kq_baseed_loadprojectfile(nullptr), nullptr);
        EXPECT_EQ(kq_baseed_saveprojectfile(), 0);
        EXPECT_EQ(fs::exists(dir / "project.cfg"), autoload[0] == '1');
        // The text is named after the level's name, "alevel", not after its file a.bse.
        EXPECT_EQ(fs::exists(dir / "alevel.cfg"), autoload[0] == '1') << "the level text";
        kq_baseed_freeproject();
    }
    // Replaces the project.cfg of the save above with one holding "extra", a key p.prj was not
    // given, so finding it shows that the text was read.
    writeconfig();
    const int n = dialog.file(host->framesbegun + 3, 0);
    dialog.select(n + 1, 0);
    ASSERT_NE(kq_baseed_loadprojectfile(nullptr), nullptr);
    EXPECT_GE(kq_field_getkeyindex(kq_baseed_projectgetfield(), "extra"), 0);
}

// The editor's exit closes the project with its question before it frees
// the rest.
TEST_F(kq_baseedproject, the_editors_exit_closes_the_open_project)
{
    openproject();
    // Cancel refuses the save, but the exit must still free the project and the level.
    dialog.request(3, false);
    EXPECT_EQ(kq_baseed_exit(), 0);
    EXPECT_EQ(said("Do you want to save your project and level?"), 1);
    EXPECT_EQ(kq_baseed_projectgetfield(), nullptr);
    EXPECT_EQ(kq_baseed_getptrbase(), nullptr);
}

} // namespace
