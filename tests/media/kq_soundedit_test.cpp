/*
 * Exercises the sample-editing calls of kq_sound on very short sounds. make() turns a list of
 * numbers into a sound, an edit runs on it, and frames() lists the result in the same channel
 * order, so expectations are plain numbers. Raw sounds and compressed ones both go through the
 * edits, and a compressed one is expected to be raw afterwards. The sounds belong to the tests,
 * which free them.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <vector>

#include "kq_sound.h"

namespace {

class SoundeditTest : public kq_scratchheaptest {};

using values = std::vector<int>;

// Mono from values, stereo from left, right pairs.
kq_tsound *make(const values &v, int stereo = 0, int freq = 22050)
{
    // The list counts channel values, so {1, 2, 3, 4} in stereo gives 2 frames. In mono both
    // channel arguments below read the same element, and their average is that value again.
    int n = static_cast<int>(v.size()) / (stereo + 1);
    kq_tsound *s = kq_sound_create("e", freq, stereo, n);
    for (int i = 0; i < n; i++)
        kq_sound_setsample(s, i, v[static_cast<size_t>(i * (stereo + 1))],
                           v[static_cast<size_t>(i * (stereo + 1) + stereo)]);
    return s;
}

values frames(kq_tsound *s)
{
    values v;
    for (int i = 0; i < kq_sound_getnbsample(s); i++) {
        int l, r;
        kq_sound_getsample(s, i, &l, &r);
        v.push_back(l);
        if (kq_sound_getstereo(s) != 0)
            v.push_back(r);
    }
    return v;
}

TEST_F(SoundeditTest, SingleFrames)
{
    kq_tsound *m = make({0, 0});
    kq_tsound *st = make({0, 0, 0, 0}, 1);
    // Values are clamped to 16 bits before mono averages the pair: (32767 - 3) / 2 is 16382, while
    // averaging first would give 19998. The average rounds down, so -7 and 0 are stored as -4.
    kq_sound_setsample(m, 0, 40000, -3);
    kq_sound_setsample(st, 0, 40000, -3);
    kq_sound_setsample(m, 1, -7, 0);
    EXPECT_EQ(frames(m), (values{16382, -4}));
    EXPECT_EQ(frames(st), (values{32767, -3, 0, 0}));
    // Frames 2 and -1 lie outside the two frames of st. The writes must change nothing, and the
    // read must replace the 9 in l and r with 0.
    kq_sound_setsample(st, 2, 5, 5);
    kq_sound_setsample(st, -1, 5, 5);
    int l = 9, r = 9;
    kq_sound_getsample(st, 2, &l, &r);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(frames(st), (values{32767, -3, 0, 0}));
    kq_sound_getsample(nullptr, 0, &l, &r);
    EXPECT_EQ(l, 0);
    kq_sound_free(m);
    kq_sound_free(st);
}

TEST_F(SoundeditTest, InsertDeleteAppend)
{
    // Positions and counts are in frames. An insert or append may stand at the length itself, but
    // one further is ignored, and a delete that runs past the end (5 frames from 5 out of 8)
    // removes nothing instead of being cut. Values up to 2048 on either side of zero count as
    // silence, 2049 does not, and a stereo frame stays when one channel is loud.
    struct {
        const char *what;
        values in;
        int stereo;
        void (*edit)(kq_tsound *);
        // Scaled values lose their fraction: 3 * 1.5 gives 4. Normalizing to 100000 acts like
        // 65535: with a peak of 1000 the factor is 65.535, so -400 becomes -26214, while 501
        // leaves the range and is clamped to 32767.
        values want;
    } const cases[] = {
        {"append 2 at the end", {1, 2, 3}, 0, [](kq_tsound *s) { kq_sound_insertsample(s, 2, 3); }, {1, 2, 3, 0, 0}},
        {"insert past the end", {1, 2, 3}, 0, [](kq_tsound *s) { kq_sound_insertsample(s, 2, 4); }, {1, 2, 3}},
        {"insert none", {1, 2, 3}, 0, [](kq_tsound *s) { kq_sound_insertsample(s, 0, 1); }, {1, 2, 3}},
        {"insert stereo", {1, 2, 3, 4}, 1, [](kq_tsound *s) { kq_sound_insertsample(s, 1, 1); }, {1, 2, 0, 0, 3, 4}},
        {"delete past the end", {1, 2, 3, 4, 5, 6, 7, 8}, 0, [](kq_tsound *s) { kq_sound_deletesample(s, 5, 5); },
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"delete middle", {1, 2, 3, 4, 5}, 0, [](kq_tsound *s) { kq_sound_deletesample(s, 2, 1); }, {1, 4, 5}},
        {"delete all", {1, 2, 3}, 0, [](kq_tsound *s) { kq_sound_deletesample(s, 3, 0); }, {}},
        {"append itself", {1, 2, 3}, 0, [](kq_tsound *s) { kq_sound_appendsound(s, s, 1); }, {1, 1, 2, 3, 2, 3}},
        {"append past the end", {1, 2}, 0, [](kq_tsound *s) { kq_sound_appendsound(s, s, 3); }, {1, 2}},
        {"append null", {1, 2}, 0, [](kq_tsound *s) { kq_sound_appendsound(s, nullptr, 0); }, {1, 2}},
        {"remove silence around one frame", {0, 2048, -2048, 2049, 100, -5, 0}, 0, kq_sound_removesilence, {2049}},
        {"remove silence keeps the middle", {0, 3000, 0, -3000, 0}, 0, kq_sound_removesilence, {3000, 0, -3000}},
        {"remove silence all silent", {2048, -2048, 0}, 0, kq_sound_removesilence, {}},
        {"remove silence stereo", {0, 0, 0, 3000, 0, 0}, 1, kq_sound_removesilence, {0, 3000}},
        {"convert to mono", {100, 201, -50, -51}, 1, [](kq_tsound *s) { kq_sound_convert(s, 22050, 0); }, {150, -51}},
        {"convert to stereo", {7, -9}, 0, [](kq_tsound *s) { kq_sound_convert(s, 22050, 1); }, {7, 7, -9, -9}},
        {"convert up", {7, -9, 4}, 0, [](kq_tsound *s) { kq_sound_convert(s, 44100, 0); }, {7, 7, -9, -9, 4, 4}},
        {"clear", {7, -9, 4}, 0, kq_sound_clear, {0, 0, 0}},
        {"volume", {1000, -1000, 3}, 0, [](kq_tsound *s) { kq_sound_changevolume(s, 1.5f); }, {1500, -1500, 4}},
        {"volume saturates", {30000, -30000}, 0, [](kq_tsound *s) { kq_sound_changevolume(s, 2.0f); },
         {32767, -32768}},
        {"normalize silence", {0, 0}, 0, [](kq_tsound *s) { kq_sound_normalize(s, 1000); }, {0, 0}},
        {"normalize", {1000, -400, 500, 501, -1000, 0}, 0, [](kq_tsound *s) { kq_sound_normalize(s, 100000); },
         {32767, -26214, 32767, 32767, -32768, 0}},
        {"normalize down", {1000, -400, 3}, 0, [](kq_tsound *s) { kq_sound_normalize(s, 100); }, {100, -40, 0}},
        {"smooth an impulse", {0, 0, 0, 0, 0, 1600, 0, 0, 0, 0, 0, 0, 0, 0}, 0, kq_sound_smooth,
         {0, 0, 0, 100, 318, 865, 182, 88, 27, 10, 3, 1, 0, 0}},
        {"smooth more an impulse", {0, 0, 0, 0, 0, 1600, 0, 0}, 0, kq_sound_smoothmore,
         {0, 100, 112, 226, 248, 472, 111, 102}},
        {"sine quarter rate", {10, 10, 10, 10, 10}, 0,
         [](kq_tsound *s) {
             // The rate decides the phase step, so it is set first. 2048 Hz at 8192 Hz is a
             // quarter turn per frame, counted back from the last frame, and the tone is added to
             // the 10 already there.
             kq_sound_setfreq(s, 8192);
             kq_sound_generatesinus(s, 2048, 1000);
         },
         {10, -990, 10, 1010, 10}},
    };
    for (const auto &c : cases) {
        kq_tsound *s = make(c.in, c.stereo);
        c.edit(s);
        EXPECT_EQ(frames(s), c.want) << c.what;
        EXPECT_EQ(kq_sound_getcrunchsize(s), kq_sound_getsize(s)) << c.what;
        // A sound edited down to no frames has a null buffer, and only such a sound may have one.
        EXPECT_EQ(kq_sound_getbuffer(s) == nullptr, c.want.empty()) << c.what;
        kq_sound_free(s);
    }
}

TEST_F(SoundeditTest, AppendingStereoIntoMonoKeepsTheBytes)
{
    kq_tsound *m = make({5});
    kq_tsound *st = make({1, 2, 3, 4}, 1);
    kq_sound_appendsound(m, st, 1);
    EXPECT_EQ(frames(m), (values{5, 1, 2, 3, 4}));
    // A compressed source is inserted as its decoded samples and stays raw.
    kq_sound_crunch(st, 2);
    kq_sound_appendsound(m, st, 0);
    EXPECT_EQ(kq_sound_getcrunch(st), 0);
    // The expected values are taken from st after the append, so the check holds even if the
    // coding changed them.
    values decoded = frames(st);
    EXPECT_EQ(frames(m), (values{decoded[0], decoded[1], decoded[2], decoded[3], 5, 1, 2, 3, 4}));
    kq_sound_free(m);
    kq_sound_free(st);
}

TEST_F(SoundeditTest, CopyAndMixAdaptChannels)
{
    kq_tsound *st = make({100, 200, 300, 400, 500, 600}, 1);
    kq_tsound *m = make({1, 2});
    // Only the overlap is copied. At 2 just the first frame of m fits, and its mono value fills
    // both channels; at -1 that frame falls before the start, so the 2 lands on frame 0.
    kq_sound_copysound(st, 2, m);
    EXPECT_EQ(frames(st), (values{100, 200, 300, 400, 1, 1}));
    kq_sound_copysound(st, -1, m);
    EXPECT_EQ(frames(st), (values{2, 2, 300, 400, 1, 1}));
    kq_tsound *loud = make({32000, -32000, 32000}, 0);
    kq_sound_mixsound(st, loud);
    EXPECT_EQ(frames(st), (values{32002, 32002, -31700, -31600, 32001, 32001}));
    kq_sound_mixsound(m, loud);
    EXPECT_EQ(frames(m), (values{32001, -31998}));
    kq_sound_mixsound(m, loud);
    EXPECT_EQ(frames(m), (values{32767, -32768}));
    kq_sound_free(st);
    kq_sound_free(m);
    kq_sound_free(loud);
}

// Full-scale samples under a square of volume 65535 or more end at the
// other extreme, on both sides alike: -32768 + 65535 is 32767. Two frames at
// 4 Hz with a tone of 3 Hz: the last frame (phase 0) gets the volume
// subtracted, the first (phase 3/4 of a turn, a negative sine) added.
TEST_F(SoundeditTest, SquareToneClampsSymmetricallyAtFullScale)
{
    const values low = {-32768, -32768, 32767, 32767};
    const values high = {32767, 32767, -32768, -32768};
    // 65534 just misses the other extreme: -32768 + 65534 is 32766. The volumes at both ends of
    // int need care with overflow, as the lowest one has no positive counterpart.
    struct {
        int volume;
        values from, want;
    } const cases[] = {
        {65535, low, high},
        {65536, low, high},
        {100000, low, high},
        {0x7fffffff, low, high},
        {65535, {0, 0, 0, 0}, high},
        {65534, low, {32766, 32766, -32767, -32767}},
        {-65535, high, low},
        {-65536, high, low},
        {static_cast<int>(0x80000000u), high, low},
    };
    for (const auto &c : cases) {
        kq_tsound *s = make(c.from, 1, 4);
        kq_sound_generatesquare(s, 3, c.volume);
        EXPECT_EQ(frames(s), c.want) << c.volume;
        kq_sound_free(s);
    }
}

TEST_F(SoundeditTest, SquareToneAndRateConversion)
{
    kq_tsound *s = kq_sound_create("sq", 44100, 0, 1000);
    kq_sound_generatesquare(s, 441, 1000);
    values v = frames(s);
    EXPECT_EQ(v[999], -1000);
    // Walks back from the last frame, where the phase is 0. A period is 44100 / 441 = 100 frames:
    // offsets 1 to 49 get -1000 and 51 to 99 get 1000. Offsets 0 and 50 sit on a zero crossing,
    // where rounding decides the sign, so they are skipped.
    for (int j = 1; j < 300; j++) {
        if (j % 100 == 0 || j % 100 == 50)
            continue;
        int want = j % 100 < 50 ? -1000 : 1000;
        ASSERT_EQ(v[static_cast<size_t>(999 - j)], want) << j;
    }
    kq_sound_free(s);

    values ramp;
    for (int i = 0; i < 400; i++)
        ramp.push_back((i * 977) % 20001 - 10000);
    // smooths is the number of kq_sound_smooth passes the result must match: two at half the rate,
    // one at 16000, none going up. frames is 400 * freq / 22050 without its fraction, so 290.2
    // gives 290.
    struct {
        int freq, smooths, frames;
        double step;
    } const cases[] = {{11025, 2, 200, 2.0}, {16000, 1, 290, 22050.0 / 16000}, {44100, 0, 800, 0.5}};
    for (const auto &c : cases) {
        kq_tsound *src = make(ramp, 0, 22050);
        kq_tsound *want = make(ramp, 0, 22050);
        for (int k = 0; k < c.smooths; k++)
            kq_sound_smooth(want);
        values w = frames(want);
        kq_sound_convert(src, c.freq, 0);
        EXPECT_EQ(kq_sound_getfreq(src), c.freq);
        values got = frames(src);
        ASSERT_EQ(got.size(), static_cast<size_t>(c.frames)) << c.freq;
        // The position is summed in float because i * step could round differently and pick a
        // neighbouring frame. Its fraction is dropped: at 44100, frames 6 and 7 both read source
        // frame 3.
        float position = 0.0f;
        float step = 22050.0f / static_cast<float>(c.freq);
        for (int i = 0; i < c.frames; i++, position += step)
            ASSERT_EQ(got[static_cast<size_t>(i)], w[static_cast<size_t>(position)]) << c.freq << " " << i;
        EXPECT_STREQ(kq_sound_getname(src), "e");
        kq_sound_free(src);
        kq_sound_free(want);
    }
}

TEST_F(SoundeditTest, EditingACompressedSoundLeavesItRaw)
{
    kq_tsound *s = make({1000, 2000, 3000, 4000});
    kq_sound_crunch(s, 4);
    kq_sound_insertsample(s, 1, 0);
    EXPECT_EQ(kq_sound_getcrunch(s), 0);
    EXPECT_EQ(kq_sound_getnbsample(s), 5);
    kq_sound_free(s);
}

} // namespace
