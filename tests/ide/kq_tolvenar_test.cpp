/*
 * Tests the engine's start and shutdown, once as a separate program and then inside the test
 * process. The in-process tests follow one order: capture hooks, driver start, install, checks,
 * uninstall, driver stop. The engine keeps its state in globals shared by these tests, so several
 * of them plant values before install or uninstall and check that they are gone afterwards. What
 * the engine prints or reports ends up in the capture object, which is read for the banner and for
 * unexpected messages.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_sys.h"
#include "kq_testhooks.h"
#include "kq_testpresent.h"
#include "kq_testprogram.h"
#include "kq_file.h"
#include "kq_bitmap.h"
#include "kq_filevirtual.h"
#include "kq_font.h"
#include "kq_mouse.h"
#include "kq_profile.h"
#include "kq_screen.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"

namespace {

// The fixed start of the third banner line. The date and time that follow it vary, so the tests
// compare this prefix and treat the rest separately.
const std::string banner_tail = std::string(kq_tolvenar_name) + " - x64_linux - ";

} // namespace

TEST(kq_tolvenar, program_prints_the_banner_and_ends_with_the_runs_status)
{
    // Without a display the plain start cannot open its window: a failure.
    const char *display = std::getenv("DISPLAY");
    // An empty DISPLAY counts as unset. With a display named, the plain run is expected to end
    // with 0.
    const int windowstatus = display != nullptr && display[0] != 0 ? 0 : 1;
    const struct {
        std::vector<std::string> args;
        int status;
    } runs[] = {{{}, windowstatus},
                {{"console"}, 0},
                {{"console", "extra", "words"}, 0},
                // No such script: the word runs as a console line, which does not compile.
                {{"game.zov"}, 1}};
    for (const auto &[args, status] : runs) {
        kq_ttestprogram r = kq_testprogram_run(args);
        EXPECT_EQ(r.status, status) << testing::PrintToString(args);
        std::vector<std::string> lines = kq_testprogram_lines(r.out);
        // Fatal, because the checks below index up to lines[3].
        ASSERT_GE(lines.size(), 4u) << r.out;
        EXPECT_EQ(lines[0], "Tolvenar Kq 3d game engine");
        // rfind with position 0 can match at the start alone, which makes it a prefix test.
        EXPECT_EQ(lines[2].rfind(banner_tail, 0), 0u) << lines[2];
        EXPECT_EQ(lines[3], "");
        EXPECT_EQ(r.out.find("Memory block"), std::string::npos) << r.out;
    }
}

TEST(kq_tolvenar, install_chooses_the_screen)
{
    // The first three cases reach the console screen by different ways: the word itself, a script
    // name in mixed case, and the mode argument with no command line. The last has none of these
    // and gets the window driver, with a size 32 and 64 below the 1024 x 768 desktop.
    struct {
        const char *commandline;
        int mode;
        int sx, sy, id, consolemode;
    } const cases[] = {
        {"console", 0, 640, 480, 0, 1},
        {"Game.ZOX", 0, 640, 480, 0, 1},
        {nullptr, kq_tolvenar_modeconsole, 640, 480, 0, 1},
        // SDL video does not run here: the desktop counts as 1024 x 768.
        {nullptr, 0, 992, 704, 2, 0},
    };
    // A window start moves to the program's directory.
    const std::filesystem::path here = std::filesystem::current_path();
    // A full start and stop is run for each case. The checks are non-fatal, so a failing one
    // cannot skip the shutdown or the return to the old directory after the loop.
    for (const auto &c : cases) {
        kq_ttestcapture capture;
        kq_testhooks hooks(capture);
        kq_testpresent present; // the window mode opens no window
        kq_driver_setexternplugin(kq_driver_start(c.commandline, 4 * 1024 * 1024, nullptr));
        EXPECT_EQ(kq_tolvenar_install(c.mode), 1);
        EXPECT_EQ(kq_screen_getsizex(), c.sx);
        EXPECT_EQ(kq_screen_getsizey(), c.sy);
        EXPECT_EQ(kq_screen_getdriverid(), c.id);
        EXPECT_EQ(ptr_ttolvenar.consolemode, c.consolemode);
        EXPECT_NE(kq_screen_getbuffer(), nullptr);
        kq_tolvenar_uninstall();
        kq_driver_stop(kq_driver_getexternplugin());
        // Resets the screen state by hand, so that the next case cannot pass on values left by
        // this one.
        ptr_tscreenbase = kq_tscreenbase{};
        EXPECT_TRUE(capture.messages.empty());
    }
    std::filesystem::current_path(here);
}

TEST(kq_tolvenar, install_and_uninstall_in_process)
{
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    kq_driver_setexternplugin(kq_driver_start("console", 4 * 1024 * 1024, nullptr));
    EXPECT_EQ(kq_tolvenar_install(0), 1);
    EXPECT_STREQ(kq_tolvenar_getname(), kq_tolvenar_name);
    EXPECT_EQ(kq_tolvenar_getversion(), 12548);
    EXPECT_EQ(kq_file_getcachesize(), 8192);
    EXPECT_EQ(kq_tolvenar_main(), 0);
    kq_tolvenar_uninstall();
    kq_driver_stop(kq_driver_getexternplugin());
    // The console run prints its word, then reads its input: none here.
    ASSERT_EQ(capture.console.size(), 5u);
    // The five lines are the banner at 0 to 3 and then the command word, which the call to main
    // printed.
    EXPECT_EQ(capture.console[4], "console");
    EXPECT_EQ(capture.prompts, std::vector<std::string>{"> "});
    EXPECT_EQ(capture.console[0], "Tolvenar Kq 3d game engine");
    const std::string &third = capture.console[2];
    ASSERT_EQ(third.rfind(banner_tail, 0), 0u);
    // "May 25 2013 - 21:05:17"
    std::string when = third.substr(banner_tail.size());
    // The prefix is already cut off, so the first " - " found is the one between date and time. In
    // "May 25 2013 - 21:05:17" it is at 11, which leaves 11 characters of date and, from 14 on, 8
    // of time.
    size_t dash = when.find(" - ");
    ASSERT_NE(dash, std::string::npos);
    std::string date = when.substr(0, dash);
    std::string time = when.substr(dash + 3);
    // A one-digit day gives the shortest date, as in "May 5 2013" with 10 characters. A day padded
    // with a blank would show up as two spaces in a row, which the next check rejects.
    EXPECT_GE(date.size(), 10u);
    EXPECT_EQ(date.find("  "), std::string::npos);
    EXPECT_EQ(time.size(), 8u);
    EXPECT_EQ(time[2], ':');
    EXPECT_EQ(capture.console[3], "");
    EXPECT_TRUE(capture.messages.empty());
}

TEST(kq_tolvenar, install_reads_the_toolkit_from_the_embedded_image)
{
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    kq_driver_setexternplugin(kq_driver_start("console", 4 * 1024 * 1024, nullptr));
    // The image is there before install, and install depends on it for the logo and the three
    // fonts.
    ASSERT_GT(kq_tolvenar_getfilebuffersize(), 0);
    ASSERT_NE(kq_tolvenar_getfilebufferpointer(), nullptr);
    ASSERT_EQ(kq_tolvenar_install(0), 1);
    EXPECT_NE(ptr_twinbox.logo, nullptr);
    EXPECT_EQ(ptr_twinbox.nbfont, 3);
    // The banner went into the console buffer as well.
    int found = 0;
    // Scans the whole console buffer, since the banner's row is not fixed here. Finding it exactly
    // once also rules out a banner printed twice.
    for (int i = 0; i < kq_winbox_consolnbline; i++) {
        char line[kq_winbox_consollinesize + 1];
        kq_winbox_getconsolline(i, line, nullptr);
        found += std::string(line) == "Tolvenar Kq 3d game engine" ? 1 : 0;
    }
    EXPECT_EQ(found, 1);
    // Mounted only while the toolkit installed.
    EXPECT_EQ(kq_filevirtual_getnamedfilevirtual(kq_tolvenar_filebuffername), nullptr);
    // The memory file behind the mount must be gone too, not just the mount.
    EXPECT_EQ(kq_filememory_isinstalled(kq_tolvenar_filebuffername), 0);
    kq_tolvenar_uninstall();
    EXPECT_EQ(ptr_twinbox.logo, nullptr);
    kq_driver_stop(kq_driver_getexternplugin());
}

TEST(kq_tolvenar, install_and_uninstall_clear_the_mice)
{
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    kq_driver_setexternplugin(kq_driver_start("console", 4 * 1024 * 1024, nullptr));
    // Stale values planted so that the zero delta and the new clipping limit below prove that
    // install wrote them.
    ptr_tmouse[2].deltax = 7;
    ptr_tmouseglobal.clipxmax = 99;
    ASSERT_EQ(kq_tolvenar_install(0), 1);
    EXPECT_EQ(ptr_tmouse[2].deltax, 0);
    // The console screen chosen after the mice clips them to its size.
    EXPECT_EQ(kq_mouse_getclippingxmax(), 639);
    // The same for uninstall, with one value in a single mouse and one in the state the mice
    // share.
    ptr_tmouse[1].leftbutton = 2;
    ptr_tmouseglobal.idletime = 40;
    kq_tolvenar_uninstall();
    EXPECT_EQ(ptr_tmouse[1].leftbutton, 0);
    EXPECT_EQ(ptr_tmouseglobal.idletime, 0);
    kq_driver_stop(kq_driver_getexternplugin());
}

TEST(kq_tolvenar, install_and_uninstall_the_profiler)
{
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    kq_driver_setexternplugin(kq_driver_start("console", 4 * 1024 * 1024, nullptr));
    // A leftover lock count that install has to clear.
    ptr_tprofile.lockcount = 3;
    ASSERT_EQ(kq_tolvenar_install(0), 1);
    EXPECT_EQ(kq_profile_getnbelement(), 23);
    EXPECT_EQ(ptr_tprofile.lockcount, 0);
    EXPECT_EQ(kq_profile_isenabled(), 0);
    kq_tolvenar_uninstall();
    // The 23 elements registered by install must be gone again before the driver stops.
    EXPECT_EQ(kq_profile_getnbelement(), 0);
    kq_driver_stop(kq_driver_getexternplugin());
    EXPECT_TRUE(capture.messages.empty());
}

TEST(kq_tolvenar, install_and_uninstall_the_fonts)
{
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    kq_driver_setexternplugin(kq_driver_start("console", 4 * 1024 * 1024, nullptr));
    ASSERT_EQ(kq_tolvenar_install(0), 1);
    EXPECT_NE(ptr_tglobalfont.fonts, nullptr);
    EXPECT_EQ(kq_font_getdepth(), 1.0f);
    // The 16 x 8 bitmap has room for two 8 x 8 cells, matching the count of 2. The test frees
    // neither font nor bitmap: uninstall has to, or the stop below would report them.
    kq_tfont *font = kq_font_new("f", kq_bitmap_create("s", 16, 8, 32), nullptr, nullptr, 'a', 2, 8, 8, 0, 0, 2, 0);
    // The font was named "f", so the lookup has to ignore case.
    EXPECT_EQ(kq_font_getnamedfont("F"), font);
    kq_tolvenar_uninstall();
    EXPECT_EQ(ptr_tglobalfont.fonts, nullptr);
    // The shutdown report would list the font's glyphs and bitmap here.
    kq_driver_stop(kq_driver_getexternplugin());
    EXPECT_TRUE(capture.messages.empty());
}
