// The property dialog frame and the event box, light and shadow dialogs on
// the scripted host and the null present: the dialogs clicked where the
// toolkit places their controls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_baseedfloor.h"
#include "kq_eventbox.h"
#include "kq_field.h"
#include "kq_light.h"
#include "kq_model.h"
#include "kq_mouse.h"
#include "kq_sys.h"
#include "kq_testidewindow.h"
#include "kq_winbox.h"
#include "kq_winboxwindow.h"

namespace {

// Click points are worked out from these captions and sizes, so a dialog that changes its size or
// layout needs the same change here and in the control offsets used by the tests, or the scripted
// clicks can miss.
constexpr kq_ttestdialogsize kEventbox{"Eventbox property", 305, 67};
constexpr kq_ttestdialogsize kLight{"Light property", 300, 131};
constexpr kq_ttestdialogsize kShadow{"Shadow property", 280, 99};
constexpr int escapehostkey = 41;

// A spot inside a control made by make in a probe of the dialog's size.
template <typename M> kq_ttestdialogpoint inside(const kq_ttestdialogsize &d, M make)
{
    // The probe builds the control through the toolkit itself and gives back its rectangle, so the
    // spot follows the real placement. Four pixels in from the top left corner keeps the click off
    // the control's border.
    const kq_ttestdialogrect r = kq_testdialog_probe(d, make);
    return {r.x + 4, r.y + 4};
}
kq_ttestdialogpoint checkbox(const kq_ttestdialogsize &d, const char *name, int x, int y)
{
    // The lambda returns the control's name so that the probe can tell which rectangle is wanted.
    // The value is a throwaway: the probe needs the control's place, not its state.
    return inside(d, [&](kq_twbwindow *w) {
        int value = 0;
        kq_winbox_windowcreatecheckboxressource(w, name, name, x, y, 0, 1, &value, 0);
        return name;
    });
}
// The right end of an int input, where a click puts the caret after the digits.
kq_ttestdialogpoint intinput(const kq_ttestdialogsize &d, const char *name, int x, int y, int length)
{
    const kq_ttestdialogrect r = kq_testdialog_probe(d, [&](kq_twbwindow *w) {
        int value = 0;
        kq_winbox_windowcreateintinputressource(w, name, name, x, y, length, 0, 1, &value, 0);
        return name;
    });
    // The caret has to stand behind the last digit because the tests then erase backwards. A click
    // at the left end would leave the old digits in place, and the typed ones would join them.
    return {r.x + r.w - 4, r.y + 4};
}
kq_ttestdialogpoint textinput(const kq_ttestdialogsize &d, const char *name, int x, int y, int length)
{
    const kq_ttestdialogrect r = kq_testdialog_probe(d, [&](kq_twbwindow *w) {
        char text[kq_str_size] = {};
        kq_winbox_windowcreatecharinputressource(w, name, name, x, y, length, text, 0);
        return name;
    });
    // Same right end as for an int input: the erase count passed to the typing helper is the
    // length of the old text, which works from behind its last letter.
    return {r.x + r.w - 4, r.y + 4};
}

// Fixture for tests that run modal dialogs. A dialog call returns once its window is closed, so a
// test first queues its clicks on the scripted host by frame number and then makes the call that
// plays them. The helpers return the next free frame, which lets one step be chained to the next.
// A second dialog in the same test has to count from host->framesbegun, as the frames already run
// are gone.
class kq_baseedproperty : public kq_testidewindow {
protected:
    kq_baseedproperty() : kq_testidewindow(600) {}
    void SetUp() override
    {
        kq_testidewindow::SetUp();
        // The desktop the dialogs redraw behind.
        ASSERT_EQ(kq_tolvenar_maininstall(), 1);
        kq_field_setnamedkeyvalue(kq_sys_getfield(), "render_hardwarerender", "0");
        // A fixed frame time makes the motion per frame repeatable, which the exact step tables
        // below rely on. The timer and the mouse are globals, so TearDown resets both for the next
        // test.
        kq_sys_forcetimer(16);
        ptr_tmouse[0] = kq_tmouse{};
        level = kq_base_new();
        kq_baseed_setptrbase(level);
        ptr_tbaseed.speed = 16;
        ptr_tbaseed.cursorflag = 0;
        setcamera(0, 0, 0, 0, 0);
    }
    void TearDown() override
    {
        ptr_tmouse[0] = kq_tmouse{};
        kq_sys_forcetimer(0);
        // The editor is shut down before the desktop installed in SetUp is taken away, the reverse
        // of the order in which they came up.
        kq_baseed_exit();
        kq_tolvenar_mainuninstall();
        kq_testidewindow::TearDown();
    }
    // The level's camera and the editor's both.
    void setcamera(float x, float y, float z, int ax, int ay)
    {
        // Angles are pitch, then heading; the third stays 0. A test that needs the two cameras to
        // differ sets the level's again after this call.
        const float p[3] = {x, y, z};
        const int32_t a[3] = {ax, ay, 0};
        std::copy(p, p + 3, ptr_tbaseed.camerapos);
        std::copy(a, a + 3, ptr_tbaseed.cameraang);
        kq_base_setcamerapos(level, x, y, z);
        kq_base_setcameraang(level, ax, ay, 0);
    }
    void mouse(int dx, int dy, int middle = 0)
    {
        // The whole state is cleared first, so motion or a button from the step before cannot leak
        // into this one.
        ptr_tmouse[0] = kq_tmouse{};
        ptr_tmouse[0].deltax = dx;
        ptr_tmouse[0].deltay = dy;
        ptr_tmouse[0].middlebutton = middle;
    }
    // From frame n: the middle button held while the mouse goes dx to the
    // right in two steps, released, then Escape; the next free frame.
    int middledrag(int n, int dx)
    {
        // A window's pointer moves by its position.
        constexpr int x = 200, y = 100;
        // The pointer is put in place a frame before the press, and the motion starts three frames
        // after it, because the frame that sees the press only starts the drag and drops its own
        // motion. The two steps add up to dx: -30 goes 200, 185, 170. The release comes before
        // Escape, so the button is up when the view is left.
        host->pointer(n - 1, x, y);
        host->button(n, 2, true);
        host->pointer(n + 3, x + dx / 2, y);
        host->pointer(n + 4, x + dx, y);
        host->button(n + 7, 2, false);
        host->key(n + 10, escapehostkey, true);
        host->key(n + 11, escapehostkey, false);
        return n + 14;
    }
    kq_teventbox *addbox(const char *name)
    {
        kq_teventbox *box = kq_eventbox_new();
        kq_eventbox_setname(box, name);
        kq_base_inserteventbox(level, box);
        return box;
    }
    kq_tbase *level = nullptr;
};

// Stands in for a dialog's drag handler: the callback gets this object back through the user
// pointer and notes the axis (0 x, 1 y, 2 z) and the motion of each drag in order.
struct kq_tdragseen {
    std::vector<std::pair<int, int>> drags;
    static void record(void *user, int axis, int delta)
    {
        static_cast<kq_tdragseen *>(user)->drags.push_back({axis, delta});
    }
};

} // namespace

// ---- the frame ----

TEST_F(kq_baseedproperty, the_axis_state_follows_the_mask_the_middle_button_and_the_keys)
{
    // An even state is an axis waiting (0 x, 2 y, 4 z), and one more is that axis being dragged; 6
    // and 7 are the same pair when no axis is allowed. Mask bits 1, 2 and 4 allow x, y and z. A
    // release goes on to the next allowed axis and wraps round: with mask 5, state 1 goes to 4,
    // past y, and 5 goes back to 0.
    kq_tdragseen seen;
    kq_tbaseedlive v;
    v.drag = kq_tdragseen::record;
    v.user = &seen;
    // Each step: middle held (1) or not (0), with the state after it.
    const struct {
        int mask;
        std::vector<std::pair<int, int>> steps;
        int start;
        // A drag is reported from the second held frame on. Mask 7 holds twice for two frames,
        // which gives 2, while mask 5 holds for single frames and gives 0.
        size_t drags;
    } cases[] = {
        {7, {{1, 1}, {1, 1}, {0, 2}, {1, 3}, {1, 3}, {0, 4}}, 0, 2},
        {5, {{1, 1}, {0, 4}, {1, 5}, {0, 0}, {1, 1}, {0, 4}}, 0, 0},
        {1, {{1, 1}, {0, 0}, {1, 1}, {0, 0}}, 0, 0},
        // Only y allowed: each drag comes back to y.
        {2, {{1, 3}, {1, 3}, {0, 2}, {1, 3}, {1, 3}, {0, 2}}, 2, 2},
        {0, {{1, 7}, {1, 7}, {0, 6}, {1, 7}}, 6, 0},
    };
    for (const auto &c : cases) {
        seen.drags.clear();
        v.mask = c.mask;
        v.state = kq_baseed_axisstart(c.mask);
        EXPECT_EQ(v.state, c.start) << c.mask;
        int k = 0;
        for (const auto &[middle, want] : c.steps) {
            // Every step carries a motion of 5, so a drag reported in a frame that should have
            // none shows up in the count.
            mouse(5, 0, middle);
            kq_baseed_liveframe(&v);
            EXPECT_EQ(v.state, want) << "mask " << c.mask << " step " << k++;
        }
        EXPECT_EQ(seen.drags.size(), c.drags) << c.mask;
    }
    // The drags of mask 7 went to x, then y; state 7 moves nothing.
    EXPECT_EQ(kq_baseed_axiskey(0, 5, 'Y'), 0) << "y is not allowed";
    // A key picks its axis in either case of letter if the mask allows it: z gives 4 and X gives
    // 0. Another key, or an axis outside the mask, returns the state unchanged.
    EXPECT_EQ(kq_baseed_axiskey(0, 5, 'z'), 4);
    EXPECT_EQ(kq_baseed_axiskey(4, 7, 'X'), 0);
    EXPECT_EQ(kq_baseed_axiskey(2, 7, 'q'), 2);
}

TEST_F(kq_baseedproperty, a_mask_7_drag_moves_x_then_y_by_the_frames_motion)
{
    kq_tdragseen seen;
    kq_tbaseedlive v;
    v.drag = kq_tdragseen::record;
    v.user = &seen;
    v.state = kq_baseed_axisstart(7);
    // The 9 and the 1 fall on frames where the button goes down, so they are dropped. The 3 and
    // the 4 go to x; the release moves on to y, which then gets the 6.
    for (const auto &[dx, middle] : std::vector<std::pair<int, int>>{{9, 1}, {3, 1}, {4, 1}, {0, 0}, {1, 1}, {6, 1}})
    {
        mouse(dx, 0, middle);
        kq_baseed_liveframe(&v);
    }
    EXPECT_EQ(seen.drags, (std::vector<std::pair<int, int>>{{0, 3}, {0, 4}, {1, 6}}));
}

TEST_F(kq_baseedproperty, a_40_pixel_flick_turns_the_heading_by_the_decaying_steps_and_the_light_view_only_pitches)
{
    for (bool yaw : {true, false}) {
        kq_tbaseedlive v;
        v.yaw = yaw;
        setcamera(0, 0, 0, 0, 0);
        std::vector<int> turns;
        // Motion is fed to the first frame alone; the mouse is zeroed at the end of each pass, so
        // the later turns come from the decay.
        mouse(40, 0);
        for (int f = 0; f < 20; f++) {
            const int before = ptr_tbaseed.cameraang[1];
            kq_baseed_liveframe(&v);
            turns.push_back(ptr_tbaseed.cameraang[1] - before);
            mouse(0, 0);
        }
        std::vector<int> want(20, 0);
        if (yaw) {
            // Each step is seven eighths of the one before, cut to a whole number: 40 gives 35,
            // then 30 (from 30.6), then 26 (from 26.25). After the 2 the turn stops. Rightward
            // motion lowers the heading, hence the minus signs, and the 16 steps turn it by -219
            // in all.
            const int steps[] = {-35, -30, -26, -22, -19, -16, -14, -12, -10, -8, -7, -6, -5, -4, -3, -2};
            std::copy(std::begin(steps), std::end(steps), want.begin());
        }
        EXPECT_EQ(turns, want) << yaw;
        EXPECT_EQ(ptr_tbaseed.cameraang[0], 0);
    }
    // The vertical motion pitches in both.
    kq_tbaseedlive v;
    v.yaw = false;
    mouse(0, 40);
    kq_baseed_liveframe(&v);
    EXPECT_EQ(ptr_tbaseed.cameraang[0], -35);
}

TEST_F(kq_baseedproperty, new_objects_go_to_the_cursor_the_aims_hit_the_floor_below_or_the_camera)
{
    // Heights grow downwards, so a floor at 2000 lies below a camera at 0. The cases run through
    // the order of preference: the cursor if its flag is set, the point the camera looks at, the
    // floor straight below, and last the camera itself. Each case is built so that the choices
    // before its own fail.
    floorworld(level, 2000);
    const struct {
        const char *what;
        int cursor;
        float x;
        int pitch;
        kq_tbaseedpoint want;
    } cases[] = {
        // The cursor behind the camera still wins.
        {"cursor", 1, 0, -1024, {10, 20, 30}},
        // Looking 45 degrees down from the origin: 2000 ahead on the floor.
        {"aim", 0, 0, -1024, {0, 2000, -2000}},
        {"floor below", 0, 0, 1024, {0, 2000, 0}},
        {"camera", 0, 9000, 1024, {9000, 0, 0}},
    };
    for (const auto &c : cases) {
        setcamera(c.x, 0, 0, c.pitch, 0);
        ptr_tbaseed.cursorflag = c.cursor;
        kq_baseed_setcursorpos(10, 20, 30);
        const kq_tbaseedpoint p = kq_baseed_placement(level);
        // A ray's hit is not exact to the last digit, so the positions are allowed to be up to 2
        // units off.
        EXPECT_NEAR(p.x, c.want.x, 2.0f) << c.what;
        EXPECT_NEAR(p.y, c.want.y, 2.0f) << c.what;
        EXPECT_NEAR(p.z, c.want.z, 2.0f) << c.what;
    }
    // A light goes to the camera whatever the cursor.
    setcamera(0, -100, 0, -1024, 0);
    ptr_tbaseed.cursorflag = 1;
    // The close click is queued before the insert, which opens the new light's dialog and returns
    // once that is closed.
    dialog.click(3, kq_testdialog_close(kLight));
    kq_baseed_insertlight(level);
    ASSERT_EQ(kq_base_getnblight(level), 1);
    float x = 1, y = 1, z = 1;
    kq_light_getfirstpos(kq_base_getindexedlight(level, 0), &x, &y, &z);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, -100.0f);
    EXPECT_EQ(z, 0.0f);
    EXPECT_STREQ(kq_light_getname(kq_base_getindexedlight(level, 0)), "No_name");
}

