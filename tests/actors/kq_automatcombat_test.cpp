/*
 * Exercises how automats fight: losing life, choosing and losing a target, striking, shooting,
 * recovering, and the sounds of it. Family flags decide who is searched for and who counts as an
 * enemy. kq_automat_killlife takes life and may set the victim's state and target, while
 * kq_automat_checktarget keeps, drops or finds a target and measures its distance. The manage
 * handlers then act on those stored values, so tests that call a handler directly first run
 * kq_automat_checktarget or fill the fields by hand. The family table and the installed level are
 * global state that the tests set up before the blows that depend on them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_automat.h"
#include "kq_testautomat.h"
#include "kq_testsound.h"
#include "kq_weapon.h"

namespace {

// Two models of the same groups: guards and dogs.
class kq_automatcombattest : public kq_testautomat {
protected:
    void SetUp() override
    {
        // This override replaces the base one, so the base must be called explicitly, and before
        // model() is used.
        kq_testautomat::SetUp();
        guard = model("guard", kq_testautomat_slotgroups);
        dog = model("dog", kq_testautomat_slotgroups);
    }
    // Families 0 and 1; f toward t holds flag.
    void families(std::vector<std::pair<std::pair<int, int>, int>> flags)
    {
        kq_automat_insertfamily();
        kq_automat_insertfamily();
        for (auto [ft, flag] : flags)
            kq_automat_setfamilyflag(ft.first, ft.second, flag);
    }
    int guard = 0;
    int dog = 0;
};

} // namespace

TEST_F(kq_automatcombattest, a_deadly_blow_leaves_the_life_below_zero_and_a_second_does_nothing)
{
    kq_tautomat *a = automat(guard, 0.0f, 0.0f, 0.0f);
    kq_automat_killlife(a, nullptr, 300.0f, 1);
    // Life starts at 255 and is not clamped at zero: 255 - 300 = -45.
    EXPECT_EQ(a->life, -45.0f);
    EXPECT_EQ(a->state, kq_automat_statedeath);
    // Moving the state away from death makes a second death visible: had the blow on a dead
    // automat been processed, the state would change again and life would fall to -345.
    a->state = kq_automat_statewait;
    kq_automat_killlife(a, nullptr, 300.0f, 1);
    EXPECT_EQ(a->life, -45.0f);
    EXPECT_EQ(a->state, kq_automat_statewait);

    kq_tautomat *b = automat(guard, 0.0f, 0.0f, 0.0f);
    kq_automat_killlife(b, nullptr, 5.0f, 0);
    EXPECT_EQ(b->state, kq_automat_statewait) << "no hit without flaghit";
    kq_automat_killlife(b, nullptr, 5.0f, 1);
    EXPECT_EQ(b->state, kq_automat_statehit);
    // Both blows count, 255 - 5 - 5 = 245: without flaghit the life is still taken, only the hit
    // state is left out.
    EXPECT_EQ(b->life, 245.0f);
    // A null victim has nothing to assert on; the call merely has to return.
    kq_automat_killlife(nullptr, b, 5.0f, 1);
}

TEST_F(kq_automatcombattest, an_enemy_blow_makes_the_attacker_the_target_unless_of_the_same_family_and_model)
{
    // Family 0 is made an enemy of itself so that the first two rows differ in the model alone.
    families({{{0, 0}, kq_automatfamily_flagenemi}, {{0, 1}, kq_automatfamily_flagenemi}});
    struct row {
        const char *why;
        int family;
        bool samemodel;
        bool retaliates;
    };
    const row rows[] = {
        {"same family, same model", 0, true, false},
        {"same family, another model", 0, false, true},
        {"another family, same model", 1, true, true},
    };
    for (const row &r : rows) {
        kq_tautomat *a = automat(guard, 0.0f, 0.0f, 0.0f);
        kq_tautomat *b = automat(r.samemodel ? guard : dog, 100.0f, 0.0f, 0.0f);
        kq_automat_setfamily(b, r.family);
        kq_automat_killlife(a, b, 10.0f, 1);
        EXPECT_EQ(a->target, r.retaliates ? b : nullptr) << r.why;
        EXPECT_EQ(a->state, kq_automat_statehit) << r.why;
        EXPECT_EQ(b->target, nullptr) << r.why;
    }
    // Family 1 is no enemy of anyone.
    kq_tautomat *c = automat(guard, 0.0f, 0.0f, 0.0f);
    // The victim's own flags are what count. The attacker is in family 0, and 0 holds the enemy
    // flag toward 1, but 1 holds none toward 0, so the victim does not retaliate.
    kq_automat_setfamily(c, 1);
    kq_automat_killlife(c, automat(dog, 0.0f, 0.0f, 0.0f), 10.0f, 1);
    EXPECT_EQ(c->target, nullptr);
}

TEST_F(kq_automatcombattest, a_harmless_blow_of_an_enemy_sends_the_automat_running_at_it)
{
    families({{{0, 1}, kq_automatfamily_flagenemi}});
    kq_tautomat *a = automat(guard, 0.0f, 0.0f, 0.0f);
    kq_tautomat *b = automat(guard, 100.0f, 0.0f, 0.0f);
    kq_automat_setfamily(b, 1);
    // Zero damage with flaghit set: the enemy still becomes the target, but the automat goes to
    // the run state instead of the hit state.
    kq_automat_killlife(a, b, 0.0f, 1);
    EXPECT_EQ(a->life, 255.0f);
    EXPECT_EQ(a->target, b);
    EXPECT_EQ(a->state, kq_automat_staterun) << "not hit";
    // Another attacker takes over now and then.
    kq_tautomat *c = automat(dog, 100.0f, 0.0f, 0.0f);
    kq_automat_setfamily(c, 1);
    int replaced = 0;
    // The takeover is random, so the target is put back to b before each of the 64 blows and only
    // a broad range is checked: 11 to 53 takeovers pass. The blows take no life, so the automat
    // survives them all.
    for (int i = 0; i < 64; i++) {
        a->target = b;
        kq_automat_killlife(a, c, 0.0f, 0);
        replaced += a->target == c ? 1 : 0;
    }
    EXPECT_GT(replaced, 10);
    EXPECT_LT(replaced, 54);
    // Without families nobody becomes a target.
    kq_automat_freefamily();
    a->target = nullptr;
    kq_automat_killlife(a, b, 0.0f, 1);
    EXPECT_EQ(a->target, nullptr);
}

TEST_F(kq_automatcombattest, a_target_is_dropped_when_dead_or_beyond_the_lost_distance)
{
    kq_tautomat *a = automat(guard, 0.0f, 0.0f, 0.0f);
    // The offsets 300 and 400 form a 3-4-5 triangle, giving a distance of exactly 500.
    kq_tautomat *b = automat(guard, 300.0f, 0.0f, 400.0f);
    a->target = b;
    EXPECT_EQ(kq_automat_checktarget(a), b);
    EXPECT_FLOAT_EQ(a->targetdistance3d, 500.0f);
    // The limit is exclusive: at a distance equal to it the target is already lost.
    a->distancetargetlost = 500.0f;
    EXPECT_EQ(kq_automat_checktarget(a), nullptr) << "at the lost distance";
    // The limit is raised again and the target put back, so that only the zero life can explain
    // the next drop.
    a->distancetargetlost = 5000.0f;
    a->target = b;
    b->life = 0.0f;
    EXPECT_EQ(kq_automat_checktarget(a), nullptr) << "dead";
    EXPECT_EQ(kq_automat_checktarget(nullptr), nullptr);
}

TEST_F(kq_automatcombattest, the_search_takes_a_seen_automat_of_a_searched_family)
{
    kq_tautomat *a = automat(guard, 0.0f, 0.0f, 0.0f);
    kq_tautomat *b = automat(guard, 100.0f, 0.0f, 0.0f);
    kq_automat_setwaitturntarget(a, 0);
    EXPECT_EQ(kq_automat_checktarget(a), nullptr) << "no family";
    families({});
    kq_automat_setfamily(b, 1);
    EXPECT_EQ(kq_automat_checktarget(a), nullptr) << "family 1 not searched";
    // Automats not given a family act as family 0 here, so this flag lets the first one look for
    // the second.
    kq_automat_setfamilyflag(0, 1, kq_automatfamily_flagsearch);
    b->life = 0.0f;
    EXPECT_EQ(kq_automat_checktarget(a), nullptr) << "dead";
    b->life = 1.0f;
    EXPECT_EQ(kq_automat_checktarget(a), b) << "close enough to be seen";
    EXPECT_FLOAT_EQ(a->targetdistance3d, 100.0f);
}

TEST_F(kq_automatcombattest, waiting_it_turns_at_once_toward_the_farthest_unseen_candidate)
{
    families({{{0, 1}, kq_automatfamily_flagsearch}});
    kq_tautomat *a = automat(guard, 0.0f, 0.0f, 0.0f);
    kq_tautomat *far = automat(guard, 0.0f, 0.0f, 4000.0f);
    kq_tautomat *near = automat(guard, 3000.0f, 0.0f, 0.0f);
    kq_automat_setfamily(far, 1);
    kq_automat_setfamily(near, 1);
    kq_automat_setwaitturntarget(a, 1);
    int ax = 0, dx = 0, ay = 0, dy = 0;
    // The expected heading is worked out toward the automat at 4000, not the one at 3000, and
    // before any turning takes place.
    kq_actor_getactorangdelta(a->actor, far->actor, &ax, &dx, &ay, &dy);
    for (int state : {kq_automat_staterun, kq_automat_statewait}) {
        a->state = state;
        // The heading is kept both in the automat and in its actor. Both are reset for each state,
        // so a turn in one pass cannot leak into the next.
        a->angy = 1234;
        kq_actor_setang(a->actor, 0, 1234, 0);
        EXPECT_EQ(kq_automat_checktarget(a), nullptr);
        const int expect = state == kq_automat_statewait ? ay : 1234;
        EXPECT_EQ(a->angy, expect) << state;
        EXPECT_EQ(a->actor->ang[1], expect) << state;
    }
    // Guards the test itself: if the expected heading happened to be 1234, turning and standing
    // still would look alike.
    EXPECT_NE(ay, 1234);
}

TEST_F(kq_automatcombattest, an_unarmed_blow_lands_only_below_the_fight_distance)
{
    kq_tautomat *a = automat(guard, 0.0f, 0.0f, 0.0f);
    kq_automat_setflagagressive(a);
    // 200 is the fight distance itself and already too far: the blow at 150 takes 10 life, while
    // at 200 the attacker switches to running and the other keeps its 255.
    for (float d : {150.0f, 200.0f}) {
        kq_tautomat *b = automat(dog, d, 0.0f, 0.0f);
        a->state = kq_automat_statefight;
        a->target = b;
        // Fills the target distance that the fight handler compares; without it the handler would
        // work on a stale value.
        kq_automat_checktarget(a);
        // 0x2 makes the blow land and 0x4 marks the end of the clip.
        a->actor->animevent = 0x2 | 0x4;
        kq_automat_managefight(a);
        EXPECT_EQ(a->nextgroupanim, d < 200.0f ? kq_automatgroupanim_fight : kq_automatgroupanim_walk) << d;
        EXPECT_EQ(b->life, d < 200.0f ? 245.0f : 255.0f) << d;
        EXPECT_EQ(b->state, d < 200.0f ? kq_automat_statehit : kq_automat_statewait) << d;
        EXPECT_EQ(a->state, d < 200.0f ? kq_automat_statefight : kq_automat_staterun) << d;
    }
    a->target = nullptr;
    kq_automat_managefight(a);
    EXPECT_EQ(a->state, kq_automat_statewait);
}

TEST_F(kq_automatcombattest, an_armed_fighter_beyond_reach_shoots_when_facing_the_target)
{
    kq_tautomat *a = automat(guard, 0.0f, 0.0f, 0.0f);
    kq_tautomat *b = automat(dog, 0.0f, 0.0f, 600.0f);
    kq_automat_setflagagressive(a);
    kq_tweapon *w = kq_automat_insertweapon(a, "gun");
    kq_weapon_setnbfirstproj(w, 5);
    a->target = b;
    kq_automat_checktarget(a);
    a->state = kq_automat_statefight;
    // Written after kq_automat_checktarget so that this value, not the actor's real heading,
    // decides whether the target is faced.
    a->targetdeltaangy = 0;
    kq_automat_managefight(a);
    EXPECT_EQ(a->nextgroupanim, kq_automatgroupanim_waitweapon);
    EXPECT_EQ(kq_weapon_getnbproj(w), 4);
    EXPECT_EQ(a->angy, a->targetangy);
    // The firing angle is exclusive too: a difference equal to the maximum holds the shot, and the
    // count stays at 4.
    a->targetdeltaangy = a->fireanglemax;
    kq_automat_managefight(a);
    EXPECT_EQ(kq_weapon_getnbproj(w), 4) << "not facing it";
    // The fire state shoots too, and flees when no longer aggressive.
    a->state = kq_automat_statefire;
    a->targetdeltaangy = 0;
    kq_automat_managefire(a);
    EXPECT_EQ(kq_weapon_getnbproj(w), 3);
    kq_automat_resetflagagressive(a);
    kq_automat_managefire(a);
    EXPECT_EQ(a->state, kq_automat_staterun);
    EXPECT_EQ(kq_weapon_getnbproj(w), 3);
}

TEST_F(kq_automatcombattest, hit_and_protect_end_with_their_clip)
{
    kq_tautomat *a = automat(guard, 0.0f, 0.0f, 0.0f);
    kq_tautomat *b = automat(dog, 100.0f, 0.0f, 0.0f);
    struct row {
        void (*handler)(kq_tautomat *);
        // A slot of -1 stands for the chase: the row then expects the walk group together with the
        // run state.
        int slot;
        bool target;
        int event;
        int state;
    };
    // Without a target, protecting stops at once even though the clip has not ended; with one, it
    // lasts until event 0x4. A hit waits for 0x4 in either case, then leads to walking, or to
    // running when there is a target.
    const row rows[] = {
        {kq_automat_managehit, kq_automatgroupanim_hit, false, 0, kq_automat_statehit},
        {kq_automat_managehit, kq_automatgroupanim_walk, false, 0x4, kq_automat_statewalk},
        {kq_automat_managehit, -1, true, 0x4, kq_automat_staterun},
        {kq_automat_manageprotect, kq_automatgroupanim_protect, false, 0, kq_automat_statewait},
        {kq_automat_manageprotect, kq_automatgroupanim_protect, true, 0, kq_automat_stateprotect},
        {kq_automat_manageprotect, -1, true, 0x4, kq_automat_staterun},
    };
    for (const row &r : rows) {
        a->state = r.handler == kq_automat_managehit ? kq_automat_statehit : kq_automat_stateprotect;
        a->target = r.target ? b : nullptr;
        // Set by hand because kq_automat_checktarget is not called here; it matches the real
        // distance between the two.
        a->targetdistance3d = 100.0f;
        a->actor->animevent = r.event;
        kq_automat_setang(a, 0, 0, 0);
        r.handler(a);
        EXPECT_EQ(a->state, r.state) << r.slot;
        if (r.slot >= 0)
            EXPECT_EQ(a->nextgroupanim, r.slot);
        else
            EXPECT_EQ(a->nextgroupanim, kq_automatgroupanim_walk) << "the chase, walking forward";
    }
}

TEST_F(kq_automatcombattest, two_hostile_families_fight_it_out_through_the_frame_step)
{
    families({{{0, 1}, kq_automatfamily_flagsearch | kq_automatfamily_flagenemi},
              {{1, 0}, kq_automatfamily_flagsearch | kq_automatfamily_flagenemi}});
    kq_tautomat *a = automat(guard, 0.0f, 0.0f, 0.0f);
    // 150 is within the fight distance of 200, so both can strike without closing in first.
    kq_tautomat *b = automat(dog, 150.0f, 0.0f, 0.0f);
    kq_automat_setfamily(b, 1);
    for (kq_tautomat *x : {a, b}) {
        kq_automat_setflagagressive(x);
        x->power = 100.0f;
    }
    int frames = 0;
    // The cap turns a stalemate into a failure instead of an endless loop. Either side may win, so
    // the checks only ask that one of them died.
    for (; frames < 2000 && a->life > 0.0f && b->life > 0.0f; frames++) {
        // Every clip lands its blow and ends at once.
        a->actor->animevent = b->actor->animevent = 0x6;
        kq_automat_manage(a);
        kq_automat_manage(b);
    }
    EXPECT_LT(frames, 2000);
    EXPECT_TRUE(a->life <= 0.0f || b->life <= 0.0f);
}

namespace {

// An automat at the level's camera on the sound bench, one sound per name.
class kq_automatcombatsound : public kq_soundtest {
protected:
    void SetUp() override
    {
        kq_soundtest::SetUp();
        // The global points at a member of this fixture, so TearDown must clear it before the
        // fixture is destroyed.
        ptr_tglobalbase.installedlevel = &level;
        actor = kq_actor_new();
        automat = kq_automat_new();
        kq_automat_setptractor(automat, actor);
        kq_automat_setsounddistance(automat, 1000.0f);
        kq_automat_setsounddead(automat, file("dead.wav", wave(samples(4000, 900))).c_str());
        kq_automat_setsoundhit(automat, file("hit.wav", wave(samples(4000, 500))).c_str());
    }
    void TearDown() override
    {
        // Voices stop before the automat whose sounds they play is freed, and the automat goes
        // before the actor attached to it.
        kq_sound_stopall();
        kq_automat_free(automat);
        kq_actor_free(actor);
        ptr_tglobalbase.installedlevel = nullptr;
        kq_soundtest::TearDown();
    }
    // The voices a blow started.
    int blow(float numlife, int flaghit)
    {
        // Silences voices left from the previous blow, so the count covers this blow alone.
        kq_sound_stopall();
        kq_automat_killlife(automat, nullptr, numlife, flaghit);
        int n = 0;
        for (int v = 0; v < kq_sound_nbvoice; v++)
            n += kq_sound_getstate(v) == kq_soundstate_playing ? 1 : 0;
        return n;
    }
    kq_tbase level = {};
    kq_tactor *actor = nullptr;
    kq_tautomat *automat = nullptr;
};

} // namespace

TEST_F(kq_automatcombatsound, a_hit_sounds_once_a_death_once_and_a_blow_on_the_dead_never)
{
    EXPECT_EQ(blow(5.0f, 0), 0) << "no hit without flaghit";
    EXPECT_EQ(blow(5.0f, 1), 1) << "the hit sound";
    EXPECT_EQ(blow(300.0f, 1), 1) << "the dead sound alone";
    EXPECT_EQ(automat->state, kq_automat_statedeath);
    EXPECT_EQ(blow(300.0f, 1), 0);
    // The silent first blow took life as well: 255 - 5 - 5 - 300 = -55, and the blow on the dead
    // automat changed nothing.
    EXPECT_EQ(automat->life, -55.0f);
}
