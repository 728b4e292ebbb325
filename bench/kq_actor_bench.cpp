// Walking collision: kq_actor_testcol2d of 500 actors walking through a world
// of 50 rooms (10 x 5 sectors joined by portals), one frame per iteration,
// against the same level sweeps, spheres and floor probes called bare, in
// one run. "us_per_actor" is the mean time of one actor's test.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_lowmem.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_world3d.h"
#include "kq_testworld3d.h"

namespace {

// The grid spans x from -50 to 950 and z from -50 to 450, since the rooms are centred on multiples
// of 100.
constexpr int kq_bench_sidex = 10;
constexpr int kq_bench_sidez = 5;
constexpr float kq_bench_room = 100.0f;
constexpr int kq_bench_actors = 500;
constexpr float kq_bench_step = 3.0f;
// The y axis grows downward, so a negative height lifts the sweep: feet at 49 give a sweep at 41.
constexpr float kq_bench_height = -8.0f; // the sweep above the feet
constexpr float kq_bench_radius = 6.0f;

// Adds a box of half size h and returns its index, which callers pass as the parent of later
// objects; a parent of -1 leaves it a root. The collision id 1 is the one the benchmarks ask for.
int object(kq_tscn3d *s, const std::string &name, float x, float z, float h, int parent)
{
    kq_scn3d_insertobj3d(s, name.c_str(), x, 0, z);
    // The new object is taken to be the last one, so this must directly follow the insertion.
    const int i = s->nbobj3d - 1;
    kq_testworld3d_addbox(s, i, h, 0);
    s->obj3d[i].collisionid = 1;
    if (parent >= 0)
        kq_scn3d_linkobj3d(s, i, parent);
    return i;
}

// Each room: its volume, a crate, and a portal on every wall it shares.
kq_tscn3d *grid()
{
    kq_tscn3d *s = kq_scn3d_new();
    const float half = kq_bench_room * 0.5f;
    for (int x = 0; x < kq_bench_sidex; x++)
        for (int z = 0; z < kq_bench_sidez; z++) {
            const std::string id = std::to_string(x) + "_" + std::to_string(z);
            const float cx = kq_bench_room * float(x), cz = kq_bench_room * float(z);
            // The sector comes first because its index is the parent of the crate and portals
            // below.
            const int v = object(s, "sector_" + id, cx, cz, half, -1);
            object(s, "crate_" + id, cx + 20.0f, cz, 5.0f, v);
            // Outer walls get no portal. A shared wall gets two, one from each of its rooms: 90
            // across x and 80 across z, 170 in all.
            if (x > 0)
                object(s, "portal_w" + id, cx - half, cz, 1, v);
            if (x < kq_bench_sidex - 1)
                object(s, "portal_e" + id, cx + half, cz, 1, v);
            if (z > 0)
                object(s, "portal_s" + id, cx, cz - half, 1, v);
            if (z < kq_bench_sidez - 1)
                object(s, "portal_n" + id, cx, cz + half, 1, v);
        }
    kq_scn3d_weld(s);
    return s;
}

// One actor's step per frame, kept at the same index as the actor in the level.
struct walker {
    float dx, dz;
};

struct scene {
    kq_tbase *level = nullptr;
    std::vector<walker> walkers;

