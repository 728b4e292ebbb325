/*
 * Checks streamed wave music, from reading the file's header to the samples that reach the
 * driver's ring. Starting a music reads two blocks of 16384 bytes: the first goes to the stream
 * and the second waits in musicbuffer, with musicread as the offset in the data where the next
 * read begins. Each update offers the waiting block to the stream and reads another once it is
 * taken, starting over at the end of the data; the mixer call then fills a ring segment. These
 * tests follow that path through the global sound and driver state, so the sound output has to be
 * on before a music is started or released.
 */
#include <gtest/gtest.h>

#include "kq_testscript.h"
#include "kq_testsound.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_driverhost.h"
#include "kq_file.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_sound.h"
#include "kq_plugin.h"
#include "kq_soundmixer.h"
#include "kq_soundmixer_bind.h"
#include "kq_sys.h"

namespace {

// Bytes that name their own offset, so that any block shows where it was read.
std::string counting(int n)
{
    // Each 16-bit word holds its own index, so the block at byte 16384 begins with 8192. An odd n
    // loses the last half word in the substr.
    std::string s;
    for (int i = 0; i < n; i += 2)
        s += le16(i / 2);
    return s.substr(0, static_cast<size_t>(n));
}

class kq_soundmusic : public kq_soundtest {
protected:
    // Copies a whole block, so musicbuffer must not be null here.
    std::string block() { return std::string(static_cast<const char *>(ptr_tglobalsound.musicbuffer), 16384); }
    // The offset is in bytes, although the result is indexed in samples.
    const int16_t *ring(int byte) { return reinterpret_cast<const int16_t *>(ptr_tdriver.soundring + byte); }
};

TEST_F(kq_soundmusic, TheWaveDescriptionChecksOnlyTheForm)
{
    // Format 3 with 8 bits is described like any other; whether it can be played is decided later,
    // when the music starts.
    std::string n = file("a.wav", wave(samples(10, 1), 2, 8, 11025, 3));
    kq_tsoundwavinfo *info = kq_sound_loadwavinfo(n.c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->formtype, 0x45564157);
    EXPECT_EQ(info->formattag, 3);
    EXPECT_EQ(info->nbchannel, 2);
    EXPECT_EQ(info->samplerate, 11025);
    EXPECT_EQ(info->byterate, 11025 * 2);
    EXPECT_EQ(info->blockalign, 2);
    EXPECT_EQ(info->bitspersample, 8);
    EXPECT_EQ(info->datasize, 20);
    EXPECT_EQ(info->datastart, 44);
    // The description belongs to the caller, who has to release it.
    kq_mem_deallocdebug(info, __FILE__, __LINE__);
    std::string good = wave(samples(10, 1));
    std::string noform = good;
    // The offsets patched here and below are those of the tags in a plain 44-byte header: RIFF at
    // 0, WAVE at 8, fmt at 12 and data at 36.
    noform.replace(8, 4, "WAVX");
    std::string nodata = good;
    nodata.replace(36, 4, "dat_");
    std::string nofmt = good;
    nofmt.replace(12, 4, "fmt_");
    std::string noriff = good;
    noriff.replace(0, 4, "RIFX");
    for (const std::string &bytes : {noform, nodata, nofmt, noriff, std::string()})
        EXPECT_EQ(kq_sound_loadwavinfo(file("b.wav", bytes).c_str()), nullptr);
    EXPECT_EQ(kq_sound_loadwavinfo((dir / "none.wav").c_str()), nullptr);
}

// Lengths a writer to a pipe leaves are cut to the data the file holds; an
// empty data chunk whose header ends the file is still described.
TEST_F(kq_soundmusic, PipedLengthsAreCutToTheFileAndAnEmptyDataIsFound)
{
    std::string w = wave(counting(20000), 2);
    // Bytes 4 to 7 hold the RIFF length and bytes 40 to 43 the data length; both now claim more
    // than the file has.
    w.replace(4, 4, le32(static_cast<int>(0x80000000u)));
    w.replace(40, 4, le32(-1));
    kq_tsoundwavinfo *info = kq_sound_loadwavinfo(file("p.wav", w).c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->datasize, 20000);
    EXPECT_EQ(info->datastart, 44);
    kq_mem_deallocdebug(info, __FILE__, __LINE__);
    kq_sound_initmusic(file("p.wav", w).c_str(), 255, 0);
    ASSERT_NE(ptr_tglobalsound.musicbuffer, nullptr);
    // The first block takes 16384 bytes, the second the remaining 3616 and then 12768 from the
    // start.
    EXPECT_EQ(ptr_tglobalsound.musicread, 32768 - 20000) << "the second block wrapped at the data's real end";
    kq_sound_resetmusic();
    info = kq_sound_loadwavinfo(file("e.wav", wave("")).c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->datasize, 0);
    EXPECT_EQ(info->datastart, 44);
    kq_mem_deallocdebug(info, __FILE__, __LINE__);
}

TEST_F(kq_soundmusic, BlocksWrapAtTheEndOfTheData)
{
    std::string data = counting(40000);
    // The LIST chunk is not sound: its 0x7f bytes would break the comparisons below if a block
    // picked them up.
    std::string n = file("m.wav", wave(data, 2, 16, 22050, 1, "LIST" + le32(8) + std::string(8, '\x7f')));
    kq_sound_initmusic(n.c_str(), 255, 0);
    ASSERT_NE(ptr_tglobalsound.musicbuffer, nullptr);
    EXPECT_EQ(ptr_tglobalsound.musicblock, 16384);
    EXPECT_EQ(ptr_tglobalsound.musicread, 32768);
    // The waiting block is already the second one.
    EXPECT_EQ(block(), data.substr(16384, 16384));
    // The stream took the first block.
    kq_sound_mixer();
    EXPECT_EQ(std::memcmp(ring(kq_driver_soundsegmentsize), data.data(), 16384), 0);
    // The answer is 1 because the block just read passed the end of the data; the next one does
    // not and gives 0.
    EXPECT_EQ(kq_sound_updatemusic(255, 0), 1);
    EXPECT_EQ(ptr_tglobalsound.musicread, 9152);
    // From 32768 only 7232 bytes are left, so the block is filled with 9152 from the start.
    EXPECT_EQ(block(), data.substr(32768, 7232) + data.substr(0, 9152));
    EXPECT_EQ(kq_sound_updatemusic(255, 0), 0);
    EXPECT_EQ(ptr_tglobalsound.musicread, 9152 + 16384);
    kq_sound_resetmusic();
    EXPECT_EQ(ptr_tglobalsound.musicbuffer, nullptr);
    EXPECT_EQ(ptr_tglobalsound.musicinfo, nullptr);
    // With the music released no stream is open, and the driver refuses the block.
    EXPECT_EQ(kq_driver_soundwritedoublebuffer(data.data(), 255, 0), -1);
}

TEST_F(kq_soundmusic, AFullQueueHoldsTheBlockBack)
{
    std::string data = counting(40000);
    kq_sound_initmusic(file("m.wav", wave(data, 2)).c_str(), 255, 0);
    int taken = 0;
    // The mixer is not called, so nothing drains the queue. A block that is taken moves musicread
    // by 16384 within 40000 bytes and so always changes it; an unchanged value means the queue was
    // full. The limit of 100 ends the loop if that never happens.
    for (; taken < 100; taken++) {
        int before = ptr_tglobalsound.musicread;
        kq_sound_updatemusic(255, 0);
        if (ptr_tglobalsound.musicread == before)
            break;
    }
    // Two blocks ahead of a segment and a long frame: at least three more.
    EXPECT_GE(taken, 3);
    EXPECT_LT(taken, 100);
    int read = ptr_tglobalsound.musicread;
    EXPECT_EQ(kq_sound_updatemusic(255, 0), 0);
    // Nothing is read while the waiting block is refused; reading on would overwrite it and skip
    // 16384 bytes of music.
    EXPECT_EQ(ptr_tglobalsound.musicread, read);
    kq_sound_resetmusic();
}

TEST_F(kq_soundmusic, DataShorterThanABlockRepeatsWithoutReadingPastIt)
{
    std::string data = counting(1000);
    std::string n = file("s.wav", wave(data, 1, 16, 22050, 1, "LIST" + le32(8) + std::string(8, '\x7f')));
    kq_sound_initmusic(n.c_str(), 255, 0);
    ASSERT_NE(ptr_tglobalsound.musicbuffer, nullptr);
    std::string looped;
    // Fifty copies give 50000 bytes, enough to cut a whole block at any offset used below.
    while (looped.size() < 3 * 16384)
        looped += data;
    // The second block continues where the first left off.
    EXPECT_EQ(block(), looped.substr(16384 % 1000, 16384));
    // After two blocks the offset is 32768 % 1000 = 768, and after three 49152 % 1000 = 152.
    EXPECT_EQ(ptr_tglobalsound.musicread, (2 * 16384) % 1000);
    kq_sound_mixer();
    EXPECT_EQ(kq_sound_updatemusic(255, 0), 1);
    EXPECT_EQ(ptr_tglobalsound.musicread, (3 * 16384) % 1000);
    EXPECT_EQ(block(), looped.substr((2 * 16384) % 1000, 16384));
    // An empty data chunk is refused.
    kq_sound_initmusic(file("e.wav", wave("")).c_str(), 255, 0);
    EXPECT_EQ(ptr_tglobalsound.musicbuffer, nullptr);
}

TEST_F(kq_soundmusic, ANewMusicReleasesTheOldOneEvenWhenItIsNoWave)
{
    std::string a = file("a.wav", wave(counting(40000), 2));
    kq_sound_initmusic(a.c_str(), 255, 0);
    ASSERT_NE(ptr_tglobalsound.musicbuffer, nullptr);
    kq_sound_initmusic(file("b.txt", "not a wave file at all").c_str(), 255, 0);
    // The old music is let go before the new file is judged, so a failed start leaves no music at
    // all.
    EXPECT_EQ(ptr_tglobalsound.musicbuffer, nullptr);
    EXPECT_EQ(ptr_tglobalsound.musicinfo, nullptr);
    EXPECT_EQ(kq_driver_soundwritedoublebuffer(ptr_tglobalsound.voices, 255, 0), -1);
    EXPECT_EQ(kq_sound_updatemusic(255, 0), 1);
    // The volume is scaled by the global volume.
    kq_sound_setglobalvolume(128);
    kq_sound_initmusic(a.c_str(), 200, -40);
    kq_sound_mixer();
    int16_t first = reinterpret_cast<const int16_t *>(counting(4).data())[0];
    EXPECT_EQ(ring(kq_driver_soundsegmentsize)[0], (first * 100) >> 8);
    kq_sound_resetmusic();
}

TEST_F(kq_soundmusic, OtherSampleFormatsAreReadInSilence)
{
    std::string data = counting(40000);
    kq_sound_initmusic(file("u8.wav", wave(data, 1, 8)).c_str(), 255, 0);
    ASSERT_NE(ptr_tglobalsound.musicbuffer, nullptr);
    // 8-bit data opens no stream, though its blocks are still read.
    EXPECT_EQ(kq_driver_soundwritedoublebuffer(ptr_tglobalsound.voices, 255, 0), -1);
    // Each update reads the next block as if it had been played.
    EXPECT_EQ(kq_sound_updatemusic(255, 0), 1);
    // Two blocks at the start and one here make 49152 bytes, which is 9152 past the end of 40000.
    EXPECT_EQ(ptr_tglobalsound.musicread, 9152);
    EXPECT_EQ(kq_sound_updatemusic(255, 0), 0);
    EXPECT_EQ(ptr_tglobalsound.musicread, 9152 + 16384);
    kq_sound_mixer();
    for (int i = 0; i < kq_driver_soundringsize; i++)
        ASSERT_EQ(ptr_tdriver.soundring[i], 0) << i;
}

TEST_F(kq_soundmusic, WithoutMusicOrOutputUpdatesAnswerOne)
{
    EXPECT_EQ(kq_sound_updatemusic(255, 0), 1);
    // Releasing when there is no music must do no harm.
    kq_sound_resetmusic();
    std::string a = file("a.wav", wave(counting(40000), 2));
    kq_sound_initmusic(a.c_str(), 255, 0);
    // The last reset leaves the music to its owner.
    kq_sound_reset();
    EXPECT_NE(ptr_tglobalsound.musicbuffer, nullptr);
    EXPECT_EQ(kq_sound_updatemusic(255, 0), 1);
    // With the output off this call releases nothing, which is why the buffer is still there.
    // Music has to be released before kq_sound_reset, or after the next kq_sound_init as below.
    kq_sound_resetmusic();
    EXPECT_NE(ptr_tglobalsound.musicbuffer, nullptr);
    kq_sound_initmusic(a.c_str(), 255, 0);
    kq_sound_init();
    kq_sound_resetmusic();
    EXPECT_EQ(ptr_tglobalsound.musicbuffer, nullptr);
}

// A script resets the mixer and initialises it again while a music plays:
// the segments filled meanwhile are silence, then the music is heard again,
// and the heap's blocks stay whole.
TEST_F(kq_soundmusic, AScriptResettingAndInitialisingTheMixerHearsSilenceThenSound)
{
    kq_plugin_install();
    // Makes the mixer's functions available to the script, so it has to come before the script is
    // loaded.
    kq_plugin_callbackinsert("kq_zov_importcb", reinterpret_cast<kq_tpluginfunction>(kq_soundmixer_ginstall), 1);
    std::string data = samples(40000, 700);
    kq_sound_initmusic(file("m.wav", wave(data, 2)).c_str(), 255, 0);
    ASSERT_NE(ptr_tglobalsound.musicbuffer, nullptr);
    std::vector<uint8_t> out(kq_driver_soundsegmentsize);
    // The reader takes the segment it is on (none before the first frame),
    // the music and the mixer fill the other: its samples all 700 or all 0.
    int frames = 0;
    // Plays one frame: the reader frees a segment, the music queues its block, and only then does
    // the mixer fill the segment. The segment checked is the one written last, in full, so a
    // change that takes effect halfway through would show. A failed ASSERT leaves the lambda only.
    auto frame = [&](int want) {
        if (frames++ > 0)
            reader(out.data(), kq_driver_soundsegmentsize);
        kq_sound_updatemusic(255, 0);
        kq_sound_mixer();
        const int16_t *seg = ring(ptr_tdriver.soundlastsegment * kq_driver_soundsegmentsize);
        for (int i = 0; i < kq_driver_soundsegmentsize / 2; i++)
            ASSERT_EQ(seg[i], want) << i;
    };
    kq_sys_setdebugmode(2); // every heap call checks the whole heap while the music streams
    {
        kq_testscript s("sound_mixerreset.zov");
        ASSERT_NE(s.cls, nullptr);
        auto run = [&](const char *label) {
            return kq_zov_execute(s.cls, kq_zov_getlabeladress(s.cls, label), 0, 0.0f, nullptr);
        };
        frame(700);
        EXPECT_EQ(run("reset"), 0);
        // Two silent frames in a row show that nothing from before the reset is left in either
        // half of the ring.
        frame(0);
        frame(0);
        EXPECT_EQ(kq_lowmem_checkall(), 0);
        EXPECT_EQ(run("init"), 0);
        // The script's own variable must have received the new mix buffer.
        EXPECT_NE(s.named("mixbuffer").value.p, nullptr);
        frame(700);
        frame(700);
        EXPECT_EQ(kq_lowmem_checkall(), 0);
    }
    // The debug mode is global and would slow or change later tests if it stayed.
    kq_sys_setdebugmode(kq_sys_debugdefault);
    kq_sound_resetmusic();
    kq_plugin_uninstall();
}

} // namespace
