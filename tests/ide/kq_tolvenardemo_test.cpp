#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kq_driver.h"
#include "kq_driverhost.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testhost.h"
#include "kq_testpresent.h"
#include "kq_tolvenar.h"

// The demo game (data/demo/) as the player plays it, for 600 frames and
// on: the build packs it into tolvenarkq.dsk (demo/ of the test tree); the
// test gives the program a directory of its own holding a copy, where the
// window start finds it as the program finds its own. The host is
// scripted: a fixed frame time and the keys of a short play, then nothing,
// so that the game's attract sequence takes over and ends the game.

namespace {

constexpr int heapsize = 4 * 1024 * 1024;
constexpr int frametime = 25; // ms
constexpr int framecap = 1200; // the splash's frames and the game's
// The first frame of the game: the splash lasts about 4.3 seconds.
constexpr int start = 4500 / frametime;
// SDL scancodes
constexpr int key_right = 79, key_up = 82, key_space = 44;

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

} // namespace

class TolvenarDemo : public kq_dirtest {};

TEST_F(TolvenarDemo, the_packaged_game_plays_headless_to_its_end_by_itself)
{
    ASSERT_TRUE(std::filesystem::exists(KQ_TEST_DEMOPACKAGE)) << KQ_TEST_DEMOPACKAGE;
    std::filesystem::copy_file(KQ_TEST_DEMOPACKAGE, dir / "tolvenarkq.dsk");
    kq_ttestcapture capture;
    int result = -1, status = -1, software = 0, presents = 0;
    {
        kq_testhost host(capture, framecap);
        host.framems = frametime;
        kq_testpresent present;
        // After the splash, a few steps forward while turning right and two
        // shots, then no key.
        host.key(start + 10, key_up, true);
        host.key(start + 20, key_right, true);
        host.key(start + 30, key_right, false);
        host.key(start + 40, key_space, true);
        host.key(start + 42, key_space, false);
        host.key(start + 60, key_space, true);
        host.key(start + 62, key_space, false);
        host.key(start + 80, key_up, false);
        kq_driver_setexternplugin(kq_driver_start(nullptr, heapsize, nullptr));
        // the program as if it lay beside the package
        kq_str_copy(ptr_tdriver.executablepath, (dir / "tolvenar").c_str());
        result = kq_tolvenar_install(0);
        // A window, not the console's screen, whose null present offers no
        // hardware 3D: the levels draw with the software renderer.
        software = kq_driver_isconsolemode() == 0 && kq_driver_extgetint(kq_driverext_hardware) == 0 ? 1 : 0;
        status = kq_tolvenar_getexitstatus();
        presents = static_cast<int>(present.frames.size());
        kq_tolvenar_uninstall();
        kq_driver_stop(kq_driver_getexternplugin());
        ptr_tscreenbase = kq_tscreenbase{};
    }
    std::string out;
    for (const std::string &line : capture.console)
        out += line + "\n";
    // The start script ended the run and nothing failed.
    EXPECT_EQ(result, 0) << out;
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(capture.exits, 0) << out;
    EXPECT_TRUE(capture.messages.empty()) << out;
    EXPECT_EQ(software, 1);
    // Five seconds without a key, then the recorded inputs take the hero
    // to the exit.
    EXPECT_TRUE(has_prefix(capture, "Attract sequence")) << out;
    EXPECT_TRUE(has_prefix(capture, "Level complete! Score: ")) << out;
    const int frames = number_after(capture, "Frames drawn: ");
    // The game still runs at its 600th frame and ends by itself before the
    // host's frame cap.
    EXPECT_GE(frames, 600) << out;
    EXPECT_GE(presents, frames);
    // The engine's heap report names no block left.
    EXPECT_EQ(out.find("Memory block"), std::string::npos) << out;
}
