// The IDE run on a real window with a software OpenGL, the views' fixture
// level opened: "View" / "Move view" from the menu bar, a left-button drag
// and a typed Escape fly the editor camera, and the move's last frame is
// its golden; "File" / "Test base" of a level that quits returns to the
// desktop. CTest runs this binary through scripts/run-engine.sh, which
// gives it a virtual display of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_driver.h"
#include "kq_mouse.h"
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

// The move's frames as the window gave them: the mouse each frame's
// steering read and the level camera it left.
struct kq_tmoveframe {
    kq_tmouse mouse;
    float pos[3];
    int32_t ang[3];
};
std::vector<kq_tmoveframe> moveframes;
float movestartpos[3];
int32_t movestartang[3];
float movespeed = 0;

// The editor camera once the move has ended, before the test run.
bool moved = false;
float movedpos[3];
int32_t movedang[3];

void recordmoveframe()
{
    if (!kq_testglscript.drained || kq_baseed_getptrbase() == nullptr)
        return;
    if (kq_baseed_geteditmode() != 1) {
        if (!moveframes.empty() && !moved) {
            moved = true;
            std::copy(ptr_tbaseed.camerapos, ptr_tbaseed.camerapos + 3, movedpos);
            std::copy(ptr_tbaseed.cameraang, ptr_tbaseed.cameraang + 3, movedang);
        }
        return;
    }
    if (moveframes.empty()) {
        // The editor camera stays the move's start until the move ends.
        std::copy(ptr_tbaseed.camerapos, ptr_tbaseed.camerapos + 3, movestartpos);
        std::copy(ptr_tbaseed.cameraang, ptr_tbaseed.cameraang + 3, movestartang);
        movespeed = ptr_tbaseed.speed;
    }
    kq_tmoveframe f{ptr_tmouse[0], {}, {}};
    kq_tbase *level = kq_baseed_getptrbase();
    kq_base_getcamerapos(level, &f.pos[0], &f.pos[1], &f.pos[2]);
    kq_base_getcameraang(level, &f.ang[0], &f.ang[1], &f.ang[2]);
    moveframes.push_back(f);
}

// The same mouse, frame after frame, through the steering alone at the
// window's frame time and the move's speed: each frame's camera and the
// camera handed back to the editor are exactly the window's. The drag
// holds the left button over six frames.
void expect_headless_steering()
{
    int held = 0;
    for (const kq_tmoveframe &f : moveframes)
        held += f.mouse.leftbutton != 0;
    EXPECT_EQ(held, 6);
    const kq_tmouse kept = ptr_tmouse[0];
    const float speed = ptr_tbaseed.speed;
    ptr_tbaseed.speed = movespeed;
    kq_sys_forcetimer(kq_testglscript_frametime);
    float pos[3];
    int32_t ang[3];
    std::copy(movestartpos, movestartpos + 3, pos);
    std::copy(movestartang, movestartang + 3, ang);
    kq_tbaseedviewer v;
    const kq_tbaseedground flight; // flight meets nothing
    for (size_t i = 0; i < moveframes.size(); i++) {
        const kq_tmoveframe &f = moveframes[i];
        ptr_tmouse[0] = f.mouse;
        kq_baseed_steer(&v, flight, pos, ang, 0, true);
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(pos[k], f.pos[k]) << "frame " << i << ", axis " << k;
            EXPECT_EQ(ang[k], f.ang[k]) << "frame " << i << ", axis " << k;
        }
    }
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(movedpos[k], pos[k]) << k;
        EXPECT_EQ(movedang[k], ang[k]) << k;
    }
    ptr_tmouse[0] = kept;
    ptr_tbaseed.speed = speed;
}

int hook_pollevent(void *user, kq_tdriverevent *event)
{
    recordmoveframe();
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
        moveframes.clear();
        moved = false;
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
        ASSERT_TRUE(moved) << "the move ended before the test run";
        expect_headless_steering();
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
