// Pixels, lines, boxes and outlines of the frame buffer in the draw modes.
#include "kq_screen.h"

#include "kq_bitmaptheme.h"
#include "kq_drawmode.h"

namespace {

// Pixel size given to the target description; kq_screendraw_at steps by uint16_t and depends on
// the same width.
constexpr int kq_screendraw_bytes = static_cast<int>(sizeof(uint16_t));

// The frame buffer of the current mode, when there is one to draw into.
bool kq_screendraw_target(kq_tdrawtarget *t)
{
    const kq_tscreenmode &m = ptr_tscreenbase.currentmode;
    // The getter makes a console mode's buffer at its first use, so even reading a pixel can bring
    // the buffer into being.
    uint16_t *buffer = kq_screen_getbuffer();
    if (buffer == nullptr || m.sizex <= 0 || m.sizey <= 0)
        return false;
    kq_drawtarget_init(t, reinterpret_cast<uint8_t *>(buffer), m.sizex, m.sizey,
                       kq_screendraw_bytes, nullptr);
    return true;
}

// Does no bounds check: callers test with kq_screendraw_inside or clamp first. Rows have no
// padding, so on a 640-wide screen (10, 2) is pixel 2 * 640 + 10 = 1290. The product is taken in
// 64 bits.
uint16_t *kq_screendraw_at(const kq_tdrawtarget &t, int x, int y)
{
    return reinterpret_cast<uint16_t *>(t.pixels) + static_cast<int64_t>(y) * t.sizex + x;
}

bool kq_screendraw_inside(const kq_tdrawtarget &t, int x, int y)
{
    // The unsigned cast folds the test for negatives into the upper bound: -1 becomes 4294967295,
    // which is not below any screen size. This relies on the sizes being positive, as
    // kq_screendraw_target ensures.
    return static_cast<unsigned>(x) < static_cast<unsigned>(t.sizex) &&
           static_cast<unsigned>(y) < static_cast<unsigned>(t.sizey);
}

// Moves a position to the nearest screen pixel: on a 640-wide screen x = -5 becomes 0 and x = 700
// becomes 639.
uint16_t *kq_screendraw_clamped(const kq_tdrawtarget &t, int x, int y)
{
    x = x < 0 ? 0 : (x >= t.sizex ? t.sizex - 1 : x);
    y = y < 0 ? 0 : (y >= t.sizey ? t.sizey - 1 : y);
    return kq_screendraw_at(t, x, y);
}

} // namespace

void kq_screen_getpixel(int x, int y, int *r, int *g, int *b)
{
    kq_tdrawtarget t;
    if (!kq_screendraw_target(&t))
        return;
    int32_t d[4];
    // Fills d as alpha, red, green, blue, hence the indexes 1 to 3 below. Each output pointer may
    // be null when the caller does not want that component.
    kq_tdrawformatscreen::read(reinterpret_cast<const uint8_t *>(kq_screendraw_clamped(t, x, y)), t, d);
    if (r != nullptr)
        *r = d[1];
    if (g != nullptr)
        *g = d[2];
    if (b != nullptr)
        *b = d[3];
}

// The components are not clamped: a blue above 255 spills into green.
void kq_screen_setpixel(int x, int y, int r, int g, int b)
{
    kq_tdrawtarget t;
    // The target test comes first because t is filled only when it succeeds. The word takes five
    // bits of red, six of green and five of blue: 255, 128, 64 gives 0xf800 | 0x0400 | 0x0008 =
    // 0xfc08.
    if (kq_screendraw_target(&t) && kq_screendraw_inside(t, x, y))
        *kq_screendraw_at(t, x, y) = static_cast<uint16_t>(((r & 0xf8) << 8) | ((g & 0xfc) << 3) | (b >> 3));
}

int kq_screen_getpixel16(int x, int y)
{
    kq_tdrawtarget t;
    return kq_screendraw_target(&t) ? *kq_screendraw_clamped(t, x, y) : 0;
}

void kq_screen_setpixel16(int x, int y, int value)
{
    kq_tdrawtarget t;
    if (kq_screendraw_target(&t) && kq_screendraw_inside(t, x, y))
        *kq_screendraw_at(t, x, y) = static_cast<uint16_t>(value);
}

