// One frame of the paint tool's view on a 1024 x 768 screen: zooms 1 to 3
// of 1024 x 1024 and 4096 x 4096 pictures, which compute only the part
// shown, against the zoom-0 blit of the same picture with
// kq_screen_drawbitmap, and (for 1024 x 1024 at zoom 1) the whole copy
// enlarged and blitted, as the view once did. The Fill tool over a
// uniform 2048 x 2048 picture at precision 155 (every pixel tested and
// painted through the bitmap module) against a plain scanline fill of the
// same area over a raw 32-bit array.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "kq_bitmap.h"
#include "kq_bvale.h"
#include "kq_screen.h"

namespace {

constexpr int kq_benchsizex = 1024;
constexpr int kq_benchsizey = 768;

struct kq_tbenchview {
    explicit kq_tbenchview(int side)
    {
        ptr_tscreenbase.currentmode.sizex = kq_benchsizex;
        ptr_tscreenbase.currentmode.sizey = kq_benchsizey;
        kq_screen_allocbuffer();
        kq_bitmap_install();
        ptr_tbvale = {};
        ptr_tbvale.picture = kq_bitmap_create("view", side, side, 24);
        kq_tbitmap *p = ptr_tbvale.picture;
        for (int i = 0; i < p->size; i++)
            p->picture[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
        ptr_tbvale.flags = kq_bvale_flagchannels;
        // Somewhere in the middle of the enlarged picture.
        ptr_tbvale.viewx = side / 3;
        ptr_tbvale.viewy = side / 5;
    }
    ~kq_tbenchview()
    {
        kq_bitmap_free(ptr_tbvale.picture);
        ptr_tbvale = {};
        kq_screen_deallocbuffer();
    }
};

void kq_bench_viewzoom(benchmark::State &state)
{
    kq_tbenchview s(static_cast<int>(state.range(0)));
    ptr_tbvale.zoom = static_cast<int>(state.range(1));
    for (auto _ : state) {
        kq_bvale_display();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kq_benchsizex * kq_benchsizey);
}

void kq_bench_viewblit(benchmark::State &state)
{
    kq_tbenchview s(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        kq_screen_drawbitmap(-ptr_tbvale.viewx, -ptr_tbvale.viewy, ptr_tbvale.picture, 0, 255, 255, 255, 255);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kq_benchsizex * kq_benchsizey);
}

void kq_bench_viewwholecopy(benchmark::State &state)
{
    kq_tbenchview s(1024);
    for (auto _ : state) {
        kq_tbitmap *v = kq_bitmap_copy(ptr_tbvale.picture);
        kq_bitmap_convert(v, 32);
        kq_bitmap_changesize(v, 2048, 2048);
        kq_screen_clear();
        kq_screen_drawbitmap(-ptr_tbvale.viewx, -ptr_tbvale.viewy, v, 0, 255, 255, 255, 255);
        kq_bitmap_free(v);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kq_benchsizex * kq_benchsizey);
}

constexpr int kq_benchfillside = 2048;

void kq_bench_fill(benchmark::State &state)
{
    kq_bitmap_install();
    ptr_tbvale = {};
    ptr_tbvale.picture = kq_bitmap_create("fill", kq_benchfillside, kq_benchfillside, 32);
    ptr_tbvale.flags = kq_bvale_flagchannels;
    ptr_tbvale.precision = 155;
    kq_bvale_setbrushcolor(255, 10, 20, 30);
    for (auto _ : state) {
        kq_bvale_fillat(kq_benchfillside / 2, kq_benchfillside / 2);
        benchmark::ClobberMemory();
    }
    kq_bitmap_free(ptr_tbvale.picture);
    ptr_tbvale = {};
    state.SetItemsProcessed(state.iterations() * kq_benchfillside * kq_benchfillside);
}

// The same row runs through the clicked column, matching by equality and
// painting the other of two colours, so every turn paints every pixel.
void kq_bench_fillraw(benchmark::State &state)
{
    const int side = kq_benchfillside;
    std::vector<uint32_t> pixels(static_cast<size_t>(side) * side, 0u);
    uint32_t colours[2] = {0u, 0xff0a141eu};
    int turn = 0;
    for (auto _ : state) {
        const uint32_t seed = colours[turn & 1], paint = colours[(turn + 1) & 1];
        const int x = side / 2, y = side / 2;
        const auto row = [&](int v) {
            uint32_t *p = pixels.data() + static_cast<size_t>(v) * side;
            for (int c = x; c < side && p[c] == seed; c++)
                p[c] = paint;
            for (int c = x - 1; c >= 0 && p[c] == seed; c--)
                p[c] = paint;
        };
        for (int v = y; v < side && pixels[static_cast<size_t>(v) * side + x] == seed; v++)
            row(v);
        for (int v = y - 1; v >= 0 && pixels[static_cast<size_t>(v) * side + x] == seed; v--)
            row(v);
        turn++;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

} // namespace

BENCHMARK(kq_bench_fill)->Unit(benchmark::kMillisecond);
BENCHMARK(kq_bench_fillraw)->Unit(benchmark::kMillisecond);
BENCHMARK(kq_bench_viewzoom)->ArgsProduct({{1024, 4096}, {1, 2, 3}})->Unit(benchmark::kMillisecond);
BENCHMARK(kq_bench_viewblit)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(kq_bench_viewwholecopy)->Unit(benchmark::kMillisecond);
