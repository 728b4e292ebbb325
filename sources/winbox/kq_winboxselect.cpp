// Select lists and tree selects with their dialogs and widgets.
#include "kq_winboxselect.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_drawmode.h"
#include "kq_mem.h"
#include "kq_mouse.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_stringarray.h"
#include "kq_winboxprint.h"
#include "kq_winboxwindow.h"

namespace {

constexpr int kq_wbselect_rowheight = 12;
constexpr int kq_wbselect_hrange = 512;
constexpr int kq_wbselect_page = 8;
constexpr int kq_wbselect_wheelstep = 4;
constexpr int kq_wbselect_font = 1;

// The toolkit counts as installed while its logo is loaded; the dialogs and tree functions that
// test this do nothing otherwise.
bool kq_wbselect_installed()
{
    return ptr_twinbox.logo != nullptr;
}

// Clears the whole destination first, so dst needs room for kq_winbox_textmax bytes even for a
// short text, and src must not lie inside it. A null src gives an empty text; a longer one is cut
// to kq_winbox_textmax - 1 characters and stays terminated.
void kq_wbselect_copy(char *dst, const char *src)
{
    std::memset(dst, 0, kq_winbox_textmax);
    if (src != nullptr)
        std::strncpy(dst, src, kq_winbox_textmax - 1);
}

// Inserts at position *count, which is the end, and the count grows with it. The callers fill in
// every field of the new cell, and read their item's number as the new count less one.
kq_twinboxtreeselectitem *kq_wbselect_append(int32_t *count, kq_twinboxtreeselectitem **items)
{
    return static_cast<kq_twinboxtreeselectitem *>(kq_array_insertcell(
        count, reinterpret_cast<void **>(items), sizeof(kq_twinboxtreeselectitem), *count));
}

kq_twinboxtreeselectitem *kq_wbselect_item(kq_twinboxtreeselect *tree, int i)
{
    if (tree == nullptr || i < 0 || i >= tree->nbitem)
        return nullptr;
    return &tree->item[i];
}

// Adapts the typed comparison to the callback form of kq_array_sort; the context pointer is not
// needed.
int kq_wbselect_compare(const void *a, const void *b, void *)
{
    return kq_winbox_sortselect(static_cast<const kq_twinboxtreeselectitem *>(a),
                                static_cast<const kq_twinboxtreeselectitem *>(b));
}

// Reorders the shared list in place by text. Each item keeps its number, so a number still tells
// the order of adding after the rows have moved.
void kq_wbselect_sort()
{
    kq_twinboxtreeselectitem scratch;
    kq_array_sort(ptr_twinbox.nbselect, ptr_twinbox.select, sizeof(kq_twinboxtreeselectitem), kq_wbselect_compare,
                  &scratch, nullptr);
}

// What sets the two dialogs apart.
struct kq_tselectlayout {
    // The box and the row figures belong together. In both layouts rows x 12 is twice boxh (28 x
    // 12 = 336 = 2 x 168, 13 x 12 = 156 = 2 x 78) and columns is twice boxw less two, so a change
    // to one needs the other.
    const char *title;
    int clientx, clienty;
    int boxx, boxy, boxw, boxh;
    int vx, vy;
    int hx, hy;
    int rows, chars, columns;
    bool input;     // a title text, an input field and a "Select" button
    // When set, a middle click chooses the row as a left click does; when clear, it copies the
    // row's text into the input field and the dialog stays open.
    bool middlepicks;
};

constexpr kq_tselectlayout kq_wbselect_selector{"Selector", 319, 205, 2, 8, 280, 168, 287, 8, 2, 181,
                                                28, 70, 558, true, false};
constexpr kq_tselectlayout kq_wbselect_list{"List selector", 177, 96, 2, 2, 160, 78, 166, 2, 2, 85,
                                            13, 40, 318, false, true};

int kq_wbselect_firstselector = 0; // the first row each dialog remembers for the run
int kq_wbselect_firstlist = 0;

void kq_wbselect_highlight(int x, int y, int columns)
{
    kq_tbitmap *strip = ptr_twinbox.submenuselect;
    if (strip == nullptr || strip->sizex <= 0)
        return;
    // The strip's middle column at every x keeps the picture inside the row.
    for (int i = x; i < x + columns; i++)
        kq_screen_drawbitmapblock(i, y, strip->sizex / 2, 0, 1, strip->sizey, strip, kq_drawmode_blend, 255, 255,
                                  255, 255);
}

// Runs one blocking dialog over the shared select list and returns the chosen item's number, or
// -1. Once the entry test is passed, every way out frees the list, so the caller fills it again
// for the next dialog. The "Select" button also returns -1: it answers through text, with *id set
// to 0, whereas leaving the dialog without an answer leaves text empty and *id as it was.
int kq_wbselect_dialog(const kq_tselectlayout &l, int *first, const char *title, int *id, char *text, int x, int y,
                       int flags)
{
    if (!kq_wbselect_installed() || ptr_twinbox.nbselect <= 0)
        return -1;
    if ((flags & kq_winbox_selectsort) != 0)
        kq_wbselect_sort();
    // The remembered row may come from a longer list, so it is brought into range: row 40 with ten
    // items becomes 9.
    int count = ptr_twinbox.nbselect;
    *first = std::clamp(*first, 0, count - 1);
    // The scrollers receive the addresses of these locals and of the remembered row, and the loop
    // reads the positions back in each frame. The locals therefore have to outlive the window,
    // which is killed before the return.
    int target = *first, hoffset = 0, htarget = 0, zero = 0, hmax = kq_wbselect_hrange;
    char input[kq_winbox_textmax] = {};
    kq_tbitmap *b = kq_winbox_windowcreatebitmap(l.title, l.clientx, l.clienty, nullptr, kq_winbox_getcolor1(),
                                                 kq_winbox_getcolor2(), kq_winbox_getcolor3());
    kq_twbwindow *w = kq_winbox_windowcreate(l.title, b, nullptr, kq_wbwindow_flagnone, x, y);
    // The failure path gives up the list as well, so that stale items do not turn up in the next
    // dialog.
    if (w == nullptr) {
        kq_bitmap_free(b);
        kq_winbox_freeselect();
        return -1;
    }
    if (l.input)
        kq_winbox_windowcreatetextressource(w, "Text", title != nullptr ? title : "", 4, 2, 0);
    kq_winbox_windowcreatewhiteboxressource(w, "Selector", "", l.boxx, l.boxy, l.boxw, l.boxh, 0);
    kq_winbox_windowcreatevscrollerressource(w, "Vscroller", "", l.vx, l.vy, 0, &zero, &count, kq_wbselect_page,
                                             first, &target, 0);
    kq_winbox_windowcreatehscrollerressource(w, "Hscroller", "", l.hx, l.hy, 0, &zero, &hmax, kq_wbselect_page,
                                             &hoffset, &htarget, 0);
    if (l.input) {
        kq_winbox_windowcreatecharinputressource(w, "Input", "", 2, 193, 70, input, 0);
        kq_winbox_windowcreatebuttonressource(w, "Select", "Select", nullptr, 289, 193, 0, 0, 0);
    }
    // The caller's text is the input field's starting value, so it is copied before it is cleared.
    // Only the layout with an input field uses it; the other just empties it.
    if (text != nullptr) {
        if (l.input)
            kq_wbselect_copy(input, text);
        text[0] = 0;
    }
    // The loop reacts to the triggered state. Marking the button as already pressed keeps the
    // click that opened the dialog from choosing the row under the pointer.
    kq_mouse_setleftbutton(0, kq_button_statepressed);
    if (l.middlepicks)
        kq_mouse_setmiddlebutton(0, kq_button_statepressed);
    int result = -1;
    for (;;) {
        kq_winbox_windowdisplay(w);
        const int bx = kq_winbox_windowgetrealposxressource(w, "Selector") + 3;
        const int by = kq_winbox_windowgetrealposyressource(w, "Selector") + 3;
        const int mx = kq_mouse_getposx(0), my = kq_mouse_getposy(0);
        int chosen = -1;
        // Draws the rows from the remembered first one and tests the pointer against each in the
        // same pass. A hit is only noted here and is acted on after the loop.
        for (int r = 0; r < l.rows && *first + r < ptr_twinbox.nbselect; r++) {
            const kq_twinboxtreeselectitem &e = ptr_twinbox.select[*first + r];
            const int ry = by + kq_wbselect_rowheight * r;
            char shown[kq_winbox_textmax] = {};
            const int length = static_cast<int>(std::strlen(e.text));
            // Copies the part of the text right of the horizontal offset; the zeroed buffer ends
            // it. With 40 characters to a row and an offset of 5, a text of 60 shows 40 characters
            // and one of 30 shows 25. A text shorter than the offset leaves an empty row.
            if (hoffset >= 0 && hoffset < length)
                std::memcpy(shown, e.text + hoffset, std::min(l.chars, length - hoffset));
            if (mx >= bx && mx < bx + l.columns && my >= ry && my < ry + kq_wbselect_rowheight) {
                // The highlight is drawn before the text, which then lies on top of it.
                kq_wbselect_highlight(bx, ry, l.columns);
                const bool middle = kq_mouse_getmiddlebutton(0) == kq_button_statetriggered;
                if (middle && !l.middlepicks)
                    kq_wbselect_copy(input, e.text);
                if (kq_mouse_getleftbutton(0) == kq_button_statetriggered || (middle && l.middlepicks))
                    chosen = *first + r;
            }
            kq_winbox_printfont(shown, bx, ry, kq_wbselect_font, e.colour);
        }
        if (chosen >= 0) {
            const kq_twinboxtreeselectitem &e = ptr_twinbox.select[chosen];
            // The number is the position at which the item was added, not the row on the screen,
            // so it holds after sorting. The item's text is copied out before the list is freed
            // below.
            result = e.number;
            if (id != nullptr)
                *id = e.index;
            if (text != nullptr)
                kq_wbselect_copy(text, e.text);
            break;
        }
        if (l.input && kq_winbox_windowtestressource(w, "Select") != 0) {
            if (id != nullptr)
                *id = 0;
            if (text != nullptr)
                kq_wbselect_copy(text, input);
            break;
        }
        // The wheel moves the scroller's target rather than the first row itself. A delta of -1
        // goes four rows down, and the clamp stops at the first and last item.
        target = std::clamp(target - kq_wbselect_wheelstep * kq_mouse_getdeltaz(0), 0, count - 1);
        kq_mouse_displaydynamic();
        int cx = 0, cy = 0;
        // A -1 from the window ends the dialog without a choice.
        if (kq_winbox_windowtestdynamic(w, &cx, &cy) == -1)
            break;
    }
    kq_winbox_windowkill(w);
    kq_winbox_freeselect();
    return result;
}

// Children are recognised by position alone: an item has some when the next one lies deeper. The
// items therefore have to stand in depth-first order, each parent directly followed by its
// subtree.
int kq_wbselect_haschildren(const kq_twinboxtreeselect *tree, int i)
{
    return i + 1 < tree->nbitem && tree->item[i + 1].level > tree->item[i].level;
}

// The item shown at visible row k, or -1.
int kq_wbselect_rowitem(const kq_twinboxtreeselect *tree, int k)
{
    // Counts down over visible items only, since k is not touched for hidden ones. The order is
    // the one in which the rows were listed, so the row has to be translated before any branch is
    // opened or closed.
    for (int i = 0; i < tree->nbitem; i++)
        if (kq_winbox_treeselectvisible(tree, i) && k-- == 0)
            return i;
    return -1;
}

void kq_wbselect_toggle(kq_twinboxtreeselect *tree, int i)
{
    kq_twinboxtreeselectitem &it = tree->item[i];
    if (it.state == 0) {
        it.state = 1;
        return;
    }
    // Closing a branch closes its whole subtree, because visibility looks at the direct parent
    // only. If a nested branch stayed open, its children would still be shown after the outer
    // branch had closed. The subtree ends at the first item that is not deeper.
    it.state = 0;
    for (int j = i + 1; j < tree->nbitem && tree->item[j].level > it.level; j++)
        tree->item[j].state = 0;
}

// A leaf, or a choice made with the middle button not up, answers.
bool kq_wbselect_answers(const kq_twinboxtreeselect *tree, int i)
{
    // The button is read at the time of this call, after the row was chosen: a left click on a
    // branch opens or closes it, while a middle click returns the branch itself.
    return kq_mouse_getmiddlebutton(0) != kq_button_stateunpressed || !kq_wbselect_haschildren(tree, i);
}

// Replaces the table's contents with one string per visible item. Table index k is then visible
// row k, which is what kq_wbselect_rowitem expects.
void kq_wbselect_rows(kq_twinboxtreeselect *tree, kq_tstringarray *table)
{
    kq_stringarray_deleteall(table);
    kq_stringarray_usehashlist(table, 0);
    char row[kq_winbox_textmax];
    for (int i = 0; i < tree->nbitem; i++)
        if (kq_winbox_treeselectvisible(tree, i)) {
            kq_winbox_treeselectrow(tree, i, row);
            kq_stringarray_insertstring(table, row);
        }
}

// Position and width in pixels, then w and r as the room in characters and rows. A width of 336
// gives (336 - 16) / 8 = 40, and a height of 130 gives 10 whole rows.
struct kq_ttextlistarea {
    int x, y, sizex, w, r;
};

kq_ttextlistarea kq_wbselect_area(kq_twbwindow *window, const char *name)
{
    kq_ttextlistarea a{};
    a.x = kq_winbox_windowgetrealposxressource(window, name);
    a.y = kq_winbox_windowgetrealposyressource(window, name);
    a.sizex = kq_winbox_windowgetsizexressource(window, name);
    a.w = (a.sizex - 16) / 8;
    a.r = kq_winbox_windowgetsizeyressource(window, name) / kq_wbselect_rowheight;
    return a;
}

} // namespace

