// The window editor's frame loop, its rebuilt window and its dialogs.
#include <cstring>
#include <iterator>
#include <utility>

#include "kq_bitmap.h"
#include "kq_drawmode.h"
#include "kq_file.h"
#include "kq_keyboard.h"
#include "kq_mem.h"
#include "kq_mouse.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_wbeditor.h"
#include "kq_winbox.h"
#include "kq_winboxdialog.h"
#include "kq_winboxfileselect.h"
#include "kq_winboxmenu.h"
#include "kq_winboxselect.h"
#include "kq_winboxwindow.h"

namespace {

constexpr int kq_wbeditor_opaque = 255;
constexpr int kq_wbeditor_escape = 27;
// Offset of the handle's last pixel: a handle of 8 pixels at 100 ends at 107.
constexpr int kq_wbeditor_handlelast = kq_wbeditor_handlesize - 1;

constexpr const char *kq_wbeditor_file = "File";
constexpr const char *kq_wbeditor_plugin = "Plugin";
// Items are recognised by their text in kq_wbeditor_mainmenu, so a wording changed here has to
// change there as well.
constexpr const char *kq_wbeditor_fileitems[] = {
    "New", "Load", "Save", "Save as", "Property", "Move all", "Test", "----------------", "Exit"};
constexpr const char *kq_wbeditor_pluginitems[] = {"Load", "Close", "Launch"};
constexpr const char *kq_wbeditor_ressourcemenu = "Resource";
// The position in this list is the operation: the enum below counts from 1 in the same order, and
// kq_wbeditor_frame passes the menu's result straight to kq_wbeditor_controlmenu.
constexpr const char *kq_wbeditor_ressourceitems[] = {"Create",        "Delete", "Select & delet", "Move",
                                                      "Select & move", "Copy",   "Select & copy",  "Property"};
enum {
    kq_wbeditor_opcreate = 1,
    kq_wbeditor_opdelete,
    kq_wbeditor_opselectdelete,
    kq_wbeditor_opmove,
    kq_wbeditor_opselectmove,
    kq_wbeditor_opcopy,
    kq_wbeditor_opselectcopy,
    kq_wbeditor_opproperty
};

// In the order of the field indexes. Each label is also the name of its input in the property
// dialog.
constexpr const char *kq_wbeditor_textlabel[kq_wbeditor_nbtext] = {
    "Name", "Text", "Bitmap", "Size x",  "Size y", "Min", "Max",   "Ptrmin", "Ptrmax",  "Mask",
    "Comp", "Long", "Char",   "Inertia", "Alpha",  "Red", "Green", "Blue",   "Shortcut"};
// The index of the chosen entry is what the dialog stores as text in the Long field.
constexpr const char *kq_wbeditor_custombuttons[] = {"Arrowup", "Arrowdown", "Arrowleft", "Arrowright"};

int kq_wbeditor_number(const kq_twbeditorressource &r, int field)
{
    return kq_str_dectoint(r.field[field]);
}

// One description's control in the edited window.
void kq_wbeditor_create(kq_twbwindow *w, const kq_twbeditorressource &r, char *text, int *value, int *alpha, int *red,
                        int *green, int *blue, int *sptrmin, int *sptrmax, int *slong, int *sinertia)
{
    // Name, text, position, sizes and limits come from the description, but the fields that hold
    // expressions for the generated source are not evaluated. The controls are bound to the cells
    // passed in, so controls of one kind share one value.
    const char *n = r.field[kq_wbeditor_name];
    const char *t = r.field[kq_wbeditor_text];
    const int x = r.posx, y = r.posy;
    const int s = kq_wbeditor_number(r, kq_wbeditor_shortcut);
    const int sx = kq_wbeditor_number(r, kq_wbeditor_sizex), sy = kq_wbeditor_number(r, kq_wbeditor_sizey);
    const int mn = kq_wbeditor_number(r, kq_wbeditor_min), mx = kq_wbeditor_number(r, kq_wbeditor_max);
    const int mask = kq_wbeditor_number(r, kq_wbeditor_mask), comp = kq_wbeditor_number(r, kq_wbeditor_comp);
    using check = int (*)(kq_twbwindow *, const char *, const char *, int, int, int, int, int *, int);
    using box = int (*)(kq_twbwindow *, const char *, const char *, int, int, int, int, int);
    using scroller =
        int (*)(kq_twbwindow *, const char *, const char *, int, int, int, int *, int *, int, int *, int *, int);
    // Ordered to match the index worked out below: the two checkboxes, then the two toggle
    // buttons.
    check checks[] = {kq_winbox_windowcreatecheckboxressource, kq_winbox_windowcreateinvcheckboxressource,
                      kq_winbox_windowcreatetogglebuttonressource, kq_winbox_windowcreateinvtogglebuttonressource};
    switch (r.type) {
    case kq_wbressource_text:
        kq_winbox_windowcreatetextressource(w, n, t, x, y, s);
        break;
    case kq_wbressource_checkbox:
    case kq_wbressource_invcheckbox:
    case kq_wbressource_togglebutton:
    case kq_wbressource_invtogglebutton: {
        // The four types form two separate pairs of consecutive numbers. An inverted checkbox
        // gives 1 and an inverted toggle button gives 2 + 1 = 3.
        const int k = r.type <= kq_wbressource_invcheckbox ? r.type - kq_wbressource_checkbox
                                                           : 2 + r.type - kq_wbressource_togglebutton;
        checks[k](w, n, t, x, y, mask, comp, value, s);
        break;
    }
    case kq_wbressource_button:
        // The bitmap field is a variable name for the generated source and stands for nothing in
        // the editor, so null is passed.
        kq_winbox_windowcreatebuttonressource(w, n, t, nullptr, x, y, sx, sy, s);
        break;
    case kq_wbressource_invisiblebutton:
        // Invisible in the editor otherwise: shown as a box inside its area.
        kq_winbox_windowcreateboxressource(w, n, t, x, y, sx - 4, sy - 4, s);
        break;
    case kq_wbressource_intinput:
        kq_winbox_windowcreateintinputressource(w, n, t, x, y, sx, mn, mx, value, s);
        break;
    case kq_wbressource_charinput:
        kq_winbox_windowcreatecharinputressource(w, n, t, x, y, sx, text, s);
        break;
    case kq_wbressource_charinputpassword:
        kq_winbox_windowcreatecharpasswordinputressource(w, n, t, x, y, sx, text, s);
        break;
    case kq_wbressource_line:
        kq_winbox_windowcreatelineressource(w, n, t, x, y, sx, s);
        break;
    case kq_wbressource_color:
        kq_winbox_windowcreatecolorressource(w, n, t, x, y, alpha, red, green, blue, s);
        break;
    case kq_wbressource_box:
    case kq_wbressource_blackbox:
    case kq_wbressource_whitebox:
    case kq_wbressource_groupbox:
    case kq_wbressource_simplebutton: {
        box boxes[] = {kq_winbox_windowcreateboxressource, kq_winbox_windowcreateblackboxressource,
                       kq_winbox_windowcreatewhiteboxressource, kq_winbox_windowcreategroupboxressource};
        // The simple button has the same signature as the four boxes, but its type number does not
        // follow theirs, so it is picked outside the array.
        box b = r.type == kq_wbressource_simplebutton ? kq_winbox_windowcreatesimplebuttonressource
                                                      : boxes[r.type - kq_wbressource_box];
        b(w, n, t, x, y, sx, sy, s);
        break;
    }
    case kq_wbressource_hscroller:
    case kq_wbressource_vscroller: {
        const bool h = r.type == kq_wbressource_hscroller;
        scroller f = h ? kq_winbox_windowcreatehscrollerressource : kq_winbox_windowcreatevscrollerressource;
        // Only the size along the scroller's direction is used, as in kq_wbeditor_creators.
        f(w, n, t, x, y, h ? sx : sy, sptrmin, sptrmax, comp, slong, sinertia, s);
        break;
    }
    case kq_wbressource_slider:
        kq_winbox_windowcreatesliderressource(w, n, t, x, y, mn, mx, value, s);
        break;
    case kq_wbressource_spinner:
        kq_winbox_windowcreatespinnerressource(w, n, t, x, y, mn, mx, value, s);
        break;
    case kq_wbressource_droplist:
        // The list's name has a meaning only in the generated source, so the editor builds the
        // control without a list.
        kq_winbox_windowcreatedroplistressource(w, n, t, x, y, nullptr, s);
        break;
    case kq_wbressource_custombutton:
        kq_winbox_windowcreatecustombuttonressource(w, n, t, x, y, kq_wbeditor_number(r, kq_wbeditor_long), s);
        // For this type the Long field holds the number of a picture, so it is converted here
        // instead of being replaced by a cell.
        break;
    // A type from a file that matches none of the cases gets no control, but its description stays
    // in the list.
    default:
        break;
    }
}

void kq_wbeditor_screenline(int x1, int y1, int x2, int y2, const kq_twinboxcolor &c, int mode, int fr, int fb)
{
    kq_screen_drawline(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2),
                       kq_wbeditor_opaque, c.r, c.g, c.b, mode, kq_wbeditor_opaque, fr, kq_wbeditor_opaque, fb);
}

