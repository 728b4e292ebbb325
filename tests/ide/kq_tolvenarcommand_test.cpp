/*
 * Checks the command console in two ways. Tests outside the fixture start the real program through
 * kq_testprogram_run and compare its exit status and the lines after its banner. The
 * kq_tolvenarcommand_run fixture starts the driver in this process instead, with capturing hooks
 * and a scratch current directory, and passes lines to kq_tolvenar_terminalcommand or words to
 * kq_tolvenar_command. Two tests there compare or disturb the replay of "import all", which spares
 * a console line the merge of every module header. The last test uses the fixture to save options
 * and then runs the real program with them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kq_actor_bind.h"
#include "kq_animatedsprite_bind.h"
#include "kq_array_bind.h"
#include "kq_automat_bind.h"
#include "kq_base_bind.h"
#include "kq_bitmap_bind.h"
#include "kq_cachedmem_bind.h"
#include "kq_camera_bind.h"
#include "kq_crunch_bind.h"
#include "kq_crypt_bind.h"
#include "kq_cursor_bind.h"
#include "kq_driver.h"
#include "kq_driver_bind.h"
#include "kq_dsp_bind.h"
#include "kq_eng3d_bind.h"
#include "kq_eventbox_bind.h"
#include "kq_fastcol3d_bind.h"
#include "kq_field_bind.h"
#include "kq_fifo_bind.h"
#include "kq_file.h"
#include "kq_field.h"
#include "kq_file_bind.h"
#include "kq_filechunck_bind.h"
#include "kq_filevirtual_bind.h"
#include "kq_fog_bind.h"
#include "kq_font_bind.h"
#include "kq_geom_bind.h"
#include "kq_hashtable_bind.h"
#include "kq_input_bind.h"
#include "kq_joystick_bind.h"
#include "kq_keyboard_bind.h"
#include "kq_light_bind.h"
#include "kq_liquid_bind.h"
#include "kq_list_bind.h"
#include "kq_lowmem_bind.h"
#include "kq_macroscript_bind.h"
#include "kq_material3d_bind.h"
#include "kq_math_bind.h"
#include "kq_mem_bind.h"
#include "kq_memarray_bind.h"
#include "kq_memsecure_bind.h"
#include "kq_model_bind.h"
#include "kq_mouse_bind.h"
#include "kq_network_bind.h"
#include "kq_obj3d_bind.h"
#include "kq_octree_bind.h"
#include "kq_packfile_bind.h"
#include "kq_particle_bind.h"
#include "kq_path_bind.h"
#include "kq_pathfind_bind.h"
#include "kq_physic_bind.h"
#include "kq_player_bind.h"
#include "kq_plugin.h"
#include "kq_plugin_bind.h"
#include "kq_profile_bind.h"
#include "kq_projectile_bind.h"
#include "kq_render_bind.h"
#include "kq_scn3d_bind.h"
#include "kq_scratchbuffer_bind.h"
#include "kq_scrolltext_bind.h"
#include "kq_shadow3d_bind.h"
#include "kq_screen.h"
#include "kq_screen_bind.h"
#include "kq_skin_bind.h"
#include "kq_sound_bind.h"
#include "kq_soundmixer_bind.h"
#include "kq_str_bind.h"
#include "kq_stream_bind.h"
#include "kq_stringarray_bind.h"
#include "kq_sys.h"
#include "kq_sys_bind.h"
#include "kq_testhooks.h"
#include "kq_testprogram.h"
#include "kq_thread_bind.h"
#include "kq_tolvenar.h"
#include "kq_tolvenar_local.h"
#include "kq_tolvenar_bind.h"
#include "kq_treenode_bind.h"
#include "kq_unicode_bind.h"
#include "kq_videostream_bind.h"
#include "kq_virtualmem_bind.h"
#include "kq_weapon_bind.h"
#include "kq_winbox_bind.h"
#include "kq_world3d_bind.h"
#include "kq_xarray_bind.h"
#include "kq_zov.h"
#include "kq_zov_bind.h"
#include "kq_zovcompile.h"
#include "kq_zovheader.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// Given to kq_driver_start for the in-process tests: 4 MiB, or 4194304 bytes.
constexpr int kq_test_heapsize = 4 * 1024 * 1024;

// What the program printed after its four banner lines.
Lines after_banner(const kq_ttestprogram &r)
{
    // The first and fourth banner lines are checked, the two between them are not. With fewer than
    // four lines the failure is recorded and an empty list returned, since begin() + 4 would lie
    // past the end.
    Lines lines = kq_testprogram_lines(r.out);
    EXPECT_GE(lines.size(), 4u) << r.out;
    if (lines.size() < 4)
        return {};
    EXPECT_EQ(lines[0], "Tolvenar Kq 3d game engine");
    EXPECT_EQ(lines[3], "");
    return Lines(lines.begin() + 4, lines.end());
}

const std::string scripts = KQ_TEST_SOURCE_DIR "/ide/scripts";

// Reads in binary, so the bytes come back as stored. A file that cannot be opened gives an empty
// string, which the caller's compare then reports.
std::string readfile(const fs::path &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Replaces an existing file. The stream closes on return, so a program started next reads the
// whole text. The directory must exist already; a failed open is not reported here.
void writefile(const fs::path &path, const std::string &text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// 23 May 2013 14:05:09 UTC.
void hook_getdate(void *, int *date, int *time)
{
    *date = (2013 << 16) | (5 << 8) | 23;
    *time = (14 << 24) | (5 << 16) | (9 << 8);
}

// Calls of counting_debugger. A test sets it to 0 before it installs the debugger.
int breaks = 0;

int counting_debugger(kq_tzov *, int)
{
    breaks++;
    return -2;
}

} // namespace

// ---- the real program ----

TEST(kq_tolvenarcommand, console_reads_whole_lines_until_exit_in_any_case)
{
    // The same session with and without an exit line. "rm nothing" stands after EXIT and must not
    // be reached. Without quotes the space in "a b" is lost and "ab" is printed, while the quoted
    // text keeps it.
    for (const char *input : {"echo \"a b\"\necho a b\nEXIT\nrm nothing\n", "echo \"a b\"\necho a b\n"}) {
        kq_ttestprogram r = kq_testprogram_run("console", input);
        EXPECT_EQ(r.status, 0);
        // Without "EXIT" the end of input ends the loop at the next prompt.
        EXPECT_EQ(after_banner(r), (Lines{"console", "> ", "a b", "> ", "ab", "> "})) << input;
        EXPECT_EQ(r.out.find("Memory block"), std::string::npos) << r.out;
    }
}

TEST(kq_tolvenarcommand, console_with_input_closed_at_once_prompts_once)
{
    kq_ttestprogram r = kq_testprogram_run("console");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(after_banner(r), (Lines{"console", "> "}));
}

TEST(kq_tolvenarcommand, a_long_line_runs_once_cut_at_511_characters)
{
    // The line has 5 + 595 = 600 characters. The first 511 are kept, 5 of them "echo ", which
    // leaves 506 x. The 89 cut off must not come back as a second line, which would show as an
    // error and one more prompt.
    std::string line = "echo " + std::string(595, 'x');
    kq_ttestprogram r = kq_testprogram_run("console", line + "\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(after_banner(r), (Lines{"console", "> ", std::string(511 - 5, 'x'), "> "}));
}

TEST(kq_tolvenarcommand, script_files_on_the_command_line)
{
    // An empty tail means that head is the complete output. Otherwise only the two ends are
    // compared, and what is printed between them is left open.
    struct {
        const char *argument;
        Lines head; // the first lines
        Lines tail; // the last lines
        int status;
    } const cases[] = {
        {"ok.zov", {"ok.zov", "Executing...", "Operations done."}, {}, 0},
        {"sub/OK.ZOV", {"sub/OK.ZOV", "Executing...", "Operations done."}, {}, 0},
        {"bad.zov", {"bad.zov", "Error: Syntax error", "Line:7", "this is no statement", "Errors found!"}, {}, 1},
        // The run's own error counts, though the compile found none.
        {"fail.zov", {"fail.zov", "Executing...", "Error: 'pop' stackdata empty", "Line:11"}, {"Errors found:1"}, 1},
        // A null buffer with a count: the thunk refuses it with the script's line.
        {"nullmove.zov",
         {"nullmove.zov", "Executing...", "Zov execution error detected:", "  Error ZOV namespace:\"undefinedclass\"",
          "  Error ZOV line:5", "  Error C file:\"sources/bindings/kq_dsp_bind\""},
         {"Errors found:1"},
         1},
        // No such file: the word runs as a console line.
        {"missing.zov", {"missing.zov", "Error: Syntax error", "Line:2", "missing.zov"}, {}, 1},
    };
    for (const auto &c : cases) {
        kq_ttestprogram r = kq_testprogram_run(c.argument, "", scripts);
        EXPECT_EQ(r.status, c.status) << c.argument;
        Lines got = after_banner(r);
        if (c.tail.empty()) {
            EXPECT_EQ(got, c.head) << c.argument;
        } else {
            // Keeps head and tail from overlapping and the iterators below within the list.
            ASSERT_GE(got.size(), c.head.size() + c.tail.size()) << r.out;
            EXPECT_EQ(Lines(got.begin(), got.begin() + c.head.size()), c.head) << c.argument;
            EXPECT_EQ(Lines(got.end() - c.tail.size(), got.end()), c.tail) << c.argument;
            // A script that fails while running must not also print the success line.
            EXPECT_EQ(std::count(got.begin(), got.end(), "Operations done."), 0) << r.out;
        }
        EXPECT_EQ(r.out.find("Memory block"), std::string::npos) << r.out;
    }
}

TEST(kq_tolvenarcommand, the_demonstration_script_runs_from_the_top_directory)
{
    // Console mode reads the word as given, from the shell's directory.
    kq_ttestprogram r = kq_testprogram_run("data/demo/hello.zov", "", KQ_TEST_SOURCE_DIR "/..");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(after_banner(r), (Lines{"data/demo/hello.zov", "Executing...", "Hello, world 2013", "Operations done."}));
}

TEST(kq_tolvenarcommand, a_wrong_result_in_the_passing_script_fails_it)
{
    // The checks of ok.zov are live: a changed expectation fails the run.
    const std::string text = readfile(scripts + "/ok.zov");
    // Stops here if ok.zov no longer holds this check, since the replace below needs a valid
    // position. The 14 there is the length of the text searched for.
    ASSERT_NE(text.find("ifnotequ n,55,"), std::string::npos);
    std::string wrong = text;
    wrong.replace(wrong.find("ifnotequ n,55,"), 14, "ifnotequ n,56,");
    // TMPDIR must be set for this test and for the fixture below; the changed script gets a
    // directory of its own.
    const fs::path dir = fs::path(std::getenv("TMPDIR")) / "wrong";
    fs::create_directories(dir);
    writefile(dir / "wrong.zov", wrong);
    kq_ttestprogram r = kq_testprogram_run("wrong.zov", "", dir.string());
    Lines got = after_banner(r);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "Errors found:1") << r.out;
    EXPECT_EQ(r.status, 1);
    fs::remove_all(dir);
}

// ---- in process ----

class kq_tolvenarcommand_run : public ::testing::Test {
protected:
    // Collects console lines and prompts, and supplies the input lines of the interactive loop.
    kq_ttestcapture capture;
    // The directory the test program was in, restored by TearDown.
    fs::path here;
    // Scratch directory and current directory of each test, so relative names in commands refer to
    // it.
    fs::path dir;

    // Order matters: the directory is entered and the hooks are installed before the driver
    // starts, so that its start already goes through capture and the fixed clock.
    // kq_tolvenar_install comes last because it needs the running driver.
    void SetUp() override
    {
        here = fs::current_path();
        dir = fs::path(std::getenv("TMPDIR")) / "work";
        // Clears what an earlier run left behind if it ended before TearDown.
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
        kq_tdriverhooks hooks{};
        kq_testhooks_fill(&hooks, capture);
        hooks.getdate = hook_getdate;
        kq_driver_sethooks(&hooks);
        kq_driver_setexternplugin(kq_driver_start("console", kq_test_heapsize, nullptr));
        ASSERT_EQ(kq_tolvenar_install(0), 1);
        // The tests below rely on console mode, which decides how a script's path is treated.
        ASSERT_EQ(ptr_ttolvenar.consolemode, 1);
        // Drops the lines of the start, so a test sees its own output only.
        capture.console.clear();
    }

    void TearDown() override
    {
        // Emptied first, so the loop below looks only at lines printed while shutting down.
        capture.console.clear();
        kq_tolvenar_uninstall();
        kq_driver_stop(kq_driver_getexternplugin());
        // Puts the global screen record back to its defaults, so the next test does not start from
        // this one's screen state.
        ptr_tscreenbase = kq_tscreenbase{};
        for (const std::string &line : capture.console)
            EXPECT_EQ(line.find("Memory block"), std::string::npos) << line;
        kq_driver_sethooks(nullptr);
        kq_driver_setvolumeroot(nullptr);
        // Leaves the scratch directory before it is deleted.
        fs::current_path(here);
        fs::remove_all(dir);
    }

    // Runs one line as the console does and returns what that line alone printed.
    Lines run(const char *line)
    {
        capture.console.clear();
        kq_tolvenar_terminalcommand(line);
        return capture.console;
    }

    // Opens the line's first word as a file. want is the expected return value: 1 when a tool took
    // the file, even if its script then failed, and 0 when none did.
    Lines command(const char *line, int want)
    {
        capture.console.clear();
        EXPECT_EQ(kq_tolvenar_command(line), want) << line;
        return capture.console;
    }
};

TEST_F(kq_tolvenarcommand_run, install_lists_every_bound_module_for_imports_in_order)
{
    using ginstall = int (*)();
    // The order is part of the check. Slots made by kq_tolvenar_importslot stand where a module
    // has no ginstall function here; each template argument makes a separate function, so a
    // swapped pair of slots is noticed too.
    const ginstall expected[] = {
        kq_actor_ginstall,
        kq_animatedsprite_ginstall,
        kq_tolvenar_ginstall,
        kq_array_ginstall,
        kq_automat_ginstall,
        kq_base_ginstall,
        kq_tolvenar_importslot<kq_tolvenar_slotbaseed>,
        kq_bitmap_ginstall,
        kq_cachedmem_ginstall,
        kq_camera_ginstall,
        kq_tolvenar_importslot<kq_tolvenar_slotconverter3d>,
        kq_crunch_ginstall,
        kq_crypt_ginstall,
        kq_cursor_ginstall,
        kq_tolvenar_importslot<kq_tolvenar_slotdialog>,
        kq_driver_ginstall,
        kq_dsp_ginstall,
        kq_eng3d_ginstall,
        kq_eventbox_ginstall,
        kq_fastcol3d_ginstall,
        kq_field_ginstall,
        kq_fifo_ginstall,
        kq_file_ginstall,
        kq_filechunck_ginstall,
        kq_filememory_ginstall,
        kq_filevirtual_ginstall,
        kq_fog_ginstall,
        kq_font_ginstall,
        kq_zov_ginstall,
        kq_geom_ginstall,
        kq_tolvenar_importslot<kq_tolvenar_slotgrapheditor>,
        kq_tolvenar_importslot<kq_tolvenar_slotgroundgenerator>,
        kq_hashtable_ginstall,
        kq_tolvenar_importslot<kq_tolvenar_slothelp>,
        kq_tolvenar_importslot<kq_tolvenar_slotimporter3d>,
        kq_input_ginstall,
        kq_tolvenar_importslot<kq_tolvenar_slotinterface>,
        kq_joystick_ginstall,
        kq_keyboard_ginstall,
        kq_light_ginstall,
        kq_liquid_ginstall,
        kq_list_ginstall,
        kq_tolvenar_importslot<kq_tolvenar_slotlocalizer>,
        kq_lowmem_ginstall,
        kq_macroscript_ginstall,
        kq_material3d_ginstall,
        kq_math_ginstall,
        kq_tolvenar_importslot<kq_tolvenar_slotbvale>,
        kq_mem_ginstall,
        kq_memarray_ginstall,
        kq_memsecure_ginstall,
        kq_tolvenar_importslot<kq_tolvenar_slotmenu>,
        kq_model_ginstall,
        kq_mouse_ginstall,
        kq_network_ginstall,
        kq_obj3d_ginstall,
        kq_octree_ginstall,
        kq_packfile_ginstall,
        kq_particle_ginstall,
        kq_path_ginstall,
        kq_pathfind_ginstall,
        kq_physic_ginstall,
        kq_player_ginstall,
        kq_plugin_ginstall,
        kq_profile_ginstall,
        kq_projectile_ginstall,
        kq_render_ginstall,
        kq_scn3d_ginstall,
        kq_scratchbuffer_ginstall,
        kq_screen_ginstall,
        kq_scrolltext_ginstall,
        kq_shadow3d_ginstall,
        kq_skin_ginstall,
        kq_sound_ginstall,
        kq_soundmixer_ginstall,
        kq_str_ginstall,
        kq_stream_ginstall,
        kq_stringarray_ginstall,
        kq_sys_ginstall,
        kq_treenode_ginstall,
        kq_unicode_ginstall,
        kq_videostream_ginstall,
        kq_virtualmem_ginstall,
        kq_weapon_ginstall,
        kq_winbox_ginstall,
        kq_world3d_ginstall,
        kq_xarray_ginstall,
    };
    std::vector<kq_tpluginfunction> got;
    char name[kq_plugin_namesize];
    kq_tpluginfunction f = nullptr;
    // The registry holds callbacks of other names as well, so the walk goes over all entries and
    // keeps those named for imports, in registry order.
    for (kq_tplugincallback *e = kq_plugin_callbackgetindexedfunction(0, name, &f); e != nullptr;
         e = kq_plugin_callbackgetnextfunction(e, name, &f))
        if (std::strcmp(name, "kq_zov_importcb") == 0)
            got.push_back(f);
    // Asserted, because the loop indexes expected by the size of got.
    ASSERT_EQ(got.size(), std::size(expected));
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_EQ(got[i], reinterpret_cast<kq_tpluginfunction>(expected[i])) << i;
    // The thread module has a ginstall function but must not be offered to "import all".
    for (kq_tpluginfunction g : got)
        EXPECT_NE(g, reinterpret_cast<kq_tpluginfunction>(kq_thread_ginstall));
}

TEST_F(kq_tolvenarcommand_run, ls_lists_volumes_directories_then_files_padded_to_59)
{
    // A directory under the volume root stands for a volume, so "disk" is listed next to "root".
    // The vols directory itself also shows up among the directories, since it lies in the current
    // one.
    fs::create_directories(dir / "vols" / "disk");
    ASSERT_EQ(kq_driver_setvolumeroot((dir / "vols").c_str()), 0);
    fs::create_directories(dir / "d");
    writefile(dir / "x", "abc");
    // A name that fills the whole column. It still gets one space before its size, " 10", where
    // the one-letter name gets 58 spaces and then its size.
    const std::string longname(59, 'n');
    writefile(dir / longname, "0123456789");
    Lines got = run("ls");
    const std::string pad58(58, ' ');
    ASSERT_GE(got.size(), 2u);
    // "root:" has 5 characters and 54 spaces follow, which puts the mark at column 59, as for
    // directories and file sizes.
    EXPECT_EQ(got[0], "root:" + std::string(54, ' ') + "<vol>");
    EXPECT_EQ(got[1], "disk:" + std::string(54, ' ') + "<vol>");
    // The current directory holds vols/ and d/ (driver order), then the files.
    std::set<std::string> directories(got.begin() + 2, got.begin() + std::min<size_t>(got.size(), 4));
    EXPECT_EQ(directories, (std::set<std::string>{"d" + pad58 + "<dir>", "vols" + std::string(55, ' ') + "<dir>"}));
    std::set<std::string> files(got.begin() + std::min<size_t>(got.size(), 4), got.end());
    EXPECT_EQ(files, (std::set<std::string>{"x" + pad58 + "3", longname + " 10"}));
    EXPECT_EQ(got.size(), 6u);
}

TEST_F(kq_tolvenarcommand_run, help_prints_its_23_lines)
{
    const Lines want = {
        "Usage",
        "-----",
        "Usage 1: compil -> Enter interactive mode.",
        "Usage 2: compil filename.zov -> Execute a Zov file.",
        "Usage 3: compil command -> Execute a command.",
        "",
        "Commands",
        "--------",
        "help -> This help.",
        "exit -> Exit interactive mode.",
        "echo \"Text\" -> Print a text.",
        "uname -> Print Tolvenar Kq version.",
        "pwd -> Print current directory.",
        "cd \"dirname\" -> Change current directory.",
        "ls -> Print current directory.",
        "mkdir \"dirname\" -> Create a new directory.",
        "rmdir \"dirname\" -> Delete a directory.",
        "mk \"filename\" -> Create a new empty file.",
        "rm \"filename\" -> Delete a file.",
        "exec \"filename\",\"arguments\" -> Execute an executable process without waiting it.",
        "run \"filename\",\"arguments\" -> Run an executable process and wait while not terminated.",
        "open \"filename\" -> Open and process a file.",
        "other -> Execute an Tolvenar Kq Zov command.",
    };
    // Guards the table itself, so the number in the test's name stays true.
    ASSERT_EQ(want.size(), 23u);
    EXPECT_EQ(run("help"), want);
    // Command names are matched without regard to case.
    EXPECT_EQ(run("HeLp"), want);
}

TEST_F(kq_tolvenarcommand_run, uname_prints_name_machine_and_the_clock_words)
{
    // The words come from hook_getdate: 2013 is 0x07dd, then month 05 and day 23 = 0x17; the time
    // is hour 14 = 0x0e, minute 05, second 09 and a low byte of 0.
    EXPECT_EQ(run("uname"), (Lines{kq_tolvenar_name, "Machine name: x64_linux", "Date: 0x07dd0517", "Time: 0x0e050900"}));
}

TEST_F(kq_tolvenarcommand_run, file_and_directory_commands)
{
    // The file starts with content, so that mk can be seen to empty it and not merely to leave it.
    writefile(dir / "f", "old");
    EXPECT_EQ(run("mk f"), Lines{});
    ASSERT_TRUE(fs::exists(dir / "f"));
    EXPECT_EQ(fs::file_size(dir / "f"), 0u) << "mk empties the file";
    EXPECT_EQ(run("mkdir d"), Lines{});
    EXPECT_TRUE(fs::is_directory(dir / "d"));
    EXPECT_EQ(run("cd d"), Lines{});
    // cd changes the directory of the whole process, which is why the fixture restores it at the
    // end.
    EXPECT_EQ(fs::current_path(), dir / "d");
    Lines pwd = run("pwd");
    ASSERT_EQ(pwd.size(), 1u);
    // The path is printed with a colon before it and a slash after it.
    EXPECT_EQ(pwd[0], ":" + (dir / "d").string() + "/");
    EXPECT_EQ(run("cd .."), Lines{});
    EXPECT_EQ(fs::current_path(), dir);
    EXPECT_EQ(run("rm f"), Lines{});
    EXPECT_FALSE(fs::exists(dir / "f"));
    EXPECT_EQ(run("rmdir d"), Lines{});
    EXPECT_FALSE(fs::exists(dir / "d"));
    // Failures print nothing and change nothing.
    for (const char *line : {"cd nowhere", "cd \"nowhere", "rmdir nowhere", "rm nowhere", "echo \"abc",
                             "run \"kq-no-such-program\"", "mkdir \"\""})
        EXPECT_EQ(run(line), Lines{}) << line;
    EXPECT_EQ(fs::current_path(), dir);
}

TEST_F(kq_tolvenarcommand_run, run_waits_for_its_child)
{
    // Inside a quoted argument a doubled quote stands for one, so the shell gets -c "echo hi
    // >o.txt". The file is read straight after the line, which works only if run waited for the
    // child.
    EXPECT_EQ(run("run \"sh\",\"-c \"\"echo hi >o.txt\"\"\""), Lines{});
    EXPECT_EQ(readfile(dir / "o.txt"), "hi\n");
}

TEST_F(kq_tolvenarcommand_run, exec_returns_before_its_child_ends)
{
    // The child waits (5 s at most) for a file that is made only after exec returned;
    // its variables are escaped from the shell that starts it.
    EXPECT_EQ(run("exec \"sh\",\"-c \"\"i=0; while [ ! -f go ] && [ \\$i -lt 500 ]; do sleep 0.01; i=\\$((i+1)); "
                  "done; if [ -f go ]; then echo seen >end.tmp; else echo late >end.tmp; fi; mv end.tmp end\"\"\""),
              Lines{});
    // If exec had waited, the child would have found no "go" file in its 500 rounds of 0.01 s and
    // written "late".
    writefile(dir / "go", "");
    // Waits up to 1000 * 10 ms = 10 s, longer than the child's own 5 s, so a late child still
    // delivers its answer.
    for (int i = 0; i < 1000 && !fs::exists(dir / "end"); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The child writes end.tmp and renames it, so once "end" exists its text is complete.
    EXPECT_EQ(readfile(dir / "end"), "seen\n");
}

TEST_F(kq_tolvenarcommand_run, one_shot_lines_and_the_interactive_loop)
{
    // As one-shot lines these do nothing: there is no loop to leave.
    EXPECT_EQ(run("exit"), Lines{});
    EXPECT_EQ(run("EXIT"), Lines{});
    EXPECT_TRUE(capture.prompts.empty()) << "one-shot lines never read input";
    EXPECT_EQ(run("echo \"a, b\""), Lines{"a, b"});
    // Without quotes the spaces are dropped, and the text from the semicolon on is not printed.
    EXPECT_EQ(run("echo a b ; c"), Lines{"ab"});
    EXPECT_EQ(run("echo \"say \"\"hi\"\"\""), Lines{"say \"hi\""});
    // 605 characters, cut at the same 511 as a line read by the real program.
    const std::string longline = "echo " + std::string(600, 'x');
    EXPECT_EQ(run(longline.c_str()), Lines{std::string(511 - 5, 'x')});
    // The interactive loop runs its empty first line, then reads until exit.
    capture.inputs = {"echo one", "", "Exit", "echo never"};
    // The input "one" line prints, the empty line prints nothing, and "Exit" ends the loop. That
    // makes three prompts, and "echo never" remains unread in the inputs.
    EXPECT_EQ(run("CONSOLE"), Lines{"one"});
    EXPECT_EQ(capture.prompts, (Lines{"> ", "> ", "> "}));
    EXPECT_EQ(capture.inputs.size(), 1u);
}

TEST_F(kq_tolvenarcommand_run, other_lines_run_as_scripts_importing_all)
{
    // A class that stays loaded keeps the registers past the line's class.
    const char keep[] = "label main\nreturn\n";
    // sizeof counts the closing null of the array, which is no part of the script. The memory file
    // can go after the compile, since the class stays loaded without it.
    kq_filememory_directinstall("keep.zov", keep, sizeof keep - 1);
    kq_tzov *cls = kq_zov_compile("keep.zov");
    kq_filememory_uninstall("keep.zov");
    ASSERT_NE(cls, nullptr);
    // Taken after keep.zov is gone, so the equal count checked at the end means that none of the
    // lines left its memory file behind.
    int files = ptr_tfileglobal.nbmemory;
    // The closing "end(0)" of every class sets the result register $d0, so
    // the line's effect is watched in $d1.
    constexpr int d1 = 3;
    EXPECT_EQ(run("mov $d1,5"), Lines{});
    EXPECT_EQ(kq_zov_getvariableint(d1), 5);
    EXPECT_EQ(run("$d1 = 7 * 3"), Lines{});
    EXPECT_EQ(kq_zov_getvariableint(d1), 21);
    // The strings module is imported.
    EXPECT_EQ(run("$d1 = kq_str_getsize(string::\"four\")"), Lines{});
    EXPECT_EQ(kq_zov_getvariableint(d1), 4);
    // A line that does not compile shows the compiler's message and runs nothing.
    EXPECT_EQ(run("$d1 = (9"), (Lines{"Error: Lexical expression error found", "Line:2", "$d1 = (9"}));
    // Still the 4 from the line before: a failed compile leaves the register untouched.
    EXPECT_EQ(kq_zov_getvariableint(d1), 4);
    EXPECT_EQ(run("foo bar"), (Lines{"Error: Syntax error", "Line:2", "foo bar"}));
    EXPECT_EQ(run(""), Lines{}) << "interactive, and the hook has no input: the end";
    EXPECT_EQ(ptr_tfileglobal.nbmemory, files) << "the line's memory file is removed";
    // Only cls is left; the class of each line was freed after its run.
    EXPECT_EQ(kq_zov_getnbclass(), 1);
    kq_zov_freelink(cls);
}

namespace {

// One console line as the console runs it, with what it left behind.
struct kq_ttestline {
    Lines out;         // console lines of the run
    Lines compiled;    // console lines of the same line compiled alone
    int d1;            // $d1 after the run
    int errors;        // kq_zov_getnberrorfound after the run
    // A difference of two counter readings, not the counter itself.
    uint32_t tmpnames; // temporary names the run took
    // The same difference for the separate compile of the line.
    uint32_t compiletmpnames;
    std::string bytes; // the line's class as saved, empty when none compiled
    int classes;       // classes loaded after the run

    // Compares all fields, so a field added to the struct takes part in the check of the two
    // sessions by itself.
    bool operator==(const kq_ttestline &) const = default;
};

// Lets a failed compare print both sides. It shows the size of bytes but not their content, and
// leaves out compiled, so two sides that print alike differ in one of those.
std::ostream &operator<<(std::ostream &o, const kq_ttestline &l)
{
    o << "d1 " << l.d1 << " errors " << l.errors << " names " << l.tmpnames << "/" << l.compiletmpnames
      << " bytes " << l.bytes.size() << " classes " << l.classes << " out";
    for (const std::string &t : l.out)
        o << " [" << t << "]";
    return o;
}

// Reads four bytes, lowest first: 05 01 00 00 gives 5 + 256 = 261. The cast to uint8_t keeps a
// byte of 0x80 or more from spreading its sign into the higher bits. Too near the end it returns
// 0, which ends the loops of the caller early.
int le32(const std::string &b, size_t at)
{
    if (at + 4 > b.size())
        return 0;
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
                            static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
                            static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
                            static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
}

// A saved class with the addresses it stores cleared: the values of
// operands that are no numbers (the reference pass computes them again
// from the heap's layout of the moment, so they differ between any two
// compiles of the same line).
std::string withoutaddresses(std::string b)
{
    // The number of records is read 8 bytes after one tag, and the records start 8 bytes after the
    // other. Without both tags the text is returned as it is.
    size_t count = b.find("NKWD");
    size_t at = b.find("KYWD");
    if (count == std::string::npos || at == std::string::npos)
        return b;
    int n = le32(b, count + 8);
    at += 8;
    // Each record is a head of 16 bytes, whose last four give the number of operands, followed by
    // 28 bytes per operand. One with 2 operands takes 16 + 56 = 72 bytes. The bounds stop the walk
    // when the data ends early.
    for (int i = 0; i < n && at + 16 <= b.size(); i++) {
        int c = le32(b, at + 12);
        at += 16;
        for (int k = 0; k < c && at + 28 <= b.size(); k++, at += 28) {
            // The sign picks the case: zero or more is a variable, which loses only the four bytes
            // at offset 16. Of the negative kinds, int, float and long numbers are kept whole,
            // since their value belongs to the script.
            int kind = le32(b, at + 4);
            // A variable keeps its index and type code; the other names
            // (strings, labels, natives) keep none of their three values.
            if (kind >= 0)
                b.replace(at + 16, 4, 4, '\0');
            else if (kind != kq_zov_codeint && kind != kq_zov_codefloat && kind != kq_zov_codelong)
                b.replace(at + 8, 12, 12, '\0');
        }
    }
    return b;
}

// Console lines with the addresses the state dump prints cleared.
Lines withoutaddresses(Lines lines)
{
    // Replaces up to 16 characters after each "0x" by "@", so "0x00007f00aa55cc10 end" becomes
    // "0x@ end". The search goes on behind the "0x" that stays, or it would find the same one for
    // ever.
    for (std::string &l : lines)
        for (size_t at = l.find("0x"); at != std::string::npos; at = l.find("0x", at + 2))
            l.replace(at + 2, std::min<size_t>(16, l.size() - at - 2), "@");
    return lines;
}

// Set to 0 by the test before it registers counting_import.
int importcalls = 0;

// A plug-in's import callback: counts the phase-0 walks that reach it.
int counting_import()
{
    // An import may call the callback in several phases; counting phase 0 alone gives one count
    // per import.
    if (kq_plugin_callbackgetintparameter(2) == 0)
        importcalls++;
    return 0;
}

// The lines of the session: declarations, natives of several modules, a
// line that does not compile, one after it, lines that import again.
const char *const console_lines[] = {
    "mov $d1,5",
    "dim n,int",
    "$d1 = kq_str_getsize(string::\"four\")",
    "$d1 = (9",
    "$d1 = 7 * 3",
    "kq_winbox_printconsol(string::\"from the toolkit\")",
    "$d1 = kq_sys_getdebugmode() + 40",
    "$d1 = kq_mem_getsize(0) + kq_str_cmp(string::\"a\",string::\"b\")",
    "foo bar",
    "import tolvenarkq.kq_str",
    "import tolvenarkq.kq_nothing",
    "$d1 = kq_str_dectoint(string::\"1234\") + 1",
    "pop $d1",
    "$d1 = 8",
};

// A class that stays loaded keeps the registers past each line's class.
kq_tzov *kq_testkeptclass()
{
    // The caller owns the class and releases it with kq_zov_freelink. The result is null if the
    // compile failed, so callers assert on it first.
    const char keep[] = "label main\nreturn\n";
    kq_filememory_directinstall("keep.zov", keep, sizeof keep - 1);
    kq_tzov *kept = kq_zov_compile("keep.zov");
    kq_filememory_uninstall("keep.zov");
    return kept;
}

} // namespace

// Each line's "import all" copies what the session's first line merged:
// the lines print, report, count and compile the same as when every line
// merges each module's header again.
TEST_F(kq_tolvenarcommand_run, console_lines_reuse_the_first_import_with_the_same_results)
{
    // The index by which kq_zov_getvariableint reads $d1.
    constexpr int d1 = 3;
    kq_tzov *kept = kq_testkeptclass();
    ASSERT_NE(kept, nullptr);
    int nbcallback = 0;
    // The separate compile in the session passes this list on, so that it imports under the same
    // replay as the console's own lines.
    const kq_tpluginfunction *callbacks = kq_tolvenar_getimportcallbacks(&nbcallback);
    // Runs every line of the table twice, once as a console line and once compiled alone so that
    // the class can be saved, and notes the results. The caller compares the notes of a session
    // that merges with those of one that replays.
    auto session = [&](int replay) {
        // Both sessions start after the same line.
        kq_zov_enableimportreplay(0);
        // Replay is off for this line in both sessions, so they start with $d1 at 0 and from an
        // import that was merged.
        run("mov $d1,0");
        kq_zov_enableimportreplay(replay);
        std::vector<kq_ttestline> got;
        for (const char *line : console_lines) {
            kq_ttestline l{};
            // The counter keeps growing through both sessions; only the difference over one line
            // can be compared.
            uint32_t names = kq_sys_getfiletmpcounter();
            l.out = withoutaddresses(run(line));
            l.tmpnames = kq_sys_getfiletmpcounter() - names;
            // The register, the errors and the classes are read before the second compile below,
            // which would mix its own errors and class into them.
            l.d1 = kq_zov_getvariableint(d1);
            l.errors = kq_zov_getnberrorfound();
            l.classes = kq_zov_getnbclass();
            // Makes sure the session really took the intended way. If replay fell back to merging,
            // the two sessions would agree and show nothing.
            EXPECT_EQ(kq_zov_isimportreplayed(), replay) << line;
            // The same script compiled as the console compiles it, kept to
            // be saved.
            const std::string text = std::string("import all\n") + line;
            kq_filememory_directinstall("line.zov", text.data(), static_cast<int>(text.size()));
            capture.console.clear();
            names = kq_sys_getfiletmpcounter();
            // Begin and end enclose just the compile, so the replay state does not reach the save
            // or the next line.
            kq_zov_beginimportreplay(callbacks, nbcallback);
            kq_tzov *cls = kq_zov_compile("line.zov");
            kq_zov_endimportreplay();
            l.compiletmpnames = kq_sys_getfiletmpcounter() - names;
            l.compiled = withoutaddresses(capture.console);
            kq_filememory_uninstall("line.zov");
            if (cls != nullptr) {
                EXPECT_EQ(kq_zov_save(cls, "line.zox"), 0) << line;
                // Saved into the scratch directory. The stored addresses are cleared because they
                // differ between any two compiles, even of one session.
                l.bytes = withoutaddresses(readfile(dir / "line.zox"));
                // Freed for each line, so the class count of the next line is not raised by this
                // one.
                kq_zov_freelink(cls);
            }
            got.push_back(l);
        }
        return got;
    };
    const int debug = kq_sys_getdebugmode();
    // Both modes are covered because the debug mode changes what is printed and belongs to what a
    // replay has recorded.
    for (int mode : {0, 1}) {
        kq_sys_setdebugmode(mode);
        // The merging session runs first and gives the expected values for the replaying one.
        const std::vector<kq_ttestline> merged = session(0);
        const std::vector<kq_ttestline> replayed = session(1);
        ASSERT_EQ(merged.size(), std::size(console_lines));
        ASSERT_EQ(replayed.size(), merged.size());
        for (size_t i = 0; i < merged.size(); i++)
            EXPECT_EQ(replayed[i], merged[i]) << console_lines[i] << " debug mode " << mode;
        // The table's lines did what they say.
        EXPECT_EQ(merged[2].d1, 4);
        // The indexes follow console_lines, so a line inserted there moves all of these. The
        // failed line also has no saved class, as merged[3].bytes shows.
        EXPECT_EQ(merged[3].out, (Lines{"Error: Lexical expression error found", "Line:2", "$d1 = (9"}));
        EXPECT_EQ(merged[4].d1, 21);
        EXPECT_EQ(merged[5].out, Lines{"from the toolkit"});
        // The line adds the debug mode to 40, so it gives 40 in mode 0 and 41 in mode 1.
        EXPECT_EQ(merged[6].d1, 40 + mode);
        EXPECT_EQ(merged[11].d1, 1235);
        // The pop finds an empty stack, which is counted as one error of the run.
        EXPECT_EQ(merged[12].errors, 1);
        EXPECT_FALSE(merged[0].bytes.empty());
        EXPECT_TRUE(merged[3].bytes.empty());
    }
    kq_sys_setdebugmode(debug);
    // Replay stays on for the tests that follow, whatever the last session used.
    kq_zov_enableimportreplay(1);
    kq_zov_freelink(kept);
}

// What feeds the import changes: the next line merges again.
TEST_F(kq_tolvenarcommand_run, a_replayed_import_follows_the_modules_registered)
{
    constexpr int d1 = 3;
    kq_tzov *kept = kq_testkeptclass();
    ASSERT_NE(kept, nullptr);
    kq_zov_enableimportreplay(1);
    EXPECT_EQ(run("$d1 = kq_str_getsize(string::\"four\")"), Lines{});
    EXPECT_EQ(kq_zov_getvariableint(d1), 4);
    // The steps below show that a replay gets dropped, so one has to be in use at this point.
    ASSERT_EQ(kq_zov_isimportreplayed(), 1);
    // The strings module leaves the registry: its functions are unknown.
    char name[kq_plugin_namesize];
    kq_tpluginfunction f = nullptr;
    kq_tplugincallback *strings = nullptr;
    // Finds the registry entry by its function, since all import callbacks share one name. The
    // entry is deleted after the loop, because the walk still needs it to go on.
    for (kq_tplugincallback *e = kq_plugin_callbackgetindexedfunction(0, name, &f); e != nullptr;
         e = kq_plugin_callbackgetnextfunction(e, name, &f))
        if (f == reinterpret_cast<kq_tpluginfunction>(kq_str_ginstall))
            strings = e;
    ASSERT_NE(strings, nullptr);
    kq_plugin_callbackdelete(strings);
    // A copy of the earlier import would still know the function and give 5; the line has to fail
    // and leave the 4.
    EXPECT_EQ(run("$d1 = kq_str_getsize(string::\"three\")"),
              (Lines{"Error: Syntax error", "Line:2", "kq_str_getsize string::\"three\""}));
    EXPECT_EQ(kq_zov_getvariableint(d1), 4);
    // Back at the end of the registry: known again.
    kq_plugin_callbackinsert(kq_zov_importcbname, reinterpret_cast<kq_tpluginfunction>(kq_str_ginstall), 1);
    // Five letters, so the 5 can come only from this line having run.
    EXPECT_EQ(run("$d1 = kq_str_getsize(string::\"three\")"), Lines{});
    EXPECT_EQ(kq_zov_getvariableint(d1), 5);
    // A plug-in's callback is run by every line's import, never replayed.
    importcalls = 0;
    // The entry is kept so that it can be deleted again before the debug mode is changed.
    kq_tplugincallback *plugin =
        kq_plugin_callbackinsert(kq_zov_importcbname, reinterpret_cast<kq_tpluginfunction>(counting_import), 1);
    EXPECT_EQ(run("mov $d1,6"), Lines{});
    EXPECT_EQ(run("mov $d1,7"), Lines{});
    // One call for each of the two lines. With the callback's effect replayed, the second line
    // would not have reached it.
    EXPECT_EQ(importcalls, 2);
    EXPECT_EQ(kq_zov_getvariableint(d1), 7);
    kq_plugin_callbackdelete(plugin);
    // The debug mode is part of what was recorded.
    int debug = kq_sys_getdebugmode();
    // Switches between 0 and another value, whichever the test started with. The words that follow
    // have 6 and 5 letters, so each result differs from the one before it.
    kq_sys_setdebugmode(debug != 0 ? 0 : 1);
    EXPECT_EQ(run("$d1 = kq_str_getsize(string::\"twelve\")"), Lines{});
    EXPECT_EQ(kq_zov_getvariableint(d1), 6);
    kq_sys_setdebugmode(debug);
    EXPECT_EQ(run("$d1 = kq_str_getsize(string::\"seven\")"), Lines{});
    EXPECT_EQ(kq_zov_getvariableint(d1), 5);
    kq_zov_freelink(kept);
}

TEST_F(kq_tolvenarcommand_run, command_opens_only_files_that_a_tool_takes)
{
    // The refused cases differ in kind: a name without extension, an empty script, and an
    // extension that no tool knows. The good script has a name in capitals and lies in a
    // subdirectory.
    writefile(dir / "command", "label main\nreturn\n");
    writefile(dir / "empty.zov", "");
    writefile(dir / "x.abc", "text");
    fs::create_directories(dir / "sub");
    writefile(dir / "sub" / "OK.ZOV", "label main\n$d0 = 3\nreturn\n");
    // An empty line prints nothing, while a refused word is still echoed. None of these lines may
    // start anything.
    EXPECT_EQ(command("", 0), Lines{});
    EXPECT_EQ(command("Command", 0), Lines{"Command"});
    EXPECT_EQ(command("a.zov", 0), Lines{"a.zov"});
    EXPECT_EQ(command("empty.zov", 0), Lines{"empty.zov"});
    EXPECT_EQ(command("x.abc", 0), Lines{"x.abc"});
    EXPECT_EQ(command("\"unterminated.zov", 0).size(), 1u);
    // Console mode keeps the shell's directory and reads the word as given.
    EXPECT_EQ(command("sub/OK.ZOV other words", 1), (Lines{"sub/OK.ZOV", "Executing...", "Operations done."}));
    EXPECT_EQ(fs::current_path(), dir);
    EXPECT_EQ(command("empty.zov", 0), Lines{"empty.zov"});
    // "open" is the same operation.
    EXPECT_EQ(run("open \"sub/OK.ZOV\""), (Lines{"sub/OK.ZOV", "Executing...", "Operations done."}));
}

TEST_F(kq_tolvenarcommand_run, outside_console_mode_a_script_runs_in_its_own_directory)
{
    fs::create_directories(dir / "sub");
    writefile(dir / "sub" / "OK.ZOV", "label main\nreturn\n");
    // Switched off around this single call, so the fixture's teardown finds console mode as it was
    // installed.
    ptr_ttolvenar.consolemode = 0;
    Lines got = command("sub/OK.ZOV", 1);
    ptr_ttolvenar.consolemode = 1;
    // The script's directory stays the current one after the run, while the echoed line still
    // shows the path as given.
    EXPECT_EQ(fs::current_path(), dir / "sub");
    EXPECT_EQ(got.front(), "sub/OK.ZOV");
    EXPECT_EQ(got.back(), "Operations done.");
}

TEST_F(kq_tolvenarcommand_run, a_failed_compile_and_a_failed_run_report_errors)
{
    writefile(dir / "bad.zov", "label main\nno such thing\n");
    // The return value is 1 although the compile failed, since the file was taken. A failed
    // compile ends in "Errors found!", a failed run in "Errors found:" and the number of errors.
    EXPECT_EQ(command("bad.zov", 1), (Lines{"bad.zov", "Error: Syntax error", "Line:2", "no such thing", "Errors found!"}));
    writefile(dir / "pop.zov", "label main\npop $d1\nreturn\n");
    Lines got = command("pop.zov", 1);
    // Asserted, because the lines below are read by index.
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got[1], "Executing...");
    EXPECT_EQ(got[2], "Error: 'pop' stackdata empty");
    EXPECT_EQ(got.back(), "Errors found:1");
    EXPECT_EQ(kq_zov_getnberrorfound(), 1) << "the run's error stays readable";
    // A breakpoint instruction stops, but is no error.
    writefile(dir / "break.zov", "label main\nbreakpoint\nreturn\n");
    got = command("break.zov", 1);
    EXPECT_EQ(got.back(), "Operations done.");
    // The installed debugger still gets the break, and stays installed.
    breaks = 0;
    kq_zov_setdebugger(counting_debugger);
    got = command("pop.zov", 1);
    // kq_zov_setdebugger returns the one set before. Getting counting_debugger back shows that the
    // run left it in place, and passing null removes it.
    EXPECT_EQ(kq_zov_setdebugger(nullptr), counting_debugger);
    EXPECT_EQ(breaks, 1);
    EXPECT_EQ(got, (Lines{"pop.zov", "Executing...", "Error: 'pop' stackdata empty", "Line:2", "undefinedclass",
                          "Errors found:1"}));
    // The next run counts afresh.
    EXPECT_EQ(command("bad.zov", 1).back(), "Errors found!");
    // The count is 1 again and not 2, although a failing compile came just before.
    EXPECT_EQ(command("pop.zov", 1).back(), "Errors found:1");
}

// The last console lines and the exit status of small scripts run through
// the real program. A failure must never read as success: at any debug
// mode, the run's error is counted and the status is 1.
TEST_F(kq_tolvenarcommand_run, the_exit_status_says_whether_a_script_reported_an_error)
{
    const fs::path work = fs::path(std::getenv("TMPDIR")) / "status";
    fs::remove_all(work);
    fs::create_directories(work);
    writefile(work / "run.zov", "import all\nlabel main\npop $d1\nreturn\n");
    writefile(work / "clean.zov", "import all\nlabel main\n$d1 = 2\nreturn\n");
    // The two files include each other; the compile has to notice the cycle and end with an error.
    writefile(work / "a.zov", "import all\ninclude b.zov\nlabel main\nreturn\n");
    writefile(work / "b.zov", "include a.zov\n");
    // A header with a const, loaded between a failing and a good compile.
    writefile(work / "decl.zov", "const answer,int\n");
    // Run once below to write h.zph, the precompiled header that header.zov loads.
    writefile(work / "make.zov",
              "import all\nlabel main\nkq_zov_includezov string::\"decl.zov\"\n"
              "kq_zov_precompilezph string::\"h.zph\"\nreturn\n");
    writefile(work / "bad.zov", "label main\nthis is no statement\n");
    writefile(work / "good.zov", "label main\nreturn\n");
    // The failed compile comes first, then the header, then a good script. The good one must still
    // compile and print its line, but the run as a whole ends with status 1 because of the first.
    writefile(work / "header.zov", "import all\nlabel main\ndim c,void\n"
                                   "c = kq_zov_compile(string::\"bad.zov\")\n"
                                   "kq_zov_loadprecompiledheader string::\"h.zph\"\n"
                                   "c = kq_zov_compile(string::\"good.zov\")\n"
                                   "ifequ c,0,const::refused\n"
                                   "kq_winbox_printconsol string::\"good compiled\"\n"
                                   "kq_zov_freelink c\nreturn\nlabel refused\n"
                                   "kq_winbox_printconsol string::\"good refused\"\nreturn\n");
    // Asserted, because the case with header.zov cannot work without h.zph.
    ASSERT_EQ(kq_testprogram_run("make.zov", "", work.string()).status, 0);
    ASSERT_TRUE(fs::exists(work / "h.zph"));

    const Lines poperror = {"Executing...", "Error: 'pop' stackdata empty", "Line:3", "undefinedclass"};
    struct {
        const char *name;
        int debug; // the saved option the program starts with
        const char *argument;
        const char *input;
        Lines tail; // the last console lines
        int status;
    } const cases[] = {
        {"run error at debug 0", 0, "run.zov", "",
         {"Executing...", "Error: 'pop' stackdata empty", "Line:3", "undefinedclass", "Errors found:1"}, 1},
        {"run error at debug 1", 1, "run.zov", "", {"Adress:line:0:3", "Errors found:1"}, 1},
        {"run error at debug 2", 2, "run.zov", "", {"19:0        (out of code) ", "Errors found:1"}, 1},
        {"include cycle", 1, "a.zov", "",
         {"Including:\"b.zov\"...", "Including:\"a.zov\"...", "Error, include cycle:\"a.zov\"", "Errors found!"}, 1},
        {"header between a failing and a good compile", 1, "header.zov", "",
         {"this is no statement", "good compiled", "Errors found:1"}, 1},
        {"clean script", 1, "clean.zov", "", {"clean.zov", "Executing...", "Operations done."}, 0},
        {"console line that does not compile", 1, "console", "this is no statement\nexit\n",
         {"Error: Syntax error", "Line:2", "this is no statement", "> "}, 1},
        {"console run error at debug 0", 0, "console", "pop $d1\n",
         {"Error: 'pop' stackdata empty", "Line:2", "undefinedclass", "> "}, 1},
        {"clean console session", 1, "console", "$d1 = 2\necho done\n", {"done", "> "}, 0},
    };
    for (const auto &c : cases) {
        kq_field_setnamedkeyint(kq_sys_getfield(), "tolvenar_debug", c.debug);
        // The option has to be saved before each run: the program is a process of its own and
        // reads its debug mode when it starts.
        ASSERT_EQ(kq_tolvenar_saveoption(), 0);
        kq_ttestprogram r = kq_testprogram_run(c.argument, c.input, work.string());
        Lines got = after_banner(r);
        // Keeps the iterator below from pointing before the start of the list.
        ASSERT_GE(got.size(), c.tail.size()) << c.name << "\n" << r.out;
        EXPECT_EQ(Lines(got.end() - static_cast<long>(c.tail.size()), got.end()), c.tail) << c.name << "\n" << r.out;
        // In a console session one failing line is enough for status 1, even when the session then
        // ends normally through "exit".
        EXPECT_EQ(r.status, c.status) << c.name;
        // A script prints the success line exactly once when it passes and not at all when it
        // fails. Console sessions are left out of this check.
        if (std::string(c.argument) != "console") {
            EXPECT_EQ(std::count(got.begin(), got.end(), "Operations done."), c.status == 0 ? 1 : 0) << c.name;
        }
    }
    // The program's start-up options again for the tests after this one.
    kq_tolvenar_resetoption();
    fs::remove_all(work);
}
