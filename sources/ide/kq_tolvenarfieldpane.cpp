// The right pane's first mode: the property sheet of one object of the open
// level, edited beside the 3D view, chosen from a drop list of the objects
// that have one.
#include "kq_tolvenar.h"

#include <cstdio>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_bitmap.h"
#include "kq_eventbox.h"
#include "kq_field.h"
#include "kq_fieldwindow.h"
#include "kq_light.h"
#include "kq_model.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_tolvenar_local.h"
#include "kq_winbox.h"
#include "kq_winboxmenu.h"
#include "kq_winboxwindow.h"
#include "kq_xarray.h"

namespace {

// Shows the property sheet of one level object in a window at the right edge of the screen and
// lets the user switch objects from a pop-up. A pass handles the sheet's controls first, then the
// chooser, then keeps a dragged window within reach. Choosing an object tears the window down and
// builds a new one, so a window pointer taken before a choice is stale after it. The shared state
// holds the window, the shown sheet with one counted reference, the control array and the title.
// The chooser and the lookup number the objects by the same walk, which ties a menu number to its
// sheet.
constexpr int kq_tolvenar_fieldtop = 45;  // the band below the menu bar and the strip
constexpr int kq_tolvenar_fieldheld = 61; // 16 pixels of a dragged pane stay below the band
constexpr int kq_tolvenar_fieldkeys = 35; // the sheet's controls start on this unit line

// Zero means that no editor has lent its margins or that it reserves nothing on the right; both
// callers then do without the pane.
int kq_tolvenar_rightwidth()
{
    int top = 0, bottom = 0, left = 0, right = 0;
    kq_tolvenar_geteditormargins(&top, &bottom, &left, &right);
    return right;
}

// Gives back what the last sheet left behind: the control array first, then the reference taken
// when the sheet was shown. Both pointers end null, so a second call does nothing.
void kq_tolvenar_releasefield()
{
    kq_ttolvenar &t = ptr_ttolvenar;
    if (t.fieldcontrols != nullptr)
        kq_xarray_free(static_cast<kq_txarray *>(t.fieldcontrols));
    t.fieldcontrols = nullptr;
    if (t.shownfield != nullptr)
        kq_field_free(t.shownfield);
    t.shownfield = nullptr;
}

// An entry of the chooser: its sheet and its text, the name and the kind.
struct kq_ttolvenarfieldentry {
    kq_tfield *sheet;
    char text[kq_str_size];
};

void kq_tolvenar_entrytext(kq_ttolvenarfieldentry &e, kq_tfield *sheet, const char *name, const char *kind)
{
    // The sheet pointer is borrowed, with no reference taken here. A long name is cut to the
    // buffer, and a null name leaves just the kind, as in "(light)".
    e.sheet = sheet;
    std::snprintf(e.text, sizeof e.text, "%s%s", name != nullptr ? name : "", kind);
}

// The object entry n (from 0) among those with a sheet, in the chooser's
// order; false past the last. With one walk the menu and the choice agree.
bool kq_tolvenar_fieldobject(kq_tbase *base, int n, kq_ttolvenarfieldentry *e)
{
    // The test on the sheet comes before n--, so objects without one use up no number. With models
    // A (no sheet) and B (sheet) and an actor C (sheet), n = 0 gives B and n = 1 gives C, because
    // the count runs on from one kind to the next.
    for (int i = 0; i < kq_base_getnbmodel(base); i++) {
        kq_tmodel *m = kq_base_getindexedmodel(base, i);
        if (kq_model_getfield(m) != nullptr && n-- == 0)
            return kq_tolvenar_entrytext(*e, kq_model_getfield(m), kq_model_getname(m), "(model)"), true;
    }
    for (int i = 0; i < kq_base_getnbactor(base); i++) {
        kq_tactor *a = kq_base_getindexedactor(base, i);
        if (kq_actor_getfield(a) != nullptr && n-- == 0)
            return kq_tolvenar_entrytext(*e, kq_actor_getfield(a), kq_actor_getname(a), "(actor)"), true;
    }
    for (int i = 0; i < kq_base_getnblight(base); i++) {
        kq_tlight *l = kq_base_getindexedlight(base, i);
        if (kq_light_getfield(l) != nullptr && n-- == 0)
            return kq_tolvenar_entrytext(*e, kq_light_getfield(l), kq_light_getname(l), "(light)"), true;
    }
    for (int i = 0; i < kq_base_getnbbundle(base); i++)
        if (kq_base_getbundlefield(base, i) != nullptr && n-- == 0)
            return kq_tolvenar_entrytext(*e, kq_base_getbundlefield(base, i), kq_base_getbundlename(base, i),
                                         "(bundle)"),
                   true;
    for (int i = 0; i < kq_base_getnbeventbox(base); i++) {
        kq_teventbox *b = kq_base_getindexedeventbox(base, i);
        if (kq_eventbox_getfield(b) != nullptr && n-- == 0)
            return kq_tolvenar_entrytext(*e, kq_eventbox_getfield(b), kq_eventbox_getname(b), "(eventbox)"), true;
    }
    return false;
}

// The chooser's pop-up below the drop list: the entry chosen, from 1; 0 for none.
int kq_tolvenar_rollfields(kq_twbwindow *win, kq_tbase *base)
{
    kq_twinboxmenu *set = kq_winbox_createmenu();
    const char *menu = "Submenu";
    // The order of adding fixes the numbers the caller decodes: 1 is "None", 2 the base, and 3
    // onwards the objects from n = 0. Without a base just "None" is offered.
    kq_winbox_addmenu(set, menu, "None");
    if (base != nullptr) {
        kq_ttolvenarfieldentry e;
        kq_tolvenar_entrytext(e, kq_base_getfield(base), kq_base_getname(base), "(base)");
        kq_winbox_addmenu(set, menu, e.text);
        for (int n = 0; kq_tolvenar_fieldobject(base, n, &e); n++)
            kq_winbox_addmenu(set, menu, e.text);
    }
    const int x = kq_winbox_windowgetrealposxressource(win, "Fields");
    // The list's top plus its height puts the pop-up directly under it.
    const int y = kq_winbox_windowgetrealposyressource(win, "Fields") + kq_winbox_windowgetsizeyressource(win, "Fields");
    const int chosen = kq_winbox_rollmenu(set, kq_winbox_getmenu(set, menu, ""), x, y);
    kq_winbox_freemenu(set);
    return chosen;
}

} // namespace

