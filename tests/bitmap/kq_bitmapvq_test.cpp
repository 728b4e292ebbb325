/*
 * Checks block coding of pictures with a trained codebook, from cell storage and the error measure
 * through training to the coded layout and decoding. Coded data is a table of 256 entries of
 * 16-bit pixels followed by one index byte per block; type 6 uses 2 x 2 blocks and type 7 uses 4 x
 * 4. Decoding looks up the index of a block and writes that entry into a picture the caller has
 * already created. The training tests use one red value per block, so the results can be worked
 * out by hand.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <array>
#include <cstring>
#include <vector>

#include "kq_bitmap.h"

namespace {

using argb = std::array<int, 4>;

// Owns the tables and pictures that table() and picture() register, so tests never free them, even
// when a failed ASSERT ends a test early.
class kq_bitmapvq : public kq_scratchbuffertest {
protected:
    void TearDown() override
    {
        for (kq_tbitmapvqtable *t : tables)
            kq_bitmap_freevqtable(t);
        for (kq_tbitmap *b : pictures)
            kq_bitmap_free(b);
        kq_scratchbuffertest::TearDown();
    }
    kq_tbitmapvqtable *table(int side)
    {
        tables.push_back(kq_bitmap_newvqtable(side));
        return tables.back();
    }
    kq_tbitmap *picture(int w, int h, int bits)
    {
        pictures.push_back(kq_bitmap_create("vq", w, h, bits));
        return pictures.back();
    }
    // Side-1 blocks of the given red values.
    kq_tbitmapvqtable *reds(const std::vector<int> &r)
    {
        // Alpha, green and blue stay 0, so the error between two blocks is just the difference of
        // their red values.
        kq_tbitmapvqtable *t = table(1);
        kq_bitmap_addvqblock(t, static_cast<int>(r.size()));
        for (size_t i = 0; i < r.size(); i++)
            kq_bitmap_setvqcolor(t, static_cast<int>(i), 0, 0, 0, r[i], 0, 0);
        return t;
    }
    std::vector<kq_tbitmapvqtable *> tables;
    std::vector<kq_tbitmap *> pictures;
};

argb vqcolor(kq_tbitmapvqtable *t, int block, int x = 0, int y = 0)
{
    // -1 is outside the range of a channel, so the zeros expected for bad cells prove that the
    // getter writes them rather than leaving its output alone.
    argb c{-1, -1, -1, -1};
    kq_bitmap_getvqcolor(t, block, x, y, &c[0], &c[1], &c[2], &c[3]);
    return c;
}

argb pixel(kq_tbitmap *b, int x, int y)
{
    argb c{-1, -1, -1, -1};
    kq_bitmap_getpixel(b, x, y, &c[0], &c[1], &c[2], &c[3]);
    return c;
}

std::vector<int> labels(kq_tbitmapvqtable *t)
{
    std::vector<int> out;
    for (int i = 0; i < kq_bitmap_getvqnbblock(t); i++)
        out.push_back(kq_bitmap_getvqindex(t, i));
    return out;
}

TEST_F(kq_bitmapvq, TablesTakeSidesOneTwoAndFourAndIgnoreBadCells)
{
    const int sides[][2] = {{1, 1}, {2, 2}, {4, 4}, {3, 2}, {0, 2}, {-4, 2}, {8, 2}};
    for (const auto &s : sides)
        EXPECT_EQ(table(s[0])->side, s[1]) << s[0];
    kq_tbitmapvqtable *t = table(2);
    EXPECT_EQ(kq_bitmap_addvqblock(t, 0), nullptr);
    EXPECT_EQ(kq_bitmap_addvqblock(nullptr, 3), nullptr);
    uint8_t *first = kq_bitmap_addvqblock(t, 3);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(kq_bitmap_getvqnbblock(t), 3);
    EXPECT_EQ(kq_bitmap_getvqnbblock(nullptr), 0);
    // New cells are zero and 68 bytes apart in one block.
    EXPECT_EQ(std::vector<uint8_t>(first, first + 3 * kq_bitmap_vqcellsize),
              std::vector<uint8_t>(3 * kq_bitmap_vqcellsize, 0));
    kq_bitmap_setvqcolor(t, 2, 1, 1, 0x1ff, 2, 3, 4);
    EXPECT_EQ(vqcolor(t, 2, 1, 1), (argb{0xff, 2, 3, 4}));
    // Pixels are packed by the side of the table, four bytes each with alpha first: (1, 1) at side
    // 2 starts at (1 * 2 + 1) * 4 = 12. Of 0x1ff only the low 8 bits are kept.
    EXPECT_EQ(first[2 * kq_bitmap_vqcellsize + 12], 0xff);
    for (const auto &bad : {std::array<int, 3>{3, 0, 0}, {-1, 0, 0}, {0, 2, 0}, {0, 0, -1}}) {
        kq_bitmap_setvqcolor(t, bad[0], bad[1], bad[2], 9, 9, 9, 9);
        EXPECT_EQ(vqcolor(t, bad[0], bad[1], bad[2]), (argb{0, 0, 0, 0}));
    }
    kq_bitmap_setvqcolor(nullptr, 0, 0, 0, 1, 1, 1, 1);
    EXPECT_EQ(vqcolor(nullptr, 0), (argb{0, 0, 0, 0}));
    EXPECT_EQ(kq_bitmap_getvqindex(nullptr, 0), 0);
    EXPECT_EQ(kq_bitmap_getvqindex(t, 7), 0);
    kq_bitmap_freevqtable(nullptr);
}

TEST_F(kq_bitmapvq, BlockErrorAddsTheRowSumsOfTheDifferences)
{
    uint8_t a[kq_bitmap_vqpixelsize] = {};
    uint8_t b[kq_bitmap_vqpixelsize] = {};
    // +10 red left and -10 red right in the top row cancel.
    b[0 * 4 + 1] = 10;
    a[1 * 4 + 1] = 10;
    // Signed differences are summed along a row for each channel before the absolute value is
    // taken, here -10 + 10 = 0. An error of 0 therefore does not mean that the blocks are equal.
    EXPECT_EQ(kq_bitmap_generatevqgeterror(a, b, 2), 0);
    // The same pair in a column does not cancel.
    std::memset(a, 0, sizeof a);
    std::memset(b, 0, sizeof b);
    b[0 * 4 + 1] = 10;
    a[2 * 4 + 1] = 10;
    EXPECT_EQ(kq_bitmap_generatevqgeterror(a, b, 2), 20);
    // Side 1: the per-channel absolute differences.
    const uint8_t p[4] = {1, 200, 30, 40}, q[4] = {5, 100, 35, 0};
    // The signs are mixed on purpose: -4, 100, -5 and 40 would give 131 if the channels were added
    // before taking the absolute value, not 149.
    EXPECT_EQ(kq_bitmap_generatevqgeterror(p, q, 1), 4 + 100 + 5 + 40);
    // Side 4: four rows of four pixels, alpha too.
    std::memset(a, 0, sizeof a);
    std::memset(b, 0, sizeof b);
    for (int i = 0; i < 16; i++)
        a[i * 4] = static_cast<uint8_t>(i);
    EXPECT_EQ(kq_bitmap_generatevqgeterror(a, b, 4), (0 + 1 + 2 + 3) + (4 + 5 + 6 + 7) + (8 + 9 + 10 + 11) +
                                                         (12 + 13 + 14 + 15));
    EXPECT_EQ(kq_bitmap_generatevqgeterror(b, a, 4), 120);
}

struct kq_ttraincase {
    std::vector<int> red;
    int n;
    std::vector<int> entries; // red of each entry
    std::vector<int> labels;
};

// Farthest-first picks, the first largest on ties, the nearest label with
// the lowest entry on ties, one update rounded down, a second labelling.
const kq_ttraincase kq_traincases[] = {
    {{0, 10, 100, 110, 250}, 3, {5, 250, 105}, {0, 0, 2, 2, 1}},
    {{100, 0, 200}, 2, {150, 0}, {0, 1, 0}},
    {{0, 20, 10}, 2, {5, 20}, {0, 1, 0}},
    {{0, 1, 100}, 2, {0, 100}, {0, 0, 1}},
    {{7, 7, 7, 7}, 4, {7, 0, 0, 0}, {0, 0, 0, 0}},
    {{9}, 3, {9, 0, 0}, {0}},
    {{40, 80}, 1, {60}, {0, 0}},
};

TEST_F(kq_bitmapvq, TrainingFollowsTheSixSteps)
{
    for (const auto &c : kq_traincases) {
        kq_tbitmapvqtable *blocks = reds(c.red);
        kq_tbitmapvqtable *codebook = table(1);
        kq_bitmap_addvqblock(codebook, 9); // emptied first
        // The first case, traced: block 0 gives entry 0 = 0, and 250 is farthest and becomes entry
        // 1. Of the rest, 110 is farthest from its nearest entry and becomes entry 2. Labelling
        // groups 0 with 10 and 100 with 110, and the means 5, 250 and 105 replace the picks. When
        // no block has an error left, as with four times 7, the remaining entries stay zero.
        kq_bitmap_generatevq(blocks, codebook, c.n);
        ASSERT_EQ(kq_bitmap_getvqnbblock(codebook), c.n);
        for (int j = 0; j < c.n; j++)
            EXPECT_EQ(vqcolor(codebook, j), (argb{0, c.entries[static_cast<size_t>(j)], 0, 0})) << c.red[0] << " " << j;
        EXPECT_EQ(labels(blocks), c.labels) << c.red[0];
    }
}

TEST_F(kq_bitmapvq, TrainingBeyond65536EntriesKeepsTheLabels)
{
    kq_tbitmapvqtable *blocks = reds({30, 200, 31, 0});
    kq_tbitmapvqtable *codebook = table(1);
    kq_bitmap_generatevq(blocks, codebook, 70000);
    ASSERT_EQ(kq_bitmap_getvqnbblock(codebook), 70000);
    // 30, then 200, then 0 (the first of errors 30), then 31; the rest zero.
    EXPECT_EQ(labels(blocks), (std::vector<int>{0, 1, 3, 2}));
    // Block 3 is 0 and matches entry 2 as well as the zero entries behind 31; the lowest number
    // wins, hence its label 2.
    EXPECT_EQ(vqcolor(codebook, 2), (argb{0, 0, 0, 0}));
    EXPECT_EQ(vqcolor(codebook, 3), (argb{0, 31, 0, 0}));
    EXPECT_EQ(vqcolor(codebook, 69999), (argb{0, 0, 0, 0}));
}

TEST_F(kq_bitmapvq, TrainingWithoutBlocksOrEntriesDoesNothing)
{
    kq_tbitmapvqtable *codebook = table(1);
    kq_bitmap_addvqblock(codebook, 2);
    kq_bitmap_setvqcolor(codebook, 1, 0, 0, 1, 2, 3, 4);
    kq_tbitmapvqtable *blocks = reds({10, 20});
    for (int n : {0, -3}) {
        // The codebook keeps its two blocks, so the arguments must be checked before training
        // empties it.
        kq_bitmap_generatevq(blocks, codebook, n);
        EXPECT_EQ(kq_bitmap_getvqnbblock(codebook), 2);
        EXPECT_EQ(vqcolor(codebook, 1), (argb{1, 2, 3, 4}));
    }
    kq_bitmap_generatevq(table(1), codebook, 4);
    EXPECT_EQ(kq_bitmap_getvqnbblock(codebook), 2);
    EXPECT_EQ(vqcolor(codebook, 1), (argb{1, 2, 3, 4}));
    kq_bitmap_generatevq(nullptr, codebook, 4);
    kq_bitmap_generatevq(blocks, nullptr, 4);
    EXPECT_EQ(labels(blocks), (std::vector<int>{0, 0}));
}

TEST_F(kq_bitmapvq, SizesOfTypesSixAndSeven)
{
    const int cases[][4] = {{5, 5, 7, 8196}, {5, 5, 6, 2057}, {4, 4, 6, 2052}, {1, 1, 7, 8193},
                            {8, 3, 7, 8194}, {5, 5, 5, 0},    {5, 5, 8, 0}};
    // 5 x 5 in type 7 takes 256 entries * 16 pixels * 2 bytes = 8192, plus 2 * 2 blocks because
    // partial blocks count in full. In type 6 it is 256 * 4 * 2 = 2048 plus 3 * 3 = 2057. The
    // types on either side give 0.
    for (const auto &c : cases)
        EXPECT_EQ(kq_bitmap_getvqsize(picture(c[0], c[1], 24), c[2]), c[3]) << c[0] << "x" << c[1] << " " << c[2];
    EXPECT_EQ(kq_bitmap_getvqsize(nullptr, 6), 0);
    std::vector<uint8_t> data(8196, 0xee);
    EXPECT_EQ(kq_bitmap_converttovq(picture(5, 5, 24), data.data(), 7), 8196);
    EXPECT_EQ(kq_bitmap_converttovq(picture(5, 5, 24), data.data(), 5), 0);
    EXPECT_EQ(kq_bitmap_converttovq(nullptr, data.data(), 6), 0);
}

TEST_F(kq_bitmapvq, OneColourPictureWritesEntryZeroAndZeroWords)
{
    kq_tbitmap *b = picture(5, 3, 24);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++)
            kq_bitmap_setpixel(b, x, y, 255, 200, 100, 50);
    // The four spare bytes past the reported size must still hold 0xee afterwards, which catches
    // an encoder that writes too far.
    std::vector<uint8_t> data(static_cast<size_t>(kq_bitmap_getvqsize(b, 6)) + 4, 0xee);
    ASSERT_EQ(kq_bitmap_converttovq(b, data.data(), 6), 2048 + 6);
    std::vector<uint8_t> want(2048, 0);
    // This is a 565 word, stored high byte first: 0xc800 | 0x0320 | 0x06 = 0xcb26. Equal blocks
    // leave nothing to pick after entry 0, so the other 255 entries and the six indices are zero.
    const int w = ((200 & 0xf8) << 8) | ((100 & 0xfc) << 3) | (50 >> 3);
    for (int k = 0; k < 4; k++) {
        want[2 * k] = static_cast<uint8_t>(w >> 8);
        want[2 * k + 1] = static_cast<uint8_t>(w);
    }
    for (int k = 0; k < 6; k++)
        want.push_back(0);
    for (int k = 0; k < 4; k++)
        want.push_back(0xee);
    EXPECT_EQ(data, want);
}

TEST_F(kq_bitmapvq, FlatBlocksOf565ColoursRoundTripInTypeSix)
{
    // The bits that 565 drops are clear in these colours, and four flat blocks fit into 256
    // entries, so the round trip has to be exact.
    const argb colours[4] = {{255, 248, 252, 248}, {255, 0, 4, 8}, {255, 128, 64, 200}, {255, 16, 240, 0}};
    kq_tbitmap *b = picture(4, 4, 24);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            const argb &c = colours[(y / 2) * 2 + x / 2];
            kq_bitmap_setpixel(b, x, y, c[0], c[1], c[2], c[3]);
        }
    std::vector<uint8_t> data(static_cast<size_t>(kq_bitmap_getvqsize(b, 6)));
    kq_bitmap_converttovq(b, data.data(), 6);
    // Block 0 is entry 0, then the farthest blocks in turn.
    EXPECT_EQ(data[0], 0xff);
    EXPECT_EQ(data[1], 0xff);
    kq_tbitmap *out = picture(4, 4, 24);
    kq_bitmap_convertfromvq(out, data.data(), 6);
    EXPECT_EQ(std::vector<uint8_t>(out->picture, out->picture + out->size),
              std::vector<uint8_t>(b->picture, b->picture + b->size));
}

TEST_F(kq_bitmapvq, AlphaPicturesUse4444Words)
{
    kq_tbitmap *b = picture(2, 2, 32);
    kq_bitmap_setpixel(b, 0, 0, 0x9f, 0x12, 0x34, 0x56);
    kq_bitmap_setpixel(b, 1, 0, 0x80, 0xff, 0x00, 0x80);
    kq_bitmap_setpixel(b, 0, 1, 0x00, 0x01, 0xf0, 0x0f);
    kq_bitmap_setpixel(b, 1, 1, 0xff, 0xab, 0xcd, 0xef);
    std::vector<uint8_t> data(static_cast<size_t>(kq_bitmap_getvqsize(b, 6)));
    kq_bitmap_converttovq(b, data.data(), 6);
    // Each stored byte packs the high nibbles of two channels, in the order alpha, red, green,
    // blue: 0x9f 0x12 0x34 0x56 becomes 0x91 0x35.
    const std::vector<uint8_t> entry0 = {0x91, 0x35, 0x8f, 0x08, 0x00, 0xf0, 0xfa, 0xce};
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 8), entry0);
    EXPECT_EQ(data[2048], 0);
    // Decoding into 32 bits: nibbles 0 to 8 as they are, 9 to 15 filled.
    kq_tbitmap *out = picture(2, 2, 32);
    // The coded data has no field that names its word format, so the picture passed in must decide
    // it. Alpha nibble 9 comes back as 0x9f = 159 and 8 as 0x80 = 128, while colour nibbles get a
    // low nibble of 0.
    kq_bitmap_convertfromvq(out, data.data(), 6);
    EXPECT_EQ(pixel(out, 0, 0), (argb{159, 0x10, 0x30, 0x50}));
    EXPECT_EQ(pixel(out, 1, 0), (argb{128, 0xf0, 0x00, 0x80}));
    EXPECT_EQ(pixel(out, 0, 1), (argb{0, 0x00, 0xf0, 0x00}));
    EXPECT_EQ(pixel(out, 1, 1), (argb{255, 0xa0, 0xc0, 0xe0}));
}

TEST_F(kq_bitmapvq, DecodingWritesBlocksInsideThePictureOnly)
{
    // Type 7 of a 5 x 5 picture: entry 0 red 565, entry 1 blue, blocks 0 1 1 0.
    std::vector<uint8_t> data(8196, 0);
    // Entry 1 starts at byte 16 * 2 = 32. A full five-bit red or blue decodes to 248, not 255, as
    // the checks below expect.
    for (int k = 0; k < 16; k++) {
        data[2 * k] = 0xf8;
        data[32 + 2 * k + 1] = 0x1f;
    }
    data[8192] = 0;
    data[8193] = 1;
    data[8194] = 1;
    data[8195] = 0;
    for (int bits : {16, 24, 8}) {
        kq_tbitmap *out = picture(5, 5, bits);
        if (bits == 8) {
            kq_bitmap_setpalette(out, 3, 255, 248, 0, 0);
            kq_bitmap_setpalette(out, 4, 255, 0, 0, 248);
        }
        kq_bitmap_convertfromvq(out, data.data(), 7);
        // (3, 3) is the last pixel of block 0. The other three blocks hang over the right or lower
        // edge, and only their part inside the picture may be written.
        EXPECT_EQ(pixel(out, 3, 3), (argb{255, 248, 0, 0})) << bits;
        EXPECT_EQ(pixel(out, 4, 0), (argb{255, 0, 0, 248})) << bits;
        EXPECT_EQ(pixel(out, 0, 4), (argb{255, 0, 0, 248})) << bits;
        EXPECT_EQ(pixel(out, 4, 4), (argb{255, 248, 0, 0})) << bits;
        EXPECT_EQ(out->bitpixel, bits);
    }
    kq_bitmap_convertfromvq(picture(5, 5, 24), data.data(), 3);
    kq_bitmap_convertfromvq(nullptr, data.data(), 7);
    kq_bitmap_convertfromvq(picture(5, 5, 24), nullptr, 7);
}

TEST_F(kq_bitmapvq, EdgeBlocksRepeatTheLastPixels)
{
    kq_tbitmap *b = picture(5, 1, 24);
    for (int x = 0; x < 5; x++)
        kq_bitmap_setpixel(b, x, 0, 255, x * 40, 0, 0);
    std::vector<uint8_t> data(static_cast<size_t>(kq_bitmap_getvqsize(b, 7)));
    ASSERT_EQ(data.size(), 8194u);
    kq_bitmap_converttovq(b, data.data(), 7);
    // Two blocks: entry 0 is block 0 (rows repeat row 0), entry 1 block 1,
    // whose columns all repeat pixel 4.
    for (int k = 0; k < 16; k++) {
        // k % 4 is the column, so the four rows of block 0 are alike. The high byte of a 565 word
        // holds five bits of red and three of green, which is 0 here: column 3 gives 120 & 0xf8 =
        // 120.
        int r0 = ((k % 4) * 40) & 0xf8, r1 = 160 & 0xf8;
        EXPECT_EQ(data[2 * k], r0) << k;
        EXPECT_EQ(data[32 + 2 * k], r1) << k;
    }
    EXPECT_EQ(data[8192], 0);
    EXPECT_EQ(data[8193], 1);
}

TEST_F(kq_bitmapvq, BlockCodesTakeTinyPicturesOfEveryFormat)
{
    for (int bits : {8, 12, 15, 16, 24, 32})
        for (int type : {6, 7}) {
            kq_tbitmap *b = picture(1, 1, bits);
            kq_bitmap_setpixel(b, 0, 0, 255, 90, 180, 40);
            kq_bitmap_crunch(b, 3);
            std::vector<uint8_t> data(static_cast<size_t>(kq_bitmap_getvqsize(b, type)));
            ASSERT_EQ(kq_bitmap_converttovq(b, data.data(), type), static_cast<int>(data.size()));
            // The last byte is the index of the only block, and that block is entry 0. The decode
            // after it only has to run; its pixels are not compared.
            EXPECT_EQ(data.back(), 0);
            kq_tbitmap *out = picture(1, 1, bits);
            kq_bitmap_convertfromvq(out, data.data(), type);
        }
}

} // namespace
