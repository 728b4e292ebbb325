// The "Obj3d property" dialog on a real window with a software OpenGL:
// CTest runs this binary through scripts/run-engine.sh, which starts a
// virtual display when none is set.
#include <gtest/gtest.h>

#include <vector>

#include "kq_baseed.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_testglscript.h"
#include "kq_testdialog.h"
#include "kq_testscn3d.h"
#include "kq_testwinbox.h"
#include "kq_winboxwindow.h"

namespace {

kq_ttestglscript &script = kq_testglscript;

constexpr kq_ttestdialogsize kDialog{"Obj3d property", 300, 130};

class kq_baseedobj3dpropertywindow : public kq_testglscriptwindow {
protected:
    void SetUp() override
    {
        kq_testglscriptwindow::SetUp();
        // A skip or failure in the base SetUp does not stop this one by itself. Returning here
        // leaves scene null, which tells TearDown that the editor was not installed.
        if (IsSkipped() || HasFatalFailure())
            return;
        kq_testglscript_idleincorner(200);
        kq_baseed_install();
        scene = kq_testscn3d_threechannels();
        kq_baseed_setptrscn3d(scene);
        // Object 1 stays unselected and shows whether the dialog changes more than the selection.
        kq_baseed_selectmore(0, 5);
        kq_baseed_selectmore(2, 5);
    }
    void TearDown() override
    {
        if (scene != nullptr) {
            kq_baseed_exit();
            kq_baseed_uninstall();
        }
        kq_testglscriptwindow::TearDown();
    }
    kq_tscn3d *scene = nullptr;
    kq_ttestdialogwindowdriver dialog;
};

} // namespace

TEST_F(kq_baseedobj3dpropertywindow, the_dialog_shows_the_current_object_and_unticking_channel1_leaves_one_channel)
{
    kq_screen_clear();
    std::vector<uint16_t> shown;
    // Frame 10 comes before the first click at 20, so the picture shows the dialog as it opened,
    // with "Channel1" still ticked.
    script.snapshots[10] = &shown;
    const kq_ttestdialogrect box = kq_testdialog_probe(kDialog, [](kq_twbwindow *w) {
        int value = 0;
        kq_winbox_windowcreatecheckboxressource(w, "Channel1", "Channel1", 2, 95, 0, 1, &value, 0);
        return "Channel1";
    });
    const int n = dialog.click(20, {box.x + 4, box.y + 4});
    // Six frames are left between the two clicks, so the untick is handled before the dialog
    // closes.
    dialog.click(n + 6, kq_testdialog_close(kDialog));
    EXPECT_EQ(kq_baseed_scn3dobj3dproperty(scene, -1), 0);
    std::vector<int> channels;
    for (int i = 0; i < 3; i++)
        channels.push_back(kq_obj3d_getfacenbchannel(kq_scn3d_getindexedobj3d(scene, i), 0));
    EXPECT_EQ(channels, (std::vector<int>{1, 3, 1}));
    // The buffer stays empty if frame 10 was not reached, so its size is checked before it is
    // compared as a picture.
    ASSERT_EQ(shown.size(), static_cast<size_t>(kq_testwinbox_width * kq_testwinbox_height));
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_frame(shown), "baseeditor", "obj3dproperty"));
}
