/*
 * Checks the conversion between pictures and texture streams against fixed bytes, hand-made
 * blocks, round trips and error bounds. The tests share one path: a picture is filled pixel by
 * pixel, encoded into a buffer of the size the library reports, and decoded into a second picture
 * whose depth the decoder changes to suit the type. The 4-bit type keeps its colours in the
 * palette of the source picture, not in the stream, so that palette must be copied to the target
 * before pixels are compared. DCT and wavelet types are compared with direct calls to their own
 * coders.
 */
#include <gtest/gtest.h>

#include <climits>

#include "kq_testfixtures.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kq_bitmap.h"

namespace {

using argb = std::array<int, 4>;
using bytes = std::vector<uint8_t>;

// Owns the pictures made through its helpers. A test must not free one itself, because TearDown
// frees everything in the list.
class kq_bitmapkqtc : public kq_scratchbuffertest {
protected:
    void TearDown() override
    {
        for (kq_tbitmap *b : pictures)
            kq_bitmap_free(b);
        kq_scratchbuffertest::TearDown();
    }
    kq_tbitmap *picture(int w, int h, int bits)
    {
        // Registering the picture at once means it is still freed when a failed ASSERT leaves the
        // test early.
        pictures.push_back(kq_bitmap_create("kqtc", w, h, bits));
        return pictures.back();
    }
    kq_tbitmap *filled(int w, int h, int bits, argb c)
    {
        // The colour is in a, r, g, b order, the same order that kq_bitmap_setpixel takes.
        kq_tbitmap *b = picture(w, h, bits);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                kq_bitmap_setpixel(b, x, y, c[0], c[1], c[2], c[3]);
        return b;
    }
    // Gradient, noise and an alpha ramp.
    kq_tbitmap *generated(int w, int h)
    {
        kq_tbitmap *b = picture(w, h, 32);
        // The fixed seed gives the same noise on every run, which the recorded error bounds depend
        // on.
        uint32_t seed = 12345;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // Unsigned arithmetic wraps modulo 2^32, so the overflow here is well defined.
                seed = seed * 1103515245u + 12345u;
                // The remainder lies in 0 to 32, so the noise runs from -16 to 16.
                int noise = static_cast<int>((seed >> 16) % 33) - 16;
                auto clamp = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
                // Alpha depends on x alone and runs from 0 to 255 across the width; with w = 9, x
                // = 4 gives 1020 / 8 = 127. The width must be at least 2, or the division is by
                // zero.
                kq_bitmap_setpixel(b, x, y, x * 255 / (w - 1), clamp(x * 4 + noise), clamp(y * 4 + noise),
                                   clamp(128 + (x - y) * 2 + noise));
            }
        return b;
    }
    // Sizes the buffer from kq_bitmap_getkqtcsize and expects the encoder to return that same
    // count. EXPECT is used because ASSERT can't be used in a function that returns a value. For
    // the 4-bit type the call also replaces the palette of b.
    bytes encode(kq_tbitmap *b, int type)
    {
        bytes out(static_cast<size_t>(kq_bitmap_getkqtcsize(b, type)));
        EXPECT_EQ(kq_bitmap_converttokqtc(b, out.data(), type), static_cast<int>(out.size())) << type;
        return out;
    }
    std::vector<kq_tbitmap *> pictures;
};

argb pixel(kq_tbitmap *b, int x, int y)
{
    // No channel can be -1, so a read that stores nothing can't match an expected colour.
    argb c{-1, -1, -1, -1};
    kq_bitmap_getpixel(b, x, y, &c[0], &c[1], &c[2], &c[3]);
    return c;
}

