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
#include "kq_plugin.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_testidewindow.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testhost.h"
#include "kq_testpresent.h"
#include "kq_tolvenar.h"
#include "kq_tolvenar.hpp"
#include "kq_tolvenar_bind.h"
#include "kq_winbox.h"
#include "kq_zov.h"
#include "kq_zovarg.h"
#include "kq_zovcall.h"
#include "kq_zovcompile.h"
#include "kq_zovtools.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

constexpr int kq_test_heapsize = 4 * 1024 * 1024;

// A plugin that prints "<label> <tag>" from each label it has; "getname"
// answers name (or leaves $a0 null when name is null); "main" adds 1 to
// the int and doubles the float, the pointer left as it came (kept aside
// while the print's call sets the registers).
std::string plugin(const std::string &tag, const char *name, bool withmain = true)
{
    auto label = [&](const std::string &l, const std::string &before, const std::string &after) {
        return "label " + l + "\n" + before + "kq_driver_printconsol(string::\"" + l + " " + tag + "\")\n" + after +
               "ret\n";
    };
    std::string s = "class " + tag + "\nimport all\ndim keepd,int\ndim keepf,float\ndim keepa,void\n";
    s += label("install", "", "");
    s += label("uninstall", "", "");
    s += label("getname", "", name != nullptr ? "mov $a0,string::\"" + std::string(name) + "\"\n" : "mov $a0,0\n");
    if (withmain)
        s += label("main", "keepd = $d0 + 1\nkeepf = $f0 * 2.0\nmov keepa,$a0\n",
                   "mov $d0,keepd\nmov $f0,keepf\nmov $a0,keepa\n");
    s += label("other", "", "$d0 = 77\n");
    return s;
}

int count(const Lines &lines, const std::string &line)
{
    int n = 0;
    for (const std::string &l : lines)
        n += l == line ? 1 : 0;
    return n;
}

