/*
 * Puts the engine into a state where one span routine, a function without arguments, can be run on
 * hand-made rows and its pixels and depths read back. SetUp starts the driver, then the screen,
 * then the z-buffer, and makes the fixture's own slot the current one; TearDown undoes this. A
 * test fills the slot's edge table through triangle, which walks three edges, or through row,
 * which writes a single line. Textures come from maketexture, start at zero and are filled by
 * settexel or fillrandom. The slot, the textures and the engine's globals point into memory the
 * fixture or the engine owns, so none of it may move during a test.
 */
#ifndef KQ_RENDERSPANFIXTURE_H
#define KQ_RENDERSPANFIXTURE_H

// What the span tests share: a small screen and z-buffer, test textures in
// the five formats, and rows handed to one routine at a time.

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_math.h"
#include "kq_render.h"
#include "kq_renderreference.h"
#include "kq_screen.h"
#include "kq_testhooks.h"
#include "kq_xarray.h"
#include "kq_testeng3dreset.h"

constexpr int heapsize = 16 * 1024 * 1024;
constexpr int sizex = 64;
constexpr int sizey = 48;

using span = void (*)();


inline int formatcode(int ending)
{
    switch (ending) {
    case 4:
        return kq_render_format4;
    case 8:
        return kq_render_format8;
    case 16:
        return kq_render_format16;
    case 12:
        return kq_render_format12;
    // Any ending other than 4, 8, 16 or 12 lands here, so 15 needs no case of its own.
    default:
        return kq_render_format15;
    }
}

// A texture record with a chain of levels whose texels the test sets.
struct testtexture {
    kq_tmaterial3d material{};
    kq_trendertexture record{};
    // Each level points at its element here, and that bitmap points at the matching bytes in
    // pixels and at palette. Resizing any of these vectors after maketexture would leave those
    // pointers dangling.
    std::vector<kq_tbitmap> pictures;
    std::vector<std::vector<uint8_t>> pixels;
    std::vector<uint8_t> palette = std::vector<uint8_t>(kq_bitmap_palettesize);

    kq_trendermiplevel *level(int i)
    {
        return static_cast<kq_trendermiplevel *>(kq_xarray_getcell(record.levels, i, 0));
    }
    // 16-bit texel (or palette index) at column c, row r of level i.
    void settexel(int i, int c, int r, int value)
    {
        const int s = level(i)->size;
        const int t = r * s + c;
        std::vector<uint8_t> &p = pixels[static_cast<size_t>(i)];
        if (record.format == kq_render_format4) {
            uint8_t &b = p[static_cast<size_t>(t / 2)];
            // Two texels share a byte, the even one in the low half. Column 3 of row 0 is texel 3,
            // so it goes into the high half of byte 1 and texel 2 in the low half is kept.
            b = static_cast<uint8_t>(t % 2 == 0 ? (b & 0xf0) | (value & 0x0f) : (b & 0x0f) | value << 4);
        } else if (record.format == kq_render_format8) {
            p[static_cast<size_t>(t)] = static_cast<uint8_t>(value);
        } else {
            // Low byte first: 0x1234 is stored as 0x34, then 0x12.
            p[static_cast<size_t>(2 * t)] = static_cast<uint8_t>(value);
            p[static_cast<size_t>(2 * t + 1)] = static_cast<uint8_t>(value >> 8);
        }
    }
};

// Random texels and palette entries from the test's generator.
inline void fillrandom(testtexture *t, std::mt19937 &random)
{
    // Texels draw from the generator before the palette, so a given seed repeats the same contents
    // only for the same format and level sizes.
    for (auto &p : t->pixels)
        for (uint8_t &b : p)
            b = static_cast<uint8_t>(random());
    for (uint8_t &b : t->palette)
        b = static_cast<uint8_t>(random());
}

