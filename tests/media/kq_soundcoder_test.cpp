/*
 * Checks the five lossy sample coders and their decoders, first as bare functions and then behind
 * kq_sound_crunch. The helpers code and decode run one method over a buffer, and model works out
 * the predictors from the plain rules, so decoded output can be compared sample by sample with
 * them. Later tests take whole sounds through raw and packed forms, and feed in long runs of one
 * code and shortened streams. In methods 4 and 5 the right channel's codes follow the left's and
 * can overwrite the last left ones, which the comparisons allow for.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kq_crunch.h"
#include "kq_mem.h"
#include "kq_sound.h"

namespace {

using samples = std::vector<int16_t>;
using bytes = std::vector<uint8_t>;

class SoundcoderTest : public kq_scratchheaptest {};

using coder = void (*)(const uint8_t *, uint8_t *, int, int *);
using decoder = void (*)(uint8_t **, uint8_t **, int, int);
// Methods 1 to 5 index both tables directly. Slot 0 is null and must not be called.
const coder coders[] = {nullptr, kq_sound_crunch1, kq_sound_crunch2, kq_sound_crunch3, kq_sound_crunch4,
                        kq_sound_crunch5};
const decoder decoders[] = {nullptr, kq_sound_decrunch1, kq_sound_decrunch2, kq_sound_decrunch3,
                            kq_sound_decrunch4, kq_sound_decrunch5};

bytes code(int method, const samples &in, int stereo)
{
    // The 0xEE fill makes a half byte that the coder fails to write differ from the zero padding
    // the tests expect.
    bytes out(in.size() * 2 + 16, 0xEE);
    // Goes in as the byte count of the samples and comes back as the byte count of the codes.
    int length = static_cast<int>(in.size() * 2);
    coders[method](reinterpret_cast<const uint8_t *>(in.data()), out.data(), stereo, &length);
    out.resize(static_cast<size_t>(length));
    return out;
}

// The codes come by value because the decoder takes writable pointers. It moves both pointers on,
// and the two checks demand that it reads the codes to their exact end and writes two bytes per
// value. The count nbvalue covers both channels.
samples decode(int method, bytes codes, int stereo, int nbvalue)
{
    samples out(static_cast<size_t>(nbvalue));
    uint8_t *c = codes.data();
    auto *s = reinterpret_cast<uint8_t *>(out.data());
    decoders[method](&c, &s, stereo, nbvalue * 2);
    EXPECT_EQ(c - codes.data(), static_cast<ptrdiff_t>(codes.size()));
    EXPECT_EQ(s - reinterpret_cast<uint8_t *>(out.data()), nbvalue * 2);
    return out;
}

std::string hex(const bytes &b)
{
    std::string s;
    for (uint8_t v : b) {
        char t[4];
        std::snprintf(t, sizeof t, "%02X ", v);
        s += t;
    }
    return s;
}

TEST_F(SoundcoderTest, StepTableAgainstTheDoubleRule)
{
    for (int i = 0; i < 256; i++) {
        // Entry 128 is the zero step. The upper half divides by 127 and the lower by 128, so that
        // both ends, 255 and 0, reach 32765 in size. Rounding comes before the sign: entry 129 is
        // 179.3, so 179, and entry 127 is 177.9, so -177.
        double v = i >= 128 ? std::floor(32765 * (std::pow(2.0, (i - 128) / 127.0) - 1))
                            : -std::floor(32765 * (std::pow(2.0, (128 - i) / 128.0) - 1));
        ASSERT_EQ(kq_sound_crunch1table[i], static_cast<int>(v)) << i;
    }
    const int pinned[][2] = {{129, 179}, {130, 359}, {131, 540}, {255, 32765}, {127, -177},
                             {126, -356}, {125, -536}, {0, -32765}, {128, 0}, {160, 6252}, {96, -6199}};
    for (const auto &p : pinned)
        EXPECT_EQ(kq_sound_crunch1table[p[0]], p[1]) << p[0];
    EXPECT_EQ(kq_sound_crunch2stepsizetable[9], 17);
    EXPECT_EQ(kq_sound_crunch2stepsizetable[88], 32767);
    for (int i = 1; i < kq_sound_nbimastep; i++)
        ASSERT_GT(kq_sound_crunch2stepsizetable[i], kq_sound_crunch2stepsizetable[i - 1]) << i;
}

TEST_F(SoundcoderTest, GoldenCodes)
{
    // The first case runs through steps 7, 16 and 34. For 1000, code 7 moves by 7 * 7 >> 2 = 12;
    // for -1000, code F gives 12 - 28 = -16; for 500, code 7 gives -16 + 59 = 43. Codes fill a
    // byte from its high half, and the unused half is 0.
    struct {
        int method, stereo;
        samples in;
        const char *codes;
        samples out; // empty: not checked
    } const cases[] = {
        {2, 0, {1000, -1000, 500}, "7F 70 ", {12, -16, 43}},
        {1, 0, {200, 269}, "81 81 ", {179, 358}},
        {1, 0, {269}, "81 ", {179}},
        {1, 0, {0, 0, 0}, "80 80 80 ", {0, 0, 0}},
        {2, 0, {0, 0, 0}, "00 00 ", {0, 0, 0}},
        {4, 0, {0, 0, 0}, "77 70 ", {0, 0, 0}},
        {3, 0, {0, 0, 0, 0, 0}, "00 00 ", {0, 0, 0, 0, 0}},
        {5, 0, {0, 0, 0}, "", {}},
        // Left codes 1 2, right codes 1 2 over the third left code, right code 3.
        {4, 1, {1000, -1000, 2000, 0, 0, 0}, "", {}},
        {5, 1, {100, 0, 200, 0, 300, 0, 400, 0, 500, 0, 600, 0}, "", {}},
        {3, 0, {100, 200, 300, 400, 500}, "", {}},
        {1, 1, {10, -10, 20, -20}, "", {}},
    };
    // Method 1 sends the nearest step, and a tie goes to the lower code: 269 is 90 away from both
    // 179 and 359, so it becomes 81. After 200 has left the predictor at 179, 269 takes 81 again,
    // because 358 is 89 off and staying put is 90 off.
    for (const auto &c : cases) {
        bytes b = code(c.method, c.in, c.stereo);
        if (c.codes[0] != 0) {
            EXPECT_EQ(hex(b), c.codes) << c.method;
        }
        if (!c.out.empty()) {
            EXPECT_EQ(decode(c.method, b, c.stereo, static_cast<int>(c.in.size())), c.out) << c.method;
        }
    }
    // The length is the number of values times the bits per code, rounded up to whole bytes: 10
    // values in method 5 take 20 bits, so 3 bytes.
    const struct {
        int method, stereo, nbvalue, length;
    } lengths[] = {{4, 1, 6, 3}, {5, 1, 12, 3}, {3, 0, 5, 2}, {1, 1, 4, 4}, {2, 1, 6, 3}, {3, 1, 6, 2},
                   {5, 0, 3, 1}, {5, 1, 2, 1}, {5, 1, 10, 3}, {4, 1, 2, 1}};
    for (const auto &l : lengths) {
        samples in(static_cast<size_t>(l.nbvalue), 1234);
        EXPECT_EQ(code(l.method, in, l.stereo).size(), static_cast<size_t>(l.length)) << l.method << " " << l.nbvalue;
        EXPECT_EQ(kq_sound_getcodedlength(l.method, l.nbvalue * 2, l.stereo), l.length);
    }
}

TEST_F(SoundcoderTest, SharedPositionsHoldTheRightCodes)
{
    // Three stereo frames in method 4: byte 1 holds right codes 1 and 2, and
    // the third left sample moves by right code 1.
    samples in = {1000, -3000, -1000, 2000, 2000, 500};
    bytes b = code(4, in, 1);
    ASSERT_EQ(b.size(), 3u);
    // The right channel starts at byte 3 / 2 = 1, where the third left code would lie, and its
    // codes equal those of the same samples coded as mono.
    bytes right = code(4, {-3000, 2000, 500}, 0);
    bytes left = code(4, {1000, -1000, 2000}, 0);
    EXPECT_EQ(b[0], left[0]);
    EXPECT_EQ(b[1], right[0]);
    EXPECT_EQ(b[2], right[1]);
    samples out = decode(4, b, 1, 6);
    // Rebuilds what the left decoder reads: its own first byte, then right code 1 in the place of
    // left code 3.
    samples leftwith = decode(4, {left[0], static_cast<uint8_t>(right[0] & 0xF0)}, 0, 3);
    EXPECT_EQ(out[4], leftwith[2]);
    EXPECT_EQ(out[0], leftwith[0]);
    // Six frames in method 5: right codes 1 to 4 over left codes 5 and 6.
    samples six;
    for (int i = 0; i < 6; i++)
        six.insert(six.end(), {static_cast<int16_t>(300 * i), static_cast<int16_t>(-500 * i)});
    bytes b5 = code(5, six, 1);
    ASSERT_EQ(b5.size(), 3u);
    bytes r5 = code(5, {0, -500, -1000, -1500, -2000, -2500}, 0);
    EXPECT_EQ(b5[1], r5[0]);
    EXPECT_EQ(b5[2], r5[1]);
    // Right codes 5 and 6 take the high four bits of the last byte; the rest is zero padding.
    EXPECT_EQ(b5[2] & 0x0F, 0);
}

// The coders' rules written out plainly: codes and predictors per channel.
struct reference {
    std::vector<int> codes, predictors;
};

reference model(int method, const std::vector<int> &x)
{
    const int32_t *t = kq_sound_crunch1table;
    reference r;
    // p is the predictor, index the step position of methods 2 and 3, and k the table position of
    // methods 4 and 5, which starts on the zero step.
    int p = 0, index = 0, k = 128;
    for (int v : x) {
        int step = kq_sound_crunch2stepsizetable[index];
        int c = 0;
        if (method == 1) {
            // Steps that would take the sum out of 16 bits are passed over, so no clamp is needed
            // later. The zero step at 128 always leaves a candidate, and the strict comparison
            // gives ties to the lower code.
            long best = -1;
            for (int j = 0; j < 256; j++)
                if (p + t[j] >= -32768 && p + t[j] <= 32767 && (best < 0 || std::labs(v - p - t[j]) < best)) {
                    best = std::labs(v - p - t[j]);
                    c = j;
                }
            p += t[c];
        } else if (method == 2 || method == 3) {
            int d = v - p, a = d < 0 ? -d : d;
            // The code is a magnitude with a sign bit above it, 8 or 2. Method 3 has one magnitude
            // bit, so it moves by a quarter step or not at all.
            int m = method == 2 ? std::min(4 * a / step, 7) : (4 * a >= step ? 1 : 0);
            c = d < 0 ? (method == 2 ? 8 : 2) + m : m;
            p = std::clamp(d < 0 ? p - ((step * m) >> 2) : p + ((step * m) >> 2), -32768, 32767);
            index = std::clamp(index + (method == 2 ? kq_sound_crunch2indextable[c] : kq_sound_crunch3indextable[c]),
                               0, 88);
        } else {
            const int32_t *moves = method == 4 ? kq_sound_crunch4table : kq_sound_crunch5table;
            int n = method == 4 ? 16 : 4, lo = method == 4 ? 0 : 96, hi = method == 4 ? 255 : 160;
            int best = -1;
            for (int g = 0; g < n; g++) {
                // Here a code moves k, and the step is read at the new place. Method 5 keeps k
                // within 96 to 160, so its steps run from -6199 to 6252.
                int kk = k + moves[g];
                if (kk < lo || kk > hi)
                    continue;
                long e = static_cast<long>(v) - p - t[kk];
                // The error is limited to 16 bits before its size is taken, so errors above 32767
                // tie and the earlier code is kept.
                long measure = e < -32768 ? 32768 : (e > 32767 ? 32767 : std::labs(e));
                if (best < 0 || measure < best) {
                    best = static_cast<int>(measure);
                    c = g;
                }
            }
            k += moves[c];
            p = std::clamp(p + t[k], -32768, 32767);
        }
        r.codes.push_back(c);
        r.predictors.push_back(p);
    }
    return r;
}

TEST_F(SoundcoderTest, DecodingFollowsTheCodersPredictors)
{
    const int bits[] = {0, 8, 4, 2, 4, 2};
    uint32_t seed = 12345;
    // The frame counts leave remainders 0 to 3 when divided by four, which covers each way the
    // last byte can be filled.
    for (int stereo : {0, 1})
        for (int frames : {44100, 44101, 44102, 44103})
            for (int signal : {0, 1}) {
                samples in(static_cast<size_t>(frames * (stereo + 1)));
                for (size_t i = 0; i < in.size(); i++) {
                    seed = seed * 1103515245u + 12345u;
                    in[i] = signal == 0 ? static_cast<int16_t>(seed >> 16)
                                        : static_cast<int16_t>(20000 * std::sin(i * 0.031 + (i & 1)));
                }
                for (int method = 1; method <= 5; method++) {
                    bytes b = code(method, in, stereo);
                    samples out = decode(method, b, stereo, static_cast<int>(in.size()));
                    bool planar = method == 1 || method >= 4;
                    int perbyte = 8 / bits[method];
                    // Counts the left codes at the end that right codes overwrite: with 44103
                    // frames, 1 in method 4 and 3 in method 5. Those left samples are not
                    // compared; the right channel is compared to its end.
                    int shared = stereo != 0 && planar ? frames % perbyte : 0;
                    for (int c = 0; c <= stereo; c++) {
                        std::vector<int> x;
                        for (int i = 0; i < frames; i++)
                            x.push_back(in[static_cast<size_t>(i * (stereo + 1) + c)]);
                        reference r = model(method, x);
                        int upto = c == 0 ? frames - shared : frames;
                        for (int i = 0; i < upto; i++)
                            ASSERT_EQ(out[static_cast<size_t>(i * (stereo + 1) + c)], r.predictors[static_cast<size_t>(i)])
                                << method << " stereo " << stereo << " frames " << frames << " channel " << c
                                << " at " << i;
                    }
                }
            }
}

TEST_F(SoundcoderTest, CrunchSwitchesFormsThroughRawSamples)
{
    kq_tsound *s = kq_sound_create("c", 22050, 1, 1001);
    for (int i = 0; i < 1001; i++)
        kq_sound_setsample(s, i, 8000 * ((i / 20) % 3 - 1), -i * 7);
    // Copied while still raw, because the coders lose detail and s cannot serve as the source
    // after its first crunch.
    kq_tsound *reference = kq_sound_copy(s);
    // A method above the range is taken as 5, and -1 further down as 0.
    kq_sound_crunch(s, 9);
    EXPECT_EQ(kq_sound_getcrunch(s), 5);
    int packed = kq_sound_getcrunchsize(s);
    void *before = kq_sound_getbuffer(s);
    // Asking for the method already in use keeps the very same buffer, so nothing is coded twice.
    kq_sound_crunch(s, 5);
    EXPECT_EQ(kq_sound_getbuffer(s), before);
    kq_sound_crunch(s, -1);
    EXPECT_EQ(kq_sound_getcrunch(s), 0);
    EXPECT_EQ(kq_sound_getcrunchsize(s), 4004);
    EXPECT_GT(4004, packed);
    for (int method = 1; method <= 5; method++) {
        kq_tsound *t = kq_sound_copy(reference);
        kq_sound_crunch(t, method);
        EXPECT_EQ(kq_sound_getsize(t), 4004);
        EXPECT_EQ(kq_sound_getfreq(t), 22050);
        // The stored stream is the level-6 packing of the coder's bytes.
        samples raw(static_cast<int16_t *>(reference->buffer), static_cast<int16_t *>(reference->buffer) + 2002);
        bytes codes = code(method, raw, 1);
        bytes unpacked(codes.size());
        uint8_t *src = static_cast<uint8_t *>(kq_sound_getbuffer(t));
        uint8_t *dst = unpacked.data();
        // The end of the stream is passed as a bound, and the result 0 is required before the
        // bytes are compared.
        ASSERT_EQ(kq_crunch_unpackbounded(&src, src + kq_sound_getcrunchsize(t), &dst, static_cast<int>(codes.size()),
                                          kq_crunch_typemultiple),
                  0);
        EXPECT_EQ(unpacked, codes) << method;
        kq_sound_crunch(t, 0);
        EXPECT_EQ(kq_sound_getcrunchsize(t), 4004);
        EXPECT_EQ(kq_sound_getstereo(t), 1);
        samples back(static_cast<int16_t *>(t->buffer), static_cast<int16_t *>(t->buffer) + 2002);
        // Going back to raw yields the decoder's values, not the samples the sound began with.
        EXPECT_EQ(back, decode(method, codes, 1, 2002)) << method;
        kq_sound_free(t);
    }
    kq_sound_free(reference);
    kq_sound_free(s);
}

TEST_F(SoundcoderTest, DamagedStreamsStayOnTheTableAndMissingCodesAreSilence)
{
    // Every code pushing the index up: k stays at 255.
    bytes up(64, 0xFF);
    samples out = decode(4, up, 0, 128);
    // At 255 each code adds 32765, so the predictor must be held at 32767 instead of wrapping.
    EXPECT_EQ(out.back(), 32767);
    bytes down(64, 0x00);
    // Code 0 takes k down to its limit of 96, where repeated steps of -6199 drive the predictor to
    // -32768.
    EXPECT_EQ(decode(5, down, 0, 256).back(), -32768);
    kq_tsound *s = kq_sound_create("d", 8000, 0, 500);
    for (int i = 0; i < 500; i++)
        kq_sound_setsample(s, i, 3000, 3000);
    for (int method = 1; method <= 5; method++) {
        kq_tsound *t = kq_sound_copy(s);
        kq_sound_crunch(t, method);
        for (int cut : {1, 2, t->crunchsize / 2}) {
            kq_tsound *u = kq_sound_copy(t);
            // Shortens the stream through its recorded size, on a copy so that t can serve the
            // next cut. The sound must still come back at its full 1000 bytes, as zeros from the
            // first sample on and not as a partial decode.
            u->crunchsize = cut;
            kq_sound_crunch(u, 0);
            ASSERT_EQ(kq_sound_getsize(u), 1000);
            for (int i = 0; i < 500; i++) {
                int l, r;
                kq_sound_getsample(u, i, &l, &r);
                ASSERT_EQ(l, 0) << method << " " << cut << " " << i;
            }
            kq_sound_free(u);
        }
        kq_sound_free(t);
    }
    kq_sound_free(s);
}

} // namespace