void kq_wbeditor_handle(int rx, int ry)
{
    const kq_twinboxcolor *c = ptr_twinbox.color;
    kq_screen_drawbox(rx, ry, kq_wbeditor_handlesize, kq_wbeditor_handlesize, kq_wbeditor_opaque, c[2].r, c[2].g,
                      c[2].b, kq_drawmode_copymod, kq_wbeditor_opaque, 0, kq_wbeditor_opaque, 0);
    const int e = kq_wbeditor_handlelast;
    kq_wbeditor_screenline(rx, ry, rx + e, ry, c[3], kq_drawmode_copymod, 0, 0);
    kq_wbeditor_screenline(rx, ry, rx, ry + e, c[3], kq_drawmode_copymod, 0, 0);
    // Ends at ry + 1 so that it does not run over the top edge drawn before it.
    kq_wbeditor_screenline(rx + e, ry + e, rx + e, ry + 1, c[1], kq_drawmode_copymod, 0, 0);
    kq_wbeditor_screenline(rx + e, ry + e, rx, ry + e, c[1], kq_drawmode_copymod, 0, 0);
}

int kq_wbeditor_rx(kq_twbeditor *e, int i)
{
    // The position comes from the window built by the last kq_wbeditor_display and is found by
    // name. A change to the description shows here only after the next display.
    return kq_winbox_windowgetrealposxressource(e->window, e->ressource[i].field[kq_wbeditor_name]);
}