// Replaces the pane's content. A null title closes the pane, while a null field with a title
// builds a pane holding just the chooser.
int kq_tolvenar_setfieldproperty(kq_tfield *field, const char *title)
{
    kq_ttolvenar &t = ptr_ttolvenar;
    // The old controls and reference go before the window is killed and before any early return,
    // so no path keeps the previous sheet.
    kq_tolvenar_releasefield();
    const int r = kq_tolvenar_rightwidth();
    if (r == 0)
        return 0;
    if (t.rightwindow != nullptr)
        kq_winbox_windowkill(t.rightwindow);
    t.rightwindow = nullptr;
    if (title == nullptr)
        return 0;
    const int w = kq_screen_getsizex(), h = kq_screen_getsizey();
    const kq_twinboxcolor &c = ptr_twinbox.color[1];
    // Paints the strip from the band down to the bottom of the screen, since a short sheet's
    // window does not cover all of it.
    kq_screen_drawbox(w - r, kq_tolvenar_fieldtop, r, h - kq_tolvenar_fieldtop, c.a, c.r / 2, c.g / 2, c.b / 2, 0,
                      255, 255, 255, 255);
    // The height is that of the sheet plus the 35 unit lines above it, which hold the chooser and
    // the separating line.
    kq_tbitmap *bitmap =
        kq_winbox_windowcreatebitmap("Rightwindow", (r - 2) / 2,
                                     kq_field_windowcalculatesizey(field) + kq_tolvenar_fieldkeys, nullptr,
                                     kq_winbox_getcolor1(), kq_winbox_getcolor2(), kq_winbox_getcolor3());
    kq_twbwindow *win = bitmap != nullptr ? kq_winbox_windowcreate("Rightwindow", bitmap, nullptr,
                                                                   kq_wbwindow_flagnoheader | kq_wbwindow_flaglockposx,
                                                                   w - r, kq_tolvenar_fieldtop)
                                          : nullptr;
    if (win == nullptr) {
        // Without a window nobody else holds the bitmap, so it is freed here; on success it stays
        // with the window.
        if (bitmap != nullptr)
            kq_bitmap_free(bitmap);
        return 0;
    }
    t.rightwindow = win;
    kq_tolvenar_rightpanetop(win);
    kq_winbox_windowcreatedroplistressource(win, "Fields", "Fields", 2, 19, t.fieldpanetitle, 0);
    kq_winbox_windowcreatelineressource(win, "Line2", "", 2, 31, 87, 0);
    if (field != nullptr) {
        // This reference is the one the next release gives back; it keeps the sheet alive while
        // the controls edit it, even if its object is deleted.
        kq_field_addref(field);
        t.fieldcontrols = kq_field_windowcreate(field, win, kq_tolvenar_fieldkeys);
    }
    t.shownfield = field;
    kq_str_copy(t.fieldpanetitle, title);
    return 0;
}

void kq_tolvenar_managefieldproperty()
{
    kq_ttolvenar &t = ptr_ttolvenar;
    kq_twbwindow *win = t.rightwindow;
    if (kq_tolvenar_rightwidth() == 0 || win == nullptr)
        return;
    // Runs before the chooser because a choice frees this sheet and its controls.
    kq_field_windowmanage(t.shownfield, win, static_cast<kq_txarray *>(t.fieldcontrols));
    if (kq_winbox_windowtestressource(win, "fields") != 0) {
        kq_tbase *base = kq_tolvenar_geteditorbase();
        const int n = kq_tolvenar_rollfields(win, base);
        kq_ttolvenarfieldentry e;
        if (n == 1) {
            kq_tolvenar_setfieldproperty(nullptr, "");
        } else if (n == 2 && base != nullptr) {
            kq_tolvenar_entrytext(e, kq_base_getfield(base), kq_base_getname(base), "(base)");
            kq_tolvenar_setfieldproperty(e.sheet, e.text);
        } else if (n >= 3 && base != nullptr && kq_tolvenar_fieldobject(base, n - 3, &e)) {
            kq_tolvenar_setfieldproperty(e.sheet, e.text);
        }
        // A choice may have rebuilt the window, or failed to and left it null, so the pointer is
        // read again before the position checks.
        win = t.rightwindow;
        if (win == nullptr)
            return;
    }
    const int y = kq_winbox_windowgetposy(win), height = kq_winbox_windowgetsizey(win);
    // The window may move up to reveal a long sheet but not down from the band. At height 400 the
    // lowest y allowed is 61 - 400 = -339, which leaves its bottom edge at 61.
    if (y >= kq_tolvenar_fieldtop + 1)
        kq_winbox_windowsetpos(win, kq_winbox_windowgetposx(win), kq_tolvenar_fieldtop);
    else if (y < kq_tolvenar_fieldheld - height)
        kq_winbox_windowsetpos(win, kq_winbox_windowgetposx(win), kq_tolvenar_fieldheld - height);
}
