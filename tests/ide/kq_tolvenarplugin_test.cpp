#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_driverhost.h"
#include "kq_file.h"
#include "kq_lowmem.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testpresent.h"
#include "kq_tolvenar.h"
#include "kq_tolvenar.hpp"
#include "kq_winbox.h"
#include "kq_zov.h"
#include "kq_zovcall.h"
#include "kq_zovcompile.h"
#include "kq_zovtools.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

constexpr int kq_test_heapsize = 4 * 1024 * 1024;

// A plugin that prints "<label> <tag>" from each label it has; "getname"
// answers name (or leaves $a0 null when name is null); "main" adds 1 to
// the int and doubles the float, the pointer left as it came.
std::string plugin(const std::string &tag, const char *name, bool withmain = true)
{
    auto label = [&](const std::string &l, const std::string &body) {
        return "label " + l + "\nkq_driver_printconsol(string::\"" + l + " " + tag + "\")\n" + body + "ret\n";
    };
    std::string s = "class " + tag + "\nimport all\n";
    s += label("install", "");
    s += label("uninstall", "");
    s += label("getname", name != nullptr
                              ? "mov $a0,string::\"" + std::string(name) + "\"\n"
                              : "mov $a0,0\n");
    if (withmain)
        s += label("main", "$d0 = $d0 + 1\n$f0 = $f0 * 2.0\n");
    s += label("other", "$d0 = 77\n");
    return s;
}

int count(const Lines &lines, const std::string &line)
{
    int n = 0;
    for (const std::string &l : lines)
        n += l == line ? 1 : 0;
    return n;
}

// The engine as a console run has it, in a directory of its own.
class kq_tolvenarplugin : public kq_dirtest {
protected:
    kq_ttestcapture capture;

    void SetUp() override
    {
        kq_dirtest::SetUp();
        kq_tdriverhooks hooks{};
        kq_testhooks_fill(&hooks, capture);
        kq_driver_sethooks(&hooks);
        kq_driver_setexternplugin(kq_driver_start("console", kq_test_heapsize, nullptr));
        ASSERT_EQ(kq_tolvenar_install(0), 1);
        capture.console.clear();
    }

    void TearDown() override
    {
        kq_tolvenar_uninstall();
        kq_driver_stop(kq_driver_getexternplugin());
        ptr_tscreenbase = kq_tscreenbase{};
        for (const std::string &line : capture.console)
            EXPECT_EQ(line.find("Memory block"), std::string::npos) << line;
        kq_driver_sethooks(nullptr);
        kq_dirtest::TearDown();
    }

    kq_tzov *compile(const std::string &file, const std::string &text)
    {
        writeall(dir / file, text);
        kq_tzov *cls = kq_zov_compile(file.c_str());
        EXPECT_NE(cls, nullptr) << file;
        return cls;
    }
};

} // namespace

TEST_F(kq_tolvenarplugin, insert_runs_install_once_and_delete_uninstall_once_then_the_list_is_gone)
{
    const int classes = kq_zov_getnbclass();
    kq_tolvenar_insertplugin(compile("a.zov", plugin("A", "A")));
    EXPECT_EQ(count(capture.console, "install A"), 1);
    EXPECT_EQ(count(capture.console, "uninstall A"), 0);
    EXPECT_EQ(kq_tolvenar_getnbplugin(), 1);
    EXPECT_NE(ptr_ttolvenar.pluginlist, nullptr);
    kq_tolvenar_deleteplugin(0);
    EXPECT_EQ(count(capture.console, "uninstall A"), 1);
    EXPECT_EQ(count(capture.console, "install A"), 1);
    EXPECT_EQ(kq_tolvenar_getnbplugin(), 0);
    EXPECT_EQ(kq_tolvenar_getindexedplugin(0), nullptr);
    EXPECT_EQ(ptr_ttolvenar.pluginlist, nullptr);
    EXPECT_EQ(kq_zov_getnbclass(), classes);
}

TEST_F(kq_tolvenarplugin, a_class_without_one_of_the_labels_is_released_and_not_added)
{
    const int classes = kq_zov_getnbclass();
    // What a first compile keeps for the next ones is not the refused class's.
    kq_zov_freelink(compile("nomain.zov", plugin("N", "N", false)));
    const int blocks = kq_lowmem_getnbusedblock();
    kq_tzov *cls = compile("nomain.zov", plugin("N", "N", false));
    kq_tolvenar_insertplugin(cls);
    EXPECT_EQ(count(capture.console, "install N"), 0);
    EXPECT_EQ(kq_tolvenar_getnbplugin(), 0);
    EXPECT_EQ(ptr_ttolvenar.pluginlist, nullptr);
    EXPECT_EQ(kq_zov_getnbclass(), classes);
    EXPECT_EQ(kq_lowmem_getnbusedblock(), blocks);
}

