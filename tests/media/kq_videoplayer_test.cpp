#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_driverhost.h"
#include "kq_dsp.h"
#include "kq_keyboard.h"
#include "kq_profile.h"
#include "kq_profilegraph.h"
#include "kq_screen.h"
#include "kq_sound.h"
#include "kq_soundmixer.h"
#include "kq_sys.h"
#include "kq_testhost.h"
#include "kq_testwinbox.h"
#include "kq_testpresent.h"
#include "kq_teststart.h"
#include "kq_videostream.h"
#include "kq_xarray.h"

namespace {

constexpr int kSpace = 44; // host scancode

kq_tdriveraudioreader reader = nullptr;

int fakeopen(void *, int, int, kq_tdriveraudioreader r)
{
    reader = r;
    return 0;
}
void fakeclose(void *) {}

// Pixels that differ from frame to frame and along both axes.
int pixelof(int frame, int x, int y) { return (x * 7 + y * 131 + frame * 977) & 0xffff; }

void paint(kq_tbitmap *b, int frame)
{
    auto *p = reinterpret_cast<uint16_t *>(b->picture);
    for (int y = 0; y < b->sizey; y++)
        for (int x = 0; x < b->sizex; x++)
            p[y * b->sizex + x] = static_cast<uint16_t>(pixelof(frame, x, y));
}

class VideoPlayer : public ::testing::Test {
protected:
    kq_ttestcapture capture;
    std::unique_ptr<kq_testhost> host;
    std::unique_ptr<kq_testpresent> presents;
    std::vector<kq_tvideostream *> streams;
    void SetUp() override
    {
        std::filesystem::current_path(std::getenv("TMPDIR"));
        host = std::make_unique<kq_testhost>(capture, 2000);
        presents = std::make_unique<kq_testpresent>();
        kq_tdriverhooks h = *kq_driver_gethooks();
        h.audioopen = fakeopen;
        h.audioclose = fakeclose;
        kq_driver_sethooks(&h);
        kq_teststartmodules(64 << 20);
        kq_bitmap_install();
        kq_soundmixer_install();
        kq_soundmixer_setvoicebuffersize(1 << 20);
        kq_screen_setmode(640, 480, 16, -1, "console");
        ASSERT_NE(kq_screen_getbuffer(), nullptr);
    }
    void TearDown() override
    {
        for (kq_tvideostream *s : streams) {
            kq_videostream_close(s);
            kq_videostream_free(s);
        }
        while (ptr_tglobalsound.initcount > 0)
            kq_sound_reset();
        kq_sys_forcetimer(0);
        // Its list lives in the heap the stop frees.
        kq_profile_uninstall();
        capture.console.clear();
        kq_teststopmodules();
        EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
        presents.reset();
        host.reset();
        ptr_tscreenbase = kq_tscreenbase{};
    }
    // A KQVD file of 16-bit frames; a frequency adds a sound block a frame.
    void writevid(const char *name, int sizex, int sizey, int nbframe, int fps, int freq = 0, int level = 0)
    {
        kq_tvideostream *w = kq_videostream_new();
        w->sizex = sizex;
        w->sizey = sizey;
        w->framepersecond = fps;
        w->soundfrequency = freq;
        w->videocrunch = level;
        ASSERT_EQ(kq_videostream_open(w, name, 0), 1);
        for (int f = 0; f < nbframe; f++) {
            if (w->bitmap != nullptr)
                paint(w->bitmap, f);
            if (w->sound != nullptr)
                for (int i = 0; i < kq_sound_getnbsample(w->sound); i++)
                    kq_sound_setsample(w->sound, i, 1000 + f, 1000 + f);
            kq_videostream_write(w);
        }
        kq_videostream_close(w);
        kq_videostream_free(w);
        capture.console.clear();
    }
    kq_tvideostream *openvid(const char *name)
    {
        kq_tvideostream *s = kq_videostream_new();
        EXPECT_EQ(kq_videostream_open(s, name, 1), 1);
        streams.push_back(s);
        return s;
    }
    // A stream record around one frame bitmap, not backed by a file.
    kq_tvideostream *framestream(int sizex, int sizey, int bits)
    {
        kq_tvideostream *s = kq_videostream_new();
        s->framepersecond = 25;
        s->nbframe = 2;
        s->bitmap = kq_bitmap_create("f", sizex, sizey, bits);
        streams.push_back(s);
        return s;
    }
    std::vector<uint16_t> screen() const
    {
        const uint16_t *p = kq_screen_getbuffer();
        return std::vector<uint16_t>(p, p + 640 * 480);
    }
    // One host frame of 20 ms, the audio thread hearing as much, then the
    // sound pump.
    void pump()
    {
        kq_driver_readinput();
        std::vector<uint8_t> out(static_cast<size_t>(kq_driver_soundrate * 4 / 50));
        if (reader != nullptr)
            reader(out.data(), static_cast<int>(out.size()));
        kq_sound_mixer();
    }
};

} // namespace

