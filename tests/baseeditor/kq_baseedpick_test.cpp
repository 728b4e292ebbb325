#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_baseeddialoglevel.h"
#include "kq_baseedfloor.h"
#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_eventbox.h"
#include "kq_field.h"
#include "kq_keyboard.h"
#include "kq_light.h"
#include "kq_math.h"
#include "kq_model.h"
#include "kq_mouse.h"
#include "kq_obj3d.h"
#include "kq_path.h"
#include "kq_scn3d.h"
#include "kq_screen.h"
#include "kq_sys.h"
#include "kq_testmenubar.h"
#include "kq_tolvenar.h"
#include "kq_view3d.h"

namespace {

constexpr int escapehostkey = 41;

// The editor in the IDE on the scripted host and the null present, 16 ms
// a frame, its level open; the desktop's margins; the mouse as each case
// sets it.
class kq_baseedpick : public kq_baseeddialoglevel {
protected:
    kq_baseedpick() : kq_baseeddialoglevel(400) {}
    void SetUp() override
    {
        kq_baseeddialoglevel::SetUp();
        std::fill(ptr_tbaseed.cursorpos, ptr_tbaseed.cursorpos + 3, 0.0f);
        ptr_tbaseed.margintop = 73;
        ptr_tbaseed.marginbottom = 72;
        ptr_tbaseed.marginleft = 172;
        ptr_tbaseed.marginright = 180;
    }
    void TearDown() override
    {
        kq_baseed_selectnone();
        kq_baseeddialoglevel::TearDown();
    }
    // The mouse of this frame: buttons 1 pressed now, 2 held.
    void mouse(int x, int y, int left, int middle = 0, int right = 0, int dx = 0, int dy = 0)
    {
        ptr_tmouse[0] = kq_tmouse{};
        ptr_tmouse[0].posx = x;
        ptr_tmouse[0].posy = y;
        ptr_tmouse[0].leftbutton = left;
        ptr_tmouse[0].middlebutton = middle;
        ptr_tmouse[0].rightbutton = right;
        ptr_tmouse[0].deltax = dx;
        ptr_tmouse[0].deltay = dy;
    }
    // The level's camera and the editor's at the origin turned by pitch;
    // a floor at y 2000 when asked.
    kq_tbase *open(int pitch, bool floor)
    {
        if (floor)
            floorworld(level, 2000);
        setcamera(0, 0, 0, pitch, 0);
        return level;
    }
    // The view drawn once, as the desktop draws it: the pipeline keeps its
    // clip rectangle and projection.
    void draw()
    {
        kq_tolvenar_installeng3d(0);
        kq_baseed_installdisplay(level);
        kq_baseed_display(level);
        kq_baseed_uninstalldisplay(level);
        kq_tolvenar_uninstalleng3d();
    }
    int light(float x, float y, float z)
    {
        const std::string name = "l" + std::to_string(kq_base_getnblight(level));
        const int n = kq_base_insertlight(level, name.c_str());
        kq_light_setfirstpos(kq_base_getindexedlight(level, n), x, y, z);
        return n;
    }
    int actor(float x, float y, float z)
    {
        if (kq_base_getnbmodel(level) == 0) {
            kq_base_insertmodel(level, "m");
            kq_model_setcolcylinder(kq_base_getindexedmodel(level, 0), 100, 40);
        }
        const std::string name = "a" + std::to_string(kq_base_getnbactor(level));
        return kq_base_insertactor(level, name.c_str(), 0, x, y, z, 0, 0, 0);
    }
    int box(float x, float y, float z, float radius)
    {
        kq_teventbox *b = kq_eventbox_new();
        kq_eventbox_setfirstpos(b, x, y, z);
        kq_eventbox_setradius(b, radius);
        return kq_base_inserteventbox(level, b);
    }
    int path(float x, float y, float z)
    {
        kq_tpath *p = kq_path_new();
        kq_path_setname(p, ("p" + std::to_string(kq_base_getnbpath(level))).c_str());
        kq_path_insertkey(p, 0);
        kq_path_setkey(p, 0, x, y, z, 0, 0, 0);
        return kq_base_insertpath(level, p);
    }
    // The pointer at (x, y) for two pumps, so that the next pump's motion
    // counts from there.
    void settle(int x, int y)
    {
        host->pointer(0, x, y);
        kq_driver_readinput();
        kq_driver_readinput();
    }
    int said(const std::string &line) const
    {
        return static_cast<int>(std::count(capture.console.begin(), capture.console.end(), line));
    }
};

// The view between the margins 73, 72, 172 and 180: x from 172 to W - 181,
// y from 73 to H - 73.
TEST_F(kq_baseedpick, a_press_outside_the_margins_does_nothing_and_view_mode_2_takes_the_whole_screen)
{
    const int w = kq_screen_getsizex(), h = kq_screen_getsizey();
    ptr_tbaseed.cursorpos[0] = 7;
    struct Case {
        int x, y;
    };
    for (const Case &c : {Case{171, 100}, Case{w - 180, 100}, Case{200, 72}, Case{200, h - 72}}) {
        mouse(c.x, c.y, 1);
        EXPECT_EQ(kq_baseed_updatecursorpos(nullptr), 0) << c.x << ", " << c.y;
        EXPECT_EQ(ptr_tbaseed.cursorflag, 0);
        EXPECT_EQ(ptr_tbaseed.cursorpos[0], 7.0f);
    }
    // Inside with nothing pressed, or a button only held.
    mouse(172, 100, 0);
    EXPECT_EQ(kq_baseed_updatecursorpos(nullptr), 0);
    mouse(172, 100, 2, 2, 2);
    EXPECT_EQ(kq_baseed_updatecursorpos(nullptr), 0);
    EXPECT_EQ(ptr_tbaseed.cursorflag, 0);
    // A world edited alone keeps the cursor where it was; only the flag is set.
    mouse(172, 100, 1);
    EXPECT_EQ(kq_baseed_updatecursorpos(nullptr), 1);
    EXPECT_EQ(ptr_tbaseed.cursorflag, 1);
    EXPECT_EQ(ptr_tbaseed.cursorpos[0], 7.0f);
    ptr_tbaseed.cursorflag = 0;
    mouse(w - 181, h - 73, 1);
    EXPECT_EQ(kq_baseed_updatecursorpos(nullptr), 1);

    kq_field_setnamedkeyvalue(kq_sys_getfield(), "tolvenar_viewmode", "2");
    ptr_tbaseed.cursorflag = 0;
    mouse(0, 0, 1);
    EXPECT_EQ(kq_baseed_updatecursorpos(nullptr), 1);
    EXPECT_EQ(ptr_tbaseed.cursorflag, 1);
    kq_field_setnamedkeyvalue(kq_sys_getfield(), "tolvenar_viewmode", "0");
}

// A middle press navigates until Escape: the loop resets the cursor flag.
TEST_F(kq_baseedpick, a_middle_press_navigates)
{
    open(0, false);
    ptr_tbaseed.cursorflag = 1;
    host->key(2, escapehostkey, true);
    host->key(3, escapehostkey, false);
    mouse(300, 200, 0, 1);
    EXPECT_EQ(kq_baseed_updatecursorpos(level), 1);
    EXPECT_EQ(ptr_tbaseed.cursorflag, 0);
    EXPECT_GT(host->framesbegun, 0);
}

// Where the view's last drawing puts the X handle of a point p.
void xtip(const float *p, int *sx, int *sy)
{
    kq_tmatrix m;
    kq_math_angletomatrixxzy(&m, ptr_tbaseed.cameraang[0], ptr_tbaseed.cameraang[1], ptr_tbaseed.cameraang[2]);
    const float *r = m.cell;
    const float depth = r[6] * p[0] + r[7] * p[1] + r[8] * p[2];
    const float e[3] = {p[0] + depth / 8, p[1], p[2]};
    const float z = r[6] * e[0] + r[7] * e[1] + r[8] * e[2];
    const kq_teng3dview &w = ptr_teng3dview;
    *sx = static_cast<int>((r[0] * e[0] + r[1] * e[1] + r[2] * e[2]) / (z * w.genericfov) + w.centrex);
    *sy = static_cast<int>((r[3] * e[0] + r[4] * e[1] + r[5] * e[2]) / (z * w.genericfov) + w.centrey);
}

// The camera at the origin looking along -z, a light 1000 ahead (its Y and
// Z handles far from its X one): a press 8 pixels from the X handle on both
// axes drags (one frame: the button is up at the first pump) and leaves
// the cursor; 9 pixels away places it.
TEST_F(kq_baseedpick, a_press_within_8_pixels_of_a_handle_drags_and_9_pixels_places_the_cursor)
{
    open(0, false);
    const float p[3] = {0, 0, -1000};
    light(p[0], p[1], p[2]);
    kq_baseed_selectone(0, 1);
    draw();
    int x = 0, y = 0;
    xtip(p, &x, &y);
    ASSERT_GE(x, 172 + 9);
    ASSERT_LT(x, kq_screen_getsizex() - 180 - 9);
    struct Case {
        int d;
        bool drags;
    };
    for (const Case c : {Case{8, true}, Case{-8, true}, Case{9, false}, Case{-9, false}}) {
        ptr_tbaseed.cursorflag = c.drags ? 1 : 0;
        ptr_tbaseed.cursorpos[0] = 3;
        const int frames = host->framesbegun;
        mouse(x + c.d, y + c.d, 1);
        EXPECT_EQ(kq_baseed_updatecursorpos(level), 1);
        if (c.drags) {
            EXPECT_EQ(ptr_tbaseed.cursorflag, 0) << "the drag ran " << c.d;
            EXPECT_EQ(ptr_tbaseed.cursorpos[0], 3.0f);
        } else {
            EXPECT_EQ(ptr_tbaseed.cursorflag, 1) << "the cursor placed " << c.d;
            EXPECT_NE(ptr_tbaseed.cursorpos[0], 3.0f);
        }
        EXPECT_EQ(host->framesbegun, frames + (c.drags ? 1 : 0));
        float q[3];
        kq_light_getpos(kq_base_getindexedlight(level, 0), &q[0], &q[1], &q[2]);
        EXPECT_EQ(q[0], p[0]) << "no motion, no move";
    }
    // A selection cell naming a light that is gone has no handle.
    kq_base_deletelight(level, 0);
    ptr_tbaseed.cursorflag = 0;
    mouse(x, y, 1);
    EXPECT_EQ(kq_baseed_updatecursorpos(level), 1);
    EXPECT_EQ(ptr_tbaseed.cursorflag, 1);
}

// Looking down at 45 degrees at a floor 2000 below, a press at the clip
// rectangle's centre puts the cursor on the floor 2000 ahead; looking level,
// a press above the centre misses and puts it at depth 1.
TEST_F(kq_baseedpick, the_cursor_goes_to_the_floor_hit_or_to_depth_1)
{
    open(-1024, true);
    draw();
    const kq_teng3dview &w = ptr_teng3dview;
    const int cx = (w.clipxmin + w.clipxmax) / 2, cy = (w.clipymin + w.clipymax) / 2;
    mouse(cx, cy, 1);
    EXPECT_EQ(kq_baseed_updatecursorpos(level), 1);
    EXPECT_EQ(ptr_tbaseed.cursorflag, 1);
    EXPECT_NEAR(ptr_tbaseed.cursorpos[1], 2000.0f, 2.0f);
    EXPECT_NEAR(ptr_tbaseed.cursorpos[2], -2000.0f, 20.0f);
    EXPECT_NEAR(ptr_tbaseed.cursorpos[0], 0.0f, 20.0f);

    ptr_tbaseed.cameraang[0] = 0;
    kq_base_setcameraang(level, 0, 0, 0);
    mouse(cx, w.clipymin + 2, 1);
    EXPECT_EQ(kq_baseed_updatecursorpos(level), 1);
    const float *c = ptr_tbaseed.cursorpos;
    EXPECT_NEAR(std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]), 1.0f, 0.5f);
    EXPECT_LT(c[1], 0.0f) << "above the horizon";
}

