#ifndef KQ_TESTDRAWMODE_H
#define KQ_TESTDRAWMODE_H

// A plain reference of the draw modes, one pixel at a time, written from
// the mode table and not from the engine's loops.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace kq_refdraw {

inline int norm(int f)
{
    if (f < 0)
        return 0;
    if (f > 255)
        return 256;
    return f >= 193 ? f + 1 : f;
}

inline int clamp(int c)
{
    return c < 0 ? 0 : c > 255 ? 255 : c;
}

struct call {
    int c[4];
    int mode;
    int f[4];
};

// Result of one visit; false when the pixel is left alone. span: the line
// and box rules (reductions, invalid modes draw nothing), else the pixel
// operations' (invalid modes copy). Colours are expected within 0..255.
inline bool apply(const call &in, bool span, const int d[4], int out[4])
{
    int f[4], c[4], m[4];
    for (int i = 0; i < 4; i++) {
        f[i] = norm(in.f[i]);
        c[i] = in.c[i];
        m[i] = f[i] * c[i] / 256;
    }
    int mode = in.mode;
    if (span) {
        if (mode < 0 || mode > 11)
            return false;
        if (mode == 3 && f[1] == 0 && f[2] == 0 && f[3] == 0)
            return false;
        if (mode == 11 && f[0] == 0)
            return false;
        if (mode % 2 == 1 && f[1] >= 255 && f[2] >= 255 && f[3] >= 255)
            mode -= 1;
    } else if (mode < 0 || mode > 11) {
        mode = 0;
    }
    if ((mode == 8 || mode == 9) && c[0] < 128)
        return false;
    int w = f[0] * c[0] / 256;
    int k = w >= 193 ? w + 1 : w;
    auto floordiv = [](int x, int by) { return x >= 0 ? x / by : -((-x + by - 1) / by); };
    for (int i = 0; i < 4; i++) {
        int s = mode % 2 == 1 ? m[i] : c[i];
        int v = 0;
        switch (mode) {
        case 0: case 1: v = s; break;
        case 2: case 3: v = std::min(255, s + d[i]); break;
        case 4: case 5: v = std::max(0, d[i] - s); break;
        case 6: v = std::min(255, c[i] * d[i] / 128); break;
        case 7: v = span ? std::min(255, m[i] * d[i] / 128) : std::min(255, c[i] * d[i] * f[i] / 32768); break;
        case 8: case 9:
            v = i > 0 ? s : span ? 255 : std::min(255, (mode == 8 ? f[0] : m[0]) + d[0]);
            break;
        default: v = i == 0 ? std::min(255, k + d[0]) : d[i] + floordiv((s - d[i]) * k, 256); break;
        }
        out[i] = v;
    }
    return true;
}

// A target of one format as bytes; 0 stands for the frame buffer, read and
// written as RGB565 words without alpha.
inline int bytesof(int bits)
{
    switch (bits) {
    case 8: return 1;
    case 24: return 3;
    case 32: return 4;
    default: return 2;
    }
}

inline void read(int bits, const uint8_t *p, const uint8_t *palette, int d[4])
{
    unsigned w = p[0] | (bytesof(bits) > 1 ? p[1] << 8 : 0);
    switch (bits) {
    case 8: for (int i = 0; i < 4; i++) d[i] = palette[4 * p[0] + i]; break;
    case 12: d[0] = (w >> 12) * 16; d[1] = ((w >> 8) & 15) * 16; d[2] = ((w >> 4) & 15) * 16; d[3] = (w & 15) * 16; break;
    case 15: d[0] = w & 0x8000 ? 255 : 0; d[1] = ((w >> 10) & 31) * 8; d[2] = ((w >> 5) & 31) * 8; d[3] = (w & 31) * 8; break;
    case 16: case 0: d[0] = 255; d[1] = (w >> 11) * 8; d[2] = ((w >> 5) & 63) * 4; d[3] = (w & 31) * 8; break;
    case 24: d[0] = 255; d[1] = p[0]; d[2] = p[1]; d[3] = p[2]; break;
    default: for (int i = 0; i < 4; i++) d[i] = p[i]; break;
    }
}

inline int nearest(const uint8_t *palette, const int v[4])
{
    int best = 0;
    long bestd = -1;
    for (int j = 0; j < 256; j++) {
        long s = 0;
        for (int i = 0; i < 4; i++)
            s += long(v[i] - palette[4 * j + i]) * (v[i] - palette[4 * j + i]);
        if (bestd < 0 || s < bestd) {
            bestd = s;
            best = j;
        }
    }
    return best;
}

inline void write(int bits, uint8_t *p, const uint8_t *palette, const int v[4])
{
    unsigned w = 0;
    switch (bits) {
    case 8: p[0] = static_cast<uint8_t>(nearest(palette, v)); return;
    case 12: w = (v[0] / 16) << 12 | (v[1] / 16) << 8 | (v[2] / 16) << 4 | v[3] / 16; break;
    case 15: w = (v[0] >= 128 ? 0x8000 : 0) | (v[1] / 8) << 10 | (v[2] / 8) << 5 | v[3] / 8; break;
    case 16: case 0: w = (v[1] / 8) << 11 | (v[2] / 4) << 5 | v[3] / 8; break;
    case 24: p[0] = uint8_t(v[1]); p[1] = uint8_t(v[2]); p[2] = uint8_t(v[3]); return;
    default: for (int i = 0; i < 4; i++) p[i] = uint8_t(v[i]); return;
    }
    p[0] = uint8_t(w);
    p[1] = uint8_t(w >> 8);
}

// Visits the pixels in order on a copy of the picture (rows of sizex).
inline std::vector<uint8_t> draw(int bits, std::vector<uint8_t> pixels, int sizex, const uint8_t *palette,
                                 const call &in, bool span, const std::vector<std::pair<int, int>> &visits)
{
    const int n = bytesof(bits);
    for (auto [x, y] : visits) {
        uint8_t *p = pixels.data() + (y * sizex + x) * n;
        int d[4], v[4];
        read(bits, p, palette, d);
        if (apply(in, span, d, v))
            write(bits, p, palette, v);
    }
    return pixels;
}

} // namespace kq_refdraw

#endif