// Appends to the one list shared by the dialogs and returns 0 even when nothing could be added;
// the count tells. The level, state and id fields serve trees and stay 0 here.
int kq_winbox_addselect(int id, const char *text, int colour)
{
    kq_twinboxtreeselectitem *e = kq_wbselect_append(&ptr_twinbox.nbselect, &ptr_twinbox.select);
    if (e == nullptr)
        return 0;
    e->number = ptr_twinbox.nbselect - 1;
    e->index = id;
    e->level = 0;
    e->state = 0;
    e->colour = colour;
    e->id = 0;
    kq_wbselect_copy(e->text, text);
    return 0;
}

int kq_winbox_getnbselect()
{
    return ptr_twinbox.nbselect;
}

// Any of the output pointers may be null. An n out of range gives zeros and an empty text, with
// the same return value, so compare n with the count first. The text buffer is filled to its full
// kq_winbox_textmax bytes.
int kq_winbox_getselect(int n, int *id, char *text, int *colour)
{
    const bool in = n >= 0 && n < ptr_twinbox.nbselect;
    const kq_twinboxtreeselectitem *e = in ? &ptr_twinbox.select[n] : nullptr;
    if (id != nullptr)
        *id = e != nullptr ? e->index : 0;
    if (colour != nullptr)
        *colour = e != nullptr ? e->colour : 0;
    if (text != nullptr)
        kq_wbselect_copy(text, e != nullptr ? e->text : "");
    return 0;
}

