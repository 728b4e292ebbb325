#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_driverhost.h"
#include "kq_dsp.h"
#include "kq_mouse.h"
#include "kq_screen.h"
#include "kq_testhooks.h"
#include "kq_testhost.h"
#include "kq_testpresent.h"

namespace {

constexpr int heapsize = 4 * 1024 * 1024;

// The display the desktop hook reports; 0 x 0 means none is known.
int desktopwidth = 0;
int desktopheight = 0;

int desktop_size(void *, int *w, int *h)
{
    if (desktopwidth == 0)
        return -1;
    *w = desktopwidth;
    *h = desktopheight;
    return 0;
}

struct mode_row {
    int sx, sy, bits, id;
    std::string name;
    bool operator==(const mode_row &) const = default;
};

std::vector<mode_row> listed_modes()
{
    std::vector<mode_row> rows;
    for (int i = 0; i < kq_screen_getnbmode(); i++)
        rows.push_back({kq_screen_getmodesizex(i), kq_screen_getmodesizey(i), kq_screen_getmodebitpixel(i),
                        kq_screen_getmodedriverid(i), kq_screen_getmodedrivername(i)});
    return rows;
}

const int fixedsizes[12][2] = {{320, 200}, {320, 240}, {400, 300},  {480, 360},  {512, 384},   {640, 400},
                               {640, 480}, {800, 600}, {1024, 768}, {1280, 960}, {1600, 1200}, {2048, 1536}};

// The registration order, with a repeated mode left out as the screen module does.
std::vector<mode_row> expected_modes(int w, int h)
{
    std::vector<mode_row> rows;
    auto add = [&rows](const mode_row &r) {
        for (const mode_row &o : rows)
            if (o == r)
                return;
        rows.push_back(r);
    };
    add({w, h, 32, 2, "opengl1"});
    add({w - 32, h - 64, 32, 2, "opengl1"});
    for (const auto &s : fixedsizes)
        add({s[0], s[1], 32, 2, "opengl1"});
    for (const auto &s : fixedsizes)
        add({s[0], s[1], 16, 0, "console"});
    return rows;
}

class kq_driverscreen : public ::testing::Test {
protected:
    void start(int w, int h)
    {
        desktopwidth = w;
        desktopheight = h;
        hooks = new kq_testhooks(capture);
        kq_tdriverhooks k = *kq_driver_gethooks();
        k.getdesktopsize = desktop_size;
        kq_driver_sethooks(&k);
        kq_driver_setexternplugin(kq_driver_start(nullptr, heapsize, nullptr));
    }
    void TearDown() override
    {
        kq_driver_stop(kq_driver_getexternplugin());
        delete hooks;
        desktopwidth = desktopheight = 0;
        // A frame buffer or mode list left behind would show in the leak report.
        EXPECT_TRUE(capture.console.empty()) << capture.console.front();
        ptr_tscreenbase = kq_tscreenbase{};
    }
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
};

} // namespace

TEST_F(kq_driverscreen, start_registers_the_modes_in_order)
{
    struct {
        int w, h;
        size_t count;
    } const cases[] = {
        {1920, 1080, 26}, // every mode distinct
        {0, 0, 25},       // no display: 1024 x 768, which the fixed sizes repeat
        {2048, 1536, 25}, // the largest fixed size is the desktop
    };
    for (const auto &c : cases) {
        start(c.w, c.h);
        int w = c.w != 0 ? c.w : 1024, h = c.h != 0 ? c.h : 768;
        std::vector<mode_row> modes = listed_modes();
        EXPECT_EQ(modes.size(), c.count) << c.w;
        EXPECT_TRUE(modes == expected_modes(w, h)) << c.w;
        EXPECT_EQ(kq_screen_getbuffer(), nullptr);
        TearDown();
        capture = kq_ttestcapture{};
    }
    start(0, 0);
}

TEST_F(kq_driverscreen, default_and_console_modes)
{
    struct {
        bool console;
        int w, h;
        int sx, sy, id, consolemode, videomemory;
    } const cases[] = {
        {false, 1920, 1080, 1888, 1016, 2, 0, 0},
        {false, 0, 0, 992, 704, 2, 0, 0},
        {true, 1920, 1080, 640, 480, 0, 1, 640 * 480 * 3},
    };
    for (const auto &c : cases) {
        start(c.w, c.h);
        if (c.console)
            kq_screen_setmode(640, 480, 16, -1, "console");
        else
            kq_driver_screensetdefaultmode();
        EXPECT_EQ(kq_screen_getsizex(), c.sx);
        EXPECT_EQ(kq_screen_getsizey(), c.sy);
        EXPECT_EQ(kq_screen_getdriverid(), c.id);
        EXPECT_EQ(kq_driver_isconsolemode(), c.consolemode);
        EXPECT_EQ(kq_driver_extgetint(kq_driverext_videomemory), c.videomemory);
        // Without a window the content size is the mode size.
        EXPECT_EQ(kq_driver_screengetsizex(), c.sx);
        EXPECT_EQ(kq_driver_screengetsizey(), c.sy);
        EXPECT_NE(kq_screen_getbuffer(), nullptr);
        EXPECT_EQ(kq_screen_getbuffer1(), kq_screen_getbuffer());
        EXPECT_EQ(kq_screen_getbuffer2(), kq_screen_getbuffer());
        TearDown();
        capture = kq_ttestcapture{};
    }
    start(0, 0);
}

