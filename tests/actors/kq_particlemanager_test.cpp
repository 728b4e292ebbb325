/*
 * Runs emitters frame by frame under a forced timer and judges them by how many particles the
 * shared list gains. The first group installs the particle manager by itself and covers launch
 * timing, reuse of stopped emitters, the values handed to the launch state, and distance and
 * visibility limits. The second group starts a whole level, whose bundles and actors create the
 * emitters, and follows them through the level's frames and its display. Both groups clear the
 * global launch state before and after each test, because emitters write into it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_eng3d.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_particle.h"
#include "kq_screen.h"
#include "kq_sys.h"
#include "kq_testeng3d.h"
#include "kq_testfixtures.h"
#include "kq_testlevelframe.h"
#include "kq_world3d.h"
#include "kq_xarray.h"
#include "kq_testeng3dreset.h"

namespace {

// The list exists only between install and uninstall of the particles, so this is called while a
// manager or level is installed.
int liveparticles()
{
    return kq_xarray_getnbcell(kq_particle_getxarray());
}

// An emitter of one immortal particle a period, from a box of size 0.
kq_tparticleemitter *emitter(int life, int pause, int period)
{
    // With lifecount 0 no particle dies during a test, so the count of live ones never falls by
    // itself and each rise is a launch. The caller frees the emitter unless it is inserted into
    // the manager.
    kq_tparticleemitter *e = kq_particle_emitternew();
    e->life = life;
    e->pause = pause;
    e->period = period;
    e->nbparticle = 1;
    e->lifecount = 0;
    e->boxsize[0] = e->boxsize[1] = e->boxsize[2] = 0;
    return e;
}

// The manager installed without a level (as the editor runs it), every
// frame 100 ms.
class ParticleManager : public kq_testlevel {
protected:
    // The launch state is cleared before the manager is installed. The timer is forced last, so
    // each managed frame then counts 100 ms.
    void SetUp() override
    {
        kq_testlevel::SetUp();
        ptr_tglobalparticle = kq_tglobalparticle{};
        kq_particle_managerinstall(nullptr);
        kq_sys_forcetimer(100);
    }
    // The manager goes before the base fixture is taken down, and the timer returns to 0 so that
    // later tests do not inherit the forced frame time.
    void TearDown() override
    {
        kq_particle_manageruninstall();
        ptr_tglobalparticle = kq_tglobalparticle{};
        kq_sys_forcetimer(0);
        kq_testlevel::TearDown();
    }
    // Whether each of n frames of the manager launched.
    static std::vector<bool> launches(int n)
    {
        // Compares the live count before and after each frame, which tells whether something was
        // launched but not by which emitter or how much.
        std::vector<bool> out;
        for (int f = 0; f < n; f++) {
            const int before = liveparticles();
            kq_particle_managermanage();
            out.push_back(liveparticles() > before);
        }
        return out;
    }
};

TEST_F(ParticleManager, life_1000_and_pause_500_launch_in_the_first_1000_ms_of_each_1500)
{
    kq_tparticleemitter *model = emitter(1000, 500, 100);
    // The manager works on its own copy, so the model can be freed before the first frame.
    ASSERT_NE(kq_particle_managerlaunchfromemitter(model, 1), nullptr);
    kq_particle_emitterfree(model);
    std::vector<bool> want;
    // Frame f brings the life timer to f * 100 ms. Frames 1 to 9 launch, frame 10 reaches 1000 and
    // starts the pause, frame 15 completes 1500, and frame 16 launches again.
    for (int f = 1; f <= 30; f++) {
        const int inside = f % 15; // 0 ends a pause: that frame launches nothing
        want.push_back(inside >= 1 && inside <= 9);
    }
    EXPECT_EQ(launches(30), want);
}

TEST_F(ParticleManager, an_emitter_without_pause_stops_and_the_next_launch_of_its_id_reuses_it_at_the_end)
{
    kq_tparticleemitter *model = emitter(1000, 0, 100);
    kq_tparticleemitter *a = kq_particle_managerlaunchfromemitter(model, 5);
    kq_tparticleemitter *b = kq_particle_managerlaunchfromemitter(model, 9);
    ASSERT_NE(a, nullptr);
    // The returned emitter is a copy held by the manager, and the model stays the caller's.
    EXPECT_NE(a, model);
    EXPECT_EQ(kq_particle_managergetindexedemitter(0), a);
    // Still running: a second launch of the id makes a second emitter.
    kq_tparticleemitter *c = kq_particle_managerlaunchfromemitter(model, 9);
    EXPECT_NE(c, b);
    EXPECT_EQ(c->userid, 9);
    // Now c is stopped and disabled as well, two separate states: the relaunch at the end must
    // clear the first and leave the second.
    kq_particle_emitterstop(c);
    kq_particle_emitterenable(c, 0);
    // Ten frames of 100 ms use up the life of 1000, which stops a and b since there is no pause to
    // come back from.
    launches(10);
    EXPECT_EQ(kq_particle_emitterisrunning(a), 0);
    EXPECT_EQ(kq_particle_emitterisrunning(b), 0);
    EXPECT_EQ(launches(1), std::vector<bool>{false});
    // The stopped emitter of id 5 is taken again instead of a new one, so the count stays 3 while
    // the order changes from a, b, c to b, c, a.
    EXPECT_EQ(kq_particle_managerlaunchfromemitter(model, 5), a);
    ASSERT_EQ(kq_particle_managergetnbemitter(), 3);
    EXPECT_EQ(kq_particle_managergetindexedemitter(0), b);
    EXPECT_EQ(kq_particle_managergetindexedemitter(1), c);
    EXPECT_EQ(kq_particle_managergetindexedemitter(2), a);
    // A period timer of -1 makes the launch due in the very next frame; the life timer starts
    // again from 0.
    EXPECT_EQ(a->periodtimer, -1);
    EXPECT_EQ(a->lifetimer, 0);
    EXPECT_EQ(launches(1), std::vector<bool>{true});
    // The last stopped one of id 9 is c, disabled as it was.
    EXPECT_EQ(kq_particle_managerlaunchfromemitter(model, 9), c);
    EXPECT_EQ(kq_particle_emitterisrunning(c), 1);
    EXPECT_EQ(kq_particle_emitterisenabled(c), 0);
    EXPECT_EQ(kq_particle_managergetindexedemitter(2), c);
    kq_particle_emitterfree(model);
}

TEST_F(ParticleManager, period_0_launches_every_frame_and_a_fresh_emitter_waits_one_period)
{
    kq_tparticleemitter *every = emitter(0, 0, 100);
    every->period = 0;
    kq_tparticleemitter *fresh = emitter(0, 0, 300);
    // Insertion returns the emitter's index in the list. From here on the manager holds the
    // emitter itself, which the test therefore does not free.
    EXPECT_EQ(kq_particle_managerinsertemitter(every, 1), 0);
    EXPECT_EQ(kq_particle_managerinsertemitter(fresh, 2), 1);
    // Only this one is restarted. The other keeps its period timer at 0 and has to count up to 300
    // ms before its first launch.
    kq_particle_emitterrestart(every);
    for (int f = 1; f <= 6; f++) {
        const int before = liveparticles();
        kq_particle_managermanage();
        // One particle a frame comes from the period of 0. In frames 3 and 6 the other emitter
        // reaches 300 ms and adds a second. A life of 0 sets no end to either.
        EXPECT_EQ(liveparticles() - before, f % 3 == 0 ? 2 : 1) << f;
        EXPECT_EQ(every->periodtimer, 0);
    }
}

TEST_F(ParticleManager, a_disabled_or_stopped_emitter_keeps_its_timers)
{
    kq_tparticleemitter *e = emitter(1000, 0, 100);
    kq_particle_managerinsertemitter(e, 0);
    kq_particle_emitterenable(e, 0);
    launches(3);
    // Both timers began at 0, so time counted during the three disabled frames would show up here,
    // for instance as a life timer of 300.
    EXPECT_EQ(e->lifetimer + e->periodtimer, 0);
    EXPECT_EQ(liveparticles(), 0);
    // A null emitter is accepted and does nothing.
    kq_particle_emittermanage(nullptr, nullptr);
}

TEST_F(ParticleManager, an_emitter_fills_the_launch_state_with_its_flags_and_values)
{
    struct {
        int32_t kq_tparticleemitter::*field;
        uint32_t flag;
    } const fields[] = {
        {&kq_tparticleemitter::collision, 0x1},      {&kq_tparticleemitter::gravity, 0x2},
        {&kq_tparticleemitter::randomdirection, 0x4}, {&kq_tparticleemitter::randomang, 0x8},
        {&kq_tparticleemitter::randomscale, 0x10},    {&kq_tparticleemitter::randomvector, 0x20},
        {&kq_tparticleemitter::randomrotation, 0x40}, {&kq_tparticleemitter::lockangx, 0x80},
        {&kq_tparticleemitter::lockangy, 0x100},      {&kq_tparticleemitter::lockangz, 0x200},
        {&kq_tparticleemitter::locktocamera, 0x400},
    };
    for (const auto &f : fields) {
        kq_tparticleemitter *e = emitter(0, 0, 100);
        // A new emitter has these six switched on. They are cleared so that the one field under
        // test accounts for the whole flag word.
        e->gravity = e->randomang = e->randomscale = e->randomrotation = e->lockangx = e->lockangy = 0;
        // Any value other than zero has to give the single flag bit; 7 would show up as three bits
        // if the value itself were copied.
        e->*f.field = 7;
        e->periodtimer = -1;
        kq_particle_emittermanage(e, nullptr);
        EXPECT_EQ(ptr_tglobalparticle.flags, f.flag);
        kq_particle_emitterfree(e);
    }
    // Removes the particles launched by the loop, so that the count of 1 at the end belongs to the
    // next emitter alone.
    kq_particle_deleteall();
    kq_tparticleemitter *e = emitter(0, 0, 100);
    e->lifecount = 700;
    e->startcolor[0] = 0;
    e->endcolor[0] = 140;
    e->alphatime = 50;
    e->gravityfactor = -0.5f;
    e->pos[1] = 12;
    e->sector = 4;
    e->periodtimer = -1;
    kq_particle_emittermanage(e, nullptr);
    const kq_tglobalparticle &g = ptr_tglobalparticle;
    EXPECT_EQ(g.lifecount, 700);
    // The colour goes from 0 to 140 over 700, a step of 140 / 700 = 0.2. The alpha step depends on
    // alphatime instead: 1 / 50.
    EXPECT_EQ(g.colorstep[0], 0.2f);
    EXPECT_EQ(g.alphafactorstep, 1.0f / 50);
    EXPECT_EQ(g.gravity, -0.5f);
    EXPECT_EQ(g.pos[1], 12.0f);
    EXPECT_EQ(g.sector, 4);
    EXPECT_EQ(g.render, 25);
    EXPECT_EQ(g.size, 50.0f);
    EXPECT_EQ(liveparticles(), 1);
    kq_particle_emitterfree(e);
}

TEST_F(ParticleManager, with_a_level_far_or_unseen_emitters_launch_nothing_while_their_life_runs)
{
    kq_tparticleemitter *e = emitter(1000, 500, 100);
    kq_particle_emitterrestart(e);
    // At 150 the emitter is outside its limit of 100. The sector is marked as displayed, so that
    // distance alone can hold the launch back.
    e->distancemax = 100;
    e->pos[0] = 150;
    level->world->sector[0].flags = kq_world3dsector_flagdisplayed;
    for (int f = 0; f < 3; f++)
        kq_particle_emittermanage(e, level);
    EXPECT_EQ(liveparticles(), 0);
    // Three frames of 100 ms count towards the life although nothing was launched. The period
    // timer stays at -1, so the launch remains due and happens in the first frame within range.
    EXPECT_EQ(e->lifetimer, 300);
    EXPECT_EQ(e->periodtimer, -1);
    e->pos[0] = 90;
    kq_particle_emittermanage(e, level);
    EXPECT_EQ(liveparticles(), 1);
    EXPECT_EQ(e->sector, 0);
    // A sector not drawn in the last frame launches nothing.
    level->world->sector[0].flags = 0;
    kq_particle_emittermanage(e, level);
    EXPECT_EQ(liveparticles(), 1);
    // Locked to the camera it sits there, the height added to y.
    level->world->sector[0].flags = kq_world3dsector_flagdisplayed;
    // The remaining frames keep the emitter within its life: the test runs seven in all, at most
    // 700 of 1000 ms.
    level->camerax = 5;
    level->cameray = 6;
    e->locktocamera = 1;
    e->cameraheight = 150;
    kq_particle_emittermanage(e, level);
    // The camera's y of 6 plus the height of 150 gives 156. The height counts for the distance
    // too: 150 is beyond the limit of 100, and the 50 set next is within it.
    EXPECT_EQ(std::vector<float>(e->pos, e->pos + 3), std::vector<float>({5, 156, 0}));
    EXPECT_EQ(liveparticles(), 1);
    e->cameraheight = 50;
    kq_particle_emittermanage(e, level);
    EXPECT_EQ(liveparticles(), 2);
    kq_particle_emitterfree(e);
}

TEST_F(ParticleManager, insert_refuses_null_and_without_a_manager_nothing_is_kept_or_launched)
{
    EXPECT_EQ(kq_particle_managerinsertemitter(nullptr, 5), -1);
    EXPECT_EQ(kq_particle_managerlaunchfromemitter(nullptr, 5), nullptr);
    EXPECT_EQ(kq_particle_managerlaunchfromfile("missing.ptc", 5), nullptr);
    EXPECT_EQ(kq_particle_managerlaunchfrombundle(0), nullptr);
    // None of the refused calls above may leave an entry behind, and an index outside the list
    // gives null.
    EXPECT_EQ(kq_particle_managergetnbemitter(), 0);
    EXPECT_EQ(kq_particle_managergetindexedemitter(0), nullptr);
    EXPECT_EQ(kq_particle_managergetindexedemitter(-1), nullptr);
    // Taken away in the middle of the test to try the same calls without a manager. The last line
    // installs it again because TearDown uninstalls it.
    kq_particle_manageruninstall();
    kq_tparticleemitter *e = emitter(0, 0, 100);
    // A refused emitter is not taken over, so the test still owns it and frees it below.
    EXPECT_EQ(kq_particle_managerinsertemitter(e, 5), -1);
    EXPECT_EQ(kq_particle_managerlaunchfromemitter(e, 5), nullptr);
    EXPECT_EQ(kq_particle_managerlaunchfromfile("e.ptc", 5), nullptr);
    EXPECT_EQ(kq_particle_managerlaunchfrombundle(0), nullptr);
    kq_particle_managermanage();
    kq_particle_managerdisplay();
    kq_particle_emitterrestart(e);
    kq_particle_emittermanage(e, nullptr); // its launch finds no list
    EXPECT_EQ(kq_particle_getxarray(), nullptr);
    kq_particle_emitterfree(e);
    kq_particle_managerinstall(nullptr);
}

// ---- the manager of a running level ----

class ParticleLevel : public kq_testlevelframe {
protected:
    // Saves an emitter to a temporary file and keeps the bytes, so bundles can carry exactly what
    // the writer makes. The model "m" exists in the level while the material "nosuch" does not,
    // which gives one name that resolves and one that fails.
    void SetUp() override
    {
        kq_testlevelframe::SetUp();
        ptr_tglobalparticle = kq_tglobalparticle{};
        ASSERT_EQ(kq_base_insertmodel(level, "m"), 0);
        kq_tparticleemitter *e = emitter(1000, 0, 100);
        kq_particle_emittersetmodelname(e, "m");
        kq_particle_emittersetmaterialname(e, "nosuch");
        // The process id in the name keeps test programs that run at the same time from using each
        // other's file.
        const std::filesystem::path file =
            std::filesystem::temp_directory_path() / ("kq_particlelevel" + std::to_string(getpid()) + ".ptc");
        kq_particle_emittersave(e, file.c_str());
        kq_particle_emitterfree(e);
        const std::string bytes = readall(file);
        std::filesystem::remove(file);
        pemi.assign(bytes.begin(), bytes.end());
    }
    void TearDown() override
    {
        // Some tests never start the level and one uninstalls it by itself, so the state is asked
        // first.
        if (kq_base_isinstalled(level) != 0)
            kq_base_uninstall(level);
        capture.console.clear();
        ptr_tglobalparticle = kq_tglobalparticle{};
        kq_testlevelframe::TearDown();
    }
    // A bundle of the type holding the emitter file, its sheet the keys.
    int bundle(const char *type, const std::vector<std::pair<std::string, std::string>> &keys)
    {
        const int b = kq_base_insertbundle(level, "fx");
        kq_base_setbundletype(level, b, type);
        // Each bundle gets its own block from the library's allocator and hands it to the level;
        // pemi remains the master copy for the next one.
        auto *data = static_cast<uint8_t *>(kq_mem_clearallocdebug(static_cast<int>(pemi.size()), __FILE__, __LINE__));
        std::memcpy(data, pemi.data(), pemi.size());
        kq_base_setbundledata(level, b, data, static_cast<int>(pemi.size()));
        // With no keys the bundle has no sheet at all, which is a case of its own when the level
        // starts.
        if (!keys.empty()) {
            kq_tfield *f = kq_field_new();
            for (const auto &k : keys)
                kq_field_insertkey(f, k.first.c_str(), k.second.c_str(), "");
            kq_base_setbundlefield(level, b, f);
        }
        return b;
    }
    kq_tactor *actor(const char *name)
    {
        return kq_base_getindexedactor(level, kq_base_insertactor(level, name, 0, 0, 0, 0, 0, 0, 0));
    }
    // Actors and bundles have to be inserted before this, because the install is what turns
    // bundles into emitters. Console lines from the install are dropped.
    void start()
    {
        kq_base_install(level);
        ASSERT_NE(kq_base_isinstalled(level), 0);
        capture.console.clear();
    }
    std::vector<uint8_t> pemi;
};

TEST_F(ParticleLevel, a_bundle_emitter_gets_the_level_material_and_model_of_its_names)
{
    // The type is matched without regard to case: the other tests write it in small letters. A
    // different word such as "particle" gives no emitter.
    const int b = bundle("PARTICLEEMITTER", {});
    kq_tparticleemitter *e = kq_base_createparticleemitterfrombundle(level, b);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(kq_particle_emittergetmodel(e), kq_base_getindexedmodel(level, 0));
    // The name is not in the level, which leaves the material at -1 and still gives an emitter.
    EXPECT_EQ(kq_particle_emittergetmaterial(e), -1);
    EXPECT_EQ(kq_particle_emittergetlife(e), 1000);
    kq_particle_emitterfree(e);
    kq_base_setbundletype(level, b, "particle");
    EXPECT_EQ(kq_base_createparticleemitterfrombundle(level, b), nullptr);
    EXPECT_EQ(kq_base_createparticleemitterfrombundle(level, 5), nullptr);
    EXPECT_EQ(kq_base_createparticleemitterfrombundle(nullptr, 0), nullptr);
}

TEST_F(ParticleLevel, start_makes_one_emitter_per_named_actor_up_to_the_first_missing_key)
{
    kq_tactor *a = actor("a");
    kq_tactor *c = actor("c");
    bundle("text", {{"actor0", "a"}});
    // "actor1" is missing, so the search ends there and "actor2" is not looked at: this bundle
    // makes one emitter.
    const int gap = bundle("particleemitter", {{"actor0", "a"}, {"actor2", "c"}});
    // A key that names an unknown actor is passed over without ending the search, so this bundle
    // makes two emitters, for c and for a.
    const int both = bundle("particleemitter", {{"actor0", "c"}, {"actor1", "nobody"}, {"actor2", "a"}});
    bundle("particleemitter", {});
    start();
    // One from the bundle with the gap and two from the next. The "text" bundle and the one
    // without a sheet add none.
    ASSERT_EQ(kq_particle_managergetnbemitter(), 3);
    const struct {
        int id;
        kq_tactor *actor;
    } want[] = {{gap, a}, {both, c}, {both, a}};
    for (int i = 0; i < 3; i++) {
        kq_tparticleemitter *e = kq_particle_managergetindexedemitter(i);
        EXPECT_EQ(e->userid, want[i].id) << i;
        EXPECT_EQ(kq_particle_emittergetactor(e), want[i].actor) << i;
        EXPECT_EQ(e->periodtimer, -1) << i;
    }
    // Launching a bundle later makes a new emitter of its index.
    kq_tparticleemitter *more = kq_particle_managerlaunchfrombundle(gap);
    // A launch by index adds a fourth emitter and ties it to no actor, unlike those made at the
    // start.
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(kq_particle_managergetindexedemitter(3), more);
    EXPECT_EQ(kq_particle_emittergetactor(more), nullptr);
    EXPECT_EQ(kq_particle_managerlaunchfrombundle(0), nullptr); // a "text" bundle
    // Uninstalling the level takes its emitters and the particle list with it, so pointers to them
    // must not be used afterwards.
    kq_base_uninstall(level);
    EXPECT_EQ(kq_particle_managergetnbemitter(), 0);
    EXPECT_EQ(kq_particle_getxarray(), nullptr);
}

TEST_F(ParticleLevel, each_frame_followers_of_a_shown_actor_run_twice_and_others_are_disabled)
{
    kq_tactor *a = actor("a");
    kq_tactor *c = actor("c");
    bundle("particleemitter", {{"actor0", "a"}, {"actor1", "c"}});
    start();
    kq_tparticleemitter *free = emitter(1000, 0, 100);
    // An emitter that follows no actor is the measure for a single run per frame.
    kq_particle_managerinsertemitter(free, 7);
    a->flags |= kq_actor_flagdisplay | kq_actor_flagvisible;
    a->pos[0] = 3;
    a->ang[1] = 4096;
    c->flags &= ~kq_actor_flagdisplay;
    kq_base_manage(level);
    kq_tparticleemitter *ea = kq_particle_managergetindexedemitter(0);
    kq_tparticleemitter *ec = kq_particle_managergetindexedemitter(1);
    EXPECT_EQ(kq_particle_emitterisenabled(ea), 1);
    EXPECT_EQ(kq_particle_emitterisenabled(ec), 0);
    // The frame lasts 16 ms, as the free emitter shows. The follower of the shown actor counts it
    // twice, 32, and the disabled one not at all.
    EXPECT_EQ(ea->lifetimer, 32);
    EXPECT_EQ(ec->lifetimer, 0);
    EXPECT_EQ(free->lifetimer, 16);
    // The actor's position and angles are copied to its emitter during the frame.
    EXPECT_EQ(ea->pos[0], 3.0f);
    EXPECT_EQ(ea->ang[1], 4096.0f);
    // The display and visible flags both, or nothing.
    c->flags |= kq_actor_flagdisplay;
    c->flags &= ~kq_actor_flagvisible;
    kq_base_manage(level);
    EXPECT_EQ(kq_particle_emitterisenabled(ec), 0);
    // A player's actor leads its emitters, shown or not.
    c->flags &= ~kq_actor_flagdisplay;
    ASSERT_NE(kq_actor_createplayer(c), nullptr);
    c->pos[2] = 9;
    kq_base_manage(level);
    EXPECT_EQ(kq_particle_emitterisenabled(ec), 1);
    // Compared with the actor's position after the frame and not with 9, so the check holds even
    // if the frame moves the player.
    EXPECT_EQ(ec->pos[2], c->pos[2]);
}

// The level's display queues the particles of its manager, facing the
// camera here, unless a label locked the display.
TEST_F(ParticleLevel, the_level_display_draws_the_particles_unless_locked)
{
    start();
    kq_screen_freemode();
    kq_screen_insertmode(640, 480, 16, 0, nullptr, nullptr, "console");
    kq_screen_setmode(640, 480, 16, -1, "console");
    kq_eng3d_install(0, 10);
    // The recorder takes the place of a real renderer and keeps the calls, which the test then
    // counts.
    ptr_teng3d.backend = kq_testeng3d_recorder;
    level->cameraangley = 4096;
    // Marks the particle's sector as displayed, the condition for it to be shown.
    level->world->sector[0].flags = kq_world3dsector_flagdisplayed;
    kq_particle_setflag(0, 0, 1);
    kq_particle_setinstance(nullptr, 0, nullptr, 12, 0, 0, 16, 50);
    kq_particle_setpos(0, 0, 500, 0);
    kq_particle_setemittersize(0, 0, 0);
    kq_particle_setang(0, 4096, 0);
    kq_particle_setscale(1, 1);
    kq_particle_launch(level, 1);
    // Clears the recorded calls first, so each count covers one start and end of the display and
    // nothing from an earlier one.
    auto vertices = [&] {
        kq_testeng3d_calls.clear();
        kq_base_startdisplay(level, 0);
        kq_base_enddisplay(level, 0);
        return std::count_if(kq_testeng3d_calls.begin(), kq_testeng3d_calls.end(),
                             [](const kq_teng3dcall &c) { return c.name == "vertex"; });
    };
    // One particle is drawn as a quad of four vertices. With the display locked the same calls
    // must record none.
    EXPECT_EQ(vertices(), 4);
    kq_base_lockdisplay(level);
    EXPECT_EQ(vertices(), 0);
    kq_base_unlockdisplay(level);
    // The engine goes down before the screen it was installed on, and the globals of both are then
    // reset for the tests that follow.
    kq_eng3d_uninstall();
    kq_test_reseteng3d();
    kq_screen_freemode();
    kq_screen_deallocbuffer();
    ptr_tscreenbase = kq_tscreenbase{};
}

} // namespace
