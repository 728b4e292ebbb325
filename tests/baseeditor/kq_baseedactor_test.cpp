/*
 * Runs the editor's commands for copying actors, editing bitmaps, taking over the level's camera
 * and changing the layout, on a test window with scripted input. The fixture gives the editor a
 * small level, a fixed random seed and a cursor position to place copies around. A test queues its
 * dialog answers first, because a command asks its questions inside the call, and then reads the
 * level to see the result. The level belongs to the editor from the set-up on, and the tear-down
 * frees it through kq_baseed_exit while the window still exists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseedanswer.h"
#include "kq_bitmap.h"
#include "kq_field.h"
#include "kq_model.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_sys.h"
#include "kq_testidewindow.h"
#include "kq_testworld3d.h"
#include "kq_tolvenar_local.h"
#include "kq_winbox.h"
#include "kq_winboxwindow.h"
#include "kq_world3d.h"

namespace {

// A world whose floor is the plane y = 0 (y grows downwards) for x and z
// within 20000 of the origin.
kq_tworld3d *floorworld()
{
    kq_tworld3d *w = kq_world3d_new("floor");
    kq_tscn3d *s = kq_scn3d_new();
    kq_scn3d_insertobj3d(s, "sector_v", 0, 0, 0);
    // The box is centred at y = 20000 and reaches 20000 each way, so it spans y from 0 to 40000.
    // With y growing downwards, its upper face is the floor at y = 0.
    kq_testworld3d_addboxat(s, 0, 0, 20000, 0, 20000, 20000, 20000);
    kq_obj3d_makepointer(&s->obj3d[0], s);
    s->obj3d[0].collisionid = 1;
    kq_world3d_insertsector(w, s);
    return w;
}

// The picture loader takes no argument, so a test passes its pictures through this queue.
std::deque<kq_tbitmap *> pictures;
// Replaces the picture dialog. The null from an empty queue acts as the user's cancel and ends the
// insert loop; without it the loop would have no end.
kq_tbitmap *nextpicture()
{
    if (pictures.empty())
        return nullptr;
    kq_tbitmap *b = pictures.front();
    pictures.pop_front();
    return b;
}

// A window start with the editor's level: one model "Tree" and the actor
// "source" of it far from the placements.
class kq_baseedactor : public kq_testidewindow {
protected:
    void SetUp() override
    {
        kq_testidewindow::SetUp();
        level = kq_base_new();
        kq_base_insertmodel(level, "Tree");
        kq_base_insertactor(level, "source", 0, 50000, 0, 50000, 0, 0, 0);
        kq_baseed_setptrbase(level);
        // A fixed seed makes the drawn positions the same in each run.
        kq_sys_setrandomseed(7);
        ptr_tbaseed.cursorflag = 1;
        // Copies are placed around this point, so the tests measure x from 300, y from -40 and z
        // from -500.
        ptr_tbaseed.cursorpos[0] = 300;
        ptr_tbaseed.cursorpos[1] = -40;
        ptr_tbaseed.cursorpos[2] = -500;
    }
    void TearDown() override
    {
        // The loader is set globally and would otherwise stay in place for the next test.
        kq_winbox_setpictureload(nullptr);
        kq_baseed_exit();
        kq_testidewindow::TearDown();
    }
    int answer(int n, const std::string &text) { return kq_baseedtest_answer(dialog, n, text); }
    // The three questions: instances, radius, collisions.
    void answers(const std::string &instances, const std::string &radius, bool collision)
    {
        // Counts from the frames already begun, so the answers also fit after earlier dialogs.
        // Each following answer starts three frames after the one before, to let the next question
        // open.
        int n = answer(host->framesbegun + 3, instances);
        n = answer(n + 3, radius);
        dialog.request(n + 3, collision);
    }
    struct copy {
        std::string name;
        float x, y, z;
    };
    // The actors after the source.
    std::vector<copy> copies()
    {
        std::vector<copy> r;
        // Starts at 1 because the source is actor 0. Actors a test inserts itself are in this list
        // too, ahead of the copies.
        for (int a = 1; a < kq_base_getnbactor(level); a++) {
            kq_tactor *actor = kq_base_getindexedactor(level, a);
            copy c{kq_actor_getname(actor), 0, 0, 0};
            kq_actor_getpos(actor, &c.x, &c.y, &c.z);
            r.push_back(c);
        }
        return r;
    }
    kq_tbase *level = nullptr;
};

TEST_F(kq_baseedactor, the_collision_placement_drops_every_copy_onto_the_floor_within_the_radius)
{
    kq_base_insertworld3d(level, floorworld());
    // The cursor plus the radius stays far inside the floor (x up to 1324 of 20000), so no draw
    // misses it and all ten copies are expected.
    answers("10", "1024", true);
    kq_baseed_copymultipleactor(level, 0);
    const std::vector<copy> got = copies();
    ASSERT_EQ(got.size(), 10u);
    for (const copy &c : got) {
        EXPECT_NEAR(c.y, 0.0f, 1.5f) << c.name;
        // The radius bounds x and z separately, so copies fall in a square, and a corner may lie
        // farther than 1024 from the cursor.
        EXPECT_LE(std::fabs(c.x - 300), 1024.0f) << c.name;
        EXPECT_LE(std::fabs(c.z + 500), 1024.0f) << c.name;
    }
    EXPECT_EQ(got[0].name, "Tree0");
    EXPECT_EQ(got[9].name, "Tree9");
}

TEST_F(kq_baseedactor, without_a_floor_every_attempt_fails_and_no_copy_remains)
{
    // The level has no world here, so no drop can land. The call still has to return, giving up on
    // the copies instead of drawing for ever.
    answers("10", "1024", true);
    kq_baseed_copymultipleactor(level, 0);
    EXPECT_EQ(copies().size(), 0u);
}

TEST_F(kq_baseedactor, the_free_placement_scatters_on_each_axis_around_the_cursor)
{
    answers("10", "200", false);
    kq_baseed_copymultipleactor(level, 0);
    const std::vector<copy> got = copies();
    ASSERT_EQ(got.size(), 10u);
    bool spread = false;
    for (const copy &c : got) {
        EXPECT_LE(std::fabs(c.x - 300), 200.0f) << c.name;
        EXPECT_LE(std::fabs(c.y + 40), 200.0f) << c.name;
        EXPECT_LE(std::fabs(c.z + 500), 200.0f) << c.name;
        // y may lie anywhere from -240 to 160. One copy off the cursor's height is enough to show
        // that it is drawn and not just taken over.
        spread = spread || c.y != -40.0f;
    }
    EXPECT_TRUE(spread) << "y is drawn too";
}

TEST_F(kq_baseedactor, a_copy_takes_the_models_name_and_the_smallest_number_free_in_any_case)
{
    // "Tree0" takes number 0 and "tree1" takes 1 despite its small t, so the copy becomes "Tree2".
    // It is actor 3, after the source and these two.
    kq_base_insertactor(level, "Tree0", 0, 90000, 0, 0, 0, 0, 0);
    kq_base_insertactor(level, "tree1", 0, 0, 0, 90000, 0, 0, 0);
    answers("1", "1", false);
    kq_baseed_copymultipleactor(level, 0);
    ASSERT_EQ(kq_base_getnbactor(level), 4);
    EXPECT_STREQ(kq_actor_getname(kq_base_getindexedactor(level, 3)), "Tree2");
}

// Radius 50 each: copies a unit or so apart overlap, and the later one in
// the list goes; the source far away keeps the first.
TEST_F(kq_baseedactor, of_two_overlapping_copies_the_later_goes)
{
    kq_model_setcolcylinder(kq_base_getindexedmodel(level, 0), 100, 50);
    // Radius 1 puts both copies within 2 units of each other on each axis, far less than the 100
    // at which two cylinders of radius 50 stop touching.
    answers("2", "1", false);
    kq_baseed_copymultipleactor(level, 0);
    const std::vector<copy> got = copies();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, "Tree0");
}

// An actor whose model index names no model: radius 0, copies named from "".
TEST_F(kq_baseedactor, an_actor_without_a_model_counts_radius_0_and_names_its_copies_by_number)
{
    kq_base_insertactor(level, "stray", 0, 90000, 0, 0, 0, 0, 0);
    // The level has a single model, so 7 is out of range. The name then has no text before the
    // number, giving "0" and "1". Both copies stay although they are at most 2 units apart on each
    // axis, because radius 0 leaves nothing to overlap.
    kq_base_getindexedactor(level, 1)->modelindex = 7;
    answers("2", "1", false);
    kq_baseed_copymultipleactor(level, 1);
    ASSERT_EQ(kq_base_getnbactor(level), 4);
    EXPECT_STREQ(kq_actor_getname(kq_base_getindexedactor(level, 2)), "0");
    EXPECT_STREQ(kq_actor_getname(kq_base_getindexedactor(level, 3)), "1");
}

// Two selected actors: each gets the number asked for.
TEST_F(kq_baseedactor, each_selected_actor_gets_the_number_of_instances_asked)
{
    kq_base_insertmodel(level, "Rock");
    kq_base_insertactor(level, "other", 1, 90000, 0, 0, 0, 0, 0);
    kq_base_insertworld3d(level, floorworld());
    kq_baseed_selectone(0, 0);
    kq_baseed_selectmore(1, 0);
    // One set of answers serves both actors: the questions come once for the whole selection, not
    // once per actor.
    answers("3", "1024", true);
    // Index -1 means the selected actors instead of a single one.
    kq_baseed_copymultipleactor(level, -1);
    int trees = 0, rocks = 0;
    for (const copy &c : copies()) {
        // rfind from position 0 tests for a prefix. The actor "other" is in the list as well but
        // matches neither name.
        trees += c.name.rfind("Tree", 0) == 0;
        rocks += c.name.rfind("Rock", 0) == 0;
    }
    EXPECT_EQ(trees, 3);
    EXPECT_EQ(rocks, 3);
}

TEST_F(kq_baseedactor, zero_instances_still_asks_all_three_questions_and_copies_nothing)
{
    answers("0", "1024", true);
    kq_baseed_copymultipleactor(level, 0);
    EXPECT_EQ(copies().size(), 0u);
    EXPECT_NE(std::find(capture.console.begin(), capture.console.end(), "Do you want to use collisions?"),
              capture.console.end());
}

TEST_F(kq_baseedactor, indexes_naming_no_actor_ask_nothing_and_change_nothing)
{
    kq_baseed_selectone(0, 0);
    // With one actor, only 0 and the -1 for the selection are valid; 1 is the first index past the
    // end. An actor is selected beforehand, so treating -2 like -1 would add copies and show.
    for (int index : {-2, 1, 9999})
        kq_baseed_copymultipleactor(level, index);
    EXPECT_EQ(kq_base_getnbactor(level), 1);
    EXPECT_EQ(kq_baseed_getnballselected(), 1);
    EXPECT_LT(host->framesbegun, 3) << "nothing asked";
}

TEST_F(kq_baseedactor, an_empty_actor_field_is_freed)
{
    // Closes the field editor without entering a key, then answers yes to the question that
    // follows. The actor must end with no field at all, not with an empty one.
    const int n = dialog.click(1, kq_testdialog_close(kq_ttestdialogsize{"Field editor", 307, 236}));
    dialog.request(n + 3, true);
    kq_baseed_actoreditfield(level, 0);
    EXPECT_EQ(kq_actor_getfield(kq_base_getindexedactor(level, 0)), nullptr);
}

// ---- bitmaps, camera and layout ----

kq_tbitmap *picture(const char *name)
{
    return kq_bitmap_create(name, 4, 4, 16);
}

TEST_F(kq_baseedactor, insert_loads_pictures_until_cancelled_and_a_known_name_keeps_one_bitmap)
{
    // "GRASS" matches "Grass" in any case, so three loaded pictures make two bitmaps. The empty
    // queue afterwards shows that the repeated name did not stop the loop early.
    pictures = {picture("Grass"), picture("stone"), picture("GRASS")};
    kq_winbox_setpictureload(nextpicture);
    kq_baseed_insertbitmap(level);
    ASSERT_EQ(kq_base_getnbbitmap(level), 2);
    EXPECT_TRUE(pictures.empty());
    // Five bitmaps: 7 and -2 name none, so nothing opens.
    pictures = {picture("a"), picture("b"), picture("c")};
    kq_baseed_insertbitmap(level);
    ASSERT_EQ(kq_base_getnbbitmap(level), 5);
    const int before = host->framesbegun;
    kq_baseed_editbitmap(level, 7);
    kq_baseed_editbitmap(level, -2);
    EXPECT_EQ(host->framesbegun, before);
    // Sorted "a b c Grass stone": row 1 is "b", then row 0 "a".
    int n = dialog.select(host->framesbegun + 3, 1);
    n = dialog.select(n + 3, 0);
    dialog.selectcancel(n + 3);
    // The delete dialog keeps coming back until it is cancelled, and then returns -1. The level
    // keeps insertion order, whatever the dialog's sorting: Grass, stone, a, b, c without b and a
    // leaves "c" at index 2.
    EXPECT_EQ(kq_baseed_deletebitmap(level), -1);
    ASSERT_EQ(kq_base_getnbbitmap(level), 3);
    EXPECT_STREQ(kq_bitmap_getname(kq_base_getindexedbitmap(level, 2)), "c");
}

TEST_F(kq_baseedactor, aquirecamera_copies_the_levels_camera_into_the_editor_camera)
{
    kq_base_setcamerapos(level, 1.5f, -2, 3);
    kq_base_setcameraang(level, 10, 20, 30);
    kq_baseed_aquirecamera(level);
    // Exact comparison is fine, as 1.5, -2 and 3 have exact float values and are only copied.
    EXPECT_EQ((std::vector<float>{ptr_tbaseed.camerapos[0], ptr_tbaseed.camerapos[1], ptr_tbaseed.camerapos[2]}),
              (std::vector<float>{1.5f, -2, 3}));
    EXPECT_EQ((std::vector<int>{ptr_tbaseed.cameraang[0], ptr_tbaseed.cameraang[1], ptr_tbaseed.cameraang[2]}),
              (std::vector<int>{10, 20, 30}));
}

TEST_F(kq_baseedactor, changeview_steps_the_layout_0_1_2_and_back_to_0)
{
    kq_tfield *options = kq_sys_getfield();
    const struct {
        const char *from, *want;
    } cases[] = {{"0", "1"}, {"1", "2"}, {"2", "0"}};
    for (const auto &c : cases) {
        // Each case sets its own start value, so none depends on the step before. The option is
        // kept as text, and "2" wraps to "0".
        kq_field_setnamedkeyvalue(options, "tolvenar_viewmode", c.from);
        kq_baseed_changeview();
        EXPECT_STREQ(kq_field_getindexedkeyvalue(options, kq_field_getkeyindex(options, "tolvenar_viewmode")), c.want)
            << c.from;
    }
}

TEST_F(kq_baseedactor, the_actor_bitmap_and_status_rows_are_lent_to_the_ide)
{
    const struct {
        const char *menu, *item;
    } rows[] = {{"Edit/Actor", "Multiple copy"}, {"Edit/Actor", "Edit field"}, {"Edit/Bitmap", "Insert"},
                {"Edit/Bitmap", "Delete"},       {"Edit/Bitmap", "Edit"},       {"File", "Print status"}};
    for (const auto &r : rows)
        EXPECT_NE(kq_tolvenar_getlentmenu(r.menu, r.item), nullptr) << r.menu << " " << r.item;
}

} // namespace
