// The projectile step: 1000 projectiles flying straight through a level of
// 50 sectors among 200 living actors, against a brute-force pass making
// the same 1000 sweeps and 1000 x 200 cylinder touch tests. Figures are
// µs per frame.
#include <benchmark/benchmark.h>

#include "kq_actor.h"
#include "kq_automat.h"
#include "kq_base.h"
#include "kq_lowmem.h"
#include "kq_projectile.h"
#include "kq_scn3d.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_weapon.h"
#include "kq_world3d.h"
#include "kq_xarray.h"

namespace {

// Both benchmarks build the same session and differ only in the loop they time. The session sets
// up a level by hand, with sectors, target actors and a projectile list, then fires every
// projectile from one weapon. kq_projectile_manage takes no level, so the session stores its own
// in the global installed slot. The destructor undoes this by hand before it frees the level.
constexpr unsigned heapbytes = 256u << 20;
constexpr int projectiles = 1000;
constexpr int targets = 200;
constexpr int sectors = 50;
constexpr int frame = 16;

// Targets stand on a grid the projectiles never reach, so that every
// frame runs every test and none ends a projectile.
struct session {
    kq_tbase *level = nullptr;
    kq_tweapon *weapon = nullptr;

    session()
    {
        kq_sys_setdebugmode(0);
        kq_lowmem_init(heapbytes);
        kq_scratchbuffer_install();
        kq_stream_install();
        kq_sys_setrandomseed(1);
        kq_sys_forcetimer(frame);
        level = kq_base_new();
        kq_tworld3d *world = kq_world3d_new("w");
        for (int i = 0; i < sectors; i++)
            kq_world3d_insertsector(world, kq_scn3d_new());
        kq_base_insertworld3d(level, world);
        kq_base_insertmodel(level, "m");
        ptr_tglobalbase.installedlevel = level;
        for (int i = 0; i < targets; i++) {
            // Twenty targets a row, 50 apart: target 45 stands at x 1250, z 1100.
            const float x = 1000.0f + 50.0f * static_cast<float>(i % 20);
            const float z = 1000.0f + 50.0f * static_cast<float>(i / 20);
            kq_tactor *a = kq_base_getindexedactor(level, kq_base_insertactor(level, "t", 0, x, 0, z, 0, 0, 0));
            kq_actor_setcolcylinder(a, 40.0f, 10.0f);
            kq_actor_setcolcylinderid(a, 1);
            a->currentsector = -1;
            kq_tautomat *au = kq_automat_new();
            kq_automat_setptractor(au, a);
            au->life = 1e9f;
        }
        level->projectile = kq_xarray_newfreelist(sizeof(kq_tprojectile));
        level->flags |= kq_base_flaginstalled;
        weapon = kq_weapon_new();
        // The largest int, so that age ends no projectile during a run.
        kq_weapon_setprojectilelife(weapon, 0x7fffffff);
        kq_weapon_setprojectilespeed(weapon, 0.001f);
        // Forty a row, 10 apart, so starts cover x 0..390 and z 0..240, short of the targets at
        // 1000. As 331 is odd, the 1000 angles taken modulo 8192 all differ.
        for (int i = 0; i < projectiles; i++)
            kq_projectile_create(0, weapon, nullptr, -1, -1, -1, static_cast<float>(i % 40) * 10.0f, 0.0f,
                                 static_cast<float>(i / 40) * 10.0f, 0, (i * 331) % 8192, 0);
    }
    ~session()
    {
        kq_xarray_free(level->projectile);
        // Cleared so that kq_base_free below can't meet a pointer to the freed list.
        level->projectile = nullptr;
        // Reaches the automats through the level's actors, so it must run before the level is
        // freed.
        for (int i = 0; i < level->nbactor; i++)
            kq_automat_free(level->actor[i]->automat);
        ptr_tglobalbase.installedlevel = nullptr;
        level->flags &= ~kq_base_flaginstalled;
        kq_base_free(level);
        kq_weapon_free(weapon);
        kq_sys_forcetimer(0);
        kq_stream_uninstall();
        kq_scratchbuffer_uninstall();
        // Last, since it resets the heap set up before everything else here.
        kq_lowmem_reset();
    }
};

void perframe(benchmark::State &state)
{
    // Seconds per frame, printed with its unit prefix.
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ProjectileManage(benchmark::State &state)
{
    // Built before the loop and destroyed after it, so neither is timed.
    session s;
    for (auto _ : state)
        kq_projectile_manage();
    perframe(state);
}

void BM_BruteForceSweepsAndTouches(benchmark::State &state)
{
    session s;
    kq_txarray *list = s.level->projectile;
    for (auto _ : state)
        for (void *cell = kq_xarray_getptrcell(list); cell != nullptr; cell = kq_xarray_getnextcell(list, cell)) {
            // The cast relies on a kq_tprojectile cell starting with its actor.
            auto *a = static_cast<kq_tactor *>(cell);
            // One frame's travel: speed 0.001 times 16. Change it along with either value.
            kq_actor_move(a, 0.0f, 0.0f, -0.016f);
            int hits = kq_actor_testcol3d(a, 1, 1.0f);
            // No early exit: each projectile is tested against all 200 targets, 200 000 tests a
            // frame.
            for (int i = 0; i < targets; i++)
                hits += kq_actor_testcol2dactor(a, s.level->actor[i]);
            benchmark::DoNotOptimize(hits);
        }
    perframe(state);
}

} // namespace

BENCHMARK(BM_ProjectileManage);
BENCHMARK(BM_BruteForceSweepsAndTouches);
