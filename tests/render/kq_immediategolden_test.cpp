#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "kq_eng3d.h"
#include "kq_fog.h"
#include "kq_material3d.h"
#include "kq_math.h"
#include "kq_render.h"
#include "kq_render_local.h"
#include "kq_scn3d.h"
#include "kq_shadow3d.h"
#include "kq_testgolden3d.h"
#include "kq_testwinbox.h"
#include "kq_thread.h"
#include "kq_videostream.h"

namespace {

constexpr int kq_immediate_map = 12;
constexpr int kq_immediate_maptrans = 13;
constexpr int kq_immediate_gourmap = 19;
constexpr int kq_immediate_flattrans = 3;

// Immediate-mode frames through the pipeline and the software renderer
// under the null present.
class kq_immediategolden : public kq_testgolden3d {
protected:
    void TearDown() override
    {
        ptr_trenderdirect = kq_trenderdirect{};
        ptr_tshadow3d = kq_tshadow3d{};
        kq_testgolden3d::TearDown();
    }

    // A camera turned by yaw about y, then pitched toward +y (down the screen).
    static kq_tmatrix camera(int yaw, int pitch)
    {
        const float cy = kq_math_fcos[yaw], sy = kq_math_fsin[yaw];
        const float cp = kq_math_fcos[pitch], sp = kq_math_fsin[pitch];
        // Rows: screen x, screen y, depth, as world directions.
        return {{cy, 0, -sy, -sy * sp, cp, -cy * sp, sy * cp, sp, cy * cp}};
    }

    // The frames presented while draw runs with n slots.
    std::vector<kq_ttestframe> frames(int slots, const std::function<void()> &draw)
    {
        kq_thread_forcenbcore(slots);
        kq_thread_install();
        EXPECT_EQ(kq_thread_getnbcore(), slots);
        kq_eng3d_install(0, 200);
        kq_eng3d_setbackgroundcolor(30, 40, 70);
        present->frames.clear();
        draw();
        kq_eng3d_uninstall();
        kq_thread_uninstall();
        kq_thread_forcenbcore(0);
        return present->frames;
    }

    // One frame: cleared, drawn between begin and end, flushed.
    static void frame(const std::function<void()> &draw)
    {
        kq_eng3d_clearscreen();
        kq_eng3d_begin3d();
        draw();
        kq_eng3d_end3d();
        kq_eng3d_flush();
    }

    // The pixel is the texel but for the filter's dither: at most one step
    // off in each channel.
    static bool texel(const kq_ttestframe &frame, int x, int y, uint16_t want)
    {
        const uint16_t got = frame.pixels[static_cast<size_t>(y) * 640 + x];
        const int shift[3] = {11, 5, 0}, mask[3] = {31, 63, 31};
        for (int c = 0; c < 3; c++) {
            const int d = (got >> shift[c] & mask[c]) - (want >> shift[c] & mask[c]);
            if (d < -1 || d > 1)
                return false;
        }
        return true;
    }

