// In-game menus: the records, the per-frame walk of the current menu by
// actions and game cursor, and its drawing in the renderer's screen space.
#include "kq_menu.h"

#include <cstring>

#include "kq_cursor.h"
#include "kq_driver.h"
#include "kq_font.h"
#include "kq_host.h"
#include "kq_input.h"
#include "kq_localizer.h"
#include "kq_mem.h"
#include "kq_menu_bind.h"
#include "kq_overlay.h"
#include "kq_render.h"
#include "kq_sound.h"
#include "kq_str.h"
#include "kq_tolvenar.h"
#include "kq_unicode.h"
#include "kq_xarray.h"

// Null until kq_menu_install and again after kq_menu_uninstall. The public functions test it
// first, so calls made outside that span do nothing or give 0 or null.
kq_tglobalmenu *ptr_tglobalmenu = nullptr;

namespace {

// These five are positions both in a menu's input list and in the global key states, so their
// order must match the arguments of kq_menu_setinput.
constexpr int keyprevious = 0;
constexpr int keynext = 1;
constexpr int keydecrease = 2;
constexpr int keyincrease = 3;
constexpr int keyactivate = 4;
constexpr int defaultinput[kq_menu_nbinput] = {0, 1, 6, 7, 12, 13};
// Phase given to the cursor bar by a move. It is the bright end of the pulse: 512 >> 1 is 256, and
// 511 - 256 gives 255, so a newly chosen row lights up at once.
constexpr int movephase = 512;
// The phase the bar must pass before a cursor beyond the rows steps one entry further: 640 - 512
// leaves at least 128 timer units between two steps.
constexpr int scrollphase = 640;
constexpr int gourtrans = 8;
constexpr int gouradd = 9;

int nbentry(const kq_tmenu *m)
{
    return m != nullptr ? kq_xarray_getnbcell(m->entries) : 0;
}

// The way in for the functions that take an entry index. They test the result for null, which also
// covers a null menu and a module that is not installed.
kq_tmenuentry *entry(kq_tmenu *m, int index)
{
    if (ptr_tglobalmenu == nullptr || m == nullptr)
        return nullptr;
    return static_cast<kq_tmenuentry *>(kq_xarray_getcell(m->entries, index, 0));
}

// Lets a menu through only while the module is installed, so a handle kept past kq_menu_uninstall
// is refused before its freed record is read.
kq_tmenu *menu(kq_tmenu *m)
{
    return ptr_tglobalmenu != nullptr ? m : nullptr;
}

void play(const char *name)
{
    // An empty name means silence, which is what a new menu has for both its sounds.
    if (name[0] != 0)
        kq_sound_play2d(name, 255, 256, 0, 0);
}

// Frees from the inside out: the entries hold the only pointers to their value lists, and the
// record holds the pointer to the entries. Links from other menus are left as they are, so
// kq_menu_free calls unlink first.
void releasemenu(kq_tmenu *m)
{
    const int n = nbentry(m);
    for (int i = 0; i < n; i++)
        kq_xarray_free(static_cast<kq_tmenuentry *>(kq_xarray_getcell(m->entries, i, 0))->valuelist);
    kq_xarray_free(m->entries);
    kq_xarray_deletecurrentcell(ptr_tglobalmenu->menus, m);
}

// Every pointer to a menu about to go: the current menu, the doors that
// open it (plain choices then) and the parent links of its submenus.
void unlink(kq_tmenu *gone)
{
    kq_tglobalmenu *g = ptr_tglobalmenu;
    if (g->current == gone)
        g->current = nullptr;
    for (void *c = kq_xarray_getcellfirst(g->menus, 0); c != nullptr; c = kq_xarray_getnextcell(g->menus, c)) {
        auto *m = static_cast<kq_tmenu *>(c);
        if (m->parentmenu == gone)
            m->parentmenu = nullptr;
        const int n = nbentry(m);
        for (int i = 0; i < n; i++) {
            auto *e = static_cast<kq_tmenuentry *>(kq_xarray_getcell(m->entries, i, 0));
            if (e->submenu == gone) {
                e->submenu = nullptr;
                // As a choice the entry still reports itself in activated when fired; a submenu
                // entry without a menu would open nothing.
                e->type = kq_menu_choice;
            }
        }
    }
}

// Moves the window of visible rows by the least that brings the current entry into it. With 6 rows
// from entry 0, going to entry 6 makes 6 the first value that fails the test, and the window
// starts at 6 - 6 + 1 = 1, showing 1 to 6. Going back to entry 0 starts it at 0 again.
void scroll(kq_tmenu *m)
{
    if (m->current - m->firstvisible >= m->visiblerows)
        m->firstvisible = m->current - m->visiblerows + 1;
    if (m->current < m->firstvisible)
        m->firstvisible = m->current;
}

// The current entry set, the phase reset and the move sound played when
// it changes.
void select(kq_tmenu *m, int index)
{
    // Leaving the phase alone here matters to walkcursor, which selects the end row again on each
    // call: a reset would keep the phase from ever passing scrollphase.
    if (m->current == index)
        return;
    m->current = index;
    ptr_tglobalmenu->phase = movephase;
    play(m->movesound);
}

// The rows under the game cursor's y: the row it rests on, or past the
// ends the first or last visible row, one entry further once the phase has
// run on since the last change.
void walkcursor(kq_tmenu *m, float y)
{
    kq_tglobalmenu *g = ptr_tglobalmenu;
    const int count = nbentry(m);
    // Without an entry font the height is 0 and no row can contain the cursor; only the cases past
    // the ends still select.
    const float h = m->entryfont != nullptr ? kq_font_getscreensizey(m->entryfont) : 0.0f;
    float top = m->entryy;
    // The tops are computed as in kq_menu_display, so a change to the row layout has to be made in
    // both. A cursor in the gap between two rows selects nothing and the current entry stays.
    for (int i = 0; i < m->visiblerows && m->firstvisible + i < count; i++, top += m->entryspacing) {
        const int index = m->firstvisible + i;
        if (i == 0 && y < top) {
            select(m, m->firstvisible);
            // When the select above changed the entry, the phase is back at 512 and this test
            // fails, so one call moves either to the edge row or one step beyond it. With entry 4
            // first and already current, a phase of 700 goes to entry 3; the caller's scroll then
            // brings that row into view.
            if (g->phase > scrollphase && m->current > 0)
                select(m, m->current - 1);
            return;
        }
        if (y >= top && y < top + h) {
            select(m, index);
            return;
        }
        // The last row is the end of the window or the end of the entries, whichever comes first,
        // so a short menu reacts below its last entry too.
        if ((i == m->visiblerows - 1 || index == count - 1) && y >= top + h) {
            select(m, index);
            if (g->phase > scrollphase && m->current + 1 < count)
                select(m, m->current + 1);
            return;
        }
    }
}

// Steps the value forward and marks the entry as activated. Choices and submenus have no value to
// step but are still marked; an unknown type changes nothing.
void increase(kq_tmenu *m, kq_tmenuentry *e)
{
    switch (e->type) {
    case kq_menu_choice:
    case kq_menu_submenu:
        break;
    case kq_menu_switch:
        e->value ^= 1;
        break;
    case kq_menu_slider:
        e->value += 10;
        // Wraps past the top: 90 goes to 100, then 110 becomes 0.
        if (e->value > 100)
            e->value = 0;
        break;
    case kq_menu_list:
        e->value += 1;
        // Wraps after the last item. For an empty list any step up from 0 also lands here and
        // gives 0.
        if (e->value >= kq_xarray_getnbcell(e->valuelist))
            e->value = 0;
        break;
    default:
        return;
    }
    m->activated = m->current;
}

// The mirror of increase, with the same marking of the entry.
void decrease(kq_tmenu *m, kq_tmenuentry *e)
{
    switch (e->type) {
    case kq_menu_choice:
    case kq_menu_submenu:
        break;
    case kq_menu_switch:
        e->value ^= 1;
        break;
    case kq_menu_slider:
        e->value -= 10;
        // 10 goes to 0, then -10 becomes 100.
        if (e->value < 0)
            e->value = 100;
        break;
    case kq_menu_list:
        e->value -= 1;
        // Wraps to the last item: with 3 items, 0 goes to -1 and then 2. An empty list would give
        // -1, so it is held at 0.
        if (e->value < 0)
            e->value = kq_xarray_getnbcell(e->valuelist) - 1 < 0 ? 0 : kq_xarray_getnbcell(e->valuelist) - 1;
        break;
    default:
        return;
    }
    m->activated = m->current;
}

// The value column's text; types above the submenu show nothing, and a
// list value outside its items too.
void valuetext(const kq_tmenuentry *e, uint16_t *text)
{
    // Ends the text first, so the cases that write nothing below leave an empty string, which
    // print skips. The buffer must hold kq_menu_textsize units.
    text[0] = 0;
    if (e->type == kq_menu_switch || e->type == kq_menu_slider) {
        kq_unicode_inttodec(text, e->value);
    } else if (e->type == kq_menu_list && e->value >= 0 && e->value < kq_xarray_getnbcell(e->valuelist)) {
        // The items of a list are indexes into the localizer's table, not texts, so the table must
        // be loaded for them to show.
        kq_overlay_copytext(text, kq_localizer_getunicode(kq_xarray_getcellint(e->valuelist, e->value, 0)),
                            kq_menu_textsize);
    }
}

void print(kq_tfont *font, const uint16_t *text, float x, float y, int grey, int width, int align)
{
    // A title or item whose index is outside the localizer's table comes here as null and is
    // simply not drawn.
    if (font != nullptr && text != nullptr && text[0] != 0)
        kq_font_unicodeprintwrap(font, text, x, y, 255, grey, grey, grey, width, align);
}

// Draws the glowing bar over the current row and moves its phase on. This is the only place where
// the phase advances, so the delay in walkcursor runs only while the current row is being drawn.
void cursorbar(const kq_tmenu *m, float top, float depth)
{
    kq_tglobalmenu *g = ptr_tglobalmenu;
    // The mask keeps the phase in 0 to 1023, so one full pulse takes 1024 timer units.
    g->phase = (g->phase + kq_driver_gettimer()) & 1023;
    const int v = (g->phase >> 1) & 511;
    // A triangle wave: phase 0 gives 0, 510 gives 255, 512 still 255, and 1023 gives 511 - 511 =
    // 0.
    const float b = static_cast<float>(v <= 255 ? v : 511 - v);
    const float f = b * 0.5f;
    kq_render_shader(0, 0, 255, 255, 255, 255, gouradd);
    const float y = top + m->cursory, w = m->cursorhalfwidth, h = m->cursorhalfheight;
    const int white[3] = {255, 255, 255};
    // One brightness per corner, in the order of the quads' points. The outer edges are 0, the
    // middle of the bar has the full value, and its top and bottom centre have half, so the glow
    // fades out from the centre.
    const float upper[4] = {0.0f, f, b, 0.0f};
    const float lower[4] = {0.0f, b, f, 0.0f};
    // Four quads meet at x 128, the middle of the 256-wide screen space, and at y + h. The
    // right-hand ones list their points from the outside in like the left-hand ones, so that both
    // sides can share the same brightness arrays.
    const float q1[4][2] = {{128 - w, y}, {128, y}, {128, y + h}, {128 - w, y + h}};
    const float q2[4][2] = {{128 + w, y}, {128, y}, {128, y + h}, {128 + w, y + h}};
    const float q3[4][2] = {{128 - w, y + h}, {128, y + h}, {128, y + 2 * h}, {128 - w, y + 2 * h}};
    const float q4[4][2] = {{128 + w, y + h}, {128, y + h}, {128, y + 2 * h}, {128 + w, y + 2 * h}};
    kq_overlay_quad(q1, upper, depth, white);
    kq_overlay_quad(q2, upper, depth, white);
    kq_overlay_quad(q3, lower, depth, white);
    kq_overlay_quad(q4, lower, depth, white);
}

void background(const kq_tmenu *m)
{
    const int *bc = m->backgroundcolor;
    // Material -1 means no texture: the gradient is drawn for the gourtrans mode alone, and other
    // modes draw nothing. A new menu has -1 and mode 0, so it has no background until one is set.
    if (m->backgroundmaterial == -1) {
        if (m->backgroundrender == gourtrans)
            kq_overlay_gradient(m->backgrounddepth, bc[0], bc + 1);
        return;
    }
    if (m->backgroundrender == 0)
        return;
    kq_render_shader(0, m->backgroundmaterial, bc[0], bc[1], bc[2], bc[3], m->backgroundrender);
    // Centred at 128 with a size of 256, the sprite covers the whole screen space.
    kq_render_sprite(128.0f, 128.0f, m->backgrounddepth, 256.0f, 256.0f);
}

// Runs during static initialization and offers the script import under the name "menu". The comma
// expression only gives the constant a value to hold; nothing reads it.
[[maybe_unused]] const bool kq_menu_lent = (kq_tolvenar_lendimport("menu", kq_menu_ginstall), true);

} // namespace

