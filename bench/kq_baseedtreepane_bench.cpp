// The base tree pane over a level of 10 000 actors, all open: one frame's
// drawing (every line built, the visible ones printed) and one click's
// mapping (every line walked to the clicked one), against formatting the
// same lines with snprintf alone, which both must do at the least.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_benchlevel.h"
#include "kq_model.h"
#include "kq_mouse.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxwindow.h"

namespace {

constexpr int kq_bench_actors = 10000;
constexpr int kq_bench_actorflag = 9;

kq_tbase *kq_bench_tree()
{
    static kq_tbase *level = [] {
        kq_benchlevel_startide();
        kq_tbase *l = kq_base_new();
        kq_base_insertmodel(l, "Tree");
        char name[32];
        for (int i = 0; i < kq_bench_actors; i++) {
            std::snprintf(name, sizeof name, "actor%d", i);
            kq_base_insertactor(l, name, 0, 0, 0, 0, 0, 0, 0);
        }
        kq_baseed_setptrbase(l);
        kq_tolvenar_setdesktopdefaults();
        ptr_ttolvenar.openflags[kq_bench_actorflag] = 1;
        kq_tbitmap *b = kq_winbox_windowcreatebitmap("Leftwindow", 85, 361, nullptr, kq_winbox_getcolor1(),
                                                     kq_winbox_getcolor2(), kq_winbox_getcolor3());
        ptr_ttolvenar.leftwindow = kq_winbox_windowcreate("Leftwindow", b, nullptr, 3, 0, 45);
        kq_winbox_windowcreatewhiteboxressource(ptr_ttolvenar.leftwindow, "Tree", "", 2, 14, 68, 331, 0);
        return l;
    }();
    return level;
}

void BM_basetree_display(benchmark::State &state)
{
    kq_bench_tree();
    for (auto _ : state) {
        kq_baseed_displaybasetree();
        benchmark::ClobberMemory();
    }
    state.counters["lines"] = ptr_ttolvenar.scroller[7];
}
BENCHMARK(BM_basetree_display)->Unit(benchmark::kMicrosecond);

// A click on the last visible line while scrolled to the end: the walk
// passes every line; no button reads pressed, so nothing acts.
void BM_basetree_click(benchmark::State &state)
{
    kq_bench_tree();
    kq_twbwindow *w = ptr_ttolvenar.leftwindow;
    const int fit = kq_winbox_windowgetsizeyressource(w, "Tree") / 12;
    ptr_ttolvenar.scroller[6] = kq_bench_actors + 29 - fit;
    kq_mouse_setclipping(0, 1279, 0, 799, 0, 0);
    kq_mouse_setposx(0, kq_winbox_windowgetrealposxressource(w, "Tree") + 20);
    kq_mouse_setposy(0, kq_winbox_windowgetrealposyressource(w, "Tree") + 2 + (fit - 1) * 12 + 6);
    for (auto _ : state) {
        kq_baseed_managebasetree();
        benchmark::ClobberMemory();
    }
    // The line the click walks to.
    state.counters["line"] = ptr_ttolvenar.scroller[6] + fit - 1;
    ptr_ttolvenar.scroller[6] = 0;
}
BENCHMARK(BM_basetree_click)->Unit(benchmark::kMicrosecond);

void BM_basetree_snprintf(benchmark::State &state)
{
    kq_tbase *level = kq_bench_tree();
    char text[512];
    for (auto _ : state) {
        for (int i = 0; i < kq_bench_actors; i++) {
            kq_tactor *a = kq_base_getindexedactor(level, i);
            std::snprintf(text, sizeof text, "    %s(%s)%s", kq_actor_getname(a),
                          kq_model_getname(kq_actor_getmodel(a)), "");
            benchmark::DoNotOptimize(text);
        }
    }
}
BENCHMARK(BM_basetree_snprintf)->Unit(benchmark::kMicrosecond);

} // namespace
