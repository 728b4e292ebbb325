// The text editor's view: creating and releasing its window, the frame it
// draws, and the syntax state a line printed from a middle column needs.
#include "kq_texteditorview.h"

#include <algorithm>
#include <cstring>

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_drawmode.h"
#include "kq_mem.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_texteditor_local.h"
#include "kq_winbox.h"
#include "kq_winboxmenu.h"
#include "kq_winboxprint.h"
#include "kq_winboxwindow.h"

namespace {

// Measuring and printing both use this font, so the cell size that places runs, selection boxes
// and the cursor matches the printed text.
constexpr int kq_teview_font = 1;
constexpr int kq_teview_opaque = 255;
constexpr int kq_teview_selectedink = 0xFFE0;
constexpr int kq_teview_bandshade = 32;   // the cursor band: theme colour 4 darkened by this
// Used as an AND mask that wraps the counter from 31 to 0, so another period must also be a power
// of two less one.
constexpr int kq_teview_blinkmask = 31;
constexpr int kq_teview_blinkon = 17;     // displays of 32 that show the cursor
// The horizontal scroller's upper bound until the first display replaces it with the cursor line's
// length plus one.
constexpr int kq_teview_hmaxcreated = 513;
constexpr int kq_teview_infowidth = 30;

// Screen margins of the fitted sizes: bare, without a header, with one.
struct kq_tteviewfit {
    int width, height;
};
constexpr kq_tteviewfit kq_teview_fitbare = {8, 8};
constexpr kq_tteviewfit kq_teview_fitnoheader = {46, 56};
constexpr kq_tteviewfit kq_teview_fitnormal = {60, 90};
// Caps columns so that an oversized request or a very wide screen cannot ask for more text than a
// line holds.
constexpr int kq_teview_maxcolumns = kq_texteditor_linemax - 1;
constexpr int kq_teview_maxrows = 65535;

struct kq_tteviewmenu {
    const char *name;
    const char *const *items;
    int count;
};

#define KQ_TEVIEW_SEP "----------------"
constexpr const char *kq_teview_file[] = {"New",         "Set name",    "Load F8",     "Save F9",
                                          "Save as",     "Load buffer", "Save buffer", KQ_TEVIEW_SEP,
                                          "Options",     KQ_TEVIEW_SEP, "Exit"};
constexpr const char *kq_teview_edit[] = {"Block F1", "Cut F2", "Copy F3", "Paste F4", "Delete line F12", "Select all"};
constexpr const char *kq_teview_find[] = {"Find",       "Find next F6", "Replace", "Replace nxt F7",
                                          "Goto begin", "Goto end",     "Goto line"};
constexpr const char *kq_teview_format[] = {"Indent",       "Unindent",    "Uppercase",  "Lowercase",    KQ_TEVIEW_SEP,
                                            "Color",        "Reset color", KQ_TEVIEW_SEP, "Set bitmap",   "Reset bitmap",
                                            KQ_TEVIEW_SEP, "Set password", "Encrypt",     "Decrypt"};
constexpr const char *kq_teview_bitmap[] = {"Insert", "Delete", "Edit"};
constexpr const char *kq_teview_zov[] = {"Goto function", "Get tree", "Compile F10", "Link", "Run F5"};
// The fourteen dashes are an ordinary item, not a separator.
constexpr const char *kq_teview_plugin[] = {"Load", "Close", "Launch", "--------------", "Browse help"};
#undef KQ_TEVIEW_SEP

// N is deduced from the array itself, so an item added to a menu list is counted without a second
// edit.
template <int N> constexpr kq_tteviewmenu kq_teview_entry(const char *name, const char *const (&items)[N])
{
    return {name, items, N};
}
constexpr kq_tteviewmenu kq_teview_menus[] = {
    kq_teview_entry("File", kq_teview_file),     kq_teview_entry("Edit", kq_teview_edit),
    kq_teview_entry("Find", kq_teview_find),     kq_teview_entry("Format", kq_teview_format),
    kq_teview_entry("Bitmap", kq_teview_bitmap), kq_teview_entry("Zov", kq_teview_zov),
    kq_teview_entry("Plugin", kq_teview_plugin),
};

// Lines sit in one block at a fixed stride. The product is 64-bit so that a high index cannot
// overflow an int. The index is not checked: the caller keeps it within 0 to nbline - 1.
char *kq_teview_line(kq_twbtexteditor *doc, int index)
{
    return doc->line + static_cast<int64_t>(index) * kq_texteditor_linesize;
}

void kq_teview_box(int x, int y, int w, int h, int r, int g, int b)
{
    kq_screen_drawbox(x, y, w, h, kq_teview_opaque, r, g, b, kq_drawmode_copy, kq_teview_opaque, kq_teview_opaque,
                      kq_teview_opaque, kq_teview_opaque);
}

void kq_teview_themebox(int x, int y, int w, int h, int colour)
{
    const kq_twinboxcolor &c = ptr_twinbox.color[colour];
    kq_teview_box(x, y, w, h, c.r, c.g, c.b);
}

// Builds a fresh set for each view. Creation frees it only when no window could be made; once a
// window has it, release merely drops the pointer after killing the window.
kq_twinboxmenu *kq_teview_menuset()
{
    kq_twinboxmenu *set = kq_winbox_createmenu();
    for (const kq_tteviewmenu &m : kq_teview_menus)
        for (int i = 0; i < m.count; i++)
            kq_winbox_addmenu(set, m.name, m.items[i]);
    return set;
}

// Turns a size of -1 into the number of 8-pixel columns or 12-pixel rows that fit. A 1024-pixel
// width with margin 60 gives 964 >> 3 = 120 columns; a 768-pixel height with margin 90 gives 678 /
// 12 = 56 rows. A screen smaller than its margin gives zero or less, which the caller's clamp
// raises to 1.
int kq_teview_fitted(int given, int screen, int margin, bool shift)
{
    if (given != -1)
        return given;
    return shift ? (screen - margin) >> 3 : (screen - margin) / 12;
}

// The area every drawing of one frame shares.
struct kq_tteviewarea {
    // In pixels: x0 and y0 are where column h of the first shown line starts, w and he the size of
    // the editor control, cw and ch one character cell.
    int x0, y0, w, he, cw, ch;
};

// A line's picture: a copy unpacked for this frame, centred when narrower
// than the text area and scrolled with the text.
void kq_teview_picture(kq_twbtexteditor *doc, int index, const kq_tteviewarea &a, int top, int srcy, int height)
{
    kq_tbitmap *own = kq_winbox_texteditorgetptrbitmap(doc, index);
    if (own == nullptr)
        return;
    // Unpacking changes the bitmap it is given, so it is done on a copy and the document's own
    // bitmap stays as it was.
    kq_tbitmap *copy = kq_bitmap_copy(own);
    if (copy == nullptr)
        return;
    kq_bitmap_crunch(copy, 0);
    const int64_t w = copy->sizex, h = ptr_twinbox.texteditorfirstx;
    int64_t x = a.x0, srcx = 0, width = int64_t(a.w) - 7;
    // A picture wider than the area starts at its left edge and scrolls with the columns by moving
    // the source.
    if (w > int64_t(a.w) - 6) {
        srcx = int64_t(a.cw) * h;
    } else {
        // Centred, then shifted left by the scroll. With w 500, a 200-pixel picture and 8-pixel
        // cells, column 0 puts it 147 pixels in; at first column 20 it would start 13 pixels left
        // of the area, so it is drawn at x0 from source column 13.
        x = int64_t(a.x0) - int64_t(a.cw) * h + ((int64_t(a.w) - 6 - w) >> 1);
        if (x < a.x0) {
            srcx = a.x0 - x;
            x = a.x0;
        } else {
            width = int64_t(a.w) - 7 - (x - a.x0);
        }
    }
    kq_screen_drawbitmapblock(kq_winbox_saturate(x), top, kq_winbox_saturate(srcx), srcy, kq_winbox_saturate(width),
                              height, copy, kq_drawmode_copy, kq_teview_opaque, kq_teview_opaque, kq_teview_opaque,
                              kq_teview_opaque);
    kq_bitmap_free(copy);
}

// Whether column p of line l lies in the selection from the anchor to the cursor.
bool kq_teview_selected(const kq_twbtexteditorview &v, int l, int p)
{
    const int al = v.anchory, a = v.anchorx;
    const int y = ptr_twinbox.texteditorcursory, x = ptr_twinbox.texteditorcursorx;
    // On a single line the smaller column starts the range: anchor 7 and cursor 3 select columns 3
    // to 6.
    if (al == y)
        return l == y && p >= std::min(a, x) && p < std::max(a, x);
    if (l == al)
        return al < y ? p >= a : p < a;
    if (l == y)
        return al < y ? p < x : p >= x;
    return l > std::min(al, y) && l < std::max(al, y);
}

// Prints count characters from start. They are copied because the printer takes a terminated
// string and the run usually ends inside the line; count must leave room for the terminator in the
// buffer.
void kq_teview_run(const char *text, int start, int count, int x, int y, int colour, bool selected,
                   const kq_tteviewarea &a)
{
    char run[kq_texteditor_linesize];
    std::memcpy(run, text + start, static_cast<size_t>(count));
    run[count] = 0;
    // The box goes down before the text, which would otherwise be covered, and the caller's colour
    // is replaced.
    if (selected) {
        kq_teview_themebox(x, y, count * a.cw, a.ch, 0);
        colour = kq_teview_selectedink;
    }
    kq_winbox_printfont(run, x, y, kq_teview_font, colour);
}

// Prints the visible part of a line as runs that are wholly selected or wholly unselected, each
// placed by its first column.
void kq_teview_text(kq_twbtexteditor *doc, int l, int top, const kq_tteviewarea &a)
{
    const kq_twbtexteditorview &v = doc->view;
    const char *line = kq_teview_line(doc, l);
    const int length = static_cast<int>(strnlen(line, kq_texteditor_linemax));
    const int h = ptr_twinbox.texteditorfirstx;
    // A line that ends at or before the first shown column has nothing to print. Past this test
    // end is greater than h, so the first run is not empty.
    if (length <= h)
        return;
    // One cell more than v.columns is shown, because the clamp lets the cursor stand at h +
    // columns. With h 10, 80 columns and a long line, characters 10 to 90 are printed.
    const int end = static_cast<int>(std::min<int64_t>(length, int64_t(h) + v.columns + 1));
    const int colour = doc->attribute[l].color;
    // A syntax-coloured line is scanned from its beginning up to s, so a run that starts inside a
    // comment or string gets the right starting colour even when the opening mark is scrolled off
    // or in an earlier run.
    auto ink = [&](int s) { return colour != kq_texteditor_colorsyntax ? colour : kq_winbox_getsyntaxcolorfont(line, s); };
    auto at = [&](int s) { return a.x0 + (s - h) * a.cw; };
    if (v.anchory == -1) {
        const bool bar = (v.flags & kq_texteditor_flaglineselect) != 0 && l == ptr_twinbox.texteditorcursory;
        kq_teview_run(line, h, end - h, at(h), top, bar ? kq_teview_selectedink : ink(h), false, a);
        return;
    }
    int start = h;
    bool state = kq_teview_selected(v, l, h);
    // The loop goes one past the last character so that p == end flushes the final run. Ten
    // characters with columns 3 to 5 selected are printed as runs 0 to 2, 3 to 5 and 6 to 9.
    for (int p = h + 1; p <= end; p++) {
        const bool now = p < end && kq_teview_selected(v, l, p);
        if (p < end && now == state)
            continue;
        kq_teview_run(line, start, p - start, at(start), top, state ? 0 : ink(start), state, a);
        start = p;
        state = now;
    }
}

// Paints the band and the cursor before the line's text, which then lies over both. It also
// advances the blink, so it must run just once a display.
void kq_teview_cursorline(kq_twbtexteditorview &v, int top, const kq_tteviewarea &a)
{
    const bool lineselect = (v.flags & kq_texteditor_flaglineselect) != 0;
    const int bandw = kq_winbox_saturate((int64_t(v.columns) + 1) * a.cw);
    if (lineselect) {
        kq_teview_themebox(a.x0, top, bandw, a.ch, 0);
    } else {
        const kq_twinboxcolor &c = ptr_twinbox.color[4];
        kq_teview_box(a.x0, top, bandw, a.ch, c.r - kq_teview_bandshade, c.g - kq_teview_bandshade,
                      c.b - kq_teview_bandshade);
    }
    // Values 0 to 16 show the cursor and 17 to 31 hide it.
    v.blink = (v.blink + 1) & kq_teview_blinkmask;
    if (v.blink >= kq_teview_blinkon)
        return;
    const int cx = kq_winbox_saturate(a.x0 + (int64_t(ptr_twinbox.texteditorcursorx) - ptr_twinbox.texteditorfirstx) *
                                                 a.cw);
    // Line-select mode fills the whole cell; otherwise the cursor is a bar two pixels high at the
    // bottom of the cell.
    if (lineselect)
        kq_teview_themebox(cx, top, a.cw, a.ch, 2);
    else
        kq_teview_themebox(cx, top + a.ch - 2, a.cw, 2, 0);
}

// The live words brought back into the document, every change of the
// cursor written into its mirror too.
void kq_teview_clamp(kq_twbtexteditor *doc)
{
    kq_twbtexteditorview &v = doc->view;
    int &x = ptr_twinbox.texteditorcursorx, &y = ptr_twinbox.texteditorcursory;
    int &h = ptr_twinbox.texteditorfirstx, &f = ptr_twinbox.texteditorfirsty;
    // An empty document gives -1 here, which the next test turns into 0.
    if (y >= doc->nbline)
        v.cursorymirror = y = doc->nbline - 1;
    if (y < 0)
        v.cursorymirror = y = 0;
    const int length = kq_texteditor_linelength(doc, y);
    if (x > length)
        v.cursorxmirror = x = length;
    if (x < 0)
        v.cursorxmirror = x = 0;
    // A first column beyond the cursor's line falls back to two before its end, so some text stays
    // visible. A length of 0 or 1 makes this negative, which the next test corrects.
    if (h > length)
        h = length - 2;
    if (h < 0)
        h = 0;
    if (f < y + 1 - v.rows)
        f = y + 1 - v.rows;
    if (y < f)
        f = y;
    if (f < 0)
        f = 0;
    if (x < h)
        h = x;
    // The cursor may stand in the extra cell after the last column: with 80 columns, column 90
    // moves the first column to 10.
    if (x > h + v.columns)
        h = x - v.columns;
    if (h > length)
        h = length - 2;
    if (h < 0)
        h = 0;
}

} // namespace

