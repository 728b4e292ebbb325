// One IDE desktop frame at 1280 x 800 without the 3D view's redraw (the
// right and left panes, the icon strip, the menu bar and one text editor
// of 400 lines in the centre) against the present of that same frame
// alone (kq_screen_flush); and a frame that redraws the 3D view of a
// 50 000-triangle level in the centre, its brackets included.
#include <benchmark/benchmark.h>

#include <string>

#include "kq_baseed.h"
#include "kq_benchlevel.h"
#include "kq_field.h"
#include "kq_screen.h"
#include "kq_sys.h"
#include "kq_teststart.h"
#include "kq_texteditor.h"
#include "kq_thread.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxmenu.h"

namespace {

void kq_bench_install()
{
    static bool done = [] {
        kq_benchlevel_startide();
        kq_tolvenar_setdesktopdefaults();
        kq_twinboxmenu *menu = kq_winbox_createmenu();
        for (const char *name : {"File", "Edit", "Project", "View", "Scene", "Tools", "Help"})
            for (const char *item : {"Load", "Save", "Close"})
                kq_winbox_addmenu(menu, name, item);
        ptr_ttolvenar.menubar = menu;
        kq_twbtexteditor *doc = kq_winbox_texteditornew();
        for (int i = 0; i < 400; i++)
            kq_winbox_texteditorinsertline(doc, ("mov $d0,1 ; line " + std::to_string(i)).c_str(),
                                           i, -1, -1);
        // The first frame makes the windows and draws the view once.
        kq_tolvenar_display();
        kq_tolvenar_setmaintexteditor(doc);
        kq_winbox_texteditorfree(doc);
        kq_tolvenar_display();
        return true;
    }();
    (void)done;
}

void BM_tolvenar_frame(benchmark::State &state)
{
    kq_bench_install();
    for (auto _ : state) {
        kq_tolvenar_display();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_tolvenar_frame)->Unit(benchmark::kMicrosecond);

void BM_tolvenar_flushonly(benchmark::State &state)
{
    kq_bench_install();
    kq_tolvenar_display();
    for (auto _ : state) {
        kq_screen_flush();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_tolvenar_flushonly)->Unit(benchmark::kMicrosecond);

// The redraw flag and the 3D centre set for every frame, as a change in
// the editor sets them; the level is the editor's own. The pipeline on
// its worker pool, as the options start it (1) or held across the frames
// (2), and on one core (0).
void BM_tolvenar_frameredraw(benchmark::State &state)
{
    kq_bench_install();
    static kq_tbase *level = kq_benchlevel_new();
    kq_baseed_setptrbase(level);
    kq_tfield *options = kq_sys_getfield();
    kq_field_setindexedkeyint(options, kq_field_getkeyindex(options, "render_multicore"),
                              state.range(0) != 0 ? 1 : 0);
    // 2: the pool held across the frames, so no redraw starts or stops it.
    if (state.range(0) == 2)
        kq_thread_install();
    const int32_t centre = ptr_ttolvenar.centremode;
    ptr_ttolvenar.centremode = kq_tolvenar_centre3d;
    for (auto _ : state) {
        ptr_ttolvenar.flags |= kq_tolvenar_flagredraw;
        kq_tolvenar_display();
        benchmark::ClobberMemory();
    }
    if (state.range(0) == 2)
        kq_thread_uninstall();
    ptr_ttolvenar.centremode = centre;
    kq_baseed_setptrbase(nullptr);
    state.counters["triangles"] = kq_benchlevel_triangles(level);
}
BENCHMARK(BM_tolvenar_frameredraw)->ArgName("multicore")->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
