// The demo game's frame time on the software renderer with 1 and 4 worker
// slots: the packaged game (tolvenarkq.dsk beside the built program) played
// in the player role as the headless test plays it, under the tests'
// scripted host at a fixed 25 ms frame, so every run draws the same frames.
// The time reported is the wall time from the game's first present to its
// last over the frames between: the splash and the level's load are left
// out ("CPU" is a whole play's). "frames" is the game's frames a play.
#include <benchmark/benchmark.h>

#include <chrono>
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

void kq_bench_sethook(void (*present)(void *, const uint16_t *, int, int))
{
    kq_tdriverhooks hooks = *kq_driver_gethooks();
    hooks.present = present;
    kq_driver_sethooks(&hooks);
}

// One play in dir; the presents' times land in kq_bench_presents.
void play(const std::filesystem::path &dir, int workers)
{
    kq_bench_presents.clear();
    kq_bench_presents.reserve(framecap);
    kq_ttestcapture capture;
    kq_testhost host(capture, framecap);
    kq_bench_sethook(kq_bench_present);
    kq_testdemo_play(host, (dir / "tolvenar").c_str(), workers, [] {});
    kq_bench_sethook(nullptr);
}

void BM_demo_frame(benchmark::State &state)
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
        play(dir, workers);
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

} // namespace

BENCHMARK(BM_demo_frame)->Arg(1)->Arg(4)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
