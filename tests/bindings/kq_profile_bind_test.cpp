/*
 * Checks the profiler's script binding through the registry, through argument slots, from a
 * running script and in the compiled header. The slot tests look at what lasts between calls: the
 * element list that install builds and uninstall frees, the enabled switch, and the text written
 * into a buffer owned by the caller. Rows that take an element id read it from slot 0, and several
 * checks reuse an id left there by the step before. The script test sends the same refused call
 * through the interpreter, where the report also names the calling class and line.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kq_lowmem.h"
#include "kq_plugin.h"
#include "kq_profile.h"
#include "kq_profile_bind.h"
#include "kq_str.h"
#include "kq_testbindheader.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testzov.h"
#include "kq_zov.h"

namespace {

// What the profiler registers, in its order.
const std::vector<Group> kGroups = {
    {'p', "getelementname"},
    {'i', "ginstall install uninstall clear getnbelement insertelement getnamedelement getelementtype "
          "getelementvalue beginelementtime endelementtime addelementcount setelementcount setelementstring "
          "generatedisplaystring displayconsole display2d fastdisplay3d display3d enable disable isenabled lock unlock"},
};

using kq_profile_registry = kq_plugin_registry;

TEST_F(kq_profile_registry, importing_all_with_a_null_class_registers_exactly_the_listed_names)
{
    // The pointer row comes first in kGroups because it is registered first, ahead of
    // kq_profile_ginstall. One pointer name and 24 int names make 25.
    const std::vector<Expected> want = kq_testbind_expected("kq_profile", kGroups);
    ASSERT_EQ(want.size(), 25u);
    int n = 0;
    const kq_tzovbinding *table = kq_profile_getbinding(&n);
    setimport("all", 1);
    ASSERT_EQ(kq_profile_ginstall(), 1);
    kq_testbind_checkregistered(table, n, want);
}

TEST_F(kq_profile_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    kq_testbind_checkanswers("kq_profile", kq_profile_ginstall, 25,
                             {"tolvenarkq.kq_plugin", "tolvenarkq.kq_profiles", "tolvenarkq.kq_prof", ""});
}

// The thunks run as a plugin would run them: arguments in the slots.
class kq_profile_thunks : public kq_plugin_registry {
protected:
    kq_ttestcapture capture;
    void SetUp() override
    {
        kq_plugin_registry::SetUp();
        setimport("tolvenarkq.kq_profile", 1);
        ASSERT_EQ(kq_profile_ginstall(), 1);
        kq_zov_setdebugstate(0);
        kq_plugin_callbacksetintparameter(2, 0);
    }
    void TearDown() override
    {
        // Frees the element list a test may have left behind, before the base class takes the
        // registry down.
        kq_profile_uninstall();
        kq_plugin_registry::TearDown();
    }
    // Runs a row of the int kind with whatever the slots hold at that moment.
    // kq_profile_getelementname gives a pointer, so the tests run it through the void runner
    // instead.
    static int run(const char *name)
    {
        kq_tplugincallback *e = kq_plugin_callbackgetnamedfunction(name);
        EXPECT_NE(e, nullptr) << name;
        return e != nullptr ? kq_plugin_callbackrunintfunction(e) : -1;
    }
};

TEST_F(kq_profile_thunks, a_scripts_second_install_frees_the_first_list_and_after_uninstall_nothing_answers)
{
    run("kq_profile_install");
    // The number of used memory blocks with one list installed is the mark for the next step. If a
    // second install kept the first list, the count would rise above it.
    const int blocks = kq_lowmem_getnbusedblock();
    run("kq_profile_install");
    EXPECT_EQ(kq_lowmem_getnbusedblock(), blocks);
    EXPECT_EQ(run("kq_profile_getnbelement"), 23);
    // The search ignores case: "render" finds element 6, whose stored name comes back as "Render".
    kq_plugin_callbacksetvoidparameter(0, const_cast<char *>("render"));
    EXPECT_EQ(run("kq_profile_getnamedelement"), 6);
    kq_plugin_callbacksetintparameter(0, 6);
    EXPECT_STREQ(static_cast<const char *>(kq_plugin_callbackrunvoidfunction(
                     kq_plugin_callbackgetnamedfunction("kq_profile_getelementname"))),
                 "Render");
    run("kq_profile_enable");
    EXPECT_EQ(run("kq_profile_isenabled"), 1);
    run("kq_profile_uninstall");
    // Only a drop is required, so the test doesn't depend on how many blocks one list takes.
    EXPECT_LT(kq_lowmem_getnbusedblock(), blocks);
    // Without a list, enabling has no effect, which is why the switch still reads 0 afterwards.
    run("kq_profile_enable");
    EXPECT_EQ(run("kq_profile_isenabled"), 0);
    EXPECT_EQ(run("kq_profile_getnbelement"), 0);
    // The same id gave "Render" above, so the null result comes from the missing list and not from
    // a bad id. The value check that follows uses this id again from slot 0.
    kq_plugin_callbacksetintparameter(0, 6);
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(kq_plugin_callbackgetnamedfunction("kq_profile_getelementname")),
              nullptr);
    EXPECT_EQ(run("kq_profile_getelementvalue"), 0);
    kq_plugin_callbacksetvoidparameter(0, const_cast<char *>("render"));
    // A name that isn't found gives -1, because 0 is itself an element id.
    EXPECT_EQ(run("kq_profile_getnamedelement"), -1);
}

TEST_F(kq_profile_thunks, the_display_line_goes_into_the_scripts_buffer_and_a_null_one_is_refused)
{
    kq_testhooks hooks(capture);
    run("kq_profile_install");
    run("kq_profile_enable");
    char buffer[kq_str_size];
    // Filling the buffer with a letter means the string comparison can only pass if the call also
    // writes the ending zero byte.
    std::memset(buffer, 'x', sizeof buffer);
    kq_plugin_callbacksetintparameter(0, 1);
    kq_plugin_callbacksetvoidparameter(1, buffer);
    EXPECT_EQ(run("kq_profile_generatedisplaystring"), 0);
    EXPECT_STREQ(buffer, "Timer: 0");
    EXPECT_TRUE(capture.console.empty());
    // A null buffer with a valid id: reported, nothing written anywhere.
    kq_plugin_callbacksetintparameter(0, 1);
    kq_plugin_callbacksetvoidparameter(1, nullptr);
    EXPECT_EQ(run("kq_profile_generatedisplaystring"), 0);
    // The fixture starts with an empty console and the good call above left it empty, so these
    // five lines are one report from the null buffer.
    ASSERT_EQ(capture.console.size(), 5u);
    EXPECT_EQ(capture.console[0], "Zov execution error detected:");
    EXPECT_EQ(capture.console[3], "  Error C file:\"sources/bindings/kq_profile_bind\"");
    EXPECT_EQ(kq_zov_getdebugstate(), 1);
    // Names and texts are the script's strings.
    kq_plugin_callbacksetvoidparameter(0, const_cast<char *>("Particles"));
    kq_plugin_callbacksetintparameter(1, kq_profile_typetext);
    run("kq_profile_insertelement");
    // The 23 elements made by install have the ids 0 to 22, so the inserted one gets 23. Slot 0
    // keeps this id for the type check below.
    kq_plugin_callbacksetintparameter(0, 23);
    kq_plugin_callbacksetvoidparameter(1, const_cast<char *>("512 live"));
    run("kq_profile_setelementstring");
    EXPECT_EQ(run("kq_profile_getelementtype"), kq_profile_typetext);
    EXPECT_EQ(std::string(kq_profile_getelementname(23)), "Particles");
}

// A script's call with a null buffer: reported with the script's class and
// line, the operation not called, 0 in the result register.
using kq_profile_script = kq_testbind;

TEST_F(kq_profile_script, a_null_display_buffer_from_a_script_is_reported_and_nothing_is_written)
{
    kq_testhooks hooks(capture);
    kq_profile_install();
    kq_profile_enable();
    kq_testzov zov;
    const int buffer = zov.addvariable("buffer", kq_zov_typelong);
    // The class holds one native call followed by a return. The 70 is the line number given to
    // that call, and it must come back in the third line of the report.
    kq_tzov *cls = zov.addclass("caller", {{"callcfunction",
                                            {kq_testzov_target("kq_profile_generatedisplaystring"), kq_testzov_int(1),
                                             kq_testzov_var(buffer)},
                                            70},
                                           {"ret", {}}});
    setimport("tolvenarkq.kq_profile", 1);
    kq_plugin_callbacksetvoidparameter(0, cls);
    ASSERT_EQ(kq_profile_ginstall(), 1);
    // The register is loaded with a number that can't pass for the result, so the 0 checked later
    // must have been written by the refused call.
    zov.reg(0, kq_zov_typeint).value.i = 12345;
    // A refused argument doesn't fail the run: the script goes on to its return and the execution
    // still gives 0.
    ASSERT_EQ(kq_zov_execute(cls, 0, 0, 0.0f, nullptr), 0);
    ASSERT_EQ(capture.console.size(), 5u);
    EXPECT_EQ(capture.console[0], "Zov execution error detected:");
    EXPECT_EQ(capture.console[1], "  Error ZOV namespace:\"caller\"");
    EXPECT_EQ(capture.console[2], "  Error ZOV line:70");
    EXPECT_EQ(capture.console[3], "  Error C file:\"sources/bindings/kq_profile_bind\"");
    EXPECT_EQ(zov.reg(0, kq_zov_typeint).value.i, 0);
    // With a buffer the same call writes the line.
    char text[kq_str_size] = "";
    // Script variables have no pointer type here, so the address travels as a long. This needs a
    // platform where long is as wide as a pointer.
    zov.var(buffer).value.l = reinterpret_cast<long>(text);
    capture.console.clear();
    // The first run left its report and a raised debug state behind. Both are cleared so that the
    // second run is judged by itself.
    kq_zov_setdebugstate(0);
    ASSERT_EQ(kq_zov_execute(cls, 0, 0, 0.0f, nullptr), 0);
    EXPECT_TRUE(capture.console.empty());
    EXPECT_STREQ(text, "Timer: 0");
    // This fixture doesn't uninstall the profiler, and the test installed it directly, so it has
    // to free the list itself.
    kq_profile_uninstall();
}

// ---- the packed header ----

using kq_profile_header = kq_testbindheader;

TEST_F(kq_profile_header, a_fresh_compile_declares_the_25_names_each_with_its_native)
{
    int n = 0;
    const kq_tzovbinding *table = kq_profile_getbinding(&n);
    kq_tzovcompilestate &st = importheader("kq_profile", kq_profile_ginstall);
    EXPECT_EQ(kq_profile_getheader()->nbdeclaration, 25);
    // The empty lists and null pointers say that this header brings no constants and no types of
    // its own, only functions.
    kq_testbind_checkheader(st, cls(), *kq_profile_getheader(), table, n, {}, nullptr, 0, {}, nullptr, nullptr);
    // Names and texts are declared as string, while the display buffer is void because the call
    // writes into it. Functions without arguments are declared with nothing in that place.
    const char *const lines[] = {
        "declareexternfunction void,kq_profile_getelementname,int,id",
        "declareexternfunction int,kq_profile_insertelement,string,name,int,type",
        "declareexternfunction int,kq_profile_setelementstring,int,id,string,text",
        "declareexternfunction int,kq_profile_generatedisplaystring,int,id,void,buffer",
        "declareexternfunction int,kq_profile_fastdisplay3d,nothing",
        "declareexternfunction int,kq_profile_display3d,nothing",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines), 6);
    // The order of the names is the documentation's.
    const char *const order[] = {
        "getelementname", "ginstall", "install", "uninstall", "clear", "getnbelement", "insertelement",
        "getnamedelement", "getelementtype", "getelementvalue", "beginelementtime", "endelementtime",
        "addelementcount", "setelementcount", "setelementstring", "generatedisplaystring", "displayconsole",
        "display2d", "fastdisplay3d", "display3d", "enable", "disable", "isenabled", "lock", "unlock"};
    // The loop reads 25 names by index, so a shorter list has to stop the test here.
    ASSERT_EQ(st.nbfunction, 25);
    for (int i = 0; i < 25; i++)
        EXPECT_EQ(std::string(kq_stringarray_getstring(st.functionnames, i)), std::string("kq_profile_") + order[i]);
    kq_filememory_uninstall("m.zov");
}

} // namespace
