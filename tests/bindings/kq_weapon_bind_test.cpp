/*
 * Tests the weapon binding at four levels: registration by name, the header a compile produces,
 * thunks run through callback slots, and a script file. The shared kq_testbind helpers do the
 * comparing, while this code supplies the expected names, kinds and values. The grouped name list
 * is the reference for registration, and the header test starts from the binding's own table. A
 * weapon without an automat is used throughout, so firing never yields a shot and the checks look
 * at stored values and reports.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_bindrow.h"
#include "kq_file.h"
#include "kq_plugin.h"
#include "kq_testbindheader.h"
#include "kq_testbindrows.h"
#include "kq_testbindscript.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testscript.h"
#include "kq_testzov.h"
#include "kq_weapon.h"
#include "kq_weapon_bind.h"
#include "kq_zov.h"

namespace {

// The functions in their registration order, by result kind.
const std::vector<Group> kGroups = {
    {'i', "ginstall setparentclass free addref getref setname getid setid setuserpointer setptractor setptrautomat "
          "setactorlink getnbfirstproj setnbfirstproj getnbproj setnbproj install uninstall fire enable disable "
          "isenabled getfrequency setfrequency setpower getlastfiretype setlastfiretype setsounddistance "
          "setsoundfire setsoundempty setsoundrebound setsoundimpact setsoundhit getprojectilemodel "
          "setprojectilemodel setprojectileclass getprojectiledisplay setprojectiledisplay getprojectilepos "
          "setprojectilepos getprojectilelife setprojectilelife setprojectilespeed setprojectilespeedenergylost "
          "setprojectilegravityspeed setprojectilegravityfactor setprojectilegravityenergylost "
          "setprojectiledamagedistance getprojectileparticlehit setprojectileparticlehit "
          "getprojectileparticleimpact setprojectileparticleimpact manage"},
    {'p', "getparentclass new getname getuserpointer getptractor getptrautomat getactorlink getsoundfire "
          "getsoundempty getsoundrebound getsoundimpact getsoundhit getprojectileclass"},
    {'f', "getpower getsounddistance getprojectilespeed getprojectilespeedenergylost getprojectilegravityspeed "
          "getprojectilegravityfactor getprojectilegravityenergylost getprojectiledamagedistance"},
};

using kq_weapon_registry = kq_testbind;

TEST_F(kq_weapon_registry, importing_all_registers_the_74_names_in_order_with_their_kinds)
{
    const std::vector<Expected> want = kq_testbind_expected("kq_weapon", kGroups);
    ASSERT_EQ(want.size(), 74u);
    // These counts check the expected list itself before it is used: 53 + 13 + 8 = 74. Adding a
    // function means changing its group, its kind's count and the total.
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultint), 53);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultvoid), 13);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultfloat), 8);
    kq_testbind_checkimportall(kq_weapon_getbinding, kq_weapon_ginstall, want);
}

TEST_F(kq_weapon_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    // The refused names include near misses one letter short and one letter long, so matching on a
    // prefix would fail here.
    kq_testbind_checkanswers("kq_weapon", kq_weapon_ginstall, 74,
                             {"tolvenarkq.kq_weapo", "tolvenarkq.kq_weapons", "tolvenarkq.kq_projectile", ""});
}

using kq_weapon_header = kq_testbindheader;

TEST_F(kq_weapon_header, a_fresh_compile_declares_the_written_header_and_the_four_fire_types)
{
    int n = 0;
    const kq_tzovbinding *table = kq_weapon_getbinding(&n);
    int nbconstant = 0;
    const kq_tbindconstant *constants = kq_weapon_getconstants(&nbconstant);
    ASSERT_EQ(nbconstant, 4);
    kq_tzovcompilestate &st = importheader("KQ_Weapon", kq_weapon_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_weapon_getheader(), table, n, {}, constants, nbconstant,
                            {"kq_tdeleteparentclass", "kq_tzov", "kq_tactor", "kq_tautomat", "kq_tweapon"},
                            "kq_weapon", "kq_tweapon");
    // Adjacent literals join into one string, so these six literals make four entries. Dropping a
    // comma would merge two declarations and the count of 4 would fail.
    const char *const lines[] = {
        "declareexternfunction kq_tweapon,kq_weapon_new,nothing",
        "declareexternfunction int,kq_weapon_fire,kq_tweapon,ptr_tweapon,float,posx,float,posy,float,posz,int,angx,"
        "int,angy,int,angz",
        "declareexternfunction nothing,kq_weapon_getprojectilepos,kq_tweapon,ptr_tweapon,rfloat,posx,rfloat,posy,"
        "rfloat,posz",
        "declareexternfunction float,kq_weapon_getprojectiledamagedistance,kq_tweapon,ptr_tweapon",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines), 4);
    // Comes after the last use of the compile state and takes the in-memory m.zov away again, so
    // it does not stay behind for later tests.
    kq_filememory_uninstall("m.zov");
}

// ---- thunks through the callback slots ----

constexpr char kq_weapon_source[] = "sources/kq_weapon";

// The base takes the table getter and the module name as template arguments. A string literal is
// not allowed there, which is why the name is a named array at namespace scope.
class kq_weapon_thunks : public kq_testbindrows<kq_weapon_getbinding, kq_weapon_source> {
protected:
    // Registration has to precede the tests because fn looks thunks up by name. The weapon is made
    // with a direct call, so the tests do not depend on the new thunk.
    void SetUp() override
    {
        kq_testbind::SetUp();
        setimport("all", 1);
        ASSERT_EQ(kq_weapon_ginstall(), 1);
        weapon = kq_weapon_new();
    }
    void TearDown() override
    {
        kq_weapon_free(weapon);
        kq_testbind::TearDown();
    }
    // Starts null because googletest still runs TearDown when the ASSERT stops SetUp before a
    // weapon is made.
    kq_tweapon *weapon = nullptr;
};

TEST_F(kq_weapon_thunks, a_null_weapon_is_reported_with_the_module_and_its_own_line_and_gives_zero)
{
    kq_testhooks hooks(capture);
    kq_weapon_setid(weapon, 5);
    // Runs the rows that take a weapon, 74 less the two excluded by the lambda. Slot 0 is null
    // while the seven later slots hold a real weapon, so a thunk that took its handle from the
    // wrong slot would find one and not refuse.
    const refusals r = refusedrows(
        [](const std::string &name) { return name == "kq_weapon_ginstall" || name == "kq_weapon_new"; },
        {nullptr, weapon, weapon, weapon, weapon, weapon, weapon, weapon});
    EXPECT_EQ(r.refused, 72);
    // Counting distinct lines catches a thunk that reports with a line shared with another row.
    EXPECT_EQ(r.lines, 72u) << "each row reports its own line";
    EXPECT_EQ(kq_weapon_getid(weapon), 5) << "the weapon in the later slots is left alone";
    // Neither addref nor free reached the weapon in the later slots, so its count is still 0.
    EXPECT_EQ(kq_weapon_getref(weapon), 0);
}

TEST_F(kq_weapon_thunks, fire_reads_three_floats_then_three_ints_and_the_getters_write_back)
{
    kq_testhooks hooks(capture);
    slots({weapon});
    setfloats(1, {1.5f, -2.0f, 3.0f});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_weapon_setprojectilepos")), 0);
    slots({weapon});
    // Overwrites the slots with 9s, so the values read next must come from the getter and not from
    // the earlier setter call.
    setfloats(1, {9, 9, 9});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_weapon_getprojectilepos")), 0);
    EXPECT_EQ(floats(1, 3), (std::vector<float>{1.5f, -2.0f, 3.0f}));

    // Set to a non-zero type first, so that the 0 read after firing shows the call resets it even
    // when no shot leaves.
    kq_weapon_setlastfiretype(weapon, 2);
    slots({weapon});
    setfloats(1, {1, 2, 3});
    ints({{4, 4}, {5, 5}, {6, 6}});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_weapon_fire")), kq_weapon_firetypenone) << "no automat";
    EXPECT_EQ(kq_weapon_getlastfiretype(weapon), 0);

    const std::string longname(700, 'w');
    slots({weapon, const_cast<char *>(longname.c_str())});
    kq_plugin_callbackrunintfunction(fn("kq_weapon_setsoundhit"));
    // 700 characters are cut to 511, leaving the last byte of the buffer for the terminator.
    EXPECT_EQ(std::string(kq_weapon_getsoundhit(weapon)), std::string(511, 'w')) << "a 512-byte buffer";
    slots({weapon});
    // Compares addresses, not text: the thunk must hand out the same pointer as the native getter.
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_weapon_getsoundhit")), kq_weapon_getsoundhit(weapon));
    slots({weapon});
    setfloats(1, {0.25f});
    kq_plugin_callbackrunintfunction(fn("kq_weapon_setprojectilegravityfactor"));
    slots({weapon});
    // 0.25 has an exact binary form, so plain equality is enough.
    EXPECT_EQ(kq_plugin_callbackrunfloatfunction(fn("kq_weapon_getprojectilegravityfactor")), 0.25f);
    slots({weapon});
    // No particle was set on this weapon, so the getter gives its starting value of -1.
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_weapon_getprojectileparticlehit")), -1);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

TEST_F(kq_weapon_thunks, new_and_free_hand_the_record_and_its_count)
{
    kq_testhooks hooks(capture);
    slots({});
    auto *made = static_cast<kq_tweapon *>(kq_plugin_callbackrunvoidfunction(fn("kq_weapon_new")));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(kq_weapon_getprojectileparticleimpact(made), -1);
    slots({made});
    // Traces the reference count: addref takes it from 0 to 1, the first free gives 0 and the
    // record lives on, the second gives -1 and ends it. The pointer must not be used after that.
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_weapon_addref")), 0);
    slots({made});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_weapon_getref")), 1);
    slots({made});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_weapon_free")), 0);
    slots({made});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_weapon_free")), -1);
}

// ---- from a script ----

using kq_weapon_script = kq_testbindscript;

TEST_F(kq_weapon_script, a_script_fires_a_weapon_reads_its_start_offset_back_and_a_null_weapon_is_reported)
{
    kq_testscript s("weapon_script.zov");
    ASSERT_NE(s.cls, nullptr);
    s.run();
    // The expected offsets are exact in binary floating point, so they can be compared without a
    // tolerance.
    EXPECT_EQ(s.named("px").value.f, 50.0f);
    EXPECT_EQ(s.named("py").value.f, -100.0f);
    EXPECT_EQ(s.named("pz").value.f, 25.5f);
    EXPECT_EQ(s.named("fired").value.i, 0) << "no automat: no shot";
    EXPECT_EQ(s.named("last").value.i, 0);
    EXPECT_EQ(s.named("proj").value.i, 3) << "the header's constant";
    EXPECT_EQ(s.named("left").value.i, 4);
    EXPECT_EQ(s.named("life").value.i, 1500);
    EXPECT_EQ(s.named("reach").value.f, 300.0f);
    const std::vector<std::vector<std::string>> r = reports();
    // Exactly one report is expected, from the null weapon; both sizes are asserted before the
    // report is indexed.
    ASSERT_EQ(r.size(), 1u) << testing::PrintToString(capture.console);
    ASSERT_EQ(r[0].size(), 5u) << testing::PrintToString(r[0]);
    // This binding reports itself without the bindings directory, the same name the thunk fixture
    // passes to its base.
    EXPECT_EQ(r[0][3], "  Error C file:\"sources/kq_weapon\"");
}

} // namespace
