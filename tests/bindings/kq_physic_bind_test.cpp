/*
 * Checks the script binding of kq_physic from the registry, the compiler and the callers' side.
 * The first tests compare what an import registers, and what a compile declares, with tables
 * written out by hand. The row tests then act as a plugin would: they fill numbered argument
 * slots, run a registered function by name, and compare its result or the record it changed. The
 * last test runs a whole script and reads its variables. In the row tests the import name has to
 * be set before kq_physic_ginstall, and the module has to be installed before a row can be looked
 * up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_bindrow.h"
#include "kq_file.h"
#include "kq_physic.h"
#include "kq_physic_bind.h"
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
    {'i', "ginstall setparentclass install uninstall free addref getref setactor gettype settype setgravity"},
    {'p', "getparentclass new getactor"},
    {'f', "getgravity"},
};

using kq_physic_registry = kq_testbind;

TEST_F(kq_physic_registry, importing_all_registers_the_15_names_in_order_with_their_kinds)
{
    // The expected rows come from the module prefix and kGroups. The counts below check the
    // hand-written list itself before it is used: 11 int, 3 pointer and 1 float names make 15, so
    // a name added to the wrong group fails here first.
    const std::vector<Expected> want = kq_testbind_expected("kq_physic", kGroups);
    ASSERT_EQ(want.size(), 15u);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultint), 11);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultvoid), 3);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultfloat), 1);
    kq_testbind_checkimportall(kq_physic_getbinding, kq_physic_ginstall, want);
}

TEST_F(kq_physic_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    // The refused names are near misses: one letter short, one letter long, and the class of a
    // sibling module. A comparison by prefix alone would let some of them through.
    kq_testbind_checkanswers("kq_physic", kq_physic_ginstall, 15,
                             {"tolvenarkq.kq_physi", "tolvenarkq.kq_physics", "tolvenarkq.kq_player", ""});
}

using kq_physic_header = kq_testbindheader;

TEST_F(kq_physic_header, a_fresh_compile_declares_the_written_header_and_the_body_types)
{
    int n = 0;
    const kq_tzovbinding *table = kq_physic_getbinding(&n);
    int nbconstant = 0;
    const kq_tbindconstant *constants = kq_physic_getconstants(&nbconstant);
    // The count is asserted, not just expected, because index 3 of the array is read right after
    // it.
    ASSERT_EQ(nbconstant, 4);
    EXPECT_STREQ(constants[3].name, "kq_physic_typerigidbodyfull");
    EXPECT_EQ(constants[3].value, 3);
    // The class is imported in mixed case while the check below uses the lower-case module name,
    // so the import has to match without regard to case.
    kq_tzovcompilestate &st = importheader("KQ_Physic", kq_physic_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_physic_getheader(), table, n, {"kq_physic_manage"}, constants,
                            nbconstant, {"kq_tdeleteparentclass", "kq_tzov", "kq_tbase", "kq_tactor", "kq_tphysic"},
                            "kq_physic", "kq_tphysic");
    // The samples cover a pointer result, two record arguments and a float result.
    // kq_physic_setactor is declared as giving nothing although its row is of the int kind, so
    // script declarations and row kinds are separate facts.
    const char *const lines[] = {
        "declareexternfunction kq_tphysic,kq_physic_new,nothing",
        "declareexternfunction nothing,kq_physic_setactor,kq_tphysic,ptr_tphysic,kq_tactor,ptr_tactor",
        "declareexternfunction float,kq_physic_getgravity,kq_tphysic,ptr_tphysic",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines), 3);
    kq_filememory_uninstall("m.zov");
}

// ---- thunks through the callback slots ----

constexpr char kq_physic_source[] = "sources/kq_physic";

// Gives each test an installed module with one body and one actor of its own. Both records are
// made after the import and freed before the base class tears the registry down.
class kq_physic_thunks : public kq_testbindrows<kq_physic_getbinding, kq_physic_source> {
protected:
    void SetUp() override
    {
        kq_testbind::SetUp();
        setimport("all", 1);
        ASSERT_EQ(kq_physic_ginstall(), 1);
        physic = kq_physic_new();
        actor = kq_actor_new();
    }
    void TearDown() override
    {
        kq_physic_free(physic);
        kq_actor_free(actor);
        // The setter test stores the address of a local level here, and kq_physic_uninstall leaves
        // it in place. Without this reset the next test would start with a pointer to a dead stack
        // variable.
        ptr_tglobalphysic = {};
        kq_testbind::TearDown();
    }
    kq_tphysic *physic = nullptr;
    kq_tactor *actor = nullptr;
};

TEST_F(kq_physic_thunks, a_null_record_or_level_is_reported_with_the_module_and_its_own_line_and_gives_zero)
{
    kq_testhooks hooks(capture);
    // The lambda names the rows that are left out, so 15 - 3 = 12 rows must refuse. Only slot 0 is
    // null; the later slots hold a real actor, so a row such as kq_physic_setactor has a usable
    // second argument and must still stop at the first.
    const refusals r = refusedrows(
        [](const std::string &name) {
            return name == "kq_physic_ginstall" || name == "kq_physic_new" || name == "kq_physic_uninstall";
        },
        {nullptr, actor, actor, actor});
    EXPECT_EQ(r.refused, 12);
    EXPECT_EQ(r.lines, 12u) << "each row reports its own line";
    EXPECT_EQ(actor->physic, nullptr) << "the actor in the later slot is left alone";
    EXPECT_EQ(ptr_tglobalphysic.level, nullptr);
}

TEST_F(kq_physic_thunks, the_setters_reach_the_record_and_the_getters_read_it_back)
{
    kq_testhooks hooks(capture);
    slots({physic, actor});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_physic_setactor")), 0) << "the previous actor is not handed";
    EXPECT_EQ(actor->physic, physic);
    slots({physic});
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_physic_getactor")), actor);
    slots({physic});
    // Slot 0 holds the record, so the first plain argument goes into slot 1. The box constant is
    // read back below as the number 2.
    ints({{1, kq_physic_typerigidbodybox}});
    kq_plugin_callbackrunintfunction(fn("kq_physic_settype"));
    slots({physic});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_physic_gettype")), 2);
    slots({physic});
    // 0.25 has an exact binary form, so the plain equality test after the round trip through the
    // slot is sound.
    setfloats(1, {0.25f});
    kq_plugin_callbackrunintfunction(fn("kq_physic_setgravity"));
    slots({physic});
    EXPECT_EQ(kq_plugin_callbackrunfloatfunction(fn("kq_physic_getgravity")), 0.25f);
    kq_tbase bare = {};
    kq_tbase *level = &bare;
    slots({level});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_physic_install")), 0);
    EXPECT_EQ(ptr_tglobalphysic.level, level);
    slots({});
    kq_plugin_callbackrunintfunction(fn("kq_physic_uninstall"));
    EXPECT_EQ(ptr_tglobalphysic.level, level) << "the level stays stored";
    // The tie made through the row above is given up before TearDown frees the body and the actor
    // one after the other.
    kq_physic_setactor(physic, nullptr);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

TEST_F(kq_physic_thunks, new_and_free_hand_the_record_and_its_count)
{
    kq_testhooks hooks(capture);
    slots({});
    auto *made = static_cast<kq_tphysic *>(kq_plugin_callbackrunvoidfunction(fn("kq_physic_new")));
    ASSERT_NE(made, nullptr);
    // The count starts at 0: after one addref getref gives 1, the first free gives 0 and only
    // drops that reference, and the second gives -1 and ends the record. The record must therefore
    // outlive the first free, and nothing may touch it after the second.
    EXPECT_EQ(made->gravity, 0.002f);
    slots({made});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_physic_addref")), 0);
    slots({made});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_physic_getref")), 1);
    slots({made});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_physic_free")), 0);
    slots({made});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_physic_free")), -1);
}

} // namespace

namespace {

using kq_physic_script = kq_testbindscript;

TEST_F(kq_physic_script, a_script_sets_the_type_by_its_constant_reads_gravity_back_and_a_null_body_is_reported)
{
    kq_testscript s("physic_script.zov");
    ASSERT_NE(s.cls, nullptr);
    s.run();
    EXPECT_EQ(s.named("kind").value.i, kq_physic_typerigidbodybox);
    EXPECT_EQ(s.named("g").value.f, 0.25f);
    EXPECT_EQ(s.named("owner").value.p, nullptr);
    const std::vector<std::vector<std::string>> r = reports();
    // Exactly one report is expected, so the other calls in the script must stay silent. Both
    // sizes are asserted because the fourth line of the report is indexed next.
    ASSERT_EQ(r.size(), 1u) << testing::PrintToString(capture.console);
    ASSERT_EQ(r[0].size(), 5u) << testing::PrintToString(r[0]);
    EXPECT_EQ(r[0][3], "  Error C file:\"sources/kq_physic\"");
}

} // namespace
