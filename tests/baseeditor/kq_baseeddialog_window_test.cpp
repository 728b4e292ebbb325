// The IDE run on a real window with a software OpenGL, a level open in the
// editor: "Edit" / "Light >" / "Insert" on its own menu bar opens "Light
// property" on a light at the editor camera, whose "Ambient" is the saved
// level's; "Edit" / "Eventbox >" / "Insert" and a middle-button drag in the
// "Move" live view move the new box along x.
// CTest runs this binary through scripts/run-engine.sh, which gives it a
// virtual display of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_eventbox.h"
#include "kq_light.h"
#include "kq_str.h"
#include "kq_sys.h"
// first: the dialog driver for real windows needs it
#include "kq_testglscript.h"
#include "kq_testdialog.h"
#include "kq_baseeddialogclient.h"
#include "kq_baseedwindowview.h"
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

constexpr kq_ttestdialogsize kLight{"Light property", 300, 131};
constexpr kq_ttestdialogsize kEventbox{"Eventbox property", 305, 67};
constexpr float kCamera[3] = {100, -200, 300};

// The level open in the editor with both cameras at kCamera.
void openlevel()
{
    kq_tbase *level = kq_base_new();
    kq_baseed_setptrbase(level);
    kq_base_setcamerapos(level, kCamera[0], kCamera[1], kCamera[2]);
    std::copy(kCamera, kCamera + 3, ptr_tbaseed.camerapos);
}

// The first event box's position, read by "File" / "Test base" while the
// IDE runs: its end frees the level.
std::vector<float> boxpos;
int readbox()
{
    boxpos.assign(3, 0.0f);
    kq_teventbox *box = kq_base_getindexedeventbox(ptr_tbaseed.ptrbase, 0);
    if (box != nullptr)
        kq_eventbox_getfirstpos(box, &boxpos[0], &boxpos[1], &boxpos[2]);
    return 0;
}

struct kq_baseeddialogwindow : kq_testidehome {
    kq_ttestdialogwindowdriver dialog;
    // Bar menu k's row (separators counted, from 1) from frame n, then row
    // r of its pop-up; the frame after.
    int popup(int n, int k, int row, int r)
    {
        const kq_ttestdialogpoint item = kq_ttestmenu::item(k, row);
        dialog.click(n, kq_ttestmenu::title(k));
        dialog.click(n + 3, item);
        return dialog.click(n + 6, kq_ttestmenu::entry(k, item.y, r));
    }
    int pick(int n, int k, int row)
    {
        dialog.click(n, kq_ttestmenu::title(k));
        return dialog.click(n + 3, kq_ttestmenu::item(k, row));
    }
    // "File" / "Exit", Ok.
    void exit(int n) { dialog.request(pick(n, 0, 20), true); }
    // The IDE started on the golden's screen, the level open, the clock
    // forced; the pointer rests in the corner between the script's events.
    bool begin()
    {
        if (start(kq_testglscript_pollhook, kq_testide_desktophook<kq_testwinbox_width, kq_testwinbox_height>) != 1)
            return false;
        openlevel();
        kq_sys_forcetimer(kq_testglscript_frametime);
        kq_testglscript_idleincorner(kq_testglscript_later(1000));
        return true;
    }
};

} // namespace