// Edge walk of a triangle into the slot's table: rows top .. bottom - 1,
// values stepping by (bottom - top) / (rows + 1).
inline void walk(kq_trenderedgerow *edge, kq_trenderpolyvertex a, kq_trenderpolyvertex b, int sideb)
{
    // Only the row order is swapped below; sideb stays as the caller chose it, because it records
    // the edge's direction. Rows are not clipped, so both ends must lie within the edge table.
    int ta = kq_math_floattoint(a.y);
    int tb = kq_math_floattoint(b.y);
    if (tb < ta) {
        std::swap(a, b);
        std::swap(ta, tb);
    }
    const int n = tb - ta;
    const float *va = &a.x;
    const float *vb = &b.x;
    float value[9];
    float step[9];
    for (int i = 0; i < 9; i++) {
        value[i] = va[i];
        // Dividing by n + 1 also keeps a flat edge, n = 0, from dividing by zero. For n = 4 and
        // values from 0 to 10 the step is 2, and the rows get 0, 2, 4 and 6: the end value is not
        // reached.
        step[i] = (vb[i] - va[i]) / static_cast<float>(n + 1);
    }
    // Row slots: x, w, a, r, g, b, u, v (y is not kept).
    constexpr int field[9] = {0, -1, 1, 2, 3, 4, 5, 6, 7};
    for (int row = 0; row < n; row++) {
        float *e = &edge[ta + row].xa;
        for (int i = 0; i < 9; i++) {
            // Side A takes the first eight floats of the row and side B the next eight, so u,
            // field 6, is float 6 or 14.
            if (field[i] >= 0)
                e[8 * sideb + field[i]] = value[i];
            value[i] += step[i];
        }
    }
}

inline void triangle(kq_trenderpolygon *polygon, kq_trenderedgerow *edge, const kq_trenderpolyvertex &p0,
              const kq_trenderpolyvertex &p1, const kq_trenderpolyvertex &p2)
{
    // The range starts inverted so that the first vertex sets both ends. Each vertex is the start
    // of exactly one edge, so looking at rs alone covers all three.
    polygon->firstrow = 2147483647;
    polygon->endrow = -2147483647 - 1;
    polygon->first = p0;
    const kq_trenderpolyvertex *v[3] = {&p0, &p1, &p2};
    for (int e = 0; e < 3; e++) {
        const kq_trenderpolyvertex &s = *v[e];
        const kq_trenderpolyvertex &t = *v[(e + 1) % 3];
        const int rs = kq_math_floattoint(s.y);
        const int rt = kq_math_floattoint(t.y);
        // Edges that go down the screen fill side A and those that go up fill side B, so the
        // winding decides which side is on the left. With rows 2, 10 and 6, the first edge fills A
        // for rows 2 to 9, the others fill B for 6 to 9 and 2 to 5, and the range is 2 to 10, end
        // excluded.
        walk(edge, s, t, rs > rt ? 1 : 0);
        polygon->firstrow = std::min(polygon->firstrow, rs);
        polygon->endrow = std::max(polygon->endrow, rs);
    }
}

// A vertex from plain values: colours 0 .. 255 times 65536 and texture
// coordinates in 2^24 units per repeat, each multiplied by w as the
// pipeline hands them.
kq_trenderpolyvertex vertex(float x, float y, float w, float r, float g, float b, float u = 0, float v = 0,
                            float a = 255)
{
    const float k = 65536.0f * w;
    // Alpha comes last in the parameters but sits before red in the vertex; walk and row rely on
    // this order when they read the nine floats as an array.
    return {x, y, w, a * k, r * k, g * k, b * k, u * w, v * w};
}

