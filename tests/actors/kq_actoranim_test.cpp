/*
 * Checks what an actor works out from its clip, angles and position: the animation clock, turning,
 * distances, sight, direction vectors and camera placement, and then the sound it carries. The
 * first fixture makes a level with one skinned model and two actors and publishes it as installed,
 * so that calls given no level can find it. Its sight tests hook a callback into that level, which
 * records the ray in a global and answers as the test chose. The sound fixture leaves its actor at
 * the origin and moves the level's camera along x to cross the sound's range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_array.h"
#include "kq_base.h"
#include "kq_math.h"
#include "kq_model.h"
#include "kq_plugin.h"
#include "kq_scn3d.h"
#include "kq_skin.h"
#include "kq_sound.h"
#include "kq_testsound.h"

namespace {

// What the level's swept test handed the game's callback, and its answer.
struct raycall {
    // Counts calls, so that a test can also prove that no ray was cast.
    int calls = 0;
    int mask = 0;
    float start[3] = {};
    float radius = 0.0f;
    float end[3] = {};
    int answer = 0;
};
// Global because the callback takes no arguments and has no other way to reach the test. SetUp
// resets it.
raycall ray;

// Reads its arguments by position: 1 is the mask, 2 to 4 the start, 5 the radius and 6 to 8 the
// end. The answer goes back to the sight check, where 0 means a clear way and 1 a blocked one.
int raycallback()
{
    ray.calls++;
    ray.mask = kq_plugin_callbackgetintparameter(1);
    for (int k = 0; k < 3; k++) {
        ray.start[k] = kq_plugin_callbackgetfloatparameter(2 + k);
        ray.end[k] = kq_plugin_callbackgetfloatparameter(6 + k);
    }
    ray.radius = kq_plugin_callbackgetfloatparameter(5);
    return ray.answer;
}

// Appends a clip that covers the frames start to start + size - 1, so 10 and 5 mean frames 10 to
// 14. Clips are numbered in the order they are added.
void addclip(kq_tskin *skin, int start, int size)
{
    // The count and the array pointer are both passed by address, so the insert can update the two
    // together.
    auto *clip = static_cast<kq_tskinanim *>(kq_array_insertcellenddebug(
        &skin->nbanim, reinterpret_cast<void **>(&skin->anim), static_cast<int>(sizeof(kq_tskinanim)), "test",
        __LINE__));
    clip->start = start;
    clip->size = size;
}

// A model with a skin, and two actors of it placed in an installed level.
class kq_actoranim : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = kq_model_new();
        model->skin = kq_skin_new();
        kq_model_setcolcylinder(model, 40.0f, 10.0f);
        level.nbmodel = 1;
        // The address of the fixture's own pointer serves as a table of one model.
        level.model = &model;
        for (kq_tactor *&a : actors) {
            a = kq_actor_new();
            kq_actor_setmodelindex(&level, a, 0);
            // Set by hand because these actors are not installed. With a height of 40 the centre
            // lies 20 above the feet, and up is negative y, so most expected heights below contain
            // a -20.
            kq_actor_setcolcylinder(a, 40.0f, 10.0f);
        }
        // The sight check gets no level as an argument and finds the ray callback through this
        // one.
        ptr_tglobalbase.installedlevel = &level;
        ray = raycall{};
    }
    void TearDown() override
    {
        ptr_tglobalbase.installedlevel = nullptr;
        // Present only in a test that called hookray.
        if (level.callback[kq_base_callbacktestcol3dcylinder] != nullptr)
            kq_plugin_callbackdelete(level.callback[kq_base_callbacktestcol3dcylinder]);
        for (kq_tactor *a : actors)
            kq_actor_free(a);
        if (scene != nullptr) {
            // Unhooked before it is freed, since freeing the model would otherwise still find the
            // scene in its skin.
            model->skin->scn3d[0] = nullptr;
            kq_scn3d_free(scene);
        }
        kq_model_free(model, nullptr);
    }
    // Slot 0 is the finest scene, the one whose speeds the clock uses. Call it once per test:
    // TearDown frees the scene stored last.
    void addscene(uint32_t quaternspeed, uint32_t morphspeed)
    {
        scene = kq_scn3d_new();
        scene->quaternspeed = quaternspeed;
        scene->morphspeed = morphspeed;
        model->skin->scn3d[0] = scene;
    }
    void hookray(int answer)
    {
        ray.answer = answer;
        level.callback[kq_base_callbacktestcol3dcylinder] =
            kq_plugin_callbackinsert("kq_base_testcol3dcylindercb", reinterpret_cast<kq_tpluginfunction>(raycallback), 0);
    }
    kq_tmodel *model = nullptr;
    kq_tscn3d *scene = nullptr;
    kq_tbase level = {};
    kq_tactor *actors[2] = {};
    // References to the array cells, not copies, so they show the actors that SetUp stores there
    // later.
    kq_tactor *&a = actors[0];
    kq_tactor *&b = actors[1];
};

TEST_F(kq_actoranim, resetanimcount_plays_the_asked_clip_from_its_start_unblended)
{
    addclip(model->skin, 0, 4);
    addclip(model->skin, 4, 6);
    addscene(4, 0);
    // The clock at which clip 1 starts. It must not be 0, or a reset to plain zero would pass as
    // well.
    const int start = kq_skin_initanim(model->skin, 1);
    ASSERT_NE(start, 0);
    kq_actor_setnextanim(a, 1);
    // Leftovers from an earlier clip: clock, previous clock and a blend in progress. The reset has
    // to replace each of them, or the new clip would start blended or in the wrong place.
    a->animcount = 99;
    a->lastcount = 98;
    a->blendanimfactor = 0.25f;
    EXPECT_EQ(kq_actor_resetanimcount(a), start);
    EXPECT_EQ(a->playedanim, 1);
    EXPECT_EQ(a->animcount, start);
    EXPECT_EQ(a->lastcount, start);
    EXPECT_EQ(a->blendanimfactor, 1.0f);
    EXPECT_EQ(kq_actor_resetanimcount(nullptr), 0);
}

TEST_F(kq_actoranim, randomanimcount_lands_on_a_frame_of_the_played_clip_over_the_scene_speed)
{
    addclip(model->skin, 0, 10);
    addclip(model->skin, 10, 5);
    a->playedanim = 1;
    // With no scene there is no speed to turn a frame into a clock, so the 7 has to stay.
    a->animcount = 7;
    EXPECT_EQ(kq_actor_randomanimcount(a), 7) << "without a finest scene";
    EXPECT_EQ(a->animcount, 7);

    // A clock is the frame times 65536 over the speed. At quaternion speed 4 one frame is 16384,
    // so frame 10 is 163840. The morph speed of 3 is not used while the other is nonzero.
    addscene(4, 3);
    std::set<int> frames;
    // Enough draws to see all five frames: if they are drawn evenly, the chance of missing one in
    // 300 is negligible.
    for (int i = 0; i < 300; i++) {
        // Set again before each draw, so the 1 expected below has to come from that draw.
        a->blendanimfactor = 0.5f;
        const int clock = kq_actor_randomanimcount(a);
        ASSERT_EQ(clock % 16384, 0) << clock;
        frames.insert(clock / 16384);
        ASSERT_EQ(a->animcount, clock);
        ASSERT_EQ(a->lastcount, clock);
        ASSERT_EQ(a->blendanimfactor, 1.0f);
    }
    EXPECT_EQ(frames, std::set<int>({10, 11, 12, 13, 14}));

    // The morph speed stands in for a quaternion speed of 0; both 0 leave
    // the clock.
    scene->quaternspeed = 0;
    // The numerators are frames 10 to 14 times 65536. The product is taken before the division, so
    // frame 10 gives 655360 / 3 = 218453, rounded down.
    const int clock = kq_actor_randomanimcount(a);
    EXPECT_TRUE((std::set<int>{655360 / 3, 720896 / 3, 786432 / 3, 851968 / 3, 917504 / 3}).count(clock)) << clock;
    // With both speeds 0 there is nothing to divide by, and the clock stays at 5.
    scene->morphspeed = 0;
    a->animcount = 5;
    EXPECT_EQ(kq_actor_randomanimcount(a), 5);
    for (int played : {-1, 2}) {
        a->playedanim = played;
        EXPECT_EQ(kq_actor_randomanimcount(a), 5) << played;
    }
}

TEST_F(kq_actoranim, interpolang_steps_the_shorter_way_and_lands_on_the_goal_as_given)
{
    struct step {
        int from[3];
        int goal[3];
        int speed;
        // One entry per call, so the list also says how many calls the turn takes; 1 means the
        // goal is reached.
        std::vector<int> answers;
        int end[3];
    };
    // From 2000 at 300 a call the angle passes 2300 and 2600, and the third call lands on 3000.
    // That last move is 400, so the landing call may turn further than the speed.
    const step cases[] = {
        {{0, 0, 0}, {10, 0, 0}, 100, {1}, {10, 0, 0}},
        {{0, 2000, 0}, {0, 3000, 0}, 300, {0, 0, 1}, {0, 3000, 0}},
        // Across the wrap: 8100 to 100 is 192 units forward.
        {{0, 8100, 0}, {0, 100, 0}, 60, {0, 0, 1}, {0, 100, 0}},
        // A goal given unreduced is kept as given.
        {{0, 0, 50}, {0, 0, 8192 + 20}, 100, {1}, {0, 0, 8212}},
    };
    for (const step &c : cases) {
        kq_actor_setang(a, c.from[0], c.from[1], c.from[2]);
        for (int answer : c.answers)
            EXPECT_EQ(kq_actor_interpolang(a, c.goal[0], c.goal[1], c.goal[2], c.speed), answer) << c.goal[1];
        // Compared without reducing, so the goal 8212 must be stored as 8212 and not as 20.
        EXPECT_EQ(std::vector<int>(a->ang, a->ang + 3), std::vector<int>(c.end, c.end + 3)) << c.goal[1];
    }
    // Going back from 8100 to 100 would be 8000 units, forward it is 192. One step of 50 therefore
    // gives 8150, a value the landing cases above do not show.
    kq_actor_setang(a, 0, 8100, 0);
    kq_actor_interpolang(a, 0, 100, 0, 50);
    EXPECT_EQ(a->ang[1], 8150) << "forward over the wrap, not back";
    // A null actor counts as arrived, so a caller that repeats until 1 comes to an end.
    EXPECT_EQ(kq_actor_interpolang(nullptr, 1, 2, 3, 4), 1);
}

TEST_F(kq_actoranim, distances_run_between_cylinder_centres_the_2d_one_weighing_height_four_times)
{
    kq_actor_setpos(a, 0.0f, 0.0f, 0.0f);
    // Both cylinders are alike, so the centres differ by the same 3 as the feet: 3 in 3D, and 4 x
    // 3 = 12 in 2D.
    kq_actor_setpos(b, 0.0f, 3.0f, 0.0f);
    EXPECT_FLOAT_EQ(kq_actor_getactordistance2d(a, b), 12.0f);
    EXPECT_FLOAT_EQ(kq_actor_getactordistance3d(a, b), 3.0f);
    // A centred cylinder has its centre at the feet, the other H/2 higher.
    kq_tmodel *centred = kq_model_new();
    kq_model_setflagmirrorcolcylinder(centred, 1);
    b->model = centred;
    // Actor a has its feet at 0 and its centre at -20; b's centre is at its feet, also -20. No
    // height is left, and 3 and 4 across give 5 by both measures.
    kq_actor_setpos(b, 3.0f, -20.0f, 4.0f);
    EXPECT_FLOAT_EQ(kq_actor_getactordistance3d(a, b), 5.0f);
    EXPECT_FLOAT_EQ(kq_actor_getactordistance2d(b, a), 5.0f);
    // The shared model goes back before the centred one is freed, so b is not left pointing at
    // freed memory.
    b->model = model;
    kq_model_free(centred, nullptr);
    EXPECT_EQ(kq_actor_getactordistance3d(a, nullptr), 0.0f);
    EXPECT_EQ(kq_actor_getactordistance2d(nullptr, b), 0.0f);
}

TEST_F(kq_actoranim, getangdelta_aims_from_the_centre_and_reduces_the_actor_angles)
{
    kq_actor_setpos(a, 0.0f, 0.0f, 0.0f);
    // Both lie outside one turn. The call writes them back reduced: 9000 - 8192 = 808 and -100 +
    // 8192 = 8092.
    kq_actor_setang(a, 9000, -100, 0);
    // Preset to 1, so the 0 expected for angx must have been written by the call.
    int angx = 1, dx = 1, angy = 1, dy = 1;
    // Level with the centre (20 above the feet), straight along +x.
    const int result = kq_actor_getangdelta(a, 100.0f, -20.0f, 0.0f, &angx, &dx, &angy, &dy);
    EXPECT_EQ(a->ang[0], 808);
    EXPECT_EQ(a->ang[1], 8092);
    EXPECT_EQ(angx, 0);
    EXPECT_EQ(dx, -808);
    EXPECT_EQ(angy, kq_math_getargument(100.0f, 0.0f) + 2048);
    EXPECT_EQ(angy, 2048);
    // The plain difference 2048 - 8092 is -6044, more than half a turn, so a full turn is added
    // and the shorter way, 2148, remains.
    EXPECT_EQ(dy, 2048 + 8192 - 8092);
    EXPECT_EQ(result, dy);

    // Toward another actor: the same as toward its centre.
    kq_actor_setang(a, 0, 0, 0);
    // The feet of b are at -100 and its centre 20 higher at -120, the point given to getangdelta
    // for comparison.
    kq_actor_setpos(b, 0.0f, -100.0f, 100.0f);
    int px[4], pa[4];
    EXPECT_EQ(kq_actor_getactorangdelta(a, b, &px[0], &px[1], &px[2], &px[3]),
              kq_actor_getangdelta(a, 0.0f, -120.0f, 100.0f, &pa[0], &pa[1], &pa[2], &pa[3]));
    EXPECT_EQ(std::vector<int>(px, px + 4), std::vector<int>(pa, pa + 4));
    EXPECT_EQ(px[0], -kq_math_getargument(100.0f, -100.0f));

    // One variable stands for all four outputs, since a failed call must write none of them.
    int untouched = 77;
    EXPECT_EQ(kq_actor_getangdelta(nullptr, 1, 2, 3, &untouched, &untouched, &untouched, &untouched), 0);
    EXPECT_EQ(kq_actor_getactorangdelta(a, nullptr, &untouched, &untouched, &untouched, &untouched), 0);
    EXPECT_EQ(untouched, 77);
}

TEST_F(kq_actoranim, checkactorvisible_by_range_then_cone_then_ray)
{
    // The rows below pass 3 for both tests together, which holds only while the two flags are 1
    // and 2.
    static_assert(kq_actor_checkactorvisible_cone == 1 && kq_actor_checkactorvisible_ray == 2);
    hookray(0);
    kq_actor_setpos(a, 0.0f, 0.0f, 0.0f);
    kq_actor_setang(a, 0, 2048, 0); // facing +x
    struct look {
        float target[3];
        int flag;
        int expected;
        int rays;
        const char *why;
    };
    // The check is made with a minimum of 10, a maximum of 100 and a cone of 1000 units. A target
    // on +z is 2048 units away from the facing +x, so it falls outside the cone. Height is weighed
    // by 4 first: 2 becomes 8, inside the minimum, and 30 becomes 120, beyond the maximum.
    const look cases[] = {
        {{5, 0, 0}, 0, 1, 0, "inside the minimum whatever the flag"},
        {{0, 2, 0}, 0, 1, 0, "height counts 4 times: 8 is still inside 10"},
        {{50, 0, 0}, 0, 0, 0, "in range but no test asked"},
        {{0, 30, 0}, 3, 0, 0, "4 x 30 is beyond 100"},
        {{50, 0, 0}, kq_actor_checkactorvisible_cone, 1, 0, "ahead"},
        {{0, 0, 50}, kq_actor_checkactorvisible_cone, 0, 0, "a quarter turn off"},
        {{50, 0, 0}, kq_actor_checkactorvisible_ray, 1, 1, "nothing in the way"},
        {{0, 0, -50}, 3, 0, 0, "the cone fails before the ray"},
        {{0, 0, -50}, kq_actor_checkactorvisible_ray, 1, 1, "the ray alone looks anywhere"},
    };
    for (const look &c : cases) {
        // Counted per row, because the number of rays shows the order: a target settled by range
        // or cone must not cost a ray.
        ray.calls = 0;
        kq_actor_setpos(b, c.target[0], c.target[1], c.target[2]);
        EXPECT_EQ(kq_actor_checkactorvisible(a, b, 10.0f, 100.0f, 1000, -30.0f, -25.0f, 2.0f, 0x4, c.flag),
                  c.expected)
            << c.why;
        EXPECT_EQ(ray.calls, c.rays) << c.why;
    }
    // The ray runs head to head with the radius and id given.
    kq_actor_setpos(b, 50.0f, 1.0f, 3.0f);
    EXPECT_EQ(kq_actor_checkactorvisible(a, b, 10.0f, 100.0f, 1000, -30.0f, -25.0f, 2.0f, 0x4, 3), 1);
    // The head heights are added to the feet: 0 - 30 = -30 at the start and 1 - 25 = -24 at the
    // end.
    EXPECT_EQ(std::vector<float>(ray.start, ray.start + 3), std::vector<float>({0.0f, -30.0f, 0.0f}));
    EXPECT_EQ(std::vector<float>(ray.end, ray.end + 3), std::vector<float>({50.0f, -24.0f, 3.0f}));
    EXPECT_EQ(ray.radius, 2.0f);
    EXPECT_EQ(ray.mask, 0x4);
    ray.answer = 1;
    EXPECT_EQ(kq_actor_checkactorvisible(a, b, 10.0f, 100.0f, 1000, -30.0f, -25.0f, 2.0f, 0x4, 3), 0) << "blocked";
    // An actor does not see itself, although a distance of 0 would be inside the minimum.
    EXPECT_EQ(kq_actor_checkactorvisible(a, a, 10.0f, 100.0f, 1000, 0, 0, 0, 0, 3), 0);
    EXPECT_EQ(kq_actor_checkactorvisible(a, nullptr, 10.0f, 100.0f, 1000, 0, 0, 0, 0, 3), 0);
    EXPECT_EQ(kq_actor_checkactorvisible(nullptr, b, 10.0f, 100.0f, 1000, 0, 0, 0, 0, 3), 0);
}

TEST_F(kq_actoranim, vectors_turn_with_the_angles)
{
    struct turn {
        int ang[3];
        float facing[3];
    };
    // Yaw 0 faces -z, a quarter turn +x; pitch 2048 looks along -y (up).
    const turn cases[] = {
        {{0, 0, 0}, {0, 0, -1}},
        {{0, 2048, 0}, {1, 0, 0}},
        {{0, 4096, 0}, {0, 0, 1}},
        {{2048, 0, 0}, {0, -1, 0}},
    };
    for (const turn &c : cases) {
        kq_actor_setang(a, c.ang[0], c.ang[1], c.ang[2]);
        float v[3];
        kq_actor_getvector3d(a, &v[0], &v[1], &v[2]);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(v[k], c.facing[k], 1e-3f) << c.ang[0] << " " << c.ang[1] << " " << k;
        // A step straight ahead in the actor's axes is its facing vector.
        float x = 0.0f, z = 1.0f;
        // The pitched row is left out: its facing points straight up, which a turn of x and z
        // alone cannot give.
        if (c.ang[0] == 0) {
            kq_actor_transformvector2d(a, &x, &z);
            EXPECT_NEAR(x, c.facing[0], 1e-3f) << c.ang[1];
            EXPECT_NEAR(z, c.facing[2], 1e-3f) << c.ang[1];
        }
    }
    // The 3D turn: at rest it flips x and z; a quarter turn of yaw sends x
    // to -z.
    kq_actor_setang(a, 0, 0, 0);
    // Forward is +z in the actor's own axes but -z in the world at yaw 0, hence the flipped signs
    // even without a turn.
    float p[3] = {1.0f, 2.0f, 3.0f};
    kq_actor_transformvector3d(a, &p[0], &p[1], &p[2]);
    EXPECT_NEAR(p[0], -1.0f, 1e-4f);
    EXPECT_NEAR(p[1], 2.0f, 1e-4f);
    EXPECT_NEAR(p[2], -3.0f, 1e-4f);
    kq_actor_setang(a, 0, 2048, 0);
    float q[3] = {1.0f, 0.0f, 0.0f};
    kq_actor_transformvector3d(a, &q[0], &q[1], &q[2]);
    EXPECT_NEAR(q[0], 0.0f, 1e-4f);
    // Compared with the library's own sine of a quarter turn, so both sides share its rounding.
    EXPECT_NEAR(q[2], -kq_math_getfsin(2048), 1e-4f);
}

TEST_F(kq_actoranim, setcamerafollow_and_setcameratarget_place_and_aim)
{
    // Yaw 2048 looks along +x, so the camera sits 100 behind the point at 10 - 100 = -90. The
    // offset of 5 is added to the height: 20 + 5 = 25.
    kq_actor_setcamerafollow(a, 10.0f, 20.0f, 30.0f, 0, 2048, 7, 5.0f, 100.0f);
    EXPECT_EQ(std::vector<int>(a->ang, a->ang + 3), std::vector<int>({0, 2048, 7}));
    EXPECT_NEAR(a->pos[0], 10.0f - 100.0f, 1e-3f);
    EXPECT_NEAR(a->pos[1], 25.0f, 1e-3f);
    EXPECT_NEAR(a->pos[2], 30.0f, 1e-3f);
    kq_actor_setcamerafollow(a, 0.0f, 0.0f, 0.0f, 2048, 0, 0, 0.0f, 10.0f);
    // The camera looks up along -y, so 10 behind it is +10, below the point.
    EXPECT_NEAR(a->pos[1], 10.0f, 1e-3f) << "pitched a quarter: straight below";

    kq_actor_setcameratarget(a, 1.0f, 2.0f, 3.0f, 1.0f, 2.0f, 53.0f, 9);
    int angx = 0, angy = 0;
    // The expected angles come from the math library with the same two points, so the check is
    // that the call hands them over in that order. The third angle is stored as given.
    kq_math_vectortoangle(1.0f, 2.0f, 3.0f, 1.0f, 2.0f, 53.0f, &angx, &angy);
    EXPECT_EQ(std::vector<float>(a->pos, a->pos + 3), std::vector<float>({1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(std::vector<int>(a->ang, a->ang + 3), std::vector<int>({angx, angy, 9}));
}

// ---- the persistent sound on the sound bench ----

class kq_actorsound : public kq_soundtest {
protected:
    void SetUp() override
    {
        kq_soundtest::SetUp();
        actor = kq_actor_new();
        kq_actor_setpos(actor, 0.0f, 0.0f, 0.0f);
        // Starts 500 away from the actor at the origin, outside the range of 100 used in most
        // calls. The tests change this one value to come nearer.
        level.camerax = 500.0f;
        name = file("hum.wav", wave(samples(4000, 900)));
    }
    void TearDown() override
    {
        // The actor goes while the sound bench is still up.
        kq_actor_free(actor);
        kq_soundtest::TearDown();
    }
    // Looks at every voice rather than the actor's own, so a sound that plays without being kept
    // by the actor is counted too.
    int playing()
    {
        int n = 0;
        for (int v = 0; v < kq_sound_nbvoice; v++)
            n += kq_sound_getstate(v) == kq_soundstate_playing ? 1 : 0;
        return n;
    }
    kq_tbase level = {};
    kq_tactor *actor = nullptr;
    std::string name;
};

TEST_F(kq_actorsound, a_looping_sound_out_of_range_waits_and_starts_when_the_camera_nears)
{
    EXPECT_EQ(kq_actor_playsound(&level, actor, name.c_str(), 255, 256, 100.0f, kq_soundvoice_flagloop), 0);
    // The states seen here are 0 for no sound, 1 for one waiting to come into range and 2 for one
    // playing on a voice the actor keeps.
    EXPECT_EQ(kq_actor_getsoundstate(actor), 1);
    EXPECT_EQ(playing(), 0);
    kq_base_manageactor(&level, actor);
    EXPECT_EQ(kq_actor_getsoundstate(actor), 1) << "still far";
    level.camerax = 50.0f;
    // The range is tested again in each step of the actor: 50 is within 100, so the waiting sound
    // gets its voice now.
    kq_base_manageactor(&level, actor);
    EXPECT_EQ(kq_actor_getsoundstate(actor), 2);
    EXPECT_EQ(kq_sound_getstate(actor->soundvoice), kq_soundstate_playing);
    EXPECT_EQ(playing(), 1);
    // Stopping a playing sound stops its voice.
    const int voice = actor->soundvoice;
    EXPECT_EQ(kq_actor_stopsound(actor), 0);
    EXPECT_EQ(kq_sound_getstate(voice), kq_soundstate_stopped);
    EXPECT_EQ(kq_actor_getsoundstate(actor), 0);
}

TEST_F(kq_actorsound, stopping_a_waiting_sound_keeps_it_from_ever_starting)
{
    kq_actor_playsound(&level, actor, name.c_str(), 255, 256, 100.0f, kq_soundvoice_flagloop);
    ASSERT_EQ(kq_actor_getsoundstate(actor), 1);
    EXPECT_EQ(kq_actor_stopsound(actor), 0);
    // Well within range, so a sound still waiting would start in the next step.
    level.camerax = 10.0f;
    kq_base_manageactor(&level, actor);
    EXPECT_EQ(kq_actor_getsoundstate(actor), 0);
    EXPECT_EQ(playing(), 0);
}

TEST_F(kq_actorsound, one_shots_play_only_in_range_and_below_distance_1_in_2d)
{
    // Without the loop flag nothing waits: out of range the request is dropped and the state stays
    // 0.
    EXPECT_EQ(kq_actor_playsound(&level, actor, name.c_str(), 255, 256, 100.0f, 0), 0);
    EXPECT_EQ(playing(), 0) << "a one-shot out of range plays nothing";
    EXPECT_EQ(kq_actor_getsoundstate(actor), 0);
    level.camerax = 10.0f;
    EXPECT_EQ(kq_actor_playsound(&level, actor, name.c_str(), 255, 256, 100.0f, 0), -1) << "the voice, kept by none";
    EXPECT_EQ(playing(), 1);
    // Silences the one-shot the actor did not keep; stopping it through the actor would need a
    // voice it does not have.
    kq_sound_stopall();
    EXPECT_EQ(kq_actor_playsound(&level, actor, name.c_str(), 255, 256, 100.0f, kq_soundvoice_flaglockvoice), 0);
    EXPECT_EQ(kq_actor_getsoundstate(actor), 2) << "flag 2 keeps the voice";
    EXPECT_EQ(kq_sound_getstate(actor->soundvoice), kq_soundstate_playing);
    kq_actor_stopsound(actor);

    // Distance 0.5: a 2D voice in the middle that neither the step nor
    // stopsound touches.
    level.camerax = 500.0f;
    // Range 0.5 turns off the distance test: it plays at once although the camera is 500 away. The
    // actor notes the voice but its state stays 0, which is why the step and stopsound pass it by,
    // and the test has to stop it by voice number.
    EXPECT_EQ(kq_actor_playsound(&level, actor, name.c_str(), 255, 256, 0.5f, kq_soundvoice_flagloop), 0);
    EXPECT_EQ(kq_actor_getsoundstate(actor), 0);
    const int voice2d = actor->soundvoice;
    ASSERT_GE(voice2d, 0);
    EXPECT_EQ(kq_sound_getstate(voice2d), kq_soundstate_playing);
    EXPECT_EQ(kq_sound_getpanning(voice2d), 0);
    kq_base_manageactor(&level, actor);
    EXPECT_EQ(kq_actor_stopsound(actor), 0);
    EXPECT_EQ(kq_sound_getstate(voice2d), kq_soundstate_playing);
    kq_sound_stop(voice2d);
}

TEST_F(kq_actorsound, a_missing_level_actor_or_name_plays_nothing_and_a_long_name_is_cut_to_511)
{
    // In range, so the silence below is due to the missing argument and not to distance.
    level.camerax = 0.0f;
    EXPECT_EQ(kq_actor_playsound(nullptr, actor, name.c_str(), 255, 256, 100.0f, 4), 0);
    EXPECT_EQ(kq_actor_playsound(&level, nullptr, name.c_str(), 255, 256, 100.0f, 4), 0);
    EXPECT_EQ(kq_actor_playsound(&level, actor, "", 255, 256, 100.0f, 4), 0);
    EXPECT_EQ(kq_actor_playsound(&level, actor, nullptr, 255, 256, 100.0f, 4), 0);
    EXPECT_EQ(kq_actor_getsoundstate(actor), 0);
    EXPECT_EQ(playing(), 0);
    // A name longer than the field does not run into the fields after it.
    actor->soundvoice = 0x5a5a;
    // Far away again, so the looping sound just waits and its name, volume and flags can be read
    // from the actor.
    level.camerax = 5000.0f;
    const std::string longname(900, 'n');
    kq_actor_playsound(&level, actor, longname.c_str(), 17, 256, 100.0f, 4);
    // 900 letters are cut to 511, and the string still ends properly. The volume and flags checked
    // next would show an overrun.
    EXPECT_EQ(std::string(actor->soundname), std::string(511, 'n'));
    EXPECT_EQ(actor->soundvolume, 17);
    EXPECT_EQ(actor->soundflags, 4);
}

} // namespace
