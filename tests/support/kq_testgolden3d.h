#ifndef KQ_TESTGOLDEN3D_H
#define KQ_TESTGOLDEN3D_H

// The fixture of the pipeline's golden pictures: the driver started, a
// 640 x 480 mode under the null present, the pipeline's record cleared
// around each test, and the test pictures its scenes use.

#include <gtest/gtest.h>

#include <cstdint>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_render.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_testhooks.h"
#include "kq_testpresent.h"
#include "kq_testeng3dreset.h"

class kq_testgolden3d : public ::testing::Test {
protected:
    void SetUp() override
    {
        hooks = new kq_testhooks(capture);
        present = new kq_testpresent();
        kq_driver_setexternplugin(kq_driver_start(nullptr, 64 * 1024 * 1024, nullptr));
        kq_sys_setdebugmode(kq_sys_debugdefault);
        kq_scratchbuffer_install();
        kq_stream_install();
        kq_screen_freemode();
        kq_screen_insertmode(640, 480, 32, kq_screendriver_opengl1, nullptr, nullptr, "opengl1");
        kq_screen_setmode(640, 480, 32, -1, "opengl1");
        ASSERT_NE(kq_screen_getbuffer(), nullptr);
        kq_test_reseteng3d();
    }
    void TearDown() override
    {
        kq_test_reseteng3d();
        kq_screen_freemode();
        kq_screen_deallocbuffer();
        ptr_tscreenbase = kq_tscreenbase{};
        kq_stream_uninstall();
        kq_scratchbuffer_uninstall();
        kq_driver_stop(kq_driver_getexternplugin());
        delete present;
        delete hooks;
        EXPECT_TRUE(capture.console.empty()) << capture.console.front();
    }

    // The small screen of the golden pictures: a 64 x 48 mode.
    static void smallscreen()
    {
        kq_screen_freemode();
        kq_screen_insertmode(64, 48, 32, kq_screendriver_opengl1, nullptr, nullptr, "opengl1");
        kq_screen_setmode(64, 48, 32, -1, "opengl1");
    }
    // A textured ground quad at height y through the camera view, from z = k
    // to 36 k and 10 k to either side, a texture repeat every 512 k units.
    static void groundquad(const kq_tmatrix *view, int material, int render, float y, float k)
    {
        kq_render_camera(0, 0, 0, view);
        kq_render_shader(0, material, 255, 255, 255, 255, render);
        kq_render_begin(kq_render_modetwoside);
        const float corners[4][2] = {{-10 * k, 1 * k}, {10 * k, 1 * k}, {10 * k, 36 * k}, {-10 * k, 36 * k}};
        for (const auto &c : corners) {
            kq_render_vertex(c[0], y, c[1], 255, 255, 255, 255);
            kq_render_mapchannel(c[0] / 2, c[1] / 2);
        }
        kq_render_end();
    }
    // A size x size RGB565 picture: two colours in squares of cell texels,
    // a frame of the third around it.
    static kq_tbitmap *picture(const char *name, int size, int cell, uint16_t one, uint16_t two, uint16_t edge)
    {
        kq_tbitmap *b = kq_bitmap_create(name, size, size, 16);
        auto *p = reinterpret_cast<uint16_t *>(b->picture);
        for (int y = 0; y < size; y++)
            for (int x = 0; x < size; x++) {
                const bool border = x < 2 || y < 2 || x >= size - 2 || y >= size - 2;
                p[y * size + x] = border ? edge : ((x / cell + y / cell) % 2 == 0 ? one : two);
            }
        return b;
    }
    // Rings around the centre in two colours.
    static kq_tbitmap *rings(const char *name, int size, uint16_t one = 0xfe60, uint16_t two = 0xf81f)
    {
        kq_tbitmap *b = kq_bitmap_create(name, size, size, 16);
        auto *p = reinterpret_cast<uint16_t *>(b->picture);
        for (int y = 0; y < size; y++)
            for (int x = 0; x < size; x++) {
                const int dx = 2 * x - size + 1, dy = 2 * y - size + 1;
                const int ring = (dx * dx + dy * dy) / (size * 6);
                p[y * size + x] = ring % 2 == 0 ? one : two;
            }
        return b;
    }

    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
    kq_testpresent *present = nullptr;
};

#endif
