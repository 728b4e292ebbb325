/*
 * Draws the editor's 3D view with a software pipeline and checks the marks it issues, the clip
 * rectangles and modes it sets, and the pixels it fills. A hook records each mark into one list
 * together with the pipeline state of that moment, and the tests cut that list into runs, one a
 * view. Tests steer the drawing through options and the editor's global state, and a callback run
 * from the hook can change either in the middle of a frame. A derived fixture adds a level and a
 * helper scene to check the install and uninstall calls that must enclose a redraw of a level.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_bitmap.h"
#include "kq_eng3d.h"
#include "kq_field.h"
#include "kq_model.h"
#include "kq_scn3d.h"
#include "kq_sys.h"
#include "kq_testgolden3d.h"
#include "kq_tolvenar.h"
#include "kq_tolvenar_local.h"

namespace {

// One mark as the hook saw it, with the pipeline's view at that moment.
struct Seen {
    kq_tbaseedmarkkind kind;
    float a[3], b[3];
    std::string text;
    int colour;
    // The x minimum and maximum, the y minimum and maximum, then the far z, in the order record()
    // fills them.
    int clip[5];
    int fov;
    bool wire;
};

// The 3D view on the golden pictures' screen: the options declared, the
// editor installed, the pipeline in software and every mark recorded.
class kq_baseedview : public kq_testgolden3d {
protected:
    void SetUp() override
    {
        kq_testgolden3d::SetUp();
        // Declares the options, so it has to run before a test calls option(), which looks each
        // one up by name to get its key index.
        kq_tolvenar_updateoption();
        kq_baseed_install();
        kq_eng3d_install(0, 4096);
        // The hook gets this fixture as its user pointer, which record() casts back, so it must be
        // removed before the fixture goes away.
        kq_baseed_setmarkhook(record, this);
    }
    void TearDown() override
    {
        // Removed first, so that nothing the rest of the teardown does can record into the
        // fixture.
        kq_baseed_setmarkhook(nullptr, nullptr);
        // The level is freed while the editor and the 3D engine are still installed. A test that
        // made no level leaves the pointer null and skips this.
        if (level != nullptr) {
            kq_base_free(level);
            level = nullptr;
        }
        kq_baseed_uninstall();
        kq_eng3d_uninstall();
        // The field goes after the editor and the engine are uninstalled, and the system's pointer
        // to it is cleared at once so that it does not dangle into the next test.
        kq_field_free(kq_sys_getfield());
        kq_sys_setfield(nullptr);
        kq_testgolden3d::TearDown();
    }
    static void record(void *user, const kq_tbaseedmark *m)
    {
        auto *self = static_cast<kq_baseedview *>(user);
        Seen s{};
        s.kind = m->kind;
        std::memcpy(s.a, m->a, sizeof s.a);
        std::memcpy(s.b, m->b, sizeof s.b);
        // The text is copied into a string because the record outlives the callback. A mark
        // without text becomes an empty string, since building a std::string from a null pointer
        // is undefined.
        s.text = m->text != nullptr ? m->text : "";
        s.colour = m->colour;
        // The mark itself does not carry the view it belongs to, so the state is read back from
        // the engine here. views() later relies on these values to tell one view from the next.
        s.clip[0] = kq_eng3d_getclippingxmin();
        s.clip[1] = kq_eng3d_getclippingxmax();
        s.clip[2] = kq_eng3d_getclippingymin();
        s.clip[3] = kq_eng3d_getclippingymax();
        s.clip[4] = kq_eng3d_getclippingzmax();
        s.fov = kq_eng3d_getfov();
        s.wire = (kq_eng3d_getflag() & kq_eng3d_flagwireframe) != 0;
        // Pushed before the callback runs, so the record keeps the state the mark was drawn under
        // even when the callback changes an option or the camera. The callback's index is that of
        // this newest mark.
        self->seen.push_back(s);
        if (self->onmark)
            self->onmark(*self, self->seen.size() - 1);
    }
    static void option(const char *name, int value)
    {
        kq_field_setindexedkeyint(kq_sys_getfield(), kq_field_getkeyindex(kq_sys_getfield(), name), value);
    }
    static void margins(int top, int bottom, int left, int right)
    {
        // Written straight into the editor's state, in pixels from each screen edge. The values
        // hold for the redraws that follow in the same test.
        ptr_tbaseed.margintop = top;
        ptr_tbaseed.marginbottom = bottom;
        ptr_tbaseed.marginleft = left;
        ptr_tbaseed.marginright = right;
    }
    // The marks cut where the pipeline's view changes: one run a view.
    std::vector<std::vector<Seen>> views() const
    {
        std::vector<std::vector<Seen>> runs;
        for (const Seen &s : seen) {
            // The empty test comes first because back() on an empty vector is undefined. A run
            // itself is never empty, as each new one receives its mark just below. Two
            // neighbouring views with equal clip, field of view and mode would merge into one run,
            // so the count relies on views differing in at least one of them.
            if (runs.empty() || std::memcmp(runs.back().back().clip, s.clip, sizeof s.clip) != 0 ||
                runs.back().back().fov != s.fov || runs.back().back().wire != s.wire)
                runs.emplace_back();
            runs.back().push_back(s);
        }
        return runs;
    }
    static size_t leadinglines(const std::vector<Seen> &run)
    {
        size_t n = 0;
        // Stops at the first mark that is not a 3D line. The numbered labels follow the grid, so
        // the lines of the three unit axes, which come after the labels, are not counted.
        while (n < run.size() && run[n].kind == kq_baseed_markkindline3d)
            n++;
        return n;
    }
    // The numbered labels of a view by axis, in their order: a label at the
    // origin belongs to the axis of the label before it.
    struct Labels {
        // Indexed 0, 1, 2 for x, y, z.
        std::vector<int> on[3];
    };
    static Labels labels(const std::vector<Seen> &run)
    {
        Labels l;
        // Kept across the loop: the label 0 has three zero coordinates and so names no axis of its
        // own. In -256, 0, 256 on y, the 0 stays with y because -256 set the axis to 1. This needs
        // each axis to start with a label other than 0.
        int axis = 0;
        for (const Seen &s : run) {
            // The names of the unit axes are printed marks too and must be skipped, since
            // std::stoi throws on text that does not start with a number.
            if (s.kind != kq_baseed_markkindprint3d || s.text.find("axis") != std::string::npos)
                continue;
            for (int k = 0; k < 3; k++)
                if (s.a[k] != 0.0f)
                    axis = k;
            l.on[axis].push_back(std::stoi(s.text));
            // Ties the text to the place: a label reading -512 must stand at -512 on its axis.
            EXPECT_EQ(s.a[axis], static_cast<float>(std::stoi(s.text))) << s.text;
        }
        return l;
    }
    static int colour(int r, int g, int b) { return kq_bitmap_pixelconvert24to16(r, g, b); }

public: // the hook's callbacks reach these through the fixture
    // Public because the callbacks hold a kq_baseedview reference: code in a class derived from it
    // may reach protected members only through its own type, not through the base.
    std::vector<Seen> seen;
    // A plain function pointer, so only lambdas without captures fit. A callback works through
    // self, static functions or static variables.
    void (*onmark)(kq_baseedview &self, size_t index) = nullptr;
    kq_tbase *level = nullptr;
};

// ---- the ground grid and the graduations ----

TEST_F(kq_baseedview, one_view_draws_the_fine_grid_from_the_vertical_axis_then_corner_by_corner)
{
    option("tolvenar_viewmode", 1);
    kq_baseed_display(nullptr);
    const std::vector<std::vector<Seen>> v = views();
    ASSERT_EQ(v.size(), 1u);
    // 256 pieces of the vertical axis, then two pieces for each of the 256 x 256 corners: 256 +
    // 131072 = 131328.
    ASSERT_EQ(leadinglines(v[0]), 131328u);
    const int plain = colour(64, 64, 64), red = colour(128, 64, 64), green = colour(64, 128, 64);
    // mark index, first end, second end, colour
    const struct {
        // After the 256 vertical pieces, corner (i, j) has its piece along x at 256 + 2 * (256 * i
        // + j) and its piece along z one later, with x = -32768 + 256 * i and z = -32768 + 256 *
        // j. For i = 0, j = 3 that is mark 262 at z = -32000. The last corner, i = j = 255, ends
        // at mark 131327.
        size_t index;
        float a[3], b[3];
        int colour;
    } cases[] = {
        {0, {0, -32768, 0}, {0, -32512, 0}, plain},
        {3, {0, -32000, 0}, {0, -31744, 0}, red}, // k = -125
        {128, {0, 0, 0}, {0, 256, 0}, red},
        {255, {0, 32512, 0}, {0, 32768, 0}, plain},
        {256, {-32768, 0, -32768}, {-32512, 0, -32768}, plain},
        {257, {-32768, 0, -32768}, {-32768, 0, -32512}, plain},
        {256 + 2 * 3, {-32768, 0, -32000}, {-32512, 0, -32000}, green},
        {256 + 2 * 3 + 1, {-32768, 0, -32000}, {-32768, 0, -31744}, plain},
        {256 + 2 * 256 * 3 + 1, {-32000, 0, -32768}, {-32000, 0, -32512}, red},
        {256 + 2 * 256 * 128 + 2 * 128, {0, 0, 0}, {256, 0, 0}, green},
        {131327, {32512, 0, 32512}, {32512, 0, 32768}, plain},
    };
    for (const auto &c : cases) {
        const Seen &s = v[0][c.index];
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(s.a[k], c.a[k]) << c.index << " " << k;
            EXPECT_EQ(s.b[k], c.b[k]) << c.index << " " << k;
        }
        EXPECT_EQ(s.colour, c.colour) << c.index;
    }
}

TEST_F(kq_baseedview, four_views_draw_the_coarse_grid_in_each_and_no_grid_option_draws_nothing)
{
    const struct {
        int layout, grid;
        // The coarse grid has steps of 512, so 128 a side: 128 vertical pieces and 2 * 128 * 128
        // on the ground make 32896. With the grid off there is no mark at all, neither labels nor
        // unit axes, hence no view to count.
        size_t views, pieces;
    } cases[] = {{0, 1, 4, 32896}, {2, 1, 1, 131328}, {0, 0, 0, 0}, {1, 0, 0, 0}};
    for (const auto &c : cases) {
        // The hook only appends, so marks of the case before would otherwise be counted again.
        seen.clear();
        option("tolvenar_viewmode", c.layout);
        option("baseeditor_displaygrid", c.grid);
        kq_baseed_display(nullptr);
        const std::vector<std::vector<Seen>> v = views();
        ASSERT_EQ(v.size(), c.views) << c.layout << " " << c.grid;
        for (const std::vector<Seen> &run : v) {
            EXPECT_EQ(leadinglines(run), c.pieces) << c.layout;
            // The end of the first vertical piece gives the step directly: -32256 for the coarse
            // grid, -32512 for the fine one.
            EXPECT_EQ(run[0].b[1], -32768.0f + (c.layout == 0 ? 512.0f : 256.0f)) << c.layout;
        }
    }
}

// At (0, -1000, 2000) the camera is 2236 from the x axis, 2000 from the y
// axis and 1000 from the z axis: every 256 within 4096 on x and y, every
// 32 within 1024 on z. The top view stands 16384 higher, the front view
// 16384 further back.
TEST_F(kq_baseedview, labels_follow_each_views_camera_every_256_from_afar_every_32_close_to_the_axis)
{
    struct Axis {
        // The bounds are the multiples of the step inside the camera's range. On y, -1000 - 4096 =
        // -5096 gives -4864 as the first multiple of 256 and 3096 gives 3072 as the last, 32
        // labels. On z, 976 to 3024 gives 992 to 3008 in steps of 32, 64 labels.
        int first, last;
        size_t count;
    };
    const struct {
        int layout;
        // One row a view, in drawing order. In the top view the camera's y is -17384, too far from
        // the z axis for steps of 32, so z falls back to every 256. In the front view z is 18384
        // and its labels move along to 17376 through 19392.
        Axis axis[4][3];
    } cases[] = {
        {1, {{{-4096, 4096, 33}, {-4864, 3072, 32}, {992, 3008, 64}}}},
        {0,
         {{{-4096, 4096, 33}, {-4864, 3072, 32}, {992, 3008, 64}},
          {{-4096, 4096, 33}, {-21248, -13312, 32}, {-2048, 5888, 32}},
          {{-4096, 4096, 33}, {-4864, 3072, 32}, {17376, 19392, 64}},
          {{-4096, 4096, 33}, {-4864, 3072, 32}, {992, 3008, 64}}}},
    };
    for (const auto &c : cases) {
        seen.clear();
        option("tolvenar_viewmode", c.layout);
        kq_baseed_display(nullptr);
        const std::vector<std::vector<Seen>> v = views();
        // Fatal on a mismatch, because the loop below indexes the table's rows by view number and
        // only four exist.
        ASSERT_EQ(v.size(), c.layout == 0 ? 4u : 1u);
        for (size_t n = 0; n < v.size(); n++) {
            const Labels l = labels(v[n]);
            for (int k = 0; k < 3; k++) {
                const Axis &want = c.axis[n][k];
                ASSERT_EQ(l.on[k].size(), want.count) << c.layout << " view " << n << " axis " << k;
                EXPECT_EQ(l.on[k].front(), want.first) << n << " " << k;
                EXPECT_EQ(l.on[k].back(), want.last) << n << " " << k;
            }
            // then the three unit axes, each with its name in white
            ASSERT_GE(v[n].size(), 6u);
            const char *const names[] = {"X axis", "Y axis", "Z axis"};
            for (int k = 0; k < 3; k++) {
                // The last six marks are line and name in turn. For the y axis, k = 1, the line is
                // fourth from the end and its name third. The size check above keeps the unsigned
                // subtraction from wrapping.
                const Seen &line = v[n][v[n].size() - 6 + 2 * k];
                const Seen &name = v[n][v[n].size() - 5 + 2 * k];
                EXPECT_EQ(line.kind, kq_baseed_markkindline3d);
                EXPECT_EQ(line.colour, colour(0, 64, 255));
                EXPECT_EQ(line.b[k], 256.0f);
                EXPECT_EQ(name.text, names[k]);
                EXPECT_EQ(name.colour, colour(255, 255, 255));
                EXPECT_EQ(name.a[k], 256.0f);
            }
        }
    }
}

// Within 1024 of an axis the labels run every 32 past the grid's edge.
TEST_F(kq_baseedview, a_camera_close_to_an_axis_end_labels_every_32_beyond_the_grid)
{
    option("tolvenar_viewmode", 1);
    ptr_tbaseed.camerapos[0] = 33268.0f; // 500 past the x axis' end
    ptr_tbaseed.camerapos[1] = 0.0f;
    ptr_tbaseed.camerapos[2] = 0.0f;
    kq_baseed_display(nullptr);
    const Labels l = labels(views()[0]);
    // The range 33268 - 1024 = 32244 to 34292 holds the multiples of 32 from 32256 to 34272, which
    // is 64 labels, although the grid ends at 32768.
    ASSERT_EQ(l.on[0].size(), 64u);
    EXPECT_EQ(l.on[0].front(), 32256);
    EXPECT_EQ(l.on[0].back(), 34272);
    // From the other two axes the camera is 33268 away, so they keep the step of 256 around 0:
    // -4096 to 4096, 33 labels.
    for (int k : {1, 2}) {
        ASSERT_EQ(l.on[k].size(), 33u) << k;
        EXPECT_EQ(l.on[k].front(), -4096) << k;
    }
}

// ---- the layouts ----

TEST_F(kq_baseedview, each_view_sets_its_clip_field_of_view_and_mode_and_the_far_distance_is_read_each_time)
{
    // 640 x 480 with margins: W 480, H 430, hw 240, hh 215
    margins(20, 30, 100, 60);
    option("tolvenar_viewmode", 0);
    option("render_farclipping", 5000);
    onmark = [](kq_baseedview &, size_t index) {
        // By the first mark view 0 has already set its clip, so it keeps 5000. The three later
        // views read the option afresh and get 7000.
        if (index == 0)
            option("render_farclipping", 7000);
    };
    kq_baseed_display(nullptr);
    const std::vector<std::vector<Seen>> v = views();
    ASSERT_EQ(v.size(), 4u);
    const struct {
        // The quarters meet at x = 100 + 240 = 340 and y = 20 + 215 = 235. The left views stop at
        // 338 and the right ones start at 342; the upper ones stop at 232 and the lower ones start
        // at 237, which leaves room for the bars between them.
        int clip[5];
        int fov;
        bool wire;
    } want[] = {{{103, 338, 23, 232, 5000}, 2048, true},
                {{342, 576, 23, 232, 7000}, 256, true},
                {{103, 338, 237, 446, 7000}, 256, true},
                {{342, 576, 237, 446, 7000}, 2048, false}};
    for (size_t n = 0; n < 4; n++) {
        for (int k = 0; k < 5; k++)
            EXPECT_EQ(v[n][0].clip[k], want[n].clip[k]) << n << " " << k;
        EXPECT_EQ(v[n][0].fov, want[n].fov) << n;
        EXPECT_EQ(v[n][0].wire, want[n].wire) << n;
    }
    EXPECT_EQ(kq_eng3d_getclippingxmin(), 342) << "the last view's settings stay";
}

TEST_F(kq_baseedview, one_view_and_full_screen_clip_as_tabled_and_keep_the_engines_fov_and_mode)
{
    margins(20, 30, 100, 60);
    const struct {
        int layout;
        // One view spans the outer limits of the four views, 103 to 576 and 23 to 446. Full screen
        // ignores the margins and starts at row 19.
        int clip[4];
    } cases[] = {{1, {103, 576, 23, 446}}, {2, {0, 639, 19, 479}}};
    for (const auto &c : cases) {
        // Set to a state the four views do not use together with these layouts, so that a redraw
        // touching the field of view or the mode would show.
        kq_eng3d_setfov(1500);
        kq_eng3d_switchtowireframe();
        option("tolvenar_viewmode", c.layout);
        kq_baseed_display(nullptr);
        EXPECT_EQ(kq_eng3d_getclippingxmin(), c.clip[0]) << c.layout;
        EXPECT_EQ(kq_eng3d_getclippingxmax(), c.clip[1]) << c.layout;
        EXPECT_EQ(kq_eng3d_getclippingymin(), c.clip[2]) << c.layout;
        EXPECT_EQ(kq_eng3d_getclippingymax(), c.clip[3]) << c.layout;
        EXPECT_EQ(kq_eng3d_getfov(), 1500) << c.layout;
        EXPECT_NE(kq_eng3d_getflag() & kq_eng3d_flagwireframe, 0u) << c.layout;
        // Leaves wireframe again, so that the next case has to switch it on itself.
        kq_eng3d_switchtozbuffer();
    }
}

// The layout is read for each view: a change during view 0 of the four
// views ends the loop at view 1.
TEST_F(kq_baseedview, the_layout_is_read_for_each_view)
{
    option("tolvenar_viewmode", 0);
    onmark = [](kq_baseedview &, size_t index) {
        if (index == 0)
            option("tolvenar_viewmode", 1);
    };
    kq_baseed_display(nullptr);
    EXPECT_EQ(views().size(), 1u);
}

// Bars, backgrounds and the uncovered rows, read off the screen.
TEST_F(kq_baseedview, bars_and_backgrounds_fill_their_rectangles)
{
    // Without the grid no marks are drawn over the backgrounds, so a probed pixel shows the fill
    // alone.
    option("baseeditor_displaygrid", 0);
    margins(20, 30, 100, 60);
    const int bar = colour(192, 192, 0), grey = colour(92, 92, 92), black = 0, paper = colour(16, 52, 88);
    const struct {
        // The probes sit on both sides of each edge. In layout 0 column 338 is the last of the
        // left view, 339 and 341 belong to the bar, and 342 opens the right view. The wireframe
        // views are grey and the solid one at the bottom right is black.
        int layout, x, y;
        int colour;
    } cases[] = {
        {0, 100, 20, bar},        {0, 341, 100, bar},      {0, 339, 100, bar},   {0, 200, 235, bar},
        {0, 577, 100, bar},       {0, 200, 449, bar},      {0, 103, 23, grey},   {0, 338, 100, grey},
        {0, 342, 100, grey},      {0, 576, 100, grey},     {0, 580, 100, paper}, {0, 500, 300, black},
        {0, 200, 300, grey},      {0, 99, 100, paper},     {1, 103, 23, black},  {1, 340, 235, black},
        {1, 102, 100, bar},       {1, 577, 100, bar},      {1, 576, 446, black}, {2, 0, 19, black},
        {2, 0, 18, paper},        {2, 639, 479, black},
    };
    for (const auto &c : cases) {
        // The whole screen is painted in a colour the view does not use, so a pixel still in that
        // colour was not covered by the redraw.
        uint16_t *p = kq_screen_getbuffer();
        for (int i = 0; i < 640 * 480; i++)
            p[i] = static_cast<uint16_t>(paper);
        option("tolvenar_viewmode", c.layout);
        kq_baseed_display(nullptr);
        EXPECT_EQ(kq_screen_getpixel16(c.x, c.y), c.colour) << c.layout << " at " << c.x << ", " << c.y;
    }
}

// The passes set the level camera to each view's; the frame puts it back.
TEST_F(kq_baseedview, the_level_camera_comes_back_after_every_layout)
{
    level = kq_base_new();
    ASSERT_NE(level, nullptr);
    for (int layout : {0, 1, 2}) {
        const kq_tbaseedview camera = {{10.0f, -20.0f, 30.0f}, {100, 200, 300}};
        std::memcpy(ptr_tbaseed.camerapos, camera.pos, sizeof camera.pos);
        std::memcpy(ptr_tbaseed.cameraang, camera.ang, sizeof camera.ang);
        // Copies the editor's camera into the level, which makes 10, -20, 30 and its angles the
        // values the redraw must put back.
        kq_baseed_installdisplay(level);
        option("tolvenar_viewmode", layout);
        seen.clear();
        onmark = [](kq_baseedview &self, size_t) {
            // Overwrites the level camera at each mark, the last one included, so the frame cannot
            // pass by merely leaving the camera alone.
            kq_base_setcamerapos(self.level, 5.0f, 5.0f, 5.0f);
            kq_base_setcameraang(self.level, 1, 2, 3);
        };
        kq_baseed_display(level);
        // Without a single mark the callback would never have moved the camera and the checks
        // below would prove nothing.
        ASSERT_FALSE(seen.empty());
        float p[3];
        int a[3];
        kq_base_getcamerapos(level, &p[0], &p[1], &p[2]);
        kq_base_getcameraang(level, &a[0], &a[1], &a[2]);
        EXPECT_EQ(p[0], 10.0f) << layout;
        EXPECT_EQ(p[1], -20.0f) << layout;
        EXPECT_EQ(p[2], 30.0f) << layout;
        EXPECT_EQ(a[0], 100) << layout;
        EXPECT_EQ(a[1], 200) << layout;
        EXPECT_EQ(a[2], 300) << layout;
        // Paired with the install inside the loop, so each layout starts from a level that is not
        // installed.
        kq_baseed_uninstalldisplay(level);
    }
}

// ---- the brackets of one redraw ----

// A level with the user's model "rock" and its actor "r1", the helper
// model a scene of one object.
class kq_baseedbracket : public kq_baseedview {
protected:
    void SetUp() override
    {
        kq_baseedview::SetUp();
        level = kq_base_new();
        ASSERT_NE(level, nullptr);
        ASSERT_EQ(kq_base_insertmodel(level, "rock"), 0);
        ASSERT_EQ(kq_base_insertactor(level, "r1", 0, 1.0f, 2.0f, 3.0f, 0, 0, 0), 0);
        // Switched off here so that a test can see the install turn the display of the user's
        // actors on.
        kq_actor_setdisplayoff(kq_base_getindexedactor(level, 0));
        helper = kq_scn3d_new();
        kq_scn3d_insertobj3d(helper, "h", 0, 0, 0);
    }
    void TearDown() override
    {
        // The editor lets go of the helper scene before it is freed, so it never holds a pointer
        // to freed memory while the base teardown runs.
        kq_baseed_sethelpermodel(nullptr);
        kq_scn3d_free(helper);
        kq_baseedview::TearDown();
    }
    std::vector<std::string> models() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < kq_base_getnbmodel(level); i++)
            names.push_back(kq_model_getname(kq_base_getindexedmodel(level, i)));
        return names;
    }
    std::vector<std::string> actors() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < kq_base_getnbactor(level); i++) {
            kq_tactor *a = kq_base_getindexedactor(level, i);
            // Each entry reads "actor:model". The model is looked up through the level, so a wrong
            // model index after a deletion shows up as a wrong name.
            names.push_back(std::string(kq_actor_getname(a)) + ":" + kq_actor_getmodelname(level, a));
        }
        return names;
    }
    // The skin of a bare scene warns that it is not prepared.
    void forgetskinwarnings()
    {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test, and other console lines stay for later checks.
        std::erase_if(capture.console,
                      [](const std::string &l) { return l.rfind("kq_model::insertskin() warning", 0) == 0; });
    }
    kq_tscn3d *helper = nullptr;
};

TEST_F(kq_baseedbracket, the_helper_model_stands_in_the_level_for_the_redraw_alone)
{
    kq_baseed_sethelpermodel(helper);
    // The second round shows that the first left nothing behind: a leftover model would make the
    // list longer and shift the helper away from index 1.
    for (int round = 0; round < 2; round++) {
        kq_baseed_installdisplay(level);
        forgetskinwarnings();
        EXPECT_EQ(kq_baseed_geteditmode(), 1);
        EXPECT_NE(kq_base_isinstalled(level), 0);
        EXPECT_EQ(models(), (std::vector<std::string>{"rock", "helpermodel"}));
        EXPECT_EQ(actors(), (std::vector<std::string>{"r1:rock", "helpermodel:helpermodel"}));
        EXPECT_EQ(ptr_tbaseed.helpermodelindex, 1);
        kq_tactor *h = kq_base_getindexedactor(level, 1);
        // Starts at 9 so that a call which wrote nothing would fail. The sum of squares is zero
        // only when all three coordinates are.
        float p[3] = {9, 9, 9};
        kq_actor_getpos(h, &p[0], &p[1], &p[2]);
        EXPECT_EQ(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 0.0f);
        for (int i = 0; i < 2; i++)
            EXPECT_NE(kq_actor_getdisplaystate(kq_base_getindexedactor(level, i)), 0) << i;
        kq_baseed_uninstalldisplay(level);
        EXPECT_EQ(kq_baseed_geteditmode(), 0);
        EXPECT_EQ(kq_base_isinstalled(level), 0);
        EXPECT_EQ(models(), (std::vector<std::string>{"rock"})) << round;
        EXPECT_EQ(actors(), (std::vector<std::string>{"r1:rock"})) << round;
        EXPECT_EQ(kq_baseed_gethelpermodel(), helper) << "the helper scene is the caller's";
        // The helper still has its object after the level's model was deleted, so taking the model
        // out must not free the scene.
        EXPECT_EQ(kq_scn3d_getnbobj3d(helper), 1);
    }
}

// The editor camera goes into the level and whatever the level's camera
// became comes back.
TEST_F(kq_baseedbracket, the_editor_camera_follows_a_camera_moved_inside)
{
    // Only one coordinate and one angle are changed. The others keep the values the editor's
    // install gave them, which is why -1000 and 2000 are expected below.
    ptr_tbaseed.camerapos[0] = 7.0f;
    ptr_tbaseed.cameraang[1] = 512;
    kq_baseed_installdisplay(level);
    float p[3];
    int a[3];
    kq_base_getcamerapos(level, &p[0], &p[1], &p[2]);
    kq_base_getcameraang(level, &a[0], &a[1], &a[2]);
    EXPECT_EQ(p[0], 7.0f);
    EXPECT_EQ(p[1], -1000.0f);
    EXPECT_EQ(p[2], 2000.0f);
    EXPECT_EQ(a[1], 512);
    kq_base_setcamerapos(level, 11.0f, -12.0f, 13.0f);
    kq_base_setcameraang(level, 14, 15, 16);
    kq_baseed_uninstalldisplay(level);
    // The copy back takes the level's present camera rather than the one saved at the install, so
    // a move made between the two calls becomes the editor's own.
    EXPECT_EQ(ptr_tbaseed.camerapos[0], 11.0f);
    EXPECT_EQ(ptr_tbaseed.camerapos[1], -12.0f);
    EXPECT_EQ(ptr_tbaseed.camerapos[2], 13.0f);
    EXPECT_EQ(ptr_tbaseed.cameraang[0], 14);
    EXPECT_EQ(ptr_tbaseed.cameraang[1], 15);
    EXPECT_EQ(ptr_tbaseed.cameraang[2], 16);
}

TEST_F(kq_baseedbracket, with_nothing_held_only_the_edit_mode_changes)
{
    kq_baseed_sethelpermodel(helper);
    const kq_tbaseed before = ptr_tbaseed;
    kq_baseed_installdisplay(nullptr);
    EXPECT_EQ(kq_baseed_geteditmode(), 1);
    // The edit mode is the one field allowed to change. It is put back by hand so that the
    // comparison of the whole structure covers the rest.
    ptr_tbaseed.editmode = 0;
    EXPECT_EQ(std::memcmp(&before, &ptr_tbaseed, sizeof before), 0);
    kq_baseed_installdisplay(nullptr);
    kq_baseed_uninstalldisplay(nullptr);
    EXPECT_EQ(std::memcmp(&before, &ptr_tbaseed, sizeof before), 0);
    EXPECT_EQ(models(), (std::vector<std::string>{"rock"}));
}

// A level script run by the install may change the model list: the
// uninstall takes out the model it put in and none of the user's.
TEST_F(kq_baseedbracket, a_model_list_changed_inside_keeps_the_users_models)
{
    const struct {
        const char *change;
        std::vector<std::string> models, actors;
    } cases[] = {
        {"the first model goes, one comes", {"late"}, {"l1:late"}},
        {"the helper goes", {"rock"}, {"r1:rock"}},
        {"one comes after the helper", {"rock", "late"}, {"r1:rock", "l1:late"}},
    };
    kq_baseed_sethelpermodel(helper);
    for (size_t n = 0; n < 3; n++) {
        // Deletes from the front until the list is empty, so each case begins with "rock" at 0 and
        // the helper will again land at 1.
        while (kq_base_getnbmodel(level) > 0)
            kq_base_deletemodel(level, 0);
        kq_base_insertmodel(level, "rock");
        kq_base_insertactor(level, "r1", 0, 0, 0, 0, 0, 0, 0);
        kq_baseed_installdisplay(level);
        if (n == 0)
            kq_base_deletemodel(level, 0);
        if (n == 1)
            kq_base_deletemodel(level, 1);
        if (n != 1)
            kq_base_insertactor(level, "l1", kq_base_insertmodel(level, "late"), 0, 0, 0, 0, 0, 0);
        kq_baseed_uninstalldisplay(level);
        capture.console.clear(); // the edits of the running level were reported
        EXPECT_EQ(models(), cases[n].models) << cases[n].change;
        EXPECT_EQ(actors(), cases[n].actors) << cases[n].change;
    }
}

// The IDE's redraw reaches the view through the editor's lend, with the
// editor's own level installed for its length.
TEST_F(kq_baseedbracket, the_ides_redraw_draws_the_editors_level_between_the_brackets)
{
    ptr_tbaseed.ptrbase = level;
    option("tolvenar_viewmode", 1);
    // Static because the callback cannot capture locals. The -1 set below stands for a hook that
    // never ran and fails the check of the edit mode.
    static int modeinside, installedinside;
    modeinside = installedinside = -1;
    onmark = [](kq_baseedview &self, size_t index) {
        if (index == 0) {
            modeinside = kq_baseed_geteditmode();
            installedinside = kq_base_isinstalled(self.level);
        }
    };
    kq_tolvenar_editordisplay();
    // Taken back from the editor, as the fixture owns the level and frees it in its teardown.
    ptr_tbaseed.ptrbase = nullptr;
    EXPECT_EQ(leadinglines(seen), 131328u);
    EXPECT_EQ(modeinside, 1);
    EXPECT_NE(installedinside, 0);
    EXPECT_EQ(kq_baseed_geteditmode(), 0);
    EXPECT_EQ(kq_base_isinstalled(level), 0);
}

// ---- the cursor and the presets ----

TEST_F(kq_baseedview, the_cursor_is_stored_as_floats_and_read_back_truncated_toward_zero)
{
    const struct {
        // Truncation differs from rounding down only below zero: -2.9 must give -2, not -3, and
        // -0.99 must give 0.
        float cursor[3];
        int want[3];
    } cases[] = {{{1, -2, 3}, {1, -2, 3}}, {{2.9f, -2.9f, 0}, {2, -2, 0}}, {{-0.99f, 0.99f, 1e6f}, {0, 0, 1000000}}};
    for (const auto &c : cases) {
        std::memcpy(ptr_tbaseed.cursorpos, c.cursor, sizeof c.cursor);
        // A starting value that no case expects, so an output left unwritten fails even where the
        // answer is 0.
        int x = 77, y = 77, z = 77;
        kq_baseed_getcursorpos(&x, &y, &z);
        EXPECT_EQ(x, c.want[0]) << c.cursor[0];
        EXPECT_EQ(y, c.want[1]) << c.cursor[1];
        EXPECT_EQ(z, c.want[2]) << c.cursor[2];
    }
    kq_baseed_setcursorpos(1, -2, 3);
    int x = 0, y = 0, z = 0;
    kq_baseed_getcursorpos(&x, &y, &z);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, -2);
    EXPECT_EQ(z, 3);
    EXPECT_EQ(ptr_tbaseed.cursorpos[1], -2.0f);
    // Compares two addresses, not two texts: the call must hand out the editor's own buffer rather
    // than a copy.
    EXPECT_EQ(kq_baseed_getbasefilename(), ptr_tbaseed.basefilename);
}

TEST_F(kq_baseedview, reset_clears_the_cursor_and_the_other_presets_turn_the_camera_only)
{
    const struct {
        void (*preset)();
        float pos[3];
        int ang[3];
        float cursor;
    } cases[] = {
        {kq_baseed_resetview, {0, -1000, 2000}, {0, 0, 0}, 0},
        {kq_baseed_setfrontview, {5, 6, 7}, {0, 0, 0}, 9},
        {kq_baseed_setleftview, {5, 6, 7}, {0, 2048, 0}, 9},
        {kq_baseed_settopview, {5, 6, 7}, {-2048, 0, 0}, 9},
    };
    for (const auto &c : cases) {
        const float pos[3] = {5, 6, 7};
        std::memcpy(ptr_tbaseed.camerapos, pos, sizeof pos);
        for (int k = 0; k < 3; k++) {
            // Angles, position and cursor all start at values that no preset sets, so every field
            // a preset should leave alone can be told from one it wrote.
            ptr_tbaseed.cameraang[k] = 100 + k;
            ptr_tbaseed.cursorpos[k] = 9;
        }
        c.preset();
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(ptr_tbaseed.camerapos[k], c.pos[k]) << k;
            EXPECT_EQ(ptr_tbaseed.cameraang[k], c.ang[k]) << k;
            EXPECT_EQ(ptr_tbaseed.cursorpos[k], c.cursor) << k;
        }
    }
}

} // namespace