class kq_renderspanfixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        hooks = new kq_testhooks(capture);
        kq_driver_setexternplugin(kq_driver_start(nullptr, heapsize, nullptr));
        kq_screen_freemode();
        kq_screen_insertmode(sizex, sizey, 16, 0, nullptr, nullptr, "console");
        kq_screen_setmode(sizex, sizey, 16, -1, "console");
        kq_screen_allocbuffer();
        // A fatal failure here ends SetUp and skips the test body, but TearDown still runs.
        ASSERT_NE(kq_screen_getbuffer(), nullptr);
        kq_test_reseteng3d();
        ptr_teng3dview.flags = kq_eng3d_flagoutput;
        // Clip limits are inclusive, hence 63 and 47.
        ptr_teng3dview.clipxmax = sizex - 1;
        ptr_teng3dview.clipymax = sizey - 1;
        ptr_teng3d.rowlength = sizex;
        // The length counts pixels and the pitch counts bytes: 64 pixels of 16 bits make 128.
        ptr_teng3d.rowpitch = 2 * sizex;
        ptr_teng3d.screenbuffer = kq_screen_getbuffer();
        ptr_tglobalrender = kq_tglobalrender{};
        kq_render_zbufferinstall();
        ASSERT_NE(kq_render_zbuffer, nullptr);
        std::memset(ptr_teng3d.screenbuffer, 0, sizeof(uint16_t) * sizex * sizey);
        edge.assign(sizey, kq_trenderedgerow{});
        run.assign(sizex, kq_trenderrun{});
        // The slot keeps raw pointers into both vectors, which therefore must not be resized until
        // the test ends.
        slot.edge = edge.data();
        slot.run = run.data();
        slot.index = 0;
        slot.nbslot = 1;
        saved = kq_render_currentslot;
        kq_render_currentslot = &slot;
    }
    void TearDown() override
    {
        // The current slot is a member of this object, so the global has to let go of it before
        // the fixture is destroyed.
        kq_render_currentslot = saved;
        for (testtexture *t : textures) {
            // Deleting the texture releases its vectors but not the level array, which belongs to
            // the xarray functions.
            kq_xarray_free(t->record.levels);
            delete t;
        }
        kq_render_zbufferuninstall();
        kq_test_reseteng3d();
        kq_screen_freemode();
        kq_screen_deallocbuffer();
        ptr_tscreenbase = kq_tscreenbase{};
        kq_driver_stop(kq_driver_getexternplugin());
        delete hooks;
    }
    // Levels of sizes top, top / 2 ... 1 (or just top), texels zero.
    testtexture *maketexture(int ending, int top, bool chain = true, const int32_t *jitter = nullptr)
    {
        auto *t = new testtexture;
        textures.push_back(t);
        t->record.format = formatcode(ending);
        t->record.levels = kq_xarray_newarray(sizeof(kq_trendermiplevel));
        int nb = 0;
        for (int s = top; s >= 1; s >>= 1, nb++) {
            if (!chain && s != top)
                break;
        }
        // Both vectors get their full size before the loop because the levels store addresses of
        // their elements. A chain from 32 has six levels: 32, 16, 8, 4, 2 and 1.
        t->pictures.resize(static_cast<size_t>(nb));
        t->pixels.resize(static_cast<size_t>(nb));
        int i = 0;
        for (int s = top; i < nb; s >>= 1, i++) {
            int k = 0;
            while ((1 << (k + 1)) <= s)
                k++;
            // Four-bit sizes round up, so the 1 by 1 level still gets a byte.
            const size_t bytes = ending == 4 ? (static_cast<size_t>(s) * s + 1) / 2
                                 : ending == 8 ? static_cast<size_t>(s) * s
                                               : static_cast<size_t>(s) * s * 2;
            t->pixels[i].assign(bytes, 0);
            kq_tbitmap &b = t->pictures[i];
            b = kq_tbitmap{};
            b.sizex = b.sizey = s;
            b.bitpixel = ending == 4 || ending == 8 ? 8 : 16;
            b.size = static_cast<int32_t>(bytes);
            b.picture = t->pixels[i].data();
            b.palette = t->palette.data();
            auto *level = static_cast<kq_trendermiplevel *>(kq_xarray_insertcellend(t->record.levels));
            level->size = s;
            // With 2^24 units per repeat, shift and mask turn u into a column and v into a row
            // already multiplied by the size. For size 32, k is 5, the shifts are 19 and 14 and
            // the masks 31 and 992; half a repeat, 2^23, gives column 16 and row offset 512, which
            // is 16 * 32. This needs top to be a power of two.
            level->ushift = 24 - k;
            level->umask = s - 1;
            level->vshift = 24 - 2 * k;
            level->vmask = (s - 1) * s;
            level->jitter = jitter != nullptr ? jitter : kq_render_bilinearmatrix[0];
            level->picture = &b;
        }
        t->record.nblevel = nb;
        t->record.firstlevel = t->level(0);
        t->material.handle3d = &t->record;
        return t;
    }
    uint16_t pixel(int x, int y) const
    {
        return ptr_teng3d.screenbuffer[y * sizex + x];
    }
    uint32_t &depth(int x, int y)
    {
        // Returned by reference, so a test can set a depth before a span runs as well as read it
        // afterwards.
        return kq_render_zbuffer[y * sizex + x];
    }
    // One row y of the slot's table, sides A and B as given.
    void row(int y, const kq_trenderpolyvertex &a, const kq_trenderpolyvertex &b)
    {
        const float *va = &a.x;
        const float *vb = &b.x;
        float *e = &edge[y].xa;
        constexpr int field[9] = {0, -1, 1, 2, 3, 4, 5, 6, 7};
        for (int i = 0; i < 9; i++)
            if (field[i] >= 0) {
                e[field[i]] = va[i];
                e[8 + field[i]] = vb[i];
            }
        // The polygon shrinks to this one row, so a later call replaces the range of an earlier
        // one. The y values of a and b are ignored.
        slot.polygon.firstrow = y;
        slot.polygon.endrow = y + 1;
        slot.polygon.first = a;
    }
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
    std::vector<kq_trenderedgerow> edge;
    std::vector<kq_trenderrun> run;
    kq_trenderslot slot{};
    kq_trenderslot *saved = nullptr;
    std::vector<testtexture *> textures;
};

#endif
