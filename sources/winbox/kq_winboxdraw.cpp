// Live drawing over a window's client area, straight onto the screen: gone
// at the next display. Client positions become screen positions here; sums
// are taken in 64 bits and saturated, so that no argument overflows.

#include <algorithm>
#include <cstdint>

#include "kq_bitmap.h"
#include "kq_drawmode.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_winboxprint.h"
#include "kq_winboxwindow.h"

namespace {

// Handed over as ma, mr, mg and mb where a function does not pass on its caller's values: the
// edges and corners of raised or sunken squares, and the bitmap draws.
constexpr int kq_wbdraw_opaque = 255;

// Screen column of client column 0. The left operand is widened before the addition, so a window
// placed near the int limit cannot wrap. With posx 100 and bordersize 4 the result is 104.
int64_t kq_wbdraw_originx(const kq_twbwindow *w)
{
    return int64_t(w->posx) + w->bordersize;
}

// Downwards the client starts below the header, so headsize takes the place that bordersize has
// across.
int64_t kq_wbdraw_originy(const kq_twbwindow *w)
{
    return int64_t(w->posy) + w->headsize;
}

// Bounds are half open: a client 200 wide accepts x from 0 to 199. The null test stands before the
// size reads, so a null window simply gives false, as does a missing logo.
bool kq_wbdraw_inside(const kq_twbwindow *w, int x, int y)
{
    return ptr_twinbox.logo != nullptr && w != nullptr && x >= 0 && x < w->clientsizex && y >= 0 &&
           y < w->clientsizey;
}

// The blit rule along one axis: a reversed span is put in order, a span
// past the far edge shortened; the near edge moves the start, never the source.
void kq_wbdraw_clipblit(int64_t *pos, int64_t *size, int64_t client)
{
    // Both ends are worked out before anything is changed. With client 100, position 80 and size
    // 50 the far end is 130, so the size drops by 30 to 20 and the position stays 80.
    int64_t p = *pos, p2 = p + *size;
    if (p2 < p)
        std::swap(p, p2);
    if (p2 >= client)
        *size -= p2 - client;
    *pos = std::max<int64_t>(p, 0);
}

// A target rectangle in screen pixels, already clipped and narrowed back to int.
struct kq_twbblit {
    int x, y, w, h;
};

// Clips each axis in client pixels first and adds the origin afterwards; the other order would
// compare screen positions with client sizes. It reads the window unchecked, so callers must
// reject null before coming here.
kq_twbblit kq_wbdraw_blitrect(const kq_twbwindow *window, int x, int y, int sizex, int sizey)
{
    int64_t px = x, py = y, sx = sizex, sy = sizey;
    kq_wbdraw_clipblit(&px, &sx, window->clientsizex);
    kq_wbdraw_clipblit(&py, &sy, window->clientsizey);
    return {kq_winbox_saturate(kq_wbdraw_originx(window) + px), kq_winbox_saturate(kq_wbdraw_originy(window) + py),
            kq_winbox_saturate(sx), kq_winbox_saturate(sy)};
}

} // namespace

// Shifts both end points by the client origin and does no clipping, so a line may run outside the
// client area. The plain and the raised or sunken squares both draw their sides through here.
void kq_winbox_windowdrawline(kq_twbwindow *window, float x1, float y1, float x2, float y2, int a, int r, int g, int b,
                              int mode, int ma, int mr, int mg, int mb)
{
    if (window == nullptr)
        return;
    const auto ox = static_cast<float>(kq_wbdraw_originx(window));
    const auto oy = static_cast<float>(kq_wbdraw_originy(window));
    kq_screen_drawline(ox + x1, oy + y1, ox + x2, oy + y2, a, r, g, b, mode, ma, mr, mg, mb);
}

