#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_baseedfloor.h"
#include "kq_baseedviewlevel.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_keyboard.h"
#include "kq_mem.h"
#include "kq_model.h"
#include "kq_mouse.h"
#include "kq_obj3d.h"
#include "kq_plugin.h"
#include "kq_scn3d.h"
#include "kq_sys.h"
#include "kq_testidewindow.h"
#include "kq_testneed.h"
#include "kq_testwinbox.h"
#include "kq_testzovclass.h"
#include "kq_tolvenar.h"
#include "kq_world3d.h"
#include "kq_zov.h"
#include "kq_zovtools.h"

namespace {

constexpr int escapehostkey = 41;

// Frames on the scripted host, the null present and the software renderer,
// 16 ms a frame; the mouse as each case sets it.
class kq_baseedmove : public kq_testidewindow {
protected:
    kq_baseedmove() : kq_testidewindow(400) {}
    kq_tbase *level = nullptr;
    void SetUp() override
    {
        kq_testidewindow::SetUp();
        kq_field_setnamedkeyvalue(kq_sys_getfield(), "render_hardwarerender", "0");
        kq_sys_forcetimer(16);
        ptr_tbaseed.speed = 16;
        for (int i = 0; i < 3; i++) {
            ptr_tbaseed.camerapos[i] = 0;
            ptr_tbaseed.cameraang[i] = 0;
        }
        ptr_tmouse[0] = kq_tmouse{};
    }
    void TearDown() override
    {
        ptr_tmouse[0] = kq_tmouse{};
        kq_sys_forcetimer(0);
        if (level != nullptr) {
            kq_baseed_setptrbase(nullptr);
            kq_base_free(level);
        }
        kq_testidewindow::TearDown();
    }
    // A level over a floor at y 5000 with a model and two actors.
    kq_tbase *floorlevel()
    {
        level = kq_base_new();
        floorworld(level, 5000);
        kq_base_insertmodel(level, "m");
        kq_base_insertactor(level, "a", 0, 100, 0, 50, 0, 0, 0);
        kq_base_insertactor(level, "b", 0, -300, 0, 200, 0, 512, 0);
        return level;
    }
    void mouse(int dx, int dy, int dz = 0, int left = 0, int middle = 0, int right = 0)
    {
        ptr_tmouse[0] = kq_tmouse{};
        ptr_tmouse[0].deltax = dx;
        ptr_tmouse[0].deltay = dy;
        ptr_tmouse[0].deltaz = dz;
        ptr_tmouse[0].leftbutton = left;
        ptr_tmouse[0].middlebutton = middle;
        ptr_tmouse[0].rightbutton = right;
    }
    float pos[3] = {};
    int32_t ang[3] = {};
    void steer(kq_tbaseedviewer &v, const kq_tbaseedground &g, int key = 0, bool timed = true)
    {
        kq_baseed_steer(&v, g, pos, ang, key, timed);
    }
};

TEST_F(kq_baseedmove, plus_and_minus_step_the_speed_and_tab_cycles_with_the_orbit_distance_kept)
{
    kq_tbaseedviewer v;
    const kq_tbaseedground none;
    for (float want : {33.0f, 67.0f, 135.0f, 271.0f, 543.0f}) {
        steer(v, none, '+');
        EXPECT_EQ(ptr_tbaseed.speed, want);
    }
    ptr_tbaseed.speed = 40000;
    steer(v, none, '+');
    EXPECT_EQ(ptr_tbaseed.speed, 65536.0f);
    ptr_tbaseed.speed = 33;
    steer(v, none, '-');
    EXPECT_EQ(ptr_tbaseed.speed, 16.5f);

    steer(v, none, 9);
    steer(v, none, 9);
    ASSERT_EQ(v.mode, 2);
    v.distance = -640;
    steer(v, none, 9);
    EXPECT_EQ(v.mode, 0);
    EXPECT_EQ(v.distance, -640.0f);
}

// One downward move of 8 with no button: the rate -8 is damped to -6 in
// the same frame and the pitch turns by (16 r) >> 6 each frame.
TEST_F(kq_baseedmove, a_single_mouse_move_is_damped_and_turns_by_the_frame_time)
{
    kq_tbaseedviewer v;
    const kq_tbaseedground none;
    const int rates[] = {-6, -4, -2, 0}, angles[] = {-2, -3, -4, -4};
    for (int f = 0; f < 4; f++) {
        mouse(0, f == 0 ? 8 : 0);
        steer(v, none);
        EXPECT_EQ(v.pitchrate, rates[f]) << f;
        EXPECT_EQ(ang[0], angles[f]) << f;
    }
    // The test run's steering adds the rate itself.
    kq_tbaseedviewer w;
    ang[0] = 0;
    mouse(0, 8);
    steer(w, none, 0, false);
    EXPECT_EQ(ang[0], -6);
}

// At speed 16 and 16 ms, unturned: each input moves by its vector.
TEST_F(kq_baseedmove, flight_and_orbit_move_by_their_inputs)
{
    const kq_tbaseedground none;
    struct Case {
        const char *what;
        int dx, dy, dz, left, middle, right, mode;
        float x, y, z;
    };
    const Case cases[] = {
        {"left", 0, 0, 0, 2, 0, 0, 0, 0, 0, -16},
        {"right", 0, 0, 0, 0, 0, 1, 0, 0, 0, 16},
        {"middle, dx 4", 4, 0, 0, 0, 2, 0, 0, 16, 0, 0},
        {"middle, dy 4", 0, 4, 0, 0, 2, 0, 0, 0, -16, 0},
        {"wheel 2", 0, 0, 2, 0, 0, 0, 0, 0, 0, -32},
        {"orbit", 0, 0, 0, 0, 0, 0, 2, 0, 0, 1000},
        {"orbit, left", 0, 0, 0, 2, 0, 0, 2, 0, 0, 984},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        pos[0] = pos[1] = pos[2] = 0;
        ang[0] = ang[1] = ang[2] = 0;
        mouse(c.dx, c.dy, c.dz, c.left, c.middle, c.right);
        kq_tbaseedviewer v;
        v.mode = c.mode;
        steer(v, none);
        EXPECT_NEAR(pos[0], c.x, 1e-3);
        EXPECT_NEAR(pos[1], c.y, 1e-3);
        EXPECT_NEAR(pos[2], c.z, 1e-3);
        EXPECT_EQ(v.yawrate, 0);
    }
}

// Walk on the level: the eye 170 above a floor 5000 below in one frame;
// off the floor the height stays; the pitch held to 1024 while flight
// reaches 3000; with nothing to walk in not even the look changes.
TEST_F(kq_baseedmove, walking_stands_on_the_floor_and_holds_the_pitch)
{
    kq_tbaseedground g;
    g.base = floorlevel();
    kq_tbaseedviewer v;
    v.mode = 1;
    steer(v, g);
    EXPECT_NEAR(pos[1], 5000.0f - 170.0f, 0.5f);
    pos[0] = 9000;
    pos[1] = -500;
    v.pitchrate = 30000;
    steer(v, g);
    EXPECT_EQ(pos[1], -500.0f);
    EXPECT_EQ(ang[0], 1024);
    v.mode = 0;
    steer(v, g);
    EXPECT_GT(ang[0], 3000);

    kq_tbaseedground world;
    world.world = kq_base_getworld3d(level);
    kq_tbaseedviewer w;
    w.mode = 1;
    pos[0] = pos[1] = pos[2] = 0;
    steer(w, world);
    EXPECT_NEAR(pos[1], 5000.0f - 170.0f, 0.5f);

    const kq_tbaseedground none;
    ang[0] = ang[1] = 0;
    kq_tbaseedviewer n;
    n.mode = 1;
    mouse(40, 40, 0, 2);
    steer(n, none);
    steer(n, none);
    EXPECT_EQ(ang[0], 0);
    EXPECT_EQ(ang[1], 0);
    EXPECT_EQ(pos[1], 5000.0f - 170.0f);
}

// The move loop on the level: a "+" counts, the frame of the typed Escape
// is still drawn, the camera goes back to the editor and edit mode is 0.
TEST_F(kq_baseedmove, move_runs_until_escape_and_hands_the_camera_back)
{
    floorlevel();
    kq_baseed_setptrbase(level);
    ptr_tbaseed.cursorflag = 1;
    host->text(2, "+");
    host->button(3, 1, true);
    host->button(5, 1, false);
    host->key(8, escapehostkey, true);
    host->key(9, escapehostkey, false);
    EXPECT_EQ(kq_baseed_move(level), 0);
    EXPECT_EQ(ptr_tbaseed.speed, 33.0f);
    EXPECT_EQ(ptr_tbaseed.cursorflag, 0);
    EXPECT_EQ(kq_baseed_geteditmode(), 0);
    EXPECT_EQ(kq_base_getinstalledbase(), nullptr);
    EXPECT_LT(ptr_tbaseed.camerapos[2], 0.0f) << "flew forward";
    EXPECT_LT(host->framesbegun, 16);
}

int framesmanaged = 0;
int quitafter = 1;
int modeseen = -1;
int preseen = -1;
std::string optionseen;

// Stands for the level's own manage: records what the run shows and quits.
int managecb()
{
    auto *level = static_cast<kq_tbase *>(kq_plugin_callbackgetvoidparameter(0));
    if (kq_plugin_callbackgetintparameter(1) != 0)
        return 0;
    framesmanaged++;
    modeseen = kq_baseed_geteditmode();
    optionseen = kq_field_getnamedkeyvalue(kq_sys_getfield(), "baseeditor_fastrendering");
    if (level->scriptclass != nullptr)
        preseen = kq_zov_getvariableint(kq_zov_getnamedvariable(level->scriptclass, "pre"));
    if (framesmanaged >= quitafter)
        kq_base_setflagquit(level, 3);
    return 0;
}

class kq_baseedtestrun : public kq_baseedmove {
protected:
    kq_tplugincallback *callback = nullptr;
    void SetUp() override
    {
        kq_baseedmove::SetUp();
        framesmanaged = 0;
        quitafter = 1;
        modeseen = -1;
        preseen = -1;
        optionseen.clear();
        callback = kq_plugin_callbackinsert("kq_base_managecb", reinterpret_cast<kq_tpluginfunction>(managecb), 1);
    }
    void TearDown() override
    {
        kq_plugin_callbackdelete(callback);
        kq_baseedmove::TearDown();
    }
    // The level's script package: one class "base" whose preinstall sets
    // its global.
    void package(const std::string &source = "class base\n"
                                             "dim pre,int\n"
                                             "dim who,void\n"
                                             "label preinstall\n"
                                             "  pop who\n"
                                             "  mov pre,7\n"
                                             "  end 0\n")
    {
        kq_filememory_directinstall("base.zov", source.data(), static_cast<int>(source.size()));
        kq_tzov *cls = kq_zov_compile("base.zov");
        kq_filememory_uninstall("base.zov");
        ASSERT_NE(cls, nullptr);
        const std::string zox = kq_testzov_tmp("base.zox"), zoz = kq_testzov_tmp("base.zoz");
        ASSERT_EQ(kq_zov_save(cls, zox.c_str()), 0);
        kq_zov_free(cls);
        ASSERT_EQ(kq_zov_packzoz(zoz.c_str(), zox.c_str()), 0);
        void *bytes = nullptr;
        const int size = kq_file_load(zoz.c_str(), &bytes);
        ASSERT_GT(size, 0);
        kq_base_setzoz(level, size, static_cast<uint8_t *>(kq_mem_copyallocdebug(bytes, size, "test", __LINE__)));
        kq_mem_dealloc(bytes);
        kq_file_kill(zox.c_str());
        kq_file_kill(zoz.c_str());
    }
};

// The class "base" runs (its preinstall in a run of edit mode 2 with the
// fast rendering off) and keeps the camera: mouse, buttons and Tab change
// nothing.
TEST_F(kq_baseedtestrun, a_level_with_a_base_class_runs_its_scripts_and_keeps_the_camera)
{
    floorlevel();
    package();
    kq_field_setnamedkeyvalue(kq_sys_getfield(), "baseeditor_fastrendering", "1");
    ptr_tbaseed.camerapos[1] = -500;
    quitafter = 6;
    host->text(1, "\t");
    host->button(1, 1, true);
    host->relative(2, 30, 20);
    host->relative(3, 30, 20);
    kq_baseed_test(level);
    EXPECT_EQ(framesmanaged, 6);
    EXPECT_EQ(preseen, 7);
    EXPECT_EQ(modeseen, 2);
    EXPECT_EQ(optionseen, "0");
    EXPECT_EQ(kq_field_getnamedkeyint(kq_sys_getfield(), "baseeditor_fastrendering", -1), 1);
    const float want[3] = {0, -500, 0};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(ptr_tbaseed.camerapos[i], want[i]) << i;
        EXPECT_EQ(ptr_tbaseed.cameraang[i], 0) << i;
    }
    EXPECT_EQ(kq_keyboard_isinstalled(), 0);
}