TEST_F(VideoPlayer, NewPlayerRefusesStreamsWithoutFramesAndSetsTheFlagRules)
{
    EXPECT_EQ(kq_videostream_newplayer(nullptr, 0), nullptr);
    kq_tvideostream *empty = kq_videostream_new();
    streams.push_back(empty);
    EXPECT_EQ(kq_videostream_newplayer(empty, 0), nullptr);
    const struct {
        int sizex, sizey, flags, want;
    } cases[] = {
        {320, 240, 0x2, 0x2},   {320, 240, 0xa, 0xa},  {640, 480, 0xa, 0x2},  {1024, 768, 0x2, 0xa},
        {641, 10, 0x2, 0xa},    {10, 481, 0x2, 0xa},   {320, 240, 0x42, 0x48}, {640, 480, 0x40, 0x40},
        {320, 240, 0x35, 0x35},
    };
    for (const auto &c : cases) {
        kq_tvideostream *s = framestream(c.sizex, c.sizey, 16);
        kq_tvideostreamplayer *p = kq_videostream_newplayer(s, c.flags);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->flags, c.want) << c.sizex << " x " << c.sizey << " flags " << c.flags;
        EXPECT_EQ(p->time, 40);
        EXPECT_EQ(s->soundvoice, -1);
        EXPECT_EQ(kq_videostream_getplayervideostream(p), s);
        kq_videostream_freeplayer(p);
        kq_bitmap_free(s->bitmap);
        s->bitmap = nullptr;
    }
}

TEST_F(VideoPlayer, AccessorsKeepAtMost511CharactersAndIgnoreNull)
{
    kq_tvideostream *s = framestream(16, 16, 16);
    kq_tvideostreamplayer *p = kq_videostream_newplayer(s, 0);
    std::string longname(600, 'a');
    kq_videostream_setplayeraudiostream(p, longname.c_str());
    EXPECT_EQ(std::string(p->soundtrack), std::string(511, 'a'));
    kq_videostream_setplayermaterial(p, 7);
    EXPECT_EQ(kq_videostream_getplayermaterial(p), 7);
    EXPECT_EQ(kq_videostream_getplayermaterial(nullptr), 0);
    EXPECT_EQ(kq_videostream_getplayervideostream(nullptr), nullptr);
    EXPECT_EQ(kq_videostream_streamplayer(nullptr), 0);
    kq_videostream_runplayer(nullptr);
    kq_videostream_freeplayer(nullptr);
    kq_videostream_freeplayer(p);
    kq_bitmap_free(s->bitmap);
    s->bitmap = nullptr;
}

TEST_F(VideoPlayer, TimerPacingKeepsTheRemainderAndReadsAtMostEightFrames)
{
    writevid("t.vid", 16, 16, 12, 25);
    kq_tvideostream *s = openvid("t.vid");
    kq_tvideostreamplayer *p = kq_videostream_newplayer(s, 0);
    ASSERT_NE(p, nullptr);
    // A fresh player without sound starts a frame time ahead: frame 0 at once.
    kq_sys_forcetimer(16);
    EXPECT_EQ(kq_videostream_streamplayer(p), 1);
    EXPECT_EQ(s->currentframe, 0);
    EXPECT_EQ(p->time, 16);
    // From time 0 with 16 ms frames: the third step reads, 8 ms are kept.
    p->time = 0;
    const int results[] = {0, 0, 1};
    const int times[] = {16, 32, 8};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(kq_videostream_streamplayer(p), results[i]) << i;
        EXPECT_EQ(p->time, times[i]) << i;
    }
    EXPECT_EQ(s->currentframe, 1);
    // A stall of 1000 ms: 25 frames due, 8 read.
    kq_sys_forcetimer(1000);
    EXPECT_EQ(kq_videostream_streamplayer(p), 1);
    EXPECT_EQ(s->currentframe, 9);
    EXPECT_EQ(reinterpret_cast<uint16_t *>(s->bitmap->picture)[0], pixelof(9, 0, 0));
    // Near the end only up to the last frame, then nothing more is read.
    EXPECT_EQ(kq_videostream_streamplayer(p), 1);
    EXPECT_EQ(s->currentframe, 11);
    EXPECT_EQ(kq_videostream_streamplayer(p), 1);
    EXPECT_EQ(s->currentframe, 11);
    kq_videostream_freeplayer(p);
    // While the current frame is 0 or less exactly one frame is read,
    // however many are due.
    kq_tvideostream *fresh = openvid("t.vid");
    p = kq_videostream_newplayer(fresh, 0);
    for (int want : {0, 1, 9}) {
        EXPECT_EQ(kq_videostream_streamplayer(p), 1);
        EXPECT_EQ(fresh->currentframe, want);
        EXPECT_EQ(p->time, 0);
    }
    kq_videostream_freeplayer(p);
}

