// The five sample coders on 60 s of 22050 Hz stereo (two tones, a slow
// sweep and a little noise), coding and decoding through kq_sound_crunch,
// against zlib deflate level 6 of the same raw bytes. "realtime" is the
// seconds of sound handled per second; "ratio" the stored / raw size.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cmath>
#include <random>
#include <vector>

#include "kq_sound.h"

namespace {

// Sixty seconds at 22050 frames a second make 1,323,000 frames. The sample loop and the realtime
// counter both build on these constants.
constexpr int kq_bench_rate = 22050;
constexpr int kq_bench_seconds = 60;
constexpr int kq_bench_frames = kq_bench_rate * kq_bench_seconds;

kq_tsound *music()
{
    // The lambda runs once, on the first call, and later calls return the same sound, so the
    // coders and zlib all get identical samples. Callers copy it or only read its buffer; none may
    // crunch or free it.
    static kq_tsound *s = [] {
        kq_tsound *m = kq_sound_create("bench", kq_bench_rate, 1, kq_bench_frames);
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> noise(-300, 300);
        for (int i = 0; i < kq_bench_frames; i++) {
            double t = static_cast<double>(i) / kq_bench_rate;
            // The phase (200 + 20t)t has the slope 200 + 40t, so the sweep climbs from 200 Hz at
            // the start to 2600 Hz at 60 s.
            double sweep = std::sin(2 * M_PI * (200 + 20 * t) * t);
            // The peaks add up to at most 9000 + 5000 + 300 = 14300, which stays inside the 16-bit
            // range.
            int l = static_cast<int>(9000 * std::sin(2 * M_PI * 440 * t) + 5000 * sweep) + noise(rng);
            int r = static_cast<int>(7000 * std::sin(2 * M_PI * 659.3 * t) + 5000 * sweep) + noise(rng);
            kq_sound_setsample(m, i, l, r);
        }
        return m;
    }();
    return s;
}

void report(benchmark::State &state, double ratio)
{
    // kIsRate divides by the elapsed time: 10 iterations in 2 s give 600 / 2 = 300.
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kq_bench_seconds, benchmark::Counter::kIsRate);
    state.counters["ratio"] = ratio;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kq_sound_getsize(music()));
}

void BM_SoundCode(benchmark::State &state)
{
    int method = static_cast<int>(state.range(0));
    double ratio = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Crunching changes the sound in place, so each iteration needs a fresh plain copy, made
        // with the clock stopped.
        kq_tsound *s = kq_sound_copy(music());
        state.ResumeTiming();
        kq_sound_crunch(s, method);
        ratio = static_cast<double>(kq_sound_getcrunchsize(s)) / kq_sound_getsize(s);
        state.PauseTiming();
        kq_sound_free(s);
        // The clock must run again here, because the next iteration opens with PauseTiming.
        state.ResumeTiming();
    }
    report(state, ratio);
}

void BM_SoundDecode(benchmark::State &state)
{
    int method = static_cast<int>(state.range(0));
    kq_tsound *coded = kq_sound_copy(music());
    kq_sound_crunch(coded, method);
    double ratio = static_cast<double>(kq_sound_getcrunchsize(coded)) / kq_sound_getsize(coded);
    for (auto _ : state) {
        state.PauseTiming();
        // The copy is what gets decoded, so coded stays packed for the next iteration.
        kq_tsound *s = kq_sound_copy(coded);
        state.ResumeTiming();
        kq_sound_crunch(s, 0);
        benchmark::DoNotOptimize(kq_sound_getbuffer(s));
        state.PauseTiming();
        kq_sound_free(s);
        state.ResumeTiming();
    }
    kq_sound_free(coded);
    report(state, ratio);
}

void BM_ZlibDeflate(benchmark::State &state)
{
    const auto *src = static_cast<const Bytef *>(kq_sound_getbuffer(music()));
    uLong n = static_cast<uLong>(kq_sound_getsize(music()));
    std::vector<Bytef> dst(compressBound(n));
    uLongf size = 0;
    for (auto _ : state) {
        // compress2 takes size as the room in dst and overwrites it with the packed length, so the
        // full room is set before each call.
        size = static_cast<uLongf>(dst.size());
        compress2(dst.data(), &size, src, n, 6);
    }
    report(state, static_cast<double>(size) / static_cast<double>(n));
}

void BM_ZlibInflate(benchmark::State &state)
{
    const auto *src = static_cast<const Bytef *>(kq_sound_getbuffer(music()));
    uLong n = static_cast<uLong>(kq_sound_getsize(music()));
    std::vector<Bytef> packed(compressBound(n)), out(n);
    uLongf size = static_cast<uLongf>(packed.size());
    compress2(packed.data(), &size, src, n, 6);
    for (auto _ : state) {
        uLongf outsize = n;
        uncompress(out.data(), &outsize, packed.data(), size);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, static_cast<double>(size) / static_cast<double>(n));
}

} // namespace

// Methods 1 to 5 are the coders; 0 is left out because it decodes.
BENCHMARK(BM_SoundCode)->DenseRange(1, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDeflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoundDecode)->DenseRange(1, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);
