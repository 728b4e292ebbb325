// The texture cache's 512 x 512 16-bit variant of an opaque picture: read
// from its .txc file, copied from the memory table, generated from the
// picture (convert, dither), and, as the peer, libpng decoding the same
// variant stored as a PNG.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <png.h>

#include "kq_bitmap.h"
#include "kq_file.h"
#include "kq_lowmem.h"
#include "kq_material3d.h"
#include "kq_scratchbuffer.h"
#include "kq_sys.h"

namespace {

// Times four ways to obtain the same 512 x 512 picture, starting from a 24-bit pattern computed in
// memory. An engine object brings up the heap, scratch buffer and file cache, makes the picture
// and its .txc file, and undoes this when the benchmark ends. The file and memory rows make the
// same kq_material3d_getcachedtexture call and differ in the memory switch and one untimed call.
// finish gives all four rows the same byte count per pass, so their rates compare directly.
constexpr int side = 512;
constexpr int type16 = kq_material3d_texturetype16bit;
constexpr int64_t variantbytes = int64_t(side) * side * 2;

std::string benchdir()
{
    // An unset and an empty TMPDIR both fall back to /tmp.
    const char *tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp");
}

struct engine {
    kq_tbitmap *bitmap = nullptr;
    kq_tmaterial3d material{};
    std::string file;
    engine()
    {
        kq_sys_setdebugmode(0);
        kq_lowmem_init(256u << 20);
        kq_scratchbuffer_install();
        kq_file_setcachesize(kq_file_startupcachesize);
        bitmap = kq_bitmap_create("kq_material3d_bench", side, side, 24);
        for (int y = 0; y < side; y++)
            for (int x = 0; x < side; x++) {
                uint8_t *q = bitmap->picture + (static_cast<size_t>(y) * side + x) * 3;
                // Gradients with a little noise. The sum may pass 255 and wraps in the cast: at x
                // = y = 511 it is 255 + 15 = 270, stored as 14.
                q[0] = static_cast<uint8_t>(x / 2 + ((x * y) >> 10 & 15));
                q[1] = static_cast<uint8_t>(y / 2 + ((x ^ y) & 7));
                q[2] = static_cast<uint8_t>((x + y) / 4);
            }
        material.bitmap = bitmap;
        // Directory and masks are set before the file is generated, and type16 alone gets a
        // non-zero mask. The file lies in that directory under the bitmap's own name.
        kq_material3d_setcachedtexturedirectory(benchdir().c_str());
        for (int t = 0; t < kq_material3d_nbstoredtype; t++)
            kq_material3d_setcachedtexturedirectorymask(t, t == type16 ? 1 : 0);
        kq_material3d_setcachedtexturedirectorymipmap(0);
        file = benchdir() + "/kq_material3d_bench.txc";
        kq_material3d_generatetxc(bitmap, file.c_str());
    }
    ~engine()
    {
        // Roughly the constructor's order backwards: the bitmap is freed before the scratch buffer
        // goes and the heap is reset.
        kq_material3d_setcachedtexturememory(0);
        kq_material3d_setcachedtexturedirectory("");
        kq_bitmap_free(bitmap);
        kq_file_setcachesize(0);
        kq_scratchbuffer_uninstall();
        kq_lowmem_reset();
    }
};

void finish(benchmark::State &state) { state.SetBytesProcessed(state.iterations() * variantbytes); }

void BM_Material3dTxcFile(benchmark::State &state)
{
    engine e;
    for (auto _ : state) {
        kq_tbitmap *v = kq_material3d_getcachedtexture(&e.material, type16, side);
        benchmark::DoNotOptimize(v);
        // The caller owns the returned bitmap, so its release is part of the timed pass.
        kq_bitmap_free(v);
    }
    finish(state);
}

void BM_Material3dTxcMemory(benchmark::State &state)
{
    engine e;
    kq_material3d_setcachedtexturememory(1);
    // This untimed call comes after the memory table is switched on, so the loop does not pay for
    // the first request.
    kq_bitmap_free(kq_material3d_getcachedtexture(&e.material, type16, side));
    for (auto _ : state) {
        kq_tbitmap *v = kq_material3d_getcachedtexture(&e.material, type16, side);
        benchmark::DoNotOptimize(v);
        kq_bitmap_free(v);
    }
    finish(state);
}

void BM_Material3dGenerate(benchmark::State &state)
{
    engine e;
    for (auto _ : state) {
        kq_tbitmap *v = kq_material3d_generatetexture(nullptr, e.bitmap, type16, side);
        benchmark::DoNotOptimize(v);
        kq_bitmap_free(v);
    }
    finish(state);
}

// The variant's colours as an RGB PNG in memory, decoded by libpng.
void BM_Material3dLibpngDecode(benchmark::State &state)
{
    std::vector<uint8_t> png;
    {
        // The engine lives in this block only, so it is gone before the timing starts; the PNG
        // bytes survive in the vector.
        engine e;
        kq_tbitmap *v = kq_material3d_generatetexture(nullptr, e.bitmap, type16, side);
        // Back to 24 bits, since PNG_FORMAT_RGB takes one byte per channel.
        kq_bitmap_convert(v, 24);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = side;
        image.height = side;
        image.format = PNG_FORMAT_RGB;
        png_alloc_size_t size = 0;
        // With a null buffer libpng just reports the size needed. The second call writes and sets
        // size to the bytes used, to which the vector is then trimmed.
        png_image_write_to_memory(&image, nullptr, &size, 0, v->picture, 0, nullptr);
        png.resize(size);
        png_image_write_to_memory(&image, png.data(), &size, 0, v->picture, 0, nullptr);
        png.resize(size);
        kq_bitmap_free(v);
    }
    std::vector<uint8_t> out(static_cast<size_t>(side) * side * 3);
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, png.data(), png.size());
        // Set between the two calls: begin fills in the file's own format, and finish converts to
        // the one found here.
        image.format = PNG_FORMAT_RGB;
        png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["png bytes"] = static_cast<double>(png.size());
    // A pass writes 786432 bytes of RGB but is counted as 524288, the size of the 16-bit variant,
    // as in the other rows.
    finish(state);
}

} // namespace

BENCHMARK(BM_Material3dTxcFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Material3dTxcMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Material3dGenerate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Material3dLibpngDecode)->Unit(benchmark::kMillisecond);
