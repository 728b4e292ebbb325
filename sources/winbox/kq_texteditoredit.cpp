// The text editor's step: replayed keys, typed keys, menu choices, function
// keys and clicks applied to the document and its view; the copy buffer;
// and the modal editor around create, display, step and release.
#include <algorithm>
#include <cstring>

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_keyboard.h"
#include "kq_mem.h"
#include "kq_mouse.h"
#include "kq_str.h"
#include "kq_texteditor_local.h"
#include "kq_texteditorview.h"
#include "kq_winbox.h"
#include "kq_winboxcolor.h"
#include "kq_winboxdialog.h"
#include "kq_winboxmenu.h"
#include "kq_winboxselect.h"
#include "kq_winboxwindow.h"
#include "kq_zovline.h"

namespace {

// Results of one editing step: open keeps the modal loop in kq_winbox_texteditor running, while
// the other two end it and become its return value. Chosen comes only from a click in line-select
// mode.
constexpr int kq_teedit_open = -1;
constexpr int kq_teedit_closed = 0;
constexpr int kq_teedit_chosen = 1;
constexpr int kq_teedit_cellx = 8; // the mouse mapping assumes the editor font's cell
constexpr int kq_teedit_celly = 12;
constexpr int kq_teedit_intsize = static_cast<int>(sizeof(int32_t));
constexpr int kq_teedit_indentwidth = 2;

// Codes compared with both typed keys and replayed queue entries. Function keys are not here:
// kq_teedit_key must return false for them so that the action table gets its turn.
enum kq_tteeditkey : int {
    kq_teeditkey_insert = 1,
    kq_teeditkey_home = 2,
    kq_teeditkey_end = 3,
    kq_teeditkey_delete = 4,
    kq_teeditkey_backspace = 8,
    kq_teeditkey_tab = 9,
    kq_teeditkey_return = 13,
    kq_teeditkey_up = 17,
    kq_teeditkey_down = 18,
    kq_teeditkey_left = 19,
    kq_teeditkey_right = 20,
    kq_teeditkey_pageup = 22,
    kq_teeditkey_pagedown = 23,
    kq_teeditkey_escape = 27,
    kq_teeditkey_firstchar = 32,
    kq_teeditkey_lastchar = 127,
};

// The live cursor sits in the global ptr_twinbox, not in the document, so another editor opened on
// top of this one shares it. These references are for reading; moves go through
// kq_texteditor_setcursor, which keeps the mirrors in step.
int &kq_teedit_x() { return ptr_twinbox.texteditorcursorx; }
int &kq_teedit_y() { return ptr_twinbox.texteditorcursory; }

// The index is not checked, so callers test it with kq_teedit_inside or a clamped range first. The
// product is taken in 64 bits so a large document does not overflow int. Inserting lines can move
// the storage: fetch the pointer again afterwards.
char *kq_teedit_line(kq_twbtexteditor *doc, int index)
{
    return doc->line + static_cast<int64_t>(index) * kq_texteditor_linesize;
}

// Needed before a line is touched through the cursor, because up, down and the page keys may leave
// the cursor row negative or past the last line until the next display.
bool kq_teedit_inside(kq_twbtexteditor *doc, int index)
{
    return index >= 0 && index < doc->nbline;
}

bool kq_teedit_writable(const kq_twbtexteditor *doc)
{
    return (doc->view.flags & kq_texteditor_flagreadonly) == 0;
}

// Only the anchor's row tells whether there is a selection: -1 means none. The selection runs from
// the anchor to the live cursor, so moving the cursor changes it.
bool kq_teedit_hasselection(const kq_twbtexteditor *doc)
{
    return doc->view.anchory != -1;
}

void kq_teedit_drop(kq_twbtexteditor *doc)
{
    doc->view.anchorx = -1;
    doc->view.anchory = -1;
}

// A column of a line brought onto its text: what editing reads and cuts
// at, whatever a script left in the cursor.
int kq_teedit_column(kq_twbtexteditor *doc, int line, int x)
{
    // With a line of 5 characters, column 9 becomes 5 and column -3 becomes 0. A line outside the
    // document has length 0, so the result there is 0.
    return std::clamp(x, 0, kq_texteditor_linelength(doc, line));
}

// A column at or past the end only rewrites the terminator that is already there, so the text
// stays whole.
void kq_teedit_cut(kq_twbtexteditor *doc, int line, int at)
{
    kq_teedit_line(doc, line)[kq_teedit_column(doc, line, at)] = 0;
}

// Line `line` becomes its text from column `from`.
void kq_teedit_keepfrom(kq_twbtexteditor *doc, int line, int from)
{
    char *s = kq_teedit_line(doc, line);
    const int at = kq_teedit_column(doc, line, from);
    // The two ranges overlap, hence memmove; the extra byte carries the terminator along.
    std::memmove(s, s + at, strlen(s + at) + 1);
}

// Line `next` appended to line `line` (cut at 511), which takes its
// attributes; then `next` is deleted.
void kq_teedit_join(kq_twbtexteditor *doc, int line, int next)
{
    // The text and the attributes must be taken over before the deletion, since line `next` is
    // gone after it.
    kq_str_append(kq_teedit_line(doc, line), kq_teedit_line(doc, next));
    doc->attribute[line] = doc->attribute[next];
    kq_winbox_texteditordeleteline(doc, next);
}

// Removes the text between anchor and cursor, puts the cursor at the earlier end and clears the
// anchor. Without a selection it changes nothing, so return, paste and typing call it
// unconditionally. They must read the cursor after this call, not before.
void kq_teedit_deleteselection(kq_twbtexteditor *doc)
{
    kq_twbtexteditorview &v = doc->view;
    if (v.anchory == -1)
        return;
    const int y = kq_teedit_y(), al = v.anchory;
    // When either end lies outside the document the selection is given up and the text is left as
    // it is.
    if (!kq_teedit_inside(doc, y) || !kq_teedit_inside(doc, al)) {
        kq_teedit_drop(doc);
        return;
    }
    // Both columns are clamped before they are compared, so two different columns past the end of
    // the same line count as an empty selection.
    const int x = kq_teedit_column(doc, y, kq_teedit_x()), a = kq_teedit_column(doc, al, v.anchorx);
    if (al == y) {
        if (a != x) {
            char *s = kq_teedit_line(doc, y);
            const int lo = std::min(a, x), hi = std::max(a, x);
            // With "abcdef", anchor 4 and cursor 1, lo is 1 and hi is 4: "ef" moves down to column
            // 1, giving "aef" with the cursor at 1.
            std::memmove(s + lo, s + hi, strlen(s + hi) + 1);
            kq_texteditor_setcursor(doc, lo, y);
        }
    } else {
        // The earlier end keeps its head, the later its tail; what lies
        // between goes, and the join takes the later line's attributes.
        const int first = std::min(al, y), last = std::max(al, y);
        const int firstx = al < y ? a : x, lastx = al < y ? x : a;
        kq_teedit_cut(doc, first, firstx);
        kq_winbox_texteditordeleteblock(doc, first + 1, last - first - 1);
        kq_teedit_keepfrom(doc, first + 1, lastx);
        kq_teedit_join(doc, first, first + 1);
        kq_texteditor_setcursor(doc, firstx, first);
    }
    kq_teedit_drop(doc);
}

struct kq_tteeditrange {
    int first, last; // last < first: no line
};

// The lines the line actions work on: the selection's lines, the later one
// left out when the selection ends at its column 0; else the cursor line
// when `cursorline`.
kq_tteeditrange kq_teedit_range(kq_twbtexteditor *doc, bool cursorline)
{
    const kq_twbtexteditorview &v = doc->view;
    const int y = kq_teedit_y();
    // Without a selection, the caller decides: colour and bitmap act on the cursor line, while
    // indent and unindent get the empty range 0 to -1 and do nothing.
    if (v.anchory == -1)
        return cursorline ? kq_tteeditrange{y, y} : kq_tteeditrange{0, -1};
    kq_tteeditrange r{std::min(v.anchory, y), std::max(v.anchory, y)};
    const int laterx = y > v.anchory ? kq_teedit_x() : v.anchorx;
    if (v.anchory != y && laterx == 0)
        r.last--;
    return r;
}

// Runs f on the part of the range that lies inside the document, since the cursor row behind it
// may lie outside. The bounds are fixed before the loop, so f must not add or remove lines.
template <typename F> void kq_teedit_eachline(kq_twbtexteditor *doc, kq_tteeditrange r, F f)
{
    r.first = std::max(r.first, 0);
    r.last = std::min(r.last, doc->nbline - 1);
    for (int l = r.first; l <= r.last; l++)
        f(l);
}

void kq_teedit_indent(kq_twbtexteditor *doc)
{
    kq_teedit_eachline(doc, kq_teedit_range(doc, false), [&](int l) {
        // The new text is built in a separate buffer because the line is both source and
        // destination. It starts with the two spaces of one indent step, and kq_teedit_indentwidth
        // must match them for unindent to reverse it.
        char moved[kq_texteditor_linesize] = "  ";
        kq_str_append(moved, kq_teedit_line(doc, l));
        kq_str_copy(kq_teedit_line(doc, l), moved);
    });
}

void kq_teedit_unindent(kq_twbtexteditor *doc)
{
    kq_teedit_eachline(doc, kq_teedit_range(doc, false), [&](int l) {
        // Spaces go one at a time and the first character is tested again each time, so a line
        // with a single leading space loses just that one and other text is not touched.
        for (int i = 0; i < kq_teedit_indentwidth && kq_teedit_line(doc, l)[0] == ' '; i++)
            kq_teedit_keepfrom(doc, l, 1);
    });
}

// The member pointer picks which attribute is written, so colour and bitmap share one path.
// Without a selection the cursor line is changed.
void kq_teedit_setattribute(kq_twbtexteditor *doc, int kq_twbtexteditorattribute::*field, int value)
{
    kq_teedit_eachline(doc, kq_teedit_range(doc, true), [&](int l) { doc->attribute[l].*field = value; });
}

// Character c at the cursor, in insert mode or over the character there.
void kq_teedit_type(kq_twbtexteditor *doc, int c, bool insert)
{
    const int y = kq_teedit_y();
    // A cursor at or beyond linemax takes no character. This also keeps x below linemax for the
    // insertion further down.
    if (!kq_teedit_inside(doc, y) || kq_teedit_x() >= kq_texteditor_linemax)
        return;
    char *s = kq_teedit_line(doc, y);
    const int x = kq_teedit_column(doc, y, kq_teedit_x());
    // Overwriting needs a character under the cursor. At the end of the line the insert branch
    // runs in both modes, so typing there lengthens the text.
    if (!insert && x < kq_texteditor_linelength(doc, y)) {
        s[x] = static_cast<char>(c);
    } else {
        // A full line loses its last character first, so that the tail and its terminator can move
        // one place right and still fit in the slot.
        s[kq_texteditor_linemax - 1] = 0;
        std::memmove(s + x + 1, s + x, strlen(s + x) + 1);
        s[x] = static_cast<char>(c);
    }
    kq_texteditor_setcursor(doc, x + 1, y);
}

// Splits the cursor line: the text right of the cursor goes to a new line below, which repeats the
// leading spaces of the line above. The new line keeps the colour but starts without a bitmap.
void kq_teedit_return(kq_twbtexteditor *doc)
{
    kq_teedit_deleteselection(doc);
    const int above = kq_teedit_y();
    if (!kq_teedit_inside(doc, above))
        return;
    const int x = kq_teedit_column(doc, above, kq_teedit_x());
    kq_winbox_texteditorinsertline(doc, "", doc->attribute[above].color, kq_texteditor_nobitmap, above + 1);
    if (doc->nbline <= above + 1)
        return;
    // Both pointers are taken after the insertion, because inserting can move the lines.
    char *old = kq_teedit_line(doc, above), *line = kq_teedit_line(doc, above + 1);
    int indent = 0;
    // The indent is counted only when x is above 0; at column 0 the whole line moves down with its
    // own leading spaces. For "  ab  cd" split at 4, indent is 2 and the spaces before "cd" are
    // skipped, leaving "  ab" above and "  cd" below.
    if (x > 0)
        while (old[indent] == ' ')
            indent++;
    std::memset(line, ' ', static_cast<size_t>(indent));
    line[indent] = 0;
    if (x < kq_texteditor_linelength(doc, above)) {
        const char *tail = old + x;
        if (x > 0)
            while (*tail == ' ')
                tail++;
        kq_str_append(line, tail);
        old[x] = 0;
    }
    kq_texteditor_setcursor(doc, indent, above + 1);
    // The view goes back to its left edge, since a split far to the right puts the cursor near the
    // start of the new line.
    ptr_twinbox.texteditorfirstx = 0;
}

// A selection is removed on its own, without eating a further character. At column 0 the line is
// joined to the one above, and at the start of the document nothing happens.
void kq_teedit_backspace(kq_twbtexteditor *doc)
{
    if (kq_teedit_hasselection(doc)) {
        kq_teedit_deleteselection(doc);
        return;
    }
    const int y = kq_teedit_y();
    if (!kq_teedit_inside(doc, y))
        return;
    const int x = kq_teedit_column(doc, y, kq_teedit_x());
    if (x >= 1) {
        char *s = kq_teedit_line(doc, y);
        std::memmove(s + x - 1, s + x, strlen(s + x) + 1);
        kq_texteditor_setcursor(doc, x - 1, y);
    } else if (y > 0) {
        // The length of the upper line is read before the join, as it marks the seam: "abc" joined
        // with "de" leaves the cursor at column 3.
        const int length = kq_texteditor_linelength(doc, y - 1);
        kq_teedit_join(doc, y - 1, y);
        kq_texteditor_setcursor(doc, length, y - 1);
    }
}

// Works forward from the cursor, which stays where it is: it removes the character under it, or at
// the end of a line pulls the next line up. At the end of the last line nothing happens.
void kq_teedit_delete(kq_twbtexteditor *doc)
{
    if (kq_teedit_hasselection(doc)) {
        kq_teedit_deleteselection(doc);
        return;
    }
    const int y = kq_teedit_y();
    if (!kq_teedit_inside(doc, y))
        return;
    const int x = kq_teedit_column(doc, y, kq_teedit_x());
    if (x < kq_texteditor_linelength(doc, y)) {
        char *s = kq_teedit_line(doc, y);
        std::memmove(s + x, s + x + 1, strlen(s + x + 1) + 1);
    } else if (y < doc->nbline - 1) {
        kq_teedit_join(doc, y, y + 1);
    }
}

// Insert mode also sets the direction: with a selection, tab indents in insert mode and unindents
// in overwrite mode. Without one, it types spaces in insert mode and does nothing in overwrite
// mode.
void kq_teedit_tab(kq_twbtexteditor *doc)
{
    kq_twbtexteditorview &v = doc->view;
    if (kq_teedit_hasselection(doc)) {
        if (v.insertmode == 1)
            kq_teedit_indent(doc);
        else
            kq_teedit_unindent(doc);
    } else if (v.insertmode == 1) {
        for (int i = 0; i < kq_teedit_indentwidth; i++)
            kq_teedit_type(doc, ' ', true);
    }
}

void kq_teedit_character(kq_twbtexteditor *doc, int c)
{
    // The selection goes first, so the typed character replaces it. The mode then decides whether
    // it is inserted or put over the next character.
    kq_teedit_deleteselection(doc);
    kq_teedit_type(doc, c, doc->view.insertmode == 1);
}

// A key of the key table; false for codes the table does not handle.
bool kq_teedit_key(kq_twbtexteditor *doc, int key)
{
    kq_twbtexteditorview &v = doc->view;
    const int x = kq_teedit_x(), y = kq_teedit_y();
    const bool writable = kq_teedit_writable(doc);
    // In a read-only document an editing key still counts as handled, so it goes no further to the
    // action table or the mouse test of the same step.
    if (key >= kq_teeditkey_firstchar && key <= kq_teeditkey_lastchar) {
        if (writable)
            kq_teedit_character(doc, key);
        return true;
    }
    switch (key) {
    case kq_teeditkey_return:
        if (writable)
            kq_teedit_return(doc);
        return true;
    case kq_teeditkey_escape:
        kq_teedit_drop(doc);
        return true;
    case kq_teeditkey_backspace:
        if (writable)
            kq_teedit_backspace(doc);
        return true;
    case kq_teeditkey_delete:
        if (writable)
            kq_teedit_delete(doc);
        return true;
    case kq_teeditkey_tab:
        if (writable)
            kq_teedit_tab(doc);
        return true;
    case kq_teeditkey_insert:
        v.insertmode = v.insertmode == 1 ? 0 : 1;
        return true;
    // Moving keys leave the anchor alone, so after F1 they stretch the selection. Left stops at
    // column 0 and right at the end of the text; neither goes on to a neighbouring line.
    case kq_teeditkey_left:
        if (x >= 1)
            kq_texteditor_setcursor(doc, x - 1, y);
        return true;
    case kq_teeditkey_right:
        if (x < kq_texteditor_linelength(doc, y))
            kq_texteditor_setcursor(doc, x + 1, y);
        return true;
    case kq_teeditkey_up:
    case kq_teeditkey_down:
    case kq_teeditkey_pageup:
    case kq_teeditkey_pagedown: {
        // Not clamped: the next display brings the cursor back.
        const int step = key == kq_teeditkey_up || key == kq_teeditkey_down ? 1 : kq_texteditor_pagestep;
        // The sum is made in 64 bits and then saturated, because a row near the limits of int
        // would overflow when a page step is added.
        const int64_t to = int64_t(y) + (key == kq_teeditkey_up || key == kq_teeditkey_pageup ? -step : step);
        kq_texteditor_setcursor(doc, x, kq_winbox_saturate(to));
        return true;
    }
    case kq_teeditkey_home:
        kq_texteditor_setcursor(doc, 0, y);
        return true;
    case kq_teeditkey_end:
        kq_texteditor_setcursor(doc, kq_texteditor_linelength(doc, y), y);
        return true;
    default:
        return false;
    }
}

// ---- copy buffer ----

char *kq_teedit_copyline(int index)
{
    return ptr_twinbox.textline + static_cast<int64_t>(index) * kq_winbox_textlinesize;
}

// The copy buffer belongs to ptr_twinbox and not to a document, so text copied in one document can
// be pasted into another.
void kq_teedit_emptybuffer()
{
    kq_array_free(&ptr_twinbox.nbtextline, reinterpret_cast<void **>(&ptr_twinbox.textline));
}

// Copy buffer line `index` from line `line`, columns from .. to (excluded).
void kq_teedit_copypart(kq_twbtexteditor *doc, int index, int line, int from, int to)
{
    const char *s = kq_teedit_line(doc, line);
    // Passing linemax as `to` means up to the end of the line. `to` is also raised to at least
    // `from`, so the byte count cannot be negative: length 3 with columns 5 to 2 gives 3 to 3 and
    // copies nothing.
    from = kq_teedit_column(doc, line, from);
    to = std::max(from, kq_teedit_column(doc, line, to));
    std::memcpy(kq_teedit_copyline(index), s + from, static_cast<size_t>(to - from));
}

void kq_teedit_copy(kq_twbtexteditor *doc, bool cut)
{
    kq_twbtexteditorview &v = doc->view;
    if (!kq_teedit_hasselection(doc))
        return;
    // The old buffer goes as soon as there is a selection, even if that selection turns out empty
    // or invalid. Without a selection the old content stays.
    kq_teedit_emptybuffer();
    const int y = kq_teedit_y(), x = kq_teedit_x(), al = v.anchory, a = v.anchorx;
    const bool valid = kq_teedit_inside(doc, y) && kq_teedit_inside(doc, al);
    if (valid && !(al == y && a == x) &&
        kq_array_create(&ptr_twinbox.nbtextline, reinterpret_cast<void **>(&ptr_twinbox.textline),
                        kq_winbox_textlinesize, std::abs(al - y) + 1) == 0) {
        if (al == y) {
            kq_teedit_copypart(doc, 0, y, std::min(a, x), std::max(a, x));
        } else {
            const int first = std::min(al, y), last = std::max(al, y);
            kq_teedit_copypart(doc, 0, first, al < y ? a : x, kq_texteditor_linemax);
            for (int l = first + 1; l < last; l++)
                kq_teedit_copypart(doc, l - first, l, 0, kq_texteditor_linemax);
            kq_teedit_copypart(doc, last - first, last, 0, al < y ? x : a);
        }
    }
    // Cutting comes after copying, because it removes the text and clears the anchor that the copy
    // reads.
    if (cut)
        kq_teedit_deleteselection(doc);
    // Columns 5 and 8 on a line of length 3 both clamp to 3, so the one entry is empty. It is
    // dropped, and a later paste then finds nothing to insert.
    if (ptr_twinbox.nbtextline == 1 && kq_teedit_copyline(0)[0] == 0)
        kq_teedit_emptybuffer();
    kq_teedit_drop(doc);
}

// Splits the cursor line, puts the first buffer line after its head, adds the other buffer lines
// below and joins the tail to the last one. Pasting "1" and "2" into "abXY" at column 2 gives
// "ab1" and "2XY", with the cursor after the "2".
void kq_teedit_paste(kq_twbtexteditor *doc)
{
    kq_teedit_deleteselection(doc);
    int y = kq_teedit_y();
    if (ptr_twinbox.nbtextline <= 0 || !kq_teedit_inside(doc, y))
        return;
    const int x = kq_teedit_column(doc, y, kq_teedit_x());
    // Copied first: inserting moves the lines.
    char tail[kq_texteditor_linesize];
    kq_str_copy(tail, kq_teedit_line(doc, y) + x);
    // The tail gets its own line before the head is cut, so an early return here leaves the cursor
    // line with its full text.
    kq_winbox_texteditorinsertline(doc, tail, kq_texteditor_colorsyntax, kq_texteditor_nobitmap, y + 1);
    if (doc->nbline <= y + 1)
        return;
    kq_teedit_cut(doc, y, x);
    kq_str_append(kq_teedit_line(doc, y), kq_teedit_copyline(0));
    // The column is noted before the tail is joined on, so the cursor ends right behind the pasted
    // text.
    int column = kq_texteditor_linelength(doc, y);
    for (int i = 1; i < ptr_twinbox.nbtextline; i++) {
        y++;
        kq_winbox_texteditorinsertline(doc, kq_teedit_copyline(i), kq_texteditor_colorsyntax, kq_texteditor_nobitmap,
                                       y);
        column = kq_texteditor_linelength(doc, y);
    }
    // The join gives line y the attributes of the tail line, which was inserted with syntax
    // colours and no bitmap. This applies to a one-line paste too.
    kq_teedit_join(doc, y, y + 1);
    kq_texteditor_setcursor(doc, column, y);
    kq_teedit_drop(doc);
}

// ---- actions ----

void kq_teedit_queue(kq_twbtexteditor *doc, int entry)
{
    // Entries are appended here and taken from the front by the step, so they replay in the order
    // queued. An entry that gets no cell is left out.
    kq_twbtexteditorview &v = doc->view;
    auto *cell =
        static_cast<int32_t *>(kq_array_insertcellend(&v.nbkey, reinterpret_cast<void **>(&v.key), kq_teedit_intsize));
    if (cell != nullptr)
        *cell = entry;
}

void kq_teedit_new(kq_twbtexteditor *doc)
{
    if (kq_winbox_request("Warning, all current text will be erased, do you want to continue?", -1, -1) !=
        kq_winbox_requestok)
        return;
    if (doc->view.filename != nullptr)
        doc->view.filename[0] = 0;
    kq_winbox_texteditordeleteallline(doc);
    // The bitmaps are freed one by one before the array that holds their pointers, as they could
    // not be reached after it. The empty line inserted next gives the cursor a line to stand on.
    for (int i = 0; i < doc->nbbitmap; i++)
        kq_bitmap_free(doc->bitmap[i]);
    kq_array_free(&doc->nbbitmap, reinterpret_cast<void **>(&doc->bitmap));
    kq_winbox_texteditorinsertline(doc, "", kq_texteditor_colorsyntax, kq_texteditor_nobitmap, -1);
}

void kq_teedit_selectall(kq_twbtexteditor *doc)
{
    // The selection is made by replay: F1 sets the anchor at 0, 0 in one step, then the marker
    // with its column and row moves the cursor to the end in a later one. The anchor must be
    // dropped first, because F1 clears an existing selection instead of starting one.
    kq_texteditor_setcursor(doc, 0, 0);
    kq_teedit_drop(doc);
    const int last = doc->nbline - 1;
    for (int entry : {kq_texteditor_f1, kq_texteditor_cursormarker, kq_texteditor_linelength(doc, last), last})
        kq_teedit_queue(doc, entry);
}

void kq_teedit_deleteline(kq_twbtexteditor *doc)
{
    const int y = kq_teedit_y();
    // The only line is emptied and not deleted, so the document keeps one line to edit.
    if (doc->nbline == 1)
        kq_teedit_line(doc, 0)[0] = 0;
    else if (kq_teedit_inside(doc, y))
        kq_winbox_texteditordeleteline(doc, y);
    kq_teedit_drop(doc);
}

void kq_teedit_gotoline(kq_twbtexteditor *doc)
{
    const int y = kq_teedit_y();
    // The dialog counts lines from 1 and the document from 0: on row 9 it shows 10, and an entry
    // of 25 leads to row 24. The column is kept if the row stays the same and is otherwise set to
    // 0.
    int value = kq_winbox_saturate(int64_t(y) + 1);
    kq_winbox_modify("Goto line", &value, 1, doc->nbline + 1, -1, -1);
    const int to = kq_winbox_saturate(int64_t(value) - 1);
    kq_texteditor_setcursor(doc, to != y ? 0 : kq_teedit_x(), to);
}

// The selected characters of every selection line through `change`.
void kq_teedit_case(kq_twbtexteditor *doc, void (*change)(char *))
{
    const kq_twbtexteditorview &v = doc->view;
    const int y = kq_teedit_y(), al = v.anchory;
    if (!kq_teedit_hasselection(doc) || !kq_teedit_inside(doc, y) || !kq_teedit_inside(doc, al))
        return;
    const int x = kq_teedit_column(doc, y, kq_teedit_x()), a = kq_teedit_column(doc, al, v.anchorx);
    auto part = [&](int line, int from, int to) {
        char *s = kq_teedit_line(doc, line);
        from = kq_teedit_column(doc, line, from);
        to = std::max(from, kq_teedit_column(doc, line, to));
        // `change` works on a terminated string, so the selected part is copied out, changed and
        // written back over the same bytes. It must keep the length; the text on either side is
        // not touched and the selection remains.
        char work[kq_texteditor_linesize];
        std::memcpy(work, s + from, static_cast<size_t>(to - from));
        work[to - from] = 0;
        change(work);
        std::memcpy(s + from, work, static_cast<size_t>(to - from));
    };
    if (al == y) {
        part(y, std::min(a, x), std::max(a, x));
        return;
    }
    const int first = std::min(al, y), last = std::max(al, y);
    part(first, al < y ? a : x, kq_texteditor_linemax);
    for (int l = first + 1; l < last; l++)
        part(l, 0, kq_texteditor_linemax);
    part(last, 0, al < y ? x : a);
}

// The document's bitmaps offered sorted; the chosen index or -1.
int kq_teedit_choosebitmap(kq_twbtexteditor *doc)
{
    for (int i = 0; i < doc->nbbitmap; i++)
        kq_winbox_addselect(i, kq_bitmap_getname(doc->bitmap[i]), 0);
    return kq_winbox_select("Select bitmap", nullptr, nullptr, -1, -1, kq_winbox_selectsort);
}

void kq_teedit_setbitmap(kq_twbtexteditor *doc)
{
    const int chosen = kq_teedit_choosebitmap(doc);
    // The test covers both a cancelled choice and a document without bitmaps, so no index outside
    // the list is stored in the attributes.
    if (chosen >= 0 && chosen < doc->nbbitmap)
        kq_teedit_setattribute(doc, &kq_twbtexteditorattribute::bitmap, chosen);
}

void kq_teedit_deletebitmap(kq_twbtexteditor *doc)
{
    const int chosen = kq_teedit_choosebitmap(doc);
    // The pointer is fetched while the list still holds the bitmap, since the index no longer
    // leads to it after the deletion.
    kq_tbitmap *gone = kq_winbox_texteditorgetptrbitmap(doc, chosen);
    if (gone == nullptr)
        return;
    // The list lets go of it; the document owned it, so it is freed here.
    kq_winbox_texteditordeletebitmap(doc, chosen);
    kq_bitmap_free(gone);
}

// A copy of the chosen picture through the lent paint tool; what comes
// back takes the place of the one of its name (the original's name given
// back to it, whatever was typed in the tool).
void kq_teedit_editbitmap(kq_twbtexteditor *doc)
{
    kq_tbitmap *chosen = kq_winbox_texteditorgetptrbitmap(doc, kq_teedit_choosebitmap(doc));
    kq_tbitmap *edited = kq_winbox_applicationeditcopy(chosen);
    if (edited == nullptr)
        return;
    // The name is restored before the insertion, because the insertion finds the picture to
    // replace by its name. A negative result means the document did not take the copy, so it is
    // freed here.
    kq_bitmap_setname(edited, kq_bitmap_getname(chosen));
    if (kq_winbox_texteditorinsertbitmap(doc, edited) < 0)
        kq_bitmap_free(edited);
}

// Whether the line declares a function: field 0 "function" in any case.
bool kq_teedit_isfunction(char *field, const char *line)
{
    return kq_zov_getfield(field, line, 0) != -1 && kq_str_cmpcase(field, "function") == 0;
}

void kq_teedit_gotofunction(kq_twbtexteditor *doc)
{
    char field[kq_texteditor_linesize];
    for (int l = 0; l < doc->nbline; l++)
        if (kq_teedit_isfunction(field, kq_teedit_line(doc, l))) {
            // A function line without a second field is still offered, with an empty name. Leaving
            // it out would put the count in the second loop out of step with the list.
            if (kq_zov_getfield(field, kq_teedit_line(doc, l), 1) == -1)
                field[0] = 0;
            kq_winbox_addselect(l, field, 0);
        }
    const int chosen = kq_winbox_select("Select function", nullptr, nullptr, -1, -1, 0);
    for (int l = 0, n = 0; chosen >= 0 && l < doc->nbline; l++)
        if (kq_teedit_isfunction(field, kq_teedit_line(doc, l)) && n++ == chosen) {
            kq_texteditor_setcursor(doc, 0, l);
            return;
        }
}

void kq_teedit_crypt(kq_twbtexteditor *doc, void (*scramble)(kq_twbtexteditor *, const char *))
{
    // The dialog edits a copy, so the password typed for this one run does not replace the one
    // stored in the document.
    char copy[kq_texteditor_passwordsize];
    kq_str_copy(copy, doc->password);
    kq_winbox_stringmodify("Password", copy, -1, -1);
    scramble(doc, copy);
}

// The values are bits and are combined with |, as for Replace, which needs a writable document and
// also moves the cursor.
enum kq_tteeditrule : int {
    kq_teedit_any = 0,
    kq_teedit_writableonly = 1,
    kq_teedit_moves = 2, // returns at once in line-select mode
};

// One menu item with its function key and its code. `run` gets the address of the document pointer
// because loading may put another document in its place.
struct kq_tteeditaction {
    const char *menu;
    const char *item;
    int key; // its function key, 0 for none
    int rule;
    // The step's result, kq_teedit_open to go on.
    int (*run)(kq_twbtexteditor **doc);
};

// Turns a plain function on a document into the signature the table needs, for actions that always
// leave the editor open.
template <void (*F)(kq_twbtexteditor *)> int kq_teedit_act(kq_twbtexteditor **doc)
{
    F(*doc);
    return kq_teedit_open;
}

// The picker opens on line Y's own colour (white for syntax colours); the
// choice becomes RGB565 for the line or the selection range.
void kq_teedit_color(kq_twbtexteditor *doc)
{
    const int y = kq_teedit_y();
    const int current = kq_teedit_inside(doc, y) ? doc->attribute[y].color : kq_texteditor_colorsyntax;
    int alpha = 255, red = 255, green = 255, blue = 255;
    if (current != kq_texteditor_colorsyntax) {
        // The 16-bit value is spread to 8 bits per channel with the low bits zero: 0xF81F gives
        // red 248, green 0 and blue 248, and packing these again gives 0xF81F. Alpha is not
        // stored.
        red = (current >> 8) & 0xf8;
        green = (current >> 3) & 0xfc;
        blue = (current << 3) & 0xf8;
    }
    kq_winbox_selectcolor(&alpha, &red, &green, &blue);
    const int colour = ((red & 0xf8) << 8) | ((green & 0xfc) << 3) | (blue >> 3);
    kq_teedit_setattribute(doc, &kq_twbtexteditorattribute::color, colour);
}

int kq_teedit_exit(kq_twbtexteditor **doc)
{
    // Read-only and line-select editors close without a question. The end of the step treats a
    // closed window the same way.
    if (((*doc)->view.flags & (kq_texteditor_flagreadonly | kq_texteditor_flaglineselect)) != 0)
        return kq_teedit_closed;
    if (kq_winbox_request("Do you want to quit text editor?", -1, -1) == kq_winbox_requestok)
        return kq_teedit_closed;
    return kq_teedit_open;
}

// A command of the application; the editor stays open.
template <int (*F)()> int kq_teedit_application(kq_twbtexteditor **)
{
    F();
    return kq_teedit_open;
}

// The help browser shows its pages in an editor of its own: the live view
// of this one comes back afterwards.
int kq_teedit_browsehelp(kq_twbtexteditor **)
{
    const int view[] = {ptr_twinbox.texteditorcursorx, ptr_twinbox.texteditorcursory, ptr_twinbox.texteditorfirstx,
                        ptr_twinbox.texteditorfirsty};
    kq_winbox_applicationbrowsehelp();
    ptr_twinbox.texteditorcursorx = view[0];
    ptr_twinbox.texteditorcursory = view[1];
    ptr_twinbox.texteditorfirstx = view[2];
    ptr_twinbox.texteditorfirsty = view[3];
    return kq_teedit_open;
}

// Function keys are numbered in a row from kq_texteditor_f1, so kq_teedit_f(8) is that value plus
// 7.
constexpr int kq_teedit_f(int n)
{
    return kq_texteditor_f1 + n - 1;
}

// The step searches this table from the top and stops at the first match. The menu and item texts
// are lookup keys for kq_winbox_getmenu, so they must equal the texts of the menu itself. A key
// name inside an item text binds nothing; only the `key` field does.
constexpr kq_tteeditaction kq_teedit_actions[] = {
    {"File", "New", 0, kq_teedit_writableonly, kq_teedit_act<kq_teedit_new>},
    {"File", "Set name", 0, kq_teedit_writableonly,
     [](kq_twbtexteditor **d) { return kq_winbox_stringmodify("Text name", (*d)->name, -1, -1), kq_teedit_open; }},
    {"File", "Load F8", kq_teedit_f(8), kq_teedit_writableonly,
     [](kq_twbtexteditor **d) { return kq_winbox_texteditorloaddocument(d), kq_teedit_open; }},
    {"File", "Save F9", kq_teedit_f(9), kq_teedit_writableonly,
     [](kq_twbtexteditor **d) { return kq_winbox_texteditorsavedocument(*d, 0), kq_teedit_open; }},
    {"File", "Save as", 0, kq_teedit_writableonly,
     [](kq_twbtexteditor **d) { return kq_winbox_texteditorsavedocument(*d, 1), kq_teedit_open; }},
    {"File", "Load buffer", 0, kq_teedit_writableonly, kq_teedit_act<kq_winbox_texteditorloadbuffer>},
    {"File", "Save buffer", 0, kq_teedit_writableonly, kq_teedit_act<kq_winbox_texteditorsavebuffer>},
    {"File", "Options", 0, kq_teedit_any, [](kq_twbtexteditor **) { return kq_winbox_applicationoption(), kq_teedit_open; }},
    {"File", "Exit", 0, kq_teedit_any, kq_teedit_exit},
    {"Edit", "Block F1", kq_teedit_f(1), kq_teedit_any,
     [](kq_twbtexteditor **d) {
         kq_twbtexteditorview &v = (*d)->view;
         if (v.anchory == -1) {
             v.anchorx = kq_teedit_x();
             v.anchory = kq_teedit_y();
         } else {
             kq_teedit_drop(*d);
         }
         return kq_teedit_open;
     }},
    {"Edit", "Cut F2", kq_teedit_f(2), kq_teedit_writableonly,
     [](kq_twbtexteditor **d) { return kq_teedit_copy(*d, true), kq_teedit_open; }},
    {"Edit", "Copy F3", kq_teedit_f(3), kq_teedit_any,
     [](kq_twbtexteditor **d) { return kq_teedit_copy(*d, false), kq_teedit_open; }},
    {"Edit", "Paste F4", kq_teedit_f(4), kq_teedit_writableonly, kq_teedit_act<kq_teedit_paste>},
    {"Edit", "Delete line F12", kq_teedit_f(12), kq_teedit_writableonly, kq_teedit_act<kq_teedit_deleteline>},
    {"Edit", "Select all", 0, kq_teedit_any, kq_teedit_act<kq_teedit_selectall>},
    {"Find", "Find", 0, kq_teedit_moves, kq_teedit_act<kq_winbox_texteditorfind>},
    // With nothing to find, Find next opens the dialog.
    {"Find", "Find next F6", kq_teedit_f(6), kq_teedit_moves,
     [](kq_twbtexteditor **d) {
         if ((*d)->view.findtext != nullptr && (*d)->view.findtext[0] == 0)
             kq_winbox_texteditorfind(*d);
         else
             kq_winbox_texteditorfindnext(*d);
         return kq_teedit_open;
     }},
    {"Find", "Replace", 0, kq_teedit_writableonly | kq_teedit_moves, kq_teedit_act<kq_winbox_texteditorreplace>},
    {"Find", "Replace nxt F7", kq_teedit_f(7), kq_teedit_writableonly | kq_teedit_moves,
     [](kq_twbtexteditor **d) { return kq_winbox_texteditorreplacenext(*d), kq_teedit_open; }},
    {"Find", "Goto begin", 0, kq_teedit_moves,
     [](kq_twbtexteditor **d) { return kq_texteditor_setcursor(*d, 0, 0), kq_teedit_open; }},
    {"Find", "Goto end", 0, kq_teedit_moves,
     [](kq_twbtexteditor **d) { return kq_texteditor_setcursor(*d, 0, (*d)->nbline - 1), kq_teedit_open; }},
    {"Find", "Goto line", 0, kq_teedit_moves, kq_teedit_act<kq_teedit_gotoline>},
    {"Format", "Indent", 0, kq_teedit_writableonly, kq_teedit_act<kq_teedit_indent>},
    {"Format", "Unindent", 0, kq_teedit_writableonly, kq_teedit_act<kq_teedit_unindent>},
    {"Format", "Uppercase", 0, kq_teedit_writableonly,
     [](kq_twbtexteditor **d) { return kq_teedit_case(*d, kq_str_ucase), kq_teedit_open; }},
    {"Format", "Lowercase", 0, kq_teedit_writableonly,
     [](kq_twbtexteditor **d) { return kq_teedit_case(*d, kq_str_lcase), kq_teedit_open; }},
    {"Format", "Color", 0, kq_teedit_writableonly, kq_teedit_act<kq_teedit_color>},
    {"Format", "Reset color", 0, kq_teedit_writableonly,
     [](kq_twbtexteditor **d) {
         kq_teedit_setattribute(*d, &kq_twbtexteditorattribute::color, kq_texteditor_colorsyntax);
         return kq_teedit_open;
     }},
    {"Format", "Set bitmap", 0, kq_teedit_writableonly, kq_teedit_act<kq_teedit_setbitmap>},
    {"Format", "Reset bitmap", 0, kq_teedit_writableonly,
     [](kq_twbtexteditor **d) {
         kq_teedit_setattribute(*d, &kq_twbtexteditorattribute::bitmap, kq_texteditor_nobitmap);
         return kq_teedit_open;
     }},
    {"Format", "Set password", 0, kq_teedit_any,
     [](kq_twbtexteditor **d) { return kq_winbox_stringmodify("Password", (*d)->password, -1, -1), kq_teedit_open; }},
    {"Format", "Encrypt", 0, kq_teedit_any,
     [](kq_twbtexteditor **d) { return kq_teedit_crypt(*d, kq_winbox_texteditorencrypt), kq_teedit_open; }},
    {"Format", "Decrypt", 0, kq_teedit_any,
     [](kq_twbtexteditor **d) { return kq_teedit_crypt(*d, kq_winbox_texteditordecrypt), kq_teedit_open; }},
    // Loading and editing pictures go through the paint tool's lends.
    {"Bitmap", "Insert", 0, kq_teedit_writableonly,
     [](kq_twbtexteditor **d) { return kq_winbox_texteditorinsertpicture(*d), kq_teedit_open; }},
    {"Bitmap", "Delete", 0, kq_teedit_writableonly, kq_teedit_act<kq_teedit_deletebitmap>},
    {"Bitmap", "Edit", 0, kq_teedit_writableonly, kq_teedit_act<kq_teedit_editbitmap>},
    {"Zov", "Goto function", 0, kq_teedit_writableonly, kq_teedit_act<kq_teedit_gotofunction>},
    {"Zov", "Get tree", 0, kq_teedit_writableonly, kq_teedit_act<kq_winbox_texteditorgettree>},
    {"Zov", "Compile F10", kq_teedit_f(10), kq_teedit_writableonly, kq_teedit_act<kq_winbox_texteditorcompile>},
    {"Zov", "Link", 0, kq_teedit_writableonly, kq_teedit_act<kq_winbox_texteditorlink>},
    {"Zov", "Run F5", kq_teedit_f(5), kq_teedit_writableonly, kq_teedit_act<kq_winbox_texteditorrun>},
    // The plugins and the help browser belong to the IDE above the toolkit.
    {"Plugin", "Load", 0, kq_teedit_any, kq_teedit_application<kq_winbox_applicationpluginload>},
    {"Plugin", "Close", 0, kq_teedit_any, kq_teedit_application<kq_winbox_applicationpluginclose>},
    {"Plugin", "Launch", 0, kq_teedit_any, kq_teedit_application<kq_winbox_applicationpluginlaunch>},
    {"Plugin", "Browse help", 0, kq_teedit_writableonly, kq_teedit_browsehelp},
};

// The cursor under the mouse by the editor's cell.
void kq_teedit_follow(kq_twbtexteditor *doc, int x0, int y0)
{
    // The offset in pixels is divided by the cell size and added to the scroll position: with
    // first column 10, a mouse 35 pixels right of x0 gives 10 + 4 = 14. The result is not limited
    // to the text here.
    const int64_t x = ptr_twinbox.texteditorfirstx + (int64_t(kq_mouse_getposx(0)) - x0) / kq_teedit_cellx;
    const int64_t y = ptr_twinbox.texteditorfirsty + (int64_t(kq_mouse_getposy(0)) - y0) / kq_teedit_celly;
    kq_texteditor_setcursor(doc, kq_winbox_saturate(x), kq_winbox_saturate(y));
}

} // namespace

