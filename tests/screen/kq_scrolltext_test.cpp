/*
 * Checks a vertically scrolling list of title and text lines, both by comparing pixels and by
 * reading the shared state behind ptr_tscrolltext. A typical test installs the scroll on the
 * fixture's fresh fonts and 32-bit target, inserts lines, forces the timer and calls display,
 * which draws at the current elapsed time and only then moves that time on. Expected pictures come
 * from printing the same words directly with the fonts. Teardown removes the scroll before the
 * fonts and then compares the count of live blocks.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstring>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_font.h"
#include "kq_scrolltext.h"
#include "kq_sys.h"
#include "kq_unicode.h"
#include "kq_xarray.h"

namespace {

constexpr int targetw = 256;
constexpr int targeth = 300; // room below 256 shows a line drawn there

// Going through unsigned char keeps bytes from 0x80 up positive: 0xe9 becomes 0x00e9, where a
// signed char would give 0xffe9. The closing 0 ends the text for the printing call.
std::vector<uint16_t> widen(const char *s)
{
    std::vector<uint16_t> w;
    for (; *s != 0; s++)
        w.push_back(static_cast<unsigned char>(*s));
    w.push_back(0);
    return w;
}

// Reads the scroll's own array, so that a test sees the stored kind and buffer. The scroll must be
// installed first, as ptr_tscrolltext is dereferenced here.
const kq_tscrolltextline *line(int i)
{
    return static_cast<kq_tscrolltextline *>(kq_xarray_getcell(ptr_tscrolltext->lines, i, 0));
}

// Fonts printing into a 32-bit target the test owns: 8 x 8 titles and
// 8 x 24 texts, so that a text line above the top still shows its foot.
class kq_scrolltexttest : public kq_heaptest {
protected:
    // Counted after the base setup and the bitmap install, so blocks held by those two are not
    // taken for a leak.
    int baseline = 0;
    kq_tbitmap *target = nullptr;
    kq_tfont *title = nullptr;
    kq_tfont *text = nullptr;

    void SetUp() override
    {
        kq_heaptest::SetUp();
        kq_bitmap_install();
        baseline = liveblocks();
        kq_font_install();
        // A 64 x 32 sheet holds 8 columns by 4 rows of 8 x 8 cells, 32 in all and enough for 26
        // letters; 64 x 96 does the same for 8 x 24 cells. The different seeds give the fonts
        // different pixels, so a line printed in the wrong font is noticed.
        title = kq_font_new("title", sheet(64, 32, 1), nullptr, nullptr, 'a', 26, 8, 8, 0, 0, 8, kq_font_typefixed);
        text = kq_font_new("text", sheet(64, 96, 2), nullptr, nullptr, 'a', 26, 8, 24, 0, 0, 8, kq_font_typefixed);
        ASSERT_NE(title, nullptr);
        ASSERT_NE(text, nullptr);
        target = kq_bitmap_create("t", targetw, targeth, 32);
        kq_font_settarget(target);
    }
    void TearDown() override
    {
        // The loop also clears up after a test that stopped with several installs outstanding. It
        // runs while the fonts still exist because the scroll holds pointers to them.
        while (ptr_tscrolltext != nullptr)
            kq_scrolltext_uninstall();
        kq_sys_forcetimer(0);
        kq_font_uninstall();
        kq_bitmap_free(target);
        EXPECT_EQ(liveblocks(), baseline) << "the scroll left blocks behind";
        kq_heaptest::TearDown();
    }
    static kq_tbitmap *sheet(int sx, int sy, unsigned seed)
    {
        kq_tbitmap *b = kq_bitmap_create("s", sx, sy, 32);
        for (int y = 0; y < sy; y++)
            for (int x = 0; x < sx; x++) {
                // Unsigned arithmetic wraps, so the pattern is the same on each run. The 128 set
                // in the first channel below keeps a pixel from being entirely zero.
                const unsigned v = (seed + unsigned(x) * 31u + unsigned(y) * 977u) * 2246822519u;
                kq_bitmap_setpixel(b, x, y, int(v >> 24) | 128, int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255));
            }
        return b;
    }
    // With a non-zero fill, a stray draw shows even when it writes zeros.
    void clear() { std::memset(target->picture, 0x5a, target->size); }
    // Returns a copy, so the picture drawn by display survives the clear and redraw that build the
    // expected one.
    std::vector<uint8_t> pixels() const { return {target->picture, target->picture + target->size}; }
};

} // namespace

// With ptr_tscrolltext still null, the setters must not create the scroll, the queries answer 0
// and display leaves the target's bytes at 0x5a.
TEST_F(kq_scrolltexttest, before_install_nothing_happens)
{
    kq_scrolltext_setfont(title, text);
    kq_scrolltext_inserttitlestr("ab");
    kq_scrolltext_enable();
    kq_scrolltext_restart();
    clear();
    kq_scrolltext_display();
    EXPECT_EQ(ptr_tscrolltext, nullptr);
    EXPECT_EQ(kq_scrolltext_isenabled(), 0);
    EXPECT_EQ(kq_scrolltext_haslooped(), 0);
    std::vector<uint8_t> cleared(target->size, 0x5a);
    EXPECT_TRUE(pixels() == cleared);
}

TEST_F(kq_scrolltexttest, install_defaults_and_the_viewport_centre)
{
    kq_scrolltext_install();
    // A reference to the live state, so the checks below see what each setter changes.
    const kq_tscrolltext &s = *ptr_tscrolltext;
    EXPECT_EQ(s.installcount, 0);
    EXPECT_EQ(s.titlefont, nullptr);
    EXPECT_EQ(s.textfont, nullptr);
    EXPECT_EQ(std::vector<float>({s.viewportx, s.viewporty, s.viewportw, s.viewporth, s.centrex}),
              std::vector<float>({0, 0, 256, 256, 128}));
    EXPECT_EQ(s.type, 1);
    EXPECT_EQ(s.state, kq_scrolltext_stateenabled);
    EXPECT_EQ(s.elapsed, 0);
    EXPECT_EQ(kq_xarray_getnbcell(s.lines), 0);
    // The centre is x + w / 2: 100 + 56 / 2 = 128 and -10.5 + 3 / 2 = -9. These values are exact
    // in binary, so the floats can be compared for equality.
    struct { float x, y, w, h, centre; } views[] = {
        {100, 0, 56, 10, 128}, {0, 50, 100, 0, 50}, {-10.5f, 0, 3, 0, -9}, {0, 0, 256, 256, 128}};
    for (auto v : views) {
        kq_scrolltext_setviewport(v.x, v.y, v.w, v.h);
        EXPECT_EQ(std::vector<float>({s.viewportx, s.viewporty, s.viewportw, s.viewporth, s.centrex}),
                  std::vector<float>({v.x, v.y, v.w, v.h, v.centre}));
    }
    kq_scrolltext_settype(7);
    EXPECT_EQ(s.type, 7);
    kq_scrolltext_setfont(title, text);
    EXPECT_EQ(s.titlefont, title);
    EXPECT_EQ(s.textfont, text);
    // Display prints at the near depth limit (1 without an OpenGL screen).
    kq_font_setdepth(5);
    kq_scrolltext_display();
    EXPECT_EQ(kq_font_getdepth(), 1.0f);
}

TEST_F(kq_scrolltexttest, inserts_widen_copy_and_look_up_their_lines)
{
    kq_scrolltext_install();
    std::string longtext(600, 'q');
    // 0x100 has a zero low byte and 0xffff has all its bits set; neither may end the copy, only a
    // whole 16-bit 0.
    std::vector<uint16_t> wide = {0x41, 0x3b1, 0xffff, 0x100, 0};
    std::vector<uint16_t> longwide(600, 0x263a);
    longwide.push_back(0);
    // Lambdas without captures convert to plain function pointers, so the cases that need the
    // local strings hold a null insert and are called by index in the loop. Kind 0 is a title, 1 a
    // text. A null or empty source still adds a line, as do locale ids 0 and -1.
    struct { void (*insert)(); int kind; std::vector<uint16_t> want; } cases[] = {
        {[] { kq_scrolltext_inserttitlestr("A\xe9z\x80"); }, 0, {0x41, 0xe9, 0x7a, 0x80, 0}},
        {[] { kq_scrolltext_inserttextstr(""); }, 1, {0}},
        {[] { kq_scrolltext_inserttextstr(nullptr); }, 1, {0}},
        {nullptr, 1, {}}, // the 600-byte text, below
        {nullptr, 0, {}}, // the 16-bit text, below
        {nullptr, 1, {}}, // the long 16-bit text, below
        {[] { kq_scrolltext_inserttitlelocaleid(0); }, 0, {0}},
        {[] { kq_scrolltext_inserttextlocaleid(-1); }, 1, {0}},
        {[] { kq_scrolltext_inserttitleunicode(nullptr); }, 0, {0}},
    };
    // 600 characters are cut to 511, leaving room for the terminator. widen adds that terminator
    // here; the 16-bit case needs it pushed by hand.
    cases[3].want = widen(std::string(511, 'q').c_str());
    cases[4].want = wide;
    cases[5].want = std::vector<uint16_t>(511, 0x263a);
    cases[5].want.push_back(0);
    for (int i = 0; i < static_cast<int>(std::size(cases)); i++) {
        if (i == 3)
            kq_scrolltext_inserttextstr(longtext.c_str());
        else if (i == 4)
            kq_scrolltext_inserttitleunicode(wide.data());
        else if (i == 5)
            kq_scrolltext_inserttextunicode(longwide.data());
        else
            cases[i].insert();
        // An assert, because line(i) below needs the cell to exist.
        ASSERT_EQ(kq_xarray_getnbcell(ptr_tscrolltext->lines), i + 1);
        EXPECT_EQ(line(i)->kind, cases[i].kind) << i;
        // The whole buffer: the text, its terminator, zeros after.
        std::vector<uint16_t> want = cases[i].want;
        want.resize(kq_unicode_size, 0);
        EXPECT_TRUE(std::vector<uint16_t>(line(i)->text, line(i)->text + kq_unicode_size) == want) << i;
    }
}

TEST_F(kq_scrolltexttest, lines_drawn_between_minus_step_and_256_one_step_apart)
{
    kq_scrolltext_install();
    kq_scrolltext_setfont(title, text);
    kq_scrolltext_inserttextstr("ab");
    kq_scrolltext_inserttitlestr("cd");
    kq_scrolltext_inserttextstr("ef");
    kq_sys_forcetimer(20);
    const char *texts[] = {"ab", "cd", "ef"};
    kq_tfont *fonts[] = {text, title, text};
    // Line i stands at 256 - elapsed / 64 + 16 * i, and both limits count as inside. At 17409 ms
    // the first line is at -16.015625 and dropped, the second at -0.015625 and drawn. The scroll
    // ends when the last line reaches -16, at (256 + 3 * 16) * 64 = 19456 ms; elapsed then becomes
    // 0 without the timer's 20 being added.
    struct drawn { int line; float y; };
    // Step 16: twice the title font's 8.
    struct { int elapsed; bool notitle; std::vector<drawn> want; int elapsedafter, looped; } cases[] = {
        {0, false, {{0, 256}}, 20, 0},
        {32, false, {{0, 255.5f}}, 52, 0},
        {992, false, {{0, 240.5f}}, 1012, 0}, // the second line at 256.5 is not drawn
        {1024, false, {{0, 240}, {1, 256}}, 1044, 0},
        {17408, false, {{0, -16}, {1, 0}, {2, 16}}, 17428, 0},
        {17409, false, {{1, -0.015625f}, {2, 15.984375f}}, 17429, 0},
        {19455, false, {{2, -15.984375f}}, 19475, 0},
        {19456, false, {{2, -16}}, 0, 1}, // ends at 0: from the bottom again
        // Without a title font every line stands at the first one's place;
        // the title line, without its font, prints nothing.
        {1024, true, {{0, 240}, {2, 240}}, 1044, 0},
        {16384, true, {{0, 0}, {2, 0}}, 0, 1},
    };
    for (const auto &c : cases) {
        kq_scrolltext_setfont(c.notitle ? nullptr : title, text);
        // Jumps straight to the moment under test. Display draws for this value before adding the
        // timer, so the expected y follows from elapsed, not from elapsedafter.
        ptr_tscrolltext->elapsed = c.elapsed;
        clear();
        kq_scrolltext_display();
        std::vector<uint8_t> shown = pixels();
        clear();
        for (drawn d : c.want) {
            std::vector<uint16_t> w = widen(texts[d.line]);
            kq_font_unicodeprintwrap(fonts[d.line], w.data(), 128, d.y, 255, 255, 255, 255, 0, 1);
        }
        EXPECT_TRUE(shown == pixels()) << c.elapsed << " " << c.notitle;
        EXPECT_EQ(ptr_tscrolltext->elapsed, c.elapsedafter) << c.elapsed;
        EXPECT_EQ(kq_scrolltext_haslooped(), c.looped) << c.elapsed;
    }
}

TEST_F(kq_scrolltexttest, looping_without_lines_and_with_ten)
{
    kq_scrolltext_install();
    clear();
    // No lines: the call that begins at 16384 ms starts again.
    kq_sys_forcetimer(4096);
    // The end is checked against the time a call starts with: the fourth call only arrives at 256
    // * 64 = 16384, the fifth restarts. The sixth finds the loop bit cleared again, so it lasts
    // for one call.
    struct { int elapsed, looped; } empty[] = {{4096, 0}, {8192, 0}, {12288, 0}, {16384, 0}, {0, 1}, {4096, 0}};
    for (auto e : empty) {
        kq_scrolltext_display();
        EXPECT_EQ(ptr_tscrolltext->elapsed, e.elapsed);
        EXPECT_EQ(kq_scrolltext_haslooped(), e.looped) << e.elapsed;
    }
    std::vector<uint8_t> cleared(target->size, 0x5a);
    EXPECT_TRUE(pixels() == cleared);

    // Ten lines one step of 16 apart: (256 + 160) x 64 ms.
    kq_scrolltext_setfont(title, text);
    for (int i = 0; i < 10; i++)
        kq_scrolltext_inserttitlestr("xy");
    kq_scrolltext_restart();
    // The first call starts at 0, so its large timer just moves the clock to 1 ms before the end.
    // The second lands exactly on the end without looping, and the third restarts there, dropping
    // its own 1 ms.
    struct { int timer, elapsed, looped; } ten[] = {
        {26623, 26623, 0}, {1, 26624, 0}, {1, 0, 1}, {7, 7, 0}};
    for (auto t : ten) {
        kq_sys_forcetimer(t.timer);
        kq_scrolltext_display();
        EXPECT_EQ(ptr_tscrolltext->elapsed, t.elapsed) << t.timer;
        EXPECT_EQ(kq_scrolltext_haslooped(), t.looped) << t.timer;
    }
    // Restart clears the bit as well.
    ptr_tscrolltext->elapsed = 26624;
    kq_scrolltext_display();
    ASSERT_EQ(kq_scrolltext_haslooped(), 1);
    kq_scrolltext_restart();
    EXPECT_EQ(kq_scrolltext_haslooped(), 0);
    EXPECT_EQ(ptr_tscrolltext->elapsed, 0);
}

TEST_F(kq_scrolltexttest, disabled_display_neither_draws_nor_advances)
{
    kq_scrolltext_install();
    kq_scrolltext_setfont(title, text);
    kq_scrolltext_inserttitlestr("ab");
    kq_sys_forcetimer(100);
    // With one line the end is (256 + 16) * 64 = 17408 ms, so this call loops and sets the bit
    // that the disabled calls must leave alone.
    ptr_tscrolltext->elapsed = 16384 + 1024;
    kq_scrolltext_display();
    ASSERT_EQ(kq_scrolltext_haslooped(), 1);
    kq_scrolltext_disable();
    EXPECT_EQ(kq_scrolltext_isenabled(), 0);
    ptr_tscrolltext->elapsed = 300;
    clear();
    for (int i = 0; i < 3; i++)
        kq_scrolltext_display();
    EXPECT_EQ(ptr_tscrolltext->elapsed, 300);
    EXPECT_EQ(kq_scrolltext_haslooped(), 1);
    std::vector<uint8_t> cleared(target->size, 0x5a);
    EXPECT_TRUE(pixels() == cleared);
    kq_scrolltext_enable();
    EXPECT_EQ(kq_scrolltext_isenabled(), 1);
    // At 300 ms the line stands at 256 - 300 / 64 = 251.3125, inside the target, so the picture
    // must change. The clock moves to 300 + 100, and the bit kept while disabled is cleared.
    kq_scrolltext_display();
    EXPECT_EQ(ptr_tscrolltext->elapsed, 400);
    EXPECT_EQ(kq_scrolltext_haslooped(), 0);
    EXPECT_FALSE(pixels() == cleared);
}

TEST_F(kq_scrolltexttest, two_installs_then_three_uninstalls_report_once)
{
    kq_sys_setdebugmode(0); // level 0: a fatal report prints its lines and returns
    kq_ttestcapture capture;
    {
        // The inner scope ends the hooks before the final checks; capture is declared outside it
        // and keeps what was recorded.
        kq_testhooks hooks(capture);
        kq_scrolltext_install();
        kq_scrolltext_inserttitlestr("kept");
        kq_scrolltext_install();
        // The count holds the installs beyond the first, so it goes 0, 1 and back to 0. Only an
        // uninstall at 0 removes the scroll, which is why the inserted line is still there after
        // the first one.
        EXPECT_EQ(ptr_tscrolltext->installcount, 1);
        kq_scrolltext_uninstall();
        ASSERT_NE(ptr_tscrolltext, nullptr);
        EXPECT_EQ(ptr_tscrolltext->installcount, 0);
        EXPECT_EQ(kq_xarray_getnbcell(ptr_tscrolltext->lines), 1);
        EXPECT_TRUE(capture.console.empty());
        kq_scrolltext_uninstall();
        EXPECT_EQ(ptr_tscrolltext, nullptr);
        EXPECT_TRUE(capture.console.empty());
        kq_scrolltext_uninstall();
        EXPECT_EQ(ptr_tscrolltext, nullptr);
    }
    ASSERT_EQ(capture.console.size(), 4u);
    EXPECT_EQ(capture.console[0], "Interrupted process");
    EXPECT_EQ(capture.console[2], "Message: kq_scrolltext::uninstall() error: kq_scrolltext::install() missing.");
    // rfind with position 0 is a prefix test, so the reported line number is free to change.
    EXPECT_EQ(capture.console[3].rfind("File: kq_scrolltext, line ", 0), 0u);
    EXPECT_EQ(capture.exits, 0);
    EXPECT_TRUE(capture.messages.empty());
}
