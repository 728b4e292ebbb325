#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_sys.h"
#include "kq_testhooks.h"
#include "kq_winbox.h"

namespace {

std::string line_of(int n, int *colour = nullptr)
{
    char buf[kq_winbox_consollinesize + 1];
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

class kq_winbox_console : public ::testing::Test {
protected:
    void SetUp() override
    {
        hooks = new kq_testhooks(capture);
        kq_driver_setexternplugin(kq_driver_start(nullptr, 4 * 1024 * 1024, nullptr));
        kq_sys_install();
        kq_sys_setdebugmode(0);
        ASSERT_EQ(kq_winbox_install(), 0);
        // A marker line, so each test sees only what it added after it.
        kq_winbox_printdirectconsol("marker", 0);
        capture.console.clear();
    }
    void TearDown() override
    {
        kq_winbox_uninstall();
        kq_sys_uninstall();
        capture.console.clear();
        kq_driver_stop(kq_driver_getexternplugin());
        delete hooks;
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

struct appendcase {
    const char *text;
    std::vector<std::string> lines;
};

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
        kq_winbox_printdirectconsol("marker", 0);
        kq_winbox_printdirectconsol(c.text, 7);
        EXPECT_EQ(added(), c.lines) << c.text;
    }
    kq_winbox_printdirectconsol("marker", 0);
    std::string t150 = std::string(70, 'a') + std::string(70, 'b') + std::string(10, 'c');
    kq_winbox_printdirectconsol(t150.c_str(), 0);
    EXPECT_EQ(added(), (std::vector<std::string>{std::string(70, 'a'), std::string(70, 'b'), "cccccccccc"}));

    kq_winbox_printdirectconsol("marker", 0);
    kq_winbox_printdirectconsol((l70 + "\n").c_str(), 0);
    EXPECT_EQ(added(), (std::vector<std::string>{l70, ""}));
    EXPECT_EQ(line_of(498).size(), 70u);
}

TEST_F(kq_winbox_console, colours_and_line_access)
{
    kq_winbox_printdirectconsol("red\nnext", 0xF800);
    int colour = 0;
    EXPECT_EQ(line_of(498, &colour), "red");
    EXPECT_EQ(colour, 0xF800);
    EXPECT_EQ(line_of(499, &colour), "next");
    EXPECT_EQ(colour, 0xF800);
    for (int bad : {500, -1, 1 << 30}) {
        EXPECT_EQ(line_of(bad, &colour), "") << bad;
        EXPECT_EQ(colour, 0);
    }
    kq_winbox_setconsolline(10, std::string(90, 'q').c_str(), 3);
    EXPECT_EQ(line_of(10, &colour), std::string(70, 'q'));
    EXPECT_EQ(colour, 3);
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
    kq_winbox_printint("n", -5);
    kq_winbox_printhex("h", 255);
    kq_winbox_print("plain");
    kq_winbox_printfloat("f", 1.5f);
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
    ptr_twinbox.printcounter = 0;
    for (int i = 0; i < 7; i++)
        kq_winbox_print("t");
    EXPECT_EQ(ptr_twinbox.printcounter, 7);
    ptr_twinbox.consolfirstline = 0;
    kq_winbox_print("t");
    EXPECT_EQ(ptr_twinbox.printcounter, 0);
    EXPECT_EQ(ptr_twinbox.consolfirstline, kq_winbox_consolfirstshown);
}

TEST_F(kq_winbox_console, log_gets_console_lines_but_not_the_direct_console)
{
    std::string name = std::string(std::getenv("TMPDIR")) + "console.log";
    kq_sys_setlogfilename(name.c_str());
    kq_winbox_printconsol("off");
    kq_sys_enablelog();
    kq_winbox_printconsol("a\nb");
    kq_winbox_printdirectconsol("direct", 0);
    kq_winbox_printcolorconsol("warn 100%s", kq_winbox_warningcolor);
    kq_sys_disablelog();
    kq_winbox_printconsol("off again");
    std::ifstream f(name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    EXPECT_EQ(s.str(), "a\nb\nwarn 100%s\n");
}

TEST_F(kq_winbox_console, direct_console_waits_through_the_hook)
{
    capture.directconsolbutton = 2;
    ptr_twinbox.consolfirstline = 0;
    EXPECT_EQ(kq_winbox_directconsol(), 2);
    EXPECT_EQ(capture.directconsols, 1);
    EXPECT_EQ(ptr_twinbox.consolfirstline, kq_winbox_consolfirstshown);
}
