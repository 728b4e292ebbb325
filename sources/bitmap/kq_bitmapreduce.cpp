// Reduction to a palette (trained with the vector quantiser, or by one
// pass of colour clustering) and error diffusion into a picture's format.
#include <climits>
#include <cstdint>
#include <cstring>

#include "kq_bitmap.h"
#include "kq_mem.h"

namespace {

constexpr char kq_bitmapreduce_source[] = "kq_bitmapreduce";

// Beyond this many pixels the clustering samples columns and rows.
constexpr int64_t kq_bitmapreduce_maxsample = 8388608;
constexpr int kq_bitmapreduce_nbcluster = kq_bitmap_nbcolor;

bool kq_bitmapreduce_ready(kq_tbitmap *b)
{
    kq_bitmap_decrunch(b);
    if (b->crunch != kq_bitmap_crunchraw || b->picture == nullptr || b->sizex <= 0 || b->sizey <= 0)
        return false;
    if (b->bitpixel == 8 && b->palette == nullptr)
        return false;
    int64_t n = kq_bitmap_calculatepixelsize(b->sizex, b->sizey, b->bitpixel);
    return n > 0 && n <= b->size;
}

// The picture becomes the given indices, one byte a pixel.
void kq_bitmapreduce_setindices(kq_tbitmap *b, uint8_t *indices)
{
    kq_mem_deallocdebug(b->picture, kq_bitmapreduce_source, __LINE__);
    b->picture = indices;
    b->size = b->sizex * b->sizey;
    b->bitpixel = 8;
    if (b->palette == nullptr)
        b->palette = static_cast<uint8_t *>(
            kq_mem_clearallocdebug(kq_bitmap_palettesize, kq_bitmapreduce_source, __LINE__));
    kq_bitmap_updatepalette(b);
}

// One block per pixel trained into k entries; the palette repeats them
// with period k.
void kq_bitmapreduce_train(kq_tbitmap *b, int k)
{
    if (!kq_bitmapreduce_ready(b) || static_cast<int64_t>(b->sizex) * b->sizey > INT32_MAX)
        return;
    const int w = b->sizex;
    const int n = w * b->sizey;
    kq_tbitmapvqtable *blocks = kq_bitmap_newvqtable(1);
    kq_tbitmapvqtable *codebook = kq_bitmap_newvqtable(1);
    kq_bitmap_addvqblock(blocks, n);
    for (int i = 0; i < n; i++) {
        int a = 0, r = 0, g = 0, bl = 0;
        kq_bitmap_getpixel(b, i % w, i / w, &a, &r, &g, &bl);
        kq_bitmap_setvqcolor(blocks, i, 0, 0, a, r, g, bl);
    }
    kq_bitmap_generatevq(blocks, codebook, k);
    auto *indices = static_cast<uint8_t *>(
        kq_mem_allocdebug(static_cast<unsigned>(n), kq_bitmapreduce_source, __LINE__));
    for (int i = 0; i < n; i++)
        indices[i] = static_cast<uint8_t>(kq_bitmap_getvqindex(blocks, i));
    kq_bitmapreduce_setindices(b, indices);
    for (int i = 0; i < kq_bitmap_nbcolor; i++) {
        int a, r, g, bl;
        kq_bitmap_getvqcolor(codebook, i % k, 0, 0, &a, &r, &g, &bl);
        kq_bitmap_setpalette(b, i, a, r, g, bl);
    }
    kq_bitmap_freevqtable(blocks);
    kq_bitmap_freevqtable(codebook);
}

struct kq_tcolorcluster {
    int32_t count;
    int32_t sum[4];  // alpha, Y, Cb, Cr
    int32_t mean[4];
};

struct kq_tcolorsample {
    int32_t v[4];
    uint32_t key;
};

// The masks of the keys: five bits of alpha, Cb and Cr, six of Y.
uint32_t kq_bitmapreduce_key(const int32_t v[4])
{
    return (static_cast<uint32_t>(v[0] & 0xf8) << 24) | (static_cast<uint32_t>(v[1] & 0xfc) << 16) |
           (static_cast<uint32_t>(v[2] & 0xf8) << 8) | static_cast<uint32_t>(v[3] & 0xf8);
}

kq_tcolorsample kq_bitmapreduce_sample(const uint8_t *p)
{
    kq_tcolorsample s;
    s.v[0] = p[0];
    kq_bitmap_pixelconvertrgbtoyuv(p[1], p[2], p[3], &s.v[1], &s.v[2], &s.v[3]);
    s.key = kq_bitmapreduce_key(s.v);
    return s;
}

int32_t kq_bitmapreduce_distance(const kq_tcolorcluster &c, const int32_t v[4])
{
    int32_t d = 0;
    for (int i = 0; i < 4; i++)
        d += (c.mean[i] - v[i]) * (c.mean[i] - v[i]);
    return d;
}

void kq_bitmapreduce_recompute(kq_tcolorcluster &c)
{
    for (int i = 0; i < 4; i++)
        c.mean[i] = c.sum[i] / c.count;
}

void kq_bitmapreduce_take(kq_tcolorcluster &c, const int32_t v[4])
{
    c.count++;
    for (int i = 0; i < 4; i++)
        c.sum[i] += v[i];
    kq_bitmapreduce_recompute(c);
}

uint32_t kq_bitmapreduce_meankey(const kq_tcolorcluster &c)
{
    return kq_bitmapreduce_key(c.mean);
}

// Clusters drifted onto the key of cluster k join it.
void kq_bitmapreduce_merge(kq_tcolorcluster *clusters, int k)
{
    kq_tcolorcluster &into = clusters[k];
    for (int j = 0; j < kq_bitmapreduce_nbcluster; j++) {
        kq_tcolorcluster &c = clusters[j];
        if (j == k || c.count == 0 || kq_bitmapreduce_meankey(c) != kq_bitmapreduce_meankey(into))
            continue;
        into.count += c.count;
        for (int i = 0; i < 4; i++) {
            into.sum[i] += c.sum[i];
            c.sum[i] = 0;
        }
        c.count = 0;
        kq_bitmapreduce_recompute(into);
    }
}

void kq_bitmapreduce_cluster(kq_tcolorcluster *clusters, const kq_tcolorsample &s, int countdown)
{
    int nearest = 0;
    int32_t best = INT32_MAX;
    for (int k = 0; k < kq_bitmapreduce_nbcluster; k++) {
        kq_tcolorcluster &c = clusters[k];
        if (c.count == 0) {
            c.count = 1;
            for (int i = 0; i < 4; i++)
                c.sum[i] = c.mean[i] = s.v[i];
            return;
        }
        if (kq_bitmapreduce_meankey(c) == s.key) {
            kq_bitmapreduce_take(c, s.v);
            return;
        }
        int32_t d = kq_bitmapreduce_distance(c, s.v);
        if (d < best) {
            best = d;
            nearest = k;
        }
    }
    kq_bitmapreduce_take(clusters[nearest], s.v);
    if ((countdown & 15) == 0)
        kq_bitmapreduce_merge(clusters, nearest);
}

// The first occupied cluster of the key, else the nearest; 255 with none.
int kq_bitmapreduce_index(const kq_tcolorcluster *clusters, const uint32_t *keys, const kq_tcolorsample &s)
{
    int nearest = -1;
    int32_t best = INT32_MAX;
    for (int k = 0; k < kq_bitmapreduce_nbcluster; k++) {
        if (clusters[k].count == 0)
            continue;
        if (keys[k] == s.key)
            return k;
        int32_t d = kq_bitmapreduce_distance(clusters[k], s.v);
        if (d < best) {
            best = d;
            nearest = k;
        }
    }
    return nearest < 0 ? kq_bitmap_nbcolor - 1 : nearest;
}

void kq_bitmapreduce_diffuse(kq_tbitmap *target, kq_tbitmap *source, bool withalpha)
{
    if (target == nullptr || source == nullptr)
        return;
    kq_bitmap_decrunch(target);
    kq_tbitmap *work = kq_bitmap_copy(source);
    // Share of the error each neighbour takes, in sixteenths.
    static constexpr int neighbour[4][3] = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
    const int first = withalpha ? 0 : 1;
    for (int y = 0; y < target->sizey; y++)
        for (int x = 0; x < target->sizex; x++) {
            int v[4] = {0, 0, 0, 0};
            int s[4] = {0, 0, 0, 0};
            kq_bitmap_getpixel(work, x, y, &v[0], &v[1], &v[2], &v[3]);
            kq_bitmap_setpixel(target, x, y, v[0], v[1], v[2], v[3]);
            kq_bitmap_getpixel(target, x, y, &s[0], &s[1], &s[2], &s[3]);
            kq_bitmap_setpixel(work, x, y, s[0], s[1], s[2], s[3]);
            int e[4];
            for (int c = 0; c < 4; c++)
                e[c] = v[c] - s[c];
            for (const auto &n : neighbour) {
                int p[4] = {0, 0, 0, 0};
                kq_bitmap_getpixel(work, x + n[0], y + n[1], &p[0], &p[1], &p[2], &p[3]);
                for (int c = first; c < 4; c++) {
                    int t = p[c] + e[c] * n[2] / 16;
                    p[c] = t < 0 ? 0 : (t > 255 ? 255 : t);
                }
                kq_bitmap_setpixel(work, x + n[0], y + n[1], p[0], p[1], p[2], p[3]);
            }
        }
    kq_bitmap_free(work);
}

} // namespace

