// The paint tool's drawing tools, fills, brush pick-up, filters, colour
// adjust and shifts, run by scripted clicks and drags on the null present;
// each picture compared pixel for pixel with the bitmap operations the tool
// is meant to call.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

#include "kq_bitmap.h"
#include "kq_bvale.h"
#include "kq_driver.h"
#include "kq_math.h"
#include "kq_mouse.h"
#include "kq_testbvale.h"
#include "kq_testwinbox.h"

namespace {

// Each test builds a small picture, starts a paint run on it, queues pointer and button events by
// frame number, then calls a tool, which consumes those frames until a right click or Escape ends
// it. What the tool left is then compared with a second bitmap drawn straight through the bitmap
// calls, or with values worked out by hand. The fixture holds the frame counter that the script
// helpers advance, and the paint state is one global shared by tools and tests. So the order is
// run, settings, reference copy, script, tool, comparison. Tests that go through several cases end
// the previous run before they start the next.
constexpr int left = 1, right = 3;
constexpr int hostescape = 41;

using Pixel = std::vector<int>;

// The result is in the order alpha, red, green, blue, so an expected value such as {255, 9, 8, 7}
// is opaque with red 9.
Pixel pixel(kq_tbitmap *b, int x, int y)
{
    int a = 0, r = 0, g = 0, bl = 0;
    kq_bitmap_getpixel(b, x, y, &a, &r, &g, &bl);
    return {a, r, g, bl};
}

// The bytes are copied out, so a result taken before a tool runs stays as it was while the tool
// draws into the bitmap.
std::vector<uint8_t> raw(kq_tbitmap *b)
{
    // This has to come first, because the next line reads the picture pointer and its size
    // directly.
    kq_bitmap_decrunch(b);
    return {b->picture, b->picture + b->size};
}

// The box covers the bitmap from corner to corner in mode 0, so no pixel keeps what creation left
// there. The tests hand the result to a run or to the brush without freeing it, and free only the
// copies they compare with.
kq_tbitmap *uniform(int w, int h, int bits, int a, int r, int g, int b)
{
    kq_tbitmap *p = kq_bitmap_create("uniform", w, h, bits);
    kq_bitmap_drawbox(p, 0, 0, w, h, a, r, g, b, 0, 255, 255, 255, 255);
    return p;
}

class kq_bvaletools : public kq_winboxtest {
protected:
    kq_bvaletools() : kq_winboxtest(400) {}
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        // The state is global, so without this a zoom, brush or draw mode of an earlier test would
        // still be set. It also gives the condition of having no run, which the first test relies
        // on.
        ptr_tbvale = {};
        // 15 has all four channel bits set. Both runtool versions check for this value, so a tool
        // that narrows the mask while it draws has to put it back.
        kq_bitmap_setglobalflag(15);
    }
    void TearDown() override
    {
        // The run is ended while the window box of the base class still exists; the base tears
        // that down next.
        kq_testbvale_end();
        kq_winboxtest::TearDown();
    }

    // The script of the frames to come: n is the next frame.
    void move(int x, int y) { host->pointer(n, x, y); }
    // Only the counter moves, so a button that is down stays down for these frames. move() does
    // not advance the counter, so a test that wants a movement to have its own frame calls idle()
    // after it.
    void idle(int frames = 1) { n += frames; }
    // Pressed at (x, y) in frame n, released in the next one.
    void click(int x, int y)
    {
        press(x, y);
        release();
    }
    // Pointer and button are set for the same frame, so the tool sees the press at the new
    // position. The button stays down until release(), and every drag() in between takes one more
    // frame.
    void press(int x, int y)
    {
        host->pointer(n, x, y);
        host->button(n++, left, true);
    }
    void drag(int x, int y) { host->pointer(n++, x, y); }
    void release() { host->button(n++, left, false); }
    // This ends a tool in these tests, so it comes last in a script: press in one frame, release
    // in the next.
    void rightclick()
    {
        host->button(n++, right, true);
        host->button(n++, right, false);
    }
    // Runs a tool; the mask must be back to 15 afterwards.
    // The script goes on after the frame that releases the right button.
    void runtool(void (*tool)())
    {
        // The tool runs its own frame loop and returns only when it has ended, so the whole script
        // must be queued before this call.
        tool();
        EXPECT_EQ(kq_bitmap_getglobalflag(), 15);
        n = 1;
    }
    // The type of the function pointer picks the overload. This one also hands back the tool's
    // result, which the tests of picking, adjusting and shifting expect to be 0.
    int runtool(int (*tool)())
    {
        const int result = tool();
        EXPECT_EQ(kq_bitmap_getglobalflag(), 15);
        n = 1;
        return result;
    }
    // The pointer at (x, y) and still, so the next movement starts there.
    void prime(int x, int y)
    {
        // Tools that work on movement take the difference from the last position. The second read
        // finds the pointer where the first one left it, so the jump to (x, y) is no longer
        // pending. The counter returns to 0 because these reads are not part of the script.
        host->pointer(0, x, y);
        kq_mouse_displaydynamic();
        kq_mouse_displaydynamic();
        n = 0;
    }
    // The pointer is read from the state on each call, so after a new run it gives the new run's
    // picture.
    kq_tbitmap *picture() { return ptr_tbvale.picture; }
    // The picture as a reference: a copy the expected strokes go into.
    kq_tbitmap *reference() { return kq_bitmap_copy(ptr_tbvale.picture); }

    // The count is 0 for the first script of a test and 1 after each runtool(), so a second script
    // in the same test starts one frame later.
    int n = 0;
};

// This is a reference and not a copy: what a test sets here is what the tools read, and it stays
// valid when SetUp() assigns a fresh state.
kq_tbvale &state = ptr_tbvale;

// Colour and draw mode are taken from the state at the time of the call. The expected strokes
// therefore have to be drawn while the settings the tool ran with are still in place.
void line(kq_tbitmap *p, float x0, float y0, float x1, float y1)
{
    kq_bitmap_drawline(p, x0, y0, x1, y1, state.a, state.r, state.g, state.b, state.drawmode, 255, 255, 255, 255);
}

// ---- shared steps ----

