// Picture-to-screen blits: block and zoom into the RGB565 frame buffer. The
// mode and the source format are chosen once per call; each pair runs its
// own loop.
#include "kq_screen.h"

#include <algorithm>

#include "kq_bitmap.h"
#include "kq_drawmode.h"

namespace {

using kq_tscreenrule = kq_tdrawrulescreenblit;
using kq_tscreenformat = kq_tdrawformatscreen;

// Bytes per frame buffer pixel. It serves as the destination pixel size in dt and as the
// destination step of the block, zoom and rotate loops, so these have to agree.
constexpr int kq_screenblit_bytes = static_cast<int>(sizeof(uint16_t));

// The 8-bit format counts as having alpha because its palette entries carry one. The answer is a
// compile-time constant, so kq_screenblit_pixel holds no alpha code at all for 16- and 24-bit
// sources.
template <typename Src> constexpr bool kq_screenblit_hasalpha()
{
    return !std::is_same_v<Src, kq_tdrawformat16> && !std::is_same_v<Src, kq_tdrawformat24>;
}
// True for the formats that can supply a finished RGB565 word: a 16-bit pixel is one already, and
// an 8-bit index has one stored behind the palette table.
template <typename Src> constexpr bool kq_screenblit_hasword()
{
    return std::is_same_v<Src, kq_tdrawformat8> || std::is_same_v<Src, kq_tdrawformat16>;
}

bool kq_screenblit_target(kq_tdrawtarget *t)
{
    const kq_tscreenmode &m = ptr_tscreenbase.currentmode;
    // Asked through the getter because a console mode's buffer is only made at its first use;
    // ptr_tscreenbase.buffer could still be null here.
    uint16_t *buffer = kq_screen_getbuffer();
    if (buffer == nullptr || m.sizex <= 0 || m.sizey <= 0)
        return false;
    kq_drawtarget_init(t, reinterpret_cast<uint8_t *>(buffer), m.sizex, m.sizey,
                       kq_screenblit_bytes, nullptr);
    return true;
}

// Unpacks a packed picture; false when its pixels cannot be read.
bool kq_screenblit_open(kq_tbitmap *bitmap)
{
    // This has to run before kq_screenblit_side, which takes the picture pointer and depth as they
    // are at that moment.
    if (bitmap->crunch != kq_bitmap_crunchraw)
        kq_bitmap_crunch(bitmap, kq_bitmap_crunchraw);
    return kq_bitmap_isaddressable(bitmap);
}

// Draws one pixel. In p the factors f stay fixed for the whole call, while c (source alpha, red,
// green, blue), m (colour times factor) and, for some pairs, k (weight) are overwritten at each
// pixel, so one p must not be shared by two loops running at once.
template <int Mode, typename Src>
inline void kq_screenblit_pixel(kq_tdrawtarget &dt, const kq_tdrawtarget &st, kq_tdrawparam &p, const uint8_t *s,
                                uint8_t *d)
{
    constexpr bool alpha = kq_screenblit_hasalpha<Src>();
    constexpr bool test = Mode == kq_drawmode_alphatest || Mode == kq_drawmode_alphatestmod;
    // These pairs move the 16-bit word straight across without splitting it into components. The
    // colour factors play no part on this path.
    if constexpr (kq_tscreenrule::ownword && kq_screenblit_hasword<Src>() &&
                  (Mode == kq_drawmode_copy || Mode == kq_drawmode_alphatest)) {
        // The source's own word: the shadow of a palette entry, or the pixel.
        if constexpr (std::is_same_v<Src, kq_tdrawformat8>) {
            // A palette entry is four bytes with alpha first, and the shadow words follow the
            // whole table at two bytes each. Index 10 has its alpha at byte 40 and its word at
            // kq_bitmap_tablesize + 20.
            if (Mode == kq_drawmode_alphatest && st.palette[4 * s[0]] < kq_drawblit_alphatestmin)
                return;
            kq_drawformat_store16(d, kq_drawformat_load16(st.palette + kq_bitmap_tablesize + 2 * s[0]));
        } else {
            kq_drawformat_store16(d, kq_drawformat_load16(s));
        }
        return;
    }
    kq_drawblit_read<Src>(s, st, p.c);
    // Leaving before anything is stored keeps the screen pixel as it was. Sources without alpha
    // have no test compiled in, so all their pixels pass.
    if constexpr (test && alpha) {
        if (p.c[0] < kq_drawblit_alphatestmin)
            return;
    }
    // With source alpha the weight differs from pixel to pixel and is worked out here from that
    // alpha and the alpha factor. Other sources keep the k that kq_screenblit_weight set before
    // the loop.
    if constexpr (alpha && (Mode == kq_drawmode_blend || Mode == kq_drawmode_blendmod))
        p.k = kq_drawmode_weight(p.c[0], p.f[0]);
    // Index 0 is alpha and is left out. A factor of 128 on a component of 200 gives 25600 >> 8 =
    // 100.
    if constexpr (Mode != kq_drawmode_copy)
        for (int ch = 1; ch < 4; ch++)
            p.m[ch] = kq_drawmode_wrapmul(p.f[ch], p.c[ch]) >> 8;
    // The frame buffer is read only for modes numbered from kq_drawmode_add up; those below get
    // zeros as their destination. A new mode that needs the screen pixel must therefore be
    // numbered at or above kq_drawmode_add.
    int32_t dv[4] = {0, 0, 0, 0};
    if constexpr (Mode >= kq_drawmode_add)
        kq_tscreenformat::read(d, dt, dv);
    int32_t v[4];
    kq_drawmode_result<Mode, kq_tscreenrule>(p, dv, v);
    kq_tscreenformat::store(d, kq_tscreenformat::pack(v, dt));
}

// run.template operator()<Mode, Src>() once for the call.
template <typename Run> void kq_screenblit_dispatch(int mode, int srcbits, Run &&run)
{
    // The format is resolved first and the mode inside it, so run is instantiated for each pair
    // and the pixel loops carry no switch of their own.
    kq_drawblit_byformat(srcbits, [&]<typename Src>() {
        kq_drawmode_bymode(mode, [&]<int Mode>() { run.template operator()<Mode, Src>(); });
    });
}

template <int Mode, typename Src>
void kq_screenblit_blockrows(kq_tdrawtarget &dt, const kq_tdrawtarget &st, kq_tdrawparam &p, const kq_tdrawblitrect &r)
{
    kq_drawblit_blockrows<Src::bytes, kq_screenblit_bytes>(
        dt, st, r, [&](const uint8_t *s, uint8_t *d) { kq_screenblit_pixel<Mode, Src>(dt, st, p, s, d); });
}

template <int Mode, typename Src>
void kq_screenblit_zoomrows(kq_tdrawtarget &dt, const kq_tdrawtarget &st, kq_tdrawparam &p, const kq_tdrawblitrect &r,
                       int64_t stepx, int64_t stepy)
{
    kq_drawblit_zoomrows<Src::bytes, kq_screenblit_bytes>(dt, st, r, stepx, stepy, [&](const uint8_t *s, uint8_t *d) {
        kq_screenblit_pixel<Mode, Src>(dt, st, p, s, d);
    });
}

// Describes the picture with the same structure as the screen, here with its palette, which the
// 8-bit format needs for colour and alpha.
void kq_screenblit_side(kq_tdrawtarget *t, kq_tbitmap *b)
{
    kq_drawtarget_init(t, b->picture, b->sizex, b->sizey, kq_bitmap_getbytepixel(b->bitpixel), b->palette);
}

// Sources without alpha weigh with the alpha factor itself.
void kq_screenblit_weight(kq_tdrawparam *p)
{
    // Needs f, so it comes after kq_drawblit_prepare, and it must precede the loops because
    // kq_screenblit_pixel replaces k only for blends of sources with alpha.
    p->k = p->f[0];
}

} // namespace

