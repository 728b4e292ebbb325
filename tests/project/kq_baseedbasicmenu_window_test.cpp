// The IDE run on a real window with a software OpenGL: "Project" /
// "Basic" / "Edit" clicked on the IDE's own menu bar, the class chosen in
// the selector, a character typed and Ok at the save question store the
// edited text and mark the class for the next build.
// CTest runs this binary through scripts/run-engine.sh, which gives it a
// virtual display of its own.
#include <gtest/gtest.h>

#include <string>

#include "kq_baseedbasic.h"
#include "kq_sys.h"
#include "kq_texteditor.h"
// first: the dialog driver for real windows needs it
#include "kq_testglscript.h"
#include "kq_testbasic.h"
#include "kq_testdialog.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testidehome.h"
#include "kq_testmenubar.h"
#include "kq_testneed.h"
#include "kq_testtexteditor.h"
#include "kq_testwinbox.h"
#include "kq_tolvenar.h"

namespace {

// The class's first line and recompile flag, read by "File" / "Test base"
// while the IDE runs.
std::string firstline;
int recompile = -1;
int readclass()
{
    char *text = nullptr;
    kq_winbox_texteditorgetline(kq_baseed_getindexedbasic(0), &text, nullptr, nullptr, 0);
    firstline = text != nullptr ? text : "";
    recompile = kq_baseed_basicgetflagrecompile(0);
    return 0;
}

using kq_baseedbasicmenuwindow = kq_testidehome;

} // namespace

TEST_F(kq_baseedbasicmenuwindow, project_basic_edit_on_the_menu_bar_stores_the_typed_line_and_marks_the_class)
{
    KQ_TEST_NEEDDISPLAY();
    kq_ttestcapture capture;
    {
        kq_testhooks hooks(capture);
        ASSERT_EQ(start(kq_testglscript_pollhook, kq_testide_desktophook<kq_testwinbox_width, kq_testwinbox_height>),
                  1);
        ptr_tbaseedproject = {};
        ASSERT_EQ(kq_testbasic_add("a.zov", "label main\n  end 0"), 0);
        ASSERT_EQ(kq_baseed_basicgetflagrecompile(0), 0);

        // Where the editor's "File" / "Exit" lies, on a probe of its window.
        kq_ttestpoint title{}, row{};
        kq_twbtexteditor *probe = kq_winbox_texteditornew();
        kq_winbox_texteditorcreate("Basic", &probe, -1, -1, -1, -1, 0, 0);
        kq_testtexteditor_menu(probe->view.window, 0, 10, &title, &row);
        kq_winbox_texteditorrelease(probe);
        kq_winbox_texteditorfree(probe);

        kq_sys_forcetimer(kq_testglscript_frametime);
        kq_testglscript_idleincorner(kq_testglscript_later(400));
        kq_ttestdialogwindowdriver dialog;
        // "Project" (the third title), "Basic        >" (row 17, separators
        // counted), then "Edit", the fifth row of its pop-up.
        const kq_ttestdialogpoint basic = kq_ttestmenu::item(2, 17);
        dialog.click(1, kq_ttestmenu::title(2));
        dialog.click(4, basic);
        dialog.click(7, kq_ttestmenu::entry(2, basic.y, 5));
        // "Select basic to edit": the only class.
        int n = dialog.select(40, 0);
        kq_testglscript_text(kq_testglscript_later(n + 30), "x");
        n = dialog.click(n + 36, {title.x, title.y});
        n = dialog.click(n + 6, {row.x, row.y});
        n = dialog.request(n + 20, true);
        // "Do you want to save your modifications?"
        n = dialog.request(n + 20, true);
        dialog.click(n + 20, kq_ttestmenu::title(0));
        dialog.click(n + 23, kq_ttestmenu::item(0, 17));
        dialog.click(n + 25, kq_ttestmenu::title(0));
        dialog.click(n + 28, kq_ttestmenu::item(0, 20));
        dialog.request(n + 31, true);
        ASSERT_EQ(kq_tolvenar_lendmenu("File", "Test base", readclass), 0);
        EXPECT_EQ(kq_tolvenar_main(), 0);
        kq_tolvenar_lendmenu("File", "Test base", nullptr);
        EXPECT_EQ(firstline, "xlabel main");
        EXPECT_EQ(recompile, 1);

        while (kq_baseed_getnbbasic() > 0)
            kq_baseed_deletebasic(0);
        ptr_tbaseedproject = {};
        stop();
    }
    for (const std::string &line : capture.console)
        EXPECT_EQ(line.find("Memory block"), std::string::npos) << line;
}