kq_tglobalmenu *kq_menu_install()
{
    // A second call returns the module as it stands, with its menus and current menu kept.
    if (ptr_tglobalmenu != nullptr)
        return ptr_tglobalmenu;
    auto *g = static_cast<kq_tglobalmenu *>(kq_mem_clearalloc(sizeof(kq_tglobalmenu)));
    g->menus = kq_xarray_newfreelist(sizeof(kq_tmenu));
    g->inputmode = 0;
    ptr_tglobalmenu = g;
    return g;
}

void kq_menu_uninstall()
{
    kq_tglobalmenu *g = ptr_tglobalmenu;
    if (g == nullptr)
        return;
    // Releasing a menu removes it from the list, so the first cell is a new one each time until
    // none is left. References are ignored and parent callbacks are not called. The global pointer
    // has to stay set until the loop ends, as releasemenu takes the list from it.
    while (void *c = kq_xarray_getcellfirst(g->menus, 0))
        releasemenu(static_cast<kq_tmenu *>(c));
    kq_xarray_free(g->menus);
    kq_mem_dealloc(g);
    ptr_tglobalmenu = nullptr;
}

int kq_menu_getinputmode()
{
    return ptr_tglobalmenu != nullptr ? ptr_tglobalmenu->inputmode : 0;
}

