/*
 * Checks the script binding of the liquid surfaces: its table of 27 rows, the header a compile
 * imports, the thunks run through the callback slots, and a script that uses them. The thunk tests
 * put the surface in slot 0 and the other arguments from slot 1 up, run a row by name, and read
 * outputs back from the same slots. Errors are judged by the captured console, which has to stay
 * empty on good calls. Expected names, kinds and values are written out by hand and have to follow
 * changes to the binding.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kq_base.h"
#include "kq_bindrow.h"
#include "kq_file.h"
#include "kq_liquid.h"
#include "kq_liquid_bind.h"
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
    {'i', "ginstall setparentclass free addref getref manage display getpos setpos getsize setsize getsubdiv "
          "setsubdiv getdiffusecolor setdiffusecolor getdiffusematerial setdiffusematerial getspecularcolor "
          "setspecularcolor getspecularmaterial setspecularmaterial setwavesize getscroll setscroll"},
    {'p', "getparentclass new"},
    {'f', "getwavesize"},
};

using kq_liquid_registry = kq_testbind;

// The totals are 24 + 2 + 1 = 27, and here ginstall is one of the int rows. A new row needs its
// name in the right group, these totals raised, and the 27 in the next test and the 25 refusals
// further down adjusted.
TEST_F(kq_liquid_registry, importing_all_registers_the_27_names_in_order_with_their_kinds)
{
    const std::vector<Expected> want = kq_testbind_expected("kq_liquid", kGroups);
    ASSERT_EQ(want.size(), 27u);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultint), 24);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultvoid), 2);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultfloat), 1);
    kq_testbind_checkimportall(kq_liquid_getbinding, kq_liquid_ginstall, want);
}

TEST_F(kq_liquid_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    // The refused names include the class with a letter missing, the class with a letter added,
    // and another module of the same library, so neither a partial match nor the library name
    // alone is enough.
    kq_testbind_checkanswers("kq_liquid", kq_liquid_ginstall, 27,
                             {"tolvenarkq.kq_liqui", "tolvenarkq.kq_liquids", "tolvenarkq.kq_light", ""});
}

using kq_liquid_header = kq_testbindheader;

TEST_F(kq_liquid_header, a_fresh_compile_declares_the_written_header)
{
    int n = 0;
    const kq_tzovbinding *table = kq_liquid_getbinding(&n);
    kq_tzovcompilestate &st = importheader("KQ_Liquid", kq_liquid_ginstall);
    // The null pointer and the 0 stand for a table of constants with no entries: this module
    // declares functions and handle types but no named values.
    kq_testbind_checkheader(st, cls(), *kq_liquid_getheader(), table, n, {}, nullptr, 0,
                            {"kq_tdeleteparentclass", "kq_tzov", "kq_tbase", "kq_tliquid"}, "kq_liquid",
                            "kq_tliquid");
    // The color getter shows the slot order used by the thunk tests: the surface first, then a, r,
    // g and b as four written-back ints, which are slots 1 to 4.
    const char *const lines[] = {
        "declareexternfunction kq_tliquid,kq_liquid_new,nothing",
        "declareexternfunction int,kq_liquid_manage,kq_tliquid,ptr_tliquid,kq_tbase,ptr_tbase",
        "declareexternfunction nothing,kq_liquid_getspecularcolor,kq_tliquid,ptr_tliquid,rint,a,rint,r,rint,g,rint,b",
        "declareexternfunction float,kq_liquid_getwavesize,kq_tliquid,ptr_tliquid",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines), 4);
    kq_filememory_uninstall("m.zov");
}

// ---- thunks through the callback slots ----

constexpr char kq_liquid_source[] = "sources/kq_liquid";

// Registers the liquid rows and makes one surface for each test to work on. The fixture owns that
// surface and frees it in TearDown, so a test must not release it and has to free whatever else it
// makes.
class kq_liquid_thunks : public kq_testbindrows<kq_liquid_getbinding, kq_liquid_source> {
protected:
    void SetUp() override
    {
        kq_testbind::SetUp();
        // The import is set before ginstall is called, because ginstall registers its rows
        // according to it; without them the lookups by name in the tests would find nothing.
        setimport("all", 1);
        ASSERT_EQ(kq_liquid_ginstall(), 1);
        liquid = kq_liquid_new();
        ASSERT_NE(liquid, nullptr);
    }
    void TearDown() override
    {
        kq_liquid_free(liquid);
        kq_testbind::TearDown();
    }
    // Null until SetUp has made the surface, so that TearDown, which runs even when SetUp stops
    // early, does not pass on an uninitialised pointer.
    kq_tliquid *liquid = nullptr;
};

TEST_F(kq_liquid_thunks, a_null_surface_is_reported_with_the_module_and_its_own_line_and_gives_zero)
{
    kq_testhooks hooks(capture);
    kq_liquid_setsubdiv(liquid, 1, 1);
    // The two rows left out take no surface, which leaves 27 - 2 = 25 to refuse. The four later
    // slots hold a valid surface, so a row reading its handle from the wrong slot would work on it
    // and not report.
    const refusals r = refusedrows([](const std::string &name) { return name == "kq_liquid_ginstall" || name == "kq_liquid_new"; }, {nullptr, liquid, liquid, liquid, liquid});
    EXPECT_EQ(r.refused, 25);
    EXPECT_EQ(r.lines, 25u) << "each row reports its own line";
    int x = 0, z = 0;
    kq_liquid_getsubdiv(liquid, &x, &z);
    // Both subdivisions were set to 1 beforehand, so a sum other than 2 would show that setsubdiv
    // had reached the surface through a later slot.
    EXPECT_EQ(x + z, 2) << "the surface in the later slots is left alone";
}

// The setters take floats for places, sizes and the wave size and ints for
// the rest; the getters write them back into arguments 1 and up.
TEST_F(kq_liquid_thunks, the_getters_write_back_what_the_setters_took)
{
    kq_testhooks hooks(capture);
    slots({liquid});
    setfloats(1, {1.5f, -2, 3});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_liquid_setpos")), 0);
    slots({liquid});
    setfloats(1, {8, 16});
    kq_plugin_callbackrunintfunction(fn("kq_liquid_setsize"));
    slots({liquid});
    // The second subdivision is deliberately negative: 3 and -1 go in, and the getter below gives
    // 3 and 0, so the value is raised to 0 without an error.
    ints({{1, 3}, {2, -1}});
    kq_plugin_callbackrunintfunction(fn("kq_liquid_setsubdiv"));
    slots({liquid});
    ints({{1, 200}, {2, 10}, {3, 20}, {4, 30}});
    kq_plugin_callbackrunintfunction(fn("kq_liquid_setdiffusecolor"));
    slots({liquid});
    // The specular color differs from the diffuse one in all four parts, so rows that mixed up the
    // two colors would be noticed when both are read back.
    ints({{1, 40}, {2, 50}, {3, 60}, {4, 70}});
    kq_plugin_callbackrunintfunction(fn("kq_liquid_setspecularcolor"));
    slots({liquid});
    ints({{1, 7}});
    kq_plugin_callbackrunintfunction(fn("kq_liquid_setspecularmaterial"));
    slots({liquid});
    setfloats(1, {12.5f});
    kq_plugin_callbackrunintfunction(fn("kq_liquid_setwavesize"));
    slots({liquid});
    ints({{1, -4}, {2, 9}});
    kq_plugin_callbackrunintfunction(fn("kq_liquid_setscroll"));

    slots({liquid});
    // The slots are overwritten with 9s first, so the position found afterwards has to come from
    // the getter and not from what the setter was given.
    setfloats(1, {9, 9, 9});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_liquid_getpos")), 0);
    EXPECT_EQ(floats(1, 3), (std::vector<float>{1.5f, -2, 3}));
    slots({liquid});
    kq_plugin_callbackrunintfunction(fn("kq_liquid_getsize"));
    EXPECT_EQ(floats(1, 2), (std::vector<float>{8, 16}));
    slots({liquid});
    kq_plugin_callbackrunintfunction(fn("kq_liquid_getsubdiv"));
    EXPECT_EQ(intsof(1, 2), (std::vector<int>{3, 0}));
    slots({liquid});
    kq_plugin_callbackrunintfunction(fn("kq_liquid_getdiffusecolor"));
    EXPECT_EQ(intsof(1, 4), (std::vector<int>{200, 10, 20, 30}));
    slots({liquid});
    kq_plugin_callbackrunintfunction(fn("kq_liquid_getspecularcolor"));
    EXPECT_EQ(intsof(1, 4), (std::vector<int>{40, 50, 60, 70}));
    slots({liquid});
    // Single values come back as the result of the call and not through a slot: the material by
    // the int runner and the wave size by the float runner, matching the kinds in kGroups.
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_liquid_getspecularmaterial")), 7);
    slots({liquid});
    EXPECT_EQ(kq_plugin_callbackrunfloatfunction(fn("kq_liquid_getwavesize")), 12.5f);
    slots({liquid});
    kq_plugin_callbackrunintfunction(fn("kq_liquid_getscroll"));
    EXPECT_EQ(intsof(1, 2), (std::vector<int>{-4, 9}));
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

// Manage and display give 0 whatever the surface did; a null level is no
// error, and a surface in no level is not shown.
TEST_F(kq_liquid_thunks, manage_and_display_give_zero_and_take_a_null_level)
{
    kq_testhooks hooks(capture);
    kq_liquid_setsubdiv(liquid, 1, 1);
    slots({liquid, nullptr});
    EXPECT_EQ(call("kq_liquid_manage").errors, 0);
    // This tests the bit itself, since the row gives 0 whether or not the surface is visible. With
    // a null level the visible flag has to be clear.
    EXPECT_EQ(liquid->flags & kq_liquid_flagvisible, 0u);
    slots({liquid, nullptr});
    const kq_tbindoutcome o = call("kq_liquid_display");
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.errors, 0);
}

// The reference count is traced through the rows: a new surface has 0, addref makes it 1, the
// first free takes it back to 0 and returns that, and the second returns -1.
TEST_F(kq_liquid_thunks, new_and_free_hand_the_record_and_its_count)
{
    kq_testhooks hooks(capture);
    slots({});
    auto *made = static_cast<kq_tliquid *>(kq_plugin_callbackrunvoidfunction(fn("kq_liquid_new")));
    ASSERT_NE(made, nullptr);
    slots({made});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_liquid_addref")), 0);
    slots({made});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_liquid_getref")), 1);
    slots({made});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_liquid_free")), 0);
    // With no references left this is the free that releases the record, so the pointer must not
    // be used afterwards.
    slots({made});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_liquid_free")), -1);
}

// ---- from a script ----

using kq_liquid_script = kq_testbindscript;

// The expected values mirror those in liquid_script.zov and have to be changed together with it.
// They cover floats, ints and written-back arguments, this time moved by the interpreter and not
// by slots filled in C++.
TEST_F(kq_liquid_script, a_script_reads_sizes_subdivisions_and_colour_back_and_a_null_surface_is_reported)
{
    kq_testscript s("liquid_script.zov");
    ASSERT_NE(s.cls, nullptr);
    s.run();
    EXPECT_EQ(s.named("sx").value.f, 2.5f);
    EXPECT_EQ(s.named("sz").value.f, 4.5f);
    EXPECT_EQ(s.named("dx").value.i, 3);
    EXPECT_EQ(s.named("dz").value.i, 0);
    EXPECT_EQ(s.named("a").value.i, 40);
    EXPECT_EQ(s.named("b").value.i, 70);
    EXPECT_EQ(s.named("wave").value.f, 7.5f);
    EXPECT_EQ(s.named("shown").value.i, 0);
    const std::vector<std::vector<std::string>> r = reports();
    // One report is expected from the whole run, the null surface, so any further error fails the
    // test. Its size is asserted before the fourth line is read, because indexing a shorter report
    // would run past its end.
    ASSERT_EQ(r.size(), 1u) << testing::PrintToString(capture.console);
    ASSERT_EQ(r[0].size(), 5u) << testing::PrintToString(r[0]);
    EXPECT_EQ(r[0][3], "  Error C file:\"sources/kq_liquid\"");
}

} // namespace
