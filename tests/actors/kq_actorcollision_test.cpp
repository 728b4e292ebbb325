/*
 * Checks which questions an actor's collision tests put to the level and what they do with the
 * answers. The fixture installs a level whose two collision callbacks are native functions; both
 * end in runquery, which records the question in queries, lets answer decide, and writes the
 * corrected end and normal back into the callback's parameters. A test places the actor, sets
 * answer, makes a collision call and compares the recorded questions with the actor's fields.
 * queries and answer outlive a single test, so SetUp empties them, and loops that count queries
 * clear them for each row. The last two tests compare actors with each other or with an event box
 * and need no answer.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_eventbox.h"
#include "kq_model.h"
#include "kq_plugin.h"

namespace {

// One query of the level's game callback: the swept test or the sphere.
struct query {
    bool swept;
    int mask;
    float start[3];
    float radius;
    float end[3];
    int ownid; // the moving actor's id while the level tests
};

// Answers a query: non-zero for a hit, with the corrected end and normal.
using answerer = std::function<int(const query &, float *end, float *normal)>;

// The callbacks are plain functions without arguments, so what they record and consult has to live
// at namespace scope.
std::vector<query> queries;
answerer answer;
kq_tactor *mover = nullptr;

// Both callbacks share one parameter layout: 1 is the mask, 2 to 4 the start, 5 the radius, 6 to 8
// the end and 9 to 11 the normal. The end is read first and later overwritten in the same slots,
// which is how a hit shortens the move.
int runquery(bool swept)
{
    query q{swept, kq_plugin_callbackgetintparameter(1), {}, kq_plugin_callbackgetfloatparameter(5), {}, -1};
    for (int k = 0; k < 3; k++) {
        q.start[k] = kq_plugin_callbackgetfloatparameter(2 + k);
        q.end[k] = kq_plugin_callbackgetfloatparameter(6 + k);
    }
    // Read while the collision call is still running, because the id has its old value again once
    // the call returns.
    q.ownid = mover != nullptr ? mover->colcylinderid : -1;
    queries.push_back(q);
    // Starts as the end that was asked for, so a miss hands the move back unshortened.
    float end[3] = {q.end[0], q.end[1], q.end[2]};
    float normal[3] = {0.0f, 0.0f, 0.0f};
    // An empty std::function throws when called; no answerer stands for a level with nothing in
    // it.
    const int hit = answer ? answer(q, end, normal) : 0;
    for (int k = 0; k < 3; k++) {
        kq_plugin_callbacksetfloatparameter(6 + k, end[k]);
        kq_plugin_callbacksetfloatparameter(9 + k, normal[k]);
    }
    return hit;
}

int cylindercallback()
{
    return runquery(true);
}

int spherecallback()
{
    return runquery(false);
}

// The floor probe: a swept query straight down from the sweep height.
bool isprobe(const query &q)
{
    // Larger y is lower. The body's sweep also ends lower than it starts (64 to 68 in a test
    // below), so only its change in x or z keeps it from counting as a probe.
    return q.swept && q.start[0] == q.end[0] && q.start[2] == q.end[2] && q.end[1] > q.start[1];
}

// An installed level whose collisions are all the game's callback.
class kq_actorcollision : public ::testing::Test {
protected:
    void SetUp() override
    {
        queries.clear();
        answer = nullptr;
        model = kq_model_new();
        level.nbmodel = 1;
        level.model = &model;
        level.callback[kq_base_callbacktestcol3dcylinder] = kq_plugin_callbackinsert(
            "kq_base_testcol3dcylindercb", reinterpret_cast<kq_tpluginfunction>(cylindercallback), 0);
        level.callback[kq_base_callbacktestcol3dsphere] = kq_plugin_callbackinsert(
            "kq_base_testcol3dspherecb", reinterpret_cast<kq_tpluginfunction>(spherecallback), 0);
        // The collision calls take no level argument, so the level holding these callbacks has to
        // be the installed one.
        ptr_tglobalbase.installedlevel = &level;
        for (kq_tactor *&a : actors) {
            a = kq_actor_new();
            kq_actor_setmodelindex(&level, a, 0);
            kq_actor_setcolcylinder(a, 40.0f, 10.0f);
            // Bits 0 and 1: this meets the masks 0x1 and 0x2 used below, while 0x4 shares no bit
            // with it.
            kq_actor_setcolcylinderid(a, 0x3);
        }
        mover = actors[0];
    }
    void TearDown() override
    {
        mover = nullptr;
        answer = nullptr;
        // The level stops being the installed one before its callbacks are deleted, and the model
        // goes last because the actors refer to it.
        ptr_tglobalbase.installedlevel = nullptr;
        kq_plugin_callbackdelete(level.callback[kq_base_callbacktestcol3dcylinder]);
        kq_plugin_callbackdelete(level.callback[kq_base_callbacktestcol3dsphere]);
        for (kq_tactor *a : actors)
            kq_actor_free(a);
        kq_model_free(model, nullptr);
    }
    // The actor stood at from and was moved to pos.
    void place(float fx, float fy, float fz, float x, float y, float z)
    {
        kq_actor_setpos(a, fx, fy, fz);
        // Makes the first place the start of the next sweep. Without it the sweep would begin
        // wherever the previous row left the actor.
        kq_actor_resetpos(a);
        kq_actor_setpos(a, x, y, z);
    }
    // A sphere is never a probe, so count(false, false) gives all spheres and count(true, false)
    // the walking sweeps.
    int count(bool swept, bool probe)
    {
        int n = 0;
        for (const query &q : queries)
            n += q.swept == swept && isprobe(q) == probe ? 1 : 0;
        return n;
    }
    kq_tmodel *model = nullptr;
    kq_tbase level = {};
    kq_tactor *actors[2] = {};
    // a and b refer to the array's slots, not to actors, so they follow when SetUp fills the
    // slots.
    kq_tactor *&a = actors[0];
    kq_tactor *&b = actors[1];
};

// A floor at y 100 under everything.
int floor100(const query &q, float *end, float *normal)
{
    // Walking sweeps and spheres pass freely; a probe that ends above y 100 does not reach the
    // floor.
    if (!isprobe(q) || q.end[1] < 100.0f)
        return 0;
    // The answer is the centre of the probing shape at contact: with radius 10 it stops at 90. The
    // normal's y of -1 points up.
    end[1] = 100.0f - q.radius;
    normal[1] = -1.0f;
    return 1;
}

TEST_F(kq_actorcollision, testcol2d_sweeps_only_a_move_and_always_probes_the_floor)
{
    struct walk {
        const char *why;
        uint32_t flags;
        bool moved;
        int result;
        // A move costs four: a sweep and a sphere for the body, then the same pair for the legs.
        int sweeps; // walking sweeps and spheres, the probe apart
        int probes;
    };
    // A floor found by the probe does not count as a collision, so the result stays 0. Forcing
    // gives 1 without any hit, but loses against kq_actor_flagnocollision3d, which skips even the
    // probe.
    const walk cases[] = {
        {"unmoved", 0, false, 0, 0, 1},
        {"moved", 0, true, 0, 4, 1},
        {"sweep off", kq_actor_flagnocollision2d, true, 0, 0, 1},
        {"forced, unmoved", kq_actor_flagforcecollision, false, 1, 0, 1},
        {"walking collision off", kq_actor_flagnocollision3d | kq_actor_flagforcecollision, true, 0, 0, 0},
    };
    answer = floor100;
    for (const walk &c : cases) {
        queries.clear();
        place(0.0f, 90.0f, 0.0f, c.moved ? 5.0f : 0.0f, 90.0f, 0.0f);
        // The collided flag is set beforehand so that a row can tell a call that clears it from
        // one that leaves it alone.
        a->flags = c.flags | kq_actor_flagcollided;
        EXPECT_EQ(kq_actor_testcol2d(a, 0x1, -4.0f, 10.0f, 8.0f), c.result) << c.why;
        EXPECT_EQ(count(true, false) + count(false, false), c.sweeps) << c.why;
        EXPECT_EQ(count(true, true), c.probes) << c.why;
        EXPECT_EQ(a->flags & kq_actor_flagforcecollision, 0u) << c.why << ": consumed";
        EXPECT_EQ(a->pos[1], 90.0f) << c.why;
        EXPECT_EQ(a->pos[0], c.moved ? 5.0f : 0.0f) << c.why;
        // Without a probe the contact place is simply the actor's own, and the checks for the
        // floor below do not apply.
        if (c.probes == 0) {
            EXPECT_EQ(std::vector<float>(a->colpos, a->colpos + 3), std::vector<float>(a->pos, a->pos + 3)) << c.why;
            EXPECT_NE(a->flags & kq_actor_flagcollided, 0u) << c.why << ": left as it was";
            continue;
        }
        EXPECT_EQ(a->colpos[1], 100.0f) << c.why << ": contact 90 plus the radius";
        EXPECT_EQ(std::vector<float>(a->colnorm, a->colnorm + 3), std::vector<float>({0.0f, -1.0f, 0.0f})) << c.why;
        EXPECT_EQ((a->flags & kq_actor_flagcollided) != 0, c.result != 0) << c.why;
        for (const query &q : queries) {
            EXPECT_EQ(q.ownid, 0) << c.why << ": own id held at 0";
            EXPECT_EQ(q.mask, 0x1) << c.why;
        }
        // The id is 0 only during the queries, where it shares no bit with any mask; afterwards it
        // must be back.
        EXPECT_EQ(a->colcylinderid, 0x3) << c.why;
    }
}

TEST_F(kq_actorcollision, testcol2d_sweeps_body_and_legs_from_the_last_test_and_slides_off_walls)
{
    // A wall at x 20: the legs' sweep stops there; the body's does not.
    answer = [](const query &q, float *end, float *normal) {
        // Only the legs' sweep starts at y 96, the feet at 100 plus the offset of -4, so the body
        // passes the wall untouched. The result 2 shows that the callback's own value is returned
        // and not just a 1.
        if (isprobe(q) || !q.swept || q.end[0] <= 20.0f || q.start[1] != 96.0f)
            return 0;
        end[0] = 20.0f;
        normal[0] = -1.0f;
        return 2;
    };
    place(0.0f, 100.0f, 0.0f, 30.0f, 100.0f, 7.0f);
    const int result = kq_actor_testcol2d(a, 0x1, -4.0f, 10.0f, 8.0f);
    EXPECT_EQ(result, 2);
    // The order is body sweep, body sphere, leg sweep, leg sphere and two probes. The checks index
    // into this list, so a wrong count has to stop the test.
    ASSERT_EQ(queries.size(), 6u);
    // Body: from the old place at the body sphere's middle to 40 - 8 above
    // the feet; then its sphere.
    EXPECT_EQ(std::vector<float>(queries[0].start, queries[0].start + 3), std::vector<float>({0.0f, 64.0f, 0.0f}));
    // With the feet at 100, a point 40 - 8 above them lies at y 68.
    EXPECT_EQ(std::vector<float>(queries[0].end, queries[0].end + 3), std::vector<float>({30.0f, 68.0f, 7.0f}));
    EXPECT_EQ(queries[0].radius, 10.0f);
    EXPECT_FALSE(queries[1].swept);
    EXPECT_EQ(queries[1].radius, 8.0f);
    // Legs at the sweep height, stopped at the wall and set back by r.
    EXPECT_EQ(std::vector<float>(queries[2].start, queries[2].start + 3), std::vector<float>({0.0f, 96.0f, 0.0f}));
    EXPECT_EQ(std::vector<float>(queries[3].start, queries[3].start + 3), std::vector<float>({10.0f, 96.0f, 7.0f}));
    EXPECT_FALSE(queries[3].swept);
    // The probe from there, then the one from far above.
    EXPECT_TRUE(isprobe(queries[4]));
    // The wall answered x 20 and a normal of -1, so setting back by the radius gives 20 - 10 = 10.
    // z keeps its full 7, which is the slide along the wall.
    EXPECT_EQ(queries[4].start[0], 10.0f);
    EXPECT_EQ(queries[4].start[1], 96.0f);
    // Both far ends are whole numbers below 2^24, which a float holds exactly, so they can be
    // compared for equality.
    EXPECT_EQ(queries[4].end[1], 96.0f + 8388607.0f);
    EXPECT_EQ(queries[5].start[1], 96.0f - 8388607.0f);
    EXPECT_EQ(queries[5].end[1], 104.0f);
    EXPECT_EQ(std::vector<float>(a->pos, a->pos + 3), std::vector<float>({10.0f, 100.0f, 7.0f}));
    EXPECT_EQ(a->colpos[0], 10.0f);
    EXPECT_EQ(a->colpos[2], 7.0f);
    EXPECT_EQ(a->colpos[1], 0.0f) << "no floor anywhere";
    EXPECT_EQ(std::vector<float>(a->colnorm, a->colnorm + 3), std::vector<float>({0.0f, -1.0f, 0.0f}));
    EXPECT_NE(a->flags & kq_actor_flagcollided, 0u);

    // A body sphere that does not reach above the legs is not swept; no
    // sphere radius takes the cylinder's.
    struct body {
        float s;
        int swept;
        float sphereradius;
    };
    for (const body &c : {body{30.0f, 1, 30.0f}, body{0.0f, 1, 10.0f}, body{-1.0f, 1, 10.0f}, body{17.0f, 2, 17.0f}}) {
        queries.clear();
        answer = nullptr;
        place(0.0f, 100.0f, 0.0f, 1.0f, 100.0f, 0.0f);
        kq_actor_testcol2d(a, 0x1, -4.0f, 10.0f, c.s);
        EXPECT_EQ(count(true, false), c.swept) << c.s;
        ASSERT_GE(count(false, false), 1) << c.s;
        // Each sphere directly follows its sweep: after one sweep it is queries[1], after two the
        // legs' sphere is queries[3].
        EXPECT_EQ(queries[static_cast<size_t>(2 * c.swept - 1)].radius, c.sphereradius) << c.s;
    }
}

TEST_F(kq_actorcollision, testcol3d_sweeps_the_move_and_reports_a_forced_collision_without_a_hit)
{
    place(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 50.0f);
    kq_actor_forcecollision(a);
    EXPECT_EQ(kq_actor_testcol3d(a, 0x2, 3.0f), 1);
    EXPECT_NE(a->flags & kq_actor_flagcollided, 0u);
    EXPECT_EQ(a->flags & kq_actor_flagforcecollision, 0u);
    // One query is all: the 3D test adds neither a sphere nor a floor probe.
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].ownid, 0);
    EXPECT_EQ(queries[0].mask, 0x2);
    EXPECT_EQ(queries[0].radius, 3.0f);
    EXPECT_EQ(queries[0].end[2], 50.0f);
    EXPECT_EQ(a->colpos[2], 50.0f);

    answer = [](const query &, float *end, float *normal) {
        end[2] = 80.0f;
        normal[2] = -1.0f;
        return 4;
    };
    a->flags |= kq_actor_flagnocollision3d | kq_actor_flagnocollision2d;
    kq_actor_setpos(a, 0.0f, 0.0f, 100.0f);
    EXPECT_EQ(kq_actor_testcol3d(a, 0x2, 3.0f), 4) << "the switches do not apply";
    // The actor is put exactly at the answered end, 80, and not set back by the radius as
    // testcol2d does.
    EXPECT_EQ(a->pos[2], 80.0f);
    EXPECT_EQ(a->colpos[2], 80.0f);
    EXPECT_EQ(std::vector<float>(a->col3dnorm, a->col3dnorm + 3), std::vector<float>({0.0f, 0.0f, -1.0f}));
    EXPECT_EQ(a->colcylinderid, 0x3);

    answer = nullptr;
    // A value that no answer here gives, so an overwritten normal would show.
    a->col3dnorm[2] = 5.0f;
    EXPECT_EQ(kq_actor_testcol3d(a, 0x2, 3.0f), 0);
    EXPECT_EQ(a->flags & kq_actor_flagcollided, 0u);
    EXPECT_EQ(a->col3dnorm[2], 5.0f) << "kept without a hit";
    EXPECT_EQ(kq_actor_testcol3d(nullptr, 1, 1.0f), 0);
    EXPECT_EQ(kq_actor_testcol2d(nullptr, 1, 0.0f, 1.0f, 1.0f), 0);
}

// Covers how an overlap is split. Each actor gives way by its own mass over the sum of both: with
// masses 3 and 1 an overlap of 2 moves self by 1.5 and the other by 0.5. With both masses 0 that
// ratio has no value and the halves are equal. Only x and z may change, never the height.
TEST_F(kq_actorcollision, recalecol2dactor_pushes_apart_by_mass)
{
    struct pair {
        const char *why;
        int massself, massother;
        float other[3];
        uint32_t otherflags;
        // Overlapping at the very same place still reports 1, although nobody moves; exactly
        // touching, 20 apart with radii 10 and 10, reports 0.
        int result;
        float selfx, otherx;
    };
    // Radii 10 and 10: centres 18 apart overlap by 2.
    const pair cases[] = {
        {"equal masses share", 5, 5, {18, 0, 0}, 0, 1, -1.0f, 19.0f},
        {"masses both 0 share too", 0, 0, {18, 0, 0}, 0, 1, -1.0f, 19.0f},
        {"self 3, other 1: self gives way 3/4", 3, 1, {18, 0, 0}, 0, 1, -1.5f, 18.5f},
        {"self 0 stays", 0, 4, {18, 0, 0}, 0, 1, 0.0f, 20.0f},
        {"other 0 stays", 4, 0, {18, 0, 0}, 0, 1, -2.0f, 18.0f},
        {"other without actor collision stays", 5, 5, {18, 0, 0}, kq_actor_flagnocollisionactor, 1, -2.0f, 18.0f},
        {"same place: no direction", 5, 5, {0, 0, 0}, 0, 1, 0.0f, 0.0f},
        {"touching", 5, 5, {20, 0, 0}, 0, 0, 0.0f, 20.0f},
        {"other below the feet by more than its height", 5, 5, {18, 41, 0}, 0, 0, 0.0f, 18.0f},
        {"other within its height below", 5, 5, {18, 40, 0}, 0, 1, -1.0f, 19.0f},
        {"other above by more than self's height", 5, 5, {18, -41, 0}, 0, 0, 0.0f, 18.0f},
    };
    // Both actors share one model after SetUp, so the other needs a model of its own to have a
    // different mass.
    kq_tmodel *othermodel = kq_model_new();
    b->model = othermodel;
    for (const pair &c : cases) {
        kq_model_setmass(model, c.massself);
        kq_model_setmass(othermodel, c.massother);
        kq_actor_setpos(a, 0.0f, 0.0f, 0.0f);
        kq_actor_setpos(b, c.other[0], c.other[1], c.other[2]);
        a->flags = 0;
        b->flags = c.otherflags;
        EXPECT_EQ(kq_actor_recalecol2dactor(a, b), c.result) << c.why;
        EXPECT_FLOAT_EQ(a->pos[0], c.selfx) << c.why;
        EXPECT_FLOAT_EQ(b->pos[0], c.otherx) << c.why;
        EXPECT_EQ(a->pos[1], 0.0f) << c.why;
        EXPECT_EQ(b->pos[1], c.other[1]) << c.why;
    }
    // A centred cylinder reaches the sum of both heights.
    kq_model_setflagmirrorcolcylinder(othermodel, 1);
    kq_actor_setpos(a, 0.0f, 0.0f, 0.0f);
    // 79 lies within 40 + 40, though 41 was already too far for the cylinder that only rises from
    // the feet.
    kq_actor_setpos(b, 18.0f, 79.0f, 0.0f);
    EXPECT_EQ(kq_actor_recalecol2dactor(a, b), 1);
    // Refusals: self without actor collision, disjoint masks, one actor.
    kq_actor_setpos(b, 18.0f, 0.0f, 0.0f);
    a->flags = kq_actor_flagnocollisionactor;
    EXPECT_EQ(kq_actor_recalecol2dactor(a, b), 0);
    a->flags = 0;
    kq_actor_setcolcylinderid(b, 0x4);
    EXPECT_EQ(kq_actor_recalecol2dactor(a, b), 0);
    EXPECT_EQ(kq_actor_recalecol2dactor(a, a), 0);
    EXPECT_EQ(kq_actor_recalecol2dactor(a, nullptr), 0);
    EXPECT_EQ(kq_actor_recalecol2dactor(nullptr, b), 0);
    EXPECT_EQ(b->pos[0], 18.0f);
    // The actor gets its shared model back before the temporary one is freed, since TearDown still
    // frees the actor.
    b->model = model;
    kq_model_free(othermodel, nullptr);
}

TEST_F(kq_actorcollision, testcol2dactor_and_testeventbox_follow_this_frames_move)
{
    // Other stands at x 50 (axis from its feet 40 up); self walks past.
    kq_actor_setpos(b, 50.0f, 0.0f, 0.0f);
    struct pass {
        float from[3], to[3];
        int result;
    };
    // Self walks along z from -30 to 30. Both ends are more than the joint radius of 20 from the
    // other, so only the path between them can hit. At x 31 it passes 19 from the axis at 50, at x
    // 29 it passes 21 away; at y -70 it is 30 above the other's top.
    const pass cases[] = {
        {{0, -10, -30}, {0, -10, 30}, 0},
        {{40, -10, -30}, {40, -10, 30}, 1},
        {{31, -10, -30}, {31, -10, 30}, 1},
        {{29, -10, -30}, {29, -10, 30}, 0},
        {{50, -70, -30}, {50, -70, 30}, 0},
    };
    for (const pass &c : cases) {
        for (int k = 0; k < 3; k++) {
            // Both places are written straight into the fields, so each row has its own start.
            a->previouspos[k] = c.from[k];
            a->pos[k] = c.to[k];
        }
        EXPECT_EQ(kq_actor_testcol2dactor(a, b), c.result) << c.from[0] << " " << c.from[1];
    }
    kq_actor_setcolcylinderid(b, 0x4);
    EXPECT_EQ(kq_actor_testcol2dactor(a, b), 0);
    EXPECT_EQ(kq_actor_testcol2dactor(a, nullptr), 0);

    kq_teventbox *box = kq_eventbox_new();
    kq_eventbox_enable(box);
    kq_eventbox_settype(box, kq_eventboxtype_sphere);
    kq_eventbox_setpos(box, 0.0f, 0.0f, 100.0f);
    kq_eventbox_setradius(box, 10.0f);
    for (int k = 0; k < 3; k++)
        a->previouspos[k] = 0.0f;
    kq_actor_setpos(a, 0.0f, 0.0f, 200.0f);
    EXPECT_EQ(kq_actor_testeventbox(a, box, 1.0f),
              kq_eventbox_test(box, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 200.0f, 1.0f));
    EXPECT_EQ(kq_actor_testeventbox(a, box, 1.0f), 1);
    // kq_actor_setpos leaves previouspos at the origin, so this path runs from 0 to 50 and ends
    // well short of the sphere, which begins at 90.
    kq_actor_setpos(a, 0.0f, 0.0f, 50.0f);
    EXPECT_EQ(kq_actor_testeventbox(a, box, 1.0f), 0);
    EXPECT_EQ(kq_actor_testeventbox(a, nullptr, 1.0f), 0);
    EXPECT_EQ(kq_actor_testeventbox(nullptr, box, 1.0f), 0);
    kq_eventbox_free(box);
}

} // namespace
