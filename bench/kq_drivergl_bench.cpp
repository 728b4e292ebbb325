// Milliseconds per present on a real window: the whole frame uploaded
// against the tile cache with one changed tile; then frames of small 3D
// faces through the back end and the software renderer. Needs a display;
// run it as bash scripts/run-engine.sh build/release/kq_drivergl_bench.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kq_driver.h"
#include "kq_driverhost.h"
#include "kq_drivergl.h"
#include "kq_eng3d.h"
#include "kq_render.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_teststart.h"

namespace {

void kq_bench_present(benchmark::State &state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const bool cached = state.range(2) != 0;
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    kq_driver_setexternplugin(kq_driver_start(nullptr, 32 * 1024 * 1024, nullptr));
    kq_scratchbuffer_install();
    kq_screen_setmode(w, h, 32, -1, "opengl1");
    if (ptr_tdriver.window == nullptr) {
        state.SkipWithError("no window");
    } else {
        kq_drivergl_enablefastflush(cached ? 1 : 0);
        uint16_t *frame = kq_screen_getbuffer();
        for (int i = 0; i < w * h; i++)
            frame[i] = static_cast<uint16_t>(i * 0x9E37u);
        kq_drivergl_screenflush2d();
        int n = 0;
        for (auto _ : state) {
            frame[(n++ % 256) * w + 7] ^= 0xFFFF; // one tile changes
            kq_drivergl_screenflush2d();
            kq_driverhost_windowswap();
        }
    }
    kq_scratchbuffer_uninstall();
    kq_driver_stop(kq_driver_getexternplugin());
    ptr_tscreenbase = kq_tscreenbase{};
}

} // namespace

BENCHMARK(kq_bench_present)
    ->ArgNames({"w", "h", "cached"})
    ->Args({640, 480, 0})
    ->Args({640, 480, 1})
    ->Args({1024, 768, 0})
    ->Args({1024, 768, 1})
    ->Unit(benchmark::kMillisecond);

