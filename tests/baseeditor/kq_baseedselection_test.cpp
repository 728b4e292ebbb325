#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_bitmap.h"
#include "kq_baseed.h"
#include "kq_baseedcells.h"
#include "kq_driver.h"
#include "kq_light.h"
#include "kq_obj3d.h"
#include "kq_path.h"
#include "kq_scn3d.h"
#include "kq_str.h"
#include "kq_testfileselect.h"
#include "kq_testhooks.h"
#include "kq_testscn3d.h"
#include "kq_testidewindow.h"
#include "kq_tolvenar.h"
#include "kq_tolvenar_local.h"
#include "kq_world3d.h"
#include "kq_xarray.h"

namespace {

std::string names(kq_tbase *level, int kind)
{
    std::string r;
    const int nb = kind == 0 ? kq_base_getnbactor(level) : kq_base_getnblight(level);
    for (int i = 0; i < nb; i++)
        r += std::string(i > 0 ? " " : "") +
             (kind == 0 ? kq_actor_getname(kq_base_getindexedactor(level, i))
                        : kq_light_getname(kq_base_getindexedlight(level, i)));
    return r;
}

// The editor's level: 6 actors and 6 lights named as given, 4 paths; its
// scene of 3 objects, the middle one hidden.
void makelevel(kq_tbase *&level, kq_tscn3d *&scene, const std::vector<const char *> &actors,
               const std::vector<const char *> &lights)
{
    level = kq_base_new();
    kq_base_insertmodel(level, "model");
    for (const char *name : actors)
        kq_base_insertactor(level, name, 0, 0, 0, 0, 0, 0, 0);
    for (const char *name : lights)
        kq_base_insertlight(level, name);
    for (const char *name : {"p0", "p1", "p2", "p3"}) {
        kq_tpath *path = kq_path_new();
        kq_path_setname(path, name);
        kq_base_insertpath(level, path);
    }
    ASSERT_EQ(kq_base_getnbactor(level), 6);
    ASSERT_EQ(kq_base_getnblight(level), 6);
    ASSERT_EQ(kq_base_getnbpath(level), 4);
    kq_baseed_setptrbase(level);
    // A triangle each: the scene check keeps no empty object.
    scene = kq_testscn3d_bare({"o0", "o1", "o2"});
    kq_obj3d_hide(kq_scn3d_getindexedobj3d(scene, 1));
    kq_baseed_setptrscn3d(scene);
}

// The editor installed by the application's start in console mode.
class kq_baseedselection : public ::testing::Test {
protected:
    void SetUp() override
    {
        hooks = std::make_unique<kq_testhooks>(capture);
        kq_driver_setexternplugin(kq_driver_start("console", 4 * 1024 * 1024, nullptr));
        ASSERT_EQ(kq_tolvenar_install(0), 1);
        makelevel(level, scene, {"a0", "a1", "a2", "a3", "a4", "a5"}, {"l0", "l1", "l2", "l3", "l4", "l5"});
    }
    void TearDown() override
    {
        kq_baseed_exit(); // frees the level and the scene
        kq_tolvenar_uninstall();
        kq_driver_stop(kq_driver_getexternplugin());
        EXPECT_TRUE(capture.messages.empty()) << "blocks left behind";
        hooks.reset();
    }
    kq_ttestcapture capture;
    std::unique_ptr<kq_testhooks> hooks;
    kq_tbase *level = nullptr;
    kq_tscn3d *scene = nullptr;
};

TEST_F(kq_baseedselection, queries_count_in_list_order_and_answer_minus_1_outside)
{
    select({{2, 1}, {0, 0}, {5, 1}});
    const struct {
        const char *what;
        int got, want;
    } cases[] = {
        {"getindexedselected(1, 1)", kq_baseed_getindexedselected(1, 1), 5},
        {"getindexedselected(0, 1)", kq_baseed_getindexedselected(0, 1), 2},
        {"getindexedselected(2, 1)", kq_baseed_getindexedselected(2, 1), -1},
        {"getindexedselected(-1, 1)", kq_baseed_getindexedselected(-1, 1), -1},
        {"getcurrentselected(1)", kq_baseed_getcurrentselected(1), 2},
        {"getcurrentselected(0)", kq_baseed_getcurrentselected(0), 0},
        {"getcurrentselected(3)", kq_baseed_getcurrentselected(3), -1},
        {"getallselectedtype(1)", kq_baseed_getallselectedtype(1), 0},
        {"getallselectedtype(3)", kq_baseed_getallselectedtype(3), -1},
        {"getallselectedtype(-1)", kq_baseed_getallselectedtype(-1), -1},
        {"getallselectedindex(2)", kq_baseed_getallselectedindex(2), 5},
        {"getallselectedindex(3)", kq_baseed_getallselectedindex(3), -1},
        {"getnbselected(1)", kq_baseed_getnbselected(1), 2},
        {"getnbselected(4)", kq_baseed_getnbselected(4), 0},
        {"getnballselected()", kq_baseed_getnballselected(), 3},
        {"isselected(5, 1)", kq_baseed_isselected(5, 1), 1},
        {"isselected(5, 0)", kq_baseed_isselected(5, 0), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
}

TEST_F(kq_baseedselection, selectmore_keeps_one_cell_and_drops_what_names_no_object)
{
    kq_baseed_selectnone();
    EXPECT_EQ(kq_baseed_selectmore(3, 1), 1);
    EXPECT_EQ(kq_baseed_selectmore(3, 1), 1) << "already selected";
    EXPECT_EQ(cells(), (Cells{{3, 1}}));
    // Light 5 becomes stale once light 0 goes; an index past the list adds
    // nothing and the validity check takes the stale cell with it.
    select({{4, 1}, {5, 1}, {1, 0}});
    kq_base_deletelight(level, 0);
    EXPECT_EQ(kq_baseed_selectmore(9, 1), 2);
    EXPECT_EQ(cells(), (Cells{{4, 1}, {1, 0}}));
    for (const auto &[index, kind] : Cells{{-1, 0}, {6, 0}, {0, 6}, {0, -1}, {3, 5}, {0x7fffffff, 3}})
        kq_baseed_selectmore(index, kind);
    EXPECT_EQ(cells(), (Cells{{4, 1}, {1, 0}}));
}

TEST_F(kq_baseedselection, the_validity_check_asks_the_current_base_and_the_editors_scene)
{
    select({{0, 5}, {1, 0}, {2, 3}, {2, 5}});
    kq_baseed_setptrbase(nullptr);
    EXPECT_EQ(kq_baseed_updateselection(), 2);
    EXPECT_EQ(cells(), (Cells{{0, 5}, {2, 5}}));
    kq_baseed_setptrbase(level);
    ptr_tbaseed.ptrscn3d = nullptr; // the setter would empty the list itself
    EXPECT_EQ(kq_baseed_updateselection(), 0);
    ptr_tbaseed.ptrscn3d = scene;
}

TEST_F(kq_baseedselection, selectall_empties_every_kind_and_selectinvertall_keeps_the_others)
{
    select({{0, 0}, {1, 0}});
    kq_baseed_selectall(6);
    kq_baseed_selectinvertall(-1);
    kq_baseed_selectall(0x7fffffff);
    EXPECT_EQ(cells(), (Cells{{0, 0}, {1, 0}}));
    kq_baseed_selectinvertall(3);
    EXPECT_EQ(cells(), (Cells{{0, 0}, {1, 0}, {0, 3}, {1, 3}, {2, 3}, {3, 3}}));
    select({{0, 0}, {1, 0}, {2, 3}});
    kq_baseed_selectinvertall(3);
    EXPECT_EQ(cells(), (Cells{{0, 0}, {1, 0}, {0, 3}, {1, 3}, {3, 3}}));
    kq_baseed_selectall(3);
    EXPECT_EQ(cells(), (Cells{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
    kq_baseed_selectall(5);
    EXPECT_EQ(cells(), (Cells{{0, 5}, {1, 5}, {2, 5}}));
}

TEST_F(kq_baseedselection, selectinvert_unselect_and_selectone_touch_only_their_cell)
{
    select({{1, 1}, {1, 0}, {1, 3}});
    kq_baseed_selectinvert(1, 0);
    EXPECT_EQ(cells(), (Cells{{1, 1}, {1, 3}}));
    kq_baseed_selectinvert(2, 1);
    EXPECT_EQ(cells(), (Cells{{1, 1}, {1, 3}, {2, 1}}));
    kq_baseed_unselect(1, 2); // no such cell
    kq_baseed_unselect(7, 1);
    EXPECT_EQ(cells(), (Cells{{1, 1}, {1, 3}, {2, 1}}));
    kq_baseed_unselect(1, 3);
    EXPECT_EQ(cells(), (Cells{{1, 1}, {2, 1}}));
    kq_baseed_selectone(0, 5);
    EXPECT_EQ(cells(), (Cells{{0, 5}}));
    kq_baseed_selectone(40, 5);
    EXPECT_EQ(cells(), Cells{});
}

TEST_F(kq_baseedselection, hidden_and_visible_replace_the_list_in_ascending_index)
{
    select({{1, 0}, {2, 5}});
    kq_baseed_scn3dobj3dselecthidden(nullptr);
    kq_baseed_scn3dobj3dselectvisible(nullptr);
    EXPECT_EQ(cells(), (Cells{{1, 0}, {2, 5}}));
    kq_baseed_scn3dobj3dselecthidden(scene);
    EXPECT_EQ(cells(), (Cells{{1, 5}}));
    kq_baseed_scn3dobj3dselectvisible(scene);
    EXPECT_EQ(cells(), (Cells{{0, 5}, {2, 5}}));
}

// The IDE's "Scene" / "Object        >" pop-up (item 6 of menu 4) reaches
// the editor's scene through what the editor lends.
TEST_F(kq_baseedselection, the_ides_scene_object_items_act_on_the_editors_scene)
{
    constexpr int object = (4 * 256 + 6) * 256;
    select({{1, 0}});
    EXPECT_EQ(kq_tolvenar_menucommand(object + 9), 0); // "Select hidden"
    EXPECT_EQ(cells(), (Cells{{1, 5}}));
    EXPECT_EQ(kq_tolvenar_menucommand(object + 8), 0); // "Select visible"
    EXPECT_EQ(cells(), (Cells{{0, 5}, {2, 5}}));
    EXPECT_EQ(kq_tolvenar_menucommand(object + 7), 0); // "Select invert"
    EXPECT_EQ(cells(), (Cells{{1, 5}}));
    EXPECT_EQ(kq_tolvenar_menucommand(object + 5), 0); // "Select all"
    EXPECT_EQ(cells(), (Cells{{0, 5}, {1, 5}, {2, 5}}));
    EXPECT_EQ(kq_tolvenar_menucommand(object + 12), 0); // "Move": nothing lent yet
    EXPECT_EQ(cells(), (Cells{{0, 5}, {1, 5}, {2, 5}}));
    EXPECT_EQ(kq_tolvenar_menucommand(object + 6), 0); // "Select none"
    EXPECT_EQ(cells(), Cells{});
}

TEST_F(kq_baseedselection, a_new_scene_empties_the_list_even_the_same_one)
{
    select({{1, 0}, {2, 5}});
    kq_baseed_setptrscn3d(scene);
    EXPECT_EQ(cells(), Cells{});
}

// A removal hands the index over: the gone object's cell goes, later cells
// of its kind step down onto the objects they named.
TEST_F(kq_baseedselection, a_removed_object_takes_its_cell_and_lowers_the_later_ones_of_its_kind)
{
    const struct {
        Cells before;
        int index, kind;
        Cells after;
    } cases[] = {
        {{{3, 3}, {0, 0}}, 1, 3, {{2, 3}, {0, 0}}},
        {{{3, 3}, {0, 0}}, 3, 3, {{0, 0}}},
        {{{3, 3}, {1, 3}, {0, 0}, {2, 5}}, 1, 3, {{2, 3}, {0, 0}, {2, 5}}},
        {{{1, 1}, {5, 1}, {1, 0}}, 0, 1, {{0, 1}, {4, 1}, {1, 0}}},
        {{{3, 3}, {0, 0}}, 4, 3, {{3, 3}, {0, 0}}},
        {{{3, 3}, {0, 0}}, -1, 3, {{3, 3}, {0, 0}}},
        {{{3, 3}, {0, 0}}, 0, 6, {{3, 3}, {0, 0}}},
    };
    for (const auto &c : cases) {
        select(c.before);
        EXPECT_EQ(kq_baseed_selectionremove(c.index, c.kind), 0);
        EXPECT_EQ(cells(), c.after) << c.index << "," << c.kind;
    }
}

// ---- deleting the selected actors and lights ----

TEST_F(kq_baseedselection, deletes_go_from_the_highest_index_down_and_empty_the_whole_selection)
{
    const struct {
        Cells before;
        bool lights;
        int index;
        std::string left;
    } cases[] = {
        {{{2, 1}, {1, 0}, {5, 1}, {3, 1}}, true, -1, "l0 l1 l4"},
        {{{1, 0}, {2, 0}, {0, 5}}, false, 4, "a0 a1 a2 a3 a5"},
        {{{1, 0}, {4, 0}, {2, 0}}, false, 4, "a0 a3 a5"},
        {{{2, 0}, {3, 1}}, false, 2, "a0 a1 a3 a4 a5"},
    };
    for (const auto &c : cases) {
        kq_baseed_exit();
        makelevel(level, scene, {"a0", "a1", "a2", "a3", "a4", "a5"}, {"l0", "l1", "l2", "l3", "l4", "l5"});
        select(c.before);
        EXPECT_EQ(c.lights ? kq_baseed_deletelight(level, c.index) : kq_baseed_deleteactor(level, c.index), 0);
        EXPECT_EQ(names(level, c.lights ? 1 : 0), c.left) << c.index;
        EXPECT_EQ(cells(), Cells{}) << c.index;
    }
}

TEST_F(kq_baseedselection, a_delete_of_nothing_named_touches_nothing_and_a_stale_cell_only_goes)
{
    select({{1, 0}, {2, 1}});
    for (int index : {6, -6, 0x7fffffff})
        EXPECT_EQ(kq_baseed_deleteactor(level, index), 0) << index;
    EXPECT_EQ(kq_baseed_deleteactor(nullptr, 1), 0);
    EXPECT_EQ(kq_baseed_deletelight(nullptr, -1), 0);
    EXPECT_EQ(names(level, 0), "a0 a1 a2 a3 a4 a5");
    EXPECT_EQ(cells(), (Cells{{1, 0}, {2, 1}}));
    // Light 5's cell names nothing once light 0 is gone.
    select({{5, 1}, {2, 1}});
    kq_base_deletelight(level, 0);
    EXPECT_EQ(kq_baseed_deletelight(level, -1), 0);
    EXPECT_EQ(names(level, 1), "l1 l2 l4 l5");
}

// ---- the choosers, answered through the dialog driver ----

// The same level in a window start; the actors and lights named against
// their order, so a sorted row is not the index.
class kq_baseedchooser : public kq_testidewindow {
protected:
    void SetUp() override
    {
        kq_testidewindow::SetUp();
        makelevel(level, scene, {"f", "e", "d", "c", "b", "a"}, {"l5", "l4", "l3", "l2", "l1", "l0"});
        // o0 > o1 > o2, o3 > o4
        for (const char *name : {"o3", "o4"})
            triangle(name);
        kq_scn3d_linkobj3d(scene, 1, 0);
        kq_scn3d_linkobj3d(scene, 2, 1);
        kq_scn3d_linkobj3d(scene, 4, 3);
    }
    void TearDown() override
    {
        kq_baseed_exit();
        kq_testidewindow::TearDown();
    }
    void triangle(const char *name)
    {
        kq_scn3d_insertobj3d(scene, name, 0, 0, 0);
        kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, kq_scn3d_getnbobj3d(scene) - 1);
        kq_obj3d_insertpoint(o, 0, 0, 0);
        kq_obj3d_insertpoint(o, 1, 0, 0);
        kq_obj3d_insertpoint(o, 0, 1, 0);
        kq_obj3d_insertface(o, 0, 1, 2);
    }
    kq_tbase *level = nullptr;
    kq_tscn3d *scene = nullptr;
};

TEST_F(kq_baseedchooser, the_toggle_asks_again_until_cancelled_and_a_sorted_row_names_its_object)
{
    select({{1, 1}});
    // Row 0 is "a", actor 5: on, off again, then "b", actor 4.
    int n = dialog.select(1, 0);
    n = dialog.select(n + 3, 0);
    n = dialog.select(n + 3, 1);
    dialog.selectcancel(n + 3);
    EXPECT_EQ(kq_baseed_actorselectmore(level, -1), 0);
    EXPECT_EQ(cells(), (Cells{{1, 1}, {4, 0}}));
    // A given index toggles at once; no level, nothing.
    kq_baseed_lightselectmore(level, 1);
    kq_baseed_actorselectmore(nullptr, 2);
    kq_baseed_scn3dobj3dselect(scene, 3);
    EXPECT_EQ(cells(), (Cells{{4, 0}, {3, 5}}));
}

TEST_F(kq_baseedchooser, select_current_makes_the_chosen_the_whole_selection_and_a_cancel_keeps_it)
{
    select({{1, 1}, {2, 0}});
    dialog.selectcancel(1);
    EXPECT_EQ(kq_baseed_actorselectcurrent(level, -1), 0);
    EXPECT_EQ(cells(), (Cells{{1, 1}, {2, 0}}));
    dialog.select(1, 1); // "l1", light 4
    kq_baseed_lightselectcurrent(level, -1);
    EXPECT_EQ(cells(), (Cells{{4, 1}}));
    dialog.select(1, 0); // "o0"
    EXPECT_EQ(kq_baseed_scn3dobj3dselectcurrent(scene, -1), 1);
    EXPECT_EQ(cells(), (Cells{{0, 5}}));
    kq_baseed_actorselectcurrent(level, 3);
    EXPECT_EQ(cells(), (Cells{{3, 0}}));
}

TEST_F(kq_baseedchooser, the_hierarchy_lists_what_is_not_selected_and_takes_the_subtree)
{
    // Nothing selected: row 0 is the root o0, taken with its subtree; then
    // row 0 is o3.
    select({});
    int n = dialog.select(1, 0);
    n = dialog.select(n + 3, 0);
    dialog.selectcancel(n + 3);
    kq_baseed_scn3dobj3dselecthierarchy(scene);
    EXPECT_EQ(cells(), (Cells{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}}));
    // o0 selected: its children stay listed, so row 0 is o1, taking o2 along.
    select({{0, 5}});
    n = dialog.select(1, 0);
    dialog.selectcancel(n + 3);
    EXPECT_EQ(kq_baseed_scn3dobj3dselecthierarchy(scene), 0);
    EXPECT_EQ(cells(), (Cells{{0, 5}, {1, 5}, {2, 5}}));
    // Left: o3 and its child; row 1 is o4 alone.
    n = dialog.select(1, 1);
    dialog.selectcancel(n + 3);
    kq_baseed_scn3dobj3dselecthierarchy(scene);
    EXPECT_EQ(cells(), (Cells{{0, 5}, {1, 5}, {2, 5}, {4, 5}}));
    // The mirror lists the selected: o0, o1, o2, o4; row 1 is o1 with o2.
    n = dialog.select(1, 1);
    dialog.selectcancel(n + 3);
    kq_baseed_scn3dobj3dunselecthierarchy(scene);
    EXPECT_EQ(cells(), (Cells{{0, 5}, {4, 5}}));
    // Everything selected: an empty list ends the chooser at once.
    kq_baseed_selectall(5);
    EXPECT_EQ(kq_baseed_scn3dobj3dselecthierarchy(scene), 0);
    EXPECT_EQ(kq_baseed_scn3dobj3dselecthierarchy(nullptr), 0);
    EXPECT_EQ(cells(), (Cells{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}}));
}

TEST_F(kq_baseedchooser, with_none_of_its_kind_selected_the_delete_list_deletes_each_choice_until_cancelled)
{
    select({{1, 0}});
    // Sorted, row 0 is "l0", light 5; then "l1", light 4 of the five left.
    int n = dialog.select(1, 0);
    n = dialog.select(n + 3, 0);
    dialog.selectcancel(n + 3);
    EXPECT_EQ(kq_baseed_deletelight(level, -1), -1);
    EXPECT_EQ(names(level, 1), "l5 l4 l3 l2");
    EXPECT_EQ(cells(), (Cells{{1, 0}})) << "the list leaves the selection";
}

// "Angle" answered with a text typed over the preset, then Ok.
int answerangle(kq_testhost *host, const std::string &text)
{
    constexpr kq_ttestdialogsize angle{"Angle", 264, 26};
    const kq_ttestdialogrect input = kq_testdialog_probe(angle, [](kq_twbwindow *w) {
        kq_winbox_windowcreatebuttonressource(w, "At", "At", nullptr, 2, 2, 0, 0, 0);
        return "At";
    });
    const kq_ttestdialoghost clicker{host};
    const int n = clicker.type(clicker.click(1, {input.x + 4, input.y + 4}), 5, text);
    return clicker.click(n, kq_testdialog_button(angle, "Ok", 2, 14));
}

TEST_F(kq_baseedchooser, rotate_turns_the_given_object_or_each_selected_one_about_its_own_position)
{
    for (int i = 0; i < 3; i++) {
        kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, i);
        kq_obj3d_insertpoint(o, 10, 0, 0);
        kq_obj3d_setpos(o, 100.0f * static_cast<float>(i), 5, 0);
    }
    auto point = [&](int i) {
        float x = 0, y = 0, z = 0;
        kq_obj3d_getpointsrc3d(kq_scn3d_getindexedobj3d(scene, i), 3, &x, &y, &z); // after the triangle's
        return std::vector<int>{static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
                                static_cast<int>(std::lround(z))};
    };
    auto pos = [&](int i) {
        float x = 0, y = 0, z = 0;
        kq_obj3d_getpos(kq_scn3d_getindexedobj3d(scene, i), &x, &y, &z);
        return std::vector<float>{x, y, z};
    };
    // A quarter turn about y for objects 0 and 2, the missing angle 0.
    select({{2, 5}, {0, 5}});
    answerangle(host, "0,2048");
    EXPECT_EQ(kq_baseed_scn3dobj3drotate(scene, -1), 0);
    for (int i : {0, 2}) {
        const std::vector<int> p = point(i);
        EXPECT_EQ(p[0], 0) << i;
        EXPECT_EQ(std::abs(p[2]), 10) << i;
        EXPECT_EQ(pos(i), (std::vector<float>{100.0f * static_cast<float>(i), 5, 0})) << i;
    }
    EXPECT_EQ(point(1), (std::vector<int>{10, 0, 0}));
    // The given object alone, whatever is selected.
    answerangle(host, "0,2048");
    kq_baseed_scn3dobj3drotate(scene, 1);
    EXPECT_EQ(point(1)[0], 0);
    EXPECT_EQ(std::abs(point(0)[2]), 10) << "not turned again";
    EXPECT_EQ(kq_baseed_scn3dobj3drotate(nullptr, -1), 0);
}

// ---- the commands on the scene's objects ----

std::string objectnames(kq_tscn3d *scene)
{
    std::string r;
    for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++)
        r += std::string(i > 0 ? " " : "") + kq_obj3d_getname(kq_scn3d_getindexedobj3d(scene, i));
    return r;
}

TEST_F(kq_baseedchooser, link_puts_the_selected_under_the_chosen_parent_and_a_cancel_makes_them_roots)
{
    auto parents = [&] {
        std::vector<int> p;
        for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++)
            p.push_back(kq_scn3d_getobj3dparent(scene, i));
        return p;
    };
    // Rows: the scene, o0, o1, o2, o3, o4. o0 under its own child o1: nothing.
    select({{0, 5}});
    dialog.select(1, 2);
    kq_baseed_scn3dobj3dlink(scene, -1);
    EXPECT_EQ(parents(), (std::vector<int>{-1, 0, 1, -1, 3}));
    // Given o4, not selected, it alone goes under o0.
    dialog.select(1, 1);
    kq_baseed_scn3dobj3dlink(scene, 4);
    EXPECT_EQ(cells(), (Cells{{4, 5}}));
    EXPECT_EQ(parents(), (std::vector<int>{-1, 0, 1, -1, 0}));
    // Two selected and a cancel: both roots.
    select({{2, 5}, {4, 5}});
    dialog.selectcancel(1);
    kq_baseed_scn3dobj3dlink(scene, -1);
    EXPECT_EQ(parents(), (std::vector<int>{-1, 0, -1, -1, -1}));
    // The scene's row makes a root too; an index naming nothing asks nothing.
    select({{1, 5}});
    dialog.select(1, 0);
    kq_baseed_scn3dobj3dlink(scene, -1);
    EXPECT_EQ(parents(), (std::vector<int>{-1, -1, -1, -1, -1}));
    EXPECT_EQ(kq_baseed_scn3dobj3dlink(scene, 9), 0);
    EXPECT_EQ(kq_baseed_scn3dobj3dlink(nullptr, -1), 0);
}

