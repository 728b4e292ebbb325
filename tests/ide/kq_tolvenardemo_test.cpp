#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_testdemo.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testhost.h"
#include "kq_testpresent.h"
#include "kq_testwinbox.h"
#include "kq_thread.h"
#include "kq_tolvenar.h"

// The demo game (data/demo/) as the player plays it, for 600 frames and
// on: the build packs it into tolvenarkq.dsk (demo/ of the test tree); the
// test gives the program a directory of its own holding a copy, where the
// window start finds it as the program finds its own. The host is
// scripted: a fixed frame time and the keys of a short play, then nothing,
// so that the game's attract sequence takes over and ends the game.

namespace {

constexpr int framecap = 1200; // the splash's frames and the game's
constexpr int splash = kq_testdemo_splash;

int number_after(const kq_ttestcapture &capture, const std::string &start)
{
    for (const std::string &line : capture.console)
        if (line.rfind(start, 0) == 0)
            return std::stoi(line.substr(start.size()));
    return -1;
}

bool has_prefix(const kq_ttestcapture &capture, const std::string &start)
{
    for (const std::string &line : capture.console)
        if (line.rfind(start, 0) == 0)
            return true;
    return false;
}

// The run as the test saw it.
struct kq_tdemoplay {
    kq_ttestcapture capture;
    int result = -1, status = -1, software = 0;
    size_t presents = 0;
    std::vector<kq_ttestframe> kept;
    std::string out;
};

// One play of the copy in dir, drawn by a pool of the given workers; the
// presents numbered in keep are kept.
void play(const std::filesystem::path &dir, int workers, const std::vector<size_t> &keep, kq_tdemoplay &run)
{
    {
        kq_testhost host(run.capture, framecap);
        kq_testpresent present;
        present.only = keep;
        run.result = kq_testdemo_play(host, (dir / "tolvenar").c_str(), workers, [&] {
            EXPECT_EQ(kq_thread_getnbcore(), workers);
            // A window, not the console's screen, whose null present offers
            // no hardware 3D: the levels draw with the software renderer.
            run.software = kq_driver_isconsolemode() == 0 && kq_driver_extgetint(kq_driverext_hardware) == 0 ? 1 : 0;
            run.status = kq_tolvenar_getexitstatus();
        });
        run.presents = present.count;
        run.kept = std::move(present.frames);
    }
    for (const std::string &line : run.capture.console)
        run.out += line + "\n";
}

} // namespace

class TolvenarDemo : public kq_dirtest {};

// The game's frames 1, 300 and 600 as the game counts them (its "Frames
// drawn"): the presents after the splash's, so frame 1 is present number
// splash, the game's first; the keys' start lies a few frames later.
TEST_F(TolvenarDemo, the_packaged_game_plays_headless_to_its_end_by_itself)
{
    ASSERT_TRUE(std::filesystem::exists(KQ_TEST_DEMOPACKAGE)) << KQ_TEST_DEMOPACKAGE;
    std::filesystem::copy_file(KQ_TEST_DEMOPACKAGE, dir / "tolvenarkq.dsk");
    const int shown[] = {1, 300, 600};
    std::vector<size_t> keep;
    for (int n : shown)
        keep.push_back(static_cast<size_t>(splash + n - 1));
    // One worker draws the golden frames; four, splitting each frame in
    // bands, must give the same bytes.
    kq_tdemoplay one, four;
    for (auto [workers, run] : {std::pair{1, &one}, std::pair{4, &four}}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        play(dir, workers, keep, *run);
        const std::string &out = run->out;
        // The start script ended the run and nothing failed.
        EXPECT_EQ(run->result, 0) << out;
        EXPECT_EQ(run->status, 0) << out;
        EXPECT_EQ(run->capture.exits, 0) << out;
        EXPECT_TRUE(run->capture.messages.empty()) << out;
        EXPECT_EQ(run->software, 1);
        // Five seconds without a key, then the recorded inputs take the
        // hero to the exit.
        EXPECT_TRUE(has_prefix(run->capture, "Attract sequence")) << out;
        EXPECT_TRUE(has_prefix(run->capture, "Level complete! Score: ")) << out;
        const int frames = number_after(run->capture, "Frames drawn: ");
        // The game still runs at its 600th frame and ends by itself before
        // the host's frame cap; every present but the splash's is a frame.
        EXPECT_GE(frames, 600) << out;
        EXPECT_EQ(static_cast<int>(run->presents) - frames, splash) << out;
        ASSERT_EQ(run->kept.size(), keep.size());
        // The engine's heap report names no block left.
        EXPECT_EQ(out.find("Memory block"), std::string::npos) << out;
    }
    for (size_t i = 0; i < keep.size(); i++) {
        const std::string name = "frame" + std::to_string(shown[i]);
        EXPECT_TRUE(kq_testwinbox_checkgolden(one.kept[i], "demo", name.c_str()));
        EXPECT_TRUE(one.kept[i].pixels == four.kept[i].pixels) << name << " differs with four workers";
    }
}
