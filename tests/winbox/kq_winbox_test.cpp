/*
 * Runs the toolkit against a real install from the embedded data image, with hooks capturing what
 * it prints and how it waits. One group of tests keeps the toolkit installed and checks the
 * 500-line console buffer, its colours, the trace functions and the log. The other starts from an
 * uninstalled toolkit and checks install, uninstall and fonts, comparing the count of used memory
 * blocks with a baseline to find leaks. The tests share the global ptr_twinbox and the process's
 * current directory, so host modules must be started before an install and stopped after the
 * toolkit.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_drawmode.h"
#include "kq_file.h"
#include "kq_filevirtual.h"
#include "kq_lowmem.h"
#include "kq_mouse.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_testhooks.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_teststart.h"

namespace {

// Every file install reads from the image.
std::vector<std::string> installfiles()
{
    std::vector<std::string> files;
    for (const kq_twinboxskin &s : kq_winbox_skin)
        files.push_back(s.file);
    files.push_back(kq_winbox_cursorfile);
    for (const kq_twinboxfontfile &f : kq_winbox_fontfile)
        files.push_back(f.file);
    return files;
}

// Installs the toolkit from the embedded image as the program does; with
// files missing, from memory files holding the others instead.
int install(const std::set<std::string> &missing = {})
{
    kq_filememory_directinstall(kq_tolvenar_filebuffername, kq_tolvenar_getfilebufferpointer(),
                                kq_tolvenar_getfilebuffersize());
    kq_tfilevirtual *image = kq_filevirtual_insert(kq_tolvenar_filebuffername, 0, "", 0);
    // -2 marks a failed mount, to keep it apart from the -1 that the toolkit's own install returns
    // without its logo.
    if (image == nullptr)
        return -2;
    // The buffers have to live until the memory files are uninstalled below, so they are held here
    // for the whole function and not inside the branch.
    std::vector<std::pair<std::string, std::vector<char>>> copies;
    if (!missing.empty()) {
        for (const std::string &name : installfiles()) {
            if (missing.count(name) != 0)
                continue;
            std::vector<char> bytes(static_cast<size_t>(kq_file_getsize(name.c_str())));
            int h = -1;
            kq_file_open(name.c_str(), &h, 1);
            kq_file_read(h, bytes.data(), static_cast<int>(bytes.size()));
            kq_file_close(h);
            copies.emplace_back(name, std::move(bytes));
        }
        // The image goes away before the copies are registered; otherwise a name listed in missing
        // would still be found in it. Registration waits for the finished list because growing the
        // vector moves its strings and could change their addresses.
        kq_filevirtual_delete(image);
        // Cleared so that the clean-up at the end does not delete the mount a second time.
        image = nullptr;
        for (const auto &c : copies)
            kq_filememory_directinstall(c.first.c_str(), c.second.data(), static_cast<int>(c.second.size()));
    }
    int result = kq_winbox_install();
    // Clean-up runs whatever the result, so a failed install leaves no mounted files for the next
    // call.
    for (const auto &c : copies)
        kq_filememory_uninstall(c.first.c_str());
    if (image != nullptr)
        kq_filevirtual_delete(image);
    kq_filememory_uninstall(kq_tolvenar_filebuffername);
    return result;
}

// Returns the text of buffer line n, where 0 is the oldest and 499 the newest.
std::string line_of(int n, int *colour = nullptr)
{
    char buf[kq_winbox_consollinesize + 1];
    // Starts at a value no test expects, so a 0 seen by the caller was really written by the
    // getter.
    int c = -1;
    kq_winbox_getconsolline(n, buf, &c);
    if (colour != nullptr)
        *colour = c;
    return buf;
}

// The newest lines of the buffer, oldest first.
std::vector<std::string> newest(int count)
{
    std::vector<std::string> out;
    for (int i = kq_winbox_consolnbline - count; i < kq_winbox_consolnbline; i++)
        out.push_back(line_of(i));
    return out;
}

// The driver and the modules the toolkit's install reads through.
void start_host()
{
    kq_teststartmodules(4 * 1024 * 1024);
}

// The toolkit and the modules start_host installed, the driver left running.
void stop_host()
{
    // The toolkit goes first because its uninstall still clears the mouse cursor and sets the
    // current directory back, which needs the modules below it.
    kq_winbox_uninstall();
    kq_mouse_uninstall();
    kq_filevirtual_uninstall();
    kq_stream_uninstall();
    kq_scratchbuffer_uninstall();
    kq_sys_uninstall();
}

// Fixture for tests that need an installed toolkit. The hooks are created by hand, not as a plain
// member, so that they are in place before the host starts and removed only after the driver has
// stopped.
class kq_winbox_console : public ::testing::Test {
protected:
    void SetUp() override
    {
        hooks = new kq_testhooks(capture);
        start_host();
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_EQ(install(), 0);
        // A marker line, so each test sees only what it added after it.
        kq_winbox_printdirectconsol("marker", 0);
        capture.console.clear();
    }
    void TearDown() override
    {
        stop_host();
        // Drops what the test and the module shutdown printed, so the check at the end covers only
        // the driver's stop and the removal of the hooks.
        capture.console.clear();
        kq_driver_stop(kq_driver_getexternplugin());
        delete hooks;
        // The streamed front() is evaluated only when the check fails, so it is not reached on an
        // empty list.
        EXPECT_TRUE(capture.console.empty()) << capture.console.front();
    }
    // Lines added since the marker.
    std::vector<std::string> added()
    {
        std::vector<std::string> out;
        int i = kq_winbox_consolnbline - 1;
        while (i >= 0 && line_of(i) != "marker")
            i--;
        for (i++; i < kq_winbox_consolnbline; i++)
            out.push_back(line_of(i));
        return out;
    }
    // Outlives the hooks that write into it, since the tests read it after prints and TearDown
    // reads it after the hooks are deleted.
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
};

} // namespace

TEST(kq_winbox, before_install_lines_reach_only_standard_output)
{
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    kq_winbox_printdirectconsol("early", 5);
    int colour = -1;
    EXPECT_EQ(line_of(499, &colour), "");
    EXPECT_EQ(colour, 0);
    EXPECT_EQ(capture.console, std::vector<std::string>{"early"});
    EXPECT_EQ(kq_winbox_getconsolnbline(), 500);
}

// A text to print and the buffer lines it must add, oldest first.
struct appendcase {
    const char *text;
    std::vector<std::string> lines;
};

// A newline ends a line but does not open another, so "a\n" adds one line and "a\n\n" adds two. An
// empty text still adds an empty line, a carriage return is dropped and a tab is kept.
TEST_F(kq_winbox_console, append_wraps_and_breaks_lines)
{
    const std::string l70(70, 'x');
    const appendcase cases[] = {
        {"a\nb", {"a", "b"}},
        {"a\n", {"a"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\n\n", {"a", ""}},
        {"", {""}},
        {"x\r\ny", {"x", "y"}},
        {"t\tu", {"t\tu"}},
    };
    for (const appendcase &c : cases) {
        // A fresh marker for each case, so that added() does not pick up the lines of the case
        // before.
        kq_winbox_printdirectconsol("marker", 0);
        kq_winbox_printdirectconsol(c.text, 7);
        EXPECT_EQ(added(), c.lines) << c.text;
    }
    kq_winbox_printdirectconsol("marker", 0);
    std::string t150 = std::string(70, 'a') + std::string(70, 'b') + std::string(10, 'c');
    kq_winbox_printdirectconsol(t150.c_str(), 0);
    EXPECT_EQ(added(), (std::vector<std::string>{std::string(70, 'a'), std::string(70, 'b'), "cccccccccc"}));

    // At exactly 70 characters the wrap has already closed the line, so the newline after it
    // closes an empty one. That is why this gives two lines where "a\n" gives one.
    kq_winbox_printdirectconsol("marker", 0);
    kq_winbox_printdirectconsol((l70 + "\n").c_str(), 0);
    EXPECT_EQ(added(), (std::vector<std::string>{l70, ""}));
    EXPECT_EQ(line_of(498).size(), 70u);
}

TEST_F(kq_winbox_console, colours_and_line_access)
{
    // Both lines made from one call carry that call's colour. The last one lands at 499 and pushes
    // the first up to 498.
    kq_winbox_printdirectconsol("red\nnext", 0xF800);
    int colour = 0;
    EXPECT_EQ(line_of(498, &colour), "red");
    EXPECT_EQ(colour, 0xF800);
    EXPECT_EQ(line_of(499, &colour), "next");
    EXPECT_EQ(colour, 0xF800);
    // One past the end, one before the start, and an index that would overflow a 32-bit int if
    // multiplied by the line length before a range check.
    for (int bad : {500, -1, 1 << 30}) {
        EXPECT_EQ(line_of(bad, &colour), "") << bad;
        EXPECT_EQ(colour, 0);
    }
    // Text longer than a line is cut at 70 characters, not wrapped into the next line.
    kq_winbox_setconsolline(10, std::string(90, 'q').c_str(), 3);
    EXPECT_EQ(line_of(10, &colour), std::string(70, 'q'));
    EXPECT_EQ(colour, 3);
    // A shorter text must replace the longer one completely, with none of the old q characters
    // left behind it.
    kq_winbox_setconsolline(10, "ab", 4);
    EXPECT_EQ(line_of(10), "ab");
    kq_winbox_setconsolline(500, "no", 1);
    kq_winbox_setconsolline(-1, "no", 1);
    kq_winbox_clearconsol();
    EXPECT_EQ(line_of(498, &colour), "");
    EXPECT_EQ(colour, 0xF800); // colours stay
}

TEST_F(kq_winbox_console, keeps_the_newest_500_lines)
{
    for (int i = 0; i < 501; i++)
        kq_winbox_printdirectconsol(("line " + std::to_string(i)).c_str(), 0);
    EXPECT_EQ(line_of(0), "line 1");
    EXPECT_EQ(line_of(499), "line 500");
}

TEST_F(kq_winbox_console, print_family_lines)
{
    // Numbers follow their label after a colon: hex is padded to 8 digits, floats have 5 decimals
    // and pointers are padded to 16 digits.
    kq_winbox_printint("n", -5);
    kq_winbox_printhex("h", 255);
    kq_winbox_print("plain");
    kq_winbox_printfloat("f", 1.5f);
    // The pointer is only formatted and never dereferenced, so an arbitrary address will do.
    kq_winbox_printvoid("p", reinterpret_cast<void *>(0x12345678abcULL));
    ASSERT_EQ(capture.console.size(), 5u);
    EXPECT_EQ(capture.console[0], "n:-5");
    EXPECT_EQ(capture.console[1], "h:0x000000ff");
    EXPECT_EQ(capture.console[2], "plain");
    EXPECT_EQ(capture.console[3], "f:1.50000");
    EXPECT_EQ(capture.console[4], "p:0x0000012345678abc");
    EXPECT_EQ(newest(2), (std::vector<std::string>{"f:1.50000", "p:0x0000012345678abc"}));
}

TEST_F(kq_winbox_console, every_eighth_trace_refreshes)
{
    // Zeroed so that the count does not depend on anything printed earlier. Seven traces leave it
    // at 7, and the eighth wraps it to 0 and refreshes.
    ptr_twinbox.printcounter = 0;
    for (int i = 0; i < 7; i++)
        kq_winbox_print("t");
    EXPECT_EQ(ptr_twinbox.printcounter, 7);
    // Scrolled away from its resting place, so that the refresh has to move it back to be noticed.
    ptr_twinbox.consolfirstline = 0;
    kq_winbox_print("t");
    EXPECT_EQ(ptr_twinbox.printcounter, 0);
    EXPECT_EQ(ptr_twinbox.consolfirstline, kq_winbox_consolfirstshown);
}

TEST_F(kq_winbox_console, log_gets_console_lines_but_not_the_direct_console)
{
    // The file name is joined on directly, so TMPDIR must be set and end with a separator.
    std::string name = std::string(std::getenv("TMPDIR")) + "console.log";
    kq_sys_setlogfilename(name.c_str());
    kq_winbox_printconsol("off");
    kq_sys_enablelog();
    kq_winbox_printconsol("a\nb");
    kq_winbox_printdirectconsol("direct", 0);
    // The percent sign must reach the log as it is, which shows that the text is not used as a
    // format string.
    kq_winbox_printcolorconsol("warn 100%s", kq_winbox_warningcolor);
    kq_sys_disablelog();
    kq_winbox_printconsol("off again");
    // Opened as binary so that line ends are compared byte for byte.
    std::ifstream f(name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    EXPECT_EQ(s.str(), "a\nb\nwarn 100%s\n");
}

TEST_F(kq_winbox_console, direct_console_waits_through_the_hook)
{
    // The hook answers with this button in place of a user, so the call returns at once and hands
    // the same value back.
    capture.directconsolbutton = 2;
    ptr_twinbox.consolfirstline = 0;
    EXPECT_EQ(kq_winbox_directconsol(), 2);
    EXPECT_EQ(capture.directconsols, 1);
    EXPECT_EQ(ptr_twinbox.consolfirstline, kq_winbox_consolfirstshown);
}

namespace {

// The host without the toolkit: each test installs it itself.
class kq_winbox_state : public ::testing::Test {
protected:
    void SetUp() override
    {
        hooks = new kq_testhooks(capture);
        start_host();
        // The file layer's own tables come with the first load.
        ASSERT_EQ(install(), 0);
        kq_winbox_uninstall();
        // Baseline for the leak checks, taken with the toolkit uninstalled but the host running. A
        // test whose setup grows other tables takes it again.
        blocks = kq_lowmem_getnbusedblock();
        capture.console.clear();
    }
    void TearDown() override
    {
        // Uninstalls the toolkit even where the test has already done so, so a repeated uninstall
        // has to be harmless.
        stop_host();
        kq_driver_stop(kq_driver_getexternplugin());
        delete hooks;
    }
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
    int blocks = 0;
};

// Pairs a picture slot, given as a pointer to member so that one table can be applied to
// ptr_twinbox, with its size in pixels.
struct skinsize {
    kq_tbitmap *kq_twinbox::*slot;
    int sizex, sizey;
};

// The sizes the later window and control drawings rely on.
const skinsize skinsizes[] = {
    {&kq_twinbox::winbutton, 63, 18},     {&kq_twinbox::button, 5, 20},       {&kq_twinbox::togglebutton, 5, 20},
    {&kq_twinbox::checkbox, 14, 14},      {&kq_twinbox::togglecheckbox, 14, 14},
    {&kq_twinbox::progressbar, 15, 16},   {&kq_twinbox::colorpck, 700, 420},  {&kq_twinbox::icons, 480, 96},
    {&kq_twinbox::mainmenu, 31, 16},      {&kq_twinbox::winborderbottom, 15, 5},
    {&kq_twinbox::droplist, 120, 20},
};

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> readfile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An 8-bit sheet of 8 x 8 cells, 16 a row, with one ink pixel per listed
// glyph (code, column, row); entry 0 transparent, entry 1 ink.
kq_tbitmap *sheet(int nbglyph, std::vector<std::array<int, 3>> ink, int cell = 8)
{
    constexpr int perrow = 16;
    // Rows are rounded up: 96 glyphs make 6 rows and a 128 x 48 sheet, 224 glyphs make 14 rows and
    // 128 x 112. The caller owns the result until it hands it to a font function.
    kq_tbitmap *b = kq_bitmap_create("Synthetic", cell * perrow, cell * ((nbglyph + perrow - 1) / perrow), 8);
    kq_bitmap_setpalette(b, 0, 0, 0, 0, 0);
    kq_bitmap_setpalette(b, 1, 255, 255, 255, 255);
    for (const auto &p : ink) {
        // Turns a code into its place in the grid. With the first glyph at 32, 'A' is glyph 33, in
        // cell column 1 and row 2, so ink at (2, 3) lands on pixel (10, 19) of the sheet.
        const int g = p[0] - kq_winbox_firstglyph;
        kq_bitmap_setrawpixel(b, (g % perrow) * cell + p[1], (g / perrow) * cell + p[2], 1);
    }
    return b;
}

} // namespace

TEST_F(kq_winbox_state, install_from_the_embedded_image)
{
    ASSERT_EQ(install(), 0);
    for (const kq_twinboxskin &s : kq_winbox_skin) {
        kq_tbitmap *b = ptr_twinbox.*s.slot;
        ASSERT_NE(b, nullptr) << s.file;
        // Only the pictures flagged in the table must be held uncompressed; for the others the
        // storage form is not checked.
        if (s.unpacked != 0) {
            EXPECT_EQ(b->crunch, kq_bitmap_crunchraw) << s.file;
        }
    }
    for (const skinsize &s : skinsizes) {
        EXPECT_EQ(kq_bitmap_getsizex(ptr_twinbox.*s.slot), s.sizex);
        EXPECT_EQ(kq_bitmap_getsizey(ptr_twinbox.*s.slot), s.sizey);
    }
    EXPECT_EQ(ptr_twinbox.titlesplit, 23);
    EXPECT_EQ(ptr_twinbox.menutitlesperpage, 2);
    EXPECT_EQ(ptr_twinbox.menupage, 0);
    EXPECT_EQ(ptr_twinbox.consolfirstline, 473);
    ASSERT_NE(kq_mouse_getcursorbitmap(), nullptr);
    EXPECT_EQ(kq_mouse_getcursordrawtype(), kq_drawmode_blend);

    // Cell width, cell height and type of the three fonts, in index order; type 1 is the
    // proportional one.
    const int fonts[3][3] = {{4, 6, 0}, {8, 12, 0}, {8, 12, 1}};
    ASSERT_EQ(ptr_twinbox.nbfont, 3);
    for (int i = 0; i < 3; i++) {
        const kq_twinboxfont &f = ptr_twinbox.font[i];
        EXPECT_EQ(kq_winbox_getfontsizex(i), fonts[i][0]);
        EXPECT_EQ(kq_winbox_getfontsizey(i), fonts[i][1]);
        EXPECT_EQ(kq_winbox_getfonttype(i), fonts[i][2]);
        EXPECT_EQ(f.bitmap->bitpixel, 8);
        EXPECT_EQ(f.bitmap->crunch, kq_bitmap_crunchraw);
        // The sheet must hold 224 cells, one for each code from 32 to 255.
        EXPECT_EQ((f.bitmap->sizex / f.sizex) * (f.bitmap->sizey / f.sizey), 224) << i;
        int a = -1, r, g, b;
        kq_bitmap_getpalette(f.bitmap, 0, &a, &r, &g, &b);
        EXPECT_EQ(a, 0);
        // Codes below 32 have no glyph and no width, while the space has no ink but takes the full
        // cell.
        EXPECT_EQ(f.cellsize[31], 0);
        EXPECT_EQ(f.cellsize[' '], f.sizex);
    }
    // Drawn proportionally: a narrow letter advances less than a wide one,
    // and no letter more than seven pixels (five of ink, two blank), which
    // the labels beside the dialogs' controls are laid out for.
    EXPECT_LT(kq_winbox_getfontcellsize(2, 'i'), kq_winbox_getfontcellsize(2, 'W'));
    for (int c = '!'; c < 127; c++) {
        EXPECT_LE(kq_winbox_getfontcellsize(2, c), 7) << static_cast<char>(c);
    }
    EXPECT_EQ(kq_winbox_getfontcellsize(1, 'i'), 8);
    EXPECT_STREQ(kq_winbox_getfontname(0), "font_tolvenarlow");
    // Names are matched without regard to case.
    EXPECT_EQ(kq_winbox_getnamedfont("FONT_TolvenarProportional"), 2);
    EXPECT_EQ(kq_winbox_getnamedfont("font_tolvenarmonospaced"), 1);
    EXPECT_EQ(kq_winbox_getnamedfont("nofont"), -1);
    EXPECT_EQ(kq_winbox_getnamedfont(nullptr), -1);

    // Packed value, then alpha, red, green and blue. The value is RGB565: 112 gives 14 in five
    // bits and 28 in six, and 14 << 11 | 28 << 5 | 14 is 0x738E.
    const int colours[5][5] = {{0x0000, 255, 0, 0, 0},
                               {0x4208, 255, 64, 64, 64},
                               {0x738E, 255, 112, 112, 112},
                               {0xC618, 255, 192, 192, 192},
                               {0xFFFF, 255, 255, 255, 255}};
    // In the same order as the colour slots, so that one index serves the table, the slot and the
    // getter.
    int (*const getters[5])() = {kq_winbox_getcolor0, kq_winbox_getcolor1, kq_winbox_getcolor2, kq_winbox_getcolor3,
                                 kq_winbox_getcolor4};
    for (int i = 0; i < 5; i++) {
        const kq_twinboxcolor &c = ptr_twinbox.color[i];
        EXPECT_EQ((std::vector<int>{c.value, c.a, c.r, c.g, c.b}), std::vector<int>(colours[i], colours[i] + 5));
        EXPECT_EQ(getters[i](), colours[i][0]);
    }
    // The image was only mounted for the install.
    EXPECT_EQ(kq_filevirtual_getnamedfilevirtual(kq_tolvenar_filebuffername), nullptr);
    EXPECT_EQ(kq_filememory_isinstalled(kq_tolvenar_filebuffername), 0);

    EXPECT_EQ(kq_winbox_uninstall(), 0);
    for (const kq_twinboxskin &s : kq_winbox_skin)
        EXPECT_EQ(ptr_twinbox.*s.slot, nullptr) << s.file;
    EXPECT_EQ(ptr_twinbox.nbfont, 0);
    EXPECT_EQ(ptr_twinbox.font, nullptr);
    EXPECT_EQ(ptr_twinbox.consoltext, nullptr);
    EXPECT_EQ(ptr_twinbox.consolcolor, nullptr);
    EXPECT_EQ(kq_mouse_getcursorbitmap(), nullptr);
    EXPECT_EQ(kq_mouse_getcursordrawtype(), kq_drawmode_blend);
    // Equal to the baseline only if pictures, fonts, console and cursor were all given back.
    EXPECT_EQ(kq_lowmem_getnbusedblock(), blocks);
    EXPECT_TRUE(capture.console.empty()) << capture.console.front();
}

TEST_F(kq_winbox_state, install_restores_the_directory_at_uninstall)
{
    char start[kq_file_namesize];
    kq_file_getcurrentdirectory(start);
    ASSERT_EQ(install(), 0);
    EXPECT_STREQ(ptr_twinbox.saveddirectory, start);
    const std::string elsewhere = std::string(std::getenv("TMPDIR")) + "elsewhere";
    kq_file_createdirectory(elsewhere.c_str());
    kq_file_setcurrentdirectory(elsewhere.c_str());
    char now[kq_file_namesize];
    kq_file_getcurrentdirectory(now);
    // Makes sure the directory really changed; otherwise the final comparison would pass without
    // the uninstall doing anything.
    ASSERT_STRNE(now, start);
    kq_winbox_uninstall();
    kq_file_getcurrentdirectory(now);
    EXPECT_STREQ(now, start);
}

// The logo is the one picture whose absence makes the install fail. The failure must leave the
// slots, fonts, colours and cursor unset and keep no memory.
TEST_F(kq_winbox_state, without_the_logo_nothing_is_installed)
{
    std::string name = std::string(std::getenv("TMPDIR")) + "nologo.log";
    kq_sys_setlogfilename(name.c_str());
    // The first round grows the file layer's tables for the memory files.
    EXPECT_EQ(install({"winbox/logotolvenar.bvf"}), -1);
    blocks = kq_lowmem_getnbusedblock();
    kq_sys_enablelog();
    EXPECT_EQ(install({"winbox/logotolvenar.bvf"}), -1);
    for (const kq_twinboxskin &s : kq_winbox_skin)
        EXPECT_EQ(ptr_twinbox.*s.slot, nullptr) << s.file;
    EXPECT_EQ(ptr_twinbox.consoltext, nullptr);
    EXPECT_EQ(ptr_twinbox.consolcolor, nullptr);
    EXPECT_EQ(ptr_twinbox.nbfont, 0);
    // A completed install puts 0xFFFF here, so 0 shows that the colours were not set.
    EXPECT_EQ(ptr_twinbox.color[4].value, 0);
    EXPECT_EQ(kq_mouse_getcursorbitmap(), nullptr);
    // The console blocks went back before the failure was returned.
    EXPECT_EQ(kq_lowmem_getnbusedblock(), blocks);
    // An uninstall after the failed install must succeed and must not free the console blocks
    // again.
    EXPECT_EQ(kq_winbox_uninstall(), 0);
    EXPECT_EQ(kq_lowmem_getnbusedblock(), blocks);

    kq_winbox_printconsol("still reported");
    kq_sys_disablelog();
    // Exactly one entry, which also shows that both failed installs printed nothing.
    EXPECT_EQ(capture.console, std::vector<std::string>{"still reported"});
    EXPECT_EQ(line_of(499), "");
    std::vector<uint8_t> log = readfile(name);
    EXPECT_EQ(std::string(log.begin(), log.end()), "still reported\n");
}

TEST_F(kq_winbox_state, missing_pictures_leave_their_slots_empty)
{
    const std::set<std::string> missing = {"winbox/mainmenu.bvf", "winbox/cursor.bvf", "winbox/font_tolvenarlow.bvf"};
    ASSERT_EQ(install(missing), 0);
    // The first round only lets the file layer grow its tables for the memory files; the baseline
    // is then taken again, so that this growth does not count as a leak.
    kq_winbox_uninstall();
    blocks = kq_lowmem_getnbusedblock();
    ASSERT_EQ(install(missing), 0);
    EXPECT_EQ(ptr_twinbox.mainmenu, nullptr);
    EXPECT_NE(ptr_twinbox.submenuselect, nullptr);
    EXPECT_NE(ptr_twinbox.buttonright, nullptr);
    EXPECT_EQ(kq_mouse_getcursorbitmap(), nullptr);
    // The later fonts move down.
    ASSERT_EQ(ptr_twinbox.nbfont, 2);
    // Without the first font this one moves from index 1 to 0 and the proportional one from 2 to
    // 1, so a fixed index is reliable only when no font is missing.
    EXPECT_EQ(kq_winbox_getnamedfont("font_tolvenarmonospaced"), 0);
    EXPECT_EQ(kq_winbox_getfonttype(1), kq_winbox_fonttypeproportional);
    kq_winbox_uninstall();
    EXPECT_EQ(kq_lowmem_getnbusedblock(), blocks);
}

TEST_F(kq_winbox_state, generator_output_is_deterministic_and_embedded)
{
    const std::string tmp = std::getenv("TMPDIR");
    for (const char *dir : {"gen1", "gen2"}) {
        const std::string command = std::string(KQ_TEST_MAKEWINBOXDATA) + " " + tmp + dir + " >/dev/null";
        // Builds the data twice into separate directories; a result of 0 means that the generator
        // ran and succeeded.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    const std::vector<uint8_t> one = readfile(tmp + "gen1/tolvenar_filebuffer.dsk");
    EXPECT_EQ(one, readfile(tmp + "gen2/tolvenar_filebuffer.dsk"));
    EXPECT_EQ(readfile(tmp + "gen1/kq_winboxdata.cpp"), readfile(tmp + "gen2/kq_winboxdata.cpp"));
    // Checked before the comparison, which reads one.size() bytes from the embedded image. A
    // mismatch in either means that the built-in data no longer matches what the generator
    // produces.
    ASSERT_EQ(static_cast<int>(one.size()), kq_tolvenar_getfilebuffersize());
    EXPECT_EQ(std::memcmp(one.data(), kq_tolvenar_getfilebufferpointer(), one.size()), 0);
}

TEST_F(kq_winbox_state, proportional_widths_and_measures)
{
    ASSERT_EQ(install(), 0);
    // 'A' ink in column 2, 'B' in 6, 'C' in 7, '.' in 1; code 112 has ink in
    // column 2 of its bottom row, where a clamped read of the codes beyond a
    // 96-glyph sheet would land.
    kq_tbitmap *b = sheet(96, {{'A', 2, 3}, {'A', 0, 0}, {'B', 6, 7}, {'C', 7, 0}, {'.', 1, 7}, {112, 2, 7}});
    const int f = kq_winbox_insertfont(b, 8, 8, kq_winbox_fonttypeproportional);
    ASSERT_EQ(f, 3);
    // The width is the last ink column plus 3, limited to the cell: column 2 gives 5, while 6 and
    // 7 would give 9 and 10 and stop at 8. A glyph without ink, or a code beyond the sheet, takes
    // the whole cell.
    const int widths[][2] = {{'A', 5}, {'B', 8}, {'C', 8}, {' ', 8}, {'.', 4}, {112, 5}, {128, 8}, {200, 8}, {255, 8}};
    for (const auto &w : widths)
        EXPECT_EQ(ptr_twinbox.font[f].cellsize[w[0]], w[1]) << w[0];
    EXPECT_EQ(ptr_twinbox.font[f].cellsize[31], 0);
    EXPECT_EQ(kq_winbox_getfontcellsize(2, 200), kq_winbox_getfontcellsize(2, '.'));
    // The stored width of code 200 is 8, but the getter of a proportional font answers with that
    // of '.', which is 4.
    EXPECT_EQ(kq_winbox_getfontcellsize(f, 200), 4);
    EXPECT_EQ(kq_winbox_getfontcellsize(f, 'A'), 5);
    EXPECT_EQ(kq_winbox_getfontcellsize(5, 65), 0);
    EXPECT_EQ(kq_winbox_getfontcellsize(-1, 65), 0);
    // Codes 1 and 200 both count as '.', so the sum is 21. The last one is negative where char is
    // signed and must not be used as an index as it is.
    EXPECT_EQ(kq_winbox_getfonttextsize(f, "AB\x01\xC8"), 5 + 8 + 4 + 4);

    kq_tbitmap *fixed = sheet(96, {{'A', 2, 3}});
    const int g = kq_winbox_insertfont(fixed, 8, 8, kq_winbox_fonttypefixed);
    ASSERT_EQ(g, 4);
    EXPECT_EQ(kq_winbox_getfonttextsize(g, "AB"), 16);
    EXPECT_EQ(kq_winbox_getfonttextsize(g, ""), 0);
    EXPECT_EQ(kq_winbox_getfonttextsize(g, nullptr), 0);
    EXPECT_EQ(kq_winbox_getfonttextsize(7, "AB"), 0);
    // Measuring stops after 512 characters, so 600 of them give 4096 and not 4800.
    EXPECT_EQ(kq_winbox_getfonttextsize(g, std::string(600, 'x').c_str()), 512 * 8);
    // A fixed font gives its cell width to codes beyond its 96 glyphs too.
    EXPECT_EQ(ptr_twinbox.font[g].cellsize[255], 8);
    EXPECT_EQ(ptr_twinbox.font[g].cellsize[0], 0);
    EXPECT_EQ(kq_winbox_getfontname(5), nullptr);
    EXPECT_EQ(kq_winbox_getfontname(-1), nullptr);
    EXPECT_STREQ(kq_winbox_getfontname(g), "Synthetic");
    // Both inserted fonts have the same name, and the search returns the lower index.
    EXPECT_EQ(kq_winbox_getnamedfont("SYNTHETIC"), 3);
    EXPECT_EQ(kq_winbox_getfontsizex(5), 0);
    EXPECT_EQ(kq_winbox_getfontsizey(-1), 0);
    EXPECT_EQ(kq_winbox_getfonttype(9), 0);
    EXPECT_EQ(kq_winbox_insertfont(nullptr, 8, 8, 0), -1);

    // The inserted sheets are not freed by the test: a font owns its picture, and the uninstall
    // releases it.
    kq_winbox_uninstall();
    EXPECT_EQ(kq_lowmem_getnbusedblock(), blocks);
}

TEST_F(kq_winbox_state, replace_keeps_or_frees_the_picture)
{
    ASSERT_EQ(install(), 0);
    const int f = kq_winbox_insertfont(sheet(224, {{'A', 2, 0}, {200, 2, 0}}), 8, 8, kq_winbox_fonttypeproportional);
    ASSERT_EQ(f, 3);
    ASSERT_EQ(ptr_twinbox.font[f].cellsize[200], 5);
    const int used = kq_lowmem_getnbusedblock();

    // Another cell width: codes 32 to 127 measured again, the rest kept.
    kq_winbox_replacefont(sheet(224, {{'A', 1, 0}}, 4), 4, 4, f, kq_winbox_fonttypeproportional);
    EXPECT_EQ(kq_winbox_getfontsizex(f), 4);
    EXPECT_EQ(ptr_twinbox.font[f].cellsize['A'], 4);
    EXPECT_EQ(ptr_twinbox.font[f].cellsize[' '], 4);
    EXPECT_EQ(ptr_twinbox.font[f].cellsize[127], 4);
    EXPECT_EQ(ptr_twinbox.font[f].cellsize[128], 8);
    EXPECT_EQ(ptr_twinbox.font[f].cellsize[200], 5);
    // An unchanged count shows that the old picture was freed when the new one took its place.
    EXPECT_EQ(kq_lowmem_getnbusedblock(), used);

    // Refused replaces free the picture and change nothing.
    kq_tbitmap *before = ptr_twinbox.font[f].bitmap;
    struct refused {
        int sizex, sizey, index, type;
    };
    const refused cases[] = {
        {8, 8, 1, kq_winbox_fonttypeproportional}, // font 1 is fixed
        {8, 8, 7, kq_winbox_fonttypeproportional}, {8, 8, -1, kq_winbox_fonttypefixed},
        {0, 8, f, kq_winbox_fonttypeproportional}, {8, 0, f, kq_winbox_fonttypeproportional},
        {200, 8, f, kq_winbox_fonttypeproportional},
    };
    for (const refused &c : cases) {
        // Each case needs a new sheet, because a refused call has already freed the one it was
        // given.
        kq_winbox_replacefont(sheet(96, {}), c.sizex, c.sizey, c.index, c.type);
        EXPECT_EQ(kq_lowmem_getnbusedblock(), used) << c.sizex << " " << c.index;
    }
    EXPECT_EQ(ptr_twinbox.font[f].bitmap, before);
    EXPECT_EQ(kq_winbox_getfontsizex(f), 4);
    EXPECT_EQ(kq_winbox_getfontsizex(1), 8);
    kq_winbox_replacefont(nullptr, 8, 8, f, 1);

    // A fixed font gets the new width for every code from 32.
    kq_winbox_replacefont(sheet(224, {}, 4), 4, 4, 1, kq_winbox_fonttypefixed);
    EXPECT_EQ(ptr_twinbox.font[1].cellsize[255], 4);
    EXPECT_EQ(ptr_twinbox.font[1].cellsize[32], 4);
    EXPECT_EQ(ptr_twinbox.font[1].cellsize[31], 0);

    // Cells of 0 or larger than the sheet are refused without a leak.
    const int cells[][2] = {{0, 8}, {8, 0}, {-8, 8}, {129, 8}, {8, 49}};
    for (const auto &c : cells) {
        EXPECT_EQ(kq_winbox_insertfont(sheet(96, {}), c[0], c[1], kq_winbox_fonttypefixed), -1) << c[0];
        EXPECT_EQ(ptr_twinbox.nbfont, 4);
        EXPECT_EQ(kq_lowmem_getnbusedblock(), used);
    }

    // Frees the fonts ahead of the uninstall, which then has to cope with an empty table and still
    // bring the block count back to the baseline.
    EXPECT_EQ(kq_winbox_freefont(), 0);
    EXPECT_EQ(ptr_twinbox.nbfont, 0);
    EXPECT_EQ(ptr_twinbox.font, nullptr);
    kq_winbox_uninstall();
    EXPECT_EQ(kq_lowmem_getnbusedblock(), blocks);
}
