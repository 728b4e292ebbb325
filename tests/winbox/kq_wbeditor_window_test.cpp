// The window editor on a real window with a software OpenGL, showing a
// fixture resource file, compared with its golden picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_testglscript.h"
#include "kq_testwinbox.h"
#include "kq_wbeditor.h"
#include "kq_winbox.h"
#include "kq_winboxwindow.h"

namespace {

using kq_wbeditorwindow = kq_testglscriptwindow;

} // namespace

TEST_F(kq_wbeditorwindow, the_editor_on_a_fixture_matches_its_golden_picture)
{
    kq_twbeditor *e = kq_wbeditor_new();
    ASSERT_NE(e, nullptr);
    const std::string fixture = std::string(KQ_TEST_SOURCE_DIR) + "/winbox/fixtures/wbeditor_window.rsc";
    kq_wbeditor_loadfile(e, fixture.c_str());
    ASSERT_EQ(e->nbressource, 16);
    // The frame waits in its menu bar for a press; the press lands where
    // nothing is and ends the frame.
    kq_testglscript.pointer[kq_testglscript_later(0)] = {630, 470};
    std::vector<uint16_t> shot;
    kq_testglscript.snapshots[kq_testglscript_later(4)] = &shot;
    kq_testglscript_click(kq_testglscript_later(6), 630, 470);
    EXPECT_EQ(kq_wbeditor_frame(e), 0);
    // Every handle lies on its control's top-left corner.
    for (int i = 0; i < e->nbressource; i++) {
        const char *name = e->ressource[i].field[kq_wbeditor_name];
        const int rx = kq_winbox_windowgetrealposxressource(e->window, name);
        const int ry = kq_winbox_windowgetrealposyressource(e->window, name);
        EXPECT_EQ(kq_wbeditor_hit(e, rx, ry), i) << name;
    }
    kq_wbeditor_free(e);
    ASSERT_EQ(shot.size(), static_cast<size_t>(kq_testwinbox_width * kq_testwinbox_height));
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_frame(shot), "wbeditor"));
}
