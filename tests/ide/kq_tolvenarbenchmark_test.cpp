// The benchmark on the null present and the scripted host, the frame timer
// forced to a second so that each pass ends after its first load: the
// hardware passes take the software column. Its questions are answered as
// they come, by a watch over the console that runs at each new frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_driverhost.h"
#include "kq_eng3d.h"
#include "kq_field.h"
#include "kq_obj3d.h"
#include "kq_profile.h"
#include "kq_scn3d.h"
#include "kq_screen.h"
#include "kq_sys.h"
#include "kq_testdocument.h"
#include "kq_testidewindow.h"
#include "kq_testtexteditor.h"
#include "kq_testtools.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"
#include "kq_tolvenar_local.h"
#include "kq_tolvenartools.h"
#include "kq_winboxmenu.h"

namespace {

constexpr int kq_testescape = 41; // the host's Escape key

// The watch: called once at the start of every frame the host begins.
kq_testhost *watched = nullptr;
// The framesbegun value handled last. It starts at -1, which no frame count equals, so the first
// poll of a test calls onframe.
int seen = -1;
// Set inside a test to a lambda with reference captures. TearDown empties it first, because the
// locals it refers to are gone once the test body has returned.
std::function<void()> onframe;
// The pollevent hook that SetUp found, called by watchhook and put back by TearDown.
int (*inner)(void *, kq_tdriverevent *) = nullptr;

// Runs the host's own poll first and returns its result unchanged, so the scripted input is not
// disturbed. There may be several polls in one frame; the compare with framesbegun lets onframe
// run on the first of them alone. With seen at 3 and counts of 4, 4 and 5 over three polls, it
// runs on the first and the third.
int watchhook(void *user, kq_tdriverevent *event)
{
    const int r = inner(user, event);
    if (watched != nullptr && watched->framesbegun != seen) {
        // Stored before the call, so a poll made from inside onframe finds this frame already
        // handled and does not enter the callback again.
        seen = watched->framesbegun;
        if (onframe)
            onframe();
    }
    return r;
}

// The 11 opening lines of a report, in order. A later test reads the contact at index 4 and the
// machine owner at index 10, so a line added here shifts both.
const std::vector<std::string> kQuestions = {
    "=====================",
    "Tolvenar Kq Benchmark",
    "=====================",
    "",
    std::string("Please fill the following questions and send this file to ") + kq_tolvenar_defaultbenchmarkcontact,
    "All questions must be filled correctly for being registered with official results!",
    "",
    "Operating system: (ex: Windows XP, MacOsX 10.5, Debian Linux 4.0)",
    "Processor, hardware thread, frequency and ram: (ex: AMD Athlon XP 2800+, 1 thread, 1600MHz, 512Mb)",
    "Graphic card and ram: (ex: NVidia GeForce4 420 Go, 32Mb)",
    std::string("Machine owner and name: ") + kq_tolvenar_defaultbenchmarkexample,
};
// The five 3D passes in the order their lines are printed. Each text stands between the opening
// bracket and the check value of its result line.
const char *const kLabels[] = {"wireframe software - ", "pure software - ", "pure hardware - ",
                               "dynamic hardware - ", "static hardware - "};

// Runs the benchmark on the scripted window with the event poll routed through watchhook. A test
// queues its answers on dialog beforehand or gives them from onframe, then reads what was printed
// through lastline, count and results.
class kq_tolvenarbenchmark : public kq_testidewindow {
protected:
    kq_tolvenarbenchmark() : kq_testidewindow(4000) {}
    void SetUp() override
    {
        kq_testidewindow::SetUp();
        kq_sys_forcetimer(1000);
        // Copies the whole hook table and swaps one entry, so the host's other hooks stay in
        // place. inner must be set before the table is installed, since watchhook calls it without
        // a test for null.
        kq_tdriverhooks h = *kq_driver_gethooks();
        inner = h.pollevent;
        h.pollevent = watchhook;
        kq_driver_sethooks(&h);
        watched = host;
        // Reset for each test, or a count left by the test before could equal the new host's first
        // one and hide that frame.
        seen = -1;
    }
    void TearDown() override
    {
        // Undoes SetUp in an order that matters: the callback and the host pointer go first, then
        // the poll hook and the timer, and the base class last, since host comes from there.
        onframe = nullptr;
        watched = nullptr;
        kq_tdriverhooks h = *kq_driver_gethooks();
        h.pollevent = inner;
        kq_driver_sethooks(&h);
        kq_sys_forcetimer(0);
        kq_testidewindow::TearDown();
    }
    std::string lastline() const { return capture.console.empty() ? "" : capture.console.back(); }
    int count(const std::string &line) const { return kq_testtools_count(capture.console, line); }
    std::vector<std::string> results() const
    {
        // The result lines in the order printed: the 2D line, one line per finished pass, then the
        // average if the run gets that far. rfind with position 0 matches at the start of a line
        // only.
        std::vector<std::string> r;
        for (const std::string &l : capture.console)
            if (l.rfind("Benchmark result: ", 0) == 0)
                r.push_back(l);
        return r;
    }
    // The sphere's triangles times 8 per driver core.
    static int64_t scenetriangles()
    {
        // The count is taken after the weld and before the scene is freed. A sphere of 100
        // triangles on 4 cores would give 100 * 8 * 4 = 3200.
        kq_tscn3d *scene = kq_scn3d_new();
        kq_scn3d_createsphere(scene, "Sphere", 0, 0, 0, 256, 32, 0, 12, 255, 255, 255, 255);
        kq_scn3d_weld(scene);
        const int64_t t = kq_obj3d_getnbtriangle(kq_scn3d_getindexedobj3d(scene, 0));
        kq_scn3d_free(scene);
        return t * 8 * kq_driver_threadgetnbcore();
    }
};

TEST_F(kq_tolvenarbenchmark, the_report_holds_the_questions_the_machine_the_2d_line_five_passes_and_the_average)
{
    // The second round turns multicore off; of the values checked below, only the expected number
    // of cores depends on it.
    for (const char *multicore : {"1", "0"}) {
        SCOPED_TRACE(multicore);
        kq_field_setnamedkeyvalue(kq_sys_getfield(), "render_multicore", multicore);
        kq_twbtexteditor *report = kq_winbox_texteditornew();
        EXPECT_TRUE(kq_tolvenar_benchmarkreport(report));
        const std::vector<std::string> lines = kq_testdocument_lines(report);
        kq_winbox_texteditorfree(report);
        // 11 questions, 4 machine lines, the 2D line, 5 passes and the average make 22. This is an
        // assertion because the indexes below rely on it.
        ASSERT_EQ(lines.size(), kQuestions.size() + 4 + 1 + 5 + 1);
        for (size_t i = 0; i < kQuestions.size(); i++)
            EXPECT_EQ(lines[i], kQuestions[i]);
        size_t at = kQuestions.size();
        EXPECT_EQ(lines[at++], std::string("Tolvenar Kq version: ") + kq_tolvenar_getname());
        EXPECT_EQ(lines[at++], "Tolvenar Kq driver: x64_linux");
        const int cores = std::string(multicore) == "0" ? 1 : kq_driver_threadgetnbcore();
        EXPECT_EQ(lines[at++], "Cores detected: " + std::to_string(cores));
        // The nearest mode the driver has to 640 x 480 x 16.
        EXPECT_EQ(lines[at++], "Screen resolution: " + std::to_string(kq_screen_getsizex()) + "*" +
                                   std::to_string(kq_screen_getsizey()) + " " +
                                   std::to_string(kq_screen_getbitpixel()) + " bits per pixel.");
        EXPECT_EQ(kq_screen_getsizex(), 640);
        EXPECT_EQ(kq_screen_getsizey(), 480);

        int64_t d = 0;
        EXPECT_TRUE(kq_testtools_checkline(lines[at], &d)) << lines[at];
        // d divides 1000 in the next check, so a 0 has to stop the test here. For 7 ms the line
        // must say 1000 / 7 = 142 fps; the compare leaves out the check value, which starts at the
        // last "0x".
        ASSERT_GE(d, 1);
        EXPECT_EQ(lines[at].substr(0, lines[at].rfind("0x")),
                  "Benchmark result: " + std::to_string(d) + " milliseconds per 2d flush, " +
                      std::to_string(1000 / d) + " fps (");
        at++;
        // Every rate counts the whole scene, 8 objects per driver core.
        const int64_t triangles = scenetriangles();
        int64_t total = 0;
        for (const char *label : kLabels) {
            int64_t best = 0;
            EXPECT_TRUE(kq_testtools_checkline(lines[at], &best)) << lines[at];
            EXPECT_EQ(lines[at].substr(0, lines[at].rfind("0x")),
                      "Benchmark result: " + std::to_string(best) + " triangles per second (" + label);
            EXPECT_GT(best, 0) << label;
            // The rate must be a whole number of scenes, in the round without multicore too:
            // scenetriangles multiplies by the driver's core count, not by the reported one.
            EXPECT_EQ(best % triangles, 0) << label;
            total += best;
            at++;
        }
        int64_t average = 0;
        EXPECT_TRUE(kq_testtools_checkline(lines[at], &average)) << lines[at];
        // A whole-number division by the five passes, with the remainder dropped. The 2D line is
        // no part of the total.
        EXPECT_EQ(average, total / 5);
        EXPECT_EQ(lines[at].substr(0, lines[at].rfind("0x")),
                  "Benchmark result: " + std::to_string(average) + " triangles per second (total average -");
        // The result lines went to the console too.
        for (size_t i = kQuestions.size() + 4; i < lines.size(); i++)
            EXPECT_EQ(count(lines[i]), 1) << lines[i];
        // The second round may print the same result lines again; without this they would be
        // counted twice and fail the check for exactly one.
        capture.console.clear();
    }
    EXPECT_EQ(kq_sys_getdebugmode(), 0);
    EXPECT_NE(kq_profile_isenabled(), 0);
    EXPECT_EQ(kq_eng3d_isinstalled(), 0);
}

// The driver never reports less than 7 ms; a frame time of 0 in its record
// divided 1000 by zero.
TEST_F(kq_tolvenarbenchmark, a_2d_frame_time_of_0_counts_as_1)
{
    // Writes 0 at each frame until the 2D line is out, then leaves the driver's record alone for
    // the 3D passes.
    onframe = [&] {
        if (results().empty())
            ptr_tdriver.frametime = 0;
    };
    kq_twbtexteditor *report = kq_winbox_texteditornew();
    kq_tolvenar_benchmarkreport(report);
    kq_winbox_texteditorfree(report);
    const std::vector<std::string> r = results();
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r[0].substr(0, r[0].rfind("0x")), "Benchmark result: 1 milliseconds per 2d flush, 1000 fps (");
}

