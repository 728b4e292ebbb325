#ifndef KQ_RENDER_LOCAL_H
#define KQ_RENDER_LOCAL_H

// What the renderer's units share and nobody else reads.

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kq_eng3d.h"
#include "kq_material3d.h"
#include "kq_math.h"
#include "kq_render.h"
#include "kq_xarray.h"

// Screen width x height x 8: the count of bytes the renderer holds without
// any texture, kept within the int range.
int32_t kq_render_getscreenmemory();

// The frame list and the slots' tables, from install to uninstall.
void kq_render_scaninstall();
void kq_render_scanuninstall();

// Rows the slots' edge walks have stepped since the install, all slots
// together.
int64_t kq_render_getwalkedrows();

// Draws the workers were given while the frame was still being recorded,
// since the program started.
int64_t kq_render_getnbhandout();

// The lines as one slot draws them: only its own rows, only pixels inside
// the clip rectangle.
void kq_render_drawfastline(const kq_trenderslot &slot, float x1, float y1, float x2, float y2, int colour);
void kq_render_drawwire(const kq_trenderslot &slot, float x1, float y1, float w1, float x2, float y2, float w2,
                        int red, int green, int blue);

// ---- pieces of the span skeleton that every span unit shares ----

namespace kq_renderspanlocal {

enum kq_tspanshade : int {
    kq_render_shadeflat,    // the first vertex's colour, no texture
    kq_render_shadegour,    // interpolated colour, no texture
    kq_render_shademap,     // texture times the first vertex's colour
    kq_render_shadegourmap, // texture times the interpolated colour
};

constexpr int32_t kq_render_zerojitter[16] = {};

// What a textured span reads of its mip level.
struct kq_tspantexel {
    const uint8_t *pixels;
    const uint8_t *palette;
    int32_t ushift;
    int32_t umask;
    int32_t vshift;
    int32_t vmask;
    const int32_t *jitter;
};

constexpr int kq_render_formatcode(int ending)
{
    return ending == 4 ? kq_render_format4 : ending == 8 ? kq_render_format8 : ending == 16 ? kq_render_format16
                                                                           : ending == 12 ? kq_render_format12
                                                                                          : kq_render_format15;
}

// kq_math_floattoint: the conversion instruction gives INT_MIN for a NaN
// and out of range too.
inline uint32_t kq_render_trunc(float x)
{
#if defined(__SSE2__)
    return static_cast<uint32_t>(_mm_cvttss_si32(_mm_set_ss(x)));
#else
    return static_cast<uint32_t>(kq_math_floattoint(x));
#endif
}

// The level the triangle chose, when its picture holds every texel the masks
// can reach in the format the routine reads; else false, and the routine
// draws as its untextured twin.
template <int ending>
inline bool kq_render_gettexel(const kq_tmaterial3d *material, int miplevel, kq_tspantexel *t)
{
    if (material == nullptr)
        return false;
    const auto *texture = static_cast<const kq_trendertexture *>(material->handle3d);
    if (texture == nullptr || texture->levels == nullptr || texture->format != kq_render_formatcode(ending))
        return false;
    const int nblevel = kq_xarray_getnbcell(texture->levels);
    if (nblevel <= 0)
        return false;
    const int index = miplevel < 0 ? 0 : miplevel >= nblevel ? nblevel - 1 : miplevel;
    const auto *level = static_cast<const kq_trendermiplevel *>(kq_xarray_getcell(texture->levels, index, 0));
    if (level == nullptr || level->picture == nullptr || level->picture->picture == nullptr ||
        level->picture->crunch != 0)
        return false;
    if (level->umask < 0 || level->vmask < 0 || level->ushift < 0 || level->ushift > 31 || level->vshift < 0 ||
        level->vshift > 31)
        return false;
    const int64_t texels = static_cast<int64_t>(level->umask) + level->vmask + 1;
    const int64_t bytes = ending == 4 ? (texels + 1) / 2 : ending == 8 ? texels : texels * 2;
    if (level->picture->size < bytes)
        return false;
    if ((ending == 4 || ending == 8) && level->picture->palette == nullptr)
        return false;
    t->pixels = level->picture->picture;
    t->palette = level->picture->palette;
    t->ushift = level->ushift;
    t->umask = level->umask;
    t->vshift = level->vshift;
    t->vmask = level->vmask;
    t->jitter = level->jitter != nullptr ? level->jitter : kq_render_zerojitter;
    return true;
}

// The texel a 16.16 coordinate pair reaches (the jitter already added).
inline uint32_t kq_render_index(const kq_tspantexel &t, uint32_t ui, uint32_t vi)
{
    return static_cast<uint32_t>((static_cast<int32_t>(vi) >> t.vshift) & t.vmask) +
           static_cast<uint32_t>((static_cast<int32_t>(ui) >> t.ushift) & t.umask);
}

// The palette entry of texel i (alpha, red, green, blue).
template <int ending>
inline const uint8_t *kq_render_paletteentry(const kq_tspantexel &t, uint32_t i)
{
    uint32_t p = 0;
    if constexpr (ending == 8) {
        p = t.pixels[i];
    } else {
        const uint32_t byte = t.pixels[i >> 1];
        p = (i & 1) != 0 ? byte >> 4 : byte & 0x0f;
    }
    return t.palette + 4 * p;
}

// R8, G8 and B8 of texel i; the opaque spans ignore alpha.
template <int ending>
inline void kq_render_fetch(const kq_tspantexel &t, uint32_t i, int32_t *r, int32_t *g, int32_t *b)
{
    if constexpr (ending == 4 || ending == 8) {
        const uint8_t *entry = kq_render_paletteentry<ending>(t, i);
        *r = entry[1];
        *g = entry[2];
        *b = entry[3];
    } else {
        const uint32_t p = reinterpret_cast<const uint16_t *>(t.pixels)[i];
        if constexpr (ending == 16) {
            *r = static_cast<int32_t>((p >> 8) & 0xf8);
            *g = static_cast<int32_t>((p >> 3) & 0xfc);
            *b = static_cast<int32_t>((p << 3) & 0xf8);
        } else if constexpr (ending == 15) {
            *r = static_cast<int32_t>((p >> 7) & 0xf8);
            *g = static_cast<int32_t>((p >> 2) & 0xf8);
            *b = static_cast<int32_t>((p << 3) & 0xf8);
        } else {
            *r = static_cast<int32_t>((p >> 4) & 0xf0);
            *g = static_cast<int32_t>(p & 0xf0);
            *b = static_cast<int32_t>((p << 4) & 0xf0);
        }
    }
}

// Dither, clamp to 0 .. 255 (upper bound first) and pack into RGB565.
inline uint16_t kq_render_pack(uint32_t r, uint32_t g, uint32_t b, const int32_t *rb, const int32_t *gm, int k)
{
    int32_t rr = static_cast<int32_t>(r + static_cast<uint32_t>(rb[k]));
    int32_t gg = static_cast<int32_t>(g + static_cast<uint32_t>(gm[k]));
    int32_t bb = static_cast<int32_t>(b + static_cast<uint32_t>(rb[k]));
    rr = rr > 255 ? 255 : rr;
    gg = gg > 255 ? 255 : gg;
    bb = bb > 255 ? 255 : bb;
    rr = rr < 0 ? 0 : rr;
    gg = gg < 0 ? 0 : gg;
    bb = bb < 0 ? 0 : bb;
    return static_cast<uint16_t>(((rr & 0xf8) << 8) | ((gg & 0xfc) << 3) | (bb >> 3));
}

// The 8-bit channels of an RGB565 screen pixel.
inline void kq_render_destination(uint16_t p, int32_t *r, int32_t *g, int32_t *b)
{
    *r = (p >> 8) & 0xf8;
    *g = (p >> 3) & 0xfc;
    *b = (p << 3) & 0xf8;
}

// d + (((s - d) x a) >> 8), the signed product wrapping as 32 bits.
inline uint32_t kq_render_blend(int32_t s, int32_t d, int32_t a)
{
    const auto product =
        static_cast<int32_t>((static_cast<uint32_t>(s) - static_cast<uint32_t>(d)) * static_cast<uint32_t>(a));
    return static_cast<uint32_t>(d) + static_cast<uint32_t>(product >> 8);
}

// The modulation factor of a 16.16 colour: masked to 0 .. 255, or, for the
// paletted gourmap spans, the whole integer part.
template <bool masked>
inline uint32_t kq_render_factor(uint32_t c)
{
    const int32_t i = static_cast<int32_t>(c) >> 16;
    return static_cast<uint32_t>(masked ? (i & 0xff) : i);
}

inline uint32_t kq_render_modulate(int32_t texel, uint32_t factor)
{
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<uint32_t>(texel) * factor) >> 8);
}

