/*
 * Exercises the editor's level commands (new, load, safe load, save, save as, merge, rename,
 * close, field edit, world insert) and checks both the level and the shared ptr_tbaseed state:
 * file name, camera, cursor and selection. The commands run their dialogs inside the call, so a
 * test queues its clicks and typing by frame number first and only then calls the command. Levels
 * come from fixture or from files written by save. The level in use is registered through
 * kq_baseed_setptrbase, which also hands it to TearDown for closing, so a test must register the
 * replacement whenever a command frees the old level.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_bitmap.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_material3d.h"
#include "kq_mem.h"
#include "kq_model.h"
#include "kq_scn3d.h"
#include "kq_skin.h"
#include "kq_str.h"
#include "kq_testidewindow.h"
#include "kq_texteditorview.h"
#include "kq_tolvenar_local.h"
#include "kq_screen.h"
#include "kq_winboxselect.h"
#include "kq_winboxwindow.h"
#include "kq_world3d.h"
#include "kq_xarray.h"

namespace fs = std::filesystem;

namespace {

using names = std::vector<std::string>;

// The level files' dialogs answered through the dialog driver, in the IDE
// started on the null present; fixtures made by kq_base_new and saved.
class kq_baseedbase : public kq_testidewindow {
protected:
    kq_baseedbase() : kq_testidewindow(600) {}
    void TearDown() override
    {
        // Closing frees the level but leaves the editor's pointer as it was, so the pointer is
        // cleared before the base class shuts the editor down. A null pointer is fine here, as
        // closing null does nothing.
        kq_baseed_closebase(kq_baseed_getptrbase());
        kq_baseed_setptrbase(nullptr);
        kq_testidewindow::TearDown();
    }
    // A level named name with the model "walker" and the actors given.
    static kq_tbase *fixture(const char *name, std::initializer_list<const char *> actors)
    {
        kq_tbase *level = kq_base_new();
        kq_base_setname(level, name);
        kq_base_insertmodel(level, "walker");
        for (const char *a : actors)
            kq_base_insertactor(level, a, 0, 0, 0, 0, 0, 0, 0);
        // The caller owns the level and either frees it, as save does, or registers it so that
        // TearDown closes it.
        return level;
    }
    static void save(const char *file, std::initializer_list<const char *> actors, int zozsize = 0)
    {
        kq_tbase *level = fixture(file, actors);
        // A script package is attached only for a positive size. Nothing is written into its
        // bytes, because the tests look only at the size and at whether the pointer is null.
        if (zozsize > 0)
            kq_base_setzoz(level, zozsize, static_cast<uint8_t *>(kq_mem_alloc(zozsize)));
        // ASSERT_EQ returns from the function it stands in, which is why this helper must return
        // void.
        ASSERT_EQ(kq_base_save(level, file), 0);
        kq_base_free(level);
    }
    static std::string readall(const fs::path &p)
    {
        // Binary mode keeps the bytes exact for comparing saves. A file that can't be opened reads
        // as an empty string, so a test that relies on the content checks for emptiness or
        // existence as well.
        std::ifstream f(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    static names actornames(kq_tbase *level)
    {
        names out;
        // The names come out in index order, so comparing the list checks the actors' order as
        // well as their presence.
        for (int i = 0; i < kq_base_getnbactor(level); i++)
            out.emplace_back(kq_actor_getname(kq_base_getindexedactor(level, i)));
        return out;
    }
    int said(const std::string &line) const
    {
        // Only whole console lines count, so an extra word or a different file name in a message
        // gives 0.
        return static_cast<int>(std::count(capture.console.begin(), capture.console.end(), line));
    }
    // Frames go on counting through a test, so an answer to a later dialog must be placed after
    // those already begun: with 40 begun, the click goes to frame 43. Fixed numbers such as 1 or 3
    // serve only for a test's first dialog.
    int next() const { return host->framesbegun + 3; }
    int cancelfile(int n) const { return dialog.click(n, kq_testdialog_close(kq_testdialog_fileselector)); }
    // "Base name": the input clicked, its text rubbed out, the text typed,
    // then Ok or Cancel.
    int name(int n, const std::string &text, bool ok) const
    {
        const kq_ttestdialogsize d{"Base name", 264, 26};
        const kq_ttestdialogrect input = kq_testdialog_probe(d, [](kq_twbwindow *w) {
            kq_winbox_windowcreatebuttonressource(w, "At", "At", nullptr, 2, 2, 0, 0, 0);
            return "At";
        });
        // Each step returns the next free frame, so click, typing and button press follow one
        // another without sharing a frame.
        n = dialog.clicker.type(dialog.click(n, {input.x + 4, input.y + 4}), 20, text);
        return dialog.click(n, ok ? kq_testdialog_button(d, "Ok", 2, 14) : kq_testdialog_button(d, "Cancel", 234, 14));
    }
};

TEST_F(kq_baseedbase, new_base_frees_the_given_level_and_makes_one_with_an_empty_world)
{
    kq_tbase *old = fixture("old", {"bob"});
    // The selection, file name and camera get values other than the defaults, so that what the new
    // level resets can be told from what it keeps.
    kq_baseed_setptrbase(old);
    kq_baseed_selectmore(0, 0);
    kq_str_copy(ptr_tbaseed.basefilename, "old.bse");
    ptr_tbaseed.camerapos[0] = 5;
    kq_tbase *level = kq_baseed_newbase(old);
    // The old level is already freed at this point, so the editor's pointer has to move to the new
    // one before anything reads it.
    kq_baseed_setptrbase(level);
    ASSERT_NE(level, nullptr);
    EXPECT_STREQ(kq_base_getname(level), "");
    EXPECT_STREQ(ptr_tbaseed.basefilename, "");
    kq_tworld3d *world = kq_base_getworld3d(level);
    ASSERT_EQ(kq_world3d_getnbsector(world), 1);
    EXPECT_STREQ(kq_scn3d_getname(kq_world3d_getindexedsectorscn3d(world, 0)), "sector_null");
    EXPECT_EQ(kq_base_getnbactor(level), 0);
    EXPECT_EQ(ptr_tbaseed.camerapos[0], 5.0f) << "the view is kept";
    EXPECT_EQ(kq_xarray_getnbcell(ptr_tbaseed.selection), 1) << "the selection is kept";
    // Without a level given: one all the same.
    kq_tbase *fresh = kq_baseed_newbase(nullptr);
    EXPECT_EQ(kq_world3d_getnbsector(kq_base_getworld3d(fresh)), 1);
    // This level was never registered with the editor, so TearDown would not free it.
    kq_base_free(fresh);
}

TEST_F(kq_baseedbase, load_base_checks_the_level_resets_the_view_and_the_text_editors_tree_lists_its_actors)
{
    // The actor in the middle has an empty name on purpose: the check made on loading must turn it
    // into "Null_actor" and leave its neighbours alone.
    save("a.bse", {"bob", "", "amy"});
    kq_tbase *old = fixture("old", {"x"});
    kq_baseed_setptrbase(old);
    kq_baseed_selectmore(0, 0);
    // One value each in the camera position, camera angle and cursor is moved off its default, to
    // show that loading resets all three.
    ptr_tbaseed.camerapos[0] = 7;
    ptr_tbaseed.cameraang[1] = 100;
    ptr_tbaseed.cursorpos[2] = 9;
    kq_tbase *level = kq_baseed_loadbase(old, "a.bse");
    kq_baseed_setptrbase(level);
    ASSERT_NE(level, nullptr);
    // A failed load returns the given level intact, so the new level is built while the old one
    // still exists and the two addresses must differ.
    ASSERT_NE(level, old);
    EXPECT_STREQ(ptr_tbaseed.basefilename, "a.bse");
    EXPECT_EQ(actornames(level), (names{"bob", "Null_actor", "amy"})) << "checked";
    EXPECT_EQ(ptr_tbaseed.camerapos[0], 0.0f);
    EXPECT_EQ(ptr_tbaseed.camerapos[1], -1000.0f);
    EXPECT_EQ(ptr_tbaseed.camerapos[2], 2000.0f);
    EXPECT_EQ(ptr_tbaseed.cameraang[1], 0);
    EXPECT_EQ(ptr_tbaseed.cursorpos[2], 0.0f);
    EXPECT_EQ(kq_baseed_getnballselected(), 0);
    // The symbol tree's actor group.
    kq_twinboxtreeselect *tree = kq_winbox_texteditorcreatetreeselect(nullptr);
    names texts;
    for (int i = 0; i < kq_winbox_getnbtreeselect(tree); i++)
        texts.emplace_back(kq_winbox_gettreeselecttext(tree, i));
    // The texts were copied into strings above, so the tree can be closed before they are
    // compared.
    kq_winbox_closetreeselect(tree);
    const auto at = std::find(texts.begin(), texts.end(), "Base actor");
    // The heading and its three names take four entries, so at + 4 may equal the end but not pass
    // it.
    ASSERT_LE(at + 4, texts.end());
    EXPECT_EQ(names(at + 1, at + 4), (names{"bob", "Null_actor", "amy"}));
}

// Mended: the given level used to be freed before the selector opened.
TEST_F(kq_baseedbase, a_cancel_or_a_file_without_a_level_gives_the_given_level_back_with_its_name)
{
    // Three kinds of failure are prepared: w.bse is a proper world file that holds no level,
    // junk.bse is plain text, and missing.bse is never created.
    kq_tworld3d *world = kq_world3d_createemptyworld3d();
    ASSERT_EQ(kq_world3d_save(world, "w.bse", nullptr), 0);
    kq_world3d_free(world);
    std::ofstream("junk.bse") << "not a level at all";
    const std::string worldfile = readall(dir / "w.bse");
    kq_tbase *mine = fixture("mine", {"bob"});
    kq_baseed_setptrbase(mine);
    // The level needs a file behind its name, or the save at the end would open the selector
    // instead of writing a backup.
    kq_base_save(mine, "mine.bse");
    kq_str_copy(ptr_tbaseed.basefilename, "mine.bse");
    kq_baseed_selectmore(0, 0);
    // The empty file name in the next call makes the load open the selector, which this queued
    // click closes.
    cancelfile(3);
    EXPECT_EQ(kq_baseed_loadbase(mine, ""), mine);
    EXPECT_STREQ(ptr_tbaseed.basefilename, "mine.bse");
    // Both loaders share one signature, so the same three files run through each of them, six
    // failed loads in all, and the same level must survive every one.
    for (kq_tbase *(*load)(kq_tbase *, const char *) : {kq_baseed_loadbase, kq_baseed_safeloadbase}) {
        for (const char *file : {"w.bse", "junk.bse", "missing.bse"}) {
            // Clearing the console each round makes the expected count of 1 belong to this load
            // alone.
            capture.console.clear();
            EXPECT_EQ(load(mine, file), mine) << file;
            EXPECT_EQ(said(std::string("Warning, base not loaded: ") + file), 1) << file;
            EXPECT_STREQ(ptr_tbaseed.basefilename, "mine.bse") << file;
        }
    }
    EXPECT_EQ(actornames(mine), (names{"bob"})) << "still alive";
    EXPECT_EQ(kq_baseed_getnballselected(), 1);
    // "Save base" then still writes the level where it came from.
    kq_baseed_savebase(mine);
    // Had a failed load left its own name behind, the save would have overwritten w.bse. The
    // unchanged bytes and the backup beside mine.bse show where it went.
    EXPECT_EQ(readall(dir / "w.bse"), worldfile);
    EXPECT_FALSE(fs::exists(dir / "w.bse.bak"));
    EXPECT_TRUE(fs::exists(dir / "mine.bse.bak"));
}

TEST_F(kq_baseedbase, safe_load_drops_the_script_package_and_load_keeps_it)
{
    save("z.bse", {"bob"}, 48);
    kq_tbase *mine = fixture("mine", {"amy"});
    cancelfile(3);
    EXPECT_EQ(kq_baseed_safeloadbase(mine, ""), mine) << "a cancel keeps it";
    // Each successful load frees the level it is given: mine goes here, and loaded goes in the
    // safe load below, so neither may be used afterwards.
    kq_tbase *loaded = kq_baseed_loadbase(mine, "z.bse");
    ASSERT_NE(loaded, nullptr);
    int size = 0;
    uint8_t *bytes = nullptr;
    kq_base_getzoz(loaded, &size, &bytes);
    EXPECT_EQ(size, 48);
    EXPECT_NE(bytes, nullptr);
    kq_tbase *safe = kq_baseed_safeloadbase(loaded, "z.bse");
    kq_baseed_setptrbase(safe);
    // size and bytes still hold 48 and a pointer from the earlier read, so the zero and the null
    // must have been written by this call.
    kq_base_getzoz(safe, &size, &bytes);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(actornames(safe), (names{"bob"}));
}

TEST_F(kq_baseedbase, save_as_names_the_file_without_a_backup_and_save_backs_the_first_save_up)
{
    kq_tbase *level = fixture("hall", {"bob"});
    kq_baseed_setptrbase(level);
    kq_baseed_saveasbase(level, "a.bse");
    EXPECT_STREQ(ptr_tbaseed.basefilename, "a.bse");
    EXPECT_FALSE(fs::exists(dir / "a.bse.bak"));
    const std::string first = readall(dir / "a.bse");
    ASSERT_FALSE(first.empty());
    // The new name changes the saved bytes, so the backup and the current file can be told apart.
    kq_base_setname(level, "hall two");
    kq_baseed_savebase(level);
    EXPECT_EQ(readall(dir / "a.bse.bak"), first);
    // A save made directly by kq_base_save is the reference: the editor's save must write the same
    // bytes.
    kq_base_save(level, "direct.bse");
    EXPECT_EQ(readall(dir / "a.bse"), readall(dir / "direct.bse"));
    EXPECT_NE(readall(dir / "a.bse"), first);
    // A null level is saved as nothing, but backed up all the same.
    const std::string second = readall(dir / "a.bse");
    // With the earlier backup removed, the one found below can only come from the call with a null
    // level.
    fs::remove(dir / "a.bse.bak");
    kq_baseed_savebase(nullptr);
    EXPECT_EQ(readall(dir / "a.bse.bak"), second);
    EXPECT_EQ(readall(dir / "a.bse"), second);
}

// Without a file behind the name, save asks ("Save base") as save as does.
TEST_F(kq_baseedbase, save_of_a_new_level_asks_for_the_file_and_a_cancel_writes_nothing)
{
    // This is the only file in the selector when it is picked as entry 0 below.
    save("old.bse", {"x"});
    const std::string before = readall(dir / "old.bse");
    kq_tbase *level = kq_baseed_newbase(nullptr);
    kq_baseed_setptrbase(level);
    cancelfile(next());
    kq_baseed_savebase(level);
    EXPECT_STREQ(ptr_tbaseed.basefilename, "");
    EXPECT_EQ(readall(dir / "old.bse"), before);
    dialog.file(next(), 0);
    kq_baseed_savebase(level);
    EXPECT_STREQ(ptr_tbaseed.basefilename, "old.bse");
    EXPECT_NE(readall(dir / "old.bse"), before);
    EXPECT_FALSE(fs::exists(dir / "old.bse.bak")) << "save as makes no backup";
    // The file name is now set and the file exists, so this save asks nothing and makes the backup
    // that save as did not.
    kq_baseed_savebase(level);
    EXPECT_TRUE(fs::exists(dir / "old.bse.bak"));
}

TEST_F(kq_baseedbase, merge_copies_what_is_missing_and_keeps_the_name_view_and_selection)
{
    // Both files repeat "bob" and the model "walker", which the level already has, so only "cid"
    // from more.bse is new.
    save("same.bse", {"bob", "amy"});
    save("more.bse", {"bob", "cid"});
    kq_tbase *level = fixture("mine", {"bob", "amy"});
    kq_baseed_setptrbase(level);
    kq_str_copy(ptr_tbaseed.basefilename, "mine.bse");
    kq_baseed_selectmore(1, 0);
    ptr_tbaseed.camerapos[0] = 3;
    cancelfile(3);
    kq_baseed_mergebase(level, "");
    kq_baseed_mergebase(level, "same.bse");
    EXPECT_EQ(actornames(level), (names{"bob", "amy"}));
    EXPECT_EQ(kq_base_getnbmodel(level), 1);
    kq_baseed_mergebase(level, "more.bse");
    EXPECT_EQ(actornames(level), (names{"bob", "amy", "cid"}));
    // Neither a missing file nor a null level may change anything, so the list is compared once
    // after both calls.
    kq_baseed_mergebase(level, "missing.bse");
    kq_baseed_mergebase(nullptr, "more.bse");
    EXPECT_EQ(actornames(level), (names{"bob", "amy", "cid"}));
    EXPECT_STREQ(ptr_tbaseed.basefilename, "mine.bse");
    EXPECT_EQ(ptr_tbaseed.camerapos[0], 3.0f);
    // Merged actors are added at the end, so index 1 is still "amy" and the selection still names
    // the same actor.
    EXPECT_EQ(kq_baseed_isselected(1, 0), 1);
}

TEST_F(kq_baseedbase, set_name_takes_the_typed_name_and_cancel_then_ok_keeps_the_old_one)
{
    kq_tbase *level = fixture("Old hall", {});
    kq_baseed_setptrbase(level);
    name(1, "Great hall", true);
    kq_baseed_setbasename(level);
    EXPECT_STREQ(kq_base_getname(level), "Great hall");
    // Cancel puts the preset back and leaves the dialog open, so a second press, on Ok, is needed
    // to end it. That Ok then takes "Great hall" and not the typed "Other".
    const int n = name(next(), "Other", false);
    dialog.click(n, kq_testdialog_button({"Base name", 264, 26}, "Ok", 2, 14));
    kq_baseed_setbasename(level);
    EXPECT_STREQ(kq_base_getname(level), "Great hall");
    // No answer is queued, so with a null level the call must return without waiting for a dialog.
    kq_baseed_setbasename(nullptr);
}

TEST_F(kq_baseedbase, close_base_frees_the_level_and_its_name_but_leaves_the_pointer)
{
    kq_tbase *level = fixture("hall", {"bob"});
    kq_baseed_setptrbase(level);
    kq_str_copy(ptr_tbaseed.basefilename, "hall.bse");
    kq_baseed_closebase(nullptr);
    EXPECT_STREQ(ptr_tbaseed.basefilename, "hall.bse") << "null does nothing";
    kq_baseed_closebase(level);
    EXPECT_STREQ(ptr_tbaseed.basefilename, "");
    // Only the address is compared, as the level behind it is already freed.
    EXPECT_EQ(kq_baseed_getptrbase(), level) << "the caller clears it";
    // Without this, TearDown would close the same level a second time.
    kq_baseed_setptrbase(nullptr);
}

TEST_F(kq_baseedbase, a_base_field_closed_without_a_key_leaves_no_field_and_no_block)
{
    kq_tbase *level = fixture("hall", {});
    kq_baseed_setptrbase(level);
    // Twice: the first field editor of the run leaves the toolkit's
    // pictures unpacked; the second must leave no block at all.
    for (int run = 0; run < 2; run++) {
        const int blocks = liveblocks();
        // The click closes the field editor, and the request that follows is answered with Ok from
        // three frames after the click.
        const int n = dialog.click(next(), kq_testdialog_close(kq_ttestdialogsize{"Field editor", 307, 236}));
        dialog.request(n + 3, true);
        kq_baseed_editbasefield(level);
        EXPECT_EQ(kq_base_getfield(level), nullptr) << run;
        // The block count is compared in the second run only, since the first run's pictures stay
        // allocated.
        if (run == 1) {
            EXPECT_EQ(liveblocks(), blocks);
        }
    }
    // A field with a key stays.
    kq_tfield *field = kq_field_new();
    kq_field_insertkey(field, "gravity", "9", "int1");
    kq_base_setfield(level, field);
    const int m = dialog.click(next(), kq_testdialog_close(kq_ttestdialogsize{"Field editor", 307, 236}));
    dialog.request(m + 3, true);
    kq_baseed_editbasefield(level);
    // The same pointer shows that the level kept its own field and that closing the editor neither
    // replaced nor dropped it.
    EXPECT_EQ(kq_base_getfield(level), field);
    kq_baseed_editbasefield(nullptr);
}

// A painted skin and a bitmap come along into the new world; a cancel or a
// file that does not load keeps the world (mended: it became an empty one).
TEST_F(kq_baseedbase, insert_world_keeps_the_skins_and_bitmaps_and_a_cancel_keeps_the_world)
{
    kq_tbase *level = fixture("hall", {});
    kq_baseed_setptrbase(level);
    kq_tmodel *model = kq_base_getindexedmodel(level, 0);
    model->skin = kq_skin_new();
    kq_tscn3d *painted = kq_scn3d_new();
    // The bitmap "bark" hangs only on the painted scene, while "stone" below is inserted into the
    // level itself, so the two reach the new world by different ways.
    kq_material3d_arrayinsert(&painted->nbmaterial, &painted->material, kq_bitmap_create("bark", 8, 8, 8));
    model->skin->scn3d[0] = painted;
    // The scene belongs to the model's skin and stands in the old world too, so replacing that
    // world must not leave the skin without it.
    kq_world3d_insertscn3d(kq_base_getworld3d(level), painted);
    kq_base_insertbitmap(level, kq_bitmap_create("stone", 8, 8, 16));
    kq_tworld3d *file = kq_world3d_new("crypt");
    kq_world3d_insertsector(file, kq_scn3d_new());
    ASSERT_EQ(kq_world3d_save(file, "crypt.wld", nullptr), 0);
    kq_world3d_free(file);
    std::ofstream("bad.wld") << "garbage, not a world";
    kq_tworld3d *before = kq_base_getworld3d(level);
    // The three rounds go from harmless to successful: a cancel, then a file that fails to load,
    // then crypt.wld. The world pointer may change only in the last.
    cancelfile(3);
    kq_baseed_insertworld3d(level, nullptr);
    EXPECT_EQ(kq_base_getworld3d(level), before);
    dialog.file(next(), 0); // "bad.wld" lists first
    kq_baseed_insertworld3d(level, nullptr);
    EXPECT_EQ(kq_base_getworld3d(level), before);
    dialog.file(next(), 1);
    kq_baseed_insertworld3d(level, nullptr);
    kq_tworld3d *world = kq_base_getworld3d(level);
    ASSERT_NE(world, before);
    EXPECT_STREQ(kq_world3d_getname(world), "crypt");
    ASSERT_NE(model->skin, nullptr);
    ASSERT_NE(model->skin->scn3d[0], nullptr);
    EXPECT_NE(kq_world3d_getnamedmaterial3d(world, "bark"), nullptr);
    EXPECT_NE(kq_world3d_getnamedmaterial3d(world, "stone"), nullptr);
    EXPECT_STREQ(kq_bitmap_getname(kq_base_getindexedbitmap(level, 0)), "stone");
    // A world given is taken as it is.
    kq_tworld3d *given = kq_world3d_createemptyworld3d();
    kq_baseed_insertworld3d(level, given);
    // The same address shows that the level holds the given world itself and not a copy, so the
    // test must not free it.
    EXPECT_EQ(kq_base_getworld3d(level), given);
    kq_baseed_insertworld3d(nullptr, nullptr);
}

TEST_F(kq_baseedbase, after_a_level_was_loaded_exit_leaves_level_world_scene_and_helper_model_null)
{
    save("a.bse", {"bob"});
    // Loading works without a level to replace. The level, world, scene and helper model are then
    // all set, so the nulls after the exit show a real change.
    kq_baseed_setptrbase(kq_baseed_loadbase(nullptr, "a.bse"));
    kq_baseed_setptrworld3d(kq_world3d_createemptyworld3d());
    kq_baseed_setptrscn3d(kq_scn3d_new());
    kq_baseed_sethelpermodel(kq_scn3d_new());
    ASSERT_NE(kq_baseed_getptrbase(), nullptr);
    kq_baseed_exit();
    EXPECT_EQ(kq_baseed_getptrbase(), nullptr);
    EXPECT_EQ(kq_baseed_getptrworld3d(), nullptr);
    EXPECT_EQ(kq_baseed_getptrscn3d(), nullptr);
    EXPECT_EQ(kq_baseed_gethelpermodel(), nullptr);
    EXPECT_STREQ(ptr_tbaseed.basefilename, "");
}

// The desktop's frame puts the editor's lists in order before it draws.
TEST_F(kq_baseedbase, the_desktops_frame_runs_the_update_on_the_editors_level)
{
    // The names are given in reverse, so the sort must move "c" from index 0 to index 2. The
    // selection made at index 0 has to follow the actor there.
    kq_tbase *level = fixture("hall", {"c", "b", "A"});
    kq_baseed_setptrbase(level);
    kq_baseed_selectmore(0, 0);
    kq_tolvenar_display();
    EXPECT_EQ(actornames(level), (names{"A", "b", "c"}));
    EXPECT_EQ(kq_baseed_isselected(2, 0), 1);
    kq_tolvenar_mainuninstall();
}

} // namespace

namespace {

// The base tree's name line under "Base" / "Name": a left click opens
// "Base name" over the level's name.
TEST_F(kq_baseedbase, a_click_on_the_trees_base_name_line_renames_the_level)
{
    constexpr int flagbasename = 3, nameline = 4;
    kq_tbase *level = fixture("Old hall", {});
    kq_baseed_setptrbase(level);
    // The desktop as the IDE's main loop sets it up before its first frame.
    kq_tolvenar_setdesktopdefaults();
    kq_tolvenar_display();
    // The "Name" group must be open, or its name line would not be in the tree to be clicked.
    ptr_ttolvenar.openflags[flagbasename] = 1;
    kq_twbwindow *w = ptr_ttolvenar.leftwindow;
    ASSERT_NE(w, nullptr);
    const int x = kq_winbox_windowgetrealposxressource(w, "Tree") + 20;
    const int y = kq_winbox_windowgetrealposyressource(w, "Tree") + 2 + (nameline - ptr_ttolvenar.scroller[6]) * 12 + 6;
    const int f = host->framesbegun;
    host->pointer(f, x, y);
    host->button(f, 1, true);
    host->button(f + 1, 1, false);
    // The typing starts a few frames after the release at f + 1, so that the click has opened the
    // dialog by then. All of it is queued before the desktop handles the click.
    name(f + 6, "Great hall", true);
    kq_screen_flush();
    kq_tolvenar_managedesktop();
    EXPECT_STREQ(kq_base_getname(level), "Great hall");
    kq_tolvenar_mainuninstall();
}

} // namespace
