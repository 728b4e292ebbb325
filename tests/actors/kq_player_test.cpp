#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_automat.h"
#include "kq_base.h"
#include "kq_field.h"
#include "kq_player.h"
#include "kq_sys.h"
#include "kq_testautomat.h"
#include "kq_testsound.h"
#include "kq_xarray.h"

namespace {

constexpr int id = 7;
constexpr char notinstalled[] = "Error, base is not installed!";

// ---- the message handlers on the sound bench ----

// A player driving an automat of an actor at the level's camera, the
// hit and dead sounds set.
class kq_playersound : public kq_soundtest {
protected:
    void SetUp() override
    {
        kq_soundtest::SetUp();
        level.message = kq_xarray_newfreelist(sizeof(kq_tbasemessage));
        ptr_tglobalbase.installedlevel = &level;
        kq_automat_setmessageid(id);
        actor = kq_actor_new();
        automat = kq_automat_new();
        kq_automat_setptractor(automat, actor);
        for (int s = 0; s < kq_automatgroupanim_number; s++)
            automat->groupanim[s] = s;
        player = kq_player_new();
        kq_player_setactor(player, actor);
        kq_automat_setsoundhit(automat, file("hit.wav", wave(samples(4000, 900))).c_str());
        kq_automat_setsounddead(automat, file("dead.wav", wave(samples(4000, 300))).c_str());
    }
    void TearDown() override
    {
        kq_sound_stopall();
        kq_actor_freemessage(actor, -1);
        kq_automat_free(automat);
        kq_actor_free(actor);
        kq_automat_setmessageid(0);
        kq_xarray_free(level.message);
        ptr_tglobalbase.installedlevel = nullptr;
        kq_soundtest::TearDown();
    }
    void killlife(float numlife, int flaghit)
    {
        kq_tbasemessage *m = kq_actor_pushmessage(actor, kq_basemessage_killlife, 0, id);
        kq_actor_writemessagefloat(m, 1, numlife);
        kq_actor_writemessageint(m, 2, flaghit);
    }
    static int playing()
    {
        int n = 0;
        for (int v = 0; v < kq_sound_nbvoice; v++)
            n += kq_sound_getstate(v) == kq_soundstate_playing ? 1 : 0;
        return n;
    }
    kq_tbase level = {};
    kq_tactor *actor = nullptr;
    kq_tautomat *automat = nullptr;
    kq_tplayer *player = nullptr;
};

} // namespace

// A blow that leaves life shows the hit unless in fight; one that takes
// the rest leaves -1.0 and the dead sound.
TEST_F(kq_playersound, killlife_takes_life_shows_the_hit_outside_fight_and_sounds_the_end)
{
    struct row {
        float life, blow;
        int flaghit, state;
        float lifeafter;
        int stateafter, sounds;
    };
    const row rows[] = {
        {5.0f, 10.0f, 1, kq_player_statestandard, -1.0f, kq_player_statestandard, 1},
        {50.0f, 10.0f, 1, kq_player_statestandard, 40.0f, kq_player_statehit, 1},
        {50.0f, 10.0f, 1, kq_player_statefight, 40.0f, kq_player_statefight, 1},
        {50.0f, 10.0f, 0, kq_player_statestandard, 40.0f, kq_player_statestandard, 0},
    };
    for (const row &r : rows) {
        kq_sound_stopall();
        automat->life = r.life;
        automat->nextgroupanim = 0;
        player->state = r.state;
        killlife(r.blow, r.flaghit);
        EXPECT_EQ(kq_player_managemessage(player), 0);
        EXPECT_EQ(kq_actor_getnbmessage(actor), 0);
        EXPECT_EQ(automat->life, r.lifeafter) << r.life << " " << r.state;
        EXPECT_EQ(player->state, r.stateafter) << r.life << " " << r.state;
        EXPECT_EQ(automat->nextgroupanim, r.stateafter == kq_player_statehit ? kq_automatgroupanim_hit : 0);
        EXPECT_EQ(playing(), r.sounds) << r.life << " " << r.state;
    }
}

// ---- the step and the states in the automats' level ----

