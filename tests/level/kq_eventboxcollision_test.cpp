/*
 * Checks how event boxes answer three queries: a sphere pushed out of a solid box, a sphere swept
 * along a segment against one, and a trigger test of a segment. The fixture installs a profile for
 * each test and fills the shared collision record with sentinel values, so a test can read both
 * which fields a query wrote and how much work it counted. Helpers build the boxes, run a query
 * and return its result, position and normal as one value. In these tests a box with collision id
 * 0 answers only the trigger test, and one with another id only the two collision queries.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "kq_col3dinfo.h"
#include "kq_eventbox.h"
#include "kq_math.h"
#include "kq_profile.h"
#include "kq_testfixtures.h"
#include "kq_xarray.h"

namespace {

struct v3 {
    float x, y, z;
};

// A record no test writes, to see which fields a hit changes.
const kq_teng3dcol3dinfo sentinel = {11, 12, 13, 14, 15, 16, 17.0f, 18.0f, 19.0f, 20.0f, 21.0f, 22.0f};

// Put on each box by the fixture and expected back in the record after a hit. It differs from all
// the sentinel values (11 to 22), so finding it there proves that the sector was written.
constexpr int kq_test_sector = 7;

// Owns the boxes its helpers make and frees them after the test. The record and the profile are
// shared by all queries, so both are set up afresh for each test.
class kq_eventboxcollisiontest : public kq_streamtest {
protected:
    void SetUp() override
    {
        kq_streamtest::SetUp();
        kq_profile_install();
        kq_profile_enable();
        *kq_col3dinfo_get() = sentinel;
    }
    void TearDown() override
    {
        // The boxes and the profile go before the base fixture is torn down, the reverse of the
        // order in SetUp.
        for (kq_teventbox *b : boxes)
            kq_eventbox_free(b);
        kq_profile_uninstall();
        kq_streamtest::TearDown();
    }
    // Reads a running total. Tests take it before and after a call and compare the difference,
    // except where they expect that nothing was counted since SetUp.
    static int count(int id)
    {
        return static_cast<kq_tprofileelement *>(kq_xarray_getcell(ptr_tprofile.elements, id, 0))->accumulator;
    }
    // An enabled box at c with half sizes h (radius their length).
    kq_teventbox *box(int type, int id, v3 c, v3 h, int ax = 0, int ay = 0, int az = 0)
    {
        kq_teventbox *b = kq_eventbox_new();
        // The array has 16 places and no bounds check, so a single test may make at most 16 boxes.
        boxes[nbbox++] = b;
        kq_eventbox_settype(b, type);
        kq_eventbox_setcollisionid(b, id);
        kq_eventbox_setfirstpos(b, c.x, c.y, c.z);
        kq_eventbox_setsize(b, h.x, h.y, h.z);
        kq_eventbox_setang(b, ax, ay, az);
        kq_eventbox_enable(b);
        b->currentsector = kq_test_sector;
        return b;
    }
    kq_teventbox *sphere(int type, int id, v3 c, float radius)
    {
        // Zero half sizes give a radius of zero, so the real radius has to be set after box() has
        // set the size.
        kq_teventbox *b = box(type, id, c, {0, 0, 0});
        kq_eventbox_setradius(b, radius);
        return b;
    }
    struct outcome {
        int result;
        v3 o, n;
    };
    static outcome spheretest(kq_teventbox *b, int mask, v3 p, float r)
    {
        // The outputs start at zero, so a position or normal that a test finds afterwards was
        // written by the call, even on a miss.
        outcome a{};
        a.result = kq_eventbox_testcol3dsphere(b, mask, p.x, p.y, p.z, r, &a.o.x, &a.o.y, &a.o.z, &a.n.x, &a.n.y,
                                               &a.n.z);
        return a;
    }
    static outcome sweeptest(kq_teventbox *b, int mask, v3 s, v3 e, float r)
    {
        // The position is both input and output: it goes in as the end of the sweep and comes back
        // as where the sphere stops. The result starts at -1 and the normal at nines, values no
        // test expects, so an output left unwritten shows up.
        outcome a{-1, e, {9, 9, 9}};
        a.result = kq_eventbox_testcol3dcylinder(b, mask, s.x, s.y, s.z, r, &a.o.x, &a.o.y, &a.o.z, &a.n.x,
                                                 &a.n.y, &a.n.z);
        return a;
    }
    kq_teventbox *boxes[16] = {};
    int nbbox = 0;
};

// A zero tolerance asks for exact equality, for cases whose arithmetic gives whole numbers. Minus
// zero still equals zero there, so the sign of a zero component doesn't matter.
void expectv(v3 got, v3 want, float tolerance = 0.0f)
{
    if (tolerance == 0.0f) {
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.z, want.z);
    } else {
        EXPECT_NEAR(got.x, want.x, tolerance);
        EXPECT_NEAR(got.y, want.y, tolerance);
        EXPECT_NEAR(got.z, want.z, tolerance);
    }
}

// The hit fields of the record; the others keep the sentinel.
void expectrecord(v3 contact, v3 normal, float tolerance = 0.0f)
{
    // The contact is the point on the box surface, not the sphere centre that the query returns.
    const kq_teng3dcol3dinfo *info = kq_col3dinfo_get();
    EXPECT_EQ(info->type, kq_col3d_typeeventbox);
    EXPECT_EQ(info->sector, kq_test_sector);
    EXPECT_EQ(info->actor, sentinel.actor);
    EXPECT_EQ(info->eventbox, sentinel.eventbox);
    EXPECT_EQ(info->obj3d, sentinel.obj3d);
    EXPECT_EQ(info->face, sentinel.face);
    expectv({info->posx, info->posy, info->posz}, contact, tolerance);
    expectv({info->normx, info->normy, info->normz}, normal, tolerance);
}

bool recorduntouched()
{
    // Compares the whole record, so a write to any field is caught.
    return std::memcmp(kq_col3dinfo_get(), &sentinel, sizeof sentinel) == 0;
}

// The normal these tests expect back when no face was hit. It is a real unit vector, so a caller
// has to look at the result, not the normal, to tell a hit from a miss.
constexpr v3 entrynormal = {0, -1, 0};

TEST_F(kq_eventboxcollisiontest, GatedBoxesAreNeverSolidNorCounted)
{
    kq_teventbox *trigger = box(kq_eventboxtype_box, 0, {0, 0, 0}, {10, 10, 10});
    kq_teventbox *triggersphere = sphere(kq_eventboxtype_sphere, 0, {0, 0, 0}, 10);
    kq_teventbox *off = box(kq_eventboxtype_box, 3, {0, 0, 0}, {10, 10, 10});
    kq_eventbox_disable(off);
    kq_teventbox *other = box(kq_eventboxtype_box, 4, {0, 0, 0}, {10, 10, 10});
    struct row {
        kq_teventbox *b;
        // A mask of -1 has every bit set, so those rows can't miss for want of a bit in the mask.
        // In the last row mask 3 and id 4 share no bit.
        int mask;
    } rows[] = {{nullptr, -1}, {trigger, -1}, {triggersphere, -1}, {off, -1}, {other, 3}};
    for (const row &w : rows) {
        const int queries = count(kq_profile_elementnbcollision);
        outcome a = spheretest(w.b, w.mask, {1, 2, 3}, 5);
        EXPECT_EQ(a.result, 0);
        expectv(a.o, {1, 2, 3});
        expectv(a.n, entrynormal);
        // This segment would enter a box of half size 10 through its face x = -10, so only the
        // gate explains the miss.
        a = sweeptest(w.b, w.mask, {-30, 1, 2}, {1, 2, 3}, 5);
        EXPECT_EQ(a.result, 0);
        expectv(a.o, {1, 2, 3});
        expectv(a.n, entrynormal);
        // A gated box has to be turned away before the query is counted.
        EXPECT_EQ(count(kq_profile_elementnbcollision), queries);
    }
    EXPECT_TRUE(recorduntouched());
}

TEST_F(kq_eventboxcollisiontest, TriggerIgnoresSolidAndDisabledBoxes)
{
    kq_teventbox *solid = box(kq_eventboxtype_box, 1, {0, 0, 0}, {10, 10, 10});
    kq_teventbox *off = box(kq_eventboxtype_box, 0, {0, 0, 0}, {10, 10, 10});
    kq_eventbox_disable(off);
    kq_teventbox *on = box(kq_eventboxtype_box, 0, {0, 0, 0}, {10, 10, 10});
    const int queries = count(kq_profile_elementnbcollision);
    for (kq_teventbox *b : {static_cast<kq_teventbox *>(nullptr), solid, off})
        EXPECT_EQ(kq_eventbox_test(b, -30, 0, 0, 30, 0, 0, 1), 0);
    EXPECT_EQ(count(kq_profile_elementnbcollision), queries);
    EXPECT_EQ(kq_eventbox_test(on, -30, 0, 0, 30, 0, 0, 1), 1);
    EXPECT_EQ(count(kq_profile_elementnbcollision), queries + 1);
    // A trigger test counts as a query but adds no primitive, even when it hits.
    EXPECT_EQ(count(kq_profile_elementnbcolprimitive), 0);
    EXPECT_TRUE(recorduntouched());
}

// At exactly r + R the collision sees no overlap, the trigger a touch.
TEST_F(kq_eventboxcollisiontest, SphereTouchingAtRPlusR)
{
    kq_teventbox *solid = sphere(kq_eventboxtype_sphere, 1, {0, 0, 0}, 10);
    kq_teventbox *trigger = sphere(kq_eventboxtype_sphere, 0, {0, 0, 0}, 10);
    EXPECT_EQ(spheretest(solid, 1, {15, 0, 0}, 5).result, 0);
    // The path comes nearest the centre halfway, at (15, 0, 0), exactly 10 + 5 away.
    EXPECT_EQ(sweeptest(solid, 1, {15, -1, 0}, {15, 1, 0}, 5).result, 0);
    EXPECT_EQ(kq_eventbox_test(trigger, 15, -1, 0, 15, 1, 0, 5), 1);
    EXPECT_EQ(kq_eventbox_test(trigger, 15.01f, -1, 0, 15.01f, 1, 0, 5), 0);
}

TEST_F(kq_eventboxcollisiontest, BoxTriggerTestsThePointNearestTheCentre)
{
    // Radius sqrt(102), about 10.1.
    kq_teventbox *b = box(kq_eventboxtype_box, 0, {0, 0, 0}, {10, 1, 1});
    // The point of the segment nearest the centre decides, in two steps: it must lie within the
    // bounding sphere, then within r of the box. For (4.5, -4.5, 0) the gap to the side y = -1 is
    // 3.5, so r = 4 hits and r = 0 misses. At y = 3 the gap is 2, so r = 2 hits and 1.9 doesn't.
    // At y = 10.5 the point is beyond 10.1 and the first step fails whatever r is.
    struct row {
        v3 a, e;
        float r;
        int want;
    } rows[] = {
        {{-30, 0.5f, 0}, {30, 0.5f, 0}, 0, 1},
        // Crosses the box near (9, 0, 0), but its point nearest the centre,
        // (4.5, -4.5, 0), lies outside.
        {{-1, -10, 0}, {11, 2, 0}, 0, 0},
        {{-1, -10, 0}, {11, 2, 0}, 4, 1},
        {{-30, 3, 0}, {30, 3, 0}, 2, 1},
        {{-30, 3, 0}, {30, 3, 0}, 1.9f, 0},
        // Outside the bounding sphere: r would reach the box, R alone decides.
        {{-30, 10.5f, 0}, {30, 10.5f, 0}, 20, 0},
    };
    for (const row &w : rows)
        EXPECT_EQ(kq_eventbox_test(b, w.a.x, w.a.y, w.a.z, w.e.x, w.e.y, w.e.z, w.r), w.want)
            << w.a.x << " " << w.a.y << " r " << w.r;
}

// The segment is taken into the box frame: a box turned a quarter about y
// reaches along z.
TEST_F(kq_eventboxcollisiontest, BoxTriggerTurnsTheSegment)
{
    kq_teventbox *b = box(kq_eventboxtype_box, 0, {0, 0, 0}, {10, 1, 1}, 0, 2048, 0);
    // The nearest point is (0.5, 0, 8). It is inside only if the long half size of 10 lies along
    // z, and the box is symmetric, so the sense of the turn doesn't matter. The next line swaps x
    // and z, which would hit the box unturned.
    EXPECT_EQ(kq_eventbox_test(b, 0.5f, -30, 8, 0.5f, 30, 8, 0), 1);
    EXPECT_EQ(kq_eventbox_test(b, 8, -30, 0.5f, 8, 30, 0.5f, 0), 0);
}

TEST_F(kq_eventboxcollisiontest, DeepCentreIsNotPushedOut)
{
    kq_teventbox *b = box(kq_eventboxtype_box, 1, {0, 0, 0}, {50, 50, 50});
    // The centre is 47 from the nearest face, more than the radius of 5, so the sphere doesn't
    // reach the surface from inside and counts as a miss.
    const outcome a = spheretest(b, 1, {1, 2, 3}, 5);
    EXPECT_EQ(a.result, 0);
    expectv(a.o, {1, 2, 3});
    expectv(a.n, entrynormal);
    EXPECT_TRUE(recorduntouched());
}

TEST_F(kq_eventboxcollisiontest, SphereOutOfAFaceAndAnEdge)
{
    kq_teventbox *b = box(kq_eventboxtype_box, 1, {0, 0, 0}, {10, 10, 10});
    // The nearest surface point is (10, 0, 0), 2 from the centre. The sphere is moved until its
    // centre is a full radius away, at 10 + 5 = 15.
    outcome a = spheretest(b, 1, {12, 0, 0}, 5);
    EXPECT_EQ(a.result, 1);
    expectv(a.o, {15, 0, 0});
    expectv(a.n, {1, 0, 0});
    expectrecord({10, 0, 0}, {1, 0, 0});
    // Inside, near the bottom face.
    a = spheretest(b, 1, {0, -8, 0}, 5);
    // From inside, the push goes out through the nearest face, y = -10, and ends at -10 - 5 = -15.
    EXPECT_EQ(a.result, 1);
    expectv(a.o, {0, -15, 0});
    expectv(a.n, {0, -1, 0});
    // Off the edge x = y = 10: pushed along the diagonal.
    const float s = 1.0f / std::sqrt(2.0f);
    // The nearest point is (10, 10, 0), at a distance of about 2.83, and the centre ends 5 from
    // it, at about 13.54 on both axes.
    a = spheretest(b, 1, {12, 12, 0}, 5);
    EXPECT_EQ(a.result, 1);
    expectv(a.o, {10 + 5 * s, 10 + 5 * s, 0}, 1e-4f);
    expectv(a.n, {s, s, 0}, 1e-6f);
    expectrecord({10, 10, 0}, {s, s, 0}, 1e-6f);
}

TEST_F(kq_eventboxcollisiontest, SphereOffAFaceOfATurnedBox)
{
    kq_teventbox *b = box(kq_eventboxtype_box, 1, {100, 0, 0}, {50, 50, 50}, 0, 1024, 0);
    v3 n;
    // The same rotation the box uses gives its face normal, so the test doesn't depend on which
    // way a positive angle turns. That is also why z is checked without its sign.
    kq_math_rotatepoint3d(1, 0, 0, 0, 1024, 0, &n.x, &n.y, &n.z);
    EXPECT_NEAR(n.x, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(std::fabs(n.z), std::sqrt(0.5f), 1e-6f);
    // A point k units from the box centre along that normal: 52 is 2 outside the face at 50, and
    // the centre has to end at 50 + 5 = 55.
    const auto along = [&](float k) { return v3{100 + k * n.x, k * n.y, k * n.z}; };
    const outcome a = spheretest(b, 1, along(52), 5);
    EXPECT_EQ(a.result, 1);
    expectv(a.o, along(55), 1e-3f);
    expectv(a.n, n, 1e-6f);
    expectrecord(along(50), n, 1e-3f);
}

TEST_F(kq_eventboxcollisiontest, OtherTypesActAsSpheres)
{
    for (int type : {kq_eventboxtype_sphere, 2, -1}) {
        SCOPED_TRACE(type);
        kq_teventbox *b = sphere(type, 1, {0, 0, 0}, 10);
        // With both centres in one place there is no direction to push along, and (1, 0, 0) stands
        // in for it.
        outcome a = spheretest(b, 1, {0, 0, 0}, 5);
        EXPECT_EQ(a.result, 1);
        expectv(a.o, {15, 0, 0});
        expectv(a.n, {1, 0, 0});
        expectrecord({10, 0, 0}, {1, 0, 0});
        // The offset has length 5, so the normal is (0.6, 0.8, 0) and the centre ends at 15 times
        // that, (9, 12, 0).
        a = spheretest(b, 1, {3, 4, 0}, 5);
        EXPECT_EQ(a.result, 1);
        expectv(a.o, {9, 12, 0}, 1e-5f);
        expectv(a.n, {0.6f, 0.8f, 0}, 1e-6f);
        // Through the centre: pushed along (1, 0, 0).
        a = sweeptest(b, 1, {-20, 0, 0}, {20, 0, 0}, 5);
        EXPECT_EQ(a.result, 1);
        expectv(a.o, {15, 0, 0});
        expectv(a.n, {1, 0, 0});
        expectrecord({10, 0, 0}, {1, 0, 0});
    }
    kq_teventbox *trigger = sphere(2, 0, {0, 0, 0}, 10);
    // Type 2 acts as a sphere for collisions only: as a trigger it never fires, even on a path
    // straight through its centre.
    EXPECT_EQ(kq_eventbox_test(trigger, -20, 0, 0, 20, 0, 0, 5), 0);
}

TEST_F(kq_eventboxcollisiontest, SweptBoxCutsBackAtTheCrossedFace)
{
    kq_teventbox *b = box(kq_eventboxtype_box, 1, {0, 0, 0}, {10, 10, 10});
    // The fields end and n are what the call returns, contact and normal what the record holds.
    // They part in the last row, where the record comes from the sphere test at the end of the
    // sweep while the result and the returned normal say that no face was crossed.
    struct row {
        v3 s, e;
        float r;
        int want;
        v3 end, n, contact, normal;
    } rows[] = {
        // Cut at x = -10, then pushed r out of that face by the sphere test.
        {{-30, 0, 0}, {0, 0, 0}, 2, 1, {-12, 0, 0}, {-1, 0, 0}, {-10, 0, 0}, {-1, 0, 0}},
        {{0, 40, 0}, {0, 5, 0}, 0, 1, {0, 10, 0}, {0, 1, 0}, {0, 10, 0}, {0, 1, 0}},
        // A start on the plane counts as crossing it.
        {{-10, 0, 0}, {0, 0, 0}, 0, 1, {-10, 0, 0}, {-1, 0, 0}, {-10, 0, 0}, {-1, 0, 0}},
        // Inside all along: no face crossed, yet the sphere test moves the end.
        {{-2, 0, 0}, {8, 0, 0}, 5, 0, {15, 0, 0}, entrynormal, {10, 0, 0}, {1, 0, 0}},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.s.x + w.s.y);
        *kq_col3dinfo_get() = sentinel;
        const outcome a = sweeptest(b, 1, w.s, w.e, w.r);
        EXPECT_EQ(a.result, w.want);
        expectv(a.o, w.end);
        expectv(a.n, w.n);
        expectrecord(w.contact, w.normal);
    }
}

// Without a face hit the record still holds the end and the entry normal.
TEST_F(kq_eventboxcollisiontest, SweptMissStillWritesTheRecord)
{
    kq_teventbox *b = box(kq_eventboxtype_box, 1, {0, 0, 0}, {10, 10, 10});
    // The path passes 5 above the top face, out of reach of r = 1. A swept miss therefore can't be
    // told by an untouched record, as a sphere miss can.
    const outcome a = sweeptest(b, 1, {-20, 15, 0}, {20, 15, 0}, 1);
    EXPECT_EQ(a.result, 0);
    expectv(a.o, {20, 15, 0});
    expectv(a.n, entrynormal);
    expectrecord({20, 15, 0}, entrynormal);
}

TEST_F(kq_eventboxcollisiontest, SweptTurnedBoxReturnsWorldPointAndNormal)
{
    kq_teventbox *b = box(kq_eventboxtype_box, 1, {0, 0, 0}, {10, 1, 1}, 0, 2048, 0);
    v3 n;
    kq_math_rotatepoint3d(1, 0, 0, 0, 2048, 0, &n.x, &n.y, &n.z);
    // The sweep runs down the long axis of the box from 30 units out, so it is cut at the half
    // size of 10. Both the point and the normal must come back turned into world space.
    const outcome a = sweeptest(b, 1, {30 * n.x, 0, 30 * n.z}, {0, 0, 0}, 0);
    EXPECT_EQ(a.result, 1);
    expectv(a.o, {10 * n.x, 0, 10 * n.z}, 1e-4f);
    expectv(a.n, n, 1e-6f);
}

TEST_F(kq_eventboxcollisiontest, CountsQueriesAndPrimitives)
{
    kq_teventbox *cube = box(kq_eventboxtype_box, 1, {0, 0, 0}, {10, 10, 10});
    kq_teventbox *ball = sphere(kq_eventboxtype_sphere, 1, {0, 0, 0}, 10);
    kq_teventbox *trigger = box(kq_eventboxtype_box, 0, {0, 0, 0}, {10, 10, 10});
    struct row {
        const char *what;
        // Lambdas without captures convert to this plain function pointer, so the box has to come
        // in as the argument.
        int (*run)(kq_teventbox *);
        kq_teventbox *b;
        int queries, primitives;
    } rows[] = {
        {"box sphere", [](kq_teventbox *x) { return spheretest(x, 1, {12, 0, 0}, 5).result; }, cube, 1, 6},
        {"far sphere", [](kq_teventbox *x) { return spheretest(x, 1, {100, 0, 0}, 5).result; }, cube, 1, 0},
        {"ball sphere", [](kq_teventbox *x) { return spheretest(x, 1, {12, 0, 0}, 5).result; }, ball, 1, 1},
        // The nested sphere test counts as well.
        {"box sweep", [](kq_teventbox *x) { return sweeptest(x, 1, {-30, 0, 0}, {0, 0, 0}, 2).result; }, cube, 2,
         12},
        {"ball sweep", [](kq_teventbox *x) { return sweeptest(x, 1, {-30, 0, 0}, {0, 0, 0}, 2).result; }, ball, 1,
         1},
        {"trigger", [](kq_teventbox *x) { return kq_eventbox_test(x, -30, 0, 0, 30, 0, 0, 1); }, trigger, 1, 0},
    };
    // Only differences are compared, since the rows add to the same totals. A far sphere is
    // dropped before any primitive is counted, and the box sweep's 12 are 6 of its own and 6 from
    // the nested sphere test.
    for (const row &w : rows) {
        const int queries = count(kq_profile_elementnbcollision);
        const int primitives = count(kq_profile_elementnbcolprimitive);
        w.run(w.b);
        EXPECT_EQ(count(kq_profile_elementnbcollision) - queries, w.queries) << w.what;
        EXPECT_EQ(count(kq_profile_elementnbcolprimitive) - primitives, w.primitives) << w.what;
    }
}

} // namespace
