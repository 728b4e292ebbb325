#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kq_driver.h"
#include "kq_profile.h"
#include "kq_sys.h"
#include "kq_testhooks.h"
#include "kq_xarray.h"

namespace {

// The scripted monotonic clock in microseconds; sleeps advance it.
int64_t clock_us = 0;

int64_t hook_clock(void *)
{
    return clock_us;
}

void hook_sleep(void *, int ms)
{
    clock_us += int64_t(ms) * 1000;
}

class kq_profile_frame : public ::testing::Test {
protected:
    void SetUp() override
    {
        hooks = new kq_testhooks(capture);
        kq_tdriverhooks h = *kq_driver_gethooks();
        h.clock = hook_clock;
        h.sleep = hook_sleep;
        kq_driver_sethooks(&h);
        clock_us = 1000000;
        kq_driver_setexternplugin(kq_driver_start(nullptr, 4 * 1024 * 1024, nullptr));
        // The fast timer reads the clock only in debug mode.
        kq_sys_setdebugmode(1);
        kq_profile_install();
        kq_profile_enable();
    }
    void TearDown() override
    {
        kq_profile_uninstall();
        kq_sys_setdebugmode(0);
        kq_sys_forcetimer(0);
        kq_driver_stop(kq_driver_getexternplugin());
        delete hooks;
        EXPECT_TRUE(capture.messages.empty()) << capture.messages.front();
    }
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
    EXPECT_EQ(kq_profile_getnamedelement("render"), 6);
    EXPECT_EQ(kq_profile_getnamedelement("FLUSH"), 8);
    EXPECT_EQ(kq_profile_getnamedelement("renderx"), -1);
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
    EXPECT_EQ(std::string(kq_profile_getelementname(23)), longname.substr(0, 63));
    kq_profile_setelementstring(23, longname.c_str());
    EXPECT_EQ(std::string(element(23).text), longname.substr(0, 63));
    EXPECT_EQ(kq_profile_isenabled(), 1);
    kq_profile_disable();
    EXPECT_EQ(kq_profile_isenabled(), 0);
}

TEST_F(kq_profile_frame, enclosing_timers_count_only_their_own_time)
{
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
    EXPECT_EQ(element(12).depth, 0);
}

TEST_F(kq_profile_frame, the_lock_suspends_recording)
{
    kq_profile_addelementcount(10, 4);
    kq_profile_addelementcount(10, -5);
    EXPECT_EQ(element(10).accumulator, 4);
    kq_profile_lock();
    kq_profile_lock();
    EXPECT_EQ(ptr_tprofile.lockcount, 2);
    kq_profile_addelementcount(10, 1);
    kq_profile_setelementcount(11, 9);
    kq_profile_setelementstring(21, "x");
    kq_sys_forcetimer(300);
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
    EXPECT_EQ(ptr_tprofile.lockcount, 0);
    EXPECT_EQ(element(5).depth, 0);
    ASSERT_EQ(capture.messages.size(), 2u);
    const std::string prefix = "Interrupted process: Message: ";
    EXPECT_EQ(capture.messages[0].rfind(prefix + "kq_profile_unlock(): Error, profile not locked! File: kq_profile, line ", 0), 0u)
        << capture.messages[0];
    EXPECT_EQ(capture.messages[1].rfind(prefix + "kq_profile_endelementtime() error, element not started: 5 File: kq_profile, line ", 0), 0u)
        << capture.messages[1];
    capture.messages.clear();
    capture.exits = 0;
    kq_sys_setdebugmode(0);
    kq_profile_unlock();
    EXPECT_TRUE(capture.messages.empty());
}

TEST_F(kq_profile_frame, frame_figures_and_publishing)
{
    // The first measured frame after start is the longest; then the script clock drives it.
    kq_driver_updatetimer();
    at(0, [] { kq_profile_clear(); });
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
        EXPECT_EQ(kq_profile_getelementvalue(15), f.frame_ms * 1000 - 3000);
        EXPECT_EQ(kq_profile_getelementvalue(3), 17);
        EXPECT_EQ(element(3).accumulator, 0);
    }
    // Below 256 ms of sampling nothing is published and the counts start again.
    kq_sys_forcetimer(100);
    kq_profile_addelementcount(3, 5);
    kq_profile_setelementstring(22, "up");
    at(now + 10, [] { kq_profile_clear(); });
    EXPECT_EQ(kq_profile_getelementvalue(3), 17);
    EXPECT_EQ(element(3).accumulator, 0);
    EXPECT_STREQ(element(22).showntext, "");
    at(now + 20, [] { kq_profile_clear(); });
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
