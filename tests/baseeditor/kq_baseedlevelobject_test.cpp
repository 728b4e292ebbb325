/*
 * Runs the editor's operations on paths, event boxes, lights, shadows and bundles against a small
 * level and checks what they leave in it. The fixture builds that level and hands it to the
 * editor. Where an operation opens a dialog, the clicks and answers are scripted by frame number
 * before the call, which then runs its dialogs on those events and returns with the level changed.
 * A later event counts from the frame the previous script call returned, or from host->framesbegun
 * once frames have run. The file tests write small files by bare name and load them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseedanswer.h"
#include "kq_baseedcells.h"
#include "kq_baseed_local.h"
#include "kq_eventbox.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_light.h"
#include "kq_mem.h"
#include "kq_path.h"
#include "kq_testidewindow.h"
#include "kq_tolvenar_local.h"
#include "kq_winboxwindow.h"

namespace {

// Title and size have to match the real dialog, since the places of its close and Load buttons are
// worked out from them; with other values the scripted clicks would miss.
constexpr kq_ttestdialogsize kBundle{"Bundle property", 300, 38};

// A window start with the editor's level: paths named against their order
// (so a sorted row is not the index), event boxes, lights, shadows and
// bundles.
class kq_baseedlevelobject : public kq_testidewindow {
protected:
    // The indexes used throughout come from this order: paths d 0, c 1, b 2, a 3 and boxes e0 to
    // e2 at 0 to 2. The paths start without keys.
    void SetUp() override
    {
        kq_testidewindow::SetUp();
        level = kq_base_new();
        for (const char *name : {"d", "c", "b", "a"})
            addpath(name, {});
        for (const char *name : {"e0", "e1", "e2"}) {
            kq_teventbox *box = kq_eventbox_new();
            kq_eventbox_setname(box, name);
            kq_base_inserteventbox(level, box);
        }
        kq_baseed_setptrbase(level);
    }
    // Undoes SetUp in reverse order: the editor is left while the window of the base fixture still
    // stands.
    void TearDown() override
    {
        kq_baseed_exit();
        kq_testidewindow::TearDown();
    }
    // Appends a path with one key for each entry of xs, which gives the first coordinate while the
    // other five values stay 0. For example {0, 100, 200} makes three keys 100 apart, and an empty
    // list makes a path without keys. The path is handed to the level and not freed here.
    void addpath(const char *name, const std::vector<float> &xs)
    {
        kq_tpath *path = kq_path_new();
        kq_path_setname(path, name);
        for (size_t k = 0; k < xs.size(); k++) {
            kq_path_insertkey(path, static_cast<int>(k));
            kq_path_setkey(path, static_cast<int>(k), xs[k], 0, 0, 0, 0, 0);
        }
        kq_base_insertpath(level, path);
    }
    // The names in index order with one space between, so a single comparison checks the count,
    // the order and the names together.
    std::string pathnames()
    {
        std::string r;
        for (int i = 0; i < kq_base_getnbpath(level); i++)
            r += std::string(i > 0 ? " " : "") + kq_path_getname(kq_base_getindexedpath(level, i));
        return r;
    }
    int answer(int n, const std::string &text) { return kq_baseedtest_answer(dialog, n, text); }
    // A bundle of 4000 bytes packed at level 5.
    int packedbundle()
    {
        const int b = kq_base_insertbundle(level, "data");
        // Equal bytes, so that packing is sure to shrink them; the load test first asserts a
        // packed size below 4000.
        const std::string old(4000, 'q');
        // The bundle is given a block from kq_mem and not the string's own bytes, which are gone
        // when this function returns.
        auto *block = static_cast<uint8_t *>(kq_mem_copyalloc(old.data(), static_cast<int>(old.size())));
        kq_base_setbundledata(level, b, block, static_cast<int>(old.size()));
        kq_base_crunchbundle(level, b, 5);
        return b;
    }
    kq_tbase *level = nullptr;
};

// ---- paths ----

TEST_F(kq_baseedlevelobject, a_deleted_paths_cell_goes_and_the_later_ones_step_down)
{
    // A cell is an index and a kind, here 3 for a path and 2 for an event box. Deleting path 1
    // turns {2, 3} and {3, 3} into {1, 3} and {2, 3}, while {1, 2} stays, because it names a box
    // and not a path.
    select({{2, 3}, {3, 3}, {1, 2}});
    kq_baseed_pathdelete(level, 1);
    EXPECT_EQ(pathnames(), "d b a");
    EXPECT_EQ(cells(), (Cells{{1, 3}, {2, 3}, {1, 2}}));
    // Box 0 loses its own cell and box 2 becomes box 1, so one cell is left.
    select({{0, 2}, {2, 2}});
    kq_baseed_eventboxdelete(level, 0);
    EXPECT_EQ(cells(), (Cells{{1, 2}}));
    // Indexes naming nothing: nothing deleted, no cell touched, nothing asked.
    for (int index : {-2, 3, 9999}) {
        // Three paths and two boxes remain, so 3 is already past the end of both lists. -1 is left
        // out because it asks for the chooser.
        kq_baseed_pathdelete(level, index);
        kq_baseed_eventboxdelete(level, index);
    }
    EXPECT_EQ(pathnames(), "d b a");
    EXPECT_EQ(kq_base_getnbeventbox(level), 2);
    EXPECT_EQ(cells(), (Cells{{1, 2}}));
    EXPECT_LT(host->framesbegun, 3) << "no chooser opened";
}

TEST_F(kq_baseedlevelobject, the_delete_chooser_is_sorted_and_its_row_names_the_path)
{
    dialog.select(1, 0); // "a", path 3
    kq_baseed_pathdelete(level, -1);
    EXPECT_EQ(pathnames(), "d c b");
    // The first chooser has used up frames, so the second script starts from the frames begun so
    // far. Cancelling must leave the three remaining paths alone.
    dialog.selectcancel(host->framesbegun + 3);
    kq_baseed_pathdelete(level, -1);
    EXPECT_EQ(pathnames(), "d c b");
}

TEST_F(kq_baseedlevelobject, a_copy_selects_the_last_path_even_when_the_chooser_is_cancelled)
{
    // One cell is a path and the other a box, and neither names the last path, so the {3, 3} found
    // afterwards can only come from the copy call. It replaces the whole selection.
    select({{0, 3}, {1, 2}});
    dialog.selectcancel(1);
    kq_baseed_pathcopy(level, -1);
    EXPECT_EQ(pathnames(), "d c b a");
    EXPECT_EQ(cells(), (Cells{{3, 3}}));
    // Given an index, the copy opens no chooser: path 1, "c", is appended as path 4 and becomes
    // the only cell.
    kq_baseed_pathcopy(level, 1);
    EXPECT_EQ(pathnames(), "d c b a c");
    EXPECT_EQ(cells(), (Cells{{4, 3}}));
}

TEST_F(kq_baseedlevelobject, a_loaded_path_replaces_the_one_of_its_name_in_any_case)
{
    // The capital B differs from the level's "b" only in case. The one key tells the loaded path
    // from the old one, which had none.
    kq_tpath *road = kq_path_new();
    kq_path_setname(road, "B");
    kq_path_insertkey(road, 0);
    ASSERT_EQ(kq_path_save(road, "road.pth"), 0);
    kq_path_free(road);
    kq_baseed_pathload(level, "road.pth");
    // The new path takes index 2, the place of the old "b", so the indexes of the other paths
    // hold.
    EXPECT_EQ(pathnames(), "d c B a");
    EXPECT_EQ(kq_path_getnbkey(kq_base_getindexedpath(level, 2)), 1);
    // A file that cannot be loaded must neither add a path nor remove one.
    kq_baseed_pathload(level, "missing.pth");
    EXPECT_EQ(kq_base_getnbpath(level), 4);
}

// Saved and loaded again: a box is appended, a path of a known name
// replaces that path; a save given an index naming nothing writes nothing.
TEST_F(kq_baseedlevelobject, saved_boxes_and_paths_load_back_into_the_level)
{
    kq_baseed_eventboxsave(level, 1, "box.evb");
    kq_baseed_pathsave(level, 0, "d.pth");
    kq_baseed_eventboxsave(level, 9999, "none.evb");
    kq_baseed_pathsave(level, -2, "none.pth");
    // The size of a file that was not written may come back as zero or below, so both count as
    // nothing written.
    EXPECT_LE(kq_file_getsize("none.evb"), 0);
    EXPECT_LE(kq_file_getsize("none.pth"), 0);
    kq_baseed_eventboxload(level, "box.evb");
    kq_baseed_pathload(level, "d.pth");
    ASSERT_EQ(kq_base_getnbeventbox(level), 4);
    // Box 1, "e1", comes back at index 3 beside the original: boxes of the same name are not
    // replaced, unlike paths.
    EXPECT_STREQ(kq_eventbox_getname(kq_base_getindexedeventbox(level, 3)), "e1");
    EXPECT_EQ(pathnames(), "d c b a");
    // The file selector's only ".evb" row.
    dialog.file(1, 0);
    kq_baseed_eventboxload(level, "");
    EXPECT_EQ(kq_base_getnbeventbox(level), 5);
}

// Keys 100 apart: a segment gets its middle key when half of it is at
// least the distance asked.
TEST_F(kq_baseedlevelobject, tessellate_halves_the_segments_at_least_twice_the_distance_typed)
{
    // Half a segment is 50. With 50 typed both segments are split, giving keys at 0, 50, 100, 150
    // and 200; with 51 neither is, and the three keys stay.
    const struct {
        const char *typed;
        int keys;
    } cases[] = {{"50", 5}, {"51", 3}};
    for (const auto &c : cases) {
        addpath(c.typed, {0, 100, 200});
        const int index = kq_base_getnbpath(level) - 1;
        // The second round starts after the frames of the first, so the answer is placed from the
        // frames begun so far and not from a fixed number.
        answer(host->framesbegun + 3, c.typed);
        kq_baseed_pathtessellate(level, index);
        EXPECT_EQ(kq_path_getnbkey(kq_base_getindexedpath(level, index)), c.keys) << c.typed;
    }
}

TEST_F(kq_baseedlevelobject, delete_key_leaves_one_key_alone_and_takes_two_until_none_is_left)
{
    // The four paths of SetUp come first, so "one" is path 4 and "two" further down is path 5.
    addpath("one", {0});
    kq_baseed_pathdeletekey(level, 4);
    EXPECT_EQ(kq_path_getnbkey(kq_base_getindexedpath(level, 4)), 1);
    EXPECT_LT(host->framesbegun, 3) << "no chooser opened";
    addpath("two", {0, 100});
    const int n = dialog.select(host->framesbegun + 3, 1); // "Key 1"
    // With "Key 1" gone the remaining key is row 0. The chooser comes back for it within the same
    // call, so a single key is refused only when the call starts with it.
    dialog.select(n + 3, 0);
    kq_baseed_pathdeletekey(level, 5);
    EXPECT_EQ(kq_path_getnbkey(kq_base_getindexedpath(level, 5)), 0);
}

// ---- lights and shadows ----

TEST_F(kq_baseedlevelobject, scale_multiplies_every_radius_by_the_hundredths_typed)
{
    for (float radius : {100.0f, 40.0f}) {
        const int i = kq_base_insertlight(level, "l");
        kq_light_setradius(kq_base_getindexedlight(level, i), radius);
    }
    // 250 hundredths are a factor of 2.5: the radius 100 becomes 250 and the radius 40 becomes
    // 100.
    answer(1, "250");
    kq_baseed_scalelight(level);
    EXPECT_FLOAT_EQ(kq_light_getradius(kq_base_getindexedlight(level, 0)), 250.0f);
    EXPECT_FLOAT_EQ(kq_light_getradius(kq_base_getindexedlight(level, 1)), 100.0f);
}

TEST_F(kq_baseedlevelobject, a_loaded_light_comes_in_as_a_new_light_with_its_name_and_settings)
{
    kq_base_insertlight(level, "old");
    kq_tlight *lamp = kq_light_new();
    kq_light_setname(lamp, "Lamp");
    kq_light_setradius(lamp, 321.0f);
    ASSERT_EQ(kq_light_save(lamp, "lamp.lgh"), 0);
    // The original is freed before the load, so the name and radius checked below can only have
    // come through the file.
    kq_light_free(lamp);
    kq_baseed_loadlight(level, "lamp.lgh");
    ASSERT_EQ(kq_base_getnblight(level), 2);
    kq_tlight *got = kq_base_getindexedlight(level, 1);
    EXPECT_STREQ(kq_light_getname(got), "Lamp");
    EXPECT_FLOAT_EQ(kq_light_getradius(got), 321.0f);
    EXPECT_STREQ(kq_light_getname(kq_base_getindexedlight(level, 0)), "old");
}

// The actor is hidden and the camera moved beforehand, so the test sees both effects: the camera
// comes back as it was, but the actor's display state does not.
TEST_F(kq_baseedlevelobject, deleting_a_shadow_keeps_the_camera_and_displays_every_actor)
{
    kq_base_insertmodel(level, "m");
    kq_base_insertactor(level, "hidden", 0, 0, 0, 0, 0, 0, 0);
    kq_actor_setdisplayoff(kq_base_getindexedactor(level, 0));
    // Inserted against their sorted order: "s1::o" is row 0 but shadow 1. Taking the row for the
    // index would delete "s2", which has to remain.
    kq_base_insertshadow(level, "s2", "o");
    kq_base_insertshadow(level, "s1", "o");
    kq_base_setcamerapos(level, 10, -20, 30);
    kq_base_setcameraang(level, 1, 2, 3);
    const int n = dialog.select(1, 0); // "s1::o", shadow 1
    // The chooser opens again after a deletion, and this cancel ends it.
    dialog.selectcancel(n + 3);
    kq_baseed_deleteshadow(level);
    ASSERT_EQ(kq_base_getnbshadow(level), 1);
    char sector[kq_base_namesize] = {}, object[kq_base_namesize] = {};
    kq_base_getshadowname(level, 0, sector, object);
    EXPECT_STREQ(sector, "s2");
    float x = 0, y = 0, z = 0;
    int ax = 0, ay = 0, az = 0;
    kq_base_getcamerapos(level, &x, &y, &z);
    kq_base_getcameraang(level, &ax, &ay, &az);
    EXPECT_EQ((std::vector<float>{x, y, z}), (std::vector<float>{10, -20, 30}));
    EXPECT_EQ((std::vector<int>{ax, ay, az}), (std::vector<int>{1, 2, 3}));
    EXPECT_NE(kq_actor_getdisplaystate(kq_base_getindexedactor(level, 0)), 0);
}

// ---- bundles ----

void writebytes(const char *name, const std::string &bytes)
{
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before the next call opens it. Binary mode keeps line ends unchanged.
    std::ofstream(name, std::ios::binary) << bytes;
}

// Reads to the end of the file, zeros included. A file that cannot be opened gives an empty
// string, which then fails the comparison with the expected bytes.
std::string readbytes(const char *name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(kq_baseedlevelobject, delete_bundle_acts_only_in_range_and_insert_keeps_the_new_one)
{
    for (const char *name : {"x", "y", "z"})
        kq_base_insertbundle(level, name);
    // With three bundles the valid indexes are 0 to 2, so 3 checks the first one past the end. -1
    // would open the chooser instead.
    for (int index : {9, 3, -2})
        kq_baseed_deletebundle(level, index);
    EXPECT_EQ(kq_base_getnbbundle(level), 3);
    kq_baseed_deletebundle(level, 1);
    EXPECT_EQ(kq_base_getnbbundle(level), 2);
    EXPECT_STREQ(kq_base_getbundlename(level, 1), "z");
    // Inserting opens the property dialog. Closing it straight away must still keep the new
    // bundle, at index 2 behind "x" and "z".
    dialog.click(1, kq_testdialog_close(kBundle));
    kq_baseed_insertbundle(level);
    ASSERT_EQ(kq_base_getnbbundle(level), 3);
    EXPECT_STREQ(kq_base_getbundlename(level, 2), "New_bundle");
}

TEST_F(kq_baseedlevelobject, the_bundle_chooser_lists_name_colon_type)
{
    // Inserted so that the rows and the indexes differ: "b:t" is row 1 but bundle 0. Only "a" must
    // be left.
    kq_base_insertbundle(level, "b");
    kq_base_insertbundle(level, "a");
    kq_base_setbundletype(level, 0, "t");
    const int n = dialog.select(1, 1); // sorted: "a:", then "b:t"
    dialog.click(n + 3, kq_testdialog_close(kBundle));
    kq_baseed_deletebundle(level, -1);
    ASSERT_EQ(kq_base_getnbbundle(level), 1);
    EXPECT_STREQ(kq_base_getbundlename(level, 0), "a");
}

// A 10-byte file into a bundle packed at level 5: the sizes read again,
// the level input keeps what it showed, the data unpacked; Save writes
// the same bytes back.
TEST_F(kq_baseedlevelobject, load_makes_a_file_the_unpacked_data_and_save_writes_it_back)
{
    const int b = packedbundle();
    ASSERT_EQ(kq_base_getbundlecrunch(level, b), 5);
    ASSERT_LT(kq_baseed_getbundlecrunchsize(level, b), 4000);
    kq_tbaseedbundleproperty values{};
    kq_twbwindow *w = kq_baseed_bundlepropertywindow(level, b, &values);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(values.crunch, 5);
    writebytes("ten.bin", "0123456789");
    kq_baseed_bundlepropertyload(&values, "ten.bin");
    kq_winbox_windowkill(w);
    // The input still shows 5 although the bundle itself is at level 0 after the load, so the two
    // are checked apart. With nothing packed, both sizes are 10.
    EXPECT_EQ((std::vector<int>{values.size, values.crunchsize, values.crunch}), (std::vector<int>{10, 10, 5}));
    EXPECT_EQ(kq_base_getbundlesize(level, b), 10);
    EXPECT_EQ(kq_baseed_getbundlecrunchsize(level, b), 10);
    EXPECT_EQ(kq_base_getbundlecrunch(level, b), 0);
    writebytes("empty.bin", "");
    EXPECT_EQ(kq_baseed_bundleload(level, b, "empty.bin"), 0);
    EXPECT_EQ(kq_base_getbundlesize(level, b), 10) << "an empty file keeps the data";
    // Packed again so that the save has something to unpack; the file must hold the ten plain
    // bytes and not the packed ones.
    kq_base_crunchbundle(level, b, 3);
    ASSERT_EQ(kq_baseed_bundlesave(level, b, "out.bin"), 1);
    EXPECT_EQ(readbytes("out.bin"), "0123456789");
    EXPECT_EQ(kq_base_getbundlecrunch(level, b), 0) << "saving unpacks";
}

// Files cut short and bit-flipped, zeros among them: each comes in whole
// as the data and goes back out unchanged; an empty one keeps the data.
TEST_F(kq_baseedlevelobject, any_file_loads_whole_and_saves_back_the_same_bytes)
{
    const int b = packedbundle();
    std::string base;
    // 37 is odd, so the bytes take all 256 values before they repeat, with a zero at 0, 256 and
    // 512.
    for (int i = 0; i < 700; i++)
        base += static_cast<char>((i * 37) & 0xff);
    for (size_t cut : {size_t{0}, size_t{1}, size_t{9}, size_t{255}, size_t{700}})
        for (int flip : {-1, 0, 77, 5000}) {
            std::string bytes = base.substr(0, cut);
            // The flip is a bit number: 77 is bit 5 of byte 9 and 5000 is bit 0 of byte 625. A bit
            // beyond the cut is left out, so with 9 bytes, numbered 0 to 8, 77 changes nothing,
            // and 5000 acts only on the full 700.
            if (flip >= 0 && static_cast<size_t>(flip / 8) < bytes.size())
                bytes[static_cast<size_t>(flip / 8)] ^= static_cast<char>(1 << (flip % 8));
            writebytes("in.bin", bytes);
            // Taken before the load, since an empty file must leave the size as the previous round
            // had it. The cut of 0 comes first and so meets the data of packedbundle.
            const int before = kq_base_getbundlesize(level, b);
            EXPECT_EQ(kq_baseed_bundleload(level, b, "in.bin"), bytes.empty() ? 0 : 1) << cut << " " << flip;
            EXPECT_EQ(kq_base_getbundlesize(level, b), bytes.empty() ? before : static_cast<int>(bytes.size()));
            if (bytes.empty())
                continue;
            ASSERT_EQ(kq_baseed_bundlesave(level, b, "out.bin"), 1);
            EXPECT_EQ(readbytes("out.bin"), bytes) << cut << " " << flip;
        }
}

// The dialog's Load through its button and the file selector: Size and
// Crunchsize read again, Crunch as it was.
TEST_F(kq_baseedlevelobject, the_dialogs_load_button_rereads_the_sizes_and_keeps_the_crunch_input)
{
    const int b = packedbundle();
    writebytes("ten.bin", "0123456789");
    // All three events are scripted before the dialog opens: Load is pressed, the file selector's
    // row 0 is chosen, and the property dialog is closed, which lets the call return.
    int n = dialog.click(3, kq_testdialog_button(kBundle, "Load", 255, 26));
    n = dialog.file(n + 1, 0);
    dialog.click(n + 3, kq_testdialog_close(kBundle));
    kq_baseed_bundleproperty(level, b);
    EXPECT_EQ(kq_base_getbundlesize(level, b), 10);
    // Closing the dialog must not pack the new data, although its Crunch input still shows the old
    // level.
    EXPECT_EQ(kq_base_getbundlecrunch(level, b), 0);
}

TEST_F(kq_baseedlevelobject, an_empty_field_is_freed_and_leaves_the_bundle_none)
{
    const int b = kq_base_insertbundle(level, "data");
    // The field editor closed at once: its new field has no key.
    const int n = dialog.click(1, kq_testdialog_close(kq_ttestdialogsize{"Field editor", 307, 236}));
    // Answers Ok to the question that follows the field editor.
    dialog.request(n + 3, true);
    kq_baseed_bundleeditfield(level, b);
    EXPECT_EQ(kq_base_getbundlefield(level, b), nullptr);
}

// ---- the IDE's pop-ups ----

TEST_F(kq_baseedlevelobject, the_edit_pop_ups_rows_are_lent_to_the_ide)
{
    // Menu and row texts are the key of the lookup, so a row that is renamed or no longer lent
    // shows up here as null.
    const struct {
        const char *menu, *item;
    } rows[] = {
        {"Edit/Path", "Copy"},        {"Edit/Path", "Delete"},        {"Edit/Path", "Load"},
        {"Edit/Path", "Save"},        {"Edit/Path", "Delete key"},    {"Edit/Path", "Tessellate"},
        {"Edit/Eventbox", "Delete"},  {"Edit/Eventbox", "Load"},      {"Edit/Eventbox", "Save"},
        {"Edit/Light", "Load"},       {"Edit/Light", "Save"},         {"Edit/Light", "Scale"},
        {"Edit/Shadow", "Delete"},    {"Edit/Bundle", "Insert"},      {"Edit/Bundle", "Delete"},
        {"Edit/Bundle", "Property"},
    };
    for (const auto &r : rows)
        EXPECT_NE(kq_tolvenar_getlentmenu(r.menu, r.item), nullptr) << r.menu << " " << r.item;
    // "Scale" with the preset kept changes nothing.
    kq_base_insertlight(level, "l");
    kq_light_setradius(kq_base_getindexedlight(level, 0), 70.0f);
    dialog.value(1, false);
    // The lent entry takes no argument: it works on the level that SetUp gave the editor. The
    // radius of 70 must survive, so the preset has to mean a factor of one.
    kq_tolvenar_getlentmenu("Edit/Light", "Scale")();
    EXPECT_FLOAT_EQ(kq_light_getradius(kq_base_getindexedlight(level, 0)), 70.0f);
}

} // namespace
