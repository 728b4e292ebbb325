// Window input, polled from mouse 0: the title menu, the close box, drags,
// the menu bar and the controls under a press. The blocking test waits for
// a press; the per-frame test looks at this frame only. Both block while a
// drag, a slider, a pressed button or a text input is being handled.

#include <algorithm>
#include <cstdint>

#include "kq_bitmap.h"
#include "kq_drawmode.h"
#include "kq_mouse.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_winbox.h"
#include "kq_winboxcolor.h"
#include "kq_winboxdialog.h"
#include "kq_winboxmenu.h"
#include "kq_winboxprint.h"
#include "kq_winboxwindow.h"

namespace {

constexpr int kq_wbevent_opaque = 255;
constexpr int kq_wbevent_textfont = 1;
constexpr int kq_wbevent_menufont = 2;
// Pixels per character when an integer field's width is turned into a number of characters.
constexpr int kq_wbevent_inputcell = 8;
constexpr int kq_wbevent_white = 0xFFFF;
constexpr int kq_wbevent_arrow = 24;  // arrows, then pages, then the thumb track
// Distance from either end at which the thumb track begins. On a scroller 200 long the arrows take
// 24 pixels at each end, the page zones run up to 52, and the track covers 52 to 147.
constexpr int kq_wbevent_track = 52;
constexpr int kq_wbevent_bandfrom = 2; // the scroller's sensitive band across
constexpr int kq_wbevent_bandto = 18;
// Pointer travel in pixels that takes a slider from min to max.
constexpr int kq_wbevent_slidertrack = 64;
constexpr int kq_wbevent_titlebox = 22;
// Width of one menu bar title, counted in characters of the menu font.
constexpr int kq_wbevent_menutitlecells = 7;
constexpr const char *kq_wbevent_titlename = "Winbox";
// These strings are looked up again by their text in kq_wbevent_titlemenu, so a renamed entry must
// be changed there too or its choice is no longer recognised.
constexpr const char *kq_wbevent_titleitems[] = {"System", "Consol", "Options", kq_winbox_menuseparator, "Close"};

int kq_wbevent_left()
{
    return kq_mouse_getleftbutton(0);
}

int kq_wbevent_right()
{
    return kq_mouse_getrightbutton(0);
}

// Outer width: the client plus a border on both sides.
int64_t kq_wbevent_framewidth(const kq_twbwindow *w)
{
    return int64_t(w->clientsizex) + 2 * int64_t(w->bordersize);
}

// The pointer in client pixels.
int64_t kq_wbevent_clientx(const kq_twbwindow *w)
{
    return int64_t(kq_mouse_getposx(0)) - w->posx - w->bordersize;
}

int64_t kq_wbevent_clienty(const kq_twbwindow *w)
{
    return int64_t(kq_mouse_getposy(0)) - w->posy - w->headsize;
}

// The far edges are excluded, so a client 200 wide takes 0 to 199.
bool kq_wbevent_inside(const kq_twbwindow *w)
{
    const int64_t x = kq_wbevent_clientx(w), y = kq_wbevent_clienty(w);
    return x >= 0 && x < w->clientsizex && y >= 0 && y < w->clientsizey;
}

// A left press counts anywhere on the screen, which lets the title menu, close box and title bar
// react. A right press counts only over the client. Just the triggered state matters, not a button
// still held.
bool kq_wbevent_pressed(const kq_twbwindow *w)
{
    return kq_wbevent_left() == kq_button_statetriggered ||
           (kq_wbevent_right() == kq_button_statetriggered && kq_wbevent_inside(w));
}

// The title menu, close box and title bar tests all depend on this, so a window without a header
// answers to none of them.
bool kq_wbevent_framed(const kq_twbwindow *w)
{
    return (w->flags & kq_wbwindow_flagnoheader) == 0;
}

// Without the skin this is 0, and the title row tested below shrinks to the single line at posy.
int kq_wbevent_buttonheight()
{
    return ptr_twinbox.winbutton != nullptr ? ptr_twinbox.winbutton->sizey : 0;
}

int kq_wbevent_buttonwidth()
{
    return ptr_twinbox.winbutton != nullptr ? ptr_twinbox.winbutton->sizex : 0;
}

bool kq_wbevent_intitle(const kq_twbwindow *w)
{
    const int64_t my = kq_mouse_getposy(0);
    return my >= w->posy && my <= int64_t(w->posy) + kq_wbevent_buttonheight();
}

// Both ends of the range are included, so the box spans 23 columns from the window's left edge.
bool kq_wbevent_titlemenubox(const kq_twbwindow *w)
{
    const int64_t mx = kq_mouse_getposx(0);
    return kq_wbevent_framed(w) && kq_wbevent_left() == kq_button_statetriggered && mx >= w->posx &&
           mx <= int64_t(w->posx) + kq_wbevent_titlebox && kq_wbevent_intitle(w);
}

bool kq_wbevent_closebox(const kq_twbwindow *w)
{
    const int64_t mx = kq_mouse_getposx(0), right = int64_t(w->posx) + kq_wbevent_framewidth(w);
    // With the frame ending at 300 and a button skin 40 wide, the box reaches from 281 to 299.
    return kq_wbevent_framed(w) && kq_wbevent_left() == kq_button_statetriggered &&
           mx >= right + 21 - kq_wbevent_buttonwidth() && mx <= right - 1 && kq_wbevent_intitle(w);
}

// Tests the position only, not a button; the caller asks after a press. The area overlaps the
// title menu box and the close box, so those have to be tried first.
bool kq_wbevent_titlebar(const kq_twbwindow *w)
{
    const int64_t mx = kq_mouse_getposx(0), my = kq_mouse_getposy(0);
    return kq_wbevent_framed(w) && mx > w->posx && mx <= int64_t(w->posx) + w->clientsizex && my > w->posy &&
           my <= int64_t(w->posy) + w->headsize - 2;
}

// The title menu: true when "Close" was chosen; "System", "Consol" and
// "Options" open their windows.
bool kq_wbevent_titlemenu()
{
    // The menu is built anew for each use and freed before returning. The lookups of the chosen
    // entry need it alive, so they all come before the free.
    kq_twinboxmenu *set = kq_winbox_createmenu();
    for (const char *item : kq_wbevent_titleitems)
        kq_winbox_addmenu(set, kq_wbevent_titlename, item);
    const int r = kq_winbox_rollmenu(set, 0, kq_mouse_getposx(0), kq_mouse_getposy(0));
    const auto chosen = [&](const char *item) {
        // A result of 0 means nothing was chosen; without that test, a lookup that also gave 0
        // would count as a choice.
        return r != 0 && r == kq_winbox_getmenu(set, kq_wbevent_titlename, item);
    };
    const bool close = chosen("Close");
    if (chosen("System"))
        kq_winbox_system();
    if (chosen("Consol"))
        kq_winbox_consol(-1, -1);
    if (chosen("Options"))
        kq_winbox_applicationoption();
    kq_winbox_freemenu(set);
    // Turns the fresh press into a held one, so that the click which closed this window is not
    // taken as a new press by the next test.
    if (close)
        kq_mouse_setleftbutton(0, kq_button_statepressed);
    return close;
}

// Follows the pointer until both buttons are up; false when the window
// cannot move at all.
bool kq_wbevent_drag(kq_twbwindow *w)
{
    constexpr int locks = kq_wbwindow_flaglockposx | kq_wbwindow_flaglockposy;
    // With both axes locked the press is left to the caller, which goes on to treat it as an
    // ordinary click. With one lock the window still moves along the other axis.
    if ((w->flags & locks) == locks)
        return false;
    int right = kq_wbevent_right();
    // The grab point inside the window is kept for the whole drag. If the pointer is at 130 and
    // posx is 100, the offset is 30, and moving the pointer to 150 puts the window at 120.
    const int64_t ox = int64_t(kq_mouse_getposx(0)) - w->posx, oy = int64_t(kq_mouse_getposy(0)) - w->posy;
    for (;;) {
        kq_mouse_displaydynamic();
        if (kq_wbevent_left() == 0 && kq_wbevent_right() == 0)
            break;
        // A resting pointer causes no redraw, and it leaves the remembered right button state in
        // place.
        if (kq_mouse_getdeltax(0) == 0 && kq_mouse_getdeltay(0) == 0)
            continue;
        // The order matters: the old background goes back while posx and posy still name the old
        // place, and the new one is saved before the window is drawn over it.
        kq_winbox_windowrestorebackground(w);
        if ((w->flags & kq_wbwindow_flaglockposx) == 0)
            w->posx = kq_winbox_saturate(kq_mouse_getposx(0) - ox);
        if ((w->flags & kq_wbwindow_flaglockposy) == 0)
            w->posy = kq_winbox_saturate(kq_mouse_getposy(0) - oy);
        kq_winbox_windowsavebackground(w);
        kq_winbox_windowdisplay(w);
        right = 0;
    }
    // An unmoved right drag leaves the click to the caller.
    if (right != 0)
        kq_mouse_setrightbutton(0, right);
    // True even when the window stayed where it was, as long as it could have moved.
    return true;
}

// Three-sliced like the display's toggle buttons, onto the screen.
void kq_wbevent_buttonface(const kq_twbwindow *w, const kq_twbressource &r, kq_tbitmap *skin)
{
    if (skin == nullptr)
        return;
    kq_tbitmap *p = kq_bitmap_copy(skin);
    if (p == nullptr)
        return;
    const int64_t x = int64_t(w->posx) + w->bordersize + r.posx, y = int64_t(w->posy) + w->headsize + r.posy;
    // h is the width of each end slice, leaving one column in the middle to repeat. A skin 21 wide
    // gives ends of 10, with column 10 between them.
    const int pw = p->sizex, ph = p->sizey, h = (pw - 1) / 2;
    // How often the middle column is repeated. For a control 80 wide and a skin 21 wide that is
    // 60, and 10 + 60 + 10 fills the 80. A control narrower than the skin gets none.
    const int64_t m = std::max<int64_t>(0, int64_t(r.sizex) - (pw - 1));
    auto block = [&](int64_t at, int srcx, int width) {
        kq_screen_drawbitmapblock(kq_winbox_saturate(at), kq_winbox_saturate(y), srcx, 0, width, ph, p, kq_drawmode_blend,
                                  kq_wbevent_opaque, kq_wbevent_opaque, kq_wbevent_opaque, kq_wbevent_opaque);
    };
    block(x, 0, h);
    // Only the middle copies that can land on the screen.
    const int64_t from = std::max<int64_t>(0, -(x + h)), to = std::min<int64_t>(m, kq_screen_getsizex() - (x + h));
    // If the middle part starts at screen column -5, the first five copies are skipped; the upper
    // limit likewise ends at the screen's right edge, so a huge sizex does not mean a huge loop.
    for (int64_t i = from; i < to; i++)
        block(x + h + i, h, 1);
    block(x + h + m, h + 1, h);
    kq_bitmap_free(p);
    const kq_tbitmap *b = ptr_twinbox.button;
    // The label is placed by the size of the normal button skin, whichever skin was drawn, so the
    // text does not shift between the pressed and released faces.
    const int bw = b != nullptr ? b->sizex : 0, bh = b != nullptr ? b->sizey : 0;
    kq_winbox_printfont(r.text, kq_winbox_saturate(x + 2 + (bw - 1) / 2),
                        kq_winbox_saturate(y + bh / 2 - kq_winbox_getfontsizey(kq_wbevent_textfont) / 2),
                        kq_wbevent_textfont, ptr_twinbox.color[4].value);
}

// Shows the toggle skin, waits until the left button is up, then shows the normal one. The wait
// happens in the per-frame test too. The display call comes first in the loop so the button state
// is read after it.
void kq_wbevent_button(const kq_twbwindow *w, const kq_twbressource &r)
{
    kq_wbevent_buttonface(w, r, ptr_twinbox.togglebutton);
    do
        kq_mouse_displaydynamic();
    while (kq_wbevent_left() != 0);
    kq_wbevent_buttonface(w, r, ptr_twinbox.button);
}

// The lower limit is applied last and wins when the range is reversed: 7 within 10 to 5 gives 10.
// The integer input applies its limits the other way round and would give 5.
int64_t kq_wbevent_clamp(int64_t v, int64_t lo, int64_t hi)
{
    if (v > hi)
        v = hi;
    if (v < lo)
        v = lo;
    return v;
}

// The number is edited as text in a local buffer, and the bound value changes only once the editor
// has returned and the limits have been applied.
void kq_wbevent_intinput(kq_twbwindow *w, kq_twbressource &r)
{
    if (r.ptrlong == nullptr)
        return;
    char text[kq_winbox_inputsize];
    kq_str_inttodec(text, *r.ptrlong);
    // Six pixels go for the frame, the rest is split into character cells, and two cells are held
    // back. A field 70 wide gives 64 / 8 - 2 = 6 characters.
    const int64_t width = (int64_t(r.sizex) - 6) / kq_wbevent_inputcell - 2;
    kq_winbox_windowinput(w, text, kq_winbox_saturate(width), kq_winbox_saturate(int64_t(r.posx) + 3),
                          kq_winbox_saturate(int64_t(r.posy) + 3), kq_wbevent_white, kq_wbevent_textfont, 0);
    // Raised to min first, then lowered to max.
    int v = kq_str_dectoint(text);
    if (v < r.min)
        v = r.min;
    if (v > r.max)
        v = r.max;
    *r.ptrlong = v;
}

// The editor works directly on the bound buffer, without a local copy. Here max is the visible
// width, not a limit on a value.
void kq_wbevent_charinput(kq_twbwindow *w, kq_twbressource &r, bool password)
{
    if (r.ptrchar == nullptr)
        return;
    // The field shows max characters; the editor keeps up to its buffer.
    const int x = kq_winbox_saturate(int64_t(r.posx) + 3), y = kq_winbox_saturate(int64_t(r.posy) + 3);
    if (password)
        kq_winbox_windowinputpassword(w, r.ptrchar, r.max, x, y, kq_wbevent_white, kq_wbevent_textfont, 0);
    else
        kq_winbox_windowinput(w, r.ptrchar, r.max, x, y, kq_wbevent_white, kq_wbevent_textfont, 0);
}

void kq_wbevent_slider(kq_twbwindow *w, kq_twbressource &r, int64_t x)
{
    if (r.ptrlong == nullptr)
        return;
    // Stores, redraws, polls and only then tests for release, so a single click without movement
    // also sets the value. With min 0 and max 100, a pointer 32 pixels along stores 50.
    for (;;) {
        // An empty range stores min (the layout leaves it open).
        const int64_t v = r.min + (x - r.posx) * (int64_t(r.max) - r.min) / kq_wbevent_slidertrack;
        *r.ptrlong = static_cast<int32_t>(kq_wbevent_clamp(v, r.min, r.max));
        kq_winbox_windowdisplay(w);
        kq_mouse_displaydynamic();
        // The position read in the frame of the release is not stored; the value from the pass
        // before stands.
        x = kq_wbevent_clientx(w);
        if (kq_wbevent_left() == 0)
            break;
    }
}

void kq_wbevent_spinner(kq_twbressource &r, int64_t y)
{
    if (r.ptrlong == nullptr)
        return;
    // The upper half adds one and the lower half takes one away: at posy 40 with height 20, y 50
    // still raises and 51 lowers. The step is taken in 64 bits, so a value at the int limit does
    // not wrap before the clamp.
    const int64_t v = int64_t(*r.ptrlong) + (y > int64_t(r.posy) + r.sizey / 2 ? -1 : 1);
    *r.ptrlong = static_cast<int32_t>(kq_wbevent_clamp(v, r.min, r.max));
}

// The scroller code reads through all four pointers, so a control lacking any of them is passed
// over. *inertia holds the working position, while *ptrlong receives it at the end of a blocking
// press.
bool kq_wbevent_scrollerbound(const kq_twbressource &r)
{
    return r.ptrlong != nullptr && r.inertia != nullptr && r.ptrmin != nullptr && r.ptrmax != nullptr;
}

// Along and across the scroller's length, from the client position.
struct kq_twbscrollpos {
    int64_t along, across, length;
    int thumb;
};

// Swaps the axes for a vertical scroller, so the zone arithmetic is written once. A missing thumb
// skin counts as length 0.
kq_twbscrollpos kq_wbevent_scrollpos(const kq_twbressource &r, int64_t x, int64_t y)
{
    if (r.type == kq_wbressource_hscroller)
        return {x - r.posx, y - r.posy, r.sizex, ptr_twinbox.hcursor != nullptr ? ptr_twinbox.hcursor->sizex : 0};
    return {y - r.posy, x - r.posx, r.sizey, ptr_twinbox.vcursor != nullptr ? ptr_twinbox.vcursor->sizey : 0};
}

// The maximum is excluded, so with *ptrmax 100 the highest position is 99. The minimum is applied
// last and therefore wins in an empty range.
int32_t kq_wbevent_scrollclamp(const kq_twbressource &r, int64_t v)
{
    if (v >= *r.ptrmax)
        v = int64_t(*r.ptrmax) - 1;
    if (v < *r.ptrmin)
        v = *r.ptrmin;
    return static_cast<int32_t>(v);
}

// The thumb under the pointer; a track the thumb fills leaves v alone.
int32_t kq_wbevent_thumb(const kq_twbressource &r, const kq_twbscrollpos &p, int64_t v)
{
    // The thumb's free travel. With length 220 and thumb 16 it is 220 - 104 - 16 = 100; a pointer
    // 110 along centres the thumb at 110 - 52 - 8 = 50, half way, which in a range of 0 to 200
    // gives 100.
    const int64_t track = p.length - 2 * kq_wbevent_track - p.thumb;
    if (track > 0)
        v = *r.ptrmin + (p.along - kq_wbevent_track - p.thumb / 2) * (int64_t(*r.ptrmax) - *r.ptrmin) / track;
    return kq_wbevent_scrollclamp(r, v);
}

bool kq_wbevent_band(int64_t d)
{
    return d >= kq_wbevent_bandfrom && d <= kq_wbevent_bandto;
}

// A press on an arrow moves by one, on a page zone by comp, and on the track brings the thumb to
// the pointer. A press outside the sensitive band only clamps the present position.
void kq_wbevent_scroller(kq_twbwindow *w, kq_twbressource &r, int64_t x, int64_t y, bool dynamic)
{
    if (!kq_wbevent_scrollerbound(r))
        return;
    kq_twbscrollpos p = kq_wbevent_scrollpos(r, x, y);
    int64_t v = *r.inertia;
    bool thumb = false;
    if (kq_wbevent_band(p.across)) {
        // The zones are tried from the near end, so where they overlap on a short scroller the
        // earlier one wins. For length 200 they start at 2, 24, 52, 148 and 176.
        const int64_t d = p.along, L = p.length;
        if (d >= 2 && d < kq_wbevent_arrow)
            v -= 1;
        else if (d >= kq_wbevent_arrow && d < kq_wbevent_track)
            v -= r.comp;
        else if (d >= kq_wbevent_track && d < L - kq_wbevent_track)
            thumb = true;
        else if (d >= L - kq_wbevent_track && d < L - kq_wbevent_arrow)
            v += r.comp;
        else if (d >= L - kq_wbevent_arrow && d < L)
            v += 1;
    }
    *r.inertia = kq_wbevent_scrollclamp(r, v);
    if (thumb) {
        for (;;) {
            *r.inertia = kq_wbevent_thumb(r, p, *r.inertia);
            // The per-frame form places the thumb once and returns; while the button stays down,
            // kq_wbevent_heldthumb carries on in later frames. The blocking form stays here until
            // release.
            if (dynamic)
                break;
            kq_winbox_windowdisplay(w);
            kq_mouse_displaydynamic();
            p = kq_wbevent_scrollpos(r, kq_wbevent_clientx(w), kq_wbevent_clienty(w));
            if (kq_wbevent_left() == 0)
                break;
        }
    }
    // The per-frame form changes *inertia alone and leaves the bound value as it was.
    if (!dynamic)
        *r.ptrlong = *r.inertia;
}

void kq_wbevent_toggle(kq_twbressource &r)
{
    if (r.ptrlong == nullptr)
        return;
    // With a mask the bits are flipped and the others kept: 5 with mask 4 becomes 1. Without one
    // the value switches between comp and 0, and any other value goes to comp first.
    if (r.mask != 0)
        *r.ptrlong ^= r.mask;
    else
        *r.ptrlong = *r.ptrlong == r.comp ? 0 : r.comp;
}

// The picker edits the bound values; the swatch in the client follows.
void kq_wbevent_color(kq_twbwindow *w, const kq_twbressource &r)
{
    if (r.alpha == nullptr || r.red == nullptr || r.green == nullptr || r.blue == nullptr)
        return;
    kq_winbox_selectcolor(r.alpha, r.red, r.green, r.blue);
    // The swatch is drawn into the window's own bitmap, two pixels inside the control on each
    // side, so it shows when the window is next displayed.
    kq_bitmap_drawbox(w->bitmap, kq_winbox_saturate(int64_t(r.posx) + 2), kq_winbox_saturate(int64_t(r.posy) + 2),
                      kq_winbox_saturate(int64_t(r.sizex) - 4), kq_winbox_saturate(int64_t(r.sizey) - 4),
                      ptr_twinbox.color[4].a, *r.red, *r.green, *r.blue, kq_drawmode_copy, kq_wbevent_opaque,
                      kq_wbevent_opaque, kq_wbevent_opaque, kq_wbevent_opaque);
}

// Picks the handler by type, with x and y in client pixels. Only the scrollers treat the two tests
// differently; a button, slider or text input holds up the per-frame test as well.
void kq_wbevent_control(kq_twbwindow *w, kq_twbressource &r, int64_t x, int64_t y, bool dynamic)
{
    switch (r.type) {
    case kq_wbressource_checkbox:
    case kq_wbressource_invcheckbox:
    case kq_wbressource_togglebutton:
    case kq_wbressource_invtogglebutton:
        kq_wbevent_toggle(r);
        break;
    case kq_wbressource_button:
        kq_wbevent_button(w, r);
        break;
    case kq_wbressource_intinput:
        kq_wbevent_intinput(w, r);
        break;
    case kq_wbressource_charinput:
        kq_wbevent_charinput(w, r, false);
        break;
    case kq_wbressource_charinputpassword:
        kq_wbevent_charinput(w, r, true);
        break;
    case kq_wbressource_hscroller:
    case kq_wbressource_vscroller:
        kq_wbevent_scroller(w, r, x, y, dynamic);
        break;
    case kq_wbressource_slider:
        kq_wbevent_slider(w, r, x);
        break;
    case kq_wbressource_spinner:
        kq_wbevent_spinner(r, y);
        break;
    case kq_wbressource_color:
        kq_wbevent_color(w, r);
        break;
    default:
        // The rest only report the click.
        break;
    }
}

// Every control under the click handled in creation order; the others
// lose their click report.
void kq_wbevent_controls(kq_twbwindow *w, int *x, int *y, bool dynamic)
{
    // Position and button are read once, before a handler can wait for a release. Controls later
    // in the list are thus tested against the original click, not against where the pointer has
    // gone since.
    const int64_t cx = kq_wbevent_clientx(w), cy = kq_wbevent_clienty(w);
    *x = kq_winbox_saturate(cx);
    *y = kq_winbox_saturate(cy);
    const bool left = kq_wbevent_left() == kq_button_statetriggered;
    for (int i = 0; i < w->nbressource; i++) {
        kq_twbressource &r = w->ressource[i];
        // Both far edges are included: a control at 20 with width 10 takes 20 to 30, so neighbours
        // that share an edge can both be hit. A right press hits none and clears their states.
        const bool hit = left && cx >= r.posx && cx <= int64_t(r.posx) + r.sizex && cy >= r.posy &&
                         cy <= int64_t(r.posy) + r.sizey;
        if (!hit) {
            r.state = 0;
            continue;
        }
        // Set before the handler runs, so a redraw from inside it already sees the click reported.
        r.state = 1;
        kq_wbevent_control(w, r, cx, cy, dynamic);
        if (!dynamic)
            kq_winbox_windowdisplay(w);
    }
}

// The title cell of the window's menu bar under the pointer: its menu's
// result, 0 for none; *code receives the menu code.
int kq_wbevent_menubar(kq_twbwindow *w, int *code)
{
    kq_twinboxmenu *menu = w->menu;
    const int w2 = kq_winbox_getfontsizex(kq_wbevent_menufont), h2 = kq_winbox_getfontsizey(kq_wbevent_menufont);
    const int64_t cell = int64_t(kq_wbevent_menutitlecells) * w2;
    // Guards the division below against a font without width.
    if (cell <= 0)
        return 0;
    // Number of the first title on the current page: page 2 with 5 titles per page starts at 10.
    const int64_t first = int64_t(ptr_twinbox.menupage) * ptr_twinbox.menutitlesperpage;
    const int64_t last = std::min<int64_t>(first + (w->clientsizex - 16) / cell, menu->nbmenu);
    const int64_t mx = kq_mouse_getposx(0), x0 = int64_t(w->posx) + w->bordersize + 5;
    for (int64_t j = 0; first + j < last; j++) {
        // Titles stand three pixels apart, and a pointer in the gap matches none. With a cell of
        // 56 the second title starts 59 pixels after the first.
        const int64_t at = x0 + j * (cell + 3);
        if (mx < at || mx > at + cell)
            continue;
        // A negative menu page must not become an index into the menu array.
        if (first + j < 0)
            return 0;
        // The submenu opens at the title's left edge, below the bar. *code combines the menu
        // number with the entry and is set even when the result is 0, so callers look at the
        // result first.
        const int r = kq_winbox_rollsubmenu(&menu->menu[first + j], kq_winbox_saturate(at),
                                            kq_winbox_saturate(int64_t(w->posy) + w->headsize + h2 + 4));
        *code = kq_winbox_saturate((first + j) * kq_winbox_menucode + r);
        return r;
    }
    return 0;
}

// Tests only the lower edge of the bar, since the caller has already made sure the pointer is
// inside the client. With posy 100, headsize 24 and a font 16 high, it reaches down to 142.
bool kq_wbevent_onmenubar(const kq_twbwindow *w)
{
    return w->menu != nullptr && int64_t(kq_mouse_getposy(0)) <= int64_t(w->posy) + w->headsize + 2 +
                                                                      kq_winbox_getfontsizey(kq_wbevent_menufont);
}

// A held button over a scroller's thumb zone moves the thumb.
void kq_wbevent_heldthumb(kq_twbwindow *w)
{
    // Looks for a button still held, not a fresh press, so it takes over where the per-frame press
    // left off.
    if (kq_wbevent_left() != kq_button_statepressed || !kq_wbevent_inside(w))
        return;
    const int64_t cx = kq_wbevent_clientx(w), cy = kq_wbevent_clienty(w);
    // The loop does not stop at the first match; overlapping scrollers under the pointer all
    // follow it.
    for (int i = 0; i < w->nbressource; i++) {
        kq_twbressource &r = w->ressource[i];
        if ((r.type != kq_wbressource_hscroller && r.type != kq_wbressource_vscroller) ||
            !kq_wbevent_scrollerbound(r))
            continue;
        if (cx < r.posx || cx > int64_t(r.posx) + r.sizex || cy < r.posy || cy > int64_t(r.posy) + r.sizey)
            continue;
        const kq_twbscrollpos p = kq_wbevent_scrollpos(r, cx, cy);
        // The vertical zone includes its last pixel and the horizontal one does not. Positions are
        // clamped afterwards, so that extra pixel cannot push the value out of range.
        const bool zone = r.type == kq_wbressource_hscroller
                              ? p.along >= kq_wbevent_track && p.along < p.length - kq_wbevent_track
                              : p.along >= kq_wbevent_track && p.along <= p.length - kq_wbevent_track;
        if (zone && kq_wbevent_band(p.across))
            *r.inertia = kq_wbevent_thumb(r, p, *r.inertia);
    }
}

// Fills both outputs and returns 0, so a caller can leave with it in one statement. -1 means no
// position in the client, -2 that a drag was handled.
int kq_wbevent_none(int *x, int *y, int v)
{
    *x = v;
    *y = v;
    return 0;
}

// Returns -1 when the window is to close, a menu code when a menu entry was chosen, and otherwise
// 0 with the click position or a negative mark in *x and *y. Tests run from the header inwards,
// and each can consume the press.
int kq_wbevent_test(kq_twbwindow *w, int *x, int *y, bool dynamic)
{
    for (;;) {
        if (dynamic) {
            if (!kq_wbevent_pressed(w)) {
                kq_wbevent_heldthumb(w);
                return kq_wbevent_none(x, y, -1);
            }
        } else {
            // At least one display runs before the button is tested, also after a continue below,
            // so the wait begins with a new frame.
            do
                kq_mouse_display();
            while (!kq_wbevent_pressed(w));
        }
        bool aftermenu = false;
        if (kq_wbevent_titlemenubox(w)) {
            if (kq_wbevent_titlemenu())
                return -1;
            // After the title menu the blocking form waits for another press. The per-frame form
            // goes on to the client tests instead, leaving out the close box and the drags.
            if (!dynamic)
                continue;
            aftermenu = true;
        }
        if (!aftermenu) {
            // The close box lies within the title bar, so testing it later would start a drag in
            // its place.
            if (kq_wbevent_closebox(w)) {
                kq_mouse_setleftbutton(0, kq_button_statepressed);
                return -1;
            }
            // A fresh right press over the client starts a drag. It falls through to the tests
            // below only when both axes are locked.
            if (kq_wbevent_right() == kq_button_statetriggered && kq_wbevent_drag(w))
                return kq_wbevent_none(x, y, -2);
            if (kq_wbevent_titlebar(w) && kq_wbevent_drag(w))
                return kq_wbevent_none(x, y, -2);
        }
        if (!kq_wbevent_inside(w))
            return kq_wbevent_none(x, y, -1);
        // The bar comes before the controls, so a control lying beneath it does not receive the
        // click.
        if (kq_wbevent_onmenubar(w)) {
            int code = 0;
            // A chosen entry is returned by its code, with both positions set to -1. A press on
            // the bar that chose nothing makes the blocking form wait again.
            if (kq_wbevent_menubar(w, &code) != 0) {
                kq_wbevent_none(x, y, -1);
                return code;
            }
            if (dynamic)
                return kq_wbevent_none(x, y, -1);
            continue;
        }
        // Reports the client position of the press through x and y, whether or not a control was
        // hit; the controls' state fields tell which ones were.
        kq_wbevent_controls(w, x, y, dynamic);
        return 0;
    }
}

int kq_wbevent_entry(kq_twbwindow *w, int *x, int *y, bool dynamic)
{
    // A dialog whose window could not be made ends as if it were closed.
    if (ptr_twinbox.logo == nullptr || w == nullptr)
        return -1;
    int sx = 0, sy = 0;
    const int r = kq_wbevent_test(w, x != nullptr ? x : &sx, y != nullptr ? y : &sy, dynamic);
    return r;
}

} // namespace

// Does not return until a press has been dealt with; it keeps the display running while it waits.
int kq_winbox_windowtest(kq_twbwindow *window, int *x, int *y)
{
    return kq_wbevent_entry(window, x, y, false);
}

// Returns at once when there is no fresh press, after moving a held scroller thumb; meant to be
// called once per frame by a loop that does its own displaying.
int kq_winbox_windowtestdynamic(kq_twbwindow *window, int *x, int *y)
{
    return kq_wbevent_entry(window, x, y, true);
}
