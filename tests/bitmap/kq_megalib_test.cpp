/*
 * Tests the picture and zlib module by saving, loading, damaging and forging PNG, JPEG and packed
 * data, and by inspecting the callbacks it registers. All but the last test share a fixture that
 * installs the callbacks in a scratch directory and checks on leaving that the console stayed
 * empty and no exit was taken. Input comes from patterned bitmaps, from files made directly with
 * libpng and libjpeg, and from cut or flipped copies of saved files. The module is reached by
 * direct calls, through callback slots as a dispatcher would fill them, or through
 * kq_bitmap_saveall and kq_bitmap_loadall. The slots are shared between calls, so a pointer left
 * in one is seen by the next callback that reads it.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_file.h"
#include "kq_lowmem.h"
#include "kq_megalib.h"
#include "kq_megalib_bind.h"
#include "kq_mem.h"
#include "kq_plugin.h"
#include "kq_screen.h"
#include "kq_tolvenar.h"

namespace {

using bytes = std::string;

// Files in a fresh directory with the callback registry, the console and
// the fatal paths captured; the picture callbacks installed once.
class Megalib : public kq_scratchdirtest {
protected:
    // Must outlive the hooks built on it: TearDown still reads it after they are deleted.
    kq_ttestcapture capture;
    // A pointer rather than a plain member, because the hooks have to be set up after
    // kq_plugin_install and taken down before kq_plugin_uninstall, while members live from before
    // SetUp until after TearDown.
    kq_testhooks *hooks = nullptr;
    void SetUp() override
    {
        kq_scratchdirtest::SetUp();
        kq_plugin_install();
        // Goes in before the module's callbacks, so anything printed while they are installed is
        // already captured and fails the check in TearDown.
        hooks = new kq_testhooks(capture);
        kq_megalib_install();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse. The captured console and exit count are judged only after the
        // hooks and the registry are gone, so output from those two steps counts as well.
        delete hooks;
        kq_plugin_uninstall();
        EXPECT_TRUE(capture.console.empty());
        EXPECT_EQ(capture.exits, 0);
        kq_scratchdirtest::TearDown();
    }
};

// The slots as the picture dispatch sets them: the first callback of the
// name whose query answers the extension gets the call.
kq_tplugincallback *find(const char *name, const char *extension, int slot)
{
    // The walk writes the name of the entry it stands on here; entries with other names are
    // skipped without being run.
    char found[kq_plugin_namesize];
    kq_tpluginfunction function = nullptr;
    for (kq_tplugincallback *e = kq_plugin_callbackgetindexedfunction(0, found, &function); e != nullptr;
         e = kq_plugin_callbackgetnextfunction(e, found, &function)) {
        if (std::strcmp(found, name) != 0)
            continue;
        // Emptied again for each candidate, so that an answer left by the previous callback cannot
        // be taken for this one's.
        char buffer[kq_plugin_namesize] = "";
        // With slot 0 null a load callback has no file name and a save callback no bitmap, so
        // running it does nothing but answer the extension query.
        for (int i = 0; i < 3; i++)
            kq_plugin_callbacksetvoidparameter(i, nullptr);
        // The place of the extension buffer differs by kind: slot 1 for loading, slot 2 for
        // saving.
        kq_plugin_callbacksetvoidparameter(slot, buffer);
        kq_plugin_callbackrunvoidfunction(e);
        // On a match the slot still points at this local buffer. A caller that goes on to run the
        // callback has to overwrite the slot first, as both dispatch helpers do.
        if (std::strcmp(buffer, extension) == 0)
            return e;
    }
    return nullptr;
}

// Saves in two rounds: a query for the callback that answers the extension, then the same callback
// with bitmap in slot 0 and name in slot 1. A return of 0 counts as success.
void dispatchsave(kq_tbitmap *bitmap, const char *name, const char *extension)
{
    kq_tplugincallback *e = find("kq_bitmap_extensionsave", extension, 2);
    // A fatal assertion leaves only this helper; the calling test carries on and fails later, when
    // it reads the file.
    ASSERT_NE(e, nullptr);
    kq_plugin_callbacksetvoidparameter(0, bitmap);
    kq_plugin_callbacksetvoidparameter(1, const_cast<char *>(name));
    // Replaces the buffer pointer left behind by the query, which is no longer valid, so that the
    // callback does not write an extension through it.
    kq_plugin_callbacksetvoidparameter(2, nullptr);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(e), 0);
}

// Loads by the same two rounds, with the name in slot 0 and the extension in slot 1. Null means
// either that no callback answers the extension or that the load failed, so callers check the
// result before using it. The caller frees the bitmap.
kq_tbitmap *dispatchload(const char *name, const char *extension)
{
    kq_tplugincallback *e = find("kq_bitmap_extensionload", extension, 1);
    if (e == nullptr)
        return nullptr;
    kq_plugin_callbacksetvoidparameter(0, const_cast<char *>(name));
    kq_plugin_callbacksetvoidparameter(1, nullptr);
    return static_cast<kq_tbitmap *>(kq_plugin_callbackrunvoidfunction(e));
}

// Copies the raw picture bytes so that they can be compared after a call. Taken before and after a
// save, two equal copies show that the saver left its source alone.
bytes picture(const kq_tbitmap *b)
{
    return bytes(reinterpret_cast<const char *>(b->picture), static_cast<size_t>(b->size));
}

// A picture whose channels all differ from pixel to pixel; alpha 0..255
// for 32 bits (255 everywhere with opaque).
kq_tbitmap *pattern(int w, int h, int bits, bool opaque = false)
{
    kq_tbitmap *b = kq_bitmap_create("pattern", w, h, bits);
    // The values go in as alpha, red, green, blue. Pixel (2, 3) gets alpha 2 * 37 + 3 * 11 = 107,
    // red 8, green 12 and blue 2 * 3 + 7 = 13, so swapped channels or swapped axes show up in a
    // comparison.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            kq_bitmap_setpixel(b, x, y, opaque ? 255 : (x * 37 + y * 11) & 255, (x * 4) & 255, (y * 4) & 255,
                               (x * y + 7) & 255);
    return b;
}

// ---- fixtures written with the libraries themselves ----

void pngwrite(png_structp png, png_bytep data, size_t n)
{
    // The pointer is the string makepng handed to png_set_write_fn. libpng calls this many times
    // for one file, so the data is appended.
    auto *out = static_cast<bytes *>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char *>(data), n);
}

// Nothing is buffered, yet the function has to exist: given a null flush function, libpng falls
// back on its own, which treats the output pointer as a stdio file.
void pngflush(png_structp) {}

// One PNG form to generate and what the loader should make of it. The depth has to be 8 or 16,
// since makepng puts every sample in whole bytes and does not pack smaller ones.
struct pngfixture {
    const char *name;
    int type;
    int depth;
    int palettetrns; // number of tRNS entries for a palette picture
    int interlace;
    int bitsexpected; // 0: null
};

// w x h picture of the given form; the sample of (x, y, channel) is
// (x * 16 + y * 3 + channel * 50) & 255 (palette pictures: index x + y).
bytes makepng(const pngfixture &f, int w, int h)
{
    // Declared ahead of setjmp because the error branch returns it, with whatever had been written
    // by then.
    bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // An error in a later libpng call jumps back to this point. The test is marked as failed and
    // the write structures are released, instead of the process being aborted.
    if (setjmp(png_jmpbuf(png)) != 0) {
        ADD_FAILURE() << "libpng failed making " << f.name;
        png_destroy_write_struct(&png, &info);
        return out;
    }
    png_set_write_fn(png, &out, pngwrite, pngflush);
    png_set_IHDR(png, info, w, h, f.depth, f.type, f.interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (f.type == PNG_COLOR_TYPE_PALETTE) {
        png_color entries[256];
        png_byte alpha[256];
        // Entry 100 becomes red 100, green 155, blue 300 & 255 = 44 and alpha 500 & 255 = 244.
        // PngFixturesLoadByForm works out its expected pixels with the same formulas, so a change
        // here has to be made there too.
        for (int i = 0; i < 256; i++) {
            entries[i] = png_color{static_cast<png_byte>(i), static_cast<png_byte>(255 - i),
                                   static_cast<png_byte>(i * 3)};
            alpha[i] = static_cast<png_byte>(i * 5);
        }
        png_set_PLTE(png, info, entries, 256);
        // Without this chunk the palette is wholly opaque, and the loader is expected to give 24
        // bits instead of 32.
        if (f.palettetrns > 0)
            png_set_tRNS(png, info, alpha, f.palettetrns, nullptr);
    }
    png_write_info(png, info);
    // libpng derives the count from the header set above: 1 for palette and grey, 2 for grey with
    // alpha, 3 for RGB and 4 for RGBA.
    int channels = png_get_channels(png, info);
    int samplebytes = f.depth == 16 ? 2 : 1;
    std::vector<png_byte> row(static_cast<size_t>(w) * channels * samplebytes);
    // Has to be asked before the first row. It gives 7 for Adam7 and 1 otherwise; in every pass
    // the full rows are handed over again and libpng picks the pixels that belong to it.
    int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; pass++)
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++)
                for (int c = 0; c < channels; c++) {
                    // For x = 3, y = 2, channel 1 the sample is 48 + 6 + 50 = 104; in a palette
                    // picture the same pixel has index 5.
                    int v = f.type == PNG_COLOR_TYPE_PALETTE ? (x + y) & 255 : (x * 16 + y * 3 + c * 50) & 255;
                    size_t at = (static_cast<size_t>(x) * channels + c) * samplebytes;
                    row[at] = static_cast<png_byte>(v);
                    // A 16-bit sample repeats the byte, 104 becoming 0x6868, so the order of the
                    // two bytes makes no difference.
                    if (samplebytes == 2)
                        row[at + 1] = static_cast<png_byte>(v);
                }
            png_write_row(png, row.data());
        }
    // Writes the closing chunk, so it has to come before the structures are destroyed.
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// One JPEG form to generate. The number of components has to agree with the colour space, since it
// also sets the length of the rows handed to libjpeg.
struct jpegfixture {
    const char *name;
    int components;
    J_COLOR_SPACE space;
};

// Makes a picture of one flat colour in memory. With no edges or gradients in it, the lossy coding
// hardly moves the values, and a test can look at a single pixel with a small tolerance.
bytes makejpeg(const jpegfixture &f, int w, int h)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The standard handler ends the process on an error, so this helper is for valid combinations
    // only.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // Starting from null and size 0 makes libjpeg allocate the buffer itself. Both variables are
    // final only after jpeg_finish_compress.
    unsigned char *mem = nullptr;
    unsigned long memsize = 0;
    jpeg_mem_dest(&c, &mem, &memsize);
    c.image_width = w;
    c.image_height = h;
    c.input_components = f.components;
    c.in_color_space = f.space;
    // Picks the file's colour space and tables from in_color_space, which is why the input fields
    // are set before it.
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(w) * f.components);
    for (int y = 0; y < h; y++) {
        // The second component is 0 and the others 255: RGB gives magenta, and grey, having no
        // second component, gives white.
        for (int x = 0; x < w; x++)
            for (int k = 0; k < f.components; k++)
                row[static_cast<size_t>(x) * f.components + k] = static_cast<JSAMPLE>(k == 1 ? 0 : 255);
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    // Copied out before the cleanup. Destroying the compressor does not release the memory buffer,
    // hence the separate free.
    bytes out(reinterpret_cast<const char *>(mem), memsize);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

// What a JPEG file declares, read back with libjpeg.
struct jpegheader {
    // Stays 0 when no frame marker is found. 0xC0 stands for a baseline frame.
    int sof; // marker code of the first frame
    int components;
    bool progressive;
    // The 64 steps of quantisation tables 0 and 1, used to tell which quality a file was saved
    // with.
    std::vector<unsigned> luma, chroma;
};

jpegheader readjpegheader(const bytes &file)
{
    jpegheader out{};
    // Starts behind the two bytes of the start-of-image marker. Frame markers are 0xFF followed by
    // a byte with high half 0xC, for example 0xC2 & 0xF0 = 0xC0 for a progressive frame; 0xC4
    // shares that half but announces Huffman tables, so it is passed over.
    for (size_t i = 2; i + 1 < file.size(); i++)
        if (static_cast<uint8_t>(file[i]) == 0xFF && (static_cast<uint8_t>(file[i + 1]) & 0xF0) == 0xC0 &&
            static_cast<uint8_t>(file[i + 1]) != 0xC4) {
            out.sof = static_cast<uint8_t>(file[i + 1]);
            break;
        }
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char *>(file.data()), file.size());
    // Reads up to the first scan, which fills in the tables needed below. The standard error
    // handler is in use here as well, so a file that cannot be parsed ends the process.
    jpeg_read_header(&d, TRUE);
    out.components = d.num_components;
    out.progressive = d.progressive_mode != 0;
    // Reads both tables without a check, so the file has to define two, as a colour JPEG with
    // default tables does.
    for (int k = 0; k < DCTSIZE2; k++) {
        out.luma.push_back(d.quant_tbl_ptrs[0]->quantval[k]);
        out.chroma.push_back(d.quant_tbl_ptrs[1]->quantval[k]);
    }
    jpeg_destroy_decompress(&d);
    return out;
}

// libjpeg's own tables at quality 90, baseline.
jpegheader quality90()
{
    jpegheader out{};
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    c.in_color_space = JCS_RGB;
    c.input_components = 3;
    // Has to run before the quality is set, because it installs tables of its own at libjpeg's
    // default quality.
    jpeg_set_defaults(&c);
    // The last argument limits the table entries to 255, as baseline files require. No picture is
    // compressed here: the tables are complete as soon as this call returns, and the other fields
    // of the result stay zero.
    jpeg_set_quality(&c, 90, TRUE);
    for (int k = 0; k < DCTSIZE2; k++) {
        out.luma.push_back(c.quant_tbl_ptrs[0]->quantval[k]);
        out.chroma.push_back(c.quant_tbl_ptrs[1]->quantval[k]);
    }
    jpeg_destroy_compress(&c);
    return out;
}

// ---- PNG ----

struct roundtrip {
    const char *name;
    int bits;
    // Whether every alpha value is 255, which lets the saver leave the alpha channel out of the
    // file.
    bool opaque;
    int colortype;  // in the file
    int bitsloaded; // of the picture read back
};

// Saves and reloads through the callbacks and compares every pixel. The third case is a 32-bit
// bitmap without any transparency: it is written as colour type 2 and so comes back with 24 bits,
// while its pixels still read the same.
TEST_F(Megalib, PngRoundTripsPixelForPixelByForm)
{
    const roundtrip cases[] = {
        {"rgb", 24, false, 2, 24},
        {"alpha", 32, false, 6, 32},
        {"opaque", 32, true, 2, 24},
    };
    for (const roundtrip &c : cases) {
        SCOPED_TRACE(c.name);
        kq_tbitmap *b = pattern(37, 23, c.bits, c.opaque);
        bytes before = picture(b);
        dispatchsave(b, "pic.png", "png");
        // Saving must not change the bitmap it is given.
        EXPECT_EQ(picture(b), before);
        bytes file = readall("pic.png");
        // The signature takes 8 bytes and the header chunk 25: length 4, type 4, data 13 and
        // checksum 4. That puts the type at offset 12, width at 16, height at 20 and depth at 24.
        ASSERT_GT(file.size(), 33u);
        EXPECT_EQ(file.substr(1, 3), "PNG");
        EXPECT_EQ(file.substr(12, 4), "IHDR");
        // Depth 8, the colour type, compression, filter and no interlace.
        EXPECT_EQ(file.substr(24, 5), bytes({8, static_cast<char>(c.colortype), 0, 0, 0}));
        kq_tbitmap *back = dispatchload("pic.png", "png");
        ASSERT_NE(back, nullptr);
        // The bitmap is named after the file, without the extension.
        EXPECT_STREQ(back->name, "pic");
        EXPECT_EQ(back->bitpixel, c.bitsloaded);
        EXPECT_EQ(back->sizex, 37);
        EXPECT_EQ(back->sizey, 23);
        for (int y = 0; y < 23; y++)
            for (int x = 0; x < 37; x++) {
                // Expected and actual values, both in the order alpha, red, green, blue.
                int a[4], e[4];
                kq_bitmap_getpixel(b, x, y, &e[0], &e[1], &e[2], &e[3]);
                kq_bitmap_getpixel(back, x, y, &a[0], &a[1], &a[2], &a[3]);
                // Fatal, so that a broken loader reports its first wrong pixel and not all 851.
                ASSERT_EQ(std::vector<int>(a, a + 4), std::vector<int>(e, e + 4)) << x << "," << y;
            }
        kq_bitmap_free(back);
        kq_bitmap_free(b);
    }
}

TEST_F(Megalib, PngSaveLeavesAPackedSourcePacked)
{
    kq_tbitmap *b = pattern(40, 40, 32);
    // Packs the pixel data in place; the next line makes sure that happened, as the test would
    // prove nothing on an unpacked bitmap.
    kq_bitmap_crunch(b, 3);
    ASSERT_NE(b->crunch, 0);
    bytes before = picture(b);
    int crunch = b->crunch;
    ASSERT_EQ(kq_megalib_pngsavebitmap(b, "packed.png"), 0);
    // The saver needs plain pixels but has to leave the caller's bitmap packed, with the same mode
    // and the same bytes.
    EXPECT_EQ(b->crunch, crunch);
    EXPECT_EQ(picture(b), before);
    kq_tbitmap *back = kq_megalib_pngloadbitmap("packed.png");
    ASSERT_NE(back, nullptr);
    // Unpacks the source so that both pictures are plain. Their bytes can match because the
    // pattern's alpha varies, which makes the file reload with 32 bits like the source.
    kq_bitmap_crunch(b, 0);
    EXPECT_EQ(picture(back), picture(b));
    kq_bitmap_free(back);
    kq_bitmap_free(b);
}

// Loads PNG forms the module's own saver is not shown to write here. Palette, RGB and RGBA at
// depth 8 are accepted, interlaced or not; grey pictures and 16-bit samples are expected to give
// null.
TEST_F(Megalib, PngFixturesLoadByForm)
{
    const pngfixture cases[] = {
        {"palette with tRNS", PNG_COLOR_TYPE_PALETTE, 8, 200, PNG_INTERLACE_NONE, 32},
        {"palette", PNG_COLOR_TYPE_PALETTE, 8, 0, PNG_INTERLACE_NONE, 24},
        {"rgb interlaced", PNG_COLOR_TYPE_RGB, 8, 0, PNG_INTERLACE_ADAM7, 24},
        {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, 0, PNG_INTERLACE_NONE, 32},
        {"grey 8", PNG_COLOR_TYPE_GRAY, 8, 0, PNG_INTERLACE_NONE, 0},
        {"grey alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 0, PNG_INTERLACE_NONE, 0},
        {"rgb 16", PNG_COLOR_TYPE_RGB, 16, 0, PNG_INTERLACE_NONE, 0},
        {"rgba 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, 0, PNG_INTERLACE_NONE, 0},
    };
    // The largest palette index is 18 + 12 = 30, below the 200 alpha entries, so every pixel of
    // the first case takes its alpha from the table. Neither side is a multiple of 8, which leaves
    // incomplete Adam7 blocks at the edges.
    constexpr int w = 19, h = 13;
    for (const pngfixture &f : cases) {
        SCOPED_TRACE(f.name);
        writeall("fixture.png", makepng(f, w, h));
        int file = -1;
        kq_file_open("fixture.png", &file, 1);
        // The handle form neither takes a file name nor closes the file, so the caller does the
        // closing and the bitmap gets the fixed name "png".
        kq_tbitmap *b = kq_megalib_pngloadchunckbitmap(file);
        kq_file_close(file);
        if (f.bitsexpected == 0) {
            EXPECT_EQ(b, nullptr);
            continue;
        }
        ASSERT_NE(b, nullptr);
        EXPECT_STREQ(b->name, "png");
        EXPECT_EQ(b->bitpixel, f.bitsexpected);
        ASSERT_EQ(b->sizex, w);
        ASSERT_EQ(b->sizey, h);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                int e[4];
                if (f.type == PNG_COLOR_TYPE_PALETTE) {
                    int i = (x + y) & 255;
                    // Entries beyond the alpha list are opaque; with no list at all that covers
                    // the whole palette.
                    e[0] = i < f.palettetrns ? (i * 5) & 255 : 255;
                    e[1] = i;
                    e[2] = 255 - i;
                    e[3] = (i * 3) & 255;
                } else {
                    for (int c = 0; c < 3; c++)
                        e[c + 1] = (x * 16 + y * 3 + c * 50) & 255;
                    // Alpha is channel 3 of makepng's formula, hence the offset 3 * 50 = 150.
                    e[0] = f.type == PNG_COLOR_TYPE_RGB_ALPHA ? (x * 16 + y * 3 + 150) & 255 : 255;
                }
                int a[4];
                kq_bitmap_getpixel(b, x, y, &a[0], &a[1], &a[2], &a[3]);
                ASSERT_EQ(std::vector<int>(a, a + 4), std::vector<int>(e, e + 4)) << x << "," << y;
            }
        kq_bitmap_free(b);
    }
}

// ---- JPEG ----

TEST_F(Megalib, JpegGradientRoundTripsAtQuality90Baseline)
{
    kq_tbitmap *b = kq_bitmap_create("gradient", 64, 64, 24);
    // A smooth gradient without wrap-around, as sharp edges would raise the coding error. Red and
    // green end at 252, and blue falls from 255 to 255 - 126 * 2 = 3.
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
            kq_bitmap_setpixel(b, x, y, 255, x * 4, y * 4, 255 - (x + y) * 2);
    bytes before = picture(b);
    // The directory has a dot of its own, so the bitmap name expected below, "grad", also shows
    // that name and extension are not cut at the wrong dot.
    kq_file_createdirectory("dir.d");
    dispatchsave(b, "dir.d/grad.jpg", "jpg");
    EXPECT_EQ(picture(b), before);
    bytes file = readall("dir.d/grad.jpg");
    jpegheader head = readjpegheader(file);
    jpegheader q90 = quality90();
    EXPECT_EQ(head.sof, 0xC0);
    EXPECT_FALSE(head.progressive);
    EXPECT_EQ(head.components, 3);
    // Equal tables prove the quality setting exactly, which a look at the pixels could not.
    EXPECT_EQ(head.luma, q90.luma);
    EXPECT_EQ(head.chroma, q90.chroma);

    kq_tbitmap *back = dispatchload("dir.d/grad.jpg", "jpg");
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->name, "grad");
    ASSERT_EQ(back->bitpixel, 24);
    ASSERT_EQ(back->sizex, 64);
    ASSERT_EQ(back->sizey, 64);
    // Sums the differences over all 12288 channel bytes. The mean has to stay below 2, so the sum
    // below 24576; single bytes may be further off.
    long error = 0;
    for (int i = 0; i < 64 * 64 * 3; i++)
        error += std::abs(int(b->picture[i]) - int(back->picture[i]));
    EXPECT_LT(static_cast<double>(error) / (64 * 64 * 3), 2.0);
    kq_bitmap_free(back);

    int h = -1;
    kq_file_open("dir.d/grad.jpg", &h, 1);
    // The same file through a handle: the loader has no path to take a name from and uses "jpeg".
    back = kq_megalib_jpegloadchunckbitmap(h);
    kq_file_close(h);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->name, "jpeg");
    kq_bitmap_free(back);
    kq_bitmap_free(b);
}

// Converts one pattern to each depth and saves it. The saver has to work on a copy, because the
// source must keep both its depth and its bytes; only the size and depth of the result are
// checked, as low depths and JPEG both lose colour.
TEST_F(Megalib, JpegFromEveryPixelFormatIsA24BitCopy)
{
    for (int bits : {8, 12, 15, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        kq_tbitmap *b = pattern(24, 16, 32, true);
        kq_bitmap_convert(b, bits);
        bytes before = picture(b);
        ASSERT_EQ(kq_megalib_jpegsavebitmap(b, "any.jpg"), 0);
        EXPECT_EQ(picture(b), before);
        EXPECT_EQ(b->bitpixel, bits);
        kq_tbitmap *back = kq_megalib_jpegloadbitmap("any.jpg");
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->bitpixel, 24);
        EXPECT_EQ(back->sizex, 24);
        EXPECT_EQ(back->sizey, 16);
        kq_bitmap_free(back);
        kq_bitmap_free(b);
    }
}

TEST_F(Megalib, GreyAndCmykJpegsLoadAs24BitPictures)
{
    struct expected {
        jpegfixture fixture;
        int r, g, b;
    };
    // Samples 255, 0, 255, 255: grey 255 is white; libjpeg's CMYK files carry
    // the Adobe marker, whose inks are stored inverted: magenta.
    const expected cases[] = {
        {{"grey", 1, JCS_GRAYSCALE}, 255, 255, 255},
        {{"cmyk", 4, JCS_CMYK}, 255, 0, 255},
        {{"rgb", 3, JCS_RGB}, 255, 0, 255},
    };
    for (const expected &c : cases) {
        SCOPED_TRACE(c.fixture.name);
        writeall("fixture.jpg", makejpeg(c.fixture, 21, 11));
        kq_tbitmap *b = kq_megalib_jpegloadbitmap("fixture.jpg");
        ASSERT_NE(b, nullptr);
        EXPECT_STREQ(b->name, "fixture");
        EXPECT_EQ(b->bitpixel, 24);
        EXPECT_EQ(b->sizex, 21);
        EXPECT_EQ(b->sizey, 11);
        // 21 * 11 * 3 = 693 bytes: the rows follow each other without padding, although 63 is not
        // a multiple of 4.
        EXPECT_EQ(b->size, 21 * 11 * 3);
        int a, r, g, bl;
        kq_bitmap_getpixel(b, 10, 5, &a, &r, &g, &bl);
        // The tolerance covers rounding in the colour conversion and the lossy coding.
        EXPECT_NEAR(r, c.r, 3);
        EXPECT_NEAR(g, c.g, 3);
        EXPECT_NEAR(bl, c.b, 3);
        kq_bitmap_free(b);
    }
}

// ---- damaged files ----

struct damage {
    const char *name;
    bytes file;
};

// Every loader form on bytes that must not give a picture: nothing printed,
// no handle and no block left.
void expectrefused(const bytes &file, const char *name, bool png, const char *what)
{
    writeall(name, file);
    kq_tbitmap *b = png ? kq_megalib_pngloadbitmap(name) : kq_megalib_jpegloadbitmap(name);
    EXPECT_EQ(b, nullptr) << what;
    // Frees null when the check passed. If a loader did return a picture, it is released here, so
    // that one mistake is not reported a second time as a leak.
    kq_bitmap_free(b);
    int h = -1;
    // The second attempt goes through a handle opened here and closed here, since the handle forms
    // leave that to their caller.
    kq_file_open(name, &h, 1);
    b = png ? kq_megalib_pngloadchunckbitmap(h) : kq_megalib_jpegloadchunckbitmap(h);
    kq_file_close(h);
    EXPECT_EQ(b, nullptr) << what;
    kq_bitmap_free(b);
}

// Feeds cut, flipped and random input to both loader forms. Cuts are tried for all three files,
// but flips only for the PNGs: their chunks carry checksums that expose a changed bit, while JPEG
// data has none and is tested separately.
TEST_F(Megalib, DamagedFilesGiveNullQuietly)
{
    kq_tbitmap *rgb = pattern(48, 40, 24);
    kq_tbitmap *argb = pattern(48, 40, 32);
    ASSERT_EQ(kq_megalib_pngsavebitmap(rgb, "rgb.png"), 0);
    ASSERT_EQ(kq_megalib_pngsavebitmap(argb, "argb.png"), 0);
    ASSERT_EQ(kq_megalib_jpegsavebitmap(rgb, "rgb.jpg"), 0);
    kq_bitmap_free(rgb);
    kq_bitmap_free(argb);
    // Counted after the source bitmaps are freed, so that a difference at the end comes from the
    // loaders.
    const int baseline = liveblocks();
    // By default libpng and libjpeg report problems on stderr; the module is expected to keep them
    // silent.
    testing::internal::CaptureStderr();
    // Computed rather than random, so that a failure can be repeated with the same bytes.
    bytes garbage;
    for (int i = 0; i < 3000; i++)
        garbage.push_back(static_cast<char>((i * 7919 + (i >> 3)) & 255));
    for (const char *source : {"rgb.png", "argb.png", "rgb.jpg"}) {
        SCOPED_TRACE(source);
        const bool png = std::strstr(source, ".png") != nullptr;
        const bytes whole = readall(source);
        // A JPEG cut inside its scan is only warned about and loads (below).
        const size_t scan = png ? whole.size() : whole.find("\xFF\xDA");
        // The first cut, at 0, is an empty file. The uncut file is left out, since it is valid.
        for (size_t cut = 0; cut < whole.size() && cut < scan; cut += 64)
            expectrefused(whole.substr(0, cut), "cut", png, ("cut at " + std::to_string(cut)).c_str());
        // Signature, header and every 64th byte of the rest flipped.
        if (png)
            for (size_t at = 0; at < whole.size(); at += at < 64 ? 1 : 64) {
                bytes flipped = whole;
                flipped[at] = static_cast<char>(flipped[at] ^ (1 << (at % 8)));
                expectrefused(flipped, "flip", png, ("flip at " + std::to_string(at)).c_str());
            }
        expectrefused(garbage, "garbage", png, "garbage");
        // Correct opening bytes take the loader past its first check before it meets the garbage.
        expectrefused(whole.substr(0, 8) + garbage, "garbage", png, "signature then garbage");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(liveblocks(), baseline);
}

// What libjpeg only warns about loads, as its own readers load it: a missing
// end marker, stray bytes before it, a scan cut short (grey below the cut).
TEST_F(Megalib, JpegWarningsStillGiveTheWholePicture)
{
    // Each variant below is derived from this one saved file and compared with what the intact
    // file decodes to, not with the source pattern, because JPEG loses detail.
    kq_tbitmap *rgb = pattern(48, 40, 24);
    ASSERT_EQ(kq_megalib_jpegsavebitmap(rgb, "rgb.jpg"), 0);
    kq_bitmap_free(rgb);
    // Taken before the reference picture is loaded, so that picture has to be freed before the
    // final comparison.
    const int baseline = liveblocks();
    const bytes whole = readall("rgb.jpg");
    ASSERT_EQ(whole.substr(whole.size() - 2), "\xFF\xD9");
    kq_tbitmap *want = kq_megalib_jpegloadbitmap("rgb.jpg");
    ASSERT_NE(want, nullptr);
    const bytes wanted(reinterpret_cast<const char *>(want->picture), static_cast<size_t>(want->size));
    const bytes body = whole.substr(0, whole.size() - 2);
    const size_t scan = whole.find("\xFF\xDA");
    ASSERT_NE(scan, bytes::npos);
    // The last member tells whether the decoded pixels must equal the reference. For a scan cut in
    // half only the dimensions and the byte count are fixed.
    const struct {
        const char *what;
        bytes file;
        bool same;
    } cases[] = {
        {"no end marker", body, true},
        {"stray bytes before the end marker", body + bytes{1, 2, 3} + "\xFF\xD9", true},
        {"stray bytes and no end marker", body + bytes{1, 2, 3}, true},
        {"scan cut short", whole.substr(0, scan + (whole.size() - scan) / 2), false},
    };
    for (const auto &c : cases) {
        writeall("warned.jpg", c.file);
        kq_tbitmap *b = kq_megalib_jpegloadbitmap("warned.jpg");
        ASSERT_NE(b, nullptr) << c.what;
        EXPECT_EQ(b->sizex, 48) << c.what;
        EXPECT_EQ(b->sizey, 40) << c.what;
        EXPECT_EQ(b->size, 48 * 40 * 3) << c.what;
        const bytes got(reinterpret_cast<const char *>(b->picture), static_cast<size_t>(b->size));
        if (c.same) {
            EXPECT_EQ(got, wanted) << c.what;
        }
        kq_bitmap_free(b);
    }
    kq_bitmap_free(want);
    EXPECT_EQ(liveblocks(), baseline);
}

TEST_F(Megalib, FlippedJpegBitsGiveNullOrAWholePicture)
{
    kq_tbitmap *rgb = pattern(48, 40, 24);
    ASSERT_EQ(kq_megalib_jpegsavebitmap(rgb, "rgb.jpg"), 0);
    kq_bitmap_free(rgb);
    const int baseline = liveblocks();
    testing::internal::CaptureStderr();
    const bytes whole = readall("rgb.jpg");
    const size_t scan = whole.find("\xFF\xDA");
    ASSERT_NE(scan, bytes::npos);
    int markers = 0;
    // Tries every byte of the header and every fifth byte after it. As 5 and 8 have no common
    // factor, the steps of 5 still run through all eight bit positions.
    for (size_t at = 0; at < whole.size(); at += at < scan ? 1 : 5) {
        bytes flipped = whole;
        flipped[at] = static_cast<char>(flipped[at] ^ (1 << (at % 8)));
        writeall("flip.jpg", flipped);
        kq_tbitmap *b = kq_megalib_jpegloadbitmap("flip.jpg");
        // The first byte of a marker of the header: without the start of
        // image the stream is lost; past it libjpeg may skip the damaged
        // marker with a warning, and only its errors refuse the file.
        const bool marker = at <= scan && static_cast<uint8_t>(whole[at]) == 0xFF;
        if (marker) {
            markers++;
            if (at == 0) {
                EXPECT_EQ(b, nullptr) << "flip at " << at;
            }
        }
        // Elsewhere a flip the format cannot notice (a table entry, a
        // coefficient's low bits) may still give a whole picture.
        if (b != nullptr) {
            // A flip can hit the stored width or height and still load, so the byte count is
            // checked against the picture's own dimensions and not against 48 x 40.
            EXPECT_EQ(b->bitpixel, 24);
            EXPECT_EQ(b->size, static_cast<int>(kq_bitmap_calculatepixelsize(b->sizex, b->sizey, 24)));
        }
        kq_bitmap_free(b);
    }
    // Makes sure the loop really met header markers; without it a wrong marker test above would go
    // unnoticed.
    EXPECT_GE(markers, 6);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(liveblocks(), baseline);
}

// PNG stores its numbers with the high byte first: 60000, or 0xEA60, becomes 00 00 EA 60.
std::string be32(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// Builds a chunk with a correct checksum, so that a loader refuses the forged header for its
// contents and not for a bad sum. The type has to be four letters.
std::string pngchunk(const char *type, const std::string &payload)
{
    std::string body = std::string(type, 4) + payload;
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(body.data()), static_cast<uInt>(body.size()));
    // The length counts the payload alone, whereas the checksum covers type and payload. An empty
    // chunk therefore has length 0 and a checksum over its four type letters.
    return be32(static_cast<uint32_t>(payload.size())) + body + be32(static_cast<uint32_t>(crc));
}

TEST_F(Megalib, HostileHeadersAreRefusedBeforeThePicture)
{
    const int baseline = liveblocks();
    testing::internal::CaptureStderr();
    struct side {
        uint32_t w, h;
    };
    // Past libpng's limits, past the picture cap, and within it but more
    // than a few bytes of deflate data can hold.
    for (side s : {side{2000000, 1}, side{1u << 31, 1}, side{60000, 60000}, side{1u << 20, 1u << 20},
                   side{16000, 16000}, side{4096, 4096}}) {
        // Depth 8 and colour type 6, RGBA, so each pixel claims 4 bytes: 4096 x 4096 already asks
        // for 64 MiB.
        std::string ihdr = be32(s.w) + be32(s.h) + std::string{8, 6, 0, 0, 0};
        std::string idat;
        bytes file = std::string("\x89PNG\r\n\x1a\n", 8) + pngchunk("IHDR", ihdr) + pngchunk("IDAT", idat) +
                     pngchunk("IEND", "");
        expectrefused(file, "huge.png", true, std::to_string(s.w).c_str());
    }
    // A frame of 65000 x 65000 is a legal JPEG size but past the cap.
    bytes small = makejpeg({"rgb", 3, JCS_RGB}, 8, 8);
    // The baseline frame marker. Behind its two bytes come a length of 2 bytes and a precision of
    // 1, so the height is at offsets 5 and 6 and the width at 7 and 8.
    size_t sof = small.find("\xFF\xC0");
    ASSERT_NE(sof, bytes::npos);
    bytes huge = small;
    // 65000 is 0xFDE8, high byte first; the later 0x3E80 is 16000. JPEG headers have no checksum,
    // so nothing else needs adjusting.
    huge[sof + 5] = static_cast<char>(0xFD);
    huge[sof + 6] = static_cast<char>(0xE8);
    huge[sof + 7] = static_cast<char>(0xFD);
    huge[sof + 8] = static_cast<char>(0xE8);
    expectrefused(huge, "huge.jpg", false, "65000 x 65000");
    // 16000 x 16000 fits the cap but not a file of a few hundred bytes.
    huge[sof + 5] = huge[sof + 7] = static_cast<char>(0x3E);
    huge[sof + 6] = huge[sof + 8] = static_cast<char>(0x80);
    expectrefused(huge, "huge.jpg", false, "16000 x 16000");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(liveblocks(), baseline);
}

// ---- savers and the file layer ----

TEST_F(Megalib, AFailedSaveKeepsTheOldFile)
{
    kq_tbitmap *small = pattern(8, 8, 24);
    // Large enough that its encoded form does not fit under the write limit set below.
    kq_tbitmap *big = pattern(200, 200, 32);
    using saver = int (*)(kq_tbitmap *, const char *);
    struct form {
        const char *name;
        saver save;
    };
    for (form f : {form{"keep.png", kq_megalib_pngsavebitmap}, form{"keep.jpg", kq_megalib_jpegsavebitmap}}) {
        SCOPED_TRACE(f.name);
        ASSERT_EQ(f.save(small, f.name), 0);
        bytes before = readall(f.name);
        // Makes writing fail after a small amount of data; -1 lifts the limit again. It has to be
        // lifted before the repeated save, which is expected to succeed.
        kq_driver_setwritelimit(100);
        EXPECT_EQ(f.save(big, f.name), -1);
        kq_driver_setwritelimit(-1);
        EXPECT_EQ(readall(f.name), before);
        // No temporary file may stay next to the target after a failure.
        EXPECT_FALSE(std::filesystem::exists(std::string(f.name) + ".tmp"));
        // The same call succeeds once the limit is gone, so the failure was due to the limit and
        // left nothing behind that blocks a second attempt.
        EXPECT_EQ(f.save(big, f.name), 0);
        EXPECT_NE(readall(f.name), before);
        // Null: nothing written, the file untouched.
        bytes now = readall(f.name);
        EXPECT_EQ(f.save(nullptr, f.name), 0);
        EXPECT_EQ(readall(f.name), now);
    }
    kq_bitmap_free(small);
    kq_bitmap_free(big);
}

TEST_F(Megalib, HandleFormsReportAShortWrite)
{
    kq_tbitmap *b = pattern(64, 64, 24);
    writeall("ro.bin", "x");
    int h = -1;
    kq_file_open("ro.bin", &h, 1); // a read handle takes no bytes
    EXPECT_EQ(kq_megalib_pngsavechunckbitmap(b, h), -1);
    EXPECT_EQ(kq_megalib_jpegsavechunckbitmap(b, h), -1);
    kq_file_close(h);
    // A null bitmap counts as done and returns 0 even on a handle that accepts no bytes, because
    // nothing has to be written.
    EXPECT_EQ(kq_megalib_pngsavechunckbitmap(nullptr, h), 0);
    EXPECT_EQ(kq_megalib_jpegsavechunckbitmap(nullptr, h), 0);
    // Both forms write the same bytes.
    h = -1;
    // Mode 0 opens for writing, where the 1 above opened for reading.
    kq_file_open("chunk.png", &h, 0);
    EXPECT_EQ(kq_megalib_pngsavechunckbitmap(b, h), 0);
    kq_file_close(h);
    ASSERT_EQ(kq_megalib_pngsavebitmap(b, "named.png"), 0);
    EXPECT_EQ(readall("chunk.png"), readall("named.png"));
    EXPECT_EQ(kq_megalib_pngloadbitmap("missing.png"), nullptr);
    writeall("empty.png", "");
    EXPECT_EQ(kq_megalib_pngloadbitmap("empty.png"), nullptr);
    // The name is no mistake: the function called decides the format, and an empty file is refused
    // by either loader.
    EXPECT_EQ(kq_megalib_jpegloadbitmap("empty.png"), nullptr);
    kq_bitmap_free(b);
}

TEST_F(Megalib, PicturesGoThroughMemoryFiles)
{
    kq_tbitmap *b = pattern(30, 20, 32);
    // Registers a file held in memory under this name. Later opens of the name go there, which the
    // missing file on disk confirms.
    kq_filememory_directcreate("mem.png");
    ASSERT_EQ(kq_megalib_pngsavebitmap(b, "mem.png"), 0);
    EXPECT_FALSE(std::filesystem::exists("mem.png"));
    kq_tbitmap *back = kq_megalib_pngloadbitmap("mem.png");
    ASSERT_NE(back, nullptr);
    // Raw bytes can be compared because the alpha varies, so source and reloaded picture both have
    // 32 bits.
    EXPECT_EQ(picture(back), picture(b));
    kq_bitmap_free(back);
    kq_filememory_uninstall("mem.png");
    kq_bitmap_free(b);
}

// ---- callbacks ----

TEST_F(Megalib, InstallAppendsTheJpegThenThePngGroupEachTime)
{
    using entry = std::pair<std::string, kq_tpluginfunction>;
    // Walks the whole registry and returns names with functions in order, so that one comparison
    // covers the order, the number and the targets of the entries.
    auto listing = [] {
        std::vector<entry> out;
        char name[kq_plugin_namesize];
        kq_tpluginfunction f = nullptr;
        for (kq_tplugincallback *e = kq_plugin_callbackgetindexedfunction(0, name, &f); e != nullptr;
             e = kq_plugin_callbackgetnextfunction(e, name, &f))
            out.emplace_back(name, f);
        return out;
    };
    // The script binding's callbacks first, each group's before its pictures'.
    const std::vector<entry> group = {
        {"kq_externplugin_ginstallcb", reinterpret_cast<kq_tpluginfunction>(kq_megalib_ginstall)},
        {"kq_externplugin_gimportprecompiledheadercb",
         reinterpret_cast<kq_tpluginfunction>(kq_megalib_loadprecompiledheader)},
        {"kq_externplugin_ginstallcb", reinterpret_cast<kq_tpluginfunction>(kq_megalib_jpegginstall)},
        {"kq_bitmap_extensionload", reinterpret_cast<kq_tpluginfunction>(kq_megalib_jpegextensionload)},
        {"kq_bitmap_extensionsave", reinterpret_cast<kq_tpluginfunction>(kq_megalib_jpegextensionsave)},
        {"kq_externplugin_ginstallcb", reinterpret_cast<kq_tpluginfunction>(kq_megalib_pngginstall)},
        {"kq_bitmap_extensionload", reinterpret_cast<kq_tpluginfunction>(kq_megalib_pngextensionload)},
        {"kq_bitmap_extensionsave", reinterpret_cast<kq_tpluginfunction>(kq_megalib_pngextensionsave)},
        {"kq_externplugin_ginstallcb", reinterpret_cast<kq_tpluginfunction>(kq_megalib_zlipginstall)},
        {"kq_externplugin_ginstallcb", reinterpret_cast<kq_tpluginfunction>(kq_megalib_tokamakginstall)},
    };
    EXPECT_EQ(listing(), group);
    // Installing again does not look for entries already present: the full group is appended once
    // more.
    kq_megalib_install();
    std::vector<entry> twice = group;
    twice.insert(twice.end(), group.begin(), group.end());
    EXPECT_EQ(listing(), twice);
    // None of the five uninstall functions takes entries out of the registry; the list has to be
    // the same afterwards.
    for (auto uninstall : {kq_megalib_uninstall, kq_megalib_pnguninstall, kq_megalib_jpeguninstall,
                           kq_megalib_zlibuninstall, kq_megalib_tokamakuninstall})
        uninstall();
    EXPECT_EQ(listing(), twice);
}

// Calls the callbacks directly, without find. The order matters, since each step reuses slots left
// by the one before and changes only some of them.
TEST_F(Megalib, CallbacksAnswerTheirSlots)
{
    kq_tbitmap *b = pattern(5, 4, 24);
    ASSERT_EQ(kq_megalib_pngsavebitmap(b, "both.png"), 0);
    char buffer[kq_plugin_namesize];
    // Query and load in one call.
    std::strcpy(buffer, "old");
    kq_plugin_callbacksetvoidparameter(0, const_cast<char *>("both.png"));
    kq_plugin_callbacksetvoidparameter(1, buffer);
    // With both slots filled, one call writes the extension over the old text and also returns the
    // loaded picture.
    auto *loaded = static_cast<kq_tbitmap *>(kq_megalib_pngextensionload());
    EXPECT_STREQ(buffer, "png");
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->name, "both");
    kq_bitmap_free(loaded);
    // Only the extension: nothing loaded, nothing saved.
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    // Slot 1 still holds the buffer, so the query is answered although no name is given.
    EXPECT_EQ(kq_megalib_jpegextensionload(), nullptr);
    EXPECT_STREQ(buffer, "jpg");
    // For a save, slot 1 is the file name and slot 2 the extension buffer, so the buffer has to
    // move.
    kq_plugin_callbacksetvoidparameter(1, nullptr);
    kq_plugin_callbacksetvoidparameter(2, buffer);
    EXPECT_EQ(kq_megalib_jpegextensionsave(), 0);
    EXPECT_STREQ(buffer, "jpg");
    EXPECT_EQ(kq_megalib_pngextensionsave(), 0);
    EXPECT_STREQ(buffer, "png");
    // Save with the bitmap set but no name, then with both.
    kq_plugin_callbacksetvoidparameter(0, b);
    kq_plugin_callbacksetvoidparameter(2, nullptr);
    // A bitmap without a name is not an error: the callback returns 0.
    EXPECT_EQ(kq_megalib_jpegextensionsave(), 0);
    kq_plugin_callbacksetvoidparameter(1, const_cast<char *>("both.jpg"));
    EXPECT_EQ(kq_megalib_jpegextensionsave(), 0);
    kq_tbitmap *jpeg = kq_megalib_jpegloadbitmap("both.jpg");
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->sizex, 5);
    kq_bitmap_free(jpeg);
    // "jpeg" is not an extension the module answers.
    EXPECT_EQ(find("kq_bitmap_extensionload", "jpeg", 1), nullptr);
    kq_bitmap_free(b);
}

// ---- through the picture dispatch ----

// A last "png" plug-in that records what reaches it.
int lateloads = 0;
// Reset by the test that uses it, because globals keep their values when tests are repeated in one
// process.
int latesaves = 0;
// Returns null like a loader that failed, so a nonzero count shows that the dispatch got as far as
// the last entry.
void *lateload()
{
    if (auto *ext = static_cast<char *>(kq_plugin_callbackgetvoidparameter(1)); ext != nullptr)
        std::strcpy(ext, "png");
    // A mere query leaves slot 0 null and is not counted; only a request with a file name is.
    if (kq_plugin_callbackgetvoidparameter(0) != nullptr)
        lateloads++;
    return nullptr;
}
// The saving counterpart, with the bitmap in slot 0 and the extension buffer in slot 2.
int latesave()
{
    if (auto *ext = static_cast<char *>(kq_plugin_callbackgetvoidparameter(2)); ext != nullptr)
        std::strcpy(ext, "png");
    if (kq_plugin_callbackgetvoidparameter(0) != nullptr)
        latesaves++;
    return 0;
}

TEST_F(Megalib, LoadAndSaveByExtensionReachThePlugins)
{
    kq_tbitmap *b = pattern(9, 7, 24);
    ASSERT_EQ(kq_bitmap_saveall(b, "x.png"), 0);
    kq_tbitmap *png = kq_bitmap_loadall("x.png");
    ASSERT_NE(png, nullptr);
    EXPECT_STREQ(png->name, "x");
    EXPECT_EQ(picture(png), picture(b));
    kq_bitmap_free(png);
    // The callback answers "jpg" in small letters, so this only works if the dispatch ignores
    // case.
    ASSERT_EQ(kq_bitmap_saveall(b, "x.JPG"), 0);
    kq_tbitmap *jpeg = kq_bitmap_loadall("x.JPG");
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->sizex, 9);
    kq_bitmap_free(jpeg);
    // ".jpeg" is no plug-in's: the search of the engine's own formats finds
    // the TGA of the same base name.
    ASSERT_EQ(kq_megalib_jpegsavebitmap(b, "y.jpeg"), 0);
    // Null although the file exists and is a valid JPEG, as no TGA of that base name is there yet.
    EXPECT_EQ(kq_bitmap_loadall("y.jpeg"), nullptr);
    ASSERT_EQ(kq_bitmap_savetga(b, "y.tga"), 0);
    kq_tbitmap *tga = kq_bitmap_loadall("y.jpeg");
    ASSERT_NE(tga, nullptr);
    EXPECT_STREQ(tga->name, "y");
    kq_bitmap_free(tga);
    kq_bitmap_free(b);
}

TEST_F(Megalib, TwoInstallsSaveOnceAndTryAFailedLoadTwice)
{
    // SetUp has already installed the group, so each picture callback is registered twice from
    // here on.
    kq_megalib_install();
    // Registered after both groups, so these two are reached only if the dispatch goes on past the
    // module's own callbacks.
    kq_plugin_callbackinsert("kq_bitmap_extensionload", reinterpret_cast<kq_tpluginfunction>(lateload), 1);
    kq_plugin_callbackinsert("kq_bitmap_extensionsave", reinterpret_cast<kq_tpluginfunction>(latesave), 1);
    lateloads = latesaves = 0;
    kq_tbitmap *b = pattern(6, 5, 24);
    ASSERT_EQ(kq_bitmap_saveall(b, "once.png"), 0);
    // The first PNG saver succeeded and ended the dispatch, so the last entry was not asked to
    // save.
    EXPECT_EQ(latesaves, 0);
    kq_tbitmap *back = kq_bitmap_loadall("once.png");
    ASSERT_NE(back, nullptr);
    kq_bitmap_free(back);
    EXPECT_EQ(lateloads, 0);
    // Both PNG loaders refuse a damaged file; the last plug-in is asked.
    writeall("bad.png", "\x89PNG\r\n\x1a\n garbage");
    EXPECT_EQ(kq_bitmap_loadall("bad.png"), nullptr);
    // A null result does not stop the search: it passes both PNG loaders and reaches the last
    // entry exactly once.
    EXPECT_EQ(lateloads, 1);
    kq_bitmap_free(b);
}

// Repeats the failed-save check through the dispatch: the error of the callback has to come back
// as -1 and must not be lost on the way.
TEST_F(Megalib, AFailedSaveByExtensionKeepsTheOldFile)
{
    kq_tbitmap *small = pattern(8, 8, 24);
    kq_tbitmap *big = pattern(200, 200, 24);
    for (const char *name : {"keep.png", "keep.jpg"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(kq_bitmap_saveall(small, name), 0);
        bytes before = readall(name);
        kq_driver_setwritelimit(100);
        EXPECT_EQ(kq_bitmap_saveall(big, name), -1);
        kq_driver_setwritelimit(-1);
        EXPECT_EQ(readall(name), before);
    }
    kq_bitmap_free(small);
    kq_bitmap_free(big);
}

// ---- zlib ----

TEST_F(Megalib, ZlibPacksAndUnpacksWithBothCursors)
{
    std::vector<uint8_t> zeros(1000, 0);
    // The fill value makes a write beyond the packed block visible; the byte at the block's end is
    // checked below.
    std::vector<uint8_t> packed(2000, 0xAA);
    // Works in both directions: the plain size goes in, and the length of the packed block, size
    // bytes included, comes out.
    int size = 1000;
    int length = kq_megalib_zlibpack(zeros.data(), packed.data(), &size);
    // zlib's own stream at its default level, behind the size.
    uLongf expectedlength = compressBound(1000);
    std::vector<uint8_t> expected(expectedlength);
    ASSERT_EQ(compress2(expected.data(), &expectedlength, zeros.data(), 1000, Z_DEFAULT_COMPRESSION), Z_OK);
    EXPECT_EQ(length, static_cast<int>(expectedlength) + 4);
    EXPECT_EQ(size, length);
    // The plain size is stored with the low byte first: 1000 is 0x03E8, so E8 03 00 00.
    EXPECT_EQ(std::vector<uint8_t>(packed.begin(), packed.begin() + 4), (std::vector<uint8_t>{0xE8, 0x03, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(packed.begin() + 4, packed.begin() + length),
              std::vector<uint8_t>(expected.begin(), expected.begin() + expectedlength));
    EXPECT_EQ(packed[length], 0xAA);

    // Exactly the block, on the heap, so that a read past it shows.
    std::vector<uint8_t> block(packed.begin(), packed.begin() + length);
    std::vector<uint8_t> out(1000, 0x55);
    uint8_t *src = block.data();
    uint8_t *dst = out.data();
    // Both cursors move: the source to the end of the block and the destination behind the 1000
    // bytes written.
    EXPECT_EQ(kq_megalib_zlibunpack(&src, &dst), 1000);
    EXPECT_EQ(src, block.data() + length);
    EXPECT_EQ(dst, out.data() + 1000);
    EXPECT_EQ(out, zeros);

    // A forged size of 100 writes 100 bytes into a room of exactly 100.
    block[0] = 100;
    // Together with the byte above, this turns the stored 1000 into 100 while the stream still
    // holds 1000 bytes. The output has to stop at the stored size.
    block[1] = 0;
    std::vector<uint8_t> room(100, 0x55);
    src = block.data();
    dst = room.data();
    EXPECT_EQ(kq_megalib_zlibunpack(&src, &dst), 100);
    EXPECT_EQ(dst, room.data() + 100);
    EXPECT_EQ(room, std::vector<uint8_t>(100, 0));
    // Decoding ends early, so the exact position of the source cursor is left open; it must lie
    // behind the size bytes and within the block.
    EXPECT_GT(src, block.data() + 4);
    EXPECT_LE(src, block.data() + length);

    // A negative size writes nothing.
    block[0] = block[1] = block[2] = block[3] = static_cast<uint8_t>(0xFF);
    src = block.data();
    dst = room.data();
    EXPECT_EQ(kq_megalib_zlibunpack(&src, &dst), 0);
    EXPECT_EQ(dst, room.data());
    int negative = -5;
    // Packing refuses a negative size too: it returns 0 and leaves the size variable as it was.
    EXPECT_EQ(kq_megalib_zlibpack(zeros.data(), packed.data(), &negative), 0);
    EXPECT_EQ(negative, -5);
}

// A damaged stream that asks for more input than a block of its stored
// size can hold: empty stored blocks without end in a source of exactly the
// bound of 100 bytes, and a stored block of 65535 bytes in a 14-byte source
// with its end given.
TEST_F(Megalib, ZlibUnpackingStaysInsideADamagedSource)
{
    // A stored deflate block that is not the last one: type byte 0, length 0 and its complement
    // 0xFFFF. It produces no output, so a decoder keeps asking for more.
    const bytes empty = bytes{0x00, 0x00, 0x00, static_cast<char>(0xFF), static_cast<char>(0xFF)};
    bytes forged = bytes{100, 0, 0, 0} + bytes{0x78, 0x01};
    // Fills the source up to the largest block 100 bytes could pack into. With a bound of 113 that
    // is 117 bytes: 6 to begin with, 22 empty blocks of 5 and one byte of padding.
    while (forged.size() + empty.size() <= 4 + compressBound(100))
        forged += empty;
    forged.resize(4 + compressBound(100), 0);
    std::vector<uint8_t> block(forged.begin(), forged.end());
    std::vector<uint8_t> out(100, 0x55);
    uint8_t *src = block.data();
    uint8_t *dst = out.data();
    EXPECT_EQ(kq_megalib_zlibunpack(&src, &dst), 0);
    EXPECT_EQ(dst, out.data());
    EXPECT_LE(src, block.data() + block.size());

    // A zlib header and a stored block that announces 65535 bytes, of which the source below
    // supplies three.
    const bytes stored = bytes{0x78, 0x01, 0x00, static_cast<char>(0xFF), static_cast<char>(0xFF), 0x00, 0x00};

    bytes shortsource = bytes{static_cast<char>(0xE8), 0x03, 0, 0} + stored + "abc";
    ASSERT_EQ(shortsource.size(), 14u);
    std::vector<uint8_t> small(shortsource.begin(), shortsource.end());
    std::vector<uint8_t> room(1000, 0);
    src = small.data();
    dst = room.data();
    // The size asks for 1000 bytes, but the given end stops the decoder after "abc". What was
    // decoded is kept and counted, so the result is 3 and not an error.
    EXPECT_EQ(kq_megalib_zlibunpackbounded(&src, small.data() + small.size(), &dst), 3);
    EXPECT_EQ(std::string(room.begin(), room.begin() + 3), "abc");
    EXPECT_EQ(src, small.data() + small.size());
    // Fewer than the four size bytes: nothing.
    src = small.data();
    dst = room.data();
    // With three bytes the size cannot be read, so neither cursor moves.
    EXPECT_EQ(kq_megalib_zlibunpackbounded(&src, small.data() + 3, &dst), 0);
    EXPECT_EQ(src, small.data());
    EXPECT_EQ(dst, room.data());
}

// Every cut and one flipped bit in every byte of a packed block, each in a
// heap block of exactly its length: the bounded form never reads past it
// nor writes past the stored size.
TEST_F(Megalib, ZlibCutAndFlippedBlocksStayInside)
{
    // Repetitive text that drifts every 97 characters, so the stream contains both matches and
    // literals.
    std::string text;
    for (int i = 0; i < 600; i++)
        text += static_cast<char>("abcab  dd"[i % 9] + (i / 97));
    std::vector<uint8_t> packed(text.size() + 64);
    int size = static_cast<int>(text.size());
    const int length = kq_megalib_zlibpack(text.data(), packed.data(), &size);
    packed.resize(static_cast<size_t>(length));
    // Copies the source into a vector of its exact length, so that a memory checker can see a read
    // beyond it, and unpacks it with the end given.
    auto attempt = [&](const std::vector<uint8_t> &source) {
        std::vector<uint8_t> exact(source);
        std::vector<uint8_t> out(text.size());
        uint8_t *src = exact.data();
        uint8_t *dst = out.data();
        // A flipped size byte may ask for more than out holds: such a size is
        // not the block's own and is passed over.
        if (exact.size() >= 4 && (exact[0] | exact[1] << 8 | exact[2] << 16 | exact[3] << 24) >
                                     static_cast<int>(text.size()))
            return;
        // How much comes out of a damaged block is not fixed. What has to hold is that the count
        // is not negative, the source cursor stays within the block and the destination moved by
        // exactly the count.
        int n = kq_megalib_zlibunpackbounded(&src, exact.data() + exact.size(), &dst);
        EXPECT_GE(n, 0);
        EXPECT_LE(src, exact.data() + exact.size());
        EXPECT_EQ(dst, out.data() + n);
    };
    // Runs from the empty source up to and including the whole block.
    for (size_t cut = 0; cut <= packed.size(); cut++)
        attempt(std::vector<uint8_t>(packed.begin(), packed.begin() + static_cast<long>(cut)));
    for (size_t at = 0; at < packed.size(); at++) {
        std::vector<uint8_t> flipped = packed;
        flipped[at] ^= static_cast<uint8_t>(1 << (at % 8));
        attempt(flipped);
    }
}

TEST_F(Megalib, ZlibBlocksFollowOneAnother)
{
    const std::string texts[] = {"first block of text, first block of text", "", "x", std::string(300, 'q')};
    std::vector<uint8_t> stream(4096);
    uint8_t *at = stream.data();
    for (const std::string &t : texts) {
        int size = static_cast<int>(t.size());
        // The return value is the full length of the block just written, so adding it gives the
        // place for the next. The empty text also takes up a block, with its size bytes and an
        // empty stream.
        at += kq_megalib_zlibpack(t.data(), at, &size);
    }
    const size_t total = static_cast<size_t>(at - stream.data());
    std::vector<uint8_t> exact(stream.begin(), stream.begin() + total);
    uint8_t *src = exact.data();
    for (const std::string &t : texts) {
        // One byte more than the text as a guard: it has to keep 0x77, and it gives the empty text
        // a real buffer to point to.
        std::vector<uint8_t> out(t.size() + 1, 0x77);
        uint8_t *dst = out.data();
        EXPECT_EQ(kq_megalib_zlibunpack(&src, &dst), static_cast<int>(t.size()));
        EXPECT_EQ(std::string(out.begin(), out.begin() + t.size()), t);
        EXPECT_EQ(out.back(), 0x77);
    }
    // The blocks have no separators, so this holds only if every call stopped exactly at the end
    // of its own block.
    EXPECT_EQ(src, exact.data() + total);
}

// ---- the program's start ----

int countnamed(const char *wanted)
{
    // Counts entries by name alone, whatever function they carry.
    int n = 0;
    char name[kq_plugin_namesize];
    kq_tpluginfunction f = nullptr;
    for (kq_tplugincallback *e = kq_plugin_callbackgetindexedfunction(0, name, &f); e != nullptr;
         e = kq_plugin_callbackgetnextfunction(e, name, &f))
        n += std::strcmp(name, wanted) == 0 ? 1 : 0;
    return n;
}

// Stands outside the fixture because the start under test installs the registry and the callbacks
// itself.
TEST(MegalibStart, TheStartInstallsThePictureCallbacksOnceInConsoleMode)
{
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    // The driver comes first, with its result registered, because the installation that follows
    // builds on it.
    kq_driver_setexternplugin(kq_driver_start("console", 4 * 1024 * 1024, nullptr));
    ASSERT_EQ(kq_tolvenar_install(kq_tolvenar_modeconsole), 1);
    EXPECT_EQ(countnamed("kq_bitmap_extensionload"), 0) << "the start script runs before them";
    EXPECT_EQ(kq_tolvenar_maininstall(), 0);
    // One entry for JPEG and one for PNG; a count of 4 would mean that the module was installed
    // twice.
    EXPECT_EQ(countnamed("kq_bitmap_extensionload"), 2);
    EXPECT_EQ(countnamed("kq_bitmap_extensionsave"), 2);
    EXPECT_NE(find("kq_bitmap_extensionload", "png", 1), nullptr);
    EXPECT_NE(find("kq_bitmap_extensionsave", "jpg", 2), nullptr);
    // Takes everything down in the reverse order of the start, the driver last.
    kq_tolvenar_mainuninstall();
    kq_tolvenar_uninstall();
    kq_driver_stop(kq_driver_getexternplugin());
    // This global outlives the test, so it is put back to its initial value for whatever runs next
    // in the process.
    ptr_tscreenbase = kq_tscreenbase{};
    EXPECT_TRUE(capture.messages.empty());
}

} // namespace
