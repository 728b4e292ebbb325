// The console views: the shown and the interactive console windows and the
// direct console over the whole screen.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_keyboard.h"
#include "kq_mouse.h"
#include "kq_screen.h"
#include "kq_sys.h"
#include "kq_winbox.h"
#include "kq_winboxprint.h"
#include "kq_winboxwindow.h"

namespace {

// Shows the console buffer in three ways: a window drawn once, a window with scrolling and a
// command line, and a full-screen page painted straight into the frame buffer. The two windows
// share one builder and one line printer, and find their controls again by name. All views move
// the shared first line in ptr_twinbox, which the scroller is bound to as well. The full-screen
// page asks less of the toolkit, since fatal reports go through it: its function is handed to the
// core while the program loads.
constexpr int kq_wbconsol_rows = kq_winbox_consolnbline - kq_winbox_consolfirstshown; // 27
constexpr int kq_wbconsol_lastfirst = 474;
constexpr int kq_wbconsol_page = 8;
constexpr int kq_wbconsol_font = 1;
constexpr int kq_wbconsol_inputwidth = 65;
constexpr uint16_t kq_wbconsol_background = 8; // a very dark blue

bool kq_wbconsol_installed()
{
    // The logo tells that the toolkit is installed; the views also read the text buffer, so both
    // must be there.
    return ptr_twinbox.logo != nullptr && ptr_twinbox.consoltext != nullptr;
}

// The console window; the scroller's bounds and target live with the caller.
kq_twbwindow *kq_wbconsol_window(int x, int y, bool interactive, int *low, int *high, int *target)
{
    kq_tbitmap *b = kq_winbox_windowcreatebitmap("Winbox console", 298, 195, nullptr, kq_winbox_getcolor1(),
                                                 kq_winbox_getcolor2(), kq_winbox_getcolor3());
    kq_twbwindow *w = kq_winbox_windowcreate("Winbox console", b, nullptr, kq_wbwindow_flagnone, x, y);
    if (w == nullptr) {
        kq_bitmap_free(b);
        return nullptr;
    }
    kq_winbox_windowcreatewhiteboxressource(w, "Consol", "", 2, 2, 280, 170, 0);
    kq_winbox_windowcreatebuttonressource(w, "Clear", "Clear", nullptr, 2, 183, 0, 0, 0);
    kq_winbox_windowcreatebuttonressource(w, "Close", "Close", nullptr, 272, 183, 0, 0, 0);
    // low, high and target are passed as pointers to the caller's locals, which must outlive the
    // window. The first line is the shared field, so a scroll is picked up by the next pass of the
    // interactive loop.
    kq_winbox_windowcreatevscrollerressource(w, "Scroller", "", interactive ? 286 : 287, 2, interactive ? 22 : 0,
                                             low, high, kq_wbconsol_page, &ptr_twinbox.consolfirstline, target, 0);
    kq_winbox_windowcreatelineressource(w, "Line00", "", 2, 178, 296, 0);
    return w;
}

void kq_wbconsol_lines(kq_twbwindow *w, int first, int last)
{
    // The window must come from kq_wbconsol_window, which makes this box. Line first lands on the
    // top row and last is included.
    const kq_twbressource *c = kq_winbox_windowgetressource(w, "Consol");
    const int h = kq_winbox_getfontsizey(kq_wbconsol_font);
    char line[kq_winbox_consollinesize + 1];
    for (int i = first; i <= last; i++) {
        int colour = 0;
        kq_winbox_getconsolline(i, line, &colour);
        kq_winbox_windowprint(w, line, c->posx + 3, c->posy + (i - first) * h + 3, kq_wbconsol_font, colour);
    }
}

void kq_wbconsol_edge(int x, int y, int w, int h)
{
    kq_screen_drawbox(x, y, w, h, 255, 255, 255, 255, 0, 255, 255, 255, 255);
}

} // namespace

int kq_winbox_showconsol(int x, int y)
{
    if (!kq_wbconsol_installed())
        return 0;
    int low = 0, high = kq_wbconsol_lastfirst, target = kq_winbox_consolfirstshown;
    ptr_twinbox.consolfirstline = kq_winbox_consolfirstshown;
    kq_twbwindow *w = kq_wbconsol_window(x, y, false, &low, &high, &target);
    if (w == nullptr)
        return 0;
    kq_winbox_windowdisplay(w);
    // Set again because the scroller is bound to this field and was just displayed.
    ptr_twinbox.consolfirstline = kq_winbox_consolfirstshown;
    kq_wbconsol_lines(w, kq_winbox_consolfirstshown, kq_winbox_consolnbline - 1);
    kq_screen_flush();
    // The window lives for one frame only; the flush has to come before it goes.
    kq_winbox_windowkill(w);
    return 0;
}

