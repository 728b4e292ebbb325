/*
 * Checks the packing of pictures with crunch types 7 to 13, the choice of the smallest result, and
 * the decoding of old and damaged streams. Generated pictures go through kq_bitmap_crunch, and
 * their packed bytes are compared with results made step by step or with a saved and reloaded
 * copy. Type 7 takes its variant from one global selector: a test sets it just before crunching,
 * and after a crunch that succeeds it is expected at 8 again. Reading a pixel unpacks a bitmap for
 * good, so packed bytes have to be looked at first.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstring>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_crunch.h"
#include "kq_crunchpicture.h"
#include "kq_mem.h"

namespace {

using bytes = std::vector<uint8_t>;

class kq_bitmapcrunch7 : public kq_chunkfiletest {
protected:
    void SetUp() override
    {
        kq_chunkfiletest::SetUp();
        kq_bitmap_setcrunchtc(8);
    }
    void TearDown() override
    {
        for (kq_tbitmap *b : pictures)
            kq_bitmap_free(b);
        kq_bitmap_setcrunchtc(8);
        kq_chunkfiletest::TearDown();
    }
    // Hands the picture over to TearDown, which also runs when an ASSERT ends the test early.
    // Freeing it by hand as well would free it twice.
    kq_tbitmap *keep(kq_tbitmap *b)
    {
        pictures.push_back(b);
        return b;
    }
    // Gradient and noise; with alpha a ramp across.
    kq_tbitmap *generated(int w, int h, bool alpha)
    {
        kq_tbitmap *b = keep(kq_bitmap_create("crunch", w, h, alpha ? 32 : 24));
        uint32_t seed = 777;
        auto clamp = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // The noise is taken from bit 16 up because the low bits of such a generator
                // repeat after a few steps. A remainder of 0 to 16 less 8 gives -8 to 8.
                seed = seed * 1103515245u + 12345u;
                int noise = static_cast<int>((seed >> 16) % 17) - 8;
                // The alpha ramp runs from 0 in the first column to 255 in the last, at w = 20 by
                // steps of about 13. It divides by w - 1, so a picture with alpha has to be at
                // least two wide.
                kq_bitmap_setpixel(b, x, y, alpha ? x * 255 / (w - 1) : 255, clamp(x * 8 + noise),
                                   clamp(y * 8 + noise), clamp(128 + (x - y) * 4 + noise));
            }
        return b;
    }
    std::vector<kq_tbitmap *> pictures;
};

bytes stored(const kq_tbitmap *b)
{
    return bytes(b->picture, b->picture + b->size);
}

int le32at(const kq_tbitmap *b, int at)
{
    int v;
    std::memcpy(&v, b->picture + at, 4);
    return v;
}

// Every pixel as a, r, g, b after the record's first pixel access.
bytes pixels(kq_tbitmap *b)
{
    bytes out;
    for (int y = 0; y < b->sizey; y++)
        for (int x = 0; x < b->sizex; x++) {
            // The first access unpacks b in place: crunch turns 0 and size becomes the raw size.
            // Call stored() before this when the packed bytes matter.
            int c[4];
            kq_bitmap_getpixel(b, x, y, &c[0], &c[1], &c[2], &c[3]);
            for (int v : c)
                out.push_back(static_cast<uint8_t>(v));
        }
    return out;
}

// Swaps the picture and leaves sides and depth alone. Nothing checks that data fits them, which is
// how damaged stores are set up.
void setpicture(kq_tbitmap *b, const bytes &data, int crunch)
{
    kq_mem_deallocdebug(b->picture, "test", __LINE__);
    b->picture = static_cast<uint8_t *>(kq_mem_clearallocdebug(static_cast<int>(data.size() + 1), "test", __LINE__));
    if (!data.empty())
        std::memcpy(b->picture, data.data(), data.size());
    b->size = static_cast<int>(data.size());
    b->crunch = crunch;
}

bytes level6(bytes data)
{
    // kq_crunch_getsize gives the room to reserve; size goes in as the raw length and comes back
    // as the packed one, to which the buffer is then cut.
    bytes out(static_cast<size_t>(kq_crunch_getsize(static_cast<int>(data.size()))));
    int size = static_cast<int>(data.size());
    kq_crunch_pack(data.data(), nullptr, out.data(), 0, &size, kq_crunch_typemultiple);
    out.resize(static_cast<size_t>(size));
    return out;
}

bool allzero(const kq_tbitmap *b)
{
    for (int i = 0; i < b->size; i++)
        if (b->picture[i] != 0)
            return false;
    return true;
}

// The kqtc type expected for a selector: the row is the selector, the column 1 when the picture
// has alpha. Selector 0 makes type 0 without alpha and type 2 with it.
constexpr int bytype[12][2] = {{0, 2}, {0, 1}, {0, 2}, {3, 4}, {3, 4}, {5, 5},
                               {6, 6}, {7, 7}, {8, 9}, {8, 9}, {10, 11}, {10, 11}};
// Indexed by type and not by selector. Type 5 leaves 8 bits whatever the source had, while 6 and 7
// keep 24 or 32.
constexpr int bitsof[12][2] = {{24, 24}, {32, 32}, {32, 32}, {24, 24}, {32, 32}, {8, 8},
                               {24, 32}, {24, 32}, {24, 24}, {32, 32}, {24, 24}, {32, 32}};

TEST_F(kq_bitmapcrunch7, EverySelectorSurvivesTheChunkAndDecodesAsBefore)
{
    for (bool alpha : {false, true})
        for (int s = 0; s < 12; s++) {
            SCOPED_TRACE(testing::Message() << "selector " << s << " alpha " << alpha);
            kq_tbitmap *b = generated(20, 12, alpha);
            kq_bitmap_setcrunchtc(s);
            kq_bitmap_crunch(b, kq_bitmap_crunchkqtc);
            EXPECT_EQ(ptr_tglobalbitmap.crunchtc, 8);
            ASSERT_EQ(b->crunch, kq_bitmap_crunchkqtc);
            int type = bytype[s][alpha ? 1 : 0];
            EXPECT_EQ(le32at(b, 0), type);
            EXPECT_EQ(b->bitpixel, bitsof[type][alpha ? 1 : 0]);
            // Types below 8 unpack to a fixed length; from 8 on the length depends on the picture,
            // and the room is just its upper bound.
            if (type < 8)
                EXPECT_EQ(le32at(b, 4), kq_bitmap_getkqtcsize(b, type));
            else
                EXPECT_LE(le32at(b, 4), kq_bitmap_getkqtcsize(b, type));
            ASSERT_EQ(kq_bitmap_save(b, "p.bvf"), 0);
            kq_tbitmap *l = keep(kq_bitmap_load("p.bvf"));
            ASSERT_NE(l, nullptr);
            EXPECT_EQ(l->crunch, kq_bitmap_crunchkqtc);
            EXPECT_EQ(l->bitpixel, b->bitpixel);
            EXPECT_EQ(stored(l), stored(b));
            bytes expected = pixels(b);
            EXPECT_EQ(b->crunch, 0);
            EXPECT_EQ(b->size, kq_bitmap_calculatepixelsize(20, 12, b->bitpixel));
            EXPECT_EQ(pixels(l), expected);
            // Two failed decodes would both be zeroed and so agree; this rules that out.
            EXPECT_FALSE(allzero(b));
        }
}

TEST_F(kq_bitmapcrunch7, SelectorsOutsideTheTablePackNothingAndStay)
{
    // 12 is left out because it is valid: it asks for a search among the types. With these values
    // the crunch packs nothing and, unlike a successful one, leaves the selector as set.
    for (int s : {-1, 13, 99}) {
        kq_tbitmap *b = generated(8, 8, false);
        bytes before = stored(b);
        kq_bitmap_setcrunchtc(s);
        kq_bitmap_crunch(b, kq_bitmap_crunchkqtc);
        EXPECT_EQ(b->crunch, 0) << s;
        EXPECT_EQ(stored(b), before) << s;
        EXPECT_EQ(ptr_tglobalbitmap.crunchtc, s);
    }
}

TEST_F(kq_bitmapcrunch7, SmallestOf30x20ComparesTheTwoCandidates)
{
    for (bool alpha : {false, true}) {
        kq_tbitmap *b = generated(30, 20, alpha);
        // Two candidates are built by hand: an 8-bit dithered copy packed with the general packer,
        // and the result of the type 7 search. Both start from copies, since crunching changes a
        // bitmap in place and b is still needed for the real call.
        kq_tbitmap *eight = keep(kq_bitmap_copy(b));
        kq_bitmap_convert(eight, 8);
        kq_bitmap_dither(eight, b);
        kq_bitmap_crunch(eight, kq_crunch_typemultiple);
        kq_bitmap_setcrunchtc(12);
        kq_tbitmap *kqtc = keep(kq_bitmap_copy(b));
        kq_bitmap_crunch(kqtc, kq_bitmap_crunchkqtc);
        ASSERT_EQ(kqtc->crunch, 7);
        // Crunching for the smallest must not depend on the selector: set to 3 here, the result
        // still has to equal the search made with 12. Equal sizes go to type 7.
        kq_bitmap_setcrunchtc(3);
        kq_bitmap_crunch(b, kq_bitmap_crunchbest);
        EXPECT_EQ(ptr_tglobalbitmap.crunchtc, 8);
        kq_tbitmap *winner = eight->size >= kqtc->size ? kqtc : eight;
        EXPECT_EQ(b->crunch, winner->crunch) << alpha;
        EXPECT_EQ(b->bitpixel, winner->bitpixel) << alpha;
        EXPECT_EQ(stored(b), stored(winner)) << alpha;
        EXPECT_EQ(pixels(b), pixels(winner)) << alpha;
    }
}

TEST_F(kq_bitmapcrunch7, SearchKeepsThePaletteOfAnEightBitSource)
{
    kq_tbitmap *b = generated(32, 32, false);
    kq_bitmap_convert(b, 8);
    ASSERT_EQ(b->bitpixel, 8);
    // Taken before the search, whose type 5 trial makes a palette of its own. When another type
    // wins, the bitmap's palette must be as before, so the test first makes sure that type 5 did
    // not.
    bytes palette(b->palette, b->palette + kq_bitmap_palettesize);
    kq_bitmap_setcrunchtc(12);
    kq_bitmap_crunch(b, kq_bitmap_crunchkqtc);
    ASSERT_EQ(b->crunch, 7);
    ASSERT_NE(le32at(b, 0), 5);
    EXPECT_EQ(bytes(b->palette, b->palette + kq_bitmap_palettesize), palette);
    EXPECT_EQ(ptr_tglobalbitmap.crunchtc, 8);
}

TEST_F(kq_bitmapcrunch7, SearchJudgesTheTypeFiveTrialWithThePaletteItMade)
{
    // Sixteen colours on a thin strip: 4 bits per pixel is exact and the
    // smallest, so it wins only when its trial decodes with its own palette.
    kq_tbitmap *b = keep(kq_bitmap_create("few", 64, 2, 24));
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 64; x++) {
            // 7 is coprime to 16, so 16 neighbours in a row use all sixteen values. Blue alone
            // keeps the colours apart: i = 5 gives 85, 85, 80.
            int i = (x * 7 + y * 3) % 16;
            kq_bitmap_setpixel(b, x, y, 255, (i & 3) * 85, ((i >> 2) & 3) * 85, i * 16);
        }
    bytes before = pixels(b);
    kq_bitmap_setcrunchtc(12);
    kq_bitmap_crunch(b, kq_bitmap_crunchkqtc);
    ASSERT_EQ(b->crunch, 7);
    EXPECT_EQ(le32at(b, 0), 5);
    EXPECT_EQ(b->bitpixel, 8);
    EXPECT_EQ(pixels(b), before);
}

TEST_F(kq_bitmapcrunch7, DamagedPrefixesLeaveAZeroedRawPicture)
{
    kq_tbitmap *good = generated(16, 16, false);
    kq_bitmap_setcrunchtc(3);
    kq_bitmap_crunch(good, kq_bitmap_crunchkqtc);
    ASSERT_EQ(le32at(good, 0), 3);
    const bytes body = stored(good);
    // For type 3 one length is valid, so fixed - 1 and fixed + 1 both have to be refused.
    const int fixed = kq_bitmap_getkqtcsize(good, 3);
    auto prefix = [&](int type, int length) {
        bytes p = body;
        std::memcpy(p.data(), &type, 4);
        std::memcpy(p.data() + 4, &length, 4);
        return p;
    };
    bytes flipped = body;
    for (size_t i = 8; i < flipped.size(); i += 3)
        flipped[i] ^= 0xa5;
    // A DCT stream whose blocks run out before the last macroblock, behind
    // an honest length: the picture it stands for is not all there.
    bytes dct(static_cast<size_t>(kq_bitmap_getdctsize(good, 8)));
    // The same pixels that good started with, made anew because good is already crunched; the
    // fixed seed in generated() makes them equal. The return value is the number of stream bytes,
    // from which the cuts are measured.
    const int whole = kq_bitmap_converttodct(generated(16, 16, false), dct.data(), 8);
    ASSERT_GT(whole, 24);
    // The length word gives the true size of what is packed, so the word itself is no ground for
    // refusal and the missing blocks have to be noticed. With n = 5 there are fewer bytes than the
    // six blocks of a 16 x 16 macroblock.
    auto cutdct = [&](int n) {
        int type = 8;
        bytes p(8);
        std::memcpy(p.data(), &type, 4);
        std::memcpy(p.data() + 4, &n, 4);
        bytes packed = level6(bytes(dct.begin(), dct.begin() + n));
        p.insert(p.end(), packed.begin(), packed.end());
        return p;
    };
    struct {
        const char *what;
        bytes data;
        int bits;
    } cases[] = {
        {"type -1", prefix(-1, fixed), 24},
        {"type 12", prefix(12, fixed), 24},
        {"length below", prefix(3, fixed - 1), 24},
        {"length above", prefix(3, fixed + 1), 24},
        {"length negative", prefix(3, -8), 24},
        {"dct above", prefix(8, kq_bitmap_getkqtcsize(good, 8) + 1), 24},
        {"depth", prefix(3, fixed), 32},
        {"short prefix", bytes(body.begin(), body.begin() + 6), 24},
        {"no stream", bytes(body.begin(), body.begin() + 8), 24},
        {"truncated", bytes(body.begin(), body.begin() + static_cast<long>(body.size()) / 2), 24},
        {"empty", bytes(), 24},
        {"dct blocks cut", cutdct(whole / 2), 24},
        {"dct blocks cut by one", cutdct(whole - 1), 24},
        {"dct fewer bytes than blocks", cutdct(5), 24},
    };
    for (const auto &c : cases) {
        kq_tbitmap *b = keep(kq_bitmap_create("bad", 16, 16, c.bits));
        setpicture(b, c.data, kq_bitmap_crunchkqtc);
        kq_bitmap_decrunch(b);
        EXPECT_EQ(b->crunch, 0) << c.what;
        EXPECT_EQ(b->size, kq_bitmap_calculatepixelsize(16, 16, b->bitpixel)) << c.what;
        EXPECT_TRUE(allzero(b)) << c.what;
    }
    // The whole stream decodes.
    kq_tbitmap *w = keep(kq_bitmap_create("good", 16, 16, 24));
    // Shows that cutdct itself builds a decodable store, so the cuts above fail because of their
    // length.
    setpicture(w, cutdct(whole), kq_bitmap_crunchkqtc);
    kq_bitmap_decrunch(w);
    EXPECT_FALSE(allzero(w));
    // A flipped stream decodes or is zeroed, within the picture either way.
    kq_tbitmap *b = keep(kq_bitmap_create("bad", 16, 16, 24));
    setpicture(b, flipped, kq_bitmap_crunchkqtc);
    kq_bitmap_decrunch(b);
    EXPECT_EQ(b->crunch, 0);
    EXPECT_EQ(b->size, 16 * 16 * 3);
}

TEST_F(kq_bitmapcrunch7, TruncatedAndFlippedStoresOfEveryTypeStayInside)
{
    uint32_t seed = 99;
    for (bool alpha : {false, true})
        for (int s = 0; s < 12; s++) {
            kq_tbitmap *src = generated(17, 9, alpha);
            kq_bitmap_setcrunchtc(s);
            kq_bitmap_crunch(src, kq_bitmap_crunchkqtc);
            const bytes body = stored(src);
            // Even trials cut the store, odd ones flip four bits. The seed is not reset between
            // trials, so they differ while a rerun repeats them.
            for (int trial = 0; trial < 24; trial++) {
                bytes data = body;
                seed = seed * 1103515245u + 12345u;
                if (trial % 2 == 0)
                    data.resize((seed >> 8) % data.size());
                else
                    for (int k = 0; k < 4; k++) {
                        seed = seed * 1103515245u + 12345u;
                        // The low three bits choose the bit, higher ones the byte. The eight
                        // prefix bytes can be hit too, so type and length get damaged as well as
                        // the stream.
                        data[(seed >> 8) % data.size()] ^= static_cast<uint8_t>(1u << (seed & 7));
                    }
                kq_tbitmap *b = keep(kq_bitmap_create("fuzz", 17, 9, src->bitpixel));
                if (src->palette != nullptr && b->palette != nullptr)
                    std::memcpy(b->palette, src->palette, kq_bitmap_palettesize);
                setpicture(b, data, kq_bitmap_crunchkqtc);
                // Reading each pixel unpacks the damaged store and then walks the whole picture.
                // Whether it decoded or was zeroed does not matter, but sides and raw size have to
                // fit.
                pixels(b);
                EXPECT_EQ(b->crunch, 0);
                EXPECT_EQ(b->sizex, 17);
                EXPECT_EQ(b->size, kq_bitmap_calculatepixelsize(17, 9, b->bitpixel));
            }
        }
}

TEST_F(kq_bitmapcrunch7, OldLayoutsDecodeWithTheirTypes)
{
    struct {
        // The old types have no prefix, so the kqtc type follows from crunch and depth: 7 means 3
        // at 24 bits and 4 at 32, 8 means 8 or 9, and 9 means 6 for both.
        int crunch, bits, kqtc;
    } cases[] = {{7, 24, 3}, {7, 32, 4}, {8, 24, 8}, {8, 32, 9}, {9, 24, 6}, {9, 32, 6}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "old type " << c.crunch << " bits " << c.bits);
        kq_tbitmap *src = generated(16, 16, c.bits == 32);
        bytes data(static_cast<size_t>(kq_bitmap_getkqtcsize(src, c.kqtc)));
        kq_bitmap_converttokqtc(src, data.data(), c.kqtc);
        kq_tbitmap *expected = keep(kq_bitmap_create("want", 16, 16, c.bits));
        kq_bitmap_convertfromkqtc(expected, data.data(), c.kqtc);
        kq_tbitmap *b = keep(kq_bitmap_create("old", 16, 16, c.bits));
        setpicture(b, level6(data), c.crunch);
        kq_bitmap_decrunchv2055(b);
        EXPECT_EQ(b->crunch, 0);
        EXPECT_EQ(pixels(b), pixels(expected));
        // Damaged: a zeroed raw picture.
        kq_tbitmap *d = keep(kq_bitmap_create("old", 16, 16, c.bits));
        bytes cut = level6(data);
        cut.resize(cut.size() / 3);
        setpicture(d, cut, c.crunch);
        kq_bitmap_decrunchv2055(d);
        EXPECT_EQ(d->crunch, 0);
        EXPECT_EQ(d->size, kq_bitmap_calculatepixelsize(16, 16, d->bitpixel));
    }
    // Other types stay as they are; the general levels unpack.
    kq_tbitmap *v = keep(kq_bitmap_create("video", 4, 4, 16));
    setpicture(v, bytes{1, 2, 3}, 10);
    kq_bitmap_decrunchv2055(v);
    EXPECT_EQ(v->crunch, 10);
    kq_tbitmap *g = generated(8, 8, false);
    bytes raw = stored(g);
    kq_bitmap_crunch(g, 4);
    kq_bitmap_decrunchv2055(g);
    EXPECT_EQ(g->crunch, 0);
    EXPECT_EQ(stored(g), raw);
}


// The frame-codec packing by hand: dithered to the depth, coded against
// zeros with the type's tolerance.
bytes framecoded(kq_tbitmap *src, int type)
{
    using packer = void (*)(const uint16_t *, const uint16_t *, uint8_t *, int, int, int *, int);
    static constexpr packer pack[] = {kq_crunch_pack8,  kq_crunch_pack9,  kq_crunch_pack10,
                                      kq_crunch_pack11, kq_crunch_pack12, kq_crunch_pack13};
    static constexpr int depth[] = {16, 16, 15, 15, 12, 12};
    const int k = type - kq_bitmap_crunchvideo;
    kq_tbitmap *b = kq_bitmap_copy(src);
    kq_bitmap_convert(b, depth[k]);
    kq_bitmap_dither(b, src);
    // Two bytes per pixel at 12 and 15 bits as well as at 16. n goes in as the raw size and comes
    // back as the stream length.
    int n = 2 * b->sizex * b->sizey;
    bytes out(static_cast<size_t>(kq_crunch_getsize(n)));
    std::vector<uint16_t> zero(static_cast<size_t>(b->sizex * b->sizey), 0);
    pack[k](reinterpret_cast<const uint16_t *>(b->picture), zero.data(), out.data(), b->sizex, b->sizey, &n,
            type == 9 ? 8 : 4);
    out.resize(static_cast<size_t>(n));
    kq_bitmap_free(b);
    return out;
}

TEST_F(kq_bitmapcrunch7, FrameCodecTypesPackAndUnpackAtTheirDepth)
{
    static constexpr int depth[] = {16, 16, 15, 15, 12, 12};
    for (bool alpha : {false, true})
        for (int type = 8; type <= 13; type++) {
            SCOPED_TRACE(testing::Message() << "type " << type << " alpha " << alpha);
            kq_tbitmap *b = generated(32, 24, alpha);
            // Made first, since crunching turns b to the codec's depth and the original colours
            // are gone.
            const bytes expected = framecoded(b, type);
            kq_bitmap_crunch(b, type);
            ASSERT_EQ(b->crunch, type);
            EXPECT_EQ(b->bitpixel, depth[type - 8]);
            EXPECT_EQ(stored(b), expected);
            // The same type again does nothing.
            kq_bitmap_crunch(b, type);
            EXPECT_EQ(stored(b), expected);
            kq_bitmap_decrunch(b);
            EXPECT_EQ(b->crunch, 0);
            // Unpacking does not restore 24 or 32 bits: 32 x 24 pixels stay at two bytes each,
            // 1536 in all.
            EXPECT_EQ(b->size, 32 * 24 * 2);
            EXPECT_EQ(b->bitpixel, depth[type - 8]);
            EXPECT_FALSE(allzero(b));
        }
}

TEST_F(kq_bitmapcrunch7, SmallestOfWholeBlocksTriesAFrameCodec)
{
    // Without alpha type 9, with two-level alpha type 11, with a ramp of
    // alpha neither; the frame codec wins on ties.
    struct {
        int alpha; // 0 none, 1 two-level, 2 ramp
        int third;
    } cases[] = {{0, 9}, {1, 11}, {2, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.alpha);
        kq_tbitmap *b = generated(32, 32, c.alpha == 2);
        if (c.alpha == 1) {
            // The picture came at 24 bits and needs 32 to hold alpha. A checkerboard of 8 x 8
            // squares at 255 and 0 then gives two levels without a ramp.
            kq_bitmap_convert(b, 32);
            for (int y = 0; y < 32; y++)
                for (int x = 0; x < 32; x++) {
                    int a, r, g, bl;
                    kq_bitmap_getpixel(b, x, y, &a, &r, &g, &bl);
                    kq_bitmap_setpixel(b, x, y, (x / 8 + y / 8) % 2 == 0 ? 255 : 0, r, g, bl);
                }
            ASSERT_NE(kq_bitmap_isalphabinary(b), 0);
        }
        kq_tbitmap *eight = keep(kq_bitmap_copy(b));
        kq_bitmap_convert(eight, 8);
        kq_bitmap_dither(eight, b);
        kq_bitmap_crunch(eight, kq_crunch_typemultiple);
        kq_bitmap_setcrunchtc(12);
        kq_tbitmap *kqtc = keep(kq_bitmap_copy(b));
        kq_bitmap_crunch(kqtc, kq_bitmap_crunchkqtc);
        ASSERT_EQ(kqtc->crunch, 7);
        kq_tbitmap *winner = eight->size >= kqtc->size ? kqtc : eight;
        // The frame codec joins as a third candidate; the <= gives it the tie, even over type 7.
        if (c.third != 0) {
            kq_tbitmap *video = keep(kq_bitmap_copy(b));
            kq_bitmap_crunch(video, c.third);
            ASSERT_EQ(video->crunch, c.third);
            if (video->size <= winner->size)
                winner = video;
        }
        kq_bitmap_setcrunchtc(3);
        kq_bitmap_crunch(b, kq_bitmap_crunchbest);
        EXPECT_EQ(ptr_tglobalbitmap.crunchtc, 8);
        EXPECT_EQ(b->crunch, winner->crunch);
        EXPECT_EQ(b->bitpixel, winner->bitpixel);
        EXPECT_EQ(stored(b), stored(winner));
    }
}

} // namespace
