// Whole-picture conversion of 2048 x 2048 pixels to 16 bits: from 24 bits
// per pixel arithmetic and from 8 bits through the palette's shadow words;
// the peer copies the 8 MiB of output with memcpy. Each conversion works
// on a fresh copy of the source, made outside the timing.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "kq_bitmap.h"
#include "kq_lowmem.h"
#include "kq_sys.h"

namespace {

constexpr int side = 2048;
constexpr int64_t outbytes = int64_t{side} * side * 2;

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
    convertto16(state, 8);
}

void BM_memcpyoutput(benchmark::State &state)
{
    std::vector<uint8_t> from(static_cast<size_t>(outbytes), 7), to(static_cast<size_t>(outbytes));
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * outbytes);
}

} // namespace

BENCHMARK(BM_convert24to16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_convert8to16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memcpyoutput)->Unit(benchmark::kMillisecond);
