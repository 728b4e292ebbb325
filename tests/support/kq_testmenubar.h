#ifndef KQ_TESTMENUBAR_H
#define KQ_TESTMENUBAR_H

// Where the screen menu bar's titles and rows lie, from the toolkit's font
// size and the bar's first slot: title k at the first slot plus k steps,
// its rows under the bar from y 28; a pop-up beside its parent menu, 12
// pixels above the pointer that chose its item. For the null present and
// a real window alike.

#include "kq_testdialog.h"
#include "kq_winbox.h"
#include "kq_winboxmenu.h"

struct kq_ttestmenu {
    static int fw() { return kq_winbox_getfontsizex(2); }
    static int fh() { return kq_winbox_getfontsizey(2); }
    static int step() { return 7 * fw() + 3; }
    static int left(int k) { return kq_winbox_menubarfirst + k * step(); }
    static kq_ttestdialogpoint title(int k) { return {left(k) + 5, 5}; }
    static kq_ttestdialogpoint item(int k, int number) { return {left(k) + 20, 28 + (number - 1) * fh() + 1}; }
    static kq_ttestdialogpoint entry(int k, int parenty, int number)
    {
        return {left(k + 2) + 20, parenty - 12 + 10 + (number - 1) * fh() + 1};
    }
};

#endif
