/*
 * Checks the editor's window: its size and controls, how cursor and scroll position are kept in
 * range, and what is drawn. A typical test opens a document with open(), sets the cursor words
 * with live(), calls kq_winbox_texteditordisplay and then reads the words or the screen's pixels.
 * The live cursor and the first visible column and line are globals in ptr_twinbox, while each
 * document's view holds the mirrors that the cursor eases toward. A display first brings these
 * words into range and then paints, so values set by a test count only after the next display.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_screen.h"
#include "kq_testfixtures.h"
#include "kq_testwinbox.h"
#include "kq_scratchbuffer.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"
#include "kq_winbox.h"
#include "kq_winboxmenu.h"
#include "kq_winboxwindow.h"

namespace {

// Selected text is printed in 0xFFE0; the glyphs' modulation shows it so.
constexpr uint16_t black = 0x0000, yellow = 0xF7C0, red = 0xF800;
// Theme colour 4 less 32 in each component, as the screen stores it.
constexpr uint16_t band = ((223 & 0xF8) << 8) | ((223 & 0xFC) << 3) | (223 >> 3);

// Fixture with one editor in doc, pixel readers that work in character cells, and helpers for the
// cursor words and for pictures. Tests that make other documents release and free those
// themselves.
class kq_texteditorview : public kq_winboxtest {
protected:
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        // The skins and fonts a first editor unpacks stay with the toolkit.
        kq_twbtexteditor *warm = nullptr;
        kq_winbox_texteditorcreate("Warm", &warm, -1, -1, -1, -1, 0, 0);
        kq_winbox_texteditordisplay(warm);
        kq_winbox_texteditorrelease(warm);
        kq_winbox_texteditorfree(warm);
        kq_scratchbuffer_purge();
        // Counted after the purge, so that scratch memory from the warm-up is not part of the
        // baseline that a test compares with.
        blocks = liveblocks();
    }
    void TearDown() override
    {
        // A test that has freed its editor sets doc to null, otherwise it would be freed here a
        // second time.
        if (doc != nullptr) {
            kq_winbox_texteditorrelease(doc);
            kq_winbox_texteditorfree(doc);
        }
        kq_winbox_texteditorsetstartupcursor(0, 0);
        kq_winboxtest::TearDown();
    }
    // With the defaults, -1 for columns and rows asks for the size that fits the screen. The
    // editor is stored in doc, so TearDown disposes of it.
    void open(const std::vector<std::string> &lines, int columns = -1, int rows = -1, int flags = 0, int wflags = 0)
    {
        doc = kq_winbox_texteditornew();
        for (const std::string &l : lines)
            kq_winbox_texteditorinsertline(doc, l.c_str(), -1, -1, -1);
        kq_winbox_texteditorcreate("Editor", &doc, -1, -1, columns, rows, flags, wflags);
        // A failing ASSERT inside a helper leaves only the helper, and the test that called it
        // goes on.
        ASSERT_NE(doc->view.window, nullptr);
    }
    // The screen position of the first text column: two pixels inside the "Editor" control. y0()
    // does the same for the first row.
    int x0() { return kq_winbox_windowgetrealposxressource(doc->view.window, "Editor") + 2; }
    int y0() { return kq_winbox_windowgetrealposyressource(doc->view.window, "Editor") + 2; }
    // The screen is stored row by row. Nothing is checked here, so x and y must lie on it.
    uint16_t pixel(int x, int y) { return screen()[y * kq_testwinbox_width + x]; }
    // The top left pixel of a character cell, which no glyph covers.
    uint16_t cell(int column, int line)
    {
        // Cells are 8 by 12 pixels and count from the first visible column and line: with
        // texteditorfirstx at 4, column 5 starts at x0() + 8. The cell must be in view.
        return pixel(x0() + (column - ptr_twinbox.texteditorfirstx) * 8,
                     y0() + (line - ptr_twinbox.texteditorfirsty) * 12);
    }
    // True if at least one of the cell's 96 pixels has exactly this colour, which tells the ink of
    // a glyph without knowing its shape.
    bool inked(int column, int line, uint16_t ink)
    {
        for (int j = 0; j < 12; j++)
            for (int i = 0; i < 8; i++)
                if (pixel(x0() + (column - ptr_twinbox.texteditorfirstx) * 8 + i,
                          y0() + (line - ptr_twinbox.texteditorfirsty) * 12 + j) == ink)
                    return true;
        return false;
    }
    // Sets column, line, first column and first line as they are, even far out of range. The next
    // display corrects and draws them. It needs an open document.
    void live(int x, int y, int h, int f)
    {
        ptr_twinbox.texteditorcursorx = x;
        ptr_twinbox.texteditorcursory = y;
        ptr_twinbox.texteditorfirstx = h;
        ptr_twinbox.texteditorfirsty = f;
        // The mirrors too, or the scrollers would ease the cursor back.
        doc->view.cursorxmirror = x;
        doc->view.cursorymirror = y;
    }
    // A 16-bit picture whose pixels hold their column, or one colour.
    kq_tbitmap *picture(int w, int h, int colour = -1)
    {
        // Without a colour, column i holds 0x0100 + i, so a pixel read from the screen tells which
        // column of the picture landed there. The tests pass the result to
        // kq_winbox_texteditorinsertbitmap and do not free it themselves.
        kq_tbitmap *b = kq_bitmap_create("pic", w, h, 16);
        auto *p = reinterpret_cast<uint16_t *>(b->picture);
        for (int j = 0; j < h; j++)
            for (int i = 0; i < w; i++)
                p[j * w + i] = static_cast<uint16_t>(colour >= 0 ? colour : 0x0100 + i);
        return b;
    }
    kq_twbtexteditor *doc = nullptr;
};

TEST_F(kq_texteditorview, sizes_of_minus_one_fit_the_screen_and_others_are_kept_in_range)
{
    // -1 means as large as fits, and the menu and the header each cost some room: 79 by 39 bare,
    // 72 by 32 with both. Other values are limited to 1 to 510 columns and 1 to 65535 rows, so -7
    // gives 1 and is not read as "fit". Line select brings the read-only flag with it.
    struct {
        int columns, rows, flags, wflags, wantcolumns, wantrows, wantflags;
    } cases[] = {
        {-1, -1, kq_texteditor_flagbare, 0, 79, 39, kq_texteditor_flagbare},
        {-1, -1, 0, 0, 72, 32, 0},
        {-1, -1, 0, kq_wbwindow_flagnoheader, 74, 35, 0},
        {600, 70000, kq_texteditor_flagbare, 0, 510, 65535, kq_texteditor_flagbare},
        {0, 0, kq_texteditor_flaglineselect, 0, 1, 1, kq_texteditor_flaglineselect | kq_texteditor_flagreadonly},
        {-7, -7, kq_texteditor_flagbare, 0, 1, 1, kq_texteditor_flagbare},
    };
    for (const auto &c : cases) {
        // Starts as null, so the create call has to supply the document as well as the view.
        kq_twbtexteditor *d = nullptr;
        kq_winbox_texteditorcreate("Sizes", &d, 0, 0, c.columns, c.rows, c.flags, c.wflags);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->view.columns, c.wantcolumns) << c.columns;
        EXPECT_EQ(d->view.rows, c.wantrows) << c.rows;
        EXPECT_EQ(d->view.flags, c.wantflags);
        kq_winbox_texteditorrelease(d);
        kq_winbox_texteditorfree(d);
    }
}

TEST_F(kq_texteditorview, the_window_holds_the_layout_and_the_menus)
{
    open({"x"}, 10, 20);
    const kq_twbwindow *w = doc->view.window;
    // A column takes 4 units and a row 6, at two pixels a unit, with a fixed surround. For 10 by
    // 20 this gives 128 pixels across and 278 down, plus the menu's height.
    EXPECT_EQ(w->bitmap->sizex, 2 * (4 * 10 + 23) + 2);
    EXPECT_EQ(w->bitmap->sizey, 2 * (6 * 20 + 18) + 2 + kq_wbwindow_menuheight);
    struct {
        const char *name;
        // The text box is 10 * 8 + 12 = 92 wide and 20 * 12 + 4 = 244 high. A width of -1 marks a
        // control whose size is not compared.
        int type, x, y, w, h;
    } controls[] = {
        {"Editor", kq_wbressource_whitebox, 4, 20, 92, 244},
        {"Editorvscroller", kq_wbressource_vscroller, 100, 20, -1, -1},
        {"Editorhscroller", kq_wbressource_hscroller, 252, 268, -1, -1},
        {"Info", kq_wbressource_charinput, 4, 272, -1, -1},
    };
    ASSERT_EQ(w->nbressource, 4);
    for (int i = 0; i < 4; i++) {
        const kq_twbressource &r = w->ressource[i];
        EXPECT_STREQ(r.name, controls[i].name);
        EXPECT_EQ(r.type, controls[i].type) << r.name;
        EXPECT_EQ(r.posx, controls[i].x) << r.name;
        EXPECT_EQ(r.posy, controls[i].y) << r.name;
        if (controls[i].w >= 0) {
            EXPECT_EQ(r.sizex, controls[i].w);
            EXPECT_EQ(r.sizey, controls[i].h);
        }
    }
    // The scrollers ease the live cursor toward its mirror.
    EXPECT_EQ(w->ressource[1].ptrlong, &ptr_twinbox.texteditorcursory);
    EXPECT_EQ(w->ressource[1].inertia, &doc->view.cursorymirror);
    EXPECT_EQ(w->ressource[1].comp, 48);
    EXPECT_EQ(w->ressource[2].ptrlong, &ptr_twinbox.texteditorcursorx);
    EXPECT_EQ(w->ressource[2].inertia, &doc->view.cursorxmirror);
    EXPECT_EQ(w->ressource[2].comp, 5);
    EXPECT_EQ(w->ressource[3].ptrchar, doc->view.status);
    // An item's code is 256 times the menu's index plus the item's place counted from 1. "Goto
    // line" is item 7 of menu 2: 512 + 7 = 519. Separators take a place too, which is why "Browse
    // help" is 1541.
    struct {
        const char *menu, *item;
        int code;
    } items[] = {
        {"File", "New", 1},           {"File", "Exit", 11},          {"Edit", "Select all", 256 + 6},
        {"Find", "Goto line", 519},   {"Format", "Decrypt", 782},   {"Bitmap", "Edit", 1027},
        {"Zov", "Run F5", 1285},      {"Plugin", "--------------", 1540}, {"Plugin", "Browse help", 1541},
    };
    ASSERT_EQ(doc->view.menu->nbmenu, 7);
    for (const auto &it : items)
        EXPECT_EQ(kq_winbox_getmenu(doc->view.menu, it.menu, it.item), it.code) << it.menu << " " << it.item;
    const int counts[] = {11, 6, 7, 14, 3, 5, 5};
    for (int m = 0; m < 7; m++)
        EXPECT_EQ(doc->view.menu->menu[m].nbitem, counts[m]) << m;
    // The scroll ranges before the first display, which then sets them from the text.
    EXPECT_EQ(doc->view.hmax, 513);
    EXPECT_EQ(doc->view.vmax, 1);
    // Compares all 512 bytes of each buffer, not just the text up to the first zero.
    for (char *b : {doc->view.findtext, doc->view.replacetext, doc->view.filename, doc->view.path})
        EXPECT_EQ(std::string(b, 512), std::string(512, '\0'));
}

TEST_F(kq_texteditorview, a_new_editor_shows_one_line_and_its_status_and_release_packs_it)
{
    kq_winbox_texteditorcreate("New", &doc, -1, -1, -1, -1, 0, 0);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(kq_winbox_texteditorgetnbline(doc), 0);
    EXPECT_STREQ(doc->view.status, "");
    // Creating leaves the document without lines and the status empty. The first display adds the
    // one line a cursor needs and writes the status.
    kq_winbox_texteditordisplay(doc);
    EXPECT_EQ(kq_winbox_texteditorgetnbline(doc), 1);
    EXPECT_EQ(doc->attributesize, 8);
    EXPECT_EQ(doc->attribute[0].color, -1);
    EXPECT_EQ(doc->attribute[0].bitmap, -1);
    EXPECT_STREQ(doc->view.status, "Line: 1 Col: 1 INS");
    doc->view.insertmode = 0;
    kq_winbox_texteditorinsertline(doc, "abc", -1, -1, -1);
    live(2, 1, 0, 0);
    kq_winbox_texteditordisplay(doc);
    EXPECT_STREQ(doc->view.status, "Line: 2 Col: 3 OVR");
    // One more than the three characters of "abc", which leaves room for the cursor behind the
    // last one.
    EXPECT_EQ(doc->view.hmax, 4);
    EXPECT_EQ(doc->view.vmax, 2);
    kq_winbox_texteditorrelease(doc);
    EXPECT_EQ(doc->view.window, nullptr);
    EXPECT_EQ(doc->view.menu, nullptr);
    EXPECT_EQ(doc->view.status, nullptr);
    EXPECT_EQ(doc->view.findtext, nullptr);
    // Release drops the view and its buffers but keeps the document, with its text packed.
    EXPECT_EQ(doc->crunch, 2);
    // A second release finds no view and must be harmless, as TearDown will release once more.
    kq_winbox_texteditorrelease(doc);
}

// A second create on a document that has a view gives the old view up:
// its five buffers, menu and window used to be lost under the new ones.
TEST_F(kq_texteditorview, creating_again_over_an_open_view_loses_no_block)
{
    open({"one", "two"});
    kq_winbox_texteditordisplay(doc);
    kq_scratchbuffer_purge();
    // The count with exactly one full view open, which every later full view has to match.
    const int once = liveblocks();
    // Goes from full to full, to bare and back to full, so both kinds of view are replaced once by
    // the other.
    for (int flags : {0, kq_texteditor_flagbare, 0}) {
        SCOPED_TRACE(flags);
        kq_winbox_texteditorcreate("Again", &doc, -1, -1, -1, -1, flags, 0);
        ASSERT_NE(doc->view.window, nullptr);
        kq_winbox_texteditordisplay(doc);
        EXPECT_EQ(kq_winbox_texteditorgetnbline(doc), 2);
        char *text = nullptr;
        int color = 0, bitmap = 0;
        kq_winbox_texteditorgetline(doc, &text, &color, &bitmap, 1);
        EXPECT_STREQ(text, "two");
        kq_scratchbuffer_purge();
        // A bare view has no menu and fewer controls, so its block count is not comparable with
        // the full one.
        if (flags == 0) {
            EXPECT_EQ(liveblocks(), once);
        }
    }
    kq_winbox_texteditorrelease(doc);
    kq_winbox_texteditorfree(doc);
    // Already freed, and TearDown must not do it again. The count must now be back at the
    // fixture's baseline.
    doc = nullptr;
    kq_scratchbuffer_purge();
    EXPECT_EQ(liveblocks(), blocks);
}

TEST_F(kq_texteditorview, a_startup_cursor_glides_there_in_normal_mode_and_not_in_bare_mode)
{
    const std::vector<std::string> ten(10, "0123456789");
    kq_winbox_texteditorsetstartupcursor(3, 7);
    open(ten);
    // Creating moves the startup position into the mirrors and starts the live cursor at 0, 0. The
    // displays then close the gap.
    EXPECT_EQ(ptr_twinbox.texteditorcursorx, 0);
    EXPECT_EQ(ptr_twinbox.texteditorcursory, 0);
    EXPECT_EQ(doc->view.cursorxmirror, 3);
    EXPECT_EQ(doc->view.cursorymirror, 7);
    // The steps fit a quarter of the remaining distance, rounded up: from 0 toward 7 that is 2, 2,
    // 1, 1, 1. Column and line move independently and stop at the target.
    const int wantx[] = {1, 2, 3, 3, 3}, wanty[] = {2, 4, 5, 6, 7};
    for (int i = 0; i < 5; i++) {
        kq_winbox_texteditordisplay(doc);
        EXPECT_EQ(ptr_twinbox.texteditorcursorx, wantx[i]) << i;
        EXPECT_EQ(ptr_twinbox.texteditorcursory, wanty[i]) << i;
    }
    kq_winbox_texteditorrelease(doc);
    kq_winbox_texteditorfree(doc);
    doc = nullptr;

    kq_winbox_texteditorsetstartupcursor(3, 7);
    open(ten, -1, -1, kq_texteditor_flagbare);
    // A bare view has the text box alone. Without scrollers nothing eases the cursor toward a
    // mirror, so it stays at 0, 0 however often it is drawn.
    EXPECT_EQ(doc->view.window->nbressource, 1);
    EXPECT_EQ(doc->view.menu, nullptr);
    for (int i = 0; i < 5; i++)
        kq_winbox_texteditordisplay(doc);
    EXPECT_EQ(ptr_twinbox.texteditorcursorx, 0);
    EXPECT_EQ(ptr_twinbox.texteditorcursory, 0);
}

TEST_F(kq_texteditorview, clamping_brings_every_word_into_range_in_order)
{
    const std::string longline(100, 'a');
    struct {
        int x, y, h, f;
        int wantx, wanty, wanth, wantf;
    } cases[] = {
        {100, 0, 0, 0, 100, 0, 28, 0},              // scrolled to show the cursor
        {100, 1, 28, 0, 6, 1, 4, 0},                // a short line shows its last two characters
        {1, 1, 28, 0, 1, 1, 1, 0},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, 6, 19, 4, 19},
        {INT_MIN, INT_MIN, INT_MIN, INT_MIN, 0, 0, 0, 0},
        {-5, 12, -5, 50, 0, 12, 0, 12},
        {0, 19, 0, 0, 0, 19, 0, 0},                 // rows 20: F stays 0 for the last line
        {0, 30, 0, 25, 0, 19, 0, 19},
    };
    std::vector<std::string> lines(20, "ab");
    lines[0] = longline;
    lines[1] = "abcdef";
    lines[19] = "abcdef";
    open(lines, 72, 20);
    for (const auto &c : cases) {
        live(c.x, c.y, c.h, c.f);
        kq_winbox_texteditordisplay(doc);
        EXPECT_EQ(ptr_twinbox.texteditorcursorx, c.wantx) << c.x << " " << c.y;
        EXPECT_EQ(ptr_twinbox.texteditorcursory, c.wanty) << c.x << " " << c.y;
        EXPECT_EQ(ptr_twinbox.texteditorfirstx, c.wanth) << c.x << " " << c.y;
        EXPECT_EQ(ptr_twinbox.texteditorfirsty, c.wantf) << c.x << " " << c.y;
        // Clamped words land in the mirrors too, so nothing glides back.
        EXPECT_EQ(doc->view.cursorxmirror, c.wantx);
        EXPECT_EQ(doc->view.cursorymirror, c.wanty);
        if (c.x == 100 && c.y == 1) {
            // "abcdef" from column 4: two characters, then only the
            // underline cursor in the bottom rows of the third cell.
            EXPECT_TRUE(inked(4, 1, 0x0000));
            EXPECT_TRUE(inked(5, 1, 0x0000));
            for (int j = 0; j < 10; j++)
                for (int i = 0; i < 8; i++)
                    EXPECT_NE(pixel(x0() + 16 + i, y0() + 12 + j), 0x0000) << i << " " << j;
        }
    }
}

TEST_F(kq_texteditorview, the_selection_paints_the_stream_from_the_earlier_end_to_the_later)
{
    const std::vector<std::string> lines(6, "aaaaaaaaaa");
    open(lines);
    // Anchor (5, 2) and cursor (3, 4), then the same ends exchanged.
    struct {
        // The anchor in ax, ay and the cursor in x, y.
        int ax, ay, x, y;
    } ends[] = {{5, 2, 3, 4}, {3, 4, 5, 2}};
    for (const auto &e : ends) {
        doc->view.anchorx = e.ax;
        doc->view.anchory = e.ay;
        live(e.x, e.y, 0, 0);
        doc->view.blink = 20; // the cursor off
        kq_winbox_texteditordisplay(doc);
        for (int l = 0; l < 6; l++)
            for (int c = 0; c < 10; c++) {
                const bool selected = (l == 2 && c >= 5) || l == 3 || (l == 4 && c < 3);
                if (selected)
                    EXPECT_EQ(cell(c, l), black) << l << " " << c;
                else if (l == e.y)
                    EXPECT_EQ(cell(c, l), band) << l << " " << c;
                else
                    EXPECT_NE(cell(c, l), black) << l << " " << c;
                EXPECT_EQ(inked(c, l, yellow), selected) << l << " " << c;
            }
    }
    // One line: from the smaller column to the larger.
    doc->view.anchorx = 7;
    // The anchor is now to the right of the cursor. Columns 2 to 6 are painted, and column 7 is
    // not.
    doc->view.anchory = 1;
    live(2, 1, 0, 0);
    kq_winbox_texteditordisplay(doc);
    for (int c = 0; c < 10; c++)
        EXPECT_EQ(inked(c, 1, yellow), c >= 2 && c < 7) << c;
}

TEST_F(kq_texteditorview, the_cursor_blinks_seventeen_displays_of_thirty_two)
{
    open({"abc", "def"});
    live(1, 1, 0, 0);
    int shown = 0;
    std::string pattern;
    // Two full periods of 32, so that the count of 34 also proves that the pattern repeats.
    for (int i = 0; i < 64; i++) {
        kq_winbox_texteditordisplay(doc);
        // The cursor is an underline two pixels high in rows 10 and 11 of the cell. Opposite
        // corners are read, so both rows and the full width must be there.
        const bool on = pixel(x0() + 8, y0() + 12 + 11) == black && pixel(x0() + 8 + 7, y0() + 12 + 10) == black;
        shown += on ? 1 : 0;
        if (i < 32)
            pattern += on ? '1' : '0';
    }
    EXPECT_EQ(shown, 34);
    // The phase matters as well: shown for the first 16 displays, hidden for 15 and shown again on
    // the last.
    EXPECT_EQ(pattern, std::string(16, '1') + std::string(15, '0') + "1");
    // The band stays under the cursor line.
    EXPECT_EQ(pixel(x0() + 40, y0() + 12), band);
}

TEST_F(kq_texteditorview, line_select_draws_a_dark_bar_yellow_text_and_a_block_cursor)
{
    open({"abc", "def"}, -1, -1, kq_texteditor_flaglineselect);
    live(1, 1, 0, 0);
    kq_winbox_texteditordisplay(doc);
    const kq_twinboxcolor &grey = ptr_twinbox.color[2];
    // The theme colour packed as the 16-bit screen stores it: five bits red, six green, five blue.
    const uint16_t block = static_cast<uint16_t>(((grey.r & 0xF8) << 8) | ((grey.g & 0xFC) << 3) | (grey.b >> 3));
    EXPECT_EQ(pixel(x0() + 8, y0() + 12), block);
    EXPECT_EQ(pixel(x0() + 8 + 7, y0() + 12 + 11), block);
    // Column 5 lies behind the three characters of "def", so the bar must reach beyond the text.
    EXPECT_EQ(pixel(x0() + 40, y0() + 12), black);
    EXPECT_TRUE(inked(0, 1, yellow));
    EXPECT_FALSE(inked(0, 0, yellow));
}

TEST_F(kq_texteditorview, pictures_hang_from_up_to_342_lines_above_and_are_centred_or_scrolled)
{
    // Lines of spaces leave no ink that could be taken for a picture, and they are long enough for
    // the cursor to stand in the columns used below.
    std::vector<std::string> lines(400, std::string(40, ' '));
    open(lines);
    const int w = kq_winbox_windowgetsizexressource(doc->view.window, "Editor");
    kq_winbox_texteditorinsertbitmap(doc, picture(8, 343 * 12 + 30, red));
    doc->attribute[0].bitmap = 0;
    // The picture is centred in the box less a margin of 6 pixels. 8 is its own width.
    const int centre = (w - 6 - 8) >> 1;
    struct {
        int f;
        bool shown;
    } reach[] = {{341, true}, {342, true}, {343, false}};
    for (const auto &r : reach) {
        live(0, r.f, 0, r.f);
        kq_winbox_texteditordisplay(doc);
        EXPECT_EQ(ptr_twinbox.texteditorfirsty, r.f);
        EXPECT_EQ(pixel(x0() + centre, y0() + 20) == red, r.shown) << r.f;
        // The pixel just left of the centred picture must differ, which pins its edge exactly.
        EXPECT_NE(pixel(x0() + centre - 1, y0() + 20), red);
    }
    // A narrow picture scrolls with the text; a wide one starts at the
    // left edge from the first visible column's pixels.
    kq_winbox_texteditorinsertbitmap(doc, picture(16, 40));
    kq_tbitmap *wide = picture(w + 40, 40);
    // Every bitmap from picture() is called "pic". This one needs another name to get an index of
    // its own: the 16-pixel picture is used as number 0 below and the wide one as number 1.
    kq_bitmap_setname(wide, "wide");
    kq_winbox_texteditorinsertbitmap(doc, wide);
    doc->attribute[0].bitmap = -1;
    doc->attribute[5].bitmap = 0;
    doc->attribute[5].bitmap = 0;
    // The offset at counts from x0(). Scrolling by one column moves the narrow picture 8 pixels
    // left. The wide one keeps its place and skips pixels instead, so two columns make its first
    // pixel 0x0100 + 16.
    struct {
        int bitmap, h, at;
        uint16_t want;
    } placed[] = {
        {0, 0, ((w - 6 - 16) >> 1), 0x0100},
        {0, 0, ((w - 6 - 16) >> 1) - 1, 0},
        {0, 1, ((w - 6 - 16) >> 1) - 8, 0x0100},
        {1, 0, 0, 0x0100},
        {1, 2, 0, 0x0100 + 16},
        {1, 2, w - 8, static_cast<uint16_t>(0x0100 + 16 + w - 8)},
    };
    for (const auto &p : placed) {
        doc->attribute[5].bitmap = p.bitmap;
        // The cursor goes to column p.h as well, because the first visible column is pulled back
        // when it lies beyond the cursor.
        live(p.h, 5, p.h, 0);
        kq_winbox_texteditordisplay(doc);
        EXPECT_EQ(ptr_twinbox.texteditorfirstx, p.h);
        const uint16_t shown = pixel(x0() + p.at, y0() + 12 * 6 + 2);
        if (p.want == 0) // left of the picture: the text area's own ground
            EXPECT_TRUE(shown < 0x0100 || shown >= 0x0200) << shown;
        else
            EXPECT_EQ(shown, p.want) << p.bitmap << " " << p.h << " " << p.at;
    }
    // The right margin stays clear of a wide picture.
    EXPECT_NE(pixel(x0() + w - 7, y0() + 12 * 6 + 2), 0x0100 + 16 + w - 7);
}

TEST_F(kq_texteditorview, pending_keys_paint_only_the_text_area)
{
    open({"abc"});
    // The screen is filled beforehand, so a pixel that keeps its value shows that the window
    // around the text was not painted.
    fillscreen(3);
    const int tx = doc->view.window->posx + 2, ty = doc->view.window->posy + 2;
    const uint16_t before = pixel(tx, ty);
    // One cell in the key array makes nbkey 1, which is enough for the editor to count as having
    // keys to work through.
    kq_array_create(&doc->view.nbkey, reinterpret_cast<void **>(&doc->view.key), 4, 1);
    kq_winbox_texteditordisplay(doc);
    EXPECT_EQ(pixel(tx, ty), before);
    // The band of the cursor line has appeared, so the text area itself was drawn.
    EXPECT_EQ(cell(5, 0), band);
    // With the array gone there are no pending keys, and the next display paints the whole window
    // again.
    kq_array_free(&doc->view.nbkey, reinterpret_cast<void **>(&doc->view.key));
    kq_winbox_texteditordisplay(doc);
    EXPECT_NE(pixel(tx, ty), before);
}

TEST_F(kq_texteditorview, a_bare_view_follows_the_control_it_is_drawn_over)
{
    kq_tbitmap *b = kq_winbox_windowcreatebitmap("Host", 200, 150, nullptr, kq_winbox_getcolor1(),
                                                 kq_winbox_getcolor2(), kq_winbox_getcolor3());
    // This local host hides the fixture's member of the same name for the rest of the test.
    kq_twbwindow *host = kq_winbox_windowcreate("Host", b, nullptr, kq_wbwindow_flagnone, 50, 40);
    ASSERT_NE(host, nullptr);
    kq_winbox_windowcreatewhiteboxressource(host, "Text", "", 20, 30, 100, 60, 0);
    open({"one", "two"}, 20, 8, kq_texteditor_flagbare, kq_wbwindow_flagnoheader);
    kq_winbox_windowdisplay(host);
    kq_winbox_windowdisplaytexteditor(host, "Text", doc);
    // The bare view was opened elsewhere. Drawing it over a control moves its window to that
    // control's place, less 4 pixels each way.
    EXPECT_EQ(doc->view.window->posx, kq_winbox_windowgetrealposxressource(host, "Text") - 4);
    EXPECT_EQ(doc->view.window->posy, kq_winbox_windowgetrealposyressource(host, "Text") - 4);
    EXPECT_TRUE(inked(0, 1, black));
    kq_winbox_texteditorrelease(doc);
    kq_winbox_windowkill(host);
}

TEST_F(kq_texteditorview, the_syntax_state_after_count_characters)
{
    struct {
        const char *text;
        int count, want;
    } cases[] = {
        {"", 5, -1},       {"abc", 0, -1},     {"a\"bc\"d", 2, -3}, {"a\"bc\"d", 3, -3}, {"a\"bc\"d", 5, -1},
        {"//x", 3, -2},    {"/*a*/b", 5, -1},  {"/*a*/b", 4, -2},   {"a*//b", 4, -1},    {"a'b", 2, -4},
        {"a'b'", 4, -1},   {"ab", 40, -1},     {"\"ab", 40, -3},    {"/", 1, -1},        {"x/*", 2, -2},
        {"'\"'", 2, -4},   {"//*/x", 4, -1},   {"a", -3, -1},
    };
    // Counts beyond the end stop at the end of the text, and a count of zero or less gives the
    // plain state.
    for (const auto &c : cases)
        EXPECT_EQ(kq_winbox_getsyntaxcolorfont(c.text, c.count), c.want) << c.text << " " << c.count;
    EXPECT_EQ(kq_winbox_getsyntaxcolorfont(nullptr, 3), -1);
}

