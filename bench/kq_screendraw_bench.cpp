// Frame-buffer and paletted boxes: a full-HD copy box against std::fill,
// blend boxes in pixels per second, and the paletted box (which remembers
// the last colour searched) against a search for every pixel.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

#include "kq_bitmap.h"
#include "kq_screen.h"

namespace {

constexpr int kq_benchsizex = 1920;
constexpr int kq_benchsizey = 1080;
constexpr int kq_benchpixels = kq_benchsizex * kq_benchsizey;
constexpr int kq_benchside = 256;

struct kq_tbenchscreen {
    kq_tbenchscreen()
    {
        ptr_tscreenbase.currentmode.sizex = kq_benchsizex;
        ptr_tscreenbase.currentmode.sizey = kq_benchsizey;
        kq_screen_allocbuffer();
        for (int i = 0; i < kq_benchpixels; i++)
            ptr_tscreenbase.buffer[i] = static_cast<uint16_t>(i * 40503u);
    }
    ~kq_tbenchscreen() { kq_screen_deallocbuffer(); }
};

void kq_bench_screenboxcopy(benchmark::State &state)
{
    kq_tbenchscreen s;
    for (auto _ : state) {
        kq_screen_drawbox(0, 0, kq_benchsizex, kq_benchsizey, 255, 200, 100, 50, 0, 255, 255, 255, 255);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kq_benchpixels);
}

void kq_bench_stdfill(benchmark::State &state)
{
    kq_tbenchscreen s;
    const auto word = static_cast<uint16_t>(((200 & 0xf8) << 8) | ((100 & 0xfc) << 3) | (50 >> 3));
    for (auto _ : state) {
        std::fill(ptr_tscreenbase.buffer, ptr_tscreenbase.buffer + kq_benchpixels, word);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kq_benchpixels);
}

// Mode 10 and its modulated twin: a read, a weighted difference per channel
// and a store for every pixel.
void kq_bench_screenboxblend(benchmark::State &state)
{
    kq_tbenchscreen s;
    const int mode = static_cast<int>(state.range(0));
    for (auto _ : state) {
        kq_screen_drawbox(0, 0, kq_benchsizex, kq_benchsizey, 160, 200, 100, 50, mode, 255, 128, 200, 64);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kq_benchpixels);
}

kq_tbitmap *kq_bench_paletted()
{
    kq_tbitmap *b = kq_bitmap_create("bench", kq_benchside, kq_benchside, 8);
    for (int i = 0; i < b->size; i++)
        b->picture[i] = static_cast<uint8_t>(i * 7);
    return b;
}

// The same result through the box and through one searched pixel at a time.
bool kq_bench_sameaspixels(int mode)
{
    kq_tbitmap *box = kq_bench_paletted();
    kq_tbitmap *one = kq_bench_paletted();
    kq_bitmap_drawbox(box, 0, 0, kq_benchside, kq_benchside, 255, 90, 60, 30, mode, 255, 255, 255, 255);
    for (int y = 0; y < kq_benchside; y++)
        for (int x = 0; x < kq_benchside; x++) {
            int a, r, g, b;
            kq_bitmap_getpixel(one, x, y, &a, &r, &g, &b);
            if (mode == 2)
                kq_bitmap_setpixel(one, x, y, std::min(255, a + 255), std::min(255, r + 90),
                                   std::min(255, g + 60), std::min(255, b + 30));
            else
                kq_bitmap_setpixel(one, x, y, 255, 90, 60, 30);
        }
    bool same = std::memcmp(box->picture, one->picture, static_cast<size_t>(box->size)) == 0;
    kq_bitmap_free(box);
    kq_bitmap_free(one);
    return same;
}

void kq_bench_palettedbox(benchmark::State &state)
{
    const int mode = static_cast<int>(state.range(0));
    if (!kq_bench_sameaspixels(mode)) {
        state.SkipWithError("the box and the searched pixels differ");
        return;
    }
    kq_tbitmap *b = kq_bench_paletted();
    kq_tbitmap *start = kq_bench_paletted();
    // Every round starts from the same picture, so mode 2 keeps meeting
    // every destination colour (the copy costs little beside the searches).
    for (auto _ : state) {
        std::memcpy(b->picture, start->picture, static_cast<size_t>(b->size));
        kq_bitmap_drawbox(b, 0, 0, kq_benchside, kq_benchside, 255, 90, 60, 30, mode, 255, 255, 255, 255);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kq_benchside * kq_benchside);
    kq_bitmap_free(b);
    kq_bitmap_free(start);
}

// The peer: the nearest-entry search for every pixel.
void kq_bench_palettedsetpixel(benchmark::State &state)
{
    kq_tbitmap *b = kq_bench_paletted();
    for (auto _ : state) {
        for (int y = 0; y < kq_benchside; y++)
            for (int x = 0; x < kq_benchside; x++)
                kq_bitmap_setpixel(b, x, y, 255, 90, 60, 30);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kq_benchside * kq_benchside);
    kq_bitmap_free(b);
}

} // namespace

BENCHMARK(kq_bench_screenboxcopy);
BENCHMARK(kq_bench_stdfill);
BENCHMARK(kq_bench_screenboxblend)->Arg(10)->Arg(11);
BENCHMARK(kq_bench_palettedbox)->Arg(0)->Arg(2);
BENCHMARK(kq_bench_palettedsetpixel);