    scene()
    {
        kq_sys_setdebugmode(0);
        // The heap is set up before the level and its world are built.
        kq_lowmem_init(512u << 20);
        kq_scratchbuffer_install();
        kq_stream_install();
        level = kq_base_new();
        kq_base_insertworld3d(level, kq_world3d_build("rooms", grid()));
        const int model = kq_base_insertmodel(level, "walker");
        // The fixed seed gives both benchmarks the same crowd and keeps runs of one build
        // comparable.
        std::mt19937 random(105);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        // This is 49, one unit above the floor face of a sector box of half size 50.
        const float floor = kq_bench_room * 0.5f - 1.0f;
        for (int i = 0; i < kq_bench_actors; i++) {
            // The factor 0.9 keeps starts inside the outer walls: x falls between -45 and 855, z
            // between -45 and 405.
            const float x = (unit(random) * float(kq_bench_sidex) - 0.5f) * kq_bench_room * 0.9f;
            const float z = (unit(random) * float(kq_bench_sidez) - 0.5f) * kq_bench_room * 0.9f;
            const int index = kq_base_insertactor(level, "a", model, x, floor, z, 0, 0, 0);
            kq_tactor *a = level->actor[index];
            kq_actor_setpos(a, x, floor, z);
            kq_actor_resetpos(a);
            kq_actor_setcolcylinder(a, 20.0f, kq_bench_radius);
            // Id 2 shares no bit with the id 1 that the tests ask for and the world's objects
            // carry.
            a->colcylinderid = 2;
            const float angle = unit(random) * 6.2831853f;
            // The heading is random but the step is 3 units long for each walker.
            walkers.push_back({kq_bench_step * std::cos(angle), kq_bench_step * std::sin(angle)});
        }
        ptr_tglobalbase.installedlevel = level;
    }
};

// The mean time of one actor's test from the time of all the frames.
void perActor(benchmark::State &state, std::chrono::steady_clock::duration spent)
{
    // For example, 5000 us over 2 iterations is 1000 actor tests, so 5 us each.
    const double us = std::chrono::duration<double, std::micro>(spent).count();
    const double actors = static_cast<double>(state.iterations()) * kq_bench_actors;
    state.counters["us_per_actor"] = actors > 0.0 ? us / actors : 0.0;
}

scene &shared()
{
    // Built on the first call, before the caller starts its clock, and then reused, so positions
    // and headings left by one benchmark carry into the next.
    static scene s;
    return s;
}

void BM_ActorTestcol2d(benchmark::State &state)
{
    scene &s = shared();
    long hits = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (int i = 0; i < s.level->nbactor; i++) {
            kq_tactor *a = s.level->actor[i];
            // The move comes before the test, which then judges the step just taken. Its cost is
            // part of the measured time.
            kq_actor_move(a, s.walkers[i].dx, 0.0f, s.walkers[i].dz);
            const int hit = kq_actor_testcol2d(a, 1, kq_bench_height, kq_bench_radius, 0.0f);
            // Turn back from whatever stopped the walk.
            if (hit != 0) {
                // Negating both parts turns the walker right round and keeps its speed.
                s.walkers[i].dx = -s.walkers[i].dx;
                s.walkers[i].dz = -s.walkers[i].dz;
                hits++;
            }
        }
    const auto spent = std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(hits);
    perActor(state, spent);
}

// The legs' sweep, its sphere and the floor probe of each actor's move,
// straight to the level, without the actor's bookkeeping.
void BM_ActorSweepsBare(benchmark::State &state)
{
    scene &s = shared();
    long hits = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (int i = 0; i < s.level->nbactor; i++) {
            kq_tactor *a = s.level->actor[i];
            const float y = a->pos[1] + kq_bench_height;
            // The end point is passed by pointer, and the sphere below starts from whatever the
            // sweep leaves in it. The actor's own position is not written here, so every iteration
            // repeats the same queries.
            float ex = a->pos[0] + s.walkers[i].dx, ey = y, ez = a->pos[2] + s.walkers[i].dz;
            float nx, ny, nz;
            hits += kq_base_testcol3dcylinder(s.level, 1, a->pos[0], y, a->pos[2], kq_bench_radius, &ex, &ey, &ez, &nx,
                                              &ny, &nz, -1);
            hits += kq_base_testcol3dsphere(s.level, 1, ex, ey, ez, a->colcylinderradius, &ex, &ey, &ez, &nx, &ny,
                                            &nz, -1);
            // The probe keeps x and z and runs far down the y axis. Its result is left out of the
            // hits.
            float fx = ex, fy = y + 8388607.0f, fz = ez;
            kq_base_testcol3dcylinder(s.level, 1, ex, y, ez, kq_bench_radius, &fx, &fy, &fz, &nx, &ny, &nz, -1);
        }
    const auto spent = std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(hits);
    perActor(state, spent);
}

} // namespace

BENCHMARK(BM_ActorTestcol2d)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ActorSweepsBare)->Unit(benchmark::kMillisecond);