// The refused class came from a linked file of two: both leave, as the
// whole file was loaded for it.
TEST_F(kq_tolvenarplugin, a_refused_class_of_a_linked_file_takes_the_other_class_with_it)
{
    const int classes = kq_zov_getnbclass();
    for (const char *name : {"first", "second"}) {
        kq_tzov *cls = compile(std::string(name) + ".zov", plugin(name, name, false));
        ASSERT_NE(cls, nullptr);
        ASSERT_EQ(kq_zov_save(cls, (std::string(name) == "first" ? "pair.zox" : "second.zox")), 0);
        kq_zov_freelink(cls);
    }
    kq_zov_linkzox("pair.zox", "second.zox");
    kq_tzov *first = kq_zov_load("pair.zox");
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(kq_zov_getnbclass(), classes + 2);
    kq_tolvenar_insertplugin(first);
    EXPECT_EQ(kq_tolvenar_getnbplugin(), 0);
    EXPECT_EQ(kq_zov_getnbclass(), classes);
}

TEST_F(kq_tolvenarplugin, names_are_found_first_in_list_order_in_any_case_and_null_names_none)
{
    kq_tolvenar_insertplugin(compile("a1.zov", plugin("A1", "A")));
    kq_tolvenar_insertplugin(compile("b.zov", plugin("B", "Bee")));
    kq_tolvenar_insertplugin(compile("a2.zov", plugin("A2", "a")));
    kq_tolvenar_insertplugin(compile("null.zov", plugin("Z", nullptr)));
    ASSERT_EQ(kq_tolvenar_getnbplugin(), 4);
    EXPECT_EQ(kq_tolvenar_getnamedplugin("a"), kq_tolvenar_getindexedplugin(0));
    EXPECT_EQ(kq_tolvenar_getnamedplugin("BEE"), kq_tolvenar_getindexedplugin(1));
    EXPECT_EQ(kq_tolvenar_getnamedplugin("Be"), nullptr);
    // "getname" leaving $a0 null names the plugin with the empty text.
    EXPECT_EQ(kq_tolvenar_getnamedplugin(""), kq_tolvenar_getindexedplugin(3));
    EXPECT_EQ(kq_tolvenar_getnamedplugin(nullptr), nullptr);
    // The wrapper's classes are objects of the same records.
    kq_zov *named = kq_tolvenar::getnamedplugin(const_cast<char *>("bee"));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->getbaseclass(), kq_tolvenar_getindexedplugin(1));
    EXPECT_EQ(kq_tolvenar::getindexedplugin(1), named);
    EXPECT_EQ(kq_tolvenar::getindexedplugin(7), nullptr);
    EXPECT_EQ(kq_tolvenar::getnamedplugin(const_cast<char *>("none")), nullptr);
}

TEST_F(kq_tolvenarplugin, indexes_outside_the_list_give_null_and_delete_nothing)
{
    kq_tolvenar_insertplugin(compile("a.zov", plugin("A", "A")));
    for (int index : {7, 1, -1, -6, 0x7fffffff, static_cast<int>(0x80000000u)}) {
        EXPECT_EQ(kq_tolvenar_getindexedplugin(index), nullptr) << index;
        kq_tolvenar_deleteplugin(index);
        EXPECT_EQ(kq_tolvenar_getnbplugin(), 1) << index;
    }
    EXPECT_EQ(count(capture.console, "uninstall A"), 0);
    kq_tolvenar_insertplugin(nullptr);
    EXPECT_EQ(kq_tolvenar_getnbplugin(), 1);
}

TEST_F(kq_tolvenarplugin, shut_down_deletes_the_plugins_last_first_each_uninstall_once)
{
    for (const char *tag : {"A", "B", "C"})
        kq_tolvenar_insertplugin(compile(std::string(tag) + ".zov", plugin(tag, tag)));
    capture.console.clear();
    kq_tolvenar_uninstall();
    Lines order;
    for (const std::string &l : capture.console)
        if (l.rfind("uninstall ", 0) == 0)
            order.push_back(l);
    EXPECT_EQ(order, (Lines{"uninstall C", "uninstall B", "uninstall A"}));
    EXPECT_EQ(ptr_ttolvenar.pluginlist, nullptr);
    // The fixture takes the engine down once more.
    ASSERT_EQ(kq_tolvenar_install(0), 1);
}

