#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "kq_driver.h"
#include "kq_file.h"
#include "kq_filevirtual.h"
#include "kq_screen.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testpresent.h"
#include "kq_tolvenar.h"
#include "kq_zov.h"
#include "kq_zovcompile.h"

namespace {

// A start script that tells the start how the run goes on, and leaves a
// mark of having run.
std::string init_returning(int value)
{
    return "import all\nlabel main\nkq_driver_printconsol(string::\"init ran\")\nend " +
           std::to_string(value) + "\n";
}

void write(const std::filesystem::path &p, const std::string &text)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

int count(const kq_ttestcapture &c, const std::string &line)
{
    int n = 0;
    for (const std::string &l : c.console)
        n += l == line ? 1 : 0;
    return n;
}

// Console starts in a fresh directory (a console run stays where it was
// started); each test brings its own start and stop.
class Start : public kq_dirtest {
protected:
    kq_ttestcapture capture;

    int start(const char *commandline, int mode)
    {
        kq_testhooks hooks(capture);
        kq_driver_setexternplugin(kq_driver_start(commandline, 4 * 1024 * 1024, nullptr));
        int result = kq_tolvenar_install(mode);
        mounted = kq_filevirtual_getnbfilevirtual();
        consolemode = ptr_ttolvenar.consolemode;
        sx = kq_screen_getsizex();
        kq_tolvenar_uninstall();
        kq_driver_stop(kq_driver_getexternplugin());
        ptr_tscreenbase = kq_tscreenbase{};
        return result;
    }

    int mounted = -1;
    int consolemode = -1;
    int sx = -1;
};

} // namespace

TEST_F(Start, start_script_result_decides_whether_the_run_goes_on)
{
    const struct {
        int value;
        int result;
    } cases[] = {{0, 0}, {1, 1}, {7, 1}};
    for (const auto &c : cases) {
        write(dir / "init.zov", init_returning(c.value));
        capture = {};
        EXPECT_EQ(start("console", 0), c.result) << c.value;
        EXPECT_EQ(count(capture, "init ran"), 1) << c.value;
        EXPECT_EQ(mounted, 0);
        EXPECT_EQ(consolemode, 1);
        EXPECT_EQ(sx, 640);
    }
}

TEST_F(Start, modes_bare_console_and_others)
{
    write(dir / "init.zov", init_returning(0));
    // The bare start runs no start script.
    EXPECT_EQ(start("console", kq_tolvenar_modebare), 1);
    EXPECT_EQ(count(capture, "init ran"), 0);
    // Console start in console mode whatever the command line says; an
    // unknown mode acts as the ordinary start.
    capture = {};
    EXPECT_EQ(start("a.ZOV", kq_tolvenar_modeconsole), 0);
    EXPECT_EQ(count(capture, "init ran"), 1);
    capture = {};
    EXPECT_EQ(start("CONSOLE", 12345), 0);
    EXPECT_EQ(count(capture, "init ran"), 1);
    EXPECT_EQ(consolemode, 1);
}

TEST_F(Start, extensions_are_tried_in_order_and_a_broken_script_counts_as_missing)
{
    write(dir / "init.zov", init_returning(0));
    write(dir / "init.zox", "this is not a compiled class");
    // The broken one is passed over; the source still runs.
    EXPECT_EQ(start("console", 0), 0);
    EXPECT_EQ(count(capture, "init ran"), 1);
    std::filesystem::remove(dir / "init.zov");
    capture = {};
    EXPECT_EQ(start("console", 0), 1);
    EXPECT_EQ(count(capture, "init ran"), 0);
}

TEST_F(Start, packaged_start_script_is_found_first_and_unmounted_after)
{
    write(dir / "pkg_init.zov", init_returning(0));
    write(dir / "init.zov", init_returning(1));
    {
        kq_ttestcapture build;
        kq_testhooks hooks(build);
        kq_driver_setexternplugin(kq_driver_start("console", 4 * 1024 * 1024, nullptr));
        kq_tolvenar_install(kq_tolvenar_modebare);
        kq_filevirtual_createopen(kq_tolvenar_packageplain);
        kq_filevirtual_createaddfile("pkg_init.zov", "init.zov");
        kq_filevirtual_createclose("", 0);
        kq_tolvenar_uninstall();
        kq_driver_stop(kq_driver_getexternplugin());
    }
    ASSERT_GT(std::filesystem::file_size(dir / kq_tolvenar_packageplain), 0u);
    // The package's script ends the run; the one on disk is not reached.
    EXPECT_EQ(start("console", 0), 0);
    EXPECT_EQ(count(capture, "init ran"), 1);
    EXPECT_EQ(mounted, 0);
    // An empty enciphered package is skipped, a garbage one falls through.
    for (const char *cipher : {"", "garbage, not an image at all"}) {
        write(dir / kq_tolvenar_packagecipher, cipher);
        capture = {};
        EXPECT_EQ(start("console", 0), 0) << cipher;
        EXPECT_EQ(mounted, 0);
    }
    // Bare: nothing mounted, the disk's script not run either.
    capture = {};
    EXPECT_EQ(start("console", kq_tolvenar_modebare), 1);
    EXPECT_EQ(count(capture, "init ran"), 0);
}

