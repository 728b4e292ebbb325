// The paint tool's video side on the toolkit's bench: the maker's presets,
// sound rates and conversion, the stream information lines and the
// player's 2D fallback.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_bvale.h"
#include "kq_driver.h"
#include "kq_scratchbuffer.h"
#include "kq_str.h"
#include "kq_testfixtures.h"
#include "kq_testwinbox.h"
#include "kq_videostream.h"

namespace fs = std::filesystem;

namespace {

// Integer division drops the remainder, so 200 at 15 frames gives 13 and 1600 at 15 gives 106. A
// frame rate of 0 cannot divide, and then 200 leaves the current 26 as it was. A rate of 0 gives 0
// whatever the frame rate is, even when both are 0.
TEST(kq_bvalevideo, presets_divide_the_rate_by_the_frame_rate_and_a_rate_of_0_keeps_the_target)
{
    struct kq_tcase {
        int rate, fps, current, want;
    };
    const kq_tcase cases[] = {
        {200, 25, 26, 8}, {200, 15, 26, 13}, {100, 15, 26, 6}, {1600, 15, 26, 106},
        {200, 0, 26, 26}, {0, 15, 26, 0},    {0, 0, 26, 0},
    };
    for (const kq_tcase &c : cases)
        EXPECT_EQ(kq_bvale_presetsize(c.rate, c.fps, c.current), c.want) << c.rate << " " << c.fps;
}

// Each supported rate is paired with the value just below it, so an off-by-one in a comparison
// shows up: 22049 falls to 16000 while 22050 stays. Anything under 8000 has no lower rate to fall
// to and gives 0.
TEST(kq_bvalevideo, a_sound_rate_snaps_down_to_the_nearest_supported_one)
{
    const std::pair<int, int> cases[] = {{0, 0},         {7999, 0},      {8000, 8000},   {11024, 8000},
                                         {11025, 11025}, {12000, 11025}, {15999, 11025}, {16000, 16000},
                                         {22049, 16000}, {22050, 22050}, {44099, 22050}, {44100, 44100}};
    for (const auto &[in, out] : cases)
        EXPECT_EQ(kq_bvale_snapfrequency(in), out) << in;
}

// The switch to the next power of two comes at the midpoint, which itself goes up: 383 gives 256
// and 384 gives 512, and likewise 768 gives 1024. So a texture can be smaller than its frame, as
// with 640 in 512. The pair 300 x 600 shows that height counts as much as width, and 0 x 0 still
// gets 256.
TEST(kq_bvalevideo, the_texture_side_follows_the_larger_side_of_the_frame)
{
    const int cases[][3] = {{320, 240, 256}, {383, 10, 256}, {384, 10, 512},  {640, 480, 512},
                            {800, 600, 1024}, {300, 600, 512}, {10, 768, 1024}, {0, 0, 256}};
    for (const auto &c : cases)
        EXPECT_EQ(kq_bvale_texturesize(c[0], c[1]), c[2]) << c[0] << " x " << c[1];
}

class kq_bvalemaker : public kq_winboxtest {
protected:
    kq_bvalemaker() : kq_winboxtest(400) {}
    void SetUp() override
    {
        // The running test's name is part of the directory name, so tests of this fixture do not
        // meet in each other's files.
        dir = fs::temp_directory_path() /
              ("kqbvalevideo" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        // Picture sequences are found by their bare names, where the shell is.
        saved = fs::current_path();
        fs::current_path(dir);
        kq_winboxtest::SetUp();
        // The player starts sound: no host device is opened.
        kq_tdriverhooks h = *kq_driver_gethooks();
        // The hooks are copied first and only this one is replaced, so the rest of the bench's
        // driver keeps working.
        h.audioopen = [](void *, int, int, kq_tdriveraudioreader) { return -1; };
        kq_driver_sethooks(&h);
    }
    void TearDown() override
    {
        kq_scratchbuffer_purge();
        kq_winboxtest::TearDown();
        // The shell must leave the directory before it is removed, since Windows refuses to delete
        // a current directory.
        fs::current_path(saved);
        fs::remove_all(dir);
    }
    // Ten numbered 24-bit frames "f0.tga" ... "f9.tga", each a colour of its own.
    void frames(int n = 10)
    {
        for (int i = 0; i < n; i++) {
            kq_tbitmap *b = kq_bitmap_create("f", 32, 24, 24);
            // Two channels run against each other: frame 0 has 0 and 255, frame 9 has 225 and 30.
            // Both stay within 0 to 255 up to i = 10, so n should not go above 11.
            kq_bitmap_drawbox(b, 0, 0, 32, 24, 255, i * 25, 255 - i * 25, 100, 0, 255, 255, 255, 255);
            // A failed assertion returns from this helper only; the calling test goes on with the
            // frames written so far.
            ASSERT_EQ(kq_bitmap_saveall(b, path("f" + std::to_string(i) + ".tga").c_str()), 0);
            kq_bitmap_free(b);
        }
    }
    std::string path(const std::string &name) const { return name; }
    // The struct points into the fixture's input and output strings, so it is good only until the
    // next call of this method. Use one before asking for another. Fields not set here, such as
    // start, end and the sizes, are 0.
    kq_tbvalevideo video(const std::string &in, const std::string &out)
    {
        input = path(in);
        output = path(out);
        kq_tbvalevideo v{};
        v.crunch = 9;
        v.quantization = 4;
        v.fps = 15;
        v.komax = 26;
        v.input = input.c_str();
        v.output = output.c_str();
        return v;
    }
    // The frames of a stream, read back to the end.
    int readback(const std::string &name, int *sizex = nullptr)
    {
        kq_tvideostream *s = kq_videostream_new();
        if (kq_videostream_open(s, path(name).c_str(), 1) != 1) {
            kq_videostream_free(s);
            return -1;
        }
        const int n = kq_videostream_getnbframe(s);
        int read = 0;
        for (int i = 0; i < n && kq_videostream_read(s) >= 0; i++)
            read++;
        if (sizex != nullptr)
            *sizex = kq_videostream_getsizex(s);
        kq_videostream_close(s);
        kq_videostream_free(s);
        return read == n ? n : -2;
    }
    fs::path dir, saved;
    std::string input, output;
};

TEST_F(kq_bvalemaker, ten_numbered_frames_become_a_vid_of_ten_frames)
{
    frames();
    // Only the first picture is named; the converter finds f1 to f9 by counting on from it.
    const kq_tbvalevideo v = video("f0.tga", "clip.vid");
    EXPECT_EQ(kq_bvale_convertvideo(&v, nullptr), 10);
    int sizex = 0;
    EXPECT_EQ(readback("clip.vid", &sizex), 10);
    EXPECT_EQ(sizex, 32) << "the input's size when the fields are 0";
}

TEST_F(kq_bvalemaker, start_and_end_pick_the_frames_between_them_when_end_is_above_0)
{
    frames();
    struct kq_tcase {
        int start, end, frames;
    };
    // Both ends are included, so 2 to 5 is 4 frames and 9 to 9 is 1. With an end of 0 the start is
    // ignored too: 3 and 0 still give all 10. An end past the last picture is cut off, so 8 to 20
    // gives frames 8 and 9.
    const kq_tcase cases[] = {{2, 5, 4}, {0, 0, 10}, {3, 0, 10}, {0, 9, 10}, {9, 9, 1}, {8, 20, 2}};
    for (const kq_tcase &c : cases) {
        kq_tbvalevideo v = video("f0.tga", "part.vid");
        v.start = c.start;
        v.end = c.end;
        EXPECT_EQ(kq_bvale_convertvideo(&v, nullptr), c.frames) << c.start << ".." << c.end;
        EXPECT_EQ(readback("part.vid"), c.frames) << c.start << ".." << c.end;
    }
}

TEST_F(kq_bvalemaker, the_fields_size_the_output_and_escape_stops_after_the_frame)
{
    frames();
    kq_tbvalevideo v = video("f0.tga", "small.vid");
    v.sizex = 16;
    v.sizey = 8;
    v.draw = true;
    v.progress = true;
    // The callback answers 27, the escape key, every time. The result is 1 and not 0 because the
    // key takes effect after a frame is written, and the shortened file must still read back.
    EXPECT_EQ(kq_bvale_convertvideo(&v, [] { return 27; }), 1);
    int sizex = 0;
    EXPECT_EQ(readback("small.vid", &sizex), 1);
    EXPECT_EQ(sizex, 16);
}

TEST_F(kq_bvalemaker, an_input_or_output_that_does_not_open_is_told_apart)
{
    frames(1);
    kq_tbvalevideo v = video("missing.tga", "out.vid");
    EXPECT_EQ(kq_bvale_convertvideo(&v, nullptr), -1);
    // The directory "nowhere" does not exist, so the input opens and the output is what fails.
    v = video("f0.tga", "nowhere/out.vid");
    EXPECT_EQ(kq_bvale_convertvideo(&v, nullptr), -2);
    EXPECT_EQ(kq_bvale_convertvideo(nullptr, nullptr), -1);
    // A missing input must leave no empty output behind.
    EXPECT_FALSE(fs::exists(dir / "out.vid"));
}

TEST_F(kq_bvalemaker, the_information_lines_of_a_vid_and_a_sprite)
{
    frames();
    const kq_tbvalevideo v = video("f0.tga", "clip.vid");
    ASSERT_EQ(kq_bvale_convertvideo(&v, nullptr), 10);
    const kq_tbvalevideo w = video("f0.tga", "clip.spr");
    ASSERT_EQ(kq_bvale_convertvideo(&w, nullptr), 10);
    for (const char *name : {"clip.vid", "clip.spr"}) {
        // Lines pile up in the capture, so it is emptied before each stream to compare only that
        // stream's output.
        capture.console.clear();
        ASSERT_EQ(kq_bvale_printstreaminfo(path(name).c_str()), 0) << name;
        // The name is printed without its extension: cutting 4 characters turns "clip.vid" into
        // "clip", and ".spr" is just as long. The rate of 15 comes from video(), and the two sound
        // lines are 0 as no sound was given.
        const std::vector<std::string> want = {
            "", "Video informations:", std::string("Name: ") + path(name).substr(0, path(name).size() - 4),
            "Nbframe: 10", "Framepersecond: 15", "Sizex: 32", "Sizey: 24", "Frequency: 0", "Stereo: 0"};
        // This has to stop the test on a mismatch, because the loop below indexes the capture by
        // the expected size.
        ASSERT_EQ(capture.console.size(), want.size()) << name;
        for (size_t i = 0; i < want.size(); i++)
            EXPECT_EQ(capture.console[i], want[i]) << name << " line " << i;
    }
    capture.console.clear();
    EXPECT_EQ(kq_bvale_printstreaminfo(path("missing.vid").c_str()), -1);
    EXPECT_EQ(kq_bvale_printstreaminfo(nullptr), -1);
    EXPECT_TRUE(capture.console.empty()) << "no message for a stream that does not open";
}

// On the bench's software screen 0x40 falls back to zoomed 2D playback,
// which plays the ten frames and returns.
TEST_F(kq_bvalemaker, a_texture_playback_without_opengl_plays_zoomed_in_2d_and_returns)
{
    frames();
    const kq_tbvalevideo v = video("f0.tga", "clip.vid");
    ASSERT_EQ(kq_bvale_convertvideo(&v, nullptr), 10);
    const size_t before = presents->count;
    // The member output still holds "clip.vid" from the last call of video().
    kq_bvale_viewvideo(output.c_str(), "", 0x42);
    EXPECT_GT(presents->count, before) << "frames were shown";
    // Nothing is compared for a missing or null name; the test passes if both calls come back.
    kq_bvale_viewvideo(path("missing.vid").c_str(), "", 0x42);
    kq_bvale_viewvideo(nullptr, nullptr, 2);
}

} // namespace
