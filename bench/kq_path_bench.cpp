// Path walls: the sphere and swept cylinder tests on a 1000-key path,
// against the floor of one point-to-segment projection per segment (the
// least any wall test must do). Each iteration is one query over the
// whole path; "hits" counts the queries that touched the wall.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "kq_math.h"
#include "kq_path.h"

namespace {

constexpr int kq_bench_keys = 1000;
constexpr int kq_bench_queries = 1024;
constexpr float kq_bench_step = 10.0f;

struct query {
    float x, y, z, r, ex, ez;
};

// A wall winding along x: keys 10 apart, swinging in z.
kq_tpath *winding()
{
    kq_tpath *p = kq_path_new();
    kq_path_setcollisionid(p, 1);
    for (int i = 0; i < kq_bench_keys; i++) {
        kq_path_insertkey(p, i);
        kq_path_setkey(p, i, i * kq_bench_step, 0.0f, 20.0f * std::sin(i * 0.05f), 0, 0, 0);
    }
    return p;
}

std::vector<query> queries()
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> along(0.0f, kq_bench_keys * kq_bench_step);
    std::uniform_real_distribution<float> across(-30.0f, 30.0f);
    std::vector<query> q(kq_bench_queries);
    for (query &e : q)
        e = {along(rng), 0.0f, across(rng), 2.0f, 0.0f, 0.0f};
    for (query &e : q) {
        e.ex = e.x + 5.0f;
        e.ez = e.z + across(rng) * 0.2f;
    }
    return q;
}

void kq_bench_pathsphere(benchmark::State &state)
{
    kq_tpath *p = winding();
    const std::vector<query> q = queries();
    size_t i = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        const query &e = q[i++ % q.size()];
        float ex, ey, ez, nx, ny, nz;
        hits += kq_path_testcol3dsphere(p, 1, e.x, e.y, e.z, e.r, &ex, &ey, &ez, &nx, &ny, &nz);
        benchmark::DoNotOptimize(ex);
    }
    state.counters["hits"] = benchmark::Counter(static_cast<double>(hits), benchmark::Counter::kAvgIterations);
    kq_path_free(p);
}

void kq_bench_pathcylinder(benchmark::State &state)
{
    kq_tpath *p = winding();
    const std::vector<query> q = queries();
    size_t i = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        const query &e = q[i++ % q.size()];
        float ex = e.ex, ey = e.y, ez = e.ez, nx, ny, nz;
        hits += kq_path_testcol3dcylinder(p, 1, e.x, e.y, e.z, e.r, &ex, &ey, &ez, &nx, &ny, &nz);
        benchmark::DoNotOptimize(ex);
    }
    state.counters["hits"] = benchmark::Counter(static_cast<double>(hits), benchmark::Counter::kAvgIterations);
    kq_path_free(p);
}

// The floor: one horizontal projection per segment and nothing else.
void kq_bench_pathfloor(benchmark::State &state)
{
    kq_tpath *p = winding();
    const std::vector<query> q = queries();
    size_t i = 0;
    for (auto _ : state) {
        const query &e = q[i++ % q.size()];
        float nearest = 0.0f;
        for (int s = 0; s < p->nbkey - 1; s++) {
            float x = e.x, y = 0.0f, z = e.z;
            const kq_tquatern &a = p->key[s];
            const kq_tquatern &b = p->key[s + 1];
            nearest += kq_math_projectpointtosegment(&x, &y, &z, a.posx, 0.0f, a.posz, b.posx, 0.0f, b.posz);
        }
        benchmark::DoNotOptimize(nearest);
    }
    kq_path_free(p);
}

} // namespace

BENCHMARK(kq_bench_pathsphere);
BENCHMARK(kq_bench_pathcylinder);
BENCHMARK(kq_bench_pathfloor);
