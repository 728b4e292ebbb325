/*
 * Builds a whole drawing environment for each test and takes it down again. SetUp starts the
 * driver, sets a mode, clears the shared render records, notes how many memory blocks are tracked
 * and installs the renderer. A test then makes materials with texture(), draws them with polygon()
 * and reads the result through screen(), copy() or count(). TearDown goes back through these steps
 * and expects the tracked block count to be where it was.
 */
#ifndef KQ_RENDERSCANFIXTURE_H
#define KQ_RENDERSCANFIXTURE_H

// A 640 x 480 screen with the software renderer installed over the whole
// of it, texture records built by hand in every format, and polygons fed
// through the back-end entries as the pipeline feeds them.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_mem.h"
#include "kq_render.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testpresent.h"
#include "kq_thread.h"
#include "kq_xarray.h"
#include "kq_testeng3dreset.h"

// A vertex from its plain values: screen x, y, camera z, colour 0 .. 255,
// texture coordinates in 256 units a repeat.
inline kq_trenderpolyvertex kq_testscan_vertex(float x, float y, float z, float r = 255, float g = 255,
                                               float b = 255, float u = 0, float v = 0)
{
    // Colours and texture coordinates are multiplied by w here, and z must not be 0. With z 2, w
    // is 0.5 and k is 32768, so red 255 becomes 8355840. A repeat of 256 units times 65536 is
    // 2^24.
    const float w = 1.0f / z;
    const float k = 65536.0f * w;
    return {x, y, w, 255.0f * k, r * k, g * k, b * k, u * k, v * k};
}