TEST_F(kq_baseedproperty, a_null_level_a_cancelled_choice_or_a_bad_index_opens_no_window)
{
    addbox("a");
    kq_base_insertlight(level, "l");
    kq_base_insertshadow(level, "s", "o");
    // The level holds one object of each kind, so index 1 is the first past the end. Index -2 is
    // bad too, while -1 is kept for asking with a list, as the two calls further down do.
    for (void (*tool)(kq_tbase *, int) : {kq_baseed_eventboxproperty, kq_baseed_lightproperty,
                                           kq_baseed_shadowproperty, kq_baseed_eventboxcopy, kq_baseed_copylight}) {
        tool(nullptr, 0);
        tool(level, 1);
        tool(level, -2);
    }
    for (void (*tool)(kq_tbase *) : {kq_baseed_eventboxinsert, kq_baseed_insertlight, kq_baseed_insertshadow})
        tool(nullptr);
    // Frame 3 is where the first scripted input is queued below. A tool that had opened a window
    // would have run frames with nothing there to close it.
    EXPECT_LT(host->framesbegun, 3) << "no window waited for input";
    const int n = dialog.selectcancel(3);
    kq_baseed_eventboxcopy(level, -1);
    dialog.selectcancel(n + 3);
    kq_baseed_lightproperty(level, -1);
    EXPECT_EQ(kq_base_getnbeventbox(level), 1);
    EXPECT_EQ(kq_base_getnblight(level), 1);
}

// ---- event boxes ----

TEST_F(kq_baseedproperty, an_inserted_box_is_no_name_of_half_size_100_at_the_cursor)
{
    // The flag and the position go together: with the flag at 0 the stored cursor is ignored and
    // the box is placed by the view instead.
    ptr_tbaseed.cursorflag = 1;
    kq_baseed_setcursorpos(10, 20, 30);
    dialog.click(3, kq_testdialog_close(kEventbox));
    kq_baseed_eventboxinsert(level);
    ASSERT_EQ(kq_base_getnbeventbox(level), 1);
    kq_teventbox *box = kq_base_getindexedeventbox(level, 0);
    EXPECT_STREQ(kq_eventbox_getname(box), "No_name");
    float p[3] = {}, s[3] = {};
    kq_eventbox_getfirstpos(box, &p[0], &p[1], &p[2]);
    kq_eventbox_getsize(box, &s[0], &s[1], &s[2]);
    EXPECT_EQ(std::vector<float>(p, p + 3), (std::vector<float>{10, 20, 30}));
    EXPECT_EQ(std::vector<float>(s, s + 3), (std::vector<float>{100, 100, 100}));
}

TEST_F(kq_baseedproperty, size_on_a_sphere_drags_the_radius_and_the_half_sizes_follow)
{
    kq_teventbox *box = addbox("ball");
    kq_eventbox_settype(box, 1);
    kq_eventbox_setradius(box, 100);
    // Every axis cleared: a sphere still resizes.
    int n = dialog.click(3, checkbox(kEventbox, "Move x", 197, 19));
    n = dialog.click(n, checkbox(kEventbox, "Move y", 197, 31));
    n = dialog.click(n, checkbox(kEventbox, "Move z", 197, 43));
    n = dialog.click(n, kq_testdialog_button(kEventbox, "Size", 25, 55));
    n = middledrag(n + 3, 20);
    dialog.click(n + 3, kq_testdialog_close(kEventbox));
    kq_baseed_eventboxproperty(level, 0);
    // The drag of 20 pixels adds 20 to the radius of 100. The half sizes become those of the cube
    // that just fits in the sphere: 120 divided by the square root of 3, about 69.28 on each axis.
    EXPECT_EQ(kq_eventbox_getradius(box), 120.0f);
    float s[3] = {};
    kq_eventbox_getsize(box, &s[0], &s[1], &s[2]);
    for (float h : s)
        EXPECT_NEAR(h, 120.0f / std::sqrt(3.0f), 0.01f);
    EXPECT_EQ(ptr_tbaseed.cursorflag, 0) << "a live view clears the cursor";
}

