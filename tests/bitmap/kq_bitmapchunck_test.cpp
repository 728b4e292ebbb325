/*
 * Checks how a bitmap is written to and read from a BVLD chunk. Small helpers assemble chunk bytes
 * in memory as a given version stored them; several tests put such bytes in a file, load them and
 * compare name, sides, depth, crunch type, palette block and picture bytes with what went in.
 * Others save real bitmaps and read them back, alone or inside an outer chunk. Console lines
 * collect in the fixture's capture, so the tests that expect a warning clear it before each case.
 * A loaded bitmap belongs to the test, which frees it.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kq_bitmap.h"
#include "kq_crunch.h"
#include "kq_driver.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_testhooks.h"
#include "kq_tolvenar.h"

namespace {

class BitmapChunck : public kq_chunkfilecapturetest {};

constexpr char newer[] = "kq_bitmap_loadchunck() warning: newer version found.";
constexpr char obsolete[] = "kq_bitmap_loadchunck() error: obsolete file found!";
constexpr char damaged[] = "kq_bitmap_loadchunck() warning: damaged picture.";

using bytes = std::string;
using kq_chunkbytes::chunk;
using kq_chunkbytes::le16;
using kq_chunkbytes::le32;
using kq_chunkbytes::packed;

// Stepping by 29, an odd number, gives 256 different values before the pattern repeats, so a lost
// or shifted byte shows in a comparison; seed moves the start. With seed 5, byte 0 is 5 and byte 2
// is 63.
bytes pixels(int n, int seed)
{
    bytes b;
    for (int i = 0; i < n; i++)
        b.push_back(static_cast<char>((i * 29 + seed) & 0xff));
    return b;
}

// 256 entries a, r, g, b of a recognisable table.
bytes table()
{
    bytes t;
    for (int i = 0; i < 256; i++)
        t += bytes{static_cast<char>(i ^ 0x5a), static_cast<char>(i), static_cast<char>(255 - i),
                   static_cast<char>(i * 3)};
    return t;
}

// A BVLD chunk of the layout a writer of that version stored.
struct oldpicture {
    int version; // 0: no VERS
    bytes name;
    // Stored as given, with no check against picture, so a case can claim sides, a type or a size
    // that its bytes do not bear out.
    int sizex, sizey, bits, crunch, size;
    bytes palette; // the PALE payload as stored, empty for none
    bytes picture;
};

bytes oldname(int version, const bytes &name)
{
    // A field of 512 bytes filled up with zeros. The name must not be longer than that, since the
    // subtraction is unsigned and would wrap to a huge count.
    if (version < 6225)
        return name + bytes(512 - name.size(), 0);
    if (version < 6227)
        return le32(static_cast<int>(name.size())) + name;
    // From 6227 on the terminating zero is packed and counted with the name, so an empty name
    // still has one byte to pack and "one" has an unpacked length of 4. From 8530 the level rises
    // to 6 and the packed length takes four bytes instead of two.
    bytes withnul = name + bytes(1, 0);
    bytes stream = packed(withnul, version < 8530 ? 3 : 6);
    if (version < 8530)
        return le16(static_cast<int>(withnul.size())) + le16(static_cast<int>(stream.size())) + stream;
    return le16(static_cast<int>(withnul.size())) + le32(static_cast<int>(stream.size())) + stream;
}

bytes build(const oldpicture &p)
{
    // Version 0 writes no VERS child and, being below 1281, also takes the HEAD branch, which is
    // how a file with no version is made.
    bytes body = p.version != 0 ? chunk("VERS", le32(p.version)) : bytes();
    if (p.version <= 1281) {
        // Sixteen bytes for the name, cut or filled with zeros. A name of 16 characters or more
        // leaves no room for a terminating zero, and min keeps the fill count from wrapping below
        // zero. With the word after it and the five below, HEAD is 40 bytes.
        bytes head = p.name.substr(0, 16) + bytes(16 - std::min<size_t>(16, p.name.size()), 0) + le32(77);
        for (int v : {p.sizex, p.sizey, p.bits, p.crunch, p.size})
            head += le32(v);
        body += chunk("HEAD", head);
    } else {
        body += chunk("NAME", oldname(p.version, p.name)) + chunk("SIZX", le32(p.sizex)) +
                chunk("SIZY", le32(p.sizey)) + chunk("BITP", le32(p.bits)) + chunk("PACK", le32(p.crunch)) +
                chunk("SIZE", le32(p.size));
    }
    if (!p.palette.empty())
        body += chunk("PALE", p.palette);
    return chunk("BVLD", body + chunk("PICT", p.picture));
}

kq_tbitmap *loadbytes(const bytes &file)
{
    writeall("in.bvf", file);
    return kq_bitmap_load("in.bvf");
}

bytes picture(kq_tbitmap *b)
{
    return bytes(reinterpret_cast<char *>(b->picture), static_cast<size_t>(b->size));
}

bytes palette(kq_tbitmap *b, int n = kq_bitmap_palettesize)
{
    return bytes(reinterpret_cast<char *>(b->palette), static_cast<size_t>(n));
}

// The 1536-byte block of a table with its computed shadow words.
bytes withshadow(const bytes &t)
{
    bytes p = t;
    for (int i = 0; i < 256; i++) {
        auto e = reinterpret_cast<const uint8_t *>(t.data() + 4 * i);
        // A shadow word is the entry's colour in 5-6-5 bits with alpha left out. Entry 1 of
        // table() has red 1, green 254 and blue 3: red and blue lose their low three bits and
        // vanish, green gives 252 << 3, so the word is 0x07e0.
        p += le16(((e[1] & 0xf8) << 8) | ((e[2] & 0xfc) << 3) | (e[3] >> 3));
    }
    return p;
}

kq_tbitmap *make(const char *name, int sizex, int sizey, int bits, int seed)
{
    kq_tbitmap *b = kq_bitmap_create(name, sizex, sizey, bits);
    bytes p = pixels(b->size, seed);
    std::memcpy(b->picture, p.data(), p.size());
    return b;
}

TEST_F(BitmapChunck, APictureWritesItsNineChildrenInOrder)
{
    kq_tbitmap *b = make("one", 1, 1, 8, 7);
    kq_bitmap_setpalette(b, 3, 9, 8, 7, 6);
    char temporary[kq_file_namesize];
    int h = -1;
    kq_file_opensave("one.bvf", &h, temporary);
    int length = kq_bitmap_savechunck(b, h);
    EXPECT_EQ(kq_file_closesave(h, "one.bvf", temporary), 0);
    bytes file = readall("one.bvf");
    ASSERT_EQ(static_cast<size_t>(length), file.size());
    ASSERT_EQ(file.substr(0, 4), "BVLD");
    std::vector<bytes> tags, payloads;
    // Walks the children from behind the 8-byte BVLD header. A child's length includes its own tag
    // and length word, so the payload is n - 8 bytes and the next child starts n bytes on; a SIZX
    // child is 12 long with a payload of 4.
    for (size_t at = 8; at + 8 <= file.size();) {
        int n = 0;
        std::memcpy(&n, file.data() + at + 4, 4);
        tags.push_back(file.substr(at, 4));
        payloads.push_back(file.substr(at + 8, static_cast<size_t>(n) - 8));
        at += static_cast<size_t>(n);
    }
    EXPECT_EQ(tags, (std::vector<bytes>{"VERS", "NAME", "SIZX", "SIZY", "BITP", "PACK", "SIZE", "PALE", "PICT"}));
    ASSERT_EQ(tags.size(), 9u);
    EXPECT_EQ(payloads[0], le32(12548));
    EXPECT_EQ(payloads[1], oldname(kq_tolvenar_getversion(), "one"));
    const int fields[] = {1, 1, 8, 0, 1};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(payloads[2 + i], le32(fields[i])) << tags[2 + i];
    // The table alone is stored, packed at level 3; the shadow words are left out and worked out
    // again on loading.
    EXPECT_EQ(payloads[7], packed(palette(b, kq_bitmap_tablesize), 3));
    EXPECT_EQ(payloads[8], picture(b));
    kq_bitmap_free(b);
}

// Four bitmaps that differ in kind: one with a palette, one plain at 24 bits, one packed and one
// with an empty name. They are saved one behind another in a chunk that is not theirs, so the
// loader has to find each by its offset.
TEST_F(BitmapChunck, RoundTripsInsideAnOuterChunk)
{
    kq_tbitmap *pal = make("textures/wall.tga", 3, 2, 8, 1);
    bytes t = table();
    kq_bitmap_setallpalette(pal, reinterpret_cast<const uint8_t *>(t.data()));
    kq_tbitmap *rgb = make("rgb", 5, 3, 24, 2);
    kq_tbitmap *pack = make("pack", 8, 8, 12, 3);
    kq_bitmap_crunch(pack, 5);
    kq_tbitmap *unnamed = make("", 2, 2, 32, 4);
    kq_tbitmap *all[] = {pal, rgb, pack, unnamed};

    char temporary[kq_file_namesize];
    int h = -1;
    kq_file_opensave("outer.chk", &h, temporary);
    kq_filechunck_openwrite(h, "OUTR");
    kq_filechunck_openwrite(h, "PADD");
    kq_filechunck_writeint32(h, 5);
    kq_filechunck_close(h);
    std::vector<int> offsets;
    // Offsets count from the start of OUTR's payload. PADD comes first with 8 bytes of header and
    // 4 of data, so the first bitmap is at 12, and each saved length gives the next offset.
    int at = 12;
    for (kq_tbitmap *b : all) {
        offsets.push_back(at);
        at += kq_bitmap_savechunck(b, h);
    }
    kq_filechunck_close(h);
    ASSERT_EQ(kq_file_closesave(h, "outer.chk", temporary), 0);

    kq_file_open("outer.chk", &h, 1);
    ASSERT_GE(kq_filechunck_openread(h, kq_file_getsize("outer.chk"), "OUTR", 0), 0);
    for (int i = 0; i < 4; i++) {
        kq_tbitmap *b = kq_bitmap_loadchunck(h, kq_file_getsize("outer.chk"), offsets[i]);
        ASSERT_NE(b, nullptr) << i;
        kq_tbitmap *s = all[i];
        EXPECT_STREQ(b->name, i == 3 ? "null_picture" : s->name);
        EXPECT_EQ(b->sizex, s->sizex);
        EXPECT_EQ(b->sizey, s->sizey);
        EXPECT_EQ(b->bitpixel, s->bitpixel);
        EXPECT_EQ(b->crunch, s->crunch);
        EXPECT_EQ(picture(b), picture(s)) << i;
        EXPECT_EQ(palette(b), s->bitpixel == 8 ? palette(s) : bytes(kq_bitmap_palettesize, 0)) << i;
        EXPECT_EQ(b->ref, 0);
        kq_bitmap_free(b);
    }
    EXPECT_STREQ(pal->name, "wall");
    EXPECT_EQ(pack->crunch, 5);
    // The caller's chunk is still open.
    EXPECT_GT(kq_filechunck_getcurrentend(h), 0);
    kq_filechunck_close(h);
    kq_file_close(h);
    EXPECT_TRUE(capture.console.empty());
    for (kq_tbitmap *b : all)
        kq_bitmap_free(b);
}

// Null is written as a bare 8-byte header, and reading that back gives null with no warning. A
// missing file and an empty one behave alike, so a null result alone does not tell these cases
// apart.
TEST_F(BitmapChunck, ANullBitmapIsAnEmptyChunkReadBackSilently)
{
    char temporary[kq_file_namesize];
    int h = -1;
    kq_file_opensave("null.bvf", &h, temporary);
    EXPECT_EQ(kq_bitmap_savechunck(nullptr, h), 8);
    kq_file_closesave(h, "null.bvf", temporary);
    EXPECT_EQ(readall("null.bvf"), bytes("BVLD\x08\0\0\0", 8));
    EXPECT_EQ(kq_bitmap_load("null.bvf"), nullptr);
    EXPECT_EQ(kq_bitmap_save(nullptr, "null.bvf"), 0);
    EXPECT_EQ(kq_bitmap_load("missing.bvf"), nullptr);
    writeall("empty.bvf", "");
    EXPECT_EQ(kq_bitmap_load("empty.bvf"), nullptr);
    EXPECT_TRUE(capture.console.empty());
}

TEST_F(BitmapChunck, OlderLayoutsAreReadByTheirVersion)
{
    bytes t = table();
    bytes rgb;
    for (int i = 0; i < 256; i++)
        rgb += t.substr(4 * i + 1, 3);
    bytes noalpha = t;
    for (int i = 0; i < 256; i++)
        noalpha[4 * i] = 0;
    // A stored block whose shadow words were not those of its entries.
    bytes stale = withshadow(t);
    // Byte 1024 is the first one behind the 256 four-byte entries. Version 6224 stored the block
    // whole, and the loader has to hand it back untouched instead of computing the words anew.
    stale[1024] = 0x11;
    bytes px = pixels(6, 5), px24 = pixels(18, 6), raw = pixels(3 * 4 * 4, 8);
    bytes pk = packed(raw, 6);
    bytes longname(600, 'q');

    const struct {
        const char *what;
        oldpicture file;
        // The HEAD case expects 15 characters of the 16 in the field, the last one giving way to
        // the terminating zero. Null stands for the 600-character name, which is cut to 511.
        const char *name;
        // Can differ from the stored type: files of 6400 and 8277 with type 6 are unpacked while
        // loading and end at 0, whereas 9000 keeps the picture packed at 6.
        int crunch;
        bytes palette;
        // For the unpacked cases this is the 48 raw bytes of a 4 x 4 picture at 24 bits. In the
        // trailer case SIZE is 21 for 18 bytes of pixels, and the three extra bytes must survive.
        bytes picture;
    } cases[] = {
        {"head", {1281, "sixteen_and_more_chars", 3, 2, 8, 0, 6, rgb, px}, "sixteen_and_mor", 0, withshadow(noalpha), px},
        {"no vers", {0, "novers", 3, 2, 8, 0, 6, rgb, px}, "novers", 0, withshadow(noalpha), px},
        {"rgb palette", {1285, "rgbpal", 3, 2, 8, 0, 6, rgb, px}, "rgbpal", 0, withshadow(noalpha), px},
        {"whole block", {6224, "block", 3, 2, 8, 0, 6, stale, px}, "block", 0, stale, px},
        {"length name", {6226, "lengthname", 3, 2, 8, 0, 6, packed(t, 3), px}, "lengthname", 0, withshadow(t), px},
        {"long name", {6225, longname, 3, 2, 24, 0, 18, "", px24}, nullptr, 0, bytes(1536, 0), px24},
        {"older packed name", {8529, "v21name", 3, 2, 24, 0, 18, "", px24}, "v21name", 0, bytes(1536, 0), px24},
        {"empty name", {8530, "", 3, 2, 24, 0, 18, "", px24}, "null_picture", 0, bytes(1536, 0), px24},
        {"unpacked at once", {6400, "v1", 4, 4, 24, 6, static_cast<int>(pk.size()), "", pk}, "v1", 0,
         bytes(1536, 0), raw},
        {"older layout", {8277, "v2055", 4, 4, 24, 6, static_cast<int>(pk.size()), "", pk}, "v2055", 0,
         bytes(1536, 0), raw},
        {"kept packed", {9000, "late", 4, 4, 24, 6, static_cast<int>(pk.size()), "", pk}, "late", 6,
         bytes(1536, 0), pk},
        {"trailer kept", {12548, "bvo", 3, 2, 24, 0, 21, "", px24 + "end"}, "bvo", 0, bytes(1536, 0), px24 + "end"},
    };
    for (const auto &c : cases) {
        kq_tbitmap *b = loadbytes(build(c.file));
        ASSERT_NE(b, nullptr) << c.what;
        EXPECT_EQ(std::string(b->name), c.name != nullptr ? std::string(c.name) : std::string(511, 'q')) << c.what;
        EXPECT_EQ(b->sizex, c.file.sizex);
        EXPECT_EQ(b->bitpixel, c.file.bits);
        EXPECT_EQ(b->crunch, c.crunch) << c.what;
        EXPECT_EQ(palette(b), c.palette) << c.what;
        EXPECT_EQ(picture(b), c.picture) << c.what;
        kq_bitmap_free(b);
    }
    EXPECT_TRUE(capture.console.empty());
}

// kqtc data behind their prefix: type, unpacked length, level 6.
bytes kqtcstore(int type, int length, const bytes &data)
{
    // The length is written as given and not taken from data, so a case can claim more than the
    // stream unpacks to.
    return le32(type) + le32(length) + packed(data, 6);
}

// The room of a kqtc type for a picture of that size.
int kqtcroom(int sizex, int sizey, int bits, int type)
{
    // Sides and depth are filled in and the rest stays zero: the bitmap owns nothing, so there is
    // nothing to free.
    kq_tbitmap probe{};
    probe.sizex = sizex;
    probe.sizey = sizey;
    probe.bitpixel = bits;
    return kq_bitmap_getkqtcsize(&probe, type);
}

TEST_F(BitmapChunck, RefusedChunksSayWhyAndLeaveNothing)
{
    bytes px = pixels(6, 1), big = pixels(64, 2);
    bytes pk = packed(pixels(48, 3), 5);
    int pks = static_cast<int>(pk.size());
    // Six empty DCT blocks: one 16 x 16 macroblock; 16 x 2359312 needs
    // 147457 of them.
    bytes dct = kqtcstore(8, 6, bytes(6, 0));
    int dcts = static_cast<int>(dct.size());
    // The length word will claim the full room of a 4000 x 4000 picture, the right value for type
    // 3, yet just 64 bytes are packed behind it. The claim can be doubted only by setting it
    // against the length of the stream.
    int room3 = kqtcroom(4000, 4000, 24, 3);
    bytes fixed = kqtcstore(3, room3, bytes(64, 0));
    int fixeds = static_cast<int>(fixed.size());
    bytes old = packed(bytes(6, 0), 6);
    int olds = static_cast<int>(old.size());
    const struct {
        // The wrapping cases pair a SIZE of 0 with sides whose byte count is a multiple of 2^32:
        // 65536 x 65536 at 4 bytes is 2^34, and 65536 x 32768 at 2 bytes is 2^32. In 32 bits both
        // are 0 and would seem to match.
        const char *what;
        bytes file;
        // A chunk without PACK is reported as obsolete; one without its width, its palette, its
        // picture or the BVLD tag itself is refused with no line.
        const char *line; // null: refused silently
    } cases[] = {
        {"newer", build({12549, "n", 3, 2, 8, 0, 6, packed(table(), 3), px}), newer},
        {"obsolete type", build({6486, "o", 4, 4, 15, 10, pks, "", pk}), obsolete},
        {"bits", build({9000, "d", 3, 1, 7, 0, 6, "", px}), damaged},
        {"type above", build({9000, "d", 3, 2, 8, 14, 6, packed(table(), 3), px}), damaged},
        {"type below", build({9000, "d", 3, 2, 8, -1, 6, packed(table(), 3), px}), damaged},
        {"no width", build({9000, "d", 0, 2, 8, 0, 6, packed(table(), 3), px}), damaged},
        {"negative height", build({9000, "d", 3, -2, 8, 0, 6, packed(table(), 3), px}), damaged},
        {"size beyond the picture", build({9000, "d", 3, 2, 8, 0, 7, packed(table(), 3), px}), damaged},
        {"raw size short", build({9000, "d", 3, 2, 16, 0, 6, "", px}), damaged},
        {"wrapping size", build({9000, "d", 65536, 65536, 32, 0, 0, "", ""}), damaged},
        {"wrapping head", build({1281, "d", 65536, 32768, 16, 0, 0, "", ""}), damaged},
        {"unpacks too far", build({9000, "d", 4000, 4000, 32, 5, pks, "", pk}), damaged},
        {"negative size", build({9000, "d", 4, 4, 24, 5, -1, "", pk}), damaged},
        {"head cut", chunk("BVLD", chunk("HEAD", "abc")), damaged},
        {"dct blocks for a few lines", build({9000, "d", 16, 2359312, 24, 7, dcts, "", dct}), damaged},
        {"fixed kqtc more than level 6 makes", build({9000, "d", 4000, 4000, 24, 7, fixeds, "", fixed}), damaged},
        {"kqtc type of another depth", build({9000, "d", 16, 16, 32, 7, dcts, "", dct}), damaged},
        {"kqtc type 12", build({9000, "d", 16, 16, 24, 7, dcts, "", kqtcstore(12, 6, bytes(6, 0))}), damaged},
        {"kqtc prefix cut", build({9000, "d", 16, 16, 24, 7, 6, "", dct.substr(0, 6)}), damaged},
        {"old dct for a few lines", build({8000, "d", 16, 2359312, 24, 8, olds, "", old}), damaged},
        {"old vq for a few lines", build({8000, "d", 16, 2359312, 24, 9, olds, "", old}), damaged},
        {"no pack", chunk("BVLD", chunk("VERS", le32(9000)) + chunk("NAME", oldname(9000, "x")) +
                                       chunk("SIZX", le32(1)) + chunk("SIZY", le32(1)) + chunk("BITP", le32(24)) +
                                       chunk("SIZE", le32(3)) + chunk("PICT", "abc")),
         obsolete},
        {"no width child", chunk("BVLD", chunk("VERS", le32(9000)) + chunk("NAME", oldname(9000, "x")) +
                                              chunk("SIZY", le32(1)) + chunk("BITP", le32(24)) +
                                              chunk("PACK", le32(0)) + chunk("SIZE", le32(3)) + chunk("PICT", "abc")),
         nullptr},
        {"no palette", build({9000, "p", 3, 2, 8, 0, 6, "", px}), nullptr},
        {"no picture", chunk("BVLD", chunk("VERS", le32(9000)) + chunk("NAME", oldname(9000, "x")) +
                                          chunk("SIZX", le32(1)) + chunk("SIZY", le32(1)) + chunk("BITP", le32(24)) +
                                          chunk("PACK", le32(0)) + chunk("SIZE", le32(3))),
         nullptr},
        {"no chunk", chunk("BVLX", big), nullptr},
    };
    for (const auto &c : cases) {
        capture.console.clear();
        EXPECT_EQ(loadbytes(c.file), nullptr) << c.what;
        std::vector<std::string> want;
        if (c.line != nullptr)
            want.push_back(c.line);
        EXPECT_EQ(capture.console, want) << c.what;
    }
}

// A frame stream fills whole 8 x 8 blocks with one 4-bit code each at least:
// a picture larger than its stream can code is refused before its first
// pixel read allocates it, and what the encoders make still loads.
TEST_F(BitmapChunck, FramePicturesAreNoLargerThanTheirStreamCodes)
{
    // These four bytes are accepted for 2048 pixels, 512 to the byte, whether as 64 x 32 or as one
    // row of 2048. A 33rd row or a 2049th pixel is refused.
    const bytes four(4, 0);
    // The odd types carry the unpacked length in four bytes before the packed stream, so ws - 4 is
    // what the bound is figured from: 8 x 32768 pixels for each packed byte.
    const bytes wrapped = le32(3) + packed(bytes(3, 0), 6);
    const int ws = static_cast<int>(wrapped.size());
    const struct {
        const char *what;
        int version, sizex, sizey, bits, type;
        bytes stream;
        bool loads;
    } cases[] = {
        {"the material's picture", 12548, 16776976, 16, 15, 10, four, false},
        {"level 8 at its bound", 9000, 64, 32, 16, 8, four, true},
        {"level 8 a row more", 9000, 64, 33, 16, 8, four, false},
        {"level 12 one row at its bound", 9000, 2048, 1, 12, 12, four, true},
        {"level 12 a pixel more", 9000, 2049, 1, 12, 12, four, false},
        {"level 11 with its size alone", 9000, 8, 8, 15, 11, le32(0), false},
        {"level 13 for a few bytes", 9000, 16384, 16384, 12, 13, wrapped, false},
        {"level 9 a row more", 9000, 8, 32768 * (ws - 4) + 1, 16, 9, wrapped, false},
        {"level 9 at its bound", 9000, 8, 32768 * (ws - 4), 16, 9, wrapped, true},
        {"older layout level 10", 8277, 16776976, 16, 15, 10, four, false},
        {"older layout level 10 within", 8277, 64, 32, 15, 10, four, true},
    };
    for (const auto &c : cases) {
        capture.console.clear();
        kq_tbitmap *b = loadbytes(
            build({c.version, "f", c.sizex, c.sizey, c.bits, c.type, static_cast<int>(c.stream.size()), "", c.stream}));
        EXPECT_EQ(b != nullptr, c.loads) << c.what;
        EXPECT_EQ(capture.console, c.loads ? std::vector<std::string>{} : std::vector<std::string>{damaged})
            << c.what;
        kq_bitmap_free(b);
    }
    // A black picture is the stream's least: one code per block, and sides
    // that leave edges beside the blocks.
    for (int type = 8; type <= 13; type++)
        for (auto [sx, sy] : {std::pair{7, 9}, std::pair{15, 15}, std::pair{20, 12}, std::pair{8, 200}}) {
            // Sides of 7 x 9 hold no whole 8 x 8 block, 15 x 15 one with edges on two sides, 20 x
            // 12 two, and 8 x 200 twenty-five with no edge.
            kq_tbitmap *b = kq_bitmap_create("black", sx, sy, 16);
            kq_bitmap_crunch(b, type);
            // Had crunching left the picture raw, the reload would succeed without testing the
            // bound.
            ASSERT_EQ(b->crunch, type);
            kq_bitmap_save(b, "black.bvf");
            kq_bitmap_free(b);
            kq_tbitmap *back = kq_bitmap_load("black.bvf");
            EXPECT_NE(back, nullptr) << type << " " << sx << " x " << sy;
            kq_bitmap_free(back);
        }
}

// Valid files of every packed type, then every cut and one flipped bit per byte.
TEST_F(BitmapChunck, TruncatedAndFlippedChunksNeverHarm)
{
    // Compared with a 64-bit product below, since a flipped bit can make sides whose product
    // overflows int.
    constexpr int64_t maxpixels = 1 << 12;
    std::vector<bytes> files;
    for (int type = 0; type <= 6; type++) {
        kq_tbitmap *b = make("t", 6, 5, type % 2 == 0 ? 8 : 32, type);
        kq_bitmap_crunch(b, type);
        kq_bitmap_save(b, "t.bvf");
        files.push_back(readall("t.bvf"));
        kq_bitmap_free(b);
    }
    const bytes frame = {0x00, 0x11, 0x11, 0x22, 0x22};
    const bytes wrapped = le32(5) + packed(frame, 6);
    const int depth[] = {16, 16, 15, 15, 12, 12};
    for (int type = 8; type <= 13; type++) {
        const bytes &s = type % 2 == 0 ? frame : wrapped;
        files.push_back(build({9000, "v", 16, 8, depth[type - 8], type, static_cast<int>(s.size()), "", s}));
    }
    files.push_back(build({1281, "h", 3, 2, 8, 0, 6, pixels(768, 1), pixels(6, 2)}));
    const bytes old = packed(pixels(6, 1), 6);
    files.push_back(build({6226, "l", 3, 2, 8, 6, static_cast<int>(old.size()), packed(table(), 3), old}));
    for (const bytes &f : files) {
        // The undamaged file has to load first; otherwise refusing its damaged copies would prove
        // nothing.
        kq_tbitmap *whole = loadbytes(f);
        ASSERT_NE(whole, nullptr);
        kq_bitmap_free(whole);
        // n runs up to the full size, so the last round loads the file uncut and unflipped. The
        // bit to flip turns with the position: in byte 10 it is bit 2.
        for (size_t n = 0; n <= f.size(); n++) {
            bytes cut = f.substr(0, n);
            bytes flip = f;
            if (n < f.size())
                flip[n] = static_cast<char>(flip[n] ^ (1 << (n % 8)));
            for (const bytes *x : {&cut, &flip}) {
                kq_filememory_directinstall("mem.bvf", x->data(), static_cast<int>(x->size()));
                kq_tbitmap *b = kq_bitmap_load("mem.bvf");
                kq_filememory_uninstall("mem.bvf");
                if (b == nullptr)
                    continue;
                // A frame stream may stand for a large picture: only the
                // small ones are unpacked here.
                if (static_cast<int64_t>(b->sizex) * b->sizey <= maxpixels) {
                    kq_bitmap_decrunch(b);
                    kq_bitmap_isalphapresent(b);
                    kq_bitmap_convert32(b);
                    kq_bitmap_convert16(b);
                }
                kq_bitmap_free(b);
            }
        }
    }
}

TEST_F(BitmapChunck, AFailedSaveKeepsTheOldFile)
{
    kq_tbitmap *a = make("a", 4, 4, 24, 1);
    kq_tbitmap *b = make("b", 64, 64, 32, 2);
    ASSERT_EQ(kq_bitmap_save(a, "pic.bvf"), 0);
    bytes before = readall("pic.bvf");
    // The 64 x 64 picture at 32 bits has 16384 bytes, far over this limit, so its save breaks off
    // and the old file must stay as it was.
    kq_driver_setwritelimit(100);
    EXPECT_EQ(kq_bitmap_save(b, "pic.bvf"), -1);
    // Lifted before anything else is written, because the limit sits in the driver and not in the
    // bitmap: it would hit later saves too.
    kq_driver_setwritelimit(-1);
    EXPECT_EQ(readall("pic.bvf"), before);
    kq_tbitmap *back = kq_bitmap_load("pic.bvf");
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->name, "a");
    EXPECT_EQ(picture(back), picture(a));
    kq_bitmap_free(back);
    EXPECT_EQ(kq_bitmap_save(b, "pic.bvf"), 0);
    back = kq_bitmap_load("pic.bvf");
    EXPECT_EQ(picture(back), picture(b));
    kq_bitmap_free(back);
    kq_bitmap_free(a);
    kq_bitmap_free(b);
}

} // namespace