TEST_F(kq_baseeddialogwindow, edit_light_insert_shows_the_dialog_and_ambient_is_saved_with_the_light_at_the_camera)
{
    KQ_TEST_NEEDDISPLAY();
    kq_ttestcapture capture;
    {
        kq_testhooks hooks(capture);
        ASSERT_TRUE(begin());
        const kq_ttestdialogrect ambient = kq_testdialog_probe(kLight, [](kq_twbwindow *w) {
            int value = 0;
            kq_winbox_windowcreatecheckboxressource(w, "Ambient", "Ambient", 149, 28, 0x10, 0, &value, 0);
            return "Ambient";
        });
        std::vector<uint16_t> shown;
        // "Edit" / "Light        >" (its third row) / "Insert".
        popup(1, 1, 3, 1);
        script.snapshots[kq_testglscript_later(30)] = &shown;
        int n = dialog.click(40, {ambient.x + 4, ambient.y + 4});
        n = dialog.click(n + 6, kq_testdialog_close(kLight));
        // "File" / "Save as base" with the name typed.
        n = kq_baseedtest_typefile(dialog, pick(n + 20, 0, 6) + 36, "saved");
        exit(n + 60);
        EXPECT_EQ(kq_tolvenar_main(), 0);
        kq_testglscript.snapshots.clear();

        kq_tbase *saved = kq_base_load("saved.bse");
        ASSERT_NE(saved, nullptr);
        ASSERT_EQ(kq_base_getnblight(saved), 1);
        kq_tlight *light = kq_base_getindexedlight(saved, 0);
        EXPECT_STREQ(kq_light_getname(light), "No_name");
        EXPECT_EQ(light->flags, 0x10u);
        float p[3] = {};
        kq_light_getfirstpos(light, &p[0], &p[1], &p[2]);
        EXPECT_EQ(std::vector<float>(p, p + 3), std::vector<float>(kCamera, kCamera + 3));
        kq_base_free(saved);

        // Its client where the centred open puts it; the frame and title
        // bar blend with the desktop behind.
        ASSERT_EQ(shown.size(), static_cast<size_t>(kq_testwinbox_width * kq_testwinbox_height));
        const kq_ttestdialogrect client = kq_baseedtest_dialogclient(kLight);
        ASSERT_GT(client.w, 0);
        EXPECT_TRUE(kq_testwinbox_checkgolden(kq_baseedtest_crop(shown, kq_testwinbox_width, client), "baseeditor",
                                              "lightproperty"));
        stop();
    }
    for (const std::string &line : capture.console)
        EXPECT_EQ(line.find("Memory block"), std::string::npos) << line;
}

TEST_F(kq_baseeddialogwindow, a_middle_button_drag_of_20_pixels_in_the_move_view_moves_the_box_20_along_x)
{
    KQ_TEST_NEEDDISPLAY();
    kq_ttestcapture capture;
    {
        kq_testhooks hooks(capture);
        ASSERT_TRUE(begin());
        // "Edit" / "Eventbox     >" (its seventh row) / "Insert": the level
        // has no floor, so the box stands at the camera.
        popup(1, 1, 7, 1);
        const kq_ttestdialogrect move = kq_testdialog_probe(kEventbox, [](kq_twbwindow *w) {
            kq_winbox_windowcreatebuttonressource(w, "Move", "Move", nullptr, 2, 55, 0, 0, 0);
            return "Move";
        });
        int n = dialog.click(40, {move.x + move.w / 2, move.y + move.h / 2});
        // The view runs: the pointer held at one spot, the middle button
        // down, 20 pixels right in two frames, up, then Escape.
        const int x = 320, y = 240, from = n + 20;
        for (int f = from - 2; f < from + 14; f++)
            script.pointer[kq_testglscript_later(f)] = {f < from + 3 ? x : f < from + 4 ? x + 10 : x + 20, y};
        kq_testglscript_button(kq_testglscript_later(from), SDL_BUTTON_MIDDLE, true);
        kq_testglscript_button(kq_testglscript_later(from + 8), SDL_BUTTON_MIDDLE, false);
        kq_testglscript_key(kq_testglscript_later(from + 11), SDL_SCANCODE_ESCAPE);
        n = dialog.click(from + 30, kq_testdialog_close(kEventbox));
        boxpos.clear();
        ASSERT_EQ(kq_tolvenar_lendmenu("File", "Test base", readbox), 0);
        n = pick(n + 20, 0, 17);
        exit(n + 20);
        EXPECT_EQ(kq_tolvenar_main(), 0);
        kq_tolvenar_lendmenu("File", "Test base", nullptr);
        EXPECT_EQ(boxpos, (std::vector<float>{kCamera[0] + 20, kCamera[1], kCamera[2]}));
        stop();
    }
    for (const std::string &line : capture.console)
        EXPECT_EQ(line.find("Memory block"), std::string::npos) << line;
}