// The view's menu: entries found by their rows under the pointer that
// opened it.
class kq_baseedpickmenu : public kq_baseedpick {
protected:
    static constexpr int menux = 300, menuy = 150;
    // A right press at the menu's place, entry n (from 1) chosen; 0 for a
    // click outside the menu; the request that follows answered when asked,
    // the dialog that opens closed when named.
    void choose(int n, int request = -1, const kq_ttestdialogsize *dialogopened = nullptr)
    {
        const kq_ttestdialogpoint p = n == 0 ? kq_ttestdialogpoint{20, 460}
                                             : kq_ttestdialogpoint{menux + 20,
                                                                   menuy + 10 + (n - 1) * kq_ttestmenu::fh() + 1};
        const int next = dialog.click(3, p);
        if (request >= 0)
            dialog.request(next + 1, request == 1);
        if (dialogopened != nullptr)
            dialog.click(next + 10, kq_testdialog_close(*dialogopened));
        mouse(menux, menuy, 0, 0, 1);
        EXPECT_EQ(kq_baseed_updatecursorpos(level), 1);
    }
};

// Picking runs along the segment from the camera to the depth-1 cursor of
// a click at the centre: only what lies within its tolerance of that short
// segment counts; an actor wins over a light, the lower light over another.
TEST_F(kq_baseedpickmenu, select_current_takes_the_first_kind_and_the_lowest_index_near_the_segment)
{
    open(0, false);
    draw();
    ptr_tbaseed.cameraang[0] = 0;
    // The press's cursor lies at depth 1 in front of the camera near the
    // menu's place: every object is set around the camera.
    light(0, 0, -20);           // 0
    light(0, 0, 0);             // 1
    actor(0, 0, 60);            // 0: within its 100 of the segment
    choose(10);
    EXPECT_EQ(kq_baseed_getnballselected(), 1);
    EXPECT_EQ(kq_baseed_getallselectedtype(0), 0);
    EXPECT_EQ(kq_baseed_getallselectedindex(0), 0);

    kq_base_deleteactor(level, 0);
    kq_baseed_updateselection();
    choose(10);
    ASSERT_EQ(kq_baseed_getnballselected(), 1);
    EXPECT_EQ(kq_baseed_getallselectedtype(0), 1);
    EXPECT_EQ(kq_baseed_getallselectedindex(0), 0) << "the lower index wins";

    // "Select more" toggles: the light goes, a path's key 5 away comes in
    // by the path's own index.
    kq_base_deletelight(level, 0);
    kq_base_deletelight(level, 0);
    kq_baseed_updateselection();
    path(1000, 0, 0);
    path(0, 5, 0);
    choose(11);
    ASSERT_EQ(kq_baseed_getnballselected(), 1);
    EXPECT_EQ(kq_baseed_getallselectedtype(0), 3);
    EXPECT_EQ(kq_baseed_getallselectedindex(0), 1);
    choose(11);
    EXPECT_EQ(kq_baseed_getnballselected(), 0);

    // Far from the short segment nothing is hit.
    box(0, 0, -5000, 100);
    kq_base_deletepath(level, 1);
    choose(10);
    EXPECT_EQ(kq_baseed_getnballselected(), 0);
}