// Frames of 10 000 small gouraud quads, a grid over a 640 x 480 window at
// depths 100 to 140: through the back end's batch (one draw call per full
// batch), through it with a draw call after every face, and through the
// pipeline and renderer, on the card (flag 0x40) and in software. Every
// frame is cleared and presented (the swap waits for the software OpenGL
// to finish); "face" counts faces a second, "draws" the draw calls of a
// frame.
namespace {

constexpr int kq_bench_glwidth = 640;
constexpr int kq_bench_glheight = 480;
constexpr int kq_bench_columns = 125;
constexpr int kq_bench_rows = 80;
constexpr int kq_bench_nbquad = kq_bench_columns * kq_bench_rows;
constexpr int kq_bench_gour = 7;

struct kq_tbenchcorner {
    float x, y, z, r, g, b;
};

// The quads' corners in camera space: 4 x 4 pixels each, 5.12 x 6 apart.
std::vector<kq_tbenchcorner> kq_bench_quads()
{
    std::vector<kq_tbenchcorner> c;
    const float k = 2.0f / kq_bench_glheight;
    for (int i = 0; i < kq_bench_nbquad; i++) {
        const float sx = static_cast<float>(i % kq_bench_columns) * 5.12f;
        const float sy = static_cast<float>(i / kq_bench_columns) * 6;
        const float z = 100.0f + static_cast<float>(i % 41);
        const float corners[4][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
        for (int j = 0; j < 4; j++) {
            const float x = sx + corners[j][0], y = sy + corners[j][1];
            c.push_back({(x - kq_bench_glwidth / 2) * k * z, (y - kq_bench_glheight / 2) * k * z, z,
                         static_cast<float>((i * 7 + j * 60) & 255), static_cast<float>((i * 3) & 255),
                         static_cast<float>(255 - j * 50)});
        }
    }
    return c;
}

// The modules, a 640 x 480 window of driver 2 and the pipeline installed
// with flags; false (and the state skipped) without a window or, asked
// for, without the card.
bool kq_bench_open(benchmark::State &state, uint32_t flags)
{
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no display");
        return false;
    }
    kq_teststartmodules(64 * 1024 * 1024, 0);
    kq_screen_setmode(kq_bench_glwidth, kq_bench_glheight, 32, -1, "opengl1");
    if (ptr_tdriver.window == nullptr) {
        state.SkipWithError("no window");
        return false;
    }
    kq_eng3d_install(flags, 2 * kq_bench_nbquad);
    kq_eng3d_setbackgroundcolor(20, 30, 50);
    if ((kq_eng3d_getflag() & kq_eng3d_flaghardware) != (flags & kq_eng3d_flaghardware)) {
        state.SkipWithError("no 3D back end");
        return false;
    }
    return true;
}

void kq_bench_close()
{
    if (kq_eng3d_isinstalled() != 0)
        kq_eng3d_uninstall();
    kq_teststopmodules();
    ptr_tscreenbase = kq_tscreenbase{};
}

// The back end's draw calls, counted on their way to the card.
decltype(kq_drivergl.glDrawArrays) kq_bench_drawarrays = nullptr;
int64_t kq_bench_nbdraw = 0;

void kq_bench_countdraw(GLenum mode, GLint first, GLsizei count)
{
    kq_bench_nbdraw++;
    kq_bench_drawarrays(mode, first, count);
}

void kq_bench_batch(benchmark::State &state)
{
    const bool perface = state.range(0) != 0;
    const std::vector<kq_tbenchcorner> quads = kq_bench_quads();
    if (kq_bench_open(state, kq_eng3d_flaghardware)) {
        kq_bench_drawarrays = kq_drivergl.glDrawArrays;
        kq_drivergl.glDrawArrays = kq_bench_countdraw;
        kq_bench_nbdraw = 0;
        for (auto _ : state) {
            kq_drivergl_render3dclearscreen();
            kq_drivergl_render3dstart();
            kq_drivergl_render3dshader(nullptr, kq_bench_gour);
            for (int i = 0; i < kq_bench_nbquad; i++) {
                kq_drivergl_render3dbegin(4);
                for (int j = 0; j < 4; j++) {
                    const kq_tbenchcorner &c = quads[static_cast<size_t>(4 * i + j)];
                    kq_drivergl_render3dvertex(c.x, c.y, c.z, 255, c.r, c.g, c.b, 0, 0);
                }
                kq_drivergl_render3dend();
                if (perface)
                    kq_drivergl_render3dflushbatch();
            }
            kq_drivergl_render3dstop();
            kq_drivergl_screenflush3d();
            kq_driverhost_windowswap();
        }
        kq_drivergl.glDrawArrays = kq_bench_drawarrays;
        state.counters["face"] =
            benchmark::Counter(static_cast<double>(state.iterations()) * kq_bench_nbquad, benchmark::Counter::kIsRate);
        state.counters["draws"] = static_cast<double>(kq_bench_nbdraw) / static_cast<double>(state.iterations());
    }
    kq_bench_close();
}

void kq_bench_pipeline(benchmark::State &state)
{
    const uint32_t flags = state.range(0) != 0 ? kq_eng3d_flaghardware : 0;
    const std::vector<kq_tbenchcorner> quads = kq_bench_quads();
    static const kq_tmatrix identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    if (kq_bench_open(state, flags)) {
        for (auto _ : state) {
            kq_eng3d_clearscreen();
            kq_eng3d_begin3d();
            kq_render_camera(0, 0, 0, &identity);
            kq_render_shader(0, 0, 255, 255, 255, 255, kq_bench_gour);
            for (int i = 0; i < kq_bench_nbquad; i++) {
                kq_render_begin(kq_render_modetwoside);
                for (int j = 0; j < 4; j++) {
                    const kq_tbenchcorner &c = quads[static_cast<size_t>(4 * i + j)];
                    kq_render_vertex(c.x, c.y, c.z, 255, c.r, c.g, c.b);
                }
                kq_render_end();
            }
            kq_eng3d_end3d();
            kq_eng3d_flush();
        }
        state.counters["face"] =
            benchmark::Counter(static_cast<double>(state.iterations()) * kq_bench_nbquad, benchmark::Counter::kIsRate);
    }
    kq_bench_close();
}

} // namespace

BENCHMARK(kq_bench_batch)->ArgName("perface")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(kq_bench_pipeline)->ArgName("card")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
