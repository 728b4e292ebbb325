/*
 * Checks the block transform, the stream coder for types 8 and 9, and the picture difference
 * measure; the last two tests also run the wavelet types 10 and 11. Tests of whole pictures build
 * one with flat or generated, turn it into bytes with encode, decode into a fresh picture and
 * compare stored bytes or quality. The fixture frees the pictures on its list, so a copy made
 * elsewhere has to be added by hand. The single block tests share one buffer between calls, which
 * makes the order of write, transform and read matter.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kq_bitmap.h"

namespace {

using bytes = std::vector<uint8_t>;

class kq_bitmapdct : public kq_scratchbuffertest {
protected:
    void TearDown() override
    {
        // The wavelet count is read after the pictures are gone and before the base class tears
        // down; it has to be back at 0 whether or not the test used a wavelet type.
        for (kq_tbitmap *b : pictures)
            kq_bitmap_free(b);
        EXPECT_EQ(ptr_tbitmapcodec.waveletcount, 0);
        kq_scratchbuffertest::TearDown();
    }
    // The list owns the new picture at once, so the caller must not free it, and a test that stops
    // at a failed ASSERT does not leak it.
    kq_tbitmap *picture(int w, int h, int bits)
    {
        pictures.push_back(kq_bitmap_create("dct", w, h, bits));
        return pictures.back();
    }
    kq_tbitmap *flat(int w, int h, int a, int r, int g, int b)
    {
        kq_tbitmap *p = picture(w, h, 32);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                kq_bitmap_setpixel(p, x, y, a, r, g, b);
        return p;
    }
    // Gradient in red and green, noise in blue, an alpha ramp.
    kq_tbitmap *generated(int w, int h)
    {
        kq_tbitmap *p = picture(w, h, 32);
        uint32_t seed = 12345;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                seed = seed * 1103515245u + 12345u;
                // The ramp divides by w - 1, so the width must be at least 2. At 64 columns red
                // ends at 63 * 4 = 252, and blue stays between 96 and 159.
                kq_bitmap_setpixel(p, x, y, x * 255 / (w - 1), x * 4, y * 4, 96 + ((seed >> 16) & 63));
            }
        return p;
    }
    bytes encode(kq_tbitmap *p, int type)
    {
        bytes out(kq_bitmap_getdctsize(p, type));
        out.resize(kq_bitmap_converttodct(p, out.data(), type));
        return out;
    }
    std::vector<kq_tbitmap *> pictures;
};

bytes pixels(kq_tbitmap *p)
{
    return bytes(p->picture, p->picture + p->size);
}

TEST_F(kq_bitmapdct, tables_are_the_zigzag_and_the_scaled_luminance_quantiser)
{
    const int start[10] = {0, 1, 8, 16, 9, 2, 3, 10, 17, 24};
    bool seen[64] = {};
    for (int k = 0; k < 64; k++) {
        // Asserted because the value indexes seen just below. Sixty-four entries in range without
        // a repeat form a full permutation, so no coefficient is lost or stored twice.
        ASSERT_GE(kq_bitmap_dctsort[k], 0);
        ASSERT_LT(kq_bitmap_dctsort[k], 64);
        EXPECT_FALSE(seen[kq_bitmap_dctsort[k]]) << k;
        seen[kq_bitmap_dctsort[k]] = true;
        if (k < 10) {
            EXPECT_EQ(kq_bitmap_dctsort[k], start[k]) << k;
        }
        // Neighbours in the sequence are neighbours in the block.
        if (k > 0) {
            int a = kq_bitmap_dctsort[k - 1], b = kq_bitmap_dctsort[k];
            EXPECT_LE(std::abs(a % 8 - b % 8), 1) << k;
            EXPECT_LE(std::abs(a / 8 - b / 8), 1) << k;
        }
    }
    const float row0[8] = {128, 88, 80, 128, 192, 320, 408, 488};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(kq_bitmap_dctluminancequantizer[i], row0[i]) << i;
    EXPECT_EQ(kq_bitmap_dctluminancequantizer[63], 792.0f);
}

TEST_F(kq_bitmapdct, flat_blocks_keep_only_half_their_value_rounded_away_from_zero)
{
    // dc is half the value, rounded and then held to a signed byte, and back is twice dc. 235
    // gives 117.5, stored as 118 and returned as 236; 255 gives 127.5, which rounds to 128, is
    // held at 127 and returns as 254.
    struct {
        int value, dc, back;
    } cases[] = {{235, 118, 236}, {128, 64, 128}, {16, 8, 16}, {1, 1, 2}, {0, 0, 0}, {255, 127, 254}};
    for (const auto &c : cases) {
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                kq_bitmap_writedctblock(x, y, c.value);
        kq_bitmap_blockconverttodct();
        EXPECT_EQ(kq_bitmap_getdctbuffer()[0], c.dc) << c.value;
        for (int k = 1; k < 64; k++)
            ASSERT_EQ(kq_bitmap_getdctbuffer()[k], 0) << c.value << " " << k;
        kq_bitmap_blockconvertfromdct();
        for (int n = 0; n < 64; n++)
            ASSERT_EQ(kq_bitmap_readdctblock(n % 8, n / 8), c.back) << c.value << " " << n;
    }
    // Outside the block: reads 0, writes ignored.
    kq_bitmap_writedctblock(8, 0, 7);
    kq_bitmap_writedctblock(0, -1, 7);
    EXPECT_EQ(kq_bitmap_readdctblock(8, 0), 0);
    EXPECT_EQ(kq_bitmap_readdctblock(-1, 3), 0);
    EXPECT_EQ(kq_bitmap_readdctblock(0, 0), 254);
}

TEST_F(kq_bitmapdct, coefficients_clamp_and_the_inverse_clamps_to_bytes)
{
    // A hard edge of 0 and 4000 drives coefficients past a signed byte.
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            kq_bitmap_writedctblock(x, y, x < 4 ? 0 : 40000);
    // The mean is 20000 and half of it 10000, far over 127, while the dark left half makes the
    // first horizontal coefficient strongly negative. A plain cast to a byte would keep just the
    // low bits and could turn the sign.
    kq_bitmap_blockconverttodct();
    EXPECT_EQ(kq_bitmap_getdctbuffer()[0], 127);
    EXPECT_EQ(kq_bitmap_getdctbuffer()[1], -128);
    kq_bitmap_blockconvertfromdct();
    for (int n = 0; n < 64; n++) {
        EXPECT_GE(kq_bitmap_getdctbuffer()[n], 0);
        EXPECT_LE(kq_bitmap_getdctbuffer()[n], 255);
    }
}

TEST_F(kq_bitmapdct, flat_white_macroblock_golden_bytes)
{
    kq_tbitmap *p = flat(16, 16, 255, 255, 255, 255);
    // Six blocks of one count byte and up to 64 values take 6 * 65 = 390 bytes. Type 9 adds 256
    // bytes of alpha, which gives 646.
    EXPECT_EQ(kq_bitmap_getdctsize(p, 8), 390);
    EXPECT_EQ(kq_bitmap_getdctsize(p, 9), 646);
    EXPECT_EQ(kq_bitmap_getdctsize(p, 10), 0);
    // Each pair is a count of 1 and one value: four luminance blocks of 118, half of 235 rounded
    // up, then two colour blocks of 64, half of the neutral 128.
    const bytes want = {0x01, 0x76, 0x01, 0x76, 0x01, 0x76, 0x01, 0x76, 0x01, 0x40, 0x01, 0x40};
    EXPECT_EQ(encode(p, 8), want);

    // Type 9: the same, then the alpha block: its mean and no detail.
    bytes alpha = want;
    alpha.push_back(255);
    // 128 marks no difference from the mean. This part has no count byte, so even flat alpha takes
    // its full 256 bytes.
    alpha.insert(alpha.end(), 255, 128);
    EXPECT_EQ(encode(p, 9), alpha);

    uint8_t untouched = 0x5a;
    EXPECT_EQ(kq_bitmap_converttodct(p, &untouched, 7), 0);
    EXPECT_EQ(kq_bitmap_converttodct(p, &untouched, 10), 0);
    EXPECT_EQ(untouched, 0x5a);
    EXPECT_EQ(kq_bitmap_converttodct(nullptr, &untouched, 8), 0);
}

TEST_F(kq_bitmapdct, picture_of_17_by_17_has_four_macroblocks_and_writes_only_its_pixels)
{
    kq_tbitmap *p = flat(17, 17, 255, 255, 255, 255);
    EXPECT_EQ(kq_bitmap_getdctsize(p, 8), 4 * 390);
    bytes s = encode(p, 8);
    // The 17th row and column raise the count from one macroblock to four, yet each still packs to
    // 12 bytes. The area past the edge must therefore be filled from the picture, or those blocks
    // would not be flat.
    EXPECT_EQ(s.size(), 4u * 12);
    kq_tbitmap *q = picture(17, 17, 24);
    kq_bitmap_convertfromdct(q, s.data(), static_cast<int>(s.size()), 8);
    // Y 236 back gives 255 once clamped; every pixel of the picture written.
    for (int y = 0; y < 17; y++)
        for (int x = 0; x < 17; x++)
            ASSERT_EQ(kq_bitmap_getrawpixel(q, x, y), -1) << x << " " << y;
    EXPECT_EQ(q->size, 17 * 17 * 3);
}

TEST_F(kq_bitmapdct, count_above_64_reads_64_values)
{
    kq_tbitmap *p = generated(16, 16);
    bytes s = encode(p, 8);
    ASSERT_GT(s[0], 0);
    // The first block rewritten with all 64 values, then once more with
    // its count forged to 200: the same picture.
    bytes full = {64};
    full.insert(full.end(), s.begin() + 1, s.begin() + 1 + s[0]);
    full.resize(65, 0);
    full.insert(full.end(), s.begin() + 1 + s[0], s.end());
    bytes forged = full;
    // The reader must take 64 values and go on at offset 65. Following the count of 200 would
    // swallow the next blocks and read the rest from the wrong place.
    forged[0] = 200;
    kq_tbitmap *a = picture(16, 16, 32), *b = picture(16, 16, 32), *c = picture(16, 16, 32);
    kq_bitmap_convertfromdct(a, s.data(), static_cast<int>(s.size()), 8);
    kq_bitmap_convertfromdct(b, full.data(), static_cast<int>(full.size()), 8);
    kq_bitmap_convertfromdct(c, forged.data(), static_cast<int>(forged.size()), 8);
    EXPECT_EQ(pixels(a), pixels(b));
    EXPECT_EQ(pixels(a), pixels(c));
}

TEST_F(kq_bitmapdct, short_streams_decode_as_if_zero_filled)
{
    kq_tbitmap *p = generated(40, 24);
    for (int type : {8, 9}) {
        bytes s = encode(p, type);
        for (size_t cut : {size_t(0), size_t(1), s.size() / 3, s.size() - 1}) {
            bytes head(s.begin(), s.begin() + cut);
            bytes padded = head;
            padded.resize(kq_bitmap_getdctsize(p, type), 0);
            kq_tbitmap *a = picture(40, 24, 32), *b = picture(40, 24, 32);
            kq_bitmap_convertfromdct(a, head.data(), static_cast<int>(head.size()), type);
            kq_bitmap_convertfromdct(b, padded.data(), static_cast<int>(padded.size()), type);
            EXPECT_EQ(pixels(a), pixels(b)) << type << " " << cut;
        }
    }
    // Null data or a negative length read nothing at all.
    kq_tbitmap *a = picture(8, 8, 32), *b = picture(8, 8, 32);
    bytes zeros(kq_bitmap_getdctsize(a, 9), 0);
    // Despite the length of 100, a null pointer has to count as an empty stream and give the same
    // picture as zeros.
    kq_bitmap_convertfromdct(a, nullptr, 100, 9);
    kq_bitmap_convertfromdct(b, zeros.data(), static_cast<int>(zeros.size()), 9);
    EXPECT_EQ(pixels(a), pixels(b));
}

TEST_F(kq_bitmapdct, decoders_store_each_format_as_setpixel_does)
{
    kq_tbitmap *p = flat(16, 16, 255, 255, 255, 255);
    bytes s = encode(p, 8);
    struct {
        int bits;
        int raw;
    } cases[] = {{32, -1}, {16, 0xffff}, {15, 0xffff}, {12, 0xffff}};
    for (const auto &c : cases) {
        kq_tbitmap *q = picture(16, 16, c.bits);
        kq_bitmap_convertfromdct(q, s.data(), static_cast<int>(s.size()), 8);
        EXPECT_EQ(kq_bitmap_getrawpixel(q, 15, 15), c.raw) << c.bits;
    }
    // Another type is ignored.
    kq_tbitmap *q = picture(16, 16, 32);
    kq_bitmap_convertfromdct(q, s.data(), static_cast<int>(s.size()), 10);
    EXPECT_EQ(kq_bitmap_getrawpixel(q, 3, 3), 0);
}

TEST_F(kq_bitmapdct, quality_of_a_picture_against_itself_and_the_limit)
{
    kq_tbitmap *p = generated(64, 64);
    // The result is the largest difference at a pixel, or INT_MAX once that is over the limit. A
    // limit of -1 is below even a perfect match.
    EXPECT_EQ(kq_bitmap_getquality(p, p, 0), 0);
    EXPECT_EQ(kq_bitmap_getquality(p, p, -1), INT_MAX);
    EXPECT_EQ(kq_bitmap_getquality(p, nullptr, 1000), INT_MAX);

    // One changed pixel: the centre weighs 4/16 of 64 in one channel.
    kq_tbitmap *q = kq_bitmap_copy(p);
    pictures.push_back(q);
    int a = 0, r = 0, g = 0, b = 0;
    kq_bitmap_getpixel(q, 10, 10, &a, &r, &g, &b);
    kq_bitmap_setpixel(q, 10, 10, a, r + 64, g, b);
    // Red at column 10 is 40, so adding 64 does not clip. The neighbours differ by 8 or 4 and do
    // not set the maximum, and a result equal to the limit still passes.
    EXPECT_EQ(kq_bitmap_getquality(p, q, 1000), 16);
    EXPECT_EQ(kq_bitmap_getquality(p, q, 16), 16);
    EXPECT_EQ(kq_bitmap_getquality(p, q, 15), INT_MAX);

    // The measure runs over a; b is read clamped to its own edges.
    kq_tbitmap *small = flat(2, 2, 255, 0, 0, 0), *big = flat(8, 8, 255, 0, 0, 0);
    EXPECT_EQ(kq_bitmap_getquality(small, big, 0), 0);
    EXPECT_EQ(kq_bitmap_getquality(big, small, 0), 0);
}

// The measure pixel by pixel, straight from its definition.
int slowquality(kq_tbitmap *a, kq_tbitmap *b)
{
    const int weight[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
    int worst = 0;
    for (int y = 0; y < a->sizey; y++)
        for (int x = 0; x < a->sizex; x++) {
            int s[2][4] = {};
            kq_tbitmap *p[2] = {a, b};
            for (int n = 0; n < 2; n++) {
                for (int j = 0; j < 3; j++)
                    for (int i = 0; i < 3; i++) {
                        int c[4] = {};
                        // Coordinates outside are clamped by getpixel, so edge pixels repeat
                        // outwards and b may be smaller than a.
                        kq_bitmap_getpixel(p[n], x + i - 1, y + j - 1, &c[0], &c[1], &c[2], &c[3]);
                        for (int k = 0; k < 4; k++)
                            s[n][k] += weight[j][i] * c[k];
                    }
            }
            // Each sum is shifted before the subtraction, and the measure has to round in the same
            // order: sums of 15 and 16 give 0 and 1, a difference of 1, while shifting their
            // difference would give 0.
            int e = 0;
            for (int k = 0; k < 4; k++)
                e += std::abs((s[0][k] >> 4) - (s[1][k] >> 4));
            worst = e > worst ? e : worst;
        }
    return worst;
}

TEST_F(kq_bitmapdct, quality_matches_the_kernel_over_pictures_of_other_sizes)
{
    struct {
        int aw, ah, bw, bh;
    } cases[] = {{1, 1, 1, 1}, {1, 5, 3, 2}, {17, 9, 17, 9}, {9, 17, 4, 30}, {33, 2, 40, 1}};
    for (const auto &c : cases) {
        // Made larger first and then set to size, because generated would divide by zero for a
        // picture one column wide.
        kq_tbitmap *a = generated(c.aw + 1, c.ah + 1), *b = generated(c.bw + 2, c.bh + 1);
        kq_bitmap_setsize(a, c.aw, c.ah);
        kq_bitmap_setsize(b, c.bw, c.bh);
        int want = slowquality(a, b);
        EXPECT_EQ(kq_bitmap_getquality(a, b, INT_MAX), want) << c.aw << "x" << c.ah;
        EXPECT_EQ(kq_bitmap_getquality(a, b, want), want) << c.aw << "x" << c.ah;
        if (want > 0) {
            EXPECT_EQ(kq_bitmap_getquality(a, b, want - 1), INT_MAX) << c.aw << "x" << c.ah;
        }
    }
}

TEST_F(kq_bitmapdct, round_trip_stays_within_the_recorded_quality_per_type)
{
    kq_tbitmap *p = generated(64, 64);
    // The opaque types are held to the picture without its alpha.
    kq_tbitmap *opaque = kq_bitmap_copy(p);
    pictures.push_back(opaque);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            int a = 0, r = 0, g = 0, b = 0;
            kq_bitmap_getpixel(p, x, y, &a, &r, &g, &b);
            kq_bitmap_setpixel(opaque, x, y, 255, r, g, b);
        }
    struct {
        int type;
        int length;
        int quality;
    } cases[] = {{8, 700, 31}, {9, 4796, 31}, {10, 6144, 51}, {11, 10240, 52}};
    // The length is exact, so a change in an encoder's output size shows here, while quality is an
    // upper bound. Type 9 is longer than type 8 by 256 alpha bytes for each of the 16 macroblocks:
    // 700 + 4096 = 4796.
    for (const auto &c : cases) {
        bytes s(c.type < 10 ? kq_bitmap_getdctsize(p, c.type) : kq_bitmap_getwaveletsize(p, c.type));
        int n = c.type < 10 ? kq_bitmap_converttodct(p, s.data(), c.type)
                            : kq_bitmap_converttowavelet(p, s.data(), c.type);
        EXPECT_EQ(n, c.length) << c.type;
        kq_tbitmap *q = picture(64, 64, 32);
        if (c.type < 10)
            kq_bitmap_convertfromdct(q, s.data(), n, c.type);
        else
            kq_bitmap_convertfromwavelet(q, s.data(), n, c.type);
        int quality = kq_bitmap_getquality(c.type == 8 || c.type == 10 ? opaque : p, q, INT_MAX);
        EXPECT_LE(quality, c.quality) << c.type;
    }
}

TEST_F(kq_bitmapdct, flipped_and_cut_streams_of_every_type_decode_inside_their_data)
{
    // Neither side is a multiple of 16, so damaged data also reaches blocks that hang over the
    // right and bottom edges. The decoded pixels are not compared; the test looks for crashes and
    // accesses out of bounds.
    kq_tbitmap *p = generated(37, 21);
    uint32_t seed = 4242;
    for (int type = 8; type <= 11; type++) {
        bytes s(type < 10 ? kq_bitmap_getdctsize(p, type) : kq_bitmap_getwaveletsize(p, type));
        s.resize(type < 10 ? kq_bitmap_converttodct(p, s.data(), type) : kq_bitmap_converttowavelet(p, s.data(), type));
        for (int round = 0; round < 40; round++) {
            bytes m = s;
            for (int f = 0; f < 1 + round % 5; f++) {
                seed = seed * 1103515245u + 12345u;
                m[(seed >> 8) % m.size()] ^= static_cast<uint8_t>(1 << ((seed >> 4) % 8));
            }
            seed = seed * 1103515245u + 12345u;
            // Even rounds keep the full length; odd ones are cut to between 0 and one byte less
            // than the full size, so an empty stream can occur.
            m.resize(round % 2 == 0 ? m.size() : (seed >> 8) % m.size());
            // An exact-size copy: a read past it is a sanitizer report.
            auto *exact = new uint8_t[m.size()];
            if (!m.empty())
                std::memcpy(exact, m.data(), m.size());
            kq_tbitmap *q = picture(37, 21, round % 3 == 0 ? 8 : 32);
            if (type < 10)
                kq_bitmap_convertfromdct(q, exact, static_cast<int>(m.size()), type);
            else
                kq_bitmap_convertfromwavelet(q, exact, static_cast<int>(m.size()), type);
            delete[] exact;
        }
    }
}

} // namespace
