#ifndef KQ_BITMAPBLIT_LOCAL_H
#define KQ_BITMAPBLIT_LOCAL_H

// The picture-to-picture blits' shared parts: the pixel of each (mode,
// source, target) triple and the dispatch that picks it once per call. The
// block, zoom and turned blits each instantiate every triple, so they live
// in three units that build side by side. Internal to the blits.

#include <cstdint>

#include "kq_bitmap.h"
#include "kq_drawmode.h"

namespace {

// Target then source unpacked, then both checked.
bool kq_bitmapblit_open(kq_tbitmap *target, kq_tbitmap *source)
{
    if (target == nullptr || source == nullptr)
        return false;
    if (target->crunch != kq_bitmap_crunchraw)
        kq_bitmap_decrunch(target);
    if (source->crunch != kq_bitmap_crunchraw)
        kq_bitmap_decrunch(source);
    return kq_bitmap_isaddressable(target) && kq_bitmap_isaddressable(source);
}

void kq_bitmapblit_side(kq_tdrawtarget *t, kq_tbitmap *b)
{
    kq_drawtarget_init(t, b->picture, b->sizex, b->sizey, kq_bitmap_getbytepixel(b->bitpixel), b->palette);
}

// The colour is the source pixel; c, m and k are formed per pixel.
template <int Mode, typename Src, typename Dst>
inline void kq_bitmapblit_pixel(kq_tdrawtarget &dt, const kq_tdrawtarget &st, kq_tdrawparam &p, const uint8_t *s,
                                uint8_t *d)
{
    kq_drawblit_read<Src>(s, st, p.c);
    if constexpr (Mode == kq_drawmode_alphatest || Mode == kq_drawmode_alphatestmod) {
        if (p.c[0] < kq_drawblit_alphatestmin)
            return;
    }
    if constexpr (Mode == kq_drawmode_blend || Mode == kq_drawmode_blendmod) {
        p.k = kq_drawmode_weight(p.c[0], p.f[0]);
        if (p.k == 0)
            return;
    }
    if constexpr (Mode != kq_drawmode_copy)
        for (int ch = 0; ch < 4; ch++)
            p.m[ch] = kq_drawmode_wrapmul(p.f[ch], p.c[ch]) >> 8;
    int32_t dv[4] = {0, 0, 0, 0};
    if constexpr (Mode >= kq_drawmode_add)
        kq_drawblit_read<Dst>(d, dt, dv);
    int32_t v[4];
    kq_drawmode_result<Mode, kq_tdrawruleblit>(p, dv, v);
    Dst::store(d, Dst::pack(v, dt));
}

// run.template operator()<Mode, Src, Dst>() once for the call.
template <typename Run> void kq_bitmapblit_dispatch(int mode, int srcbits, int dstbits, Run &&run)
{
    kq_drawblit_byformat(srcbits, [&]<typename Src>() {
        kq_drawblit_byformat(dstbits, [&]<typename Dst>() {
            kq_drawmode_bymode(mode, [&]<int Mode>() { run.template operator()<Mode, Src, Dst>(); });
        });
    });
}

} // namespace

#endif
