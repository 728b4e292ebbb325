/*
 * Checks the kq_model functions: mass and flags, the collision cylinder, groups of clips, skins,
 * and saving and loading. The fixture makes a level for each test; models inserted into it are
 * left to kq_base_free(), while those from kq_model_new() are freed by the test itself. A group is
 * a named list of clip indexes into the model's skin, so many tests watch those indexes as clips
 * are deleted, replaced or cloned. addgroup() plants groups directly, and groups() turns them into
 * nested vectors that can be compared.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testscn3d.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_base.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_model.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_skin.h"

namespace {

using groupset = std::vector<std::vector<int>>;

// Surrounds each test with a fresh level and builds models for it. The console capture and file
// helpers come from the base fixture, which is set up first and torn down last.
class kq_modeltest : public kq_chunkfilecapturetest {
protected:
    kq_tbase *level = nullptr;
    void SetUp() override
    {
        kq_chunkfilecapturetest::SetUp();
        // Switched off before the level is made and on again only after it is freed, so the level
        // is allocated and released in the same mode.
        kq_mem_nofreelist();
        level = kq_base_new();
    }
    void TearDown() override
    {
        kq_base_free(level);
        kq_mem_usefreelist();
        kq_chunkfilecapturetest::TearDown();
    }
    // Makes a new scene on each call. The function that receives it takes it over, so tests never
    // free it.
    static kq_tscn3d *clip() { return kq_testscn3d_clip(); }
    // A model in the level with a one-level skin of n clips.
    kq_tmodel *model(int clips)
    {
        // Inserting gives an index, which is then turned into a pointer. Tests hold on to such
        // pointers while they insert more models.
        kq_tmodel *m = kq_base_getindexedmodel(level, kq_base_insertmodel(level, "m"));
        m->skin = kq_skin_new();
        // The skin has to be there before the clips, because a model without one frees the clip's
        // scene instead of adding it.
        kq_skin_setscn3d(level->world, m->skin, kq_testscn3d_triangles({"lvod0_body", "lvod0_neck"}));
        for (int i = 0; i < clips; i++)
            kq_model_insertanim(m, clip(), ("c" + std::to_string(i)).c_str());
        return m;
    }
    // Appends a group without the checks of kq_model_insertgroupanim(), so a test can set up empty
    // groups and indexes that no clip has. It does not look for an existing name, and the name
    // must fit the group's buffer.
    static void addgroup(kq_tmodel *m, const char *n, std::initializer_list<int> anims)
    {
        auto *g = static_cast<kq_tmodelgroupanim *>(kq_array_insertcellenddebug(
            &m->nbgroupanim, reinterpret_cast<void **>(&m->groupanim), sizeof(kq_tmodelgroupanim), "test", __LINE__));
        std::strcpy(g->name, n);
        // The cell size of 4 has to match the int32_t written into the new cell.
        for (int a : anims)
            *static_cast<int32_t *>(kq_array_insertcellenddebug(&g->nbanim, reinterpret_cast<void **>(&g->anim),
                                                                 4, "test", __LINE__)) = a;
    }
    // Keeps the stored order of groups and indexes but leaves out the names, which tests check
    // separately.
    static groupset groups(kq_tmodel *m)
    {
        groupset r;
        for (int i = 0; i < m->nbgroupanim; i++)
            r.emplace_back(m->groupanim[i].anim, m->groupanim[i].anim + m->groupanim[i].nbanim);
        return r;
    }
    // Empties the capture as it reads, so the next call returns only what was printed in between.
    std::vector<std::string> lines()
    {
        std::vector<std::string> r = capture.console;
        capture.console.clear();
        return r;
    }
};

// A scene of one visible object spanning the given corners.
kq_tscn3d *box(float minx, float maxx, float miny, float maxy, float minz, float maxz)
{
    kq_tscn3d *s = kq_scn3d_new();
    kq_scn3d_insertobj3d(s, "b", 0, 0, 0);
    kq_tobj3d *o = &s->obj3d[0];
    kq_obj3d_insertpoint(o, minx, miny, minz);
    kq_obj3d_insertpoint(o, maxx, maxy, maxz);
    // Reuses coordinates of the first two corners, so it completes a triangle without widening the
    // box.
    kq_obj3d_insertpoint(o, minx, maxy, minz);
    kq_obj3d_insertface(o, 0, 1, 2);
    return s;
}

TEST_F(kq_modeltest, MassClampsAndFlagSettersTakeAnyNonZero)
{
    kq_tmodel *m = kq_model_new();
    // Mass is held between 0 and 255, so -5 becomes 0 and 300 becomes 255.
    for (auto [in, out] : {std::pair{-5, 0}, {300, 255}, {77, 77}}) {
        kq_model_setmass(m, in);
        EXPECT_EQ(kq_model_getmass(m), out) << in;
    }
    using setter = void (*)(kq_tmodel *, int);
    using getter = int (*)(kq_tmodel *);
    const struct {
        setter set;
        getter get;
        uint32_t bit;
    } flags[] = {
        {kq_model_setflagmirrorcolcylinder, kq_model_getflagmirrorcolcylinder, 0x1},
        {kq_model_setflagdynamiccolcylinder, kq_model_getflagdynamiccolcylinder, 0x2},
        {kq_model_setflagdynamiccollision, kq_model_getflagdynamiccollision, 0x4},
        {kq_model_setflagdynamicgeom, kq_model_getflagdynamicgeom, 0x8},
        {kq_model_setflagnostaticgeom, kq_model_getflagnostaticgeom, 0x10},
    };
    for (const auto &f : flags) {
        // Only zero or non-zero counts: -7 must set the one bit of this flag and read back as 1.
        f.set(m, -7);
        EXPECT_EQ(m->flags, f.bit);
        EXPECT_EQ(f.get(m), 1);
        f.set(m, 0);
        EXPECT_EQ(m->flags, 0u);
        EXPECT_EQ(f.get(m), 0);
        f.set(nullptr, 1);
        EXPECT_EQ(f.get(nullptr), 0);
    }
    kq_model_free(m, nullptr);
}

TEST_F(kq_modeltest, TheCylinderFitsTheSceneBox)
{
    // The expected size is the larger distance from 0 to either y limit, plus 0.5; the radius does
    // the same over x and z. In the last case 9 is the farthest of 3, 7, 9 and 2, giving 9.5. The
    // mirror flag is expected when the top lies above a quarter of the depth below 0: 30 passes
    // 25, 20 does not.
    const struct {
        float minx, maxx, miny, maxy, minz, maxz;
        float size, radius;
        int mirror;
    } cases[] = {
        {-1, 1, -100, 20, -1, 1, 100.5f, 1.5f, 0}, // 20 is not above a quarter of 100
        {-1, 1, -100, 30, -1, 1, 100.5f, 1.5f, 1},
        {-1, 1, 0, 40, -1, 1, 40.5f, 1.5f, 1},
        {-3, 7, -1, 1, -9, 2, 1.5f, 9.5f, 1},
    };
    for (const auto &c : cases) {
        kq_tmodel *m = kq_model_new();
        // Starts with the opposite of the expected flag, so the call has to set or clear it, not
        // merely leave it.
        m->flags = c.mirror != 0 ? 0 : kq_model_flagmirrorcolcylinder;
        kq_tscn3d *s = box(c.minx, c.maxx, c.miny, c.maxy, c.minz, c.maxz);
        kq_model_autocol3dcylinder(m, s);
        float size = 0, radius = 0;
        kq_model_getcolcylinder(m, &size, &radius);
        EXPECT_FLOAT_EQ(size, c.size) << c.miny << " " << c.maxy;
        EXPECT_FLOAT_EQ(radius, c.radius) << c.minx << " " << c.minz;
        EXPECT_EQ(kq_model_getflagmirrorcolcylinder(m), c.mirror) << c.miny << " " << c.maxy;
        kq_model_autocol3dcylinder(nullptr, s);
        kq_model_autocol3dcylinder(m, nullptr);
        EXPECT_FLOAT_EQ(m->colcylindersize, c.size);
        kq_scn3d_free(s);
        kq_model_free(m, nullptr);
    }
}

TEST_F(kq_modeltest, GroupsHoldEachIndexOnceUnderANameOfAnyCase)
{
    kq_tmodel *m = model(4);
    ASSERT_EQ(kq_skin_getnbanim(m->skin), 4);
    // With four clips the valid indexes are 0 to 3. The second 3 is a duplicate, WALK joins walk
    // with 1, and 4, -1 and the null name are refused, which leaves one group of 3 and 1.
    kq_model_insertgroupanim(m, "walk", 3);
    kq_model_insertgroupanim(m, "walk", 3);
    kq_model_insertgroupanim(m, "WALK", 1);
    kq_model_insertgroupanim(m, "walk", 4);  // the clip count
    kq_model_insertgroupanim(m, "walk", -1);
    kq_model_insertgroupanim(m, nullptr, 0);
    EXPECT_EQ(groups(m), (groupset{{3, 1}}));
    EXPECT_EQ(kq_model_getnamedgroupanim(m, "Walk"), 0);
    EXPECT_EQ(kq_model_getgroupanimindex(m, "run"), -1);
    EXPECT_EQ(kq_model_getgroupanimindexanim(m, 0, 1), 1);
    // Past the end the answer is 0, which is also a valid clip index, so callers need the count to
    // tell the two apart.
    EXPECT_EQ(kq_model_getgroupanimindexanim(m, 0, 2), 0);
    EXPECT_EQ(kq_model_getgroupanimnbanim(m, 1), 0);
    // The result is a clip index taken from the group, not a position within it.
    const int r = kq_model_getrandomgroupanim(m, 0);
    EXPECT_TRUE(r == 3 || r == 1) << r;
    // Removing the last index of a group removes the group as well.
    kq_model_deletegroupanim(m, "walk", 3);
    kq_model_deletegroupanim(m, "walk", 1);
    EXPECT_EQ(kq_model_getnbgroupanim(m), 0);
    // Without a skin nothing goes in.
    kq_tmodel *bare = kq_model_new();
    kq_model_insertgroupanim(bare, "walk", 0);
    EXPECT_EQ(kq_model_getnbgroupanim(bare), 0);
    kq_model_free(bare, nullptr);
}

TEST_F(kq_modeltest, DeletingAClipRenumbersTheGroups)
{
    kq_tmodel *m = model(5);
    addgroup(m, "a", {1, 2, 4});
    addgroup(m, "b", {2});
    // Clip 2 leaves both groups, and higher indexes move down by one: 1, 2, 4 becomes 1, 3. Group
    // b held nothing else, so it goes.
    kq_model_deleteanim(m, 2);
    EXPECT_EQ(kq_skin_getnbanim(m->skin), 4);
    EXPECT_EQ(groups(m), (groupset{{1, 3}}));
    EXPECT_STREQ(kq_model_getgroupanimname(m, 0), "a");
    // The last clip gone frees every group.
    for (int i = 3; i > 0; i--)
        kq_model_deleteanim(m, i);
    kq_model_deleteanim(m, 0);
    EXPECT_EQ(kq_model_getnbgroupanim(m), 0);
    EXPECT_EQ(m->groupanim, nullptr);
}

TEST_F(kq_modeltest, CheckingDropsIndexesPastTheClipsAndEmptyGroups)
{
    kq_tmodel *m = model(5);
    addgroup(m, "gone", {9});
    addgroup(m, "empty", {});
    // Five clips make 0 to 4 valid, so 7 and 8 are dropped and 1 stays. The two neighbouring bad
    // indexes also catch a loop that skips a cell after deleting one.
    addgroup(m, "kept", {7, 8, 1});
    kq_model_checkgroupanim(m);
    EXPECT_EQ(groups(m), (groupset{{1}}));
    EXPECT_STREQ(m->groupanim[0].name, "kept");
    addgroup(m, "none", {});
    // An empty group has nothing to choose from, and the answer is 0.
    EXPECT_EQ(kq_model_getrandomgroupanim(m, 1), 0);
}

TEST_F(kq_modeltest, CloningCopiesTheGroupsEvenWhenTheSkinRefuses)
{
    kq_tmodel *a = model(2);
    kq_tmodel *b = model(1);
    kq_tmodel *c = model(1);
    addgroup(a, "walk", {0, 1});
    kq_model_cloneanim(a, b);
    EXPECT_EQ(groups(b), (groupset{{0, 1}}));
    // The index lists are separate arrays, so editing the groups of one model leaves the other
    // alone.
    EXPECT_NE(b->groupanim[0].anim, a->groupanim[0].anim);
    // b shares a's clips already: the skin refuses to share them on.
    addgroup(b, "run", {1});
    kq_model_cloneanim(b, c);
    EXPECT_EQ(groups(c), (groupset{{0, 1}, {1}}));
    kq_model_cloneanim(a, a);
    kq_model_cloneanim(nullptr, a);
    EXPECT_EQ(groups(a), (groupset{{0, 1}}));
    // Undone in the reverse order of the cloning, c before b.
    kq_model_uncloneanim(c);
    kq_model_uncloneanim(b);
    EXPECT_EQ(kq_model_getnbgroupanim(b), 0);
}

TEST_F(kq_modeltest, ScenesHandedToTheClipsAreAlwaysFreed)
{
    kq_tmodel *bare = kq_base_getindexedmodel(level, kq_base_insertmodel(level, "bare"));
    // No skin, no model: the scene goes (the heap check sees a leak).
    kq_model_insertanim(bare, clip(), "x");
    kq_model_insertanim(nullptr, clip(), "x");
    kq_model_replaceanim(nullptr, clip(), 0, "x");
    kq_tmodel *m = model(3);
    addgroup(m, "g", {2});
    // Replacing keeps the clip's position and the count of 3, so group index 2 stays valid.
    // Deleting and inserting again would have renumbered it.
    kq_model_replaceanim(m, clip(), 1, "again");
    EXPECT_EQ(kq_skin_getnbanim(m->skin), 3);
    EXPECT_STREQ(kq_skin_getanimname(m->skin, 1), "again");
    EXPECT_EQ(groups(m), (groupset{{2}}));
}

TEST_F(kq_modeltest, ARawSceneGivesTheThreeWarningsAndDeleteSkinLeavesNothing)
{
    kq_tmodel *m = model(2);
    addgroup(m, "g", {1});
    kq_model_insertskin(level, m, kq_testscn3d_bare({"body"}));
    EXPECT_EQ(lines(), (std::vector<std::string>{"kq_model::insertskin() warning, the scene is not optimized.",
                                                 "kq_model::insertskin() warning, the scene is not welded.",
                                                 "kq_model::insertskin() warning, no level of detail is present."}));
    ASSERT_NE(m->skin, nullptr);
    // The new skin starts without clips, so the old groups would point at nothing and are removed
    // too.
    EXPECT_EQ(kq_skin_getnbanim(m->skin), 0);
    EXPECT_EQ(kq_model_getnbgroupanim(m), 0);
    // The test never sets the cylinder itself; the radius is expected to be in place once the skin
    // is in.
    EXPECT_FLOAT_EQ(m->colcylinderradius, 1.5f);
    kq_model_deleteskin(level, m);
    EXPECT_EQ(m->skin, nullptr);
    // Null level or model: the scene is freed.
    kq_model_insertskin(nullptr, m, kq_testscn3d_bare({"body"}));
    kq_model_insertskinlod(level, nullptr, kq_testscn3d_bare({"body"}));
    kq_model_insertskin(level, m, nullptr);
    EXPECT_EQ(m->skin, nullptr);
}

TEST_F(kq_modeltest, InsertSkinLodBuildsThreeLevels)
{
    kq_tmodel *m = kq_base_getindexedmodel(level, kq_base_insertmodel(level, "m"));
    kq_model_insertskinlod(level, m, kq_testscn3d_bare({"body"}));
    std::vector<std::string> l = lines();
    // Keeps only the lines that begin with kq_model, since building the levels may print others.
    // rfind() with position 0 matches only at the start of the string.
    l.erase(std::remove_if(l.begin(), l.end(), [](const std::string &s) { return s.rfind("kq_model", 0) != 0; }),
            l.end());
    // There is no warning about a missing level of detail here, because this call builds the
    // levels itself.
    EXPECT_EQ(l, (std::vector<std::string>{"kq_model::insertskinlod() warning, the scene is not optimized.",
                                           "kq_model::insertskinlod() warning, the scene is not welded."}));
    ASSERT_NE(m->skin, nullptr);
    EXPECT_EQ(kq_skin_getnblod(m->skin), 3);
    kq_model_insertweld(m);
    kq_model_deleteweld(m);
    for (int n = 0; n < 3; n++)
        EXPECT_EQ(kq_skin_getnbweld(m->skin, n), 0) << n;
}

TEST_F(kq_modeltest, SaveAndLoadRoundTripAndAFailedSaveKeepsTheOldFile)
{
    kq_tmodel *m = model(2);
    kq_model_setmass(m, 12);
    // 0x19 is 0x10 + 0x8 + 0x1: no static geometry, dynamic geometry and the mirrored cylinder.
    m->flags = 0x19;
    kq_model_setcolcylinder(m, 3.5f, 2.25f);
    addgroup(m, "Walk", {1, 0});
    ASSERT_EQ(kq_model_save(m, "a.mdl"), 0);
    // Taken before the first load. That load adds one model and the three failed ones must add
    // none, so the last check still expects one more than this.
    const int count = level->nbmodel;
    kq_tmodel *l = kq_model_load(level, "a.mdl");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(level->nbmodel, count + 1);
    EXPECT_STREQ(l->name, "m");
    EXPECT_EQ(l->mass, 12);
    EXPECT_EQ(l->flags, 0x19u);
    EXPECT_FLOAT_EQ(l->colcylindersize, 3.5f);
    EXPECT_FLOAT_EQ(l->colcylinderradius, 2.25f);
    // The indexes come back in their saved order, 1 before 0, and are not sorted.
    EXPECT_EQ(groups(l), (groupset{{1, 0}}));
    EXPECT_EQ(kq_skin_getnbanim(l->skin), 2);
    const std::string before = readall("a.mdl");
    // The directory does not exist, so nothing can be written there. Neither this failure nor the
    // null model may touch the good file.
    EXPECT_EQ(kq_model_save(m, "missing/dir/a.mdl"), -1);
    EXPECT_EQ(kq_model_save(nullptr, "a.mdl"), -1);
    EXPECT_EQ(readall("a.mdl"), before);
    writeall("empty.mdl", "");
    EXPECT_EQ(kq_model_load(level, "empty.mdl"), nullptr);
    EXPECT_EQ(kq_model_load(level, "none.mdl"), nullptr);
    EXPECT_EQ(kq_model_load(nullptr, "a.mdl"), nullptr);
    EXPECT_EQ(level->nbmodel, count + 1);
}

} // namespace
