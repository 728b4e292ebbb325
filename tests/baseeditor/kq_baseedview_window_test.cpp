// The IDE run on a real window with a software OpenGL, the editor's level
// of the view's goldens opened: the desktop's first redraw shows the four
// views as the null present's golden frame has them. CTest runs this binary
// through scripts/run-engine.sh, which gives it a virtual display of its
// own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_driver.h"
#include "kq_eventbox.h"
#include "kq_math.h"
#include "kq_view3d.h"
#include "kq_screen.h"
#include "kq_sys.h"
// first: the dialog driver for real windows needs it
#include "kq_testglscript.h"
#include "kq_baseeddialogdesktop.h"
#include "kq_baseedfloor.h"
#include "kq_baseedviewlevel.h"
#include "kq_baseedwindowview.h"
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

// The window read back after the present that this pump follows (the
// software OpenGL keeps the back buffer through the swap).
// The view's area is the rectangle between the margins the desktop has
// handed the editor at that moment: the only pixels the view draws, the
// panes, menu, icons and pointer around it being the desktop's.
struct Area {
    int x, y, w, h;
};
int readpump = -1;
kq_ttestframe shown;
Area area{};

int hook_pollevent(void *user, kq_tdriverevent *event)
{
    const int r = kq_testglscript_pollhook(user, event);
    if (r == 0 && kq_testglscript.frame == readpump && shown.pixels.empty()) {
        shown = kq_testglwindow_read(kq_screen_getsizex(), kq_screen_getsizey());
        const kq_tbaseed &e = ptr_tbaseed;
        area = {e.marginleft, e.margintop, kq_screen_getsizex() - e.marginleft - e.marginright,
                kq_screen_getsizey() - e.margintop - e.marginbottom};
    }
    return r;
}

// How many pixels of the area differ between two frames of one size.
int differing(const kq_ttestframe &a, const kq_ttestframe &b, const Area &r)
{
    int n = 0;
    for (int y = r.y; y < r.y + r.h; y++) {
        const size_t row = static_cast<size_t>(y) * a.width;
        for (int x = r.x; x < r.x + r.w; x++)
            n += a.pixels[row + x] != b.pixels[row + x];
    }
    return n;
}

using kq_baseedviewwindow = kq_testidehome;

// ---- the mouse in the view ----

kq_ttestglscript &script = kq_testglscript;
constexpr kq_ttestdialogsize kEventbox{"Eventbox property", 305, 67};
// A point of the view's solid quarter (bottom right at 640 x 480), the
// last one drawn, whose projection the picking reads; the menu pops there.
constexpr int clickx = 330, clicky = 250;
constexpr int dragby = 30;

// A right click at (x, y) from frame n, the pointer resting there; the
// next free frame.
int rightclick(int n, int x, int y)
{
    for (int f = n - 1; f <= n + 2; f++)
        script.pointer[kq_testglscript_later(f)] = {x, y};
    kq_testglscript_button(kq_testglscript_later(n), SDL_BUTTON_RIGHT, true);
    kq_testglscript_button(kq_testglscript_later(n + 1), SDL_BUTTON_RIGHT, false);
    return n + 3;
}
// Row r (from 1) of the view's menu popped at (clickx, clicky).
kq_ttestdialogpoint menurow(int r)
{
    return {clickx + 20, clicky + 10 + (r - 1) * kq_ttestmenu::fh() + 1};
}

// Once the event box is selected: its X handle's tip where the last drawing
// of the view put it, pressed and dragged 30 pixels right, then "File" /
// "Save as base" into "moved" and "File" / "Exit".
struct kq_tviewdrag {
    kq_baseeddialogdesktop *ide = nullptr;
    bool scheduled = false;
    float before[3] = {};
    int tipx = 0, tipy = 0;
} drag;

