// One IDE desktop frame at 1280 x 800 without the 3D view's redraw (the
// right and left panes, the icon strip, the menu bar and one text editor
// of 400 lines in the centre) against the present of that same frame
// alone (kq_screen_flush).
#include <benchmark/benchmark.h>

#include <string>

#include "kq_baseed.h"
#include "kq_screen.h"
#include "kq_teststart.h"
#include "kq_texteditor.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxmenu.h"

namespace {

void kq_bench_install()
{
    static bool done = [] {
        kq_teststartmodules(32 * 1024 * 1024, 0);
        kq_tolvenar_installwinbox();
        kq_tolvenar_updateoption();
        ptr_tscreenbase.currentmode.sizex = 1280;
        ptr_tscreenbase.currentmode.sizey = 800;
        kq_screen_allocbuffer();
        ptr_tbaseed.viewmodekey = -1;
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

} // namespace