void kq_screen_drawbitmapblock(int x, int y, int srcx, int srcy, int w, int h, kq_tbitmap *bitmap, int mode, int a,
                               int r, int g, int b)
{
    kq_tdrawtarget dt;
    if (bitmap == nullptr || !kq_screenblit_target(&dt))
        return;
    // A reduction that draws nothing leaves a packed picture packed; an
    // invalid mode (kept as kq_drawmode_count) draws nothing after unpacking.
    kq_tdrawparam p;
    if (!kq_drawblit_prepare(&p, &mode, a, r, g, b, kq_drawmode_count) || !kq_screenblit_open(bitmap))
        return;
    // i0 to i1 is the range of offsets that lie in the block, on the screen and in the picture at
    // once. With x = -10, srcx = 0, w = 64, a 64-wide picture and a 640-wide screen, i0 is 10 and
    // i1 is min(64, 650, 64) = 64: 54 columns, from source column 10 to screen column 0. The
    // 64-bit terms keep extreme int arguments from overflowing.
    const int64_t i0 = std::max({int64_t(0), -int64_t(x), -int64_t(srcx)});
    const int64_t i1 = std::min({int64_t(w), int64_t(dt.sizex) - x, int64_t(bitmap->sizex) - srcx});
    const int64_t j0 = std::max({int64_t(0), -int64_t(y), -int64_t(srcy)});
    const int64_t j1 = std::min({int64_t(h), int64_t(dt.sizey) - y, int64_t(bitmap->sizey) - srcy});
    // Also ends calls with a zero or negative w or h, as i1 or j1 is then at most 0.
    if (i0 >= i1 || j0 >= j1)
        return;
    kq_screenblit_weight(&p);
    const kq_tdrawblitrect rect = {int32_t(x + i0),  int32_t(y + j0),    int32_t(i1 - i0),
                                     int32_t(j1 - j0), int32_t(srcx + i0), int32_t(srcy + j0)};
    kq_tdrawtarget st;
    kq_screenblit_side(&st, bitmap);
    kq_screenblit_dispatch(mode, bitmap->bitpixel, [&]<int Mode, typename Src>() {
        kq_screenblit_blockrows<Mode, Src>(dt, st, p, rect);
    });
}

