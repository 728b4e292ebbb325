// The game cursor: the cursor list, its per-frame movement and drawing.
#include "kq_cursor.h"

#include "kq_bitmap.h"
#include "kq_drawmode.h"
#include "kq_driver.h"
#include "kq_joystick.h"
#include "kq_keyboard.h"
#include "kq_mem.h"
#include "kq_mouse.h"
#include "kq_screen.h"
#include "kq_xarray.h"

// Keeps a list of cursors with one current index, moves the current one by input and draws it. The
// cursor calls share one global record made by install; without it they return early or give
// zeros. Manage runs the x and then the y axis through moveaxis, which adds up the enabled inputs
// and clamps the position, and display adds the offset to that position and draws there. A null
// bitmap marks a material cursor, which lives in virtual units and goes through the lent level
// table. That table is held apart from the record, so install and uninstall leave it as it is.
kq_tglobalcursor *ptr_tglobalcursor = nullptr;

namespace {

// Answering 0 makes insert refuse material cursors and getpos3d stop before it asks for a camera.
int noinstalled()
{
    return 0;
}
int nomaterialindex(const char *)
{
    return -1;
}
// A material cursor inserted under a level still reaches display after the table is set back to
// the defaults; these two empty functions then take its calls and draw nothing.
void noshader(int, int, int, int, int, int, int) {}
void nosprite(float, float, float, float, float) {}
// Fills all six outputs, so a caller passing uninitialised locals still reads defined values.
void nocamera(float *x, float *y, float *z, int *angx, int *angy, int *angz)
{
    *x = *y = *z = 0.0f;
    *angx = *angy = *angz = 0;
}
void noinvertcamera(float, float, float, int, int, int, float *, float *, float *) {}
int notestcylinder(int, float, float, float, float, float *, float *, float *, float *, float *, float *)
{
    return 0;
}

const kq_tcursorlevellend kq_cursor_nolevel = {noinstalled, nomaterialindex, noshader,      nosprite,
                                               nocamera,    noinvertcamera,  notestcylinder};
// Never null, which is why the callers use its functions without a check.
const kq_tcursorlevellend *kq_cursor_level = &kq_cursor_nolevel;

constexpr const char *kq_cursor_sourcename = "kq_cursor";
// A full key or stick reading of 255 moves (t x 255) >> 12 units in a
// frame of t ms: nothing below 17 ms.
constexpr int kq_cursor_speedshift = 12;
constexpr int kq_cursor_fullfactor = 255;

// One axis of the movement: its readings and its position field.
struct kq_tcursoraxis {
    // The mouse delta is added as it stands; key and stick readings go through scaled first.
    int (*mousedelta)(int);
    int keyminus, keyplus;
    int (*joystick)(int, int);
    int (*mousepos)(int);
    int (*screensize)();
    float kq_tcursor::*pos;
};

// The order of the rows is the order of movement. Each row's member pointer picks posx or posy, so
// moveaxis needs no branch on the axis.
constexpr kq_tcursoraxis kq_cursor_axes[] = {
    {kq_mouse_getdeltax, kq_keyboard_virtualkeyarrowleft, kq_keyboard_virtualkeyarrowright, kq_joystick_getdeltax,
     kq_mouse_getposx, kq_screen_getsizex, &kq_tcursor::posx},
    {kq_mouse_getdeltay, kq_keyboard_virtualkeyarrowup, kq_keyboard_virtualkeyarrowdown, kq_joystick_getdeltay,
     kq_mouse_getposy, kq_screen_getsizey, &kq_tcursor::posy},
};

// The pointer is good only until the list grows, because the cells may move; fetch it again after
// an insert.
kq_tcursor *cursorat(int index)
{
    if (ptr_tglobalcursor == nullptr)
        return nullptr;
    return static_cast<kq_tcursor *>(kq_xarray_getcell(ptr_tglobalcursor->cursors, index, 0));
}

kq_tcursor *current()
{
    return ptr_tglobalcursor != nullptr ? cursorat(ptr_tglobalcursor->current) : nullptr;
}

// True only when all bits of the mask are set, so display can test enabled and shown in one call.
bool hasflags(int mask)
{
    return ptr_tglobalcursor != nullptr && (ptr_tglobalcursor->flags & mask) == mask;
}

void setflags(int mask, bool on)
{
    if (ptr_tglobalcursor == nullptr)
        return;
    if (on)
        ptr_tglobalcursor->flags |= mask;
    else
        ptr_tglobalcursor->flags &= ~mask;
}

// The frame time is read again for every use: (t x reading) >> 12, the
// product shifted as an integer, arithmetically for negative readings.
int scaled(int reading)
{
    // At 20 ms a reading of 255 gives 5100 >> 12 = 1 unit, at 16 ms 4080 >> 12 = 0. The lost
    // fraction is not carried into the next frame.
    return (kq_driver_gettimer() * reading) >> kq_cursor_speedshift;
}

void moveaxis(kq_tcursor *c, const kq_tcursoraxis &axis, int flags)
{
    float &p = c->*axis.pos;
    // Decides the coordinate range for the whole function: screen pixels for a bitmap, 0 to 256
    // for a material.
    const bool material = c->bitmap == nullptr;
    if (flags & kq_cursor_flagmouse)
        p = p + static_cast<float>(axis.mousedelta(0));
    if (flags & kq_cursor_flagkeyboard) {
        // Each key is scaled by itself before it is subtracted or added, so equal readings on both
        // arrows cancel out when the frame time is the same.
        p = p - static_cast<float>(scaled(kq_keyboard_getkey(axis.keyminus)));
        p = p + static_cast<float>(scaled(kq_keyboard_getkey(axis.keyplus)));
    }
    if (flags & kq_cursor_flagjoystick)
        p = p + static_cast<float>(scaled(axis.joystick(0, 0)));
    // Comes after the relative modes because it replaces the position, discarding what they added
    // this frame. For a material cursor, mouse x 320 on a screen 640 wide becomes 320 * 256 / 640
    // = 128.
    if (flags & kq_cursor_flagabsolute) {
        if (!material)
            p = static_cast<float>(axis.mousepos(0));
        else if (axis.screensize() > 0) // a screen without size has no position to follow
            p = static_cast<float>(axis.mousepos(0) * kq_cursor_virtualsize / axis.screensize());
    }
    if (p < 0.0f)
        p = 0.0f;
    // A bitmap's hot spot stops at the last pixel, 639 on a width of 640, while a material's may
    // rest on 256 itself.
    if (!material && p >= static_cast<float>(axis.screensize()))
        p = static_cast<float>(axis.screensize() - 1);
    if (material && p > static_cast<float>(kq_cursor_virtualsize))
        p = static_cast<float>(kq_cursor_virtualsize);
}

} // namespace

