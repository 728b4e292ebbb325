// The 8 x 8 DCT block coder and the kqtc types 8 and 9 built on it:
// 16 x 16 macroblocks of four luma and two quarter-resolution chroma
// blocks, each a count byte and that many signed coefficients; type 9
// adds the macroblock's alpha as one 16 x 16 wavelet block.
#include <climits>
#include <cstdint>
#include <cstring>

#include "kq_bitmap.h"

// Codes pictures as streams of 8 x 8 DCT blocks, decodes them and measures such streams. Encoding
// fetches a macroblock as YUV with averaged chroma, then transforms, quantizes and reorders its
// blocks and cuts trailing zeros; decoding undoes these steps and stores pixels with
// kq_bitmap_putblock. Block work goes through the one buffer in this global, so a block must be
// loaded, transformed and read out before the next, and two threads cannot code at once. Type 9
// also needs the wavelet state set up before its first macroblock and reset after its last.
kq_tbitmapcodec ptr_tbitmapcodec = {};

// Entry k is the raster index x + 8 * y of the k-th coded coefficient, low frequencies first:
// entry 3 is 16, column 0 of row 2. High frequencies, often quantized to zero, gather at the end
// where the coder can cut them. Both directions use this table, so a change makes existing streams
// unreadable.
const int32_t kq_bitmap_dctsort[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// The usual luminance table, times 8: the flowgraph's scale is left in.
const float kq_bitmap_dctluminancequantizer[64] = {
    128, 88,  80,  128, 192, 320, 408, 488, 96,  96,  112, 152, 208, 464, 480, 440,
    112, 104, 128, 192, 320, 456, 552, 448, 112, 136, 176, 232, 408, 696, 640, 496,
    144, 176, 296, 448, 544, 872, 824, 616, 192, 280, 440, 512, 648, 832, 904, 736,
    392, 512, 624, 696, 824, 968, 960, 808, 576, 736, 760, 784, 896, 800, 824, 792,
};

namespace {

constexpr int kq_bitmapdct_macroside = 16;
constexpr int kq_bitmapdct_alphaside = 16;
// Given to kq_bitmap_initwavelet when encoding only; the decoder passes 0.
constexpr int kq_bitmapdct_alphastep = 8;
// The longest block: a count byte and 64 coefficients. A macroblock thus takes up to 390 bytes, or
// 646 with alpha.
constexpr int kq_bitmapdct_blockbytes = 65;
constexpr int kq_bitmapdct_macrobytes = 6 * kq_bitmapdct_blockbytes;
constexpr int kq_bitmapdct_alphabytes = kq_bitmapdct_alphaside * kq_bitmapdct_alphaside;

// One pass of the forward flowgraph over eight values stride apart.
void kq_bitmapdct_forward1d(float *d, int stride)
{
    // All eight inputs are loaded before the first store, so the pass can work in place.
    float d0 = d[0], d1 = d[stride], d2 = d[2 * stride], d3 = d[3 * stride];
    float d4 = d[4 * stride], d5 = d[5 * stride], d6 = d[6 * stride], d7 = d[7 * stride];
    // Sums of mirrored inputs feed the even frequencies, differences the odd ones.
    float t0 = d0 + d7, t7 = d0 - d7, t1 = d1 + d6, t6 = d1 - d6;
    float t2 = d2 + d5, t5 = d2 - d5, t3 = d3 + d4, t4 = d3 - d4;

    float p = t0 + t3, q = t0 - t3, r = t1 + t2, s = t1 - t2;
    // Outputs are left unnormalized: a flat row of value c gives 8c here, and 64c once the columns
    // are done. The quantizer table and the inverse's final 1/64 account for that.
    d[0] = p + r;
    d[4 * stride] = p - r;
    float z1 = (s + q) * 0.707106781f;
    d[2 * stride] = q + z1;
    d[6 * stride] = q - z1;

    p = t4 + t5;
    r = t5 + t6;
    s = t6 + t7;
    // Shared by z2 and z4, which saves a multiplication in the odd half.
    float z5 = (p - s) * 0.382683433f;
    float z2 = 0.541196100f * p + z5;
    float z4 = 1.306562965f * s + z5;
    float z3 = r * 0.707106781f;
    float z11 = t7 + z3, z13 = t7 - z3;
    d[5 * stride] = z13 + z2;
    d[3 * stride] = z13 - z2;
    d[1 * stride] = z11 + z4;
    d[7 * stride] = z11 - z4;
}

// Undoes the forward pass for dequantized input. The scale is a parameter so that the whole
// normalization can be applied in the second pass.
void kq_bitmapdct_inverse1d(float *d, int stride, float scale)
{
    float i0 = d[0], i1 = d[stride], i2 = d[2 * stride], i3 = d[3 * stride];
    float i4 = d[4 * stride], i5 = d[5 * stride], i6 = d[6 * stride], i7 = d[7 * stride];
    float p = i0 + i4, q = i0 - i4, s = i2 + i6;
    float r = (i2 - i6) * 1.414213562f - s;
    float e0 = p + s, e3 = p - s, e1 = q + r, e2 = q - r;

    float z13 = i5 + i3, z10 = i5 - i3, z11 = i1 + i7, z12 = i1 - i7;
    float o7 = z11 + z13;
    float o11 = (z11 - z13) * 1.414213562f;
    float z5 = (z10 + z12) * 1.847759065f;
    float o10 = 1.082392200f * z12 - z5;
    float o12 = -2.613125930f * z10 + z5;
    float o6 = o12 - o7, o5 = o11 - o6, o4 = o10 + o5;
    // Mirrored outputs share one even and one odd term, as sum and difference.
    d[0] = (e0 + o7) * scale;
    d[7 * stride] = (e0 - o7) * scale;
    d[1 * stride] = (e1 + o6) * scale;
    d[6 * stride] = (e1 - o6) * scale;
    d[2 * stride] = (e2 + o5) * scale;
    d[5 * stride] = (e2 - o5) * scale;
    d[4 * stride] = (e3 + o4) * scale;
    d[3 * stride] = (e3 - o4) * scale;
}

int kq_bitmapdct_clamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// One decoded macroblock: luma and alpha at full resolution in rows of 16, chroma in 8 x 8 with
// one sample for 2 x 2 pixels.
struct kq_tbitmapdctmacro {
    int y[kq_bitmapdct_macroside * kq_bitmapdct_macroside];
    int cb[64], cr[64];
    int a[kq_bitmapdct_macroside * kq_bitmapdct_macroside];
};

// The macroblock's samples, positions outside the picture at its edge.
void kq_bitmapdct_fetch(kq_tbitmap *bitmap, int mx, int my, kq_tbitmapdctmacro &m)
{
    // Full-resolution chroma is needed only until it is averaged below.
    int u[kq_bitmapdct_macroside * kq_bitmapdct_macroside];
    int v[kq_bitmapdct_macroside * kq_bitmapdct_macroside];
    for (int j = 0; j < kq_bitmapdct_macroside; j++)
        for (int i = 0; i < kq_bitmapdct_macroside; i++) {
            int a = 0, r = 0, g = 0, b = 0;
            kq_bitmap_getpixel(bitmap, mx + i, my + j, &a, &r, &g, &b);
            int n = i + kq_bitmapdct_macroside * j;
            kq_bitmap_pixelconvertrgbtoyuv(r, g, b, &m.y[n], &u[n], &v[n]);
            m.a[n] = a;
        }
    for (int j = 0; j < 8; j++)
        for (int i = 0; i < 8; i++) {
            // The top left of a 2 x 2 group: i = 1, j = 1 gives 34, so samples 34, 35, 50 and 51
            // are averaged, rounding down.
            int n = 2 * i + kq_bitmapdct_macroside * 2 * j;
            m.cb[i + 8 * j] = (u[n] + u[n + 1] + u[n + 16] + u[n + 17]) >> 2;
            m.cr[i + 8 * j] = (v[n] + v[n + 1] + v[n + 16] + v[n + 17]) >> 2;
        }
}

// Codes one 8 x 8 block of samples (stride apart per row) at out.
int kq_bitmapdct_encodeblock(const int *samples, int stride, uint8_t *out)
{
    // The samples go into the shared buffer, which the transform overwrites with quantized
    // coefficients in coded order.
    int32_t *buf = ptr_tbitmapcodec.dct;
    for (int j = 0; j < 8; j++)
        for (int i = 0; i < 8; i++)
            buf[i + 8 * j] = samples[i + stride * j];
    kq_bitmap_blockconverttodct();
    int n = 64;
    // n ends one past the last non-zero coefficient; an all-zero block is coded as the single byte
    // 0.
    while (n > 0 && buf[n - 1] == 0)
        n--;
    out[0] = static_cast<uint8_t>(n);
    // The transform has clamped the values to -128 to 127, so a byte holds them: -1 is stored as
    // 255 and the decoder's int8_t cast brings it back.
    for (int k = 0; k < n; k++)
        out[1 + k] = static_cast<uint8_t>(buf[k]);
    return 1 + n;
}

// Reads only inside its data: past the end every byte is fill.
struct kq_tbitmapreader {
    const uint8_t *data;
    int length;
    int at;
    uint8_t fill;
    // The position stops at length, so with a fill of 0 a truncated stream goes on as empty
    // blocks.
    uint8_t next() { return at < length ? data[at++] : fill; }
};

void kq_bitmapdct_decodeblock(kq_tbitmapreader &in, int *samples, int stride)
{
    int32_t *buf = ptr_tbitmapcodec.dct;
    int n = in.next();
    // A count above 64 is taken as 64, the same rule as in kq_bitmap_getdctstreamsize, so both
    // step through a stream alike.
    n = n > 64 ? 64 : n;
    // All 64 places are written, or coefficients of the previous block would remain in the shared
    // buffer.
    for (int k = 0; k < 64; k++)
        buf[k] = k < n ? static_cast<int8_t>(in.next()) : 0;
    kq_bitmap_blockconvertfromdct();
    for (int j = 0; j < 8; j++)
        for (int i = 0; i < 8; i++)
            samples[i + stride * j] = buf[i + 8 * j];
}

int64_t kq_bitmapdct_nbmacro(const kq_tbitmap *bitmap)
{
    // Rounds up to whole macroblocks: a width of 17 gives 32 >> 4 = 2, a width of 16 gives 1.
    // Widening first keeps the + 15 from overflowing.
    int64_t bx = (static_cast<int64_t>(bitmap->sizex) + 15) >> 4;
    int64_t by = (static_cast<int64_t>(bitmap->sizey) + 15) >> 4;
    return bx * by;
}

} // namespace

// Outside coordinates read as 0, and the write below ignores them. After
// kq_bitmap_blockconverttodct, x + 8 * y is a place in the coded order, not a frequency position.
int kq_bitmap_readdctblock(int x, int y)
{
    if (x < 0 || x > 7 || y < 0 || y > 7)
        return 0;
    return ptr_tbitmapcodec.dct[x + 8 * y];
}

void kq_bitmap_writedctblock(int x, int y, int value)
{
    if (x < 0 || x > 7 || y < 0 || y > 7)
        return;
    ptr_tbitmapcodec.dct[x + 8 * y] = value;
}

// Hands out the shared buffer itself, so its contents change with the next block coded or decoded.
int32_t *kq_bitmap_getdctbuffer()
{
    return ptr_tbitmapcodec.dct;
}

// Replaces raster samples in the shared buffer with quantized coefficients in coded order. The
// work is done in w, since reordering within the buffer would overwrite values still to be read.
void kq_bitmap_blockconverttodct()
{
    int32_t *buf = ptr_tbitmapcodec.dct;
    float w[64];
    for (int n = 0; n < 64; n++)
        w[n] = static_cast<float>(buf[n]);
    for (int row = 0; row < 8; row++)
        kq_bitmapdct_forward1d(w + 8 * row, 1);
    for (int col = 0; col < 8; col++)
        kq_bitmapdct_forward1d(w + col, 8);
    for (int k = 0; k < 64; k++) {
        int n = kq_bitmap_dctsort[k];
        // Samples are not centred on zero: a flat block of 128 has 8192 / 128 = 64 in first place,
        // a flat 255 has 127.5, which rounds to 128 and is clamped to 127.
        float q = w[n] / kq_bitmap_dctluminancequantizer[n];
        // The cast truncates toward zero, so half is added away from zero: 2.5 becomes 3 and -2.5
        // becomes -3.
        q = q > 0.0f ? q + 0.5f : q - 0.5f;
        buf[k] = kq_bitmapdct_clamp(static_cast<int>(q), -128, 127);
    }
}

void kq_bitmap_blockconvertfromdct()
{
    int32_t *buf = ptr_tbitmapcodec.dct;
    float w[64];
    for (int k = 0; k < 64; k++) {
        int n = kq_bitmap_dctsort[k];
        // Moves coefficient k back to its raster place and multiplies by the step the encoder
        // divided by.
        w[n] = static_cast<float>(buf[k]) * kq_bitmap_dctluminancequantizer[n];
    }
    for (int col = 0; col < 8; col++)
        kq_bitmapdct_inverse1d(w + col, 8, 1.0f);
    // 0.015625 is 1/64, the gain of both forward passes. A lone first coefficient of 64 gives 64 *
    // 128 / 64 = 128 in every sample.
    for (int row = 0; row < 8; row++)
        kq_bitmapdct_inverse1d(w + 8 * row, 1, 0.015625f);
    for (int n = 0; n < 64; n++) {
        // Far outside the int range only for forged coefficients; clamp first.
        float v = w[n] < 0.0f ? 0.0f : (w[n] > 255.0f ? 255.0f : w[n]);
        buf[n] = static_cast<int>(v);
    }
}

// An upper bound with every block at full length: 20 x 16 pixels make two macroblocks, 780 bytes
// for type 8 and 1292 for type 9. 0 means a null bitmap, another type, no macroblocks or a size
// beyond int, and the other functions take it as a refusal.
int kq_bitmap_getdctsize(kq_tbitmap *bitmap, int type)
{
    if (bitmap == nullptr || (type != 8 && type != 9))
        return 0;
    int64_t size = kq_bitmapdct_nbmacro(bitmap) *
                   (kq_bitmapdct_macrobytes + (type == 9 ? kq_bitmapdct_alphabytes : 0));
    return size > INT_MAX ? 0 : static_cast<int>(size);
}

int kq_bitmap_getdctstreamsize(kq_tbitmap *bitmap, const uint8_t *data, int length, int type)
{
    if (kq_bitmap_getdctsize(bitmap, type) == 0)
        return -1;
    const int64_t alpha = type == 9 ? kq_bitmapdct_alphabytes : 0;
    const int64_t nbmacro = kq_bitmapdct_nbmacro(bitmap);
    // Without data the answer is the shortest possible stream, with empty blocks throughout: 12
    // bytes for 20 x 16 pixels at type 8, 524 at type 9.
    if (data == nullptr)
        return static_cast<int>(nbmacro * (6 + alpha));
    if (length < 0)
        return -1;
    // Every block costs its count byte at least.
    if (nbmacro * (6 + alpha) > length)
        return -1;
    int64_t at = 0;
    for (int64_t k = 0; k < nbmacro; k++) {
        for (int q = 0; q < 6; q++) {
            // Tested before the count byte is read. The skips below may pass the end, which is
            // caught here for the next block or by the final comparison.
            if (at >= length)
                return -1;
            int n = data[at];
            at += 1 + (n > 64 ? 64 : n);
        }
        at += alpha;
    }
    return at <= length ? static_cast<int>(at) : -1;
}

// Writes without a bound, so out must have room for kq_bitmap_getdctsize bytes. Returns the bytes
// used, usually fewer, or 0 when refused.
int kq_bitmap_converttodct(kq_tbitmap *bitmap, uint8_t *out, int type)
{
    if (out == nullptr || kq_bitmap_getdctsize(bitmap, type) == 0)
        return 0;
    bool alpha = type == 9;
    if (alpha && !kq_bitmap_initwavelet(kq_bitmapdct_alphaside, kq_bitmapdct_alphastep))
        return 0;
    uint8_t *p = out;
    kq_tbitmapdctmacro m;
    for (int my = 0; my < bitmap->sizey; my += kq_bitmapdct_macroside)
        for (int mx = 0; mx < bitmap->sizex; mx += kq_bitmapdct_macroside) {
            kq_bitmapdct_fetch(bitmap, mx, my, m);
            // The four luma quadrants, left to right and top to bottom, start at samples 0, 8, 128
            // and 136.
            for (int q = 0; q < 4; q++)
                p += kq_bitmapdct_encodeblock(m.y + (q & 1) * 8 + (q >> 1) * 8 * kq_bitmapdct_macroside,
                                              kq_bitmapdct_macroside, p);
            p += kq_bitmapdct_encodeblock(m.cb, 8, p);
            p += kq_bitmapdct_encodeblock(m.cr, 8, p);
            if (alpha) {
                // The alpha is transformed in place in the shared wavelet block and copied whole,
                // so unlike the DCT blocks it has a fixed 256 bytes.
                uint8_t *w = ptr_tbitmapcodec.waveletblock;
                for (int n = 0; n < kq_bitmapdct_alphabytes; n++)
                    w[n] = static_cast<uint8_t>(m.a[n]);
                kq_bitmap_blockconverttowavelet();
                std::memcpy(p, w, kq_bitmapdct_alphabytes);
                p += kq_bitmapdct_alphabytes;
            }
        }
    if (alpha)
        kq_bitmap_resetwavelet();
    return static_cast<int>(p - out);
}

void kq_bitmap_convertfromdct(kq_tbitmap *bitmap, const uint8_t *data, int length, int type)
{
    if (kq_bitmap_getdctsize(bitmap, type) == 0)
        return;
    bool alpha = type == 9;
    if (alpha && !kq_bitmap_initwavelet(kq_bitmapdct_alphaside, 0))
        return;
    // kq_bitmap_decrunchtc marks its bitmap raw before it calls here, so decoding does not start
    // another unpacking.
    if (bitmap->crunch != kq_bitmap_crunchraw)
        kq_bitmap_decrunch(bitmap);
    // Null data or a negative length becomes an empty stream, whose bytes all read as 0.
    kq_tbitmapreader in{data, data == nullptr || length < 0 ? 0 : length, 0, 0};
    kq_tbitmapdctmacro m;
    // Type 8 carries no alpha and never changes these values, so its pixels come out opaque; type
    // 9 overwrites them for each macroblock.
    for (int n = 0; n < kq_bitmapdct_alphabytes; n++)
        m.a[n] = 255;
    for (int my = 0; my < bitmap->sizey; my += kq_bitmapdct_macroside)
        for (int mx = 0; mx < bitmap->sizex; mx += kq_bitmapdct_macroside) {
            for (int q = 0; q < 4; q++)
                kq_bitmapdct_decodeblock(in, m.y + (q & 1) * 8 + (q >> 1) * 8 * kq_bitmapdct_macroside,
                                         kq_bitmapdct_macroside);
            kq_bitmapdct_decodeblock(in, m.cb, 8);
            kq_bitmapdct_decodeblock(in, m.cr, 8);
            if (alpha) {
                uint8_t *w = ptr_tbitmapcodec.waveletblock;
                for (int n = 0; n < kq_bitmapdct_alphabytes; n++)
                    w[n] = in.next();
                kq_bitmap_blockconvertfromwavelet();
                for (int n = 0; n < kq_bitmapdct_alphabytes; n++)
                    m.a[n] = w[n];
            }
            // Blocks are decoded whole to keep the stream in step, but only the part inside the
            // picture is stored: at width 20 the second macroblock gives 4 columns.
            int w = bitmap->sizex - mx < kq_bitmapdct_macroside ? bitmap->sizex - mx : kq_bitmapdct_macroside;
            int h = bitmap->sizey - my < kq_bitmapdct_macroside ? bitmap->sizey - my : kq_bitmapdct_macroside;
            // Rows stay 16 pixels apart even when w is smaller, matching the row length passed to
            // kq_bitmap_putblock.
            uint8_t argb[kq_bitmapdct_macroside * kq_bitmapdct_macroside * 4];
            for (int j = 0; j < h; j++)
                for (int i = 0; i < w; i++) {
                    // Four pixels share a chroma sample: i = 5, j = 3 uses 2 + 8 * 1 = 10.
                    int c = (i >> 1) + 8 * (j >> 1);
                    int r = 0, g = 0, b = 0;
                    int n = i + kq_bitmapdct_macroside * j;
                    kq_bitmap_pixelconvertyuvtorgb(m.y[n], m.cb[c], m.cr[c], &r, &g, &b);
                    uint8_t *q = argb + 4 * n;
                    q[0] = static_cast<uint8_t>(m.a[n]);
                    q[1] = static_cast<uint8_t>(r);
                    q[2] = static_cast<uint8_t>(g);
                    q[3] = static_cast<uint8_t>(b);
                }
            kq_bitmap_putblock(bitmap, mx, my, w, h, argb, kq_bitmapdct_macroside);
        }
    if (alpha)
        kq_bitmap_resetwavelet();
}
