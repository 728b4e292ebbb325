/*
 * Exercises the clip table of a skin: inserting, replacing, deleting, halving, timing, blending
 * and cloning animation clips, and sharing their keys between levels and skins. Clips lie end to
 * end in one key track per object of level 0, so a clip is a start and a size, and a change to one
 * clip shifts the starts after it. The fixture builds small skins whose key positions encode the
 * clip and key they came from, so a test can read the track back and see which keys survived.
 * Other levels and clones borrow those tracks by pointer, which makes the order of freeing matter.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_mem.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_skin.h"
#include "kq_world3d.h"

namespace {

const std::string twoframes = "kq_skin_insertanim() warning, animation must have two frames or more!";
// The object name is appended directly to this text, so a missing object named arm is reported as
// this string followed by arm with no space.
const std::string notfound = "kq_skin_cloneanim() warning: object animation not found:";

// Skins in a world, built through the skin's own operations; afterwards no
// chunk, handle or heap block is left.
class kq_skinanimtest : public kq_chunkfilecapturetest {
protected:
    // Made anew for each test and freed in TearDown. A test frees its own skins before it ends,
    // because nothing here keeps track of them.
    kq_tworld3d *world = nullptr;
    void SetUp() override
    {
        kq_chunkfilecapturetest::SetUp();
        // Every block from the heap: a key array freed twice is seen.
        kq_mem_nofreelist();
        // Created after the free list is switched off, so the world's own blocks come from the
        // heap too. TearDown undoes the steps in reverse, with the base class last, once the world
        // is gone.
        world = kq_world3d_new("world");
    }
    void TearDown() override
    {
        kq_world3d_free(world);
        kq_mem_usefreelist();
        kq_chunkfilecapturetest::TearDown();
    }
    // One triangle per object, named as given.
    static kq_tscn3d *scene(const std::vector<std::string> &names)
    {
        kq_tscn3d *s = kq_scn3d_new();
        for (const std::string &n : names) {
            kq_scn3d_insertobj3d(s, n.c_str(), 0, 0, 0);
            // Looked up after the insertion, as the newest object is the last one in the array.
            kq_tobj3d *o = &s->obj3d[s->nbobj3d - 1];
            kq_obj3d_insertpoint(o, 0, 0, 0);
            kq_obj3d_insertpoint(o, 1, 0, 0);
            kq_obj3d_insertpoint(o, 0, 1, 0);
            kq_obj3d_insertface(o, 0, 1, 2);
        }
        return s;
    }
    // An animation scene: every object gets nb keys whose x is first + key.
    static kq_tscn3d *anim(const std::vector<std::string> &names, int nb, float first)
    {
        kq_tscn3d *s = scene(names);
        for (int i = 0; i < s->nbobj3d; i++)
            for (int k = 0; k < nb; k++) {
                // The position x tells the keys apart: first 10 with 5 keys gives 10, 11, 12, 13,
                // 14. The second field holds the object's index, and the closing 1 is w, which
                // with zeros before it is a rotation that turns nothing.
                const kq_tquatern key{first + static_cast<float>(k), static_cast<float>(i), 0, 0, 0, 0, 1};
                kq_obj3d_insertquaternanim(&s->obj3d[i], k, &key);
            }
        kq_scn3d_updatenbmaxanim(s);
        return s;
    }
    // Level 0 (and level 1 when asked) holding body and arm.
    kq_tskin *skin(bool lod = false)
    {
        kq_tskin *k = kq_skin_new();
        std::vector<std::string> names = {"lvod0_body", "lvod0_arm"};
        if (lod)
            names.insert(names.end(), {"lvod1_body", "lvod1_arm"});
        kq_skin_setscn3d(world, k, scene(names));
        // Set once level 0 exists. With 256 time units per key, key 10 is at time 2560, and the
        // timing tests rely on that product.
        k->scn3d[0]->quaternspeed = 256;
        return k;
    }
    // Appends a clip of nb keys for both objects. The animation scene is freed straight
    // afterwards, so the skin has to hold its own copies of the keys.
    void insert(kq_tskin *k, const char *name, int nb, float first)
    {
        kq_tscn3d *a = anim({"body", "arm"}, nb, first);
        kq_skin_insertanim(k, a, name);
        kq_scn3d_free(a);
    }
    // Reads the whole track of an object, all clips in order, so one comparison covers both the
    // keys and their borders.
    static std::vector<float> xs(kq_tobj3d *o)
    {
        std::vector<float> r;
        for (int i = 0; i < o->nbquatern; i++)
            r.push_back(o->quatern[i].posx);
        return r;
    }
    static std::vector<int> starts(kq_tskin *k)
    {
        std::vector<int> r;
        for (int i = 0; i < kq_skin_getnbanim(k); i++)
            r.push_back(kq_skin_getanimstart(k, i));
        return r;
    }
};

// Clip walk covers keys 10 to 14, so it runs from 2560 to 3584 and lasts 4 * 256 = 1024 units. Its
// event defaults to half its size, 5 / 2 = 2, which puts it at key 12, time 3072.
TEST_F(kq_skinanimtest, UpdateKeepsTheTimeInsideTheClip)
{
    kq_tskin *k = skin();
    insert(k, "idle", 10, 0);
    insert(k, "walk", 5, 10);
    ASSERT_EQ(kq_skin_getanimstart(k, 1), 10);
    ASSERT_EQ(kq_skin_getanimevent(k, 1), 2);
    EXPECT_EQ(kq_skin_initanim(k, 1), 2560);
    // Each row gives the previous time, the new time, the flags returned and the time written back
    // through the pointer. In the third row 3700 is 116 past the end, so it becomes 2560 + 116 =
    // 2676. In the last row the time is 2648 past the start, and 2648 modulo 1024 leaves 600,
    // hence 3160, which also lies beyond the event.
    const struct {
        int last, now;
        int result, kept;
    } rows[] = {
        {2560, 3100, kq_skinanim_flagevent, 3100}, // the event at 3072 was passed
        {3100, 3500, 0, 3500},
        {3500, 3700, kq_skinanim_flagloop, 2676}, // past the last key at 3584
        {3500, 3600, kq_skinanim_flagloop, 2576},
        {2560, 2000, 0, 2560}, // before the clip
        {2560, 3584 + 1024 + 600, kq_skinanim_flagloop | kq_skinanim_flagevent, 3160},
    };
    for (const auto &r : rows) {
        // A copy, because the call rewrites the time it is given and the row must stay as it was
        // for the messages.
        int now = r.now;
        EXPECT_EQ(kq_skin_updateanim(k, 1, r.last, &now), r.result) << r.last << " " << r.now;
        EXPECT_EQ(now, r.kept) << r.last << " " << r.now;
    }
    // An invalid clip plays clip 0; no speed keeps the clock at 0.
    int now = 2304 + 1300;
    // Clip 0 ends at key 9, time 2304, so the time wraps to 1300. Its event at key 5, time 1280,
    // has then been passed, which is why both flags come back.
    EXPECT_EQ(kq_skin_updateanim(k, 9, 0, &now), kq_skinanim_flagloop | kq_skinanim_flagevent);
    EXPECT_EQ(now, 1300);
    k->scn3d[0]->quaternspeed = 0;
    k->scn3d[0]->morphspeed = 0;
    now = 5000;
    EXPECT_EQ(kq_skin_initanim(k, 1), 0);
    kq_skin_updateanim(k, 1, 0, &now);
    EXPECT_EQ(now, 0);
    // Sizes a file may store overflow no 32-bit product and divide by no 0.
    k->scn3d[0]->quaternspeed = 256;
    k->anim[1].start = 0x7fffffff;
    k->anim[1].size = static_cast<int>(0x80000000u);
    now = 100;
    // Nothing is expected of the result; with the largest start and the most negative size the
    // call just has to return.
    kq_skin_updateanim(k, 1, 0, &now);
    // A single key gives a clip of length zero, the case where wrapping by the length would divide
    // by 0. The time falls back to the clip's start, here 0.
    k->anim[1].size = 1;
    k->anim[1].start = 0;
    now = 0x7fffff00;
    kq_skin_updateanim(k, 1, 0, &now);
    EXPECT_EQ(now, 0);
    kq_skin_free(world, k);
}

// A skin without clips leaves the caller's time untouched at 77, and a null time pointer is
// accepted. Lookups that find nothing answer -1 or a null name.
TEST_F(kq_skinanimtest, NullAndClipLessSkinsAnswerZero)
{
    int now = 77;
    EXPECT_EQ(kq_skin_updateanim(nullptr, 0, 0, &now), 0);
    kq_tskin *k = skin();
    EXPECT_EQ(kq_skin_updateanim(k, 0, 0, &now), 0);
    EXPECT_EQ(now, 77);
    EXPECT_EQ(kq_skin_updateanim(k, 0, 0, nullptr), 0);
    EXPECT_EQ(kq_skin_initanim(k, 0), 0);
    EXPECT_EQ(kq_skin_getnamedanim(k, "x"), -1);
    EXPECT_EQ(kq_skin_getanimname(k, 0), nullptr);
    EXPECT_EQ(kq_skin_getanimblendanim(k, 0), -1);
    EXPECT_EQ(kq_skin_free(nullptr, nullptr), 0);
    // The added reference has to be dropped first: the first free returns the count left, 0, and
    // the second really frees the skin and returns -1.
    EXPECT_EQ(kq_skin_addref(k), 1);
    EXPECT_EQ(kq_skin_free(world, k), 0);
    EXPECT_EQ(kq_skin_free(world, k), -1);
}

TEST_F(kq_skinanimtest, StartsFollowTheSizesAndDeletionRenumbersBlendInto)
{
    kq_tskin *k = skin();
    insert(k, "idle", 10, 0);
    insert(k, "walk", 20, 100);
    insert(k, "Run", 5, 200);
    EXPECT_EQ(starts(k), (std::vector<int>{0, 10, 30}));
    EXPECT_EQ(kq_skin_getnamedanim(k, "RUN"), 2);
    EXPECT_STREQ(kq_skin_getanimname(k, 2), "Run");
    EXPECT_EQ(kq_skin_getanimblendanim(k, 0), -1);
    // Clip 0 blends into the clip about to be deleted, and clip 2 into itself. After the deletion
    // the first link is reset to -1, while clip 2 becomes clip 1 and its link moves from 2 to 1
    // with it.
    kq_skin_setanimblendanim(k, 0, 1);
    kq_skin_setanimblendanim(k, 2, 2);
    kq_skin_deleteanim(k, 1);
    EXPECT_EQ(starts(k), (std::vector<int>{0, 10}));
    EXPECT_EQ(kq_skin_getanimblendanim(k, 0), -1);
    EXPECT_EQ(kq_skin_getanimblendanim(k, 1), 1);
    // The keys of the deleted clip went; the third clip's follow the first.
    std::vector<float> want;
    for (int i = 0; i < 10; i++)
        want.push_back(static_cast<float>(i));
    for (int i = 0; i < 5; i++)
        want.push_back(static_cast<float>(200 + i));
    EXPECT_EQ(xs(&k->scn3d[0]->obj3d[0]), want);
    kq_skin_free(world, k);
}

TEST_F(kq_skinanimtest, SettersKeepTheirRules)
{
    kq_tskin *k = skin();
    insert(k, "a", 4, 0);
    insert(k, "b", 4, 0);
    insert(k, "c", 4, 0);
    // With three clips the valid targets are 0 to 2, and -1 means none. A bad value stores -1
    // instead of keeping the old one: -2 comes right after 2 to show that.
    for (auto [value, stored] : std::vector<std::pair<int, int>>{{7, -1}, {-1, -1}, {2, 2}, {-2, -1}, {3, -1}}) {
        kq_skin_setanimblendanim(k, 0, value);
        EXPECT_EQ(kq_skin_getanimblendanim(k, 0), stored) << value;
    }
    // Unlike a blend target, an event outside the clip's keys 0 to 3 is ignored, so the default of
    // 4 / 2 = 2 stays.
    for (int event : {4, -1, 5}) {
        kq_skin_setanimevent(k, 0, event);
        EXPECT_EQ(kq_skin_getanimevent(k, 0), 2) << event;
    }
    kq_skin_setanimevent(k, 0, 3);
    EXPECT_EQ(kq_skin_getanimevent(k, 0), 3);
    // The larger blend type of the two clips decides the factor: 0 gives 0, 1 gives 0.5, 2 gives
    // 0.75 and 3 gives 1. So {2, 1} yields 0.75 whichever side holds the 2.
    const struct {
        int last, next;
        float factor;
    } blends[] = {{2, 1, 0.75f}, {0, 3, 1.0f}, {0, 0, 0.0f}, {1, 0, 0.5f}, {3, 2, 1.0f}};
    for (const auto &b : blends) {
        kq_skin_setanimblend(k, 0, b.last);
        kq_skin_setanimblend(k, 1, b.next);
        EXPECT_EQ(kq_skin_initanimblend(k, 0, 1), b.factor) << b.last << " " << b.next;
    }
    EXPECT_EQ(kq_skin_initanimblend(k, 0, 3), 0.0f);
    EXPECT_EQ(kq_skin_initanimblend(nullptr, 0, 1), 0.0f);
    // The clip to blend from is the target stored in the next clip, or the last clip when that
    // target is -1. If the last clip is invalid or the skin is null, the next clip's number comes
    // back unchanged.
    kq_skin_setanimblendanim(k, 1, -1);
    EXPECT_EQ(kq_skin_initanimblendanim(k, 0, 1), 0);
    kq_skin_setanimblendanim(k, 1, 2);
    EXPECT_EQ(kq_skin_initanimblendanim(k, 0, 1), 2);
    EXPECT_EQ(kq_skin_initanimblendanim(k, 5, 1), 1);
    EXPECT_EQ(kq_skin_initanimblendanim(nullptr, 0, 7), 7);
    std::string longname(600, 'n');
    kq_skin_setanimname(k, 2, longname.c_str());
    // Names are cut at 511 characters, so 600 letters come back as the first 511.
    EXPECT_EQ(std::string(kq_skin_getanimname(k, 2)), longname.substr(0, 511));
    kq_skin_free(world, k);
}

// In the clip of eight, key 1 is dropped, 2 and 3 merge to 2.5, 4 and 5 to 4.5, and the expected
// last key is 7 itself. The clip of six gives 100, 102.5 and 104.5. Sizes go from 8, 2, 6 to 4, 2,
// 3, so the later starts move down and nbmaxanim becomes 9.
TEST_F(kq_skinanimtest, HalvingKeepsTheFirstDropsTheSecondAndMergesPairs)
{
    kq_tskin *k = skin();
    insert(k, "eight", 8, 0);
    insert(k, "two", 2, 50);
    insert(k, "six", 6, 100);
    // The event is halved with the clip and rounded down, so 5 becomes 2 and stays within the four
    // keys left.
    kq_skin_setanimevent(k, 0, 5);
    kq_skin_optimizeanim(k, 0);
    EXPECT_EQ(kq_skin_getanimsize(k, 0), 4);
    EXPECT_EQ(kq_skin_getanimevent(k, 0), 2);
    kq_skin_optimizeanim(k, 1); // two keys: nothing
    kq_skin_optimizeanim(k, 2);
    EXPECT_EQ(starts(k), (std::vector<int>{0, 4, 6}));
    EXPECT_EQ(kq_skin_getanimsize(k, 2), 3);
    const std::vector<float> want = {0, 2.5f, 4.5f, 7, 50, 51, 100, 102.5f, 104.5f};
    EXPECT_EQ(xs(&k->scn3d[0]->obj3d[0]), want);
    EXPECT_EQ(xs(&k->scn3d[0]->obj3d[1]), want);
    EXPECT_EQ(k->scn3d[0]->nbmaxanim, 9u);
    kq_skin_free(world, k);
}

// The camera track is halved with the objects' tracks.
TEST_F(kq_skinanimtest, HalvingMergesTheCameraKeysToo)
{
    kq_tskin *k = skin();
    insert(k, "eight", 8, 0);
    kq_tscn3d *s = k->scn3d[0];
    kq_array_createdebug(&s->nbcamera, reinterpret_cast<void **>(&s->camera), sizeof(kq_tquatern), 8, "test",
                         __LINE__);
    // Position and w grow at different rates, so the test sees both merged: keys 2 and 3 give x 25
    // and w 2.5.
    for (int i = 0; i < 8; i++)
        s->camera[i] = {static_cast<float>(10 * i), 0, 0, 0, 0, 0, static_cast<float>(i)};
    kq_skin_optimizeanim(k, 0);
    ASSERT_EQ(s->nbcamera, 4);
    const float want[][2] = {{0, 0}, {25, 2.5f}, {45, 4.5f}, {70, 7}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(s->camera[i].posx, want[i][0]) << i;
        EXPECT_EQ(s->camera[i].w, want[i][1]) << i;
    }
    kq_skin_free(world, k);
}

// The owner's callback is a plain function and cannot capture anything, so it reports through
// these globals. The count must be reset before a test uses it.
int parentcalls = 0;
void *parentseen = nullptr;
void onparent(void *value)
{
    parentcalls++;
    parentseen = value;
}

// Without a world the level scenes stay where they are; the owner hears once.
TEST_F(kq_skinanimtest, FreeCallsTheOwnerAndLeavesScenesWithoutAWorld)
{
    kq_tskin *k = skin(true);
    insert(k, "a", 4, 0);
    kq_skin_install(world, k);
    int value = 0;
    parentcalls = 0;
    kq_skin_setparentclass(k, &value, onparent);
    // Saved before the free, because the skin is gone afterwards and the scenes could no longer be
    // reached through it. The test then deletes them from the world itself.
    kq_tscn3d *levels[2] = {k->scn3d[0], k->scn3d[1]};
    EXPECT_EQ(kq_skin_free(nullptr, k), -1);
    EXPECT_EQ(parentcalls, 1);
    EXPECT_EQ(parentseen, &value);
    // Level 1 let go of level 0's keys: each scene frees only its own.
    EXPECT_EQ(levels[1]->obj3d[0].quatern, nullptr);
    EXPECT_EQ(levels[0]->obj3d[0].nbquatern, 4);
    for (kq_tscn3d *l : levels)
        kq_world3d_deletescn3d(world, l);
}

TEST_F(kq_skinanimtest, InsertStripsPrefixesPicksTheTrackAndWarnsOfOneFrame)
{
    kq_tskin *k = skin();
    k->scn3d[0]->morphspeed = 512;
    // The prefix is matched without regard to case and is stripped in the caller's own scene, not
    // just in the skin, as the name check below shows.
    kq_tscn3d *a = anim({"LVOD0_body", "arm"}, 1, 0);
    capture.console.clear();
    kq_skin_insertanim(k, a, "pose");
    EXPECT_EQ(capture.console, std::vector<std::string>{twoframes});
    EXPECT_STREQ(a->obj3d[0].name, "body");
    // Inserting rotation keys clears the morph speed and keeps the rotation speed. An object with
    // the mrph prefix does the opposite further down, so one of the two speeds is 0 after each
    // insertion.
    EXPECT_EQ(k->scn3d[0]->morphspeed, 0u);
    EXPECT_EQ(k->scn3d[0]->quaternspeed, 256u);
    EXPECT_EQ(kq_skin_getanimsize(k, 0), 1);
    // The event is half the size rounded down, 1 / 2 = 0, so it still names the clip's one key.
    EXPECT_EQ(kq_skin_getanimevent(k, 0), 0);
    EXPECT_EQ(kq_skin_getanimblend(k, 0), kq_skinanim_blendtypefull);
    kq_scn3d_free(a);
    a = anim({"mrph0_arm"}, 3, 0);
    kq_skin_insertanim(k, a, "morph");
    EXPECT_EQ(k->scn3d[0]->quaternspeed, 0u);
    EXPECT_STREQ(a->obj3d[0].name, "arm");
    kq_scn3d_free(a);
    kq_skin_insertanim(k, nullptr, "none");
    kq_skin_insertanim(nullptr, nullptr, "none");
    EXPECT_EQ(kq_skin_getnbanim(k), 2);
    kq_skin_free(world, k);
}

// Name, size and event come from the new clip, with the event at 3 / 2 = 1, while blend type and
// target stay with the slot. The new keys go in where the old six were, so clip c now starts at 4
// + 3 = 7.
TEST_F(kq_skinanimtest, ReplaceKeepsTheBlendFields)
{
    kq_tskin *k = skin();
    insert(k, "a", 4, 0);
    insert(k, "b", 6, 10);
    insert(k, "c", 2, 20);
    kq_skin_setanimblend(k, 1, 2);
    kq_skin_setanimblendanim(k, 1, 0);
    kq_tscn3d *a = anim({"weld0_body", "arm"}, 3, 30);
    kq_skin_replaceanim(k, 1, a, "b2");
    kq_scn3d_free(a);
    EXPECT_STREQ(kq_skin_getanimname(k, 1), "b2");
    EXPECT_EQ(kq_skin_getanimsize(k, 1), 3);
    EXPECT_EQ(kq_skin_getanimevent(k, 1), 1);
    EXPECT_EQ(kq_skin_getanimblend(k, 1), 2);
    EXPECT_EQ(kq_skin_getanimblendanim(k, 1), 0);
    EXPECT_EQ(starts(k), (std::vector<int>{0, 4, 7}));
    EXPECT_EQ(xs(&k->scn3d[0]->obj3d[0]), (std::vector<float>{0, 1, 2, 3, 30, 31, 32, 20, 21}));
    kq_skin_free(world, k);
}

TEST_F(kq_skinanimtest, InstallSharesLevelZeroKeysAndUninstallDropsThem)
{
    kq_tskin *k = skin(true);
    insert(k, "a", 4, 0);
    ASSERT_EQ(kq_skin_getnblod(k), 2);
    kq_skin_install(world, k);
    for (int i = 0; i < 2; i++) {
        // Comparing pointers rather than values shows that level 1 has no copy of the keys but
        // plays level 0's array.
        EXPECT_EQ(k->scn3d[1]->obj3d[i].quatern, k->scn3d[0]->obj3d[i].quatern);
        EXPECT_EQ(k->scn3d[1]->obj3d[i].nbquatern, 4);
    }
    EXPECT_EQ(k->scn3d[1]->nbmaxanim, 4u);
    // Level 0's keys move when a clip comes in: level 1 plays the new ones.
    insert(k, "b", 5, 10);
    EXPECT_EQ(k->scn3d[1]->obj3d[0].quatern, k->scn3d[0]->obj3d[0].quatern);
    EXPECT_EQ(k->scn3d[1]->nbmaxanim, 9u);
    kq_skin_uninstall(world, k);
    // Uninstalling clears the borrowed pointers in level 1 alone; level 0 owns the keys and keeps
    // all 4 + 5 = 9 of them.
    EXPECT_EQ(k->scn3d[1]->obj3d[0].quatern, nullptr);
    EXPECT_EQ(k->scn3d[1]->nbmaxanim, 0u);
    EXPECT_EQ(k->scn3d[0]->obj3d[0].nbquatern, 9);
    kq_skin_free(world, k);
}

// Freed while installed: levels 1 and 2 borrow level 0's keys, which only
// level 0 may free (ASan reports a second free).
TEST_F(kq_skinanimtest, AnInstalledSkinFreesLevelZeroKeysOnce)
{
    kq_tskin *k = skin(true);
    insert(k, "a", 4, 0);
    kq_skin_install(world, k);
    EXPECT_EQ(kq_skin_free(world, k), -1);
    kq_tskin *j = skin(true);
    insert(j, "a", 4, 0);
    kq_skin_install(world, j);
    // The second way to the same risk: the scenes go first and the skin after them, so the
    // borrowed keys must be let go in this step already.
    kq_skin_freescn3d(world, j);
    kq_skin_free(world, j);
}

TEST_F(kq_skinanimtest, CloneBorrowsTheSourceKeysAndClipTable)
{
    kq_tskin *src = skin(true);
    insert(src, "a", 4, 0);
    insert(src, "b", 2, 10);
    kq_tskin *dst = kq_skin_new();
    // Body exists in both skins, arm only in the source and leg only in the clone. So arm causes
    // the one warning, and leg ends up without keys.
    kq_skin_setscn3d(world, dst, scene({"lvod0_body", "lvod0_leg"}));
    insert(dst, "own", 3, 0);
    capture.console.clear();
    kq_skin_cloneanim(src, dst);
    EXPECT_EQ(capture.console, std::vector<std::string>{notfound + "arm"});
    EXPECT_EQ(dst->flags & kq_skin_flagclonedanim, kq_skin_flagclonedanim);
    // The clone now shows the source's two clips; its own clip is gone and does not return after
    // uncloning, when the count is 0.
    EXPECT_EQ(kq_skin_getnbanim(dst), 2);
    EXPECT_STREQ(kq_skin_getanimname(dst, 1), "b");
    EXPECT_EQ(dst->scn3d[0]->obj3d[0].quatern, src->scn3d[0]->obj3d[0].quatern);
    EXPECT_EQ(dst->scn3d[0]->obj3d[1].quatern, nullptr);
    EXPECT_EQ(dst->scn3d[0]->nbmaxanim, 6u);
    // Twice, or the other way round, or onto itself: nothing.
    kq_skin_cloneanim(src, dst);
    kq_skin_cloneanim(dst, src);
    kq_skin_cloneanim(src, src);
    EXPECT_EQ(kq_skin_getnbanim(src), 2);
    // The clone's tracks are not its own to change.
    kq_tscn3d *a = anim({"body"}, 3, 0);
    kq_skin_insertanim(dst, a, "x");
    kq_skin_optimizeanim(dst, 0);
    kq_scn3d_free(a);
    EXPECT_EQ(kq_skin_getnbanim(dst), 2);
    EXPECT_EQ(src->scn3d[0]->obj3d[0].nbquatern, 6);
    // The source's edits reach the clone.
    insert(src, "c", 3, 20);
    // Adding a clip can move the source's key array, so the clone's pointer must be refreshed or
    // it would point at freed memory.
    EXPECT_EQ(dst->scn3d[0]->obj3d[0].quatern, src->scn3d[0]->obj3d[0].quatern);
    EXPECT_EQ(kq_skin_getnbanim(dst), 3);
    kq_skin_uncloneanim(dst);
    EXPECT_EQ(dst->flags & kq_skin_flagclonedanim, 0u);
    EXPECT_EQ(kq_skin_getnbanim(dst), 0);
    EXPECT_EQ(dst->scn3d[0]->obj3d[0].quatern, nullptr);
    EXPECT_EQ(src->clonetarget, nullptr);
    kq_skin_free(world, dst);
    kq_skin_free(world, src);
}

// The source goes first: its clones let go of its keys before they are
// freed, and then play nothing.
TEST_F(kq_skinanimtest, ASourceFreedBeforeItsClonesUnclonesThem)
{
    kq_tskin *src = skin(true);
    insert(src, "a", 4, 0);
    kq_tskin *dst[2] = {skin(true), skin()};
    for (kq_tskin *d : dst) {
        // Cloning comes before installing, so the install has borrowed keys in the clone's level 0
        // to pass on to its level 1. The source is then two steps away from that level, and
        // freeing it must clear the pointers there as well.
        kq_skin_cloneanim(src, d);
        kq_skin_install(world, d);
    }
    kq_skin_install(world, src);
    EXPECT_EQ(dst[0]->scn3d[1]->obj3d[0].quatern, src->scn3d[0]->obj3d[0].quatern);
    kq_skin_free(world, src);
    for (kq_tskin *d : dst) {
        EXPECT_EQ(d->flags & kq_skin_flagclonedanim, 0u);
        EXPECT_EQ(d->clonesource, nullptr);
        EXPECT_EQ(kq_skin_getnbanim(d), 0);
        for (int l = 0; l < kq_skin_getnblod(d); l++)
            EXPECT_EQ(d->scn3d[l]->obj3d[0].quatern, nullptr);
        // The former clones are still installed, and taking them out and freeing them must work
        // with no keys left.
        kq_skin_uninstall(world, d);
        kq_skin_free(world, d);
    }
}

} // namespace