TEST_F(kq_tolvenarbenchmark, the_check_value_is_the_low_32_bits_xor_the_constant_which_is_a_setting)
{
    // The third case by hand: 0x1234567890 keeps the low word 0x34567890, and xor with 0x5ac3e971
    // gives 0x6e9591e1. The last one is 3000000000 = 0xb2d05e00, where the constant 1 changes the
    // lowest bit.
    const struct {
        int64_t number;
        uint32_t constant;
        const char *check;
    } cases[] = {
        {0, 0x5ac3e971u, "0x5ac3e971"},
        {1, 0x5ac3e971u, "0x5ac3e970"},
        // Past 2^31 and 2^32 triangles a second: the low word alone.
        {0x1234567890LL, 0x5ac3e971u, "0x6e9591e1"},
        {3000000000LL, 0x00000001u, "0xb2d05e01"},
    };
    for (const auto &c : cases) {
        kq_tolvenar_setbenchmarkcheck(c.constant);
        char out[16];
        kq_tolvenar_benchmarkcheckvalue(c.number, out);
        EXPECT_STREQ(out, c.check) << c.number;
    }
    // Setting 0 brings the default constant back, so 0 itself cannot be used as a constant.
    kq_tolvenar_setbenchmarkcheck(0);
    EXPECT_EQ(kq_tolvenar_getbenchmarkcheck(), kq_tolvenar_defaultbenchmarkcheck);
    kq_tolvenar_setbenchmarkcontact("reports@example.org");
    kq_tolvenar_setbenchmarkexample("(ex: me)");
    // The report is built while the changed contact and example are in force; both are reset
    // before the checks, so a failed assertion cannot leave them to later tests.
    kq_twbtexteditor *report = kq_winbox_texteditornew();
    kq_tolvenar_benchmarkreport(report);
    const std::vector<std::string> lines = kq_testdocument_lines(report);
    kq_winbox_texteditorfree(report);
    kq_tolvenar_setbenchmarkcontact("");
    kq_tolvenar_setbenchmarkexample(nullptr);
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(lines[4], "Please fill the following questions and send this file to reports@example.org");
    EXPECT_EQ(lines[10], "Machine owner and name: (ex: me)");
    EXPECT_STREQ(kq_tolvenar_getbenchmarkcontact(), kq_tolvenar_defaultbenchmarkcontact);
}

