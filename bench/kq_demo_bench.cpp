// The demo game's frame time on the software renderer with 1 and 4 worker
// slots, and through the OpenGL back end: the packaged game (tolvenarkq.dsk
// beside the built program) played in the player role as the tests play
// it, under the tests' scripted host at a fixed 25 ms frame, so every run
// draws the same frames. The software plays present to the null present;
// the OpenGL play draws in a real window, which needs a display (run the
// bench through scripts/run-engine.sh where there is none; a software
// OpenGL draws on the host's cores then). Every play lays out its window
// on the driver's fallback desktop, so the frames have one size. The time
// reported is the wall time from the game's first present to its last over
// the frames between: the splash and the level's load are left out ("CPU"
// is a whole play's). "frames" is the game's frames a play.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "kq_driver.h"
#include "kq_testdemo.h"
#include "kq_testhooks.h"
#include "kq_testhost.h"

namespace {

constexpr int framecap = 2000;
constexpr int splash = kq_testdemo_splash;

using kq_tbenchclock = std::chrono::steady_clock;
std::vector<kq_tbenchclock::time_point> kq_bench_presents;

void kq_bench_present(void *, const uint16_t *, int, int)
{
    kq_bench_presents.push_back(kq_tbenchclock::now());
}

// The host's own poll, which the OpenGL play's wraps.
int (*kq_bench_poll)(void *, kq_tdriverevent *) = nullptr;

// Every present ends with the driver's input pump, whose last poll finds
// no event left: in a window that is just after the swap.
int kq_bench_pollevent(void *user, kq_tdriverevent *event)
{
    const int more = kq_bench_poll(user, event);
    if (more == 0)
        kq_bench_presents.push_back(kq_tbenchclock::now());
    return more;
}

int kq_bench_desktop(void *, int *w, int *h)
{
    *w = 1024;
    *h = 768;
    return 0;
}

// One play in dir, to the null present or through a window; the presents'
// times land in kq_bench_presents.
void play(const std::filesystem::path &dir, int workers, bool opengl)
{
    kq_bench_presents.clear();
    kq_bench_presents.reserve(framecap);
    kq_ttestcapture capture;
    kq_testhost host(capture, framecap);
    kq_tdriverhooks hooks = *kq_driver_gethooks();
    hooks.getdesktopsize = kq_bench_desktop;
    kq_bench_poll = hooks.pollevent;
    if (opengl)
        hooks.pollevent = kq_bench_pollevent;
    else
        hooks.present = kq_bench_present;
    kq_driver_sethooks(&hooks);
    kq_testdemo_play(host, (dir / "tolvenar").c_str(), workers, [] {});
}

void kq_bench_demo(benchmark::State &state, bool opengl)
{
    const std::filesystem::path saved = std::filesystem::current_path();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kq_demo_bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(KQ_BENCH_DEMOPACKAGE, dir / "tolvenarkq.dsk");
    std::filesystem::current_path(dir);
    const int workers = static_cast<int>(state.range(0));
    int frames = 0;
    for (auto _ : state) {
        play(dir, workers, opengl);
        const int n = static_cast<int>(kq_bench_presents.size()) - splash;
        if (n < 2) {
            state.SkipWithError("the game drew no frames");
            break;
        }
        frames = n;
        const std::chrono::duration<double> span = kq_bench_presents.back() - kq_bench_presents[splash];
        state.SetIterationTime(span.count() / (n - 1));
    }
    std::filesystem::current_path(saved);
    std::filesystem::remove_all(dir);
    state.counters["workers"] = workers;
    state.counters["frames"] = frames;
}

void BM_demo_frame(benchmark::State &state)
{
    kq_bench_demo(state, false);
}

void BM_demo_frame_opengl(benchmark::State &state)
{
    const char *display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == 0) {
        state.SkipWithError("no display: run the bench through scripts/run-engine.sh");
        return;
    }
    kq_bench_demo(state, true);
}

} // namespace

BENCHMARK(BM_demo_frame)->Arg(1)->Arg(4)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_demo_frame_opengl)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
