// Whole-picture conversion of 2048 x 2048 pixels to 16 bits: from 24 bits
// per pixel arithmetic and from 8 bits through the palette's shadow words;
// the peer copies the 8 MiB of output with memcpy. Each conversion works
// on a fresh copy of the source, made outside the timing.
//
// Reduction of one 512 x 512 32-bit picture to 256 colours: the one-pass
// clustering and the trained palette against libimagequant (when built
// with it: one thread, no dithering), each with its mean error per channel.
// The quality rescale from 1024 x 1024 to 256 x 256 in source Mpixel/s.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef KQ_BENCH_LIBIMAGEQUANT
#include <libimagequant.h>
#include <omp.h>
#endif

#include "kq_bitmap.h"
#include "kq_lowmem.h"
#include "kq_sys.h"

namespace {

constexpr int side = 2048;
// The product starts from an int64_t and so is computed in 64 bits: 2048 * 2048 * 2 = 8388608
// bytes.
constexpr int64_t outbytes = int64_t{side} * side * 2;

// Each caller ends with kq_lowmem_reset, after its last bitmap is freed.
void setup()
{
    kq_sys_setdebugmode(0);
    kq_lowmem_init(160u << 20);
}

kq_tbitmap *source(int bits)
{
    kq_tbitmap *b = kq_bitmap_create("bench", side, side, bits);
    for (int i = 0; i < b->size; i++)
        b->picture[i] = static_cast<uint8_t>(i * 31 + (i >> 11));
    return b;
}

// The conversion rewrites the bitmap it is given, so src itself is never converted and serves
// every iteration.
void convertto16(benchmark::State &state, int bits)
{
    setup();
    kq_tbitmap *src = source(bits);
    for (auto _ : state) {
        state.PauseTiming();
        kq_tbitmap *b = kq_bitmap_copy(src);
        state.ResumeTiming();
        kq_bitmap_convert16(b);
        benchmark::DoNotOptimize(b->picture);
        state.PauseTiming();
        kq_bitmap_free(b);
        state.ResumeTiming();
    }
    // The bytes counted are those of the 16-bit output, whatever the source depth, so both
    // conversions compare directly with the memcpy figure.
    state.SetBytesProcessed(state.iterations() * outbytes);
    kq_bitmap_free(src);
    kq_lowmem_reset();
}

void BM_convert24to16(benchmark::State &state)
{
    convertto16(state, 24);
}

void BM_convert8to16(benchmark::State &state)
{
    // Only the indices are filled in here; the palette is the one kq_bitmap_create leaves.
    convertto16(state, 8);
}

void BM_memcpyoutput(benchmark::State &state)
{
    // Both vectors are filled on construction, so their pages have been touched before the timing
    // starts.
    std::vector<uint8_t> from(static_cast<size_t>(outbytes), 7), to(static_cast<size_t>(outbytes));
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        // Makes the copied bytes count as read, so the compiler can't drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * outbytes);
}

// A smooth pattern with noise: many colours, as in a photograph.
kq_tbitmap *reductionsource()
{
    constexpr int n = 512;
    kq_tbitmap *b = kq_bitmap_create("reduce", n, n, 32);
    // The fixed seed gives every reduction the same picture, which makes their errors comparable.
    uint32_t seed = 12345;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            seed = seed * 1103515245u + 12345u;
            // Bits 16 to 19 give noise of 0 to 15; the lowest bits of such a generator repeat
            // after a few steps. The first step gives 12, so the pixel at (0, 0) is 255, 12, 12,
            // 12.
            int noise = static_cast<int>((seed >> 16) & 15);
            uint8_t *p = b->picture + (y * n + x) * 4;
            // The bytes of a pixel lie in the order alpha, r, g, b.
            p[0] = 255;
            p[1] = static_cast<uint8_t>((x / 2 + noise) & 255);
            // The sum passes 255 towards the far corner and wraps: at (511, 511) without noise it
            // is 255 + 63 = 318, stored as 62. That puts hard edges into the smooth ramp.
            p[2] = static_cast<uint8_t>((y / 2 + (x * y >> 12) + noise) & 255);
            p[3] = static_cast<uint8_t>((((x + y) >> 2) ^ (x >> 5)) + noise);
        }
    return b;
}

// Mean absolute difference of r, g, b between the source and a result.
double meanerror(kq_tbitmap *source, kq_tbitmap *result)
{
    // Both bitmaps are read through kq_bitmap_getpixel, so a palette result can be held against
    // the 32-bit source. Alpha is fetched but not counted. If every channel is off by 2, the
    // result is 2.0.
    int64_t sum = 0;
    for (int y = 0; y < source->sizey; y++)
        for (int x = 0; x < source->sizex; x++) {
            int a0, r0, g0, b0, a1, r1, g1, b1;
            kq_bitmap_getpixel(source, x, y, &a0, &r0, &g0, &b0);
            kq_bitmap_getpixel(result, x, y, &a1, &r1, &g1, &b1);
            sum += std::abs(r0 - r1) + std::abs(g0 - g1) + std::abs(b0 - b1);
        }
    return static_cast<double>(sum) / (3.0 * source->sizex * source->sizey);
}

