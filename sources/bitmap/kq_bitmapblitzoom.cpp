// The zoomed picture-to-picture blit (a unit of its own: it instantiates
// every mode and format pair, as the block blit does).
#include "kq_bitmap.h"

#include "kq_drawmode.h"
#include "kq_bitmapblit_local.h"

namespace {

// Scales a source rectangle to the target size by stepping through the source in fixed point.
// Equal sizes go to the block blit; otherwise the steps are computed, the target rectangle is
// clipped with the source start moved along, and the rows run in the loop chosen for mode and
// formats.
template <int Mode, typename Src, typename Dst>
void kq_bitmapblit_zoomrows(kq_tdrawtarget &dt, const kq_tdrawtarget &st, kq_tdrawparam &p, const kq_tdrawblitrect &r,
                            int64_t stepx, int64_t stepy)
{
    kq_drawblit_zoomrows<Src::bytes, Dst::bytes>(dt, st, r, stepx, stepy, [&](const uint8_t *s, uint8_t *d) {
        kq_bitmapblit_pixel<Mode, Src, Dst>(dt, st, p, s, d);
    });
}

} // namespace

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
    // Source distance per target pixel: 100 pixels drawn 200 wide give half a pixel. Division
    // rounds down, so w steps never add up to more than srcw.
    const int64_t stepx = (int64_t(srcw) << kq_drawblit_fixbits) / w;
    const int64_t stepy = (int64_t(srch) << kq_drawblit_fixbits) / h;
    int64_t px = x, py = y, pw = w, ph = h;
    __int128 sx = srcx, sy = srcy;
    if (!kq_drawblit_zoomclip(&px, &pw, &sx, stepx, target->sizex) ||
        !kq_drawblit_zoomclip(&py, &ph, &sy, stepy, target->sizey))
        return;
    // Compared at full width, before the start is narrowed to 32 bits below.
    if (sx >= source->sizex || sy >= source->sizey)
        return;
    kq_tdrawparam p;
    if (!kq_drawblit_prepare(&p, &mode, a, r, g, b, kq_drawmode_copy))
        return;
    // A source start below zero is taken as 0.
    const kq_tdrawblitrect rect = {int32_t(px), int32_t(py), int32_t(pw), int32_t(ph),
                                     int32_t(sx < 0 ? 0 : sx), int32_t(sy < 0 ? 0 : sy)};
    kq_tdrawtarget dt, st;
    kq_bitmapblit_side(&dt, target);
    kq_bitmapblit_side(&st, source);
    kq_bitmapblit_dispatch(mode, source->bitpixel, target->bitpixel, [&]<int Mode, typename Src, typename Dst>() {
        kq_bitmapblit_zoomrows<Mode, Src, Dst>(dt, st, p, rect, stepx, stepy);
    });
}