// The right press placed the cursor: a new event box goes there, a new
// light to the editor camera.
TEST_F(kq_baseedpickmenu, insert_eventbox_goes_to_the_clicked_cursor_and_insert_light_to_the_camera)
{
    open(0, false);
    setcamera(10, 20, 30, 0, 0);
    draw();
    static constexpr kq_ttestdialogsize eventbox{"Eventbox property", 305, 67}, light{"Light property", 300, 131};
    choose(4, -1, &eventbox);
    ASSERT_EQ(kq_base_getnbeventbox(level), 1);
    EXPECT_EQ(ptr_tbaseed.cursorflag, 1);
    float p[3];
    kq_eventbox_getfirstpos(kq_base_getindexedeventbox(level, 0), &p[0], &p[1], &p[2]);
    EXPECT_EQ(std::vector<float>(p, p + 3), std::vector<float>(ptr_tbaseed.cursorpos, ptr_tbaseed.cursorpos + 3));
    EXPECT_NE(p[2], 30.0f) << "in front of the camera";
    choose(3, -1, &light);
    ASSERT_EQ(kq_base_getnblight(level), 1);
    kq_light_getfirstpos(kq_base_getindexedlight(level, 0), &p[0], &p[1], &p[2]);
    EXPECT_EQ(std::vector<float>(p, p + 3), (std::vector<float>{10, 20, 30}));
}

