// The update run before every desktop redraw, on a level already in name
// order of 5 000 actors, 5 000 lights and 1 000 paths (one selected cell of
// each kind), against std::stable_sort of the same names plus a sorted
// check, the least a sort that keeps equal keys in order does; and the
// update of the same level shuffled, each list sorted and its cells moved.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_benchlevel.h"
#include "kq_light.h"
#include "kq_path.h"

namespace {

constexpr int kq_bench_actors = 5000, kq_bench_lights = 5000, kq_bench_paths = 1000;

kq_tbase *kq_bench_level()
{
    static kq_tbase *level = [] {
        kq_benchlevel_startide();
        kq_tbase *l = kq_base_new();
        kq_base_insertmodel(l, "Walker");
        char name[32];
        // Mixed case, in order once folded.
        for (int i = 0; i < kq_bench_actors; i++) {
            std::snprintf(name, sizeof name, i % 2 ? "Actor%05d" : "actor%05d", i);
            kq_base_insertactor(l, name, 0, 0, 0, 0, 0, 0, 0);
        }
        for (int i = 0; i < kq_bench_lights; i++) {
            std::snprintf(name, sizeof name, "light_%05d", i);
            kq_base_insertlight(l, name);
        }
        for (int i = 0; i < kq_bench_paths; i++) {
            kq_tpath *p = kq_path_new();
            std::snprintf(name, sizeof name, "Path%04d", i);
            kq_path_setname(p, name);
            kq_base_insertpath(l, p);
        }
        kq_baseed_setptrbase(l);
        kq_baseed_selectmore(10, 0);
        kq_baseed_selectmore(20, 1);
        kq_baseed_selectmore(30, 3);
        return l;
    }();
    return level;
}

void BM_baseed_update_sorted(benchmark::State &state)
{
    kq_tbase *level = kq_bench_level();
    for (auto _ : state) {
        kq_baseed_update(level);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_baseed_update_sorted)->Unit(benchmark::kMicrosecond);

bool kq_bench_before(const char *a, const char *b)
{
    for (;; a++, b++) {
        unsigned x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        x += x >= 'A' && x <= 'Z' ? 32 : 0;
        y += y >= 'A' && y <= 'Z' ? 32 : 0;
        if (x != y || x == 0)
            return x < y;
    }
}

// The same names gathered, checked and stably sorted in a vector.
void BM_stablesort_sorted(benchmark::State &state)
{
    kq_tbase *level = kq_bench_level();
    std::vector<const char *> keys;
    for (auto _ : state) {
        bool sorted = true;
        for (int list = 0; list < 3; list++) {
            keys.clear();
            const int n = list == 0 ? level->nbactor : list == 1 ? level->nblight : level->nbpath;
            for (int i = 0; i < n; i++)
                keys.push_back(list == 0   ? kq_actor_getname(level->actor[i])
                               : list == 1 ? kq_light_getname(level->light[i])
                                           : kq_path_getname(level->path[i]));
            sorted &= std::is_sorted(keys.begin(), keys.end(), kq_bench_before);
            std::stable_sort(keys.begin(), keys.end(), kq_bench_before);
        }
        benchmark::DoNotOptimize(sorted);
        benchmark::DoNotOptimize(keys.data());
    }
}
BENCHMARK(BM_stablesort_sorted)->Unit(benchmark::kMicrosecond);

// Each list shuffled again (outside the timing) before the update sorts it.
void BM_baseed_update_shuffled(benchmark::State &state)
{
    kq_tbase *level = kq_bench_level();
    std::mt19937 random(7);
    for (auto _ : state) {
        state.PauseTiming();
        std::shuffle(level->actor, level->actor + level->nbactor, random);
        std::shuffle(level->light, level->light + level->nblight, random);
        std::shuffle(level->path, level->path + level->nbpath, random);
        state.ResumeTiming();
        kq_baseed_update(level);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_baseed_update_shuffled)->Unit(benchmark::kMicrosecond);

} // namespace
