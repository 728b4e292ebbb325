/*
 * Checks the two animation tracks of a 3D object, rotation keys with positions and morph frames of
 * point positions, and the per-frame morph that blends two frames into the object's source points.
 * Frames lie one after another in a single array, nbpoint cells each, and morph normals follow the
 * same layout, so every edit has to keep counts and cells in step. The fixture's helpers fill the
 * arrays by hand with values that encode frame and point, so a cell can be recognised after it
 * moved. For the choice of frames a recording kernel takes the place of the blending one. Edits
 * that go through release the octree, and the tests count those releases to prove that refused
 * edits did nothing.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "kq_array.h"
#include "kq_eng3d.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_testscn3d.h"

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Takes the rotation first and the position last, though the struct stores the position first,
// because many tests need only the rotation. key(0, 0, 0, 1, 7, 8, 9) is no rotation at (7, 8, 9).
kq_tquatern key(float x, float y, float z, float w, float px = 0, float py = 0, float pz = 0)
{
    return {px, py, pz, x, y, z, w};
}

// Compares bits, not values: two equal NaN patterns match, while 0 and -0 differ.
bool samekey(const kq_tquatern &a, const kq_tquatern &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Takes a snapshot for a later "nothing changed" check. A null array or a count of 0 or less gives
// an empty vector, so an object without the array can be passed too.
template <typename T> std::vector<uint8_t> bytes(const T *p, int n)
{
    if (p == nullptr || n <= 0)
        return {};
    return std::vector<uint8_t>(reinterpret_cast<const uint8_t *>(p), reinterpret_cast<const uint8_t *>(p + n));
}

// The morph kernel's last block, from a kernel that records instead of
// blending.
kq_teng3drotate recorded;
int recordedcalls = 0;
// Copies the block so that a test can read it after kq_obj3d_morph has returned. Each call
// overwrites the last, so with normals present only the final block would be seen. Nothing is
// blended, so the source points keep their values.
void recordmorph(const kq_teng3drotate *block)
{
    recorded = *block;
    recordedcalls++;
}

// Lends a table whose morph kernel records, for the life of the guard.
struct recordinglend {
    // Must stay declared ahead of the table, since members are initialised in this order and the
    // table is copied through this pointer.
    const kq_tobj3dpipelinelend *before = kq_obj3d_getpipelinelend();
    // A copy of the table in use, so every kernel except the morph stays as it was.
    kq_tobj3dpipelinelend table = *before;
    recordinglend()
    {
        table.morph3d = recordmorph;
        // Calls are counted from the start of each guard, so a count left by an earlier test does
        // not matter.
        recordedcalls = 0;
        recorded = {};
        kq_obj3d_setpipelinelend(&table);
    }
    // Puts the earlier table back before this one goes out of life, even when a failed ASSERT
    // leaves the test early.
    ~recordinglend() { kq_obj3d_setpipelinelend(before); }
};

// Adds a second object, src, as the source for inserts, along with helpers that write tracks
// directly and so bypass the rules of the functions under test.
class kq_obj3danimtest : public kq_testobj3d {
protected:
    void TearDown() override
    {
        // The invariants are checked while the arrays still exist. The frees below cover the
        // arrays these tests give to src; a test that adds another kind, such as faces, has to
        // free it as well.
        EXPECT_TRUE(kq_testobj3d_invariants(&src));
        kq_array_freedebug(&src.nbpoint, kq_testscn3d_cells(&src.pointsrc3d), "test", __LINE__);
        kq_array_freedebug(&src.nbnormal, kq_testscn3d_cells(&src.normalsrc), "test", __LINE__);
        kq_array_freedebug(&src.nbquatern, kq_testscn3d_cells(&src.quatern), "test", __LINE__);
        kq_array_freedebug(&src.nbmorphpoint, kq_testscn3d_cells(&src.morphpoint), "test", __LINE__);
        kq_array_freedebug(&src.nbmorphnormal, kq_testscn3d_cells(&src.morphnormal), "test", __LINE__);
        kq_testobj3d::TearDown();
    }
    // n frames over the object's points: point p of frame k at
    // (100k + p, k, -k).
    static void frames(kq_tobj3d *t, int n)
    {
        // Replaces frames that are already there, so the helper can run twice on one object. It
        // needs the points first, because they set the size of a frame: with 2 points, point 1 of
        // frame 2 is cell 2 x 2 + 1 = 5 and holds (201, 2, -2).
        kq_array_freedebug(&t->nbmorphpoint, kq_testscn3d_cells(&t->morphpoint), "test", __LINE__);
        kq_array_createdebug(&t->nbmorphpoint, kq_testscn3d_cells(&t->morphpoint), sizeof(kq_tvector3), n * t->nbpoint,
                             "test", __LINE__);
        t->nbmorph = n;
        for (int k = 0; k < n; k++)
            for (int p = 0; p < t->nbpoint; p++)
                t->morphpoint[k * t->nbpoint + p] = {float(100 * k + p), float(k), float(-k)};
    }
    // Normals and morph normals by hand: point p of frame k at (k, p, 1).
    static void normals(kq_tobj3d *t)
    {
        // Call this after frames, whose count sizes the morph normals, and only on an object
        // without normals, since nothing is freed first. Division and remainder turn a cell back
        // into frame and point: with 2 points, cell 5 gets (2, 1, 1).
        kq_array_createdebug(&t->nbnormal, kq_testscn3d_cells(&t->normalsrc), sizeof(kq_tvector3), t->nbpoint, "test",
                             __LINE__);
        kq_array_createdebug(&t->nbmorphnormal, kq_testscn3d_cells(&t->morphnormal), sizeof(kq_tvector3),
                             t->nbpoint * t->nbmorph, "test", __LINE__);
        for (int i = 0; i < t->nbmorphnormal; i++)
            t->morphnormal[i] = {float(i / t->nbpoint), float(i % t->nbpoint), 1.0f};
    }
    // Writes the keys exactly as given, without the sign rule that inserting applies, so a test
    // can start from any track it likes.
    static void keys(kq_tobj3d *t, std::initializer_list<kq_tquatern> list)
    {
        kq_array_freedebug(&t->nbquatern, kq_testscn3d_cells(&t->quatern), "test", __LINE__);
        kq_array_createdebug(&t->nbquatern, kq_testscn3d_cells(&t->quatern), sizeof(kq_tquatern), int(list.size()),
                             "test", __LINE__);
        int i = 0;
        for (const kq_tquatern &k : list)
            t->quatern[i++] = k;
    }
    // Creates without freeing, so call it once per test. With an offset of 50, point 1 lies at
    // (51, -50, 100).
    void srcpoints(int n, float offset)
    {
        kq_array_createdebug(&src.nbpoint, kq_testscn3d_cells(&src.pointsrc3d), sizeof(kq_tvector3), n, "test",
                             __LINE__);
        for (int i = 0; i < n; i++)
            src.pointsrc3d[i] = {offset + float(i), -offset, 2.0f * offset};
    }
    // The frame a point of the object is in: the frames' x is 100k + p.
    int frameof(const kq_tvector3 &v, int p) const { return int(std::lround((v.x - float(p)) / 100.0f)); }
    // Starts as an empty object with zero counts and null arrays.
    kq_tobj3d src{};
};

// ---- keys ----

TEST_F(kq_obj3danimtest, OppositeKeysInsertedAfterEachOtherAreEqual)
{
    // A quaternion and its negative are the same rotation. A key whose dot product with the one
    // before is negative is therefore negated on insertion; here the product is 4 x -0.25 = -1.
    // Only the rotation changes sign, and the position 4, 5, 6 stays.
    watchoctree();
    const kq_tquatern q = key(0.5f, -0.5f, 0.5f, 0.5f, 1, 2, 3);
    const kq_tquatern minus = key(-0.5f, 0.5f, -0.5f, -0.5f, 4, 5, 6);
    kq_obj3d_insertquaternanim(o, 0, &q);
    EXPECT_EQ(kq_testobj3d_octreereleased, 1);
    // The first insert released the octree, so it is set up again to watch the second. The release
    // count is not reset and runs on from 1 to 2.
    watchoctree();
    kq_obj3d_insertquaternanim(o, 1, &minus);
    EXPECT_EQ(kq_testobj3d_octreereleased, 2);
    ASSERT_EQ(kq_obj3d_getnbquaternanim(o), 2);
    kq_tquatern k;
    kq_obj3d_getindexedquaternanim(o, 0, &k);
    EXPECT_TRUE(samekey(k, q));
    kq_obj3d_getindexedquaternanim(o, 1, &k);
    EXPECT_TRUE(samekey(k, key(0.5f, -0.5f, 0.5f, 0.5f, 4, 5, 6))) << k.x << " " << k.w; // position kept
}

TEST_F(kq_obj3danimtest, InsertingBeforeTheFirstKeyFlipsTheTrackAfterIt)
{
    // The inserted key keeps its sign and the later ones follow it. The old first key gives -1
    // against it and flips; the next one then gives -0.99 against the flipped key and flips too.
    keys(o, {key(0, 0, 0, 1), key(0, 0, 0.1f, 0.99f)});
    const kq_tquatern first = key(0, 0, 0, -1);
    kq_obj3d_insertquaternanim(o, 0, &first);
    ASSERT_EQ(o->nbquatern, 3);
    EXPECT_EQ(o->quatern[0].w, -1.0f);
    EXPECT_EQ(o->quatern[1].w, -1.0f);
    EXPECT_EQ(o->quatern[2].w, -0.99f);
    EXPECT_EQ(o->quatern[2].z, -0.1f);
}

TEST_F(kq_obj3danimtest, AReplacedKeyFlipsEveryLaterKeyInTurn)
{
    // Each key is compared with its neighbour after that neighbour has flipped: the products are
    // -0.8, -0.96 and -0.8, so all three turn over. The last key has a product of 0 with the
    // first, so comparing with the first key alone would leave it as it was.
    keys(o, {key(0, 0, 0, 1), key(0, 0.6f, 0, 0.8f), key(0, 0.8f, 0, 0.6f), key(0, 1, 0, 0)});
    const kq_tquatern flipped = key(0, 0, 0, -1);
    kq_obj3d_setindexedquaternanim(o, 0, &flipped);
    const float y[4] = {0, -0.6f, -0.8f, -1};
    const float w[4] = {-1, -0.8f, -0.6f, -0.0f};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(o->quatern[i].y, y[i]) << i;
        EXPECT_EQ(o->quatern[i].w, w[i]) << i;
    }
    // Orthogonal neighbours (q . q' = 0) are not opposite: nothing flips.
    keys(o, {key(0, 0, 0, 1), key(1, 0, 0, 0)});
    const kq_tquatern same = key(0, 0, 0, 1);
    kq_obj3d_setindexedquaternanim(o, 0, &same);
    EXPECT_EQ(o->quatern[1].x, 1.0f);
}

TEST_F(kq_obj3danimtest, InvalidKeyIndexesReadZerosAndChangeNothing)
{
    keys(o, {key(0, 0, 0, 1, 7, 8, 9)});
    watchoctree();
    const kq_tquatern k = key(1, 0, 0, 0);
    struct {
        kq_tobj3d *obj;
        int index;
    } reads[] = {{o, 1}, {o, -1}, {o, INT_MAX}, {nullptr, 0}};
    for (const auto &r : reads) {
        kq_tquatern out;
        // Filled with ones in every bit, so the zeros checked below must have been written by the
        // getter. The 28 bytes are seven floats.
        std::memset(&out, 0xff, sizeof out);
        kq_obj3d_getindexedquaternanim(r.obj, r.index, &out);
        EXPECT_EQ(bytes(&out, 1), std::vector<uint8_t>(28, 0)) << r.index;
    }
    kq_obj3d_getindexedquaternanim(o, 0, nullptr);
    const std::vector<uint8_t> before = bytes(o->quatern, o->nbquatern);
    // With one key, set and delete accept index 0 only, while insert also accepts 1, right after
    // the last. That is why the insert list below has 2 in place of 1.
    for (int index : {-1, 1, INT_MIN}) {
        kq_obj3d_setindexedquaternanim(o, index, &k);
        kq_obj3d_deletequaternanim(o, index);
    }
    for (int index : {-1, 2, INT_MAX})
        kq_obj3d_insertquaternanim(o, index, &k);
    kq_obj3d_insertquaternanim(o, 0, nullptr);
    kq_obj3d_setindexedquaternanim(o, 0, nullptr);
    EXPECT_EQ(bytes(o->quatern, o->nbquatern), before);
    EXPECT_EQ(kq_testobj3d_octreereleased, 0);
    // A key cell of the track itself is copied before the track moves (a
    // track of heap size, whose old block is poisoned once it moved).
    for (int i = 1; i < 40; i++)
        kq_obj3d_insertquaternanim(o, i, &k);
    kq_obj3d_insertquaternanim(o, 0, &o->quatern[0]);
    // One key at the start, 39 from the loop and the copied one make 41. The copy sits in front of
    // its original, and the position 7 shows that both are the first key.
    ASSERT_EQ(o->nbquatern, 41);
    EXPECT_TRUE(samekey(o->quatern[0], o->quatern[1]));
    EXPECT_EQ(o->quatern[0].posx, 7.0f);
}

TEST_F(kq_obj3danimtest, KeysDeleteAndFree)
{
    // The rotations are all equal, so the x position serves as the number of the key.
    keys(o, {key(0, 0, 0, 1, 0), key(0, 0, 0, 1, 1), key(0, 0, 0, 1, 2)});
    kq_obj3d_deletequaternanim(o, 1);
    ASSERT_EQ(o->nbquatern, 2);
    EXPECT_EQ(o->quatern[1].posx, 2.0f);
    kq_obj3d_freequaternanim(o);
    EXPECT_EQ(kq_obj3d_getnbquaternanim(o), 0);
    EXPECT_EQ(o->quatern, nullptr);
    const kq_tquatern k = key(0, 0, 0, 1);
    kq_obj3d_insertquaternanim(o, 0, &k); // an empty track takes index 0
    EXPECT_EQ(o->nbquatern, 1);
}

// ---- the per-frame morph ----

TEST_F(kq_obj3danimtest, MorphIntervalsRunZeroToLastAndStartAgain)
{
    points(2);
    frames(o, 3);
    // The speed is a fixed-point number with 16 fraction bits, so 65536 moves one key per count.
    // Three frames make two intervals, and the key is taken modulo 2: count 2 is back at frames 0
    // and 1, and frame 2 is never blended with frame 0.
    scene->morphspeed = 65536;
    recordinglend lend;
    const int expect[4][2] = {{0, 1}, {1, 2}, {0, 1}, {1, 2}};
    for (uint32_t stamp = 0; stamp < 4; stamp++) {
        o->count = stamp;
        kq_obj3d_morph(scene, o);
        ASSERT_EQ(recordedcalls, int(stamp) + 1);
        EXPECT_EQ(recorded.source, o->pointsrc3d);
        // In this block camera points to the first frame and projected to the second. The factor 2
        // is the number of points in a frame.
        EXPECT_EQ(recorded.camera, o->morphpoint + expect[stamp][0] * 2) << stamp;
        EXPECT_EQ(recorded.projected, o->morphpoint + expect[stamp][1] * 2) << stamp;
        EXPECT_EQ(recorded.count, 2);
    }
}

TEST_F(kq_obj3danimtest, MorphFrameChoiceInUnsignedArithmetic)
{
    // With a single point per frame, the pointer differences below are frame numbers. Four frames
    // give three intervals, hence the modulo 3.
    points(1);
    frames(o, 4);
    recordinglend lend;
    // The key is (speed x count) >> 16 in 32 bits. For 32768 and 3 the product is 98304, which
    // gives key 1. In signed arithmetic the products with the top bit set would lead to a negative
    // key.
    struct {
        uint32_t speed, stamp;
        int a;
    } cases[] = {
        {65536, 5, 2},           // 5 mod 3
        {32768, 3, 1},           // 1.5 keys
        {0xffffffffu, 2, 0},     // the product wraps to 0xfffffffe: key 0xffff mod 3
        {0x10000u, 0x10000u, 0}, // wraps to 0
        {0x80000000u, 3, 2},     // 0x80000000 >> 16 = 32768, mod 3
    };
    for (const auto &c : cases) {
        scene->morphspeed = c.speed;
        o->count = c.stamp;
        kq_obj3d_morph(scene, o);
        EXPECT_EQ(recorded.camera - o->morphpoint, c.a) << c.speed << " " << c.stamp;
        EXPECT_EQ(recorded.projected - o->morphpoint, c.a + 1) << c.speed << " " << c.stamp;
    }
}

TEST_F(kq_obj3danimtest, MorphFractionFromTheSceneClock)
{
    // The fraction comes from the scene's count, whereas the key comes from the object's. It is
    // the low byte of (count x speed) >> 8 divided by 256: 1 x 32768 >> 8 = 128 gives 0.5. The
    // largest value is 255 / 256, so the second frame is never reached in full.
    points(1);
    frames(o, 2);
    recordinglend lend;
    struct {
        uint32_t clock, speed;
        float fraction;
    } cases[] = {
        {128, 65536, 0.0f},       // 128 x 65536 >> 8 = 32768, low byte 0
        {1, 32768, 0.5f},
        {3, 0x5500, 0.99609375f}, // 0xff00 >> 8 = 255
        {0x80000001u, 65536, 0.0f},
        {1, 0xffffffffu, 0.99609375f},
    };
    for (const auto &c : cases) {
        scene->count = c.clock;
        scene->morphspeed = c.speed;
        kq_obj3d_morph(scene, o);
        EXPECT_EQ(recorded.factor, c.fraction) << c.clock << " " << c.speed;
    }
}

TEST_F(kq_obj3danimtest, OneFrameMorphsFrameZeroWithItself)
{
    points(3);
    frames(o, 1);
    recordinglend lend;
    scene->morphspeed = 65536;
    // One frame leaves no interval, and a modulo by 0 must not happen. Even at count 7 both ends
    // are frame 0.
    o->count = 7;
    kq_obj3d_morph(scene, o);
    ASSERT_EQ(recordedcalls, 1);
    EXPECT_EQ(recorded.camera, o->morphpoint);
    EXPECT_EQ(recorded.projected, o->morphpoint);
}

TEST_F(kq_obj3danimtest, MorphBlendsPointsAndNormalsThroughThePipelineKernel)
{
    // The values below come from the real kernel, so first make sure that no other table is still
    // lent.
    ASSERT_EQ(kq_obj3d_getpipelinelend()->morph3d, kq_eng3d_morph3d);
    points(2);
    frames(o, 3);
    normals(o);
    scene->morphspeed = 32768;
    scene->count = 1; // fraction 0.5
    o->count = 2;     // key 1: frames 1 and 2
    kq_obj3d_morph(scene, o);
    // Halfway between frames 1 and 2, x is the mean of 100 + p and 200 + p, and y the mean of 1
    // and 2. The normals blend the same way, from (1, p, 1) and (2, p, 1).
    for (int p = 0; p < 2; p++) {
        EXPECT_EQ(o->pointsrc3d[p].x, 150.0f + float(p)) << p;
        EXPECT_EQ(o->pointsrc3d[p].y, 1.5f) << p;
        EXPECT_EQ(o->pointsrc3d[p].z, -1.5f) << p;
        EXPECT_EQ(o->normalsrc[p].x, 1.5f) << p;
        EXPECT_EQ(o->normalsrc[p].y, float(p)) << p;
        EXPECT_EQ(o->normalsrc[p].z, 1.0f) << p;
    }
    // The frames keep their shapes.
    EXPECT_EQ(o->morphpoint[2].x, 100.0f);
    // Cell 4 is the first point of frame 2. The blend goes into the source arrays, so the next
    // morph still starts from unchanged frames.
    EXPECT_EQ(o->morphnormal[4].x, 2.0f);
}

TEST_F(kq_obj3danimtest, MorphWithoutFramesOrOnDamagedCountsWritesNothing)
{
    points(2);
    recordinglend lend;
    kq_obj3d_morph(scene, o);   // no frames
    kq_obj3d_morph(nullptr, o); // no scene
    kq_obj3d_morph(scene, nullptr);
    frames(o, 2);
    // Counts that say more frames than the array holds, or no array.
    o->nbmorph = INT_MAX;
    // The product wraps to 0x80000001, which gives key 32768. The huge frame count would let it
    // through, so the number of cells actually held must be checked as well.
    scene->morphspeed = 0xffffffffu;
    o->count = 0x7fffffffu;
    kq_obj3d_morph(scene, o);
    o->nbmorph = 2;
    // Keep the pointer, because the array has to be put back for the last morph and for freeing.
    kq_tvector3 *held = o->morphpoint;
    o->morphpoint = nullptr;
    kq_obj3d_morph(scene, o);
    o->morphpoint = held;
    // None of the five calls so far may have reached the kernel.
    EXPECT_EQ(recordedcalls, 0);
    // Normals whose morph cells are missing are left; the points still blend.
    kq_array_createdebug(&o->nbnormal, kq_testscn3d_cells(&o->normalsrc), sizeof(kq_tvector3), 2, "test", __LINE__);
    kq_obj3d_morph(scene, o);
    // One call and not two: the points are blended, and the normals, which have no morph cells,
    // are skipped.
    EXPECT_EQ(recordedcalls, 1);
    EXPECT_EQ(recorded.source, o->pointsrc3d);
    kq_array_freedebug(&o->nbnormal, kq_testscn3d_cells(&o->normalsrc), "test", __LINE__);
}

// ---- frames ----

TEST_F(kq_obj3danimtest, DeletingFramesOneAndTwoOfFourLeavesZeroAndThree)
{
    points(2);
    frames(o, 4);
    normals(o);
    // The arguments are the first frame and a count, so this takes frames 1 and 2. Points and
    // normals have to lose the same frames, or the normals would belong to other shapes.
    kq_obj3d_deletemorphanim(o, 1, 2);
    ASSERT_EQ(kq_obj3d_getnbmorphanim(o), 2);
    ASSERT_EQ(o->nbmorphpoint, 4);
    ASSERT_EQ(o->nbmorphnormal, 4);
    for (int i = 0; i < 4; i++) {
        const int frame = i < 2 ? 0 : 3;
        EXPECT_EQ(frameof(o->morphpoint[i], i % 2), frame) << i;
        EXPECT_EQ(o->morphnormal[i].x, float(frame)) << i;
    }
    // Ranges that do not fit the frames change nothing.
    const std::vector<uint8_t> before = bytes(o->morphpoint, o->nbmorphpoint);
    // Two frames are left, so 1 and 2 would run to frame 3. The pairs with INT_MAX are there
    // because first plus count would overflow an int.
    const int bad[][2] = {{1, 2}, {-1, 1}, {0, 0}, {0, -1}, {2, 1}, {INT_MAX, 2}, {1, INT_MAX}};
    for (const auto &r : bad)
        kq_obj3d_deletemorphanim(o, r[0], r[1]);
    EXPECT_EQ(bytes(o->morphpoint, o->nbmorphpoint), before);
    EXPECT_EQ(o->nbmorph, 2);
}

TEST_F(kq_obj3danimtest, FreeingLeavesNoFramesAndNoKeys)
{
    points(2);
    frames(o, 3);
    normals(o);
    keys(o, {key(0, 0, 0, 1), key(0, 0, 0, 1)});
    // Frees frames and morph normals together but leaves the keys, as the two tracks are
    // independent. Only kq_obj3d_freeanim, further down, empties both.
    kq_obj3d_freemorphanim(o);
    EXPECT_EQ(kq_obj3d_getnbmorphanim(o), 0);
    EXPECT_EQ(o->nbmorphpoint, 0);
    EXPECT_EQ(o->nbmorphnormal, 0);
    EXPECT_EQ(o->nbquatern, 2);
    kq_obj3d_freequaternanim(o);
    EXPECT_EQ(kq_obj3d_getnbquaternanim(o), 0);
    frames(o, 2);
    keys(o, {key(0, 0, 0, 1)});
    kq_obj3d_freeanim(o);
    EXPECT_EQ(o->nbmorph, 0);
    EXPECT_EQ(o->nbquatern, 0);
    EXPECT_EQ(o->morphpoint, nullptr);
    EXPECT_EQ(o->quatern, nullptr);
}

TEST_F(kq_obj3danimtest, InsertedFrameIsZeroAndTheSphereCoversIt)
{
    points({{10, 10, 10}, {12, 10, 10}});
    frames(o, 1);
    watchoctree();
    // The old frame 0 moves up to 1, and the new one holds zeros rather than a copy of the points.
    kq_obj3d_insertmorphanim(o, 0);
    EXPECT_EQ(kq_testobj3d_octreereleased, 1);
    ASSERT_EQ(o->nbmorph, 2);
    for (int p = 0; p < 2; p++) {
        float x = -1, y = -1, z = -1;
        kq_obj3d_getindexedmorphanim(o, 0, p, &x, &y, &z);
        EXPECT_EQ(x, 0.0f);
        EXPECT_EQ(y, 0.0f);
        EXPECT_EQ(z, 0.0f);
        kq_obj3d_getindexedmorphanim(o, 1, p, &x, &y, &z);
        EXPECT_EQ(x, float(p));
        EXPECT_EQ(y, 0.0f);
    }
    // Box 0 .. 12, 0 .. 10, 0 .. 10 over the points and both frames.
    EXPECT_EQ(o->sphereposx, 6.0f);
    EXPECT_EQ(o->sphereposy, 5.0f);
    // Half of the box's width of 12, plus 0.5.
    EXPECT_EQ(o->sizex, 6.5f);
    watchoctree();
    // An index equal to the frame count appends. With three frames afterwards, 3 would be valid as
    // well, so the refused list below uses 4.
    kq_obj3d_insertmorphanim(o, 2); // after the last
    EXPECT_EQ(o->nbmorph, 3);
    watchoctree();
    for (int frame : {-1, 4, INT_MAX})
        kq_obj3d_insertmorphanim(o, frame);
    EXPECT_EQ(o->nbmorph, 3);
    EXPECT_EQ(kq_testobj3d_octreereleased, 2);
}

TEST_F(kq_obj3danimtest, FramesNeedPoints)
{
    watchoctree();
    kq_obj3d_insertmorphanim(o, 0);
    EXPECT_EQ(o->nbmorph, 0);
    EXPECT_EQ(o->nbmorphpoint, 0);
    // A source with three points does not help: the object takes over neither its points nor a
    // frame, and the octree stays.
    srcpoints(3, 1);
    EXPECT_EQ(kq_obj3d_insertmorphanimobj3d(o, 0, &src), -1);
    EXPECT_EQ(o->nbmorph, 0);
    EXPECT_EQ(o->nbpoint, 0);
    EXPECT_EQ(o->morphpoint, nullptr);
    EXPECT_EQ(kq_testobj3d_octreereleased, 0);
}

TEST_F(kq_obj3danimtest, ObjectFrameTakesTheSourcesPoints)
{
    points(3);
    frames(o, 2);
    srcpoints(3, 50);
    watchoctree();
    // The new frame fills cells 3 to 5 and the old frame 1 moves to cells 6 to 8, which is why
    // cell 8 is checked as its point 2.
    EXPECT_EQ(kq_obj3d_insertmorphanimobj3d(o, 1, &src), 0);
    EXPECT_EQ(kq_testobj3d_octreereleased, 1);
    ASSERT_EQ(o->nbmorph, 3);
    EXPECT_EQ(frameof(o->morphpoint[0], 0), 0);
    EXPECT_EQ(frameof(o->morphpoint[8], 2), 1);
    for (int p = 0; p < 3; p++) {
        float x, y, z;
        kq_obj3d_getindexedmorphanim(o, 1, p, &x, &y, &z);
        EXPECT_EQ(x, 50.0f + float(p));
        EXPECT_EQ(y, -50.0f);
        EXPECT_EQ(z, 100.0f);
    }
    EXPECT_EQ(o->sphereposz, 49.5f); // -1 .. 100 over the points and frames
    // Its own points as a frame.
    EXPECT_EQ(kq_obj3d_insertmorphanimobj3d(o, 0, o), 0);
    EXPECT_EQ(o->nbmorph, 4);
    EXPECT_EQ(o->morphpoint[2].z, o->pointsrc3d[2].z);
}

TEST_F(kq_obj3danimtest, ObjectFrameOfAnotherShapeIsRefused)
{
    points(3);
    frames(o, 2);
    normals(o);
    watchoctree();
    const std::vector<uint8_t> morph = bytes(o->morphpoint, o->nbmorphpoint);
    const std::vector<uint8_t> normal = bytes(o->morphnormal, o->nbmorphnormal);
    kq_tvector3 *normalsrc = o->normalsrc;
    // A radius that no calculation would give, so recomputed bounds would show up even after a
    // refused insert.
    const float radius = o->sphere = 123.0f;
    srcpoints(2, 1);
    struct {
        kq_tobj3d *obj, *from;
        // The source has 2 points against the object's 3, then either side is null, then the frame
        // is out of range. With two frames, 2 would still append, so 3 is the first one refused.
        int frame;
    } cases[] = {{o, &src, 0}, {nullptr, &src, 0}, {o, nullptr, 0}, {o, o, -1}, {o, o, 3}, {o, o, INT_MAX}};
    for (const auto &c : cases)
        EXPECT_EQ(kq_obj3d_insertmorphanimobj3d(c.obj, c.frame, c.from), -1) << c.frame;
    EXPECT_EQ(o->nbmorph, 2);
    EXPECT_EQ(bytes(o->morphpoint, o->nbmorphpoint), morph);
    EXPECT_EQ(bytes(o->morphnormal, o->nbmorphnormal), normal);
    EXPECT_EQ(o->normalsrc, normalsrc); // not even rebuilt
    EXPECT_EQ(o->sphere, radius);
    EXPECT_EQ(kq_testobj3d_octreereleased, 0);
    // A source that claims points it does not hold.
    kq_tobj3d liar{};
    // The count matches the object's, but the point array is null, so comparing counts is not
    // enough.
    liar.nbpoint = 3;
    EXPECT_EQ(kq_obj3d_insertmorphanimobj3d(o, 0, &liar), -1);
    EXPECT_EQ(o->nbmorph, 2);
}

TEST_F(kq_obj3danimtest, SettingAMorphPositionRebuildsTheNormals)
{
    points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    faces({{0, 1, 2}});
    frames(o, 2);
    // Both frames start as copies of the triangle, so their normals agree and a later difference
    // comes from the edit alone.
    for (int p = 0; p < 6; p++)
        o->morphpoint[p] = o->pointsrc3d[p % 3];
    kq_obj3d_makenormpts(o);
    // Runs after the normals are made, because the camera normals are created only when the object
    // has normals.
    kq_obj3d_makepointer(o, scene);
    ASSERT_EQ(o->nbmorphnormal, 6);
    ASSERT_NE(o->normaldst, nullptr);
    const float before = o->morphnormal[3].z;
    ASSERT_NE(before, 0.0f);
    // Moving point 2 from y = 1 to y = -1 reverses the winding of the triangle, so the normals of
    // frame 1 change sign. Frame 0 must come out of the rebuild as before.
    kq_obj3d_setindexedmorphanim(o, 1, 2, 0, -1, 0); // frame 1 turned over
    float x, y, z;
    kq_obj3d_getindexedmorphanim(o, 1, 2, &x, &y, &z);
    EXPECT_EQ(y, -1.0f);
    ASSERT_EQ(o->nbnormal, 3);
    ASSERT_EQ(o->nbmorphnormal, 6);
    EXPECT_EQ(o->morphnormal[3].z, -before);
    EXPECT_EQ(o->morphnormal[0].z, before); // frame 0 as it was
    EXPECT_EQ(o->normaldst, nullptr);       // dropped with the normals
    EXPECT_EQ(o->sphereposy, 0.0f);         // -1 .. 1
    // Without normals none appear.
    kq_obj3d_deletenormpts(o);
    // Normals are rebuilt only where there were some, so an edit does not add them to an object
    // that has none.
    kq_obj3d_setindexedmorphanim(o, 0, 0, 5, 5, 5);
    EXPECT_EQ(o->nbnormal, 0);
    EXPECT_EQ(o->nbmorphnormal, 0);
    EXPECT_EQ(o->morphpoint[0].x, 5.0f);
}

TEST_F(kq_obj3danimtest, InvalidMorphIndexesReadZerosAndChangeNothing)
{
    points(3);
    frames(o, 2);
    const std::vector<uint8_t> before = bytes(o->morphpoint, o->nbmorphpoint);
    // Valid frames are 0 and 1 and valid points 0 to 2. Each index is tested just outside its own
    // range, since a bad point could still give a cell inside the array: frame 0, point 3 is cell
    // 3 of 6.
    const int bad[][2] = {{-1, 0}, {2, 0}, {0, -1}, {0, 3}, {INT_MAX, INT_MAX}, {1, INT_MIN}};
    for (const auto &b : bad) {
        float x = 9, y = 9, z = 9;
        kq_obj3d_getindexedmorphanim(o, b[0], b[1], &x, &y, &z);
        EXPECT_EQ(x, 0.0f);
        EXPECT_EQ(y, 0.0f);
        EXPECT_EQ(z, 0.0f);
        kq_obj3d_setindexedmorphanim(o, b[0], b[1], 1, 2, 3);
    }
    kq_obj3d_getindexedmorphanim(o, 1, 1, nullptr, nullptr, nullptr);
    EXPECT_EQ(bytes(o->morphpoint, o->nbmorphpoint), before);
    // A frame count larger than the array holds.
    o->nbmorph = 5;
    // The frame count now allows frame 3, but its first point would be cell 9 of an array of 6.
    // Reads, writes and inserts all have to check the cells.
    float x = 9;
    kq_obj3d_getindexedmorphanim(o, 3, 0, &x, nullptr, nullptr);
    EXPECT_EQ(x, 0.0f);
    kq_obj3d_setindexedmorphanim(o, 3, 0, 1, 2, 3);
    kq_obj3d_insertmorphanim(o, 3); // a frame past the cells
    o->nbmorph = INT_MAX;
    // Frame x points past an int: 0x55555556 x 3 would wrap to cell 2.
    kq_obj3d_insertmorphanim(o, 0x55555556);
    // Three points times this frame is 0xc0000000, which would be negative as an int.
    kq_obj3d_insertmorphanim(o, 0x40000000);
    EXPECT_EQ(kq_obj3d_insertmorphanimobj3d(o, 0x55555556, o), -1);
    kq_obj3d_insertanim(o, 0x55555556, o);
    EXPECT_EQ(o->nbmorphpoint, 6);
    // Restore the true count, so that the object is consistent again for TearDown.
    o->nbmorph = 2;
    EXPECT_EQ(bytes(o->morphpoint, o->nbmorphpoint), before);
}

// ---- both tracks ----

TEST_F(kq_obj3danimtest, InsertAnimTakesTheSourcesKeysAndFrames)
{
    points(2);
    frames(o, 2);
    keys(o, {key(0, 0, 0, 1, 0), key(0, 0, 0, 1, 1)});
    srcpoints(2, 0);
    frames(&src, 2);
    // The source's frames have the same x values as the object's, so z marks where each cell came
    // from.
    for (int i = 0; i < 4; i++)
        src.morphpoint[i].z = 1000.0f + float(i);
    // The first source key is inserted behind a key with w = 1 and flips to match it. The second
    // is then compared with the flipped key and stays, so all four end with w = 1.
    keys(&src, {key(0, 0, 0, -1, 10), key(0, 0, 0, 1, 11)});
    watchoctree();
    kq_obj3d_insertanim(o, 1, &src);
    EXPECT_EQ(kq_testobj3d_octreereleased, 1);
    ASSERT_EQ(o->nbquatern, 4);
    const float posx[4] = {0, 10, 11, 1};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(o->quatern[i].posx, posx[i]) << i;
        EXPECT_EQ(o->quatern[i].w, 1.0f) << i; // the hemisphere rule ran
    }
    ASSERT_EQ(o->nbmorph, 4);
    // Frame 0 of the object, then both source frames, then the old frame 1, two cells each.
    const float z[8] = {0, 0, 1000, 1001, 1002, 1003, -1, -1};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(o->morphpoint[i].z, z[i]) << i;
    EXPECT_EQ(o->sphereposz, 501.0f); // -1 .. 1003
    // A key index past the track: neither keys nor frames.
    kq_obj3d_insertanim(o, 5, &src);
    EXPECT_EQ(o->nbquatern, 4);
    EXPECT_EQ(o->nbmorph, 4);
}

TEST_F(kq_obj3danimtest, InsertAnimKeepsMorphNormalsInStep)
{
    points(2);
    frames(o, 1);
    normals(o);
    srcpoints(2, 0);
    frames(&src, 2);
    normals(&src);
    // The two source frames take cells 0 to 3. Cell 2 is thus the source's frame 1 with x = 1, and
    // cell 4 is the object's old frame 0.
    kq_obj3d_insertanim(o, 0, &src); // the source's morph normals go in
    ASSERT_EQ(o->nbmorph, 3);
    ASSERT_EQ(o->nbmorphnormal, 6);
    EXPECT_EQ(o->morphnormal[2].x, 1.0f);
    EXPECT_EQ(o->morphnormal[4].x, 0.0f);
    // A source without normals: the object's morph normals are rebuilt.
    kq_tobj3d plain{};
    kq_array_createdebug(&plain.nbpoint, kq_testscn3d_cells(&plain.pointsrc3d), sizeof(kq_tvector3), 2, "test",
                         __LINE__);
    frames(&plain, 1);
    kq_obj3d_insertanim(o, 0, &plain);
    EXPECT_EQ(o->nbmorph, 4);
    EXPECT_EQ(o->nbnormal, 2);
    // Four frames of two points: the count stays in step although the source had no normals to
    // offer.
    EXPECT_EQ(o->nbmorphnormal, 8);
    // And into an object without normals none appear.
    kq_obj3d_deletenormpts(o);
    kq_obj3d_insertanim(o, 0, &src);
    EXPECT_EQ(o->nbmorph, 6);
    EXPECT_EQ(o->nbmorphnormal, 0);
    // This object is local to the test, so TearDown does not free its arrays.
    kq_array_freedebug(&plain.nbpoint, kq_testscn3d_cells(&plain.pointsrc3d), "test", __LINE__);
    kq_array_freedebug(&plain.nbmorphpoint, kq_testscn3d_cells(&plain.morphpoint), "test", __LINE__);
}

TEST_F(kq_obj3danimtest, InsertAnimWithoutMatchingPointsInsertsKeysOnly)
{
    keys(&src, {key(0, 0, 0, 1, 5)});
    // Neither has points; the source's frames are of no point.
    src.nbmorph = 3;
    // The frame count of 3 has no cells behind it, because the source has no points. The key still
    // goes in, as keys do not depend on points.
    kq_obj3d_insertanim(o, 0, &src);
    EXPECT_EQ(o->nbquatern, 1);
    EXPECT_EQ(o->nbmorph, 0);
    // The source has points and frames, the object none.
    srcpoints(2, 0);
    frames(&src, 2);
    kq_obj3d_insertanim(o, 1, &src);
    EXPECT_EQ(o->nbquatern, 2);
    EXPECT_EQ(o->nbmorph, 0);
    EXPECT_EQ(o->nbmorphpoint, 0);
    // Another point count.
    points(3);
    frames(o, 1);
    o->sphere = 123.0f;
    // Two source points against three: the frames are left out while the key is inserted. The 123
    // set above shows whether the bounds were recomputed.
    kq_obj3d_insertanim(o, 0, &src);
    EXPECT_EQ(o->nbquatern, 3);
    EXPECT_EQ(o->nbmorph, 1);
    EXPECT_NE(o->sphere, 123.0f); // the source has frames: bounds recomputed
}

TEST_F(kq_obj3danimtest, InsertAnimOfItselfDoublesBothTracks)
{
    points(1);
    frames(o, 2);
    keys(o, {key(0, 0, 0, 1, 0), key(0, 0, 0, 1, 1)});
    // Index 2 appends to both tracks. The result is 0, 1, 0, 1 in each, which holds only if the
    // source is taken as it was before the insert started to change it.
    kq_obj3d_insertanim(o, 2, o);
    ASSERT_EQ(o->nbquatern, 4);
    EXPECT_EQ(o->quatern[3].posx, 1.0f);
    ASSERT_EQ(o->nbmorph, 4);
    EXPECT_EQ(frameof(o->morphpoint[2], 0), 0);
    EXPECT_EQ(frameof(o->morphpoint[3], 0), 1);
}

TEST_F(kq_obj3danimtest, DeleteAnimTakesKeysAndFramesFromFirst)
{
    points(2);
    frames(o, 4);
    normals(o);
    keys(o, {key(0, 0, 0, 1, 0), key(0, 0, 0, 1, 1), key(0, 0, 0, 1, 2)});
    // Three keys lose 1 and 2, and four frames lose 1 and 2, so frame 3 moves to cells 2 and 3.
    kq_obj3d_deleteanim(o, 1, 2);
    ASSERT_EQ(o->nbquatern, 1);
    EXPECT_EQ(o->quatern[0].posx, 0.0f);
    ASSERT_EQ(o->nbmorph, 2);
    EXPECT_EQ(frameof(o->morphpoint[2], 0), 3);
    EXPECT_EQ(o->morphnormal[2].x, 3.0f);
    // Keys and frames each only when the range fits them.
    kq_obj3d_deleteanim(o, 1, 1);
    EXPECT_EQ(o->nbquatern, 1);
    EXPECT_EQ(o->nbmorph, 1);
    kq_obj3d_deleteanim(o, 0, 1);
    EXPECT_EQ(o->nbquatern, 0);
    EXPECT_EQ(o->nbmorph, 0);
    EXPECT_EQ(o->nbmorphnormal, 0);
}

TEST_F(kq_obj3danimtest, FramesOfAnObjectThatLostItsPointsStillDelete)
{
    // Deleting every point leaves frames of no point (0 cells each).
    points(1);
    frames(o, 3);
    // The frame count stays at 3 while each frame shrinks to 0 cells. Deleting must therefore work
    // on the count even when there is no array to shift.
    kq_obj3d_deletepoint(o, 0);
    ASSERT_EQ(o->nbpoint, 0);
    ASSERT_EQ(o->nbmorph, 3);
    kq_obj3d_deletemorphanim(o, 1, 1);
    EXPECT_EQ(o->nbmorph, 2);
    kq_obj3d_deleteanim(o, 0, 2);
    EXPECT_EQ(o->nbmorph, 0);
    // No frames are left, so this range no longer fits and the count must not fall below 0.
    kq_obj3d_deletemorphanim(o, 0, 1);
    EXPECT_EQ(o->nbmorph, 0);
}

// ---- null, empty and NaN ----

TEST_F(kq_obj3danimtest, NullObjectsPassEveryOperation)
{
    const kq_tquatern k = key(0, 0, 0, 1);
    kq_tquatern out;
    float x = 1, y = 1, z = 1;
    EXPECT_EQ(kq_obj3d_getnbquaternanim(nullptr), 0);
    kq_obj3d_getindexedquaternanim(nullptr, 0, &out);
    kq_obj3d_setindexedquaternanim(nullptr, 0, &k);
    kq_obj3d_insertquaternanim(nullptr, 0, &k);
    kq_obj3d_deletequaternanim(nullptr, 0);
    kq_obj3d_freequaternanim(nullptr);
    EXPECT_EQ(kq_obj3d_getnbmorphanim(nullptr), 0);
    kq_obj3d_getindexedmorphanim(nullptr, 0, 0, &x, &y, &z);
    EXPECT_EQ(x + y + z, 0.0f);
    kq_obj3d_setindexedmorphanim(nullptr, 0, 0, 1, 2, 3);
    kq_obj3d_insertmorphanim(nullptr, 0);
    EXPECT_EQ(kq_obj3d_insertmorphanimobj3d(nullptr, 0, nullptr), -1);
    kq_obj3d_deletemorphanim(nullptr, 0, 1);
    kq_obj3d_freemorphanim(nullptr);
    // Target and source are null in turn, since either one alone has to stop the insert. The last
    // check shows that o gained nothing.
    kq_obj3d_insertanim(nullptr, 0, o);
    kq_obj3d_insertanim(o, 0, nullptr);
    kq_obj3d_deleteanim(nullptr, 0, 1);
    kq_obj3d_freeanim(nullptr);
    kq_obj3d_morph(scene, nullptr);
    kq_obj3d_morph(nullptr, nullptr);
    EXPECT_EQ(o->nbquatern + o->nbmorph, 0);
}

TEST_F(kq_obj3danimtest, EmptyObjectsPassEveryOperation)
{
    // No points, normals, faces, keys or frames; src likewise.
    const kq_tquatern k = key(0, 0, 0, 1);
    kq_tquatern out;
    float x = 1;
    kq_obj3d_getindexedquaternanim(o, 0, &out);
    kq_obj3d_setindexedquaternanim(o, 0, &k);
    kq_obj3d_deletequaternanim(o, 0);
    kq_obj3d_getindexedmorphanim(o, 0, 0, &x, nullptr, nullptr);
    kq_obj3d_setindexedmorphanim(o, 0, 0, 1, 2, 3);
    // Without points a frame would have no cells, so the insert is refused, and the sum at the end
    // stays 0.
    kq_obj3d_insertmorphanim(o, 0);
    EXPECT_EQ(kq_obj3d_insertmorphanimobj3d(o, 0, &src), -1);
    EXPECT_EQ(kq_obj3d_insertmorphanimobj3d(o, 0, o), -1);
    kq_obj3d_deletemorphanim(o, 0, 1);
    kq_obj3d_insertanim(o, 0, &src);
    kq_obj3d_insertanim(o, 0, o);
    kq_obj3d_deleteanim(o, 0, 1);
    kq_obj3d_morph(scene, o);
    kq_obj3d_freeanim(o);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(o->nbquatern + o->nbmorph + o->nbmorphpoint + o->nbpoint, 0);
    // Counts without their arrays: nothing is read through the null blocks.
    o->nbquatern = 4;
    // The count now claims four keys over a null array, so index 1 passes a check of the count
    // alone.
    kq_obj3d_getindexedquaternanim(o, 1, &out);
    EXPECT_EQ(out.w, 0.0f);
    kq_obj3d_setindexedquaternanim(o, 1, &k);
    kq_obj3d_insertquaternanim(o, 1, &k);
    kq_obj3d_deletequaternanim(o, 1);
    kq_obj3d_deleteanim(o, 0, 2);
    EXPECT_EQ(o->quatern, nullptr);
    // Take the false count back, so that TearDown finds an empty track again.
    o->nbquatern = 0;
}

TEST_F(kq_obj3danimtest, NanPassesEveryOperation)
{
    points({{nan, 0, 0}, {0, nan, 0}, {0, 0, 1}});
    faces({{0, 1, 2}});
    frames(o, 2);
    o->morphpoint[1] = {nan, nan, nan};
    srcpoints(3, nan);
    kq_obj3d_makenormpts(o);
    const kq_tquatern a = key(nan, 0, 0, 1, nan, nan, nan);
    // A product with NaN is itself NaN, and NaN < 0 is false, so the sign rule leaves such
    // neighbours alone. After the three inserts the track is b, a, b, and the last key still has w
    // = -1.
    const kq_tquatern b = key(0, 0, 0, -1);
    kq_obj3d_insertquaternanim(o, 0, &a);
    kq_obj3d_insertquaternanim(o, 1, &b);
    kq_obj3d_insertquaternanim(o, 0, &b);
    EXPECT_EQ(o->nbquatern, 3);
    EXPECT_EQ(o->quatern[2].w, -1.0f); // after a NaN key nothing flips
    kq_obj3d_setindexedquaternanim(o, 1, &a);
    kq_obj3d_setindexedmorphanim(o, 1, 1, nan, nan, nan);
    kq_obj3d_insertmorphanim(o, 1);
    EXPECT_EQ(kq_obj3d_insertmorphanimobj3d(o, 0, &src), 0);
    keys(&src, {a});
    frames(&src, 1);
    kq_obj3d_insertanim(o, 1, &src);
    // Two frames, one zero frame, one from the points of src and one from its track make five.
    EXPECT_EQ(o->nbmorph, 5);
    scene->morphspeed = 65536;
    scene->count = 1;
    o->count = 3;
    kq_obj3d_morph(scene, o);
    kq_obj3d_deleteanim(o, 1, 2);
    kq_obj3d_deletemorphanim(o, 0, 1);
    EXPECT_EQ(o->nbmorph, 2);
    // NaN coordinates must not upset the bookkeeping: two frames are left, so there are two morph
    // normals for each normal.
    EXPECT_EQ(o->nbmorphnormal, o->nbnormal * 2);
    kq_obj3d_freeanim(o);
}

} // namespace
