// The frame renderer at 640 x 480: one frame of a 2 000-triangle ground
// drawn by the software pipeline and written as the renderer writes it (a
// 16-bit picture packed at level 2, one file per frame), against the same
// frames written as PNG through libpng. Frames per second are the rate.
#include <benchmark/benchmark.h>

#include <png.h>

#include <cstdio>
#include <vector>

#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_benchlevel.h"
#include "kq_bitmap.h"
#include "kq_eng3d.h"
#include "kq_field.h"
#include "kq_render.h"
#include "kq_scn3d.h"
#include "kq_screen.h"
#include "kq_sys.h"
#include "kq_tolvenar.h"

namespace {

kq_tscn3d *kq_bench_scene()
{
    static kq_tscn3d *scene = [] {
        kq_benchlevel_startide();
        // The size is set before the buffer is freed and allocated again; the PNG loop below reads
        // 640 x 480 = 307 200 pixels from it.
        ptr_tscreenbase.currentmode.sizex = 640;
        ptr_tscreenbase.currentmode.sizey = 480;
        kq_screen_deallocbuffer();
        kq_screen_allocbuffer();
        kq_tolvenar_installeng3d(0);
        kq_tscn3d *s = kq_benchlevel_ground();
        kq_scn3d_install(s);
        kq_scn3d_setcamera(s, 2000, -1500, 2000, 512, 1024, 0);
        return s;
    }();
    return scene;
}

// Draws by counter alone, with no clock: counter 7 sets the count to 70, so both benchmarks draw
// the same frames. The sync stays last, before the caller takes the picture.
void drawframe(kq_tscn3d *scene, int counter)
{
    kq_scn3d_setcount(scene, static_cast<uint32_t>(counter * 10));
    kq_eng3d_begin3d();
    kq_scn3d_display(scene);
    kq_eng3d_end3d();
    kq_render_sync();
}

void BM_baseedscene_renderbvf(benchmark::State &state)
{
    kq_tscn3d *scene = kq_bench_scene();
    kq_tbitmap *frame = kq_bitmap_create("/tmp/kq_benchrender", 640, 480, 16);
    int counter = 0;
    for (auto _ : state) {
        drawframe(scene, counter);
        // Ten frame numbers are used in turn, so frame 23 is saved as number 3 again and the
        // output does not grow with the run.
        kq_baseed_saverenderframe(frame, "/tmp/kq_benchrender", counter % 10);
        kq_eng3d_clearscreen();
        counter++;
    }
    kq_bitmap_free(frame);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("frames: draw, crunch 2, bvf");
}
// A fixed 60 passes here and in the PNG benchmark, so both time counters 0 to 59.
BENCHMARK(BM_baseedscene_renderbvf)->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_baseedscene_renderpng(benchmark::State &state)
{
    kq_tscn3d *scene = kq_bench_scene();
    std::vector<uint8_t> rgb(640 * 480 * 3);
    int counter = 0;
    for (auto _ : state) {
        drawframe(scene, counter);
        const uint16_t *screen = kq_screen_getbuffer();
        for (int i = 0; i < 640 * 480; i++) {
            const uint16_t c = screen[i];
            // Unpacks 5, 6 and 5 bits into the top of each byte, leaving the low bits zero: 0xffff
            // becomes 248, 252, 248.
            rgb[3 * i] = static_cast<uint8_t>((c >> 8) & 0xf8);
            rgb[3 * i + 1] = static_cast<uint8_t>((c >> 3) & 0xfc);
            rgb[3 * i + 2] = static_cast<uint8_t>((c << 3) & 0xf8);
        }
        // libpng wants the struct zeroed before its version is set. The row stride of 0 in the
        // write call means rows packed without padding, as rgb holds them.
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = 640;
        image.height = 480;
        image.format = PNG_FORMAT_RGB;
        char name[64];
        std::snprintf(name, sizeof name, "/tmp/kq_benchrender%04d.png", counter % 10);
        png_image_write_to_file(&image, name, 0, rgb.data(), 0, nullptr);
        // Cleared inside the timing in both benchmarks, so the cost falls on both alike.
        kq_eng3d_clearscreen();
        counter++;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("frames: draw, libpng");
}
BENCHMARK(BM_baseedscene_renderpng)->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace
