/*
 * Exercises the sound cache, the queue that loads files a block at a time, nested init and reset
 * calls, and the random ambient sounds, using small wave files and the live ptr_tglobalsound
 * state. A play of an uncached name loads at once or, when a stream block size is set, returns -1
 * and leaves a queue entry that further kq_sound_mixer calls read until the sound lands in a cache
 * cell. The tests therefore look at queue, cells and voice 0 between mixer calls. Sound is already
 * initialised when a test body starts, except in the kq_soundcacheoff variant.
 */
#include <gtest/gtest.h>

#include "kq_testsound.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_file.h"
#include "kq_sound.h"
#include "kq_soundmixer.h"
#include "kq_sys.h"
#include "kq_xarray.h"

namespace {

class kq_soundcache : public kq_soundtest {
protected:
    // Name i: a mono file of 100 + i samples.
    std::string name(int i) { return (dir / ("s" + std::to_string(i) + ".wav")).string(); }
    void makefiles(int n)
    {
        // Each file has its own length, 101 samples for the first and 117 for the seventeenth, so
        // a sample count tells which file a cell holds.
        for (int i = 1; i <= n; i++)
            file("s" + std::to_string(i) + ".wav", wave(samples(100 + i, i)));
    }
    // Points into the live array; fetch it anew after a resize or reset, since the cells may have
    // moved.
    kq_tsoundcache *cell(int i)
    {
        return static_cast<kq_tsoundcache *>(kq_xarray_getcell(ptr_tglobalsound.cache, i, 0));
    }
};

class kq_soundcacheoff : public kq_soundcache {
protected:
    void SetUp() override
    {
        // Has to be cleared before the base SetUp runs, which would otherwise start sound.
        init = false;
        kq_soundcache::SetUp();
    }
};

TEST_F(kq_soundcache, TheSeventeenthNameReplacesTheOldestCell)
{
    makefiles(17);
    for (int i = 1; i <= 16; i++)
        kq_sound_cache(name(i).c_str());
    // Age is the number of the call that last touched the cell, not the time since its use: after
    // sixteen calls cell 0 holds 1 and cell 15 holds 16. The smallest age marks the oldest cell.
    for (int i = 0; i < 16; i++)
        ASSERT_EQ(cell(i)->age, i + 1) << i;
    kq_sound_cache(name(17).c_str());
    EXPECT_EQ(std::string(cell(0)->name), name(17));
    // The 117 samples show that the sound was replaced along with the name.
    EXPECT_EQ(kq_sound_getnbsample(cell(0)->sound), 117);
    EXPECT_EQ(std::string(cell(1)->name), name(2));
}

TEST_F(kq_soundcache, ARefreshedNameKeepsItsCell)
{
    makefiles(17);
    for (int i = 1; i <= 16; i++)
        kq_sound_cache(name(i).c_str());
    // A hit in any case of the name.
    std::string upper = name(1);
    upper.replace(upper.size() - 6, 6, "S1.WAV");
    // The hit gives cell 0 a newer age, so the next new name evicts cell 1, whose age is still 2.
    kq_sound_cache(upper.c_str());
    kq_sound_cache(name(17).c_str());
    EXPECT_EQ(std::string(cell(0)->name), name(1));
    EXPECT_EQ(std::string(cell(1)->name), name(17));
    // Every cell younger than 16 calls: nothing is cached, a play loads and frees.
    std::string extra = file("x.wav", wave(samples(50, 9)));
    for (int i = 0; i < 16; i++)
        cell(i)->age = 2;
    // No block size is set, so the file loads within this call and voice 0 starts. Its size is 50
    // samples of 2 bytes, 100, although no cell took the name.
    EXPECT_EQ(kq_sound_play2d(extra.c_str(), 255, 256, 0, kq_soundvoice_flaglockvoice), 0);
    EXPECT_EQ(kq_sound_voicegetsize(0), 100);
    for (int i = 0; i < 16; i++)
        ASSERT_NE(std::string(cell(i)->name), extra) << i;
}

TEST_F(kq_soundcache, TheCacheShrinksFromItsEndAndGrowsEmpty)
{
    makefiles(16);
    for (int i = 1; i <= 16; i++)
        kq_sound_cache(name(i).c_str());
    kq_sound_setcachesize(4);
    EXPECT_EQ(kq_sound_getcachesize(), 4);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(std::string(cell(i)->name), name(i + 1));
    kq_sound_setcachesize(20);
    EXPECT_EQ(kq_sound_getcachesize(), 20);
    // Cells 4 to 15 were in use before the shrink and must not come back with their old sounds.
    for (int i = 4; i < 20; i++)
        EXPECT_EQ(cell(i)->sound, nullptr) << i;
    kq_sound_setcachesize(-1);
    EXPECT_EQ(kq_sound_getcachesize(), 20);
    // Counts whose cells no heap block holds change nothing, at once.
    for (int huge : {0x7fffffff, 0x20000001, static_cast<int>(INT32_MAX / sizeof(kq_tsoundcache)) + 1}) {
        // The last count is the smallest whose byte size exceeds INT32_MAX. The middle one catches
        // a 32-bit product: with a cell size that is a multiple of 8, 0x20000001 cells wrap round
        // to the size of a single cell.
        kq_sound_setcachesize(huge);
        EXPECT_EQ(kq_sound_getcachesize(), 20) << huge;
    }
    kq_sound_uncacheall();
    EXPECT_EQ(kq_sound_getcachesize(), 20);
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(cell(i)->sound, nullptr) << i;
}

TEST_F(kq_soundcache, AQueuedFileLoadsABlockAFrameAndPlaysWhenComplete)
{
    // 44 bytes of header and 19956 of samples: five reads of 4096.
    std::string n = file("q.wav", wave(samples(9978, 500)));
    // The frame count below rests on this size: four reads take 16384 bytes and the fifth takes
    // the remaining 3616.
    ASSERT_EQ(kq_file_getsize(n.c_str()), 20000);
    kq_sound_setstreamblocksize(4096);
    EXPECT_EQ(kq_sound_play2d(n.c_str(), 255, 256, 0, 0), -1);
    EXPECT_EQ(ptr_tglobalsound.nbqueue, 1);
    EXPECT_EQ(kq_sound_play2d(n.c_str(), 255, 256, 0, 0), -1);
    EXPECT_EQ(ptr_tglobalsound.nbqueue, 1);
    for (int f = 1; f <= 4; f++) {
        kq_sound_mixer();
        ASSERT_EQ(kq_sound_voicegetstatus(0), 0) << f;
    }
    // In this one call the entry leaves the queue, the sound enters cell 0 and voice 0 starts.
    kq_sound_mixer();
    EXPECT_EQ(ptr_tglobalsound.nbqueue, 0);
    EXPECT_EQ(kq_sound_voicegetstatus(0), kq_soundvoice_flaglocked);
    EXPECT_EQ(kq_sound_voicegetsize(0), 19956);
    EXPECT_EQ(std::string(cell(0)->name), n);
    EXPECT_EQ(kq_filememory_isinstalled(n.c_str()), 0);
}

TEST_F(kq_soundcache, AKeptOrLoopingRequestIsOnlyCached)
{
    std::string n = file("l.wav", wave(samples(3000, 500)));
    // A block is larger than the whole file of 6044 bytes, so a single mixer call completes the
    // load.
    kq_sound_setstreamblocksize(1 << 20);
    EXPECT_EQ(kq_sound_play2d(n.c_str(), 255, 256, 0, kq_soundvoice_flagloop), -1);
    kq_sound_mixer();
    EXPECT_EQ(ptr_tglobalsound.nbqueue, 0);
    EXPECT_EQ(std::string(cell(0)->name), n);
    // The caller got -1 and so holds no voice number with which to stop a loop. The finished load
    // starts no voice; the next request finds the sound cached and gets voice 0.
    EXPECT_EQ(kq_sound_voicegetstatus(0), 0);
    EXPECT_EQ(kq_sound_play2d(n.c_str(), 255, 256, 0, kq_soundvoice_flagloop), 0);
}

TEST_F(kq_soundcache, AMissingFileIsNotQueued)
{
    kq_sound_setstreamblocksize(4096);
    std::string n = (dir / "none.wav").string();
    for (int f = 0; f < 3; f++) {
        EXPECT_EQ(kq_sound_play2d(n.c_str(), 255, 256, 0, 0), -1);
        EXPECT_EQ(ptr_tglobalsound.nbqueue, 0);
        kq_sound_mixer();
    }
    file("empty.wav", "");
    EXPECT_EQ(kq_sound_play2d((dir / "empty.wav").c_str(), 255, 256, 0, 0), -1);
    EXPECT_EQ(ptr_tglobalsound.nbqueue, 0);
}

TEST_F(kq_soundcache, UncacheDropsOnlyItsQueuedEntryThenItsCell)
{
    makefiles(4);
    // The shortest file is 44 + 2 * 101 = 246 bytes, so one mixer call finishes no entry and the
    // uncache below meets a queue in mid-load.
    kq_sound_setstreamblocksize(64);
    for (int i = 1; i <= 3; i++)
        EXPECT_EQ(kq_sound_play2d(name(i).c_str(), 255, 256, 0, 0), -1);
    ASSERT_EQ(ptr_tglobalsound.nbqueue, 3);
    kq_sound_mixer();
    kq_sound_uncache(name(3).c_str());
    ASSERT_EQ(ptr_tglobalsound.nbqueue, 2);
    EXPECT_EQ(std::string(ptr_tglobalsound.queue[0].name), name(1));
    EXPECT_EQ(std::string(ptr_tglobalsound.queue[1].name), name(2));
    // The slot past the last entry must be blank, with neither a name nor a read buffer left in
    // it.
    EXPECT_EQ(ptr_tglobalsound.queue[2].name[0], 0);
    EXPECT_EQ(ptr_tglobalsound.queue[2].buffer, nullptr);
    // The first two keep loading, in order.
    while (ptr_tglobalsound.nbqueue > 0)
        kq_sound_mixer();
    EXPECT_EQ(std::string(cell(0)->name), name(1));
    EXPECT_EQ(std::string(cell(1)->name), name(2));
    EXPECT_EQ(cell(2)->sound, nullptr);
    kq_sound_uncache(name(1).c_str());
    // The cell is emptied in place with age 0, and cell 1 does not move down.
    EXPECT_EQ(cell(0)->sound, nullptr);
    EXPECT_EQ(cell(0)->age, 0);
    EXPECT_EQ(std::string(cell(1)->name), name(2));
    // Uncache of everything also ends the reads still queued.
    kq_sound_play2d(name(4).c_str(), 255, 256, 0, 0);
    kq_sound_uncacheall();
    EXPECT_EQ(ptr_tglobalsound.nbqueue, 0);
    EXPECT_EQ(cell(1)->sound, nullptr);
}

TEST_F(kq_soundcache, NestedInitsAndAnUnmatchedReset)
{
    kq_sys_setdebugmode(0); // level 0: a fatal report prints its lines and returns
    makefiles(1);
    // The fixture did one init, so the count is now 2: the first reset leaves sound running and
    // the second frees everything.
    kq_sound_init();
    kq_sound_cache(name(1).c_str());
    kq_sound_setstreamblocksize(16);
    kq_sound_play2d(name(1).c_str(), 255, 256, 0, kq_soundvoice_flaglockvoice);
    kq_sound_randominsert("a", nullptr, 255, 0);
    kq_sound_reset();
    EXPECT_NE(kq_driver_issoundenabled(), 0);
    EXPECT_NE(ptr_tglobalsound.cache, nullptr);
    kq_sound_reset();
    EXPECT_EQ(kq_driver_issoundenabled(), 0);
    EXPECT_EQ(ptr_tglobalsound.cache, nullptr);
    EXPECT_EQ(ptr_tglobalsound.queue, nullptr);
    EXPECT_EQ(ptr_tglobalsound.ambient, nullptr);
    EXPECT_EQ(kq_sound_voicegetstatus(0), 0);
    EXPECT_TRUE(capture.console.empty());
    // One reset too many reports an error and leaves the count at 0, not -1, so the next init
    // starts sound again.
    kq_sound_reset();
    EXPECT_EQ(ptr_tglobalsound.initcount, 0);
    ASSERT_EQ(capture.console.size(), 4u);
    EXPECT_EQ(capture.console[2], "Message: Error in kq_sound_reset(), kq_sound_init() was not called");
    // Sound comes back with a fresh state.
    kq_sound_init();
    EXPECT_EQ(kq_sound_getcachesize(), 16);
    EXPECT_EQ(kq_sound_getglobalvolume(), 256);
    EXPECT_EQ(kq_sound_getstreamblocksize(), 0);
}

TEST_F(kq_soundcacheoff, TheFirstInitFreesAnAmbientListMadeWhileSoundWasOff)
{
    // With sound off the ambient list can be built, while a play returns -1. The first init drops
    // the list and its frequency, so lasting ambient sounds have to be inserted after it.
    kq_sound_randominsert("a", nullptr, 255, 4);
    kq_sound_randomsetfrequency(1000);
    EXPECT_EQ(kq_sound_play2d("a", 255, 256, 0, kq_soundvoice_flagloop), -1);
    kq_sound_cache("a");
    kq_sound_mixer();
    kq_sound_init();
    EXPECT_EQ(ptr_tglobalsound.ambient, nullptr);
    EXPECT_EQ(ptr_tglobalsound.ambienttotal, 0);
    EXPECT_EQ(ptr_tglobalsound.ambientfrequency, 0);
}

TEST_F(kq_soundcache, AmbientDrawsFollowTheWeights)
{
    kq_tsound *first = sample(111);
    kq_tsound *second = sample(222);
    // A weight is one more than the last argument: 0 counts 1 and 1 counts 2, total 3.
    kq_sound_randominsert("one", first, 255, 0);
    kq_sound_randominsert(nullptr, second, 255, 1);
    ASSERT_EQ(ptr_tglobalsound.ambienttotal, 3);
    kq_sound_randomsetfrequency(4000);
    // Voice sizes in bytes by draw: 0 picks the 111 samples, 1 and 2 the 222. Draw 3, the total
    // itself, belongs to no cell and means silence.
    const int expected[] = {222, 444, 444};
    bool seen[4] = {};
    int mindelay = 4000, maxdelay = 0;
    for (int seed = 1; seed < 400; seed++) {
        kq_sound_stopall();
        ptr_tglobalsound.ambientdelay = 0;
        ptr_tglobalsound.ambientelapsed = 0;
        kq_sys_setrandomseed(seed);
        // Finds out the number that kq_sound_randommanage will draw; setting the seed again makes
        // it draw the same one. This needs the choice of sound to be the first random draw in
        // there.
        int r = kq_sys_getsegmentrandom(0, 3);
        kq_sys_setrandomseed(seed);
        kq_sound_randommanage();
        if (r == 3)
            ASSERT_EQ(kq_sound_voicegetstatus(0), 0) << seed;
        else
            ASSERT_EQ(kq_sound_voicegetsize(0), expected[r]) << seed << " " << r;
        if (r != 3) {
            EXPECT_EQ(kq_sound_voicegetstatus(0), kq_soundvoice_flaglocked);
            EXPECT_EQ(kq_sound_voicegetpitch(0), 256);
            EXPECT_EQ(kq_sound_voicegetpanning(0), 0);
        }
        seen[r] = true;
        mindelay = std::min(mindelay, ptr_tglobalsound.ambientdelay);
        maxdelay = std::max(maxdelay, ptr_tglobalsound.ambientdelay);
        EXPECT_EQ(ptr_tglobalsound.ambientelapsed, 0);
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2] && seen[3]);
    // A new delay lies between half the frequency and the full value. The tighter bounds below
    // check that the 399 seeds spread over that range.
    EXPECT_GE(mindelay, 2000);
    EXPECT_LE(maxdelay, 4000);
    EXPECT_LT(mindelay, 2200);
    EXPECT_GT(maxdelay, 3800);
    // Nothing plays until the elapsed frame times pass the delay.
    kq_sound_stopall();
    ptr_tglobalsound.ambientdelay = 3000;
    // Adding one frame time gives exactly 3000, which equals the delay but does not pass it.
    ptr_tglobalsound.ambientelapsed = 3000 - kq_driver_gettimer();
    kq_sound_randommanage();
    EXPECT_EQ(ptr_tglobalsound.ambientelapsed, 3000);
    EXPECT_EQ(kq_sound_voicegetstatus(0), 0);
    // After a free only the new cells are drawn.
    kq_sound_randomfree();
    EXPECT_EQ(ptr_tglobalsound.ambienttotal, 0);
    kq_sound_randominsert("x", first, 255, 5);
    for (int seed = 1; seed < 50; seed++) {
        kq_sound_stopall();
        ptr_tglobalsound.ambientelapsed = 0;
        ptr_tglobalsound.ambientdelay = -1;
        kq_sys_setrandomseed(seed);
        int r = kq_sys_getsegmentrandom(0, 6);
        kq_sys_setrandomseed(seed);
        // Zeroed so that a size left from the round before cannot pass for a new play when draw 6
        // is silent.
        kq_sound_voicesetsize(0, 0);
        kq_sound_randommanage();
        ASSERT_EQ(kq_sound_voicegetsize(0), r < 6 ? 222 : 0) << seed;
    }
}

} // namespace
