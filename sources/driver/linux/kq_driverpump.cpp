// The input pump: once a frame the host events become the key table, the
// typed key, the button flags and mouse 0; the host shortcuts; game-input
// mode. Every host call goes through a test hook when one is set.
#include "kq_driver.h"

#include <cstdint>

#include "kq_driverhost.h"
#include "kq_driverpump_local.h"
#include "kq_joystick.h"
#include "kq_keyboard.h"
#include "kq_mouse.h"
#include "kq_sys.h"

namespace {

constexpr int kq_driver_keydown = 255;
constexpr int kq_driver_firsthostkeyignored = 256;

// Logical keys 0 to 81 in order: the host key each one reads.
constexpr int kq_driver_letter(char c)
{
    // Relies on the host codes of the letters being consecutive from a.
    return kq_driverkey_a + (c - 'a');
}

struct kq_tdrivertranslation {
    uint8_t key[kq_keyboard_virtualkeynumber];
};

// The position in the table is the logical key, so the order of the blocks is the contract: 24
// fixed keys (0 to 23), 12 function keys (24 to 35), the digits (36 to 45), the keypad digits (46
// to 55) and 26 letters (56 to 81). A key added or moved shifts all that follow.
constexpr kq_tdrivertranslation kq_driver_buildtranslation()
{
    kq_tdrivertranslation t{};
    const int fixed[] = {
        kq_driverkey_escape, kq_driverkey_return, kq_driverkey_kpenter, kq_driverkey_tab,
        kq_driverkey_space, kq_driverkey_backspace, kq_driverkey_insert, kq_driverkey_delete,
        kq_driverkey_up, kq_driverkey_right, kq_driverkey_down, kq_driverkey_left,
        kq_driverkey_pageup, kq_driverkey_pagedown, kq_driverkey_home, kq_driverkey_end,
        // Left and right of each modifier share the left key's entry: the
        // pump writes it from the event's modifier state.
        kq_driverkey_lshift, kq_driverkey_lshift, kq_driverkey_lalt, kq_driverkey_lalt,
        kq_driverkey_lctrl, kq_driverkey_lctrl, kq_driverkey_lgui, kq_driverkey_lgui};
    int n = 0;
    for (int k : fixed)
        t.key[n++] = static_cast<uint8_t>(k);
    for (int i = 0; i < 12; i++)
        t.key[n++] = static_cast<uint8_t>(kq_driverkey_f1 + i);
    // Zero is placed on its own, so the loop needs only the codes of 1 to 9 to be consecutive; the
    // keypad block does the same.
    t.key[n++] = kq_driverkey_0;
    for (int i = 0; i < 9; i++)
        t.key[n++] = static_cast<uint8_t>(kq_driverkey_1 + i);
    t.key[n++] = kq_driverkey_kp0;
    for (int i = 0; i < 9; i++)
        t.key[n++] = static_cast<uint8_t>(kq_driverkey_kp1 + i);
    for (const char *c = "qwertyuiopasdfghjklzxcvbnm"; *c != 0; c++)
        t.key[n++] = static_cast<uint8_t>(kq_driver_letter(*c));
    return t;
}

constexpr kq_tdrivertranslation kq_driver_translation = kq_driver_buildtranslation();
// The letter m is written last, at index 81, so a block that grew or shrank by mistake stops the
// build here.
static_assert(kq_driver_translation.key[kq_keyboard_virtualkeym] == kq_driver_letter('m'));

// Typed keys of the keys whose character is not used (0: the key's own).
struct kq_tdrivertypedtable {
    uint8_t code[kq_driverkey_tablesize];
};

// An entry left at 0 makes the key-down handler leave the key to the text event, which brings the
// character with layout and Shift applied.
constexpr kq_tdrivertypedtable kq_driver_buildtyped()
{
    kq_tdrivertypedtable t{};
    struct { int key, code; } const rows[] = {
        {kq_driverkey_insert, kq_keyboard_keyinsert}, {kq_driverkey_home, kq_keyboard_keyhome},
        {kq_driverkey_end, kq_keyboard_keyend}, {kq_driverkey_delete, kq_keyboard_keydelete},
        {kq_driverkey_up, kq_keyboard_keyarrowup}, {kq_driverkey_down, kq_keyboard_keyarrowdown},
        {kq_driverkey_left, kq_keyboard_keyarrowleft}, {kq_driverkey_right, kq_keyboard_keyarrowright},
        {kq_driverkey_pageup, kq_keyboard_keypageup}, {kq_driverkey_pagedown, kq_keyboard_keypagedown},
        {kq_driverkey_return, kq_keyboard_keyenter}, {kq_driverkey_kpenter, kq_keyboard_keyenter},
        {kq_driverkey_escape, kq_keyboard_keyesc}, {kq_driverkey_tab, kq_keyboard_keytab},
        {kq_driverkey_backspace, kq_keyboard_keybackspace}};
    for (auto r : rows)
        t.code[r.key] = static_cast<uint8_t>(r.code);
    for (int i = 0; i < 12; i++)
        t.code[kq_driverkey_f1 + i] = static_cast<uint8_t>(kq_keyboard_keyf1 + i);
    return t;
}

constexpr kq_tdrivertypedtable kq_driver_typed = kq_driver_buildtyped();

// Modifier flags and the logical pair each one writes.
struct kq_tdrivermodifier {
    uint32_t flag;
    int left, right;
};
constexpr kq_tdrivermodifier kq_driver_modifiers[] = {
    {kq_drivermod_shift, kq_keyboard_virtualkeyleftshift, kq_keyboard_virtualkeyrightshift},
    {kq_drivermod_ctrl, kq_keyboard_virtualkeyleftctrl, kq_keyboard_virtualkeyrightctrl},
    {kq_drivermod_alt, kq_keyboard_virtualkeyleftalt, kq_keyboard_virtualkeyrightalt},
    {kq_drivermod_gui, kq_keyboard_virtualkeyleftamiga, kq_keyboard_virtualkeyrightamiga}};

// Looked up at each call, so a hook set or removed takes effect at the next host call. The pointer
// from kq_driver_gethooks is followed without a test.
const kq_tdriverhooks &kq_driver_hook()
{
    return *kq_driver_gethooks();
}

int kq_driver_pollevent(kq_tdriverevent *e)
{
    const kq_tdriverhooks &h = kq_driver_hook();
    return h.pollevent != nullptr ? h.pollevent(h.user, e) : kq_driverhost_pollevent(e);
}

// The zeros stay as the answer when the source writes nothing. Coordinates are in window pixels,
// not yet scaled to the view.
void kq_driver_getpointer(int *x, int *y)
{
    const kq_tdriverhooks &h = kq_driver_hook();
    *x = 0;
    *y = 0;
    if (h.getpointer != nullptr)
        h.getpointer(h.user, x, y);
    else
        kq_driverhost_getpointer(x, y);
}

void kq_driver_getrelativemotion(int *dx, int *dy)
{
    const kq_tdriverhooks &h = kq_driver_hook();
    *dx = 0;
    *dy = 0;
    if (h.getrelativemotion != nullptr)
        h.getrelativemotion(h.user, dx, dy);
    else
        kq_driverhost_getrelativemotion(dx, dy);
}

void kq_driver_warppointer(int x, int y)
{
    const kq_tdriverhooks &h = kq_driver_hook();
    if (h.warppointer != nullptr)
        h.warppointer(h.user, x, y);
    else
        kq_driverhost_warppointer(x, y);
}

// 0 means w and h are valid; on any other result the callers fall back to the view's size.
int kq_driver_getwindowsize(int *w, int *h)
{
    const kq_tdriverhooks &k = kq_driver_hook();
    return k.getwindowsize != nullptr ? k.getwindowsize(k.user, w, h) : kq_driverhost_getwindowsize(w, h);
}

void kq_driver_showcursor(int show)
{
    const kq_tdriverhooks &h = kq_driver_hook();
    if (h.showcursor != nullptr)
        h.showcursor(h.user, show);
    else
        kq_driverhost_showcursor(show);
}

void kq_driver_setrelativemouse(int on)
{
    const kq_tdriverhooks &h = kq_driver_hook();
    if (h.setrelativemouse != nullptr)
        h.setrelativemouse(h.user, on);
    else
        kq_driverhost_setrelativemouse(on);
}

void kq_driver_minimizewindow()
{
    const kq_tdriverhooks &h = kq_driver_hook();
    if (h.minimizewindow != nullptr)
        h.minimizewindow(h.user);
    else
        kq_driverhost_minimizewindow();
}

// The last code point of a UTF-8 text; 0 for an empty or broken text.
uint32_t kq_driver_lastcodepoint(const char *text, int size)
{
    uint32_t last = 0;
    int i = 0;
    while (i < size && text[i] != 0) {
        auto b = static_cast<uint8_t>(text[i]);
        // n is the number of continuation bytes the lead byte announces: 0x41 gives 0, 0xc3 gives
        // 1. A stray continuation byte such as 0xa9 gives -1 and is skipped.
        int n = b < 0x80 ? 0 : (b & 0xe0) == 0xc0 ? 1 : (b & 0xf0) == 0xe0 ? 2 : (b & 0xf8) == 0xf0 ? 3 : -1;
        if (n < 0) {
            i++;
            continue;
        }
        // The shifted mask keeps the lead byte's payload: 0x1f, 0x0f or 0x07 for n of 1, 2 or 3.
        // The bytes c3 a9 start as 3, and 3 * 64 + 0x29 gives 0xe9.
        uint32_t c = n == 0 ? b : b & (0x3fu >> n);
        int j = 1;
        for (; j <= n && i + j < size; j++) {
            auto t = static_cast<uint8_t>(text[i + j]);
            if ((t & 0xc0) != 0x80)
                break;
            c = (c << 6) | (t & 0x3fu);
        }
        // Only a complete sequence counts, so a text that ends in a cut one yields the character
        // before it.
        if (j == n + 1)
            last = c;
        // j is at least 1, so the loop advances; after a break it points to the byte that did not
        // fit, which is then read as a new lead byte.
        i += j;
    }
    return last;
}

// Takes a logical key, while the key table is indexed by host key; the translation in between is
// the one kq_driver_startinput installs.
void kq_driver_settranslated(int logical, int value)
{
    kq_keyboard_settablevalue(kq_keyboard_gettranslation(logical), value);
}

// Works from the event's modifier state, not from the key that moved: with both Shift keys held,
// releasing one keeps Shift down as long as the event still carries the flag.
void kq_driver_writemodifiers(uint32_t modifiers)
{
    for (const kq_tdrivermodifier &m : kq_driver_modifiers) {
        int value = (modifiers & m.flag) != 0 ? kq_driver_keydown : 0;
        kq_driver_settranslated(m.left, value);
        kq_driver_settranslated(m.right, value);
    }
}

bool kq_driver_ismodifierkey(int key)
{
    // Relies on the modifier codes lying in one run from left Ctrl to right GUI.
    return key >= kq_driverkey_lctrl && key <= kq_driverkey_rgui;
}

// Expects a code from 0 to 255, which kq_driver_handleevent has checked, because the code indexes
// the typed table directly.
void kq_driver_keydownevent(const kq_tdriverevent &e)
{
    kq_keyboard_settablevalue(e.code, kq_driver_keydown);
    if (kq_driver_ismodifierkey(e.code)) {
        // Comes after the raw write above, so for a left modifier key the event's flags have the
        // last word.
        kq_driver_writemodifiers(e.modifiers);
        return;
    }
    // Alt and Return together toggle full screen. The key then goes on to the typed table, so
    // Return is still delivered as a typed key.
    if (e.code == kq_driverkey_return && kq_keyboard_getkey(kq_keyboard_virtualkeyleftalt) != 0) {
        // Clearing the Option state makes a held Option toggle only once.
        kq_driver_settranslated(kq_keyboard_virtualkeyleftalt, 0);
        kq_driver_extsetint(kq_driverext_fullscreen, kq_driver_extgetint(kq_driverext_fullscreen) == 0 ? 1 : 0);
    }
    if (kq_driver_typed.code[e.code] != 0)
        ptr_tdriver.typedkey = kq_driver_typed.code[e.code];
    else if ((e.modifiers & kq_drivermod_gui) != 0 && e.symbol != 0)
        // No text arrives while GUI is held; the shortcuts read the symbol.
        ptr_tdriver.typedkey = e.symbol;
}

void kq_driver_keyupevent(const kq_tdriverevent &e)
{
    kq_keyboard_settablevalue(e.code, 0);
    if (kq_driver_ismodifierkey(e.code))
        kq_driver_writemodifiers(e.modifiers);
}

void kq_driver_textevent(const kq_tdriverevent &e)
{
    // A text of several characters leaves just its last one, as there is a single typed key per
    // pump. Characters above 0xffff are ignored and leave the typed key as it was.
    uint32_t c = kq_driver_lastcodepoint(e.text, kq_driverevent_textsize);
    if (c == 0 || c > 0xffff)
        return;
    // The delete character is folded into backspace, so readers of the typed key meet one code for
    // both.
    ptr_tdriver.typedkey = c == kq_keyboard_keyfinaldel ? kq_keyboard_keybackspace : static_cast<int32_t>(c);
}

int32_t *kq_driver_buttonflag(int button)
{
    switch (button) {
    case 1:
        return &ptr_tdriver.leftbutton;
    case 3:
        return &ptr_tdriver.rightbutton;
    default:
        // Buttons other than 1 and 3 share one flag, so releasing one of them clears it even while
        // another is held.
        return &ptr_tdriver.otherbutton;
    }
}

void kq_driver_handleevent(const kq_tdriverevent &e)
{
    switch (e.type) {
    case kq_driverevent_keydown:
    case kq_driverevent_keyup:
        // Codes from 256 up would alias a letter's entry through their low byte.
        if (e.code < 0 || e.code >= kq_driver_firsthostkeyignored)
            return;
        if (e.type == kq_driverevent_keydown)
            kq_driver_keydownevent(e);
        else
            kq_driver_keyupevent(e);
        return;
    case kq_driverevent_text:
        kq_driver_textevent(e);
        return;
    case kq_driverevent_buttondown:
        *kq_driver_buttonflag(e.code) = 1;
        return;
    case kq_driverevent_buttonup:
        *kq_driver_buttonflag(e.code) = 0;
        return;
    case kq_driverevent_wheel:
        // Several wheel events in one pump add up. The sum is made unsigned because signed
        // overflow is undefined.
        ptr_tdriver.wheelsteps = static_cast<int32_t>(static_cast<uint32_t>(ptr_tdriver.wheelsteps) +
                                                      static_cast<uint32_t>(e.code));
        return;
    case kq_driverevent_restored:
        // Ends the idle state that the minimise shortcut began; until then kq_driver_readmouse
        // only clears the mice.
        ptr_tdriver.screenactive = 1;
        return;
    case kq_driverevent_close:
    case kq_driverevent_quit:
        kq_driver_exit();
        return;
    default:
        return;
    }
}

void kq_driver_shortcuts()
{
    // Reads the key table after the whole event queue was handled, so the order of the GUI key and
    // the letter within one pump does not matter.
    if (kq_keyboard_getkey(kq_keyboard_virtualkeyleftamiga) == 0 &&
        kq_keyboard_getkey(kq_keyboard_virtualkeyrightamiga) == 0)
        return;
    switch (ptr_tdriver.typedkey) {
    case 'q':
    case 'Q':
        kq_driver_exit();
        return;
    case 'h':
    case 'H':
    case 'm':
    case 'M':
        // Full screen is left before the window is minimised.
        kq_driver_extsetint(kq_driverext_fullscreen, 0);
        kq_driver_minimizewindow();
        // Presents and mice stay idle until the window is restored.
        ptr_tdriver.typedkey = 0;
        ptr_tdriver.screenactive = 0;
        // A release that happens while the window is away may not be delivered, so held buttons
        // are dropped now instead of staying down after the restore.
        ptr_tdriver.leftbutton = 0;
        ptr_tdriver.rightbutton = 0;
        ptr_tdriver.otherbutton = 0;
        return;
    default:
        return;
    }
}

// The position is left alone, so the pointer does not jump when the mouse becomes active again.
void kq_driver_clearmouse(int index)
{
    kq_mouse_setdeltax(index, 0);
    kq_mouse_setdeltay(index, 0);
    kq_mouse_setdeltaz(index, 0);
    kq_mouse_setleftbutton(index, 0);
    kq_mouse_setrightbutton(index, 0);
    kq_mouse_setmiddlebutton(index, 0);
}

// 1 pressed in this frame, 2 held.
int kq_driver_pressstate(int previous)
{
    // Call it only while the button is down: a button held for three frames reads triggered,
    // pressed, pressed.
    return previous == kq_button_statetriggered || previous == kq_button_statepressed
               ? kq_button_statepressed
               : kq_button_statetriggered;
}

// A position off the view is pushed further out for the movement, by a
// quarter of the frame time (at least 1).
int kq_driver_pushout(int v, int size, int t)
{
    // The amount off the view does not matter, only the side: with size 640 and t 4, -20 becomes
    // -4 and 700 becomes 644.
    if (v < 0)
        return t != 0 ? -t : -1;
    if (v >= size)
        return size + (t != 0 ? t : 1);
    return v;
}

int kq_driver_scale(int p, int modesize, int windowsize)
{
    // A window without a size would divide by zero, so the position passes unscaled. Otherwise 300
    // in a 1280 wide window becomes 150 in a 640 wide view.
    if (windowsize <= 0)
        return p;
    return static_cast<int>(static_cast<float>(modesize) * static_cast<float>(p) / static_cast<float>(windowsize));
}

void kq_driver_readrelative()
{
    int dx = 0, dy = 0;
    if (ptr_tdriver.gameinput != 0) {
        kq_driver_getrelativemotion(&dx, &dy);
    } else {
        // Full screen without relative mode: the pointer is kept at the
        // centre, so its distance from it is the movement.
        int cx = kq_driver_screengetsizex() / 2, cy = kq_driver_screengetsizey() / 2;
        int px = 0, py = 0;
        kq_driver_getpointer(&px, &py);
        dx = px - cx;
        dy = py - cy;
        // Without the move back to the centre the same distance would be counted again in the next
        // frame.
        if (dx != 0 || dy != 0)
            kq_driver_warppointer(cx, cy);
    }
    kq_mouse_setdeltax(0, dx);
    kq_mouse_setdeltay(0, dy);
    // The position grows by the movement and no limit to the view is applied at this point.
    kq_mouse_setposx(0, kq_mouse_getposx(0) + dx);
    kq_mouse_setposy(0, kq_mouse_getposy(0) + dy);
}

void kq_driver_readabsolute()
{
    int px = 0, py = 0;
    kq_driver_getpointer(&px, &py);
    int W = kq_driver_getscreenlend()->getsizex(), H = kq_driver_getscreenlend()->getsizey();
    int x = kq_driver_scale(px, W, kq_driver_screengetsizex());
    int y = kq_driver_scale(py, H, kq_driver_screengetsizey());
    // A quarter of the timer value: 16 gives 4. Values under 4 give 0, which kq_driver_pushout
    // raises to 1.
    int t = kq_sys_gettimer() >> 2;
    // The movement must be taken before the last position is replaced below: from 100 to 110 it is
    // 10. It uses the pushed-out position, while the stored position is the plain scaled one.
    kq_mouse_setdeltax(0, static_cast<int>(static_cast<uint32_t>(kq_driver_pushout(x, W, t)) -
                                           static_cast<uint32_t>(ptr_tdriver.lastpointerx)));
    kq_mouse_setdeltay(0, static_cast<int>(static_cast<uint32_t>(kq_driver_pushout(y, H, t)) -
                                           static_cast<uint32_t>(ptr_tdriver.lastpointery)));
    kq_mouse_setposx(0, x);
    kq_mouse_setposy(0, y);
    // Read back from mouse 0 instead of copied from x, so the next movement starts from the value
    // the mouse really holds.
    ptr_tdriver.lastpointerx = kq_mouse_getposx(0);
    ptr_tdriver.lastpointery = kq_mouse_getposy(0);
}

} // namespace

