// The wavelet block coder (average/detail lifting over a square block of
// bytes, details quantised towards 128) and the kqtc types 10 and 11:
// square tiles of four luma quarters, two half-resolution chroma blocks
// and, for 11, four alpha quarters.
#include <climits>
#include <cstdint>
#include <cstring>

#include "kq_bitmap.h"
#include "kq_scratchbuffer.h"
#include "kq_sys.h"

namespace {

// Turns a bitmap into a run of coefficient blocks and back, one tile at a time from left to right
// and top to bottom. Both directions derive the tile side from the bitmap's size, claim the shared
// block and scratch area in ptr_tbitmapcodec, pass each sub-block through the in-place transform,
// and release the claim at the end. The claim is counted, so each successful init needs one reset,
// and nested users must agree on the block side. Tile choice, block order and transform order have
// to match in the encoder and the decoder, because nothing in the data records them.
constexpr char kq_bitmapwavelet_source[] = "kq_bitmapwavelet";
// The step halves after each round down to 1: a 16-wide block uses 4, 2, 1, 1.
constexpr int kq_bitmapwavelet_step = 4;

int kq_bitmapwavelet_side()
{
    return 1 << ptr_tbitmapcodec.waveletexponent;
}

uint8_t kq_bitmapwavelet_clamp(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Even sample e, odd o: the average goes to *low, the detail code is returned.
uint8_t kq_bitmapwavelet_lift(int e, int o, int q, uint8_t *low)
{
    // With e = 10, o = 21 and q = 4, the average is 15 and d is 134, coded as 132. Decoding gives
    // 11 and 19. With q = 1 it gives 9 and 21, as the halved average drops the odd unit.
    int l = (e + o) >> 1;
    int d = o - l + 128;
    // Both branches round towards 128, so small details vanish: at q = 4, 134 becomes 132 and 122
    // becomes 124.
    int c = d > 127 ? q * ((d - 128) / q) + 128 : 128 - q * ((128 - d) / q);
    *low = static_cast<uint8_t>(l);
    // 0 then 255 would code 256, which a byte cannot hold.
    return static_cast<uint8_t>(c > 255 ? 255 : c);
}

// Tile side: 32 only when both sides hold whole 32-tiles up to a half one.
int kq_bitmapwavelet_tile(const kq_tbitmap *bitmap)
{
    int w = bitmap->sizex, h = bitmap->sizey;
    // 100 x 70 leaves remainders 4 and 6 and gets 32; 60 x 64 leaves 28 across and gets 16.
    // Changing this rule makes existing data undecodable.
    return w >= 32 && h >= 32 && w % 32 <= 16 && h % 32 <= 16 ? 32 : 16;
}

int64_t kq_bitmapwavelet_nbtile(const kq_tbitmap *bitmap, int t)
{
    // Partial tiles count as whole ones: 100 x 70 at 32 gives 4 * 3 = 12. The widening comes
    // before the addition and the product, so neither overflows an int.
    return ((static_cast<int64_t>(bitmap->sizex) + t - 1) / t) * ((static_cast<int64_t>(bitmap->sizey) + t - 1) / t);
}

} // namespace

int kq_bitmap_initwavelet(int side, int step)
{
    kq_tbitmapcodec &c = ptr_tbitmapcodec;
    if (side > kq_bitmap_waveletmaxside)
        return 0;
    int exponent = 0;
    // Rounds the side up to a power of two, so 16 gives 4 and 20 gives 5; the accessors can then
    // index rows by shifting.
    while ((1 << exponent) < side)
        exponent++;
    if (c.waveletcount > 0) {
        if (exponent != c.waveletexponent) {
            kq_sys_interrupt("kq_bitmap_initwavelet() error, size differt from last init", kq_bitmapwavelet_source,
                             __LINE__);
            return 0;
        }
        c.waveletcount++;
        // A nested init shares the existing buffer but replaces the step, and the matching reset
        // does not restore the earlier one.
        c.waveletstep = step;
        return 1;
    }
    int area = 1 << (2 * exponent);
    // One allocation serves both areas: the block takes the first area bytes and the scratch
    // starts right after it.
    auto *buffer = static_cast<uint8_t *>(kq_scratchbuffer_alloc(6 * area));
    if (buffer == nullptr)
        return 0;
    c.waveletcount = 1;
    c.waveletexponent = exponent;
    c.waveletstep = step;
    c.waveletblock = buffer;
    c.waveletscratch = buffer + area;
    return 1;
}

void kq_bitmap_resetwavelet()
{
    kq_tbitmapcodec &c = ptr_tbitmapcodec;
    // Buffers stay until the reset that matches the first init.
    c.waveletcount--;
    if (c.waveletcount > 0)
        return;
    c.waveletcount = 0;
    // This also frees the scratch area, which lies in the same allocation.
    kq_scratchbuffer_dealloc(c.waveletblock);
    c.waveletblock = nullptr;
    c.waveletscratch = nullptr;
}

int kq_bitmap_readwaveletblock(int x, int y)
{
    const kq_tbitmapcodec &c = ptr_tbitmapcodec;
    int side = kq_bitmapwavelet_side();
    // The exponent keeps its old value after a release, so the range test alone would not catch a
    // missing buffer.
    if (c.waveletblock == nullptr || x < 0 || x >= side || y < 0 || y >= side)
        return 0;
    return c.waveletblock[x + (y << c.waveletexponent)];
}

void kq_bitmap_writewaveletblock(int x, int y, int value)
{
    kq_tbitmapcodec &c = ptr_tbitmapcodec;
    int side = kq_bitmapwavelet_side();
    if (c.waveletblock == nullptr || x < 0 || x >= side || y < 0 || y >= side)
        return;
    // The value wraps modulo 256 rather than clamping: 256 stores 0 and -1 stores 255.
    c.waveletblock[x + (y << c.waveletexponent)] = static_cast<uint8_t>(value);
}

uint8_t *kq_bitmap_getwaveletbuffer()
{
    return ptr_tbitmapcodec.waveletblock;
}

void kq_bitmap_blockconverttowavelet()
{
    kq_tbitmapcodec &c = ptr_tbitmapcodec;
    if (c.waveletblock == nullptr)
        return;
    uint8_t *blk = c.waveletblock, *scr = c.waveletscratch;
    int e = c.waveletexponent;
    // A step below 1 would make the lift divide by zero.
    int q = c.waveletstep < 1 ? 1 : c.waveletstep;
    // Each round sends rows from block to scratch, then columns from scratch back to block, so
    // neither pass overwrites samples it still has to read. The averages end in the top-left
    // quarter, which the next round splits again, until blk[0] holds the overall average. Rows
    // keep the full block's stride in every round.
    for (int n = 1 << e; n >= 2; n >>= 1) {
        int h = n >> 1;
        for (int y = 0; y < n; y++) {
            const uint8_t *src = blk + (y << e);
            uint8_t *dst = scr + (y << e);
            for (int i = 0; i < h; i++)
                dst[h + i] = kq_bitmapwavelet_lift(src[2 * i], src[2 * i + 1], q, dst + i);
        }
        for (int x = 0; x < n; x++)
            for (int i = 0; i < h; i++)
                blk[x + ((h + i) << e)] = kq_bitmapwavelet_lift(scr[x + ((2 * i) << e)], scr[x + ((2 * i + 1) << e)],
                                                                q, blk + x + (i << e));
        // Coarser rounds get a finer step, as their errors spread over more pixels.
        q = q > 1 ? q >> 1 : 1;
    }
}

void kq_bitmap_blockconvertfromwavelet()
{
    kq_tbitmapcodec &c = ptr_tbitmapcodec;
    if (c.waveletblock == nullptr)
        return;
    uint8_t *blk = c.waveletblock, *scr = c.waveletscratch;
    int e = c.waveletexponent;
    // Undoes the rounds from the smallest up, columns before rows, the reverse of the forward
    // order. The step is not needed, since the codes already hold the quantised details.
    for (int n = 2; n <= (1 << e); n <<= 1) {
        int h = n >> 1;
        for (int x = 0; x < n; x++)
            for (int i = 0; i < h; i++) {
                int low = blk[x + (i << e)], d = blk[x + ((h + i) << e)] - 128;
                // Quantised averages and details can leave the byte range: 250 with a detail of 10
                // gives 260, held at 255.
                scr[x + ((2 * i) << e)] = kq_bitmapwavelet_clamp(low - d);
                scr[x + ((2 * i + 1) << e)] = kq_bitmapwavelet_clamp(low + d);
            }
        for (int y = 0; y < n; y++) {
            const uint8_t *src = scr + (y << e);
            uint8_t *dst = blk + (y << e);
            for (int i = 0; i < h; i++) {
                int low = src[i], d = src[h + i] - 128;
                dst[2 * i] = kq_bitmapwavelet_clamp(low - d);
                dst[2 * i + 1] = kq_bitmapwavelet_clamp(low + d);
            }
        }
    }
}

int kq_bitmap_getwaveletsize(kq_tbitmap *bitmap, int type)
{
    if (bitmap == nullptr || (type != 10 && type != 11))
        return 0;
    int t = kq_bitmapwavelet_tile(bitmap), h = t / 2;
    // Allows four bytes per block beyond its coefficients: a 32 x 32 bitmap of type 10 gives 6 *
    // 260 = 1560, while its coefficients take 1536.
    int64_t perblock = static_cast<int64_t>(h) * h + 4;
    int64_t size = kq_bitmapwavelet_nbtile(bitmap, t) * perblock * (type == 10 ? 6 : 10);
    // Zero doubles as the failure answer, and the callers here stop on it.
    return size > INT_MAX ? 0 : static_cast<int>(size);
}

int kq_bitmap_getwaveletstreamsize(kq_tbitmap *bitmap, int type)
{
    if (kq_bitmap_getwaveletsize(bitmap, type) == 0)
        return 0;
    int t = kq_bitmapwavelet_tile(bitmap), h = t / 2;
    // The cast fits because the larger size above already fitted an int.
    return static_cast<int>(kq_bitmapwavelet_nbtile(bitmap, t) * h * h * (type == 10 ? 6 : 10));
}

int kq_bitmap_converttowavelet(kq_tbitmap *bitmap, uint8_t *out, int type)
{
    if (out == nullptr || kq_bitmap_getwaveletsize(bitmap, type) == 0)
        return 0;
    int t = kq_bitmapwavelet_tile(bitmap), h = t / 2, area = h * h;
    if (!kq_bitmap_initwavelet(h, kq_bitmapwavelet_step))
        return 0;
    int nbblock = type == 10 ? 6 : 10;
    uint8_t *blk = ptr_tbitmapcodec.waveletblock;
    uint8_t *p = out;
    // One tile's planes: a, Y, Cb, Cr at full resolution.
    uint8_t plane[4][32 * 32];
    for (int ty = 0; ty < bitmap->sizey; ty += t)
        for (int tx = 0; tx < bitmap->sizex; tx += t) {
            // Edge tiles are read at full size, so coordinates may pass the right and bottom
            // sides; the output is whole tiles.
            for (int j = 0; j < t; j++)
                for (int i = 0; i < t; i++) {
                    int a = 0, r = 0, g = 0, b = 0, y = 0, u = 0, v = 0;
                    kq_bitmap_getpixel(bitmap, tx + i, ty + j, &a, &r, &g, &b);
                    kq_bitmap_pixelconvertrgbtoyuv(r, g, b, &y, &u, &v);
                    int n = i + t * j;
                    plane[0][n] = static_cast<uint8_t>(a);
                    plane[1][n] = static_cast<uint8_t>(y);
                    plane[2][n] = static_cast<uint8_t>(u);
                    plane[3][n] = static_cast<uint8_t>(v);
                }
            for (int k = 0; k < nbblock; k++) {
                // Blocks 0-3 luma quarters, 4 and 5 chroma, 6-9 alpha quarters.
                if (k == 4 || k == 5) {
                    // k = 4 picks plane 2 and k = 5 plane 3.
                    const uint8_t *s = plane[k - 2];
                    for (int j = 0; j < h; j++)
                        for (int i = 0; i < h; i++) {
                            // Top-left of the 2 x 2 pixels averaged into one chroma sample: with t
                            // = 32, sample (3, 2) starts at 6 + 128 = 134.
                            int n = 2 * i + t * 2 * j;
                            blk[i + h * j] = static_cast<uint8_t>((s[n] + s[n + 1] + s[n + t] + s[n + t + 1]) >> 2);
                        }
                } else {
                    int quarter = k < 4 ? k : k - 6;
                    // Bit 0 of the quarter moves right by h, bit 1 down by h rows: quarter 3 at t
                    // = 32 starts at 16 + 512 = 528.
                    const uint8_t *s = plane[k < 4 ? 1 : 0] + (quarter & 1) * h + (quarter >> 1) * h * t;
                    for (int j = 0; j < h; j++)
                        std::memcpy(blk + h * j, s + t * j, h);
                }
                kq_bitmap_blockconverttowavelet();
                std::memcpy(p, blk, area);
                p += area;
            }
        }
    kq_bitmap_resetwavelet();
    // Equals what kq_bitmap_getwaveletstreamsize returns for the same bitmap and type.
    return static_cast<int>(p - out);
}

void kq_bitmap_convertfromwavelet(kq_tbitmap *bitmap, const uint8_t *data, int length, int type)
{
    if (bitmap == nullptr)
        return;
    // Unlike the size functions, any type but 10 is read as 11.
    type = type == 10 ? 10 : 11;
    if (kq_bitmap_getwaveletsize(bitmap, type) == 0)
        return;
    int t = kq_bitmapwavelet_tile(bitmap), h = t / 2, area = h * h;
    if (!kq_bitmap_initwavelet(h, 0))
        return;
    if (bitmap->crunch != kq_bitmap_crunchraw)
        kq_bitmap_decrunch(bitmap);
    auto *planes = static_cast<uint8_t *>(kq_scratchbuffer_alloc(2 * t * t + 2 * area));
    if (planes == nullptr) {
        kq_bitmap_resetwavelet();
        return;
    }
    uint8_t *pa = planes, *py = planes + t * t, *pu = py + t * t, *pv = pu + area;
    // Type 10 has no alpha blocks to overwrite this, so its pixels stay opaque.
    std::memset(pa, 255, t * t);
    int nbblock = type == 10 ? 6 : 10;
    int64_t at = 0, end = data == nullptr || length < 0 ? 0 : length;
    uint8_t *blk = ptr_tbitmapcodec.waveletblock;
    uint8_t argb[32 * 32 * 4];
    for (int ty = 0; ty < bitmap->sizey; ty += t)
        for (int tx = 0; tx < bitmap->sizex; tx += t) {
            for (int k = 0; k < nbblock; k++) {
                // Codes past the data mean no detail.
                int have = static_cast<int>(at >= end ? 0 : (end - at < area ? end - at : area));
                if (have > 0)
                    std::memcpy(blk, data + at, have);
                std::memset(blk + have, 128, area - have);
                // Moves on by a whole block even past the end, in 64 bits, so later blocks also
                // find nothing left.
                at += area;
                kq_bitmap_blockconvertfromwavelet();
                if (k == 4 || k == 5) {
                    std::memcpy(k == 4 ? pu : pv, blk, area);
                    continue;
                }
                int quarter = k < 4 ? k : k - 6;
                uint8_t *d = (k < 4 ? py : pa) + (quarter & 1) * h + (quarter >> 1) * h * t;
                for (int j = 0; j < h; j++)
                    std::memcpy(d + t * j, blk + h * j, h);
            }
            // The decoded tile is cut to the bitmap here, dropping the padding of edge tiles.
            int w = bitmap->sizex - tx < t ? bitmap->sizex - tx : t;
            int hh = bitmap->sizey - ty < t ? bitmap->sizey - ty : t;
            for (int j = 0; j < hh; j++)
                for (int i = 0; i < w; i++) {
                    // Four pixels share a chroma sample: at h = 16, pixel (5, 3) reads 2 + 16 =
                    // 18.
                    int n = i + t * j, c = (i >> 1) + h * (j >> 1);
                    int r = 0, g = 0, b = 0;
                    kq_bitmap_pixelconvertyuvtorgb(py[n], pu[c], pv[c], &r, &g, &b);
                    // Rows stay t pixels apart even in a narrowed tile, which is why t is passed
                    // to kq_bitmap_putblock.
                    uint8_t *q = argb + 4 * n;
                    q[0] = pa[n];
                    q[1] = static_cast<uint8_t>(r);
                    q[2] = static_cast<uint8_t>(g);
                    q[3] = static_cast<uint8_t>(b);
                }
            kq_bitmap_putblock(bitmap, tx, ty, w, hh, argb, t);
        }
    kq_scratchbuffer_dealloc(planes);
    kq_bitmap_resetwavelet();
}
