/*
 * Checks the script binding of the particle functions at four levels: the rows registered on
 * import, the declarations a script compile sees, the thunks called one by one, and a whole
 * script. One list of names grouped by result kind gives the expected rows, in the order of the
 * binding table. The thunk tests fill numbered parameter slots, call a row by its registered name
 * and read the outputs back from the same slots. The null sweep walks the whole table, so a new
 * row has to be sorted into those that refuse null and those that take it.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kq_bindrow.h"
#include "kq_file.h"
#include "kq_particle.h"
#include "kq_particle_bind.h"
#include "kq_plugin.h"
#include "kq_sys.h"
#include "kq_testbindheader.h"
#include "kq_testbindrows.h"
#include "kq_testbindscript.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testscript.h"
#include "kq_testzov.h"
#include "kq_zov.h"

namespace {

// The functions in their registration order, by result kind; the list's
// second name last.
const std::vector<Group> kGroups = {
    {'f', "getground getmaxspeed getstarty emittergetcameraheight emittergetmaxspeed emittergetsizemap "
          "emittergetsize emittergetstartscale emittergetendscale emittergetgravityspeed "
          "emittergetgravityfactor emittergetgravityground emittergetdistancemax"},
    {'p', "getxarray getmodel getuserpointer emitternew emitterload emitterloadchunck emittercopy "
          "emittergetuserpointer emittergetactorname emittergetactor emittergetmodelname emittergetmodel "
          "emittergetmaterialname emittergetbitmap managerlaunchfromemitter managerlaunchfrombundle "
          "managerlaunchfromfile managergetindexedemitter editor"},
    {'i', "ginstall install uninstall setdefaultparam setflag setinstance setpos setang setemittersize "
          "setvector setrotation setglobalcolor setstartcolor setcolor setscale setgravity launch delete "
          "deleteall getzlimit setzlimit manage display getflag getmaterial getrender getcoordmap getpos "
          "getang getglobalcolor getcolor getscale getvector getrotation getlifecount getgravity getcount "
          "changepos changeang changescale setuserpointer emitterfree emittersave emittersavechunck "
          "emittermanage emitterrestart emitterstop emitterisrunning emittergetuserid emittersetuserid "
          "emittersetuserpointer emittergetpos emittersetpos emittergetang emittersetang "
          "emittergetlocktocamera emittersetlocktocamera emittersetcameraheight emittergetcollision "
          "emittersetcollision emittergetgravity emittersetgravity emittergetrandomdirection "
          "emittersetrandomdirection emittergetrandomang emittersetrandomang emittergetrandomscale "
          "emittersetrandomscale emittergetrandomvector emittersetrandomvector emittergetrandomrotation "
          "emittersetrandomrotation emittergetlockangx emittersetlockangx emittergetlockangy "
          "emittersetlockangy emittergetlockangz emittersetlockangz emittergetlifecount emittersetlifecount "
          "emittersetmaxspeed emittersetactorname emittersetactor emittersetmodelname emittersetmodel "
          "emittersetmaterialname emittergetmaterial emittersetmaterial emittersetbitmap emittergetrender "
          "emittersetrender emittergetcoordmap emittersetcoordmap emittersetsizemap emittersetsize "
          "emittergetperiod emittersetperiod emittergetboxsize emittersetboxsize emittergetlife emittersetlife "
          "emittergetpause emittersetpause emittergetvector emittersetvector emittergetrotation "
          "emittersetrotation emittergetglobalcolor emittersetglobalcolor emittergetstartcolortime "
          "emittersetstartcolortime emittergetstartcolor emittersetstartcolor emittergetendcolor "
          "emittersetendcolor emittersetstartscale emittersetendscale emittersetgravityspeed "
          "emittersetgravityfactor emittersetgravityground emittergetnbparticle emittersetnbparticle "
          "emittersetdistancemax emitterisenabled emitterenable managerinstall manageruninstall "
          "managerinsertemitter managergetnbemitter managermanage managerdisplay"},
    {'p', "getlist"},
};

using kq_particle_registry = kq_testbind;

// The list holds 163 functions and the second name getlist, which makes 164 rows. Each kind is
// counted apart: 13 floats from the letter f, 19 plus the alias from p, and 131 from i. Because
// the order is checked too, a new function has to enter kGroups at the place the binding table
// gives it.
TEST_F(kq_particle_registry, importing_all_registers_the_163_names_in_order_with_their_kinds_and_the_alias)
{
    const std::vector<Expected> want = kq_testbind_expected("kq_particle", kGroups);
    ASSERT_EQ(want.size(), 164u);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultfloat), 13);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultvoid), 20);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultint), 131);
    kq_testbind_checkimportall(kq_particle_getbinding, kq_particle_ginstall, want);
}

// The refused names include kq_particl and kq_particles, one letter short and one letter long, so
// a match on just the beginning of a name would fail. The 164 counts the alias as a row of its
// own.
TEST_F(kq_particle_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    kq_testbind_checkanswers("kq_particle", kq_particle_ginstall, 164,
                             {"tolvenarkq.kq_bitmap", "tolvenarkq.kq_particl", "tolvenarkq.kq_particles", ""});
}

using kq_particle_header = kq_testbindheader;

TEST_F(kq_particle_header, a_fresh_compile_declares_the_written_header_with_the_eleven_flags)
{
    int n = 0;
    const kq_tzovbinding *table = kq_particle_getbinding(&n);
    int nbconstant = 0;
    const kq_tbindconstant *constants = kq_particle_getconstants(&nbconstant);
    // An ASSERT, because index 10 is read below. The value expected there, 0x400, is 1 << 10, the
    // bit with the same number as the entry's place.
    ASSERT_EQ(nbconstant, 11);
    EXPECT_STREQ(constants[0].name, "kq_particle_flagcollision");
    EXPECT_EQ(constants[10].value, 0x400);
    // The class is imported as KQ_Particle, so the compile also has to find the lower-case
    // kq_particle rows through a name in another case.
    kq_tzovcompilestate &st = importheader("KQ_Particle", kq_particle_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_particle_getheader(), table, n, {}, constants, nbconstant,
                            {"kq_tzov", "kq_tmodel", "kq_tbitmap", "kq_tbase", "kq_tactor", "kq_tlist",
                             "kq_tparticleemitter", "kq_tparticle"},
                            nullptr, nullptr);
    // Neighbouring string literals join, so these seven literals make five declarations. The first
    // type is what the script gets as result: it is nothing for getgravity, although its row is of
    // the int kind. rfloat and rint mark the parameters that the C side writes back. getxarray and
    // getlist must show the same signature, being two names for one list.
    const char *const lines[] = {
        "declareexternfunction kq_tlist,kq_particle_getxarray,kq_tbase,ptr_tbase",
        "declareexternfunction kq_tlist,kq_particle_getlist,kq_tbase,ptr_tbase",
        "declareexternfunction nothing,kq_particle_getgravity,kq_tparticle,ptr_tparticle,rfloat,speed,rfloat,gravity,"
        "rint,count",
        "declareexternfunction kq_tparticleemitter,kq_particle_editor,kq_tparticleemitter,ptr_tparticleemitter",
        "declareexternfunction nothing,kq_particle_emittergetstartcolor,kq_tparticleemitter,ptr_tparticleemitter,"
        "rint,alpha,rint,red,rint,green,rint,blue",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines), 5);
    kq_filememory_uninstall("m.zov");
}

// ---- thunks through the callback slots ----

constexpr char kq_particle_source[] = "sources/kq_particle";

// Gives each test the registered rows and one fresh emitter. The base class takes the binding
// table and the module's source path as template arguments; the path is a named array because a
// string literal cannot be a template argument.
class kq_particle_thunks : public kq_testbindrows<kq_particle_getbinding, kq_particle_source> {
protected:
    void SetUp() override
    {
        kq_testbind::SetUp();
        // The import has to be in force before ginstall, which registers its rows only for a name
        // it answers to. In the other order there would be no row for the tests to call.
        setimport("all", 1);
        ASSERT_EQ(kq_particle_ginstall(), 1);
        emitter = kq_particle_emitternew();
        ASSERT_NE(emitter, nullptr);
    }
    void TearDown() override
    {
        // Freed before the base fixture is taken down, while what the emitter was made under still
        // stands.
        kq_particle_emitterfree(emitter);
        kq_testbind::TearDown();
    }
    kq_tparticleemitter *emitter = nullptr;
};

// The rows that pass a null first argument on: the operation takes it.
bool passesnull(const std::string &name)
{
    // These 31 rows are skipped by the null sweep, which fixes its count: 164 - 31 = 133. A thunk
    // that gains or loses its null test changes both this set and that number. A row that takes
    // null but is missing here would fail the sweep's check for exactly one error.
    static const std::set<std::string> passed = {"kq_particle_ginstall",
                                                 "kq_particle_install",
                                                 "kq_particle_uninstall",
                                                 "kq_particle_setdefaultparam",
                                                 "kq_particle_setflag",
                                                 "kq_particle_setinstance",
                                                 "kq_particle_setpos",
                                                 "kq_particle_setang",
                                                 "kq_particle_setemittersize",
                                                 "kq_particle_setvector",
                                                 "kq_particle_setrotation",
                                                 "kq_particle_setglobalcolor",
                                                 "kq_particle_setstartcolor",
                                                 "kq_particle_setcolor",
                                                 "kq_particle_setscale",
                                                 "kq_particle_setgravity",
                                                 "kq_particle_deleteall",
                                                 "kq_particle_getzlimit",
                                                 "kq_particle_setzlimit",
                                                 "kq_particle_emitternew",
                                                 "kq_particle_emittercopy",
                                                 "kq_particle_emitterload",
                                                 "kq_particle_emitterloadchunck",
                                                 "kq_particle_managerinstall",
                                                 "kq_particle_manageruninstall",
                                                 "kq_particle_managergetnbemitter",
                                                 "kq_particle_managergetindexedemitter",
                                                 "kq_particle_managerlaunchfrombundle",
                                                 "kq_particle_managerlaunchfromfile",
                                                 "kq_particle_managermanage",
                                                 "kq_particle_managerdisplay"};
    return passed.count(name) != 0;
}

TEST_F(kq_particle_thunks, a_null_emitter_particle_or_level_is_reported_with_its_own_line_and_runs_nothing)
{
    kq_testhooks hooks(capture);
    int n = 0;
    const kq_tzovbinding *table = kq_particle_getbinding(&n);
    std::set<std::string> lines;
    int refused = 0;
    for (int i = 0; i < n; i++) {
        const std::string name = table[i].name;
        if (passesnull(name))
            continue;
        // Only the first slot is null and the next four hold a real emitter, so the error has to
        // come from the first argument.
        slots({nullptr, emitter, emitter, emitter, emitter});
        const kq_tbindoutcome o = call(name);
        // managerinsertemitter is the one refused row that answers -1; the others answer 0.
        EXPECT_EQ(o.result, name == "kq_particle_managerinsertemitter" ? -1 : 0) << name;
        // An ASSERT, because the next line reads the fifth console line, which a call without a
        // report would not have written.
        ASSERT_EQ(o.errors, 1) << name;
        // The set drops repeats, so 133 entries at the end prove that no two thunks report the
        // same line.
        lines.insert(capture.console[4]);
        refused++;
    }
    EXPECT_EQ(refused, 133);
    EXPECT_EQ(lines.size(), 133u) << "each row reports its own line";
}

TEST_F(kq_particle_thunks, a_null_emitter_leaves_the_getters_outputs_as_the_script_had_them)
{
    kq_testhooks hooks(capture);
    // The emitter stands at 1, 2, 3 but is not the one passed. Slots 1 to 3 start as 7, 8, 9 and
    // must end so, which shows that the refused thunk writes neither the real position nor zeros.
    kq_particle_emittersetpos(emitter, 1, 2, 3);
    slots({nullptr});
    setfloats(1, {7, 8, 9});
    EXPECT_EQ(call("kq_particle_emittergetpos").errors, 1);
    EXPECT_EQ(floats(1, 3), (std::vector<float>{7, 8, 9}));
    slots({nullptr});
    ints({{1, 5}});
    const kq_tbindoutcome inserted = call("kq_particle_managerinsertemitter");
    EXPECT_EQ(inserted.result, -1);
    EXPECT_EQ(inserted.errors, 1);
    // The C operations take null: the editor gives a new emitter, manage
    // runs without a level; the thunks refuse it.
    for (const char *name : {"kq_particle_editor", "kq_particle_manage", "kq_particle_getxarray"}) {
        slots({nullptr});
        const kq_tbindoutcome o = call(name);
        EXPECT_EQ(o.errors, 1) << name;
        EXPECT_EQ(o.result, 0) << name;
    }
}

TEST_F(kq_particle_thunks, the_emitter_getters_write_floats_and_the_colours_as_ints)
{
    kq_testhooks hooks(capture);
    kq_particle_emittersetpos(emitter, 1.5f, -2, 3);
    // Given as alpha, red, green and blue, the order of the declared header, so the getter must
    // leave 10, 20, 30, 40 in slots 1 to 4.
    kq_particle_emittersetstartcolor(emitter, 10, 20, 30, 40);
    kq_particle_emittersetstartcolortime(emitter, 100, 200);
    slots({emitter});
    call("kq_particle_emittergetpos");
    EXPECT_EQ(floats(1, 3), (std::vector<float>{1.5f, -2, 3}));
    slots({emitter});
    // The nines are fillers: an output that the thunk did not write would still read 9.
    ints({{1, 9}, {2, 9}, {3, 9}, {4, 9}});
    call("kq_particle_emittergetstartcolor");
    EXPECT_EQ(intsof(1, 4), (std::vector<int>{10, 20, 30, 40}));
    slots({emitter});
    call("kq_particle_emittergetstartcolortime");
    EXPECT_EQ(intsof(1, 2), (std::vector<int>{100, 200}));
    slots({emitter});
    // The factor goes in through slot 1 of the setter and comes out as the result of the getter,
    // which is of the float kind and so needs the float runner. 12.5 has an exact binary form, so
    // it can be compared without a tolerance.
    setfloats(1, {12.5f});
    call("kq_particle_emittersetgravityfactor");
    slots({emitter});
    EXPECT_EQ(kq_plugin_callbackrunfloatfunction(fn("kq_particle_emittergetgravityfactor")), 12.5f);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

// ---- from a script ----

using kq_particle_script = kq_testbindscript;

// Runs a whole script and compares its variables with exact numbers. The two walks, one through
// each name of the list, must both count 10. The script also has to cause exactly one error report
// of five lines, the fourth of which names the C source.
TEST_F(kq_particle_script, a_script_launches_runs_and_reads_its_particles_and_walks_the_list_by_both_names)
{
    // A fixed timer gives the same particle steps on each run; with the real clock the position,
    // colour and count expected below would change with the speed of the machine.
    kq_sys_forcetimer(16);
    kq_testscript s("particle_script.zov");
    ASSERT_NE(s.cls, nullptr);
    s.run();
    // Set back before the results are checked, since a failing ASSERT leaves the test at once and
    // would skip it.
    kq_sys_forcetimer(0);
    EXPECT_EQ(s.named("launched").value.i, 0);
    EXPECT_EQ(s.named("x").value.f, 330.0f);
    EXPECT_EQ(s.named("y").value.f, 164.0f);
    EXPECT_EQ(s.named("z").value.f, 30.0f);
    // The eight values are compared as one vector, so a failure prints all of them together.
    const std::vector<float> colour = {s.named("a").value.f,  s.named("r").value.f,  s.named("g").value.f,
                                       s.named("b").value.f,  s.named("sa").value.f, s.named("sr").value.f,
                                       s.named("sg").value.f, s.named("sb").value.f};
    EXPECT_EQ(colour, (std::vector<float>{215, 160, 100, 40, -0.25f, -0.25f, 0, 0.25f}));
    EXPECT_EQ(s.named("speed").value.f, 0.0f);
    EXPECT_EQ(s.named("count").value.i, 160);
    EXPECT_EQ(s.named("walked").value.i, 10);
    EXPECT_EQ(s.named("walkedother").value.i, 10);
    const std::vector<std::vector<std::string>> r = reports();
    ASSERT_EQ(r.size(), 1u) << testing::PrintToString(capture.console);
    ASSERT_EQ(r[0].size(), 5u) << testing::PrintToString(r[0]);
    EXPECT_EQ(r[0][3], "  Error C file:\"sources/kq_particle\"");
    // The script has to leave no particle list behind: the getter gives null and not an empty
    // array.
    EXPECT_EQ(kq_particle_getxarray(), nullptr);
}

} // namespace