TEST_F(VideoPlayer, FramesPerSecondOfZeroCountAsOne)
{
    writevid("z.vid", 16, 16, 4, 25);
    kq_tvideostream *s = openvid("z.vid");
    kq_videostream_setframepersecond(s, 0);
    kq_tvideostreamplayer *p = kq_videostream_newplayer(s, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->time, 1000);
    kq_sys_forcetimer(500);
    EXPECT_EQ(kq_videostream_streamplayer(p), 1);
    EXPECT_EQ(p->time, 500);
    EXPECT_EQ(kq_videostream_streamplayer(p), 1);
    EXPECT_EQ(s->currentframe, 1);
    EXPECT_EQ(kq_videostream_streamplayer(p), 0);
    kq_videostream_freeplayer(p);
}

TEST_F(VideoPlayer, SixteenBitFramesAreCentredCopiedOrBoxZoomed)
{
    const struct {
        int sizex, sizey, flags;
    } cases[] = {{320, 240, 0x2}, {640, 480, 0xa}, {1024, 768, 0x2}, {700, 300, 0x2}, {100, 600, 0x2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.sizex) + " x " + std::to_string(c.sizey));
        kq_tvideostream *s = framestream(c.sizex, c.sizey, 16);
        paint(s->bitmap, 3);
        kq_tvideostreamplayer *p = kq_videostream_newplayer(s, c.flags);
        std::fill_n(kq_screen_getbuffer(), 640 * 480, 0x1234);
        EXPECT_EQ(kq_videostream_streamplayer(p), 1);
        auto *frame = reinterpret_cast<const uint16_t *>(s->bitmap->picture);
        std::vector<uint16_t> want(640 * 480, 0x1234);
        if ((p->flags & 0x8) != 0) {
            kq_dsp_boxzoom16(frame, c.sizex, c.sizey, want.data(), 640, 480);
        } else {
            for (int y = 0; y < 480; y++)
                for (int x = 0; x < 640; x++) {
                    // Screen (x, y) shows frame (x - ox, y - oy) with centred offsets.
                    int fx = x - (640 - c.sizex) / 2, fy = y - (480 - c.sizey) / 2;
                    if (c.sizex > 640)
                        fx = x + (c.sizex - 640) / 2;
                    if (c.sizey > 480)
                        fy = y + (c.sizey - 480) / 2;
                    if (fx >= 0 && fx < c.sizex && fy >= 0 && fy < c.sizey)
                        want[static_cast<size_t>(y * 640 + x)] = frame[fy * c.sizex + fx];
                }
        }
        EXPECT_TRUE(screen() == want);
        kq_videostream_freeplayer(p);
        kq_bitmap_free(s->bitmap);
        s->bitmap = nullptr;
    }
    // 320 x 240 lands at (160, 120).
    kq_tvideostream *s = framestream(320, 240, 16);
    paint(s->bitmap, 5);
    kq_tvideostreamplayer *p = kq_videostream_newplayer(s, 0x2);
    kq_videostream_streamplayer(p);
    EXPECT_EQ(kq_screen_getpixel16(160, 120), pixelof(5, 0, 0));
    EXPECT_EQ(kq_screen_getpixel16(159, 120), 0);
    EXPECT_EQ(kq_screen_getpixel16(160, 119), 0);
    EXPECT_EQ(kq_screen_getpixel16(479, 359), pixelof(5, 319, 239));
    EXPECT_EQ(kq_screen_getpixel16(480, 359), 0);
    kq_videostream_freeplayer(p);
    kq_bitmap_free(s->bitmap);
    s->bitmap = nullptr;
}