void kq_cursor_install()
{
    if (ptr_tglobalcursor != nullptr)
        kq_cursor_uninstall();
    auto *record = static_cast<kq_tglobalcursor *>(
        kq_mem_clearallocdebug(static_cast<int>(sizeof(kq_tglobalcursor)), kq_cursor_sourcename, __LINE__));
    // The cursor starts enabled and mouse driven but not shown; display draws nothing until
    // kq_cursor_enabledisplay is called.
    record->flags = kq_cursor_flaginstall;
    record->current = 0;
    record->cursors = kq_xarray_newarray(static_cast<int>(sizeof(kq_tcursor)));
    ptr_tglobalcursor = record;
}

void kq_cursor_uninstall()
{
    if (ptr_tglobalcursor == nullptr)
        return;
    // The bitmaps go first, while the cells naming them can still be reached, then the list, then
    // the record that holds it.
    const int n = kq_xarray_getnbcell(ptr_tglobalcursor->cursors);
    for (int i = 0; i < n; i++) {
        kq_tcursor *c = cursorat(i);
        if (c->bitmap != nullptr)
            kq_bitmap_free(c->bitmap);
    }
    kq_xarray_free(ptr_tglobalcursor->cursors);
    kq_mem_deallocdebug(ptr_tglobalcursor, kq_cursor_sourcename, __LINE__);
    ptr_tglobalcursor = nullptr;
}