int kq_winbox_freeselect()
{
    kq_array_free(&ptr_twinbox.nbselect, reinterpret_cast<void **>(&ptr_twinbox.select));
    // The count and pointer are reset together, so the next item added starts a new list.
    ptr_twinbox.nbselect = 0;
    ptr_twinbox.select = nullptr;
    return 0;
}

int kq_winbox_sortselect(const kq_twinboxtreeselectitem *a, const kq_twinboxtreeselectitem *b)
{
    return kq_winbox_sortfileselect(a->text, b->text);
}

// Answers whether a does not come before b. Equal texts give 1 and nothing gives a negative value,
// so it does not suit qsort, which needs a three-way result.
int kq_winbox_sortfileselect(const char *a, const char *b)
{
    return kq_str_cmpcase(a, b) >= 0 ? 1 : 0;
}

int kq_winbox_listselect(int *id, char *text, int x, int y, int flags)
{
    return kq_wbselect_dialog(kq_wbselect_list, &kq_wbselect_firstlist, nullptr, id, text, x, y, flags);
}

int kq_winbox_select(const char *title, int *id, char *text, int x, int y, int flags)
{
    return kq_wbselect_dialog(kq_wbselect_selector, &kq_wbselect_firstselector, title, id, text, x, y, flags);
}

