/*
 * Checks where printed console lines go: to the host, to a text and colour buffer lent by a
 * caller, and to a lent log writer. Each test lends what it needs, prints, and then looks at the
 * captured host lines, the buffer rows or the recorded callbacks. What is lent sits in global
 * state that outlives a test, so the fixture puts the console part back afterwards.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kq_consolprint.h"
#include "kq_sys.h"
#include "kq_testhooks.h"

namespace {

// What the layers above would lend, recorded.
struct kq_tconsolprintlender {
    // Rows have a fixed width and start zeroed, so a row not yet written reads as an empty string.
    // Colours run parallel, one per row.
    std::vector<char> text = std::vector<char>(kq_winbox_consolnbline * kq_winbox_consollinesize, 0);
    std::vector<uint16_t> color = std::vector<uint16_t>(kq_winbox_consolnbline, 0);
    int32_t counter = 0;
};

// The callbacks are plain functions without a context argument, so they record into globals that
// SetUp clears.
int kq_consolprint_shows = 0;
std::vector<std::string> kq_consolprint_logged;
std::vector<std::string> kq_consolprint_killed;

int show(int, int)
{
    kq_consolprint_shows++;
    return 0;
}

void logline(const char *text)
{
    kq_consolprint_logged.emplace_back(text);
}

void killlog(const char *name)
{
    kq_consolprint_killed.emplace_back(name);
}

std::string line(const kq_tconsolprintlender &l, int n)
{
    const char *p = l.text.data() + n * kq_winbox_consollinesize;
    // The length is bounded by the row, so a row without a terminator does not run on into the
    // next.
    return std::string(p, strnlen(p, kq_winbox_consollinesize));
}

class kq_consolprinttest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = ptr_tconsolprint;
        kq_consolprint_shows = 0;
        kq_consolprint_logged.clear();
        kq_consolprint_killed.clear();
    }
    // The lent buffers are locals of the tests; restoring the old state keeps their addresses from
    // being used after they are gone.
    void TearDown() override { ptr_tconsolprint = saved; }
    kq_tconsolprint saved{};
    kq_ttestcapture capture;
};

TEST_F(kq_consolprinttest, without_a_lent_buffer_lines_only_reach_the_host)
{
    kq_consolprint_lend(nullptr, nullptr, nullptr, nullptr);
    kq_testhooks hooks(capture);
    kq_winbox_printconsol("plain");
    kq_winbox_printcolorconsol(nullptr, kq_winbox_warningcolor);
    kq_winbox_printdirectconsol("direct", 0);
    // A null text arrives as an empty line and is not dropped.
    EXPECT_EQ(capture.console, (std::vector<std::string>{"plain", "", "direct"}));
}

TEST_F(kq_consolprinttest, a_lent_buffer_gets_each_line_wrapped_at_70_with_its_colour)
{
    kq_tconsolprintlender l;
    kq_consolprint_lend(l.text.data(), l.color.data(), &l.counter, show);
    kq_testhooks hooks(capture);
    const std::string longline(75, 'x');
    kq_winbox_printcolorconsol(longline.c_str(), kq_winbox_warningcolor);
    kq_winbox_printconsol("a\r\nb");
    // The newest line is in the bottom row and older ones sit above it. The 75 characters take two
    // rows, 70 and 5, and "a\r\nb" takes two more, as \r\n counts as one break.
    const int last = kq_winbox_consolnbline - 1;
    EXPECT_EQ(line(l, last - 3), std::string(70, 'x'));
    EXPECT_EQ(line(l, last - 2), "xxxxx");
    // The wrapped remainder keeps the colour of its line.
    EXPECT_EQ(l.color[last - 2], kq_winbox_warningcolor);
    EXPECT_EQ(line(l, last - 1), "a");
    EXPECT_EQ(line(l, last), "b");
    EXPECT_EQ(l.color[last], 0);
}

// Half a buffer would be written without its colours.
TEST_F(kq_consolprinttest, a_buffer_without_its_colours_is_not_taken)
{
    kq_tconsolprintlender l;
    kq_consolprint_lend(l.text.data(), nullptr, nullptr, nullptr);
    EXPECT_EQ(ptr_tconsolprint.text, nullptr);
    kq_testhooks hooks(capture);
    kq_winbox_printconsol("kept out");
    EXPECT_EQ(line(l, kq_winbox_consolnbline - 1), "");
}

TEST_F(kq_consolprinttest, every_eighth_trace_shows_the_lent_view_and_starts_counting_again)
{
    kq_tconsolprintlender l;
    kq_consolprint_lend(l.text.data(), l.color.data(), &l.counter, show);
    kq_testhooks hooks(capture);
    for (int i = 0; i < 7; i++)
        kq_winbox_printint("n", i);
    EXPECT_EQ(l.counter, 7);
    EXPECT_EQ(kq_consolprint_shows, 0);
    // Both trace calls share one counter: seven integers bring it to 7, and this text is the
    // eighth, which resets it and calls the view.
    kq_winbox_print("t");
    EXPECT_EQ(l.counter, 0);
    EXPECT_EQ(kq_consolprint_shows, 1);
    EXPECT_EQ(capture.console.back(), "t");
    // Taken back: the view is no longer called.
    kq_consolprint_lend(nullptr, nullptr, nullptr, nullptr);
    // Sixteen traces would have shown the view twice more had it still been lent.
    for (int i = 0; i < 16; i++)
        kq_winbox_print("u");
    EXPECT_EQ(kq_consolprint_shows, 1);
    EXPECT_EQ(kq_consolprint_show(-1, -1), 0);
}

TEST_F(kq_consolprinttest, the_lent_log_gets_print_lines_only_while_logging_is_on)
{
    kq_sys_install();
    kq_consolprint_setlog(logline, killlog);
    kq_testhooks hooks(capture);
    kq_winbox_printconsol("off");
    kq_sys_enablelog();
    kq_winbox_printconsol("one");
    // Reaches the log neither here nor later, although logging is on: direct printing bypasses it,
    // so only "one" and "two" are expected.
    kq_winbox_printdirectconsol("direct", 0);
    kq_winbox_printcolorconsol("two", kq_winbox_warningcolor);
    kq_sys_disablelog();
    kq_winbox_printconsol("off again");
    EXPECT_EQ(kq_consolprint_logged, (std::vector<std::string>{"one", "two"}));
    // Clearing passes the name on to the lent function even while logging is off.
    kq_consolprint_clearlog("x.log");
    EXPECT_EQ(kq_consolprint_killed, (std::vector<std::string>{"x.log"}));
    // Without a writer nothing is written and nothing fails.
    kq_consolprint_setlog(nullptr, nullptr);
    kq_sys_enablelog();
    kq_winbox_printconsol("nowhere");
    kq_sys_disablelog();
    kq_consolprint_clearlog("x.log");
    EXPECT_EQ(kq_consolprint_logged.size(), 2u);
    EXPECT_EQ(kq_consolprint_killed.size(), 1u);
    kq_sys_install();
}

} // namespace
