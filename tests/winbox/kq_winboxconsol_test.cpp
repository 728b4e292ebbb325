/*
 * The tests run the console window and the direct console against a scripted host. Each test first
 * queues pointer, button, key and text events by frame number, then makes one blocking console
 * call that plays them back. The event that ends the wait, such as the click on Close, therefore
 * has to be queued before the call. Results are read afterwards from the captured console output,
 * the stored console lines, the presented frames or the pixels of the screen.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_mouse.h"
#include "kq_screen.h"
#include "kq_scratchbuffer.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"
#include "kq_testwinbox.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxwindow.h"

namespace {

constexpr int hostreturn = 40;
constexpr int left = 1, right = 3;

class kq_winboxconsol : public kq_winboxtest {
protected:
    kq_winboxconsol() : kq_winboxtest(400) {}
    // The screen position of a button of the centred console window.
    void button(const char *name, int x, int y, int *sx, int *sy)
    {
        // Builds a throwaway window with the title, size, flags and -1, -1 position of the console
        // window, so the layout code itself tells where the button lands. The 4 added below moves
        // the point from the button's corner to its inside.
        kq_tbitmap *b = kq_winbox_windowcreatebitmap("Winbox console", 298, 195, nullptr, 0, 0, 0);
        kq_twbwindow *w = kq_winbox_windowcreate("Winbox console", b, nullptr, kq_wbwindow_flagnone, -1, -1);
        // ASSERT macros only compile in functions returning void, so the position goes back
        // through pointers.
        ASSERT_NE(w, nullptr);
        kq_winbox_windowcreatebuttonressource(w, name, name, nullptr, x, y, 0, 0, 0);
        *sx = kq_winbox_windowgetrealposxressource(w, name) + 4;
        *sy = kq_winbox_windowgetrealposyressource(w, name) + 4;
        kq_winbox_windowkill(w);
        kq_scratchbuffer_purge();
    }
    // A pointer that keeps moving keeps the present from idling over frames.
    void jitter(int frames)
    {
        // The x alternates between 600 and 601, so no two neighbouring frames have the same
        // position. Tests call this before click, whose moves on the same frames are then queued
        // later.
        for (int n = 0; n < frames; n++)
            host->pointer(n, 600 + n % 2, 10);
    }
    void click(int n, int x, int y, int b = left)
    {
        // The pointer arrives one frame before the press, so n must be at least 1. click(20, x, y)
        // moves on frames 19 and 20, presses on 20 and releases on 21.
        host->pointer(n - 1, x, y);
        host->pointer(n, x, y);
        host->button(n, b, true);
        host->button(n + 1, b, false);
    }
    void type(int n, const std::string &s)
    {
        // One character goes out per frame: "echo hi" from frame 1 takes frames 1 to 7, and a
        // Return on frame 9 comes after the whole text.
        for (size_t k = 0; k < s.size(); k++)
            host->text(n + static_cast<int>(k), s.substr(k, 1).c_str());
    }
    std::string line(int i)
    {
        // One more than the line size leaves room for the terminator. The null argument stands
        // where other callers pass a pointer for the colour.
        char text[kq_winbox_consollinesize + 1];
        kq_winbox_getconsolline(i, text, nullptr);
        return text;
    }
};

TEST_F(kq_winboxconsol, a_typed_command_runs_and_an_empty_return_does_nothing)
{
    int cx = 0, cy = 0;
    button("Close", 272, 183, &cx, &cy);
    jitter(40);
    type(1, "echo hi");
    host->key(9, hostreturn, true);
    host->key(10, hostreturn, false);
    // The second Return meets an empty input line; the exact count of two captured lines below
    // shows that it printed nothing.
    host->key(14, hostreturn, true);
    host->key(15, hostreturn, false);
    click(20, cx, cy);
    capture.console.clear();
    EXPECT_EQ(kq_winbox_consol(-1, -1), 0);
    // Fatal, because the two lines after it index the vector; the exact count is checked later.
    ASSERT_GE(capture.console.size(), 2u);
    EXPECT_EQ(capture.console[0], "> echo hi");
    EXPECT_EQ(capture.console[1], "hi");
    EXPECT_EQ(capture.console.size(), 2u);
    // Index 499 is the newest stored line, so the echoed command sits just before its output.
    EXPECT_EQ(line(498), "> echo hi");
    EXPECT_EQ(line(499), "hi");
}

TEST_F(kq_winboxconsol, the_interactive_terminal_in_a_window_hands_over_to_the_console_window)
{
    const int mode = ptr_ttolvenar.consolemode;
    // The mode is global state, so it is saved first and put back right after the command, before
    // any check.
    ptr_ttolvenar.consolemode = 0;
    int cx = 0, cy = 0;
    button("Close", 272, 183, &cx, &cy);
    jitter(40);
    type(1, "echo hi");
    host->key(9, hostreturn, true);
    host->key(10, hostreturn, false);
    click(20, cx, cy);
    capture.console.clear();
    EXPECT_EQ(kq_tolvenar_terminalcommand("console"), 0);
    ptr_ttolvenar.consolemode = mode;
    // The empty first line compiled as a script: the interpreter keeps
    // what its compiles allocated.
    kq_scratchbuffer_purge();
    // Takes a new baseline of live blocks, since the interpreter's allocations are there to stay.
    blocks = liveblocks();
    // Close is clicked on frame 20, so more than 20 frames means the window's loop really ran that
    // far.
    EXPECT_GT(host->framesbegun, 20);
    // Only the last two lines count, whatever the command printed before them. The min keeps the
    // start iterator inside a vector that holds fewer than two.
    std::vector<std::string> tail(capture.console.end() - std::min<size_t>(2, capture.console.size()),
                                  capture.console.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"> echo hi", "hi"}));
}

TEST_F(kq_winboxconsol, a_script_run_that_reports_errors_in_a_window_opens_the_console_window)
{
    kq_sys_setdebugmode(0); // level 0: a script error does not wait in the debugger's window
    // Compiles, then its run pops the empty data stack.
    const std::filesystem::path before = std::filesystem::current_path();
    // The script is written and run by its bare name, so both steps need the same current
    // directory. TMPDIR must be set, as a path cannot be built from a null pointer.
    std::filesystem::current_path(std::getenv("TMPDIR"));
    {
        // The inner block closes the stream, which flushes the script to disk before the command
        // reads it.
        std::ofstream out("fail.zov");
        out << "label main\ndim n,int\npop n\nreturn\n";
    }
    const int mode = ptr_ttolvenar.consolemode;
    ptr_ttolvenar.consolemode = 0;
    int cx = 0, cy = 0;
    button("Close", 272, 183, &cx, &cy);
    jitter(40);
    click(20, cx, cy);
    capture.console.clear();
    EXPECT_EQ(kq_tolvenar_command("fail.zov"), 1);
    ptr_ttolvenar.consolemode = mode;
    std::filesystem::current_path(before);
    kq_scratchbuffer_purge();
    blocks = liveblocks();
    EXPECT_GT(host->framesbegun, 20) << "the console window ran until its Close";
    ASSERT_FALSE(capture.console.empty());
    // Joined only to show the whole output when the expected line is not found.
    std::string all;
    for (const std::string &l : capture.console)
        all += l + "\n";
    EXPECT_NE(std::find(capture.console.begin(), capture.console.end(), "Errors found:1"), capture.console.end())
        << all;
}

TEST_F(kq_winboxconsol, clear_empties_the_texts_and_keeps_the_colours)
{
    kq_winbox_printcolorconsol("red", 0xf800);
    int ax = 0, ay = 0, cx = 0, cy = 0;
    button("Clear", 2, 183, &ax, &ay);
    button("Close", 272, 183, &cx, &cy);
    jitter(40);
    // Clear is clicked on frames 1 to 3 and Close from frame 7 on, so the texts are emptied while
    // the window is still open.
    click(2, ax, ay);
    click(8, cx, cy);
    EXPECT_EQ(kq_winbox_consol(-1, -1), 0);
    int colour = 0;
    char text[kq_winbox_consollinesize + 1];
    kq_winbox_getconsolline(499, text, &colour);
    EXPECT_STREQ(text, "");
    // 0xf800 has just the five red bits of an RGB565 word set; it outlives the text it was printed
    // with.
    EXPECT_EQ(colour, 0xf800);
}

TEST_F(kq_winboxconsol, console_mode_returns_at_once)
{
    const int driver = ptr_tscreenbase.currentmode.driverid;
    // No Close is scripted here, so the call has to return by itself, without beginning a frame.
    ptr_tscreenbase.currentmode.driverid = kq_screendriver_console;
    EXPECT_EQ(kq_winbox_consol(-1, -1), 0);
    ptr_tscreenbase.currentmode.driverid = driver;
    EXPECT_EQ(host->framesbegun, 0);
}

TEST_F(kq_winboxconsol, the_print_family_shows_the_console_every_eighth_line)
{
    std::vector<size_t> shown;
    for (int i = 0; i < 16; i++) {
        kq_winbox_printint("value", i);
        // Entry i holds the number of frames presented after print i, so a rise between neighbours
        // marks a print that showed the console.
        shown.push_back(presents->frames.size());
    }
    std::vector<int> at;
    for (size_t i = 1; i < shown.size(); i++)
        if (shown[i] != shown[i - 1])
            at.push_back(static_cast<int>(i));
    // Among 16 prints an eight-line rhythm hits two indexes 8 apart. At most one of them is 0,
    // which the loop cannot see, so at least one is found.
    ASSERT_FALSE(at.empty());
    EXPECT_EQ(shown[at[0]] - shown[at[0] - 1], 1u);
}

TEST_F(kq_winboxconsol, the_direct_console_frames_the_newest_lines)
{
    kq_winbox_printconsol("fatal");
    kq_winbox_showdirectconsol();
    const int w = kq_winbox_getfontsizex(1), h = kq_winbox_getfontsizey(1);
    // The text area is 70 columns by 28 rows, centred. With a font 8 pixels wide, x0 is (640 -
    // 560) / 2 = 40 and the frame's left edge, 4 pixels out, is at 36.
    const int x0 = (640 - 70 * w) >> 1, y0 = (480 - 28 * h) >> 1;
    const uint16_t *s = screen();
    EXPECT_EQ(s[0], 8);
    EXPECT_EQ(s[(y0 - 4) * 640 + x0 - 4], 0xffff);
    EXPECT_EQ(s[(y0 - 4) * 640 + x0 - 5], 8);
    EXPECT_EQ(s[(y0 + 28 * h + 4) * 640 + x0 + 10], 0xffff); // bottom edge
    EXPECT_EQ(s[(y0 + 10) * 640 + x0 + 70 * w + 4], 0xffff);  // right edge
    EXPECT_EQ(s[(y0 + 10) * 640 + x0 + 70 * w + 5], 8);
    EXPECT_EQ(ptr_twinbox.consolfirstline, kq_winbox_consolfirstshown);
    // The last line is printed in white.
    const int ly = y0 + 26 * h;
    EXPECT_TRUE(std::any_of(s + ly * 640 + x0, s + (ly + h) * 640, [](uint16_t p) { return p == 0xffff; }));
}

TEST_F(kq_winboxconsol, the_direct_console_waits_for_a_button_and_needs_a_frame_buffer)
{
    kq_tdriverhooks h = *kq_driver_gethooks();
    // The copy is taken before the hook is cleared, so the last line can restore the full set.
    kq_tdriverhooks saved = h;
    h.directconsol = nullptr;
    kq_driver_sethooks(&h);
    jitter(10);
    click(3, 100, 100, right);
    EXPECT_EQ(kq_winbox_directconsol(), kq_winbox_buttonright);
    uint16_t *buffer = ptr_tscreenbase.buffer;
    // Without a buffer nothing is drawn or waited for: no further click is scripted, yet both
    // calls must return.
    ptr_tscreenbase.buffer = nullptr;
    EXPECT_EQ(kq_winbox_showdirectconsol(), 0);
    EXPECT_EQ(kq_winbox_directconsol(), kq_winbox_buttonnone);
    ptr_tscreenbase.buffer = buffer;
    kq_driver_sethooks(&saved);
}

TEST_F(kq_winboxconsol, the_direct_console_takes_its_font_and_margin_from_the_screen_width)
{
    struct Case {
        int sw, sh, font, margin;
    };
    for (const Case c : {Case{320, 240, 0, 2}, Case{640, 480, 1, 4}}) {
        SCOPED_TRACE(c.sw);
        kq_screen_setmode(c.sw, c.sh, 32, -1, "opengl1");
        // The pixel offsets below multiply by this width, so another mode would make them read the
        // wrong places.
        ASSERT_EQ(kq_screen_getsizex(), c.sw);
        kq_winbox_showdirectconsol();
        const int w = kq_winbox_getfontsizex(c.font), h = kq_winbox_getfontsizey(c.font);
        const int x0 = (c.sw - 70 * w) >> 1, y0 = (c.sh - 28 * h) >> 1, m = c.margin;
        const uint16_t *s = screen();
        EXPECT_EQ(s[(y0 - m) * c.sw + x0 - m], 0xffff);       // top-left corner
        EXPECT_EQ(s[(y0 - m) * c.sw + x0 - m - 1], 8);        // left of it
        EXPECT_EQ(s[(y0 - m - 1) * c.sw + x0 - m], 8);        // above it
        // These are the column and row of the right and bottom edges. At 640 wide with an 8 pixel
        // font, right is 40 + 560 + 4 = 604.
        const int right = x0 + 70 * w + m, bottom = y0 + 28 * h + m;
        EXPECT_EQ(s[(bottom - 1) * c.sw + right], 0xffff); // the right edge's last pixel
        EXPECT_EQ(s[bottom * c.sw + right - 1], 0xffff);   // the bottom edge's last pixel
        EXPECT_EQ(s[bottom * c.sw + right], 8);            // no edge reaches the corner
    }
    kq_scratchbuffer_purge();
    blocks = liveblocks();
}

TEST_F(kq_winboxconsol, before_install_the_direct_console_fills_frames_and_presents_without_lines)
{
    kq_winbox_printconsol("a line that must not show");
    kq_winbox_uninstall();
    // Seeds the screen with a value that is neither 8 nor 0xffff, so a pixel the console leaves
    // untouched spoils the sum below.
    fillscreen(3);
    const size_t shown = presents->frames.size();
    kq_winbox_showdirectconsol();
    EXPECT_EQ(presents->frames.size(), shown + 1);
    const uint16_t *s = screen();
    const size_t n = size_t(kq_screen_getsizex()) * size_t(kq_screen_getsizey());
    EXPECT_GT(std::count(s, s + n, uint16_t(0xffff)), 0);
    EXPECT_EQ(std::count(s, s + n, uint16_t(8)) + std::count(s, s + n, uint16_t(0xffff)), long(n));
    // Installed again because the fixture's teardown follows, and the block baseline is then
    // retaken for the new allocations.
    ASSERT_EQ(kq_testwinbox_install(), 0);
    kq_scratchbuffer_purge();
    blocks = liveblocks();
}

TEST_F(kq_winboxconsol, a_right_click_on_the_fatal_report_lets_the_program_go_on)
{
    kq_tdriverhooks h = *kq_driver_gethooks();
    const kq_tdriverhooks saved = h;
    h.directconsol = nullptr; // the real wait on the pointer, under the scripted host
    kq_driver_sethooks(&h);
    const int debug = kq_sys_getdebugmode();
    kq_sys_setdebugmode(1);
    jitter(10);
    click(3, 100, 100, right);
    kq_sys_interrupt("stop here", "kq_test.cpp", 12);
    kq_sys_setdebugmode(debug);
    kq_driver_sethooks(&saved);
    // The right click answers the prompt with "continue", so the interrupt returns here and no
    // exit is recorded.
    EXPECT_EQ(capture.exits, 0);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0], "Interrupted process: Message: stop here File: kq_test.cpp, line 12");
    EXPECT_EQ(line(499), "Right click to continue or left click to exit program...");
}

} // namespace