// The modes are added in driver order, so with an empty list at the start the returned number is
// the mode's index, whatever the sorting does. The sort compares text: "1024 * 768" comes before
// "640 * 480".
int kq_winbox_screenselect(int x, int y)
{
    for (int i = 0; i < kq_screen_getnbmode(); i++) {
        const std::string t = std::to_string(kq_screen_getmodesizex(i)) + " * " +
                              std::to_string(kq_screen_getmodesizey(i)) + " * " +
                              std::to_string(kq_screen_getmodebitpixel(i)) + " " +
                              kq_screen_getmodedrivername(i);
        kq_winbox_addselect(0, t.c_str(), 0);
    }
    return kq_winbox_select("Select video mode", nullptr, nullptr, x, y, kq_winbox_selectsort);
}

kq_twinboxtreeselect *kq_winbox_createtreeselect()
{
    if (!kq_wbselect_installed())
        return nullptr;
    // The cleared memory is already a valid empty tree, with no items and a null array. The caller
    // releases it with kq_winbox_closetreeselect.
    return static_cast<kq_twinboxtreeselect *>(kq_mem_clearalloc(sizeof(kq_twinboxtreeselect)));
}

// The item array goes first because its pointer lives in the tree. Nothing is released without the
// toolkit, so trees have to be closed while it is installed.
int kq_winbox_closetreeselect(kq_twinboxtreeselect *tree)
{
    if (!kq_wbselect_installed() || tree == nullptr)
        return 0;
    kq_array_free(&tree->nbitem, reinterpret_cast<void **>(&tree->item));
    kq_mem_dealloc(tree);
    return 0;
}

