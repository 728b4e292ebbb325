/*
 * Pins down the behaviour of the kq_sound functions through GoogleTest: creating, copying,
 * compressing and reference counting sound objects, plus the voice table addressed by number. The
 * fixture builds on a shared heap fixture and clears the global sound state before each test.
 * Sounds are built by the tests themselves and given back with kq_sound_free, once for the
 * creation and once for an added reference. A release callback and a file-level counter make the
 * moment of final destruction visible.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstring>
#include <string>

#include "kq_sound.h"

namespace {

class SoundTest : public kq_scratchheaptest {
protected:
    void SetUp() override
    {
        kq_scratchheaptest::SetUp();
        // Done after the base setup, so no test depends on global bytes left behind by an earlier
        // one.
        std::memset(&ptr_tglobalsound, 0, sizeof ptr_tglobalsound);
    }
};

TEST_F(SoundTest, CreateClampsItsArguments)
{
    struct {
        int freq, stereo, nbsample;
        // Sizes are in bytes, at two bytes per sample and channel: 100 samples give 400 in stereo
        // and 200 in mono. A frequency below 1 becomes 1, stereo 7 becomes 1 and -1 becomes 0, and
        // a negative sample count gives an empty sound.
        int wantfreq, wantstereo, wantsize;
    } const cases[] = {{0, 7, -5, 1, 1, 0}, {22050, 1, 100, 22050, 1, 400}, {22050, 0, 100, 22050, 0, 200},
                       {-3, -1, 1, 1, 0, 2}};
    for (const auto &c : cases) {
        kq_tsound *s = kq_sound_create("a", c.freq, c.stereo, c.nbsample);
        EXPECT_EQ(kq_sound_getfreq(s), c.wantfreq);
        EXPECT_EQ(kq_sound_getstereo(s), c.wantstereo);
        EXPECT_EQ(kq_sound_getsize(s), c.wantsize);
        EXPECT_EQ(s->crunchsize, c.wantsize);
        EXPECT_EQ(kq_sound_getnbsample(s), c.nbsample > 0 ? c.nbsample : 0);
        EXPECT_EQ(kq_sound_getbuffer(s) == nullptr, c.wantsize == 0);
        for (int i = 0; i < c.wantsize; i++)
            ASSERT_EQ(static_cast<uint8_t *>(s->buffer)[i], 0);
        kq_sound_free(s);
    }
    // Names are cut to 511 characters.
    std::string longname(600, 'n');
    kq_tsound *s = kq_sound_create(longname.c_str(), 1, 0, 0);
    EXPECT_EQ(std::string(kq_sound_getname(s)), longname.substr(0, 511));
    kq_sound_free(s);
    EXPECT_EQ(kq_sound_getsize(nullptr), 0);
    EXPECT_EQ(kq_sound_getbuffer(nullptr), nullptr);
    EXPECT_EQ(kq_sound_free(nullptr), 0);
}

int released = 0;
void onrelease(void *value)
{
    // Adds the token's value rather than 1, so with a token of 3 a total of 3 proves exactly one
    // call.
    released += *static_cast<int *>(value);
}

TEST_F(SoundTest, AnAddedReferenceSurvivesTheFirstFree)
{
    int token = 3;
    released = 0;
    kq_tsound *s = kq_sound_create("b", 22050, 1, 10);
    kq_sound_setparentclass(s, &token, onrelease);
    kq_sound_addref(s);
    // The count holds extra references only. This free uses up the added one, so s is still valid
    // below and its count reads 0; the next free destroys it and runs the callback.
    EXPECT_EQ(kq_sound_free(s), 0);
    EXPECT_EQ(released, 0);
    EXPECT_EQ(kq_sound_getref(s), 0);
    kq_sound_free(s);
    EXPECT_EQ(released, 3);
}

TEST_F(SoundTest, CreateRefusesSamplesPastTwoGigabytes)
{
    // 536870912 stereo samples need 4 bytes each, 2147483648 in all, one more than a 32-bit signed
    // int can hold. The mono case reaches the same total with 2 bytes each.
    EXPECT_EQ(kq_sound_create("big", 44100, 1, 536870912), nullptr);
    EXPECT_EQ(kq_sound_create("big", 44100, 0, 1073741824), nullptr);
}

TEST_F(SoundTest, CopyOfACompressedSoundStaysCompressed)
{
    int token = 1;
    released = 0;
    kq_tsound *s = kq_sound_create("c", 11025, 1, 300);
    for (int i = 0; i < 300; i++)
        kq_sound_setsample(s, i, i * 50, -i * 30);
    kq_sound_crunch(s, 2);
    kq_sound_setparentclass(s, &token, onrelease);
    kq_sound_addref(s);
    kq_tsound *t = kq_sound_copy(s);
    EXPECT_EQ(kq_sound_getcrunch(t), 2);
    // The size stays the uncompressed one, 300 * 4 = 1200, while the crunch size tells how many
    // bytes the buffer holds.
    EXPECT_EQ(kq_sound_getsize(t), 1200);
    EXPECT_EQ(kq_sound_getcrunchsize(t), kq_sound_getcrunchsize(s));
    // The copy starts with its own count and no parent class, so freeing it must not fire the
    // callback that belongs to s.
    EXPECT_EQ(kq_sound_getref(t), 0);
    EXPECT_EQ(kq_sound_getparentclass(t), nullptr);
    EXPECT_EQ(kq_sound_getparentclass(s), &token);
    EXPECT_NE(kq_sound_getbuffer(t), kq_sound_getbuffer(s));
    EXPECT_EQ(std::memcmp(kq_sound_getbuffer(t), kq_sound_getbuffer(s), static_cast<size_t>(s->crunchsize)), 0);
    kq_sound_free(t);
    EXPECT_EQ(released, 0);
    kq_sound_crunch(s, 0);
    EXPECT_EQ(kq_sound_getcrunchsize(s), 1200);
    EXPECT_EQ(kq_sound_copy(nullptr), nullptr);
    // Two frees, matching the creation and the addref; only the last one releases the token.
    kq_sound_free(s);
    kq_sound_free(s);
    EXPECT_EQ(released, 1);
}

TEST_F(SoundTest, SettersClamp)
{
    kq_tsound *s = kq_sound_create("x", 100, 0, 1);
    const int freqs[][2] = {{-1, 1}, {0, 1}, {48000, 48000}};
    for (const auto &f : freqs) {
        kq_sound_setfreq(s, f[0]);
        EXPECT_EQ(kq_sound_getfreq(s), f[1]);
    }
    const int volumes[][2] = {{300, 256}, {-4, 0}, {100, 100}};
    for (const auto &v : volumes) {
        kq_sound_setglobalvolume(v[0]);
        EXPECT_EQ(kq_sound_getglobalvolume(), v[1]);
    }
    kq_sound_setstreamblocksize(-1);
    EXPECT_EQ(kq_sound_getstreamblocksize(), 0);
    kq_sound_setstreamblocksize(4096);
    EXPECT_EQ(kq_sound_getstreamblocksize(), 4096);
    std::string longname(700, 'q');
    kq_sound_setname(s, longname.c_str());
    EXPECT_EQ(std::string(kq_sound_getname(s)), longname.substr(0, 511));
    kq_sound_setfreq(nullptr, 5);
    kq_sound_setname(nullptr, "n");
    EXPECT_EQ(kq_sound_getcrunch(nullptr), 0);
    EXPECT_EQ(kq_sound_getcrunchsize(nullptr), 0);
    kq_sound_free(s);
}

TEST_F(SoundTest, TheFreeVoiceIsAFreeOneElseAnUnprotectedOne)
{
    struct {
        int fill;       // status of every voice
        int voice;      // index given another status
        int status;
        // A voice with status 0 wins even over lower-numbered candidates, as voice 9 does among
        // voices of status 1. Failing that, 1 or 0x11 may be taken, but not 3, 5 or 9, and the
        // lowest index wins: with voice 0 at 3 and the rest at 1, the answer is 1. If nothing
        // qualifies, it is -1.
        int want;
    } const cases[] = {
        {0, 0, 0, 0},       {1, 9, 0, 9},      {3, 11, 1, 11}, {5, 4, 0x11, 4},
        {9, 2, 1, 2},       {3, 0, 3, -1},     {1 | 0x10, 7, 0, 7}, {1, 0, 3, 1},
    };
    for (const auto &c : cases) {
        for (int v = 0; v < kq_sound_nbvoice; v++)
            kq_sound_voicesetstatus(v, c.fill);
        kq_sound_voicesetstatus(c.voice, c.status);
        EXPECT_EQ(kq_sound_getfreevoice(), c.want) << c.fill << " " << c.status;
    }
}

TEST_F(SoundTest, VoiceAccessorsClampAndIgnoreOtherNumbers)
{
    kq_sound_voicesetvolume(2, 300);
    kq_sound_voicesetpitch(2, -1);
    kq_sound_voicesetpanning(2, -300);
    EXPECT_EQ(kq_sound_voicegetvolume(2), 255);
    EXPECT_EQ(kq_sound_voicegetpitch(2), 0);
    EXPECT_EQ(kq_sound_voicegetpanning(2), -255);
    kq_sound_voicesetpitch(2, 9000);
    EXPECT_EQ(kq_sound_voicegetpitch(2), 8192);
    // Numbers just outside the table: writes are dropped, and reads give 0 or a null pointer.
    for (int v : {-1, 16}) {
        kq_sound_voicesetstatus(v, 5);
        kq_sound_voicesetbuffer(v, &v);
        EXPECT_EQ(kq_sound_voicegetstatus(v), 0);
        EXPECT_EQ(kq_sound_voicegetbuffer(v), nullptr);
    }
}

} // namespace
