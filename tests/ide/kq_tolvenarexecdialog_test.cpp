// The "Executable compiler" window as the menu opens it, clicked through
// the dialog driver on the scripted host.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kq_fieldwindow.h"
#include "kq_filevirtual.h"
#include "kq_testdialog.h"
#include "kq_testexec.h"
#include "kq_testexectree.h"
#include "kq_testidewindow.h"
#include "kq_tolvenar_local.h"
#include "kq_tolvenarexec.h"
#include "kq_winboxmenu.h"

namespace fs = std::filesystem;

namespace {

// The IDE started, so that the bar holds the menu's rows.
class kq_tolvenarexecdialog : public kq_testidewindow {
protected:
    kq_tolvenarexecdialog() : kq_testidewindow(400) {}
    void SetUp() override
    {
        // The base starts the test window before the IDE is installed on it, and TearDown takes
        // them down in the opposite order. Without the installation the menu lookup in the tests
        // would have no row to find.
        kq_testidewindow::SetUp();
        ASSERT_EQ(kq_tolvenar_maininstall(), 1);
    }
    void TearDown() override
    {
        kq_tolvenar_mainuninstall();
        kq_testidewindow::TearDown();
    }
};

TEST_F(kq_tolvenarexecdialog, ticking_linux_x64_opens_its_two_fields_and_generate_dsk_writes_a_package_that_mounts)
{
    std::ofstream(dir / "start.zox", std::ios::binary) << "class bytes";
    // The clicks are scheduled before the window opens, because the call that opens it does not
    // return until it is closed. n carries the frame reached so far, and each step is placed a
    // little after the last, so their order here is the order in which the window sees them.
    int n = dialog.click(2, kq_testexec_check("Linux x64", 2, 28));
    // Ticking the target brings up its two field windows one after the other. Both have to be
    // closed before the clicks on the main window can arrive.
    n = dialog.click(n + 2, kq_testexec_fieldclose(kq_tolvenar_execfieldlinuxx64));
    n = dialog.click(n + 2, kq_testexec_fieldclose(kq_tolvenar_execfieldlinuxx64b));
    n = dialog.click(n + 2, kq_testexec_input("Init file", 2, 48));
    n = dialog.clicker.type(n, 0, "start.zox");
    n = dialog.click(n + 2, kq_testexec_input("Filevirtual file", 2, 78));
    n = dialog.clicker.type(n, 0, "game.dsk");
    n = dialog.click(n + 2, kq_testdialog_button(kq_testexec_window, "Generate dsk ", 241, 135));
    // The result is not stored, so n still belongs to the "Generate dsk" click. The later check of
    // framesbegun against n + 2 therefore shows that the window lived up to the closing click.
    dialog.click(n + 2, kq_testdialog_close(kq_testexec_window));
    ptr_ttolvenar.flags = 0;
    EXPECT_EQ(kq_tolvenar_menucommand(kq_winbox_getmenu(ptr_ttolvenar.menubar, "Tools", "Exe compiler")), 0);
    EXPECT_GE(host->framesbegun, n + 2) << "the window ran until its close box";
    ASSERT_TRUE(fs::exists(dir / "game.dsk"));
    kq_tfilevirtual *v = kq_filevirtual_insert("game.dsk", 0, "", 0);
    ASSERT_NE(v, nullptr);
    // The one entry is the init file, stored as "init.zox" whatever its name on disk, here
    // "start.zox". The default lines of the file list contribute no entry.
    ASSERT_EQ(kq_filevirtual_getnbfile(v), 1);
    EXPECT_STREQ(kq_filevirtual_getfilename(v, 0), "init.zox");
    kq_filevirtual_delete(v);
}

TEST_F(kq_tolvenarexecdialog, in_expert_mode_android_opens_its_three_fields_in_the_field_editor)
{
    const kq_ttestdialogpoint editorclose = kq_testdialog_close({"Field editor", 307, 236});
    // Expert mode must be on before the target is ticked, because the tick is what opens the
    // fields and they are to come up in the field editor.
    int n = dialog.click(2, kq_testexec_check("Expert mode", 248, 36));
    n = dialog.click(n + 2, kq_testexec_check("Android", 176, 28));
    // Each of the three editors needs two steps: its close box, then a yes to the question whether
    // to quit. A missing answer would hold up the steps after it.
    for (int i = 0; i < 3; i++) {
        n = dialog.click(n + 2, editorclose);
        n = dialog.request(n + 2, true);
    }
    dialog.click(n + 2, kq_testdialog_close(kq_testexec_window));
    EXPECT_EQ(kq_tolvenar_executablecompiler(), 0);
    int asked = 0;
    for (const std::string &l : capture.console)
        asked += l == "Do you want to quit field editor?" ? 1 : 0;
    // Counting the question in the console proves that three editors were opened and closed, which
    // the return value alone would not show.
    EXPECT_EQ(asked, 3);
    EXPECT_GE(host->framesbegun, n + 2) << "the window ran until its close box";
}

TEST_F(kq_tolvenarexecdialog, ticking_ios_and_pressing_generate_writes_its_enciphered_package_and_icons)
{
    // The template package beside a start-up directory of the test's own.
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "data/executablecompiler");
    fs::copy_file(KQ_TEST_EXECTEMPLATES, dir / "data/executablecompiler/executablecompiler.dsc");
    kq_str_copy(ptr_ttolvenar.startupdirectory, (dir / "bin/").c_str());
    fs::create_directories(dir / "resources/bitmaps");
    kq_testexectree::write_icon(dir / "resources/bitmaps/icon.tga", 16, 16);
    int n = dialog.click(2, kq_testexec_input("Executable name", 1, 4));
    // The name typed here is the prefix of the icons and of the property list checked at the end,
    // such as "game_icon57.png".
    n = dialog.clicker.type(n, 0, "game");
    n = dialog.click(n + 2, kq_testexec_check("iOS", 176, 36));
    n = dialog.click(n + 2, kq_testexec_fieldclose(kq_tolvenar_execfieldios));
    n = dialog.click(n + 2, kq_testexec_fieldclose(kq_tolvenar_execfieldiosb));
    n = dialog.click(n + 2, kq_testexec_input("Filevirtual file", 2, 78));
    n = dialog.clicker.type(n, 0, "game.dsk");
    // The package has to be made first, since the "Generate" step that follows enciphers a copy of
    // it for the iOS project.
    n = dialog.click(n + 2, kq_testdialog_button(kq_testexec_window, "Generate dsk ", 241, 135));
    n = dialog.click(n + 2, kq_testdialog_button(kq_testexec_window, "  Generate   ", 241, 208));
    dialog.click(n + 2, kq_testdialog_close(kq_testexec_window));
    EXPECT_EQ(kq_tolvenar_menucommand(kq_winbox_getmenu(ptr_ttolvenar.menubar, "Tools", "Exe compiler")), 0);
    EXPECT_GE(host->framesbegun, n + 2) << "the window ran until its close box";
    const fs::path ios = dir / kq_tolvenar_execiosdir;
    // Mounting with the iOS password shows that the copy was enciphered with that password and is
    // still a readable package.
    kq_tfilevirtual *v = kq_filevirtual_insert((ios / "tolvenarkq.dsc").c_str(), 0, kq_tolvenar_iospackagepassword, 1);
    EXPECT_NE(v, nullptr);
    kq_filevirtual_delete(v);
    for (const char *icon : {"game_icon57.png", "game_icon72.png", "game_icon144.png"})
        EXPECT_TRUE(fs::exists(ios / icon)) << icon;
    EXPECT_TRUE(fs::exists(ios / "game-Info.plist"));
}

} // namespace
