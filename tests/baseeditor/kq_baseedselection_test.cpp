#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_driver.h"
#include "kq_obj3d.h"
#include "kq_path.h"
#include "kq_scn3d.h"
#include "kq_testhooks.h"
#include "kq_tolvenar.h"
#include "kq_xarray.h"

namespace {

using Cells = std::vector<std::pair<int, int>>; // (index, kind) in list order

// The editor installed by the application's start, over a level of 2
// actors, 6 lights and 4 paths and a scene of 3 objects, the middle one
// hidden.
class kq_baseedselection : public ::testing::Test {
protected:
    void SetUp() override
    {
        hooks = std::make_unique<kq_testhooks>(capture);
        kq_driver_setexternplugin(kq_driver_start("console", 4 * 1024 * 1024, nullptr));
        ASSERT_EQ(kq_tolvenar_install(0), 1);
        level = kq_base_new();
        kq_base_insertmodel(level, "model");
        for (const char *name : {"a0", "a1"})
            kq_base_insertactor(level, name, 0, 0, 0, 0, 0, 0, 0);
        for (const char *name : {"l0", "l1", "l2", "l3", "l4", "l5"})
            kq_base_insertlight(level, name);
        for (const char *name : {"p0", "p1", "p2", "p3"}) {
            kq_tpath *path = kq_path_new();
            kq_path_setname(path, name);
            kq_base_insertpath(level, path);
        }
        ASSERT_EQ(kq_base_getnbactor(level), 2);
        ASSERT_EQ(kq_base_getnblight(level), 6);
        ASSERT_EQ(kq_base_getnbpath(level), 4);
        kq_baseed_setptrbase(level);
        scene = kq_scn3d_new();
        for (const char *name : {"o0", "o1", "o2"})
            kq_scn3d_insertobj3d(scene, name, 0, 0, 0);
        kq_obj3d_hide(kq_scn3d_getindexedobj3d(scene, 1));
        kq_baseed_setptrscn3d(scene);
    }
    void TearDown() override
    {
        kq_baseed_exit(); // frees the level and the scene
        kq_tolvenar_uninstall();
        kq_driver_stop(kq_driver_getexternplugin());
        EXPECT_TRUE(capture.messages.empty()) << "blocks left behind";
        hooks.reset();
    }
    static Cells cells()
    {
        Cells c;
        for (int n = 0; n < kq_baseed_getnballselected(); n++)
            c.emplace_back(kq_baseed_getallselectedindex(n), kq_baseed_getallselectedtype(n));
        return c;
    }
    static void select(const Cells &c)
    {
        kq_baseed_selectnone();
        for (const auto &[index, kind] : c)
            kq_baseed_selectmore(index, kind);
        ASSERT_EQ(cells(), c);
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
    for (const auto &[index, kind] : Cells{{-1, 0}, {2, 0}, {0, 6}, {0, -1}, {3, 5}, {0x7fffffff, 3}})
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

} // namespace