TEST_F(kq_baseedtestrun, a_level_quitting_in_its_first_frame_runs_one_frame_and_the_state_comes_back)
{
    floorlevel();
    kq_field_setnamedkeyvalue(kq_sys_getfield(), "baseeditor_fastrendering", "1");
    EXPECT_EQ(kq_baseed_test(level), 0);
    EXPECT_EQ(framesmanaged, 1);
    EXPECT_EQ(modeseen, 2);
    EXPECT_EQ(optionseen, "0");
    EXPECT_EQ(kq_field_getnamedkeyint(kq_sys_getfield(), "baseeditor_fastrendering", -1), 1);
    EXPECT_EQ(kq_baseed_geteditmode(), 0);
    EXPECT_EQ(kq_base_getinstalledbase(), nullptr);
    EXPECT_EQ(kq_keyboard_isinstalled(), 0);

    // Off before, off after.
    kq_field_setnamedkeyvalue(kq_sys_getfield(), "baseeditor_fastrendering", "0");
    framesmanaged = 0;
    kq_baseed_test(level);
    EXPECT_EQ(framesmanaged, 1);
    EXPECT_EQ(kq_field_getnamedkeyint(kq_sys_getfield(), "baseeditor_fastrendering", -1), 0);
}

// Without a class "base" the editor steers in walk mode: Tab makes it
// orbit, so the camera sits 1000 from the origin.
TEST_F(kq_baseedtestrun, the_editor_steers_a_level_without_a_base_class_and_tab_goes_to_orbit)
{
    floorlevel();
    quitafter = 6;
    host->text(1, "\t");
    kq_baseed_test(level);
    EXPECT_EQ(framesmanaged, 6);
    const float *p = ptr_tbaseed.camerapos;
    EXPECT_NEAR(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 1000.0f * 1000.0f, 10.0f);
}

