// The walking test over a square grid floor of about 1k and 100k faces:
// random steps of one to two cells through kq_fastcol3d_test, which goes
// from the remembered face across links, against a brute-force pass that
// finds the face under each end point with kq_fastcol3d_testface over every
// face. The grid's links are set through a map of its edges: linking is
// quadratic and meant for build time, so it is measured apart on 1k faces.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "kq_fastcol3d.h"

namespace {

constexpr float kq_bench_cell = 10.0f;

// A grid of n x n quads, each split into two faces, gently sloped in x.
kq_tfastcol3d *grid(int n, bool makelink)
{
    kq_tfastcol3d *m = kq_fastcol3d_create();
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            const float x = static_cast<float>(i) * kq_bench_cell;
            const float z = static_cast<float>(j) * kq_bench_cell;
            const float quad[12] = {x,  x * 0.01f, z,  x + kq_bench_cell, (x + kq_bench_cell) * 0.01f, z,
                                    x + kq_bench_cell, (x + kq_bench_cell) * 0.01f, z + kq_bench_cell,
                                    x,  x * 0.01f, z + kq_bench_cell};
            kq_fastcol3d_addpolygon(m, 4, quad);
        }
    if (makelink) {
        kq_fastcol3d_makelink(m, 1);
        return m;
    }
    // The same links as makelink gives on a grid: corners meet exactly.
    using key = std::tuple<float, float, float, float>;
    std::map<key, std::pair<int, int>> open;
    for (int i = 0; i < m->nbface; i++) {
        m->face[i].lock = 0;
        for (int e = 0; e < 3; e++) {
            const float *a = m->face[i].pos[e];
            const float *b = m->face[i].pos[(e + 1) % 3];
            const key k = a[0] < b[0] || (a[0] == b[0] && a[2] < b[2]) ? key{a[0], a[2], b[0], b[2]}
                                                                       : key{b[0], b[2], a[0], a[2]};
            auto it = open.find(k);
            if (it == open.end()) {
                open.emplace(k, std::make_pair(i, e));
                continue;
            }
            m->face[i].link[e] = it->second.first;
            m->face[it->second.first].link[it->second.second] = i;
            open.erase(it);
        }
    }
    return m;
}

struct Steps {
    std::vector<float> x, z;
};

Steps randomsteps(int n, int count)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    std::uniform_real_distribution<float> length(kq_bench_cell, 2.0f * kq_bench_cell);
    const float lo = kq_bench_cell, hi = static_cast<float>(n - 1) * kq_bench_cell;
    Steps s;
    float x = hi / 2, z = hi / 2;
    for (int i = 0; i < count; i++) {
        const float a = angle(rng), l = length(rng);
        x = std::fmin(hi, std::fmax(lo, x + l * std::cos(a)));
        z = std::fmin(hi, std::fmax(lo, z + l * std::sin(a)));
        s.x.push_back(x);
        s.z.push_back(z);
    }
    return s;
}

int side(int64_t faces)
{
    return static_cast<int>(std::lround(std::sqrt(static_cast<double>(faces) / 2.0)));
}

void BM_walk_links(benchmark::State &state)
{
    const int n = side(state.range(0));
    kq_tfastcol3d *m = grid(n, false);
    const Steps s = randomsteps(n, 4096);
    int last = -1;
    size_t i = 0;
    float px = s.x.back(), pz = s.z.back();
    for (auto _ : state) {
        float x = s.x[i], y = -100.0f, z = s.z[i];
        benchmark::DoNotOptimize(kq_fastcol3d_test(m, &last, px, 0.0f, pz, &x, &y, &z));
        px = x;
        pz = z;
        i = (i + 1) % s.x.size();
    }
    state.counters["faces"] = m->nbface;
    state.SetItemsProcessed(state.iterations());
    kq_fastcol3d_free(m);
}

// Finds the face under the end point by testing every face, as a floor
// without links must.
void BM_walk_scan(benchmark::State &state)
{
    const int n = side(state.range(0));
    kq_tfastcol3d *m = grid(n, false);
    const Steps s = randomsteps(n, 4096);
    size_t i = 0;
    for (auto _ : state) {
        const float x = s.x[i], z = s.z[i];
        int found = -1;
        for (int f = 0; f < m->nbface && found < 0; f++)
            if (kq_fastcol3d_testface(&m->face[f], x, z) == 0)
                found = f;
        benchmark::DoNotOptimize(found);
        i = (i + 1) % s.x.size();
    }
    state.counters["faces"] = m->nbface;
    state.SetItemsProcessed(state.iterations());
    kq_fastcol3d_free(m);
}

void BM_makelink(benchmark::State &state)
{
    const int n = side(state.range(0));
    for (auto _ : state) {
        kq_tfastcol3d *m = grid(n, true);
        benchmark::DoNotOptimize(m->face[0].link[0]);
        kq_fastcol3d_free(m);
    }
}

} // namespace

BENCHMARK(BM_walk_links)->Arg(1000)->Arg(100000);
BENCHMARK(BM_walk_scan)->Arg(1000)->Arg(100000);
BENCHMARK(BM_makelink)->Arg(1000)->Unit(benchmark::kMillisecond);
