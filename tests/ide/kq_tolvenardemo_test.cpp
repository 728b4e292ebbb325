#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_dsp.h"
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
void play(const std::filesystem::path &dir, int workers, const std::vector<size_t> &keep, kq_tdemoplay &run,
          kq_tdemoplay_keys keys = kq_tdemoplay_keys::play)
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
        }, keys);
        run.presents = present.count;
        run.kept = std::move(present.frames);
    }
    for (const std::string &line : run.capture.console)
        run.out += line + "\n";
}

} // namespace

class TolvenarDemo : public kq_dirtest {};

// What every play that ends by itself shows: the start script ended the
// run, nothing failed, the attract sequence took the hero to the exit and
// the engine's heap report names no block left.
void checkended(const kq_tdemoplay &run)
{
    const std::string &out = run.out;
    EXPECT_EQ(run.result, 0) << out;
    EXPECT_EQ(run.status, 0) << out;
    EXPECT_EQ(run.capture.exits, 0) << out;
    EXPECT_TRUE(run.capture.messages.empty()) << out;
    EXPECT_EQ(run.software, 1);
    EXPECT_TRUE(has_prefix(run.capture, "Attract sequence")) << out;
    EXPECT_TRUE(has_prefix(run.capture, "Level complete! Score: ")) << out;
    EXPECT_EQ(out.find("Memory block"), std::string::npos) << out;
}

// The game's frames 1, 300 and 600 as the game counts them (its "Frames
// drawn"): the presents after the splash's, so frame 1 is present number
// splash, the game's first; the keys' start lies a few frames later. The
// save key is pressed on frame 300, with a burst in flight: a second
// start of the program that loads the save on its third frame goes on as
// frame 301, and draws what the first play drew, up to its frame 600.
TEST_F(TolvenarDemo, the_packaged_game_plays_headless_to_its_end_by_itself)
{
    ASSERT_TRUE(std::filesystem::exists(KQ_TEST_DEMOPACKAGE)) << KQ_TEST_DEMOPACKAGE;
    std::filesystem::copy_file(KQ_TEST_DEMOPACKAGE, dir / "tolvenarkq.dsk");
    // Frame 301 shows the shots put back in flight, frame 360 the last of
    // them at the end of its life; kept in the order of the presents.
    const int shown[] = {1, 300, 301, 360, 600};
    const bool golden[] = {true, true, false, false, true};
    const int resumed[] = {301, 360, 600};
    std::vector<size_t> keep, keepresumed;
    for (int n : shown)
        keep.push_back(static_cast<size_t>(splash + n - 1));
    for (int n : resumed)
        keepresumed.push_back(static_cast<size_t>(splash + kq_testdemo_loadframe - 1 + n - (kq_testdemo_saveframe + 1)));
    // One worker draws the golden frames; four, splitting each frame in
    // bands, must give the same bytes.
    kq_tdemoplay one, four;
    for (auto [workers, run] : {std::pair{1, &one}, std::pair{4, &four}}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        play(dir, workers, keep, *run, kq_tdemoplay_keys::save);
        const std::string &out = run->out;
        checkended(*run);
        EXPECT_TRUE(has_prefix(run->capture, "Game saved at frame 300")) << out;
        // The slot lies in the user's home, and a start that is not asked
        // to load (the second play finds the first one's) loads nothing.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(std::getenv("HOME")) / "tolvenardemo.sav"));
        EXPECT_FALSE(has_prefix(run->capture, "Game loaded")) << out;
        const int frames = number_after(run->capture, "Frames drawn: ");
        // The game still runs at its 600th frame and ends by itself before
        // the host's frame cap; every present but the splash's is a frame.
        EXPECT_GE(frames, 600) << out;
        EXPECT_EQ(static_cast<int>(run->presents) - frames, splash) << out;
        ASSERT_EQ(run->kept.size(), keep.size());
    }
    for (size_t i = 0; i < keep.size(); i++) {
        const std::string name = "frame" + std::to_string(shown[i]);
        if (golden[i]) {
            EXPECT_TRUE(kq_testwinbox_checkgolden(one.kept[i], "demo", name.c_str()));
        }
        EXPECT_TRUE(one.kept[i].pixels == four.kept[i].pixels) << name << " differs with four workers";
    }
    const std::string score = "Game over. Score: " + std::to_string(number_after(one.capture, "Level complete! Score: "));
    for (int workers : {1, 4}) {
        SCOPED_TRACE(std::to_string(workers) + " workers, resumed");
        kq_tdemoplay again;
        play(dir, workers, keepresumed, again, kq_tdemoplay_keys::resume);
        const std::string &out = again.out;
        EXPECT_EQ(again.result, 0) << out;
        EXPECT_EQ(again.status, 0) << out;
        EXPECT_TRUE(again.capture.messages.empty()) << out;
        EXPECT_EQ(out.find("Memory block"), std::string::npos) << out;
        EXPECT_TRUE(has_prefix(again.capture, "Game loaded at frame 300")) << out;
        EXPECT_TRUE(has_prefix(again.capture, "Attract sequence")) << out;
        // Escape ends it on the frame after 600, its count the saved one's
        // and the score the one the first play ended with; the frames
        // before the load are the splash's and the two of the fresh start.
        EXPECT_TRUE(has_prefix(again.capture, score)) << out;
        EXPECT_EQ(number_after(again.capture, "Frames drawn: "), kq_testdemo_resumeend) << out;
        EXPECT_EQ(static_cast<int>(again.presents),
                  splash + kq_testdemo_loadframe - 1 + kq_testdemo_resumeend - kq_testdemo_saveframe) << out;
        ASSERT_EQ(again.kept.size(), keepresumed.size());
        for (size_t i = 0; i < keepresumed.size(); i++) {
            const std::string name = "frame" + std::to_string(resumed[i]);
            const size_t at = static_cast<size_t>(std::find(std::begin(shown), std::end(shown), resumed[i]) - shown);
            EXPECT_TRUE(again.kept[i].pixels == one.kept[at].pixels) << name << " differs after the load";
        }
        EXPECT_TRUE(kq_testwinbox_checkgolden(again.kept.back(), "demo", "frame600"));
    }
}