TEST_F(kq_bvaletools, with_no_run_every_tool_returns_at_once)
{
    // SetUp() cleared the state and no test run was started. Each tool has to notice this before
    // it begins a frame, since no right click is queued that could end it.
    void (*tools[])() = {kq_bvale_drawpoint,         kq_bvale_drawline,          kq_bvale_drawsquare,
                         kq_bvale_drawbox,           kq_bvale_drawcurve,         kq_bvale_drawcircle,
                         kq_bvale_drawelipse,        kq_bvale_drawfill,          kq_bvale_drawfillh,
                         kq_bvale_drawfillv,         kq_bvale_brushcopy,         kq_bvale_brushmove,
                         kq_bvale_filteralphatorgb,  kq_bvale_filterrgbtoalpha,  kq_bvale_filterreplacecolor,
                         kq_bvale_filteraddcolor,    kq_bvale_filtermonochrome,  kq_bvale_filtersmooth};
    int (*others[])() = {kq_bvale_brushgetpoint, kq_bvale_colorsadjust, kq_bvale_shiftpicture, kq_bvale_shiftview};
    for (auto tool : tools)
        runtool(tool);
    for (auto tool : others)
        runtool(tool);
    // This one takes a position, so it does not fit either table and is called by itself.
    kq_bvale_fillat(0, 0);
    EXPECT_EQ(host->framesbegun, 0);
}

TEST_F(kq_bvaletools, a_right_click_in_either_wait_ends_each_tool_with_the_mask_back)
{
    // Only alpha checked: the tool's mask is 1, the saved one 15.
    void (*tools[])() = {kq_bvale_drawline,         kq_bvale_drawsquare,       kq_bvale_drawbox,
                         kq_bvale_drawcurve,        kq_bvale_drawcircle,       kq_bvale_drawelipse,
                         kq_bvale_brushcopy,        kq_bvale_brushmove,        kq_bvale_filteralphatorgb,
                         kq_bvale_filterrgbtoalpha, kq_bvale_filteraddcolor,   kq_bvale_filtermonochrome,
                         kq_bvale_filtersmooth,     kq_bvale_filterreplacecolor};
    // Pass 0 sends the right click before any corner is set, pass 1 after the first left click at
    // (2, 2). The point and fill tools are left out because they already paint on a single click.
    for (int wait = 0; wait < 2; wait++)
        for (int i = 0; i < static_cast<int>(std::size(tools)); i++) {
            SCOPED_TRACE(testing::Message() << "wait " << wait << " tool " << i);
            kq_testbvale_end();
            kq_testbvale_run(uniform(8, 8, 32, 255, 0, 0, 0));
            state.flags = kq_bvale_flagalpha;
            const std::vector<uint8_t> before = raw(picture());
            if (wait == 1)
                click(2, 2);
            rightclick();
            runtool(tools[i]);
            EXPECT_EQ(raw(picture()), before);
            // The undo copy is made when the tool starts, so it exists even though nothing was
            // drawn.
            ASSERT_NE(state.undopicture, nullptr) << "one undo step at the start";
        }
}

// ---- point, line, square, box ----

TEST_F(kq_bvaletools, a_point_click_draws_a_pixel_and_a_held_button_joins_one_segment_a_frame)
{
    kq_testbvale_run(uniform(32, 32, 32, 255, 0, 0, 0));
    kq_bvale_setbrushcolor(255, 200, 100, 50);
    // Mode 0 writes the colour as it is. The pixels where two segments meet are drawn twice, which
    // would show in an adding mode such as 2 but not here.
    state.drawmode = 0;
    kq_tbitmap *expect = reference();
    // Frame 0 presses at (3, 4), frames 1 and 2 move with the button held, and frame 3 releases.
    // That gives one pixel and two segments, each starting where the last one ended.
    press(3, 4);
    drag(10, 4);
    drag(10, 12);
    release();
    rightclick();
    runtool(kq_bvale_drawpoint);
    kq_bitmap_drawpixel(expect, 3, 4, 255, 200, 100, 50, 0, 255, 255, 255, 255);
    line(expect, 3, 4, 10, 4);
    line(expect, 10, 4, 10, 12);
    EXPECT_EQ(raw(picture()), raw(expect));
    kq_bitmap_free(expect);
}

TEST_F(kq_bvaletools, a_point_click_with_a_brush_stamps_it_centred)
{
    kq_testbvale_run(uniform(16, 16, 32, 255, 0, 0, 0));
    // A brush is stamped through the brush colour. Full white leaves its pixels unchanged, which
    // lets the last check compare a picture pixel directly with a brush pixel.
    kq_bvale_setbrushcolor(255, 255, 255, 255);
    state.drawmode = 0;
    kq_tbitmap *brush = kq_testbvale_pattern("b", 4, 3, 32);
    kq_bvale_setbrush(brush);
    kq_tbitmap *expect = reference();
    click(8, 8);
    rightclick();
    runtool(kq_bvale_drawpoint);
    // Half the brush size, rounded down, is taken off the click: 4 / 2 = 2 and 3 / 2 = 1. The
    // brush's top-left pixel lands at (6, 7).
    kq_bitmap_drawbitmap(expect, 8 - 2, 8 - 1, brush, 0, 255, 255, 255, 255);
    EXPECT_EQ(raw(picture()), raw(expect));
    EXPECT_EQ(pixel(picture(), 6, 7), pixel(brush, 0, 0));
    kq_bitmap_free(expect);
}

TEST_F(kq_bvaletools, a_line_is_one_stroke_between_the_picture_positions_at_zoom_and_offset)
{
    kq_testbvale_run(uniform(400, 300, 24, 255, 0, 0, 0));
    kq_bvale_setbrushcolor(255, 255, 255, 0);
    state.drawmode = 0;
    state.zoom = 2;
    state.viewx = 40;
    state.viewy = 8;
    kq_tbitmap *expect = reference();
    click(100, 60);
    click(300, 200);
    rightclick();
    runtool(kq_bvale_drawline);
    // A screen position becomes a picture position by adding the view offset and shifting right by
    // the zoom. The clicks give (140 >> 2, 68 >> 2) = (35, 17) and (340 >> 2, 208 >> 2) = (85,
    // 52).
    line(expect, (100 + 40) >> 2, (60 + 8) >> 2, (300 + 40) >> 2, (200 + 8) >> 2);
    EXPECT_EQ(raw(picture()), raw(expect));
    kq_bitmap_free(expect);
}