// Sizes count whole units, rounded up in both directions. For 17 x 9 that is 5 x 3 = 15 blocks of
// 4 x 4, giving 120 bytes at 8 each and 240 at 16. The 8 x 8 types need 3 x 2 = 6 units, giving
// 144 bytes at 24 each and 168 at 28. The 4-bit type takes 9 bytes for each of 9 rows, 81 in all.
TEST_F(kq_bitmapkqtc, SizesFollowTheUnitsOfEachType)
{
    struct {
        int w, h;
        std::array<int, 6> size; // types 0 to 5
    } cases[] = {
        {1, 1, {8, 16, 16, 24, 28, 1}},
        {4, 4, {8, 16, 16, 24, 28, 8}},
        {5, 3, {16, 32, 32, 24, 28, 9}},
        {17, 9, {120, 240, 240, 144, 168, 81}},
        {64, 64, {2048, 4096, 4096, 1536, 1792, 2048}},
    };
    for (const auto &c : cases) {
        kq_tbitmap *b = picture(c.w, c.h, 24);
        for (int t = 0; t < 6; t++)
            EXPECT_EQ(kq_bitmap_getkqtcsize(b, t), c.size[static_cast<size_t>(t)]) << c.w << "x" << c.h << " " << t;
        EXPECT_EQ(kq_bitmap_getkqtcsize(b, 6), kq_bitmap_getvqsize(b, 6));
        EXPECT_EQ(kq_bitmap_getkqtcsize(b, 7), kq_bitmap_getvqsize(b, 7));
        for (int t : {-1, 12, 13, 1000})
            EXPECT_EQ(kq_bitmap_getkqtcsize(b, t), 0) << t;
    }
    EXPECT_EQ(kq_bitmap_getkqtcsize(nullptr, 0), 0);
    // A record of impossible sizes encodes to nothing.
    kq_tbitmap *b = picture(1, 1, 24);
    b->sizex = -5;
    EXPECT_EQ(kq_bitmap_getkqtcsize(b, 0), 0);
    EXPECT_EQ(kq_bitmap_getkqtcsize(b, 5), 0);
    // 2^28 x 2^28 blocks of 16 bytes would be 2^60 bytes, far more than the int result can hold,
    // so the answer must be 0.
    b->sizex = 1 << 30;
    b->sizey = 1 << 30;
    EXPECT_EQ(kq_bitmap_getkqtcsize(b, 1), 0);
    // The true size goes back into the record before TearDown passes it to kq_bitmap_free.
    b->sizex = 1;
    b->sizey = 1;
}