TEST_F(VideoPlayer, OtherFormatsGoThroughTheScreenBlitAndTexturesDrawNothing)
{
    const struct {
        int sizex, sizey, bits, flags;
    } cases[] = {{320, 240, 12, 0x2}, {200, 100, 24, 0x2}, {320, 240, 12, 0xa}, {800, 200, 24, 0x2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits " + std::to_string(c.sizex));
        kq_tvideostream *s = framestream(c.sizex, c.sizey, c.bits);
        for (int y = 0; y < c.sizey; y++)
            for (int x = 0; x < c.sizex; x++)
                kq_bitmap_setpixel(s->bitmap, x, y, 255, x & 255, y & 255, (x ^ y) & 255);
        kq_tvideostreamplayer *p = kq_videostream_newplayer(s, c.flags);
        kq_screen_clear();
        if ((p->flags & 0x8) != 0)
            kq_screen_drawbitmapzoom(0, 0, 640, 480, 0, 0, c.sizex, c.sizey, s->bitmap, 0, 255, 255, 255, 255);
        else
            kq_screen_drawbitmap(c.sizex < 640 ? (640 - c.sizex) / 2 : 0, c.sizey < 480 ? (480 - c.sizey) / 2 : 0,
                                 s->bitmap, 0, 255, 255, 255, 255);
        std::vector<uint16_t> want = screen();
        ASSERT_NE(want, std::vector<uint16_t>(want.size(), 0));
        kq_screen_clear();
        EXPECT_EQ(kq_videostream_streamplayer(p), 1);
        EXPECT_TRUE(screen() == want);
        kq_videostream_freeplayer(p);
        kq_bitmap_free(s->bitmap);
        s->bitmap = nullptr;
    }
    kq_tvideostream *s = framestream(320, 240, 16);
    paint(s->bitmap, 1);
    kq_tvideostreamplayer *p = kq_videostream_newplayer(s, 0x42);
    std::fill_n(kq_screen_getbuffer(), 640 * 480, 0x5555);
    EXPECT_EQ(kq_videostream_streamplayer(p), 1);
    EXPECT_TRUE(screen() == std::vector<uint16_t>(640 * 480, 0x5555));
    kq_videostream_freeplayer(p);
    kq_bitmap_free(s->bitmap);
    s->bitmap = nullptr;
}

TEST_F(VideoPlayer, VoicePacingWaitsForTheSoundtrack)
{
    kq_sound_init();
    writevid("v.vid", 16, 16, 40, 25);
    // A second of 11025 Hz mono soundtrack.
    kq_tsound *track = kq_sound_create("v", 11025, 0, 11025);
    kq_sound_save(track, "v.snd");
    kq_sound_free(track);
    kq_tvideostream *s = openvid("v.vid");
    kq_tvideostreamplayer *p = kq_videostream_newplayer(s, 0x4);
    s->sound = kq_sound_load("v.snd");
    ASSERT_NE(s->sound, nullptr);
    s->soundvoice = kq_sound_playvoice2d(s->sound, 255, 256, 0, kq_soundvoice_flaglockvoice);
    ASSERT_NE(s->soundvoice, -1);
    // The timer alone would read 8 frames a step; the voice allows one a step
    // once it has played past the current frame's time.
    kq_sys_forcetimer(100);
    kq_sound_mixer();
    int last = s->currentframe;
    for (int i = 0; i < 12; i++) {
        int pos = kq_sound_getpos(s->soundvoice);
        ASSERT_GT(pos, 0);
        int soundms = static_cast<int>((pos >> 1) * 1000.0 / 11025);
        bool due = soundms > s->currentframe * 1000 / 25;
        EXPECT_EQ(kq_videostream_streamplayer(p), due ? 1 : 0) << i;
        EXPECT_EQ(s->currentframe, last + (due ? 1 : 0)) << i;
        last = s->currentframe;
        if (i % 3 == 2)
            kq_sound_mixer();
    }
    // 400 ms heard at the end: frame 10 starts there and waits.
    EXPECT_EQ(s->currentframe, 10);
    kq_sound_stop(s->soundvoice);
    kq_sound_free(s->sound);
    s->sound = nullptr;
    s->soundvoice = -1;
    kq_videostream_freeplayer(p);
}

TEST_F(VideoPlayer, DoubleBufferPacingShowsAFrameEachTimeTheQueueTakesABlock)
{
    kq_sound_init();
    writevid("d.vid", 16, 16, 200, 25, 22050);
    for (int flags : {0x4, 0x0}) {
        SCOPED_TRACE(flags);
        kq_tvideostream *s = openvid("d.vid");
        ASSERT_NE(s->sound, nullptr);
        kq_tvideostreamplayer *p = kq_videostream_newplayer(s, flags);
        ASSERT_NE(s->sound, nullptr) << "the driver took the double buffer";
        std::string steps;
        for (int i = 0; i < 60; i++) {
            pump();
            steps += kq_videostream_streamplayer(p) == 1 ? '1' : '0';
        }
        // 40 ms frames pumped every 20 ms: once the queue is full, every
        // second pump shows one (a segment boundary may shift the phase).
        std::string tail = steps.substr(20);
        EXPECT_EQ(tail.find("11"), std::string::npos) << steps;
        EXPECT_NE(tail.find("0101010101"), std::string::npos) << steps;
        EXPECT_GE(std::count(tail.begin(), tail.end(), '1'), 19) << steps;
        // A stall: the full queue holds the sound paced player back, the timer reads 8.
        int before = s->currentframe;
        kq_sys_forcetimer(1000);
        int r = kq_videostream_streamplayer(p);
        kq_sys_forcetimer(0);
        if (flags == 0x4) {
            EXPECT_LE(s->currentframe - before, 1);
            EXPECT_EQ(kq_videostream_streamplayer(p), 0);
            // The frames' samples (near 1000 + frame after their sound coder) reached the ring.
            auto *ring = reinterpret_cast<const int16_t *>(ptr_tdriver.soundring);
            ASSERT_NE(ring, nullptr);
            int heard = 0;
            for (int i = 0; i < kq_driver_soundringsize / 2; i++)
                heard += ring[i] >= 900 && ring[i] < 1300 ? 1 : 0;
            EXPECT_GT(heard, 0);
        } else {
            EXPECT_EQ(r, 1);
            EXPECT_EQ(s->currentframe - before, 8);
        }
        kq_videostream_freeplayer(p);
    }
}

TEST_F(VideoPlayer, RunPlayerStopsOnAPressOrItsReleaseAsTheViewerStarted)
{
    writevid("r.vid", 16, 16, 100, 50);
    // Space events at host frames counted from the first pump of the play;
    // held: Space already down as the play starts.
    const struct {
        int flags;
        bool held;
        std::vector<std::pair<int, bool>> events;
        int last; // the current frame at the end
    } cases[] = {
        {0x0, false, {}, 99},
        {0x0, true, {{4, false}, {9, true}}, 9},             // held: a new press ends
        {0x0, true, {{4, false}}, 99},                       // held, let go: plays on
        {0x0, false, {{4, true}, {9, false}}, 9},            // pressed in play: its release ends
        {0x10, false, {{4, true}, {9, false}}, 99},          // no skip
        {0x10, true, {{4, false}, {9, true}, {12, false}}, 99},
        {0x20, true, {{2, false}, {9, true}, {14, false}}, 11}, // waits for the release first
        {0x0, true, {{2, false}, {9, true}, {14, false}}, 9},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " held " << c.held << " last " << c.last);
        kq_tvideostream *s = openvid("r.vid");
        kq_tvideostreamplayer *p = kq_videostream_newplayer(s, c.flags);
        kq_videostream_setplayeraudiostream(p, "none.snd");
        if (c.held) {
            host->key(0, kSpace, true);
            kq_driver_readinput();
            kq_keyboard_inkey();
        }
        for (const auto &e : c.events)
            host->key(e.first, kSpace, e.second);
        kq_videostream_runplayer(p);
        EXPECT_EQ(s->currentframe, c.last);
        EXPECT_EQ(s->soundvoice, -1);
        kq_videostream_freeplayer(p);
        // Let go of everything before the next case.
        host->key(0, kSpace, false);
        for (int i = 0; i < 30; i++)
            kq_driver_readinput();
        while (kq_keyboard_inkey() != 0) {
        }
    }
}