    // The one frame drawn with 1 and with 4 slots, checked against the golden
    // picture and identical both ways.
    void checkgolden(const char *name, const std::function<void()> &draw)
    {
        const auto one = frames(1, draw);
        ASSERT_EQ(one.size(), 1u);
        EXPECT_TRUE(kq_testwinbox_checkgolden(one[0], "render", name));
        const auto four = frames(4, draw);
        ASSERT_EQ(four.size(), 1u);
        EXPECT_TRUE(four[0].pixels == one[0].pixels) << "4 slots";
    }
};

// The sprite kinds across the top, a textured sphere and box below.
TEST_F(kq_immediategolden, SpritesSphereAndBox)
{
    kq_tscn3d *s = kq_scn3d_new();
    const int crate = kq_scn3d_insertmaterial3d(s, picture("crate", 32, 4, 0xb4a0, 0x7a00, 0x4100), 0);
    const int flare = kq_scn3d_insertmaterial3d(s, rings("flare", 32), 0);
    const int tiles = kq_scn3d_insertmaterial3d(s, picture("tiles", 32, 8, 0x001f, 0xffff, 0xf800), 0);
    const int earth = kq_scn3d_insertmaterial3d(s, picture("earth", 64, 8, 0x07e0, 0x0319, 0xffe0), 0);
    const kq_tmatrix view = camera(7900, 7500);
    checkgolden("immediate", [&] {
        kq_scn3d_install(s);
        frame([&] {
            kq_render_shader(0, flare, 255, 255, 255, 255, kq_immediate_map);
            kq_render_sprite(35, 55, 3, 50, 50);
            kq_render_shader(0, tiles, 255, 255, 255, 255, kq_immediate_map);
            kq_render_spriteblock(95, 55, 3, 50, 60, 128, 128, 256, 256, 700);
            kq_render_shader(0, crate, 255, 255, 255, 255, kq_immediate_map);
            kq_render_spriterotozoom(165, 55, 3, 30, 30, 1.5f, 1300);
            kq_render_shader(0, earth, 200, 255, 255, 255, kq_immediate_maptrans);
            kq_render_circle(225, 55, 3, 25, 35, 128, 128, 100, 100, 900);
            kq_render_camera(0, 0, 0, &view);
            kq_render_shader(0, earth, 255, 255, 255, 255, kq_immediate_gourmap);
            kq_render_sphere(-1.1f, -0.7f, 4.5f, 0.8f, 12);
            kq_render_shader(0, crate, 255, 255, 255, 255, kq_immediate_gourmap);
            kq_render_box(0.9f, -0.7f, 4, 0.5f, 0.5f, 0.5f);
        });
        kq_scn3d_uninstall(s);
    });
    kq_scn3d_free(s);
}

// Thousands of small sprites through the per-polygon interface (shader,
// begin, four vertices with their texture channel, end), each at its own
// depth: with workers, what is queued is handed to
// them while the frame is still being recorded, and the frame and its
// depths are those of one worker.
TEST_F(kq_immediategolden, ManySpritesAreDrawnWhileQueuedAndAsByOneWorker)
{
    kq_tscn3d *s = kq_scn3d_new();
    const int tiles = kq_scn3d_insertmaterial3d(s, picture("tiles", 32, 8, 0x001f, 0xffff, 0xf800), 0);
    uint32_t seed = 0;
    auto rnd = [&](float low, float high) {
        seed = seed * 1664525u + 1013904223u;
        return low + (high - low) * static_cast<float>(seed >> 8) / 16777216.0f;
    };
    constexpr float cornerx[4] = {0, 1, 1, 0}, cornery[4] = {0, 0, 1, 1};
    std::vector<uint32_t> depth;
    int64_t handed = 0;
    auto draw = [&] {
        kq_scn3d_install(s);
        seed = 4202;
        const int64_t before = kq_render_getnbhandout();
        frame([&] {
            for (int i = 0; i < 6000; i++) {
                const float x = rnd(0, 250), y = rnd(0, 250), z = rnd(2, 40), size = rnd(1, 6);
                // Map and flat; a few blended ones wait in the frame's
                // buckets, which hold 200 faces.
                const int kind = i % 50 == 0 ? 3 : i % 3 == 0 ? 2 : 0;
                const int type = kind == 3 ? kq_immediate_maptrans : kind == 2 ? 2 : kq_immediate_map;
                const int grey = kind == 2 ? static_cast<int>(rnd(64, 255)) : 255;
                kq_render_shader(0, tiles, kind == 3 ? 160 : 255, grey, 255, grey, type);
                kq_render_begin(kq_render_modescreen);
                for (int k = 0; k < 4; k++) {
                    kq_render_vertex(x + cornerx[k] * size, y + cornery[k] * size, z, 255, 255, 255, 255);
                    kq_render_mapchannel(256.0f * cornerx[k], 256.0f * cornery[k]);
                }
                kq_render_end();
            }
        });
        handed = kq_render_getnbhandout() - before;
        depth.assign(kq_render_zbuffer, kq_render_zbuffer + 640 * 480);
        kq_scn3d_uninstall(s);
    };
    const auto one = frames(1, draw);
    const std::vector<uint32_t> onedepth = depth;
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(handed, 0);
    for (int slots : {4, 8}) {
        const auto many = frames(slots, draw);
        ASSERT_EQ(many.size(), 1u);
        EXPECT_TRUE(many[0].pixels == one[0].pixels) << slots << " slots";
        EXPECT_TRUE(depth == onedepth) << slots << " slots";
        EXPECT_GT(handed, 0) << slots << " slots";
    }
    kq_scn3d_free(s);
}

// A cube of a scene standing on an immediate ground quad, its planar shadow
// cast from a light above and to the left, a box of fog layers beside it and
// full-screen fog layers over the distance. Lengths in steps of 64 units: the
// cube's faces map a texel a unit and its edges pass the welding distance.
TEST_F(kq_immediategolden, FogAndPlanarShadow)
{
    constexpr float k = 64.0f;
    const kq_tmatrix view = camera(0, 600);
    kq_shadow3d_setcolor(150, 0, 0, 0);
    kq_shadow3d_setmaterial(0);
    kq_shadow3d_setrender(kq_immediate_flattrans);
    kq_shadow3d_setprecision(0.2f * k);
    checkgolden("fogshadow", [&] {
        // Built with the pipeline installed, whose welding distance it takes.
        kq_tscn3d *s = kq_scn3d_new();
        const int crate = kq_scn3d_insertmaterial3d(s, picture("crate", 64, 8, 0xb4a0, 0x7a00, 0x4100), 0);
        kq_scn3d_createbox(s, "cube", 1.2f * k, 1.8f * k, 9 * k, 1.4f * k, 1.4f * k, 1.4f * k, crate,
                           kq_immediate_gourmap, 255, 255, 255, 255);
        const int ground = kq_scn3d_insertmaterial3d(s, picture("ground", 64, 8, 0x8410, 0x4208, 0xc618), 0);
        ASSERT_EQ(s->nbobj3d, 1);
        s->matrix1 = view;
        kq_scn3d_install(s);
        frame([&] {
            kq_scn3d_display(s);
            groundquad(&view, ground, kq_immediate_gourmap, 3.2f * k, k);
            kq_shadow3d_projectsrc(0, 0, 0, &view, 0, s, 0, 3.2f * k, 9 * k, 0, -1, 0, -8 * k, -7 * k, 6 * k,
                                   400 * k);
            // The box of fog centred at (-3.5, 1.2, 12): the camera seen from it.
            kq_fog_displayboxz(&view, 3.5f * k, -1.2f * k, -12 * k, 2 * k, 2 * k, 2 * k, 6, 50, 255, 140, 40);
            kq_fog_display(6, 5, 20, static_cast<int>(14 * k), static_cast<int>(4 * k), 170, 180, 200);
        });
        kq_scn3d_uninstall(s);
        kq_scn3d_free(s);
    });
}

// The driver makes the frame buffer again at every screen close and open
// (the full-screen switch, a mode change): each frame drawn after one is
// the frame of a fresh install in that mode.
TEST_F(kq_immediategolden, FramesAfterAScreenSwitchOrModeChangeAreThoseOfAFreshInstall)
{
    constexpr float k = 64.0f;
    const kq_tmatrix view = camera(0, 600);
    // The driver's own mode list, which the switch lays out again.
    kq_screen_freemode();
    kq_driver_screeninit();
    kq_thread_forcenbcore(2);
    kq_thread_install();
    kq_tscn3d *s = nullptr;
    int ground = 0;
    auto install = [&] {
        kq_eng3d_install(0, 200);
        kq_eng3d_setbackgroundcolor(30, 40, 70);
        s = kq_scn3d_new();
        const int crate = kq_scn3d_insertmaterial3d(s, picture("crate", 64, 8, 0xb4a0, 0x7a00, 0x4100), 0);
        kq_scn3d_createbox(s, "cube", 1.2f * k, 1.8f * k, 9 * k, 1.4f * k, 1.4f * k, 1.4f * k, crate,
                           kq_immediate_gourmap, 255, 255, 255, 255);
        ground = kq_scn3d_insertmaterial3d(s, picture("ground", 64, 8, 0x8410, 0x4208, 0xc618), 0);
        s->matrix1 = view;
        kq_scn3d_install(s);
    };
    auto uninstall = [&] {
        kq_scn3d_uninstall(s);
        kq_scn3d_free(s);
        kq_eng3d_uninstall();
    };
    // The scene on the ground, a sprite in each corner of a 320 x 240 screen.
    auto draw = [&] {
        present->frames.clear();
        frame([&] {
            kq_scn3d_display(s);
            groundquad(&view, ground, kq_immediate_gourmap, 3.2f * k, k);
            kq_render_shader(0, ground, 255, 255, 255, 255, kq_immediate_map);
            for (const float x : {8.0f, 312.0f})
                for (const float y : {8.0f, 232.0f})
                    kq_render_sprite(x, y, 3, 16, 16);
        });
        EXPECT_EQ(present->frames.size(), 1u);
        return present->frames.empty() ? kq_ttestframe{} : present->frames[0];
    };
    const struct {
        int sizex, sizey;
    } modes[] = {{640, 480}, {320, 240}, {800, 600}};
    std::vector<kq_ttestframe> fresh;
    for (const auto &m : modes) {
        kq_screen_setmode(m.sizex, m.sizey, 32, -1, "opengl1");
        install();
        fresh.push_back(draw());
        uninstall();
        EXPECT_EQ(fresh.back().width, m.sizex);
        const uint16_t background = 3 << 11 | 10 << 5 | 8;
        EXPECT_GT(std::count_if(fresh.back().pixels.begin(), fresh.back().pixels.end(),
                                [&](uint16_t p) { return p != background; }),
                  m.sizex * m.sizey / 4)
            << m.sizex;
    }

    kq_screen_setmode(640, 480, 32, -1, "opengl1");
    install();
    const struct {
        const char *what;
        std::function<void()> change;
        int mode; // of the fresh frame
    } steps[] = {
        {"installed", [] {}, 0},
        {"full screen", [] { kq_driver_extsetint(kq_driverext_fullscreen, 1); }, 0},
        {"windowed again", [] { kq_driver_extsetint(kq_driverext_fullscreen, 0); }, 0},
        {"a smaller mode", [] { kq_screen_setmode(320, 240, 32, -1, "opengl1"); }, 1},
        {"a larger mode", [] { kq_screen_setmode(800, 600, 32, -1, "opengl1"); }, 2},
        {"the first mode", [] { kq_screen_setmode(640, 480, 32, -1, "opengl1"); }, 0},
    };
    for (const auto &step : steps) {
        step.change();
        EXPECT_EQ(kq_screen_getsizex(), modes[step.mode].sizex) << step.what;
        const kq_ttestframe got = draw();
        EXPECT_EQ(got.width, fresh[static_cast<size_t>(step.mode)].width) << step.what;
        EXPECT_EQ(got.height, fresh[static_cast<size_t>(step.mode)].height) << step.what;
        EXPECT_TRUE(got.pixels == fresh[static_cast<size_t>(step.mode)].pixels) << step.what;
    }
    uninstall();
    kq_thread_uninstall();
    kq_thread_forcenbcore(0);
}

// A video of three 64 x 64 frames stepped with texture display (flag 0x40;
// the screen display, 0x2, asked for too, is cleared): each frame goes into
// a dynamic RGB565 material and is shown zoomed over the whole screen.
TEST_F(kq_immediategolden, VideoFramesThroughADynamicMaterial)
{
    constexpr int nbframe = 3;
    const uint16_t colour[nbframe] = {0xf800, 0x07e0, 0x001f};
    // Stripes that move by 8 texels a frame in the frame's colour, a frame
    // of yellow, and a white square whose place counts the frame.
    auto fill = [&](uint16_t *p, int f) {
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++) {
                const bool border = x < 2 || y < 2 || x >= 62 || y >= 62;
                const bool marker = x >= 8 + 16 * f && x < 16 + 16 * f && y >= 8 && y < 16;
                p[y * 64 + x] = border ? 0xffe0 : marker ? 0xffff : (x + y + 8 * f) / 8 % 2 == 0 ? colour[f] : 0x2104;
            }
    };
    std::vector<uint16_t> want[nbframe];
    for (int f = 0; f < nbframe; f++) {
        want[f].resize(64 * 64);
        fill(want[f].data(), f);
    }
    auto run = [&] {
        kq_tbitmap *texture = kq_bitmap_create("t", 64, 64, 16);
        kq_tmaterial3d cell{};
        cell.bitmap = texture;
        cell.flags = kq_material3d_flagdynamic;
        kq_material3d_render3dloadmaterial(1, &cell);
        auto *handle = static_cast<kq_trendertexture *>(cell.handle3d);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(handle->format, kq_render_format16);
        kq_tvideostream *s = kq_videostream_new();
        s->framepersecond = 25;
        s->nbframe = nbframe;
        s->bitmap = kq_bitmap_create("f", 64, 64, 16);
        kq_tvideostreamplayer *p = kq_videostream_newplayer(s, 0x42);
        EXPECT_EQ(p->flags & 0x42, 0x40);
        kq_videostream_setplayermaterial(p, 0);
        for (int f = 0; f < nbframe; f++) {
            fill(reinterpret_cast<uint16_t *>(s->bitmap->picture), f);
            p->time = 1000 / 25; // a frame due whatever the clock says
            EXPECT_EQ(kq_videostream_streamplayer(p), 1) << f;
            const auto *level = reinterpret_cast<const uint16_t *>(handle->firstlevel->picture->picture);
            EXPECT_TRUE(std::equal(want[f].begin(), want[f].end(), level)) << f;
        }
        kq_videostream_freeplayer(p);
        kq_bitmap_free(s->bitmap);
        s->bitmap = nullptr;
        kq_videostream_free(s);
        kq_material3d_render3dunloadmaterial(1, &cell);
        kq_bitmap_free(texture);
    };
    const auto one = frames(1, run);
    ASSERT_EQ(one.size(), static_cast<size_t>(nbframe));
    for (int f = 0; f < nbframe; f++) {
        // The frame over the whole screen, 10 x 7.5 pixels a texel: the
        // corner, the middle of the right edge (texture v runs 0 .. 255 down
        // the screen, so texel row 31) and the marker's centre.
        EXPECT_TRUE(texel(one[f], 0, 0, want[f][0])) << f;
        EXPECT_TRUE(texel(one[f], 639, 240, want[f][31 * 64 + 63])) << f;
        EXPECT_TRUE(texel(one[f], (12 + 16 * f) * 10, 12 * 480 / 64, 0xffff)) << f;
    }
    EXPECT_TRUE(kq_testwinbox_checkgolden(one[nbframe - 1], "render", "video"));

    const auto four = frames(4, run);
    ASSERT_EQ(four.size(), static_cast<size_t>(nbframe));
    for (int f = 0; f < nbframe; f++)
        EXPECT_TRUE(four[f].pixels == one[f].pixels) << "4 slots, frame " << f;
}

} // namespace
