#ifndef KQ_BENCHACTORS_H
#define KQ_BENCHACTORS_H

// A level of count installed actors scattered over a square of the side,
// each with a cylinder of 80 x 20 on collision id 1, at a forced 16 ms
// frame, for the behaviour benchmarks; and their shared measures.

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <random>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_lowmem.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_sys.h"

struct kq_benchactors {
    kq_tbase *level = nullptr;

    // prepare runs on the empty level, each on every installed actor.
    kq_benchactors(int count, float side, const char *model, unsigned seed,
                   const std::function<void(kq_tbase *)> &prepare,
                   const std::function<void(kq_tactor *, std::mt19937 &)> &each)
    {
        kq_sys_setdebugmode(0);
        kq_lowmem_init(512u << 20);
        kq_scratchbuffer_install();
        kq_stream_install();
        level = kq_base_new();
        ptr_tglobalbase.installedlevel = level;
        prepare(level);
        const int m = kq_base_insertmodel(level, model);
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < count; i++) {
            const float x = unit(random) * side;
            const float z = unit(random) * side;
            const int angy = static_cast<int>(unit(random) * 8191.0f);
            // The insert moves the actor array: index it afterwards.
            const int index = kq_base_insertactor(level, "a", m, x, 0.0f, z, 0, angy, 0);
            kq_tactor *a = level->actor[index];
            kq_actor_install(a);
            kq_actor_setcolcylinder(a, 80.0f, 20.0f);
            a->colcylinderid = 1;
            each(a, random);
        }
        kq_sys_forcetimer(16);
        kq_sys_setrandomseed(seed);
    }
};

// "us_per_frame": the mean time of one iteration.
inline void kq_benchactors_perframe(benchmark::State &state, std::chrono::steady_clock::duration spent)
{
    const double us = std::chrono::duration<double, std::micro>(spent).count();
    const double frames = static_cast<double>(state.iterations());
    state.counters["us_per_frame"] = frames > 0.0 ? us / frames : 0.0;
}

// Every actor's step, one frame an iteration.
template <typename F> void kq_benchactors_frame(benchmark::State &state, kq_tbase *level, F &&step)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (int i = 0; i < level->nbactor; i++)
            step(level->actor[i]);
    kq_benchactors_perframe(state, std::chrono::steady_clock::now() - start);
}

// The push-out's overlap tests alone: every actor against every actor.
inline void kq_benchactors_overlaps(benchmark::State &state, kq_tbase *level)
{
    long overlaps = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (int i = 0; i < level->nbactor; i++)
            for (int j = 0; j < level->nbactor; j++)
                overlaps += kq_actor_recalecol2dactor(level->actor[i], level->actor[j]);
    const auto spent = std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(overlaps);
    kq_benchactors_perframe(state, spent);
}

#endif