namespace {

// Presents of one splash at a forced frame time, in a quiet window start
// (which shows none of its own).
size_t splash_presents(const std::filesystem::path &dir, int timer, int *width)
{
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    kq_testpresent present;
    kq_driver_setexternplugin(kq_driver_start(nullptr, 4 * 1024 * 1024, nullptr));
    kq_tolvenar_install(kq_tolvenar_modequiet);
    // The window start moved to the program's directory.
    kq_file_setcurrentdirectory(dir.string().c_str());
    size_t before = present.frames.size();
    kq_sys_forcetimer(timer);
    kq_tolvenar_splash();
    kq_sys_forcetimer(0);
    size_t n = present.frames.size() - before;
    *width = present.frames.empty() ? 0 : present.frames.back().width;
    kq_tolvenar_uninstall();
    kq_driver_stop(kq_driver_getexternplugin());
    ptr_tscreenbase = kq_tscreenbase{};
    return n;
}

} // namespace

TEST_F(Start, splash_fades_in_holds_and_fades_out_by_half_the_frame_time)
{
    int width = 0;
    // 52 fade-in, 103 hold, 52 fade-out passes, with a blank first and last.
    EXPECT_EQ(splash_presents(dir, 20, &width), 209u);
    EXPECT_GT(width, 0);
    EXPECT_EQ(splash_presents(dir, 2000, &width), 6u);
}

TEST_F(Start, a_game_splash_that_is_no_picture_gives_the_embedded_one)
{
    write(dir / "splashscreen.pak", "not a pack file");
    int width = 0;
    EXPECT_EQ(splash_presents(dir, 2000, &width), 6u);
    EXPECT_GT(width, 0);
}