void schedule()
{
    kq_tbase *level = ptr_tbaseed.ptrbase;
    kq_eventbox_getfirstpos(kq_base_getindexedeventbox(level, 0), &drag.before[0], &drag.before[1],
                            &drag.before[2]);
    float v[3];
    int a[3];
    kq_base_getcamerapos(level, &v[0], &v[1], &v[2]);
    kq_base_getcameraang(level, &a[0], &a[1], &a[2]);
    kq_tmatrix m;
    kq_math_angletomatrixxzy(&m, a[0], a[1], a[2]);
    const float *r = m.cell;
    const float *p = drag.before;
    const float depth = r[6] * (p[0] - v[0]) + r[7] * (p[1] - v[1]) + r[8] * (p[2] - v[2]);
    const float e[3] = {p[0] + depth / 8 - v[0], p[1] - v[1], p[2] - v[2]};
    const float z = r[6] * e[0] + r[7] * e[1] + r[8] * e[2];
    const kq_teng3dview &w = ptr_teng3dview;
    drag.tipx = static_cast<int>((r[0] * e[0] + r[1] * e[1] + r[2] * e[2]) / (z * w.genericfov) + w.centrex);
    drag.tipy = static_cast<int>((r[3] * e[0] + r[4] * e[1] + r[5] * e[2]) / (z * w.genericfov) + w.centrey);
    // The pointer on the tip from before the press, 3 pixels right a frame
    // while held, still on the release.
    const int press = 4;
    for (int f = 0; f <= press; f++)
        script.pointer[kq_testglscript_later(f)] = {drag.tipx, drag.tipy};
    kq_testglscript_button(kq_testglscript_later(press), SDL_BUTTON_LEFT, true);
    int x = drag.tipx, f = press + 1;
    for (; x < drag.tipx + dragby; f++)
        script.pointer[kq_testglscript_later(f)] = {x += 3, drag.tipy};
    for (int k = 0; k < 3; k++)
        script.pointer[kq_testglscript_later(f + k)] = {x, drag.tipy};
    kq_testglscript_button(kq_testglscript_later(f + 1), SDL_BUTTON_LEFT, false);
    const int n = kq_baseedtest_typefile(drag.ide->dialog, drag.ide->pick(f + 20, 0, 6) + 36, "moved");
    drag.ide->exit(n + 60);
}

int hook_dragpoll(void *user, kq_tdriverevent *event)
{
    const int r = kq_testglscript_pollhook(user, event);
    if (r == 0 && !drag.scheduled && ptr_tbaseed.ptrbase != nullptr && kq_baseed_getnbselected(2) == 1) {
        drag.scheduled = true;
        schedule();
    }
    return r;
}

using kq_baseedviewmouse = kq_baseeddialogdesktop;

} // namespace

