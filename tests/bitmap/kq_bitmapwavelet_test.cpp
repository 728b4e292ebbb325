/*
 * Checks the wavelet picture coder from the block transform up to whole streams. The transform
 * works on one square block held in a shared codec state: an init opens it, nested inits are
 * counted, and the last reset releases it. Picture coding cuts a picture into tiles, splits them
 * into brightness, colour and, for type 11, alpha blocks, and runs these through that state. A
 * test must therefore balance its inits and resets.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"
#include "kq_testhooks.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_sys.h"

namespace {

using bytes = std::vector<uint8_t>;

class kq_bitmapwavelet : public kq_scratchbuffertest {
protected:
    void SetUp() override
    {
        kq_scratchbuffertest::SetUp();
        kq_sys_install();
    }
    void TearDown() override
    {
        for (kq_tbitmap *b : pictures)
            kq_bitmap_free(b);
        // A test, or a coder it called, that leaves an init without its reset fails here instead
        // of passing its block side on to later work.
        EXPECT_EQ(ptr_tbitmapcodec.waveletcount, 0);
        EXPECT_EQ(ptr_tbitmapcodec.waveletblock, nullptr);
        kq_sys_install();
        kq_scratchbuffertest::TearDown();
    }
    kq_tbitmap *picture(int w, int h, int bits)
    {
        pictures.push_back(kq_bitmap_create("wavelet", w, h, bits));
        return pictures.back();
    }
    // Makes the same picture on each run: alpha rises from 0 to 255 down the rows, red and green
    // are ramps, and blue is 64 plus noise of 0 to 31 from a fixed seed. h must be at least 2
    // because of the division by h - 1.
    kq_tbitmap *generated(int w, int h)
    {
        kq_tbitmap *p = picture(w, h, 32);
        uint32_t seed = 777;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                seed = seed * 1103515245u + 12345u;
                kq_bitmap_setpixel(p, x, y, y * 255 / (h - 1), 255 - x * 3, y * 3, 64 + ((seed >> 16) & 31));
            }
        return p;
    }
    bytes encode(kq_tbitmap *p, int type)
    {
        // The reported size is larger than what gets written, so the buffer is made that large and
        // then cut to the count the encoder returns.
        bytes out(kq_bitmap_getwaveletsize(p, type));
        out.resize(kq_bitmap_converttowavelet(p, out.data(), type));
        return out;
    }
    std::vector<kq_tbitmap *> pictures;
};

bytes pixels(kq_tbitmap *p)
{
    return bytes(p->picture, p->picture + p->size);
}

bytes block()
{
    // The side comes from the shared exponent, so an init must be open when this is called.
    // setblock() depends on it in the same way and needs side * side bytes in row order.
    int side = 1 << ptr_tbitmapcodec.waveletexponent;
    bytes b;
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++)
            b.push_back(static_cast<uint8_t>(kq_bitmap_readwaveletblock(x, y)));
    return b;
}

void setblock(const bytes &b)
{
    int side = 1 << ptr_tbitmapcodec.waveletexponent;
    for (int n = 0; n < side * side; n++)
        kq_bitmap_writewaveletblock(n % side, n / side, b[n]);
}

TEST_F(kq_bitmapwavelet, two_by_two_blocks_lift_quantise_and_come_back)
{
    // Details are stored with 128 added. For 0 10 the average is 5 and the detail 5, which step 4
    // turns into 4, stored as 132; coming back gives 5 - 4 = 1 and 5 + 4 = 9. Equal rows leave the
    // lower two values at 128, which means no detail.
    struct {
        bytes in;
        int step;
        bytes coded, back;
    } cases[] = {
        {{0, 10, 0, 10}, 4, {5, 132, 128, 128}, {1, 9, 1, 9}},     // detail 5 moves down to 4
        {{10, 0, 10, 0}, 4, {5, 124, 128, 128}, {9, 1, 9, 1}},     // and -5 up to -4
        {{0, 10, 0, 10}, 1, {5, 133, 128, 128}, {0, 10, 0, 10}},   // step 1 keeps it
        {{0, 10, 0, 10}, 0, {5, 133, 128, 128}, {0, 10, 0, 10}},   // step 0 quantises as 1
        {{0, 255, 0, 255}, 1, {127, 255, 128, 128}, {0, 254, 0, 254}}, // 256 kept as 255
        {{7, 7, 7, 7}, 3, {7, 128, 128, 128}, {7, 7, 7, 7}},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(kq_bitmap_initwavelet(2, c.step), 1);
        setblock(c.in);
        kq_bitmap_blockconverttowavelet();
        EXPECT_EQ(block(), c.coded) << c.step;
        kq_bitmap_blockconvertfromwavelet();
        EXPECT_EQ(block(), c.back) << c.step;
        kq_bitmap_resetwavelet();
    }
}

TEST_F(kq_bitmapwavelet, flat_block_of_16_ends_in_one_average)
{
    ASSERT_EQ(kq_bitmap_initwavelet(16, 4), 1);
    setblock(bytes(256, 200));
    kq_bitmap_blockconverttowavelet();
    // All 255 details are zero, stored as 128, and the mean of the whole block ends at (0, 0).
    bytes want(256, 128);
    want[0] = 200;
    EXPECT_EQ(block(), want);
    kq_bitmap_blockconvertfromwavelet();
    EXPECT_EQ(block(), bytes(256, 200));
    // Outside the block: reads 0, writes ignored.
    kq_bitmap_writewaveletblock(16, 0, 9);
    kq_bitmap_writewaveletblock(0, -1, 9);
    EXPECT_EQ(kq_bitmap_readwaveletblock(16, 0), 0);
    EXPECT_EQ(kq_bitmap_readwaveletblock(0, -1), 0);
    EXPECT_EQ(block(), bytes(256, 200));
    // Values keep their low 8 bits.
    kq_bitmap_writewaveletblock(3, 4, 0x1ff);
    EXPECT_EQ(kq_bitmap_readwaveletblock(3, 4), 255);
    kq_bitmap_resetwavelet();
}

TEST_F(kq_bitmapwavelet, a_ramp_of_16_is_quantised_in_steps_4_2_1_1)
{
    ASSERT_EQ(kq_bitmap_initwavelet(16, 4), 1);
    bytes ramp(256);
    for (int n = 0; n < 256; n++)
        ramp[n] = static_cast<uint8_t>((n % 16) * 16);
    setblock(ramp);
    kq_bitmap_blockconverttowavelet();
    // Neighbours differ by 16, which gives the detail 8. Only the finest level is checked against
    // its step; the coarser ones are covered just by the tolerance of 24 after decoding.
    bytes coded = block();
    // Finest details (columns 8..15, detail 8) are multiples of the step 4.
    for (int y = 0; y < 16; y++)
        for (int x = 8; x < 16; x++)
            EXPECT_EQ((coded[x + 16 * y] - 128) % 4, 0) << x << " " << y;
    kq_bitmap_blockconvertfromwavelet();
    bytes back = block();
    for (int n = 0; n < 256; n++)
        EXPECT_LE(std::abs(back[n] - ramp[n]), 24) << n;
    kq_bitmap_resetwavelet();
}

TEST_F(kq_bitmapwavelet, nested_init_changes_only_the_step_and_keeps_the_buffers)
{
    ASSERT_EQ(kq_bitmap_initwavelet(12, 4), 1); // rounded up to 16
    EXPECT_EQ(ptr_tbitmapcodec.waveletexponent, 4);
    uint8_t *buffer = kq_bitmap_getwaveletbuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(ptr_tbitmapcodec.waveletscratch, buffer + 256);
    kq_bitmap_writewaveletblock(5, 5, 99);

    // A nested init of the same side takes over the new step but keeps buffer and contents, so its
    // caller must not expect a cleared block.
    ASSERT_EQ(kq_bitmap_initwavelet(16, 8), 1);
    EXPECT_EQ(ptr_tbitmapcodec.waveletcount, 2);
    EXPECT_EQ(ptr_tbitmapcodec.waveletstep, 8);
    EXPECT_EQ(ptr_tbitmapcodec.waveletexponent, 4);
    EXPECT_EQ(kq_bitmap_getwaveletbuffer(), buffer);
    EXPECT_EQ(kq_bitmap_readwaveletblock(5, 5), 99);

    kq_bitmap_resetwavelet();
    EXPECT_EQ(ptr_tbitmapcodec.waveletcount, 1);
    EXPECT_EQ(kq_bitmap_getwaveletbuffer(), buffer);
    EXPECT_EQ(kq_bitmap_readwaveletblock(5, 5), 99);
    kq_bitmap_resetwavelet();
    EXPECT_EQ(kq_bitmap_getwaveletbuffer(), nullptr);
    EXPECT_EQ(ptr_tbitmapcodec.waveletscratch, nullptr);
}

TEST_F(kq_bitmapwavelet, another_side_inside_an_open_state_is_reported_and_changes_nothing)
{
    ASSERT_EQ(kq_bitmap_initwavelet(16, 4), 1);
    uint8_t *buffer = kq_bitmap_getwaveletbuffer();
    kq_ttestcapture capture;
    {
        // The message is caught for this scope only. A refused init does not raise the count, so
        // no reset is owed for it.
        kq_testhooks hooks(capture);
        EXPECT_EQ(kq_bitmap_initwavelet(32, 8), 0);
    }
    EXPECT_NE(std::find(capture.console.begin(), capture.console.end(),
                        "Message: kq_bitmap_initwavelet() error, size differt from last init"),
              capture.console.end());
    EXPECT_EQ(ptr_tbitmapcodec.waveletcount, 1);
    EXPECT_EQ(ptr_tbitmapcodec.waveletstep, 4);
    EXPECT_EQ(ptr_tbitmapcodec.waveletexponent, 4);
    EXPECT_EQ(kq_bitmap_getwaveletbuffer(), buffer);

    // The coders that would need that side write nothing and return 0;
    // one of the open side nests.
    kq_bitmap_resetwavelet();
    kq_tbitmap *big = generated(64, 64), *small = generated(20, 20), *alpha = generated(16, 16);
    bytes out(kq_bitmap_getwaveletsize(big, 11), 0x5a);
    {
        kq_testhooks hooks(capture);
        // With side 8 open, the 64 x 64 picture is refused because its 32-pixel tiles need blocks
        // of 16. 20 x 20 uses 16-pixel tiles and blocks of 8, giving 2 * 2 tiles * 6 blocks * 64
        // bytes = 1536. Its inner init and reset cancel out, so the count is 1 again.
        ASSERT_EQ(kq_bitmap_initwavelet(8, 4), 1);
        EXPECT_EQ(kq_bitmap_converttowavelet(big, out.data(), 10), 0);
        EXPECT_EQ(kq_bitmap_converttodct(alpha, out.data(), 9), 0);
        EXPECT_EQ(out, bytes(out.size(), 0x5a));
        EXPECT_EQ(kq_bitmap_converttowavelet(small, out.data(), 10), 6 * 4 * 64);
        EXPECT_EQ(ptr_tbitmapcodec.waveletcount, 1);
        kq_bitmap_resetwavelet();
    }
}

TEST_F(kq_bitmapwavelet, sides_above_4096_are_refused_and_a_closed_state_reads_0)
{
    EXPECT_EQ(kq_bitmap_initwavelet(4097, 4), 0);
    EXPECT_EQ(ptr_tbitmapcodec.waveletcount, 0);
    EXPECT_EQ(kq_bitmap_getwaveletbuffer(), nullptr);
    kq_bitmap_writewaveletblock(0, 0, 5);
    EXPECT_EQ(kq_bitmap_readwaveletblock(0, 0), 0);
    kq_bitmap_blockconverttowavelet();
    kq_bitmap_blockconvertfromwavelet();
    kq_bitmap_resetwavelet(); // one too many: stays closed
    EXPECT_EQ(ptr_tbitmapcodec.waveletcount, 0);
    EXPECT_EQ(kq_bitmap_initwavelet(1, 4), 1);
    EXPECT_EQ(ptr_tbitmapcodec.waveletexponent, 0);
    kq_bitmap_writewaveletblock(0, 0, 77);
    // A side of 1 has no pairs to transform, so the value passes through unchanged.
    kq_bitmap_blockconverttowavelet();
    EXPECT_EQ(kq_bitmap_readwaveletblock(0, 0), 77);
    kq_bitmap_resetwavelet();
}

TEST_F(kq_bitmapwavelet, tile_side_follows_the_picture_size)
{
    struct {
        int w, h, tiles, tile;
    } cases[] = {{64, 64, 4, 32}, {48, 40, 4, 32}, {56, 64, 16, 16}, {20, 100, 14, 16}, {8, 8, 1, 16},
                 {32, 33, 2, 32}, {49, 64, 16, 16}};
    for (const auto &c : cases) {
        kq_tbitmap *p = generated(c.w, c.h);
        // Blocks have half the side of a tile. Type 10 has 6 per tile and type 11 has 10, and the
        // reported size adds 4 bytes per block. For 64 x 64 that is 4 * (6 * 16 * 16 + 24) = 6240,
        // of which 6144 are written. Partial tiles count in full, so 20 x 100 with tiles of 16
        // takes 2 * 7 = 14.
        int h = c.tile / 2;
        EXPECT_EQ(kq_bitmap_getwaveletsize(p, 10), c.tiles * (6 * h * h + 24)) << c.w << "x" << c.h;
        EXPECT_EQ(kq_bitmap_getwaveletsize(p, 11), c.tiles * (10 * h * h + 40)) << c.w << "x" << c.h;
        EXPECT_EQ(encode(p, 10).size(), size_t(c.tiles * 6 * h * h)) << c.w << "x" << c.h;
        EXPECT_EQ(encode(p, 11).size(), size_t(c.tiles * 10 * h * h)) << c.w << "x" << c.h;
    }
    kq_tbitmap *p = generated(64, 64);
    EXPECT_EQ(kq_bitmap_getwaveletsize(p, 10), 6240);
    EXPECT_EQ(encode(p, 10).size(), 6144u);
    EXPECT_EQ(kq_bitmap_getwaveletsize(p, 9), 0);
    uint8_t untouched = 0x5a;
    EXPECT_EQ(kq_bitmap_converttowavelet(p, &untouched, 8), 0);
    EXPECT_EQ(untouched, 0x5a);
}

TEST_F(kq_bitmapwavelet, flat_tile_golden_bytes)
{
    kq_tbitmap *p = picture(16, 16, 32);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            kq_bitmap_setpixel(p, x, y, 200, 255, 255, 255);
    bytes s = encode(p, 11);
    ASSERT_EQ(s.size(), 640u);
    // Y 235, Cb and Cr 128, alpha 200: each block its mean then details 128.
    const int mean[10] = {235, 235, 235, 235, 128, 128, 200, 200, 200, 200};
    // A 16-pixel tile has four 8 x 8 brightness blocks but only one block each for Cb and Cr, so
    // colour is kept at half resolution; four alpha blocks follow.
    for (int k = 0; k < 10; k++) {
        EXPECT_EQ(s[64 * k], mean[k]) << k;
        for (int n = 1; n < 64; n++)
            ASSERT_EQ(s[64 * k + n], 128) << k << " " << n;
    }
    kq_tbitmap *q = picture(16, 16, 32);
    kq_bitmap_convertfromwavelet(q, s.data(), static_cast<int>(s.size()), 11);
    int a = 0, r = 0, g = 0, b = 0;
    kq_bitmap_getpixel(q, 15, 15, &a, &r, &g, &b);
    EXPECT_EQ(a, 200);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 255);
    EXPECT_EQ(b, 255);
}

TEST_F(kq_bitmapwavelet, other_types_decode_as_11_and_10_is_opaque)
{
    kq_tbitmap *p = generated(40, 40);
    bytes s = encode(p, 11);
    kq_tbitmap *a = picture(40, 40, 32), *b = picture(40, 40, 32), *c = picture(40, 40, 32);
    kq_bitmap_convertfromwavelet(a, s.data(), static_cast<int>(s.size()), 11);
    kq_bitmap_convertfromwavelet(b, s.data(), static_cast<int>(s.size()), 3);
    EXPECT_EQ(pixels(a), pixels(b));
    // Read as type 10, a type 11 stream is split into tiles at the wrong places, so the colours
    // mean nothing here and only alpha is checked. The ints in the loop shadow the pictures a and
    // b.
    kq_bitmap_convertfromwavelet(c, s.data(), static_cast<int>(s.size()), 10);
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 40; x++) {
            int a = 0, r = 0, g = 0, b = 0;
            kq_bitmap_getpixel(c, x, y, &a, &r, &g, &b);
            ASSERT_EQ(a, 255) << x << " " << y;
        }
}

TEST_F(kq_bitmapwavelet, short_streams_decode_as_if_filled_with_128)
{
    kq_tbitmap *p = generated(50, 30);
    for (int type : {10, 11}) {
        bytes s = encode(p, type);
        // 128 is the stored form of a zero detail, so a missing detail byte adds nothing, and a
        // missing mean reads as 128 too. A cut of 0 passes an empty vector, whose data() may be
        // null, with length 0.
        for (size_t cut : {size_t(0), size_t(1), s.size() / 2, s.size() - 1}) {
            bytes head(s.begin(), s.begin() + cut);
            bytes padded = head;
            padded.resize(s.size(), 128);
            kq_tbitmap *a = picture(50, 30, 32), *b = picture(50, 30, 32);
            kq_bitmap_convertfromwavelet(a, head.data(), static_cast<int>(head.size()), type);
            kq_bitmap_convertfromwavelet(b, padded.data(), static_cast<int>(padded.size()), type);
            EXPECT_EQ(pixels(a), pixels(b)) << type << " " << cut;
        }
    }
}

} // namespace