// Each block is two RGB565 words, low byte first, then 2-bit indices. For 0x40, 0x80, 0xc0 the
// fields are 8, 32 and 24, which make 0x4418 and so the bytes 0x18, 0x44. In the black block the
// swap moves black to entry 1, so every index is 1 and each index byte is 0x55.
TEST_F(kq_bitmapkqtc, FlatDxt1BlocksHaveKnownBytes)
{
    struct {
        argb colour;
        bytes expected;
    } cases[] = {
        {{255, 255, 0, 0}, {0x00, 0xf8, 0x00, 0x00, 0, 0, 0, 0}},
        // Equal words: green one step up, then swapped so that c0 > c1.
        {{255, 0, 0, 0}, {0x20, 0x00, 0x00, 0x00, 0x55, 0x55, 0x55, 0x55}},
        // A colour other than black keeps black as its second entry.
        {{255, 0x40, 0x80, 0xc0}, {0x18, 0x44, 0x00, 0x00, 0, 0, 0, 0}},
        // White and a second word already below it.
        {{255, 255, 255, 255}, {0xff, 0xff, 0x00, 0x00, 0, 0, 0, 0}},
    };
    for (const auto &c : cases)
        for (int bits : {24, 32, 16}) {
            // The source depth must not matter: 24, 32 and 16 bits have to give the same eight
            // bytes.
            kq_tbitmap *b = filled(4, 4, bits, c.colour);
            EXPECT_EQ(encode(b, kq_kqtc_dxt1), c.expected) << c.colour[1] << " " << bits;
        }
    // An opaque flat block in DXT3 and DXT5 carries the same colour part.
    kq_tbitmap *b = filled(4, 4, 32, {128, 255, 0, 0});
    bytes dxt3 = encode(b, kq_kqtc_dxt3);
    // DXT3 keeps four bits of alpha per pixel: 128 / 16 = 8, and two pixels share a byte, hence
    // 0x88.
    EXPECT_EQ(bytes(dxt3.begin(), dxt3.begin() + 8), bytes(8, 0x88));
    EXPECT_EQ(bytes(dxt3.begin() + 8, dxt3.end()), cases[0].expected);
    bytes dxt5 = encode(b, kq_kqtc_dxt5);
    // DXT5 stores 0x80 as its first alpha, and the zero indices pick it for all 16 pixels.
    EXPECT_EQ(bytes(dxt5.begin(), dxt5.begin() + 8), (bytes{0x80, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(bytes(dxt5.begin() + 8, dxt5.end()), cases[0].expected);
}

TEST_F(kq_bitmapkqtc, OneByOnePicturesEncodeWholeUnits)
{
    kq_tbitmap *b = filled(1, 1, 24, {255, 255, 0, 0});
    bytes dxt1 = encode(b, kq_kqtc_dxt1);
    EXPECT_EQ(dxt1, (bytes{0x00, 0xf8, 0x00, 0x00, 0, 0, 0, 0}));
    bytes c8 = encode(b, kq_kqtc_color8x8);
    ASSERT_EQ(c8.size(), 24u);
    // The 8 x 8 types store a colour word high byte first, so red is 0xf8, 0x00 here but 0x00,
    // 0xf8 in DXT1.
    EXPECT_EQ(c8[0], 0xf8);
    EXPECT_EQ(c8[1], 0x00);
    EXPECT_EQ(encode(b, kq_kqtc_4bit).size(), 1u);
    // The target starts with 8 bits per pixel, so this also shows that decoding gives it a new
    // depth and size: one pixel of 3 bytes.
    kq_tbitmap *t = picture(1, 1, 8);
    kq_bitmap_convertfromkqtc(t, dxt1.data(), kq_kqtc_dxt1);
    EXPECT_EQ(t->bitpixel, 24);
    EXPECT_EQ(t->size, 3);
    // Red 255 keeps its top five bits, and 31 * 8 = 0xf8 comes back.
    EXPECT_EQ(pixel(t, 0, 0), (argb{255, 0xf8, 0, 0}));
    kq_bitmap_convertfromkqtc(t, c8.data(), kq_kqtc_color8x8);
    EXPECT_EQ(pixel(t, 0, 0), (argb{255, 0xf8, 0, 0}));
}

TEST_F(kq_bitmapkqtc, FourBitRowsHoldEvenPixelsLow)
{
    kq_tbitmap *b = picture(5, 3, 24);
    const argb colours[3] = {{255, 255, 0, 0}, {255, 0, 255, 0}, {255, 0, 0, 255}};
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++) {
            const argb &c = colours[(x + y) % 3];
            kq_bitmap_setpixel(b, x, y, c[0], c[1], c[2], c[3]);
        }
    bytes before(b->picture, b->picture + b->size);
    bytes data = encode(b, kq_kqtc_4bit);
    ASSERT_EQ(data.size(), 9u);
    // Five pixels need three bytes per row. The fifth takes the low half of the last byte, and the
    // unused high half must be 0.
    for (int y = 0; y < 3; y++)
        EXPECT_EQ(data[static_cast<size_t>(y * 3 + 2)] >> 4, 0) << y;
    // The pixels stay; the palette is the 16 trained colours.
    EXPECT_EQ(bytes(b->picture, b->picture + b->size), before);
    EXPECT_EQ(b->bitpixel, 24);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++) {
            // Byte x / 2 holds the pixel, odd x in the high half: x = 3 reads byte 1 shifted right
            // by 4.
            int nibble = (data[static_cast<size_t>(y * 3 + x / 2)] >> ((x & 1) * 4)) & 15;
            argb e{-1, -1, -1, -1};
            kq_bitmap_getpalette(b, nibble, &e[0], &e[1], &e[2], &e[3]);
            EXPECT_EQ(e, colours[(x + y) % 3]) << x << "," << y;
        }
    // Decoding into a 24-bit picture leaves the indices, shown through its palette.
    kq_tbitmap *t = picture(5, 3, 24);
    // The nine bytes of the stream are all indices, so without this copy the colour checks below
    // would look them up in the wrong palette.
    std::memcpy(t->palette, b->palette, kq_bitmap_palettesize);
    kq_bitmap_convertfromkqtc(t, data.data(), kq_kqtc_4bit);
    EXPECT_EQ(t->bitpixel, 8);
    ASSERT_EQ(t->size, 15);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++) {
            EXPECT_EQ(t->picture[y * 5 + x], (data[static_cast<size_t>(y * 3 + x / 2)] >> ((x & 1) * 4)) & 15);
            EXPECT_EQ(pixel(t, x, y), colours[(x + y) % 3]);
        }
}

