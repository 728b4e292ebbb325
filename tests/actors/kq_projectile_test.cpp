/*
 * Checks the life of a projectile from a weapon's shot through flight, bounces and strikes to its
 * removal, and what happens to it when the weapon is released first. The fixture builds a level by
 * hand around one shooter with one weapon. A test tunes the weapon, creates a projectile with
 * shoot() or kq_weapon_fire, then advances it with frame(), which steps 16 ms and counts the
 * sounds started. Collisions with the level come from the function a test stores in answer, so
 * bounces need no geometry. Tuning has to be set before shoot() where creation copies it into the
 * projectile, and a script class has to be compiled before the shot that uses it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_automat.h"
#include "kq_base.h"
#include "kq_file.h"
#include "kq_model.h"
#include "kq_particle.h"
#include "kq_plugin.h"
#include "kq_projectile.h"
#include "kq_scn3d.h"
#include "kq_sys.h"
#include "kq_testsound.h"
#include "kq_testzovcompile.h"
#include "kq_weapon.h"
#include "kq_world3d.h"
#include "kq_xarray.h"
#include "kq_zov.h"
#include "kq_zovcall.h"

namespace {

// The level's answer to a swept test: non-zero for a hit, with its normal.
using answerer = std::function<int(float *normal)>;
// Kept outside the fixture because the callback is a plain function with no object to reach. SetUp
// and TearDown both empty it, so a lambda that captured a test's locals can't be called after that
// test.
answerer answer;

// With no answer stored it reports no hit, so projectiles fly freely unless a test asks otherwise.
int cylindercallback()
{
    float normal[3] = {0.0f, 0.0f, 0.0f};
    const int hit = answer ? answer(normal) : 0;
    // Slots 6 to 8 go back with the values they came in with and 9 to 11 take the normal, so a
    // test's answer decides the hit and its direction and nothing else.
    for (int k = 0; k < 3; k++) {
        kq_plugin_callbacksetfloatparameter(6 + k, kq_plugin_callbackgetfloatparameter(6 + k));
        kq_plugin_callbacksetfloatparameter(9 + k, normal[k]);
    }
    return hit;
}

// The two ids must differ, since launched() tells the emitters apart by userid alone.
constexpr int hitbundle = 7;
constexpr int impactbundle = 8;

// Both labels count their runs, and install keeps its argument so that a test can compare it with
// the projectile's address. Uninstall ends with 7 so that its result can't be mistaken for the 0
// that deleting a null projectile returns.
constexpr const char *shotsource = "class shot\n"
                                   "dim installs,int\n"
                                   "dim uninstalls,int\n"
                                   "dim got,long\n"
                                   "label install\n"
                                   "  pop $a0\n"
                                   "  mov got,$a0\n"
                                   "  add installs,1\n"
                                   "  end 0\n"
                                   "label uninstall\n"
                                   "  add uninstalls,1\n"
                                   "  end 7\n";

// A level installed by hand on the sound bench: one model, a table of
// actors with automats, the projectile lists, collisions answered by the
// test, and two stopped emitters standing for the weapon's particle
// bundles, so that a launch restarts them and places them.
class kq_projectiletest : public kq_soundtest {
protected:
    void SetUp() override
    {
        kq_soundtest::SetUp();
        // With each frame fixed at 16 ms, distances can be worked out by hand: a speed of 0.5
        // covers 8 units a frame. The fixed seed makes the random spins repeat from run to run.
        kq_sys_forcetimer(16);
        kq_sys_setrandomseed(4321);
        answer = nullptr;
        model = kq_model_new();
        kq_model_setcolcylinder(model, 20.0f, 5.0f);
        // One model makes 0 the only valid index, which the refusal test relies on.
        level.nbmodel = 1;
        level.model = &model;
        level.projectile = kq_xarray_newfreelist(sizeof(kq_tprojectile));
        level.callback[kq_base_callbacktestcol3dcylinder] = kq_plugin_callbackinsert(
            "kq_base_testcol3dcylindercb", reinterpret_cast<kq_tpluginfunction>(cylindercallback), 0);
        // kq_projectile_manage takes no argument, so the global pointer is its way to this level.
        ptr_tglobalbase.installedlevel = &level;
        kq_particle_managerinstall(&level);
        for (int id : {hitbundle, impactbundle}) {
            kq_tparticleemitter *e = kq_particle_emitternew();
            kq_particle_managerinsertemitter(e, id);
            // The stopped flag is what launched() looks at: found cleared later, it shows that a
            // launch restarted the emitter.
            e->flags |= kq_particle_emitterflagstopped;
        }
        shooter = target(0.0f, 0.0f, 0.0f);
        weapon = kq_automat_insertweapon(shooter->automat, "gun");
        kq_weapon_setsounddistance(weapon, 1000.0f);
        // At 16 ms a frame this lasts about 62 frames, so a test that runs only a few doesn't lose
        // its projectile to age.
        kq_weapon_setprojectilelife(weapon, 1000);
        kq_weapon_setprojectileparticlehit(weapon, hitbundle);
        kq_weapon_setprojectileparticleimpact(weapon, impactbundle);
        kq_weapon_setpower(weapon, 10.0f);
        tone = file("tone.wav", wave(samples(4000, 900)));
    }
    void TearDown() override
    {
        kq_sound_stopall();
        answer = nullptr;
        kq_particle_manageruninstall();
        level.nbactor = 0; // automats going look for aimers in the table
        // Each automat takes its weapons with it, and releasing a weapon detaches the projectiles
        // that name it, so the projectile list has to be freed after this loop.
        for (kq_tactor *a : actors) {
            kq_automat_free(a->automat);
            kq_actor_free(a);
        }
        kq_xarray_free(level.projectile);
        // Null except in the test that gives the level clone buffers.
        kq_xarray_free(level.projectilevar);
        kq_plugin_callbackdelete(level.callback[kq_base_callbacktestcol3dcylinder]);
        kq_plugin_callbackfree();
        kq_model_free(model, nullptr);
        if (level.world != nullptr)
            kq_world3d_free(level.world);
        // Only tests that called compileshot() have a class to free, and it goes after the weapon
        // and the projectiles that refer to it.
        if (cls != nullptr) {
            kq_zov_free(cls);
            kq_testzovcompile_finish();
            kq_zov_compilefreedirectives();
        }
        ptr_tglobalbase.installedlevel = nullptr;
        kq_soundtest::TearDown();
    }
    // A living actor of the model with an automat of 100 life.
    kq_tactor *target(float x, float y, float z)
    {
        kq_tactor *a = kq_actor_new();
        kq_actor_setmodelindex(&level, a, 0);
        kq_actor_setcolcylinder(a, 20.0f, 5.0f);
        kq_actor_setcolcylinderid(a, 1);
        kq_actor_setpos(a, x, y, z);
        kq_actor_resetpos(a);
        // A new projectile starts with the same -1, so sectors play no part until a test assigns
        // them.
        a->currentsector = -1;
        kq_tautomat *au = kq_automat_new();
        kq_automat_setptractor(au, a);
        au->life = 100.0f;
        actors.push_back(a);
        // push_back may move the vector's storage, so the level's pointer is taken again after
        // every insertion, along with the count.
        level.actor = actors.data();
        level.nbactor = static_cast<int32_t>(actors.size());
        return a;
    }
    // Goes straight to kq_projectile_create, without the offset and head turn of kq_weapon_fire,
    // so the flight starts at the origin. The class is null and no script runs unless
    // compileshot() came first.
    kq_tprojectile *shoot(int angx = 0, int angy = 0)
    {
        return kq_projectile_create(0, weapon, cls, weapon->projectilelabel[0], weapon->projectilelabel[1],
                                    weapon->projectilelabel[2], 0.0f, 0.0f, 0.0f, angx, angy, 0);
    }
    kq_tzov *compileshot()
    {
        // The source is offered as a file in memory just for the compile and withdrawn right
        // after. The size leaves out the string's closing zero.
        kq_filememory_directinstall("shot.zov", shotsource, static_cast<int>(std::string(shotsource).size()));
        cls = kq_zov_compile("shot.zov");
        kq_filememory_uninstall("shot.zov");
        kq_weapon_setprojectileclass(weapon, cls);
        return cls;
    }
    // Reads the class's own variable, not the copy in a projectile's clone buffer; the two can
    // differ.
    int var(const char *name) { return kq_zov_getvariableint(kq_zov_getnamedvariable(cls, name)); }
    // The voices one frame of projectiles started.
    int frame()
    {
        // Silencing everything first keeps sounds from an earlier frame out of the count.
        kq_sound_stopall();
        kq_projectile_manage();
        int n = 0;
        for (int v = 0; v < kq_sound_nbvoice; v++)
            n += kq_sound_getstate(v) == kq_soundstate_playing ? 1 : 0;
        return n;
    }
    // Where the emitter of the bundle was placed, when it was launched.
    bool launched(int bundle, float *at)
    {
        // The position is filled in even if the emitter is still stopped, so it means something
        // only when the result is true. An unknown id leaves the array untouched.
        for (int i = 0; i < kq_particle_managergetnbemitter(); i++) {
            kq_tparticleemitter *e = kq_particle_managergetindexedemitter(i);
            if (e->userid != bundle)
                continue;
            kq_particle_emittergetpos(e, &at[0], &at[1], &at[2]);
            return (e->flags & kq_particle_emitterflagstopped) == 0;
        }
        return false;
    }
    float life(const kq_tactor *a) const { return a->automat->life; }
    // Zeroed so that world and projectilevar stay null unless a test sets them.
    kq_tbase level = {};
    kq_tmodel *model = nullptr;
    // Owns the storage that level.actor points into. The shooter is its first entry and is freed
    // with the rest.
    std::vector<kq_tactor *> actors;
    kq_tactor *shooter = nullptr;
    // Belongs to the shooter's automat, which frees it; TearDown doesn't free it separately.
    kq_tweapon *weapon = nullptr;
    kq_tzov *cls = nullptr;
    std::string tone;
};

} // namespace

// ---- the weapon's shot ----

TEST_F(kq_projectiletest, a_shot_starts_at_the_offset_turned_about_the_shooters_head)
{
    shooter->automat->headheight = -180.0f;
    kq_weapon_setprojectilepos(weapon, 50.0f, -100.0f, 50.0f);
    kq_actor_setang(shooter, 0, 300, 40);
    kq_tprojectile *p = nullptr;
    // The position 9, 9, 9 and the angles 1 and 2 are there to be ignored: the checks below find
    // neither in the projectiles. The first shot is for the angles, the second, with the shooter
    // back at 0, for the position.
    ASSERT_EQ(kq_weapon_fire(weapon, 9.0f, 9.0f, 9.0f, 0, 1, 2), kq_weapon_firetypeproj);
    kq_actor_setang(shooter, 0, 0, 0);
    ASSERT_EQ(kq_weapon_fire(weapon, 9.0f, 9.0f, 9.0f, 0, 1, 2), kq_weapon_firetypeproj);
    p = static_cast<kq_tprojectile *>(kq_xarray_getptrcell(level.projectile));
    ASSERT_NE(p, nullptr);
    // Actors face -z: at angle 0 the turn negates x and z.
    EXPECT_EQ(std::vector<float>(p->actor.pos, p->actor.pos + 3), std::vector<float>({-50.0f, -100.0f, -50.0f}));
    auto *first = static_cast<kq_tprojectile *>(kq_xarray_getnextcell(level.projectile, p));
    ASSERT_NE(first, nullptr) << "the newest is in front";
    EXPECT_EQ(std::vector<int>(first->actor.ang, first->actor.ang + 3), std::vector<int>({0, 300, 40}))
        << "the shooter's angles, not the arguments";
    EXPECT_EQ(p->weapon, weapon);

    // The turn is about the head at y -180, and the offset's y of -100 lies 80 from it. However
    // the head is turned, the start has to stay sqrt(2500 + 6400 + 2500), about 106.8, from that
    // point.
    const float reach = std::sqrt(50.0f * 50.0f + 80.0f * 80.0f + 50.0f * 50.0f);
    for (int head : {1024, 2048}) {
        kq_actor_setang(shooter, 100, 0, 0);
        kq_actor_setheadang(shooter, head, 0, 0);
        ASSERT_EQ(kq_weapon_fire(weapon, 0.0f, 0.0f, 0.0f, 24, 0, 0), kq_weapon_firetypeproj);
        p = static_cast<kq_tprojectile *>(kq_xarray_getptrcell(level.projectile));
        const float dx = p->actor.pos[0], dy = p->actor.pos[1] + 180.0f, dz = p->actor.pos[2];
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), reach, 1e-3f) << head;
        // The three x angles add up: 24 + 100 + 1024 = 1148 in the first pass and 24 + 100 + 2048
        // = 2172 in the second.
        EXPECT_EQ(p->actor.ang[0], 124 + head) << "aim: argument, body and head";
        int ax = 0, ay = 0, az = 0;
        kq_actor_getang(shooter, &ax, &ay, &az);
        EXPECT_EQ(std::vector<int>({ax, ay, az}), std::vector<int>({100, 0, 0})) << "restored";
    }
    const int before = kq_xarray_getnbcell(level.projectile);
    // Only the automat's link to its actor is cut, and it is put back before the count is checked;
    // the actor keeps its automat throughout.
    shooter->automat->actor = nullptr;
    EXPECT_EQ(kq_weapon_fire(weapon, 0.0f, 0.0f, 0.0f, 0, 0, 0), kq_weapon_firetypenone);
    shooter->automat->actor = shooter;
    EXPECT_EQ(kq_xarray_getnbcell(level.projectile), before) << "no shooter, no projectile";
}

// ---- creation and deletion ----

TEST_F(kq_projectiletest, create_refuses_a_model_outside_the_table_and_a_null_weapon)
{
    struct refusal {
        int model;
        kq_tweapon *w;
    };
    // With one model, -1 and 1 are the nearest indices outside the table, and 0x7fffffff, the
    // largest int, would expose a bounds check that overflows. The last row has a valid model, so
    // only the null weapon can cause the refusal.
    for (const refusal &r : {refusal{-1, weapon}, refusal{1, weapon}, refusal{0x7fffffff, weapon},
                             refusal{0, nullptr}})
        EXPECT_EQ(kq_projectile_create(r.model, r.w, nullptr, 0, 0, 0, 0.0f, 0.0f, 0.0f, 0, 0, 0), nullptr)
            << r.model;
    EXPECT_EQ(kq_xarray_getnbcell(level.projectile), 0);
    EXPECT_EQ(kq_projectile_delete(nullptr), 0);
    EXPECT_EQ(kq_projectile_getweapon(nullptr), nullptr);
    EXPECT_EQ(kq_projectile_getactor(nullptr), nullptr);
}

TEST_F(kq_projectiletest, create_fills_the_actor_and_the_flight_from_the_weapon)
{
    kq_weapon_setprojectilegravityspeed(weapon, 2.0f);
    kq_weapon_setprojectilespeed(weapon, 0.25f);
    kq_tprojectile *p = kq_projectile_create(0, weapon, nullptr, 0, 0, 0, 1.0f, 2.0f, 3.0f, 0, 2048, 0);
    ASSERT_NE(p, nullptr);
    kq_tactor *a = kq_projectile_getactor(p);
    // The actor sits at the very start of the projectile, so both share one address and a pointer
    // to one can be cast to the other.
    EXPECT_EQ(static_cast<void *>(a), static_cast<void *>(p));
    EXPECT_EQ(kq_projectile_getweapon(p), weapon);
    EXPECT_EQ(a->flags, kq_actor_flagblendanim) << "hidden: the weapon does not show its projectiles";
    EXPECT_EQ(a->model, model);
    EXPECT_EQ(std::vector<float>({a->colcylinderheight, a->colcylinderradius}), std::vector<float>({20.0f, 5.0f}));
    // All three remembered positions must equal the start, otherwise the first frame could measure
    // a movement from somewhere else.
    EXPECT_EQ(std::vector<float>(a->firstpos, a->firstpos + 3), std::vector<float>({1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(std::vector<float>(a->colpos, a->colpos + 3), std::vector<float>({1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(std::vector<float>(a->previouspos, a->previouspos + 3), std::vector<float>({1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(a->ang[1], 2048);
    EXPECT_EQ(a->currentsector, -1);
    EXPECT_EQ(a->colcylinderid, 1);
    EXPECT_EQ(a->blendanimfactor, 1.0f);
    EXPECT_EQ(a->timefactor, 256);
    EXPECT_EQ(a->clonedvar, nullptr) << "no class";
    EXPECT_FLOAT_EQ(p->gravityspeed, 1.0f) << "angle x 0: half the weapon's";
    EXPECT_EQ(p->speed, 0.25f);
    EXPECT_EQ(p->starty, 2.0f);
    // A quarter turn about y: (0, 0, 1) turned lies along x.
    EXPECT_NEAR(std::fabs(p->directionx), 1.0f, 1e-5f);
    EXPECT_NEAR(p->directionz, 0.0f, 1e-5f);

    kq_weapon_setprojectiledisplay(weapon, 1);
    std::vector<int> spins;
    for (int i = 0; i < 40; i++) {
        kq_tprojectile *q = shoot();
        EXPECT_NE(q->actor.flags & kq_actor_flagdisplay, 0u);
        spins.insert(spins.end(), {q->spinx, q->spiny, q->spinz});
    }
    // Forty shots give 120 spins. Each must lie within -16 to 16, and both signs must turn up,
    // which rules out a range that covers only one side of 0.
    int low = 0, high = 0;
    for (int s : spins) {
        EXPECT_GE(s, -16);
        EXPECT_LE(s, 16);
        low += s < 0 ? 1 : 0;
        high += s > 0 ? 1 : 0;
    }
    EXPECT_GT(low, 0);
    EXPECT_GT(high, 0);
}

TEST_F(kq_projectiletest, the_install_label_runs_once_and_its_variables_land_in_the_clone_buffer)
{
    ASSERT_NE(compileshot(), nullptr);
    // The cell size comes from the class, so the list can only be made after compiling, and it
    // must exist before the shot for the projectile to get a buffer.
    level.projectilevar = kq_xarray_newfreelist(kq_zov_getsizeclonedvar(cls));
    kq_tprojectile *p = shoot();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(var("installs"), 1);
    EXPECT_EQ(kq_zov_getvariablevoid(kq_zov_getnamedvariable(cls, "got")), p) << "the projectile is the argument";
    ASSERT_NE(p->actor.clonedvar, nullptr);
    auto *clone = static_cast<kq_uzovvar *>(p->actor.clonedvar);
    EXPECT_EQ(kq_zov_getclonedvarint(cls, clone, kq_zov_getnamedclonedvar(cls, "installs")), 1);
    EXPECT_EQ(p->actor.label[kq_actor_labeluninstall], kq_zov_getlabeladress(cls, "uninstall"));

    // The class's variable is set to 40 while the projectile's buffer still holds 0. Delete loads
    // the buffer before running the label, so the count ends at 1 and not 41.
    kq_zov_setvariableint(kq_zov_getnamedvariable(cls, "uninstalls"), 40);
    EXPECT_EQ(kq_projectile_delete(p), 7) << "the label's result";
    EXPECT_EQ(var("uninstalls"), 1) << "the buffer was restored first";
    // Delete marks the cell dead without releasing it, which is why p can still be read here.
    EXPECT_NE(p->actor.flags & kq_actor_flagdead, 0u);
    EXPECT_EQ(kq_zov_getclonedvarint(cls, clone, kq_zov_getnamedclonedvar(cls, "uninstalls")), 0)
        << "not saved back";
}

// Without clone buffers both runs add to the class's own variable, so it reaches 2. With buffers
// each run would start again from the saved value.
TEST_F(kq_projectiletest, deleting_twice_runs_the_uninstall_label_twice)
{
    ASSERT_NE(compileshot(), nullptr);
    kq_tprojectile *p = shoot();
    EXPECT_EQ(p->actor.clonedvar, nullptr) << "the level keeps no buffers";
    kq_projectile_delete(p);
    kq_projectile_delete(p);
    EXPECT_EQ(var("uninstalls"), 2);
}

// ---- flight ----

TEST_F(kq_projectiletest, life_0_ends_on_the_first_frame_with_area_damage_between_the_cylinders)
{
    kq_weapon_setprojectilelife(weapon, 0);
    kq_weapon_setprojectiledamagedistance(weapon, 100.0f);
    kq_weapon_setsoundhit(weapon, tone.c_str());
    kq_weapon_setsoundimpact(weapon, tone.c_str());
    kq_tactor *near = target(60.0f, 0.0f, 0.0f);
    kq_tactor *edge = target(95.0f, 0.0f, 0.0f);
    kq_tactor *far = target(120.0f, 0.0f, 0.0f);
    kq_tprojectile *p = shoot();
    EXPECT_EQ(frame(), 3) << "two hit sounds, one impact";
    EXPECT_NE(p->actor.flags & kq_actor_flagdead, 0u);
    // 60 and 95 apart, less both radii of 5.
    EXPECT_FLOAT_EQ(life(near), 95.0f);
    EXPECT_FLOAT_EQ(life(edge), 98.5f);
    EXPECT_FLOAT_EQ(life(far), 100.0f);
    EXPECT_FLOAT_EQ(life(shooter), 100.0f) << "never the shooter";
    float at[3] = {};
    ASSERT_TRUE(launched(hitbundle, at));
    EXPECT_EQ(std::vector<float>(at, at + 3), std::vector<float>({60.0f, -10.0f, 0.0f})) << "half the cylinder up";
    ASSERT_TRUE(launched(impactbundle, at));
    EXPECT_EQ(std::vector<float>(at, at + 3), std::vector<float>({0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(frame(), 0) << "a removed projectile is not ended again";
    EXPECT_FLOAT_EQ(life(near), 95.0f);
}

TEST_F(kq_projectiletest, up_to_a_gravity_of_0_01_it_flies_straight_above_it_on_an_arc)
{
    kq_weapon_setprojectilespeed(weapon, 0.5f);
    // Exactly 0.01 still counts as straight flight: 0.5 * 16 = 8 units along -z, with no drop and
    // no spin.
    kq_weapon_setprojectilegravityspeed(weapon, 0.01f);
    kq_tprojectile *p = shoot();
    frame();
    EXPECT_EQ(std::vector<float>(p->actor.pos, p->actor.pos + 3), std::vector<float>({0.0f, 0.0f, -8.0f}));
    EXPECT_EQ(std::vector<int>(p->actor.ang, p->actor.ang + 3), std::vector<int>({0, 0, 0})) << "no tumble";

    kq_weapon_setprojectilegravityspeed(weapon, 2.0f);
    kq_weapon_setprojectilegravityfactor(weapon, 0.001f);
    // At angle x 0 the projectile gets half the weapon's gravity speed, so v is 1.0 in the arc
    // formula below.
    kq_tprojectile *q = shoot();
    const int spin[3] = {q->spinx, q->spiny, q->spinz};
    frame();
    frame();
    // Spin is applied per millisecond, so two frames of 16 turn each axis by 32 times its spin.
    EXPECT_EQ(std::vector<int>(q->actor.ang, q->actor.ang + 3),
              std::vector<int>({32 * spin[0], 32 * spin[1], 32 * spin[2]}));
    EXPECT_NEAR(q->actor.pos[2], -16.0f, 1e-4f);
    // y = start - v t + g t t at the arc's time before the frame: 16 ms.
    EXPECT_NEAR(q->actor.pos[1], -1.0f * 16.0f + 0.001f * 256.0f, 1e-4f);
    // The arc's time grows after the height is computed, so the second frame used 16 for its
    // height and leaves 32 behind.
    EXPECT_EQ(q->gravitytime, 32);
}

TEST_F(kq_projectiletest, a_floor_bounce_takes_the_weapons_share_off_and_sounds_only_when_fast)
{
    struct bounce {
        float speed;
        int voices;
    };
    kq_weapon_setsoundrebound(weapon, tone.c_str());
    kq_weapon_setprojectilegravityspeed(weapon, 1.0f);
    kq_weapon_setprojectilegravityfactor(weapon, 0.001f);
    // The losses are divisors: 4 takes a quarter off and 2 takes half. The gravity speed starts at
    // 0.5, half the weapon's, and comes out as 0.5 - 0.5 / 4 = 0.375.
    kq_weapon_setprojectilegravityenergylost(weapon, 4.0f);
    kq_weapon_setprojectilespeedenergylost(weapon, 2.0f);
    // Heights grow towards negative y, so a normal of -1 in y faces up and stands for a floor.
    answer = [](float *n) {
        n[1] = -1.0f;
        return 1;
    };
    for (const bounce &b : {bounce{0.5f, 1}, bounce{0.005f, 0}}) {
        kq_weapon_setprojectilespeed(weapon, b.speed);
        kq_tprojectile *p = shoot();
        EXPECT_EQ(frame(), b.voices) << b.speed;
        EXPECT_FLOAT_EQ(p->speed, b.speed / 2.0f);
        EXPECT_FLOAT_EQ(p->gravityspeed, 0.375f) << "three quarters of 0.5";
        EXPECT_EQ(p->gravitytime, 0);
        // The new arc begins 0.01 above the contact point, just clear of the floor, and its time
        // restarts from 0.
        EXPECT_FLOAT_EQ(p->starty, p->actor.pos[1] - 0.01f);
        EXPECT_EQ(p->actor.flags & kq_actor_flagdead, 0u) << "a bounce never ends it";
        // Removed so that the next pass counts the voices of its own projectile alone.
        kq_projectile_delete(p);
    }
}

TEST_F(kq_projectiletest, a_ceiling_stops_the_climb_and_a_wall_reverses_the_normal_component)
{
    kq_weapon_setprojectilegravityspeed(weapon, 1.0f);
    kq_weapon_setprojectilespeed(weapon, 0.5f);
    kq_weapon_setprojectilespeedenergylost(weapon, 4.0f);
    float normal[3] = {0.0f, 1.0f, 0.0f};
    // The normal is captured by reference, so changing the array between frames turns the ceiling
    // into a wall without storing a new answer.
    answer = [&normal](float *n) {
        for (int k = 0; k < 3; k++)
            n[k] = normal[k];
        return 1;
    };
    kq_tprojectile *p = shoot();
    frame();
    EXPECT_EQ(p->gravityspeed, 0.0f);
    EXPECT_FLOAT_EQ(p->starty, p->actor.pos[1] + 0.01f);
    EXPECT_EQ(p->speed, 0.5f) << "a ceiling keeps the speed";

    normal[1] = 0.0f;
    normal[2] = 1.0f;
    const float dx = p->directionx, dz = p->directionz;
    frame();
    EXPECT_FLOAT_EQ(p->directionz, -dz);
    EXPECT_FLOAT_EQ(p->directionx, dx);
    // The wall takes off a quarter, 0.5 - 0.5 / 4, while the ceiling before it left the speed
    // alone.
    EXPECT_FLOAT_EQ(p->speed, 0.375f);
}

TEST_F(kq_projectiletest, bounce_losses_of_0_keep_the_flight_finite)
{
    kq_weapon_setprojectilegravityspeed(weapon, 1.0f);
    kq_weapon_setprojectilegravityfactor(weapon, 0.001f);
    kq_weapon_setprojectilespeed(weapon, 0.5f);
    // A hundred frames last 1600 ms, longer than the fixture's life of 1000.
    kq_weapon_setprojectilelife(weapon, 100000);
    int n = 0;
    answer = [&n](float *normal) {
        // Even calls answer with a floor and odd ones with a wall, so both kinds of loss are
        // exercised with a divisor of 0.
        normal[(n++ % 2) == 0 ? 1 : 0] = -1.0f;
        return 1;
    };
    kq_tprojectile *p = shoot();
    for (int i = 0; i < 100; i++)
        frame();
    // One swept test per frame, so each of the hundred frames bounced.
    EXPECT_EQ(n, 100);
    for (float v : {p->actor.pos[0], p->actor.pos[1], p->actor.pos[2], p->speed, p->gravityspeed})
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(p->speed, 0.5f) << "nothing taken off";
}

// ---- strikes ----

TEST_F(kq_projectiletest, a_strike_below_a_damage_distance_of_1_hurts_only_the_touched_actors)
{
    ASSERT_NE(compileshot(), nullptr);
    kq_weapon_setprojectilespeed(weapon, 0.5f);
    // Below 1 there is no area pass: each touched actor takes the full power of 10, whatever its
    // distance.
    kq_weapon_setprojectiledamagedistance(weapon, 0.5f);
    kq_weapon_setsoundhit(weapon, tone.c_str());
    // The frame sweeps from z 0 to -8. The first two actors lie within the combined radii of 10
    // from that path, while the third is 30 to the side.
    kq_tactor *first = target(0.0f, 0.0f, -6.0f);
    kq_tactor *second = target(3.0f, 0.0f, -2.0f);
    kq_tactor *aside = target(30.0f, 0.0f, -6.0f);
    kq_tprojectile *p = shoot();
    EXPECT_EQ(frame(), 2) << "one hit sound per actor";
    EXPECT_EQ(std::vector<float>({life(first), life(second), life(aside)}), std::vector<float>({90.0f, 90.0f, 100.0f}));
    EXPECT_EQ(var("uninstalls"), 1) << "one delete for both";
    float at[3] = {};
    ASSERT_TRUE(launched(hitbundle, at));
    EXPECT_EQ(std::vector<float>(at, at + 3), std::vector<float>({0.0f, 0.0f, -8.0f})) << "at the projectile";
    EXPECT_NE(p->actor.flags & kq_actor_flagdead, 0u);
}

TEST_F(kq_projectiletest, a_strike_with_a_damage_distance_repeats_the_area_pass_by_position_per_struck_actor)
{
    kq_weapon_setprojectilespeed(weapon, 0.5f);
    kq_weapon_setprojectiledamagedistance(weapon, 300.0f);
    kq_tactor *first = target(0.0f, 0.0f, -6.0f);
    kq_tactor *second = target(0.0f, 0.0f, -10.0f);
    kq_tactor *aside = target(30.0f, 0.0f, -8.0f);
    shoot();
    frame();
    // At (0, 0, -8) after the frame: 2, 2 and 30 away, two passes.
    EXPECT_FLOAT_EQ(life(first), 100.0f - 2.0f * (298.0f * 10.0f / 300.0f));
    EXPECT_FLOAT_EQ(life(second), 100.0f - 2.0f * (298.0f * 10.0f / 300.0f));
    // Not touched by the sweep, yet hurt by both passes: 9 each, leaving 82.
    EXPECT_FLOAT_EQ(life(aside), 100.0f - 2.0f * (270.0f * 10.0f / 300.0f));
    float at[3] = {};
    ASSERT_TRUE(launched(impactbundle, at));
    EXPECT_EQ(std::vector<float>(at, at + 3), std::vector<float>({0.0f, 0.0f, -8.0f}));
}

TEST_F(kq_projectiletest, dead_actors_the_shooter_and_actors_of_unlinked_sectors_are_never_struck)
{
    kq_weapon_setprojectilespeed(weapon, 0.5f);
    kq_weapon_setprojectiledamagedistance(weapon, 300.0f);
    level.world = kq_world3d_new("w");
    kq_world3d_insertsector(level.world, kq_scn3d_new());
    kq_world3d_insertsector(level.world, kq_scn3d_new());
    // The shooter, the dead actor and the one in the other sector all stand in the path, so
    // distance can't be what spares them.
    kq_actor_setpos(shooter, 0.0f, 0.0f, -6.0f);
    kq_tactor *dead = target(0.0f, 0.0f, -6.0f);
    dead->automat->life = 0.0f;
    kq_tactor *apart = target(0.0f, 0.0f, -6.0f);
    apart->currentsector = 1;
    kq_tprojectile *p = shoot();
    // Creation leaves the sector at -1, so it is set by hand to make the sector test apply.
    p->actor.currentsector = 0;
    frame();
    EXPECT_EQ(std::vector<float>({life(shooter), life(dead), life(apart)}), std::vector<float>({100.0f, 0.0f, 100.0f}));
    EXPECT_EQ(p->actor.flags & kq_actor_flagdead, 0u) << "nothing struck";
    apart->currentsector = 0;
    frame();
    EXPECT_LT(life(apart), 100.0f) << "the same sector is linked";
}

TEST_F(kq_projectiletest, a_projectile_deleted_by_a_script_neither_flies_strikes_nor_runs_its_label_again)
{
    ASSERT_NE(compileshot(), nullptr);
    kq_weapon_setprojectilespeed(weapon, 0.5f);
    // A live projectile would pass 20 ms on the second of the three frames, so a deleted one that
    // still aged would run its label again here.
    kq_weapon_setprojectilelife(weapon, 20);
    kq_tactor *victim = target(0.0f, 0.0f, -6.0f);
    kq_tprojectile *p = shoot();
    kq_projectile_delete(p);
    for (int i = 0; i < 3; i++)
        frame();
    EXPECT_EQ(std::vector<float>(p->actor.pos, p->actor.pos + 3), std::vector<float>({0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(life(victim), 100.0f);
    EXPECT_EQ(p->age, 0);
    EXPECT_EQ(var("uninstalls"), 1);
}

// ---- a weapon released under its projectiles ----

TEST_F(kq_projectiletest, every_way_of_releasing_a_weapon_detaches_its_projectiles_in_flight)
{
    struct way {
        const char *name;
        bool alone; // a weapon of no automat's list, released by itself
        void (*release)(kq_tweapon *weapon, kq_tactor *shooter);
    };
    // Later rows release more than earlier ones, up to the whole actor. The lambdas capture
    // nothing, which lets them convert to plain function pointers.
    const way ways[] = {
        {"kq_weapon_free", true, [](kq_tweapon *w, kq_tactor *) { kq_weapon_free(w); }},
        {"kq_automat_deleteweapon", false,
         [](kq_tweapon *, kq_tactor *s) { kq_automat_deleteweapon(s->automat, 0); }},
        {"kq_automat_freeweapon", false, [](kq_tweapon *, kq_tactor *s) { kq_automat_freeweapon(s->automat); }},
        {"kq_automat_free", false, [](kq_tweapon *, kq_tactor *s) { kq_automat_free(s->automat); }},
        {"kq_actor_uninstall", false, [](kq_tweapon *, kq_tactor *s) { kq_actor_uninstall(s); }},
    };
    for (const way &w : ways) {
        // Some rows take the automat away from the shooter, so the next pass needs a new one
        // before it can arm a weapon.
        if (shooter->automat == nullptr) {
            kq_automat_setptractor(kq_automat_new(), shooter);
            shooter->automat->life = 100.0f;
        }
        if (w.alone) {
            // The loose weapon still points at the automat, but it isn't in its list, so the
            // fixture's gun stays there for the next row.
            weapon = kq_weapon_new();
            kq_weapon_setptrautomat(weapon, shooter->automat);
        } else if (shooter->automat->nbweapon == 0) {
            weapon = kq_automat_insertweapon(shooter->automat, "gun");
        } else {
            weapon = kq_automat_getindexedweapon(shooter->automat, 0);
        }
        // Set again in each pass because a newly made weapon lacks the fixture's tuning.
        kq_weapon_setprojectilelife(weapon, 1000);
        kq_weapon_setprojectilespeed(weapon, 0.5f);
        kq_tprojectile *p = shoot();
        ASSERT_NE(p, nullptr) << w.name;
        frame();
        // Taken after a frame of real flight, so an unchanged z later shows that the projectile
        // stopped.
        const float z = p->actor.pos[2];
        // The weapon pointer may be stale from here on; the next pass replaces it before using it.
        w.release(weapon, shooter);
        EXPECT_EQ(kq_projectile_getweapon(p), nullptr) << w.name;
        frame(); // reads the weapon's tuning unless detached
        EXPECT_EQ(p->actor.pos[2], z) << w.name << ": a detached projectile no longer flies";
        EXPECT_EQ(p->actor.flags & kq_actor_flagdead, 0u) << w.name << ": its cell waits for its own script";
        // Marked by hand because the release leaves the cell unmarked, so later passes don't carry
        // a live projectile along.
        p->actor.flags |= kq_actor_flagdead;
    }
}

TEST_F(kq_projectiletest, a_weapon_a_script_still_holds_no_longer_names_the_released_automat)
{
    // The extra reference stands for the script's hold and keeps the weapon alive when the automat
    // lets go of its own.
    kq_weapon_addref(weapon);
    kq_automat_free(shooter->automat);
    EXPECT_EQ(kq_weapon_getptrautomat(weapon), nullptr);
    EXPECT_EQ(kq_weapon_fire(weapon, 0.0f, 0.0f, 0.0f, 0, 0, 0), kq_weapon_firetypenone) << "no shooter";
    // The weapon is in no automat's list any more, so TearDown wouldn't reach it; this gives up
    // the last reference.
    kq_weapon_free(weapon);
}
