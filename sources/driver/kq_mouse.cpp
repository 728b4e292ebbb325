// Polled mice, their clipping box, the input idle timer and the joystick
// emulation of mice.
#include "kq_mouse.h"

#include <cstring>

#include "kq_driver.h"
#include "kq_joystick.h"
#include "kq_keyboard.h"
#include "kq_sys.h"

// Holds the state of the mice and one shared record, and shows a cursor by saving, painting and
// restoring screen pixels. Getters and setters pass a pointer to member into a few common helpers,
// which check the index, clip positions and reset the idle timer. Drawing goes through a table of
// functions, with mostly empty ones in place until another table is set. A GUI frame draws the
// cursor, flushes, which can change mouse 0, and then restores at the position it drew at.
// Clipping has to be set after install, since the zeroed box turns each position written into 0.
kq_tmouse ptr_tmouse[kq_mouse_nbdevice];
kq_tmouseglobal ptr_tmouseglobal;

namespace {

void kq_mouse_noprepare(kq_tbitmap *) {}

// Null means that no background is kept, so the calls that capture and restore one are skipped
// too.
kq_tbitmap *kq_mouse_nocapture(const kq_tbitmap *)
{
    return nullptr;
}

void kq_mouse_nobitmap(kq_tbitmap *) {}

void kq_mouse_nodraw(int, int, kq_tbitmap *, int) {}

void kq_mouse_noblit(int, int, kq_tbitmap *) {}

void kq_mouse_nogetpixel(int, int, int *, int *, int *) {}

void kq_mouse_nosetpixel(int, int, int) {}

// The entries follow the member order of kq_tmousecursorlend; noblit stands in for both capture
// and restore.
constexpr kq_tmousecursorlend kq_mouse_cursornone = {
    kq_mouse_noprepare,  kq_mouse_nocapture,  kq_mouse_nobitmap,   kq_mouse_noblit,         kq_mouse_nodraw,
    kq_mouse_noblit,     kq_mouse_nogetpixel, kq_mouse_nosetpixel, kq_driver_screenflush2d,
};

// Never null, so the drawing code calls through it without a test; setcursorlend keeps this rule.
const kq_tmousecursorlend *kq_mouse_cursor = &kq_mouse_cursornone;

int kq_mouse_screensizex()
{
    return kq_driver_getscreenlend()->getsizex();
}

int kq_mouse_screensizey()
{
    return kq_driver_getscreenlend()->getsizey();
}

constexpr int32_t o = 1;  // outline, drawn as the colour 1
constexpr int32_t w = -1; // interior, drawn as 0xFFFF

} // namespace

// Not constant, because the second half is written at run time: entries 0 to 95 are the picture,
// while 96 to 191 start as 0 and take the saved pixels.
int32_t kq_mouse_arrow[2 * kq_mouse_arrowpixels] = {
    o, 0, 0, 0, 0, 0, 0, 0,
    o, o, 0, 0, 0, 0, 0, 0,
    o, w, o, 0, 0, 0, 0, 0,
    o, w, w, o, 0, 0, 0, 0,
    o, w, w, w, o, 0, 0, 0,
    o, w, w, w, w, o, 0, 0,
    o, w, w, w, w, w, o, 0,
    o, w, w, w, w, w, w, o,
    o, w, w, w, w, w, o, 0,
    o, w, o, o, o, w, o, 0,
    o, o, 0, 0, o, w, w, o,
    0, 0, 0, 0, 0, o, o, 0,
};

