/*
 * Builds sets of named menus on the heap and runs them as a paged title bar and as pop-up panels.
 * Building and look-up work on the set alone, while drawing and input need the toolkit installed,
 * and the bar keeps its current page in ptr_twinbox. A press on the bar goes from menudynamic to
 * rollsubmenu, which saves the screen under the panel, redraws until a left press and returns an
 * item number; menudynamic then adds the menu's part of the code. Pop-ups hold their caller in a
 * polling loop and work on cells inside the set's array, so no menu may be added to that set
 * meanwhile.
 */
#include "kq_winboxmenu.h"

#include <algorithm>
#include <cstdint>

#include "kq_bitmap.h"
#include "kq_drawmode.h"
#include "kq_dsp.h"
#include "kq_mem.h"
#include "kq_mouse.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_winboxdialog.h"
#include "kq_winboxprint.h"

namespace {

constexpr int kq_wbmenu_font = 2;
constexpr int kq_wbmenu_opaque = 255;
constexpr int kq_wbmenu_shadowalpha = 64;
constexpr int kq_wbmenu_panelalpha = 128;
constexpr int kq_wbmenu_titlecells = 7;  // a title slot is 7 characters wide
constexpr int kq_wbmenu_panelcells = 14; // a panel is 14 characters wide
constexpr int kq_wbmenu_shadow = 6;
constexpr int kq_wbmenu_margin = 10; // rows and items start this far in
constexpr int kq_wbmenu_frame = 26;  // panel and shadow beyond the rows
constexpr int kq_wbmenu_titley = 4;
// Drawing and testing measure the bar against slightly different widths.
constexpr int kq_wbmenu_drawspare = 16;
constexpr int kq_wbmenu_testspare = 18;

// The logo pointer stands for the whole toolkit being set up. Drawing and pop-ups do nothing
// without it; creating, filling, searching and freeing a set do not ask.
bool kq_wbmenu_installed()
{
    return ptr_twinbox.logo != nullptr;
}

int kq_wbmenu_w()
{
    return kq_winbox_getfontsizex(kq_wbmenu_font);
}

int kq_wbmenu_h()
{
    return kq_winbox_getfontsizey(kq_wbmenu_font);
}

// A title slot's step along the bar.
int kq_wbmenu_step()
{
    return kq_wbmenu_titlecells * kq_wbmenu_w() + 3;
}

// Titles on one page, also stored in ptr_twinbox. At least 1, so a narrow screen or a font of zero
// width still gives a page that can advance. With a width of 640 and 8-pixel characters, drawing
// gets (640 - 16) / 56 = 11.
int kq_wbmenu_perpage(int spare)
{
    const int cell = kq_wbmenu_titlecells * kq_wbmenu_w();
    const int p = cell > 0 ? (kq_screen_getsizex() - spare) / cell : 1;
    ptr_twinbox.menutitlesperpage = std::max(1, p);
    return ptr_twinbox.menutitlesperpage;
}

bool kq_wbmenu_isseparator(const char *item)
{
    return kq_str_cmpcase(item, kq_winbox_menuseparator) == 0;
}

// Text cut to n characters into a 512-byte buffer.
void kq_wbmenu_cut(char *dst, const char *src, int n)
{
    kq_str_copy(dst, src != nullptr ? src : "");
    if (kq_str_getsize(dst) > n)
        dst[n] = 0;
}

// Arrays grown to the next power of two, copied into a fresh block: a cell
// is appended after count cells.
template <typename T> bool kq_wbmenu_grow(T **array, int count)
{
    // No capacity is stored: a block is full exactly when count is 0 or a power of two. At 4 cells
    // a block of 8 is made, and counts 5 to 7 return here. This holds only if grow is called
    // before each append with the true count.
    if (count > 0 && (count & (count - 1)) != 0)
        return true;
    const size_t cells = count > 0 ? 2 * static_cast<size_t>(count) : 1;
    if (cells * sizeof(T) > INT32_MAX)
        return false;
    auto *p = static_cast<T *>(kq_mem_alloc(static_cast<unsigned>(cells * sizeof(T))));
    // On failure the old array is untouched, so the caller can give up without losing cells.
    if (p == nullptr)
        return false;
    if (*array != nullptr) {
        kq_dsp_move(*array, p, static_cast<int>(sizeof(T) * static_cast<size_t>(count)));
        kq_mem_dealloc(*array);
    }
    *array = p;
    return true;
}

void kq_wbmenu_title(const char *name, int x, int y)
{
    kq_winbox_printfontextended(name, x, y, kq_wbmenu_font, ptr_twinbox.color[4].value, ptr_twinbox.color[0].value,
                                ptr_twinbox.color[0].value, kq_winbox_printshadow);
}

void kq_wbmenu_box(int x, int y, int w, int h, const kq_twinboxcolor &c, int alpha, int mode)
{
    kq_screen_drawbox(x, y, w, h, alpha, c.r, c.g, c.b, mode, kq_wbmenu_opaque, kq_wbmenu_opaque, kq_wbmenu_opaque,
                      kq_wbmenu_opaque);
}

int kq_wbmenu_panelwidth()
{
    return kq_wbmenu_panelcells * kq_wbmenu_w() + kq_wbmenu_frame;
}

// The 26 extra pixels are a margin of 10 above and below the rows and 6 for the shadow. Three rows
// of 16 give 48 + 26 = 74; drawsubmenu takes the 6 off again for the panel itself.
int kq_wbmenu_panelheight(const kq_twinboxmenucell *menu)
{
    return static_cast<int>(std::min<int64_t>(int64_t(menu->nbitem) * kq_wbmenu_h() + kq_wbmenu_frame, INT32_MAX));
}

// The row under the mouse, -1 for none.
int kq_wbmenu_row(const kq_twinboxmenucell *menu, int x, int y)
{
    const int w = kq_wbmenu_w(), h = kq_wbmenu_h();
    const int64_t mx = kq_mouse_getposx(0), my = kq_mouse_getposy(0);
    if (h <= 0 || mx < int64_t(x) + kq_wbmenu_margin || mx > int64_t(x) + kq_wbmenu_panelcells * w + kq_wbmenu_margin)
        return -1;
    // Measured from the first row's top. With y = 18 and rows of 16, a mouse at 47 gives d = 19
    // and row 1. Negative d must be refused before the division, which would round -5 / 16 to row
    // 0. Separators count as rows, which keeps row + 1 equal to the number getmenu gives an item.
    const int64_t d = my - (int64_t(y) + kq_wbmenu_margin);
    if (d < 0 || d / h >= menu->nbitem)
        return -1;
    return static_cast<int>(d / h);
}

// The screen under a pop-up, kept while it is open.
struct kq_twbmenusave {
    kq_tbitmap *picture;
    int x, y;
};

// The area must cover panel and shadow, or the shadow would stay behind after closing. The picture
// can be null; putback then draws nothing. The caller frees it.
kq_twbmenusave kq_wbmenu_save(int x, int y, int w, int h)
{
    kq_twbmenusave s{kq_bitmap_create("rollmenu", w, h, 16), x, y};
    if (s.picture != nullptr)
        kq_screen_capturebitmap(x, y, s.picture);
    return s;
}

void kq_wbmenu_putback(const kq_twbmenusave &s)
{
    if (s.picture != nullptr)
        kq_screen_drawbitmap(s.x, s.y, s.picture, kq_drawmode_copy, kq_wbmenu_opaque, kq_wbmenu_opaque,
                             kq_wbmenu_opaque, kq_wbmenu_opaque);
}

void kq_wbmenu_advance(const kq_twinboxmenu *set, int perpage)
{
    // Wraps to page 0 after the last page: 25 menus at 11 a page go 0, 1, 2, 0, since 3 * 11 is
    // past 25.
    const int64_t next = int64_t(ptr_twinbox.menupage) + 1;
    ptr_twinbox.menupage = next * perpage >= set->nbmenu ? 0 : static_cast<int>(next);
}

} // namespace