// An index outside the document has length 0, so callers may pass an unchecked line. The bounded
// scan stops at linemax even when no terminator comes before it.
int kq_texteditor_linelength(kq_twbtexteditor *doc, int index)
{
    if (index < 0 || index >= doc->nbline)
        return 0;
    return static_cast<int>(strnlen(kq_teview_line(doc, index), kq_texteditor_linemax));
}

// Writes the live words and their mirrors together so that they agree. Nothing is range-checked
// here; the next display clamps the position to the document.
void kq_texteditor_setcursor(kq_twbtexteditor *doc, int x, int y)
{
    ptr_twinbox.texteditorcursorx = doc->view.cursorxmirror = x;
    ptr_twinbox.texteditorcursory = doc->view.cursorymirror = y;
}

// Success shows in the document's view.window, which stays null when no window could be made. A
// document created here remains in *doc even then, and still belongs to the caller.
void kq_winbox_texteditorcreate(const char *title, kq_twbtexteditor **doc, int x, int y, int columns, int rows,
                                int flags, int windowflags)
{
    if (doc == nullptr) {
        ptr_twinbox.texteditorfirstx = 0;
        ptr_twinbox.texteditorfirsty = 0;
        return;
    }
    if (*doc == nullptr)
        *doc = kq_winbox_texteditornew();
    kq_twbtexteditor *d = *doc;
    if (d == nullptr)
        return;
    // A document that still has a view gives it up first: its buffers, key
    // queue, menu and window would otherwise be lost under the new ones.
    if (d->view.window != nullptr)
        kq_winbox_texteditorrelease(d);
    // Unpacked before nbline is read below; release packs the document again when the view closes.
    kq_winbox_texteditorcrunch(d, 0);
    kq_twbtexteditorview &v = d->view;
    // The same five buffers are listed in the failure path below and in release, so a new one has
    // to be added in all three places.
    for (char **buffer : {&v.findtext, &v.replacetext, &v.filename, &v.path, &v.status})
        *buffer = static_cast<char *>(kq_mem_clearalloc(kq_texteditor_buffersize));
    v.hmin = 0;
    v.hmax = kq_teview_hmaxcreated;
    // The mirror takes the cursor as it stood before the reset, so it must be read before the live
    // word becomes 0. The line below is handled the same way.
    v.cursorxmirror = ptr_twinbox.texteditorcursorx;
    ptr_twinbox.texteditorcursorx = 0;
    ptr_twinbox.texteditorfirstx = 0;
    v.vmin = 0;
    v.vmax = d->nbline;
    v.cursorymirror = ptr_twinbox.texteditorcursory;
    ptr_twinbox.texteditorcursory = 0;
    ptr_twinbox.texteditorfirsty = 0;

    const bool bare = (flags & kq_texteditor_flagbare) != 0;
    const kq_tteviewfit fit = bare                                        ? kq_teview_fitbare
                              : (windowflags & kq_wbwindow_flagnoheader) != 0 ? kq_teview_fitnoheader
                                                                              : kq_teview_fitnormal;
    v.flags = flags;
    // At least one column and one row remain, whatever the caller or a small screen gives, since
    // the sizes below are computed from them.
    v.columns = std::clamp(kq_teview_fitted(columns, kq_screen_getsizex(), fit.width, true), 1, kq_teview_maxcolumns);
    v.rows = std::clamp(kq_teview_fitted(rows, kq_screen_getsizey(), fit.height, false), 1, kq_teview_maxrows);
    v.insertmode = 1;
    v.anchorx = -1;
    v.anchory = -1;
    v.blink = 0;
    v.wordonly = 0;
    v.matchcase = 0;
    // The view starts with an empty queue; display leaves the window frame unpainted while nbkey
    // is not zero.
    kq_array_free(&v.nbkey, reinterpret_cast<void **>(&v.key));
    // Enforced here, so a caller may pass the line-select bit alone.
    if ((v.flags & kq_texteditor_flaglineselect) != 0)
        v.flags |= kq_texteditor_flagreadonly;

    v.menu = bare ? nullptr : kq_teview_menuset();
    const int c = v.columns, r = v.rows;
    // Layout units count 4 per column and 6 per row, half the 8 and 12 pixels used for fitting.
    // With 80 columns and 40 rows a bare view asks for 329 by 245 and a full one for 343 by 258,
    // the difference making room for menus, scrollers and status line.
    kq_tbitmap *picture = bare ? kq_winbox_windowcreatebitmap(title, 4 * c + 9, 6 * r + 5, nullptr,
                                                              kq_winbox_getcolor1(), kq_winbox_getcolor2(),
                                                              kq_winbox_getcolor3())
                               : kq_winbox_windowcreatebitmap(title, 4 * c + 23, 6 * r + 18, v.menu,
                                                              kq_winbox_getcolor1(), kq_winbox_getcolor2(),
                                                              kq_winbox_getcolor3());
    v.window = picture != nullptr ? kq_winbox_windowcreate(title, picture, v.menu, windowflags, x, y) : nullptr;
    if (v.window == nullptr) {
        // No window, no view: nothing of it is kept.
        kq_bitmap_free(picture);
        kq_winbox_freemenu(v.menu);
        v.menu = nullptr;
        for (char **buffer : {&v.findtext, &v.replacetext, &v.filename, &v.path, &v.status}) {
            kq_mem_dealloc(*buffer);
            *buffer = nullptr;
        }
        return;
    }
    // The width covers columns + 1 cells to include the extra cell the cursor may use. Display
    // finds the text area by this control's name, so the two strings must match.
    kq_winbox_windowcreatewhiteboxressource(v.window, "Editor", "", 2, bare ? 2 : 10, 4 * (c + 1), 6 * r, 0);
    if (bare)
        return;
    // Scroller lengths floor like the shift they stand for.
    const int length = (picture->sizey - 232) >> 3, width = (picture->sizex - 454) >> 3;
    // The scroller is given addresses instead of values: display rewrites the bounds each frame,
    // and the position is the live cursor line itself, not the first shown line.
    kq_winbox_windowcreatevscrollerressource(v.window, "Editorvscroller", "", 4 * c + 10, 10, length, &v.vmin,
                                             &v.vmax, kq_texteditor_pagestep, &ptr_twinbox.texteditorcursory,
                                             &v.cursorymirror, 0);
    kq_winbox_windowcreatehscrollerressource(v.window, "Editorhscroller", "", 126, 6 * r + 14, width, &v.hmin,
                                             &v.hmax, kq_texteditor_hpagestep, &ptr_twinbox.texteditorcursorx,
                                             &v.cursorxmirror, 0);
    // Shows v.status directly, the buffer that display fills again each frame.
    kq_winbox_windowcreatecharinputressource(v.window, "Info", "", 2, 6 * r + 16, kq_teview_infowidth, v.status, 0);
}

