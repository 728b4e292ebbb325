// One million one-by-one appends of an int: the capped reserve of type 0,
// the growing reserve of type 1, and std::vector as the peer.
#include <benchmark/benchmark.h>

#include <vector>

#include "kq_lowmem.h"
#include "kq_sys.h"
#include "kq_xarray.h"

namespace {

// Measures what appending one cell at a time costs, growth included. The two array benchmarks
// share one loop and differ only in the constructor passed to it, and the vector repeats the loop
// without a reserve call.
constexpr int appends = 1000000;

void appendall(benchmark::State &state, kq_txarray *(*make)(int, const char *, int))
{
    kq_sys_setdebugmode(0);
    // The heap is set up once outside the timing; each pass creates and frees its own array, with
    // 4 MB of cells at the end.
    kq_lowmem_init(64u << 20);
    for (auto _ : state) {
        kq_txarray *xa = make(4, __FILE__, __LINE__);
        // The cell size of 4 must match the int written here. The returned address is used at
        // once, before another append.
        for (int i = 0; i < appends; i++)
            *static_cast<int *>(kq_xarray_insertcellendnzdebug(xa, __FILE__, __LINE__)) = i;
        benchmark::DoNotOptimize(kq_xarray_getptrcell(xa));
        kq_xarray_freedebug(xa, __FILE__, __LINE__);
    }
    kq_lowmem_reset();
    state.SetItemsProcessed(state.iterations() * appends);
}

void BM_XarrayArrayAppend(benchmark::State &state)
{
    appendall(state, kq_xarray_newarraydebug);
}

void BM_XarrayFastArrayAppend(benchmark::State &state)
{
    appendall(state, kq_xarray_newfastarraydebug);
}

void BM_StdVectorAppend(benchmark::State &state)
{
    for (auto _ : state) {
        std::vector<int> v;
        for (int i = 0; i < appends; i++)
            v.push_back(i);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * appends);
}

} // namespace

BENCHMARK(BM_XarrayArrayAppend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XarrayFastArrayAppend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdVectorAppend)->Unit(benchmark::kMillisecond);
