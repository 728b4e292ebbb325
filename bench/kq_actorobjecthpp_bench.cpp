// The object interface's look-ups: a level's actors fetched as objects
// (each record's parent checked, the object made once) against the plain
// record look-up, over a level of 256 actors, one pass per iteration.
#include <benchmark/benchmark.h>

#include "kq_actor.hpp"
#include "kq_base.hpp"

namespace {

constexpr int kq_bench_actors = 256;

kq_base *levelofactors()
{
    kq_base *base = kq_base::newbase();
    const int model = base->insertmodel("m");
    for (int i = 0; i < kq_bench_actors; i++)
        base->insertactor("a", model, static_cast<float>(i), 0, 0, 0, 0, 0);
    return base;
}

void BM_kq_actorobjecthpp_getindexedactor(benchmark::State &state)
{
    kq_base *base = levelofactors();
    for (auto _ : state) {
        for (int i = 0; i < kq_bench_actors; i++)
            benchmark::DoNotOptimize(base->getindexedactor(i));
    }
    state.counters["actors"] = kq_bench_actors;
    base->free();
}
BENCHMARK(BM_kq_actorobjecthpp_getindexedactor);

void BM_kq_actorobjecthpp_plaingetindexedactor(benchmark::State &state)
{
    kq_base *base = levelofactors();
    for (auto _ : state) {
        for (int i = 0; i < kq_bench_actors; i++)
            benchmark::DoNotOptimize(kq_base_getindexedactor(base->getbaseclass(), i));
    }
    state.counters["actors"] = kq_bench_actors;
    base->free();
}
BENCHMARK(BM_kq_actorobjecthpp_plaingetindexedactor);

// A forwarding method against its operation: the object adds one load.
void BM_kq_actorobjecthpp_forwardgetpos(benchmark::State &state)
{
    kq_base *base = levelofactors();
    kq_actor *actor = base->getindexedactor(0);
    float x = 0, y = 0, z = 0;
    for (auto _ : state) {
        actor->getpos(&x, &y, &z);
        benchmark::DoNotOptimize(x);
    }
    base->free();
}
BENCHMARK(BM_kq_actorobjecthpp_forwardgetpos);

} // namespace