// Does nothing for a document without a view, so a second call is harmless. The document and its
// text survive; only the view goes.
void kq_winbox_texteditorrelease(kq_twbtexteditor *doc)
{
    if (doc == nullptr || doc->view.window == nullptr)
        return;
    kq_twbtexteditorview &v = doc->view;
    for (char **buffer : {&v.findtext, &v.replacetext, &v.filename, &v.path, &v.status}) {
        kq_mem_dealloc(*buffer);
        *buffer = nullptr;
    }
    kq_array_free(&v.nbkey, reinterpret_cast<void **>(&v.key));
    kq_winbox_windowkill(v.window);
    // A null window is what marks a document as having no view, for display and for the next
    // create.
    v.window = nullptr;
    v.menu = nullptr;
    kq_winbox_texteditorcrunch(doc, 2);
}

// Works from the back forwards: window, then for each line its picture, cursor band and text. The
// document is unpacked and the cursor clamped before anything is measured from them.
void kq_winbox_texteditordisplay(kq_twbtexteditor *doc)
{
    if (doc == nullptr || doc->view.window == nullptr)
        return;
    kq_twbtexteditorview &v = doc->view;
    kq_texteditor_unpack(doc);
    // While replayed keys are pending only the text area is painted.
    if (v.nbkey == 0)
        kq_winbox_windowdisplay(v.window);
    kq_tteviewarea a;
    // Asked for again each frame because the window may have moved since the last one.
    a.x0 = kq_winbox_windowgetrealposxressource(v.window, "Editor") + 2;
    a.y0 = kq_winbox_windowgetrealposyressource(v.window, "Editor") + 2;
    a.w = kq_winbox_windowgetsizexressource(v.window, "Editor");
    a.he = kq_winbox_windowgetsizeyressource(v.window, "Editor");
    a.cw = kq_winbox_getfontsizex(kq_teview_font);
    a.ch = kq_winbox_getfontsizey(kq_teview_font);
    // The cursor needs a line to stand on, so an empty document gets one blank line, and the
    // attribute size is brought back in step with the line count. If no line could be added, the
    // frame ends below.
    if (doc->nbline == 0) {
        kq_winbox_texteditorinsertline(doc, "", kq_texteditor_colorsyntax, kq_texteditor_nobitmap, -1);
        doc->attributesize = doc->nbline * static_cast<int>(sizeof(kq_twbtexteditorattribute));
    }
    if (doc->nbline == 0)
        return;
    kq_teview_clamp(doc);
    const int y = ptr_twinbox.texteditorcursory, f = ptr_twinbox.texteditorfirsty;
    v.vmin = 0;
    v.vmax = doc->nbline;
    v.hmin = 0;
    // One more than the length because the cursor may stand after the last character: a line of 10
    // has 11 positions, 0 to 10.
    v.hmax = kq_texteditor_linelength(doc, y) + 1;
    if (v.status != nullptr) {
        char number[kq_texteditor_buffersize];
        kq_str_copy(v.status, "Line: ");
        kq_str_inttodec(number, y + 1);
        kq_str_append(v.status, number);
        kq_str_append(v.status, " Col: ");
        kq_str_inttodec(number, ptr_twinbox.texteditorcursorx + 1);
        kq_str_append(v.status, number);
        kq_str_append(v.status, v.insertmode == 1 ? " INS" : " OVR");
    }
    // The sum is taken in 64 bits and cut at the document's end, so a short document draws fewer
    // rows.
    const int last = static_cast<int>(std::min<int64_t>(doc->nbline, int64_t(f) + v.rows));
    for (int l = f; l < last; l++) {
        const int top = kq_winbox_saturate(a.y0 + int64_t(l - f) * a.ch);
        // Pictures that start above the view may reach down into it. They are drawn once, before
        // any text, from the row where the view cuts them: with 12-pixel cells, a picture three
        // lines above the first shown line starts at its row 36.
        if (l == f)
            for (int above = std::max(0, f - kq_texteditor_picturereach); above < f; above++)
                if (doc->attribute[above].bitmap != kq_texteditor_nobitmap)
                    kq_teview_picture(doc, doc->attribute[above].bitmap, a, a.y0,
                                      kq_winbox_saturate(int64_t(f - above) * a.ch), a.he - 7);
        // The picture may run on to the bottom of the area; the lines below are drawn later and
        // write over it.
        if (doc->attribute[l].bitmap != kq_texteditor_nobitmap)
            kq_teview_picture(doc, doc->attribute[l].bitmap, a, top, 0,
                              kq_winbox_saturate(int64_t(a.y0) + a.he - 7 - top));
        if (l == y)
            kq_teview_cursorline(v, top, a);
        kq_teview_text(doc, l, top, a);
    }
}

