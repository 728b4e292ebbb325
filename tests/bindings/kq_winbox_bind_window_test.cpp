// The dialog script on a real window with a software OpenGL: its checkbox
// clicked through SDL, the window shown again, compared with its golden
// picture.
#include <gtest/gtest.h>

#include "kq_scratchbuffer.h"
#include "kq_testglscript.h"
#include "kq_testscript.h"
#include "kq_testwinbox.h"
#include "kq_winbox.h"
#include "kq_winboxwindow.h"

namespace {

using kq_winboxbindwindow = kq_testglscriptwindow;

// The screen point inside the script's checkbox: its window opens at
// 100, 80 with a client of 100 x 40 units.
void checkboxat(int *x, int *y)
{
    kq_tbitmap *b = kq_winbox_windowcreatebitmap("Dialog", 100, 40, nullptr, 0, 0, 0);
    kq_twbwindow *w = kq_winbox_windowcreate("Dialog", b, nullptr, kq_wbwindow_flagnone, 100, 80);
    ASSERT_NE(w, nullptr);
    int value = 0;
    kq_winbox_windowcreatecheckboxressource(w, "Check", "Check", 4, 4, 0, 1, &value, 0);
    *x = kq_winbox_windowgetrealposxressource(w, "Check") + 2;
    *y = kq_winbox_windowgetrealposyressource(w, "Check") + 2;
    kq_winbox_windowkill(w);
    kq_scratchbuffer_purge();
}

} // namespace

TEST_F(kq_winboxbindwindow, the_dialog_script_after_its_click_matches_its_golden_picture)
{
    int cx = 0, cy = 0;
    checkboxat(&cx, &cy);
    kq_testscript s("winbox_dialog.zov");
    ASSERT_NE(s.cls, nullptr);
    kq_screen_clear();
    kq_testglscript.pointer[kq_testglscript_later(0)] = {600, 20};
    kq_testglscript_click(kq_testglscript_later(2), cx, cy);
    s.run();
    EXPECT_EQ(s.named("value").value.i, 1);
    EXPECT_EQ(s.named("tested").value.i, 0);
    const kq_ttestframe frame = kq_testglscript_shown();
    EXPECT_TRUE(frame.pixels == kq_testglscript_buffer());
    EXPECT_TRUE(kq_testwinbox_checkgolden(frame, "script-dialog"));
    kq_winbox_windowkill(static_cast<kq_twbwindow *>(s.named("window").value.p));
}
