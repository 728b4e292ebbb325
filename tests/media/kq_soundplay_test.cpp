/*
 * Plays generated samples and small wave files through the voice table, then reads the outcome
 * back from both the voice queries and the mixer's own slots. A play with a loop or lock flag
 * returns its voice number, while a fire-and-forget play returns -1 even when it sounds. The tests
 * therefore find such a voice by its expected index, relying on the lowest free slot being used
 * first. Later steps in a test often depend on which slots earlier ones left occupied.
 */
#include <gtest/gtest.h>

#include "kq_testsound.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_math.h"
#include "kq_sound.h"
#include "kq_soundmixer.h"
#include "kq_sys.h"

namespace {

class kq_soundplay : public kq_soundtest {};

TEST_F(kq_soundplay, SixteenLoopsFillTheTableAndAFireAndForgetVoiceIsTakenOver)
{
    kq_tsound *s = sample(100);
    for (int v = 0; v < 16; v++)
        ASSERT_EQ(kq_sound_playvoice2d(s, 255, 256, 0, kq_soundvoice_flagloop), v);
    // Looping voices are never taken over, so with all 16 slots looping the play fails.
    EXPECT_EQ(kq_sound_playvoice2d(s, 255, 256, 0, kq_soundvoice_flagloop), -1);
    kq_sound_stopall();
    for (int v = 0; v < 16; v++)
        ASSERT_EQ(kq_sound_getstate(v), kq_soundstate_stopped) << v;
    for (int v = 0; v < 15; v++)
        ASSERT_EQ(kq_sound_playvoice2d(s, 255, 256, 0, kq_soundvoice_flagloop), v);
    // Flags of 0 give -1 although the sound starts, so the size shows that it landed in slot 15:
    // 300 samples of 2 bytes make 600.
    EXPECT_EQ(kq_sound_playvoice2d(sample(300, 7), 255, 256, 0, 0), -1);
    EXPECT_EQ(kq_sound_voicegetsize(15), 600);
    // The table is full again, but slot 15 holds a fire-and-forget voice and may be reused; its
    // size drops to 100 * 2 = 200.
    EXPECT_EQ(kq_sound_playvoice2d(s, 255, 256, 0, kq_soundvoice_flaglockvoice), 15);
    EXPECT_EQ(kq_sound_voicegetsize(15), 200);
    // The play adds flaglocked itself; the caller passed only flaglockvoice.
    EXPECT_EQ(kq_sound_voicegetstatus(15), kq_soundvoice_flaglockvoice | kq_soundvoice_flaglocked);
}

TEST_F(kq_soundplay, PauseStopsAFireAndForgetVoiceAndKeepsAKeptOne)
{
    kq_tsound *s = sample(10000);
    EXPECT_EQ(kq_sound_playvoice2d(s, 255, 256, 0, 0), -1);
    ASSERT_EQ(kq_sound_getstate(0), kq_soundstate_playing);
    // Nobody holds a number to resume this voice by, so pausing ends it and clears its status.
    // That frees slot 0 for the locked play below.
    kq_sound_pause(0);
    EXPECT_EQ(kq_sound_getstate(0), kq_soundstate_stopped);
    EXPECT_EQ(kq_sound_voicegetstatus(0), 0);
    ASSERT_EQ(kq_sound_playvoice2d(s, 255, 256, 0, kq_soundvoice_flaglockvoice), 0);
    ASSERT_EQ(kq_sound_playvoice2d(s, 255, 256, 0, kq_soundvoice_flagloop), 1);
    kq_sound_pauseall();
    EXPECT_EQ(kq_sound_getstate(0), kq_soundstate_paused);
    EXPECT_EQ(kq_sound_getstate(1), kq_soundstate_paused);
    kq_sound_resume(1);
    EXPECT_EQ(kq_sound_getstate(1), kq_soundstate_playing);
    kq_sound_resumeall();
    EXPECT_EQ(kq_sound_getstate(0), kq_soundstate_playing);
    kq_sound_stop(0);
    EXPECT_EQ(kq_sound_getstate(0), kq_soundstate_stopped);
    EXPECT_EQ(kq_sound_getstate(1), kq_soundstate_playing);
}

TEST_F(kq_soundplay, TheGlobalVolumeScalesOnceForPlaysAndUpdates)
{
    kq_sound_setglobalvolume(128);
    ASSERT_EQ(kq_sound_playvoice2d(sample(1000), 200, 256, 30, kq_soundvoice_flaglockvoice), 0);
    EXPECT_EQ(mixer(0).volume, 100);
    EXPECT_EQ(kq_sound_getvolume(0), 100);
    // Repeating the same values must give 200 * 128 / 256 = 100 again; scaling the already scaled
    // volume would give 50.
    kq_sound_update2d(0, 200, 256, 30);
    EXPECT_EQ(mixer(0).volume, 100);
    kq_sound_update2d(0, 100, 512, -30);
    EXPECT_EQ(mixer(0).volume, 50);
    // A pitch of 256 is the sample's own rate, so 512 doubles 22050 to 44100.
    EXPECT_EQ(mixer(0).frequency, 44100);
    EXPECT_EQ(kq_sound_getpanning(0), -30);
    EXPECT_EQ(kq_sound_getpitch(0), 512);
}

TEST_F(kq_soundplay, APackedSampleIsUnpackedBeforeItPlays)
{
    // The packer keeps blocks of its own across calls.
    checkleaks = false;
    kq_tsound *s = sample(1000, 4000);
    kq_sound_crunch(s, 2);
    // Makes sure the sample really is packed, otherwise the checks after the play would prove
    // nothing.
    ASSERT_NE(kq_sound_getcrunch(s), 0);
    ASSERT_EQ(kq_sound_playvoice2d(s, 255, 256, 0, kq_soundvoice_flaglockvoice), 0);
    EXPECT_EQ(kq_sound_getcrunch(s), 0);
    EXPECT_EQ(kq_sound_voicegetsize(0), 2000);
    EXPECT_EQ(std::memcmp(mixer(0).buffer, s->buffer, 2000), 0);
}

TEST_F(kq_soundplay, ThePositionIsTheEstimatedOne)
{
    ASSERT_EQ(kq_sound_playvoice2d(sample(20000), 255, 256, 0, kq_soundvoice_flaglockvoice), 0);
    kq_sys_forcetimer(10);
    kq_sound_mixer();
    // The first mix moved the position a whole block on; the estimate is at it.
    EXPECT_EQ(mixer(0).position, 8192);
    // With the estimate back at 0, the next mix moves it by the forced 10 ms only: 22050 * 10 /
    // 1000 gives 220 whole samples, 2 bytes each. The block position is far beyond that, so the
    // result must come from the estimate.
    ptr_tsoundmixer.voices[0].estimatedposition = 0;
    kq_sound_mixer();
    EXPECT_EQ(kq_sound_getpos(0), 220 * 2);
}

TEST_F(kq_soundplay, ThreeDimensionalPanningFollowsTheHeading)
{
    kq_tsound *s = sample(1000);
    // Angles count 8192 to a full turn, so 2048 is a quarter: a source at z = 1 moves from the
    // centre to -255, and 4096 swaps the two sides.
    struct {
        float x, z;
        int angy, panning;
    } cases[] = {
        {1, 0, 0, -255}, {-1, 0, 0, 255}, {0, 1, 0, 0}, {0, -1, 0, 0}, {0, 1, 2048, -255}, {1, 0, 4096, 255},
    };
    for (const auto &c : cases) {
        int v = kq_sound_playvoice3d(s, 0, 0, 0, 0, c.angy, 0, c.x, 0, c.z, 255, 256, 10, kq_soundvoice_flaglockvoice);
        ASSERT_GE(v, 0);
        EXPECT_EQ(kq_sound_getpanning(v), c.panning) << c.x << " " << c.z << " " << c.angy;
        kq_sound_stop(v);
    }
    // The zero vector has no direction and gets the same angle as (0, 1).
    EXPECT_EQ(kq_math_getargument(0, 0), 2048);
    EXPECT_EQ(kq_math_getargument(1, 0), 0);
    EXPECT_EQ(kq_math_getargument(-1, 0), 4096);
    EXPECT_EQ(kq_math_getargument(0, 1), 2048);
    EXPECT_EQ(kq_math_getargument(0, -1), 6144);
    EXPECT_EQ(kq_math_getargument(1, 1), 1024);
    // Results are not wrapped into 0 to 8191: this one is negative, while (0, -1) gives 6144.
    EXPECT_LT(kq_math_getargument(1, -0.5f), 0);
    // For a negative x the angle is that of the opposite vector plus half a turn.
    EXPECT_EQ(kq_math_getargument(-1, -0.5f), 4096 + kq_math_getargument(1, 0.5f));
}

TEST_F(kq_soundplay, ThreeDimensionalVolumeFallsWithDistanceAndIsClamped)
{
    kq_tsound *s = sample(1000);
    // At 1 of 10: a = trunc(-25.5 + 255) = 229.
    struct {
        int volume, expected;
    } cases[] = {{255, (229 * 255) >> 8}, {300, (229 * 255) >> 8}, {100, (229 * 100) >> 8}, {-1, 0}, {0, 0}};
    for (const auto &c : cases) {
        // The source is offset along y alone, so height counts towards the distance.
        int v = kq_sound_playvoice3d(s, 0, 0, 0, 0, 0, 0, 0, 1, 0, c.volume, 256, 10, kq_soundvoice_flaglockvoice);
        ASSERT_GE(v, 0);
        EXPECT_EQ(mixer(v).volume, c.expected) << c.volume;
        kq_sound_update3d(v, 0, 0, 0, 0, 0, 0, 0, 5, 0, c.volume, 256, 10);
        // Volume is clamped to 0 to 255 before scaling. At 5 of 10 the factor is trunc(-127.5 +
        // 255) = 127, so 300 gives (127 * 255) >> 8 = 126.
        int half = c.volume > 255 ? 255 : (c.volume < 0 ? 0 : c.volume);
        EXPECT_EQ(mixer(v).volume, (127 * half) >> 8) << c.volume;
        kq_sound_update3d(v, 0, 0, 0, 0, 0, 0, 0, 11, 0, c.volume, 256, 10);
        EXPECT_EQ(mixer(v).volume, 0) << c.volume;
        kq_sound_stop(v);
    }
}

TEST_F(kq_soundplay, DistancesOfZeroAndBelowAreOutOfRange)
{
    kq_tsound *s = sample(1000);
    std::string name = file("d.wav", wave(samples(500, 100)));
    // Source and listener coincide, which is the loudest spot for a positive distance, so the
    // silence here comes from the distance alone.
    for (float distance : {0.0f, -5.0f}) {
        int v = kq_sound_playvoice3d(s, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 256, distance, kq_soundvoice_flaglockvoice);
        ASSERT_GE(v, 0) << distance;
        EXPECT_EQ(mixer(v).volume, 0) << distance;
        kq_sound_update3d(v, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 256, distance);
        EXPECT_EQ(mixer(v).volume, 0) << distance;
        kq_sound_stop(v);
        EXPECT_EQ(kq_sound_play3d(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 256, distance, 0), -1);
        // A fire-and-forget play returns -1 whether it sounds or not; only the zero status shows
        // that no voice was taken.
        EXPECT_EQ(kq_sound_voicegetstatus(0), 0);
        v = kq_sound_play3d(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 256, distance, kq_soundvoice_flagloop);
        ASSERT_GE(v, 0) << distance;
        EXPECT_EQ(mixer(v).volume, 0) << distance;
        kq_sound_stop(v);
    }
}

TEST_F(kq_soundplay, PlaysByNameOutOfRangeAndSilentFireAndForget)
{
    std::string name = file("a.wav", wave(samples(500, 100)));
    EXPECT_EQ(kq_sound_play3d(name.c_str(), 0, 0, 0, 0, 0, 0, 20, 0, 0, 255, 256, 10, 0), -1);
    EXPECT_EQ(kq_sound_voicegetstatus(0), 0);
    // A loop out of range still gets a voice, silent but playing, so a later update can make it
    // audible.
    int v = kq_sound_play3d(name.c_str(), 0, 0, 0, 0, 0, 0, 20, 0, 0, 255, 256, 10, kq_soundvoice_flagloop);
    ASSERT_EQ(v, 0);
    EXPECT_EQ(mixer(0).volume, 0);
    EXPECT_EQ(kq_sound_getstate(0), kq_soundstate_playing);
    // In range through the cache, at once.
    v = kq_sound_play3d(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 5, 255, 256, 10, kq_soundvoice_flaglockvoice);
    // Slot 0 is still held by the silent loop, hence voice 1.
    ASSERT_EQ(v, 1);
    EXPECT_EQ(mixer(1).volume, (127 * 255) >> 8);
    EXPECT_EQ(kq_sound_getpanning(1), 0);
    EXPECT_EQ(kq_sound_play2d(name.c_str(), 0, 256, 0, 0), -1);
    EXPECT_EQ(kq_sound_voicegetstatus(2), 0);
    EXPECT_EQ(kq_sound_play2d("", 255, 256, 0, kq_soundvoice_flagloop), -1);
    // The loop flag would return a voice number on success, so this -1 does mean failure.
    EXPECT_EQ(kq_sound_play2d((dir / "none.wav").c_str(), 255, 256, 0, kq_soundvoice_flagloop), -1);
}

TEST_F(kq_soundplay, WithTheOutputOffNothingPlaysAndQueriesAreZero)
{
    kq_tsound *s = sample(1000);
    ASSERT_EQ(kq_sound_playvoice2d(s, 255, 256, 9, kq_soundvoice_flagloop), 0);
    kq_driver_soundreset();
    // The direct setters still work with the output off. They plant values that the calls below
    // would change if they acted.
    kq_sound_voicesetstatus(0, kq_soundvoice_flagloop | kq_soundvoice_flaglocked);
    kq_sound_voicesetvolume(0, 200);
    EXPECT_EQ(kq_sound_playvoice2d(s, 255, 256, 0, kq_soundvoice_flagloop), -1);
    EXPECT_EQ(kq_sound_playvoice3d(s, 0, 0, 0, 0, 0, 0, 1, 0, 0, 255, 256, 10, kq_soundvoice_flagloop), -1);
    EXPECT_EQ(kq_sound_play2d("x.wav", 255, 256, 0, kq_soundvoice_flagloop), -1);
    EXPECT_EQ(kq_sound_getstate(0), 0);
    EXPECT_EQ(kq_sound_getpos(0), 0);
    EXPECT_EQ(kq_sound_getvolume(0), 0);
    EXPECT_EQ(kq_sound_getpitch(0), 0);
    EXPECT_EQ(kq_sound_getpanning(0), 0);
    kq_sound_pause(0);
    kq_sound_stopall();
    kq_sound_update2d(0, 10, 10, 10);
    // Pause, stop and update left the planted status and volume alone, even though getvolume
    // reports 0.
    EXPECT_EQ(kq_sound_voicegetstatus(0), kq_soundvoice_flagloop | kq_soundvoice_flaglocked);
    EXPECT_EQ(kq_sound_voicegetvolume(0), 200);
    kq_sound_voicesetstatus(0, 0);
}

} // namespace