TEST_F(kq_baseedchooser, delete_takes_the_selected_objects_highest_first_and_purges_the_unused_materials)
{
    triangle("o5");
    // The faces use material 0; the second is used by nothing.
    kq_scn3d_insertmaterial3d(scene, kq_bitmap_create("used", 8, 8, 16), 0);
    kq_scn3d_insertmaterial3d(scene, kq_bitmap_create("unused", 8, 8, 16), 0);
    ASSERT_EQ(kq_scn3d_getnbmaterial3d(scene), 2);
    select({{2, 5}, {5, 5}, {1, 0}});
    EXPECT_EQ(kq_baseed_scn3dobj3ddelete(scene, -1), 0);
    EXPECT_EQ(objectnames(scene), "o0 o1 o3 o4");
    EXPECT_EQ(kq_scn3d_getnbmaterial3d(scene), 1);
    EXPECT_EQ(cells(), Cells{});
    // Nothing selected: sorted, row 1 is o1; then the list again.
    int n = dialog.select(1, 1);
    dialog.selectcancel(n + 3);
    kq_baseed_scn3dobj3ddelete(scene, -1);
    EXPECT_EQ(objectnames(scene), "o0 o3 o4");
    EXPECT_EQ(kq_baseed_scn3dobj3ddelete(scene, 7), 0);
    EXPECT_EQ(objectnames(scene), "o0 o3 o4");
}