TEST_F(kq_bvaletools, a_box_covers_both_corners_and_never_uses_the_brush)
{
    kq_testbvale_run(uniform(16, 16, 32, 255, 0, 0, 0));
    kq_bvale_setbrushcolor(255, 9, 8, 7);
    // The brush is white and wider than the box, so if it were stamped, pixels outside the box
    // would change and the colour 9, 8, 7 would be missing inside.
    kq_bvale_setbrush(uniform(5, 5, 32, 255, 255, 255, 255));
    state.drawmode = 0;
    // The bottom-right corner is clicked first, so the tool has to sort the corners. Both belong
    // to the box: columns 3 to 5 and rows 4 to 7, 12 pixels.
    click(5, 7);
    click(3, 4);
    rightclick();
    runtool(kq_bvale_drawbox);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            const bool in = x >= 3 && x <= 5 && y >= 4 && y <= 7;
            EXPECT_EQ(pixel(picture(), x, y), (in ? Pixel{255, 9, 8, 7} : Pixel{255, 0, 0, 0})) << x << "," << y;
        }
}

TEST_F(kq_bvaletools, a_square_strokes_left_down_bottom_right_up_then_top_with_the_brush)
{
    kq_testbvale_run(uniform(40, 40, 32, 255, 0, 0, 0));
    kq_bvale_setbrushcolor(255, 255, 255, 255);
    state.drawmode = 0;
    // Every brush pixel different, so the last stamp over a corner shows.
    kq_tbitmap *brush = kq_testbvale_pattern("b", 5, 5, 32);
    kq_bvale_setbrush(brush);
    kq_tbitmap *expect = reference();
    kq_tbitmap *reversed = reference();
    click(30, 8);
    click(10, 28);
    rightclick();
    runtool(kq_bvale_drawsquare);
    // The clicks were the top-right and bottom-left corners, so left and top have to be taken from
    // different clicks. The edges run as one path, each starting where the one before ended.
    const float l = 10, t = 8, r = 30, b = 28;
    const float edges[4][4] = {{l, t, l, b}, {l, b, r, b}, {r, b, r, t}, {r, t, l, t}};
    for (int i = 0; i < 4; i++) {
        kq_bitmap_drawbitmapline(expect, edges[i][0], edges[i][1], edges[i][2], edges[i][3], brush, 0, 255, 255,
                                 255, 255);
        // The same four edges are drawn last to first. If this gave the same picture, the
        // comparison above it could not tell one drawing order from another.
        const float *e = edges[3 - i];
        kq_bitmap_drawbitmapline(reversed, e[0], e[1], e[2], e[3], brush, 0, 255, 255, 255, 255);
    }
    EXPECT_EQ(raw(picture()), raw(expect));
    EXPECT_NE(raw(picture()), raw(reversed)) << "the order shows at the corners";
    kq_bitmap_free(expect);
    kq_bitmap_free(reversed);
}

// ---- circle, ellipse, curve ----

TEST_F(kq_bvaletools, a_circle_of_radius_five_is_32_strokes_around_the_centre)
{
    kq_testbvale_run(uniform(24, 24, 32, 255, 0, 0, 0));
    kq_bvale_setbrushcolor(255, 0, 255, 0);
    state.drawmode = 0;
    kq_tbitmap *expect = reference();
    click(10, 10);
    click(13, 14);
    rightclick();
    runtool(kq_bvale_drawcircle);
    const float radius = kq_driver_sqrt(25.0f);
    // The second click is 3 right of and 4 below the centre, so the squared distance is 9 + 16 =
    // 25. The root must be exactly 5, because the strokes below are compared pixel for pixel.
    EXPECT_EQ(radius, 5.0f);
    for (int k = 0; k < 32; k++) {
        // The index wraps, so the last stroke, from k = 31, ends at angle 0, exactly where the
        // first one began, and the outline closes.
        const int m = (k + 1) % 32;
        line(expect, 10 + radius * kq_math_getfcos(k * 256), 10 + radius * kq_math_getfsin(k * 256),
             10 + radius * kq_math_getfcos(m * 256), 10 + radius * kq_math_getfsin(m * 256));
    }
    EXPECT_EQ(raw(picture()), raw(expect));
    // Angle 0 gives 10 + 5 = 15 on the centre's row. The centre itself stays black, since only the
    // outline is drawn.
    EXPECT_EQ(pixel(picture(), 15, 10), (Pixel{255, 0, 255, 0}));
    EXPECT_EQ(pixel(picture(), 10, 10), (Pixel{255, 0, 0, 0}));
    kq_bitmap_free(expect);
}

TEST_F(kq_bvaletools, the_ellipse_has_one_shape_at_zooms_0_and_2_with_and_without_a_brush)
{
    struct kq_tcase {
        int zoom, viewx, viewy;
    };
    const kq_tcase cases[] = {{0, 0, 0}, {2, 0, 0}, {2, 36, 20}};
    for (int withbrush = 0; withbrush < 2; withbrush++) {
        std::vector<uint8_t> first;
        for (const kq_tcase &c : cases) {
            kq_testbvale_end();
            kq_testbvale_run(uniform(200, 160, 32, 255, 0, 0, 0));
            kq_bvale_setbrushcolor(255, 255, 0, 0);
            state.drawmode = 0;
            if (withbrush == 1)
                kq_bvale_setbrush(uniform(3, 3, 32, 255, 255, 255, 255));
            state.zoom = c.zoom;
            state.viewx = c.viewx;
            state.viewy = c.viewy;
            // Centre at picture (40, 30), the other point at (52, 36).
            const auto screen = [&](int p, int view) { return (p << c.zoom) - view; };
            click(screen(40, c.viewx), screen(30, c.viewy));
            click(screen(52, c.viewx), screen(36, c.viewy));
            rightclick();
            runtool(kq_bvale_drawelipse);
            // The run's picture is already drawn on by now, so the expected one starts from a
            // fresh black bitmap of the same size.
            kq_tbitmap *expect = uniform(200, 160, 32, 255, 0, 0, 0);
            for (int k = 0; k < 32; k++) {
                const int m = (k + 1) % 32;
                // The half axes are the distances between the two points on each axis: 52 - 40 =
                // 12 across and 36 - 30 = 6 down.
                const float x0 = 40 + 12 * kq_math_getfcos(k * 256), y0 = 30 + 6 * kq_math_getfsin(k * 256);
                const float x1 = 40 + 12 * kq_math_getfcos(m * 256), y1 = 30 + 6 * kq_math_getfsin(m * 256);
                // The brush is white and the brush colour red, so the stamps are expected in red:
                // the colour goes in as the last four values.
                if (withbrush == 1)
                    kq_bitmap_drawbitmapline(expect, x0, y0, x1, y1, state.brush, 0, 255, 255, 0, 0);
                else
                    line(expect, x0, y0, x1, y1);
            }
            EXPECT_EQ(raw(picture()), raw(expect)) << "zoom " << c.zoom << " brush " << withbrush;
            kq_bitmap_free(expect);
            // The picture of the first case is kept for each brush setting, and the later zooms
            // and offsets must give the same bytes.
            if (first.empty())
                first = raw(picture());
            EXPECT_EQ(raw(picture()), first);
        }
    }
}