void kq_menu_setinputmode(int mode)
{
    if (ptr_tglobalmenu != nullptr)
        ptr_tglobalmenu->inputmode = mode;
}

kq_tmenu *kq_menu_getcurrentmenu()
{
    return ptr_tglobalmenu != nullptr ? ptr_tglobalmenu->current : nullptr;
}

// Makes a menu current, or none for null. The parameter hides the helper menu(), hence the direct
// test. Unlike a submenu door in kq_menu_manage, this keeps the menu's own current entry.
void kq_menu_setcurrentmenu(kq_tmenu *menu)
{
    if (ptr_tglobalmenu == nullptr)
        return;
    ptr_tglobalmenu->current = menu;
    if (menu != nullptr)
        play(menu->movesound);
}

void kq_menu_manage()
{
    kq_tglobalmenu *g = ptr_tglobalmenu;
    kq_tmenu *m = g != nullptr ? g->current : nullptr;
    if (m == nullptr)
        return;
    // Cleared at the start of each call, so an activation can be read only until the next one.
    m->activated = -1;
    const int count = nbentry(m);
    // Guards the entry access further down: an empty menu, or a current index left past the end by
    // kq_menu_deleteentry, stops here.
    if (m->current < 0 || m->current >= count)
        return;
    // All the key states advance once, before any is tested, since a key may be tested several
    // times below.
    for (int k = 0; k < kq_menu_nbkey; k++)
        g->state[k] = kq_overlay_nextstate(g->state[k], kq_input_getkeyvalue(m->input[k]));
    auto fires = [g](int key) { return kq_overlay_fires(g->inputmode, g->state[key]) != 0; };

    if (fires(keynext)) {
        g->phase = movephase;
        // The list does not wrap round: on the last of 6 entries, 5 becomes 6 and is put back to
        // 5, with the limit sound.
        if (++m->current >= count) {
            m->current = count - 1;
            play(m->limitsound);
        } else {
            play(m->movesound);
        }
    }
    if (fires(keyprevious)) {
        g->phase = movephase;
        if (--m->current < 0) {
            m->current = 0;
            play(m->limitsound);
        } else {
            play(m->movesound);
        }
    }
    // Must come before the cursor is looked at, because walkcursor maps y to entries through
    // firstvisible.
    scroll(m);

    if (kq_cursor_isenabled() != 0) {
        const int c = kq_cursor_getcurrent();
        const int x = static_cast<int>(kq_cursor_getposx(c));
        const int y = static_cast<int>(kq_cursor_getposy(c));
        // The cursor counts only when its whole-number position has changed. A mouse at rest would
        // otherwise pull the selection back to its row after each key press.
        if (x != g->lastcursorx || y != g->lastcursory) {
            g->lastcursorx = x;
            g->lastcursory = y;
            walkcursor(m, static_cast<float>(y));
            scroll(m);
        }
    }

    kq_tmenuentry *e = entry(m, m->current);
    // Activate steps the value like increase does, so one key is enough to go through a switch,
    // slider or list.
    if ((fires(keyactivate) || fires(keyincrease)) && e->enabled != 0) {
        play(m->movesound);
        increase(m, e);
    }
    if (fires(keydecrease) && e->enabled != 0) {
        play(m->movesound);
        decrease(m, e);
    }
    if (fires(keyactivate) && e->enabled != 0) {
        play(m->movesound);
        // Depends on the types from choice to list having consecutive values.
        if (e->type >= kq_menu_choice && e->type <= kq_menu_list) {
            m->activated = m->current;
        } else if (e->type == kq_menu_submenu && e->submenu != nullptr) {
            // A door without its menu keeps the current one.
            g->current = e->submenu;
            // The opened menu starts at its first entry. Its firstvisible may still be further
            // down; the scroll in the next kq_menu_manage brings it back. The menu left behind
            // keeps its own position.
            e->submenu->current = 0;
            e->submenu->activated = -1;
        }
    }
}

