#include <gtest/gtest.h>

#include <cstring>

#include "kq_driver.h"
#include "kq_lowmem.h"
#include "kq_screen.h"
#include "kq_testhooks.h"

namespace {

class kq_screen_modes : public ::testing::Test {
protected:
    void SetUp() override
    {
        hooks = new kq_testhooks(capture);
        kq_driver_setexternplugin(kq_driver_start(nullptr, 4 * 1024 * 1024, nullptr));
    }
    void TearDown() override
    {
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

} // namespace

TEST_F(kq_screen_modes, identical_modes_are_listed_once)
{
    uint16_t other[1];
    EXPECT_EQ(kq_screen_insertmode(640, 480, 16, 0, nullptr, nullptr, "console"), 1);
    EXPECT_EQ(kq_screen_insertmode(640, 480, 16, 0, nullptr, nullptr, "CONSOLE"), 0);
    EXPECT_EQ(kq_screen_getnbmode(), 1);
    struct { int sx, sy, bits, id; uint16_t *b1; const char *name; } differ[] = {
        {641, 480, 16, 0, nullptr, "console"}, {640, 481, 16, 0, nullptr, "console"},
        {640, 480, 32, 0, nullptr, "console"}, {640, 480, 16, 2, nullptr, "console"},
        {640, 480, 16, 0, other, "console"},   {640, 480, 16, 0, nullptr, "opengl1"},
    };
    for (auto d : differ)
        EXPECT_EQ(kq_screen_insertmode(d.sx, d.sy, d.bits, d.id, d.b1, nullptr, d.name), 1);
    EXPECT_EQ(kq_screen_getnbmode(), 7);
    EXPECT_STREQ(kq_screen_getmodedrivername(0), "console");
    EXPECT_EQ(kq_screen_getmodesize(0), 640 * 480 * 2);
    EXPECT_EQ(kq_screen_getmodedriverid(4), 2);
    EXPECT_EQ(kq_screen_getmodebuffer1(5), other);
    for (int bad : {-1, 7, 1 << 30}) {
        EXPECT_EQ(kq_screen_getmodesizex(bad), 0);
        EXPECT_EQ(kq_screen_getmodesize(bad), 0);
        EXPECT_EQ(kq_screen_getmodedrivername(bad), nullptr);
    }
    std::string longname(600, 'n');
    kq_screen_insertmode(1, 1, 16, 0, nullptr, nullptr, longname.c_str());
    EXPECT_EQ(std::strlen(kq_screen_getmodedrivername(7)), 511u);
    kq_screen_freemode();
    EXPECT_EQ(kq_screen_getnbmode(), 0);
    EXPECT_EQ(ptr_tscreenbase.modes, nullptr);
}

TEST_F(kq_screen_modes, frame_buffer_of_the_current_mode)
{
    EXPECT_EQ(kq_screen_getdriverid(), 0);
    EXPECT_EQ(kq_driver_isconsolemode(), 1);
    kq_screen_insertmode(320, 200, 16, 0, nullptr, nullptr, "console");
    ptr_tscreenbase.currentmode = ptr_tscreenbase.modes[0];
    EXPECT_EQ(kq_screen_getsize(), 320 * 200 * 2);
    EXPECT_EQ(kq_driver_extgetint(11), 320 * 200 * 3);
    kq_screen_allocbuffer();
    uint16_t *b = kq_screen_getbuffer();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b[320 * 200 - 1], 0);
    b[5] = 0xffff;
    kq_screen_clear();
    EXPECT_EQ(b[5], 0);
    kq_screen_setbitpixel(8);
    EXPECT_EQ(kq_screen_getbitpixel(), 8);
    EXPECT_EQ(kq_screen_getmodebitpixel(0), 16);
    kq_screen_deallocbuffer();
    EXPECT_EQ(kq_screen_getbuffer(), nullptr);
    ptr_tscreenbase.currentmode.driverid = kq_screendriver_opengl1;
    EXPECT_EQ(kq_driver_isconsolemode(), 0);
    EXPECT_EQ(kq_driver_extgetint(1), 1);
    EXPECT_EQ(kq_driver_extgetint(11), 0);
}
