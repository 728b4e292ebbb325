// The IDE run on a real window with a software OpenGL, a level open in the
// editor: "Edit" / "Model >" / "Insert" on the IDE's own menu bar appends
// "New_model" and opens "Model property" on it; a name typed there is the
// model's once the window is closed.
// CTest runs this binary through scripts/run-engine.sh, which gives it a
// virtual display of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_model.h"
#include "kq_screen.h"
#include "kq_sys.h"
// first: the dialog driver for real windows needs it
#include "kq_testglscript.h"
#include "kq_testdialog.h"
#include "kq_baseeddialogclient.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testidehome.h"
#include "kq_testmenubar.h"
#include "kq_testneed.h"
#include "kq_testpresent.h"
#include "kq_testwinbox.h"
#include "kq_tolvenar.h"
#include "kq_winboxwindow.h"

namespace {

kq_ttestglscript &script = kq_testglscript;

constexpr kq_ttestdialogsize kDialog{"Model property", 300, 60};

// The models of the open level, read by "File" / "Test base" while the IDE
// runs: its end closes the level.
std::vector<std::string> models;
int readmodels()
{
    models.clear();
    for (int m = 0; m < kq_base_getnbmodel(ptr_tbaseed.ptrbase); m++)
        models.emplace_back(kq_model_getname(kq_base_getindexedmodel(ptr_tbaseed.ptrbase, m)));
    return 0;
}

using kq_baseedmodelmenuwindow = kq_testidehome;

} // namespace

TEST_F(kq_baseedmodelmenuwindow, edit_model_insert_appends_new_model_and_its_dialog_takes_the_typed_name)
{
    KQ_TEST_NEEDDISPLAY();
    kq_ttestcapture capture;
    {
        kq_testhooks hooks(capture);
        ASSERT_EQ(start(kq_testglscript_pollhook, kq_testide_desktophook<kq_testwinbox_width, kq_testwinbox_height>),
                  1);
        // The fixture level: one model of that name already.
        kq_tbase *level = kq_base_new();
        kq_base_insertmodel(level, "New_model");
        kq_baseed_setptrbase(level);

        kq_sys_forcetimer(kq_testglscript_frametime);
        kq_testglscript_idleincorner(kq_testglscript_later(300));
        const kq_ttestdialogrect name = kq_testdialog_probe(kDialog, [](kq_twbwindow *w) {
            char text[64] = {};
            kq_winbox_windowcreatecharinputressource(w, "Name", "Name", 2, 2, 64, text, 0);
            return "Name";
        });
        std::vector<uint16_t> shown;
        kq_ttestdialogwindowdriver dialog;
        // "Edit" (the second title), "Model        >" (its first row), then
        // "Insert", the first row of its pop-up.
        const kq_ttestdialogpoint model = kq_ttestmenu::item(1, 1);
        dialog.click(1, kq_ttestmenu::title(1));
        dialog.click(4, model);
        dialog.click(7, kq_ttestmenu::entry(1, model.y, 1));
        script.snapshots[kq_testglscript_later(30)] = &shown;
        // Into "Name" at its end: the preset's nine letters go, "Tree" comes.
        int n = dialog.click(40, {name.x + name.w - 4, name.y + 4});
        for (int k = 0; k < 9; k++)
            kq_testglscript_key(kq_testglscript_later(n + 2 * k), SDL_SCANCODE_BACKSPACE);
        kq_testglscript_text(kq_testglscript_later(n + 20), "Tree");
        kq_testglscript_key(kq_testglscript_later(n + 26), SDL_SCANCODE_RETURN);
        n = dialog.click(n + 32, kq_testdialog_close(kDialog));
        dialog.click(n + 6, kq_ttestmenu::title(0));
        dialog.click(n + 9, kq_ttestmenu::item(0, 17));
        dialog.click(n + 11, kq_ttestmenu::title(0));
        dialog.click(n + 14, kq_ttestmenu::item(0, 20));
        dialog.request(n + 17, true);
        models.clear();
        ASSERT_EQ(kq_tolvenar_lendmenu("File", "Test base", readmodels), 0);
        EXPECT_EQ(kq_tolvenar_main(), 0);
        kq_tolvenar_lendmenu("File", "Test base", nullptr);
        EXPECT_EQ(models, (std::vector<std::string>{"New_model", "Tree"}));
        ASSERT_EQ(shown.size(), static_cast<size_t>(kq_testwinbox_width * kq_testwinbox_height));
        const kq_ttestdialogrect client = kq_baseedtest_dialogclient(kDialog);
        ASSERT_GT(client.w, 0);
        EXPECT_TRUE(kq_testwinbox_checkgolden(kq_baseedtest_crop(shown, kq_testwinbox_width, client), "baseeditor", "modelproperty"));
        stop();
    }
    for (const std::string &line : capture.console)
        EXPECT_EQ(line.find("Memory block"), std::string::npos) << line;
}
