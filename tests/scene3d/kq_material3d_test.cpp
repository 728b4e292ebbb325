/*
 * Tests the 3D material API: records and their null handling, animation and flag setters, copy,
 * merge and reference counting, bitmap normalisation, arrays of cells, the renderer's loaders, the
 * MATE chunk on disk and shader types taken from name prefixes. The fixture frees the materials
 * handed to keep() after each test, and compression() writes the option that the normalising calls
 * read, so it has to run before them. make() builds the pictures, picture() turns their bytes into
 * strings to compare, and the release callbacks count what owners are told. The chunk tests
 * assemble the expected bytes by hand and compare them with saved files, or write altered ones and
 * load them.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_eng3d.h"
#include "kq_driver.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_material3d.h"
#include "kq_tolvenar.h"

namespace {

// Materials over chunk files, the console captured.
class Material3d : public kq_chunkfilecapturetest {
protected:
    // Materials go first, while the base fixture is still set up. kq_material3d_free() on a record
    // with ref above 0 just drops one holder, so a test that raises ref has to bring it back to 0
    // before it ends, or this single call does not release the record.
    void TearDown() override
    {
        for (kq_tmaterial3d *m : materials)
            kq_material3d_free(m);
        kq_chunkfilecapturetest::TearDown();
    }
    // Passes its argument through so that a creating call can be wrapped in place. Null is not
    // stored, so a failed load can still be checked by the caller. A material given to keep() must
    // not also be freed down to -1 by the test, or TearDown() would free it a second time.
    kq_tmaterial3d *keep(kq_tmaterial3d *m)
    {
        if (m != nullptr)
            materials.push_back(m);
        return m;
    }
    // Sets the option that kq_material3d_checkbitmap() and its callers follow; it has to be in
    // place before the bitmap is set, checked, inserted or saved.
    void compression(const char *value) { kq_field_insertkey(options, "importer_texturecompression", value, ""); }
    std::vector<kq_tmaterial3d *> materials;
};

// Opaque, or with an alpha ramp; large ones get a byte pattern.
kq_tbitmap *make(int w, int h, int bits, bool alpha = false)
{
    kq_tbitmap *b = kq_bitmap_create("tex", w, h, bits);
    if (w * h > 4096) {
        // Runs over size bytes rather than pixels, so it fits any depth. The i / 4096 term shifts
        // the pattern in each 4096-byte block, so that blocks differ from one another. The largest
        // picture here, 4096 x 4096 in 24 bits, has 50,331,648 bytes, and times 7 that still fits
        // an int.
        for (int i = 0; i < b->size; i++)
            b->picture[i] = static_cast<uint8_t>(i * 7 + i / 4096);
        return b;
    }
    // The masks keep each channel in one byte: at x = 20, y = 0 the second channel is 260 & 255 =
    // 4. With the ramp, x = 3, y = 2 gets alpha 26; without it alpha is 255 everywhere, which the
    // normalisation treats as having no alpha.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            kq_bitmap_setpixel(b, x, y, alpha ? (x * 8 + y) & 255 : 255, (x * 13) & 255, (y * 7) & 255,
                               (x * y) & 255);
    return b;
}

std::string picture(const kq_tbitmap *b)
{
    // The length is passed explicitly because a picture can hold zero bytes, which would otherwise
    // end the string early.
    return std::string(reinterpret_cast<const char *>(b->picture), static_cast<size_t>(b->size));
}

// Shared by the tests that use onrelease(). It is not reset between tests, so a test that checks
// it sets it to 0 first.
int released = 0;
void *releasedvalue = nullptr;
// Keeps the value without dereferencing it, so the address of a test's local is fine as an owner
// even if the call comes after that local is gone.
void onrelease(void *value)
{
    released++;
    releasedvalue = value;
}

TEST_F(Material3d, ANewMaterialIsAllZeroAndNullIsIgnored)
{
    kq_tmaterial3d *m = keep(kq_material3d_new());
    ASSERT_NE(m, nullptr);
    const kq_tmaterial3d zero{};
    // Compares the whole record, so a field that is added and not zeroed by kq_material3d_new()
    // fails here without a line of its own.
    EXPECT_EQ(std::memcmp(m, &zero, sizeof zero), 0);
    // Bits 0, 2 and 3 of flags switch a feature off, so a zeroed record has mip maps, compression
    // and filtering on. The dynamic bit works the other way round and reads 0.
    EXPECT_EQ(kq_material3d_getmipmap(m), 1);
    EXPECT_EQ(kq_material3d_getcompression(m), 1);
    EXPECT_EQ(kq_material3d_getfiltering(m), 1);
    EXPECT_EQ(kq_material3d_isdynamic(m), 0);

    // With a null material the getters give 0 or null, even those that report 1 for a new record,
    // such as the mip map one.
    EXPECT_EQ(kq_material3d_copy(nullptr), nullptr);
    EXPECT_EQ(kq_material3d_free(nullptr), 0);
    EXPECT_EQ(kq_material3d_merge(nullptr, m), 0);
    EXPECT_EQ(kq_material3d_merge(m, nullptr), 0);
    EXPECT_EQ(kq_material3d_getref(nullptr), 0);
    EXPECT_EQ(kq_material3d_getparentclass(nullptr), nullptr);
    EXPECT_EQ(kq_material3d_getbitmap(nullptr), nullptr);
    EXPECT_EQ(kq_material3d_gethandle3d(nullptr), nullptr);
    EXPECT_EQ(kq_material3d_gethandle3dindex(nullptr), 0);
    EXPECT_EQ(kq_material3d_setanimationspeed(nullptr, 5), 0);
    EXPECT_EQ(kq_material3d_getanimationspeed(nullptr), 0);
    EXPECT_EQ(kq_material3d_isanimationenabled(nullptr), 0);
    EXPECT_EQ(kq_material3d_getmipmap(nullptr), 0);
    EXPECT_EQ(kq_material3d_getcompression(nullptr), 0);
    EXPECT_EQ(kq_material3d_getfiltering(nullptr), 0);
    EXPECT_EQ(kq_material3d_isdynamic(nullptr), 0);
    // Starting at 9 shows that the getter writes zeros for a null material instead of leaving the
    // outputs as they were.
    int sx = 9, sy = 9;
    kq_material3d_getanimationsize(nullptr, &sx, &sy);
    EXPECT_EQ(sx, 0);
    EXPECT_EQ(sy, 0);
    // These calls have nothing to compare; the check is that each one returns without touching the
    // null material.
    kq_material3d_addref(nullptr);
    kq_material3d_setbitmap(nullptr, nullptr);
    kq_material3d_setmipmap(nullptr, 1);
    kq_material3d_setdynamic(nullptr, 1);
    kq_material3d_setanimationsize(nullptr, 1, 1);
    kq_material3d_sethandle3d(nullptr, m);
    kq_material3d_sethandle3dindex(nullptr, 3);
    kq_material3d_setanimationtypewave(nullptr);
    kq_material3d_check(nullptr);
    kq_material3d_checkbitmap(nullptr, 1);
    EXPECT_EQ(kq_material3d_create("missing.bvf"), nullptr);
    EXPECT_EQ(kq_material3d_create(nullptr), nullptr);
}

TEST_F(Material3d, AnimationTypesAndClampedSpeedAndSizes)
{
    kq_tmaterial3d *m = keep(kq_material3d_new());
    // The order matters: disableanimation comes last, when type 4 is still set, so it is seen to
    // clear a running animation rather than an already idle one.
    const struct {
        void (*set)(kq_tmaterial3d *);
        int type;
    } types[] = {{kq_material3d_setanimationtypeblock, 1},
                 {kq_material3d_setanimationtypescroll, 2},
                 {kq_material3d_setanimationtypewave, 3},
                 {kq_material3d_setanimationtypetexture, 4},
                 {kq_material3d_disableanimation, 0}};
    for (const auto &t : types) {
        t.set(m);
        EXPECT_EQ(m->animationtype, t.type);
        // Exactly one type predicate holds for types 1 to 4 and none for 0, which also counts as
        // animation off.
        EXPECT_EQ(kq_material3d_isanimationenabled(m), t.type != 0 ? 1 : 0);
        EXPECT_EQ(kq_material3d_isanimationtypeblock(m), t.type == 1 ? 1 : 0);
        EXPECT_EQ(kq_material3d_isanimationtypescroll(m), t.type == 2 ? 1 : 0);
        EXPECT_EQ(kq_material3d_isanimationtypewave(m), t.type == 3 ? 1 : 0);
        EXPECT_EQ(kq_material3d_isanimationtypetexture(m), t.type == 4 ? 1 : 0);
    }
    // Speeds are clamped to 0..65535 and the setter returns the stored value, not the given one:
    // 70000 gives 65535 and -5 gives 0. INT32_MIN checks that the lower clamp holds at the far end
    // of int.
    const struct {
        int given, stored;
    } speeds[] = {{70000, 65535}, {-5, 0}, {65535, 65535}, {0, 0}, {1234, 1234}, {INT32_MIN, 0}};
    for (const auto &s : speeds) {
        EXPECT_EQ(kq_material3d_setanimationspeed(m, s.given), s.stored) << s.given;
        EXPECT_EQ(kq_material3d_getanimationspeed(m), s.stored) << s.given;
    }
    // Each size is clamped to 0..7 on its own, so 9 and -1 become 7 and 0 in the same call.
    const struct {
        int x, y, sx, sy;
    } sizes[] = {{9, -1, 7, 0}, {3, 7, 3, 7}, {-100, 100, 0, 7}, {0, 8, 0, 7}};
    for (const auto &s : sizes) {
        kq_material3d_setanimationsize(m, s.x, s.y);
        // Starts at -1, a value no clamped size can have, so an output left unwritten shows up.
        int sx = -1, sy = -1;
        kq_material3d_getanimationsize(m, &sx, &sy);
        EXPECT_EQ(sx, s.sx) << s.x;
        EXPECT_EQ(sy, s.sy) << s.y;
    }
}

// Every combination of the four bits; a dynamic material reports mip maps
// and compression off whatever bits 0 and 2 say.
TEST_F(Material3d, FlagGettersOverEveryCombination)
{
    kq_tmaterial3d *m = keep(kq_material3d_new());
    for (uint32_t f = 0; f < 16; f++) {
        // Written straight into the field, so the getters are tested apart from the setters. For f
        // = 5, bits 0 and 2, mip maps and compression read 0 while filtering reads 1; for f = 2
        // the first two read 0 through the dynamic bit alone.
        m->flags = f;
        const bool dynamic = (f & 2) != 0;
        EXPECT_EQ(kq_material3d_getmipmap(m), (f & 1) == 0 && !dynamic ? 1 : 0) << f;
        EXPECT_EQ(kq_material3d_getcompression(m), (f & 4) == 0 && !dynamic ? 1 : 0) << f;
        EXPECT_EQ(kq_material3d_getfiltering(m), (f & 8) == 0 ? 1 : 0) << f;
        EXPECT_EQ(kq_material3d_isdynamic(m), dynamic ? 1 : 0) << f;
    }
    m->flags = 0;
    // Any nonzero value counts as on: 5 sets bit 1 and nothing else, so flags becomes 2, not 5.
    kq_material3d_setdynamic(m, 5);
    EXPECT_EQ(m->flags, 2u);
    EXPECT_EQ(kq_material3d_getmipmap(m), 0);
    EXPECT_EQ(kq_material3d_getcompression(m), 0);
    kq_material3d_setmipmap(m, 0);
    kq_material3d_setcompression(m, 0);
    kq_material3d_setfiltering(m, 0);
    // Passing 0 to these three setters sets their bits: 2 | 1 | 4 | 8 = 0xf. They write their bits
    // even while the material is dynamic, so the choice is there again once it stops being so.
    EXPECT_EQ(m->flags, 0xfu);
    kq_material3d_setdynamic(m, 0);
    kq_material3d_setmipmap(m, 7);
    // Turning dynamic off clears 2 and leaves 0xd, then the nonzero mip map value clears 1 and
    // leaves 0xc.
    EXPECT_EQ(m->flags, 0xcu);
    kq_material3d_setcompression(m, -1);
    kq_material3d_setfiltering(m, 1);
    // -1 is nonzero and so means on: compression clears 4, filtering clears 8, and the default
    // word is back.
    EXPECT_EQ(m->flags, 0u);
}

TEST_F(Material3d, CopyKeepsEveryFieldButTheOwnerAndCopiesTheBitmap)
{
    // The fields below get distinct nonzero values so that a field missed by the copy cannot pass
    // as a zero one.
    kq_tmaterial3d *m = keep(kq_material3d_new());
    m->bitmap = make(16, 16, 24);
    int token = 0;
    kq_material3d_setparentclass(m, &token, onrelease);
    kq_material3d_addref(m);
    m->animationtype = 3;
    m->flags = 0x9;
    m->handle3dindex = 4;
    m->handle3d = &token;
    m->animationspeed = 300;
    m->sizex = 2;
    m->sizey = 5;
    m->nextframe = -1;
    kq_tmaterial3d *c = kq_material3d_copy(m);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->bitmap, nullptr);
    EXPECT_NE(c->bitmap, m->bitmap);
    EXPECT_EQ(picture(c->bitmap), picture(m->bitmap));
    // The expectation is the source record with just the four fields that may differ replaced: the
    // bitmap pointer, the owner's value and callback, and the holder count. Everything else, the
    // 3D handle included, is compared as raw bytes, so a new field has to be copied too or be
    // listed here.
    kq_tmaterial3d expect = *m;
    expect.bitmap = c->bitmap;
    expect.parentvalue = nullptr;
    expect.parentcallback = nullptr;
    expect.ref = 0;
    EXPECT_EQ(std::memcmp(c, &expect, sizeof expect), 0);
    // Its own record: freeing the copy once leaves the source's bitmap and
    // tells the source's owner nothing.
    released = 0;
    // The copy starts with ref 0 although its source has 1, so the first free is already the last
    // and returns -1. For that reason the copy is not given to keep().
    EXPECT_EQ(kq_material3d_free(c), -1);
    EXPECT_EQ(released, 0);
    EXPECT_EQ(kq_material3d_getparentclass(m), &token);
    EXPECT_EQ(kq_bitmap_getsizex(m->bitmap), 16);
    // The addref() above left one holder, so this drops ref from 1 to 0 and the record lives on
    // until TearDown() frees it.
    EXPECT_EQ(kq_material3d_free(m), 0);
}

TEST_F(Material3d, MergeTakesThePropertiesAndTheBitmapContent)
{
    kq_tmaterial3d *source = keep(kq_material3d_new());
    source->bitmap = make(32, 32, 24);
    source->animationtype = 2;
    source->flags = 0x5;
    source->handle3dindex = 7;
    source->animationspeed = 99;
    source->sizex = 1;
    source->sizey = 6;
    source->nextframe = 3;
    // Into the material's own bitmap record.
    kq_tmaterial3d *m = keep(kq_material3d_new());
    // Differs from the source in size and depth, so the merge has to replace the picture's content
    // inside this record. Its pointer and its owner must stay, since others may hold them.
    kq_tbitmap *own = make(8, 8, 8);
    int token = 0;
    kq_bitmap_setparentclass(own, &token, onrelease);
    m->bitmap = own;
    // A nonzero count of its own shows that the merge leaves the target's holders alone instead of
    // taking the source's 0.
    m->ref = 2;
    EXPECT_EQ(kq_material3d_merge(m, source), 1);
    EXPECT_EQ(m->bitmap, own);
    EXPECT_EQ(kq_bitmap_getparentclass(own), &token);
    EXPECT_EQ(kq_bitmap_getsizex(own), 32);
    EXPECT_EQ(kq_bitmap_getbitpixel(own), 24);
    EXPECT_EQ(picture(own), picture(source->bitmap));
    EXPECT_EQ(m->ref, 2);
    EXPECT_EQ(m->animationtype, 2);
    EXPECT_EQ(m->flags, 0x5u);
    EXPECT_EQ(m->handle3dindex, 7);
    EXPECT_EQ(m->animationspeed, 99);
    EXPECT_EQ(m->sizex, 1);
    EXPECT_EQ(m->sizey, 6);
    EXPECT_EQ(m->nextframe, 3);
    // token ends with this test while the bitmap lasts until TearDown(), so the owner is detached
    // first. ref goes back to 0 for the same call, which would otherwise drop one of two holders
    // and keep the record.
    kq_bitmap_setparentclass(own, nullptr, nullptr);
    m->ref = 0;
    // No bitmap: a copy of the source's.
    kq_tmaterial3d *empty = keep(kq_material3d_new());
    EXPECT_EQ(kq_material3d_merge(empty, source), 1);
    ASSERT_NE(empty->bitmap, nullptr);
    EXPECT_NE(empty->bitmap, source->bitmap);
    EXPECT_EQ(picture(empty->bitmap), picture(source->bitmap));
}

TEST_F(Material3d, FreeCountsHoldersAndRunsTheParentOnce)
{
    released = 0;
    // Not passed to keep(), because the third free below releases it.
    kq_tmaterial3d *m = kq_material3d_new();
    m->bitmap = make(8, 8, 24);
    int token = 0;
    kq_material3d_setparentclass(m, &token, onrelease);
    EXPECT_EQ(kq_material3d_getparentclass(m), &token);
    kq_material3d_addref(m);
    kq_material3d_addref(m);
    EXPECT_EQ(kq_material3d_getref(m), 2);
    // ref counts the extra holders beyond the creator, so two addref() calls need three frees:
    // they return 1, 0 and then -1, and only the last runs the owner's callback.
    EXPECT_EQ(kq_material3d_free(m), 1);
    EXPECT_EQ(kq_material3d_free(m), 0);
    EXPECT_EQ(released, 0);
    EXPECT_EQ(kq_material3d_free(m), -1);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(releasedvalue, &token);
}

TEST_F(Material3d, SetBitmapNormalisesAndKeepsThePreviousOne)
{
    compression("rgb");
    kq_tmaterial3d *m = keep(kq_material3d_new());
    kq_tbitmap *first = make(16, 16, 24);
    kq_material3d_setbitmap(m, first);
    // Neither side is a power of two and the sides differ. The smaller one, 12, rounds down to 8
    // and gives an 8 x 8 picture, and the constant alpha of 255 lets 32 bits fall to 24.
    kq_tbitmap *second = make(20, 12, 32);
    kq_material3d_setbitmap(m, second);
    EXPECT_EQ(kq_material3d_getbitmap(m), second);
    EXPECT_EQ(kq_bitmap_getsizex(second), 8);
    EXPECT_EQ(kq_bitmap_getsizey(second), 8);
    EXPECT_EQ(kq_bitmap_getbitpixel(second), 24);
    // The earlier bitmap is neither freed nor resized when it is replaced; it goes back to being
    // the caller's to free.
    EXPECT_EQ(kq_bitmap_getsizex(first), 16);
    kq_bitmap_free(first);
}

TEST_F(Material3d, CheckBitmapMakesASquarePowerOfTwo)
{
    compression("rgb");
    // The side is the smaller dimension rounded down to a power of two and held between 8 and
    // 2048. So 300 x 200 takes 200 and gives 128, 1 x 1 is raised to 8, and 4096 x 4096 comes down
    // to 2048 although it already is a square power of two.
    const struct {
        int w, h, side;
    } cases[] = {{300, 200, 128}, {200, 300, 128}, {5, 5, 8},     {1, 1, 8},         {15, 40, 8},
                 {16, 16, 16},    {255, 256, 128}, {1023, 1023, 512}, {4096, 4096, 2048}};
    for (const auto &c : cases) {
        // Large ones in 24 bits: no palette to train after the resize.
        const int bits = c.w > 300 ? 24 : 8;
        kq_tbitmap *b = make(c.w, c.h, bits);
        kq_material3d_checkbitmap(b, 1);
        EXPECT_EQ(kq_bitmap_getsizex(b), c.side) << c.w << " x " << c.h;
        EXPECT_EQ(kq_bitmap_getsizey(b), c.side) << c.w << " x " << c.h;
        // size counts the picture alone, without a palette: a side of 128 in 8 bits gives 16384
        // bytes, and a side of 512 in 24 bits gives 786432.
        EXPECT_EQ(b->size, c.side * c.side * bits / 8) << c.w << " x " << c.h;
        kq_bitmap_free(b);
    }
    // A square power of two keeps its picture, a packed one stays packed.
    kq_tbitmap *b = make(1024, 1024, 24);
    const std::string before = picture(b);
    kq_material3d_checkbitmap(b, 1);
    EXPECT_EQ(kq_bitmap_getsizex(b), 1024);
    EXPECT_EQ(picture(b), before);
    kq_bitmap_crunch(b, 3);
    // Taken after packing, so the comparison below shows that the packed bytes themselves are
    // unchanged and not merely that they unpack to the same picture.
    const std::string packed = picture(b);
    kq_material3d_checkbitmap(b, 1);
    EXPECT_EQ(kq_bitmap_getcrunch(b), 3);
    EXPECT_EQ(picture(b), packed);
    kq_bitmap_free(b);
    // A packed one that must shrink is unpacked by the resize.
    b = make(64, 32, 24);
    kq_bitmap_crunch(b, 3);
    kq_material3d_checkbitmap(b, 1);
    EXPECT_EQ(kq_bitmap_getsizex(b), 32);
    EXPECT_EQ(kq_bitmap_getcrunch(b), 0);
    kq_bitmap_free(b);
}

// The setting, destructive or not, on 24 bits, 32 without and with alpha.
TEST_F(Material3d, CheckBitmapFollowsTheCompressionSetting)
{
    // Values match in any case. Only a destructive check may turn a picture into palette or packed
    // form; a non-destructive one still drops 32 bits to 24 where alpha is unused, whatever the
    // setting. An unknown value and a missing key behave alike, and with them a destructive check
    // leaves 32 bits as they are. A wantbits of 0 means that the depth is not compared.
    const struct {
        const char *value; // null: no key
        int destructive, bits;
        bool alpha;
        int wantbits;
        bool packed;
    } cases[] = {
        {"paletted", 1, 24, false, 8, false}, {"PALETTED", 1, 32, true, 8, false},
        {"paletted", 0, 24, false, 24, false}, {"paletted", 0, 32, false, 24, false},
        {"paletted", 0, 32, true, 32, false},  {"rgb", 1, 32, false, 24, false},
        {"Rgb", 1, 32, true, 32, false},       {"rgb", 0, 24, false, 24, false},
        {"kqtc", 1, 24, false, 0, true},      {"KQTC", 0, 32, false, 24, false},
        {"other", 1, 32, false, 32, false},    {"other", 0, 32, false, 24, false},
        {nullptr, 1, 32, false, 32, false},    {nullptr, 0, 32, false, 24, false},
        {"paletted", 1, 8, false, 8, false},
    };
    for (const auto &c : cases) {
        // Clears the value left by the previous case, so that the rows with a null value run
        // without the key.
        kq_field_deletekey(options, kq_field_getkeyindex(options, "importer_texturecompression"));
        if (c.value != nullptr)
            compression(c.value);
        // At 32 x 32 make() takes its per-pixel path, which the rows with alpha need; a side
        // already a power of two keeps resizing out of these cases.
        kq_tbitmap *b = make(32, 32, c.bits, c.alpha);
        kq_material3d_checkbitmap(b, c.destructive);
        const char *v = c.value != nullptr ? c.value : "(none)";
        if (c.wantbits != 0) {
            EXPECT_EQ(kq_bitmap_getbitpixel(b), c.wantbits) << v << " " << c.destructive << " " << c.bits;
        }
        EXPECT_EQ(kq_bitmap_getcrunch(b) != 0, c.packed) << v << " " << c.destructive << " " << c.bits;
        kq_bitmap_free(b);
    }
}

TEST_F(Material3d, CheckPacksWithThePackLevelAndDecidesByBitTwo)
{
    compression("paletted");
    kq_field_setnamedkeyvalue(options, "tolvenar_pack", "3");
    // This one has bit 2 clear, so its check is destructive: the picture goes to 8 bits first and
    // is then packed at level 3.
    kq_tmaterial3d *m = keep(kq_material3d_new());
    m->bitmap = make(32, 32, 24);
    kq_material3d_check(m);
    EXPECT_EQ(kq_bitmap_getbitpixel(m->bitmap), 8);
    EXPECT_EQ(kq_bitmap_getcrunch(m->bitmap), 3);
    kq_tmaterial3d *kept = keep(kq_material3d_new());
    kept->bitmap = make(32, 32, 24);
    // Has to come before the check. Bit 2 makes the check non-destructive, so the picture keeps 24
    // bits, yet it is packed all the same.
    kq_material3d_setcompression(kept, 0);
    kq_material3d_check(kept);
    EXPECT_EQ(kq_bitmap_getbitpixel(kept->bitmap), 24);
    EXPECT_EQ(kq_bitmap_getcrunch(kept->bitmap), 3);
    kq_bitmap_decrunch(kept->bitmap);
    // Unpacking must give back the full 3072 bytes, which shows that the packing lost no size.
    EXPECT_EQ(kept->bitmap->size, 32 * 32 * 3);
}

TEST_F(Material3d, CreateLoadsTheFilesBitmapAndNormalisesIt)
{
    compression("rgb");
    kq_tbitmap *b = make(40, 24, 32);
    ASSERT_EQ(kq_bitmap_save(b, "t.bvf"), 0);
    kq_bitmap_free(b);
    // The file holds 40 x 24 in 32 bits as it was made, so the 16 x 16 in 24 bits seen below comes
    // from the load: 24 rounds down to 16.
    kq_tmaterial3d *m = keep(kq_material3d_create("t.bvf"));
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->bitmap, nullptr);
    EXPECT_EQ(kq_bitmap_getsizex(m->bitmap), 16);
    EXPECT_EQ(kq_bitmap_getsizey(m->bitmap), 16);
    EXPECT_EQ(kq_bitmap_getbitpixel(m->bitmap), 24);
    EXPECT_EQ(m->flags, 0u);
    EXPECT_EQ(m->animationtype, 0);
}

TEST_F(Material3d, TheRendererTableIsThePipelines)
{
    kq_tmaterial3d cells[3] = {};
    EXPECT_EQ(kq_material3d_getpipeline(), &ptr_tmaterial3dpipeline);
    EXPECT_EQ(kq_material3d_render3dloadmaterial(3, cells), 0);
    EXPECT_EQ(ptr_tmaterial3dpipeline.nbmaterial, 3);
    // The pipeline keeps the caller's pointer and not a copy, so the cells have to outlive the
    // span between load and unload.
    EXPECT_EQ(ptr_tmaterial3dpipeline.material, cells);
    EXPECT_EQ(kq_material3d_render3dunloadmaterial(3, cells), 0);
    EXPECT_EQ(ptr_tmaterial3dpipeline.nbmaterial, 0);
    EXPECT_EQ(ptr_tmaterial3dpipeline.material, nullptr);
}

std::vector<std::string> loaderlog;
// Logs the count it was given next to the count in the pipeline at that moment, so the log shows
// whether the table was filled when the loader ran. The result, 7 here and 9 for the unloader, is
// distinct so that it can be recognised when it is passed back.
int recordload(int nb, kq_tmaterial3d *cells)
{
    loaderlog.push_back("load " + std::to_string(nb) + " " + std::to_string(ptr_tmaterial3dpipeline.nbmaterial));
    return cells != nullptr ? 7 : 0;
}
int recordunload(int nb, kq_tmaterial3d *cells)
{
    loaderlog.push_back("unload " + std::to_string(nb) + " " + std::to_string(ptr_tmaterial3dpipeline.nbmaterial));
    return cells != nullptr ? 9 : 0;
}
const kq_tmaterial3drenderlend recording = {recordload, recordunload};

TEST_F(Material3d, TexturesLoadThroughTheRenderersLoadersUnlessOnHardware)
{
    kq_tmaterial3d cells[2] = {};
    // The view flags and the lent loaders are global and outlast the test, so both are saved here
    // and put back at the end.
    const uint32_t flags = ptr_teng3dview.flags;
    const kq_tmaterial3drenderlend *lent = kq_material3d_getrenderlend();
    kq_material3d_setrenderlend(&recording);
    // With bit 0x40 set the loaders are skipped and both calls return 0, but the pipeline table is
    // still filled and cleared, which the loop checks for every row.
    const struct {
        uint32_t flags;
        int load, unload;
        std::vector<std::string> log;
    } cases[] = {
        {0x1, 7, 9, {"load 2 2", "unload 2 2"}}, // the table is set before and cleared after
        {0x3, 7, 9, {"load 2 2", "unload 2 2"}},
        {0x41, 0, 0, {}}, // the driver's, not the software renderer's
    };
    for (const auto &c : cases) {
        ptr_teng3dview.flags = c.flags;
        loaderlog.clear();
        EXPECT_EQ(kq_material3d_render3dloadmaterial(2, cells), c.load) << c.flags;
        EXPECT_EQ(ptr_tmaterial3dpipeline.material, cells);
        EXPECT_EQ(kq_material3d_render3dunloadmaterial(2, cells), c.unload) << c.flags;
        EXPECT_EQ(ptr_tmaterial3dpipeline.material, nullptr);
        EXPECT_EQ(loaderlog, c.log) << c.flags;
    }
    // Unset, nothing is loaded.
    kq_material3d_setrenderlend(nullptr);
    ptr_teng3dview.flags = 0x1;
    EXPECT_EQ(kq_material3d_render3dloadmaterial(2, cells), 0);
    EXPECT_EQ(kq_material3d_render3dunloadmaterial(2, cells), 0);
    // After a null is set the getter still returns a table and not null.
    EXPECT_NE(kq_material3d_getrenderlend(), nullptr);
    kq_material3d_setrenderlend(lent);
    ptr_teng3dview.flags = flags;
}

// ---- arrays ----

struct kq_towner {
    // Raised by ownerrelease(). Each array cell gets an owner of its own, so a missed release and
    // a doubled one can be told apart by cell.
    int calls = 0;
};
void ownerrelease(void *value)
{
    static_cast<kq_towner *>(value)->calls++;
}

TEST_F(Material3d, ArrayLookupsStayInside)
{
    kq_tmaterial3d cells[3] = {};
    kq_tbitmap *b = make(8, 8, 8);
    cells[2].bitmap = b;
    // A cell is returned for an index from 0 to nb - 1 when there is an array; index 3 of 3, -1, a
    // null array and a count of 0 or below give null. INT32_MAX is refused without computing an
    // address from it.
    const struct {
        int nb;
        kq_tmaterial3d *cells;
        int index;
        kq_tmaterial3d *want;
    } cases[] = {{3, cells, 0, &cells[0]}, {3, cells, 2, &cells[2]}, {3, cells, 3, nullptr},
                 {3, cells, -1, nullptr},  {0, cells, 0, nullptr},   {3, nullptr, 1, nullptr},
                 {-4, cells, 0, nullptr},  {3, cells, INT32_MAX, nullptr}};
    for (const auto &c : cases) {
        EXPECT_EQ(kq_material3d_arraygetmaterial(c.nb, c.cells, c.index), c.want) << c.nb << " " << c.index;
        EXPECT_EQ(kq_material3d_arraygetbitmap(c.nb, c.cells, c.index), c.want != nullptr ? c.want->bitmap : nullptr);
    }
    // The cell at index 0 has a null bitmap just like a refused lookup, so this line is what shows
    // that a real one is found.
    EXPECT_EQ(kq_material3d_arraygetbitmap(3, cells, 2), b);
    EXPECT_EQ(kq_material3d_arraygetmaterialindex(3, cells, &cells[2]), 2);
    EXPECT_EQ(kq_material3d_arraygetmaterialindex(3, cells, &cells[0]), 0);
    // The pointer is a true element, but a count of 2 puts it outside the array, so the count
    // decides and not the memory.
    EXPECT_EQ(kq_material3d_arraygetmaterialindex(2, cells, &cells[2]), -1);
    EXPECT_EQ(kq_material3d_arraygetmaterialindex(3, nullptr, &cells[1]), -1);
    EXPECT_EQ(kq_material3d_arraygetmaterialindex(3, cells, nullptr), -1);
    // The cells are plain locals here and nothing frees them, so the bitmap is released by hand.
    kq_bitmap_free(b);
}

TEST_F(Material3d, InsertReleasesEveryOwnerOnceAndChecksTheNewCell)
{
    compression("rgb");
    int nb = 0;
    kq_tmaterial3d *cells = nullptr;
    std::vector<kq_tbitmap *> bitmaps;
    // Each turn inserts a cell, checks that the owners set in the turn before were told, clears
    // their counts and sets owners on all cells so far. On the third turn owners 0 and 1 are at 1
    // call each, and the new cell has none yet.
    kq_towner owners[3];
    for (int i = 0; i < 3; i++) {
        bitmaps.push_back(make(20 + i, 12, 32));
        kq_material3d_arrayinsert(&nb, &cells, bitmaps.back());
        ASSERT_EQ(nb, i + 1);
        // Only the cells that had an owner were told, each once.
        for (int j = 0; j < i; j++) {
            EXPECT_EQ(owners[j].calls, 1) << i << " " << j;
            EXPECT_EQ(cells[j].parentvalue, nullptr);
            EXPECT_EQ(cells[j].parentcallback, nullptr);
        }
        for (kq_towner &o : owners)
            o.calls = 0;
        for (int j = 0; j <= i; j++)
            kq_material3d_setparentclass(&cells[j], &owners[j], ownerrelease);
    }
    // Bound after the last insert: cells is passed by address, so an insert can replace the array
    // and leave an earlier reference dangling.
    kq_tmaterial3d &last = cells[2];
    EXPECT_EQ(last.bitmap, bitmaps[2]);
    EXPECT_EQ(kq_bitmap_getsizex(last.bitmap), 8);
    EXPECT_EQ(kq_bitmap_getbitpixel(last.bitmap), 24);
    EXPECT_EQ(last.flags, 0u);
    EXPECT_EQ(last.ref, 0);
    EXPECT_EQ(last.nextframe, 0);
    // All three cells have an owner with a count of 0 at this point, so a count of 1 for each
    // afterwards comes from this call alone.
    kq_material3d_arrayfree(&nb, &cells);
    EXPECT_EQ(nb, 0);
    EXPECT_EQ(cells, nullptr);
    for (const kq_towner &o : owners)
        EXPECT_EQ(o.calls, 1);
    // The bitmaps are the caller's.
    for (kq_tbitmap *b : bitmaps)
        EXPECT_EQ(kq_bitmap_free(b), -1);
    kq_material3d_arrayinsert(nullptr, &cells, nullptr);
    kq_material3d_arrayinsert(&nb, nullptr, nullptr);
    kq_material3d_arrayfree(nullptr, &cells);
    kq_material3d_arrayfree(&nb, nullptr);
}

// The caller's 8-bit 256 x 256 pixels stay where they are, untouched by
// the normalisation and the pack level, and outlive the array.
TEST_F(Material3d, ReferenceCellsShowTheCallersPixels)
{
    // Both settings would rewrite an ordinary bitmap, so they are switched on to show that a
    // reference cell is exempt from them.
    compression("paletted");
    kq_field_setnamedkeyvalue(options, "tolvenar_pack", "3");
    std::vector<uint8_t> pixels(65536);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = static_cast<uint8_t>(i * 31 + i / 256);
    // Compared after the array is gone, to catch a write into the caller's buffer at any step in
    // between.
    const std::vector<uint8_t> original = pixels;
    // 256 entries of four bytes each, the first one 255 and the other three different for every
    // index, so a swapped channel or a shifted entry would show.
    std::vector<uint8_t> palette(1024);
    for (int i = 0; i < 256; i++) {
        palette[4 * i] = 255;
        palette[4 * i + 1] = static_cast<uint8_t>(i);
        palette[4 * i + 2] = static_cast<uint8_t>(255 - i);
        palette[4 * i + 3] = static_cast<uint8_t>(i * 3);
    }
    int nb = 0;
    kq_tmaterial3d *cells = nullptr;
    kq_material3d_arrayinsert(&nb, &cells, make(16, 16, 24));
    // Remembered because freeing the array leaves this bitmap to the caller, and the cell that
    // points to it is gone by then.
    kq_tbitmap *owned = cells[0].bitmap;
    kq_material3d_arrayinsertreference(&nb, &cells, "wall", palette.data(), pixels.data());
    ASSERT_EQ(nb, 2);
    kq_tbitmap *b = cells[1].bitmap;
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->name, "wall");
    EXPECT_EQ(b->sizex, 256);
    EXPECT_EQ(b->sizey, 256);
    EXPECT_EQ(b->bitpixel, 8);
    EXPECT_EQ(b->crunch, 0);
    EXPECT_EQ(b->size, 65536);
    EXPECT_EQ(b->picture, pixels.data());
    // The pixels are shared but the palette is a copy, with room behind it for the 16-bit table
    // read below.
    EXPECT_NE(b->palette, palette.data());
    EXPECT_EQ(std::memcmp(b->palette, palette.data(), 1024), 0);
    // The same 256 colours in 16 bits follow the 1024 palette bytes. The loop takes every 51st
    // entry from 0 to 255, both ends included; entry 51 is converted from 51, 204 and 153.
    const uint16_t *shadow = reinterpret_cast<const uint16_t *>(b->palette + 1024);
    for (int i = 0; i < 256; i += 51)
        EXPECT_EQ(shadow[i], kq_bitmap_pixelconvert24to16(i, 255 - i, (i * 3) & 255)) << i;
    kq_material3d_check(&cells[1]);
    // Another insert makes the array grow, which must carry the reference cell along without
    // copying or converting its pixels.
    kq_material3d_arrayinsert(&nb, &cells, make(8, 8, 24));
    EXPECT_EQ(cells[1].bitmap->picture, pixels.data());
    EXPECT_EQ(cells[1].bitmap->crunch, 0);
    // Merging into it leaves the pixels; a copy owns a copy of them.
    kq_tmaterial3d *source = keep(kq_material3d_new());
    source->bitmap = make(8, 8, 24);
    source->animationtype = 1;
    // Merging normally replaces the bitmap's content. Here just the properties, such as the
    // animation type, are taken, since the content belongs to the caller.
    EXPECT_EQ(kq_material3d_merge(&cells[1], source), 1);
    EXPECT_EQ(cells[1].animationtype, 1);
    EXPECT_EQ(cells[1].bitmap->picture, pixels.data());
    kq_tmaterial3d *copy = keep(kq_material3d_copy(&cells[1]));
    ASSERT_NE(copy->bitmap, nullptr);
    EXPECT_NE(copy->bitmap->picture, pixels.data());
    // The copy has pixels of its own, so the reference flag must not come along, or the copy would
    // be treated as borrowing them.
    EXPECT_EQ(copy->flags & kq_material3d_flagreference, 0u);
    // Null pixels or palette: nothing inserted.
    kq_material3d_arrayinsertreference(&nb, &cells, "x", nullptr, pixels.data());
    kq_material3d_arrayinsertreference(&nb, &cells, "x", palette.data(), nullptr);
    EXPECT_EQ(nb, 3);
    kq_tbitmap *third = cells[2].bitmap;
    kq_material3d_arrayfreereference(&nb, &cells);
    EXPECT_EQ(nb, 0);
    EXPECT_EQ(cells, nullptr);
    EXPECT_EQ(pixels, original);
    // Only the reference's record and palette went.
    EXPECT_EQ(kq_bitmap_free(owned), -1);
    EXPECT_EQ(kq_bitmap_free(third), -1);
}

// ---- MATE ----

using bytes = std::string;
using kq_chunkbytes::chunk;
using kq_chunkbytes::le32;

// The console lines are compared whole, so a change of wording has to be made here too. The first
// four come from the material loader and the last from the bitmap loader that it calls.
constexpr char notfound[] = "kq_material3d_loadchunck() error: [MATE] not found!";
constexpr char newer[] = "kq_material3d_loadchunck() warning: newer version found.";
constexpr char nobitmap[] = "kq_material3d_loadchunck() error: [BVLD] not found in [MATE]!";
constexpr char noproperties[] = "kq_material3d_loadchunck() warning: [PMAT] not found in [MATE]!";
constexpr char damagedpicture[] = "kq_bitmap_loadchunck() warning: damaged picture.";

// A saved bitmap file is one bare BVLD chunk, so its bytes can be put into a MATE chunk as they
// are.
bytes bvld(kq_tbitmap *b)
{
    kq_bitmap_save(b, "b.bvf");
    return readall("b.bvf");
}

// Five 32-bit values in the order in which the loader reads them: 20 bytes, or 28 with the 8-byte
// chunk header.
bytes pmat(int type, int flags, int speed, int sx, int sy)
{
    return chunk("PMAT", le32(type) + le32(flags) + le32(speed) + le32(sx) + le32(sy));
}

bytes mate(const bytes &children)
{
    return chunk("MATE", children);
}

bytes vers(int version)
{
    return chunk("VERS", le32(version));
}

TEST_F(Material3d, TheChunkLayoutAndARoundTrip)
{
    kq_tmaterial3d *m = keep(kq_material3d_new());
    m->bitmap = make(16, 16, 24);
    kq_material3d_setanimationtypewave(m);
    m->flags = 0xd;
    m->animationspeed = 1234;
    m->sizex = 2;
    m->sizey = 5;
    m->handle3dindex = 5;
    m->nextframe = 7;
    // The count, the 3D handle index and the next frame are given values to show that they are not
    // stored; the loaded material has 0 in all three.
    m->ref = 3;
    ASSERT_EQ(kq_material3d_save(m, "m.mat"), 0);
    // Back to 0 so that TearDown() releases the record.
    m->ref = 0;
    // Built after the save, from the bitmap as the saver left it. The children must stand in this
    // order: version, bitmap, properties.
    const bytes want = mate(vers(12548) + bvld(m->bitmap) + pmat(3, 0xd, 1234, 2, 5));
    EXPECT_EQ(readall("m.mat"), want);
    EXPECT_EQ(kq_tolvenar_getversion(), 12548);
    // Drops what was printed so far, so the check after the load sees the loader's lines alone.
    capture.console.clear();
    kq_tmaterial3d *back = keep(kq_material3d_load("m.mat"));
    EXPECT_TRUE(capture.console.empty());
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->bitmap, nullptr);
    EXPECT_EQ(picture(back->bitmap), picture(m->bitmap));
    EXPECT_EQ(kq_bitmap_getsizex(back->bitmap), 16);
    EXPECT_EQ(back->animationtype, 3);
    EXPECT_EQ(back->flags, 0xdu);
    EXPECT_EQ(back->animationspeed, 1234);
    EXPECT_EQ(back->sizex, 2);
    EXPECT_EQ(back->sizey, 5);
    EXPECT_EQ(back->handle3dindex, 0);
    EXPECT_EQ(back->nextframe, 0);
    EXPECT_EQ(back->ref, 0);
    EXPECT_EQ(back->parentvalue, nullptr);
    // The chunk returns its length; a loader at an offset finds it there.
    int file = -1;
    kq_file_open("two.mat", &file, 0);
    ASSERT_GE(file, 0);
    // A null material writes just a chunk header, whose 8 bytes are the offset at which the next
    // chunk starts.
    EXPECT_EQ(kq_material3d_savechunck(nullptr, file), 8);
    EXPECT_EQ(kq_material3d_savechunck(m, file), static_cast<int>(want.size()));
    kq_file_close(file);
    kq_file_open("two.mat", &file, 1);
    // The arguments after the file are its size and the offset 8, which steps over the empty chunk
    // written first.
    kq_tmaterial3d *second = keep(kq_material3d_loadchunck(file, kq_file_getsize("two.mat"), 8));
    kq_file_close(file);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->animationspeed, 1234);
}

TEST_F(Material3d, TheSaverNormalisesFirstAndANullMaterialIsAnEmptyChunk)
{
    compression("rgb");
    kq_tmaterial3d *m = keep(kq_material3d_new());
    m->bitmap = make(20, 12, 32);
    ASSERT_EQ(kq_material3d_save(m, "n.mat"), 0);
    // The saver normalises the material in place and not a temporary copy, so the caller's bitmap
    // has shrunk from 20 x 12 to 8 x 8 after the save.
    EXPECT_EQ(kq_bitmap_getsizex(m->bitmap), 8);
    EXPECT_EQ(kq_bitmap_getbitpixel(m->bitmap), 24);
    // Only the four flag bits are stored.
    m->flags = 0xfffffff0u | 0x6;
    ASSERT_EQ(kq_material3d_save(m, "n.mat"), 0);
    EXPECT_EQ(readall("n.mat"), mate(vers(12548) + bvld(m->bitmap) + pmat(0, 6, 0, 0, 0)));
    // Null: 0 and no file.
    EXPECT_EQ(kq_material3d_save(nullptr, "null.mat"), 0);
    EXPECT_EQ(kq_file_getsize("null.mat"), 0);
    int file = -1;
    kq_file_open("null.mat", &file, 0);
    kq_material3d_savechunck(nullptr, file);
    kq_file_close(file);
    // The stored length counts the header itself, which is why an empty chunk says 8 and not 0.
    EXPECT_EQ(readall("null.mat"), bytes("MATE") + le32(8));
    capture.console.clear();
    // An empty chunk is a valid way to store no material, so it loads as null and prints nothing,
    // unlike a chunk that is not found.
    EXPECT_EQ(kq_material3d_load("null.mat"), nullptr);
    EXPECT_TRUE(capture.console.empty());
    EXPECT_EQ(kq_material3d_load("missing.mat"), nullptr);
    EXPECT_EQ(kq_material3d_load(nullptr), nullptr);
    EXPECT_TRUE(capture.console.empty());
}

TEST_F(Material3d, AFailedSaveKeepsTheOldFile)
{
    kq_tmaterial3d *small = keep(kq_material3d_new());
    small->bitmap = make(8, 8, 24);
    kq_tmaterial3d *big = keep(kq_material3d_new());
    big->bitmap = make(64, 64, 24);
    ASSERT_EQ(kq_material3d_save(small, "s.mat"), 0);
    const bytes before = readall("s.mat");
    // The larger picture alone needs 12288 bytes, so a limit of 100 stops the save partway
    // through.
    kq_driver_setwritelimit(100);
    EXPECT_EQ(kq_material3d_save(big, "s.mat"), -1);
    // The limit is global to the driver; -1 lifts it, and the later saves depend on that.
    kq_driver_setwritelimit(-1);
    EXPECT_EQ(readall("s.mat"), before);
    // A failed save has to remove its temporary file as well as leave the old one alone.
    EXPECT_FALSE(std::filesystem::exists("s.mat.tmp"));
    EXPECT_EQ(kq_material3d_save(big, "s.mat"), 0);
    kq_tmaterial3d *back = keep(kq_material3d_load("s.mat"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(kq_bitmap_getsizex(back->bitmap), 64);
}

TEST_F(Material3d, RefusedChunksAndStoredValuesKeptAsTheSettersKeepThem)
{
    compression("rgb");
    kq_tbitmap *b = make(20, 12, 24);
    const bytes bitmap = bvld(b);
    kq_bitmap_free(b);
    // Four bytes of a level-10 frame stream code eight blocks, not a picture
    // of 537 MB.
    kq_tbitmap *frame = kq_bitmap_create("tex", 2, 1, 16);
    // Holds the true header while the fields are falsified for saving; it is put back before the
    // free, so the record is released with values that match its four bytes of pixels.
    const kq_tbitmap kept = *frame;
    frame->sizex = 16776976;
    frame->sizey = 16;
    frame->bitpixel = 15;
    frame->crunch = 10;
    const bytes framed = bvld(frame);
    *frame = kept;
    kq_bitmap_free(frame);
    // Children are searched in order, so a PMAT in front of the BVLD counts as absent and the
    // defaults stay. A missing or short VERS refuses the chunk silently, a version above 12548 or
    // an absent BVLD refuses it with a line, and a missing PMAT only warns.
    const struct {
        const char *what;
        bytes file;
        const char *line; // the one console line, or null
        bool loaded;
        // A stored type outside 0..4 becomes 0, so 5 and -1 both load as not animated.
        int type;
        // Masked to the low four bits: -1 loads as 0xf and 0x10 as 0.
        uint32_t flags;
        // Speed and sizes are clamped as by the setters, and values cut off by a short PMAT read
        // as 0. The side tells whether the 20 x 12 bitmap was normalised: version 1301 gives 8,
        // 1302 keeps 20, and 1301 without a PMAT keeps 20 as well.
        int speed, sx, sy, side; // side: the bitmap's width, 0 for none
    } cases[] = {
        {"stored", mate(vers(12548) + bitmap + pmat(4, 0xa, 65535, 7, 0)), nullptr, true, 4, 0xa, 65535, 7, 0, 20},
        {"no PMAT", mate(vers(12548) + bitmap), noproperties, true, 0, 0, 0, 0, 0, 20},
        {"PMAT before BVLD", mate(vers(12548) + pmat(1, 1, 1, 1, 1) + bitmap), noproperties, true, 0, 0, 0, 0, 0,
         20},
        {"no VERS", mate(bitmap + pmat(1, 0, 0, 0, 0)), nullptr, false, 0, 0, 0, 0, 0, 0},
        {"short VERS", mate(chunk("VERS", "ab") + bitmap + pmat(1, 0, 0, 0, 0)), nullptr, false, 0, 0, 0, 0, 0, 0},
        {"newer", mate(vers(12549) + bitmap + pmat(1, 0, 0, 0, 0)), newer, false, 0, 0, 0, 0, 0, 0},
        {"no BVLD", mate(vers(12548) + pmat(1, 0, 0, 0, 0)), nobitmap, false, 0, 0, 0, 0, 0, 0},
        {"no MATE", chunk("MATX", vers(12548) + bitmap), notfound, false, 0, 0, 0, 0, 0, 0},
        {"empty file chunk", bytes("MAT"), notfound, false, 0, 0, 0, 0, 0, 0},
        {"type 5", mate(vers(12548) + bitmap + pmat(5, 0, 0, 0, 0)), nullptr, true, 0, 0, 0, 0, 0, 20},
        {"type -1", mate(vers(12548) + bitmap + pmat(-1, 0, 0, 0, 0)), nullptr, true, 0, 0, 0, 0, 0, 20},
        {"out of range", mate(vers(12548) + bitmap + pmat(2, -1, 70000, -3, 12)), nullptr, true, 2, 0xf, 65535, 0,
         7, 20},
        {"negative speed", mate(vers(12548) + bitmap + pmat(2, 0x10, -5, 9, -1)), nullptr, true, 2, 0, 0, 7, 0, 20},
        {"short PMAT", mate(vers(12548) + bitmap + chunk("PMAT", le32(3) + le32(8) + "xy")), nullptr, true, 3, 8, 0,
         0, 0, 20},
        {"PMAT then more", mate(vers(12548) + bitmap + chunk("PMAT", le32(1) + le32(2)) + vers(77)), nullptr, true,
         1, 2, 0, 0, 0, 20},
        {"1301 normalised", mate(vers(1301) + bitmap + pmat(0, 0, 0, 0, 0)), nullptr, true, 0, 0, 0, 0, 0, 8},
        {"1302 as stored", mate(vers(1302) + bitmap + pmat(0, 0, 0, 0, 0)), nullptr, true, 0, 0, 0, 0, 0, 20},
        {"1301 without PMAT", mate(vers(1301) + bitmap), noproperties, true, 0, 0, 0, 0, 0, 20},
        {"frame picture beyond its stream", mate(vers(12548) + framed + pmat(1, 0, 0, 0, 0)), damagedpicture, true,
         1, 0, 0, 0, 0, 0},
        // An empty BVLD is how a material without a bitmap is stored.
        {"empty BVLD", mate(vers(12548) + chunk("BVLD", "") + pmat(1, 0, 0, 0, 0)), nullptr, true, 1, 0, 0, 0, 0,
         0},
    };
    for (const auto &c : cases) {
        writeall("in.mat", c.file);
        capture.console.clear();
        kq_tmaterial3d *m = keep(kq_material3d_load("in.mat"));
        // Refused chunks must be closed like loaded ones; an entry left on this global stack would
        // carry over into the next case.
        EXPECT_EQ(ptr_tfileglobal.chunckstack, nullptr) << c.what;
        std::vector<std::string> want;
        if (c.line != nullptr)
            want.push_back(c.line);
        // Compares the full list, so an extra line fails as much as a missing one.
        EXPECT_EQ(capture.console, want) << c.what;
        // Stops the test on a mismatch, since the checks below read through the pointer.
        ASSERT_EQ(m != nullptr, c.loaded) << c.what;
        if (m == nullptr)
            continue;
        EXPECT_EQ(m->animationtype, c.type) << c.what;
        EXPECT_EQ(m->flags, c.flags) << c.what;
        EXPECT_EQ(m->animationspeed, c.speed) << c.what;
        EXPECT_EQ(m->sizex, c.sx) << c.what;
        EXPECT_EQ(m->sizey, c.sy) << c.what;
        EXPECT_EQ(kq_bitmap_getsizex(m->bitmap), c.side) << c.what;
    }
}

// Every cut and one flipped bit per byte: null with the message of the
// missing chunk, or a material, and never a chunk left open.
TEST_F(Material3d, TruncatedAndFlippedChunksNeverHarm)
{
    kq_tmaterial3d *m = keep(kq_material3d_new());
    m->bitmap = make(8, 8, 24);
    kq_material3d_setanimationtypeblock(m);
    kq_material3d_setanimationspeed(m, 300);
    kq_material3d_save(m, "t.mat");
    const bytes f = readall("t.mat");
    // The last turn, n equal to the size, uses the whole file and flips nothing, so the untouched
    // chunk passes through the same checks.
    for (size_t n = 0; n <= f.size(); n++) {
        bytes cut = f.substr(0, n);
        bytes flip = f;
        // The bit moves along with the byte: byte 10 has bit 2 flipped, so over the file all eight
        // positions come up.
        if (n < f.size())
            flip[n] = static_cast<char>(flip[n] ^ (1 << (n % 8)));
        writeall("cut.mat", cut);
        capture.console.clear();
        kq_tmaterial3d *c = kq_material3d_load("cut.mat");
        EXPECT_EQ(ptr_tfileglobal.chunckstack, nullptr) << n;
        if (n < f.size()) {
            // The whole chunk no longer fits the file.
            EXPECT_EQ(c, nullptr) << n;
            // An empty file is left out of the message check; every longer cut must print the
            // not-found line and nothing else.
            if (n > 0) {
                EXPECT_EQ(capture.console, std::vector<std::string>{notfound}) << n;
            }
        }
        kq_material3d_free(c);
        writeall("flip.mat", flip);
        kq_tmaterial3d *d = kq_material3d_load("flip.mat");
        EXPECT_EQ(ptr_tfileglobal.chunckstack, nullptr) << n;
        if (d != nullptr) {
            // The cast to unsigned turns a negative type into a large number, so one comparison
            // covers both ends of the range.
            EXPECT_LE(static_cast<unsigned>(d->animationtype), 4u) << n;
            EXPECT_LE(d->flags, 0xfu) << n;
            EXPECT_LE(static_cast<unsigned>(d->animationspeed), 65535u) << n;
        }
        kq_material3d_free(d);
    }
}

// Needs no files and no console, so it runs without the fixture. The position of a prefix in the
// list is its shader type, so the order of the list is part of the test.
TEST(Material3dImport, ThePrefixesGiveTheirShaderTypes)
{
    const char *prefixes[] = {"nl_", "wr_", "f_",  "ft_",  "fa_",  "fs_",  "fu_",  "g_",   "gt_",
                              "ga_", "gs_", "gu_", "m_",   "mt_",  "ma_",  "ms_",  "mu_",  "mb_",
                              "mh_", "gm_", "gmt_", "gma_", "gms_", "gmu_", "gmb_", "gmh_"};
    for (int i = 0; i < 26; i++) {
        int type = -1;
        kq_material3d_detectimport((std::string(prefixes[i]) + "stone").c_str(), &type);
        EXPECT_EQ(type, i) << prefixes[i];
        // Here the prefix stands alone in capitals: neither the case nor a name after it matters.
        // The conversion skips the underscore, which lies outside a..z.
        std::string upper = prefixes[i];
        for (char &c : upper)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        type = -1;
        kq_material3d_detectimport(upper.c_str(), &type);
        EXPECT_EQ(type, i) << upper;
    }
    // 99 is the starting value and has to survive when no prefix fits. The underscore is part of
    // the prefix, so "gm" and "gmh" do not match, it must stand at the start, so "_g_" does not
    // either, and "GMT_x" gives 20 and not the 19 of "gm_".
    const struct {
        const char *name;
        int type;
    } cases[] = {{"GMT_x", 20}, {"g_", 7}, {"gmx", 99}, {"gm", 99}, {"", 99}, {"g", 99},
                 {"Gms_wall", 22}, {"stone", 99}, {"_g_", 99}, {"gmh", 99}, {"mb_", 17}};
    for (const auto &c : cases) {
        int type = 99;
        kq_material3d_detectimport(c.name, &type);
        EXPECT_EQ(type, c.type) << c.name;
    }
    int type = 5;
    kq_material3d_detectimport(nullptr, &type);
    // A null name leaves the caller's value alone, and a null output in the next call is ignored.
    EXPECT_EQ(type, 5);
    kq_material3d_detectimport("gm_", nullptr);
}

} // namespace
