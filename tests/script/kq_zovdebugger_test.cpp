// The debugger: its view rows and register lines, and the window at script
// breaks driven through the scripted host at debug level 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_sys.h"
#include "kq_testwinbox.h"
#include "kq_testzov.h"
#include "kq_texteditor.h"
#include "kq_winbox.h"
#include "kq_winboxmenu.h"
#include "kq_winboxprint.h"
#include "kq_winboxselect.h"
#include "kq_winboxwindow.h"
#include "kq_zov.h"
#include "kq_zovdebugger.h"

namespace {

using Z = kq_ttestoperand;
constexpr int left = 1;

// Where a centred window of these client units lies.
struct kq_tplace {
    int wx, wy, ox, oy, fw;
};
// Measures a window by opening one with the same title, client size and menu, reading its position
// and borders and killing it again. The result holds the window's corner, the corner of its client
// area and the full width with both borders. If no window can be created the test fails and the
// result is all zeros.
kq_tplace centred(const char *title, int sizex, int sizey, bool menu)
{
    kq_twinboxmenu *m = menu ? kq_winbox_createmenu() : nullptr;
    kq_winbox_addmenu(m, "Debug", "Quit");
    kq_tbitmap *b = kq_winbox_windowcreatebitmap(title, sizex, sizey, m, 0, 0, 0);
    kq_twbwindow *w = kq_winbox_windowcreate(title, b, m, kq_wbwindow_flagnone, -1, -1);
    EXPECT_NE(w, nullptr);
    if (w == nullptr)
        return {};
    const kq_tplace p{w->posx, w->posy, w->posx + w->bordersize, w->posy + w->headsize,
                      w->clientsizex + 2 * w->bordersize};
    kq_winbox_windowkill(w);
    // Nothing may stay allocated, since the fixture has already counted the live blocks when this
    // runs.
    kq_scratchbuffer_purge();
    return p;
}

struct kq_tbutton {
    const char *name;
    int x;
};
constexpr kq_tbutton buttons[] = {{"Run", 2},       {"Trace into", 21}, {"Trace over", 68}, {"Terminate", 115},
                                  {"Memory", 158},  {"Consol", 189},    {"Registers", 220}};
// These index the buttons table, so both must keep the same order.
enum : int { run, traceinto, traceover, terminate, memory, consol, registers };

// One break as the hook saw it: the address, the counter and the frames
// the window presented.
struct kq_tbreak {
    int address;
    int counter;
    // A half-open range into the presented frames; equal values mean that nothing was drawn.
    size_t firstframe, endframe;
};
std::vector<kq_tbreak> kBreaks;
// The hook is a plain function and cannot reach the fixture, so the fixture publishes two pointers
// here. They lead into objects that are made anew for each test and must be set again whenever
// those are replaced.
kq_testpresent *kPresents = nullptr;
int *kCounter = nullptr;

// Stands between the interpreter and the real debugger, whose answer it passes on unchanged. The
// counter and the first frame must be read before the call and the end frame after it.
int recording(kq_tzov *cls, int address)
{
    kq_tbreak b{address, *kCounter, kPresents->frames.size(), 0};
    const int answer = kq_zov_debugger(cls, address);
    b.endframe = kPresents->frames.size();
    kBreaks.push_back(b);
    return answer;
}

class kq_zovdebugger : public kq_winboxtest {
protected:
    kq_zovdebugger() : kq_winboxtest(400) {}
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        // The menu bitmaps are unpacked and the scratch buffers emptied before the live blocks are
        // counted, so that neither shows up later as a difference.
        kq_bitmap_decrunch(ptr_twinbox.mainmenu);
        kq_bitmap_decrunch(ptr_twinbox.submenuselect);
        kq_scratchbuffer_purge();
        blocks = liveblocks();
        zov = std::make_unique<kq_testzov>();
        counter = zov->addvariable("counter", kq_zov_typeint);
        Z c = kq_testzov_var(counter);
        c.text = "counter";
        // The break comes before 2, after the breakpoint and $d0 = 7.
        game = zov->addclass("game", {{"casttoint", {kq_testzov_int(7)}},
                                      {"breakpoint", {}},
                                      {"mov", {c, kq_testzov_int(1)}},
                                      {"mov", {c, kq_testzov_int(2)}},
                                      {"ret", {}}});
        other = zov->addclass("other", {{"nop", {}}, {"ret", {}}});
        std::vector<kq_ttestinstruction> many(40, kq_ttestinstruction{"nop", {}});
        // Far longer than game with its five instructions, so a row past the end of game still
        // shows code here.
        alpha = zov->addclass("alpha", many);
        debugger = std::make_unique<kq_zovdebuggerplaces>();
        current = shade(kq_zov_debuggercurrentcolour);
        kBreaks.clear();
        kPresents = presents.get();
        kCounter = &zov->var(counter).value.i;
        kq_zov_setdebugger(recording);
        kq_sys_setdebugmode(1);
    }
    void TearDown() override
    {
        // Debug mode, debug state and hook are global; they are put back before the script objects
        // are freed, so that no later test stops in this hook.
        kq_sys_setdebugmode(kq_sys_debugdefault);
        kq_zov_setdebugstate(0);
        kq_zov_setdebugger(nullptr);
        kq_winbox_freeselect();
        zov.reset();
        kq_winboxtest::TearDown();
    }
    // Clicks are aimed from these places, so titles, client sizes and the menu must match the
    // windows under test. The initialisers open windows, so the object may only be made once the
    // base SetUp has run.
    struct kq_zovdebuggerplaces {
        kq_tplace window = centred("Zov debugger", 318, 217, true);
        kq_tplace selector = centred("Selector", 319, 205, false);
        kq_tplace memory = centred("Memory editor", 298, 187, false);
        kq_tplace console = centred("Winbox console", 298, 195, false);
    };
    int execute()
    {
        return kq_zov_execute(game, 0, 0, 0.0f, nullptr);
    }
    // One click spans three frames: the pointer moves at n - 1, the button goes down at n and up
    // at n + 1. So n must be at least 1, and the next separate click can use n + 3, the number
    // that most helpers return.
    void click(int n, int x, int y)
    {
        host->pointer(n - 1, x, y);
        host->button(n, left, true);
        host->button(n + 1, left, false);
    }
    // A debugger button, in the middle of its text (each reaches over the
    // next one's start); the next free frame.
    int button(int n, int k)
    {
        const kq_tbutton &b = buttons[k];
        // Client units are two pixels and a character is eight wide, so half the text is 4 pixels
        // per character. Run is hit 2 * 2 + 4 * 3 + 4 = 20 pixels into the client area.
        click(n, debugger->window.ox + 2 * b.x + 4 * static_cast<int>(std::strlen(b.name)) + 4,
              debugger->window.oy + 2 * 214 + 4);
        return n + 3;
    }
    // Item k of the window's "Debug" menu.
    int menu(int n, int k)
    {
        const kq_tplace &p = debugger->window;
        const int h2 = kq_winbox_getfontsizey(2);
        click(n, p.ox + 9, p.oy + 4);
        // The pointer moves to the item in the frame in which the first click is released, so this
        // click ends at n + 3 and n + 5 is free.
        click(n + 2, p.ox + 25, p.oy + h2 + 4 + 10 + 1 + k * h2);
        return n + 5;
    }
    // "Close" from a window's title menu (its fifth row).
    int close(int n, const kq_tplace &p)
    {
        const int mx = p.wx + 5, my = p.wy + 3;
        click(n, mx, my);
        click(n + 2, mx + 20, my + 10 + 4 * kq_winbox_getfontsizey(2) + 1);
        return n + 5;
    }
    int closebox(int n, const kq_tplace &p)
    {
        // Measured from the window's right edge with its border, hence wx and fw and not the
        // client corner.
        click(n, p.wx + p.fw - 3, p.wy + 3);
        return n + 3;
    }
    // Row k of the selector's list.
    int pick(int n, int k)
    {
        const kq_tplace &s = debugger->selector;
        // Rows are 12 pixels high and the 6 aims at the middle: row 0 is hit 16 + 3 + 6 = 25
        // pixels below the client corner, row 1 at 37.
        click(n, s.ox + 4 + 3 + 20, s.oy + 16 + 3 + 12 * k + 6);
        return n + 3;
    }
    // A fresh script for the host, and a fresh record of frames.
    void rescript()
    {
        // Both old objects go before the new ones are made; a plain assignment would build the new
        // host while the old one still lived.
        presents.reset();
        host.reset();
        host = std::make_unique<kq_testhost>(capture, framecap);
        host->setwindow(kq_testwinbox_width, kq_testwinbox_height);
        presents = std::make_unique<kq_testpresent>();
        // Without this the hook would go on using the frames object that was just destroyed.
        kPresents = presents.get();
    }
    // Whether row d of the view looks the same in two frames.
    bool samerow(const kq_ttestframe &a, const kq_ttestframe &b, int d) const
    {
        const kq_tplace &p = debugger->window;
        const int h = kq_winbox_getfontsizey(1);
        for (int y = p.oy + 25 + d * h; y < p.oy + 25 + (d + 1) * h; y++)
            for (int x = p.ox + 7; x < p.ox + 7 + kq_zov_debuggerwidth * 8; x++)
                if (a.pixels[static_cast<size_t>(y) * a.width + x] != b.pixels[static_cast<size_t>(y) * b.width + x])
                    return false;
        return true;
    }
    // What the toolkit's text makes of a colour: the full-ink pixels of a
    // glyph printed alone on black.
    static int shade(int colour)
    {
        kq_screen_clear();
        kq_winbox_printfont("M", 0, 0, 1, colour);
        int ink = 0;
        for (int y = 0; y < 12; y++)
            for (int x = 0; x < 8; x++)
                ink = std::max<int>(ink, kq_screen_getbuffer()[y * kq_screen_getsizex() + x]);
        kq_screen_clear();
        return ink;
    }
    // Pixels of the current-line colour in row d of the view.
    int highlighted(const kq_ttestframe &f, int d) const
    {
        const kq_tplace &p = debugger->window;
        const int h = kq_winbox_getfontsizey(1);
        int n = 0;
        for (int y = p.oy + 25 + d * h; y < p.oy + 25 + (d + 1) * h; y++)
            for (int x = p.ox + 7; x < p.ox + 7 + kq_zov_debuggerwidth * 8; x++)
                n += f.pixels[static_cast<size_t>(y) * f.width + x] == current;
        return n;
    }
    // The rows of the view holding the current-line colour.
    std::vector<int> highlightedrows(const kq_ttestframe &f) const
    {
        std::vector<int> rows;
        // A single pixel of the colour is enough for a row to count.
        for (int d = 0; d < kq_zov_debuggerrows; d++)
            if (highlighted(f, d) > 0)
                rows.push_back(d);
        return rows;
    }
    // at() throws on an index past the end, so a test that got too few frames fails instead of
    // reading outside the vector.
    const kq_ttestframe &frame(size_t i) const { return presents->frames.at(i); }

