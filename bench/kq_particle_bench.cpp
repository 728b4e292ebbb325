// Particles: one frame of 100 000 live particles against a plain loop doing
// the same work over a contiguous array of the same cells, and a launch
// with its delete against malloc and free of a cell.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "kq_lowmem.h"
#include "kq_particle.h"
#include "kq_sys.h"
#include "kq_xarray.h"

namespace {

// The benchmarks that touch particles call setup and teardown themselves, so each run starts from
// a fresh heap and particle list. Setup pins the timer to 16, and plainframe repeats that step by
// hand, so the two must change together. The plain array run launches through the engine too, then
// copies the cells out and times only the copies.
constexpr int particles = 100000;

void setup()
{
    kq_sys_setdebugmode(0);
    kq_lowmem_init(256u << 20);
    // Clears what an earlier run left in the global before install fills it again.
    ptr_tglobalparticle = kq_tglobalparticle{};
    kq_particle_install();
    kq_particle_setdefaultparam();
    kq_particle_setflag(kq_particle_flaggravity | kq_particle_flagrandomang | kq_particle_flagrandomrotation, 0, 0.1f);
    kq_sys_forcetimer(16);
}

void teardown()
{
    kq_particle_uninstall();
    kq_sys_forcetimer(0);
    kq_lowmem_reset();
}

// Seconds per particle and frame, printed with its unit prefix.
void perparticle(benchmark::State &state)
{
    // 100 iterations in 0.05 s make 2e8 particles a second, which kInvert turns into 5 ns each.
    state.counters["per_particle"] = benchmark::Counter(static_cast<double>(state.iterations()) * particles,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ParticleManage(benchmark::State &state)
{
    setup();
    kq_particle_launch(nullptr, particles);
    for (auto _ : state)
        kq_particle_manage(nullptr);
    benchmark::DoNotOptimize(kq_particle_getxarray());
    teardown();
    perparticle(state);
}

// The frame's arithmetic for one cell, without the list.
void plainframe(kq_tparticle &p, float t)
{
    p.pos[0] += t * p.vector[0];
    const float c = static_cast<float>(p.gravitycount);
    // Height is worked out afresh from starty, not added up, so both counters must be read before
    // they advance by 16.
    p.pos[1] = static_cast<float>(p.count) * p.vector[1] + (p.gravity * c - p.gravityspeed) * c + p.starty;
    p.gravitycount += 16;
    p.pos[2] += t * p.vector[2];
    // Dropping the fraction and masking wraps the angle into 0..8191: 8190 + 16 * 0.5 gives 6, and
    // -8 gives 8184.
    for (int a = 0; a < 3; a++)
        p.ang[a] = static_cast<float>(static_cast<int>(p.ang[a] + t * p.rotation[a]) & 0x1fff);
    for (int k = 0; k < 4; k++)
        p.color[k] = std::clamp(p.color[k] + t * p.colorstep[k], 0.0f, 255.0f);
    p.scale = std::clamp(p.scale + t * p.scalestep, 0.0f, 255.0f);
    p.count += 16;
}

void BM_PlainArrayFrame(benchmark::State &state)
{
    setup();
    kq_particle_launch(nullptr, particles);
    std::vector<kq_tparticle> cells;
    cells.reserve(particles);
    // The copying stays outside the timed loop.
    for (void *c = kq_xarray_getptrcell(kq_particle_getxarray()); c != nullptr;
         c = kq_xarray_getnextcell(kq_particle_getxarray(), c))
        cells.push_back(*static_cast<kq_tparticle *>(c));
    for (auto _ : state) {
        for (kq_tparticle &p : cells)
            plainframe(p, 16.0f);
        benchmark::DoNotOptimize(cells.data());
    }
    teardown();
    perparticle(state);
}

void BM_ParticleLaunchDelete(benchmark::State &state)
{
    setup();
    for (auto _ : state) {
        kq_particle_launch(nullptr, 1);
        auto *p = static_cast<kq_tparticle *>(kq_xarray_getptrcell(kq_particle_getxarray()));
        benchmark::DoNotOptimize(p);
        // Empties the list again, so the next iteration's first cell is the one it just launched.
        kq_particle_delete(p);
    }
    teardown();
    state.SetItemsProcessed(state.iterations());
}

void BM_MallocFree(benchmark::State &state)
{
    for (auto _ : state) {
        // calloc also pays for zeroing the cell.
        void *p = std::calloc(1, sizeof(kq_tparticle));
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_ParticleManage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainArrayFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParticleLaunchDelete);
BENCHMARK(BM_MallocFree);
