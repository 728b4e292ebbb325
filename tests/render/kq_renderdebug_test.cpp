#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "kq_bitmap.h"
#include "kq_bitmaptheme.h"
#include "kq_eng3d.h"
#include "kq_math.h"
#include "kq_render.h"
#include "kq_screen.h"
#include "kq_testgolden3d.h"
#include "kq_testwinbox.h"
#include "kq_winbox.h"

namespace {

constexpr int kq_debug_size = 64;
constexpr int kq_debug_clip = 8;
constexpr int kq_debug_cellx = 6, kq_debug_celly = 8, kq_debug_perrow = 16, kq_debug_nbglyph = 96;
constexpr int kq_debug_advance = 6, kq_debug_dotadvance = 3;
constexpr uint16_t kq_debug_background = 0x0841;

const int8_t *bytes(const char *text)
{
    return reinterpret_cast<const int8_t *>(text);
}

// The direct debug primitives on a 64 x 64 screen under the null present,
// clip rectangle from (8, 8) to (55, 55), the toolkit's font 2 a made-up
// sheet: every glyph has a full top row and its index in bits below, the
// '.' only its top row; glyphs advance 6 pixels, the '.' 3.
class kq_renderdebug : public kq_testgolden3d {
protected:
    void SetUp() override
    {
        kq_testgolden3d::SetUp();
        kq_screen_freemode();
        kq_screen_insertmode(kq_debug_size, kq_debug_size, 32, kq_screendriver_opengl1, nullptr, nullptr, "opengl1");
        kq_screen_setmode(kq_debug_size, kq_debug_size, 32, -1, "opengl1");
        sheet = kq_bitmap_create("debugfont", kq_debug_cellx * kq_debug_perrow,
                                 kq_debug_celly * (kq_debug_nbglyph / kq_debug_perrow), 32);
        ASSERT_NE(sheet, nullptr);
        for (int g = 0; g < kq_debug_nbglyph; g++)
            for (int y = 0; y < kq_debug_celly; y++)
                for (int x = 0; x < kq_debug_cellx; x++) {
                    const bool dot = g == '.' - 32;
                    const bool on = dot ? y == 0 && x < 2 : y == 0 || (x == 1 + (y & 3) && ((g >> (y - 1)) & 1) != 0);
                    // Half-transparent texels stay unprinted.
                    const int alpha = on ? 255 : (x == 0 ? 150 : 0);
                    kq_bitmap_setpixel(sheet, (g % kq_debug_perrow) * kq_debug_cellx + x,
                                       (g / kq_debug_perrow) * kq_debug_celly + y, alpha, 255, 255, 255);
                }
        fonts = std::vector<kq_twinboxfont>(3);
        fonts[2].bitmap = sheet;
        fonts[2].sizex = kq_debug_cellx;
        fonts[2].sizey = kq_debug_celly;
        for (auto &w : fonts[2].cellsize)
            w = kq_debug_advance;
        fonts[2].cellsize['.'] = kq_debug_dotadvance;
        ptr_twinbox.nbfont = 3;
        ptr_twinbox.font = fonts.data();
        kq_eng3d_install(0, 200);
        kq_eng3d_setbackgroundcolor(8, 8, 8);
        kq_eng3d_setclipping(kq_debug_clip, kq_debug_size - 1 - kq_debug_clip, kq_debug_clip,
                             kq_debug_size - 1 - kq_debug_clip, 1000);
        // The clear covers the rectangle only: the border gets the same.
        std::fill(kq_screen_getbuffer(), kq_screen_getbuffer() + kq_debug_size * kq_debug_size,
                  kq_debug_background);
        kq_eng3d_clearscreen();
        present->frames.clear();
    }
    void TearDown() override
    {
        kq_eng3d_uninstall();
        ptr_twinbox.nbfont = 0;
        ptr_twinbox.font = nullptr;
        kq_bitmap_free(sheet);
        kq_testgolden3d::TearDown();
    }