// Works on the two end positions and derives the size again at the end. Unlike the blit rule,
// moving the near edge therefore also shortens the box: x -10 with sizex 50 becomes 0 to 40, width
// 40.
void kq_winbox_windowdrawbox(kq_twbwindow *window, int x, int y, int sizex, int sizey, int a, int r, int g, int b,
                             int mode, int ma, int mr, int mg, int mb)
{
    if (window == nullptr)
        return;
    int64_t x1 = x, y1 = y, x2 = int64_t(x) + sizex, y2 = int64_t(y) + sizey;
    // Ordering has to come before clipping, since the limits below treat x1 as the near and x2 as
    // the far end. Position 50 with size -20 becomes 30 to 50.
    if (x2 < x1)
        std::swap(x1, x2);
    if (y2 < y1)
        std::swap(y1, y2);
    x1 = std::max<int64_t>(x1, 0);
    y1 = std::max<int64_t>(y1, 0);
    // Stops one pixel short of the right and bottom edges.
    if (x2 >= window->clientsizex)
        x2 = int64_t(window->clientsizex) - 1;
    // With a client 100 high, y 80 and sizey 50, y2 falls from 130 to 99 and the height passed on
    // is 19.
    if (y2 >= window->clientsizey)
        y2 = int64_t(window->clientsizey) - 1;
    kq_screen_drawbox(kq_winbox_saturate(kq_wbdraw_originx(window) + x1), kq_winbox_saturate(kq_wbdraw_originy(window) + y1),
                      kq_winbox_saturate(x2 - x1), kq_winbox_saturate(y2 - y1), a, r, g, b, mode, ma, mr, mg, mb);
}

// Draws an outline in one of two ways. Raised and sunken modes take their colours from the toolkit
// palette and ignore the caller's colour and ma to mb; any other mode passes the caller's values
// to four plain lines.
void kq_winbox_windowdrawsquare(kq_twbwindow *window, int x, int y, int sizex, int sizey, int a, int r, int g, int b,
                                int mode, int ma, int mr, int mg, int mb)
{
    if (window == nullptr)
        return;
    const auto l = static_cast<float>(x), t = static_cast<float>(y);
    const auto rt = static_cast<float>(int64_t(x) + sizex), bt = static_cast<float>(int64_t(y) + sizey);
    // Top, right, bottom, left, each side starting where the one before ended. The index is also
    // what kq_drawsquare_sidecolor receives, so reordering the rows would give sides the wrong
    // colours.
    const float sides[4][4] = {{l, t, rt, t}, {rt, t, rt, bt}, {rt, bt, l, bt}, {l, bt, l, t}};
    if (mode != kq_drawsquare_raised && mode != kq_drawsquare_sunken) {
        for (const auto &s : sides)
            kq_winbox_windowdrawline(window, s[0], s[1], s[2], s[3], a, r, g, b, mode, ma, mr, mg, mb);
        return;
    }
    for (int i = 0; i < 4; i++) {
        const kq_twinboxcolor &c = ptr_twinbox.color[kq_drawsquare_sidecolor(mode, i)];
        kq_winbox_windowdrawline(window, sides[i][0], sides[i][1], sides[i][2], sides[i][3], c.a, c.r, c.g, c.b,
                                 kq_drawmode_copy, kq_wbdraw_opaque, kq_wbdraw_opaque, kq_wbdraw_opaque,
                                 kq_wbdraw_opaque);
    }
    // The top right and bottom left corners are set after the sides, because copy mode lets the
    // later pixel replace what the lines left there. These pixels are clipped to the client, while
    // the lines are not.
    const kq_twinboxcolor &c = ptr_twinbox.color[kq_drawsquare_cornercolor];
    const int64_t corners[2][2] = {{int64_t(x) + sizex, y}, {x, int64_t(y) + sizey}};
    for (const auto &k : corners)
        kq_winbox_windowdrawpixel(window, kq_winbox_saturate(k[0]), kq_winbox_saturate(k[1]), c.a, c.r, c.g, c.b,
                                  kq_drawmode_copy, kq_wbdraw_opaque, kq_wbdraw_opaque, kq_wbdraw_opaque,
                                  kq_wbdraw_opaque);
}

// The position is tested while still in client pixels; a pixel outside is dropped without drawing.
void kq_winbox_windowdrawpixel(kq_twbwindow *window, int x, int y, int a, int r, int g, int b, int mode, int ma,
                               int mr, int mg, int mb)
{
    if (!kq_wbdraw_inside(window, x, y))
        return;
    kq_screen_drawpixel(kq_winbox_saturate(kq_wbdraw_originx(window) + x), kq_winbox_saturate(kq_wbdraw_originy(window) + y), a,
                        r, g, b, mode, ma, mr, mg, mb);
}

