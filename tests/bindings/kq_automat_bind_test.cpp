/*
 * Checks the table that makes the automat functions callable from scripts, at several depths: the
 * registered names, the compiled header, single rows run through the callback slots, and a
 * compiled script. The names expected are held in kGroups by result kind, and the registration
 * test turns them into the full ordered list. A thunk test loads parameters into numbered slots,
 * runs a row by name, then looks at the result, the slots and the captured console. Both fixtures
 * make a level and publish it in ptr_tglobalbase before creating automats, and must take them down
 * again before that level is freed.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_automat.h"
#include "kq_automat_bind.h"
#include "kq_base.h"
#include "kq_bindrow.h"
#include "kq_file.h"
#include "kq_plugin.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_testbindheader.h"
#include "kq_testbindrows.h"
#include "kq_testbindscript.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testscript.h"
#include "kq_testzov.h"
#include "kq_weapon.h"
#include "kq_xarray.h"
#include "kq_zov.h"

namespace {

// The functions in their registration order, by result kind.
const std::vector<Group> kGroups = {
    {'i', "ginstall setparentclass insertfamily freefamily getfamilyflag setfamilyflag free addref getref "
          "getstate setstate getmessageid setmessageid setptractor isenabled enable disable sleep unsleep "
          "issleeping getang setang gettargetang gettargetdeltaang getwaitturntarget setwaitturntarget looktarget "
          "dontlooktarget islookingtarget getdeltaanglook firewhenrun dontfirewhenrun isfirewhenrun "
          "setuserpointer transformvector2d transformvector3d interpolang getflagagressive setflagagressive "
          "resetflagagressive setfirstlife setlife getfamily setfamily settarget setheadheight "
          "setheadstandardheight setvisibilityradius setspeedwalk setspeedwalkdown setspeedwalkleft "
          "setspeedwalkright setspeedrun setspeedrundown setspeedrunleft setspeedrunright setrunlimit setpower "
          "setcolcylinder setcolsphere setcolposition getperpendicularangx setperpendicularangx "
          "getperpendicularangz setperpendicularangz gethiddenwhendead sethiddenwhendead setarearadius "
          "setautosleepdistance insertweapon deleteweapon freeweapon getnbweapon getweaponindex getcurrentweapon "
          "setcurrentweapon setpathfind setspeedrot setjumpsize setgravity resetlastjumplevel "
          "setdistancetargetfight setdistancetargetdetectmin setdistancetargetdetectmax getvisionanglemax "
          "setvisionanglemax setdistancetargetlost getfireanglemax setfireanglemax getsoundpitch setsoundpitch "
          "getsoundvolume setsoundvolume setsounddistance setsoundsurprise setsoundfight setsoundfire "
          "setsoundtalk setsoundruntalk setsoundhappy setsoundhit setsounddead killlife getnextgroupanim "
          "setnextgroupanim getcurrentgroupanim updategroupanim getgroupanim setgroupanim project "
          "resetinertiapos resetjump"},
    {'p', "getparentclass new getptrplayer getptractor getuserpointer gettarget getindexedweapon getnamedweapon "
          "getpathfind checktarget"},
    {'f', "getfirstlife getlife getheadheight getheadstandardheight getvisibilityradius getspeedwalk "
          "getspeedwalkdown getspeedwalkleft getspeedwalkright getspeedrun getspeedrundown getspeedrunleft "
          "getspeedrunright getrunlimit getpower getcolcylinder getcolsphere getcolposition getarearadius "
          "getautosleepdistance getspeedrot getjumpsize getgravity getlastjumplevel getdistancetargetfight "
          "getdistancetargetdetectmin getdistancetargetdetectmax getdistancetargetlost getsounddistance"},
};

// Rows that read no handle.
bool unguarded(const std::string &name)
{
    // These 8 rows are left out of the null-handle test, which therefore expects 151 - 8 = 143
    // refusals. A name added here lowers that number, while a new row that takes an automat raises
    // it together with the total.
    static const std::set<std::string> names = {
        "kq_automat_ginstall",      "kq_automat_new",           "kq_automat_insertfamily",
        "kq_automat_freefamily",    "kq_automat_getfamilyflag", "kq_automat_setfamilyflag",
        "kq_automat_getmessageid",  "kq_automat_setmessageid"};
    return names.count(name) != 0;
}

using kq_automat_registry = kq_testbind;

// The expected list comes from kGroups, so a row that is moved, renamed or given another result
// has to change there as well. The three kinds must add up to the whole, 112 + 10 + 29 = 151; one
// function filed under the wrong kind puts two of the counts out.
TEST_F(kq_automat_registry, importing_all_registers_the_151_names_in_order_with_their_kinds)
{
    const std::vector<Expected> want = kq_testbind_expected("kq_automat", kGroups);
    ASSERT_EQ(want.size(), 151u);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultint), 112);
    // The void kind stands for pointer results, the 10 names under 'p' such as new and gettarget,
    // and not for functions without a result.
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultvoid), 10);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultfloat), 29);
    kq_testbind_checkimportall(kq_automat_getbinding, kq_automat_ginstall, want);
}

TEST_F(kq_automat_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    // The first two refused names are one letter too short and one letter too long, and the third
    // belongs to another module, so an install that matched on a prefix would be caught.
    kq_testbind_checkanswers("kq_automat", kq_automat_ginstall, 151,
                             {"tolvenarkq.kq_automa", "tolvenarkq.kq_automats", "tolvenarkq.kq_actor", ""});
}

using kq_automat_header = kq_testbindheader;

TEST_F(kq_automat_header, a_fresh_compile_declares_the_written_header_and_its_constants)
{
    int n = 0;
    const kq_tzovbinding *table = kq_automat_getbinding(&n);
    int nbconstant = 0;
    const kq_tbindconstant *constants = kq_automat_getconstants(&nbconstant);
    // Four terms that make 81; a constant added to the binding has to be added to one of them. The
    // test stops here on a mismatch, before the header is compiled.
    ASSERT_EQ(nbconstant, 16 + 16 + 47 + 2);
    // Looks a constant up by name. An unknown name records a failure of its own and yields -1,
    // which no comparison below expects, so a missing constant can't pass for a matching one.
    auto value = [&](const char *name) {
        for (int i = 0; i < nbconstant; i++)
            if (std::string(constants[i].name) == name)
                return constants[i].value;
        ADD_FAILURE() << name;
        return -1;
    };
    EXPECT_EQ(value("kq_automat_statedead"), 14);
    // One more than the dead state checked above, 14 + 1 = 15, so the number of states has to move
    // when a state is added after it.
    EXPECT_EQ(value("kq_automat_numstate"), 15);
    EXPECT_EQ(value("kq_automatmessage_fire"), 12);
    EXPECT_EQ(value("kq_automatmessage_flagfollowfloor"), 4);
    EXPECT_EQ(value("kq_automatgroupanim_turnright"), 38);
    EXPECT_EQ(value("kq_automatgroupanim_number"), 46);
    EXPECT_EQ(value("kq_automatfamily_flagsearch"), 2);
    kq_tzovcompilestate &st = importheader("KQ_Automat", kq_automat_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_automat_getheader(), table, n, {}, constants, nbconstant,
                            {"kq_tdeleteparentclass", "kq_tzov", "kq_tactor", "kq_tplayer", "kq_tweapon",
                             "kq_tpathfind", "kq_tautomat"},
                            "kq_automat", "kq_tautomat");
    // The killlife entry is split over two literals that the compiler joins, so four literals make
    // three lines, the 3 expected below. A comma put between the halves would turn them into two
    // entries, neither of them a whole declaration.
    const char *const lines[] = {
        "declareexternfunction kq_tautomat,kq_automat_new,nothing",
        "declareexternfunction nothing,kq_automat_killlife,kq_tautomat,ptr_tautomat,kq_tautomat,attacker,"
        "float,numlife,int,flaghit",
        "declareexternfunction float,kq_automat_getsounddistance,kq_tautomat,ptr_tautomat",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines), 3);
    kq_filememory_uninstall("m.zov");
}

// ---- thunks through the callback slots ----

constexpr char kq_automat_source[] = "sources/kq_automat";

// Two actors with automats in an installed level with a message pool.
class kq_automat_thunks : public kq_testbindrows<kq_automat_getbinding, kq_automat_source> {
protected:
    // The order counts: the import is set before ginstall is asked to answer it, and the level
    // gets its pool, its model and its place in the global before the actors go in. The automats
    // come last, as they are created from actors already installed.
    void SetUp() override
    {
        kq_testbind::SetUp();
        setimport("all", 1);
        ASSERT_EQ(kq_automat_ginstall(), 1);
        kq_scratchbuffer_install();
        kq_stream_install();
        level = kq_base_new();
        level->message = kq_xarray_newfreelist(sizeof(kq_tbasemessage));
        kq_base_insertmodel(level, "guard");
        ptr_tglobalbase.installedlevel = level;
        for (int i = 0; i < 2; i++) {
            // Inserting gives an index, which is turned into a pointer for the tests. The 0 after
            // the name is the index of the guard model, and the next argument is 0 for the first
            // actor and 100 for the second, so they don't stand on one spot. Both are named "a",
            // so a lookup by name could not tell them apart.
            actors[i] = kq_base_getindexedactor(level, kq_base_insertactor(level, "a", 0, 100.0f * i, 0, 0, 0, 0, 0));
            kq_actor_install(actors[i]);
            automats[i] = kq_actor_createautomat(actors[i]);
        }
    }
    // Runs against the order of SetUp: the actors are uninstalled while their level is still the
    // installed one, and the global pointer is cleared before the level it points to is freed.
    void TearDown() override
    {
        for (kq_tactor *x : actors)
            kq_actor_uninstall(x);
        // The families take no handle and so belong to no automat or level of this fixture;
        // without this call, entries made in one test would still be there in the next.
        kq_automat_freefamily();
        ptr_tglobalbase.installedlevel = nullptr;
        kq_xarray_free(level->message);
        // Cleared so that kq_base_free does not find a pointer to the pool that was freed just
        // above.
        level->message = nullptr;
        kq_base_free(level);
        kq_stream_uninstall();
        kq_scratchbuffer_uninstall();
        kq_testbind::TearDown();
    }
    kq_tbase *level = nullptr;
    kq_tactor *actors[2] = {};
    kq_tautomat *automats[2] = {};
    // References and not copies: SetUp stores the automats after the fixture is constructed, and a
    // pointer copied here would stay null.
    kq_tautomat *&a = automats[0];
    kq_tautomat *&b = automats[1];
};

// Runs the guarded rows one after another with a null automat in slot 0 and expects one report
// from each. The set drops duplicates, so as many distinct lines as refusals means that no two
// rows report the same place.
TEST_F(kq_automat_thunks, a_null_automat_is_reported_with_the_module_and_its_own_line)
{
    int n = 0;
    const kq_tzovbinding *table = kq_automat_getbinding(&n);
    std::set<std::string> lines;
    int refused = 0;
    kq_testhooks hooks(capture);
    for (int i = 0; i < n; i++) {
        if (unguarded(table[i].name))
            continue;
        // Real handles after the first: only the automat is missing.
        slots({nullptr, b, b, b});
        const kq_tbindoutcome o = call(table[i].name);
        // getweaponindex answers -1 because 0 is a valid index, that of the first weapon; the
        // other rows give 0, which also stands for a null pointer.
        EXPECT_EQ(o.result, std::string(table[i].name) == "kq_automat_getweaponindex" ? -1 : 0) << table[i].name;
        ASSERT_EQ(o.errors, 1) << table[i].name;
        // The fifth console line is the part of the report that differs from row to row. Reading
        // it relies on the one error asserted just before.
        lines.insert(capture.console[4]);
        refused++;
    }
    EXPECT_EQ(refused, 143);
    EXPECT_EQ(lines.size(), 143u) << "each row reports its own line";
    // b was in slot 1 when settarget ran, so a row that went on after its report could have left a
    // trace here.
    EXPECT_EQ(b->target, nullptr) << "the automat in the later slots is left alone";
    // Float rows give 0.0.
    b->life = 12.0f;
    // b holds a life of 12 at this point, but the slot is null, so the row has to give 0.0 and not
    // a value left over from elsewhere.
    slots({nullptr});
    kq_plugin_callbackrunfloatfunction(fn("kq_automat_getlife"));
    EXPECT_EQ(kq_plugin_callbackrunfloatfunction(fn("kq_automat_getlife")), 0.0f);
    // With the debug state at 0 and a real handle the same row gives 12.0, which shows that the
    // 0.0 above came from the null slot.
    kq_zov_setdebugstate(0);
    slots({b});
    EXPECT_EQ(kq_plugin_callbackrunfloatfunction(fn("kq_automat_getlife")), 12.0f);
}

// Two rows with two handles each, run once with the first missing and once with the second, must
// give 2 x 2 = 4 different lines.
TEST_F(kq_automat_thunks, the_bound_actor_and_the_attacker_are_checked_from_lines_of_their_own)
{
    kq_testhooks hooks(capture);
    std::set<std::string> lines;
    for (const char *name : {"kq_automat_setptractor", "kq_automat_killlife"}) {
        slots({nullptr, actors[1]});
        ASSERT_EQ(call(name).errors, 1) << name;
        lines.insert(capture.console[4]);
        slots({a, nullptr});
        // More than the 255 an automat starts with, so a killlife that ran in spite of the null
        // attacker would be seen in the life checked below.
        kq_plugin_callbacksetfloatparameter(2, 500.0f);
        const kq_tbindoutcome o = call(name);
        ASSERT_EQ(o.errors, 1) << name;
        lines.insert(capture.console[4]);
    }
    EXPECT_EQ(lines.size(), 4u);
    EXPECT_EQ(a->life, 255.0f) << "not called";
    EXPECT_EQ(actors[0]->automat, a);
    // The counterpart with both handles present: 255 - 5 = 250, so the refusals above were due to
    // the nulls alone.
    slots({a, b});
    kq_plugin_callbacksetfloatparameter(2, 5.0f);
    kq_plugin_callbacksetintparameter(3, 0);
    EXPECT_EQ(call("kq_automat_killlife").errors, 0);
    EXPECT_EQ(a->life, 250.0f);
}

TEST_F(kq_automat_thunks, references_are_read_then_written_back_and_target_angles_only_written)
{
    kq_testhooks hooks(capture);
    kq_automat_setang(a, 4, 5, 6);
    slots({a});
    // The 9s differ from the angles set, so a row that wrote nothing back would leave them and
    // fail. The 99s further down serve the same end.
    ints({{1, 9}, {2, 9}, {3, 9}});
    call("kq_automat_getang");
    EXPECT_EQ(intsof(1, 3), (std::vector<int>{4, 5, 6}));
    a->targetangx = 7;
    a->targetangy = 8;
    slots({a});
    ints({{1, 99}, {2, 99}});
    call("kq_automat_gettargetang");
    EXPECT_EQ(intsof(1, 2), (std::vector<int>{7, 8}));
    a->targetdeltaangx = 1;
    a->targetdeltaangy = 2;
    slots({a});
    call("kq_automat_gettargetdeltaang");
    EXPECT_EQ(intsof(1, 2), (std::vector<int>{1, 2}));
    // A quarter turn of the heading: ahead becomes +x.
    kq_automat_setang(a, 0, 2048, 0);
    slots({a});
    setfloats(1, {0, 1});
    call("kq_automat_transformvector2d");
    EXPECT_NEAR(kq_plugin_callbackgetfloatparameter(1), 1.0f, 1e-4f);
    EXPECT_NEAR(kq_plugin_callbackgetfloatparameter(2), 0.0f, 1e-4f);
    slots({a});
    setfloats(1, {1, 2, 3});
    float x = 1, y = 2, z = 3;
    // The direct call supplies the expected vector. Both paths run the same function on the same
    // input, so the results are compared exactly.
    kq_automat_transformvector3d(a, &x, &y, &z);
    call("kq_automat_transformvector3d");
    EXPECT_EQ(floats(1, 3), (std::vector<float>{x, y, z}));
    // Weapons by name and index.
    kq_tweapon *w = kq_automat_insertweapon(a, "gun");
    slots({a});
    // The weapon was inserted as "gun" and is asked for as "GUN", so the lookup must ignore case.
    kq_plugin_callbacksetvoidparameter(1, const_cast<char *>("GUN"));
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_automat_getnamedweapon")), w);
    slots({a, w});
    EXPECT_EQ(call("kq_automat_getweaponindex").result, 0);
    slots({a, nullptr});
    EXPECT_EQ(call("kq_automat_getweaponindex").result, -1) << "a null weapon is no handle error";
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

// ---- from a script ----

class kq_automat_script : public kq_testbindscript {
protected:
    void SetUp() override
    {
        kq_testbindscript::SetUp();
        level = kq_base_new();
        ptr_tglobalbase.installedlevel = level;
        automat = kq_automat_new();
    }
    // The automat is freed while the level is still installed, then the global is cleared before
    // the level goes.
    void TearDown() override
    {
        kq_automat_free(automat);
        ptr_tglobalbase.installedlevel = nullptr;
        kq_base_free(level);
        kq_testbindscript::TearDown();
    }
    kq_tbase *level = nullptr;
    kq_tautomat *automat = nullptr;
};

TEST_F(kq_automat_script, a_script_reads_back_outputs_and_is_told_of_null_handles)
{
    kq_testscript s("automat_script.zov");
    ASSERT_NE(s.cls, nullptr);
    // The handle is placed in the script's variable before the run, as the script works on the
    // automat made by the fixture.
    s.named("a").value.p = automat;
    s.run();
    // -1 and 0.0 are the results that rows give for a null automat in the thunk tests, and two
    // reports go with them.
    EXPECT_EQ(s.named("index").value.i, -1);
    EXPECT_EQ(s.named("life").value.f, 0.0f);
    EXPECT_EQ(reports().size(), 2u);
    // The middle angle is again the quarter turn of 2048, which is why tx comes out as 1 and tz as
    // 0.
    EXPECT_EQ(std::vector<int>({s.named("angx").value.i, s.named("angy").value.i, s.named("angz").value.i}),
              std::vector<int>({1, 2048, 3}));
    EXPECT_NEAR(s.named("tx").value.f, 1.0f, 1e-4f) << "turned in place";
    EXPECT_NEAR(s.named("tz").value.f, 0.0f, 1e-4f);
    EXPECT_EQ(s.named("family").value.i, 1);
}

} // namespace