int kq_wbeditor_ry(kq_twbeditor *e, int i)
{
    return kq_winbox_windowgetrealposyressource(e->window, e->ressource[i].field[kq_wbeditor_name]);
}

// Units of a screen point inside the edited window's client.
int kq_wbeditor_unitx(kq_twbeditor *e, int x)
{
    // Computed in 64 bits because the differences could overflow an int. A point at 150 with the
    // window at 100 and a head of 10 leaves 40 pixels, which is 20 units.
    const int64_t v = int64_t(x) - kq_winbox_windowgetposx(e->window) - kq_winbox_windowgetheadsizex(e->window);
    return kq_winbox_saturate(v >> 1);
}

int kq_wbeditor_unity(kq_twbeditor *e, int y)
{
    const int64_t v = int64_t(y) - kq_winbox_windowgetposy(e->window) - kq_winbox_windowgetheadsizey(e->window);
    return kq_winbox_saturate(v >> 1);
}

int kq_wbeditor_add(int32_t a, int b)
{
    // A long drag stops at the limit of the range instead of wrapping to the other side.
    return kq_winbox_saturate(int64_t(a) + b);
}

// The mouse drags the listed descriptions by its movement until a press.
void kq_wbeditor_movedelta(kq_twbeditor *e, const int *list, int n)
{
    do {
        // Read once per pass, before the loop, so that all listed descriptions move by the same
        // amount and keep their distances.
        const int dx = kq_mouse_getdeltax(0), dy = kq_mouse_getdeltay(0);
        for (int k = 0; k < n; k++) {
            kq_twbeditorressource &r = e->ressource[list[k]];
            r.posx = kq_wbeditor_add(r.posx, dx);
            r.posy = kq_wbeditor_add(r.posy, dy);
        }
        kq_wbeditor_display(e);
        // These loops run inside one pass of the editor's frame, so they have to present each
        // picture themselves.
        kq_screen_flush();
    } while (kq_mouse_getleftbutton(0) != kq_button_statetriggered);
}

