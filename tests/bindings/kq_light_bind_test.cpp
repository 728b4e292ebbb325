/*
 * Checks the script binding of the lights from four sides: the registered rows, the header that a
 * compile imports, the thunks behind the rows, and a whole script. The first two compare the
 * binding table with names and counts written out here by hand, so a changed row has to be changed
 * in both places. The thunk tests load arguments into numbered callback slots, run a row by its
 * registered name, then look at the result, the slots, the light itself and the captured console.
 * The script test compiles and runs a source and reads its variables back by name.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kq_bindrow.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_light.h"
#include "kq_light_bind.h"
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

// Every script function of the lights in its registration order, by result
// kind; ginstall is not among them.
const std::vector<Group> kGroups = {
    {'f', "getradius gethaloradius gethalodistance getlensflareradius"},
    {'p', "getname getparentclass new load loadchunck copy getfield gethalomaterialname getlensflarematerialname"},
    {'i', "setparentclass save savechunck free addref getref merge setname setfield getcurrentsector disable "
          "enable isenabled setworld unsetworld isworld setactor unsetactor isactor setshadow unsetshadow isshadow "
          "setambient unsetambient isambient getfirstpos setfirstpos getpos setpos setradius getcolor setcolor "
          "getanimtype setanimtype getanimlowcolor setanimlowcolor getanimhighcolor setanimhighcolor "
          "getanimfrequency setanimfrequency sethalomaterialname gethalomaterial sethalomaterial sethaloradius "
          "sethalodistance setlensflarematerialname getlensflarematerial setlensflarematerial "
          "setlensflareradius getlensflareangle setlensflareangle"},
};

// Rows without a light to test, those that take a null light themselves,
// and merge, which tests two.
bool untested(const std::string &name)
{
    // These ten names are compared whole, so a new row is expected to refuse a null light until it
    // is listed here. The count of 10 is repeated in the null light test, which expects the table
    // size less ten, and has to move with this list.
    for (const char *n : {"kq_light_new", "kq_light_load", "kq_light_loadchunck", "kq_light_savechunck",
                          "kq_light_isenabled", "kq_light_isworld", "kq_light_isactor", "kq_light_isshadow",
                          "kq_light_isambient", "kq_light_merge"})
        if (name == n)
            return true;
    return false;
}

using kq_light_registry = kq_testbind;

// The hand-written groups give 51 + 9 + 4 = 64 names. Moving a name to another group changes the
// result kind expected of it, so adding or moving a row means updating kGroups and these totals
// together.
TEST_F(kq_light_registry, the_list_holds_64_names_51_int_9_pointer_and_4_float_without_ginstall)
{
    const std::vector<Expected> all = kq_testbind_expected("kq_light", kGroups);
    ASSERT_EQ(all.size(), 64u);
    EXPECT_EQ(kq_testbind_count(all, kq_zov_resultint), 51);
    EXPECT_EQ(kq_testbind_count(all, kq_zov_resultvoid), 9);
    EXPECT_EQ(kq_testbind_count(all, kq_zov_resultfloat), 4);
    // The import has to be set to \"all\" and slot 0 cleared before ginstall runs, because
    // ginstall decides from the import whether to register its rows. The 1 it returns says that it
    // answered.
    setimport("all", 1);
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    ASSERT_EQ(kq_light_ginstall(), 1);
    int n = 0;
    const kq_tzovbinding *table = kq_light_getbinding(&n);
    kq_testbind_checkregistered(table, n, all);
    // The lights leave ginstall out of their own table, unlike the liquids, so looking it up after
    // a full registration has to find nothing.
    EXPECT_EQ(kq_plugin_callbackgetnamedfunction("kq_light_ginstall"), nullptr);
}

TEST_F(kq_light_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    int n = 0;
    kq_light_getbinding(&n);
    // The refused names include one a letter longer and one a letter shorter than the class, so a
    // comparison that looked at a prefix alone would be caught.
    kq_testbind_checkanswers("kq_light", kq_light_ginstall, n,
                             {"tolvenarkq.kq_lights", "tolvenarkq.kq_ligh", "tolvenarkq.kq_world3d", ""});
}

using kq_light_header = kq_testbindheader;

TEST_F(kq_light_header, a_fresh_compile_declares_the_64_names_the_animation_types_and_the_types)
{
    int n = 0;
    const kq_tzovbinding *table = kq_light_getbinding(&n);
    int nbconstant = 0;
    const kq_tbindconstant *constants = kq_light_getconstants(&nbconstant);
    ASSERT_EQ(nbconstant, 4);
    const char *const names[] = {"kq_light_animnone", "kq_light_animrandom", "kq_light_animfire",
                                 "kq_light_animpulse"};
    // The position in the table is also the value: none is 0, random 1, fire 2 and pulse 3.
    // Reordering the constants would change what a script passes for an animation type.
    for (int i = 0; i < 4; i++) {
        EXPECT_STREQ(constants[i].name, names[i]);
        EXPECT_EQ(constants[i].value, i);
    }
    const std::vector<std::string> unbound;
    kq_tzovcompilestate &st = importheader("KQ_Light", kq_light_ginstall);
    EXPECT_EQ(st.nbfunction, 64);
    kq_testbind_checkheader(st, cls(), *kq_light_getheader(), table, n, unbound, constants, nbconstant,
                            kq_testbind_words("kq_tlight kq_tfield kq_tdeleteparentclass"), "kq_light",
                            "kq_tlight");
    // Each line reads as result type, function name, then pairs of parameter type and name. Rows
    // registered with an int result can still be declared as giving nothing, as getpos and merge
    // are here, and rfloat and rint mark the arguments that a getter writes back.
    const char *const lines[] = {
        "declareexternfunction nothing,kq_light_getpos,kq_tlight,ptr_tlight,rfloat,posx,rfloat,posy,rfloat,posz",
        "declareexternfunction nothing,kq_light_getlensflareangle,kq_tlight,ptr_tlight,rint,anglex,rint,angley",
        "declareexternfunction float,kq_light_gethalodistance,kq_tlight,ptr_tlight",
        "declareexternfunction nothing,kq_light_merge,kq_tlight,ptr_tlight,kq_tlight,src_tlight",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines), 4);
    kq_filememory_uninstall("m.zov");
}

// ---- thunks through the callback slots ----

constexpr char kSource[] = "sources/kq_light";

// Registers the light rows before each test, so that they can be found by name, and gives the test
// one fresh light. The light belongs to the fixture: a test that adds a reference has to give it
// back, or the free in TearDown would not be the last one.
class kq_light_thunks : public kq_testbindrows<kq_light_getbinding, kSource> {
protected:
    void SetUp() override
    {
        kq_testbindrows::SetUp();
        setimport("all", 1);
        ASSERT_EQ(kq_light_ginstall(), 1);
        light = kq_light_new();
        ASSERT_NE(light, nullptr);
    }
    void TearDown() override
    {
        // The light goes before the base fixture is torn down, while the set-up it was made under
        // is still in place.
        kq_light_free(light);
        kq_testbindrows::TearDown();
    }
    // It starts as null because TearDown also runs after a failed assertion in SetUp, when no
    // light may have been made yet.
    kq_tlight *light = nullptr;
};

// Slot 0 holds null while slots 1 and 2 hold a real light, so a row that took its light from the
// wrong slot would not refuse and the count would fall short.
TEST_F(kq_light_thunks, a_null_light_is_reported_from_the_source_with_the_rows_own_line)
{
    kq_testhooks hooks(capture);
    int n = 0;
    kq_light_getbinding(&n);
    const refusals r = refusedrows(untested, {nullptr, light, light});
    // With 64 rows and ten left out, 54 refusals are expected. The number of distinct lines has to
    // match it, so two rows sharing one report line would fail the next check.
    EXPECT_EQ(r.refused, n - 10);
    EXPECT_EQ(r.lines, static_cast<size_t>(r.refused)) << "each row reports its own line";
    // The reference count is still 0, so addref did not reach the valid light in the later slots.
    EXPECT_EQ(kq_light_getref(light), 0);
}

TEST_F(kq_light_thunks, merge_refuses_either_light_with_its_own_line_and_copies_between_two)
{
    kq_tlight *src = kq_light_new();
    kq_light_setname(src, "lamp");
    kq_light_setradius(src, 5.0f);
    kq_light_sethalomaterialname(src, "halo");
    kq_testhooks hooks(capture);
    std::set<std::string> lines;
    // The first pass lacks the destination and the second lacks the source. The console has to
    // hold exactly five lines each time, the last of which is kept; the set ends with two entries
    // only if the two reports differ.
    for (const std::vector<void *> &args : {std::vector<void *>{nullptr, src}, std::vector<void *>{light, nullptr}}) {
        slots({args[0], args[1]});
        const kq_tbindoutcome o = call("kq_light_merge");
        EXPECT_EQ(o.result, 0);
        ASSERT_EQ(o.errors, 1);
        ASSERT_EQ(capture.console.size(), 5u);
        lines.insert(capture.console[4]);
    }
    EXPECT_EQ(lines.size(), 2u) << "destination and source each have their line";
    // The name is still empty after both refusals, which shows that the call with a missing
    // destination or source copied nothing into the light.
    EXPECT_STREQ(kq_light_getname(light), "");
    slots({light, src});
    const kq_tbindoutcome o = call("kq_light_merge");
    EXPECT_EQ(o.errors, 0);
    EXPECT_STREQ(kq_light_getname(light), "lamp");
    EXPECT_EQ(kq_light_getradius(light), 5.0f);
    EXPECT_STREQ(kq_light_gethalomaterialname(light), "") << "the halo stays the destination's";
    kq_light_free(src);
}

// These five rows treat a null light as an ordinary question and answer 0 without a report, which
// is why untested() leaves them out. The calls on a real light then show that the 0 is not fixed:
// a new light is enabled, and the shadow flag set above reads 1.
TEST_F(kq_light_thunks, the_flag_tests_answer_a_null_light_with_0_and_no_report)
{
    kq_testhooks hooks(capture);
    kq_light_setshadow(light);
    for (const char *name :
         {"kq_light_isenabled", "kq_light_isworld", "kq_light_isactor", "kq_light_isshadow", "kq_light_isambient"}) {
        slots({nullptr});
        const kq_tbindoutcome o = call(name);
        EXPECT_EQ(o.result, 0) << name;
        EXPECT_EQ(o.errors, 0) << name;
    }
    slots({light});
    EXPECT_EQ(call("kq_light_isenabled").result, 1);
    slots({light});
    EXPECT_EQ(call("kq_light_isshadow").result, 1);
    slots({light});
    EXPECT_EQ(call("kq_light_isworld").result, 0);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

TEST_F(kq_light_thunks, the_getters_write_their_outputs_back_and_a_refused_call_writes_nothing)
{
    kq_light_setfirstpos(light, 1.5f, -2, 3);
    kq_light_setpos(light, 4, 5, 6);
    kq_light_setcolor(light, 10, 20, 30);
    kq_light_setanimlowcolor(light, 1, 2, 3);
    kq_light_setanimhighcolor(light, 7, 8, 9);
    kq_light_setlensflareangle(light, 100, -200);
    kq_testhooks hooks(capture);
    // One of the two vectors is filled for each row and the other is empty; the filled one decides
    // whether the slots are handled as floats or as ints.
    struct Case {
        const char *name;
        std::vector<float> f;
        std::vector<int> i;
    };
    const Case cases[] = {
        {"kq_light_getfirstpos", {1.5f, -2, 3}, {}},
        {"kq_light_getpos", {4, 5, 6}, {}},
        {"kq_light_getcolor", {}, {10, 20, 30}},
        {"kq_light_getanimlowcolor", {}, {1, 2, 3}},
        {"kq_light_getanimhighcolor", {}, {7, 8, 9}},
        {"kq_light_getlensflareangle", {}, {100, -200}},
    };
    for (const Case &c : cases) {
        // The number of outputs comes from the filled vector, so getlensflareangle is compared on
        // two slots although three are preset.
        const int nb = static_cast<int>(c.f.empty() ? c.i.size() : c.f.size());
        slots({light});
        // The output slots are preset to 9, so that a getter that wrote nothing would leave 9s
        // behind and not the values set above.
        if (!c.f.empty())
            setfloats(1, {9, 9, 9});
        else
            ints({{1, 9}, {2, 9}, {3, 9}});
        const kq_tbindoutcome o = call(c.name);
        EXPECT_EQ(o.result, 0) << c.name;
        EXPECT_EQ(o.errors, 0) << c.name;
        if (!c.f.empty())
            EXPECT_EQ(floats(1, nb), c.f) << c.name;
        else
            EXPECT_EQ(intsof(1, nb), c.i) << c.name;
        // The same row runs again with a null light and fresh 9s. It has to report one error and
        // leave the 9s, so a script's variables keep their values when a call is refused.
        slots({nullptr});
        if (!c.f.empty())
            setfloats(1, {9, 9, 9});
        else
            ints({{1, 9}, {2, 9}, {3, 9}});
        EXPECT_EQ(call(c.name).errors, 1) << c.name;
        if (!c.f.empty())
            EXPECT_EQ(floats(1, nb), std::vector<float>(nb, 9.0f)) << c.name;
        else
            EXPECT_EQ(intsof(1, nb), std::vector<int>(nb, 9)) << c.name;
    }
}

TEST_F(kq_light_thunks, setters_give_0_and_store_what_the_script_passes)
{
    kq_testhooks hooks(capture);
    // A hundred characters go in and 63 come back, so a long material name is cut to its first 63
    // characters and the call still gives 0 without an error.
    const std::string hundred(100, 'h');
    slots({light, const_cast<char *>(hundred.c_str())});
    EXPECT_EQ(call("kq_light_sethalomaterialname").result, 0) << "not the light";
    EXPECT_EQ(std::string(kq_light_gethalomaterialname(light)), std::string(63, 'h'));
    char name[] = "torch";
    slots({light, name});
    EXPECT_EQ(call("kq_light_setname").result, 0);
    EXPECT_STREQ(kq_light_getname(light), "torch");
    slots({light});
    setfloats(1, {1, 2, 3});
    EXPECT_EQ(call("kq_light_setfirstpos").result, 0);
    EXPECT_EQ(light->posz, 3.0f);
    slots({light});
    setfloats(1, {12.5f});
    EXPECT_EQ(call("kq_light_setradius").result, 0);
    slots({light});
    EXPECT_EQ(call("kq_light_getradius").errors, 0);
    EXPECT_EQ(kq_light_getradius(light), 12.5f);
    slots({light});
    ints({{1, kq_light_animfire}});
    EXPECT_EQ(call("kq_light_setanimtype").result, 0);
    slots({light});
    EXPECT_EQ(call("kq_light_getanimtype").result, kq_light_animfire);
    slots({light});
    // The count goes from 0 to 1 here, and the free below takes that reference back. The light
    // therefore outlives that call, is read again by getname, and is released by TearDown.
    EXPECT_EQ(call("kq_light_addref").result, 0) << "not the light";
    EXPECT_EQ(kq_light_getref(light), 1);
    slots({light});
    EXPECT_EQ(call("kq_light_free").result, 0);
    slots({light});
    // This compares addresses, not text: the row hands out the light's own name, so the pointer is
    // good only as long as the light is.
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_light_getname")), light->name);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

// ---- from a script ----

using kq_light_script = kq_testbindscript;

// The expected numbers have to agree with those in light_script.zov. The compiled class is checked
// first, since a script that did not compile cannot be run.
TEST_F(kq_light_script, a_script_reads_position_colour_and_angles_back_and_a_merge_from_nothing_is_reported)
{
    kq_testscript s("light_script.zov");
    ASSERT_NE(s.cls, nullptr);
    s.run();
    EXPECT_EQ(s.named("px").value.f, 1.5f);
    EXPECT_EQ(s.named("py").value.f, 2.5f);
    EXPECT_EQ(s.named("pz").value.f, 3.5f);
    EXPECT_EQ(s.named("r").value.i, 10);
    EXPECT_EQ(s.named("g").value.i, 20);
    EXPECT_EQ(s.named("b").value.i, 30);
    EXPECT_EQ(s.named("fx").value.i, 100);
    EXPECT_EQ(s.named("fy").value.i, -200);
    EXPECT_EQ(s.named("radius").value.f, 12.5f);
    EXPECT_EQ(s.named("world").value.i, 0);
    const std::vector<std::vector<std::string>> r = reports();
    // Exactly one report is allowed, the one for the merge, so an unexpected error from another
    // call in the script fails here too. The fourth of its five lines names the source.
    ASSERT_EQ(r.size(), 1u) << testing::PrintToString(capture.console);
    ASSERT_EQ(r[0].size(), 5u) << testing::PrintToString(r[0]);
    EXPECT_EQ(r[0][3], "  Error C file:\"sources/kq_light\"");
}

} // namespace
