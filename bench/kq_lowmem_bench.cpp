// Heap manager against glibc malloc on one mixed workload: a live set grown
// to its peak, churned with frees, reallocations and new blocks, then freed.
// Counters: bytes the allocator held at the peak (footprint) and the peak of
// requested live bytes, at debug levels 0 and 1.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "kq_lowmem.h"
#include "kq_sys.h"

namespace {

// Records one fixed list of allocator operations and replays it through a thin wrapper around
// either allocator, so both get identical requests. kq_benchload tracks the requested size per
// slot while it records, and notes after which operation the live total peaks. kq_benchrun walks
// the list over an array of slot pointers and asks for the held bytes right after that operation.
// The list ends by freeing what is still live, so the slots are null again and the next iteration
// starts like the first.
struct kq_tbenchop {
    uint8_t kind; // 0 alloc, 1 free, 2 realloc
    uint32_t slot;
    uint32_t size;
};

constexpr uint32_t kq_benchslots = 2000;

uint32_t kq_benchsize(std::mt19937 &rng)
{
    // Of 100 draws, about 70 give 8 to 255 bytes, 27 give 256 to 4095 and 3 give 4096 to 65535. No
    // draw gives 0, which the recorder uses to mark an empty slot.
    uint32_t r = rng() % 100;
    if (r < 70)
        return 8 + rng() % 248;
    if (r < 97)
        return 256 + rng() % 3840;
    return 4096 + rng() % 61440;
}

struct kq_tbenchload {
    std::vector<kq_tbenchop> ops;
    uint64_t peaklive = 0;
    size_t peakop = 0; // the op after which the live set is largest
};

const kq_tbenchload &kq_benchload()
{
    // Built on the first call, which kq_benchmixed makes before its timed loop. The fixed seed
    // gives the same list in each run.
    static kq_tbenchload load = [] {
        kq_tbenchload l;
        std::mt19937 rng(12345);
        std::vector<uint32_t> size(kq_benchslots, 0);
        uint64_t live = 0;
        auto add = [&](uint8_t kind, uint32_t slot, uint32_t s) {
            // The old size must come off before size[slot] is overwritten: shrinking 100 to 51
            // takes 49 from live.
            live = live - size[slot] + s;
            size[slot] = s;
            l.ops.push_back({kind, slot, s});
            if (live > l.peaklive) {
                l.peaklive = live;
                // Counted after the push, so it is one past the operation's index; kq_benchrun
                // therefore compares it with i + 1.
                l.peakop = l.ops.size();
            }
        };
        for (uint32_t i = 0; i < kq_benchslots; i++)
            add(0, i, kq_benchsize(rng));
        for (int i = 0; i < 60000; i++) {
            uint32_t slot = rng() % kq_benchslots;
            uint32_t r = rng() % 3;
            // An empty slot can only be allocated, so frees and reallocations hit live blocks. The
            // last case roughly halves a block, 100 to 51, and its + 1 keeps the size above 0.
            if (size[slot] == 0)
                add(0, slot, kq_benchsize(rng));
            else if (r == 0)
                add(1, slot, 0);
            else if (r == 1)
                add(2, slot, kq_benchsize(rng));
            else
                add(2, slot, size[slot] / 2 + 1);
        }
        for (uint32_t i = 0; i < kq_benchslots; i++)
            if (size[i] != 0)
                add(1, i, 0);
        return l;
    }();
    return load;
}

struct kq_tlowmemapi {
    static void *alloc(uint32_t n) { return kq_lowmem_allocdebug(static_cast<int>(n), "bench", 1); }
    static void *resize(void *p, uint32_t n) { return kq_lowmem_reallocdebug(p, n, "bench", 2); }
    static void release(void *p) { kq_lowmem_deallocdebug(p, "bench", 3); }
    static uint64_t held() { return kq_lowmem_gettotal(); }
};

struct kq_tmallocapi {
    static void *alloc(uint32_t n) { return std::malloc(n); }
    static void *resize(void *p, uint32_t n) { return std::realloc(p, n); }
    static void release(void *p) { std::free(p); }
    static uint64_t held()
    {
        // Heap bytes plus separately mapped bytes, for the whole process and not just for this
        // benchmark's blocks.
        struct mallinfo2 m = mallinfo2();
        return m.arena + m.hblkhd;
    }
};

template <typename A>
uint64_t kq_benchrun(const kq_tbenchload &l, std::vector<void *> &slots)
{
    uint64_t held = 0;
    for (size_t i = 0; i < l.ops.size(); i++) {
        const kq_tbenchop &op = l.ops[i];
        void *&p = slots[op.slot];
        if (op.kind == 0) {
            p = A::alloc(op.size);
        } else if (op.kind == 1) {
            A::release(p);
            p = nullptr;
        } else {
            p = A::resize(p, op.size);
        }
        if (i + 1 == l.peakop)
            held = A::held();
    }
    return held;
}

template <typename A, bool lowmem>
void kq_benchmixed(benchmark::State &state)
{
    const kq_tbenchload &l = kq_benchload();
    if (lowmem) {
        kq_lowmem_init(4u << 20);
        kq_sys_setdebugmode(static_cast<int>(state.range(0)));
    }
    std::vector<void *> slots(kq_benchslots, nullptr);
    uint64_t held = 0;
    for (auto _ : state)
        held = kq_benchrun<A>(l, slots);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * l.ops.size()));
    state.counters["footprint"] = static_cast<double>(held);
    state.counters["peaklive"] = static_cast<double>(l.peaklive);
    if (lowmem) {
        kq_sys_setdebugmode(0);
        kq_lowmem_reset();
    }
}

void kq_bench_lowmem(benchmark::State &state)
{
    kq_benchmixed<kq_tlowmemapi, true>(state);
}

void kq_bench_malloc(benchmark::State &state)
{
    kq_benchmixed<kq_tmallocapi, false>(state);
}

BENCHMARK(kq_bench_lowmem)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(kq_bench_malloc)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