void kq_driver_sethostcursor(int show)
{
    kq_driver_showcursor(show);
}

int kq_driver_startinput()
{
    // Resets every logical key to its default host key, replacing a translation changed earlier.
    for (int i = 0; i < kq_keyboard_virtualkeynumber; i++)
        kq_keyboard_settranslation(i, kq_driver_translation.key[i]);
    kq_driver_showcursor(1);
    return 0;
}

int kq_driver_stopinput()
{
    kq_driver_setrelativemouse(0);
    kq_driver_showcursor(1);
    return 0;
}

int kq_driver_readinput()
{
    return kq_driver_controlprocess();
}

// The order matters. The typed key and wheel are cleared before polling, so they describe this
// pump alone and a key not fetched by then is lost. Shortcuts need the finished key table, and the
// mouse comes last because it uses the buttons, the wheel and the active flag that events and
// shortcuts may have changed.
int kq_driver_controlprocess()
{
    kq_driverhost_useractive();
    kq_driver_updatetimer();
    ptr_tdriver.typedkey = 0;
    ptr_tdriver.wheelsteps = 0;
    kq_tdriverevent e{};
    while (kq_driver_pollevent(&e) != 0)
        kq_driver_handleevent(e);
    kq_driver_shortcuts();
    kq_driver_readmouse();
    return 0;
}