class kq_renderscantest : public ::testing::Test {
protected:
    explicit kq_renderscantest(bool withpresent = false) : withpresent(withpresent) {}
    void SetUp() override
    {
        // The hooks stand from before the driver starts until after it has stopped.
        hooks = new kq_testhooks(capture);
        if (withpresent)
            present = new kq_testpresent();
        kq_driver_setexternplugin(kq_driver_start(nullptr, 64 * 1024 * 1024, nullptr));
        kq_screen_freemode();
        if (withpresent) {
            kq_screen_insertmode(640, 480, 32, kq_screendriver_opengl1, nullptr, nullptr, "opengl1");
            kq_screen_setmode(640, 480, 32, -1, "opengl1");
        } else {
            kq_screen_insertmode(640, 480, 16, 0, nullptr, nullptr, "console");
            kq_screen_setmode(640, 480, 16, -1, "console");
            kq_screen_allocbuffer();
        }
        // A null buffer ends SetUp here and the test body is skipped, but TearDown still runs.
        ASSERT_NE(kq_screen_getbuffer(), nullptr);
        kq_test_reseteng3d();
        ptr_tglobalrender = kq_tglobalrender{};
        ptr_trenderpolygon = kq_trenderpolygon{};
        kq_scratchbuffer_install();
        kq_mem_nofreelist();
        // Counted after the scratch buffer is installed and before the renderer is, so blocks the
        // renderer takes must be gone again by the check in TearDown.
        baseline = liveblocks();
        install(0x1);
    }
    void TearDown() override
    {
        // The renderer goes first, while the textures and materials it was given still exist.
        kq_render_uninstall();
        for (kq_trendertexture *t : textures) {
            // The pictures are reached through the level cells, so they are freed before the array
            // that holds them.
            for (int i = 0; i < t->nblevel; i++)
                kq_bitmap_free(static_cast<kq_trendermiplevel *>(kq_xarray_getcell(t->levels, i, 0))->picture);
            kq_xarray_free(t->levels);
            delete t;
        }
        for (kq_tmaterial3d *m : materials)
            delete m;
        kq_scratchbuffer_purge();
        EXPECT_EQ(liveblocks(), baseline) << "tracked blocks left";
        kq_mem_usefreelist();
        kq_scratchbuffer_uninstall();
        kq_test_reseteng3d();
        ptr_tglobalrender = kq_tglobalrender{};
        kq_screen_freemode();
        kq_screen_deallocbuffer();
        ptr_tscreenbase = kq_tscreenbase{};
        kq_driver_stop(kq_driver_getexternplugin());
        delete present;
        delete hooks;
    }
    // As the pipeline's install leaves the record for the renderer.
    void install(uint32_t flags)
    {
        // Uninstalling first lets a test call this again with other flags.
        kq_render_uninstall();
        ptr_teng3dview.flags = flags;
        ptr_teng3d.screenbuffer = kq_screen_getbuffer();
        ptr_teng3d.rowlength = 640;
        // Bytes a row: 640 pixels of 2 bytes.
        ptr_teng3d.rowpitch = 1280;
        kq_eng3d_setclipping(0, 639, 0, 479, 32767);
        kq_render_install();
        clear();
    }
    uint16_t *screen() { return kq_screen_getbuffer(); }
    std::vector<uint16_t> copy() { return std::vector<uint16_t>(screen(), screen() + 640 * 480); }
    void clear(uint16_t c = 0)
    {
        for (int i = 0; i < 640 * 480; i++)
            screen()[i] = c;
        // Without the depth reset, earlier polygons would go on hiding later ones on the cleared
        // picture.
        kq_render_zbufferreset();
    }
    void polygon(kq_tmaterial3d *m, int type, std::vector<kq_trenderpolyvertex> v)
    {
        kq_render_polygonshader(m, type, 0);
        kq_render_polygonbegin(static_cast<int>(v.size()));
        for (const kq_trenderpolyvertex &p : v)
            kq_render_polygonvertex(p.x, p.y, p.w, p.a, p.r, p.g, p.b, p.u, p.v);
        kq_render_polygonend();
    }
    // A material with a texture record of the format, levels size .. 1 (or
    // only size), texels from a pattern; filtered: the jitter of the largest.
    kq_tmaterial3d *texture(int format, int size, bool mipmap, bool filtered, int seed)
    {
        auto *t = new kq_trendertexture{};
        t->format = format;
        t->levels = kq_xarray_newarray(sizeof(kq_trendermiplevel));
        // Size must be a power of two, since the masks below are built from s - 1. Size 8 with
        // mipmaps gives levels 8, 4, 2 and 1.
        for (int s = size; s >= 1; s >>= 1) {
            int k = 0;
            while ((1 << k) < s)
                k++;
            const bool palette = format == kq_render_format4 || format == kq_render_format8;
            kq_tbitmap *b = kq_bitmap_create("t", s, s, palette ? 8 : 16);
            uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + static_cast<uint32_t>(s);
            for (int i = 0; i < b->size; i++) {
                // The level size is part of the starting value, so levels of one seed get
                // different noise, yet the same call repeats the same texels.
                x = x * 1103515245u + 12345u;
                // Smooth enough to see the mip and the filtering, varied
                // enough to catch a wrong texel.
                const int cx = (i / (palette ? 1 : 2)) % s, cy = (i / (palette ? 1 : 2)) / s;
                b->picture[i] = static_cast<uint8_t>(((cx * 255 / s) ^ (cy * 97 / s)) + ((x >> 24) & 15));
            }
            auto *level = static_cast<kq_trendermiplevel *>(kq_xarray_insertcellend(t->levels));
            level->size = s;
            // For size 8, k is 3: u >> 21 & 7 is the column and v >> 18 & 56 is the row times 8. A
            // v of 5/8 repeat, 10485760, gives 40, which is row 5.
            level->ushift = 24 - k;
            level->umask = s - 1;
            level->vshift = 24 - 2 * k;
            level->vmask = (s - 1) * s;
            // Levels too large for the jitter table share its last usable entry.
            const int jitter = k < kq_render_nbjittersize - 1 ? k : kq_render_nbjittersize - 2;
            level->jitter = kq_render_bilinearmatrix[(filtered && s == size ? kq_render_nbjittersize : 0) + jitter];
            level->picture = b;
            if (!mipmap)
                break;
        }
        t->nblevel = kq_xarray_getnbcell(t->levels);
        // Fetched after the last insert, so it holds even if the array moved while growing.
        t->firstlevel = static_cast<kq_trendermiplevel *>(kq_xarray_getcell(t->levels, 0, 0));
        textures.push_back(t);
        auto *m = new kq_tmaterial3d{};
        m->handle3d = t;
        t->owner = m;
        materials.push_back(m);
        return m;
    }
    // Pixels that are not c.
    int count(uint16_t c) const
    {
        // Grows by one for each pixel equal to c: 307200 on a screen just cleared to c, less for
        // each pixel drawn in another colour.
        int n = 0;
        for (int i = 0; i < 640 * 480; i++)
            n += kq_screen_getbuffer()[i] == c ? 1 : 0;
        return n;
    }

    bool withpresent;
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
    kq_testpresent *present = nullptr;
    std::vector<kq_trendertexture *> textures;
    std::vector<kq_tmaterial3d *> materials;
    int baseline = 0;
};

#endif
