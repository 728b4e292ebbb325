// The debugger's window at a break on a real window with a software
// OpenGL, compared with its golden picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kq_scratchbuffer.h"
#include "kq_sys.h"
#include "kq_testglscript.h"
#include "kq_testwinbox.h"
#include "kq_testzov.h"
#include "kq_texteditor.h"
#include "kq_winboxmenu.h"
#include "kq_winboxwindow.h"
#include "kq_zov.h"

namespace {

using kq_zovdebuggerwindow = kq_testglscriptwindow;

// Where the centred debugger puts its "Run" button.
void runbutton(int *x, int *y)
{
    // A throwaway window of the same title and size is opened, centred by the two -1 values, and
    // the button position is read back from it, so the test holds no fixed screen coordinates. The
    // added 12 and 4 move the point from the button's corner to inside it.
    kq_twinboxmenu *m = kq_winbox_createmenu();
    kq_winbox_addmenu(m, "Debug", "Quit");
    kq_tbitmap *b = kq_winbox_windowcreatebitmap("Zov debugger", 318, 217, m, 0, 0, 0);
    kq_twbwindow *w = kq_winbox_windowcreate("Zov debugger", b, m, kq_wbwindow_flagnone, -1, -1);
    ASSERT_NE(w, nullptr);
    kq_winbox_windowcreatebuttonressource(w, "Run", "Run", nullptr, 2, 214, 0, 0, 0);
    *x = kq_winbox_windowgetrealposxressource(w, "Run") + 12;
    *y = kq_winbox_windowgetrealposyressource(w, "Run") + 4;
    // The probe window has to be gone before the debugger opens, or it would be in the picture
    // too.
    kq_winbox_windowkill(w);
    kq_scratchbuffer_purge();
}

} // namespace

TEST_F(kq_zovdebuggerwindow, a_break_in_a_small_class_matches_its_golden_picture)
{
    int rx = 0, ry = 0;
    runbutton(&rx, &ry);
    {
        kq_testzov zov;
        const int counter = zov.addvariable("counter", kq_zov_typeint);
        kq_ttestoperand c = kq_testzov_var(counter);
        c.text = "counter";
        kq_tzov *cls = zov.addclass("demo", {{"mov", {c, kq_testzov_int(1)}},
                                             {"breakpoint", {}},
                                             {"add", {c, kq_testzov_int(2)}},
                                             {"ret", {}}});
        cls->source = kq_winbox_texteditornew();
        // One source line for each of the four instructions, in the same order.
        for (const char *l : {"counter = 1", "breakpoint", "counter = counter + 2", "return"})
            kq_winbox_texteditorinsertline(cls->source, l, 0, -1, -1);
        kq_screen_clear();
        kq_sys_setdebugmode(1);
        // The script is filled in before kq_zov_execute, which returns only once the class has
        // run. The pointer already rests on the button at step 0, the picture is taken at step 6,
        // and the click follows at step 8.
        kq_testglscript.pointer[kq_testglscript_later(0)] = {rx, ry};
        std::vector<uint16_t> shot;
        kq_testglscript.snapshots[kq_testglscript_later(6)] = &shot;
        kq_testglscript_click(kq_testglscript_later(8), rx, ry);
        EXPECT_EQ(kq_zov_execute(cls, 0, 0, 0.0f, nullptr), 0);
        kq_sys_setdebugmode(kq_sys_debugdefault);
        kq_zov_setdebugstate(0);
        // 1 from the mov plus 2 from the add: the code after the breakpoint ran.
        EXPECT_EQ(zov.var(counter).value.i, 3);
        kq_winbox_texteditorfree(cls->source);
        cls->source = nullptr;
        ASSERT_EQ(shot.size(), static_cast<size_t>(kq_testwinbox_width * kq_testwinbox_height));
        EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_frame(shot), "debugger"));
    }
}