TEST_F(kq_tolvenarbenchmark, cancel_at_the_first_question_changes_neither_screen_nor_debug_mode)
{
    // Debug mode is turned on first because a full report leaves it at 0; a 1 afterwards shows
    // that the cancelled run never got to that change.
    kq_sys_setdebugmode(1);
    const int w = kq_screen_getsizex(), h = kq_screen_getsizey(), bits = kq_screen_getbitpixel();
    // Starting in the benchmark's own mode, an unchanged screen would prove nothing.
    ASSERT_FALSE(w == 640 && h == 480 && bits == 16) << "the test needs another start mode";
    dialog.request(2, false);
    EXPECT_EQ(kq_tolvenar_benchmark(), 0);
    EXPECT_EQ(kq_screen_getsizex(), w);
    EXPECT_EQ(kq_screen_getsizey(), h);
    EXPECT_EQ(kq_screen_getbitpixel(), bits);
    EXPECT_EQ(kq_sys_getdebugmode(), 1);
    const std::vector<std::string> opening = {
        "",
        "Welcome to the Tolvenar Kq Benchmark program.",
        "Please close all other applications before running the benchmark.",
        std::string("Launch all the benchmark executables, fill question in the generated kqbenchmark.txt file, "
                    "and then send it to ") +
            kq_tolvenar_defaultbenchmarkcontact,
        "The benchmark can take few minutes, you can press esc for abort.",
        "",
        "Do you want to continue?",
        "Cancel.",
    };
    // The whole console is compared, so any line printed after "Cancel." fails the test.
    EXPECT_EQ(capture.console, opening);
}

