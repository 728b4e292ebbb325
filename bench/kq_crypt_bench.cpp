// AES-256-CBC and the cipher types over large buffers, with a plain copy of
// the same size as the memory-bound reference. Bytes processed give MB/s.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "kq_crypt.h"
#include "kq_dsp.h"

namespace {

constexpr int kq_mib = 1 << 20;

// Fills the buffer from a fixed start value, so every run encrypts the same bytes.
std::vector<uint8_t> kq_buffer(int n)
{
    std::vector<uint8_t> v(static_cast<size_t>(n));
    uint32_t x = 1;
    for (auto &b : v) {
        x = x * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat quickly; the
        // lowest just alternates. The first x is 1015568748, which gives 60.
        b = static_cast<uint8_t>(x >> 24);
    }
    return v;
}

void kq_bench_aescbc(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0)) * kq_mib;
    auto data = kq_buffer(n);
    uint8_t key[32] = {1, 2, 3, 4};
    uint8_t iv[16] = {};
    kq_tcryptaeskey schedule;
    // The key is expanded once outside the loop, so the time covers the encryption alone.
    kq_crypt_aessetencryptkey(key, 256, &schedule);
    for (auto _ : state) {
        // Encrypts in place, so each pass works on the output of the one before.
        kq_crypt_aescbcencrypt(data.data(), data.data(), n, &schedule, iv);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}

// The first argument is the cipher type and the second the size in MiB: {2, 100} runs type 2 over
// 104,857,600 bytes.
void kq_bench_type(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(1)) * kq_mib;
    const int type = static_cast<int>(state.range(0));
    auto data = kq_buffer(n);
    for (auto _ : state) {
        // Sets the same seed before each pass; this call is inside the timed loop.
        kq_crypt_setseed(0);
        kq_crypt_encrypt(n, data.data(), "benchmark pass phrase", type);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}

void kq_bench_copy(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0)) * kq_mib;
    auto a = kq_buffer(n);
    std::vector<uint8_t> b(a.size());
    for (auto _ : state) {
        kq_dsp_move(a.data(), b.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}

} // namespace

BENCHMARK(kq_bench_aescbc)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(kq_bench_type)->Args({2, 100})->Args({1, 16})->Args({3, 16})->Args({4, 16})->Unit(benchmark::kMillisecond);
BENCHMARK(kq_bench_copy)->Arg(100)->Unit(benchmark::kMillisecond);