namespace {

// Frames of 16 ms; every group slot holds its own number; the floor of
// the empty level is at y 0.
class kq_playertest : public kq_testautomat {
protected:
    void SetUp() override
    {
        kq_testautomat::SetUp();
        kq_automat_setmessageid(id);
        a = automat(model("hero", {}), 0.0f, 0.0f, 0.0f);
        for (int s = 0; s < kq_automatgroupanim_number; s++)
            a->groupanim[s] = s;
        a->speedrot = 1.0f;
        p = kq_actor_createplayer(a->actor);
        ASSERT_NE(p, nullptr);
    }
    kq_tbasemessage *push(int type, int priority = 0)
    {
        return kq_actor_pushmessage(a->actor, type, priority, id);
    }
    kq_tautomat *a = nullptr;
    kq_tplayer *p = nullptr;
};

} // namespace

TEST_F(kq_playertest, new_and_free_need_an_installed_level)
{
    ptr_tglobalbase.installedlevel = nullptr;
    EXPECT_EQ(kq_player_new(), nullptr);
    EXPECT_EQ(kq_player_free(p), 0);
    EXPECT_EQ(messages(), std::vector<std::string>({notinstalled, notinstalled}));
    ptr_tglobalbase.installedlevel = level;
    EXPECT_EQ(a->player, p) << "left as it was";
    EXPECT_EQ(kq_player_free(nullptr), 0);
    for (int s = 0; s < kq_player_numstate; s++)
        EXPECT_NE(ptr_tglobalplayer.state[s], nullptr) << s;
    EXPECT_EQ(ptr_tglobalplayer.message[kq_basemessage_followpath], nullptr);
    EXPECT_EQ(ptr_tglobalplayer.message[kq_basemessage_wait], kq_automat_managemessagewait);
    EXPECT_EQ(ptr_tglobalplayer.message[kq_basemessage_killlife], kq_player_managemessagekilllife);
}

TEST_F(kq_playertest, createplayer_makes_the_automat_first_and_hands_its_player_back_after)
{
    kq_tactor *bare = actor(0, 100.0f, 0.0f, 0.0f);
    kq_tplayer *made = kq_actor_createplayer(bare);
    ASSERT_NE(bare->automat, nullptr);
    EXPECT_EQ(bare->automat->player, made);
    EXPECT_EQ(made->actor, bare);
    EXPECT_EQ(kq_actor_createplayer(bare), made);
    EXPECT_EQ(kq_actor_createplayer(nullptr), nullptr);

    // The automat's sheet asks for one.
    kq_tactor *asked = actor(0, 200.0f, 0.0f, 0.0f, true);
    kq_field_insertkey(asked->field, "createplayer", "1", "bool");
    kq_tautomat *au = kq_actor_createautomat(asked);
    ASSERT_NE(au->player, nullptr);
    EXPECT_EQ(au->player->actor, asked);
    EXPECT_EQ(au->player->headangxmin, 7168) << "-1024 from the sheet's default";
    EXPECT_EQ(au->player->headangxmax, 1024);
    EXPECT_STREQ(kq_field_getnamedkeyvalue(asked->field, "angxlimit"), "-1024,1024");
    EXPECT_STREQ(kq_field_getnamedkeycontrol(asked->field, "angxlimit"), "int2limit(-2048,0,0,2048)");
}

// The released player must not stay named by the automat it drove, nor
// by one it drove before.
TEST_F(kq_playertest, a_freed_or_moved_player_leaves_no_automat_pointing_at_it)
{
    kq_tautomat *b = automat(0, 100.0f, 0.0f, 0.0f);
    kq_player_setactor(p, b->actor);
    EXPECT_EQ(a->player, nullptr);
    EXPECT_EQ(b->player, p);
    kq_player_setactor(p, actor(0, 300.0f, 0.0f, 0.0f));
    EXPECT_EQ(b->player, p) << "an actor without an automat takes no player";
    kq_player_addref(p);
    EXPECT_EQ(kq_player_free(p), 0);
    EXPECT_EQ(b->player, p);
    EXPECT_EQ(kq_player_free(p), -1);
    EXPECT_EQ(b->player, nullptr);
    kq_automat_manage(b);
    kq_actor_uninstall(b->actor);
}

// A player sent to an actor takes the automat's link from the one it held,
// which stays whoever's it was: a script that made it frees it once, later.
TEST_F(kq_playertest, a_player_sent_to_an_actor_unlinks_the_one_its_automat_held_and_frees_nothing)
{
    kq_tplayer *second = kq_player_new();
    kq_player_setactor(second, a->actor);
    EXPECT_EQ(a->player, second);
    EXPECT_EQ(p->actor, nullptr);
    EXPECT_EQ(kq_player_getref(p), 0) << "still a live record";
    EXPECT_EQ(kq_player_free(p), -1) << "the script's own free is the only one";
    EXPECT_EQ(a->player, second);
    kq_tplayer *third = kq_player_new();
    kq_player_setactor(third, a->actor);
    EXPECT_EQ(a->player, third);
    EXPECT_EQ(second->actor, nullptr);
    kq_player_setactor(third, a->actor);
    EXPECT_EQ(a->player, third) << "its own player stays";
    EXPECT_EQ(kq_player_free(second), -1);
    EXPECT_EQ(a->player, third);
}

