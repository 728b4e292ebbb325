// The first desktop frame on a real window with a software OpenGL: CTest
// runs this binary through scripts/run-engine.sh, which starts a virtual
// display when none is set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_field.h"
#include "kq_plugin.h"
#include "kq_sys.h"
#include "kq_testeditorlend.h"
#include "kq_testglscript.h"
#include "kq_testdialog.h"
#include "kq_testfiletree.h"
#include "kq_testfixtures.h"
#include "kq_testwinbox.h"
#include "kq_tolvenar.h"
#include "kq_tolvenar_local.h"
#include "kq_winboxwindow.h"
#include "kq_zov.h"
#include "kq_zovcompile.h"

namespace fs = std::filesystem;

namespace {

class kq_tolvenardesktopwindow : public kq_testglscriptwindow {
protected:
    // The desktop as the IDE's start leaves it, the editor lent without
    // its view (the goldens hold the desktop alone).
    void opendesktop()
    {
        kq_tolvenar_seteditorlend(&kq_testeditorlend_withoutview);
        kq_tolvenar_updateoption();
        kq_baseed_install();
        kq_tolvenar_setdesktopdefaults();
        kq_tolvenar_buildmenubar();
    }
    // Scripts that import every module, as in the program.
    static void installzov()
    {
        kq_zov_install();
        int nb = 0;
        const kq_tpluginfunction *imports = kq_tolvenar_getimportcallbacks(&nb);
        for (int i = 0; i < nb; i++)
            kq_plugin_callbackinsert(kq_zov_importcbname, imports[i], 1);
    }
    // A left press at (x, y) in the next frame, released in the one after.
    static int pressat(int x, int y)
    {
        const int f = kq_testglscript_later(0);
        kq_testglscript.pointer[f] = kq_testglscript.pointer[f + 1] = {x, y};
        kq_testglscript_button(f, SDL_BUTTON_LEFT, true);
        kq_testglscript_button(f + 1, SDL_BUTTON_LEFT, false);
        return f;
    }
    // Everything taken down again, and no block left.
    void closedesktop()
    {
        kq_tolvenar_mainuninstall();
        kq_tolvenar_seteditorlend(nullptr);
        kq_baseed_uninstall();
        kq_field_free(kq_sys_getfield());
        kq_sys_setfield(nullptr);
        for (const std::string &line : capture.console)
            EXPECT_EQ(line.find("Memory block"), std::string::npos) << line;
    }
};

} // namespace

TEST_F(kq_tolvenardesktopwindow, the_first_desktop_frame_shows_as_on_the_null_present)
{
    opendesktop();
    kq_screen_clear();
    kq_testwinbox_goldenconsole();
    kq_tolvenar_display();
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_shown(), "ide", "desktop-640"));
    closedesktop();
}

TEST_F(kq_tolvenardesktopwindow, the_base_tree_open_on_models_and_actors_shows_as_on_the_null_present)
{
    opendesktop();
    kq_testeditorlend_treelevel();
    kq_screen_clear();
    kq_testwinbox_goldenconsole();
    kq_tolvenar_display();
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_shown(), "ide", "desktop-tree-640"));
    closedesktop();
}

