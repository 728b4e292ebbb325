// The IDE run on a real window with a software OpenGL, the editor's level
// of the view's goldens opened: the desktop's first redraw shows the four
// views as the null present's golden frame has them. CTest runs this binary
// through scripts/run-engine.sh, which gives it a virtual display of its
// own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_baseed.h"
#include "kq_driver.h"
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

} // namespace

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