namespace {

// Builds an image from (stored name, text) pairs with the given directory
// cipher, through the program's own builder.
void build_package(const std::filesystem::path &dir, const std::string &image,
                   const std::vector<std::pair<std::string, std::string>> &files, const char *password,
                   int crypttype)
{
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    kq_driver_setexternplugin(kq_driver_start("console", 4 * 1024 * 1024, nullptr));
    kq_tolvenar_install(kq_tolvenar_modebare);
    kq_file_setcurrentdirectory(dir.string().c_str());
    for (size_t i = 0; i < files.size(); i++)
        write(dir / ("src" + std::to_string(i)), files[i].second);
    kq_filevirtual_createopen(image.c_str());
    for (size_t i = 0; i < files.size(); i++)
        kq_filevirtual_createaddfile(("src" + std::to_string(i)).c_str(), files[i].first.c_str());
    kq_filevirtual_createclose(password, crypttype);
    kq_tolvenar_uninstall();
    kq_driver_stop(kq_driver_getexternplugin());
    for (size_t i = 0; i < files.size(); i++)
        std::filesystem::remove(dir / ("src" + std::to_string(i)));
}

struct run {
    std::string out;
    int status = -1;
};

// A shell command's output and exit status.
run run_command(const std::string &command)
{
    run r;
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr)
        return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The program as a player would run it, in dir, with one console line.
run run_in(const std::filesystem::path &dir, const std::string &program)
{
    return run_command("cd '" + dir.string() + "' && echo 'echo reached' | env -u DISPLAY -u WAYLAND_DISPLAY '" +
                       program + "' console 2>&1");
}

bool has_line(const std::string &out, const std::string &line)
{
    return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

} // namespace

TEST_F(Start, the_program_plays_its_package)
{
    build_package(dir, kq_tolvenar_packageplain, {{"init.zov", init_returning(0)}}, "", 0);
    run r = run_in(dir, KQ_TEST_BINARY);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(has_line(r.out, "Tolvenar Kq 3d game engine")) << r.out;
    EXPECT_TRUE(has_line(r.out, "init ran")) << r.out;
    EXPECT_FALSE(has_line(r.out, "reached")) << r.out;

    build_package(dir, kq_tolvenar_packageplain, {{"init.zov", init_returning(1)}}, "", 0);
    r = run_in(dir, KQ_TEST_BINARY);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(has_line(r.out, "reached")) << r.out;
    // A compiled class beats the source.
    build_package(dir, kq_tolvenar_packageplain,
                  {{"init.zov", init_returning(1)}, {"init.zox", "not a class"}}, "", 0);
    r = run_in(dir, KQ_TEST_BINARY);
    EXPECT_TRUE(has_line(r.out, "reached")) << r.out;
    EXPECT_EQ(r.out.find("Memory block"), std::string::npos) << r.out;
}

// The console start on empty input, with DISPLAY naming a display that
// does not exist and without one: the same lines, status 0, and nothing of
// the display library (its video is never started for a console run).
TEST_F(Start, a_console_start_prints_the_same_with_an_unreachable_display)
{
    auto console = [&](const std::string &env) {
        return run_command("cd '" + dir.string() + "' && env -u WAYLAND_DISPLAY " + env + " '" +
                           std::string(KQ_TEST_BINARY) + "' console </dev/null 2>&1");
    };
    run plain = console("-u DISPLAY");
    run named = console("DISPLAY=:987");
    EXPECT_EQ(plain.status, 0) << plain.out;
    EXPECT_EQ(named.status, 0) << named.out;
    EXPECT_TRUE(has_line(named.out, "Tolvenar Kq 3d game engine")) << named.out;
    EXPECT_EQ(named.out, plain.out);
    EXPECT_EQ(named.out.find("XDG_RUNTIME_DIR"), std::string::npos) << named.out;
}

TEST_F(Start, an_attached_package_is_the_only_one_mounted)
{
    build_package(dir, kq_tolvenar_packageplain, {{"init.zov", init_returning(1)}}, "", 0);
    build_package(dir, "attached.dsk", {{"init.zov", init_returning(0)}}, kq_tolvenar_getpackagepassword(),
                  kq_tolvenar_packagecrypttype);
    const std::filesystem::path player = dir / "player";
    std::filesystem::copy_file(KQ_TEST_BINARY, player);
    const uint32_t offset = static_cast<uint32_t>(std::filesystem::file_size(player));
    {
        std::ifstream in(dir / "attached.dsk", std::ios::binary);
        std::string image((std::istreambuf_iterator<char>(in)), {});
        std::ofstream out(player, std::ios::binary | std::ios::app);
        out << image;
        for (int i = 0; i < 4; i++)
            out.put(static_cast<char>(offset >> (8 * i)));
    }
    std::filesystem::permissions(player, std::filesystem::perms::owner_all);
    run r = run_in(dir, player.string());
    EXPECT_EQ(r.status, 0) << r.out;
    // Only the attached script ran, and the run ended there.
    EXPECT_EQ(r.out.find("init ran"), r.out.rfind("init ran")) << r.out;
    EXPECT_TRUE(has_line(r.out, "init ran")) << r.out;
    EXPECT_FALSE(has_line(r.out, "reached")) << r.out;
    std::filesystem::remove(player);
}

TEST_F(Start, a_compiled_start_script_comes_before_its_source)
{
    write(dir / "src.zov", init_returning(1));
    {
        kq_ttestcapture build;
        kq_testhooks hooks(build);
        kq_driver_setexternplugin(kq_driver_start("console", 4 * 1024 * 1024, nullptr));
        kq_tolvenar_install(kq_tolvenar_modebare);
        kq_tzov *cls = kq_zov_compile("src.zov");
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(kq_zov_save(cls, "init.zox"), 0);
        kq_zov_freelink(cls);
        kq_tolvenar_uninstall();
        kq_driver_stop(kq_driver_getexternplugin());
    }
    ASSERT_GT(std::filesystem::file_size(dir / "init.zox"), 0u);
    write(dir / "init.zov", init_returning(0));
    // The class file's script lets the run go on; the source would end it.
    EXPECT_EQ(start("console", 0), 1);
    EXPECT_EQ(count(capture, "init ran"), 1);
}

TEST_F(Start, only_the_ordinary_window_start_shows_the_splash)
{
    const struct {
        int mode;
        bool splash;
    } cases[] = {{kq_tolvenar_modequiet, false}, {kq_tolvenar_modebare, false}, {12345, true}};
    for (const auto &c : cases) {
        kq_ttestcapture capture;
        kq_testhooks hooks(capture);
        kq_testpresent present;
        kq_driver_setexternplugin(kq_driver_start(nullptr, 4 * 1024 * 1024, nullptr));
        EXPECT_EQ(kq_tolvenar_install(c.mode), 1);
        EXPECT_EQ(ptr_ttolvenar.consolemode, 0);
        // At least a blank frame, the fades and the hold.
        EXPECT_EQ(present.frames.size() >= 6, c.splash) << c.mode << " " << present.frames.size();
        kq_tolvenar_uninstall();
        kq_driver_stop(kq_driver_getexternplugin());
        ptr_tscreenbase = kq_tscreenbase{};
        std::filesystem::current_path(dir);
    }
}
