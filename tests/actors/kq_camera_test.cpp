/*
 * Tests the single global camera: its settings, fixed cameras, follow modes, smoothing, shock,
 * message queue and what happens when things it points to are freed. A test places boxes and
 * actors first, installs the camera on the level, chooses mode and parent actor, then runs frames
 * on a scripted driver clock and reads the level's camera back. A fixed camera whose box holds the
 * actor comes before the queue, and a queued message comes before the follow mode. An inertia of
 * 256 turns smoothing off, which is why most values can be compared exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "kq_actor.h"
#include "kq_automat.h"
#include "kq_base.h"
#include "kq_camera.h"
#include "kq_driver.h"
#include "kq_eventbox.h"
#include "kq_field.h"
#include "kq_math.h"
#include "kq_path.h"
#include "kq_projectile.h"
#include "kq_testautomat.h"
#include "kq_testfixtures.h"
#include "kq_xarray.h"

namespace {

// Modes 0, 1 and 2 are first, third and iso, so 5 lies outside them.
constexpr int kq_camera_modenone = 5; // follows nothing: only messages move the camera

// A level with a sheet, an actor to follow and the scripted clock; the
// camera is uninstalled before the level goes.
class kq_cameratest : public kq_testautomat {
protected:
    // The sheet has to exist before a camera is installed, since install reads the settings from
    // it and adds the missing keys.
    void SetUp() override
    {
        kq_testautomat::SetUp();
        kq_base_setfield(level, kq_field_new());
        modelindex = model("m", {});
    }
    void TearDown() override
    {
        kq_camera_uninstall();
        kq_testautomat::TearDown();
    }
    // A new frame of ms milliseconds on the driver's clock.
    void tick(int ms)
    {
        host->framems = ms;
        kq_tdriverevent event;
        while (host->pollevent(&event) != 0) {
        }
        kq_driver_updatetimer();
        // The shock steps depend on this clock, so it has to read exactly ms. A failed ASSERT
        // returns from tick alone, not from the test.
        ASSERT_EQ(kq_driver_gettimer(), ms);
    }
    void frame(int ms)
    {
        tick(ms);
        kq_camera_manage();
    }
    // An installed actor standing still at the place.
    kq_tactor *standing(float x, float y, float z)
    {
        kq_tactor *a = actor(modelindex, x, y, z);
        place(a, x, y, z);
        return a;
    }
    // The previous place is set as well, so that putting the actor elsewhere does not read as a
    // move between two frames.
    static void place(kq_tactor *a, float x, float y, float z)
    {
        kq_actor_setpos(a, x, y, z);
        a->previouspos[0] = x;
        a->previouspos[1] = y;
        a->previouspos[2] = z;
    }
    // A sphere trigger box of the level.
    kq_teventbox *box(const char *name, float x, float y, float z, float radius)
    {
        kq_teventbox *b = kq_eventbox_new();
        kq_eventbox_setname(b, name);
        kq_eventbox_enable(b);
        kq_eventbox_settype(b, kq_eventboxtype_sphere);
        kq_eventbox_setpos(b, x, y, z);
        kq_eventbox_setradius(b, radius);
        // From here the level owns the box; a test keeps the pointer just to change it or to find
        // its index.
        kq_base_inserteventbox(level, b);
        return b;
    }
    // An actor of the level by name, placed at first, with these keys (no
    // sheet when sheet is false).
    kq_tactor *placed(const char *name, float x, float y, float z, int ax, int ay, int az,
                      const std::vector<std::pair<std::string, std::string>> &keys, bool sheet = true)
    {
        // Fixed cameras are gathered when the camera is installed, so this has to be called before
        // follow or kq_camera_install.
        const int index = kq_base_insertactor(level, name, modelindex, x, y, z, ax, ay, az);
        kq_tactor *a = kq_base_getindexedactor(level, index);
        if (sheet) {
            kq_tfield *f = kq_field_new();
            for (const auto &k : keys)
                kq_field_insertkey(f, k.first.c_str(), k.second.c_str(), "");
            kq_actor_setfield(a, f);
        }
        return a;
    }
    void setcamera(float x, float y, float z, int ax, int ay, int az)
    {
        kq_base_setcamerapos(level, x, y, z);
        kq_base_setcameraang(level, ax, ay, az);
    }
    std::vector<float> camerapos()
    {
        float x = 0, y = 0, z = 0;
        kq_base_getcamerapos(level, &x, &y, &z);
        return {x, y, z};
    }
    std::vector<int> cameraang()
    {
        int x = 0, y = 0, z = 0;
        kq_base_getcameraang(level, &x, &y, &z);
        return {x, y, z};
    }
    // Installed on the level with both inertias off, following the actor in
    // the mode.
    void follow(kq_tactor *a, int mode)
    {
        // Installing again replaces the former camera together with its queue, so a loop that
        // calls follow for each case starts anew.
        kq_camera_install(level);
        ASSERT_NE(ptr_tcamera, nullptr);
        kq_camera_setinertiapos(256);
        kq_camera_setinertiaang(256);
        kq_camera_setmode(mode);
        kq_camera_setparentactor(a);
    }
    // Reads the camera directly, so one has to be installed.
    static int nbfixed() { return kq_xarray_getnbcell(ptr_tcamera->fixed); }
    int modelindex = -1;
};

// ---- install ----

TEST_F(kq_cameratest, install_on_a_sheet_without_keys_inserts_the_nine_in_order_with_defaults_and_controls)
{
    kq_camera_install(level);
    ASSERT_NE(ptr_tcamera, nullptr);
    // Nine settings between two separators make eleven keys, in sheet order. The values are
    // compared as the text the sheet stores, so floats carry five decimals.
    struct {
        const char *name, *value, *control;
    } const want[] = {
        {"----------0----------", "", "separator"},
        {"camera_mode", "first", "list(first,third,iso)"},
        {"camera_height", "-180.00000", "float1"},
        {"camera_distance", "200.00000", "float1"},
        {"camera_cylinder", "10.00000", "float1"},
        {"camera_sphere", "-100.00000", "float1"},
        {"camera_inertiapos", "256", "int1limit(0,256)"},
        {"camera_inertiaang", "192", "int1limit(0,256)"},
        {"camera_fov", "1536", "int1limit(512,3000)"},
        {"camera_offsetangle", "0,0,0", "int3limit(-4096,4096,-4096,4096,-4096,4096)"},
        {"----------1----------", "", "separator"},
    };
    kq_tfield *f = kq_base_getfield(level);
    ASSERT_EQ(kq_field_getnbkey(f), 11);
    for (int i = 0; i < 11; i++) {
        EXPECT_STREQ(kq_field_getindexedkeyname(f, i), want[i].name) << i;
        EXPECT_STREQ(kq_field_getindexedkeyvalue(f, i), want[i].value) << i;
        EXPECT_STREQ(kq_field_getindexedkeycontrol(f, i), want[i].control) << i;
    }
    const kq_tcamera *c = ptr_tcamera;
    // The camera must hold the same defaults as the sheet. The inertias are whole numbers there
    // and floats here.
    EXPECT_EQ(c->level, level);
    EXPECT_EQ(c->enabled, 1);
    EXPECT_EQ(c->mode, kq_camera_modefirst);
    EXPECT_EQ(c->parentactor, nullptr);
    EXPECT_EQ(c->height, -180.0f);
    EXPECT_EQ(c->distance, 200.0f);
    EXPECT_EQ(c->colcylinder, 10.0f);
    EXPECT_EQ(c->colsphere, -100.0f);
    EXPECT_EQ(c->inertiapos, 256.0f);
    EXPECT_EQ(c->inertiaang, 192.0f);
    EXPECT_EQ(c->fov, 1536);
    EXPECT_EQ(c->shockattenuation, 0.9f);
    EXPECT_EQ(c->shockcorrection, 16.0f);
    EXPECT_EQ(c->shockactive, 0);
    // -1 stands for an empty queue.
    EXPECT_EQ(kq_camera_getcurrentmessage(), -1);
    EXPECT_EQ(nbfixed(), 0);
}

TEST_F(kq_cameratest, the_level_settings_choose_the_mode_in_any_case_and_read_the_rest)
{
    struct {
        const char *mode;
        int want;
    } const cases[] = {
        {"third", 1}, {"Third", 1}, {"ISO", 2}, {"iso", 2}, {"first", 0}, {"orbit", 0},
    };
    // Upper or lower case makes no difference, and an unknown name such as orbit falls back to
    // first, which is 0.
    for (const auto &c : cases) {
        kq_tfield *f = kq_field_new();
        kq_field_insertkey(f, "camera_mode", c.mode, "");
        kq_field_insertkey(f, "camera_inertiapos", "100", "");
        kq_field_insertkey(f, "camera_offsetangle", "10,-20,30", "");
        kq_field_insertkey(f, "camera_fov", "2000", "");
        // Freed through the level's pointer before setfield replaces it; afterwards the old sheet
        // could not be reached.
        kq_field_free(kq_base_getfield(level));
        kq_base_setfield(level, f);
        kq_camera_install(level);
        EXPECT_EQ(kq_camera_getmode(), c.want) << c.mode;
        EXPECT_EQ(kq_camera_getinertiapos(), 100.0f) << c.mode;
        EXPECT_EQ(kq_camera_getfov(), 2000) << c.mode;
        int x = 0, y = 0, z = 0;
        kq_camera_getoffsetang(&x, &y, &z);
        EXPECT_EQ(std::vector<int>({x, y, z}), std::vector<int>({10, -20, 30})) << c.mode;
    }
}

TEST_F(kq_cameratest, setters_clamp_the_field_of_view_and_the_inertias_and_keep_a_nan)
{
    kq_camera_install(level);
    struct {
        // The limits 512 and 3000 pass unchanged. The smallest int is written as a difference
        // because 2147483648 does not fit an int.
        int fov, wantfov;
    } const fovs[] = {{100, 512}, {5000, 3000}, {512, 512}, {3000, 3000}, {1024, 1024}, {-2147483647 - 1, 512}};
    for (const auto &c : fovs) {
        kq_camera_setfov(c.fov);
        EXPECT_EQ(kq_camera_getfov(), c.wantfov) << c.fov;
    }
    struct {
        float value, want;
    } const inertias[] = {{-3, 0}, {300, 256}, {0, 0}, {256, 256}, {12.5f, 12.5f}};
    for (const auto &c : inertias) {
        kq_camera_setinertiaang(c.value);
        kq_camera_setinertiapos(c.value);
        EXPECT_EQ(kq_camera_getinertiaang(), c.want) << c.value;
        EXPECT_EQ(kq_camera_getinertiapos(), c.want) << c.value;
    }
    // NaN compares false with both limits, so clamping lets it through. It also differs from
    // itself, hence isnan instead of EXPECT_EQ.
    kq_camera_setinertiaang(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(kq_camera_getinertiaang()));
}

TEST_F(kq_cameratest, without_a_camera_every_operation_does_nothing_and_gives_zero)
{
    ASSERT_EQ(ptr_tcamera, nullptr);
    // Installing on a null level makes no camera, so the calls below still meet a null pointer.
    kq_camera_install(nullptr);
    EXPECT_EQ(ptr_tcamera, nullptr);
    kq_camera_manage();
    kq_camera_setfov(1000);
    kq_camera_shock(100, 0.9f, 16.0f);
    kq_camera_pushmessagewait(10);
    kq_camera_killnextmessage();
    kq_camera_killallmessage();
    EXPECT_EQ(kq_camera_getfov(), 0);
    EXPECT_EQ(kq_camera_isenabled(), 0);
    EXPECT_EQ(kq_camera_getnbmessage(), 0);
    EXPECT_EQ(kq_camera_getcurrentmessage(), -1);
    // The nines show that the getter writes zeros and does not just leave its arguments alone.
    int x = 9, y = 9, z = 9;
    kq_camera_getcurrentang(&x, &y, &z);
    EXPECT_EQ(x + y + z, 0);
}

TEST_F(kq_cameratest, uninstall_and_a_second_install_leave_no_tracked_block_behind)
{
    box("b0", 0, 0, 500, 50);
    placed("fixedcamera_a", 1, 2, 3, 0, 0, 0, {{"eventbox0", "b0"}});
    // The keys added by a first install stay in the sheet, so the blocks are counted after one
    // install and uninstall. Otherwise the keys would look like a leak.
    kq_camera_install(level); // the level's sheet gains its keys once
    kq_camera_uninstall();
    const int before = liveblocks();
    kq_camera_install(level);
    // These messages are part of the installed count, so the second install falls below it when it
    // frees them with the old camera.
    kq_camera_pushmessagewait(0);
    kq_camera_pushmessagerotate(1, 2, 3, 100);
    ASSERT_EQ(nbfixed(), 1);
    const int installed = liveblocks();
    EXPECT_GT(installed, before);
    kq_camera_install(level);
    EXPECT_EQ(kq_camera_getnbmessage(), 0) << "a new camera starts with an empty queue";
    EXPECT_LT(liveblocks(), installed) << "the replaced camera was freed, its messages with it";
    kq_camera_uninstall();
    EXPECT_EQ(ptr_tcamera, nullptr);
    EXPECT_EQ(liveblocks(), before);
}

// ---- fixed cameras ----

TEST_F(kq_cameratest, fixed_cameras_take_their_trigger_boxes_up_to_the_first_missing_key_or_unknown_box)
{
    box("b0", 0, 0, 500, 50);
    box("b1", 0, 0, 1000, 50);
    box("b2", 0, 0, 1500, 50);
    // A name has to begin with fixedcamera_, in any case: FixedCamera_gap counts, the name without
    // the underscore and the one starting with x do not. The keys eventbox0, eventbox1 and so on
    // are read until one is missing or names no box, so b2 is out of reach here, and the camera
    // whose first key is unknown gets no box and is left out.
    placed("FixedCamera_gap", 10, 20, 30, 100, 200, 300, {{"eventbox0", "b0"}, {"eventbox2", "b2"}, {"locked", "1"}});
    placed("fixedcamera_unknown", 0, 0, 0, 0, 0, 0, {{"eventbox0", "nowhere"}, {"eventbox1", "b1"}});
    placed("fixedcamera_nosheet", 0, 0, 0, 0, 0, 0, {}, false);
    placed("fixedcamera", 0, 0, 0, 0, 0, 0, {{"eventbox0", "b1"}});
    placed("xfixedcamera_", 0, 0, 0, 0, 0, 0, {{"eventbox0", "b1"}});
    // Starts inside b2, the box behind the gap in the keys.
    kq_tactor *a = standing(0, 0, 1500);
    follow(a, kq_camera_modenone);
    ASSERT_EQ(nbfixed(), 1) << "only the first actor names a box that opens its list";
    const kq_tcamerafixed *f = static_cast<kq_tcamerafixed *>(kq_xarray_getcell(ptr_tcamera->fixed, 0, 0));
    EXPECT_EQ(f->locked, 1);
    EXPECT_EQ(kq_xarray_getnbcell(f->boxes), 1) << "key 1 is missing: box 2 is never read";

    // A place no fixed camera has, so that a camera left alone can be told from a triggered one.
    setcamera(-1, -2, -3, 0, 0, 0);
    frame(16);
    EXPECT_EQ(camerapos(), std::vector<float>({-1, -2, -3})) << "standing in box 2 triggers nothing";
    place(a, 0, 0, 500);
    frame(16);
    EXPECT_EQ(camerapos(), std::vector<float>({10, 20, 30})) << "box 0 triggers the locked camera";
    EXPECT_EQ(cameraang(), std::vector<int>({100, 200, 300}));
}

TEST_F(kq_cameratest, of_two_fixed_cameras_holding_the_actor_the_first_wins_and_an_unlocked_one_looks_at_it)
{
    box("b0", 0, 0, 500, 50);
    // Both cameras use b0 and the second is the locked one, so it is the order of insertion that
    // decides and not the lock.
    placed("fixedcamera_first", 100, -50, 0, 0, 0, 0, {{"eventbox0", "b0"}});
    placed("fixedcamera_second", 999, 999, 999, 1, 2, 3, {{"eventbox0", "b0"}, {"locked", "1"}});
    kq_tactor *a = standing(0, 0, 500);
    follow(a, kq_camera_modefirst);
    ASSERT_EQ(nbfixed(), 2);
    // Shows whether the queue runs: its elapsed time stays 0 while a fixed camera has the view.
    kq_camera_pushmessagewait(0);
    frame(16);
    EXPECT_EQ(camerapos(), std::vector<float>({100, -50, 0}));
    int ax = 0, ay = 0;
    // The point looked at is the actor at (0, 0, 500) with the height added to its y. The height
    // is -180 by default, and negative is up.
    kq_math_vectortoangle(100, -50, 0, 0, 0 + kq_camera_getheight(), 500, &ax, &ay);
    EXPECT_EQ(cameraang(), std::vector<int>({ax, ay, 0})) << "turned toward the actor raised by the height";
    EXPECT_EQ(ptr_tcamera->elapsed, 0.0f) << "the message queue waits while a fixed camera rules";
}

// A box the level deletes leaves every fixed camera; one left without a
// box goes (under ASan a freed box tested shows).
TEST_F(kq_cameratest, a_trigger_box_the_level_deletes_leaves_the_fixed_cameras)
{
    kq_teventbox *b0 = box("b0", 0, 0, 500, 50);
    box("b1", 0, 0, 1000, 50);
    // This camera has a second box to fall back on and the next has none, so deleting b0 keeps the
    // first and removes the second.
    placed("fixedcamera_both", 10, 20, 30, 1, 2, 3, {{"eventbox0", "b0"}, {"eventbox1", "b1"}, {"locked", "1"}});
    placed("fixedcamera_one", 999, 999, 999, 0, 0, 0, {{"eventbox0", "b0"}, {"locked", "1"}});
    kq_tactor *a = standing(0, 0, 500);
    follow(a, kq_camera_modenone);
    ASSERT_EQ(nbfixed(), 2);
    // The camera's list is right as soon as the delete returns, with no frame run in between.
    kq_base_deleteeventbox(level, kq_base_geteventboxindex(level, b0));
    ASSERT_EQ(nbfixed(), 1);
    const kq_tcamerafixed *f = static_cast<kq_tcamerafixed *>(kq_xarray_getcell(ptr_tcamera->fixed, 0, 0));
    EXPECT_EQ(f->pos[0], 10.0f);
    EXPECT_EQ(kq_xarray_getnbcell(f->boxes), 1);
    setcamera(-1, -2, -3, 0, 0, 0);
    frame(16);
    EXPECT_EQ(camerapos(), std::vector<float>({-1, -2, -3})) << "the deleted box triggers nothing";
    // Inside b1, the box that is left, the first camera still triggers.
    place(a, 0, 0, 1000);
    frame(16);
    EXPECT_EQ(camerapos(), std::vector<float>({10, 20, 30}));
    // Freeing the boxes together has to clear the list as well, and the frame after it runs with
    // no fixed camera left.
    kq_base_freeeventbox(level);
    EXPECT_EQ(nbfixed(), 0);
    frame(16);
}

// ---- following and smoothing ----

TEST_F(kq_cameratest, position_inertia_256_takes_the_target_128_goes_half_way_and_0_stays)
{
    // A frame covers inertia / 256 of the distance: at 128 that is half, so 100 gives 50, 40 gives
    // 20 and -60 gives -30. The actor has no automat, so no head height is added to y.
    struct {
        float inertia;
        std::vector<float> want;
    } const cases[] = {
        {256, {100, 40, -60}},
        {128, {50, 20, -30}},
        {0, {0, 0, 0}},
    };
    kq_tactor *a = standing(100, 40, -60);
    for (const auto &c : cases) {
        follow(a, kq_camera_modefirst);
        kq_camera_setinertiapos(c.inertia);
        // Back to the origin for each case, since the one before moved the level's camera.
        setcamera(0, 0, 0, 0, 0, 0);
        frame(16);
        EXPECT_EQ(camerapos(), c.want) << c.inertia;
    }
}

TEST_F(kq_cameratest, angle_inertia_192_from_0_toward_8000_takes_the_shorter_way_to_8048)
{
    kq_tactor *a = standing(0, 0, 0);
    kq_actor_setang(a, 0, 8000, 0);
    follow(a, kq_camera_modefirst);
    kq_camera_setinertiaang(192);
    frame(16);
    int x = 0, y = 0, z = 0;
    kq_camera_getcurrentang(&x, &y, &z);
    // The shorter way from 0 to 8000 is 192 back. 192 / 256 of that is 144, and 0 - 144 wraps to
    // 8192 - 144 = 8048.
    EXPECT_EQ(y, 8048);
    EXPECT_EQ(cameraang()[1], 8048);
}

TEST_F(kq_cameratest, first_person_stands_at_the_head_and_takes_the_head_and_body_angles)
{
    kq_tactor *a = standing(10, 20, 30);
    // The body's x and the head's y and z get values of their own, so an angle taken from the
    // wrong part would show.
    kq_actor_setang(a, 1, 8192 + 300, 77);
    kq_actor_setheadang(a, -100, 5, 6);
    kq_automat_setheadstandardheight(kq_actor_createautomat(a), -50);
    follow(a, kq_camera_modefirst);
    frame(16);
    // The automat's head height gives 20 - 50 = -30. For the angles, -100 wraps to 8092 and 8192 +
    // 300 wraps to 300.
    EXPECT_EQ(camerapos(), std::vector<float>({10, -30, 30}));
    EXPECT_EQ(cameraang(), std::vector<int>({8092, 300, 77})) << "head x and body y masked, body z as it is";
}

TEST_F(kq_cameratest, iso_takes_the_offset_angles_exactly_and_leaves_the_current_angles)
{
    kq_tactor *a = standing(10, 20, 30);
    kq_actor_setang(a, 0, 4000, 0);
    follow(a, kq_camera_modeiso);
    // An inertia of 100 would show as a partial turn if iso smoothed its angles. They come out in
    // full, and -700 is not even wrapped.
    kq_camera_setinertiaang(100);
    kq_camera_setoffsetang(-700, 1200, 5);
    kq_camera_setcurrentang(1, 2, 3);
    frame(16);
    EXPECT_EQ(cameraang(), std::vector<int>({-700, 1200, 5}));
    int x = 0, y = 0, z = 0;
    kq_camera_getcurrentang(&x, &y, &z);
    EXPECT_EQ(std::vector<int>({x, y, z}), std::vector<int>({1, 2, 3}));
    // These go in as the actor's place and come back as the camera's for the given angles, height
    // and distance.
    float ex = 10, ey = 20, ez = 30;
    kq_base_setcamerafollow(level, &ex, &ey, &ez, -700, 1200, 5, kq_camera_getheight(), kq_camera_getdistance());
    EXPECT_EQ(camerapos(), std::vector<float>({ex, ey, ez}));
}

TEST_F(kq_cameratest, third_person_in_the_open_stands_behind_the_actor_at_its_angles_plus_the_offset)
{
    kq_tactor *a = standing(10, 20, 30);
    kq_actor_setang(a, 0, 1000, 0);
    kq_actor_setheadang(a, 300, 0, 0);
    follow(a, kq_camera_modethird);
    kq_camera_setoffsetang(100, 24, 0);
    frame(16);
    // The head's x of 300 plus 100 gives 400, and the body's y of 1000 plus 24 gives 1024.
    EXPECT_EQ(cameraang(), std::vector<int>({400, 1024, 0}));
    float ex = 10, ey = 20, ez = 30;
    kq_base_setcamerafollow(level, &ex, &ey, &ez, 400, 1024, 0, kq_camera_getheight(), kq_camera_getdistance());
    EXPECT_EQ(camerapos(), std::vector<float>({ex, ey, ez}));
}

TEST_F(kq_cameratest, third_person_behind_a_solid_box_is_pushed_out_of_it_and_looks_at_the_actor)
{
    // With the actor at angle 0, height -180 and distance 200, the follow puts the camera at z
    // 200. The box at z 100 then lies between the camera and the actor.
    kq_teventbox *wall = box("wall", 0, -180, 100, 30);
    kq_eventbox_setcollisionid(wall, 1);
    kq_tactor *a = standing(0, 0, 0);
    follow(a, kq_camera_modethird);
    kq_camera_setcolsphere(5.0f);
    frame(16);
    const std::vector<float> p = camerapos();
    EXPECT_LT(p[2], 200.0f) << "not left behind the box where the follow put it";
    // The offset from the box's centre at (0, -180, 100), whose length is compared with the radius
    // of 30.
    const float dx = p[0], dy = p[1] + 180.0f, dz = p[2] - 100.0f;
    EXPECT_GE(std::sqrt(dx * dx + dy * dy + dz * dz), 30.0f) << "pushed out of the box";
    int ax = 0, ay = 0;
    // Pushed off its place, the camera can no longer use the actor's own angles, so it turns
    // toward the actor raised by the height.
    kq_math_vectortoangle(p[0], p[1], p[2], 0, kq_camera_getheight(), 0, &ax, &ay);
    EXPECT_EQ(cameraang(), std::vector<int>({ax, ay, 0}));
    int x = 0, y = 0, z = 0;
    kq_camera_getcurrentang(&x, &y, &z);
    EXPECT_EQ(std::vector<int>({x, y}), std::vector<int>({ax, ay})) << "the turn is written into the current angles";
}

TEST_F(kq_cameratest, without_a_parent_actor_or_disabled_nothing_moves_and_messages_wait)
{
    kq_tactor *a = standing(100, 0, 0);
    follow(a, kq_camera_modefirst);
    kq_camera_pushmessagerotate(0, 2048, 0, 100);
    setcamera(1, 2, 3, 4, 5, 6);
    // The camera is held in two ways in turn, disabled with an actor and then enabled without one.
    // If either frame played the rotate, its elapsed time would not be 0.
    kq_camera_disable();
    frame(16);
    ptr_tcamera->parentactor = nullptr;
    kq_camera_enable();
    frame(16);
    EXPECT_EQ(camerapos(), std::vector<float>({1, 2, 3}));
    EXPECT_EQ(cameraang(), std::vector<int>({4, 5, 6}));
    EXPECT_EQ(ptr_tcamera->elapsed, 0.0f);
    EXPECT_EQ(kq_camera_getnbmessage(), 1);
}

// ---- shock ----

TEST_F(kq_cameratest, the_shock_runs_one_step_per_14_ms_of_the_driver_clock_from_1_to_100)
{
    // The steps are ms / 14 rounded down and held between 1 and 100: 13 gives 0 and so 1, 100
    // gives 7, 1399 gives 99, and 1500 gives 107 and so 100.
    struct {
        int ms, steps;
    } const cases[] = {{7, 1}, {13, 1}, {28, 2}, {100, 7}, {1399, 99}, {1500, 100}, {2000, 100}};
    kq_tactor *a = standing(0, 0, 0);
    follow(a, kq_camera_modenone);
    // The other clock stays at 16 ms, so counts that grow with c.ms have to come from the driver's
    // clock.
    kq_sys_forcetimer(16);
    for (const auto &c : cases) {
        // No damping and no pull back: each step adds the impulse once.
        kq_camera_shock(1, 1.0f, 1e30f);
        for (int k = 0; k < 3; k++) {
            // Overwrites what the shock began with, so that after n steps the offset is exactly n.
            ptr_tcamera->shockoffset[k] = 0.0f;
            ptr_tcamera->shockimpulse[k] = 1.0f;
        }
        frame(c.ms);
        EXPECT_EQ(ptr_tcamera->shockoffset[0], static_cast<float>(c.steps)) << c.ms;
    }
}

TEST_F(kq_cameratest, a_shock_of_power_0_ends_after_its_first_step)
{
    kq_tactor *a = standing(0, 0, 0);
    follow(a, kq_camera_modenone);
    kq_camera_shock(0, 0.9f, 16.0f);
    // The shock is active until a frame runs. That one step finds nothing left to swing and turns
    // it off.
    EXPECT_EQ(ptr_tcamera->shockactive, 1);
    frame(16);
    EXPECT_EQ(ptr_tcamera->shockactive, 0);
}

TEST_F(kq_cameratest, a_shake_moves_the_camera_and_settles_back_to_the_target)
{
    kq_tactor *a = standing(10, 20, 30);
    follow(a, kq_camera_modefirst);
    kq_camera_shock(50, 0.9f, 16.0f);
    frame(16);
    EXPECT_NE(camerapos(), std::vector<float>({10, 20, 30}));
    // A frame of 100 ms runs 7 steps, so the shock has up to 1400 steps to settle.
    for (int i = 0; i < 200 && ptr_tcamera->shockactive != 0; i++)
        frame(100);
    EXPECT_EQ(ptr_tcamera->shockactive, 0);
    // One frame more with the shock off, so that no offset of the last step is left in the place
    // compared.
    frame(16);
    EXPECT_EQ(camerapos(), std::vector<float>({10, 20, 30}));
}

// Each step divides by the correction: one not above 0 made the camera's
// position infinite or NaN.
TEST_F(kq_cameratest, a_shock_whose_correction_is_not_above_0_starts_nothing_and_the_camera_stays_finite)
{
    // -0.0 equals 0, and NaN fails every comparison, so a plain test for <= 0 would let the NaN
    // in.
    const float corrections[] = {0.0f, -0.0f, -16.0f, std::numeric_limits<float>::quiet_NaN()};
    kq_tactor *a = standing(10, 20, 30);
    for (float correction : corrections) {
        follow(a, kq_camera_modefirst);
        kq_camera_shock(500, 0.9f, correction);
        EXPECT_EQ(ptr_tcamera->shockactive, 0) << correction;
        // The queued form has to be refused as well; the frames below give it time to be played.
        kq_camera_pushmessageshock(500, 0.9f, correction);
        for (int i = 0; i < 5; i++)
            frame(16);
        EXPECT_EQ(ptr_tcamera->shockactive, 0) << correction;
        for (float v : camerapos())
            EXPECT_TRUE(std::isfinite(v)) << correction;
        EXPECT_EQ(camerapos(), std::vector<float>({10, 20, 30})) << correction;
    }
}

// ---- messages ----

TEST_F(kq_cameratest, rotate_wait_and_return_are_queued_and_played_in_the_order_pushed)
{
    kq_tactor *a = standing(0, 0, 0);
    follow(a, kq_camera_modenone);
    kq_camera_pushmessagerotate(0, 100, 0, 32);
    kq_camera_pushmessagewait(32);
    kq_camera_pushmessagereturn(32);
    EXPECT_EQ(kq_camera_getnbmessage(), 3);
    EXPECT_EQ(kq_camera_getcurrentmessage(), kq_camera_messagetyperotate);
    std::vector<int> played;
    for (int i = 0; i < 7; i++) {
        frame(16);
        played.push_back(kq_camera_getcurrentmessage());
    }
    // 32 ms take two frames of 16. After frame 2 the rotate is over and the wait, 9, is current;
    // after frame 4 it is the return, 11; after frame 6 the queue is empty. For these, reaching
    // the time is enough to end.
    EXPECT_EQ(played, std::vector<int>({1, 9, 9, 11, 11, -1, -1})) << "one message ends per frame at most";
}

TEST_F(kq_cameratest, a_rotate_interpolates_from_its_start_and_takes_the_shorter_way_across_a_turn)
{
    // From 8000 to 100 is 292 across the turn, or 73 for each 250 ms, so the angle runs past 8192
    // up to 8292. The way back starts at 8292 and goes down to 8000.
    struct {
        int from, to;
        std::vector<int> want; // the message's angle y after each 250 ms
    } const cases[] = {
        {0, 2048, {512, 1024, 1536, 2048}},
        {8000, 100, {8073, 8146, 8219, 8292}},
        {100, 8000, {8219, 8146, 8073, 8000}},
    };
    kq_tactor *a = standing(0, 0, 0);
    for (const auto &c : cases) {
        follow(a, kq_camera_modenone);
        // Messages start from the level's camera and smoothing starts from the current angles, so
        // both are given the start angle.
        setcamera(5, 6, 7, 0, c.from, 0);
        kq_camera_setcurrentang(0, c.from, 0);
        kq_camera_pushmessagerotate(0, c.to, 0, 1000);
        std::vector<int> seen;
        for (int i = 0; i < 4; i++) {
            frame(250);
            seen.push_back(ptr_tcamera->messageang[1]);
            // The message's angle can go beyond a full turn, so both sides are masked to 0..8191
            // before they are compared.
            EXPECT_EQ(cameraang()[1] & 8191, seen.back() & 8191) << "inertia 256 shows the message's angle";
        }
        EXPECT_EQ(seen, c.want) << c.from << " to " << c.to;
        EXPECT_EQ(camerapos(), std::vector<float>({5, 6, 7})) << "a rotate keeps the position";
        EXPECT_EQ(kq_camera_getnbmessage(), 0);
    }
}

TEST_F(kq_cameratest, interpolations_of_time_0_arrive_in_one_frame_and_look_where_they_are_told)
{
    kq_tactor *a = standing(0, 0, 0);
    kq_tactor *seen = standing(0, 0, 1000);
    // An empty look marks the types without a point to look at: one is given its angles outright,
    // and for the other the angles are not checked.
    struct {
        int type;
        std::vector<float> look; // looked at, from the destination
    } const cases[] = {
        {kq_camera_messagetypetargetinterpolate, {100, 0, 500}},
        {kq_camera_messagetypeactorinterpolate, {0, 0, 1000}},
        {kq_camera_messagetyperotateinterpolate, {}},
        {kq_camera_messagetypefreeinterpolate, {}},
    };
    for (const auto &c : cases) {
        follow(a, kq_camera_modenone);
        setcamera(0, 0, 0, 0, 0, 0);
        if (c.type == kq_camera_messagetypetargetinterpolate)
            kq_camera_pushmessagetargetinterpolate(100, 0, 0, 100, 0, 500, 0);
        else if (c.type == kq_camera_messagetypeactorinterpolate)
            kq_camera_pushmessageactorinterpolate(100, 0, 0, seen, 0);
        else if (c.type == kq_camera_messagetyperotateinterpolate)
            kq_camera_pushmessagerotateinterpolate(100, 0, 0, 0, 1000, 0, 0);
        else
            kq_camera_pushmessagefreeinterpolate(100, 0, 0, 0);
        // With a time of 0 there is no share of it to compute, so the message has to go straight
        // to its end.
        frame(16);
        EXPECT_EQ(camerapos(), std::vector<float>({100, 0, 0})) << c.type;
        EXPECT_EQ(kq_camera_getnbmessage(), 0) << c.type;
        if (!c.look.empty()) {
            int ax = 0, ay = 0;
            kq_math_vectortoangle(100, 0, 0, c.look[0], c.look[1], c.look[2], &ax, &ay);
            EXPECT_EQ(cameraang(), std::vector<int>({ax & 8191, ay & 8191, 0})) << c.type;
        }
        else if (c.type == kq_camera_messagetyperotateinterpolate) {
            EXPECT_EQ(cameraang(), std::vector<int>({0, 1000, 0}));
        }
    }
}

TEST_F(kq_cameratest, a_wait_of_time_0_ends_only_when_killed_and_the_next_starts_from_its_start)
{
    kq_tactor *a = standing(0, 0, 0);
    follow(a, kq_camera_modenone);
    setcamera(1, 2, 3, 0, 0, 0);
    // Here a time of 0 means no end at all, unlike the interpolations, where it means at once.
    kq_camera_pushmessagewait(0);
    kq_camera_pushmessagerotate(0, 2048, 0, 1000);
    for (int i = 0; i < 20; i++)
        frame(100);
    EXPECT_EQ(kq_camera_getcurrentmessage(), kq_camera_messagetypewait);
    setcamera(50, 50, 50, 0, 4000, 0); // the start placement is the wait's, not this
    kq_camera_killnextmessage();
    EXPECT_EQ(kq_camera_getcurrentmessage(), kq_camera_messagetyperotate);
    frame(500);
    // Half of the way from 0 to 2048 is 1024. Had the rotate started from the 4000 set above, half
    // way would be 3024.
    EXPECT_EQ(cameraang()[1], 1024);
    kq_camera_killallmessage();
    EXPECT_EQ(kq_camera_getnbmessage(), 0);
    // The queue is already empty, so this has nothing to end and must not disturb the next push.
    kq_camera_killnextmessage();
    kq_camera_pushmessagewait(5);
    EXPECT_EQ(ptr_tcamera->startpos[0], camerapos()[0]) << "after killall the level camera starts again";
}

TEST_F(kq_cameratest, a_freepath_on_a_2000_ms_path_ends_in_the_frame_its_time_passes_2000)
{
    kq_tpath *path = kq_path_new();
    // 126 keys make 125 gaps, and 2000 / 125 is 16 ms for each of them. The keys lie 10 apart
    // along x.
    for (int i = 0; i < 126; i++) {
        kq_path_insertkey(path, i);
        kq_path_setkey(path, i, 10.0f * static_cast<float>(i), 0, 0, 0, 0, 0);
    }
    kq_path_setanimationspeed(path, 4096);
    ASSERT_EQ(kq_path_getmaxcount(path, 0), 2000.0f);
    kq_tactor *a = standing(0, 0, 0);
    follow(a, kq_camera_modenone);
    kq_camera_pushmessagefreepath(path);
    std::vector<int> left;
    std::vector<float> x;
    int look = -1;
    for (int i = 0; i < 5; i++) {
        frame(500);
        left.push_back(kq_camera_getnbmessage());
        x.push_back(camerapos()[0]);
        // Taken at 1000 ms, half way, where there is still path ahead to look along.
        if (i == 1)
            look = cameraang()[1];
    }
    // Counted after 500, 1000, 1500, 2000 and 2500 ms. A freepath has to go past its length,
    // whereas a rotate ends on reaching its time.
    EXPECT_EQ(left, std::vector<int>({1, 1, 1, 1, 0})) << "2000 is not past 2000";
    for (size_t i = 1; i < x.size(); i++)
        EXPECT_GT(x[i], x[i - 1]) << "the camera rides forward along the keys";
    int ax = 0, ay = 0;
    // The path runs along x, so the angle from the origin toward (1, 0, 0) is its direction.
    kq_math_vectortoangle(0, 0, 0, 1, 0, 0, &ax, &ay);
    EXPECT_EQ(look, ay & 8191) << "looking ahead along +x";
    kq_path_free(path);
}

TEST_F(kq_cameratest, lockbase_then_unlockbase_take_two_frames)
{
    kq_tactor *a = standing(0, 0, 0);
    follow(a, kq_camera_modenone);
    // At most one message ends in a frame, so the level stays locked from one frame to the next.
    // The camera goes on playing its queue meanwhile, or the unlock would not be reached.
    kq_camera_pushmessagelockbase();
    kq_camera_pushmessageunlockbase();
    frame(16);
    EXPECT_NE(kq_base_getlock(level), 0);
    EXPECT_EQ(kq_camera_getnbmessage(), 1);
    frame(16);
    EXPECT_EQ(kq_base_getlock(level), 0);
    EXPECT_EQ(kq_camera_getnbmessage(), 0);
}

TEST_F(kq_cameratest, setcurrent_with_both_inertias_256_places_the_camera_exactly)
{
    kq_tactor *a = standing(0, 0, 0);
    follow(a, kq_camera_modefirst);
    // In first person the follow would put the camera at the origin with the actor, so this place
    // shows that the message rules the frame. 8192 + 11 wraps to 11.
    kq_camera_pushmessagesetcurrent(7, 8, 9, 10, 8192 + 11, 12);
    frame(16);
    EXPECT_EQ(camerapos(), std::vector<float>({7, 8, 9}));
    EXPECT_EQ(cameraang(), std::vector<int>({10, 11, 12}));
    EXPECT_EQ(kq_camera_getnbmessage(), 0);
}

// ---- what dies before the camera ----

// It read freed or reused memory.
TEST_F(kq_cameratest, freeing_its_level_uninstalls_the_camera)
{
    other = kq_base_new();
    kq_camera_install(other);
    ASSERT_NE(ptr_tcamera, nullptr);
    kq_base_free(other);
    // Cleared because it is not a local of the test and would otherwise go on pointing at a freed
    // level.
    other = nullptr;
    EXPECT_EQ(ptr_tcamera, nullptr);
    // The camera now belongs to the fixture's level, so the end of a third level must not take it
    // away.
    kq_camera_install(level);
    kq_tbase *third = kq_base_new();
    kq_base_free(third);
    EXPECT_NE(ptr_tcamera, nullptr) << "another level's end leaves it alone";
}

TEST_F(kq_cameratest, a_deleted_parent_actor_leaves_the_camera_without_one_and_its_messages_without_it)
{
    kq_tactor *a = standing(0, 0, 0);
    kq_tactor *b = standing(50, 0, 0);
    follow(a, kq_camera_modefirst);
    // The actor is both the camera's parent and the goal of a message, so two pointers have to be
    // dropped when it goes.
    kq_camera_pushmessageactorinterpolate(0, 0, 0, a, 1000);
    kq_actor_uninstall(a);
    kq_base_deleteactor(level, kq_base_getactorindex(level, a));
    EXPECT_EQ(kq_camera_getparentactor(), nullptr);
    EXPECT_EQ(ptr_tcamera->currentmessage->actor, nullptr);
    // With no parent actor the queue rests. It moves on once b is the parent, with a message whose
    // actor is gone.
    frame(16);
    kq_camera_setparentactor(b);
    frame(16);
    // 16 of 1000 ms have passed, so the message is still there although it has no actor.
    EXPECT_EQ(kq_camera_getnbmessage(), 1);
    kq_actor_uninstall(b);
    // The index is looked up again by pointer, since deleting the first actor may have shifted it.
    kq_base_deleteactor(level, kq_base_getactorindex(level, b));
    EXPECT_EQ(kq_camera_getparentactor(), nullptr);
}

// The frame that drops a dead projectile releases its cell in the pool.
TEST_F(kq_cameratest, a_released_projectile_stops_being_its_parent_actor)
{
    // The projectile is built by hand in pools of the level. Its actor lies inside the pool cell,
    // so it ends when the cell is released and not through kq_base_deleteactor.
    level->projectile = kq_xarray_newfreelist(sizeof(kq_tprojectile));
    level->projectilevar = kq_xarray_newfreelist(64);
    level->camerasector = -1;
    auto *p = static_cast<kq_tprojectile *>(kq_xarray_insertcellend(level->projectile));
    kq_tactor *shot = &p->actor;
    // Marked dead from the start, so that the next managed frame drops it.
    shot->flags = kq_actor_flagdead;
    shot->soundvoice = -1;
    shot->clonedvar = kq_xarray_insertcellend(level->projectilevar);
    follow(shot, kq_camera_modefirst);
    kq_camera_pushmessageactorinterpolate(0, 0, 0, shot, 1000);
    level->flags |= kq_base_flaginstalled;
    kq_base_manage(level);
    level->flags &= ~kq_base_flaginstalled;
    // Fatal, because the checks below mean nothing unless the cell was really released.
    ASSERT_EQ(kq_xarray_getnbcell(level->projectile), 0);
    EXPECT_EQ(kq_camera_getparentactor(), nullptr);
    EXPECT_EQ(ptr_tcamera->currentmessage->actor, nullptr);
}

} // namespace