kq_twinboxmenu *kq_winbox_createmenu()
{
    // A zeroed block is already a valid empty set: grow and freemenu rely on the zero count and
    // the null array.
    return static_cast<kq_twinboxmenu *>(kq_mem_clearalloc(sizeof(kq_twinboxmenu)));
}

// Frees from the inside out, because each pointer is read from the block that is freed after it.
void kq_winbox_freemenu(kq_twinboxmenu *set)
{
    if (set == nullptr)
        return;
    for (int i = 0; i < set->nbmenu; i++) {
        kq_twinboxmenucell &m = set->menu[i];
        for (int j = 0; j < m.nbitem; j++)
            kq_mem_dealloc(m.item[j]);
        if (m.item != nullptr)
            kq_mem_dealloc(m.item);
    }
    if (set->menu != nullptr)
        kq_mem_dealloc(set->menu);
    kq_mem_dealloc(set);
}

void kq_winbox_addmenu(kq_twinboxmenu *set, const char *name, const char *item)
{
    if (set == nullptr)
        return;
    char text[kq_winbox_textmax];
    // Cut before the comparison below, so two items that differ only after 16 characters count as
    // the same.
    kq_wbmenu_cut(text, item, kq_winbox_menuitemsize);
    const char *key = name != nullptr ? name : "";
    kq_twinboxmenucell *m = nullptr;
    for (int i = 0; i < set->nbmenu && m == nullptr; i++)
        if (kq_str_cmpcase(set->menu[i].name, key) == 0)
            m = &set->menu[i];
    if (m == nullptr) {
        if (!kq_wbmenu_grow(&set->menu, set->nbmenu))
            return;
        // Taken after grow, which may have moved the array. The cell is then cleared because grow
        // sets nothing beyond the copied cells, and a stray item pointer would be freed by the
        // first growth of the item list.
        m = &set->menu[set->nbmenu++];
        *m = kq_twinboxmenucell{};
        kq_wbmenu_cut(m->name, key, kq_winbox_menunamesize);
    } else if (!kq_wbmenu_isseparator(text)) {
        for (int j = 0; j < m->nbitem; j++)
            if (kq_str_cmpcase(m->item[j], text) == 0)
                return;
    }
    const int size = kq_str_getsize(text) + 1;
    char *copy = static_cast<char *>(kq_mem_alloc(static_cast<unsigned>(size)));
    if (copy == nullptr)
        return;
    kq_str_copy(copy, text);
    // The string is ready before the list grows, and the count rises last, so a failure at either
    // step leaves the list whole. A menu just created then stays in the set with no items, and
    // getmenu passes over it.
    if (!kq_wbmenu_grow(&m->item, m->nbitem)) {
        kq_mem_dealloc(copy);
        return;
    }
    m->item[m->nbitem++] = copy;
}

