// The editor's multiple copy: 1024 copies of one actor scattered freely
// around the 3D cursor in a level of 2000 actors, with the pass that
// removes the copies overlapping any actor, against the same placements
// without that pass as the floor.
#include <benchmark/benchmark.h>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_model.h"
#include "kq_sys.h"

namespace {

constexpr int kq_bench_actors = 2000;
constexpr int kq_bench_copies = 1024;

// 2000 actors of a model of radius 8 on a grid 100 apart, actor 0 the one
// copied; the cursor in the middle.
kq_tbase *kq_bench_level()
{
    static kq_tbase *level = [] {
        kq_baseed_install();
        kq_tbase *l = kq_base_new();
        kq_model_setcolcylinder(kq_base_getindexedmodel(l, kq_base_insertmodel(l, "Tree")), 16, 8);
        for (int a = 0; a < kq_bench_actors; a++)
            kq_base_insertactor(l, "a", 0, static_cast<float>(100 * (a % 50)), 0, static_cast<float>(100 * (a / 50)),
                                0, 0, 0);
        kq_baseed_setptrbase(l);
        ptr_tbaseed.cursorflag = 1;
        ptr_tbaseed.cursorpos[0] = 2500;
        ptr_tbaseed.cursorpos[2] = 2000;
        return l;
    }();
    return level;
}

void BM_baseed_copymultiple(benchmark::State &state)
{
    kq_tbase *level = kq_bench_level();
    const bool overlap = state.range(0) != 0;
    int kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        kq_sys_setrandomseed(1);
        kq_baseed_selectone(0, 0);
        state.ResumeTiming();
        kq_baseed_copymultiple(level, kq_bench_copies, 4000, false, overlap);
        state.PauseTiming();
        kept = kq_base_getnbactor(level) - kq_bench_actors;
        while (kq_base_getnbactor(level) > kq_bench_actors)
            kq_base_deleteactor(level, kq_base_getnbactor(level) - 1);
        state.ResumeTiming();
    }
    state.counters["kept"] = kept;
    state.SetLabel(overlap ? "with the overlap pass" : "placements alone");
}
BENCHMARK(BM_baseed_copymultiple)->ArgName("overlap")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
