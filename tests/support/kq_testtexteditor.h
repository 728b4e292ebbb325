#ifndef KQ_TESTTEXTEDITOR_H
#define KQ_TESTTEXTEDITOR_H

// The text editor's menus and steps as its scripted tests drive them.

#include "kq_mouse.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"
#include "kq_winbox.h"
#include "kq_winboxwindow.h"

struct kq_ttestpoint {
    int x, y;
};

// Where to click the title of menu `menu` on the editor's bar, then item
// `item` (from 0, separators counted) of the menu it opens.
inline void kq_testtexteditor_menu(const kq_twbwindow *w, int menu, int item, kq_ttestpoint *title,
                                   kq_ttestpoint *row)
{
    const int cell = 7 * kq_winbox_getfontsizex(2) + 3;
    const int tx = w->posx + w->bordersize + 5 + menu * cell;
    *title = {tx + 3, w->posy + w->headsize + 4};
    const int top = w->posy + w->headsize + kq_winbox_getfontsizey(2) + 4;
    *row = {tx + 10 + 5, top + 10 + item * kq_winbox_getfontsizey(2) + 2};
}

// A step that opens the menu: the frame it reads is presented first; the
// release left behind by the last click is presented after it.
inline int kq_testtexteditor_step(kq_twbtexteditor **doc)
{
    kq_mouse_displaydynamic();
    const int r = kq_winbox_texteditormanage(doc);
    kq_mouse_displaydynamic();
    return r;
}

#endif