int kq_winbox_getmenu(kq_twinboxmenu *set, const char *name, const char *item)
{
    if (set == nullptr)
        return -1;
    char text[kq_winbox_textmax];
    kq_wbmenu_cut(text, item, kq_winbox_menuitemsize);
    const char *key = name != nullptr ? name : "";
    for (int i = 0; i < set->nbmenu; i++) {
        const kq_twinboxmenucell &m = set->menu[i];
        if (m.nbitem <= 0 || kq_str_cmpcase(m.name, key) != 0)
            continue;
        if (text[0] == 0)
            return i * kq_winbox_menucode;
        // The third item of menu 2 gives 2 * 256 + 3 = 515. Without a match the search goes on to
        // later menus, as two long names can be stored equal after the cut.
        for (int j = 0; j < m.nbitem; j++)
            if (kq_str_cmpcase(m.item[j], text) == 0)
                return i * kq_winbox_menucode + j + 1;
    }
    return -1;
}

void kq_winbox_drawmenu(kq_twinboxmenu *set)
{
    if (!kq_wbmenu_installed() || set == nullptr)
        return;
    kq_tbitmap *bar = ptr_twinbox.mainmenu;
    if (bar != nullptr) {
        kq_screen_drawbitmap(0, 0, bar, kq_drawmode_copy, kq_wbmenu_opaque, kq_wbmenu_opaque, kq_wbmenu_opaque,
                             kq_wbmenu_opaque);
        // The bar picture's last column is repeated up to the right edge of a wider screen.
        for (int x = bar->sizex; x < kq_screen_getsizex(); x++)
            kq_screen_drawbitmapblock(x, 0, bar->sizex - 1, 0, 1, bar->sizey, bar, kq_drawmode_copy,
                                      kq_wbmenu_opaque, kq_wbmenu_opaque, kq_wbmenu_opaque, kq_wbmenu_opaque);
    }
    const int perpage = kq_wbmenu_perpage(kq_wbmenu_drawspare);
    // A page past the end goes back by one, not to the first; if it is still past the end, the
    // loop below draws no titles.
    if (int64_t(ptr_twinbox.menupage) * perpage >= set->nbmenu)
        ptr_twinbox.menupage = std::max(ptr_twinbox.menupage - 1, 0);
    const int w = kq_wbmenu_w(), cell = kq_wbmenu_titlecells * w;
    const int64_t first = int64_t(ptr_twinbox.menupage) * perpage;
    const int64_t last = std::min<int64_t>(set->nbmenu, first + perpage);
    for (int64_t i = first; i < last; i++) {
        const char *name = set->menu[i].name;
        const int64_t k = i - first;
        // Centres the name in its slot. With 8-pixel characters the step is 59, so "File" in slot
        // 1 starts at 17 + 59 + 28 - 16 = 88.
        const int64_t x = kq_winbox_menubarfirst + k * kq_wbmenu_step() + cell / 2 - (kq_str_getsize(name) * w) / 2;
        kq_wbmenu_title(name, static_cast<int>(x), kq_wbmenu_titley);
    }
}

