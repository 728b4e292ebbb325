// Insertion and lookup of n keys whose hashes the caller computed once:
// the wide bucket table (the caller compares its own keys, here the cell id)
// against std::unordered_map keyed by the same hash with an identity hasher.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "kq_hashtable.h"
#include "kq_lowmem.h"
#include "kq_sys.h"

namespace {

// Hands the ready hash back unchanged, so the map pays nothing for hashing, just as the bucket
// table takes its hash from the caller.
struct kq_identityhash {
    size_t operator()(uint32_t h) const { return h; }
};

// Well-spread 32-bit hashes, the same for every peer.
std::vector<uint32_t> hashes(int n)
{
    std::vector<uint32_t> out(static_cast<size_t>(n));
    // The seed must not be zero: the xorshift steps below would then yield zero forever. From a
    // nonzero state these shifts run through all 2^32 - 1 nonzero values before repeating, so the
    // keys are distinct and emplace drops none.
    uint32_t x = 0x9e3779b9u;
    for (auto &h : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        h = x;
    }
    return out;
}

// The index of the cell with id in the bucket of h, -1 when none.
int find(kq_thashtable *t, uint32_t h, int id)
{
    int hash = static_cast<int>(h);
    int n = kq_hashtable_getnbcell(t, hash);
    // Cells of other keys can share the bucket, so the id decides; the scan costs one comparison
    // for each cell ahead of the match.
    for (int j = 0; j < n; j++)
        if (kq_hashtable_getid(t, hash, j) == id)
            return j;
    return -1;
}

void BM_HashtableInsert(benchmark::State &state)
{
    kq_sys_setdebugmode(0);
    // The heap is set up before the first table is made and reset only after the last one is
    // freed.
    kq_lowmem_init(256u << 20);
    const int n = static_cast<int>(state.range(0));
    const std::vector<uint32_t> keys = hashes(n);
    for (auto _ : state) {
        kq_thashtable *t = kq_hashtable_new16();
        for (int i = 0; i < n; i++)
            kq_hashtable_insertcell(t, static_cast<int>(keys[i]), i, i, nullptr);
        benchmark::DoNotOptimize(t->buckets);
        // Freeing is timed along with building, as the peer's map is also destroyed inside its
        // loop.
        kq_hashtable_free(t);
    }
    kq_lowmem_reset();
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_StdUnorderedMapInsert(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<uint32_t> keys = hashes(n);
    for (auto _ : state) {
        // Starts empty in each pass with no reserve, so growth and rehashing count in the time.
        std::unordered_map<uint32_t, int, kq_identityhash> m;
        for (int i = 0; i < n; i++)
            m.emplace(keys[i], i);
        benchmark::DoNotOptimize(m.size());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_HashtableLookup(benchmark::State &state)
{
    kq_sys_setdebugmode(0);
    kq_lowmem_init(256u << 20);
    const int n = static_cast<int>(state.range(0));
    const std::vector<uint32_t> keys = hashes(n);
    // Built once ahead of the loop, so only lookups are timed.
    kq_thashtable *t = kq_hashtable_new16();
    for (int i = 0; i < n; i++)
        kq_hashtable_insertcell(t, static_cast<int>(keys[i]), i, i, nullptr);
    for (auto _ : state) {
        long sum = 0;
        // Two steps for each key: find gives the cell's index in its bucket, then getvalue reads
        // that cell by the same hash and index.
        for (int i = 0; i < n; i++)
            sum += kq_hashtable_getvalue(t, static_cast<int>(keys[i]), find(t, keys[i], i));
        benchmark::DoNotOptimize(sum);
    }
    kq_hashtable_free(t);
    kq_lowmem_reset();
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_StdUnorderedMapLookup(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<uint32_t> keys = hashes(n);
    std::unordered_map<uint32_t, int, kq_identityhash> m;
    for (int i = 0; i < n; i++)
        m.emplace(keys[i], i);
    for (auto _ : state) {
        long sum = 0;
        // Dereferenced without a test against end(), which holds because the same keys were all
        // inserted above. With n = 1000 the sum is 0 + 1 + ... + 999 = 499,500.
        for (int i = 0; i < n; i++)
            sum += m.find(keys[i])->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

BENCHMARK(BM_HashtableInsert)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdUnorderedMapInsert)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HashtableLookup)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdUnorderedMapLookup)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
