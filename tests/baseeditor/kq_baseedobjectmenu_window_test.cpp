// The IDE run on a real window with a software OpenGL, the editor's scene
// set: "Scene" / "Object" / "Property" clicked on the IDE's own menu bar
// opens "Obj3d property" over the desktop, where the direct open puts it,
// and its clicks change the selected objects.
// CTest runs this binary through scripts/run-engine.sh, which gives it a
// virtual display of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_baseed.h"
#include "kq_driver.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_screen.h"
#include "kq_str.h"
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
#include "kq_testscn3d.h"
#include "kq_testwinbox.h"
#include "kq_tolvenar.h"
#include "kq_winboxwindow.h"

namespace {

kq_ttestglscript &script = kq_testglscript;

constexpr kq_ttestdialogsize kDialog{"Obj3d property", 300, 130};

// The channels of face 0 of each object of the editor's scene, read by
// "File" / "Test base" while the IDE runs: its end closes the scene.
std::vector<int> channels;
int readchannels()
{
    channels.clear();
    for (int i = 0; i < 3; i++)
        channels.push_back(kq_obj3d_getfacenbchannel(kq_scn3d_getindexedobj3d(ptr_tbaseed.ptrscn3d, i), 0));
    return 0;
}

using kq_baseedobjectmenuwindow = kq_testidehome;

} // namespace

TEST_F(kq_baseedobjectmenuwindow, scene_object_property_on_the_menu_bar_shows_the_dialog_and_unticks_channel1)
{
    KQ_TEST_NEEDDISPLAY();
    kq_ttestcapture capture;
    {
        kq_testhooks hooks(capture);
        // on the golden's screen
        ASSERT_EQ(start(kq_testglscript_pollhook, kq_testide_desktophook<kq_testwinbox_width, kq_testwinbox_height>),
                  1);
        ASSERT_EQ(kq_screen_getsizex(), kq_testwinbox_width);
        ASSERT_EQ(kq_screen_getsizey(), kq_testwinbox_height);

        // The IDE's install installed the editor; the direct open's scene,
        // objects 0 and 2 selected.
        kq_tscn3d *scene = kq_testscn3d_threechannels();
        kq_baseed_setptrscn3d(scene);
        kq_baseed_selectmore(0, 5);
        kq_baseed_selectmore(2, 5);

        kq_sys_forcetimer(kq_testglscript_frametime);
        kq_testglscript_idleincorner(kq_testglscript_later(200));
        const kq_ttestdialogrect channel1 = kq_testdialog_probe(kDialog, [](kq_twbwindow *w) {
            int value = 0;
            kq_winbox_windowcreatecheckboxressource(w, "Channel1", "Channel1", 2, 95, 0, 1, &value, 0);
            return "Channel1";
        });
        std::vector<uint16_t> shown;
        kq_ttestdialogwindowdriver dialog;
        const kq_ttestdialogpoint object = kq_ttestmenu::item(4, 6);
        dialog.click(1, kq_ttestmenu::title(4));
        dialog.click(4, object);
        dialog.click(7, kq_ttestmenu::entry(4, object.y, 16));
        script.snapshots[kq_testglscript_later(30)] = &shown;
        int n = dialog.click(40, {channel1.x + 4, channel1.y + 4});
        n = dialog.click(n + 6, kq_testdialog_close(kDialog));
        dialog.click(n + 6, kq_ttestmenu::title(0));
        dialog.click(n + 9, kq_ttestmenu::item(0, 17));
        dialog.click(n + 11, kq_ttestmenu::title(0));
        dialog.click(n + 14, kq_ttestmenu::item(0, 20));
        dialog.request(n + 17, true);
        channels.clear();
        ASSERT_EQ(kq_tolvenar_lendmenu("File", "Test base", readchannels), 0);
        EXPECT_EQ(kq_tolvenar_main(), 0);
        kq_tolvenar_lendmenu("File", "Test base", nullptr);
        EXPECT_EQ(channels, (std::vector<int>{1, 3, 1}));
        // Where the direct open put it: its frame and title bar blend with
        // the desktop behind, its client is the golden's.
        ASSERT_EQ(shown.size(), static_cast<size_t>(kq_testwinbox_width * kq_testwinbox_height));
        const kq_ttestframe golden = kq_testwinbox_golden("baseeditor", "obj3dproperty");
        ASSERT_EQ(golden.pixels.size(), shown.size());
        const kq_ttestdialogrect client = kq_baseedtest_dialogclient(kDialog);
        ASSERT_GT(client.w, 0);
        EXPECT_TRUE(kq_baseedtest_crop(shown, kq_testwinbox_width, client).pixels ==
                    kq_baseedtest_crop(golden.pixels, kq_testwinbox_width, client).pixels)
            << "window " << kq_testpresent_writepng(kq_testglscript_frame(shown), "objectmenu");

        stop();
    }
    for (const std::string &line : capture.console)
        EXPECT_EQ(line.find("Memory block"), std::string::npos) << line;
}
