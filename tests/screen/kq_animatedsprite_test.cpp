/*
 * Tests animated sprites from the first frame inserted to the file and back. The first insert
 * settles a packing mode from 0 to 5, and later frames are brought to the size and format of frame
 * 0. In modes 1 to 3 frame 0 is decoded into a reference picture and each later frame is coded
 * against it, so one decode picture serves the others in whatever order they are shown. The
 * helpers make repeatable pictures and copy out what a sprite shows, and the tests compare these
 * copies byte for byte. The file tests save real sprites or build old and damaged chunks by hand,
 * then check the result and the exact console lines.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kq_animatedsprite.h"
#include "kq_bitmap.h"
#include "kq_crunch.h"
#include "kq_crunchpicture.h"
#include "kq_driver.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_sys.h"
#include "kq_tolvenar.h"
#include "kq_xarray.h"

namespace {

using bytes = std::string;
using kq_chunkbytes::chunk;
using kq_chunkbytes::le16;
using kq_chunkbytes::le32;
using kq_chunkbytes::packed;

// Compared as whole console lines by the test of old and refused chunks, so the wording must match
// the reader's.
constexpr char notfound[] = "kq_animatedsprite_loadchunck() error: [ASPR] not found!";
constexpr char newer[] = "kq_animatedsprite_loadchunck() warning: newer version found.";
constexpr char obsolete[] = "kq_animatedsprite_loadchunck() error: obsolete file found!";
constexpr char damaged[] = "kq_animatedsprite_loadchunck() error: damaged sprite.";

// Sets the packing selector to a known value and owns the sprites the tests hand over. A sprite
// that a test frees itself must not be passed to keep().
class AnimatedSprite : public kq_chunkfilecapturetest {
protected:
    void SetUp() override
    {
        kq_chunkfilecapturetest::SetUp();
        // Packing a frame may switch this selector for a while. Starting from 8 lets a test check
        // that the insert has put it back.
        kq_bitmap_setcrunchtc(8);
    }
    void TearDown() override
    {
        for (kq_tanimatedsprite *s : sprites)
            kq_animatedsprite_free(s);
        // Ends the forced timer of the playback test, also when that test stops early on a failed
        // assertion.
        kq_sys_forcetimer(0);
        kq_chunkfilecapturetest::TearDown();
    }
    // Returns its argument so that a call can be wrapped where the sprite is made. Null may be
    // passed, as kq_animatedsprite_free() takes it, so the result of a load can be kept before it
    // is checked.
    kq_tanimatedsprite *keep(kq_tanimatedsprite *s)
    {
        sprites.push_back(s);
        return s;
    }
    std::vector<kq_tanimatedsprite *> sprites;
};

// Copies the bytes the bitmap holds now, packed or not. The copy stays valid when the bitmap is
// later packed, overwritten or freed.
bytes picture(const kq_tbitmap *b)
{
    return bytes(reinterpret_cast<const char *>(b->picture), static_cast<size_t>(b->size));
}

// A recognisable picture: channels from the position and the seed; alpha
// by the kind (0 opaque, 1 two levels, 2 a ramp).
kq_tbitmap *make(int w, int h, int bits, int seed, int alphakind = 0)
{
    // The caller owns the new bitmap until an insert accepts it. After that the sprite has it and
    // the tests do not free it.
    kq_tbitmap *b = kq_bitmap_create("frame", w, h, bits);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // Kind 1 is a checkerboard of squares of 4 by 4 pixels, 0 at the top left and 255 next
            // to it. Kind 2 climbs by 4 per column and 1 per row, so x 10, y 3 gives 43. The mask
            // keeps the sums within a byte by wrapping them.
            int a = alphakind == 0 ? 255 : alphakind == 1 ? ((x / 4 + y / 4) % 2) * 255 : (x * 4 + y) & 255;
            kq_bitmap_setpixel(b, x, y, a, (x * 13 + seed * 40) & 255, (y * 7 + seed * 11) & 255,
                               (x * y + seed * 3) & 255);
        }
    return b;
}

// Gives the frame as it is stored, packed if the mode packs. It still belongs to the sprite.
kq_tbitmap *frame(kq_tanimatedsprite *s, int i)
{
    return static_cast<kq_tbitmap *>(kq_xarray_getcellvoid(s->bitmaparray, i, 0));
}

// Copies what the sprite shows at an index. The copy is needed because later frames share one
// decode picture, which the next call overwrites. An empty string means there was no bitmap. The
// call also moves the sprite's current index, which tests that go on using the sprite must expect.
bytes shown(kq_tanimatedsprite *s, int index)
{
    kq_animatedsprite_setcurrentindex(s, index);
    kq_tbitmap *b = kq_animatedsprite_getcurrentbitmap(s);
    return b != nullptr ? picture(b) : bytes();
}

TEST_F(AnimatedSprite, ANewSpriteAndTheNullSprite)
{
    kq_tanimatedsprite *s = keep(kq_animatedsprite_new());
    EXPECT_EQ(s->flag, 0);
    EXPECT_EQ(s->freq, 1000);
    EXPECT_EQ(s->crunch, 0);
    EXPECT_EQ(kq_animatedsprite_getnbbitmap(s), 0);
    EXPECT_EQ(kq_animatedsprite_getcurrentbitmap(s), nullptr);
    EXPECT_EQ(kq_animatedsprite_getname(s), s->name);
    kq_animatedsprite_setname(s, std::string(600, 'n').c_str());
    // The name has room for 512 bytes, and one of them is for the terminator.
    EXPECT_EQ(std::strlen(s->name), 511u);
    kq_animatedsprite_setinverseanim(s, 5);
    // Any value other than 0 switches the same single bit on, so 5 gives a flag of 2 and not 5.
    EXPECT_EQ(s->flag, 2);
    EXPECT_EQ(kq_animatedsprite_isinverseanim(s), 1);
    kq_animatedsprite_setinverseanim(s, 0);
    EXPECT_EQ(s->flag, 0);
    EXPECT_EQ(kq_animatedsprite_insertbitmap(s, nullptr, 0, 0), -1);
    kq_tbitmap *b = make(8, 8, 24, 1);
    EXPECT_EQ(kq_animatedsprite_insertbitmap(nullptr, b, 0, 0), -1);
    // The insert refused the bitmap, so it is still the test's to free.
    kq_bitmap_free(b);
    EXPECT_EQ(kq_animatedsprite_getfreq(nullptr), 0);
    EXPECT_EQ(kq_animatedsprite_getref(nullptr), 0);
    EXPECT_EQ(kq_animatedsprite_getcurrentindex(nullptr), 0);
    EXPECT_EQ(kq_animatedsprite_getcurrentcounter(nullptr), 0);
    EXPECT_EQ(kq_animatedsprite_getnbbitmap(nullptr), 0);
    EXPECT_EQ(kq_animatedsprite_islooped(nullptr), 0);
    EXPECT_EQ(kq_animatedsprite_getcurrentbitmap(nullptr), nullptr);
    EXPECT_EQ(kq_animatedsprite_copy(nullptr), nullptr);
    EXPECT_EQ(kq_animatedsprite_free(nullptr), 0);
    kq_animatedsprite_manage(nullptr);
    kq_animatedsprite_setcurrentindex(nullptr, 3);
    kq_animatedsprite_manage(s); // no frames
    EXPECT_EQ(s->currentcounter, 0);
}

TEST_F(AnimatedSprite, TheFirstInsertChoosesTheMode)
{
    // The column mode is what the caller asks for and want is what the sprite settles on. When the
    // choice is left open, sizes that are not multiples of 8 lead to mode 5 with alpha and 4
    // without, while 12 and 15 bits stay unpacked at this size. Otherwise opaque pictures get 1,
    // two-level alpha 2 and smooth alpha 3. Numbers outside 1 to 5 leave the choice open too. In
    // modes 4 and 5 the type in the last column follows the alpha, not the mode: mode 5 with an
    // opaque picture still gives 10.
    const struct {
        const char *what;
        int w, h, bits, alphakind, mode;
        int want, crunch, bitpixel;
        int kqtc; // the type behind a crunch type 7 prefix
    } cases[] = {
        {"opaque 24 bits", 64, 32, 24, 0, 0, 1, 9, 16, 0},
        {"16 bits", 16, 16, 16, 0, 0, 1, 9, 16, 0},
        {"8 bits without alpha", 16, 8, 8, 0, 0, 1, 9, 16, 0},
        {"not multiples of 8, alpha", 30, 30, 32, 2, 0, 5, 7, 32, 11},
        {"not multiples of 8, opaque", 30, 30, 24, 0, 0, 4, 7, 24, 10},
        {"mode 4 with alpha", 16, 16, 32, 2, 4, 4, 7, 32, 11},
        {"mode 5 opaque", 16, 16, 24, 0, 5, 5, 7, 24, 10},
        {"12 bits", 64, 64, 12, 2, 0, 0, 0, 12, 0},
        {"15 bits", 64, 64, 15, 1, 0, 0, 0, 15, 0},
        {"two-level alpha", 64, 64, 32, 1, 0, 2, 11, 15, 0},
        {"smooth alpha", 64, 64, 32, 2, 0, 3, 13, 12, 0},
        {"mode given", 64, 64, 12, 0, 3, 3, 13, 12, 0},
        {"mode above 5 chooses", 64, 32, 24, 0, 9, 1, 9, 16, 0},
        {"negative mode chooses", 64, 32, 24, 0, -2, 1, 9, 16, 0},
    };
    for (const auto &c : cases) {
        kq_tanimatedsprite *s = keep(kq_animatedsprite_new());
        kq_tbitmap *b = make(c.w, c.h, c.bits, 1, c.alphakind);
        // Taken before the insert, which may pack the bitmap in place or replace it.
        bytes raw = picture(b);
        EXPECT_EQ(kq_animatedsprite_insertbitmap(s, b, c.mode, 0), 1) << c.what;
        EXPECT_EQ(s->crunch, c.want) << c.what;
        EXPECT_EQ(frame(s, 0)->crunch, c.crunch) << c.what;
        EXPECT_EQ(frame(s, 0)->bitpixel, c.bitpixel) << c.what;
        if (c.want == 0) {
            EXPECT_EQ(picture(frame(s, 0)), raw) << c.what;
        }
        if (c.crunch == 7) {
            // A frame of crunch type 7 starts with its inner type as four little-endian bytes.
            EXPECT_EQ(picture(frame(s, 0)).substr(0, 4), le32(c.kqtc)) << c.what;
        }
        // The selector is back at its default after the packing.
        EXPECT_EQ(ptr_tglobalbitmap.crunchtc, 8) << c.what;
        // Modes 1 to 3 decode frame 0 into the reference; the decode picture stays zero.
        if (c.want >= 1 && c.want <= 3) {
            EXPECT_EQ(picture(s->decodebitmap), bytes(static_cast<size_t>(c.w * c.h * 2), 0)) << c.what;
        }
        // Both pictures of the frames' size, in the packed format in modes 1 to 3.
        int depth = c.want >= 1 && c.want <= 3 ? c.bitpixel : c.bits;
        for (kq_tbitmap *p : {s->firstbitmap, s->decodebitmap}) {
            ASSERT_NE(p, nullptr) << c.what;
            EXPECT_EQ(p->sizex, c.w) << c.what;
            EXPECT_EQ(p->sizey, c.h) << c.what;
            EXPECT_EQ(p->bitpixel, depth) << c.what;
        }
        EXPECT_STREQ(s->firstbitmap->name, "firstanimatedsprite");
        EXPECT_STREQ(s->decodebitmap->name, "animatedsprite");
    }
}

// What the frame codec shows for 16-bit pixels coded against a reference
// (null: zeros) at a tolerance.
bytes codecshows(const bytes &pixels, const bytes *reference, int w, int h, int tolerance, int level)
{
    // Pixels take two bytes here, so 32 by 16 pixels are 1024 bytes, and the buffer is sized by
    // the codec's own bound for that many. The packed result is thrown away: only the last
    // argument matters, which receives the pixels as a decoder would show them.
    std::vector<uint8_t> out(static_cast<size_t>(kq_crunch_getsize(w * h * 2)));
    std::vector<uint16_t> shown(static_cast<size_t>(w * h));
    int n = w * h * 2;
    kq_crunch_packvideo(reinterpret_cast<const uint16_t *>(pixels.data()),
                        reference != nullptr ? reinterpret_cast<const uint16_t *>(reference->data()) : nullptr,
                        out.data(), w, h, &n, tolerance, level, shown.data());
    return bytes(reinterpret_cast<const char *>(shown.data()), shown.size() * 2);
}

// Frame 0 against zeros at tolerance 0, the later ones against frame 0 as
// shown, at the insert's tolerance.
TEST_F(AnimatedSprite, FramesDecodeAsTheCodecShowsThem)
{
    // Each mode has its own pixel depth and codec level, and the level must match what the insert
    // uses for that mode or the expected pictures will differ.
    const struct {
        int bits, mode, level;
    } cases[] = {{16, 1, 8}, {15, 2, 10}, {12, 3, 12}};
    for (const auto &c : cases) {
        kq_tanimatedsprite *s = keep(kq_animatedsprite_new());
        std::vector<bytes> want;
        for (int i = 0; i < 4; i++) {
            kq_tbitmap *b = make(32, 16, c.bits, i);
            // The pixels are saved before the insert takes the bitmap over. The expected picture
            // of a later frame is worked out against frame 0 as shown, not against its raw pixels,
            // because the decoder has only the shown one.
            bytes raw = picture(b);
            want.push_back(i == 0 ? codecshows(raw, nullptr, 32, 16, 0, c.level)
                                  : codecshows(raw, &want[0], 32, 16, 6, c.level));
            EXPECT_EQ(kq_animatedsprite_insertbitmap(s, b, c.mode, 6), i + 1);
        }
        EXPECT_EQ(s->crunch, c.mode);
        // Inserting more frames does not move the sprite on: it still shows frame 0 after four
        // inserts.
        EXPECT_TRUE(picture(kq_animatedsprite_getcurrentbitmap(s)) == want[0]) << c.mode;
        // The order jumps back and forth and passes through frame 0. It works only if a frame
        // depends on the reference alone and not on the frame shown before.
        for (int i : {1, 2, 3, 1, 0, 3})
            EXPECT_TRUE(shown(s, i) == want[i]) << c.mode << " " << i;
    }
}

TEST_F(AnimatedSprite, ALaterFrameTakesFrameZerosSizeAndFormat)
{
    kq_tanimatedsprite *s = keep(kq_animatedsprite_new());
    kq_animatedsprite_insertbitmap(s, make(32, 16, 24, 1), 0, 0);
    // The second bitmap differs in width, height, depth and alpha. It is converted and not
    // refused, and the return value is the new number of frames.
    EXPECT_EQ(kq_animatedsprite_insertbitmap(s, make(8, 24, 32, 9, 2), 0, 0), 2);
    EXPECT_EQ(frame(s, 1)->sizex, 32);
    EXPECT_EQ(frame(s, 1)->sizey, 16);
    EXPECT_EQ(frame(s, 1)->bitpixel, 16);
    EXPECT_EQ(frame(s, 1)->crunch, 9);
    // 32 by 16 pixels at two bytes each, so 1024 bytes, although the bitmap inserted was 8 by 24.
    EXPECT_EQ(shown(s, 1).size(), 32u * 16 * 2);
    kq_tanimatedsprite *raw = keep(kq_animatedsprite_new());
    kq_animatedsprite_insertbitmap(raw, make(64, 64, 12, 1), 0, 0);
    kq_animatedsprite_insertbitmap(raw, make(20, 10, 24, 2), 0, 0);
    EXPECT_EQ(frame(raw, 1)->sizex, 64);
    EXPECT_EQ(frame(raw, 1)->sizey, 64);
    EXPECT_EQ(frame(raw, 1)->bitpixel, 12);
    EXPECT_EQ(frame(raw, 1)->crunch, 0);
}

// Transparent black for alpha 7 and below in modes 1 to 5, alpha 8 keeps
// its colour; mode 0 (12 bits) keeps every byte.
TEST_F(AnimatedSprite, AlphaSevenAndBelowIsStoredAsTransparentBlack)
{
    // Makes an all-white bitmap with one alpha for the left half and another for the right. Any
    // black that shows up afterwards was put there by the insert.
    auto halves = [](int w, int h, int left, int right, int bits = 32) {
        kq_tbitmap *b = kq_bitmap_create("alpha", w, h, bits);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                kq_bitmap_setpixel(b, x, y, x < w / 2 ? left : right, 255, 255, 255);
        return b;
    };
    // The pairs 7 and 8 sit on both sides of the limit. White comes back from mode 1 as 248, which
    // is 7 off 255, while modes 4 and 5 have to be exact.
    const struct {
        int mode, left, right;
        int tolerance; // per channel: the 565 codec shows white as 248
    } cases[] = {{1, 7, 8, 7}, {1, 0, 255, 7}, {4, 7, 8, 0}, {5, 3, 8, 0}};
    for (const auto &c : cases) {
        kq_tanimatedsprite *s = keep(kq_animatedsprite_new());
        kq_animatedsprite_insertbitmap(s, halves(16, 16, c.left, c.right), c.mode, 0);
        kq_tbitmap *b = kq_animatedsprite_getcurrentbitmap(s);
        ASSERT_NE(b, nullptr);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                int v[4] = {};
                kq_bitmap_getpixel(b, x, y, &v[0], &v[1], &v[2], &v[3]);
                int want = x < 8 ? 0 : 255;
                // Starts at 1 to compare the three colour channels and leave out alpha, which is
                // in v[0].
                for (int k = 1; k < 4; k++)
                    ASSERT_LE(std::abs(v[k] - want), c.tolerance) << c.mode << " " << x << "," << y;
            }
    }
    kq_tanimatedsprite *s = keep(kq_animatedsprite_new());
    // The left half has alpha 0 and would turn black in the packed modes. In mode 0 its white must
    // survive, so the bytes are compared as a whole.
    kq_tbitmap *b = halves(16, 16, 0, 17, 12);
    bytes raw = picture(b);
    kq_animatedsprite_insertbitmap(s, b, 0, 0);
    EXPECT_EQ(s->crunch, 0);
    EXPECT_EQ(picture(frame(s, 0)), raw);
}

TEST_F(AnimatedSprite, PlaybackFollowsTheFrameTimer)
{
    kq_tanimatedsprite *s = keep(kq_animatedsprite_new());
    std::vector<bytes> raw;
    for (int i = 0; i < 4; i++) {
        kq_tbitmap *b = make(16, 16, 15, i);
        bytes pixels = picture(b);
        // At tolerance 0 the codec still decides the exact pixels, so the expected pictures come
        // from it and not from the inserted bitmaps.
        raw.push_back(i == 0 ? codecshows(pixels, nullptr, 16, 16, 0, 10) : codecshows(pixels, &raw[0], 16, 16, 0, 10));
        kq_animatedsprite_insertbitmap(s, b, 2, 0);
    }
    kq_animatedsprite_setfreq(s, 100);
    // Every manage call below sees 250 units of time passed, so the expected numbers do not depend
    // on the speed of the machine.
    kq_sys_forcetimer(250);
    // The time is added to the counter, whole frames are taken out and the rest is kept. Forward
    // from 3 at 100: 250 is 2 frames and 50 left, 3 + 2 = 5 wraps to 1. With 60 carried over, 310
    // is 3 frames and 10 left. In reverse from 0, two steps back give -2, which is frame 2. A freq
    // of 0 or less counts as 1, so from index 1 there are 250 steps: 251 forward and -249 in
    // reverse both land on 3.
    const struct {
        const char *what;
        int freq, inverse, index, counter;
        int wantindex, wantcounter, looped;
    } cases[] = {
        {"forward wraps", 100, 0, 3, 0, 1, 50, 1},
        {"forward", 100, 0, 0, 0, 2, 50, 0},
        {"counter carried", 100, 0, 0, 60, 3, 10, 0},
        {"short frame", 300, 0, 2, 0, 2, 250, 0},
        {"reverse wraps", 100, 1, 0, 0, 2, 50, 1},
        {"reverse", 100, 1, 3, 0, 1, 50, 0},
        {"reverse to -1", 250, 1, 0, 0, 3, 0, 1},
        {"freq 0 counts as 1", 0, 0, 1, 0, 3, 0, 1},
        {"negative freq", -5, 1, 1, 0, 3, 0, 1},
    };
    for (const auto &c : cases) {
        kq_animatedsprite_setfreq(s, c.freq);
        kq_animatedsprite_setinverseanim(s, c.inverse);
        // Setting the index also clears the looped bit, so each row sees only what its own manage
        // call sets.
        kq_animatedsprite_setcurrentindex(s, c.index);
        kq_animatedsprite_setcurrentcounter(s, c.counter);
        kq_animatedsprite_manage(s);
        EXPECT_EQ(kq_animatedsprite_getcurrentindex(s), c.wantindex) << c.what;
        EXPECT_EQ(kq_animatedsprite_getcurrentcounter(s), c.wantcounter) << c.what;
        EXPECT_EQ(kq_animatedsprite_islooped(s), c.looped) << c.what;
        EXPECT_EQ(s->shownindex, c.wantindex) << c.what;
        // Mode 2: frame 0 in the reference picture, the others in the decode one.
        kq_tbitmap *b = kq_animatedsprite_getcurrentbitmap(s);
        EXPECT_EQ(b, c.wantindex == 0 ? s->firstbitmap : s->decodebitmap) << c.what;
        EXPECT_TRUE(picture(b) == raw[c.wantindex]) << c.what;
    }
    // Another manage clears the looped bit.
    kq_animatedsprite_setfreq(s, 1000);
    kq_animatedsprite_manage(s);
    EXPECT_EQ(kq_animatedsprite_islooped(s), 0);
}

TEST_F(AnimatedSprite, SetCurrentIndexWrapsAndSkipsTheShownFrame)
{
    kq_tanimatedsprite *s = keep(kq_animatedsprite_new());
    for (int i = 0; i < 4; i++)
        kq_animatedsprite_insertbitmap(s, make(16, 8, 16, i), 0, 0);
    // The remainder in C++ keeps the sign of the dividend, so a negative index needs a correction:
    // -6 % 4 is -2, and adding 4 gives 2. The two limits of an int check that this holds without
    // overflow, as the lowest is a multiple of 4 and the highest leaves 3.
    const struct {
        int index, want;
    } cases[] = {{7, 3}, {4, 0}, {-1, 3}, {-6, 2}, {INT32_MIN, 0}, {INT32_MAX, 3}, {2, 2}};
    for (const auto &c : cases) {
        kq_animatedsprite_setcurrentindex(s, c.index);
        EXPECT_EQ(s->currentindex, c.want) << c.index;
        EXPECT_EQ(s->shownindex, c.want) << c.index;
    }
    // The current index again does nothing but clear the looped bit: the
    // decode picture is left as it is.
    kq_animatedsprite_setcurrentindex(s, 3);
    bytes three = picture(s->decodebitmap);
    // Overwrites the decoded picture with a pattern. If the next call decoded again, the pattern
    // would be gone.
    std::memset(s->decodebitmap->picture, 0x5a, static_cast<size_t>(s->decodebitmap->size));
    s->flag |= 1;
    // Index 7 wraps to 3, the frame already shown, so the wrap has to happen before the
    // comparison.
    kq_animatedsprite_setcurrentindex(s, 7);
    EXPECT_EQ(s->flag, 0);
    EXPECT_EQ(picture(s->decodebitmap), bytes(three.size(), 0x5a));
    // Going to another frame and back forces a decode, which replaces the pattern with the real
    // picture.
    kq_animatedsprite_setcurrentindex(s, 1);
    kq_animatedsprite_setcurrentindex(s, 3);
    EXPECT_EQ(picture(s->decodebitmap), three);
    // In mode 0 the frame itself is shown.
    kq_tanimatedsprite *raw = keep(kq_animatedsprite_new());
    for (int i = 0; i < 3; i++)
        kq_animatedsprite_insertbitmap(raw, make(64, 64, 12, i), 0, 0);
    kq_animatedsprite_setcurrentindex(raw, 2);
    EXPECT_EQ(kq_animatedsprite_getcurrentbitmap(raw), frame(raw, 2));
}

// The callback is a plain function and cannot carry state of its own, so the count is global and
// is reset before use.
int released = 0;
// Adds the value behind the pointer. A total of 1 shows both that the callback ran once and that
// it was given the token.
void onrelease(void *value)
{
    released += *static_cast<int *>(value);
}

TEST_F(AnimatedSprite, CopyKeepsFramesPackedAndFreeRunsTheParentOnce)
{
    // Not handed to keep(), because the test frees this sprite itself and TearDown would free it
    // again.
    kq_tanimatedsprite *s = kq_animatedsprite_new();
    for (int i = 0; i < 3; i++)
        kq_animatedsprite_insertbitmap(s, make(16, 16, 24, i), 0, 4);
    kq_animatedsprite_setname(s, "walk");
    int token = 1;
    kq_animatedsprite_setparentclass(s, &token, onrelease);
    // A new sprite starts at 0, so this one now needs two calls of free before it goes away.
    kq_animatedsprite_addref(s);
    kq_tanimatedsprite *c = keep(kq_animatedsprite_copy(s));
    // The callback stays with the source. If the copy had it too, freeing the copy would release
    // the parent a second time.
    EXPECT_EQ(c->parentvalue, nullptr);
    EXPECT_EQ(c->parentcallback, nullptr);
    EXPECT_EQ(c->ref, 0);
    EXPECT_STREQ(c->name, "walk");
    EXPECT_EQ(c->crunch, 1);
    ASSERT_EQ(kq_animatedsprite_getnbbitmap(c), 3);
    for (int i = 0; i < 3; i++) {
        // The bitmaps are separate but their packed bytes are equal, so the frames were copied as
        // they are and not decoded and packed anew.
        EXPECT_NE(frame(c, i), frame(s, i));
        EXPECT_EQ(frame(c, i)->crunch, 9);
        EXPECT_EQ(picture(frame(c, i)), picture(frame(s, i)));
    }
    for (int i : {1, 2, 0})
        EXPECT_EQ(shown(c, i), shown(s, i)) << i;
    released = 0;
    // The first free only gives back the extra reference and returns 0, so the sprite can still be
    // read below. The second returns -1, destroys it and runs the callback.
    EXPECT_EQ(kq_animatedsprite_free(s), 0);
    EXPECT_EQ(released, 0);
    EXPECT_EQ(kq_animatedsprite_getref(s), 0);
    EXPECT_EQ(kq_animatedsprite_free(s), -1);
    EXPECT_EQ(released, 1);
}

// The chunk of a sprite without frames, byte for byte; a null sprite is an
// empty chunk.
TEST_F(AnimatedSprite, TheChunkLayout)
{
    kq_sys_setdebugmode(0); // level 0: the frame coders print no counts
    kq_tanimatedsprite *s = keep(kq_animatedsprite_new());
    kq_animatedsprite_setname(s, "run");
    s->flag = 0x104;
    kq_animatedsprite_setfreq(s, 40);
    ASSERT_EQ(kq_animatedsprite_save(s, "a.spr"), 0);
    bytes name = bytes("run") + bytes(1, 0);
    // The name is packed together with its terminator, so its unpacked length in the chunk is 4
    // for run. The length of the packed stream follows in four bytes.
    bytes stream = packed(name, 6);
    bytes want = chunk("ASPR", chunk("VERS", le32(kq_tolvenar_getversion())) +
                                   chunk("NAME", le16(4) + le32(static_cast<int>(stream.size())) + stream) +
                                   chunk("FLAG", le32(0x104)) + chunk("CRUN", le32(0)) + chunk("FREQ", le32(40)) +
                                   chunk("BITM", le32(0)));
    EXPECT_EQ(readall("a.spr"), want);
    int file = -1;
    kq_file_open("n.spr", &file, 0);
    ASSERT_GE(file, 0);
    // The return value is the number of bytes written, here the header alone.
    EXPECT_EQ(kq_animatedsprite_savechunck(nullptr, file), 8);
    kq_file_close(file);
    EXPECT_EQ(readall("n.spr"), chunk("ASPR", ""));
    EXPECT_EQ(kq_animatedsprite_save(nullptr, "n.spr"), 0);
    // The frames follow the count as BVLD chunks.
    kq_animatedsprite_insertbitmap(s, make(16, 8, 24, 1), 0, 0);
    kq_animatedsprite_insertbitmap(s, make(16, 8, 24, 2), 0, 0);
    // A bitmap saved on its own gives the same bytes as the frame inside BITM, so the expected
    // chunk can be put together from two small files.
    ASSERT_EQ(kq_bitmap_save(frame(s, 0), "f0.bvf"), 0);
    ASSERT_EQ(kq_bitmap_save(frame(s, 1), "f1.bvf"), 0);
    ASSERT_EQ(kq_animatedsprite_save(s, "a.spr"), 0);
    bytes bitm = chunk("BITM", le32(2) + readall("f0.bvf") + readall("f1.bvf"));
    bytes file2 = readall("a.spr");
    // BITM is the last chunk, so comparing the end of the file is enough and the chunks before it
    // need not be rebuilt.
    EXPECT_EQ(file2.substr(file2.size() - bitm.size()), bitm);
    EXPECT_TRUE(capture.console.empty());
}

TEST_F(AnimatedSprite, RoundTripsKeepEveryFrame)
{
    kq_sys_setdebugmode(0); // level 0: the frame coders print no counts
    // One row for each family: coded against frame 0 in mode 1, packed one by one in mode 5, and
    // unpacked in mode 0.
    const struct {
        int w, h, bits, alphakind, want;
    } cases[] = {{32, 16, 24, 0, 1}, {24, 20, 32, 2, 5}, {64, 64, 12, 0, 0}};
    for (const auto &c : cases) {
        kq_tanimatedsprite *s = keep(kq_animatedsprite_new());
        for (int i = 0; i < 4; i++)
            kq_animatedsprite_insertbitmap(s, make(c.w, c.h, c.bits, i, c.alphakind), 0, 6);
        ASSERT_EQ(s->crunch, c.want);
        kq_animatedsprite_setname(s, "loop");
        kq_animatedsprite_setfreq(s, 33);
        kq_animatedsprite_setinverseanim(s, 1);
        // An extra bit beside the one for reverse play: 0x40 and 2 must come back together as
        // 0x42, so the flag is stored whole.
        s->flag |= 0x40;
        ASSERT_EQ(kq_animatedsprite_save(s, "r.spr"), 0);
        kq_tanimatedsprite *back = keep(kq_animatedsprite_load("r.spr"));
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(back->name, "loop");
        EXPECT_EQ(back->flag, 0x42);
        EXPECT_EQ(back->freq, 33);
        EXPECT_EQ(back->crunch, c.want);
        EXPECT_EQ(back->currentindex, 0);
        ASSERT_EQ(kq_animatedsprite_getnbbitmap(back), 4);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(frame(back, i)->crunch, frame(s, i)->crunch);
            EXPECT_EQ(frame(back, i)->bitpixel, frame(s, i)->bitpixel);
            EXPECT_EQ(picture(frame(back, i)), picture(frame(s, i))) << i;
        }
        EXPECT_EQ(picture(kq_animatedsprite_getcurrentbitmap(back)), shown(s, 0));
        for (int i : {1, 2, 3, 0, 2})
            EXPECT_EQ(shown(back, i), shown(s, i)) << c.want << " " << i;
    }
    EXPECT_TRUE(capture.console.empty());
}

// The ASPR chunk as a writer of that version stored it, with frames of a
// real sprite.
struct oldsprite {
    int version; // 0: no VERS
    bytes name;  // the NAME payload as stored, empty for none
    int crunch;  // -1: no CRUN
    bytes frames; // the BITM payload, empty for none
};

// Puts the chunks in the order of the current writer and leaves out those a row marks as absent.
// FREQ is fixed at 50, which the test checks after every load that works.
bytes build(const oldsprite &o)
{
    bytes body = o.version != 0 ? chunk("VERS", le32(o.version)) : bytes();
    if (!o.name.empty())
        body += chunk("NAME", o.name);
    body += chunk("FLAG", le32(0)) + (o.crunch >= 0 ? chunk("CRUN", le32(o.crunch)) : bytes()) +
            chunk("FREQ", le32(50));
    if (!o.frames.empty())
        body += chunk("BITM", o.frames);
    return chunk("ASPR", body);
}

// The older packed name: both lengths take two bytes and the text is packed with type 3. The first
// length includes the terminator.
bytes v21name(const bytes &text)
{
    bytes z = text + bytes(1, 0);
    bytes s = packed(z, 3);
    return le16(static_cast<int>(z.size())) + le16(static_cast<int>(s.size())) + s;
}

// The current packed name, the same one the layout test expects: the length of the stream takes
// four bytes and the text is packed with type 6.
bytes v6name(const bytes &text)
{
    bytes z = text + bytes(1, 0);
    bytes s = packed(z, 6);
    return le16(static_cast<int>(z.size())) + le32(static_cast<int>(s.size())) + s;
}

TEST_F(AnimatedSprite, OlderAndRefusedChunks)
{
    kq_tanimatedsprite *s = keep(kq_animatedsprite_new());
    for (int i = 0; i < 2; i++)
        kq_animatedsprite_insertbitmap(s, make(16, 8, 16, i), 0, 0);
    kq_bitmap_save(frame(s, 0), "f0.bvf");
    kq_bitmap_save(frame(s, 1), "f1.bvf");
    const bytes f0 = readall("f0.bvf"), f1 = readall("f1.bvf");
    kq_tbitmap *small = make(8, 8, 16, 3);
    kq_bitmap_crunch(small, 9);
    kq_bitmap_save(small, "small.bvf");
    // Unpacks the bitmap again before it is packed with the other type, so that the second file
    // starts from plain pixels.
    kq_bitmap_crunch(small, 0);
    kq_bitmap_crunch(small, 11);
    kq_bitmap_save(small, "other.bvf");
    kq_bitmap_free(small);
    const bytes smaller = readall("small.bvf"), othertype = readall("other.bvf");
    // The fixed name field is 512 bytes, 3 of text and 509 zeros.
    bytes fixed = bytes("old") + bytes(509, 0);
    // A field filled to its last byte loses that byte to the terminator, so 511 letters remain.
    // The string is a named variable because the table keeps a pointer into it.
    const bytes longname(511, 'x');
    bytes two = le32(2) + f0 + f1;

    // The rows stand on both sides of each version step. 8289 is refused and 8290 loads, 8528 has
    // a fixed name and 8529 a packed one, and 12548 loads while 12549 is too new. At 8530 the mode
    // comes from the depth of the frames, 1 for 16 bits, whether CRUN is absent or says 3. From
    // 8531 on the stored 0 stands. A mode above 5 is read as 0. The damaged rows promise frames
    // that are not there or that do not match the first one.
    const struct {
        const char *what;
        bytes file;
        const char *line; // null: loaded
        const char *name;
        int crunch, frames;
    } cases[] = {
        {"current", build({12548, v6name("cur"), 1, two}), nullptr, "cur", 1, 2},
        {"8530 without CRUN", build({8530, v6name("d"), -1, two}), nullptr, "d", 1, 2},
        {"8530 mode from the depth", build({8530, v6name("d"), 3, two}), nullptr, "d", 1, 2},
        {"8531 keeps CRUN", build({8531, v6name("d"), 0, two}), nullptr, "d", 0, 2},
        {"8529 older packed name", build({8529, v21name("v21"), 1, two}), nullptr, "v21", 1, 2},
        {"8528 fixed name", build({8528, fixed, 1, two}), nullptr, "old", 1, 2},
        {"8290 fixed name", build({8290, fixed, 1, two}), nullptr, "old", 1, 2},
        {"fixed name without NUL", build({8528, bytes(512, 'x'), 1, two}), nullptr, longname.c_str(), 1, 2},
        {"no frames", build({12548, v6name("e"), 1, ""}), nullptr, "e", 1, 0},
        {"count 0", build({12548, v6name("e"), 1, le32(0)}), nullptr, "e", 1, 0},
        {"mode above 5", build({12548, v6name("m"), 6, two}), nullptr, "m", 0, 2},
        {"8289", build({8289, v6name("o"), 1, two}), obsolete, nullptr, 0, 0},
        {"no VERS", build({0, v6name("o"), 1, two}), obsolete, nullptr, 0, 0},
        {"12549", build({12549, v6name("n"), 1, two}), newer, nullptr, 0, 0},
        {"no ASPR", chunk("ASPX", two), notfound, nullptr, 0, 0},
        {"count beyond the chunk", build({12548, v6name("c"), 1, le32(3) + f0 + f1}), damaged, nullptr, 0, 0},
        {"huge count", build({12548, v6name("c"), 1, le32(0x7fffffff) + f0}), damaged, nullptr, 0, 0},
        {"negative count", build({12548, v6name("c"), 1, le32(-1) + f0}), damaged, nullptr, 0, 0},
        {"missing frame", build({12548, v6name("c"), 1, le32(2) + f0 + chunk("BVLX", bytes(8, 0))}), damaged,
         nullptr, 0, 0},
        {"empty frame", build({12548, v6name("c"), 1, le32(2) + f0 + chunk("BVLD", "")}), damaged, nullptr, 0, 0},
        {"frame of another size", build({12548, v6name("c"), 1, le32(2) + f0 + smaller}), damaged, nullptr, 0, 0},
        {"frame of another type", build({12548, v6name("c"), 1, le32(2) + f0 + othertype}), damaged, nullptr, 0, 0},
    };
    for (const auto &c : cases) {
        capture.console.clear();
        writeall("in.spr", c.file);
        kq_tanimatedsprite *back = kq_animatedsprite_load("in.spr");
        std::vector<std::string> want;
        if (c.line != nullptr)
            want.push_back(c.line);
        // Compares the whole console: one line for a refused file and none for a good one.
        EXPECT_EQ(capture.console, want) << c.what;
        if (c.line != nullptr) {
            EXPECT_EQ(back, nullptr) << c.what;
            continue;
        }
        keep(back);
        ASSERT_NE(back, nullptr) << c.what;
        EXPECT_STREQ(back->name, c.name) << c.what;
        EXPECT_EQ(back->crunch, c.crunch) << c.what;
        EXPECT_EQ(back->freq, 50) << c.what;
        EXPECT_EQ(kq_animatedsprite_getnbbitmap(back), c.frames) << c.what;
        // The pictures are compared only where the sprite came back in mode 1, the mode the frames
        // were packed in. In the rows with mode 0 the packed frames would be shown as they are.
        if (c.frames > 0 && c.crunch == 1) {
            EXPECT_EQ(shown(back, 1), shown(s, 1)) << c.what;
            EXPECT_EQ(shown(back, 0), shown(s, 0)) << c.what;
        }
    }
    // A missing file loads nothing and says nothing.
    capture.console.clear();
    EXPECT_EQ(kq_animatedsprite_load("missing.spr"), nullptr);
    EXPECT_TRUE(capture.console.empty());
}

// A frame whose data the packer cannot have written shows as zeros.
TEST_F(AnimatedSprite, DamagedFramesShowZeros)
{
    const struct {
        int bits, mode, at, value; // the byte of frame 1's picture set to value
    } cases[] = {
        {16, 1, 3, 0x7f},  // an inner length the picture cannot need
        {16, 1, 4, 0x09},  // a level byte that is none of 0 to 5
        {32, 5, 0, 3},     // a kqtc type that is not a wavelet
        {32, 5, 7, 0x40},  // an unpacked length beyond the picture
        {24, 4, 8, 0x09},  // a level byte that is none of 0 to 5
    };
    for (const auto &c : cases) {
        kq_tanimatedsprite *s = keep(kq_animatedsprite_new());
        for (int i = 0; i < 3; i++)
            kq_animatedsprite_insertbitmap(s, make(16, 16, c.bits, i, c.bits == 32 ? 2 : 0), c.mode, 0);
        // Written straight into the stored frame before it has been shown for the first time, so
        // no decoded copy of it can hide the damage.
        frame(s, 1)->picture[c.at] = static_cast<uint8_t>(c.value);
        bytes two = shown(s, 2);
        // Makes sure that an undamaged frame is not all zeros, as the check of frame 1 would
        // otherwise prove nothing.
        EXPECT_NE(two, bytes(two.size(), 0)) << c.mode << " " << c.at;
        bytes one = shown(s, 1);
        EXPECT_EQ(one, bytes(one.size(), 0)) << c.mode << " " << c.at;
        // Frame 2 must look the same after the damaged frame as before it, so the failed decode
        // left the reference picture alone.
        EXPECT_EQ(shown(s, 2), two) << c.mode << " " << c.at;
    }
}

// Every cut and one flipped bit per byte of a mode-1 and a mode-5 file.
TEST_F(AnimatedSprite, TruncatedAndFlippedChunksNeverHarm)
{
    std::vector<bytes> files;
    // Three files are made: mode 1 with 16 bits, mode 5 with 32 bits and alpha, and mode 0 with 12
    // bits, whose frames are stored unpacked.
    for (int mode : {1, 5, 0}) {
        kq_tanimatedsprite *s = keep(kq_animatedsprite_new());
        const int bits = mode == 5 ? 32 : mode == 0 ? 12 : 16;
        for (int i = 0; i < 3; i++)
            kq_animatedsprite_insertbitmap(s, make(16, 8, bits, i, mode == 5 ? 2 : 0), mode, 2);
        kq_animatedsprite_save(s, "t.spr");
        files.push_back(readall("t.spr"));
    }
    for (const bytes &f : files) {
        // Runs up to and including the full length. In that last round neither copy is changed, so
        // the whole file is loaded once as well.
        for (size_t n = 0; n <= f.size(); n++) {
            bytes cut = f.substr(0, n);
            bytes flip = f;
            // The bit moves with the position, bit 0 at byte 0 and bit 7 at byte 7, then again
            // from 0.
            if (n < f.size())
                flip[n] = static_cast<char>(flip[n] ^ (1 << (n % 8)));
            for (const bytes *x : {&cut, &flip}) {
                writeall("m.spr", *x);
                kq_tanimatedsprite *s = kq_animatedsprite_load("m.spr");
                // Counts from 1 to the number of frames. The last index wraps to 0, so every frame
                // is set once and frame 0 comes last. A refused file gives null, which counts 0
                // frames and skips the loop.
                for (int i = 1; i <= kq_animatedsprite_getnbbitmap(s); i++) {
                    kq_animatedsprite_setcurrentindex(s, i);
                    // The result does not matter. The call is there to read the pixels of the
                    // decoded frame, so that a bad size or pointer would show.
                    kq_bitmap_isalphapresent(kq_animatedsprite_getcurrentbitmap(s));
                }
                kq_animatedsprite_free(s);
            }
        }
    }
}

TEST_F(AnimatedSprite, AFailedSaveKeepsTheOldFile)
{
    kq_tanimatedsprite *a = keep(kq_animatedsprite_new());
    kq_animatedsprite_insertbitmap(a, make(8, 8, 16, 1), 0, 0);
    kq_tanimatedsprite *b = keep(kq_animatedsprite_new());
    // Three unpacked frames of 64 by 64 pixels take thousands of bytes, so the limit of 100 below
    // is sure to stop the save partway.
    for (int i = 0; i < 3; i++)
        kq_animatedsprite_insertbitmap(b, make(64, 64, 12, i), 0, 0);
    ASSERT_EQ(kq_animatedsprite_save(a, "s.spr"), 0);
    bytes before = readall("s.spr");
    kq_driver_setwritelimit(100);
    EXPECT_EQ(kq_animatedsprite_save(b, "s.spr"), -1);
    // Lifts the limit before anything else is written. It is a setting of the driver and not of
    // the sprite, so it would stop later saves too.
    kq_driver_setwritelimit(-1);
    EXPECT_EQ(readall("s.spr"), before);
    // The same sprite saves once the limit is gone, so the failed attempt left neither the sprite
    // nor the target file in a state that blocks a second one.
    EXPECT_EQ(kq_animatedsprite_save(b, "s.spr"), 0);
    kq_tanimatedsprite *back = keep(kq_animatedsprite_load("s.spr"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(kq_animatedsprite_getnbbitmap(back), 3);
}

} // namespace
