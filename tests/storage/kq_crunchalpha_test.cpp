/*
 * Checks the alpha frame coders, the levels that wrap another level's stream, and the level 7
 * picture coder, all on generated pictures. A format record carries what differs between ARGB1555
 * and ARGB4444, so one test body can run for both. The usual path is to build a current and a
 * reference picture, pack the first against the second, and then compare exact stream bytes or
 * decode against that same reference and compare pixels. The buffer length goes into a packer as
 * the raw size and comes back as the stream size, while the decoders move the caller's source and
 * destination cursors, which the tests check as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_crunch.h"
#include "kq_crunchpicture.h"
#include "kq_crunchpictures.h"
#include "kq_testfixtures.h"

namespace {

using namespace kq_crunchpictures;

// The alpha frame coders: level 10 (ARGB1555) and level 12 (ARGB4444).
struct kq_talphaformat {
    // Chooses the pack and unpack functions in the helpers, and is handed to kq_crunch_packvideo
    // as it stands.
    int level;
    int opaque; // the alpha field of an opaque pixel
    // The colour bits lie below this shift, so (1 << alphashift) - 1 masks them: 0x7FFF at level
    // 10, 0x0FFF at level 12.
    int alphashift;
    // An ARGB word of the format from 8-bit channels, truncated.
    uint16_t (*word)(int a, int r, int g, int b);
};

// Alpha keeps its top bit, so 128 and above is opaque and 127 is clear. For example (64, 64, 64,
// 64) gives 0x2000 | 0x0100 | 0x0008 = 0x2108, with bit 15 unset.
uint16_t word1555(int a, int r, int g, int b)
{
    return static_cast<uint16_t>((a & 0x80) << 8 | (r & 0xF8) << 7 | (g & 0xF8) << 2 | (b & 0xFF) >> 3);
}

// Each channel keeps its high nibble: 64 in all four gives 0x4444, and an alpha of 15 falls to 0.
uint16_t word4444(int a, int r, int g, int b)
{
    return static_cast<uint16_t>((a & 0xF0) << 8 | (r & 0xF0) << 4 | (g & 0xF0) | (b & 0xFF) >> 4);
}

const kq_talphaformat level10{10, 1, 15, word1555};
const kq_talphaformat level12{12, 15, 12, word4444};

// The stream together with the picture the encoder expects a decoder to show, which can differ
// from the source when q allows loss.
struct kq_tencoded {
    bytes stream;
    pixels reconstruction;
};

// Goes through the general video entry point, which takes the level as an argument and also
// returns the reconstruction; pack() calls the level's own function instead.
// TheDecoderShowsTheEncodersPicture holds the two to the same stream.
kq_tencoded encode(const kq_talphaformat &f, const pixels &current, const pixels &reference, int w, int h, int q)
{
    const int raw = 2 * w * h;
    // The 0xA5 fill makes a byte that is counted in the length but was not written show up as
    // something other than zero.
    bytes out(static_cast<size_t>(kq_crunch_getsize(raw)), 0xA5);
    pixels recon(current.size(), 0);
    // In and out: the raw byte count on entry, the stream length on return, to which the buffer is
    // then cut.
    int length = raw;
    kq_crunch_packvideo(current.data(), reference.data(), out.data(), w, h, &length, q, f.level, recon.data());
    out.resize(static_cast<size_t>(length));
    return {out, recon};
}

bytes pack(const kq_talphaformat &f, const pixels &current, const pixels &reference, int w, int h, int q)
{
    bytes out(static_cast<size_t>(kq_crunch_getsize(2 * w * h)), 0xA5);
    int length = 2 * w * h;
    (f.level == 10 ? kq_crunch_pack10 : kq_crunch_pack12)(current.data(), reference.data(), out.data(), w, h,
                                                          &length, q);
    out.resize(static_cast<size_t>(length));
    return out;
}

// The output begins as a copy of start, so a pixel the decoder does not write keeps its value from
// there. The reference has to be the one the stream was packed against.
pixels decode(const kq_talphaformat &f, const bytes &s, const pixels &start, const pixels &reference, int w, int h)
{
    pixels d = start;
    uint8_t *src = const_cast<uint8_t *>(s.data());
    uint16_t *dst = d.data();
    (f.level == 10 ? kq_crunch_unpack10 : kq_crunch_unpack12)(&src, reference.data(), &dst, w, h, 2 * w * h);
    // The source cursor must end exactly behind the stream. This is an EXPECT because gtest's
    // ASSERT macros need a function that returns void.
    EXPECT_EQ(static_cast<size_t>(src - s.data()), s.size());
    return d;
}

// An RGB565 picture in the format with an alpha pattern: for level 10 a
// disc of opaque pixels, for level 12 a ramp across with a clear band.
pixels withalpha(const kq_talphaformat &f, const pixels &p, int w, int h)
{
    pixels out(p.size());
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const uint16_t v = p[static_cast<size_t>(y * w + x)];
            // Widens 5, 6 and 5 bits to 8-bit channels with zero low bits; the format's word
            // function then truncates them again.
            const int r = (v >> 8) & 0xF8, g = (v >> 3) & 0xFC, b = (v << 3) & 0xF8;
            int a;
            if (f.level == 10) {
                const int dx = x - w / 2, dy = y - h / 2;
                // Pixels given alpha 0 keep their colour bits, which the test of transparent
                // colours relies on. At 64 by 48 the disc takes squared distances below 512, a
                // radius of about 22 pixels.
                a = dx * dx + dy * dy < (w * w) / 8 ? 255 : 0;
            } else {
                // At w = 64 the columns 0 to 9 are clear and column 10 starts at 10 * 255 / 63 =
                // 40, nibble 2. The width must be above 1, since the ramp divides by w - 1.
                a = x < w / 6 ? 0 : x * 255 / (w - 1);
            }
            out[static_cast<size_t>(y * w + x)] = f.word(a, r, g, b);
        }
    return out;
}

bool transparent(const kq_talphaformat &f, uint16_t v)
{
    return (v >> f.alphashift) == 0;
}

// Every scratch buffer and heap block the coders take is back afterwards.
class kq_crunchalpha : public kq_scratchbuffertest {};

// ---- transparency ----

TEST_F(kq_crunchalpha, TransparentBlocksAreTheZeroFlatColour)
{
    // Noise in the colour bits under a zero alpha must not reach the stream: even at q 0, and with
    // an unrelated noise reference, the block is code 0x00 and the word 0x0000.
    for (const kq_talphaformat *f : {&level10, &level12}) {
        pixels block = noise(8, 8, 3);
        for (uint16_t &v : block)
            v = static_cast<uint16_t>(v & ((1 << f->alphashift) - 1));
        for (int q : {0, 4, 8})
            EXPECT_EQ(pack(*f, block, noise(8, 8, 4), 8, 8, q), (bytes{0x00, 0x00, 0x00}))
                << f->level << " q " << q;
    }
}

TEST_F(kq_crunchalpha, ColourBitsOfTransparentPixelsChangeNothing)
{
    const int w = 64, h = 48;
    for (const kq_talphaformat *f : {&level10, &level12}) {
        const pixels base = withalpha(*f, scene(w, h, 5), w, h);
        const pixels reference = withalpha(*f, scene(w, h, 6), w, h);
        pixels other = base;
        const pixels colours = noise(w, h, 17);
        int changed = 0;
        for (size_t i = 0; i < other.size(); i++)
            if (transparent(*f, other[i])) {
                // The mask keeps the alpha field at zero, so the pixel stays transparent and its
                // colour alone changes.
                other[i] = static_cast<uint16_t>(colours[i] & ((1 << f->alphashift) - 1));
                changed += other[i] != base[i];
            }
        // Guards against an empty comparison: without enough pixels that really differ, equal
        // streams would prove nothing.
        ASSERT_GT(changed, 100);
        for (int q : {0, 4})
            EXPECT_EQ(pack(*f, other, reference, w, h, q), pack(*f, base, reference, w, h, q))
                << f->level << " q " << q;
    }
    // Alpha nibble 1 is not transparent: its colour is coded.
    const pixels zero(64, 0);
    EXPECT_NE(pack(level12, pixels(64, 0x1F00), zero, 8, 8, 4), pack(level12, pixels(64, 0x1000), zero, 8, 8, 4));
    // The alpha nibble and the red both arrive in the flat word, high byte first.
    EXPECT_EQ(pack(level12, pixels(64, 0x1F00), zero, 8, 8, 4), (bytes{0x00, 0x1F, 0x00}));
}

// ---- means and colour words ----

// One block with any flat colour accepted: the stream is its mean's word.
uint16_t flatword(const kq_talphaformat &f, const pixels &block)
{
    // The huge q makes the flat code acceptable whatever the block holds, so the result shows how
    // the mean is formed and not which code wins.
    bytes s = pack(f, block, pixels(64, 0), 8, 8, 1 << 20);
    EXPECT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0], 0x00);
    return static_cast<uint16_t>(s.at(1) << 8 | s.at(2));
}

TEST_F(kq_crunchalpha, FlatBlocksSendTheTruncatedMean)
{
    // Level 10: 32 of 64 pixels opaque is a mean alpha of 127, 33 of 131;
    // a five-bit 31 counts 248, so 63 of them and one 0 average 244.
    pixels half(64, 0);
    // An opaque bit counts 255, so 32 of them give 8160 / 64 = 127 and bit 15 stays clear. Colour
    // is 32 * 248 / 64 = 124, five-bit 15, hence 0x3DEF. One more opaque pixel lifts alpha to 131
    // and leaves the colour field at 15.
    std::fill(half.begin(), half.begin() + 32, 0xFFFF);
    EXPECT_EQ(flatword(level10, half), 0x3DEF);
    half[32] = 0xFFFF;
    EXPECT_EQ(flatword(level10, half), 0xBDEF);
    pixels white(64, 0xFFFF);
    // The changed pixel is opaque black, so alpha stays full while each colour averages 244, which
    // truncates to five-bit 30.
    white[0] = 0x8000;
    EXPECT_EQ(flatword(level10, white), 0xFBDE);
    // Level 12: mean alpha 15 is nibble 0, 16 nibble 1; nibble 9 counts
    // 159, so four tens among sixty nines average 160.
    pixels one(64, 0x1000);
    EXPECT_EQ(flatword(level12, one), 0x1000);
    // Sixty pixels of alpha 16 and four of 0 average 960 / 64 = 15, just under the step to nibble
    // 1. The four carry full colour bits, and the word must still be zero.
    std::fill(one.begin(), one.begin() + 4, 0x0FFF);
    EXPECT_EQ(flatword(level12, one), 0x0000);
    pixels nines(64, 0x9000);
    // The sum is 60 * 159 + 4 * 175 = 10240, and 10240 / 64 is exactly 160, nibble 10. Counting a
    // nibble 9 as 144 would lower the mean and miss it.
    std::fill(nines.begin(), nines.begin() + 4, 0xA000);
    EXPECT_EQ(flatword(level12, nines), 0xA000);
    // A colour nibble of 15 counts 240: 63 of them and a 0 average 236.
    pixels bright(64, 0xFFFF);
    bright[0] = 0xF000;
    EXPECT_EQ(flatword(level12, bright), 0xFEEE);
}

TEST_F(kq_crunchalpha, GradientCornersExpandTheirAlpha)
{
    // A grd4 block of alpha alone: 0 at the left, nibble 8 or 9 at the
    // right; pixel 6 of the top row is 7/8 of the way.
    for (auto [right, expected] : {std::pair{0x8000, 0x7000}, std::pair{0x9000, 0x8000}}) {
        // After the code byte come four corner words, high byte first, in the order left, right,
        // left, right, so alpha changes across the block and not down it.
        bytes s{0x80, 0x00, 0x00, static_cast<uint8_t>(right >> 8), 0x00, 0x00, 0x00,
                static_cast<uint8_t>(right >> 8), 0x00};
        const pixels zero(64, 0);
        pixels d = decode(level12, s, zero, zero, 8, 8);
        EXPECT_EQ(d[7], right);
        // Nibble 9 widens to 159, and 159 * 7 / 8 = 139 is nibble 8; plain 144 would give 126 and
        // nibble 7. This pair therefore tells the two expansions apart.
        EXPECT_EQ(d[6], expected) << std::hex << right;
    }
}

TEST_F(kq_crunchalpha, ABrightnessOffsetRaisesAlphaToo)
{
    // cpli88a, vector (0, 0), offset 64 over a reference of zeros.
    const bytes s{0xFA, 136, 64};
    const pixels zero(64, 0);
    EXPECT_EQ(decode(level12, s, zero, zero, 8, 8), pixels(64, 0x4444));
    // The same offset leaves level 10 transparent, because 64 does not reach the alpha bit, while
    // the colours do rise to five-bit 8.
    EXPECT_EQ(decode(level10, s, zero, zero, 8, 8), pixels(64, word1555(64, 64, 64, 64)));
}

TEST_F(kq_crunchalpha, GainsOfEqualAlphaSendAGainOfOne)
{
    // A reference whose every block has each channel 224 on 32 random
    // pixels, 0 elsewhere, and the current picture at half its colour with
    // the same alpha: the blocks become gain copies whose alpha gain is
    // 128, bit 15 at level 10 and nibble 8 at level 12.
    const int w = 32, h = 24;
    for (const kq_talphaformat *f : {&level10, &level12}) {
        // Seeded anew for each format, so both levels get the same pixel layout.
        std::mt19937 rng(9);
        pixels reference(static_cast<size_t>(w * h)), current(reference.size());
        const int a = f->level == 10 ? 255 : 128;
        for (int by = 0; by < h / 8; by++)
            for (int bx = 0; bx < w / 8; bx++) {
                int on[3][64];
                for (auto &channel : on) {
                    for (int i = 0; i < 64; i++)
                        channel[i] = i < 32 ? 224 : 0;
                    // Each channel is shuffled on its own, so the lit pixels of red, green and
                    // blue do not coincide and the block is neither flat nor a smooth gradient.
                    std::shuffle(channel, channel + 64, rng);
                }
                for (int i = 0; i < 64; i++) {
                    const size_t at = static_cast<size_t>((8 * by + i / 8) * w + 8 * bx + i % 8);
                    reference[at] = f->word(a, on[0][i], on[1][i], on[2][i]);
                    // Halving takes 224 to 112, which both formats hold exactly: 28 to 14 in five
                    // bits, 14 to 7 in four. Alpha is the same in both pictures.
                    current[at] = f->word(a, on[0][i] / 2, on[1][i] / 2, on[2][i] / 2);
                }
            }
        kq_tencoded e = encode(*f, current, reference, w, h, 60);
        EXPECT_EQ(decode(*f, e.stream, current, reference, w, h), e.reconstruction);
        int gains = 0;
        for (const kq_tblockcode &c : blockcodes(e.stream, (w / 8) * (h / 8))) {
            if (c.code < 0xFC)
                continue;
            // For codes from 0xFC up, the gain word follows the first data byte, high byte first.
            const uint16_t g = static_cast<uint16_t>(e.stream[c.data + 1] << 8 | e.stream[c.data + 2]);
            if (f->level == 10)
                EXPECT_NE(g & 0x8000, 0) << std::hex << g;
            else
                EXPECT_EQ(g >> 12, 8) << std::hex << g;
            gains++;
        }
        // Without this the loop could pass having met no gain copy at all.
        EXPECT_GT(gains, 0) << f->level;
    }
}

// ---- the decoder's view ----

TEST_F(kq_crunchalpha, TheDecoderShowsTheEncodersPicture)
{
    // Both formats run over each shared picture case at three q values. The decoded picture must
    // equal the encoder's reconstruction bit for bit, since a lossy result is fine but a differing
    // one would drift once used as a reference.
    for (const kq_talphaformat *f : {&level10, &level12})
        for (const kq_tpicturecase &c : picturecases()) {
            const pixels current = withalpha(*f, c.current, c.w, c.h);
            const pixels reference = withalpha(*f, c.reference, c.w, c.h);
            for (int q : {0, 4, 8}) {
                SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(f->level) + " q " +
                             std::to_string(q));
                kq_tencoded e = encode(*f, current, reference, c.w, c.h, q);
                ASSERT_EQ(decode(*f, e.stream, current, reference, c.w, c.h), e.reconstruction);
                EXPECT_EQ(pack(*f, current, reference, c.w, c.h, q), e.stream);
            }
        }
}

// ---- levels 9, 11 and 13 ----

using packer = void (*)(const uint16_t *, const uint16_t *, uint8_t *, int, int, int *, int);
using unpacker = void (*)(uint8_t **, const uint16_t *, uint16_t **, int, int, int);

// Pairs a wrapping level with the level just below it, whose stream it carries, so one test can
// compare the two directly.
struct kq_twrapped {
    int level;
    packer inner;
    packer wrapped;
    unpacker innerdecode;
    unpacker wrappeddecode;
};

const kq_twrapped wrappedlevels[] = {
    {9, kq_crunch_pack8, kq_crunch_pack9, kq_crunch_unpack8, kq_crunch_unpack9},
    {11, kq_crunch_pack10, kq_crunch_pack11, kq_crunch_unpack10, kq_crunch_unpack11},
    {13, kq_crunch_pack12, kq_crunch_pack13, kq_crunch_unpack12, kq_crunch_unpack13},
};

bytes packwith(packer p, const pixels &current, const pixels &reference, int w, int h, int q)
{
    bytes out(static_cast<size_t>(kq_crunch_getsize(2 * w * h)), 0xA5);
    int length = 2 * w * h;
    p(current.data(), reference.data(), out.data(), w, h, &length, q);
    out.resize(static_cast<size_t>(length));
    return out;
}

TEST_F(kq_crunchalpha, WrappedLevelsAreTheFrameStreamAtLevelSix)
{
    const int w = 64, h = 48;
    for (const kq_twrapped &l : wrappedlevels) {
        SCOPED_TRACE(l.level);
        // Level 9 gets level12 here too, but it skips withalpha and packs the RGB565 frames as
        // they are.
        const kq_talphaformat &f = l.level == 11 ? level10 : level12;
        pixels frames[3];
        for (int n = 0; n < 3; n++) {
            // Frame n is the same scene moved by n in both directions, so later frames have a
            // reference related to them.
            frames[n] = shifted(scene(w, h, 3), w, h, n, n);
            if (l.level != 9)
                frames[n] = withalpha(f, frames[n], w, h);
        }
        const pixels zero(static_cast<size_t>(w * h), 0);
        bytes all;
        std::vector<size_t> ends;
        for (int n = 0; n < 3; n++) {
            // The reference is the previous source frame, not its decoded form, so the decoding
            // below must use the source frames as well. The first frame is packed against zeros.
            const pixels &reference = n == 0 ? zero : frames[n - 1];
            const bytes inner = packwith(l.inner, frames[n], reference, w, h, 8);
            const bytes s = packwith(l.wrapped, frames[n], reference, w, h, 8);
            ASSERT_GT(s.size(), 5u);
            int32_t m;
            // The wrapped stream opens with the inner stream's size in four bytes. The memcpy
            // reads them in the machine's own order; the two byte checks after it pin the low byte
            // first.
            std::memcpy(&m, s.data(), 4);
            EXPECT_EQ(m, static_cast<int32_t>(inner.size()));
            EXPECT_EQ(s[0], inner.size() & 0xFF);
            EXPECT_EQ(s[1], inner.size() >> 8 & 0xFF);
            EXPECT_LE(s[4], 6) << "a level byte of level 6";
            // The same picture as the inner level's.
            pixels a(zero.size(), 0), b(zero.size(), 0);
            uint8_t *src = const_cast<uint8_t *>(inner.data());
            uint16_t *dst = a.data();
            l.innerdecode(&src, reference.data(), &dst, w, h, 2 * w * h);
            src = const_cast<uint8_t *>(s.data());
            dst = b.data();
            l.wrappeddecode(&src, reference.data(), &dst, w, h, 2 * w * h);
            EXPECT_EQ(src, s.data() + s.size());
            EXPECT_EQ(dst, b.data() + b.size());
            EXPECT_EQ(a, b);
            all.insert(all.end(), s.begin(), s.end());
            // Running totals: ends[n] is where frame n stops in the joined buffer.
            ends.push_back(all.size());
        }
        // Back to back: each frame decodes against the one before, the
        // cursor exactly behind each stream.
        uint8_t *src = all.data();
        pixels previous = zero;
        for (int n = 0; n < 3; n++) {
            pixels d(zero.size(), 0);
            uint16_t *dst = d.data();
            l.wrappeddecode(&src, previous.data(), &dst, w, h, 2 * w * h);
            EXPECT_EQ(static_cast<size_t>(src - all.data()), ends[static_cast<size_t>(n)]) << n;
            // Takes the source frame and not d, to match the reference that frame n + 1 was packed
            // against.
            previous = frames[n];
        }
        // Length 0 or below: nothing written, length kept.
        for (int length : {0, -5}) {
            bytes out(8, 0xA5);
            int n = length;
            l.wrapped(frames[0].data(), zero.data(), out.data(), w, h, &n, 8);
            EXPECT_EQ(n, length);
            EXPECT_EQ(out, bytes(8, 0xA5));
        }
    }
}


// ---- level 7 ----

bytes pack7(const pixels &p, int w, int h)
{
    bytes out(static_cast<size_t>(kq_crunch_getsize(2 * w * h)), 0xA5);
    int length = 2 * w * h;
    kq_crunch_pack7(p.data(), out.data(), w, h, &length);
    out.resize(static_cast<size_t>(length));
    return out;
}

// Gradient and a little noise.
pixels smooth565(int w, int h)
{
    std::mt19937 rng(77);
    pixels p(static_cast<size_t>(w * h));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // Noise from -4 to 4, one value shared by the three channels of a pixel. The cast
            // comes before the subtraction because the generator's type is unsigned and would wrap
            // below zero.
            const int n = static_cast<int>(rng() % 9) - 4;
            p[static_cast<size_t>(y * w + x)] = rgb(std::clamp(x * 4 + n, 0, 255), std::clamp(y * 4 + n, 0, 255),
                                                    std::clamp(128 + (x - y) * 2 + n, 0, 255));
        }
    return p;
}

TEST_F(kq_crunchalpha, LevelSevenIsTheStoredPictureOfTypeSeven)
{
    const int w = 64, h = 64;
    const pixels p = smooth565(w, h);
    const bytes s = pack7(p, w, h);
    kq_tbitmap *b = kq_bitmap_create("same", w, h, 16);
    std::memcpy(kq_bitmap_getpicture(b), p.data(), 2 * p.size());
    // The setting takes no bitmap, so it has to be made before the crunch call that is to use it.
    kq_bitmap_setcrunchtc(3);
    kq_bitmap_crunch(b, kq_bitmap_crunchkqtc);
    // Confirms the bitmap really was crunched before its picture bytes and size are compared with
    // the packed stream.
    ASSERT_EQ(b->crunch, kq_bitmap_crunchkqtc);
    EXPECT_EQ(s, bytes(b->picture, b->picture + b->size));
    kq_bitmap_free(b);
    // Round trip within the recorded mean error of its texture type.
    bytes in = s;
    // One extra byte behind the stream and one extra pixel behind the output: the cursors must
    // stop before them, and the pixel must keep its 0xA5A5.
    in.push_back(0x5A);
    pixels d(p.size() + 1, 0xA5A5);
    uint8_t *src = in.data();
    // This decoder counts its output in bytes, so the cursor moves by twice the pixel count.
    uint8_t *dst = reinterpret_cast<uint8_t *>(d.data());
    kq_crunch_unpack7(&src, &dst, w, h, static_cast<int>(s.size()));
    EXPECT_EQ(src, in.data() + s.size());
    EXPECT_EQ(dst, reinterpret_cast<uint8_t *>(d.data()) + 2 * p.size());
    EXPECT_EQ(d.back(), 0xA5A5);
    double e[3] = {0, 0, 0};
    for (size_t i = 0; i < p.size(); i++) {
        const int a[3] = {(p[i] >> 8) & 0xF8, (p[i] >> 3) & 0xFC, (p[i] << 3) & 0xF8};
        const int c[3] = {(d[i] >> 8) & 0xF8, (d[i] >> 3) & 0xFC, (d[i] << 3) & 0xF8};
        for (int k = 0; k < 3; k++)
            e[k] += std::abs(a[k] - c[k]);
    }
    for (double v : e)
        EXPECT_LE(v / static_cast<double>(p.size()), 7.5);
    // Length or packed size 0 or below: nothing happens.
    for (int n : {0, -2}) {
        int length = n;
        bytes out(4, 0xA5);
        kq_crunch_pack7(p.data(), out.data(), w, h, &length);
        EXPECT_EQ(length, n);
        EXPECT_EQ(out, bytes(4, 0xA5));
        src = in.data();
        dst = reinterpret_cast<uint8_t *>(d.data());
        kq_crunch_unpack7(&src, &dst, w, h, n);
        EXPECT_EQ(src, in.data());
        EXPECT_EQ(dst, reinterpret_cast<uint8_t *>(d.data()));
    }
}

TEST_F(kq_crunchalpha, DamagedLevelSevenGivesZerosAndStillAdvances)
{
    const int w = 32, h = 16;
    const pixels p = smooth565(w, h);
    const bytes s = pack7(p, w, h);
    // Makes sure that byte 4 and the five-byte prefix used below exist.
    ASSERT_GT(s.size(), 12u);
    bytes flipped = s;
    flipped[0] ^= 0xFF;
    bytes bigger = s;
    bigger[4] ^= 0x40;
    const bytes shortened(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(s.size() / 2));
    const bytes prefix(s.begin(), s.begin() + 5);
    for (const bytes &damaged : {flipped, bigger, shortened, prefix}) {
        // Exactly packedsize bytes on the heap: any read past them trips.
        std::vector<uint8_t> in(damaged);
        // The fill differs from the expected result, so the zeros must have been written by the
        // decoder.
        pixels d(p.size(), 0xA5A5);
        uint8_t *src = in.data();
        uint8_t *dst = reinterpret_cast<uint8_t *>(d.data());
        kq_crunch_unpack7(&src, &dst, w, h, static_cast<int>(in.size()));
        // Even a rejected stream is consumed for its full stated size and yields a full picture,
        // so a caller reading streams in a row keeps its place.
        EXPECT_EQ(src, in.data() + in.size());
        EXPECT_EQ(dst, reinterpret_cast<uint8_t *>(d.data()) + 2 * p.size());
        EXPECT_EQ(d, pixels(p.size(), 0)) << damaged.size();
    }
}

} // namespace