namespace {

using kq_tmousefield = int32_t kq_tmouse::*;

// Strength of a press of a mouse button as a key.
constexpr int kq_mouse_keypressed = 255;
// A movement of 1 per millisecond reads as 256, just above the 255 of a pressed button.
constexpr uint32_t kq_mouse_strengthscale = 256;
// Emulated movement starts at half the stick's range.
constexpr int kq_mouse_emulationthreshold = 128;

// The field behind each key of getbutton and setbutton; the even movement
// keys take the negative direction.
constexpr kq_tmousefield kq_mouse_keyfield[kq_mouse_nbbutton] = {
    &kq_tmouse::deltay, &kq_tmouse::deltay, &kq_tmouse::deltax, &kq_tmouse::deltax,
    &kq_tmouse::deltaz, &kq_tmouse::deltaz,
    &kq_tmouse::leftbutton, &kq_tmouse::middlebutton, &kq_tmouse::rightbutton};

// The clipping bounds of the axes x, y and z.
struct kq_tmouseaxis {
    kq_tmousefield position;
    int32_t kq_tmouseglobal::*min;
    int32_t kq_tmouseglobal::*max;
};
constexpr kq_tmouseaxis kq_mouse_axis[] = {
    {&kq_tmouse::posx, &kq_tmouseglobal::clipxmin, &kq_tmouseglobal::clipxmax},
    {&kq_tmouse::posy, &kq_tmouseglobal::clipymin, &kq_tmouseglobal::clipymax},
    {&kq_tmouse::posz, &kq_tmouseglobal::clipzmin, &kq_tmouseglobal::clipzmax}};
// These index kq_mouse_axis, so both must keep the same order.
enum { kq_mouse_axisx, kq_mouse_axisy, kq_mouse_axisz };

// The index check behind the getters and setters: -1 becomes 4294967295 as unsigned and gives null
// just as 4 does. Callers turn null into a 0 or into no write.
kq_tmouse *kq_mouse_get(int index)
{
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(kq_mouse_nbdevice))
        return nullptr;
    return &ptr_tmouse[index];
}

int kq_mouse_read(int index, kq_tmousefield field)
{
    kq_tmouse *m = kq_mouse_get(index);
    return m != nullptr ? m->*field : 0;
}

// Reads of movement and buttons count as input.
int kq_mouse_readinput(int index, kq_tmousefield field)
{
    int value = kq_mouse_read(index, field);
    if (value != 0)
        kq_mouse_resetpower();
    return value;
}

void kq_mouse_write(int index, kq_tmousefield field, int value)
{
    kq_tmouse *m = kq_mouse_get(index);
    if (m != nullptr)
        m->*field = value;
}

// Clips before storing, so a position set through here lies inside the box of that moment. With
// the box still at 0..0 after install, a write of 100 stores 0.
void kq_mouse_writeclipped(int index, int axis, int value)
{
    const kq_tmouseaxis &a = kq_mouse_axis[axis];
    if (value < ptr_tmouseglobal.*a.min)
        value = ptr_tmouseglobal.*a.min;
    if (value > ptr_tmouseglobal.*a.max)
        value = ptr_tmouseglobal.*a.max;
    kq_mouse_write(index, a.position, value);
}

// A button seen down this pump: pressed now when it was up, else held.
void kq_mouse_press(kq_tmouse &m, kq_tmousefield button)
{
    // The state goes from 0 to 1 to 2 and then stays at 2; a 3 stored by a script becomes 2 as
    // well. A release is not handled here and has to be written separately.
    m.*button = m.*button == 0 ? kq_button_statetriggered : kq_button_statepressed;
}

int32_t kq_mouse_add(int32_t a, int32_t b)
{
    // Added as unsigned, so an overflow wraps instead of being undefined: 2147483647 + 1 gives
    // -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t kq_mouse_negate(int32_t a)
{
    // The most negative value has no positive counterpart and comes back unchanged, without signed
    // overflow.
    return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}

// One bound of the box: below 0 becomes 0, beyond the limit the limit.
int kq_mouse_clampbound(int value, int limit)
{
    // The limit is applied before the test for 0, so that a limit of -1, from a screen size of 0,
    // still ends as 0.
    if (value > limit)
        value = limit;
    return value < 0 ? 0 : value;
}

void kq_mouse_setaxisclipping(int axis, int min, int max, int limit)
{
    // Swapping before clamping keeps min no greater than max: 700 and -5 with a limit of 639
    // become -5 and 700, then 0 and 639.
    if (max < min) {
        int t = min;
        min = max;
        max = t;
    }
    ptr_tmouseglobal.*kq_mouse_axis[axis].min = kq_mouse_clampbound(min, limit);
    ptr_tmouseglobal.*kq_mouse_axis[axis].max = kq_mouse_clampbound(max, limit);
}

} // namespace

void kq_mouse_install()
{
    // The drawing table set by setcursorlend lies outside both records and survives this clearing.
    std::memset(ptr_tmouse, 0, sizeof ptr_tmouse);
    std::memset(&ptr_tmouseglobal, 0, sizeof ptr_tmouseglobal);
}

void kq_mouse_setcursorlend(const kq_tmousecursorlend *lend)
{
    // A background made through the old table will be freed through the new one, so change tables
    // while no picture is set.
    kq_mouse_cursor = lend != nullptr ? lend : &kq_mouse_cursornone;
}

