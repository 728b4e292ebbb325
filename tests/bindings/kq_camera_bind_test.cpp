/*
 * Tests the camera's script binding at three levels. The registry and header tests compare the
 * registered names, result kinds and declared parameters with lists written here. The thunk tests
 * then run the functions through the plugin's callback slots against a real camera, and the last
 * test does the same from a script. The camera is one global, ptr_tcamera, which install sets and
 * uninstall clears, so a test has to install it before it reads or changes camera state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_bindrow.h"
#include "kq_camera.h"
#include "kq_camera_bind.h"
#include "kq_file.h"
#include "kq_path.h"
#include "kq_plugin.h"
#include "kq_testbindheader.h"
#include "kq_testbindrows.h"
#include "kq_testbindscript.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testscript.h"
#include "kq_testzov.h"
#include "kq_zov.h"

namespace {

// The functions in their registration order, by result kind.
const std::vector<Group> kGroups = {
    {'f', "getheight getdistance getinertiapos getinertiaang getcolcylinder getcolsphere"},
    {'p', "getparentactor"},
    {'i', "ginstall install uninstall manage enable disable isenabled getmode setmode setparentactor setheight "
          "setdistance setinertiapos setinertiaang getfov setfov setcolcylinder setcolsphere getcurrentang "
          "setcurrentang getoffsetang setoffsetang shock pushmessagesetcurrent pushmessagerotate "
          "pushmessagefreeinterpolate pushmessagetargetinterpolate pushmessageactorinterpolate "
          "pushmessagerotateinterpolate pushmessagefreepath pushmessagetargetpath pushmessageactorpath "
          "pushmessagewait pushmessageshock pushmessagereturn pushmessagelockbase pushmessageunlockbase "
          "getnbmessage killnextmessage killallmessage getcurrentmessage"},
};

using kq_camera_registry = kq_testbind;

// The groups add up to the table: 6 float names, 1 pointer name and 41 int names make 48. A new
// function has to be added to its group and to these counts.
TEST_F(kq_camera_registry, importing_all_registers_the_48_names_in_order_with_their_kinds)
{
    const std::vector<Expected> want = kq_testbind_expected("kq_camera", kGroups);
    ASSERT_EQ(want.size(), 48u);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultint), 41);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultvoid), 1);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultfloat), 6);
    kq_testbind_checkimportall(kq_camera_getbinding, kq_camera_ginstall, want);
}

// The refused names include one a letter short and one a letter too long, so a match on only a
// part of the class name would fail here.
TEST_F(kq_camera_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    kq_testbind_checkanswers("kq_camera", kq_camera_ginstall, 48,
                             {"tolvenarkq.kq_camer", "tolvenarkq.kq_cameras", "tolvenarkq.kq_cachedmem", ""});
}

using kq_camera_header = kq_testbindheader;

TEST_F(kq_camera_header, a_fresh_compile_declares_the_written_header_and_its_constants)
{
    int n = 0, nc = 0;
    const kq_tzovbinding *table = kq_camera_getbinding(&n);
    const kq_tbindconstant *constants = kq_camera_getconstants(&nc);
    ASSERT_EQ(nc, 17) << "three modes and fourteen message types";
    kq_tzovcompilestate &st = importheader("KQ_Camera", kq_camera_ginstall);
    // The handle types are listed in the order in which the header must declare them, and the last
    // two arguments are the class and its own handle type.
    kq_testbind_checkheader(st, cls(), *kq_camera_getheader(), table, n, {}, constants, nc,
                            {"kq_tzov", "kq_tbase", "kq_tactor", "kq_tpath", "kq_tcamera"}, "kq_camera",
                            "kq_tcamera");
    // A sample of the parameter forms: no parameter, a handle as result, rint for integers written
    // back to the caller, and two handles in a row with the path before the actor.
    const char *const lines[] = {
        "declareexternfunction float,kq_camera_getheight,nothing",
        "declareexternfunction kq_tactor,kq_camera_getparentactor,nothing",
        "declareexternfunction nothing,kq_camera_getcurrentang,rint,angx,rint,angy,rint,angz",
        "declareexternfunction nothing,kq_camera_pushmessageactorpath,kq_tpath,ptr_tpath,kq_tactor,ptr_tactor",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines), 4);
    // Taken out of file memory at the end, so that the next test does not find this script there.
    kq_filememory_uninstall("m.zov");
}

// ---- thunks through the callback slots ----

constexpr char kq_camera_source[] = "sources/kq_camera";

// Fixture for calls through the slots. The template takes the binding table, whose rows
// refusedrows walks, and the source name that the error reports must carry.
class kq_camera_thunks : public kq_testbindrows<kq_camera_getbinding, kq_camera_source> {
protected:
    // The names have to be registered before any test looks one up, so a refused ginstall ends the
    // setup here.
    void SetUp() override
    {
        kq_testbind::SetUp();
        setimport("all", 1);
        ASSERT_EQ(kq_camera_ginstall(), 1);
        actor = kq_actor_new();
    }
    // The camera goes first because it may still hold the actor as its parent. A test may have
    // uninstalled it already, so the second uninstall has to be harmless.
    void TearDown() override
    {
        kq_camera_uninstall();
        kq_actor_free(actor);
        kq_testbind::TearDown();
    }
    // A level without a sheet or actors: the camera reads its defaults.
    kq_tbase record = {};
    kq_tbase *level = &record;
    kq_tactor *actor = nullptr;
};

// Only these five test their handle: the install, the parent actor (a
// script cannot clear it) and the three path messages (nothing queued).
TEST_F(kq_camera_thunks, a_null_level_actor_or_path_is_reported_with_its_own_line_and_nothing_is_done)
{
    kq_testhooks hooks(capture);
    // The camera is set up by direct calls first, so that the checks below can tell a refused call
    // from one that overwrote the level or the parent actor.
    kq_camera_install(level);
    kq_camera_setparentactor(actor);
    const std::vector<std::string> tested = {"kq_camera_install", "kq_camera_setparentactor",
                                             "kq_camera_pushmessagefreepath", "kq_camera_pushmessagetargetpath",
                                             "kq_camera_pushmessageactorpath"};
    // Runs the chosen rows with a null in slot 0 and a valid actor in the other slots, so only the
    // first handle can be the cause of a report.
    const refusals r = refusedrows(
        [&](const std::string &name) {
            // False keeps a row in the run and true leaves it out; only the five tested names
            // return false.
            for (const std::string &t : tested)
                if (t == name)
                    return false;
            return true;
        },
        {nullptr, actor, actor, actor, actor});
    EXPECT_EQ(r.refused, 5);
    EXPECT_EQ(r.lines, 5u) << "each row reports its own line";
    EXPECT_EQ(kq_camera_getparentactor(), actor) << "the parent actor is kept";
    EXPECT_EQ(kq_camera_getnbmessage(), 0) << "no path message was queued";
    // The refused install left the first level in place.
    EXPECT_EQ(ptr_tcamera->level, level);
}

TEST_F(kq_camera_thunks, the_angle_getters_write_arguments_0_to_2_back_and_the_others_call_without_a_test)
{
    kq_testhooks hooks(capture);
    slots({level});
    EXPECT_EQ(call("kq_camera_install").errors, 0);
    ASSERT_NE(ptr_tcamera, nullptr);
    slots({});
    // Three different values, so a getter that mixes up its arguments shows.
    ints({{0, 10}, {1, 20}, {2, 30}});
    kq_plugin_callbackrunintfunction(fn("kq_camera_setcurrentang"));
    slots({});
    ints({{0, -1}, {1, -2}, {2, -3}});
    kq_plugin_callbackrunintfunction(fn("kq_camera_setoffsetang"));
    slots({});
    // The slots are filled with 9 first, so 10, 20 and 30 below can only have been written by the
    // getter.
    ints({{0, 9}, {1, 9}, {2, 9}});
    kq_plugin_callbackrunintfunction(fn("kq_camera_getcurrentang"));
    EXPECT_EQ(intsof(0, 3), (std::vector<int>{10, 20, 30}));
    slots({});
    kq_plugin_callbackrunintfunction(fn("kq_camera_getoffsetang"));
    EXPECT_EQ(intsof(0, 3), (std::vector<int>{-1, -2, -3}));
    slots({});
    // The height takes a negative value and gives it back unchanged.
    setfloats(0, {-300.0f});
    kq_plugin_callbackrunintfunction(fn("kq_camera_setheight"));
    slots({});
    EXPECT_EQ(kq_plugin_callbackrunfloatfunction(fn("kq_camera_getheight")), -300.0f);
    slots({});
    // The field of view is limited: 5000 goes in and 3000 comes out.
    ints({{0, 5000}});
    kq_plugin_callbackrunintfunction(fn("kq_camera_setfov"));
    slots({});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_camera_getfov")), 3000);
    slots({actor});
    kq_plugin_callbackrunintfunction(fn("kq_camera_setparentactor"));
    slots({});
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_camera_getparentactor")), actor);
    // The actor messages take a null actor: it reads as the origin.
    slots({});
    // Slots 0 to 2 hold the position, slot 3 the actor and slot 4 the integer argument; each kind
    // of value has its own setter, but the numbering runs through all of them.
    setfloats(0, {1, 2, 3});
    kq_plugin_callbacksetintparameter(4, 100);
    kq_plugin_callbacksetvoidparameter(3, nullptr);
    EXPECT_EQ(call("kq_camera_pushmessageactorinterpolate").errors, 0);
    slots({});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_camera_getcurrentmessage")),
              kq_camera_messagetypeactorinterpolate);
    kq_tpath *path = kq_path_new();
    // Only the path is tested for null. The null actor beside it is accepted, and the message
    // becomes the second in the queue.
    slots({path, nullptr});
    EXPECT_EQ(call("kq_camera_pushmessageactorpath").errors, 0);
    slots({});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_camera_getnbmessage")), 2);
    slots({});
    // The queue is emptied before the path is freed, so that no waiting message still refers to
    // it.
    kq_plugin_callbackrunintfunction(fn("kq_camera_killallmessage"));
    kq_path_free(path);
    slots({});
    kq_plugin_callbackrunintfunction(fn("kq_camera_uninstall"));
    EXPECT_EQ(ptr_tcamera, nullptr);
    // One check at the end covers the whole sequence: none of the calls above may have printed a
    // report.
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

// ---- from a script ----

using kq_camera_script = kq_testbindscript;

// The values are read by their script names after the run. The script pushes two messages and then
// one with a null path; the count stays at 2, and that call gives the only report.
TEST_F(kq_camera_script, a_script_installs_the_camera_reads_its_clamps_and_constants_and_a_null_path_is_reported)
{
    kq_testscript s("camera_script.zov");
    ASSERT_NE(s.cls, nullptr);
    s.run();
    EXPECT_EQ(s.named("fov").value.i, 512);
    EXPECT_EQ(s.named("mode").value.i, kq_camera_modeiso);
    EXPECT_EQ(s.named("inertia").value.f, 256.0f);
    EXPECT_EQ(s.named("ax").value.i, 11);
    EXPECT_EQ(s.named("ay").value.i, -22);
    EXPECT_EQ(s.named("az").value.i, 33);
    EXPECT_EQ(s.named("n").value.i, 2);
    EXPECT_EQ(s.named("cur").value.i, kq_camera_messagetyperotate);
    EXPECT_EQ(s.named("after").value.i, 2) << "the null path queued nothing";
    EXPECT_EQ(s.named("wt").value.i, kq_camera_messagetypeunlockbase);
    // The camera is gone once the script has run, so the test has nothing to uninstall.
    EXPECT_EQ(ptr_tcamera, nullptr);
    // Splits the console lines into separate reports, so that the number of reports and the five
    // lines of one can be checked apart.
    const std::vector<std::vector<std::string>> r = reports();
    ASSERT_EQ(r.size(), 1u) << testing::PrintToString(capture.console);
    ASSERT_EQ(r[0].size(), 5u) << testing::PrintToString(r[0]);
    EXPECT_EQ(r[0][3], "  Error C file:\"sources/kq_camera\"");
}

} // namespace
