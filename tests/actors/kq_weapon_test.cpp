/*
 * Tests a weapon through two fixtures. The first gives a weapon to an automat with a shooter and
 * counts the sound voices a shot starts, which checks ammunition, reload time and refusals. The
 * second attaches a small script class to the weapon's owner and reads that script's counters to
 * see which labels ran. Both read the result of a fire call the same way: 3 is a shot, 2 is out of
 * projectiles, 1 is still reloading and 0 is no attempt at all.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_automat.h"
#include "kq_base.h"
#include "kq_testautomat.h"
#include "kq_testsound.h"
#include "kq_weapon.h"
#include "kq_zov.h"

namespace {

// ---- reload, ammunition and sounds on the sound bench ----

// A weapon held by an automat of an actor at the level's camera.
class kq_weaponsound : public kq_soundtest {
protected:
    void SetUp() override
    {
        kq_soundtest::SetUp();
        ptr_tglobalbase.installedlevel = &level;
        actor = kq_actor_new();
        automat = kq_automat_new();
        kq_automat_setptractor(automat, actor);
        weapon = kq_automat_insertweapon(automat, "gun");
        kq_weapon_setsounddistance(weapon, 1000.0f);
        fire = file("fire.wav", wave(samples(4000, 900)));
        empty = file("empty.wav", wave(samples(4000, 300)));
    }
    void TearDown() override
    {
        kq_sound_stopall();
        kq_automat_free(automat);
        kq_actor_free(actor);
        // The global points at a member of this fixture, so it is cleared before the fixture and
        // its level go away.
        ptr_tglobalbase.installedlevel = nullptr;
        kq_soundtest::TearDown();
    }
    // The voices a call started.
    int started(int (*call)(kq_tweapon *), int *result)
    {
        // Voices left from an earlier call are stopped first, so the count below covers this call
        // alone.
        kq_sound_stopall();
        *result = call(weapon);
        int n = 0;
        for (int v = 0; v < kq_sound_nbvoice; v++)
            n += kq_sound_getstate(v) == kq_soundstate_playing ? 1 : 0;
        return n;
    }
    static int shoot(kq_tweapon *w) { return kq_weapon_fire(w, 1.0f, 2.0f, 3.0f, 4, 5, 6); }
    kq_tbase level = {};
    kq_tactor *actor = nullptr;
    kq_tautomat *automat = nullptr;
    kq_tweapon *weapon = nullptr;
    std::string fire, empty;
};

} // namespace

TEST_F(kq_weaponsound, two_first_projectiles_give_two_shots_then_one_empty_sound)
{
    kq_weapon_setsoundempty(weapon, empty.c_str());
    kq_weapon_setnbfirstproj(weapon, 2);
    // A frequency of 0 lets the three calls follow each other with no time passing in between.
    kq_weapon_setfrequency(weapon, 0);
    std::vector<int> results, sounds;
    for (int i = 0; i < 3; i++) {
        int r = -1;
        sounds.push_back(started(shoot, &r));
        results.push_back(r);
    }
    EXPECT_EQ(results, std::vector<int>({3, 3, 2}));
    EXPECT_EQ(sounds, std::vector<int>({0, 0, 1})) << "no fire sound set, one empty sound";
    EXPECT_EQ(kq_weapon_getnbproj(weapon), 0);
    EXPECT_EQ(kq_weapon_getlastfiretype(weapon), 2);
    EXPECT_EQ(kq_automat_isarmed(automat), 0) << "out of projectiles";

    kq_weapon_setsoundfire(weapon, fire.c_str());
    // A first count of 0 means no limit. The current count is also 0 here, just as it was when the
    // weapon ran dry above, so it is the first count that tells an unlimited weapon from an empty
    // one.
    kq_weapon_setnbfirstproj(weapon, 0);
    int r = -1;
    EXPECT_EQ(started(shoot, &r), 1);
    EXPECT_EQ(r, 3);
    EXPECT_EQ(kq_weapon_getnbproj(weapon), 0) << "unlimited: never counted";
}

// Setting the frequency restarts the counter, so even the first shot has to wait. The forced timer
// value acts as the time of one step, and kq_weapon_manage adds it to the counter: 300 reaches 250
// and the shot goes off, then 100 falls short.
TEST_F(kq_weaponsound, the_reload_counter_holds_shots_back_until_the_frequency_passes)
{
    kq_weapon_setsoundfire(weapon, fire.c_str());
    kq_weapon_setfrequency(weapon, 250);
    int r = -1;
    EXPECT_EQ(started(shoot, &r), 0);
    EXPECT_EQ(r, 1) << "the counter restarts with the frequency";
    kq_sys_forcetimer(300);
    kq_weapon_manage(weapon);
    EXPECT_EQ(started(shoot, &r), 1);
    EXPECT_EQ(r, 3);
    kq_sys_forcetimer(100);
    kq_weapon_manage(weapon);
    EXPECT_EQ(started(shoot, &r), 0);
    EXPECT_EQ(r, 1) << "100 ms after a shot";
    // The counter keeps 31 bits.
    weapon->reloadcounter = 0x7ffffff0;
    // 0x7ffffff0 + 32 is 0x80000010, and keeping 31 bits leaves 0x10, which is 16. The counter
    // wraps to a small positive number instead of turning negative.
    kq_sys_forcetimer(32);
    kq_weapon_manage(weapon);
    EXPECT_EQ(weapon->reloadcounter, 16);
    kq_weapon_manage(nullptr);
}

TEST_F(kq_weaponsound, a_disabled_weapon_or_one_without_shooter_fires_nothing)
{
    kq_weapon_setsoundfire(weapon, fire.c_str());
    kq_weapon_disable(weapon);
    int r = -1;
    EXPECT_EQ(started(shoot, &r), 0);
    EXPECT_EQ(r, 0);
    kq_weapon_enable(weapon);
    // The automat stays but loses its actor, so a weapon that is enabled again still has nobody to
    // shoot. The pointer is put back afterwards for the checks that follow.
    automat->actor = nullptr;
    EXPECT_EQ(started(shoot, &r), 0);
    EXPECT_EQ(r, 0);
    automat->actor = actor;
    kq_tweapon *loose = kq_weapon_new();
    EXPECT_EQ(kq_weapon_fire(loose, 0.0f, 0.0f, 0.0f, 0, 0, 0), 0) << "no automat";
    EXPECT_EQ(kq_weapon_getprojectileparticlehit(loose), -1);
    EXPECT_EQ(kq_weapon_getprojectileparticleimpact(loose), -1);
    // Freeing gives back -1, not 0, also for a weapon that was never put into an automat.
    EXPECT_EQ(kq_weapon_free(loose), -1);
    EXPECT_EQ(kq_weapon_fire(nullptr, 0.0f, 0.0f, 0.0f, 0, 0, 0), 0);
    EXPECT_EQ(kq_weapon_getprojectileparticlehit(nullptr), -1);
    EXPECT_EQ(kq_weapon_getsoundfire(nullptr), nullptr);
}

namespace {

// ---- the owner's labels ----

constexpr const char *ownersource = "class owner\n"
                                    "dim installs,int\n"
                                    "dim fires,int\n"
                                    "dim enables,int\n"
                                    "dim disables,int\n"
                                    "dim angz,int\n"
                                    "dim x,float\n"
                                    "dim got,long\n"
                                    "label weapon_install\n"
                                    "  pop $a0\n"
                                    "  mov got,$a0\n"
                                    "  add installs,1\n"
                                    "  end 0\n"
                                    "label weapon_fire\n"
                                    "  pop $d0\n"
                                    "  mov angz,$d0\n"
                                    "  pop $d0\n"
                                    "  pop $d0\n"
                                    "  pop $f0\n"
                                    "  pop $f0\n"
                                    "  pop $f0\n"
                                    "  mov x,$f0\n"
                                    "  add fires,1\n"
                                    "  end 0\n"
                                    "label weapon_enable\n"
                                    "  add enables,1\n"
                                    "  end 0\n";

// Gives the owner a compiled script class whose labels count their calls in class variables. The
// weapon reaches that script through its own actor pointer, set apart from the automat's actor, so
// a test can remove the shooter and still see the owner being told.
class kq_weaponlabels : public kq_testautomat {
protected:
    void SetUp() override
    {
        kq_testautomat::SetUp();
        cls = compile("owner.zov", ownersource);
        ASSERT_NE(cls, nullptr);
        owner = actor(model("m", {"wait"}), 0.0f, 0.0f, 0.0f);
        owner->scriptclass = cls;
        automat = kq_actor_createautomat(owner);
        weapon = kq_automat_insertweapon(automat, "gun");
        kq_weapon_setptractor(weapon, owner);
    }
    void TearDown() override
    {
        // The class was put on the actor by hand, so it is taken off again before the base fixture
        // cleans up.
        owner->scriptclass = nullptr;
        kq_testautomat::TearDown();
    }
    int var(const char *name) { return kq_zov_getvariableint(kq_zov_getnamedvariable(cls, name)); }
    kq_tzov *cls = nullptr;
    kq_tactor *owner = nullptr;
    kq_tautomat *automat = nullptr;
    kq_tweapon *weapon = nullptr;
};

} // namespace

TEST_F(kq_weaponlabels, no_label_runs_before_install_caches_them)
{
    kq_weapon_disable(weapon);
    kq_weapon_enable(weapon);
    kq_weapon_fire(weapon, 1.0f, 2.0f, 3.0f, 4, 5, 6);
    EXPECT_EQ(std::vector<int>({var("installs"), var("fires"), var("enables")}), std::vector<int>({0, 0, 0}));
    // A leftover fire type is planted so that the reset to 0 by the install shows.
    weapon->lastfiretype = 3;
    kq_weapon_install(weapon);
    EXPECT_EQ(var("installs"), 1);
    EXPECT_EQ(kq_zov_getvariablevoid(kq_zov_getnamedvariable(cls, "got")), weapon) << "the weapon is the argument";
    EXPECT_EQ(kq_weapon_getlastfiretype(weapon), 0);
    // The owner's script has no disable label. A lookup that finds nothing is cached as -1, so 0
    // and above are labels that can run.
    EXPECT_EQ(weapon->label[kq_weapon_labeldisable], -1) << "absent";
    EXPECT_GE(weapon->label[kq_weapon_labelfire], 0);
}

TEST_F(kq_weaponlabels, fire_tells_the_owner_on_every_enabled_call_and_enable_only_on_a_change)
{
    kq_weapon_install(weapon);
    kq_weapon_setfrequency(weapon, 1000);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(kq_weapon_fire(weapon, 7.5f, 2.0f, 3.0f, 4, 5, 6), 1) << "reloading";
    EXPECT_EQ(var("fires"), 3);
    // The script pops its arguments last first: the first pop gives the last angle, 6, and the
    // sixth gives x, 7.5. Changing the order in which fire pushes them would break the owners'
    // scripts.
    EXPECT_EQ(var("angz"), 6);
    EXPECT_EQ(kq_zov_getvariablefloat(kq_zov_getnamedvariable(cls, "x")), 7.5f);
    kq_weapon_disable(weapon);
    EXPECT_EQ(kq_weapon_fire(weapon, 1.0f, 2.0f, 3.0f, 4, 5, 6), 0);
    EXPECT_EQ(var("fires"), 3) << "disabled: not told";
    kq_weapon_enable(weapon);
    // The second enable finds the weapon enabled already, so the label has run once, not twice.
    kq_weapon_enable(weapon);
    EXPECT_EQ(var("enables"), 1);
    EXPECT_EQ(kq_weapon_isenabled(weapon), 1);
    automat->actor = nullptr;
    EXPECT_EQ(kq_weapon_fire(weapon, 1.0f, 2.0f, 3.0f, 4, 5, 6), 0);
    EXPECT_EQ(var("fires"), 4) << "told before the shooter is looked for";
    automat->actor = owner;
}

TEST_F(kq_weaponlabels, accessors_keep_names_counts_and_the_class_labels)
{
    kq_weapon_setname(weapon, std::string(600, 'n').c_str());
    // A name is cut to 511 characters, so a longer one is shortened and not refused.
    EXPECT_EQ(std::string(kq_weapon_getname(weapon)), std::string(511, 'n'));
    kq_weapon_setnbfirstproj(weapon, 5);
    kq_weapon_setnbproj(weapon, 2);
    EXPECT_EQ(std::vector<int>({kq_weapon_getnbfirstproj(weapon), kq_weapon_getnbproj(weapon)}),
              std::vector<int>({5, 2}));
    kq_weapon_setprojectileclass(weapon, cls);
    EXPECT_EQ(kq_weapon_getprojectileclass(weapon), cls);
    // Setting the class looks up its three projectile labels at once. This class has none of them,
    // so all are -1, while a null class leaves them 0. A 0 therefore says nothing unless a class
    // is set.
    EXPECT_EQ(std::vector<int>(weapon->projectilelabel, weapon->projectilelabel + 3),
              std::vector<int>({-1, -1, -1}));
    kq_weapon_setprojectileclass(weapon, nullptr);
    EXPECT_EQ(std::vector<int>(weapon->projectilelabel, weapon->projectilelabel + 3), std::vector<int>({0, 0, 0}));
    kq_weapon_setprojectiledisplay(weapon, 7);
    // The display setting is kept as a flag: 7 reads back as 1.
    EXPECT_EQ(kq_weapon_getprojectiledisplay(weapon), 1);
    kq_weapon_setprojectiledisplay(weapon, 0);
    EXPECT_EQ(kq_weapon_getprojectiledisplay(weapon), 0);
    float x = 1.0f, y = 1.0f, z = 1.0f;
    // A null weapon still writes the position, so the three ones become zeros and the caller never
    // reads stale values.
    kq_weapon_getprojectilepos(nullptr, &x, &y, &z);
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({0.0f, 0.0f, 0.0f}));
}
