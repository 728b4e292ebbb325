#ifndef KQ_TESTFILESELECT_H
#define KQ_TESTFILESELECT_H

// Clicks into the centred file selector for tests on the toolkit's bench
// whose code asks for a file: a row of its list or its "Cancel", each one
// press and release from a frame, the next free frame returned.

#include <cstring>

#include "kq_testhost.h"
#include "kq_winbox.h"
#include "kq_winboxwindow.h"

struct kq_ttestfileselect {
    kq_testhost *host = nullptr;
    int x = 0, y = 0; // the selector's client corner

    // Where the selector opens; the toolkit installed.
    explicit kq_ttestfileselect(kq_testhost *h) : host(h)
    {
        kq_tbitmap *b = kq_winbox_windowcreatebitmap("Probe", 319, 190, nullptr, 0, 0, 0);
        kq_twbwindow *w = kq_winbox_windowcreate("Probe", b, nullptr, kq_wbwindow_flagnone, -1, -1);
        if (w == nullptr)
            return;
        x = w->posx + w->bordersize;
        y = w->posy + w->headsize;
        kq_winbox_windowkill(w);
    }
    void click(int n, int px, int py) const
    {
        host->pointer(n - 1, px, py);
        host->button(n, 1, true);
        host->button(n + 1, 1, false);
    }
    // Row r of the list (directories first, then files): a file is chosen.
    int row(int n, int r) const
    {
        click(n, x + 4 + 3 + 5, y + 26 + 3 + 12 * r + 5);
        return n + 3;
    }
    // "Select" reaches under "Cancel": a click on the part that is Cancel's alone.
    int cancel(int n) const
    {
        const int bw = kq_winbox_picturesizex(ptr_twinbox.button) + 3;
        const int from = 2 * 221 + bw + 8 * static_cast<int>(std::strlen("  Select   ")) + 1;
        const int to = 2 * 272 + bw + 8 * static_cast<int>(std::strlen("  Cancel  "));
        click(n, x + (from + to) / 2, y + 2 * 177 + 4);
        return n + 3;
    }
};

#endif
