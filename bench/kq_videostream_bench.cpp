// Reading 320 x 240 frames of a KQVD file at the levels its writer packs
// (0 stored, 6 the multiple coder, 7 texture packed, 9 and 13 the 16- and
// 12-bit frame coders against the previous frame), each frame found,
// read and unpacked into the frame bitmap, against a memcpy of the same
// frame; and the player's step at level 9 (timer paced to one frame a step,
// decoded and copied centred into a 640 x 480 screen buffer) against the
// decoding alone. Counters report frames per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_file.h"
#include "kq_lowmem.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_sys.h"
#include "kq_videostream.h"

namespace {

constexpr int kq_bench_sizex = 320;
constexpr int kq_bench_sizey = 240;
constexpr int kq_bench_nbframe = 30;

int quiet(void *, const char *) { return 0; }

void setup()
{
    kq_sys_setdebugmode(0);
    kq_lowmem_init(128u << 20);
    kq_scratchbuffer_install();
    kq_bitmap_install();
    kq_file_setcachesize(kq_file_startupcachesize);
    static kq_tdriverhooks hooks = [] {
        const kq_tdriverhooks *old = kq_driver_gethooks();
        kq_tdriverhooks h = old != nullptr ? *old : kq_tdriverhooks{};
        h.printconsol = quiet;
        return h;
    }();
    kq_driver_sethooks(&hooks);
}

void teardown()
{
    kq_driver_sethooks(nullptr);
    kq_file_setcachesize(0);
    kq_scratchbuffer_uninstall();
    kq_lowmem_reset();
}

std::string benchfile(int level)
{
    const char *tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp") + "/kq_videostream_bench" +
           std::to_string(level) + ".vid";
}

// A moving scene: a gradient drifting right and a square crossing it.
void writefile(int level)
{
    kq_tvideostream *w = kq_videostream_new();
    w->sizex = kq_bench_sizex;
    w->sizey = kq_bench_sizey;
    w->framepersecond = 25;
    w->videocrunch = level;
    kq_videostream_open(w, benchfile(level).c_str(), 0);
    for (int f = 0; f < kq_bench_nbframe; f++) {
        kq_tbitmap *b = kq_videostream_getbitmap(w);
        for (int y = 0; y < kq_bench_sizey; y++)
            for (int x = 0; x < kq_bench_sizex; x++) {
                bool square = x >= f * 8 && x < f * 8 + 40 && y >= 100 && y < 140;
                kq_bitmap_setpixel(b, x, y, 255, square ? 250 : (x + f * 4) & 255, (y * 2) & 255,
                                   square ? 30 : (x / 2 + y) & 255);
            }
        kq_videostream_write(w);
    }
    kq_videostream_close(w);
    kq_videostream_free(w);
}

void BM_VideoStreamRead(benchmark::State &state)
{
    int level = static_cast<int>(state.range(0));
    setup();
    writefile(level);
    kq_tvideostream *r = kq_videostream_new();
    if (kq_videostream_open(r, benchfile(level).c_str(), 1) == 0) {
        state.SkipWithError("the file did not open");
    } else {
        for (auto _ : state) {
            kq_videostream_read(r);
            benchmark::DoNotOptimize(kq_videostream_getbitmap(r)->picture);
        }
        kq_videostream_close(r);
    }
    kq_videostream_free(r);
    kq_file_kill(benchfile(level).c_str());
    teardown();
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VideoStreamRead)->Arg(0)->Arg(6)->Arg(7)->Arg(9)->Arg(13)->Unit(benchmark::kMicrosecond);

void BM_VideoPlayerStep(benchmark::State &state)
{
    int level = static_cast<int>(state.range(0));
    setup();
    writefile(level);
    ptr_tscreenbase.currentmode.sizex = 640;
    ptr_tscreenbase.currentmode.sizey = 480;
    kq_screen_allocbuffer();
    kq_tvideostream *r = kq_videostream_new();
    if (kq_videostream_open(r, benchfile(level).c_str(), 1) == 0) {
        state.SkipWithError("the file did not open");
    } else {
        kq_tvideostreamplayer *p = kq_videostream_newplayer(r, kq_videostreamplayerflag_display);
        kq_sys_forcetimer(1000 / kq_videostream_getframepersecond(r));
        for (auto _ : state) {
            // The player stops at the last frame; a plain read starts the file over.
            if (r->currentframe == r->nbframe - 1)
                kq_videostream_read(r);
            else
                kq_videostream_streamplayer(p);
            benchmark::DoNotOptimize(kq_screen_getbuffer()[0]);
        }
        kq_sys_forcetimer(0);
        kq_videostream_freeplayer(p);
        kq_videostream_close(r);
    }
    kq_videostream_free(r);
    kq_screen_deallocbuffer();
    ptr_tscreenbase = kq_tscreenbase{};
    kq_file_kill(benchfile(level).c_str());
    teardown();
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VideoPlayerStep)->Arg(9)->Unit(benchmark::kMicrosecond);

void BM_FrameMemcpy(benchmark::State &state)
{
    size_t n = static_cast<size_t>(kq_bench_sizex) * kq_bench_sizey * 2;
    std::vector<uint8_t> frames(n * kq_bench_nbframe, 7), out(n);
    int f = 0;
    for (auto _ : state) {
        std::memcpy(out.data(), frames.data() + n * static_cast<size_t>(f), n);
        benchmark::DoNotOptimize(out.data());
        f = (f + 1) % kq_bench_nbframe;
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameMemcpy)->Unit(benchmark::kMicrosecond);

} // namespace
