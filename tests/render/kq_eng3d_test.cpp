/*
 * Checks the 3D pipeline through the global records it works on: the clip rectangle, depth range
 * and field of view in ptr_teng3dview, the point transform kernels, the last-hit record, and
 * install and uninstall with their pools and flags. Tests call a setter or kernel and compare the
 * records or arrays with worked values; the kernels are also compared bit for bit with plain
 * formulas kept here. As the records are global, the fixtures reset them before and after each
 * test. The install fixture builds on the console-mode one and adds a count of memory blocks,
 * while a seam object can answer for the graphics driver and log the calls made to it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_field.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_math.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_testhooks.h"
#include "kq_testhost.h"
#include "kq_testpresent.h"
#include "kq_teststart.h"
#include "kq_testrender3d.h"
#include "kq_testeng3dreset.h"

namespace {

// Taken before any test runs: the record as the program starts.
const kq_teng3d kq_atstart = ptr_teng3d;
// A copy rather than a reference, because the tests and fixtures write to ptr_teng3dview; the
// start test can then read the initial values whenever it runs.
const kq_teng3dview kq_atstartview = ptr_teng3dview;

// A 640 x 480 console mode, the record as at program start.
class kq_eng3dtest : public ::testing::Test {
protected:
    // The capture is hooked up first so that output from the driver and screen calls is recorded
    // too. The mode is asserted because the expected clip edges, centres and factors below are
    // worked out for 640 x 480; a failed assertion here keeps the test body from running.
    void SetUp() override
    {
        hooks = new kq_testhooks(capture);
        kq_driver_setexternplugin(kq_driver_start(nullptr, 4 * 1024 * 1024, nullptr));
        kq_screen_freemode();
        kq_screen_insertmode(640, 480, 16, 0, nullptr, nullptr, "console");
        kq_screen_setmode(640, 480, 16, -1, "console");
        ASSERT_EQ(kq_screen_getsizex(), 640);
        ASSERT_EQ(kq_screen_getsizey(), 480);
        // Comes last, so the test starts from a reset record whatever the mode change did to it.
        kq_test_reseteng3d();
    }
    void TearDown() override
    {
        // The pipeline is reset while the screen and driver still exist; the mode, its buffer and
        // the driver then go in the reverse order of SetUp.
        kq_test_reseteng3d();
        kq_screen_freemode();
        kq_screen_deallocbuffer();
        ptr_tscreenbase = kq_tscreenbase{};
        kq_driver_stop(kq_driver_getexternplugin());
        delete hooks;
        // Any console line left over fails the test, so a test that provokes messages must clear
        // them itself. The streamed front() is evaluated only on failure, when there is at least
        // one line.
        EXPECT_TRUE(capture.console.empty()) << capture.console.front();
    }
    kq_ttestcapture capture;
    // Owned from SetUp to TearDown. A plain pointer lets TearDown remove the hooks at a chosen
    // point, after the driver has stopped and before the console is checked.
    kq_testhooks *hooks = nullptr;
};

// Uses no fixture, since a fixture's reset and mode change would not show the start values. The
// welding distance is the one field expected to start at something other than zero.
TEST(kq_eng3dstart, TheRecordIsZeroUntilInstall)
{
    EXPECT_EQ(kq_atstartview.installed, 0);
    EXPECT_EQ(kq_atstartview.flags, 0u);
    EXPECT_EQ(kq_atstartview.fov, 0);
    EXPECT_EQ(kq_atstartview.genericfov, 0.0f);
    EXPECT_EQ(kq_atstart.bucketshift, 0);
    EXPECT_EQ(kq_atstartview.farz, 0);
    EXPECT_EQ(kq_atstartview.clipxmax, 0);
    EXPECT_EQ(kq_atstartview.weldingsize, 1.0f);
    // The object module welds at the same distance.
    EXPECT_EQ(kq_obj3d_getweldingsize(), 1.0f);
}

// Each shift covers depths up to 32767 << shift, and the smallest one that fits is chosen: 70000
// is above 65534 (shift 1) and within 131068 (shift 2). The far distance itself is held between 1
// and 8388352, which is 32767 << 8, so 9000000 is stored as 8388352 with shift 8.
TEST_F(kq_eng3dtest, FarDistanceChoosesTheBucketShift)
{
    // far given, far stored, shift.
    const int cases[][3] = {
        {70000, 70000, 2},     {32767, 32767, 0},   {32768, 32768, 1},         {65534, 65534, 1},
        {65535, 65535, 2},     {131068, 131068, 2}, {131069, 131069, 3},       {8388352, 8388352, 8},
        {8388353, 8388352, 8}, {9000000, 8388352, 8}, {2147483647, 8388352, 8}, {0, 1, 0},
        {-5, 1, 0},            {1, 1, 0},
    };
    // farzf is the float copy of the same distance and must follow the clamped value, not the one
    // given.
    for (const auto &c : cases) {
        kq_eng3d_setclipping(0, 639, 0, 479, c[0]);
        EXPECT_EQ(kq_eng3d_getclippingzmax(), c[1]) << c[0];
        EXPECT_EQ(ptr_teng3dview.farzf, static_cast<float>(c[1])) << c[0];
        EXPECT_EQ(ptr_teng3d.bucketshift, c[2]) << c[0];
    }
}

// Each edge is clamped to the screen on its own, then the centre is the integer mean of the
// clamped edges: -10 to 700 becomes 0 to 639, giving 319 where the raw edges would give 345. A
// rectangle wholly to the right, 700 to 800, collapses to 639 on both sides and turns output off.
TEST_F(kq_eng3dtest, ClipRectangleKeepsWithinTheScreen)
{
    struct {
        int left, right, top, bottom;
        int xmin, xmax, ymin, ymax;
        bool output;
        float centrex, centrey;
    } cases[] = {
        {0, 639, 0, 479, 0, 639, 0, 479, true, 319, 239},
        {-10, 700, -5, 500, 0, 639, 0, 479, true, 319, 239},
        {100, 199, 50, 149, 100, 199, 50, 149, true, 149, 99},
        // Empty rectangles turn output off and are still stored.
        {300, 200, 0, 479, 300, 200, 0, 479, false, 250, 239},
        {700, 800, 0, 479, 639, 639, 0, 479, false, 639, 239},
        {0, -50, 0, -50, 0, 0, 0, 0, false, 0, 0},
        {INT_MIN, INT_MAX, INT_MIN, INT_MAX, 0, 639, 0, 479, true, 319, 239},
        {INT_MAX, INT_MIN, INT_MAX, INT_MIN, 639, 0, 479, 0, false, 319, 239},
    };
    for (const auto &c : cases) {
        // The flag starts as the opposite of what is expected, so setclipping has to switch it
        // both on and off; a call that left it alone would fail.
        ptr_teng3dview.flags = c.output ? 0 : kq_eng3d_flagoutput;
        kq_eng3d_setclipping(c.left, c.right, c.top, c.bottom, 32767);
        EXPECT_EQ(kq_eng3d_getclippingxmin(), c.xmin) << c.left;
        EXPECT_EQ(kq_eng3d_getclippingxmax(), c.xmax) << c.left;
        EXPECT_EQ(kq_eng3d_getclippingymin(), c.ymin) << c.left;
        EXPECT_EQ(kq_eng3d_getclippingymax(), c.ymax) << c.left;
        EXPECT_EQ((kq_eng3d_getflag() & kq_eng3d_flagoutput) != 0, c.output) << c.left;
        EXPECT_EQ(ptr_teng3dview.centrex, c.centrex) << c.left;
        EXPECT_EQ(ptr_teng3dview.centrey, c.centrey) << c.left;
        // The float edges are half open: right and bottom lie one past the last pixel, so a right
        // edge of 639 is stored as 640.
        EXPECT_EQ(ptr_teng3dview.clipleft, static_cast<float>(c.xmin));
        EXPECT_EQ(ptr_teng3dview.clipright, static_cast<float>(c.xmax + 1));
        EXPECT_EQ(ptr_teng3dview.cliptop, static_cast<float>(c.ymin));
        EXPECT_EQ(ptr_teng3dview.clipbottom, static_cast<float>(c.ymax + 1));
    }
    // Setting the clip rectangle works without an installation and must not mark the pipeline as
    // installed.
    EXPECT_EQ(kq_eng3d_isinstalled(), 0);
}

// The angle is kept between 256 and 3000, and the factor is 2 * tan(half angle) / clip height.
// Here 2048 stands for 90 degrees, so the half is 1024, its tangent is 1 and the factor is 2 /
// 480. An odd angle rounds its half up: 2047 gives 1024 and 1001 gives 501.
TEST_F(kq_eng3dtest, FieldOfViewSetsTheProjectionFactor)
{
    kq_eng3d_setfov(2048);
    kq_eng3d_setclipping(0, 639, 0, 479, 32767);
    // tan(45 degrees) over the clip height.
    EXPECT_EQ(kq_eng3d_getfov(), 2048);
    EXPECT_EQ(kq_eng3d_getgenericfov(), 2.0f * kq_math_getftan(1024) / 480.0f);
    EXPECT_NEAR(kq_eng3d_getgenericfov(), 2.0 / 480, 1e-7);
    // fov given, stored, half angle.
    const int cases[][3] = {{100, 256, 128}, {5000, 3000, 1500}, {2047, 2047, 1024}, {256, 256, 128},
                            {3000, 3000, 1500}, {1001, 1001, 501}};
    // Only setfov is called here, so it must recompute the factor from the height that the last
    // setclipping stored.
    for (const auto &c : cases) {
        kq_eng3d_setfov(c[0]);
        EXPECT_EQ(kq_eng3d_getfov(), c[1]) << c[0];
        EXPECT_EQ(kq_eng3d_getgenericfov(), 2.0f * kq_math_getftan(c[2]) / 480.0f) << c[0];
    }
    kq_eng3d_setfov(1001);
    // Rows 100 to 199 inclusive make a height of 100. This time setclipping recomputes the factor,
    // from the stored angle, and has to round the half angle just as setfov does.
    kq_eng3d_setclipping(0, 639, 100, 199, 32767);
    EXPECT_EQ(kq_eng3d_getgenericfov(), 2.0f * kq_math_getftan(501) / 100.0f) << "setclipping rounds the half up";
}

// The height is bottom - top + 1, so 100 to 99 gives 0 and 400 to 10 gives -389. Both are treated
// as a height of 1, which leaves 2 * tan(half angle) as the factor.
TEST_F(kq_eng3dtest, AClipOfNoHeightDoesNotDivideByZero)
{
    kq_eng3d_setfov(2048);
    // Bottom one above top: height 0; bottom far above top: negative.
    const int tops[][2] = {{100, 99}, {400, 10}};
    for (const auto &t : tops) {
        kq_eng3d_setclipping(0, 639, t[0], t[1], 32767);
        EXPECT_EQ(kq_eng3d_getflag() & kq_eng3d_flagoutput, 0u);
        EXPECT_EQ(kq_eng3d_getgenericfov(), 2.0f * kq_math_getftan(1024)) << t[0];
        // setfov divides by the same height, so it needs the same protection as setclipping.
        kq_eng3d_setfov(2048);
        EXPECT_EQ(kq_eng3d_getgenericfov(), 2.0f * kq_math_getftan(1024)) << t[0];
    }
}

// The math module's projection shares this record, so a clip set through the pipeline must reach
// it. The centres are truncated means: (10 + 329) / 2 is 169 and (20 + 259) / 2 is 139.
TEST_F(kq_eng3dtest, TheMathProjectionsReadThePipeline)
{
    kq_eng3d_setfov(2048);
    kq_eng3d_setclipping(10, 329, 20, 259, 32767);
    const kq_teng3dview &view = ptr_teng3dview;
    EXPECT_EQ(view.genericfov, kq_eng3d_getgenericfov());
    EXPECT_EQ(view.centrex, 169.0f);
    EXPECT_EQ(view.centrey, 139.0f);
    EXPECT_EQ(view.clipxmin, 10);
    EXPECT_EQ(view.clipxmax, 329);
    EXPECT_EQ(view.clipymin, 20);
    EXPECT_EQ(view.clipymax, 259);
    float x = 24, y = -12;
    const float z = 2;
    kq_math_convert2d(&x, &y, &z);
    // The clip is 240 rows high, so the factor is about 1 / 120 and 24 at depth 2 becomes about
    // 1440. The centre is not added by this call.
    EXPECT_EQ(x, 24 * (1.0f / (2 * kq_eng3d_getgenericfov())));
}

TEST_F(kq_eng3dtest, NoScreenModeStillGivesAFiniteFactor)
{
    kq_screen_freemode();
    // The current mode is cleared as well as the mode list, so there is no screen size left to
    // clamp the rectangle to. Output must go off, and the factor must stay positive and finite
    // because the projections take its reciprocal.
    ptr_tscreenbase.currentmode = {};
    kq_eng3d_setfov(2048);
    kq_eng3d_setclipping(0, 639, 0, 479, 32767);
    EXPECT_EQ(kq_eng3d_getflag() & kq_eng3d_flagoutput, 0u);
    EXPECT_TRUE(std::isfinite(kq_eng3d_getgenericfov()));
    EXPECT_GT(kq_eng3d_getgenericfov(), 0.0f);
}

// One point through every transform kernel: the rotation (x, y, z) ->
// (-y, x, z), the translation (10, 20, 30), a blend of 0.5 from (2, 4, 6).
TEST_F(kq_eng3dtest, EachKernelTransformsBlendsAndProjectsAsItsKind)
{
    ptr_teng3dview.genericfov = 0.01f;
    kq_tmatrix m = {{0, -1, 0, 1, 0, 0, 0, 0, 1}};
    // The source (1, 2, 3) rotates to (-2, 1, 3) and translates to (8, 21, 33); the fix kernels
    // skip the rotation and give (11, 22, 33). Blending goes halfway from the old camera (2, 4,
    // 6), so (8, 21, 33) ends at (5, 12.5, 19.5). The norm kernels rotate but do not translate.
    const struct {
        kq_teng3drotatekernel kernel;
        kq_tvector3 camera;
        bool projected;
    } cases[] = {
        {kq_eng3d_rotatepts3d, {8, 21, 33}, false},
        {kq_eng3d_rotatepts3dfix, {11, 22, 33}, false},
        {kq_eng3d_rotateblendpts3d, {5, 12.5f, 19.5f}, false},
        {kq_eng3d_rotateblendpts3dfix, {6.5f, 13, 19.5f}, false},
        {kq_eng3d_rotatepts2d, {8, 21, 33}, true},
        {kq_eng3d_rotatepts2dfix, {11, 22, 33}, true},
        {kq_eng3d_rotateblendpts2d, {5, 12.5f, 19.5f}, true},
        {kq_eng3d_rotateblendpts2dfix, {6.5f, 13, 19.5f}, true},
        {kq_eng3d_rotatenorm3d, {-2, 1, 3}, false},
        {kq_eng3d_rotateblendnorm3d, {0, 2.5f, 4.5f}, false},
    };
    int n = 0;
    for (const auto &c : cases) {
        // camera is both input and output: the blend kernels start from the values already in it.
        // The -7 in projected marks a slot that a kernel without projection must leave alone.
        kq_tvector3 source = {1, 2, 3}, camera = {2, 4, 6}, projected = {-7, -7, -7};
        // The block's own factor is not the one used.
        const kq_teng3drotate block = {&source, &camera, &projected, &m, 1, 10, 20, 30, 320, 240, 1.0f, 99.0f, 0.5f};
        c.kernel(&block);
        EXPECT_EQ(camera.x, c.camera.x) << n;
        EXPECT_EQ(camera.y, c.camera.y) << n;
        EXPECT_EQ(camera.z, c.camera.z) << n;
        if (c.projected) {
            // At depth 33 the scale is 1 / 0.33, about 3.03, so a camera x of 8 lands near 344
            // once the centre 320 is added. The projected z keeps the camera depth.
            const float s = 1.0f / (c.camera.z * 0.01f);
            EXPECT_EQ(projected.x, c.camera.x * s + 320) << n;
            EXPECT_EQ(projected.y, c.camera.y * s + 240) << n;
            EXPECT_EQ(projected.z, c.camera.z) << n;
        } else {
            EXPECT_EQ(projected.x, -7.0f) << n;
        }
        EXPECT_EQ(source.x, 1.0f) << n;
        n++;
    }
}

// The scale is 1 / (max(depth, 1) * factor). At depth 2 it is 50, so x = 1 lands at 370; at depth
// 0.5 it is 100 rather than 200, so x = 1 lands at 420.
TEST_F(kq_eng3dtest, ProjectionDividesByADepthOfAtLeastOne)
{
    ptr_teng3dview.genericfov = 0.01f;
    kq_tmatrix identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    kq_tvector3 source[2] = {{1, 0, 2}, {1, 1, 0.5f}}, camera[2], projected[2];
    kq_teng3drotate block = {source, camera, projected, &identity, 2, 0, 0, 0, 320, 240, 1.0f, 0.01f, 0};
    kq_eng3d_rotatepts2d(&block);
    EXPECT_EQ(projected[0].x, 370.0f);
    EXPECT_EQ(projected[0].y, 240.0f);
    // Depth 0.5 is drawn as at depth 1 and kept as 0.5.
    EXPECT_EQ(projected[1].x, 420.0f);
    EXPECT_EQ(projected[1].y, 340.0f);
    EXPECT_EQ(projected[1].z, 0.5f);
    EXPECT_EQ(camera[1].z, 0.5f);

    // A blend of 0 keeps the camera values; the projection follows them.
    camera[0] = {2, 2, 4};
    projected[0] = {};
    // Only the first point is run again. With a blend of 0 the camera stays (2, 2, 4) whatever the
    // source holds, and the scale of 25 projects it to (370, 290).
    block.count = 1;
    block.blend = 0;
    kq_eng3d_rotateblendpts2d(&block);
    EXPECT_EQ(camera[0].x, 2.0f);
    EXPECT_EQ(camera[0].z, 4.0f);
    EXPECT_EQ(projected[0].x, 370.0f);
    EXPECT_EQ(projected[0].y, 290.0f);
}

TEST_F(kq_eng3dtest, NoCountWritesNothing)
{
    // A count of zero or less means no work. The lowest int is included because arithmetic on it,
    // such as negating it or subtracting from it, would overflow.
    kq_teng3drotatekernel kernels[] = {
        kq_eng3d_rotatepts3d,      kq_eng3d_rotatepts3dfix,      kq_eng3d_rotateblendpts3d, kq_eng3d_rotateblendpts3dfix,
        kq_eng3d_rotatepts2d,      kq_eng3d_rotatepts2dfix,      kq_eng3d_rotateblendpts2d, kq_eng3d_rotateblendpts2dfix,
        kq_eng3d_rotatenorm3d,     kq_eng3d_rotateblendnorm3d,   kq_eng3d_morph3d,
    };
    // Arrays and matrix that cannot be touched: any access faults.
    for (int count : {0, -1, -2147483647 - 1})
        for (kq_teng3drotatekernel k : kernels) {
            const kq_teng3drotate block = {nullptr, nullptr, nullptr, nullptr, count, 1, 1, 1, 0, 0, 1, 1, 1};
            k(&block);
        }
}

// The kernels against plain loops of the same formulas, one point at a time.
kq_tvector3 kq_rotated(const kq_teng3drotate &b, const kq_tvector3 &p)
{
    // The matrix is stored row by row. The terms are added from left to right, and that order
    // matters: float addition is not associative, so a regrouped sum could differ in its last bit
    // and fail the bitwise comparison.
    const float *m = b.matrix->cell;
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z, m[3] * p.x + m[4] * p.y + m[5] * p.z,
            m[6] * p.x + m[7] * p.y + m[8] * p.z};
}

kq_tvector3 kq_translated(const kq_teng3drotate &b, const kq_tvector3 &p)
{
    return {p.x + b.translationx, p.y + b.translationy, p.z + b.translationz};
}

// Goes from the old camera value q toward the new value v: a blend of 0 gives q and 1 gives v up
// to rounding. Writing it as q * (1 - blend) + v * blend would round differently and no longer
// match the kernels bit for bit.
kq_tvector3 kq_blended(const kq_teng3drotate &b, const kq_tvector3 &q, const kq_tvector3 &v)
{
    return {q.x + (v.x - q.x) * b.blend, q.y + (v.y - q.y) * b.blend, q.z + (v.z - q.z) * b.blend};
}

// The expected camera value for one point: b is the block, p the source point and q the camera
// value from before the kernel ran.
typedef kq_tvector3 (*kq_tcameraformula)(const kq_teng3drotate &b, const kq_tvector3 &p, const kq_tvector3 &q);

// One kernel with its reference formula and what it touches. The flags tell the tests which
// outputs to expect and which pointers of the block the kernel depends on.
struct kq_tkernelcase {
    const char *name;
    kq_teng3drotatekernel kernel;
    kq_tcameraformula camera; // null for morph3d
    // projects means that it also writes the projected array; rotates means that it reads the
    // matrix.
    bool projects, rotates;
};

// Kernels that differ only in projecting share the same camera formula. The lambdas capture
// nothing, so they convert to plain function pointers. A kernel added here is picked up by both
// the bitwise test and the missing-pointer test.
const kq_tkernelcase kq_kernelcases[] = {
    {"rotatepts3d", kq_eng3d_rotatepts3d, [](auto &b, auto &p, auto &) { return kq_translated(b, kq_rotated(b, p)); },
     false, true},
    {"rotatepts3dfix", kq_eng3d_rotatepts3dfix, [](auto &b, auto &p, auto &) { return kq_translated(b, p); }, false,
     false},
    {"rotateblendpts3d", kq_eng3d_rotateblendpts3d,
     [](auto &b, auto &p, auto &q) { return kq_blended(b, q, kq_translated(b, kq_rotated(b, p))); }, false, true},
    {"rotateblendpts3dfix", kq_eng3d_rotateblendpts3dfix,
     [](auto &b, auto &p, auto &q) { return kq_blended(b, q, kq_translated(b, p)); }, false, false},
    {"rotatepts2d", kq_eng3d_rotatepts2d, [](auto &b, auto &p, auto &) { return kq_translated(b, kq_rotated(b, p)); },
     true, true},
    {"rotatepts2dfix", kq_eng3d_rotatepts2dfix, [](auto &b, auto &p, auto &) { return kq_translated(b, p); }, true,
     false},
    {"rotateblendpts2d", kq_eng3d_rotateblendpts2d,
     [](auto &b, auto &p, auto &q) { return kq_blended(b, q, kq_translated(b, kq_rotated(b, p))); }, true, true},
    {"rotateblendpts2dfix", kq_eng3d_rotateblendpts2dfix,
     [](auto &b, auto &p, auto &q) { return kq_blended(b, q, kq_translated(b, p)); }, true, false},
    {"rotatenorm3d", kq_eng3d_rotatenorm3d, [](auto &b, auto &p, auto &) { return kq_rotated(b, p); }, false, true},
    {"rotateblendnorm3d", kq_eng3d_rotateblendnorm3d,
     [](auto &b, auto &p, auto &q) { return kq_blended(b, q, kq_rotated(b, p)); }, false, true},
    {"morph3d", kq_eng3d_morph3d, nullptr, false, false},
};

// Seeded points of both signs, depths on both sides of 1.
std::vector<kq_tvector3> kq_randompoints(std::mt19937 &random, int n, float range)
{
    std::uniform_real_distribution<float> value(-range, range);
    std::vector<kq_tvector3> points(n);
    // A braced list is evaluated from left to right, so x, y and z take their random values in a
    // fixed order.
    for (kq_tvector3 &p : points)
        p = {value(random), value(random), value(random)};
    return points;
}

// The first point whose bits differ, or -1.
int kq_firstdifference(const std::vector<kq_tvector3> &a, const std::vector<kq_tvector3> &b)
{
    // Comparing bytes is stricter than ==: it tells -0 from +0 and accepts a NaN only with the
    // same bits. b must be at least as long as a.
    for (size_t i = 0; i < a.size(); i++)
        if (std::memcmp(&a[i], &b[i], sizeof(kq_tvector3)) != 0)
            return static_cast<int>(i);
    return -1;
}

TEST_F(kq_eng3dtest, KernelsEqualPlainLoopsBitForBit)
{
    constexpr int n = 100000;
    // The fixed seed repeats the same points on each run, so a reported index can be looked up
    // again.
    std::mt19937 random(20240611);
    ptr_teng3dview.genericfov = 0.00271f;
    kq_tmatrix m;
    std::uniform_real_distribution<float> cell(-1.0f, 1.0f);
    for (float &c : m.cell)
        c = cell(random);
    const std::vector<kq_tvector3> source = kq_randompoints(random, n, 300.0f);
    const std::vector<kq_tvector3> previous = kq_randompoints(random, n, 300.0f);
    const std::vector<kq_tvector3> second = kq_randompoints(random, n, 300.0f);
    for (const kq_tkernelcase &c : kq_kernelcases) {
        // Fresh copies for each kernel, since a kernel overwrites its arrays. projected starts
        // with real points instead of a marker because morph3d reads it as its second frame.
        std::vector<kq_tvector3> first = source, camera = previous, projected = second;
        // The block's factor is the morph's; the projection reads the pipeline's.
        const kq_teng3drotate block = {first.data(), camera.data(), projected.data(), &m, n, 12.5f, -3.25f, 40.0f,
                                       321.5f, 239.25f, 1.0f, 0.375f, 0.625f};
        c.kernel(&block);
        std::vector<kq_tvector3> wantfirst = source, wantcamera = previous, wantprojected = second;
        for (int i = 0; i < n; i++) {
            // morph3d uses the block differently: camera and projected are the two input frames
            // and source receives the result. The other two arrays are therefore expected
            // unchanged.
            if (c.camera == nullptr) {
                const kq_tvector3 &a = previous[i];
                const kq_tvector3 &b = second[i];
                wantfirst[i] = {a.x + (b.x - a.x) * block.factor, a.y + (b.y - a.y) * block.factor,
                                a.z + (b.z - a.z) * block.factor};
                continue;
            }
            // The blend must start from the camera value before the call, hence previous[i] and
            // not the kernel's own output.
            const kq_tvector3 q = c.camera(block, source[i], previous[i]);
            wantcamera[i] = q;
            if (c.projects) {
                // The same limit as in the kernels: depths below 1 are scaled as 1 while q.z is
                // stored as it is.
                const float s = 1.0f / ((q.z > 1.0f ? q.z : 1.0f) * ptr_teng3dview.genericfov);
                wantprojected[i] = {q.x * s + block.centrex, q.y * s + block.centrey, q.z};
            }
        }
        // Guards the test data: if few depths fell below 1, the clamp in the projection would go
        // almost untested and the comparison would still pass.
        int belowone = 0;
        for (const kq_tvector3 &q : wantcamera)
            belowone += q.z < 1.0f ? 1 : 0;
        EXPECT_GT(belowone, n / 10) << c.name << ": depths below 1 are covered";
        // The three arrays are compared for each kernel, including those it should not write, so a
        // stray write fails as well as a wrong result.
        EXPECT_EQ(kq_firstdifference(first, wantfirst), -1) << c.name;
        EXPECT_EQ(kq_firstdifference(camera, wantcamera), -1) << c.name;
        EXPECT_EQ(kq_firstdifference(projected, wantprojected), -1) << c.name;
    }
}

// With the identity matrix each row sums three products of -0, which stays -0. Adding a +0
// anywhere, for instance as a sum's starting value or a zero translation, would turn it into +0.
// The translation of 5 in the block must be ignored, and projected may be null because this kernel
// does not use it.
TEST_F(kq_eng3dtest, ANormalKeepsTheSignOfItsZeros)
{
    kq_tmatrix identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    kq_tvector3 source = {-0.0f, -0.0f, -0.0f}, camera = {1, 1, 1};
    const kq_teng3drotate block = {&source, &camera, nullptr, &identity, 1, 5, 5, 5, 0, 0, 1, 1, 1};
    kq_eng3d_rotatenorm3d(&block);
    EXPECT_TRUE(std::signbit(camera.x) && std::signbit(camera.y) && std::signbit(camera.z));
}

// Each kernel with one pointer of its block null at a time: one that it
// uses leaves every array as it was, one that it does not use changes
// nothing of its work.
TEST_F(kq_eng3dtest, ABlockWithoutAnArrayItUsesWritesNothing)
{
    constexpr int n = 1000;
    ptr_teng3dview.genericfov = 0.01f;
    std::mt19937 random(7);
    const std::vector<kq_tvector3> source = kq_randompoints(random, n, 100.0f);
    const std::vector<kq_tvector3> fives(n, {5, 5, 5}), sevens(n, {-7, -7, -7});
    kq_tmatrix m = {{0, -1, 0, 1, 0, 0, 0, 0, 1}};
    for (const kq_tkernelcase &c : kq_kernelcases) {
        // A null block must be accepted too, and do nothing.
        c.kernel(nullptr);
        // The index picks the pointer to remove: 0 source, 1 camera, 2 projected, 3 matrix.
        for (int missing = 0; missing < 4; missing++) {
            std::vector<kq_tvector3> first = source, camera = fives, projected = sevens;
            kq_teng3drotate block = {first.data(), camera.data(), projected.data(), &m, n, 1, 2, 3, 320, 240, 1, 0.5f,
                                     0.5f};
            // Pointers to the block's own members, so writing through them nulls the field the
            // kernel will read. The vectors stay reachable for the comparison.
            kq_tvector3 **arrays[] = {&block.source, &block.camera, &block.projected};
            if (missing < 3)
                *arrays[missing] = nullptr;
            else
                block.matrix = nullptr;
            const bool morph = c.camera == nullptr;
            // Source and camera are needed by each kernel, projected by those that project and by
            // the morph, and the matrix by those that rotate.
            const bool used = missing < 2 || (missing == 2 && (c.projects || morph)) || (missing == 3 && c.rotates);
            c.kernel(&block);
            const bool untouched = kq_firstdifference(first, source) == -1 &&
                                   kq_firstdifference(camera, fives) == -1 &&
                                   kq_firstdifference(projected, sevens) == -1;
            // Checks both directions: a missing pointer that is needed leaves the arrays as they
            // were, while one that is not needed must not stop the work, so some array has to
            // change.
            EXPECT_EQ(untouched, used) << c.name << " without pointer " << missing;
        }
    }
}

TEST_F(kq_eng3dtest, MorphBlendsTheTwoFramesByTheFactor)
{
    kq_tvector3 a[2] = {{0, 10, -4}, {1, 1, 1}}, b[2] = {{8, 20, 4}, {3, 3, 3}}, out[2];
    const struct {
        float factor;
        kq_tvector3 first;
    } cases[] = {{0, {0, 10, -4}}, {1, {8, 20, 4}}, {0.25f, {2, 12.5f, -2}}};
    for (const auto &c : cases) {
        // For the morph, out takes the source slot and the frames a and b take camera and
        // projected. No matrix is needed. At 0.25 the first point is 0 + 8 * 0.25 = 2, 10 + 10 *
        // 0.25 = 12.5 and -4 + 8 * 0.25 = -2.
        const kq_teng3drotate block = {out, a, b, nullptr, 2, 0, 0, 0, 0, 0, 1, c.factor, 0};
        kq_eng3d_morph3d(&block);
        EXPECT_EQ(out[0].x, c.first.x) << c.factor;
        EXPECT_EQ(out[0].y, c.first.y) << c.factor;
        EXPECT_EQ(out[0].z, c.first.z) << c.factor;
    }
    // Left by the last case, 1 + 2 * 0.25, which shows that the second point was handled as well.
    EXPECT_EQ(out[1].x, 1.5f);
}

// The distance is held between 0 and 256, with NaN becoming 0. The option key stores it in whole
// 256ths: 1.5 is written as 384, while 0.003 * 256 is below 1 and is written as 0 although the
// distance in use stays 0.003.
TEST_F(kq_eng3dtest, WeldingDistanceIsKeptWithinItsRangeAndStored)
{
    // The program's own options are set aside so that the test writes its key into a field of its
    // own.
    kq_tfield *options = kq_sys_getfield();
    kq_tfield *field = kq_field_new();
    kq_field_insertkey(field, "importer_weldingsize", "32", "");
    kq_sys_setfield(field);
    const struct {
        float given, stored;
        const char *key;
    } cases[] = {{1.5f, 1.5f, "384"}, {-2, 0, "0"}, {300, 256, "65536"}, {0.125f, 0.125f, "32"},
                 {0.003f, 0.003f, "0"}, {NAN, 0, "0"}, {INFINITY, 256, "65536"}, {-INFINITY, 0, "0"}};
    for (const auto &c : cases) {
        kq_eng3d_setweldingsize(c.given);
        EXPECT_EQ(kq_eng3d_getweldingsize(), c.stored) << c.given;
        // The object module must weld at the same distance, so the setter has to update both.
        EXPECT_EQ(kq_obj3d_getweldingsize(), c.stored) << c.given;
        EXPECT_STREQ(kq_field_getnamedkeyvalue(field, "importer_weldingsize"), c.key) << c.given;
    }
    // A distance written into the field for one weld is what get answers.
    ptr_teng3dview.weldingsize = 0.01f;
    EXPECT_EQ(kq_eng3d_getweldingsize(), 0.01f);
    // Still the 0 from the last case: writing the record directly does not touch the stored
    // option.
    EXPECT_STREQ(kq_field_getnamedkeyvalue(field, "importer_weldingsize"), "0");
    // The old options go back before the test's field is freed, so the system module is not left
    // pointing at freed memory.
    kq_sys_setfield(options);
    kq_field_free(field);
    // Without an options field the distance is still kept.
    kq_sys_setfield(nullptr);
    kq_eng3d_setweldingsize(2);
    EXPECT_EQ(kq_eng3d_getweldingsize(), 2.0f);
    kq_sys_setfield(options);
}

TEST_F(kq_eng3dtest, TheLastHitKeepsWhatALaterHitDoesNotWrite)
{
    ptr_teng3dcol3dinfo = {};
    EXPECT_EQ(kq_col3dinfo_get(), &ptr_teng3dcol3dinfo) << "the writers below fill the pipeline's record";
    // A scene hit, then a trigger-box hit that writes its own fields only.
    kq_eng3d_setcol3dtype(kq_col3d_typescene);
    kq_eng3d_setcol3dobj3d(3);
    kq_eng3d_setcol3dface(17);
    kq_eng3d_setcol3dpos(1, 2, 3);
    kq_eng3d_setcol3dnorm(0, 1, 0);
    // Changing the type clears nothing. The object and face of the scene hit stay readable, so a
    // caller has to look at the type to know which fields belong to the latest hit.
    kq_eng3d_setcol3dtype(kq_col3d_typeeventbox);
    kq_eng3d_setcol3dsector(-1);
    kq_eng3d_setcol3deventbox(5);
    kq_eng3d_setcol3dactor(-7);
    EXPECT_EQ(kq_eng3d_getcol3dtype(), 2);
    EXPECT_EQ(kq_eng3d_getcol3dobj3d(), 3);
    EXPECT_EQ(kq_eng3d_getcol3dface(), 17);
    EXPECT_EQ(kq_eng3d_getcol3dsector(), -1);
    EXPECT_EQ(kq_eng3d_getcol3deventbox(), 5);
    EXPECT_EQ(kq_eng3d_getcol3dactor(), -7);
    float x, y, z;
    kq_eng3d_getcol3dpos(&x, &y, &z);
    // One sum checks the three coordinates and their order: 1 + 20 + 300 is 321, and swapping any
    // two would change it.
    EXPECT_EQ(x + 10 * y + 100 * z, 321.0f);
    kq_eng3d_getcol3dnorm(&x, &y, &z);
    EXPECT_EQ(y, 1.0f);
    EXPECT_EQ(kq_col3dinfo_get()->face, 17);
    // Cleared again so that this hit does not carry over into later tests.
    ptr_teng3dcol3dinfo = {};
}

} // namespace

namespace {

// The console mode of kq_eng3dtest, with every installation undone and its
// blocks counted back.
class kq_eng3dinstalltest : public kq_eng3dtest {
protected:
    // The base fixture comes first because install needs a screen mode. The trial installation
    // makes the lasting pools before the blocks are counted; otherwise they would look like a leak
    // in the first test.
    void SetUp() override
    {
        kq_eng3dtest::SetUp();
        // The small-block pools stay once made: one installation first.
        kq_eng3d_install(0, 10);
        kq_eng3d_uninstall();
        kq_test_reseteng3d();
        blocks = kq_lowmem_getnbusedblock();
    }
    // The seam goes first, so an uninstall made here runs without it. The installed check matters
    // because uninstalling twice prints an error, which the base TearDown would report. The blocks
    // are counted before the base fixture stops the driver.
    void TearDown() override
    {
        seam.reset();
        if (kq_eng3d_isinstalled() != 0)
            kq_eng3d_uninstall();
        EXPECT_EQ(kq_lowmem_getnbusedblock(), blocks) << "uninstall gives every block back";
        kq_eng3dtest::TearDown();
    }
    // Returns the text of the message lines without their nine-character prefix and empties the
    // whole console. A test that expects an error must call it, or the base TearDown fails on the
    // leftover line.
    std::vector<std::string> messages()
    {
        std::vector<std::string> out;
        for (const std::string &line : capture.console)
            if (line.rfind("Message: ", 0) == 0)
                out.push_back(line.substr(9));
        capture.console.clear();
        return out;
    }
    // Stands in for the driver while it exists, so it has to be created before the install that
    // should see its answers.
    std::unique_ptr<kq_testrender3d> seam;
    int blocks = 0;
};

} // namespace

TEST_F(kq_eng3dinstalltest, InstallSetsTheWholeScreenAndItsPools)
{
    // Fields are set to odd values before install to show which it resets and which it keeps: the
    // colour, brightness, contrast and hit type must go back to zero, while the bucket shift and
    // the texture cache must survive.
    ptr_teng3d.bucketshift = 5;
    kq_str_copy(ptr_ttexturecache.directory, "cache/");
    ptr_ttexturecache.mask[3] = 7;
    ptr_ttexturecache.memory = 1;
    kq_eng3d_setbackgroundcolor(1, 2, 3);
    kq_eng3d_setbrightness(40);
    kq_eng3d_setcontrast(-40);
    ptr_teng3dcol3dinfo.type = 6;
    kq_eng3d_install(0, 10);
    EXPECT_EQ(kq_eng3d_isinstalled(), 1);
    EXPECT_EQ(kq_eng3d_getflag(), kq_eng3d_flagoutput);
    EXPECT_EQ(ptr_teng3d.screenbuffer, kq_screen_getbuffer());
    // Two bytes a pixel in the 16-bit mode, which also gives the row pitch of 1280 for 640 pixels.
    EXPECT_EQ(ptr_teng3d.clipareabytes, 640 * 480 * 2);
    EXPECT_EQ(kq_eng3d_getclippingxmin(), 0);
    EXPECT_EQ(kq_eng3d_getclippingxmax(), 639);
    EXPECT_EQ(kq_eng3d_getclippingymin(), 0);
    EXPECT_EQ(kq_eng3d_getclippingymax(), 479);
    EXPECT_EQ(ptr_teng3dview.clipright, 640.0f);
    EXPECT_EQ(ptr_teng3dview.clipbottom, 480.0f);
    EXPECT_EQ(kq_eng3d_getclippingzmax(), 32767);
    EXPECT_EQ(ptr_teng3dview.farzf, 32767.0f);
    EXPECT_EQ(ptr_teng3d.bucketshift, 5) << "the shift survives install";
    EXPECT_EQ(ptr_teng3d.rowlength, 640);
    EXPECT_EQ(ptr_teng3d.rowpitch, 1280);
    // Install centres on half the screen size, 320 and 240. setclipping with the same edges would
    // give 319 and 239, the truncated mean of the first and last pixel.
    EXPECT_EQ(ptr_teng3dview.centrex, 320.0f);
    EXPECT_EQ(ptr_teng3dview.centrey, 240.0f);
    EXPECT_EQ(kq_eng3d_getfov(), 2048);
    EXPECT_EQ(kq_eng3d_getgenericfov(), 2.0f * kq_math_getftan(1024) / 480.0f);
    int r = -1, g = -1, b = -1;
    kq_eng3d_getbackgroundcolor(&r, &g, &b);
    // The components are kept at 0 or above, so a sum of 0 means that each one is 0.
    EXPECT_EQ(r + g + b, 0);
    EXPECT_EQ(kq_eng3d_getbrightness(), 0);
    EXPECT_EQ(kq_eng3d_getcontrast(), 0);
    EXPECT_EQ(ptr_teng3dcol3dinfo.type, 0);
    // A budget of 10 is raised to 90 faces, and the point pool gets three points for each face,
    // hence 270. The budget of 1000 further down is used unchanged and gives 3000 points.
    EXPECT_EQ(ptr_teng3d.facebudget, 90);
    EXPECT_EQ(kq_memarray_getnbcell(ptr_teng3d.pointpool), 270);
    EXPECT_EQ(kq_memarray_getnbcell(ptr_teng3d.facepool), 90);
    EXPECT_GE(kq_mem_getsize(ptr_teng3d.bucket), static_cast<int>(kq_eng3d_nbbucket * sizeof(void *)));
    EXPECT_GE(kq_mem_getsize(ptr_teng3d.clipbuffer), static_cast<int>(262 * sizeof(kq_teng3dpoint)));
    EXPECT_GE(kq_mem_getsize(ptr_teng3d.vertexbuffer), static_cast<int>(262 * sizeof(kq_teng3dpoint)));
    for (int i = 0; i < kq_eng3d_nbbucket; i++)
        ASSERT_EQ(ptr_teng3d.bucket[i], nullptr) << i;
    // The smallest used bucket starts far above the largest, which marks the range as empty.
    EXPECT_EQ(ptr_teng3d.bucketmin, 0x3fffffff);
    EXPECT_EQ(ptr_teng3d.bucketmax, static_cast<int32_t>(0xc0000000u));
    kq_eng3d_uninstall();
    EXPECT_EQ(kq_eng3d_isinstalled(), 0);
    EXPECT_EQ(kq_eng3d_getflag(), 0u);
    EXPECT_EQ(ptr_teng3d.bucketshift, 5) << "and uninstall";
    EXPECT_EQ(ptr_teng3d.pointpool, nullptr);
    EXPECT_EQ(ptr_teng3d.facepool, nullptr);
    // The texture cache's fields are the material module's.
    EXPECT_STREQ(ptr_ttexturecache.directory, "cache/");
    EXPECT_EQ(ptr_ttexturecache.mask[3], 7);
    EXPECT_EQ(ptr_ttexturecache.memory, 1);
    // Uninstall leaves the texture cache alone, so the test has to put it back itself.
    ptr_ttexturecache = kq_ttexturecache{};
    // A large budget is kept as given.
    kq_eng3d_install(0, 1000);
    EXPECT_EQ(kq_memarray_getnbcell(ptr_teng3d.pointpool), 3000);
    EXPECT_EQ(kq_memarray_getnbcell(ptr_teng3d.facepool), 1000);
}

TEST_F(kq_eng3dinstalltest, InstallFlagsByTheDriversAnswers)
{
    // The ext fields are the driver's answers, given is what the caller asks for and flags is what
    // must result. In the first card case 0x340 gains 0x1 for output and 0x80 from extension 2,
    // and loses 0x100 because extension 3 answers 0, leaving 0x2c1.
    struct {
        int ext1, ext2, ext3, ext5;
        uint32_t given, flags;
        bool hardware;
    } cases[] = {
        // No card: 0x40 dropped and with it 0x80, 0x100, 0x200.
        {0, 1, 1, 1, 0x40, 0x1, false},
        {0, 1, 1, 1, 0x3c0, 0x1, false},
        {0, 0, 0, 0, 0x380, 0x1, false},
        // Wireframe or no textures imply one channel; other bits kept.
        {0, 0, 0, 0, 0x2, 0xb, false},
        {0, 0, 0, 0, 0x4, 0xd, false},
        {0, 0, 0, 0, 0x30, 0x31, false},
        {0, 0, 0, 0, 0x80000000u, 0x80000001u, false},
        // A card: 0x80 from extension 2, 0x100 and 0x200 only with 3 and 5.
        {1, 1, 0, 1, 0x340, 0x2c1, true},
        {1, 0, 1, 0, 0x3c0, 0x141, true},
        {1, 0, 0, 0, 0x42, 0x4b, true},
    };
    for (const auto &c : cases) {
        // Made before install, which asks the driver for these answers while working out the
        // flags.
        seam = std::make_unique<kq_testrender3d>(c.ext1, c.ext2, c.ext3, c.ext5);
        kq_eng3d_install(c.given, 10);
        EXPECT_EQ(kq_eng3d_getflag(), c.flags) << std::hex << c.given;
        // The hardware column reaches the driver: install, then a frame.
        kq_eng3d_begin3d();
        kq_eng3d_end3d();
        kq_eng3d_clearscreen();
        kq_eng3d_uninstall();
        const std::vector<std::string> hard = {"install", "start", "stop", "clearscreen", "uninstall"};
        // With a card the driver sees these five calls in this order; without one the software
        // path must not reach it at all.
        EXPECT_EQ(seam->names(), c.hardware ? hard : std::vector<std::string>{}) << std::hex << c.given;
        // Dropped before the next round, because make_unique builds the new seam before the
        // assignment destroys the old one, and two would then exist at once.
        seam.reset();
    }
}

TEST_F(kq_eng3dinstalltest, AConsoleModeOffersNoCard)
{
    // No seam here: the real driver answers for the console mode, so the card flag and the one
    // that depends on it are both dropped.
    kq_eng3d_install(kq_eng3d_flaghardware | kq_eng3d_flagcameraspace, 10);
    EXPECT_EQ(kq_eng3d_getflag(), kq_eng3d_flagoutput);
}

TEST_F(kq_eng3dinstalltest, DoubleInstallAndUninstallAreReported)
{
    kq_eng3d_install(0x2, 10);
    kq_tmemarray *pool = ptr_teng3d.facepool;
    // Asks for other flags and a larger budget, so a second install that went ahead would show in
    // the pool pointer or the flags.
    kq_eng3d_install(0, 500);
    EXPECT_EQ(messages(), std::vector<std::string>{"Error, eng3d is allready installed!"});
    EXPECT_EQ(ptr_teng3d.facepool, pool) << "the running installation is left as it is";
    EXPECT_EQ(kq_eng3d_getflag(), 0xbu);
    kq_eng3d_uninstall();
    kq_eng3d_uninstall();
    EXPECT_EQ(messages(), std::vector<std::string>{"Error, eng3d is not installed!"});
}

TEST_F(kq_eng3dinstalltest, SwitchesClampsAndConversions)
{
    // Before install a switch must do nothing. Installed with 0x4 the flags are 0xd; wireframe
    // adds 0x2 for 0xf, and the z-buffer switch then clears 0x2 and 0x4 but leaves the one-channel
    // bit, giving 0x9.
    kq_eng3d_switchtowireframe();
    EXPECT_EQ(kq_eng3d_getflag(), 0u) << "not installed";
    kq_eng3d_install(0x4, 10);
    kq_eng3d_switchtowireframe();
    EXPECT_EQ(kq_eng3d_getflag(), 0xfu);
    kq_eng3d_switchtozbuffer();
    EXPECT_EQ(kq_eng3d_getflag(), 0x9u);
    kq_eng3d_uninstall();
    seam = std::make_unique<kq_testrender3d>(1, 0, 0, 0);
    kq_eng3d_install(0x40, 10);
    kq_eng3d_switchtowireframe();
    EXPECT_EQ(kq_eng3d_getflag(), 0x41u) << "no wireframe with the hardware back end";
    kq_eng3d_uninstall();

    const int clamps[][2] = {{300, 255}, {-1000, -255}, {255, 255}, {-255, -255}, {INT_MIN, -255}, {7, 7}};
    for (const auto &c : clamps) {
        kq_eng3d_setbrightness(c[0]);
        EXPECT_EQ(kq_eng3d_getbrightness(), c[1]);
        kq_eng3d_setcontrast(c[0]);
        EXPECT_EQ(kq_eng3d_getcontrast(), c[1]);
    }
    kq_eng3d_setbackgroundcolor(-5, 300, 128);
    int r, g, b;
    kq_eng3d_getbackgroundcolor(&r, &g, &b);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 255);
    EXPECT_EQ(b, 128);
    // The screen mode's size, not the clip rectangle.
    kq_eng3d_setclipping(100, 199, 100, 199, 32767);
    // Render coordinates run from 0 to 256 across the whole screen on both axes: 320 * 256 / 640
    // is 128, and back again 64 * 640 / 256 is 160.
    EXPECT_EQ(kq_eng3d_convertscreentorenderx(320), 128.0f);
    EXPECT_EQ(kq_eng3d_convertscreentorendery(120), 64.0f);
    EXPECT_EQ(kq_eng3d_convertrendertoscreenx(64), 160.0f);
    EXPECT_EQ(kq_eng3d_convertrendertoscreeny(256), 480.0f);
}

// Nothing is reported while the pipeline is not installed. The last installation is left standing
// for TearDown to undo.
TEST_F(kq_eng3dinstalltest, TextureMemoryByBackEnd)
{
    EXPECT_EQ(kq_eng3d_getvramusage(), 0);
    kq_eng3d_install(0, 10);
    EXPECT_EQ(kq_eng3d_getvramusage(), 640 * 480 * 8);
    kq_eng3d_uninstall();
    EXPECT_EQ(kq_eng3d_getvramusage(), 0);
    // The driver's estimate: w x h x 3 in a console mode.
    seam = std::make_unique<kq_testrender3d>(1, 0, 0, 0);
    kq_eng3d_install(0x40, 10);
    EXPECT_EQ(kq_eng3d_getvramusage(), 640 * 480 * 3);
}

// An OpenGL mode under the null present has no card behind it; the seam
// stands in for one, and the 3D present still pumps the input.
TEST(kq_eng3dpresent, TheNullPresentOffersNoCardAndTheSeamOne)
{
    // Builds its own host and present instead of using the fixture, which only offers a console
    // mode. They are torn down in reverse: modules, present, then host.
    kq_ttestcapture capture;
    auto host = std::make_unique<kq_testhost>(capture);
    auto present = std::make_unique<kq_testpresent>();
    kq_teststartmodules(16 << 20);
    kq_screen_setmode(640, 480, 32, -1, "opengl1");
    host->setwindow(640, 480);
    kq_test_reseteng3d();
    // A precondition: if the driver did offer a card here, the next check would prove nothing.
    ASSERT_EQ(kq_driver_extgetint(kq_driverext_hardware), 0);
    kq_eng3d_install(kq_eng3d_flaghardware | kq_eng3d_flagstaticgeom, 10);
    EXPECT_EQ(kq_eng3d_getflag(), kq_eng3d_flagoutput);
    kq_eng3d_uninstall();
    {
        // Scoped so that the seam is gone before the modules stop. With four positive answers,
        // 0x340 gains 0x80 and 0x1 and loses nothing, giving 0x3c1.
        kq_testrender3d seam(1, 1, 1, 1);
        kq_eng3d_install(0x340, 10);
        EXPECT_EQ(kq_eng3d_getflag(), 0x3c1u);
        kq_eng3d_begin3d();
        kq_eng3d_end3d();
        // The flush must advance the host by exactly one frame, which is how the input keeps being
        // read even though no frame buffer is presented.
        const int begun = host->framesbegun;
        kq_eng3d_flush();
        EXPECT_EQ(host->framesbegun, begun + 1);
        kq_eng3d_uninstall();
        EXPECT_EQ(seam.names(), (std::vector<std::string>{"install", "start", "stop", "flush", "uninstall"}));
    }
    EXPECT_TRUE(present->frames.empty()) << "the hardware column presents no frame buffer";
    kq_test_reseteng3d();
    kq_teststopmodules();
    present.reset();
    host.reset();
    EXPECT_TRUE(capture.console.empty()) << capture.console.front();
}