    std::unique_ptr<kq_testzov> zov;
    std::unique_ptr<kq_zovdebuggerplaces> debugger;
    int counter = 0, current = 0;
    kq_tzov *game = nullptr, *other = nullptr, *alpha = nullptr;
};


TEST_F(kq_zovdebugger, rows_pad_the_first_two_columns_and_show_75_characters_from_the_offset)
{
    game->instructions[1].line = 12345678;  // a position of 10 characters
    game->instructions[3].line = 123456789; // and of 11
    game->source = kq_winbox_texteditornew();
    const std::string longline = "\tcounter = 2 // " + std::string(80, 'x');
    const std::string lines[] = {"d0 = 7", "breakpoint", "counter = 1", longline};
    for (const std::string &l : lines)
        kq_winbox_texteditorinsertline(game->source, l.c_str(), 0, -1, -1);
    game->instructions[4].docline = 4; // ret shares the last line
    // The position fills a column of 12 characters and the name one of 10. The ret row has nothing
    // after them, so it is 22 long: offset 21 leaves one space and offset 22 an empty row.
    const std::string mov2 = "3:123456789 mov       counter(0),int(2) ;" + longline;
    const struct {
        int index, first, result;
        std::string row;
    } cases[] = {
        {0, 0, 0, "0:10        casttoint int(7) ;d0 = 7"},
        {1, 0, 0, "1:12345678  breakpoint  ;breakpoint"},
        {2, 0, 0, "2:30        mov       counter(0),int(1) ;counter = 1"},
        {3, 0, 0, mov2.substr(0, 75)},
        {3, 30, 0, mov2.substr(30, 75)},
        {4, 0, 0, "4:50        ret       "},
        {4, 21, 0, " "},
        {4, 22, 0, ""},
        {5, 0, -1, "5:0         (out of code) "},
        {-1, 2, -1, ":0        (out of code) "},
    };
    for (const auto &c : cases) {
        char row[512];
        // The filler is not zero, so a row written without its terminator cannot pass by luck.
        std::memset(row, 'z', sizeof row);
        // An index outside the code gives -1 but still writes a row, with 0 as its line.
        EXPECT_EQ(kq_zov_debuggerrow(game, c.index, c.first, row), c.result) << c.index;
        EXPECT_EQ(row, c.row) << c.index << " from " << c.first;
    }
    kq_winbox_texteditorfree(game->source);
    // The class lives on until TearDown, so it must not keep a pointer to the freed document.
    game->source = nullptr;
}