// The description follows the mouse, its handle centred on it, until a press.
void kq_wbeditor_follow(kq_twbeditor *e, int i)
{
    do {
        kq_twbeditorressource &r = e->ressource[i];
        // Half a handle, 4 pixels, is taken off so that the mouse is at the centre: at 204 the
        // handle starts at 200. The conversion uses the window's place from the last display.
        r.posx = kq_wbeditor_unitx(e, kq_mouse_getposx(0) - kq_wbeditor_handlesize / 2);
        r.posy = kq_wbeditor_unity(e, kq_mouse_getposy(0) - kq_wbeditor_handlesize / 2);
        kq_wbeditor_display(e);
        kq_screen_flush();
    } while (kq_mouse_getleftbutton(0) != kq_button_statetriggered);
}

// The rubber band from the click point to the next press: the indexes
// inside, last first, into list (nbressource entries); their count.
int kq_wbeditor_select(kq_twbeditor *e, int *list)
{
    // One corner is the point where the control menu was opened, not where the mouse is after the
    // choice from the menu.
    const int x0 = e->clickx, y0 = e->clicky;
    const kq_twinboxcolor &c = ptr_twinbox.color[4];
    int mx = x0, my = y0;
    do {
        kq_wbeditor_display(e);
        mx = kq_mouse_getposx(0);
        my = kq_mouse_getposy(0);
        // Four lines from the fixed corner and from the mouse form the rectangle. They are drawn
        // anew over a rebuilt picture on each pass, so no old band has to be erased.
        kq_wbeditor_screenline(x0, y0, mx, y0, c, kq_drawmode_copy, kq_wbeditor_opaque, kq_wbeditor_opaque);
        kq_wbeditor_screenline(x0, y0, x0, my, c, kq_drawmode_copy, kq_wbeditor_opaque, kq_wbeditor_opaque);
        kq_wbeditor_screenline(mx, my, mx, y0, c, kq_drawmode_copy, kq_wbeditor_opaque, kq_wbeditor_opaque);
        kq_wbeditor_screenline(mx, my, x0, my, c, kq_drawmode_copy, kq_wbeditor_opaque, kq_wbeditor_opaque);
        kq_mouse_displaydynamic();
    } while (kq_mouse_getleftbutton(0) != kq_button_statetriggered);
    // Read again after the loop, so the selection uses the position at the press rather than that
    // of the last band drawn.
    mx = kq_mouse_getposx(0);
    my = kq_mouse_getposy(0);
    int n = 0;
    // The descending order matters to the deletion: with 5 and 2 selected, removing 5 first leaves
    // index 2 valid.
    for (int i = e->nbressource - 1; i >= 0; i--)
        if (kq_wbeditor_inside(e, i, x0, y0, mx, my) != 0)
            list[n++] = i;
    return n;
}

void kq_wbeditor_controlmenu(kq_twbeditor *e, int op)
{
    int *list = nullptr;
    if (op == kq_wbeditor_opselectdelete || op == kq_wbeditor_opselectmove || op == kq_wbeditor_opselectcopy) {
        // One entry more than there are descriptions, so the request is not for zero bytes when
        // the list is empty.
        list = static_cast<int *>(
            kq_mem_alloc(static_cast<unsigned>(sizeof(int)) * static_cast<unsigned>(e->nbressource + 1)));
        if (list == nullptr)
            return;
    }
    // Found before an operation changes the list, while the built window still matches the
    // descriptions. It is -1 when the menu was opened away from a handle.
    const int under = kq_wbeditor_hit(e, e->clickx, e->clicky);
    switch (op) {
    case kq_wbeditor_opcreate: {
        // The new entry is zeroed, so it has type 0 and empty texts. Texts still empty after the
        // dialog get their defaults from kq_wbeditor_tidy in the next frame.
        const int i = kq_wbeditor_append(e, nullptr);
        if (i < 0)
            break;
        e->ressource[i].posx = kq_wbeditor_unitx(e, e->clickx);
        e->ressource[i].posy = kq_wbeditor_unity(e, e->clicky);
        kq_wbeditor_ressourceproperty(&e->ressource[i]);
        break;
    }
    case kq_wbeditor_opdelete:
        kq_wbeditor_delete(e, under);
        break;
    case kq_wbeditor_opmove:
        if (under >= 0)
            kq_wbeditor_follow(e, under);
        break;
    case kq_wbeditor_opcopy: {
        if (under < 0)
            break;
        // A local copy is needed because the append may move the array that the original lies in.
        const kq_twbeditorressource copy = e->ressource[under];
        const int i = kq_wbeditor_append(e, &copy);
        if (i < 0)
            break;
        // Up to here the copy has the name of its original, unless the dialog below changes it;
        // kq_wbeditor_uniquenames separates the two at the end of the frame.
        kq_wbeditor_follow(e, i);
        kq_wbeditor_ressourceproperty(&e->ressource[i]);
        break;
    }
    case kq_wbeditor_opproperty:
        if (under >= 0)
            kq_wbeditor_ressourceproperty(&e->ressource[under]);
        break;
    case kq_wbeditor_opselectdelete: {
        const int n = kq_wbeditor_select(e, list);
        // The list runs from the highest index down, so no deletion shifts an entry that is still
        // to be removed.
        for (int k = 0; k < n; k++)
            kq_wbeditor_delete(e, list[k]);
        break;
    }
    case kq_wbeditor_opselectmove:
        // The selection runs while the arguments are evaluated, so the list is filled before the
        // move begins.
        kq_wbeditor_movedelta(e, list, kq_wbeditor_select(e, list));
        break;
    case kq_wbeditor_opselectcopy: {
        const int n = kq_wbeditor_select(e, list);
        int copies = 0;
        for (int k = 0; k < n; k++) {
            const kq_twbeditorressource copy = e->ressource[list[k]];
            const int i = kq_wbeditor_append(e, &copy);
            // The list is reused for the copies' indexes. Since copies is never ahead of k, only
            // places already read are overwritten, and a failed append is left out.
            if (i >= 0)
                list[copies++] = i;
        }
        kq_wbeditor_movedelta(e, list, copies);
        break;
    }
    default:
        break;
    }
    // Every case leaves by break, also after a failure, so that the list is released here.
    kq_mem_dealloc(list);
}

