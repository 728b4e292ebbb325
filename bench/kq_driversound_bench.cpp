// The audio thread's ring reader against a plain memcpy of the same bytes
// from a 32 KiB buffer, for requests of 1024 and 4096 bytes (the reader
// wraps at the ring's end, the copy walks the buffer the same way).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "kq_driver.h"
#include "kq_lowmem.h"
#include "kq_soundmixer.h"
#include "kq_sys.h"

namespace {

kq_tdriveraudioreader kq_bench_reader;

int kq_bench_audioopen(void *, int, int, kq_tdriveraudioreader reader)
{
    kq_bench_reader = reader;
    return 0;
}

void kq_bench_soundreader(benchmark::State &state)
{
    kq_sys_setdebugmode(0);
    kq_lowmem_init(16u << 20);
    kq_tdriverhooks hooks{};
    hooks.audioopen = kq_bench_audioopen;
    kq_driver_sethooks(&hooks);
    kq_soundmixer_install();
    kq_driver_startdriver(nullptr);
    kq_driver_soundinit();
    int n = static_cast<int>(state.range(0));
    std::vector<uint8_t> out(static_cast<size_t>(n));
    for (auto _ : state) {
        kq_bench_reader(out.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * n);
    kq_driver_stopdriver();
    kq_driver_sethooks(nullptr);
    kq_lowmem_reset();
}

void kq_bench_memcpy(benchmark::State &state)
{
    std::vector<uint8_t> ring(kq_driver_soundringsize, 0);
    int n = static_cast<int>(state.range(0));
    std::vector<uint8_t> out(static_cast<size_t>(n));
    int pos = 0;
    for (auto _ : state) {
        std::memcpy(out.data(), ring.data() + pos, static_cast<size_t>(n));
        pos = (pos + n) % kq_driver_soundringsize;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * n);
}

} // namespace

BENCHMARK(kq_bench_soundreader)->Arg(1024)->Arg(4096);
BENCHMARK(kq_bench_memcpy)->Arg(1024)->Arg(4096);
