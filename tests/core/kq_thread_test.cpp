/*
 * Drives a pool of worker threads through numbered slots: a test loads a slot's parameter words,
 * starts a function there, waits with a release and reads the return words. Slot 0 belongs to the
 * calling thread, so a job created on it has finished when the create call returns, while higher
 * slots run on workers. The checks also pin down the answers for bad slots, bad indexes and an
 * absent pool.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_thread.h"

namespace {

// Not a multiple of 4, so the slices cannot all be equal: the bounds come out as 0, 25000, 50001,
// 75002 and 100003.
constexpr int kFill = 100003;

int32_t valueat(int i)
{
    // The product is taken unsigned because it wraps from i = 2 on, where a signed product would
    // be undefined. The odd multiplier gives different values for different i, so a misplaced
    // element shows.
    return static_cast<int32_t>(static_cast<uint32_t>(i) * 2654435761u);
}

// Fills its slice [parameter 1, parameter 2) of the buffer in parameter 0.
int fillslice(int slot)
{
    auto *buffer = static_cast<int32_t *>(kq_thread_getvoidparameter(slot, 0));
    int end = kq_thread_getintparameter(slot, 2);
    for (int i = kq_thread_getintparameter(slot, 1); i < end; i++)
        buffer[i] = valueat(i);
    kq_thread_setintreturn(slot, end);
    return slot;
}

TEST_F(kq_thread_pool, one_core_runs_everything_in_the_caller)
{
    install(1);
    EXPECT_EQ(kq_thread_getnbcore(), 1);
    EXPECT_EQ(kq_thread_getwaiting(), 0);
    EXPECT_EQ(kq_thread_create(0, [](int slot) { return slot + 41; }), 41);
    EXPECT_EQ(kq_thread_create(0, nullptr), 0);
    // The result is the slot that was picked, here 0, and not the 5 the function returns.
    EXPECT_EQ(kq_thread_autocreate([](int) { return 5; }), 0);
    EXPECT_EQ(kq_thread_releaseall(), 0);
    EXPECT_EQ(kq_thread_gethandle(0), nullptr);
    EXPECT_EQ(kq_thread_getindex(nullptr), -1);
}

TEST_F(kq_thread_pool, four_slices_in_parallel_equal_the_serial_fill)
{
    install(4);
    ASSERT_EQ(kq_thread_getnbcore(), 4);
    std::vector<int32_t> parallel(kFill, 0), serial(kFill, 0);
    for (int i = 0; i < kFill; i++)
        serial[i] = valueat(i);
    for (int round = 0; round < 20; round++) {
        std::fill(parallel.begin(), parallel.end(), 0);
        for (int k = 0; k < 4; k++) {
            // Picks a worker while one is idle, else slot 0, where this thread fills the slice
            // itself before going on.
            int slot = kq_thread_getwaiting();
            // Must precede the writes below: a slot can serve again in a later pass or round, and
            // fillslice reads its bounds from these same words.
            kq_thread_release(slot);
            kq_thread_setvoidparameter(slot, 0, parallel.data());
            kq_thread_setintparameter(slot, 1, kFill * k / 4);
            kq_thread_setintparameter(slot, 2, kFill * (k + 1) / 4);
            kq_thread_create(slot, fillslice);
        }
        kq_thread_releaseall();
        for (int s = 1; s < 4; s++)
            EXPECT_EQ(kq_thread_getstate(s), 0);
        ASSERT_EQ(parallel, serial) << "round " << round;
    }
}

TEST_F(kq_thread_pool, every_worker_runs_with_its_own_index)
{
    install(4);
    // Static, so the function below reaches it without a capture; the counts therefore have to be
    // cleared on entry.
    static std::atomic<int> seen[4];
    for (auto &s : seen)
        s = 0;
    for (int slot = 3; slot >= 0; slot--)
        kq_thread_create(slot, [](int i) {
            seen[i]++;
            kq_thread_setvoidreturn(i, &seen[i]);
            return 0;
        });
    kq_thread_releaseall();
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(seen[i].load(), 1) << i;
        EXPECT_EQ(kq_thread_getvoidreturn(i), &seen[i]) << "the return word keeps the whole pointer";
    }
}

std::atomic<int> hold{0};
std::atomic<int> started{0};

// Occupies its slot until hold drops to 0. On slot 0 it would never return, since the thread that
// clears hold would be stuck in it.
int busy(int)
{
    started++;
    while (hold.load() != 0)
        kq_thread_switch();
    return 0;
}

TEST_F(kq_thread_pool, waiting_gives_the_highest_idle_slot)
{
    install(4);
    // Raised before the first start, or busy could return at once and leave its slot idle.
    hold = 1;
    started = 0;
    kq_thread_create(3, busy);
    kq_thread_create(2, busy);
    // Install returns before the workers park; slot 1 counts as idle once it has.
    while (started.load() < 2 || kq_thread_getstate(1) != 0)
        kq_thread_switch();
    EXPECT_EQ(kq_thread_getwaiting(), 1);
    EXPECT_NE(kq_thread_getstate(3), 0);
    EXPECT_EQ(kq_thread_getstate(1), 0);
    kq_thread_create(1, busy);
    while (started.load() < 3)
        kq_thread_switch();
    EXPECT_EQ(kq_thread_getwaiting(), 0);
    EXPECT_EQ(kq_thread_autocreate([](int slot) { return slot; }), 0);
    // Has to come before the release, which waits for functions that spin until hold is 0.
    hold = 0;
    kq_thread_releaseall();
    EXPECT_EQ(kq_thread_getwaiting(), 3);
}

TEST_F(kq_thread_pool, install_twice_uninstall_twice)
{
    // The count is one less than the installs in force: -1 for none, 1 after two, and the workers
    // go when it falls back to -1.
    EXPECT_EQ(kq_thread_getinstallcount(), -1);
    EXPECT_EQ(kq_thread_getnbcore(), 0);
    install(4);
    install(4);
    EXPECT_EQ(kq_thread_getinstallcount(), 1);
    kq_thread_uninstall();
    EXPECT_EQ(kq_thread_getinstallcount(), 0);
    EXPECT_NE(kq_thread_gethandle(1), nullptr) << "workers still running";
    EXPECT_EQ(kq_thread_create(0, [](int) { return 3; }), 3);
    kq_thread_uninstall();
    EXPECT_EQ(kq_thread_getinstallcount(), -1);
    EXPECT_EQ(kq_thread_gethandle(1), nullptr);
    EXPECT_EQ(kq_thread_autocreate([](int) { return 3; }), -1);
    // A pool can be built again after a full tear-down.
    install(3);
    EXPECT_EQ(kq_thread_getnbcore(), 3);
}

TEST_F(kq_thread_pool, uninstall_without_a_pool_is_a_fatal_report)
{
    kq_sys_setdebugmode(0); // level 0: the report prints and returns
    kq_ttestcapture capture;
    {
        kq_testhooks hooks(capture);
        EXPECT_EQ(kq_thread_uninstall(), 0);
    }
    ASSERT_EQ(capture.console.size(), 4u);
    EXPECT_EQ(capture.console[2], "Message: kq_thread::uninstall() error: kq_thread::install() missing.");
    EXPECT_EQ(capture.console[3].rfind("File: sources/core/kq_thread, line ", 0), 0u);
    EXPECT_EQ(capture.exits, 0);
}

TEST_F(kq_thread_pool, parameters_outside_their_range)
{
    install(4);
    kq_thread_setintparameter(1, 31, 9);
    for (auto [slot, index] : {std::pair{1, 32}, {1, -1}, {4, 0}, {-1, 0}}) {
        kq_thread_setintparameter(slot, index, 5);
        kq_thread_setlongparameter(slot, index, 5);
        EXPECT_EQ(kq_thread_getintparameter(slot, index), 0);
        EXPECT_EQ(kq_thread_getlongparameter(slot, index), 0);
        EXPECT_EQ(kq_thread_getvoidparameter(slot, index), nullptr);
        EXPECT_EQ(kq_thread_getfloatparameter(slot, index), 0.0f);
    }
    // Word 31 is the last one, and still holding 9 shows that the write to 32 was dropped, not
    // clamped onto it.
    EXPECT_EQ(kq_thread_getintparameter(1, 31), 9);
    kq_thread_setfloatparameter(1, 3, 1.0f);
    // The typed accessors share the word's raw bits: 1.0f is stored as 0x3f800000, which reads as
    // 1065353216.
    EXPECT_EQ(kq_thread_getintparameter(1, 3), 1065353216);
    kq_thread_setlongparameter(2, 0, 0x7edcba9876543210L);
    EXPECT_EQ(kq_thread_getlongparameter(2, 0), 0x7edcba9876543210L);
    kq_thread_setfloatreturn(2, 2.5f);
    EXPECT_EQ(kq_thread_getfloatreturn(2), 2.5f);
    EXPECT_EQ(kq_thread_getintreturn(9), 0);
    EXPECT_EQ(kq_thread_getstate(9), 0);
    EXPECT_EQ(kq_thread_create(9, fillslice), 0);
}

TEST_F(kq_thread_pool, handles_map_back_to_their_slot)
{
    install(4);
    EXPECT_EQ(kq_thread_gethandle(0), nullptr);
    for (int i = 1; i < 4; i++) {
        ASSERT_NE(kq_thread_gethandle(i), nullptr);
        EXPECT_EQ(kq_thread_getindex(kq_thread_gethandle(i)), i);
    }
    int junk = 0;
    EXPECT_EQ(kq_thread_getindex(reinterpret_cast<kq_tdriverthread *>(&junk)), -1);
    // Slot 0 has no worker, so a handle offered for it is ignored.
    kq_thread_sethandle(0, reinterpret_cast<kq_tdriverthread *>(&junk));
    EXPECT_EQ(kq_thread_gethandle(0), nullptr);
}

TEST_F(kq_thread_pool, calls_without_a_pool_do_nothing)
{
    EXPECT_EQ(kq_thread_create(0, fillslice), 0);
    EXPECT_EQ(kq_thread_getwaiting(), 0);
    EXPECT_EQ(kq_thread_getstate(1), 0);
    EXPECT_EQ(kq_thread_release(1), 0);
    EXPECT_EQ(kq_thread_releaseall(), 0);
    EXPECT_EQ(kq_thread_getintparameter(0, 0), 0);
    EXPECT_EQ(kq_thread_getindex(nullptr), -1);
}

} // namespace
