/*
 * Checks the TGA, BMP, PCX, IFF and DDS readers, and the TGA writer, against files assembled byte
 * by byte in memory. Small builders return a file as a string, so a test can spoil one header
 * field or cut the data and leave the rest valid. The test writes that string under the fixture's
 * directory, loads it by bare name, and compares pixel and palette bytes with values worked out by
 * hand. Bitmaps that come back belong to the test, which frees them. The later tests cover failed
 * saves, headers that declare more than their data can hold, and damaged files.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstring>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_lowmem.h"

namespace {

// Supplies dir, readall, writeall and the captured console. Files go to dir / name but are loaded
// as plain name, so the tests rely on the fixture making both lead to the same place.
class BitmapFormats : public kq_chunkfilecapturetest {};

using bytes = std::string;
using kq_chunkbytes::le16;
using kq_chunkbytes::le32;

// High byte first, as IFF stores its numbers; the other formats here use le16 and le32. The casts
// keep eight bits each, so 0x1234 becomes 12 34.
bytes be16(int v)
{
    return bytes{static_cast<char>(v >> 8), static_cast<char>(v)};
}

// Splits into two 16-bit halves, upper half first: 0x40000000 becomes 40 00 00 00.
bytes be32(int v)
{
    return be16(v >> 16) + be16(v & 0xffff);
}

// Copies with an explicit length, so zero bytes inside the picture are kept and the result
// outlives the bitmap.
bytes picture(const kq_tbitmap *b)
{
    return bytes(reinterpret_cast<const char *>(b->picture), static_cast<size_t>(b->size));
}

// A palette entry is four bytes, alpha first, which is the order argb builds for the comparison.
// The index must stay within 0 to 255.
bytes entry(const kq_tbitmap *b, int i)
{
    return bytes(reinterpret_cast<const char *>(b->palette + 4 * i), 4);
}

// Alpha comes first, to match the palette's layout in memory. Values above 127 pass through the
// cast with their bits unchanged.
bytes argb(int a, int r, int g, int b)
{
    return bytes{static_cast<char>(a), static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
}

// A picture of the depth with pixels that differ in every channel.
kq_tbitmap *pattern(int w, int h, int bits)
{
    // The caller owns the bitmap and must free it.
    kq_tbitmap *b = kq_bitmap_create("pattern", w, h, bits);
    // Alpha is i / 3 on purpose unlike the 255 that a reloaded TGA shows, so a test can tell a
    // stored alpha from a fixed one. Entry 51 is alpha 17, red 51, green 204, blue 101.
    for (int i = 0; i < 256; i++)
        kq_bitmap_setpalette(b, i, i / 3, i, 255 - i, (i * 7) & 255);
    // 37 is odd, so 256 bytes in a row are all different (11, 48, 85 and so on); swapped channels
    // or rows therefore show up in a comparison.
    for (int i = 0; i < b->size; i++)
        b->picture[i] = static_cast<uint8_t>(i * 37 + 11);
    return b;
}

// Builds the 18-byte header alone; id bytes, colour map and pixels are appended by the caller in
// that order. A descriptor of 32 marks rows stored top-down, 0 bottom-up.
bytes tgaheader(int maptype, int type, int maplength, int mapentry, int w, int h, int depth, int descriptor,
                int idlength = 0)
{
    // The three zero words are the first map index and the picture's x and y origin.
    return bytes{static_cast<char>(idlength), static_cast<char>(maptype), static_cast<char>(type)} + le16(0) +
           le16(maplength) + bytes(1, static_cast<char>(mapentry)) + le16(0) + le16(0) + le16(w) + le16(h) +
           bytes{static_cast<char>(depth), static_cast<char>(descriptor)};
}

TEST_F(BitmapFormats, TgaRoundTripsEveryDepth)
{
    // Pairs the depth in memory with the depth in the file: 12 and 15 bits widen to 32, 16 bits to
    // 24, and the rest stay as they are.
    const struct {
        int bits, depth;
    } cases[] = {{8, 8}, {12, 32}, {15, 32}, {16, 24}, {24, 24}, {32, 32}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bits);
        kq_tbitmap *b = pattern(5, 3, c.bits);
        // Must be taken before the save, since the writer may convert and only a copy shows
        // whether it touched the caller's pixels.
        bytes before = picture(b);
        ASSERT_EQ(kq_bitmap_savetga(b, "pic.tga"), 0);
        EXPECT_EQ(picture(b), before) << "the writer changed its bitmap";
        EXPECT_EQ(b->bitpixel, c.bits);
        bytes file = readall(dir / "pic.tga");
        // Only 8 bits uses a colour map, with 256 entries of 24 bits and image type 1; the other
        // depths are type 2 with no map.
        bytes header = c.bits == 8 ? tgaheader(1, 1, 256, 24, 5, 3, 8, 32) : tgaheader(0, 2, 0, 0, 5, 3, c.depth, 32);
        EXPECT_EQ(file.substr(0, 18), header);
        // 256 entries of three bytes. With 15 pixels the whole file is 801 bytes at 8 bits, 63 at
        // 24 and 78 at 32.
        size_t map = c.bits == 8 ? 768 : 0;
        ASSERT_EQ(file.size(), 18 + map + 15 * static_cast<size_t>(c.depth / 8));
        // What the file should hold: the converted copy, B, G, R(, A).
        kq_tbitmap *want = kq_bitmap_copy(b);
        if (c.depth != c.bits)
            kq_bitmap_convert(want, c.depth);
        if (c.bits == 8) {
            // The pattern's red i, green 255 - i and blue i * 7 appear reversed in the file: entry
            // 1 is 7, 254, 1.
            for (int i = 0; i < 256; i++)
                EXPECT_EQ(file.substr(18 + 3 * i, 3), (bytes{static_cast<char>((i * 7) & 255),
                                                             static_cast<char>(255 - i), static_cast<char>(i)}));
        } else {
            // Compares the last pixel of both. Memory holds A, R, G, B at 32 bits and R, G, B at
            // 24, so blue sits at index 3 or 2 and red at 1 or 0, while the file puts blue at 0
            // and red at 2.
            const uint8_t *q = want->picture + want->size - c.depth / 8;
            const char *last = file.data() + file.size() - c.depth / 8;
            EXPECT_EQ(static_cast<uint8_t>(last[0]), q[c.depth == 32 ? 3 : 2]);
            EXPECT_EQ(static_cast<uint8_t>(last[2]), q[c.depth == 32 ? 1 : 0]);
        }
        kq_tbitmap *back = kq_bitmap_loadtga("pic.tga");
        ASSERT_NE(back, nullptr);
        // The bitmap takes its name from the file without the extension.
        EXPECT_STREQ(back->name, "pic");
        EXPECT_EQ(back->bitpixel, c.depth);
        EXPECT_EQ(back->sizex, 5);
        EXPECT_EQ(back->sizey, 3);
        EXPECT_EQ(picture(back), picture(want)) << "no row flip, channels in place";
        // Samples entries 0, 51, 102 and on to 255. Alpha is 255 at all depths because the 24-bit
        // map has no place for the pattern's i / 3; colours are compared only where a map was
        // written.
        for (int i = 0; i < 256; i += 51) {
            int a, r, g, bl;
            kq_bitmap_getpalette(back, i, &a, &r, &g, &bl);
            EXPECT_EQ(a, 255);
            if (c.bits == 8) {
                EXPECT_EQ(entry(back, i), argb(255, i, 255 - i, (i * 7) & 255));
            }
        }
        kq_bitmap_free(back);
        kq_bitmap_free(want);
        kq_bitmap_free(b);
    }
}

TEST_F(BitmapFormats, TgaRunLengthBottomUp)
{
    // Rows stored bottom-up: a run of three of one colour, then three literals.
    bytes d = tgaheader(0, 10, 0, 0, 3, 2, 24, 0) + "\x82" + bytes{1, 2, 3} + "\x02" +
              bytes{10, 20, 30, 11, 21, 31, 12, 22, 32};
    // In a packet header the top bit means a run and the low seven bits hold the count less one:
    // 0x82 is a run of three, 0x02 three literals.
    writeall(dir / "rle.tga", d);
    kq_tbitmap *b = kq_bitmap_loadtga("rle.tga");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->bitpixel, 24);
    // The literals were stored last, so they form the top row, and B, G, R turns round: 10, 20, 30
    // becomes 30, 20, 10.
    EXPECT_EQ(picture(b), (bytes{30, 20, 10, 31, 21, 11, 32, 22, 12, 3, 2, 1, 3, 2, 1, 3, 2, 1}));
    // The cube's colours, opaque.
    EXPECT_EQ(entry(b, 255), argb(255, 255, 255, 255));
    // The bits of 0x29 split as 001 01 001: red 1 of 7, green 1 of 3, blue 1 of 7, which gives 36,
    // 85, 36.
    EXPECT_EQ(entry(b, 0x29), argb(255, 36, 85, 36));
    kq_bitmap_free(b);
    // A run cut in the middle: its pixel fills what is asked and no more.
    const uint8_t src[] = {0x85, 7, 8};
    // The decoder moves both pointers through their addresses, so working copies are needed to
    // measure how far each went.
    const uint8_t *s = src;
    uint8_t out[7] = {};
    uint8_t *o = out;
    // 0x85 asks for six pixels of two bytes, but only five bytes are wanted: two whole pixels and
    // the first byte of a third. The buffer's last two zeros would change if the decoder wrote on.
    kq_bitmap_tgadecrunch(&s, src + 3, &o, 2, 5);
    EXPECT_EQ(o - out, 5);
    EXPECT_EQ(s - src, 3);
    EXPECT_EQ(bytes(out, out + 7), (bytes{7, 8, 7, 8, 7, 0, 0}));
}

TEST_F(BitmapFormats, TgaRefusesOtherTypesAndKeepsALongMap)
{
    // Four data bytes are enough for 2 x 2 at 8 bits, so the image type alone causes the refusal.
    for (int type : {3, 11, 0}) {
        writeall(dir / "t.tga", tgaheader(0, type, 0, 0, 2, 2, 8, 32) + bytes(4, 1));
        EXPECT_EQ(kq_bitmap_loadtga("t.tga"), nullptr) << type;
    }
    // Eight bytes cover four pixels of two bytes, which leaves the depth of 15 as the reason for
    // the refusal.
    writeall(dir / "t.tga", tgaheader(0, 2, 0, 0, 2, 2, 15, 32) + bytes(8, 1));
    EXPECT_EQ(kq_bitmap_loadtga("t.tga"), nullptr);
    // 2 x 2 at 24 bits needs 12 bytes. Eleven are refused here and the full twelve load next, so
    // the limit is tested from both sides.
    writeall(dir / "t.tga", tgaheader(0, 2, 0, 0, 2, 2, 24, 32) + bytes(11, 1));
    EXPECT_EQ(kq_bitmap_loadtga("t.tga"), nullptr) << "raw pixels cut short";
    writeall(dir / "t.tga", tgaheader(0, 2, 0, 0, 2, 2, 24, 32) + bytes(12, 1));
    kq_tbitmap *whole = kq_bitmap_loadtga("t.tga");
    EXPECT_NE(whole, nullptr);
    kq_bitmap_free(whole);
    writeall(dir / "t.tga", tgaheader(0, 2, 0, 0, 0, 2, 8, 32));
    EXPECT_EQ(kq_bitmap_loadtga("t.tga"), nullptr) << "no pixels";
    // 300 entries of 48 bits: 1800 map bytes, of which 256 entries are taken.
    bytes map;
    // Each entry is i, i + 1, i + 2 and three zeros, so a reader's step through the map can be
    // told from the colours it finds.
    for (int i = 0; i < 300; i++)
        map += bytes{static_cast<char>(i), static_cast<char>(i + 1), static_cast<char>(i + 2), 0, 0, 0};
    // Three id bytes stand between header and map and have to be skipped through the id length
    // field.
    writeall(dir / "m.tga", tgaheader(1, 1, 300, 48, 2, 1, 8, 32, 3) + "abc" + map + bytes{5, 6});
    kq_tbitmap *b = kq_bitmap_loadtga("m.tga");
    ASSERT_NE(b, nullptr);
    // The pixels 5 and 6 are found only if the reader passes the full 1800 map bytes, not just the
    // 768 it turns into colours.
    EXPECT_EQ(picture(b), (bytes{5, 6}));
    // Triples over the buffer: entry 1 is bytes 3 to 5 of the map.
    EXPECT_EQ(entry(b, 0), argb(255, 2, 1, 0));
    EXPECT_EQ(entry(b, 1), argb(255, 0, 0, 0));
    // Bytes 6 to 8 of the map are 1, 2, 3, read as blue, green, red.
    EXPECT_EQ(entry(b, 2), argb(255, 3, 2, 1));
    kq_bitmap_free(b);
}

// Puts a 14-byte file header before the info header, palette and rows, and fills in sizes and
// offset from the parts. The caller supplies rows already padded to four bytes.
bytes bmp(int headersize, int w, int h, int bits, int compression, const bytes &palette, const bytes &data)
{
    bytes info = le32(headersize) + le32(w) + le32(h) + le16(1) + le16(bits) + le32(compression) +
                 le32(static_cast<int>(data.size())) + le32(0) + le32(0) + le32(0) + le32(0);
    // The fields above fill 40 bytes. A size of 124 adds zeros behind them, and 12 cuts them off
    // after the height.
    info.resize(static_cast<size_t>(headersize), 0);
    // The pixel offset counts both headers and the palette: 14 + 40 + 64 = 118 for a 16-colour
    // file.
    int offset = 14 + headersize + static_cast<int>(palette.size());
    return "BM" + le32(offset + static_cast<int>(data.size())) + le32(0) + le32(offset) + info + palette + data;
}

TEST_F(BitmapFormats, BmpRowsPaddingAndNibbles)
{
    // 3 wide at 24 bits: 9 pixel bytes and 3 pad bytes a row, bottom-up.
    bytes rows = bytes{1, 2, 3, 4, 5, 6, 7, 8, 9} + bytes(3, 'x') + bytes{11, 12, 13, 14, 15, 16, 17, 18, 19} +
                 bytes(3, 'x');
    // The pad bytes are 'x', so a reader that takes them for pixels gives visibly wrong values.
    writeall(dir / "a.bmp", bmp(40, 3, 2, 24, 0, "", rows));
    kq_tbitmap *b = kq_bitmap_loadbmp("a.bmp");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->bitpixel, 24);
    // The second stored row comes out on top, and within a pixel 11, 12, 13 turns into 13, 12, 11.
    EXPECT_EQ(picture(b), (bytes{13, 12, 11, 16, 15, 14, 19, 18, 17, 3, 2, 1, 6, 5, 4, 9, 8, 7}));
    EXPECT_EQ(entry(b, 255), argb(0, 255, 255, 255)) << "the cube, alpha 0";
    kq_bitmap_free(b);
    // A negative height: the same rows top-down.
    writeall(dir / "a.bmp", bmp(40, 3, -2, 24, 0, "", rows));
    b = kq_bitmap_loadbmp("a.bmp");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(picture(b), (bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 13, 12, 11, 16, 15, 14, 19, 18, 17}));
    kq_bitmap_free(b);
    // 5 wide at 4 bits: 3 bytes and 1 pad byte, the high nibble left.
    bytes palette;
    // Stored as blue, green, red and a filler 'z'. Entry 3 is 3, 6, 9 and loads as red 9, green 6,
    // blue 3, with alpha 255 in place of the filler.
    for (int i = 0; i < 16; i++)
        palette += bytes{static_cast<char>(i), static_cast<char>(2 * i), static_cast<char>(3 * i), 'z'};
    // Five nibbles take 20 bits, so three bytes, and one more pads the row to four. 0x5f gives
    // only the pixel 5; its low nibble lies outside the width.
    writeall(dir / "n.bmp", bmp(40, 5, 1, 4, 0, palette, bytes{0x12, 0x34, 0x5f, 'p'}));
    b = kq_bitmap_loadbmp("n.bmp");
    ASSERT_NE(b, nullptr);
    // Nibbles are widened to one byte a pixel, so the loaded bitmap is 8 bits deep.
    EXPECT_EQ(b->bitpixel, 8);
    EXPECT_EQ(picture(b), (bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(entry(b, 3), argb(255, 9, 6, 3));
    kq_bitmap_free(b);
    // 16 bits: X1R5G5B5 to RGB565.
    writeall(dir / "w.bmp", bmp(40, 2, 1, 16, 0, "", le16(0xffff) + le16(0x7c1f)));
    b = kq_bitmap_loadbmp("w.bmp");
    ASSERT_NE(b, nullptr);
    // Green goes from five bits to six by a shift, 31 to 62, so white becomes 0xffdf and not
    // 0xffff. 0x7c1f has no green and becomes 0xf81f.
    EXPECT_EQ(picture(b), le16(0xffdf) + le16(0xf81f));
    kq_bitmap_free(b);
}

TEST_F(BitmapFormats, BmpPaletteAfterALongHeaderAndRefusals)
{
    bytes palette;
    for (int i = 0; i < 256; i++)
        palette += bytes{static_cast<char>(i), static_cast<char>(i / 2), static_cast<char>(255 - i), 0};
    // The palette starts at 14 + 124 = 138. A reader that assumed a 40-byte header would take
    // header zeros for colours.
    writeall(dir / "v5.bmp", bmp(124, 2, 1, 8, 0, palette, bytes{7, static_cast<char>(200), 0, 0}));
    kq_tbitmap *b = kq_bitmap_loadbmp("v5.bmp");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(picture(b), (bytes{7, static_cast<char>(200)}));
    EXPECT_EQ(entry(b, 7), argb(255, 248, 3, 7));
    EXPECT_EQ(entry(b, 200), argb(255, 55, 100, 200));
    kq_bitmap_free(b);
    // Four bytes are a full row for one pixel at any depth tried with it below, so those refusals
    // come from the header fields.
    const bytes row(4, 1);
    writeall(dir / "x.bmp", bmp(40, 1, 1, 24, 1, "", row));
    EXPECT_EQ(kq_bitmap_loadbmp("x.bmp"), nullptr) << "run-length";
    writeall(dir / "x.bmp", bmp(40, 1, 1, 32, 0, "", row));
    EXPECT_EQ(kq_bitmap_loadbmp("x.bmp"), nullptr) << "32 bits";
    writeall(dir / "x.bmp", bmp(40, 1, 1, 1, 0, bytes(8, 0), row));
    EXPECT_EQ(kq_bitmap_loadbmp("x.bmp"), nullptr) << "1 bit";
    writeall(dir / "x.bmp", bmp(12, 1, 1, 24, 0, "", row));
    EXPECT_EQ(kq_bitmap_loadbmp("x.bmp"), nullptr) << "a header under 40 bytes";
    // A row is six pixel bytes and two of padding, so two rows need 16. The one byte missing is
    // padding, and the file is still refused.
    writeall(dir / "x.bmp", bmp(40, 2, 2, 24, 0, "", bytes(15, 1)));
    EXPECT_EQ(kq_bitmap_loadbmp("x.bmp"), nullptr) << "data shorter than the picture";
    writeall(dir / "x.bmp", bmp(40, 0, 2, 24, 0, "", row));
    EXPECT_EQ(kq_bitmap_loadbmp("x.bmp"), nullptr) << "no width";
    // 65536 x 65536 x 3 is three times 2^32 and wraps to 0 in 32 bits, which would seem to fit a
    // file of any length.
    writeall(dir / "x.bmp", bmp(40, 0x10000, 0x10000, 24, 0, "", row));
    EXPECT_EQ(kq_bitmap_loadbmp("x.bmp"), nullptr) << "larger than its file";
}

// Lays out a 128-byte header, the line data, a marker byte and 768 palette bytes. The header
// stores the last column and row, not the size, hence w - 1 and h - 1.
bytes pcx(int w, int h, int perline, int encoding, const bytes &data, int marker = 12)
{
    bytes head = bytes{10, 5, static_cast<char>(encoding), 8} + le16(0) + le16(0) + le16(w - 1) + le16(h - 1) +
                 le16(72) + le16(72) + bytes(48, 0) + bytes{0, 1} + le16(perline) + le16(1) + bytes(58, 0);
    bytes rgb;
    // Stored as red, green, blue. Entry 2 is 2, 0x57, 9.
    for (int i = 0; i < 256; i++)
        rgb += bytes{static_cast<char>(i), static_cast<char>(i ^ 0x55), 9};
    return head + data + bytes(1, static_cast<char>(marker)) + rgb;
}

TEST_F(BitmapFormats, PcxLinesAndRuns)
{
    // Width 5, 6 bytes a line: a run of 4, a literal, a run of 0 (its byte eaten), the pad byte.
    bytes line = bytes{static_cast<char>(0xc4), 9, 3, static_cast<char>(0xc0), 77, 'P'};
    // The line decodes to 4 + 1 + 0 + 1 = 6 bytes. If the run of 0 left its 77 behind, that would
    // fill the sixth place and 'P' would open the second row.
    writeall(dir / "p.pcx", pcx(5, 2, 6, 1, line + line));
    kq_tbitmap *b = kq_bitmap_loadpcx("p.pcx");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->sizex, 5);
    EXPECT_EQ(b->sizey, 2);
    EXPECT_EQ(picture(b), (bytes{9, 9, 9, 9, 3, 9, 9, 9, 9, 3}));
    EXPECT_EQ(entry(b, 2), argb(255, 2, 0x57, 9));
    kq_bitmap_free(b);
    // Encoding 0 means plain bytes; the sixth is beyond the width and is dropped.
    writeall(dir / "p.pcx", pcx(5, 1, 6, 0, bytes{1, 2, 3, 4, 5, 6}));
    b = kq_bitmap_loadpcx("p.pcx");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(picture(b), (bytes{1, 2, 3, 4, 5}));
    kq_bitmap_free(b);
    writeall(dir / "p.pcx", pcx(5, 1, 6, 0, bytes(6, 1), 13));
    EXPECT_EQ(kq_bitmap_loadpcx("p.pcx"), nullptr) << "no palette marker";
    writeall(dir / "p.pcx", pcx(5, 1, 4, 0, bytes(6, 1)));
    EXPECT_EQ(kq_bitmap_loadpcx("p.pcx"), nullptr) << "fewer bytes a line than pixels";
    // With no data the file is exactly 128 + 1 + 768 = 897 bytes, and dropping one leaves 896.
    writeall(dir / "p.pcx", pcx(5, 1, 6, 0, "").substr(1));
    EXPECT_EQ(kq_bitmap_loadpcx("p.pcx"), nullptr) << "under 897 bytes";
}

// Tag, big-endian length, data. The length states the data without the pad byte, so a reader has
// to round odd lengths up to reach the next chunk.
bytes iffchunk(const char *tag, const bytes &data)
{
    bytes c = bytes(tag, 4) + be32(static_cast<int>(data.size())) + data;
    if (data.size() % 2 != 0)
        c += bytes(1, 0);
    return c;
}

// Nests a 20-byte BMHD, an optional CMAP of two colours and the BODY inside a FORM. An empty body
// leaves the BODY chunk out altogether, which the last refusal below depends on.
bytes iff(const char *type, int w, int h, int planes, int compression, const bytes &body, bool cmap = true)
{
    bytes bmhd = be16(w) + be16(h) + be16(0) + be16(0) +
                 bytes{static_cast<char>(planes), 0, static_cast<char>(compression), 0} + be16(0) + bytes{1, 1} +
                 be16(w) + be16(h);
    bytes inner = bytes(type, 4) + iffchunk("BMHD", bmhd);
    if (cmap)
        inner += iffchunk("CMAP", bytes{10, 20, 30, 40, 50, 60});
    if (!body.empty())
        inner += iffchunk("BODY", body);
    return iffchunk("FORM", inner);
}

TEST_F(BitmapFormats, IffPbmOnly)
{
    // Four literals, the no-op 128, a run of three.
    bytes body = bytes{3, 1, 2, 3, 4, static_cast<char>(128), static_cast<char>(0xfe), 9};
    // A control byte n below 128 means n + 1 literals, and above 128 a run of 257 - n: 3 gives
    // four bytes and 0xfe gives three, together the width of 7.
    writeall(dir / "i.iff", iff("PBM ", 7, 1, 8, 1, body));
    kq_tbitmap *b = kq_bitmap_loadiff("i.iff");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(picture(b), (bytes{1, 2, 3, 4, 9, 9, 9}));
    EXPECT_EQ(entry(b, 1), argb(255, 40, 50, 60));
    kq_bitmap_free(b);
    // A body that ends early leaves zeros.
    writeall(dir / "i.iff", iff("pbm ", 4, 2, 8, 1, bytes{static_cast<char>(0xfd), 5}));
    b = kq_bitmap_loadiff("i.iff");
    ASSERT_NE(b, nullptr);
    // 0xfd is a run of 257 - 253 = 4, which fills the first of two rows. The lower-case type tag
    // is accepted too.
    EXPECT_EQ(picture(b), (bytes{5, 5, 5, 5, 0, 0, 0, 0}));
    kq_bitmap_free(b);
    // At 24 planes no CMAP is needed, and the bytes are already in R, G, B order, so they load
    // unchanged.
    writeall(dir / "i.iff", iff("PBM ", 2, 1, 24, 0, bytes{1, 2, 3, 4, 5, 6}, false));
    b = kq_bitmap_loadiff("i.iff");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->bitpixel, 24);
    EXPECT_EQ(picture(b), (bytes{1, 2, 3, 4, 5, 6}));
    kq_bitmap_free(b);
    // A body whose length passes the end of the file: what is there, then zeros.
    bytes cut = iff("PBM ", 4, 1, 8, 0, bytes{1, 2});
    // The file ends with the BODY length and its two data bytes, so the length starts six bytes
    // from the end.
    cut.replace(cut.size() - 6, 4, be32(0x40000000));
    writeall(dir / "i.iff", cut);
    b = kq_bitmap_loadiff("i.iff");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(picture(b), (bytes{1, 2, 0, 0}));
    kq_bitmap_free(b);
    writeall(dir / "i.iff", iff("ILBM", 2, 1, 8, 0, bytes{1, 2}));
    EXPECT_EQ(kq_bitmap_loadiff("i.iff"), nullptr);
    writeall(dir / "i.iff", iff("PBM ", 2, 1, 4, 0, bytes{1, 2}));
    EXPECT_EQ(kq_bitmap_loadiff("i.iff"), nullptr) << "4 planes";
    writeall(dir / "i.iff", iff("PBM ", 2, 1, 8, 0, ""));
    EXPECT_EQ(kq_bitmap_loadiff("i.iff"), nullptr) << "no BODY";
}

// The 128 bytes before the data hold the height ahead of the width. formatsize is the size field
// of the pixel format, 32 in a valid file.
bytes dds(const char *code, int w, int h, int formatsize, const bytes &data)
{
    bytes d = bytes("DDS ") + le32(124) + le32(0) + le32(h) + le32(w) + bytes(14 * 4, 0) + le32(formatsize) +
              le32(4) + bytes(code, 4) + bytes(40, 0);
    return d + data;
}

TEST_F(BitmapFormats, DdsBlocks)
{
    // 6 x 6 in DXT1: 2 x 2 blocks of 8 bytes, a white first block.
    bytes blocks = bytes{-1, -1, -1, -1, 0, 0, 0, 0} + bytes(24, 0);
    writeall(dir / "d.dds", dds("DXT1", 6, 6, 32, blocks));
    kq_tbitmap *b = kq_bitmap_loaddds("d.dds");
    ASSERT_NE(b, nullptr);
    // Here the name is fixed, not taken from the file as in the TGA test.
    EXPECT_STREQ(b->name, "kqtc");
    EXPECT_EQ(b->bitpixel, 24);
    EXPECT_EQ(b->sizex, 6);
    // The blocks as the kqtc decoder makes them of the same data.
    kq_tbitmap *want = kq_bitmap_create("want", 6, 6, 24);
    kq_bitmap_convertfromkqtc(want, reinterpret_cast<const uint8_t *>(blocks.data()), kq_kqtc_dxt1);
    EXPECT_EQ(picture(b), picture(want));
    // Keeps the comparison above from passing on two blank pictures: the first pixel, from the
    // white block, must not be black, and the last one, from a zero block, must be.
    EXPECT_NE(picture(b).substr(0, 3), bytes(3, 0));
    EXPECT_EQ(picture(b).substr(3 * 6 * 6 - 3), bytes(3, 0));
    kq_bitmap_free(want);
    kq_bitmap_free(b);
    writeall(dir / "d.dds", dds("DXT1", 6, 6, 32, blocks.substr(1)));
    EXPECT_EQ(kq_bitmap_loaddds("d.dds"), nullptr) << "data shorter than the picture";
    // A single 16-byte block covers 4 x 4. The code is matched in lower case as well, and DXT5
    // loads as 32 bits because it carries alpha.
    writeall(dir / "d.dds", dds("dxt5", 4, 4, 32, bytes(16, 0)));
    b = kq_bitmap_loaddds("d.dds");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->bitpixel, 32);
    kq_bitmap_free(b);
    writeall(dir / "d.dds", dds("DXT5", 4, 4, 32, bytes(16, 0)));
    b = kq_bitmap_loaddds("d.dds");
    EXPECT_NE(b, nullptr);
    kq_bitmap_free(b);
    // 64 x 32 blocks of 8 bytes, 16384 in all.
    writeall(dir / "d.dds", dds("DXT1", 256, 128, 32, bytes(64 * 32 * 8, 0)));
    b = kq_bitmap_loaddds("d.dds");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->sizex, 256);
    EXPECT_EQ(b->sizey, 128);
    kq_bitmap_free(b);
    for (const char *code : {"DXT2", "RGBA"}) {
        writeall(dir / "d.dds", dds(code, 4, 4, 32, bytes(16, 0)));
        EXPECT_EQ(kq_bitmap_loaddds("d.dds"), nullptr) << code;
    }
    writeall(dir / "d.dds", dds("DXT1", 4, 4, 24, bytes(16, 0)));
    EXPECT_EQ(kq_bitmap_loaddds("d.dds"), nullptr) << "pixel format size";
}

TEST_F(BitmapFormats, AFailedTgaSaveKeepsTheOldFile)
{
    kq_tbitmap *a = pattern(4, 4, 24);
    // Takes 18 + 64 * 64 * 4 = 16402 bytes as a file, far over the limit set below.
    kq_tbitmap *b = pattern(64, 64, 32);
    ASSERT_EQ(kq_bitmap_savetga(a, "keep.tga"), 0);
    bytes before = readall(dir / "keep.tga");
    // Drops earlier messages so that the count of one below belongs to the failed save.
    capture.console.clear();
    kq_driver_setwritelimit(100);
    // Not an ASSERT, which would leave the test here with the write limit still in force.
    EXPECT_EQ(kq_bitmap_savetga(b, "keep.tga"), -1);
    kq_driver_setwritelimit(-1);
    EXPECT_EQ(readall(dir / "keep.tga"), before);
    ASSERT_EQ(capture.console.size(), 1u);
    EXPECT_NE(capture.console[0].find("kq_bitmap_savetga"), std::string::npos);
    // Saving null returns 0, unlike the -1 of a failed write.
    EXPECT_EQ(kq_bitmap_savetga(nullptr, "keep.tga"), 0);
    kq_bitmap_free(a);
    kq_bitmap_free(b);
}

// A few bytes that declare a picture of megabytes: refused before anything
// of the declared size is allocated (the heap's high-water mark stays
// low), also when the data are cut short and the rows would be flipped.
TEST_F(BitmapFormats, DeclaredSizesTheDataCannotMakeAreRefused)
{
    // The data fall far short of the sizes declared: the ten PCX runs of 63 make 630 pixels of
    // 4,000,000, and the IFF run 257 - 129 = 128 bytes of 4,000,000.
    const struct {
        const char *what;
        const char *name;
        bytes data;
        kq_tbitmap *(*load)(const char *);
    } cases[] = {
        // 917 bytes: twenty bytes of runs for 2000 lines of 2000.
        {"pcx runs", "big.pcx", pcx(2000, 2000, 2000, 1, bytes(20, static_cast<char>(0xff))), kq_bitmap_loadpcx},
        {"pcx raw", "big.pcx", pcx(2000, 2000, 2000, 0, bytes(20, 7)), kq_bitmap_loadpcx},
        // 19 bytes: a run header without its pixel.
        {"tga run header", "big.tga", tgaheader(0, 10, 0, 0, 1000, 1000, 32, 32) + "\xff", kq_bitmap_loadtga},
        // 30 bytes, bottom-up: three runs at most.
        {"tga bottom-up runs", "big.tga",
         tgaheader(0, 10, 0, 0, 1000, 1000, 32, 0) + "\xff" + bytes{1, 2, 3, 4} + "\xff" + bytes{5, 6, 7, 8} + "\x81" +
             bytes{9},
         kq_bitmap_loadtga},
        {"tga map past the end", "big.tga", tgaheader(1, 9, 256, 24, 2000, 2000, 8, 32) + bytes(20, 1),
         kq_bitmap_loadtga},
        {"iff runs", "big.iff", iff("PBM ", 1000, 1000, 32, 1, bytes{static_cast<char>(0x81), 7}), kq_bitmap_loadiff},
        {"iff raw", "big.iff", iff("PBM ", 1000, 1000, 24, 0, bytes(6, 1)), kq_bitmap_loadiff},
    };
    for (const auto &c : cases) {
        writeall(dir / c.name, c.data);
        // The mark only rises, so the difference taken after the load is how far that load pushed
        // it. The smallest picture declared here needs 3,000,000 bytes, well above the 1 MB
        // allowed.
        const unsigned before = kq_lowmem_getmaxused();
        kq_tbitmap *b = c.load(c.name);
        EXPECT_EQ(b, nullptr) << c.what;
        EXPECT_LT(kq_lowmem_getmaxused() - before, 1u << 20) << c.what;
        kq_bitmap_free(b);
    }
    // The same runs for what they can make load, cut short: zeros after them.
    writeall(dir / "fits.pcx", pcx(63, 2, 63, 1, bytes{static_cast<char>(0xff), 5, static_cast<char>(0xc1), 6}));
    // Two runs could give up to 2 * 63 = 126 pixels, the whole picture, so the size is accepted;
    // these two give 63 + 1, and 62 zeros follow.
    kq_tbitmap *b = kq_bitmap_loadpcx("fits.pcx");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(picture(b), bytes(63, 5) + bytes(1, 6) + bytes(62, 0));
    kq_bitmap_free(b);
    writeall(dir / "fits.tga", tgaheader(0, 10, 0, 0, 128, 1, 8, 32) + "\xff" + bytes{4});
    // 0xff is a run of 128, exactly the declared width.
    b = kq_bitmap_loadtga("fits.tga");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(picture(b), bytes(128, 4));
    kq_bitmap_free(b);
}

// Every reader on every cut and on single-bit changes of a valid file.
TEST_F(BitmapFormats, DamagedFilesNeverCrash)
{
    kq_tbitmap *t = pattern(7, 5, 32);
    ASSERT_EQ(kq_bitmap_savetga(t, "seed.tga"), 0);
    kq_bitmap_free(t);
    bytes line = bytes{static_cast<char>(0xc4), 9, 3, static_cast<char>(0xc0), 77, 'P'};
    // Valid seeds with sizes that match their data: the BMP has two rows of four bytes, the DDS
    // two blocks of 16.
    const struct {
        const char *name;
        bytes data;
        kq_tbitmap *(*load)(const char *);
    } files[] = {
        {"f.tga", readall(dir / "seed.tga"), kq_bitmap_loadtga},
        {"f.tga", tgaheader(0, 10, 0, 0, 3, 2, 24, 0) + "\x82" + bytes{1, 2, 3} + "\x02" + bytes(9, 4),
         kq_bitmap_loadtga},
        {"f.bmp", bmp(40, 5, 2, 4, 0, bytes(64, 3), bytes(8, 0x35)), kq_bitmap_loadbmp},
        {"f.pcx", pcx(5, 2, 6, 1, line + line), kq_bitmap_loadpcx},
        {"f.iff", iff("PBM ", 7, 1, 8, 1, bytes{3, 1, 2, 3, 4, static_cast<char>(128), static_cast<char>(0xfe), 9}),
         kq_bitmap_loadiff},
        {"f.dds", dds("DXT5", 8, 4, 32, bytes(32, 0x5a)), kq_bitmap_loaddds},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        // Runs from an empty file up to and including the whole one.
        for (size_t n = 0; n <= f.data.size(); n++) {
            writeall(dir / f.name, f.data.substr(0, n));
            // The result may be a bitmap or null and either goes to the free. Nothing is expected
            // of it, since the test is that the loop finishes.
            kq_bitmap_free(f.load(f.name));
        }
        // A step of 3 shares no factor with 8, so over eight flips the bit position takes the
        // values 0, 3, 6, 1, 4, 7, 2, 5, and no byte is passed over.
        for (size_t i = 0; i < f.data.size() * 8; i += 3) {
            // Starts from the intact data each time, so flips do not add up.
            bytes d = f.data;
            d[i / 8] = static_cast<char>(d[i / 8] ^ (1 << (i % 8)));
            writeall(dir / f.name, d);
            kq_bitmap_free(f.load(f.name));
        }
    }
    EXPECT_EQ(kq_bitmap_loadtga("missing.tga"), nullptr);
}

} // namespace
