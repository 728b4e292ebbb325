#ifndef KQ_CURSOR_H
#define KQ_CURSOR_H

// The game's own pointer, apart from the toolkit's desktop mouse: a list
// of cursors, one current, moved once a frame by the mouse, the arrow keys,
// joystick 0 or the absolute mouse position and drawn as a scaled bitmap
// (or, with a level, as a material sprite). Every operation needs an
// installed module; before install they do nothing and the queries give 0.

#include <cstdint>

struct kq_tbitmap;
struct kq_txarray;

// Flag bits; the control modes (4 to 32) combine freely.
constexpr int kq_cursor_flagenabled = 1;
constexpr int kq_cursor_flagdisplay = 2;
constexpr int kq_cursor_flagmouse = 4;
constexpr int kq_cursor_flagkeyboard = 8;
constexpr int kq_cursor_flagjoystick = 16;
constexpr int kq_cursor_flagabsolute = 32;
constexpr int kq_cursor_flaginstall = kq_cursor_flagenabled | kq_cursor_flagmouse;
// A material cursor moves over the 256 x 256 units of the 2D overlay.
constexpr int kq_cursor_virtualsize = 256;

struct kq_tcursor {
    kq_tbitmap *bitmap;    // null marks a material cursor; one reference owned
    int32_t materialindex; // world material of a material cursor, else 0
    float sizex, sizey;    // drawn size
    float offsetx, offsety; // added to the position to draw
    float posx, posy;      // the hot spot
    int32_t mode;          // draw mode, or the sprite's shader type
};

struct kq_tglobalcursor {
    int32_t flags;
    int32_t current;
    kq_txarray *cursors; // kq_tcursor in insertion order; cells move as it grows
};
extern kq_tglobalcursor *ptr_tglobalcursor;

// A second install releases the first record as uninstall does.
void kq_cursor_install();
// Releases every cursor's bitmap, the list and the record.
void kq_cursor_uninstall();
// Appends a bitmap cursor centred on the screen, its top-left corner at
// -hot; without a bitmap a material cursor of the installed level's world,
// none without a level. The current index stays.
void kq_cursor_insert(kq_tbitmap *bitmap, const char *materialname, float sizex, float sizey, float hotx, float hoty,
                      int mode);
// Drops every cursor without releasing its bitmap; flags and current 0.
void kq_cursor_free();

void kq_cursor_enable();
void kq_cursor_disable();
int kq_cursor_isenabled();
void kq_cursor_enabledisplay();
void kq_cursor_disabledisplay();
int kq_cursor_isdisplayenabled();
// Any bits, the first two included; the query gives 1 when any is set.
void kq_cursor_enablecontrolmode(int mask);
void kq_cursor_disablecontrolmode(int mask);
int kq_cursor_iscontrolmodeenabled(int mask);

int kq_cursor_getnbcursor();
int kq_cursor_getcurrent();
// Clamped into the list (0 when empty); returns the stored index.
int kq_cursor_setcurrent(int index);
// Unclamped; nothing for a bad index, whose position reads 0.
void kq_cursor_setpos(int index, float x, float y);
float kq_cursor_getposx(int index);
float kq_cursor_getposy(int index);

// Once a frame: moves the current cursor by the enabled control modes,
// x then y, and keeps it on the screen.
void kq_cursor_manage();
// Draws the current cursor when enabled and shown.
void kq_cursor_display();
// The level point under a material cursor; (0, 0, 0) for a bad index, a
// bitmap cursor or no installed level.
void kq_cursor_getpos3d(int index, float *x, float *y, float *z);

#endif
