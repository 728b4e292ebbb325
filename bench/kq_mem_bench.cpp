// Small blocks from the tracked allocator's pools against glibc malloc:
// a batch of allocations of mixed small sizes, then their release.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_sys.h"

namespace {

// Two benchmarks fill a static table with a batch of blocks and then release them in the same
// order, one through the tracked allocator and one through malloc. Both take their sizes from
// sizeof_, so they request the same bytes.
constexpr int batch = 4096;

// Sizes run from 8 to 407 bytes. As 37 and 400 share no factor, 400 successive indices give each
// size once; index 11 gives 8 + 407 % 400 = 15.
unsigned sizeof_(int i)
{
    return static_cast<unsigned>(8 + (i * 37) % 400);
}

void BM_MemSmallBlocks(benchmark::State &state)
{
    kq_sys_setdebugmode(0);
    kq_lowmem_init(16u << 20);
    static void *blocks[batch];
    for (auto _ : state) {
        for (int i = 0; i < batch; i++)
            blocks[i] = kq_mem_allocdebug(sizeof_(i), __FILE__, __LINE__);
        benchmark::DoNotOptimize(blocks[batch - 1]);
        for (int i = 0; i < batch; i++)
            kq_mem_deallocdebug(blocks[i], __FILE__, __LINE__);
    }
    kq_lowmem_reset();
    state.SetItemsProcessed(state.iterations() * batch);
}

void BM_MallocSmallBlocks(benchmark::State &state)
{
    static void *blocks[batch];
    for (auto _ : state) {
        for (int i = 0; i < batch; i++)
            blocks[i] = std::malloc(sizeof_(i));
        benchmark::DoNotOptimize(blocks[batch - 1]);
        for (int i = 0; i < batch; i++)
            std::free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * batch);
}

} // namespace

BENCHMARK(BM_MemSmallBlocks);
BENCHMARK(BM_MallocSmallBlocks);
