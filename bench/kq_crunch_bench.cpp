// Crunch levels 3, 5 and 6 against zlib deflate levels 1, 6 and 9 on one
// mixed corpus: script-like text, chunk-file records and RGB565 pictures.
// Each run reports the ratio (packed / original) and the input MB/s.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "kq_crunch.h"

namespace {

using bytes = std::vector<uint8_t>;

// Appends whole random words until n bytes are reached or passed, then cuts the tail, so out grows
// by exactly n.
void puttext(bytes &out, size_t n)
{
    static const char *words[] = {"function ", "kq_file_open", "(name, ", "handle", ", 1);\n", "if ",
                                  "return ", "0;\n", "int ", "count ", "= ", "kq_str_copy", "texture",
                                  "// load the level\n", "while ", "{\n", "}\n", "    "};
    // A fixed seed gives the same words on every run. It also restarts on each call, as in the two
    // other generators, so the four parts of the corpus are byte for byte equal, 256 KiB apart.
    std::mt19937 rng(1);
    size_t end = out.size() + n;
    while (out.size() < end) {
        const char *w = words[rng() % (sizeof(words) / sizeof(words[0]))];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    out.resize(end);
}

// Shifting puts the low byte first whatever the host's byte order: 0x30 goes out as 30 00 00 00.
void putle32(bytes &out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Nested tagged records with little-endian sizes, floats and names.
void putchunks(bytes &out, size_t n)
{
    std::mt19937 rng(2);
    static const char *tags[] = {"OBJ3", "MESH", "VERT", "FACE", "NAME", "MATE", "PACK"};
    size_t end = out.size() + n;
    while (out.size() < end) {
        const char *tag = tags[rng() % 7];
        out.insert(out.end(), tag, tag + 4);
        // 4 to 43 triples of floats, so the size field runs from 48 to 516. It counts the floats
        // only, not the 8 bytes of tag and size.
        int count = 4 + static_cast<int>(rng() % 40);
        putle32(out, static_cast<uint32_t>(count * 12));
        for (int i = 0; i < count; i++) {
            float f[3] = {static_cast<float>(rng() % 100) * 0.25f, 1.0f, static_cast<float>(i)};
            for (float x : f) {
                uint32_t w;
                // Copying the bits avoids an aliasing violation; 1.0f is 0x3F800000 and is stored
                // as 00 00 80 3F.
                std::memcpy(&w, &x, 4);
                putle32(out, w);
            }
        }
    }
    // Cuts the last record short, so its size field can exceed the bytes that follow it.
    out.resize(end);
}

// Smooth gradients with a little noise, as 16-bit words.
void putpicture(bytes &out, size_t n)
{
    std::mt19937 rng(3);
    size_t end = out.size() + n;
    for (int i = 0; out.size() < end; i++) {
        // Rows of 256 pixels: the 64 KiB that the corpus asks for make 128 rows of two-byte
        // pixels.
        int x = i % 256, y = i / 256;
        // Red steps every 8 pixels across, green every 4 along x + y, wrapping to 0 at 256, and
        // blue every 8 rows. The random bit moves blue by at most one step.
        int r = (x >> 3) & 31, g = ((x + y) >> 2) & 63, b = ((y >> 3) + static_cast<int>(rng() % 2)) & 31;
        uint16_t px = static_cast<uint16_t>(r << 11 | g << 5 | b);
        out.push_back(static_cast<uint8_t>(px));
        out.push_back(static_cast<uint8_t>(px >> 8));
    }
    out.resize(end);
}

// Built on the first call and then shared by all the benchmarks: 4 x (96 + 96 + 64) KiB =
// 1,048,576 bytes.
const bytes &corpus()
{
    static bytes c = [] {
        bytes out;
        for (int part = 0; part < 4; part++) {
            puttext(out, 96 * 1024);
            putchunks(out, 96 * 1024);
            putpicture(out, 64 * 1024);
        }
        return out;
    }();
    return c;
}

// Speed is counted in original bytes for packing and unpacking alike, so the two can be compared.
// A ratio below 1 means the data shrank.
void report(benchmark::State &state, size_t packed)
{
    const bytes &c = corpus();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.size()));
    state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(c.size());
}

void BM_CrunchPack(benchmark::State &state)
{
    bytes src = corpus();
    int n = static_cast<int>(src.size());
    bytes dst(static_cast<size_t>(kq_crunch_getsize(n)));
    int size = 0;
    for (auto _ : state) {
        // Holds the input length going in and the packed length coming out, so it must be set
        // again before every pass.
        size = n;
        kq_crunch_pack(src.data(), nullptr, dst.data(), 0, &size, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(dst.data());
    }
    report(state, static_cast<size_t>(size));
}

void BM_CrunchUnpack(benchmark::State &state)
{
    bytes src = corpus();
    int n = static_cast<int>(src.size());
    int level = static_cast<int>(state.range(0));
    bytes packed(static_cast<size_t>(kq_crunch_getsize(n)));
    int size = n;
    // Packed once ahead of the loop, so only unpacking is timed.
    kq_crunch_pack(src.data(), nullptr, packed.data(), 0, &size, level);
    bytes out(src.size());
    for (auto _ : state) {
        // The call takes both pointers by address, so each pass starts from new ones.
        uint8_t *s = packed.data(), *d = out.data();
        kq_crunch_unpackbounded(&s, packed.data() + size, &d, n, level);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, static_cast<size_t>(size));
}

void BM_ZlibDeflate(benchmark::State &state)
{
    const bytes &src = corpus();
    bytes dst(compressBound(static_cast<uLong>(src.size())));
    uLongf size = 0;
    for (auto _ : state) {
        // compress2 reads this as the room in dst and overwrites it with the packed length.
        // Without the reset, the second pass would be offered only the first result's size.
        size = static_cast<uLongf>(dst.size());
        compress2(dst.data(), &size, src.data(), static_cast<uLong>(src.size()), static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(dst.data());
    }
    report(state, size);
}

void BM_ZlibInflate(benchmark::State &state)
{
    const bytes &src = corpus();
    bytes packed(compressBound(static_cast<uLong>(src.size())));
    uLongf size = static_cast<uLongf>(packed.size());
    compress2(packed.data(), &size, src.data(), static_cast<uLong>(src.size()), static_cast<int>(state.range(0)));
    bytes out(src.size());
    for (auto _ : state) {
        // Also in and out: the room in the output before the call, the unpacked length after it.
        uLongf outsize = static_cast<uLongf>(out.size());
        uncompress(out.data(), &outsize, packed.data(), size);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, size);
}

} // namespace

BENCHMARK(BM_CrunchPack)->Arg(3)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDeflate)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrunchUnpack)->Arg(3)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);