void kq_screen_drawbitmap(int x, int y, kq_tbitmap *bitmap, int mode, int a, int r, int g, int b)
{
    // The size is read from the bitmap just below, so the null test in kq_screen_drawbitmapblock
    // would come too late.
    if (bitmap == nullptr)
        return;
    kq_screen_drawbitmapblock(x, y, 0, 0, bitmap->sizex, bitmap->sizey, bitmap, mode, a, r, g, b);
}

void kq_screen_drawbitmapzoom(int x, int y, int w, int h, int srcx, int srcy, int srcw, int srch, kq_tbitmap *bitmap,
                              int mode, int a, int r, int g, int b)
{
    // At equal sizes no scaling is needed, and the block does its own checks of bitmap, target and
    // size.
    if (w == srcw && h == srch) {
        kq_screen_drawbitmapblock(x, y, srcx, srcy, w, h, bitmap, mode, a, r, g, b);
        return;
    }
    kq_tdrawtarget dt;
    if (bitmap == nullptr || w <= 0 || h <= 0 || srcw <= 0 || srch <= 0 || !kq_screenblit_target(&dt))
        return;
    // Unpacked before the reductions.
    if (!kq_screenblit_open(bitmap))
        return;
    // Source distance per screen pixel in fixed point, rounded down: 100 source pixels over 200
    // screen pixels give 409600 / 200 = 2048, half a pixel. The size tests above keep the divisors
    // from being zero.
    const int64_t stepx = (int64_t(srcw) << kq_drawblit_fixbits) / w;
    const int64_t stepy = (int64_t(srch) << kq_drawblit_fixbits) / h;
    // The clip works on copies: it trims the screen span and moves the source start along with it,
    // while the steps stay those of the unclipped rectangle, so a partly hidden picture keeps its
    // scale.
    int64_t px = x, py = y, pw = w, ph = h;
    __int128 sx = srcx, sy = srcy;
    if (!kq_drawblit_zoomclip(&px, &pw, &sx, stepx, dt.sizex) || !kq_drawblit_zoomclip(&py, &ph, &sy, stepy, dt.sizey))
        return;
    // A start beyond the right or bottom edge draws nothing, whereas a negative start is raised to
    // 0 when rect is filled.
    if (sx >= bitmap->sizex || sy >= bitmap->sizey)
        return;
    kq_tdrawparam p;
    if (!kq_drawblit_prepare(&p, &mode, a, r, g, b, kq_drawmode_count))
        return;
    kq_screenblit_weight(&p);
    const kq_tdrawblitrect rect = {int32_t(px), int32_t(py), int32_t(pw), int32_t(ph),
                                     int32_t(sx < 0 ? 0 : sx), int32_t(sy < 0 ? 0 : sy)};
    kq_tdrawtarget st;
    kq_screenblit_side(&st, bitmap);
    kq_screenblit_dispatch(mode, bitmap->bitpixel, [&]<int Mode, typename Src>() {
        kq_screenblit_zoomrows<Mode, Src>(dt, st, p, rect, stepx, stepy);
    });
}

void kq_screen_drawbitmaprotozoom(int x, int y, int w, int h, int srcx, int srcy, int srcw, int srch, int angle,
                                  kq_tbitmap *bitmap, int mode, int a, int r, int g, int b)
{
    // Only an angle of exactly 0 takes the plain zoom; other values go through the rotation setup.
    if (angle == 0) {
        kq_screen_drawbitmapzoom(x, y, w, h, srcx, srcy, srcw, srch, bitmap, mode, a, r, g, b);
        return;
    }
    kq_tdrawtarget dt;
    if (bitmap == nullptr || w <= 0 || h <= 0 || srcw <= 0 || srch <= 0 || !kq_screenblit_target(&dt))
        return;
    if (!kq_screenblit_open(bitmap))
        return;
    kq_tdrawrotate geo;
    // Takes both the screen and the picture size, so it needs the target and the unpacked bitmap
    // first. On false there is nothing to draw.
    if (!kq_drawblit_rotatesetup(&geo, x, y, w, h, srcx, srcy, srcw, srch, angle, dt.sizex, dt.sizey, bitmap->sizex,
                                 bitmap->sizey))
        return;
    kq_tdrawparam p;
    if (!kq_drawblit_prepare(&p, &mode, a, r, g, b, kq_drawmode_count))
        return;
    kq_screenblit_weight(&p);
    kq_tdrawtarget st;
    kq_screenblit_side(&st, bitmap);
    kq_screenblit_dispatch(mode, bitmap->bitpixel, [&]<int Mode, typename Src>() {
        // The row walker supplies the screen address and the source position, and the source
        // address is built here: position (5, 2) with a pitch of 300 and 3 bytes a pixel is byte 2
        // * 300 + 5 * 3 = 615. No bounds are tested at this point.
        kq_drawblit_rotaterows(geo, dt.pixels, dt.pitch, kq_screenblit_bytes, [&](uint8_t *at, int64_t sx, int64_t sy) {
            kq_screenblit_pixel<Mode, Src>(dt, st, p, st.pixels + sy * st.pitch + sx * Src::bytes, at);
        });
    });
}