void kq_bitmap_limitcolor(kq_tbitmap *bitmap, int n)
{
    if (bitmap == nullptr || n > kq_bitmap_nbcolor)
        return;
    if (n == kq_bitmap_nbcolor) {
        kq_bitmap_convert(bitmap, 8);
        return;
    }
    kq_bitmapreduce_train(bitmap, n < 2 ? 2 : n);
}

void kq_bitmap_convert8(kq_tbitmap *bitmap)
{
    if (bitmap == nullptr || bitmap->bitpixel == 8)
        return;
    kq_bitmapreduce_train(bitmap, kq_bitmap_nbcolor);
}

void kq_bitmap_fastconvert8(kq_tbitmap *bitmap)
{
    if (bitmap == nullptr || bitmap->bitpixel == 8)
        return;
    kq_bitmap_convert(bitmap, 32);
    if (bitmap->bitpixel != 32 || !kq_bitmapreduce_ready(bitmap))
        return;
    const int w = bitmap->sizex;
    const int h = bitmap->sizey;
    const int64_t n = static_cast<int64_t>(w) * h;
    if (n > INT32_MAX)
        return;
    const bool sampled = n >= kq_bitmapreduce_maxsample;
    const int stepx = sampled ? (w >> 11) + 1 : 1;
    const int stepy = sampled ? (h >> 11) + 1 : 1;
    auto *clusters = static_cast<kq_tcolorcluster *>(kq_mem_clearallocdebug(
        kq_bitmapreduce_nbcluster * static_cast<int>(sizeof(kq_tcolorcluster)), kq_bitmapreduce_source, __LINE__));
    const uint8_t *pixels = bitmap->picture;
    for (int y = h - 1; y >= 0; y -= stepy) {
        int countdown = w - 1;
        for (int x = 0; x < w; x += stepx, countdown -= stepx)
            kq_bitmapreduce_cluster(clusters, kq_bitmapreduce_sample(pixels + (static_cast<int64_t>(y) * w + x) * 4),
                                    countdown);
    }
    uint32_t keys[kq_bitmapreduce_nbcluster];
    for (int k = 0; k < kq_bitmapreduce_nbcluster; k++)
        keys[k] = kq_bitmapreduce_meankey(clusters[k]);
    auto *indices = static_cast<uint8_t *>(
        kq_mem_allocdebug(static_cast<unsigned>(n), kq_bitmapreduce_source, __LINE__));
    // Neighbouring pixels often share a colour: the last answer is kept.
    uint32_t lastpixel = 0;
    int lastindex = -1;
    for (int64_t i = 0; i < n; i++) {
        uint32_t pixel;
        std::memcpy(&pixel, pixels + i * 4, sizeof pixel);
        if (lastindex < 0 || pixel != lastpixel) {
            lastindex = kq_bitmapreduce_index(clusters, keys, kq_bitmapreduce_sample(pixels + i * 4));
            lastpixel = pixel;
        }
        indices[i] = static_cast<uint8_t>(lastindex);
    }
    kq_bitmapreduce_setindices(bitmap, indices);
    for (int k = 0; k < kq_bitmapreduce_nbcluster; k++) {
        const kq_tcolorcluster &c = clusters[k];
        int r, g, b;
        kq_bitmap_pixelconvertyuvtorgb(c.mean[1], c.mean[2], c.mean[3], &r, &g, &b);
        kq_bitmap_setpalette(bitmap, k, c.mean[0], r, g, b);
    }
    kq_mem_deallocdebug(clusters, kq_bitmapreduce_source, __LINE__);
}

void kq_bitmap_dither(kq_tbitmap *target, kq_tbitmap *source)
{
    kq_bitmapreduce_diffuse(target, source, false);
}

void kq_bitmap_ditherwithalpha(kq_tbitmap *target, kq_tbitmap *source)
{
    kq_bitmapreduce_diffuse(target, source, true);
}
