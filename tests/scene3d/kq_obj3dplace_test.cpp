/*
 * Checks how a 3D object is moved, scaled, rotated, snapped, bounded, tested against the view and
 * transformed for one frame, mostly against values worked out by hand. The tests build small
 * point, normal, morph and face arrays on o, run one operation and compare the arrays and bounds
 * it leaves. Two pieces of global state are shared: the view in ptr_teng3dview and the counter of
 * octree releases, which shows whether an operation dropped the octree. A test that swaps the
 * pipeline's lend or clears the view puts the old one back before it ends. The per-frame
 * transforms write to runtime arrays, so kq_obj3d_makepointer runs after the source arrays are
 * built and before the transforms.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cmath>
#include <cstring>
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_eng3d.h"
#include "kq_obj3d.h"
#include "kq_profile.h"
#include "kq_scn3d.h"
#include "kq_testscn3d.h"
#include "kq_xarray.h"
#include "kq_testview.h"
#include "kq_testpipeline.h"

namespace {

// Comparisons of order or equality with this value are false, so a row using it shows which way a
// test falls when neither side of a limit is met.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
// The bits that kq_obj3d_checksphere sets and clears, as one mask, so that a row can compare them
// exactly while other flags such as the lod bit are looked at separately.
constexpr uint32_t clipbits = kq_obj3d_flagclipx | kq_obj3d_flagclipy | kq_obj3d_flagclipz;

// The cube -1 .. 1, point i at (bit 0, bit 1, bit 2) as +-1, its six quads
// wound so that (Q1 - Q0) x (Q2 - Q1) points outwards.
const std::initializer_list<kq_tvector3> cubepoints = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                                                       {-1, -1, 1},  {1, -1, 1},  {-1, 1, 1},  {1, 1, 1}};
// Example for the first face: Q0 (1, -1, -1), Q1 (1, 1, -1), Q2 (1, 1, 1) give edges (0, 2, 0) and
// (0, 0, 2), whose cross product (4, 0, 0) points out along +x. The inside tests depend on this
// winding: a reversed face would reject the points within the cube.
const std::initializer_list<std::initializer_list<int>> cubefaces = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3},
                                                                     {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};

// A fixed view (clip 0 .. 640 x 0 .. 480, far 1000, centre (320, 240),
// factor 1/64 so that depth 64 scales by exactly 1), a welding distance of
// 0.125, and a second object b in the scene.
class kq_obj3dplacetest : public kq_testobj3d {
protected:
    void SetUp() override
    {
        // The base comes first because it makes the scene that the rest of this method changes.
        kq_testobj3d::SetUp();
        ptr_teng3dview.weldingsize = 0.125f;
        // The call gets the address of the array pointer and may move the cells, so o and b are
        // taken from the array only afterwards; an o kept from the base could be stale.
        kq_array_setnbcelldebug(&scene->nbobj3d, kq_testscn3d_cells(&scene->obj3d), sizeof(kq_tobj3d), 2, "test",
                                __LINE__);
        o = &scene->obj3d[0];
        b = &scene->obj3d[1];
        // The cell is cleared as raw bytes, so b starts with zero counts and null arrays. Only
        // then are the fields set that must not be zero.
        std::memset(static_cast<void *>(b), 0, sizeof *b);
        b->parent = -1;
        b->scn3d = scene;
        // Entry 0 names object 0 and entry 1 names object 1. The second is written only after the
        // insert below has made room for it.
        scene->parent[0] = 0;
        kq_array_insertcellenddebug(&scene->nbparent, kq_testscn3d_cells(&scene->parent), sizeof(int32_t), "test",
                                    __LINE__);
        scene->parent[1] = 1;
        // With the identity matrix a camera point is simply the source point plus posdst, which
        // keeps the expected values easy to work out.
        identity(o->matrix);
    }
    void TearDown() override
    {
        // b lives in the scene's object array, so it is checked before the base tears the scene
        // down. This also covers whatever state a test leaves b in, NaN values included.
        EXPECT_TRUE(kq_testobj3d_invariants(b));
        kq_testobj3d::TearDown();
    }
    // The cells run row by row: the first three give the new x, the next three y, the last three
    // z.
    static void identity(kq_tmatrix &m) { m = {{1, 0, 0, 0, 1, 0, 0, 0, 1}}; }
    void cube()
    {
        points(cubepoints);
        faces(cubefaces);
    }
    // Builds a single morph frame. The morph normals are made only when the object already has
    // normals, so normals() has to be called first if the frame should carry them; their cells are
    // allocated here but not filled.
    void morphframe(kq_tobj3d *obj, std::initializer_list<kq_tvector3> list)
    {
        obj->nbmorph = 1;
        kq_array_createdebug(&obj->nbmorphpoint, kq_testscn3d_cells(&obj->morphpoint), sizeof(kq_tvector3),
                             int(list.size()), "test", __LINE__);
        int i = 0;
        for (const kq_tvector3 &p : list)
            obj->morphpoint[i++] = p;
        if (obj->nbnormal > 0)
            kq_array_createdebug(&obj->nbmorphnormal, kq_testscn3d_cells(&obj->morphnormal), sizeof(kq_tvector3),
                                 obj->nbnormal, "test", __LINE__);
    }
    // Gives one normal per point, so the points must exist already. Normal i is (0, i, 1): not of
    // unit length, but different for each index, so a shifted, scaled or swapped normal shows up
    // in a comparison.
    void normals(kq_tobj3d *obj)
    {
        kq_array_createdebug(&obj->nbnormal, kq_testscn3d_cells(&obj->normalsrc), sizeof(kq_tvector3), obj->nbpoint,
                             "test", __LINE__);
        for (int i = 0; i < obj->nbpoint; i++)
            obj->normalsrc[i] = {0.0f, float(i), 1.0f};
    }
    // Fills the source points of whichever object is passed, which is how b gets its points. It
    // makes no faces and leaves the bounds alone, so the caller sets the sphere by hand where one
    // is needed.
    void pointsof(kq_tobj3d *obj, std::initializer_list<kq_tvector3> list)
    {
        kq_array_createdebug(&obj->nbpoint, kq_testscn3d_cells(&obj->pointsrc3d), sizeof(kq_tvector3),
                             int(list.size()), "test", __LINE__);
        int i = 0;
        for (const kq_tvector3 &p : list)
            obj->pointsrc3d[i++] = p;
    }
    // Frees what the builders above made, so that a table can rebuild.
    static void clear(kq_tobj3d *obj)
    {
        // Faces are not freed here; a test that rebuilds them frees face and pointface itself.
        kq_array_freedebug(&obj->nbpoint, kq_testscn3d_cells(&obj->pointsrc3d), "test", __LINE__);
        kq_array_freedebug(&obj->nbnormal, kq_testscn3d_cells(&obj->normalsrc), "test", __LINE__);
        kq_array_freedebug(&obj->nbmorphpoint, kq_testscn3d_cells(&obj->morphpoint), "test", __LINE__);
        kq_array_freedebug(&obj->nbmorphnormal, kq_testscn3d_cells(&obj->morphnormal), "test", __LINE__);
        kq_array_freedebug(&obj->nbquatern, kq_testscn3d_cells(&obj->quatern), "test", __LINE__);
        // nbmorph counts frames and is separate from the array counts, so freeing the morph points
        // does not reset it. Left at 1, it would announce a frame whose points are gone.
        obj->nbmorph = 0;
    }
    // Constructed together with the fixture, so before SetUp changes the welding distance, and
    // destroyed after TearDown.
    kq_testview view;
    kq_tobj3d *b = nullptr;
};

// EXPECT_FLOAT_EQ allows four units in the last place, which absorbs the rounding of products and
// sums. A NaN component fails, even against NaN.
void expectvector(const kq_tvector3 &v, float x, float y, float z, const char *what)
{
    EXPECT_FLOAT_EQ(v.x, x) << what;
    EXPECT_FLOAT_EQ(v.y, y) << what;
    EXPECT_FLOAT_EQ(v.z, z) << what;
}

// ---- placement ----

TEST_F(kq_obj3dplacetest, RepivotingKeepsEveryWorldCorner)
{
    // The cube sits at x 10, so its corners span 9 to 11 in the world. Moving the pivot to the
    // world origin must set the position to 0 and put 9 to 11 into the points: corner 0 goes from
    // (-1, -1, -1) to (9, -1, -1).
    cube();
    normals(o);
    kq_obj3d_makesphere(o);
    kq_obj3d_setpos(o, 10, 0, 0);
    morphframe(o, cubepoints);
    // A key with a position of its own, to show that a new pivot leaves the keys as they are,
    // whereas scaling multiplies their positions.
    kq_array_createdebug(&o->nbquatern, kq_testscn3d_cells(&o->quatern), sizeof(kq_tquatern), 1, "test", __LINE__);
    o->quatern[0] = {1, 2, 3, 0, 0, 0, 1};
    // World corners are recorded before the call, since the source points are rewritten by it.
    // Only x needs the position added, as y and z of the position are 0.
    std::vector<kq_tvector3> world;
    for (int i = 0; i < 8; i++)
        world.push_back({o->pointsrc3d[i].x + 10, o->pointsrc3d[i].y, o->pointsrc3d[i].z});
    // A new pivot shifts the sphere's centre but not its extent, so radius and size must come back
    // bit for bit.
    const float radius = o->sphere, sizex = o->sizex;
    watchoctree();
    kq_obj3d_changepivot(o, 0, 0, 0);
    EXPECT_EQ(kq_testobj3d_octreereleased, 1);
    expectvector({o->posx, o->posy, o->posz}, 0, 0, 0, "position");
    for (int i = 0; i < 8; i++) {
        expectvector({o->pointsrc3d[i].x + o->posx, o->pointsrc3d[i].y, o->pointsrc3d[i].z}, world[size_t(i)].x,
                     world[size_t(i)].y, world[size_t(i)].z, "world corner");
        // The morph frame started as a copy of the cube, so it must be shifted by the same 10 as
        // the points; otherwise morphing would pull the object back towards its old pivot.
        expectvector(o->morphpoint[i], world[size_t(i)].x, world[size_t(i)].y, world[size_t(i)].z, "morph corner");
        expectvector(o->normalsrc[i], 0, float(i), 1, "normal kept");
    }
    // The centre is stored relative to the position. It was 0 around position 10 and becomes 10
    // around position 0, the same place in the world.
    expectvector({o->sphereposx, o->sphereposy, o->sphereposz}, 10, 0, 0, "sphere centre");
    EXPECT_EQ(o->sphere, radius);
    EXPECT_EQ(o->sizex, sizex);
    expectvector({o->quatern[0].posx, o->quatern[0].posy, o->quatern[0].posz}, 1, 2, 3, "key kept");
}

TEST_F(kq_obj3dplacetest, CenterPivotTakesTheBoxCentreOrItsTop)
{
    struct row {
        void (*op)(kq_tobj3d *);
        kq_tvector3 pivot;
    };
    // The points span x -2 to 4, y 1 to 3 and z 0 to 2, so the centre is (1, 2, 1). The y variant
    // keeps x and z of the centre but takes the largest y, 3.
    const row rows[] = {{kq_obj3d_centerpivot, {1, 2, 1}}, {kq_obj3d_centerpivoty, {1, 3, 1}}};
    for (const row &r : rows) {
        points({{-2, 1, 0}, {4, 2, 2}, {0, 3, 1}});
        // The pivot of the row before is still in the position and would offset this row's result.
        o->posx = o->posy = o->posz = 0;
        r.op(o);
        expectvector({o->posx, o->posy, o->posz}, r.pivot.x, r.pivot.y, r.pivot.z, "pivot");
        // Point 0 was (-2, 1, 0) in the world with the position at 0. Less the pivot (1, 2, 1) it
        // becomes (-3, -1, -1), so point plus position is unchanged.
        expectvector(o->pointsrc3d[0], -2 - r.pivot.x, 1 - r.pivot.y, -r.pivot.z, "point 0 kept in world");
        clear(o);
    }
    // A morph point widens the box; the position counts.
    points({{0, 0, 0}, {2, 2, 2}});
    // The morph point at x 6 stretches the box to 0 to 6, so its middle is 3 and with position 10
    // the pivot lands on 13. From the points alone it would be 11.
    morphframe(o, {{0, 0, 0}, {6, 2, 2}});
    o->posx = 10, o->posy = 0, o->posz = 0;
    kq_obj3d_centerpivot(o);
    expectvector({o->posx, o->posy, o->posz}, 13, 1, 1, "with the morph frame");
}

TEST_F(kq_obj3dplacetest, ScaleMultipliesEverythingButTheNormals)
{
    struct row {
        kq_tvector3 s;
        // The radius takes the largest factor by absolute value, so that the sphere still covers
        // the object: factors 1, 3 and 0.5 give 3, and 0.5, 0.25 and 0.5 give 0.5.
        float radius;
    };
    // A mirror (-4 on x) scales the radius and half size by 4, not -4.
    for (const row &r : {row{{2, 1, 1}, 2}, row{{1, 3, 0.5f}, 3}, row{{0.5f, 0.25f, 0.5f}, 0.5f}, row{{-4, 1, 2}, 4}}) {
        // Runs at the start of a round, so the arrays of the row before are gone and the last
        // row's stay for the teardown.
        clear(o);
        points({{-1, -1, -1}, {1, 1, 1}});
        normals(o);
        morphframe(o, {{1, 2, 3}, {4, 5, 6}});
        kq_array_createdebug(&o->nbquatern, kq_testscn3d_cells(&o->quatern), sizeof(kq_tquatern), 1, "test",
                             __LINE__);
        o->quatern[0] = {1, 2, 3, 0.5f, 0.5f, 0.5f, 0.5f};
        o->posx = 1, o->posy = 2, o->posz = 3;
        // Centre, size and radius are set by hand to values that do not fit the points. A scale
        // that rebuilt the sphere instead of multiplying these numbers would give other results:
        // with x doubled, the box -2 to 8 has its centre at 3, not 2.
        o->sphereposx = 1, o->sphereposy = 1, o->sphereposz = 1;
        o->sizex = o->sizey = o->sizez = 2;
        o->sphere = 1;
        // Reset for each row, because the counter otherwise runs on and the check below expects
        // exactly one release.
        kq_testobj3d_octreereleased = 0;
        watchoctree();
        kq_obj3d_scale(o, r.s.x, r.s.y, r.s.z);
        EXPECT_EQ(kq_testobj3d_octreereleased, 1);
        EXPECT_EQ(o->sphere, r.radius);
        expectvector({o->posx, o->posy, o->posz}, r.s.x, 2 * r.s.y, 3 * r.s.z, "position");
        expectvector({o->sphereposx, o->sphereposy, o->sphereposz}, r.s.x, r.s.y, r.s.z, "centre");
        // Only x needs the absolute value, as it is the one factor that is negative in the rows.
        expectvector({o->sizex, o->sizey, o->sizez}, 2 * std::fabs(r.s.x), 2 * r.s.y, 2 * r.s.z, "box size");
        expectvector(o->pointsrc3d[1], r.s.x, r.s.y, r.s.z, "point");
        expectvector(o->morphpoint[1], 4 * r.s.x, 5 * r.s.y, 6 * r.s.z, "morph point");
        expectvector({o->quatern[0].posx, o->quatern[0].posy, o->quatern[0].posz}, r.s.x, 2 * r.s.y, 3 * r.s.z,
                     "key");
        // Scaling moves a key's position but must leave its rotation alone.
        EXPECT_EQ(o->quatern[0].w, 0.5f);
        expectvector(o->normalsrc[1], 0, 1, 1, "normal");
    }
}

TEST_F(kq_obj3dplacetest, RotateTurnsAboutTheGivenPoint)
{
    // The values differ in length, 1 and 2 for the points and 3 for the morph point, so each can
    // be recognised after the turn.
    points({{1, 0, 0}, {0, 0, 2}});
    morphframe(o, {{3, 0, 0}, {0, 1, 0}});
    o->posx = 5, o->posy = 0, o->posz = 0;
    watchoctree();
    // The turn is about (5, 0, 0), where the object stands, so the position stays and only the
    // points move.
    kq_obj3d_rotate(o, 5, 0, 0, 0, 2048, 0);
    EXPECT_EQ(kq_testobj3d_octreereleased, 1);
    expectvector({o->posx, o->posy, o->posz}, 5, 0, 0, "about its own position");
    // A quarter turn about y: x goes onto the z axis and back.
    EXPECT_NEAR(o->pointsrc3d[0].x, 0, 1e-5);
    // The absolute value leaves the direction of the turn open; the product further down settles
    // that it is a rotation.
    EXPECT_NEAR(std::fabs(o->pointsrc3d[0].z), 1, 1e-5);
    EXPECT_NEAR(std::fabs(o->pointsrc3d[1].x), 2, 1e-5);
    EXPECT_NEAR(o->pointsrc3d[1].z, 0, 1e-5);
    // Turned either way, one of the two results is negative: -1 and 2, or 1 and -2, so the product
    // is -2. Swapping x and z would mirror the object and give 1 times 2.
    EXPECT_NEAR(o->pointsrc3d[0].z * o->pointsrc3d[1].x, -2, 1e-5) << "a turn, not a mirror";
    EXPECT_NEAR(std::fabs(o->morphpoint[0].z), 3, 1e-5);
    // The sphere is rebuilt over points and morph points.
    EXPECT_NEAR(o->sizez, 1.5f + 0.5f, 1e-5);
    // About another point the position turns as well.
    watchoctree();
    // Now the turn is about the origin, so position (5, 0, 0) goes to 5 along z. The octree was
    // watched again for this call, and the counter runs on to 2.
    kq_obj3d_rotate(o, 0, 0, 0, 0, 2048, 0);
    EXPECT_NEAR(o->posx, 0, 1e-5);
    EXPECT_NEAR(std::fabs(o->posz), 5, 1e-5);
    EXPECT_EQ(kq_testobj3d_octreereleased, 2);
}

TEST_F(kq_obj3dplacetest, SnapMovesOnlyCloserPointsOfB)
{
    // a's point at world (1, 0, 0); b's points at world 1.125 (exactly the
    // welding distance), 1.1 and 3.
    points({{0, 0, 0}});
    // b stands at 2, so its local -0.9 is world 1.1, a distance of 0.1 from a's point and below
    // 0.125. It moves to world 1, which is local -1. Local -0.875 is world 1.125 and stays, as the
    // comparison is strict.
    o->posx = 1;
    o->sphere = 0.25f;
    pointsof(b, {{-0.875f, 0, 0}, {-0.9f, 0, 0}, {1, 0, 0}});
    b->posx = 2;
    b->sphereposx = -0.5f; // spheres exactly touch: 1.5 - 1 = 0.25 + 0.25
    b->sphere = 0.25f;
    watchoctree();
    // b's octree is armed by hand with the same callback, so one counter sees both releases and
    // must reach 2.
    b->octree.parentvalue = b;
    b->octree.parentcallback = kq_testobj3d_onoctreerelease;
    kq_obj3d_snapobj3d(o, b);
    EXPECT_EQ(kq_testobj3d_octreereleased, 2);
    EXPECT_EQ(b->pointsrc3d[0].x, -0.875f) << "at exactly the welding distance";
    EXPECT_EQ(b->pointsrc3d[1].x, -1.0f) << "onto a's point";
    EXPECT_EQ(b->pointsrc3d[2].x, 1.0f);
    EXPECT_EQ(o->pointsrc3d[0].x, 0.0f) << "a stays";
    // The radius is not rebuilt from the moved points. Points from -1 to 1 would give a radius of
    // 1.
    EXPECT_EQ(b->sphere, 0.25f);
}

TEST_F(kq_obj3dplacetest, SnapDoesNothingForApartSpheresTheSameObjectOrNull)
{
    // b's point would be at world 1.1, within the welding distance, so only the sphere test can
    // keep it from moving.
    points({{0, 0, 0}});
    o->posx = 1;
    o->sphere = 0.25f;
    pointsof(b, {{-0.9f, 0, 0}});
    b->posx = 2;
    b->sphereposx = -0.5f;
    // The centres are 0.5 apart and the radii add up to 0.4999, just short of touching.
    b->sphere = 0.2499f;
    watchoctree();
    kq_obj3d_snapobj3d(o, b);
    // An object snapped onto itself would find each point at distance 0, so it is left alone and
    // its octree kept.
    kq_obj3d_snapobj3d(o, o);
    kq_obj3d_snapobj3d(nullptr, b);
    kq_obj3d_snapobj3d(o, nullptr);
    // With a NaN radius the sum is NaN too, and such spheres must count as apart.
    b->sphere = nan;
    kq_obj3d_snapobj3d(o, b);
    EXPECT_EQ(b->pointsrc3d[0].x, -0.9f);
    // One check for the calls together: a call that changes nothing must not drop the octree
    // either.
    EXPECT_EQ(kq_testobj3d_octreereleased, 0);
}

// ---- inside tests ----

struct insiderow {
    kq_tvector3 p; // relative to the position
    int inside;
    int primitives; // faces counted
};

// The cube's sphere has radius sqrt(3), about 1.73. A point within it is tested against the faces,
// and the full six are counted even if an early face rejects it, as for (1.01, 0, 0). Point (2, 0,
// 0) fails the sphere test, so no face is counted; NaN fails there as well. Points exactly on a
// face count as inside.
const insiderow insiderows[] = {
    {{0, 0, 0}, 1, 6},     {{1, 0, 0}, 1, 6},     {{0, -1, 0}, 1, 6},   {{1, 0.5f, -0.5f}, 1, 6},
    {{1.01f, 0, 0}, 0, 6}, {{0, 0, 1.5f}, 0, 6},  {{-1.2f, 0, 0}, 0, 6}, {{2, 0, 0}, 0, 0},
    {{nan, 0, 0}, 0, 0},
};

class kq_obj3dinsidetest : public kq_obj3dplacetest {
protected:
    // This frame's count, before the frame step publishes it.
    static int count(int id)
    {
        // Reads the element by its id, straight from the profiler's array. The accumulator runs on
        // from call to call, so the tests compare it with a value taken just before.
        return static_cast<kq_tprofileelement *>(kq_xarray_getcell(ptr_tprofile.elements, id, 0))->accumulator;
    }
    void SetUp() override
    {
        // The profiler is installed after the scene exists and removed before the scene goes, so
        // the teardown order mirrors this one.
        kq_obj3dplacetest::SetUp();
        kq_profile_install();
        kq_profile_enable();
    }
    void TearDown() override
    {
        kq_profile_uninstall();
        kq_obj3dplacetest::TearDown();
    }
};

TEST_F(kq_obj3dinsidetest, WorldPointAgainstTheCube)
{
    cube();
    kq_obj3d_makesphere(o);
    // The position is set after the sphere is built, which is fine because the centre is relative
    // to it. The rows are relative as well, so the call adds (10, -4, 2) to a row's point.
    o->posx = 10, o->posy = -4, o->posz = 2;
    for (const insiderow &r : insiderows) {
        // Counter 10 must rise by one per call and counter 11 by the faces looked at. Both are
        // read before the call, because they also hold the counts of the earlier rows.
        const int collisions = count(10), primitives = count(11);
        EXPECT_EQ(kq_obj3d_testcol3dinsidesrc(o, r.p.x + 10, r.p.y - 4, r.p.z + 2), r.inside)
            << r.p.x << " " << r.p.y << " " << r.p.z;
        EXPECT_EQ(count(10), collisions + 1);
        EXPECT_EQ(count(11), primitives + r.primitives);
    }
}

TEST_F(kq_obj3dinsidetest, CameraPointAgainstTheTransformedCube)
{
    cube();
    kq_obj3d_makesphere(o);
    // The camera test reads the transformed points. They need their runtime arrays first, then
    // posdst, and then the transform, in this order.
    kq_obj3d_makepointer(o, scene);
    o->posx = 99; // not read: camera space only
    o->posdstx = 10, o->posdsty = -4, o->posdstz = 2;
    kq_obj3d_rotatepts3d(o);
    for (const insiderow &r : insiderows) {
        const int primitives = count(11);
        // With the identity matrix the camera cube is the source cube moved by posdst, so the same
        // table of rows applies.
        EXPECT_EQ(kq_obj3d_testcol3dinsidedst(o, r.p.x + 10, r.p.y - 4, r.p.z + 2), r.inside)
            << r.p.x << " " << r.p.y << " " << r.p.z;
        EXPECT_EQ(count(11), primitives + r.primitives);
    }
}

TEST_F(kq_obj3dinsidetest, FacesWithoutThreeCornersCannotReject)
{
    // A face left with two corners (as a weld pass leaves one) is last in
    // the corner array: reading a third corner would run past it.
    ownfaces({3, 2});
    // The first face takes points 0, 1 and 2, the second has just points 3 and 4. The plane is z =
    // 0 facing +z, so (0, 0, -1) lies behind it and is inside, and (0, 0, 1) lies in front and is
    // outside.
    o->pointsrc3d[0] = {0, 0, 0};
    o->pointsrc3d[1] = {1, 0, 0};
    o->pointsrc3d[2] = {0, 1, 0}; // n = +z
    // Set by hand and far larger than needed, so that the sphere test lets the points through and
    // the faces decide.
    o->sphere = 100;
    EXPECT_EQ(kq_obj3d_testcol3dinsidesrc(o, 0, 0, -1), 1);
    EXPECT_EQ(kq_obj3d_testcol3dinsidesrc(o, 0, 0, 1), 0);
    // First in the array, its third corner would be the next face's first:
    // here a plane through points 0, 1, 2 that would reject (0, 0, 1),
    // while the next face is degenerate and rejects nothing.
    clear(o);
    // clear() leaves the faces in place, so both face arrays are freed before new ones are built.
    kq_array_freedebug(&o->nbface, kq_testscn3d_cells(&o->face), "test", __LINE__);
    kq_array_freedebug(&o->nbpointface, kq_testscn3d_cells(&o->pointface), "test", __LINE__);
    ownfaces({2, 3});
    o->pointsrc3d[0] = {0, 0, 0};
    o->pointsrc3d[1] = {1, 0, 0};
    // Three equal corners give a zero normal. The plane's product is then 0 for whichever point is
    // tested, and a face rejects only points in front of it.
    o->pointsrc3d[2] = o->pointsrc3d[3] = o->pointsrc3d[4] = {0, 1, 0};
    o->sphere = 100;
    EXPECT_EQ(kq_obj3d_testcol3dinsidesrc(o, 0, 0, 1), 1);
    // Without faces, inside the sphere is inside.
    kq_tobj3d bare = {};
    // Built on the stack with null arrays and zero counts, so only the sphere test remains: 0.5 is
    // within radius 1 and 1.5 is not.
    bare.sphere = 1;
    EXPECT_EQ(kq_obj3d_testcol3dinsidesrc(&bare, 0.5f, 0, 0), 1);
    EXPECT_EQ(kq_obj3d_testcol3dinsidedst(&bare, 0.5f, 0, 0), 1);
    EXPECT_EQ(kq_obj3d_testcol3dinsidesrc(&bare, 1.5f, 0, 0), 0);
}

// ---- bounds ----

TEST_F(kq_obj3dplacetest, MakesphereCoversPointsAndMorphPoints)
{
    // With the morph points the box is x -2 to 4, y 1 to 3 and z -6 to 2: centre (1, 2, -2), half
    // extents 3, 1 and 4. The -6 comes from the morph frame alone.
    points({{-2, 1, 0}, {4, 3, 2}});
    morphframe(o, {{0, 1, 0}, {0, 1, -6}});
    kq_obj3d_makesphere(o);
    expectvector({o->sphereposx, o->sphereposy, o->sphereposz}, 1, 2, -2, "centre");
    // The radius is half the box's diagonal, sqrt(26), taken from the bare half extents. The box
    // size below adds 0.5 to each of them.
    EXPECT_FLOAT_EQ(o->sphere, std::sqrt(9.0f + 1.0f + 16.0f));
    expectvector({o->sizex, o->sizey, o->sizez}, 3.5f, 1.5f, 4.5f, "box size");
    // Without points nothing changes.
    b->sphere = 7;
    b->sizex = 8;
    kq_obj3d_makesphere(b);
    EXPECT_EQ(b->sphere, 7.0f);
    EXPECT_EQ(b->sizex, 8.0f);
}

TEST_F(kq_obj3dplacetest, CalculateboxInWorldFromPointZero)
{
    // Filled with 9 so that a value left unwritten differs from the expected 0.
    float v[6] = {9, 9, 9, 9, 9, 9};
    kq_obj3d_calculatebox(b, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    for (float x : v)
        EXPECT_EQ(x, 0.0f) << "without points";
    std::fill(v, v + 6, 9.0f);
    kq_obj3d_calculatebox(nullptr, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    for (float x : v)
        EXPECT_EQ(x, 0.0f) << "null object";
    points({{2, 3, 4}, {5, 6, 7}});
    morphframe(o, {{3, 3, 8}, {4, 5, 6}});
    o->posx = 10, o->posy = 20, o->posz = 30;
    kq_obj3d_calculatebox(o, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    // The order is lowest and highest x, then y, then z. The sources span x 2 to 5, y 3 to 6 and z
    // 4 to 8, the 8 from the morph frame, plus position (10, 20, 30). A box begun at the origin
    // instead of at point 0 would give 10 as its lowest x.
    const float want[6] = {12, 15, 23, 26, 34, 38};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(v[i], want[i]) << i;
    // Each output pointer is optional: null ones are skipped and the one given is still filled.
    kq_obj3d_calculatebox(o, nullptr, &v[1], nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(v[1], 15.0f);
}

// ---- the view test ----

struct sphererow {
    // A row's z0 is the depth plus the radius minus 1, so depth 63 with radius 2 gives 64. A
    // sphere with z0 of 0 or less is culled, as is one whose nearest depth, depth minus radius,
    // reaches far.
    const char *what;
    // Flags before the call. The row "old bits cleared" starts with the clip bits set, to show
    // that a sphere wholly in view drops them.
    uint32_t flags;
    // Limits of 16 or less switch the test off. Above that z0 is compared in whole units: near
    // limit 17 culls 17.9 but keeps 18, and far limit 100 keeps 100.9 but culls 101.
    int zmin, zmax;
    kq_tvector3 c; // camera space
    // Screen culling uses the scale at z0, clipping the larger scale at the nearest depth. Centre
    // x 310 with radius 2 ends at 632 at z0 64, inside 640, but at depth 61 it is scaled by 64 /
    // 61 and reaches past 645, so the x bit is set without culling.
    float r;
    int result;
    uint32_t bits; // checked when kept
};

// At depth 63 with radius 2, z0 = 64 and the culling scale is exactly 1:
// the screen circle is (c.x + 320, c.y + 240) with radius 2.
const sphererow sphererows[] = {
    {"lod keeps z0 = 32 r", kq_obj3d_flaglod, 0, 0, {0, 0, 63}, 2, 0, 0},
    {"lod culls z0 above 32 r", kq_obj3d_flaglod, 0, 0, {0, 0, 63.5f}, 2, -1, 0},
    {"no lod keeps", 0, 0, 0, {0, 0, 63.5f}, 2, 0, 0},
    {"near limit 16 is none", 0, 16, 0, {0, 0, 10}, 2, 0, 0},
    {"near limit 17 culls z0 17.9", 0, 17, 0, {0, 0, 16.9f}, 2, -1, 0},
    {"near limit 17 culls z0 17", 0, 17, 0, {0, 0, 16}, 2, -1, 0},
    {"near limit 17 keeps z0 18", 0, 17, 0, {0, 0, 17}, 2, 0, 0},
    {"near limit below z0 beyond the int range", 0, 17, 0, {0, 0, 3e9f}, 3e9f, 0, clipbits},
    {"far limit 16 is none", 0, 0, 16, {0, 0, 500}, 2, 0, 0},
    {"far limit 100 keeps z0 100.9", 0, 0, 100, {0, 0, 99.9f}, 2, 0, 0},
    {"far limit 100 culls z0 101", 0, 0, 100, {0, 0, 100}, 2, -1, 0},
    {"wholly before depth 1", 0, 0, 0, {0, 0, -1}, 2, -1, 0},
    {"just past depth 1", 0, 0, 0, {0, 0, -0.5f}, 2, 0, kq_obj3d_flagclipz},
    {"near plane", 0, 0, 0, {0, 0, 2.5f}, 2, 0, kq_obj3d_flagclipz},
    {"beyond far", 0, 0, 0, {0, 0, 1100}, 2, -1, 0},
    {"nearest depth at far", 0, 0, 0, {0, 0, 1001}, 1, -1, 0},
    {"crossing far", 0, 0, 0, {0, 0, 999}, 2, 0, kq_obj3d_flagclipz},
    {"right edge kept", 0, 0, 0, {321, 0, 63}, 2, 0, kq_obj3d_flagclipx},
    {"right edge culled", 0, 0, 0, {321.5f, 0, 63}, 2, -1, 0},
    {"left edge kept", 0, 0, 0, {-322, 0, 63}, 2, 0, kq_obj3d_flagclipx},
    {"left edge culled", 0, 0, 0, {-322.5f, 0, 63}, 2, -1, 0},
    {"bottom edge kept", 0, 0, 0, {0, 241, 63}, 2, 0, kq_obj3d_flagclipy},
    {"bottom edge culled", 0, 0, 0, {0, 241.5f, 63}, 2, -1, 0},
    {"top edge kept", 0, 0, 0, {0, -242, 63}, 2, 0, kq_obj3d_flagclipy},
    {"top edge culled", 0, 0, 0, {0, -242.5f, 63}, 2, -1, 0},
    {"crosses x only at the nearest depth", 0, 0, 0, {310, 0, 63}, 2, 0, kq_obj3d_flagclipx},
    {"crosses y only at the nearest depth", 0, 0, 0, {0, 230, 63}, 2, 0, kq_obj3d_flagclipy},
    {"old bits cleared", clipbits, 0, 0, {0, 0, 63}, 2, 0, 0},
    {"NaN depth", 0, 17, 100, {0, 0, nan}, 2, -1, 0},
    {"NaN radius", 0, 0, 0, {0, 0, 63}, nan, -1, 0},
    {"NaN x", 0, 0, 0, {nan, 0, 63}, 2, -1, 0},
    {"NaN y", 0, 0, 0, {0, nan, 63}, 2, -1, 0},
};

TEST_F(kq_obj3dplacetest, ChecksphereTable)
{
    for (const sphererow &r : sphererows) {
        o->flags = r.flags;
        o->zlimitmin = r.zmin;
        o->zlimitmax = r.zmax;
        // The sphere's own centre is still 0, so posdst alone places it in camera space and the
        // matrix has no effect.
        o->posdstx = r.c.x, o->posdsty = r.c.y, o->posdstz = r.c.z;
        o->sphere = r.r;
        // The scene argument is null here, and the result must not depend on it.
        EXPECT_EQ(kq_obj3d_checksphere(nullptr, o), r.result) << r.what;
        // After a cull the clip bits say nothing a caller may rely on, so they are compared only
        // when the sphere is kept.
        if (r.result == 0) {
            EXPECT_EQ(o->flags & clipbits, r.bits) << r.what;
        }
        // The lod bit is an input, so it must survive both outcomes.
        EXPECT_EQ(o->flags & kq_obj3d_flaglod, r.flags & kq_obj3d_flaglod) << r.what;
    }
}

TEST_F(kq_obj3dplacetest, ChecksphereCentreThroughTheMatrix)
{
    // The matrix swaps x and z: object z 321 lands on camera x 321.
    o->matrix = {{0, 0, 1, 0, 1, 0, 1, 0, 0}};
    // The centre (0, 0, 321) becomes (321, 0, 0) and moves to (321, 0, 63), the right edge row of
    // the table: 321 is kept and 321.5 is culled. Without the matrix it would lie straight ahead
    // at depth 384.
    o->posdstz = 63;
    o->sphere = 2;
    o->sphereposz = 321;
    EXPECT_EQ(kq_obj3d_checksphere(scene, o), 0);
    EXPECT_EQ(o->flags & clipbits, kq_obj3d_flagclipx);
    o->sphereposz = 321.5f;
    EXPECT_EQ(kq_obj3d_checksphere(scene, o), -1);
}

TEST_F(kq_obj3dplacetest, WithoutThePipelineNothingIsInViewNorTransformed)
{
    // The lend in use is remembered so that it can be given back after the test has taken it away.
    const kq_tobj3dpipelinelend *lend = kq_obj3d_getpipelinelend();
    points(2);
    kq_obj3d_makepointer(o, scene);
    o->posdstz = 63;
    o->sphere = 2;
    // A marker in a runtime cell: it must still be there after a transform that has no kernel to
    // run.
    o->pointdst2d[1].x = 5;
    // The pipeline neither lent nor ever installed.
    const kq_teng3dview view = ptr_teng3dview;
    ptr_teng3dview = kq_teng3dview{};
    kq_obj3d_setpipelinelend(nullptr);
    // Results go into locals and are compared only after the lend and the view are back in place.
    const int seen = kq_obj3d_checksphere(scene, o);
    kq_obj3d_rotatepts2d(o);
    const float weld = kq_obj3d_getweldingsize();
    kq_obj3d_setpipelinelend(lend);
    ptr_teng3dview = view;
    EXPECT_EQ(seen, -1);
    EXPECT_EQ(o->pointdst2d[1].x, 5.0f);
    // The fallback distance is 1, not the fixture's 0.125, which went with the view.
    EXPECT_EQ(weld, 1.0f);
}

// ---- per-frame transforms ----

// A pipeline of recording kernels and a fixed view.
int ranindex = -1;
// A copy of the block the last kernel received, cleared by the test before each row.
kq_teng3drotate ranblock;
int rancount = 0;
template <int N> void recordkernel(const kq_teng3drotate *block)
{
    // N is fixed for each instance, so the entries of the lend are different functions and the
    // index tells which one ran, although a kernel gets nothing but the block.
    ranindex = N;
    // Copied by value, because the block is only sure to exist during the call.
    ranblock = *block;
    rancount++;
}
void recordview()
{
    // The centre, factor and welding distance differ from the fixture's view, so stale values
    // would be noticed. They are exact in binary, which lets the test compare them with EXPECT_EQ.
    ptr_teng3dview.clipright = 640;
    ptr_teng3dview.clipbottom = 480;
    ptr_teng3dview.farz = 1000;
    ptr_teng3dview.centrex = 160.5f;
    ptr_teng3dview.centrey = 120.25f;
    ptr_teng3dview.genericfov = 0.75f;
    ptr_teng3dview.weldingsize = 0.5f;
}
const kq_tobj3dpipelinelend recordlend = {
    recordkernel<0>, recordkernel<1>, recordkernel<2>, recordkernel<3>, recordkernel<4>, recordkernel<5>,
    recordkernel<6>, recordkernel<7>, recordkernel<8>, recordkernel<9>, recordkernel<10>, nullptr,
    nullptr,         nullptr,         nullptr,         nullptr,         nullptr,
};

TEST_F(kq_obj3dplacetest, TransformsFillTheBlockAndRunOneKernel)
{
    struct row {
        const char *what;
        // One signature serves the whole table. Operations without a blend factor are wrapped in a
        // lambda that drops it.
        void (*op)(kq_tobj3d *, float);
        bool sprite;
        int kernel; // index in the lend, -1 none
        bool normals, blended;
    };
    // For points the sprite kernel follows directly after the plain one, as with 0 and 1. Normals
    // have no sprite kernel: a sprite is not rotated, so its normals are copied and the expected
    // index is -1.
    const row rows[] = {
        {"pts3d", [](kq_tobj3d *obj, float) { kq_obj3d_rotatepts3d(obj); }, false, 0, false, false},
        {"pts3d sprite", [](kq_tobj3d *obj, float) { kq_obj3d_rotatepts3d(obj); }, true, 1, false, false},
        {"blendpts3d", kq_obj3d_rotateblendpts3d, false, 2, false, true},
        {"blendpts3d sprite", kq_obj3d_rotateblendpts3d, true, 3, false, true},
        {"pts2d", [](kq_tobj3d *obj, float) { kq_obj3d_rotatepts2d(obj); }, false, 4, false, false},
        {"pts2d sprite", [](kq_tobj3d *obj, float) { kq_obj3d_rotatepts2d(obj); }, true, 5, false, false},
        {"blendpts2d", kq_obj3d_rotateblendpts2d, false, 6, false, true},
        {"blendpts2d sprite", kq_obj3d_rotateblendpts2d, true, 7, false, true},
        {"normpts", [](kq_tobj3d *obj, float) { kq_obj3d_rotatenormpts(obj); }, false, 8, true, false},
        {"normpts sprite", [](kq_tobj3d *obj, float) { kq_obj3d_rotatenormpts(obj); }, true, -1, true, false},
        {"blendnormpts", kq_obj3d_rotateblendnormpts, false, 9, true, true},
        {"blendnormpts sprite", kq_obj3d_rotateblendnormpts, true, -1, true, true},
    };
    // Points, then normals, then the runtime arrays: the normals are counted from the points, and
    // the runtime arrays are sized from both.
    points(3);
    normals(o);
    kq_obj3d_makepointer(o, scene);
    o->posdstx = 1.5f, o->posdsty = 2.5f, o->posdstz = 3.5f;
    const kq_tobj3dpipelinelend *lend = kq_obj3d_getpipelinelend();
    const kq_teng3dview view = ptr_teng3dview;
    kq_obj3d_setpipelinelend(&recordlend);
    recordview();
    for (const row &r : rows) {
        o->flags = r.sprite ? kq_obj3d_flagsprite : 0;
        ranindex = -1;
        rancount = 0;
        ranblock = {};
        // Cleared so that the copy made for a sprite is really the work of this row and not left
        // from an earlier one.
        std::memset(o->normaldst, 0, sizeof(kq_tvector3) * 3);
        // The factor 0.375 is exact in binary, so it can be compared without tolerance in the
        // block.
        r.op(o, 0.375f);
        EXPECT_EQ(ranindex, r.kernel) << r.what;
        if (r.kernel < 0) {
            EXPECT_EQ(rancount, 0) << r.what;
            EXPECT_EQ(std::memcmp(o->normaldst, o->normalsrc, sizeof(kq_tvector3) * 3), 0) << r.what;
            continue;
        }
        EXPECT_EQ(rancount, 1) << r.what;
        EXPECT_EQ(ranblock.source, r.normals ? o->normalsrc : o->pointsrc3d) << r.what;
        EXPECT_EQ(ranblock.camera, r.normals ? o->normaldst : o->pointdst3d) << r.what;
        // A normal has no screen position, so the projected array is checked for points only.
        if (!r.normals) {
            EXPECT_EQ(ranblock.projected, o->pointdst2d) << r.what;
        }
        EXPECT_EQ(ranblock.matrix, &o->matrix) << r.what;
        EXPECT_EQ(ranblock.count, 3) << r.what;
        EXPECT_EQ(ranblock.translationx, 1.5f) << r.what;
        EXPECT_EQ(ranblock.translationy, 2.5f) << r.what;
        EXPECT_EQ(ranblock.translationz, 3.5f) << r.what;
        EXPECT_EQ(ranblock.centrex, 160.5f) << r.what;
        EXPECT_EQ(ranblock.centrey, 120.25f) << r.what;
        // recordview does not set a near depth; the block must still carry 1, the depth below
        // which the kernels divide as if at 1.
        EXPECT_EQ(ranblock.nearz, 1.0f) << r.what;
        EXPECT_EQ(ranblock.factor, 0.75f) << r.what;
        if (r.blended) {
            EXPECT_EQ(ranblock.blend, 0.375f) << r.what;
        }
    }
    // Read while the recording view is still in place, hence 0.5.
    EXPECT_EQ(kq_obj3d_getweldingsize(), 0.5f);
    kq_obj3d_setpipelinelend(lend);
    ptr_teng3dview = view;
}

TEST_F(kq_obj3dplacetest, PointsThroughTheRealKernels)
{
    // The pipeline's own cases: depth 2, f 0.01, c (320, 240) -> 370; depth
    // 0.5 divided as 1 and stored 0.5.
    ptr_teng3dview.genericfov = 0.01f;
    // The scale is 1 / (0.01 * depth). Depth 2 gives 50, so x 1 lands on 370. Depth 0.5 counts as
    // 1 for the division and gives 100, so x lands on 420, while z keeps the real 0.5.
    points({{1, 0, 2}, {1, 0, 0.5f}, {0, 1, 0}});
    kq_obj3d_makepointer(o, scene);
    kq_obj3d_rotatepts2d(o);
    EXPECT_FLOAT_EQ(o->pointdst2d[0].x, 370.0f);
    EXPECT_FLOAT_EQ(o->pointdst2d[0].z, 2.0f);
    EXPECT_FLOAT_EQ(o->pointdst2d[1].x, 420.0f);
    EXPECT_FLOAT_EQ(o->pointdst2d[1].z, 0.5f);
    // A quarter turn about z and a translation.
    ptr_teng3dview.genericfov = 1.0f / 64.0f;
    // The matrix maps (x, y, z) to (-y, x, z). Point 2, (0, 1, 0), becomes (-1, 0, 0) and after
    // the move (0, 2, 64). At depth 64 the scale is 1, so the screen point is (320, 242).
    o->matrix = {{0, -1, 0, 1, 0, 0, 0, 0, 1}};
    o->posdstx = 1, o->posdsty = 2, o->posdstz = 64;
    kq_obj3d_rotatepts2d(o);
    expectvector(o->pointdst3d[2], 0, 2, 64, "rotated and moved");
    expectvector(o->pointdst2d[2], 320, 242, 64, "projected");
    expectvector(o->pointdst3d[0], 1, 3, 66, "rotated and moved");
    // A sprite is only moved.
    o->flags |= kq_obj3d_flagsprite;
    // The matrix is still the quarter turn, so (1, 3, 64) shows that a sprite skips it: (0, 1, 0)
    // plus (1, 2, 64).
    kq_obj3d_rotatepts3d(o);
    expectvector(o->pointdst3d[2], 1, 3, 64, "sprite");
    kq_obj3d_rotatepts2d(o);
    expectvector(o->pointdst2d[2], 321, 243, 64, "sprite projected");
    o->flags = 0;
}

// Points appended after the runtime arrays were made: the transforms write
// every point, so the runtime arrays grow with them (ASan sees any overrun).
TEST_F(kq_obj3dplacetest, PointsInsertedAfterTheRuntimeArraysAreTransformedInBounds)
{
    points({{0, 0, 0}});
    // One normal for the one point. Inserting a point then has to extend the normals too, which
    // the count of 41 below confirms.
    kq_array_createdebug(&o->nbnormal, kq_testscn3d_cells(&o->normalsrc), sizeof(kq_tvector3), 1, "test", __LINE__);
    kq_obj3d_makepointer(o, scene);
    o->matrix = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    o->posdstz = 64;
    // Enough inserts to outgrow arrays made for a single point; point i lies at x = i.
    for (int i = 1; i <= 40; i++)
        kq_obj3d_insertpoint(o, float(i), 0, 0);
    ASSERT_EQ(o->nbpoint, 41);
    ASSERT_EQ(o->nbnormal, 41);
    kq_obj3d_rotatepts2d(o);
    // The blend starts from the camera values the call before has written and heads for the same
    // values, so the factor changes nothing and the last point can be checked afterwards.
    kq_obj3d_rotateblendpts2d(o, 0.5f);
    kq_obj3d_rotatenormpts(o);
    expectvector(o->pointdst3d[40], 40, 0, 64, "last point");
    EXPECT_FLOAT_EQ(o->pointdst2d[40].x, 360.0f);
}

TEST_F(kq_obj3dplacetest, BlendMovesTheCameraPointsByTheFactor)
{
    // The target is (-1, 0, 63). A quarter of the way from (3, 4, 64) gives 3 - 1 = 2, 4 - 1 = 3
    // and 64 - 0.25 = 63.75. Factor 0 keeps the old value and 1 reaches the target.
    points({{0, 1, 0}});
    kq_obj3d_makepointer(o, scene);
    o->matrix = {{0, -1, 0, 1, 0, 0, 0, 0, 1}}; // (0, 1, 0) -> (-1, 0, 0)
    o->posdstz = 63;
    struct row {
        void (*op)(kq_tobj3d *, float);
        bool sprite;
        float blend;
        kq_tvector3 want;
    };
    const row rows[] = {
        // From (3, 4, 64) towards (-1, 0, 63), a sprite's towards (0, 1, 63).
        {kq_obj3d_rotateblendpts3d, false, 0.25f, {2, 3, 63.75f}},
        {kq_obj3d_rotateblendpts2d, false, 0.25f, {2, 3, 63.75f}},
        {kq_obj3d_rotateblendpts2d, false, 0.0f, {3, 4, 64}},
        {kq_obj3d_rotateblendpts2d, false, 1.0f, {-1, 0, 63}},
        {kq_obj3d_rotateblendpts3d, true, 0.5f, {1.5f, 2.5f, 63.5f}},
        {kq_obj3d_rotateblendpts2d, true, 0.5f, {1.5f, 2.5f, 63.5f}},
    };
    for (const row &r : rows) {
        o->flags = r.sprite ? kq_obj3d_flagsprite : 0;
        // Blending reads the old camera value and overwrites it, so the start is set again for
        // each row. The -7 marks the projected point as untouched.
        o->pointdst3d[0] = {3, 4, 64};
        o->pointdst2d[0] = {-7, -7, -7};
        r.op(o, r.blend);
        expectvector(o->pointdst3d[0], r.want.x, r.want.y, r.want.z, "camera");
        if (r.op == kq_obj3d_rotateblendpts2d) {
            const kq_tvector3 q = r.want;
            // Perspective scale at the blended depth: 64 / 63.75 for the first 2d row. Using the
            // depth from before the blend would give exactly 1.
            const float s = 64.0f / q.z;
            expectvector(o->pointdst2d[0], q.x * s + 320, q.y * s + 240, q.z, "projected from the new camera value");
        } else {
            expectvector(o->pointdst2d[0], -7, -7, -7, "3d kernels do not project");
        }
    }
    o->flags = 0;
}

TEST_F(kq_obj3dplacetest, NormalsRotateWithoutTranslationSpritesCopy)
{
    points(3);
    normals(o);
    kq_obj3d_makepointer(o, scene);
    o->matrix = {{0, -1, 0, 1, 0, 0, 0, 0, 1}};
    // A large translation that would show at once if it were added to a normal.
    o->posdstx = 100, o->posdsty = 100, o->posdstz = 100;
    kq_obj3d_rotatenormpts(o);
    // Normal 2 is (0, 2, 1), which the quarter turn about z takes to (-2, 0, 1).
    expectvector(o->normaldst[2], -2, 0, 1, "rotated only");
    for (int i = 0; i < 3; i++)
        o->normaldst[i] = {1, 1, 1};
    // Halfway from (1, 1, 1) to the rotated (-2, 0, 1) is (-0.5, 0.5, 1).
    kq_obj3d_rotateblendnormpts(o, 0.5f);
    expectvector(o->normaldst[2], -0.5f, 0.5f, 1, "halfway");
    o->flags = kq_obj3d_flagsprite;
    // NaN never equals itself, so the check compares bytes. That also proves a plain copy rather
    // than arithmetic on the values.
    o->normalsrc[1] = {nan, 5, 6};
    kq_obj3d_rotateblendnormpts(o, 0.5f);
    EXPECT_EQ(std::memcmp(o->normaldst, o->normalsrc, sizeof(kq_tvector3) * 3), 0) << "copied, not blended";
    o->flags = 0;
}

TEST_F(kq_obj3dplacetest, CountZeroWritesNothing)
{
    // Arrays present but no points (or normals): no kernel runs over them.
    kq_tvector3 src[1] = {{1, 2, 3}}, cam[1] = {{7, 7, 7}}, proj[1] = {{8, 8, 8}};
    // The arrays hold one cell each while the object's counts are 0, so a kernel that still ran
    // over one element would overwrite the 7 or the 8.
    o->pointsrc3d = src, o->pointdst3d = cam, o->pointdst2d = proj;
    o->normalsrc = src, o->normaldst = cam;
    o->posdstz = 10;
    for (uint32_t flags : {0u, kq_obj3d_flagsprite}) {
        o->flags = flags;
        kq_obj3d_rotatepts3d(o);
        kq_obj3d_rotatepts2d(o);
        kq_obj3d_rotateblendpts3d(o, 1);
        kq_obj3d_rotateblendpts2d(o, 1);
        kq_obj3d_rotatenormpts(o);
        kq_obj3d_rotateblendnormpts(o, 1);
    }
    // Negative counts must be treated like 0, not turned into a huge unsigned count.
    o->nbpoint = -1, o->nbnormal = -1;
    kq_obj3d_rotatepts2d(o);
    kq_obj3d_rotatenormpts(o);
    o->nbpoint = 0, o->nbnormal = 0;
    // The arrays are on this function's stack, so the object must let go of them before TearDown
    // checks and frees it.
    o->pointsrc3d = o->pointdst3d = o->pointdst2d = o->normalsrc = o->normaldst = nullptr;
    expectvector(cam[0], 7, 7, 7, "camera");
    expectvector(proj[0], 8, 8, 8, "projected");
}

// ---- custom matrix ----

TEST_F(kq_obj3dplacetest, CustomMatrixInsertOnceDeleteToNull)
{
    EXPECT_EQ(kq_obj3d_insertcustommatrix(nullptr), nullptr);
    kq_obj3d_deletecustommatrix(nullptr);
    kq_tmatrix *m = kq_obj3d_insertcustommatrix(o);
    ASSERT_NE(m, nullptr);
    // A new matrix is all zeros, not the identity; the caller has to fill it before use.
    for (float c : m->cell)
        EXPECT_EQ(c, 0.0f);
    m->cell[0] = 5;
    // A second insert returns the matrix already there, so pointers held by callers stay valid.
    EXPECT_EQ(kq_obj3d_insertcustommatrix(o), m);
    EXPECT_EQ(kq_obj3d_getcustommatrix(o), m);
    kq_obj3d_deletecustommatrix(o);
    EXPECT_EQ(o->custommatrix, nullptr);
    // Deleting again finds a null pointer and does nothing.
    kq_obj3d_deletecustommatrix(o);
    // The scene's free takes one left behind.
    EXPECT_NE(kq_obj3d_insertcustommatrix(b), nullptr);
}

// ---- every operation on bare, NaN and null objects ----

// Every operation of the unit on one object, the octree watched afresh
// before each: no fault, and the names of those that released it.
std::vector<std::string> everyoperation(kq_tscn3d *scene, kq_tobj3d *obj, kq_tobj3d *other)
{
    struct op {
        const char *name;
        // Lambdas that capture nothing convert to this plain function pointer, so objects are
        // passed as arguments. An operation that needs no scene or second object ignores them.
        void (*run)(kq_tscn3d *, kq_tobj3d *, kq_tobj3d *);
    };
    static const op ops[] = {
        {"setpos", [](kq_tscn3d *, kq_tobj3d *o, kq_tobj3d *) { kq_obj3d_setpos(o, o->posx, o->posy, o->posz); }},
        {"changepivot", [](kq_tscn3d *, kq_tobj3d *o, kq_tobj3d *) { kq_obj3d_changepivot(o, 1, 2, 3); }},
        {"centerpivot", [](kq_tscn3d *, kq_tobj3d *o, kq_tobj3d *) { kq_obj3d_centerpivot(o); }},
        {"centerpivoty", [](kq_tscn3d *, kq_tobj3d *o, kq_tobj3d *) { kq_obj3d_centerpivoty(o); }},
        {"scale", [](kq_tscn3d *, kq_tobj3d *o, kq_tobj3d *) { kq_obj3d_scale(o, 2, 2, 2); }},
        {"rotate", [](kq_tscn3d *, kq_tobj3d *o, kq_tobj3d *) { kq_obj3d_rotate(o, 1, 2, 3, 100, 200, 300); }},
        {"snap a", [](kq_tscn3d *, kq_tobj3d *o, kq_tobj3d *b) { kq_obj3d_snapobj3d(o, b); }},
        {"snap b", [](kq_tscn3d *, kq_tobj3d *o, kq_tobj3d *b) { kq_obj3d_snapobj3d(b, o); }},
        {"insidesrc", [](kq_tscn3d *, kq_tobj3d *o, kq_tobj3d *) { kq_obj3d_testcol3dinsidesrc(o, 0, 0, 0); }},
        {"insidedst", [](kq_tscn3d *, kq_tobj3d *o, kq_tobj3d *) { kq_obj3d_testcol3dinsidedst(o, 0, 0, 0); }},
        {"makesphere", [](kq_tscn3d *, kq_tobj3d *o, kq_tobj3d *) { kq_obj3d_makesphere(o); }},
        {"calculatebox",
         [](kq_tscn3d *, kq_tobj3d *o, kq_tobj3d *) {
             float v[6];
             kq_obj3d_calculatebox(o, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
         }},
        {"checksphere", [](kq_tscn3d *s, kq_tobj3d *o, kq_tobj3d *) { kq_obj3d_checksphere(s, o); }},
        {"rotatepts3d", [](kq_tscn3d *, kq_tobj3d *o, kq_tobj3d *) { kq_obj3d_rotatepts3d(o); }},
        {"rotatepts2d", [](kq_tscn3d *, kq_tobj3d *o, kq_tobj3d *) { kq_obj3d_rotatepts2d(o); }},
        {"rotateblendpts3d", [](kq_tscn3d *, kq_tobj3d *o, kq_tobj3d *) { kq_obj3d_rotateblendpts3d(o, 0.5f); }},
        {"rotateblendpts2d", [](kq_tscn3d *, kq_tobj3d *o, kq_tobj3d *) { kq_obj3d_rotateblendpts2d(o, 0.5f); }},
        {"rotatenormpts", [](kq_tscn3d *, kq_tobj3d *o, kq_tobj3d *) { kq_obj3d_rotatenormpts(o); }},
        {"rotateblendnormpts", [](kq_tscn3d *, kq_tobj3d *o, kq_tobj3d *) { kq_obj3d_rotateblendnormpts(o, 0.5f); }},
        {"custommatrix",
         [](kq_tscn3d *, kq_tobj3d *o, kq_tobj3d *) {
             kq_obj3d_insertcustommatrix(o);
             kq_obj3d_deletecustommatrix(o);
         }},
    };
    // The names are kept in the order of the table, so a caller can compare the whole list with
    // one equality.
    std::vector<std::string> released;
    for (const op &p : ops) {
        // Compared with the value before instead of being reset, so the count a test has already
        // gathered is kept.
        const int before = kq_testobj3d_octreereleased;
        // Set before each operation, since an earlier release may have used up the callback. The
        // operations run one after another on the same object, so each works on what the ones
        // before it left.
        obj->octree.parentvalue = obj;
        obj->octree.parentcallback = kq_testobj3d_onoctreerelease;
        p.run(scene, obj, other);
        if (kq_testobj3d_octreereleased != before)
            released.push_back(p.name);
    }
    // Disarmed at the end, so that freeing the object later does not add to the counter.
    obj->octree.parentvalue = nullptr;
    obj->octree.parentcallback = nullptr;
    return released;
}

using names = std::vector<std::string>;

TEST_F(kq_obj3dplacetest, BareObjectsPassEveryOperation)
{
    // No points, normals or faces: changepivot, scale and rotate do
    // nothing; b is far off, so the snaps do nothing either.
    b->posx = 1000;
    // setpos releases the octree even for an object without points and with its own position
    // passed back in; it does not compare old and new.
    EXPECT_EQ(everyoperation(scene, o, b), names{"setpos"});
    EXPECT_EQ(o->sphere, 0.0f);
    // Must stay in the order of the table in everyoperation. The snaps are not in it because b is
    // 1000 away, and the bounds, view and transform operations only read the geometry.
    const names changes = {"setpos", "changepivot", "centerpivot", "centerpivoty", "scale", "rotate"};
    // Points and faces but no runtime arrays, then with them.
    cube();
    EXPECT_EQ(everyoperation(scene, o, b), changes);
    kq_obj3d_makepointer(o, scene);
    EXPECT_EQ(everyoperation(scene, o, b), changes);
    // A sprite with normals.
    normals(o);
    // Called a second time because the normals are new and need their runtime array.
    kq_obj3d_makepointer(o, scene);
    o->flags = kq_obj3d_flagsprite;
    EXPECT_EQ(everyoperation(scene, o, b), changes);
    // Close spheres: both snaps release it.
    b->posx = 0;
    // The radius is large enough to overlap o whatever the scaling and turning have done to it. b
    // still has no points, so the release depends on the spheres and not on a point having moved.
    b->sphere = 1e6f;
    o->posx = o->posy = o->posz = 0;
    kq_obj3d_makesphere(o);
    const names snaps = {"snap a", "snap b"};
    std::vector<std::string> got = everyoperation(scene, o, b);
    EXPECT_NE(std::find(got.begin(), got.end(), "snap a"), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), "snap b"), got.end());
    // With both snaps found, the size leaves room for just the six changes besides them.
    EXPECT_EQ(got.size(), changes.size() + snaps.size());
}

TEST_F(kq_obj3dplacetest, NaNPositionsAndPointsPassEveryOperation)
{
    cube();
    normals(o);
    kq_obj3d_makepointer(o, scene);
    morphframe(o, cubepoints);
    // NaN enters by a different way each time: the position, one source point, the camera
    // translation and a matrix cell. The operations then spread it to the values derived from
    // them.
    o->posx = nan;
    o->pointsrc3d[3].y = nan;
    o->posdstz = nan;
    o->matrix.cell[4] = nan;
    pointsof(b, {{0, 0, 0}});
    b->sphere = 1e30f;
    // The returned names are ignored; what counts is that no operation faults.
    everyoperation(scene, o, b);
    // A NaN depth is culled, not kept, so such an object never reaches the later steps as visible.
    EXPECT_EQ(kq_obj3d_checksphere(scene, o), -1);
    EXPECT_EQ(kq_obj3d_testcol3dinsidesrc(o, 0, 0, 0), 0);
    // The lod bit and real depth limits take checksphere through its optional tests with a NaN
    // depth, and the sprite bit takes the transforms through their other branch.
    o->flags = kq_obj3d_flagsprite | kq_obj3d_flaglod;
    o->zlimitmin = 100, o->zlimitmax = 200;
    everyoperation(scene, o, b);
    EXPECT_EQ(kq_obj3d_checksphere(scene, o), -1);
    // NaN arguments on a sound object.
    kq_tobj3d *c = b;
    // c is b under another name, so TearDown checks the invariants of b after the NaN arguments
    // below.
    c->posx = 0;
    everyoperation(scene, c, o);
    kq_obj3d_setpos(c, nan, nan, nan);
    kq_obj3d_scale(c, nan, 1, 1);
    kq_obj3d_changepivot(c, nan, 0, 0);
    kq_obj3d_rotate(c, nan, nan, nan, 1, 2, 3);
    EXPECT_EQ(kq_obj3d_testcol3dinsidesrc(c, nan, 0, 0), 0);
}

TEST_F(kq_obj3dplacetest, NullObjectsChangeNothing)
{
    float v = 9;
    kq_obj3d_setpos(nullptr, 1, 2, 3);
    kq_obj3d_changepivot(nullptr, 1, 2, 3);
    kq_obj3d_centerpivot(nullptr);
    kq_obj3d_centerpivoty(nullptr);
    kq_obj3d_scale(nullptr, 2, 2, 2);
    kq_obj3d_rotate(nullptr, 0, 0, 0, 1, 2, 3);
    // The six outputs may point to the same variable; it ends as 0.
    kq_obj3d_calculatebox(nullptr, &v, &v, &v, &v, &v, &v);
    EXPECT_EQ(v, 0.0f);
    // These require an object; a null one still does no harm.
    EXPECT_EQ(kq_obj3d_testcol3dinsidesrc(nullptr, 0, 0, 0), 0);
    EXPECT_EQ(kq_obj3d_testcol3dinsidedst(nullptr, 0, 0, 0), 0);
    EXPECT_EQ(kq_obj3d_checksphere(scene, nullptr), -1);
    kq_obj3d_makesphere(nullptr);
    kq_obj3d_rotatepts3d(nullptr);
    kq_obj3d_rotatepts2d(nullptr);
    kq_obj3d_rotateblendpts3d(nullptr, 1);
    kq_obj3d_rotateblendpts2d(nullptr, 1);
    kq_obj3d_rotatenormpts(nullptr);
    kq_obj3d_rotateblendnormpts(nullptr, 1);
}

} // namespace