void reduce(benchmark::State &state, void (*f)(kq_tbitmap *))
{
    setup();
    kq_tbitmap *src = reductionsource();
    double error = 0;
    for (auto _ : state) {
        state.PauseTiming();
        kq_tbitmap *b = kq_bitmap_copy(src);
        state.ResumeTiming();
        f(b);
        benchmark::DoNotOptimize(b->picture);
        state.PauseTiming();
        // The comparison visits every pixel, so it stays outside the timing. Each pass overwrites
        // the figure, and the last one is reported.
        error = meanerror(src, b);
        kq_bitmap_free(b);
        state.ResumeTiming();
    }
    state.counters["error"] = error;
    state.SetItemsProcessed(state.iterations() * src->sizex * src->sizey);
    kq_bitmap_free(src);
    kq_lowmem_reset();
}

void BM_fastconvert8(benchmark::State &state)
{
    reduce(state, kq_bitmap_fastconvert8);
}

void BM_convert8(benchmark::State &state)
{
    reduce(state, kq_bitmap_convert8);
}

#ifdef KQ_BENCH_LIBIMAGEQUANT
void BM_libimagequant(benchmark::State &state)
{
    setup();
    omp_set_num_threads(1);
    kq_tbitmap *src = reductionsource();
    const int w = src->sizex, h = src->sizey;
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    // The library wants r, g, b, alpha, so the leading alpha byte moves to the end. This is done
    // once, outside the timing.
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = src->picture[i + 1];
        rgba[i + 1] = src->picture[i + 2];
        rgba[i + 2] = src->picture[i + 3];
        rgba[i + 3] = src->picture[i];
    }
    std::vector<uint8_t> indices(static_cast<size_t>(w) * h);
    double error = 0;
    for (auto _ : state) {
        liq_attr *attr = liq_attr_create();
        liq_set_max_colors(attr, 256);
        liq_image *image = liq_image_create_rgba(attr, rgba.data(), w, h, 0);
        liq_result *result = nullptr;
        if (liq_image_quantize(image, attr, &result) != LIQ_OK) {
            state.SkipWithError("quantisation failed");
            break;
        }
        liq_set_dithering_level(result, 0.0f);
        liq_write_remapped_image(result, image, indices.data(), indices.size());
        // The palette is fetched after the remapping, which may still refine its colours. It
        // belongs to result and must be read before liq_result_destroy.
        const liq_palette *palette = liq_get_palette(result);
        benchmark::DoNotOptimize(indices.data());
        state.PauseTiming();
        int64_t sum = 0;
        for (size_t i = 0; i < indices.size(); i++) {
            const liq_color &c = palette->entries[indices[i]];
            // The same sum and divisor as in meanerror, so the error counters can be set side by
            // side.
            sum += std::abs(c.r - rgba[4 * i]) + std::abs(c.g - rgba[4 * i + 1]) + std::abs(c.b - rgba[4 * i + 2]);
        }
        error = static_cast<double>(sum) / (3.0 * w * h);
        state.ResumeTiming();
        // Timing is on again here, so the library's clean-up counts in its figure, as its set-up
        // does.
        liq_result_destroy(result);
        liq_image_destroy(image);
        liq_attr_destroy(attr);
    }
    state.counters["error"] = error;
    state.SetItemsProcessed(state.iterations() * w * h);
    kq_bitmap_free(src);
    kq_lowmem_reset();
}
#endif

void BM_changesize1024to256(benchmark::State &state)
{
    setup();
    constexpr int n = 1024;
    kq_tbitmap *src = kq_bitmap_create("resize", n, n, 24);
    for (int i = 0; i < src->size; i++)
        src->picture[i] = static_cast<uint8_t>(i * 7 + (i >> 10));
    for (auto _ : state) {
        state.PauseTiming();
        kq_tbitmap *b = kq_bitmap_copy(src);
        state.ResumeTiming();
        // The rescale changes b in place, so every pass needs a full-size copy.
        kq_bitmap_changesize(b, n / 4, n / 4);
        benchmark::DoNotOptimize(b->picture);
        state.PauseTiming();
        kq_bitmap_free(b);
        state.ResumeTiming();
    }
    // Source pixels are counted, not the 256 x 256 written: one pass is 1.048576 Mpixel, so 2 ms a
    // pass would show about 524.
    state.counters["Mpixel/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n * n / 1e6, benchmark::Counter::kIsRate);
    kq_bitmap_free(src);
    kq_lowmem_reset();
}

} // namespace

// Benchmarks run in the order registered, which keeps the reductions together and puts memcpy
// right after the conversions it is the peer of.
BENCHMARK(BM_fastconvert8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_convert8)->Unit(benchmark::kMillisecond);
#ifdef KQ_BENCH_LIBIMAGEQUANT
BENCHMARK(BM_libimagequant)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_changesize1024to256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_convert24to16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_convert8to16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memcpyoutput)->Unit(benchmark::kMillisecond);
