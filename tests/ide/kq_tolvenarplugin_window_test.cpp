// The text editor's "Plugin" menu on a real window with a software OpenGL:
// CTest runs this binary through scripts/run-engine.sh, which starts a
// virtual display when none is set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kq_plugin.h"
#include "kq_testglscript.h"
#include "kq_testdialog.h"
#include "kq_testfixtures.h"
#include "kq_testtexteditor.h"
#include "kq_testwinbox.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxwindow.h"
#include "kq_zov.h"
#include "kq_zovcompile.h"

namespace fs = std::filesystem;

namespace {

kq_ttestglscript &script = kq_testglscript;

// A plugin whose labels print "<label> <name>".
std::string plugin(const std::string &name)
{
    std::string s = "class " + name + "\nimport all\n";
    for (const char *label : {"install", "uninstall", "main"})
        s += std::string("label ") + label + "\nkq_driver_printconsol(string::\"" + label + " " + name + "\")\nret\n";
    return s + "label getname\nmov $a0,string::\"" + name + " plugin\"\nret\n";
}

int count(const std::vector<std::string> &lines, const std::string &line)
{
    int n = 0;
    for (const std::string &l : lines)
        n += l == line ? 1 : 0;
    return n;
}

class kq_tolvenarpluginwindow : public kq_testglscriptidlewindow {
protected:
    void SetUp() override
    {
        kq_testglscriptidlewindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        here = fs::current_path();
        dir = fs::path(std::getenv("TMPDIR")) / "pluginwindow";
        fs::create_directories(dir);
        fs::current_path(dir);
        kq_zov_install();
        // The plugins import every module, as in the program.
        int nb = 0;
        const kq_tpluginfunction *imports = kq_tolvenar_getimportcallbacks(&nb);
        for (int i = 0; i < nb; i++)
            kq_plugin_callbackinsert(kq_zov_importcbname, imports[i], 1);
    }
    void TearDown() override
    {
        if (!here.empty()) {
            kq_tolvenar_deleteallplugin();
            kq_zov_uninstall();
            fs::current_path(here);
            fs::remove_all(dir);
        }
        kq_testglscriptidlewindow::TearDown();
    }
    fs::path here, dir;
    // The editor's window as the modal editor will place it.
    kq_twbwindow editorwindow()
    {
        kq_twbtexteditor *probe = nullptr;
        kq_winbox_texteditorcreate("Probe", &probe, -1, -1, -1, -1, 0, 0);
        const kq_twbwindow w = *probe->view.window;
        kq_winbox_texteditorrelease(probe);
        kq_winbox_texteditorfree(probe);
        return w;
    }
    // Clicks that choose the Plugin menu's item; the frame after them.
    static int choose(const kq_twbwindow &w, int n, int item)
    {
        constexpr int pluginmenu = 6;
        kq_ttestpoint title{}, row{};
        kq_testtexteditor_menu(&w, pluginmenu, item, &title, &row);
        kq_testglscript_click(n, title.x, title.y);
        kq_testglscript_click(n + 4, row.x, row.y);
        return n + 8;
    }
    // The editor's close box and the request's Ok from frame n; then the
    // modal editor run on a one-line document.
    void runeditor(const kq_twbwindow &w, int n)
    {
        n = dialog.click(n, {w.posx + w.clientsizex + 2 * w.bordersize - 3, w.posy + 3});
        dialog.request(n + 6, true);
        kq_twbtexteditor *doc = kq_winbox_texteditornew();
        kq_winbox_texteditorinsertline(doc, "plugin menu", -1, -1, -1);
        EXPECT_EQ(kq_winbox_texteditor("Script", &doc, -1, -1, -1, -1, 0, 0), 0);
        kq_winbox_texteditorfree(doc);
    }
    kq_ttestdialogwindowdriver dialog;
};

} // namespace

TEST_F(kq_tolvenarpluginwindow, the_text_editors_launch_runs_main_and_close_removes_the_plugin)
{
    for (const char *name : {"Zeta", "Alpha"}) {
        writeall(dir / (std::string(name) + ".zov"), plugin(name));
        kq_tolvenar_insertplugin(kq_zov_compile((std::string(name) + ".zov").c_str()));
    }
    ASSERT_EQ(kq_tolvenar_getnbplugin(), 2);
    kq_screen_clear();
    const kq_twbwindow w = editorwindow();
    constexpr int closeitem = 1, launchitem = 2;
    // Launch: the unsorted list, its second row is "Alpha".
    int n = dialog.listselect(choose(w, 20, launchitem) + 6, 1);
    // Close: the sorted selector, "Alpha plugin" first; then the one left.
    std::vector<uint16_t> selector;
    n = choose(w, n + 10, closeitem) + 10;
    script.snapshots[n] = &selector;
    n = dialog.select(n + 2, 0);
    n = dialog.selectcancel(n + 10);
    runeditor(w, n + 10);
    EXPECT_EQ(count(capture.console, "main Alpha"), 1);
    EXPECT_EQ(count(capture.console, "main Zeta"), 0);
    EXPECT_EQ(count(capture.console, "uninstall Alpha"), 1);
    EXPECT_EQ(count(capture.console, "uninstall Zeta"), 0);
    ASSERT_EQ(kq_tolvenar_getnbplugin(), 1);
    EXPECT_EQ(kq_tolvenar_getnamedplugin("Zeta plugin"), kq_tolvenar_getindexedplugin(0));
    ASSERT_EQ(selector.size(), static_cast<size_t>(kq_testwinbox_width * kq_testwinbox_height));
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_frame(selector), "ide", "closeplugin"));
}

TEST_F(kq_tolvenarpluginwindow, the_text_editors_load_inserts_the_chosen_script_as_a_plugin)
{
    for (const char *name : {"Alpha", "Beta", "Zeta"})
        writeall(dir / (std::string(name) + ".zov"), plugin(name));
    kq_screen_clear();
    const kq_twbwindow w = editorwindow();
    constexpr int loaditem = 0;
    // The files sorted: "Beta.zov" is row 1.
    const int n = dialog.file(choose(w, 20, loaditem) + 6, 1);
    runeditor(w, n + 10);
    EXPECT_EQ(count(capture.console, "install Beta"), 1);
    ASSERT_EQ(kq_tolvenar_getnbplugin(), 1);
    EXPECT_EQ(kq_tolvenar_getnamedplugin("Beta plugin"), kq_tolvenar_getindexedplugin(0));
}
