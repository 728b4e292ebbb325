// The IDE run on a real window with a software OpenGL: "File" / "Load base"
// clicked on its own menu bar and a level file chosen make that level the
// editor's, and its 3D view shows it; "Save as base" with a typed name
// writes the file kq_base_save writes of that level; "Load base" then
// Cancel keeps the level drawn.
// CTest runs this binary through scripts/run-engine.sh, which gives it a
// virtual display of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kq_base.h"
#include "kq_baseed.h"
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

// What "File" / "Test base" finds while the IDE runs: the editor's level,
// its name and file, and that level written directly.
std::string levelname, levelfile;
int readlevel()
{
    kq_tbase *level = kq_baseed_getptrbase();
    levelname = level != nullptr ? level->name : "(none)";
    levelfile = ptr_tbaseed.basefilename;
    if (level != nullptr) {
        kq_base_check(level);
        kq_base_save(level, "direct.bse");
    }
    return 0;
}

using kq_baseedwindow = kq_testidehome;

} // namespace

TEST_F(kq_baseedwindow, load_base_on_the_menu_bar_shows_the_level_save_as_writes_it_and_a_cancelled_load_keeps_it)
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
        const int row = kq_baseedtest_filerow("fixture.bse", "bse");
        ASSERT_GE(row, 0);

        kq_sys_forcetimer(kq_testglscript_frametime);
        kq_testglscript_idleincorner(kq_testglscript_later(1000));
        kq_ttestdialogwindowdriver dialog;
        // Bar menu k's row (separators counted, from 1) from frame n; the
        // frame after.
        auto pick = [&](int n, int k, int row) {
            dialog.click(n, kq_ttestmenu::title(k));
            return dialog.click(n + 3, kq_ttestmenu::item(k, row));
        };
        // "File" / "Load base", then the file.
        int n = dialog.file(pick(1, 0, 3) + 36, row);
        std::vector<uint16_t> loaded, kept;
        kq_testglscript.snapshots[kq_testglscript_later(n + 12)] = &loaded;
        // "File" / "Save as base" with the name typed.
        n = kq_baseedtest_typefile(dialog, pick(n + 20, 0, 6) + 36, "saved");
        // "File" / "Test base" reads the level and writes it directly, once
        // the save's progress frames are over.
        n = pick(n + 60, 0, 17);
        // "File" / "Load base" and the selector's close box.
        n = dialog.click(pick(n + 20, 0, 3) + 36, kq_testdialog_close(kq_testdialog_fileselector));
        kq_testglscript.snapshots[kq_testglscript_later(n + 12)] = &kept;
        // "File" / "Exit", Ok.
        dialog.request(pick(n + 20, 0, 20), true);
        ASSERT_EQ(kq_tolvenar_lendmenu("File", "Test base", readlevel), 0);
        EXPECT_EQ(kq_tolvenar_main(), 0);
        kq_tolvenar_lendmenu("File", "Test base", nullptr);
        kq_testglscript.snapshots.clear();
        const kq_ttestframe frame = kq_baseedtest_frame(loaded);
        ASSERT_EQ(frame.pixels.size(), static_cast<size_t>(frame.width) * frame.height);
        if (std::getenv("KQ_GOLDEN_UPDATE") != nullptr) {
            EXPECT_TRUE(kq_testwinbox_checkgolden(frame, "baseeditor", "loaded-base"));
        } else {
            const kq_ttestframe golden = kq_testwinbox_golden("baseeditor", "loaded-base");
            ASSERT_EQ(golden.pixels.size(), frame.pixels.size());
            EXPECT_EQ(kq_baseedtest_viewdiffers(golden, frame), 0) << kq_testpresent_writepng(frame, "loaded-base");
            const kq_ttestframe after = kq_baseedtest_frame(kept);
            ASSERT_EQ(after.pixels.size(), frame.pixels.size());
            EXPECT_EQ(kq_baseedtest_viewdiffers(golden, after), 0) << kq_testpresent_writepng(after, "kept-base");
        }
        EXPECT_EQ(levelname, "Fixture level");
        EXPECT_EQ(levelfile, "saved.bse");
        const std::string saved = readall(dir / "saved.bse");
        EXPECT_FALSE(saved.empty());
        EXPECT_TRUE(saved == readall(dir / "direct.bse")) << "not byte for byte";
        EXPECT_EQ(kq_baseed_getptrbase(), nullptr) << "exit freed it";
        stop();
    }
    for (const std::string &line : capture.console)
        EXPECT_EQ(line.find("Memory block"), std::string::npos) << line;
}