// Held Escape ends a level that never quits.
TEST_F(kq_baseedtestrun, a_held_escape_ends_the_run)
{
    floorlevel();
    quitafter = 1000;
    host->key(5, escapehostkey, true);
    host->key(30, escapehostkey, false);
    kq_baseed_test(level);
    EXPECT_GT(framesmanaged, 2);
    EXPECT_LT(framesmanaged, 10);
    EXPECT_EQ(kq_base_getinstalledbase(), nullptr);
}

// Another level installed: the install is refused, no frame runs, that
// level stays installed and the editor's state comes back.
TEST_F(kq_baseedtestrun, a_test_while_another_level_is_installed_ends_and_leaves_that_one)
{
    floorlevel();
    kq_tbase *other = kq_base_new();
    kq_base_install(other);
    ASSERT_EQ(kq_base_getinstalledbase(), other);
    capture.console.clear();
    kq_baseed_test(level);
    EXPECT_EQ(framesmanaged, 0);
    EXPECT_EQ(kq_base_getinstalledbase(), other);
    EXPECT_EQ(kq_baseed_geteditmode(), 0);
    EXPECT_EQ(kq_keyboard_isinstalled(), 0);
    EXPECT_EQ(kq_field_getnamedkeyint(kq_sys_getfield(), "baseeditor_fastrendering", -1), 1);
    const std::vector<std::string> messages = kq_testhooks_messages(capture);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Error, base is allready installed!");
    kq_base_uninstall(other);
    kq_base_free(other);
}