void kq_wbeditor_test(kq_twbeditor *e)
{
    // Runs the window that the last display built. Values entered into the controls go to the
    // editor's cells and are reset by the next display.
    int x = -1, y = -1;
    do
        kq_winbox_windowdisplay(e->window);
    while (kq_winbox_windowtest(e->window, &x, &y) != -1 && kq_keyboard_inkey() != kq_wbeditor_escape);
}

// A main-menu item: true when it ends the editor.
bool kq_wbeditor_mainmenu(kq_twbeditor *e, int code)
{
    // Compares with the code of an item found by menu and text. The menu is part of the search
    // because both File and Plugin have a "Load".
    auto is = [&](const char *menu, const char *item) { return code == kq_winbox_getmenu(e->mainmenu, menu, item); };
    if (code < 0)
        return false;
    if (is(kq_wbeditor_file, "New"))
        kq_wbeditor_clear(e);
    else if (is(kq_wbeditor_file, "Load"))
        kq_wbeditor_load(e);
    else if (is(kq_wbeditor_file, "Save"))
        kq_wbeditor_save(e, 0);
    else if (is(kq_wbeditor_file, "Save as"))
        kq_wbeditor_save(e, 1);
    else if (is(kq_wbeditor_file, "Property"))
        kq_wbeditor_property(e);
    else if (is(kq_wbeditor_file, "Move all")) {
        // Uses the same move as a selection, with the list holding every index.
        int *list = static_cast<int *>(
            kq_mem_alloc(static_cast<unsigned>(sizeof(int)) * static_cast<unsigned>(e->nbressource + 1)));
        if (list != nullptr) {
            for (int i = 0; i < e->nbressource; i++)
                list[i] = i;
            kq_wbeditor_movedelta(e, list, e->nbressource);
            kq_mem_dealloc(list);
        }
    } else if (is(kq_wbeditor_file, "Test"))
        kq_wbeditor_test(e);
    else if (is(kq_wbeditor_file, "Exit"))
        return kq_winbox_request("Do you want to quit window editor?", -1, -1) == kq_winbox_requestok;
    else if (is(kq_wbeditor_plugin, "Load"))
        kq_winbox_applicationpluginload();
    else if (is(kq_wbeditor_plugin, "Close"))
        kq_winbox_applicationpluginclose();
    else if (is(kq_wbeditor_plugin, "Launch"))
        kq_winbox_applicationpluginlaunch();
    // Also reached for a code that no branch handles, such as that of the separator line; the
    // editor goes on.
    return false;
}

} // namespace