TEST_F(kq_texteditorview, bad_documents_and_words_display_without_harm)
{
    // The longest text a line can hold, so a column off by one would land outside it.
    const std::string full(511, 'w');
    kq_twbtexteditor *packed = kq_winbox_texteditornew();
    for (int i = 0; i < 30; i++)
        kq_winbox_texteditorinsertline(packed, full.c_str(), i % 2 == 0 ? -1 : 0x07E0, -1, -1);
    kq_winbox_texteditorcrunch(packed, 4);
    kq_winbox_texteditorcreate("Packed", &packed, -1, -1, -1, -1, 0, 0);
    // Creating a view unpacks the document, since lines and attributes are used directly from here
    // on.
    EXPECT_EQ(packed->crunch, 0);
    packed->attribute[3].bitmap = 7; // outside the list: no picture
    packed->view.anchorx = 600;
    packed->view.anchory = -50;
    // Both sides of the longest line's end, -1 and the extremes of int, where careless arithmetic
    // on the words would overflow.
    for (const int v : {INT_MIN, -1, 510, 511, 512, INT_MAX}) {
        kq_winbox_texteditorsetstartupcursor(v, v);
        ptr_twinbox.texteditorfirstx = ptr_twinbox.texteditorfirsty = v;
        packed->view.cursorxmirror = packed->view.cursorymirror = v;
        // Packed again before each display, so every pass also covers drawing a document whose
        // text is not at hand.
        kq_winbox_texteditorcrunch(packed, 2);
        kq_winbox_texteditordisplay(packed);
        // Whatever was put in, the cursor must end on one of the 30 lines and no further right
        // than just behind the last character.
        EXPECT_GE(ptr_twinbox.texteditorcursory, 0);
        EXPECT_LT(ptr_twinbox.texteditorcursory, 30);
        EXPECT_LE(ptr_twinbox.texteditorcursorx, 511);
        EXPECT_GE(ptr_twinbox.texteditorfirstx, 0);
    }
    kq_winbox_texteditorrelease(packed);
    kq_winbox_texteditorfree(packed);
    // Calls without a document or a view do nothing.
    kq_winbox_texteditordisplay(nullptr);
    kq_winbox_texteditorrelease(nullptr);
    kq_winbox_texteditorsetstartupcursor(4, 4);
    // Even without a document to open, the create call resets the scroll position. The startup
    // cursor set above stays at 4.
    ptr_twinbox.texteditorfirstx = ptr_twinbox.texteditorfirsty = 9;
    kq_winbox_texteditorcreate("None", nullptr, 0, 0, 1, 1, 0, 0);
    EXPECT_EQ(ptr_twinbox.texteditorfirstx, 0);
    EXPECT_EQ(ptr_twinbox.texteditorfirsty, 0);
    EXPECT_EQ(ptr_twinbox.texteditorcursorx, 4);
    // A document without a view is left alone: display does not even add the first line that an
    // opened editor would get.
    kq_twbtexteditor *viewless = kq_winbox_texteditornew();
    kq_winbox_texteditordisplay(viewless);
    kq_winbox_windowdisplaytexteditor(nullptr, "x", viewless);
    EXPECT_EQ(kq_winbox_texteditorgetnbline(viewless), 0);
    kq_winbox_texteditorfree(viewless);
}

} // namespace