TEST_F(kq_bitmapkqtc, HandMadeDxtBlocksDecode)
{
    // Colour 0 blue below colour 1 red; row 0 indices 0, 1, 2, 3.
    const uint8_t colour[8] = {0x1f, 0x00, 0x00, 0xf8, 0xe4, 0xe4, 0xe4, 0xe4};
    kq_tbitmap *t = picture(4, 4, 24);
    kq_bitmap_convertfromkqtc(t, colour, kq_kqtc_dxt1);
    EXPECT_EQ(pixel(t, 0, 0), (argb{255, 0, 0, 0xf8}));
    EXPECT_EQ(pixel(t, 1, 0), (argb{255, 0xf8, 0, 0}));
    // Word 0 (0x001f) is below word 1 (0xf800), so DXT1 uses its three-colour rule: index 2 is the
    // mean, 0xf8 / 2 = 0x7c, and index 3 is black.
    EXPECT_EQ(pixel(t, 2, 3), (argb{255, 0x7c, 0, 0x7c}));
    EXPECT_EQ(pixel(t, 3, 1), (argb{255, 0, 0, 0}));
    // The same colours with alpha 255 (read as 240) in DXT3, and with a
    // flat alpha in DXT5: always the four-colour rule.
    uint8_t block[16];
    for (int type : {kq_kqtc_dxt3, kq_kqtc_dxt5}) {
        // For DXT3 these are sixteen alpha values of 15, read as 15 * 16 = 240. For DXT5 both
        // alpha ends become 255, and the indices are then cleared to select the first.
        std::memset(block, 0xff, 8);
        if (type == kq_kqtc_dxt5)
            std::memset(block + 2, 0, 6);
        std::memcpy(block + 8, colour, 8);
        kq_tbitmap *d = picture(4, 4, 24);
        kq_bitmap_convertfromkqtc(d, block, type);
        EXPECT_EQ(d->bitpixel, 32);
        const int a = type == kq_kqtc_dxt3 ? 240 : 255;
        EXPECT_EQ(pixel(d, 0, 2), (argb{a, 0, 0, 0xf8})) << type;
        // Index 2 lies a third of the way from blue to red: red is 248 / 3, rounded to 83, and
        // blue is 2 * 248 / 3, rounded to 165. Index 3 swaps the two shares.
        EXPECT_EQ(pixel(d, 2, 0), (argb{a, 83, 0, 165})) << type;
        EXPECT_EQ(pixel(d, 3, 3), (argb{a, 165, 0, 83})) << type;
    }
    // White expands without copying high bits down.
    const uint8_t white[8] = {0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0};
    kq_bitmap_convertfromkqtc(t, white, kq_kqtc_dxt1);
    EXPECT_EQ(pixel(t, 1, 1), (argb{255, 0xf8, 0xfc, 0xf8}));
}

