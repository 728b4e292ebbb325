// Picture-to-picture blits: block and zoom. The mode and both formats are
// chosen once per call; each (mode, source, target) triple runs its own loop.
#include "kq_bitmap.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "kq_drawmode.h"
#include "kq_dsp.h"
#include "kq_scratchbuffer.h"
#include "kq_winbox.h"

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

template <int Mode, typename Src, typename Dst>
void kq_bitmapblit_blockrows(kq_tdrawtarget &dt, const kq_tdrawtarget &st, kq_tdrawparam &p, const kq_tdrawblitrect &r)
{
    kq_drawblit_blockrows<Src::bytes, Dst::bytes>(
        dt, st, r, [&](const uint8_t *s, uint8_t *d) { kq_bitmapblit_pixel<Mode, Src, Dst>(dt, st, p, s, d); });
}

template <int Mode, typename Src, typename Dst>
void kq_bitmapblit_zoomrows(kq_tdrawtarget &dt, const kq_tdrawtarget &st, kq_tdrawparam &p, const kq_tdrawblitrect &r,
                            int64_t stepx, int64_t stepy)
{
    kq_drawblit_zoomrows<Src::bytes, Dst::bytes>(dt, st, r, stepx, stepy, [&](const uint8_t *s, uint8_t *d) {
        kq_bitmapblit_pixel<Mode, Src, Dst>(dt, st, p, s, d);
    });
}

} // namespace

bool kq_bitmap_isaddressable(const kq_tbitmap *b)
{
    if (b->crunch != kq_bitmap_crunchraw || b->picture == nullptr || b->sizex <= 0 || b->sizey <= 0)
        return false;
    if (b->bitpixel == 8 && b->palette == nullptr)
        return false;
    int64_t n = kq_bitmap_calculatepixelsize(b->sizex, b->sizey, b->bitpixel);
    return n > 0 && n <= b->size;
}

void kq_bitmap_drawbitmapblock(kq_tbitmap *target, int x, int y, int srcx, int srcy, int w, int h,
                               kq_tbitmap *source, int mode, int a, int r, int g, int b)
{
    if (!kq_bitmapblit_open(target, source) || srcx >= source->sizex || srcy >= source->sizey)
        return;
    // i runs over the offsets inside the block, the target and the source.
    const int64_t i0 = std::max({int64_t(0), -int64_t(x), -int64_t(srcx)});
    const int64_t i1 = std::min({int64_t(w), int64_t(target->sizex) - x, int64_t(source->sizex) - srcx});
    const int64_t j0 = std::max({int64_t(0), -int64_t(y), -int64_t(srcy)});
    const int64_t j1 = std::min({int64_t(h), int64_t(target->sizey) - y, int64_t(source->sizey) - srcy});
    if (i0 >= i1 || j0 >= j1)
        return;
    kq_tdrawparam p;
    if (!kq_drawblit_prepare(&p, &mode, a, r, g, b, kq_drawmode_copy))
        return;
    const kq_tdrawblitrect rect = {int32_t(x + i0),  int32_t(y + j0),    int32_t(i1 - i0),
                                     int32_t(j1 - j0), int32_t(srcx + i0), int32_t(srcy + j0)};
    kq_tdrawtarget dt, st;
    kq_bitmapblit_side(&dt, target);
    kq_bitmapblit_side(&st, source);
    kq_bitmapblit_dispatch(mode, source->bitpixel, target->bitpixel, [&]<int Mode, typename Src, typename Dst>() {
        kq_bitmapblit_blockrows<Mode, Src, Dst>(dt, st, p, rect);
    });
}

void kq_bitmap_drawbitmap(kq_tbitmap *target, int x, int y, kq_tbitmap *source, int mode, int a, int r, int g,
                          int b)
{
    if (source == nullptr)
        return;
    kq_bitmap_drawbitmapblock(target, x, y, 0, 0, source->sizex, source->sizey, source, mode, a, r, g, b);
}

void kq_bitmap_drawbitmapzoom(kq_tbitmap *target, int x, int y, int w, int h, int srcx, int srcy, int srcw,
                              int srch, kq_tbitmap *source, int mode, int a, int r, int g, int b)
{
    if (w == srcw && h == srch) {
        kq_bitmap_drawbitmapblock(target, x, y, srcx, srcy, w, h, source, mode, a, r, g, b);
        return;
    }
    if (target == nullptr || source == nullptr || w <= 0 || h <= 0 || srcw <= 0 || srch <= 0)
        return;
    if (!kq_bitmapblit_open(target, source))
        return;
    const int64_t stepx = (int64_t(srcw) << kq_drawblit_fixbits) / w;
    const int64_t stepy = (int64_t(srch) << kq_drawblit_fixbits) / h;
    int64_t px = x, py = y, pw = w, ph = h;
    __int128 sx = srcx, sy = srcy;
    if (!kq_drawblit_zoomclip(&px, &pw, &sx, stepx, target->sizex) ||
        !kq_drawblit_zoomclip(&py, &ph, &sy, stepy, target->sizey))
        return;
    if (sx >= source->sizex || sy >= source->sizey)
        return;
    kq_tdrawparam p;
    if (!kq_drawblit_prepare(&p, &mode, a, r, g, b, kq_drawmode_copy))
        return;
    const kq_tdrawblitrect rect = {int32_t(px), int32_t(py), int32_t(pw), int32_t(ph),
                                     int32_t(sx < 0 ? 0 : sx), int32_t(sy < 0 ? 0 : sy)};
    kq_tdrawtarget dt, st;
    kq_bitmapblit_side(&dt, target);
    kq_bitmapblit_side(&st, source);
    kq_bitmapblit_dispatch(mode, source->bitpixel, target->bitpixel, [&]<int Mode, typename Src, typename Dst>() {
        kq_bitmapblit_zoomrows<Mode, Src, Dst>(dt, st, p, rect, stepx, stepy);
    });
}