TEST_F(VideoPlayer, RunPlayerPlaysTheSoundtrackAndFreesItAtTheEnd)
{
    kq_sound_init();
    writevid("m.vid", 320, 240, 10, 25);
    kq_tsound *track = kq_sound_create("m", 11025, 0, 11025);
    for (int i = 0; i < 11025; i++)
        kq_sound_setsample(track, i, 3000, 3000);
    kq_sound_save(track, "m.snd");
    kq_sound_free(track);
    kq_tvideostream *s = openvid("m.vid");
    // The default soundtrack is the stream's name with ".snd".
    EXPECT_STREQ(s->name, "m");
    kq_tvideostreamplayer *p = kq_videostream_newplayer(s, 0x6);
    kq_videostream_runplayer(p);
    EXPECT_EQ(s->currentframe, 9);
    EXPECT_EQ(s->sound, nullptr);
    EXPECT_EQ(s->soundvoice, -1);
    for (int v = 0; v < kq_sound_nbvoice; v++)
        EXPECT_EQ(kq_sound_getstate(v), 0) << v;
    // The last frame stands centred in the buffer.
    EXPECT_EQ(kq_screen_getpixel16(160, 120), pixelof(9, 0, 0));
    EXPECT_EQ(kq_screen_getpixel16(479, 359), pixelof(9, 319, 239));
    kq_videostream_freeplayer(p);
}

