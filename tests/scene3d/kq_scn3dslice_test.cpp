/*
 * Checks how kq_scn3d_runslices splits a number of objects into slices for the worker slots and
 * the calling thread. A recorder replaces real work: one callback stores a slice in a slot's
 * parameters, and the worker or the direct run callback appends it to one shared list. The tests
 * then compare that list with the slices they expect, so it has to be emptied before a measured
 * run.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "kq_scn3d.h"
#include "kq_thread.h"

namespace {

struct slice {
    int last, nb;
    bool caller;
    bool operator==(const slice &) const = default;
    // Sorts by descending last object, the order of the expected lists, because workers may finish
    // in any order.
    bool operator<(const slice &o) const { return last > o.last; }
};

std::mutex ranlock;
std::vector<slice> ran;

int recordworker(int slot)
{
    const int last = kq_thread_getintparameter(slot, 1);
    const int nb = kq_thread_getintparameter(slot, 2);
    std::lock_guard<std::mutex> hold(ranlock);
    ran.push_back({last, nb, slot == 0});
    return 0;
}

void recordparameters(int slot, int last, int nb, const void *)
{
    kq_thread_setintparameter(slot, 1, last);
    kq_thread_setintparameter(slot, 2, nb);
}

void recordrun(int last, int nb, const void *)
{
    ran.push_back({last, nb, true});
}

const kq_tscn3dslices recorder = {recordworker, recordparameters, recordrun, nullptr};

using kq_scn3dslicetest = kq_thread_pool;

TEST_F(kq_scn3dslicetest, SlicesFromTheLastObjectDownAndTheRestOnTheCaller)
{
    install(4);
    // With four slots, 10 objects give 10 / 4 = 2 per slice: four slices end at 9, 7, 5 and 3, and
    // the two left over end at 1 on the caller. With 3 objects 3 / 4 is 0, so the caller takes all
    // three.
    const struct {
        int nbobj3d;
        std::vector<slice> want; // the caller's slice last
    } cases[] = {
        {10, {{9, 2, false}, {7, 2, false}, {5, 2, false}, {3, 2, false}, {1, 2, true}}},
        {8, {{7, 2, false}, {5, 2, false}, {3, 2, false}, {1, 2, false}}},
        {3, {{2, 3, true}}},
        {0, {}},
    };
    for (const auto &c : cases) {
        ran.clear();
        kq_scn3d_runslices(c.nbobj3d, &recorder);
        // The fourth slice goes to the caller unless a worker is free again.
        std::vector<slice> got = ran;
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got.size(), c.want.size()) << c.nbobj3d;
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].last, c.want[i].last) << c.nbobj3d;
            EXPECT_EQ(got[i].nb, c.want[i].nb) << c.nbobj3d;
            if (c.want[i].caller) {
                EXPECT_TRUE(got[i].caller) << c.nbobj3d << " slice " << i;
            }
        }
        for (int slot = 1; slot < 4; slot++)
            EXPECT_EQ(kq_thread_getstate(slot), 0) << "every worker is idle on return";
    }
    // Without slices nothing runs.
    kq_scn3d_runslices(10, nullptr);
}

TEST_F(kq_scn3dslicetest, OneCoreOrNoPoolRunsEverythingOnTheCaller)
{
    ran.clear();
    kq_scn3d_runslices(5, &recorder);
    install(1);
    kq_scn3d_runslices(7, &recorder);
    EXPECT_EQ(ran, (std::vector<slice>{{4, 5, true}, {6, 7, true}}));
}

} // namespace