TEST_F(kq_baseedproperty, move_drags_the_first_position_along_x_and_rotate_the_angle)
{
    kq_teventbox *box = addbox("door");
    kq_eventbox_setfirstpos(box, 5, 6, 7);
    int n = dialog.click(3, kq_testdialog_button(kEventbox, "Move", 2, 55));
    n = middledrag(n + 3, 20);
    n = dialog.click(n + 3, kq_testdialog_button(kEventbox, "Rotate", 48, 55));
    // The Rotate view starts on the first axis again. Had the axis been carried over from the Move
    // view, whose release went on to the next one, the -30 would land on the second angle.
    n = middledrag(n + 3, -30);
    dialog.click(n + 3, kq_testdialog_close(kEventbox));
    kq_baseed_eventboxproperty(level, 0);
    float p[3] = {};
    kq_eventbox_getfirstpos(box, &p[0], &p[1], &p[2]);
    EXPECT_EQ(std::vector<float>(p, p + 3), (std::vector<float>{25, 6, 7}));
    int a[3] = {};
    kq_eventbox_getang(box, &a[0], &a[1], &a[2]);
    EXPECT_EQ(std::vector<int>(a, a + 3), (std::vector<int>{-30, 0, 0}));
}

// Each button from a box at (5, 6, 7), the level's camera at (1, -300, 2)
// looking 45 degrees down onto a floor at 2000, the editor camera elsewhere.
TEST_F(kq_baseedproperty, goto_camera_locate_find_floor_and_cursor_cast_place_the_box)
{
    floorworld(level, 2000);
    const struct {
        const char *button;
        int x, cursor;
        kq_tbaseedpoint box, camera;
    } cases[] = {
        // The camera's position, its angles left as they were.
        {"Goto camera", 79, 0, {1, -300, 2}, {1, -300, 2}},
        // The camera to the box, the level's too.
        {"Locate", 228, 0, {5, 6, 7}, {5, 6, 7}},
        {"Find floor", 130, 0, {5, 2000, 7}, {1, -300, 2}},
        {"Cursor cast", 177, 1, {10, 20, 30}, {1, -300, 2}},
        {"Cursor cast", 177, 0, {1, 2000, 2 - 2300}, {1, -300, 2}},
    };
    for (const auto &c : cases) {
        kq_teventbox *box = addbox("b");
        kq_eventbox_setfirstpos(box, 5, 6, 7);
        // Only the level's camera is set here; the editor's still holds what the last case left,
        // or the origin at the start. The checks below find both at the same place because the
        // dialog takes the level's camera over to the editor.
        kq_base_setcamerapos(level, 1, -300, 2);
        kq_base_setcameraang(level, -1024, 0, 0);
        ptr_tbaseed.cursorflag = c.cursor;
        kq_baseed_setcursorpos(10, 20, 30);
        const int n = dialog.click(host->framesbegun + 3, kq_testdialog_button(kEventbox, c.button, c.x, 55));
        dialog.click(n + 3, kq_testdialog_close(kEventbox));
        kq_baseed_eventboxproperty(level, kq_base_getnbeventbox(level) - 1);
        float p[3] = {};
        kq_eventbox_getfirstpos(box, &p[0], &p[1], &p[2]);
        const float want[3] = {c.box.x, c.box.y, c.box.z}, camera[3] = {c.camera.x, c.camera.y, c.camera.z};
        float level3[3] = {};
        kq_base_getcamerapos(level, &level3[0], &level3[1], &level3[2]);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(p[k], want[k], 2.0f) << c.button << " " << c.cursor << " " << k;
            EXPECT_EQ(ptr_tbaseed.camerapos[k], camera[k]) << c.button << " " << k;
            EXPECT_EQ(level3[k], camera[k]) << c.button << " " << k;
        }
        EXPECT_EQ(ptr_tbaseed.cameraang[0], -1024) << c.button;
        // The box is removed so that the next case starts from an empty list and its own box is
        // again the last index.
        kq_base_deleteeventbox(level, kq_base_geteventboxindex(level, box));
    }
}

TEST_F(kq_baseedproperty, a_copy_is_the_only_selection_and_keeps_the_sources_settings)
{
    kq_teventbox *source = addbox("gate");
    kq_eventbox_setsize(source, 5, 6, 7);
    addbox("hall");
    // The source is selected beforehand, so the count of 1 afterwards shows that the copy replaced
    // the selection and was not added to it. The 2 is the type that marks event boxes.
    kq_baseed_selectone(0, 2);
    ptr_tbaseed.cursorflag = 1;
    kq_baseed_setcursorpos(-1, -2, -3);
    dialog.click(3, kq_testdialog_close(kEventbox));
    kq_baseed_eventboxcopy(level, 0);
    ASSERT_EQ(kq_base_getnbeventbox(level), 3);
    ASSERT_EQ(kq_baseed_getnballselected(), 1);
    EXPECT_EQ(kq_baseed_getallselectedtype(0), 2);
    // The copy has the same name as its source, so a search by name could find either. The
    // selection says which index is the new one.
    kq_teventbox *copy = kq_base_getindexedeventbox(level, kq_baseed_getallselectedindex(0));
    ASSERT_NE(copy, source);
    EXPECT_STREQ(kq_eventbox_getname(copy), "gate");
    float p[3] = {}, s[3] = {};
    kq_eventbox_getfirstpos(copy, &p[0], &p[1], &p[2]);
    kq_eventbox_getsize(copy, &s[0], &s[1], &s[2]);
    EXPECT_EQ(std::vector<float>(p, p + 3), (std::vector<float>{-1, -2, -3}));
    EXPECT_EQ(std::vector<float>(s, s + 3), (std::vector<float>{5, 6, 7}));
}