kq_twbeditor *kq_wbeditor_new()
{
    if (ptr_twinbox.logo == nullptr)
        return nullptr;
    auto *e = static_cast<kq_twbeditor *>(kq_mem_alloc(sizeof(kq_twbeditor)));
    if (e == nullptr)
        return nullptr;
    // Has to come before the clear, which releases the description array, and before the first
    // display, which kills any window that is not null.
    std::memset(e, 0, sizeof *e);
    kq_wbeditor_clear(e);
    e->mainmenu = kq_winbox_createmenu();
    for (const char *item : kq_wbeditor_fileitems)
        kq_winbox_addmenu(e->mainmenu, kq_wbeditor_file, item);
    for (const char *item : kq_wbeditor_pluginitems)
        kq_winbox_addmenu(e->mainmenu, kq_wbeditor_plugin, item);
    e->controlmenu = kq_winbox_createmenu();
    for (const char *item : kq_wbeditor_ressourceitems)
        kq_winbox_addmenu(e->controlmenu, kq_wbeditor_ressourcemenu, item);
    return e;
}

void kq_wbeditor_free(kq_twbeditor *editor)
{
    if (editor == nullptr)
        return;
    kq_mem_dealloc(editor->ressource);
    kq_winbox_freemenu(editor->mainmenu);
    kq_winbox_freemenu(editor->controlmenu);
    // Null when no window was built or the last build failed. The controls are bound to cells
    // inside the editor, so the window goes before the editor's memory does.
    if (editor->window != nullptr)
        kq_winbox_windowkill(editor->window);
    kq_mem_dealloc(editor);
}

void kq_winbox_windoweditordisplay(int count, kq_twbeditorressource *descriptions, kq_twbwindow **window,
                                   const char *windowname, int sizex, int sizey, const char *menuname, int flag,
                                   char *text, int *value, int *alpha, int *red, int *green, int *blue,
                                   int *scrollptrmin, int *scrollptrmax, int *scrolllong, int *scrollinertia)
{
    // Every rebuild starts from the same values, with a scroller range of 0 to 256, so nothing
    // entered into a control lasts beyond one display.
    text[0] = 0;
    *value = *alpha = *red = *green = *blue = 0;
    *scrollptrmin = *scrolllong = *scrollinertia = 0;
    *scrollptrmax = 256;
    // The pointer is cleared right after the kill, so a failed build below leaves null rather than
    // a window that is gone.
    if (*window != nullptr)
        kq_winbox_windowkill(*window);
    *window = nullptr;
    kq_screen_clear();
    // The menu's name belongs to the generated source; here it only decides whether the window
    // gets a menu, which has no items.
    kq_twinboxmenu *menu = menuname[0] != 0 ? kq_winbox_createmenu() : nullptr;
    kq_tbitmap *b = kq_winbox_windowcreatebitmap(windowname, sizex, sizey, menu, kq_winbox_getcolor1(),
                                                 kq_winbox_getcolor2(), kq_winbox_getcolor3());
    kq_twbwindow *w = kq_winbox_windowcreate(windowname, b, menu, flag, -1, -1);
    // No window holds the bitmap and the menu in this case, so they are released here.
    if (w == nullptr) {
        kq_bitmap_free(b);
        kq_winbox_freemenu(menu);
        return;
    }
    *window = w;
    for (int i = 0; i < count; i++)
        kq_wbeditor_create(w, descriptions[i], text, value, alpha, red, green, blue, scrollptrmin, scrollptrmax,
                           scrolllong, scrollinertia);
    kq_winbox_windowdisplay(w);
    // Drawn after the window so that the handles lie over the controls, including those created
    // later.
    for (int i = 0; i < count; i++)
        kq_wbeditor_handle(kq_winbox_windowgetrealposxressource(w, descriptions[i].field[kq_wbeditor_name]),
                           kq_winbox_windowgetrealposyressource(w, descriptions[i].field[kq_wbeditor_name]));
}

void kq_wbeditor_display(kq_twbeditor *e)
{
    // The address of the window pointer is passed because the call replaces the window. The
    // remaining addresses are the cells that the new controls are bound to.
    kq_winbox_windoweditordisplay(e->nbressource, e->ressource, &e->window, e->windowname, e->sizex, e->sizey,
                                  e->menuname, e->flag, e->textcell, &e->value, &e->alpha, &e->red, &e->green, &e->blue,
                                  &e->scrollptrmin, &e->scrollptrmax, &e->scrolllong, &e->scrollinertia);
}