void kq_bitmap_drawbitmaprotozoom(kq_tbitmap *target, int x, int y, int w, int h, int srcx, int srcy, int srcw,
                                  int srch, int angle, kq_tbitmap *source, int mode, int a, int r, int g, int b)
{
    if (angle == 0) {
        kq_bitmap_drawbitmapzoom(target, x, y, w, h, srcx, srcy, srcw, srch, source, mode, a, r, g, b);
        return;
    }
    if (target == nullptr || source == nullptr || w <= 0 || h <= 0 || srcw <= 0 || srch <= 0)
        return;
    if (!kq_bitmapblit_open(target, source))
        return;
    kq_tdrawrotate geo;
    if (!kq_drawblit_rotatesetup(&geo, x, y, w, h, srcx, srcy, srcw, srch, angle, target->sizex, target->sizey,
                                 source->sizex, source->sizey))
        return;
    kq_tdrawparam p;
    if (!kq_drawblit_prepare(&p, &mode, a, r, g, b, kq_drawmode_copy))
        return;
    kq_tdrawtarget dt, st;
    kq_bitmapblit_side(&dt, target);
    kq_bitmapblit_side(&st, source);
    kq_bitmapblit_dispatch(mode, source->bitpixel, target->bitpixel, [&]<int Mode, typename Src, typename Dst>() {
        kq_drawblit_rotaterows(geo, dt.pixels, dt.pitch, Dst::bytes, [&](uint8_t *at, int64_t sx, int64_t sy) {
            kq_bitmapblit_pixel<Mode, Src, Dst>(dt, st, p, st.pixels + sy * st.pitch + sx * Src::bytes, at);
        });
    });
}

// ---- brush line, text, mirrors and shift ----

void kq_bitmap_drawbitmapline(kq_tbitmap *target, float x1, float y1, float x2, float y2, kq_tbitmap *brush, int mode,
                              int a, int r, int g, int b)
{
    if (target == nullptr || brush == nullptr ||
        !kq_drawline_clipends(&x1, &y1, &x2, &y2, target->sizex, target->sizey))
        return;
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const int32_t side = brush->sizex >= brush->sizey ? brush->sizey : brush->sizex;
    // Stamps about a quarter of the smaller side apart.
    const int32_t n = kq_drawline_trunc(std::sqrt(dx * dx + dy * dy)) / ((side >> 2) + 1);
    if (n < 0)
        return;
    const int32_t count = n + 1;
    const float sx = dx / static_cast<float>(count);
    const float sy = dy / static_cast<float>(count);
    float px = x1, py = y1;
    for (int32_t i = 0; i < count; i++, px += sx, py += sy)
        kq_bitmap_drawbitmap(target, kq_drawline_trunc(px) - (brush->sizex >> 1),
                             kq_drawline_trunc(py) - (brush->sizey >> 1), brush, mode, a, r, g, b);
}

void kq_bitmap_drawtext(kq_tbitmap *target, int x, int y, const char *text, int font, int mode, int a, int r, int g,
                        int b)
{
    if (target == nullptr || text == nullptr || font < 0 || font >= ptr_twinbox.nbfont || ptr_twinbox.font == nullptr)
        return;
    const kq_twinboxfont &f = ptr_twinbox.font[font];
    if (f.bitmap == nullptr || f.sizex <= 0 || f.sizey <= 0)
        return;
    const int cols = f.bitmap->sizex / f.sizex;
    if (cols <= 0)
        return;
    constexpr int first = 32, last = 127, dot = '.';
    int64_t px = x;
    for (const char *c = text; *c != '\0' && px <= INT32_MAX; c++) {
        const int code = static_cast<unsigned char>(*c);
        const bool shown = code >= first && code <= last;
        const int glyph = (shown ? code : dot) - first;
        kq_bitmap_drawbitmapblock(target, static_cast<int>(px), y, (glyph % cols) * f.sizex, (glyph / cols) * f.sizey,
                                  f.sizex, f.sizey, f.bitmap, mode, a, r, g, b);
        px += f.cellsize[shown ? code : dot];
    }
}