int kq_winbox_menudynamic(kq_twinboxmenu *set)
{
    if (!kq_wbmenu_installed() || set == nullptr)
        return -1;
    const int perpage = kq_wbmenu_perpage(kq_wbmenu_testspare);
    if (int64_t(ptr_twinbox.menupage) * perpage >= set->nbmenu)
        ptr_twinbox.menupage = 0;
    // Without a fresh left press the page stays. From here on, a press below the bar turns the
    // page too and gives -1.
    if (kq_mouse_getleftbutton(0) != kq_button_statetriggered)
        return -1;
    int result = -1;
    if (kq_mouse_getposy(0) <= kq_wbmenu_h() + 2) {
        const int cell = kq_wbmenu_titlecells * kq_wbmenu_w(), step = kq_wbmenu_step();
        // The button is not asked again in this loop: while the mouse stays on the bar, whatever
        // title it is over opens its panel. So a panel closed by a press on another title is
        // followed by that title's panel.
        while (kq_mouse_getposy(0) <= kq_winbox_menubarheight) {
            const int mx = kq_mouse_getposx(0);
            // The system box: the page stays.
            if (mx <= kq_winbox_menusystemwidth) {
                kq_winbox_system();
                return -1;
            }
            // Worked out anew in each pass, because drawmenu below can change the page.
            const int64_t first = int64_t(ptr_twinbox.menupage) * perpage;
            const int64_t shown = std::min<int64_t>(set->nbmenu - first, perpage);
            int k = 0;
            // Slots are 3 pixels apart: with 8-pixel characters slot 0 covers 17 to 73 and slot 1
            // starts at 76, so 74 and 75 hit no title.
            while (k < shown && !(mx >= kq_winbox_menubarfirst + int64_t(k) * step &&
                                  mx <= kq_winbox_menubarfirst + int64_t(k) * step + cell))
                k++;
            if (k < shown) {
                const int r = kq_winbox_rollsubmenu(&set->menu[first + k], kq_winbox_menubarfirst + k * step,
                                                    kq_winbox_menubarheight);
                if (r != 0) {
                    // The slot is turned back into an index in the whole set: page 1 at 11 a page,
                    // slot 2, item 3 gives 13 * 256 + 3 = 3331.
                    result = static_cast<int>((first + k) * kq_winbox_menucode + r);
                    break;
                }
            }
            kq_winbox_drawmenu(set);
            kq_mouse_displaydynamic();
        }
    }
    kq_wbmenu_advance(set, perpage);
    return result;
}