int kq_wbeditor_hit(kq_twbeditor *editor, int x, int y)
{
    for (int i = editor->nbressource - 1; i >= 0; i--) {
        const int64_t rx = kq_wbeditor_rx(editor, i), ry = kq_wbeditor_ry(editor, i);
        // The far edges are excluded: a handle at 100 is hit from 100 to 107. The 64-bit positions
        // keep the sum from overflowing.
        if (rx <= x && x < rx + kq_wbeditor_handlesize && ry <= y && y < ry + kq_wbeditor_handlesize)
            return i;
    }
    return -1;
}

int kq_wbeditor_inside(kq_twbeditor *editor, int index, int x1, int y1, int x2, int y2)
{
    // The rectangle may have been drawn in any direction, so its corners are put in order first.
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    const int64_t rx = kq_wbeditor_rx(editor, index), ry = kq_wbeditor_ry(editor, index);
    // The near edges may touch, the far ones may not. In a band from 0 to 20 a handle at 11 is
    // inside, as 19 is below 20, and one at 12 is not.
    return x1 <= rx && rx + kq_wbeditor_handlesize < x2 && y1 <= ry && ry + kq_wbeditor_handlesize < y2;
}

int kq_wbeditor_frame(kq_twbeditor *e)
{
    // Runs before the display, so that controls are built from complete texts after a load, a new
    // entry or a change of type.
    for (int i = 0; i < e->nbressource; i++)
        kq_wbeditor_tidy(&e->ressource[i]);
    kq_wbeditor_display(e);
    if (kq_wbeditor_mainmenu(e, kq_winbox_menu(e->mainmenu)))
        return 1;
    if (kq_mouse_getleftbutton(0) == kq_button_statetriggered) {
        const int i = kq_wbeditor_hit(e, kq_mouse_getposx(0), kq_mouse_getposy(0));
        // This drag lasts while the button is held, unlike the moves from the control menu, which
        // end with a new press.
        if (i >= 0)
            while (kq_mouse_getleftbutton(0) != kq_button_stateunpressed) {
                kq_twbeditorressource &r = e->ressource[i];
                r.posx = kq_wbeditor_add(r.posx, kq_mouse_getdeltax(0));
                r.posy = kq_wbeditor_add(r.posy, kq_mouse_getdeltay(0));
                kq_wbeditor_display(e);
                kq_screen_flush();
            }
    }
    if (kq_mouse_getrightbutton(0) == kq_button_statetriggered) {
        // Stored because the operations need the point where the menu was opened, and the mouse
        // moves on while an item is chosen.
        e->clickx = kq_mouse_getposx(0);
        e->clicky = kq_mouse_getposy(0);
        kq_wbeditor_controlmenu(e, kq_winbox_rollmenu(e->controlmenu, 0, e->clickx, e->clicky));
    }
    // Comes last, after the operations that can create equal names, so that the next frame builds
    // its window with distinct ones.
    kq_wbeditor_uniquenames(e);
    return 0;
}

void kq_winbox_windoweditor()
{
    kq_twbeditor *e = kq_wbeditor_new();
    if (e == nullptr)
        return;
    while (kq_wbeditor_frame(e) == 0) {
    }
    kq_wbeditor_free(e);
}

// ---- dialogs ----