TEST_F(kq_bvaletools, a_curve_is_8_strokes_through_samples_0_to_8_of_the_spline)
{
    kq_testbvale_run(uniform(64, 64, 32, 255, 0, 0, 0));
    kq_bvale_setbrushcolor(255, 255, 255, 255);
    state.drawmode = 0;
    kq_tbitmap *expect = reference();
    click(4, 50);  // P0
    click(60, 50); // P2
    click(30, 5);  // the middle key
    rightclick();
    runtool(kq_bvale_drawcurve);
    // The end points are clicked before the middle one, so the keys are put back into path order
    // here: x 4, 30, 60 at times 0, 5 and 9. Ten samples are taken for each axis, and the tool
    // joins only the first nine of them.
    const int times[3] = {0, 5, 9};
    const float kx[3] = {4, 30, 60}, ky[3] = {50, 5, 50};
    float sx[10], sy[10];
    kq_math_getspline(3, times, kx, 10, sx);
    kq_math_getspline(3, times, ky, 10, sy);
    for (int i = 0; i < 8; i++)
        line(expect, sx[i], sy[i], sx[i + 1], sy[i + 1]);
    EXPECT_EQ(raw(picture()), raw(expect));
    // The stroke from sample 8 to 9 is added to the expected picture, which must then differ. This
    // proves that the tool stops short of the last sample.
    line(expect, sx[8], sy[8], sx[9], sy[9]);
    EXPECT_NE(raw(picture()), raw(expect)) << "no segment to sample 9";
    kq_bitmap_free(expect);
}

// ---- fills ----

TEST(kq_bvalefill, precision_255_matches_a_squared_distance_of_26_and_not_27)
{
    struct kq_tcase {
        int a, r, g, b, precision;
        bool match;
    };
    // 26 = 25 + 1, 27 = 25 + 1 + 1, across the four channels.
    const kq_tcase cases[] = {{100, 105, 101, 100, 255, true}, {101, 105, 101, 100, 255, false},
                              {100, 100, 100, 100, 255, true}, {99, 100, 100, 100, 255, true}};
    for (const kq_tcase &c : cases)
        EXPECT_EQ(kq_bvale_fillmatches(c.a, c.r, c.g, c.b, 100, 100, 100, 100, c.precision), c.match)
            << c.a << " " << c.r << " " << c.g << " " << c.b << " at " << c.precision;
    // White on transparent black is the greatest distance there can be, 4 x 255 x 255 = 260100. It
    // matches at 155 and no longer at 156, which is why the fill tests use 155 when every pixel
    // has to match.
    EXPECT_EQ(kq_bvale_fillmatches(255, 255, 255, 255, 0, 0, 0, 0, 155), true);
    EXPECT_EQ(kq_bvale_fillmatches(255, 255, 255, 255, 0, 0, 0, 0, 156), false);
}

// A 16 x 16 picture of scattered values where nothing matches at 255.
kq_tbitmap *scattered()
{
    kq_tbitmap *p = kq_bitmap_create("fill", 16, 16, 32);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            kq_bitmap_setpixel(p, x, y, 255, (x * 40) & 255, (y * 40) & 255, ((x + y) * 70) & 255);
    return p;
}

TEST_F(kq_bvaletools, at_precision_155_each_fill_paints_its_whole_row_column_or_picture)
{
    struct kq_tcase {
        void (*tool)();
        bool (*painted)(int x, int y);
    };
    // The click is at (9, 6), so the three tools must paint row 6, column 9 and the whole picture.
    const kq_tcase cases[] = {{kq_bvale_drawfillh, [](int, int y) { return y == 6; }},
                              {kq_bvale_drawfillv, [](int x, int) { return x == 9; }},
                              {kq_bvale_drawfill, [](int, int) { return true; }}};
    for (const kq_tcase &c : cases) {
        kq_testbvale_end();
        kq_testbvale_run(scattered());
        state.precision = 155;
        state.drawmode = 0;
        kq_bvale_setbrushcolor(255, 1, 2, 3);
        kq_tbitmap *before = reference();
        click(9, 6);
        rightclick();
        runtool(c.tool);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                EXPECT_EQ(pixel(picture(), x, y), (c.painted(x, y) ? Pixel{255, 1, 2, 3} : pixel(before, x, y)))
                    << x << "," << y;
        kq_bitmap_free(before);
    }
}

TEST_F(kq_bvaletools, fill_h_and_v_lines_stop_at_the_first_pixel_that_differs_each_way)
{
    // Walls at 2 and 7 on the clicked line, the clicked pixel at 5.
    const std::pair<void (*)(), bool> cases[] = {{kq_bvale_drawfillh, true}, {kq_bvale_drawfillv, false}};
    for (const auto &[tool, rows] : cases) {
        kq_testbvale_end();
        kq_testbvale_run(uniform(10, 10, 32, 255, 100, 100, 100));
        // One index serves both directions: it is x on row 4 for the row fill and y on column 4
        // for the column fill. The flag is captured under a new name of its own because C++17 does
        // not let a lambda capture a structured binding directly.
        const auto at = [rows = rows](int i, int *x, int *y) {
            *x = rows ? i : 4;
            *y = rows ? 4 : i;
        };
        for (int wall : {2, 7}) {
            int x = 0, y = 0;
            at(wall, &x, &y);
            kq_bitmap_setpixel(picture(), x, y, 255, 0, 0, 0);
        }
        state.drawmode = 0;
        kq_bvale_setbrushcolor(255, 200, 0, 0);
        int cx = 0, cy = 0;
        at(5, &cx, &cy);
        click(cx, cy);
        rightclick();
        runtool(tool);
        for (int i = 0; i < 10; i++) {
            int x = 0, y = 0;
            at(i, &x, &y);
            // From 5 the fill goes to both sides and stops before the walls, so 3 to 6 are
            // painted. 0, 1, 8 and 9 match the clicked colour but lie behind a wall and stay grey.
            const Pixel want = i == 2 || i == 7 ? Pixel{255, 0, 0, 0}
                               : i > 2 && i < 7 ? Pixel{255, 200, 0, 0}
                                                : Pixel{255, 100, 100, 100};
            EXPECT_EQ(pixel(picture(), x, y), want) << (rows ? "row " : "column ") << i;
        }
        // The pixel next to the clicked one on the neighbouring line has the same grey and must
        // not be reached.
        EXPECT_EQ(pixel(picture(), rows ? 5 : 3, rows ? 3 : 5), (Pixel{255, 100, 100, 100})) << "one line only";
    }
}