// Each output pointer may be null and is then skipped. The others are written in all cases, with 0
// for a position outside the client or a null window.
void kq_winbox_windowgetpixel(kq_twbwindow *window, int x, int y, int *red, int *green, int *blue)
{
    int v[3] = {0, 0, 0};
    // Without a frame buffer the screen leaves its outputs alone: 0 then too.
    if (kq_wbdraw_inside(window, x, y))
        kq_screen_getpixel(kq_winbox_saturate(kq_wbdraw_originx(window) + x), kq_winbox_saturate(kq_wbdraw_originy(window) + y),
                           &v[0], &v[1], &v[2]);
    if (red != nullptr)
        *red = v[0];
    if (green != nullptr)
        *green = v[1];
    if (blue != nullptr)
        *blue = v[2];
}

// The colour arguments are accepted but not used; the screen call gets opaque values instead.
// Clipping changes only the target, so srcx and srcy go through as given.
void kq_winbox_windowdrawbitmapblock(kq_twbwindow *window, int x, int y, int srcx, int srcy, int sizex, int sizey,
                                     kq_tbitmap *bitmap, int mode, int a, int r, int g, int b)
{
    (void)a, (void)r, (void)g, (void)b;
    if (window == nullptr || bitmap == nullptr)
        return;
    const kq_twbblit d = kq_wbdraw_blitrect(window, x, y, sizex, sizey);
    kq_screen_drawbitmapblock(d.x, d.y, srcx, srcy, d.w, d.h, bitmap, mode, kq_wbdraw_opaque, kq_wbdraw_opaque,
                              kq_wbdraw_opaque, kq_wbdraw_opaque);
}

// Draws the whole bitmap from its source corner 0, 0; clipping and the window check are left to
// the block form.
void kq_winbox_windowdrawbitmap(kq_twbwindow *window, int x, int y, kq_tbitmap *bitmap, int mode, int a, int r, int g,
                                int b)
{
    kq_winbox_windowdrawbitmapblock(window, x, y, 0, 0, kq_bitmap_getsizex(bitmap), kq_bitmap_getsizey(bitmap), bitmap,
                                    mode, a, r, g, b);
}

// Only the target is clipped, the source rectangle is not, so a cut changes the requested ratio:
// 64 source columns on 128 pixels ask for 2 to 1, but cut to 96 pixels they ask for 1.5.
void kq_winbox_windowdrawbitmapzoom(kq_twbwindow *window, int x, int y, int sizex, int sizey, int srcx, int srcy,
                                    int srcw, int srch, kq_tbitmap *bitmap, int mode, int a, int r, int g, int b)
{
    (void)a, (void)r, (void)g, (void)b;
    if (window == nullptr || bitmap == nullptr)
        return;
    const kq_twbblit d = kq_wbdraw_blitrect(window, x, y, sizex, sizey);
    kq_screen_drawbitmapzoom(d.x, d.y, d.w, d.h, srcx, srcy, srcw, srch, bitmap, mode, kq_wbdraw_opaque,
                             kq_wbdraw_opaque, kq_wbdraw_opaque, kq_wbdraw_opaque);
}

// The clip is applied to the rectangle as given, without regard to the angle, which is passed on
// untouched.
void kq_winbox_windowdrawbitmaprotozoom(kq_twbwindow *window, int x, int y, int sizex, int sizey, int srcx, int srcy,
                                        int srcw, int srch, int angle, kq_tbitmap *bitmap, int mode, int a, int r,
                                        int g, int b)
{
    (void)a, (void)r, (void)g, (void)b;
    if (window == nullptr || bitmap == nullptr)
        return;
    const kq_twbblit d = kq_wbdraw_blitrect(window, x, y, sizex, sizey);
    kq_screen_drawbitmaprotozoom(d.x, d.y, d.w, d.h, srcx, srcy, srcw, srch, angle, bitmap, mode, kq_wbdraw_opaque,
                                 kq_wbdraw_opaque, kq_wbdraw_opaque, kq_wbdraw_opaque);
}