// "Delete" asks about the first selected kind only; the separator and a
// click outside run nothing.
TEST_F(kq_baseedpickmenu, delete_asks_only_about_the_first_kind_and_the_separator_runs_nothing)
{
    open(0, false);
    draw();
    light(0, 0, -3000);
    box(0, 0, -3000, 10);
    kq_baseed_selectmore(0, 2);
    kq_baseed_selectmore(0, 1);
    choose(13, 1);
    EXPECT_EQ(said("Do you want delete light?"), 1);
    EXPECT_EQ(said("Do you want delete eventbox?"), 0);
    EXPECT_EQ(kq_base_getnblight(level), 0);
    EXPECT_EQ(kq_base_getnbeventbox(level), 1);

    const int kept = kq_baseed_getnballselected();
    for (int n : {9, 0}) {
        choose(n);
        EXPECT_EQ(kq_base_getnbeventbox(level), 1) << n;
        EXPECT_EQ(kq_baseed_getnballselected(), kept) << n;
    }
    kq_baseed_selectone(0, 2);
    choose(12);
    EXPECT_EQ(kq_baseed_getnballselected(), 0) << "Select none";
}

// One frame of 10 right and 5 down: a light and an actor +15 in x, a path
// +10; Escape does not end it, the release does. Entered with the button
// up it runs no frame.
TEST_F(kq_baseedpick, moveselected_moves_points_by_both_motions_and_paths_by_the_horizontal_one)
{
    open(0, false);
    light(10, 20, 30);
    actor(1, 2, 3);
    path(5, 6, 7);
    kq_baseed_selectone(0, 1);
    kq_baseed_selectmore(0, 0);
    kq_baseed_selectmore(0, 3);
    ptr_tbaseed.cursorflag = 1;
    mouse(0, 0, 2, 0, 0, 10, 5);
    // Held: the host's press and the Escape before its release.
    host->button(0, 1, true);
    host->key(1, escapehostkey, true);
    host->button(3, 1, false);
    const int frames = host->framesbegun;
    kq_baseed_moveselected(0);
    EXPECT_EQ(ptr_tbaseed.cursorflag, 0);
    EXPECT_GE(host->framesbegun - frames, 3) << "Escape did not end it";
    float p[3];
    kq_light_getpos(kq_base_getindexedlight(level, 0), &p[0], &p[1], &p[2]);
    EXPECT_EQ(p[0], 25.0f);
    EXPECT_EQ(p[1], 20.0f);
    kq_actor_getfirstpos(kq_base_getindexedactor(level, 0), &p[0], &p[1], &p[2]);
    EXPECT_EQ(p[0], 16.0f);
    kq_actor_getpos(kq_base_getindexedactor(level, 0), &p[0], &p[1], &p[2]);
    EXPECT_EQ(p[0], 16.0f);
    int a[3];
    kq_path_getkey(kq_base_getindexedpath(level, 0), 0, &p[0], &p[1], &p[2], &a[0], &a[1], &a[2]);
    EXPECT_EQ(p[0], 15.0f);
    EXPECT_EQ(p[1], 6.0f);

    mouse(0, 0, 0, 0, 0, 10, 5);
    const int before = host->framesbegun;
    kq_baseed_moveselected(1);
    EXPECT_EQ(host->framesbegun, before);
    kq_light_getpos(kq_base_getindexedlight(level, 0), &p[0], &p[1], &p[2]);
    EXPECT_EQ(p[1], 20.0f);
}

