/*
 * Saves and loads pictures through the engine's bitmap functions in a scratch directory, then
 * checks the bytes on disk and the bitmaps that come back. Files are built, cut short or altered
 * byte by byte, so the expected offsets and sizes here spell out the formats. The extension-driven
 * save and load calls are followed through known extensions, plug-in callbacks and the fallback
 * search by base name. The texture cache tests add a second fixture, because the cache's masks are
 * global settings that a save can itself change. Bitmaps made or loaded in a test are freed by
 * that test.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_crunch.h"
#include "kq_driver.h"
#include "kq_material3d.h"
#include "kq_plugin.h"

namespace {

class BitmapFile : public kq_chunkfilecapturetest {
protected:
    // The plug-in system is installed on top of the base fixture and taken down before it, so
    // callbacks inserted by one test are not carried into the next.
    void SetUp() override
    {
        kq_chunkfilecapturetest::SetUp();
        kq_plugin_install();
    }
    void TearDown() override
    {
        kq_plugin_uninstall();
        kq_chunkfilecapturetest::TearDown();
    }
};

using bytes = std::string;

// Copies exactly size bytes, whatever they hold: packed data for a crunched bitmap, and for a
// loaded .bvo also the trailing bytes kept behind the pixels. Callers cut the result with substr
// when only pixels should be compared.
bytes picture(const kq_tbitmap *b)
{
    return bytes(reinterpret_cast<const char *>(b->picture), static_cast<size_t>(b->size));
}

// Gives every palette entry a distinct colour and the unusual alpha 7, which shows whether a
// format stores alpha. The fill runs over size bytes, so it works at any depth; the caller owns
// the bitmap.
kq_tbitmap *pattern(int w, int h, int bits)
{
    kq_tbitmap *b = kq_bitmap_create("pattern", w, h, bits);
    for (int i = 0; i < 256; i++)
        kq_bitmap_setpalette(b, i, 7, i, 255 - i, i / 2);
    // The i >> 8 term changes the sequence after each 256 bytes; i * 13 alone would repeat, and a
    // block read from the wrong place could then go unnoticed.
    for (int i = 0; i < b->size; i++)
        b->picture[i] = static_cast<uint8_t>((i * 13) ^ (i >> 8));
    return b;
}

TEST_F(BitmapFile, BvoHeaderAndReadBack)
{
    kq_tbitmap *b = pattern(640, 480, 8);
    ASSERT_EQ(kq_bitmap_savebvo(b, "big.bvo"), 0);
    bytes file = readall(dir / "big.bvo");
    // Width and height are stored less one in hexadecimal: 639 is 027f and 479 is 01df. The text
    // takes 32 bytes, 17 spaces follow, and the byte 26 closes the header at 50.
    bytes header = bytes("BVALE 027f*01df 00FF NC 00000000") + bytes(17, ' ') + bytes(1, 26);
    ASSERT_EQ(header.size(), 50u);
    EXPECT_EQ(file.substr(0, 50), header);
    // The palette follows the header with three bytes an entry and no alpha. Entry 200 starts at
    // 50 + 600 = 650 and holds 200, 255 - 200 = 55 and 200 / 2 = 100.
    EXPECT_EQ(file.substr(50 + 3 * 200, 3), (bytes{static_cast<char>(200), 55, 100}));
    // 50 header bytes and 256 * 3 palette bytes put the first pixel at 818; a 14-byte trailer ends
    // the file.
    ASSERT_EQ(file.size(), 818u + 640 * 480 + 14);
    EXPECT_EQ(file.substr(file.size() - 14), "Q_Marbeck_Tova");
    kq_tbitmap *back = kq_bitmap_loadbvo("big.bvo");
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->name, "big");
    EXPECT_EQ(back->sizex, 640);
    EXPECT_EQ(back->sizey, 480);
    EXPECT_EQ(back->bitpixel, 8);
    EXPECT_EQ(back->crunch, 0);
    // The loader keeps everything after the palette, trailer included: 307200 + 14. That is why
    // the next check compares only the first 640 * 480 bytes.
    EXPECT_EQ(back->size, 307214);
    EXPECT_EQ(picture(back).substr(0, 640 * 480), picture(b));
    int a, r, g, bl;
    kq_bitmap_getpalette(back, 200, &a, &r, &g, &bl);
    // The pattern's alpha of 7 is not in the file, so loaded entries come back opaque.
    EXPECT_EQ(a, 255);
    EXPECT_EQ(r, 200);
    EXPECT_EQ(g, 55);
    EXPECT_EQ(bl, 100);
    kq_bitmap_free(back);
    kq_bitmap_free(b);
}

TEST_F(BitmapFile, BvoPackedShortAndRefused)
{
    kq_tbitmap *b = pattern(9, 7, 8);
    ASSERT_EQ(kq_bitmap_savebvo(b, "p.bvo"), 0);
    bytes file = readall(dir / "p.bvo");
    EXPECT_EQ(file.substr(0, 15), "BVALE 0008*0006");
    // The same picture packed at type 1 behind an "FC" header.
    kq_tbitmap *packed = kq_bitmap_copy(b);
    // The packed bytes are joined by hand to the header and palette of the raw file. Offset 21
    // holds the two letters that tell the loader whether the pixels are packed; lower case is used
    // to show that case does not matter.
    kq_bitmap_crunch(packed, 1);
    bytes fc = file.substr(0, 818);
    fc.replace(21, 2, "fc");
    writeall(dir / "fc.bvo", fc + picture(packed));
    kq_tbitmap *back = kq_bitmap_loadbvo("fc.bvo");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->crunch, 1);
    kq_bitmap_decrunch(back);
    EXPECT_EQ(picture(back), picture(b));
    kq_bitmap_free(back);
    kq_bitmap_free(packed);
    // 16 packed bytes cannot hold a 6001 x 4001 picture: refused before
    // its 24 MB are taken.
    bytes big = fc;
    // The nine characters at offset 6 are the two size fields and the star between them. 1770 is
    // 6000 and 0fa0 is 4000, each one less than the real side.
    big.replace(6, 9, "1770*0fa0");
    writeall(dir / "big.bvo", big + bytes(16, 'x'));
    EXPECT_EQ(kq_bitmap_loadbvo("big.bvo"), nullptr);
    // Raw pixels fewer than the picture.
    writeall(dir / "s.bvo", file.substr(0, 818 + 62));
    // A 9 x 7 picture needs 63 bytes. With 62 the load is refused; with exactly 63 it succeeds, so
    // the trailer is not required for reading.
    EXPECT_EQ(kq_bitmap_loadbvo("s.bvo"), nullptr);
    writeall(dir / "s.bvo", file.substr(0, 818 + 63));
    back = kq_bitmap_loadbvo("s.bvo");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->size, 63);
    kq_bitmap_free(back);
    // Each pass damages one field of a good file: the signature at offset 0, then the 00FF field
    // at offset 16. Either mismatch alone must refuse the file.
    for (const auto &[at, text] : std::vector<std::pair<int, const char *>>{{0, "BVALF "}, {16, "00FE"}}) {
        bytes bad = file;
        bad.replace(static_cast<size_t>(at), std::strlen(text), text);
        writeall(dir / "s.bvo", bad);
        EXPECT_EQ(kq_bitmap_loadbvo("s.bvo"), nullptr) << text;
    }
    // Other letters count as raw, the header in any case.
    bytes other = file;
    other.replace(0, 6, "bvale ");
    other.replace(21, 2, "ZZ");
    writeall(dir / "s.bvo", other);
    back = kq_bitmap_loadbvo("s.bvo");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->crunch, 0);
    kq_bitmap_free(back);
    // A true-colour picture is written through its 8-bit conversion.
    kq_tbitmap *t = pattern(4, 4, 24);
    ASSERT_EQ(kq_bitmap_savebvo(t, "t.bvo"), 0);
    // The conversion to 8 bits must not reach the caller's bitmap, which stays at 24 bits while
    // the file holds one byte for each of its 16 pixels.
    EXPECT_EQ(t->bitpixel, 24);
    EXPECT_EQ(readall(dir / "t.bvo").size(), 818u + 16 + 14);
    kq_bitmap_free(t);
    kq_bitmap_free(b);
}

TEST_F(BitmapFile, AFailedBvoSaveKeepsTheOldFile)
{
    kq_tbitmap *a = pattern(4, 4, 8);
    kq_tbitmap *b = pattern(64, 64, 8);
    ASSERT_EQ(kq_bitmap_savebvo(a, "keep.bvo"), 0);
    bytes before = readall(dir / "keep.bvo");
    // Cleared so that the count below covers just the two failing saves, one console line for
    // each.
    capture.console.clear();
    // 100 bytes is enough for the header but not for the 4928-byte file of a 64 x 64 picture, so
    // the failure comes partway through writing. The limit is lifted before the old file is
    // compared.
    kq_driver_setwritelimit(100);
    EXPECT_EQ(kq_bitmap_savebvo(b, "keep.bvo"), -1);
    EXPECT_EQ(kq_bitmap_saveall(b, "keep.bvo"), -1);
    kq_driver_setwritelimit(-1);
    EXPECT_EQ(readall(dir / "keep.bvo"), before);
    ASSERT_EQ(capture.console.size(), 2u);
    EXPECT_NE(capture.console[0].find("kq_bitmap_savebvo"), std::string::npos);
    kq_bitmap_free(a);
    kq_bitmap_free(b);
}

TEST_F(BitmapFile, SaveAndLoadByExtension)
{
    kq_tbitmap *b = pattern(6, 3, 24);
    ASSERT_EQ(kq_bitmap_saveall(b, "picture.TGA"), 0);
    bytes tga = readall(dir / "picture.TGA");
    EXPECT_EQ(tga.substr(0, 3), (bytes{0, 0, 2}));
    EXPECT_EQ(tga.size(), 18u + 6 * 3 * 3);
    ASSERT_EQ(kq_bitmap_saveall(b, "picture.png"), 0);
    // An extension with no writer still saves successfully, but in the engine's own BVLD format
    // under the requested name; a name without an extension does the same.
    EXPECT_EQ(readall(dir / "picture.png").substr(0, 4), "BVLD");
    ASSERT_EQ(kq_bitmap_saveall(b, "noext"), 0);
    EXPECT_EQ(readall(dir / "noext").substr(0, 4), "BVLD");
    ASSERT_EQ(kq_bitmap_saveall(b, "p.Gif"), 0);
    EXPECT_EQ(readall(dir / "p.Gif").substr(0, 6), "GIF87a");
    ASSERT_EQ(kq_bitmap_saveall(b, "p.bvf"), 0);
    EXPECT_EQ(readall(dir / "p.bvf").substr(0, 4), "BVLD");

    kq_tbitmap *back = kq_bitmap_loadall("picture.tga");
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->name, "picture");
    EXPECT_EQ(picture(back), picture(b));
    kq_bitmap_free(back);
    // Only the plug-ins read .png: the fallback finds picture.TGA (the file
    // layer folds case), not the BVLD file under the .png name.
    back = kq_bitmap_loadall("picture.png");
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->name, "picture");
    EXPECT_EQ(picture(back), picture(b));
    kq_bitmap_free(back);

    // No reader for .jpg: the same base name in the engine's formats.
    std::filesystem::create_directory(dir / "dir");
    ASSERT_EQ(kq_bitmap_savetga(b, "dir/pic.tga"), 0);
    back = kq_bitmap_loadall("dir/pic.jpg");
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->name, "pic");
    EXPECT_EQ(back->bitpixel, 24);
    kq_bitmap_free(back);
    // An empty .bvf is passed over; one with a picture keeps its own name.
    writeall(dir / "dir" / "pic.bvf", "");
    back = kq_bitmap_loadall("dir/pic.jpg");
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->name, "pic");
    kq_bitmap_free(back);
    ASSERT_EQ(kq_bitmap_save(b, "dir/pic.bvf"), 0);
    back = kq_bitmap_loadall("dir/pic.jpg");
    ASSERT_NE(back, nullptr);
    // The .bvf is found ahead of the .tga and carries the bitmap's stored name, whereas the other
    // formats here take their name from the file.
    EXPECT_STREQ(back->name, "pattern");
    kq_bitmap_free(back);
    // A damaged .tga under its own extension falls back to the list too.
    writeall(dir / "dir" / "pic.tga", "damaged");
    std::filesystem::remove(dir / "dir" / "pic.bvf");
    // With the .bvf removed and the .tga unreadable, no candidate is left and the result is null.
    // Once a .gif exists, the same call succeeds, and the 8-bit depth proves which file was read.
    EXPECT_EQ(kq_bitmap_loadall("dir/pic.tga"), nullptr);
    ASSERT_EQ(kq_bitmap_savegif(b, "dir/pic.gif"), 0);
    back = kq_bitmap_loadall("dir/pic.tga");
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->name, "pic");
    EXPECT_EQ(back->bitpixel, 8);
    kq_bitmap_free(back);
    EXPECT_EQ(kq_bitmap_loadall("nothing.jpg"), nullptr);
    // Saving a null bitmap counts as success, not as an error.
    EXPECT_EQ(kq_bitmap_saveall(nullptr, "x.tga"), 0);
    kq_bitmap_free(b);
}

// What the plug-in saw in slots 0 to 2 at each call.
struct slots {
    void *s0, *s1, *s2;
};
// Filled by the callbacks and cleared by the test before each call it examines, so an index is the
// position of a callback within one save or load.
std::vector<slots> seen;
kq_tbitmap *made = nullptr;

slots current()
{
    return {kq_plugin_callbackgetvoidparameter(0), kq_plugin_callbackgetvoidparameter(1),
            kq_plugin_callbackgetvoidparameter(2)};
}

// Answers both kinds of save call. A non-null slot 2 is a buffer asking for the extension;
// otherwise slot 0 holds the bitmap and slot 1 the file name. Nothing is written to disk, which
// lets the test see that the engine leaves the file to the plug-in.
int savexyz()
{
    seen.push_back(current());
    if (seen.back().s2 != nullptr)
        std::strcpy(static_cast<char *>(seen.back().s2), "xyz");
    return 0;
}

// The load side uses other slots: a non-null slot 1 asks for the extension, otherwise slot 0 is
// the file name. It answers in upper case while the test loads pic.xyz, so the match must ignore
// case.
void *loadxyz()
{
    seen.push_back(current());
    if (seen.back().s1 != nullptr) {
        std::strcpy(static_cast<char *>(seen.back().s1), "XYZ");
        return nullptr;
    }
    made = kq_bitmap_create("from xyz", 2, 2, 8);
    return made;
}

// Claims the same extension but never delivers a picture. The load must still end with the bitmap
// from loadxyz, so a null from one callback cannot settle the result.
void *loadnothing()
{
    if (kq_plugin_callbackgetvoidparameter(1) != nullptr)
        std::strcpy(static_cast<char *>(kq_plugin_callbackgetvoidparameter(1)), "xyz");
    return nullptr;
}

TEST_F(BitmapFile, PluginCallbacksSeeTheSlots)
{
    kq_plugin_callbackinsert("kq_bitmap_extensionsave", reinterpret_cast<kq_tpluginfunction>(savexyz), 1);
    kq_plugin_callbackinsert("kq_bitmap_extensionload", reinterpret_cast<kq_tpluginfunction>(loadnothing), 1);
    kq_plugin_callbackinsert("kq_bitmap_extensionload", reinterpret_cast<kq_tpluginfunction>(loadxyz), 1);
    kq_tbitmap *b = pattern(2, 2, 8);
    seen.clear();
    ASSERT_EQ(kq_bitmap_saveall(b, "pic.Xyz"), 0);
    // Two calls for one save: the question about the extension, then the save itself. For pic.abc
    // below only the question is asked, as the answer does not match.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].s0, nullptr);
    EXPECT_EQ(seen[0].s1, nullptr);
    EXPECT_NE(seen[0].s2, nullptr);
    EXPECT_EQ(seen[1].s0, b);
    EXPECT_STREQ(static_cast<char *>(seen[1].s1), "pic.Xyz");
    EXPECT_EQ(seen[1].s2, nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir / "pic.Xyz")) << "the plug-in wrote it, not the engine";
    // Another extension: the plug-in is asked, then the BVLD file is written.
    seen.clear();
    ASSERT_EQ(kq_bitmap_saveall(b, "pic.abc"), 0);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(readall(dir / "pic.abc").substr(0, 4), "BVLD");

    seen.clear();
    kq_tbitmap *back = kq_bitmap_loadall("pic.xyz");
    // The very pointer made by the callback is returned, not a copy, so the caller frees it once
    // and made must not be used afterwards.
    ASSERT_EQ(back, made);
    EXPECT_STREQ(back->name, "from xyz");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].s0, nullptr);
    EXPECT_NE(seen[0].s1, nullptr);
    EXPECT_STREQ(static_cast<char *>(seen[1].s0), "pic.xyz");
    EXPECT_EQ(seen[1].s1, nullptr);
    kq_bitmap_free(back);
    // Known extensions never reach the plug-ins, nor does the fallback list.
    seen.clear();
    EXPECT_EQ(kq_bitmap_loadall("none.tga"), nullptr);
    EXPECT_TRUE(seen.empty());
    kq_bitmap_free(b);
}

TEST_F(BitmapFile, DamagedBvoNeverCrashes)
{
    kq_tbitmap *b = pattern(5, 4, 8);
    ASSERT_EQ(kq_bitmap_savebvo(b, "seed.bvo"), 0);
    kq_tbitmap *packed = kq_bitmap_copy(b);
    kq_bitmap_crunch(packed, 1);
    bytes raw = readall(dir / "seed.bvo");
    bytes fc = raw.substr(0, 818) + picture(packed);
    fc.replace(21, 2, "FC");
    for (const bytes &data : {raw, fc}) {
        // Lengths go one by one up to 40, where the header fields lie, then in steps of 53 to 835,
        // then one by one to the end. The wide steps keep the number of files small.
        for (size_t n = 0; n <= data.size(); n += (n < 40 || n > 800 ? 1 : 53)) {
            writeall(dir / "f.bvo", data.substr(0, n));
            kq_tbitmap *t = kq_bitmap_loadbvo("f.bvo");
            // t is null whenever the cut file was refused, and it is passed on unchecked, so both
            // calls have to accept null.
            kq_bitmap_decrunch(t);
            kq_bitmap_free(t);
        }
        // Flips one bit in each copy. A step of 7 against 8 bits to a byte touches every byte and
        // moves through all bit positions: bit 0 and bit 7 of byte 0, then bit 6 of byte 1.
        for (size_t i = 0; i < data.size() * 8; i += 7) {
            bytes d = data;
            d[i / 8] = static_cast<char>(d[i / 8] ^ (1 << (i % 8)));
            writeall(dir / "f.bvo", d);
            kq_tbitmap *t = kq_bitmap_loadbvo("f.bvo");
            // A flipped size digit can claim a huge picture, so unpacking is limited to 1048576
            // pixels. The product is taken in 64 bits because two 16-bit sides can exceed an int;
            // larger pictures are still freed.
            if (t != nullptr && static_cast<int64_t>(t->sizex) * t->sizey <= (1 << 20))
                kq_bitmap_decrunch(t);
            kq_bitmap_free(t);
        }
    }
    kq_bitmap_free(packed);
    kq_bitmap_free(b);
}

// ---- .txc pictures: the texture cache's file ----

class BitmapTxc : public BitmapFile {
protected:
    // The cache settings outlive a test, so they are reset on both sides of it. A mask left on
    // would stop a later save from choosing the defaults.
    void SetUp() override
    {
        BitmapFile::SetUp();
        reset();
    }
    void TearDown() override
    {
        reset();
        BitmapFile::TearDown();
    }
    static void reset()
    {
        kq_material3d_setcachedtexturedirectory("");
        for (int t = 0; t < 9; t++)
            kq_material3d_setcachedtexturedirectorymask(t, 0);
        kq_material3d_setcachedtexturedirectorymipmap(0);
    }
    // Leaves one of the nine type masks on, so a saved file holds that type alone. Passing -1
    // matches none and turns them all off.
    static void only(int type)
    {
        for (int t = 0; t < 9; t++)
            kq_material3d_setcachedtexturedirectorymask(t, t == type ? 1 : 0);
    }
};

// Writes 32-bit pixels directly, alpha first. With alpha set it varies from pixel to pixel,
// otherwise it is 255 throughout, which decides the texture types a save can store.
kq_tbitmap *square(int side, bool alpha)
{
    kq_tbitmap *b = kq_bitmap_create("square", side, side, 32);
    for (int i = 0; i < side * side; i++) {
        uint8_t *p = b->picture + i * 4;
        p[0] = alpha ? static_cast<uint8_t>(i * 11) : 255;
        p[1] = static_cast<uint8_t>(i * 3);
        p[2] = static_cast<uint8_t>(i / side * 9);
        p[3] = static_cast<uint8_t>(i ^ 0x5a);
    }
    return b;
}

TEST_F(BitmapTxc, SavingWithEveryMaskOffTurnsTheDefaultsOnAndKeepsTheBitmap)
{
    kq_tbitmap *b = square(20, false);
    // Packed and not a power of two, so the save has to unpack and rescale. Both must happen on a
    // copy, as the checks on crunch, size and bytes below show.
    kq_bitmap_crunch(b, 6);
    kq_tbitmap *before = kq_bitmap_copy(b);
    EXPECT_EQ(kq_bitmap_savetxc(nullptr, "none.txc"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "none.txc"));
    ASSERT_EQ(kq_bitmap_savetxc(b, "pic.txc"), 0);
    for (int t = 0; t < 9; t++)
        EXPECT_EQ(kq_material3d_getcachedtexturedirectorymask(t), t < 7 ? 1 : 0) << t;
    EXPECT_EQ(kq_material3d_getcachedtexturedirectorymipmap(), 1);
    EXPECT_EQ(b->crunch, 6);
    EXPECT_EQ(b->sizex, 20);
    EXPECT_EQ(picture(b), picture(before));
    // Squared to 16, every mip size, opaque: types 0, 1, 2 and 4.
    int alpha = -1, size = -1;
    ASSERT_EQ(kq_material3d_getinfotxc("pic.txc", &alpha, &size), 1);
    EXPECT_EQ(alpha, 0);
    EXPECT_EQ(size, 16);
    for (int t : {0, 1, 2, 4}) {
        // Asking for side 1 reaches the smallest mip level, which exists only because the save
        // also switched mipmaps on.
        kq_tbitmap *v = kq_material3d_loadtxc("pic.txc", t, 1);
        EXPECT_NE(v, nullptr) << t;
        kq_bitmap_free(v);
    }
    // The opaque order takes type 7 first, then 4.
    kq_tbitmap *back = kq_bitmap_loadtxc("pic.txc");
    ASSERT_NE(back, nullptr);
    // Type 7 is not among the defaults, so the loader moves on to type 4, whose pixels are 16-bit.
    EXPECT_EQ(back->bitpixel, 16);
    kq_bitmap_free(back);
    // Through the extension tables too.
    ASSERT_EQ(kq_bitmap_saveall(b, "other.TXC"), 0);
    EXPECT_EQ(readall(dir / "other.TXC").substr(0, 4), "TXCH");
    back = kq_bitmap_loadall("other.txc");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->sizex, 16);
    kq_bitmap_free(back);
    kq_bitmap_free(before);
    kq_bitmap_free(b);
}

TEST_F(BitmapTxc, ATypeFourFileComesBackAsStoredAndATypeThreeFileDecoded)
{
    kq_tbitmap *opaque = square(16, false);
    only(4);
    ASSERT_EQ(kq_bitmap_savetxc(opaque, "four.txc"), 0);
    kq_tbitmap *stored = kq_material3d_loadtxc("four.txc", 4, 16);
    ASSERT_NE(stored, nullptr);
    kq_tbitmap *back = kq_bitmap_loadtxc("four.txc");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->bitpixel, 16);
    EXPECT_EQ(back->sizex, 16);
    EXPECT_EQ(picture(back), picture(stored));
    kq_bitmap_free(back);
    kq_bitmap_free(stored);

    kq_tbitmap *alpha = square(16, true);
    only(3);
    ASSERT_EQ(kq_bitmap_savetxc(alpha, "three.txc"), 0);
    stored = kq_material3d_loadtxc("three.txc", 3, 16);
    ASSERT_NE(stored, nullptr);
    // The expected picture is built by decoding the stored blocks separately, so the comparison
    // tests the loader's choice of type, decoder and depth rather than the loss from compression.
    kq_tbitmap *want = kq_bitmap_create("want", 16, 16, 32);
    kq_bitmap_convertfromkqtc(want, stored->picture, kq_kqtc_dxt5);
    back = kq_bitmap_loadtxc("three.txc");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->bitpixel, 32);
    EXPECT_EQ(back->sizex, 16);
    EXPECT_EQ(back->sizey, 16);
    EXPECT_EQ(picture(back), picture(want));
    kq_bitmap_free(back);
    kq_bitmap_free(want);
    kq_bitmap_free(stored);
    // Type 2 alone: a 24-bit decode of kqtc type 0.
    only(2);
    ASSERT_EQ(kq_bitmap_savetxc(opaque, "two.txc"), 0);
    stored = kq_material3d_loadtxc("two.txc", 2, 16);
    ASSERT_NE(stored, nullptr);
    want = kq_bitmap_create("want", 16, 16, 24);
    kq_bitmap_convertfromkqtc(want, stored->picture, kq_kqtc_dxt1);
    back = kq_bitmap_loadtxc("two.txc");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->bitpixel, 24);
    EXPECT_EQ(picture(back), picture(want));
    kq_bitmap_free(back);
    kq_bitmap_free(want);
    kq_bitmap_free(stored);
    // Nothing stored, or no file: null.
    only(-1);
    kq_tbitmap *none = kq_bitmap_loadtxc("missing.txc");
    EXPECT_EQ(none, nullptr);
    kq_bitmap_free(alpha);
    kq_bitmap_free(opaque);
}

TEST_F(BitmapTxc, LoadingAnotherExtensionFindsTheTxcAfterTheBvo)
{
    std::filesystem::create_directory(dir / "d");
    kq_tbitmap *b = square(8, false);
    // The masks are all off after the reset, so this save relies on the defaults being turned on.
    ASSERT_EQ(kq_bitmap_savetxc(b, "d/p.txc"), 0);
    kq_tbitmap *back = kq_bitmap_loadall("d/p.jpg");
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->name, "p");
    EXPECT_EQ(back->sizex, 8);
    kq_bitmap_free(back);
    // A .bvo of the same base name comes first.
    ASSERT_EQ(kq_bitmap_savebvo(b, "d/p.bvo"), 0);
    back = kq_bitmap_loadall("d/p.jpg");
    ASSERT_NE(back, nullptr);
    // The depth tells the two files apart: a .bvo always loads as 8-bit, while the opaque .txc
    // gives 16.
    EXPECT_EQ(back->bitpixel, 8);
    kq_bitmap_free(back);
    kq_bitmap_free(b);
}

} // namespace
