/*
 * Exercises the driver layer from outside: host heap blocks, square root, date, settings, console
 * and message box, start and stop, and the view lent by the screen. Most state behind these calls
 * belongs to the whole process, such as the hooks, the debug mode and the screen's current driver,
 * so a value set in one test can be seen by the next. Output is observed through a capture object
 * that the installed hooks fill. Tests that run the engine follow one order: start, register the
 * returned table, use memory, stop, then read what the leak report printed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_plugin.h"
#include "kq_lowmem.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_testhooks.h"

namespace {

constexpr int heapsize = 4 * 1024 * 1024;

// Counts the lines that begin with the prefix. Searching backwards from position 0 can only match
// at the start of a line, so a prefix found further in is not counted.
int count_prefix(const std::vector<std::string> &lines, const std::string &prefix)
{
    int n = 0;
    for (const std::string &l : lines)
        n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// Builds the origin text in the form the leak report uses for block n. It reads the live block
// list, so it has to be called before the stop that releases the blocks.
std::string origin_of(int n)
{
    return "id:" + std::to_string(kq_lowmem_getblockid(n)) + " File:" + kq_lowmem_getblockfile(n) +
           " Line:" + std::to_string(kq_lowmem_getblockline(n));
}

// Sets the debug mode back to its default on both sides of a test, because the level is
// process-wide and decides whether the leak summary also goes to a box. The capture is a member,
// so it outlives the hooks object that a test body creates on top of it.
class kq_driver_run : public ::testing::Test {
protected:
    void SetUp() override { kq_sys_setdebugmode(kq_sys_debugdefault); }
    void TearDown() override { kq_sys_setdebugmode(kq_sys_debugdefault); }
    kq_ttestcapture capture;
};

} // namespace

TEST(kq_driver, host_heap_blocks)
{
    // Zero and negative sizes give null rather than a tiny block.
    EXPECT_EQ(kq_driver_memalloc(0), nullptr);
    EXPECT_EQ(kq_driver_memalloc(-5), nullptr);
    // Deallocation accepts null, and it returns null for a real block too, as checked further
    // down.
    EXPECT_EQ(kq_driver_memdealloc(nullptr), nullptr);
    void *a = kq_driver_memalloc(100);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    std::memset(a, 0x5a, 100);
    // From here on only b may be used, since the old pointer is dead once the block has been
    // resized.
    void *b = kq_driver_memrealloc(a, 5000);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
    // Byte 99 is the last one of the old block, so finding it proves the whole 100 bytes were
    // carried over.
    EXPECT_EQ(static_cast<unsigned char *>(b)[99], 0x5a);
    EXPECT_EQ(kq_driver_memdealloc(b), nullptr);
    void *c = kq_driver_memrealloc(nullptr, 64);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(kq_driver_memrealloc(c, -1), nullptr); // refused, c stays valid
    kq_driver_memdealloc(c);
}

// A heap-sized block starts on a 2 MiB boundary (so huge pages can back
// it) and grows, shrinks and goes back like any other.
TEST(kq_driver, heap_sized_blocks_are_aligned_for_huge_pages)
{
    constexpr int mib = 1 << 20;
    // The sizes are the threshold itself, a size just past a multiple of it, and one that is no
    // multiple of 2 MiB. All three must start on the boundary.
    for (int size : {2 * mib, 4 * mib + 16, 3 * mib - 1}) {
        auto *a = static_cast<unsigned char *>(kq_driver_memalloc(size));
        ASSERT_NE(a, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % (2u * mib), 0u) << size;
        // Marking the first and the last byte shows whether the growth by 1 MiB copies the full
        // old size.
        a[0] = 0x11;
        a[size - 1] = 0x22;
        auto *b = static_cast<unsigned char *>(kq_driver_memrealloc(a, size + mib));
        ASSERT_NE(b, nullptr) << size;
        EXPECT_EQ(b[0], 0x11);
        EXPECT_EQ(b[size - 1], 0x22);
        // Shrinking to 64 bytes takes the block from heap size to well below the threshold. Only
        // the first marker still lies inside it.
        auto *c = static_cast<unsigned char *>(kq_driver_memrealloc(b, 64));
        ASSERT_NE(c, nullptr) << size;
        EXPECT_EQ(c[0], 0x11);
        EXPECT_EQ(kq_driver_memdealloc(c), nullptr);
    }
    // Below the threshold: an ordinary block, 16-byte aligned.
    void *small = kq_driver_memalloc(2 * mib - 1);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(small) % 16, 0u);
    kq_driver_memdealloc(small);
}

TEST(kq_driver, sqrt_of_non_positive_is_zero)
{
    // NaN needs its own row because each ordered comparison with it is false, so a plain test for
    // x <= 0 would let it through. The roots of 2.25 and 16 are exact in float, which allows
    // comparing with equality.
    struct { float x, want; } cases[] = {{-4.0f, 0.0f}, {0.0f, 0.0f}, {2.25f, 1.5f}, {16.0f, 4.0f}, {NAN, 0.0f}};
    for (auto c : cases)
        EXPECT_EQ(kq_driver_sqrt(c.x), c.want) << c.x;
}

TEST(kq_driver, date_is_utc_in_packed_fields)
{
    // The driver reads the clock by itself, so a reading is compared only when the second is the
    // same before and after the call. Otherwise the loop tries again, up to three times.
    for (int attempt = 0; attempt < 3; attempt++) {
        std::time_t before = std::time(nullptr);
        int date = 0, time = 0;
        kq_driver_getdate(&date, &time);
        if (std::time(nullptr) != before)
            continue;
        std::tm t{};
        gmtime_r(&before, &t);
        // The year sits above bit 16, the month in bits 8 to 15 and the day in the low byte. 5
        // March 2024 gives 0x07E80305. The additions are needed because tm counts years from 1900
        // and months from 0.
        EXPECT_EQ(date, ((t.tm_year + 1900) << 16) | ((t.tm_mon + 1) << 8) | t.tm_mday);
        // Hour, minute and second fill the three upper bytes and the lowest byte stays zero, so
        // 13:45:30 gives 0x0D2D1E00.
        EXPECT_EQ(static_cast<uint32_t>(time),
                  (uint32_t(t.tm_hour) << 24) | (uint32_t(t.tm_min) << 16) | (uint32_t(t.tm_sec) << 8));
        return;
    }
}

TEST(kq_driver, machine_and_memory_hooks)
{
    EXPECT_STREQ(kq_driver_getmachinename(), "x64_linux");
    EXPECT_EQ(kq_driver_getmachinetype(), 1);
    char buf[4] = {1, 2, 3, 4};
    EXPECT_EQ(kq_driver_dspfill(buf, 0, 4), 0);
    EXPECT_EQ(kq_driver_dspmove(buf + 2, buf, 2), 0);
    EXPECT_EQ(buf[0], 1); // the hooks leave the work to the primitives
    EXPECT_EQ(kq_driver_exception(), 0);
}

TEST(kq_driver, settings_in_console_mode)
{
    kq_driver_startdriver(nullptr);
    ASSERT_EQ(kq_driver_isconsolemode(), 1);
    // In console mode these settings read 0, and so do numbers outside the range such as 0, -1 and
    // 99.
    for (int id : {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 0, -1, 99})
        EXPECT_EQ(kq_driver_extgetint(id), 0) << id;
    // A write to setting 13 has no effect in this mode, while setting 9 just below keeps what it
    // is given.
    kq_driver_extsetint(13, 1);
    EXPECT_EQ(kq_driver_extgetint(13), 0);
    kq_driver_extsetint(9, 1);
    EXPECT_EQ(kq_driver_extgetint(9), 1);
    kq_driver_extsetint(9, 0);
    EXPECT_EQ(kq_driver_extgetint(9), 0);
    EXPECT_EQ(kq_driver_extgetfloat(1), 0.0f);
    EXPECT_EQ(kq_driver_extgetlong(1), 0);
    EXPECT_EQ(kq_driver_extgetvoid(10), nullptr);
    EXPECT_STREQ(kq_driver_getwindowtitle(), "Tolvenar Kq");
    char title[] = "Next window";
    // Setting 10 is the window title. It is written here but read back through its own getter,
    // since extgetvoid(10) gives null. A null title leaves the old one in place.
    kq_driver_extsetvoid(10, title);
    EXPECT_STREQ(kq_driver_getwindowtitle(), "Next window");
    kq_driver_extsetvoid(10, nullptr);
    EXPECT_STREQ(kq_driver_getwindowtitle(), "Next window");
    // 700 characters are cut to 511, which leaves room for the terminator in a 512-byte buffer.
    std::string longtitle(700, 't');
    kq_driver_extsetvoid(10, longtitle.data());
    EXPECT_EQ(std::strlen(kq_driver_getwindowtitle()), 511u);
    kq_driver_stopdriver();
}

// Without a display the alert is skipped and the text still reaches the
// console, exactly as written.
TEST(kq_driver, message_box_without_display_prints_and_returns)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    kq_ttestcapture capture;
    kq_tdriverhooks hooks{};
    hooks.user = &capture;
    // The hook is a plain function pointer, so the lambda cannot capture anything and finds its
    // target through the user pointer.
    hooks.printconsol = [](void *user, const char *text) {
        static_cast<kq_ttestcapture *>(user)->console.emplace_back(text);
        return 0;
    };
    kq_driver_sethooks(&hooks);
    // Window mode, so only the missing display keeps the alert away.
    ptr_tscreenbase.currentmode.driverid = kq_screendriver_opengl1;
    // The percent signs show that the text is not used as a format string. With no box on screen
    // there is no button to report, hence 0.
    EXPECT_EQ(kq_driver_messagebox("100%s done %d"), 0);
    // A null text still prints one line, an empty one, which is why two console lines are
    // expected.
    kq_driver_messagebox(nullptr);
    // The mode and the hooks are put back before the ASSERT below, which leaves the test at once
    // on failure. The hooks must not keep pointing at the local capture.
    ptr_tscreenbase.currentmode.driverid = kq_screendriver_console;
    kq_driver_sethooks(nullptr);
    ASSERT_EQ(capture.console.size(), 2u);
    EXPECT_EQ(capture.console[0], "100%s done %d");
    EXPECT_EQ(capture.console[1], "");
}

TEST(kq_driver, hooks_capture_box_input_and_exit)
{
    kq_ttestcapture capture;
    capture.messageboxbutton = 2;
    capture.inputs.push_back("word");
    {
        // The hooks hold only for this block. After it the exit hook is null again, as the last
        // check shows.
        kq_testhooks hooks(capture);
        EXPECT_EQ(kq_driver_messagebox("Text"), 2);
        char out[512];
        EXPECT_EQ(kq_driver_inputconsol("Prompt", out), 0);
        EXPECT_STREQ(out, "word");
        // The single queued input was used up by the first prompt. A further prompt returns -1 and
        // empties the buffer instead of keeping the old word.
        EXPECT_EQ(kq_driver_inputconsol("Again", out), -1);
        EXPECT_STREQ(out, "");
        // With the hooks in place both exit calls return here and are merely counted, giving 2
        // ends with the status of the second.
        kq_driver_exit();
        kq_driver_exitstatus(1);
    }
    EXPECT_EQ(capture.messages, std::vector<std::string>{"Text"});
    EXPECT_EQ(capture.console, std::vector<std::string>{"Text"});
    EXPECT_EQ(capture.prompts, (std::vector<std::string>{"Prompt", "Again"}));
    EXPECT_EQ(capture.exits, 2);
    EXPECT_EQ(capture.exitstatus, 1) << "the status of the last end";
    EXPECT_EQ(kq_driver_gethooks()->exit, nullptr);
}

TEST_F(kq_driver_run, command_line_and_executable_path)
{
    kq_testhooks hooks(capture);
    // A null command line must read back as an empty string, and text with blanks must come
    // through whole.
    struct { const char *given, *want; } cases[] = {{nullptr, ""}, {"first", "first"}, {"console x.zov", "console x.zov"}};
    for (auto c : cases) {
        // Start only returns the table. The caller has to register it before the getter can hand
        // it to stop.
        kq_texternplugin *table = kq_driver_start(c.given, heapsize, "/not/this/path");
        ASSERT_NE(table, nullptr);
        kq_driver_setexternplugin(table);
        EXPECT_STREQ(kq_sys_getcommandline(), c.want);
        EXPECT_EQ(kq_driver_getexternplugin(), table);
        // A second table, filled directly, serves as the reference. The owner entry is checked by
        // itself and the comparison runs from entry 1.
        kq_texternplugin want;
        kq_plugin_filltable(&want, nullptr);
        EXPECT_EQ(table->entry[kq_externplugin_owner], nullptr);
        for (int i = 1; i < kq_externplugin_nbentry; i++)
            EXPECT_EQ(table->entry[i], want.entry[i]) << i;
        char path[512];
        kq_driver_getexecutablefilename(path);
        // The path comes from the host's own link to the running program and not from the one
        // passed to start, which is deliberately wrong.
        EXPECT_EQ(std::string(path), std::filesystem::read_symlink("/proc/self/exe").string());
        EXPECT_EQ(kq_driver_stop(kq_driver_getexternplugin()), nullptr);
    }
    // A run without leaks prints nothing. The front line is evaluated only when the check fails,
    // so it is never asked of an empty list.
    EXPECT_TRUE(capture.console.empty()) << capture.console.front();
    EXPECT_EQ(capture.exits, 0);
}

TEST_F(kq_driver_run, forty_leaked_blocks)
{
    kq_sys_setdebugmode(0); // level 0: the leak report stays on the console, no box
    kq_testhooks hooks(capture);
    kq_driver_setexternplugin(kq_driver_start(nullptr, heapsize, nullptr));
    // The engine's own blocks (plugin table, allocator pools) go before the report.
    int own = kq_lowmem_getnbusedblock();
    // Blocks of 600 to 639 bytes, each filled with a letter, so sizes and contents differ from one
    // to the next.
    for (int i = 0; i < 40; i++) {
        auto *p = static_cast<char *>(kq_lowmem_alloc(600 + i));
        ASSERT_NE(p, nullptr);
        std::memset(p, 'a' + i % 26, 600 + i);
    }
    ASSERT_EQ(kq_lowmem_getnbusedblock(), own + 40);
    std::string summary = "Memory block still allocated found: 40 " + origin_of(0);
    // Same origin text, but the block's own line starts with a capital, so the first three
    // characters are replaced.
    std::string first = "Id:" + origin_of(0).substr(3);
    kq_driver_stop(kq_driver_getexternplugin());

    ASSERT_GE(capture.console.size(), 3u);
    EXPECT_EQ(capture.console[0], "Memory block still allocated found: 40");
    EXPECT_EQ(capture.console[1], "Dumping blocks...");
    EXPECT_EQ(capture.console[2], first);
    // The summary counts all 40 leaks, but only 32 blocks are listed with their size and dump.
    EXPECT_EQ(count_prefix(capture.console, "Id:"), 32);
    EXPECT_EQ(count_prefix(capture.console, "Size:"), 32);
    EXPECT_EQ(count_prefix(capture.console, "Binary dump:"), 32);
    EXPECT_EQ(capture.console.back(), summary);
    EXPECT_TRUE(capture.messages.empty());
    // Stop reports the leaked blocks and also releases them, so none of the pointers above is
    // valid any more.
    EXPECT_EQ(kq_lowmem_getnbusedblock(), 0);
}

TEST_F(kq_driver_run, debug_mode_shows_the_summary_in_a_box)
{
    kq_testhooks hooks(capture);
    kq_driver_setexternplugin(kq_driver_start(nullptr, heapsize, nullptr));
    // Level 1 adds the message box. The summary remains the last console line either way.
    kq_sys_setdebugmode(1);
    ASSERT_NE(kq_lowmem_alloc(32), nullptr);
    std::string summary = "Memory block still allocated found: 1 " + origin_of(0);
    kq_driver_stop(kq_driver_getexternplugin());
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0], summary);
    EXPECT_EQ(capture.console.back(), summary);
}

// A 2000-byte block: the size includes the header and the dump stops after
// 1024 bytes, 12 full pairs of 80-byte lines and one pair of 64.
TEST_F(kq_driver_run, large_block_dump_is_cut_at_1024_bytes)
{
    kq_testhooks hooks(capture);
    kq_driver_setexternplugin(kq_driver_start(nullptr, heapsize, nullptr));
    auto *p = static_cast<unsigned char *>(kq_lowmem_alloc(2000));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 2000; i++)
        p[i] = static_cast<unsigned char>(i);
    // The header lies directly in front of the returned pointer. It is copied now because the
    // block is gone after stop, and the dump has to begin with these bytes.
    std::vector<unsigned char> header(kq_lowmem_blockheadersize);
    kq_lowmem_copyraw(header.data(), p - kq_lowmem_blockheadersize, kq_lowmem_blockheadersize);
    kq_driver_stop(kq_driver_getexternplugin());

    const std::vector<std::string> &c = capture.console;
    // Two opening lines, three for the block's origin, size and dump heading, 26 for 13 pairs, and
    // the summary: 32 in all.
    ASSERT_EQ(c.size(), 2u + 3u + 26u + 1u);
    EXPECT_EQ(c[3], "Size:" + std::to_string(2000 + kq_lowmem_blockheadersize));
    EXPECT_EQ(c[4], "Binary dump:");
    for (int pair = 0; pair < 13; pair++) {
        // Each byte takes three characters, so a full line has 240 and the last one 192. 12 times
        // 80 plus 64 makes the 1024 bytes.
        size_t want = (pair < 12 ? 80 : 64) * 3;
        EXPECT_EQ(c[5 + 2 * pair].size(), want) << pair;
        EXPECT_EQ(c[6 + 2 * pair].size(), want) << pair;
    }
    // Hex line first, text line second; the header comes first in the dump.
    char hex[4] = {"0123456789abcdef"[header[0] >> 4], "0123456789abcdef"[header[0] & 15], ' ', 0};
    EXPECT_EQ(c[5].substr(0, 3), hex);
    // Data byte i sits at dump position header + i.
    auto textof = [&](size_t pos) { return c[6 + 2 * (pos / 80)].substr((pos % 80) * 3, 3); };
    auto hexof = [&](size_t pos) { return c[5 + 2 * (pos / 80)].substr((pos % 80) * 3, 3); };
    size_t h = kq_lowmem_blockheadersize;
    EXPECT_EQ(textof(h + 65), " A ");
    EXPECT_EQ(hexof(h + 65), "41 ");
    // Only values 32 to 126 appear as themselves in the text line. The checks sit on both edges:
    // 31 and 127 become a question mark, 32 and 126 do not.
    EXPECT_EQ(textof(h + 0), " ? ");
    EXPECT_EQ(textof(h + 31), " ? ");
    EXPECT_EQ(textof(h + 32), "   ");
    EXPECT_EQ(textof(h + 126), " ~ ");
    EXPECT_EQ(textof(h + 127), " ? ");
    EXPECT_EQ(hexof(h + 255), "ff ");
    EXPECT_EQ(c.back().rfind("Memory block still allocated found: 1 id:", 0), 0u);
}

TEST(kq_driver, console_input_reads_one_line_at_a_time)
{
    std::string name = std::string(std::getenv("TMPDIR")) + "input.txt";
    {
        FILE *f = std::fopen(name.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // A long line is cut at 511 and its rest dropped; a last line needs no break.
        std::string text = "  hello\tworld\n\necho \"a b\"\r\n" + std::string(600, 'x') + "\nlast";
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    // Standard input stays attached to this file for the rest of the process.
    ASSERT_NE(std::freopen(name.c_str(), "rb", stdin), nullptr);
    char out[512];
    // Blanks, tabs and quotes survive, and both kinds of line break are removed. The empty second
    // line returns 0 like any other, which keeps it apart from the end of input, reported as -1.
    const std::string want[] = {"  hello\tworld", "", "echo \"a b\"", std::string(511, 'x'), "last"};
    for (const std::string &w : want) {
        // Filling the buffer first would expose a missing terminator or text left from the
        // previous line.
        std::memset(out, 'z', sizeof out);
        EXPECT_EQ(kq_driver_inputconsol(">", out), 0);
        EXPECT_EQ(std::string(out), w);
    }
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(kq_driver_inputconsol(">", out), -1); // end of input leaves it empty
    EXPECT_STREQ(out, "");
    EXPECT_EQ(kq_driver_inputconsol(">", out), -1);
    EXPECT_EQ(kq_driver_inputconsol(">", nullptr), -1);
}

// The screen module lends its view when linked; without it the driver sees
// the screen as it starts, in console mode, and asks nothing of a null view.
TEST(kq_driver, screen_view_is_the_screen_modules_or_the_start_view)
{
    const kq_tdriverscreenlend *lent = kq_driver_getscreenlend();
    ASSERT_NE(lent, nullptr);
    EXPECT_EQ(lent->getdriverid, &kq_screen_getdriverid);
    EXPECT_EQ(lent->getbuffer, &kq_screen_getbuffer);
    // Setting null does not leave a null view: the getter then returns the built-in start view,
    // whose functions can all be called as below.
    kq_driver_setscreenlend(nullptr);
    const kq_tdriverscreenlend *start = kq_driver_getscreenlend();
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(kq_driver_isconsolemode(), 1);
    EXPECT_EQ(kq_driver_isopenglmode(), 0);
    EXPECT_EQ(start->getbuffer(), nullptr);
    EXPECT_EQ(start->getnbmode(), 0);
    EXPECT_EQ(start->getmodedrivername(0), nullptr);
    EXPECT_EQ(kq_driver_extgetint(kq_driverext_videomemory), 0);
    // The screen module's view is process-wide, so it is put back for whatever runs next.
    kq_driver_setscreenlend(lent);
    EXPECT_EQ(kq_driver_getscreenlend(), lent);
}
