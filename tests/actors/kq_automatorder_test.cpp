/*
 * Pushes orders (wait, anim, moves, turns, path and graph walks) onto an automat's message queue
 * and checks in which frame each one ends and what it leaves behind. A test pushes an order with
 * the id the dispatch accepts, writes its numbered fields, then runs the dispatch frame by frame
 * until it returns 0. The clock is forced, so the frame counts follow from the order's time and
 * the frame length. Fields left unwritten are relied on to read as zero or null.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kq_automat.h"
#include "kq_path.h"
#include "kq_pathfind.h"
#include "kq_sys.h"
#include "kq_testautomat.h"

namespace {

constexpr int id = 7;

// Frames of 300 ms; every group slot holds its own number, so a slot
// chosen reads back as the group wanted.
class kq_automatordertest : public kq_testautomat {
protected:
    void SetUp() override
    {
        kq_testautomat::SetUp();
        // A message with another id is not the automat's own and would hold the queue, so push
        // uses this same number.
        kq_automat_setmessageid(id);
        kq_sys_forcetimer(300);
        a = automat(model("guard", {}), 0.0f, 0.0f, 0.0f);
        for (int s = 0; s < kq_automatgroupanim_number; s++)
            a->groupanim[s] = s;
    }
    kq_tbasemessage *push(int type)
    {
        return kq_actor_pushmessage(a->actor, type, 0, id);
    }
    // The frame in which the dispatch stopped being busy (1 for the
    // first), 0 when it still is after n frames; events[i] is the actor's
    // event word before frame i + 1.
    int finishframe(int n, const std::vector<int> &events = {})
    {
        // One pass is one frame, so a result of 4 at 300 ms means 1200 ms went by. Past the end of
        // events the word keeps whatever the last frame left in it.
        for (int f = 0; f < n; f++) {
            if (f < static_cast<int>(events.size()))
                a->actor->animevent = events[f];
            if (kq_automat_managemessage(a) == 0)
                return f + 1;
        }
        return 0;
    }
    kq_tautomat *a = nullptr;
};

} // namespace

TEST_F(kq_automatordertest, a_wait_of_1000_ms_ends_in_the_fourth_frame_of_300_ms_then_waits)
{
    kq_tbasemessage *m = push(kq_basemessage_wait);
    kq_actor_writemessageint(m, 0, 1000);
    a->state = kq_automat_staterun;
    // The time spent is 300, 600, 900 and then 1200, the first to reach 1000.
    EXPECT_EQ(finishframe(10), 4);
    EXPECT_EQ(a->state, kq_automat_statewait);
    EXPECT_EQ(kq_actor_getnbmessage(a->actor), 0);
    EXPECT_EQ(a->nextgroupanim, kq_automatgroupanim_wait);
}

// Counted plays finish once the counter passes the plays; timed ones once
// the time spent reaches the duration; a duration of 0 never ends.
TEST_F(kq_automatordertest, an_anim_ends_past_its_plays_or_its_time_and_returns_to_the_wait_group)
{
    struct row {
        int plays, duration;
        std::vector<int> events;
        int frame;
    };
    // The value 4 counts a play: in the first row frames 1, 3 and 5 bring the counter to 3, past 2
    // plays, while the 2 of frame 4 adds nothing. For 500 ms, the time spent before frames 1, 2
    // and 3 is 0, 300 and 600, so the third ends it.
    const row rows[] = {
        {2, 0, {4, 0, 4, 2, 4}, 5},
        {1, 0, {4, 4}, 2},
        {-1, 500, {}, 3},
        {-1, 0, {}, 0},
    };
    for (const row &r : rows) {
        kq_actor_freemessage(a->actor, -1);
        kq_tbasemessage *m = push(kq_basemessage_anim);
        kq_actor_writemessageint(m, 0, 30);
        kq_actor_writemessageint(m, 1, r.plays);
        kq_actor_writemessageint(m, 2, r.duration);
        std::vector<int> events = r.events;
        // Padded to one entry per frame, so that finishframe rewrites the event word each time and
        // an old 4 is not counted twice.
        events.resize(12, 0);
        EXPECT_EQ(finishframe(12, events), r.frame) << r.plays << " " << r.duration;
        if (r.frame == 0) {
            EXPECT_EQ(a->nextgroupanim, 30) << "still playing";
            continue;
        }
        EXPECT_EQ(a->nextgroupanim, kq_automatgroupanim_wait) << r.plays;
        EXPECT_EQ(a->actor->animevent, 0) << "the event word is cleared";
    }
}

TEST_F(kq_automatordertest, within_arrival_movetopos_ends_facing_the_place_and_movetoactor_leaves_the_goal)
{
    // Offsets of 30 and 40 make a distance of 50, inside the arrival distance of 60 given to both
    // orders, so they end without walking.
    kq_tactor *other = actor(0, 30.0f, 0.0f, 40.0f);
    a->goalangy = 123;
    kq_tbasemessage *m = push(kq_basemessage_movetopos);
    for (int c = 0; c < 3; c++)
        kq_actor_writemessagefloat(m, c, other->pos[c]);
    kq_actor_writemessagefloat(m, 3, 60.0f);
    EXPECT_EQ(finishframe(1), 1);
    // A full turn is 8192, so 2048 adds a quarter turn.
    EXPECT_EQ(a->goalangy, kq_math_getargument(30.0f, 40.0f) + 2048);

    a->goalangy = 123;
    m = push(kq_basemessage_movetoactor);
    kq_actor_writemessagevoid(m, 0, other);
    kq_actor_writemessagefloat(m, 1, 60.0f);
    EXPECT_EQ(finishframe(1), 1);
    EXPECT_EQ(a->goalangy, 123);
}

TEST_F(kq_automatordertest, a_move_with_a_duration_of_500_ms_gives_up_in_the_second_frame)
{
    for (int type : {kq_basemessage_movetopos, kq_basemessage_movetoactor}) {
        kq_tactor *far = actor(0, 5000.0f, 0.0f, 0.0f);
        kq_tbasemessage *m = push(type);
        // The arrival distance follows the target, which takes three fields as a place and one as
        // an actor. The duration lies three fields further, at 6 or at 4.
        const int base = type == kq_basemessage_movetopos ? 3 : 1;
        if (type == kq_basemessage_movetopos)
            kq_actor_writemessagefloat(m, 0, 5000.0f);
        else
            kq_actor_writemessagevoid(m, 0, far);
        kq_actor_writemessagefloat(m, base, 10.0f);
        kq_actor_writemessageint(m, base + 1, -1);
        kq_actor_writemessageint(m, base + 3, 500);
        // 300 ms is short of 500 and 600 is past it. The goal 5000 away keeps arrival from ending
        // the order first.
        EXPECT_EQ(finishframe(5), 2) << type;
    }
}

// No pathfind at all: the order walks straight, never searches a way, and
// a way mode it was given falls back to the straight one.
TEST_F(kq_automatordertest, without_a_pathfind_movetopos_walks_straight_on_the_floor)
{
    kq_tbasemessage *m = push(kq_basemessage_movetopos);
    kq_actor_writemessagefloat(m, 0, 0.0f);
    kq_actor_writemessagefloat(m, 2, 3000.0f);
    kq_actor_writemessagefloat(m, 3, 10.0f);
    kq_actor_writemessageint(m, 4, -1);
    // Field 8 holds the way mode. The dispatch writes it back into the message, so the fallback
    // can be read there a frame later.
    kq_actor_writemessageint(m, 8, 2);
    EXPECT_EQ(finishframe(1), 0);
    EXPECT_LE(kq_actor_readmessageint(m, 8), 1);
    EXPECT_EQ(kq_actor_readmessageint(m, 9), 0) << "no way searched";
    EXPECT_FLOAT_EQ(std::hypot(a->movex, a->movez), a->speedwalk) << "forward at the walking speed";
    EXPECT_EQ(a->nextgroupanim, kq_automatgroupanim_walk);
    EXPECT_FLOAT_EQ(a->actor->pos[1], a->actor->colpos[1] + 0.1f);
    // Set while the order is already running: the next frame takes it up, so the flags are not
    // fixed at the start.
    kq_actor_writemessageint(m, 7, kq_automatmessage_flagrun);
    finishframe(1);
    EXPECT_FLOAT_EQ(std::hypot(a->movex, a->movez), a->speedrun);
    EXPECT_EQ(a->nextgroupanim, kq_automatgroupanim_run);
}

// The push thunk cannot refuse a null actor: those orders end unread.
TEST_F(kq_automatordertest, a_null_actor_ends_movetoactor_and_turntoactor_at_once)
{
    for (int type : {kq_basemessage_movetoactor, kq_basemessage_turntoactor}) {
        // Field 0 is left unwritten and has to read as a null actor.
        kq_tbasemessage *m = push(type);
        kq_actor_writemessagefloat(m, 1, 1.0f);
        a->state = kq_automat_staterun;
        EXPECT_EQ(finishframe(1), 1) << type;
        EXPECT_EQ(a->state, kq_automat_statewait) << type;
        EXPECT_EQ(kq_actor_getnbmessage(a->actor), 0) << type;
    }
}

TEST_F(kq_automatordertest, turning_orders_step_by_their_speed_and_hold_as_told)
{
    kq_tbasemessage *m = push(kq_basemessage_turntoang);
    kq_actor_writemessageint(m, 1, 1000);
    // The speed is in angle units per ms: 1.0 over 300 ms gives a step of 300.
    kq_actor_writemessagefloat(m, 3, 1.0f);
    EXPECT_EQ(finishframe(1), 0);
    EXPECT_EQ(a->angy, 300) << "300 a frame";
    EXPECT_EQ(a->nextgroupanim, kq_automatgroupanim_walk);
    // Two plain steps from 300 give 600 and 900; the 100 left is less than a step, so the second
    // frame lands on 1000.
    EXPECT_EQ(finishframe(3), 2) << "within a step of the goal it lands there";
    EXPECT_EQ(a->angy, 1000);

    // Hold -2 ends once turned; a hold of 600 faces the actor 2 frames more.
    kq_tactor *other = actor(0, 0.0f, 0.0f, 500.0f);
    int ax = 0, dx = 0, ay = 0, dy = 0;
    kq_actor_getactorangdelta(a->actor, other, &ax, &dx, &ay, &dy);
    for (int hold : {-2, 600, -1}) {
        a->angy = 0;
        m = push(kq_basemessage_turntoactor);
        kq_actor_writemessagevoid(m, 0, other);
        // 100 per ms is 30000 a frame, more than a full turn, so the first frame already faces the
        // actor and the rest is hold time.
        kq_actor_writemessagefloat(m, 1, 100.0f);
        kq_actor_writemessageint(m, 2, -1);
        kq_actor_writemessageint(m, 3, hold);
        const int frame = finishframe(8);
        // Frame 1 turns, a hold of 600 takes two frames of 300, and the fourth ends the order.
        // With -1 it outlasts the 8 frames, so it has to be freed below.
        EXPECT_EQ(frame, hold == -2 ? 1 : hold == 600 ? 4 : 0) << hold;
        EXPECT_EQ(a->angy, ay) << hold;
        kq_actor_freemessage(a->actor, -1);
    }
}

TEST_F(kq_automatordertest, a_followpath_moves_halfway_to_the_path_each_frame_and_ends_past_its_length)
{
    kq_tpath *path = kq_path_new();
    kq_path_insertkey(path, 0);
    kq_path_insertkey(path, 1);
    kq_path_setkey(path, 1, 1024.0f, 0.0f, 0.0f, 0, 0, 0);
    kq_path_setanimationspeed(path, 64);
    // 1024 units in 1024 ms make the place on the path equal to the time: x is 300 at 300 ms.
    ASSERT_EQ(kq_path_getmaxcount(path, 0), 1024.0f);
    kq_tbasemessage *m = push(kq_basemessage_followpath);
    kq_actor_writemessagevoid(m, 0, path);
    kq_actor_writemessageint(m, 1, -1);
    std::vector<float> xs;
    int frame = 0;
    for (int f = 1; f <= 6 && frame == 0; f++) {
        if (kq_automat_managemessage(a) == 0)
            frame = f;
        xs.push_back(a->actor->pos[0]);
    }
    EXPECT_EQ(frame, 4) << "the fourth frame would pass 1024 ms";
    // Halfway from 0 to 300 is 150, and halfway from 150 to 600 is 375. The frame that ends the
    // order does not move the actor.
    EXPECT_EQ(xs, (std::vector<float>{0.0f, 150.0f, 375.0f, 375.0f}));
    EXPECT_EQ(std::vector<float>(a->actor->previouspos, a->actor->previouspos + 3),
              std::vector<float>(a->actor->pos, a->actor->pos + 3))
        << "placed, not moved";

    // A null path ends at once.
    m = push(kq_basemessage_followpath);
    EXPECT_EQ(finishframe(1), 1);
    // Freed last, once no queued order holds the path.
    kq_path_free(path);
}

// Nodes A near the start, B off to the side and C at the goal, linked
// A-B-C only: the walk goes through B.
TEST_F(kq_automatordertest, movetopos_along_a_graph_passes_its_way_nodes_and_arrives)
{
    kq_sys_forcetimer(16);
    a->speedrot = 2.0f;
    kq_tpathfind *graph = kq_pathfind_new();
    const float nodes[3][3] = {{0.0f, 0.0f, 40.0f}, {300.0f, 0.0f, 300.0f}, {0.0f, 0.0f, 560.0f}};
    for (const auto &n : nodes) {
        kq_pathfind_insertnode(graph);
        const int i = kq_pathfind_getnbnode(graph) - 1;
        kq_pathfind_setnodepos(graph, i, n[0], n[1], n[2]);
        kq_pathfind_setnoderadius(graph, i, 30.0f);
    }
    kq_pathfind_linknode(graph, 0, 1, 30.0f);
    kq_pathfind_linknode(graph, 1, 2, 30.0f);
    kq_pathfind_buildway(graph);
    kq_tbasemessage *m = push(kq_basemessage_movetopos);
    kq_actor_writemessagefloat(m, 2, 600.0f);
    kq_actor_writemessagefloat(m, 3, 60.0f);
    kq_actor_writemessageint(m, 4, -1);
    kq_actor_writemessagevoid(m, 5, graph);
    float nearb = 1e9f;
    bool firstcleared = false;
    int f = 0;
    for (; f < 2000 && kq_actor_getnbmessage(a->actor) != 0; f++) {
        // Passing a node is judged from the previous place to the current one, so the loop has to
        // carry the place over before each frame.
        for (int c = 0; c < 3; c++)
            a->actor->previouspos[c] = a->actor->pos[c];
        kq_automat_manage(a);
        if (f == 0) {
            EXPECT_EQ(kq_actor_readmessageint(m, 8), 3) << "toward the first way node";
            EXPECT_NE(a->flags & kq_automat_flagfirstnode, 0);
            EXPECT_EQ(a->waynode, 0);
            EXPECT_EQ(a->destinationnode, 2);
        }
        firstcleared = firstcleared || (a->flags & kq_automat_flagfirstnode) == 0;
        // The straight line to the goal comes no closer to B than 300, so a distance under 60
        // shows the detour.
        nearb = std::min(nearb, std::hypot(a->actor->pos[0] - 300.0f, a->actor->pos[2] - 300.0f));
    }
    EXPECT_LT(f, 2000) << "arrived";
    EXPECT_TRUE(firstcleared);
    EXPECT_LT(nearb, 60.0f) << "by way of B";
    EXPECT_LT(std::hypot(a->actor->pos[0], a->actor->pos[2] - 600.0f), 80.0f);
    // The automat must not keep a pointer to the graph once it is freed.
    kq_automat_setpathfind(a, nullptr);
    kq_pathfind_free(graph);
}
