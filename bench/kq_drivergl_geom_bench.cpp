// Triangles a second of a 20 000-triangle scene on a real window, drawn
// face by face, as static geometry in the card (display lists on the fixed
// path, buffer objects on the shader path) and as dynamic geometry (plain,
// and relit with moving coordinates). A frame is timed up to the end of
// its drawing (glFinish), not its present, whose frame-rate cap would
// hide the difference; llvmpipe draws on threads of its own, so the rate
// is by wall time. Needs a display; run it as
// bash scripts/run-engine.sh build/release/kq_drivergl_geom_bench.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_driverhost.h"
#include "kq_eng3d.h"
#include "kq_math.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_screen.h"
#include "kq_teststart.h"

namespace {

constexpr int kq_bench_side = 100; // quads a side: 20 000 triangles
constexpr float kq_bench_unit = 100.0f;

enum { kq_bench_immediate, kq_bench_static, kq_bench_dynamic, kq_bench_relit };

// A wall of side x side gourmap quads facing the camera.
kq_tscn3d *kq_bench_wall()
{
    kq_tscn3d *s = kq_scn3d_new();
    kq_math_matrixsetidentity(&s->matrix1);
    kq_tbitmap *b = kq_bitmap_create("wall", 64, 64, 16);
    auto *p = reinterpret_cast<uint16_t *>(b->picture);
    for (int i = 0; i < 64 * 64; i++)
        p[i] = ((i % 64) / 8 + i / 512) % 2 == 0 ? 0xb4a0 : 0x3a00;
    const int material = kq_scn3d_insertmaterial3d(s, b, 0);
    kq_scn3d_insertobj3d(s, "wall", 0, 0, 2.5f * kq_bench_unit);
    const float step = 6.0f * kq_bench_unit / kq_bench_side;
    for (int j = 0; j < kq_bench_side; j++)
        for (int i = 0; i < kq_bench_side; i++) {
            kq_tstream *stream = kq_scn3d_startinsertobj3dsimpleface(s, 4);
            const int corners[4][2] = {{i, j}, {i, j + 1}, {i + 1, j + 1}, {i + 1, j}};
            for (const auto &c : corners)
                kq_scn3d_insertobj3dsimplepoint(s, stream, (c[0] - kq_bench_side / 2) * step,
                                                (c[1] - kq_bench_side / 2) * step, 0, 255, 100 + c[0], 100 + c[1],
                                                200, 64.0f * c[0], 64.0f * c[1]);
            kq_scn3d_insertobj3dsimpleface(s, stream, 0, 0, 0, material, 255, 255, 255, 255, 19, 0);
        }
    kq_tobj3d *o = &s->obj3d[0];
    kq_obj3d_makenormpts(o);
    kq_obj3d_makesphere(o);
    kq_obj3d_makepointer(o, s);
    return s;
}

void kq_bench_geom(benchmark::State &state)
{
    const int path = static_cast<int>(state.range(0)), driver = static_cast<int>(state.range(1));
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    kq_teststartmodules(256 * 1024 * 1024, 0);
    if (driver == kq_screendriver_opengl2)
        kq_screen_insertmode(640, 480, 32, driver, nullptr, nullptr, "opengl2");
    kq_screen_setmode(640, 480, 32, -1, driver == kq_screendriver_opengl2 ? "opengl2" : "opengl1");
    auto finish = reinterpret_cast<void (*)()>(kq_driver_getopengllibrary("glFinish"));
    if (ptr_tdriver.window == nullptr || finish == nullptr) {
        state.SkipWithError("no window");
    } else {
        const bool card = path != kq_bench_immediate;
        kq_eng3d_install(kq_eng3d_flaghardware | (card ? kq_eng3d_flagstaticgeom | kq_eng3d_flagdynamicgeom : 0),
                         40000);
        kq_tscn3d *s = kq_bench_wall();
        kq_tobj3d *o = &s->obj3d[0];
        if (path == kq_bench_dynamic || path == kq_bench_relit)
            kq_obj3d_setdynamic(o, 1);
        kq_scn3d_install(s);
        const bool expected = path == kq_bench_immediate ? kq_obj3d_isstaticgeom(o) == 0
                              : path == kq_bench_static  ? kq_obj3d_isstaticgeom(o) != 0
                                                         : kq_obj3d_isdynamicgeom(o) != 0;
        if (!expected)
            state.SkipWithError("the object is not on the path asked");
        int64_t triangles = 0;
        for (auto _ : state) {
            // What a light and a coordinate animation mark each frame.
            if (path == kq_bench_relit)
                o->flags |= kq_obj3d_flagdynamiclightset | kq_obj3d_flagdynamicuvset;
            kq_eng3d_clearscreen();
            kq_eng3d_begin3d();
            kq_scn3d_display(s);
            kq_eng3d_end3d();
            finish();
            triangles += 2 * kq_bench_side * kq_bench_side;
        }
        state.SetItemsProcessed(triangles);
        kq_scn3d_uninstall(s);
        kq_scn3d_free(s);
        kq_eng3d_uninstall();
    }
    kq_teststopmodules();
    ptr_tscreenbase = kq_tscreenbase{};
}

} // namespace

BENCHMARK(kq_bench_geom)
    ->ArgNames({"path", "driver"})
    ->Args({kq_bench_immediate, kq_screendriver_opengl1})
    ->Args({kq_bench_static, kq_screendriver_opengl1})
    ->Args({kq_bench_static, kq_screendriver_opengl2})
    ->Args({kq_bench_dynamic, kq_screendriver_opengl1})
    ->Args({kq_bench_relit, kq_screendriver_opengl1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
