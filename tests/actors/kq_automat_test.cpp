/*
 * Exercises the automat, the record that drives an actor. Creating one fills in default values and
 * the global handler tables; binding it to an actor links the two, matches the model's animation
 * groups to slots, and reads the actor's sheet of keys, adding those it lacks. The tests then
 * follow what hangs on that record: its weapons, its target, its family and its player. Handler
 * tables and the family matrix live in the shared ptr_tglobalautomat, and releasing an automat
 * empties the matrix. Release is counted, and it has to clear each pointer that others hold to the
 * freed record.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_automat.h"
#include "kq_field.h"
#include "kq_particle.h"
#include "kq_player.h"
#include "kq_testautomat.h"
#include "kq_weapon.h"
#include "kq_zov.h"

namespace {

using Lines = std::vector<std::string>;

constexpr char notinstalled[] = "Error, base is not installed!";

class kq_automattest : public kq_testautomat {
protected:
    // The names of the sheet's keys from the first of that name on.
    Lines keysfrom(kq_tfield *field, const char *first)
    {
        // Keys before the first match are skipped, and once the wanted name is seen all later ones
        // are kept. A separator is told by its control, not its name, and shows up as a bar.
        Lines out;
        bool on = false;
        for (int i = 0; i < kq_field_getnbkey(field); i++) {
            const std::string name = kq_field_getindexedkeyname(field, i);
            on = on || name == first;
            if (on)
                out.push_back(kq_field_getindexedkeycontrol(field, i) == std::string("separator") ? "|" : name);
        }
        return out;
    }
};

// The order is part of the test, since the sheet is compared key by key. createplayer is left out
// because the weapon's keys can come between autoweapon and it.
const Lines automatkeys = {"enabled",
                           "sleep",
                           "family",
                           "agressive",
                           "firstlife",
                           "headheight",
                           "headstandardheight",
                           "visibilityradius",
                           "waitturntarget",
                           "looktarget",
                           "speedwalk",
                           "speedwalkdown",
                           "speedwalkleft",
                           "speedwalkright",
                           "speedrun",
                           "speedrundown",
                           "speedrunleft",
                           "speedrunright",
                           "runlimit",
                           "power",
                           "colcylinder",
                           "colsphere",
                           "colposition",
                           "perpendicularangxz",
                           "hiddenwhendead",
                           "arearadius",
                           "autosleepdistance",
                           "pathfind",
                           "speedrot",
                           "jumpsize",
                           "gravity",
                           "distancetargetfight",
                           "distancetargetdetectmin",
                           "distancetargetdetectmax",
                           "visionanglemax",
                           "distancetargetlost",
                           "fireanglemax",
                           "sounddistance",
                           "soundsurprise",
                           "soundfight",
                           "soundfire",
                           "soundtalk",
                           "soundruntalk",
                           "soundhappy",
                           "soundhit",
                           "sounddead",
                           "autoweapon"};

// Written only when autoweapon is on, between a separator and createplayer.
const Lines weaponkeys = {"weaponprojectilemodel",
                          "weaponfrequency",
                          "weaponprojectilepos",
                          "weaponprojectileclass",
                          "weaponpower",
                          "weapondisplayproj",
                          "weaponprojlife",
                          "weaponprojspeed",
                          "weaponprojspeedenergylost",
                          "weaponprojgravityspeed",
                          "weaponprojgravityfactor",
                          "weaponprojgravityenergylost",
                          "weaponprojdamagedistance",
                          "weaponsounddistance",
                          "weaponsoundfire",
                          "weaponsoundempty",
                          "weaponsoundrebound",
                          "weaponsoundimpact",
                          "weaponsoundhit",
                          "weaponnbproj"};

// Takes the first list by value, so the shared constants stay as they are.
Lines join(Lines a, const Lines &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST_F(kq_automattest, new_gives_the_table_defaults_and_fills_both_handler_tables)
{
    // Emptied first, so that handlers found afterwards must have been put there by kq_automat_new.
    ptr_tglobalautomat = {};
    kq_tautomat *a = kq_automat_new();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->headstandardheight, 180.0f);
    EXPECT_EQ(a->headheight, -180.0f);
    EXPECT_EQ(a->firstlife, 255.0f);
    EXPECT_EQ(a->life, 255.0f);
    EXPECT_EQ(a->targetdistance2d, 1000.0f);
    EXPECT_EQ(a->speedwalkright, 0.1f);
    EXPECT_EQ(a->speedrunleft, 0.5f);
    EXPECT_EQ(a->colposition, -80.0f);
    EXPECT_EQ(a->visionanglemax, 1536);
    EXPECT_EQ(a->distancetargetlost, 5000.0f);
    EXPECT_EQ(a->soundpitch, 256);
    EXPECT_EQ(a->sounddistance, 2000.0f);
    EXPECT_EQ(a->flags, 0);
    EXPECT_EQ(a->state, kq_automat_statesleep);
    for (int s = 0; s < kq_automat_numstate; s++)
        EXPECT_NE(ptr_tglobalautomat.state[s], nullptr) << s;
    for (int code : {0, 1, 4, 5})
        EXPECT_NE(ptr_tglobalautomat.message[code], nullptr) << code;
    // -1 tells that the last holder let go and the automat is gone.
    EXPECT_EQ(kq_automat_free(a), -1);

    // Without an installed level nothing is made, and the one line of complaint is the only
    // message expected.
    ptr_tglobalbase.installedlevel = nullptr;
    EXPECT_EQ(kq_automat_new(), nullptr);
    EXPECT_EQ(messages(), Lines{notinstalled});
    ptr_tglobalbase.installedlevel = level;
}

TEST_F(kq_automattest, missing_groups_take_their_fallback_slot_filled_before_them)
{
    struct row {
        const char *why;
        // A group's number is its place in this list: in {wait, walk, walkdown} the group walkdown
        // is 2.
        Lines groups;
        std::vector<std::pair<int, int>> slots; // slot, expected group
    };
    // A slot without its own group takes the group of its fallback slot, which may itself have
    // fallen back: without walk and run groups, rundownleftweapon still ends at wait. With no wait
    // group the end of the chain is -1, so wait, walkupleft and dead all read -1 even though a
    // fight group exists.
    const row rows[] = {
        {"no walkdownleft: walkdown",
         {"wait", "walk", "walkdown"},
         {{kq_automatgroupanim_walkdownleft, 2}, {kq_automatgroupanim_walkleft, 1}, {kq_automatgroupanim_run, 1}}},
        {"no walk group: wait",
         {"wait", "fight"},
         {{kq_automatgroupanim_walk, 0},
          {kq_automatgroupanim_walkdownrightweapon, 0},
          {kq_automatgroupanim_rundownleftweapon, 0},
          {kq_automatgroupanim_fight, 1}}},
        {"no wait: -1 down the chain",
         {"fight"},
         {{kq_automatgroupanim_wait, -1}, {kq_automatgroupanim_walkupleft, -1}, {kq_automatgroupanim_dead, -1}}},
        {"jump before its neighbours",
         {"wait", "jump"},
         {{kq_automatgroupanim_jumpstart, 1}, {kq_automatgroupanim_jumpend, 1}}},
        {"turnright under its own name",
         {"wait", "walk", "turnright"},
         {{kq_automatgroupanim_turnright, 2}, {kq_automatgroupanim_turnleft, 1}}},
    };
    for (const row &r : rows) {
        kq_tautomat *a = kq_actor_createautomat(actor(model(r.why, r.groups), 0.0f, 0.0f, 0.0f));
        for (auto [slot, group] : r.slots)
            EXPECT_EQ(kq_automat_getgroupanim(a, slot), group) << r.why << " slot " << slot;
        // The next animation starts out as the group in slot 0.
        EXPECT_EQ(kq_automat_getnextgroupanim(a), kq_automat_getgroupanim(a, 0)) << r.why;
    }
}

TEST_F(kq_automattest, setgroupanim_keeps_values_from_minus_one_to_below_the_group_count)
{
    // Three groups make -1, 0, 1 and 2 the values a slot may take. Slot 3 already holds 2, which
    // is what the refused calls have to leave.
    kq_tautomat *a = kq_actor_createautomat(actor(model("m", {"wait", "walk", "walkdown"}), 0.0f, 0.0f, 0.0f));
    kq_automat_setgroupanim(a, 3, 3);
    EXPECT_EQ(kq_automat_getgroupanim(a, 3), 2) << "the group count is refused";
    kq_automat_setgroupanim(a, 3, -2);
    EXPECT_EQ(kq_automat_getgroupanim(a, 3), 2);
    kq_automat_setgroupanim(a, 3, -1);
    EXPECT_EQ(kq_automat_getgroupanim(a, 3), -1);
    kq_automat_setgroupanim(a, 46, 0);
    EXPECT_EQ(kq_automat_getgroupanim(a, 46), 0);
    EXPECT_EQ(kq_automat_getgroupanim(a, -1), 0);
}

TEST_F(kq_automattest, an_empty_sheet_gains_the_keys_in_order_with_their_defaults_and_controls)
{
    // The last argument gives the actor an empty sheet; the tests without it show an automat that
    // has none to read.
    kq_tactor *guard = actor(model("m", {"wait"}), 0.0f, 0.0f, 0.0f, true);
    kq_tautomat *a = kq_actor_createautomat(guard);
    kq_tfield *f = kq_actor_getfield(guard);
    // autoweapon is off by default, so the weapon's keys are missing between the automat's own and
    // createplayer.
    EXPECT_EQ(keysfrom(f, "enabled"), join(automatkeys, {"createplayer", "|"}));
    struct key {
        const char *name;
        const char *value;
        const char *control;
    };
    const key keys[] = {{"agressive", "1", "bool"},
                        {"headstandardheight", "-180.00000", "float1"},
                        {"perpendicularangxz", "0,0", "int2"},
                        {"arearadius", "0.0", "float"},
                        {"pathfind", "automat", "string"},
                        {"visionanglemax", "1536", "int1limit(0,8191)"},
                        {"fireanglemax", "256", "int1limit(0,4095)"},
                        {"soundtalk", "", "string0"},
                        {"soundhit", "", "string"}};
    for (const key &k : keys) {
        const int i = kq_field_getkeyindex(f, k.name);
        // Stops the test for a missing key, since the checks after it read by that index.
        ASSERT_GE(i, 0) << k.name;
        EXPECT_STREQ(kq_field_getindexedkeyvalue(f, i), k.value) << k.name;
        EXPECT_STREQ(kq_field_getindexedkeycontrol(f, i), k.control) << k.name;
    }
    // The sheet's values, not new's.
    EXPECT_EQ(kq_automat_isenabled(a), 1);
    EXPECT_EQ(kq_automat_issleeping(a), 1);
    // The key holds 1, but the getter returns the flag's bit, which is 2. Code that compares it
    // with 1 would fail.
    EXPECT_EQ(kq_automat_getflagagressive(a), 2);
    EXPECT_EQ(a->headstandardheight, -180.0f);
    EXPECT_EQ(a->speedwalk, 0.2f);
    EXPECT_EQ(a->power, 64.0f);
    EXPECT_EQ(a->colposition, -64.0f);
    EXPECT_EQ(a->gravity, 0.002f);
    // The sheet's default of 4096 replaces the 5000 given by kq_automat_new; headstandardheight
    // likewise turns from 180 to -180.
    EXPECT_EQ(a->distancetargetlost, 4096.0f);
    EXPECT_EQ(kq_automat_getwaitturntarget(a), 1);
    EXPECT_EQ(kq_automat_gethiddenwhendead(a), 1);
    EXPECT_EQ(kq_automat_getnbweapon(a), 0);
    EXPECT_EQ(kq_automat_getptrplayer(a), nullptr);
}

TEST_F(kq_automattest, without_a_sheet_the_automat_keeps_new_defaults_and_stays_disabled)
{
    kq_tactor *guard = actor(model("m", {"wait"}), 0.0f, 0.0f, 0.0f);
    // Set before binding, because the automat copies the actor's angles at that moment, both as
    // its present angles and as its goal.
    kq_actor_setang(guard, 10, 20, 30);
    kq_tautomat *a = kq_actor_createautomat(guard);
    EXPECT_EQ(guard->automat, a);
    EXPECT_EQ(kq_actor_createautomat(guard), a) << "made once";
    EXPECT_EQ(kq_automat_getptractor(a), guard);
    // Being enabled comes from the sheet, so an automat without one stays off until it is enabled
    // some other way.
    EXPECT_EQ(kq_automat_isenabled(a), 0);
    EXPECT_EQ(a->headstandardheight, 180.0f);
    // The default of kq_automat_new; a sheet would have made it 64.
    EXPECT_EQ(a->power, 10.0f);
    EXPECT_EQ(a->state, kq_automat_statesleep);
    EXPECT_EQ(std::vector<int>({a->angx, a->angy, a->angz, a->goalangx, a->goalangy, a->goalangz}),
              std::vector<int>({10, 20, 30, 10, 20, 30}));
    EXPECT_EQ(kq_actor_createautomat(nullptr), nullptr);
}

TEST_F(kq_automattest, autoweapon_makes_the_weapon_reads_its_twenty_keys_and_runs_its_install_once)
{
    // The class counts the runs of its weapon_install label, so that a second run would show as 2.
    kq_tzov *cls = compile("guard.zov", "class guard\n"
                                        "dim installs,int\n"
                                        "label weapon_install\n"
                                        "  pop $a0\n"
                                        "  add installs,1\n"
                                        "  end 0\n");
    ASSERT_NE(cls, nullptr);
    kq_tactor *guard = actor(model("m", {"wait"}), 0.0f, 0.0f, 0.0f, true);
    // Only these two keys are given. The rest are added on binding, and the comparison below
    // expects the usual order although these two were there first.
    kq_field_insertkey(kq_actor_getfield(guard), "autoweapon", "1", "bool");
    kq_field_insertkey(kq_actor_getfield(guard), "weaponnbproj", "4", "int1");
    // The class has to be in place before the automat is bound, because binding is what makes the
    // weapon and runs its install label.
    guard->scriptclass = cls;
    kq_tautomat *a = kq_automat_new();
    kq_automat_setptractor(a, guard);
    EXPECT_EQ(keysfrom(kq_actor_getfield(guard), "enabled"),
              join(join(automatkeys, {"|"}), join(weaponkeys, {"createplayer", "|"})));
    ASSERT_EQ(kq_automat_getnbweapon(a), 1);
    kq_tweapon *w = kq_automat_getindexedweapon(a, 0);
    EXPECT_STREQ(kq_weapon_getname(w), "weapon");
    // Weapon names are found without regard to case.
    EXPECT_EQ(kq_automat_getnamedweapon(a, "WEAPON"), w);
    EXPECT_EQ(kq_weapon_getptractor(w), guard);
    EXPECT_EQ(kq_weapon_getptrautomat(w), a);
    // 4 comes from the key inserted above; the frequency of 500 checked below is a default.
    EXPECT_EQ(kq_weapon_getnbfirstproj(w), 4);
    EXPECT_EQ(kq_weapon_getnbproj(w), 4);
    EXPECT_EQ(kq_weapon_getfrequency(w), 500);
    EXPECT_EQ(kq_weapon_getprojectiledisplay(w), 1);
    float x, y, z;
    kq_weapon_getprojectilepos(w, &x, &y, &z);
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({50.0f, -100.0f, 50.0f}));
    EXPECT_EQ(kq_weapon_getprojectileclass(w), nullptr) << "no class of that name";
    EXPECT_EQ(kq_automat_getcurrentweapon(a), 0);
    EXPECT_EQ(kq_automat_isarmed(a), 1);
    EXPECT_EQ(kq_zov_getvariableint(kq_zov_getnamedvariable(cls, "installs")), 1);
    guard->scriptclass = nullptr;
}

TEST_F(kq_automattest, families_grow_square_and_refuse_indexes_outside_them)
{
    // Returns the new family's index, which is also the count before the call.
    EXPECT_EQ(kq_automat_insertfamily(), 0);
    EXPECT_EQ(kq_automat_insertfamily(), 1);
    // The loops below index the matrix directly, so the test must not go on with fewer than two
    // families.
    ASSERT_EQ(ptr_tglobalautomat.nbfamily, 2);
    for (int f = 0; f < 2; f++)
        for (int t = 0; t < 2; t++)
            EXPECT_EQ(ptr_tglobalautomat.family[f][t], 0) << f << "," << t;
    // Sets one direction only: the entry from 0 to 1 is a separate one.
    kq_automat_setfamilyflag(1, 0, 3);
    EXPECT_EQ(kq_automat_insertfamily(), 2);
    EXPECT_EQ(kq_automat_getfamilyflag(1, 0), 3) << "kept when the rows grow";
    EXPECT_EQ(kq_automat_getfamilyflag(1, 2), 0);
    EXPECT_EQ(kq_automat_getfamilyflag(2, 1), 0);
    // With three families 3 is the first index outside. A refused write is silent, and reading
    // such an entry gives 0, the same as an entry never set.
    for (auto [f, t] : std::vector<std::pair<int, int>>{{3, 0}, {0, 3}, {-1, 0}, {0, -1}, {0x7fffffff, 0}}) {
        kq_automat_setfamilyflag(f, t, 9);
        EXPECT_EQ(kq_automat_getfamilyflag(f, t), 0) << f << "," << t;
    }
    kq_tautomat *a = kq_automat_new();
    kq_automat_setfamily(a, 2);
    EXPECT_EQ(kq_automat_getfamily(a), 2);
    // A family must exist to be taken: 3 equals the count and is refused, so 2 stays.
    kq_automat_setfamily(a, 3);
    EXPECT_EQ(kq_automat_getfamily(a), 2);
    kq_automat_setfamily(a, -1);
    EXPECT_EQ(kq_automat_getfamily(a), 2);
    // Any release empties the matrix.
    kq_automat_free(a);
    EXPECT_EQ(ptr_tglobalautomat.nbfamily, 0);
    EXPECT_EQ(kq_automat_getfamilyflag(1, 0), 0);
}

TEST_F(kq_automattest, free_counts_holders_and_finally_tells_the_owner_and_unlinks_the_actor)
{
    // Static, because the callback is a plain function pointer: a lambda converts to one only if
    // it captures nothing, and a static needs no capture.
    static int told = 0;
    // Reset by hand, since the initialiser runs just once even if the test is repeated in one
    // process.
    told = 0;
    kq_tactor *guard = actor(model("m", {"wait"}), 0.0f, 0.0f, 0.0f);
    kq_tautomat *a = kq_actor_createautomat(guard);
    kq_automat_insertweapon(a, "one");
    kq_automat_insertweapon(a, "two");
    kq_automat_setparentclass(a, a, [](void *) { told++; });
    EXPECT_EQ(kq_automat_addref(a), a);
    // The creator's own hold counts as 0 and addref raises it to 1, so this first free only goes
    // back to 0: the actor keeps its automat and the owner is not told.
    EXPECT_EQ(kq_automat_free(a), 0);
    EXPECT_EQ(guard->automat, a);
    EXPECT_EQ(told, 0);
    ptr_tglobalbase.installedlevel = nullptr;
    // A free without an installed level is refused with a message. Its 0 looks like a normal
    // countdown, which is why the count is read again below.
    EXPECT_EQ(kq_automat_free(a), 0);
    EXPECT_EQ(messages(), Lines{notinstalled});
    EXPECT_EQ(kq_automat_getref(a), 0) << "changed nothing";
    ptr_tglobalbase.installedlevel = level;
    // Now the last hold goes: the owner's callback runs once and the actor's pointer is cleared.
    EXPECT_EQ(kq_automat_free(a), -1);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(guard->automat, nullptr);
}

TEST_F(kq_automattest, rebinding_to_another_actor_leaves_the_first_without_the_automat)
{
    const int m = model("m", {"wait"});
    kq_tactor *first = actor(m, 0.0f, 0.0f, 0.0f);
    kq_tactor *second = actor(m, 0.0f, 0.0f, 0.0f);
    kq_tautomat *a = kq_actor_createautomat(first);
    kq_automat_setptractor(a, second);
    EXPECT_EQ(first->automat, nullptr) << "both would release it";
    EXPECT_EQ(second->automat, a);
    // Binding again to the same actor must not go through the unlinking that the first actor just
    // got.
    kq_automat_setptractor(a, second);
    EXPECT_EQ(second->automat, a);
}

TEST_F(kq_automattest, the_last_release_clears_every_target_aiming_at_the_automat)
{
    const int m = model("m", {"wait"});
    kq_tactor *prey = actor(m, 0.0f, 0.0f, 0.0f);
    kq_tautomat *gone = kq_actor_createautomat(prey);
    kq_tautomat *hunters[2] = {kq_actor_createautomat(actor(m, 0.0f, 0.0f, 0.0f)),
                               kq_actor_createautomat(actor(m, 0.0f, 0.0f, 0.0f))};
    kq_tautomat *bystander = kq_actor_createautomat(actor(m, 0.0f, 0.0f, 0.0f));
    for (kq_tautomat *h : hunters)
        kq_automat_settarget(h, gone);
    // Aims at an automat that lives on, to show that only targets at the released one are cleared.
    kq_automat_settarget(bystander, hunters[0]);
    // Uninstalling the actor releases its automat, which is the last hold here.
    kq_actor_uninstall(prey);
    for (kq_tautomat *h : hunters) {
        EXPECT_EQ(kq_automat_gettarget(h), nullptr);
        kq_automat_manage(h); // would read the released record
    }
    EXPECT_EQ(kq_automat_gettarget(bystander), hunters[0]);
}

// A script's actor freed while an emitter follows it and automats aim at
// its automat: nothing keeps the freed record.
TEST_F(kq_automattest, a_freed_actor_leaves_no_emitter_following_it_nor_automat_aiming_at_it)
{
    const int m = model("m", {"wait"});
    kq_particle_managerinstall(level);
    // Made directly with kq_actor_new, as this test frees the actor itself further down.
    kq_tactor *prey = kq_actor_new();
    kq_actor_setmodelindex(level, prey, m);
    kq_tautomat *gone = kq_automat_new();
    kq_automat_setptractor(gone, prey);
    kq_tplayer *driver = kq_player_new();
    // Giving the player an actor that already has an automat also links the two, which the next
    // check confirms.
    kq_player_setactor(driver, prey);
    ASSERT_EQ(gone->player, driver);
    kq_tautomat *hunter = automat(m, 0.0f, 0.0f, 0.0f);
    kq_tautomat *bystander = automat(m, 0.0f, 0.0f, 0.0f);
    kq_automat_settarget(hunter, gone);
    kq_automat_settarget(bystander, hunter);
    kq_tparticleemitter *follower = kq_particle_emitternew();
    kq_tparticleemitter *other = kq_particle_emitternew();
    kq_particle_managerinsertemitter(follower, 1);
    kq_particle_managerinsertemitter(other, 2);
    kq_particle_emittersetactor(follower, prey);
    // A second emitter on a living actor shows that the clean-up picks out the freed actor and
    // does not stop every emitter.
    kq_particle_emittersetactor(other, hunter->actor);
    kq_particle_emitterenable(follower, 1);
    kq_particle_emitterenable(other, 1);
    EXPECT_EQ(kq_actor_free(prey), -1);
    EXPECT_EQ(kq_particle_emittergetactor(follower), nullptr);
    EXPECT_EQ(kq_particle_emitterisenabled(follower), 0) << "nothing left to follow";
    EXPECT_EQ(kq_particle_emittergetactor(other), hunter->actor);
    EXPECT_EQ(kq_particle_emitterisenabled(other), 1);
    EXPECT_EQ(kq_automat_gettarget(hunter), nullptr);
    kq_automat_manage(hunter); // would read the freed record
    EXPECT_EQ(kq_automat_gettarget(bystander), hunter);
    // The automat outlives its actor here, so both it and the player must have dropped their
    // pointers to the actor.
    EXPECT_EQ(gone->actor, nullptr);
    EXPECT_EQ(driver->actor, nullptr);
    EXPECT_EQ(gone->player, driver) << "still the automat's to free";
    kq_automat_free(gone); // frees the player, which would read the freed actor
    kq_particle_manageruninstall();
}

// Counts whose next growth no heap block holds (the one that wrapped to a
// request of 0 among them): the heap refuses, nothing changes and the
// failure value comes back.
TEST_F(kq_automattest, a_growth_the_heap_refuses_changes_neither_the_weapons_nor_the_families)
{
    // With pointers of 8 bytes, one more than 0x1fffffff needs 0x100000000 bytes, which is 0 in 32
    // bits. One more than 0x20000001 would wrap to just 16 bytes, a request a heap could easily
    // grant, and one more than 0x7fffffff no longer fits an int.
    const int counts[] = {0x0fffffff, 0x1fffffff, 0x20000001, 0x7fffffff};
    kq_tautomat *a = kq_automat_new();
    kq_tweapon *gun = kq_automat_insertweapon(a, "gun");
    kq_tweapon **list = a->weapon;
    for (int count : counts) {
        // The count is planted without any storage behind it, so nothing may walk the list until
        // the true count is back.
        a->nbweapon = count;
        EXPECT_EQ(kq_automat_insertweapon(a, "bow"), nullptr) << count;
        EXPECT_EQ(a->nbweapon, count);
        EXPECT_EQ(a->weapon, list) << count;
    }
    // Restores the true count first, because the lookup that follows walks the list.
    a->nbweapon = 1;
    EXPECT_EQ(kq_automat_getnamedweapon(a, "gun"), gun);
    EXPECT_NE(kq_automat_insertweapon(a, "bow"), nullptr) << "a growth the heap grants still works";
    EXPECT_EQ(kq_automat_getnbweapon(a), 2);

    ASSERT_EQ(kq_automat_insertfamily(), 0);
    kq_automat_setfamilyflag(0, 0, 5);
    // Both the table and its first row are remembered, since a growth could replace either one
    // before it fails.
    int32_t **table = ptr_tglobalautomat.family;
    int32_t *row = table[0];
    for (int count : counts) {
        ptr_tglobalautomat.nbfamily = count;
        EXPECT_EQ(kq_automat_insertfamily(), -1) << count;
        EXPECT_EQ(ptr_tglobalautomat.nbfamily, count);
        EXPECT_EQ(ptr_tglobalautomat.family, table) << count;
        EXPECT_EQ(ptr_tglobalautomat.family[0], row) << count;
    }
    // The real count again, so that the successful growth below starts from one family and carries
    // its flag of 5 over.
    ptr_tglobalautomat.nbfamily = 1;
    EXPECT_EQ(kq_automat_getfamilyflag(0, 0), 5);
    EXPECT_EQ(kq_automat_insertfamily(), 1);
    EXPECT_EQ(kq_automat_getfamilyflag(0, 0), 5);
    EXPECT_EQ(kq_automat_getfamilyflag(1, 0), 0);
    kq_automat_free(a);
}

TEST_F(kq_automattest, weapons_are_appended_found_deleted_and_the_index_is_left_alone)
{
    kq_tautomat *a = kq_automat_new();
    kq_tweapon *w[3] = {kq_automat_insertweapon(a, "gun"), kq_automat_insertweapon(a, "bow"),
                        kq_automat_insertweapon(a, "axe")};
    EXPECT_EQ(kq_automat_getnbweapon(a), 3);
    EXPECT_EQ(kq_automat_getweaponindex(a, w[2]), 2);
    EXPECT_EQ(kq_automat_getweaponindex(a, nullptr), -1);
    EXPECT_EQ(kq_automat_getnamedweapon(a, "BOW"), w[1]);
    EXPECT_EQ(kq_automat_getnamedweapon(a, "sword"), nullptr);
    kq_automat_setcurrentweapon(a, 1);
    // Three weapons have the indexes 0 to 2, so 3 is refused and 1 stays chosen.
    kq_automat_setcurrentweapon(a, 3);
    EXPECT_EQ(kq_automat_getcurrentweapon(a), 1);
    // Deleting index 1 moves the axe from 2 to 1. The chosen index is not adjusted, so it now
    // names the axe, and whoever deletes a weapon should expect the current one to change.
    kq_automat_deleteweapon(a, 1);
    EXPECT_EQ(kq_automat_getcurrentweapon(a), 1);
    EXPECT_EQ(kq_automat_getcurrentweaponptr(a), w[2]) << "the next of the list";
    kq_automat_deleteweapon(a, 5);
    kq_automat_deleteweapon(a, -1);
    EXPECT_EQ(kq_automat_getnbweapon(a), 2);
    kq_weapon_setnbfirstproj(w[2], 1);
    EXPECT_EQ(kq_automat_isarmed(a), 1);
    // Leaves one weapon while the index is still 1. The index equals the count, so the automat is
    // unarmed and has no current weapon.
    kq_automat_deleteweapon(a, 1);
    EXPECT_EQ(kq_automat_isarmed(a), 0) << "an index at the count names no weapon";
    EXPECT_EQ(kq_automat_getcurrentweaponptr(a), nullptr);
    // Written straight into the field to check the other end of the range.
    a->currentweapon = -1;
    EXPECT_EQ(kq_automat_isarmed(a), 0);
    kq_automat_free(a);
}

TEST_F(kq_automattest, accessors_and_their_rules)
{
    kq_tactor *guard = actor(model("m", {"wait"}), 0.0f, 0.0f, 0.0f);
    kq_tautomat *a = kq_actor_createautomat(guard);
    kq_automat_setflagagressive(a);
    EXPECT_EQ(kq_automat_getflagagressive(a), 2);
    kq_automat_resetflagagressive(a);
    EXPECT_EQ(kq_automat_getflagagressive(a), 0);
    // The first life also becomes the present life.
    kq_automat_setfirstlife(a, 40.0f);
    EXPECT_EQ(kq_automat_getlife(a), 40.0f);
    // Sets the goal and turns the actor at once, so there is nothing left to turn towards.
    kq_automat_setang(a, 1, 2, 3);
    EXPECT_EQ(std::vector<int>({a->goalangx, a->goalangy, a->goalangz, guard->ang[0], guard->ang[1], guard->ang[2]}),
              std::vector<int>({1, 2, 3, 1, 2, 3}));
    // Sleep needs life and another state; unsleep only from sleep.
    kq_automat_setstate(a, kq_automat_staterun);
    // Aims at itself simply to have a target that falling asleep must clear.
    kq_automat_settarget(a, a);
    kq_automat_unsleep(a);
    EXPECT_EQ(kq_automat_getstate(a), kq_automat_staterun);
    kq_automat_sleep(a);
    EXPECT_EQ(kq_automat_getstate(a), kq_automat_statesleep);
    EXPECT_EQ(kq_automat_gettarget(a), nullptr);
    kq_automat_unsleep(a);
    EXPECT_EQ(kq_automat_getstate(a), kq_automat_statewait);
    // With no life left the automat may not go to sleep, so it stays in the waiting state.
    kq_automat_setlife(a, 0.0f);
    kq_automat_sleep(a);
    EXPECT_EQ(kq_automat_getstate(a), kq_automat_statewait);
    EXPECT_EQ(kq_automat_issleeping(a), 0);
    // The sound's name is cut to 511 characters and still ends properly; longer names lose their
    // tail without notice.
    kq_automat_setsoundhit(a, std::string(600, 'h').c_str());
    EXPECT_EQ(std::string(a->sound[kq_automat_soundhit]), std::string(511, 'h'));
    // A null automat reads zeros.
    int x = 7, y = 7, z = 7;
    kq_automat_getang(nullptr, &x, &y, &z);
    EXPECT_EQ(std::vector<int>({x, y, z}), std::vector<int>({0, 0, 0}));
    EXPECT_EQ(kq_automat_getpower(nullptr), 0.0f);
    // A setter on a null automat has nothing to check but that it returns.
    kq_automat_setpower(nullptr, 1.0f);
}

TEST_F(kq_automattest, transforms_turn_actor_axes_into_world_axes)
{
    kq_tautomat *a = kq_automat_new();
    struct row {
        int angx, angy, angz;
        float in[3];
        float out3[3];
    };
    // A quarter turn of y: forward z goes to -x in 2D and 3D alike.
    const row rows[] = {
        {0, 0, 0, {1.0f, 2.0f, 3.0f}, {-1.0f, -2.0f, -3.0f}},
        {0, 2048, 0, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}},
        {2048, 0, 0, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    };
    for (const row &r : rows) {
        // The transforms read the automat's own angles, so no actor is needed here.
        a->angx = r.angx;
        a->angy = r.angy;
        a->angz = r.angz;
        float x = r.in[0], y = r.in[1], z = r.in[2];
        kq_automat_transformvector3d(a, &x, &y, &z);
        // The results come from trigonometry, so they are compared with a small tolerance. At
        // angle 0 the vector comes out negated, (1, 2, 3) as (-1, -2, -3); at an angy of 2048, a
        // quarter turn, (0, 0, 1) comes out as (1, 0, 0).
        EXPECT_NEAR(x, r.out3[0], 1e-4) << r.angx << " " << r.angy;
        EXPECT_NEAR(y, r.out3[1], 1e-4) << r.angx << " " << r.angy;
        EXPECT_NEAR(z, r.out3[2], 1e-4) << r.angx << " " << r.angy;
    }
    a->angx = 0;
    a->angy = 2048;
    float x = 0.0f, z = 1.0f;
    // Must agree with the 3D row for the same angy: x and z go from (0, 1) to (1, 0).
    kq_automat_transformvector2d(a, &x, &z);
    EXPECT_NEAR(x, 1.0f, 1e-4);
    EXPECT_NEAR(z, 0.0f, 1e-4);
    // x still holds about 1 from the call above, so the 0 shows that a null automat clears the
    // values instead of leaving them.
    kq_automat_transformvector2d(nullptr, &x, &z);
    EXPECT_EQ(x, 0.0f);
    kq_automat_free(a);
}
