// "tolvenar clip.vid" on a virtual display: the command line's video row
// plays the file through the paint tool's player and the program ends.
// CTest runs this binary through scripts/run-engine.sh, which starts a
// virtual display the program inherits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kq_bitmap.h"
#include "kq_bvale.h"
#include "kq_testbvale.h"
#include "kq_testfixtures.h"
#include "kq_testprogram.h"
#include "kq_testwinbox.h"

namespace fs = std::filesystem;

namespace {

class kq_bvaleplay : public kq_winboxtest {
protected:
    void SetUp() override
    {
        const char *t = std::getenv("TMPDIR");
        dir = fs::path(t != nullptr ? t : "/tmp") / "kqbvaleplay";
        fs::remove_all(dir);
        fs::create_directories(dir);
        saved = fs::current_path();
        fs::current_path(dir);
        const char *h = std::getenv("HOME");
        home = h != nullptr ? h : "";
        setenv("HOME", dir.c_str(), 1);
        kq_winboxtest::SetUp();
        kq_testbvale_warmpools();
        blocks = liveblocks();
    }
    void TearDown() override
    {
        kq_winboxtest::TearDown();
        setenv("HOME", home.c_str(), 1);
        fs::current_path(saved);
        fs::remove_all(dir);
    }
    fs::path dir, saved;
    std::string home;
};

TEST_F(kq_bvaleplay, the_program_plays_a_vid_named_on_its_command_line_and_ends)
{
    for (int i = 0; i < 10; i++) {
        kq_tbitmap *b = kq_bitmap_create("f", 64, 48, 24);
        kq_bitmap_drawbox(b, 0, 0, 64, 48, 255, i * 25, 100, 255 - i * 25, 0, 255, 255, 255, 255);
        ASSERT_EQ(kq_bitmap_saveall(b, ("f" + std::to_string(i) + ".tga").c_str()), 0);
        kq_bitmap_free(b);
    }
    kq_tbvalevideo v{};
    v.crunch = 9;
    v.quantization = 4;
    v.fps = 15;
    v.komax = 26;
    v.input = "f0.tga";
    v.output = "clip.vid";
    ASSERT_EQ(kq_bvale_convertvideo(&v, nullptr), 10);
    const kq_ttestprogram r = kq_testprogram_runondisplay({"clip.vid"}, dir.string());
    EXPECT_EQ(r.status, 0) << r.out;
}

} // namespace
