#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_eng3d.h"
#include "kq_font.h"
#include "kq_lowmem.h"
#include "kq_material3d.h"
#include "kq_profile.h"
#include "kq_profile3d.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_testeng3d.h"
#include "kq_testgolden3d.h"
#include "kq_testwinbox.h"
#include "kq_thread.h"
#include "kq_world3d.h"
#include "kq_xarray.h"

namespace {

kq_tprofileelement &element(int id)
{
    return *static_cast<kq_tprofileelement *>(kq_xarray_getcell(ptr_tprofile.elements, id, 0));
}

// A frame of 80 ms, its frame bar turned red, in which two timers took
// half and a quarter of the frame.
void pin()
{
    element(kq_profile_elementfasttimer).value = 80000;
    element(kq_profile_elementtimer).value = 80;
    element(kq_profile_elementfps).value = 12;
    element(kq_profile_elementrender).value = 40000;
    element(kq_profile_elementflush).value = 20000;
}

// The fast overlay on the toolkit's bench, the pipeline's clip rectangle
// inset from the screen's corner.
class kq_profilefast3d : public kq_winboxtest {
protected:
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        kq_sys_setdebugmode(1);
        kq_profile_install();
        kq_profile_enable();
        kq_eng3d_install(0, 100);
        kq_eng3d_setclipping(40, 519, 24, 383, 1000);
        ptr_teng3d.printline = 0;
    }
    void TearDown() override
    {
        kq_eng3d_uninstall();
        kq_profile_uninstall();
        kq_sys_setdebugmode(kq_sys_debugdefault);
        kq_winboxtest::TearDown();
    }
};

// The 3D pipeline with its recording back end.
class kq_profile3d : public kq_testeng3d {
protected:
    void TearDown() override
    {
        kq_sys_setdebugmode(kq_sys_debugdefault);
        kq_testeng3d::TearDown();
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto &c : kq_testeng3d_calls)
            out.push_back(c.name);
        return out;
    }
};

// The 3D overlay through the pipeline and the software renderer under the
// null present, on a 256 x 256 screen (a render unit a pixel): a bitmap
// font, then the material font it must take (rows 9 high, glyphs 6 wide),
// then a taller one. Each glyph is a bar on its left, a top row and the
// bits of its index, in an 8-texel cell of the texture.
class kq_profile3dgolden : public kq_testgolden3d {
protected:
    static constexpr int size = 256;
    static constexpr float rowheight = 9;
    void SetUp() override
    {
        kq_testgolden3d::SetUp();
        kq_screen_freemode();
        kq_screen_insertmode(size, size, 32, kq_screendriver_opengl1, nullptr, nullptr, "opengl1");
        kq_screen_setmode(size, size, 32, -1, "opengl1");
        ASSERT_EQ(kq_screen_getsizex(), size);
        kq_sys_setdebugmode(1);
        kq_profile_install();
        kq_profile_enable();
        kq_font_install();
        world = kq_world3d_new("w");
        kq_tbitmap *b = kq_bitmap_create("glyphs", 128, 128, 32);
        // Clear texels white, so that filtered edges do not darken.
        for (int y = 0; y < 128; y++)
            for (int x = 0; x < 128; x++)
                kq_bitmap_setpixel(b, x, y, 0, 255, 255, 255);
        for (int g = 1; g < 96; g++)
            for (int y = 1; y <= 6; y++)
                for (int x = 1; x <= 5; x++) {
                    const bool on = x == 1 || y == 1 || (x >= 3 && ((g >> (y - 2)) & 1) != 0);
                    if (on)
                        kq_bitmap_setpixel(b, (g % 16) * 8 + x, (g / 16) * 8 + y, 255, 255, 255, 255);
                }
        kq_tmaterial3d *m = kq_material3d_new();
        kq_material3d_setbitmap(m, b);
        kq_world3d_insertmaterial3d(world, m);
        kq_world3d_deletematerial3d(world, m);
        kq_tbitmap *sheet = kq_bitmap_create("sheet", 128, 48, 32);
        ASSERT_NE(kq_font_new("bitmap", sheet, nullptr, nullptr, ' ', 96, 8, 8, 8, 30, 16, kq_font_typefixed),
                  nullptr);
        font = kq_font_new("rows", nullptr, world, "glyphs", ' ', 96, 16, 16, 6, rowheight, 16,
                           kq_font_typematerialfixed);
        ASSERT_NE(font, nullptr);
        ASSERT_NE(kq_font_new("tall", nullptr, world, "glyphs", ' ', 96, 16, 16, 12, 30, 16,
                              kq_font_typematerialproportional),
                  nullptr);
    }
    void TearDown() override
    {
        kq_font_uninstall();
        kq_world3d_free(world);
        kq_profile_uninstall();
        kq_sys_setdebugmode(kq_sys_debugdefault);
        kq_testgolden3d::TearDown();
    }
    // One frame of the overlay over the background, the profiler off for
    // the flush so that the fast overlay stays out.
    kq_ttestframe frame(const std::function<void()> &draw)
    {
        kq_thread_forcenbcore(1);
        kq_thread_install();
        // Every glyph is a face.
        kq_eng3d_install(0, 4000);
        kq_eng3d_setbackgroundcolor(30, 40, 70);
        kq_world3d_installmaterial3d(world);
        present->frames.clear();
        kq_eng3d_clearscreen();
        kq_eng3d_begin3d();
        draw();
        kq_eng3d_end3d();
        kq_profile_disable();
        kq_eng3d_flush();
        kq_profile_enable();
        kq_world3d_uninstallmaterial3d(world);
        kq_eng3d_uninstall();
        kq_thread_uninstall();
        kq_thread_forcenbcore(0);
        EXPECT_EQ(present->frames.size(), 1u);
        return present->frames.empty() ? kq_ttestframe{} : present->frames.back();
    }
    kq_tworld3d *world = nullptr;
    kq_tfont *font = nullptr;
};

