// Encode and decode of one 256 x 256 32-bit picture (gradients, noise and
// an alpha ramp) in the DCT and wavelet streams, kqtc types 8 to 11, in
// Mpixel/s; the peer is the vector quantiser of types 6 and 7 on the same
// picture. Each decode reports its error against the source, so the opaque
// types 8 and 10 count the alpha ramp they drop. The error measure over the
// picture and its type-9 decode.
#include <benchmark/benchmark.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "kq_bitmap.h"
#include "kq_lowmem.h"
#include "kq_scratchbuffer.h"
#include "kq_sys.h"

namespace {

constexpr int side = 256;
constexpr double pixels = double(side) * side;

void setup()
{
    kq_sys_setdebugmode(0);
    kq_lowmem_init(64u << 20);
    kq_scratchbuffer_install();
}

void finish()
{
    kq_scratchbuffer_uninstall();
    kq_lowmem_reset();
}

kq_tbitmap *source()
{
    kq_tbitmap *b = kq_bitmap_create("bench", side, side, 32);
    uint32_t seed = 99;
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            seed = seed * 1103515245u + 12345u;
            kq_bitmap_setpixel(b, x, y, x, y, 255 - x, 64 + ((seed >> 16) & 63));
        }
    return b;
}

int room(kq_tbitmap *b, int type)
{
    return type < 8 ? kq_bitmap_getvqsize(b, type)
                    : (type < 10 ? kq_bitmap_getdctsize(b, type) : kq_bitmap_getwaveletsize(b, type));
}

int encode(kq_tbitmap *b, uint8_t *out, int type)
{
    return type < 8 ? kq_bitmap_converttovq(b, out, type)
                    : (type < 10 ? kq_bitmap_converttodct(b, out, type) : kq_bitmap_converttowavelet(b, out, type));
}

void decode(kq_tbitmap *b, const uint8_t *data, int n, int type)
{
    if (type < 8)
        kq_bitmap_convertfromvq(b, data, type);
    else if (type < 10)
        kq_bitmap_convertfromdct(b, data, n, type);
    else
        kq_bitmap_convertfromwavelet(b, data, n, type);
}

void rate(benchmark::State &state)
{
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(state.iterations()) * pixels / 1e6, benchmark::Counter::kIsRate);
}

void BM_encode(benchmark::State &state)
{
    setup();
    int type = static_cast<int>(state.range(0));
    kq_tbitmap *b = source();
    std::vector<uint8_t> out(room(b, type));
    int n = 0;
    for (auto _ : state) {
        n = encode(b, out.data(), type);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = n;
    rate(state);
    kq_bitmap_free(b);
    finish();
}

void BM_decode(benchmark::State &state)
{
    setup();
    int type = static_cast<int>(state.range(0));
    kq_tbitmap *b = source();
    std::vector<uint8_t> out(room(b, type));
    int n = encode(b, out.data(), type);
    kq_tbitmap *t = kq_bitmap_create("decoded", side, side, 32);
    for (auto _ : state) {
        decode(t, out.data(), n, type);
        benchmark::DoNotOptimize(t->picture);
    }
    state.counters["quality"] = kq_bitmap_getquality(b, t, INT_MAX);
    rate(state);
    kq_bitmap_free(t);
    kq_bitmap_free(b);
    finish();
}

void BM_getquality(benchmark::State &state)
{
    setup();
    kq_tbitmap *b = source();
    std::vector<uint8_t> out(room(b, 9));
    int n = encode(b, out.data(), 9);
    kq_tbitmap *t = kq_bitmap_create("decoded", side, side, 32);
    decode(t, out.data(), n, 9);
    int q = 0;
    for (auto _ : state) {
        q = kq_bitmap_getquality(b, t, INT_MAX);
        benchmark::DoNotOptimize(q);
    }
    state.counters["quality"] = q;
    rate(state);
    kq_bitmap_free(t);
    kq_bitmap_free(b);
    finish();
}

} // namespace

BENCHMARK(BM_encode)->DenseRange(6, 11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_decode)->DenseRange(6, 11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_getquality)->Unit(benchmark::kMillisecond);