TEST_F(kq_tolvenardesktopwindow, an_actor_deleted_from_its_tree_line_leaves_the_tree)
{
    opendesktop();
    kq_testeditorlend_treelevel();
    kq_tolvenar_display();
    kq_screen_flush();
    // Line 12 is "    bob(Tree)": a right press there, "Delete" (the third
    // entry) in its pop-up, then Ok.
    kq_twbwindow *w = ptr_ttolvenar.leftwindow;
    const int x = kq_winbox_windowgetrealposxressource(w, "Tree") + 20;
    const int y = kq_winbox_windowgetrealposyressource(w, "Tree") + 2 + 12 * 12 + 6;
    const int h = kq_winbox_getfontsizey(2);
    const int f = kq_testglscript_later(0);
    kq_testglscript.pointer[f] = kq_testglscript.pointer[f + 1] = {x, y};
    kq_testglscript_button(f, SDL_BUTTON_RIGHT, true);
    kq_testglscript_button(f + 1, SDL_BUTTON_RIGHT, false);
    kq_testglscript_clickafter(f + 4, x + 40, y + 10 + 2 * h + h / 2);
    kq_ttestdialoggl{}.click(8, kq_testdialog_button(kq_testdialog_requestbox, "Ok", 2, 60));
    kq_screen_flush();
    kq_tolvenar_managedesktop();
    ASSERT_NE(kq_baseed_getptrbase(), nullptr);
    EXPECT_EQ(kq_base_getnbactor(kq_baseed_getptrbase()), 1);
    EXPECT_EQ(ptr_ttolvenar.flags & kq_tolvenar_flagredraw, kq_tolvenar_flagredraw);
    static std::vector<std::string> lines;
    lines.clear();
    kq_baseed_setbasetreeprint([](const char *text, int, int, int) { lines.push_back(text); });
    kq_tolvenar_display();
    kq_baseed_setbasetreeprint(nullptr);
    ASSERT_GT(lines.size(), 13u);
    EXPECT_EQ(lines[12], "    ann(Tree)");
    EXPECT_EQ(lines[13], "  + Light");
    closedesktop();
}

// A press on the bottom window's white box reads a line there; the line is
// echoed after "> " before the command's own output. A box 640 pixels wide
// reads at most 75 characters; one 47 pixels wide ignores the press.
TEST_F(kq_tolvenardesktopwindow, a_command_typed_in_the_bottom_window_is_echoed_before_its_output)
{
    opendesktop();
    kq_tolvenar_display();
    kq_screen_flush();
    kq_twbwindow *bottom = ptr_ttolvenar.bottomwindow;
    ASSERT_NE(bottom, nullptr);
    kq_twbressource *white = kq_winbox_windowgetressource(bottom, "Whitebox");
    ASSERT_NE(white, nullptr);
    const std::string typed = "help" + std::string(90, ' ') + "tail";
    for (const int width : {47, 640}) {
        white->sizex = width;
        const int x = kq_winbox_windowgetrealposxressource(bottom, "Whitebox") + 20;
        const int y = kq_winbox_windowgetrealposyressource(bottom, "Whitebox") + 20;
        const int f = pressat(x, y);
        if (width > 47) {
            kq_testglscript_text(f + 4, typed);
            kq_testglscript_key(f + 4 + int(typed.size()) + 1, SDL_SCANCODE_RETURN);
        }
        capture.console.clear();
        ptr_ttolvenar.flags = 0;
        kq_screen_flush();
        kq_tolvenar_managedesktop();
        if (width == 47) {
            EXPECT_TRUE(capture.console.empty());
            EXPECT_EQ(ptr_ttolvenar.flags & kq_tolvenar_flagredraw, 0);
            kq_screen_flush(); // the release
            continue;
        }
        ASSERT_GT(capture.console.size(), 1u);
        EXPECT_EQ(capture.console[0], "> " + typed.substr(0, 75));
        EXPECT_EQ(ptr_ttolvenar.flags & kq_tolvenar_flagredraw, kq_tolvenar_flagredraw);
    }
    closedesktop();
}