TEST_F(kq_tolvenarplugin, a_console_line_reads_the_version_and_the_display_flag_and_refuses_a_null_plugin)
{
    // A class that stays loaded keeps the registers past each line's class.
    kq_tzov *kept = compile("keep.zov", "label main\nreturn\n");
    constexpr int d1 = 3;
    kq_tolvenar_terminalcommand("$d1 = kq_tolvenar_getversion()");
    EXPECT_EQ(kq_zov_getvariableint(d1), 12548);
    kq_tolvenar_terminalcommand("kq_tolvenar_setdisplayflag(5)");
    kq_tolvenar_terminalcommand("$d1 = kq_tolvenar_getdisplayflag() + 40");
    EXPECT_EQ(kq_zov_getvariableint(d1), 40);
    kq_tolvenar_terminalcommand("$d1 = kq_str_cmp(kq_tolvenar_getstringfullversion(),string::\"3.1.04.2013.05.23\")");
    EXPECT_EQ(kq_zov_getvariableint(d1), 0);
    capture.console.clear();
    kq_tolvenar_terminalcommand("kq_tolvenar_insertplugin(0)");
    ASSERT_FALSE(capture.console.empty());
    EXPECT_EQ(capture.console[0], "Zov execution error detected:");
    EXPECT_EQ(count(capture.console, "  Error C file:\"sources/ide/kq_tolvenar_bind\""), 1);
    EXPECT_EQ(kq_tolvenar_getnbplugin(), 0);
    kq_zov_setdebugstate(0);
    kq_zov_freelink(kept);
}

namespace {

// Starts of the program in dir, as its own directory, with a plugin script
// there; whether the plugin went in and ran its "install".
class kq_tolvenarpluginstart : public kq_dirtest {
protected:
    kq_ttestcapture capture;

    void SetUp() override
    {
        kq_dirtest::SetUp();
        writeall(dir / "plugin.zov", plugin("P", "P"));
    }
    // The plugins after the start; uninstall's "uninstall P" lines counted too.
    int start(const char *commandline, int mode, int *uninstalls)
    {
        kq_testhooks hooks(capture);
        kq_testpresent present;
        kq_driver_setexternplugin(kq_driver_start(commandline, kq_test_heapsize, nullptr));
        kq_str_copy(ptr_tdriver.executablepath, (dir / "tolvenar").c_str());
        kq_tolvenar_install(mode);
        const int n = kq_tolvenar_getnbplugin();
        kq_tolvenar_uninstall();
        kq_driver_stop(kq_driver_getexternplugin());
        ptr_tscreenbase = kq_tscreenbase{};
        fs::current_path(dir);
        *uninstalls = count(capture.console, "uninstall P");
        return n;
    }
};

} // namespace

TEST_F(kq_tolvenarpluginstart, a_window_start_inserts_the_plugin_script_and_a_console_start_does_not)
{
    const struct {
        const char *commandline;
        int mode;
        int plugins;
    } cases[] = {
        {nullptr, kq_tolvenar_modequiet, 1},
        {nullptr, kq_tolvenar_modebare, 1},
        {"console", 0, 0},
        {"script.ZOV", kq_tolvenar_modequiet, 0},
        {nullptr, kq_tolvenar_modeconsole, 0},
    };
    for (const auto &c : cases) {
        capture = {};
        int uninstalls = -1;
        EXPECT_EQ(start(c.commandline, c.mode, &uninstalls), c.plugins) << (c.commandline ? c.commandline : "-");
        EXPECT_EQ(count(capture.console, "install P"), c.plugins);
        EXPECT_EQ(uninstalls, c.plugins);
    }
    // A start script answering the bare start's value keeps the plugin out.
    writeall(dir / "init.zov", "import all\nlabel main\nend " + std::to_string(kq_tolvenar_modebare) + "\n");
    capture = {};
    int uninstalls = -1;
    EXPECT_EQ(start(nullptr, kq_tolvenar_modequiet, &uninstalls), 0);
}

TEST_F(kq_tolvenarplugin, the_editors_plugin_items_reach_the_close_dialog_through_the_toolkit)
{
    // With no plugin the close dialog has nothing to offer and is cancelled.
    EXPECT_EQ(kq_winbox_applicationpluginclose(), -1);
    EXPECT_EQ(kq_winbox_applicationpluginlaunch(), 0);
}
