// The packing error measure: both pictures smoothed with the 4-2-1 kernel
// (so dithering and block noise of one pixel count little), the four
// channel differences summed, the worst pixel kept. The kernel is the
// product of two 1-2-1 passes: each picture's rows are summed across once
// and kept three at a time, so every pixel is read once per picture.
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "kq_bitmap.h"
#include "kq_scratchbuffer.h"

namespace {

// Row y of bitmap (clamped by getpixel) across the columns 0..w-1 of the
// measure: per column and channel P(x - 1) + 2 P(x) + P(x + 1).
void kq_bitmapquality_row(kq_tbitmap *bitmap, int y, int w, int32_t *out)
{
    int prev[4] = {0, 0, 0, 0}, cur[4] = {0, 0, 0, 0};
    kq_bitmap_getpixel(bitmap, -1, y, &prev[0], &prev[1], &prev[2], &prev[3]);
    kq_bitmap_getpixel(bitmap, 0, y, &cur[0], &cur[1], &cur[2], &cur[3]);
    for (int x = 0; x < w; x++) {
        int next[4] = {0, 0, 0, 0};
        kq_bitmap_getpixel(bitmap, x + 1, y, &next[0], &next[1], &next[2], &next[3]);
        for (int k = 0; k < 4; k++) {
            out[4 * x + k] = prev[k] + 2 * cur[k] + next[k];
            prev[k] = cur[k];
            cur[k] = next[k];
        }
    }
}

} // namespace

int kq_bitmap_getquality(kq_tbitmap *a, kq_tbitmap *b, int limit)
{
    if (a == nullptr || a->sizex <= 0 || a->sizey <= 0)
        return 0;
    if (b == nullptr)
        return INT_MAX;
    int w = a->sizex, h = a->sizey;
    int64_t rowints = int64_t{4} * w;
    // Rows too wide for one scratch buffer measure as the worst.
    if (rowints * 6 * 4 > INT_MAX)
        return INT_MAX;
    auto *rows = static_cast<int32_t *>(kq_scratchbuffer_alloc(static_cast<int>(rowints * 6 * 4)));
    if (rows == nullptr)
        return INT_MAX;
    // Rows y - 1, y and y + 1 of each picture, in a ring of three.
    int32_t *ring[2][3];
    for (int p = 0; p < 2; p++)
        for (int r = 0; r < 3; r++)
            ring[p][r] = rows + (3 * p + r) * rowints;
    kq_tbitmap *pictures[2] = {a, b};
    for (int p = 0; p < 2; p++) {
        kq_bitmapquality_row(pictures[p], -1, w, ring[p][0]);
        kq_bitmapquality_row(pictures[p], 0, w, ring[p][1]);
    }
    int worst = 0;
    for (int y = 0; y < h; y++) {
        for (int p = 0; p < 2; p++)
            kq_bitmapquality_row(pictures[p], y + 1, w, ring[p][(y + 2) % 3]);
        const int32_t *ua = ring[0][y % 3], *ma = ring[0][(y + 1) % 3], *da = ring[0][(y + 2) % 3];
        const int32_t *ub = ring[1][y % 3], *mb = ring[1][(y + 1) % 3], *db = ring[1][(y + 2) % 3];
        for (int64_t i = 0; i < rowints; i += 4) {
            int e = 0;
            for (int k = 0; k < 4; k++) {
                int sa = (ua[i + k] + 2 * ma[i + k] + da[i + k]) >> 4;
                int sb = (ub[i + k] + 2 * mb[i + k] + db[i + k]) >> 4;
                e += std::abs(sa - sb);
            }
            if (e > limit) {
                kq_scratchbuffer_dealloc(rows);
                return INT_MAX;
            }
            worst = e > worst ? e : worst;
        }
    }
    kq_scratchbuffer_dealloc(rows);
    return worst;
}