// One step of the editor. It takes one replayed key or else polls the window and keyboard, then
// offers the input to the key table, the action table and the mouse in that order, and last looks
// at a request to close. It returns open, closed or chosen.
int kq_winbox_texteditormanage(kq_twbtexteditor **doc)
{
    if (doc == nullptr || *doc == nullptr || (*doc)->view.window == nullptr)
        return kq_teedit_closed;
    kq_twbtexteditor *d = *doc;
    kq_twbtexteditorview &v = d->view;
    // Must come before everything else here, since the editing code addresses lines as unpacked
    // slots of fixed size.
    kq_texteditor_unpack(d);
    const int x0 = kq_winbox_windowgetrealposxressource(v.window, "Editor") + 2;
    const int y0 = kq_winbox_windowgetrealposyressource(v.window, "Editor") + 2;
    int result = 0, key = 0;
    bool queued = false;
    // Cursor markers are applied on the way until a real key turns up, so at most one key runs per
    // step. A marker takes the next two entries as column and row; if fewer than two are left, the
    // queue is emptied.
    while (v.nbkey > 0 && !queued) {
        const int entry = v.key[0];
        kq_array_deletecellfirst(&v.nbkey, reinterpret_cast<void **>(&v.key), kq_teedit_intsize);
        if (entry != kq_texteditor_cursormarker) {
            key = entry;
            queued = true;
        } else if (v.nbkey >= 2) {
            kq_texteditor_setcursor(d, v.key[0], v.key[1]);
            kq_array_deleteblock(&v.nbkey, reinterpret_cast<void **>(&v.key), kq_teedit_intsize, 0, 2);
        } else {
            kq_array_free(&v.nbkey, reinterpret_cast<void **>(&v.key));
        }
    }
    // While a key is replayed, window and keyboard are not polled. The result then stays 0, so no
    // menu item can match in this step.
    if (!queued) {
        int mx = 0, my = 0;
        result = kq_winbox_windowtestdynamic(v.window, &mx, &my);
        key = kq_keyboard_inkey();
    }
    const bool lineselect = (v.flags & kq_texteditor_flaglineselect) != 0;
    bool handled = false;
    if (key != 0) {
        v.blink = 0;
        handled = kq_teedit_key(d, key);
    }
    for (const kq_tteeditaction &a : kq_teedit_actions) {
        if (handled)
            break;
        // A menu choice needs a positive result, so 0 and -1 match no item. Items without a
        // function key are skipped explicitly, because their 0 would equal the 0 of "no key
        // pressed".
        const bool chosen = result > 0 && kq_winbox_getmenu(v.menu, a.menu, a.item) == result;
        if (!chosen && (a.key == 0 || key != a.key))
            continue;
        // Set before the read-only test, so an action that is refused still uses up the input and
        // is not followed by the mouse test.
        handled = true;
        if ((a.rule & kq_teedit_writableonly) != 0 && !kq_teedit_writable(d))
            break;
        const int r = a.run(doc);
        // The action may have replaced the document, so it is read again. `v` still refers to the
        // earlier one, which is why the code from here on uses d->view.
        d = *doc;
        if (r != kq_teedit_open)
            return r;
        // Returns before the mouse tracking below, which would otherwise overwrite the cursor
        // position the search or jump has just set.
        if (lineselect && (a.rule & kq_teedit_moves) != 0)
            return kq_teedit_open;
    }
    // A click on the text places the cursor. In line-select mode it also ends the editor, and the
    // cursor row is then the line picked.
    if (!handled && kq_winbox_windowtestressource(d->view.window, "Editor") != 0) {
        kq_teedit_follow(d, x0, y0);
        d->view.blink = 0;
        if (lineselect)
            return kq_teedit_chosen;
    }
    // In line-select mode the cursor follows the mouse in every step that gets this far, without a
    // click.
    if (lineselect)
        kq_teedit_follow(d, x0, y0);
    if (result != -1)
        return kq_teedit_open;
    if ((d->view.flags & (kq_texteditor_flagreadonly | kq_texteditor_flaglineselect)) != 0)
        return kq_teedit_closed;
    return kq_winbox_request("Do you want to quit text editor?", -1, -1) == kq_winbox_requestok ? kq_teedit_closed
                                                                                               : kq_teedit_open;
}

int kq_winbox_texteditor(const char *title, kq_twbtexteditor **doc, int x, int y, int columns, int rows, int flags,
                         int windowflags)
{
    kq_winbox_texteditorcreate(title, doc, x, y, columns, rows, flags, windowflags);
    // Creation can leave a document without a window. Such a document is released here too, and
    // the caller gets the closed result.
    if (doc == nullptr || *doc == nullptr || (*doc)->view.window == nullptr) {
        if (doc != nullptr && *doc != nullptr)
            kq_winbox_texteditorrelease(*doc);
        return kq_teedit_closed;
    }
    int result = kq_teedit_open;
    // Display comes before each step, since it brings back a cursor that the previous step left
    // outside the text. The document is read through `doc` every time, so one loaded during a step
    // is the one shown next and released at the end.
    while (result == kq_teedit_open) {
        kq_winbox_texteditordisplay(*doc);
        kq_mouse_displaydynamic();
        result = kq_winbox_texteditormanage(doc);
    }
    kq_winbox_texteditorrelease(*doc);
    return result;
}
