/*
 * Tests the software span routines from the depth test up to whole triangles. The first tests call
 * the depth span directly and look at the runs it reports and the depths it stores. The next ones
 * set up a row or triangle in the fixture's slot, call a drawing routine and check pixels worked
 * out by hand for dither, texel fetch, perspective, missing textures, bands and mip levels. The
 * last test draws random triangles with each routine and with a plain reference, and needs both
 * picture and depth to match bit for bit.
 */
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
#include "kq_renderspanfixture.h"
#include "kq_screen.h"
#include "kq_testhooks.h"
#include "kq_xarray.h"

namespace {

// The routines in the reference table's order.
constexpr span routines[kq_refrender_nbopaque] = {
    kq_render_flat16,   kq_render_gour16,    kq_render_map4,      kq_render_map8,
    kq_render_map16,    kq_render_map12,     kq_render_map15,     kq_render_gourmap4,
    kq_render_gourmap8, kq_render_gourmap16, kq_render_gourmap12, kq_render_gourmap15,
};

class kq_renderspantest : public kq_renderspanfixture {};

// ---- depth spans ----

TEST_F(kq_renderspantest, DepthSpanStoresTheNearerAndEqualDepthsAndCountsRuns)
{
    // After the reset every pixel passes; the same depth passes again.
    EXPECT_EQ(kq_render_zbufferspan(2, 0.5f, 9, 0.5f, 3), 1);
    // The return value counts the visible runs, and both ends of a run are inclusive: pixel 9 is
    // written and pixel 10 is not.
    EXPECT_EQ(run[0].first, 2);
    EXPECT_EQ(run[0].last, 9);
    // The stored depth is 131072 / w, so w 0.5 gives 262144 and a smaller value is nearer.
    EXPECT_EQ(depth(2, 3), 262144u);
    EXPECT_EQ(depth(9, 3), 262144u);
    EXPECT_EQ(depth(10, 3), 0xffffffffu);
    EXPECT_EQ(kq_render_zbufferspan(2, 0.5f, 9, 0.5f, 3), 1) << "equal depth overwrites";
    // w 0.25 gives 524288, behind the 262144 already stored.
    EXPECT_EQ(kq_render_zbufferspan(2, 0.25f, 9, 0.25f, 3), 0) << "farther is hidden";
    EXPECT_EQ(depth(5, 3), 262144u);
    EXPECT_EQ(kq_render_zbufferspan(9, 0.5f, 2, 0.5f, 3), 0) << "last x before first x";

    // Camera depth 1 stores 131072; the far distance 32767 still draws.
    EXPECT_EQ(kq_render_zbufferspan(0, 1.0f, 0, 1.0f, 5), 1);
    EXPECT_EQ(depth(0, 5), 131072u);
    EXPECT_EQ(kq_render_zbufferspan(1, 1.0f / 32767.0f, 1, 1.0f / 32767.0f, 5), 1);
    // About 4294836224, which still fits in 32 bits and stays some 131000 below the reset value.
    EXPECT_EQ(depth(1, 5), static_cast<uint32_t>(131072.0f / (1.0f / 32767.0f)));
    EXPECT_LT(depth(1, 5), 0xffffffffu);
}

TEST_F(kq_renderspantest, DepthValuesClampBelowZeroAndFromTwoToTheThirtySecond)
{
    // w -1 would give -131072 and is held at 0. The case near 3e9 lies above 2^31, so it would be
    // lost in a conversion through a signed integer.
    const struct {
        float w;
        uint32_t stored;
    } cases[] = {
        {-1.0f, 0},                                  // behind the camera: nearest
        {0.0f, 0xffffffffu},                         // infinite
        {1e-6f, 0xffffffffu},                        // 1.3e11
        {131072.0f / 3e9f, static_cast<uint32_t>(131072.0f / (131072.0f / 3e9f))}, // upper half
        {std::nanf(""), 0xffffffffu},
    };
    for (const auto &c : cases) {
        // Filling with 0xff bytes sets each depth to 0xffffffff, the farthest value, so even a
        // clamped depth passes as equal.
        std::memset(kq_render_zbuffer, 0xff, sizeof(uint32_t) * sizex * sizey);
        // A marker just right of the one-pixel span; it differs from the fill value, so a write
        // past the end shows.
        depth(4, 1) = 0xfffffffeu;
        kq_render_zbufferspan(3, c.w, 3, c.w, 1);
        EXPECT_EQ(depth(3, 1), c.stored) << c.w;
        EXPECT_EQ(depth(4, 1), 0xfffffffeu);
    }
}

TEST_F(kq_renderspantest, FortyPixelSpanIsExactEverySixteenAndAimsTheLastBlockAtTheEnd)
{
    // w 1 to 0.5 over 40 pixels: targets at w 0.8 (pixel 16) and 0.6 (32).
    ASSERT_EQ(kq_render_zbufferspan(0, 1.0f, 39, 0.5f, 7), 1);
    // w falls by 0.0125 a pixel. Depth is exact at pixel 0 and at pixel 16, where w is 0.8 and
    // 131072 / 0.8 is 163840.
    EXPECT_EQ(depth(0, 7), 131072u);
    EXPECT_EQ(depth(16, 7), 163840u);
    // Inside a block depth moves in equal steps, here (163840 - 131072) / 16 = 2048. Pixel 8
    // therefore gets 147456, where a division of its own would give about 145636.
    EXPECT_EQ(depth(8, 7), 131072u + 8 * 2048u) << "linear inside the block";
    const double z32 = 131072.0 / (1.0f + 2 * (16.0f * -0.5f / 40.0f));
    EXPECT_NEAR(depth(32, 7), z32, 1.0);
    // Only 8 pixels remain after pixel 32, so the last block spreads the way to the end depth
    // 262144 over 8 steps of about 5461. Pixel 39 is the seventh step, at about 256683.
    const double step = (262144.0 - z32) / 8;
    EXPECT_NEAR(depth(39, 7), 262144.0 - step, 1.0) << "one step short of z end";
    EXPECT_NEAR(depth(36, 7), z32 + 4 * step, 1.0);
}

TEST_F(kq_renderspantest, AlternateHiddenPixelsGiveOneRunEachAndTheReadOnlyTwinLeavesTheBuffer)
{
    // Odd pixels hold 0, nearer than anything the span brings, so only the even ones from 4 to 40
    // are visible: 19 runs of one pixel.
    for (int x = 0; x < sizex; x++)
        depth(x, 2) = x % 2 == 0 ? 0xffffffffu : 0;
    std::vector<uint32_t> before(kq_render_zbuffer, kq_render_zbuffer + sizex * sizey);
    // The read-only routine goes first, while the buffer is still as prepared; the writing one
    // would change what it sees.
    ASSERT_EQ(kq_render_zbufferspanreadonly(3, 0.5f, 40, 0.25f, 2), 19);
    EXPECT_EQ(0, std::memcmp(before.data(), kq_render_zbuffer, before.size() * 4)) << "buffer untouched";
    // Copied out because the next call writes its runs to the same place.
    std::vector<kq_trenderrun> readonly(run.begin(), run.begin() + 19);
    ASSERT_EQ(kq_render_zbufferspan(3, 0.5f, 40, 0.25f, 2), 19);
    for (int i = 0; i < 19; i++) {
        EXPECT_EQ(run[i].first, 4 + 2 * i);
        EXPECT_EQ(run[i].last, 4 + 2 * i);
        EXPECT_EQ(readonly[i].first, run[i].first);
        EXPECT_EQ(readonly[i].last, run[i].last);
    }
    EXPECT_NE(depth(4, 2), 0xffffffffu);
    EXPECT_EQ(depth(5, 2), 0u);
}

TEST_F(kq_renderspantest, DepthSpanNeverTestsOutsideTheClipRectangleOrTheBuffer)
{
    ptr_teng3dview.clipxmin = 10;
    ptr_teng3dview.clipxmax = 20;
    ptr_teng3dview.clipymin = 4;
    ptr_teng3dview.clipymax = 30;
    // The span 5 .. 25 is cut to the rectangle's 10 .. 20, and both limits are still drawn.
    ASSERT_EQ(kq_render_zbufferspan(5, 0.5f, 25, 0.5f, 8), 1);
    EXPECT_EQ(run[0].first, 10);
    EXPECT_EQ(run[0].last, 20);
    EXPECT_EQ(depth(9, 8), 0xffffffffu);
    EXPECT_EQ(depth(21, 8), 0xffffffffu);
    EXPECT_EQ(kq_render_zbufferspan(12, 0.5f, 14, 0.5f, 3), 0) << "row above the rectangle";
    EXPECT_EQ(kq_render_zbufferspan(12, 0.5f, 14, 0.5f, 31), 0) << "row below it";
    ptr_teng3dview.clipxmin = 0;
    ptr_teng3dview.clipxmax = sizex - 1;
    ptr_teng3dview.clipymin = 0;
    ptr_teng3dview.clipymax = sizey + 100; // a rectangle larger than the buffer
    // Row sizey is inside the rectangle but just past the buffer, so the buffer's own height must
    // stop it.
    EXPECT_EQ(kq_render_zbufferspan(0, 0.5f, 3, 0.5f, sizey), 0);
    // The lowest int is written as a difference because 2147483648 does not fit an int literal.
    // The length of this span overflows an int as well, so it has to be refused before it is used
    // as a count.
    EXPECT_EQ(kq_render_zbufferspan(-2147483647 - 1, 0.5f, 2147483647, 0.5f, 0), 0) << "longer than a row";
    // An ordinary start left of the screen is clipped, not refused.
    EXPECT_EQ(kq_render_zbufferspan(-5, 0.5f, 3, 0.5f, 0), 1);
    EXPECT_EQ(run[0].first, 0);
}

// ---- rows, runs and dither ----

TEST_F(kq_renderspantest, RowDrawsFromTheTruncatedLeftEndToBeforeTheRightEnd)
{
    // Both ends are cut to whole numbers and the right one is left out: 10.7 to 20.2 draws 10 ..
    // 19, and 10.2 to 10.9 has both ends at 10 and draws nothing. Cutting -0.5 gives 0, where
    // rounding down would give -1.
    const struct {
        float xa, xb;
        int first, last; // last < first: nothing
    } cases[] = {
        {10.7f, 20.2f, 10, 19},
        {20.2f, 10.7f, 10, 19}, // sides exchanged
        {10.2f, 10.9f, 0, -1},
        {-0.5f, 2.0f, 0, 1}, // truncated toward zero
    };
    for (const auto &c : cases) {
        std::memset(ptr_teng3d.screenbuffer, 0, sizeof(uint16_t) * sizex * sizey);
        kq_render_zbufferreset();
        // White stays nonzero after dithering, so a nonzero pixel means it was drawn.
        row(6, vertex(c.xa, 6, 1, 255, 255, 255), vertex(c.xb, 6, 1, 255, 255, 255));
        kq_render_flat16();
        for (int x = 0; x < sizex; x++)
            EXPECT_EQ(pixel(x, 6) != 0, x >= c.first && x <= c.last) << c.xa << " " << c.xb << " x " << x;
    }
}

TEST_F(kq_renderspantest, DitherColumnStartsAtTwiceTheRunStartOfEachRun)
{
    // Row 2 (dither 3 7 1 5 / 1 2 0 2): red 5, green 2, blue 1 packs as
    // column 0 0x0800, 1 0x0821, 2 0x0000, 3 0x0820.
    constexpr uint16_t bycolumn[4] = {0x0800, 0x0821, 0x0000, 0x0820};
    for (int x = 0; x < sizex; x++)
        ptr_teng3d.screenbuffer[2 * sizex + x] = 0x5555;
    // Depth 0 hides pixel 6 and splits the row in two, and the background there must survive.
    depth(6, 2) = 0; // runs 4 .. 5 and 7 .. 11
    row(2, vertex(4, 2, 1, 5, 2, 1), vertex(12, 2, 1, 5, 2, 1));
    kq_render_flat16();
    // The first run starts at pixel 4, and 2 x 4 = 8 is column 0 modulo 4.
    EXPECT_EQ(pixel(4, 2), bycolumn[0]);
    EXPECT_EQ(pixel(5, 2), bycolumn[1]);
    EXPECT_EQ(pixel(6, 2), 0x5555);
    // The second run starts at pixel 7, and 2 x 7 = 14 is column 2 modulo 4. A column taken from x
    // itself would be 3 here.
    EXPECT_EQ(pixel(7, 2), bycolumn[2]);
    EXPECT_EQ(pixel(8, 2), bycolumn[3]);
    EXPECT_EQ(pixel(9, 2), bycolumn[0]);
}

TEST_F(kq_renderspantest, ModulatedWhiteTexelDithersItsRedFieldTo30Or31)
{
    testtexture *t = maketexture(16, 4, false);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            t->settexel(0, c, r, 0xffff);
    slot.polygon.material = &t->material;
    row(0, vertex(8, 0, 1, 255, 255, 255), vertex(16, 0, 1, 255, 255, 255));
    kq_render_map16();
    // 248 x 255 >> 8 = 247; red dither of row 0 is 0, 4, 2, 6.
    EXPECT_EQ(pixel(8, 0) >> 11, 30);
    // 247 + 4 = 251, and 251 >> 3 is 31; without dither 247 >> 3 stays at 30. Pixel 12 is back at
    // column 0 and so at 30.
    EXPECT_EQ(pixel(9, 0) >> 11, 31);
    EXPECT_EQ(pixel(10, 0) >> 11, 31);
    EXPECT_EQ(pixel(12, 0) >> 11, 30);
}

TEST_F(kq_renderspantest, GourmapFactorIsMaskedButThePaletteGourmapsKeepTheWholeChannel)
{
    testtexture *t16 = maketexture(16, 2, false);
    testtexture *t8 = maketexture(8, 2, false);
    testtexture *t4 = maketexture(4, 2, false);
    for (int i = 0; i < 4; i++) {
        t16->settexel(0, i % 2, i / 2, 0xffff);
        t8->settexel(0, i % 2, i / 2, 1);
        t4->settexel(0, i % 2, i / 2, 1);
    }
    for (testtexture *t : {t8, t4}) {
        // Entry 1 takes bytes 4 .. 7 of the palette, with red, green and blue in the last three.
        t->palette[4] = 255;
        t->palette[5] = 200;
        t->palette[6] = 100;
        t->palette[7] = 40;
    }
    const struct {
        testtexture *t;
        span routine;
        uint16_t expect; // at x 0 of row 0, dither 0
    } cases[] = {
        {t16, kq_render_gourmap16, 0x0000},                      // factor 256 & 0xff = 0
        {t8, kq_render_gourmap8, (200 >> 3) << 11 | (100 >> 2) << 5 | 40 >> 3}, // factor 256
        {t4, kq_render_gourmap4, (200 >> 3) << 11 | (100 >> 2) << 5 | 40 >> 3},
    };
    for (const auto &c : cases) {
        kq_render_zbufferreset();
        slot.polygon.material = &c.t->material;
        // A colour of 256 is one above the byte range. As a whole factor it leaves a texel
        // unchanged (200 x 256 >> 8 = 200), while masked to a byte it becomes 0 and the texel
        // turns black.
        row(0, vertex(0, 0, 0.5f, 256, 256, 256), vertex(8, 0, 0.5f, 256, 256, 256));
        kq_render_zbufferreset();
        c.routine();
        EXPECT_EQ(pixel(0, 0), c.expect);
    }
}

// With factor 256 the texel comes out unchanged (dither below one step).
TEST_F(kq_renderspantest, FourBitTexelsTakeTheLowNibbleAtEvenIndexesAndTheHighAtOdd)
{
    testtexture *t = maketexture(4, 4, false);
    // Two texels share a byte, so indexes 4 and 5 are both in byte 2: the low nibble 3 and the
    // high nibble 7.
    t->pixels[0][2] = 0x73; // index 4: 3, index 5: 7
    // Red 8 in entry 3 and red 16 in entry 7 come out as red fields 1 and 2, which tells the two
    // nibbles apart.
    t->palette[4 * 3 + 1] = 8;
    t->palette[4 * 7 + 1] = 16;
    slot.polygon.material = &t->material;
    // The extra 1000 keeps the coordinate clear of the texel's edge.
    const float row1 = 4194304.0f + 1000.0f; // 2^24 / 4: row 1, column 1
    const struct {
        float u;
        int red; // field
    } cases[] = {
        {1000.0f, 1},        // column 0: index 4
        {4194304.0f + 1000.0f, 2}, // column 1: index 5
    };
    for (const auto &c : cases) {
        kq_render_zbufferreset();
        // Both ends have the same coordinates, so the whole row reads one texel.
        row(0, vertex(0, 0, 1, 256, 256, 256, c.u, row1), vertex(4, 0, 1, 256, 256, 256, c.u, row1));
        kq_render_map4();
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(pixel(x, 0) >> 11, c.red) << c.u;
    }
}

TEST_F(kq_renderspantest, TexelOneLeftOfTheOriginWrapsToTheLastColumn)
{
    testtexture *t = maketexture(16, 8, false);
    // Each column has its own red field, 1 .. 8, so the pixel names the column it came from.
    for (int c = 0; c < 8; c++)
        t->settexel(0, c, 0, (c + 1) << 11);
    slot.polygon.material = &t->material;
    // One texel of eight is 2097152 units. The shifted coordinate is -1, and -1 & 7 is column 7,
    // whose red field is 8. Cutting toward zero instead would give column 0.
    const float left = -16777216.0f / 8 + 100; // inside the texel left of column 0
    row(0, vertex(0, 0, 1, 256, 256, 256, left, 0), vertex(4, 0, 1, 256, 256, 256, left, 0));
    kq_render_map16();
    EXPECT_EQ(pixel(0, 0), 8 << 11);
    EXPECT_EQ(pixel(3, 0), 8 << 11);
}

TEST_F(kq_renderspantest, RunOf37IsExactAtItsFirst17thAnd33rdPixel)
{
    // Texel = its column, read back unchanged with factor 256.
    testtexture *t = maketexture(16, 256, false);
    for (int c = 0; c < 256; c++)
        t->settexel(0, c, 0, c);
    slot.polygon.material = &t->material;
    const float wa = 1.0f;
    const float wb = 0.2f;
    const float ua = 0.0f;
    const float ub = 16777216.0f * 0.9f; // in 2^24 units
    // Written out instead of using vertex() to set the coordinates times w directly. Both ends
    // carry the same colour value, which keeps the factor at 256.
    row(3, {0, 3, wa, 0, 256 * 65536 * wa, 256 * 65536 * wa, 256 * 65536 * wa, ua * wa, 0},
        {38, 3, wb, 0, 256 * 65536 * wa, 256 * 65536 * wa, 256 * 65536 * wa, ub * wb, 0});
    // Hiding pixel 0 shows that the exact pixels are counted from the start of the run, not of the
    // row: 1, 17 and 33 instead of 0, 16 and 32.
    depth(0, 3) = 0; // the run is 1 .. 37
    kq_render_map16();
    const int n = 39;
    const double du = (ub * wb - ua * wa) / n;
    const double dw = (static_cast<double>(wb) - wa) / n;
    int exact = 0;
    for (int d : {1, 17, 33}) {
        // The true perspective value: the interpolated u times w divided by the interpolated w. A
        // texel is 65536 units wide here, so >> 16 gives the column.
        const double u = (ua * wa + d * du) / (wa + d * dw);
        EXPECT_EQ(pixel(d, 3), static_cast<int>(u) >> 16) << "pixel " << d;
        exact++;
    }
    EXPECT_EQ(exact, 3);
    // Between, linear in screen space: pixel 9 lies off the perspective value.
    const double u9 = (ua * wa + 9 * du) / (wa + 9 * dw);
    // Pixel 9 is halfway between the exact pixels 1 and 17. The straight line gives about column
    // 16 there, the perspective value column 13.
    EXPECT_NE(pixel(9, 3), static_cast<int>(u9) >> 16);
}

TEST_F(kq_renderspantest, TexturedTypeWithoutTextureDrawsAsItsUntexturedTwin)
{
    testtexture *wrong = maketexture(8, 4, false); // an 8-bit record read as RGB565
    testtexture *shortpicture = maketexture(16, 8, false);
    // One byte short is enough to refuse the picture, since reading the last texel would run past
    // its end.
    shortpicture->pictures[0].size = 127; // 64 texels need 128 bytes
    testtexture *nopalette = maketexture(4, 8, false);
    nopalette->pictures[0].palette = nullptr;
    kq_tmaterial3d none{};
    // Each row pairs a textured routine with the untextured one it must fall back to: map routines
    // with flat, gourmap routines with gour.
    const struct {
        kq_tmaterial3d *material;
        span routine;
        span twin;
    } cases[] = {
        {nullptr, kq_render_map16, kq_render_flat16},
        {&none, kq_render_map8, kq_render_flat16},
        {&wrong->material, kq_render_map16, kq_render_flat16},
        {nullptr, kq_render_gourmap15, kq_render_gour16},
        {&none, kq_render_gourmap4, kq_render_gour16},
        {&shortpicture->material, kq_render_gourmap16, kq_render_gour16},
        {&nopalette->material, kq_render_map4, kq_render_flat16},
    };
    for (const auto &c : cases) {
        triangle(&slot.polygon, edge.data(), vertex(2, 1, 0.5f, 200, 10, 30), vertex(40, 5, 0.3f, 20, 100, 250),
                 vertex(9, 30, 0.9f, 90, 180, 0));
        slot.polygon.material = c.material;
        kq_render_zbufferreset();
        c.twin();
        // The twin's picture is copied out, then screen and depth are cleared so that the textured
        // routine starts from the same state.
        std::vector<uint16_t> twin(ptr_teng3d.screenbuffer, ptr_teng3d.screenbuffer + sizex * sizey);
        std::memset(ptr_teng3d.screenbuffer, 0, sizeof(uint16_t) * sizex * sizey);
        kq_render_zbufferreset();
        c.routine();
        EXPECT_EQ(0, std::memcmp(twin.data(), ptr_teng3d.screenbuffer, twin.size() * 2));
    }
}

TEST_F(kq_renderspantest, SlotDrawsOnlyTheRowsOfItsOwnBands)
{
    testtexture *t = maketexture(16, 8, false);
    const struct {
        span routine;
        kq_tmaterial3d *material;
    } cases[] = {{kq_render_flat16, nullptr}, {kq_render_gour16, nullptr}, {kq_render_map16, &t->material},
                 {kq_render_gourmap16, &t->material}};
    for (const auto &c : cases) {
        std::memset(ptr_teng3d.screenbuffer, 0, sizeof(uint16_t) * sizex * sizey);
        kq_render_zbufferreset();
        triangle(&slot.polygon, edge.data(), vertex(1, 2, 0.5f, 200, 210, 220), vertex(60, 3, 0.5f, 200, 210, 220),
                 vertex(30, 40, 0.5f, 200, 210, 220));
        slot.polygon.material = c.material;
        // Rows are dealt out in bands of kq_render_bandrows, and with three slots slot 1 owns
        // bands 1, 4, 7 and so on.
        slot.nbslot = 3;
        slot.index = 1;
        c.routine();
        int written = 0;
        for (int y = 0; y < sizey; y++)
            for (int x = 0; x < sizex; x++) {
                // Depth counts as a touch too, so a pixel drawn black is still noticed.
                const bool touched = pixel(x, y) != 0 || depth(x, y) != 0xffffffffu;
                EXPECT_FALSE(touched && (y / kq_render_bandrows) % 3 != 1) << x << ", " << y;
                written += touched ? 1 : 0;
            }
        // Guards against passing by drawing nothing.
        EXPECT_GT(written, 200);
    }
}

TEST_F(kq_renderspantest, MipLevelPastTheChainReadsTheLastLevel)
{
    testtexture *t = maketexture(16, 4);
    ASSERT_EQ(t->record.nblevel, 3);
    // Size 4 has levels 4, 2 and 1, so the last level is this single texel. The colour factor 256
    // brings it to the screen unchanged.
    t->settexel(2, 0, 0, 0x1234);
    slot.polygon.material = &t->material;
    // Levels 3 and 1000 are past the chain and must read level 2, while -5 must not end up there.
    for (int level : {2, 3, 1000, -5}) {
        slot.mip.miplevel = level;
        std::memset(ptr_teng3d.screenbuffer, 0, sizeof(uint16_t) * sizex * sizey);
        kq_render_zbufferreset();
        row(0, vertex(0, 0, 1, 256, 256, 256), vertex(4, 0, 1, 256, 256, 256));
        kq_render_map16();
        EXPECT_EQ(pixel(1, 0), level < 0 ? 0 : 0x1234) << level;
    }
}

// ---- against the plain transcription ----

// Seeded random triangles, textures, jitter, z-buffer contents and stripe
// counts: every routine equals the pixel-at-a-time reference, picture and
// depth, triangle after triangle.
TEST_F(kq_renderspantest, TwelveOpaqueRoutinesEqualThePlainTranscription)
{
    // The seed is fixed, so a triangle number in a failure message can be reached again by running
    // the test again.
    std::mt19937 random(88);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    // Gives 0 .. n - 1, so n must be above 0.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    constexpr int endings[] = {4, 8, 16, 12, 15};
    std::vector<testtexture *> pool;
    // Five texel formats, three sizes and two jitter choices make 30 textures, six for each
    // format.
    for (int ending : endings)
        for (int top : {1, 8, 64}) {
            for (int filtered = 0; filtered < 2; filtered++) {
                int k = 0;
                // k becomes the base 2 logarithm of the size: 0, 3 and 6 for 1, 8 and 64. It picks
                // the jitter entry, and the filtered ones lie kq_render_nbjittersize further on.
                while ((1 << (k + 1)) <= top)
                    k++;
                testtexture *t = maketexture(ending, top, true,
                                             kq_render_bilinearmatrix[filtered * kq_render_nbjittersize + k]);
                fillrandom(t, random);
                pool.push_back(t);
            }
        }
    // The reference starts from copies of the current buffers, so any later difference comes from
    // the drawing.
    std::vector<uint16_t> refpixels(ptr_teng3d.screenbuffer, ptr_teng3d.screenbuffer + sizex * sizey);
    std::vector<uint32_t> refdepth(kq_render_zbuffer, kq_render_zbuffer + sizex * sizey);
    kq_trefframe frame = {refpixels.data(), 2 * sizex, refdepth.data(), sizex, 0, sizex - 1, 0, sizey - 1};
    int drawn = 0;
    for (int i = 0; i < 10000; i++) {
        // One index serves both tables, so the routines array must keep the order of the reference
        // table.
        const int which = pick(kq_refrender_nbopaque);
        const kq_trefroutine &ref = kq_refrender_opaque[which];
        // Small triangles mostly, a wide one now and then.
        const float reach = pick(8) == 0 ? 64.0f : 20.0f;
        const float cx = uniform(0, sizex);
        const float cy = uniform(0, sizey);
        kq_trenderpolyvertex v[3];
        for (auto &p : v) {
            // Clamping still allows x equal to sizex, the right edge, which a span leaves out.
            const float x = std::clamp(cx + uniform(-reach, reach), 0.0f, static_cast<float>(sizex));
            const float y = std::clamp(cy + uniform(-reach, reach), 0.0f, static_cast<float>(sizey));
            // About a quarter of the vertices are very far away, down to just past the far
            // distance 32767. Colours from -40 to 300 go beyond the byte range at both ends.
            const float w = pick(4) == 0 ? uniform(0.00003f, 0.01f) : uniform(0.01f, 1.0f);
            const float far = 16777216.0f * (pick(3) == 0 ? 64.0f : 4.0f);
            p = vertex(x, y, w, uniform(-40, 300), uniform(-40, 300), uniform(-40, 300), uniform(-far, far),
                       uniform(-far, far));
        }
        triangle(&slot.polygon, edge.data(), v[0], v[1], v[2]);
        const kq_trendermiplevel *level = nullptr;
        slot.polygon.material = nullptr;
        if (ref.ending != 0) {
            // Never empty, because the pool holds each format; pick() could not take a size of 0.
            std::vector<testtexture *> fits;
            for (testtexture *t : pool)
                if (t->record.format == formatcode(ref.ending))
                    fits.push_back(t);
            testtexture *t = fits[static_cast<size_t>(pick(static_cast<int>(fits.size())))];
            slot.polygon.material = &t->material;
            // Chosen inside the chain, so the routine and the reference are given the same level.
            slot.mip.miplevel = pick(t->record.nblevel);
            level = t->level(slot.mip.miplevel);
        }
        // Now and then a depth pattern in front of part of the triangle.
        if (pick(3) == 0) {
            const uint32_t z = static_cast<uint32_t>(uniform(131072.0f, 131072.0f * 4000.0f));
            const int x0 = pick(sizex);
            // x0 is at most sizex - 1, so the range passed to pick() is at least 1 and x1 stays
            // inside the row.
            const int x1 = x0 + pick(sizex - x0);
            for (int y = 0; y < sizey; y++)
                for (int x = x0; x <= x1; x++)
                    if (pick(4) != 0)
                        refdepth[y * sizex + x] = depth(x, y) = z + static_cast<uint32_t>(pick(1 << 20));
        }
        // Without a reset now and then the depths would only get nearer and later triangles would
        // be mostly hidden.
        if (pick(50) == 0) {
            kq_render_zbufferreset();
            std::fill(refdepth.begin(), refdepth.end(), 0xffffffffu);
        }
        // The routine in stripes of 1 .. 4 slots, each walking its own rows.
        slot.nbslot = 1 + pick(4);
        // Each pass draws only its own bands. Together they must equal the reference, which draws
        // the triangle in one piece, so a row left out or done by the wrong slot shows up.
        for (slot.index = 0; slot.index < slot.nbslot; slot.index++)
            routines[which]();
        kq_refrender_triangle(ref, slot.polygon, edge.data(), level, frame);
        drawn += slot.polygon.endrow > slot.polygon.firstrow ? 1 : 0;
        // Compared after each triangle, so the first mismatch belongs to triangle i and not to an
        // earlier one.
        if (std::memcmp(refpixels.data(), ptr_teng3d.screenbuffer, refpixels.size() * 2) != 0 ||
            std::memcmp(refdepth.data(), kq_render_zbuffer, refdepth.size() * 4) != 0) {
            int x = 0;
            int y = 0;
            // The scan goes row by row from the top, so the reported pixel is the leftmost one in
            // the highest differing row.
            for (int p = 0; p < sizex * sizey; p++)
                if (refpixels[p] != ptr_teng3d.screenbuffer[p] || refdepth[p] != kq_render_zbuffer[p]) {
                    x = p % sizex;
                    y = p / sizex;
                    break;
                }
            FAIL() << ref.name << " triangle " << i << " differs first at (" << x << ", " << y << "): picture "
                   << ptr_teng3d.screenbuffer[y * sizex + x] << " reference " << refpixels[y * sizex + x]
                   << ", depth " << kq_render_zbuffer[y * sizex + x] << " reference " << refdepth[y * sizex + x];
        }
    }
    // Keeps the comparison meaningful: more than 9000 of the 10000 triangles must cover at least
    // one row.
    EXPECT_GT(drawn, 9000);
}

} // namespace