void kq_mouse_uninstall()
{
    // Freed before the record is cleared, because the record holds the pointer to it. The caller's
    // picture is only forgotten, not freed.
    if (ptr_tmouseglobal.background != nullptr)
        kq_mouse_cursor->freecapture(ptr_tmouseglobal.background);
    std::memset(&ptr_tmouseglobal, 0, sizeof ptr_tmouseglobal);
    std::memset(ptr_tmouse, 0, sizeof ptr_tmouse);
}

int kq_mouse_getposx(int index)
{
    return kq_mouse_read(index, &kq_tmouse::posx);
}

int kq_mouse_getposy(int index)
{
    return kq_mouse_read(index, &kq_tmouse::posy);
}

int kq_mouse_getposz(int index)
{
    return kq_mouse_read(index, &kq_tmouse::posz);
}

void kq_mouse_setposx(int index, int value)
{
    kq_mouse_writeclipped(index, kq_mouse_axisx, value);
}

void kq_mouse_setposy(int index, int value)
{
    kq_mouse_writeclipped(index, kq_mouse_axisy, value);
}

void kq_mouse_setposz(int index, int value)
{
    kq_mouse_writeclipped(index, kq_mouse_axisz, value);
}

int kq_mouse_getdeltax(int index)
{
    return kq_mouse_readinput(index, &kq_tmouse::deltax);
}

int kq_mouse_getdeltay(int index)
{
    return kq_mouse_readinput(index, &kq_tmouse::deltay);
}

int kq_mouse_getdeltaz(int index)
{
    return kq_mouse_readinput(index, &kq_tmouse::deltaz);
}

void kq_mouse_setdeltax(int index, int value)
{
    kq_mouse_write(index, &kq_tmouse::deltax, value);
}

void kq_mouse_setdeltay(int index, int value)
{
    kq_mouse_write(index, &kq_tmouse::deltay, value);
}

void kq_mouse_setdeltaz(int index, int value)
{
    kq_mouse_write(index, &kq_tmouse::deltaz, value);
}

int kq_mouse_getleftbutton(int index)
{
    return kq_mouse_readinput(index, &kq_tmouse::leftbutton);
}

int kq_mouse_getmiddlebutton(int index)
{
    return kq_mouse_readinput(index, &kq_tmouse::middlebutton);
}

int kq_mouse_getrightbutton(int index)
{
    return kq_mouse_readinput(index, &kq_tmouse::rightbutton);
}

void kq_mouse_setleftbutton(int index, int state)
{
    kq_mouse_write(index, &kq_tmouse::leftbutton, state);
}

void kq_mouse_setmiddlebutton(int index, int state)
{
    kq_mouse_write(index, &kq_tmouse::middlebutton, state);
}

void kq_mouse_setrightbutton(int index, int state)
{
    kq_mouse_write(index, &kq_tmouse::rightbutton, state);
}

int kq_mouse_getbutton(int index, int key)
{
    kq_tmouse *m = kq_mouse_get(index);
    if (m == nullptr || static_cast<unsigned>(key) >= static_cast<unsigned>(kq_mouse_nbbutton))
        return 0;
    int value = m->*kq_mouse_keyfield[key];
    int strength = 0;
    if (key >= kq_mouse_buttonleft) {
        strength = value != 0 ? kq_mouse_keypressed : 0;
    } else {
        uint32_t magnitude = 0;
        // Even keys answer to negative movement and odd keys to positive, so at most one key of an
        // opposed pair is non-zero. Negating as unsigned also covers the most negative value.
        if (key % 2 == 0 && value < 0)
            magnitude = 0u - static_cast<uint32_t>(value);
        else if (key % 2 == 1 && value > 0)
            magnitude = static_cast<uint32_t>(value);
        // The driver's frame time is at least 7; only a forced one can be
        // smaller, and a time below 1 gives no speed.
        int ms = kq_sys_gettimer();
        // A deltay of -5 read through key 0 in a 16 ms frame gives 5 * 256 / 16 = 80. The division
        // rounds down, so a movement of 1 in a 300 ms frame gives 0 and does not reset the idle
        // timer.
        if (magnitude != 0 && ms > 0)
            strength = static_cast<int32_t>(magnitude * kq_mouse_strengthscale) / ms;
    }
    if (strength != 0)
        kq_mouse_resetpower();
    return strength;
}