// The parent is an item number as returned by an earlier call, or -1 for the top level. Items go
// to the end and only their level is stored, so add them depth first: after A and B, a child given
// to A would follow B and be shown under B.
int kq_winbox_addtreeselect(kq_twinboxtreeselect *tree, int index, const char *text, int parent)
{
    if (!kq_wbselect_installed() || tree == nullptr)
        return -1;
    int level = 0;
    if (parent != -1) {
        const kq_twinboxtreeselectitem *p = nullptr;
        for (int i = 0; i < tree->nbitem; i++)
            if (tree->item[i].number == parent)
                p = &tree->item[i];
        // An unknown parent adds nothing and must not pass for an added item.
        if (p == nullptr)
            return -1;
        // Taken before the append, since p points into the array that is about to grow.
        level = p->level + 1;
    }
    kq_twinboxtreeselectitem *it = kq_wbselect_append(&tree->nbitem, &tree->item);
    if (it == nullptr)
        return -1;
    // The number equals the item's place in the array, so it also serves as the index for the get
    // and set functions.
    it->number = tree->nbitem - 1;
    it->index = index;
    it->level = level;
    it->state = 0;
    it->colour = 0;
    it->id = 0;
    kq_wbselect_copy(it->text, text);
    return it->number;
}

int kq_winbox_getnbtreeselect(kq_twinboxtreeselect *tree)
{
    return tree != nullptr ? tree->nbitem : 0;
}

// The field is a template argument, so all getters share one range check. A bad index or null tree
// gives 0, which looks the same as a stored 0.
template <int32_t kq_twinboxtreeselectitem::*field>
static int kq_wbselect_get(kq_twinboxtreeselect *tree, int i)
{
    const kq_twinboxtreeselectitem *it = kq_wbselect_item(tree, i);
    return it != nullptr ? it->*field : 0;
}

// Ignores a null tree or bad index; the result is 0 either way.
template <int32_t kq_twinboxtreeselectitem::*field>
static int kq_wbselect_set(kq_twinboxtreeselect *tree, int i, int value)
{
    kq_twinboxtreeselectitem *it = kq_wbselect_item(tree, i);
    if (it != nullptr)
        it->*field = value;
    return 0;
}

int kq_winbox_gettreeselectindex(kq_twinboxtreeselect *tree, int i)
{
    return kq_wbselect_get<&kq_twinboxtreeselectitem::index>(tree, i);
}
int kq_winbox_gettreeselectlevel(kq_twinboxtreeselect *tree, int i)
{
    return kq_wbselect_get<&kq_twinboxtreeselectitem::level>(tree, i);
}
int kq_winbox_gettreeselectstate(kq_twinboxtreeselect *tree, int i)
{
    return kq_wbselect_get<&kq_twinboxtreeselectitem::state>(tree, i);
}
int kq_winbox_gettreeselectcolor(kq_twinboxtreeselect *tree, int i)
{
    return kq_wbselect_get<&kq_twinboxtreeselectitem::colour>(tree, i);
}
int kq_winbox_gettreeselectid(kq_twinboxtreeselect *tree, int i)
{
    return kq_wbselect_get<&kq_twinboxtreeselectitem::id>(tree, i);
}