void kq_screen_drawpixel(int x, int y, int a, int r, int g, int b, int mode, int fa, int fr, int fg, int fb)
{
    kq_tdrawtarget t;
    if (!kq_screendraw_target(&t) || !kq_screendraw_inside(t, x, y))
        return;
    kq_tdrawparam p;
    kq_drawmode_prepare(&p, a, r, g, b, fa, fr, fg, fb, true);
    auto *at = reinterpret_cast<uint8_t *>(kq_screendraw_at(t, x, y));
    int32_t d[4];
    int32_t v[4];
    // The screen pixel is read for every mode, since the mode is only a run-time value here.
    // Nothing is stored when kq_drawmode_pixelresult returns false.
    kq_tdrawformatscreen::read(at, t, d);
    if (kq_drawmode_pixelresult(mode, p, d, v))
        kq_tdrawformatscreen::store(at, kq_tdrawformatscreen::pack(v, t));
}

void kq_screen_drawline(float x1, float y1, float x2, float y2, int a, int r, int g, int b, int mode, int fa, int fr,
                        int fg, int fb)
{
    kq_tdrawtarget t;
    kq_tdrawline line;
    // Clipping comes before the colour work, so a line that leaves nothing on the screen costs no
    // more than this test.
    if (!kq_screendraw_target(&t) || !kq_drawline_clip(&line, x1, y1, x2, y2, t.sizex, t.sizey))
        return;
    kq_tdrawparam p;
    // p has to be complete before the next line, as kq_drawmode_reduce picks the mode to run from
    // the prepared colour and factors.
    kq_drawmode_prepare(&p, a, r, g, b, fa, fr, fg, fb, true);
    kq_drawmode_spanline(t, kq_drawformat_screen, kq_drawmode_reduce(mode, p), p, line);
}

void kq_screen_drawbox(int x, int y, int w, int h, int a, int r, int g, int b, int mode, int fa, int fr, int fg,
                       int fb)
{
    kq_tdrawtarget t;
    int x0, y0, x1, y1;
    // Turns position and size into corner coordinates cut to the screen; the fill below works from
    // these and not from x, y, w and h.
    if (!kq_screendraw_target(&t) || !kq_drawbox_clip(x, y, w, h, t.sizex, t.sizey, &x0, &y0, &x1, &y1))
        return;
    kq_tdrawparam p;
    kq_drawmode_prepare(&p, a, r, g, b, fa, fr, fg, fb, true);
    kq_drawmode_spanbox(t, kq_drawformat_screen, kq_drawmode_reduce(mode, p), p, x0, y0, x1, y1);
}

void kq_screen_drawsquare(int x, int y, int w, int h, int a, int r, int g, int b, int mode, int fa, int fr, int fg,
                          int fb)
{
    // Ordinary modes draw the sides as lines in the caller's colour. The two bevel modes are not
    // draw modes and must not reach kq_screen_drawline, so they branch off here.
    if (mode != kq_drawsquare_raised && mode != kq_drawsquare_sunken) {
        kq_drawsquare_sides(x, y, w, h, [&](int, float x1, float y1, float x2, float y2) {
            kq_screen_drawline(x1, y1, x2, y2, a, r, g, b, mode, fa, fr, fg, fb);
        });
        return;
    }
    // For a bevel the colour comes from the theme by side, and the caller's colour and factors are
    // not used.
    kq_drawsquare_sides(x, y, w, h, [&](int side, float x1, float y1, float x2, float y2) {
        const kq_twinboxcolor &c = kq_bitmap_getthemecolor(kq_drawsquare_sidecolor(mode, side));
        kq_screen_drawline(x1, y1, x2, y2, c.a, c.r, c.g, c.b, kq_drawmode_copy, 255, 255, 255, 255);
    });
    const kq_twinboxcolor &c = kq_bitmap_getthemecolor(kq_drawsquare_cornercolor);
    // The top right and bottom left corners, where light and dark sides meet, are drawn after the
    // sides so that their own colour stays on top. For x = 10, y = 20, w = 100, h = 50 they are
    // (110, 20) and (10, 70). The sums are made in 64 bits, and one that does not fit an int is
    // skipped.
    const int64_t corners[2][2] = {{int64_t(x) + w, y}, {x, int64_t(y) + h}};
    for (const auto &k : corners)
        if (k[0] >= INT32_MIN && k[0] <= INT32_MAX && k[1] >= INT32_MIN && k[1] <= INT32_MAX)
            kq_screen_drawpixel(static_cast<int>(k[0]), static_cast<int>(k[1]), c.a, c.r, c.g, c.b,
                                kq_drawmode_copy, 255, 255, 255, 255);
}