// Cuts one square icon out of the shared sheet into a new bitmap that is handed to the caller.
// Null comes back when the toolkit, the sheet, the copy or the new bitmap is lacking.
kq_tbitmap *kq_winbox_createicon(int index)
{
    if (ptr_twinbox.logo == nullptr || ptr_twinbox.icons == nullptr)
        return nullptr;
    kq_tbitmap *sheet = kq_bitmap_copy(ptr_twinbox.icons);
    if (sheet == nullptr)
        return nullptr;
    // Crunching is applied to the private copy, so the shared sheet is not the bitmap being
    // converted.
    kq_bitmap_crunch(sheet, kq_bitmap_crunchraw);
    kq_tstr name;
    kq_str_copy(name, "icon");
    // The name carries the number, so index 7 gives "icon7".
    kq_str_appenddec(name, index);
    kq_tbitmap *icon = kq_bitmap_create(name, kq_winbox_iconside, kq_winbox_iconside, 16);
    if (icon != nullptr) {
        // An index off the sheet keeps what the block blit clips away: zeros.
        const int64_t sx = int64_t(index % kq_winbox_iconsperrow) * kq_winbox_iconside;
        // The quotient picks the row and the remainder the column. If a row held 10 icons, index
        // 23 would be column 3 of row 2.
        const int64_t sy = int64_t(index / kq_winbox_iconsperrow) * kq_winbox_iconside;
        kq_bitmap_drawbitmapblock(icon, 0, 0, kq_winbox_saturate(sx), kq_winbox_saturate(sy), kq_winbox_iconside,
                                  kq_winbox_iconside, sheet, kq_drawmode_copy, kq_wbdraw_opaque, kq_wbdraw_opaque,
                                  kq_wbdraw_opaque, kq_wbdraw_opaque);
    }
    // Reached whether or not the icon could be created, so the copy is released on both paths.
    kq_bitmap_free(sheet);
    return icon;
}

namespace {

// The window forms of the printer and the line editors: the same call at
// the client origin, nothing without the toolkit or a window.
template <typename F> int kq_wbdraw_atclient(kq_twbwindow *window, int x, int y, F call)
{
    if (ptr_twinbox.logo == nullptr || window == nullptr)
        return 0;
    // Only the position is translated; nothing is clipped to the client here. The callback runs
    // before this returns, which is why the callers' lambdas can capture their arguments by
    // reference.
    return call(kq_winbox_saturate(kq_wbdraw_originx(window) + x), kq_winbox_saturate(kq_wbdraw_originy(window) + y));
}

} // namespace

int kq_winbox_windowprint(kq_twbwindow *window, const char *text, int x, int y, int font, int colour)
{
    return kq_wbdraw_atclient(window, x, y,
                              [&](int sx, int sy) { return kq_winbox_printfont(text, sx, sy, font, colour); });
}

int kq_winbox_windowprintpassword(kq_twbwindow *window, const char *text, int x, int y, int font, int colour)
{
    return kq_wbdraw_atclient(
        window, x, y, [&](int sx, int sy) { return kq_winbox_printpasswordfont(text, sx, sy, font, colour); });
}

// Width, font and colours go through unchanged, and the editor's own result is returned; 0 also
// stands for no toolkit or no window.
int kq_winbox_windowinput(kq_twbwindow *window, char *text, int width, int x, int y, int boxcolour, int font,
                          int textcolour)
{
    return kq_wbdraw_atclient(window, x, y, [&](int sx, int sy) {
        return kq_winbox_inputfont(text, width, sx, sy, boxcolour, font, textcolour);
    });
}

int kq_winbox_windowinputpassword(kq_twbwindow *window, char *text, int width, int x, int y, int boxcolour,
                                  int font, int textcolour)
{
    return kq_wbdraw_atclient(window, x, y, [&](int sx, int sy) {
        return kq_winbox_inputpasswordfont(text, width, sx, sy, boxcolour, font, textcolour);
    });
}
