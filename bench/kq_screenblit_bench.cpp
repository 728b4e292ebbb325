// Screen blits of 256 x 256 pictures in pixels per second: the 16-bit copy
// against memcpy of the same rows, the 32-bit blend, and the zoom by 2 and
// the 45-degree turn against a per-pixel reference through getpixel and
// setpixel16.
#include <benchmark/benchmark.h>

#include <cstring>

#include "kq_bitmap.h"
#include "kq_screen.h"

namespace {

// Times blits into a 1024 x 768 frame buffer of 16-bit pixels, with plain copies or per-pixel
// loops beside some of them as yardsticks. Each benchmark builds its own kq_tbenchblit, which sets
// up the shared ptr_tscreenbase and a 256 x 256 picture, repeats one draw, and releases both on
// return. ClobberMemory after a round makes the compiler keep the stores. Items are pixels, so a
// blit and its reference compare directly as items per second.
constexpr int kq_benchsizex = 1024;
constexpr int kq_benchsizey = 768;
constexpr int kq_benchside = 256;
constexpr int kq_benchpixels = kq_benchside * kq_benchside;

struct kq_tbenchblit {
    kq_tbitmap *picture;
    explicit kq_tbenchblit(int bits)
    {
        ptr_tscreenbase.currentmode.sizex = kq_benchsizex;
        ptr_tscreenbase.currentmode.sizey = kq_benchsizey;
        kq_screen_allocbuffer();
        kq_bitmap_install();
        picture = kq_bitmap_create("b", kq_benchside, kq_benchside, bits);
        // The unsigned product wraps at 32 bits and the cast keeps bits 13 to 20, which gives a
        // scattered but repeatable picture: byte 1 becomes 187.
        for (int i = 0; i < picture->size; i++)
            picture->picture[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    }
    ~kq_tbenchblit()
    {
        kq_bitmap_free(picture);
        kq_screen_deallocbuffer();
    }
};

void kq_bench_blitcopy16(benchmark::State &state)
{
    kq_tbenchblit s(16);
    for (auto _ : state) {
        kq_screen_drawbitmap(10, 10, s.picture, 0, 255, 255, 255, 255);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kq_benchpixels);
}

void kq_bench_blitmemcpy(benchmark::State &state)
{
    kq_tbenchblit s(16);
    for (auto _ : state) {
        // The buffer is indexed in 16-bit pixels and the picture in bytes, hence the factor 2 on
        // one side only: row 1 goes from byte 512 to pixel 11 * 1024 + 10 = 11274.
        for (int y = 0; y < kq_benchside; y++)
            std::memcpy(ptr_tscreenbase.buffer + (y + 10) * kq_benchsizex + 10,
                        s.picture->picture + 2 * y * kq_benchside, 2 * kq_benchside);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kq_benchpixels);
}

void kq_bench_blitblend32(benchmark::State &state)
{
    kq_tbenchblit s(32);
    for (auto _ : state) {
        kq_screen_drawbitmap(10, 10, s.picture, 11, 200, 180, 160, 140);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kq_benchpixels);
}

void kq_bench_blitzoom2(benchmark::State &state)
{
    kq_tbenchblit s(32);
    for (auto _ : state) {
        kq_screen_drawbitmapzoom(0, 0, 2 * kq_benchside, 2 * kq_benchside, 0, 0, kq_benchside, kq_benchside,
                                 s.picture, 0, 255, 255, 255, 255);
        benchmark::ClobberMemory();
    }
    // Destination pixels are counted: 512 x 512 is four times the picture.
    state.SetItemsProcessed(state.iterations() * 4 * kq_benchpixels);
}

void kq_bench_blitzoom2reference(benchmark::State &state)
{
    kq_tbenchblit s(32);
    for (auto _ : state) {
        for (int y = 0; y < 2 * kq_benchside; y++)
            for (int x = 0; x < 2 * kq_benchside; x++) {
                int a, r, g, b;
                // Halving the coordinates repeats each source pixel in a 2 x 2 block, so (5, 3)
                // reads (2, 1).
                kq_bitmap_getpixel(s.picture, x >> 1, y >> 1, &a, &r, &g, &b);
                // Packs 5, 6 and 5 bits: 200, 100, 50 gives 25 << 11 | 25 << 5 | 6 = 52006.
                kq_screen_setpixel16(x, y, (r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
            }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 4 * kq_benchpixels);
}

void kq_bench_blitturn45(benchmark::State &state)
{
    kq_tbenchblit s(32);
    for (auto _ : state) {
        // Angles run 8192 to the turn, so 1024 is 45 degrees.
        kq_screen_drawbitmaprotozoom(100, 100, kq_benchside, kq_benchside, 0, 0, kq_benchside, kq_benchside, 1024,
                                     s.picture, 0, 255, 255, 255, 255);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kq_benchpixels);
}

// The same turn by the products per pixel, read and written one at a time.
void kq_bench_blitturn45reference(benchmark::State &state)
{
    kq_tbenchblit s(32);
    const float c = 0.707107f;
    for (auto _ : state) {
        // The turned square's half diagonal is 128 * 1.414 = 181, which reaches 53 pixels past
        // each side of the upright one.
        for (int py = 100 - 53; py < 100 + 256 + 53; py++)
            for (int px = 100 - 53; px < 100 + 256 + 53; px++) {
                const int dx = px - 228, dy = py - 228;
                // Maps the screen pixel back into the picture around the centres (228, 228) and
                // (128, 128): pixel (328, 228) has dx = 100, dy = 0 and reads (198, 198).
                const int sx = 128 + static_cast<int>(c * float(dx - dy));
                const int sy = 128 + static_cast<int>(c * float(dx + dy));
                // The scanned box is larger than the turned square; its corner (47, 47) maps to sy
                // = -127 and must be dropped before the read.
                if (sx < 0 || sy < 0 || sx >= kq_benchside || sy >= kq_benchside)
                    continue;
                int a, r, g, b;
                kq_bitmap_getpixel(s.picture, sx, sy, &a, &r, &g, &b);
                kq_screen_setpixel16(px, py, (r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
            }
        benchmark::ClobberMemory();
    }
    // Counts the picture's area, which a turn preserves, not the 362 x 362 pixels scanned, so the
    // rate compares with the blit's.
    state.SetItemsProcessed(state.iterations() * kq_benchpixels);
}

} // namespace

BENCHMARK(kq_bench_blitcopy16);
BENCHMARK(kq_bench_blitmemcpy);
BENCHMARK(kq_bench_blitblend32);
BENCHMARK(kq_bench_blitzoom2);
BENCHMARK(kq_bench_blitzoom2reference);
BENCHMARK(kq_bench_blitturn45);
BENCHMARK(kq_bench_blitturn45reference);