TEST_F(kq_bvaletools, fill_paints_the_row_runs_through_the_column_and_does_not_leak_around_obstacles)
{
    // Grey 16 x 16 with a wall: row 5 cut at column 3, column 8 cut at row 10.
    kq_testbvale_run(uniform(16, 16, 32, 255, 100, 100, 100));
    kq_bitmap_setpixel(picture(), 3, 5, 255, 0, 0, 0);
    kq_bitmap_setpixel(picture(), 8, 10, 255, 0, 0, 0);
    kq_bitmap_setpixel(picture(), 8, 2, 255, 0, 0, 0);
    state.drawmode = 0;
    kq_bvale_setbrushcolor(255, 200, 0, 0);
    // From (8, 5) the column is followed up to row 3 and down to row 9, because rows 2 and 10 are
    // walls. From each of these rows a run goes left and right from column 8.
    click(8, 5);
    rightclick();
    runtool(kq_bvale_drawfill);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            Pixel want{255, 100, 100, 100};
            if ((x == 3 && y == 5) || (x == 8 && (y == 10 || y == 2)))
                want = {255, 0, 0, 0};
            else if (y >= 3 && y <= 9 && (y != 5 || x > 3))
                want = {255, 200, 0, 0};
            EXPECT_EQ(pixel(picture(), x, y), want) << x << "," << y;
        }
}

TEST_F(kq_bvaletools, a_held_fill_in_an_adding_mode_paints_again_every_frame)
{
    kq_testbvale_run(uniform(4, 4, 32, 255, 0, 0, 0));
    state.precision = 155;
    state.drawmode = 2;
    kq_bvale_setbrushcolor(255, 10, 20, 30);
    kq_tbitmap *expect = reference();
    // The press takes one frame and the two idle frames keep the button down, so the fill paints
    // three times: 10, 20, 30 becomes 30, 60, 90.
    press(1, 1);
    idle(2);
    release();
    rightclick();
    runtool(kq_bvale_drawfillh);
    // Pressed in one frame, held in two more.
    for (int i = 0; i < 3; i++)
        for (int x = 0; x < 4; x++)
            kq_bitmap_drawpixel(expect, x, 1, 255, 10, 20, 30, 2, 255, 255, 255, 255);
    EXPECT_EQ(raw(picture()), raw(expect));
    EXPECT_EQ(pixel(picture(), 0, 1), (Pixel{255, 30, 60, 90}));
    EXPECT_EQ(pixel(picture(), 0, 0), (Pixel{255, 0, 0, 0}));
    kq_bitmap_free(expect);
}

// ---- brush pick-up and colour pick ----

TEST_F(kq_bvaletools, a_brush_copy_sticking_out_of_the_picture_is_transparent_black_outside_and_stamps)
{
    kq_testbvale_run(kq_testbvale_pattern("p", 16, 16, 32));
    kq_bvale_setbrushcolor(255, 255, 255, 255);
    state.drawmode = 0;
    kq_tbitmap *source = reference();
    // The corners give a brush of 19 - 12 + 1 = 8 by 17 - 12 + 1 = 6. The picture ends at 15, so
    // only the first four columns and rows have a source. The third click then stamps the brush.
    click(12, 12);
    click(19, 17);
    click(4, 4);
    rightclick();
    runtool(kq_bvale_brushcopy);
    kq_tbitmap *brush = state.brush;
    ASSERT_NE(brush, nullptr);
    EXPECT_STREQ(kq_bitmap_getname(brush), "brush");
    EXPECT_EQ(kq_bitmap_getbitpixel(brush), 32);
    ASSERT_EQ(kq_bitmap_getsizex(brush), 8);
    ASSERT_EQ(kq_bitmap_getsizey(brush), 6);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 8; x++)
            EXPECT_EQ(pixel(brush, x, y), (x < 4 && y < 4 ? pixel(source, 12 + x, 12 + y) : Pixel{0, 0, 0, 0}));
    // The untouched copy is turned into the expected picture only here, after the brush has been
    // compared with it.
    kq_bitmap_drawbitmap(source, 4 - 4, 4 - 3, brush, 0, 255, 255, 255, 255);
    EXPECT_EQ(raw(picture()), raw(source)) << "one stamp centred at the click";
    kq_bitmap_free(source);
}

TEST_F(kq_bvaletools, a_move_ended_before_the_next_rectangle_leaves_no_brush_and_while_placing_keeps_it)
{
    for (int placing = 0; placing < 2; placing++) {
        kq_testbvale_end();
        kq_testbvale_run(kq_testbvale_pattern("p", 16, 16, 32));
        kq_bvale_setbrushcolor(255, 255, 255, 255);
        state.drawmode = 0;
        kq_tbitmap *source = reference();
        click(2, 2);
        click(4, 3);
        // With this click the brush is stamped and the tool waits for another rectangle, so the
        // right click finds no brush in hand. Without it, the right click arrives while the brush
        // is still waiting to be placed.
        if (placing == 0)
            click(10, 10);
        rightclick();
        runtool(kq_bvale_brushmove);
        if (placing == 0) {
            EXPECT_EQ(state.brush, nullptr);
            // The expected brush is cut by hand: columns 2 to 4 and rows 2 to 3 make 3 x 2, and
            // half of that rounded down is 1 both ways. The source pixels are not cleared, so the
            // stamp is the only change.
            kq_tbitmap *cut = kq_bitmap_create("c", 3, 2, 32);
            kq_bitmap_drawbitmapblock(cut, 0, 0, 2, 2, 3, 2, source, 0, 255, 255, 255, 255);
            kq_bitmap_drawbitmap(source, 10 - 1, 10 - 1, cut, 0, 255, 255, 255, 255);
            kq_bitmap_free(cut);
            EXPECT_EQ(raw(picture()), raw(source)) << "the source left, one stamp";
        } else {
            ASSERT_NE(state.brush, nullptr);
            EXPECT_EQ(kq_bitmap_getsizex(state.brush), 3);
            EXPECT_EQ(pixel(state.brush, 2, 1), pixel(source, 4, 3));
            EXPECT_EQ(raw(picture()), raw(source));
        }
        kq_bitmap_free(source);
    }
}

