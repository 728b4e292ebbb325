// GIF LZW coding of two generated 512 x 512 8-bit pictures (smooth bands
// with light noise; full noise, which fills the string table and clears it
// again and again): the engine's coder against giflib's, in MB/s of
// pixels. Encoding writes a whole file into memory (ours into a memory
// file); decoding takes ours from the LZW data straight into the picture,
// giflib's from the whole file in memory. Both decoders read the same
// files, written by our encoder; the counter "bytes" is the file's size.
#include <benchmark/benchmark.h>

#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "kq_bitmap.h"
#include "kq_file.h"
#include "kq_lowmem.h"
#include "kq_sys.h"

namespace {

constexpr int side = 512;
constexpr int64_t pixels = int64_t{side} * side;
// The sum is 791. It holds because the palette has 256 entries of three bytes, and it needs the
// image descriptor to follow the table directly; any block written in between would shift the
// offset.
constexpr int lzwstart = 13 + 768 + 10; // header, table, descriptor: then the code size byte

// Runs at the head of each benchmark, but the library may enter a benchmark function several
// times, so the static flag keeps the memory pool from being initialised again.
void setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    kq_sys_setdebugmode(0);
    kq_lowmem_init(64u << 20);
}

kq_tbitmap *picture(int kind)
{
    kq_tbitmap *b = kq_bitmap_create("bench", side, side, 8);
    // The fixed seed gives both coders identical pixels on each run.
    uint32_t seed = 7;
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            seed = seed * 1103515245u + 12345u;
            const int noise = static_cast<int>((seed >> 16) % 3);
            // Bands step by 4 and the noise adds 0 to 2, so neighbouring bands never share a
            // value: at x = 40, y = 70 the base is (2 + 2) * 4 = 16 and the pixel is 16 to 18. The
            // largest result is (31 + 15) * 4 + 2 = 186, which fits the byte.
            b->picture[y * side + x] = static_cast<uint8_t>(kind == 0 ? (x / 16 + y / 32) * 4 + noise : seed >> 24);
        }
    for (int i = 0; i < 256; i++)
        kq_bitmap_setpalette(b, i, 255, i, 255 - i, (i * 5) & 255);
    return b;
}

std::vector<uint8_t> encodeours(kq_tbitmap *b)
{
    // The memory file must exist under this name before the save, which finds it by the same name.
    kq_filememory_directcreate("bench.gif");
    kq_bitmap_savegif(b, "bench.gif");
    void *data = nullptr;
    int n = 0;
    kq_filememory_getbuffer("bench.gif", &data, &n);
    // The bytes are copied out before the memory file is uninstalled, so the result does not
    // depend on its buffer.
    std::vector<uint8_t> out(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + n);
    kq_filememory_uninstall("bench.gif");
    return out;
}