void kq_cursor_insert(kq_tbitmap *bitmap, const char *materialname, float sizex, float sizey, float hotx, float hoty,
                      int mode)
{
    if (ptr_tglobalcursor == nullptr)
        return;
    // A material cursor names a material of the installed level's world.
    if (bitmap == nullptr && kq_cursor_level->installed() == 0)
        return;
    auto *c = static_cast<kq_tcursor *>(kq_xarray_insertcellend(ptr_tglobalcursor->cursors));
    if (c == nullptr)
        return;
    c->bitmap = bitmap;
    c->sizex = sizex;
    c->sizey = sizey;
    c->mode = mode;
    if (bitmap != nullptr) {
        // With a hot spot of (4, 4) the top-left corner is drawn 4 pixels left of and above the
        // position, which puts the hot spot on the position.
        c->offsetx = -hotx;
        c->offsety = -hoty;
        c->posx = static_cast<float>(kq_screen_getsizex() >> 1);
        c->posy = static_cast<float>(kq_screen_getsizey() >> 1);
        return;
    }
    // The name is resolved once, at insertion, and display passes the stored index on. An unknown
    // or null name still yields a cursor, with index -1.
    c->materialindex = materialname != nullptr ? kq_cursor_level->materialindex(materialname) : -1;
    // The sprite is centred on its drawing position.
    c->offsetx = sizex * 0.5f - hotx;
    // For size 32 and hot spot 4 the offset is 16 - 4 = 12: at position 128 the centre lies at 140
    // and the edge at 124, 4 units before the position.
    c->offsety = sizey * 0.5f - hoty;
    c->posx = static_cast<float>(kq_cursor_virtualsize / 2);
    c->posy = static_cast<float>(kq_cursor_virtualsize / 2);
}

void kq_cursor_free()
{
    if (ptr_tglobalcursor == nullptr)
        return;
    kq_xarray_deleteall(ptr_tglobalcursor->cursors);
    ptr_tglobalcursor->flags = 0;
    ptr_tglobalcursor->current = 0;
}

void kq_cursor_enable() { setflags(kq_cursor_flagenabled, true); }
void kq_cursor_disable() { setflags(kq_cursor_flagenabled, false); }
int kq_cursor_isenabled() { return hasflags(kq_cursor_flagenabled) ? 1 : 0; }
void kq_cursor_enabledisplay() { setflags(kq_cursor_flagdisplay, true); }
void kq_cursor_disabledisplay() { setflags(kq_cursor_flagdisplay, false); }
int kq_cursor_isdisplayenabled() { return hasflags(kq_cursor_flagdisplay) ? 1 : 0; }
void kq_cursor_enablecontrolmode(int mask) { setflags(mask, true); }
void kq_cursor_disablecontrolmode(int mask) { setflags(mask, false); }

int kq_cursor_iscontrolmodeenabled(int mask)
{
    // Unlike hasflags, one matching bit is enough here, so a mask of several modes asks whether at
    // least one is on.
    return ptr_tglobalcursor != nullptr && (ptr_tglobalcursor->flags & mask) != 0 ? 1 : 0;
}

int kq_cursor_getnbcursor()
{
    return ptr_tglobalcursor != nullptr ? kq_xarray_getnbcell(ptr_tglobalcursor->cursors) : 0;
}

int kq_cursor_getcurrent()
{
    return ptr_tglobalcursor != nullptr ? ptr_tglobalcursor->current : 0;
}

int kq_cursor_setcurrent(int index)
{
    if (ptr_tglobalcursor == nullptr)
        return 0;
    const int n = kq_cursor_getnbcursor();
    // The upper clamp must come before the lower one: on an empty list it gives -1, which the next
    // test turns into 0. With 3 cursors, index 5 becomes 2.
    if (index >= n)
        index = n - 1;
    if (index < 0)
        index = 0;
    ptr_tglobalcursor->current = index;
    return index;
}

void kq_cursor_setpos(int index, float x, float y)
{
    kq_tcursor *c = cursorat(index);
    if (c == nullptr)
        return;
    c->posx = x;
    c->posy = y;
}

float kq_cursor_getposx(int index)
{
    kq_tcursor *c = cursorat(index);
    return c != nullptr ? c->posx : 0.0f;
}

