// Level objects as plugin code sees them: 10k lights turned into their
// objects (the first pass allocates, every later one finds the record's
// object), and a forwarding method against the plain operation over the
// same records. items/s are lights per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "kq_light.hpp"
#include "kq_lowmem.h"
#include "kq_stream.h"
#include "kq_sys.h"

namespace {

constexpr int kq_bench_lights = 10000;

struct lights {
    std::vector<kq_tlight *> records;

    lights()
    {
        kq_sys_setdebugmode(0);
        kq_lowmem_init(256u << 20);
        kq_stream_install();
        for (int i = 0; i < kq_bench_lights; i++) {
            kq_tlight *l = kq_light_new();
            kq_light_setradius(l, static_cast<float>(i));
            records.push_back(l);
        }
    }
};

lights &shared()
{
    static lights l;
    return l;
}

// Objects made anew each pass: the allocation and the registration.
void kq_bench_objectmade(benchmark::State &state)
{
    lights &l = shared();
    for (auto _ : state) {
        for (kq_tlight *r : l.records)
            benchmark::DoNotOptimize(kq_light::getparentclass(r));
        state.PauseTiming();
        for (kq_tlight *r : l.records) {
            kq_light *o = kq_light::getparentclass(r);
            o->setparentclass(nullptr, nullptr);
            kq_light::deleteclass(o);
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kq_bench_lights);
}
BENCHMARK(kq_bench_objectmade);

// The record's object found again: what every later conversion costs.
void kq_bench_objectfound(benchmark::State &state)
{
    lights &l = shared();
    for (kq_tlight *r : l.records)
        kq_light::getparentclass(r);
    for (auto _ : state)
        for (kq_tlight *r : l.records)
            benchmark::DoNotOptimize(kq_light::getparentclass(r));
    state.SetItemsProcessed(state.iterations() * kq_bench_lights);
}
BENCHMARK(kq_bench_objectfound);

void kq_bench_plainradius(benchmark::State &state)
{
    lights &l = shared();
    for (auto _ : state) {
        float sum = 0;
        for (kq_tlight *r : l.records)
            sum += kq_light_getradius(r);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kq_bench_lights);
}
BENCHMARK(kq_bench_plainradius);

// The same through the objects: the forwarding adds the object's load.
void kq_bench_methodradius(benchmark::State &state)
{
    lights &l = shared();
    std::vector<kq_light *> objects;
    for (kq_tlight *r : l.records)
        objects.push_back(kq_light::getparentclass(r));
    for (auto _ : state) {
        float sum = 0;
        for (kq_light *o : objects)
            sum += o->getradius();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kq_bench_lights);
}
BENCHMARK(kq_bench_methodradius);

} // namespace
