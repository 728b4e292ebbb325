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

// Unpacked, with every pixel the size promises.
bool kq_bitmapreduce_ready(kq_tbitmap *b)
{
    kq_bitmap_decrunch(b);
    return kq_bitmap_isaddressable(b);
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

void kq_bitmapreduce_recompute(kq_tcolorcluster &c)
{
    for (int i = 0; i < 4; i++)
        c.mean[i] = c.sum[i] / c.count;
}

uint32_t kq_bitmapreduce_meankey(const kq_tcolorcluster &c)
{
    return kq_bitmapreduce_key(c.mean);
}

// The clusters with their masked means kept beside them, and the lowest
// empty cluster: every cluster before it is occupied.
struct kq_tclustertable {
    kq_tcolorcluster cluster[kq_bitmapreduce_nbcluster];
    uint32_t key[kq_bitmapreduce_nbcluster];
    int32_t mean[4][kq_bitmapreduce_nbcluster]; // the means by channel, for the distances
    int firstempty;
};

void kq_bitmapreduce_setmeans(kq_tclustertable *t, int k)
{
    for (int i = 0; i < 4; i++)
        t->mean[i][k] = t->cluster[k].mean[i];
    t->key[k] = kq_bitmapreduce_meankey(t->cluster[k]);
}

// The first cluster of the smallest distance, plus a penalty per cluster
// (none when null). Distance and cluster number packed into one int,
// d * 256 + k, so that one minimum finds the smallest distance and the
// first cluster on ties.
constexpr int32_t kq_bitmapreduce_excluded = 0x40000000;

int kq_bitmapreduce_nearest(const kq_tclustertable *t, const int32_t v[4], const int32_t *penalty)
{
    int32_t best = INT32_MAX;
    for (int k = 0; k < kq_bitmapreduce_nbcluster; k++) {
        int32_t e0 = t->mean[0][k] - v[0], e1 = t->mean[1][k] - v[1];
        int32_t e2 = t->mean[2][k] - v[2], e3 = t->mean[3][k] - v[3];
        int32_t d = ((e0 * e0 + e1 * e1 + e2 * e2 + e3 * e3) << 8) + k + (penalty != nullptr ? penalty[k] : 0);
        best = d < best ? d : best;
    }
    return best & 255;
}

void kq_bitmapreduce_take(kq_tclustertable *t, int k, const int32_t v[4])
{
    kq_tcolorcluster &c = t->cluster[k];
    c.count++;
    for (int i = 0; i < 4; i++)
        c.sum[i] += v[i];
    kq_bitmapreduce_recompute(c);
    kq_bitmapreduce_setmeans(t, k);
    while (t->firstempty < kq_bitmapreduce_nbcluster && t->cluster[t->firstempty].count != 0)
        t->firstempty++;
}

// Clusters drifted onto the key of cluster k join it.
void kq_bitmapreduce_merge(kq_tclustertable *t, int k)
{
    kq_tcolorcluster &into = t->cluster[k];
    for (int j = 0; j < kq_bitmapreduce_nbcluster; j++) {
        kq_tcolorcluster &c = t->cluster[j];
        if (j == k || c.count == 0 || t->key[j] != t->key[k])
            continue;
        into.count += c.count;
        for (int i = 0; i < 4; i++) {
            into.sum[i] += c.sum[i];
            c.sum[i] = 0;
        }
        c.count = 0;
        kq_bitmapreduce_recompute(into);
        kq_bitmapreduce_setmeans(t, k);
        if (j < t->firstempty)
            t->firstempty = j;
    }
}

// The first cluster that is empty or has the pixel's key takes it; with
// every cluster occupied and none matching, the nearest (the first on ties).
void kq_bitmapreduce_cluster(kq_tclustertable *t, const kq_tcolorsample &s, int countdown)
{
    for (int k = 0; k < t->firstempty; k++)
        if (t->key[k] == s.key) {
            kq_bitmapreduce_take(t, k, s.v);
            return;
        }
    if (t->firstempty < kq_bitmapreduce_nbcluster) {
        kq_bitmapreduce_take(t, t->firstempty, s.v);
        return;
    }
    int nearest = kq_bitmapreduce_nearest(t, s.v, nullptr);
    kq_bitmapreduce_take(t, nearest, s.v);
    if ((countdown & 15) == 0)
        kq_bitmapreduce_merge(t, nearest);
}

// The final lookup: the first occupied cluster of a key from a sorted
// table, the nearest occupied cluster remembered per sample value.
struct kq_tclusterlookup {
    static constexpr int nbcache = 4096;
    uint32_t keys[kq_bitmapreduce_nbcluster];
    uint8_t firstof[kq_bitmapreduce_nbcluster];
    int32_t penalty[kq_bitmapreduce_nbcluster]; // empty clusters are never the nearest
    int nbkey;
    uint32_t cachevalue[nbcache];
    int16_t cacheindex[nbcache];
};

void kq_bitmapreduce_makelookup(const kq_tclustertable *t, kq_tclusterlookup *l)
{
    l->nbkey = 0;
    for (int k = 0; k < kq_bitmapreduce_nbcluster; k++) {
        l->penalty[k] = t->cluster[k].count == 0 ? kq_bitmapreduce_excluded : 0;
        if (t->cluster[k].count == 0)
            continue;
        uint32_t key = t->key[k];
        int at = 0;
        while (at < l->nbkey && l->keys[at] < key)
            at++;
        if (at < l->nbkey && l->keys[at] == key)
            continue;
        for (int i = l->nbkey; i > at; i--) {
            l->keys[i] = l->keys[i - 1];
            l->firstof[i] = l->firstof[i - 1];
        }
        l->keys[at] = key;
        l->firstof[at] = static_cast<uint8_t>(k);
        l->nbkey++;
    }
    for (int i = 0; i < kq_tclusterlookup::nbcache; i++)
        l->cacheindex[i] = -1;
}

// The first occupied cluster of the key, else the nearest; 255 with none.
int kq_bitmapreduce_index(const kq_tclustertable *t, kq_tclusterlookup *l, const kq_tcolorsample &s)
{
    if (l->nbkey == 0)
        return kq_bitmap_nbcolor - 1;
    int lo = 0, hi = l->nbkey;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (l->keys[mid] < s.key)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < l->nbkey && l->keys[lo] == s.key)
        return l->firstof[lo];
    const uint32_t value = (static_cast<uint32_t>(s.v[0]) << 24) | (static_cast<uint32_t>(s.v[1]) << 16) |
                           (static_cast<uint32_t>(s.v[2]) << 8) | static_cast<uint32_t>(s.v[3]);
    const uint32_t slot = (value * 2654435761u) >> 20;
    if (l->cacheindex[slot] >= 0 && l->cachevalue[slot] == value)
        return l->cacheindex[slot];
    int nearest = kq_bitmapreduce_nearest(t, s.v, l->penalty);
    l->cachevalue[slot] = value;
    l->cacheindex[slot] = static_cast<int16_t>(nearest);
    return nearest;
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
    auto *table = static_cast<kq_tclustertable *>(
        kq_mem_clearallocdebug(static_cast<int>(sizeof(kq_tclustertable)), kq_bitmapreduce_source, __LINE__));
    const uint8_t *pixels = bitmap->picture;
    for (int y = h - 1; y >= 0; y -= stepy) {
        int countdown = w - 1;
        for (int x = 0; x < w; x += stepx, countdown -= stepx)
            kq_bitmapreduce_cluster(table, kq_bitmapreduce_sample(pixels + (static_cast<int64_t>(y) * w + x) * 4),
                                    countdown);
    }
    auto *lookup = static_cast<kq_tclusterlookup *>(
        kq_mem_allocdebug(static_cast<unsigned>(sizeof(kq_tclusterlookup)), kq_bitmapreduce_source, __LINE__));
    kq_bitmapreduce_makelookup(table, lookup);
    auto *indices = static_cast<uint8_t *>(
        kq_mem_allocdebug(static_cast<unsigned>(n), kq_bitmapreduce_source, __LINE__));
    // Neighbouring pixels often share a colour: the last answer is kept.
    uint32_t lastpixel = 0;
    int lastindex = -1;
    for (int64_t i = 0; i < n; i++) {
        uint32_t pixel;
        std::memcpy(&pixel, pixels + i * 4, sizeof pixel);
        if (lastindex < 0 || pixel != lastpixel) {
            lastindex = kq_bitmapreduce_index(table, lookup, kq_bitmapreduce_sample(pixels + i * 4));
            lastpixel = pixel;
        }
        indices[i] = static_cast<uint8_t>(lastindex);
    }
    kq_bitmapreduce_setindices(bitmap, indices);
    for (int k = 0; k < kq_bitmapreduce_nbcluster; k++) {
        const kq_tcolorcluster &c = table->cluster[k];
        int r, g, b;
        kq_bitmap_pixelconvertyuvtorgb(c.mean[1], c.mean[2], c.mean[3], &r, &g, &b);
        kq_bitmap_setpalette(bitmap, k, c.mean[0], r, g, b);
    }
    kq_mem_deallocdebug(lookup, kq_bitmapreduce_source, __LINE__);
    kq_mem_deallocdebug(table, kq_bitmapreduce_source, __LINE__);
}

void kq_bitmap_dither(kq_tbitmap *target, kq_tbitmap *source)
{
    kq_bitmapreduce_diffuse(target, source, false);
}

void kq_bitmap_ditherwithalpha(kq_tbitmap *target, kq_tbitmap *source)
{
    kq_bitmapreduce_diffuse(target, source, true);
}
