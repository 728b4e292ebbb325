#ifndef KQ_BASEEDDIALOGCLIENT_H
#define KQ_BASEEDDIALOGCLIENT_H

// A dialog's client area where the centred open puts it, and that part of
// a presented frame: the editor's dialogs over the desktop compare only
// their client with a golden, the frame and title bar blending with what
// lies behind.

#include <cstdint>
#include <vector>

#include "kq_testdialog.h"
#include "kq_testpresent.h"
#include "kq_winboxwindow.h"

inline kq_ttestdialogrect kq_baseedtest_dialogclient(const kq_ttestdialogsize &d)
{
    kq_ttestdialogrect r;
    kq_tbitmap *b = kq_winbox_windowcreatebitmap(d.title, d.sizex, d.sizey, nullptr, 0, 0, 0);
    kq_twbwindow *win = kq_winbox_windowcreate(d.title, b, nullptr, kq_wbwindow_flagnone, -1, -1);
    if (win == nullptr)
        return r;
    r = {win->posx + win->bordersize, win->posy + win->headsize, win->clientsizex, win->clientsizey};
    kq_winbox_windowkill(win);
    return r;
}

inline kq_ttestframe kq_baseedtest_crop(const std::vector<uint16_t> &pixels, int width, const kq_ttestdialogrect &r)
{
    kq_ttestframe out{r.w, r.h, {}};
    for (int y = r.y; y < r.y + r.h; y++)
        for (int x = r.x; x < r.x + r.w; x++)
            out.pixels.push_back(pixels[static_cast<size_t>(y) * width + x]);
    return out;
}

#endif