void kq_menu_display()
{
    kq_tglobalmenu *g = ptr_tglobalmenu;
    kq_tmenu *m = g != nullptr ? g->current : nullptr;
    if (m == nullptr)
        return;
    const float depth = kq_driver_getznearlimit();
    print(m->titlefont, kq_localizer_getunicode(m->titleid), m->titlex, m->titley, 255, m->titlewidth,
          m->titlealign);
    const int count = nbentry(m);
    float top = m->entryy;
    uint16_t text[kq_menu_textsize];
    for (int i = 0; i < m->visiblerows && m->firstvisible + i < count; i++, top += m->entryspacing) {
        const int index = m->firstvisible + i;
        const kq_tmenuentry *e = entry(m, index);
        const bool current = index == m->current;
        // The name shows whether the row is current but not whether it is enabled; only the grey
        // of the value tells that.
        print(m->entryfont, e->text, m->entryx, top, current ? 255 : 128, m->entrywidth, m->entryalign);
        // The test applies to all types, so a switch or slider shows its number only when its list
        // has an item too.
        if (kq_xarray_getnbcell(e->valuelist) > 0) {
            valuetext(e, text);
            const int grey = e->enabled != 0 ? (current ? 255 : 192) : (current ? 96 : 64);
            print(m->entryfont, text, m->valuex, top, grey, m->entrywidth, m->valuealign);
        }
        if (current)
            cursorbar(m, top, depth);
    }
    if (m->animrender != 0) {
        // The clock moves only while the bands are drawn, so they go on from where they stopped
        // when animrender is set again.
        g->animclock += kq_driver_gettimer();
        // Cell 0 of the colour is the alpha and goes to the shader; the red, green and blue from
        // cell 1 go to the bands.
        kq_render_shader(0, 0, m->animcolor[0], 255, 255, 255, m->animrender);
        kq_overlay_bands(m->animy, m->animdepth, m->animcolor + 1, g->animclock);
    }
    background(m);
}