int kq_driver_readmouse()
{
    // While idle or in console mode the mice report no movement and no buttons.
    if (ptr_tdriver.screenactive == 0 || kq_driver_isconsolemode() != 0) {
        for (int i = 0; i < kq_mouse_nbdevice; i++)
            kq_driver_clearmouse(i);
        return 0;
    }
    // Cleared so that the emulation's left-and-right middle does not stick;
    // a held middle button still counts from its previous state.
    int previousmiddle = ptr_tmouse[0].middlebutton;
    kq_mouse_setmiddlebutton(0, 0);
    // Either mode measures movement instead of position; kq_driver_readrelative then picks the
    // source by the game-input flag.
    if (ptr_tdriver.gameinput != 0 || ptr_tdriver.fullscreen != 0)
        kq_driver_readrelative();
    else
        kq_driver_readabsolute();
    kq_mouse_setdeltaz(0, ptr_tdriver.wheelsteps);

    // A real button wins over the joystick. Its next state comes from the one still stored in
    // mouse 0, so left and right must not be cleared earlier in this function.
    bool game = ptr_tdriver.gameinput != 0;
    // Outside game-input mode joystick 0's first two buttons stand in.
    kq_mouse_setleftbutton(0, ptr_tdriver.leftbutton != 0 ? kq_driver_pressstate(ptr_tmouse[0].leftbutton)
                              : game                      ? 0
                                                          : kq_joystick_getbutton(0, 0));
    kq_mouse_setrightbutton(0, ptr_tdriver.rightbutton != 0 ? kq_driver_pressstate(ptr_tmouse[0].rightbutton)
                               : game                       ? 0
                                                            : kq_joystick_getbutton(0, 1));
    kq_mouse_setmiddlebutton(0, ptr_tdriver.otherbutton != 0 ? kq_driver_pressstate(previousmiddle) : 0);
    // In game-input mode the other mice keep their values and no emulation runs, so mouse 0 holds
    // host input alone.
    if (game)
        return 0;
    // Mice from 1 up have no host source here; they start from zero before the emulation runs.
    for (int i = 1; i < kq_mouse_nbdevice; i++)
        kq_driver_clearmouse(i);
    kq_mouse_deviceemulation();
    // The emulation gives mouse 0 joystick 0's z; the wheel adds to it.
    if (ptr_tdriver.wheelsteps != 0)
        kq_mouse_setdeltaz(0, static_cast<int>(static_cast<uint32_t>(ptr_tmouse[0].deltaz) +
                                               static_cast<uint32_t>(ptr_tdriver.wheelsteps)));
    return 0;
}

