/*
 * Checks the script binding of kq_player: the registered rows, the compiled header, single rows
 * run through the argument slots, and a script run from start to end. The slot tests write
 * arguments by position, run a row by its name and then look at the result or straight at the
 * player record. Creating a player depends on global state, so a level has to be in
 * ptr_tglobalbase before a player is made. That pointer is cleared again because the level belongs
 * to the test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_automat.h"
#include "kq_base.h"
#include "kq_bindrow.h"
#include "kq_file.h"
#include "kq_player.h"
#include "kq_player_bind.h"
#include "kq_plugin.h"
#include "kq_testbindheader.h"
#include "kq_testbindrows.h"
#include "kq_testbindscript.h"
#include "kq_testscript.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testzov.h"
#include "kq_zov.h"

namespace {

// The functions in their registration order, by result kind.
const std::vector<Group> kGroups = {
    {'i', "ginstall setparentclass free addref getref setactor getflag getstate setstate enable disable isenabled "
          "setheadangxlimit getkeyup setkeyup getkeydown setkeydown getkeyleft setkeyleft getkeyright setkeyright "
          "getkeyturnx setkeyturnx getkeyturny setkeyturny getkeyrun setkeyrun getkeyjump setkeyjump getkeyfire "
          "setkeyfire ressurect"},
    {'p', "getparentclass new getactor"},
};

using kq_player_registry = kq_testbind;

TEST_F(kq_player_registry, importing_all_registers_the_35_names_in_order_with_their_kinds)
{
    // The nine inputs have a getter and a setter each, which gives 18 int rows; the other 14 int
    // rows bring that kind to 32, and the 3 pointer rows make 35. A new input therefore raises
    // both the int count and the total by two.
    const std::vector<Expected> want = kq_testbind_expected("kq_player", kGroups);
    ASSERT_EQ(want.size(), 35u);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultint), 32);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultvoid), 3);
    kq_testbind_checkimportall(kq_player_getbinding, kq_player_ginstall, want);
}

TEST_F(kq_player_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    kq_testbind_checkanswers("kq_player", kq_player_ginstall, 35,
                             {"tolvenarkq.kq_playe", "tolvenarkq.kq_players", "tolvenarkq.kq_physic", ""});
}

using kq_player_header = kq_testbindheader;

TEST_F(kq_player_header, a_fresh_compile_declares_the_written_header_the_states_and_the_flags)
{
    int n = 0;
    const kq_tzovbinding *table = kq_player_getbinding(&n);
    int nbconstant = 0;
    const kq_tbindconstant *constants = kq_player_getconstants(&nbconstant);
    // Entry 8 is the number of states and comes right after the last state, so its value 8 equals
    // its index. Entry 11 has the value 4, so the entries after the count no longer follow the
    // index. A state added before the count would shift these checks.
    ASSERT_EQ(nbconstant, 12);
    EXPECT_STREQ(constants[7].name, "kq_player_statedead");
    EXPECT_EQ(constants[7].value, 7);
    EXPECT_STREQ(constants[8].name, "kq_player_numstate");
    EXPECT_EQ(constants[8].value, 8);
    EXPECT_EQ(constants[11].value, 4);
    kq_tzovcompilestate &st = importheader("KQ_Player", kq_player_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_player_getheader(), table, n, {"kq_player_manage"}, constants,
                            nbconstant, {"kq_tdeleteparentclass", "kq_tzov", "kq_tactor", "kq_tplayer"},
                            "kq_player", "kq_tplayer");
    // The samples fix the argument order of the limits, min before max, and the float argument of
    // kq_player_ressurect. Swapping two ints of the same type would still compile in a script, so
    // the parameter names matter here.
    const char *const lines[] = {
        "declareexternfunction kq_tplayer,kq_player_new,nothing",
        "declareexternfunction nothing,kq_player_setheadangxlimit,kq_tplayer,ptr_tplayer,int,min,int,max",
        "declareexternfunction nothing,kq_player_ressurect,kq_tplayer,ptr_tplayer,float,life",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines), 3);
    kq_filememory_uninstall("m.zov");
}

// ---- thunks through the callback slots ----

constexpr char kq_player_source[] = "sources/kq_player";

// Gives each test a player and an actor with the whole module imported. The installed level is a
// member of the fixture, so it lives as long as the player that was made under it.
class kq_player_thunks : public kq_testbindrows<kq_player_getbinding, kq_player_source> {
protected:
    void SetUp() override
    {
        kq_testbind::SetUp();
        setimport("all", 1);
        ASSERT_EQ(kq_player_ginstall(), 1);
        // This has to come before kq_player_new, since a player looks for an installed level.
        ptr_tglobalbase.installedlevel = &level;
        player = kq_player_new();
        ASSERT_NE(player, nullptr);
        actor = kq_actor_new();
    }
    void TearDown() override
    {
        kq_player_free(player);
        kq_actor_free(actor);
        // The level goes away with the fixture, so the global must not keep its address. It is
        // cleared after the player is freed, which leaves the level installed for the player's
        // whole life.
        ptr_tglobalbase.installedlevel = nullptr;
        kq_testbind::TearDown();
    }
    // Players ask only whether a level is installed.
    kq_tbase level = {};
    kq_tplayer *player = nullptr;
    kq_tactor *actor = nullptr;
};

TEST_F(kq_player_thunks, a_null_player_is_reported_with_the_module_and_its_own_line_and_gives_zero)
{
    kq_testhooks hooks(capture);
    // Two rows are left out, so 35 - 2 = 33 must refuse. A valid player sits in the later slots:
    // had a row picked it up in place of the null one, a disable would show in its flags and an
    // addref in its count.
    const refusals r = refusedrows(
        [](const std::string &name) { return name == "kq_player_ginstall" || name == "kq_player_new"; },
        {nullptr, player, player, player});
    EXPECT_EQ(r.refused, 33);
    EXPECT_EQ(r.lines, 33u) << "each row reports its own line";
    EXPECT_EQ(player->flags, 0) << "the player in the later slots is left alone";
    EXPECT_EQ(player->ref, 0);
}

// Each input's setter takes an int that its getter gives back; the
// inputs are kept apart.
TEST_F(kq_player_thunks, every_input_goes_in_and_out_through_its_own_pair)
{
    kq_testhooks hooks(capture);
    const char *const keys[] = {"up", "down", "left", "right", "turnx", "turny", "run", "jump", "fire"};
    // The inputs get different numbers, from 3 for up to 11 for fire, so a getter that reads a
    // neighbour's field gives a wrong value.
    int value = 3;
    for (const char *k : keys) {
        slots({player});
        ints({{1, value++}});
        kq_plugin_callbackrunintfunction(fn((std::string("kq_player_setkey") + k).c_str()));
    }
    // Reading starts only after all nine writes. Checking each pair at once would miss a setter
    // that overwrites an input stored earlier.
    value = 3;
    for (const char *k : keys) {
        slots({player});
        EXPECT_EQ(kq_plugin_callbackrunintfunction(fn((std::string("kq_player_getkey") + k).c_str())), value++) << k;
    }
    // turny is the sixth key, so it received 3 + 5 = 8. Reading the field directly rules out a
    // getter and setter that agree with each other on the wrong field.
    EXPECT_EQ(player->keyturny, 8);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

TEST_F(kq_player_thunks, state_switch_limits_and_binding_reach_the_record)
{
    kq_testhooks hooks(capture);
    slots({player});
    // This state has to last to the end of the test, where the ressurect check relies on it being
    // unchanged.
    ints({{1, kq_player_statefight}});
    kq_plugin_callbackrunintfunction(fn("kq_player_setstate"));
    slots({player});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_player_getstate")), 4);
    slots({player});
    kq_plugin_callbackrunintfunction(fn("kq_player_disable"));
    slots({player});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_player_isenabled")), 0);
    slots({player});
    // The whole flag word is compared, so disabling must set this one flag and no other.
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_player_getflag")), kq_player_flagdisabled);
    slots({player});
    kq_plugin_callbackrunintfunction(fn("kq_player_enable"));
    EXPECT_EQ(kq_player_isenabled(player), 1);
    slots({player});
    // The limits are wrapped into one turn of 8192 units: -1024 + 8192 = 7168 and 9216 - 8192 =
    // 1024. The two are not sorted afterwards, so the stored minimum may be larger than the
    // maximum.
    ints({{1, -1024}, {2, 9216}});
    kq_plugin_callbackrunintfunction(fn("kq_player_setheadangxlimit"));
    EXPECT_EQ(player->headangxmin, 7168);
    EXPECT_EQ(player->headangxmax, 1024);
    // The actor goes into slot 1 behind the player. It comes straight from kq_actor_new and has
    // been given no automat.
    slots({player, actor});
    kq_plugin_callbackrunintfunction(fn("kq_player_setactor"));
    slots({player});
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_player_getactor")), nullptr)
        << "an actor without an automat leaves the player unbound";
    slots({player});
    setfloats(1, {10.0f});
    kq_plugin_callbackrunintfunction(fn("kq_player_ressurect"));
    EXPECT_EQ(player->state, kq_player_statefight) << "no automat: nothing to bring back";
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

TEST_F(kq_player_thunks, new_and_free_hand_the_record_and_its_count)
{
    kq_testhooks hooks(capture);
    slots({});
    auto *made = static_cast<kq_tplayer *>(kq_plugin_callbackrunvoidfunction(fn("kq_player_new")));
    ASSERT_NE(made, nullptr);
    // One addref on a fresh player makes the count 1. The first free takes that reference back and
    // gives 0; the second finds none left, gives -1 and ends the record, so the pointer must not
    // be used afterwards.
    slots({made});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_player_addref")), 0);
    slots({made});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_player_getref")), 1);
    slots({made});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_player_free")), 0);
    slots({made});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_player_free")), -1);
}

} // namespace

namespace {

using kq_player_script = kq_testbindscript;

TEST_F(kq_player_script, a_script_reads_an_input_and_the_state_back_and_a_null_player_is_reported)
{
    kq_tbase level = {};
    // The script runs with this level installed so that it can make its player. The global is
    // emptied straight after the run because the level is a local of this test.
    ptr_tglobalbase.installedlevel = &level;
    kq_testscript s("player_script.zov");
    ASSERT_NE(s.cls, nullptr);
    s.run();
    ptr_tglobalbase.installedlevel = nullptr;
    EXPECT_EQ(s.named("up").value.i, 5);
    EXPECT_EQ(s.named("st").value.i, kq_player_statefight);
    EXPECT_EQ(s.named("on").value.i, 1);
    EXPECT_EQ(s.named("off").value.i, 0);
    const std::vector<std::vector<std::string>> r = reports();
    // The null player must be the only thing reported. The sizes are asserted first, since the
    // checks index into the report.
    ASSERT_EQ(r.size(), 1u) << testing::PrintToString(capture.console);
    ASSERT_EQ(r[0].size(), 5u) << testing::PrintToString(r[0]);
    EXPECT_EQ(r[0][3], "  Error C file:\"sources/kq_player\"");
}

} // namespace
