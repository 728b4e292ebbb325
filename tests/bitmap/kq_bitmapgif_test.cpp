/*
 * Checks the GIF writer and reader against each other, against exact bytes, and against giflib.
 * Pictures go out through kq_bitmap_savegif and are read back by both readers, while files that
 * giflib writes, interlaced ones among them, are read by kq_bitmap_loadgif. The decoder
 * kq_bitmap_gifdecrunch is also fed short code streams directly, to pin down where it stops. The
 * last tests cover failed saves, oversized declarations and damaged files.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <gif_lib.h>

#include <cstring>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_lowmem.h"

namespace {

// giflib is given the full path and the kq_ calls the bare name, so both have to end up in the
// fixture's directory.
class BitmapGif : public kq_chunkfilecapturetest {};

using bytes = std::string;

// Gives the indices as a string of known length, in which index 0 is an ordinary byte.
bytes picture(const kq_tbitmap *b)
{
    return bytes(reinterpret_cast<const char *>(b->picture), static_cast<size_t>(b->size));
}

// Indices from a generator that never repeats soon: the string table fills
// and the coder clears it mid-stream.
kq_tbitmap *noisy(int w, int h)
{
    kq_tbitmap *b = kq_bitmap_create("noisy", w, h, 8);
    // A fixed seed, so the same size always gives the same picture and a failure can be repeated.
    uint32_t x = 12345;
    for (int i = 0; i < b->size; i++) {
        // Relies on unsigned wrap at 2^32. The pixel comes from bits 16 to 23, because the lowest
        // bits of such a generator repeat after short periods.
        x = x * 1103515245u + 12345u;
        b->picture[i] = static_cast<uint8_t>(x >> 16);
    }
    // Alpha is stored as 0, while a reloaded GIF is expected to show 255.
    for (int i = 0; i < 256; i++)
        kq_bitmap_setpalette(b, i, 0, i, (i * 3) & 255, 255 - i);
    return b;
}

// The image data of a written file: sub-block lengths and the joined bytes.
struct subblocks {
    std::vector<int> lengths;
    bytes data;
    // Index of the zero byte that closes the chain, or the file's size if there is none.
    size_t end;
};

// Expects at to point to the first length byte. Each step takes the length and its data and lands
// on the next length; a block that overruns the file adds only the bytes present.
subblocks split(const bytes &file, size_t at)
{
    subblocks s;
    while (at < file.size() && file[at] != 0) {
        // Goes through uint8_t because char may be signed, and a length of 254 would then read as
        // -2.
        int n = static_cast<uint8_t>(file[at]);
        s.lengths.push_back(n);
        s.data += file.substr(at + 1, static_cast<size_t>(n));
        at += 1 + static_cast<size_t>(n);
    }
    s.end = at;
    return s;
}

// giflib's view of a file: the first image's indices and its colours.
struct peer {
    // Stay 0, with both strings empty, when the file does not open or holds no image.
    int w = 0, h = 0;
    bytes indices;
    bytes rgb;
};

peer readwithgiflib(const std::string &path)
{
    peer p;
    int error = 0;
    GifFileType *g = DGifOpenFileName(path.c_str(), &error);
    EXPECT_NE(g, nullptr) << error;
    // An early return instead of an ASSERT, which googletest allows only in functions that return
    // void.
    if (g == nullptr)
        return p;
    EXPECT_EQ(DGifSlurp(g), GIF_OK) << g->Error;
    if (g->ImageCount > 0) {
        const SavedImage &im = g->SavedImages[0];
        p.w = im.ImageDesc.Width;
        p.h = im.ImageDesc.Height;
        // Copied now, because closing the file frees giflib's raster.
        p.indices.assign(reinterpret_cast<const char *>(im.RasterBits), static_cast<size_t>(p.w * p.h));
        // An image's own colours take precedence over the screen's. With neither, the loop below
        // adds nothing.
        const ColorMapObject *map = im.ImageDesc.ColorMap != nullptr ? im.ImageDesc.ColorMap : g->SColorMap;
        for (int i = 0; map != nullptr && i < map->ColorCount; i++)
            p.rgb += bytes{static_cast<char>(map->Colors[i].Red), static_cast<char>(map->Colors[i].Green),
                           static_cast<char>(map->Colors[i].Blue)};
    }
    DGifCloseFile(g, &error);
    return p;
}

// A file written by giflib: rows given in file order, each filled with its
// place in that order.
struct fixture {
    // The screen and the image are sized separately, so a fixture can place a small picture inside
    // a larger screen.
    int screenw, screenh, left, top, w, h;
    bool interlace;
    bool gif89;
    bool extension;
};

// The calls follow the order of the file: version, screen, extension, image, rows. An ASSERT that
// fails here ends only this function, and the calling test goes on.
void writewithgiflib(const std::string &path, const fixture &f)
{
    int error = 0;
    GifFileType *g = EGifOpenFileName(path.c_str(), false, &error);
    ASSERT_NE(g, nullptr);
    // Entry i is 16 * i, i, 255 - i, so entry 3 is 48, 3, 252.
    GifColorType colours[16];
    for (int i = 0; i < 16; i++)
        colours[i] = GifColorType{static_cast<GifByteType>(16 * i), static_cast<GifByteType>(i),
                                  static_cast<GifByteType>(255 - i)};
    ColorMapObject *map = GifMakeMapObject(16, colours);
    // Has to precede the screen descriptor, which writes the signature with the version in it.
    EGifSetGifVersion(g, f.gif89);
    ASSERT_EQ(EGifPutScreenDesc(g, f.screenw, f.screenh, 8, 0, map), GIF_OK);
    if (f.extension) {
        // Delay and a transparent index, none of its bytes the separator.
        const GifByteType control[4] = {1, 10, 0, 3};
        ASSERT_EQ(EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, control), GIF_OK);
    }
    // With no colour map of its own the image uses the screen's. giflib only records the interlace
    // flag and writes rows in the order they are given.
    ASSERT_EQ(EGifPutImageDesc(g, f.left, f.top, f.w, f.h, f.interlace, nullptr), GIF_OK);
    std::vector<GifPixelType> line(static_cast<size_t>(f.w));
    for (int r = 0; r < f.h; r++) {
        // The first pixel of a row is its place in the file. The fixtures have at most ten rows,
        // so the remainder by 16 keeps these values distinct.
        for (int x = 0; x < f.w; x++)
            line[static_cast<size_t>(x)] = static_cast<GifPixelType>((r + x) % 16);
        ASSERT_EQ(EGifPutLine(g, line.data(), f.w), GIF_OK);
    }
    EGifCloseFile(g, &error);
    GifFreeMapObject(map);
}

TEST_F(BitmapGif, NoisyPictureRoundTripsThroughAMidStreamClear)
{
    kq_tbitmap *b = noisy(300, 200);
    ASSERT_EQ(kq_bitmap_savegif(b, "noisy.gif"), 0);
    bytes file = readall(dir / "noisy.gif");
    // 300 is stored as 44, 1. The flags byte 247 announces a global map of 256 colours.
    const bytes head = bytes("GIF87a") + bytes{44, 1, static_cast<char>(200), 0, static_cast<char>(247), 0, 0};
    EXPECT_EQ(file.substr(0, 13), head);
    EXPECT_EQ(file.substr(13 + 3 * 7, 3), (bytes{7, 21, static_cast<char>(248)}));
    // After the 13-byte header and 768 map bytes come the separator 44, position, size, flags, and
    // the code size 8.
    EXPECT_EQ(file.substr(13 + 768, 11), (bytes{44, 0, 0, 0, 0, 44, 1, static_cast<char>(200), 0, 0, 8}));
    subblocks s = split(file, 13 + 768 + 11);
    ASSERT_FALSE(s.lengths.empty());
    // The last block is left out of the check, as it holds whatever remains.
    for (size_t i = 0; i + 1 < s.lengths.size(); i++)
        ASSERT_EQ(s.lengths[i], 254);
    // Compares the whole tail: the terminator, the trailer 59 and nothing after it.
    EXPECT_EQ(file.substr(s.end), (bytes{0, 59}));
    // The stream starts with a clear at 9 bits and holds more than one.
    const auto code9 = [&](size_t k) {
        size_t bit = 9 * k;
        uint32_t v = static_cast<uint8_t>(s.data[bit / 8]) | (static_cast<uint8_t>(s.data[bit / 8 + 1]) << 8) |
                     (static_cast<uint32_t>(static_cast<uint8_t>(s.data[bit / 8 + 2])) << 16);
        return (v >> (bit % 8)) & 511;
    };
    // With code size 8 the clear code is 2^8 = 256.
    EXPECT_EQ(code9(0), 256u);
    EXPECT_GT(s.data.size(), static_cast<size_t>(4096 * 12 / 8)) << "long enough to fill the table";

    kq_tbitmap *back = kq_bitmap_loadgif("noisy.gif");
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->name, "noisy");
    EXPECT_EQ(back->bitpixel, 8);
    EXPECT_EQ(picture(back), picture(b));
    for (int i = 0; i < 256; i++) {
        int a, r, g, bl;
        kq_bitmap_getpalette(back, i, &a, &r, &g, &bl);
        ASSERT_EQ(a, 255);
        ASSERT_EQ(r, i);
        ASSERT_EQ(g, (i * 3) & 255);
        ASSERT_EQ(bl, 255 - i);
    }
    peer p = readwithgiflib((dir / "noisy.gif").string());
    EXPECT_EQ(p.w, 300);
    EXPECT_EQ(p.h, 200);
    EXPECT_EQ(p.indices, picture(b)) << "giflib reads the same indices";
    ASSERT_EQ(p.rgb.size(), 768u);
    // Entry 9 is 9, 27, 246, stored as red, green, blue.
    EXPECT_EQ(p.rgb.substr(3 * 9, 3), (bytes{9, 27, static_cast<char>(246)}));
    kq_bitmap_free(back);
    kq_bitmap_free(b);
}

TEST_F(BitmapGif, OnePixelIsClearPixelEnd)
{
    kq_tbitmap *b = kq_bitmap_create("one", 1, 1, 8);
    b->picture[0] = 5;
    ASSERT_EQ(kq_bitmap_savegif(b, "one.gif"), 0);
    // Packed, the three codes are 256 + 5 * 2^9 + 257 * 2^18 = 0x04040b00. These 27 bits need four
    // bytes, so a block length of 4 is followed by 00 0b 04 04.
    bytes file = readall(dir / "one.gif");
    // 256, 5, 257 at 9 bits, least significant bit first.
    EXPECT_EQ(file.substr(13 + 768 + 11), (bytes{4, 0, 0x0b, 0x04, 0x04, 0, 59}));
    peer p = readwithgiflib((dir / "one.gif").string());
    EXPECT_EQ(p.indices, bytes(1, 5));
    kq_bitmap_free(b);
}

TEST_F(BitmapGif, TrueColourIsWrittenThroughItsConversion)
{
    kq_tbitmap *b = kq_bitmap_create("rgb", 8, 4, 24);
    // The index modulo 3 is the channel, so the picture has one colour throughout: 0, 100, 200.
    for (int i = 0; i < b->size; i++)
        b->picture[i] = static_cast<uint8_t>((i % 3) * 100);
    bytes before = picture(b);
    ASSERT_EQ(kq_bitmap_savegif(b, "rgb.gif"), 0);
    // The conversion to 8 bits must happen on something other than the caller's bitmap.
    EXPECT_EQ(b->bitpixel, 24);
    EXPECT_EQ(picture(b), before);
    kq_tbitmap *back = kq_bitmap_loadgif("rgb.gif");
    ASSERT_NE(back, nullptr);
    int a, r, g, bl;
    // Any pixel would do. The values must come back exact, so the palette made by the conversion
    // has to contain this very colour.
    kq_bitmap_getpixel(back, 3, 2, &a, &r, &g, &bl);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 100);
    EXPECT_EQ(bl, 200);
    kq_bitmap_free(back);
    kq_bitmap_free(b);
}

// Each row of a picture read from a giflib fixture: its place in the file.
std::vector<int> roworder(const kq_tbitmap *b)
{
    // Column 0 is enough, since writewithgiflib puts the row's place there.
    std::vector<int> order(static_cast<size_t>(b->sizey));
    for (int y = 0; y < b->sizey; y++)
        order[static_cast<size_t>(y)] = b->picture[y * b->sizex];
    return order;
}

TEST_F(BitmapGif, ReadsWhatGiflibWrites)
{
    // Interlaced files store rows 0, 8, then 4, then 2, 6, then the odd ones. For ten rows, row 8
    // is therefore second in the file and row 1 sixth (place 5). With three rows the order is 0,
    // 2, 1.
    const struct {
        const char *name;
        fixture f;
        std::vector<int> written; // bitmap row -> place in the file
    } cases[] = {
        {"ten.gif", {4, 10, 0, 0, 4, 10, true, false, false}, {0, 5, 3, 6, 2, 7, 4, 8, 1, 9}},
        {"three.gif", {4, 3, 0, 0, 4, 3, true, false, false}, {0, 2, 1}},
        {"flat.gif", {3, 4, 0, 0, 3, 4, false, false, false}, {0, 1, 2, 3}},
        {"control.gif", {3, 2, 0, 0, 3, 2, false, true, true}, {0, 1}},
        {"small.gif", {20, 20, 3, 2, 5, 4, false, true, false}, {0, 1, 2, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writewithgiflib((dir / c.name).string(), c.f);
        kq_tbitmap *b = kq_bitmap_loadgif(c.name);
        ASSERT_NE(b, nullptr);
        // The bitmap has the size of the image, not of the screen: small.gif loads as 5 x 4 from a
        // 20 x 20 screen.
        EXPECT_EQ(b->sizex, c.f.w);
        EXPECT_EQ(b->sizey, c.f.h);
        EXPECT_EQ(roworder(b), c.written);
        for (int y = 0; y < b->sizey; y++)
            for (int x = 0; x < b->sizex; x++)
                ASSERT_EQ(b->picture[y * b->sizex + x], (c.written[static_cast<size_t>(y)] + x) % 16);
        int a, r, g, bl;
        kq_bitmap_getpalette(b, 3, &a, &r, &g, &bl);
        EXPECT_EQ(a, 255);
        EXPECT_EQ(r, 48);
        EXPECT_EQ(g, 3);
        EXPECT_EQ(bl, 252);
        kq_bitmap_free(b);
    }
    bytes file = readall(dir / "control.gif");
    EXPECT_EQ(file.substr(0, 6), "GIF89a");
    // The signature is accepted in lower case, but the unknown version 90a is refused.
    file.replace(0, 6, "gif89a");
    writeall(dir / "lower.gif", file);
    kq_tbitmap *b = kq_bitmap_loadgif("lower.gif");
    EXPECT_NE(b, nullptr);
    kq_bitmap_free(b);
    file.replace(0, 6, "GIF90a");
    writeall(dir / "lower.gif", file);
    EXPECT_EQ(kq_bitmap_loadgif("lower.gif"), nullptr);
    // Keeps the 13-byte header, the 48 map bytes and five bytes of the extension.
    writeall(dir / "lower.gif", readall(dir / "control.gif").substr(0, 13 + 48 + 5));
    EXPECT_EQ(kq_bitmap_loadgif("lower.gif"), nullptr) << "no image separator";
}

// A 24-byte file: a header, an image of 2000 x 2000 and its code size byte
// alone, then image data that can stand for far fewer pixels than declared.
TEST_F(BitmapGif, AnImageItsDataCannotMakeIsRefused)
{
    auto le16 = [](int v) { return bytes{static_cast<char>(v), static_cast<char>(v >> 8)}; };
    // 23 bytes with the flags at zero, so no colour map follows; the cases add the code size and
    // the data.
    const bytes head = bytes("GIF89a") + le16(2000) + le16(2000) + bytes{0, 0, 0} + "," + le16(0) + le16(0) +
                       le16(2000) + le16(2000) + bytes(1, 0);
    // The bound of 25 651 arises because the k-th code after a clear stands for at most k pixels:
    // 1 + 2 + ... + 226.
    const struct {
        const char *what;
        bytes data;
    } cases[] = {
        {"code size only", head + bytes(1, 8)},
        {"code size out of range", head + bytes{9, 4, 1, 2, 3, 4, 0}},
        // 255 bytes of 9-bit codes: 226 codes, 25 651 pixels at most.
        {"one sub-block", head + bytes{8, static_cast<char>(255)} + bytes(255, 0) + bytes{0, 59}},
    };
    ASSERT_EQ(cases[0].data.size(), 24u);
    for (const auto &c : cases) {
        writeall(dir / "big.gif", c.data);
        // The high-water mark before the load. The declared picture would raise it by about
        // 4,000,000 bytes.
        const unsigned before = kq_lowmem_getmaxused();
        kq_tbitmap *b = kq_bitmap_loadgif("big.gif");
        EXPECT_EQ(b, nullptr) << c.what;
        EXPECT_LT(kq_lowmem_getmaxused() - before, 1u << 20) << c.what;
        kq_bitmap_free(b);
    }
}

TEST_F(BitmapGif, DecoderStops)
{
    // Room for the 4 x 2 picture. 0xee is no index these streams can give, so it marks bytes the
    // decoder left alone.
    std::vector<uint8_t> out(8, 0xee);
    // Data start with the code size and a block length. At code size 2 the first free code is 6:
    // 0x3c holds 4 then 7, which is above it, and 0x34 holds 4 then 6, with no earlier code to
    // build on.
    const struct {
        const char *why;
        bytes data;
        int decoded;
    } cases[] = {
        {"code size 1", bytes{1, 1, 0}, 0},
        {"code size 9", bytes{9, 1, 0}, 0},
        // Code size 2: clear 4, end 5; 3-bit codes 4, 1, 2, 5.
        {"end code", bytes{2, 2, static_cast<char>(0x8c), 0x0a}, 2},
        {"empty block", bytes{2, 0}, 0},
        {"a code above the next free", bytes{2, 1, static_cast<char>(0x3c)}, 0},
        {"the next free code without a previous", bytes{2, 1, static_cast<char>(0x34)}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        std::fill(out.begin(), out.end(), 0xee);
        auto *src = reinterpret_cast<const uint8_t *>(c.data.data());
        uint8_t *dst = out.data();
        kq_bitmap_gifdecrunch(&src, src + c.data.size(), &dst, 4, 2, 0);
        int n = 0;
        // Counts up to the first untouched byte, which is the number of pixels decoded.
        while (n < 8 && out[static_cast<size_t>(n)] != 0xee)
            n++;
        EXPECT_EQ(n, c.decoded);
    }
    // Entry n has its n low bits set, so entry 9 is 511.
    for (int n = 0; n < 16; n++)
        ASSERT_EQ(kq_gif_mask[n], (1 << n) - 1);
}

TEST_F(BitmapGif, AFailedSaveKeepsTheOldFile)
{
    kq_tbitmap *a = noisy(4, 4);
    kq_tbitmap *b = noisy(64, 64);
    ASSERT_EQ(kq_bitmap_savegif(a, "keep.gif"), 0);
    bytes before = readall(dir / "keep.gif");
    capture.console.clear();
    // The header and colour map alone are 781 bytes, so no picture could be saved under this
    // limit.
    kq_driver_setwritelimit(100);
    EXPECT_EQ(kq_bitmap_savegif(b, "keep.gif"), -1);
    // Lifted before the checks that follow. The check above is an EXPECT, so this line is reached
    // even if it fails.
    kq_driver_setwritelimit(-1);
    EXPECT_EQ(readall(dir / "keep.gif"), before);
    ASSERT_EQ(capture.console.size(), 1u);
    EXPECT_NE(capture.console[0].find("kq_bitmap_savegif"), std::string::npos);
    kq_bitmap_free(a);
    kq_bitmap_free(b);
}

TEST_F(BitmapGif, DamagedFilesNeverCrash)
{
    kq_tbitmap *b = noisy(23, 9);
    ASSERT_EQ(kq_bitmap_savegif(b, "seed.gif"), 0);
    kq_bitmap_free(b);
    writewithgiflib((dir / "inter.gif").string(), {4, 10, 0, 0, 4, 10, true, true, true});
    for (const char *name : {"seed.gif", "inter.gif"}) {
        const bytes data = readall(dir / name);
        // Header, map and descriptor end at byte 792 of seed.gif. Cuts there go in steps of 37,
        // and from 814 on at every length, where the code stream is.
        for (size_t n = 0; n <= data.size(); n += (n < 800 ? 37 : 1)) {
            writeall(dir / "f.gif", data.substr(0, n));
            kq_bitmap_free(kq_bitmap_loadgif("f.gif"));
        }
        // A step of 5 is coprime to 8, so the flips pass through all eight bit positions.
        for (size_t i = 0; i < data.size() * 8; i += 5) {
            bytes d = data;
            d[i / 8] = static_cast<char>(d[i / 8] ^ (1 << (i % 8)));
            writeall(dir / "f.gif", d);
            kq_bitmap_free(kq_bitmap_loadgif("f.gif"));
        }
    }
    // Random code streams at every code size, interlaced or not.
    uint32_t x = 7;
    std::vector<uint8_t> out(6 * 5);
    for (int round = 0; round < 2000; round++) {
        // Code sizes 2 to 8 in turn.
        bytes d(1, static_cast<char>(2 + round % 7));
        for (int k = 0; k < 40; k++) {
            x = x * 1664525u + 1013904223u;
            d += static_cast<char>(x >> 24);
        }
        // Overwrites the first random byte with a block length of 30. The next length is then the
        // random byte at index 32, with only eight bytes behind it, so it often points past the
        // end.
        d[1] = 30;
        auto *src = reinterpret_cast<const uint8_t *>(d.data());
        uint8_t *dst = out.data();
        // 64 is the interlace bit of the image flags, set in odd rounds.
        kq_bitmap_gifdecrunch(&src, src + d.size(), &dst, 6, 5, (round & 1) * 64);
        // The decoder advances src itself, and it must stop at the end of the data at the latest.
        ASSERT_LE(src, reinterpret_cast<const uint8_t *>(d.data()) + d.size());
    }
}

} // namespace
