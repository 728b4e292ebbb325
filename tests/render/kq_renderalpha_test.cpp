/*
 * Checks the span routines that test or blend texel alpha, by drawing small rows and triangles and
 * reading back the 16-bit screen and the z-buffer. The routines take no arguments: they work from
 * the fixture's slot, so a material and a row or triangle must be in place before the call. Screen
 * and z-buffer outlive a draw, which is why loops over cases refill and reset them. The first
 * tests compare with values worked out by hand or with an opaque or untextured routine; the last
 * runs random triangles through the routines and a reference renderer side by side.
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

// The same fixture as the opaque spans' tests: a 64 x 48 screen, its
// z-buffer and one slot.

namespace {

// The routines in the reference table's order.
constexpr span routines[kq_refrender_nbalpha] = {
    kq_render_mapbinary4,    kq_render_mapbinary8,    kq_render_mapbinary12,    kq_render_mapbinary15,
    kq_render_gourmapbinary4, kq_render_gourmapbinary8, kq_render_gourmapbinary12, kq_render_gourmapbinary15,
    kq_render_mapalpha4,     kq_render_mapalpha8,     kq_render_mapalpha12,     kq_render_mapalpha15,
    kq_render_gourmapalpha4, kq_render_gourmapalpha8, kq_render_gourmapalpha12, kq_render_gourmapalpha15,
};

// Adds nothing to the fixture but a suite name of its own for these tests.
class kq_renderalphatest : public kq_renderspanfixture {};

// ---- depth spans ----

// 16-bit texel values and palette entries.
constexpr int white1555 = 0xffff;
// Differs from white1555 in the top bit alone. The colour bits stay full, so a texel that is drawn
// although it should be rejected shows up as white instead of passing for an untouched pixel.
constexpr int clear1555 = 0x7fff;

// On a 2 x 2 level a column is 2^23 wide. A row 0 .. xr - 1 shorter than
// 16 pixels steps towards its last pixel, (xr - 1) steps of the side's
// xr + 1: these ends put pixel x in the middle of column x % 2.
constexpr float halftexel = 4194304.0f;
// For xr = 8 the far end lies 8388608 x 72 / 7, about 86282825, beyond halftexel, and 7/9 of that
// spread over 8 pixels is one column a pixel. xr must be above 1, since xr - 1 is the divisor.
float columnstep(int xr)
{
    return halftexel + 8388608.0f * static_cast<float>(xr + 1) * static_cast<float>(xr) / static_cast<float>(xr - 1);
}

// Writes sizex * sizey pixels in one run, so it relies on screen rows that follow each other
// without a gap.
void fillscreen(uint16_t value)
{
    std::fill(ptr_teng3d.screenbuffer, ptr_teng3d.screenbuffer + sizex * sizey, value);
}

// ---- alpha test ----

TEST_F(kq_renderalphatest, ClearTexelUnderMapbinaryKeepsColourAndDepthAndLetsAFaceBehindShow)
{
    // Column 1 is clear in both texel rows, so v has no say in which pixels are rejected: only the
    // parity of x counts.
    testtexture *t = maketexture(15, 2, false);
    t->settexel(0, 0, 0, white1555);
    t->settexel(0, 1, 0, clear1555);
    t->settexel(0, 0, 1, white1555);
    t->settexel(0, 1, 1, clear1555);
    slot.polygon.material = &t->material;
    fillscreen(0x1234);
    row(0, vertex(0, 0, 0.5f, 255, 255, 255, halftexel, 0), vertex(8, 0, 0.5f, 255, 255, 255, columnstep(8), 0));
    kq_render_mapbinary15();
    for (int x = 0; x < 8; x++) {
        if (x % 2 == 1) {
            EXPECT_EQ(pixel(x, 0), 0x1234) << x;
            EXPECT_EQ(depth(x, 0), 0xffffffffu) << x;
        } else {
            EXPECT_GE(pixel(x, 0) >> 11, 30) << x; // 248 x 255 >> 8 = 247, dithered
            // Depth is 131072 / w, so w 0.5 gives 262144. Smaller values are nearer, and the reset
            // value 0xffffffff is behind everything.
            EXPECT_EQ(depth(x, 0), 262144u) << x;
        }
    }
    // A flat face farther away shows through the rejected pixels only.
    row(0, vertex(0, 0, 0.25f, 0, 0, 255), vertex(8, 0, 0.25f, 0, 0, 255));
    kq_render_flat16();
    // The flat face is pure blue, so red is left only where the white texel still stands. The fill
    // 0x1234 has red 2 itself, so an odd pixel that the flat face missed would fail here too.
    for (int x = 0; x < 8; x++)
        EXPECT_EQ(pixel(x, 0) >> 11 != 0, x % 2 == 0) << x;
    // At w 0.25 the flat face has depth 524288: nearer than the untouched 0xffffffff of the
    // rejected pixel, but behind the 262144 which the kept pixel wrote.
    EXPECT_EQ(depth(1, 0), 524288u);
    EXPECT_EQ(depth(2, 0), 262144u);
}

TEST_F(kq_renderalphatest, AlphaTestThresholdPerFormat)
{
    // The limit sits at half of full alpha in each format: nibble 7 fails and 8 passes, the single
    // bit of the 15 format fails at 0, and palette alpha 127 fails where 128 passes.
    const struct {
        int ending;
        span routine;
        int rejected; // texel (16-bit) or palette alpha byte
        int passes;
    } cases[] = {
        {12, kq_render_mapbinary12, 0x7fff, 0x8fff},    {12, kq_render_gourmapbinary12, 0x7fff, 0x8fff},
        {15, kq_render_gourmapbinary15, 0x7fff, 0xffff}, {8, kq_render_mapbinary8, 127, 128},
        {8, kq_render_gourmapbinary8, 127, 128},         {4, kq_render_mapbinary4, 127, 128},
        {4, kq_render_gourmapbinary4, 127, 128},
    };
    for (const auto &c : cases) {
        testtexture *t = maketexture(c.ending, 2, false);
        const bool paletted = c.ending == 4 || c.ending == 8;
        if (paletted) {
            // Index 0 rejected, 1 kept; both white.
            for (int e = 0; e < 2; e++) {
                // A palette entry is four bytes with alpha first. The three colour bytes are 255
                // in both entries, so alpha alone decides whether the pixel changes.
                t->palette[4 * e] = static_cast<uint8_t>(e == 0 ? c.rejected : c.passes);
                t->palette[4 * e + 1] = t->palette[4 * e + 2] = t->palette[4 * e + 3] = 255;
            }
            t->settexel(0, 0, 0, 0);
            t->settexel(0, 1, 0, 1);
        } else {
            t->settexel(0, 0, 0, c.rejected);
            t->settexel(0, 1, 0, c.passes);
        }
        slot.polygon.material = &t->material;
        fillscreen(0);
        // Without the reset, pixel 1 would still hold 262144 from the case before, and the depth
        // check on it would prove nothing.
        kq_render_zbufferreset();
        row(0, vertex(0, 0, 0.5f, 255, 255, 255, halftexel, 0),
            vertex(4, 0, 0.5f, 255, 255, 255, columnstep(4), 0));
        c.routine();
        EXPECT_EQ(pixel(0, 0), 0) << c.ending << " " << c.rejected;
        EXPECT_EQ(depth(0, 0), 0xffffffffu) << c.ending;
        EXPECT_NE(pixel(1, 0), 0) << c.ending << " " << c.passes;
        EXPECT_EQ(depth(1, 0), 262144u) << c.ending;
    }
}

// A kept pixel is the opaque routine's pixel, depth included, over 40
// pixels (exact every 16, linear between): the alpha test changes nothing
// when every texel passes.
TEST_F(kq_renderalphatest, EveryTexelKeptEqualsTheOpaqueRoutine)
{
    const struct {
        int ending;
        span binary;
        span opaque;
    } cases[] = {
        {15, kq_render_mapbinary15, kq_render_map15},         {12, kq_render_mapbinary12, kq_render_map12},
        {8, kq_render_mapbinary8, kq_render_map8},            {4, kq_render_mapbinary4, kq_render_map4},
        {15, kq_render_gourmapbinary15, kq_render_gourmap15}, {12, kq_render_gourmapbinary12, kq_render_gourmap12},
        {8, kq_render_gourmapbinary8, kq_render_gourmap8},    {4, kq_render_gourmapbinary4, kq_render_gourmap4},
        {16, kq_render_mapbinary16, kq_render_map16},         {16, kq_render_gourmapbinary16, kq_render_gourmap16},
    };
    // The fixed seed gives the same texels and palettes on every run, so a failure can be
    // repeated.
    std::mt19937 random(17);
    for (const auto &c : cases) {
        testtexture *t = maketexture(c.ending, 8, false);
        for (uint8_t &b : t->pixels[0])
            b = static_cast<uint8_t>(random());
        // The odd bytes are the high halves of the 16-bit texels. Setting their top nibble makes
        // alpha 15 in the 12 format and sets the alpha bit in the 15 format, so every texel
        // passes. The 16 format has no alpha and stays fully random; palette alphas are drawn from
        // 128 .. 255 below.
        if (c.ending == 15 || c.ending == 12)
            for (size_t i = 1; i < t->pixels[0].size(); i += 2)
                t->pixels[0][i] |= 0xf0;
        for (size_t i = 0; i < t->palette.size(); i++)
            t->palette[i] = static_cast<uint8_t>(i % 4 == 0 ? 128 + random() % 128 : random());
        slot.polygon.material = &t->material;
        // Colours 300 and -20 lie outside 0 .. 255 on purpose: both routines must treat the
        // overshoot alike.
        const kq_trenderpolyvertex a = vertex(1, 0, 1.0f, 300, 10, 128, 1e6f, 3e6f);
        const kq_trenderpolyvertex b = vertex(41, 0, 0.5f, -20, 250, 90, 9e7f, -4e7f);
        std::vector<uint16_t> pictures[2];
        std::vector<uint32_t> depths[2];
        for (int i = 0; i < 2; i++) {
            fillscreen(0x0841);
            kq_render_zbufferreset();
            depth(20, 0) = 0; // one hidden pixel splits the row into two runs
            row(0, a, b);
            (i == 0 ? c.binary : c.opaque)();
            pictures[i].assign(ptr_teng3d.screenbuffer, ptr_teng3d.screenbuffer + sizex);
            depths[i].assign(kq_render_zbuffer, kq_render_zbuffer + sizex);
        }
        EXPECT_EQ(pictures[0], pictures[1]) << c.ending;
        EXPECT_EQ(depths[0], depths[1]) << c.ending;
        // Pixel 17 is 16 pixels into a side of 40 on which w falls from 1.0 to 0.5, so w is 0.8
        // and the depth 131072 / 0.8 = 163840. A depth taken linearly over the whole side would be
        // about 183500.
        EXPECT_EQ(depths[0][17], 131072u * 2 * 40 / (80 - 16)) << "exact 16 pixels after the first";
    }
}

// ---- alpha blend ----

TEST_F(kq_renderalphatest, FourBitAlphaNibblesBlendWithTheLowNibbleFilledAbove8)
{
    const struct {
        int nibble;
        int alpha;
    } cases[] = {{8, 0x80}, {9, 0x9f}, {15, 0xff}, {0, 0}, {7, 0x70}};
    for (const auto &c : cases) {
        testtexture *t = maketexture(12, 1, false);
        t->settexel(0, 0, 0, c.nibble << 12 | 0x0fff);
        slot.polygon.material = &t->material;
        fillscreen(0);
        // Vertex alpha 255 widens to 256: alpha is the texel's; pixel (0, 0)
        // has dither 0; the white texel 240 at factor 256 stays 240.
        row(0, vertex(0, 0, 0.5f, 255, 255, 255, 0, 0, 255), vertex(2, 0, 0.5f, 255, 255, 255, 0, 0, 255));
        kq_render_mapalpha12();
        // On a black screen the blend is just this product. Nibble 9 gives alpha 159 and 240 x 159
        // >> 8 = 149, stored as 0x94b2. An alpha of 0x90 or 0x99 would give 135 or 143, and both
        // end in a different red and blue.
        const int v = (240 * c.alpha) >> 8;
        EXPECT_EQ(pixel(0, 0), (v & 0xf8) << 8 | (v & 0xfc) << 3 | v >> 3) << c.nibble;
    }
}

TEST_F(kq_renderalphatest, MapalphaAtFullAlphaStopsOneShortAndAtTexelAlphaZeroKeepsTheDestination)
{
    testtexture *t = maketexture(15, 2, false);
    t->settexel(0, 0, 0, white1555);
    t->settexel(0, 1, 0, clear1555);
    t->settexel(0, 0, 1, white1555);
    t->settexel(0, 1, 1, clear1555);
    slot.polygon.material = &t->material;
    // The extra 0x0020 is the lowest green bit: it lifts green from 64 to 68, so green needs its
    // own sum in the expected value below.
    const uint16_t behind = 0x4208 | 0x0020; // red 64, green 68, blue 64
    fillscreen(behind);
    std::vector<uint32_t> before(kq_render_zbuffer, kq_render_zbuffer + sizex * sizey);
    const int y = 1;
    row(y, vertex(0, y, 0.5f, 255, 255, 255, halftexel, 0, 255),
        vertex(9, y, 0.5f, 255, 255, 255, columnstep(9), 0, 255));
    kq_render_mapalpha15();
    for (int x = 0; x < 8; x++) {
        if (x % 2 == 1) {
            // Alpha 0 must leave the pixel bit for bit, with no dither added either.
            EXPECT_EQ(pixel(x, y), behind) << x;
            continue;
        }
        const int k = (2 * 0 + x) & 3;
        const int e = kq_render_ditheringmatrix[(y & 3) * 4 + k];
        // Green is dithered from the second block of 16 entries, red and blue from the first.
        const int eg = kq_render_ditheringmatrix[16 + (y & 3) * 4 + k];
        // White 248 at factor 256, alpha (255 x 256) >> 8 = 255.
        const int r = std::min(255, 64 + e + (((248 - 64) * 255) >> 8));
        // Before dither, green is 68 + (180 x 255 >> 8) = 68 + 179 = 247 and red is 64 + 183 =
        // 247, one below the texel's 248. The min keeps the dither from carrying past 255 into the
        // next field.
        const int g = std::min(255, 68 + eg + (((248 - 68) * 255) >> 8));
        EXPECT_EQ(pixel(x, y), (r & 0xf8) << 8 | (g & 0xfc) << 3 | r >> 3) << x;
    }
    EXPECT_EQ(0, std::memcmp(before.data(), kq_render_zbuffer, before.size() * 4)) << "blend writes no depth";
}

TEST_F(kq_renderalphatest, GourmapalphaNeverWritesDepthAndAFaceBehindStillDraws)
{
    testtexture *t = maketexture(8, 1, false);
    t->palette[0] = 255;
    t->palette[1] = t->palette[2] = t->palette[3] = 200;
    slot.polygon.material = &t->material;
    fillscreen(0);
    row(2, vertex(0, 2, 1.0f, 255, 255, 255, 0, 0, 200), vertex(12, 2, 0.5f, 100, 50, 255, 0, 0, 20));
    kq_render_gourmapalpha8();
    EXPECT_NE(pixel(3, 2), 0);
    for (int x = 0; x < sizex; x++)
        EXPECT_EQ(depth(x, 2), 0xffffffffu) << x;
    // At w 0.1 the depth is 1310720, far behind the blended face, yet the z-buffer is still clear
    // and lets it through. A blended face therefore has to be drawn after the opaque faces it
    // should show over.
    row(2, vertex(0, 2, 0.1f, 0, 255, 0), vertex(12, 2, 0.1f, 0, 255, 0));
    kq_render_flat16();
    EXPECT_EQ(pixel(3, 2) & 0x07e0, 0x07e0) << "the farther face covers the blended one";
}

// Alpha and colour come from different texels when the jitter moves the
// colour's read: the alpha of the nearest, the colour of the jittered.
TEST_F(kq_renderalphatest, AlphaReadsTheNearestTexelAndColourTheJitteredOne)
{
    // 8388608 is one whole column or row of the 2 x 2 level, so any entry of the matrix moves the
    // read from texel (0, 0) to (1, 1).
    static const int32_t jitter[16] = {8388608, 8388608, 8388608, 8388608, 8388608, 8388608, 8388608, 8388608,
                                       8388608, 8388608, 8388608, 8388608, 8388608, 8388608, 8388608, 8388608};
    testtexture *t = maketexture(15, 2, false, jitter);
    t->settexel(0, 0, 0, 0x8000 | 0x7c00); // kept, red
    t->settexel(0, 1, 1, 0x001f);          // rejected, blue: the jitter moves u and v
    slot.polygon.material = &t->material;
    fillscreen(0);
    row(0, vertex(0, 0, 0.5f, 255, 255, 255, 0, 0), vertex(2, 0, 0.5f, 255, 255, 255, 0, 0));
    kq_render_mapbinary15();
    // The three possible mistakes look different: alpha read at the jittered texel would reject
    // the pixel and leave 0, and colour read at the nearest would give red, 0xf000. Blue 247 >> 3
    // is 30, or 0x1e.
    EXPECT_EQ(pixel(0, 0), 0x001e) << "alpha of texel 0, colour of texel 3: 248 x 255 >> 8";
}

// ---- the RGB565 entries and fallbacks ----

TEST_F(kq_renderalphatest, Rgb565EntriesAndDispatchDrawAsTheOpaqueAndTransTypes)
{
    // With RGB565 texels there is no alpha to test, so types 17, 24, 18 and 25 yield the span of
    // the type five lower. With the other formats they have routines of their own, as the last two
    // checks show.
    EXPECT_EQ(kq_render_getspan(17, kq_render_format16), kq_render_getspan(12, kq_render_format16));
    EXPECT_EQ(kq_render_getspan(24, kq_render_format16), kq_render_getspan(19, kq_render_format16));
    EXPECT_EQ(kq_render_getspan(18, kq_render_format16), kq_render_getspan(13, kq_render_format16));
    EXPECT_EQ(kq_render_getspan(25, kq_render_format16), kq_render_getspan(20, kq_render_format16));
    EXPECT_EQ(kq_render_getspan(17, kq_render_format15), kq_render_mapbinary15);
    EXPECT_EQ(kq_render_getspan(25, kq_render_format4), kq_render_gourmapalpha4);
    testtexture *t = maketexture(16, 4, false);
    // Equal bytes make every texel 0x5a5a, whichever texel is read.
    for (uint8_t &b : t->pixels[0])
        b = 0x5a;
    slot.polygon.material = &t->material;
    const struct {
        span entry;
        // May be null. The second run then draws nothing, so the comparison demands that the entry
        // leave screen and z-buffer untouched as well.
        kq_trenderspan twin;
    } cases[] = {
        {kq_render_mapbinary16, kq_render_map16},
        {kq_render_gourmapbinary16, kq_render_gourmap16},
        {kq_render_mapalpha16, kq_render_getspan(13, kq_render_format16)},
        {kq_render_gourmapalpha16, kq_render_getspan(20, kq_render_format16)},
    };
    for (const auto &c : cases) {
        std::vector<uint16_t> pictures[2];
        std::vector<uint32_t> depths[2];
        for (int i = 0; i < 2; i++) {
            fillscreen(0x3333);
            kq_render_zbufferreset();
            triangle(&slot.polygon, edge.data(), vertex(2, 1, 0.5f, 200, 10, 30, 0, 0, 100),
                     vertex(40, 5, 0.3f, 20, 100, 250, 5e6f, 0, 200), vertex(9, 30, 0.9f, 90, 180, 0, 0, 7e6f, 50));
            if (i == 0)
                c.entry();
            else if (c.twin != nullptr)
                c.twin();
            pictures[i].assign(ptr_teng3d.screenbuffer, ptr_teng3d.screenbuffer + sizex * sizey);
            depths[i].assign(kq_render_zbuffer, kq_render_zbuffer + sizex * sizey);
        }
        EXPECT_EQ(pictures[0], pictures[1]);
        EXPECT_EQ(depths[0], depths[1]);
    }
}

TEST_F(kq_renderalphatest, AlphaTestWithoutTextureDrawsAsItsUntexturedTwin)
{
    testtexture *wrong = maketexture(8, 4, false); // an 8-bit record read as ARGB1555
    const struct {
        kq_tmaterial3d *material;
        span routine;
        span twin;
    } cases[] = {
        {nullptr, kq_render_mapbinary15, kq_render_flat16},
        {&wrong->material, kq_render_mapbinary12, kq_render_flat16},
        {nullptr, kq_render_gourmapbinary4, kq_render_gour16},
        {&wrong->material, kq_render_gourmapbinary15, kq_render_gour16},
    };
    // Null and a record of the wrong format count alike as no texture. The twin draws first and
    // its screen is copied; the reset then keeps the twin's depths from hiding the routine's
    // pixels.
    for (const auto &c : cases) {
        triangle(&slot.polygon, edge.data(), vertex(2, 1, 0.5f, 200, 10, 30), vertex(40, 5, 0.3f, 20, 100, 250),
                 vertex(9, 30, 0.9f, 90, 180, 0));
        slot.polygon.material = c.material;
        fillscreen(0);
        kq_render_zbufferreset();
        c.twin();
        std::vector<uint16_t> twin(ptr_teng3d.screenbuffer, ptr_teng3d.screenbuffer + sizex * sizey);
        fillscreen(0);
        kq_render_zbufferreset();
        c.routine();
        EXPECT_EQ(0, std::memcmp(twin.data(), ptr_teng3d.screenbuffer, twin.size() * 2));
    }
}

// ---- against the plain transcription ----

TEST_F(kq_renderalphatest, SixteenAlphaRoutinesEqualThePlainTranscription)
{
    std::mt19937 random(89);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    constexpr int endings[] = {4, 8, 12, 15};
    std::vector<testtexture *> pool;
    for (int ending : endings)
        for (int top : {1, 8, 64}) {
            for (int filtered = 0; filtered < 2; filtered++) {
                int k = 0;
                // Finds the power of two of the top size: 1 gives 0, 8 gives 3 and 64 gives 6. k
                // must stay below kq_render_nbjittersize, or an unfiltered texture would get a
                // matrix of the filtered half.
                while ((1 << (k + 1)) <= top)
                    k++;
                testtexture *t = maketexture(ending, top, true,
                                             kq_render_bilinearmatrix[filtered * kq_render_nbjittersize + k]);
                fillrandom(t, random);
                pool.push_back(t);
            }
        }
    // A random picture under the blends.
    for (int p = 0; p < sizex * sizey; p++)
        ptr_teng3d.screenbuffer[p] = static_cast<uint16_t>(random());
    std::vector<uint16_t> refpixels(ptr_teng3d.screenbuffer, ptr_teng3d.screenbuffer + sizex * sizey);
    std::vector<uint32_t> refdepth(kq_render_zbuffer, kq_render_zbuffer + sizex * sizey);
    // The frame points into the two vectors, so they may be overwritten but must not be resized
    // while it is in use. The pixel pitch is in bytes, the depth pitch in entries, and the bounds
    // include the last column and row.
    kq_trefframe frame = {refpixels.data(), 2 * sizex, refdepth.data(), sizex, 0, sizex - 1, 0, sizey - 1};
    int drawn = 0;
    for (int i = 0; i < 10000; i++) {
        const int which = pick(kq_refrender_nbalpha);
        // One index serves both tables, so routines must keep the order of kq_refrender_alpha.
        const kq_trefroutine &ref = kq_refrender_alpha[which];
        const float reach = pick(8) == 0 ? 64.0f : 20.0f;
        const float cx = uniform(0, sizex);
        const float cy = uniform(0, sizey);
        kq_trenderpolyvertex v[3];
        for (auto &p : v) {
            const float x = std::clamp(cx + uniform(-reach, reach), 0.0f, static_cast<float>(sizex));
            const float y = std::clamp(cy + uniform(-reach, reach), 0.0f, static_cast<float>(sizey));
            // A quarter of the vertices are very far away. At w = 1/32768, about 0.0000305, 131072
            // / w reaches 2^32, so the smallest values try the upper end of the 32-bit depth.
            const float w = pick(4) == 0 ? uniform(0.00003f, 0.01f) : uniform(0.01f, 1.0f);
            const float far = 16777216.0f * (pick(3) == 0 ? 64.0f : 4.0f);
            p = vertex(x, y, w, uniform(-40, 300), uniform(-40, 300), uniform(-40, 300), uniform(-far, far),
                       uniform(-far, far), uniform(-40, 300));
        }
        triangle(&slot.polygon, edge.data(), v[0], v[1], v[2]);
        // Only textures of the routine's own format will do, as another format would be drawn
        // untextured. The pool holds six for each ending, so the list is not empty and pick never
        // divides by zero.
        std::vector<testtexture *> fits;
        for (testtexture *t : pool)
            if (t->record.format == formatcode(ref.ending))
                fits.push_back(t);
        testtexture *t = fits[static_cast<size_t>(pick(static_cast<int>(fits.size())))];
        slot.polygon.material = &t->material;
        slot.mip.miplevel = pick(t->record.nblevel);
        const kq_trendermiplevel *level = t->level(slot.mip.miplevel);
        // Scatters depths over a random band of columns, leaving about a quarter of its pixels
        // alone, so that rows break into short runs. Each value goes into both z-buffers, since
        // any difference put in here would look like a drawing error. The largest, about 525
        // million, fits 32 bits.
        if (pick(3) == 0) {
            const uint32_t z = static_cast<uint32_t>(uniform(131072.0f, 131072.0f * 4000.0f));
            const int x0 = pick(sizex);
            const int x1 = x0 + pick(sizex - x0);
            for (int y = 0; y < sizey; y++)
                for (int x = x0; x <= x1; x++)
                    if (pick(4) != 0)
                        refdepth[y * sizex + x] = depth(x, y) = z + static_cast<uint32_t>(pick(1 << 20));
        }
        if (pick(50) == 0) {
            kq_render_zbufferreset();
            std::fill(refdepth.begin(), refdepth.end(), 0xffffffffu);
        }
        // The triangle is shared among one to four slots, one call for each. Together they must
        // give what the reference draws in a single call. The loop counts in slot.index itself,
        // because that is where the routine looks for its share.
        slot.nbslot = 1 + pick(4);
        for (slot.index = 0; slot.index < slot.nbslot; slot.index++)
            routines[which]();
        kq_refrender_triangle(ref, slot.polygon, edge.data(), level, frame);
        drawn += slot.polygon.endrow > slot.polygon.firstrow ? 1 : 0;
        // Compares the whole screen and z-buffer, so a stray pixel outside the triangle is caught
        // too. Both sides carry on from their earlier output, and stopping at the first difference
        // ties it to the triangle just drawn.
        if (std::memcmp(refpixels.data(), ptr_teng3d.screenbuffer, refpixels.size() * 2) != 0 ||
            std::memcmp(refdepth.data(), kq_render_zbuffer, refdepth.size() * 4) != 0) {
            int x = 0;
            int y = 0;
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
    // Clamping to the screen can flatten a triangle until it has no rows, and such a triangle
    // passes without testing anything. More than 9000 of the 10000 must have had at least one.
    EXPECT_GT(drawn, 9000);
}

} // namespace
