// Decoding 640 x 480 level-8 frames against a memcpy of the same frame.
// The frames mix the block kinds a video encoder writes most: copies from
// the previous frame (still, displaced, with gains), flat and two-colour
// blocks, palettes and gradients. Counters report frames per second.
// Encoding a 640 x 480 frame of a panning scene at quantization 4 and 0,
// against libjpeg's quality-90 encode of the same frame. Levels 10 and 12
// encode the frame with alpha against level 8 on the frame itself, and
// level 9 against zlib's deflate at level 9 of the raw frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <jpeglib.h>
#include <zlib.h>

#include <cstdint>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "kq_crunch.h"
#include "kq_crunchpicture.h"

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

// ---- encoding ----

// A photograph-like scene: sky, a sun, hills, textured ground, sensor noise.
std::vector<uint16_t> kq_bench_scene(int shiftx, int shifty)
{
    std::vector<uint16_t> p(kq_bench_pixels);
    std::mt19937 rng(9);
    for (int y = 0; y < kq_bench_sizey; y++)
        for (int x = 0; x < kq_bench_sizex; x++) {
            const int sx = x + shiftx, sy = y + shifty;
            int r, g, b;
            const int hill = kq_bench_sizey / 2 + static_cast<int>(30.0 * std::sin(sx * 0.02)) +
                             static_cast<int>(8.0 * std::sin(sx * 0.11));
            const int dx = sx - kq_bench_sizex * 3 / 4, dy = sy - kq_bench_sizey / 5;
            if (dx * dx + dy * dy < 1600) {
                r = 250, g = 230, b = 120;
            } else if (sy < hill) {
                r = 90 + sy / 4, g = 140 + sy / 6, b = 230 - sy / 5;
            } else {
                r = 60 + (sx * 7 + sy * 3) % 40, g = 120 + ((sx / 3) ^ (sy / 2)) % 50, b = 40 + sy % 17;
            }
            const int n = static_cast<int>(rng() % 5) - 2;
            r = std::clamp(r + n, 0, 255), g = std::clamp(g + n, 0, 255), b = std::clamp(b + n, 0, 255);
            p[static_cast<size_t>(y) * kq_bench_sizex + static_cast<size_t>(x)] =
                static_cast<uint16_t>((r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3);
        }
    return p;
}

// The frame coded against the previous one of a pan; counters: the stream
// size and the share of copy windows the mean pre-test turned away.
void BM_CrunchPack8(benchmark::State &state)
{
    const std::vector<uint16_t> previous = kq_bench_scene(0, 0);
    const std::vector<uint16_t> current = kq_bench_scene(3, 1);
    const int raw = static_cast<int>(2 * kq_bench_pixels);
    bytes out(static_cast<size_t>(kq_crunch_getsize(raw)));
    int length = 0;
    for (auto _ : state) {
        length = raw;
        kq_crunch_pack8(current.data(), previous.data(), out.data(), kq_bench_sizex, kq_bench_sizey, &length,
                        static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(out.data());
    }
    const kq_tcrunchsearchcount n = kq_crunch_getsearchcount();
    state.counters["stream"] = length;
    state.counters["rejected"] = n.windows > 0 ? static_cast<double>(n.rejected) / static_cast<double>(n.windows) : 0;
    state.counters["windows"] = static_cast<double>(n.windows);
}

// The peer: libjpeg at quality 90 on the same frame widened to RGB888.
void BM_JpegEncode90(benchmark::State &state)
{
    const std::vector<uint16_t> current = kq_bench_scene(3, 1);
    std::vector<uint8_t> rgb(3 * kq_bench_pixels);
    for (size_t i = 0; i < kq_bench_pixels; i++) {
        rgb[3 * i] = static_cast<uint8_t>((current[i] >> 8) & 0xF8);
        rgb[3 * i + 1] = static_cast<uint8_t>((current[i] >> 3) & 0xFC);
        rgb[3 * i + 2] = static_cast<uint8_t>((current[i] << 3) & 0xF8);
    }
    unsigned long size = 0;
    for (auto _ : state) {
        jpeg_compress_struct c{};
        jpeg_error_mgr err{};
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        unsigned char *mem = nullptr;
        size = 0;
        jpeg_mem_dest(&c, &mem, &size);
        c.image_width = kq_bench_sizex;
        c.image_height = kq_bench_sizey;
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, 90, TRUE);
        jpeg_start_compress(&c, TRUE);
        while (c.next_scanline < c.image_height) {
            JSAMPROW row = rgb.data() + static_cast<size_t>(c.next_scanline) * 3 * kq_bench_sizex;
            jpeg_write_scanlines(&c, &row, 1);
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        benchmark::DoNotOptimize(mem);
        std::free(mem);
    }
    state.counters["stream"] = static_cast<double>(size);
}

// The frame in the level's format: level 8 as it is, levels 10 and 12
// opaque or with a disc of opaque pixels (level 12 a ramp of alpha inside
// it) on a transparent rest.
std::vector<uint16_t> kq_bench_withalpha(const std::vector<uint16_t> &p, int level, bool disc)
{
    if (level == 8)
        return p;
    std::vector<uint16_t> out(p.size());
    for (int y = 0; y < kq_bench_sizey; y++)
        for (int x = 0; x < kq_bench_sizex; x++) {
            const size_t i = static_cast<size_t>(y) * kq_bench_sizex + static_cast<size_t>(x);
            const int r = (p[i] >> 8) & 0xF8, g = (p[i] >> 3) & 0xFC, b = (p[i] << 3) & 0xF8;
            const int dx = x - kq_bench_sizex / 2, dy = y - kq_bench_sizey / 2;
            int a = 255;
            if (disc)
                a = dx * dx + dy * dy < 200 * 200 ? (level == 10 ? 255 : 64 + x * 191 / kq_bench_sizex) : 0;
            out[i] = level == 10 ? static_cast<uint16_t>((a & 0x80) << 8 | (r & 0xF8) << 7 | (g & 0xF8) << 2 | b >> 3)
                                 : static_cast<uint16_t>((a & 0xF0) << 8 | (r & 0xF0) << 4 | (g & 0xF0) | b >> 4);
        }
    return out;
}

// Levels 8, 10 and 12 on the same panning frame at quantization 4; the
// second argument 1 cuts the alpha disc.
void BM_CrunchPackLevel(benchmark::State &state)
{
    const int level = static_cast<int>(state.range(0));
    const bool disc = state.range(1) != 0;
    const std::vector<uint16_t> previous = kq_bench_withalpha(kq_bench_scene(0, 0), level, disc);
    const std::vector<uint16_t> current = kq_bench_withalpha(kq_bench_scene(3, 1), level, disc);
    const int raw = static_cast<int>(2 * kq_bench_pixels);
    bytes out(static_cast<size_t>(kq_crunch_getsize(raw)));
    int length = 0;
    for (auto _ : state) {
        length = raw;
        kq_crunch_packvideo(current.data(), previous.data(), out.data(), kq_bench_sizex, kq_bench_sizey, &length, 4,
                            level, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["stream"] = length;
}

// Level 9 of the first frame of a still (reference of zeros, quantization
// 8 as for bitmaps), and its peer: deflate level 9 of the raw frame.
void BM_CrunchPack9(benchmark::State &state)
{
    const std::vector<uint16_t> current = kq_bench_scene(3, 1);
    const std::vector<uint16_t> zero(kq_bench_pixels, 0);
    const int raw = static_cast<int>(2 * kq_bench_pixels);
    bytes out(static_cast<size_t>(kq_crunch_getsize(raw)));
    int length = 0;
    for (auto _ : state) {
        length = raw;
        kq_crunch_pack9(current.data(), zero.data(), out.data(), kq_bench_sizex, kq_bench_sizey, &length, 8);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["stream"] = length;
}

void BM_ZlibDeflate9(benchmark::State &state)
{
    const std::vector<uint16_t> current = kq_bench_scene(3, 1);
    const uLong raw = static_cast<uLong>(2 * kq_bench_pixels);
    bytes out(compressBound(raw));
    uLongf length = 0;
    for (auto _ : state) {
        length = static_cast<uLongf>(out.size());
        compress2(out.data(), &length, reinterpret_cast<const Bytef *>(current.data()), raw, 9);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["stream"] = static_cast<double>(length);
}

} // namespace

BENCHMARK(BM_CrunchPack8)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_JpegEncode90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrunchUnpack8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameMemcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrunchUnpack8Sorted)
    ->Arg(kq_bench_sizex / 8)
    ->Arg(static_cast<int>(kq_bench_pixels / 64))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrunchUnpack8Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrunchUnpack8Kind)->DenseRange(0, std::size(kq_bench_kinds) - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrunchPackLevel)
    ->Args({8, 0})
    ->Args({10, 0})
    ->Args({12, 0})
    ->Args({10, 1})
    ->Args({12, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CrunchPack9)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ZlibDeflate9)->Unit(benchmark::kMillisecond);
