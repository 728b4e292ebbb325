/*
 * Runs the in-place bitmap filters on small generated pictures and compares single pixels or raw
 * bytes with values worked out by hand. The fixture creates the pictures and keeps every pointer
 * until teardown, so tests pass bitmaps straight into calls without freeing them. Colours travel
 * as four ints with alpha first. Exact cases come first for each filter, and the last tests sweep
 * the filters over depths, tiny sizes, packed data and null.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <array>
#include <cstdlib>
#include <vector>

#include "kq_bitmap.h"

namespace {

using argb = std::array<int, 4>;

class kq_bitmapfilter : public kq_scratchbuffertest {
protected:
    // Frees the pictures before the base fixture is torn down. The filters work in place and the
    // stored pointers stay valid, so a test that freed one itself would cause a double free here.
    void TearDown() override
    {
        for (kq_tbitmap *b : pictures)
            kq_bitmap_free(b);
        kq_scratchbuffertest::TearDown();
    }
    // Asks colour(x, y) for each pixel and stores it through the engine's setter, so at lower
    // depths the bitmap holds the nearest value the format can keep. The bitmap is registered
    // before painting and belongs to the fixture.
    template <typename F> kq_tbitmap *painted(int w, int h, int bits, F colour)
    {
        kq_tbitmap *b = kq_bitmap_create("filter", w, h, bits);
        pictures.push_back(b);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                argb c = colour(x, y);
                kq_bitmap_setpixel(b, x, y, c[0], c[1], c[2], c[3]);
            }
        return b;
    }
    kq_tbitmap *flat(int w, int h, int bits, argb c)
    {
        return painted(w, h, bits, [&](int, int) { return c; });
    }
    std::vector<kq_tbitmap *> pictures;
};

// Starts each channel at -1, which no real channel can have, so a channel the getter did not write
// shows up in the comparison.
argb pixel(kq_tbitmap *b, int x, int y)
{
    argb c{-1, -1, -1, -1};
    kq_bitmap_getpixel(b, x, y, &c[0], &c[1], &c[2], &c[3]);
    return c;
}

std::vector<uint8_t> bytes(kq_tbitmap *b)
{
    return std::vector<uint8_t>(b->picture, b->picture + b->size);
}

TEST_F(kq_bitmapfilter, AverageColourTruncatesTheMeans)
{
    // The reds 0, 100, 200 average 100 and the greens 1, 2, 3 average 2. The blues 0, 0, 7 give
    // 2.33, which must be cut to 2.
    kq_tbitmap *b = painted(3, 1, 32, [](int x, int) { return argb{255, x * 100, 1 + x, x == 2 ? 7 : 0}; });
    argb m{-1, -1, -1, -1};
    kq_bitmap_getaveragecolor(b, &m[0], &m[1], &m[2], &m[3]);
    EXPECT_EQ(m, (argb{255, 100, 2, 2}));
    kq_tbitmap *white = flat(128, 128, 24, {255, 255, 255, 255});
    kq_bitmap_getaveragecolor(white, &m[0], &m[1], &m[2], &m[3]);
    EXPECT_EQ(m, (argb{255, 255, 255, 255}));
    // Null has to write zeros; the values left from the white picture would otherwise remain.
    kq_bitmap_getaveragecolor(nullptr, &m[0], &m[1], &m[2], &m[3]);
    EXPECT_EQ(m, (argb{0, 0, 0, 0}));
}

TEST_F(kq_bitmapfilter, ColourCountAndTwoLevelAlpha)
{
    EXPECT_EQ(kq_bitmap_getnbcolor(flat(5, 4, 24, {255, 1, 2, 3})), 1);
    // Alpha is part of a colour: two alpha values times three greys of y % 3 in the red channel
    // give 6, where counting without alpha would give 3.
    EXPECT_EQ(kq_bitmap_getnbcolor(painted(4, 4, 32, [](int x, int y) { return argb{x == 0 ? 0 : 255, y % 3, 0, 0}; })),
              6);
    EXPECT_EQ(kq_bitmap_getnbcolor(nullptr), 0);

    // Opaque pictures: isqrt(count) >> 4 is 1 from 256 pixels.
    EXPECT_EQ(kq_bitmap_isalphabinary(flat(16, 16, 24, {255, 0, 0, 0})), 1);
    EXPECT_EQ(kq_bitmap_isalphabinary(flat(15, 17, 24, {255, 0, 0, 0})), 0);
    EXPECT_EQ(kq_bitmap_isalphabinary(
                  painted(64, 64, 32, [](int x, int) { return argb{x < 32 ? 0 : 255, 9, 9, 9}; })),
              1);
    // A smooth ramp: 3584 middle pixels of 4096.
    EXPECT_EQ(
        kq_bitmap_isalphabinary(painted(64, 64, 32, [](int x, int y) { return argb{(y * 64 + x) / 16, 0, 0, 0}; })),
        0);
    // 96 middle of 4096 pixels: 9 < 63 >> 4 fails; 48 middle of 16384: 6 < 127 >> 4 holds.
    EXPECT_EQ(kq_bitmap_isalphabinary(
                  painted(64, 64, 32, [](int x, int y) { return argb{y * 64 + x < 96 ? 100 : 250, 0, 0, 0}; })),
              0);
    // Alpha 250 counts with the opaque end although it is not 255. That leaves 16336 end pixels,
    // isqrt 127, and 127 >> 4 is 7.
    EXPECT_EQ(kq_bitmap_isalphabinary(
                  painted(128, 128, 32, [](int x, int y) { return argb{y == 0 && x < 48 ? 100 : 250, 0, 0, 0}; })),
              1);
    EXPECT_EQ(kq_bitmap_isalphabinary(nullptr), 0);
}

TEST_F(kq_bitmapfilter, YuvInPlaceOverEveryRow)
{
    kq_tbitmap *b = flat(2, 5, 24, {255, 255, 255, 255});
    kq_bitmap_converttoyuv(b);
    // The result needs its own alpha byte, so a 24-bit picture is widened to 32 and stays so after
    // the way back.
    ASSERT_EQ(b->bitpixel, 32);
    // Five rows of two pixels make sure that the conversion covers the full height and not just a
    // square part.
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 2; x++)
            EXPECT_EQ(pixel(b, x, y), (argb{255, 128, 235, 128})) << x << "," << y;
    kq_bitmap_convertfromyuv(b);
    for (int y = 0; y < 5; y++)
        EXPECT_EQ(pixel(b, 1, y), (argb{255, 255, 255, 255})) << y;
    kq_tbitmap *c = flat(1, 1, 32, {17, 200, 100, 50});
    kq_bitmap_converttoyuv(c);
    // Luma lands in the green place, with the two colour differences in red and blue; alpha 17
    // passes through untouched.
    EXPECT_EQ(pixel(c, 0, 0), (argb{17, 91, 123, 175}));
    kq_bitmap_convertfromyuv(c);
    // Green returns as 101 instead of 100, since the converted values were rounded to whole bytes.
    // The round trip is close but not exact.
    EXPECT_EQ(pixel(c, 0, 0), (argb{17, 200, 101, 50}));
    kq_bitmap_converttoyuv(nullptr);
    kq_bitmap_convertfromyuv(nullptr);
}

TEST_F(kq_bitmapfilter, QuarterTurns)
{
    // 3 x 2: a b c / d e f.
    auto cell = [](int x, int y) { return argb{255, 10 * (y * 3 + x), 0, 0}; };
    kq_tbitmap *b = painted(3, 2, 24, cell);
    std::vector<uint8_t> original = bytes(b);
    kq_bitmap_rotateright(b);
    ASSERT_EQ(b->sizex, 2);
    ASSERT_EQ(b->sizey, 3);
    // Top row: the old left column from the bottom: d a; then e b; f c.
    const int want[3][2] = {{30, 0}, {40, 10}, {50, 20}};
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 2; x++)
            EXPECT_EQ(pixel(b, x, y)[1], want[y][x]) << x << "," << y;
    // Three more right turns complete the circle, so size and bytes must match the start exactly;
    // a turn may move pixels but never recompute them.
    kq_bitmap_rotateright(b);
    kq_bitmap_rotateright(b);
    kq_bitmap_rotateright(b);
    EXPECT_EQ(b->sizex, 3);
    EXPECT_EQ(bytes(b), original);
    kq_bitmap_rotateleft(b);
    // A left turn puts the old right column on top: c f, then b e, then a d, so the corners read
    // 20, 50 and 0.
    EXPECT_EQ(pixel(b, 0, 0)[1], 20);
    EXPECT_EQ(pixel(b, 1, 0)[1], 50);
    EXPECT_EQ(pixel(b, 0, 2)[1], 0);
    kq_bitmap_rotateright(b);
    EXPECT_EQ(bytes(b), original);
    // Indices of an 8-bit picture move as they are.
    kq_tbitmap *p = kq_bitmap_create("p", 3, 2, 8);
    pictures.push_back(p);
    for (int i = 0; i < 6; i++)
        p->picture[i] = static_cast<uint8_t>(i);
    kq_bitmap_rotateleft(p);
    EXPECT_EQ(p->sizex, 2);
    EXPECT_EQ(bytes(p), (std::vector<uint8_t>{2, 5, 1, 4, 0, 3}));
    kq_bitmap_rotateright(nullptr);
    kq_bitmap_rotateleft(nullptr);
}

struct kq_tgammacase {
    int in, out;
};

TEST_F(kq_bitmapfilter, GammaCurve)
{
    // The pairs sit at the ends of the curve: 56 is the last input giving 0 and 166 the first
    // giving 255, with 57 and 165 just inside.
    const kq_tgammacase cases[] = {{0, 0}, {56, 0}, {57, 1}, {100, 72}, {128, 138}, {165, 251}, {166, 255}, {255, 255}};
    for (const auto &c : cases) {
        kq_tbitmap *b = flat(1, 1, 32, {c.in, c.in, c.in, 57});
        kq_bitmap_adjustgamma(b);
        // Alpha keeps its input value. Blue is 57 in every case and must give 1 each time, which
        // shows that channels are mapped independently.
        EXPECT_EQ(pixel(b, 0, 0), (argb{c.in, c.out, c.out, 1})) << c.in;
    }
}

TEST_F(kq_bitmapfilter, SmoothingKernels)
{
    auto dot = [](int x, int y) { return x == 2 && y == 2 ? argb{255, 255, 255, 255} : argb{255, 0, 0, 0}; };
    kq_tbitmap *s = painted(5, 5, 32, dot);
    kq_bitmap_smooth(s);
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 5; x++) {
            // The centre and its eight neighbours add up to 127 + 8 * 16 = 255, so the single
            // white point is spread out without changing the total brightness.
            int v = (x == 2 && y == 2) ? 127 : (std::abs(x - 2) <= 1 && std::abs(y - 2) <= 1 ? 16 : 0);
            EXPECT_EQ(pixel(s, x, y), (argb{255, v, v, v})) << x << "," << y;
        }
    // Wider: centre 510 / 18 = 28 (remainder 6); the 3 x 3 ring and the
    // eight far points 255 / 18 = 14 (remainder 3); the others 0.
    kq_tbitmap *m = painted(5, 5, 32, dot);
    kq_bitmap_smoothmore(m);
    // Seventeen points share a weight of 18, the centre counting twice. The sum is 28 + 16 * 14 =
    // 252; the missing 3 is lost to truncation.
    const int want[5][5] = {{14, 0, 14, 0, 14}, {0, 14, 14, 14, 0}, {14, 14, 28, 14, 14}, {0, 14, 14, 14, 0},
                            {14, 0, 14, 0, 14}};
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 5; x++)
            EXPECT_EQ(pixel(m, x, y)[1], want[y][x]) << x << "," << y;
    // Flat pictures pass both unchanged, packed ones too; edges repeat.
    for (int bits : {8, 12, 16, 24, 32}) {
        kq_tbitmap *f = flat(4, 3, bits, {255, 96, 160, 255});
        std::vector<uint8_t> before = bytes(f);
        // The picture is packed first, yet its bytes must equal the unpacked ones afterwards, so
        // the filter has to unpack it and leave it that way.
        kq_bitmap_crunch(f, 3);
        kq_bitmap_smooth(f);
        EXPECT_EQ(bytes(f), before) << bits;
        kq_bitmap_smoothmore(f);
        EXPECT_EQ(bytes(f), before) << bits;
    }
    // With a single pixel each neighbour lies outside, so repeated edges must supply the full
    // weight or white would darken.
    kq_tbitmap *one = flat(1, 1, 32, {255, 255, 255, 255});
    kq_bitmap_smooth(one);
    kq_bitmap_smoothmore(one);
    EXPECT_EQ(pixel(one, 0, 0), (argb{255, 255, 255, 255}));
    kq_bitmap_smooth(nullptr);
    kq_bitmap_smoothmore(nullptr);
}

TEST_F(kq_bitmapfilter, NormalMapFromHeights)
{
    kq_tbitmap *f = flat(4, 4, 24, {255, 90, 90, 90});
    kq_bitmap_heighttonormalmap(f);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(pixel(f, x, y), (argb{255, 127, 127, 255}));
    // A rise of 100 to the right: red 227, blue 255 - trunc(100 / 1.42) = 185;
    // the right column uses a zero difference.
    kq_tbitmap *s = painted(2, 2, 24, [](int x, int y) { return argb{255, x == 1 && y == 0 ? 100 : 0, 0, 0}; });
    kq_bitmap_heighttonormalmap(s);
    EXPECT_EQ(pixel(s, 0, 0), (argb{255, 227, 127, 185}));
    // The pixel at height 100 has no right neighbour, so red stays 127. The one below is 0, a fall
    // of 100, which gives green 127 - 100 = 27.
    EXPECT_EQ(pixel(s, 1, 0), (argb{255, 127, 27, 185}));
    EXPECT_EQ(pixel(s, 0, 1), (argb{255, 127, 127, 255}));
    // Steep slopes (h of white is trunc(441.67)) clamp instead of wrapping.
    auto white = [](int x) { return x != 0 ? argb{255, 255, 255, 255} : argb{255, 0, 0, 0}; };
    kq_tbitmap *up = painted(2, 1, 24, [&](int x, int) { return white(x); });
    kq_bitmap_heighttonormalmap(up);
    // A rise of 441 would put red at 568 and blue at 255 - 310 = -55; they stop at 255 and 0.
    EXPECT_EQ(pixel(up, 0, 0), (argb{255, 255, 127, 0}));
    kq_tbitmap *down = painted(2, 1, 24, [&](int x, int) { return white(1 - x); });
    kq_bitmap_heighttonormalmap(down);
    EXPECT_EQ(pixel(down, 0, 0), (argb{255, 0, 127, 0}));
    // The format comes back.
    kq_tbitmap *w = flat(3, 3, 16, {255, 64, 64, 64});
    kq_bitmap_heighttonormalmap(w);
    EXPECT_EQ(w->bitpixel, 16);
    // The flat normal 127, 127, 255 is cut to 565 precision on the way back: 120, 124 and 248.
    EXPECT_EQ(pixel(w, 1, 1), (argb{255, 120, 124, 248}));
    kq_bitmap_heighttonormalmap(nullptr);
}

TEST_F(kq_bitmapfilter, HeightsFromNormals)
{
    const int blues[4] = {100, 192, 200, 255};
    kq_tbitmap *b = painted(4, 1, 24, [&](int x, int) { return argb{255, 9, 9, blues[x]}; });
    kq_bitmap_normaltoheightmap(b);
    // The height is (blue - 192) * 4, not below 0: 200 gives 32, 255 gives 252, and 100 and 192
    // give 0. Red and green play no part.
    const int want[4] = {0, 0, 32, 252};
    for (int x = 0; x < 4; x++)
        EXPECT_EQ(pixel(b, x, 0), (argb{255, want[x], want[x], want[x]})) << x;
    EXPECT_EQ(b->bitpixel, 24);
    // Eight bits: the grey ramp, and the heights as the indices.
    kq_tbitmap *p = kq_bitmap_create("p", 4, 1, 8);
    pictures.push_back(p);
    for (int x = 0; x < 4; x++) {
        // The blues are reached through palette entries 10 to 13, so the filter must look up
        // colours before it replaces the palette; using the raw indices would give other heights.
        kq_bitmap_setpalette(p, 10 + x, 0, 1, 2, blues[x]);
        p->picture[x] = static_cast<uint8_t>(10 + x);
    }
    kq_bitmap_crunch(p, 2);
    kq_bitmap_normaltoheightmap(p);
    EXPECT_EQ(p->bitpixel, 8);
    EXPECT_EQ(bytes(p), (std::vector<uint8_t>{0, 0, 32, 252}));
    for (int i : {0, 77, 255}) {
        argb e;
        kq_bitmap_getpalette(p, i, &e[0], &e[1], &e[2], &e[3]);
        EXPECT_EQ(e, (argb{255, i, i, i}));
    }
    kq_bitmap_normaltoheightmap(nullptr);
}

TEST_F(kq_bitmapfilter, EmbossTexturesAreHalfGreys)
{
    for (int bits : {24, 16}) {
        kq_tbitmap *one = flat(2, 2, bits, {255, 32, 64, 96});
        kq_tbitmap *two = flat(2, 2, bits, {255, 32, 64, 96});
        kq_bitmap_heighttoembossbumpmap1(one);
        kq_bitmap_heighttoembossbumpmap2(two);
        EXPECT_EQ(one->bitpixel, bits);
        // v = (192 / 3) >> 1 = 32; 127 - 32 = 95 (95 in 565: 88, 92, 88).
        EXPECT_EQ(pixel(two, 1, 1), (argb{255, 32, 32, 32})) << bits;
        argb want = bits == 24 ? argb{255, 95, 95, 95} : argb{255, 88, 92, 88};
        EXPECT_EQ(pixel(one, 1, 1), want) << bits;
    }
    // A nearly white picture has half grey 127, and 127 - 127 = 0, the lowest value the first
    // emboss texture can reach.
    kq_tbitmap *p = flat(2, 2, 32, {255, 255, 255, 254});
    kq_bitmap_convert(p, 8);
    ASSERT_EQ(p->bitpixel, 8);
    kq_bitmap_heighttoembossbumpmap1(p);
    EXPECT_EQ(p->bitpixel, 8);
    EXPECT_EQ(pixel(p, 0, 0), (argb{255, 0, 0, 0}));
    kq_bitmap_heighttoembossbumpmap1(nullptr);
    kq_bitmap_heighttoembossbumpmap2(nullptr);
}

TEST_F(kq_bitmapfilter, EveryFilterTakesTinyPicturesOfEveryFormat)
{
    void (*const filters[])(kq_tbitmap *) = {
        kq_bitmap_converttoyuv,          kq_bitmap_convertfromyuv,          kq_bitmap_rotateright,
        kq_bitmap_rotateleft,            kq_bitmap_heighttoembossbumpmap1,  kq_bitmap_heighttoembossbumpmap2,
        kq_bitmap_heighttonormalmap,     kq_bitmap_normaltoheightmap,       kq_bitmap_adjustgamma,
        kq_bitmap_smooth,                kq_bitmap_smoothmore};
    for (auto f : filters) {
        f(nullptr);
        for (int bits : {8, 12, 15, 16, 24, 32})
            for (auto size : {std::array<int, 2>{1, 1}, {1, 3}, {3, 1}}) {
                kq_tbitmap *b = flat(size[0], size[1], bits, {255, 200, 100, 50});
                kq_bitmap_crunch(b, 1);
                f(b);
                // Only the product of the sides is compared, because the turns swap width and
                // height.
                EXPECT_EQ(b->sizex * b->sizey, size[0] * size[1]);
                // A filter may change the depth, so the required size is computed from the fields
                // as they stand after the call.
                EXPECT_GE(static_cast<int64_t>(b->size),
                          kq_bitmap_calculatepixelsize(b->sizex, b->sizey, b->bitpixel));
                argb m;
                kq_bitmap_getaveragecolor(b, &m[0], &m[1], &m[2], &m[3]);
                EXPECT_GE(kq_bitmap_getnbcolor(b), 1);
                // At most 3 pixels give isqrt 1 and 1 >> 4 = 0, and no count is less than 0, so
                // pictures this small never pass as two-level.
                EXPECT_EQ(kq_bitmap_isalphabinary(b), 0);
            }
    }
}

TEST_F(kq_bitmapfilter, TurnsLeaveUnreadablePicturesAlone)
{
    // Data of a crunch type no unpacker knows: no pixel can be written.
    kq_tbitmap *b = flat(3, 2, 24, {255, 1, 2, 3});
    // Only the type field is altered and the pixels stay raw. The turns must notice that they
    // cannot unpack the data before they change the sides or the buffer.
    b->crunch = kq_bitmap_crunchbest + 1;
    std::vector<uint8_t> before = bytes(b);
    kq_bitmap_rotateright(b);
    kq_bitmap_rotateleft(b);
    EXPECT_EQ(b->sizex, 3);
    EXPECT_EQ(b->sizey, 2);
    EXPECT_EQ(bytes(b), before);
    // Makes the field agree with the raw data again before the fixture frees the bitmap.
    b->crunch = 0;
}

} // namespace
