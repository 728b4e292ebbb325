// The packing error measure: both pictures smoothed with the 4-2-1 kernel
// (so dithering and block noise of one pixel count little), the four
// channel differences summed, the worst pixel kept.
#include <climits>
#include <cstdlib>

#include "kq_bitmap.h"

namespace {

constexpr int kq_bitmapquality_weight[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};

void kq_bitmapquality_smooth(kq_tbitmap *bitmap, int x, int y, int s[4])
{
    s[0] = s[1] = s[2] = s[3] = 0;
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++) {
            int c[4] = {0, 0, 0, 0};
            kq_bitmap_getpixel(bitmap, x + i - 1, y + j - 1, &c[0], &c[1], &c[2], &c[3]);
            int w = kq_bitmapquality_weight[j][i];
            for (int k = 0; k < 4; k++)
                s[k] += w * c[k];
        }
    for (int k = 0; k < 4; k++)
        s[k] >>= 4;
}

} // namespace

int kq_bitmap_getquality(kq_tbitmap *a, kq_tbitmap *b, int limit)
{
    if (a == nullptr)
        return 0;
    int worst = 0;
    for (int y = 0; y < a->sizey; y++)
        for (int x = 0; x < a->sizex; x++) {
            if (b == nullptr)
                return INT_MAX;
            int sa[4], sb[4];
            kq_bitmapquality_smooth(a, x, y, sa);
            kq_bitmapquality_smooth(b, x, y, sb);
            int e = 0;
            for (int k = 0; k < 4; k++)
                e += std::abs(sa[k] - sb[k]);
            if (e > limit)
                return INT_MAX;
            worst = e > worst ? e : worst;
        }
    return worst;
}
