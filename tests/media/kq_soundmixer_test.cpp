/*
 * Checks the sound mixer from voice allocation through to the finished block of 32-bit sums. The
 * fixture starts a stereo mixer with a 1 MiB voice pool; a typical test then loads samples into a
 * voice, plays it, runs one update and compares the mix buffer with values worked out beforehand.
 * Positions, estimates and flags, which the mix does not show, are read back through the voice
 * state call. The mixer is shared state, so a voice must be freed before it is loaded again, and a
 * running mixer must be reset before another init.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstring>
#include <vector>

#include "kq_lowmem.h"
#include "kq_sound.h"
#include "kq_soundmixer.h"
#include "kq_sys.h"

namespace {

constexpr int rate = 22050;
constexpr int blockbytes = 2048;
// A frame is two 32-bit sums, left then right, so 2048 bytes hold 256 frames and mix has 512
// entries.
constexpr int frames = blockbytes / 8;

class SoundmixerTest : public kq_heaptest {
protected:
    // Points into the mixer's own buffer, so after a reset it has to be taken again from the next
    // init.
    int32_t *mix = nullptr;
    void SetUp() override
    {
        kq_heaptest::SetUp();
        kq_soundmixer_install();
        // Must stand between the two calls around it: install puts the size back to 8 MiB, and
        // init takes the pool at the size set by then.
        kq_soundmixer_setvoicebuffersize(1 << 20);
        mix = kq_soundmixer_init(2, blockbytes, rate);
        ASSERT_NE(mix, nullptr);
    }
    void TearDown() override
    {
        // The mixer's buffers are heap blocks, so they go back before the base class ends the
        // heap. The timer is global and would otherwise stay forced for later tests.
        kq_soundmixer_reset();
        kq_sys_forcetimer(0);
        kq_heaptest::TearDown();
    }
    // A voice holding the given 16-bit values.
    void load(int voice, int stereo, const std::vector<int16_t> &samples)
    {
        int size = static_cast<int>(samples.size() * 2);
        void *b = kq_soundmixer_allocvoice(voice, stereo, size);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_NE(b, nullptr);
        std::memcpy(b, samples.data(), static_cast<size_t>(size));
    }
    int flags(int voice)
    {
        // Starts at -1 so that a call which wrote nothing could not pass for a free voice, whose
        // flags are 0.
        int f = -1;
        kq_soundmixer_getvoicestate(voice, nullptr, nullptr, nullptr, nullptr, nullptr, &f);
        return f;
    }
    int position(int voice)
    {
        int p = -1;
        kq_soundmixer_getvoicestate(voice, &p, nullptr, nullptr, nullptr, nullptr, nullptr);
        return p;
    }
};

// Frame i holds i on the first channel and -i on any other, so a mixed value tells which source
// frame it came from.
std::vector<int16_t> ramp(int n, int channels = 1)
{
    std::vector<int16_t> s;
    for (int i = 0; i < n; i++)
        for (int c = 0; c < channels; c++)
            s.push_back(static_cast<int16_t>(c == 0 ? i : -i));
    return s;
}

TEST_F(SoundmixerTest, InitRefusesBadArgumentsAndASecondInit)
{
    // SetUp has already started the mixer, so even good arguments are refused here.
    EXPECT_EQ(kq_soundmixer_init(2, blockbytes, rate), nullptr);
    kq_soundmixer_reset();
    struct {
        // In turn: an odd size, a size that is not a multiple of four, too many channels, no
        // channel and an empty block.
        int channels, size;
    } const bad[] = {{2, 1023}, {2, 1026}, {3, 1024}, {0, 1024}, {2, 0}};
    for (const auto &b : bad)
        EXPECT_EQ(kq_soundmixer_init(b.channels, b.size, rate), nullptr) << b.channels << " " << b.size;
    EXPECT_EQ(kq_soundmixer_findfreevoice(), -1);
    EXPECT_NE(kq_soundmixer_init(1, 1024, rate), nullptr);
    // A pool size below the minimum is raised to 65536 instead of being refused.
    kq_soundmixer_setvoicebuffersize(1000);
    EXPECT_EQ(kq_soundmixer_getvoicebuffersize(), 65536);
}

// Sizes a script may set that no heap block holds: the init is refused and
// the mixer stays off, so nothing mixes into a null buffer or a null pool.
TEST_F(SoundmixerTest, AnInitWhoseBuffersTheHeapCannotGiveIsRefused)
{
    kq_soundmixer_reset();
    // The block alone is too large, then the pool alone, then both. The first two make one
    // allocation fail while the other could succeed, so whatever was obtained has to be given
    // back.
    struct {
        int poolsize, blocksize;
    } const cases[] = {{1 << 20, 0x7ffffffc}, {0x7fffffff, blockbytes}, {0x7fffffff, 0x7ffffffc}};
    // Counted after the reset, so the fixture's own buffers are not part of the figure.
    int before = kq_lowmem_getnbusedblock();
    for (const auto &c : cases) {
        kq_soundmixer_setvoicebuffersize(c.poolsize);
        EXPECT_EQ(kq_soundmixer_init(2, c.blocksize, rate), nullptr) << c.poolsize << " " << c.blocksize;
        EXPECT_EQ(ptr_tsoundmixer.initialised, 0);
        EXPECT_EQ(kq_soundmixer_allocvoice(0, 0, 64), nullptr);
        EXPECT_EQ(kq_soundmixer_findfreevoice(), -1);
        kq_soundmixer_update();
        EXPECT_EQ(kq_soundmixer_getmixbuffer(nullptr), nullptr);
        EXPECT_EQ(kq_lowmem_getnbusedblock(), before) << "nothing kept of a refused init";
    }
    kq_soundmixer_setvoicebuffersize(1 << 20);
    mix = kq_soundmixer_init(2, blockbytes, rate);
    ASSERT_NE(mix, nullptr);
    int nbframe = 0;
    EXPECT_EQ(kq_soundmixer_getmixbuffer(&nbframe), mix);
    EXPECT_EQ(nbframe, frames);
}

TEST_F(SoundmixerTest, AllocvoiceRefusesBadArgumentsAndTakenVoices)
{
    ASSERT_NE(kq_soundmixer_allocvoice(0, 0, 8), nullptr);
    // Sizes 3 and 5 are no whole number of 16-bit samples, 2 is too short, and stereo must be 0 or
    // 1. Voice 0 is taken, while -1 and 16 lie just outside the sixteen voices.
    struct {
        int voice, stereo, size;
    } const bad[] = {{1, 0, 3}, {1, 0, 5}, {1, 2, 8}, {0, 0, 8}, {-1, 0, 8}, {16, 0, 8}, {1, 0, 2}};
    for (const auto &b : bad)
        EXPECT_EQ(kq_soundmixer_allocvoice(b.voice, b.stereo, b.size), nullptr)
            << b.voice << " " << b.stereo << " " << b.size;
    EXPECT_EQ(kq_soundmixer_findfreevoice(), 1);
    EXPECT_EQ(flags(1), 0);
}

TEST_F(SoundmixerTest, GainsScaleByVolumeAndPanningWithUnityAddedAsItIs)
{
    // A gain g gives sample * g >> 8, except that full volume in the centre adds the sample
    // unchanged. Panning lowers only the far side: volume 100 with pan 50 leaves 100 on the right,
    // 10000 * 100 >> 8 = 3906, and 80 on the left, 10000 * 80 >> 8 = 3125. The shift rounds down,
    // so -3906.25 becomes -3907.
    struct {
        int16_t sample;
        int vol, pan;
        int32_t left, right;
    } const cases[] = {
        {10000, 255, 0, 10000, 10000},  {10000, 255, 1, 9921, 9960},  {10000, 255, 255, 0, 9960},
        {10000, 255, -255, 9960, 0},    {10000, 128, 0, 5000, 5000},  {10000, 100, 50, 3125, 3906},
        {-10000, 100, 0, -3907, -3907}, {-10000, 255, 0, -10000, -10000}, {10000, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        // Four samples are far fewer than 256 frames, so the loop flag is what carries the value
        // to the last entry.
        load(0, 0, std::vector<int16_t>(4, c.sample));
        kq_soundmixer_playvoice(0, 0, rate, c.vol, c.pan, kq_soundmixervoice_flagloop);
        kq_soundmixer_update();
        EXPECT_EQ(mix[0], c.left) << c.sample << " " << c.vol << " " << c.pan;
        EXPECT_EQ(mix[1], c.right) << c.sample << " " << c.vol << " " << c.pan;
        EXPECT_EQ(mix[2 * frames - 1], c.right);
        kq_soundmixer_freevoice(0);
    }
}

TEST_F(SoundmixerTest, ResamplingTakesTheNearestLowerFrameWithAFractionOfEightBits)
{
    // The step is freq * 256 / rate, cut to a whole number: 7350 Hz gives 85, not 85.33, so output
    // frame 4 reads source frame 340 / 256 = 1. A frequency of 0 repeats frame 0 and the position
    // stays put.
    struct {
        int freq;
        int num, den; // output frame k reads source frame k * num / den
    } const cases[] = {{rate, 1, 1}, {rate / 2, 1, 2}, {0, 0, 1}, {rate * 2, 2, 1}, {rate / 3, 85, 256}};
    for (const auto &c : cases) {
        // Doubling the rate reads up to source frame 510, so 1000 frames keep the voice from
        // ending within the block.
        load(0, 0, ramp(1000));
        kq_soundmixer_playvoice(0, 0, c.freq, 255, 0, 0);
        kq_soundmixer_update();
        for (int k = 0; k < frames; k++)
            ASSERT_EQ(mix[2 * k], k * c.num / c.den) << "freq " << c.freq << " frame " << k;
        // Positions count bytes, two to a mono frame: at a third of the rate, 85 frames make 170.
        EXPECT_EQ(position(0), 2 * (frames * c.num / c.den)) << c.freq;
        kq_soundmixer_freevoice(0);
    }
}

TEST_F(SoundmixerTest, StereoVoicesFeedEachSideFromItsOwnSample)
{
    load(3, 1, ramp(300, 2));
    kq_soundmixer_playvoice(3, 0, rate, 255, 0, 0);
    kq_soundmixer_update();
    for (int k = 0; k < frames; k++) {
        ASSERT_EQ(mix[2 * k], k);
        ASSERT_EQ(mix[2 * k + 1], -k);
    }
    // A stereo frame takes four bytes, so 256 frames move the position to 1024.
    EXPECT_EQ(position(3), 4 * frames);
}

TEST_F(SoundmixerTest, AVoiceEndsInsideTheBlockOrWrapsWhenLooping)
{
    load(0, 0, ramp(100));
    load(1, 0, ramp(100));
    kq_soundmixer_playvoice(0, 0, rate, 255, 0, 0);
    kq_soundmixer_playvoice(1, 0, rate, 255, -255, kq_soundmixervoice_flagloop);
    kq_soundmixer_update();
    for (int k = 0; k < frames; k++) {
        // Voice 1 is panned hard left, so it is scaled by 255 / 256 and is absent on the right;
        // voice 0 adds its samples unchanged for its first 100 frames. At k = 50 the left is 49 +
        // 50 = 99, at k = 150 it is 49.
        ASSERT_EQ(mix[2 * k], ((k % 100) * 255 >> 8) + (k < 100 ? k : 0)) << k;
        ASSERT_EQ(mix[2 * k + 1], k < 100 ? k : 0) << k;
    }
    // Reaching the end sets the looped flag even without looping; the voice stops and rewinds but
    // stays allocated.
    EXPECT_EQ(flags(0), kq_soundmixervoice_flagenabled | kq_soundmixervoice_flaglooped);
    EXPECT_EQ(position(0), 0);
    EXPECT_EQ(flags(1), kq_soundmixervoice_flagenabled | kq_soundmixervoice_flagplaying |
                            kq_soundmixervoice_flagloop | kq_soundmixervoice_flaglooped);
    // 256 frames are two passes of 100 and 56 more, so the position is 112 bytes.
    EXPECT_EQ(position(1), 2 * (frames % 100));
    // The looped flag stays until the voice is changed.
    kq_soundmixer_changevoicestate(1, 0, 0, rate, 255, 0, kq_soundmixervoice_flagloop);
    EXPECT_EQ(flags(1), kq_soundmixervoice_flagenabled | kq_soundmixervoice_flagplaying |
                            kq_soundmixervoice_flagloop);
}

TEST_F(SoundmixerTest, SixteenFullScaleVoicesSaturate)
{
    for (int v = 0; v < kq_soundmixer_nbvoice; v++) {
        load(v, 1, {32767, -32768});
        kq_soundmixer_playvoice(v, 0, rate, 255, 0, kq_soundmixervoice_flagloop);
    }
    kq_soundmixer_update();
    // The sum would be 16 * 32767 = 524272; the entries are 32 bits wide but are limited to the
    // 16-bit range.
    EXPECT_EQ(mix[0], 32767);
    EXPECT_EQ(mix[1], -32768);
    EXPECT_EQ(mix[2 * frames - 2], 32767);
    EXPECT_EQ(mix[2 * frames - 1], -32768);
}

TEST_F(SoundmixerTest, PausedStoppedAndUnplayedVoicesAddNothing)
{
    // Voice 2 is loaded and never played, so the silent mix covers all three states at once.
    for (int v = 0; v < 3; v++)
        load(v, 0, std::vector<int16_t>(8, 1000));
    kq_soundmixer_playvoice(0, 0, rate, 255, 0, kq_soundmixervoice_flagloop);
    kq_soundmixer_playvoice(1, 0, rate, 255, 0, kq_soundmixervoice_flagloop);
    kq_soundmixer_pausevoice(0);
    kq_soundmixer_stopvoice(1);
    kq_soundmixer_update();
    EXPECT_EQ(mix[0], 0);
    // Pausing adds a flag and keeps the playing one, whereas stopping also drops the loop flag.
    EXPECT_EQ(flags(0), kq_soundmixervoice_flagenabled | kq_soundmixervoice_flagplaying |
                            kq_soundmixervoice_flagpaused | kq_soundmixervoice_flagloop);
    EXPECT_EQ(flags(1), kq_soundmixervoice_flagenabled);
    kq_soundmixer_resumevoice(0);
    kq_soundmixer_update();
    EXPECT_EQ(mix[0], 1000);
}

TEST_F(SoundmixerTest, PositionsAreClampedIntoTheSample)
{
    load(0, 0, ramp(50));
    kq_soundmixer_playvoice(0, 500, 7, 300, -400, 0x17);
    int pos, est, freq, vol, pan, flag;
    kq_soundmixer_getvoicestate(0, &pos, &est, &freq, &vol, &pan, &flag);
    // Fifty mono samples are 100 bytes, so the last valid position is 99.
    EXPECT_EQ(pos, 99);
    EXPECT_EQ(est, 99);
    EXPECT_EQ(vol, 255);
    EXPECT_EQ(pan, -255);
    EXPECT_EQ(flag, kq_soundmixervoice_flagenabled | kq_soundmixervoice_flagplaying);
    // Playing again changes nothing.
    kq_soundmixer_playvoice(0, 0, 9, 10, 10, kq_soundmixervoice_flagloop);
    EXPECT_EQ(position(0), 99);
    EXPECT_EQ(flags(0), kq_soundmixervoice_flagenabled | kq_soundmixervoice_flagplaying);
    // A position that had to be clamped also replaces the estimate: -3 with 40 gives 0 and 0. One
    // inside the sample leaves the estimate as given.
    struct {
        int pos, est, wantpos, wantest;
    } const changes[] = {{-3, 40, 0, 0}, {100, 40, 99, 99}, {30, 70, 30, 70}};
    for (const auto &c : changes) {
        kq_soundmixer_changevoicestate(0, c.pos, c.est, -5, 10, 10, 0);
        kq_soundmixer_getvoicestate(0, &pos, &est, &freq, &vol, &pan, &flag);
        EXPECT_EQ(pos, c.wantpos) << c.pos;
        EXPECT_EQ(est, c.wantest) << c.pos;
        EXPECT_EQ(freq, 0);
    }
}

TEST_F(SoundmixerTest, AFreeVoiceReportsSixZeros)
{
    int v[6] = {-1, -1, -1, -1, -1, -1};
    kq_soundmixer_getvoicestate(5, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    for (int x : v)
        EXPECT_EQ(x, 0);
}

TEST_F(SoundmixerTest, TheEstimateAdvancesByTheFrameTimeModuloTheSize)
{
    load(0, 1, std::vector<int16_t>(10000 * 2, 0));
    load(1, 0, std::vector<int16_t>(10000, 0));
    kq_soundmixer_playvoice(0, 0, rate, 255, 0, kq_soundmixervoice_flagloop);
    kq_soundmixer_playvoice(1, 0, 1000, 255, 0, kq_soundmixervoice_flagloop);
    // Each update adds the forced 100 ms anew: 22050 Hz gives 2205 frames of 4 bytes, 1000 Hz
    // gives 100 frames of 2 bytes.
    kq_sys_forcetimer(100);
    kq_soundmixer_updateestimation();
    int est0 = 0, est1 = 0;
    kq_soundmixer_getvoicestate(0, nullptr, &est0, nullptr, nullptr, nullptr, nullptr);
    kq_soundmixer_getvoicestate(1, nullptr, &est1, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(est0, 2205 * 4);
    EXPECT_EQ(est1, 100 * 2);
    kq_soundmixer_updateestimation();
    kq_soundmixer_updateestimation();
    kq_soundmixer_getvoicestate(0, nullptr, &est0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(est0, (3 * 2205 * 4) % 40000);
}

TEST_F(SoundmixerTest, SixteenVoicesFitThePoolAfterFragmentingItAndAFullPoolRefuses)
{
    for (int v = 0; v < kq_soundmixer_nbvoice; v++)
        ASSERT_NE(kq_soundmixer_allocvoice(v, 0, 100), nullptr) << v;
    for (int v = 0; v < kq_soundmixer_nbvoice; v += 2)
        kq_soundmixer_freevoice(v);
    // Each smaller piece leaves a hole behind it: more pieces than voices.
    for (int v = 0; v < kq_soundmixer_nbvoice; v += 2)
        ASSERT_NE(kq_soundmixer_allocvoice(v, 0, 40), nullptr) << v;
    kq_soundmixer_freevoice(15);
    // The other voices still hold pieces, so a request for the whole pool cannot fit, and the
    // refusal must leave voice 15 free.
    EXPECT_EQ(kq_soundmixer_allocvoice(15, 0, (1 << 20)), nullptr);
    EXPECT_EQ(flags(15), 0);
    // 1048576 - 1600 = 1046976 bytes, just what sixteen pieces of 100 bytes leave at the end of
    // the pool.
    EXPECT_NE(kq_soundmixer_allocvoice(15, 0, (1 << 20) - 16 * 100), nullptr);
}

TEST_F(SoundmixerTest, InstallClearsTheWholeSoundState)
{
    kq_sound_voicesetstatus(3, 5);
    ptr_tglobalsound.globalvolume = 256;
    std::strcpy(ptr_tglobalsound.editorfilename, "last.snd");
    kq_soundmixer_install();
    EXPECT_EQ(kq_sound_voicegetstatus(3), 0);
    EXPECT_EQ(ptr_tglobalsound.globalvolume, 0);
    EXPECT_STREQ(ptr_tglobalsound.editorfilename, "");
    // The 1 MiB set by the fixture is gone too.
    EXPECT_EQ(kq_soundmixer_getvoicebuffersize(), 8 << 20);
}

} // namespace