TEST_F(kq_zovdebugger, register_lines_by_type)
{
    zov->reg(0, kq_zov_typeint).value.i = -42;
    zov->reg(0, kq_zov_typefloat).value.f = -1.25f;
    zov->reg(0, kq_zov_typelong).value.l = 0x7fff12345678abcdL;
    zov->var(counter).value.i = 2147483647;
    // Each register takes three lines, so index 5 = 3 * 1 + 2 is $a1. Variables follow the last
    // register, and an index outside both gives an empty line.
    const struct {
        int index;
        const char *line;
    } cases[] = {
        {0, "$d0=(int)-42"},
        {1, "$f0=(float)-1.25000"},
        {2, "$a0=(longvoid)0x7fff12345678abcd"},
        {5, "$a1=(longvoid)0x0000000000000000"},
        {3 * kq_zov_nbregister - 1, "$a127=(longvoid)0x0000000000000000"},
        {3 * kq_zov_nbregister, "counter=(int)2147483647"},
        {3 * kq_zov_nbregister + 1, ""},
        {-1, ""},
    };
    for (const auto &c : cases) {
        char line[512];
        std::memset(line, 'z', sizeof line);
        kq_zov_debuggerregister(c.index, line);
        EXPECT_STREQ(line, c.line) << c.index;
    }
}