// Points into the item itself, so do not keep it across an added item or the closing of the tree.
char *kq_winbox_gettreeselecttext(kq_twinboxtreeselect *tree, int i)
{
    kq_twinboxtreeselectitem *it = kq_wbselect_item(tree, i);
    return it != nullptr ? it->text : nullptr;
}

int kq_winbox_settreeselectstate(kq_twinboxtreeselect *tree, int i, int open)
{
    // Reduced to 0 or 1 because the visibility test compares with exactly 1. Only this item
    // changes; the subtree is not closed with it, unlike a click on an open branch.
    return kq_wbselect_set<&kq_twinboxtreeselectitem::state>(tree, i, open != 0 ? 1 : 0);
}
int kq_winbox_settreeselectcolor(kq_twinboxtreeselect *tree, int i, int colour)
{
    // The blocking tree select uses the colour below the top level only, and the tree drawn in a
    // window prints every row in colour 0.
    return kq_wbselect_set<&kq_twinboxtreeselectitem::colour>(tree, i, colour);
}
int kq_winbox_settreeselectid(kq_twinboxtreeselect *tree, int i, int id)
{
    return kq_wbselect_set<&kq_twinboxtreeselectitem::id>(tree, i, id);
}

// Top-level items are always visible. For others the nearest earlier item of a lower level is the
// parent, and its state alone decides; the ancestors above it need no look because closing a
// branch closes everything inside.
int kq_winbox_treeselectvisible(const kq_twinboxtreeselect *tree, int i)
{
    if (tree == nullptr || i < 0 || i >= tree->nbitem)
        return 0;
    const int level = tree->item[i].level;
    if (level == 0)
        return 1;
    for (int j = i - 1; j >= 0; j--)
        if (tree->item[j].level < level)
            return tree->item[j].state == 1 ? 1 : 0;
    return 0; // an orphan
}

void kq_winbox_treeselectrow(const kq_twinboxtreeselect *tree, int i, char *row)
{
    const kq_twinboxtreeselectitem &it = tree->item[i];
    // Two spaces per level, then the marker: '-' for an open branch, '+' for a closed one, a space
    // for a leaf. A closed branch "src" at level 2 becomes four spaces and "+ src". The clamp
    // bounds the indent, and the final copy cuts the row to the buffer.
    std::string s(static_cast<size_t>(std::clamp(it.level, 0, kq_winbox_textmax / 2)) * 2, ' ');
    s += kq_wbselect_haschildren(tree, i) ? (it.state != 0 ? '-' : '+') : ' ';
    s += ' ';
    s += it.text;
    kq_wbselect_copy(row, s.c_str());
}

// Shows the tree through the list dialog, one run for each click, until an item answers or the
// dialog ends without a choice. The shared select list has to be empty on entry, because the
// returned number is taken as the visible row.
int kq_winbox_treeselect(kq_twinboxtreeselect *tree, const char *, int *index, char *text, int, int)
{
    if (!kq_wbselect_installed() || tree == nullptr || tree->nbitem <= 0)
        return -1;
    for (;;) {
        char row[kq_winbox_textmax];
        for (int i = 0; i < tree->nbitem; i++)
            if (kq_winbox_treeselectvisible(tree, i)) {
                // The list is filled again on every pass, since the dialog frees it on its way out
                // and a toggled branch changes the rows.
                kq_winbox_treeselectrow(tree, i, row);
                const kq_twinboxtreeselectitem &it = tree->item[i];
                kq_winbox_addselect(0, row, it.level == 0 ? 0 : it.colour);
            }
        char scratch[kq_winbox_textmax];
        // No sort flag: the rows have to stay in tree order for the translation below. The text
        // that comes back carries indent and marker, so it is dropped and the answer is taken from
        // the item.
        const int chosen = kq_winbox_listselect(nullptr, scratch, -1, -1, 0);
        if (chosen < 0)
            return -1;
        const int i = kq_wbselect_rowitem(tree, chosen);
        if (i < 0)
            return -1;
        if (kq_wbselect_answers(tree, i)) {
            const kq_twinboxtreeselectitem &it = tree->item[i];
            if (index != nullptr)
                *index = it.index;
            if (text != nullptr)
                kq_wbselect_copy(text, it.text);
            return it.number;
        }
        kq_wbselect_toggle(tree, i);
    }
}