TEST_F(kq_baseedtestrun, nothing_runs_for_a_null_level_or_one_without_a_world)
{
    EXPECT_EQ(kq_baseed_test(nullptr), 0);
    level = kq_base_new();
    kq_world3d_free(level->world);
    level->world = nullptr;
    kq_baseed_test(level);
    EXPECT_EQ(framesmanaged, 0);
    EXPECT_EQ(host->framesbegun, 0);
}

// 50 frames of the fly-through: nothing is managed, every actor shown and
// where it was; Tab walks, so the camera stands on the floor; Escape ends.
TEST_F(kq_baseedtestrun, the_fly_through_shows_the_level_without_running_it)
{
    floorlevel();
    kq_actor_setdisplayoff(kq_base_getindexedactor(level, 1));
    const int off = kq_actor_getdisplaystate(kq_base_getindexedactor(level, 1));
    host->text(3, "\t");
    host->key(49, escapehostkey, true);
    host->key(50, escapehostkey, false);
    EXPECT_EQ(kq_baseed_fastview(level, 1), 0);
    EXPECT_EQ(framesmanaged, 0);
    EXPECT_NEAR(ptr_tbaseed.camerapos[1], 5000.0f - 170.0f, 0.5f);
    EXPECT_EQ(level->clock, 0);
    float x = 0, y = 0, z = 0;
    kq_actor_getpos(kq_base_getindexedactor(level, 1), &x, &y, &z);
    EXPECT_EQ(x, -300.0f);
    EXPECT_EQ(z, 200.0f);
    for (int i = 0; i < 2; i++)
        EXPECT_NE(kq_actor_getdisplaystate(kq_base_getindexedactor(level, i)), off) << i;
    EXPECT_EQ(kq_baseed_geteditmode(), 0);
    EXPECT_EQ(kq_base_getinstalledbase(), nullptr);
    EXPECT_GE(host->framesbegun, 49);
    EXPECT_LT(host->framesbegun, 60);
}

