/*
 * Tests the engine module's script binding from three sides: what an import registers, how the
 * bound calls behave, and what the packed header declares to a compile. A table of short names,
 * grouped by result kind, feeds the registry check. The thunk tests fill the parameter slots, call
 * a function by its full name and read back a result and an error count. The header test sets the
 * declarations in the compile state against the binding table. A function added to the binding or
 * taken out of it shifts the 44 that the registry and header tests expect.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_plugin.h"
#include "kq_testbindheader.h"
#include "kq_testbindrows.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testzov.h"
#include "kq_tolvenar.h"
#include "kq_tolvenar_bind.h"
#include "kq_zov.h"

namespace {

// The application's script functions in their order, by result kind.
const std::vector<Group> kGroups = {
    {'i', "ginstall install uninstall"},
    {'p', "getname"},
    {'i', "getversion"},
    {'p', "getstringversion getstringfullversion getstartupdirectory getfilebufferpointer"},
    {'i', "getfilebuffersize display"},
    {'p', "getmaintexteditor"},
    {'i', "setmaintexteditor"},
    {'p', "getdoctexteditor"},
    {'i', "setdoctexteditor getdisplayflag setdisplayflag maininstall mainuninstall manage main command terminalcommand "
          "updateoption option loadoption saveoption pluginload pluginclose pluginlaunch insertplugin deleteplugin "
          "getnbplugin"},
    {'p', "getindexedplugin getnamedplugin"},
    {'i', "installeng3d uninstalleng3d"},
    {'p', "loadzov"},
    {'i', "runzov executablecompiler packfile cryptfile benchmark browsehelp"},
};
// Names that count towards the 44 without standing in kGroups. While this is empty, the groups
// alone must supply the 44.
const std::vector<std::string> kPending = {};

using kq_tolvenar_registry = kq_plugin_registry;

TEST_F(kq_tolvenar_registry, importing_all_registers_the_bound_names_in_order_with_their_kinds)
{
    const std::vector<Expected> want = kq_testbind_expected("kq_tolvenar", kGroups);
    ASSERT_EQ(want.size() + kPending.size(), 44u);
    // The 'p' groups hold 1 + 4 + 1 + 1 + 2 + 1 = 10 names, so pointer results are counted under
    // the void kind. Moving a name between an 'i' and a 'p' group changes this number.
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultvoid), 10);
    kq_testbind_checkimportall(kq_tolvenar_getbinding, kq_tolvenar_ginstall, want);
}

TEST_F(kq_tolvenar_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    kq_testbind_checkanswers("kq_tolvenar", kq_tolvenar_ginstall, 44,
                             {"tolvenarkq.kq_bitmap", "tolvenarkq.kq_tolvenars", "kq_tolvenar.tolvenarkq", ""});
}

// The thunks run as a plugin runs them: the arguments in the slots.
constexpr char kSource[] = "sources/ide/kq_tolvenar_bind";
// The source path is passed as a named array because a string literal cannot be a template
// argument.
class kq_tolvenar_thunks : public kq_testbindrows<kq_tolvenar_getbinding, kSource> {
protected:
    void SetUp() override
    {
        kq_testbindrows::SetUp();
        hooks = new kq_testhooks(capture);
        // The import is set and slot 0 emptied before ginstall runs. If the assertion on ginstall
        // fails, the test body is skipped but TearDown still runs and deletes the hooks.
        setimport("tolvenarkq.kq_tolvenar", 1);
        kq_plugin_callbacksetvoidparameter(0, nullptr);
        ASSERT_EQ(kq_tolvenar_ginstall(), 1);
    }
    void TearDown() override
    {
        delete hooks;
        kq_testbindrows::TearDown();
    }
    // Held by pointer so that the hooks are built after the base SetUp and destroyed before the
    // base TearDown.
    kq_testhooks *hooks = nullptr;
};

TEST_F(kq_tolvenar_thunks, a_null_document_or_class_is_reported_and_nothing_is_called)
{
    for (const char *name :
         {"kq_tolvenar_insertplugin", "kq_tolvenar_setmaintexteditor", "kq_tolvenar_setdoctexteditor"}) {
        slots({nullptr});
        const kq_tbindoutcome o = call(name);
        EXPECT_EQ(o.result, 0) << name;
        EXPECT_EQ(o.errors, 1) << name;
    }
    // A rejected insert must leave the plugin list as it was: no count and no head.
    EXPECT_EQ(kq_tolvenar_getnbplugin(), 0);
    EXPECT_EQ(ptr_ttolvenar.pluginlist, nullptr);
}

TEST_F(kq_tolvenar_thunks, the_accessors_answer_and_the_display_flag_stays_0)
{
    ints({{0, 5}});
    EXPECT_EQ(call("kq_tolvenar_setdisplayflag").result, 0);
    EXPECT_EQ(call("kq_tolvenar_getdisplayflag").result, 0);
    // 12548 is 0x3104, the same digits as the version string "3104" checked next.
    EXPECT_EQ(call("kq_tolvenar_getversion").result, 12548);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(call("kq_tolvenar_getstringversion").result)), "3104");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(call("kq_tolvenar_getstringfullversion").result)),
              "3.1.04.2013.05.23");
    // Before install the name is the engine's all the same.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(call("kq_tolvenar_getname").result)),
              "Tolvenar Kq v3.1 (v3.1.04.2013.05.23)");
    // This compares addresses, not text: the call must hand out the engine's own directory buffer.
    EXPECT_EQ(reinterpret_cast<const char *>(call("kq_tolvenar_getstartupdirectory").result),
              ptr_ttolvenar.startupdirectory);
    // With no plugin in the list, index 7 lies past the end and must give 0 instead of an entry.
    ints({{0, 7}});
    EXPECT_EQ(call("kq_tolvenar_getindexedplugin").result, 0);
    EXPECT_EQ(call("kq_tolvenar_getnbplugin").result, 0);
    // Deleting at a negative index must not raise a script error either.
    ints({{0, -6}});
    EXPECT_EQ(call("kq_tolvenar_deleteplugin").errors, 0);
}

// ---- the packed header ----

using kq_tolvenar_header = kq_testbindheader;

TEST_F(kq_tolvenar_header, a_fresh_compile_declares_the_44_names)
{
    int n = 0;
    // The call also writes the number of table rows to n, which the header check below needs.
    const kq_tzovbinding *table = kq_tolvenar_getbinding(&n);
    kq_tzovcompilestate &st = importheader("kq_tolvenar", kq_tolvenar_ginstall);
    ASSERT_EQ(kq_tolvenar_getheader()->nbdeclaration, 44);
    kq_testbind_checkheader(st, cls(), *kq_tolvenar_getheader(), table, n, kPending, nullptr, 0,
                            {"kq_tzov", "kq_twbtexteditor"}, nullptr, nullptr);
    const char *const lines[] = {
        "declareexternfunction int,kq_tolvenar_pluginlaunch,string,label,rint,dresult,rfloat,fresult,rvoid,aresult",
        "declareexternfunction int,kq_tolvenar_runzov,string,label,rint,dresult,rfloat,fresult,rvoid,aresult",
        "declareexternfunction int,kq_tolvenar_insertplugin,kq_tzov,ptr_tzov",
        "declareexternfunction kq_tzov,kq_tolvenar_getnamedplugin,string,name",
        "declareexternfunction int,kq_tolvenar_browsehelp,nothing",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines), 5);
    // Positions 0 and 43 are the first and last of the 44 declarations, so the compile state must
    // keep them in binding order.
    EXPECT_STREQ(kq_stringarray_getstring(st.functionnames, 0), "kq_tolvenar_ginstall");
    EXPECT_STREQ(kq_stringarray_getstring(st.functionnames, 43), "kq_tolvenar_browsehelp");
    kq_filememory_uninstall("m.zov");
}

} // namespace