TEST_F(kq_driverscreen, reset_frees_the_list_and_the_buffer)
{
    start(0, 0);
    kq_driver_screensetdefaultmode();
    ASSERT_NE(kq_screen_getbuffer(), nullptr);
    kq_driver_screenreset();
    EXPECT_EQ(kq_screen_getnbmode(), 0);
    EXPECT_EQ(kq_screen_getbuffer(), nullptr);
    // An empty list sets nothing.
    kq_screen_setmode(640, 480, 16, -1, "console");
    EXPECT_EQ(kq_screen_getbuffer(), nullptr);
}

TEST(kq_driverscreennull, presents_keep_the_frame_and_pump_the_host)
{
    kq_ttestcapture capture;
    {
        kq_testhost host(capture);
        kq_testpresent present;
        kq_driver_setexternplugin(kq_driver_start(nullptr, heapsize, nullptr));
        kq_mouse_install();
        kq_screen_setmode(640, 480, 32, -1, "opengl1");
        ASSERT_EQ(kq_screen_getdriverid(), kq_screendriver_opengl1);
        EXPECT_EQ(kq_driver_isconsolemode(), 0);
        for (int id = kq_driverext_hardware; id <= kq_driverext_screentomaterial; id++)
            EXPECT_EQ(kq_driver_extgetint(id), 0) << id;
        host.setwindow(640, 480);
        uint16_t *buffer = kq_screen_getbuffer();
        ASSERT_NE(buffer, nullptr);
        for (int i = 0; i < 640 * 480; i++)
            buffer[i] = static_cast<uint16_t>((i % 640) * 31 + (i / 640) * 977);
        const std::vector<uint16_t> pattern(buffer, buffer + 640 * 480);

        enum { shown, inactive, dropped, console };
        struct {
            int state;
            size_t frames;
            int px, py; // the scripted pointer
            int x, y;   // mouse 0 afterwards
        } const cases[] = {
            {shown, 1, 100, 50, 100, 50},
            {inactive, 1, 7, 7, 100, 50}, // an inactive screen reads no pointer either
            {shown, 2, 320, 200, 320, 200},
            {dropped, 2, 10, 20, 10, 20}, // no frame buffer: nothing shown, the pump still runs
            {console, 2, 30, 40, 10, 20},
        };
        int step = 0;
        for (const auto &c : cases) {
            ptr_tdriver.screenactive = c.state == inactive ? 0 : 1;
            if (c.state == dropped)
                kq_screen_setbuffer(nullptr);
            if (c.state == console)
                kq_screen_setmode(640, 480, 16, -1, "console");
            host.pointer(0, c.px, c.py);
            kq_driver_screenflush2d();
            EXPECT_EQ(present.frames.size(), c.frames) << step;
            EXPECT_EQ(kq_mouse_getposx(0), c.x) << step;
            EXPECT_EQ(kq_mouse_getposy(0), c.y) << step;
            if (c.state == dropped)
                kq_screen_setbuffer(buffer);
            step++;
        }
        ASSERT_EQ(present.frames.size(), 2u);
        for (const kq_ttestframe &f : present.frames) {
            EXPECT_EQ(f.width, 640);
            EXPECT_EQ(f.height, 480);
            EXPECT_TRUE(f.pixels == pattern);
            // The engine's own CRC, inverted on both ends, is the standard one.
            uint32_t crc = ~static_cast<uint32_t>(
                kq_dsp_getcrc(-1, pattern.data(), static_cast<int>(pattern.size() * 2)));
            EXPECT_TRUE(kq_testpresent_checkcrc(f, crc, "kq_driverscreen_null"));
        }
        kq_mouse_uninstall();
        kq_driver_stop(kq_driver_getexternplugin());
    }
    EXPECT_TRUE(capture.console.empty()) << capture.console.front();
    ptr_tscreenbase = kq_tscreenbase{};
}
