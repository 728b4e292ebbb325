/*
 * Checks the per-frame management of an automat: falling, inertia, area limit, sleep, chase
 * animation, message queue, death and way following. Tests set fields on the automat or its actor
 * by hand, then run the whole manage call, the dispatch alone or a single state handler, and read
 * the fields back. The queue decides who is in control: a message with a foreign id at its head
 * keeps the automat from acting on its own, which some tests use to isolate movement. Up is
 * negative y, so a lifted automat has a height below 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_automat.h"
#include "kq_pathfind.h"
#include "kq_testautomat.h"
#include "kq_weapon.h"

namespace {

class kq_automatstatetest : public kq_testautomat {
protected:
    void SetUp() override
    {
        kq_testautomat::SetUp();
        guard = model("guard", kq_testautomat_slotgroups);
        kq_automat_setmessageid(7);
    }
    // One pass is one frame of 16 ms unless a test forces another timer, so 40 frames make 640 ms.
    void frames(kq_tautomat *a, int n)
    {
        for (int i = 0; i < n; i++)
            kq_automat_manage(a);
    }
    // The defaults give a message of the automat's own. Tests pass id 99 for a stranger's message
    // and priority 1 for one that a dead automat drops.
    kq_tbasemessage *push(kq_tautomat *a, int type, int priority = 0, int id = 7)
    {
        return kq_actor_pushmessage(a->actor, type, priority, id);
    }
    int guard = 0;
};

} // namespace

TEST_F(kq_automatstatetest, a_disabled_automat_is_neither_moved_animated_nor_turned)
{
    kq_tautomat *a = automat(guard, 10.0f, 0.0f, 20.0f);
    kq_automat_disable(a);
    // Movement, turning and animation each get something pending, so a frame that failed to skip
    // one of them would show below.
    a->inertiax = 1.0f;
    a->angy = 900;
    a->nextgroupanim = 5;
    a->movex = 3.0f;
    frames(a, 10);
    EXPECT_EQ(std::vector<float>(a->actor->pos, a->actor->pos + 3), std::vector<float>({10.0f, 0.0f, 20.0f}));
    EXPECT_EQ(a->actor->ang[1], 0);
    EXPECT_EQ(a->currentgroupanim, 0);
    EXPECT_EQ(a->movex, 0.0f) << "the wanted move is reset all the same";
}

TEST_F(kq_automatstatetest, a_lifted_automat_falls_with_its_gravity_and_lands_with_the_height_fallen)
{
    kq_tautomat *a = automat(guard, 0.0f, 0.0f, 0.0f);
    a->gravity = 0.002f;
    kq_actor_setpos(a->actor, 0.0f, -200.0f, 0.0f);
    kq_automat_manage(a);
    EXPECT_EQ(a->state, kq_automat_statejump);
    // The level at which the fall starts is kept, so that landing can report it: from -200 down to
    // the floor at 0.
    EXPECT_EQ(a->jumplevel, -200.0f);
    EXPECT_EQ(a->jumpspeed, 0.0f);
    EXPECT_EQ(a->currentgroupanim, kq_automatgroupanim_jump);
    float last = a->actor->pos[1];
    int n = 0;
    // The bound of 100 frames stops a fall that does not end; n below 100 afterwards shows that it
    // landed by itself.
    for (; n < 100 && a->state == kq_automat_statejump; n++) {
        kq_automat_manage(a);
        EXPECT_GE(a->actor->pos[1], last) << "falling down";
        last = a->actor->pos[1];
    }
    EXPECT_LT(n, 100);
    EXPECT_EQ(a->actor->pos[1], 0.0f) << "on the floor";
    EXPECT_EQ(kq_automat_getlastjumplevel(a), -200.0f);
    EXPECT_NE(a->state, kq_automat_statejump);

    // Without gravity it hangs where it was lifted to.
    kq_tautomat *b = automat(guard, 50.0f, 0.0f, 0.0f);
    // Zero gravity adds no speed, so the state stays a jump and the height stays at -300 through
    // 20 frames.
    b->gravity = 0.0f;
    kq_actor_setpos(b->actor, 50.0f, -300.0f, 0.0f);
    frames(b, 20);
    EXPECT_EQ(b->state, kq_automat_statejump);
    EXPECT_EQ(b->actor->pos[1], -300.0f);
}

TEST_F(kq_automatstatetest, inertia_decays_to_exactly_zero_within_a_second_without_a_wanted_move)
{
    kq_tautomat *a = automat(guard, 0.0f, 0.0f, 0.0f);
    // Someone else's message at the head: the automat only coasts.
    push(a, kq_basemessage_wait, 0, 99);
    a->inertiax = 1.0f;
    frames(a, 40);
    EXPECT_GT(a->inertiax, 0.0f) << "640 ms";
    EXPECT_GT(a->actor->pos[0], 90.0f);
    // 23 more frames make 63, or 1008 ms, just past a second. The inertia has to be exactly 0 and
    // not a small rest, or the actor would go on creeping.
    frames(a, 23);
    EXPECT_EQ(a->inertiax, 0.0f) << "1008 ms";
    const float x = a->actor->pos[0];
    frames(a, 2);
    EXPECT_EQ(a->actor->pos[0], x);
    EXPECT_EQ(a->state, kq_automat_statewait) << "no handler ran";
}

TEST_F(kq_automatstatetest, an_automat_beyond_its_area_queues_the_way_back_and_drops_its_target)
{
    kq_tautomat *a = automat(guard, 0.0f, 0.0f, 0.0f);
    kq_tautomat *b = automat(guard, 700.0f, 0.0f, 0.0f);
    a->arearadius = 500.0f;
    // 450 lies inside the radius of 500 around the place the automat was created at, and 600 lies
    // outside.
    kq_actor_setpos(a->actor, 450.0f, 0.0f, 0.0f);
    kq_automat_manage(a);
    EXPECT_EQ(kq_actor_getnbmessage(a->actor), 0) << "within the area";
    kq_actor_setpos(a->actor, 600.0f, 0.0f, 0.0f);
    for (bool hunted : {false, true}) {
        // Without this the second pass would read the message left by the first.
        kq_actor_freemessage(a->actor, -1);
        kq_automat_settarget(a, hunted ? b : nullptr);
        kq_automat_manage(a);
        int type = -1, priority = -1, id = -1;
        kq_tbasemessage *m = kq_actor_getnextmessage(a->actor, &type, &priority, &id);
        ASSERT_NE(m, nullptr) << hunted;
        // The first 7 is the message type, 1 the priority and the last 7 the id set in SetUp.
        EXPECT_EQ(std::vector<int>({type, priority, id}), std::vector<int>({7, 1, 7})) << hunted;
        // The way back aims at the creation place with an arrival distance of 400, less than the
        // radius of 500, so that the automat stops well inside its area and not on the edge.
        EXPECT_EQ(std::vector<float>({kq_actor_readmessagefloat(m, 0), kq_actor_readmessagefloat(m, 1),
                                      kq_actor_readmessagefloat(m, 2), kq_actor_readmessagefloat(m, 3)}),
                  std::vector<float>({0.0f, 0.0f, 0.0f, 400.0f}))
            << hunted;
        EXPECT_EQ(kq_actor_readmessageint(m, 4), -1) << hunted;
        EXPECT_EQ(kq_actor_readmessagevoid(m, 5), nullptr) << hunted;
        EXPECT_EQ(kq_actor_readmessageint(m, 6), 0) << hunted;
        // This field tells whether a target was held when the limit was passed; the target itself
        // is already dropped by then.
        EXPECT_EQ(kq_actor_readmessageint(m, 7), hunted ? 1 : 0) << hunted;
        EXPECT_EQ(kq_automat_gettarget(a), nullptr) << hunted;
    }
}

TEST_F(kq_automatstatetest, far_from_the_camera_the_automat_sleeps_and_wakes_when_it_nears)
{
    kq_tautomat *a = automat(guard, 0.0f, 0.0f, 0.0f);
    kq_tautomat *b = automat(guard, 100.0f, 0.0f, 0.0f);
    a->autosleepdistance = 1000.0f;
    // Starting from run with a target shows what sleep drops: at 1500 from the camera, past the
    // 1000 allowed, the target goes, and back at 900 the automat wakes into wait and not into run.
    kq_automat_setstate(a, kq_automat_staterun);
    kq_automat_settarget(a, b);
    level->camerax = 1500.0f;
    kq_automat_manage(a);
    EXPECT_EQ(a->state, kq_automat_statesleep);
    EXPECT_EQ(a->target, nullptr);
    level->camerax = 900.0f;
    kq_automat_manage(a);
    EXPECT_EQ(a->state, kq_automat_statewait);
}

TEST_F(kq_automatstatetest, interpolang_and_the_look_delta_take_the_shorter_way_across_the_turn)
{
    kq_tautomat *a = automat(guard, 0.0f, 0.0f, 0.0f);
    a->angx = a->angz = 0;
    // A full turn is 8192, so from 8000 to 100 is 292 forward against 7900 back. A step of 50
    // gives 8050; the 242 left is under the next step of 300, so that call arrives and returns 1.
    a->angy = 8000;
    EXPECT_EQ(kq_automat_interpolang(a, 0, 100, 0, 50), 0);
    EXPECT_EQ(a->angy, 8050) << "forward across the full turn";
    EXPECT_EQ(kq_automat_interpolang(a, 0, 100, 0, 300), 1);
    EXPECT_EQ(a->angy, 100) << "snapped to the argument";
    a->angy = 100;
    a->angx = 10;
    // x arrives because 10 is within the step of 40, while y goes from 100 to 140 with 60 left.
    // One axis still on its way is enough for a result of 0.
    EXPECT_EQ(kq_automat_interpolang(a, 0, 200, 0, 40), 0) << "y is not yet within a step";
    EXPECT_EQ(a->angx, 0);
    EXPECT_EQ(a->angy, 140);
    EXPECT_EQ(kq_automat_interpolang(nullptr, 0, 0, 0, 1), 0);

    a->angy = 100;
    a->actor->ang[1] = 8100;
    // angy less the actor's angle is 100 - 8100 = -8000, which wraps to 192. With the two swapped,
    // 8000 wraps to -192.
    EXPECT_EQ(kq_automat_getdeltaanglook(a), 192);
    a->angy = 8100;
    a->actor->ang[1] = 100;
    EXPECT_EQ(kq_automat_getdeltaanglook(a), -192);
    EXPECT_EQ(kq_automat_getdeltaanglook(nullptr), 0);
}

TEST_F(kq_automatstatetest, the_chase_picks_its_slot_by_distance_weapon_and_look_delta)
{
    kq_tautomat *a = automat(guard, 0.0f, 0.0f, 0.0f);
    kq_tautomat *b = automat(guard, 100.0f, 0.0f, 0.0f);
    struct row {
        int d;
        int walk, run;
    };
    // The rows stand on both sides of the limits 512, 1536, 2560 and 3584. Deltas from -512 to 512
    // share the first slot, the next three bands are 1024 wide, and -513 lands in the last slot
    // together with 3585 and 4096. The run slot is the walk slot plus 19.
    const row rows[] = {{0, 2, 21},       {-512, 2, 21},    {512, 2, 21},     {513, 6, 25},  {1536, 6, 25},
                        {1537, 4, 23},    {2560, 4, 23},    {2561, 7, 26},    {3584, 7, 26}, {3585, 3, 22},
                        {-513, 3, 22},    {4096, 3, 22}};
    kq_tweapon *w = kq_automat_insertweapon(a, "gun");
    for (bool armed : {false, true}) {
        // Holding a weapon is not enough to count as armed: the slot moves up by 8 when the count
        // set here is 3, not when it is 0.
        kq_weapon_setnbfirstproj(w, armed ? 3 : 0);
        for (bool run : {false, true})
            for (const row &r : rows) {
                // Each row sets state, target and distance again, so that nothing the handler
                // changed carries over.
                a->state = kq_automat_staterun;
                a->target = b;
                // The limit itself already counts as running distance; one unit less walks.
                a->targetdistance3d = run ? a->runlimit : a->runlimit - 1.0f;
                a->actor->ang[1] = 4096;
                // The look delta is angy less the actor's angle, so this makes it r.d.
                a->angy = 4096 + r.d;
                kq_automat_managerun(a);
                const int slot = run ? r.run : r.walk;
                EXPECT_EQ(a->nextgroupanim, armed ? slot + 8 : slot)
                    << "d " << r.d << (run ? " run" : " walk") << (armed ? " armed" : "");
            }
    }
}

TEST_F(kq_automatstatetest, dispatch_runs_the_quick_messages_of_the_frame_until_one_keeps_it)
{
    kq_tautomat *a = automat(guard, 0.0f, 0.0f, 0.0f);
    kq_tautomat *b = automat(guard, 100.0f, 0.0f, 0.0f);
    kq_tautomat *c = automat(guard, 200.0f, 0.0f, 0.0f);
    // No handler yet for wait: popped, and the loop goes on.
    push(a, kq_basemessage_wait);
    // The wait before this has no duration written, and it does not hold the frame: this message
    // and the two after it run within the same call.
    kq_actor_writemessagevoid(push(a, kq_basemessage_settarget), 0, b);
    kq_tbasemessage *hit = push(a, kq_basemessage_killlife);
    kq_actor_writemessagevoid(hit, 0, c);
    kq_actor_writemessagefloat(hit, 1, 5.0f);
    kq_actor_writemessageint(hit, 2, 0);
    // Mode 1 puts the automat to sleep, which also clears the target set two messages earlier.
    kq_actor_writemessageint(push(a, kq_basemessage_sleep), 0, 1);
    // The stranger's message cuts the queue in two: the first call runs the four messages before
    // it and leaves this one and the disable.
    push(a, kq_basemessage_wait, 0, 99);
    push(a, kq_basemessage_disable);
    EXPECT_EQ(kq_automat_managemessage(a), 0) << "the loop stops at the stranger's message";
    EXPECT_EQ(kq_automat_gettarget(a), nullptr) << "slept last";
    EXPECT_EQ(a->state, kq_automat_statesleep);
    EXPECT_EQ(a->life, 250.0f);
    EXPECT_EQ(kq_actor_getnbmessage(a->actor), 2);
    EXPECT_EQ(kq_automat_isenabled(a), 1);
    // The same message gives another result by its place. Met after messages of the automat's own
    // it lets the call return 0; met first it returns 1.
    EXPECT_EQ(kq_automat_managemessage(a), 1) << "at the head it keeps the automat busy";
    EXPECT_EQ(a->state, kq_automat_statesleep);
    // The automat does not remove a stranger's message, so the test takes it out by its id. Then
    // the disable reaches the head and runs.
    kq_actor_popmessage(a->actor, 99);
    EXPECT_EQ(kq_automat_managemessage(a), 0);
    EXPECT_EQ(kq_automat_isenabled(a), 0);
    EXPECT_EQ(a->state, kq_automat_statewait) << "state 1 before the handler";
    EXPECT_EQ(kq_actor_getnbmessage(a->actor), 0);
}

TEST_F(kq_automatstatetest, sleep_messages_leave_the_state_to_their_mode)
{
    kq_tautomat *a = automat(guard, 0.0f, 0.0f, 0.0f);
    struct row {
        int from, mode, to;
    };
    // Mode 1 sleeps, 0 wakes into wait, 2 toggles between sleeping and waking, and an unknown mode
    // such as 5 leaves the state as it was.
    const row rows[] = {{kq_automat_staterun, 1, kq_automat_statesleep},  {kq_automat_statesleep, 0, kq_automat_statewait},
                        {kq_automat_statesleep, 2, kq_automat_statewait}, {kq_automat_staterun, 2, kq_automat_statesleep},
                        {kq_automat_staterun, 5, kq_automat_staterun},    {kq_automat_statesleep, 5, kq_automat_statesleep}};
    for (const row &r : rows) {
        a->state = r.from;
        kq_actor_writemessageint(push(a, kq_basemessage_sleep), 0, r.mode);
        EXPECT_EQ(kq_automat_managemessage(a), 0);
        EXPECT_EQ(a->state, r.to) << r.from << " mode " << r.mode;
    }
}

TEST_F(kq_automatstatetest, a_dead_automat_drops_prioritised_messages_unrun_and_ends_dead)
{
    kq_tautomat *a = automat(guard, 0.0f, 0.0f, 0.0f);
    kq_tautomat *b = automat(guard, 100.0f, 0.0f, 0.0f);
    // Life 0 alone makes the dispatch treat the automat as dead, before its state has changed.
    a->life = 0.0f;
    kq_actor_writemessagevoid(push(a, kq_basemessage_settarget, 1), 0, b);
    EXPECT_EQ(kq_automat_managemessage(a), 0);
    EXPECT_EQ(a->target, nullptr) << "priority 1: dropped";
    kq_actor_writemessagevoid(push(a, kq_basemessage_settarget, 0), 0, b);
    kq_automat_managemessage(a);
    EXPECT_EQ(a->target, b) << "priority 0: carried out";
    // Its queue goes every frame; death then dead at the end of the clip.
    push(a, kq_basemessage_disable);
    // Shown at first, so that the flag cleared at the end has to come from the hiding asked for in
    // the next call.
    a->actor->flags |= kq_actor_flagdisplay;
    kq_automat_sethiddenwhendead(a, 1);
    kq_automat_manage(a);
    EXPECT_EQ(kq_actor_getnbmessage(a->actor), 0);
    EXPECT_EQ(a->state, kq_automat_statedeath);
    EXPECT_EQ(a->currentgroupanim, kq_automatgroupanim_death);
    // The 4 in the event word marks the end of the clip, which moves the state on from death to
    // dead.
    a->actor->animevent = 0x4;
    kq_automat_manage(a);
    EXPECT_EQ(a->state, kq_automat_statedead);
    // One frame more, so that the handler of the dead state itself runs; the frame before only
    // changed the state.
    kq_automat_manage(a);
    EXPECT_EQ(a->target, nullptr);
    EXPECT_EQ(a->actor->flags & kq_actor_flagdisplay, 0u);
    EXPECT_EQ(a->currentgroupanim, kq_automatgroupanim_dead);
    kq_automat_setlife(a, 10.0f);
    // Clears the end mark, so that it is not taken for the end of a later clip.
    a->actor->animevent = 0;
    kq_automat_manage(a);
    EXPECT_EQ(a->state, kq_automat_statewait) << "revived";
}

TEST_F(kq_automatstatetest, a_state_outside_the_table_runs_nothing)
{
    kq_tautomat *a = automat(guard, 0.0f, 0.0f, 0.0f);
    // Values above and below the table, the largest int among them, must not be used as an index.
    // The state is kept as it was set.
    for (int s : {15, -1, 0x7fffffff}) {
        kq_automat_setstate(a, s);
        kq_automat_manage(a);
        EXPECT_EQ(kq_automat_getstate(a), s);
    }
}

TEST_F(kq_automatstatetest, a_wandering_automat_walks_turns_and_rests_at_random_and_stays_alive)
{
    kq_tautomat *a = automat(guard, 0.0f, 0.0f, 0.0f);
    // 2000 frames of 200 ms are 400 s, which gives the random choices time to reach both wait and
    // walk.
    kq_sys_forcetimer(200);
    std::vector<bool> seen(kq_automat_numstate, false);
    for (int i = 0; i < 2000; i++) {
        kq_automat_manage(a);
        // Fatal checks, because the state is used as an index into seen right after them.
        ASSERT_GE(a->state, 0);
        ASSERT_LT(a->state, kq_automat_numstate);
        seen[static_cast<size_t>(a->state)] = true;
    }
    EXPECT_TRUE(seen[kq_automat_statewait]);
    EXPECT_TRUE(seen[kq_automat_statewalk]);
    for (int s : {kq_automat_staterun, kq_automat_statefight, kq_automat_statedeath})
        EXPECT_FALSE(seen[static_cast<size_t>(s)]) << s << ": nothing to chase";
}

TEST_F(kq_automatstatetest, living_automats_push_each_other_apart_and_both_are_told)
{
    kq_tautomat *a = automat(guard, 0.0f, 0.0f, 0.0f);
    kq_tautomat *b = automat(guard, 10.0f, 0.0f, 0.0f);
    kq_tautomat *dead = automat(guard, -10.0f, 0.0f, 0.0f);
    // Dead by its life alone. At -10 it overlaps a just as much as b does, so the distance cannot
    // be what spares it.
    dead->life = 0.0f;
    for (kq_tautomat *x : {a, b, dead}) {
        // A radius of 20 each: centres 10 apart overlap, and the pair has to end 40 apart.
        kq_actor_setcolcylinder(x->actor, 80.0f, 20.0f);
        x->actor->colcylinderid = 1;
    }
    // Only the push-out moves them: the others' messages hold the rest.
    push(a, kq_basemessage_wait, 0, 99);
    // Just a is managed, so b learns of the push through the flag checked below and not from a
    // frame of its own.
    kq_automat_manage(a);
    EXPECT_FLOAT_EQ(b->actor->pos[0] - a->actor->pos[0], 40.0f) << "apart by the two radii";
    EXPECT_NE(b->actor->flags & kq_actor_flagforcecollision, 0u);
    EXPECT_NE(a->actor->flags & kq_actor_flagcollided, 0u) << "its own walking test took the flag";
    EXPECT_EQ(dead->actor->pos[0], -10.0f) << "the dead are not pushed";
}

TEST_F(kq_automatstatetest, the_level_runs_its_automats_once_a_frame_unless_locked)
{
    kq_tautomat *a = automat(guard, 0.0f, 0.0f, 0.0f);
    push(a, kq_basemessage_wait, 0, 99);
    // The level has to count as installed for its automats to run; the test sets the flag by hand
    // and takes it back at the end.
    level->flags |= kq_base_flaginstalled;
    a->inertiax = 1.0f;
    kq_base_forcemanageautomat(level);
    const float moved = a->actor->pos[0];
    EXPECT_GT(moved, 0.0f);
    kq_base_forcemanageautomat(level);
    EXPECT_EQ(a->actor->pos[0], moved) << "once a frame";
    // Clearing this flag stands for the start of a new frame. Without it the once-a-frame rule
    // would hold the automat and the lock would not be tested.
    level->flags &= ~kq_base_flagautomatmanaged;
    level->flags |= kq_base_flaglock;
    kq_base_forcemanageautomat(level);
    EXPECT_EQ(a->actor->pos[0], moved) << "locked";
    level->flags &= ~(kq_base_flaglock | kq_base_flaginstalled);
}

TEST_F(kq_automatstatetest, along_a_way_each_node_passed_turns_toward_the_next_until_the_destination)
{
    kq_tpathfind *graph = kq_pathfind_new();
    for (int i = 0; i < 3; i++) {
        kq_pathfind_insertnode(graph);
        kq_pathfind_setnodepos(graph, i, 0.0f, 0.0f, 100.0f + 200.0f * i);
        kq_pathfind_setnoderadius(graph, i, 20.0f);
    }
    for (int i = 0; i < 2; i++) {
        kq_pathfind_linknode(graph, i, i + 1, 20.0f);
        kq_pathfind_linknode(graph, i + 1, i, 20.0f);
    }
    kq_pathfind_buildway(graph);
    kq_tautomat *a = automat(guard, 0.0f, 0.0f, 0.0f);
    kq_tautomat *b = automat(guard, 0.0f, 0.0f, 3000.0f);
    a->pathfind = graph;
    a->target = b;
    a->targetdistance2d = 3000.0f; // beyond sight: the way is followed
    // The way is set by hand instead of searched: node 0 comes first and node 2 is the
    // destination.
    a->waynode = 0;
    a->destinationnode = 2;
    a->flags |= kq_automat_flagfirstnode;
    a->state = kq_automat_stateturnrunpathfind;
    struct step {
        float from, to; // z of the move
        int waynode;
        bool firstnode;
        int state;
    };
    // Node 0 reaches from 80 to 120, so 70 is short of it. The move from 90 to 110 passes it and
    // clears the flag while waynode stays 0, now the node last passed. From 290 to 310 node 1 is
    // passed and waynode becomes 1. Passing node 2 ends the way: the automat runs and waynode is
    // not advanced.
    const step steps[] = {
        {50.0f, 70.0f, 0, true, kq_automat_staterunpathfind}, // short of it, already facing the goal
        {90.0f, 110.0f, 0, false, kq_automat_stateturnrunpathfind}, // the first node passed
        {290.0f, 310.0f, 1, false, kq_automat_stateturnrunpathfind},
        {490.0f, 510.0f, 1, false, kq_automat_staterun}, // the destination
    };
    for (const step &s : steps) {
        // The state is reset, but waynode and the flag carry over from one step to the next, so
        // the order of the rows matters.
        a->state = kq_automat_stateturnrunpathfind;
        a->actor->previouspos[2] = s.from;
        a->actor->pos[2] = s.to;
        kq_automat_manageturnrunpathfind(a);
        EXPECT_EQ(a->waynode, s.waynode) << s.to;
        EXPECT_EQ((a->flags & kq_automat_flagfirstnode) != 0, s.firstnode) << s.to;
        EXPECT_EQ(a->state, s.state) << s.to;
    }
    // Without a pathfind it runs; without a target it waits.
    a->pathfind = nullptr;
    kq_automat_managerunpathfind(a);
    EXPECT_EQ(a->state, kq_automat_staterun);
    a->pathfind = graph;
    a->target = nullptr;
    kq_automat_managerunpathfind(a);
    EXPECT_EQ(a->state, kq_automat_statewait);
    kq_pathfind_free(graph);
}