// One row's two sides, ordered left to right.
struct kq_tspanrow {
    int32_t xl, xr;
    float wl, wr, rl, rr, gl, gr, bl, br, ul, ur, vl, vr, al, ar;
};

inline kq_tspanrow kq_render_orderrow(const kq_trenderedgerow &e)
{
    const auto xa = static_cast<int32_t>(kq_render_trunc(e.xa));
    const auto xb = static_cast<int32_t>(kq_render_trunc(e.xb));
    if (xa > xb)
        return {xb, xa, e.wb, e.wa, e.rb, e.ra, e.gb, e.ga, e.bb, e.ba, e.ub, e.ua, e.vb, e.va, e.ab, e.aa};
    return {xa, xb, e.wa, e.wb, e.ra, e.rb, e.ga, e.gb, e.ba, e.bb, e.ua, e.ub, e.va, e.vb, e.aa, e.ab};
}

// The interpolated colour of a row: start trunc(c A) and a per-pixel step.
struct kq_tspancolour {
    uint32_t start[3];
    uint32_t step[3];
};

// Start trunc(a) and step of one channel from a to b over n: float
// division for gour, the integer division of 16 times the difference else.
template <int shade>
inline void kq_render_rowchannel(float a, float b, int32_t n, uint32_t *start, uint32_t *step)
{
    *start = kq_render_trunc(a);
    if constexpr (shade == kq_render_shadegour) {
        *step = kq_render_trunc((b - a) / static_cast<float>(n));
    } else {
        const int32_t d16 = static_cast<int32_t>(kq_render_trunc(b - a) * 16u);
        *step = static_cast<uint32_t>((d16 / n) >> 4);
    }
}

