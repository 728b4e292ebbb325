#ifndef KQ_CURSOR_H
#define KQ_CURSOR_H

// The game's own pointer, apart from the toolkit's desktop mouse: a list
// of cursors, one current, moved once a frame by the mouse, the arrow keys,
// joystick 0 or the absolute mouse position and drawn as a scaled bitmap
// or, with a level, as a material sprite through the 3D pipeline. Every
// operation needs an installed module; before install they do nothing and
// the queries give 0.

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
// The ray under a material cursor reaches this deep for the level's
// surfaces; without a hit the point stands at depth 1.
constexpr float kq_cursor_raydepth = 32768.0f;
constexpr float kq_cursor_rayradius = 1.0f;

// The installed level, its world and the immediate mode as the cursor
// needs them, lent by the level module; unset, no level is installed (no
// material cursor is inserted, none has a 3D point) and nothing draws.
struct kq_tcursorlevellend {
    // 1 while a level is installed.
    int (*installed)();
    // The index of the named material in the installed level's world, -1
    // when it holds none.
    int (*materialindex)(const char *name);
    void (*shader)(int channel, int material, int alpha, int red, int green, int blue, int render);
    void (*sprite)(float x, float y, float z, float width, float height);
    // The installed level's camera.
    void (*camera)(float *x, float *y, float *z, int *angx, int *angy, int *angz);
    // The screen point (x, y) at depth z back to the world point on the view
    // ray of a camera given by position and angles.
    void (*invertcamera)(float posx, float posy, float posz, int angx, int angy, int angz, float *x, float *y,
                         float *z);
    // A sphere swept from (x, y, z) to the end against the installed level's
    // world: nonzero on a hit, the end corrected to the first contact.
    int (*testcylinder)(int mask, float x, float y, float z, float radius, float *ex, float *ey, float *ez, float *nx,
                        float *ny, float *nz);
};
void kq_cursor_setlevellend(const kq_tcursorlevellend *lend);
// The lent table, or the defaults; never null.
const kq_tcursorlevellend *kq_cursor_getlevellend();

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
// -hot; without a bitmap a material cursor of the installed level's world
// at (128, 128), centred on size / 2 - hot (material index -1 for a name
// the world does not hold), none without a level. The current index stays.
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
// The level point under a material cursor: the first contact of the ray
// within kq_cursor_raydepth, else the point at depth 1; (0, 0, 0) for a bad
// index, a bitmap cursor or no installed level.
void kq_cursor_getpos3d(int index, float *x, float *y, float *z);

#endif
