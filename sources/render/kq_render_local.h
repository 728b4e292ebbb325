#ifndef KQ_RENDER_LOCAL_H
#define KQ_RENDER_LOCAL_H

// What the renderer's units share and nobody else reads.

#include <bit>
#include <climits>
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

// The count of depth values the z-buffer holds.
int64_t kq_render_zbuffercount();
// Depth values from .. to - 1 back to the farthest.
void kq_render_zbufferfill(int64_t from, int64_t to);

// A fill of the screen's rows top .. bottom, columns left .. right, in one
// colour, as the clear makes it.
struct kq_trenderscreenfill {
    uint16_t *buffer;
    int sizex;
    int left, right, top, bottom;
    uint16_t colour;
};
// Its rows first .. last (inside top .. bottom).
void kq_render_fillscreenrows(const kq_trenderscreenfill &f, int first, int last);

// While workers draw the frame, the depth reset and the screen clear are
// left to each band's first draw, on the worker that owns it (false: the
// caller makes them now). Whatever else reads or writes the buffers goes
// through kq_render_sync, which makes what is left first.
bool kq_render_deferdepth();
bool kq_render_deferscreen(const kq_trenderscreenfill &f);
// kq_render_sync without the clears left: what the frame list holds is
// drawn, and the bands' clears still wait.
void kq_render_drawqueued();
// The clears left to bands that were never drawn, made now (no worker runs).
void kq_render_resolveclears();
// The depth buffer goes: its bands' resets are dropped.
void kq_render_dropdepthclears();

// Rows the slots' edge walks have stepped since the install, all slots
// together.
int64_t kq_render_getwalkedrows();

// Draws the workers were given while the frame was still being recorded,
// since the program started.
int64_t kq_render_getnbhandout();
// Workers started by the flag alone, still waiting from their last draw,
// since the program started.
int64_t kq_render_getnbtakenup();

// The lines as one slot draws them: only its own rows, only pixels inside
// the clip rectangle. Each step of their walks counts in the slot's walked
// rows.
void kq_render_drawfastline(kq_trenderslot &slot, float x1, float y1, float x2, float y2, int colour);
void kq_render_drawwire(kq_trenderslot &slot, float x1, float y1, float w1, float x2, float y2, float w2, int red,
                        int green, int blue);

// A line's walk as those draw it: steps 0 .. n from (x, y, z) by (sx, sy,
// sz), step i on pixel (trunc x, trunc y) of its values there.
struct kq_trenderlinewalk {
    float x, y, z, sx, sy, sz;
    int32_t n;
    uint16_t colour;
    bool depth; // tested against the z-buffer and written to it
};

// A step of such a walk and its values, as the additions from the first
// step reach it. i of -1: none, the walk starts from its first step.
struct kq_trenderlinestep {
    int32_t i;
    float x, y, z;
};

// The walks of kq_render_drawfastline and kq_render_drawwire; false when
// they draw nothing.
bool kq_render_fastlinewalk(float x1, float y1, float x2, float y2, int colour, kq_trenderlinewalk *w);
bool kq_render_wirewalk(float x1, float y1, float w1, float x2, float y2, float w2, int red, int green, int blue,
                        kq_trenderlinewalk *w);
// The first step from `from` on whose row is at least row (past the last
// step when none is), adding the steps passed to *walked; i of -1 for a
// walk whose rows go up.
kq_trenderlinestep kq_render_linestepto(const kq_trenderlinewalk &w, const kq_trenderlinestep &from, int32_t row,
                                        int64_t *walked);
// The walk on the slot's rows, from `from` when it has a step.
void kq_render_drawlinewalk(kq_trenderslot &slot, const kq_trenderlinewalk &w, const kq_trenderlinestep *from);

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
    // Widened first, so that the scaling folds into the load's address.
    return t.palette + 4 * static_cast<size_t>(p);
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

