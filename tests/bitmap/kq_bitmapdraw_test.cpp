/*
 * Checks pixel access and the drawing of pixels, lines, boxes and outlines in the picture formats.
 * The widest test runs three operations over the modes and compares the stored bytes with a
 * separate reference; the others fix single cases, the geometry and the handling of bad records.
 * make fills a picture with a repeatable pattern, the test draws into it, and pixel or bytes reads
 * the result back. The write mask, the theme colours and fields of the picture record are changed
 * in place, so they are put back before later steps rely on them.
 */
#include <gtest/gtest.h>

#include "kq_testdrawmode.h"
#include "kq_testfixtures.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_drawmode.h"
#include "kq_winbox.h"

namespace {

class kq_bitmapdraw : public kq_heaptest {
protected:
    void SetUp() override
    {
        kq_heaptest::SetUp();
        kq_bitmap_install();
        // Distinct theme colours so that every side of a bevel can be told.
        ptr_twinbox.color[1] = {0, 255, 10, 20, 30};
        ptr_twinbox.color[2] = {0, 255, 40, 50, 60};
        ptr_twinbox.color[3] = {0, 255, 70, 80, 90};
    }
    void TearDown() override
    {
        for (kq_tbitmap *b : made)
            kq_bitmap_free(b);
        ptr_twinbox = kq_twinbox{};
        kq_heaptest::TearDown();
    }
    kq_tbitmap *make(int sx, int sy, int bits, unsigned seed = 0)
    {
        kq_tbitmap *b = kq_bitmap_create("t", sx, sy, bits);
        made.push_back(b);
        // The content depends on seed and size alone: the products wrap in unsigned arithmetic
        // before the shift, so equal calls give equal bytes. The palette is filled whatever the
        // format.
        for (int i = 0; i < b->size; i++)
            b->picture[i] = static_cast<uint8_t>((seed + i) * 2654435761u >> 13);
        for (int i = 0; i < kq_bitmap_tablesize; i++)
            b->palette[i] = static_cast<uint8_t>((seed + 7 * i) * 40503u >> 5);
        return b;
    }
    std::vector<kq_tbitmap *> made;
};

std::vector<uint8_t> bytes(const kq_tbitmap *b)
{
    return std::vector<uint8_t>(b->picture, b->picture + b->size);
}

std::vector<int> pixel(kq_tbitmap *b, int x, int y)
{
    int a = -1, r = -1, g = -1, bl = -1;
    kq_bitmap_getpixel(b, x, y, &a, &r, &g, &bl);
    return {a, r, g, bl};
}

// The mode is set later in the loop. The alphas include 127, 128 and 192, and some factors are
// below 0 or above 255, so the clamping of factors and the step above 192 are both exercised.
const kq_refdraw::call colours[] = {
    {{200, 100, 50, 30}, 0, {255, 192, 193, 194}}, {{128, 240, 8, 77}, 0, {254, 255, 256, 1000}},
    {{127, 10, 250, 128}, 0, {193, 0, 0, 0}},      {{255, 255, 0, 64}, 0, {0, 254, 254, 254}},
    {{90, 60, 200, 255}, 0, {-5, 128, 64, 192}},   {{192, 1, 2, 3}, 0, {255, 255, 255, 255}},
};

} // namespace

// Every mode, two invalid ones, every format and the three operations
// against the reference, byte for byte.
TEST_F(kq_bitmapdraw, modes_formats_and_operations_match_the_reference)
{
    const int formats[] = {8, 12, 15, 16, 24, 32};
    const int modes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, -3};
    enum { pixelop, lineop, boxop };
    // Pixels in the order they are drawn, indexed by op. The line from 0 to 3 draws its first
    // pixel twice and leaves out its last, which matters in modes that build on the old value; the
    // box runs row by row.
    const std::vector<std::pair<int, int>> visits[] = {
        {{1, 1}}, {{0, 0}, {0, 0}, {1, 0}, {2, 0}}, {{1, 0}, {2, 0}, {1, 1}, {2, 1}}};
    for (int bits : formats)
        for (int mode : modes)
            for (const kq_refdraw::call &base : colours)
                for (int op : {pixelop, lineop, boxop}) {
                    kq_tbitmap *b = make(4, 2, bits, static_cast<unsigned>(bits * 31 + mode));
                    kq_refdraw::call c = base;
                    c.mode = mode;
                    // Worked out before drawing, since it needs the old bytes. The flag tells the
                    // reference that lines and boxes follow rules that differ from drawpixel in
                    // some modes.
                    auto want = kq_refdraw::draw(bits, bytes(b), 4, b->palette, c, op != pixelop, visits[op]);
                    const int *k = c.c, *f = c.f;
                    if (op == pixelop)
                        kq_bitmap_drawpixel(b, 1, 1, k[0], k[1], k[2], k[3], mode, f[0], f[1], f[2], f[3]);
                    else if (op == lineop)
                        kq_bitmap_drawline(b, 0, 0, 3, 0, k[0], k[1], k[2], k[3], mode, f[0], f[1], f[2], f[3]);
                    else
                        kq_bitmap_drawbox(b, 1, 0, 2, 2, k[0], k[1], k[2], k[3], mode, f[0], f[1], f[2], f[3]);
                    EXPECT_EQ(bytes(b), want) << "bits " << bits << " mode " << mode << " op " << op << " colour "
                                              << (&base - colours);
                }
}

