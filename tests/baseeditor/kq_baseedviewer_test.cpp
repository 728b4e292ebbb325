#include <gtest/gtest.h>

#include <fstream>

#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_keyboard.h"
#include "kq_mouse.h"
#include "kq_screen.h"
#include "kq_obj3d.h"
#include "kq_sys.h"
#include "kq_scn3d.h"
#include "kq_testidewindow.h"
#include "kq_world3d.h"
#include "kq_tolvenar.h"

namespace {

TEST(kq_baseedviewerdamp, a_rate_steps_toward_zero_less_an_eighth_and_stops_below_2)
{
    struct Case {
        int rate, want;
    };
    for (const Case c : {Case{100, 87}, Case{1, 0}, Case{-1, 0}, Case{0, 0}, Case{-100, -86}, Case{16, 14},
                         Case{-3, 0}, Case{4, 3}})
        EXPECT_EQ(kq_baseed_viewerdamp(c.rate), c.want) << c.rate;
}

// Frames of the viewers in the IDE on the null present, the software back
// end; no mouse moves unless the script says so.
class kq_baseedviewer : public kq_testidewindow {
protected:
    kq_baseedviewer() : kq_testidewindow(300) {}
    kq_tscn3d *scene = nullptr;
    void SetUp() override
    {
        kq_testidewindow::SetUp();
        scene = kq_scn3d_new();
        ptr_tbaseed.camerapos[0] = ptr_tbaseed.camerapos[1] = ptr_tbaseed.camerapos[2] = 0;
        ptr_tbaseed.cameraang[0] = ptr_tbaseed.cameraang[1] = ptr_tbaseed.cameraang[2] = 0;
        ptr_tbaseed.speed = 16;
    }
    void TearDown() override
    {
        kq_scn3d_free(scene);
        kq_testidewindow::TearDown();
    }
    // A floor at y 0 from -2000 to 2000 in x and z: two triangles.
    void floor()
    {
        kq_scn3d_insertobj3d(scene, "floor", 0, 0, 0);
        const float tri[2][3][2] = {{{-2000, -2000}, {2000, -2000}, {2000, 2000}},
                                    {{-2000, -2000}, {2000, 2000}, {-2000, 2000}}};
        for (const auto &t : tri) {
            kq_tstream *face = kq_scn3d_startinsertobj3dsimpleface(scene, 3);
            for (const auto &q : t)
                kq_scn3d_insertobj3dsimplepoint(scene, face, q[0], 0, q[1], 255, 255, 255, 255, 0, 0);
            kq_scn3d_insertobj3dsimpleface(scene, face, 0, 0, 0, 0, 255, 255, 255, 255, 2, 1);
        }
        kq_obj3d_setcollisionid(kq_scn3d_getindexedobj3d(scene, 0), 1);
        kq_scn3d_check(scene);
    }
};

TEST_F(kq_baseedviewer, plus_doubles_the_speed_and_one_up_to_65536_minus_halves_it)
{
    kq_tbaseedviewer v;
    for (float want : {33.0f, 67.0f, 135.0f}) {
        kq_baseed_viewerframe(&v, scene, nullptr, '+');
        EXPECT_EQ(ptr_tbaseed.speed, want);
    }
    ptr_tbaseed.speed = 40000;
    kq_baseed_viewerframe(&v, scene, nullptr, '+');
    EXPECT_EQ(ptr_tbaseed.speed, 65536.0f);
    kq_baseed_viewerframe(&v, scene, nullptr, '+');
    EXPECT_EQ(ptr_tbaseed.speed, 65536.0f);
    kq_baseed_viewerframe(&v, scene, nullptr, '-');
    EXPECT_EQ(ptr_tbaseed.speed, 32768.0f);
}

// Orbit from the start distance puts the camera at (0, 0, 1000); Tab three
// times is fly again with the distance kept.
TEST_F(kq_baseedviewer, tab_steps_the_modes_round_and_orbit_starts_at_1000_on_z)
{
    kq_tbaseedviewer v;
    kq_baseed_viewerframe(&v, scene, nullptr, 9);
    kq_baseed_viewerframe(&v, scene, nullptr, 9);
    EXPECT_EQ(v.mode, 2);
    kq_baseed_viewerframe(&v, scene, nullptr, 0);
    EXPECT_NEAR(ptr_tbaseed.camerapos[0], 0.0f, 1e-3);
    EXPECT_NEAR(ptr_tbaseed.camerapos[1], 0.0f, 1e-3);
    EXPECT_NEAR(ptr_tbaseed.camerapos[2], 1000.0f, 1e-3);
    v.distance = -500;
    kq_baseed_viewerframe(&v, scene, nullptr, 9);
    EXPECT_EQ(v.mode, 0);
    EXPECT_EQ(v.distance, -500.0f);
}

// Walk: over the floor the camera stands 170 above it, over nothing it
// keeps its height; the pitch is held to an eighth of a turn.
TEST_F(kq_baseedviewer, walking_stands_170_above_a_floor_and_keeps_the_height_over_nothing)
{
    floor();
    kq_tbaseedviewer v;
    v.mode = 1;
    ptr_tbaseed.camerapos[1] = -500;
    kq_baseed_viewerframe(&v, scene, nullptr, 0);
    EXPECT_NEAR(ptr_tbaseed.camerapos[1], -170.0f, 0.5f);
    ptr_tbaseed.camerapos[0] = 9000;
    ptr_tbaseed.camerapos[1] = -500;
    v.pitchrate = 3000;
    kq_baseed_viewerframe(&v, scene, nullptr, 0);
    EXPECT_EQ(ptr_tbaseed.camerapos[1], -500.0f);
    EXPECT_EQ(ptr_tbaseed.cameraang[0], 1024);
    v.mode = 0;
    v.pitchrate = 3000;
    kq_baseed_viewerframe(&v, scene, nullptr, 0);
    EXPECT_GT(ptr_tbaseed.cameraang[0], 1024) << "fly is not held";
}

// Fly at speed 16 and 16 ms frames, the camera unturned: each input moves
// by its vector; the buttons and wheel step by s t / 16 = 16.
TEST_F(kq_baseedviewer, fly_moves_by_the_buttons_the_motion_and_the_wheel)
{
    kq_sys_forcetimer(16);
    struct Case {
        const char *what;
        int dx, dy, dz, left, middle, right;
        float x, y, z;
        int yawrate;
    };
    const Case cases[] = {
        {"middle, dx 4", 4, 0, 0, 0, 2, 0, 16, 0, 0, 0},
        {"middle, dy 4", 0, 4, 0, 0, 2, 0, 0, -16, 0, 0},
        {"left", 0, 0, 0, 2, 0, 0, 0, 0, -16, 0},
        {"right", 0, 0, 0, 0, 0, 2, 0, 0, 16, 0},
        {"wheel 2", 0, 0, 2, 0, 0, 0, 0, 0, -32, 0},
        {"no button, dx 40", 40, 0, 0, 0, 0, 0, 0, 0, 0, -34}, // -39 less (-39 >> 3 = -5)
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ptr_tbaseed.camerapos[0] = ptr_tbaseed.camerapos[1] = ptr_tbaseed.camerapos[2] = 0;
        ptr_tbaseed.cameraang[0] = ptr_tbaseed.cameraang[1] = 0;
        ptr_tmouse[0] = kq_tmouse{};
        ptr_tmouse[0].deltax = c.dx;
        ptr_tmouse[0].deltay = c.dy;
        ptr_tmouse[0].deltaz = c.dz;
        ptr_tmouse[0].leftbutton = c.left;
        ptr_tmouse[0].middlebutton = c.middle;
        ptr_tmouse[0].rightbutton = c.right;
        kq_tbaseedviewer v;
        kq_baseed_viewerframe(&v, scene, nullptr, 0);
        EXPECT_NEAR(ptr_tbaseed.camerapos[0], c.x, 1e-3);
        EXPECT_NEAR(ptr_tbaseed.camerapos[1], c.y, 1e-3);
        EXPECT_NEAR(ptr_tbaseed.camerapos[2], c.z, 1e-3);
        EXPECT_EQ(v.yawrate, c.yawrate);
    }
    ptr_tmouse[0] = kq_tmouse{};
    kq_sys_forcetimer(0);
}

// The whole viewer on the scripted host: a typed "+" counts, a typed
// Escape ends it; the world viewer ends the same way.
TEST_F(kq_baseedviewer, the_viewers_run_until_escape_is_typed)
{
    floor();
    host->text(3, "+");
    host->key(6, 41, true);
    host->key(7, 41, false);
    EXPECT_EQ(kq_baseed_testscn3d(scene), 0);
    EXPECT_EQ(ptr_tbaseed.speed, 33.0f);
    EXPECT_LT(host->framesbegun, 12);

    kq_tworld3d *world = kq_world3d_new("w");
    kq_world3d_insertsector(world, kq_scn3d_addref(scene));
    const int n = host->framesbegun + 3;
    host->key(n, 41, true);
    host->key(n + 1, 41, false);
    EXPECT_EQ(kq_baseed_testworld3d(world), 0);
    EXPECT_LT(host->framesbegun, n + 20) << "the material install may show progress first";


    kq_world3d_free(world);
}

// An Escape held down from before the viewer types nothing in it: only
// the next press ends the run.
TEST_F(kq_baseedviewer, a_held_escape_without_a_typed_code_goes_on)
{
    host->key(2, 41, true);
    for (int f = 0; f < 4; f++) {
        kq_screen_flush();
        kq_keyboard_inkey();
    }
    ASSERT_EQ(host->framesbegun, 4);
    host->key(10, 41, false);
    host->key(12, 41, true);
    host->key(13, 41, false);
    EXPECT_EQ(kq_baseed_testscn3d(scene), 0);
    EXPECT_GE(host->framesbegun, 12);
    EXPECT_LT(host->framesbegun, 24);
}

// The command line's "scn" opens the viewer (1 after a typed Escape); an
// unreadable scene file is not taken.
TEST_F(kq_baseedviewer, the_command_line_opens_a_scene_file_in_the_viewer)
{
    floor();
    ASSERT_EQ(kq_scn3d_save(scene, "x.scn"), 0);
    {
        std::ofstream("bad.scn") << "not a scene";
    }
    host->key(4, 41, true);
    host->key(5, 41, false);
    EXPECT_EQ(kq_tolvenar_command("x.scn"), 1);
    EXPECT_LT(host->framesbegun, 10);
    EXPECT_EQ(kq_tolvenar_command("bad.scn"), 0);
}

} // namespace
