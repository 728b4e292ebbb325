/*
 * Plays 16-bit sample blocks through the driver's double-buffered stream and compares what the
 * mixer leaves in the sound ring with values worked out by hand or by a second calculation. In the
 * first group a fake audio device stores the reader callback, so a segment is consumed exactly
 * when a test asks for it, and time moves by a scripted clock. A test opens a stream with its
 * first block, queues more, runs the mixer, then looks at the ring segment just filled. The last
 * group drives a real SDL disk output from a WAV file to the bytes written.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"
#include "kq_testhost.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_driverhost.h"
#include "kq_file.h"
#include "kq_sound.h"
#include "kq_soundmixer.h"
#include "kq_sys.h"

namespace {

kq_tdriveraudioreader reader = nullptr;

// Keeps the driver's reader callback for hear() and returns 0 so that sound init succeeds. Nothing
// calls the reader in the background, which makes the ring contents repeatable.
int fakeopen(void *, int, int, kq_tdriveraudioreader r)
{
    reader = r;
    return 0;
}

void fakeclose(void *) {}

// Frames of 16-bit samples with distinct values.
std::vector<int16_t> pattern(int nbsample, int seed)
{
    std::vector<int16_t> v;
    // 37 shares no factor with 60000, so values repeat only after 60000 samples, and they stay
    // within -30000 to 29999. Seed 11 starts -29989, -29952. A frame that is shifted, skipped or
    // doubled therefore shows up in a comparison.
    for (int i = 0; i < nbsample; i++)
        v.push_back(static_cast<int16_t>((i * 37 + seed) % 60000 - 30000));
    return v;
}

class kq_driverstream : public kq_heaptest {
protected:
    kq_ttestcapture capture;
    std::unique_ptr<kq_testhost> host;
    void SetUp() override
    {
        kq_heaptest::SetUp();
        host = std::make_unique<kq_testhost>(capture, 1000);
        // Starts from the hooks in force and swaps the audio pair alone. This must come after the
        // host is built and before the driver starts, or sound init would not reach fakeopen and
        // reader would stay null.
        kq_tdriverhooks h = *kq_driver_gethooks();
        h.audioopen = fakeopen;
        h.audioclose = fakeclose;
        kq_driver_sethooks(&h);
        kq_soundmixer_install();
        kq_soundmixer_setvoicebuffersize(1 << 20);
        kq_driver_startdriver(nullptr);
        ASSERT_EQ(kq_driver_soundinit(), 0);
        // The first frame after start is the longest: spend it here.
        frame(20);
    }
    void TearDown() override
    {
        kq_driver_stopdriver();
        host.reset();
        // Counted after the driver and host are gone, so a sound that a test creates and does not
        // free fails here.
        EXPECT_EQ(liveblocks(), 0);
        kq_heaptest::TearDown();
    }
    // One frame of ms milliseconds on the scripted clock.
    void frame(int ms)
    {
        host->frame(0).advance = ms;
        kq_driver_updatetimer();
        kq_tdriverevent e;
        // Drains the host's events until none is left; no test in this group looks at them.
        while (host->pollevent(&e) != 0) {
        }
    }
    // The offset is in bytes although the result points to samples: ring(0) is the first segment,
    // ring(kq_driver_soundsegmentsize) the second.
    const int16_t *ring(int byte) { return reinterpret_cast<const int16_t *>(ptr_tdriver.soundring + byte); }
    // The reader moves on by one segment.
    void hear()
    {
        // The bytes read are dropped; what matters is that the next mix fills the other segment.
        // The first mix after SetUp lands in the second segment, the one after a hear() in the
        // first, and after two in the second again.
        std::vector<uint8_t> out(kq_driver_soundsegmentsize);
        reader(out.data(), kq_driver_soundsegmentsize);
    }
};

TEST_F(kq_driverstream, FullVolumeAtTheOutputRateLandsInTheRingByteForByte)
{
    // A looping voice at volume 0 mixes nothing beneath the stream.
    kq_tsound *quiet = kq_sound_create("q", 22050, 1, 1000);
    std::memcpy(quiet->buffer, pattern(2000, 5).data(), 4000);
    ASSERT_EQ(kq_driver_soundplay(quiet, 0, 256, 0, 4), 0);
    std::vector<int16_t> block = pattern(kq_driver_soundsegmentsize / 2, 11);
    // The byte size covers two blocks, so each block here is exactly one segment. Volume 255 with
    // panning 0 must leave samples unscaled, which is why a plain memcmp can be used.
    ASSERT_EQ(kq_driver_soundinitdoublebuffer(block.data(), 22050, 1, 2 * kq_driver_soundsegmentsize, 255, 0), 0);
    kq_driver_soundmixer();
    EXPECT_EQ(std::memcmp(ring(kq_driver_soundsegmentsize), block.data(), kq_driver_soundsegmentsize), 0);
    kq_sound_free(quiet);
}

TEST_F(kq_driverstream, HalfRateMonoUsesEachFrameTwiceInBothChannels)
{
    // A segment holds 4-byte stereo output frames. At half the output rate each mono source frame
    // fills two of them, or 8 bytes, so this block fills one segment exactly.
    constexpr int nbframe = kq_driver_soundsegmentsize / 8;
    std::vector<int16_t> block = pattern(nbframe, 3);
    ASSERT_EQ(kq_driver_soundinitdoublebuffer(block.data(), 11025, 0, 4 * nbframe, 255, 0), 0);
    kq_driver_soundmixer();
    const int16_t *out = ring(kq_driver_soundsegmentsize);
    for (int k = 0; k < 2 * nbframe; k++) {
        ASSERT_EQ(out[2 * k], block[static_cast<size_t>(k / 2)]) << k;
        ASSERT_EQ(out[2 * k + 1], block[static_cast<size_t>(k / 2)]) << k;
    }
}

TEST_F(kq_driverstream, ResampledFramesStepAcrossBlocksWithTheirOwnGains)
{
    // 16000 Hz: 185/256 of a source frame per output frame; blocks of 100
    // frames, each with its own volume and panning.
    constexpr int blockframes = 100;
    std::vector<std::vector<int16_t>> blocks;
    std::vector<int> volumes, pannings;
    auto add = [&](int j) {
        blocks.push_back(pattern(blockframes, j * 101));
        volumes.push_back(100 + j % 15 * 10);
        pannings.push_back((j % 3 - 1) * 50);
    };
    add(0);
    ASSERT_EQ(kq_driver_soundinitdoublebuffer(blocks[0].data(), 16000, 0, 4 * blockframes, volumes[0], pannings[0]), 0);
    for (int j = 1;; j++) {
        add(j);
        // Fills the queue until a write is refused. The refused block is removed again, so that
        // blocks holds exactly what the stream will play, in order.
        if (kq_driver_soundwritedoublebuffer(blocks.back().data(), volumes.back(), pannings.back()) != 1) {
            blocks.pop_back();
            break;
        }
    }
    kq_driver_soundmixer();
    // A segment is 8192 samples, or 4096 stereo frames. It is copied out before the next mix, and
    // the two segments together give the 8192 frames checked below.
    std::vector<int16_t> heard(ring(kq_driver_soundsegmentsize), ring(kq_driver_soundsegmentsize) + 8192);
    hear();
    kq_driver_soundmixer();
    heard.insert(heard.end(), ring(0), ring(0) + 8192);
    // Source position as a whole frame i and a fraction f in 256ths, carried across block borders
    // without a restart.
    int64_t i = 0;
    int f = 0;
    for (int k = 0; k < 8192; k++) {
        size_t b = static_cast<size_t>(i / blockframes);
        // 8192 output frames reach source frame 5919, so at least 60 accepted blocks are needed.
        ASSERT_LT(b, blocks.size());
        int vol = volumes[b], pan = pannings[b];
        // Positive panning lowers the left gain, negative the right. Block 2 has volume 120 and
        // panning 50: left is 120 * 205 / 255 = 96, right stays 120.
        int left = pan > 0 ? vol * (255 - pan) / 255 : vol;
        int right = pan < 0 ? vol * (255 + pan) / 255 : vol;
        int sample = blocks[b][static_cast<size_t>(i % blockframes)];
        ASSERT_EQ(heard[2 * static_cast<size_t>(k)], (sample * left) >> 8) << k;
        ASSERT_EQ(heard[2 * static_cast<size_t>(k) + 1], (sample * right) >> 8) << k;
        // The step is 16000 * 256 / 22050 cut down to 185. From f = 0 the sums are 185, then 370,
        // which moves i to 1 and leaves f = 114; the first outputs thus use source frames 0, 0, 1,
        // 2.
        int t = f + 185;
        i += t >> 8;
        f = t & 255;
    }
}

TEST_F(kq_driverstream, GainsFollowTheMixerAndSumsAreClamped)
{
    // A full-scale voice under the stream: the sum saturates.
    kq_tsound *loud = kq_sound_create("l", 22050, 1, 1000);
    auto *v = static_cast<int16_t *>(loud->buffer);
    for (int i = 0; i < 2000; i++)
        v[i] = 30000;
    ASSERT_EQ(kq_driver_soundplay(loud, 255, 256, 0, 4), 0);
    std::vector<int16_t> block(kq_driver_soundsegmentsize / 2, 10000);
    // Sample 1 is the right channel of frame 0. Left adds up to 30000 + 6093 = 36093 and is
    // clamped; right gives 30000 - 7813 = 22187 and is not, so both outcomes are seen in one
    // frame.
    block[1] = -10000;
    ASSERT_EQ(kq_driver_soundinitdoublebuffer(block.data(), 22050, 1, 2 * kq_driver_soundsegmentsize, 200, 55), 0);
    kq_driver_soundmixer();
    // Panning 55 leaves the left gain at 200 * 200 / 255 = 156, the right at 200.
    EXPECT_EQ(ring(kq_driver_soundsegmentsize)[0], 32767);
    EXPECT_EQ(ring(kq_driver_soundsegmentsize)[1], 30000 + ((-10000 * 200) >> 8));
    kq_sound_free(loud);
    kq_driver_soundresetdoublebuffer();
    std::vector<int16_t> low(kq_driver_soundsegmentsize / 2, -30000);
    kq_driver_soundstop(0);
    // Panning 1 gives gains of 254 and 255, and both are now applied with the shift by 8, unlike
    // the centred full-volume case. The shift rounds down: -29765.6 becomes -29766 on the left,
    // and the right becomes -29883.
    ASSERT_EQ(kq_driver_soundinitdoublebuffer(low.data(), 22050, 1, 2 * kq_driver_soundsegmentsize, 255, 1), 0);
    hear();
    kq_driver_soundmixer();
    EXPECT_EQ(ring(0)[0], (-30000 * 254) >> 8);
    EXPECT_EQ(ring(0)[1], (-30000 * 255) >> 8);
}

TEST_F(kq_driverstream, WritesWaitUntilThePlayedPositionFreesABlock)
{
    // 100 ms blocks at 22050 Hz stereo; each 20 ms frame plays 441 frames.
    constexpr int blockframes = 2205;
    std::vector<int16_t> block = pattern(2 * blockframes, 1);
    // Two blocks of 2205 frames at 4 bytes each make 8 * blockframes bytes.
    ASSERT_EQ(kq_driver_soundinitdoublebuffer(block.data(), 22050, 1, 8 * blockframes, 255, 0), 0);
    int accepted = 0;
    while (kq_driver_soundwritedoublebuffer(block.data(), 255, 0) == 1)
        accepted++;
    // At least two blocks, and enough for two segments ahead and a 100 ms frame.
    EXPECT_GE(accepted + 1, 2);
    // The block given at init counts too, hence accepted + 1. The sum is 12602 frames, so six
    // blocks or more must fit.
    EXPECT_GE((accepted + 1) * blockframes, 2 * 4096 + 2205 + blockframes);
    // Four frames play 1764 of the 2205 frames in a block, so no block is free yet. The fifth
    // reaches 2205 exactly and frees one, which the next write takes.
    for (int f = 1; f <= 4; f++) {
        frame(20);
        kq_driver_soundmixer();
        EXPECT_EQ(kq_driver_soundwritedoublebuffer(block.data(), 255, 0), 0) << f;
    }
    frame(20);
    kq_driver_soundmixer();
    EXPECT_EQ(kq_driver_soundwritedoublebuffer(block.data(), 255, 0), 1);
    EXPECT_EQ(kq_driver_soundwritedoublebuffer(block.data(), 255, 0), 0);
}

TEST_F(kq_driverstream, ThePlayedPositionNeverPassesWhatWasMixed)
{
    // Blocks of 100 frames and frames of two seconds.
    std::vector<int16_t> block = pattern(200, 2);
    ASSERT_EQ(kq_driver_soundinitdoublebuffer(block.data(), 22050, 1, 800, 255, 0), 0);
    int accepted = 0;
    while (kq_driver_soundwritedoublebuffer(block.data(), 255, 0) == 1)
        accepted++;
    for (int f = 0; f < 5; f++) {
        // Five such frames let the clock pass 220500 output frames, far more than was mixed, while
        // no hear() frees a segment.
        frame(2000);
        kq_driver_soundmixer();
    }
    // The first fill mixed one segment of it, and no more than that was played.
    int again = 0;
    while (kq_driver_soundwritedoublebuffer(block.data(), 255, 0) == 1)
        again++;
    // More than a segment was queued, so the count below is limited by the played position and not
    // by running out of blocks.
    EXPECT_GT(accepted * 100, 4096);
    // 4096 played frames finish 40 blocks; the 41st has 96 of its 100 frames played and still
    // holds its place.
    EXPECT_EQ(again, 4096 / 100);
    // Nothing further is mixed until the reader moves on.
    frame(2000);
    kq_driver_soundmixer();
    EXPECT_EQ(kq_driver_soundwritedoublebuffer(block.data(), 255, 0), 0);
}

TEST_F(kq_driverstream, AnUnwrittenStreamAddsSilence)
{
    std::vector<int16_t> block = pattern(kq_driver_soundsegmentsize / 2, 9);
    ASSERT_EQ(kq_driver_soundinitdoublebuffer(block.data(), 22050, 1, 2 * kq_driver_soundsegmentsize, 255, 0), 0);
    kq_driver_soundmixer();
    hear();
    // The first mix used up the single block, so this one finds the stream empty and must clear
    // the first segment rather than repeat old samples.
    kq_driver_soundmixer();
    for (int i = 0; i < kq_driver_soundsegmentsize; i++)
        ASSERT_EQ(ptr_tdriver.soundring[i], 0) << i;
    // A block written late is heard from its first frame.
    ASSERT_EQ(kq_driver_soundwritedoublebuffer(block.data(), 255, 0), 1);
    hear();
    kq_driver_soundmixer();
    EXPECT_EQ(std::memcmp(ring(kq_driver_soundsegmentsize), block.data(), kq_driver_soundsegmentsize), 0);
}

TEST_F(kq_driverstream, BadArgumentsAreRefused)
{
    std::vector<int16_t> block(4096);
    // Besides a null pointer and bad rates or channel flags, sizes are refused when half of them
    // is not a whole number of frames: 2 bytes mono leave 1 per block, 12 bytes stereo leave 6.
    struct {
        void *samples;
        int frequency, stereo, bytesize;
    } cases[] = {
        {nullptr, 22050, 1, 8192}, {block.data(), 0, 1, 8192},  {block.data(), -5, 1, 8192},
        {block.data(), 22050, 2, 8192}, {block.data(), 22050, -1, 8192}, {block.data(), 22050, 1, 0},
        {block.data(), 22050, 1, -8}, {block.data(), 22050, 0, 2}, {block.data(), 22050, 1, 12},
        {block.data(), 22050, 0, 3},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kq_driver_soundinitdoublebuffer(c.samples, c.frequency, c.stereo, c.bytesize, 255, 0), -1)
            << c.frequency << " " << c.stereo << " " << c.bytesize;
    // With no stream open a write gives -1, distinct from the 0 of a full queue.
    EXPECT_EQ(kq_driver_soundwritedoublebuffer(block.data(), 255, 0), -1);
    // A frame of 4 bytes fits a block of 4; a good init replaces the stream.
    EXPECT_EQ(kq_driver_soundinitdoublebuffer(block.data(), 22050, 1, 8, 255, 0), 0);
    // Volume and panning far out of range are no ground for refusal. Four bytes of mono are two
    // blocks of one frame each.
    EXPECT_EQ(kq_driver_soundinitdoublebuffer(block.data(), 44100, 0, 4, 999, -999), 0);
    EXPECT_EQ(kq_driver_soundwritedoublebuffer(block.data(), 255, 0), 1);
    EXPECT_EQ(kq_driver_soundresetdoublebuffer(), 0);
    EXPECT_EQ(kq_driver_soundwritedoublebuffer(block.data(), 255, 0), -1);
    // Reset of the output ends it too, and with the output off nothing starts.
    EXPECT_EQ(kq_driver_soundinitdoublebuffer(block.data(), 22050, 1, 8, 255, 0), 0);
    kq_driver_soundreset();
    EXPECT_EQ(kq_driver_soundwritedoublebuffer(block.data(), 255, 0), -1);
    EXPECT_EQ(kq_driver_soundinitdoublebuffer(block.data(), 22050, 1, 8, 255, 0), -1);
}

// ---- the host device ----

std::string le16(int v)
{
    // Low byte first: 22050 is 0x5622 and gives 0x22, 0x56. The braces build a string of two
    // characters, so zero bytes are kept, and masking lets negative samples through as two's
    // complement.
    return std::string{static_cast<char>(v & 255), static_cast<char>((v >> 8) & 255)};
}

std::string le32(int v)
{
    return le16(v & 0xffff) + le16((v >> 16) & 0xffff);
}

class kq_driverstreamdevice : public kq_heaptest {
protected:
    void TearDown() override
    {
        // The environment belongs to the whole process, so a later test would otherwise open the
        // disk driver as well.
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        kq_heaptest::TearDown();
    }
};

TEST_F(kq_driverstreamdevice, ALoopingMusicReachesTheDiskDriver)
{
    std::string dir = std::getenv("TMPDIR");
    std::string out = dir + "/kqmusic.raw";
    std::string wav = dir + "/kqmusic.wav";
    // Two seconds of a 440 Hz tone, 16-bit stereo at 22050 Hz.
    std::string data;
    for (int i = 0; i < 44100; i++) {
        int v = static_cast<int>(std::lround(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / 22050.0)));
        data += le16(v) + le16(v);
    }
    // The 36 counts the bytes after the RIFF size field and before the samples: 4 for WAVE, 24 for
    // the format chunk, 8 for the data chunk's header.
    std::string file = "RIFF" + le32(static_cast<int>(36 + data.size())) + "WAVE" + "fmt " + le32(16) + le16(1) +
                       le16(2) + le32(22050) + le32(22050 * 4) + le16(4) + le16(16) + "data" +
                       le32(static_cast<int>(data.size())) + data;
    writeall(wav, file);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    kq_soundmixer_install();
    kq_driver_startdriver(nullptr);
    kq_sound_init();
    ASSERT_NE(kq_driver_issoundenabled(), 0);
    kq_sound_initmusic(wav.c_str(), 255, 0);
    // Sixteen rounds of 50 ms are about 800 ms, while a segment lasts about 186 ms, so several
    // segments reach the file. Each round feeds the stream before mixing.
    for (int frame = 0; frame < 16; frame++) {
        kq_driver_updatetimer();
        kq_sound_updatemusic(255, 0);
        kq_sound_mixer();
        kq_driver_sleep(50);
    }
    kq_sound_resetmusic();
    kq_sound_reset();
    kq_driver_stopdriver();
    std::filesystem::remove(wav);

    std::string heard = readall(out);
    // The file may open with silence of unknown length. Frame 1 of the tone is 1000, or 0x03E8,
    // whose low byte is not zero, so the search stops on the 4-byte frame border checked below.
    size_t start = heard.find_first_not_of('\0');
    ASSERT_NE(start, std::string::npos) << "only silence reached the file";
    EXPECT_EQ(start % 4, 0u);
    // The tone's first zero sample leads in: step back to the frame of silence before it.
    ASSERT_GE(start, 4u);
    start -= 4;
    ASSERT_GE(heard.size() - start, static_cast<size_t>(kq_driver_soundsegmentsize));
    EXPECT_EQ(heard.compare(start, kq_driver_soundsegmentsize, data, 0, kq_driver_soundsegmentsize), 0);
}

} // namespace