TEST_F(kq_bvaletools, colour_pick_writes_the_current_entry_on_24_bits_and_shifts_the_history_on_8)
{
    kq_testbvale_run(uniform(8, 8, 24, 255, 0, 0, 0));
    kq_bitmap_setpixel(picture(), 3, 2, 255, 40, 50, 60);
    // A brush is set beforehand to show that picking a colour drops it.
    kq_bvale_setbrush(uniform(2, 2, 32, 255, 1, 1, 1));
    state.currentpalette = 7;
    state.lastpalette = 6;
    click(3, 2);
    rightclick();
    EXPECT_EQ(runtool(kq_bvale_brushgetpoint), 0);
    EXPECT_EQ(state.undopicture, nullptr);
    EXPECT_EQ(state.brush, nullptr);
    Pixel entry(4);
    // A 24-bit picture has no index to select, so the picked colour is written into the current
    // entry, 7, and the selection history stays as it was.
    kq_bitmap_getpalette(picture(), 7, &entry[0], &entry[1], &entry[2], &entry[3]);
    EXPECT_EQ(entry, (Pixel{255, 40, 50, 60}));
    EXPECT_EQ((Pixel{state.a, state.r, state.g, state.b}), (Pixel{255, 40, 50, 60}));
    EXPECT_EQ(state.lastpalette, 6);

    kq_testbvale_end();
    kq_testbvale_run(kq_bitmap_create("eight", 8, 8, 8));
    kq_bitmap_setrawpixel(picture(), 3, 2, 77);
    // The table is copied by value, so a change the tool made to the picture's palette would show
    // in the comparison below.
    std::vector<uint8_t> palette(kq_bitmap_getptrpalette(picture()),
                                 kq_bitmap_getptrpalette(picture()) + kq_bitmap_tablesize);
    state.oldpalette = 1;
    state.lastpalette = 2;
    state.currentpalette = 3;
    click(3, 2);
    rightclick();
    EXPECT_EQ(runtool(kq_bvale_brushgetpoint), 0);
    // The picked index 77 becomes the current entry, the old current one, 3, becomes the last, and
    // the old last one, 2, becomes the oldest. The 1 drops out.
    EXPECT_EQ((Pixel{state.oldpalette, state.lastpalette, state.currentpalette}), (Pixel{2, 3, 77}));
    EXPECT_EQ(pixel(picture(), 3, 2), (Pixel{state.a, state.r, state.g, state.b}));
    EXPECT_EQ(std::memcmp(kq_bitmap_getptrpalette(picture()), palette.data(), palette.size()), 0);
}

// ---- filters ----

struct kq_tfiltercase {
    const char *name;
    void (*tool)();
    Pixel in, out;
};

TEST_F(kq_bvaletools, each_filter_rewrites_the_whole_picture_when_one_pixel_is_clicked_twice)
{
    // The alpha result is the mean rounded down: (10 + 20 + 31) / 3 = 20. Adding the brush 50, 60,
    // 70 gives 150, and 260 and 320 stop at 255. Pure red turns to 147, the root of the mean
    // square (65025 / 3 = 21675), where a plain mean would give 85. Apart from the filter that
    // writes alpha, alpha stays.
    const kq_tfiltercase cases[] = {
        {"alpha to rgb", kq_bvale_filteralphatorgb, {90, 10, 20, 30}, {90, 90, 90, 90}},
        {"rgb to alpha", kq_bvale_filterrgbtoalpha, {200, 10, 20, 31}, {20, 10, 20, 31}},
        {"add", kq_bvale_filteraddcolor, {70, 100, 200, 250}, {70, 150, 255, 255}},
        {"mono white", kq_bvale_filtermonochrome, {70, 255, 255, 255}, {70, 255, 255, 255}},
        {"mono red", kq_bvale_filtermonochrome, {70, 255, 0, 0}, {70, 147, 147, 147}},
        {"mono grey", kq_bvale_filtermonochrome, {70, 128, 128, 128}, {70, 128, 128, 128}},
        {"smooth uniform", kq_bvale_filtersmooth, {70, 13, 200, 255}, {70, 13, 200, 255}},
    };
    for (const kq_tfiltercase &c : cases) {
        kq_testbvale_end();
        kq_testbvale_run(uniform(6, 5, 32, c.in[0], c.in[1], c.in[2], c.in[3]));
        state.drawmode = 0;
        kq_bvale_setbrushcolor(9, 50, 60, 70);
        // Both corners on the same pixel mean the whole picture, not a rectangle of one pixel.
        click(2, 2);
        click(2, 2);
        rightclick();
        runtool(c.tool);
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < 6; x++)
                EXPECT_EQ(pixel(picture(), x, y), c.out) << c.name << " at " << x << "," << y;
    }
}

TEST_F(kq_bvaletools, a_filter_rectangle_spans_both_corners_and_one_undo_removes_every_rectangle)
{
    kq_testbvale_run(uniform(10, 10, 32, 90, 10, 20, 30));
    state.drawmode = 0;
    kq_tbitmap *before = reference();
    // The first rectangle is clicked from its bottom-right corner. The second is two pixels wide
    // and one high, so it still counts as a rectangle and not as the whole picture.
    click(6, 5);
    click(4, 2);
    click(0, 9);
    click(1, 9);
    rightclick();
    runtool(kq_bvale_filteralphatorgb);
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++) {
            const bool in = (x >= 4 && x <= 6 && y >= 2 && y <= 5) || (x <= 1 && y == 9);
            EXPECT_EQ(pixel(picture(), x, y), (in ? Pixel{90, 90, 90, 90} : Pixel{90, 10, 20, 30})) << x << "," << y;
        }
    // Both rectangles were made in one run of the tool, which takes its undo copy once at the
    // start, so a single undo goes back past both.
    kq_bvale_undo();
    EXPECT_EQ(raw(picture()), raw(before));
    kq_bitmap_free(before);
}

