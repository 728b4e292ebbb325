// The IDE run on a real window with a software OpenGL, the views' fixture
// level opened: "View" / "Move view" from the menu bar, a left-button drag
// and a typed Escape fly the editor camera, and the move's last frame is
// its golden; "File" / "Test base" of a level that quits returns to the
// desktop. CTest runs this binary through scripts/run-engine.sh, which
// gives it a virtual display of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_driver.h"
#include "kq_plugin.h"
#include "kq_screen.h"
#include "kq_sys.h"
// first: the dialog driver for real windows needs it
#include "kq_testglscript.h"
#include "kq_baseedviewlevel.h"
#include "kq_testdialog.h"
#include "kq_testglwindow.h"
#include "kq_testhooks.h"
#include "kq_testidehome.h"
#include "kq_testmenubar.h"
#include "kq_testneed.h"
#include "kq_testpresent.h"
#include "kq_testwinbox.h"
#include "kq_tolvenar.h"

namespace {

// The window read back after the present that this pump follows.
int readpump = -1;
int managed = 0;
kq_ttestframe shown;
int modeatread = -1;

int hook_pollevent(void *user, kq_tdriverevent *event)
{
    const int r = kq_testglscript_pollhook(user, event);
    if (r == 0 && kq_testglscript.frame == readpump && shown.pixels.empty()) {
        shown = kq_testglwindow_read(kq_screen_getsizex(), kq_screen_getsizey());
        modeatread = kq_baseed_geteditmode();
    }
    return r;
}

// The level's manage asks to quit in its tenth frame.
int quitintenth()
{
    auto *level = static_cast<kq_tbase *>(kq_plugin_callbackgetvoidparameter(0));
    if (kq_plugin_callbackgetintparameter(1) == 0 && ++managed == 10)
        kq_base_setflagquit(level, 0);
    return 0;
}

constexpr int kq_menu_file = 0, kq_menu_view = 3;
constexpr int kq_item_testbase = 17, kq_item_exit = 20, kq_item_moveview = 1;

using kq_baseednavigatewindow = kq_testidehome;

} // namespace

TEST_F(kq_baseednavigatewindow, move_view_flies_the_camera_and_test_base_returns_to_the_desktop)
{
    KQ_TEST_NEEDDISPLAY();
    kq_ttestcapture capture;
    {
        kq_testhooks hooks(capture);
        readpump = -1;
        shown = kq_ttestframe{};
        modeatread = -1;
        managed = 0;
        ASSERT_EQ(start(hook_pollevent, kq_testide_desktophook<kq_testwinbox_width, kq_testwinbox_height>), 1);
        kq_baseedviewdraw_level();
        kq_baseed_selectnone();
        ptr_tbaseed.cursorflag = 0;
        kq_tplugincallback *callback = kq_plugin_callbackinsert(
            "kq_base_managecb", reinterpret_cast<kq_tpluginfunction>(quitintenth), 1);

        kq_sys_forcetimer(kq_testglscript_frametime);
        kq_testglscript_idleincorner(kq_testglscript_later(400));
        kq_ttestdialogwindowdriver dialog;
        dialog.click(20, kq_ttestmenu::title(kq_menu_view));
        dialog.click(23, kq_ttestmenu::item(kq_menu_view, kq_item_moveview));
        // In the move: a left-button drag to the right, the pointer held
        // there until after the typed Escape.
        constexpr int rel = 40;
        const int drag = kq_testglscript_later(rel);
        // Still from the menu's click on: the idle pointer's jitter would
        // turn the camera by a frame's parity.
        for (int f = kq_testglscript_later(25); f < drag; f++)
            kq_testglscript.pointer[f] = {320, 240};
        kq_testglscript_button(drag, SDL_BUTTON_LEFT, true);
        for (int i = 1; i <= 14; i++)
            kq_testglscript.pointer[drag + i] = {320 + 8 * std::min(i, 4), 240};
        kq_testglscript_button(drag + 6, SDL_BUTTON_LEFT, false);
        kq_testglscript_key(drag + 10, SDL_SCANCODE_ESCAPE);
        readpump = drag + 11;
        dialog.click(rel + 40, kq_ttestmenu::title(kq_menu_file));
        dialog.click(rel + 43, kq_ttestmenu::item(kq_menu_file, kq_item_testbase));
        dialog.click(rel + 90, kq_ttestmenu::title(kq_menu_file));
        dialog.click(rel + 93, kq_ttestmenu::item(kq_menu_file, kq_item_exit));
        dialog.request(rel + 96, true);
        EXPECT_EQ(kq_tolvenar_main(), 0);

        EXPECT_EQ(modeatread, 1) << "read inside the move";
        EXPECT_LT(ptr_tbaseed.camerapos[2], 1300.0f) << "flew forward";
        EXPECT_LT(ptr_tbaseed.cameraang[1], 0) << "turned right";
        EXPECT_EQ(managed, 10) << "the test ran until the level quit";
        EXPECT_EQ(kq_baseed_geteditmode(), 0);
        ASSERT_EQ(shown.width, kq_testwinbox_width);
        const kq_ttestframe golden = kq_testwinbox_golden("baseeditor", "move-view");
        ASSERT_EQ(golden.pixels.size(), shown.pixels.size()) << kq_testpresent_writepng(shown, "moveview");
        // The view's area between the desktop's margins: the console
        // beside it shows the build's time.
        const kq_tbaseed &e = ptr_tbaseed;
        int differing = 0;
        for (int y = e.margintop; y < kq_screen_getsizey() - e.marginbottom; y++)
            for (int x = e.marginleft; x < kq_screen_getsizex() - e.marginright; x++) {
                const size_t at = static_cast<size_t>(y) * shown.width + x;
                differing += golden.pixels[at] != shown.pixels[at];
            }
        EXPECT_EQ(differing, 0) << "window " << kq_testpresent_writepng(shown, "moveview");
        kq_plugin_callbackdelete(callback);
        stop();
    }
    for (const std::string &line : capture.console)
        EXPECT_EQ(line.find("Memory block"), std::string::npos) << line;
}