// The slot's rows of the current face and the screen's lines, read once a
// face: the compiler reads the slot's and the frame's fields again each row
// otherwise, as the run list's stores might change them. A slot drawing
// whole bands, or alone, draws every row up to its band's end.
struct kq_tfacerows {
    const kq_trenderslot *slot;
    int32_t first, end;
    bool everyrow;
    uint8_t *screen;
    int64_t rowpitch;

    explicit kq_tfacerows(const kq_trenderslot *s)
        : slot(s), first(kq_render_slotrow(s, s->polygon.firstrow)),
          end(s->bandend != 0 && s->bandend < s->polygon.endrow ? s->bandend : s->polygon.endrow),
          everyrow(s->bandend != 0 || s->nbslot <= 1), screen(reinterpret_cast<uint8_t *>(ptr_teng3d.screenbuffer)),
          rowpitch(ptr_teng3d.rowpitch)
    {
    }
    int32_t next(int32_t y) const { return everyrow ? y + 1 : kq_render_nextslotrow(slot, y); }
    uint16_t *line(int32_t y) const
    {
        return reinterpret_cast<uint16_t *>(screen + static_cast<int64_t>(y) * rowpitch);
    }
};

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

#if defined(__SSE2__)

// kq_render_depthvalue lane by lane.
inline __m128i kq_render_depthlanes(__m128 z)
{
    // The truncation is the value wherever it is not negative: z below
    // 2^31 and above -1. Else (below -1, from 2^31 on, a NaN) the lanes are
    // worked out in full.
    const __m128i plain = _mm_cvttps_epi32(z);
    if (_mm_movemask_ps(_mm_castsi128_ps(plain)) == 0) [[likely]]
        return plain;
    const __m128 half = _mm_set1_ps(kq_render_depthhalf);
    const __m128i low = _mm_cvttps_epi32(z);
    const __m128i high = _mm_add_epi32(_mm_cvttps_epi32(_mm_sub_ps(z, half)), _mm_set1_epi32(INT32_MIN));
    const __m128i upper = _mm_castps_si128(_mm_cmpge_ps(z, half));
    __m128i d = _mm_or_si128(_mm_and_si128(upper, high), _mm_andnot_si128(upper, low));
    d = _mm_andnot_si128(_mm_castps_si128(_mm_cmplt_ps(z, _mm_setzero_ps())), d);
    return _mm_or_si128(d, _mm_castps_si128(_mm_cmpnlt_ps(z, _mm_set1_ps(kq_render_depthtop))));
}

// All ones in lane j when bit j is set.
inline __m128i kq_render_lanebits(uint32_t bits)
{
    const __m128i each = _mm_setr_epi32(1, 2, 4, 8);
    return _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(static_cast<int32_t>(bits)), each), each);
}

// The depth test of count (1 .. 16) pixels from z on, the depth value going
// from value by step with the same additions as the walk's, four pixels a
// step: bit j set when pixel j is visible. room is the count of pixels left
// in the row: lanes past it belong to another slot's row and are never
// touched. fixed: the count of lanes tested whatever count is (4, 8, 12 or
// 16, at least count), so that the loop's length changes seldom from row to row.
template <bool write, int fixed = 0>
[[gnu::always_inline]] inline uint32_t kq_render_blockbits(uint32_t *z, int count, float value, float step, int room)
{
    const __m128i sign = _mm_set1_epi32(INT32_MIN);
    uint32_t visible = 0;
    for (int g = 0; g < (fixed != 0 ? fixed : count); g += 4) {
        const float v0 = value;
        const float v1 = v0 + step;
        const float v2 = v1 + step;
        const float v3 = v2 + step;
        value = v3 + step;
        const __m128i d = kq_render_depthlanes(_mm_setr_ps(v0, v1, v2, v3));
        const bool whole = g + 4 <= room;
        __m128i stored;
        if (whole) {
            stored = _mm_loadu_si128(reinterpret_cast<const __m128i *>(z + g));
        } else {
            alignas(16) uint32_t held[4] = {};
            for (int j = 0; g + j < room && j < 4; j++)
                held[j] = z[g + j];
            stored = _mm_load_si128(reinterpret_cast<const __m128i *>(held));
        }
        const __m128i farther = _mm_cmpgt_epi32(_mm_xor_si128(d, sign), _mm_xor_si128(stored, sign));
        const int left = count - g < 0 ? 0 : count - g < 4 ? count - g : 4;
        const auto bits = static_cast<uint32_t>(~_mm_movemask_ps(_mm_castsi128_ps(farther)) & 15) &
                          ((1u << left) - 1);
        visible |= bits << g;
        if (write && bits != 0) {
            if (whole) {
                // The lanes not written go back as they were: this slot alone
                // draws the row.
                const __m128i lanes = kq_render_lanebits(bits);
                _mm_storeu_si128(reinterpret_cast<__m128i *>(z + g),
                                 _mm_or_si128(_mm_and_si128(lanes, d), _mm_andnot_si128(lanes, stored)));
            } else {
                alignas(16) uint32_t values[4];
                _mm_store_si128(reinterpret_cast<__m128i *>(values), d);
                for (int j = 0; j < 4; j++)
                    if (((bits >> j) & 1) != 0)
                        z[g + j] = values[j];
            }
        }
    }
    return visible;
}