TEST_F(kq_bvaletools, smooth_of_one_160_on_black_gives_80_and_eight_10s_from_a_copy)
{
    kq_testbvale_run(uniform(7, 7, 32, 0, 0, 0, 0));
    // The two dots use different channels and lie apart, so one picture tests the inside in red
    // and the border in blue.
    kq_bitmap_setpixel(picture(), 3, 3, 0, 160, 0, 0);
    kq_bitmap_setpixel(picture(), 0, 0, 0, 0, 0, 160);
    state.drawmode = 0;
    click(0, 0);
    click(6, 6);
    rightclick();
    runtool(kq_bvale_filtersmooth);
    for (int y = 0; y < 7; y++)
        for (int x = 0; x < 7; x++) {
            const int dx = x - 3 < 0 ? 3 - x : x - 3, dy = y - 3 < 0 ? 3 - y : y - 3;
            // The pixel itself weighs 8 of 16 and each of its eight neighbours 1: 160 x 8 / 16 =
            // 80 and 160 / 16 = 10. Reading from the picture being written would mix smoothed
            // values into later pixels.
            const int red = dx == 0 && dy == 0 ? 80 : (dx <= 1 && dy <= 1 ? 10 : 0);
            // The corner reads itself for three outside neighbours, its
            // two edge neighbours read it twice.
            int blue = 0;
            // Positions outside are pulled back to the edge, so the corner counts 8 + 3 = 11
            // times: 1760 >> 4 = 110. Pixel (1, 0) reads the corner twice and gets 20, and (1, 1)
            // reads it once and gets 10.
            if (x == 0 && y == 0)
                blue = (160 * 11) >> 4;
            else if (x <= 1 && y <= 1)
                blue = x == 1 && y == 1 ? 10 : 20;
            EXPECT_EQ(pixel(picture(), x, y), (Pixel{0, red, 0, blue})) << x << "," << y;
        }
}

TEST_F(kq_bvaletools, replace_colour_ignores_alpha_and_writes_the_whole_brush_colour)
{
    kq_testbvale_run(uniform(6, 1, 32, 255, 5, 6, 7));
    kq_bitmap_setpixel(picture(), 1, 0, 10, 5, 6, 7);
    kq_bitmap_setpixel(picture(), 2, 0, 255, 5, 6, 8);
    state.drawmode = 0;
    kq_bvale_setbrushcolor(40, 1, 2, 3);
    click(0, 0); // the colour
    click(0, 0);
    click(4, 0);
    rightclick();
    runtool(kq_bvale_filterreplacecolor);
    // Pixel 1 is replaced although its alpha is 10, and pixel 2 stays because its blue is off by
    // one. Pixel 5 has the colour but lies outside the rectangle, which ends at 4. The brush's
    // alpha of 40 is written too.
    const Pixel want[6] = {{40, 1, 2, 3}, {40, 1, 2, 3}, {255, 5, 6, 8},
                           {40, 1, 2, 3}, {40, 1, 2, 3}, {255, 5, 6, 7}};
    for (int x = 0; x < 6; x++)
        EXPECT_EQ(pixel(picture(), x, 0), want[x]) << x;
}

TEST_F(kq_bvaletools, filters_honour_the_red_check_box_and_the_adding_mode)
{
    kq_testbvale_run(uniform(4, 4, 32, 90, 10, 20, 30));
    // With red switched off, the filter's 90 reaches green and blue while red keeps its 10.
    state.flags = kq_bvale_flagchannels & ~kq_bvale_flagred;
    state.drawmode = 0;
    click(1, 1);
    click(1, 1);
    rightclick();
    runtool(kq_bvale_filteralphatorgb);
    EXPECT_EQ(pixel(picture(), 3, 3), (Pixel{90, 10, 90, 90}));

    kq_testbvale_end();
    kq_testbvale_run(uniform(4, 4, 32, 90, 10, 20, 30));
    state.drawmode = 2;
    kq_tbitmap *expect = reference();
    click(1, 1);
    click(1, 1);
    rightclick();
    runtool(kq_bvale_filteralphatorgb);
    // In mode 2 the filter's result is added to the pixel it was computed from, so the expected
    // picture draws 90 in each channel over the original.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            kq_bitmap_drawpixel(expect, x, y, 90, 90, 90, 90, 2, 255, 255, 255, 255);
    EXPECT_EQ(raw(picture()), raw(expect));
    EXPECT_GT(pixel(picture(), 0, 0)[1], 90) << "added, not replaced";
    kq_bitmap_free(expect);
}

// ---- colour adjust and shifts ----

TEST_F(kq_bvaletools, colour_adjust_clamps_the_offset_and_escape_restores_the_palette_exactly)
{
    kq_testbvale_run(kq_bitmap_create("eight", 4, 4, 8));
    state.lastpalette = 20;
    state.currentpalette = 10;
    kq_bitmap_setpalette(picture(), 15, 255, 100, 0, 250);
    // The copy is taken after entry 15 is set, so Escape has to bring back this exact table.
    // Selecting 20 and then 10 also puts the range in falling order.
    const std::vector<uint8_t> palette(kq_bitmap_getptrpalette(picture()),
                                       kq_bitmap_getptrpalette(picture()) + kq_bitmap_tablesize);
    prime(100, 100);
    move(500, 100); // +400
    idle();
    host->key(n++, hostescape, true);
    EXPECT_EQ(runtool(kq_bvale_colorsadjust), 0);
    EXPECT_EQ(std::memcmp(kq_bitmap_getptrpalette(picture()), palette.data(), palette.size()), 0);
    ASSERT_NE(state.undopicture, nullptr);
}

