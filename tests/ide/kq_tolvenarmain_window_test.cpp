// The whole IDE run on a real window with a software OpenGL: the program's
// own start, the first desktop frame as the window shows it, then File,
// Exit and Ok clicked through the window's event queue. CTest runs this
// binary through scripts/run-engine.sh, which gives it a virtual display of
// its own.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "kq_testeditorlend.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testidehome.h"
#include "kq_testmenubar.h"
#include "kq_testneed.h"
#include "kq_testpresent.h"
#include "kq_testwinbox.h"
#include "kq_tolvenar.h"
#include "kq_tolvenar_local.h"

namespace fs = std::filesystem;

namespace {

// The golden's screen.
constexpr int screenw = 1024, screenh = 768;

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

using kq_tolvenarmainwindow = kq_testidehome;

} // namespace

TEST_F(kq_tolvenarmainwindow, the_ide_shows_its_desktop_and_ends_on_exit_saving_the_options)
{
    KQ_TEST_NEEDDISPLAY();
    const fs::path slot = dir / "home" / (std::string(kq_tolvenar_optionslot) + ".sav");
    kq_ttestcapture capture;
    {
        kq_testhooks hooks(capture);
        readpump = -1;
        shown = kq_ttestframe{};
        // the desktop as its golden holds it, without the editor's view
        kq_tolvenar_seteditorlend(&kq_testeditorlend_withoutview);
        ASSERT_EQ(start(hook_pollevent, kq_testide_desktophook<screenw, screenh>), 1);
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
        std::vector<uint16_t> want = underpointer(golden, shownx, showny);
        // The bottom window shows the console, whose banner carries the
        // build's date and time: the golden's console is the test's own.
        ASSERT_EQ(want.size(), shown.pixels.size());
        for (int y = screenh - 72; y < screenh; y++)
            for (int x = 172; x < screenw - 180; x++)
                want[size_t(y) * screenw + x] = shown.pixels[size_t(y) * screenw + x];
        EXPECT_TRUE(shown.pixels == want)
            << "window " << kq_testpresent_writepng(shown, "mainwindow") << ", golden under the pointer "
            << kq_testpresent_writepng(kq_testglscript_frame(want), "mainwant");
        EXPECT_TRUE(fs::exists(slot));
        kq_field_setnamedkeyvalue(kq_sys_getfield(), "render_mode", "wireframe");
        kq_tolvenar_loadoption();
        EXPECT_STREQ(kq_field_getnamedkeyvalue(kq_sys_getfield(), "render_mode"), "mixed");

        stop();
        kq_tolvenar_seteditorlend(nullptr);
    }
    for (const std::string &line : capture.console)
        EXPECT_EQ(line.find("Memory block"), std::string::npos) << line;
}