#endif

// The runs of the set bits of visible (pixel j from firstx + j) into run;
// returns their count.
inline int kq_render_bitruns(uint32_t visible, int count, int firstx, kq_trenderrun *run)
{
    if (visible == (1u << count) - 1) {
        run[0] = {firstx, firstx + count - 1};
        return 1;
    }
    // Adding a run's lowest bit clears it and sets the bit just past it.
    int nbrun = 0;
    while (visible != 0) {
        const int first = std::countr_zero(visible);
        const uint32_t past = visible + (1u << first);
        run[nbrun++] = {firstx + first, firstx + std::countr_zero(past) - 1};
        visible &= past;
    }
    return nbrun;
}

// The walk's start over a single block of count pixels.
struct kq_tdepthblock {
    float z, step;
    int count;

    kq_tdepthblock(float firstw, float lastw, int n) : z(kq_render_depthscale / firstw), step(0.0f), count(n)
    {
        step = (kq_render_depthscale / lastw - z) / static_cast<float>(n);
    }
    // The same from quotients the row already holds.
    struct divided {};
    kq_tdepthblock(divided, float first, float each, int n) : z(first), step(each), count(n) {}
};

// What the depth span checks once per face, for rows tested in place:
// rows whose pixels all lie inside the clip rectangle and the buffer, at
// most 16 of them, are a single block of the walk.
struct kq_tdepthrows {
    uint32_t *zbuffer;
    int32_t rowlength, lo, hi, top, bottom;

    kq_tdepthrows()
    {
        const int64_t rows = ptr_teng3d.rowlength > 0 ? kq_render_zbuffercount() / ptr_teng3d.rowlength : 0;
        zbuffer = kq_render_getslot() != nullptr && kq_render_getslot()->run != nullptr ? kq_render_zbuffer : nullptr;
        rowlength = ptr_teng3d.rowlength;
        lo = ptr_teng3dview.clipxmin > 0 ? ptr_teng3dview.clipxmin : 0;
        hi = ptr_teng3dview.clipxmax < rowlength - 1 ? ptr_teng3dview.clipxmax : rowlength - 1;
        top = ptr_teng3dview.clipymin > 0 ? ptr_teng3dview.clipymin : 0;
        bottom = ptr_teng3dview.clipymax < rows - 1 ? ptr_teng3dview.clipymax : static_cast<int32_t>(rows - 1);
    }
    // Pixels firstx .. lastx (firstx at most lastx) of row y.
    bool inblock(int32_t firstx, int32_t lastx, int32_t y) const
    {
        return zbuffer != nullptr && lastx - firstx < 16 && firstx >= lo && lastx <= hi && y >= top && y <= bottom;
    }
    // Whether rows first .. end - 1 all pass inblock's row test: then
    // inrow alone decides, once a face instead of once a row.
    bool rowsinside(int32_t first, int32_t end) const
    {
        return zbuffer != nullptr && first >= top && end - 1 <= bottom;
    }
    bool inrow(int32_t firstx, int32_t lastx) const { return lastx - firstx < 16 && firstx >= lo && lastx <= hi; }
#if defined(__SSE2__)
    // The depth test of such a row from firstw to lastw, as the depth span
    // steps it: the visible pixels as bits.
    template <bool write>
    uint32_t blockbits(int32_t firstx, float firstw, int32_t lastx, float lastw, int32_t y) const
    {
        const kq_tdepthblock block(firstw, lastw, lastx - firstx + 1);
        return blockbits<write>(firstx, block, y);
    }
    template <bool write, int fixed = 0>
    [[gnu::always_inline]] uint32_t blockbits(int32_t firstx, const kq_tdepthblock &block, int32_t y) const
    {
        return kq_render_blockbits<write, fixed>(zbuffer + static_cast<int64_t>(y) * rowlength + firstx, block.count,
                                          block.z, block.step, rowlength - firstx);
    }
#endif
};