kq_tmenu *kq_menu_new()
{
    if (ptr_tglobalmenu == nullptr)
        return nullptr;
    auto *m = static_cast<kq_tmenu *>(kq_xarray_insertcellend(ptr_tglobalmenu->menus));
    // The zeros count as settings too: no references, no links, silent sounds, no fonts, and no
    // background or animation drawn.
    std::memset(m, 0, sizeof *m);
    std::memcpy(m->input, defaultinput, sizeof defaultinput);
    // The bar is centred at 128, so it reaches from 16 to 240 and is 10 high.
    m->cursorhalfwidth = 112.0f;
    m->cursorhalfheight = 5.0f;
    m->backgroundmaterial = -1;
    m->backgrounddepth = kq_driver_getznearlimit();
    m->animdepth = kq_driver_getznearlimit();
    m->titlex = 128.0f;
    m->titley = 5.0f;
    m->titlealign = 1;
    m->titlewidth = 512;
    m->entryx = 10.0f;
    m->entryy = 10.0f;
    m->entrywidth = 512;
    m->entryspacing = 8.0f;
    m->visiblerows = 6;
    m->activated = -1;
    m->entries = kq_xarray_newarray(sizeof(kq_tmenuentry));
    return m;
}

void kq_menu_free(kq_tmenu *menu)
{
    // The count starts at 0 for the first owner, so it must drop below 0. After one kq_menu_addref
    // the first call goes from 1 to 0 and keeps the menu; the second reaches -1 and frees it.
    if (ptr_tglobalmenu == nullptr || menu == nullptr || --menu->ref >= 0)
        return;
    // Called while the menu is still whole and linked. Submenus are not freed with it, they only
    // lose their parent link.
    if (menu->parentvalue != nullptr && menu->parentcallback != nullptr)
        menu->parentcallback(menu->parentvalue);
    unlink(menu);
    releasemenu(menu);
}

