// The colour picker and the rectangle handles.
#include "kq_winboxcolor.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "kq_bitmap.h"
#include "kq_drawmode.h"
#include "kq_mouse.h"
#include "kq_screen.h"
#include "kq_winboxwindow.h"

namespace {

// Lets the user pick a colour with sliders, number inputs or a click on the screen, and lets an
// editor drag a rectangle by nine handles. The picker binds its controls straight to four integers
// and loops until its window closes, so a sampled colour also moves the sliders. The rectangle
// functions keep no state: the caller holds position, size and handle mode between frames, and
// both functions place the handles by the same halving.
constexpr int kq_wbcolor_opaque = 255;
constexpr int kq_wbcolor_max = 255;
constexpr int kq_wbcolor_inputlength = 5;

// The four bound components: slider and input rows, top to bottom.
struct kq_tcolorrow {
    const char *slider;
    const char *input;
    int y;
};
// The order must match the value array in kq_winbox_selectcolor: alpha, red, green, blue.
constexpr kq_tcolorrow kq_wbcolor_rows[4] = {{"Alphaspinner", "Alpha", 164},
                                             {"Redspinner", "Red", 176},
                                             {"Greenspinner", "Green", 188},
                                             {"Bluespinner", "Blue", 200}};
constexpr int kq_wbcolor_sliderx = 271;
constexpr int kq_wbcolor_inputx = 307;

// RGB565 channels widened back to the full 0..255 range.
void kq_wbcolor_sample(int mx, int my, int *red, int *green, int *blue)
{
    int r = 0, g = 0, b = 0;
    // A full red read as 248 becomes 248 + 7 = 255 and a full green read as 252 becomes 252 + 3 =
    // 255, while 0 stays 0.
    kq_screen_getpixel(mx, my, &r, &g, &b);
    *red = r + (r >> 5);
    *green = g + (g >> 6);
    *blue = b + (b >> 5);
}

bool kq_wbcolor_inpanel(const kq_twbwindow *w, int mx, int my)
{
    const int64_t x = int64_t(mx) - w->posx - w->bordersize, y = int64_t(my) - w->posy - w->headsize;
    return x >= kq_winbox_colorpanelx0 && x <= kq_winbox_colorpanelx1 && y >= kq_winbox_colorpanely0 &&
           y <= kq_winbox_colorpanely1;
}

int64_t kq_wbcolor_half(int64_t v)
{
    // Rounds down for negative values too: -3 gives -2, where a division by 2 would give -1.
    return v >> 1;
}

} // namespace

int kq_winbox_selectcolor(int *alpha, int *red, int *green, int *blue)
{
    if (ptr_twinbox.logo == nullptr || ptr_twinbox.colorpck == nullptr)
        return 0;
    // A null component is edited in a spare, so the controls and the sampling below need no null
    // checks.
    int spare[4] = {};
    int *value[4] = {alpha != nullptr ? alpha : &spare[0], red != nullptr ? red : &spare[1],
                     green != nullptr ? green : &spare[2], blue != nullptr ? blue : &spare[3]};
    for (int *v : value)
        *v = std::clamp(*v, 0, kq_wbcolor_max);
    kq_tbitmap *b = kq_bitmap_copy(ptr_twinbox.colorpck);
    if (b == nullptr)
        return 0;
    kq_twbwindow *w = kq_winbox_windowcreate("Select color", b, nullptr, kq_wbwindow_flagnone, -1, -1);
    if (w == nullptr) {
        kq_bitmap_free(b);
        return 0;
    }
    for (int i = 0; i < 4; i++) {
        const kq_tcolorrow &row = kq_wbcolor_rows[i];
        kq_winbox_windowcreatesliderressource(w, row.slider, "", kq_wbcolor_sliderx, row.y, 0, kq_wbcolor_max,
                                              value[i], 0);
        kq_winbox_windowcreateintinputressource(w, row.input, row.input, kq_wbcolor_inputx, row.y,
                                                kq_wbcolor_inputlength, 0, kq_wbcolor_max, value[i], 0);
    }
    // Marks the button as already held, so the click that opened the picker isn't taken for a
    // fresh press that samples the screen.
    kq_mouse_setleftbutton(0, kq_button_statepressed);
    for (;;) {
        kq_winbox_windowdisplay(w);
        // Drawn after the window, which would otherwise cover it, and opaque whatever the alpha. A
        // colour sampled below shows in the next pass.
        kq_winbox_windowdrawbox(w, kq_winbox_colorswatchx, kq_winbox_colorswatchy, kq_winbox_colorswatchw,
                                kq_winbox_colorswatchh, kq_wbcolor_opaque, *value[1], *value[2], *value[3],
                                kq_drawmode_copy, kq_wbcolor_opaque, kq_wbcolor_opaque, kq_wbcolor_opaque,
                                kq_wbcolor_opaque);
        const int mx = kq_mouse_getposx(0), my = kq_mouse_getposy(0);
        // Samples on the press frame only and leaves alpha alone.
        if (kq_mouse_getleftbutton(0) == kq_button_statetriggered && !kq_wbcolor_inpanel(w, mx, my))
            kq_wbcolor_sample(mx, my, value[1], value[2], value[3]);
        kq_mouse_displaydynamic();
        int cx = 0, cy = 0;
        if (kq_winbox_windowtestdynamic(w, &cx, &cy) == -1)
            break;
    }
    kq_winbox_windowkill(w);
    return 0;
}

