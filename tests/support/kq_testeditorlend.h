#ifndef KQ_TESTEDITORLEND_H
#define KQ_TESTEDITORLEND_H

// The editor's lend without its 3D view: the desktop's frame as the null
// present's desktop goldens were drawn, for the real-window tests that
// compare against them. The margins are the editor state's own.

#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"

inline void kq_testeditorlend_getmargins(int *top, int *bottom, int *left, int *right)
{
    *top = ptr_tbaseed.margintop, *bottom = ptr_tbaseed.marginbottom;
    *left = ptr_tbaseed.marginleft, *right = ptr_tbaseed.marginright;
}

inline void kq_testeditorlend_setmargins(int top, int bottom, int left, int right)
{
    ptr_tbaseed.margintop = top, ptr_tbaseed.marginbottom = bottom;
    ptr_tbaseed.marginleft = left, ptr_tbaseed.marginright = right;
}

// The console the desktop goldens show in the bottom window: the banner
// carries the build's date and time, so the lines are the test's own.
inline void kq_testwinbox_goldenconsole()
{
    kq_winbox_clearconsol();
    kq_winbox_printconsol("First console line");
    kq_winbox_printcolorconsol("Second console line", kq_bitmap_pixelconvert24to16(160, 0, 0));
}

// The level of the tree goldens: a model "Tree" and the actors "bob" and
// "ann" of it, the editor's level (which its exit frees), with the tree's
// Model and Actor headings open.
inline void kq_testeditorlend_treelevel()
{
    kq_tbase *level = kq_base_new();
    kq_base_insertmodel(level, "Tree");
    for (const char *name : {"bob", "ann"})
        kq_base_insertactor(level, name, 0, 0, 0, 0, 0, 0, 0);
    ptr_tbaseed.ptrbase = level;
    constexpr int model = 10, actor = 9;
    ptr_ttolvenar.openflags[model] = ptr_ttolvenar.openflags[actor] = 1;
}

inline const kq_ttolvenareditorlend kq_testeditorlend_withoutview = {
    kq_baseed_install, kq_baseed_uninstall, kq_baseed_exit, kq_testeditorlend_getmargins, kq_testeditorlend_setmargins,
    [] { return 0; },  nullptr,             nullptr,        nullptr,                      nullptr,
    kq_baseed_getptrbase, kq_baseed_displaybasetree, kq_baseed_managebasetree, nullptr,
    nullptr, // no view, no mouse over it
};

#endif