void kq_mouse_setbutton(int index, int key, int value)
{
    kq_tmouse *m = kq_mouse_get(index);
    if (m == nullptr || static_cast<unsigned>(key) >= static_cast<unsigned>(kq_mouse_nbbutton))
        return;
    // A button steps its state whatever the value is, so even 0 counts as a press. A movement
    // replaces the field shared by its pair: 5 on key 0 stores a deltay of -5, and a later write
    // to key 1 overwrites it.
    if (key >= kq_mouse_buttonleft)
        kq_mouse_press(*m, kq_mouse_keyfield[key]);
    else
        m->*kq_mouse_keyfield[key] = key % 2 == 0 ? kq_mouse_negate(value) : value;
}

void kq_mouse_setclipping(int xmin, int xmax, int ymin, int ymax, int zmin, int zmax)
{
    // The limits come from the screen size at this call; a later change of size does not adjust
    // the stored box.
    kq_mouse_setaxisclipping(kq_mouse_axisx, xmin, xmax, kq_mouse_screensizex() - 1);
    kq_mouse_setaxisclipping(kq_mouse_axisy, ymin, ymax, kq_mouse_screensizey() - 1);
    kq_mouse_setaxisclipping(kq_mouse_axisz, zmin, zmax, kq_mouse_zmax);
}

// Through the clamping setter, so that a missing screen gives 0..0.
void kq_mouse_resetclipping()
{
    kq_mouse_setclipping(0, kq_mouse_screensizex() - 1, 0, kq_mouse_screensizey() - 1, 0, kq_mouse_zmax);
}

int kq_mouse_getclippingxmin()
{
    return ptr_tmouseglobal.clipxmin;
}

int kq_mouse_getclippingxmax()
{
    return ptr_tmouseglobal.clipxmax;
}

int kq_mouse_getclippingymin()
{
    return ptr_tmouseglobal.clipymin;
}

int kq_mouse_getclippingymax()
{
    return ptr_tmouseglobal.clipymax;
}

int kq_mouse_getclippingzmin()
{
    return ptr_tmouseglobal.clipzmin;
}

int kq_mouse_getclippingzmax()
{
    return ptr_tmouseglobal.clipzmax;
}

void kq_mouse_resetpower()
{
    // The keyboard readers call this too, so one timer covers both devices.
    ptr_tmouseglobal.idletime = 0;
}

void kq_mouse_setcursorbitmap(kq_tbitmap *bitmap, int mode)
{
    // Done before createcapture, which thus receives a picture that is already prepared.
    if (bitmap != nullptr)
        kq_mouse_cursor->prepare(bitmap);
    ptr_tmouseglobal.cursorbitmap = bitmap;
    ptr_tmouseglobal.cursordrawmode = mode;
    // The old background was made for the previous picture, so it is replaced even when the same
    // picture is set again. Clearing the pointer matters when bitmap is null: the arrow saves its
    // pixels in its own buffer instead.
    if (ptr_tmouseglobal.background != nullptr)
        kq_mouse_cursor->freecapture(ptr_tmouseglobal.background);
    ptr_tmouseglobal.background = nullptr;
    if (bitmap != nullptr)
        ptr_tmouseglobal.background = kq_mouse_cursor->createcapture(bitmap);
}

kq_tbitmap *kq_mouse_getcursorbitmap()
{
    return ptr_tmouseglobal.cursorbitmap;
}

int kq_mouse_getcursordrawtype()
{
    return ptr_tmouseglobal.cursordrawmode;
}

void kq_mouse_getcursoroffset(int *x, int *y)
{
    if (x != nullptr)
        *x = ptr_tmouseglobal.cursoroffsetx;
    if (y != nullptr)
        *y = ptr_tmouseglobal.cursoroffsety;
}

void kq_mouse_setcursoroffset(int x, int y)
{
    ptr_tmouseglobal.cursoroffsetx = x;
    ptr_tmouseglobal.cursoroffsety = y;
}

