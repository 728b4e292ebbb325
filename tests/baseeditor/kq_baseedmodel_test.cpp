/*
 * Checks the editor's model operations on a level with two models and five actors: inserting and
 * deleting models, the property dialogs, and the skins, clips and clip groups of a model. Deleting
 * shifts indexes, so the tests look at whatever refers to them, such as the actors' cells and the
 * clip numbers in the groups. Dialog events are scripted by frame before the call that opens the
 * dialog. The property windows are also tested without a script: their values struct is filled,
 * edited directly and applied while the window exists.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_array.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_baseedanswer.h"
#include "kq_baseedcells.h"
#include "kq_file.h"
#include "kq_model.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_skin.h"
#include "kq_testidewindow.h"
#include "kq_testscn3d.h"
#include "kq_tolvenar_local.h"
#include "kq_winboxwindow.h"

namespace {

using groupset = std::vector<std::vector<int>>;

// A window start with the editor's level: "Rock" (model 0) and "Tree"
// (model 1); actors 1 and 3 of the five are Trees.
class kq_baseedmodel : public kq_testidewindow {
protected:
    // The actors are named by index, a0 to a4, so a name still tells which actor is left after the
    // others have moved down. Those of Tree stand between those of Rock, so deleting Tree leaves
    // gaps in the middle to be closed.
    void SetUp() override
    {
        kq_testidewindow::SetUp();
        level = kq_base_new();
        kq_base_insertmodel(level, "Rock");
        kq_base_insertmodel(level, "Tree");
        for (int a = 0; a < 5; a++)
            kq_base_insertactor(level, ("a" + std::to_string(a)).c_str(), a == 1 || a == 3 ? 1 : 0,
                                100.0f * static_cast<float>(a), 0, 0, 0, 0, 0);
        kq_baseed_setptrbase(level);
    }
    void TearDown() override
    {
        kq_baseed_exit();
        kq_testidewindow::TearDown();
    }
    // The actors in index order with one space between, so one comparison covers the count, the
    // order and the names.
    std::string actornames()
    {
        std::string r;
        for (int a = 0; a < kq_base_getnbactor(level); a++)
            r += std::string(a > 0 ? " " : "") + kq_actor_getname(kq_base_getindexedactor(level, a));
        return r;
    }
    // The caller owns the scene: the tests that only save it free it afterwards, while animated
    // passes it on to kq_model_insertanim.
    static kq_tscn3d *clip() { return kq_testscn3d_clip(); }
    // Model 0 with a one-level skin of n clips "c0" ...
    kq_tmodel *animated(int clips)
    {
        // The skin gets its level 0 scene before the clips, since a skin without that level takes
        // none. Clip i is named after its index, so "c2" is clip 2.
        kq_tmodel *m = kq_base_getindexedmodel(level, 0);
        m->skin = kq_skin_new();
        kq_skin_setscn3d(level->world, m->skin, kq_testscn3d_triangles({"lvod0_body", "lvod0_neck"}));
        for (int i = 0; i < clips; i++)
            kq_model_insertanim(m, clip(), ("c" + std::to_string(i)).c_str());
        return m;
    }
    // Adds the clips one at a time under the same name, which makes one group: "walk" with {1, 3,
    // 4} reads back from groups as {{1, 3, 4}}.
    static void addgroup(kq_tmodel *m, const char *n, std::initializer_list<int> anims)
    {
        for (int a : anims)
            kq_model_insertgroupanim(m, n, a);
    }
    // The clip numbers of the groups, copied from the model's own arrays in group order. The names
    // are left out.
    static groupset groups(kq_tmodel *m)
    {
        groupset r;
        for (int i = 0; i < m->nbgroupanim; i++)
            r.emplace_back(m->groupanim[i].anim, m->groupanim[i].anim + m->groupanim[i].nbanim);
        return r;
    }
    kq_tbase *level = nullptr;
};

// ---- models ----

TEST_F(kq_baseedmodel, new_model_appends_new_model_even_beside_one_of_that_name)
{
    // Rock and Tree are models 0 and 1 and this one is 2, so the appended model is 3. Its name is
    // not made unique.
    kq_base_insertmodel(level, "New_model");
    dialog.click(1, kq_testdialog_close(kq_ttestdialogsize{"Model property", 300, 60}));
    kq_baseed_newmodel(level);
    ASSERT_EQ(kq_base_getnbmodel(level), 4);
    EXPECT_STREQ(kq_model_getname(kq_base_getindexedmodel(level, 3)), "New_model");
}

// The fault mended: the actors of a deleted model took their cells along,
// so the later cells still name the actors that were chosen.
TEST_F(kq_baseedmodel, deleting_a_model_deletes_its_actors_and_their_cells)
{
    // Kind 0 is an actor. Deleting Tree removes actors 1 and 3 with their cells, and a4 moves from
    // index 4 to 2, so its cell has to follow as {2, 0}.
    select({{1, 0}, {3, 0}, {4, 0}});
    kq_baseed_deletemodel(level, 1);
    EXPECT_EQ(actornames(), "a0 a2 a4");
    EXPECT_EQ(cells(), (Cells{{2, 0}}));
    for (int index : {-2, 1, 9999})
        kq_baseed_deletemodel(level, index);
    // Only Rock is left, so index 1 is now one past the end and must delete nothing, like -2 and
    // 9999.
    EXPECT_EQ(kq_base_getnbmodel(level), 1);
    EXPECT_EQ(actornames(), "a0 a2 a4");
}

TEST_F(kq_baseedmodel, the_delete_list_takes_a_used_model_with_both_actors)
{
    // Sorted: "Rock (*)", "Tree (*)"; row 1 is Tree.
    const int n = dialog.select(1, 1);
    // The list opens again after a deletion, and this cancel ends it.
    dialog.selectcancel(n + 3);
    kq_baseed_deletemodel(level, -1);
    EXPECT_EQ(actornames(), "a0 a2 a4");
    ASSERT_EQ(kq_base_getnbmodel(level), 1);
    EXPECT_STREQ(kq_model_getname(kq_base_getindexedmodel(level, 0)), "Rock");
}

// "A" used and "A (" unused: with the mark the rows sort "A (", "A (*)",
// without it "A", "A (", so row 0 tells whether the mark is there.
TEST_F(kq_baseedmodel, a_used_models_row_carries_the_mark)
{
    // Tree becomes "A", still used by actors 1 and 3, and Rock becomes "B" so that its row sorts
    // last.
    kq_tmodel *a = kq_base_getindexedmodel(level, 1);
    kq_model_setname(a, "A");
    kq_model_setname(kq_base_getindexedmodel(level, 0), "B");
    kq_base_insertmodel(level, "A (");
    const int n = dialog.select(1, 0);
    dialog.selectcancel(n + 3);
    kq_baseed_deletemodel(level, -1);
    ASSERT_EQ(kq_base_getnbmodel(level), 2);
    EXPECT_STREQ(kq_model_getname(kq_base_getindexedmodel(level, 1)), "A") << "the unused one went";
    // Had row 0 been the used "A", its two actors would have gone with it and three would be left.
    EXPECT_EQ(kq_base_getnbactor(level), 5);
}

TEST_F(kq_baseedmodel, the_property_dialog_shows_the_size_cut_and_stores_a_changed_one_as_a_float)
{
    kq_tmodel *m = kq_base_getindexedmodel(level, 1);
    // Fractions on purpose: the dialog shows whole numbers, 12 and 7, so a size written back
    // unchanged would lose its fraction.
    kq_model_setcolcylinder(m, 12.75f, 7.5f);
    kq_model_setflagdynamicgeom(m, 1);
    kq_model_setdynamiclighttype(m, 3);
    kq_tbaseedmodelproperty v{};
    kq_twbwindow *w = kq_baseed_modelpropertywindow(level, 1, &v);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(v.size, 12);
    EXPECT_EQ(v.radius, 7);
    EXPECT_EQ(v.flags, 8);
    EXPECT_EQ(v.light, 3);
    // Stands for typing into the inputs. Only the size is changed, so it is stored as 20 while the
    // radius must stay 7.5 and not become the 7 shown. Bit 16 joins the 8 already set and turns on
    // the no-static-geometry flag.
    v.size = 20;
    v.flags |= 16;
    std::strcpy(v.name, "Tree2");
    kq_baseed_modelpropertyapply(&v);
    kq_winbox_windowkill(w);
    float size = 0, radius = 0;
    kq_model_getcolcylinder(m, &size, &radius);
    EXPECT_EQ(size, 20.0f);
    EXPECT_EQ(radius, 7.5f) << "the radius did not change";
    EXPECT_NE(kq_model_getflagnostaticgeom(m), 0);
    EXPECT_STREQ(kq_model_getname(m), "Tree2");
    // An index that names no model opens no window, so there is none to kill here.
    EXPECT_EQ(kq_baseed_modelpropertywindow(level, 9999, &v), nullptr);
}

// ---- skins and clips ----

TEST_F(kq_baseedmodel, welding_a_model_without_skin_or_an_index_naming_none_does_nothing)
{
    for (int index : {0, -2, 2, 9999}) {
        // Model 0 exists but has no skin; -2, 2 and 9999 name no model, 2 being one past the end.
        kq_baseed_weldmodelobject(level, index);
        kq_baseed_unweldmodelobject(level, index);
        kq_baseed_deleteskinlod(level, index, 0);
    }
    EXPECT_EQ(kq_model_getskin(kq_base_getindexedmodel(level, 0)), nullptr);
    EXPECT_LT(host->framesbegun, 3) << "nothing asked";
}

// Level 0's two objects lie on each other: welding every object glues
// each to the other, unwelding takes every weld away again.
TEST_F(kq_baseedmodel, weld_and_unweld_walk_every_object_of_the_skin)
{
    kq_tmodel *m = animated(0);
    kq_baseed_weldmodelobject(level, 0);
    ASSERT_EQ(kq_skin_getnbweld(m->skin, 0), 2);
    // The count alone would also hold if both welds led to the same object. Different targets show
    // that each object is glued to the other one.
    EXPECT_NE(kq_skin_weldgetdstobj3d(m->skin, 0, 0), kq_skin_weldgetdstobj3d(m->skin, 0, 1));
    kq_baseed_unweldmodelobject(level, 0);
    EXPECT_EQ(kq_skin_getnbweld(m->skin, 0), 0);
}

// Levels 0 (two objects) and 1 (one): "Select lod" offers "Lod 0" and
// "Lod 1", and row 1 writes level 1's scene.
TEST_F(kq_baseedmodel, export_offers_the_levels_present_and_writes_the_chosen_one)
{
    kq_tmodel *m = kq_base_getindexedmodel(level, 0);
    m->skin = kq_skin_new();
    kq_skin_setscn3d(level->world, m->skin, kq_testscn3d_triangles({"lvod0_body", "lvod0_neck", "lvod1_body"}));
    ASSERT_NE(kq_skin_getscn3d(m->skin, 1), nullptr);
    ASSERT_EQ(kq_skin_getscn3d(m->skin, 2), nullptr);
    // The written scene is recognised by its object count, so the test means something only if the
    // two levels differ in it, here two against one.
    ASSERT_NE(kq_scn3d_getnbobj3d(kq_skin_getscn3d(m->skin, 0)), kq_scn3d_getnbobj3d(kq_skin_getscn3d(m->skin, 1)));
    dialog.select(1, 1);
    kq_baseed_exportmodel(level, 0, -1, "lod.scn");
    kq_tscn3d *back = kq_scn3d_load("lod.scn");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(kq_scn3d_getnbobj3d(back), kq_scn3d_getnbobj3d(kq_skin_getscn3d(m->skin, 1)));
    kq_scn3d_free(back);
    // A level without a scene writes nothing.
    kq_baseed_exportmodel(level, 0, 2, "none.scn");
    EXPECT_LE(kq_file_getsize("none.scn"), 0);
}

TEST_F(kq_baseedmodel, deleting_clip_2_of_5_lowers_the_later_clips_in_the_groups)
{
    kq_tmodel *m = animated(5);
    // Clip 2 is in no group but lies between the members: 1 stays, while 3 and 4 become 2 and 3.
    // Without that step the group would name the wrong clips, and 4 would name none.
    addgroup(m, "walk", {1, 3, 4});
    const int n = dialog.select(1, 2); // "c2"
    dialog.selectcancel(n + 3);
    kq_baseed_deletemodelanim(level, 0);
    EXPECT_EQ(kq_skin_getnbanim(m->skin), 4);
    EXPECT_EQ(groups(m), (groupset{{1, 2, 3}}));
}

TEST_F(kq_baseedmodel, the_animation_dialog_shows_the_later_group_and_a_cancelled_blend_clears_it)
{
    kq_tmodel *m = animated(3);
    // Clip 1 is in both groups, and the dialog has room for one name. It shows "walk", the group
    // added later.
    addgroup(m, "idle", {1});
    addgroup(m, "walk", {1, 2});
    kq_skin_setanimblendanim(m->skin, 1, 2);
    kq_skin_setanimblend(m->skin, 1, 2);
    kq_tbaseedanimproperty v{};
    kq_twbwindow *w = kq_baseed_animpropertywindow(level, 0, 1, &v);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(v.name, "c1");
    EXPECT_STREQ(v.group, "walk");
    EXPECT_STREQ(v.blendanim, "c2");
    EXPECT_EQ(v.blend, 2);
    dialog.selectcancel(1);
    kq_baseed_animpropertyblendanim(&v);
    // The blend is cleared in the skin by the cancelled selector; the text in the struct is
    // checked after this refresh.
    kq_baseed_animpropertyrefresh(&v);
    EXPECT_EQ(kq_skin_getanimblendanim(m->skin, 1), -1);
    EXPECT_STREQ(v.blendanim, "No forced blend animation assigned");
    // The name and blend are stored at the end only.
    std::strcpy(v.name, "run");
    v.blend = 3;
    EXPECT_STREQ(kq_skin_getanimname(m->skin, 1), "c1");
    kq_baseed_animpropertyend(&v);
    kq_winbox_windowkill(w);
    EXPECT_STREQ(kq_skin_getanimname(m->skin, 1), "run");
    EXPECT_EQ(kq_skin_getanimblend(m->skin, 1), 3);
    kq_tbaseedanimproperty none{};
    // The clips are 0 to 2, so 3 is one past the end.
    EXPECT_EQ(kq_baseed_animpropertywindow(level, 0, 3, &none), nullptr);
    EXPECT_EQ(kq_baseed_animpropertywindow(level, 0, -6, &none), nullptr);
}

TEST_F(kq_baseedmodel, a_clip_in_no_group_shows_the_none_text_and_an_empty_group_name_takes_it_out)
{
    kq_tmodel *m = animated(2);
    // Two clips, so that the group outlives the removal: clip 0 leaves and "walk" keeps clip 1,
    // which reads back as {{1}}.
    addgroup(m, "walk", {0, 1});
    kq_tbaseedanimproperty v{};
    kq_twbwindow *w = kq_baseed_animpropertywindow(level, 0, 0, &v);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(v.group, "walk");
    // The group selector closed: no name, so the clip leaves "walk".
    dialog.selectcancel(1);
    kq_baseed_animpropertygroupanim(&v);
    kq_baseed_animpropertyrefresh(&v);
    kq_winbox_windowkill(w);
    EXPECT_STREQ(v.group, "No groupanim assigned");
    EXPECT_EQ(groups(m), (groupset{{1}}));
}

// A model without skin level 0 takes no clip: the loop ends after the
// first file instead of asking for another.
TEST_F(kq_baseedmodel, a_skin_without_level_0_ends_the_clip_loop)
{
    kq_tscn3d *walk = clip();
    ASSERT_EQ(kq_scn3d_save(walk, "walk.scn"), 0);
    kq_scn3d_free(walk);
    // The script holds one file and one name and nothing more. A second file selector would find
    // no answer, so the loop has to end by itself.
    const int n = dialog.file(3, 0);
    kq_baseedtest_text(dialog, n + 3, true); // "Animation name", preset with the file
    kq_baseed_insertmodelanim(level, 1);
    EXPECT_EQ(kq_skin_getnbanim(kq_model_getskin(kq_base_getindexedmodel(level, 1))), 0);
    EXPECT_EQ(kq_model_getnbgroupanim(kq_base_getindexedmodel(level, 1)), 0);
}

// With a skin: the clip comes in under the typed name preset, and with no
// group yet "Groupanim name" is asked preset with the clip's name.
TEST_F(kq_baseedmodel, an_inserted_clip_goes_into_the_group_named_after_it_when_there_are_none)
{
    kq_tmodel *m = animated(0);
    kq_tscn3d *walk = clip();
    ASSERT_EQ(kq_scn3d_save(walk, "walk.scn"), 0);
    kq_scn3d_free(walk);
    int n = dialog.file(3, 0);
    n = kq_baseedtest_text(dialog, n + 3, true);
    n = kq_baseedtest_text(dialog, n + 3, true);
    // With the skin in place the file selector comes back after the clip, and closing it is what
    // ends the loop.
    dialog.click(n + 3, kq_testdialog_close(kq_testdialog_fileselector));
    kq_baseed_insertmodelanim(level, 0);
    ASSERT_EQ(kq_skin_getnbanim(m->skin), 1);
    const std::string name = kq_skin_getanimname(m->skin, 0);
    // Searched for and not compared whole, because the preset may hold more than the bare file
    // name.
    EXPECT_NE(name.find("walk.scn"), std::string::npos) << name;
    ASSERT_EQ(kq_model_getnbgroupanim(m), 1);
    // The group's preset was accepted unchanged, so the group carries exactly the clip's name, and
    // clip 0 is its only member.
    EXPECT_EQ(std::string(kq_model_getindexedgroupanim(m, 0)), name);
    EXPECT_EQ(groups(m), (groupset{{0}}));
}

TEST_F(kq_baseedmodel, the_model_pop_up_rows_are_lent_to_the_ide)
{
    // The row text is the key of the lookup, so it has to match the menu letter for letter; the
    // failure message names the row that is not lent.
    for (const char *item : {"Insert", "Delete", "Property", "Load model", "Save model", "Export model",
                             "Insert skin", "Insert lod", "Delete skin", "Delete lod", "Insert anim", "Replace anim",
                             "Delete anim", "Rename anim", "Anim property", "Weld object", "Unweld object",
                             "Insert grpanim", "Delete grpanim"})
        EXPECT_NE(kq_tolvenar_getlentmenu("Edit/Model", item), nullptr) << item;
}

} // namespace
