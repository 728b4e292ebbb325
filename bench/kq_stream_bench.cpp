// One million ints written to a byte stream and read back, against memcpy
// of the same 4 MB; string-table lookups against std::unordered_map.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "kq_lowmem.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_stringarray.h"
#include "kq_sys.h"

namespace {

constexpr int nbint = 1000000;
constexpr int nbword = 10000;

// An iteration is a full round trip, so an item in the rate is one int both written and read,
// while the memcpy peer copies it once.
void BM_StreamWriteReadInts(benchmark::State &state)
{
    kq_sys_setdebugmode(0);
    kq_lowmem_init(64u << 20);
    kq_stream_install();
    kq_tstream *s = kq_stream_new();
    for (auto _ : state) {
        // Emptying the stream first keeps each round at the same million ints instead of letting
        // it grow.
        kq_stream_deleteall(s);
        for (int i = 0; i < nbint; i++)
            kq_stream_writeint(s, i);
        int sum = 0;
        for (int i = 0; i < nbint; i++)
            sum += kq_stream_readint(s);
        benchmark::DoNotOptimize(sum);
    }
    // Teardown runs in the reverse order of the setup: the stream, then its module, then the low
    // memory.
    kq_stream_free(s);
    kq_stream_uninstall();
    kq_lowmem_reset();
    state.SetItemsProcessed(state.iterations() * nbint);
}

void BM_MemcpyInts(benchmark::State &state)
{
    std::vector<int> source(nbint), target(nbint);
    for (int i = 0; i < nbint; i++)
        source[static_cast<size_t>(i)] = i;
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), sizeof(int) * nbint);
        // Nothing else reads target, so these two calls keep the compiler from dropping the copy.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * nbint);
}

std::vector<std::string> words()
{
    std::vector<std::string> w;
    // The multiplier makes the words distinct, as in symbol_23757 for i = 3, and the largest
    // number, 9999 * 7919 = 79,182,081, still fits an int.
    for (int i = 0; i < nbword; i++)
        w.push_back("symbol_" + std::to_string(i * 7919));
    return w;
}

void BM_StringarrayLookup(benchmark::State &state)
{
    kq_sys_setdebugmode(0);
    kq_lowmem_init(64u << 20);
    std::vector<std::string> w = words();
    kq_tstringarray *t = kq_stringarray_new();
    // The table is filled before the loop, so only lookups are timed, each for a word that is
    // present.
    for (const std::string &s : w)
        kq_stringarray_insertstring(t, s.c_str());
    for (auto _ : state) {
        int sum = 0;
        for (const std::string &s : w)
            sum += kq_stringarray_getstringindex(t, s.c_str());
        benchmark::DoNotOptimize(sum);
    }
    kq_stringarray_free(t);
    kq_lowmem_reset();
    state.SetItemsProcessed(state.iterations() * nbword);
}

void BM_UnorderedMapLookup(benchmark::State &state)
{
    std::vector<std::string> w = words();
    std::unordered_map<std::string, int> m;
    for (int i = 0; i < nbword; i++)
        m.emplace(w[static_cast<size_t>(i)], i);
    for (auto _ : state) {
        int sum = 0;
        // The result of find is used unchecked, which holds because each word was inserted above.
        // The values add up to 49,995,000, within an int.
        for (const std::string &s : w)
            sum += m.find(s)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * nbword);
}

} // namespace

BENCHMARK(BM_StreamWriteReadInts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyInts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringarrayLookup);
BENCHMARK(BM_UnorderedMapLookup);