template <int shade>
inline kq_tspancolour kq_render_rowcolour(const kq_tspanrow &s, int32_t n)
{
    const float a[3] = {s.rl / s.wl, s.gl / s.wl, s.bl / s.wl};
    const float b[3] = {s.rr / s.wr, s.gr / s.wr, s.br / s.wr};
    kq_tspancolour c{};
    for (int i = 0; i < 3; i++)
        kq_render_rowchannel<shade>(a[i], b[i], n, &c.start[i], &c.step[i]);
    return c;
}

// The colour of flat16 and the factor of the map spans: the fan centre's
// channels back in 0 .. 255, once per call.
inline void kq_render_constantcolour(const kq_trenderpolyvertex &v, uint32_t *c)
{
    const float scale = v.w * 65536.0f;
    c[0] = kq_render_trunc(v.r / scale);
    c[1] = kq_render_trunc(v.g / scale);
    c[2] = kq_render_trunc(v.b / scale);
}

constexpr float kq_render_depthscale = 131072.0f;
constexpr float kq_render_depthhalf = 2147483648.0f;
constexpr float kq_render_depthtop = 4294967296.0f;

// 131072 / w as the buffer keeps it: below 0 nearest, from 2^32 on (and a
// NaN) farthest, else truncated; the upper half through the same
// conversion, since the float minus 2^31 is exact there.
inline uint32_t kq_render_depthvalue(float z)
{
    if (z < 0.0f)
        return 0;
    if (!(z < kq_render_depthtop))
        return 0xffffffffu;
    if (z < kq_render_depthhalf)
        return static_cast<uint32_t>(static_cast<int32_t>(z));
    return static_cast<uint32_t>(static_cast<int32_t>(z - kq_render_depthhalf)) + 0x80000000u;
}