// Holds the compiler to working out the four values here: values that only
// a later branch uses are otherwise computed inside it, after the slow test
// that decides it, instead of beside that test.
inline void kq_render_readyhere(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d)
{
#if defined(__GNUC__)
    __asm__ volatile("" : "+r"(a), "+r"(b), "+r"(c), "+r"(d));
#else
    (void)a;
    (void)b;
    (void)c;
    (void)d;
#endif
}

// The texture walk of one run, first .. last, of a row whose left end is
// s.xl: 16-pixel blocks, each from its exact coordinates with the step to the
// next block's, then the tail aimed at the run's last pixel. block(offset, n,
// ui, vi, us, vs) draws n pixels from first + offset.
// A run's coordinates at its first pixel, and u / w, v / w there.
struct kq_twalkstart {
    float u, v, w, ucur, vcur;
};

template <typename R>
inline kq_twalkstart kq_render_walkstart(const R &s, float du, float dv, float dw, int32_t first)
{
    const float fd = static_cast<float>(first - s.xl);
    const float u = s.ul + fd * du;
    const float v = s.vl + fd * dv;
    const float w = s.wl + fd * dw;
    return {u, v, w, u / w, v / w};
}

// The steps of a run's last rem pixels (fewer than 16) ending at last, from
// the coordinates ucur, vcur: aimed at the run's last pixel.
template <typename R>
inline void kq_render_tailsteps(const R &s, float du, float dv, float dw, int32_t last, int32_t rem, float ucur,
                                float vcur, uint32_t *us, uint32_t *vs)
{
    const float fp = static_cast<float>(last - s.xl);
    const float wend = s.wl + fp * dw;
    const float uend = (s.ul + fp * du) / wend;
    const float vend = (s.vl + fp * dv) / wend;
    *us = kq_render_trunc((uend - ucur) / static_cast<float>(rem));
    *vs = kq_render_trunc((vend - vcur) / static_cast<float>(rem));
}

template <typename R, typename F>
inline void kq_render_texturewalk(const R &s, float du, float dv, float dw, int32_t first, int32_t last, F &&block)
{
    const float du16 = 16.0f * du;
    const float dv16 = 16.0f * dv;
    const float dw16 = 16.0f * dw;
    const kq_twalkstart start = kq_render_walkstart(s, du, dv, dw, first);
    float u = start.u;
    float v = start.v;
    float w = start.w;
    float ucur = start.ucur;
    float vcur = start.vcur;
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
        uint32_t us = 0;
        uint32_t vs = 0;
        kq_render_tailsteps(s, du, dv, dw, last, rem, ucur, vcur, &us, &vs);
        block(offset, rem, kq_render_trunc(ucur), kq_render_trunc(vcur), us, vs);
    }
}

} // namespace kq_renderspanlocal

#endif
