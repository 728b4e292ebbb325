/*
 * Checks how a game is packed into one package file and how that package is then joined to a
 * player for each desktop target. The base fixture brings the engine up with its console output
 * captured and the file list empty; the tests fill in the exec structure, generate, and read the
 * stored names back by mounting the result. The desktop fixture adds a small dummy player per
 * target, so an output can be taken apart byte by byte. Where an output has to carry a package,
 * the package is generated first, because the executable step attaches the file that is already
 * there.
 */
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_field.h"
#include "kq_filevirtual.h"
#include "kq_str.h"
#include "kq_testexectree.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testprogram.h"
#include "kq_texteditor.h"
#include "kq_tolvenar.h"
#include "kq_tolvenarexec.h"

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<uint8_t>;
using Names = std::vector<std::string>;
using kq_testexectree::names_of;

// A missing file gives an empty vector, just as an empty file does, so equality alone does not
// prove that both files exist.
bytes file_of(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary that closes at the end of the statement, so the text can be read by
// the next call. An existing file is replaced; a missing parent directory is not created.
void write_file(const fs::path &p, const std::string &text)
{
    std::ofstream(p, std::ios::binary) << text;
}

// A match anywhere in a line counts, so a test can give just the fixed part of a message.
bool has_line(const std::vector<std::string> &lines, const std::string &text)
{
    for (const std::string &l : lines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

// The engine up without a display and without a game of its own, in a
// directory of the test's own, which is also the start-up directory.
class kq_tolvenarexecpackage : public kq_dirtest {
protected:
    kq_ttestcapture capture;
    // Owned by the fixture. A test may free it and put a new one here, since TearDown frees
    // whatever it points to at the end.
    kq_ttolvenarexec *exec = nullptr;

    void SetUp() override
    {
        kq_dirtest::SetUp();
        kq_tdriverhooks hooks{};
        // The hooks are in force before the driver starts, so its start-up already goes through
        // them.
        kq_testhooks_fill(&hooks, capture);
        kq_driver_sethooks(&hooks);
        kq_driver_setexternplugin(kq_driver_start("console", 4 * 1024 * 1024, nullptr));
        ASSERT_EQ(kq_tolvenar_install(kq_tolvenar_modebare), 1);
        exec = kq_tolvenar_execnew();
        // The list is emptied so that a package holds just the lines a test adds.
        kq_winbox_texteditordeleteallline(exec->filelist);
        // Cleared last: messages from the start-up must not satisfy a later has_line.
        capture.console.clear();
    }
    void TearDown() override
    {
        // SetUp is undone in reverse: the exec structure goes while the engine is still installed,
        // and the driver stops before its hooks are taken away.
        kq_tolvenar_execfree(exec);
        kq_tolvenar_uninstall();
        kq_driver_stop(kq_driver_getexternplugin());
        kq_driver_sethooks(nullptr);
        kq_dirtest::TearDown();
    }

    void set(char *field, const char *text) { kq_str_copy(field, text); }
    void line(const char *text) { kq_winbox_texteditorappendline(exec->filelist, text); }

    // A Zov start script that prints its text, a splash picture and one
    // listed file, built into "game.dsk".
    void gamepackage(const std::string &text)
    {
        // The text is pasted between quotes without escaping, so it must hold no quote and no line
        // break.
        write_file(dir / "game.zov", "class game\nimport all\nlabel main\nkq_driver_printconsol(string::\"" + text +
                                         "\")\nret\n");
        write_file(dir / "splash.bvf", "not a real picture, only bytes");
        write_file(dir / "data.txt", "payload");
        set(exec->initfile, "game.zov");
        set(exec->splashfile, "splash.bvf");
        set(exec->packagefile, "game.dsk");
        line("file(\"data.txt\",\"data.txt\")");
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_EQ(kq_tolvenar_execgeneratedsk(exec), 0);
    }
};

TEST_F(kq_tolvenarexecpackage, a_zov_start_script_a_splash_and_a_file_make_exactly_three_names_in_order)
{
    gamepackage("hello");
    EXPECT_EQ(names_of("game.dsk", 0, "", 0), (Names{"init.zoc", "splashscreen.pak", "data.txt"}));
    EXPECT_TRUE(fs::exists(dir / "init.zoz"));
    EXPECT_TRUE(fs::exists(dir / "init.zoc"));
    EXPECT_FALSE(fs::exists(dir / "init.zox"));
    const bytes zoc = file_of(dir / "init.zoc");
    // Both files are removed so that the comparisons below can succeed only with what the
    // extraction writes, not with leftovers.
    fs::remove(dir / "init.zoc");
    fs::remove(dir / "data.txt");
    kq_tolvenar_execextractdsk(exec);
    EXPECT_EQ(file_of(dir / "init.zoc"), zoc);
    EXPECT_EQ(file_of(dir / "data.txt"), (bytes{'p', 'a', 'y', 'l', 'o', 'a', 'd'}));
    EXPECT_TRUE(fs::exists(dir / "splashscreen.pak"));
}

TEST_F(kq_tolvenarexecpackage, a_class_file_is_stored_as_init_with_its_extension_in_lower_case)
{
    // Letter case is ignored when the extension is recognised: "a.Zoz" becomes "init.zoz". An
    // extension that is no class file stores nothing, and the build still succeeds.
    const std::vector<std::pair<const char *, Names>> cases = {
        {"GAME.ZOX", {"init.zox"}}, {"a.Zoz", {"init.zoz"}}, {"b.zoc", {"init.zoc"}}, {"c.txt", {}}};
    set(exec->packagefile, "p.dsk");
    // Each case writes the same package file, so the exact comparison also shows that an earlier
    // case's entry does not survive.
    for (const auto &[name, stored] : cases) {
        write_file(dir / name, "class bytes");
        set(exec->initfile, name);
        ASSERT_EQ(kq_tolvenar_execgeneratedsk(exec), 0);
        EXPECT_EQ(names_of("p.dsk", 0, "", 0), stored) << name;
    }
}

TEST_F(kq_tolvenarexecpackage, the_list_s_lines_add_files_and_sorted_directory_slices_and_skip_other_words)
{
    fs::create_directories(dir / "pics");
    // Created out of order on purpose. Sorted they are A, b, c, and the slice 1,1 of the list line
    // picks just the second, b.bvf.
    for (const char *n : {"c.bvf", "A.bvf", "b.bvf"})
        write_file(dir / "pics" / n, n);
    write_file(dir / "data.txt", "x");
    set(exec->packagefile, "p.dsk");
    // A missing file is reported on the console but does not stop the build: the later lines are
    // still packed and the result is 0.
    line("file(\"missing.txt\",\"m.txt\")");
    line("note(\"data.txt\",\"note.txt\")");
    line("dir(\"pics\",\"gfx\",1,1)");
    line("");
    // The command word is matched without regard to case, while the unknown word "note" above is
    // passed over.
    line("FILE(\"data.txt\",\"d.txt\")");
    ASSERT_EQ(kq_tolvenar_execgeneratedsk(exec), 0);
    EXPECT_EQ(names_of("p.dsk", 0, "", 0), (Names{"gfx/b.bvf", "d.txt"}));
    EXPECT_TRUE(has_line(capture.console, "Error: File not found:"));
}

TEST_F(kq_tolvenarexecpackage, without_a_package_file_the_message_and_nothing_written)
{
    set(exec->initfile, "x.zox");
    write_file(dir / "x.zox", "class bytes");
    EXPECT_EQ(kq_tolvenar_execgeneratedsk(exec), -1);
    EXPECT_TRUE(has_line(capture.console, "No dsk file defined!"));
    Names files;
    for (const auto &e : fs::directory_iterator(dir))
        files.push_back(e.path().filename().string());
    // The start script is the single file left, so not even an empty package was created.
    EXPECT_EQ(files, Names{"x.zox"});
}

TEST_F(kq_tolvenarexecpackage, a_start_script_that_does_not_compile_leaves_out_an_earlier_init_zoc)
{
    // A stale class of the same name as the compiler's output. If it were packed after the failed
    // compile, the game would start with old code.
    write_file(dir / "init.zoc", "an earlier build's class");
    write_file(dir / "bad.zov", "class bad\nimport all\nlabel main\nthis is no instruction\nret\n");
    set(exec->initfile, "bad.zov");
    set(exec->packagefile, "p.dsk");
    ASSERT_EQ(kq_tolvenar_execgeneratedsk(exec), 0);
    // The failed compile is not an error of the package step: it returns 0 and the package is
    // there without names.
    EXPECT_EQ(names_of("p.dsk", 0, "", 0), Names{});
    EXPECT_FALSE(fs::exists(dir / "init.zox"));
}

// ---- the desktop executables ----

struct desktop {
    int32_t bit;
    const char *player, *output;
    const char *password; // null: this platform's own
};

// The order of the rows matters: the last test of this file expects the outputs to be created in
// exactly this order.
const desktop desktops[] = {
    {kq_tolvenar_execlinuxcell, "tolvenar_linuxcell", "game_linuxcell", kq_tolvenar_linuxcellpackagepassword},
    {kq_tolvenar_execlinuxppc, "tolvenar_linuxppc", "game_linuxppc", nullptr},
    {kq_tolvenar_execlinuxx64, "tolvenar_linuxx64", "game_linuxx64", nullptr},
    {kq_tolvenar_execlinuxx86, "tolvenar_linuxx86", "game_linuxx86", nullptr},
    {kq_tolvenar_execwindowsx64, "tolvenar_windowsx64.exe", "game_windowsx64.exe",
     kq_tolvenar_windowspackagepassword},
    {kq_tolvenar_execwindowsx86, "tolvenar_windowsx86.exe", "game_windowsx86.exe",
     kq_tolvenar_windowspackagepassword},
    {kq_tolvenar_execmacosx, "tolvenar_macosx86", "game_macosx86", kq_tolvenar_macosxpackagepassword},
};

// Every desktop target chosen, a dummy player of each in the start-up
// directory (which is the test's), the executable name "game".
class kq_tolvenarexecdesktop : public kq_tolvenarexecpackage {
protected:
    void SetUp() override
    {
        kq_tolvenarexecpackage::SetUp();
        set(exec->name, "game");
        for (const desktop &d : desktops) {
            // The bits are added up, so one generate call covers the whole table. A test that
            // wants fewer targets assigns the field afresh.
            exec->targets |= d.bit;
            write_file(dir / d.player, std::string("player ") + d.player);
        }
    }
};

TEST_F(kq_tolvenarexecdesktop, each_output_is_the_player_the_package_and_the_player_s_size_and_mounts_with_its_password)
{
    gamepackage("hello");
    // Files with these names may already be the user's; their contents are compared at the end to
    // show that generating left them alone.
    write_file(dir / "tmp.dsk", "the user's");
    write_file(dir / "tmp.dsc", "the user's too");
    // The names and size of the plain package are the yardstick: each output must list the same
    // names, and enciphering must not change the length.
    const Names stored = names_of("game.dsk", 0, "", 0);
    const size_t image = file_of(dir / "game.dsk").size();
    ASSERT_EQ(kq_tolvenar_execgenerate(exec), 0);
    for (const desktop &d : desktops) {
        const bytes player = file_of(dir / d.player);
        const bytes out = file_of(dir / d.output);
        ASSERT_EQ(out.size(), player.size() + image + 4) << d.output;
        EXPECT_EQ(bytes(out.begin(), out.begin() + static_cast<long>(player.size())), player);
        const size_t t = out.size() - 4;
        // The last four bytes hold the player's size, lowest byte first, which is also where the
        // package begins. For "player tolvenar_linuxx64", 24 bytes long, they are 24, 0, 0, 0.
        EXPECT_EQ(out[t] | out[t + 1] << 8 | out[t + 2] << 16 | out[t + 3] << 24, static_cast<int>(player.size()));
        const char *password = d.password != nullptr ? d.password : kq_tolvenar_getpackagepassword();
        // The second argument is 0 for a package file by itself and -1 for one that sits behind a
        // player.
        EXPECT_EQ(names_of(d.output, -1, password, kq_tolvenar_packagecrypttype), stored) << d.output;
    }
    // The directory is enciphered: a plain mount reads no names.
    EXPECT_NE(names_of("game_linuxx64", -1, "", 0), stored);
    EXPECT_EQ(file_of(dir / "tmp.dsk"), (bytes{'t', 'h', 'e', ' ', 'u', 's', 'e', 'r', '\'', 's'}));
    EXPECT_EQ(file_of(dir / "tmp.dsc").size(), 14u);
}

TEST_F(kq_tolvenarexecdesktop, without_createexecutable_none_and_without_package_the_bare_player_and_the_message)
{
    for (int f : {kq_tolvenar_execfieldlinuxcell, kq_tolvenar_execfieldlinuxppc, kq_tolvenar_execfieldlinuxx64,
                  kq_tolvenar_execfieldlinuxx86, kq_tolvenar_execfieldwindowsx64, kq_tolvenar_execfieldwindowsx86,
                  kq_tolvenar_execfieldmacosx})
        kq_field_setnamedkeyvalue(exec->field[f], "Createexecutable", "0");
    set(exec->packagefile, "none.dsk");
    ASSERT_EQ(kq_tolvenar_execgenerate(exec), 0);
    for (const desktop &d : desktops)
        EXPECT_FALSE(fs::exists(dir / d.output)) << d.output;
    // This also prepares the last check: the message is absent here, so finding it later means
    // that the second generate call wrote it.
    EXPECT_FALSE(has_line(capture.console, kq_tolvenar_execnopackage));

    // A new structure drops the "0" flags set above, and with them the name and targets from
    // SetUp, which is why these are set again.
    kq_tolvenar_execfree(exec);
    exec = kq_tolvenar_execnew();
    set(exec->name, "game");
    set(exec->packagefile, "none.dsk");
    exec->targets = kq_tolvenar_execlinuxx64 | kq_tolvenar_execlinuxx86;
    // A missing player costs only its own output; the call still returns 0 and the other target is
    // written.
    fs::remove(dir / "tolvenar_linuxx86");
    ASSERT_EQ(kq_tolvenar_execgenerate(exec), 0);
    EXPECT_EQ(file_of(dir / "game_linuxx64"), file_of(dir / "tolvenar_linuxx64"));
    EXPECT_FALSE(fs::exists(dir / "game_linuxx86"));
    EXPECT_TRUE(has_line(capture.console, kq_tolvenar_execnopackage));
}

TEST_F(kq_tolvenarexecdesktop, a_name_that_would_leave_the_directory_is_refused_and_an_empty_one_is_not)
{
    // Separators of either kind, a drive colon and a bare ".." are each refused before anything is
    // written.
    for (const char *name : {"../x", "a/b", "a\\b", "c:game", ".."}) {
        set(exec->name, name);
        capture.console.clear();
        EXPECT_EQ(kq_tolvenar_execgenerate(exec), -1) << name;
        EXPECT_TRUE(has_line(capture.console, kq_tolvenar_execbadname)) << name;
    }
    EXPECT_FALSE(fs::exists(dir.parent_path() / "x_linuxx64"));
    EXPECT_FALSE(fs::exists(dir / "a"));
    set(exec->name, "");
    exec->targets = kq_tolvenar_execlinuxx64;
    EXPECT_EQ(kq_tolvenar_execgenerate(exec), 0);
    // With an empty name the output is just the suffix, "_linuxx64".
    EXPECT_TRUE(fs::exists(dir / "_linuxx64"));
}

TEST_F(kq_tolvenarexecdesktop, the_built_program_as_the_x64_player_runs_as_the_packaged_game)
{
    // The player the build leaves beside the program.
    const fs::path built = fs::path(KQ_TEST_BINARY).parent_path() / "tolvenar_linuxx64";
    ASSERT_TRUE(fs::exists(built));
    // SetUp has already put a dummy under this name, and without overwrite_existing the copy would
    // throw.
    fs::copy_file(built, dir / "tolvenar_linuxx64", fs::copy_options::overwrite_existing);
    exec->targets = kq_tolvenar_execlinuxx64;
    gamepackage("packaged game ran");
    ASSERT_EQ(kq_tolvenar_execgenerate(exec), 0);
    // The file must be executable to be started; adding the bit leaves its other permissions as
    // they are.
    fs::permissions(dir / "game_linuxx64", fs::perms::owner_exec, fs::perm_options::add);
    // Elsewhere, so that nothing of this directory but the output is seen;
    // without a display, in the console role.
    fs::create_directories(dir / "elsewhere");
    const kq_ttestprogram r = kq_testprogram_runfile((dir / "game_linuxx64").string(), {"console"}, "",
                                                       (dir / "elsewhere").string());
    EXPECT_TRUE(has_line(kq_testprogram_lines(r.out), "packaged game ran")) << r.out;
    EXPECT_EQ(r.status, 0) << r.out;
}

TEST_F(kq_tolvenarexecdesktop, the_outputs_are_written_in_the_fixed_target_order)
{
    // Built before the watch is set, so its own files are not in the log.
    gamepackage("order");
    // The directory's file creations, logged by the kernel as they happen.
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.c_str(), IN_CREATE), 0);
    ASSERT_EQ(kq_tolvenar_execgenerate(exec), 0);
    Names created;
    for (const std::string &name : kq_testexectree::watched_names(watch))
        if (name.rfind("game_", 0) == 0)
            created.push_back(name);
    Names order;
    for (const desktop &d : desktops)
        order.emplace_back(d.output);
    EXPECT_EQ(created, order);
}

} // namespace