// The right pane's plugin mode: the drop list "Plugin" offers "Plugin" and
// each plugin's name; a plugin chosen titles the pane with its name cut at
// 16, "Plugin" chooses none; a removed plugin is no longer run.
TEST_F(kq_tolvenardesktopwindow, the_plugin_pane_titles_a_chosen_plugin_at_16_and_plugin_chooses_none)
{
    opendesktop();
    installzov();
    const fs::path source = fs::path(std::getenv("TMPDIR")) / "desktoppanel.zov";
    std::string s = "class desktoppanel\nimport all\n";
    for (const char *l : {"install", "uninstall", "main", "displaywindow", "managewindow"})
        s += "label " + std::string(l) + "\nkq_driver_printconsol(string::\"" + l + "\")\nret\n";
    writeall(source, s + "label getname\nmov $a0,string::\"A_plugin_name_of_20c\"\nret\n");
    kq_tzov *plugin = kq_zov_compile(source.c_str());
    ASSERT_NE(plugin, nullptr);
    kq_tolvenar_insertplugin(plugin);
    ptr_ttolvenar.rightmode = 2;
    kq_tolvenar_display();
    kq_screen_flush();
    const struct {
        int row; // of the pop-up: "Plugin", then the plugin
        int selected;
        const char *title;
        int flags;
    } cases[] = {
        {1, 0, "A_plugin_name_of", kq_tolvenar_flagredraw | kq_tolvenar_flagrebuild},
        {0, -1, "Plugin", kq_tolvenar_flagrebuild},
    };
    const int h = kq_winbox_getfontsizey(2);
    for (const auto &c : cases) {
        kq_twbwindow *w = ptr_ttolvenar.rightwindow;
        ASSERT_NE(w, nullptr);
        const int x = kq_winbox_windowgetrealposxressource(w, "Plugin") + 8;
        const int y = kq_winbox_windowgetrealposyressource(w, "Plugin") + 4;
        const int dy = kq_winbox_windowgetrealposyressource(w, "Plugin") + kq_winbox_windowgetsizeyressource(w, "Plugin");
        const int f = pressat(x, y);
        kq_testglscript_clickafter(f + 5, kq_winbox_windowgetrealposxressource(w, "Plugin") + 40,
                                   dy + 10 + c.row * h + h / 2);
        ptr_ttolvenar.flags = 0;
        kq_screen_flush();
        kq_tolvenar_managedesktop();
        EXPECT_EQ(ptr_ttolvenar.selectedplugin, c.selected) << c.row;
        EXPECT_STREQ(ptr_ttolvenar.pluginpanetitle, c.title) << c.row;
        EXPECT_EQ(ptr_ttolvenar.flags, c.flags) << c.row;
        kq_tolvenar_display();
        kq_screen_flush();
    }
    // Chosen, it draws and serves the pane; removed, nothing runs.
    ptr_ttolvenar.selectedplugin = 0;
    capture.console.clear();
    kq_tolvenar_displayplugin();
    kq_tolvenar_manageplugin();
    EXPECT_EQ(capture.console, (std::vector<std::string>{"displaywindow", "managewindow"}));
    kq_tolvenar_deleteplugin(0);
    capture.console.clear();
    kq_tolvenar_displayplugin();
    kq_tolvenar_manageplugin();
    EXPECT_TRUE(capture.console.empty());
    kq_zov_uninstall();
    fs::remove(source);
    closedesktop();
}

// The file browser: a script left-clicked there runs in its tool.
TEST_F(kq_tolvenardesktopwindow, a_file_left_clicked_in_the_browser_opens_in_its_tool)
{
    opendesktop();
    installzov();
    {
        kq_ttestfiletree tree("scripts");
        writeall(tree.root / "scripts" / "hello.zov",
                 "class hello\nimport all\nlabel main\nkq_driver_printconsol(string::\"hello ran\")\nret\n");
        ptr_ttolvenar.leftmode = 2;
        kq_tolvenar_display();
        kq_screen_flush();
        ASSERT_EQ(ptr_ttolvenar.scroller[7], 2 + 0 + 1 + 1);
        // Line 2, the file, below "- [Root]" and "- [Parent]".
        kq_twbwindow *w = ptr_ttolvenar.leftwindow;
        pressat(kq_winbox_windowgetrealposxressource(w, "Tree") + 20,
                kq_winbox_windowgetrealposyressource(w, "Tree") + 2 + 2 * 12 + 6);
        capture.console.clear();
        ptr_ttolvenar.flags = 0;
        kq_screen_flush();
        kq_tolvenar_managedesktop();
        EXPECT_EQ(std::count(capture.console.begin(), capture.console.end(), "hello ran"), 1);
        EXPECT_EQ(ptr_ttolvenar.flags & kq_tolvenar_flagredraw, kq_tolvenar_flagredraw);
    }
    kq_zov_uninstall();
    closedesktop();
}