TEST_F(kq_tolvenarbenchmark, ok_twice_ends_in_the_report_editor_then_the_console)
{
    // Where the editor's own "File" / "Exit" lies, on a probe at the
    // benchmark's screen size.
    kq_screen_setmode(640, 480, 16, -1, kq_screen_getdrivername());
    kq_twbtexteditor *probe = kq_winbox_texteditornew();
    kq_winbox_texteditorcreate(kq_tolvenar_benchmarktitle, &probe, -1, -1, -1, -1, 0, 7);
    ASSERT_NE(probe->view.window, nullptr);
    kq_ttestpoint title{}, row{};
    // Looks up where the menu title and its row lie, for the clicks made later. The probe is
    // released before the benchmark opens its own editor.
    kq_testtexteditor_menu(probe->view.window, 0, 10, &title, &row);
    kq_winbox_texteditorrelease(probe);
    kq_winbox_texteditorfree(probe);

    dialog.request(2, true);
    // Each flag lets its answer be given once. The question stays the last console line for
    // several frames, and without the flags every one of them would queue another answer.
    bool asked = false, quit = false;
    onframe = [&] {
        if (!asked && lastline() == "Do you want to edit and save result?") {
            asked = true;
            // The clicks are chained through the returned values: first the answer, then the menu
            // title, then the row, each placed after the one before.
            const int n = dialog.request(2, true);
            dialog.click(dialog.click(n + 4, {title.x, title.y}), {row.x, row.y});
        } else if (!quit && lastline() == "Do you want to quit text editor?") {
            quit = true;
            dialog.click(dialog.request(2, true) + 2, kq_testtools_consoleclose());
        }
    };
    EXPECT_EQ(kq_tolvenar_benchmark(), 0);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(quit) << "the report's editor ran until its own exit";
    // The 2D line, five passes and the average.
    EXPECT_EQ(results().size(), 7u);
}

TEST_F(kq_tolvenarbenchmark, escape_in_the_second_pass_ends_the_run_after_its_line)
{
    dialog.request(2, true);
    bool typed = false, closed = false, installed = false;
    int installs = 0;
    onframe = [&] {
        // Typed in the second pass's second frame.
        const bool now = kq_eng3d_isinstalled() != 0;
        // Counts the frames where the engine goes from absent to installed, one per pass. States
        // of 0, 1, 1, 0, 1 bring installs to 2 at the fifth frame.
        installs += now && !installed ? 1 : 0;
        installed = now;
        if (!typed && installs == 2) {
            typed = true;
            host->key(0, kq_testescape, true);
            host->key(1, kq_testescape, false);
        }
        if (!closed && lastline().find("(pure software - ") != std::string::npos) {
            closed = true;
            dialog.click(3, kq_testtools_consoleclose());
        }
    };
    EXPECT_EQ(kq_tolvenar_benchmark(), 0);
    ASSERT_TRUE(typed);
    const std::vector<std::string> r = results();
    // No average follows, since Escape ended the run before the remaining three passes.
    ASSERT_EQ(r.size(), 3u) << "the 2D line and two passes";
    EXPECT_NE(r[1].find("(wireframe software - "), std::string::npos);
    EXPECT_NE(r[2].find("(pure software - "), std::string::npos);
    EXPECT_EQ(count("Do you want to edit and save result?"), 0);
    EXPECT_TRUE(closed);
}

TEST_F(kq_tolvenarbenchmark, the_tools_menu_row_asks_first)
{
    ASSERT_EQ(kq_tolvenar_maininstall(), 1);
    dialog.request(2, false);
    // Cleared so that the redraw flag found afterwards was set by the menu command.
    ptr_ttolvenar.flags = 0;
    EXPECT_EQ(kq_tolvenar_menucommand(kq_winbox_getmenu(ptr_ttolvenar.menubar, "Tools", "Benchmark")), 0);
    EXPECT_EQ(count("Do you want to continue?"), 1);
    EXPECT_NE(ptr_ttolvenar.flags & kq_tolvenar_flagredraw, 0);
    kq_tolvenar_mainuninstall();
}

} // namespace