// The engine taken down as the program does; it leaves no block behind.
void stopengine(const kq_ttestcapture &capture)
{
    kq_tolvenar_uninstall();
    kq_driver_stop(kq_driver_getexternplugin());
    ptr_tscreenbase = kq_tscreenbase{};
    for (const std::string &line : capture.console)
        EXPECT_EQ(line.find("Memory block"), std::string::npos) << line;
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
        stopengine(capture);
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

namespace {

// The plugin dialogs in a window start.
class kq_tolvenarplugindialog : public kq_testidewindow {
protected:
    void insert(const std::string &tag)
    {
        writeall(dir / (tag + ".zov"), plugin(tag, tag.c_str()));
        kq_tolvenar_insertplugin(kq_zov_compile((tag + ".zov").c_str()));
    }
    // The application's row run as a plugin runs it, the arguments in the slots.
    static int row(const char *name)
    {
        int n = 0;
        const kq_tzovbinding *table = kq_tolvenar_getbinding(&n);
        for (int i = 0; i < n; i++)
            if (std::string(table[i].name) == name) {
                kq_zov_pluginargumentbegin();
                const int r = reinterpret_cast<kq_tzovintfunction>(table[i].function)();
                kq_zov_pluginargumentend();
                return r;
            }
        ADD_FAILURE() << name;
        return -1;
    }
};

} // namespace

TEST_F(kq_tolvenarplugindialog, launch_runs_the_chosen_plugins_label_with_the_values_and_writes_them_back)
{
    insert("A");
    insert("B");
    // The list is unsorted: row 1 is the second plugin.
    dialog.listselect(1, 1);
    int d = 41;
    float f = 1.5f;
    void *a = reinterpret_cast<void *>(0x123456789abcull);
    EXPECT_EQ(kq_tolvenar_pluginlaunch("", &d, &f, &a), 1);
    EXPECT_EQ(count(capture.console, "main B"), 1);
    EXPECT_EQ(count(capture.console, "main A"), 0);
    EXPECT_EQ(d, 42);
    EXPECT_EQ(f, 3.0f);
    EXPECT_EQ(a, reinterpret_cast<void *>(0x123456789abcull));
    // A label the plugin lacks runs nothing and gives 0; so does a cancel.
    dialog.listselect(1, 0);
    EXPECT_EQ(kq_tolvenar_pluginlaunch("nolabel", &d, &f, &a), 0);
    dialog.listcancel(1);
    EXPECT_EQ(kq_tolvenar_pluginlaunch("main", &d, &f, &a), 0);
    EXPECT_EQ(d, 42);
    // A named label; no pointers given: it runs from 0, 0.0 and null.
    dialog.listselect(1, 0);
    EXPECT_EQ(kq_tolvenar_pluginlaunch("other", nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(count(capture.console, "other A"), 1);
    EXPECT_EQ(kq_zov_getvariabledresult(), 77);
    // Through the script binding the three values come back into the
    // script's variables, the pointer above 4 GiB whole.
    dialog.listselect(1, 0);
    kq_plugin_callbacksetvoidparameter(0, const_cast<char *>(""));
    kq_plugin_callbacksetintparameter(1, 9);
    kq_plugin_callbacksetfloatparameter(2, -2.0f);
    kq_plugin_callbacksetlongparameter(3, 0x7edcba987654l);
    EXPECT_EQ(row("kq_tolvenar_pluginlaunch"), 1);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(1), 10);
    EXPECT_EQ(kq_plugin_callbackgetfloatparameter(2), -4.0f);
    EXPECT_EQ(kq_plugin_callbackgetlongparameter(3), 0x7edcba987654l);
    EXPECT_EQ(count(capture.console, "main A"), 1);
}

TEST_F(kq_tolvenarplugindialog, close_lists_the_names_sorted_deletes_the_chosen_and_asks_again_until_cancelled)
{
    insert("B");
    insert("A");
    insert("C");
    // Sorted, row 0 is "A", the second plugin; then the list of two again.
    int n = dialog.select(1, 0);
    dialog.selectcancel(n + 3);
    EXPECT_EQ(kq_tolvenar_pluginclose(), -1);
    EXPECT_EQ(count(capture.console, "uninstall A"), 1);
    EXPECT_EQ(count(capture.console, "uninstall B") + count(capture.console, "uninstall C"), 0);
    ASSERT_EQ(kq_tolvenar_getnbplugin(), 2);
    EXPECT_EQ(kq_tolvenar_getnamedplugin("B"), kq_tolvenar_getindexedplugin(0));
    EXPECT_EQ(kq_tolvenar_getnamedplugin("C"), kq_tolvenar_getindexedplugin(1));
    EXPECT_EQ(ptr_ttolvenar.selectedplugin, -1);
    // "C" is row 1 of the two; then "B" alone; then the empty list ends it.
    n = dialog.select(1, 1);
    dialog.select(n + 3, 0);
    EXPECT_EQ(kq_tolvenar_pluginclose(), -1);
    EXPECT_EQ(kq_tolvenar_getnbplugin(), 0);
    EXPECT_EQ(ptr_ttolvenar.pluginlist, nullptr);
    EXPECT_EQ(count(capture.console, "uninstall C"), 1);
    EXPECT_EQ(count(capture.console, "uninstall B"), 1);
}

TEST_F(kq_tolvenarplugindialog, the_ide_start_sets_the_desktop_defaults_that_install_left_cleared)
{
    const kq_ttolvenar &t = ptr_ttolvenar;
    EXPECT_EQ(t.centremode, 0);
    EXPECT_EQ(t.selectedplugin, 0);
    ptr_ttolvenar.flags = 3;
    ptr_ttolvenar.scroller[6] = 9;
    ptr_ttolvenar.openflags[1] = 1;
    ASSERT_EQ(kq_tolvenar_maininstall(), 1);
    EXPECT_EQ(t.flags, 0);
    EXPECT_EQ(t.centremode, 1);
    EXPECT_EQ(t.leftmode, 1);
    EXPECT_EQ(t.rightmode, 1);
    EXPECT_EQ(t.selectedplugin, -1);
    EXPECT_STREQ(t.pluginpanetitle, "Plugin");
    EXPECT_EQ(std::vector<int>(t.scroller, t.scroller + 8), (std::vector<int>{0, 0, 0, 504, 0, 0, 0, 0}));
    std::vector<int> open(29, 0);
    for (int heading : {0, 2, 18, 25})
        open[static_cast<size_t>(heading)] = 1;
    EXPECT_EQ(std::vector<int>(t.openflags, t.openflags + 29), open);
    EXPECT_EQ(t.maintexteditor, nullptr);
    EXPECT_EQ(t.topwindow, nullptr);
    kq_tolvenar_mainuninstall();
}

TEST_F(kq_tolvenarplugin, the_object_class_hands_the_plugins_class_over_and_back_as_one_object)
{
    writeall(dir / "a.zov", plugin("A", "A"));
    kq_zov *object = kq_zov::compile("a.zov");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(kq_tolvenar::insertplugin(nullptr), 0);
    EXPECT_EQ(kq_tolvenar::getnbplugin(), 0);
    kq_tolvenar::insertplugin(object);
    ASSERT_EQ(kq_tolvenar::getnbplugin(), 1);
    EXPECT_EQ(kq_tolvenar_getindexedplugin(0), object->getbaseclass());
    EXPECT_EQ(kq_tolvenar::getindexedplugin(0), object);
    EXPECT_EQ(count(capture.console, "install A"), 1);
    EXPECT_EQ(kq_tolvenar::getversion(), 12548);
    EXPECT_STREQ(kq_tolvenar::getstringversion(), "3104");
    EXPECT_EQ(kq_tolvenar::getdisplayflag(), 0);
    kq_tolvenar::deleteplugin(0);
    EXPECT_EQ(kq_tolvenar::getnbplugin(), 0);
    EXPECT_EQ(count(capture.console, "uninstall A"), 1);
}
