#ifndef KQ_WINBOXMENU_H
#define KQ_WINBOXMENU_H

// Menu sets: named menus of short items, shown as a screen menu bar, as a
// window's menu bar and as pop-ups. An item's code is its menu's index
// times 256 plus its number from 1; a menu's own code has item 0. Drawing
// goes straight to the screen, input is polled from mouse 0. Main thread only.

#include <cstdint>

#include "kq_winbox.h"

constexpr int kq_winbox_menunamesize = 14;
constexpr int kq_winbox_menuitemsize = 16;
constexpr int kq_winbox_menucode = 256;
// Sixteen minus signs, any case: drawn as a double line, kept repeated.
constexpr const char *kq_winbox_menuseparator = "----------------";
// The screen menu bar's height and its title slots.
constexpr int kq_winbox_menubarheight = 18;
constexpr int kq_winbox_menubarfirst = 17;
constexpr int kq_winbox_menusystemwidth = 15;

struct kq_twinboxmenucell {
    char name[kq_winbox_textmax]; // cut to 14 characters
    int32_t nbitem;
    char **item; // owned heap strings of at most 16 characters
};

struct kq_twinboxmenu {
    int32_t nbmenu;
    kq_twinboxmenucell *menu; // in creation order
};

kq_twinboxmenu *kq_winbox_createmenu();
void kq_winbox_freemenu(kq_twinboxmenu *set);
// Names are compared whole and in any case; a name longer than 14 is
// stored cut and so never found again. Repeated items are dropped, except
// separators. A null set does nothing.
void kq_winbox_addmenu(kq_twinboxmenu *set, const char *name, const char *item);
// The item's code, the menu's own code for an empty item (only a menu with
// items has one), -1 when absent.
int kq_winbox_getmenu(kq_twinboxmenu *set, const char *name, const char *item);

// The screen menu bar at the shared page; a null set draws nothing.
void kq_winbox_drawmenu(kq_twinboxmenu *set);
// Once a frame after drawmenu: the chosen code, else -1. Each exit other
// than the system box shows the next page.
int kq_winbox_menudynamic(kq_twinboxmenu *set);
// Draws the bar, waits for a press, then as menudynamic.
int kq_winbox_menu(kq_twinboxmenu *set);

// Pop-ups: the chosen item number, 0 for none (or a null set or menu).
int kq_winbox_rollmenu(kq_twinboxmenu *set, int code, int x, int y);
// The parent's menu as a still picture under the bar, the child's menu
// popped up beside it; 0 when the parent code names no menu.
int kq_winbox_rollchildmenu(kq_twinboxmenu *parent, int parentcode, kq_twinboxmenu *child, int childcode);
void kq_winbox_drawsubmenu(kq_twinboxmenucell *menu, int x, int y);
int kq_winbox_rollsubmenu(kq_twinboxmenucell *menu, int x, int y);

#endif
