/*
 * Checks the vector side of kq_math: direction angles, rotations, distances, projections, splines
 * and the camera conversions. Most tests walk a table of small cases whose answers can be worked
 * out by hand, and pass points through kq_expectpoint. Many of the functions overwrite their
 * arguments, so the loops copy a case's points before each call. The spline tests compare against
 * a separate double-precision solver, and the camera tests read the global view, which they set to
 * known values. Angles count 8192 units to the turn.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "kq_math.h"
#include "kq_testmathview.h"
#include "kq_view3d.h"

namespace {

constexpr float kq_nan = std::numeric_limits<float>::quiet_NaN();
constexpr float kq_inf = std::numeric_limits<float>::infinity();

struct kq_tpoint {
    float x, y, z;
};

// Compares component by component with an absolute tolerance of 1e-5. That suits points of small
// size; the camera tests, with coordinates in the hundreds, use wider limits of their own.
void kq_expectpoint(kq_tpoint p, kq_tpoint want, const char *what)
{
    EXPECT_NEAR(p.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(p.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(p.z, want.z, 1e-5f) << what;
}

// ---- direction angles ----

struct kq_targumentcase {
    float dx, dy;
    int angle;
};

// atan(0.5) is 604.5 units, the table rounds it to 605.
const kq_targumentcase kq_argumentcases[] = {
    {0, 0, 2048}, {1, 0, 0}, {-1, 0, 4096}, {0, 1, 2048}, {0, -1, 6144}, {1, -0.5f, -605},
    {1, 1, 1024}, {-1, -1, 5120}, {-2, 1, 4096 - 605},
};

TEST(kq_mathgeometry, ArgumentByQuadrant)
{
    for (const auto &c : kq_argumentcases)
        EXPECT_EQ(kq_math_getargument(c.dx, c.dy), c.angle) << c.dx << " " << c.dy;
}

// A direction that is no number gives the NaN angle, INT_MIN; the offsets
// the callers add to it wrap instead of overflowing.
TEST(kq_mathgeometry, NanDirectionsThroughTheCallers)
{
    int angx = 0, angy = 0, angz = 0;
    kq_math_vectortoangle(0, 0, 0, kq_nan, 1, kq_nan, &angx, &angy);
    // The heading is the argument of (dx, dz) plus 2048, so the NaN angle is still recognisable as
    // INT_MIN with that offset.
    EXPECT_EQ(angy, INT_MIN + 2048);
    kq_math_vectortoangle(0, 0, 0, 1, kq_nan, 1, &angx, &angy);
    // INT_MIN - 2048 wrapped round to the top of the range.
    EXPECT_EQ(angx, INT_MAX - 2047);
    kq_math_getangdelta(0, 0, 0, kq_inf, kq_inf, 0, &angx, &angy);
    // Both the height and the horizontal distance are infinite here. Their ratio has no value, and
    // no offset is added on this path.
    EXPECT_EQ(angx, INT_MIN);
    kq_math_normaltoangle(kq_nan, kq_nan, 0, &angx, 0, &angz);
    EXPECT_EQ(angx, INT_MIN + 4096);
    EXPECT_EQ(angz, INT_MIN + 2048);
}

// A target point with the pitch and heading that look at it. Pitch is negative upward, so a target
// straight above gives -2048.
struct kq_tlookcase {
    kq_tpoint target;
    int angx, angy;
};

// From a camera at (1, 2, 3): straight up, straight down, level along +z,
// level along +x, up at 45 degrees.
const kq_tlookcase kq_lookcases[] = {
    {{1, 12, 3}, -2048, 4096}, {{1, -8, 3}, 2048, 4096}, {{1, 2, 13}, 0, 4096},
    {{11, 2, 3}, 0, 2048},     {{1, 12, 13}, -1024, 4096},
};

TEST(kq_mathgeometry, VectorToAngle)
{
    for (const auto &c : kq_lookcases) {
        // Start values that no case expects, so an output left unwritten shows up as a failure.
        int angx = 99, angy = 99;
        kq_math_vectortoangle(1, 2, 3, c.target.x, c.target.y, c.target.z, &angx, &angy);
        EXPECT_EQ(angx, c.angx) << c.target.x << " " << c.target.y << " " << c.target.z;
        EXPECT_EQ(angy, c.angy) << c.target.x << " " << c.target.y << " " << c.target.z;
    }
    // The camera itself: no height, no direction.
    int angx = 0, angy = 0;
    kq_math_vectortoangle(1, 2, 3, 1, 2, 3, &angx, &angy);
    // With no horizontal distance the pitch depends on the height alone, and a height of zero
    // gives the same 2048 as a target straight below.
    EXPECT_EQ(angx, 2048);
    EXPECT_EQ(angy, 4096);
}

TEST(kq_mathgeometry, AngleDelta)
{
    // The same conventions as kq_math_vectortoangle: an offset straight up gives pitch -2048, and
    // an offset along +x gives heading 2048.
    int angx = 0, angy = 0;
    kq_math_getangdelta(0, 0, 0, 0, 10, 0, &angx, &angy);
    EXPECT_EQ(angx, -2048);
    EXPECT_EQ(angy, 4096);
    kq_math_getangdelta(5, 0, 0, 15, 0, 0, &angx, &angy);
    EXPECT_EQ(angx, 0);
    EXPECT_EQ(angy, 2048);
    kq_math_getangdelta(0, 0, 0, 0, 10, 10, &angx, &angy);
    EXPECT_EQ(angx, -1024);
    EXPECT_EQ(angy, 4096);
}

TEST(kq_mathgeometry, NormalToAngleTakesTheHeading)
{
    int angx = 0, angz = 0;
    kq_math_normaltoangle(0, 0, 1, &angx, 0, &angz);
    // The result is not reduced to one turn: 10240 is 8192 + 2048.
    EXPECT_EQ(angx, 10240);
    EXPECT_EQ(angz, 4096);
    kq_math_normaltoangle(1, 0, 0, &angx, 0, &angz);
    EXPECT_EQ(angx, 6144);
    EXPECT_EQ(angz, 6144);
    kq_math_normaltoangle(1, 0, 0, &angx, 2048, &angz);
    EXPECT_EQ(angx, 6144);
    // Turning the heading by 2048 lowers the second angle by the same amount, from 6144 to 4096,
    // and leaves the first alone.
    EXPECT_EQ(angz, 4096);
    // The most negative heading is negated without overflow.
    kq_math_normaltoangle(1, 0, 0, &angx, INT_MIN, &angz);
    EXPECT_EQ(angz, 6144);
}

TEST(kq_mathgeometry, AngleToVectorAndRotation)
{
    // These directions agree with kq_math_vectortoangle: heading 0 looks along -z, 2048 along +x,
    // and a pitch of -2048 looks up.
    kq_tpoint v{};
    kq_math_getangletovector(0, 0, &v.x, &v.y, &v.z);
    kq_expectpoint(v, {0, 0, -1}, "ahead");
    kq_math_getangletovector(0, 2048, &v.x, &v.y, &v.z);
    kq_expectpoint(v, {1, 0, 0}, "quarter turn right");
    kq_math_getangletovector(-2048, 0, &v.x, &v.y, &v.z);
    kq_expectpoint(v, {0, 1, 0}, "up");

    // A quarter turn about each axis in turn fixes the sense of rotation, which a swapped sign
    // would reverse. The last row uses whole turns in both directions, which have to bring the
    // point back.
    struct {
        kq_tpoint in;
        int angx, angy, angz;
        kq_tpoint out;
    } const turns[] = {
        {{1, 2, 3}, 0, 0, 0, {1, 2, 3}},
        {{1, 0, 0}, 0, 0, 2048, {0, -1, 0}},
        {{1, 0, 0}, 0, 2048, 0, {0, 0, 1}},
        {{0, 1, 0}, 2048, 0, 0, {0, 0, -1}},
        {{1, 2, 3}, 8192, -8192, 16384, {1, 2, 3}},
    };
    for (const auto &t : turns) {
        kq_math_rotatepoint3d(t.in.x, t.in.y, t.in.z, t.angx, t.angy, t.angz, &v.x, &v.y, &v.z);
        kq_expectpoint(v, t.out, "rotation");
    }
    // Any three angles keep the length.
    for (int i = 0; i < 200; i++) {
        // The factors carry the angles through negative values and many turns. The vector (3, -4,
        // 12) has length 13, so the expected length is exact.
        int ax = i * 977 - 50000, ay = i * 3001, az = -i * 1237;
        kq_math_rotatepoint3d(3, -4, 12, ax, ay, az, &v.x, &v.y, &v.z);
        ASSERT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 13.0f, 1e-4f) << i;
    }
}

// ---- lengths, products, distances ----

TEST(kq_mathgeometry, LengthsAndProducts)
{
    kq_tpoint v = {0, 0, 0};
    // Dividing by a length of 0 would give NaN, so the zero vector has to come back as it was.
    kq_math_normalizevector(&v.x, &v.y, &v.z);
    kq_expectpoint(v, {0, 0, 0}, "zero");
    v = {0, 3, 4};
    kq_math_normalizevector(&v.x, &v.y, &v.z);
    EXPECT_EQ(v.y, 0.6f);
    EXPECT_EQ(v.z, 0.8f);
    v = {0, -1, 0};
    kq_math_normalizevector(&v.x, &v.y, &v.z);
    EXPECT_EQ(v.y, -1.0f);
    EXPECT_EQ(kq_math_getvectorsquaresize(1, 2, 3), 14.0f);
    EXPECT_EQ(kq_math_getscalarproduct(1, 2, 3, 4, -5, 6), 12.0f);
    // Takes three points, not two vectors, and the order of the points sets the sign.
    kq_math_getcrossproduct(0, 0, 0, 1, 0, 0, 1, 1, 0, &v.x, &v.y, &v.z);
    kq_expectpoint(v, {0, 0, 1}, "counter-clockwise in xy");
    // The edges have lengths 2 and 3 and meet at a right angle, so the product has length 6. A
    // normalised result would have length 1.
    kq_math_getcrossproduct(5, 5, 5, 7, 5, 5, 7, 5, 8, &v.x, &v.y, &v.z);
    kq_expectpoint(v, {0, -6, 0}, "not normalised");
}

// One row drives any of three functions, since all take nine floats. For the line and segment
// functions a and b are two points; for the plane function a is a point on the plane and b its
// normal.
struct kq_tdistcase {
    const char *name;
    float (*f)(float, float, float, float, float, float, float, float, float);
    kq_tpoint p, a, b;
    float dist;
};

// The plane rows use normals of length 2 and 1 with the same answer of 4, so the normal's length
// must be divided out, and a point below the plane still gives a positive distance. A line or
// segment of no length falls back to the distance from its single point.
const kq_tdistcase kq_distcases[] = {
    {"line", kq_math_getdistpointline, {0, 5, 0}, {-1, 0, 0}, {1, 0, 0}, 5},
    {"line beyond its points", kq_math_getdistpointline, {10, 3, 0}, {-1, 0, 0}, {1, 0, 0}, 3},
    {"line of no length", kq_math_getdistpointline, {1, 2, 8}, {1, 2, 3}, {1, 2, 3}, 5},
    {"segment past its end", kq_math_getdistpointsegment, {5, 0, 0}, {0, 0, 0}, {1, 0, 0}, 4},
    {"segment before its start", kq_math_getdistpointsegment, {-3, 4, 0}, {0, 0, 0}, {1, 0, 0}, 5},
    {"segment inside", kq_math_getdistpointsegment, {0.5f, 2, 0}, {0, 0, 0}, {1, 0, 0}, 2},
    {"segment of no length", kq_math_getdistpointsegment, {4, 6, 3}, {1, 2, 3}, {1, 2, 3}, 5},
    {"plane above", kq_math_getdistpointplane, {1, 7, 2}, {0, 3, 0}, {0, 2, 0}, 4},
    {"plane below", kq_math_getdistpointplane, {1, -1, 2}, {9, 3, 9}, {0, -1, 0}, 4},
    {"plane without normal", kq_math_getdistpointplane, {1, -1, 2}, {9, 3, 9}, {0, 0, 0}, 0},
};

TEST(kq_mathgeometry, PointDistances)
{
    EXPECT_EQ(kq_math_getdistpoint(1, 2, 3, 4, 6, 3), 5.0f);
    for (const auto &c : kq_distcases)
        EXPECT_FLOAT_EQ(c.f(c.p.x, c.p.y, c.p.z, c.a.x, c.a.y, c.a.z, c.b.x, c.b.y, c.b.z), c.dist) << c.name;
}

// Two segments, src and dst, with two expected distances: one for the endless lines through them
// and one for the segments. Below, s is the position along src and t along dst, each 0 at the
// first point and 1 at the second.
struct kq_tpaircase {
    const char *name;
    kq_tpoint src0, src1, dst0, dst1;
    float line, segment;
};

// The segment measure leaves a segment by an endpoint chosen by the other
// parameter against 0.5, not by the nearest point: (3, 0, 1) is sqrt 5 from
// the end (1, 0, 0), but the rule measures to (3, 1, 1).
const kq_tpaircase kq_paircases[] = {
    {"parallel", {0, 0, 0}, {1, 0, 0}, {0, 3, 4}, {2, 3, 4}, 5, 5},
    {"skew, both inside", {-1, 0, 0}, {1, 0, 0}, {0, -1, 5}, {0, 1, 5}, 5, 5},
    {"crossing", {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, 0, 0},
    {"past src1, t at one half", {0, 0, 0}, {1, 0, 0}, {2, -1, 1}, {4, 1, 1}, 1, std::sqrt(11.0f)},
    {"past src1, t below one half", {0, 0, 0}, {1, 0, 0}, {3, -1, 1}, {3, 3, 1}, 1, std::sqrt(6.0f)},
    {"before src0, t at one half", {0, 0, 0}, {1, 0, 0}, {-4, -1, 1}, {-2, 1, 1}, 1, std::sqrt(6.0f)},
    {"before src0, t below one half", {0, 0, 0}, {1, 0, 0}, {-3, -1, 1}, {-3, 3, 1}, 1, std::sqrt(11.0f)},
    {"before dst0, s above one half", {0, 0, 0}, {1, 0, 0}, {0.75f, 1, 2}, {0.75f, 3, 2}, 2, 2.25f},
    {"past dst1, s below one half", {0, 0, 0}, {1, 0, 0}, {0.25f, -3, 2}, {0.25f, -1, 2}, 2, 2.25f},
};

TEST(kq_mathgeometry, LineAndSegmentDistances)
{
    // Each row goes through both functions, because they agree while the nearest points lie inside
    // both segments and differ once one falls outside. In the row past src1 with t at one half,
    // the line distance is 1, but the segment distance runs from (1, 0, 0) to dst1 (4, 1, 1), the
    // root of 9 + 1 + 1.
    for (const auto &c : kq_paircases) {
        EXPECT_FLOAT_EQ(kq_math_getdistline(c.src0.x, c.src0.y, c.src0.z, c.src1.x, c.src1.y, c.src1.z, c.dst0.x,
                                            c.dst0.y, c.dst0.z, c.dst1.x, c.dst1.y, c.dst1.z),
                        c.line)
            << c.name;
        EXPECT_FLOAT_EQ(kq_math_getdistsegment(c.src0.x, c.src0.y, c.src0.z, c.src1.x, c.src1.y, c.src1.z,
                                               c.dst0.x, c.dst0.y, c.dst0.z, c.dst1.x, c.dst1.y, c.dst1.z),
                        c.segment)
            << c.name;
    }
}

// ---- projections ----

TEST(kq_mathgeometry, PointOntoSegmentAndPlane)
{
    // The return value is the position along the segment, held between 0 and 1: the point at x =
    // 20 over a segment ending at 10 gives 1. A segment of no length has no such position and
    // reports 0.5.
    struct {
        kq_tpoint p, a, b;
        kq_tpoint foot;
        float t;
    } const cases[] = {
        {{7, 8, 9}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, 0.5f},
        {{5, 3, 0}, {0, 0, 0}, {10, 0, 0}, {5, 0, 0}, 0.5f},
        {{20, 1, 0}, {0, 0, 0}, {10, 0, 0}, {10, 0, 0}, 1.0f},
        {{-4, 1, 0}, {0, 0, 0}, {10, 0, 0}, {0, 0, 0}, 0.0f},
    };
    for (const auto &c : cases) {
        // A copy, because the function moves the point onto the segment in place.
        kq_tpoint p = c.p;
        EXPECT_EQ(kq_math_projectpointtosegment(&p.x, &p.y, &p.z, c.a.x, c.a.y, c.a.z, c.b.x, c.b.y, c.b.z), c.t);
        kq_expectpoint(p, c.foot, "segment");
    }
    kq_tpoint p = {1, 7, 2};
    kq_math_projectpointtoplane(&p.x, &p.y, &p.z, 0, 3, 0, 0, 2, 0);
    kq_expectpoint(p, {1, 3, 2}, "plane");
    p = {1, 7, 2};
    // A zero normal defines no plane, so the point has to stay where it is.
    kq_math_projectpointtoplane(&p.x, &p.y, &p.z, 0, 3, 0, 0, 0, 0);
    kq_expectpoint(p, {1, 7, 2}, "plane without normal");
}

TEST(kq_mathgeometry, LineOntoPlane)
{
    // The returned r is the crossing's position measured from p1 in lengths of p1 to p2. Going
    // from y = 5 to y = 4 with the plane at y = 3 gives 2, a crossing beyond p2. Parallel lines
    // return 0 and keep p2. A p1 on the plane returns 0.00001, so a caller can tell it from the
    // parallel case.
    struct {
        const char *name;
        kq_tpoint p1, p2, normal;
        float r;
        kq_tpoint out;
    } const cases[] = {
        {"crossing halfway", {0, 5, 0}, {0, 1, 0}, {0, 1, 0}, 0.5f, {0, 3, 0}},
        {"normal of any length", {0, 5, 0}, {0, 1, 0}, {0, -10, 0}, 0.5f, {0, 3, 0}},
        {"crossing past P2", {0, 5, 0}, {0, 4, 0}, {0, 1, 0}, 2.0f, {0, 3, 0}},
        {"parallel", {0, 5, 0}, {4, 5, 1}, {0, 1, 0}, 0.0f, {4, 5, 1}},
        {"P1 on the plane", {2, 3, 2}, {0, 1, 0}, {0, 1, 0}, 0.00001f, {2, 3, 2}},
    };
    for (const auto &c : cases) {
        kq_tpoint p = c.p2;
        // The plane passes through (7, 3, -9), and since the normals point along y, its x and z
        // must not affect the answer.
        EXPECT_EQ(kq_math_projectlinetoplane(c.p1.x, c.p1.y, c.p1.z, &p.x, &p.y, &p.z, 7, 3, -9, c.normal.x,
                                             c.normal.y, c.normal.z),
                  c.r)
            << c.name;
        kq_expectpoint(p, c.out, c.name);
    }
}

TEST(kq_mathgeometry, SegmentOntoPlane)
{
    // Here the end is held to the segment, unlike the endless line above. A segment pointing away
    // collapses to its start, and a parallel one gives its midpoint, (1, 5, 2) halfway from (0, 5,
    // 0) to (2, 5, 4).
    struct {
        const char *name;
        kq_tpoint p0, p1;
        kq_tpoint end, plane;
    } const cases[] = {
        {"crossing", {0, 7, 0}, {4, -1, 0}, {2, 3, 0}, {2, 3, 0}},
        {"ends before the plane", {0, 10, 0}, {1, 5, 0}, {1, 5, 0}, {1, 3, 0}},
        {"points away", {0, 5, 0}, {1, 9, 0}, {0, 5, 0}, {0, 3, 0}},
        {"parallel", {0, 5, 0}, {2, 5, 4}, {1, 5, 2}, {1, 3, 2}},
    };
    for (const auto &c : cases) {
        // q serves both ways: it goes in as a point on the plane and comes back as the foot of the
        // chosen end on that plane. It therefore has to be set afresh for each case.
        kq_tpoint p = c.p1, q = {7, 3, -9};
        kq_math_projectsegmenttoplane(c.p0.x, c.p0.y, c.p0.z, &p.x, &p.y, &p.z, &q.x, &q.y, &q.z, 0, 2, 0);
        kq_expectpoint(p, c.end, c.name);
        kq_expectpoint(q, c.plane, c.name);
    }
}

TEST(kq_mathgeometry, LineOntoLineAndSegmentOntoSegment)
{
    // The expected points match the distance rule of kq_paircases. Before dst0 with s at 0.25, the
    // line version gives (0.25, 0, 0), but the segment version goes to src0 and dst0, since s lies
    // below one half. Parallel lines have no single nearest pair, so both midpoints are taken.
    struct {
        const char *name;
        kq_tpoint src0, src1, dst0, dst1;
        kq_tpoint line1, linedst1, seg1, segdst1;
    } const cases[] = {
        {"skew, both inside", {-1, 0, 0}, {1, 0, 0}, {0, -1, 5}, {0, 1, 5},
         {0, 0, 0}, {0, 0, 5}, {0, 0, 0}, {0, 0, 5}},
        {"parallel: midpoints", {0, 0, 0}, {2, 0, 0}, {0, 3, 4}, {4, 3, 4},
         {1, 0, 0}, {2, 3, 4}, {1, 0, 0}, {2, 3, 4}},
        {"before src0, t at one half", {0, 0, 0}, {1, 0, 0}, {-4, -1, 1}, {-2, 1, 1},
         {-3, 0, 0}, {-3, 0, 1}, {0, 0, 0}, {-2, 1, 1}},
        {"before src0, t below one half", {0, 0, 0}, {1, 0, 0}, {-3, -1, 1}, {-3, 3, 1},
         {-3, 0, 0}, {-3, 0, 1}, {0, 0, 0}, {-3, -1, 1}},
        {"past src1, t below one half", {0, 0, 0}, {1, 0, 0}, {3, -1, 1}, {3, 3, 1},
         {3, 0, 0}, {3, 0, 1}, {1, 0, 0}, {3, -1, 1}},
        {"before dst0, s below one half", {0, 0, 0}, {1, 0, 0}, {0.25f, 1, 2}, {0.25f, 3, 2},
         {0.25f, 0, 0}, {0.25f, 0, 2}, {0, 0, 0}, {0.25f, 1, 2}},
        {"past dst1, s above one half", {0, 0, 0}, {1, 0, 0}, {0.75f, -3, 2}, {0.75f, -1, 2},
         {0.75f, 0, 0}, {0.75f, 0, 2}, {1, 0, 0}, {0.75f, -1, 2}},
    };
    for (const auto &c : cases) {
        kq_tpoint a = c.src1, b = c.dst1;
        kq_math_projectlinetoline(c.src0.x, c.src0.y, c.src0.z, &a.x, &a.y, &a.z, c.dst0.x, c.dst0.y, c.dst0.z,
                                  &b.x, &b.y, &b.z);
        kq_expectpoint(a, c.line1, c.name);
        kq_expectpoint(b, c.linedst1, c.name);
        // The line call has overwritten both ends, so they are reset before the segment call reads
        // them as input.
        a = c.src1;
        b = c.dst1;
        kq_math_projectsegmenttosegment(c.src0.x, c.src0.y, c.src0.z, &a.x, &a.y, &a.z, c.dst0.x, c.dst0.y,
                                        c.dst0.z, &b.x, &b.y, &b.z);
        kq_expectpoint(a, c.seg1, c.name);
        kq_expectpoint(b, c.segdst1, c.name);
    }
}

// ---- reflection map, ballistics ----

TEST(kq_mathgeometry, FaceRefMapChoosesThePlaneOfTheNormal)
{
    // Two map coordinates for each of the three corners. A reflection component from -1 to 1 is
    // scaled to 0 to 254 around the middle value 127, and the plane is chosen by the triangle's
    // largest normal component.
    float c[6];
    // Normal -y: (r.x, r.z). An eye straight above corner 0 reflects to -y.
    kq_math_facerefmap(0, 5, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5]);
    EXPECT_NEAR(c[0], 127.0f, 1e-4f);
    EXPECT_NEAR(c[1], 127.0f, 1e-4f);
    // From corner 1 the eye lies in direction (-1, 5, 0) / sqrt(26). Mirroring flips y and leaves
    // x at -1 / sqrt(26), which puts the coordinate below the middle.
    EXPECT_NEAR(c[2], 127.0f - 127.0f / std::sqrt(26.0f), 1e-4f);
    EXPECT_NEAR(c[3], 127.0f, 1e-4f);
    // Normal +x: (r.z, r.y); the eye (3, 0, 4) from corner 0 reflects to (-0.6, 0, 0.8).
    kq_math_facerefmap(3, 0, 4, 0, 0, 0, 0, 1, 0, 0, 1, 1, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5]);
    // 0.8 * 127 + 127 is 228.6, taken from r.z. Reading r.x instead would give 50.8.
    EXPECT_NEAR(c[0], 0.8f * 127 + 127, 1e-4f);
    EXPECT_NEAR(c[1], 127.0f, 1e-4f);
    // Normal +z: (r.x, r.y).
    kq_math_facerefmap(0, 3, 4, 0, 0, 0, 1, 0, 0, 1, 1, 0, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5]);
    EXPECT_NEAR(c[0], 127.0f, 1e-4f);
    EXPECT_NEAR(c[1], 0.6f * 127 + 127, 1e-4f);
    // |Nx| = |Ny| above |Nz| counts as x: (r.z, r.y) of r = -N.
    kq_math_facerefmap(1, 1, 0, 0, 0, 0, 0, 0, 1, 1, -1, 1, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5]);
    // Had the tie gone to y, the first coordinate would come from r.x and be about 37.2, so these
    // two checks tell the choices apart.
    EXPECT_NEAR(c[0], 127.0f, 1e-4f);
    EXPECT_NEAR(c[1], 127.0f - 127.0f * std::sqrt(0.5f), 1e-4f);
    // A triangle of no area and an eye on a corner give no NaN.
    kq_math_facerefmap(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5]);
    for (float v : c)
        EXPECT_EQ(v, 127.0f);
}

TEST(kq_mathgeometry, GravityAdvancesTheCountAndRebounds)
{
    int count = 10;
    // The position uses the count as it was before the call: (5 - 3) * 10 + 100 is 120. The step
    // of 2 is added afterwards and shows in the next line.
    EXPECT_EQ(kq_math_getgravity(100, 3, &count, 0.5f, 2), (0.5f * 10 - 3) * 10 + 100);
    EXPECT_EQ(count, 12);
    count = INT_MAX;
    // Adding 1 to INT_MAX has to wrap round instead of being signed overflow.
    kq_math_getgravity(0, 0, &count, 1, 1);
    EXPECT_EQ(count, INT_MIN);

    kq_tpoint v = {1, -2, 3};
    kq_math_getrebound(&v.x, &v.y, &v.z, 0, 1, 0);
    kq_expectpoint(v, {1, 2, 3}, "floor");
    // Starts from the vector the floor has just turned to (1, 2, 3), so the zero normal must
    // change nothing.
    kq_math_getrebound(&v.x, &v.y, &v.z, 0, 0, 0);
    kq_expectpoint(v, {1, 2, 3}, "no plane");
}

// ---- splines ----

// The unit-spaced system with zero end slopes, solved in double precision.
std::vector<double> kq_solvesecondderivatives(const std::vector<double> &y)
{
    // Needs at least two values, because the end rows read y[1] and y[n - 2]. The unknowns are the
    // second derivatives at the keys.
    const size_t n = y.size();
    std::vector<double> lower(n, 1), diag(n, 4), upper(n, 1), rhs(n);
    // The end rows hold the condition of zero slope, 2 * M0 + M1 = 6 * (y1 - y0) and its mirror
    // image, which is why their diagonal is 2 and not 4.
    diag[0] = diag[n - 1] = 2;
    rhs[0] = 6 * (y[1] - y[0]);
    rhs[n - 1] = 6 * (y[n - 2] - y[n - 1]);
    for (size_t i = 1; i + 1 < n; i++)
        rhs[i] = 6 * (y[i - 1] - 2 * y[i] + y[i + 1]);
    // Removes the lower diagonal from top to bottom. Each row uses the already reduced row above
    // it, so the order cannot be turned round. The diagonal outweighs its neighbours, so no
    // division meets a zero.
    for (size_t i = 1; i < n; i++) {
        double f = lower[i] / diag[i - 1];
        diag[i] -= f * upper[i - 1];
        rhs[i] -= f * rhs[i - 1];
    }
    std::vector<double> m(n);
    m[n - 1] = rhs[n - 1] / diag[n - 1];
    // The decrement in the condition visits n - 2 down to 0 and stops there, which an unsigned
    // counter tested with i >= 0 could not do.
    for (size_t i = n - 1; i-- > 0;)
        m[i] = (rhs[i] - upper[i] * m[i + 1]) / diag[i];
    return m;
}

TEST(kq_mathspline, CoefficientsSolveTheSystem)
{
    const float y[6] = {0, 3, -1, 4, 2, 5};
    float b[6], c[6], d[6];
    kq_math_getsplinecoef(6, y, b, c, d);
    std::vector<double> m = kq_solvesecondderivatives({0, 3, -1, 4, 2, 5});
    // Starts at 1 because the coefficients at index i describe the piece between keys i - 1 and i,
    // as d * u^3 + c * u^2 + b * u + y[i] with u from -1 to 0. Entry 0 belongs to no piece and is
    // not checked.
    for (int i = 1; i < 6; i++) {
        EXPECT_NEAR(c[i], m[i] / 2, 1e-4) << i;
        EXPECT_NEAR(d[i], (m[i] - m[i - 1]) / 6, 1e-4) << i;
        EXPECT_NEAR(b[i], y[i] - y[i - 1] + (2 * m[i] + m[i - 1]) / 6, 1e-4) << i;
        // The cubic runs from key i - 1 at u = -1 to key i at u = 0.
        EXPECT_NEAR(-d[i] + c[i] - b[i] + y[i], y[i - 1], 1e-4) << i;
    }
    // Zero slope at both ends: v'(-1) of the first cubic, v'(0) of the last.
    EXPECT_NEAR(3 * d[1] - 2 * c[1] + b[1], 0, 1e-4);
    EXPECT_NEAR(b[5], 0, 1e-4);
}

TEST(kq_mathspline, TwoKeysUseTheSecondRowTwice)
{
    // For these two keys kq_solvesecondderivatives would give 12 and -12, while the values pinned
    // here are 12.375 and -12.75. The case is therefore checked against literal numbers and not
    // against the solver.
    const float y[2] = {1, 3};
    float b[2], c[2], d[2];
    kq_math_getsplinecoef(2, y, b, c, d);
    // M0 = 6.1875 delta, M1 = -6.375 delta with delta 2.
    EXPECT_FLOAT_EQ(c[1], -6.375f);
    EXPECT_FLOAT_EQ(d[1], (-12.75f - 12.375f) / 6);
    EXPECT_FLOAT_EQ(b[1], 2 + (2 * -12.75f + 12.375f) / 6);
}

TEST(kq_mathspline, ZeroPivotRightSideStaysFinite)
{
    // r0 and r1 are 0: their second derivatives come out as 0, not 0 / 0.
    const float y[4] = {0, 0, 0, 1};
    float b[4], c[4], d[4];
    kq_math_getsplinecoef(4, y, b, c, d);
    for (int i = 1; i < 4; i++) {
        // 0 / 0 would give NaN in one coefficient and spread to the others through the
        // substitution, so all three are checked for each piece.
        EXPECT_TRUE(std::isfinite(b[i]) && std::isfinite(c[i]) && std::isfinite(d[i])) << i;
    }
    EXPECT_EQ(c[1], 0.0f);
    EXPECT_EQ(d[1], 0.0f);
    // The last piece must still start at the value of the key before it, so the special treatment
    // of zeros has not broken the join.
    EXPECT_NEAR(-d[3] + c[3] - b[3] + y[3], y[2], 1e-5);
}

TEST(kq_mathspline, RefusesWhatItCannotRead)
{
    float b[2] = {7, 7}, c[2] = {7, 7}, d[2] = {7, 7};
    const float one[1] = {1};
    kq_math_getsplinecoef(1, one, b, c, d);
    kq_math_getsplinecoef(0, one, b, c, d);
    kq_math_getsplinecoef(-3, one, b, c, d);
    kq_math_getsplinecoef(2, nullptr, b, c, d);
    // The array one holds a single value although the count says 2. The null argument has to be
    // noticed before the values are read.
    kq_math_getsplinecoef(2, one, nullptr, c, d);
    // The first entries still hold 7 each, so none of the refused calls wrote to them.
    EXPECT_EQ(b[0] + c[0] + d[0], 21.0f);

    const int keys[2] = {0, 10};
    const float vals[2] = {1, 2};
    float dest[4] = {7, 7, 7, 7};
    kq_math_getspline(0, keys, vals, 4, dest);
    kq_math_getspline(-1, keys, vals, 4, dest);
    kq_math_getspline(2, keys, vals, -1, dest);
    kq_math_getspline(2, nullptr, vals, 4, dest);
    kq_math_getspline(2, keys, nullptr, 4, dest);
    kq_math_getspline(2, keys, vals, 4, nullptr);
    // There are only two keys, so a count this large must be refused before any key is read or
    // memory sized from it.
    kq_math_getspline(INT_MAX, keys, vals, 4, dest);
    for (float v : dest)
        EXPECT_EQ(v, 7.0f);
}

TEST(kq_mathspline, FramesFromTheKeys)
{
    float dest[16];
    const int one[1] = {5};
    const float onev[1] = {4.5f};
    kq_math_getspline(1, one, onev, 16, dest);
    for (float v : dest)
        EXPECT_EQ(v, 4.5f);

    // Frames from the last key on repeat frame 9.
    const int keys[2] = {0, 10};
    const float vals[2] = {1, 3};
    kq_math_getspline(2, keys, vals, 16, dest);
    EXPECT_NEAR(dest[0], 1.0f, 1e-5f);
    for (int f = 10; f < 16; f++)
        EXPECT_EQ(dest[f], dest[9]) << f;
    // The last key's value is not reached at frame 9, and the frames after it copy frame 9, so
    // they do not equal 3 either.
    EXPECT_NE(dest[9], 3.0f);
    for (int f = 1; f < 10; f++)
        EXPECT_GT(dest[f], dest[f - 1]) << f;

    // Before the first key: its value; equal key times add no frame; a
    // segment of any length spans its two keys.
    const int k3[4] = {3, 5, 5, 9};
    const float v3[4] = {2, 6, -1, 0};
    // Clears what the two calls above left behind, so a frame that is not written cannot pass by
    // chance.
    for (float &v : dest)
        v = 99;
    kq_math_getspline(4, k3, v3, 12, dest);
    for (int f = 0; f < 3; f++)
        EXPECT_EQ(dest[f], 2.0f) << f;
    EXPECT_NEAR(dest[3], 2.0f, 1e-5f);
    EXPECT_NEAR(dest[5], -1.0f, 1e-5f);
    for (int f = 9; f < 12; f++)
        EXPECT_EQ(dest[f], dest[8]) << f;

    // Fewer frames than keys cover: nothing past nbframe is written.
    float small[3] = {0, 0, 0};
    kq_math_getspline(2, keys, vals, 2, small);
    EXPECT_NEAR(small[0], 1.0f, 1e-5f);
    // The third element lies past the two frames asked for and keeps its 0.
    EXPECT_EQ(small[2], 0.0f);
}

TEST(kq_mathspline, NegativeAndHugeKeyTimesWriteOnlyTheirFrames)
{
    // Keys before frame 0 wrote in front of the array; a key far out
    // walked billions of frames.
    float dest[6] = {9, 9, 9, 9, 9, 9};
    const int keys[3] = {-4, 4, INT_MAX};
    const float vals[3] = {0, 8, 8};
    kq_math_getspline(3, keys, vals, 6, dest);
    float full[12];
    // The same first piece, moved to start at frame 0. The curve depends on the values and on each
    // piece's length in frames, so frame f in dest must equal frame f + 4 here. The last key time
    // does not affect the frames compared.
    const int shifted[3] = {0, 8, 20};
    kq_math_getspline(3, shifted, vals, 12, full);
    for (int f = 0; f < 4; f++)
        EXPECT_EQ(dest[f], full[f + 4]) << f;
    // Frame 4 is the second key itself. Frame 5 is one frame into a piece more than two billion
    // frames long, so the value has hardly moved from 8.
    EXPECT_NEAR(dest[4], 8.0f, 1e-4f);
    EXPECT_NEAR(dest[5], 8.0f, 1e-4f);
    const int before[2] = {-10, -2};
    // dest[4] and dest[5] are still close to 8 from the first call, so the zeros checked below
    // must have been written by this one.
    kq_math_getspline(2, before, vals, 6, dest);
    for (float v : dest)
        EXPECT_EQ(v, 0.0f);
}

} // namespace

namespace {

// ---- camera projections, through a view the test sets ----

class kq_mathcamera : public ::testing::Test {
protected:
    // Built anew for each test of the fixture. The scale at depth z is 1 / (z * 0.002), so at
    // depth 1 one world unit covers 500 screen units.
    kq_testmathview view{0.002f};
};

const kq_tmatrix kq_identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};

TEST_F(kq_mathcamera, CameraSpaceFromThePosition)
{
    // A permutation and not a symmetric matrix, so rows and columns cannot be confused. The offset
    // (3, 4, 5) from the camera becomes (4, 5, 3) by rows but would be (5, 3, 4) by columns.
    const kq_tmatrix turn = {{0, 1, 0, 0, 0, 1, 1, 0, 0}};
    kq_tpoint p = {4, 6, 8};
    kq_math_projectpointtocamera3d(1, 2, 3, &turn, &p.x, &p.y, &p.z);
    kq_expectpoint(p, {4, 5, 3}, "camera3d");
    p = {4, 6, 8};
    // All three functions run on the same point, and the single check after them covers them
    // together.
    kq_math_projectpointtocamera3d(1, 2, 3, nullptr, &p.x, &p.y, &p.z);
    kq_math_projectpointtocamera2d(1, 2, 3, nullptr, &p.x, &p.y, &p.z);
    kq_math_convert3dtoscreen2d(1, 2, 3, nullptr, &p.x, &p.y, &p.z);
    kq_expectpoint(p, {4, 6, 8}, "null matrix");
}

TEST_F(kq_mathcamera, ScreenPointsByDepth)
{
    // In the far row the scale is 1 / (100 * 0.002) = 5, so (10, 20) becomes (50, 100). Adding the
    // projection centre (320, 240) gives (370, 340), and adding half the clip gives (369.5,
    // 339.5).
    struct {
        const char *name;
        kq_tpoint in;
        kq_tpoint camera2d, screen;
    } const cases[] = {
        // About the projection centre; convert3dtoscreen2d about half the clip.
        {"far", {10, 20, 100}, {370, 340, 100}, {369.5f, 339.5f, 100}},
        {"depth 1", {1, 2, 1}, {820, 1240, 1}, {819.5f, 1239.5f, 1}},
        // Below depth 1 the scale is that of depth 1, and no offset is added
        // to the screen conversion.
        {"depth one half", {10, 20, 0.5f}, {5320, 10240, 0.5f}, {5000, 10000, 0.5f}},
        {"behind", {1, 2, -5}, {820, 1240, -5}, {500, 1000, -5}},
    };
    for (const auto &c : cases) {
        // Adds the camera position passed below, so that after its subtraction the identity matrix
        // leaves exactly the coordinates in the table.
        kq_tpoint p = {c.in.x + 7, c.in.y - 3, c.in.z + 2};
        kq_math_projectpointtocamera2d(7, -3, 2, &kq_identity, &p.x, &p.y, &p.z);
        EXPECT_NEAR(p.x, c.camera2d.x, 1e-2f) << c.name;
        EXPECT_NEAR(p.y, c.camera2d.y, 1e-2f) << c.name;
        EXPECT_EQ(p.z, c.camera2d.z) << c.name;
        p = {c.in.x + 7, c.in.y - 3, c.in.z + 2};
        kq_math_convert3dtoscreen2d(7, -3, 2, &kq_identity, &p.x, &p.y, &p.z);
        EXPECT_NEAR(p.x, c.screen.x, 1e-2f) << c.name;
        EXPECT_NEAR(p.y, c.screen.y, 1e-2f) << c.name;
        EXPECT_EQ(p.z, c.screen.z) << c.name;
    }
    // The clip width of a rectangle spanning every int is taken without
    // overflowing.
    ptr_teng3dview.clipxmin = INT_MIN;
    ptr_teng3dview.clipxmax = INT_MAX;
    // With x = 0 in camera space, the result is the offset alone: half of a width of 2^32 - 1,
    // which as a float is 2147483648.
    kq_tpoint p = {0, 0, 10};
    kq_math_convert3dtoscreen2d(0, 0, 0, &kq_identity, &p.x, &p.y, &p.z);
    EXPECT_EQ(p.x, 2147483648.0f);
}

// The camera matrix that looks the way invertcamera2d turns: rows are the
// rotated axes, x and z mirrored so that depth grows ahead of the camera.
kq_tmatrix kq_cameramatrix(int angx, int angy)
{
    kq_tmatrix m{};
    const float sign[3] = {-1, 1, -1};
    // Turns each unit axis with the function under test and stores it as one row. Without the two
    // mirrored rows a point ahead, along -z, would get a negative depth.
    for (int r = 0; r < 3; r++) {
        float e[3] = {r == 0 ? 1.0f : 0.0f, r == 1 ? 1.0f : 0.0f, r == 2 ? 1.0f : 0.0f};
        float v[3];
        kq_math_rotatepoint3d(e[0], e[1], e[2], angx, angy, 0, &v[0], &v[1], &v[2]);
        for (int c = 0; c < 3; c++)
            m.cell[3 * r + c] = sign[r] * v[c];
    }
    return m;
}

TEST_F(kq_mathcamera, InvertCameraTakesTheScreenPointBack)
{
    for (int i = 0; i < 60; i++) {
        // The pitch stays within -2000 to 1999, short of straight up or down at 2048, while the
        // heading runs through many turns.
        const int angx = (i * 523) % 4000 - 2000, angy = i * 1777;
        const kq_tpoint pos = {static_cast<float>(i) - 30, 5, -2.5f * static_cast<float>(i)};
        const kq_tmatrix m = kq_cameramatrix(angx, angy);
        // A point ahead of the camera, at depth 50 .. 110.
        float gx, gy, gz;
        kq_math_getangletovector(angx, angy, &gx, &gy, &gz);
        const float depth = 50.0f + static_cast<float>(i);
        // The small offsets move the point off the line of sight. Without them the screen offsets
        // would stay near the centre and their scaling would hardly be tested.
        kq_tpoint world = {pos.x + gx * depth + static_cast<float>(i % 7) - 3, pos.y + gy * depth + 2,
                           pos.z + gz * depth - static_cast<float>(i % 5)};
        kq_tpoint p = world;
        kq_math_convert3dtoscreen2d(pos.x, pos.y, pos.z, &m, &p.x, &p.y, &p.z);
        // At depth 1 or less the screen conversion changes its scale or offset, and the way back
        // would not return the same point.
        ASSERT_GT(p.z, 1.0f) << i;
        kq_math_invertcamera2d(pos.x, pos.y, pos.z, angx, angy, 0, &p.x, &p.y, &p.z);
        // One screen unit spans depth * 0.002 in the world, so this tolerance is one screen unit,
        // for example 0.1 at depth 50.
        ASSERT_NEAR(p.x, world.x, 2e-3f * depth) << i;
        ASSERT_NEAR(p.y, world.y, 2e-3f * depth) << i;
        ASSERT_NEAR(p.z, world.z, 2e-3f * depth) << i;
    }
}

// A plain TEST, since the fixture would install a view first. It has its own suite name because
// GoogleTest does not let TEST and TEST_F share one.
TEST(kq_mathcameraunset, InvertCameraWithoutAPipelineLooksStraightAhead)
{
    // No factor before an install: the screen offsets vanish and the point
    // lies depth ahead of the camera.
    const kq_teng3dview before = ptr_teng3dview;
    ptr_teng3dview = kq_teng3dview{};
    kq_tpoint p = {100, 100, 10};
    // With a factor of 0 the offset of 100 shrinks to nothing, and the depth of 10 along -z takes
    // the point from z = 3 to -7.
    kq_math_invertcamera2d(1, 2, 3, 0, 0, 0, &p.x, &p.y, &p.z);
    kq_expectpoint(p, {1, 2, -7}, "ahead");
    p = {100, 100, 10};
    kq_math_invertcamera2d(1, 2, 3, 0, 2048, 0, &p.x, &p.y, &p.z);
    kq_expectpoint(p, {11, 2, 3}, "turned right");
    // Puts the saved view back for tests that run later in the same process. The checks above go
    // through EXPECT and so cannot leave early.
    ptr_teng3dview = before;
}

} // namespace