// The position is read from the host control at every call, so the editor follows its host window.
// The move comes before the display, which measures the text area from the window's position.
void kq_winbox_windowdisplaytexteditor(kq_twbwindow *window, const char *name, kq_twbtexteditor *doc)
{
    if (window == nullptr || doc == nullptr || doc->view.window == nullptr)
        return;
    kq_winbox_windowrefresh(doc->view.window);
    kq_winbox_windowsetpos(doc->view.window, kq_winbox_windowgetrealposxressource(window, name) - 4,
                           kq_winbox_windowgetrealposyressource(window, name) - 4);
    kq_winbox_texteditordisplay(doc);
}

int kq_winbox_getsyntaxcolorfont(const char *text, int count)
{
    if (text == nullptr || text[0] == 0 || count <= 0)
        return kq_winbox_syntaxnormal;
    int state = kq_winbox_syntaxnormal;
    for (int i = 0; i < count && text[i] != 0; i++) {
        const char c = text[i];
        // The test on i keeps the first character from looking before the text.
        const bool afterstar = i > 0 && text[i - 1] == '*';
        switch (state) {
        case kq_winbox_syntaxnormal:
            // Looking one character ahead stays inside the string: text[i] is not the terminator,
            // so text[i + 1] is at worst the terminator itself.
            if (c == '/' && (text[i + 1] == '*' || text[i + 1] == '/') && !afterstar)
                state = kq_winbox_syntaxcomment;
            else if (c == '"')
                state = kq_winbox_syntaxstring;
            else if (c == '\'')
                state = kq_winbox_syntaxliteral;
            break;
        case kq_winbox_syntaxcomment:
            if (c == '/' && afterstar)
                state = kq_winbox_syntaxnormal;
            break;
        default:
            // Strings and literals share this case, but each ends only at its own quote: the
            // apostrophe in "it's" leaves the string state unchanged.
            if (c == (state == kq_winbox_syntaxstring ? '"' : '\''))
                state = kq_winbox_syntaxnormal;
            break;
        }
    }
    return state;
}