int kq_winbox_menu(kq_twinboxmenu *set)
{
    if (!kq_wbmenu_installed() || set == nullptr)
        return -1;
    kq_winbox_drawmenu(set);
    // Any button ends the wait, but a middle or right press alone gives -1, since menudynamic acts
    // on the left button only.
    do
        kq_mouse_display();
    while (kq_mouse_getleftbutton(0) == 0 && kq_mouse_getmiddlebutton(0) == 0 && kq_mouse_getrightbutton(0) == 0);
    return kq_winbox_menudynamic(set);
}

void kq_winbox_drawsubmenu(kq_twinboxmenucell *menu, int x, int y)
{
    if (!kq_wbmenu_installed() || menu == nullptr)
        return;
    const int w = kq_wbmenu_w(), h = kq_wbmenu_h();
    const int pw = kq_wbmenu_panelcells * w + 20, ph = kq_wbmenu_panelheight(menu) - kq_wbmenu_shadow;
    const kq_twinboxcolor black{0, 255, 0, 0, 0};
    // Shadow, border and face are blended in this order over what the screen holds. Drawing twice
    // without restoring the background would darken the shadow each time, which is why rollsubmenu
    // puts the saved screen back first.
    kq_wbmenu_box(x + kq_wbmenu_shadow, y + kq_wbmenu_shadow, pw, ph, black, kq_wbmenu_shadowalpha,
                  kq_drawmode_blend);
    kq_wbmenu_box(x, y, pw, ph, ptr_twinbox.color[1], kq_wbmenu_panelalpha, kq_drawmode_blend);
    kq_wbmenu_box(x + 1, y + 1, pw - 2, ph - 2, ptr_twinbox.color[0], kq_wbmenu_panelalpha, kq_drawmode_blend);
    const int under = kq_wbmenu_row(menu, x, y);
    kq_tbitmap *strip = ptr_twinbox.submenuselect;
    // The strip's middle column at every x: the whole picture at every x
    // would spill past the panel and the screen saved under it.
    if (under >= 0 && strip != nullptr && strip->sizex > 0)
        for (int i = x + 2; i <= x + kq_wbmenu_panelcells * w + 17; i++)
            kq_screen_drawbitmapblock(i, y + kq_wbmenu_margin + under * h, strip->sizex / 2, 0, 1,
                                      strip->sizey, strip, kq_drawmode_blend, kq_wbmenu_opaque, kq_wbmenu_opaque,
                                      kq_wbmenu_opaque, kq_wbmenu_opaque);
    const int colour = ptr_twinbox.color[4].value;
    for (int k = 0; k < menu->nbitem; k++) {
        const char *item = menu->item[k];
        const int top = y + kq_wbmenu_margin + k * h;
        const int tx = x + kq_wbmenu_margin;
        if (kq_wbmenu_isseparator(item)) {
            kq_wbmenu_box(x + 9, top + w / 2, kq_wbmenu_panelcells * w + 2, 1, ptr_twinbox.color[1],
                          kq_wbmenu_opaque, kq_drawmode_copy);
            kq_wbmenu_box(x + 9, top + w / 2 + 1, kq_wbmenu_panelcells * w + 2, 1, ptr_twinbox.color[3],
                          kq_wbmenu_opaque, kq_drawmode_copy);
            continue;
        }
        const int n = kq_str_getsize(item);
        // A closing '>' is printed apart, at its place in cells of the font's width, so it does
        // not depend on the advances of the letters before it. In "Open>" it stands 4 cells in.
        // The copy keeps the stored item unchanged.
        if (n > 0 && item[n - 1] == '>') {
            char text[kq_winbox_textmax];
            kq_str_copy(text, item);
            text[n - 1] = 0;
            kq_winbox_printfont(text, tx, top, kq_wbmenu_font, colour);
            kq_winbox_printfont(">", tx + (n - 1) * w, top, kq_wbmenu_font, colour);
        } else {
            kq_winbox_printfont(item, tx, top, kq_wbmenu_font, colour);
        }
    }
}

