/*
 * Drives the window toolkit's text editor with typed keys, scripted mouse clicks and menu choices,
 * and checks the resulting lines, cursor, selection and shared cut buffer. The fixture owns one
 * document, while the cursor, scroll position and cut buffer live in the global ptr_twinbox, so
 * the helpers write to both places and teardown resets both. Typed keys go through manage one at a
 * time. Mouse and host input is queued by frame number first and consumed by the next step or
 * modal call. Dialogs are hit by opening a probe window of the same size and reading where it
 * lands.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_keyboard.h"
#include "kq_mem.h"
#include "kq_mouse.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_testfixtures.h"
#include "kq_testtexteditor.h"
#include "kq_testwinbox.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"
#include "kq_winbox.h"
#include "kq_winboxmenu.h"
#include "kq_winboxwindow.h"

namespace {

constexpr int left = 1;
// Codes for host->key, which differ from the typed-key codes below: return is 40 here and 13
// there.
constexpr int hostreturn = 40, hostbackspace = 42;
// Codes for kq_keyboard_outkey. Plain characters travel the same way as their own value, so a key
// list can mix 'x' with kreturn.
constexpr int kinsert = 1, khome = 2, kend = 3, kdelete = 4, kbackspace = 8, ktab = 9, kreturn = 13, kup = 17,
              kdown = 18, kleft = 19, kright = 20, kpageup = 22, kpagedown = 23, kescape = 27;
// Function keys follow directly after 127: f(1) is 128 and f(12) is 139.
constexpr int f(int n)
{
    return 127 + n;
}
constexpr const char *quit = "Do you want to quit text editor?";
constexpr const char *warning = "Warning, all current text will be erased, do you want to continue?";

// One line as a test expects it. The bitmap is an index into the document's bitmaps in the order
// they were inserted, and -1 stands for no colour or no bitmap.
struct kq_tline {
    std::string text;
    int colour, bitmap;
    bool operator==(const kq_tline &o) const
    {
        return text == o.text && colour == o.colour && bitmap == o.bitmap;
    }
};
// Lets a failed comparison print the lines as readable text; it must sit in the same namespace as
// kq_tline for gtest to find it.
std::ostream &operator<<(std::ostream &o, const kq_tline &l)
{
    return o << "{\"" << l.text << "\", " << l.colour << ", " << l.bitmap << "}";
}
using kq_tlines = std::vector<kq_tline>;

// A dialog's client origin, found with a throwaway window of its size.
struct kq_tclient {
    int x, y;
};

class kq_texteditoredit : public kq_winboxtest {
protected:
    kq_texteditoredit() : kq_winboxtest(600) {}
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        // Every block straight from the heap: the count at the end is then
        // exact, whatever size classes the pools happened to keep.
        kq_mem_nofreelist();
        // Unpacking these bitmaps and taking one editor through its whole life come before the
        // count, so whatever they leave allocated belongs to the baseline and is not charged to
        // the test.
        kq_bitmap_decrunch(ptr_twinbox.mainmenu);
        kq_bitmap_decrunch(ptr_twinbox.submenuselect);
        kq_twbtexteditor *warm = nullptr;
        kq_winbox_texteditorcreate("Warm", &warm, -1, -1, -1, -1, 0, 0);
        kq_winbox_texteditordisplay(warm);
        kq_winbox_texteditorrelease(warm);
        kq_winbox_texteditorfree(warm);
        // The first typed key wakes the input's idle state for good.
        kq_keyboard_outkey(kright);
        kq_keyboard_inkey();
        // Purged right before counting, so that scratch buffers do not enter the baseline.
        kq_scratchbuffer_purge();
        blocks = liveblocks();
    }
    // Release comes before free because the view hangs on the document. Release also runs on a
    // document whose modal run has already closed its window. The cut buffer and the startup
    // cursor are global and outlive the document, so they are reset here before the base class
    // finishes.
    void TearDown() override
    {
        if (doc != nullptr) {
            kq_winbox_texteditorrelease(doc);
            kq_winbox_texteditorfree(doc);
        }
        kq_array_free(&ptr_twinbox.nbtextline, reinterpret_cast<void **>(&ptr_twinbox.textline));
        kq_winbox_texteditorsetstartupcursor(0, 0);
        kq_winboxtest::TearDown();
    }
    // Builds a document that the caller must free. The bitmaps get the indices zeta 0, alpha 1 and
    // mid 2, deliberately not in alphabetical order, so a test can tell a row in a sorted list
    // from a document index. Position -1 appends each line.
    kq_twbtexteditor *make(const kq_tlines &lines)
    {
        kq_twbtexteditor *d = kq_winbox_texteditornew();
        for (int i = 0; i < 3; i++) {
            kq_tbitmap *b = kq_bitmap_create(i == 0 ? "zeta" : i == 1 ? "alpha" : "mid", 8, 8, 16);
            kq_winbox_texteditorinsertbitmap(d, b);
        }
        for (const kq_tline &l : lines)
            kq_winbox_texteditorinsertline(d, l.text.c_str(), l.colour, l.bitmap, -1);
        return d;
    }
    // Overwrites doc, so a document already held must be released and freed first. A failing
    // ASSERT here leaves only this helper, and the calling test goes on.
    void open(const kq_tlines &lines, int flags = 0)
    {
        doc = make(lines);
        kq_winbox_texteditorcreate("Edit", &doc, -1, -1, -1, -1, flags, 0);
        ASSERT_NE(doc->view.window, nullptr);
    }
    // Takes a snapshot: the text is copied into strings, so the result stays valid when the
    // document is edited afterwards.
    kq_tlines lines()
    {
        kq_tlines out;
        for (int i = 0; i < kq_winbox_texteditorgetnbline(doc); i++) {
            char *t = nullptr;
            int c = 0, b = 0;
            kq_winbox_texteditorgetline(doc, &t, &c, &b, i);
            out.push_back({t, c, b});
        }
        return out;
    }
    // Sets the shared cursor and its mirror in the view together, so the two agree as they do
    // after a key. Nothing is clamped, which lets tests start from columns or lines outside the
    // document.
    void cursor(int x, int y)
    {
        kq_winbox_texteditorsetstartupcursor(x, y);
        doc->view.cursorxmirror = x;
        doc->view.cursorymirror = y;
    }
    // The selection runs between this point and the cursor, and either may come first. An anchory
    // of -1 means there is no selection.
    void anchor(int x, int y)
    {
        doc->view.anchorx = x;
        doc->view.anchory = y;
    }
    int cx() { return ptr_twinbox.texteditorcursorx; }
    int cy() { return ptr_twinbox.texteditorcursory; }
    // One step with a typed key, as the driver would give it.
    int key(int k)
    {
        // The key is queued first and manage then consumes it, so one call is one complete step.
        kq_keyboard_outkey(k);
        return kq_winbox_texteditormanage(&doc);
    }
    // Manage answers -1 while the editor stays open, so this also checks that none of the keys
    // ends it.
    void keys(std::initializer_list<int> ks)
    {
        for (int k : ks)
            EXPECT_EQ(key(k), -1) << k;
    }
    void type(const char *text)
    {
        // The cast keeps characters above 127 from turning into negative key codes. Unlike keys(),
        // this does not check the answers.
        for (const char *c = text; *c != 0; c++)
            key(static_cast<unsigned char>(*c));
    }
    // The screen frame by frame: a click at frame n (press, then release).
    void click(int n, int x, int y)
    {
        // A click takes frames n and n + 1, so the next one can start at n + 2.
        host->pointer(n, x, y);
        host->button(n, left, true);
        host->button(n + 1, left, false);
    }
    kq_tclient client(int sizex, int sizey)
    {
        // The position is left at -1, so the probe lands where a real dialog of the same size
        // will; only the size has to match.
        kq_tbitmap *b = kq_winbox_windowcreatebitmap("Probe", sizex, sizey, nullptr, 0, 0, 0);
        kq_twbwindow *w = kq_winbox_windowcreate("Probe", b, nullptr, kq_wbwindow_flagnone, -1, -1);
        // Copied out before the kill, since the window is gone after it.
        const kq_tclient c{w->posx + w->bordersize, w->posy + w->headsize};
        kq_winbox_windowkill(w);
        kq_scratchbuffer_purge();
        return c;
    }
    // Clicks that choose item `item` (from 0) of menu `menu` at frames n to
    // n + 3; the frame after them.
    int choose(int n, int menu, int item)
    {
        // Both points come from the open window's menu, so the editor must be open. Separators
        // count as items, so the entry after items 0 to 2 and a separator is item 4.
        kq_ttestpoint title{}, row{};
        kq_testtexteditor_menu(doc->view.window, menu, item, &title, &row);
        click(n, title.x, title.y);
        click(n + 2, row.x, row.y);
        return n + 4;
    }
    // Consumes the input queued beforehand. The tests number their frames from 0 again for each
    // step.
    int step() { return kq_testtexteditor_step(&doc); }
    // The request box's buttons: Ok at units (2, 60), Cancel at (256, 60).
    int answer(int n, bool ok)
    {
        // A unit is two pixels and the extra 4 moves the point inside the button: Ok is clicked at
        // (8, 124) and Cancel at (516, 124) from the client origin. Returns the frame after the
        // click.
        const kq_tclient c = client(286, 72);
        click(n, c.x + 2 * (ok ? 2 : 256) + 4, c.y + 2 * 60 + 4);
        return n + 2;
    }
    // Owned by the fixture; null tells teardown there is nothing to release.
    kq_twbtexteditor *doc = nullptr;
};

TEST_F(kq_texteditoredit, keys_at_the_ends_change_nothing_and_moves_stay_in_the_line)
{
    const kq_tlines start = {{"ab", 5, 0}, {"cde", 6, 1}};
    open(start);
    // At (0, 0) there is no line above to join, and at the end of "cde" below there is no line
    // after it, so both keys must leave the text alone.
    cursor(0, 0);
    keys({kbackspace});
    EXPECT_EQ(lines(), start);
    cursor(3, 1);
    keys({kdelete});
    EXPECT_EQ(lines(), start);
    struct {
        int x, y, k, wantx, wanty;
    } moves[] = {
        {0, 1, kleft, 0, 1},     {2, 1, kleft, 1, 1},   {3, 1, kright, 3, 1},  {1, 1, kright, 2, 1},
        {2, 0, kup, 2, -1},      {2, 1, kdown, 2, 2},   {1, 1, kpageup, 1, -47}, {1, 1, kpagedown, 1, 49},
        {2, 1, khome, 0, 1},     {0, 1, kend, 3, 1},    {5, 0, kend, 2, 0},
    };
    for (const auto &m : moves) {
        cursor(m.x, m.y);
        keys({m.k});
        EXPECT_EQ(cx(), m.wantx) << m.k;
        EXPECT_EQ(cy(), m.wanty) << m.k;
        EXPECT_EQ(doc->view.cursorymirror, m.wanty) << "the mirror moves with the cursor";
    }
    EXPECT_EQ(lines(), start);
}

TEST_F(kq_texteditoredit, return_splits_with_the_indent_and_the_colour_of_the_line_above)
{
    // The indent is that of the whole line, not of the part before the cursor. Splitting "    ab"
    // at column 2 leaves "  ", strips the blanks from the tail and puts all four back, so the new
    // line is "    ab" with the cursor at 4. The new line takes the colour but not the bitmap,
    // which is why it carries -1.
    struct {
        const char *name;
        kq_tlines start;
        int x, y;
        kq_tlines want;
        int wantx, wanty;
    } cases[] = {
        {"column 0 moves the line down", {{"first", 0x1234, 1}, {"next", 7, 2}}, 0, 0,
         {{"", 0x1234, 1}, {"first", 0x1234, -1}, {"next", 7, 2}}, 0, 1},
        {"the indent comes along, the tail's blanks go", {{"    foo bar", 3, 0}}, 8, 0,
         {{"    foo ", 3, 0}, {"    bar", 3, -1}}, 4, 1},
        {"at the end an indented empty line", {{"  x", -1, 2}}, 3, 0, {{"  x", -1, 2}, {"  ", -1, -1}}, 2, 1},
        {"inside the blanks", {{"    ab", -1, -1}}, 2, 0, {{"  ", -1, -1}, {"    ab", -1, -1}}, 4, 1},
    };
    for (const auto &c : cases) {
        open(c.start);
        cursor(c.x, c.y);
        // Starts scrolled sideways, so that return's reset of the first column to 0 can be seen.
        ptr_twinbox.texteditorfirstx = 3;
        keys({kreturn});
        EXPECT_EQ(lines(), c.want) << c.name;
        EXPECT_EQ(cx(), c.wantx) << c.name;
        EXPECT_EQ(cy(), c.wanty) << c.name;
        EXPECT_EQ(ptr_twinbox.texteditorfirstx, 0) << c.name;
        // Each case needs its own document. The pointer is cleared so teardown does not free the
        // last one again.
        kq_winbox_texteditorrelease(doc);
        kq_winbox_texteditorfree(doc);
        doc = nullptr;
    }
}

// The joined line takes colour and bitmap from the line that was pulled up, so "ab" with (1, 0)
// plus "cd" with (2, 1) gives "abcd" with (2, 1).
TEST_F(kq_texteditoredit, joins_take_the_absorbed_line_and_stop_at_511)
{
    const std::string half(300, 'h');
    open({{"ab", 1, 0}, {"cd", 2, 1}, {half, 3, 2}, {half, 4, -1}});
    cursor(0, 1);
    keys({kbackspace});
    EXPECT_EQ(lines()[0], (kq_tline{"abcd", 2, 1}));
    EXPECT_EQ(cx(), 2);
    EXPECT_EQ(cy(), 0);
    cursor(4, 0);
    keys({kdelete});
    EXPECT_EQ(lines()[0], (kq_tline{"abcd" + half, 3, 2}));
    // Column 304 is the end of the 4 + 300 characters joined so far. Adding 300 more would make
    // 604, so the tail is cut at 511.
    cursor(304, 0);
    keys({kdelete});
    EXPECT_EQ(lines(), (kq_tlines{{("abcd" + half + half).substr(0, 511), 4, -1}}));
    // Backspace at column 2 removes the b and leaves the cursor at 1; delete there then removes
    // the c, which turns "abcd" into "ad".
    cursor(2, 0);
    keys({kbackspace, kdelete});
    EXPECT_EQ(lines()[0].text.substr(0, 4), "adhh");
    EXPECT_EQ(cx(), 1);
}

TEST_F(kq_texteditoredit, tab_indents_unindents_or_types_two_blanks)
{
    const kq_tlines start = {{"l0", -1, -1}, {"l1", -1, -1}, {"   l2", -1, -1}, {" l3", -1, -1},
                             {"l4", -1, -1}, {"  l5", -1, -1}};
    open(start);
    doc->view.insertmode = 0;
    cursor(1, 0);
    keys({ktab});
    EXPECT_EQ(lines(), start);
    // (3, 2) to (0, 5): line 5 is left out, from either end.
    for (bool reversed : {false, true}) {
        kq_winbox_texteditorrelease(doc);
        kq_winbox_texteditorfree(doc);
        open(start);
        doc->view.insertmode = 0;
        anchor(reversed ? 0 : 3, reversed ? 5 : 2);
        cursor(reversed ? 3 : 0, reversed ? 2 : 5);
        keys({ktab});
        EXPECT_EQ(lines(), (kq_tlines{{"l0", -1, -1}, {"l1", -1, -1}, {" l2", -1, -1}, {"l3", -1, -1},
                                      {"l4", -1, -1}, {"  l5", -1, -1}}));
        EXPECT_EQ(doc->view.anchory, reversed ? 5 : 2) << "the selection stays";
    }
    doc->view.insertmode = 1;
    anchor(1, 0);
    cursor(1, 1);
    keys({ktab});
    EXPECT_EQ(lines()[0].text, "  l0");
    EXPECT_EQ(lines()[1].text, "  l1");
    kq_winbox_texteditorrelease(doc);
    kq_winbox_texteditorfree(doc);
    open(start);
    cursor(1, 1);
    keys({ktab});
    EXPECT_EQ(lines()[1].text, "l  1");
    EXPECT_EQ(cx(), 3);
}

TEST_F(kq_texteditoredit, typing_inserts_overwrites_and_keeps_lines_at_511)
{
    // A line holds at most 511 characters; with the closing zero that makes the 512 bytes a line
    // takes in the cut buffer.
    const std::string full(511, 'f'), almost(510, 'a');
    open({{"abc", -1, -1}, {full, -1, -1}, {almost, -1, -1}});
    cursor(1, 0);
    type("XY");
    EXPECT_EQ(lines()[0].text, "aXYbc");
    keys({kinsert});
    EXPECT_EQ(doc->view.insertmode, 0);
    // Overwriting starts at column 3: 1 and 2 replace b and c, and 3 is appended past the old end,
    // leaving the cursor at 6.
    type("123");
    EXPECT_EQ(lines()[0].text, "aXY123");
    EXPECT_EQ(cx(), 6);
    keys({kinsert});
    EXPECT_EQ(doc->view.insertmode, 1);
    // At the end of a full line the character is dropped and the cursor stays. At column 0 it goes
    // in and pushes the last character off instead.
    cursor(511, 1);
    type("z");
    EXPECT_EQ(lines()[1].text, full);
    EXPECT_EQ(cx(), 511);
    cursor(0, 1);
    type("z");
    EXPECT_EQ(lines()[1].text, "z" + full.substr(0, 510));
    cursor(510, 2);
    type("z");
    EXPECT_EQ(lines()[2].text, almost + "z");
    // Codes outside the table reach only the menu tests.
    cursor(0, 0);
    // 128 + 10 is f(11), which leaves the text alone just as the other two codes do.
    keys({200, 128 + 10, 5});
    EXPECT_EQ(lines()[0].text, "aXY123");
}

TEST_F(kq_texteditoredit, down_scrolls_on_the_ninth_press_and_the_display_stops_the_cursor)
{
    kq_tlines ten;
    for (int i = 0; i < 10; i++)
        ten.push_back({"line" + std::to_string(i), -1, -1});
    doc = make(ten);
    kq_winbox_texteditorcreate("Rows", &doc, -1, -1, 20, 5, 0, 0);
    kq_winbox_texteditordisplay(doc);
    std::vector<int> first;
    for (int i = 0; i < 10; i++) {
        keys({kdown});
        kq_winbox_texteditordisplay(doc);
        first.push_back(ptr_twinbox.texteditorfirsty);
    }
    EXPECT_EQ(first, (std::vector<int>{0, 0, 0, 0, 1, 2, 3, 4, 5, 5}));
    EXPECT_EQ(cy(), 9);
    EXPECT_EQ(doc->view.cursorymirror, 9);
}

TEST_F(kq_texteditoredit, blocks_copy_cut_and_paste_through_the_shared_buffer)
{
    open({{"0123456789", 1, 0}, {"abcdefghij", 2, -1}, {"line two", 3, 1}, {"line three", 4, -1},
          {"line four", 5, 2}, {"end", 6, -1}});
    // Three characters of line 0, pasted into line 1.
    cursor(2, 0);
    // f(1) sets the anchor at column 2 and three moves right put the cursor at 5. The end column
    // is not included, so f(3) copies columns 2 to 4 and then drops the selection.
    keys({f(1), kright, kright, kright, f(3)});
    EXPECT_EQ(ptr_twinbox.nbtextline, 1);
    EXPECT_STREQ(ptr_twinbox.textline, "234");
    EXPECT_EQ(doc->view.anchory, -1);
    cursor(1, 1);
    keys({f(4)});
    // Pasting a single line inside another clears that line's colour and bitmap and leaves the
    // cursor after the pasted text, at 1 + 3.
    EXPECT_EQ(lines()[1], (kq_tline{"a234bcdefghij", -1, -1}));
    EXPECT_EQ(cx(), 4);
    // A cut from (2, 2) to (5, 4): one line of both ends, line 4's attributes.
    cursor(2, 2);
    keys({f(1)});
    // Moving the cursor directly leaves the anchor from f(1) in place, so the selection now spans
    // three lines.
    cursor(5, 4);
    keys({f(2)});
    EXPECT_EQ(lines(), (kq_tlines{{"0123456789", 1, 0}, {"a234bcdefghij", -1, -1}, {"lifour", 5, 2},
                                  {"end", 6, -1}}));
    EXPECT_EQ(cx(), 2);
    EXPECT_EQ(cy(), 2);
    ASSERT_EQ(ptr_twinbox.nbtextline, 3);
    // The buffer is one block with 512 bytes for each line, so line i starts at 512 * i.
    EXPECT_STREQ(ptr_twinbox.textline, "ne two");
    EXPECT_STREQ(ptr_twinbox.textline + 512, "line three");
    EXPECT_STREQ(ptr_twinbox.textline + 1024, "line ");
    // Pasted back over a selection: the end line loses colour and picture.
    cursor(1, 3);
    keys({f(1), kright});
    keys({f(4)});
    EXPECT_EQ(lines(), (kq_tlines{{"0123456789", 1, 0}, {"a234bcdefghij", -1, -1}, {"lifour", 5, 2},
                                  {"ene two", 6, -1}, {"line three", -1, -1}, {"line d", -1, -1}}));
    EXPECT_EQ(cx(), 5);
    EXPECT_EQ(cy(), 5);
    // An empty selection empties the buffer; a paste then only deletes.
    anchor(2, 0);
    cursor(2, 0);
    keys({f(3)});
    EXPECT_EQ(ptr_twinbox.nbtextline, 0);
    anchor(1, 0);
    // With nothing in the buffer, only the selected columns 1 to 3 go, and the cursor ends at the
    // start of the selection.
    cursor(4, 0);
    keys({f(4)});
    EXPECT_EQ(lines()[0].text, "0456789");
    EXPECT_EQ(cx(), 1);
    // Columns past the end copy one empty line, which empties the buffer;
    // two empty lines are a line break and stay.
    kq_winbox_texteditorinsertline(doc, "", -1, -1, 0);
    anchor(2, 0);
    cursor(5, 0);
    keys({f(3)});
    EXPECT_EQ(ptr_twinbox.nbtextline, 0);
    anchor(0, 0);
    cursor(0, 1);
    keys({f(3)});
    ASSERT_EQ(ptr_twinbox.nbtextline, 2);
    EXPECT_STREQ(ptr_twinbox.textline, "");
    EXPECT_STREQ(ptr_twinbox.textline + 512, "");
}

TEST_F(kq_texteditoredit, delete_line_escape_and_f11)
{
    open({{"one", 1, 0}, {"two", 2, 1}});
    anchor(0, 0);
    cursor(1, 1);
    // f(11) leaves the selection alone, while escape drops it.
    keys({f(11)});
    EXPECT_EQ(doc->view.anchory, 0);
    keys({kescape});
    EXPECT_EQ(doc->view.anchory, -1);
    keys({f(1)});
    // Deleting a line also drops the selection that f(1) had just started.
    keys({f(12)});
    EXPECT_EQ(lines(), (kq_tlines{{"one", 1, 0}}));
    EXPECT_EQ(doc->view.anchory, -1);
    cursor(0, 0);
    // The last remaining line is emptied rather than removed, so the document never drops to zero
    // lines; its colour and bitmap stay.
    keys({f(12)});
    EXPECT_EQ(lines(), (kq_tlines{{"", 1, 0}}));
}

TEST_F(kq_texteditoredit, a_read_only_view_ignores_writable_keys_and_closes_without_asking)
{
    const kq_tlines start = {{"abc", -1, -1}, {"def", -1, -1}};
    open(start, kq_texteditor_flagreadonly);
    cursor(1, 0);
    // Only marking and moving have an effect: f(1) anchors at column 1 and right moves to 2. The
    // ignored cut keeps the selection, so the copy below still finds "b".
    keys({'x', kreturn, kbackspace, kdelete, ktab, f(1), kright, f(2), f(4), f(12)});
    EXPECT_EQ(lines(), start);
    EXPECT_EQ(cx(), 2);
    keys({f(3)});
    EXPECT_STREQ(ptr_twinbox.textline, "b");
    // "Exit" closes a read-only view without a question.
    capture.console.clear();
    choose(0, 0, 10);
    EXPECT_EQ(step(), 0);
    EXPECT_TRUE(capture.console.empty());
    // The close box ends the modal editor at once.
    kq_winbox_texteditorrelease(doc);
    // Opens the editor once with the same arguments just to learn its place. The window is copied
    // by value because release ends it.
    const kq_twbwindow probe = [&] {
        kq_winbox_texteditorcreate("Edit", &doc, -1, -1, -1, -1, kq_texteditor_flagreadonly, 0);
        kq_twbwindow w = *doc->view.window;
        kq_winbox_texteditorrelease(doc);
        return w;
    }();
    // The point lies 3 pixels in from the right edge and 3 down from the top, which is inside the
    // close box.
    click(1, probe.posx + probe.clientsizex + 2 * probe.bordersize - 3, probe.posy + 3);
    capture.console.clear();
    EXPECT_EQ(kq_winbox_texteditor("Edit", &doc, -1, -1, -1, -1, kq_texteditor_flagreadonly, 0), 0);
    EXPECT_TRUE(capture.console.empty());
    EXPECT_EQ(lines(), start);
}

TEST_F(kq_texteditoredit, closing_a_writable_editor_asks_first)
{
    doc = make({{"abc", -1, -1}});
    kq_winbox_texteditorcreate("Edit", &doc, -1, -1, -1, -1, 0, 0);
    const kq_twbwindow w = *doc->view.window;
    kq_winbox_texteditorrelease(doc);
    const int bx = w.posx + w.clientsizex + 2 * w.bordersize - 3, by = w.posy + 3;
    // The script in frames: close box at 2 and 3, Cancel at 4 and 5, close box again at 8 and 9,
    // Ok at 10 and 11.
    click(2, bx, by);
    int n = answer(4, false);
    click(n + 2, bx, by);
    answer(n + 4, true);
    capture.console.clear();
    EXPECT_EQ(kq_winbox_texteditor("Edit", &doc, -1, -1, -1, -1, 0, 0), 0);
    // Each question leaves an empty entry, its text and the button's answer on the console, so the
    // list proves that the editor asked twice and went on after Cancel.
    EXPECT_EQ(capture.console, (std::vector<std::string>{"", quit, "Cancel.", "", quit, "Ok."}));
}

TEST_F(kq_texteditoredit, exit_asks_and_cancel_goes_on)
{
    open({{"abc", -1, -1}});
    capture.console.clear();
    // The menu clicks take frames 0 to 3 and choose returns 4, so the answer starts at 5 and a
    // frame lies between the choice and the click in the box.
    answer(choose(0, 0, 10) + 1, false);
    EXPECT_EQ(step(), -1);
    answer(choose(0, 0, 10) + 1, true);
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(capture.console, (std::vector<std::string>{"", quit, "Cancel.", "", quit, "Ok."}));
    // Delete line keeps the one line of a document, whatever the cursor.
    cursor(2, 7);
    keys({f(12)});
    EXPECT_EQ(lines(), (kq_tlines{{"", -1, -1}}));
}

TEST_F(kq_texteditoredit, a_click_in_line_select_mode_chooses_the_line)
{
    kq_tlines ten;
    for (int i = 0; i < 10; i++)
        ten.push_back({"entry " + std::to_string(i), -1, -1});
    doc = make(ten);
    kq_winbox_texteditorcreate("Pick", &doc, -1, -1, -1, -1, kq_texteditor_flaglineselect, 0);
    // The origin is read from a first, short-lived editor, since the modal call below opens its
    // own window. The text starts 2 pixels inside the resource.
    const int x0 = kq_winbox_windowgetrealposxressource(doc->view.window, "Editor") + 2;
    const int y0 = kq_winbox_windowgetrealposyressource(doc->view.window, "Editor") + 2;
    kq_winbox_texteditorrelease(doc);
    // Hovering moves the bar; the click picks line 6.
    host->pointer(1, x0 + 20, y0 + 12 * 3 + 5);
    click(4, x0 + 30, y0 + 12 * 6 + 5);
    // Answers 1 for a chosen line, against 0 for a plain close. The choice is read back from the
    // startup cursor, which outlasts the window.
    EXPECT_EQ(kq_winbox_texteditor("Pick", &doc, -1, -1, -1, -1, kq_texteditor_flaglineselect, 0), 1);
    int column = 0, line = 0;
    kq_winbox_texteditorgetstartupcursor(&column, &line);
    EXPECT_EQ(line, 6);
    EXPECT_EQ(column, 3);
    EXPECT_EQ(doc->view.window, nullptr);
}

TEST_F(kq_texteditoredit, a_click_places_the_cursor_by_the_cell)
{
    open({{"0123456789", -1, -1}, {"0123456789", -1, -1}, {"0123456789", -1, -1}});
    kq_winbox_texteditordisplay(doc);
    const int x0 = kq_winbox_windowgetrealposxressource(doc->view.window, "Editor") + 2;
    const int y0 = kq_winbox_windowgetrealposyressource(doc->view.window, "Editor") + 2;
    // The last pixel of the cell: 39 / 8 is 4 and 35 / 12 is 2, so the position is rounded down
    // and not to the nearest cell.
    click(0, x0 + 8 * 4 + 7, y0 + 12 * 2 + 11);
    EXPECT_EQ(step(), -1);
    EXPECT_EQ(cx(), 4);
    EXPECT_EQ(cy(), 2);
    EXPECT_EQ(doc->view.cursorxmirror, 4);
}

TEST_F(kq_texteditoredit, select_all_arrives_over_two_steps)
{
    open({{"first", -1, -1}, {"second", -1, -1}, {"third!", -1, -1}});
    cursor(3, 1);
    // The menu item itself only moves the cursor to (0, 0) and queues four keys. The next step
    // sets the anchor there, and the one after it reaches (6, 2), the end of "third!", with the
    // queue empty.
    choose(0, 1, 5);
    EXPECT_EQ(step(), -1);
    EXPECT_EQ(cx(), 0);
    EXPECT_EQ(cy(), 0);
    EXPECT_EQ(doc->view.nbkey, 4);
    EXPECT_EQ(doc->view.anchory, -1);
    EXPECT_EQ(step(), -1);
    EXPECT_EQ(doc->view.anchorx, 0);
    EXPECT_EQ(doc->view.anchory, 0);
    EXPECT_EQ(step(), -1);
    EXPECT_EQ(cx(), 6);
    EXPECT_EQ(cy(), 2);
    EXPECT_EQ(doc->view.cursorxmirror, 6);
    EXPECT_EQ(doc->view.nbkey, 0);
}

TEST_F(kq_texteditoredit, goto_begin_end_and_line)
{
    open({{"aaa", -1, -1}, {"bbb", -1, -1}, {"ccc", -1, -1}, {"ddd", -1, -1}});
    cursor(2, 1);
    // Item 5 goes to the last line but to its column 0, not to the end of its text.
    choose(0, 2, 5);
    EXPECT_EQ(step(), -1);
    EXPECT_EQ(cx(), 0);
    EXPECT_EQ(cy(), 3);
    choose(0, 2, 4);
    // Choosing only queues clicks, so a cursor set after it still counts for the coming step.
    cursor(2, 2);
    EXPECT_EQ(step(), -1);
    EXPECT_EQ(cx(), 0);
    EXPECT_EQ(cy(), 0);
    // "Goto line": 2 typed over the value, then Ok.
    const kq_tclient c = client(136, 26);
    cursor(2, 2);
    int n = choose(0, 2, 6);
    // n is 4 here: the field is clicked at 5 and 6, then come backspace at 7, the text at 8,
    // return at 9 and Ok at 11.
    click(n + 1, c.x + 4 + 4, c.y + 4 + 4);
    n += 3;
    host->key(n++, hostbackspace, true);
    host->text(n++, "2");
    host->key(n++, hostreturn, true);
    click(n + 1, c.x + 6 + 4, c.y + 28 + 4);
    EXPECT_EQ(step(), -1);
    EXPECT_EQ(cx(), 0);
    // The dialog counts lines from 1, so 2 means index 1.
    EXPECT_EQ(cy(), 1);
}

TEST_F(kq_texteditoredit, new_asks_and_leaves_one_empty_line_with_the_name_and_password)
{
    open({{"abc", 4, 1}, {"def", 5, 2}});
    kq_winbox_texteditorsetname(doc, "kept.zov");
    std::strcpy(doc->password, "secret");
    // Name, password and file name are all filled in first, so the checks can tell the two that
    // survive from the file name, which is cleared.
    std::strcpy(doc->view.filename, "old.etx");
    capture.console.clear();
    answer(choose(0, 0, 0) + 1, false);
    EXPECT_EQ(step(), -1);
    // After Cancel both lines must still be there.
    EXPECT_EQ(lines().size(), 2u);
    answer(choose(0, 0, 0) + 1, true);
    EXPECT_EQ(step(), -1);
    EXPECT_EQ(capture.console, (std::vector<std::string>{"", warning, "Cancel.", "", warning, "Ok."}));
    EXPECT_EQ(lines(), (kq_tlines{{"", -1, -1}}));
    EXPECT_EQ(kq_winbox_texteditorgetnbbitmap(doc), 0);
    EXPECT_STREQ(doc->name, "kept.zov");
    EXPECT_STREQ(doc->password, "secret");
    EXPECT_STREQ(doc->view.filename, "");
}

TEST_F(kq_texteditoredit, color_takes_the_picked_screen_colour_as_rgb565)
{
    // The picker is 700 pixels wide: a screen that shows its close box.
    kq_screen_setmode(800, 600, 32, -1, "opengl1");
    host->setwindow(800, 600);
    kq_mouse_resetclipping();
    open({{"abc", -1, -1}, {"def", -1, -1}});
    // Built from a copy of the picker's bitmap, so the probe has the picker's size and lands in
    // the same place.
    kq_twbwindow *probe = kq_winbox_windowcreate("Probe", kq_bitmap_copy(ptr_twinbox.colorpck), nullptr,
                                                 kq_wbwindow_flagnone, -1, -1);
    ASSERT_NE(probe, nullptr);
    const int closex = probe->posx + probe->clientsizex + 2 * probe->bordersize - 3, closey = probe->posy + 3;
    kq_winbox_windowkill(probe);
    kq_scratchbuffer_purge();
    cursor(0, 1);
    const int n = choose(0, 3, 5); // after the separator
    click(n + 1, 5, 1); // outside the picker: the editor's own pixel there
    click(n + 4, closex, closey);
    EXPECT_EQ(step(), -1);
    // Index 800 + 5 is column 5 of row 1 on a screen 800 pixels wide, the point clicked at (5, 1).
    // It is read after the step, when the editor is on show again.
    const int want = screen()[800 + 5];
    EXPECT_EQ(lines(), (kq_tlines{{"abc", -1, -1}, {"def", want, -1}}));
}

TEST_F(kq_texteditoredit, line_attributes_work_on_the_selection_range_or_the_cursor_line)
{
    open({{"function alpha(a)", -1, -1}, {"  x", -1, -1}, {"FUNCTION beta", -1, -1}, {"end", -1, -1}});
    // Sorted, the bitmaps read alpha (1), mid (2), zeta (0): row 1 is "mid".
    const int rowx = client(319, 205).x + 4 + 3 + 5;
    // Rows are 12 pixels high, so the 12 in the sum skips row 0 and the 5 aims into row 1.
    const int rowy = client(319, 205).y + 16 + 3 + 12 + 5;
    anchor(0, 1);
    cursor(0, 3);
    click(choose(0, 3, 8) + 1, rowx, rowy);
    EXPECT_EQ(step(), -1);
    EXPECT_EQ(lines()[0].bitmap, -1);
    EXPECT_EQ(lines()[1].bitmap, 2);
    EXPECT_EQ(lines()[2].bitmap, 2);
    EXPECT_EQ(lines()[3].bitmap, -1);
    // Reset colour and bitmap without a selection: the cursor line.
    kq_winbox_texteditorsetline(doc, "end", 0x1F, 1, 3);
    anchor(-1, -1);
    cursor(1, 3);
    choose(0, 3, 9);
    EXPECT_EQ(step(), -1);
    choose(0, 3, 6);
    EXPECT_EQ(step(), -1);
    EXPECT_EQ(lines()[3], (kq_tline{"end", -1, -1}));
    EXPECT_EQ(lines()[2].bitmap, 2);
    // Goto function: the second function line, whatever its case.
    click(choose(0, 5, 0) + 1, rowx, rowy);
    EXPECT_EQ(step(), -1);
    EXPECT_EQ(cx(), 0);
    EXPECT_EQ(cy(), 2);
    // Uppercase over a selection: the selection stays.
    anchor(9, 0);
    cursor(2, 1);
    choose(0, 3, 2);
    EXPECT_EQ(step(), -1);
    EXPECT_EQ(lines()[0].text, "function ALPHA(A)");
    EXPECT_EQ(lines()[1].text, "  x");
    EXPECT_EQ(doc->view.anchory, 0);
    choose(0, 3, 3);
    EXPECT_EQ(step(), -1);
    EXPECT_EQ(lines()[0].text, "function alpha(a)");
}

TEST_F(kq_texteditoredit, encrypt_and_decrypt_scramble_with_a_copy_of_the_password)
{
    const kq_tlines start = {{"int secret = 42;", -1, -1}, {"print(\"Hello\")", 5, -1}};
    open(start);
    std::strcpy(doc->password, "key");
    kq_twbtexteditor *want = make(start);
    // The reference goes through the direct call with the same password, so the menu's result can
    // be compared with it.
    kq_winbox_texteditorencrypt(want, "key");
    // "Ok" of the password editor at once: the copy as it was.
    const kq_tclient c = client(264, 26);
    click(choose(0, 3, 12) + 1, c.x + 4 + 4, c.y + 28 + 4);
    EXPECT_EQ(step(), -1);
    EXPECT_EQ(kq_winbox_texteditorcmp(doc, want), 0);
    EXPECT_NE(lines(), start);
    // The dialog works on a copy, so the document's own password must come through unchanged.
    EXPECT_STREQ(doc->password, "key");
    click(choose(0, 3, 13) + 1, c.x + 4 + 4, c.y + 28 + 4);
    EXPECT_EQ(step(), -1);
    EXPECT_EQ(lines(), start);
    kq_winbox_texteditorfree(want);
}

TEST_F(kq_texteditoredit, bad_cursors_and_documents_take_every_key_without_harm)
{
    // The first line is already full and its bitmap 7 is outside the three that exist, so the
    // document itself is out of range too.
    open({{std::string(511, 'w'), 9, 7}, {"", -1, -1}});
    kq_winbox_texteditorcrunch(doc, 3);
    for (const int v : {INT_MIN, -1, 2, 511, 600, INT_MAX})
        for (int k : {kreturn, kbackspace, kdelete, ktab, int('a'), kup, kdown, kpageup, kpagedown, kleft, kright, kend,
                      f(1), f(3), f(2), f(4), f(12), kescape}) {
            cursor(v, v);
            // INT_MIN cannot be negated without overflow, so its opposite is given as INT_MAX.
            anchor(v, v == INT_MIN ? INT_MAX : -v);
            key(k);
            // The document is not rebuilt between keys, so each one works on what the earlier ones
            // left. At least one line must remain, the display must bring the cursor back into
            // range, and no line may pass 511 characters.
            ASSERT_GE(kq_winbox_texteditorgetnbline(doc), 1) << v << " " << k;
            kq_winbox_texteditordisplay(doc);
            ASSERT_GE(cy(), 0);
            ASSERT_LT(cy(), kq_winbox_texteditorgetnbline(doc));
            for (const kq_tline &l : lines())
                ASSERT_LE(l.text.size(), 511u);
        }
    // Without the toolkit no window opens and the modal editor answers 0 at once.
    kq_tbitmap *logo = ptr_twinbox.logo;
    // With the logo null the toolkit counts as not set up. The pointer is kept and put back,
    // because teardown still needs it.
    ptr_twinbox.logo = nullptr;
    kq_twbtexteditor *fresh = nullptr;
    EXPECT_EQ(kq_winbox_texteditor("None", &fresh, -1, -1, -1, -1, 0, 0), 0);
    // The document is created even though no window opens, so the caller still has to free it.
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->view.window, nullptr);
    EXPECT_EQ(fresh->view.status, nullptr);
    EXPECT_EQ(fresh->view.menu, nullptr);
    EXPECT_EQ(host->framesbegun, 0);
    kq_winbox_texteditorfree(fresh);
    ptr_twinbox.logo = logo;
    kq_twbtexteditor *none = nullptr;
    EXPECT_EQ(kq_winbox_texteditormanage(nullptr), 0);
    EXPECT_EQ(kq_winbox_texteditormanage(&none), 0);
    // A document that never got a window is answered with 0, the same as a null pointer.
    kq_twbtexteditor *viewless = kq_winbox_texteditornew();
    EXPECT_EQ(kq_winbox_texteditormanage(&viewless), 0);
    kq_winbox_texteditorfree(viewless);
}

} // namespace

namespace {

// What the application would lend: each command counts its runs; the help
// browser moves the live view as its own editor would.
int pluginruns[4] = {};
int countload() { return ++pluginruns[0]; }
int countclose() { return ++pluginruns[1]; }
int countlaunch() { return ++pluginruns[2]; }
int countbrowse()
{
    // 77 and 66 lie far outside the three-line document, so a cursor or scroll position that is
    // not put back shows up in the checks.
    ptr_twinbox.texteditorcursorx = ptr_twinbox.texteditorcursory = 77;
    ptr_twinbox.texteditorfirstx = ptr_twinbox.texteditorfirsty = 66;
    return ++pluginruns[3];
}

} // namespace

TEST_F(kq_texteditoredit, the_plugin_items_run_what_the_application_lends_and_nothing_while_unset)
{
    open({{"first", -1, -1}, {"second", -1, -1}, {"third", -1, -1}});
    constexpr int plugin = 6;
    // Load, Close, Launch, the separator, Browse help.
    const int items[] = {0, 1, 2, 4};
    // The unset pass has to come first, because the counters are never reset. In the second pass
    // each item adds one run: after k = 2 they read 1, 1, 1, 0.
    for (int lent : {0, 1}) {
        kq_winbox_setplugin(lent ? countload : nullptr, lent ? countclose : nullptr, lent ? countlaunch : nullptr,
                            lent ? countbrowse : nullptr);
        for (int k = 0; k < 4; k++) {
            cursor(2, 1);
            choose(0, plugin, items[k]);
            // Read before the step, since the browse command overwrites the scroll position while
            // it runs.
            const int first = ptr_twinbox.texteditorfirsty;
            EXPECT_EQ(step(), -1) << k;
            for (int i = 0; i < 4; i++)
                EXPECT_EQ(pluginruns[i], lent != 0 && i <= k ? 1 : 0) << lent << " " << k << " " << i;
            // The help browser's editor leaves this one's view as it was.
            EXPECT_EQ(cx(), 2);
            EXPECT_EQ(cy(), 1);
            EXPECT_EQ(ptr_twinbox.texteditorfirsty, first);
        }
    }
    // The lent functions are global and would otherwise stay set for later tests. With none set,
    // closing the plugin answers 0.
    kq_winbox_setplugin(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(kq_winbox_applicationpluginclose(), 0);
}