namespace {

constexpr int kq_bitmapblit_opaque = 255;

void kq_bitmapblit_copyblock(kq_tbitmap *target, int x, int y, int srcx, int srcy, int w, int h, kq_tbitmap *source)
{
    kq_bitmap_drawbitmapblock(target, x, y, srcx, srcy, w, h, source, kq_drawmode_copy, kq_bitmapblit_opaque,
                              kq_bitmapblit_opaque, kq_bitmapblit_opaque, kq_bitmapblit_opaque);
}

// One cyclic pass along x (or y when vertical) by a non-zero offset.
void kq_bitmapblit_shiftpass(kq_tbitmap *target, kq_tbitmap *source, int offset, int w, int h, bool vertical)
{
    const int side = vertical ? h : w;
    const int n = offset > 0 ? offset : -offset;
    // (to, from, length) along the axis.
    const int runs[2][3] = {{offset > 0 ? n : 0, offset > 0 ? 0 : n, side - n},
                            {offset > 0 ? 0 : side - n, offset > 0 ? side - n : 0, n}};
    for (const auto &run : runs) {
        if (vertical)
            kq_bitmapblit_copyblock(target, 0, run[0], 0, run[1], w, run[2], source);
        else
            kq_bitmapblit_copyblock(target, run[0], 0, run[1], 0, run[2], h, source);
    }
}

} // namespace

void kq_bitmap_fastvflip(kq_tbitmap *target, kq_tbitmap *source)
{
    if (target == nullptr || source == nullptr)
        return;
    for (int i = 0; i < target->sizex; i++)
        kq_bitmapblit_copyblock(target, i, 0, target->sizex - 1 - i, 0, 1, target->sizey, source);
}

void kq_bitmap_fasthflip(kq_tbitmap *target, kq_tbitmap *source)
{
    if (target == nullptr || source == nullptr)
        return;
    for (int i = 0; i < target->sizey; i++)
        kq_bitmapblit_copyblock(target, 0, i, 0, target->sizey - 1 - i, target->sizex, 1, source);
}

void kq_bitmap_fastshift(kq_tbitmap *target, kq_tbitmap *source, int dx, int dy)
{
    if (target == nullptr || source == nullptr || target->sizex <= 0 || target->sizey <= 0)
        return;
    const int w = target->sizex, h = target->sizey;
    // C++ remainders keep the sign of the dividend.
    const int ox = dx % w, oy = dy % h;
    if (ox == 0 && oy == 0)
        return;
    if (ox == 0 || oy == 0) {
        kq_bitmapblit_shiftpass(target, source, ox != 0 ? ox : oy, w, h, ox == 0);
        return;
    }
    // Both passes: the horizontal one into a scratch copy of the raw target.
    if (target->crunch != kq_bitmap_crunchraw)
        kq_bitmap_decrunch(target);
    auto *copy = static_cast<kq_tbitmap *>(kq_scratchbuffer_alloc(static_cast<int>(sizeof(kq_tbitmap))));
    kq_dsp_move(target, copy, static_cast<int>(sizeof(kq_tbitmap)));
    copy->parentvalue = nullptr;
    copy->parentcallback = nullptr;
    copy->ref = 0;
    copy->palette = static_cast<uint8_t *>(kq_scratchbuffer_alloc(kq_bitmap_palettesize));
    if (target->palette != nullptr)
        kq_dsp_move(target->palette, copy->palette, kq_bitmap_palettesize);
    copy->picture = static_cast<uint8_t *>(kq_scratchbuffer_alloc(target->size));
    if (target->picture != nullptr && copy->picture != nullptr)
        kq_dsp_move(target->picture, copy->picture, target->size);
    if (copy->picture != nullptr) {
        kq_bitmapblit_shiftpass(copy, source, ox, w, h, false);
        kq_bitmapblit_shiftpass(target, copy, oy, w, h, true);
    }
    kq_scratchbuffer_dealloc(copy->picture);
    kq_scratchbuffer_dealloc(copy->palette);
    kq_scratchbuffer_dealloc(copy);
}

void kq_bitmap_vflip(kq_tbitmap *bitmap)
{
    kq_tbitmap *copy = kq_bitmap_copy(bitmap);
    kq_bitmap_fastvflip(bitmap, copy);
    kq_bitmap_free(copy);
}

void kq_bitmap_hflip(kq_tbitmap *bitmap)
{
    kq_tbitmap *copy = kq_bitmap_copy(bitmap);
    kq_bitmap_fasthflip(bitmap, copy);
    kq_bitmap_free(copy);
}

void kq_bitmap_shift(kq_tbitmap *bitmap, int dx, int dy)
{
    kq_tbitmap *copy = kq_bitmap_copy(bitmap);
    kq_bitmap_fastshift(bitmap, copy, dx, dy);
    kq_bitmap_free(copy);
}