// The scene tool: three middle drags move x, then y, then z; a key picks
// the axis directly; Escape ends it. The tool's object becomes the only
// selection.
TEST_F(kq_baseedpick, scn3dobj3dmove_drags_along_x_then_y_then_z_and_ends_on_escape)
{
    kq_tscn3d *scene = kq_scn3d_new();
    kq_scn3d_insertobj3d(scene, "o0", 0, 0, 0);
    kq_scn3d_insertobj3d(scene, "o1", 0, 0, 0);
    kq_baseed_setptrscn3d(scene);
    kq_baseed_selectone(0, 5);
    // Each drag: press (middle), a move of 4 right, release.
    int x = 300;
    settle(x, 200);
    int n = 1;
    for (int k = 0; k < 3; k++) {
        host->button(n, 2, true);
        host->pointer(n + 1, x += 4, 200);
        host->button(n + 2, 2, false);
        n += 4;
    }
    host->text(n, "z");
    host->button(n + 1, 2, true);
    host->pointer(n + 2, x += 3, 200);
    host->button(n + 3, 2, false);
    host->key(n + 5, escapehostkey, true);
    host->key(n + 6, escapehostkey, false);
    EXPECT_EQ(kq_baseed_scn3dobj3dmove(scene, 1), 0);
    EXPECT_EQ(kq_baseed_getnballselected(), 1);
    EXPECT_EQ(kq_baseed_getallselectedindex(0), 1);
    float p[3];
    kq_obj3d_getpos(kq_scn3d_getindexedobj3d(scene, 1), &p[0], &p[1], &p[2]);
    EXPECT_EQ(p[0], 4.0f);
    EXPECT_EQ(p[1], 4.0f);
    EXPECT_EQ(p[2], 7.0f);
    kq_obj3d_getpos(kq_scn3d_getindexedobj3d(scene, 0), &p[0], &p[1], &p[2]);
    EXPECT_EQ(p[0], 0.0f);
    EXPECT_EQ(kq_baseed_scn3dobj3dmove(nullptr, 0), 0);
    kq_baseed_setptrscn3d(nullptr);
    kq_scn3d_free(scene);
}

// The free look: a single +16 turns the pitch by 71 in all, -16 by 38.
TEST_F(kq_baseedpick, a_vertical_flick_turns_the_scene_tools_camera_with_the_decay)
{
    kq_tscn3d *scene = kq_scn3d_new();
    kq_scn3d_insertobj3d(scene, "o0", 0, 0, 0);
    kq_baseed_setptrscn3d(scene);
    for (int flick : {16, -16}) {
        ptr_tbaseed.cameraang[0] = 0;
        settle(300, 200);
        host->pointer(1, 300, 200 + flick);
        host->key(20, escapehostkey, true);
        host->key(21, escapehostkey, false);
        kq_baseed_scn3dobj3dmove(scene, -1);
        EXPECT_EQ(ptr_tbaseed.cameraang[0], flick > 0 ? -71 : 38) << flick;
    }
    kq_baseed_setptrscn3d(nullptr);
    kq_scn3d_free(scene);
}

} // namespace
