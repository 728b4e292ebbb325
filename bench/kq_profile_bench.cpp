// The profiler's recording calls against their floor, two bare reads of
// the fast timer (what any timing of some work costs), in one run:
// a timer opened and closed (inside an enclosing one, as the frame's
// timers nest), and a counter fed.
#include <benchmark/benchmark.h>

#include "kq_driver.h"
#include "kq_lowmem.h"
#include "kq_profile.h"
#include "kq_sys.h"

namespace {

// Debug mode on: only then does the fast timer read the clock.
struct kq_tprofilebench {
    kq_tprofilebench()
    {
        kq_sys_setdebugmode(1);
        kq_lowmem_init(4u << 20);
        kq_profile_install();
        kq_profile_enable();
    }
    ~kq_tprofilebench()
    {
        kq_profile_uninstall();
        kq_lowmem_reset();
        kq_sys_setdebugmode(0);
    }
};

void BM_FastTimerTwoReads(benchmark::State &state)
{
    kq_sys_setdebugmode(1);
    for (auto _ : state) {
        int start = kq_driver_getfasttimer();
        benchmark::DoNotOptimize(start);
        int end = kq_driver_getfasttimer();
        benchmark::DoNotOptimize(end);
    }
    kq_sys_setdebugmode(0);
}
BENCHMARK(BM_FastTimerTwoReads);

void BM_ProfileBeginEnd(benchmark::State &state)
{
    kq_tprofilebench bench;
    kq_profile_beginelementtime(kq_profile_elementbase);
    for (auto _ : state) {
        kq_profile_beginelementtime(kq_profile_elementrender);
        kq_profile_endelementtime(kq_profile_elementrender);
    }
    kq_profile_endelementtime(kq_profile_elementbase);
    benchmark::DoNotOptimize(kq_profile_getelementvalue(kq_profile_elementrender));
}
BENCHMARK(BM_ProfileBeginEnd);

void BM_ProfileAddElementCount(benchmark::State &state)
{
    kq_tprofilebench bench;
    for (auto _ : state)
        kq_profile_addelementcount(kq_profile_elementnbtriangle, 1);
    benchmark::DoNotOptimize(ptr_tprofile.elements);
}
BENCHMARK(BM_ProfileAddElementCount);

} // namespace
