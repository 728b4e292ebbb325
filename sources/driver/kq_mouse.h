#ifndef KQ_MOUSE_H
#define KQ_MOUSE_H

// Four polled mice inside one clipping box, the input idle timer and the
// engine's own cursor. Mouse 0 is the host mouse, written by the driver's
// input pump once a frame; mice 1 to 3 are driven by scripts and by the
// joystick emulation.

#include <cstdint>

struct kq_tbitmap;

constexpr int kq_mouse_nbdevice = 4;

// Keys of getbutton and setbutton: movements 0 to 5, buttons 6 to 8.
enum : int {
    kq_mouse_buttondeltaup = 0,
    kq_mouse_buttondeltadown,
    kq_mouse_buttondeltaleft,
    kq_mouse_buttondeltaright,
    kq_mouse_buttondeltatop,
    kq_mouse_buttondeltabottom,
    kq_mouse_buttonleft,
    kq_mouse_buttonmiddle,
    kq_mouse_buttonright,
    kq_mouse_nbbutton
};

// Button states of mice, joystick buttons and input actions.
constexpr int kq_button_stateunpressed = 0;
constexpr int kq_button_statetriggered = 1; // pressed in this frame
constexpr int kq_button_statepressed = 2;   // held
constexpr int kq_button_statereleased = 3;  // stored only by scripts

constexpr int kq_mouse_zmax = 32767;

struct kq_tmouse {
    int32_t posx, posy, posz;       // kept inside the clipping box by the setters
    int32_t deltax, deltay, deltaz; // movement since the previous pump, not clipped
    int32_t leftbutton, middlebutton, rightbutton;
};
static_assert(sizeof(kq_tmouse) == 9 * 4);

struct kq_tmouseglobal {
    int32_t clipxmin, clipymin, clipxmax, clipymax, clipzmin, clipzmax;
    int32_t idletime;               // milliseconds without input
    int32_t cursordrawmode;
    int32_t cursoroffsetx, cursoroffsety; // the hot spot
    kq_tbitmap *cursorbitmap;       // the caller's; null for the arrow
    kq_tbitmap *background;         // owned: the screen under a cursor picture
};

extern kq_tmouse ptr_tmouse[kq_mouse_nbdevice];
extern kq_tmouseglobal ptr_tmouseglobal;

// The built-in 8 x 12 arrow, row by row (0 transparent, 1 outline,
// -1 interior), then the save buffer of the screen under it.
constexpr int kq_mouse_arrowsizex = 8;
constexpr int kq_mouse_arrowsizey = 12;
constexpr int kq_mouse_arrowpixels = kq_mouse_arrowsizex * kq_mouse_arrowsizey;
extern int32_t kq_mouse_arrow[2 * kq_mouse_arrowpixels];

// Both clear every mouse and the global record: the box is 0..0 until a reset.
void kq_mouse_install();
void kq_mouse_uninstall();

// Mouse indexes outside 0 to 3 (taken as unsigned) read 0 and write nothing.
// Movement and button getters reset the idle time when they read non-zero.
int kq_mouse_getposx(int index);
int kq_mouse_getposy(int index);
int kq_mouse_getposz(int index);
void kq_mouse_setposx(int index, int value);
void kq_mouse_setposy(int index, int value);
void kq_mouse_setposz(int index, int value);
int kq_mouse_getdeltax(int index);
int kq_mouse_getdeltay(int index);
int kq_mouse_getdeltaz(int index);
void kq_mouse_setdeltax(int index, int value);
void kq_mouse_setdeltay(int index, int value);
void kq_mouse_setdeltaz(int index, int value);
int kq_mouse_getleftbutton(int index);
int kq_mouse_getmiddlebutton(int index);
int kq_mouse_getrightbutton(int index);
void kq_mouse_setleftbutton(int index, int state);
void kq_mouse_setmiddlebutton(int index, int state);
void kq_mouse_setrightbutton(int index, int state);

// A movement as a key strength (magnitude * 256 / frame ms) or a button as
// 255; keys outside 0 to 8 read 0 and write nothing.
int kq_mouse_getbutton(int index, int key);
void kq_mouse_setbutton(int index, int key, int value);

// Swapped per axis, each bound clamped into the screen (z: 0 to 32767);
// stored positions move only at their next write.
void kq_mouse_setclipping(int xmin, int xmax, int ymin, int ymax, int zmin, int zmax);
void kq_mouse_resetclipping();
int kq_mouse_getclippingxmin();
int kq_mouse_getclippingxmax();
int kq_mouse_getclippingymin();
int kq_mouse_getclippingymax();
int kq_mouse_getclippingzmin();
int kq_mouse_getclippingzmax();

void kq_mouse_resetpower();

// The caller's picture (kept alive by it) is unpacked and drawn in mode;
// null sets the arrow back. The background under a picture is owned here.
void kq_mouse_setcursorbitmap(kq_tbitmap *bitmap, int mode);
kq_tbitmap *kq_mouse_getcursorbitmap();
int kq_mouse_getcursordrawtype();
void kq_mouse_getcursoroffset(int *x, int *y);
void kq_mouse_setcursoroffset(int x, int y);

// The cursor's drawing on the frame buffer, lent by kq_screen.cpp when the
// program loads. Unset, the cursor draws nothing and a picture keeps no
// background; a flush still presents and pumps the input.
struct kq_tmousecursorlend {
    // The picture unpacked; the owned capture of its size (16 bits) or null.
    void (*prepare)(kq_tbitmap *picture);
    kq_tbitmap *(*createcapture)(const kq_tbitmap *picture);
    void (*freecapture)(kq_tbitmap *capture);
    void (*capture)(int x, int y, kq_tbitmap *capture);
    void (*draw)(int x, int y, kq_tbitmap *picture, int mode);
    // The capture put back in copy mode.
    void (*restore)(int x, int y, kq_tbitmap *capture);
    void (*getpixel)(int x, int y, int *r, int *g, int *b);
    void (*setpixel16)(int x, int y, int value);
    int (*flush)();
};
// Null puts back the drawing of a program without the screen module.
void kq_mouse_setcursorlend(const kq_tmousecursorlend *lend);

// One GUI frame: the cursor drawn, presented and taken away again; an idle
// user (500 ms) makes it wait for input without redrawing.
void kq_mouse_displaydynamic();
// Cursor frames until a button of mouse 0 is pressed in a frame.
void kq_mouse_display();

// Stick 0 of joystick i moves mouse i and presses its buttons.
void kq_mouse_deviceemulation();

#endif
