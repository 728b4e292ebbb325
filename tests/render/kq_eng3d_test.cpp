#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_math.h"
#include "kq_screen.h"
#include "kq_testhooks.h"

namespace {

// Taken before any test runs: the record as the program starts.
const kq_teng3d kq_atstart = ptr_teng3d;

// A 640 x 480 console mode, the record as at program start.
class kq_eng3dtest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hooks = new kq_testhooks(capture);
        kq_driver_setexternplugin(kq_driver_start(nullptr, 4 * 1024 * 1024, nullptr));
        kq_screen_freemode();
        kq_screen_insertmode(640, 480, 16, 0, nullptr, nullptr, "console");
        kq_screen_setmode(640, 480, 16, -1, "console");
        ASSERT_EQ(kq_screen_getsizex(), 640);
        ASSERT_EQ(kq_screen_getsizey(), 480);
        ptr_teng3d = kq_teng3d{};
    }
    void TearDown() override
    {
        ptr_teng3d = kq_teng3d{};
        kq_screen_freemode();
        kq_screen_deallocbuffer();
        ptr_tscreenbase = kq_tscreenbase{};
        kq_driver_stop(kq_driver_getexternplugin());
        delete hooks;
        EXPECT_TRUE(capture.console.empty()) << capture.console.front();
    }
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
};

TEST(kq_eng3dstart, TheRecordIsZeroUntilInstall)
{
    EXPECT_EQ(kq_atstart.installed, 0);
    EXPECT_EQ(kq_atstart.flags, 0u);
    EXPECT_EQ(kq_atstart.fov, 0);
    EXPECT_EQ(kq_atstart.genericfov, 0.0f);
    EXPECT_EQ(kq_atstart.bucketshift, 0);
    EXPECT_EQ(kq_atstart.farz, 0);
    EXPECT_EQ(kq_atstart.clipxmax, 0);
}

TEST_F(kq_eng3dtest, FarDistanceChoosesTheBucketShift)
{
    // far given, far stored, shift.
    const int cases[][3] = {
        {70000, 70000, 2},     {32767, 32767, 0},   {32768, 32768, 1},         {65534, 65534, 1},
        {65535, 65535, 2},     {131068, 131068, 2}, {131069, 131069, 3},       {8388352, 8388352, 8},
        {8388353, 8388352, 8}, {9000000, 8388352, 8}, {2147483647, 8388352, 8}, {0, 1, 0},
        {-5, 1, 0},            {1, 1, 0},
    };
    for (const auto &c : cases) {
        kq_eng3d_setclipping(0, 639, 0, 479, c[0]);
        EXPECT_EQ(kq_eng3d_getclippingzmax(), c[1]) << c[0];
        EXPECT_EQ(ptr_teng3d.farzf, static_cast<float>(c[1])) << c[0];
        EXPECT_EQ(ptr_teng3d.bucketshift, c[2]) << c[0];
    }
}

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
        ptr_teng3d.flags = c.output ? 0 : kq_eng3d_flagoutput;
        kq_eng3d_setclipping(c.left, c.right, c.top, c.bottom, 32767);
        EXPECT_EQ(kq_eng3d_getclippingxmin(), c.xmin) << c.left;
        EXPECT_EQ(kq_eng3d_getclippingxmax(), c.xmax) << c.left;
        EXPECT_EQ(kq_eng3d_getclippingymin(), c.ymin) << c.left;
        EXPECT_EQ(kq_eng3d_getclippingymax(), c.ymax) << c.left;
        EXPECT_EQ((kq_eng3d_getflag() & kq_eng3d_flagoutput) != 0, c.output) << c.left;
        EXPECT_EQ(ptr_teng3d.centrex, c.centrex) << c.left;
        EXPECT_EQ(ptr_teng3d.centrey, c.centrey) << c.left;
        EXPECT_EQ(ptr_teng3d.clipleft, static_cast<float>(c.xmin));
        EXPECT_EQ(ptr_teng3d.clipright, static_cast<float>(c.xmax + 1));
        EXPECT_EQ(ptr_teng3d.cliptop, static_cast<float>(c.ymin));
        EXPECT_EQ(ptr_teng3d.clipbottom, static_cast<float>(c.ymax + 1));
    }
    EXPECT_EQ(kq_eng3d_isinstalled(), 0);
}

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
    for (const auto &c : cases) {
        kq_eng3d_setfov(c[0]);
        EXPECT_EQ(kq_eng3d_getfov(), c[1]) << c[0];
        EXPECT_EQ(kq_eng3d_getgenericfov(), 2.0f * kq_math_getftan(c[2]) / 480.0f) << c[0];
    }
    kq_eng3d_setfov(1001);
    kq_eng3d_setclipping(0, 639, 100, 199, 32767);
    EXPECT_EQ(kq_eng3d_getgenericfov(), 2.0f * kq_math_getftan(501) / 100.0f) << "setclipping rounds the half up";
}

TEST_F(kq_eng3dtest, AClipOfNoHeightDoesNotDivideByZero)
{
    kq_eng3d_setfov(2048);
    // Bottom one above top: height 0; bottom far above top: negative.
    const int tops[][2] = {{100, 99}, {400, 10}};
    for (const auto &t : tops) {
        kq_eng3d_setclipping(0, 639, t[0], t[1], 32767);
        EXPECT_EQ(kq_eng3d_getflag() & kq_eng3d_flagoutput, 0u);
        EXPECT_EQ(kq_eng3d_getgenericfov(), 2.0f * kq_math_getftan(1024)) << t[0];
        kq_eng3d_setfov(2048);
        EXPECT_EQ(kq_eng3d_getgenericfov(), 2.0f * kq_math_getftan(1024)) << t[0];
    }
}

TEST_F(kq_eng3dtest, TheMathProjectionsReadThePipeline)
{
    kq_eng3d_setfov(2048);
    kq_eng3d_setclipping(10, 329, 20, 259, 32767);
    const kq_tmathpipelinelend *lend = kq_math_getpipelinelend();
    EXPECT_EQ(lend->getgenericfov(), kq_eng3d_getgenericfov());
    EXPECT_EQ(lend->getcentrex(), 169.0f);
    EXPECT_EQ(lend->getcentrey(), 139.0f);
    EXPECT_EQ(lend->getclippingxmin(), 10);
    EXPECT_EQ(lend->getclippingxmax(), 329);
    EXPECT_EQ(lend->getclippingymin(), 20);
    EXPECT_EQ(lend->getclippingymax(), 259);
    float x = 24, y = -12;
    const float z = 2;
    kq_math_convert2d(&x, &y, &z);
    EXPECT_EQ(x, 24 * (1.0f / (2 * kq_eng3d_getgenericfov())));
}

TEST_F(kq_eng3dtest, NoScreenModeStillGivesAFiniteFactor)
{
    kq_screen_freemode();
    ptr_tscreenbase.currentmode = {};
    kq_eng3d_setfov(2048);
    kq_eng3d_setclipping(0, 639, 0, 479, 32767);
    EXPECT_EQ(kq_eng3d_getflag() & kq_eng3d_flagoutput, 0u);
    EXPECT_TRUE(std::isfinite(kq_eng3d_getgenericfov()));
    EXPECT_GT(kq_eng3d_getgenericfov(), 0.0f);
}

} // namespace