namespace {

// One emulated step along an axis: past half the stick's range the
// position and the movement move by one pixel.
void kq_mouse_emulateaxis(int index, int axis, kq_tmousefield delta, int stick)
{
    // The threshold is inclusive on both sides: 128 gives 1, -128 gives -1 and 127 gives 0.
    int step = stick >= kq_mouse_emulationthreshold ? 1 : (stick <= -kq_mouse_emulationthreshold ? -1 : 0);
    if (step == 0)
        return;
    kq_tmouse &m = ptr_tmouse[index];
    // The position stops at the box while the movement still counts: at posx 639 with a maximum of
    // 639, a step to the right leaves posx alone and adds 1 to deltax.
    kq_mouse_writeclipped(index, axis, kq_mouse_add(m.*kq_mouse_axis[axis].position, step));
    m.*delta = kq_mouse_add(m.*delta, step);
}

} // namespace

void kq_mouse_deviceemulation()
{
    // Joystick buttons 0, 1 and 2 stand for the left, right and middle button.
    constexpr kq_tmousefield buttons[] = {&kq_tmouse::leftbutton, &kq_tmouse::rightbutton,
                                          &kq_tmouse::middlebutton};
    for (int i = 0; i < kq_mouse_nbdevice; i++) {
        kq_mouse_emulateaxis(i, kq_mouse_axisx, &kq_tmouse::deltax, kq_joystick_getdeltax(i, 0));
        kq_mouse_emulateaxis(i, kq_mouse_axisy, &kq_tmouse::deltay, kq_joystick_getdeltay(i, 0));
        kq_tmouse &m = ptr_tmouse[i];
        // Unlike x and y, the z movement is replaced by the stick's raw value, with no threshold,
        // and posz stays as it is.
        m.deltaz = kq_joystick_getdeltaz(i, 0);
        for (int b = 0; b < 3; b++)
            if (kq_joystick_getbutton(i, b) != 0)
                kq_mouse_press(m, buttons[b]);
        // Left and right together read as the middle button.
        if (m.leftbutton != 0 && m.rightbutton != 0) {
            // With both cleared, a pair still held is pressed from 0 and combined again at the
            // next call. The middle button then goes from triggered to held, unless something
            // resets it in between.
            m.leftbutton = 0;
            m.rightbutton = 0;
            kq_mouse_press(m, &kq_tmouse::middlebutton);
        }
    }
}

