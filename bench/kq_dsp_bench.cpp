// Bulk fill and copy of 64 KiB against the C library's memset and memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "kq_dsp.h"

namespace {

constexpr int kq_benchbytes = 64 * 1024;

struct kq_tbenchbuffers {
    std::vector<unsigned char> source = std::vector<unsigned char>(kq_benchbytes, 0x5A);
    std::vector<unsigned char> destination = std::vector<unsigned char>(kq_benchbytes, 0);
};

void kq_bench_dspfill(benchmark::State &state)
{
    kq_tbenchbuffers b;
    for (auto _ : state) {
        kq_dsp_fill(b.destination.data(), 0x88, kq_benchbytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kq_benchbytes);
}

void kq_bench_memset(benchmark::State &state)
{
    kq_tbenchbuffers b;
    for (auto _ : state) {
        std::memset(b.destination.data(), 0x88, kq_benchbytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kq_benchbytes);
}

void kq_bench_dspmove(benchmark::State &state)
{
    kq_tbenchbuffers b;
    for (auto _ : state) {
        kq_dsp_move(b.source.data(), b.destination.data(), kq_benchbytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kq_benchbytes);
}

void kq_bench_memcpy(benchmark::State &state)
{
    kq_tbenchbuffers b;
    for (auto _ : state) {
        std::memcpy(b.destination.data(), b.source.data(), kq_benchbytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kq_benchbytes);
}

// The engine crc over a block header's worth of bytes and over 64 KiB.
void kq_bench_dspcrc(benchmark::State &state)
{
    kq_tbenchbuffers b;
    const int n = static_cast<int>(state.range(0));
    int crc = 0;
    for (auto _ : state) {
        crc = kq_dsp_getcrc(crc, b.source.data(), n);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(state.iterations() * n);
}

BENCHMARK(kq_bench_dspfill);
BENCHMARK(kq_bench_memset);
BENCHMARK(kq_bench_dspmove);
BENCHMARK(kq_bench_memcpy);
BENCHMARK(kq_bench_dspcrc)->Arg(64)->Arg(kq_benchbytes);

} // namespace