TEST_F(kq_zovdebugger, a_break_opens_the_window_with_the_current_line_at_row_15)
{
    // Clicks are queued before the run, because execute() returns only after the window has been
    // answered.
    button(2, run);
    EXPECT_EQ(execute(), 0);
    ASSERT_EQ(kBreaks.size(), 1u);
    EXPECT_EQ(kBreaks[0].address, 2);
    // The break comes before instruction 2 runs, so neither mov has been done yet.
    EXPECT_EQ(kBreaks[0].counter, 0);
    EXPECT_EQ(zov->var(counter).value.i, 2);
    ASSERT_GT(kBreaks[0].endframe, kBreaks[0].firstframe);
    for (size_t i = kBreaks[0].firstframe; i < kBreaks[0].endframe; i++)
        EXPECT_EQ(highlightedrows(frame(i)), std::vector<int>{kq_zov_debuggerabove}) << i;
    EXPECT_EQ(capture.console.at(0), "Breakpoint detected, calling debugger.");
    char line[kq_winbox_consollinesize + 1];
    int colour = 0;
    kq_winbox_getconsolline(kq_winbox_consolnbline - 1, line, &colour);
    EXPECT_STREQ(line, "Breakpoint detected, calling debugger.");
    EXPECT_EQ(colour, 0xf800);
}