// When the first alpha is larger, six steps lie between the ends: index 2 is (6 * 200 + 10) / 7,
// rounded to 173. Otherwise there are four steps, (4 * 10 + 200) / 5 = 48 for index 2, and indices
// 6 and 7 mean 0 and 255. Equal ends follow the second rule.
TEST_F(kq_bitmapkqtc, Dxt5AlphaTablesOfBothOrders)
{
    struct {
        int a0, a1;
        std::array<int, 8> table;
    } cases[] = {
        {200, 10, {200, 10, 173, 146, 119, 91, 64, 37}},
        {10, 200, {10, 200, 48, 86, 124, 162, 0, 255}},
        {77, 77, {77, 77, 77, 77, 77, 77, 0, 255}},
    };
    for (const auto &c : cases) {
        uint8_t block[16] = {};
        block[0] = static_cast<uint8_t>(c.a0);
        block[1] = static_cast<uint8_t>(c.a1);
        // Pixel i takes index i & 7.
        uint64_t bits = 0;
        // Each index takes three bits, starting at bit 3 * i, so pixel 9 puts index 1 at bit 27.
        // The sixteen indices fill 48 bits, which the next loop stores as six bytes, lowest first.
        for (int i = 0; i < 16; i++)
            bits |= static_cast<uint64_t>(i & 7) << (3 * i);
        for (int i = 0; i < 6; i++)
            block[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
        // Read as 565, the word 0x00ff has green 7 and blue 31, which expand to 7 * 4 = 0x1c and
        // 31 * 8 = 0xf8.
        block[8] = 0xff; // colour 0 0x00ff, indices 0
        kq_tbitmap *t = picture(4, 4, 8);
        kq_bitmap_convertfromkqtc(t, block, kq_kqtc_dxt5);
        ASSERT_EQ(t->bitpixel, 32);
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(pixel(t, i & 3, i >> 2), (argb{c.table[static_cast<size_t>(i & 7)], 0, 0x1c, 0xf8}))
                << c.a0 << " " << c.a1 << " " << i;
    }
}

TEST_F(kq_bitmapkqtc, EightByEightBlocksAreBigEndianWithLeftmostPixelsHigh)
{
    // A 24-byte unit is four colour words and then two index bytes per row. The 28-byte unit puts
    // an alpha byte in front of each colour, so its indices start at byte 12 instead of 8.
    uint8_t c3[24] = {0xf8, 0x00, 0x07, 0xe0, 0x00, 0x1f, 0xff, 0xff};
    uint8_t c4[28] = {0, 0xf8, 0x00, 85, 0x07, 0xe0, 170, 0x00, 0x1f, 255, 0xff, 0xff};
    for (int j = 0; j < 8; j++) {
        c3[8 + 2 * j] = c4[12 + 2 * j] = 0x1b;     // 0, 1, 2, 3
        c3[9 + 2 * j] = c4[13 + 2 * j] = 0xe4;     // 3, 2, 1, 0
    }
    const argb colours[4] = {{0, 0xf8, 0, 0}, {85, 0, 0xfc, 0}, {170, 0, 0, 0xf8}, {255, 0xf8, 0xfc, 0xf8}};
    const int order[8] = {0, 1, 2, 3, 3, 2, 1, 0};
    for (int type : {kq_kqtc_color8x8, kq_kqtc_color8x8alpha}) {
        // At 7 x 5 the last column and the last three rows of the unit fall outside the picture
        // and must be dropped.
        kq_tbitmap *t = picture(7, 5, 16);
        kq_bitmap_convertfromkqtc(t, type == kq_kqtc_color8x8 ? c3 : c4, type);
        EXPECT_EQ(t->bitpixel, type == kq_kqtc_color8x8 ? 24 : 32);
        EXPECT_EQ(t->size, 7 * 5 * (type == kq_kqtc_color8x8 ? 3 : 4));
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < 7; x++) {
                argb e = colours[order[x]];
                // This type carries no alpha, and the 24-bit result reads as opaque.
                if (type == kq_kqtc_color8x8)
                    e[0] = 255;
                EXPECT_EQ(pixel(t, x, y), e) << type << " " << x << "," << y;
            }
    }
}

// A 9 x 6 picture is a multiple of neither 4 nor 8, so the blocks cover 12 x 8 or 16 x 8 pixels
// and the decoder must cut them at the right and bottom edges.
TEST_F(kq_bitmapkqtc, EdgeBlocksWriteOnlyThePicture)
{
    kq_tbitmap *src = generated(9, 6);
    for (int type = 0; type <= 4; type++) {
        bytes data = encode(src, type);
        kq_tbitmap *t = picture(9, 6, 24);
        kq_bitmap_convertfromkqtc(t, data.data(), type);
        const int bits = type == 0 || type == 3 ? 24 : 32;
        EXPECT_EQ(t->bitpixel, bits) << type;
        EXPECT_EQ(t->size, 9 * 6 * bits / 8) << type;
        EXPECT_EQ(t->crunch, 0);
    }
}

