#ifndef KQ_TESTSOUND_H
#define KQ_TESTSOUND_H

// The sound tests' bench: the heap, a clock moved only by the driver's
// sleeps, an audio device that records its reader, the mixer and the sound
// system installed, a directory of the test's own, and WAVE file bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_sound.h"
#include "kq_soundmixer.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"

// The direct console goes to the capture.
inline kq_ttestcapture capture;
inline kq_tdriveraudioreader reader = nullptr;
inline int64_t clockus = 0;

inline int64_t fakeclock(void *)
{
    return clockus;
}

inline void fakesleep(void *, int ms)
{
    clockus += int64_t{ms} * 1000;
}

inline int fakeopen(void *, int, int, kq_tdriveraudioreader r)
{
    reader = r;
    return 0;
}

inline void fakeclose(void *) {}

inline std::string le16(int v)
{
    return std::string{static_cast<char>(v & 255), static_cast<char>((v >> 8) & 255)};
}

inline std::string le32(int v)
{
    return le16(v & 0xffff) + le16((v >> 16) & 0xffff);
}

// A WAVE file around data; extra follows the data chunk.
inline std::string wave(const std::string &data, int channels = 1, int bits = 16, int rate = 22050, int tag = 1,
                 const std::string &extra = "")
{
    int align = channels * bits / 8;
    std::string body = std::string("WAVE") + "fmt " + le32(16) + le16(tag) + le16(channels) + le32(rate) +
                       le32(rate * align) + le16(align) + le16(bits) + "data" +
                       le32(static_cast<int>(data.size())) + data + extra;
    return "RIFF" + le32(static_cast<int>(body.size())) + body;
}

// Mono 16-bit samples of one value, as file bytes.
inline std::string samples(int nbsample, int value)
{
    std::string s;
    for (int i = 0; i < nbsample; i++)
        s += le16(value);
    return s;
}

class kq_soundtest : public kq_heaptest {
protected:
    std::filesystem::path dir;
    std::vector<kq_tsound *> sounds;
    bool init = true;
    bool checkleaks = true;
    void SetUp() override
    {
        kq_heaptest::SetUp();
        capture = kq_ttestcapture{};
        clockus = 7'000'000;
        kq_tdriverhooks h{};
        kq_testhooks_fill(&h, capture);
        h.clock = fakeclock;
        h.sleep = fakesleep;
        h.audioopen = fakeopen;
        h.audioclose = fakeclose;
        kq_driver_sethooks(&h);
        kq_soundmixer_install();
        kq_soundmixer_setvoicebuffersize(1 << 20);
        kq_driver_startdriver(nullptr);
        dir = std::filesystem::path(std::getenv("TMPDIR")) /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        if (init)
            kq_sound_init();
    }
    void TearDown() override
    {
        kq_sound_resetmusic();
        while (ptr_tglobalsound.initcount > 0)
            kq_sound_reset();
        kq_driver_stopdriver();
        for (kq_tsound *s : sounds)
            kq_sound_free(s);
        kq_driver_sethooks(nullptr);
        kq_sys_forcetimer(0);
        std::filesystem::remove_all(dir);
        if (checkleaks) {
            EXPECT_EQ(liveblocks(), 0);
        }
        kq_heaptest::TearDown();
    }
    kq_tsound *keep(kq_tsound *s)
    {
        sounds.push_back(s);
        return s;
    }
    // A mono sample of nbsample frames of one value.
    kq_tsound *sample(int nbsample, int value = 1000, int freq = 22050)
    {
        kq_tsound *s = keep(kq_sound_create("t", freq, 0, nbsample));
        auto *p = static_cast<int16_t *>(s->buffer);
        for (int i = 0; i < nbsample; i++)
            p[i] = static_cast<int16_t>(value);
        return s;
    }
    // A WAVE file of the test's directory; its path.
    std::string file(const std::string &name, const std::string &bytes)
    {
        std::string path = (dir / name).string();
        writeall(path, bytes);
        return path;
    }
    const kq_tsoundmixervoice &mixer(int v) { return ptr_tsoundmixer.voices[v]; }
};

#endif
