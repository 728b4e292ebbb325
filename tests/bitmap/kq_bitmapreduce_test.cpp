/*
 * Checks the reduction of pictures to fewer colours: palette training, the fast conversion to 8
 * bits, and dithering into a given format. Each test paints a small picture from a function of x
 * and y, runs a reducer and compares indices, palette entries or pixels with values worked out by
 * hand. The limit and convert calls change the picture in place, so a test that needs the old
 * pixels takes a copy first. Dithering reads one picture and writes another, whose format decides
 * what can be stored.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "kq_bitmap.h"

namespace {

using argb = std::array<int, 4>;

// Keeps a list of the pictures a test uses, including copies added by hand, and frees them after
// the test.
class kq_bitmapreduce : public kq_scratchbuffertest {
protected:
    void TearDown() override
    {
        for (kq_tbitmap *b : pictures)
            kq_bitmap_free(b);
        kq_scratchbuffertest::TearDown();
    }
    kq_tbitmap *picture(int w, int h, int bits)
    {
        pictures.push_back(kq_bitmap_create("reduce", w, h, bits));
        return pictures.back();
    }
    // Calls colour(x, y) for each pixel and stores the result, so the picture holds whatever its
    // depth can keep of that colour.
    template <typename F> kq_tbitmap *painted(int w, int h, int bits, F colour)
    {
        kq_tbitmap *b = picture(w, h, bits);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                argb c = colour(x, y);
                kq_bitmap_setpixel(b, x, y, c[0], c[1], c[2], c[3]);
            }
        return b;
    }
    std::vector<kq_tbitmap *> pictures;
};

argb pixel(kq_tbitmap *b, int x, int y)
{
    argb c{-1, -1, -1, -1};
    kq_bitmap_getpixel(b, x, y, &c[0], &c[1], &c[2], &c[3]);
    return c;
}

argb entry(kq_tbitmap *b, int i)
{
    // The -1 values show up in a comparison if the palette read stores nothing.
    argb c{-1, -1, -1, -1};
    kq_bitmap_getpalette(b, i, &c[0], &c[1], &c[2], &c[3]);
    return c;
}

std::vector<uint8_t> bytes(kq_tbitmap *b)
{
    // This is a separate copy of the data, so it can still be compared after a reducer has changed
    // the picture.
    return std::vector<uint8_t>(b->picture, b->picture + b->size);
}

argb gradient(int x, int y)
{
    // The mask wraps each channel instead of clamping it: x = 7, y = 0 gives red 259 & 255 = 3.
    return {255, (x * 37 + y * 11) & 255, (x * 5 + y * 70) & 255, (x * y * 3) & 255};
}

TEST_F(kq_bitmapreduce, LimitColorClampsTheCountAndRepeatsThePalette)
{
    kq_tbitmap *two = painted(8, 8, 24, gradient);
    // A count of 1 is raised to 2, as the two indices in use show.
    kq_bitmap_limitcolor(two, 1);
    ASSERT_EQ(two->bitpixel, 8);
    EXPECT_EQ(two->size, 64);
    std::set<int> used(two->picture, two->picture + two->size);
    EXPECT_EQ(used, (std::set<int>{0, 1}));
    // The trained entries repeat through the whole palette, so entry 7 equals entry 1.
    for (int i = 2; i < 256; i++)
        EXPECT_EQ(entry(two, i), entry(two, i % 2)) << i;

    kq_tbitmap *many = painted(8, 8, 24, gradient);
    std::vector<uint8_t> before = bytes(many);
    // A count above 256 leaves the picture alone, both its depth and its bytes.
    kq_bitmap_limitcolor(many, 300);
    EXPECT_EQ(many->bitpixel, 24);
    EXPECT_EQ(bytes(many), before);

    // Four colours: trained exactly, in farthest-first order, period 4.
    const argb four[4] = {{255, 10, 20, 30}, {255, 250, 240, 230}, {128, 0, 0, 255}, {255, 128, 128, 0}};
    kq_tbitmap *b = painted(4, 4, 32, [&](int x, int y) { return four[(x + y) % 4]; });
    kq_bitmap_limitcolor(b, 4);
    EXPECT_EQ(entry(b, 0), four[0]);
    std::set<argb> trained;
    for (int i = 0; i < 4; i++)
        trained.insert(entry(b, i));
    EXPECT_EQ(trained, std::set<argb>(four, four + 4));
    for (int i = 4; i < 256; i++)
        EXPECT_EQ(entry(b, i), entry(b, i % 4)) << i;
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(pixel(b, x, y), four[(x + y) % 4]) << x << "," << y;
    // The shadow words follow the new entries.
    uint16_t w;
    // The 16-bit words follow the kq_bitmap_tablesize bytes of entries. For 10, 20, 30 the word is
    // 0x0800 | 0x00a0 | 0x0003 = 0x08a3.
    std::memcpy(&w, b->palette + kq_bitmap_tablesize, 2);
    EXPECT_EQ(w, ((10 & 0xf8) << 8) | ((20 & 0xfc) << 3) | (30 >> 3));
    kq_bitmap_limitcolor(nullptr, 4);
}

TEST_F(kq_bitmapreduce, LimitColorOf256AndConvertTrainTheFullPalette)
{
    // Sixteen reds times sixteen greens make 256 different colours, exactly one for each palette
    // entry.
    kq_tbitmap *b = painted(16, 16, 16, [](int x, int y) { return argb{255, x * 16, y * 16, 64}; });
    std::vector<argb> want;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            want.push_back(pixel(b, x, y));
    // Both copies must be made before kq_bitmap_convert8 turns b itself into indices.
    kq_tbitmap *viaswitch = kq_bitmap_copy(b);
    pictures.push_back(viaswitch);
    kq_tbitmap *vialimit = kq_bitmap_copy(b);
    pictures.push_back(vialimit);
    kq_bitmap_convert8(b);
    kq_bitmap_convert(viaswitch, 8);
    kq_bitmap_limitcolor(vialimit, 256);
    for (kq_tbitmap *t : {b, viaswitch, vialimit}) {
        ASSERT_EQ(t->bitpixel, 8);
        ASSERT_EQ(t->size, 256);
        // 256 colours, 256 entries: every pixel exact, pixel 0 entry 0.
        for (int i = 0; i < 256; i++)
            EXPECT_EQ(pixel(t, i % 16, i / 16), want[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(t->picture[0], 0);
    }
    EXPECT_EQ(bytes(viaswitch), bytes(b));
    EXPECT_EQ(bytes(vialimit), bytes(b));
    // An 8-bit picture stays as it is.
    std::vector<uint8_t> indices = bytes(b);
    // The palette is compared as well, because a second training could reorder it without changing
    // how the picture looks.
    std::vector<uint8_t> palette(b->palette, b->palette + kq_bitmap_palettesize);
    kq_bitmap_convert8(b);
    kq_bitmap_convert(b, 8);
    kq_bitmap_limitcolor(b, 256);
    EXPECT_EQ(bytes(b), indices);
    EXPECT_EQ(std::vector<uint8_t>(b->palette, b->palette + kq_bitmap_palettesize), palette);
    kq_bitmap_convert8(nullptr);
}

TEST_F(kq_bitmapreduce, PackedAndTinyPicturesAreTrained)
{
    kq_tbitmap *b = painted(8, 4, 24, [](int x, int) { return argb{255, x < 4 ? 0 : 200, 0, 0}; });
    kq_bitmap_crunch(b, 5);
    // The picture must really be packed here, or the test wouldn't show that the conversion
    // unpacks it.
    ASSERT_NE(b->crunch, 0);
    kq_bitmap_convert8(b);
    EXPECT_EQ(b->crunch, 0);
    EXPECT_EQ(b->bitpixel, 8);
    EXPECT_EQ(pixel(b, 7, 3), (argb{255, 200, 0, 0}));
    EXPECT_EQ(pixel(b, 0, 0), (argb{255, 0, 0, 0}));
    // One pixel can fill only one entry, whether 2 or 256 are asked for. Its alpha of 7 must
    // survive as well.
    for (int n : {2, 256}) {
        kq_tbitmap *one = painted(1, 1, 32, [](int, int) { return argb{7, 8, 9, 10}; });
        kq_bitmap_limitcolor(one, n);
        EXPECT_EQ(one->size, 1);
        EXPECT_EQ(pixel(one, 0, 0), (argb{7, 8, 9, 10}));
        // Training stopped after entry 0; the others are zero.
        EXPECT_EQ(entry(one, 1), (argb{0, 0, 0, 0}));
    }
    kq_tbitmap *one = painted(1, 1, 24, [](int, int) { return argb{255, 1, 2, 3}; });
    kq_bitmap_fastconvert8(one);
    EXPECT_EQ(one->size, 1);
    EXPECT_EQ(one->picture[0], 0);
}

TEST_F(kq_bitmapreduce, FastConvertOfOneColour)
{
    kq_tbitmap *b = painted(6, 5, 32, [](int, int) { return argb{255, 200, 100, 50}; });
    kq_bitmap_fastconvert8(b);
    ASSERT_EQ(b->bitpixel, 8);
    EXPECT_EQ(b->size, 30);
    EXPECT_EQ(bytes(b), std::vector<uint8_t>(30, 0));
    // The fast conversion is not exact even for a single colour: green 100 comes back as 101.
    EXPECT_EQ(entry(b, 0), (argb{255, 200, 101, 50}));
    // Unused entries are not plain black: they read as alpha 0 with green 135.
    for (int i = 1; i < 256; i++)
        EXPECT_EQ(entry(b, i), (argb{0, 0, 135, 0})) << i;
    kq_bitmap_fastconvert8(nullptr);
    // The picture already has 8 bits, so a second call must leave its indices alone.
    std::vector<uint8_t> indices = bytes(b);
    kq_bitmap_fastconvert8(b);
    EXPECT_EQ(bytes(b), indices);
}

TEST_F(kq_bitmapreduce, FastConvertClustersFromTheBottomRowAndByKey)
{
    // The bottom row opens cluster 0; grey 100 and 101 (Y 102 and 103)
    // share a key and a cluster whose means are integer means.
    kq_tbitmap *b = picture(3, 2, 24);
    // row0 is the top row and comes first in the picture's bytes; row1 is the bottom row, where
    // the clusters start.
    const argb row0[3] = {{255, 255, 255, 255}, {255, 101, 101, 101}, {255, 0, 0, 0}};
    const argb row1[3] = {{255, 100, 100, 100}, {255, 101, 101, 101}, {255, 0, 0, 0}};
    for (int x = 0; x < 3; x++) {
        kq_bitmap_setpixel(b, x, 0, row0[x][0], row0[x][1], row0[x][2], row0[x][3]);
        kq_bitmap_setpixel(b, x, 1, row1[x][0], row1[x][1], row1[x][2], row1[x][3]);
    }
    kq_bitmap_fastconvert8(b);
    ASSERT_EQ(b->bitpixel, 8);
    // From the bottom left, grey 100 opens cluster 0, 101 joins it and black opens cluster 1. In
    // the top row white opens cluster 2, and the other two pixels join clusters 0 and 1. The Y sum
    // behind the mean is 102 + 103 + 103 = 308.
    EXPECT_EQ(bytes(b), (std::vector<uint8_t>{2, 0, 1, 0, 0, 1}));
    // Y mean 308 / 3 = 102, which gives grey 100 (103 would give 101).
    EXPECT_EQ(entry(b, 0), (argb{255, 100, 100, 100}));
    EXPECT_EQ(entry(b, 1), (argb{255, 0, 0, 0}));
    EXPECT_EQ(entry(b, 2), (argb{255, 255, 255, 255}));
    EXPECT_EQ(entry(b, 3), (argb{0, 0, 135, 0}));
}

TEST_F(kq_bitmapreduce, FastConvertOfManyColoursStaysNearThem)
{
    // 4096 different colours have to share 256 entries, so the result can only be near the source.
    kq_tbitmap *b = painted(64, 64, 24, [](int x, int y) { return argb{255, x * 4, y * 4, (x + y) * 2}; });
    kq_tbitmap *source = kq_bitmap_copy(b);
    pictures.push_back(source);
    kq_bitmap_fastconvert8(b);
    ASSERT_EQ(b->bitpixel, 8);
    ASSERT_EQ(b->size, 64 * 64);
    int64_t error = 0;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            argb p = pixel(b, x, y), q = pixel(source, x, y);
            for (int c = 0; c < 4; c++)
                error += std::abs(p[c] - q[c]);
        }
    // The sum must stay below 16 * 12288 = 196608. Alpha differences are in the sum too, so they
    // count against the limit.
    EXPECT_LT(error / (64 * 64 * 3), 16);
}

TEST_F(kq_bitmapreduce, DitheringMultiplesOfEightInto16BitsIsTheConversion)
{
    // Each channel is a multiple of 8, so neither five nor six bits lose anything. With no error
    // to pass on, dithering must equal the plain conversion.
    kq_tbitmap *source =
        painted(16, 12, 24, [](int x, int y) { return argb{255, x * 16, y * 8 + 40, (x * y * 8) & 0xf8}; });
    kq_tbitmap *want = kq_bitmap_copy(source);
    pictures.push_back(want);
    kq_bitmap_convert16(want);
    kq_tbitmap *target = picture(16, 12, 16);
    std::vector<uint8_t> before = bytes(source);
    kq_bitmap_dither(target, source);
    EXPECT_EQ(bytes(target), bytes(want));
    EXPECT_EQ(bytes(source), before);
}

TEST_F(kq_bitmapreduce, OnePixelWideTargetSendsItsErrorDownOnly)
{
    const int reds[3] = {15, 107, 200};
    kq_tbitmap *source = painted(1, 3, 24, [&](int, int y) { return argb{255, reds[y], 0, 0}; });
    kq_tbitmap *target = picture(1, 3, 12);
    // With no neighbour to the right or diagonally, only the 5 / 16 share has somewhere to go. The
    // last pixel becomes 200 + 4 = 204 and stores 12 * 16 = 192.
    kq_bitmap_dither(target, source);
    // 15 stores 0 and sends 15 * 5 / 16 = 4 down; 111 stores 96 and sends 4.
    EXPECT_EQ(pixel(target, 0, 0)[1], 0);
    EXPECT_EQ(pixel(target, 0, 1)[1], 96);
    EXPECT_EQ(pixel(target, 0, 2)[1], 192);
}

TEST_F(kq_bitmapreduce, ErrorsGoRightAndToTheRowBelowInSixteenths)
{
    kq_tbitmap *source = painted(2, 2, 24, [](int, int) { return argb{255, 100, 100, 100}; });
    kq_tbitmap *target = picture(2, 2, 8);
    // With every entry but number 1 black, each pixel chooses between black and white, and the
    // expected bytes need black to resolve to index 0.
    for (int i = 0; i < 256; i++)
        kq_bitmap_setpalette(target, i, 255, 0, 0, 0);
    kq_bitmap_setpalette(target, 1, 255, 255, 255, 255);
    // The shares are 7 right, 3 down-left, 5 down and 1 diagonal, in sixteenths with fractions
    // dropped: 100 * 7 / 16 = 43. In the second row the left pixel is 100 + 31 - 21 = 110, and the
    // right one is 100 + 6 - 35 + 48 = 119.
    kq_bitmap_dither(target, source);
    // 100 -> black (+43 right, +31 down, +6 diagonal); 143 -> white
    // (-21 down-left, -35 down); 110 -> black (+48 right); 119 -> black.
    EXPECT_EQ(bytes(target), (std::vector<uint8_t>{0, 1, 0, 0}));
}

TEST_F(kq_bitmapreduce, AlphaIsCarriedOrDiffused)
{
    kq_tbitmap *source = painted(2, 1, 32, [](int x, int) { return argb{x == 0 ? 15 : 12, 0, 0, 0}; });
    kq_tbitmap *plain = picture(2, 1, 12);
    kq_tbitmap *diffused = picture(2, 1, 12);
    kq_bitmap_dither(plain, source);
    kq_bitmap_ditherwithalpha(diffused, source);
    // Without diffusion, alpha 12 is below the first four-bit step of 16 and stores 0. With
    // diffusion, 12 + 6 = 18 reaches that step.
    EXPECT_EQ(pixel(plain, 1, 0)[0], 0);
    EXPECT_EQ(pixel(diffused, 0, 0)[0], 0);
    EXPECT_EQ(pixel(diffused, 1, 0)[0], 16); // 12 + 15 * 7 / 16 in four bits
    kq_bitmap_dither(nullptr, source);
    kq_bitmap_dither(plain, nullptr);
    kq_bitmap_ditherwithalpha(nullptr, nullptr);
}

TEST_F(kq_bitmapreduce, ASmallerSourceRepeatsItsEdge)
{
    // Target pixels beyond the single source pixel take its colour. A 24-bit target stores it
    // exactly, so no error blurs the result.
    kq_tbitmap *source = painted(1, 1, 24, [](int, int) { return argb{255, 64, 128, 192}; });
    kq_tbitmap *target = picture(3, 2, 24);
    kq_bitmap_dither(target, source);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++)
            EXPECT_EQ(pixel(target, x, y), (argb{255, 64, 128, 192}));
}

TEST_F(kq_bitmapreduce, ReducersTakeTinyPicturesOfEveryFormat)
{
    for (int bits : {8, 12, 15, 16, 24, 32})
        for (int op = 0; op < 5; op++) {
            kq_tbitmap *b = painted(1, 2, bits, [](int, int y) { return argb{255, 90 * y, 180, 40}; });
            kq_tbitmap *t = picture(2, 1, bits == 8 ? 16 : 8);
            // The source is packed first, so each reducer also has to cope with packed input.
            kq_bitmap_crunch(b, 6);
            switch (op) {
            // Counts of 0 and below must work too and still give an 8-bit picture.
            case 0: kq_bitmap_limitcolor(b, 0); break;
            case 1: kq_bitmap_limitcolor(b, -7); break;
            case 2: kq_bitmap_convert8(b); break;
            case 3: kq_bitmap_fastconvert8(b); break;
            default:
                // The pair is dithered both ways, so b is first the source and then the target. It
                // keeps its own depth, since dithering writes into the format it finds.
                kq_bitmap_dither(t, b);
                kq_bitmap_ditherwithalpha(b, t);
                break;
            }
            // The two conversions leave an 8-bit picture as it is, packed.
            EXPECT_EQ(b->bitpixel, op < 4 ? 8 : bits) << bits << " " << op;
            // Two 8-bit pixels take two bytes once unpacked. An 8-bit source in cases 2 and 3
            // stays packed, so its size is not compared.
            if (op < 2 || (op < 4 && bits != 8)) {
                EXPECT_EQ(b->size, 2) << bits << " " << op;
            }
            if (bits == 8 && (op == 2 || op == 3)) {
                EXPECT_NE(b->crunch, 0);
            }
        }
}

} // namespace
