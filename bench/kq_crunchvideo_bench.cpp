// Decoding 640 x 480 level-8 frames against a memcpy of the same frame.
// The frames mix the block kinds a video encoder writes most: copies from
// the previous frame (still, displaced, with gains), flat and two-colour
// blocks, palettes and gradients. Counters report frames per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "kq_crunch.h"

namespace {

constexpr int kq_bench_sizex = 640;
constexpr int kq_bench_sizey = 480;
constexpr size_t kq_bench_pixels = static_cast<size_t>(kq_bench_sizex) * kq_bench_sizey;

using bytes = std::vector<uint8_t>;

struct kq_tbenchwriter {
    bytes out{0};
    size_t code = 0;
    int used = 0;

    void nibble(int n)
    {
        if (used == 2) {
            code = out.size();
            out.push_back(0);
            used = 0;
        }
        out[code] = static_cast<uint8_t>(out[code] | (used == 0 ? n << 4 : n));
        used++;
    }
    void block(int kind, int nbdata, std::mt19937 &rng)
    {
        if (kind >= 0xF0) {
            nibble(0xF);
            nibble(kind & 15);
        } else {
            nibble(kind);
        }
        for (int i = 0; i < nbdata; i++)
            out.push_back(static_cast<uint8_t>(rng()));
    }
};

// Kind, data bytes and weight in the mix; most blocks of a video are copies.
struct kq_tbenchkind {
    int kind;
    int nbdata;
    int weight;
};

constexpr kq_tbenchkind kq_bench_mix[] = {
    {0xC, 0, 30},  {0xD, 1, 15},  {0xF2, 1, 5}, {0xFC, 3, 5}, {0x0, 2, 10}, {0x1, 5, 8},
    {0x4, 8, 6},   {0x8, 8, 6},   {0xB, 24, 5}, {0xF6, 12, 5}, {0xF0, 4, 5},
};

// Every kind with its data bytes, for frames of a single kind.
constexpr kq_tbenchkind kq_bench_kinds[] = {
    {0x0, 2, 1},   {0x1, 5, 1},   {0x2, 6, 1},   {0x3, 6, 1},   {0x4, 8, 1},   {0x5, 8, 1},   {0x6, 8, 1},
    {0x7, 2, 1},   {0x8, 8, 1},   {0x9, 16, 1},  {0xA, 16, 1},  {0xB, 24, 1},  {0xC, 0, 1},   {0xD, 1, 1},
    {0xE, 1, 1},   {0xF0, 4, 1},  {0xF1, 4, 1},  {0xF2, 1, 1},  {0xF3, 1, 1},  {0xF4, 4, 1},  {0xF5, 4, 1},
    {0xF6, 12, 1}, {0xF7, 20, 1}, {0xF8, 8, 1},  {0xF9, 8, 1},  {0xFA, 2, 1},  {0xFB, 2, 1},  {0xFC, 3, 1},
    {0xFD, 3, 1},  {0xFE, 3, 1},  {0xFF, 3, 1},
};

template <size_t N> bytes kq_bench_frame(const kq_tbenchkind (&mix)[N], int sortrun = 0)
{
    std::mt19937 rng(5);
    int total = 0;
    for (const kq_tbenchkind &k : mix)
        total += k.weight;
    kq_tbenchwriter w;
    if (sortrun == 0) {
        for (int b = 0; b < (kq_bench_sizex / 8) * (kq_bench_sizey / 8); b++) {
            int pick = static_cast<int>(rng() % static_cast<unsigned>(total));
            for (const kq_tbenchkind &k : mix) {
                if (pick < k.weight) {
                    w.block(k.kind, k.nbdata, rng);
                    break;
                }
                pick -= k.weight;
            }
        }
        return w.out;
    }
    // The same kinds, each run of sortrun blocks sorted by kind.
    std::vector<int> picks;
    for (int b = 0; b < (kq_bench_sizex / 8) * (kq_bench_sizey / 8); b++) {
        int pick = static_cast<int>(rng() % static_cast<unsigned>(total));
        int i = 0;
        for (const kq_tbenchkind &k : mix) {
            if (pick < k.weight)
                break;
            pick -= k.weight;
            i++;
        }
        picks.push_back(i);
    }
    const size_t run = static_cast<size_t>(sortrun);
    for (size_t b = 0; b < picks.size(); b += run)
        std::sort(picks.begin() + static_cast<long>(b),
                  picks.begin() + static_cast<long>(std::min(picks.size(), b + run)));
    for (int i : picks)
        w.block(mix[i].kind, mix[i].nbdata, rng);
    return w.out;
}

std::vector<uint16_t> kq_bench_reference()
{
    std::vector<uint16_t> ref(kq_bench_pixels);
    std::mt19937 rng(7);
    for (uint16_t &p : ref)
        p = static_cast<uint16_t>(rng());
    return ref;
}

void kq_bench_unpack8(benchmark::State &state, bytes stream)
{
    std::vector<uint16_t> ref = kq_bench_reference();
    std::vector<uint16_t> pic(kq_bench_pixels);
    for (auto _ : state) {
        uint8_t *src = stream.data();
        uint16_t *dst = pic.data();
        kq_crunch_unpack8(&src, ref.data(), &dst, kq_bench_sizex, kq_bench_sizey,
                          static_cast<int>(2 * kq_bench_pixels));
        benchmark::DoNotOptimize(pic.data());
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["stream"] = static_cast<double>(stream.size());
}

void BM_CrunchUnpack8(benchmark::State &state)
{
    kq_bench_unpack8(state, kq_bench_frame(kq_bench_mix));
}

// The mixed frame's kinds sorted within runs of a block row or of the whole
// frame: the time the mixed frame spends over it goes to changes of kind.
void BM_CrunchUnpack8Sorted(benchmark::State &state)
{
    kq_bench_unpack8(state, kq_bench_frame(kq_bench_mix, static_cast<int>(state.range(0))));
}

// The same frame through the plain pixel-by-pixel decoder the tests compare with.
void BM_CrunchUnpack8Plain(benchmark::State &state)
{
    bytes stream = kq_bench_frame(kq_bench_mix);
    std::vector<uint16_t> ref = kq_bench_reference();
    std::vector<uint16_t> pic(kq_bench_pixels);
    for (auto _ : state) {
        uint8_t *src = stream.data();
        uint16_t *dst = pic.data();
        kq_crunch_unpackvideoplain(&src, stream.data() + stream.size(), ref.data(), &dst, kq_bench_sizex,
                                   kq_bench_sizey, static_cast<int>(2 * kq_bench_pixels), kq_crunch_typevideo);
        benchmark::DoNotOptimize(pic.data());
        benchmark::ClobberMemory();
    }
}

// Frames of one kind each: where the mixed frame's time goes.
void BM_CrunchUnpack8Kind(benchmark::State &state)
{
    const kq_tbenchkind one[1] = {kq_bench_kinds[state.range(0)]};
    state.SetLabel(std::to_string(one[0].kind));
    kq_bench_unpack8(state, kq_bench_frame(one));
}

void BM_FrameMemcpy(benchmark::State &state)
{
    std::vector<uint16_t> ref = kq_bench_reference();
    std::vector<uint16_t> pic(kq_bench_pixels);
    for (auto _ : state) {
        std::memcpy(pic.data(), ref.data(), 2 * kq_bench_pixels);
        benchmark::DoNotOptimize(pic.data());
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_CrunchUnpack8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameMemcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrunchUnpack8Sorted)
    ->Arg(kq_bench_sizex / 8)
    ->Arg(static_cast<int>(kq_bench_pixels / 64))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrunchUnpack8Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrunchUnpack8Kind)->DenseRange(0, std::size(kq_bench_kinds) - 1)->Unit(benchmark::kMicrosecond);