TEST_F(kq_baseedchooser, copy_appends_the_selected_in_selection_order_and_optimise_asks_for_the_current_one)
{
    select({{2, 5}, {0, 5}});
    kq_baseed_scn3dobj3dcopy(scene, -1);
    EXPECT_EQ(objectnames(scene), "o0 o1 o2 o3 o4 o2 o0");
    EXPECT_EQ(cells(), (Cells{{2, 5}, {0, 5}}));
    kq_baseed_scn3dobj3dcopy(scene, 4);
    EXPECT_EQ(objectnames(scene), "o0 o1 o2 o3 o4 o2 o0 o4");
    EXPECT_EQ(cells(), (Cells{{4, 5}}));
    // Both values cancelled: the defaults, and object 3 the selection.
    const int n = dialog.value(1, false);
    dialog.value(n + 3, false);
    EXPECT_EQ(kq_baseed_scn3dobj3doptimize(scene, 3), 0);
    EXPECT_EQ(cells(), (Cells{{3, 5}}));
    kq_baseed_selectnone();
    EXPECT_EQ(kq_baseed_scn3dobj3doptimize(scene, -1), 0) << "nothing selected: nothing asked";
}

// ---- replacing the editor's scene ----

TEST_F(kq_baseedchooser, a_build_consumes_the_editors_scene_and_frees_the_given_world)
{
    // A scene a world keeps: its objects under a sector root.
    kq_baseed_setptrscn3d(nullptr);
    kq_scn3d_free(scene);
    scene = kq_scn3d_new();
    kq_scn3d_insertobj3d(scene, "sector_a", 0, 0, 0);
    kq_scn3d_insertobj3d(scene, "wall", 0, 0, 0);
    kq_scn3d_linkobj3d(scene, 1, 0);
    kq_baseed_setptrscn3d(scene);
    scene = nullptr; // the build takes it
    kq_tworld3d *old = kq_world3d_createemptyworld3d();
    kq_baseed_setptrworld3d(old);
    kq_str_copy(ptr_tbaseed.world3dfilename, "old.wld");
    select({{1, 5}});
    kq_tworld3d *world = kq_baseed_buildworld3d(old);
    ASSERT_NE(world, nullptr);
    EXPECT_NE(world, old);
    EXPECT_EQ(kq_baseed_getptrscn3d(), nullptr);
    EXPECT_STREQ(ptr_tbaseed.world3dfilename, "");
    EXPECT_EQ(cells(), Cells{});
    // The world's scene in place of the editor's, both old ones freed (the
    // tear-down finds no block).
    kq_tscn3d *held = kq_scn3d_new();
    kq_scn3d_insertobj3d(held, "o", 0, 0, 0);
    kq_baseed_setptrscn3d(held);
    kq_baseed_selectone(0, 5);
    kq_baseed_setptrworld3d(world);
    kq_baseed_convertworld3dtoscn3d(world);
    EXPECT_EQ(kq_baseed_getptrworld3d(), nullptr);
    ASSERT_NE(kq_baseed_getptrscn3d(), nullptr);
    EXPECT_EQ(kq_scn3d_getnbobj3d(kq_baseed_getptrscn3d()), 0) << "the held scene's object is gone";
    EXPECT_EQ(cells(), Cells{});
    EXPECT_EQ(kq_baseed_convertworld3dtoscn3d(nullptr), 0);
    // No scene now: the file selector asks; a cancel gives the world back.
    kq_scn3d_free(kq_baseed_getptrscn3d());
    kq_baseed_setptrscn3d(nullptr);
    kq_tworld3d *kept = kq_world3d_createemptyworld3d();
    kq_str_copy(ptr_tbaseed.world3dfilename, "kept.wld");
    kq_ttestfileselect(host).cancel(1);
    EXPECT_EQ(kq_baseed_buildworld3d(kept), kept);
    EXPECT_STREQ(ptr_tbaseed.world3dfilename, "kept.wld");
    kq_world3d_free(kept);
}

} // namespace