struct kq_trgb {
    int r, g, b;
};
kq_trgb at(const kq_ttestframe &f, int x, int y)
{
    const uint16_t p = f.pixels[static_cast<size_t>(y) * f.width + x];
    return {(p >> 11) << 3, ((p >> 5) & 0x3f) << 2, (p & 0x1f) << 3};
}

} // namespace

// Rows 9 apart, their text over their bars 8 high from the row's top: the
// frame's bar on the "Fps" row (2) red for half the length over a full
// yellow one, the "Render" timer (row 6) green for half of it.
TEST_F(kq_profile3dgolden, the_overlay_prints_its_rows_over_their_bars_in_the_first_material_font)
{
    pin();
    const int rows = kq_profile_getnbrow();
    ASSERT_LE(static_cast<float>(rows) * rowheight, static_cast<float>(size));
    const kq_ttestframe f = frame([] { kq_profile_display3d(); });
    ASSERT_EQ(f.width, size);
    const kq_trgb bg = at(f, size - 1, size - 1);
    auto isbg = [&](int x, int y) {
        const kq_trgb c = at(f, x, y);
        return c.r == bg.r && c.g == bg.g && c.b == bg.b;
    };
    const int fps = 2 * 9, render = 6 * 9;
    for (int x : {100, 200, 250}) {
        EXPECT_FALSE(isbg(x, fps)) << x;
        EXPECT_FALSE(isbg(x, fps + 7)) << x;
        EXPECT_TRUE(isbg(x, fps + 8)) << x;
    }
    // Yellow alone, then yellow over red.
    const kq_trgb yellow = at(f, 200, fps + 4), both = at(f, 100, fps + 4);
    EXPECT_GT(yellow.r, 120);
    EXPECT_GT(yellow.g, 120);
    EXPECT_LT(yellow.b, 64);
    EXPECT_GT(both.r, yellow.r);
    // Queued first, the red bar lies over the yellow, as the other overlays
    // draw it.
    EXPECT_LT(both.g, 100);
    // The rows' text lies over their bars: the glyphs' left columns white.
    for (int y : {fps + 4, render + 4}) {
        const kq_trgb c = at(f, 2, y);
        EXPECT_GE(std::min({c.r, c.g, c.b}), 240) << y;
    }
    const kq_trgb green = at(f, 120, render + 4);
    EXPECT_LT(green.r, 64);
    EXPECT_GT(green.g, 120);
    EXPECT_TRUE(isbg(120, render + 8));
    EXPECT_TRUE(isbg(132, render + 4));
    EXPECT_TRUE(kq_testwinbox_checkgolden(f, "render", "profile3d"));
}