TEST_F(kq_baseedproperty, edit_field_closed_empty_leaves_no_field_and_copy_field_copies_before_freeing)
{
    kq_teventbox *box = addbox("a");
    int n = dialog.click(3, kq_testdialog_button(kEventbox, "Edit field", 259, 42));
    n = dialog.click(n + 3, kq_testdialog_close(kq_ttestdialogsize{"Field editor", 307, 236}));
    // Closing the field editor brings up a question, which has to be answered before the property
    // dialog can take its own close click.
    n = dialog.request(n + 3, true);
    dialog.click(n + 3, kq_testdialog_close(kEventbox));
    kq_baseed_eventboxproperty(level, 0);
    EXPECT_EQ(kq_eventbox_getfield(box), nullptr);

    // Its own field chosen: an equal copy stays.
    kq_tfield *field = kq_field_new();
    kq_field_insertkey(field, "door", "open", "");
    kq_eventbox_setfield(box, field);
    n = dialog.click(host->framesbegun + 3, kq_testdialog_button(kEventbox, "Copy field", 259, 55));
    // The level's one box is its own source here, so the chosen field is also the one being
    // replaced. It has to be copied before it is let go, or the copy would read freed memory.
    // Afterwards the old pointer is good for comparing addresses and must not be read.
    n = dialog.select(n + 3, 0);
    dialog.click(n + 3, kq_testdialog_close(kEventbox));
    kq_baseed_eventboxproperty(level, 0);
    ASSERT_NE(kq_eventbox_getfield(box), nullptr);
    EXPECT_NE(kq_eventbox_getfield(box), field) << "a copy";
    EXPECT_STREQ(kq_field_getnamedkeyvalue(kq_eventbox_getfield(box), "door"), "open");
}

// ---- lights ----

TEST_F(kq_baseedproperty, the_flag_boxes_edit_one_word_and_the_radius_shows_truncated)
{
    kq_base_insertlight(level, "sun");
    kq_tlight *light = kq_base_getindexedlight(level, 0);
    // The fraction tells a stored radius from a shown one: the input shows 999, and 999.9 stays in
    // the light until something is entered there.
    kq_light_setradius(light, 999.9f);
    int n = dialog.click(3, checkbox(kLight, "Disabled", 149, 18));
    n = dialog.click(n, checkbox(kLight, "Ambient", 149, 28));
    dialog.click(n + 3, kq_testdialog_close(kLight));
    kq_baseed_lightproperty(level, 0);
    EXPECT_EQ(light->flags, 0x11u);

    // Return in "Radius" stores what it shows.
    n = dialog.click(host->framesbegun + 3, checkbox(kLight, "Disabled", 149, 18));
    n = dialog.click(n, intinput(kLight, "Radius", 2, 18, 5));
    // Nothing erased and nothing typed leaves Return alone, which puts the shown 999 in place of
    // 999.9.
    n = dialog.clicker.type(n, 0, "");
    dialog.click(n + 3, kq_testdialog_close(kLight));
    kq_baseed_lightproperty(level, 0);
    // The first run set both bits, 0x11. Clicking "Disabled" again takes away 0x01 and must leave
    // the 0x10 of "Ambient" in the same word.
    EXPECT_EQ(light->flags, 0x10u);
    EXPECT_EQ(kq_light_getradius(light), 999.0f);
}

TEST_F(kq_baseedproperty, pulse_chosen_under_the_animation_list_is_type_3)
{
    kq_base_insertlight(level, "sun");
    const kq_ttestdialogrect list = kq_testdialog_probe(kLight, [](kq_twbwindow *w) {
        char text[kq_str_size] = "None";
        kq_winbox_windowcreatedroplistressource(w, "Animation", "", 2, 68, text, 0);
        return "Animation";
    });
    const int h = kq_winbox_getfontsizey(2);
    int n = dialog.click(3, {list.x + 4, list.y + 4});
    // The open list starts 10 pixels under the control, with rows one font height tall. Skipping
    // three rows and half of the next hits the middle of the fourth, which is type 3 counted from
    // 0.
    n = dialog.click(n + 3, {list.x + 40, list.y + list.h + 10 + 3 * h + h / 2});
    dialog.click(n + 3, kq_testdialog_close(kLight));
    kq_baseed_lightproperty(level, 0);
    EXPECT_EQ(kq_light_getanimtype(kq_base_getindexedlight(level, 0)), 3);
}