TEST_F(kq_bitmapkqtc, FewExactColoursComeBackExactly)
{
    // Colours that RGB565 holds and alphas that DXT3's nibbles hold.
    const argb colours[5] = {{0x40, 0xf8, 0x00, 0x00}, {0xc0, 0x00, 0xfc, 0x00}, {0xf0, 0x00, 0x00, 0xf8},
                             {0x10, 0x80, 0x40, 0x20}, {0x80, 0x18, 0xa4, 0xc8}};
    for (int type = 0; type <= 5; type++) {
        kq_tbitmap *src = picture(16, 16, 32);
        // Keeps the number of colours within what one unit can store, so no loss is allowed. Pixel
        // (5, 2) of a 4 x 4 type gives k = 1 + 1 = 2. Pixel (13, 6) of an 8 x 8 type gives 1 + 1 +
        // 2 = 4.
        auto colourof = [&](int x, int y) {
            // Two colours per 4 x 4 block, four per 8 x 8 block, five in all.
            const int k = type == 3 || type == 4 ? (x / 8 + y / 8) + (x % 8) / 4 + 2 * ((y % 8) / 4)
                                                 : (x / 4 + y / 4) + (x + y) % 2;
            return colours[k % 5];
        };
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                argb c = colourof(x, y);
                kq_bitmap_setpixel(src, x, y, c[0], c[1], c[2], c[3]);
            }
        bytes data = encode(src, type);
        kq_tbitmap *t = picture(16, 16, 24);
        if (type == kq_kqtc_4bit)
            std::memcpy(t->palette, src->palette, kq_bitmap_palettesize);
        kq_bitmap_convertfromkqtc(t, data.data(), type);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                argb e = colourof(x, y);
                // These two types drop the source alpha, so even 0x40 comes back as 255.
                if (type == kq_kqtc_dxt1 || type == kq_kqtc_color8x8)
                    e[0] = 255;
                ASSERT_EQ(pixel(t, x, y), e) << type << " " << x << "," << y;
            }
    }
}

// Mean absolute error per channel, alpha only when both carry it.
std::array<double, 4> channelerror(kq_tbitmap *a, kq_tbitmap *b, bool alpha)
{
    std::array<double, 4> e{0, 0, 0, 0};
    for (int y = 0; y < a->sizey; y++)
        for (int x = 0; x < a->sizex; x++) {
            argb p = pixel(a, x, y), q = pixel(b, x, y);
            // Without alpha, channel 0 is skipped and its error stays 0, which is why those types
            // can have an alpha bound of 0. The loops run over the size of a, so b must be at
            // least as large.
            for (int c = alpha ? 0 : 1; c < 4; c++)
                e[static_cast<size_t>(c)] += std::abs(p[static_cast<size_t>(c)] - q[static_cast<size_t>(c)]);
        }
    for (double &v : e)
        v /= a->sizex * a->sizey;
    return e;
}

TEST_F(kq_bitmapkqtc, EachTypeDecodesNearItsSource)
{
    // Recorded bounds of the mean absolute error per channel (a, r, g, b).
    struct {
        int type;
        bool alpha;
        std::array<double, 4> bound;
        int quality; // recorded bound of the smoothed error measure
    } cases[] = {
        {0, false, {0, 6, 6, 6}, 27},       {1, true, {8, 6, 6, 6}, 37},       {2, true, {1.5, 6, 6, 6}, 28},
        {3, false, {0, 7.5, 7.5, 7.5}, 34}, {4, true, {6.5, 7, 8.5, 7.5}, 48}, {5, true, {20, 18, 26, 17}, 116},
        {6, true, {9, 11, 12, 11.5}, 64},   {7, true, {8, 8.5, 8.5, 8.5}, 42},
    };
    kq_tbitmap *src = generated(64, 64);
    // Types without alpha are measured against the picture made opaque.
    kq_tbitmap *opaque = kq_bitmap_copy(src);
    // The copy doesn't come from picture(), so it has to be added to the list by hand to be freed.
    pictures.push_back(opaque);
    for (int y = 0; y < opaque->sizey; y++)
        for (int x = 0; x < opaque->sizex; x++) {
            int a, r, g, b;
            kq_bitmap_getpixel(opaque, x, y, &a, &r, &g, &b);
            kq_bitmap_setpixel(opaque, x, y, 255, r, g, b);
        }
    const bytes original(src->picture, src->picture + src->size);
    for (const auto &c : cases) {
        bytes data = encode(src, c.type);
        ASSERT_FALSE(data.empty());
        // Encoding may set the palette of src, but its pixels must stay as they were, because the
        // later types and the error sums use the same picture.
        EXPECT_EQ(bytes(src->picture, src->picture + src->size), original) << c.type;
        kq_tbitmap *t = picture(64, 64, 32);
        if (c.type == kq_kqtc_4bit)
            std::memcpy(t->palette, src->palette, kq_bitmap_palettesize);
        kq_bitmap_convertfromkqtc(t, data.data(), c.type);
        std::array<double, 4> e = channelerror(src, t, c.alpha);
        EXPECT_LE(kq_bitmap_getquality(c.alpha ? src : opaque, t, INT_MAX), c.quality) << c.type;
        for (int ch = 0; ch < 4; ch++)
            EXPECT_LE(e[static_cast<size_t>(ch)], c.bound[static_cast<size_t>(ch)]) << c.type << " channel " << ch;
        // The same stream again gives the same bytes.
        EXPECT_EQ(encode(src, c.type), data) << c.type;
    }
    // A picture against itself has no error.
    std::array<double, 4> none = channelerror(src, src, true);
    EXPECT_EQ(none, (std::array<double, 4>{0, 0, 0, 0}));
}