void kq_menu_addref(kq_tmenu *m)
{
    if (menu(m) != nullptr)
        m->ref++;
}

int kq_menu_getref(kq_tmenu *m)
{
    return menu(m) != nullptr ? m->ref : 0;
}

void *kq_menu_getparentclass(kq_tmenu *m)
{
    return menu(m) != nullptr ? m->parentvalue : nullptr;
}

// The callback gets value when the last reference goes; with either of the two null, nothing is
// called.
void kq_menu_setparentclass(kq_tmenu *m, void *value, kq_tparentcallback callback)
{
    if (menu(m) == nullptr)
        return;
    m->parentvalue = value;
    m->parentcallback = callback;
}

void kq_menu_setname(kq_tmenu *m, int titleid)
{
    // An index into the localizer's table, looked up at each display, so a changed text shows at
    // the next frame.
    if (menu(m) != nullptr)
        m->titleid = titleid;
}

void kq_menu_setfont(kq_tmenu *m, kq_tfont *first, kq_tfont *entryfont, kq_tfont *title, int value)
{
    if (menu(m) == nullptr)
        return;
    m->firstfont = first;
    // Also sets the height of the rows that the game cursor can hit.
    m->entryfont = entryfont;
    m->titlefont = title;
    m->fontvalue = value;
}

void kq_menu_setinput(kq_tmenu *m, int previous, int next, int decrease, int increase, int activate, int sixth)
{
    if (menu(m) == nullptr)
        return;
    const int input[kq_menu_nbinput] = {previous, next, decrease, increase, activate, sixth};
    std::memcpy(m->input, input, sizeof input);
}

void kq_menu_setcursor(kq_tmenu *m, float y, float width, float height)
{
    if (menu(m) == nullptr)
        return;
    m->cursory = y;
    // Takes the full size and keeps halves, since the bar is drawn outwards from its middle; y is
    // added to the top of the current row.
    m->cursorhalfwidth = width * 0.5f;
    m->cursorhalfheight = height * 0.5f;
}

