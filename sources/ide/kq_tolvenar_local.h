#ifndef KQ_TOLVENAR_LOCAL_H
#define KQ_TOLVENAR_LOCAL_H

// What the application's units share beside their header: the slots of
// the import list that the modules above lend, and the calls through the
// editor's and the help browser's lends.

#include "kq_tolvenar.h"

struct kq_twbwindow;

// The modules above the application, at their places in the import list.
enum kq_ttolvenarimportslot {
    kq_tolvenar_slotbaseed,
    kq_tolvenar_slotconverter3d,
    kq_tolvenar_slotdialog,
    kq_tolvenar_slotgrapheditor,
    kq_tolvenar_slotgroundgenerator,
    kq_tolvenar_slothelp,
    kq_tolvenar_slotimporter3d,
    kq_tolvenar_slotinterface,
    kq_tolvenar_slotlocalizer,
    kq_tolvenar_slotbvale,
    kq_tolvenar_slotmenu,
    kq_tolvenar_nbimportslot
};

extern kq_ttolvenarginstall kq_tolvenar_importlent[kq_tolvenar_nbimportslot];

// The entry of a slot: the lent answer, or none (0) while nothing is lent.
template <int slot>
int kq_tolvenar_importslot()
{
    const kq_ttolvenarginstall ginstall = kq_tolvenar_importlent[slot];
    return ginstall != nullptr ? ginstall() : 0;
}

// Through the editor's lend; nothing while unset (the margins read 0).
int kq_tolvenar_editorinstall();
int kq_tolvenar_editoruninstall();
int kq_tolvenar_editorexit();
void kq_tolvenar_geteditormargins(int *top, int *bottom, int *left, int *right);
void kq_tolvenar_seteditormargins(int top, int bottom, int left, int right);
int kq_tolvenar_editorviewmode();
// installdisplay, display, uninstalldisplay, in that order.
void kq_tolvenar_editordisplay();
int kq_tolvenar_editorupdatecursorpos();
// The editor's lists put in order before the frame that may redraw them.
void kq_tolvenar_editorupdate();
kq_tfield *kq_tolvenar_geteditorprojectfield();
kq_tbase *kq_tolvenar_geteditorbase();
void kq_tolvenar_displaybasetree();
int kq_tolvenar_managebasetree();
// Through the terrain generator's lend; nothing while unset.
void kq_tolvenar_groundgeneratorinstall();
void kq_tolvenar_groundgeneratoruninstall();
// Through the help browser's lend; 0.
int kq_tolvenar_helpbrowse(const char *path);

// The action of the menu row with this code (menu * 256 + item, items
// counted from 1): what the dispatch answers, 1 when the program is to end.
// The icon strip runs its "as the menu item" icons through it.
int kq_tolvenar_menucommand(int code);
// The row of that menu (a pop-up as "Project/Basic") and item run as if
// chosen, as the icons of pop-up items run them.
int kq_tolvenar_runnamedrow(const char *menu, const char *item);
// What a lent row was lent (menu and item as kq_tolvenar_lendmenu takes
// them); null while nothing is.
kq_ttolvenarmenuaction kq_tolvenar_getlentmenu(const char *menu, const char *item);

// The number of the strip's icon whose columns hold screen x, -1 for none.
int kq_tolvenar_topiconat(int x);
// The right pane's mode toggles, buttons and first line, in both modes.
void kq_tolvenar_rightpanetop(kq_twbwindow *win);
// The icon strip's numbers, in strip order.
constexpr int kq_tolvenar_nbtopicon = 29;
extern const int kq_tolvenar_topiconnumber[kq_tolvenar_nbtopicon];
// The IDE start's steps: the bar built from the menu rows; the help archive
// read into memory when the open project asks for it; the option
// "tolvenar_startupscreen" applied.
constexpr const char *kq_tolvenar_helparchive = "../doc/tolvenar.hlp";
void kq_tolvenar_buildmenubar();
void kq_tolvenar_preloadhelp();
void kq_tolvenar_setstartupscreen();

#endif