// A slot that is missing or cut short (the record's check, fuzzed with its
// reader, refuses a damaged one the same way), or whose stream holds a
// level section that does not fit the level, is refused before anything
// changes: the game goes on fresh (its frame count is its own) until
// Escape ends it.
TEST_F(TolvenarDemo, a_damaged_or_foreign_save_is_refused_and_the_game_goes_on_fresh)
{
    ASSERT_TRUE(std::filesystem::exists(KQ_TEST_DEMOPACKAGE)) << KQ_TEST_DEMOPACKAGE;
    std::filesystem::copy_file(KQ_TEST_DEMOPACKAGE, dir / "tolvenarkq.dsk");
    const std::filesystem::path slot = std::filesystem::path(std::getenv("HOME")) / "tolvenardemo.sav";
    // A stored record (crunch level 0) of the stream: "SAVE", the CRC-32 of
    // the rest, the sizes and the level, little-endian.
    auto record = [](const std::string &stream) {
        std::string r(20, '\0');
        r.replace(0, 4, "SAVE");
        auto put = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; i++)
                r[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
        };
        put(8, static_cast<uint32_t>(stream.size()));
        put(12, 0);
        put(16, static_cast<uint32_t>(stream.size()));
        r += stream;
        put(4, static_cast<uint32_t>(kq_dsp_getcrc(0, r.data() + 8, static_cast<int>(r.size()) - 8)));
        return r;
    };
    // The level's section begun and cut inside its first trigger box, then
    // the game's own section, whole, where the trailer says it starts.
    const std::string be = std::string("\0\0\0\1", 4);
    const std::string shortlevel = "BASE" "EVEN" + be;
    const std::string foreign = shortlevel + "DEMO" + std::string("\0\0\0\x0c", 4) + "demo";
    const std::string whole = record(foreign);
    struct kq_tslotcase {
        const char *name;
        std::string bytes; // empty: no slot
        const char *line;
        const char *report; // null: none
    };
    const kq_tslotcase cases[] = {
        {"no slot", "", "No saved game to load", nullptr},
        {"cut short", whole.substr(0, whole.size() - 7), "The saved game is damaged: it is not loaded", nullptr},
        {"a level section cut in its first box", whole, "The saved game does not fit this level: it is not loaded",
         "kq_stream_readchunck() error: read overflow."},
    };
    for (const kq_tslotcase &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(slot);
        if (!c.bytes.empty()) {
            std::ofstream f(slot, std::ios::binary);
            f.write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
        }
        kq_tdemoplay run;
        play(dir, 1, {}, run, kq_tdemoplay_keys::tryload);
        const std::string &out = run.out;
        EXPECT_EQ(run.result, 0) << out;
        EXPECT_EQ(run.status, 0) << out;
        EXPECT_TRUE(has_prefix(run.capture, c.line)) << out;
        EXPECT_FALSE(has_prefix(run.capture, "Game loaded")) << out;
        EXPECT_TRUE(has_prefix(run.capture, "Game over. Score: 0")) << out;
        const int frames = number_after(run.capture, "Frames drawn: ");
        EXPECT_GT(frames, kq_testdemo_loadframe) << out;
        EXPECT_LT(frames, kq_testdemo_loadframe + 10) << out;
        EXPECT_EQ(out.find("Memory block"), std::string::npos) << out;
        // Only the level's section reader has a report of its own: the
        // stream's, of the tag it could not read.
        const std::vector<std::string> reports = kq_testhooks_messages(run.capture);
        if (c.report == nullptr) {
            EXPECT_TRUE(reports.empty()) << out;
        } else {
            ASSERT_EQ(reports.size(), 1u) << out;
            EXPECT_EQ(reports[0], c.report) << out;
        }
    }
}