// Output callback of giflib: UserData is the vector given to EGifOpen, and returning n reports a
// full write, as a smaller count would count as an error.
int writememory(GifFileType *g, const GifByteType *data, int n)
{
    auto *out = static_cast<std::vector<uint8_t> *>(g->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}

std::vector<uint8_t> encodegiflib(kq_tbitmap *b)
{
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType *g = EGifOpen(&out, writememory, &error);
    GifColorType colours[256];
    for (int i = 0; i < 256; i++) {
        // Palette entries take four bytes with alpha first, so the colour starts at e[1].
        const uint8_t *e = b->palette + 4 * i;
        colours[i] = GifColorType{e[1], e[2], e[3]};
    }
    ColorMapObject *map = GifMakeMapObject(256, colours);
    EGifPutScreenDesc(g, side, side, 8, 0, map);
    // A null map makes the image use the screen's table, and without interlacing the rows go in
    // from top to bottom.
    EGifPutImageDesc(g, 0, 0, side, side, false, nullptr);
    for (int y = 0; y < side; y++)
        EGifPutLine(g, b->picture + y * side, side);
    // Closing writes the trailer and releases g, so the vector is a complete file only after this
    // call.
    EGifCloseFile(g, &error);
    GifFreeMapObject(map);
    return out;
}

struct reader {
    const std::vector<uint8_t> *data;
    size_t at;
};

int readmemory(GifFileType *g, GifByteType *buffer, int n)
{
    auto *r = static_cast<reader *>(g->UserData);
    size_t left = r->data->size() - r->at;
    // The last read may be short: with 5 bytes left and 8 asked for, 5 are copied, and the next
    // call returns 0.
    size_t k = static_cast<size_t>(n) < left ? static_cast<size_t>(n) : left;
    std::memcpy(buffer, r->data->data() + r->at, k);
    r->at += k;
    return static_cast<int>(k);
}

void finish(benchmark::State &state, size_t bytes)
{
    // The rate counts uncompressed pixels, 262144 bytes per iteration, so it stays comparable
    // whatever the file size.
    state.SetBytesProcessed(state.iterations() * pixels);
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_encode_kq(benchmark::State &state)
{
    setup();
    kq_tbitmap *b = picture(static_cast<int>(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<uint8_t> f = encodeours(b);
        bytes = f.size();
        benchmark::DoNotOptimize(f.data());
    }
    finish(state, bytes);
    kq_bitmap_free(b);
}

void BM_encode_giflib(benchmark::State &state)
{
    setup();
    kq_tbitmap *b = picture(static_cast<int>(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<uint8_t> f = encodegiflib(b);
        bytes = f.size();
        benchmark::DoNotOptimize(f.data());
    }
    finish(state, bytes);
    kq_bitmap_free(b);
}

void BM_decode_kq(benchmark::State &state)
{
    setup();
    kq_tbitmap *b = picture(static_cast<int>(state.range(0)));
    std::vector<uint8_t> f = encodeours(b);
    std::vector<uint8_t> out(static_cast<size_t>(pixels));
    for (auto _ : state) {
        // Both pointers are passed by address, so they are set again from the buffers' starts on
        // each pass.
        const uint8_t *src = f.data() + lzwstart;
        uint8_t *dst = out.data();
        kq_bitmap_gifdecrunch(&src, f.data() + f.size(), &dst, side, side, 0);
        benchmark::DoNotOptimize(out.data());
    }
    // Checked after the loop, outside the timing, on the output of the last pass.
    if (std::memcmp(out.data(), b->picture, out.size()) != 0)
        state.SkipWithError("decoded pixels differ");
    finish(state, f.size());
    kq_bitmap_free(b);
}

void BM_decode_giflib(benchmark::State &state)
{
    setup();
    kq_tbitmap *b = picture(static_cast<int>(state.range(0)));
    std::vector<uint8_t> f = encodeours(b);
    bool same = true;
    for (auto _ : state) {
        // A new reader starts at offset 0, since the previous pass has moved its own through the
        // file.
        reader r = {&f, 0};
        int error = 0;
        GifFileType *g = DGifOpen(&r, readmemory, &error);
        DGifSlurp(g);
        // The raster belongs to g, so it is compared before the close frees it; the count test
        // guards the access to image 0.
        same = g->ImageCount > 0 && std::memcmp(g->SavedImages[0].RasterBits, b->picture, pixels) == 0;
        DGifCloseFile(g, &error);
    }
    if (!same)
        state.SkipWithError("decoded pixels differ");
    finish(state, f.size());
    kq_bitmap_free(b);
}

} // namespace

// Argument: 0 smooth bands, 1 noise.
BENCHMARK(BM_encode_kq)->Arg(0)->Arg(1);
BENCHMARK(BM_encode_giflib)->Arg(0)->Arg(1);
BENCHMARK(BM_decode_kq)->Arg(0)->Arg(1);
BENCHMARK(BM_decode_giflib)->Arg(0)->Arg(1);
