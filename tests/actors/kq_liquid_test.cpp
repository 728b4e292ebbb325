/*
 * Tests a liquid surface: a grid of points holding a height h, a velocity v and reflection
 * coordinates u and w. The record tests cover reference counting, grid allocation and null
 * arguments without a level. The frame tests follow the per-frame order the surface depends on:
 * the host clock ticks, kq_liquid_manage decides whether the surface is shown and steps waves and
 * scroll, then kq_liquid_display draws both layers into a recorder whose calls are inspected. The
 * golden test runs the same path through the software renderer and compares pixels with and
 * without worker slots. Random drops disturb the waves, so the frame and golden tests seed the
 * generator first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kq_base.h"
#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_liquid.h"
#include "kq_math.h"
#include "kq_render.h"
#include "kq_scn3d.h"
#include "kq_screen.h"
#include "kq_sys.h"
#include "kq_testeng3d.h"
#include "kq_testfixtures.h"
#include "kq_testgolden3d.h"
#include "kq_testhost.h"
#include "kq_testlevelframe.h"
#include "kq_testwinbox.h"
#include "kq_thread.h"
#include "kq_world3d.h"
#include "kq_xarray.h"
#include "kq_testeng3dreset.h"

namespace {

// Shader types that the display records for its two layers; the drawing test uses them to tell
// which layer a vertex belongs to.
constexpr int kq_liquid_typediffuse = 20;
constexpr int kq_liquid_typespecular = 21;

// Copies the grid row by row, so point (z, x) lands at index z * (2 * subdivx + 1) + x; the drop
// check over ten thousand frames relies on that layout. The surface must have a grid: without one
// kq_liquid_getpoint returns null, and this dereferences it unchecked.
std::vector<kq_tliquidpoint> gridof(kq_tliquid *l)
{
    std::vector<kq_tliquidpoint> out;
    for (int z = 0; z <= 2 * l->subdivz; z++)
        for (int x = 0; x <= 2 * l->subdivx; x++)
            out.push_back(*kq_liquid_getpoint(l, z, x));
    return out;
}

// Compares bytes, not values, so even a change from 0.0 to -0.0 counts as a difference. That is
// strict enough to show that a hidden surface was not written to.
bool same(const std::vector<kq_tliquidpoint> &a, const std::vector<kq_tliquidpoint> &b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(kq_tliquidpoint)) == 0;
}

// ---- the record ----

using kq_liquidrecord = kq_heaptest;

// The callback receives nothing but the owner pointer, so its results go through these globals.
// They outlive a test, hence the reset of the counter before use.
int parentcalls = 0;
void *parentseen = nullptr;

void parentgone(void *value)
{
    parentcalls++;
    parentseen = value;
}

// kq_liquid_free returns the references left: after one addref the first call gives 0 and the
// surface is still usable, the second gives -1 and destroys it. The owner callback must run on
// that second call alone. After it l dangles, so the last checks read just the globals.
TEST_F(kq_liquidrecord, the_last_release_tells_the_owner_once_and_frees_the_grid)
{
    parentcalls = 0;
    kq_tliquid *l = kq_liquid_new();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->grid, nullptr) << "a new surface has no grid";
    int owner = 0;
    kq_liquid_setparentclass(l, &owner, parentgone);
    kq_liquid_setsubdiv(l, 2, 2);
    EXPECT_EQ(kq_liquid_addref(l), l);
    EXPECT_EQ(kq_liquid_free(l), 0);
    EXPECT_EQ(parentcalls, 0);
    EXPECT_EQ(kq_liquid_getparentclass(l), &owner);
    EXPECT_EQ(kq_liquid_free(l), -1);
    EXPECT_EQ(parentcalls, 1);
    EXPECT_EQ(parentseen, &owner);
}

// Negative subdivisions count as 0; a grid past INT32_MAX bytes is refused
// (the point count overflowed) and leaves the surface without one.
TEST_F(kq_liquidrecord, setsubdiv_builds_a_flat_still_grid_or_refuses_one_past_int32_max_bytes)
{
    // A subdivision of n gives 2n + 1 points per side at 16 bytes a point. For 67108864 x 0 that
    // is 134217729 points, 2147483664 bytes, 17 more than INT32_MAX. At 40000 x 40000 the 80001 x
    // 80001 points no longer fit 32 bits, and at 2147483647 the doubling itself overflows. INT_MIN
    // is written as a subtraction because 2147483648 is not an int literal.
    struct {
        int sx, sz;
        int wantx, wantz; // -1: refused
    } const cases[] = {
        {1, 1, 1, 1},
        {3, 2, 3, 2},
        {-5, 2, 0, 2},
        {2, -2147483647 - 1, 2, 0},
        {0, 0, 0, 0},
        {67108864, 0, -1, -1}, // 134217729 points of 16 bytes: just past
        {40000, 40000, -1, -1},
        {2147483647, 0, -1, -1},
        {2147483647, 2147483647, -1, -1},
        {-2147483647 - 1, 2147483647, -1, -1},
    };
    for (const auto &c : cases) {
        // The surface first gets a small grid, a raised point, scroll offsets and a phase, so that
        // each case shows what a rebuild discards and what it keeps. A refused size must also drop
        // this earlier grid, not leave it in place.
        kq_tliquid *l = kq_liquid_new();
        kq_liquid_setsubdiv(l, 1, 1);
        kq_liquid_getpoint(l, 1, 1)->h = 0.5f;
        l->scrolloffset[0] = 300;
        l->scrolloffset[1] = 7;
        l->wavephase = 1234;
        kq_liquid_setsubdiv(l, c.sx, c.sz);
        // Starting at 9 makes sure the zeros expected after a refusal were written by the getter.
        int x = 9, z = 9;
        kq_liquid_getsubdiv(l, &x, &z);
        const std::string at = std::to_string(c.sx) + " x " + std::to_string(c.sz);
        EXPECT_EQ(l->scrolloffset[0], 0) << at;
        EXPECT_EQ(l->scrolloffset[1], 0) << at;
        EXPECT_EQ(l->wavephase, 1234) << at << ": the phase runs on";
        if (c.wantx < 0) {
            EXPECT_EQ(l->grid, nullptr) << at;
            EXPECT_EQ(x, 0) << at;
            EXPECT_EQ(z, 0) << at;
            EXPECT_EQ(kq_liquid_getpoint(l, 0, 0), nullptr) << at;
        }
        else {
            EXPECT_EQ(x, c.wantx) << at;
            EXPECT_EQ(z, c.wantz) << at;
            ASSERT_NE(l->grid, nullptr) << at;
            // For 3 x 2 this is 7 * 5 = 35 points; 0 x 0 still has a grid, of one point and no
            // cell.
            EXPECT_EQ(kq_xarray_getnbcell(l->grid), (2 * c.wantx + 1) * (2 * c.wantz + 1)) << at;
            for (const kq_tliquidpoint &p : gridof(l))
                EXPECT_TRUE(p.h == 0 && p.v == 0 && p.u == 0 && p.w == 0) << at;
            // The first row and the first column past the end must give null, not a neighbouring
            // cell's point.
            EXPECT_EQ(kq_liquid_getpoint(l, 2 * c.wantz + 1, 0), nullptr) << at;
            EXPECT_EQ(kq_liquid_getpoint(l, 0, 2 * c.wantx + 1), nullptr) << at;
        }
        kq_liquid_free(l);
    }
}

TEST_F(kq_liquidrecord, a_null_surface_reads_zeros_and_takes_nothing)
{
    // Each output is loaded with 9 before its getter runs: a getter that returned early on null
    // without writing would leave the 9 behind and fail.
    float f[3] = {9, 9, 9};
    int i[4] = {9, 9, 9, 9};
    kq_liquid_getpos(nullptr, &f[0], &f[1], &f[2]);
    EXPECT_EQ(std::vector<float>(f, f + 3), (std::vector<float>{0, 0, 0}));
    f[0] = f[1] = 9;
    kq_liquid_getsize(nullptr, &f[0], &f[1]);
    EXPECT_EQ(std::vector<float>(f, f + 2), (std::vector<float>{0, 0}));
    kq_liquid_getdiffusecolor(nullptr, &i[0], &i[1], &i[2], &i[3]);
    EXPECT_EQ(std::vector<int>(i, i + 4), (std::vector<int>{0, 0, 0, 0}));
    i[0] = i[1] = i[2] = i[3] = 9;
    kq_liquid_getspecularcolor(nullptr, &i[0], &i[1], &i[2], &i[3]);
    EXPECT_EQ(std::vector<int>(i, i + 4), (std::vector<int>{0, 0, 0, 0}));
    i[0] = i[1] = 9;
    kq_liquid_getsubdiv(nullptr, &i[0], &i[1]);
    EXPECT_EQ(i[0] + i[1], 0);
    i[0] = i[1] = 9;
    kq_liquid_getscroll(nullptr, &i[0], &i[1]);
    EXPECT_EQ(i[0] + i[1], 0);
    EXPECT_EQ(kq_liquid_getwavesize(nullptr), 0.0f);
    EXPECT_EQ(kq_liquid_getdiffusematerial(nullptr), 0);
    EXPECT_EQ(kq_liquid_getref(nullptr), 0);
    kq_liquid_setsubdiv(nullptr, 4, 4);
    kq_liquid_setpos(nullptr, 1, 2, 3);
    EXPECT_EQ(kq_liquid_manage(nullptr, nullptr), 0);
    kq_liquid_display(nullptr, nullptr);
    EXPECT_EQ(kq_liquid_free(nullptr), 0);
}

// ---- frames of a level: the clock of the scripted host, the pipeline's
// recording back end ----

// A surface at (0, 0, 300) in the one sector of the level's empty world,
// the camera above and behind it looking down +z, pitched toward it.
class kq_liquidframe : public kq_testlevelframe {
protected:
    // The base fixture comes first, because it provides the host and the level used below. The
    // screen mode is inserted before it is set, and the engine installed before its back end is
    // replaced.
    void SetUp() override
    {
        kq_testlevelframe::SetUp();
        host->framecap = 20000;
        kq_screen_freemode();
        kq_screen_insertmode(640, 480, 16, 0, nullptr, nullptr, "console");
        kq_screen_setmode(640, 480, 16, -1, "console");
        kq_eng3d_install(0, 10);
        // From here on the draw calls are collected in kq_testeng3d_calls, where tests can count
        // and inspect them.
        ptr_teng3d.backend = kq_testeng3d_recorder;
        kq_testeng3d_calls.clear();
        ASSERT_EQ(level->world->nbsector, 1);
        // kq_liquid_manage treats a surface in a sector without this flag as not shown. The tests
        // set it by hand and one clears it to hide the surface.
        level->world->sector[0].flags = kq_world3dsector_flagdisplayed;
        look(0, -300, -200);
        // A fixed seed makes the drops fall on the same frames in each run.
        kq_sys_setrandomseed(1);
        liquid = kq_liquid_new();
        kq_liquid_setpos(liquid, 0, 0, 300);
        kq_liquid_setsize(liquid, 20, 20);
        kq_liquid_setwavesize(liquid, 10);
        kq_liquid_setdiffusecolor(liquid, 100, 255, 255, 255);
        kq_liquid_setspecularcolor(liquid, 40, 255, 255, 255);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse, ending with the base fixture. The engine and screen state is
        // global, so whatever stayed here would leak into the next test.
        kq_liquid_free(liquid);
        kq_eng3d_uninstall();
        kq_test_reseteng3d();
        kq_screen_freemode();
        kq_screen_deallocbuffer();
        ptr_tscreenbase = kq_tscreenbase{};
        kq_testeng3d_calls.clear();
        kq_testlevelframe::TearDown();
    }
    // Sets the camera in the level and in its world together; if the two differed, visibility and
    // reflection could be worked out from different viewpoints.
    void look(float x, float y, float z)
    {
        level->camerax = x;
        level->cameray = y;
        level->cameraz = z;
        kq_world3d_setcamera(level->world, x, y, z, 8192 - 700, 4096, 0);
    }
    // A new frame of ms milliseconds.
    void tick(int ms)
    {
        // Pending events are drained before the timer is updated. The assertion confirms that the
        // engine measured exactly ms, which the wave and scroll arithmetic in the tests takes for
        // granted.
        host->framems = ms;
        kq_tdriverevent event;
        while (host->pollevent(&event) != 0) {
        }
        kq_driver_updatetimer();
        ASSERT_EQ(kq_driver_gettimer(), ms);
    }
    // The back-end calls of one 3D frame holding the surface's display.
    std::vector<kq_teng3dcall> drawn()
    {
        // Clearing first limits the result to this frame. The copy is taken after the flush, so
        // that polygons still queued at end3d are included. The surface must have been managed
        // beforehand, otherwise it does not count as shown and nothing is recorded.
        kq_testeng3d_calls.clear();
        kq_eng3d_begin3d();
        kq_liquid_display(liquid, level);
        kq_eng3d_end3d();
        kq_eng3d_flush();
        return kq_testeng3d_calls;
    }
    // A negative type matches any type, so vertices can be counted across both layers.
    static int count(const std::vector<kq_teng3dcall> &calls, const char *name, int type = -1)
    {
        int n = 0;
        for (const kq_teng3dcall &c : calls)
            n += c.name == name && (type < 0 || c.type == type) ? 1 : 0;
        return n;
    }
    // A first random value without a drop: the seed that gives one.
    static void seedwithoutdrop()
    {
        // A drop falls when the low seven bits of the random value are all zero. Looking at the
        // value consumes it, so the seed is set a second time and the next kq_liquid_manage draws
        // the very value that was checked.
        for (int seed = 1;; seed++) {
            kq_sys_setrandomseed(seed);
            if ((kq_sys_getrandom() & 0x7f) != 0) {
                kq_sys_setrandomseed(seed);
                return;
            }
        }
    }
    // Stays null when an assertion ends SetUp early; TearDown still runs then, and kq_liquid_free
    // accepts null.
    kq_tliquid *liquid = nullptr;
};

TEST_F(kq_liquidframe, one_by_one_steps_only_the_centre_by_the_damped_wave_rule)
{
    kq_liquid_setsubdiv(liquid, 1, 1);
    const float heights[9] = {0.1f, -0.2f, 0.3f, 0.4f, 0.05f, -0.6f, 0.7f, 0.8f, -0.9f};
    for (int i = 0; i < 9; i++) {
        kq_tliquidpoint *p = kq_liquid_getpoint(liquid, i / 3, i % 3);
        p->h = heights[i];
        p->v = 0.01f * static_cast<float>(i);
    }
    seedwithoutdrop();
    EXPECT_NE(kq_liquid_manage(liquid, level), 0);
    // The step factor for a 16 ms frame is about 0.0686. The four neighbours sum to 0.4, times
    // 0.125 is 0.05, which cancels the centre's own height, so the new velocity is practically 0.9
    // * 0.04 = 0.036 and the height 0.086. The comparison is exact: the sum keeps the order left,
    // right, up, down, since another order could round differently.
    const float k = 16.0f * 0.03f / 7.0f;
    const float v = ((0.4f + -0.6f + -0.2f + 0.8f) * 0.125f - 0.05f) * k + 0.9f * (0.01f * 4.0f);
    EXPECT_EQ(kq_liquid_getpoint(liquid, 1, 1)->v, v);
    EXPECT_EQ(kq_liquid_getpoint(liquid, 1, 1)->h, 0.05f + v);
    // Drops come and go; the border heights never change.
    for (int frame = 0; frame < 2000; frame++)
        kq_liquid_manage(liquid, level);
    for (int i = 0; i < 9; i++) {
        if (i != 4) {
            EXPECT_EQ(kq_liquid_getpoint(liquid, i / 3, i % 3)->h, heights[i]) << i;
        }
    }
}

TEST_F(kq_liquidframe, the_step_grows_with_the_frame_up_to_0_4)
{
    // The factor is ms * 0.03 / 7, capped at 0.4. 50 ms gives about 0.214; 94 ms is the first
    // whole millisecond past the cap, as 93 gives 0.3986 and 94 gives 0.4029.
    struct {
        int ms;
        float k;
    } const cases[] = {{7, 7.0f * 0.03f / 7.0f}, {50, 50.0f * 0.03f / 7.0f}, {94, 0.4f}, {2000, 0.4f}};
    for (const auto &c : cases) {
        tick(c.ms);
        kq_liquid_setsubdiv(liquid, 1, 1);
        // One raised neighbour over a flat, still centre leaves 1 * 0.125 * k as the whole new
        // velocity, so the check reads the factor directly.
        kq_liquid_getpoint(liquid, 0, 1)->h = 1.0f;
        seedwithoutdrop();
        kq_liquid_manage(liquid, level);
        EXPECT_EQ(kq_liquid_getpoint(liquid, 1, 1)->v, 0.125f * c.k) << c.ms;
    }
}

// Velocities are not clamped; the heights are, however large they grow.
TEST_F(kq_liquidframe, heights_stay_within_one_over_ten_thousand_frames)
{
    tick(200);
    kq_liquid_setsubdiv(liquid, 4, 4);
    // Neighbours get opposite velocities, the roughest pattern the grid can hold. Border points
    // are left at zero because the step does not move them. With flat heights the first step damps
    // 50 to 45, which would carry a height far past 1 without the clamp.
    for (int z = 1; z < 8; z++)
        for (int x = 1; x < 8; x++)
            kq_liquid_getpoint(liquid, z, x)->v = (x + z) % 2 == 0 ? 50.0f : -50.0f;
    float fastest = 0;
    int drops = 0;
    for (int frame = 0; frame < 10000; frame++) {
        const std::vector<kq_tliquidpoint> before = gridof(liquid);
        ASSERT_NE(kq_liquid_manage(liquid, level), 0);
        const std::vector<kq_tliquidpoint> after = gridof(liquid);
        bool dropped = false;
        for (size_t i = 0; i < after.size(); i++) {
            const kq_tliquidpoint &p = after[i];
            ASSERT_GE(p.h, -1.0f) << frame;
            ASSERT_LE(p.h, 1.0f) << frame;
            // Keeps the largest velocity magnitude of either sign; the check for more than 40
            // proves that velocities are not clamped along with the heights.
            fastest = p.v > fastest ? p.v : -p.v > fastest ? -p.v : fastest;
            // The left border's velocities change by drops alone.
            dropped = dropped || (i % 9 == 0 && before[i].v != p.v);
        }
        drops += dropped ? 1 : 0;
    }
    EXPECT_GT(fastest, 40.0f);
    EXPECT_GT(drops, 0) << "drops reach the border velocities";
}

// Not rendered, or out of the view: no step, no scroll, the flag clear, and
// a display that frame draws nothing.
TEST_F(kq_liquidframe, a_surface_not_shown_is_neither_stepped_nor_drawn)
{
    struct {
        const char *name;
        std::function<void(kq_tliquid *)> hide;
    } const cases[] = {
        {"sector not rendered", [&](kq_tliquid *) { level->world->sector[0].flags = 0; }},
        {"behind the camera", [&](kq_tliquid *l) { kq_liquid_setpos(l, 0, 0, -800); }},
    };
    for (const auto &c : cases) {
        // An earlier case may have cleared the flag or moved the surface, so each one starts from
        // a visible surface with a fresh grid.
        level->world->sector[0].flags = kq_world3dsector_flagdisplayed;
        kq_liquid_setpos(liquid, 0, 0, 300);
        kq_liquid_setsubdiv(liquid, 2, 2);
        kq_liquid_setscroll(liquid, 100, 100);
        // A moving centre and a non-zero scroll speed guarantee that a mistaken step or scroll
        // would show up in the comparisons below.
        kq_liquid_getpoint(liquid, 2, 2)->v = 0.5f;
        ASSERT_NE(kq_liquid_manage(liquid, level), 0) << c.name;
        EXPECT_EQ(liquid->sector, 0) << c.name;
        EXPECT_NE(count(drawn(), "vertex"), 0) << c.name;
        c.hide(liquid);
        // The snapshot is taken after the visible draw, because displaying rewrites u and w, and
        // before the hidden manage, which must leave every byte alone.
        const std::vector<kq_tliquidpoint> before = gridof(liquid);
        const int offset = liquid->scrolloffset[0], phase = liquid->wavephase;
        EXPECT_EQ(kq_liquid_manage(liquid, level), 0) << c.name;
        EXPECT_EQ(liquid->flags & kq_liquid_flagvisible, 0u) << c.name;
        EXPECT_TRUE(same(gridof(liquid), before)) << c.name;
        EXPECT_EQ(liquid->scrolloffset[0], offset) << c.name;
        EXPECT_EQ(count(drawn(), "vertex"), 0) << c.name;
        EXPECT_EQ(liquid->wavephase, phase) << c.name;
    }
}

TEST_F(kq_liquidframe, the_scroll_offsets_move_by_speed_times_frame_and_wrap_at_65536)
{
    kq_liquid_setsubdiv(liquid, 1, 1);
    kq_liquid_setscroll(liquid, 1000, -3);
    // 1000 * 16 ms adds 16000 a frame; the fifth sum, 80000, wraps to 14464.
    const int wantx[] = {16000, 32000, 48000, 64000, 80000 - 65536};
    for (int want : wantx) {
        kq_liquid_manage(liquid, level);
        EXPECT_EQ(liquid->scrolloffset[0], want);
    }
    // Negative speeds wrap upward into the same range: five frames of -48 make -240, stored as
    // 65296. Masking each frame or once at the end gives the same result.
    EXPECT_EQ(liquid->scrolloffset[1], (-3 * 16 * 5) & 0xffff);
}

// Each cell is one quad in both layers: the base layer in its own colour,
// the reflection at alpha 255 whatever its colour's alpha, which stays
// stored; the grey of a corner is 128 - 256 h, clamped.
TEST_F(kq_liquidframe, display_draws_each_cell_in_both_layers_the_reflection_at_alpha_255)
{
    // Traced through 128 - 256 h: 0.25 gives 64 and -0.3 gives 204.8, while -1 would give 384 and
    // 1 would give -128, so these two are held at 255 and 0.
    struct {
        float h;
        float grey;
    } const cases[] = {{0, 128}, {0.25f, 64}, {-1, 255}, {-0.3f, 204.8f}, {1, 0}};
    for (const auto &c : cases) {
        kq_liquid_setsubdiv(liquid, 2, 1);
        ASSERT_NE(kq_liquid_manage(liquid, level), 0);
        // Heights are written after kq_liquid_manage, which would otherwise step them away from
        // the value under test.
        for (int z = 0; z < 3; z++)
            for (int x = 0; x < 5; x++)
                kq_liquid_getpoint(liquid, z, x)->h = c.h;
        const std::vector<kq_teng3dcall> calls = drawn();
        // A 2 x 1 subdivision has 5 x 3 points and so 4 x 2 = 8 cells; two layers of four corners
        // each make 64 vertices.
        EXPECT_EQ(count(calls, "shader", kq_liquid_typediffuse), 8) << c.h;
        EXPECT_EQ(count(calls, "shader", kq_liquid_typespecular), 8) << c.h;
        EXPECT_EQ(count(calls, "vertex"), 8 * 2 * 4) << c.h;
        int type = -1;
        for (const kq_teng3dcall &call : calls) {
            // A vertex does not name its layer, so the type of the latest shader call is carried
            // forward to the vertices that follow it.
            if (call.name == "shader")
                type = call.type;
            if (call.name != "vertex")
                continue;
            // The software column's colours come scaled by depth: red
            // against alpha is the grey against the layer's alpha.
            const float alpha = type == kq_liquid_typediffuse ? 100.0f : 255.0f;
            // Dividing by the vertex alpha cancels the depth scale. A grey of 64 must read 0.64 in
            // the base layer and about 0.251 in the reflection.
            EXPECT_NEAR(call.value[4] / call.value[3], c.grey / alpha, 1e-4f) << c.h;
            EXPECT_EQ(call.value[4], call.value[6]) << c.h;
        }
    }
    int a = 0, r = 0, g = 0, b = 0;
    kq_liquid_getspecularcolor(liquid, &a, &r, &g, &b);
    EXPECT_EQ(a, 40);
}

TEST_F(kq_liquidframe, the_wave_phase_runs_on_twice_the_frame_in_31_bits_while_shown)
{
    kq_liquid_setsubdiv(liquid, 1, 1);
    // Close enough to the top that one frame wraps: adding 2 * 16 gives 0x80000010, and dropping
    // the sign bit leaves 0x10.
    liquid->wavephase = 0x7ffffff0;
    drawn();
    EXPECT_EQ(liquid->wavephase, 0x7ffffff0) << "not managed: not shown";
    kq_liquid_manage(liquid, level);
    drawn();
    EXPECT_EQ(liquid->wavephase, 0x10);
    kq_liquid_setsubdiv(liquid, 3, 3);
    EXPECT_EQ(liquid->wavephase, 0x10);
}

// The forced frame time moves the wobble's phase; the wave step and the
// scroll keep to the platform's frame.
TEST_F(kq_liquidframe, a_forced_frame_time_moves_only_the_phase)
{
    kq_liquid_setsubdiv(liquid, 1, 1);
    kq_liquid_setscroll(liquid, 1, 0);
    kq_sys_forcetimer(50);
    kq_liquid_manage(liquid, level);
    drawn();
    // The forced time is global, so it is switched off before the checks. The scroll shows 1 * 16
    // from the real frame, the phase 2 * 50 from the forced one.
    kq_sys_forcetimer(0);
    EXPECT_EQ(liquid->scrolloffset[0], 16);
    EXPECT_EQ(liquid->wavephase, 100);
}

// A point shared by four cells keeps what the last of them wrote; a point
// that is only ever a fourth corner gets the second triangle's values.
TEST_F(kq_liquidframe, the_reflection_follows_the_camera_and_the_last_cell_wins)
{
    kq_liquid_setsubdiv(liquid, 1, 1);
    for (int i = 0; i < 9; i++)
        kq_liquid_getpoint(liquid, i / 3, i % 3)->h = 0.1f * static_cast<float>(i % 4) - 0.15f;
    // Rebuilds a point's world position as the display does. Points lie 40 apart, twice the size
    // of 20, and start half a cell back: columns at x = -60, -20 and 20, rows at z = 240, 280 and
    // 320. The middle point is therefore at (-20, 280) and not at the surface's own position.
    // Height is scaled by the wave size of 10.
    auto at = [&](int row, int point, float *x, float *y, float *z) {
        *x = 40.0f * static_cast<float>(point - 1) - 20.0f;
        *y = 10.0f * kq_liquid_getpoint(liquid, row, point)->h;
        *z = 300.0f + 40.0f * static_cast<float>(row - 1) - 20.0f;
    };
    ASSERT_NE(kq_liquid_manage(liquid, level), 0);
    drawn();
    float p[4][3], u[3], w[3];
    // The centre, last written as P1 of the cell at (0, 0).
    at(1, 1, &p[0][0], &p[0][1], &p[0][2]);
    // The cell at (0, 0) spans points 1 to 2 both ways and is drawn after the three others that
    // touch the centre, so its first triangle decides the centre's coordinates.
    at(1, 2, &p[1][0], &p[1][1], &p[1][2]);
    at(2, 2, &p[2][0], &p[2][1], &p[2][2]);
    kq_math_facerefmap(0, -300, -200, p[0][0], p[0][1], p[0][2], p[1][0], p[1][1], p[1][2], p[2][0], p[2][1],
                       p[2][2], &u[0], &w[0], &u[1], &w[1], &u[2], &w[2]);
    EXPECT_EQ(kq_liquid_getpoint(liquid, 1, 1)->u, u[0]);
    EXPECT_EQ(kq_liquid_getpoint(liquid, 1, 1)->w, w[0]);
    // Row 2, point 0: the fourth corner of the cell at (-1, 0) alone.
    at(1, 0, &p[0][0], &p[0][1], &p[0][2]);
    at(1, 1, &p[1][0], &p[1][1], &p[1][2]);
    at(2, 0, &p[3][0], &p[3][1], &p[3][2]);
    // The second triangle runs through the first, second and fourth corners, so the fourth corner
    // takes the third pair of results.
    kq_math_facerefmap(0, -300, -200, p[0][0], p[0][1], p[0][2], p[1][0], p[1][1], p[1][2], p[3][0], p[3][1],
                       p[3][2], &u[0], &w[0], &u[1], &w[1], &u[2], &w[2]);
    EXPECT_EQ(kq_liquid_getpoint(liquid, 2, 0)->u, u[2]);
    EXPECT_EQ(kq_liquid_getpoint(liquid, 2, 0)->w, w[2]);
    EXPECT_NE(kq_liquid_getpoint(liquid, 2, 0)->u, kq_liquid_getpoint(liquid, 1, 1)->u);
}

// A never-subdivided surface is managed and displayed without a polygon.
TEST_F(kq_liquidframe, a_surface_without_a_grid_draws_nothing)
{
    // kq_liquid_setsubdiv is deliberately not called, so the grid is still null when both calls
    // run.
    kq_liquid_manage(liquid, level);
    EXPECT_EQ(count(drawn(), "vertex"), 0);
}

// ---- the software renderer's picture ----

// A 4 x 4 surface after 30 seeded frames of 16 ms, drawn on a 64 x 48
// screen with the worker pool off and with 4 forced slots.
class kq_liquidgolden : public kq_testgolden3d {
protected:
    void SetUp() override
    {
        kq_testgolden3d::SetUp();
        delete present;
        // Replaces the fixture's presenter with one created after the host, which runs at a fixed
        // 16 ms per frame so that the thirty steps are repeatable.
        host = std::make_unique<kq_testhost>(capture, 1000);
        host->framems = 16;
        present = new kq_testpresent();
        // The first frame after the start is the longest.
        kq_driver_updatetimer();
        tick();
        smallscreen();
        ASSERT_EQ(kq_screen_getsizex(), 64);
    }
    void TearDown() override
    {
        // The host is released last, so it is still there while the base fixture shuts down.
        kq_testgolden3d::TearDown();
        host.reset();
    }
    // Builds the whole scene from nothing, draws one frame and tears everything down again, so
    // that two runs differ in the slot count alone. Zero slots means the worker pool is not
    // installed at all; with a pool, it is installed before the engine and removed after it.
    kq_ttestframe draw(int slots)
    {
        kq_thread_forcenbcore(slots);
        if (slots > 0)
            kq_thread_install();
        EXPECT_EQ(kq_thread_getnbcore(), slots);
        kq_eng3d_install(0, 200);
        kq_eng3d_setbackgroundcolor(10, 20, 40);
        kq_tscn3d *s = kq_scn3d_new();
        const int water = kq_scn3d_insertmaterial3d(s, picture("water", 32, 4, 0x1a7f, 0x0c5a, 0x2d9f), 0);
        const int sky = kq_scn3d_insertmaterial3d(s, rings("sky", 32, 0xce7f, 0x3186), 0);
        kq_scn3d_install(s);
        kq_tbase *level = kq_base_new();
        level->world->sector[0].flags = kq_world3dsector_flagdisplayed;
        level->cameray = -70;
        kq_world3d_setcamera(level->world, 0, -70, 0, 8192 - 800, 4096, 0);
        kq_tliquid *l = kq_liquid_new();
        kq_liquid_setpos(l, 20, 0, 125);
        kq_liquid_setsize(l, 20, 20);
        kq_liquid_setsubdiv(l, 2, 2);
        kq_liquid_setwavesize(l, 12);
        kq_liquid_setscroll(l, 37, 11);
        kq_liquid_setdiffusecolor(l, 200, 255, 255, 255);
        kq_liquid_setdiffusematerial(l, water);
        kq_liquid_setspecularcolor(l, 10, 160, 160, 160);
        kq_liquid_setspecularmaterial(l, sky);
        // Reseeding in each run makes the drops, and with them the ripples, identical whatever the
        // number of slots.
        kq_sys_setrandomseed(5);
        for (int frame = 0; frame < 30; frame++) {
            tick();
            kq_liquid_manage(l, level);
        }
        // Sets the inner diagonal to about -0.3, 0 and 0.3, so the picture is sure to contain a
        // trough, a level point and a crest, shaded 204.8, 128 and 51.2.
        for (int z = 1; z < 4; z++)
            kq_liquid_getpoint(l, z, z)->h = 0.3f * static_cast<float>(z) - 0.6f;
        // Drops anything presented earlier; the flush below must then deliver exactly one frame.
        present->frames.clear();
        kq_eng3d_clearscreen();
        kq_eng3d_begin3d();
        kq_liquid_display(l, level);
        kq_eng3d_end3d();
        kq_eng3d_flush();
        kq_liquid_free(l);
        kq_base_free(level);
        kq_scn3d_uninstall(s);
        kq_scn3d_free(s);
        kq_eng3d_uninstall();
        if (slots > 0)
            kq_thread_uninstall();
        kq_thread_forcenbcore(0);
        EXPECT_EQ(present->frames.size(), 1u);
        // An empty frame is returned if nothing was presented, so the failed expectation above is
        // reported instead of an access past the end.
        return present->frames.empty() ? kq_ttestframe{} : present->frames[0];
    }
    void tick()
    {
        kq_tdriverevent event;
        while (host->pollevent(&event) != 0) {
        }
        kq_driver_updatetimer();
        EXPECT_EQ(kq_driver_gettimer(), 16);
    }
    std::unique_ptr<kq_testhost> host;
};

TEST_F(kq_liquidgolden, a_rippled_surface_with_both_layers)
{
    // The run without workers is held against the stored picture, and the threaded run against
    // that same result, so a mismatch in the second check points to the division of work between
    // slots.
    const kq_ttestframe off = draw(0);
    EXPECT_TRUE(kq_testwinbox_checkgolden(off, "render", "liquid"));
    const kq_ttestframe four = draw(4);
    EXPECT_TRUE(four.pixels == off.pixels) << "4 slots";
}

} // namespace