// The last frame of a fly-through of the views' fixture level, Escape
// typed at once: the software renderer on one core and on the pool.
TEST_F(kq_baseedtestrun, the_fly_through_frame_equals_its_golden)
{
    level = kq_baseedviewdraw_level();
    kq_baseed_selectnone();
    for (const char *multicore : {"0", "1"}) {
        SCOPED_TRACE(multicore);
        kq_field_setnamedkeyvalue(kq_sys_getfield(), "render_multicore", multicore);
        kq_baseedviewdraw_camera();
        const int n = host->framesbegun;
        host->key(n, escapehostkey, true);
        host->key(n + 1, escapehostkey, false);
        present->frames.clear();
        kq_baseed_fastview(level, 1);
        ASSERT_FALSE(present->frames.empty());
        EXPECT_TRUE(kq_testwinbox_checkgolden(present->frames.back(), "baseeditor", "fastview"));
    }
}

// A level's own script that quits in its tenth frame.
const char *const quittingscript = "import tolvenarkq.kq_base\n"
                                   "class base\n"
                                   "dim frames,int\n"
                                   "label manage\n"
                                   "  pop $d1\n"
                                   "  add frames,1\n"
                                   "  if(frames,==,10)\n"
                                   "  kq_base_getinstalledbase\n"
                                   "  kq_base_setflagquit $a0,0\n"
                                   "  endif\n"
                                   "  mov $d0,0\n"
                                   "  ret\n";

// A level whose own script quits in its tenth frame, from the command
// line: ten frames, the file taken.
TEST_F(kq_baseedtestrun, a_level_file_whose_script_quits_is_tested_from_the_command_line)
{
    floorlevel();
    package(quittingscript);
    quitafter = 1000;
    ASSERT_EQ(kq_base_save(level, "quit.bse"), 0);
    EXPECT_EQ(kq_tolvenar_command("quit.bse"), 1);
    EXPECT_EQ(framesmanaged, 10);
    EXPECT_EQ(kq_base_getinstalledbase(), nullptr);
}

