// The whole IDE run on a real window with a software OpenGL: the program's
// own start, the first desktop frame as the window shows it, then File,
// Exit and Ok clicked through the window's event queue. CTest runs this
// binary through scripts/run-engine.sh, which gives it a virtual display of
// its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_field.h"
#include "kq_mouse.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_sys.h"
// first: the dialog driver for real windows needs it
#include "kq_testglscript.h"
#include "kq_testdialog.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testmenubar.h"
#include "kq_testneed.h"
#include "kq_testpresent.h"
#include "kq_testwinbox.h"
#include "kq_tolvenar.h"
#include "kq_tolvenar_local.h"

namespace fs = std::filesystem;

namespace {

// The window start takes the desktop less the host's bars (32 x 64): this
// desktop gives the golden's 1024 x 768, whatever the display's size.
constexpr int screenw = 1024, screenh = 768;

int hook_desktop(void *, int *w, int *h)
{
    *w = screenw + 32;
    *h = screenh + 64;
    return 0;
}

// The window read back after the present that the given pump follows (the
// software OpenGL keeps the back buffer through the swap), and where the
// pointer was drawn on it: the pump reads the pointer after its events.
int readpump = -1;
kq_ttestframe shown;
int shownx = -1, showny = -1;

int hook_pollevent(void *user, kq_tdriverevent *event)
{
    const int r = kq_testglscript_pollhook(user, event);
    if (r == 0 && kq_testglscript.frame == readpump && shown.pixels.empty()) {
        shown = kq_testglwindow_read(kq_screen_getsizex(), kq_screen_getsizey());
        shownx = kq_mouse_getposx(0);
        showny = kq_mouse_getposy(0);
    }
    return r;
}

// Every frame of the IDE loop is presented by kq_mouse_displaydynamic,
// which draws the pointer over the desktop: the golden desktop given the
// same pointer, as the frame buffer holds it when the present pumps.
std::vector<uint16_t> underpointer(const kq_ttestframe &desktop, int x, int y)
{
    std::copy(desktop.pixels.begin(), desktop.pixels.end(), kq_screen_getbuffer());
    kq_mouse_setposx(0, x);
    kq_mouse_setposy(0, y);
    std::vector<uint16_t> frame;
    kq_testglscript.snapshots[kq_testglscript_later(0)] = &frame;
    kq_testglscript.framecap = kq_testglscript_later(10);
    kq_mouse_displaydynamic();
    return frame;
}

// The program as if it lay in a directory of its own, the options' slot in
// a home of its own.
class kq_tolvenarmainwindow : public kq_dirtest {
protected:
    void SetUp() override
    {
        kq_dirtest::SetUp();
        if (const char *h = std::getenv("HOME"))
            home = h;
        fs::create_directories(dir / "home");
        setenv("HOME", (dir / "home").c_str(), 1);
    }
    void TearDown() override
    {
        setenv("HOME", home.c_str(), 1);
        kq_dirtest::TearDown();
    }
    std::string home;
};

} // namespace

TEST_F(kq_tolvenarmainwindow, the_ide_shows_its_desktop_and_ends_on_exit_saving_the_options)
{
    KQ_TEST_NEEDDISPLAY();
    const fs::path slot = dir / "home" / (std::string(kq_tolvenar_optionslot) + ".sav");
    kq_ttestcapture capture;
    {
        kq_testhooks hooks(capture);
        kq_tdriverhooks h = *kq_driver_gethooks();
        h.pollevent = hook_pollevent;
        h.getpointer = kq_testglscript_pointerhook;
        h.getdesktopsize = hook_desktop;
        kq_driver_sethooks(&h);
        kq_testglscript = kq_ttestglscript{};
        // The splash's frames follow the clock.
        kq_testglscript.framecap = 1 << 20;
        readpump = -1;
        shown = kq_ttestframe{};
        kq_driver_setexternplugin(kq_driver_start(nullptr, 4 * 1024 * 1024, nullptr));
        kq_str_copy(ptr_tdriver.executablepath, (dir / "tolvenar").c_str());
        ASSERT_EQ(kq_tolvenar_install(0), 1);
        ASSERT_NE(ptr_tdriver.window, nullptr);
        ASSERT_EQ(kq_screen_getsizex(), screenw);
        ASSERT_EQ(kq_screen_getsizey(), screenh);
        EXPECT_EQ(fs::current_path(), dir);
        EXPECT_FALSE(fs::exists(slot));

        // The install cleared the forced frame time.
        kq_sys_forcetimer(kq_testglscript_frametime);
        kq_testglscript.framecap = kq_testglscript_later(100);
        readpump = kq_testglscript_later(0);
        // "Test base" changes an option without saving it; "Exit" then "Ok".
        ASSERT_EQ(kq_tolvenar_lendmenu("File", "Test base",
                                       [] {
                                           kq_field_setnamedkeyvalue(kq_sys_getfield(), "render_mode", "mixed");
                                           return 0;
                                       }),
                  0);
        kq_ttestdialogwindowdriver dialog;
        dialog.click(1, kq_ttestmenu::title(0));
        dialog.click(4, kq_ttestmenu::item(0, 17));
        dialog.click(6, kq_ttestmenu::title(0));
        dialog.click(9, kq_ttestmenu::item(0, 20));
        dialog.request(12, true);
        const int first = kq_testglscript_later(0);
        EXPECT_EQ(kq_tolvenar_main(), 0);
        EXPECT_LT(kq_testglscript.frame - first, 20);
        kq_tolvenar_lendmenu("File", "Test base", nullptr);
        EXPECT_EQ(ptr_ttolvenar.menubar, nullptr);
        EXPECT_EQ(std::count(capture.console.begin(), capture.console.end(), "Do you want to quit Tolvenar?"), 1);

        // The first frame: the null present's desktop under the pointer.
        ASSERT_EQ(shown.width, screenw);
        const kq_ttestframe golden = kq_testwinbox_golden("ide", "desktop-1024");
        ASSERT_EQ(golden.pixels.size(), shown.pixels.size());
        const std::vector<uint16_t> want = underpointer(golden, shownx, showny);
        EXPECT_TRUE(shown.pixels == want)
            << "window " << kq_testpresent_writepng(shown, "mainwindow") << ", golden under the pointer "
            << kq_testpresent_writepng(kq_testglscript_frame(want), "mainwant");
        EXPECT_TRUE(fs::exists(slot));
        kq_field_setnamedkeyvalue(kq_sys_getfield(), "render_mode", "wireframe");
        kq_tolvenar_loadoption();
        EXPECT_STREQ(kq_field_getnamedkeyvalue(kq_sys_getfield(), "render_mode"), "mixed");

        kq_sys_forcetimer(0);
        kq_tolvenar_uninstall();
        kq_driver_stop(kq_driver_getexternplugin());
        ptr_tscreenbase = kq_tscreenbase{};
    }
    for (const std::string &line : capture.console)
        EXPECT_EQ(line.find("Memory block"), std::string::npos) << line;
}
