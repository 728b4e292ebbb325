/*
 * Runs level frames through kq_base_manage, or single steps through kq_base_manageactor and
 * kq_base_managelight, and checks what they leave in counters, flags and pools. Two small script
 * classes and two C callbacks count how often they are entered; install() hangs the level class
 * and a callback on the level by hand. A test usually places its actors, calls install(), binds
 * the walker class and then runs frames. The counters outside the fixture are shared by the tests,
 * so SetUp clears them. A frame is worth 16 clock units, which is where many of the expected
 * numbers come from.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_array.h"
#include "kq_base.h"
#include "kq_driver.h"
#include "kq_file.h"
#include "kq_light.h"
#include "kq_model.h"
#include "kq_particle.h"
#include "kq_plugin.h"
#include "kq_projectile.h"
#include "kq_scratchbuffer.h"
#include "kq_skin.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_testhost.h"
#include "kq_testlevelframe.h"
#include "kq_testzovcompile.h"
#include "kq_weapon.h"
#include "kq_xarray.h"
#include "kq_zov.h"
#include "kq_zovcall.h"

namespace {

// The level's label asks for one more pass (1 in pass 0, then 0).
const char *const levelsource = "class base\n"
                                "dim levelruns,int\n"
                                "label manage\n"
                                "pop $d1\n"
                                "add levelruns,1\n"
                                "mov $d0,1\n"
                                "sub $d0,$d1\n"
                                "ret\n";
// Every walker counts its own steps and the class all runs.
const char *const walkersource = "class walker\n"
                                 "dim steps,int\n"
                                 "dim walkerruns,int\n"
                                 "label manage\n"
                                 "pop $d1\n"
                                 "add steps,1\n"
                                 "add walkerruns,1\n"
                                 "mov $d0,0\n"
                                 "ret\n";

int callbackruns = 0;
std::vector<int> callbackpasses;

int managecb()
{
    callbackruns++;
    callbackpasses.push_back(kq_plugin_callbackgetintparameter(1));
    return 0;
}

int alwaysmore()
{
    callbackruns++;
    callbackpasses.push_back(kq_plugin_callbackgetintparameter(1));
    return 1;
}

int parentcalls = 0;

void parentgone(void *)
{
    parentcalls++;
}

class kq_basemanagetest : public kq_testlevelframe {
protected:
    void SetUp() override
    {
        kq_testlevelframe::SetUp();
        // A fixed seed makes the random light colours repeat, so light_colours_by_animation_type
        // can name them.
        kq_sys_setrandomseed(1234);
        callbackruns = 0;
        callbackpasses.clear();
        parentcalls = 0;
        ASSERT_EQ(kq_base_insertmodel(level, "m"), 0);
    }
    void TearDown() override
    {
        // Frees the buffers that kq_actor_clonevar gave to actors. Projectiles are not in this
        // array: their buffers are cells of projectilevar, so the tests take those cells out
        // themselves.
        for (int i = 0; i < level->nbactor; i++)
            kq_actor_freeclonedvar(level->actor[i]);
        kq_testlevelframe::TearDown();
    }
    // The level as start leaves it, with its class "base" and the callback.
    void install(bool withcallback = true)
    {
        kq_tzov *cls = compile("base.zov", levelsource);
        level->scriptclass = cls;
        // All label slots are set to -1 first, so that manage is the one label the level can run.
        for (int &l : level->label)
            l = -1;
        level->label[kq_base_labelmanage] = kq_zov_getlabeladress(cls, "manage");
        level->camerasector = -1;
        // One free list holds the projectiles and the other their clone variables. projectile()
        // takes a cell from each, so it can be called after install() and not before.
        level->projectile = kq_xarray_newfreelist(sizeof(kq_tprojectile));
        level->projectilevar = kq_xarray_newfreelist(64);
        if (withcallback) {
            callback = kq_plugin_callbackinsert("kq_base_managecb", reinterpret_cast<kq_tpluginfunction>(managecb), 1);
            level->callback[kq_base_callbackmanage] = callback;
        }
        level->flags |= kq_base_flaginstalled;
    }
    // Compiled on first use and then shared, so walkerruns adds up over the actors and rounds of a
    // test. steps() and the direct uses of walkerclass need this to have been called first.
    kq_tzov *walker()
    {
        if (walkerclass == nullptr)
            walkerclass = compile("walker.zov", walkersource);
        return walkerclass;
    }
    void bind(kq_tactor *a, kq_tzov *cls)
    {
        a->scriptclass = cls;
        for (int &l : a->label)
            l = -1;
        a->label[kq_actor_labelmanage] = kq_zov_getlabeladress(cls, "manage");
    }
    // Actors are placed before the level is installed.
    kq_tactor *actor(float lod = 0.0f, float camera = 0.0f)
    {
        // The installed flag is taken off around the insertion and put back if it was set, so
        // tests may also add actors after install().
        const bool running = (level->flags & kq_base_flaginstalled) != 0;
        level->flags &= ~kq_base_flaginstalled;
        const int i = kq_base_insertactor(level, "a", 0, 0, 0, 0, 0, 0, 0);
        if (running)
            level->flags |= kq_base_flaginstalled;
        kq_tactor *a = kq_base_getindexedactor(level, i);
        a->loddistance = lod;
        a->cameradistance = camera;
        a->timefactor = 256;
        return a;
    }
    kq_tactor *projectile(float lod, float camera, bool dead)
    {
        // The actor part sits at the start of the kq_tprojectile cell. Tests rely on that when
        // they compare the actor pointer with a cell pointer or cast it back to kq_tprojectile.
        auto *p = static_cast<kq_tprojectile *>(kq_xarray_insertcellend(level->projectile));
        kq_tactor *a = &p->actor;
        a->loddistance = lod;
        a->cameradistance = camera;
        a->flags = dead ? kq_actor_flagdead : 0;
        a->soundvoice = -1;
        // The actor is made its own parent so that parentgone fires when the projectile is
        // released, which gives the tests a count of releases.
        kq_actor_setparentclass(a, a, parentgone);
        a->clonedvar = kq_xarray_insertcellend(level->projectilevar);
        return a;
    }
    int global(kq_tzov *cls, const char *name)
    {
        return kq_zov_getvariableint(kq_zov_getnamedvariable(cls, name));
    }
    int steps(kq_tactor *a)
    {
        return kq_zov_getclonedvarint(walkerclass, static_cast<kq_uzovvar *>(a->clonedvar),
                                      kq_zov_getnamedclonedvar(walkerclass, "steps"));
    }
    kq_tzov *walkerclass = nullptr;
    kq_tplugincallback *callback = nullptr;
};

// In pass 0 the label answers 1 - 0 = 1 and in pass 1 it answers 1 - 1 = 0, so levelruns grows by
// 2 a frame while walkerruns and callbackruns grow by 1.
TEST_F(kq_basemanagetest, a_label_asking_once_more_runs_twice_and_actors_that_answered_0_do_not_rerun)
{
    kq_tactor *a = actor();
    install();
    bind(a, walker());
    for (int frame = 1; frame <= 2; frame++) {
        EXPECT_EQ(kq_base_manage(level), -1);
        EXPECT_EQ(global(level->scriptclass, "levelruns"), 2 * frame);
        EXPECT_EQ(global(walkerclass, "walkerruns"), frame);
        EXPECT_EQ(callbackruns, frame);
    }
    EXPECT_EQ(callbackpasses, (std::vector<int>{0, 0}));
    EXPECT_EQ(level->clock, 32);
    EXPECT_EQ(level->flags & (kq_base_flagmanaging | kq_base_flagautomatmanaged), kq_base_flagautomatmanaged);
    // The frames above returned -1 because no quit was asked; from here the result is the code
    // given to kq_base_setflagquit.
    kq_base_setflagquit(level, 0);
    EXPECT_EQ(kq_base_manage(level), 0);
}

TEST_F(kq_basemanagetest, a_callback_always_asking_gives_256_passes_and_one_script_error_a_frame)
{
    install(false);
    level->callback[kq_base_callbackmanage] =
        kq_plugin_callbackinsert("kq_base_managecb", reinterpret_cast<kq_tpluginfunction>(alwaysmore), 1);
    // Passes are numbered 0 to 255 and start again with each frame, so two frames give 512 calls.
    // The label stops asking after pass 1 and stays at 2 runs a frame. The console is cleared per
    // round, so each frame has to bring its own error.
    for (int frame = 1; frame <= 2; frame++) {
        kq_base_manage(level);
        EXPECT_EQ(callbackruns, 256 * frame);
        EXPECT_EQ(callbackpasses.back(), 255);
        EXPECT_EQ(global(level->scriptclass, "levelruns"), 2 * frame);
        int errors = 0;
        for (const std::string &line : capture.console)
            errors += line == "Zov execution error detected:" ? 1 : 0;
        EXPECT_EQ(errors, 1);
        capture.console.clear();
    }
}

// The lock stops the actor's class, its animation count and the light animation, and leaves the
// automat flag unset. The position history still moves on: the actor was placed at 0 and
// previouspos follows the new 5. Once unlocked, the animation count starts with its first 16.
TEST_F(kq_basemanagetest, a_locked_level_runs_only_its_label_and_the_callback)
{
    kq_tactor *a = actor();
    kq_tlight *light = kq_base_getindexedlight(level, kq_base_insertlight(level, "l"));
    light->animtype = kq_light_animpulse;
    light->animhighred = 200;
    install();
    bind(a, walker());
    a->pos[0] = 5.0f;
    kq_base_lock(level);
    kq_base_manage(level);
    EXPECT_EQ(light->red, 255);
    EXPECT_EQ(global(level->scriptclass, "levelruns"), 2);
    EXPECT_EQ(callbackruns, 1);
    EXPECT_EQ(global(walkerclass, "walkerruns"), 0);
    EXPECT_EQ(a->animcount, 0);
    EXPECT_EQ(a->previouspos[0], 5.0f);
    EXPECT_EQ(level->flags & kq_base_flagautomatmanaged, 0u);
    kq_base_unlock(level);
    kq_base_manage(level);
    EXPECT_EQ(light->red, 200);
    EXPECT_EQ(a->animcount, 16);
}

TEST_F(kq_basemanagetest, the_range_is_three_times_the_lod_distance_and_lod_0_is_unlimited)
{
    struct {
        float lod, camera;
        int runs, count;
    } cases[] = {{100.0f, 299.0f, 1, 16}, {100.0f, 300.0f, 0, 0}, {0.0f, 1.0e9f, 1, 16}, {0.5f, 1.0e9f, 1, 16}};
    install(false);
    for (const auto &c : cases) {
        level->flags &= ~kq_base_flaginstalled;
        kq_base_deleteactor(level, 0);
        kq_tactor *a = actor(c.lod, c.camera);
        level->flags |= kq_base_flaginstalled;
        bind(a, walker());
        const int before = global(walkerclass, "walkerruns");
        kq_base_manage(level);
        EXPECT_EQ(global(walkerclass, "walkerruns") - before, c.runs) << c.lod << " " << c.camera;
        EXPECT_EQ(a->animcount, c.count) << c.lod << " " << c.camera;
    }
}

// The far projectile is 1000 away with a limit of 3 * 100 = 300, so the frame passes over it
// though it is dead. The release gives back the cell and its clone cell and calls the parent once;
// the other two keep their addresses and their order in the list.
TEST_F(kq_basemanagetest, a_dead_projectile_in_range_goes_with_one_parent_callback_one_out_of_range_stays)
{
    install(false);
    projectile(0.0f, 0.0f, true);
    kq_tactor *far = projectile(100.0f, 1000.0f, true);
    kq_tactor *alive = projectile(0.0f, 0.0f, false);
    kq_base_manage(level);
    EXPECT_EQ(kq_xarray_getnbcell(level->projectile), 2);
    EXPECT_EQ(kq_xarray_getnbcell(level->projectilevar), 2);
    EXPECT_EQ(parentcalls, 1);
    EXPECT_EQ(kq_xarray_getptrcell(level->projectile), far);
    EXPECT_EQ(kq_xarray_getnextcell(level->projectile, far), alive);
    kq_base_manage(level);
    EXPECT_EQ(parentcalls, 1);
    for (kq_tactor *a : {far, alive})
        kq_xarray_deletecurrentcell(level->projectilevar, a->clonedvar);
}

TEST_F(kq_basemanagetest, a_dead_projectile_gives_its_queued_orders_back_to_the_pool)
{
    install(false);
    level->message = kq_xarray_newfreelist(sizeof(kq_tbasemessage));
    ptr_tglobalbase.installedlevel = level;
    kq_tactor *dead = projectile(0.0f, 0.0f, true);
    kq_tactor *alive = projectile(0.0f, 0.0f, false);
    // The orders are queued alternately for the two actors. Of the 6 messages, the 3 of the dead
    // one go and the 3 of the living one stay.
    for (int i = 0; i < 3; i++) {
        ASSERT_NE(kq_actor_pushmessage(dead, kq_basemessage_fire, 0, i), nullptr);
        ASSERT_NE(kq_actor_pushmessage(alive, kq_basemessage_fire, 0, i), nullptr);
    }
    kq_base_manage(level);
    EXPECT_EQ(parentcalls, 1);
    EXPECT_EQ(kq_xarray_getnbcell(level->message), 3);
    EXPECT_EQ(kq_actor_getnbmessage(alive), 3);
    kq_actor_freemessage(alive, -1);
    kq_xarray_deletecurrentcell(level->projectilevar, alive->clonedvar);
    ptr_tglobalbase.installedlevel = nullptr;
}

// The end takes two unlocked frames. The first marks the shot dead, and the emitter still follows
// it. The next releases the cell, and the emitter has to drop its pointer and be switched off, or
// it would follow whatever projectile is given that cell next.
TEST_F(kq_basemanagetest, the_frame_ends_a_spent_projectile_unless_locked_and_its_follower_stops_following)
{
    install(false);
    ptr_tglobalbase.installedlevel = level;
    kq_tweapon *weapon = kq_weapon_new();
    kq_tactor *shot = projectile(0.0f, 0.0f, false);
    reinterpret_cast<kq_tprojectile *>(shot)->weapon = weapon;
    reinterpret_cast<kq_tprojectile *>(shot)->age = 5;
    kq_particle_managerinstall(level);
    kq_tparticleemitter *follower = kq_particle_emitternew();
    kq_particle_managerinsertemitter(follower, 1);
    kq_particle_emittersetactor(follower, shot);
    kq_particle_emitterenable(follower, 1);

    level->flags |= kq_base_flaglock;
    kq_base_manage(level);
    EXPECT_EQ(reinterpret_cast<kq_tprojectile *>(shot)->age, 5) << "locked: no projectile step";
    level->flags &= ~kq_base_flaglock;
    kq_base_manage(level);
    EXPECT_NE(shot->flags & kq_actor_flagdead, 0u) << "life 0: spent on this frame";
    EXPECT_EQ(kq_particle_emittergetactor(follower), shot);
    kq_base_manage(level);
    EXPECT_EQ(kq_xarray_getnbcell(level->projectile), 0) << "released";
    EXPECT_EQ(parentcalls, 1);
    EXPECT_EQ(kq_particle_emittergetactor(follower), nullptr) << "the cell may be reused";
    EXPECT_EQ(kq_particle_emitterisenabled(follower), 0);
    kq_particle_manageruninstall();
    kq_weapon_free(weapon);
    ptr_tglobalbase.installedlevel = nullptr;
}

TEST_F(kq_basemanagetest, two_actors_of_one_class_keep_their_own_clone_variables)
{
    kq_tactor *a = actor();
    kq_tactor *b = actor();
    install(false);
    for (kq_tactor *x : {a, b}) {
        bind(x, walker());
        // The class is bound first, since the buffer holds that class's variables for this actor.
        ASSERT_NE(kq_actor_clonevar(x), nullptr);
    }
    kq_zov_setclonedvarint(walkerclass, static_cast<kq_uzovvar *>(a->clonedvar),
                           kq_zov_getnamedclonedvar(walkerclass, "steps"), 10);
    kq_base_manage(level);
    kq_base_manage(level);
    EXPECT_EQ(steps(a), 12);
    EXPECT_EQ(steps(b), 2);
}

// The growth is 16 * factor / 256: 128 gives 8 and 65536 gives 4096. A pause or a factor of 0
// gives none, yet lastcount still takes the count from before the step.
TEST_F(kq_basemanagetest, the_count_grows_by_frame_time_times_the_time_factor)
{
    struct {
        int factor;
        bool paused;
        int count;
    } cases[] = {{128, false, 8}, {128, true, 0}, {256, false, 16}, {65536, false, 4096}, {0, false, 0}};
    install(false);
    for (const auto &c : cases) {
        kq_tactor *a = actor();
        kq_actor_settimefactor(a, c.factor);
        if (c.paused)
            kq_actor_pauseanim(a);
        a->animcount = 100;
        kq_base_manageactor(level, a);
        EXPECT_EQ(a->animcount, 100 + c.count) << c.factor << " " << c.paused;
        EXPECT_EQ(a->lastcount, 100) << c.factor;
    }
}

// The actor is switched from clip 0 to clip 1. With blendanim -1 the blend starts from the clip
// that was left, at its last count 33, with factor 0.5; with blendanim 1 the factor is 1 at once.
// Each later frame adds 16 * 0.003 = 0.048, so 0.5 becomes 0.548, 0.596 and 0.644.
TEST_F(kq_basemanagetest, after_an_animation_change_the_blend_starts_at_initanimblend_and_grows_each_frame)
{
    struct {
        int blendanim; // of the new clip
        float first;
    } cases[] = {{-1, 0.5f}, {1, 1.0f}};
    install(false);
    kq_tmodel *model = kq_base_getindexedmodel(level, 0);
    if (model->skin == nullptr)
        model->skin = kq_skin_new();
    kq_tskin *skin = model->skin;
    for (int i = 0; i < 2; i++)
        kq_array_insertcellend(&skin->nbanim, reinterpret_cast<void **>(&skin->anim), sizeof(kq_tskinanim));
    skin->anim[0].blend = kq_skinanim_blendtypehalf;
    skin->anim[0].blendanim = -1;
    skin->anim[1].blend = kq_skinanim_blendtypefull;
    for (const auto &c : cases) {
        skin->anim[1].blendanim = c.blendanim;
        kq_tactor *a = actor();
        kq_actor_enableblendanim(a);
        a->lastcount = 33;
        a->currentanim = 1;
        kq_base_manageactor(level, a);
        EXPECT_EQ(a->playedanim, 1);
        EXPECT_EQ(a->animevent, 1);
        EXPECT_EQ(a->blendanimfactor, c.first) << c.blendanim;
        if (c.blendanim == -1) {
            EXPECT_EQ(a->blendanimnumber, 0);
            EXPECT_EQ(a->blendanimcount, 33);
        }
        float want = c.first;
        for (int frame = 0; frame < 3; frame++) {
            kq_base_manageactor(level, a);
            // want repeats the additions in float instead of using a closed formula, because the
            // comparison is exact.
            want = want >= 1.0f ? 1.0f : want + 16.0f * 0.003f;
            EXPECT_EQ(a->blendanimfactor, want) << c.blendanim << " frame " << frame;
        }
        EXPECT_EQ(a->animevent, 0);
    }
}

// State 2 is playing and 1 is waiting. At 200 the actor is beyond its sound distance of 100: the
// looping sound (flag 0x4) falls back to waiting, while the one-shot goes to 0 and stays there
// when the actor returns.
TEST_F(kq_basemanagetest, a_looping_sound_waits_again_when_its_actor_leaves_a_one_shot_ends)
{
    // Sound output is off: a start gives no voice and the actor keeps
    // waiting, trying each frame.
    struct {
        int flags;
        std::vector<int> states; // after each frame at 50, 200, 50
    } cases[] = {{0x4, {2, 1, 1}}, {0, {2, 0, 0}}};
    install(false);
    for (const auto &c : cases) {
        kq_tactor *a = actor();
        kq_str_copy(a->soundname, "none.wav");
        a->sounddistance = 100.0f;
        a->soundflags = c.flags;
        a->soundstate = 2;
        a->soundvoice = 3;
        std::vector<int> states;
        for (float x : {50.0f, 200.0f, 50.0f}) {
            a->pos[0] = x;
            kq_base_manageactor(level, a);
            states.push_back(a->soundstate);
        }
        EXPECT_EQ(states, c.states) << c.flags;
    }
}

TEST_F(kq_basemanagetest, stopping_a_sound_forgets_a_waiting_one_and_ends_a_playing_one)
{
    for (int state : {0, 1, 2}) {
        kq_tactor *a = actor();
        a->soundstate = state;
        a->soundvoice = 3;
        kq_actor_stopsound(a);
        EXPECT_EQ(a->soundstate, 0) << state;
        EXPECT_EQ(a->soundvoice, -1) << state;
    }
    kq_actor_stopsound(nullptr);
}

// Frequency 0 leaves random and fire lights as they are but puts a pulse on its high colour. The
// moving pulse gives 255 times the cosine of 11.25, 22.5 and 33.75 degrees, cut to whole numbers:
// 250.1, 235.6 and 212.0. The random row depends on the seed set in SetUp.
TEST_F(kq_basemanagetest, light_colours_by_animation_type)
{
    struct {
        int type, frequency;
        std::vector<int> reds; // after each of three frames
    } cases[] = {
        {kq_light_animrandom, 0, {7, 7, 7}},
        {kq_light_animfire, 0, {7, 7, 7}},
        {kq_light_animpulse, 0, {255, 255, 255}},
        {kq_light_animrandom, 1000, {255, 10, 255}},
        // phase 16, 32, 48: cos of 256, 512 and 768 engine units
        {kq_light_animpulse, 4096, {250, 235, 212}},
        {kq_light_animnone, 1000, {7, 7, 7}},
    };
    for (const auto &c : cases) {
        kq_tlight *l = kq_light_new();
        l->red = 7;
        l->animtype = c.type;
        l->animfrequency = c.frequency;
        l->animlowred = 10;
        l->animhighred = 255;
        std::vector<int> reds;
        for (int frame = 0; frame < 3; frame++) {
            kq_base_managelight(level, l);
            reds.push_back(l->red);
        }
        EXPECT_EQ(reds, c.reds) << c.type << " " << c.frequency;
        kq_light_disable(l);
        l->red = 1;
        kq_base_managelight(level, l);
        EXPECT_EQ(l->red, 1);
        kq_light_free(l);
    }
}

TEST_F(kq_basemanagetest, reports)
{
    // Start, the automat step and sequence 0's opening inside it; end and
    // the drawing of sequence 0; the further sequences; the flush.
    kq_base_manage(level);
    // messages() hands over the collected reports and empties the list, which is why the next
    // check sees one line and not eight.
    EXPECT_EQ(messages(), std::vector<std::string>(7, "Error, base is not installed!"));
    install(false);
    kq_base_startmanage(level);
    kq_base_startmanage(level);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Error, base is allready managing!"}));
    kq_base_endmanage(level);
    kq_base_endmanage(level);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Error, base is not managing!"}));
    kq_base_forcemanageautomat(nullptr);
    kq_base_forcemanageautomat(level);
    EXPECT_NE(level->flags & kq_base_flagautomatmanaged, 0u);
}

} // namespace