TEST_F(kq_zovdebugger, the_answers_of_the_buttons_the_menu_and_closing)
{
    const struct {
        const char *what;
        int ux; // a button, or -1 for Quit, -2 for the title menu's Close
        std::vector<int> breaks;
        int counter;
    } cases[] = {
        {"run", run, {2}, 2},
        {"trace into stops at the next instruction", traceinto, {2, 3}, 2},
        {"trace over a plain instruction as well", traceover, {2, 3}, 2},
        {"terminate ends the invocation", terminate, {2}, 0},
        {"quit runs", -1, {2}, 2},
        {"closing runs", -2, {2}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        kBreaks.clear();
        // The case before may have left 2 here; after terminate, 0 has to prove that no mov ran.
        zov->var(counter).value.i = 0;
        int n = 2;
        if (c.ux >= 0)
            n = button(n, c.ux);
        else if (c.ux == -1)
            n = menu(n, 2);
        else
            n = close(n, debugger->window);
        // Answers the second break, at 3, that the two trace buttons cause.
        button(n + 2, run);
        EXPECT_EQ(execute(), 0);
        std::vector<int> seen;
        for (const kq_tbreak &b : kBreaks)
            seen.push_back(b.address);
        EXPECT_EQ(seen, c.breaks);
        if (kBreaks.size() == 2) {
            EXPECT_EQ(kBreaks[1].counter, 1) << "one instruction ran";
            EXPECT_EQ(highlightedrows(frame(kBreaks[1].firstframe)), std::vector<int>{kq_zov_debuggerabove});
        }
        EXPECT_EQ(zov->var(counter).value.i, c.counter);
        EXPECT_EQ(kq_zov_getdebugstate(), 0);
        // The run button left for the next case is dropped.
        rescript();
    }
}

TEST_F(kq_zovdebugger, change_class_shows_the_chosen_class_and_the_next_break_the_running_one)
{
    // Sorted, "alpha" is the first row; unsorted it would be "game".
    int n = menu(2, 0);
    n = pick(n + 2, 0);
    n = button(n + 4, traceinto);
    button(n + 2, run);
    EXPECT_EQ(execute(), 0);
    ASSERT_EQ(kBreaks.size(), 2u);
    // One break is compared with itself: its first frame shows game and its last frame alpha,
    // which has no current line because it is not running.
    const kq_ttestframe &first = frame(kBreaks[0].firstframe);
    const kq_ttestframe &last = frame(kBreaks[0].endframe - 1);
    EXPECT_EQ(highlightedrows(first), std::vector<int>{kq_zov_debuggerabove});
    EXPECT_EQ(highlightedrows(last), std::vector<int>{});
    // Row 0 is outside both classes' code; row 20 (index 7) is past the
    // end of "game" and inside "alpha".
    EXPECT_TRUE(samerow(first, last, 0));
    // Row 15 holds instruction 2, so row 20 holds 2 + 5 = 7.
    EXPECT_FALSE(samerow(first, last, 20));
    EXPECT_EQ(kBreaks[1].address, 3);
    EXPECT_EQ(highlightedrows(frame(kBreaks[1].firstframe)), std::vector<int>{kq_zov_debuggerabove});
}

TEST_F(kq_zovdebugger, registers_memory_and_console_leave_d0_as_the_script_set_it)
{
    // Starts at 0 so that the check after the run can tell whether the console moved it.
    ptr_twinbox.consolfirstline = 0;
    zov->reg(1, kq_zov_typelong).value.l = 0x123456789aL;
    zov->reg(1, kq_zov_typefloat).value.f = 2.5f;
    // Each dialog is closed before the next button is clicked: the register list by picking a row,
    // the memory editor by its close box and the console by a click inside it.
    int n = button(2, registers);
    n = pick(n + 2, 0);
    n = button(n + 2, memory);
    n = closebox(n + 2, debugger->memory);
    n = button(n + 2, consol);
    click(n + 2, debugger->console.ox + 2 * 272 + 4, debugger->console.oy + 2 * 183 + 4);
    button(n + 6, run);
    EXPECT_EQ(execute(), 0);
    ASSERT_EQ(kBreaks.size(), 1u);
    // Open until the run button: no click of a dialog fell on the debugger.
    EXPECT_GE(kBreaks[0].endframe - kBreaks[0].firstframe, static_cast<size_t>(n + 6));
    EXPECT_EQ(ptr_twinbox.consolfirstline, kq_winbox_consolfirstshown) << "the console was shown";
    // The dialogs ran between the cast and these reads, and register 0 must still hold its 7 in
    // all three types.
    EXPECT_EQ(kq_zov_getvariabledresult(), 7);
    EXPECT_EQ(kq_zov_getvariablefresult(), 7.0f);
    EXPECT_EQ(kq_zov_getvariablelresult(), 7);
    EXPECT_EQ(zov->var(counter).value.i, 2);
    EXPECT_EQ(kq_winbox_getnbselect(), 0);
    // The register list as shown: the rows of a selector over these lines.
    const std::vector<kq_ttestframe> shown = presents->frames;
    // The list is checked by its picture: an ordinary selector is filled with the expected lines,
    // and its pixels are looked for in the frames of the break. Ten registers give 30 lines,
    // enough for the 336 / 12 = 28 rows compared.
    std::vector<std::string> lines;
    for (int r = 0; r < 10; r++) {
        lines.push_back("$d" + std::to_string(r) + "=(int)" + (r == 0 ? "7" : "0"));
        // The cast filled register 0 in all three types.
        const char *f[] = {"7.00000", "2.50000", "0.00000"};
        const char *a[] = {"0x0000000000000007", "0x000000123456789a", "0x0000000000000000"};
        lines.push_back("$f" + std::to_string(r) + "=(float)" + f[r < 2 ? r : 2]);
        lines.push_back("$a" + std::to_string(r) + "=(longvoid)" + a[r < 2 ? r : 2]);
    }
    for (const std::string &l : lines)
        kq_winbox_addselect(0, l.c_str(), 0);
    rescript();
    // Puts the pointer where the click on Registers left it, so that both pictures are drawn with
    // the same pointer position.
    host->pointer(0, debugger->window.ox + 2 * 220 + 4 * 9 + 4, debugger->window.oy + 2 * 214 + 4);
    pick(3, 0);
    EXPECT_EQ(kq_winbox_select("View registers", nullptr, nullptr, -1, -1, 0), 0);
    ASSERT_FALSE(presents->frames.empty());
    // Frame 0 comes before the pointer moves to the row, which pick() does at 2.
    const kq_ttestframe &want = presents->frames[0];
    const int x0 = debugger->selector.ox + 4, y0 = debugger->selector.oy + 16;
    auto samelist = [&](const kq_ttestframe &f) {
        for (int y = y0; y < y0 + 336; y++)
            for (int x = x0; x < x0 + 560; x++)
                if (f.pixels[static_cast<size_t>(y) * f.width + x] !=
                    want.pixels[static_cast<size_t>(y) * want.width + x])
                    return false;
        return true;
    };
    int seen = 0;
    for (size_t i = kBreaks[0].firstframe; i < kBreaks[0].endframe; i++)
        seen += samelist(shown[i]);
    // The list is open for only a part of the break, so one matching frame is enough.
    EXPECT_GT(seen, 0);
}

TEST_F(kq_zovdebugger, without_the_toolkit_the_answer_is_run_and_no_window_opens)
{
    kq_scratchbuffer_purge();
    // Uninstalling frees blocks that the count from SetUp includes, so that count is lowered by
    // the same amount. The scratch buffers are purged before both readings to keep them out of the
    // difference.
    const int installed = liveblocks();
    kq_winbox_uninstall();
    kq_scratchbuffer_purge();
    blocks -= installed - liveblocks();
    EXPECT_EQ(execute(), 0);
    ASSERT_EQ(kBreaks.size(), 1u);
    // The debugger was called but drew nothing, and the final counter of 2 shows that its answer
    // let the script run on.
    EXPECT_EQ(kBreaks[0].endframe, kBreaks[0].firstframe);
    EXPECT_EQ(host->framesbegun, 0);
    EXPECT_EQ(capture.console, std::vector<std::string>{"Breakpoint detected, calling debugger."});
    EXPECT_EQ(zov->var(counter).value.i, 2);
}

} // namespace
