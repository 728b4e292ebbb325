#ifndef KQ_TESTBLIT_H
#define KQ_TESTBLIT_H

// The source position of a turned blit, from its stated products without
// running sums.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kq_bitmap.h"
#include "kq_math.h"

namespace kq_refblit {

// The cases every blit loop runs: each pixel format, each draw mode (and an
// invalid one), and factors at, around and past their limits.
inline constexpr int formats[] = {8, 12, 15, 16, 24, 32};
inline constexpr int modes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, -3};
inline constexpr int factors[][4] = {
    {255, 192, 193, 194}, {128, 254, 255, 256}, {0, 255, 255, 255}, {193, 0, 0, 0}, {254, 100, 30, 200}, {-4, 1000, 64, 7},
};

// A picture of scrambled bytes (the first palettebytes of its palette too),
// the same for the same seed.
inline void scramble(kq_tbitmap *b, unsigned seed, int palettebytes)
{
    for (int i = 0; i < b->size; i++)
        b->picture[i] = static_cast<uint8_t>((seed + i) * 2654435761u >> 13);
    for (int i = 0; i < palettebytes; i++)
        b->palette[i] = static_cast<uint8_t>((seed + 7 * i) * 40503u >> 5);
}

// The turned blit's source of target (px, py) by the stated products,
// without running sums.
struct rotation {
    int64_t c1, s1, c2, s2, cx, cy, scx, scy, sx0, sx1, sy0, sy1, xlo, xhi, ylo, yhi;
    rotation(int x, int y, int w, int h, int srcx, int srcy, int srcw, int srch, int angle, int tw, int th, int sw,
             int sh)
    {
        sx0 = std::max(srcx, 0), sy0 = std::max(srcy, 0);
        srcw = int(std::min<int64_t>(srcw, sw - sx0)), srch = int(std::min<int64_t>(srch, sh - sy0));
        const float cs = kq_math_getfcos(angle + 2048), sn = kq_math_getfsin(angle + 2048);
        const float kx = float(srcw) / float(w), ky = float(srch) / float(h);
        c1 = int64_t(float(cs * kx) * 4096.0f), s1 = int64_t(float(kx * sn) * 4096.0f);
        c2 = int64_t(float(cs * ky) * 4096.0f), s2 = int64_t(float(ky * sn) * 4096.0f);
        cx = x + (w >> 1), cy = y + (h >> 1);
        const int64_t r = int64_t(std::sqrt(float(w >> 1) * float(w >> 1) + float(h >> 1) * float(h >> 1)));
        xlo = std::min<int64_t>(std::max<int64_t>(cx - r, 0), tw - 1), xhi = std::min<int64_t>(std::max<int64_t>(cx + r, 0), tw);
        ylo = std::min<int64_t>(std::max<int64_t>(cy - r, 0), th - 1), yhi = std::min<int64_t>(std::max<int64_t>(cy + r, 0), th);
        if (x >= xhi || y >= yhi)
            xhi = xlo;
        scx = sx0 + (srcw >> 1), scy = sy0 + (srch >> 1);
        sx1 = sx0 + srcw, sy1 = sy0 + srch;
    }
    bool operator()(int px, int py, int *sx, int *sy) const
    {
        if (px < xlo || px >= xhi || py < ylo || py >= yhi)
            return false;
        const int64_t u = c1 * (py - cy) + s1 * (px - cx), v = c2 * (px - cx) - s2 * (py - cy);
        const int64_t x = scx + (u >> 12), y = scy - (v >> 12);
        *sx = int(x), *sy = int(y);
        return x >= sx0 && x < sx1 && y >= sy0 && y < sy1;
    }
};

} // namespace kq_refblit

#endif
