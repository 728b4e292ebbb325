// Bulk fill and copy of 64 KiB against the C library's memset and memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "kq_dsp.h"
#include "kq_lowmem.h"
#include "kq_scratchbuffer.h"

namespace {

constexpr int kq_benchbytes = 64 * 1024;

// Each benchmark that uses a pair builds its own, so both buffers have been written once before
// timing starts. The parentheses ask for 65536 equal bytes; braces would be read as a list of
// elements.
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
        // Without this the compiler could drop the memset, since nothing reads the buffer
        // afterwards.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kq_benchbytes);
}

void kq_bench_dspmove(benchmark::State &state)
{
    kq_tbenchbuffers b;
    for (auto _ : state) {
        // The source comes first here, the reverse of memcpy's order.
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
        // Each result seeds the next call, so the calls form a chain and can't be merged or moved
        // out of the loop.
        crc = kq_dsp_getcrc(crc, b.source.data(), n);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(state.iterations() * n);
}

// Resizing 640 x 480 to 1024 x 768 and to 320 x 240: the separable filter
// against nearest neighbour, in destination pixels a second.
void kq_bench_zoom(benchmark::State &state, bool separable)
{
    // Runs once per process, on the first zoom of either kind; later runs reuse the same low
    // memory and scratch buffer.
    static const bool ready = [] {
        kq_lowmem_init(32u << 20);
        kq_scratchbuffer_install();
        return true;
    }();
    (void)ready;
    // Keeps the 4:3 shape of the source: 1024 gives 768 and 320 gives 240.
    const int dw = static_cast<int>(state.range(0)), dh = dw * 3 / 4;
    std::vector<uint16_t> source(640 * 480);
    // The multiplier is odd, so the low 16 bits pass through all 65536 values before repeating,
    // and neighbouring pixels differ: 0, 0x9E37, 0x3C6E.
    for (size_t i = 0; i < source.size(); i++)
        source[i] = static_cast<uint16_t>(i * 0x9E37u);
    std::vector<uint16_t> destination(static_cast<size_t>(dw) * dh);
    for (auto _ : state) {
        if (separable)
            kq_dsp_bilinearzoom16(source.data(), 640, 480, destination.data(), dw, dh);
        else
            kq_dsp_boxzoom16(source.data(), 640, 480, destination.data(), dw, dh);
        benchmark::ClobberMemory();
    }
    // One pass at 1024 x 768 adds 786432 / 1e6, about 0.79, and kIsRate divides the total by the
    // measured time. The cast comes first, so the whole product is worked out in double.
    state.counters["Mpixel/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * dw * dh / 1e6, benchmark::Counter::kIsRate);
}

void kq_bench_bilinearzoom16(benchmark::State &state)
{
    kq_bench_zoom(state, true);
}

void kq_bench_boxzoom16(benchmark::State &state)
{
    kq_bench_zoom(state, false);
}

BENCHMARK(kq_bench_bilinearzoom16)->Arg(1024)->Arg(320);
BENCHMARK(kq_bench_boxzoom16)->Arg(1024)->Arg(320);
BENCHMARK(kq_bench_dspfill);
BENCHMARK(kq_bench_memset);
BENCHMARK(kq_bench_dspmove);
BENCHMARK(kq_bench_memcpy);
BENCHMARK(kq_bench_dspcrc)->Arg(64)->Arg(kq_benchbytes);

} // namespace