// A right click in the solid view over a floor 1000 below a camera looking
// straight down pops the view's menu; "Insert eventbox" puts a box where
// the click met the floor; a second right click's "Select current" selects
// it; a press on its X handle dragged 30 pixels right moves it 30 in x,
// and "File" / "Save as base" stores it moved.
TEST_F(kq_baseedviewmouse, the_views_menu_inserts_an_event_box_on_the_floor_and_its_x_handle_drags_it)
{
    KQ_TEST_NEEDDISPLAY();
    kq_ttestcapture capture;
    {
        kq_testhooks hooks(capture);
        drag = kq_tviewdrag{};
        drag.ide = this;
        ASSERT_EQ(start(hook_dragpoll, kq_testide_desktophook<kq_testwinbox_width, kq_testwinbox_height>), 1);
        kq_sys_forcetimer(kq_testglscript_frametime);
        kq_testglscript_idleincorner(kq_testglscript_later(1500));
        // The banner's build time would show in the bottom window.
        kq_winbox_clearconsol();
        kq_tbase *level = kq_base_new();
        floorworld(level, 1000);
        kq_baseed_setptrbase(level);
        kq_base_setcamerapos(level, 0, 0, 0);
        kq_base_setcameraang(level, -2048, 0, 0);
        std::fill(ptr_tbaseed.camerapos, ptr_tbaseed.camerapos + 3, 0.0f);
        ptr_tbaseed.cameraang[0] = -2048;
        ptr_tbaseed.cameraang[1] = ptr_tbaseed.cameraang[2] = 0;

        std::vector<uint16_t> menu;
        int n = rightclick(20, clickx, clicky);
        script.snapshots[kq_testglscript_later(n + 4)] = &menu;
        n = dialog.click(n + 8, menurow(4));
        n = dialog.click(n + 30, kq_testdialog_close(kEventbox));
        n = rightclick(n + 20, clickx, clicky);
        dialog.click(n + 8, menurow(10));
        EXPECT_EQ(kq_tolvenar_main(), 0);
        kq_testglscript.snapshots.clear();

        ASSERT_TRUE(drag.scheduled) << "the box was never selected";
        // On the floor (the swept cylinder's radius above it) in the quarter.
        EXPECT_NEAR(drag.before[1], 999.0f, 0.5f);
        EXPECT_LT(std::abs(drag.before[0]), 1000.0f);
        kq_tbase *saved = kq_base_load("moved.bse");
        ASSERT_NE(saved, nullptr);
        ASSERT_EQ(kq_base_getnbeventbox(saved), 1);
        float p[3] = {};
        kq_eventbox_getfirstpos(kq_base_getindexedeventbox(saved, 0), &p[0], &p[1], &p[2]);
        EXPECT_EQ(p[0], drag.before[0] + dragby);
        EXPECT_EQ(p[1], drag.before[1]);
        EXPECT_EQ(p[2], drag.before[2]);
        kq_base_free(saved);

        // The menu's fourteen entries where the click was, over the view and
        // past it to the right and below; the idle pointer's corner left out
        // (it steps a pixel from frame to frame).
        ASSERT_EQ(menu.size(), static_cast<size_t>(kq_testwinbox_width * kq_testwinbox_height));
        EXPECT_TRUE(kq_testwinbox_checkgolden(
            kq_baseedtest_crop(menu, kq_testwinbox_width, {172, 73, kq_testwinbox_width - 172, kq_testwinbox_height - 81}),
            "baseeditor", "view-menu"));
        stop();
    }
    for (const std::string &line : capture.console)
        EXPECT_EQ(line.find("Memory block"), std::string::npos) << line;
}

TEST_F(kq_baseedviewwindow, the_ides_first_redraw_shows_the_four_views_of_the_golden)
{
    KQ_TEST_NEEDDISPLAY();
    kq_ttestcapture capture;
    {
        kq_testhooks hooks(capture);
        readpump = -1;
        shown = kq_ttestframe{};
        area = {};
        // on the golden's screen
        ASSERT_EQ(start(hook_pollevent, kq_testide_desktophook<kq_testwinbox_width, kq_testwinbox_height>), 1);
        ASSERT_EQ(kq_screen_getsizex(), kq_testwinbox_width);
        ASSERT_EQ(kq_screen_getsizey(), kq_testwinbox_height);

        // The IDE's install installed the editor; its level, as the direct
        // open leaves it. The editor frees it at the end.
        kq_baseedviewdraw_level();

        kq_sys_forcetimer(kq_testglscript_frametime);
        kq_testglscript_idleincorner(kq_testglscript_later(200));
        readpump = kq_testglscript_later(10);
        kq_ttestdialogwindowdriver dialog;
        dialog.click(20, kq_ttestmenu::title(0));
        dialog.click(23, kq_ttestmenu::item(0, 20));
        dialog.request(26, true);
        EXPECT_EQ(kq_tolvenar_main(), 0);

        ASSERT_EQ(shown.width, kq_testwinbox_width);
        const kq_ttestframe golden = kq_testwinbox_golden("baseeditor", "view-level-layout0");
        ASSERT_EQ(golden.pixels.size(), shown.pixels.size());
        // At 640 x 480 the desktop keeps its narrow left pane and its right
        // one: the margins the golden was drawn between.
        EXPECT_EQ(area.x, 172);
        EXPECT_EQ(area.y, 73);
        EXPECT_EQ(area.w, kq_testwinbox_width - 172 - 180);
        EXPECT_EQ(area.h, kq_testwinbox_height - 73 - 72);
        EXPECT_EQ(differing(shown, golden, area), 0) << "window " << kq_testpresent_writepng(shown, "baseedview");

        stop();
    }
    for (const std::string &line : capture.console)
        EXPECT_EQ(line.find("Memory block"), std::string::npos) << line;
}