void kq_wbeditor_ressourceproperty(kq_twbeditorressource *r)
{
    kq_twbwindow *w = kq_winbox_windowcreatedialog("Resource property", 300, 242, -1, -1);
    if (w == nullptr)
        return;
    // Only shows the type's label. The type itself changes through the "Type" button, not through
    // text typed here; a type outside the table shows an empty label.
    char type[kq_winbox_textmax] = "";
    if (r->type >= 0 && r->type < kq_wbressource_nbtype)
        kq_str_copy(type, kq_wbressource_label[r->type]);
    kq_winbox_windowcreatebuttonressource(w, "Type", "Type", nullptr, 2, 2, 0, 0, 0);
    kq_winbox_windowcreatecharinputressource(w, "Type name", "Type name", 25, 2, 58, type, 0);
    // The inputs write straight into the description, so closing the dialog undoes nothing. The
    // last row, k of 18, is at 15 + 216 = 231, just within the height of 242.
    for (int k = 0; k < kq_wbeditor_nbtext; k++)
        kq_winbox_windowcreatecharinputressource(w, kq_wbeditor_textlabel[k], kq_wbeditor_textlabel[k], 2, 15 + 12 * k,
                                                 64, r->field[k], 0);
    int x = -1, y = -1;
    for (;;) {
        if (kq_winbox_windowtestressource(w, "Type") != 0) {
            // The entries are added in type order, so the number returned by the selection is the
            // type itself.
            for (int t = 0; t < kq_wbressource_nbtype; t++)
                kq_winbox_addselect(t, kq_wbressource_label[t], 0);
            type[0] = 0;
            const int chosen = kq_winbox_select("Select resource type", nullptr, type, -1, -1, 0);
            // A negative result, with no entry chosen, gives type 0 and does not keep the former
            // type.
            r->type = chosen < 0 ? 0 : chosen;
            if (r->type == kq_wbressource_custombutton) {
                for (int k = 0; k < static_cast<int>(std::size(kq_wbeditor_custombuttons)); k++)
                    kq_winbox_addselect(k, kq_wbeditor_custombuttons[k], 0);
                const int picture = kq_winbox_select("Select customn button", nullptr, type, -1, -1, 0);
                // Stored as text like every other parameter: "Arrowleft" becomes "2", which
                // kq_wbeditor_create turns back into a number.
                kq_str_inttodec(r->field[kq_wbeditor_long], picture);
            }
        }
        kq_winbox_windowdisplay(w);
        if (kq_winbox_windowtest(w, &x, &y) == -1)
            break;
    }
    kq_winbox_windowkill(w);
}

void kq_wbeditor_property(kq_twbeditor *e)
{
    kq_twbwindow *w = kq_winbox_windowcreatedialog("Property", 300, 97, -1, -1);
    if (w == nullptr)
        return;
    // The inputs are bound to the editor's own fields, so changes hold at once and there is
    // nothing to apply or cancel on closing.
    kq_winbox_windowcreateintinputressource(w, "Size x", "Size x", 2, 2, 4, 16, 1024, &e->sizex, 0);
    kq_winbox_windowcreateintinputressource(w, "Size y", "Size y", 83, 2, 4, 0, 1024, &e->sizey, 0);
    // The three boxes share the one flag word, and their masks 1, 2 and 4 select different bits of
    // it.
    kq_winbox_windowcreatecheckboxressource(w, "No header", "No header", 2, 14, 1, 0, &e->flag, 0);
    kq_winbox_windowcreatecheckboxressource(w, "Lock posx", "Lock posx", 2, 24, 2, 0, &e->flag, 0);
    kq_winbox_windowcreatecheckboxressource(w, "Lock posy", "Lock posy", 2, 34, 4, 0, &e->flag, 0);
    kq_winbox_windowcreatelineressource(w, "Name", "", 2, 45, 298, 0);
    kq_winbox_windowcreatecharinputressource(w, "Name", "Name", 2, 51, 64, e->windowname, 0);
    kq_winbox_windowcreatecharinputressource(w, "Window", "Window", 2, 63, 64, e->ptrwindowname, 0);
    kq_winbox_windowcreatecharinputressource(w, "Menu", "Menu", 2, 75, 64, e->menuname, 0);
    kq_winbox_windowcreatecharinputressource(w, "Bitmap", "Bitmap", 2, 86, 64, e->bitmapname, 0);
    int x = -1, y = -1;
    do
        kq_winbox_windowdisplay(w);
    while (kq_winbox_windowtest(w, &x, &y) != -1);
    kq_winbox_windowkill(w);
}

void kq_wbeditor_load(kq_twbeditor *editor)
{
    char name[kq_winbox_filenamesize] = "";
    kq_winbox_fileselect("Load resource", "rsc", name, -1, -1);
    // The name was empty before the selector ran. If it still is, no file was chosen and the
    // editor stays as it was.
    if (name[0] != 0)
        kq_wbeditor_loadfile(editor, name);
}

void kq_wbeditor_save(kq_twbeditor *editor, int saveas)
{
    // Saving without a question needs a current file that is not empty. Otherwise, as after "New",
    // the selector asks for a name.
    if (saveas == 0 && editor->filename[0] != 0 && kq_file_getsize(editor->filename) != 0) {
        // Has to come before the save, which replaces the contents that the backup is to keep.
        kq_file_backup(editor->filename);
        kq_wbeditor_savefile(editor, editor->filename);
        return;
    }
    char name[kq_winbox_filenamesize] = "";
    kq_winbox_fileselect("Save resource", "rsc", name, -1, -1);
    if (name[0] != 0)
        kq_wbeditor_savefile(editor, name);
}
