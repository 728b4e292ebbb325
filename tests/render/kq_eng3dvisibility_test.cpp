#include <gtest/gtest.h>

#include <cmath>

#include "kq_eng3d.h"
#include "kq_testview.h"
#include "kq_testpipeline.h"

namespace {

// Clip 0 .. 639 x 0 .. 479, far 1000, centre (320, 240), depth 64 at scale 1.
class kq_eng3dvisibility : public ::testing::Test {
protected:
    kq_testview view;
};

const kq_tmatrix identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
// Looks down -z: (x, y, z) -> (-x, y, -z).
const kq_tmatrix behind = {{-1, 0, 0, 0, 1, 0, 0, 0, -1}};

TEST_F(kq_eng3dvisibility, SpheresAgainstTheView)
{
    const float nan = NAN;
    const struct {
        float x, y, z, r;
        const kq_tmatrix *matrix;
        int want;
    } cases[] = {
        {0, 0, 0.5f, 1, nullptr, 0x18000},     {0, 0, -1.5f, 1, nullptr, 0},
        {0, 0, 100, 1, nullptr, 0x10000},      {-480, 0, 100, 10, nullptr, 0x12000},
        {0, 400, 100, 10, nullptr, 0x14000},   {-600, 0, 100, 10, nullptr, 0},
        {0, 0, 995, 10, nullptr, 0x18000},     {0, 0, 1011, 10, nullptr, 0},
        {0, 0, -100, 1, &behind, 0x10000},     {0, 0, 100, 1, &behind, 0},
        {nan, 0, 100, 1, nullptr, 0},          {0, 0, 100, nan, nullptr, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kq_eng3d_checkspherevisibility(0, 0, 0, c.matrix, c.x, c.y, c.z, c.r), c.want)
            << c.x << " " << c.y << " " << c.z << " " << c.r;
    // The camera is taken off first.
    EXPECT_EQ(kq_eng3d_checkspherevisibility(10, 20, 30, nullptr, 10, 20, 130, 1), 0x10000);
    // The object module sees the same tests.
    EXPECT_EQ(kq_obj3d_getpipelinelend()->checkspherevisibility(0, 0, 0, nullptr, -480, 0, 100, 10), 0x12000);
}

TEST_F(kq_eng3dvisibility, BoxesAgainstTheView)
{
    // Depths 0.5 .. 10, divided at depth 1 or more with a matrix.
    float minx, maxx, miny, maxy, minz, maxz;
    kq_eng3d_getboxvisibilitymax(0, 0, 0, &identity, 0, 0, 5.25f, 10, 1, 4.75f, &minx, &maxx, &miny, &maxy, &minz,
                                 &maxz);
    EXPECT_EQ(minx, -320.0f);
    EXPECT_EQ(maxx, 960.0f);
    EXPECT_EQ(miny, 176.0f);
    EXPECT_EQ(maxy, 304.0f);
    EXPECT_EQ(minz, 0.5f);
    EXPECT_EQ(maxz, 10.0f);
    // Without a matrix: plain offsets.
    kq_eng3d_getboxvisibilitymax(0, 0, 0, nullptr, 0, 0, 5.25f, 10, 1, 4.75f, &minx, &maxx, &miny, &maxy, &minz,
                                 &maxz);
    EXPECT_EQ(minx, 310.0f);
    EXPECT_EQ(maxx, 330.0f);
    EXPECT_EQ(minz, 0.5f);
    const struct {
        const kq_tmatrix *matrix;
        float x, y, z, hx, hy, hz;
        int want;
    } cases[] = {
        {&identity, 0, 0, 5.25f, 10, 1, 4.75f, 0x1a000}, {nullptr, 0, 0, 5.25f, 10, 1, 4.75f, 0x18000},
        {&identity, 0, 0, 100, 1, 1, 1, 0x10000},        {&identity, 0, 0, -5, 1, 1, 1, 0},
        {&identity, 0, 0, 1100, 1, 1, 1, 0},             {&identity, 0, 0, 1000, 1, 1, 1, 0x18000},
        {&identity, 0, 300, 64, 1, 100, 1, 0x14000},     {&identity, 2000, 0, 64, 1, 1, 1, 0},
        {&identity, NAN, 0, 64, 1, 1, 1, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kq_eng3d_checkboxvisibility(0, 0, 0, c.matrix, c.x, c.y, c.z, c.hx, c.hy, c.hz), c.want)
            << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(kq_obj3d_getpipelinelend()->checkboxvisibility(0, 0, 0, &identity, 0, 0, 100, 1, 1, 1), 0x10000);
}


struct kq_tcircle {
    float x, y, z, radius;
};

// Hand-made from the scales at depth 64 (1), 128 (1/2), 192 (1/3) and
// 256 (1/4), and 64 (1 / factor) below depth 1.
TEST_F(kq_eng3dvisibility, SpheresAsScreenCircles)
{
    const struct {
        const kq_tmatrix *matrix;
        kq_tcircle sphere, min, max;
    } cases[] = {
        // Max: near depth 64 (1), far 192 (1/3), whose centre lies
        // (-32/3, -16/3) off the centre's.
        {nullptr, {64, 32, 128, 64}, {352, 256, 128, 32}, {352, 256, 128, 64.0f + 16.0f / 3.0f * std::sqrt(5.0f)}},
        // Near depth 0 scales by 1 / factor, far 128 by 1/2: the far centre
        // lies (-48, -64) off.
        {nullptr, {96, 128, 64, 64}, {416, 368, 64, 64}, {416, 368, 64, 4096 + 80}},
        // Near 128 (1/2), far 256 (1/4): the near circle wins.
        {nullptr, {0, 0, 192, 64}, {320, 240, 192, 64.0f / 3.0f}, {320, 240, 192, 32}},
        // Wholly before depth 1: every scale is 1 / factor.
        {nullptr, {1, 2, -10, 2}, {384, 368, -10, 128}, {384, 368, -10, 128}},
        // The centre before depth 1, the far side at 2.5 (25.6): off by
        // (-384, 768).
        {nullptr, {10, -20, 0.5f, 2}, {960, -1040, 0.5f, 128}, {960, -1040, 0.5f, 128.0f + 384.0f * std::sqrt(5.0f)}},
        // The camera at (10, 20, 30) looking down -z sees the first sphere.
        {&behind, {10 - 64, 20 + 32, 30 - 128, 64}, {352, 256, 128, 32},
         {352, 256, 128, 64.0f + 16.0f / 3.0f * std::sqrt(5.0f)}},
    };
    int n = 0;
    for (const auto &c : cases) {
        const bool moved = c.matrix != nullptr;
        for (int kind = 0; kind < 2; kind++) {
            kq_tcircle got = c.sphere;
            (kind == 0 ? kq_eng3d_getspherevisibilitymin : kq_eng3d_getspherevisibilitymax)(
                moved ? 10.0f : 0.0f, moved ? 20.0f : 0.0f, moved ? 30.0f : 0.0f, c.matrix, &got.x, &got.y, &got.z,
                &got.radius);
            const kq_tcircle &want = kind == 0 ? c.min : c.max;
            EXPECT_EQ(got.x, want.x) << n << " kind " << kind;
            EXPECT_EQ(got.y, want.y) << n << " kind " << kind;
            EXPECT_EQ(got.z, want.z) << n << " kind " << kind;
            EXPECT_FLOAT_EQ(got.radius, want.radius) << n << " kind " << kind;
        }
        n++;
    }
}

struct kq_tscreenbox {
    float minx, maxx, miny, maxy, minz, maxz;
};

TEST_F(kq_eng3dvisibility, InnerRectanglesOfBoxes)
{
    const float centrex = 64.0f * 32.0f + 320.0f; // (64, 0, 2) at scale 32
    const struct {
        const kq_tmatrix *matrix;
        float x, y, z, hx, hy, hz;
        kq_tscreenbox want;
    } cases[] = {
        // Corners at depths 128 (1/2) and 256 (1/4): the ones nearer the centre.
        {&identity, 0, 0, 192, 64, 32, 64, {304, 336, 232, 248, 128, 256}},
        // Plain offsets: the inner rectangle is the outer one.
        {nullptr, 0, 0, 192, 64, 32, 64, {256, 384, 208, 272, 128, 256}},
        // Partly behind the camera: the centre, at the nearest depth seen.
        {&identity, 64, 0, 2, 1, 1, 4, {centrex, centrex, 240, 240, -2, -2}},
        {nullptr, 64, 0, 0.5f, 1, 1, 0.25f, {384, 384, 240, 240, 0.25f, 0.25f}},
        // Turned-over sizes start every bound on the wrong side: no side is
        // found, all collapse to the centre.
        {nullptr, 10, 20, 100, -1, -2, -3, {330, 330, 260, 260, 100, 100}},
    };
    int n = 0;
    for (const auto &c : cases) {
        kq_tscreenbox got = {-7, -7, -7, -7, -7, -7};
        kq_eng3d_getboxvisibilitymin(0, 0, 0, c.matrix, c.x, c.y, c.z, c.hx, c.hy, c.hz, &got.minx, &got.maxx,
                                     &got.miny, &got.maxy, &got.minz, &got.maxz);
        EXPECT_EQ(got.minx, c.want.minx) << n;
        EXPECT_EQ(got.maxx, c.want.maxx) << n;
        EXPECT_EQ(got.miny, c.want.miny) << n;
        EXPECT_EQ(got.maxy, c.want.maxy) << n;
        EXPECT_EQ(got.minz, c.want.minz) << n;
        EXPECT_EQ(got.maxz, c.want.maxz) << n;
        n++;
    }
    // The outer rectangle of the first box, for contrast.
    kq_tscreenbox outer;
    kq_eng3d_getboxvisibilitymax(0, 0, 0, &identity, 0, 0, 192, 64, 32, 64, &outer.minx, &outer.maxx, &outer.miny,
                                 &outer.maxy, &outer.minz, &outer.maxz);
    EXPECT_EQ(outer.minx, 288.0f);
    EXPECT_EQ(outer.maxy, 256.0f);
}

TEST(kq_eng3dintersection, SpheresAgainstSpheres)
{
    const struct {
        float x1, y1, z1, r1, x2, y2, z2, r2;
        int want;
    } cases[] = {
        {0, 0, 0, 3, 10, 0, 0, 6, 0},  {0, 0, 0, 20, 10, 0, 0, 3, 3}, {0, 0, 0, 3, 10, 0, 0, 20, 2},
        {0, 0, 0, 5, 10, 0, 0, 5, 1},  {0, 0, 0, 1, 3, 4, 0, 1, 0},   {0, 0, 0, 2, 3, 4, 0, 3, 1},
        {1, 2, 3, 4, 1, 2, 3, 4, 1},   {0, 0, 0, 1, 0, 0, 4, 5, 1},   {0, 0, 0, 1, 0, 0, 3.5f, 5, 2},
        // Apart is tested before inside.
        {0, 0, 0, -10, 3, 4, 0, 1, 0},
        // The driver's square root takes NaN as 0.
        {NAN, 0, 0, 3, 10, 0, 0, 6, 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kq_eng3d_checkspheretosphereintersection(c.x1, c.y1, c.z1, c.r1, c.x2, c.y2, c.z2, c.r2), c.want)
            << c.x1 << " " << c.r1 << " " << c.x2 << " " << c.y2 << " " << c.z2 << " " << c.r2;
}

TEST(kq_eng3dintersection, SpheresAgainstBoxes)
{
    const struct {
        float x, y, z, r, bx, by, bz, hx, hy, hz;
        int want;
    } cases[] = {
        {10, 0, 0, 1, 0, 0, 0, 2, 2, 2, 0},
        // Within the diagonal's reach but apart: the bounding cube decides.
        {4, 0, 0, 1, 0, 0, 0, 2, 2, 2, 0},
        {0, 2.5f, 2.5f, 1, 0, 0, 0, 2, 2, 2, 1},
        {0, 2.5f, -2.5f, 1, 0, 0, 0, 2, 2, 2, 1},
        {0, 0, 0, 1, 0, 0, 0, 5, 5, 5, 2},
        // Only the vertical edges are nearer than 3.1 (by sqrt 2); the cube
        // alone would hold the box.
        {0, 0, 0, 3.1f, 0, 0, 0, 1, 1, 3, 1},
        {10, 20, 30, 3.1f, 10, 20, 30, 1, 1, 3, 1},
        // A box of negative height: its vertical edges are not tested.
        {0, 0, 0, 3.1f, 0, 0, 0, 1, 1, -3, 3},
        // A sphere round the box is near its edges.
        {0, 0, 0, 100, 0, 0, 0, 1, 1, 1, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kq_eng3d_checkspheretoboxintersection(c.x, c.y, c.z, c.r, c.bx, c.by, c.bz, c.hx, c.hy, c.hz), c.want)
            << c.x << " " << c.y << " " << c.z << " " << c.r << " " << c.hx << " " << c.hy << " " << c.hz;
}

TEST(kq_eng3dintersection, BoxesAgainstBoxes)
{
    const struct {
        float ax, ay, az, ahx, ahy, ahz, bx, by, bz, bhx, bhy, bhz;
        int want;
    } cases[] = {
        // Two-dimensional: z does not count.
        {0, 0, 0, 1, 1, 0, 0, 0, 0, 5, 5, 0, 2},
        {0, 0, 0, 5, 5, 0, 0, 0, 0, 1, 1, 0, 3},
        {0, 0, 100, 1, 1, 0, 0, 0, 0, 5, 5, -1, 2},
        {0, 0, 0, 1, 1, 0, 0, 0, 3, 1, 1, 0, 1},
        // Three-dimensional once either z half size is positive.
        {0, 0, 0, 1, 1, 1, 0, 0, 0, 5, 5, 5, 2},
        {0, 0, 0, 1, 1, 1, 0, 0, 0, 5, 5, 0.5f, 1},
        {0, 0, 0, 1, 1, 1, 0, 0, 3, 1, 1, 1, 0},
        {0, 0, 100, 1, 1, 0, 0, 0, 0, 5, 5, 5, 0},
        {0, 0, 0, 1, 1, 1, 3, 0, 0, 1, 1, 1, 0},
        {0, 0, 0, 1, 1, 1, 0, -3, 0, 1, 1, 1, 0},
        // Touching faces overlap; inside means strictly inside.
        {0, 0, 0, 1, 1, 1, 2, 0, 0, 1, 1, 1, 1},
        {4, 0, 0, 1, 1, 0, 0, 0, 0, 5, 5, 0, 1},
        {1, 2, 3, 1, 1, 1, 1, 2, 3, 1, 1, 1, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kq_eng3d_checkboxtoboxintersection(c.ax, c.ay, c.az, c.ahx, c.ahy, c.ahz, c.bx, c.by, c.bz, c.bhx,
                                                     c.bhy, c.bhz),
                  c.want)
            << c.ax << " " << c.ay << " " << c.az << " " << c.ahx << " " << c.bx << " " << c.by << " " << c.bz << " "
            << c.bhx << " " << c.bhz;
}

} // namespace
