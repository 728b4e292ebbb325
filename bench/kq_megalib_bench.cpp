// PNG and JPEG of a 2048 x 2048 RGB picture: load and save through the
// file layer's callbacks against libpng's and libjpeg's own stdio paths
// with the same settings, on the same disk files.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "kq_bitmap.h"
#include "kq_file.h"
#include "kq_lowmem.h"
#include "kq_megalib.h"
#include "kq_sys.h"

namespace {

// Saves and loads one computed picture in both formats, once through the kq_megalib functions and
// once by driving the two libraries directly on a FILE. The first group needs an engine object,
// which sets up the heap and the file cache and holds the picture as a bitmap; the second works on
// plain vectors of the same pixels. The load rows write their own input file before the timed
// loop, so they do not depend on a save row having run. Rates count the uncompressed picture, not
// the file size.
constexpr int side = 2048;
// Widened before multiplying; one picture is 12582912 bytes.
constexpr int64_t picturebytes = int64_t(side) * side * 3;

std::string benchpath(const char *name)
{
    // TMPDIR is used if it is set and not empty, otherwise /tmp.
    const char *tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp") + "/" + name;
}

// Smooth gradients with some texture, as a photograph or a painted texture.
std::vector<uint8_t> pixels()
{
    std::vector<uint8_t> p(static_cast<size_t>(picturebytes));
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            uint8_t *q = &p[(static_cast<size_t>(y) * side + x) * 3];
            // The noise term is 0 to 15, and the sum wraps in the cast when it passes 255: at x =
            // y = 2047 it is 255 + 15 = 270, stored as 14.
            q[0] = static_cast<uint8_t>(x / 8 + ((x * y) >> 12 & 15));
            q[1] = static_cast<uint8_t>(y / 8 + ((x ^ y) & 7));
            q[2] = static_cast<uint8_t>((x + y) / 16);
        }
    return p;
}

struct engine {
    kq_tbitmap *bitmap = nullptr;
    engine()
    {
        kq_sys_setdebugmode(0);
        // The heap comes up before the bitmap is created, and the destructor frees the bitmap
        // before it resets the heap.
        kq_lowmem_init(64u << 20);
        kq_file_setcachesize(kq_file_startupcachesize);
        bitmap = kq_bitmap_create("bench", side, side, 24);
        std::vector<uint8_t> p = pixels();
        // One straight copy, which relies on the bitmap's rows following each other without
        // padding, 6144 bytes each.
        std::copy(p.begin(), p.end(), bitmap->picture);
    }
    ~engine()
    {
        kq_bitmap_free(bitmap);
        kq_file_setcachesize(0);
        kq_lowmem_reset();
    }
};

void finish(benchmark::State &state)
{
    state.SetBytesProcessed(state.iterations() * picturebytes);
}

// ---- through the file layer ----

void BM_MegalibPngSave(benchmark::State &state)
{
    engine e;
    const std::string path = benchpath("kq_megalib_bench.png");
    for (auto _ : state)
        benchmark::DoNotOptimize(kq_megalib_pngsavebitmap(e.bitmap, path.c_str()));
    finish(state);
}

void BM_MegalibPngLoad(benchmark::State &state)
{
    engine e;
    const std::string path = benchpath("kq_megalib_bench.png");
    // Written outside the timing, so the loop measures loading alone.
    kq_megalib_pngsavebitmap(e.bitmap, path.c_str());
    for (auto _ : state) {
        kq_tbitmap *b = kq_megalib_pngloadbitmap(path.c_str());
        benchmark::DoNotOptimize(b);
        // Each load returns a new bitmap that the caller has to free. Without this the heap would
        // gain a picture per iteration.
        kq_bitmap_free(b);
    }
    finish(state);
}

void BM_MegalibJpegSave(benchmark::State &state)
{
    engine e;
    const std::string path = benchpath("kq_megalib_bench.jpg");
    for (auto _ : state)
        benchmark::DoNotOptimize(kq_megalib_jpegsavebitmap(e.bitmap, path.c_str()));
    finish(state);
}

void BM_MegalibJpegLoad(benchmark::State &state)
{
    engine e;
    const std::string path = benchpath("kq_megalib_bench.jpg");
    kq_megalib_jpegsavebitmap(e.bitmap, path.c_str());
    for (auto _ : state) {
        kq_tbitmap *b = kq_megalib_jpegloadbitmap(path.c_str());
        benchmark::DoNotOptimize(b);
        kq_bitmap_free(b);
    }
    finish(state);
}