// Limits -1024 and 1024 are kept as 7168 and 1024: a pitch between them
// going down is held at 7168, going up at 1024, and 4096 counts as up.
TEST_F(kq_playertest, the_head_pitch_is_held_within_its_limits)
{
    kq_player_setheadangxlimit(p, -1024, 1024);
    ASSERT_EQ(std::vector<int>({p->headangxmin, p->headangxmax}), std::vector<int>({7168, 1024}));
    const int rows[][2] = {{6000, 7168}, {2000, 1024}, {4096, 1024}, {500, 500}, {7500, 7500}, {8192 + 300, 300}};
    for (const auto &r : rows) {
        a->actor->headang[0] = r[0];
        kq_player_managestandard(p);
        EXPECT_EQ(a->actor->headang[0], r[1]) << r[0];
    }
}

// Forward beats backward, backward beats the sides; left beats right as
// the side of a diagonal; each cell armed or not.
TEST_F(kq_playertest, the_inputs_pick_the_movement_group_and_the_move_vector)
{
    a->speedwalkleft = 0.3f;
    a->speedwalkright = 0.5f;
    struct row {
        int up, down, left, right, run, group;
    };
    const row rows[] = {
        {0, 0, 1, 1, 0, kq_automatgroupanim_walkleft},  {1, 0, 0, 0, 0, kq_automatgroupanim_walk},
        {1, 1, 0, 0, 0, kq_automatgroupanim_walk},      {0, 1, 0, 1, 0, kq_automatgroupanim_walkdownright},
        {1, 0, 1, 1, 1, kq_automatgroupanim_runupleft}, {0, 0, 0, 1, 1, kq_automatgroupanim_runright},
        {0, 0, 0, 0, 0, kq_automatgroupanim_wait},
    };
    for (const row &r : rows) {
        p->keyup = r.up;
        p->keydown = r.down;
        p->keyleft = r.left;
        p->keyright = r.right;
        p->keyrun = r.run;
        kq_player_managestandard(p);
        EXPECT_EQ(a->nextgroupanim, r.group) << r.up << r.down << r.left << r.right << r.run;
    }
    p->keyup = p->keydown = p->keyrun = 0;
    p->keyleft = p->keyright = 1;
    kq_player_managestandard(p);
    EXPECT_FLOAT_EQ(std::fabs(a->movex), 0.2f) << "right speed less left speed";
    EXPECT_FLOAT_EQ(a->movez, 0.0f);
}

TEST_F(kq_playertest, a_jump_start_ending_as_it_lands_goes_to_jump_which_lands_next_frame)
{
    a->jumpsize = 0.0f;
    p->keyjump = 1;
    kq_player_managestandard(p);
    ASSERT_EQ(p->state, kq_player_statejumpstart);
    EXPECT_EQ(a->jumplevel, -10.0f);
    EXPECT_NE(p->flags & kq_player_flagjump, 0);
    EXPECT_EQ(a->nextgroupanim, kq_automatgroupanim_jumpstart);
    a->jumplevel = 0.0f;
    a->actor->animevent = 0x4;
    kq_player_managejumpstart(p);
    EXPECT_EQ(p->state, kq_player_statejump) << "the animation's end overrides the landing";
    EXPECT_EQ(a->nextgroupanim, kq_automatgroupanim_jump);
    kq_player_managejump(p);
    EXPECT_EQ(p->state, kq_player_statejumpend);
    EXPECT_EQ(a->nextgroupanim, kq_automatgroupanim_jumpend);
    EXPECT_EQ(a->actor->animevent, 0);
    EXPECT_EQ(a->actor->pos[1], 0.0f);

    // Higher above the floor than the step, the jump input does nothing.
    p->state = kq_player_statestandard;
    kq_actor_setpos(a->actor, 0.0f, -200.0f, 0.0f);
    kq_player_managestandard(p);
    EXPECT_EQ(p->state, kq_player_statestandard);
}