// The depth test's value pixel by pixel along a span of n pixels from
// firstw to lastw, with the same float steps as the depth span: exact at
// pixel 0 and every 16 pixels, linear between, the last block aimed at the
// value at the span's end.
struct kq_tdepthwalk {
    float z, zend, wacc, wblock, step;
    int32_t n, i;

    kq_tdepthwalk(float firstw, float lastw, int32_t count)
        : z(kq_render_depthscale / firstw), zend(kq_render_depthscale / lastw), wacc(firstw),
          wblock(16.0f * (lastw - firstw) / static_cast<float>(count)), step(0.0f), n(count), i(0)
    {
    }
    uint32_t value() const { return kq_render_depthvalue(z); }
    void next()
    {
        if ((i & 15) == 0) {
            const int left = n - i;
            if (left > 16) {
                wacc += wblock;
                step = (kq_render_depthscale / wacc - z) / 16.0f;
            } else {
                step = (zend - z) / static_cast<float>(left);
            }
        }
        z += step;
        i++;
    }
    void moveto(int32_t target)
    {
        while (i < target)
            next();
    }
};

// The texture walk of one run, first .. last, of a row whose left end is
// s.xl: 16-pixel blocks, each from its exact coordinates with the step to the
// next block's, then the tail aimed at the run's last pixel. block(offset, n,
// ui, vi, us, vs) draws n pixels from first + offset.
template <typename R, typename F>
inline void kq_render_texturewalk(const R &s, float du, float dv, float dw, int32_t first, int32_t last, F &&block)
{
    const float du16 = 16.0f * du;
    const float dv16 = 16.0f * dv;
    const float dw16 = 16.0f * dw;
    const float fd = static_cast<float>(first - s.xl);
    float u = s.ul + fd * du;
    float v = s.vl + fd * dv;
    float w = s.wl + fd * dw;
    float ucur = u / w;
    float vcur = v / w;
    const int32_t count = last - first + 1;
    const int32_t blocks = count >> 4;
    int32_t offset = 0;
    for (int32_t bl = 0; bl < blocks; bl++) {
        const uint32_t ui = kq_render_trunc(ucur);
        const uint32_t vi = kq_render_trunc(vcur);
        u += du16;
        v += dv16;
        w += dw16;
        const float unext = u / w;
        const float vnext = v / w;
        const auto us = static_cast<uint32_t>(static_cast<int32_t>(kq_render_trunc(unext - ucur)) >> 4);
        const auto vs = static_cast<uint32_t>(static_cast<int32_t>(kq_render_trunc(vnext - vcur)) >> 4);
        block(offset, 16, ui, vi, us, vs);
        offset += 16;
        ucur = unext;
        vcur = vnext;
    }
    const int32_t rem = count & 15;
    if (rem > 0) {
        const float fp = static_cast<float>(last - s.xl);
        const float wend = s.wl + fp * dw;
        const float uend = (s.ul + fp * du) / wend;
        const float vend = (s.vl + fp * dv) / wend;
        const uint32_t us = kq_render_trunc((uend - ucur) / static_cast<float>(rem));
        const uint32_t vs = kq_render_trunc((vend - vcur) / static_cast<float>(rem));
        block(offset, rem, kq_render_trunc(ucur), kq_render_trunc(vcur), us, vs);
    }
}

} // namespace kq_renderspanlocal

#endif
