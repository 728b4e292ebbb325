/*
 * Drives the driver's frame timer, sound ring and sound pump and compares the results with exact
 * numbers. Most tests run on a fake host, whose clock moves when the test or a driver sleep moves
 * it and whose audio device merely hands over a reader callback that the test calls itself. Data
 * runs from a played sound into a mixer voice, through the pump into one half of a two-segment
 * ring, and out through the reader. The later device tests install no hooks and go through SDL
 * instead. The driver, mixer and fake host are global state, so the fixtures set them up before
 * each test and stop the driver afterwards.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kq_driver.h"
#include "kq_driverhost.h"
#include "kq_lowmem.h"
#include "kq_sound.h"
#include "kq_soundmixer.h"
#include "kq_soundoutput.h"
#include "kq_sys.h"

namespace {

// A clock advanced only by the driver's sleeps, and an audio device that
// only records its reader.
struct fakehost {
    // Microseconds, while the driver's timer works in milliseconds; the tests add to it directly
    // to create a gap between two frames.
    int64_t us = 0;
    std::vector<int> sleeps;
    int openresult = 0;
    int opens = 0;
    int closes = 0;
    kq_tdriveraudioreader reader = nullptr;
};

// Global because the hooks are plain functions that ignore their context argument; the fixture
// resets it to fresh values before each test.
fakehost host;

int64_t fakeclock(void *)
{
    return host.us;
}

// A sleep moves the clock as well as being recorded, so a driver loop that sleeps until enough
// time has passed comes to an end.
void fakesleep(void *, int ms)
{
    host.sleeps.push_back(ms);
    host.us += int64_t{ms} * 1000;
}

// Counts the call and keeps the reader even when openresult makes the open fail, so a test can
// tell one failed attempt from repeated ones.
int fakeopen(void *, int rate, int channels, kq_tdriveraudioreader reader)
{
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(channels, 2);
    host.opens++;
    host.reader = reader;
    return host.openresult;
}

void fakeclose(void *)
{
    host.closes++;
}

void sethooks()
{
    kq_tdriverhooks h{};
    h.clock = fakeclock;
    h.sleep = fakesleep;
    h.audioopen = fakeopen;
    h.audioclose = fakeclose;
    kq_driver_sethooks(&h);
}

// A sample of the given stereo frames.
kq_tsound *sample(const std::vector<int16_t> &frames, int stereo = 1)
{
    // Interleaved values become frames: 200 values in stereo are 100 frames, and in mono they
    // would be 200. The copy below counts bytes, two for each 16-bit value.
    int n = static_cast<int>(frames.size()) / (stereo + 1);
    kq_tsound *s = kq_sound_create("t", 22050, stereo, n);
    std::memcpy(s->buffer, frames.data(), frames.size() * 2);
    return s;
}

std::vector<int16_t> constant(int nbframe, int16_t left, int16_t right)
{
    std::vector<int16_t> f;
    for (int i = 0; i < nbframe; i++) {
        f.push_back(left);
        f.push_back(right);
    }
    return f;
}

// Fixture for the tests on the fake host. It starts the driver but does not initialise sound, so a
// test that needs sound calls kq_driver_soundinit itself and can also check the state before it.
class kq_driversound : public kq_heaptest {
protected:
    std::vector<kq_tsound *> sounds;
    void SetUp() override
    {
        kq_heaptest::SetUp();
        host = fakehost{};
        // An origin of about 5,000 seconds with 123 odd microseconds, so that the tests do not
        // depend on a clock starting at zero or on a whole millisecond.
        host.us = 5'000'000'123;
        // The hooks go in before the driver starts, so that its first reading already comes from
        // the fake clock.
        sethooks();
        kq_soundmixer_install();
        kq_soundmixer_setvoicebuffersize(1 << 20);
        kq_driver_startdriver(nullptr);
    }
    // The driver stops while the fake hooks are still installed, so an opened device is closed
    // through fakeclose. The sounds are freed after that, and the heap fixture ends last.
    void TearDown() override
    {
        kq_driver_stopdriver();
        for (kq_tsound *s : sounds)
            kq_sound_free(s);
        kq_driver_sethooks(nullptr);
        kq_sys_forcetimer(0);
        kq_heaptest::TearDown();
    }
    // Hands a sound to the fixture, which frees it in TearDown; a test must not free a kept sound
    // itself.
    kq_tsound *keep(kq_tsound *s)
    {
        sounds.push_back(s);
        return s;
    }
    // Takes a byte offset but returns 16-bit samples, so index 2 * i is the left and 2 * i + 1 the
    // right value of frame i.
    const int16_t *ring(int byte) { return reinterpret_cast<const int16_t *>(ptr_tdriver.soundring + byte); }
};

// ---- frame timer ----

TEST_F(kq_driversound, TheFirstFrameAfterStartIsTheLongestWhateverTheClockOrigin)
{
    // The origins include zero and a point 3 ms before the millisecond count passes 32 bits. A
    // start makes the next frame 2000 ms long without sleeping, whatever the clock reads.
    const int64_t origins[] = {0, 14'000, 5'000'000'123, (int64_t{1} << 32) * 1000 - 3000, 2'000'000'000'000};
    for (int64_t origin : origins) {
        host.us = origin;
        kq_driver_startdriver(nullptr);
        kq_driver_updatetimer();
        EXPECT_EQ(kq_driver_gettimer(), 2000) << origin;
        EXPECT_TRUE(host.sleeps.empty());
    }
}

// The first update uses up the 2000 ms start frame. After it, each case measures from the clock
// the previous case left, sleeps included.
TEST_F(kq_driversound, FrameTimesAreMaskedAndClampedAndShortFramesSleepInSteps)
{
    kq_driver_updatetimer();
    // A gap of 6,000 us needs one 1 ms sleep to reach the 7 ms minimum, and 4,000 us needs three.
    // A gap of 20,500 us counts as 20 ms, 10 seconds are cut to 2000, and a gap of 2^31 + 30 ms
    // gives 30 because the difference is masked to 31 bits.
    struct {
        int64_t gapus;
        int frametime;
        int sleeps;
    } const cases[] = {
        {0, 7, 7}, {6'000, 7, 1}, {7'000, 7, 0}, {20'500, 20, 0}, {1'999'000, 1999, 0},
        {10'000'000, 2000, 0}, {(int64_t{1} << 31) * 1000 + 30'000, 30, 0}, {4'000, 7, 3},
    };
    for (const auto &c : cases) {
        host.sleeps.clear();
        host.us += c.gapus;
        kq_driver_updatetimer();
        EXPECT_EQ(kq_driver_gettimer(), c.frametime) << c.gapus;
        EXPECT_EQ(host.sleeps, std::vector<int>(static_cast<size_t>(c.sleeps), 1)) << c.gapus;
    }
}

TEST_F(kq_driversound, TheClockWrapsInThirtyTwoBitsOfMilliseconds)
{
    // Starts 5 ms before the 32-bit millisecond count wraps. Adding 25 ms brings the count round
    // to 20, and the difference across the wrap must still be 25.
    host.us = (int64_t{1} << 32) * 1000 - 5'000;
    kq_driver_updatetimer();
    host.us += 25'000;
    kq_driver_updatetimer();
    EXPECT_EQ(kq_driver_gettimer(), 25);
}

TEST_F(kq_driversound, TheFastTimerIsTheMonotonicClockInDebugModeOnly)
{
    // The high part, three times 2^32, must drop out: the fast timer returns the low 32 bits of
    // the microsecond clock, here 1234.
    host.us = (int64_t{3} << 32) + 1234;
    kq_sys_setdebugmode(0); // level 0 reads no clock
    EXPECT_EQ(kq_driver_getfasttimer(), 0);
    kq_sys_setdebugmode(1);
    EXPECT_EQ(kq_driver_getfasttimer(), 1234);
    kq_sys_setdebugmode(kq_sys_debugdefault);
}

TEST(kq_driversoundclock, TwoQuickPumpsOnTheHostClockAreSevenMillisecondsApart)
{
    kq_driver_startdriver(nullptr);
    kq_driver_updatetimer();
    auto start = std::chrono::steady_clock::now();
    kq_driver_updatetimer();
    auto spent = std::chrono::steady_clock::now() - start;
    // The bound is 6 and not 7 because the timer counts whole milliseconds: seven ticks can pass
    // in little more than 6 ms of real time when the first reading falls just before a tick.
    EXPECT_GT(spent, std::chrono::milliseconds(6));
    EXPECT_GE(kq_driver_gettimer(), 7);
    EXPECT_LE(kq_driver_gettimer(), 2000);
    // The mode list of the start goes with the stop.
    kq_driver_stopdriver();
}

// ---- ring and pump ----

TEST_F(kq_driversound, TheReaderWrapsAtTheEndOfTheRing)
{
    ASSERT_EQ(kq_driver_soundinit(), 0);
    // The i / 256 term makes neighbouring 256-byte stretches differ; with i * 7 alone the pattern
    // would repeat every 256 bytes and a wrong offset could pass unnoticed.
    for (int i = 0; i < kq_driver_soundringsize; i++)
        ptr_tdriver.soundring[i] = static_cast<uint8_t>(i * 7 + i / 256);
    // A request of 4096 bytes from 30720 meets the end of the 32768-byte ring after 2048 bytes.
    // The other 2048 come from the start, which leaves the read position at 2048.
    ptr_tdriver.soundreadpos.store(30720);
    std::vector<uint8_t> out(4096);
    host.reader(out.data(), 4096);
    EXPECT_EQ(std::memcmp(out.data(), ptr_tdriver.soundring + 30720, 2048), 0);
    EXPECT_EQ(std::memcmp(out.data() + 2048, ptr_tdriver.soundring, 2048), 0);
    EXPECT_EQ(ptr_tdriver.soundreadpos.load(), 2048);
}

// Sound is not initialised here, so the mixer callback is called directly. The 0x55 fill proves
// that the zeros were written, and the stale position 1234 must be set back to 0.
TEST_F(kq_driversound, WithSoundOffTheReaderGivesZerosFromPositionZero)
{
    ptr_tdriver.soundreadpos.store(1234);
    std::vector<uint8_t> out(512, 0x55);
    kq_driver_audiomixer(out.data(), 512);
    EXPECT_EQ(out, std::vector<uint8_t>(512, 0));
    EXPECT_EQ(ptr_tdriver.soundreadpos.load(), 0);
}

TEST_F(kq_driversound, InitOpensTheDeviceOnceAndTheMixerOncePerOutput)
{
    EXPECT_EQ(host.opens, 0) << "no device before the first init";
    EXPECT_EQ(kq_driver_issoundenabled(), 0);
    ASSERT_EQ(kq_driver_soundinit(), 0);
    int32_t *mix = ptr_tdriver.soundmixbuffer;
    // This voice is a witness: if the second init set the mixer up afresh, the voice would no
    // longer be playing.
    EXPECT_EQ(kq_driver_soundplay(keep(sample(constant(100, 1, 1))), 255, 256, 0, 2), 0);
    EXPECT_EQ(kq_driver_soundinit(), 0);
    EXPECT_EQ(ptr_tdriver.soundmixbuffer, mix);
    EXPECT_EQ(kq_driver_soundgetstate(0), 1) << "a second init left the mixer alone";
    EXPECT_EQ(ptr_tsoundmixer.blocksize, 32768);
    EXPECT_EQ(ptr_tsoundmixer.rate, 22050);
    // A reset turns the sound off but keeps the device, so the next init finds it open and opens
    // stays at 1. The device is closed when the driver stops.
    kq_driver_soundreset();
    EXPECT_EQ(kq_driver_issoundenabled(), 0);
    EXPECT_EQ(kq_sound_voicegetstatus(0), 0);
    EXPECT_EQ(kq_driver_soundinit(), 0);
    EXPECT_EQ(host.opens, 1);
    kq_driver_stopdriver();
    EXPECT_EQ(host.closes, 1);
    EXPECT_EQ(ptr_tdriver.soundring, nullptr);
    // Started again so that the stop in TearDown meets a running driver.
    kq_driver_startdriver(nullptr);
}

// The failed open is remembered: the second init returns -1 without another attempt. Play then
// refuses, the pump does nothing, and the reader overwrites the caller's buffer with zeros.
TEST_F(kq_driversound, WithoutADeviceEverythingStaysInert)
{
    host.openresult = -1;
    EXPECT_EQ(kq_driver_soundinit(), -1);
    EXPECT_EQ(kq_driver_soundinit(), -1);
    EXPECT_EQ(host.opens, 1);
    EXPECT_EQ(ptr_tdriver.soundring, nullptr);
    kq_tsound *s = keep(sample(constant(100, 1, 1)));
    EXPECT_EQ(kq_driver_soundplay(s, 255, 256, 0, 2), -1);
    EXPECT_EQ(kq_driver_soundmixer(), 0);
    EXPECT_EQ(kq_driver_soundgetstate(0), 0);
    std::vector<uint8_t> out(64, 1);
    kq_driver_audiomixer(out.data(), 64);
    EXPECT_EQ(out, std::vector<uint8_t>(64, 0));
}

TEST_F(kq_driversound, ThePumpFillsTheSegmentTheReaderHasLeft)
{
    ASSERT_EQ(kq_driver_soundinit(), 0);
    // 3000 frames: each mix moves the voice on.
    kq_driver_soundplay(keep(sample(constant(3000, 1000, -1000))), 255, 256, 0, 4);
    std::vector<uint8_t> out(kq_driver_soundsegmentsize);
    // Read positions after each step are 0, 8192, 16384, 20480 and, wrapped, 0. The pump fills the
    // segment opposite the one being read, and mixes nothing when that segment was already the
    // last one filled, as at 8192 and 20480.
    struct {
        int read;      // bytes the reader takes before the pump
        int lastafter; // the segment filled last afterwards
        bool mixed;
    } const steps[] = {{0, 1, true}, {8192, 1, false}, {8192, 0, true}, {4096, 0, false}, {12288, 1, true}};
    for (const auto &s : steps) {
        if (s.read > 0)
            host.reader(out.data(), s.read);
        int before = ptr_tsoundmixer.voices[0].position;
        // Marks the segment under the reader; if the pump wrote there, the 1000 or -1000 samples
        // would replace the 0x7f bytes.
        std::memset(ptr_tdriver.soundring + (1 - s.lastafter) * kq_driver_soundsegmentsize, 0x7f, 4);
        kq_driver_soundmixer();
        EXPECT_EQ(ptr_tdriver.soundlastsegment, s.lastafter) << s.read;
        const int16_t *seg = ring(s.lastafter * kq_driver_soundsegmentsize);
        if (s.mixed) {
            for (int i = 0; i < kq_driver_soundsegmentsize / 4; i++) {
                ASSERT_EQ(seg[2 * i], 1000) << i;
                ASSERT_EQ(seg[2 * i + 1], -1000) << i;
            }
        }
        // One mix advances the looping voice by 4096 frames, which in a 3000-frame sample is 1096
        // further on. The position therefore changes with each mix, and staying put means nothing
        // was mixed.
        EXPECT_EQ(ptr_tsoundmixer.voices[0].position == before, s.read > 0 && !s.mixed);
        // The segment being read is never written.
        EXPECT_EQ(ptr_tdriver.soundring[(1 - s.lastafter) * kq_driver_soundsegmentsize], 0x7f);
    }
}

TEST_F(kq_driversound, PlayClampsStoresAndReturnsTheVoiceOnlyWhenKeptOrLooping)
{
    ASSERT_EQ(kq_driver_soundinit(), 0);
    kq_tsound *s = keep(sample(constant(100, 500, 500)));
    // The values lie outside the ranges on purpose: volume 300 is stored as 255, pitch -5 as 0 and
    // panning -400 as -255. The status 3 is the flag 2 plus the playing bit 1.
    EXPECT_EQ(kq_driver_soundplay(s, 300, -5, -400, 2), 0);
    EXPECT_EQ(kq_driver_soundgetvolume(0), 255);
    EXPECT_EQ(kq_driver_soundgetpitch(0), 0);
    EXPECT_EQ(kq_driver_soundgetpanning(0), -255);
    EXPECT_EQ(kq_sound_voicegetstatus(0), 3);
    EXPECT_EQ(kq_sound_voicegetsize(0), 400);
    EXPECT_EQ(kq_sound_voicegetfrequency(0), 22050);
    struct {
        int flags, result, status, mixerloop;
    } const cases[] = {{0, -1, 1, 0}, {2, 2, 3, 0}, {4, 3, 5, kq_soundmixervoice_flagloop}, {8, -1, 9, 0}};
    for (const auto &c : cases) {
        // Asks for the free voice before the play takes it, since a play with flags 0 or 8 returns
        // -1 and would not say which voice it used.
        int v = kq_sound_getfreevoice();
        EXPECT_EQ(kq_driver_soundplay(s, 255, 512, 0, c.flags), c.result) << c.flags;
        EXPECT_EQ(kq_sound_voicegetstatus(v), c.status) << c.flags;
        EXPECT_EQ(ptr_tsoundmixer.voices[v].flags & kq_soundmixervoice_flagloop, c.mixerloop) << c.flags;
        // Pitch 256 is the sound's own rate, so 512 doubles 22050 to 44100.
        EXPECT_EQ(ptr_tsoundmixer.voices[v].frequency, 44100);
        EXPECT_EQ(std::memcmp(ptr_tsoundmixer.voices[v].buffer, s->buffer, 400), 0);
    }
    // The one-shot voice is heard although its number was not given out.
    kq_driver_soundstop(0);
    kq_driver_soundmixer();
    // Voices 1 to 4 each add 500 at full volume, giving 2000. Voice 0 was stopped, so it adds
    // nothing.
    EXPECT_EQ(ring(kq_driver_soundsegmentsize)[0], 500 * 4);
    EXPECT_EQ(kq_driver_soundplay(nullptr, 255, 256, 0, 2), -1);
}

// The driver's own play, as a script calls it, of a compressed sound: the
// voice gets the raw samples, never the shorter coded bytes and what follows.
TEST_F(kq_driversound, PlayOfACompressedSoundCopiesItsRawSamples)
{
    ASSERT_EQ(kq_driver_soundinit(), 0);
    std::vector<int16_t> tone;
    for (int i = 0; i < 4096; i++) {
        tone.push_back(static_cast<int16_t>(i * 5 - 9000));
        tone.push_back(static_cast<int16_t>(7000 - i * 3));
    }
    for (int method = 1; method <= 5; method++) {
        kq_tsound *s = keep(sample(tone));
        kq_sound_crunch(s, method);
        ASSERT_EQ(kq_sound_getcrunch(s), method);
        // Confirms that the coded form really is shorter, so that copying coded bytes at the raw
        // length would show up in the comparison below.
        ASSERT_LT(kq_sound_getcrunchsize(s), kq_sound_getsize(s));
        int v = kq_driver_soundplay(s, 255, 256, 0, 2);
        ASSERT_GE(v, 0) << method;
        // The play expands the sound itself, not just a copy, so its method reads 0 afterwards.
        // Its 4096 stereo frames are then 16384 raw bytes.
        EXPECT_EQ(kq_sound_getcrunch(s), 0) << method;
        EXPECT_EQ(std::memcmp(kq_sound_voicegetbuffer(v), kq_sound_getbuffer(s), 16384), 0) << method;
        kq_driver_soundstop(v);
    }
}

// A one-shot's number is not given to the caller, and a pause ends such a voice and frees it. A
// voice played with flag 2 keeps its place and can be resumed.
TEST_F(kq_driversound, PauseStopsOneShotsAndKeepsKeptVoicesPaused)
{
    ASSERT_EQ(kq_driver_soundinit(), 0);
    kq_tsound *s = keep(sample(constant(10000, 1, 1)));
    kq_driver_soundplay(s, 255, 256, 0, 0);
    kq_driver_soundpause(0);
    EXPECT_EQ(kq_sound_voicegetstatus(0), 0);
    EXPECT_EQ(kq_driver_soundgetstate(0), 0);
    EXPECT_EQ(ptr_tsoundmixer.voices[0].flags, 0);
    ASSERT_EQ(kq_driver_soundplay(s, 255, 256, 0, 2), 0);
    kq_driver_soundpause(0);
    EXPECT_EQ(kq_driver_soundgetstate(0), 2);
    // The kept voice's status 3 with the pause bit 0x10 added; resuming takes that bit away again.
    EXPECT_EQ(kq_sound_voicegetstatus(0), 0x13);
    kq_driver_soundmixer();
    EXPECT_EQ(kq_driver_soundgetstate(0), 2) << "a paused voice is not released";
    kq_driver_soundresume(0);
    EXPECT_EQ(kq_driver_soundgetstate(0), 1);
    EXPECT_EQ(kq_sound_voicegetstatus(0), 3);
    for (int v : {-1, 16}) {
        EXPECT_EQ(kq_driver_soundgetstate(v), 0);
        EXPECT_EQ(kq_driver_soundpause(v), 0);
    }
}

TEST_F(kq_driversound, AnEndedVoiceReadsZeroAndTheNextPumpReleasesIt)
{
    ASSERT_EQ(kq_driver_soundinit(), 0);
    ASSERT_EQ(kq_driver_soundplay(keep(sample(constant(100, 1, 1))), 255, 256, 0, 2), 0);
    // Runs the mixer without the driver's pump. The 100-frame sound ends within the block, but the
    // driver's voice status is cleared only when the pump next looks at it.
    kq_soundmixer_update();
    EXPECT_EQ(kq_driver_soundgetstate(0), 0);
    EXPECT_NE(kq_sound_voicegetstatus(0), 0);
    kq_driver_soundmixer();
    EXPECT_EQ(kq_sound_voicegetstatus(0), 0);
    EXPECT_EQ(ptr_tsoundmixer.voices[0].flags, 0);
}

TEST_F(kq_driversound, SixteenVoicesPlayAtOnceAndOneShotsAreCutOff)
{
    ASSERT_EQ(kq_driver_soundinit(), 0);
    kq_tsound *s = keep(sample(constant(5000, 100, 100)));
    for (int v = 0; v < 15; v++)
        EXPECT_EQ(kq_driver_soundplay(s, 255, 256, 0, 4), v);
    // Takes voice 15, the last one free, although the result is -1 as for any one-shot. The later
    // looping play also returns -1, but there because all sixteen voices are kept and none may be
    // taken over.
    EXPECT_EQ(kq_driver_soundplay(s, 255, 256, 0, 0), -1);
    EXPECT_EQ(kq_sound_voicegetstatus(15), 1);
    EXPECT_EQ(kq_driver_soundplay(s, 255, 256, 0, 2), 15) << "the one-shot voice is taken over";
    EXPECT_EQ(kq_driver_soundplay(s, 255, 256, 0, 4), -1);
    kq_driver_soundmixer();
    // Sixteen voices of 100 each add up to 1600 in the segment the pump has just filled.
    EXPECT_EQ(ring(kq_driver_soundsegmentsize)[0], 1600);
    for (int v = 0; v < 16; v++)
        EXPECT_EQ(kq_driver_soundgetstate(v), 1) << v;
}

TEST_F(kq_driversound, UpdateChangesTheMixerOnlyWhenAValueDiffers)
{
    ASSERT_EQ(kq_driver_soundinit(), 0);
    ASSERT_EQ(kq_driver_soundplay(keep(sample(constant(1000, 1, 1))), 200, 256, 10, 4), 0);
    // Planted by hand so that the test can see whether an update disturbs the play position.
    ptr_tsoundmixer.voices[0].estimatedposition = 40;
    kq_driver_soundupdate(0, 200, 256, 10);
    EXPECT_EQ(ptr_tsoundmixer.voices[0].flags & kq_soundmixervoice_flagloop, kq_soundmixervoice_flagloop);
    // The looped flag serves as a marker: an update with equal values leaves it alone, while one
    // that changes something rewrites the flags and clears it.
    ptr_tsoundmixer.voices[0].flags |= kq_soundmixervoice_flaglooped;
    kq_driver_soundupdate(0, 200, 256, 10);
    EXPECT_NE(ptr_tsoundmixer.voices[0].flags & kq_soundmixervoice_flaglooped, 0) << "nothing changed";
    kq_driver_soundupdate(0, 999, 128, -999);
    EXPECT_EQ(ptr_tsoundmixer.voices[0].flags, kq_soundmixervoice_flagenabled | kq_soundmixervoice_flagplaying |
                                                   kq_soundmixervoice_flagloop);
    // Pitch 128 is half of 256, so 22050 becomes 11025. Volume 999 and panning -999 are clamped to
    // 255 and -255 before they reach the mixer.
    EXPECT_EQ(ptr_tsoundmixer.voices[0].frequency, 11025);
    EXPECT_EQ(ptr_tsoundmixer.voices[0].volume, 255);
    EXPECT_EQ(ptr_tsoundmixer.voices[0].panning, -255);
    EXPECT_EQ(ptr_tsoundmixer.voices[0].estimatedposition, 40);
    EXPECT_EQ(kq_driver_soundgetpos(0), 40);
    EXPECT_EQ(kq_driver_soundgetpitch(0), 128);
}

TEST_F(kq_driversound, ResetStopsEveryVoiceAndSilencesTheRing)
{
    ASSERT_EQ(kq_driver_soundinit(), 0);
    kq_driver_soundplay(keep(sample(constant(5000, 9, 9))), 255, 256, 0, 4);
    kq_driver_soundmixer();
    kq_driver_soundreset();
    EXPECT_EQ(kq_sound_voicegetstatus(0), 0);
    EXPECT_EQ(ptr_tsoundmixer.initialised, 0);
    for (int i = 0; i < kq_driver_soundringsize; i++)
        ASSERT_EQ(ptr_tdriver.soundring[i], 0) << i;
    // After a reset the driver refuses to play until it is initialised again, even for a sound
    // that played before.
    EXPECT_EQ(kq_driver_soundplay(sounds[0], 255, 256, 0, 4), -1);
}

// A script may reset the mixer (freeing its mix buffer) and initialise it
// again between two pumps. The freed block is held by a guard of known
// bytes, so a pump that still mixed into it would show there.
class kq_driversoundmixerreset : public kq_driversound {
protected:
    std::vector<uint8_t> out = std::vector<uint8_t>(kq_driver_soundsegmentsize);
    int pumps = 0;
    void SetUp() override
    {
        kq_driversound::SetUp();
        // Free blocks are filled and every allocation checks the heap.
        kq_sys_setdebugmode(2);
        ASSERT_EQ(kq_driver_soundinit(), 0);
        ASSERT_EQ(kq_driver_soundplay(keep(sample(constant(3000, 1000, -1000))), 255, 256, 0, 4), 0);
        // A music stream of 4096-frame blocks, one per segment.
        std::vector<int16_t> music = constant(4096, 300, -300);
        ASSERT_EQ(kq_driver_soundinitdoublebuffer(music.data(), 22050, 1, 2 * 16384, 255, 0), 0);
        for (int b = 0; b < 3; b++)
            ASSERT_EQ(kq_driver_soundwritedoublebuffer(music.data(), 255, 0), 1);
        pump();
    }
    void TearDown() override
    {
        // The heap is checked before the base class tears it down, while a damaged block can still
        // be found.
        EXPECT_EQ(kq_lowmem_checkall(), 0);
        kq_driversound::TearDown();
    }
    // The reader takes the segment it was on, the pump fills it: the segment.
    const int16_t *pump()
    {
        // The first pump needs no read, since the reader starts in segment 0 and segment 1 is free
        // to fill. Each later pump must first move the reader on by a whole segment, or nothing
        // would be mixed.
        if (pumps++ > 0)
            host.reader(out.data(), kq_driver_soundsegmentsize);
        kq_driver_soundmixer();
        return ring(ptr_tdriver.soundlastsegment * kq_driver_soundsegmentsize);
    }
    // Frames 0 .. n-1 of the segment equal (left, right), the rest silence.
    static void expectframes(const int16_t *seg, int n, int left, int right)
    {
        for (int i = 0; i < kq_driver_soundsegmentsize / 4; i++) {
            ASSERT_EQ(seg[2 * i], i < n ? left : 0) << i;
            ASSERT_EQ(seg[2 * i + 1], i < n ? right : 0) << i;
        }
    }
};

// The free heap block holding p, taken whole; its size in size.
uint8_t *takefreeblock(const void *p, int *size)
{
    for (int i = 0; i < kq_lowmem_getnbheap(); i++) {
        kq_tlowmemheap *h = nullptr;
        int heapsize = 0;
        kq_lowmem_getheap(i, &h, &heapsize);
        // Free headers are the heap's own (poisoned in sanitizer builds): read raw.
        for (kq_tlowmemblock *b = h->freelist; b != nullptr;) {
            // The list is walked through copies of the headers, and b moves on before the test, so
            // at keeps the address of the block under examination.
            kq_tlowmemblock header;
            kq_lowmem_copyraw(&header, b, static_cast<int>(sizeof header));
            const auto *at = reinterpret_cast<const uint8_t *>(b);
            b = header.next;
            if (p >= at && p < at + header.size) {
                *size = static_cast<int>(header.size - kq_lowmem_blockheadersize);
                // Asks for the block's whole payload, its size less the header. The allocator
                // chooses the block itself, so the caller must check that the result covers p.
                // Returns null when no free block contains p.
                return static_cast<uint8_t *>(kq_lowmem_allocdebug(*size, __FILE__, __LINE__));
            }
        }
    }
    return nullptr;
}

TEST_F(kq_driversoundmixerreset, AResetMixerIsSilenceAndANewInitIsSoundAgain)
{
    // The voice gives 1000 and the music stream 300, so both together read 1300 on the left and
    // -1300 on the right.
    expectframes(ring(kq_driver_soundsegmentsize), 4096, 1300, -1300);
    // The address is noted before the reset frees the buffer, as it is needed to find the block
    // afterwards.
    auto *mix = reinterpret_cast<uint8_t *>(ptr_tsoundmixer.mixbuffer);
    kq_soundmixer_reset();
    int span = 0;
    uint8_t *guard = takefreeblock(mix, &span);
    ASSERT_NE(guard, nullptr);
    ASSERT_TRUE(guard <= mix && mix + 32768 <= guard + span) << "the guard holds the freed mix buffer";
    std::memset(guard, 0x5a, static_cast<size_t>(span));
    expectframes(pump(), 0, 0, 0);
    expectframes(pump(), 0, 0, 0);
    EXPECT_EQ(kq_sound_voicegetstatus(0), 0) << "the mixer's voices went with the reset";
    EXPECT_EQ(kq_lowmem_checkall(), 0);
    // The guard still holds the old block, so the new mix buffer has to lie elsewhere. The voice
    // must be played again, but the music stream was not set up again and still adds its 300.
    ASSERT_NE(kq_soundmixer_init(2, 32768, 22050), nullptr);
    ASSERT_EQ(kq_driver_soundplay(sounds[0], 255, 256, 0, 4), 0);
    expectframes(pump(), 4096, 1300, -1300);
    for (int i = 0; i < span; i++)
        ASSERT_EQ(guard[i], 0x5a) << "byte " << i << " of the freed mix buffer written";
    kq_lowmem_deallocdebug(guard, __FILE__, __LINE__);
}

// A block smaller than a segment fills its frames and leaves the rest
// silent, never reading or writing past the mixer's buffer.
TEST_F(kq_driversoundmixerreset, AnInitWithASmallerBlockFillsOnlyItsFrames)
{
    kq_soundmixer_reset();
    ASSERT_NE(kq_soundmixer_init(2, 1024, 22050), nullptr);
    // A mix frame takes 8 bytes, two channels of 4 bytes each, so a 1024-byte block holds 128
    // frames. Only the music's 300 is heard at first because the reset ended the voice.
    expectframes(pump(), 128, 300, -300);
    ASSERT_EQ(kq_driver_soundplay(sounds[0], 255, 256, 0, 4), 0);
    expectframes(pump(), 128, 1300, -1300);
}

TEST_F(kq_driversound, AStreamNeedsSamplesAndAWriteNeedsAStream)
{
    ASSERT_EQ(kq_driver_soundinit(), 0);
    // Null samples are refused, so no stream exists for the write that follows. Resetting a stream
    // that does not exist is no error and returns 0.
    EXPECT_EQ(kq_driver_soundinitdoublebuffer(nullptr, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(kq_driver_soundwritedoublebuffer(nullptr, 0, 0), -1);
    EXPECT_EQ(kq_driver_soundresetdoublebuffer(), 0);
}

// The audio thread drains the ring in 2048-byte requests while the main
// thread pumps; before the last request of each segment it waits until the
// main thread has filled the other one, so what it hears is exactly the mix.
TEST_F(kq_driversound, TheAudioThreadHearsEverySegmentAsMixed)
{
    ASSERT_EQ(kq_driver_soundinit(), 0);
    std::vector<int16_t> tone;
    for (int i = 0; i < 4096; i++) {
        tone.push_back(static_cast<int16_t>(i * 3 - 6000));
        tone.push_back(static_cast<int16_t>(5000 - i * 2));
    }
    ASSERT_EQ(kq_driver_soundplay(keep(sample(tone)), 255, 256, 0, 4), 0);
    constexpr int chunk = 2048;
    constexpr int segments = 12;
    std::vector<uint8_t> heard(static_cast<size_t>(segments) * kq_driver_soundsegmentsize);
    // Counts the segments filled so far. It and done are atomic because the audio thread and the
    // main thread share them.
    std::atomic<int> fills{0};
    std::atomic<bool> done{false};
    kq_tdriveraudioreader reader = host.reader;
    std::thread audio([&] {
        int needed = 1;
        for (size_t at = 0; at < heard.size(); at += chunk) {
            // True for the request that finishes a segment. The first such request waits for one
            // fill, the next for two, and so on, so the reader does not enter a segment before its
            // new mix is complete.
            if ((at + chunk) % kq_driver_soundsegmentsize == 0) {
                while (fills.load() < needed)
                    std::this_thread::yield();
                needed++;
            }
            reader(heard.data() + at, chunk);
        }
        done.store(true);
    });
    while (!done.load()) {
        // A pump that finds nothing to fill leaves the last segment unchanged and must not be
        // counted, or the audio thread would move on too early.
        int last = ptr_tdriver.soundlastsegment;
        kq_driver_soundmixer();
        if (ptr_tdriver.soundlastsegment != last)
            fills.fetch_add(1);
        std::this_thread::yield();
    }
    audio.join();
    // The reader starts in segment 0 of the cleared ring while the first fill goes to segment 1,
    // so one segment of silence comes first. The 4096-frame loop is exactly one segment long, so
    // each later segment equals the whole tone.
    for (int i = 0; i < kq_driver_soundsegmentsize; i++)
        ASSERT_EQ(heard[static_cast<size_t>(i)], 0) << i;
    for (int s = 1; s < segments; s++)
        ASSERT_EQ(std::memcmp(heard.data() + static_cast<size_t>(s) * kq_driver_soundsegmentsize, tone.data(),
                              kq_driver_soundsegmentsize),
                  0)
            << "segment " << s;
}

// ---- the host device ----

class kq_driversounddevice : public kq_heaptest {
protected:
    // Installs no driver hooks, so the driver uses the host's own clock and SDL audio. Each test
    // sets its environment before it starts the driver.
    void SetUp() override
    {
        kq_heaptest::SetUp();
        kq_soundmixer_install();
        kq_soundmixer_setvoicebuffersize(1 << 20);
    }
    // The variables belong to the whole process and would otherwise choose the audio driver for
    // later tests too.
    void TearDown() override
    {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        kq_heaptest::TearDown();
    }
};

TEST_F(kq_driversounddevice, AnUnknownAudioDriverLeavesSoundOff)
{
    setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
    kq_driver_startdriver(nullptr);
    EXPECT_EQ(kq_driver_soundinit(), -1);
    EXPECT_EQ(kq_driver_soundinit(), -1);
    kq_tsound *s = kq_sound_create("t", 22050, 1, 100);
    EXPECT_EQ(kq_driver_soundplay(s, 255, 256, 0, 2), -1);
    EXPECT_EQ(kq_driver_soundmixer(), 0);
    kq_driver_stopdriver();
    kq_sound_free(s);
}

TEST_F(kq_driversounddevice, TenFramesOfAToneReachTheDiskDriverAsMixed)
{
    std::string file = std::string(std::getenv("TMPDIR")) + "kqtone.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    kq_driver_startdriver(nullptr);
    ASSERT_EQ(kq_driver_soundinit(), 0);
    // One segment of a 440 Hz tone: each mix of the looping voice is the whole sample.
    std::vector<int16_t> tone;
    for (int i = 0; i < kq_driver_soundsegmentsize / 4; i++) {
        // A cosine, because it begins at its peak: the first sample is 8000, or 0x1F40, whose low
        // byte 0x40 comes first on a little-endian machine. The first non-zero byte in the file is
        // thus the exact start of a frame.
        auto v = static_cast<int16_t>(std::lround(8000.0 * std::cos(2.0 * M_PI * 440.0 * i / 22050.0)));
        tone.push_back(v);
        tone.push_back(v);
    }
    kq_tsound *s = sample(tone);
    ASSERT_EQ(kq_driver_soundplay(s, 255, 256, 0, 4), 0);
    // A segment lasts about 186 ms at 22050 Hz, so pumping every 50 ms keeps ahead of the device.
    // Ten rounds take about half a second, enough for some tone to follow the silent first
    // segment.
    for (int frame = 0; frame < 10; frame++) {
        kq_driver_updatetimer();
        kq_driver_soundmixer();
        kq_driver_sleep(50);
    }
    kq_driver_soundreset();
    kq_driver_stopdriver();
    kq_sound_free(s);

    std::string bytes = readall(file);
    size_t start = bytes.find_first_not_of('\0');
    ASSERT_NE(start, std::string::npos) << "only silence reached the file";
    // The first segment is the silence of the cleared ring.
    EXPECT_EQ(start % 4, 0u);
    EXPECT_GE(start, static_cast<size_t>(kq_driver_soundsegmentsize));
    ASSERT_GE(bytes.size() - start, 8192u);
    const auto *expected = reinterpret_cast<const char *>(tone.data());
    // The tone does not end on a whole cycle, so the expected bytes restart with each segment
    // instead of following a continuous cosine.
    for (size_t i = start; i < bytes.size(); i++)
        ASSERT_EQ(bytes[i], expected[(i - start) % kq_driver_soundsegmentsize]) << i;
}

} // namespace

// ---- without the media layer ----

// A program that links no mixer nor sound: the output still runs, mixes
// silence and plays no voice; the lend puts the voices back.
TEST_F(kq_driversound, WithoutTheMediaLayersLendTheOutputIsSilentAndPlaysNoVoice)
{
    // Takes the voices away before the init. The device and ring still come up, but play returns
    // -1 and the voice queries and changes return 0.
    kq_driver_setsoundlend(nullptr);
    ASSERT_EQ(kq_driver_soundinit(), 0);
    kq_tsound *s = keep(sample(constant(4000, 12000, -12000)));
    EXPECT_EQ(kq_driver_soundplay(s, 255, 256, 0, kq_soundvoice_flaglockvoice), -1);
    for (int v : {0, 5, kq_driver_soundnbvoice - 1}) {
        EXPECT_EQ(kq_driver_soundgetstate(v), 0) << v;
        EXPECT_EQ(kq_driver_soundgetvolume(v), 0) << v;
        EXPECT_EQ(kq_driver_soundupdate(v, 100, 256, 0), 0) << v;
        EXPECT_EQ(kq_driver_soundpause(v), 0) << v;
    }
    EXPECT_EQ(kq_driver_soundmixer(), 0);
    // Filled with 0xAA and as long as the whole ring, so the count shows that both segments were
    // delivered as zeros.
    std::vector<uint8_t> out(kq_driver_soundringsize, 0xAA);
    ASSERT_NE(host.reader, nullptr);
    host.reader(out.data(), static_cast<int>(out.size()));
    EXPECT_EQ(std::count(out.begin(), out.end(), uint8_t{0}), static_cast<long>(out.size()));
    EXPECT_EQ(kq_driver_soundreset(), 0);
    // Lent again after the reset and before the new init; the same play that was refused now gets
    // voice 0.
    kq_soundoutput_lend();
    ASSERT_EQ(kq_driver_soundinit(), 0);
    EXPECT_EQ(kq_driver_soundplay(s, 255, 256, 0, kq_soundvoice_flaglockvoice), 0);
    EXPECT_EQ(kq_driver_soundgetstate(0), 1);
}