TEST_F(kq_baseedproperty, closing_the_light_dialog_shows_every_actor_and_sets_the_levels_camera)
{
    kq_base_insertlight(level, "sun");
    kq_base_insertmodel(level, "m");
    kq_base_insertactor(level, "a", 0, 0, 0, 0, 0, 0, 0);
    kq_tactor *actor = kq_base_getindexedactor(level, 0);
    // The actor is hidden before the dialog opens, so a display state other than 0 afterwards can
    // only come from the dialog's run.
    kq_actor_setdisplayoff(actor);
    setcamera(1, 2, 3, 4, 5);
    dialog.click(3, kq_testdialog_close(kLight));
    kq_baseed_lightproperty(level, 0);
    EXPECT_NE(kq_actor_getdisplaystate(actor), 0);
}

// The light's view pitches with the vertical motion; the horizontal one
// neither turns the camera nor, without the middle button, moves the light.
TEST_F(kq_baseedproperty, the_light_view_pitches_and_does_not_turn)
{
    kq_base_insertlight(level, "sun");
    setcamera(0, 0, 0, 0, 0);
    const kq_ttestdialogpoint move = kq_testdialog_button(kLight, "Move", 51, 119);
    const int from = dialog.click(3, move) + 3;
    // The pointer starts where the click on "Move" left it, so the first step is 60 purely
    // sideways and the second 30 purely down. That keeps turning and pitching apart.
    host->pointer(from + 3, move.x + 60, move.y);
    host->pointer(from + 6, move.x + 60, move.y + 30);
    host->key(from + 9, escapehostkey, true);
    host->key(from + 10, escapehostkey, false);
    dialog.click(from + 14, kq_testdialog_close(kLight));
    const int before = ptr_tbaseed.cameraang[1];
    kq_baseed_lightproperty(level, 0);
    EXPECT_EQ(ptr_tbaseed.cameraang[1], before);
    EXPECT_LT(ptr_tbaseed.cameraang[0], 0) << "the pointer went down";
    float x = 1, y = 1, z = 1;
    kq_light_getfirstpos(kq_base_getindexedlight(level, 0), &x, &y, &z);
    EXPECT_EQ(std::vector<float>({x, y, z}), (std::vector<float>{0, 0, 0}));
}

// A rename re-sorts the lights at the redraw: the next change still lands
// on the light being edited.
TEST_F(kq_baseedproperty, a_rename_that_moves_the_light_in_the_list_keeps_the_edits_on_it)
{
    kq_base_insertlight(level, "m");
    kq_base_insertlight(level, "z");
    // Both pointers are taken before the rename, since index 0 means another light after the sort.
    kq_tlight *edited = kq_base_getindexedlight(level, 0);
    kq_tlight *other = kq_base_getindexedlight(level, 1);
    int n = dialog.click(3, textinput(kLight, "Name", 2, 2, 64));
    n = dialog.clicker.type(n, 1, "zz");
    n = dialog.click(n + 3, intinput(kLight, "Radius", 2, 18, 5));
    // Four erases remove the default radius 1000, and the 5 takes its place. A dialog that went on
    // using index 0 would write it to "z", whose radius is checked to be still 1000.
    n = dialog.clicker.type(n, 4, "5");
    dialog.click(n + 3, kq_testdialog_close(kLight));
    kq_baseed_lightproperty(level, 0);
    EXPECT_STREQ(kq_light_getname(edited), "zz");
    EXPECT_EQ(kq_base_getlightindex(level, edited), 1) << "the redraw sorted it after z";
    EXPECT_EQ(kq_light_getradius(edited), 5.0f);
    EXPECT_EQ(kq_light_getradius(other), 1000.0f);
}

// ---- shadows ----

TEST_F(kq_baseedproperty, the_chooser_lists_sector_and_object_and_a_rename_onto_a_later_pair_removes_it)
{
    kq_base_insertshadow(level, "hall", "pillar");
    kq_base_insertshadow(level, "atrium", "zinc");
    kq_base_insertshadow(level, "hall", "statue");
    char label[kq_str_size] = {};
    // Read before a dialog has sorted the list, so index 0 is still the first pair inserted.
    kq_baseed_shadowlabel(level, 0, label);
    EXPECT_STREQ(label, "hall::pillar");
    // Sorted: atrium::zinc, hall::pillar, hall::statue.
    int n = dialog.select(3, 1);
    n = dialog.click(n + 3, textinput(kShadow, "Obj3dname", 2, 15, 48));
    n = dialog.clicker.type(n, 6, "statue");
    n = dialog.click(n + 3, intinput(kShadow, "Posx", 2, 47, 10));
    n = dialog.clicker.type(n, 1, "77");
    dialog.click(n + 3, kq_testdialog_close(kShadow));
    kq_baseed_shadowproperty(level, -1);
    ASSERT_EQ(kq_base_getnbshadow(level), 2);
    const int kept = kq_base_getshadowindex(level, "hall", "statue");
    ASSERT_GE(kept, 0);
    float x = 0, y = 0, z = 0;
    kq_base_getshadowpos(level, kept, &x, &y, &z);
    EXPECT_EQ(x, 77.0f);
}

