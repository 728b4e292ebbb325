// The command line's scene file opened by the IDE on a real window with a
// software OpenGL: the scene viewer's first frame through the OpenGL back
// end is the golden's, and a typed Escape ends it. CTest runs this binary
// through scripts/run-engine.sh, which gives it a virtual display of its
// own.
#include <gtest/gtest.h>

#include <string>

#include "kq_baseed.h"
#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_scn3d.h"
#include "kq_screen.h"
#include "kq_sys.h"
// first: the dialog driver for real windows needs it
#include "kq_testglscript.h"
#include "kq_testglwindow.h"
#include "kq_testhooks.h"
#include "kq_testidehome.h"
#include "kq_testneed.h"
#include "kq_testpresent.h"
#include "kq_testwinbox.h"
#include "kq_tolvenar.h"

namespace {

// The window read back after the present that this pump follows.
int readpump = -1;
kq_ttestframe shown;
bool hardware = false;

int hook_pollevent(void *user, kq_tdriverevent *event)
{
    const int r = kq_testglscript_pollhook(user, event);
    if (r == 0 && kq_testglscript.frame == readpump && shown.pixels.empty())
    {
        shown = kq_testglwindow_read(kq_screen_getsizex(), kq_screen_getsizey());
        hardware = (ptr_teng3dview.flags & kq_eng3d_flaghardware) != 0;
    }
    return r;
}

using kq_baseedviewerwindow = kq_testidehome;

} // namespace

TEST_F(kq_baseedviewerwindow, the_command_line_shows_a_scene_in_the_viewer_until_escape)
{
    KQ_TEST_NEEDDISPLAY();
    kq_ttestcapture capture;
    {
        kq_testhooks hooks(capture);
        readpump = -1;
        shown = kq_ttestframe{};
        ASSERT_EQ(start(hook_pollevent, kq_testide_desktophook<kq_testwinbox_width, kq_testwinbox_height>), 1);
        kq_tscn3d *scene = kq_scn3d_new();
        kq_scn3d_createsphere(scene, "s", 0, 0, 0, 256, 8, 0, 2, 255, 255, 0, 0);
        ASSERT_EQ(kq_scn3d_save(scene, "x.scn"), 0);
        kq_scn3d_free(scene);
        // Straight at the sphere, the mouse still.
        ptr_tbaseed.camerapos[0] = ptr_tbaseed.camerapos[1] = 0;
        ptr_tbaseed.camerapos[2] = 1000;
        ptr_tbaseed.cameraang[0] = ptr_tbaseed.cameraang[1] = ptr_tbaseed.cameraang[2] = 0;

        kq_sys_forcetimer(kq_testglscript_frametime);
        kq_testglscript.framecap = kq_testglscript_later(100);
        readpump = kq_testglscript_later(2);
        kq_testglscript_key(kq_testglscript_later(6), SDL_SCANCODE_ESCAPE);
        EXPECT_EQ(kq_tolvenar_command("x.scn"), 1);
        EXPECT_LT(kq_testglscript.frame, readpump + 10);
        EXPECT_TRUE(hardware) << "drawn through the OpenGL back end";

        ASSERT_EQ(shown.width, kq_testwinbox_width);
        const kq_ttestframe golden = kq_testwinbox_golden("baseeditor", "scene-viewer");
        ASSERT_EQ(golden.pixels.size(), shown.pixels.size()) << kq_testpresent_writepng(shown, "sceneviewer");
        EXPECT_TRUE(golden.pixels == shown.pixels) << "window " << kq_testpresent_writepng(shown, "sceneviewer");
        kq_sys_forcetimer(0);
        stop();
    }
    for (const std::string &line : capture.console)
        EXPECT_EQ(line.find("Memory block"), std::string::npos) << line;
}
