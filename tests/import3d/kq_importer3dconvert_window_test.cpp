// A person's import in the real window with a software OpenGL: a record
// whose texture is missing converts with its progress windows, the red
// warning and the summary in the console view, which the person closes;
// the scene is still saved and returned.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "kq_file.h"
#include "kq_importer3d.h"
#include "kq_scn3d.h"
#include "kq_screen.h"
#include "kq_scratchbuffer.h"
#include "kq_testglscript.h"
#include "kq_testwinbox.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxwindow.h"

namespace {

class kq_importer3dconvertwindow : public kq_testglscriptdirwindow {
protected:
    void SetUp() override
    {
        kq_testglscriptdirwindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        kq_testglscript_idleincorner(900);
        kq_file_setcurrentdirectory((dir.string() + "/").c_str());
        kq_tolvenar_updateoption();
    }
};

kq_timporter3d *wallrecord(const char *texture)
{
    kq_timporter3d *r = kq_importer3d_new();
    kq_importer3d_scenesetname(r, "wall", nullptr);
    kq_importer3d_scenesetoptimizationlevel(r, 0);
    kq_importer3d_scenesetscale(r, 256);
    kq_importer3d_scenesetreleaselight(r, 0);
    kq_importer3d_scenesettargetfile(r, "wall.scn");
    kq_importer3d_materialinsert(r, "brick");
    kq_importer3d_materialinsertchannel(r, nullptr, texture, "gt", 255, 255, 255, 255);
    kq_importer3d_objinsert(r, "wall", 0, 0, 0);
    kq_importer3d_faceinsert(r, 0, 0, 0, 100, 0, 0, 100, 100, 0, "brick");
    return r;
}

} // namespace

// Where the centred console window puts its "Close" button.
void closebutton(int *x, int *y)
{
    kq_tbitmap *b = kq_winbox_windowcreatebitmap("Winbox console", 298, 195, nullptr, 0, 0, 0);
    kq_twbwindow *w = kq_winbox_windowcreate("Winbox console", b, nullptr, kq_wbwindow_flagnone, -1, -1);
    ASSERT_NE(w, nullptr);
    kq_winbox_windowcreatebuttonressource(w, "Close", "Close", nullptr, 272, 183, 0, 0, 0);
    *x = kq_winbox_windowgetrealposxressource(w, "Close") + 4;
    *y = kq_winbox_windowgetrealposyressource(w, "Close") + 4;
    kq_winbox_windowkill(w);
    kq_scratchbuffer_purge();
}

TEST_F(kq_importer3dconvertwindow, a_missing_texture_ends_in_the_console_the_person_closes)
{
    int cx = 0, cy = 0;
    closebutton(&cx, &cy);
    kq_screen_clear();
    // The same record with a texture found takes as many frames up to the
    // end, where the console would open.
    kq_timporter3d *probe = wallrecord("");
    const int before = kq_testglscript.frame;
    kq_scn3d_free(kq_importer3d_convert(probe));
    const int frames = kq_testglscript.frame - before;
    kq_importer3d_free(probe);
    std::filesystem::remove("wall.scn");

    kq_screen_clear();
    kq_timporter3d *r = wallrecord("maps/missing.tga");
    std::vector<uint16_t> progress, console;
    kq_testglscript.snapshots[kq_testglscript_later(1)] = &progress;
    kq_testglscript.snapshots[kq_testglscript_later(frames + 4)] = &console;
    kq_testglscript_click(kq_testglscript_later(frames + 6), cx, cy);
    kq_tscn3d *scene = kq_importer3d_convert(r);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(kq_scn3d_getnbobj3d(scene), 1);
    EXPECT_TRUE(std::filesystem::exists("wall.scn")) << "saved before the console opened";
    ASSERT_EQ(progress.size(), static_cast<size_t>(kq_testwinbox_width * kq_testwinbox_height));
    ASSERT_EQ(console.size(), progress.size());
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_frame(progress), "import3d", "convertprogress"));
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_frame(console), "import3d", "convertconsole"));
    kq_scn3d_free(scene);
    kq_importer3d_free(r);
}
