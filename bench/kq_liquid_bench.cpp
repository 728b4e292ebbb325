// One frame of a 64 x 64 liquid surface (4096 cells of 65 x 65 points):
// manage (visibility, scroll, the wave step) and display (reflection pass,
// wobbling base layer, the quads) inside an open 3D frame, against the same
// wave step on a plain array plus the same quads sent straight to
// kq_render_* with plain coordinates. Both feed the same null back end; the
// counter "frame" is the time per frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "kq_base.h"
#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_liquid.h"
#include "kq_render.h"
#include "kq_screen.h"
#include "kq_sys.h"
#include "kq_world3d.h"

namespace {

constexpr int kq_bench_subdiv = 32;
constexpr int kq_bench_points = 2 * kq_bench_subdiv + 1;
constexpr float kq_bench_size = 4.0f;

const kq_teng3dbackend kq_bench_null = {
    [] {},
    [] {},
    [](kq_tmaterial3d *, int, int) {},
    [](int) {},
    [](float, float, float, float, float, float, float, float, float) {},
    [] {},
    [] {},
    [] {},
};

// The pipeline in a 640 x 480 mode, a level whose one sector is shown, the
// camera above the surface looking down at it.
struct scene {
    kq_tbase *level = nullptr;
    scene()
    {
        kq_sys_setdebugmode(0);
        kq_driver_setexternplugin(kq_driver_start(nullptr, 64 << 20, nullptr));
        kq_screen_freemode();
        kq_screen_insertmode(640, 480, 16, 0, nullptr, nullptr, "console");
        kq_screen_setmode(640, 480, 16, -1, "console");
        kq_eng3d_install(0, 4 * kq_bench_points * kq_bench_points);
        ptr_teng3d.backend = kq_bench_null;
        // A frame time of its own for the wave step and the scroll.
        kq_driver_updatetimer();
        level = kq_base_new();
        level->world->sector[0].flags = kq_world3dsector_flagdisplayed;
        level->cameray = -200;
        level->cameraz = -40;
        kq_world3d_setcamera(level->world, 0, -200, -40, 8192 - 1400, 4096, 0);
    }
};

scene &bench()
{
    static scene s;
    return s;
}

void perframe(benchmark::State &state)
{
    state.counters["frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate |
                                                                        benchmark::Counter::kInvert);
}

void kq_bench_liquid(benchmark::State &state)
{
    scene &s = bench();
    kq_tliquid *l = kq_liquid_new();
    kq_liquid_setpos(l, 0, 0, 100);
    kq_liquid_setsize(l, kq_bench_size, kq_bench_size);
    kq_liquid_setsubdiv(l, kq_bench_subdiv, kq_bench_subdiv);
    kq_liquid_setwavesize(l, 8);
    kq_liquid_setscroll(l, 30, 10);
    kq_liquid_setdiffusecolor(l, 200, 255, 255, 255);
    kq_liquid_setspecularcolor(l, 255, 128, 128, 128);
    kq_sys_setrandomseed(3);
    int shown = 0;
    for (auto _ : state) {
        kq_eng3d_begin3d();
        shown += kq_liquid_manage(l, s.level);
        kq_liquid_display(l, s.level);
        kq_eng3d_end3d();
    }
    if (shown != static_cast<int>(state.iterations()))
        state.SkipWithError("the surface was not shown every frame");
    perframe(state);
    kq_liquid_free(l);
}

// The same rule over a plain array of heights and velocities.
void plainstep(std::vector<float> &h, std::vector<float> &v, float k)
{
    constexpr int n = kq_bench_points;
    for (int z = 1; z < n - 1; z++)
        for (int x = 1; x < n - 1; x++) {
            const int i = z * n + x;
            float nv = ((h[i - 1] + h[i + 1] + h[i - n] + h[i + n]) * 0.125f - h[i]) * k + 0.9f * v[i];
            if ((kq_sys_getrandom() & 0x7f) == 0) {
                nv += static_cast<float>(kq_sys_getsegmentrandom(-256, 256)) / 2048.0f;
                v[i - 1] = v[i + 1] = v[i - n] = v[i + n] = nv;
            }
            v[i] = nv;
            const float nh = h[i] + nv;
            h[i] = nh < -1.0f ? -1.0f : nh > 1.0f ? 1.0f : nh;
        }
}

void kq_bench_plain(benchmark::State &state)
{
    scene &s = bench();
    constexpr int n = kq_bench_points;
    std::vector<float> h(n * n, 0.0f), v(n * n, 0.0f);
    kq_sys_setrandomseed(3);
    for (auto _ : state) {
        kq_eng3d_begin3d();
        plainstep(h, v, 0.4f);
        kq_render_camera(s.level->camerax, s.level->cameray, s.level->cameraz, &s.level->world->matrix);
        kq_render_shader(0, 0, 200, 255, 255, 255, 20);
        kq_render_shader(1, 0, 255, 128, 128, 128, 21);
        for (int z = 0; z < n - 1; z++)
            for (int x = 0; x < n - 1; x++) {
                kq_render_begin(kq_render_modetwoside);
                const int corners[4][2] = {{x, z}, {x + 1, z}, {x + 1, z + 1}, {x, z + 1}};
                for (const auto &c : corners) {
                    const float px = (2.0f * static_cast<float>(c[0] - kq_bench_subdiv) - 1.0f) * kq_bench_size;
                    const float pz = (2.0f * static_cast<float>(c[1] - kq_bench_subdiv) - 1.0f) * kq_bench_size;
                    const float y = h[c[1] * n + c[0]];
                    kq_render_vertex(px, 8.0f * y, 100.0f + pz, 255, 128, 128, 128);
                    kq_render_mapchannel(px * 0.25f, pz * 0.25f);
                    kq_render_mapchannel(px, pz);
                }
                kq_render_end();
            }
        kq_eng3d_end3d();
    }
    perframe(state);
}

BENCHMARK(kq_bench_liquid)->Unit(benchmark::kMicrosecond);
BENCHMARK(kq_bench_plain)->Unit(benchmark::kMicrosecond);

} // namespace