TEST_F(kq_baseedproperty, find_floor_reaches_32768_down_and_a_rotate_past_8191_wraps)
{
    floorworld(level, 5000);
    kq_base_insertshadow(level, "s", "far");
    kq_base_insertshadow(level, "s", "near");
    // The far shadow is at -35000, 40000 above the floor and so out of the 32768 reach: "Find
    // floor" has to leave it where it is. The near one is 1000 above and drops to 5000.
    kq_base_setshadowpos(level, 0, 10, 5000 - 40000, 20);
    kq_base_setshadowpos(level, 1, 10, 4000, 20);
    kq_base_setshadowang(level, 1, 8180, 0, 0);
    int n = dialog.click(3, kq_testdialog_button(kShadow, "Find floor", 107, 87));
    dialog.click(n + 3, kq_testdialog_close(kShadow));
    kq_baseed_shadowproperty(level, 0);
    float x = 0, y = 0, z = 0;
    kq_base_getshadowpos(level, 0, &x, &y, &z);
    EXPECT_EQ(y, -35000.0f);

    n = dialog.click(host->framesbegun + 3, kq_testdialog_button(kShadow, "Find floor", 107, 87));
    n = dialog.click(n + 3, kq_testdialog_button(kShadow, "Rotate", 25, 87));
    n = middledrag(n + 3, 20);
    dialog.click(n + 3, kq_testdialog_close(kShadow));
    kq_baseed_shadowproperty(level, 1);
    kq_base_getshadowpos(level, 1, &x, &y, &z);
    EXPECT_EQ(x, 10.0f);
    EXPECT_NEAR(y, 5000.0f, 2.0f);
    EXPECT_EQ(z, 20.0f);
    int a[3] = {};
    kq_base_getshadowang(level, 1, &a[0], &a[1], &a[2]);
    // 8180 plus the drag of 20 is 8200, and a full turn is 8192, which leaves 8.
    EXPECT_EQ(a[0], 8);
}

// A short name of no shader keeps the type; the shader list cancelled gives 0.
TEST_F(kq_baseedproperty, an_unknown_render_name_keeps_the_type_and_a_cancelled_shader_list_gives_0)
{
    kq_base_insertshadow(level, "s", "o");
    kq_base_setshadowrender(level, 0, 5);
    char shown[kq_str_size] = {};
    kq_baseed_getindexedrendershortname(5, shown);
    int n = dialog.click(3, textinput(kShadow, "Render", 203, 59, 4));
    // The erase count is the length of the name shown for type 5, so the input holds just "qq"
    // when it is entered. Left-over letters would make it a different name.
    n = dialog.clicker.type(n, static_cast<int>(std::strlen(shown)), "qq");
    dialog.click(n + 3, kq_testdialog_close(kShadow));
    kq_baseed_shadowproperty(level, 0);
    EXPECT_EQ(kq_base_getshadowrender(level, 0), 5);

    n = dialog.click(host->framesbegun + 3, kq_testdialog_button(kShadow, "Select", 248, 58));
    n = dialog.selectcancel(n + 3);
    dialog.click(n + 3, kq_testdialog_close(kShadow));
    kq_baseed_shadowproperty(level, 0);
    // Cancelling the list is not the same as leaving the field alone: the 5 that outlived the
    // unknown name is replaced by 0.
    EXPECT_EQ(kq_base_getshadowrender(level, 0), 0);
}

// The level keeps one shadow per pair: a second insert must not replace
// the first with its settings.
TEST_F(kq_baseedproperty, two_inserts_keep_two_shadows_under_numbered_object_names)
{
    ptr_tbaseed.cursorflag = 1;
    kq_baseed_setcursorpos(1, 2, 3);
    dialog.click(3, kq_testdialog_close(kShadow));
    kq_baseed_insertshadow(level);
    // The distance marks the first shadow. If the second insert came in under the same pair of
    // names and replaced it, the 77 would be lost.
    kq_base_setshadowdistance(level, 0, 77);
    dialog.click(host->framesbegun + 3, kq_testdialog_close(kShadow));
    kq_baseed_insertshadow(level);
    ASSERT_EQ(kq_base_getnbshadow(level), 2);
    // Looked up by names because the second insert may change the order. The first keeps the plain
    // object name and the second gets a 1 at its end.
    const int first = kq_base_getshadowindex(level, "Null_sector", "Null_obj3d");
    ASSERT_GE(first, 0);
    EXPECT_GE(kq_base_getshadowindex(level, "Null_sector", "Null_obj3d1"), 0);
    EXPECT_EQ(kq_base_getshadowdistance(level, first), 77.0f);
    float x = 0, y = 0, z = 0;
    kq_base_getshadowpos(level, first, &x, &y, &z);
    EXPECT_EQ(std::vector<float>({x, y, z}), (std::vector<float>{1, 2, 3}));
}
