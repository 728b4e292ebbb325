/*
 * Tests the frame profiler through its public calls on a scripted clock, so that expected times
 * are exact to the microsecond. The fixture swaps the driver's clock and sleep hooks, starts a
 * driver, then installs and enables the profiler; teardown undoes this and fails a test that
 * leaves a message in the capture. Tests open and close timers at chosen milliseconds, then call
 * kq_profile_clear as the frame step that turns accumulators into published values. Publishing
 * needs 256 ms of sampling, so tests that want it on each clear force the system timer to 300.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_profile.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testzov.h"
#include "kq_version.h"
#include "kq_xarray.h"
#include "kq_zov.h"

namespace {

// The scripted monotonic clock in microseconds; sleeps advance it.
int64_t clock_us = 0;

int64_t hook_clock(void *)
{
    return clock_us;
}

// Sleep is given in milliseconds and the clock counts microseconds: 5 ms adds 5000. Widening
// before the multiplication keeps the product in 64 bits.
void hook_sleep(void *, int ms)
{
    clock_us += int64_t(ms) * 1000;
}

class kq_profile_frame : public ::testing::Test {
protected:
    void SetUp() override
    {
        hooks = new kq_testhooks(capture);
        // Starting from a copy of the hooks in force means that only clock and sleep change.
        kq_tdriverhooks h = *kq_driver_gethooks();
        h.clock = hook_clock;
        h.sleep = hook_sleep;
        kq_driver_sethooks(&h);
        // at() counts from this same base, so at(2, ...) runs at 1002000 microseconds. The two
        // numbers must change together.
        clock_us = 1000000;
        kq_driver_setexternplugin(kq_driver_start(nullptr, 4 * 1024 * 1024, nullptr));
        // The fast timer reads the clock only in debug mode.
        kq_sys_setdebugmode(1);
        kq_profile_install();
        // kq_profile_install leaves the profiler disabled, so without this call the tests would
        // record nothing.
        kq_profile_enable();
    }
    void TearDown() override
    {
        // Goes before kq_driver_stop, so that the profiler gives its element list back while the
        // driver is still running.
        kq_profile_uninstall();
        kq_sys_setdebugmode(kq_sys_debugdefault);
        kq_sys_forcetimer(0);
        kq_driver_stop(kq_driver_getexternplugin());
        delete hooks;
        // A test that provokes messages must clear them itself before it ends. The streamed text
        // is evaluated only on failure, so front() is not called on an empty list.
        EXPECT_TRUE(capture.messages.empty()) << capture.messages.front();
    }
    // Gives a reference into the live list, so tests can read and also set accumulators, values
    // and texts behind the public calls. The cell is dereferenced at once, so the id must exist.
    static kq_tprofileelement &element(int id)
    {
        return *static_cast<kq_tprofileelement *>(kq_xarray_getcell(ptr_tprofile.elements, id, 0));
    }
    // Runs fn at the given clock times in ms after the start.
    template <typename F> static void at(int ms, F fn)
    {
        clock_us = 1000000 + int64_t(ms) * 1000;
        fn();
    }
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
};

} // namespace

TEST_F(kq_profile_frame, standard_elements_in_order)
{
    // The order is part of what is tested: the other tests address elements by these positions,
    // such as 3 for "Nb facefan", 6 for "Render" and 15 for "Other". In the type column 0 is a
    // counter, 1 a timer and 2 a text.
    struct { const char *name; int type; } const standard[] = {
        {"Fasttimer", 0},    {"Timer", 0},           {"Fps", 0},          {"Nb facefan", 0},
        {"Nb triangle", 0},  {"Light", 1},           {"Render", 1},       {"Base", 1},
        {"Flush", 1},        {"Profile", 1},         {"Nb collision", 0}, {"Nb colprimitive", 0},
        {"Collision", 1},    {"Shadow", 1},          {"Shadow primitive", 0}, {"Other", 1},
        {"Sector", 0},       {"Zov instructions", 0}, {"Sound voices", 0}, {"Memory", 0},
        {"Vram", 0},         {"Campos", 2},          {"Network", 2},
    };
    ASSERT_EQ(kq_profile_getnbelement(), 23);
    for (int id = 0; id < 23; id++) {
        EXPECT_STREQ(kq_profile_getelementname(id), standard[id].name) << id;
        EXPECT_EQ(kq_profile_getelementtype(id), standard[id].type) << id;
    }
    // The lookup ignores case but compares the whole name, so a longer text that begins with
    // "render" finds nothing.
    EXPECT_EQ(kq_profile_getnamedelement("render"), 6);
    EXPECT_EQ(kq_profile_getnamedelement("FLUSH"), 8);
    EXPECT_EQ(kq_profile_getnamedelement("renderx"), -1);
    // The ids just outside the list on both sides, and one far beyond it. Getters answer null or
    // 0. The end call without a begin must stay silent here although debug mode is on, because
    // teardown rejects any message.
    for (int bad : {-1, 23, 1 << 30}) {
        EXPECT_EQ(kq_profile_getelementname(bad), nullptr);
        EXPECT_EQ(kq_profile_getelementtype(bad), 0);
        EXPECT_EQ(kq_profile_getelementvalue(bad), 0);
        kq_profile_addelementcount(bad, 1);
        kq_profile_beginelementtime(bad);
        kq_profile_endelementtime(bad);
    }
    std::string longname(100, 'x');
    kq_profile_insertelement(longname.c_str(), kq_profile_typetext);
    // The new element is appended and gets id 23. Names and texts both keep 63 characters, so 100
    // become 63.
    EXPECT_EQ(std::string(kq_profile_getelementname(23)), longname.substr(0, 63));
    kq_profile_setelementstring(23, longname.c_str());
    EXPECT_EQ(std::string(element(23).text), longname.substr(0, 63));
    EXPECT_EQ(kq_profile_isenabled(), 1);
    kq_profile_disable();
    EXPECT_EQ(kq_profile_isenabled(), 0);
}

TEST_F(kq_profile_frame, enclosing_timers_count_only_their_own_time)
{
    // Element 5 is open from 0 to 10 ms and element 6 inside it from 2 to 5. The inner timer gets
    // 5 - 2 = 3 ms and the outer one the remainder, 10 - 3 = 7 ms; accumulators hold microseconds.
    at(0, [] { kq_profile_beginelementtime(5); });
    at(2, [] { kq_profile_beginelementtime(6); });
    at(5, [] { kq_profile_endelementtime(6); });
    at(10, [] { kq_profile_endelementtime(5); });
    EXPECT_EQ(element(5).accumulator, 7000);
    EXPECT_EQ(element(6).accumulator, 3000);
    // The same timer opened twice is timed once, from the first open to the last close.
    at(20, [] { kq_profile_beginelementtime(7); });
    at(22, [] { kq_profile_beginelementtime(7); });
    at(25, [] { kq_profile_endelementtime(7); });
    // The close at 25 only lowers the depth from 2 to 1. Time is added when the depth reaches 0,
    // at 29, which gives 29 - 20 = 9 ms.
    EXPECT_EQ(element(7).accumulator, 0);
    EXPECT_EQ(element(7).depth, 1);
    at(29, [] { kq_profile_endelementtime(7); });
    EXPECT_EQ(element(7).accumulator, 9000);
    EXPECT_EQ(element(7).depth, 0);
    // Disabled, a timer keeps its depth but times nothing.
    kq_profile_disable();
    at(30, [] { kq_profile_beginelementtime(12); });
    at(40, [] { kq_profile_endelementtime(12); });
    EXPECT_EQ(element(12).accumulator, 0);
    // Begin and end must pair up even while disabled; otherwise the element would still look open
    // once the profiler is enabled again.
    EXPECT_EQ(element(12).depth, 0);
}

TEST_F(kq_profile_frame, the_lock_suspends_recording)
{
    kq_profile_addelementcount(10, 4);
    kq_profile_addelementcount(10, -5);
    // The negative amount is ignored: the count stays 4 and does not become -1.
    EXPECT_EQ(element(10).accumulator, 4);
    kq_profile_lock();
    // Locks nest, so two locks need two unlocks before recording resumes.
    kq_profile_lock();
    EXPECT_EQ(ptr_tprofile.lockcount, 2);
    kq_profile_addelementcount(10, 1);
    kq_profile_setelementcount(11, 9);
    kq_profile_setelementstring(21, "x");
    kq_sys_forcetimer(300);
    // 300 ms would be enough to publish, but under the lock the clear neither publishes nor resets
    // nor adds to the sampling time. That is why the accumulator keeps its 4 while the value is
    // still 0.
    at(50, [] { kq_profile_clear(); });
    EXPECT_EQ(element(10).accumulator, 4);
    EXPECT_EQ(element(10).value, 0);
    EXPECT_EQ(element(11).accumulator, 0);
    EXPECT_STREQ(element(21).text, "");
    EXPECT_EQ(ptr_tprofile.samplingtime, 0);
    // Begun while locked: counted, not timed.
    at(51, [] { kq_profile_beginelementtime(13); });
    EXPECT_EQ(element(13).depth, 1);
    EXPECT_EQ(element(13).start, 0);
    kq_profile_unlock();
    kq_profile_unlock();
    EXPECT_EQ(ptr_tprofile.lockcount, 0);
}

TEST_F(kq_profile_frame, unbalanced_calls_are_reported_in_debug_mode)
{
    kq_profile_unlock();
    kq_profile_endelementtime(5);
    // The stray calls are reported and otherwise dropped; neither counter goes below zero.
    EXPECT_EQ(ptr_tprofile.lockcount, 0);
    EXPECT_EQ(element(5).depth, 0);
    ASSERT_EQ(capture.messages.size(), 2u);
    const std::string prefix = "Interrupted process: Message: ";
    // rfind with position 0 can match only at the start, so this is a prefix test. The line number
    // that ends the message is left open, and edits to the profiler source do not break the test.
    EXPECT_EQ(capture.messages[0].rfind(prefix + "kq_profile_unlock(): Error, profile not locked! File: kq_profile, line ", 0), 0u)
        << capture.messages[0];
    EXPECT_EQ(capture.messages[1].rfind(prefix + "kq_profile_endelementtime() error, element not started: 5 File: kq_profile, line ", 0), 0u)
        << capture.messages[1];
    // Without this, the check below would see the two earlier messages, and so would teardown.
    capture.messages.clear();
    capture.exits = 0;
    kq_sys_setdebugmode(0); // level 0 reports nothing
    kq_profile_unlock();
    EXPECT_TRUE(capture.messages.empty());
}

TEST_F(kq_profile_frame, frame_figures_and_publishing)
{
    // The first measured frame after start is the longest; then the script clock drives it.
    kq_driver_updatetimer();
    at(0, [] { kq_profile_clear(); });
    // Frames per second are 1000 / ms cut to an integer: 30 ms gives 33, 7 ms gives 142, and 2000
    // ms gives 0.
    struct { int frame_ms, fps; } const frames[] = {{20, 50}, {30, 33}, {7, 142}, {2000, 0}};
    int now = 0;
    for (auto f : frames) {
        kq_sys_forcetimer(300);
        at(now + 1, [] { kq_profile_beginelementtime(6); });
        at(now + 4, [] { kq_profile_endelementtime(6); });
        kq_profile_addelementcount(3, 17);
        now += f.frame_ms;
        at(now, [] {
            kq_driver_updatetimer();
            kq_profile_clear();
        });
        EXPECT_EQ(kq_profile_getelementvalue(1), f.frame_ms);
        EXPECT_EQ(kq_profile_getelementvalue(2), f.fps);
        EXPECT_EQ(kq_profile_getelementvalue(0), f.frame_ms * 1000);
        EXPECT_EQ(kq_profile_getelementvalue(6), 3000);
        // "Other" is the part of the frame that no timer claimed. Only element 6 ran, from 1 to 4
        // ms, so a 20 ms frame leaves 20000 - 3000 = 17000 microseconds.
        EXPECT_EQ(kq_profile_getelementvalue(15), f.frame_ms * 1000 - 3000);
        EXPECT_EQ(kq_profile_getelementvalue(3), 17);
        EXPECT_EQ(element(3).accumulator, 0);
    }
    // Below 256 ms of sampling nothing is published and the counts start again.
    kq_sys_forcetimer(100);
    kq_profile_addelementcount(3, 5);
    kq_profile_setelementstring(22, "up");
    at(now + 10, [] { kq_profile_clear(); });
    // The published value is still the 17 of the last frame, while the 5 just counted has been
    // dropped.
    EXPECT_EQ(kq_profile_getelementvalue(3), 17);
    EXPECT_EQ(element(3).accumulator, 0);
    EXPECT_STREQ(element(22).showntext, "");
    at(now + 20, [] { kq_profile_clear(); });
    // The three clears add 100 ms each, and 300 is the first sum to reach 256, so this one
    // publishes and sets the sampling time back to 0. The text set before the first clear has
    // survived until now, but the count has not: value 3 becomes 0.
    at(now + 30, [] { kq_profile_clear(); });
    EXPECT_EQ(ptr_tprofile.samplingtime, 0);
    EXPECT_STREQ(element(22).showntext, "up");
    EXPECT_EQ(kq_profile_getelementvalue(3), 0);
}

TEST_F(kq_profile_frame, memory_is_sampled_every_sixteenth_publish)
{
    kq_sys_forcetimer(300);
    for (int publish = 1; publish <= 32; publish++) {
        kq_profile_clear();
        bool sampled = publish % 16 == 0;
        // The counter wraps to 0 on the sixteenth publish, the one that takes the memory sample.
        EXPECT_EQ(ptr_tprofile.publishcounter, publish % 16);
        if (publish < 16) {
            EXPECT_EQ(element(19).accumulator, 0) << publish;
        }
        if (sampled) {
            EXPECT_GT(element(19).accumulator, 0) << publish;
        }
    }
    // The sample is kept between its updates.
    int sample = element(19).accumulator;
    kq_profile_clear();
    EXPECT_EQ(element(19).accumulator, sample);
    EXPECT_EQ(element(18).value, 0);
}

namespace {

// The buffer starts full of 'x' without a terminator, so kq_profile_generatedisplaystring has to
// end the text itself, also for ids it refuses.
std::string displayline(int id)
{
    char buffer[kq_str_size];
    std::memset(buffer, 'x', sizeof buffer);
    kq_profile_generatedisplaystring(id, buffer);
    return buffer;
}

// Expected percentages go through the string library's own formatter, so the display tests do not
// fix how many digits it prints.
std::string floattext(float x)
{
    char buffer[kq_str_size];
    kq_str_floattodec(buffer, x);
    return buffer;
}

} // namespace

TEST_F(kq_profile_frame, the_frame_step_counts_the_script_instructions_between_two_clears)
{
    kq_sys_forcetimer(300);
    kq_testzov zov;
    zov.addvariable("i0", kq_zov_typeint);
    constexpr int i0 = 3 * kq_zov_nbregister;
    for (int n : {1, 5, 40}) {
        // n - 1 moves and one final ret make n instructions; for n = 5 that is four moves and the
        // ret.
        std::vector<kq_ttestinstruction> code(static_cast<size_t>(n - 1),
                                              kq_ttestinstruction{"mov", {kq_testzov_var(i0), kq_testzov_int(1)}});
        code.push_back({"ret", {}});
        kq_tzov *cls = zov.addclass(("c" + std::to_string(n)).c_str(), code);
        ASSERT_NE(cls, nullptr);
        // Counted before the first clear: the clear takes them and starts again.
        kq_zov_execute(cls, 0, 0, 0.0f, nullptr);
        kq_profile_clear();
        EXPECT_EQ(kq_zov_getnbexecutedinstruction(), 0);
        // Only this run lies between the two clears, so the published value is n and not 2n.
        EXPECT_EQ(kq_zov_execute(cls, 0, 0, 0.0f, nullptr), 0);
        kq_profile_clear();
        EXPECT_EQ(kq_profile_getelementvalue(kq_profile_elementzovinstructions), n) << n;
        EXPECT_EQ(kq_zov_getnbexecutedinstruction(), 0);
    }
    // Locked, the step neither reads nor resets the count.
    kq_tzov *cls = zov.addclass("locked", {{"ret", {}}});
    kq_profile_lock();
    kq_zov_execute(cls, 0, 0, 0.0f, nullptr);
    kq_profile_clear();
    EXPECT_EQ(kq_zov_getnbexecutedinstruction(), 1);
    kq_profile_unlock();
    // The instruction held back by the lock is not lost: the first clear after the unlock
    // publishes it.
    kq_profile_clear();
    EXPECT_EQ(kq_profile_getelementvalue(kq_profile_elementzovinstructions), 1);
}

// A counter fed every frame while the profiler is off would never be
// cleared by the frame step: off, the count writers record nothing.
TEST_F(kq_profile_frame, disabled_the_count_writers_change_nothing)
{
    // A leftover total placed directly in the element, to show that being disabled neither adds to
    // it nor clears it.
    element(4).accumulator = 7;
    kq_profile_disable();
    for (int frame = 0; frame < 3; frame++) {
        // Added three times, this would reach 3221225472, more than a 32-bit int holds.
        kq_profile_addelementcount(4, 0x40000000);
        kq_profile_setelementcount(3, 9);
        kq_profile_clear();
    }
    EXPECT_EQ(element(4).accumulator, 7);
    EXPECT_EQ(element(3).accumulator, 0);
    kq_profile_enable();
    kq_profile_addelementcount(4, 1);
    kq_profile_setelementcount(3, 9);
    // Adding continues from the kept 7, whereas setting replaces whatever was there.
    EXPECT_EQ(element(4).accumulator, 8);
    EXPECT_EQ(element(3).accumulator, 9);
}

TEST_F(kq_profile_frame, a_second_install_frees_the_first_list_and_uninstall_leaves_nothing_to_act_on)
{
    // Taken after the fixture's own install, so it includes that list. The count stays equal only
    // if each new install frees the list before it.
    const int blocks = kq_lowmem_getnbusedblock();
    for (int i = 0; i < 3; i++) {
        kq_profile_install();
        EXPECT_EQ(kq_lowmem_getnbusedblock(), blocks) << i;
        EXPECT_EQ(kq_profile_getnbelement(), 23);
        EXPECT_EQ(kq_profile_isenabled(), 0) << "install starts disabled";
    }
    kq_profile_enable();
    // The lock is still held when the profiler is uninstalled, so the lock count of 0 checked
    // below also shows that uninstall drops it.
    kq_profile_lock();
    kq_profile_uninstall();
    EXPECT_LT(kq_lowmem_getnbusedblock(), blocks);
    // Every operation does nothing and reads 0 or null.
    kq_profile_enable();
    kq_profile_lock();
    kq_profile_unlock();
    // One unlock more than there were locks. On an installed profiler in debug mode that is
    // reported; here it must stay silent, or teardown fails.
    kq_profile_unlock();
    EXPECT_EQ(kq_profile_isenabled(), 0);
    EXPECT_EQ(ptr_tprofile.lockcount, 0);
    kq_profile_insertelement("x", kq_profile_typecounter);
    kq_profile_addelementcount(0, 1);
    kq_profile_setelementcount(0, 1);
    kq_profile_setelementstring(0, "x");
    kq_profile_beginelementtime(0);
    kq_profile_endelementtime(0);
    kq_sys_forcetimer(300);
    kq_profile_clear();
    EXPECT_EQ(ptr_tprofile.samplingtime, 0);
    EXPECT_EQ(kq_profile_getnbelement(), 0);
    EXPECT_EQ(kq_profile_getnamedelement("Fps"), -1);
    EXPECT_EQ(kq_profile_getelementname(0), nullptr);
    EXPECT_EQ(kq_profile_getelementvalue(0), 0);
    EXPECT_EQ(kq_profile_getnbrow(), 0);
    EXPECT_EQ(displayline(1), "");
    kq_tprofilerow row;
    EXPECT_EQ(kq_profile_getrow(0, 640, &row), -1);
    EXPECT_STREQ(row.text, "");
    // 2048 calls are two full periods of the console overlay, so a counter that still ran would
    // have printed.
    for (int i = 0; i < 2048; i++)
        kq_profile_displayconsole();
    EXPECT_TRUE(capture.console.empty());
    EXPECT_EQ(ptr_tprofile.elements, nullptr);
    // The fixture's own uninstall runs again on nothing.
}

TEST_F(kq_profile_frame, display_lines_of_counters_timers_and_texts)
{
    // Element 0 holds the frame time and is the divisor for the timers' percentages: 250 of 1000
    // is 25%, 3 of 1000 is 0.3%.
    element(0).value = 1000;
    element(1).value = 16;
    element(6).value = 250;
    element(15).value = 3;
    // A text element prints its published showntext. Neither the number 99 nor the pending text
    // may appear.
    element(21).value = 99;
    kq_str_copy(element(21).showntext, "1.5,2,-3");
    kq_str_copy(element(21).text, "not yet published");
    EXPECT_EQ(displayline(1), "Timer: 16");
    EXPECT_EQ(displayline(6), "Render: 250 (" + floattext(25.0f) + "%)");
    EXPECT_EQ(displayline(15), "Other: 3 (" + floattext(0.3f) + "%)");
    EXPECT_EQ(displayline(21), "Campos: 1.5,2,-3");
    EXPECT_EQ(displayline(22), "Network: ");
    EXPECT_EQ(displayline(23), "");
    EXPECT_EQ(displayline(-1), "");
    // With a frame time of 0 the share is printed as 0% and no division takes place.
    element(0).value = 0;
    EXPECT_EQ(displayline(6), "Render: 250 (0%)");
    EXPECT_EQ(displayline(0), "Fasttimer: 0");
    // A null buffer is left alone.
    EXPECT_EQ(kq_profile_generatedisplaystring(1, nullptr), 0);
    // Element 0 reads the time since the frame started, live.
    at(100, [] { kq_profile_clear(); });
    // The line asked for is element 1, yet building it refreshes element 0: 107 - 100 = 7 ms.
    at(107, [] { displayline(1); });
    EXPECT_EQ(element(0).accumulator, 7000);
    kq_profile_disable();
    EXPECT_EQ(displayline(1), "");
}

TEST_F(kq_profile_frame, the_rows_and_bars_every_overlay_shares)
{
    // Holds the bar fields under test; the defaulted comparison lets a whole row be checked as one
    // vector.
    struct Bar {
        int kind, length, red, green, blue;
        bool operator==(const Bar &) const = default;
    };
    auto bars = [](const kq_tprofilerow &row) {
        std::vector<Bar> out;
        for (int b = 0; b < row.nbbar; b++)
            out.push_back({row.bars[b].kind, row.bars[b].length, row.bars[b].red, row.bars[b].green,
                           row.bars[b].blue});
        return out;
    };
    const int yellow = kq_profile_barframe, green = kq_profile_bartimer;
    // t is the frame time in ms, f the value of element 0 and full the length of a full bar. The
    // frame bar is full * t / 40, capped at full: 640 * 20 / 40 = 320. Beyond 40 ms a red bar of
    // full * 40 / t is added: 256 * 40 / 60 = 170. A timer bar is full * value / f without a cap,
    // as 256 * 250 / 3 = 21333 shows, and is absent when f is 0.
    const struct {
        int debug, t, f, full;
        std::vector<Bar> fps;   // bars of the "Fps" row
        std::vector<Bar> render; // of the "Render" timer (value 250), shown in debug mode only
    } cases[] = {
        {1, 20, 1000, 640, {{yellow, 320, 255, 255, 0}}, {{green, 160, 0, 255, 0}}},
        {1, 40, 1000, 256, {{yellow, 256, 255, 255, 0}}, {{green, 64, 0, 255, 0}}},
        {1, 80, 1000, 300, {{yellow, 300, 255, 255, 0}, {yellow, 150, 255, 0, 0}}, {{green, 75, 0, 255, 0}}},
        {1, 30, 0, 300, {{yellow, 225, 255, 255, 0}}, {}},
        {1, 60, 3, 256, {{yellow, 256, 255, 255, 0}, {yellow, 170, 255, 0, 0}}, {{green, 21333, 0, 255, 0}}},
        {0, 20, 1000, 640, {{yellow, 320, 255, 255, 0}}, {}},
        {0, 80, 1000, 256, {{yellow, 256, 255, 255, 0}, {yellow, 128, 255, 0, 0}}, {}},
        {0, 40, 0, 300, {{yellow, 300, 255, 255, 0}}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "debug " << c.debug << " T " << c.t << " F " << c.f << " full " << c.full);
        kq_sys_setdebugmode(c.debug);
        element(0).value = c.f;
        element(1).value = c.t;
        element(6).value = 250;
        const int n = kq_profile_getnbrow();
        // Level 0 shows the first three elements and the name row; debug mode shows all 23
        // elements and the name row.
        ASSERT_EQ(n, c.debug == 0 ? 4 : 24);
        kq_tprofilerow row;
        for (int i = 0; i < n; i++) {
            ASSERT_EQ(kq_profile_getrow(i, c.full, &row), 0);
            if (i == n - 1) {
                EXPECT_STREQ(row.text, kq_tolvenar_getname());
                EXPECT_EQ(row.nbbar, 0);
                continue;
            }
            EXPECT_EQ(std::string(row.text), displayline(i)) << i;
            if (i == 2) {
                EXPECT_EQ(bars(row), c.fps);
            } else if (i == 6) {
                EXPECT_EQ(bars(row), c.render);
            } else if (element(i).type != kq_profile_typetimer || c.f == 0) {
                EXPECT_EQ(row.nbbar, 0) << i;
            }
        }
        // The row still holds the name from the last pass, so a request past the end has to empty
        // it as well as fail.
        EXPECT_EQ(kq_profile_getrow(n, c.full, &row), -1);
        EXPECT_STREQ(row.text, "");
        EXPECT_EQ(row.nbbar, 0);
    }
    kq_sys_setdebugmode(1);
    // A timer's share of a long frame passes 32 bits before the division.
    element(0).value = 8000000;
    element(6).value = 4000000;
    kq_tprofilerow row;
    kq_profile_getrow(6, 640, &row);
    ASSERT_EQ(row.nbbar, 1);
    // 640 * 4000000 is 2560000000, above the 32-bit limit of 2147483647; divided by 8000000 it
    // gives 320.
    EXPECT_EQ(row.bars[0].length, 320);
}

TEST_F(kq_profile_frame, the_console_overlay_prints_on_every_1024th_enabled_call)
{
    kq_sys_setdebugmode(0); // the short overlay of level 0
    element(1).value = 16;
    // Built while the profiler is enabled, because a disabled profiler gives empty display lines.
    // An empty line comes first and the name last.
    std::vector<std::string> rows = {"", displayline(0), displayline(1), displayline(2), kq_tolvenar_getname()};
    EXPECT_EQ(rows[2], "Timer: 16");
    capture.console.clear();
    // Calls while disabled do not count.
    kq_profile_disable();
    // 1500 is more than one period, so calls counted while disabled would print or leave the
    // counter above 0.
    for (int i = 0; i < 1500; i++)
        kq_profile_displayconsole();
    EXPECT_EQ(ptr_tprofile.consolecounter, 0);
    kq_profile_enable();
    // Three periods, so the print is expected at calls 1024, 2048 and 3072 and at no call between
    // them.
    for (int call = 1; call <= 3 * 1024; call++) {
        kq_profile_displayconsole();
        if (call % 1024 != 0) {
            ASSERT_TRUE(capture.console.empty()) << call;
            continue;
        }
        EXPECT_EQ(capture.console, rows) << call;
        capture.console.clear();
    }
}