int kq_winbox_windowdisplaytextlist(kq_twbwindow *window, const char *name, kq_tstringarray *table, int column,
                                    int firstrow)
{
    if (!kq_wbselect_installed() || window == nullptr || table == nullptr ||
        kq_winbox_windowgetressource(window, name) == nullptr)
        return 0;
    const kq_ttextlistarea a = kq_wbselect_area(window, name);
    // The drawing copies w + 1 characters, so a w of -1 leaves nothing to show.
    if (a.w == -1 || a.r <= 0)
        return 0;
    const int n = kq_stringarray_getnbstring(table);
    for (int k = 0; k < a.r && firstrow + k < n; k++) {
        // A negative first row leaves blank rows at the top: with -2 the first string appears on
        // the third row.
        if (firstrow + k < 0)
            continue;
        const char *s = kq_stringarray_getstring(table, firstrow + k);
        const int length = s != nullptr ? static_cast<int>(std::strlen(s)) : 0;
        if (column < 0 || length <= column)
            continue;
        char shown[kq_winbox_textmax] = {};
        // The smallest of three limits counts: the room in the area, the rest of the string and
        // the buffer less its terminator. With w = 40, column 70 and a string of 100, 30
        // characters are copied.
        std::memcpy(shown, s + column, std::min(std::max(a.w + 1, 0), std::min(length - column, kq_winbox_textmax - 1)));
        kq_winbox_printfont(shown, a.x + 8, a.y + 2 + kq_wbselect_rowheight * k, kq_wbselect_font, 0);
    }
    return 0;
}

// Returns the table row under a fresh click of any of the three buttons, else -1. The column is
// not needed, as a click anywhere along a row counts.
int kq_winbox_windowmanagetextlist(kq_twbwindow *window, const char *name, kq_tstringarray *table, int,
                                   int firstrow)
{
    if (!kq_wbselect_installed() || window == nullptr || table == nullptr ||
        kq_winbox_windowgetressource(window, name) == nullptr)
        return -1;
    if (kq_mouse_getleftbutton(0) != kq_button_statetriggered &&
        kq_mouse_getmiddlebutton(0) != kq_button_statetriggered &&
        kq_mouse_getrightbutton(0) != kq_button_statetriggered)
        return -1;
    const kq_ttextlistarea a = kq_wbselect_area(window, name);
    const int mx = kq_mouse_getposx(0), my = kq_mouse_getposy(0);
    const int n = kq_stringarray_getnbstring(table);
    if (mx < a.x + 8 || mx >= a.x + 8 + a.sizex)
        return -1;
    for (int k = 0; k < a.r && firstrow + k < n; k++) {
        // The same offsets as in the drawing, so the two have to change together. With a.y = 100
        // and a first row of 20, a click at y 130 falls in 126 to 137 and gives row 22.
        const int top = a.y + 2 + kq_wbselect_rowheight * k;
        if (my >= top && my < top + kq_wbselect_rowheight)
            return firstrow + k;
    }
    return -1;
}

int kq_winbox_windowdisplaytree(kq_twbwindow *window, const char *name, kq_twinboxtreeselect *tree,
                                kq_tstringarray *table, int column, int firstrow)
{
    if (tree == nullptr || table == nullptr || tree->nbitem <= 0)
        return 0;
    // Rebuilt on each call, so the table always follows the branches' current states; anything the
    // caller kept in it is lost.
    kq_wbselect_rows(tree, table);
    kq_winbox_windowdisplaytextlist(window, name, table, column, firstrow);
    return 0;
}

int kq_winbox_windowmanagetree(kq_twbwindow *window, const char *name, kq_twinboxtreeselect *tree,
                               kq_tstringarray *table, int column, int firstrow)
{
    if (tree == nullptr || table == nullptr || tree->nbitem <= 0)
        return -1;
    // The rows are listed again so that the clicked row and the translation to an item use the
    // same states, even if a branch changed since the last drawing.
    kq_wbselect_rows(tree, table);
    const int row = kq_winbox_windowmanagetextlist(window, name, table, column, firstrow);
    if (row < 0)
        return -1;
    const int i = kq_wbselect_rowitem(tree, row);
    if (i < 0)
        return -1;
    if (kq_wbselect_answers(tree, i))
        return tree->item[i].number;
    // An opened or closed branch is no answer, so the result stays -1; the change shows at the
    // next kq_winbox_windowdisplaytree.
    kq_wbselect_toggle(tree, i);
    return -1;
}
