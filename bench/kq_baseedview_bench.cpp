// One frame of the editor's 3D view (kq_baseed_display) at 1280 x 800 over a
// 50 000-triangle level, in the four views and in one view, with the grid
// and without it (the difference is the grid's share), against the level's
// own display passes over the whole screen from the editor camera. The
// pipeline runs on one core so that the figures compare, and again on the
// worker pool (pool 1).
#include <benchmark/benchmark.h>

#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_benchlevel.h"
#include "kq_eng3d.h"
#include "kq_field.h"
#include "kq_sys.h"
#include "kq_thread.h"
#include "kq_tolvenar.h"

namespace {

void kq_bench_option(const char *name, int value)
{
    kq_field_setindexedkeyint(kq_sys_getfield(), kq_field_getkeyindex(kq_sys_getfield(), name), value);
}

// The level stays installed, as between the brackets of every redraw.
kq_tbase *kq_bench_level()
{
    static kq_tbase *level = [] {
        kq_benchlevel_startide();
        kq_bench_option("render_multicore", 0);
        kq_tolvenar_installeng3d(0);
        kq_tbase *l = kq_benchlevel_new();
        kq_baseed_installdisplay(l);
        return l;
    }();
    return level;
}

// The pool started once around the frames, as a redraw with
// "render_multicore" 1 finds it.
struct kq_bench_pool {
    bool on;
    explicit kq_bench_pool(bool pool) : on(pool)
    {
        if (on)
            kq_thread_install();
    }
    ~kq_bench_pool()
    {
        if (on)
            kq_thread_uninstall();
    }
};

void BM_baseed_display(benchmark::State &state)
{
    kq_tbase *level = kq_bench_level();
    kq_bench_option("tolvenar_viewmode", static_cast<int>(state.range(0)));
    kq_bench_option("baseeditor_displaygrid", static_cast<int>(state.range(1)));
    const kq_bench_pool pool(state.range(2) != 0);
    for (auto _ : state) {
        kq_baseed_display(level);
        benchmark::ClobberMemory();
    }
    state.counters["triangles"] = kq_benchlevel_triangles(level);
    state.SetLabel(state.range(0) == 0 ? "four views" : "one view");
}
BENCHMARK(BM_baseed_display)
    ->ArgNames({"layout", "grid", "pool"})
    ->Args({0, 1, 0})
    ->Args({0, 0, 0})
    ->Args({1, 1, 0})
    ->Args({1, 0, 0})
    ->Args({0, 0, 1})
    ->Args({1, 0, 1})
    ->Unit(benchmark::kMillisecond);

// What the level draws of itself in a frame, over the whole screen.
void BM_baseed_levelpasses(benchmark::State &state)
{
    kq_tbase *level = kq_bench_level();
    const kq_bench_pool pool(state.range(0) != 0);
    kq_eng3d_setclipping(0, 1279, 0, 799, 32767);
    kq_base_setcamerapos(level, ptr_tbaseed.camerapos[0], ptr_tbaseed.camerapos[1], ptr_tbaseed.camerapos[2]);
    kq_base_setcameraang(level, ptr_tbaseed.cameraang[0], ptr_tbaseed.cameraang[1], ptr_tbaseed.cameraang[2]);
    for (auto _ : state) {
        kq_base_startdisplay(level, 0);
        kq_base_enddisplay(level, 0);
        kq_base_multipassdisplay(level);
        benchmark::ClobberMemory();
    }
    state.counters["triangles"] = kq_benchlevel_triangles(level);
}
BENCHMARK(BM_baseed_levelpasses)->ArgName("pool")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
