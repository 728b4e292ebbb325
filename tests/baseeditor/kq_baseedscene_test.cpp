#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kq_baseed.h"
#include "kq_file.h"
#include "kq_material3d.h"
#include "kq_mem.h"
#include "kq_scn3d.h"
#include "kq_str.h"
#include "kq_testidewindow.h"
#include "kq_tolvenar_local.h"
#include "kq_world3d.h"

namespace fs = std::filesystem;

namespace {

// The scene and world files' dialogs answered through the dialog driver,
// in the IDE started on the null present; the only file listed is row 0.
class kq_baseedscene : public kq_testidewindow {
protected:
    kq_baseedscene() : kq_testidewindow(300) {}
    void TearDown() override
    {
        kq_baseed_closescn3d(kq_baseed_getptrscn3d());
        kq_baseed_setptrscn3d(nullptr);
        kq_baseed_closeworld3d(kq_baseed_getptrworld3d());
        kq_baseed_setptrworld3d(nullptr);
        kq_testidewindow::TearDown();
    }
    static kq_tscn3d *scene(int objects)
    {
        kq_tscn3d *s = kq_scn3d_new();
        for (int i = 0; i < objects; i++)
            addobject(s, ("o" + std::to_string(i)).c_str());
        return s;
    }
    // One triangle: an empty object is dropped by the file's repair pass.
    static void addobject(kq_tscn3d *s, const char *name)
    {
        kq_scn3d_insertobj3d(s, name, 0, 0, 0);
        kq_tstream *face = kq_scn3d_startinsertobj3dsimpleface(s, 3);
        const float p[3][2] = {{0, 0}, {64, 0}, {0, 64}};
        for (const auto &q : p)
            kq_scn3d_insertobj3dsimplepoint(s, face, q[0], q[1], 0, 255, 255, 255, 255, 0, 0);
        kq_scn3d_insertobj3dsimpleface(s, face, kq_scn3d_getnbobj3d(s) - 1, 0, 0, 0, 255, 255, 255, 255, 2, 0);
    }
    static void writescene(const char *path, int objects)
    {
        kq_tscn3d *s = scene(objects);
        ASSERT_EQ(kq_scn3d_save(s, path), 0);
        kq_scn3d_free(s);
    }
    static std::string readall(const fs::path &p)
    {
        std::ifstream f(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    int said(const std::string &line) const
    {
        return static_cast<int>(std::count(capture.console.begin(), capture.console.end(), line));
    }
    int next() const { return host->framesbegun + 3; }
};

TEST_F(kq_baseedscene, an_extension_in_capitals_is_read_by_the_engine_reader_and_its_path_kept)
{
    writescene("x.SCN", 2);
    kq_material3d_setcachedtexturememory(0);
    dialog.file(3, 0);
    kq_tscn3d *s = kq_baseed_loadscn3d(nullptr);
    ASSERT_NE(s, nullptr);
    kq_baseed_setptrscn3d(s);
    EXPECT_EQ(kq_scn3d_getnbobj3d(s), 2);
    EXPECT_STREQ(ptr_tbaseed.scn3dfilename, "x.SCN");
    EXPECT_EQ(kq_material3d_iscachedtexturememory(), 1);
}

// The chooser runs before the current scene is let go: a cancel keeps it.
TEST_F(kq_baseedscene, a_cancelled_load_gives_the_current_scene_back_with_its_name)
{
    writescene("x.scn", 1);
    kq_tscn3d *s = scene(3);
    kq_baseed_setptrscn3d(s);
    kq_str_copy(ptr_tbaseed.scn3dfilename, "mine.scn");
    dialog.click(3, kq_testdialog_close(kq_testdialog_fileselector));
    EXPECT_EQ(kq_baseed_loadscn3d(s), s);
    EXPECT_EQ(kq_scn3d_getnbobj3d(s), 3) << "still alive";
    EXPECT_STREQ(ptr_tbaseed.scn3dfilename, "mine.scn");
    // A chosen file replaces it (the old one is released, no leak).
    dialog.file(next(), 0);
    kq_tscn3d *loaded = kq_baseed_loadscn3d(s);
    kq_baseed_setptrscn3d(loaded);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(kq_scn3d_getnbobj3d(loaded), 1);
    EXPECT_STREQ(ptr_tbaseed.scn3dfilename, "x.scn");
}

// A load of an unreadable file keeps its path; a merge of an unclaimed
// extension tries the engine reader, a load does not.
TEST_F(kq_baseedscene, an_unclaimed_extension_merges_but_does_not_load)
{
    writescene("x.foo", 2);
    kq_tscn3d *merged = kq_baseed_readscn3d("x.foo", 1);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(kq_scn3d_getnbobj3d(merged), 2);
    kq_scn3d_free(merged);
    EXPECT_EQ(kq_baseed_readscn3d("x.foo", 0), nullptr);
    // A converter's extension reads nothing until the importer lends it.
    fs::copy_file("x.foo", "x.obj");
    for (int merge = 0; merge < 2; merge++)
        EXPECT_EQ(kq_baseed_readscn3d("x.obj", merge), nullptr) << merge;
}

TEST_F(kq_baseedscene, merge_appends_the_files_objects_and_releases_what_it_read)
{
    writescene("x.scn", 2);
    kq_tscn3d *s = scene(1);
    kq_baseed_setptrscn3d(s);
    dialog.file(3, 0);
    EXPECT_EQ(kq_baseed_mergescn3d(s), 0);
    EXPECT_EQ(kq_scn3d_getnbobj3d(s), 3);
    EXPECT_EQ(ptr_tbaseed.scn3dfilename[0], 0) << "a merge names no file";
}

// The first save has no file of content: save as picks x.scn; the second
// backs that up before writing.
TEST_F(kq_baseedscene, saving_twice_leaves_the_first_file_as_the_backup)
{
    writescene("x.scn", 1);
    kq_tscn3d *s = scene(2);
    kq_baseed_setptrscn3d(s);
    dialog.file(3, 0);
    EXPECT_EQ(kq_baseed_savescn3d(s), 0);
    EXPECT_STREQ(ptr_tbaseed.scn3dfilename, "x.scn");
    EXPECT_FALSE(fs::exists("x.scn.bak"));
    const std::string first = readall("x.scn");
    addobject(s, "more");
    const int frames = host->framesbegun;
    EXPECT_EQ(kq_baseed_savescn3d(s), 0);
    EXPECT_EQ(host->framesbegun, frames) << "nothing asked";
    EXPECT_EQ(readall("x.scn.bak"), first);
    EXPECT_NE(readall("x.scn"), first);
}

TEST_F(kq_baseedscene, an_extension_without_a_writer_is_said_and_nothing_is_written_or_backed_up)
{
    for (const char *name : {"x.3DS", "x.off", "x.obj"}) {
        SCOPED_TRACE(name);
        {
            std::ofstream(name) << "KEEP";
        }
        kq_tscn3d *s = scene(1);
        kq_str_copy(ptr_tbaseed.scn3dfilename, name);
        EXPECT_EQ(kq_baseed_savescn3d(s), 0);
        EXPECT_EQ(said(std::string("Warning, no writer for this extension: ") + name), 1);
        EXPECT_EQ(readall(name), "KEEP");
        EXPECT_FALSE(fs::exists(std::string(name) + ".bak"));
        EXPECT_STREQ(ptr_tbaseed.scn3dfilename, name);
        kq_scn3d_free(s);
    }
}

// Closing no scene still lets the cached textures go; closing no world
// leaves them.
TEST_F(kq_baseedscene, closing_no_scene_turns_the_cache_off_closing_no_world_does_not)
{
    kq_material3d_setcachedtexturememory(1);
    kq_str_copy(ptr_tbaseed.world3dfilename, "w.wld");
    EXPECT_EQ(kq_baseed_closeworld3d(nullptr), 0);
    EXPECT_EQ(kq_material3d_iscachedtexturememory(), 1);
    EXPECT_STREQ(ptr_tbaseed.world3dfilename, "w.wld");
    EXPECT_EQ(kq_baseed_closescn3d(nullptr), 0);
    EXPECT_EQ(kq_material3d_iscachedtexturememory(), 0);
    kq_material3d_setcachedtexturememory(1);
    EXPECT_EQ(kq_baseed_closeworld3d(kq_world3d_new("w")), 0);
    EXPECT_EQ(kq_material3d_iscachedtexturememory(), 0);
    EXPECT_EQ(ptr_tbaseed.world3dfilename[0], 0);
}

// The other world's block is copied in; the world's own sectors stay and
// the copy is what a save writes.
TEST_F(kq_baseedscene, a_copied_user_block_survives_save_and_reload)
{
    kq_tworld3d *other = kq_world3d_new("other");
    const char block[] = "LEVELDATA";
    kq_world3d_setuserdata(other, sizeof block, kq_mem_copyalloc(block, sizeof block));
    ASSERT_EQ(kq_world3d_save(other, "a.wld", nullptr), 0);
    kq_world3d_free(other);

    kq_tworld3d *world = kq_world3d_new("mine");
    kq_world3d_insertsector(world, scene(1));
    kq_baseed_setptrworld3d(world);
    dialog.file(3, 0);
    EXPECT_EQ(kq_baseed_mergeworld3duserdata(world), 0);
    EXPECT_EQ(kq_world3d_getnbsector(world), 1);
    int size = 0;
    void *bytes = nullptr;
    kq_world3d_getuserdata(world, &size, &bytes);
    ASSERT_EQ(size, static_cast<int>(sizeof block));
    EXPECT_EQ(std::memcmp(bytes, block, sizeof block), 0);

    kq_str_copy(ptr_tbaseed.world3dfilename, "a.wld"); // a file of content: no question
    const int frames = host->framesbegun;
    EXPECT_EQ(kq_baseed_saveworld3d(world), 0);
    EXPECT_EQ(host->framesbegun, frames);
    EXPECT_TRUE(fs::exists("a.wld.bak"));
    kq_tworld3d *back = kq_world3d_load("a.wld", nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(kq_world3d_getnbsector(back), 1);
    kq_world3d_getuserdata(back, &size, &bytes);
    ASSERT_EQ(size, static_cast<int>(sizeof block));
    EXPECT_EQ(std::memcmp(bytes, block, sizeof block), 0);
    kq_world3d_free(back);
}

TEST_F(kq_baseedscene, a_cancelled_world_load_keeps_the_world_a_chosen_one_replaces_it)
{
    kq_tworld3d *w = kq_world3d_new("w");
    ASSERT_EQ(kq_world3d_save(w, "w.wld", nullptr), 0);
    kq_str_copy(ptr_tbaseed.world3dfilename, "old.wld");
    dialog.click(3, kq_testdialog_close(kq_testdialog_fileselector));
    EXPECT_EQ(kq_baseed_loadworld3d(w), w);
    EXPECT_STREQ(ptr_tbaseed.world3dfilename, "old.wld");
    kq_material3d_setcachedtexturememory(0);
    dialog.file(next(), 0);
    kq_tworld3d *loaded = kq_baseed_loadworld3d(w);
    kq_baseed_setptrworld3d(loaded);
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(ptr_tbaseed.world3dfilename, "w.wld");
    EXPECT_EQ(kq_material3d_iscachedtexturememory(), 1);
}

} // namespace

namespace {

// The IDE's items act on what the editor holds: "Load" stores what came
// back, "Close" clears the editor's scene.
TEST_F(kq_baseedscene, the_scene_menus_load_and_close_go_through_the_editors_scene)
{
    for (const char *item : {"Load", "Save", "Save as", "Merge", "Close", "Load world3d", "Save world3d",
                             "Save as wld3d", "Merge wld user", "Close world3d"})
        EXPECT_NE(kq_tolvenar_getlentmenu("Scene", item), nullptr) << item;
    EXPECT_NE(kq_tolvenar_getlentmenu("Project", "Helper model"), nullptr);
    writescene("x.scn", 2);
    dialog.file(3, 0);
    EXPECT_EQ(kq_tolvenar_getlentmenu("Scene", "Load")(), 0);
    ASSERT_NE(kq_baseed_getptrscn3d(), nullptr);
    EXPECT_EQ(kq_scn3d_getnbobj3d(kq_baseed_getptrscn3d()), 2);
    EXPECT_EQ(kq_tolvenar_getlentmenu("Scene", "Close")(), 0);
    EXPECT_EQ(kq_baseed_getptrscn3d(), nullptr);
    EXPECT_EQ(ptr_tbaseed.scn3dfilename[0], 0);
}

} // namespace

namespace {

// Every reader the table reaches, fed a scene file cut short or with a bit
// flipped: a cut file gives none, neither crashes or leaks.
TEST_F(kq_baseedscene, cut_and_flipped_scene_files_through_the_table_give_none_or_a_scene)
{
    writescene("good.scn", 2);
    const std::string good = readall("good.scn");
    ASSERT_GT(good.size(), 64u);
    auto feed = [](const std::string &bytes) {
        int loaded = 0;
        for (const char *name : {"f.scn", "f.anm", "f.foo"}) {
            {
                std::ofstream(name, std::ios::binary) << bytes;
            }
            if (kq_tscn3d *s = kq_baseed_readscn3d(name, 1)) {
                loaded++;
                kq_scn3d_free(s);
            }
        }
        return loaded;
    };
    for (size_t cut : {size_t{1}, size_t{8}, good.size() / 2, good.size() - 1})
        EXPECT_EQ(feed(good.substr(0, cut)), 0) << cut;
    for (size_t at = 0; at < good.size(); at += 7) {
        std::string flipped = good;
        flipped[at] = static_cast<char>(flipped[at] ^ (1 << (at % 8)));
        feed(flipped);
    }
    EXPECT_EQ(feed(good), 3);
}

} // namespace