int kq_winbox_rollsubmenu(kq_twinboxmenucell *menu, int x, int y)
{
    if (!kq_wbmenu_installed() || menu == nullptr)
        return 0;
    const int pw = kq_wbmenu_panelwidth(), ph = kq_wbmenu_panelheight(menu);
    const int sw = kq_screen_getsizex();
    // Moved left until panel and shadow fit, but not past the left edge. Only x is adjusted; y is
    // used as given.
    if (int64_t(x) + pw > sw)
        x = std::max(sw - pw, 0);
    kq_twbmenusave save = kq_wbmenu_save(x, y, pw, ph);
    for (;;) {
        kq_wbmenu_putback(save);
        kq_winbox_drawsubmenu(menu, x, y);
        kq_mouse_displaydynamic();
        if (kq_mouse_getrightbutton(0) != 0) {
            // Dragged up or down: the screen is saved anew at the new place.
            kq_wbmenu_putback(save);
            // The panel has been wiped off the screen by now; otherwise the new save would capture
            // it and putback would paint it again.
            kq_bitmap_free(save.picture);
            y = static_cast<int>(std::clamp<int64_t>(int64_t(y) + kq_mouse_getdeltay(0), INT32_MIN, INT32_MAX));
            save = kq_wbmenu_save(x, y, pw, ph);
        }
        if (kq_mouse_getleftbutton(0) == kq_button_statetriggered)
            break;
    }
    // Uses x and y as moved by the fit and by dragging, not the caller's. A press outside the rows
    // gives -1 and so a result of 0.
    const int row = kq_wbmenu_row(menu, x, y);
    kq_wbmenu_putback(save);
    kq_bitmap_free(save.picture);
    return row + 1;
}

int kq_winbox_rollmenu(kq_twinboxmenu *set, int code, int x, int y)
{
    if (set == nullptr)
        return 0;
    // Only the menu's part of the code counts: 515 opens menu 2, whatever its item.
    const int m = code / kq_winbox_menucode;
    if (m < 0 || m >= set->nbmenu)
        return 0;
    return kq_winbox_rollsubmenu(&set->menu[m], x, y);
}

int kq_winbox_rollchildmenu(kq_twinboxmenu *parent, int parentcode, kq_twinboxmenu *child, int childcode)
{
    if (!kq_wbmenu_installed() || parent == nullptr)
        return 0;
    const int m = parentcode / kq_winbox_menucode;
    if (m < 0 || m >= parent->nbmenu)
        return 0;
    kq_twinboxmenucell *cell = &parent->menu[m];
    const int64_t step = kq_wbmenu_step();
    const int x = static_cast<int>(std::min<int64_t>(kq_winbox_menubarfirst + m * step, INT32_MAX));
    kq_twbmenusave save =
        kq_wbmenu_save(x, kq_winbox_menubarheight, kq_wbmenu_panelwidth(), kq_wbmenu_panelheight(cell));
    kq_winbox_drawsubmenu(cell, x, kq_winbox_menubarheight);
    // Two slots to the right of the parent, 14 characters and 6 pixels, so the child overlaps the
    // parent panel's right edge a little. rollsubmenu may still shift it left to fit the screen.
    const int cx = static_cast<int>(std::min<int64_t>(kq_winbox_menubarfirst + (m + 2) * step, INT32_MAX));
    const int r = kq_winbox_rollmenu(child, childcode, cx, kq_mouse_getposy(0) - 12);
    // The child has already restored its own area, which includes part of the parent's panel, so
    // the parent's must come last. The result is the child's item number, not a full code.
    kq_wbmenu_putback(save);
    kq_bitmap_free(save.picture);
    return r;
}