TEST_F(kq_profilefast3d, rows_over_their_bars_equal_the_golden_picture)
{
    uint16_t *s = screen();
    const int w = kq_screen_getsizex();
    for (int i = 0; i < w * kq_screen_getsizey(); i++)
        s[i] = static_cast<uint16_t>(0x2104u + ((i % w) / 64u) * 0x1863u);
    pin();
    kq_profile_fastdisplay3d();
    EXPECT_EQ(ptr_teng3d.printline, 12 * kq_profile_getnbrow());
    EXPECT_TRUE(kq_testwinbox_checkgolden(present(), "render", "profilefast3d"));
}

// Bars start at the rectangle's left edge, 2 pixels below their line's
// top, 10 high, scaled to the rectangle's width; nothing while disabled.
TEST_F(kq_profilefast3d, bars_scale_to_the_clip_rectangle)
{
    fillscreen(7);
    pin();
    const std::vector<uint16_t> before = screencopy();
    kq_profile_disable();
    kq_profile_fastdisplay3d();
    EXPECT_EQ(screencopy(), before);
    EXPECT_EQ(ptr_teng3d.printline, 0);
    kq_profile_enable();
    kq_profile_fastdisplay3d();
    const std::vector<uint16_t> after = screencopy();
    const int w = kq_screen_getsizex();
    auto changed = [&](int x, int y) { return after[y * w + x] != before[y * w + x]; };
    // The frame bar (row 2) is the full 480 wide, "Render" (row 6) half of
    // it, "Flush" (row 8) a quarter.
    const struct {
        int row, end;
    } bars[] = {{2, 480}, {6, 240}, {8, 120}};
    for (const auto &b : bars) {
        const int y = 24 + 12 * b.row + 2;
        for (int dy : {0, 9}) {
            EXPECT_TRUE(changed(40 + b.end - 1, y + dy)) << b.row;
            EXPECT_FALSE(changed(40 + b.end, y + dy)) << b.row;
        }
        EXPECT_FALSE(changed(40 + b.end - 1, y + 10)) << b.row;
        EXPECT_FALSE(changed(39, y)) << b.row;
    }
}

// With the hardware flag the flush opens a frame for the overlay; without
// a material font the overlay queues nothing in it.
TEST_F(kq_profile3d, the_3d_overlay_without_a_material_font_queues_nothing)
{
    kq_sys_setdebugmode(1);
    kq_profile_install();
    kq_profile_enable();
    blocks = kq_lowmem_getnbusedblock();
    install();
    pin();
    ptr_teng3dview.flags |= kq_eng3d_flaghardware;
    kq_testeng3d_calls.clear();
    kq_eng3d_flush();
    EXPECT_EQ(names(), (std::vector<std::string>{"start", "stop", "flush"}));
    EXPECT_EQ(kq_eng3d_isdisplaying(), 0);
    EXPECT_EQ(ptr_tprofile.lockcount, 0);
    kq_testeng3d_calls.clear();
    kq_eng3d_begin3d();
    kq_profile_display3d();
    kq_eng3d_end3d();
    EXPECT_EQ(names(), (std::vector<std::string>{"start", "stop"}));
    // Software: the fast overlay, no frame.
    ptr_teng3dview.flags &= ~kq_eng3d_flaghardware;
    kq_testeng3d_calls.clear();
    kq_eng3d_flush();
    EXPECT_EQ(names(), (std::vector<std::string>{"flush"}));
    EXPECT_EQ(ptr_teng3d.printline, 0);
    kq_eng3d_uninstall();
    kq_profile_uninstall();
    blocks = kq_lowmem_getnbusedblock();
}
