/*
 * Drives the particle simulation through its public calls and compares the results with values
 * worked out by hand. Setters fill a shared launch state in ptr_tglobalparticle, a launch copies
 * that state into new cells at the front of a list, and each manage call ages and moves the cells
 * by the forced frame time. So a test sets the state, launches, then steps; the depth window is
 * different, as the manage call reads it directly. Timer and random seed are forced, which makes
 * the expected numbers repeatable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kq_base.h"
#include "kq_particle.h"
#include "kq_sys.h"
#include "kq_testlevel.h"
#include "kq_xarray.h"

namespace {

// The particle list installed, the launch state cleared, a frame time of
// t ms and a level at hand for the runs that need one.
class ParticleSim : public kq_testlevel {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the level outlives the particle
        // list built on top of it.
        kq_testlevel::SetUp();
        ptr_tglobalparticle = kq_tglobalparticle{};
        ASSERT_NE(kq_particle_install(), nullptr);
        kq_sys_setrandomseed(1234);
        // Each manage call advances 16 ms unless a test sets another time, so a speed of 1 moves a
        // particle by 16.
        frame(16);
    }
    void TearDown() override
    {
        kq_particle_uninstall();
        ptr_tglobalparticle = kq_tglobalparticle{};
        kq_sys_forcetimer(0);
        kq_testlevel::TearDown();
    }
    static void frame(int ms) { kq_sys_forcetimer(ms); }
    // One particle of the given flags from a box of size 0 at the point.
    static kq_tparticle *one(uint32_t flags, int life, float maxspeed, float x, float y, float z)
    {
        // Only flags, life, max speed, position and box are replaced here. Vector, gravity,
        // angles, colours and scale stay as the test left them, so they have to be set before this
        // call.
        kq_particle_setflag(flags, life, maxspeed);
        kq_particle_setpos(x, y, z, 3);
        // A zero box cancels the random offset and the particle starts exactly at x, y, z. The
        // three position draws are still taken from the generator, which matters to a test that
        // replays it.
        kq_particle_setemittersize(0, 0, 0);
        // ASSERT_EQ would not compile in a function that returns a value, so a failed launch is
        // recorded and the helper goes on.
        EXPECT_EQ(kq_particle_launch(nullptr, 1), 0);
        return first();
    }
    // A launch inserts at the front, so right after one this is the newest particle.
    static kq_tparticle *first() { return static_cast<kq_tparticle *>(kq_xarray_getptrcell(kq_particle_getxarray())); }
    static int count() { return kq_xarray_getnbcell(kq_particle_getxarray()); }
};

TEST_F(ParticleSim, launch_counts_and_the_launch_state_setters_keep_their_limits)
{
    // Zero particles is a valid request that adds nothing; a negative count is refused with -1 and
    // leaves the list as it was.
    EXPECT_EQ(kq_particle_launch(nullptr, 0), 0);
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(kq_particle_launch(level, -3), -1);
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(kq_particle_launch(nullptr, 3), 0);
    EXPECT_EQ(count(), 3);
    // A negative life is raised to 0, the value that means no end by age.
    kq_particle_setflag(0x5, -10, 2.0f);
    EXPECT_EQ(ptr_tglobalparticle.lifecount, 0);
    EXPECT_EQ(ptr_tglobalparticle.flags, 0x5u);
    struct {
        float zmin, zmax, wantmin, wantmax;
    } const limits[] = {{-5, -7, 0, 0}, {3, 2, 3, 3}, {10, 20, 10, 20}, {-1, 4, 0, 4}};
    // The minimum is raised to at least 0 first, then the maximum to at least that minimum: -5 and
    // -7 give 0 and 0, while 3 and 2 give 3 and 3.
    for (const auto &c : limits) {
        kq_particle_setzlimit(c.zmin, c.zmax);
        // No row expects -1, so a getter that failed to write its outputs would be noticed.
        float lo = -1, hi = -1;
        kq_particle_getzlimit(&lo, &hi);
        EXPECT_EQ(lo, c.wantmin) << c.zmin;
        EXPECT_EQ(hi, c.wantmax) << c.zmin;
    }
}

TEST_F(ParticleSim, colour_and_scale_steps_run_over_the_last_flag_life_and_the_fades_start_empty)
{
    // The life has to be set before colours and scale, because their steps are the difference
    // divided by it: (0 - 255) / 1000 = -0.255 and (3 - 1) / 1000 = 0.002 per ms.
    kq_particle_setflag(0, 1000, 1);
    kq_particle_setcolor(255, 100, 0, 50, 0, 200, 100, 50);
    kq_particle_setscale(1, 3);
    const kq_tglobalparticle &g = ptr_tglobalparticle;
    EXPECT_EQ(std::vector<float>(g.colorstep, g.colorstep + 4), std::vector<float>({-0.255f, 0.1f, 0.1f, 0.0f}));
    EXPECT_EQ(g.scalestep, 0.002f);
    // With life 0 there is nothing to divide by, so the steps become 0 and colour and scale stay
    // constant.
    kq_particle_setflag(0, 0, 1);
    kq_particle_setcolor(255, 100, 0, 50, 0, 200, 100, 50);
    kq_particle_setscale(1, 3);
    EXPECT_EQ(std::vector<float>(g.colorstep, g.colorstep + 4), std::vector<float>({0, 0, 0, 0}));
    EXPECT_EQ(g.scalestep, 0.0f);
    // A fade of 500 ms starts its factor at 0 and adds 1/500 per ms. A fade time of 0 means no
    // fade: the factor starts full at 1 with step 0.
    kq_particle_setstartcolor(500, 0);
    EXPECT_EQ(g.alphafactor, 0.0f);
    EXPECT_EQ(g.alphafactorstep, 1.0f / 500);
    EXPECT_EQ(g.colorfactor, 1.0f);
    EXPECT_EQ(g.colorfactorstep, 0.0f);
}

TEST_F(ParticleSim, the_default_parameters_are_exactly_those_of_the_table)
{
    kq_particle_setdefaultparam();
    const kq_tglobalparticle &g = ptr_tglobalparticle;
    EXPECT_EQ(g.flags, 0x18cu);
    EXPECT_EQ(g.lifecount, 2000);
    EXPECT_EQ(g.maxspeed, 0.01f);
    EXPECT_EQ(g.model, nullptr);
    EXPECT_EQ(g.bitmap, nullptr);
    EXPECT_EQ(g.material, 0);
    EXPECT_EQ(g.render, 25);
    EXPECT_EQ(std::vector<float>({g.mapx, g.mapy, g.sizemap, g.size}), std::vector<float>({0, 0, 255, 100}));
    EXPECT_EQ(g.sector, -1);
    EXPECT_EQ(std::vector<float>(g.boxsize, g.boxsize + 3), std::vector<float>({50, 50, 50}));
    EXPECT_EQ(std::vector<int>(g.globalcolor, g.globalcolor + 3), std::vector<int>({255, 255, 255}));
    EXPECT_EQ(std::vector<float>({g.alphafactor, g.alphafactorstep, g.colorfactor, g.colorfactorstep}),
              std::vector<float>({1, 0, 1, 0}));
    EXPECT_EQ(std::vector<float>(g.color, g.color + 4), std::vector<float>({255, 255, 255, 255}));
    // The first colour value is the alpha; it runs from 255 down to 0 over the default life of
    // 2000 ms while the other three stay put.
    EXPECT_EQ(std::vector<float>(g.colorstep, g.colorstep + 4), std::vector<float>({-255.0f / 2000, 0, 0, 0}));
    EXPECT_EQ(std::vector<float>({g.scale, g.scalestep}), std::vector<float>({255, 0}));
    EXPECT_EQ(std::vector<float>({g.gravityspeed, g.gravity, g.ground}), std::vector<float>({0, 0.0001f, 0}));
}

// Replays the generator to follow each random draw of one launch.
TEST_F(ParticleSim, a_launch_takes_its_random_values_in_step_order_and_goes_to_the_front)
{
    kq_particle_setflag(0x2 | 0x4 | 0x8 | 0x10 | 0x40, 500, 2.0f);
    kq_particle_setpos(100, 200, 300, 7);
    kq_particle_setemittersize(10, 20, 30);
    kq_particle_setvector(256, 512, -256);
    kq_particle_setgravity(0.5f, -0.002f, 4);
    kq_particle_setscale(200, 200);
    kq_particle_setinstance(nullptr, 6, nullptr, 17, 1, 2, 64, 40);
    // This first particle uses up draws of its own. Seeding again after it puts the generator at a
    // known point for the launch under test, and the older cell shows where the new one is
    // inserted.
    kq_particle_launch(nullptr, 1);
    kq_tparticle *older = first();
    kq_sys_setrandomseed(99);
    ASSERT_EQ(kq_particle_launch(nullptr, 1), 0);
    kq_tparticle *p = first();
    ASSERT_NE(p, older);
    EXPECT_EQ(kq_xarray_getnextcell(kq_particle_getxarray(), p), older);
    // The same seed again makes the local draws repeat those of the launch. One draw more or less,
    // or two swapped, would put every later value out of step.
    kq_sys_setrandomseed(99);
    auto r = [] { return static_cast<uint32_t>(kq_sys_getrandom()); };
    float pos[3];
    for (int a = 0; a < 3; a++) {
        const float box[3] = {10, 20, 30}, at[3] = {100, 200, 300};
        // The 17-bit draw becomes a factor from -1 up to but not including 1, so x lies within 100
        // - 10 and 100 + 10, the upper end excluded.
        pos[a] = at[a] + box[a] * (static_cast<float>(static_cast<int32_t>(r() & 0x1ffff) - 0x10000) / 65536.0f);
    }
    float v[3];
    const float launch[3] = {256, 512, -256};
    // The 9-bit draw gives roughly -1 to 1, added to the launch value before the division by 256.
    // For x this is (256 + about 1) / 256 * 2, so the direction varies only slightly around 2.
    for (int a = 0; a < 3; a++)
        v[a] = (launch[a] + static_cast<float>(static_cast<int32_t>(r() & 0x1ff) - 256) / 255.0f) / 256.0f * 2.0f;
    // One draw serves both gravity values: the speed is 0.5 times q, and the gravity runs from
    // -0.002 at q = 0 to -0.004 at q = 1.
    const float q = static_cast<float>(r() & 0xffff) / 65535.0f;
    float ang[3], rot[3];
    for (float &x : ang)
        x = static_cast<float>(r() & 0x1fff);
    for (float &x : rot)
        x = static_cast<float>(static_cast<int32_t>(r() & 7) - 4);
    const float scale = 200.0f * static_cast<float>(r() & 0xff) / 255.0f;
    EXPECT_EQ(std::vector<float>(p->pos, p->pos + 3), std::vector<float>(pos, pos + 3));
    EXPECT_GE(p->pos[0], 90.0f);
    EXPECT_LT(p->pos[0], 110.0f);
    EXPECT_EQ(p->vector[0], v[0]);
    // The y draw is still spent although the stored value is 0; without it in the replay, q and
    // all that follows would be wrong.
    EXPECT_EQ(p->vector[1], 0.0f); // random direction under gravity
    EXPECT_EQ(p->vector[2], v[2]);
    EXPECT_EQ(p->starty, p->pos[1]);
    EXPECT_EQ(p->gravityspeed, 0.5f * q);
    EXPECT_EQ(p->gravity, (q + 1) * -0.002f);
    EXPECT_EQ(std::vector<float>(p->ang, p->ang + 3), std::vector<float>(ang, ang + 3));
    EXPECT_EQ(std::vector<float>(p->rotation, p->rotation + 3), std::vector<float>(rot, rot + 3));
    EXPECT_EQ(p->scale, scale);
    EXPECT_EQ(p->sector, 7);
    EXPECT_EQ(p->render, 17);
    EXPECT_EQ(p->material, 6);
    EXPECT_EQ(p->size, 40.0f);
    EXPECT_EQ(p->ground, 4.0f);
    EXPECT_EQ(p->lifecount, 500);
    EXPECT_EQ(p->count, 0);
}

TEST_F(ParticleSim, without_a_random_direction_the_vector_is_the_launch_one_times_the_max_speed)
{
    // With no flags the vector is only multiplied by the speed: -2 * 4 = -8. Flag 0x4 also brings
    // in the division by 256, hence the much smaller values of q.
    kq_particle_setvector(1, -2, 3);
    kq_tparticle *p = one(0, 0, 4.0f, 0, 0, 0);
    EXPECT_EQ(std::vector<float>(p->vector, p->vector + 3), std::vector<float>({4, -8, 12}));
    kq_tparticle *q = one(0x4, 0, 4.0f, 0, 0, 0);
    for (int a = 0; a < 3; a++) // (v + [-1, 1]) / 256, then the speed
        EXPECT_NEAR(q->vector[a], p->vector[a] / 256.0f, 4.0f / 256.0f) << a;
}

TEST_F(ParticleSim, unlocked_angles_drop_their_fraction_and_wrap_into_one_turn)
{
    // The angle becomes start + rotation * 16, is cut to an integer toward zero and wrapped at
    // 8192: 8190 + 16 = 8206 gives 14, and 5 - 16 = -11 gives 8181. -3.5 is cut to -3 and so gives
    // 8189, not 8188.
    struct {
        float start, rotation, want;
    } const cases[] = {{8192.5f, 0, 0}, {-3.5f, 0, 8189}, {8190, 1, 14}, {100.75f, 0, 100}, {5, -1, 8181},
                       // Past the int range, and what has no integer part.
                       {3e9f, 0, 7680}, {-3e9f, 0, 512}, {1e20f, 0, 0}, {INFINITY, 0, 0}, {NAN, 0, 0}};
    for (const auto &c : cases) {
        kq_particle_setang(c.start, c.start, c.start);
        kq_particle_setrotation(c.rotation, c.rotation, c.rotation);
        kq_tparticle *p = one(0, 0, 1, 0, 0, 0);
        kq_particle_manage(nullptr);
        EXPECT_EQ(p->ang[0], c.want) << c.start;
        EXPECT_EQ(p->ang[2], c.want) << c.start;
        kq_particle_deleteall();
    }
}

TEST_F(ParticleSim, locked_angles_follow_the_level_camera_only_with_a_level)
{
    // Three different camera angles show which axis was copied. Only x and z are locked, so y
    // turns on by itself: 10 + 1 * 16 = 26.
    level->cameraanglex = 100;
    level->cameraangley = 200;
    level->cameraanglez = 300;
    kq_particle_setang(10, 10, 10);
    kq_particle_setrotation(1, 1, 1);
    kq_tparticle *p = one(kq_particle_flaglockangx | kq_particle_flaglockangz, 0, 1, 0, 0, 0);
    kq_particle_manage(level);
    EXPECT_EQ(std::vector<float>(p->ang, p->ang + 3), std::vector<float>({100, 26, 300}));
    // Without a level there is no camera to copy, so the locked axes rotate like the free one,
    // from the values the last frame left: 100 + 16 = 116.
    kq_particle_manage(nullptr);
    EXPECT_EQ(std::vector<float>(p->ang, p->ang + 3), std::vector<float>({116, 42, 316}));
}

TEST_F(ParticleSim, the_gravity_curve_starts_from_the_launch_height_at_the_frame_start_age)
{
    kq_particle_setvector(0, 0.5f, 0);
    kq_particle_setgravity(0.3f, 0.001f, 0);
    kq_tparticle *p = one(kq_particle_flaggravity, 0, 1, 0, 40, 0);
    // Read back from the particle, since a launch can scale the gravity values by a random draw.
    const float start = p->starty, speed = p->gravityspeed, g = p->gravity;
    frame(10);
    // The height is computed from the age before this frame's time is added. At age 0 the curve
    // yields the start height; the second call uses age 10 and leaves the count at 20.
    kq_particle_manage(nullptr);
    EXPECT_EQ(p->pos[1], start);
    kq_particle_manage(nullptr);
    EXPECT_EQ(p->pos[1], 10 * 0.5f + ((g * 10 - speed) * 10 + start));
    float s, gg;
    int c;
    kq_particle_getgravity(p, &s, &gg, &c);
    EXPECT_EQ(c, 20);
    EXPECT_EQ(kq_particle_getcount(p), 20);
}

TEST_F(ParticleSim, a_colliding_particle_past_the_ground_comes_back_to_it_and_bounces_damped)
{
    kq_particle_setvector(1, 0, 2);
    kq_particle_setgravity(0.6f, 0.0005f, 10);
    // y grows downward, so a particle launched at 20 is already past its ground at 10 and bounces
    // in the first frame.
    kq_tparticle *p = one(kq_particle_flagcollision | kq_particle_flaggravity, 0, 1, 0, 20, 0);
    const float speed = p->gravityspeed;
    kq_particle_manage(nullptr);
    EXPECT_EQ(p->pos[1], 10.0f);
    EXPECT_EQ(p->starty, 10.0f);
    // The curve restarts from the ground: start height 10 and age 0, with the gravity speed
    // divided by 1.2.
    EXPECT_EQ(p->gravitycount, 0);
    EXPECT_EQ(p->gravityspeed, speed / 1.2f);
    EXPECT_EQ(p->vector[0], 1 / 1.2f);
    EXPECT_EQ(p->vector[2], 2 / 1.2f);
    // The move used the undamped speed, 1 * 16; the division by 1.2 takes effect from the next
    // frame.
    EXPECT_EQ(p->pos[0], 16.0f);
    // Below the ground height nothing is touched.
    kq_particle_setgravity(0, 0, 100);
    // The ground is copied at launch, so only this particle has 100. At height 20 it has not
    // reached it and keeps its speed.
    kq_tparticle *q = one(kq_particle_flagcollision, 0, 1, 0, 20, 0);
    kq_particle_manage(nullptr);
    EXPECT_EQ(q->vector[0], 1.0f);
}

TEST_F(ParticleSim, a_particle_dies_at_the_first_frame_its_age_passes_its_life)
{
    // The third value is the number of manage calls until removal. The age must exceed the life,
    // not just equal it: at 250 ms the fourth call reaches 1000 and the particle survives, and the
    // fifth makes 1250.
    struct {
        int life, frame, frames;
    } const cases[] = {{1000, 250, 5}, {1000, 300, 4}, {1000, 1001, 1}, {16, 16, 2}};
    for (const auto &c : cases) {
        frame(c.frame);
        one(0, c.life, 1, 0, 0, 0);
        for (int f = 1; f < c.frames; f++)
            kq_particle_manage(nullptr);
        EXPECT_EQ(count(), 1) << c.frame;
        kq_particle_manage(nullptr);
        EXPECT_EQ(count(), 0) << c.frame;
    }
    // Life 0 never ends by age.
    frame(100000);
    one(0, 0, 1, 0, 0, 0);
    for (int f = 0; f < 30; f++)
        kq_particle_manage(nullptr);
    EXPECT_EQ(count(), 1);
}

TEST_F(ParticleSim, an_alpha_fade_of_500_reads_alpha_0_at_launch_and_full_once_over)
{
    // The fade scales the alpha when the colour is read. Start and end colours are equal, so any
    // change seen comes from the fade alone: 255 * 0 at launch and 255 * 0.5 after 250 ms.
    kq_particle_setflag(0, 0, 1);
    kq_particle_setcolor(255, 200, 100, 50, 255, 200, 100, 50);
    kq_particle_setstartcolor(500, 0);
    kq_tparticle *p = one(0, 0, 1, 0, 0, 0);
    float c[8];
    kq_particle_getcolor(p, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]);
    EXPECT_EQ(std::vector<float>(c, c + 4), std::vector<float>({0, 200, 100, 50}));
    frame(250);
    kq_particle_manage(nullptr);
    kq_particle_getcolor(p, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]);
    EXPECT_EQ(c[0], 127.5f);
    // These two calls bring the age to 750 ms, past the fade; the factor must stop at 1 and its
    // step be cleared.
    kq_particle_manage(nullptr);
    kq_particle_manage(nullptr);
    kq_particle_getcolor(p, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]);
    EXPECT_EQ(c[0], 255.0f);
    EXPECT_EQ(p->alphafactor, 1.0f);
    EXPECT_EQ(p->alphafactorstep, 0.0f);
}

TEST_F(ParticleSim, colour_and_scale_stay_within_0_and_255)
{
    // The short life makes steep steps: alpha goes by -101 per ms, so 5 ms would give 10 - 505,
    // held at 0. Scale goes by 175 per ms and would reach 1125, held at 255.
    kq_particle_setflag(0, 10, 1);
    kq_particle_setcolor(10, 250, 0, 0, -1000, 2000, 0, 0);
    kq_particle_setscale(250, 2000);
    kq_tparticle *p = one(0, 10, 1, 0, 0, 0);
    frame(5);
    kq_particle_manage(nullptr);
    EXPECT_EQ(p->color[0], 0.0f);
    EXPECT_EQ(p->color[1], 255.0f);
    EXPECT_EQ(p->scale, 255.0f);
}

TEST_F(ParticleSim, without_a_level_a_depth_window_skips_particles_outside_it)
{
    kq_particle_setvector(0, 0, 1);
    for (float z : {5.0f, 15.0f, 25.0f})
        one(0, 0, 1, 0, 0, z);
    // Only the particle at 15 lies in the window, so it alone moves, to 31.
    kq_particle_setzlimit(10, 20);
    kq_particle_manage(nullptr);
    std::vector<float> z;
    for (void *c = first(); c != nullptr; c = kq_xarray_getnextcell(kq_particle_getxarray(), c))
        z.push_back(static_cast<kq_tparticle *>(c)->pos[2]);
    EXPECT_EQ(z, std::vector<float>({25, 31, 5})); // newest first
    // With a level the window is ignored: all three move by 16, even the one now at 31.
    kq_particle_manage(level);
    z.clear();
    for (void *c = first(); c != nullptr; c = kq_xarray_getnextcell(kq_particle_getxarray(), c))
        z.push_back(static_cast<kq_tparticle *>(c)->pos[2]);
    EXPECT_EQ(z, std::vector<float>({41, 47, 21}));
}

TEST_F(ParticleSim, a_random_vector_is_scaled_each_frame_by_a_factor_of_the_max_speed)
{
    kq_particle_setvector(1, 2, 0);
    kq_sys_setrandomseed(5);
    kq_tparticle *p = one(kq_particle_flagrandomvector, 0, 32768, 0, 0, 0);
    kq_particle_manage(nullptr);
    kq_sys_setrandomseed(5);
    // The replay has to skip the position draws of the launch before it reaches those of the
    // frame.
    for (int a = 0; a < 3; a++)
        kq_sys_getrandom(); // the launch box
    float want[3];
    const float v[3] = {32768, 65536, 0};
    // Each axis has its own draw. The lower bound of 0.0001 keeps a draw of 0 from wiping out the
    // vector for good.
    for (int a = 0; a < 3; a++)
        want[a] = v[a] * std::max(0.0001f, static_cast<float>(static_cast<uint32_t>(kq_sys_getrandom()) & 0x1ff));
    EXPECT_EQ(std::vector<float>(p->vector, p->vector + 3), std::vector<float>(want, want + 3));
    // The vector is scaled before the move, so the position already uses the new value.
    EXPECT_EQ(p->pos[0], 16 * want[0]);
}

TEST_F(ParticleSim, delete_takes_one_particle_and_deleteall_the_rest)
{
    kq_particle_launch(nullptr, 4);
    kq_particle_delete(first());
    EXPECT_EQ(count(), 3);
    kq_particle_deleteall();
    EXPECT_EQ(count(), 0);
}

TEST_F(ParticleSim, without_an_installed_list_launch_manage_and_delete_do_nothing)
{
    // TearDown uninstalls again after this, so the call must also work with no list present.
    kq_particle_uninstall();
    EXPECT_EQ(kq_particle_getxarray(), nullptr);
    EXPECT_EQ(kq_particle_launch(nullptr, 5), -1);
    kq_particle_manage(nullptr);
    kq_particle_manage(level);
    kq_particle_deleteall();
    kq_particle_display(nullptr);
    // A particle that was never in a list: delete has to return before it tries to unlink it.
    kq_tparticle stray{};
    kq_particle_delete(&stray);
    EXPECT_EQ(ptr_tglobalparticle.matrix[0], nullptr);
}

} // namespace
