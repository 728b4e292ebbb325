/*
 * Checks how pictures change size in place and how the radial light and environment maps come out.
 * A test paints a small picture by a rule, resizes it and compares pixels, raw bytes or header
 * fields with values worked out by hand. The three resizers differ in method: one averages and
 * interpolates, one picks source pixels by a fixed step, and one crops or pads with zeros. Packed,
 * null, unreadable and wrongly sized input is tried on them as well.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "kq_bitmap.h"

namespace {

using argb = std::array<int, 4>;

// Owns the pictures a test makes. They are freed in TearDown, so a failed ASSERT that leaves the
// test early still releases them. The resizers work in place, so the registered pointer stays good
// after a resize.
class kq_bitmapresize : public kq_scratchbuffertest {
protected:
    void TearDown() override
    {
        for (kq_tbitmap *b : pictures)
            kq_bitmap_free(b);
        kq_scratchbuffertest::TearDown();
    }
    kq_tbitmap *keep(kq_tbitmap *b)
    {
        pictures.push_back(b);
        return b;
    }
    // Calls colour(x, y) for each pixel and stores the result in the order alpha, red, green,
    // blue. The picture is registered already; passing it to keep() again would free it twice.
    template <typename F> kq_tbitmap *painted(int w, int h, int bits, F colour)
    {
        kq_tbitmap *b = keep(kq_bitmap_create("resize", w, h, bits));
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                argb c = colour(x, y);
                kq_bitmap_setpixel(b, x, y, c[0], c[1], c[2], c[3]);
            }
        return b;
    }
    std::vector<kq_tbitmap *> pictures;
};

// Starts from -1, a value no channel can hold, so a getter that left a channel unwritten would
// show up as a mismatch.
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

TEST_F(kq_bitmapresize, HalvingAveragesEachDirectionInTurn)
{
    // Each 2 x 2 block is 1 2 / 1 4 in red: across 1 and 2, then down 1
    // (the four-pixel mean would be 2).
    const int block[2][2] = {{1, 2}, {1, 4}};
    kq_tbitmap *b = painted(4, 4, 32, [&](int x, int y) {
        int q = (y / 2) * 2 + x / 2;
        return argb{255 - q, block[y % 2][x % 2], 10 * q, 100 + 2 * x};
    });
    kq_bitmap_changesize(b, 2, 2);
    ASSERT_EQ(b->sizex, 2);
    ASSERT_EQ(b->sizey, 2);
    EXPECT_EQ(b->bitpixel, 32);
    EXPECT_EQ(b->size, 16);
    for (int q = 0; q < 4; q++) {
        int x = q % 2, y = q / 2;
        // Red goes (1 + 2) / 2 = 1 and (1 + 4) / 2 = 2 across, then (1 + 2) / 2 = 1 down, each
        // rounded down. Blue averages 100 and 102 to 101 in the left blocks, 104 and 106 to 105 in
        // the right ones.
        EXPECT_EQ(pixel(b, x, y), (argb{255 - q, 1, 10 * q, 100 + 4 * x + 1})) << q;
    }
}

TEST_F(kq_bitmapresize, DoublingInterpolatesTowardsTheRepeatedEdge)
{
    kq_tbitmap *b =
        painted(2, 1, 24, [](int x, int) { return x == 0 ? argb{255, 10, 15, 200} : argb{255, 15, 10, 0}; });
    // Two columns to four gives a source step of 0.5, so the targets sit at 0, 0.5, 1 and 1.5. The
    // last lies past the final pixel and blends it with a copy of itself, so pixel 3 equals pixel
    // 2.
    kq_bitmap_changesize(b, 4, 1);
    ASSERT_EQ(b->sizex, 4);
    EXPECT_EQ(b->bitpixel, 24);
    EXPECT_EQ(pixel(b, 0, 0), (argb{255, 10, 15, 200}));
    EXPECT_EQ(pixel(b, 1, 0), (argb{255, 12, 12, 100})); // 15 - 2.5 truncates to 12
    EXPECT_EQ(pixel(b, 2, 0), (argb{255, 15, 10, 0}));
    EXPECT_EQ(pixel(b, 3, 0), (argb{255, 15, 10, 0}));
    // Down: rows 0, 1/3 and 2/3 of the way, then the repeated edge.
    kq_tbitmap *v = painted(1, 2, 32, [](int, int y) { return argb{255, y * 90, 0, 0}; });
    kq_bitmap_changesize(v, 1, 6);
    const int want[6] = {0, 30, 60, 90, 90, 90};
    for (int y = 0; y < 6; y++)
        EXPECT_EQ(pixel(v, 0, y)[1], want[y]) << y;
}

TEST_F(kq_bitmapresize, ChangeSizeKeepsTheFormatAndReformsTheName)
{
    kq_tbitmap *b = painted(4, 2, 8, [](int x, int) { return argb{0, x < 2 ? 0 : 255, 0, 0}; });
    kq_bitmap_setname(b, "a.b");
    // A real resize cuts the name at the dot, while a name without one stays whole. The calls
    // below that change nothing also leave "c.d" alone, so the size check has to come before the
    // name is touched.
    kq_bitmap_changesize(b, 2, 2);
    EXPECT_EQ(std::string(b->name), "a");
    EXPECT_EQ(b->bitpixel, 8);
    EXPECT_EQ(b->size, 4);
    EXPECT_EQ(pixel(b, 0, 1), (argb{0, 0, 0, 0}));
    EXPECT_EQ(pixel(b, 1, 0), (argb{0, 255, 0, 0}));
    kq_bitmap_setname(b, "plain");
    kq_bitmap_changesize(b, 2, 3);
    EXPECT_EQ(std::string(b->name), "plain");
    // The same size and sizes of 0 or less change nothing.
    kq_tbitmap *c = painted(3, 3, 16, [](int x, int y) { return argb{255, x * 80, y * 80, 8}; });
    kq_bitmap_setname(c, "c.d");
    std::vector<uint8_t> before = bytes(c);
    for (auto s : {std::array<int, 2>{3, 3}, {0, 3}, {3, 0}, {-2, 5}}) {
        kq_bitmap_changesize(c, s[0], s[1]);
        EXPECT_EQ(c->sizex, 3);
        EXPECT_EQ(bytes(c), before);
        EXPECT_EQ(std::string(c->name), "c.d");
    }
    kq_bitmap_changesize(nullptr, 2, 2);
    // One pixel to many and back.
    kq_tbitmap *one = painted(1, 1, 24, [](int, int) { return argb{255, 1, 2, 3}; });
    kq_bitmap_changesize(one, 7, 5);
    EXPECT_EQ(pixel(one, 6, 4), (argb{255, 1, 2, 3}));
    kq_bitmap_changesize(one, 1, 1);
    EXPECT_EQ(bytes(one), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(kq_bitmapresize, FastChangeSizeSteps8Dot8)
{
    kq_tbitmap *b = painted(3, 2, 24, [](int x, int y) { return argb{255, x * 10 + y, 0, 0}; });
    // Three columns to two give a step of 3 * 256 / 2 = 384, so the targets read source columns 0
    // and 384 >> 8 = 1. Column 2 is dropped and nothing is averaged.
    EXPECT_EQ(kq_bitmap_fastchangesize(b, 2, 2), b);
    ASSERT_EQ(b->sizex, 2);
    EXPECT_EQ(b->size, 12);
    EXPECT_EQ(bytes(b), (std::vector<uint8_t>{0, 0, 0, 10, 0, 0, 1, 0, 0, 11, 0, 0}));
    // Enlarging: 2 -> 5 columns, sx = 102: 0 0 0 1 1.
    kq_tbitmap *p = keep(kq_bitmap_create("p", 2, 1, 8));
    p->picture[0] = 7;
    p->picture[1] = 9;
    kq_bitmap_setpalette(p, 7, 1, 2, 3, 4);
    std::vector<uint8_t> palette(p->palette, p->palette + kq_bitmap_palettesize);
    // Packing first shows that the resizer unpacks before it reads and leaves the result unpacked.
    // The columns step through 0, 102, 204, 306 and 408, which shifted right by 8 give 0 0 0 1 1.
    // Pixels are copied as palette indices, so the palette must not change.
    kq_bitmap_crunch(p, 1);
    kq_bitmap_fastchangesize(p, 5, 3);
    EXPECT_EQ(p->crunch, 0);
    EXPECT_EQ(bytes(p), (std::vector<uint8_t>{7, 7, 7, 9, 9, 7, 7, 7, 9, 9, 7, 7, 7, 9, 9}));
    EXPECT_EQ(std::vector<uint8_t>(p->palette, p->palette + kq_bitmap_palettesize), palette);
    // Two-byte pixels move whole.
    kq_tbitmap *w = keep(kq_bitmap_create("w", 2, 2, 12));
    for (int i = 0; i < 8; i++)
        w->picture[i] = static_cast<uint8_t>(i + 1);
    // A 12-bit picture takes two bytes per pixel, so the 1 x 1 result is the first pair of the
    // eight bytes.
    kq_bitmap_fastchangesize(w, 1, 1);
    EXPECT_EQ(bytes(w), (std::vector<uint8_t>{1, 2}));
    std::vector<uint8_t> before = bytes(w);
    for (auto s : {std::array<int, 2>{1, 1}, {0, 1}, {1, -1}})
        kq_bitmap_fastchangesize(w, s[0], s[1]);
    EXPECT_EQ(bytes(w), before);
    EXPECT_EQ(kq_bitmap_fastchangesize(nullptr, 2, 2), nullptr);
}

TEST_F(kq_bitmapresize, SetSizeKeepsTheTopLeftAndZeroesTheRest)
{
    kq_tbitmap *b = keep(kq_bitmap_create("s", 4, 4, 8));
    for (int i = 0; i < 16; i++)
        b->picture[i] = static_cast<uint8_t>(i + 1);
    // The width shrinks while the height grows. The old rows start at 1, 5, 9 and 13 and keep
    // their first two bytes; the two new rows add 2 * 2 = 4 zero bytes.
    kq_bitmap_setsize(b, 2, 6);
    ASSERT_EQ(b->sizex, 2);
    ASSERT_EQ(b->sizey, 6);
    EXPECT_EQ(b->size, 12);
    EXPECT_EQ(bytes(b), (std::vector<uint8_t>{1, 2, 5, 6, 9, 10, 13, 14, 0, 0, 0, 0}));
    std::vector<uint8_t> before = bytes(b);
    for (auto s : {std::array<int, 2>{2, 6}, {0, 6}, {2, 0}, {-1, -1}})
        kq_bitmap_setsize(b, s[0], s[1]);
    EXPECT_EQ(b->sizex, 2);
    EXPECT_EQ(bytes(b), before);
    kq_tbitmap *c = keep(kq_bitmap_create("c", 1, 1, 32));
    std::memcpy(c->picture, "\x01\x02\x03\x04", 4);
    kq_bitmap_crunch(c, 2);
    kq_bitmap_setsize(c, 2, 1);
    EXPECT_EQ(bytes(c), (std::vector<uint8_t>{1, 2, 3, 4, 0, 0, 0, 0}));
    kq_bitmap_setsize(nullptr, 2, 2);
}

struct kq_tradialcase {
    int d, value;
};

// The centre is column 256 of 512, so d may run from -256 to 255.
int centrerow(kq_tbitmap *b, int d)
{
    return pixel(b, 256 + d, 256)[1];
}

TEST_F(kq_bitmapresize, LightMapAlongTheCentreRow)
{
    kq_tbitmap *b = keep(kq_bitmap_createlightmaptexture());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::string(b->name), "lightmap");
    EXPECT_EQ(b->sizex, 512);
    EXPECT_EQ(b->sizey, 512);
    EXPECT_EQ(b->bitpixel, 24);
    for (int d = 0; d <= 10; d++)
        EXPECT_EQ(centrerow(b, d), 255) << d;
    const kq_tradialcase cases[] = {{11, 253}, {16, 222}, {32, 149}, {64, 75}, {128, 33}, {192, 16},
                                    {252, 1},  {253, 0},  {255, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(centrerow(b, c.d), c.value) << c.d;
    EXPECT_EQ(centrerow(b, -256), 0);
    EXPECT_EQ(pixel(b, 0, 0), (argb{255, 0, 0, 0}));
    // The same distance straight up gives the value of d = 64 in all three colours, so the map is
    // grey and depends on distance, not on x alone.
    EXPECT_EQ(pixel(b, 256, 256 - 64), (argb{255, 75, 75, 75}));
}

TEST_F(kq_bitmapresize, EnvironmentMapsAlongTheCentreRow)
{
    kq_tbitmap *env = keep(kq_bitmap_createenvmaptexture());
    kq_tbitmap *sub = keep(kq_bitmap_createsubmaptexture());
    kq_tbitmap *mul = keep(kq_bitmap_createmulmaptexture());
    for (kq_tbitmap *b : {env, sub, mul}) {
        EXPECT_EQ(std::string(b->name), "envmap");
        EXPECT_EQ(b->sizex, 512);
        EXPECT_EQ(b->bitpixel, 24);
    }
    for (int d = 0; d <= 105; d++)
        EXPECT_EQ(centrerow(env, d), 255) << d;
    const kq_tradialcase cases[] = {{106, 254}, {128, 226}, {160, 177}, {192, 122}, {224, 62}, {255, 1}, {-256, 0}};
    for (const auto &c : cases) {
        // At d = 128 env holds 226, so sub holds 255 - 226 = 29 and mul 226 >> 1 = 113.
        EXPECT_EQ(centrerow(env, c.d), c.value) << c.d;
        EXPECT_EQ(centrerow(sub, c.d), 255 - c.value) << c.d;
        EXPECT_EQ(centrerow(mul, c.d), c.value >> 1) << c.d;
    }
    EXPECT_EQ(pixel(env, 0, 0), (argb{255, 0, 0, 0}));
    EXPECT_EQ(pixel(sub, 0, 0), (argb{255, 255, 255, 255}));
}

TEST_F(kq_bitmapresize, ResizersTakeTinyPicturesOfEveryFormat)
{
    const std::array<int, 2> sizes[] = {{1, 1}, {2, 1}, {1, 5}, {3, 2}, {0, 1}, {1, -1}};
    for (int bits : {8, 12, 15, 16, 24, 32})
        for (const auto &to : sizes)
            for (int op = 0; op < 3; op++) {
                kq_tbitmap *b = painted(1, 1, bits, [](int, int) { return argb{255, 90, 180, 40}; });
                kq_bitmap_crunch(b, 4);
                if (op == 0)
                    kq_bitmap_changesize(b, to[0], to[1]);
                else if (op == 1)
                    kq_bitmap_fastchangesize(b, to[0], to[1]);
                else
                    kq_bitmap_setsize(b, to[0], to[1]);
                bool kept = to[0] <= 0 || to[1] <= 0 || (to[0] == 1 && to[1] == 1);
                EXPECT_EQ(b->sizex, kept ? 1 : to[0]) << bits << " " << op;
                EXPECT_EQ(b->sizey, kept ? 1 : to[1]) << bits << " " << op;
                EXPECT_EQ(b->bitpixel, bits);
                if (!kept) {
                    EXPECT_EQ(b->size, kq_bitmap_calculatepixelsize(to[0], to[1], bits));
                    if (op != 2) {
                        // The expected colour is read back from a fresh picture of the same
                        // format, because formats with fewer bits may not hold 90, 180, 40
                        // exactly. Operation 2 is left out since it fills the new area with zeros.
                        argb want = pixel(painted(1, 1, bits, [](int, int) { return argb{255, 90, 180, 40}; }), 0, 0);
                        EXPECT_EQ(pixel(b, to[0] - 1, to[1] - 1), want) << bits << " " << op;
                    }
                }
            }
}

TEST_F(kq_bitmapresize, UnreadablePicturesKeepTheirData)
{
    kq_tbitmap *b = painted(4, 2, 32, [](int x, int) { return argb{255, x, 2, 3}; });
    b->crunch = kq_bitmap_crunchbest + 1; // a crunch type no unpacker knows
    std::vector<uint8_t> before = bytes(b);
    // Only the crunch field was altered; the data was never packed. A resizer that cannot unpack
    // must give up before it touches size, data or that field.
    kq_bitmap_changesize(b, 2, 2);
    kq_bitmap_fastchangesize(b, 2, 2);
    kq_bitmap_setsize(b, 2, 2);
    EXPECT_EQ(b->sizex, 4);
    EXPECT_EQ(b->crunch, kq_bitmap_crunchbest + 1);
    EXPECT_EQ(bytes(b), before);
    b->crunch = 0;
}

} // namespace
