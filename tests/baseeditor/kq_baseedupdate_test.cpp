/*
 * Exercises kq_baseed_update, which puts a level's lists and the project's classes in name order
 * and applies the project's texture cache keys. Sorting changes indexes, so the tests also check
 * that whatever refers to an entry by index, a selection cell or an actor's model index, still
 * reaches the same entry afterwards. The fixture installs the application on a console driver and
 * gives the editor a fresh level. A typical test fills lists out of order, selects by index, runs
 * the update and compares names and cells. The level, the selection and the project field are
 * state shared with the editor, so TearDown detaches them in a fixed order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseedbasic.h"
#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_eventbox.h"
#include "kq_field.h"
#include "kq_light.h"
#include "kq_material3d.h"
#include "kq_model.h"
#include "kq_path.h"
#include "kq_pathfind.h"
#include "kq_testhooks.h"
#include "kq_texteditor.h"
#include "kq_tolvenar.h"
#include "kq_xarray.h"

namespace {

using names = std::vector<std::string>;
using cells = std::vector<std::pair<int, int>>; // (index, kind) in the list's order

// The editor installed by the application's start, its level a new one.
class kq_baseedupdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hooks come first, so that console lines from the driver's start and the install are
        // captured too.
        hooks = std::make_unique<kq_testhooks>(capture);
        kq_driver_setexternplugin(kq_driver_start("console", 4 * 1024 * 1024, nullptr));
        ASSERT_EQ(kq_tolvenar_install(0), 1);
        level = kq_base_new();
        kq_baseed_setptrbase(level);
    }
    void TearDown() override
    {
        // The editor lets go of the level before it is freed; otherwise it would be left pointing
        // at freed memory.
        kq_baseed_setptrbase(nullptr);
        kq_base_free(level);
        // Deleting index 0 until the count reaches zero needs no index bookkeeping while the list
        // shrinks.
        while (kq_baseed_getnbbasic() > 0)
            kq_baseed_deletebasic(0);
        // The field is fetched and freed while the editor still holds it; clearing the pointer
        // first would lose it.
        kq_field_free(kq_baseed_projectgetfield());
        kq_baseed_projectsetfield(nullptr);
        kq_tolvenar_uninstall();
        kq_driver_stop(kq_driver_getexternplugin());
        // Read only after the uninstall and the driver's stop, so that "Memory block" lines
        // printed during shutdown fail the test as well.
        for (const std::string &l : capture.console)
            EXPECT_EQ(l.find("Memory block"), std::string::npos) << l;
        hooks.reset();
    }
    // Returns the cells in the order the editor lists them, so a comparison checks that order as
    // well as the indexes.
    static cells selection()
    {
        cells out;
        for (int i = 0; i < kq_baseed_getnballselected(); i++)
            out.emplace_back(kq_baseed_getallselectedindex(i), kq_baseed_getallselectedtype(i));
        return out;
    }
    names actors() const
    {
        names out;
        for (int i = 0; i < kq_base_getnbactor(level); i++)
            out.emplace_back(kq_actor_getname(kq_base_getindexedactor(level, i)));
        return out;
    }
    names lights() const
    {
        names out;
        for (int i = 0; i < kq_base_getnblight(level); i++)
            out.emplace_back(kq_light_getname(kq_base_getindexedlight(level, i)));
        return out;
    }
    void addactors(std::initializer_list<const char *> list)
    {
        // Actors are inserted with model index 0, the first number after the name, so the level
        // needs at least one model.
        if (kq_base_getnbmodel(level) == 0)
            kq_base_insertmodel(level, "m");
        for (const char *name : list)
            kq_base_insertactor(level, name, 0, 0, 0, 0, 0, 0, 0);
    }
    // Declared before the hooks, which are built on it: members are destroyed in reverse order, so
    // it outlives them.
    kq_ttestcapture capture;
    std::unique_ptr<kq_testhooks> hooks;
    kq_tbase *level = nullptr;
};

TEST_F(kq_baseedupdate, actors_come_in_name_order_any_case_and_the_selection_stays_on_its_actor)
{
    // "b" is selected at index 0. The sorted list is A, b, c, so its cell must become index 1.
    addactors({"b", "A", "c"});
    kq_baseed_selectmore(0, 0);
    EXPECT_EQ(kq_baseed_update(level), 0);
    EXPECT_EQ(actors(), (names{"A", "b", "c"}));
    EXPECT_EQ(selection(), (cells{{1, 0}}));
}

TEST_F(kq_baseedupdate, two_selected_actors_that_swap_both_stay_selected_in_their_cell_order)
{
    // "amy" (1) is selected first, then "zed" (0); they end at 0 and 2. Renumbering the cells in
    // place one move at a time could go wrong here: once 1 has become 0, a following 0 to 2 would
    // catch both cells.
    addactors({"zed", "amy", "bob"});
    kq_baseed_selectmore(1, 0);
    kq_baseed_selectmore(0, 0);
    kq_baseed_update(level);
    EXPECT_EQ(actors(), (names{"amy", "bob", "zed"}));
    EXPECT_EQ(selection(), (cells{{0, 0}, {2, 0}}));
}

// The cells of each kind follow their own list; kind 5 names the scene's
// objects and is left alone.
TEST_F(kq_baseedupdate, each_kinds_cells_follow_their_own_list)
{
    for (const char *name : {"zeta", "alpha"}) {
        kq_tpathfind *p = kq_pathfind_new();
        kq_pathfind_setname(p, name);
        kq_base_insertpathfind(level, p);
        kq_tpath *path = kq_path_new();
        kq_path_setname(path, name);
        kq_base_insertpath(level, path);
        kq_teventbox *box = kq_eventbox_new();
        kq_eventbox_setname(box, name);
        kq_base_inserteventbox(level, box);
        kq_base_insertlight(level, name);
    }
    // Selected out of numeric order, so the result also shows that the cells are not regrouped by
    // kind. "zeta" went in first in each list, so each cell moves from 0 to 1.
    for (int kind : {4, 1, 3, 2})
        kq_baseed_selectmore(0, kind);
    kq_baseed_update(level);
    EXPECT_EQ(selection(), (cells{{1, 4}, {1, 1}, {1, 3}, {1, 2}}));
    EXPECT_STREQ(kq_pathfind_getname(kq_base_getindexedpathfind(level, 1)), "zeta");
    EXPECT_STREQ(kq_path_getname(kq_base_getindexedpath(level, 0)), "alpha");
    EXPECT_STREQ(kq_eventbox_getname(kq_base_getindexedeventbox(level, 1)), "zeta");
    EXPECT_EQ(lights(), (names{"alpha", "zeta"}));
}

// Another level than the editor's has no cells: its sort moves none.
TEST_F(kq_baseedupdate, a_level_other_than_the_editors_keeps_the_selection_as_it_is)
{
    addactors({"a", "b"});
    kq_baseed_selectmore(0, 0);
    // This level's two actors swap when sorted. If its moves were applied to the editor's cells,
    // {0, 0} would turn into {1, 0}.
    kq_tbase *other = kq_base_new();
    kq_base_insertmodel(other, "m");
    for (const char *name : {"y", "x"})
        kq_base_insertactor(other, name, 0, 0, 0, 0, 0, 0, 0);
    kq_baseed_update(other);
    EXPECT_STREQ(kq_actor_getname(kq_base_getindexedactor(other, 0)), "x");
    EXPECT_EQ(selection(), (cells{{0, 0}}));
    kq_base_free(other);
}

// Lower-cased unsigned bytes; a key before every longer one that begins
// with it; equal keys not greater.
TEST_F(kq_baseedupdate, the_name_order_folds_case_compares_unsigned_bytes_and_puts_a_prefix_first)
{
    // The byte 0xc3 is 195 unsigned, above 'z' at 122, but negative as a signed char, which would
    // put that name first. "lamp_10" precedes "Lamp_2" because '1' is below '2'; digits are not
    // compared as numbers.
    const struct {
        names in, out;
    } cases[] = {
        {{"abcd", "abc"}, {"abc", "abcd"}},
        {{"\xc3\xa9t\xc3\xa9", "zoo", "Apple"}, {"Apple", "zoo", "\xc3\xa9t\xc3\xa9"}},
        {{"b", "", "a"}, {"", "a", "b"}},
        {{"Lamp_2", "lamp_10", "LAMP_1"}, {"LAMP_1", "lamp_10", "Lamp_2"}},
        {{"_x", "Zx", "[x"}, {"[x", "_x", "Zx"}}, // 'Z' folds to 'z', above '[' and '_'
    };
    for (const auto &c : cases) {
        // The cases share one level, so the lights of the previous case are removed first.
        while (kq_base_getnblight(level) > 0)
            kq_base_deletelight(level, 0);
        for (const std::string &name : c.in)
            kq_base_insertlight(level, name.c_str());
        kq_baseed_update(level);
        EXPECT_EQ(lights(), c.out);
    }
}

// Each actor stays on the model it showed: a rename that reorders the
// models, and two models of one name after a check.
TEST_F(kq_baseedupdate, actors_stay_on_their_own_models_through_a_reorder_and_duplicate_names)
{
    for (const char *name : {"Null_model", "Null_model", "Knight", "arrow"})
        kq_base_insertmodel(level, name);
    std::vector<kq_tmodel *> before;
    // -1 and 7 lie outside the four models. Those two actors are inserted on model 0 and then have
    // their fields overwritten. The names "a0" to "a6" are already in order, so actor i keeps its
    // index through the sort.
    for (int m : {0, 1, 2, 3, 1, -1, 7}) {
        const int a = kq_base_insertactor(level, ("a" + std::to_string(kq_base_getnbactor(level))).c_str(),
                                          m >= 0 && m < 4 ? m : 0, 0, 0, 0, 0, 0, 0);
        if (m < 0 || m >= 4) {
            // A model deleted behind its back, or a damaged index.
            level->actor[a]->modelindex = m;
            level->actor[a]->model = nullptr;
        }
        // Pointers are kept because the sort changes the models' indexes.
        before.push_back(m >= 0 && m < 4 ? kq_base_getindexedmodel(level, m) : nullptr);
    }
    // Both models have the same name, so only their pointers can show whether they kept their
    // order.
    kq_tmodel *first = kq_base_getindexedmodel(level, 0), *second = kq_base_getindexedmodel(level, 1);
    kq_baseed_update(level);
    names models;
    for (int i = 0; i < kq_base_getnbmodel(level); i++)
        models.emplace_back(kq_model_getname(kq_base_getindexedmodel(level, i)));
    EXPECT_EQ(models, (names{"arrow", "Knight", "Null_model", "Null_model"}));
    EXPECT_EQ(kq_base_getindexedmodel(level, 2), first) << "equal names keep their order";
    EXPECT_EQ(kq_base_getindexedmodel(level, 3), second);
    for (int i = 0; i < 5; i++) {
        kq_tactor *actor = kq_base_getindexedactor(level, i);
        EXPECT_EQ(kq_base_getindexedmodel(level, kq_actor_getmodelindex(actor)), before[i]) << i;
        EXPECT_EQ(kq_actor_getmodel(actor), before[i]) << i;
    }
    EXPECT_EQ(kq_actor_getmodelindex(kq_base_getindexedactor(level, 5)), -1) << "no model: left alone";
    EXPECT_EQ(kq_actor_getmodelindex(kq_base_getindexedactor(level, 6)), 7);
    // A rename that flips two models.
    kq_model_setname(kq_base_getindexedmodel(level, 0), "zz");
    // "arrow", now "zz", goes from index 0 to 3 and the other three move down by one, so the index
    // of all five checked actors has to change.
    kq_baseed_update(level);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(kq_actor_getmodel(kq_base_getindexedactor(level, i)), before[i]) << i;
    EXPECT_STREQ(kq_model_getname(kq_base_getindexedmodel(level, 3)), "zz");
}

TEST_F(kq_baseedupdate, shadows_sort_by_sector_colon_object_and_bitmaps_by_their_pictures_name)
{
    // The key is sector, colon, object. "hall2:a" precedes "hall:" since '2' is 50 and ':' is 58,
    // and the empty object name sorts first in its sector as a prefix of the others.
    kq_base_insertshadow(level, "hall", "lamp");
    kq_base_insertshadow(level, "hall", "desk");
    kq_base_insertshadow(level, "atrium", "zinc");
    kq_base_insertshadow(level, "hall", "");
    kq_base_insertshadow(level, "hall2", "a"); // '2' below ':'
    for (const char *name : {"stone", "Moss", "ash"})
        kq_base_insertbitmap(level, kq_bitmap_create(name, 4, 4, 16));
    kq_baseed_update(level);
    names shadows, bitmaps;
    for (int i = 0; i < kq_base_getnbshadow(level); i++) {
        char sector[512] = {}, object[512] = {};
        kq_base_getshadowname(level, i, sector, object);
        shadows.push_back(std::string(sector) + ":" + object);
    }
    for (int i = 0; i < kq_base_getnbbitmap(level); i++)
        bitmaps.emplace_back(kq_bitmap_getname(kq_base_getindexedbitmap(level, i)));
    EXPECT_EQ(shadows, (names{"atrium:zinc", "hall2:a", "hall:", "hall:desk", "hall:lamp"}));
    EXPECT_EQ(bitmaps, (names{"ash", "Moss", "stone"}));
}

// The classes by their documents' names, with or without a level.
TEST_F(kq_baseedupdate, the_project_classes_sort_by_document_name_also_without_a_level)
{
    for (const char *name : {"basic/b.zov", "basic/A.zov", "basic/a.zov", "basic/c.zoh"}) {
        const int n = kq_baseed_insertbasic();
        kq_winbox_texteditorsetname(kq_baseed_getindexedbasic(n), name);
    }
    // "A.zov" and "a.zov" are equal once case is folded; this one was inserted first and must stay
    // ahead.
    kq_twbtexteditor *upper = kq_baseed_getindexedbasic(1);
    kq_baseed_update(nullptr);
    names out;
    for (int i = 0; i < kq_baseed_getnbbasic(); i++)
        out.emplace_back(kq_winbox_texteditorgetname(kq_baseed_getindexedbasic(i)));
    EXPECT_EQ(out, (names{"basic/A.zov", "basic/a.zov", "basic/b.zov", "basic/c.zoh"}));
    EXPECT_EQ(kq_baseed_getindexedbasic(0), upper) << "equal keys keep their order";
}

TEST_F(kq_baseedupdate, the_texture_cache_keys_apply_only_with_a_cache_directory)
{
    // Known starting values, with only mask 0 set, make any write by the update visible.
    kq_material3d_setcachedtexturedirectory("keep");
    for (int i = 0; i < 9; i++)
        kq_material3d_setcachedtexturedirectorymask(i, i == 0);
    kq_tfield *field = kq_field_new();
    kq_field_insertkey(field, "cachedtextures3t1mask", "1", "int1");
    kq_field_insertkey(field, "cachedtexture32bitmask", "1", "int1");
    kq_baseed_projectsetfield(field);
    // The field has mask keys but no "cachedtexturedir", so nothing may change: mask 2 stays 0
    // even though its key says 1.
    kq_baseed_update(level);
    EXPECT_STREQ(kq_material3d_getcachedtexturedirectory(), "keep");
    EXPECT_EQ(kq_material3d_getcachedtexturedirectorymask(0), 1);
    EXPECT_EQ(kq_material3d_getcachedtexturedirectorymask(2), 0);
    EXPECT_EQ(kq_material3d_getcachedtexturedirectorymask(8), 0);
    // The test frees this first field itself; the second stays set and is freed by TearDown.
    kq_field_free(field);
    field = kq_field_new();
    kq_field_insertkey(field, "cachedtexturedir", "tc", "string");
    kq_field_insertkey(field, "cachedtextures3t1mask", "1", "int1");
    kq_baseed_projectsetfield(field);
    kq_baseed_update(nullptr);
    EXPECT_STREQ(kq_material3d_getcachedtexturedirectory(), "tc");
    // With a directory given, masks without a key are cleared too: mask 0 drops from 1 to 0, while
    // mask 2 takes the 1 from its key.
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(kq_material3d_getcachedtexturedirectorymask(i), i == 2 ? 1 : 0) << i;
    // These settings belong to no level or field, so they are reset here to keep them from
    // reaching later tests in the same process.
    kq_material3d_setcachedtexturedirectory("");
    kq_material3d_setcachedtexturedirectorymask(2, 0);
}

} // namespace