// Reading consumes the key: a second call gives 0 until a later pump stores another.
int kq_driver_inkey()
{
    int key = ptr_tdriver.typedkey;
    ptr_tdriver.typedkey = 0;
    return key;
}

int kq_driver_installkeyboard()
{
    // In full screen the cursor is hidden already.
    if (ptr_tdriver.fullscreen == 0)
        kq_driver_showcursor(0);
    kq_driver_setrelativemouse(1);
    // Keys held at the switch must not count as pressed in game-input mode.
    kq_keyboard_cleartable();
    ptr_tdriver.gameinput = 1;
    return 0;
}

int kq_driver_uninstallkeyboard()
{
    kq_driver_setrelativemouse(0);
    if (ptr_tdriver.fullscreen == 0)
        kq_driver_showcursor(1);
    // The typed key is dropped along with the mode, so a key pressed during play does not reach
    // the next kq_driver_inkey.
    ptr_tdriver.gameinput = 0;
    ptr_tdriver.typedkey = 0;
    return 0;
}

int kq_driver_screengetsizex()
{
    int w = 0, h = 0;
    // Without a window the view's own width is used, which makes the scaling in
    // kq_driver_readabsolute one to one.
    return kq_driver_getwindowsize(&w, &h) == 0 ? w : kq_driver_getscreenlend()->getsizex();
}

int kq_driver_screengetsizey()
{
    int w = 0, h = 0;
    return kq_driver_getwindowsize(&w, &h) == 0 ? h : kq_driver_getscreenlend()->getsizey();
}