// A shown frame with the profiler on carries its 2D overlay, drawn after
// the frame and before the present; off, the frame is shown as it is.
TEST_F(VideoPlayer, RunPlayerPresentsTheProfilerOverlayOverEachShownFrame)
{
    kq_sys_setdebugmode(0); // the short overlay of level 0
    // A window mode: the console mode presents nothing.
    kq_screen_setmode(640, 480, 32, -1, "opengl1");
    host->setwindow(640, 480);
    ASSERT_NE(kq_screen_getbuffer(), nullptr);
    ASSERT_EQ(kq_testwinbox_install(), 0);
    // Frames the screen's size overwrite the whole buffer: each present
    // holds one frame and at most one overlay.
    writevid("p.vid", 640, 480, 3, 25);
    kq_profile_install();
    auto element = [](int id) -> kq_tprofileelement & {
        return *static_cast<kq_tprofileelement *>(kq_xarray_getcell(ptr_tprofile.elements, id, 0));
    };
    // Published values pinned: held locked, the frame steps publish nothing.
    element(kq_profile_elementfasttimer).value = 20000;
    element(kq_profile_elementtimer).value = 80;
    element(kq_profile_elementfps).value = 12;
    kq_profile_lock();
    std::vector<uint16_t> plain(640 * 480);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            plain[y * 640 + x] = static_cast<uint16_t>(pixelof(2, x, y));
    // The last frame with the overlay drawn over it, as expected.
    uint16_t *buffer = kq_screen_getbuffer();
    std::copy(plain.begin(), plain.end(), buffer);
    kq_profile_enable();
    kq_profile_display2d();
    const std::vector<uint16_t> overlaid = screen();
    ASSERT_NE(overlaid, plain);
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "profiler on" : "profiler off");
        if (on)
            kq_profile_enable();
        else
            kq_profile_disable();
        presents->frames.clear();
        kq_tvideostream *s = openvid("p.vid");
        kq_tvideostreamplayer *p = kq_videostream_newplayer(s, kq_videostreamplayerflag_display);
        kq_videostream_setplayeraudiostream(p, "none.snd");
        kq_videostream_runplayer(p);
        kq_videostream_freeplayer(p);
        EXPECT_EQ(s->currentframe, 2);
        ASSERT_EQ(presents->frames.size(), 3u);
        for (size_t f = 0; f < presents->frames.size(); f++) {
            const std::vector<uint16_t> &shown = presents->frames[f].pixels;
            ASSERT_EQ(shown.size(), plain.size());
            // Below the overlay's four rows each present is its frame.
            for (int y = 2 + 12 * 4; y < 480; y += 37)
                for (int x = 0; x < 640; x += 13)
                    ASSERT_EQ(shown[y * 640 + x], pixelof(static_cast<int>(f), x, y)) << f << ": " << x << "," << y;
        }
        EXPECT_EQ(presents->frames.back().pixels, on ? overlaid : plain);
        // The overlay is timed as "Profile", inside its own lock.
        EXPECT_EQ(element(kq_profile_elementprofile).depth, 0);
        EXPECT_EQ(ptr_tprofile.lockcount, 1);
    }
    kq_profile_unlock();
}
