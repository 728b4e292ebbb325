// The IDE benchmark's sphere scene (8 spheres of 32 segments per core the
// driver reports), drawn once a frame into a 640 x 480 window: the software
// renderer on one thread and on the worker pool, beside the OpenGL back end
// on the same window (llvmpipe under the virtual display of
// scripts/run-engine.sh, with LIBGL_ALWAYS_SOFTWARE=1), plain and with the
// static and dynamic card geometry. Each frame is a clear, one display of
// the scene and the present, timed on the wall clock; the table gives the
// median and the range of the frames and the triangles a second at the
// median.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "kq_driver.h"
#include "kq_drivergl.h"
#include "kq_driverhost.h"
#include "kq_eng3d.h"
#include "kq_profile.h"
#include "kq_scn3d.h"
#include "kq_screen.h"
#include "kq_teststart.h"
#include "kq_thread.h"
#include "kq_tolvenartools.h"
#include "kq_view3d.h"

namespace {

constexpr int kq_bench_frames = 40;
constexpr int kq_bench_warmup = 4;

struct kq_tbenchcase {
    const char *name;
    uint32_t flags;
    bool pool;
};

double kq_bench_ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The frame times of one case, sorted; empty when the card was asked for
// and the driver drew in software.
std::vector<double> kq_bench_run(kq_tscn3d *scene, const kq_tbenchcase &c, bool *card)
{
    if (c.pool)
        kq_thread_install();
    kq_eng3d_install(c.flags, 4096);
    *card = (ptr_teng3dview.flags & kq_eng3d_flaghardware) != 0;
    kq_scn3d_install(scene);
    kq_scn3d_setcamera(scene, 0, 0, 1024, 0, 0, 0);
    std::vector<double> ms;
    for (int f = 0; f < kq_bench_warmup + kq_bench_frames; f++) {
        const auto t0 = std::chrono::steady_clock::now();
        kq_eng3d_clearscreen();
        kq_eng3d_begin3d();
        kq_scn3d_display(scene);
        kq_eng3d_end3d();
        kq_eng3d_flush();
        if (f >= kq_bench_warmup)
            ms.push_back(kq_bench_ms(t0, std::chrono::steady_clock::now()));
    }
    kq_scn3d_uninstall(scene);
    kq_eng3d_uninstall();
    if (c.pool)
        kq_thread_uninstall();
    std::sort(ms.begin(), ms.end());
    return ms;
}

} // namespace

int main()
{
    kq_teststartmodules(256 * 1024 * 1024, 0);
    kq_profile_install();
    kq_screen_setmode(640, 480, 32, -1, "opengl1");
    if (ptr_tdriver.window == nullptr) {
        std::printf("no window: run through scripts/run-engine.sh\n");
        return 0;
    }
    const unsigned char *renderer = kq_drivergl.glGetString(GL_RENDERER);
    int64_t triangles = 0;
    kq_tscn3d *scene = kq_tolvenar_benchmarkscene(&triangles);
    std::printf("scene: %d objects, %lld triangles; %d cores reported; OpenGL: %s\n", kq_scn3d_getnbobj3d(scene),
                static_cast<long long>(triangles), kq_driver_threadgetnbcore(),
                renderer != nullptr ? reinterpret_cast<const char *>(renderer) : "?");
    const kq_tbenchcase cases[] = {
        {"software, one thread", 0, false},
        {"software, worker pool", 0, true},
        {"OpenGL back end", kq_eng3d_flaghardware, false},
        {"OpenGL, static geometry", kq_eng3d_flaghardware | kq_eng3d_flagstaticgeom, false},
        {"OpenGL, dynamic geometry", kq_eng3d_flaghardware | kq_eng3d_flagdynamicgeom, false},
    };
    std::printf("%-26s %10s %10s %10s %14s\n", "case", "median ms", "min ms", "max ms", "Mtriangles/s");
    for (const kq_tbenchcase &c : cases) {
        bool card = false;
        const std::vector<double> ms = kq_bench_run(scene, c, &card);
        const double median = ms[ms.size() / 2];
        std::printf("%-26s %10.2f %10.2f %10.2f %14.2f%s\n", c.name, median, ms.front(), ms.back(),
                    static_cast<double>(triangles) / median / 1000.0,
                    (c.flags & kq_eng3d_flaghardware) != 0 && !card ? "  (drawn in software)" : "");
    }
    kq_scn3d_free(scene);
    kq_profile_uninstall();
    kq_teststopmodules();
    return 0;
}