// The step: a fall begins above the step height, life gone leads to death,
// death's end to dead with the queue emptied, dead hides the actor.
TEST_F(kq_playertest, the_step_falls_dies_and_lies_dead_hidden)
{
    kq_actor_setpos(a->actor, 0.0f, -200.0f, 0.0f);
    kq_player_manage(p);
    EXPECT_EQ(p->state, kq_player_statejump);
    EXPECT_EQ(a->jumplevel, -200.0f);
    a->life = 0.0f;
    a->flags |= kq_automat_flaghiddenwhendead;
    push(kq_basemessage_wait, 3);
    kq_player_manage(p);
    EXPECT_EQ(p->state, kq_player_statedeath);
    EXPECT_EQ(kq_actor_getnbmessage(a->actor), 0) << "a dead player drops messages of a priority";
    push(kq_basemessage_wait, 0);
    a->actor->animevent = 0x4;
    kq_player_managedeath(p);
    EXPECT_EQ(p->state, kq_player_statedead);
    EXPECT_EQ(kq_actor_getnbmessage(a->actor), 0);
    kq_player_managedead(p);
    EXPECT_EQ(a->life, -1.0f);
    EXPECT_EQ(a->actor->flags & kq_actor_flagdisplay, 0u);
    kq_player_ressurect(p, 30.0f);
    EXPECT_EQ(a->life, 30.0f);
    EXPECT_EQ(p->state, kq_player_statestandard);
}

TEST_F(kq_playertest, a_disable_message_switches_both_off_and_the_next_step_returns_at_once)
{
    push(kq_basemessage_disable);
    kq_player_manage(p);
    EXPECT_EQ(kq_player_isenabled(p), 0);
    EXPECT_EQ(kq_automat_isenabled(a), 0);
    EXPECT_EQ(kq_actor_getnbmessage(a->actor), 0);
    p->keyup = 1;
    a->inertiax = 1.0f;
    kq_player_manage(p);
    EXPECT_EQ(a->inertiax, 1.0f) << "not stepped";
    EXPECT_EQ(p->flags, kq_player_flagdisabled);
}

// No player handler follows a path: the message goes and the next one runs.
TEST_F(kq_playertest, a_followpath_message_is_dropped_without_stalling_the_queue)
{
    push(kq_basemessage_followpath);
    kq_tbasemessage *wait = push(kq_basemessage_wait);
    kq_actor_writemessageint(wait, 0, 1000);
    EXPECT_EQ(kq_player_managemessage(p), 1) << "the wait keeps the frame";
    EXPECT_EQ(kq_actor_getnbmessage(a->actor), 1);
    EXPECT_EQ(kq_actor_readmessageint(wait, 1), 16);

    // A message of somebody else at the head leaves everything waiting.
    kq_actor_freemessage(a->actor, -1);
    kq_actor_pushmessage(a->actor, kq_basemessage_disable, 0, id + 1);
    push(kq_basemessage_disable);
    EXPECT_EQ(kq_player_managemessage(p), 0);
    EXPECT_EQ(kq_actor_getnbmessage(a->actor), 2);
    EXPECT_EQ(kq_player_isenabled(p), 1);
}

// The automat only pushes out and runs its weapons while its player drives;
// a disabled player gives the actor back to it.
TEST_F(kq_playertest, the_level_frame_runs_the_player_after_its_automat)
{
    level->flags |= kq_base_flaginstalled;
    p->keyup = 1;
    kq_base_forcemanageautomat(level);
    EXPECT_NE(a->inertiaz, 0.0f) << "the player walked";
    EXPECT_EQ(p->flags & kq_player_flagmove, kq_player_flagmove);
    EXPECT_EQ(a->currentgroupanim, kq_automatgroupanim_walk);
    kq_player_disable(p);
    a->state = kq_automat_statewait;
    level->flags &= ~kq_base_flagautomatmanaged;
    kq_base_forcemanageautomat(level);
    EXPECT_EQ(a->currentgroupanim, kq_automatgroupanim_wait) << "the automat's own wait";
}

// A blow of another automat or a projectile shows on the player too.
TEST_F(kq_playertest, a_blow_that_leaves_life_puts_the_player_in_its_hit_state)
{
    a->life = 50.0f;
    kq_automat_killlife(a, nullptr, 10.0f, 1);
    EXPECT_EQ(a->life, 40.0f);
    EXPECT_EQ(p->state, kq_player_statehit);
    p->state = kq_player_statestandard;
    kq_automat_killlife(a, nullptr, 10.0f, 0);
    EXPECT_EQ(p->state, kq_player_statestandard) << "no hit shown";
}
