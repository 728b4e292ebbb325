#ifndef KQ_MENU_H
#define KQ_MENU_H

// In-game menus: titled lists of plain choices, switches, sliders, list
// choices and submenu doors, walked with logical input actions and the
// game cursor and drawn with the immediate-mode renderer. The module works
// only between kq_menu_install and kq_menu_uninstall; before, every
// operation does nothing and gives 0 or null. A null menu or an index that
// names no entry does the same.

#include <cstdint>

#include "kq_parentclass.h"

struct kq_tfont;
struct kq_txarray;

constexpr int kq_menu_namesize = 512;
constexpr int kq_menu_textsize = 512; // code units of an entry's text
constexpr int kq_menu_nbinput = 6;
constexpr int kq_menu_nbkey = 5;

enum kq_tmenuentrytype {
    kq_menu_choice = 0,
    kq_menu_switch = 1,
    kq_menu_slider = 2,
    kq_menu_list = 3,
    kq_menu_submenu = 4,
};

struct kq_tmenu;

struct kq_tmenuentry {
    uint16_t text[kq_menu_textsize];
    int32_t enabled;
    int32_t type;
    int32_t value;
    kq_txarray *valuelist; // 4-byte ints
    kq_tmenu *submenu;
};

struct kq_tmenu {
    char name[kq_menu_namesize];
    void *parentvalue;
    kq_tparentcallback parentcallback;
    int32_t ref;
    int32_t titleid;
    kq_tmenu *parentmenu;
    kq_tfont *firstfont; // stored only
    kq_tfont *entryfont;
    kq_tfont *titlefont;
    int32_t fontvalue; // stored only
    int32_t input[kq_menu_nbinput]; // previous, next, decrease, increase, activate, sixth
    float cursory, cursorhalfwidth, cursorhalfheight;
    char movesound[kq_menu_namesize];
    char limitsound[kq_menu_namesize];
    int32_t backgroundmaterial, backgroundrender;
    int32_t backgroundcolor[4];
    float backgrounddepth;
    int32_t animrender;
    int32_t animcolor[4];
    float animy, animdepth;
    float titlex, titley;
    int32_t titlealign, titlewidth;
    float entryx, entryy;
    int32_t entryalign, entrywidth;
    float entryspacing;
    int32_t visiblerows;
    float valuex;
    int32_t valuealign;
    int32_t current, firstvisible, activated;
    kq_txarray *entries; // array kind, cells of kq_tmenuentry
};

struct kq_tglobalmenu {
    kq_txarray *menus; // free list, cells of kq_tmenu that never move
    kq_tmenu *current;
    int32_t inputmode;
    int32_t state[kq_menu_nbkey];
    int32_t phase; // 0 .. 1023
    int32_t animclock;
    int32_t lastcursorx, lastcursory;
};
extern kq_tglobalmenu *ptr_tglobalmenu;

// A second install gives the record it made first.
kq_tglobalmenu *kq_menu_install();
void kq_menu_uninstall();
int kq_menu_getinputmode();
void kq_menu_setinputmode(int mode);
kq_tmenu *kq_menu_getcurrentmenu();
// Null hides every menu; a menu made current plays its move sound.
void kq_menu_setcurrentmenu(kq_tmenu *menu);
void kq_menu_manage();
void kq_menu_display();

kq_tmenu *kq_menu_new();
// Below its last holder the menu goes, and with it every link to it: the
// current menu and the submenu entries that opened it (plain choices then).
void kq_menu_free(kq_tmenu *menu);
void kq_menu_addref(kq_tmenu *menu);
int kq_menu_getref(kq_tmenu *menu);
void *kq_menu_getparentclass(kq_tmenu *menu);
void kq_menu_setparentclass(kq_tmenu *menu, void *value, kq_tparentcallback callback);
void kq_menu_setname(kq_tmenu *menu, int titleid);
void kq_menu_setfont(kq_tmenu *menu, kq_tfont *first, kq_tfont *entry, kq_tfont *title, int value);
void kq_menu_setinput(kq_tmenu *menu, int previous, int next, int decrease, int increase, int activate, int sixth);
// Full width and height; half of each is kept.
void kq_menu_setcursor(kq_tmenu *menu, float y, float width, float height);
void kq_menu_setsound(kq_tmenu *menu, const char *move, const char *limit);
void kq_menu_setbackground(kq_tmenu *menu, int material, int render, int a, int r, int g, int b, float depth);
void kq_menu_setanim(kq_tmenu *menu, float y, int render, int a, int r, int g, int b, float depth);
void kq_menu_setnameformat(kq_tmenu *menu, float x, float y, int align, int width);
void kq_menu_setentryformat(kq_tmenu *menu, float x, float y, int align, int width, float spacing, int rows);
void kq_menu_setentrylistformat(kq_tmenu *menu, float x, int align);
int kq_menu_getcurrententry(kq_tmenu *menu);
int kq_menu_getactivatedentry(kq_tmenu *menu);

int kq_menu_insertentry(kq_tmenu *menu);
void kq_menu_deleteentry(kq_tmenu *menu, int entry);
uint16_t *kq_menu_getentryname(kq_tmenu *menu, int entry);
void kq_menu_setentryname(kq_tmenu *menu, int entry, const uint16_t *text);
void kq_menu_enableentry(kq_tmenu *menu, int entry);
void kq_menu_disableentry(kq_tmenu *menu, int entry);
int kq_menu_isentryenabled(kq_tmenu *menu, int entry);
int kq_menu_getentrytype(kq_tmenu *menu, int entry);
void kq_menu_setentrytype(kq_tmenu *menu, int entry, int type);
int kq_menu_getentryvalue(kq_tmenu *menu, int entry);
void kq_menu_setentryvalue(kq_tmenu *menu, int entry, int value);
kq_tmenu *kq_menu_getentrysubmenu(kq_tmenu *menu, int entry);
kq_tmenuentry *kq_menu_setentrysubmenu(kq_tmenu *menu, int entry, kq_tmenu *submenu);
int kq_menu_insertentrylist(kq_tmenu *menu, int entry, int item);
void kq_menu_deleteentrylist(kq_tmenu *menu, int entry, int index);
void kq_menu_deleteallentrylist(kq_tmenu *menu, int entry);
int kq_menu_getnbentrylist(kq_tmenu *menu, int entry);
int kq_menu_getentrylist(kq_tmenu *menu, int entry, int index);
void kq_menu_setentrylist(kq_tmenu *menu, int entry, int index, int item);

#endif
