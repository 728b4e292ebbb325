// The IDE run on a real window with a software OpenGL, a level open in the
// editor: "Edit" / "Actor >" / "Insert" with a model picked opens "Actor
// property" on guard0 at the editor camera, saved with the level; "Edit" /
// "Path >" / "Edit" flown with the left button held and Enter lays keys
// 512 apart.
// CTest runs this binary through scripts/run-engine.sh, which gives it a
// virtual display of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_path.h"
#include "kq_str.h"
#include "kq_sys.h"
// first: the dialog driver for real windows needs it
#include "kq_testglscript.h"
#include "kq_testdialog.h"
#include "kq_baseeddialogdesktop.h"
#include "kq_baseedfloor.h"
#include "kq_baseedwindowview.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testidehome.h"
#include "kq_testmenubar.h"
#include "kq_testneed.h"
#include "kq_testpresent.h"
#include "kq_testwinbox.h"
#include "kq_tolvenar.h"

namespace {

kq_ttestglscript &script = kq_testglscript;

constexpr kq_ttestdialogsize kActor{"Actor property", 300, 92};
constexpr float kCamera[3] = {100, -200, 300};

// The level open in the editor with both cameras at kCamera, a model
// "guard" and a path "lane".
kq_tbase *openlevel()
{
    kq_tbase *level = kq_base_new();
    kq_baseed_setptrbase(level);
    kq_base_setcamerapos(level, kCamera[0], kCamera[1], kCamera[2]);
    std::copy(kCamera, kCamera + 3, ptr_tbaseed.camerapos);
    kq_base_insertmodel(level, "guard");
    kq_tpath *path = kq_path_new();
    kq_path_setname(path, "lane");
    kq_base_insertpath(level, path);
    return level;
}

// The path's keys, read by "File" / "Test base" while the IDE runs: its
// end frees the level.
std::vector<std::vector<float>> keys;
int readkeys()
{
    keys.clear();
    kq_tpath *path = kq_base_getindexedpath(ptr_tbaseed.ptrbase, 0);
    for (int k = 0; k < kq_path_getnbkey(path); k++) {
        std::vector<float> p(3);
        int a[3] = {};
        kq_path_getkey(path, k, &p[0], &p[1], &p[2], &a[0], &a[1], &a[2]);
        keys.push_back(p);
    }
    return 0;
}

struct kq_baseedtoolswindow : kq_baseeddialogdesktop {
    bool begin(int framecap)
    {
        if (!startide(framecap))
            return false;
        level = openlevel();
        return true;
    }
    kq_tbase *level = nullptr;
};

} // namespace

TEST_F(kq_baseedtoolswindow, edit_actor_insert_with_a_model_picked_saves_guard0_at_the_placement_point)
{
    KQ_TEST_NEEDDISPLAY();
    kq_ttestcapture capture;
    {
        kq_testhooks hooks(capture);
        ASSERT_TRUE(begin(1000));
        std::vector<uint16_t> shown;
        // "Edit" / "Actor        >" (its second row) / "Insert", then the
        // model list's only row.
        int n = popup(1, 1, 2, 3);
        n = dialog.select(n + 10, 0);
        script.snapshots[kq_testglscript_later(n + 30)] = &shown;
        n = dialog.click(n + 40, kq_testdialog_close(kActor));
        n = kq_baseedtest_typefile(dialog, pick(n + 20, 0, 6) + 36, "saved");
        exit(n + 60);
        EXPECT_EQ(kq_tolvenar_main(), 0);
        kq_testglscript.snapshots.clear();

        kq_tbase *saved = kq_base_load("saved.bse");
        ASSERT_NE(saved, nullptr);
        ASSERT_EQ(kq_base_getnbactor(saved), 1);
        kq_tactor *actor = kq_base_getindexedactor(saved, 0);
        EXPECT_STREQ(kq_actor_getname(actor), "guard0");
        // No world: the placement point is the camera.
        float p[3] = {};
        kq_actor_getfirstpos(actor, &p[0], &p[1], &p[2]);
        EXPECT_EQ(std::vector<float>(p, p + 3), std::vector<float>(kCamera, kCamera + 3));
        kq_base_free(saved);

        EXPECT_TRUE(kq_baseedtest_clientgolden(shown, kActor, "actorproperty"));
        stop();
    }
    for (const std::string &line : capture.console)
        EXPECT_EQ(line.find("Memory block"), std::string::npos) << line;
}

TEST_F(kq_baseedtoolswindow, the_path_editor_flown_with_enter_lays_keys_512_apart)
{
    KQ_TEST_NEEDDISPLAY();
    kq_ttestcapture capture;
    {
        kq_testhooks hooks(capture);
        ASSERT_TRUE(begin(1200));
        floorworld(level, 5000);
        // "Edit" / "Path         >" (its ninth row) / "Edit"; the path list,
        // the request and "Key distance" answered.
        int n = popup(1, 1, 9, 8);
        n = dialog.select(n + 10, 0);
        n = dialog.request(n + 10, true);
        const kq_ttestdialogpoint ok = kq_testdialog_button(kq_testdialog_valuebox, "Ok", 3, 14);
        n = dialog.value(n + 10, true);
        // The pointer stays on the Ok spot while flying, so the camera does
        // not turn.
        const int from = n + 10, to = from + 240;
        for (int f = n - 2; f < to + 10; f++)
            script.pointer[kq_testglscript_later(f)] = {ok.x, ok.y};
        kq_testglscript_key(kq_testglscript_later(from), SDL_SCANCODE_RETURN);
        kq_testglscript_button(kq_testglscript_later(from + 2), SDL_BUTTON_LEFT, true);
        kq_testglscript_button(kq_testglscript_later(to), SDL_BUTTON_LEFT, false);
        kq_testglscript_key(kq_testglscript_later(to + 3), SDL_SCANCODE_ESCAPE);
        keys.clear();
        ASSERT_EQ(kq_tolvenar_lendmenu("File", "Test base", readkeys), 0);
        n = pick(to + 20, 0, 17);
        exit(n + 20);
        EXPECT_EQ(kq_tolvenar_main(), 0);
        kq_tolvenar_lendmenu("File", "Test base", nullptr);
        // 7 units a frame for some 240 frames: the first key and three more.
        ASSERT_GE(keys.size(), 3u);
        EXPECT_EQ(keys[0], std::vector<float>(kCamera, kCamera + 3));
        for (size_t k = 1; k < keys.size(); k++) {
            const float d = std::hypot(keys[k][0] - keys[k - 1][0], keys[k][1] - keys[k - 1][1],
                                       keys[k][2] - keys[k - 1][2]);
            EXPECT_GE(d, 512.0f) << k;
            EXPECT_LT(d, 520.0f) << k;
        }
        stop();
    }
    for (const std::string &line : capture.console)
        EXPECT_EQ(line.find("Memory block"), std::string::npos) << line;
}
