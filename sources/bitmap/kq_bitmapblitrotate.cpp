// The turned and zoomed picture-to-picture blit (a unit of its own: it
// instantiates every mode and format pair, as the block blit does).
#include "kq_bitmap.h"

#include "kq_drawmode.h"
#include "kq_bitmapblit_local.h"

// Draws a source rectangle scaled to w by h and turned by angle. The setup step works out the
// geometry from the request and both picture sizes, and the row walker then hands the lambda a
// target address with the source position that belongs to it. An angle of zero goes to the zoom
// blit.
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
        // sx and sy must already lie inside the source, since the address is formed from them
        // directly: with a pitch of 400 and 4 bytes a pixel, (10, 2) is at byte 840.
        kq_drawblit_rotaterows(geo, dt.pixels, dt.pitch, Dst::bytes, [&](uint8_t *at, int64_t sx, int64_t sy) {
            kq_bitmapblit_pixel<Mode, Src, Dst>(dt, st, p, st.pixels + sy * st.pitch + sx * Src::bytes, at);
        });
    });
}