    // The frame presented after draw.
    kq_ttestframe frame(const std::function<void()> &draw)
    {
        draw();
        kq_eng3d_flush();
        EXPECT_EQ(present->frames.size(), 1u);
        return present->frames.empty() ? kq_ttestframe{} : present->frames.back();
    }
    static std::vector<uint16_t> screen()
    {
        return {kq_screen_getbuffer(), kq_screen_getbuffer() + kq_debug_size * kq_debug_size};
    }
    static int lit(const std::vector<uint16_t> &px)
    {
        int n = 0;
        for (uint16_t p : px)
            n += p != kq_debug_background;
        return n;
    }
    // A camera turned a little to the left and down.
    static kq_tmatrix camera()
    {
        const int yaw = 300, pitch = 200;
        const float cy = kq_math_fcos[yaw], sy = kq_math_fsin[yaw];
        const float cp = kq_math_fcos[pitch], sp = kq_math_fsin[pitch];
        return {{cy, 0, -sy, -sy * sp, cp, -cy * sp, sy * cp, sp, cy * cp}};
    }

    kq_tbitmap *sheet = nullptr;
    std::vector<kq_twinboxfont> fonts;
};

TEST_F(kq_renderdebug, the_background_is_the_cleared_colour)
{
    EXPECT_EQ(kq_screen_getbuffer()[0], kq_debug_background);
    EXPECT_EQ(lit(screen()), 0);
}

// A box half out of the rectangle, a circle, a box in 3D, a dot-text with
// byte 200, a 3D circle and a point.
TEST_F(kq_renderdebug, shapes_and_text_golden)
{
    const kq_tmatrix view = camera();
    const kq_ttestframe f = frame([&] {
        kq_render_fastbox2d(10, 40, 6, 4, 0xf800);
        kq_render_fastbox2d(46, 46, 6, 6, 0x001f);
        kq_render_fastsphere2d(36, 34, 9, 0x07e0);
        kq_render_fastbox3d(0, 0, 0, &view, 0, 0, 60, 12, 12, 12, 0xffe0);
        kq_render_fastsphere3d(0, 0, 0, &view, -20, -15, 50, 5, 0xf81f);
        kq_render_fastpoint2d(2, 30, 0xffff);
        kq_render_fastprint2d(24, 8, bytes("A\xc8Z"), 0xfd20);
        kq_render_fastprint3d(0, 0, 0, &view, 10, 20, 80, bytes("3"), 0x07ff);
    });
    EXPECT_TRUE(kq_testwinbox_checkgolden(f, "render", "debugshapes"));
}

// Lines with tops 2, 14 and 26 below the rectangle's top, 2 pixels from
// its left edge; the flush starts them again from the top.
TEST_F(kq_renderdebug, three_print_lines_golden_then_the_flush_resets)
{
    const kq_ttestframe f = frame([&] {
        kq_render_fastprint(bytes("Fps: 60"), -1);
        kq_render_fastprint(bytes("Nb object: 12"), 0xffe0);
        kq_render_fastprint(bytes("Render"), 0xf800);
    });
    EXPECT_TRUE(kq_testwinbox_checkgolden(f, "render", "debugprint"));
    std::vector<int> tops;
    for (int y = 0; y < kq_debug_size; y++) {
        const uint16_t left = f.pixels[static_cast<size_t>(y) * kq_debug_size + kq_debug_clip + 2];
        if (left != kq_debug_background)
            tops.push_back(y - kq_debug_clip);
    }
    EXPECT_EQ(tops, (std::vector<int>{2, 14, 26}));
    EXPECT_EQ(f.pixels[static_cast<size_t>(kq_debug_clip + 2) * kq_debug_size + kq_debug_clip + 1],
              kq_debug_background);
    EXPECT_EQ(ptr_teng3d.printline, 0);
    kq_render_fastprint(bytes("x"), -1);
    EXPECT_EQ(ptr_teng3d.printline, 12);
}

// Byte 200 and a control code print the '.' glyph and move the pen by its
// width: the text is the one with the '.' written out.
TEST_F(kq_renderdebug, bytes_outside_the_glyphs_print_the_dot)
{
    kq_render_fastprint2d(30, 20, bytes("A.B"), 0xffff);
    const std::vector<uint16_t> dot = screen();
    for (const char *text : {"A\xc8" "B", "A\x01" "B", "A\x80" "B"}) {
        kq_eng3d_clearscreen();
        kq_render_fastprint2d(30, 20, bytes(text), 0xffff);
        EXPECT_TRUE(screen() == dot) << static_cast<int>(static_cast<uint8_t>(text[1]));
    }
    // 'B' starts 6 + 3 pixels after the pen, itself 12 left of x.
    const int row = kq_debug_clip + 20 - 6, bx = kq_debug_clip + 30 - 12 + kq_debug_advance + kq_debug_dotadvance;
    EXPECT_NE(dot[static_cast<size_t>(row) * kq_debug_size + bx], kq_debug_background);
    EXPECT_EQ(dot[static_cast<size_t>(row) * kq_debug_size + bx - 1], kq_debug_background);
}

TEST_F(kq_renderdebug, a_point_ten_million_units_ahead_draws_nothing)
{
    const kq_tmatrix identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    ptr_teng3dview.farzf = 2.0e7f;
    kq_render_fastpoint3d(0, 0, 0, &identity, 0, 0, 1.0e7f, 0xffff);
    EXPECT_EQ(lit(screen()), 0);
    // The sphere's bound is the far distance, the point's a fixed one.
    kq_render_fastsphere3d(0, 0, 0, &identity, 0, 0, 1.0e7f, 100000, 0xffff);
    EXPECT_GT(lit(screen()), 0);
    kq_eng3d_clearscreen();
    kq_render_fastpoint3d(0, 0, 0, &identity, 0, 0, 1000, 0xffff);
    EXPECT_EQ(lit(screen()), 1);
    EXPECT_NE(kq_screen_getbuffer()[31 * kq_debug_size + 31], kq_debug_background);
}

// Without a matrix the 3D primitives have no view to project through.
TEST_F(kq_renderdebug, a_null_camera_matrix_draws_nothing)
{
    kq_render_fastpoint3d(0, 0, 0, nullptr, 0, 0, 10, 0xffff);
    kq_render_fastline3d(0, 0, 0, nullptr, -5, 0, 10, 5, 0, 10, 0xffff);
    kq_render_fastbox3d(0, 0, 0, nullptr, 0, 0, 20, 5, 5, 5, 0xffff);
    kq_render_fastsphere3d(0, 0, 0, nullptr, 0, 0, 20, 5, 0xffff);
    kq_render_fastprint3d(0, 0, 0, nullptr, 0, 0, 20, bytes("A"), 0xffff);
    EXPECT_EQ(lit(screen()), 0);
}

// Refusals: no text, huge and non-finite positions, a line with an end
// behind the camera drawn from depth 1, nothing with both behind.
TEST_F(kq_renderdebug, odd_input_is_clipped_or_refused)
{
    const kq_tmatrix identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    kq_render_fastprint2d(10, 10, nullptr, 0xffff);
    kq_render_fastprint(nullptr, 0xffff);
    EXPECT_EQ(ptr_teng3d.printline, 0);
    kq_render_fastpoint2d(3.0e9f, -3.0e9f, 0xffff);
    kq_render_fastpoint2d(NAN, 4, 0xffff);
    kq_render_fastprint2d(INFINITY, 10, bytes("A"), 0xffff);
    kq_render_fastsphere2d(10, 10, NAN, 0xffff);
    kq_render_fastline3d(0, 0, 0, &identity, 0, 0, -5, 1, 0, -5, 0xffff);
    EXPECT_EQ(lit(screen()), 0);
    kq_render_fastpoint2d(-1, 0, 0xffff);
    kq_render_fastpoint2d(48, 0, 0xffff);
    EXPECT_EQ(lit(screen()), 0);
    kq_render_fastpoint2d(47, 47, 0xffff);
    EXPECT_EQ(lit(screen()), 1);
    kq_eng3d_clearscreen();
    kq_render_fastline3d(0, 0, 0, &identity, 0, 0, -5, 0, 0, 100, 0xffff);
    EXPECT_GT(lit(screen()), 0);
}

} // namespace