// ---- the libraries' own stdio paths ----

void stdiopngsave(const std::string &path, const std::vector<uint8_t> &p)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here with a non-zero value. The block is then
    // skipped and the structures and the file are still released.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        // Eight bits per channel, RGB, not interlaced. No compression level is set, so libpng's
        // default applies.
        png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // Matters for depths below 8 bits and so changes nothing for this picture.
        png_set_packing(png);
        // Rows are passed one at a time, straight from the vector: row 1 starts at byte 6144.
        for (int y = 0; y < side; y++)
            png_write_row(png, &p[static_cast<size_t>(y) * side * 3]);
        png_write_end(png, info);
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

void BM_LibpngStdioSave(benchmark::State &state)
{
    const std::vector<uint8_t> p = pixels();
    const std::string path = benchpath("kq_megalib_bench_stdio.png");
    for (auto _ : state)
        stdiopngsave(path, p);
    finish(state);
}

void BM_LibpngStdioLoad(benchmark::State &state)
{
    const std::vector<uint8_t> source = pixels();
    const std::string path = benchpath("kq_megalib_bench_stdio.png");
    stdiopngsave(path, source);
    std::vector<uint8_t> p(static_cast<size_t>(picturebytes));
    // The row pointers lead into p, so libpng decodes straight into one buffer, which is set up
    // once and reused by all iterations.
    std::vector<png_bytep> rows(side);
    for (int y = 0; y < side; y++)
        rows[y] = &p[static_cast<size_t>(y) * side * 3];
    for (auto _ : state) {
        FILE *f = std::fopen(path.c_str(), "rb");
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png)) == 0) {
            png_init_io(png, f);
            png_read_info(png, info);
            // Expands palettes, low-depth greys and transparency. A plain 8-bit RGB file has none
            // of these and passes unchanged.
            png_set_expand(png);
            // Has to follow the transformation request and precede the read, since it fixes the
            // row layout that the read will use.
            png_read_update_info(png, info);
            png_read_image(png, rows.data());
            png_read_end(png, nullptr);
        }
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        benchmark::DoNotOptimize(p.data());
    }
    finish(state);
}

void stdiojpegsave(const std::string &path, const std::vector<uint8_t> &p)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The error handler is installed before the compressor is created, because creation can
    // already report errors. The standard handler ends the process on a fatal one.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = side;
    c.image_height = side;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. They also choose a
    // quality of their own, so 90 is set after them.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    // The library advances next_scanline itself as it takes rows, which is what ends the loop. The
    // cast is needed because its row type is not const; the pixels are only read.
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&p[static_cast<size_t>(c.next_scanline) * side * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    // Writes out what is still buffered, so it has to come before the file is closed.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

void BM_LibjpegStdioSave(benchmark::State &state)
{
    const std::vector<uint8_t> p = pixels();
    const std::string path = benchpath("kq_megalib_bench_stdio.jpg");
    for (auto _ : state)
        stdiojpegsave(path, p);
    finish(state);
}

void BM_LibjpegStdioLoad(benchmark::State &state)
{
    const std::vector<uint8_t> source = pixels();
    const std::string path = benchpath("kq_megalib_bench_stdio.jpg");
    stdiojpegsave(path, source);
    std::vector<uint8_t> p(static_cast<size_t>(picturebytes));
    for (auto _ : state) {
        FILE *f = std::fopen(path.c_str(), "rb");
        jpeg_decompress_struct d{};
        jpeg_error_mgr err{};
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_stdio_src(&d, f);
        jpeg_read_header(&d, TRUE);
        // A colour JPEG is decoded to RGB by default, three bytes per pixel, which is what the row
        // offsets below count on.
        jpeg_start_decompress(&d);
        // output_scanline moves on with each row delivered, so it serves as both the loop counter
        // and the index of the target row: row 2 goes to byte 12288.
        while (d.output_scanline < d.output_height) {
            JSAMPROW row = &p[static_cast<size_t>(d.output_scanline) * side * 3];
            jpeg_read_scanlines(&d, &row, 1);
        }
        // Called after the last row has been read, as the library requires for a normal finish.
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        std::fclose(f);
        benchmark::DoNotOptimize(p.data());
    }
    finish(state);
}

} // namespace

// Each file layer row is followed by its stdio counterpart, so the pairs can be read off side by
// side.
BENCHMARK(BM_MegalibPngSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngStdioSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MegalibPngLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngStdioLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MegalibJpegSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegStdioSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MegalibJpegLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegStdioLoad)->Unit(benchmark::kMillisecond);