TEST_F(kq_bvaletools, colour_adjust_ended_by_a_right_click_keeps_the_adjusted_range_by_set_or_change)
{
    for (int change = 0; change < 2; change++) {
        kq_testbvale_end();
        kq_testbvale_run(kq_bitmap_create("eight", 4, 4, 8));
        kq_bitmap_setrawpixel(picture(), 1, 1, 15);
        kq_bitmap_setrawpixel(picture(), 2, 2, 16);
        if (change == 1)
            state.flags |= kq_bvale_flagchangepalette;
        state.lastpalette = 20;
        state.currentpalette = 10;
        kq_bitmap_setpalette(picture(), 15, 255, 100, 0, 250);
        kq_bitmap_setpalette(picture(), 12, 255, 20, 20, 20);
        kq_bitmap_setpalette(picture(), 16, 255, 20, 20, 20);
        // One copy receives the expected palette while the other keeps the starting colours. Each
        // pass computes from those, so the offset is applied once and does not add up.
        kq_tbitmap *expect = reference();
        kq_tbitmap *before = reference();
        prime(100, 100);
        // The offset is clamped after every movement and not only at the end: 400 stops at 255,
        // then 255 - 410 = -155 and -155 + 20 = -135. A bare sum of the movements would give +10.
        move(500, 100); // +400: the offset stops at 255
        idle();
        move(90, 100); // -410: 255 - 410 -> -155
        idle();
        move(110, 100); // +20 -> -135
        idle();
        rightclick();
        runtool(kq_bvale_colorsadjust);
        // Set live each turn, then once more at the end.
        for (int pass = 0; pass <= change; pass++)
            for (int k = 10; k <= 20; k++) {
                int a = 0, r = 0, g = 0, b = 0;
                kq_bitmap_getpalette(before, k, &a, &r, &g, &b);
                const auto c = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
                if (pass == 1)
                    kq_bitmap_changepalette(expect, k, a, c(r - 135), c(g - 135), c(b - 135));
                else
                    kq_bitmap_setpalette(expect, k, a, c(r - 135), c(g - 135), c(b - 135));
            }
        EXPECT_EQ(std::memcmp(kq_bitmap_getptrpalette(picture()), kq_bitmap_getptrpalette(expect),
                              kq_bitmap_palettesize),
                  0)
            << "change " << change;
        EXPECT_EQ(raw(picture()), raw(expect)) << "change " << change;
        // Entry 16 turns black as entry 12 does: a change moves its pixel to
        // the first such entry, a set leaves it.
        if (change == 1)
            EXPECT_NE(kq_bitmap_getrawpixel(picture(), 2, 2), 16);
        else
            EXPECT_EQ(kq_bitmap_getrawpixel(picture(), 2, 2), 16);
        EXPECT_EQ(pixel(picture(), 2, 2), (Pixel{255, 0, 0, 0}));
        Pixel entry(4);
        kq_bitmap_getpalette(picture(), 15, &entry[0], &entry[1], &entry[2], &entry[3]);
        // With -135, red 100 and green 0 stop at 0 and blue becomes 250 - 135 = 115.
        EXPECT_EQ(entry, (Pixel{255, 0, 0, 115}));
        kq_bitmap_free(expect);
        kq_bitmap_free(before);
    }
}

TEST_F(kq_bvaletools, shift_picture_rolls_by_the_clamped_movement_and_comes_back)
{
    kq_testbvale_run(kq_testbvale_pattern("p", 4, 3, 32));
    kq_tbitmap *start = reference();
    prime(100, 100);
    // The movement counts from the primed position, already in the frame of the press. It is
    // limited to the width less one, 3, and the pixels that leave on the right come back in on the
    // left.
    press(110, 100); // 10 right: 3
    drag(110, 100);
    release();
    rightclick();
    runtool(kq_bvale_shiftpicture);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(pixel(picture(), (x + 3) % 4, y), pixel(start, x, y)) << x << "," << y;
    // The pointer still stands at (110, 100) from the first run, so no priming is needed. The two
    // movements cancel out, and the picture keeps the roll by 3 from before.
    press(113, 102); // 3 right, 2 down
    drag(110, 100);  // 3 left, 2 up
    release();
    rightclick();
    runtool(kq_bvale_shiftpicture);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(pixel(picture(), (x + 3) % 4, y), pixel(start, x, y)) << x << "," << y;
    kq_bitmap_free(start);
}

TEST_F(kq_bvaletools, shift_view_follows_the_mouse_past_the_edges_without_an_undo_step)
{
    // Larger than the screen, so the view can move; the next frame's view
    // clamps what the tool leaves.
    kq_testbvale_run(uniform(1000, 700, 24, 255, 0, 0, 0));
    state.viewx = 10;
    prime(200, 200);
    press(150, 170); // 50 left, 30 up
    drag(140, 170);
    release();
    rightclick();
    EXPECT_EQ(runtool(kq_bvale_shiftview), 0);
    // The view moves against the pointer: 10 + 50 from the press and 10 more from the drag make
    // 70, and 30 up gives 30.
    EXPECT_EQ(state.viewx, 70);
    EXPECT_EQ(state.viewy, 30);
    EXPECT_EQ(state.undopicture, nullptr);
    // The last position was (140, 170), so the offsets would become 70 - 260 = -190 and 30 - 230 =
    // -200, and both end at 0.
    press(400, 400); // 260 right, 230 down: past the top-left edges
    release();
    rightclick();
    runtool(kq_bvale_shiftview);
    EXPECT_EQ(state.viewx, 0);
    EXPECT_EQ(state.viewy, 0);
}

// ---- what a person sees ----

TEST_F(kq_bvaletools, a_drawing_session_gives_the_picture_and_the_view_of_the_real_window)
{
    kq_ttestbvalescript script;
    // The session passes its own frame numbers, so these go straight to the host and leave the
    // fixture's counter alone.
    script.click = [this](int f, int x, int y) {
        host->pointer(f, x, y);
        host->button(f, left, true);
        host->button(f + 1, left, false);
    };
    script.move = [this](int f, int x, int y) { host->pointer(f, x, y); };
    script.right = [this](int f) {
        host->button(f, right, true);
        host->button(f + 1, right, false);
    };
    // Nothing is captured on the way; the final picture and the presented view are checked after
    // the session.
    script.snapshot = [](int, int) {};
    kq_testbvale_session(script);
    // The hash covers the picture's contents and the golden covers how the window shows them, so a
    // failure in only one tells drawing and display apart.
    EXPECT_EQ(kq_testbvale_hash(picture()), kq_testbvale_sessionhash);
    EXPECT_EQ(kq_bitmap_getglobalflag(), 15);
    EXPECT_TRUE(kq_testwinbox_checkgolden(present(), "tools", "bvale-session"));
}

} // namespace