// The command line tests a level file; an unreadable one is not taken.
TEST_F(kq_baseedtestrun, the_command_line_tests_levels_and_models)
{
    floorlevel();
    ASSERT_EQ(kq_base_save(level, "quit.bse"), 0);
    EXPECT_EQ(kq_tolvenar_command("quit.bse"), 1);
    EXPECT_EQ(framesmanaged, 1);
    EXPECT_EQ(kq_tolvenar_command("missing.bse"), 0);
    ASSERT_EQ(kq_model_save(kq_base_getindexedmodel(level, 0), "guard.mdl"), 0);
    framesmanaged = 0;
    EXPECT_EQ(kq_tolvenar_command("guard.mdl"), 1);
    EXPECT_EQ(framesmanaged, 1);
}

// The built program run on a virtual display of its own (given by
// scripts/run-engine.sh) in dir with a fresh home, its output in out; with
// escape, Escape is typed into its window until it ends. The exit status,
// -1 when it did not end by itself within the minute.
int runprogram(const std::filesystem::path &dir, const char *argument, bool escape, std::string &out)
{
    const std::string scripts = std::string(KQ_TEST_SOURCE_DIR) + "/../scripts/run-engine.sh";
    const std::string escaper = std::string(KQ_TEST_SOURCE_DIR) + "/support/kq_testescape.sh";
    std::filesystem::create_directories(dir / "home");
    const std::string home = "HOME=" + (dir / "home").string(), log = (dir / "run.log").string();
    std::vector<std::string> args = {"/usr/bin/timeout", "-k", "5", "60", "/bin/bash", scripts};
    if (escape) {
        args.push_back("/bin/bash");
        args.push_back(escaper);
    }
    args.push_back(KQ_TEST_BINARY);
    args.push_back(argument);
    std::vector<std::string> env = {home, "PATH=/usr/bin:/bin", "KQ_OWN_DISPLAY=1", "ASAN_OPTIONS=detect_leaks=0"};
    if (const char *tmp = std::getenv("TMPDIR"))
        env.push_back(std::string("TMPDIR=") + tmp);
    std::vector<char *> argv, envp;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string where = dir.string();
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return -2;
    const pid_t pid = fork();
    if (pid == 0) {
        // The engine's threads and signal handlers stay in the parent: the
        // child starts with every signal unblocked and at its default.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig = 1; sig < NSIG; sig++)
            if (sig != SIGKILL && sig != SIGSTOP)
                signal(sig, SIG_DFL);
        dup2(fd, 1);
        dup2(fd, 2);
        const int in = open("/dev/null", O_RDONLY);
        if (in >= 0)
            dup2(in, 0);
        if (chdir(where.c_str()) != 0)
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(fd);
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::ifstream f(log);
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    if (pid < 0 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status) == 124 ? -1 : WEXITSTATUS(status);
}

// The command line as a whole process: the level's own script quits in
// its tenth frame, the model's level ends on a typed Escape; both exit 0.
TEST_F(kq_baseedtestrun, the_program_tests_a_level_and_a_model_from_its_command_line_and_exits)
{
    KQ_TEST_NEED(access("/usr/bin/Xvfb", X_OK) == 0 && access("/usr/bin/xdotool", X_OK) == 0,
                 "no Xvfb or xdotool for the program's display");
    floorlevel();
    package(quittingscript);
    ASSERT_EQ(kq_base_save(level, "quit.bse"), 0);
    ASSERT_EQ(kq_model_save(kq_base_getindexedmodel(level, 0), "guard.mdl"), 0);
    // Named from the shell's directory, which the window start leaves for
    // the program's own, and by full name.
    std::string out;
    EXPECT_EQ(runprogram(dir, "quit.bse", false, out), 0) << out;
    EXPECT_EQ(runprogram(dir, (dir / "guard.mdl").c_str(), true, out), 0) << out;
}

} // namespace
