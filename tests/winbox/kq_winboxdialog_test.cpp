/*
 * Runs the toolkit's dialogs against scripted input and checks their results, console lines and
 * pixels. A dialog runs its own frames until it is answered, so a test first schedules pointer,
 * button and key events by frame number and calls the dialog afterwards. The helpers for presses
 * and typing take the frame to start at and return the next free one, which lets a script be built
 * by nesting their calls. Where to click comes from a probe window opened with the same client
 * units. Picture checks compare the last frame presented, so two runs must end with the pointer on
 * the same spot to be comparable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_lowmem.h"
#include "kq_mouse.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_testfixtures.h"
#include "kq_testwinbox.h"
#include "kq_winbox.h"
#include "kq_winboxdialog.h"
#include "kq_winboxprint.h"
#include "kq_winboxselect.h"
#include "kq_winboxwindow.h"

namespace {

constexpr int hostreturn = 40, hostbackspace = 42;
constexpr int left = 1;
constexpr int at = 40; // where the dialogs are opened

// Where a dialog's window and client lie on the screen.
struct kq_tplace {
    int wx, wy; // the frame's top-left corner
    int ox, oy; // the client's
    int fw, fh; // the frame's size
};

class kq_winboxdialog : public kq_winboxtest {
protected:
    kq_winboxdialog() : kq_winboxtest(1000) {}
    void SetUp() override
    {
        // The base set-up has to come first, since settling already uses the toolkit's skins.
        kq_winboxtest::SetUp();
        settle();
    }
    // The title menu's skins are unpacked at their first blit and kept:
    // unpacked before the heap is counted.
    void settle()
    {
        kq_bitmap_decrunch(ptr_twinbox.mainmenu);
        kq_bitmap_decrunch(ptr_twinbox.submenuselect);
        // Purged before the count, so that scratch blocks do not end up in the baseline.
        kq_scratchbuffer_purge();
        blocks = liveblocks();
    }
    // A throwaway window of the same client units tells where a dialog lies.
    kq_tplace place(int sizex, int sizey, int x = at, int y = at)
    {
        // Sizes are in units, positions in pixels. A position of -1, -1 centres the window, which
        // is why the result is read back from the window and not taken from x and y.
        kq_tbitmap *b = kq_winbox_windowcreatebitmap("Probe", sizex, sizey, nullptr, 0, 0, 0);
        kq_twbwindow *w = kq_winbox_windowcreate("Probe", b, nullptr, kq_wbwindow_flagnone, x, y);
        // A fatal assertion needs a function returning void, so the failure is recorded here and
        // an all-zero place is returned.
        EXPECT_NE(w, nullptr);
        if (w == nullptr)
            return {};
        // The client starts one border in and one title bar down. The frame adds a border on both
        // sides, but the head above and the foot below.
        const kq_tplace p{w->posx,
                          w->posy,
                          w->posx + w->bordersize,
                          w->posy + w->headsize,
                          w->clientsizex + 2 * w->bordersize,
                          w->headsize + w->clientsizey + w->footsize};
        kq_winbox_windowkill(w);
        kq_scratchbuffer_purge();
        return p;
    }
    void click(int n, int x, int y)
    {
        // The pointer arrives one frame ahead of the button, so it already rests on the target
        // when the press is read. This makes 1 the smallest usable n.
        host->pointer(n - 1, x, y);
        host->button(n, left, true);
        host->button(n + 1, left, false);
    }
    // A click on the control placed at (ux, uy) units; the next free frame.
    int press(int n, const kq_tplace &p, int ux, int uy)
    {
        // A unit is two pixels, and four more pixels reach into the control: units (2, 60) become
        // the client's (8, 124).
        click(n, p.ox + 2 * ux + 4, p.oy + 2 * uy + 4);
        // The click takes frames n - 1 to n + 1. The next one moves its pointer a frame early, at
        // n + 2, so it may start at n + 3.
        return n + 3;
    }
    // The flag editor's text buttons overlap their neighbours: a click in
    // the middle of the part that is button k's alone.
    int pressflagbutton(int n, const kq_tplace &p, int k);
    // The close box at the title bar's right end.
    int closebox(int n, const kq_tplace &p)
    {
        click(n, p.wx + p.fw - 3, p.wy + 3);
        return n + 3;
    }
    // "Close" from the title menu (its fifth row).
    int close(int n, const kq_tplace &p)
    {
        const int mx = p.wx + 5, my = p.wy + 3;
        // The first click opens the menu and the second picks the row. The second pointer move
        // shares frame n + 1 with the first release, and its own release falls on n + 3, so n + 5
        // is free for another click.
        click(n, mx, my);
        // Four font heights skip the first four rows, and one more pixel lands inside the fifth.
        click(n + 2, mx + 20, my + 10 + 4 * kq_winbox_getfontsizey(2) + 1);
        return n + 5;
    }
    // Into an input just clicked at frame n - 3: backspaces, the text, Return.
    int type(int n, int backspaces, const std::string &text)
    {
        // Steps back to the frame in which the click is released, as no further pointer move is
        // needed. After press(1, ...) returned 4, the first key goes to frame 2; two backspaces,
        // "7" and Return then fill frames 2 to 5, and 7 is returned.
        n -= 2;
        for (int k = 0; k < backspaces; k++)
            host->key(n++, hostbackspace, true);
        for (char c : text)
            host->text(n++, std::string(1, c).c_str());
        host->key(n++, hostreturn, true);
        // One frame is left between Return and the next press, for that press's pointer move.
        return n + 1;
    }
    // The last frame presented: the dialog's answer held down on its button.
    std::vector<uint16_t> lastframe()
    {
        // With nothing presented the result is empty, so callers compare sizes before they index
        // into it.
        return presents->frames.empty() ? std::vector<uint16_t>{} : presents->frames.back().pixels;
    }
};

// Units of the editors' controls.
struct kq_tunits {
    int x, y;
};
constexpr kq_tunits intvalue{2, 2}, floatvalue{2, 1}, intok{3, 14}, intcancel{106, 14};
constexpr kq_tunits textname{2, 2}, textok{2, 14}, textcancel{234, 14};
// The text is kept for its length, from which the button's width is worked out; x is in units.
struct kq_tflagbutton {
    const char *text;
    int x;
};
constexpr kq_tflagbutton flagbuttons[] = {{"Ok", 1}, {"None", 22}, {"All", 45}, {"Invert", 64}, {"Cancel", 100}};
// These index flagbuttons, so both lists must keep the same order.
enum { flagok, flagnone, flagall, flaginvert, flagcancel };

// Takes the button's span in pixels, cuts away what the left and right neighbours cover and clicks
// the middle of the rest. For "Ok" the span starts at 2 and ends at 43 at the latest, because
// "None" starts at 44. The first and last buttons have a neighbour on one side and are cut there
// alone.
int kq_winboxdialog::pressflagbutton(int n, const kq_tplace &p, int k)
{
    auto start = [](int i) { return 2 * flagbuttons[i].x; };
    auto end = [&start](int i) {
        return start(i) + kq_winbox_picturesizex(ptr_twinbox.button) +
               8 * static_cast<int>(std::strlen(flagbuttons[i].text)) + 3;
    };
    const int from = k > 0 ? std::max(start(k), end(k - 1) + 1) : start(k);
    const int to = k + 1 < static_cast<int>(std::size(flagbuttons)) ? std::min(end(k), start(k + 1) - 1) : end(k);
    click(n, p.ox + (from + to) / 2, p.oy + 2 * 89 + 4);
    return n + 3;
}

// Box n stands for bit n, four to a row, 32 units apart across and 10 down. Box 31 lies in column
// 3 of row 7, at units (98, 72).
kq_tunits flagbox(int n)
{
    return {2 + 32 * (n % 4), 2 + 10 * (n / 4)};
}

// Over a patterned screen, the last frame of a dialog (held on its answer,
// or pressed on the close box) differs from the pattern exactly over its
// window as far as the screen shows it, the pointer's neighbourhood aside.
TEST_F(kq_winboxdialog, each_dialog_covers_its_window_of_the_given_units)
{
    int v = 0;
    float f = 0;
    char text[kq_winbox_textmax] = "";
    struct {
        const char *name;
        int sizex, sizey, x, y; // the window
        kq_tunits answer;       // (-1, -1): the close box
        std::function<void()> run;
    } cases[] = {
        {"request", 286, 72, at, at, {2, 60}, [] { kq_winbox_request("?", at, at); }},
        {"modify", 136, 26, at, at, intok, [&] { kq_winbox_modify("", &v, 0, 9, at, at); }},
        {"floatmodify", 136, 26, at, at, intok, [&] { kq_winbox_floatmodify("", &f, 0, 1, at, at); }},
        {"stringmodify", 264, 26, at, at, textok, [&] { kq_winbox_stringmodify("", text, at, at); }},
        {"passwordmodify", 264, 26, at, at, textok, [&] { kq_winbox_passwordmodify("", text, at, at); }},
        {"idmodify", 130, 101, at, at, {1, 89}, [&] { kq_winbox_idmodify("", &v, at, at); }},
        {"system", 256, 231, -1, -1, {2, 219}, [] { kq_winbox_system(); }},
        {"memoryedit", 298, 187, -1, -1, {-1, -1}, [] { kq_winbox_memoryedit(nullptr); }},
    };
    for (const auto &c : cases) {
        // The probe is opened and closed before the pattern is drawn, so it cannot disturb the
        // picture compared against.
        const kq_tplace p = place(c.sizex, c.sizey, c.x, c.y);
        fillscreen(7);
        const std::vector<uint16_t> pattern = screencopy();
        const bool closes = c.answer.x < 0;
        if (closes)
            closebox(1, p);
        else
            press(1, p, c.answer.x, c.answer.y);
        // Repeats the positions used by press and closebox; a change there has to be made here
        // too, or the mask below misses the pointer.
        const int px = closes ? p.wx + p.fw - 3 : p.ox + 2 * c.answer.x + 4;
        const int py = closes ? p.wy + 3 : p.oy + 2 * c.answer.y + 4;
        c.run();
        const std::vector<uint16_t> shown = lastframe();
        // The loops index both pictures with the same i, so unequal sizes have to stop the test.
        ASSERT_EQ(shown.size(), pattern.size()) << c.name;
        // The bounds start inside out. If no pixel differs they stay so, and the comparison fails
        // instead of accepting an empty area.
        int x0 = kq_testwinbox_width, y0 = kq_testwinbox_height, x1 = -1, y1 = -1;
        for (int y = 0; y < kq_testwinbox_height; y++)
            for (int x = 0; x < kq_testwinbox_width; x++) {
                const size_t i = static_cast<size_t>(y) * kq_testwinbox_width + x;
                // Masks 48 by 48 pixels around the pointer, which may be drawn beyond the window's
                // edge. The edges are still found from the pixels farther along them.
                const bool pointer = x >= px - 16 && x < px + 32 && y >= py - 16 && y < py + 32;
                if (shown[i] != pattern[i] && !pointer) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
            }
        // Cut to the screen, since changes outside it cannot be seen. The right and bottom ends
        // are exclusive, hence the + 1 on the bounds found.
        const std::vector<int> window{std::max(p.wx, 0), std::max(p.wy, 0), std::min(p.wx + p.fw, kq_testwinbox_width),
                                      std::min(p.wy + p.fh, kq_testwinbox_height)};
        EXPECT_EQ(std::vector<int>({x0, y0, x1 + 1, y1 + 1}), window) << c.name;
    }
}

TEST_F(kq_winboxdialog, a_request_in_console_mode_answers_ok_without_a_window)
{
    const int driver = ptr_tscreenbase.currentmode.driverid;
    ptr_tscreenbase.currentmode.driverid = kq_screendriver_console;
    EXPECT_EQ(kq_winbox_request("Delete it?", at, at), 0);
    // Put back before the checks, so that a failing one leaves the driver as it was.
    ptr_tscreenbase.currentmode.driverid = driver;
    EXPECT_EQ(capture.console, (std::vector<std::string>{"Delete it?", "Ok."}));
    EXPECT_EQ(host->framesbegun, 0);
    EXPECT_TRUE(presents->frames.empty());
}

TEST_F(kq_winboxdialog, only_the_request_buttons_answer_it)
{
    const kq_tplace p = place(286, 72);
    struct {
        kq_tunits button;
        bool closefirst;
        int result;
        const char *said;
    } cases[] = {{{256, 60}, true, -1, "Cancel."}, {{2, 60}, true, 0, "Ok."}, {{2, 60}, false, 0, "Ok."}};
    // Where closefirst is set, the window is closed from its menu and the button pressed
    // afterwards. The result must come from the button, so the request has to survive the close
    // and be found at the same place.
    for (const auto &c : cases) {
        capture.console.clear();
        // Cleared so that the value checked after the call is known to come from the request.
        ptr_twinbox.consolfirstline = 0;
        int n = 1;
        if (c.closefirst)
            n = close(n, p);
        press(n, p, c.button.x, c.button.y);
        EXPECT_EQ(kq_winbox_request("Overwrite the file?", at, at), c.result) << c.said;
        EXPECT_EQ(capture.console, (std::vector<std::string>{"", "Overwrite the file?", c.said}));
        EXPECT_EQ(ptr_twinbox.consolfirstline, kq_winbox_requesttail);
    }
}

TEST_F(kq_winboxdialog, the_request_shows_the_last_eight_console_lines_in_their_colours)
{
    // Held on "Ok", the frames differ only where the box shows the coloured
    // line, two above the question.
    const kq_tplace p = place(286, 72);
    std::vector<uint16_t> frames[2];
    for (int colour : {0x0000, 0xf800}) {
        kq_winbox_printcolorconsol("last but two", colour);
        press(1, p, 2, 60);
        EXPECT_EQ(kq_winbox_request("Go?", at, at), 0);
        // The comparison picks the slot: 0 for black, 1 for the red 0xf800.
        frames[colour != 0] = lastframe();
        // Empties the console so that the second run shows the same lines as the first, apart from
        // the colour.
        kq_winbox_clearconsol();
    }
    ASSERT_EQ(frames[0].size(), frames[1].size());
    const int h = kq_winbox_getfontsizey(1);
    const int top = p.oy + 4 + 3 + 5 * h, bottom = top + h; // line 497 of the box
    for (size_t i = 0; i < frames[0].size(); i++) {
        const int y = static_cast<int>(i) / kq_testwinbox_width;
        if (frames[0][i] != frames[1][i]) {
            ASSERT_TRUE(y >= top && y < bottom) << "pixel " << i;
        }
    }
    // The loop above also passes when nothing differs, so the colour's effect is asserted
    // separately.
    EXPECT_NE(frames[0], frames[1]);
}

TEST_F(kq_winboxdialog, the_value_editors_answer_as_scripted)
{
    const kq_tplace ip = place(136, 26), tp = place(264, 26), fp = place(130, 101);
    struct kq_tcase {
        const char *name;
        // Returns the next free frame, from which the length of the script is checked later.
        std::function<int()> script; // schedules the frames
        std::function<std::string()> run;
        std::string expected;
    };
    // The runners share these variables and set them anew on each call, so no case depends on the
    // one before.
    int i = 0;
    float f = 0;
    char text[kq_winbox_textmax] = "";
    auto ints = [&](int start, int min, int max) {
        i = start;
        kq_winbox_modify("Int", &i, min, max, at, at);
        return std::to_string(i);
    };
    auto floats = [&](float start) {
        f = start;
        kq_winbox_floatmodify("Float", &f, 0.0f, 1.0f, at, at);
        return std::to_string(f);
    };
    auto strings = [&](const char *start) {
        std::strcpy(text, start);
        EXPECT_EQ(kq_winbox_stringmodify("Name", text, at, at), 0);
        return std::string(text);
    };
    auto flags = [&](int start) {
        i = start;
        kq_winbox_idmodify("Flags", &i, at, at);
        // Printed as unsigned, so a set bit 31 does not turn the text negative.
        return std::to_string(static_cast<unsigned>(i));
    };
    // Typed text goes to the end of what the input holds: 42 with no backspace and "9" becomes
    // 429, which Ok clamps to 99, while two backspaces and "7" leave 7. In the flag cases 5
    // inverted is 0xFFFFFFFA, or 4294967290.
    const kq_tcase cases[] = {
        {"int Ok clamps to max",
         [&] { return press(type(press(1, ip, intvalue.x, intvalue.y), 0, "9"), ip, intok.x, intok.y); },
         [&] { return ints(42, -5, 99); }, "99"},
        {"int Cancel restores and ends",
         [&] { return press(type(press(1, ip, intvalue.x, intvalue.y), 2, "7"), ip, intcancel.x, intcancel.y); },
         [&] { return ints(42, 0, 99); }, "42"},
        {"int closing keeps the edit", [&] { return close(type(press(1, ip, intvalue.x, intvalue.y), 2, "7"), ip); },
         [&] { return ints(42, 0, 99); }, "7"},
        {"float typed 2.5 clamps to 1",
         [&] { return press(type(press(1, ip, floatvalue.x, floatvalue.y), 7, "2.5"), ip, intok.x, intok.y); },
         [&] { return floats(0.5f); }, "1.000000"},
        {"float Cancel gives the opening value",
         [&] { return press(type(press(1, ip, floatvalue.x, floatvalue.y), 7, "0.25"), ip, intcancel.x, intcancel.y); },
         [&] { return floats(0.5f); }, "0.500000"},
        {"float closing keeps the clamped edit",
         [&] { return close(type(press(1, ip, floatvalue.x, floatvalue.y), 7, "-3"), ip); },
         [&] { return floats(0.5f); }, "0.000000"},
        {"text Ok keeps the edit",
         [&] { return press(type(press(1, tp, textname.x, textname.y), 1, "xy"), tp, textok.x, textok.y); },
         [&] { return strings("abc"); }, "abxy"},
        {"text Cancel puts the text back and a following Ok returns it",
         [&] {
             const int n = press(type(press(1, tp, textname.x, textname.y), 3, "new"), tp, textcancel.x, textcancel.y);
             // Cancel does not end the text editor, so a second press is needed to leave it.
             return press(n, tp, textok.x, textok.y);
         },
         [&] { return strings("old"); }, "old"},
        {"text closing keeps the edit", [&] { return close(type(press(1, tp, textname.x, textname.y), 0, "!"), tp); },
         [&] { return strings("abc"); }, "abc!"},
        {"flags 5 inverted", [&] { return pressflagbutton(pressflagbutton(1, fp, flaginvert), fp, flagok); },
         [&] { return flags(5); }, "4294967290"},
        {"flags None", [&] { return pressflagbutton(pressflagbutton(1, fp, flagnone), fp, flagok); },
         [&] { return flags(0x1234); }, "0"},
        {"flags All", [&] { return pressflagbutton(pressflagbutton(1, fp, flagall), fp, flagok); },
         [&] { return flags(0x1234); }, "4294967295"},
        {"flag boxes are the bits",
         [&] {
             // Starting from 1, box 0 clears its bit and boxes 3, 30 and 31 set theirs, which
             // gives 0xC0000008.
             int n = 1;
             for (int b : {0, 3, 30, 31})
                 n = press(n, fp, flagbox(b).x, flagbox(b).y);
             return pressflagbutton(n, fp, flagok);
         },
         [&] { return flags(1); }, std::to_string(0xC0000008u)},
        {"flags Cancel restores and stays",
         [&] {
             // Box 1 turns 5 into 7, Cancel brings back 5 and box 4 adds 16, so 21 is expected.
             // Without the restore it would be 23, and 5 if Cancel closed the window.
             int n = press(1, fp, flagbox(1).x, flagbox(1).y);
             n = pressflagbutton(n, fp, flagcancel);
             n = press(n, fp, flagbox(4).x, flagbox(4).y);
             return pressflagbutton(n, fp, flagok);
         },
         [&] { return flags(5); }, "21"},
        {"flags closing keeps the edit", [&] { return close(press(1, fp, flagbox(1).x, flagbox(1).y), fp); },
         [&] { return flags(5); }, "7"},
    };
    for (const kq_tcase &c : cases) {
        // The frame counter runs on from case to case, so each one is measured against its own
        // start.
        const int begun = host->framesbegun;
        const int last = c.script();
        EXPECT_EQ(c.run(), c.expected) << c.name;
        // Its last press read: a dialog that ended early leaves it unread.
        EXPECT_GE(host->framesbegun - begun, last - 2) << c.name << ": ended before the script";
        // A few idle frames drain what the script left unread.
        for (int k = 0; k < 8; k++)
            kq_mouse_displaydynamic();
        // Clears the button state too, so the next case does not begin with a click left over.
        kq_mouse_setleftbutton(0, 0);
    }
}

TEST_F(kq_winboxdialog, the_float_editor_shows_the_clamped_value)
{
    // Held on "Ok", an edit to 2.5 looks as an opening value of 1 does.
    const kq_tplace p = place(136, 26);
    float f = 1.0f;
    // Both runs are answered by the same press on "Ok", so the pointer and the held button look
    // alike in the two frames.
    press(1, p, intok.x, intok.y);
    kq_winbox_floatmodify("Float", &f, 0.0f, 1.0f, at, at);
    const std::vector<uint16_t> one = lastframe();
    f = 0.5f;
    press(type(press(1, p, floatvalue.x, floatvalue.y), 7, "2.5"), p, intok.x, intok.y);
    kq_winbox_floatmodify("Float", &f, 0.0f, 1.0f, at, at);
    // Checks the value itself, as the equal pictures speak for the display alone.
    EXPECT_EQ(f, 1.0f);
    EXPECT_TRUE(lastframe() == one);
}

TEST_F(kq_winboxdialog, the_password_editor_shows_no_character)
{
    const kq_tplace p = place(264, 26);
    std::vector<uint16_t> shown[3];
    // The first two differ in their characters but not in length, and the third is one character
    // longer. Equal pictures for the first pair show that the characters do not matter.
    const char *texts[] = {"secret", "abcdef", "abcdefg"};
    for (int k = 0; k < 3; k++) {
        char text[kq_winbox_textmax];
        std::strcpy(text, texts[k]);
        press(1, p, textok.x, textok.y);
        EXPECT_EQ(kq_winbox_passwordmodify("Password", text, at, at), 0);
        EXPECT_STREQ(text, texts[k]);
        shown[k] = lastframe();
    }
    EXPECT_TRUE(shown[0] == shown[1]);
    // A field that showed nothing would pass the check above; this one requires the length to be
    // visible.
    EXPECT_FALSE(shown[1] == shown[2]) << "one more star";
}

TEST_F(kq_winboxdialog, editors_without_the_toolkit_change_nothing)
{
    kq_winbox_uninstall();
    // Both numbers lie outside the 0 to 1 range passed below, so even a mere clamp would be
    // noticed.
    int v = 5;
    float f = 2.0f;
    char text[kq_winbox_textmax] = "kept";
    kq_winbox_modify("", &v, 0, 1, at, at);
    kq_winbox_idmodify("", &v, at, at);
    kq_winbox_floatmodify("", &f, 0, 1, at, at);
    EXPECT_EQ(kq_winbox_stringmodify("", text, at, at), 0);
    kq_winbox_passwordmodify("", text, at, at);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(f, 2.0f);
    EXPECT_STREQ(text, "kept");
    // Without a window to ask in, the answer is the one that Cancel gives.
    EXPECT_EQ(kq_winbox_request("Sure?", at, at), -1);
    EXPECT_EQ(host->framesbegun, 0);
    ASSERT_EQ(kq_testwinbox_install(), 0);
    // The block count is taken again for the new installation.
    settle();
}

TEST_F(kq_winboxdialog, system_bars_leave_twice_the_truncated_share)
{
    // The width is twice what remains of 250 after the share, rounded down, is taken off. 750 of
    // 1000 gives 187.5, cut to 187, and 2 * 63 = 126. A whole of zero or less gives 0, and parts
    // outside the range are held to the ends, 0 and 500.
    struct {
        int64_t part, whole;
        int width;
    } cases[] = {{750, 1000, 126}, {0, 1000, 500}, {1000, 1000, 0}, {999, 1000, 2},  {1, 3, 334},
                 {2, 3, 168},      {0, 0, 0},      {5, -1, 0},      {2000, 1000, 0}, {-10, 1000, 500}};
    for (const auto &c : cases)
        EXPECT_EQ(kq_winbox_systembarwidth(c.part, c.whole), c.width) << c.part << " / " << c.whole;
}

// The high-water mark stays where a large block left it while the window
// lives: the third bar's width is known ahead. Its left end is the skin's
// bevel column, then face columns up to the right end.
TEST_F(kq_winboxdialog, the_never_used_bar_follows_the_high_water_mark)
{
    // Large enough to raise the mark above what the window itself will use; freeing the block does
    // not lower it.
    void *peak = kq_lowmem_alloc(9 * 1024 * 1024);
    ASSERT_NE(peak, nullptr);
    kq_lowmem_dealloc(peak);
    const int expected = kq_winbox_systembarwidth(kq_lowmem_getmaxused(), kq_lowmem_gettotalmax());
    // The bar needs a bevel column and face columns to measure, and must be shorter than the full
    // 500.
    ASSERT_GT(expected, 2);
    ASSERT_LT(expected, 500);
    const kq_tplace sys = place(256, 231, -1, -1);
    press(1, sys, 2, 219);
    EXPECT_EQ(kq_winbox_system(), 0);
    const std::vector<uint16_t> frame = lastframe();
    const int x0 = sys.ox + 2 * 2 + 2, y = sys.oy + 2 * 201 + 2 + 8;
    const uint16_t *row = frame.data() + y * kq_testwinbox_width;
    EXPECT_NE(row[x0], row[x0 + 1]);
    // Starts at 1 to count the bevel column, then runs to the first column of another colour. A
    // bar of 126 columns ends the loop at 126.
    int face = 1;
    while (row[x0 + face] == row[x0 + 1])
        face++;
    EXPECT_EQ(face, expected);
}

// The system window, centred: "Consol" opens the console (which sets the
// first line it shows) and the window comes back for "Ok".
TEST_F(kq_winboxdialog, the_system_window_comes_back_after_the_console)
{
    const kq_tplace sys = place(256, 231, -1, -1), con = place(298, 195, -1, -1);
    // Set to a different value first, so the check below proves that the console was opened.
    ptr_twinbox.consolfirstline = 0;
    int n = press(1, sys, 226, 219);
    n = closebox(n, con);
    press(n, sys, 2, 219);
    EXPECT_EQ(kq_winbox_system(), 0);
    EXPECT_EQ(ptr_twinbox.consolfirstline, kq_winbox_consolfirstshown);
    // A closed window ends it as "Ok" does.
    closebox(1, sys);
    EXPECT_EQ(kq_winbox_system(), 0);
}

TEST_F(kq_winboxdialog, the_system_window_switches_to_the_chosen_screen_mode)
{
    constexpr int chosen = 9; // 800 x 600 in the test modes
    ASSERT_GT(kq_screen_getnbmode(), chosen);
    ASSERT_EQ(kq_screen_getmodesizex(chosen), 800);
    const int before = kq_screen_getcurrentmode();
    std::vector<std::string> texts;
    // Rebuilds the labels as the selection list shows them, because the row to click depends on
    // their sorted order.
    for (int i = 0; i < kq_screen_getnbmode(); i++)
        texts.push_back(std::to_string(kq_screen_getmodesizex(i)) + " * " + std::to_string(kq_screen_getmodesizey(i)) +
                        " * " + std::to_string(kq_screen_getmodebitpixel(i)) + " " + kq_screen_getmodedrivername(i));
    int row = 0;
    // Each label that sorts before the chosen one moves it down a row, so their number is its row.
    for (int i = 0; i < static_cast<int>(texts.size()); i++)
        if (i != chosen && kq_winbox_sortfileselect(texts[chosen].c_str(), texts[i].c_str()) == 1)
            row++;
    const kq_tplace sys = place(256, 231, -1, -1), sel = place(319, 205, -1, -1);
    // Switches to the new mode just to learn where the centred window will lie there, then goes
    // back before the script starts.
    kq_screen_setmode(0, 0, 0, chosen, nullptr);
    const kq_tplace after = place(256, 231, -1, -1);
    kq_screen_setmode(0, 0, 0, before, nullptr);
    int n = press(1, sys, 115, 219);
    // List rows are placed in pixels and not in units, so click is used directly. Rows are 12
    // pixels high: row 3 is hit 16 + 3 + 36 + 5 = 60 pixels below the client's top.
    click(n, sel.ox + 4 + 3 + 5, sel.oy + 16 + 3 + 12 * row + 5);
    // The host window stays 640 wide: its pointer is scaled to the new mode.
    const int okx = (after.ox + 2 * 2 + 6) * kq_testwinbox_width / 800;
    const int oky = (after.oy + 2 * 219 + 6) * kq_testwinbox_height / 600;
    click(n + 3, okx, oky);
    EXPECT_EQ(kq_winbox_system(), 0);
    EXPECT_EQ(kq_screen_getcurrentmode(), chosen);
    EXPECT_EQ(kq_screen_getsizex(), 800);
    // Returns to the first mode, on which the fixed screen size used by the other tests relies.
    kq_screen_setmode(0, 0, 0, before, nullptr);
}

TEST_F(kq_winboxdialog, memory_groups_show_only_the_readable_bytes)
{
    // Two characters for each byte and the terminating zero, in both lines.
    char hex[2 * kq_winbox_memorygroupsize + 1], text[2 * kq_winbox_memorygroupsize + 1];
    const std::string unknownhex(64, '?');
    std::string unknowntext;
    for (int i = 0; i < kq_winbox_memorygroupsize; i++)
        unknowntext += "? ";
    // Null, a low address and a local variable all lie outside the heaps, so each byte must come
    // out as unknown.
    int local = 0;
    for (const void *a :
         {static_cast<const void *>(nullptr), reinterpret_cast<const void *>(0x10), static_cast<const void *>(&local)})
        for (int g = 0; g < kq_winbox_memorygroups; g++) {
            kq_winbox_memorygroup(a, g, hex, text);
            EXPECT_EQ(hex, unknownhex) << a << " group " << g;
            EXPECT_EQ(text, unknowntext) << a << " group " << g;
        }

    // Two groups of 32 bytes, so group 1 starts at 'A' + 32, which is 0x61.
    auto *block = static_cast<uint8_t *>(kq_lowmem_alloc(64));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; i++)
        block[i] = static_cast<uint8_t>('A' + i);
    // A zero is shown as a dot in the text, while 0xfe is passed through unchanged.
    block[1] = 0;
    block[2] = 0xfe;
    kq_winbox_memorygroup(block, 0, hex, text);
    EXPECT_STREQ(hex, "4100fe4445464748494a4b4c4d4e4f505152535455565758595a5b5c5d5e5f60");
    // The space after \xfe also ends the escape; a D directly behind it would be read as another
    // hex digit.
    EXPECT_STREQ(text, "A . \xfe D E F G H I J K L M N O P Q R S T U V W X Y Z [ \\ ] ^ _ ` ");
    kq_winbox_memorygroup(block, 1, hex, text);
    EXPECT_EQ(std::string(hex, 4), "6162");
    kq_lowmem_dealloc(block);

    // Ten bytes before a heap's end: the rest lies past it and is not read.
    kq_tlowmemheap *heap = nullptr;
    int size = 0;
    kq_lowmem_getheap(0, &heap, &size);
    ASSERT_NE(heap, nullptr);
    // Ten readable bytes fill the first 20 digits, which leaves 44 question marks. Later groups
    // start at least 32 bytes on and lie wholly past the end.
    const uint8_t *tail = reinterpret_cast<const uint8_t *>(heap) + size - 10;
    kq_winbox_memorygroup(tail, 0, hex, text);
    EXPECT_EQ(std::string(hex + 20), std::string(44, '?'));
    EXPECT_NE(hex[19], '?');
    for (int g = 1; g < kq_winbox_memorygroups; g++) {
        kq_winbox_memorygroup(tail, g, hex, text);
        EXPECT_EQ(hex, unknownhex) << g;
    }
}

TEST_F(kq_winboxdialog, the_memory_viewer_reads_a_typed_address_and_shows_it_back)
{
    const kq_tplace p = place(298, 187, -1, -1);
    closebox(1, p);
    kq_winbox_memoryedit(reinterpret_cast<void *>(0x10));
    const std::vector<uint16_t> at10 = lastframe();
    // The lines of an address outside every heap, printed again where the
    // viewer prints them, change nothing.
    const int h = kq_winbox_getfontsizey(1);
    std::string hex(64, '?'), text;
    for (int i = 0; i < kq_winbox_memorygroupsize; i++)
        text += "? ";
    // Every second byte column on the light stripe (240, 240, 240).
    const int bx = p.ox + 2, by = p.oy + 30;
    for (int i = 0; i < kq_winbox_memorygroupsize; i++) {
        int light = 0;
        // Stays three pixels off the box's top and bottom, so its edge is not counted. A byte
        // column is two characters of eight pixels.
        for (int y = by + 3; y < by + 336 - 3; y++)
            for (int x = bx + 2 + 16 * i; x < bx + 2 + 16 * (i + 1); x++)
                light += at10[static_cast<size_t>(y) * kq_testwinbox_width + x] == 0xf79e;
        EXPECT_EQ(light > 0, i % 2 == 1) << "byte column " << i;
    }
    // Puts the captured frame back on the screen, so that printing over it can be compared with
    // the original.
    std::memcpy(screen(), at10.data(), at10.size() * sizeof(uint16_t));
    for (int g = 0; g < kq_winbox_memorygroups; g++) {
        kq_winbox_printfont(hex.c_str(), p.ox + 2 + 3, p.oy + 30 + 3 + 2 * g * h, 1, 0);
        kq_winbox_printfont(text.c_str(), p.ox + 2 + 3, p.oy + 30 + 3 + (2 * g + 1) * h, 1, 0);
    }
    EXPECT_TRUE(screencopy() == at10);
    // Shows that the comparison can fail: other digits at the same place must change the picture.
    kq_winbox_printfont("00", p.ox + 2 + 3, p.oy + 30 + 3, 1, 0);
    EXPECT_FALSE(screencopy() == at10);

    // "0x0000000000000020" edited into each of these shows as the viewer opened at 0x10.
    for (const char *typed : {"0x10", "16", "0b10000"}) {
        // The address shown is "0x" and 16 digits, hence 18 backspaces. The three texts are 16 in
        // hexadecimal, decimal and binary.
        const int n = type(press(1, p, 30, 2), 18, typed);
        closebox(n, p);
        // Opened at another address, so the pictures agree just when the typed one has been taken
        // over.
        kq_winbox_memoryedit(reinterpret_cast<void *>(0x20));
        EXPECT_TRUE(lastframe() == at10) << typed;
    }
}

} // namespace
