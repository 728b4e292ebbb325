/*
 * Checks the translucent, additive, subtractive and multiplying span routines against worked
 * values and against a slow reference renderer. The small tests fill row 0 with a known colour,
 * set up a face of 8 pixels through the fixture's row, call a routine and read pixels and depths
 * back. Their expected values come from integer formulas, with the row's dither added before
 * packing to 16 bits. The last test draws thousands of random triangles with both the routines and
 * the reference, keeping two pictures and two z-buffers in step. The routine table must follow the
 * order of the reference table, as one index selects from both.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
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
#define KQ_FORMATS(name) kq_render_##name##4, kq_render_##name##8, kq_render_##name##16, kq_render_##name##12, \
                         kq_render_##name##15
// The five-format groups start at 8, 13, 18 and 23 for the map routines and at 28, 33, 38 and 43
// for the gourmap ones. Tests below use bare indices, such as 25 for mapmul16, so moving an entry
// changes what they test.
constexpr span routines[kq_refrender_nbcombine] = {
    kq_render_flattrans16, kq_render_flatadd16, kq_render_flatsub16, kq_render_flatmul16,
    kq_render_gourtrans16, kq_render_gouradd16, kq_render_goursub16, kq_render_gourmul16,
    KQ_FORMATS(maptrans),  KQ_FORMATS(mapadd),  KQ_FORMATS(mapsub),  KQ_FORMATS(mapmul),
    KQ_FORMATS(gourmaptrans), KQ_FORMATS(gourmapadd), KQ_FORMATS(gourmapsub), KQ_FORMATS(gourmapmul),
};
#undef KQ_FORMATS

class kq_rendercombinetest : public kq_renderspanfixture {
protected:
    // Fills row 0 only and leaves the z-buffer alone. A test that needs fresh depths resets them
    // itself.
    void fillrow(uint16_t value)
    {
        for (int x = 0; x < sizex; x++)
            ptr_teng3d.screenbuffer[x] = value;
    }
};


// Row 0 dither: red and blue 0, 4, 2, 6; green 0, 2, 1, 2 (column x & 3 on
// a run from x = 0).
constexpr int rbdither[4] = {0, 4, 2, 6};
// Green has its own, smaller steps because it keeps 6 bits where red and blue keep 5: one stored
// step is 4 for green and 8 for the others.
constexpr int gdither[4] = {0, 2, 1, 2};

// Packs channels by cutting their low bits, without rounding: rgb(198, 99, 50) keeps 192, 96 and
// 48 and gives 0xc306. Channels must be within 0 .. 255, as a blue of 256 would spill into green;
// callers clamp first.
uint16_t rgb(int r, int g, int b)
{
    return static_cast<uint16_t>((r & 0xf8) << 8 | (g & 0xfc) << 3 | b >> 3);
}

// ---- the combining table on one row of 8 pixels ----

TEST_F(kq_rendercombinetest, TransAtAlphaZeroChangesNothingAndAtAlpha255HandsOverToTheOpaqueTwin)
{
    // All texels are alike, so the result does not depend on which one the mapping picks.
    testtexture *t = maketexture(16, 4, false);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            t->settexel(0, c, r, 0x7bcf);
    slot.polygon.material = &t->material;
    const struct {
        span blended, opaque;
    } pairs[] = {{kq_render_flattrans16, kq_render_flat16}, {kq_render_maptrans16, kq_render_map16}};
    for (const auto &pair : pairs) {
        // Alpha 0 over a pattern: every pixel keeps its value.
        fillrow(0x9a6b);
        // The last argument of vertex is alpha, 0 here. Calls that leave it out get the opaque
        // face.
        row(0, vertex(0, 0, 0.5f, 200, 100, 50, 0, 0, 0), vertex(8, 0, 0.5f, 200, 100, 50, 0, 0, 0));
        pair.blended();
        for (int x = 0; x < 8; x++)
            EXPECT_EQ(pixel(x, 0), 0x9a6b) << x;
        // Even where the face covers a pixel, a blend must leave the far depth in place.
        EXPECT_EQ(depth(0, 0), 0xffffffffu);

        // Alpha 255: the opaque twin's pixels and depth.
        fillrow(0x1234);
        kq_render_zbufferreset();
        // One row setup serves both calls, so the two routines get exactly the same face; only the
        // picture and the depths are put back in between.
        row(0, vertex(0, 0, 0.5f, 200, 100, 50), vertex(8, 0, 0.5f, 200, 100, 50));
        pair.opaque();
        std::vector<uint16_t> pixels(ptr_teng3d.screenbuffer, ptr_teng3d.screenbuffer + 8);
        std::vector<uint32_t> depths(kq_render_zbuffer, kq_render_zbuffer + 8);
        fillrow(0x1234);
        kq_render_zbufferreset();
        pair.blended();
        // 16 bytes are the 8 pixels of the face and 32 bytes its 8 depths.
        EXPECT_EQ(0, std::memcmp(pixels.data(), ptr_teng3d.screenbuffer, 16));
        EXPECT_EQ(0, std::memcmp(depths.data(), kq_render_zbuffer, 32));
        // The depth is 131072 / w, here 131072 / 0.5. It shows that the handover writes depth,
        // which a blend does not.
        EXPECT_EQ(depth(3, 0), 262144u);

        // Alpha 254 blends and leaves the depth.
        fillrow(0x1234);
        kq_render_zbufferreset();
        // 254 is the highest alpha that still blends, so this pins the limit of the handover from
        // below.
        row(0, vertex(0, 0, 0.5f, 200, 100, 50, 0, 0, 254), vertex(8, 0, 0.5f, 200, 100, 50, 0, 0, 254));
        pair.blended();
        EXPECT_EQ(depth(3, 0), 0xffffffffu);
        EXPECT_NE(0, std::memcmp(pixels.data(), ptr_teng3d.screenbuffer, 16));
    }
    // flat at 254 over 0x1234 (d = 16, 68, 160), pixel 0 (dither 0):
    // 16 + ((184 x 254) >> 8) = 198, 68 + ((32 x 254) >> 8) = 99, 160 + ((-110 x 254) >> 8) = 50.
    fillrow(0x1234);
    // Uses the face of alpha 254 that the last turn of the loop left in the slot. The depths are
    // still far, since blending wrote none.
    kq_render_flattrans16();
    EXPECT_EQ(pixel(0, 0), rgb(198, 99, 50));
}

// Checks the arithmetic of each rule on its own: trans gives d + (((s - d) x alpha) >> 8), add and
// sub stop at 255 and 0, and mul gives (d x s) >> 7, so that 128 is the neutral source.
TEST_F(kq_rendercombinetest, FourRulesOnOneRowToTheBit)
{
    const struct {
        const char *what;
        span routine;
        int dr, dg, db; // destination channels (low bits zero)
        int s;          // source on every channel
        int alpha;
        int nr, ng, nb; // pixel 0's channels before the dither
    } cases[] = {
        {"mul 128 keeps", kq_render_flatmul16, 200, 100, 48, 128, 255, 200, 100, 48},
        {"mul 0 gives black", kq_render_flatmul16, 200, 100, 48, 0, 255, 0, 0, 0},
        {"mul 255 over 248", kq_render_flatmul16, 248, 248, 248, 255, 255, 494, 494, 494}, // red 248, green 252
        {"add 0 keeps", kq_render_flatadd16, 200, 100, 48, 0, 255, 200, 100, 48},
        {"add saturates", kq_render_flatadd16, 200, 100, 48, 100, 255, 255, 200, 148},
        {"sub 0 keeps", kq_render_flatsub16, 200, 100, 48, 0, 255, 200, 100, 48},
        {"sub of a brighter source", kq_render_flatsub16, 200, 100, 48, 220, 255, 0, 0, 0},
        {"sub of a darker one", kq_render_flatsub16, 200, 100, 48, 40, 255, 160, 60, 8},
        {"gourtrans 8 over 0 at 255", kq_render_gourtrans16, 0, 0, 0, 8, 255, 7, 7, 7},
        // A negative difference rounds toward minus infinity: 200 + (-201 x 128 >> 8).
        {"trans rounds down", kq_render_gourtrans16, 200, 200, 200, -1, 128, 99, 99, 99},
    };
    for (const auto &c : cases) {
        // The destinations are multiples of 8, or of 4 for green, so packing them loses nothing
        // and the routine reads back the very numbers in the table.
        const uint16_t d = rgb(c.dr, c.dg, c.db);
        fillrow(d);
        kq_render_zbufferreset();
        row(0, vertex(0, 0, 1, c.s, c.s, c.s, 0, 0, c.alpha), vertex(8, 0, 1, c.s, c.s, c.s, 0, 0, c.alpha));
        c.routine();
        // All 8 pixels are checked, so the four dither columns are each seen twice.
        for (int x = 0; x < 8; x++) {
            const int e = rbdither[x & 3];
            const int g = gdither[x & 3];
            auto clamp = [](int v) { return std::clamp(v, 0, 255); };
            // The clamp comes after the dither, or 255 + 6 would wrap. Black results stay black in
            // each column: 6 is below a red or blue step of 8, and 2 is below a green step of 4.
            // In the case that rounds down, green tells 99 from 100, as they pack to 96 and 100.
            EXPECT_EQ(pixel(x, 0), rgb(clamp(c.nr + e), clamp(c.ng + g), clamp(c.nb + e))) << c.what << " x " << x;
        }
        EXPECT_EQ(depth(0, 0), 0xffffffffu) << c.what;
    }
    // 8 over 0 at dither 0: (8 x 255) >> 8 = 7 leaves red and blue black.
    fillrow(0);
    row(0, vertex(0, 0, 1, 8, 8, 8, 0, 0, 255), vertex(8, 0, 1, 8, 8, 8, 0, 0, 255));
    kq_render_gourtrans16();
    // The mask picks red and blue. Green is left out because its 7 packs to 4, which is not black.
    EXPECT_EQ(pixel(0, 0) & 0xf81f, 0);
}

// The texel is first multiplied by the face's colour and only then combined. A white texel shows
// this best: 255 as a factor lowers 248 to 247, which packs to 240 instead of 248.
TEST_F(kq_rendercombinetest, MapmulWithAWhiteTexelUsesTheModulatedChannel)
{
    const struct {
        int ending;
        int white;
        int r, g, b; // (d x s) >> 7 with d = 128 and s the modulated white
    } cases[] = {
        {16, 0xffff, 247, 251, 247}, // 248 and 252 times 255 >> 8
        {12, 0xffff, 239, 239, 239}, // 240 times 255 >> 8
        {15, 0xffff, 247, 247, 247},
    };
    for (const auto &c : cases) {
        testtexture *t = maketexture(c.ending, 4, false);
        for (int r = 0; r < 4; r++)
            for (int col = 0; col < 4; col++)
                t->settexel(0, col, r, c.white);
        slot.polygon.material = &t->material;
        // A destination of 128 makes (d x s) >> 7 equal to s, so the pixel shows the modulated
        // texel directly.
        fillrow(rgb(128, 128, 128));
        row(0, vertex(0, 0, 1, 255, 255, 255), vertex(8, 0, 1, 255, 255, 255));
        // 25, 26 and 27 are mapmul16, mapmul12 and mapmul15; format 12 stands before 15 in the
        // table.
        routines[c.ending == 16 ? 25 : c.ending == 12 ? 26 : 27]();
        EXPECT_EQ(pixel(0, 0), rgb(c.r, c.g, c.b)) << c.ending;
    }
}

// The maptrans routines blend by the face's alpha alone, while gourmaptrans8 also multiplies in
// the alpha of the palette entry.
TEST_F(kq_rendercombinetest, TexelAlphaIsIgnoredButByThePaletteGourmaptrans)
{
    // Texels whose alpha is 0: 1555 bit 15 clear, 4444 nibble 0, palette
    // entry alpha 0; the face's alpha is 128 over black.
    const struct {
        int ending;
        int texel;
        int routine;
        int source; // the modulated channel; the result is (source x 128) >> 8
    } cases[] = {
        {15, 0x7fff, 12, 247},
        {12, 0x0fff, 11, 239},
        {8, 1, 9, 200},
    };
    for (const auto &c : cases) {
        testtexture *t = maketexture(c.ending, 4, false);
        for (int r = 0; r < 4; r++)
            for (int col = 0; col < 4; col++)
                t->settexel(0, col, r, c.texel);
        // The palette has four bytes an entry with alpha first, so entry 1 is bytes 4 to 7. Its
        // colour of 201 becomes (201 x 255) >> 8 = 200 after modulation, the source in the table.
        t->palette[4] = 0; // entry 1: alpha 0, white 200
        t->palette[5] = t->palette[6] = t->palette[7] = 201;
        slot.polygon.material = &t->material;
        // Over black, a texel alpha of 0 that was obeyed would leave the pixel black, which no
        // case expects.
        fillrow(0);
        row(0, vertex(0, 0, 1, 255, 255, 255, 0, 0, 128), vertex(8, 0, 1, 255, 255, 255, 0, 0, 128));
        // The index comes out as c.routine itself: 12 is maptrans15, 11 is maptrans12 and 9 is
        // maptrans8.
        routines[8 + (c.routine - 8)]();
        // Over black the blend is just the scaled source: 247 gives 123, 239 gives 119 and 200
        // gives 100.
        const int n = (c.source * 128) >> 8;
        EXPECT_EQ(pixel(0, 0), rgb(n, n, n)) << c.ending;
    }
    // The same palette entry under gourmaptrans8: alpha (128 x 0) >> 8 = 0.
    testtexture *t = maketexture(8, 4, false);
    for (int r = 0; r < 4; r++)
        for (int col = 0; col < 4; col++)
            t->settexel(0, col, r, 1);
    t->palette[4] = 0;
    t->palette[5] = t->palette[6] = t->palette[7] = 201;
    slot.polygon.material = &t->material;
    fillrow(0x5aa5);
    row(0, vertex(0, 0, 1, 255, 255, 255, 0, 0, 128), vertex(8, 0, 1, 255, 255, 255, 0, 0, 128));
    // The face alone would blend at 128, so an unchanged row can only come from the alpha of the
    // palette entry.
    kq_render_gourmaptrans8();
    for (int x = 0; x < 8; x++)
        EXPECT_EQ(pixel(x, 0), 0x5aa5) << x;
    // Palette alpha 255 with face alpha 255: (255 x 255) >> 8 = 254.
    t->palette[4] = 255;
    fillrow(0);
    // A colour of 256 leaves the texel at (201 x 256) >> 8 = 201, so only the alpha matters. At
    // 254 the result is 199 and red packs to 192; at 255 it would be 200 and pack to 200, so the
    // two are told apart.
    row(0, vertex(0, 0, 1, 256, 256, 256, 0, 0, 255), vertex(8, 0, 1, 256, 256, 256, 0, 0, 255));
    kq_render_gourmaptrans8();
    EXPECT_EQ(pixel(0, 0), rgb((201 * 254) >> 8, (201 * 254) >> 8, (201 * 254) >> 8));
}

// Shows three rules on one row: a nearer pixel hides the face, an equal depth lets it through, and
// no depth is written, so a second face at the same place combines with the result of the first.
TEST_F(kq_rendercombinetest, DepthIsTestedNotWrittenAndFacesCombineInQueueOrder)
{
    // An opaque pixel nearer at x 2, one at the same depth at x 5.
    fillrow(rgb(96, 96, 96));
    depth(2, 0) = 131072u;     // w 1
    depth(5, 0) = 262144u;     // w 0.5, the face's depth
    row(0, vertex(0, 0, 0.5f, 64, 64, 64), vertex(8, 0, 0.5f, 64, 64, 64));
    // Adds 64 to 96, giving 160. Pixel 5 falls on dither column 1, which adds 4 to red and blue
    // and 2 to green.
    kq_render_flatadd16();
    EXPECT_EQ(pixel(2, 0), rgb(96, 96, 96)) << "behind a nearer pixel";
    EXPECT_EQ(pixel(5, 0), rgb(160 + 4, 160 + 2, 160 + 4)) << "at equal depth";
    EXPECT_EQ(depth(2, 0), 131072u);
    EXPECT_EQ(depth(5, 0), 262144u);
    EXPECT_EQ(depth(0, 0), 0xffffffffu);
    // Then a mul face of 64 (a half) over the same row: add then mul.
    row(0, vertex(0, 0, 0.5f, 64, 64, 64), vertex(8, 0, 0.5f, 64, 64, 64));
    // The order shows in the result: add then mul gives 80, while mul then add would give 48 + 64
    // = 112.
    kq_render_flatmul16();
    // Pixel 0: add gives 160, mul (160 x 64) >> 7 = 80.
    EXPECT_EQ(pixel(0, 0), rgb(80, 80, 80));
    EXPECT_EQ(pixel(2, 0), rgb(96, 96, 96));
}

// The interpolated colour may pass 255 and is used as it is. The limit applies after the
// multiplication, not to the factor.
TEST_F(kq_rendercombinetest, GourmapColourBeyond255IsClampedNotWrapped)
{
    testtexture *t = maketexture(16, 4, false);
    for (int r = 0; r < 4; r++)
        for (int col = 0; col < 4; col++)
            t->settexel(0, col, r, 0xffff);
    slot.polygon.material = &t->material;
    for (span routine : {kq_render_gourmapadd16, kq_render_gourmapmul16}) {
        fillrow(rgb(128, 128, 128));
        // 248 x 300 >> 8 = 290; a masked factor would give 44.
        row(0, vertex(0, 0, 1, 300, 300, 300), vertex(8, 0, 1, 300, 300, 300));
        // With a factor wrapped to 44, red would be (248 x 44) >> 8 = 42, so add would give 170
        // and mul 42. With a factor cut to 255, mul would give 247, which packs to 240. Only the
        // full factor reaches white in both routines.
        routine();
        EXPECT_EQ(pixel(0, 0), rgb(255, 255, 255));
    }
}

// A null material is allowed for the textured routines: they must then give the same pixels as the
// untextured routine of the same rule and shading.
TEST_F(kq_rendercombinetest, TexturedTypeWithoutTextureCombinesAsItsUntexturedTwin)
{
    const struct {
        span textured, plain;
    } pairs[] = {
        {kq_render_mapadd16, kq_render_flatadd16},     {kq_render_maptrans8, kq_render_flattrans16},
        {kq_render_gourmapsub4, kq_render_goursub16},  {kq_render_gourmaptrans8, kq_render_gourtrans16},
        {kq_render_gourmapmul12, kq_render_gourmul16},
    };
    for (const auto &pair : pairs) {
        slot.polygon.material = nullptr;
        fillrow(0x39e7);
        // Colour, alpha and w all change along the row, so the two routines must agree on the
        // interpolation and not only on one flat value. Alpha stays below 255, so the trans pairs
        // really blend.
        row(0, vertex(0.5f, 0, 1, 90, 180, 30, 0, 0, 100), vertex(8.5f, 0, 0.5f, 200, 20, 130, 0, 0, 40));
        pair.plain();
        std::vector<uint16_t> expected(ptr_teng3d.screenbuffer, ptr_teng3d.screenbuffer + 8);
        fillrow(0x39e7);
        pair.textured();
        EXPECT_EQ(0, std::memcmp(expected.data(), ptr_teng3d.screenbuffer, 16));
        // Guards against both routines agreeing because neither drew anything.
        EXPECT_NE(expected[3], 0x39e7);
    }
}

// The rows of a polygon run from firstrow up to but not including endrow. Each routine is called
// with such an empty range and must touch neither picture nor depth.
TEST_F(kq_rendercombinetest, EmptyRowRangeDrawsNothing)
{
    fillrow(0x4321);
    row(0, vertex(0, 0, 1, 255, 255, 255), vertex(8, 0, 1, 255, 255, 255));
    // An end at row 0 leaves no row for a face that starts there.
    slot.polygon.endrow = 0;
    for (span routine : routines)
        routine();
    // Now the range is reversed, 5 to 0. It must count as empty as well; a loop that only stopped
    // on reaching endrow would run on past the screen.
    slot.polygon.firstrow = 5;
    for (span routine : routines)
        routine();
    for (int x = 0; x < 8; x++)
        EXPECT_EQ(pixel(x, 0), 0x4321);
    EXPECT_EQ(depth(0, 0), 0xffffffffu);
}

// ---- against the plain transcription ----

// Seeded random triangles, destinations, textures, jitter, z-buffer
// contents and stripe counts: every combining routine equals the
// pixel-at-a-time reference, picture and depth.
TEST_F(kq_rendercombinetest, FortyEightCombiningRoutinesEqualThePlainTranscription)
{
    std::mt19937 random(89);
    // The library's own distribution will do here, since both renderers get the same numbers in
    // the same run and no stored result depends on them.
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    constexpr int endings[] = {4, 8, 16, 12, 15};
    std::vector<testtexture *> pool;
    // Makes 5 x 3 x 2 = 30 textures, six for each format: sizes 1, 8 and 64, each with a matrix
    // from the plain and from the filtered half of the table.
    for (int ending : endings)
        for (int top : {1, 8, 64}) {
            for (int filtered = 0; filtered < 2; filtered++) {
                // k ends as the base-two logarithm of the size: 0, 3 or 6.
                int k = 0;
                while ((1 << (k + 1)) <= top)
                    k++;
                testtexture *t = maketexture(ending, top, true,
                                             kq_render_bilinearmatrix[filtered * kq_render_nbjittersize + k]);
                fillrandom(t, random);
                pool.push_back(t);
            }
        }
    for (int p = 0; p < sizex * sizey; p++)
        ptr_teng3d.screenbuffer[p] = static_cast<uint16_t>(random());
    // The reference starts from copies of the picture and the depths. From here on, each change
    // made to one side outside the drawing must be made to the other too.
    std::vector<uint16_t> refpixels(ptr_teng3d.screenbuffer, ptr_teng3d.screenbuffer + sizex * sizey);
    std::vector<uint32_t> refdepth(kq_render_zbuffer, kq_render_zbuffer + sizex * sizey);
    // The picture's pitch is in bytes and the depth's in entries. The frame keeps pointers into
    // both vectors, so they may be refilled but not resized.
    kq_trefframe frame = {refpixels.data(), 2 * sizex, refdepth.data(), sizex, 0, sizex - 1, 0, sizey - 1};
    int drawn = 0;
    int handedover = 0;
    for (int i = 0; i < 10000; i++) {
        const int which = pick(kq_refrender_nbcombine);
        const kq_trefroutine &ref = kq_refrender_combine[which];
        const float reach = pick(8) == 0 ? 64.0f : 20.0f;
        const float cx = uniform(0, sizex);
        const float cy = uniform(0, sizey);
        kq_trenderpolyvertex v[3];
        for (auto &p : v) {
            const float x = std::clamp(cx + uniform(-reach, reach), 0.0f, static_cast<float>(sizex));
            const float y = std::clamp(cy + uniform(-reach, reach), 0.0f, static_cast<float>(sizey));
            const float w = pick(4) == 0 ? uniform(0.00003f, 0.01f) : uniform(0.01f, 1.0f);
            const float far = 16777216.0f * (pick(3) == 0 ? 64.0f : 4.0f);
            // 255.5 makes faces that count as opaque common enough to test the handover; the other
            // values go past both ends of 0 .. 255.
            const float alpha = pick(4) == 0 ? 255.5f : uniform(-40, 300);
            p = vertex(x, y, w, uniform(-40, 300), uniform(-40, 300), uniform(-40, 300), uniform(-far, far),
                       uniform(-far, far), alpha);
        }
        triangle(&slot.polygon, edge.data(), v[0], v[1], v[2]);
        const kq_trendermiplevel *level = nullptr;
        slot.polygon.material = nullptr;
        if (ref.ending != 0) {
            // A routine reads one format only, so just the six textures of that format are
            // candidates.
            std::vector<testtexture *> fits;
            for (testtexture *t : pool)
                if (t->record.format == formatcode(ref.ending))
                    fits.push_back(t);
            testtexture *t = fits[static_cast<size_t>(pick(static_cast<int>(fits.size())))];
            slot.polygon.material = &t->material;
            // The routines find the level through the index in the slot, while the reference is
            // given the level itself; both must name the same one.
            slot.mip.miplevel = pick(t->record.nblevel);
            level = t->level(slot.mip.miplevel);
        }
        if (pick(3) == 0) {
            // Lays a block of nearer depths over some columns for about a third of the triangles.
            // The value matches w from 1 down to 1/4000, and the part added for each pixel, under
            // 2 to the 20, cannot overflow 32 bits.
            const uint32_t z = static_cast<uint32_t>(uniform(131072.0f, 131072.0f * 4000.0f));
            const int x0 = pick(sizex);
            const int x1 = x0 + pick(sizex - x0);
            // One value goes to both z-buffers in a single assignment, and about a quarter of the
            // pixels are left out, so visible and hidden pixels alternate inside a row.
            for (int y = 0; y < sizey; y++)
                for (int x = x0; x <= x1; x++)
                    if (pick(4) != 0)
                        refdepth[y * sizex + x] = depth(x, y) = z + static_cast<uint32_t>(pick(1 << 20));
        }
        // Now and then both sides start afresh. Otherwise near depths would pile up and hide more
        // and more of the faces.
        if (pick(50) == 0) {
            kq_render_zbufferreset();
            std::fill(refdepth.begin(), refdepth.end(), 0xffffffffu);
            for (int p = 0; p < sizex * sizey; p++)
                refpixels[p] = ptr_teng3d.screenbuffer[p] = static_cast<uint16_t>(random());
        }
        // Only flattrans16 (0) and the maptrans routines (8 .. 12) are counted. Dividing by w x
        // 65536 undoes the scaling of the stored alpha, so 255 here marks a face given to the
        // opaque twin. The flag feeds the count at the end and does not affect the comparison.
        const bool handsover = (which == 0 || (which >= 8 && which < 13)) &&
                               kq_math_floattoint(slot.polygon.first.a / (slot.polygon.first.w * 65536.0f)) == 255;
        // The routine draws the face in 1 to 4 shares, one for each index, and the reference draws
        // it whole. A row missed or blended twice between shares shows as a difference.
        slot.nbslot = 1 + pick(4);
        for (slot.index = 0; slot.index < slot.nbslot; slot.index++)
            routines[which]();
        kq_refrender_combinetriangle(which, slot.polygon, edge.data(), level, frame);
        // Triangles too thin to cover a row are still compared but do not count as drawn.
        const bool drew = slot.polygon.endrow > slot.polygon.firstrow;
        drawn += drew ? 1 : 0;
        handedover += drew && handsover ? 1 : 0;
        // The whole buffers are compared after each triangle, so a stray write outside the face is
        // caught too, and the failure names the very triangle that caused it.
        if (std::memcmp(refpixels.data(), ptr_teng3d.screenbuffer, refpixels.size() * 2) != 0 ||
            std::memcmp(refdepth.data(), kq_render_zbuffer, refdepth.size() * 4) != 0) {
            int x = 0;
            int y = 0;
            // Finds the first difference in row order: p = y x sizex + x is split back into column
            // and row for the message.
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
    // These floors keep the test from passing emptily, should the random faces stop covering rows
    // or reaching the opaque handover.
    EXPECT_GT(drawn, 9000);
    EXPECT_GT(handedover, 100);
}

} // namespace