void kq_menu_setsound(kq_tmenu *m, const char *move, const char *limit)
{
    if (menu(m) == nullptr)
        return;
    // Null becomes the empty name, which play treats as silence.
    kq_str_copysize(m->movesound, move != nullptr ? move : "", kq_menu_namesize);
    kq_str_copysize(m->limitsound, limit != nullptr ? limit : "", kq_menu_namesize);
}

void kq_menu_setbackground(kq_tmenu *m, int material, int render, int a, int r, int g, int b, float depth)
{
    if (menu(m) == nullptr)
        return;
    m->backgroundmaterial = material;
    m->backgroundrender = render;
    kq_overlay_setcolor(m->backgroundcolor, a, r, g, b);
    m->backgrounddepth = depth;
}

void kq_menu_setanim(kq_tmenu *m, float y, int render, int a, int r, int g, int b, float depth)
{
    if (menu(m) == nullptr)
        return;
    m->animy = y;
    m->animrender = render;
    kq_overlay_setcolor(m->animcolor, a, r, g, b);
    m->animdepth = depth;
}

void kq_menu_setnameformat(kq_tmenu *m, float x, float y, int align, int width)
{
    if (menu(m) == nullptr)
        return;
    m->titlex = x;
    m->titley = y;
    m->titlealign = align;
    m->titlewidth = width;
}

void kq_menu_setentryformat(kq_tmenu *m, float x, float y, int align, int width, float spacing, int rows)
{
    if (menu(m) == nullptr)
        return;
    m->entryx = x;
    m->entryy = y;
    m->entryalign = align;
    m->entrywidth = width;
    m->entryspacing = spacing;
    // The size of the window shared by scroll, walkcursor and kq_menu_display.
    m->visiblerows = rows;
}

void kq_menu_setentrylistformat(kq_tmenu *m, float x, int align)
{
    if (menu(m) == nullptr)
        return;
    // The value column has its own x and alignment but shares the entries' width.
    m->valuex = x;
    m->valuealign = align;
}

int kq_menu_getcurrententry(kq_tmenu *m)
{
    return menu(m) != nullptr ? m->current : 0;
}

int kq_menu_getactivatedentry(kq_tmenu *m)
{
    // -1 means that nothing was activated; 0 is the first entry, but also the answer for a refused
    // menu.
    return menu(m) != nullptr ? m->activated : 0;
}

int kq_menu_insertentry(kq_tmenu *m)
{
    if (menu(m) == nullptr)
        return 0;
    auto *e = static_cast<kq_tmenuentry *>(kq_xarray_insertcellend(m->entries));
    std::memset(e, 0, sizeof *e);
    e->enabled = 1;
    // Cells of 4 bytes, one int item each. The entry owns the list, which is freed with it.
    e->valuelist = kq_xarray_newarray(4);
    // A new entry puts the selection back on the first one, so add entries before setting up a
    // position.
    m->current = 0;
    m->activated = -1;
    return nbentry(m) - 1;
}

void kq_menu_deleteentry(kq_tmenu *m, int index)
{
    kq_tmenuentry *e = entry(m, index);
    if (e == nullptr)
        return;
    // The cell holds the only pointer to its list, so the list goes first.
    kq_xarray_free(e->valuelist);
    kq_xarray_deletecell(m->entries, index);
}

uint16_t *kq_menu_getentryname(kq_tmenu *m, int index)
{
    kq_tmenuentry *e = entry(m, index);
    return e != nullptr ? e->text : nullptr;
}

void kq_menu_setentryname(kq_tmenu *m, int index, const uint16_t *text)
{
    kq_tmenuentry *e = entry(m, index);
    if (e == nullptr || text == nullptr)
        return;
    kq_overlay_copytext(e->text, text, kq_menu_textsize);
}

void kq_menu_enableentry(kq_tmenu *m, int index)
{
    if (kq_tmenuentry *e = entry(m, index))
        e->enabled = 1;
}

void kq_menu_disableentry(kq_tmenu *m, int index)
{
    // A disabled entry can still be selected, but the keys neither change nor activate it.
    if (kq_tmenuentry *e = entry(m, index))
        e->enabled = 0;
}