TEST_F(kq_bitmapkqtc, PackedSourcesEncodeAsTheirPixels)
{
    kq_tbitmap *raw = generated(12, 8);
    for (int type = 0; type <= 5; type++) {
        bytes expected = encode(raw, type);
        kq_tbitmap *packed = kq_bitmap_copy(raw);
        pictures.push_back(packed);
        // Each type packs a fresh copy, so raw stays unpacked for the next round.
        kq_bitmap_crunch(packed, 5);
        // Without this check, a copy that stayed unpacked would pass the comparison and prove
        // nothing.
        ASSERT_EQ(packed->crunch, 5);
        EXPECT_EQ(encode(packed, type), expected) << type;
    }
}

TEST_F(kq_bitmapkqtc, OtherTypesDoNothing)
{
    kq_tbitmap *b = generated(8, 8);
    // The 0xa5 filling makes a stray write to the buffer visible.
    bytes buffer(64, 0xa5);
    for (int type : {-1, 12, 99}) {
        EXPECT_EQ(kq_bitmap_converttokqtc(b, buffer.data(), type), 0) << type;
        EXPECT_EQ(buffer, bytes(64, 0xa5)) << type;
    }
    EXPECT_EQ(kq_bitmap_converttokqtc(nullptr, buffer.data(), 0), 0);
    kq_bitmap_convertfromkqtc(nullptr, buffer.data(), 0);
    // An unknown type only unpacks.
    const bytes pixels(b->picture, b->picture + b->size);
    kq_bitmap_crunch(b, 3);
    kq_bitmap_convertfromkqtc(b, buffer.data(), 12);
    EXPECT_EQ(b->crunch, 0);
    EXPECT_EQ(b->bitpixel, 32);
    EXPECT_EQ(bytes(b->picture, b->picture + b->size), pixels);
}

TEST_F(kq_bitmapkqtc, DctAndWaveletTypesGoToTheirCoders)
{
    kq_tbitmap *src = generated(40, 24);
    // The loop relies on consecutive type values, with the DCT types first and ending at
    // kq_kqtc_dctalpha.
    for (int type = kq_kqtc_dct; type <= kq_kqtc_waveletalpha; type++) {
        const bool dct = type <= kq_kqtc_dctalpha;
        const int size = dct ? kq_bitmap_getdctsize(src, type) : kq_bitmap_getwaveletsize(src, type);
        // A size of 0 would leave both buffers empty, and they would then compare equal without
        // testing anything.
        ASSERT_GT(size, 0) << type;
        EXPECT_EQ(kq_bitmap_getkqtcsize(src, type), size) << type;
        bytes direct(static_cast<size_t>(size)), viakqtc(static_cast<size_t>(size));
        const int n = dct ? kq_bitmap_converttodct(src, direct.data(), type)
                          : kq_bitmap_converttowavelet(src, direct.data(), type);
        EXPECT_EQ(kq_bitmap_converttokqtc(src, viakqtc.data(), type), n) << type;
        EXPECT_EQ(viakqtc, direct) << type;
        kq_tbitmap *a = picture(40, 24, 32);
        kq_tbitmap *b = picture(40, 24, 32);
        if (dct)
            kq_bitmap_convertfromdct(a, direct.data(), size, type);
        else
            kq_bitmap_convertfromwavelet(a, direct.data(), size, type);
        // The direct decoders are told the stream size but this call is not, and it must still
        // produce the same picture.
        kq_bitmap_convertfromkqtc(b, direct.data(), type);
        EXPECT_EQ(bytes(b->picture, b->picture + b->size), bytes(a->picture, a->picture + a->size)) << type;
    }
}

} // namespace