void kq_winbox_squareeditormanage(int *x, int *y, int *sizex, int *sizey, int *mode)
{
    if (x == nullptr || y == nullptr || sizex == nullptr || sizey == nullptr || mode == nullptr)
        return;
    const int left = kq_mouse_getleftbutton(0);
    if (left == kq_button_stateunpressed) {
        *mode = kq_winbox_squarenone;
        return;
    }
    if (*mode > kq_winbox_squarelast)
        *mode = kq_winbox_squarenone;
    const int64_t mx = kq_mouse_getposx(0), my = kq_mouse_getposy(0);
    int64_t rx = *x, ry = *y, w = *sizex, h = *sizey;
    if (left == kq_button_statetriggered) {
        *mode = kq_winbox_squarenone;
        // k % 3 is the column and k / 3 the row: on a 100 x 60 rectangle at (10, 20), k = 5 lies
        // at (110, 50) and gives mode 6. The first match wins, so at width 16, with columns 8
        // apart, a press 4 pixels from two of them takes the left one.
        for (int k = 0; k < kq_winbox_squarelast; k++) {
            const int64_t px = rx + kq_wbcolor_half((k % 3) * w), py = ry + kq_wbcolor_half((k / 3) * h);
            if (std::abs(mx - px) <= kq_winbox_squarepick && std::abs(my - py) <= kq_winbox_squarepick) {
                *mode = k + 1;
                break;
            }
        }
    }
    if (*mode == kq_winbox_squarecentre) {
        rx = mx - kq_wbcolor_half(w);
        ry = my - kq_wbcolor_half(h);
    } else if (*mode > kq_winbox_squarenone) {
        const int a = (*mode - 1) % 3, b = (*mode - 1) / 3;
        if (a == 0) {
            // The width must change before rx does, to hold the right edge still: rx 100, w 50 and
            // the mouse at 90 give w 60 and rx 90, so the edge stays at 150. The top row does the
            // same with the height.
            w += rx - mx;
            rx = mx;
        } else if (a == 2) {
            w = mx - rx;
        }
        if (b == 0) {
            h += ry - my;
            ry = my;
        } else if (b == 2) {
            h = my - ry;
        }
    }
    *x = kq_winbox_saturate(rx);
    *y = kq_winbox_saturate(ry);
    *sizex = kq_winbox_saturate(std::max<int64_t>(w, kq_winbox_squaremin));
    *sizey = kq_winbox_saturate(std::max<int64_t>(h, kq_winbox_squaremin));
}

void kq_winbox_squareeditordisplay(int x, int y, int sizex, int sizey, int colour)
{
    if (ptr_twinbox.logo == nullptr)
        return;
    const int r = (colour >> 8) & 0xF8, g = (colour >> 3) & 0xFC, b = (colour & 0x1F) << 3;
    auto square = [&](int64_t sx, int64_t sy, int64_t w, int64_t h) {
        kq_screen_drawsquare(kq_winbox_saturate(sx), kq_winbox_saturate(sy), kq_winbox_saturate(w),
                             kq_winbox_saturate(h), kq_wbcolor_opaque, r, g, b, kq_drawmode_copy, kq_wbcolor_opaque,
                             kq_wbcolor_opaque, kq_wbcolor_opaque, kq_wbcolor_opaque);
    };
    square(x, y, sizex, sizey);
    // Shifts each 8-pixel square back by 4, centring it on the point that the manage function
    // tests.
    constexpr int half = kq_winbox_squarehandle / 2;
    for (int k = 0; k < kq_winbox_squarelast; k++)
        square(x + kq_wbcolor_half((k % 3) * int64_t(sizex)) - half,
               y + kq_wbcolor_half((k / 3) * int64_t(sizey)) - half, kq_winbox_squarehandle, kq_winbox_squarehandle);
}
