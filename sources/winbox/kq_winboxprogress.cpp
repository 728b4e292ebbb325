/*
 * Shows how far a long operation has come, in a toolkit window and, in console mode, as console
 * lines. A window is built once, then redrawn whole and presented for each value handed in, and
 * taken down at the end. The class ties these steps to an object's life: the constructor draws the
 * start, later steps redraw when the scaled value changes, and closing draws the full bar before
 * the window goes. Drawing the console's tail also moves the first line in the toolkit's shared
 * console state.
 */
#include "kq_winboxprogress.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "kq_driver.h"
#include "kq_screen.h"
#include "kq_winbox.h"
#include "kq_winboxprint.h"
#include "kq_winboxwindow.h"

namespace {

constexpr int kq_wbprogress_barx = 26;
constexpr int kq_wbprogress_bary = 32;
constexpr int kq_wbprogress_barheight = 16;
constexpr int kq_wbprogress_font = 2;
constexpr int kq_wbprogress_linefont = 1;

// Scripts may pass any int: the product is taken in 64 bits.
int kq_wbprogress_percent(int value)
{
    // The full value 256 gives 100, while 255 gives 99 (25500 / 256 rounded down).
    return static_cast<int>((int64_t(value) * 100) >> 8);
}

// Copies one pixel column of the bar picture: column 0 is the left end, 1 the body repeated along
// the bar, 2 the right end.
void kq_wbprogress_piece(kq_twbwindow *w, int x, int column)
{
    kq_winbox_windowdrawbitmapblock(w, x, kq_wbprogress_bary, column, 0, 1, kq_wbprogress_barheight,
                                    ptr_twinbox.progressbar, 0, 255, 255, 255, 255);
}

} // namespace

kq_twbwindow *kq_winbox_installprogress(int x, int y)
{
    kq_tbitmap *b = kq_winbox_windowcreatebitmap("Progress", 286, 102, nullptr, kq_winbox_getcolor1(),
                                                 kq_winbox_getcolor2(), kq_winbox_getcolor3());
    kq_twbwindow *w = kq_winbox_windowcreate("Progress", b, nullptr, kq_wbwindow_flagnone, x, y);
    // Without a window the bitmap still belongs to this function, so it is released here.
    if (w == nullptr) {
        kq_bitmap_free(b);
        return nullptr;
    }
    kq_winbox_windowcreatewhiteboxressource(w, "Consol", "", 2, 50, 280, 48, 0);
    kq_winbox_windowcreatebuttonressource(w, "Cancel", "Cancel", nullptr, 256, 30, 0, 0, 0);
    kq_winbox_windowcreateboxressource(w, "Progress", "", 12, 15, 256, 8, 0);
    kq_winbox_windowcreatelineressource(w, "Line", "", 2, 44, 284, 0);
    return w;
}

int kq_winbox_progress(kq_twbwindow *window, const char *text, int, int value)
{
    if (text == nullptr)
        text = "";
    if (kq_driver_isconsolemode() != 0)
        kq_winbox_printconsol((std::to_string(kq_wbprogress_percent(value)) + " per cent - " + text).c_str());
    if (ptr_twinbox.logo == nullptr || window == nullptr)
        return 0;
    kq_winbox_windowdisplay(window);
    kq_winbox_windowprint(window, text, 8, 8, kq_wbprogress_font, ptr_twinbox.color[4].value);
    // Only the top is clamped; a negative value draws no bar and prints 0%.
    const int v = std::min(value, kq_winbox_progressfull);
    if (v >= 1) {
        kq_wbprogress_piece(window, kq_wbprogress_barx, 0);
        // Two pixels per unit, both ends included: 2 fills x 26 to 29, and 256 fills 26 to 537.
        for (int i = 1; i <= 2 * v - 2; i++)
            kq_wbprogress_piece(window, kq_wbprogress_barx + i, 1);
        if (v >= 2)
            kq_wbprogress_piece(window, kq_wbprogress_barx + 2 * v - 1, 2);
    }
    const std::string percent = std::to_string(v > 0 ? kq_wbprogress_percent(v) : 0) + "%";
    kq_winbox_windowprint(window, percent.c_str(), 256, 36, kq_wbprogress_font, ptr_twinbox.color[0].value);
    if (ptr_twinbox.consoltext != nullptr) {
        ptr_twinbox.consolfirstline = kq_winbox_progresstail;
        const kq_twbressource *c = kq_winbox_windowgetressource(window, "Consol");
        const int h = kq_winbox_getfontsizey(kq_wbprogress_linefont);
        char line[kq_winbox_consollinesize + 1];
        for (int i = kq_winbox_progresstail; i < kq_winbox_consolnbline; i++) {
            int colour = 0;
            kq_winbox_getconsolline(i, line, &colour);
            kq_winbox_windowprint(window, line, c->posx + 3, c->posy + (i - kq_winbox_progresstail) * h + 3,
                                  kq_wbprogress_linefont, colour);
        }
    }
    kq_screen_flush();
    return 0;
}

void kq_winbox_uninstallprogress(kq_twbwindow *window)
{
    if (window != nullptr)
        kq_winbox_windowkill(window);
}

// The text pointer is kept, not copied, so the string has to live until close(), which prints it
// once more.
kq_winboxprogressbar::kq_winboxprogressbar(const char *text, int mode)
    : text(text), mode(mode), window(kq_winbox_installprogress(-1, -1))
{
    kq_winbox_progress(window, text, mode, 0);
}

kq_winboxprogressbar::~kq_winboxprogressbar()
{
    close();
}

void kq_winboxprogressbar::step(int64_t i, int64_t n)
{
    const int value = n > 0 ? static_cast<int>(i * kq_winbox_progressfull / n) : 0;
    if (!open || value == shown)
        return;
    shown = value;
    kq_winbox_progress(window, text, mode, value);
}

void kq_winboxprogressbar::retitle(const char *newtext)
{
    if (!open)
        return;
    text = newtext;
    // Matches the 0 drawn next, so a following step that still scales to 0 redraws nothing.
    shown = 0;
    kq_winbox_progress(window, text, mode, 0);
}

void kq_winboxprogressbar::close()
{
    if (!open)
        return;
    // From here on step, retitle and a second close() return at once, which lets the destructor
    // follow an explicit close().
    open = false;
    kq_winbox_progress(window, text, mode, kq_winbox_progressfull);
    kq_winbox_uninstallprogress(window);
    window = nullptr;
}
