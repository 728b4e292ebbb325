// Milliseconds per present on a real window: the whole frame uploaded
// against the tile cache with one changed tile. Needs a display; run it as
// bash scripts/run-engine.sh build/release/kq_drivergl_bench.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "kq_driver.h"
#include "kq_driverhost.h"
#include "kq_drivergl.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"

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
