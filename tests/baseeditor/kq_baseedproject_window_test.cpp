// The IDE run on a real window with a software OpenGL: "Project" / "Load"
// clicked on the IDE's own menu bar, the project file chosen and its level
// picked in "Select level" make that level the editor's and its 3D view
// shows it; "Project" / "Save" then writes the project file again byte for
// byte.
// CTest runs this binary through scripts/run-engine.sh, which gives it a
// virtual display of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseedbasic.h"
#include "kq_baseedproject.h"
#include "kq_baseedprojectfile.h"
#include "kq_field.h"
#include "kq_str.h"
#include "kq_sys.h"
// first: the dialog driver for real windows needs it
#include "kq_testglscript.h"
#include "kq_baseedviewlevel.h"
#include "kq_baseedwindowview.h"
#include "kq_testdialog.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testidehome.h"
#include "kq_testmenubar.h"
#include "kq_testneed.h"
#include "kq_testpresent.h"
#include "kq_testwinbox.h"
#include "kq_tolvenar.h"

namespace {

// The editor's level as "File" / "Test base" finds it while the IDE runs.
std::string levelname, levelfile;
int readlevel()
{
    kq_tbase *level = kq_baseed_getptrbase();
    levelname = level != nullptr ? level->name : "(none)";
    levelfile = ptr_tbaseed.basefilename;
    return 0;
}

using kq_baseedprojectwindow = kq_testidehome;

} // namespace

TEST_F(kq_baseedprojectwindow, project_load_on_the_menu_bar_opens_the_chosen_level_and_save_writes_the_same_file)
{
    KQ_TEST_NEEDDISPLAY();
    kq_ttestcapture capture;
    {
        kq_testhooks hooks(capture);
        ASSERT_EQ(start(kq_testglscript_pollhook, kq_testide_desktophook<kq_testwinbox_width, kq_testwinbox_height>),
                  1);
        // The view goldens' level, with its world, paths, graph, trigger
        // boxes, light and shadow, saved and let go.
        kq_baseedviewdraw_savelevel("fixture.bse");
        kq_tfield *field = kq_field_new();
        kq_field_insertkey(field, "level0", "fixture.bse", "string");
        kq_baseed_projectsetfield(field);
        ASSERT_EQ(kq_baseed_saveproject("fixture.prj"), 0);
        kq_baseedprojectfile_free();
        const std::string before = readall(dir / "fixture.prj");
        const int row = kq_baseedtest_filerow("fixture.prj", "prj");
        ASSERT_GE(row, 0);

        kq_sys_forcetimer(kq_testglscript_frametime);
        kq_testglscript_idleincorner(kq_testglscript_later(600));
        kq_ttestdialogwindowdriver dialog;
        // Bar menu k's row (separators counted) from frame n; the frame after.
        auto pick = [&](int n, int k, int row) {
            dialog.click(n, kq_ttestmenu::title(k));
            return dialog.click(n + 3, kq_ttestmenu::item(k, row));
        };
        // "Project" (the third title): "Load", then the file and the level.
        int n = dialog.file(pick(1, 2, 1) + 36, row);
        n = dialog.select(n + 20, 0);
        // The desktop a while after the level came in: its view redrawn.
        std::vector<uint16_t> loaded;
        kq_testglscript.snapshots[kq_testglscript_later(n + 12)] = &loaded;
        // "Project" / "Save"; "File" / "Test base" reads the level.
        n = pick(pick(n + 20, 2, 2) + 17, 0, 17);
        // "Project" / "Close" without saving, then "File" / "Exit".
        n = dialog.request(pick(n - 1, 2, 4) + 9, false);
        dialog.request(pick(n + 20, 0, 20), true);
        ASSERT_EQ(kq_tolvenar_lendmenu("File", "Test base", readlevel), 0);
        EXPECT_EQ(kq_tolvenar_main(), 0);
        kq_tolvenar_lendmenu("File", "Test base", nullptr);
        kq_testglscript.snapshots.clear();
        const kq_ttestframe frame = kq_baseedtest_frame(loaded);
        ASSERT_EQ(frame.pixels.size(), static_cast<size_t>(frame.width) * frame.height);
        if (std::getenv("KQ_GOLDEN_UPDATE") != nullptr) {
            EXPECT_TRUE(kq_testwinbox_checkgolden(frame, "project", "loaded-level"));
        } else {
            const kq_ttestframe golden = kq_testwinbox_golden("project", "loaded-level");
            ASSERT_EQ(golden.pixels.size(), frame.pixels.size());
            EXPECT_EQ(kq_baseedtest_viewdiffers(golden, frame), 0) << kq_testpresent_writepng(frame, "loaded-level");
        }
        EXPECT_EQ(levelname, "Fixture level");
        EXPECT_EQ(levelfile, "fixture.bse");
        EXPECT_EQ(readall(dir / "fixture.prj"), before);
        EXPECT_EQ(readall(dir / "fixture.prj.bak"), before);
        EXPECT_EQ(kq_baseed_projectgetfield(), nullptr) << "closed";
        stop();
    }
    for (const std::string &line : capture.console)
        EXPECT_EQ(line.find("Memory block"), std::string::npos) << line;
}