int kq_menu_isentryenabled(kq_tmenu *m, int index)
{
    const kq_tmenuentry *e = entry(m, index);
    return e != nullptr ? e->enabled : 0;
}

int kq_menu_getentrytype(kq_tmenu *m, int index)
{
    const kq_tmenuentry *e = entry(m, index);
    return e != nullptr ? e->type : 0;
}

void kq_menu_setentrytype(kq_tmenu *m, int index, int type)
{
    if (kq_tmenuentry *e = entry(m, index))
        e->type = type;
}

int kq_menu_getentryvalue(kq_tmenu *m, int index)
{
    const kq_tmenuentry *e = entry(m, index);
    return e != nullptr ? e->value : 0;
}

void kq_menu_setentryvalue(kq_tmenu *m, int index, int value)
{
    // The value is stored without a range check. A list value outside its items shows as an empty
    // text until a key step brings it back in range.
    if (kq_tmenuentry *e = entry(m, index))
        e->value = value;
}

kq_tmenu *kq_menu_getentrysubmenu(kq_tmenu *m, int index)
{
    const kq_tmenuentry *e = entry(m, index);
    return e != nullptr ? e->submenu : nullptr;
}

kq_tmenuentry *kq_menu_setentrysubmenu(kq_tmenu *m, int index, kq_tmenu *submenu)
{
    kq_tmenuentry *e = entry(m, index);
    if (e == nullptr)
        return nullptr;
    // Starts as a plain choice, so a null submenu turns a door back into one. The old submenu's
    // parent link is cleared before the new one is set, which keeps the link right when the same
    // submenu is given again.
    e->type = kq_menu_choice;
    if (e->submenu != nullptr)
        e->submenu->parentmenu = nullptr;
    e->submenu = submenu;
    if (submenu != nullptr) {
        e->type = kq_menu_submenu;
        submenu->parentmenu = m;
    }
    return e;
}

int kq_menu_insertentrylist(kq_tmenu *m, int index, int item)
{
    kq_tmenuentry *e = entry(m, index);
    if (e == nullptr)
        return 0;
    kq_xarray_insertcellend(e->valuelist);
    const int last = kq_xarray_getnbcell(e->valuelist) - 1;
    // The item is a localizer index, as valuetext reads it. The position returned is the value
    // that selects it.
    kq_xarray_setcellint(e->valuelist, last, 0, item);
    return last;
}

void kq_menu_deleteentrylist(kq_tmenu *m, int index, int item)
{
    kq_tmenuentry *e = entry(m, index);
    // Bounds are checked here, and the entry's value is not adjusted to the shorter list.
    if (e != nullptr && item >= 0 && item < kq_xarray_getnbcell(e->valuelist))
        kq_xarray_deletecell(e->valuelist, item);
}

void kq_menu_deleteallentrylist(kq_tmenu *m, int index)
{
    if (kq_tmenuentry *e = entry(m, index))
        kq_xarray_deleteall(e->valuelist);
}

int kq_menu_getnbentrylist(kq_tmenu *m, int index)
{
    const kq_tmenuentry *e = entry(m, index);
    return e != nullptr ? kq_xarray_getnbcell(e->valuelist) : 0;
}

int kq_menu_getentrylist(kq_tmenu *m, int index, int item)
{
    kq_tmenuentry *e = entry(m, index);
    // 0 for a refused item looks the same as localizer index 0; kq_menu_getnbentrylist gives the
    // valid range.
    if (e == nullptr || item < 0 || item >= kq_xarray_getnbcell(e->valuelist))
        return 0;
    return kq_xarray_getcellint(e->valuelist, item, 0);
}

void kq_menu_setentrylist(kq_tmenu *m, int index, int item, int value)
{
    kq_tmenuentry *e = entry(m, index);
    if (e != nullptr && item >= 0 && item < kq_xarray_getnbcell(e->valuelist))
        kq_xarray_setcellint(e->valuelist, item, 0, value);
}
