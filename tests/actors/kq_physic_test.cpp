/*
 * Steps single physics bodies, and once a whole level, with a forced frame time and checks
 * position, flags and inertia afterwards. A body does nothing without an actor; binding links the
 * two both ways, and each manage call then moves the actor by speed, inertia, fall and pushes from
 * its neighbours. y grows downward, so heights over the floor are negative. Bodies are counted by
 * reference, and the last tests cover who may clear the link when a record or an actor goes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_physic.h"
#include "kq_sys.h"
#include "kq_testautomat.h"

namespace {

// Bodies in an empty level, whose floor is at y 0; frames of 300 ms.
class kq_physictest : public kq_testautomat {
protected:
    void SetUp() override
    {
        kq_testautomat::SetUp();
        kq_physic_install(level);
        kq_sys_forcetimer(300);
        m = model("box", {});
    }
    void TearDown() override
    {
        // The bodies' module is closed before the base fixture takes the level down, and its
        // global state is cleared so that nothing reaches the next test.
        kq_physic_uninstall();
        ptr_tglobalphysic = {};
        kq_testautomat::TearDown();
    }
    // An actor of the level with a body bound, at x, y, z over the floor.
    kq_tphysic *body(float x, float y, float z)
    {
        kq_tactor *a = actor(m, x, y, z);
        // Height 100 and radius 20: two bodies at the same height touch when their centres are
        // less than 40 apart.
        kq_actor_setcolcylinder(a, 100.0f, 20.0f);
        kq_actor_setcolcylinderid(a, 1);
        // As a walking collision finds it.
        a->colpos[1] = 0.0f;
        kq_tphysic *p = kq_physic_new();
        kq_physic_setactor(p, a);
        return p;
    }
    // The braces pick the range constructor, as pointers do not convert to float; the result is a
    // copy of x, y and z.
    static std::vector<float> pos(const kq_tphysic *p) { return {p->actor->pos, p->actor->pos + 3}; }
    int m = 0;
};

} // namespace

TEST_F(kq_physictest, new_gives_an_enabled_body_with_the_default_sizes_and_gravity)
{
    kq_tphysic *p = kq_physic_new();
    EXPECT_EQ(p->flags, kq_physic_flagenabled);
    EXPECT_EQ(std::vector<float>({p->colcylinder, p->colsphere, p->colposition, p->gravity}),
              std::vector<float>({10.0f, 40.0f, -80.0f, 0.002f}));
    EXPECT_EQ(p->actor, nullptr);
    EXPECT_EQ(kq_physic_gettype(p), kq_physic_typerigidbodysphere);
    // Free returns -1 when the last holder lets go and 0 while one is left. A null record also
    // gives 0.
    EXPECT_EQ(kq_physic_free(p), -1);
    EXPECT_EQ(kq_physic_gettype(nullptr), 0);
    EXPECT_EQ(kq_physic_getgravity(nullptr), 0.0f);
    EXPECT_EQ(kq_physic_setactor(nullptr, nullptr), nullptr);
    EXPECT_EQ(kq_physic_free(nullptr), 0);
}

TEST_F(kq_physictest, a_body_without_actor_or_switched_off_moves_nothing)
{
    kq_tphysic *loose = kq_physic_new();
    loose->speedx = 1.0f;
    EXPECT_EQ(kq_physic_manage(loose), 0);
    EXPECT_EQ(loose->flags, kq_physic_flagenabled);
    kq_physic_free(loose);

    // The two are only 5 apart and high in the air, so an enabled body would push its neighbour
    // and start to fall. With flags 0 neither happens, and the inertia is not damped either.
    kq_tphysic *p = body(5.0f, -500.0f, 0.0f);
    kq_tphysic *q = body(10.0f, -500.0f, 0.0f);
    p->flags = 0;
    p->speedx = 1.0f;
    p->inertiaz = 0.5f;
    EXPECT_EQ(kq_physic_manage(p), 0);
    EXPECT_EQ(pos(p), std::vector<float>({5.0f, -500.0f, 0.0f}));
    EXPECT_EQ(pos(q), std::vector<float>({10.0f, -500.0f, 0.0f})) << "nothing pushed";
    EXPECT_EQ(p->flags, 0);
    EXPECT_EQ(p->inertiaz, 0.5f);
}

// At floor + colposition exactly the body stands and snaps; a hair higher
// a fall starts, integrated from the next frame on, and lands with the
// height fallen.
TEST_F(kq_physictest, a_body_snaps_within_its_step_and_falls_from_higher_then_lands)
{
    // Floor 0 plus colposition -80 is the highest point from which a body still snaps down; -100
    // is beyond it and starts a fall.
    kq_tphysic *p = body(0.0f, -80.0f, 0.0f);
    kq_physic_manage(p);
    EXPECT_EQ(p->actor->pos[1], 0.0f);
    EXPECT_EQ(p->flags & kq_physic_flagfalling, 0);

    kq_actor_setpos(p->actor, 0.0f, -100.0f, 0.0f);
    kq_physic_manage(p);
    EXPECT_NE(p->flags & kq_physic_flagfalling, 0);
    EXPECT_EQ(p->fallstart, -100.0f);
    EXPECT_EQ(p->actor->pos[1], -100.0f) << "not moved in the frame the fall begins";
    // The fall is computed with the time before this frame is added, which is still 0, so only
    // falltime changes. The next call uses 300 ms: -100 + 180 = 80 lies below the floor and is set
    // back to 0.
    kq_physic_manage(p);
    EXPECT_EQ(p->actor->pos[1], -100.0f) << "no time fallen yet";
    EXPECT_EQ(p->falltime, 300);
    kq_physic_manage(p);
    EXPECT_EQ(p->actor->pos[1], 0.0f) << "-100 + 0.002 x 300 x 300 passes the floor";
    EXPECT_EQ(p->lastfallheight, -100.0f);
    EXPECT_EQ(p->flags & kq_physic_flagfalling, 0);
}

// The velocity carried settles to 0 below 0.001 standing and 0.01 falling;
// the constant velocity goes by the frame time standing and by its square
// falling.
TEST_F(kq_physictest, inertia_settles_by_the_motion_and_the_constant_velocity_scales_by_it)
{
    struct row {
        bool falling;
        float inertia;
        bool settled;
    };
    const row rows[] = {{false, 0.0009f, true}, {false, 0.0016f, false}, {true, 0.009f, true}, {true, 0.016f, false}};
    // A long frame would damp the inertia strongly and take even the rows above the limit below
    // it; 1 ms leaves them nearly unchanged.
    kq_sys_forcetimer(1);
    for (const row &r : rows) {
        kq_tphysic *p = body(0.0f, r.falling ? -1000.0f : 0.0f, 0.0f);
        // Without gravity a falling body stays at its start height and does not land during the
        // test.
        p->gravity = 0.0f;
        if (r.falling)
            p->flags |= kq_physic_flagfalling;
        p->fallstart = -1000.0f;
        p->inertiax = r.inertia;
        // The negative value checks that the limit is applied to the size of the inertia, whatever
        // its sign.
        p->inertiaz = -r.inertia;
        kq_physic_manage(p);
        EXPECT_EQ(p->inertiax == 0.0f, r.settled) << r.falling << " " << r.inertia;
        EXPECT_EQ(p->inertiaz == 0.0f, r.settled) << r.falling << " " << r.inertia;
    }
    kq_sys_forcetimer(300);
    for (bool falling : {false, true}) {
        // Bodies from the rows above remain in the level at z 0; z 1000 keeps this one out of
        // their reach, so a push cannot change x.
        kq_tphysic *p = body(0.0f, falling ? -1000.0f : 0.0f, 1000.0f);
        p->gravity = 0.0f;
        p->fallstart = -1000.0f;
        if (falling)
            p->flags |= kq_physic_flagfalling;
        p->speedx = 0.01f;
        kq_physic_manage(p);
        // Standing gives 0.01 * 300 = 3, falling 0.01 * 300 * 300 = 900.
        EXPECT_FLOAT_EQ(p->actor->pos[0], falling ? 900.0f : 3.0f) << falling;
    }
    // While standing the inertia approaches the target velocity.
    kq_tphysic *p = body(0.0f, 0.0f, 2000.0f);
    p->targetx = 1.0f;
    kq_physic_manage(p);
    // Starting from 0, one frame of 300 ms closes all but about 0.049 of the gap to the target.
    EXPECT_NEAR(p->inertiax, 1.0f - 0.049f, 0.01f);
    EXPECT_GT(p->actor->pos[0], 200.0f);
}

// Displayed actors with an enabled automat or body are pushed apart, both
// marked; the body's own forced mark goes to its walking collision.
TEST_F(kq_physictest, overlapping_displayed_bodies_are_pushed_apart_and_a_hidden_one_is_not)
{
    kq_tphysic *p = body(0.0f, 0.0f, 0.0f);
    kq_tphysic *q = body(10.0f, 0.0f, 0.0f);
    kq_tphysic *hidden = body(-10.0f, 0.0f, 0.0f);
    // Hidden before the step, as it overlaps p just as q does and would otherwise be pushed too.
    kq_actor_setdisplayoff(hidden->actor);
    EXPECT_NE(kq_physic_manage(p), 0) << "the forced collision";
    // The centres are 10 apart and need 40, so each body gives way by half of the missing 30: p to
    // -15 and q to 25. The 0.01 allows for rounding.
    EXPECT_LE(p->actor->pos[0], -15.0f + 0.01f);
    EXPECT_GE(q->actor->pos[0], 25.0f - 0.01f);
    // The mark on q stays set because only p was stepped.
    EXPECT_NE(q->actor->flags & kq_actor_flagforcecollision, 0u);
    EXPECT_EQ(pos(hidden), std::vector<float>({-10.0f, 0.0f, 0.0f}));
    EXPECT_EQ(hidden->actor->flags & kq_actor_flagforcecollision, 0u);
}

TEST_F(kq_physictest, setactor_hands_the_previous_actor_back_and_keeps_both_links_even)
{
    kq_tphysic *p = body(0.0f, 0.0f, 0.0f);
    kq_tactor *first = p->actor;
    kq_tactor *second = actor(m, 50.0f, 0.0f, 0.0f);
    EXPECT_EQ(kq_physic_setactor(p, second), first);
    EXPECT_EQ(first->physic, nullptr);
    EXPECT_EQ(second->physic, p);
    // Binding null is the way to unbind: the old actor is returned and the links on both sides are
    // cleared.
    EXPECT_EQ(kq_physic_setactor(p, nullptr), second);
    EXPECT_EQ(second->physic, nullptr);
    EXPECT_EQ(kq_physic_getactor(p), nullptr);
    kq_physic_free(p);
}

// The old record still names the actor after a rebinding: its release
// must leave the new record's link.
TEST_F(kq_physictest, freeing_the_record_an_actor_left_keeps_the_link_to_its_new_one)
{
    kq_tphysic *old = body(0.0f, 0.0f, 0.0f);
    kq_tactor *a = old->actor;
    kq_tphysic *fresh = kq_physic_new();
    kq_physic_setactor(fresh, a);
    // Free may clear the actor's link only if it still points to the record being freed; otherwise
    // the actor would lose its new body.
    EXPECT_EQ(kq_physic_free(old), -1);
    EXPECT_EQ(a->physic, fresh);
    // A second holder: the first free only lowers the count and keeps the link, the second ends
    // the record and clears it.
    kq_physic_addref(fresh);
    EXPECT_EQ(kq_physic_free(fresh), 0) << "one holder left";
    EXPECT_EQ(a->physic, fresh);
    EXPECT_EQ(kq_physic_free(fresh), -1);
    EXPECT_EQ(a->physic, nullptr);
}

TEST_F(kq_physictest, the_level_frame_steps_every_body_and_the_actor_releases_its_own)
{
    kq_tphysic *p = body(0.0f, -300.0f, 0.0f);
    level->flags |= kq_base_flaginstalled;
    kq_base_forcemanageautomat(level);
    EXPECT_NE(p->flags & kq_physic_flagfalling, 0);
    // The level is already marked as managed, so this call does not step the body; a second step
    // would have made falltime 300.
    kq_base_forcemanageautomat(level);
    EXPECT_EQ(p->falltime, 0) << "once a frame";
    // Clearing the mark stands for the start of a new frame.
    level->flags &= ~kq_base_flagautomatmanaged;
    kq_base_forcemanageautomat(level);
    EXPECT_EQ(p->falltime, 300);
    // The actor is fetched first because uninstalling it releases the body, and p must not be read
    // after that.
    kq_tactor *a = p->actor;
    kq_actor_uninstall(a);
    EXPECT_EQ(a->physic, nullptr);
}