float kq_cursor_getposy(int index)
{
    kq_tcursor *c = cursorat(index);
    return c != nullptr ? c->posy : 0.0f;
}

void kq_cursor_manage()
{
    kq_tcursor *c = current();
    if (c == nullptr || !hasflags(kq_cursor_flagenabled))
        return;
    for (const kq_tcursoraxis &axis : kq_cursor_axes)
        moveaxis(c, axis, ptr_tglobalcursor->flags);
}

void kq_cursor_display()
{
    kq_tcursor *c = current();
    if (c == nullptr || !hasflags(kq_cursor_flagenabled | kq_cursor_flagdisplay))
        return;
    if (c->bitmap == nullptr) {
        // The four factors of 255 are alpha, red, green and blue; the cursor's mode travels here
        // as the shader's render type.
        kq_cursor_level->shader(0, c->materialindex, kq_cursor_fullfactor, kq_cursor_fullfactor,
                                kq_cursor_fullfactor, kq_cursor_fullfactor, c->mode);
        kq_cursor_level->sprite(c->posx + c->offsetx, c->posy + c->offsety, kq_driver_getznearlimit(), c->sizex,
                                c->sizey);
        return;
    }
    // Positions beyond 32 bits truncate as the hardware conversion does.
    kq_screen_drawbitmapzoom(kq_drawline_trunc(c->posx + c->offsetx), kq_drawline_trunc(c->posy + c->offsety),
                             kq_drawline_trunc(c->sizex), kq_drawline_trunc(c->sizey), 0, 0, c->bitmap->sizex,
                             c->bitmap->sizey, c->bitmap, c->mode, kq_cursor_fullfactor, kq_cursor_fullfactor,
                             kq_cursor_fullfactor, kq_cursor_fullfactor);
}

void kq_cursor_getpos3d(int index, float *x, float *y, float *z)
{
    // The outputs are zeroed before the early return, so a failed query still leaves (0, 0, 0).
    // Null outputs are skipped both here and at the end.
    float *outputs[] = {x, y, z};
    for (float *o : outputs)
        if (o != nullptr)
            *o = 0.0f;
    kq_tcursor *c = cursorat(index);
    const kq_tcursorlevellend *level = kq_cursor_level;
    if (c == nullptr || c->bitmap != nullptr || level->installed() == 0)
        return;
    float cx, cy, cz;
    int ax, ay, az;
    level->camera(&cx, &cy, &cz, &ax, &ay, &az);
    // Virtual units to screen pixels, then back along the view ray.
    auto ray = [&](float depth, float *px, float *py, float *pz) {
        *px = c->posx * static_cast<float>(kq_screen_getsizex()) * 0.00390625f;
        *py = c->posy * static_cast<float>(kq_screen_getsizey()) * 0.00390625f;
        *pz = depth;
        level->invertcamera(cx, cy, cz, ax, ay, az, px, py, pz);
    };
    float ex, ey, ez, nx, ny, nz;
    // The far end of the ray goes in as the end of the sweep, and a hit pulls it back to the
    // contact. The factor 0.00390625 is 1 / 256, so position 128 on a width of 640 gives pixel
    // 320.
    ray(kq_cursor_raydepth, &ex, &ey, &ez);
    // On a miss the end point is computed afresh at depth 1, overwriting the far one.
    if (level->testcylinder(-1, cx, cy, cz, kq_cursor_rayradius, &ex, &ey, &ez, &nx, &ny, &nz) == 0)
        ray(1.0f, &ex, &ey, &ez);
    const float found[] = {ex, ey, ez};
    for (int k = 0; k < 3; k++)
        if (outputs[k] != nullptr)
            *outputs[k] = found[k];
}

void kq_cursor_setlevellend(const kq_tcursorlevellend *lend)
{
    // Only the pointer is kept, so the table must outlive its use. Null brings back the defaults.
    kq_cursor_level = lend != nullptr ? lend : &kq_cursor_nolevel;
}

const kq_tcursorlevellend *kq_cursor_getlevellend()
{
    return kq_cursor_level;
}
