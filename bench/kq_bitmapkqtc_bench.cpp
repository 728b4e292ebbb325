// DXT1, DXT3 and DXT5 of two generated 256 x 256 pictures (a gradient with
// noise and an alpha ramp; hard-edged shapes with stepped alpha): our
// block encoders against libsquish's range and cluster fits (one thread),
// in encoded Mpixel/s. Each stream is decoded by both decoders; the
// counters hold the mean squared error per colour channel (rgb) and of
// alpha (a), "kq" through our decoder and "sq" through libsquish's. The
// decoders are timed on our streams, in decoded Mpixel/s.
#include <benchmark/benchmark.h>

#include <omp.h>
#include <squish.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "kq_bitmap.h"
#include "kq_lowmem.h"
#include "kq_sys.h"

namespace {

constexpr int side = 256;
constexpr int64_t pixels = int64_t{side} * side;
constexpr int formats[3] = {kq_kqtc_dxt1, kq_kqtc_dxt3, kq_kqtc_dxt5};
constexpr int squishformats[3] = {squish::kDxt1, squish::kDxt3, squish::kDxt5};
constexpr int fits[2] = {squish::kColourRangeFit, squish::kColourClusterFit};

enum { coderkq, coderrange, codercluster };

void setup()
{
    kq_sys_setdebugmode(0);
    kq_lowmem_init(160u << 20);
    omp_set_num_threads(1);
}

int clamp(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

kq_tbitmap *picture(int kind)
{
    kq_tbitmap *b = kq_bitmap_create("bench", side, side, 32);
    uint32_t seed = 7;
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            seed = seed * 1103515245u + 12345u;
            const int noise = static_cast<int>((seed >> 16) % 25) - 12;
            int a, r, g, bl;
            if (kind == 0) {
                a = x;
                r = clamp(x + noise);
                g = clamp(y + noise);
                bl = clamp(128 + (x - y) / 2 + noise);
            } else {
                const int dx = x % 64 - 32, dy = y % 64 - 32;
                const bool disc = dx * dx + dy * dy < 400;
                const bool stripe = (x / 8 + y / 8) % 2 == 0;
                a = disc ? 255 : (stripe ? 128 : 0);
                r = disc ? 230 : (stripe ? 20 : 200);
                g = disc ? 40 : (stripe ? 180 : 200);
                bl = disc ? 60 : (stripe ? 90 : 30);
            }
            kq_bitmap_setpixel(b, x, y, a, r, g, bl);
        }
    return b;
}

// The picture's a, r, g, b bytes as r, g, b, a.
std::vector<uint8_t> rgba(kq_tbitmap *b)
{
    std::vector<uint8_t> out(static_cast<size_t>(pixels) * 4);
    for (int64_t i = 0; i < pixels; i++) {
        const uint8_t *p = b->picture + i * 4;
        out[static_cast<size_t>(i * 4)] = p[1];
        out[static_cast<size_t>(i * 4 + 1)] = p[2];
        out[static_cast<size_t>(i * 4 + 2)] = p[3];
        out[static_cast<size_t>(i * 4 + 3)] = p[0];
    }
    return out;
}

std::vector<uint8_t> encode(kq_tbitmap *src, const std::vector<uint8_t> &srgba, int f, int coder)
{
    std::vector<uint8_t> out(static_cast<size_t>(kq_bitmap_getkqtcsize(src, formats[f])));
    if (coder == coderkq) {
        kq_bitmap_converttokqtc(src, out.data(), formats[f]);
    } else if (f == 0) {
        // DXT1 of libsquish drops the colour of pixels below alpha 128: it gets them opaque.
        std::vector<uint8_t> opaque = srgba;
        for (size_t i = 3; i < opaque.size(); i += 4)
            opaque[i] = 255;
        squish::CompressImage(opaque.data(), side, side, out.data(), squishformats[f] | fits[coder - 1]);
    } else {
        squish::CompressImage(srgba.data(), side, side, out.data(), squishformats[f] | fits[coder - 1]);
    }
    return out;
}

// r, g, b, a through our decoder (DXT1 opaque).
std::vector<uint8_t> decodekq(const std::vector<uint8_t> &stream, int f)
{
    kq_tbitmap *t = kq_bitmap_create("decoded", side, side, 32);
    kq_bitmap_convertfromkqtc(t, stream.data(), formats[f]);
    kq_bitmap_convert(t, 32);
    std::vector<uint8_t> out = rgba(t);
    kq_bitmap_free(t);
    return out;
}

std::vector<uint8_t> decodesquish(const std::vector<uint8_t> &stream, int f)
{
    std::vector<uint8_t> out(static_cast<size_t>(pixels) * 4);
    squish::DecompressImage(out.data(), side, side, stream.data(), squishformats[f]);
    return out;
}

// Mean squared error of r, g, b together, and of alpha.
void meansquare(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, double *rgb, double *alpha)
{
    double e[2] = {0, 0};
    for (size_t i = 0; i < a.size(); i++) {
        const double d = static_cast<double>(a[i]) - b[i];
        e[i % 4 == 3 ? 1 : 0] += d * d;
    }
    *rgb = e[0] / static_cast<double>(pixels * 3);
    *alpha = e[1] / static_cast<double>(pixels);
}

void BM_encode(benchmark::State &state)
{
    setup();
    const int f = static_cast<int>(state.range(0));
    const int coder = static_cast<int>(state.range(1));
    kq_tbitmap *src = picture(static_cast<int>(state.range(2)));
    const std::vector<uint8_t> srgba = rgba(src);
    std::vector<uint8_t> stream;
    for (auto _ : state) {
        stream = encode(src, srgba, f, coder);
        benchmark::DoNotOptimize(stream.data());
    }
    double rgb, alpha;
    meansquare(srgba, decodekq(stream, f), &rgb, &alpha);
    state.counters["rgb_kq"] = rgb;
    if (f != 0)
        state.counters["a_kq"] = alpha;
    meansquare(srgba, decodesquish(stream, f), &rgb, &alpha);
    state.counters["rgb_sq"] = rgb;
    if (f != 0)
        state.counters["a_sq"] = alpha;
    state.counters["Mpixel/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * pixels) / 1e6, benchmark::Counter::kIsRate);
    kq_bitmap_free(src);
    kq_lowmem_reset();
}

void BM_decode(benchmark::State &state)
{
    setup();
    const int f = static_cast<int>(state.range(0));
    const bool ours = state.range(1) == 0;
    kq_tbitmap *src = picture(0);
    const std::vector<uint8_t> stream = encode(src, rgba(src), f, coderkq);
    kq_tbitmap *t = kq_bitmap_create("decoded", side, side, 32);
    std::vector<uint8_t> out(static_cast<size_t>(pixels) * 4);
    for (auto _ : state) {
        if (ours)
            kq_bitmap_convertfromkqtc(t, stream.data(), formats[f]);
        else
            squish::DecompressImage(out.data(), side, side, stream.data(), squishformats[f]);
        benchmark::DoNotOptimize(t->picture);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * pixels) / 1e6, benchmark::Counter::kIsRate);
    kq_bitmap_free(t);
    kq_bitmap_free(src);
    kq_lowmem_reset();
}

// Crunch type 14 of the gradient: every candidate packed in full, the
// offline budget of a texture export.
void BM_crunchsmallest(benchmark::State &state)
{
    setup();
    kq_tbitmap *src = picture(0);
    int stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        kq_tbitmap *b = kq_bitmap_copy(src);
        state.ResumeTiming();
        kq_bitmap_crunch(b, 14);
        stored = b->size;
        kq_bitmap_free(b);
    }
    state.counters["bytes"] = stored;
    kq_bitmap_free(src);
    kq_lowmem_reset();
}

} // namespace

// Arguments: format (0 DXT1, 1 DXT3, 2 DXT5), coder (0 ours, 1 range fit,
// 2 cluster fit), picture (0 gradient, 1 shapes).
BENCHMARK(BM_encode)
    ->ArgsProduct({{0, 1, 2}, {coderkq, coderrange, codercluster}, {0, 1}})
    ->ArgNames({"format", "coder", "picture"})
    ->Unit(benchmark::kMillisecond);
// Arguments: format, decoder (0 ours, 1 libsquish).
BENCHMARK(BM_decode)->ArgsProduct({{0, 1, 2}, {0, 1}})->ArgNames({"format", "decoder"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_crunchsmallest)->Unit(benchmark::kMillisecond)->Iterations(2);