TEST_F(kq_bitmapdraw, factors_and_weights)
{
    // Factors are held to 0..256, and those above 192 gain one: 192 stays, 193 becomes 194 and 255
    // becomes 256, so a full factor divides out exactly by 256.
    const int in[] = {-5, 0, 192, 193, 254, 255, 1000};
    const int out[] = {0, 0, 192, 194, 255, 256, 256};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(kq_drawmode_normfactor(in[i]), out[i]) << in[i];
    const int alpha[] = {255, 192, 193, 128};
    const int weight[] = {256, 192, 194, 128};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(kq_drawmode_weight(alpha[i], kq_drawmode_normfactor(255)), weight[i]) << alpha[i];
}

TEST_F(kq_bitmapdraw, the_cases_of_the_mode_table)
{
    // The blend's difference rounds toward minus infinity: 1 under 0 at k 128 is 0.
    kq_tbitmap *b32 = make(1, 1, 32);
    // -1 * 128 is -128, and shifted right by 8 it is -1, so 1 becomes 0. Rounding toward zero
    // would leave it at 1.
    kq_bitmap_setpixel(b32, 0, 0, 0, 1, 1, 1);
    kq_bitmap_drawpixel(b32, 0, 0, 128, 0, 0, 0, 10, 255, 255, 255, 255);
    EXPECT_EQ(pixel(b32, 0, 0), (std::vector<int>{128, 0, 0, 0}));

    // An alpha nibble of 15 reads as 240.
    kq_tbitmap *b12 = make(1, 1, 12);
    // The 8 tells 240 from 255: 240 less 100 is 140, top nibble 8, while 255 less 100 is 155,
    // nibble 9. In mode 2 the sum 250 stays in nibble 15.
    struct { int mode, alpha, nibble; } nibbles[] = {{4, 100, 8}, {2, 10, 15}};
    for (auto n : nibbles) {
        kq_bitmap_setrawpixel(b12, 0, 0, 0xf000);
        kq_bitmap_drawpixel(b12, 0, 0, n.alpha, 0, 0, 0, n.mode, 255, 255, 255, 255);
        EXPECT_EQ(kq_bitmap_getrawpixel(b12, 0, 0) >> 12, n.nibble) << n.mode;
    }

    kq_tbitmap *b16 = make(1, 1, 16);
    // 7, 3 and 7 are the largest values that vanish when red, green and blue are cut to 5, 6 and 5
    // bits, so channels are truncated, not rounded.
    kq_bitmap_setpixel(b16, 0, 0, 255, 7, 3, 7);
    EXPECT_EQ(kq_bitmap_getrawpixel(b16, 0, 0), 0);

    // Write mask 14: alpha kept by drawpixel only.
    kq_bitmap_setrawpixel(b32, 0, 0, 0x04030209);
    kq_bitmap_setglobalflag(14);
    // The lowest byte is alpha. drawpixel leaves its 09, while the box further down also stores
    // 0x64, which is 100.
    kq_bitmap_drawpixel(b32, 0, 0, 100, 110, 120, 130, 0, 255, 255, 255, 255);
    EXPECT_EQ(kq_bitmap_getrawpixel(b32, 0, 0), static_cast<int>(0x82786e09));
    kq_bitmap_drawbox(b32, 0, 0, 1, 1, 100, 110, 120, 130, 0, 255, 255, 255, 255);
    EXPECT_EQ(kq_bitmap_getrawpixel(b32, 0, 0), static_cast<int>(0x82786e64));
    // The mask is global and stays in force until it is set again, so 15 restores writing of the
    // four channels before the next case.
    kq_bitmap_setglobalflag(15);

    // Mode 1 with full colour factors and alpha factor 0.
    kq_bitmap_drawbox(b32, 0, 0, 1, 1, 77, 1, 2, 3, 1, 0, 255, 255, 255);
    EXPECT_EQ(pixel(b32, 0, 0), (std::vector<int>{77, 1, 2, 3}));
    kq_bitmap_drawpixel(b32, 0, 0, 77, 1, 2, 3, 1, 0, 255, 255, 255);
    EXPECT_EQ(pixel(b32, 0, 0)[0], 0);

    // Mode 8 alpha: fa + da in drawpixel, 255 in the box.
    kq_bitmap_setpixel(b32, 0, 0, 20, 0, 0, 0);
    kq_bitmap_drawpixel(b32, 0, 0, 200, 5, 5, 5, 8, 100, 255, 255, 255);
    EXPECT_EQ(pixel(b32, 0, 0), (std::vector<int>{120, 5, 5, 5}));
    kq_bitmap_drawbox(b32, 0, 0, 1, 1, 200, 5, 5, 5, 8, 100, 255, 255, 255);
    EXPECT_EQ(pixel(b32, 0, 0)[0], 255);

    // A colour held twice in the palette gets the lower index.
    kq_tbitmap *b8 = make(2, 1, 8);
    kq_bitmap_setpalette(b8, 9, 1, 2, 3, 4);
    kq_bitmap_setpalette(b8, 200, 1, 2, 3, 4);
    kq_bitmap_setpixel(b8, 0, 0, 1, 2, 3, 4);
    kq_bitmap_drawbox(b8, 1, 0, 1, 1, 1, 2, 3, 4, 0, 255, 255, 255, 255);
    EXPECT_EQ(kq_bitmap_getrawpixel(b8, 0, 0), 9);
    EXPECT_EQ(kq_bitmap_getrawpixel(b8, 1, 0), 9);

    // Mode 12 copies in drawpixel and draws nothing in a box or line.
    kq_bitmap_drawpixel(b32, 0, 0, 1, 2, 3, 4, 12, 255, 255, 255, 255);
    EXPECT_EQ(pixel(b32, 0, 0), (std::vector<int>{1, 2, 3, 4}));
    kq_bitmap_drawbox(b32, 0, 0, 1, 1, 9, 9, 9, 9, 12, 255, 255, 255, 255);
    kq_bitmap_drawline(b32, 0, 0, 0, 0, 9, 9, 9, 9, 12, 255, 255, 255, 255);
    EXPECT_EQ(pixel(b32, 0, 0), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(kq_bitmapdraw, pixel_access_clamps_tests_and_keeps_raw_bytes)
{
    kq_tbitmap *b = make(3, 2, 24);
    b->picture[0] = 1;
    b->picture[1] = 2;
    b->picture[2] = 3;
    int raw = kq_bitmap_getrawpixel(b, 0, 0);
    // The bytes lie in red, green, blue order, and the missing alpha is given as 0xff at the top,
    // which makes the value negative. Writing it back drops that byte.
    EXPECT_EQ(raw, static_cast<int>(0xff030201u));
    EXPECT_LT(raw, 0);
    kq_bitmap_setrawpixel(b, 1, 0, raw);
    EXPECT_EQ(std::vector<uint8_t>(b->picture + 3, b->picture + 6), (std::vector<uint8_t>{1, 2, 3}));
    // Reading channels clamps the position to the nearest pixel, while a raw read outside gives 0
    // and writes outside are dropped.
    EXPECT_EQ(pixel(b, -1, -1), (std::vector<int>{255, 1, 2, 3}));
    EXPECT_EQ(pixel(b, 8, 0), pixel(b, 2, 0));
    EXPECT_EQ(kq_bitmap_getrawpixel(b, 3, 0), 0);
    auto before = bytes(b);
    kq_bitmap_setpixel(b, -1, 0, 9, 9, 9, 9);
    kq_bitmap_setrawpixel(b, 0, 2, 9);
    kq_bitmap_drawpixel(b, 3, 0, 9, 9, 9, 9, 0, 255, 255, 255, 255);
    EXPECT_EQ(bytes(b), before);
}

TEST_F(kq_bitmapdraw, geometry_of_boxes_and_outlines)
{
    // Which pixels a call touches: the alpha of a 32-bit picture set to 1.
    auto touched = [&](auto draw) {
        kq_tbitmap *b = make(12, 12, 32);
        std::memset(b->picture, 0, static_cast<size_t>(b->size));
        draw(b);
        std::string s;
        for (int y = 0; y < 12; y++, s += '/')
            for (int x = 0; x < 12; x++)
                s += static_cast<char>('0' + b->picture[4 * (12 * y + x)]);
        return s;
    };
    std::string box = touched([](kq_tbitmap *b) { kq_bitmap_drawbox(b, 5, 0, -3, 1, 1, 0, 0, 0, 0, 255, 255, 255, 255); });
    // A negative width extends to the left of x and leaves x out: 5 and -3 cover columns 2, 3 and
    // 4. Each row of the string is 13 characters, twelve digits and a slash.
    EXPECT_EQ(box.substr(0, 13), "001110000000/");
    EXPECT_EQ(box.find('1', 13), std::string::npos);
    std::string none = touched([](kq_tbitmap *b) { kq_bitmap_drawbox(b, 5, 0, 0, 4, 1, 0, 0, 0, 0, 255, 255, 255, 255); });
    EXPECT_EQ(none.find('1'), std::string::npos);
    std::string square =
        touched([](kq_tbitmap *b) { kq_bitmap_drawsquare(b, 0, 0, 10, 10, 1, 0, 0, 0, 2, 255, 255, 255, 255); });
    // Mode 2 adds 1 at each visit, so the digits count visits: four at the top left corner, two at
    // the top right. A size of 10 puts the right edge in column 10 and the bottom in row 10,
    // eleven pixels across; offset 130 is row 10.
    EXPECT_EQ(square.substr(0, 13), "411111111120/");
    EXPECT_EQ(square.substr(13, 13), "100000000010/");
    EXPECT_EQ(square.substr(130, 13), "111111111110/");

    // Bevels: top and left in colour 3 when raised, corners in colour 2.
    for (int mode : {-1, -2}) {
        kq_tbitmap *b = make(12, 12, 32);
        // For negative modes the colours come from the theme, so the zero colour and factors
        // passed here have no effect. The edges lie at 1 and 1 + 9 = 10.
        kq_bitmap_drawsquare(b, 1, 1, 9, 9, 0, 0, 0, 0, mode, 0, 0, 0, 0);
        std::vector<int> lit{255, 70, 80, 90}, dark{255, 10, 20, 30}, corner{255, 40, 50, 60};
        EXPECT_EQ(pixel(b, 5, 1), mode == -1 ? lit : dark);
        EXPECT_EQ(pixel(b, 1, 5), mode == -1 ? lit : dark);
        EXPECT_EQ(pixel(b, 10, 5), mode == -1 ? dark : lit);
        EXPECT_EQ(pixel(b, 5, 10), mode == -1 ? dark : lit);
        EXPECT_EQ(pixel(b, 10, 1), corner);
        EXPECT_EQ(pixel(b, 1, 10), corner);
    }
}

// Bad records, packed and short pictures and ends that are not numbers:
// nothing is written and nothing fails.
TEST_F(kq_bitmapdraw, bad_input_writes_nothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    int a = -7;
    kq_bitmap_getpixel(nullptr, 0, 0, &a, &a, &a, &a);
    EXPECT_EQ(a, -7);
    kq_bitmap_setpixel(nullptr, 0, 0, 1, 1, 1, 1);
    kq_bitmap_drawpixel(nullptr, 0, 0, 1, 1, 1, 1, 0, 255, 255, 255, 255);
    kq_bitmap_drawline(nullptr, 0, 0, 1, 1, 1, 1, 1, 1, 0, 255, 255, 255, 255);
    kq_bitmap_drawbox(nullptr, 0, 0, 1, 1, 1, 1, 1, 1, 0, 255, 255, 255, 255);
    kq_bitmap_drawsquare(nullptr, 0, 0, 1, 1, 1, 1, 1, 1, -1, 255, 255, 255, 255);
    EXPECT_EQ(kq_bitmap_getrawpixel(nullptr, 0, 0), 0);

    kq_tbitmap *b = make(8, 8, 16);
    auto before = bytes(b);
    const float ends[][4] = {{nan, 0, 5, 5}, {0, nan, 5, 5}, {0, 0, inf, 5}, {-inf, 0, 5, 5}, {0, 0, 5, -inf}};
    for (auto &e : ends)
        kq_bitmap_drawline(b, e[0], e[1], e[2], e[3], 255, 255, 255, 255, 0, 255, 255, 255, 255);
    // Start and width together lie beyond the range of int, so the far edge cannot be added up in
    // 32 bits without overflow.
    kq_bitmap_drawbox(b, INT32_MAX, 0, INT32_MAX, 3, 255, 255, 255, 255, 0, 255, 255, 255, 255);
    kq_bitmap_drawsquare(b, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, 255, 255, 255, 255, -2, 255, 255, 255, 255);
    EXPECT_EQ(bytes(b), before);
    // Huge finite ends are clipped; the sanitizers see any write past the picture.
    kq_bitmap_drawline(b, -3e38f, -3e38f, 3e38f, 3e38f, 255, 255, 255, 255, 0, 255, 255, 255, 255);
    kq_bitmap_drawline(b, -1e30f, 3.5f, 1e30f, 3.6f, 255, 255, 255, 255, 0, 255, 255, 255, 255);

    // A picture shorter than its size says (as a damaged file may leave it)
    // and one whose packing is not undone here are not drawn into.
    kq_tbitmap *s = make(8, 8, 32);
    std::memset(s->picture, 0, 256);
    // The memory still has 256 bytes, so looking at offsets 4 and 255 is valid. Only the recorded
    // size is made too small, and the calls have to go by it.
    s->size = 4;
    kq_bitmap_drawbox(s, 0, 0, 8, 8, 1, 1, 1, 1, 0, 255, 255, 255, 255);
    kq_bitmap_drawline(s, 0, 7, 7, 7, 1, 1, 1, 1, 0, 255, 255, 255, 255);
    kq_bitmap_setpixel(s, 7, 7, 1, 1, 1, 1);
    EXPECT_EQ(s->picture[4], 0);
    EXPECT_EQ(s->picture[255], 0);
    s->size = 256;
    s->crunch = kq_bitmap_crunchbest + 1; // a crunch type no unpacker knows
    kq_bitmap_setrawpixel(s, 0, 0, 0x01010101);
    EXPECT_EQ(s->picture[0], 0);
    EXPECT_EQ(kq_bitmap_getrawpixel(s, 0, 0), 0);
    s->crunch = kq_bitmap_crunchraw;
    // Another bits value draws nothing.
    s->bitpixel = 13;
    kq_bitmap_drawbox(s, 0, 0, 1, 1, 1, 1, 1, 1, 0, 255, 255, 255, 255);
    s->bitpixel = 32;
    EXPECT_EQ(s->picture[0], 0);
}

TEST_F(kq_bitmapdraw, a_packed_picture_is_unpacked_by_a_line_drawn_outside)
{
    kq_tbitmap *b = make(16, 16, 16);
    auto plain = bytes(b);
    kq_bitmap_crunch(b, 1);
    ASSERT_NE(b->crunch, 0);
    // The whole line lies outside, so unpacking happens before clipping, and a call that draws
    // nothing still changes the record.
    kq_bitmap_drawline(b, -5, -5, -1, -1, 255, 255, 255, 255, 0, 255, 255, 255, 255);
    EXPECT_EQ(b->crunch, 0);
    EXPECT_EQ(bytes(b), plain);
}

namespace {

// A decoded block stored at once is what setpixel makes of each of its
// pixels, in every format, with the parts outside the picture dropped.
TEST_F(kq_bitmapdraw, a_block_is_stored_as_setpixel_stores_its_pixels)
{
    // The source rows are one pixel wider than the block, so mixing up pitch and width would shift
    // each row after the first.
    constexpr int side = 6, pitch = 7;
    std::vector<uint8_t> argb(4 * pitch * side);
    for (size_t i = 0; i < argb.size(); i++)
        argb[i] = static_cast<uint8_t>(i * 53 + 17);
    // Places in the 8 by 7 picture: fully inside, cut at the left and top to 4 by 3, cut at the
    // right and bottom to 3 by 3, fully outside, and a block of zero width.
    const struct {
        int x, y, w, h;
    } places[] = {{1, 1, side, side}, {-2, -3, side, side}, {5, 4, side, side}, {-10, 0, side, side},
                  {0, 0, 0, side}};
    for (int bits : {8, 12, 15, 16, 24, 32})
        for (const auto &at : places) {
            kq_tbitmap *a = kq_bitmap_create("block", 8, 7, bits);
            kq_tbitmap *b = kq_bitmap_create("pixels", 8, 7, bits);
            kq_bitmap_putblock(a, at.x, at.y, at.w, at.h, argb.data(), pitch);
            for (int j = 0; j < at.h; j++)
                for (int i = 0; i < at.w; i++) {
                    const uint8_t *c = argb.data() + 4 * (j * pitch + i);
                    kq_bitmap_setpixel(b, at.x + i, at.y + j, c[0], c[1], c[2], c[3]);
                }
            EXPECT_EQ(std::memcmp(a->picture, b->picture, static_cast<size_t>(a->size)), 0)
                << bits << " at " << at.x << "," << at.y;
            kq_bitmap_free(a);
            kq_bitmap_free(b);
        }
    kq_bitmap_putblock(nullptr, 0, 0, side, side, argb.data(), pitch);
}

} // namespace
