/*
 * Exercises the texture cache, which turns a material's bitmap into texture variants of numbered
 * types, stores them in a TXC file and can also hold them in a memory table. The tests build a
 * synthetic picture, ask for one variant or a whole file, then check the returned bitmap, the
 * bytes on disk and the captured console lines. Files are decoded by a small chunk parser local to
 * the tests, so the writer is not judged only by the engine's own reader. The cache settings
 * outlive a test, so the fixtures reset them on both sides. Setting a directory also writes the
 * masks, so a test that wants its own masks must set them afterwards.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_eng3d.h"
#include "kq_file.h"
#include "kq_material3d.h"
#include "kq_sys.h"
#include "kq_testhooks.h"
#include "kq_version.h"

namespace {

using bytes = std::string;
using kq_chunkbytes::chunk;
using kq_chunkbytes::le32;
namespace fs = std::filesystem;

constexpr int absent = kq_material3d_qualityabsent;

// The masks are cleared after the directory is set, because setting a directory can switch masks
// on by itself. In the other order a test could start with types 0 to 6 already enabled.
void resetcache()
{
    kq_material3d_setcachedtexturememory(0);
    kq_material3d_setcachedtexturedirectory("");
    for (int t = 0; t < 9; t++)
        kq_material3d_setcachedtexturedirectorymask(t, 0);
    kq_material3d_setcachedtexturedirectorymipmap(1);
}

class TextureCache : public kq_chunkfilecapturetest {
protected:
    void SetUp() override
    {
        kq_chunkfilecapturetest::SetUp();
        kq_sys_setdebugmode(0); // level 0: the cache's fatal reports print and return
        resetcache();
    }
    void TearDown() override
    {
        // The reset must come before the base teardown: it switches the memory table off, which
        // frees it, and the base teardown checks for heap blocks still held.
        resetcache();
        kq_chunkfilecapturetest::TearDown();
    }
    // Compares whole console lines, not parts of them. A report and its file name are separate
    // lines, so "Saving TXC:" and "cache/wall.txc" are counted separately.
    int count(const std::string &line)
    {
        return static_cast<int>(std::count(capture.console.begin(), capture.console.end(), line));
    }
};

// Copies the raw picture bytes, so the result stays valid after the bitmap is freed. The pointer
// must not be null. For a crunched bitmap these are the stored bytes, not the pixels.
bytes picture(const kq_tbitmap *b)
{
    return bytes(reinterpret_cast<const char *>(b->picture), static_cast<size_t>(b->size));
}

// A picture with structure at every scale; alpha 255 unless asked.
kq_tbitmap *pattern(const char *name, int side, bool alpha)
{
    kq_tbitmap *b = kq_bitmap_create(name, side, side, 32);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            uint8_t *p = b->picture + (static_cast<size_t>(y) * side + x) * 4;
            // Byte 0 of a pixel is alpha, followed by red, green and blue. The ramp runs from 0 at
            // the left edge to 255 at the right: with side 16 each column adds 17. The division
            // needs a side above 1 when alpha is asked for.
            p[0] = alpha ? static_cast<uint8_t>((x * 255) / (side - 1)) : 255;
            // The casts let the colour values wrap modulo 256, so on large sides the pattern
            // repeats instead of saturating.
            p[1] = static_cast<uint8_t>(x * 7 + y);
            p[2] = static_cast<uint8_t>((x ^ y) * 3);
            p[3] = static_cast<uint8_t>(y * 5);
        }
    kq_bitmap_setname(b, name);
    return b;
}

struct child {
    std::string tag;
    bytes payload;
};

// Splits a run of chunks, each made of a four-byte tag, a four-byte length and a payload. The
// length counts its own eight-byte header, so a chunk holding one 32-bit value says 12 and yields
// a payload of 4 bytes.
std::vector<child> children(const bytes &payload)
{
    std::vector<child> out;
    size_t at = 0;
    while (at + 8 <= payload.size()) {
        uint32_t n = 0;
        std::memcpy(&n, payload.data() + at + 4, 4);
        // A length under 8 would make the subtraction below wrap, and a length of 0 would keep the
        // loop in place for good. On such a length, or one running past the end, the chunks read
        // so far are returned.
        if (n < 8 || at + n > payload.size())
            break;
        out.push_back({payload.substr(at, 4), payload.substr(at + 8, n - 8)});
        at += n;
    }
    return out;
}

// Does no bounds check: the caller must know that four bytes exist at the offset. Copying with
// memcpy avoids an unaligned read from the string.
int word(const bytes &b, size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// TYPE and SIZE of every BTCH, and the nine QUAL values.
struct txcfile {
    std::vector<std::string> tags;
    std::vector<std::pair<int, int>> variants;
    std::vector<int> quality;
    int version = 0;
    // Starts at -1 so that a file without an ALPH chunk can be told from one that stores 0.
    int alpha = -1;
};

// Accepts exactly one top-level TXCH chunk; anything else gives the default record, which then
// fails the caller's comparisons. Variants keep their file order, so tests can check the order of
// writing too.
txcfile parse(const bytes &file)
{
    txcfile f;
    std::vector<child> top = children(file);
    if (top.size() != 1 || top[0].tag != "TXCH")
        return f;
    for (const child &c : children(top[0].payload)) {
        f.tags.push_back(c.tag);
        if (c.tag == "VERS")
            f.version = word(c.payload, 0);
        if (c.tag == "ALPH")
            f.alpha = word(c.payload, 0);
        if (c.tag == "QUAL")
            for (size_t i = 0; i + 4 <= c.payload.size(); i += 4)
                f.quality.push_back(word(c.payload, i));
        if (c.tag == "BTCH") {
            std::vector<child> k = children(c.payload);
            // Only a BTCH with exactly these three children in this order counts. A badly formed
            // one is left out and shows up as a missing variant in the comparison.
            if (k.size() == 3 && k[0].tag == "TYPE" && k[1].tag == "SIZE" && k[2].tag == "BVLD")
                f.variants.emplace_back(word(k[0].payload, 0), word(k[1].payload, 0));
        }
    }
    return f;
}

// ---- state and types ----

TEST_F(TextureCache, TheDirectorySetsTheMasksAndTheOtherSettingsStayInRange)
{
    // Each mask starts at the opposite of what is expected: 0 for types 0 to 6 and 5 for types 7
    // and 8. The results 1 and 0 therefore prove that setting the directory overwrites all nine.
    for (int t = 0; t < 9; t++)
        kq_material3d_setcachedtexturedirectorymask(t, t < 7 ? 0 : 5);
    kq_material3d_setcachedtexturedirectory("cache");
    EXPECT_STREQ(kq_material3d_getcachedtexturedirectory(), "cache");
    for (int t = 0; t < 9; t++)
        EXPECT_EQ(kq_material3d_getcachedtexturedirectorymask(t), t < 7 ? 1 : 0) << t;
    // An index outside 0 to 8 is ignored on writing and reads back as 0.
    kq_material3d_setcachedtexturedirectorymask(9, 1);
    kq_material3d_setcachedtexturedirectorymask(-1, 1);
    EXPECT_EQ(kq_material3d_getcachedtexturedirectorymask(9), 0);
    EXPECT_EQ(kq_material3d_getcachedtexturedirectorymask(-1), 0);
    kq_material3d_setcachedtexturedirectorymipmap(0);
    EXPECT_EQ(kq_material3d_getcachedtexturedirectorymipmap(), 0);
    // The pipeline's record holds them.
    EXPECT_EQ(kq_material3d_gettexturecache(), &ptr_ttexturecache);
    // The record keeps the inverse of the setting: mipmap 0 is held as nomipmap 1.
    EXPECT_EQ(ptr_ttexturecache.nomipmap, 1);
    // The setting is reduced to 0 or 1, so 3 reads back as 1.
    kq_material3d_setcachedtexturedirectorymipmap(3);
    EXPECT_EQ(kq_material3d_getcachedtexturedirectorymipmap(), 1);
    kq_ttexturequality q{};
    EXPECT_EQ(kq_material3d_readtexturequality(&q, 9), absent);
    EXPECT_EQ(kq_material3d_readtexturequality(&q, -1), absent);
    EXPECT_EQ(kq_material3d_readtexturequality(nullptr, 0), absent);
    // A zeroed record reads as quality 0, which is a real value and distinct from absent. Types
    // out of range and a null record give absent instead.
    EXPECT_EQ(kq_material3d_readtexturequality(&q, 8), 0);
}

struct typeshape {
    int type;
    int bits;
    int sizex; // 0: the side
    int sizey;
};

TEST_F(TextureCache, EveryTypeHasItsFormatAndTheSourceStaysAsItWas)
{
    kq_tbitmap *src = pattern("src", 32, true);
    // The source is crunched first because generating needs its pixels: this shows that they are
    // unpacked elsewhere and that the caller's bitmap stays crunched, byte for byte equal to the
    // copy taken next.
    kq_bitmap_crunch(src, 6);
    kq_tbitmap *before = kq_bitmap_copy(src);
    // Types 0, 2 and 3 come back as a single row of bytes rather than a square. For side 32, types
    // 0 and 2 take half a byte per pixel, 512 in all, and type 3 takes one byte per pixel, 1024.
    const typeshape shapes[] = {{0, 8, 32 * 32 / 2, 1}, {1, 8, 0, 0},   {2, 8, 32 * 32 / 2, 1}, {3, 8, 32 * 32, 1},
                                {4, 16, 0, 0},          {5, 12, 0, 0},  {6, 15, 0, 0},          {7, 24, 0, 0},
                                {8, 32, 0, 0},          {9, 16, 0, 0},  {10, 12, 0, 0},         {11, 12, 0, 0},
                                {12, 12, 0, 0},         {13, 15, 0, 0}, {14, 15, 0, 0},         {15, 15, 0, 0},
                                {16, 32, 0, 0}};
    for (const typeshape &s : shapes) {
        kq_tbitmap *v = kq_material3d_generatetexture(nullptr, src, s.type, 16 * 2);
        ASSERT_NE(v, nullptr) << s.type;
        EXPECT_EQ(v->bitpixel, s.bits) << s.type;
        EXPECT_EQ(v->sizex, s.sizex != 0 ? s.sizex : 32) << s.type;
        EXPECT_EQ(v->sizey, s.sizey != 0 ? s.sizey : 32) << s.type;
        EXPECT_EQ(v->crunch, 0) << s.type;
        EXPECT_STREQ(v->name, "src") << s.type;
        kq_bitmap_free(v);
    }
    EXPECT_EQ(src->crunch, 6);
    EXPECT_EQ(picture(src), picture(before));
    kq_tmaterial3d m{};
    m.bitmap = src;
    // With no bitmap passed, the one in the material is used. The request for 16 also scales the
    // 32-pixel source down.
    kq_tbitmap *half = kq_material3d_generatetexture(&m, nullptr, 7, 16);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->sizex, 16);
    kq_bitmap_free(half);
    // Type 16 is the last valid one. Types beyond either end, sizes of zero or less, and a call
    // with neither material nor bitmap all give null.
    for (int bad : {17, -1, 100})
        EXPECT_EQ(kq_material3d_generatetexture(nullptr, src, bad, 16), nullptr) << bad;
    EXPECT_EQ(kq_material3d_generatetexture(nullptr, src, 4, 0), nullptr);
    EXPECT_EQ(kq_material3d_generatetexture(nullptr, nullptr, 4, 16), nullptr);
    EXPECT_EQ(kq_material3d_generatetexture(&m, nullptr, 4, -3), nullptr);
    kq_bitmap_free(before);
    kq_bitmap_free(src);
}

// Exchanges the two bytes of each 16-bit word: 12 34 becomes 34 12. A last odd byte would stay as
// it is.
bytes swapped(const bytes &b)
{
    bytes r = b;
    for (size_t i = 0; i + 1 < r.size(); i += 2)
        std::swap(r[i], r[i + 1]);
    return r;
}

// Reads each byte pair as a little-endian word and rotates it left by one bit, so the top bit
// comes round to the bottom: 0x8001 becomes 0x0003. The cast drops the bit that the shift pushes
// beyond the sixteenth.
bytes rotated(const bytes &b)
{
    bytes r = b;
    for (size_t i = 0; i + 1 < r.size(); i += 2) {
        uint16_t w = static_cast<uint16_t>(static_cast<uint8_t>(b[i]) | (static_cast<uint8_t>(b[i + 1]) << 8));
        w = static_cast<uint16_t>((w << 1) | (w >> 15));
        r[i] = static_cast<char>(w & 0xff);
        r[i + 1] = static_cast<char>(w >> 8);
    }
    return r;
}

// Moves the first byte of every four to the end, turning alpha, red, green, blue into red, green,
// blue, alpha. It reads from the untouched argument, so the replacements cannot disturb each
// other.
bytes rgba(const bytes &b)
{
    bytes r = b;
    for (size_t i = 0; i + 3 < r.size(); i += 4)
        r.replace(i, 4, bytes{b[i + 1], b[i + 2], b[i + 3], b[i]});
    return r;
}

TEST_F(TextureCache, TheByteOrderTypesAreTheirBaseTypesRearranged)
{
    kq_tbitmap *src = pattern("src", 16, true);
    auto gen = [&](int type) {
        kq_tbitmap *v = kq_material3d_generatetexture(nullptr, src, type, 16);
        bytes p = picture(v);
        kq_bitmap_free(v);
        return p;
    };
    EXPECT_EQ(gen(9), swapped(gen(4)));
    EXPECT_EQ(gen(11), swapped(gen(5)));
    EXPECT_EQ(gen(12), swapped(gen(10)));
    EXPECT_EQ(gen(13), rotated(gen(6)));
    EXPECT_EQ(gen(14), swapped(gen(6)));
    // Type 15 is checked against type 13, which was itself checked against type 6 above. Together
    // that makes it type 6 rotated by one bit and then byte-swapped.
    EXPECT_EQ(gen(15), swapped(gen(13)));
    EXPECT_EQ(gen(16), rgba(gen(8)));
    // Type 10: red in the top nibble, alpha in the lowest.
    kq_tbitmap *one = kq_bitmap_create("one", 8, 8, 32);
    for (int i = 0; i < 64; i++) {
        uint8_t *p = one->picture + i * 4;
        // Alpha 0x11, red 0xff, green 0x00 and blue 0x88 come down to four bits each. Red gives
        // 0xf in bits 12 to 15, green 0 in bits 8 to 11 and alpha 1 in bits 0 to 3. Equal values
        // in two channels would hide a swap.
        p[0] = 0x11, p[1] = 0xff, p[2] = 0x00, p[3] = 0x88;
    }
    kq_tbitmap *v = kq_material3d_generatetexture(nullptr, one, 10, 8);
    uint16_t w = 0;
    std::memcpy(&w, v->picture, 2);
    EXPECT_EQ(w >> 12, 0xf);
    EXPECT_EQ((w >> 8) & 0xf, 0);
    EXPECT_EQ(w & 0xf, 1);
    kq_bitmap_free(v);
    kq_bitmap_free(one);
    kq_bitmap_free(src);
}

// ---- the file ----

TEST_F(TextureCache, AnOpaquePictureStoresFourTypesAtEveryMipSize)
{
    // The call is needed for its effect on the masks, not for the path: it enables types 0 to 6,
    // which the fixture had cleared. The file below is written under the name passed to the
    // generator.
    kq_material3d_setcachedtexturedirectory("cache");
    kq_tbitmap *b = pattern("opaque", 256, false);
    kq_bitmap_convert(b, 24);
    ASSERT_EQ(kq_material3d_generatetxc(b, "opaque.txc"), 0);
    txcfile f = parse(readall(dir / "opaque.txc"));
    EXPECT_EQ(f.version, kq_tolvenar_getversion());
    EXPECT_EQ(f.alpha, 0);
    ASSERT_GE(f.tags.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(f.tags.begin(), f.tags.begin() + 3),
              (std::vector<std::string>{"VERS", "ALPH", "QUAL"}));
    // The expected order is type by type, each from the full size down to 1. From 256 that is nine
    // sizes, and with four types 36 variants.
    std::vector<std::pair<int, int>> want;
    for (int t : {0, 1, 2, 4})
        for (int s = 256; s > 0; s /= 2)
            want.emplace_back(t, s);
    EXPECT_EQ(f.variants.size(), 36u);
    EXPECT_EQ(f.variants, want);
    ASSERT_EQ(f.quality.size(), 9u);
    // Two reasons lead to absent here: types 3, 5 and 6 are kept for pictures with alpha, while
    // types 7 and 8 are masked off, because setting the directory leaves their masks at 0.
    for (int t : {3, 5, 6, 7, 8})
        EXPECT_EQ(f.quality[static_cast<size_t>(t)], absent) << t;
    for (int t : {0, 1, 2, 4}) {
        EXPECT_NE(f.quality[static_cast<size_t>(t)], absent) << t;
        EXPECT_GE(f.quality[static_cast<size_t>(t)], 0) << t;
    }
    kq_ttexturequality *q = kq_material3d_openqualitytxc("opaque.txc");
    ASSERT_NE(q, nullptr);
    for (int t = 0; t < 9; t++)
        EXPECT_EQ(kq_material3d_readtexturequality(q, t), f.quality[static_cast<size_t>(t)]);
    kq_material3d_closetexturequality(q);
    int alpha = -1, size = -1;
    EXPECT_EQ(kq_material3d_getinfotxc("opaque.txc", &alpha, &size), 1);
    EXPECT_EQ(alpha, 0);
    // The size reported is that of the largest stored variant, not of the last one in the file.
    EXPECT_EQ(size, 256);
    // Every stored variant reads back with its format.
    kq_tbitmap *v = kq_material3d_loadtxc("opaque.txc", 4, 64);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->bitpixel, 16);
    EXPECT_EQ(v->sizex, 64);
    EXPECT_EQ(v->crunch, 0);
    kq_bitmap_free(v);
    v = kq_material3d_loadtxc("opaque.txc", 2, 8);
    ASSERT_NE(v, nullptr);
    // Type 2 at size 8 takes 8 * 8 / 2 = 32 bytes in one row, so the loader has to match on the
    // SIZE chunk, not on the width of the bitmap.
    EXPECT_EQ(v->sizex, 32);
    EXPECT_EQ(v->sizey, 1);
    kq_bitmap_free(v);
    // Type 3 was not stored for an opaque picture, and 3 is not a size of the halving chain. Both
    // lookups simply find nothing.
    EXPECT_EQ(kq_material3d_loadtxc("opaque.txc", 3, 256), nullptr);
    EXPECT_EQ(kq_material3d_loadtxc("opaque.txc", 4, 3), nullptr);

    kq_material3d_setcachedtexturedirectorymipmap(0);
    ASSERT_EQ(kq_material3d_generatetxc(b, "flat.txc"), 0);
    f = parse(readall(dir / "flat.txc"));
    EXPECT_EQ(f.variants, (std::vector<std::pair<int, int>>{{0, 256}, {1, 256}, {2, 256}, {4, 256}}));
    kq_bitmap_free(b);
}

TEST_F(TextureCache, AlphaTurnsTheAlphaTypesOnAndAFailedSaveKeepsTheOldFile)
{
    kq_material3d_setcachedtexturedirectory("cache");
    // This must follow the directory call, which would put the masks of types 7 and 8 back to 0.
    // With every mask on, only the alpha rule decides what is stored.
    for (int t = 0; t < 9; t++)
        kq_material3d_setcachedtexturedirectorymask(t, 1);
    kq_material3d_setcachedtexturedirectorymipmap(0);
    kq_tbitmap *b = pattern("alpha", 16, true);
    ASSERT_EQ(kq_material3d_generatetxc(b, "alpha.txc"), 0);
    txcfile f = parse(readall(dir / "alpha.txc"));
    EXPECT_EQ(f.alpha, 1);
    // Types 0 and 1 are stored with or without alpha. Alpha brings in 3, 5, 6 and 8 and shuts out
    // 2, 4 and 7, even though their masks are on.
    EXPECT_EQ(f.variants, (std::vector<std::pair<int, int>>{{0, 16}, {1, 16}, {3, 16}, {5, 16}, {6, 16}, {8, 16}}));
    for (int t : {2, 4, 7})
        EXPECT_EQ(f.quality[static_cast<size_t>(t)], absent) << t;
    EXPECT_EQ(f.quality[8], 0);
    kq_tbitmap *v = kq_material3d_loadtxc("alpha.txc", 5, 16);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->bitpixel, 12);
    kq_bitmap_free(v);
    // The writer goes through a temporary file: one that cannot be made
    // leaves the old file as it was.
    bytes old = readall(dir / "alpha.txc");
    // A directory sitting at the temporary file's name makes it impossible to open that name for
    // writing, and does so whatever permissions the test runs with.
    fs::create_directory(dir / "alpha.txc.tmp");
    // This picture differs in size and alpha from the stored one, so even a partial write would
    // change the bytes compared below.
    kq_tbitmap *other = pattern("other", 8, false);
    EXPECT_EQ(kq_material3d_generatetxc(other, "alpha.txc"), -1);
    EXPECT_EQ(readall(dir / "alpha.txc"), old);
    kq_bitmap_free(other);
    kq_bitmap_free(b);
}

// A hand-made file: the chunks given, in order, inside TXCH.
bytes txch(const bytes &body) { return chunk("TXCH", body); }

bytes vers(int v) { return chunk("VERS", le32(v)); }

// Each value is ten times its index, so a quality read from the wrong position shows at once: type
// 3 must give 30.
bytes qual(int n)
{
    bytes p;
    for (int i = 0; i < n; i++)
        p += le32(i * 10);
    return chunk("QUAL", p);
}

// Version 8279 is the oldest accepted and carries seven qualities, the missing two being filled
// with absent. From 8280 on nine are required.
TEST_F(TextureCache, AFileOfVersion8279HoldsSevenQualities)
{
    writeall(dir / "old.txc", txch(vers(8279) + chunk("ALPH", le32(0)) + qual(7)));
    kq_ttexturequality *q = kq_material3d_openqualitytxc("old.txc");
    ASSERT_NE(q, nullptr);
    for (int t = 0; t < 7; t++)
        EXPECT_EQ(q->value[t], t * 10);
    EXPECT_EQ(q->value[7], absent);
    EXPECT_EQ(q->value[8], absent);
    kq_material3d_closetexturequality(q);
    // The QUAL chunk is complete here, so the version alone causes the refusal. This reader
    // refuses an obsolete version without a console line, unlike the other two.
    writeall(dir / "older.txc", txch(vers(8278) + chunk("ALPH", le32(0)) + qual(9)));
    EXPECT_EQ(kq_material3d_openqualitytxc("older.txc"), nullptr);
    EXPECT_TRUE(capture.console.empty());
    // A newer file of seven values claims nine.
    writeall(dir / "short.txc", txch(vers(8280) + qual(7)));
    EXPECT_EQ(kq_material3d_openqualitytxc("short.txc"), nullptr);
    // The reader reports a QUAL chunk that is missing or too short with this text. The comparison
    // is exact, so the wording has to stay in step with the engine's.
    EXPECT_EQ(count("kq_material3d_openqualitytxc() error: [VERS] not found in [QUAL]:"), 1);
    EXPECT_EQ(kq_material3d_openqualitytxc("missing.txc"), nullptr);
    writeall(dir / "empty.txc", "");
    EXPECT_EQ(kq_material3d_openqualitytxc("empty.txc"), nullptr);
}

// One file and the exact console output expected from each of the three readers, in the order they
// are run. An empty list means that the reader must stay silent.
struct missingcase {
    bytes file;
    std::vector<std::string> quality; // console lines of each reader
    std::vector<std::string> info;
    std::vector<std::string> load;
};

TEST_F(TextureCache, EachMissingChunkHasItsMessageAndTheFileName)
{
    const int now = kq_tolvenar_getversion();
    kq_tbitmap *pic = pattern("pic", 4, false);
    // A valid BVLD of the 4 x 4 16-bit variant.
    kq_tbitmap *v = kq_material3d_generatetexture(nullptr, pic, 4, 4);
    int file = -1;
    // The chunk writer takes an open file handle, so the bytes are obtained by writing a scratch
    // file and reading it back. It is closed before it is read, so that everything has reached it.
    kq_file_open("bvld.bin", &file, 0);
    kq_bitmap_savechunck(v, file);
    kq_file_close(file);
    bytes bvld = readall(dir / "bvld.bin");
    kq_bitmap_free(v);
    kq_bitmap_free(pic);
    auto btch = [](const bytes &inner) { return chunk("BTCH", inner); };
    bytes type4 = chunk("TYPE", le32(4));
    bytes size4 = chunk("SIZE", le32(4));
    const std::string n = "f.txc";
    // The cases go step by step deeper: root chunk, version, alpha, quality, type, size, then
    // picture. Each reader reports only what it needs itself: a missing ALPH matters to the loader
    // but not to the quality reader. The information call reports under the names of the alpha and
    // size readers it uses. Error lines are followed by the file name; the newer-version warnings
    // stand alone.
    const std::vector<missingcase> cases = {
        {chunk("NOPE", ""),
         {"kq_material3d_openqualitytxc() error: [TXCH] not found:", n},
         {"kq_material3d_isalphatxc() error: [TXCH] not found:", n},
         {"kq_material3d_loadtxc() error: [TXCH] not found:", n}},
        {txch(chunk("ALPH", le32(0))),
         {"kq_material3d_openqualitytxc() error: [VERS] not found in [TXCH]:", n},
         {"kq_material3d_isalphatxc() error: [VERS] not found in [TXCH]:", n},
         {"kq_material3d_loadtxc() error: [VERS] not found in [TXCH]:", n}},
        {txch(vers(now + 1)),
         {"kq_material3d_openqualitytxc() warning: newer version found."},
         {"kq_material3d_isalphatxc() warning: newer version found."},
         {"kq_material3d_loadtxc() warning: newer version found."}},
        {txch(vers(8000)),
         {},
         {"kq_material3d_getinfotxc() error: obsolete version found:", n},
         {"kq_material3d_loadtxc() error: obsolete version found:", n}},
        {txch(vers(now) + qual(9) + btch(type4 + size4 + bvld)),
         {},
         {},
         {"kq_material3d_loadtxc() error: [ALPH] not found in [TXCH]:", n}},
        {txch(vers(now) + chunk("ALPH", le32(0)) + btch(size4 + bvld)),
         {"kq_material3d_openqualitytxc() error: [VERS] not found in [QUAL]:", n},
         {},
         {"kq_material3d_loadtxc() error: [TYPE] not found in [BTCH]:", n}},
        {txch(vers(now) + chunk("ALPH", le32(0)) + qual(9) + btch(type4 + bvld)),
         {},
         {"kq_material3d_getsizetxc() error: [SIZE] not found in [BTCH]:", n},
         {"kq_material3d_loadtxc() error: [SIZE] not found in [BTCH]:", n}},
        {txch(vers(now) + chunk("ALPH", le32(0)) + qual(9) + btch(type4 + size4)),
         {},
         {},
         {"kq_material3d_loadtxc() error: [BVLD] not found in [BTCH]!", n}},
        {txch(vers(now) + chunk("ALPH", le32(0)) + qual(9) +
              btch(type4 + size4 + chunk("BVLD", chunk("VERS", le32(now + 1))))),
         {},
         {},
         {"kq_bitmap_loadchunck() warning: newer version found.",
          "kq_material3d_loadtxc() error: [BVLD] not loaded in [BTCH]!", n}},
        // Another size is passed over; no match gives null silently.
        {txch(vers(now) + chunk("ALPH", le32(0)) + qual(9) + btch(type4 + chunk("SIZE", le32(8)) + bvld)), {}, {}, {}},
        // The valid file, last: it loads.
        {txch(vers(now) + chunk("ALPH", le32(0)) + qual(9) + btch(type4 + size4 + bvld)), {}, {}, {}},
    };
    for (size_t i = 0; i < cases.size(); i++) {
        writeall(dir / n, cases[i].file);
        // The console is emptied before each reader, so every line is charged to the reader that
        // printed it.
        capture.console.clear();
        // For a file that is refused the open gives null, so the close has to accept null.
        kq_material3d_closetexturequality(kq_material3d_openqualitytxc(n.c_str()));
        EXPECT_EQ(capture.console, cases[i].quality) << i;
        capture.console.clear();
        int alpha = 7, size = 7;
        kq_material3d_getinfotxc(n.c_str(), &alpha, &size);
        EXPECT_EQ(capture.console, cases[i].info) << i;
        capture.console.clear();
        kq_tbitmap *got = kq_material3d_loadtxc(n.c_str(), 4, 4);
        // Position alone marks the file that is expected to load, so new cases belong before the
        // last one.
        if (i + 1 == cases.size()) {
            // The last case is the valid file: it loads.
            ASSERT_NE(got, nullptr);
            kq_bitmap_free(got);
        } else {
            EXPECT_EQ(got, nullptr) << i;
        }
        EXPECT_EQ(capture.console, cases[i].load) << i;
    }
    // A 16 x 16 bitmap under SIZE 4 is not the variant.
    kq_tbitmap *big = pattern("big", 16, false);
    kq_tbitmap *v16 = kq_material3d_generatetexture(nullptr, big, 4, 16);
    kq_file_open("bvld16.bin", &file, 0);
    kq_bitmap_savechunck(v16, file);
    kq_file_close(file);
    kq_bitmap_free(v16);
    kq_bitmap_free(big);
    // The chunk itself is well formed and only its picture disagrees with SIZE, 16 against 4. The
    // loader checks the two against each other and gives null without a message.
    writeall(dir / n,
             txch(vers(now) + chunk("ALPH", le32(0)) + qual(9) + btch(type4 + size4 + readall(dir / "bvld16.bin"))));
    capture.console.clear();
    EXPECT_EQ(kq_material3d_loadtxc(n.c_str(), 4, 4), nullptr);
    EXPECT_TRUE(capture.console.empty());
}

TEST_F(TextureCache, TruncatedAndBitFlippedFilesNeverCrashAndLeaveNothingOpen)
{
    kq_material3d_setcachedtexturedirectory("cache");
    // One size per type keeps the file small, which matters because the loops below rewrite and
    // reread it once for each damaged copy.
    kq_material3d_setcachedtexturedirectorymipmap(0);
    kq_tbitmap *b = pattern("small", 8, false);
    ASSERT_EQ(kq_material3d_generatetxc(b, "good.txc"), 0);
    kq_bitmap_free(b);
    bytes good = readall(dir / "good.txc");
    // Runs one damaged file through every TXC reader. Results are not compared, since some damage
    // still leaves a readable file; what counts is that each call returns and that no file stays
    // open. The loads may give null, so the free has to accept it.
    auto feed = [&](const bytes &data) {
        writeall(dir / "bad.txc", data);
        kq_material3d_closetexturequality(kq_material3d_openqualitytxc("bad.txc"));
        int a = 0, s = 0;
        kq_material3d_getinfotxc("bad.txc", &a, &s);
        for (int t : {0, 1, 2, 4})
            kq_bitmap_free(kq_material3d_loadtxc("bad.txc", t, 8));
        kq_bitmap_free(kq_bitmap_loadtxc("bad.txc"));
        expectclosed();
    };
    // A step of 7 shares no factor with the eight-byte header, so the cuts drift through tags,
    // lengths and payloads instead of landing on the same alignment. The first cut, 0, is the
    // empty file.
    for (size_t cut = 0; cut < good.size(); cut += 7)
        feed(good.substr(0, cut));
    for (size_t at = 0; at < good.size(); at += 5) {
        bytes flipped = good;
        // The offset also picks the bit. With steps of 5 the bit runs 0, 5, 2, 7, 4, 1, 6, 3, so
        // each bit position is covered in eight steps.
        flipped[at] = static_cast<char>(flipped[at] ^ (1 << (at % 8)));
        feed(flipped);
    }
    // Huge lengths and counts.
    for (size_t at : {4u, 12u, 16u, 20u, 40u}) {
        bytes huge = good;
        // Offset 4 is the length of TXCH, 12 the length of VERS and 16 the version value. The
        // number is just below the signed 32-bit limit: adding 16 to it already passes that limit,
        // so careless length sums would overflow.
        huge.replace(at, 4, le32(0x7ffffff0));
        feed(huge);
    }
}

// ---- getting a texture ----

class CachedTexture : public TextureCache {
protected:
    kq_tbitmap *bitmap = nullptr;
    // Only borrows the bitmap; the fixture frees the bitmap itself. A test that points the
    // material elsewhere must free that other picture on its own.
    kq_tmaterial3d material{};
    void SetUp() override
    {
        TextureCache::SetUp();
        fs::create_directory(dir / "cache");
        // This comes after the base setup, whose reset would clear the directory and the masks of
        // types 0 to 6 that this call enables.
        kq_material3d_setcachedtexturedirectory("cache");
        bitmap = pattern("wall", 32, false);
        kq_bitmap_convert(bitmap, 24);
        material.bitmap = bitmap;
    }
    void TearDown() override
    {
        // Freed before the base teardown, which would otherwise find the bitmap still on the heap.
        kq_bitmap_free(bitmap);
        TextureCache::TearDown();
    }
};

TEST_F(CachedTexture, AFirstRequestWritesTheFileAndTheNextReadIt)
{
    // One request writes the whole file, with every type allowed and every mip size, not just the
    // variant asked for. That is why the later requests in this test need no second save.
    kq_tbitmap *t = kq_material3d_getcachedtexture(&material, 4, 32);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->bitpixel, 16);
    EXPECT_EQ(count("Saving TXC:"), 1);
    EXPECT_EQ(count("cache/wall.txc"), 1);
    ASSERT_TRUE(fs::exists(dir / "cache" / "wall.txc"));
    kq_tbitmap *stored = kq_material3d_loadtxc("cache/wall.txc", 4, 32);
    EXPECT_EQ(picture(t), picture(stored));
    kq_bitmap_free(stored);
    kq_bitmap_free(t);
    // Taken after the first save and compared at the end. Together with the count of save messages
    // it shows that none of the requests in between rewrote the file.
    auto time = fs::last_write_time(dir / "cache" / "wall.txc");
    // Type 7 asked, type 4 stored: the 16-bit variant in 24 bits.
    t = kq_material3d_getcachedtexture(&material, 7, 16);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->bitpixel, 24);
    kq_tbitmap *want = kq_material3d_loadtxc("cache/wall.txc", 4, 16);
    kq_bitmap_convert(want, 24);
    EXPECT_EQ(picture(t), picture(want));
    kq_bitmap_free(want);
    kq_bitmap_free(t);
    // A type the alpha rule never stores is made on the fly, the file kept.
    t = kq_material3d_getcachedtexture(&material, 3, 32);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->sizex, 32 * 32);
    kq_bitmap_free(t);
    // Types 5 and 8 come from a stored one; a mip size the file does not
    // hold is made on the fly.
    for (int type : {5, 8, 13, 16}) {
        t = kq_material3d_getcachedtexture(&material, type, 8);
        ASSERT_NE(t, nullptr) << type;
        kq_bitmap_free(t);
    }
    // The stored sizes are 32, 16, 8, 4, 2 and 1, so 12 can only be generated.
    t = kq_material3d_getcachedtexture(&material, 4, 12);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->sizex, 12);
    kq_bitmap_free(t);
    EXPECT_EQ(count("Saving TXC:"), 1);
    EXPECT_EQ(count("Error in TXC:"), 0);
    EXPECT_EQ(capture.messages.size(), 0u);
    EXPECT_EQ(fs::last_write_time(dir / "cache" / "wall.txc"), time);
    // Bad arguments give null and touch nothing.
    EXPECT_EQ(kq_material3d_getcachedtexture(&material, 17, 8), nullptr);
    EXPECT_EQ(kq_material3d_getcachedtexture(&material, 4, 0), nullptr);
    EXPECT_EQ(kq_material3d_getcachedtexture(nullptr, 4, 8), nullptr);
    // A material without a bitmap is refused just like a null material.
    kq_tmaterial3d none{};
    EXPECT_EQ(kq_material3d_getcachedtexture(&none, 4, 8), nullptr);
    EXPECT_EQ(count("Saving TXC:"), 1);
}

TEST_F(CachedTexture, EachAskedTypeComesFromTheFirstStoredTypeOfItsRow)
{
    // With alpha and every mask on the file holds 0, 1, 3, 5, 6 and 8.
    kq_tbitmap *alpha = pattern("glass", 16, true);
    material.bitmap = alpha;
    for (int t = 0; t < 9; t++)
        kq_material3d_setcachedtexturedirectorymask(t, 1);
    kq_material3d_setcachedtexturedirectorymipmap(0);
    // The file name must match the bitmap's name, "glass", because the cache builds its path from
    // the directory and that name. The requests below then find the file, which the count of 0
    // saves confirms.
    ASSERT_EQ(kq_material3d_generatetxc(alpha, "cache/glass.txc"), 0);
    struct row {
        int asked;
        int stored;
    };
    // Type 4 is not stored with alpha, so it and its swapped form 9 come from type 1, as does 7.
    // Type 8 is served from type 5 although the file holds type 8 as well; only type 16 draws on
    // the stored 8.
    for (row r : {row{4, 1}, {5, 5}, {6, 6}, {7, 1}, {8, 5}, {9, 1}, {10, 5}, {11, 5}, {12, 5}, {13, 6}, {14, 6},
                  {15, 6}, {16, 8}, {1, 1}, {3, 3}}) {
        kq_tbitmap *got = kq_material3d_getcachedtexture(&material, r.asked, 16);
        kq_tbitmap *loaded = kq_material3d_loadtxc("cache/glass.txc", r.stored, 16);
        ASSERT_NE(got, nullptr) << r.asked;
        ASSERT_NE(loaded, nullptr) << r.asked;
        // In the plain and converted cases this is the same bitmap as the loaded one. When a new
        // one is generated the loaded one is freed on the spot, so a single free at the end is
        // right on every path.
        kq_tbitmap *want = loaded;
        // Types 7 and 8 are plain depth conversions of the stored bitmap. Other types that differ
        // from the stored one go through the generator.
        if (r.asked == 7 || r.asked == 8) {
            kq_bitmap_convert(loaded, r.asked == 7 ? 24 : 32);
        } else if (r.asked != r.stored) {
            want = kq_material3d_generatetexture(nullptr, loaded, r.asked, 16);
            kq_bitmap_free(loaded);
        }
        EXPECT_EQ(got->bitpixel, want->bitpixel) << r.asked;
        EXPECT_EQ(picture(got), picture(want)) << r.asked;
        kq_bitmap_free(want);
        kq_bitmap_free(got);
    }
    EXPECT_EQ(count("Saving TXC:"), 0);
    // The fixture's bitmap is put back before the alpha picture is freed, so the material is not
    // left with a dangling pointer.
    material.bitmap = bitmap;
    kq_bitmap_free(alpha);
}

TEST_F(CachedTexture, WithoutMipMapsASmallerSizeIsMadeOnTheFlyAndTheFileKept)
{
    kq_material3d_setcachedtexturedirectorymipmap(0);
    kq_tbitmap *t = kq_material3d_getcachedtexture(&material, 4, 32);
    ASSERT_NE(t, nullptr);
    kq_bitmap_free(t);
    EXPECT_EQ(parse(readall(dir / "cache" / "wall.txc")).variants,
              (std::vector<std::pair<int, int>>{{0, 32}, {1, 32}, {2, 32}, {4, 32}}));
    auto time = fs::last_write_time(dir / "cache" / "wall.txc");
    // The file holds only size 32, so two smaller sizes and a larger one all miss. A missing size
    // must not be taken for damage, which would cause a rewrite on every such request.
    for (int size : {16, 8, 64}) {
        t = kq_material3d_getcachedtexture(&material, 4, size);
        ASSERT_NE(t, nullptr) << size;
        EXPECT_EQ(t->sizex, size);
        EXPECT_EQ(t->bitpixel, 16);
        kq_bitmap_free(t);
    }
    EXPECT_EQ(count("Saving TXC:"), 1);
    EXPECT_EQ(count("Error in TXC:"), 0);
    EXPECT_EQ(fs::last_write_time(dir / "cache" / "wall.txc"), time);
}

TEST_F(CachedTexture, AFileShortOfAClaimedVariantIsRewrittenAndReportedOnce)
{
    // The file claims type 4 but its picture is damaged.
    const int now = kq_tolvenar_getversion();
    bytes q;
    // Only type 4 is claimed, with quality 0. That claim is what turns a failed load into an error
    // instead of a type left out by rule.
    for (int t = 0; t < 9; t++)
        q += le32(t == 4 ? 0 : absent);
    bytes damaged =
        chunk("TXCH", vers(now) + chunk("ALPH", le32(0)) + chunk("QUAL", q) +
                          chunk("BTCH", chunk("TYPE", le32(4)) + chunk("SIZE", le32(32)) + chunk("BVLD", "x")));
    writeall(dir / "cache" / "wall.txc", damaged);
    kq_tbitmap *t = kq_material3d_getcachedtexture(&material, 4, 32);
    ASSERT_NE(t, nullptr);
    kq_bitmap_free(t);
    EXPECT_EQ(count("Saving TXC:"), 1);
    // Four types at the six sizes from 32 down to 1. The rewrite brings back the full set, not
    // only the damaged variant.
    EXPECT_EQ(parse(readall(dir / "cache" / "wall.txc")).variants.size(), 4u * 6u);
    // A rewrite that cannot go through: one report for the file, a texture
    // made on the fly all the same.
    writeall(dir / "cache" / "wall.txc", damaged);
    fs::create_directory(dir / "cache" / "wall.txc.tmp");
    capture.console.clear();
    // Repeated requests show that the failure is remembered for the file. Without that memory
    // every request would print the report again.
    for (int i = 0; i < 3; i++) {
        t = kq_material3d_getcachedtexture(&material, 4, 32);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->bitpixel, 16);
        kq_bitmap_free(t);
    }
    EXPECT_EQ(count("Error in TXC:"), 1);
    // The fatal report, once too.
    EXPECT_EQ(
        std::count_if(capture.console.begin(), capture.console.end(),
                      [](const std::string &l) { return l.find("Error: unknown error in TXC!") != std::string::npos; }),
        1);
    EXPECT_EQ(readall(dir / "cache" / "wall.txc"), damaged);
}

TEST_F(CachedTexture, NamesReachingOutsideTheDirectoryGiveNoFile)
{
    // The folder must exist so that "sub/../../y" names a reachable place outside the cache.
    // Without it a write could fail for lack of the folder, and the test would prove nothing.
    fs::create_directory(dir / "cache" / "sub");
    for (const char *name : {"../x", "/abs", "a:b", "", "sub/../../y", "..", "\\abs"}) {
        kq_bitmap_setname(bitmap, name);
        std::vector<fs::path> before;
        for (const auto &e : fs::recursive_directory_iterator(dir))
            before.push_back(e.path());
        kq_tbitmap *t = kq_material3d_getcachedtexture(&material, 4, 16);
        // Refusing the name only disables the file. The caller still gets a texture, made straight
        // from the bitmap, and the size reported below is the bitmap's 32.
        ASSERT_NE(t, nullptr) << name;
        kq_bitmap_free(t);
        EXPECT_EQ(kq_material3d_opencachedtexturequality(&material), nullptr) << name;
        int alpha = 5, size = 5;
        kq_material3d_getcachedtextureinfo(&material, &alpha, &size);
        EXPECT_EQ(size, 32) << name;
        std::vector<fs::path> after;
        for (const auto &e : fs::recursive_directory_iterator(dir))
            after.push_back(e.path());
        // Comparing the complete tree catches a stray file under any name, a temporary one
        // included, beyond the two paths checked next.
        EXPECT_EQ(after, before) << name;
        EXPECT_FALSE(fs::exists(dir / "x.txc")) << name;
        EXPECT_FALSE(fs::exists("/abs.txc")) << name;
    }
    EXPECT_EQ(count("Saving TXC:"), 0);
    // A name inside a folder of the directory is fine.
    kq_bitmap_setname(bitmap, "sub/pic");
    kq_tbitmap *t = kq_material3d_getcachedtexture(&material, 4, 16);
    kq_bitmap_free(t);
    EXPECT_TRUE(fs::exists(dir / "cache" / "sub" / "pic.txc"));
    // No directory: no file at all.
    kq_material3d_setcachedtexturedirectory("");
    kq_bitmap_setname(bitmap, "nodir");
    t = kq_material3d_getcachedtexture(&material, 4, 16);
    ASSERT_NE(t, nullptr);
    kq_bitmap_free(t);
    EXPECT_FALSE(fs::exists(dir / "nodir.txc"));
    EXPECT_FALSE(fs::exists(dir / "cache" / "nodir.txc"));
}

TEST_F(CachedTexture, TheMemoryTableHandsOutCopiesAndIsFreedWhenSwitchedOff)
{
    kq_material3d_setcachedtexturememory(1);
    EXPECT_EQ(kq_material3d_iscachedtexturememory(), 1);
    kq_tbitmap *a = kq_material3d_getcachedtexture(&material, 4, 16);
    kq_tbitmap *b = kq_material3d_getcachedtexture(&material, 4, 16);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both the bitmap and its pixel buffer must be distinct, because each caller frees its own
    // result. A shared buffer would be freed twice and would leave the table pointing at released
    // memory.
    EXPECT_NE(a, b);
    EXPECT_NE(a->picture, b->picture);
    EXPECT_EQ(picture(a), picture(b));
    kq_bitmap_free(a);
    kq_bitmap_free(b);
    kq_tbitmap *c = kq_material3d_getcachedtexture(&material, 9, 8);
    kq_bitmap_free(c);
    kq_txarray *table = kq_material3d_gettexturecache()->memorylist;
    // There is one entry per bitmap name. The later request for type 9 at size 8 therefore joins
    // the entry made for type 4 at size 16.
    ASSERT_EQ(kq_xarray_getnbcell(table), 1);
    auto *e = static_cast<kq_tcachedtexture *>(kq_xarray_getcell(table, 0, 0));
    EXPECT_STREQ(e->name, "wall");
    // The entry holds 16 from the requests made so far, not the 32 of the bitmap and the file.
    EXPECT_EQ(e->size, 16);
    EXPECT_EQ(e->alpha, 0);
    // Bitmaps are listed by type. Two equal requests for type 4 leave one cell, so the second was
    // answered from the table, and a type nobody asked for has no list at all.
    EXPECT_EQ(kq_xarray_getnbcell(e->list[4]), 1);
    EXPECT_EQ(kq_xarray_getnbcell(e->list[9]), 1);
    EXPECT_EQ(e->list[7], nullptr);
    // The entry's quality is the file's.
    kq_ttexturequality *q = kq_material3d_opencachedtexturequality(&material);
    kq_ttexturequality *fq = kq_material3d_openqualitytxc("cache/wall.txc");
    ASSERT_NE(q, nullptr);
    ASSERT_NE(fq, nullptr);
    for (int t = 0; t < 9; t++)
        EXPECT_EQ(q->value[t], fq->value[t]) << t;
    kq_material3d_closetexturequality(q);
    kq_material3d_closetexturequality(fq);
    int alpha = 3, size = 3;
    kq_material3d_getcachedtextureinfo(&material, &alpha, &size);
    EXPECT_EQ(alpha, 0);
    // The file would have said 32, so 16 shows that the table is asked before the file.
    EXPECT_EQ(size, 16);
    // The file is not read again for a texture the table holds.
    fs::remove(dir / "cache" / "wall.txc");
    a = kq_material3d_getcachedtexture(&material, 4, 16);
    kq_bitmap_free(a);
    EXPECT_FALSE(fs::exists(dir / "cache" / "wall.txc"));
    kq_material3d_setcachedtexturememory(0);
    EXPECT_EQ(kq_material3d_gettexturecache()->memorylist, nullptr);
    // The fixture's teardown finds no heap block left.
}

TEST_F(CachedTexture, InformationAndQualityComeFromTheFileOrTheBitmap)
{
    int alpha = 9, size = 9;
    kq_material3d_getcachedtextureinfo(nullptr, &alpha, &size);
    EXPECT_EQ(alpha, 0);
    EXPECT_EQ(size, 0);
    // With no file yet the answer comes from the bitmap. Neither this call nor opening the quality
    // creates a file.
    kq_material3d_getcachedtextureinfo(&material, &alpha, &size);
    EXPECT_EQ(size, 32);
    EXPECT_EQ(kq_material3d_opencachedtexturequality(&material), nullptr);
    EXPECT_EQ(kq_material3d_opencachedtexturequality(nullptr), nullptr);
    // It shares the name of the material's bitmap, so its file is the one looked up, but it has
    // twice the side and an alpha channel. The answers 1 and 64 can then only come from the file.
    kq_tbitmap *big = pattern("wall", 64, true);
    ASSERT_EQ(kq_material3d_generatetxc(big, "cache/wall.txc"), 0);
    kq_bitmap_free(big);
    kq_material3d_getcachedtextureinfo(&material, &alpha, &size);
    EXPECT_EQ(alpha, 1);
    EXPECT_EQ(size, 64);
    kq_ttexturequality *q = kq_material3d_opencachedtexturequality(&material);
    ASSERT_NE(q, nullptr);
    // Type 4 is absent and type 5 present, the choice made for a picture with alpha, although the
    // material's own bitmap is opaque.
    EXPECT_EQ(q->value[4], absent);
    EXPECT_NE(q->value[5], absent);
    kq_material3d_closetexturequality(q);
}

} // namespace