int kq_winbox_consol(int x, int y)
{
    if (kq_driver_isconsolemode() != 0 || !kq_wbconsol_installed())
        return 0;
    ptr_twinbox.consolfirstline = kq_winbox_consolfirstshown;
    int low = 0, high = kq_wbconsol_lastfirst, target = kq_winbox_consolfirstshown;
    kq_twbwindow *w = kq_wbconsol_window(x, y, true, &low, &high, &target);
    if (w == nullptr)
        return 0;
    char command[kq_winbox_textmax] = {};
    const int fw = kq_winbox_getfontsizex(kq_wbconsol_font), fh = kq_winbox_getfontsizey(kq_wbconsol_font);
    for (;;) {
        kq_winbox_windowdisplay(w);
        // The value is used as a line index just below, so it must not be negative.
        if (ptr_twinbox.consolfirstline < 0)
            ptr_twinbox.consolfirstline = 0;
        const int first = ptr_twinbox.consolfirstline;
        // The last index is capped because the scroller's bound is 474: 474 + 27 - 1 = 500 would
        // pass the final line, 499, so 26 lines are printed there.
        kq_wbconsol_lines(w, first, std::min(first + kq_wbconsol_rows - 1, kq_winbox_consolnbline - 1));
        if (kq_winbox_windowtestressource(w, "Close") != 0)
            break;
        if (kq_winbox_windowtestressource(w, "Clear") != 0) {
            // Empties the text but writes each line's own colour back, so later text set without a
            // change of colour isn't affected.
            for (int i = 0; i < kq_winbox_consolnbline; i++) {
                int colour = 0;
                kq_winbox_getconsolline(i, nullptr, &colour);
                kq_winbox_setconsolline(i, "", colour);
            }
            kq_keyboard_setlastkey(0);
            continue;
        }
        const int bx = kq_winbox_windowgetrealposxressource(w, "Consol");
        // The command line sits under the 27 text rows, 6 pixels further down.
        const int py = kq_winbox_windowgetrealposyressource(w, "Consol") + kq_wbconsol_rows * fh + 6;
        kq_winbox_printfont(">", bx + 3, py, kq_wbconsol_font, ptr_twinbox.color[0].value);
        if (kq_winbox_inputfontdynamic(command, kq_wbconsol_inputwidth, bx + 2 * fw + 3, py,
                                       ptr_twinbox.color[4].value, kq_wbconsol_font,
                                       ptr_twinbox.color[0].value) != 0 &&
            command[0] != 0) {
            // The echo is printed before the command runs, so anything the command prints comes
            // after it. Emptying the buffer afterwards stops the same command from running again.
            kq_winbox_printconsol((std::string("> ") + command).c_str());
            kq_winbox_applicationcommand(command);
            command[0] = 0;
        }
        kq_mouse_displaydynamic();
        int cx = 0, cy = 0;
        if (kq_winbox_windowtestdynamic(w, &cx, &cy) == -1)
            break;
    }
    kq_winbox_windowkill(w);
    return 0;
}

int kq_winbox_showdirectconsol()
{
    // The shared scroll position moves even when nothing can be shown.
    if (ptr_twinbox.consoltext != nullptr)
        ptr_twinbox.consolfirstline = kq_winbox_consolfirstshown;
    uint16_t *screen = kq_screen_getbuffer();
    const int sw = kq_screen_getsizex(), sh = kq_screen_getsizey();
    // The fatal report may come before any screen: nothing to paint into.
    if (screen == nullptr || sw <= 0 || sh <= 0)
        return 0;
    // The product is taken in size_t so that large screens can't overflow an int.
    std::fill(screen, screen + size_t(sw) * size_t(sh), kq_wbconsol_background);
    const bool wide = sw >= 640;
    const int font = wide ? 1 : 0, m = wide ? 4 : 2;
    const int fw = kq_winbox_getfontsizex(font), fh = kq_winbox_getfontsizey(font);
    // The frame is 70 characters wide and 28 rows high, one more than the 27 lines shown.
    const int tw = kq_winbox_consollinesize * fw, th = (kq_wbconsol_rows + 1) * fh;
    int x0 = (sw - tw) >> 1, y0 = (sh - th) >> 1, left = 0, top = 0;
    // Centres the text with the frame m pixels outside it. At width 640 with 8-pixel characters,
    // tw is 560, x0 is 40 and left is 36. With 10-pixel characters x0 would be -30, so the text
    // starts at 4, the frame at 0, and the right end is off the screen.
    if (x0 >= m)
        left = x0 - m;
    else
        x0 = m;
    if (y0 >= m)
        top = y0 - m;
    else
        y0 = m;
    kq_wbconsol_edge(left, top, 1, th + 2 * m);
    kq_wbconsol_edge(left + tw + 2 * m, top, 1, th + 2 * m);
    kq_wbconsol_edge(left, top, tw + 2 * m, 1);
    kq_wbconsol_edge(left, top + th + 2 * m, tw + 2 * m, 1);
    // Without the toolkit the background and frame are still painted, only the lines are left out.
    if (ptr_twinbox.consoltext != nullptr && ptr_twinbox.logo != nullptr) {
        char line[kq_winbox_consollinesize + 1];
        for (int i = kq_winbox_consolfirstshown; i < kq_winbox_consolnbline; i++) {
            kq_winbox_getconsolline(i, line, nullptr);
            kq_winbox_printfont(line, x0, y0 + (i - kq_winbox_consolfirstshown) * fh, font,
                                ptr_twinbox.color[4].value);
        }
    }
    kq_screen_flush();
    return 0;
}

int kq_winbox_directconsol()
{
    kq_winbox_showdirectconsol();
    const kq_tdriverhooks *hooks = kq_driver_gethooks();
    // A hook set in the driver takes over the wait, and its answer is returned unchanged.
    if (hooks->directconsol != nullptr)
        return hooks->directconsol(hooks->user);
    if (kq_screen_getbuffer() == nullptr)
        return kq_winbox_buttonnone;
    kq_mouse_display();
    // When several buttons trigger together, left wins over right and right over middle.
    if (kq_mouse_getleftbutton(0) == kq_button_statetriggered)
        return kq_winbox_buttonleft;
    if (kq_mouse_getrightbutton(0) == kq_button_statetriggered)
        return kq_winbox_buttonright;
    if (kq_mouse_getmiddlebutton(0) == kq_button_statetriggered)
        return kq_winbox_buttonmiddle;
    return kq_winbox_buttonnone;
}

namespace {

// The fatal reports of core (heap errors, interrupts) wait here.
[[maybe_unused]] const bool kq_winbox_directconsollent = (kq_sys_setdirectconsol(kq_winbox_directconsol), true);

} // namespace