namespace {

constexpr int32_t kq_mouse_interior = 0xFFFF;
// Idle milliseconds after which a GUI frame waits for input.
constexpr int32_t kq_mouse_idlewait = 500;
// Bounds the wait, so the frame returns after at most 70 input reads even when nothing happens.
constexpr int kq_mouse_idlerounds = 70;

// The arrow's area at (x, y), cut at the right and bottom edges.
struct kq_tmousearea {
    int x, y, w, h;
};

// On a screen 640 wide, x = 637 gives a width of 3. Past the edge the size is 0 or negative and
// the drawing loops do nothing. The left and top are not cut, so negative coordinates reach the
// pixel functions.
kq_tmousearea kq_mouse_arrowarea(int x, int y)
{
    int sx = kq_mouse_screensizex(), sy = kq_mouse_screensizey();
    kq_tmousearea a{x, y, kq_mouse_arrowsizex, kq_mouse_arrowsizey};
    if (x >= sx - kq_mouse_arrowsizex)
        a.w = sx - x;
    if (y >= sy - kq_mouse_arrowsizey)
        a.h = sy - y;
    return a;
}

int32_t *kq_mouse_arrowsave()
{
    return kq_mouse_arrow + kq_mouse_arrowpixels;
}

void kq_mouse_drawcursor(int x, int y)
{
    // Puts the hot spot on the mouse position. The restore subtracts the offset again, so offset
    // and picture must stay the same between the two calls.
    x -= ptr_tmouseglobal.cursoroffsetx;
    y -= ptr_tmouseglobal.cursoroffsety;
    kq_tbitmap *picture = ptr_tmouseglobal.cursorbitmap;
    if (picture != nullptr) {
        // Captured before drawing, or the picture itself would end up in the background.
        if (ptr_tmouseglobal.background != nullptr)
            kq_mouse_cursor->capture(x, y, ptr_tmouseglobal.background);
        kq_mouse_cursor->draw(x, y, picture, ptr_tmouseglobal.cursordrawmode);
        return;
    }
    kq_tmousearea a = kq_mouse_arrowarea(x, y);
    int32_t *save = kq_mouse_arrowsave();
    for (int j = 0; j < a.h; j++)
        for (int i = 0; i < a.w; i++) {
            // Zeroed first because getpixel may leave them alone, as the empty one does.
            int r = 0, g = 0, b = 0;
            // The channels are then packed into 5, 6 and 5 bits, the form handed to setpixel16 on
            // restore: 255, 128 and 64 give 0xFC08.
            kq_mouse_cursor->getpixel(x + i, y + j, &r, &g, &b);
            *save++ = ((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3);
            // The picture is indexed by full rows of 8, while the save buffer is filled without
            // gaps, a.w values per row, transparent pixels included.
            int32_t pixel = kq_mouse_arrow[j * kq_mouse_arrowsizex + i];
            if (pixel != 0)
                kq_mouse_cursor->setpixel16(x + i, y + j, pixel < 0 ? kq_mouse_interior : pixel);
        }
}

void kq_mouse_restorecursor(int x, int y)
{
    x -= ptr_tmouseglobal.cursoroffsetx;
    y -= ptr_tmouseglobal.cursoroffsety;
    if (ptr_tmouseglobal.cursorbitmap != nullptr) {
        if (ptr_tmouseglobal.background != nullptr)
            kq_mouse_cursor->restore(x, y, ptr_tmouseglobal.background);
        return;
    }
    // The area is worked out again, not stored, so it matches the saved pixels only for the same
    // position and screen size.
    kq_tmousearea a = kq_mouse_arrowarea(x, y);
    const int32_t *save = kq_mouse_arrowsave();
    for (int j = 0; j < a.h; j++)
        for (int i = 0; i < a.w; i++)
            kq_mouse_cursor->setpixel16(x + i, y + j, *save++);
}

// Peeks at the typed key: the next reader still gets it.
int kq_mouse_peekkey()
{
    // Taking the key and pushing it back has a side effect: lastkey becomes the waiting key, or 0
    // when there is none.
    int k = kq_keyboard_inkey();
    kq_keyboard_outkey(k);
    return k;
}

bool kq_mouse_moved(int x, int y)
{
    // Movement along z does not count.
    return ptr_tmouse[0].posx != x || ptr_tmouse[0].posy != y;
}

} // namespace

void kq_mouse_displaydynamic()
{
    // A reference, while x and y are copies: the flush can move the mouse, so the restore needs
    // the old position and the checks after it need the new state.
    const kq_tmouse &m = ptr_tmouse[0];
    int x = m.posx, y = m.posy;
    kq_mouse_drawcursor(x, y);
    kq_mouse_cursor->flush();
    kq_mouse_restorecursor(x, y);
    int k = kq_mouse_peekkey();
    if (kq_mouse_moved(x, y) || m.leftbutton != 0 || m.middlebutton != 0 || m.rightbutton != 0 || k != 0) {
        kq_mouse_resetpower();
        return;
    }
    // With 16 ms frames the timer reaches 512 after 32 quiet frames, and the next quiet frame
    // enters the wait below.
    if (ptr_tmouseglobal.idletime < kq_mouse_idlewait) {
        ptr_tmouseglobal.idletime = kq_mouse_add(ptr_tmouseglobal.idletime, kq_sys_gettimer());
        return;
    }
    for (int i = 0; i < kq_mouse_idlerounds; i++) {
        kq_driver_readinput();
        k = kq_mouse_peekkey();
        if (kq_mouse_moved(x, y) || m.leftbutton != 0 || m.middlebutton != 0 || k != 0 || m.rightbutton != 0)
            return;
    }
}

void kq_mouse_display()
{
    const kq_tmouse &m = ptr_tmouse[0];
    auto pressed = [&m] {
        // Only a fresh press ends the loop; a button already held, in state 2, does not.
        return m.leftbutton == kq_button_statetriggered || m.middlebutton == kq_button_statetriggered ||
               m.rightbutton == kq_button_statetriggered;
    };
    do {
        int x = m.posx, y = m.posy;
        kq_mouse_drawcursor(x, y);
        kq_mouse_resetpower();
        kq_mouse_cursor->flush();
        // If the flush has already moved the mouse, the wait is skipped and the cursor is redrawn
        // at once. The wait tests for a press before each read, as a further read could turn
        // triggered into held and lose it.
        if (!kq_mouse_moved(x, y))
            while (!pressed() && !kq_mouse_moved(x, y))
                kq_driver_readinput();
        // Restored before the loop condition is tested, so the cursor is off the frame buffer on
        // return as well.
        kq_mouse_restorecursor(x, y);
    } while (!pressed());
}
