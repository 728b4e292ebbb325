/*
 * Checks how the interface functions are offered to scripts, one layer at a time: the names the
 * module answers to, the result kinds in its binding table, the declarations compiled from its
 * header, and a script that runs against them. The tests share the table from
 * kq_interface_getbinding and the answer function kq_interface_ginstall. A function added to or
 * removed from the table therefore needs the count of 43 and the name lists here changed with it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_bindrow.h"
#include "kq_file.h"
#include "kq_interface.h"
#include "kq_interface_bind.h"
#include "kq_plugin.h"
#include "kq_testbindheader.h"
#include "kq_testbindscript.h"
#include "kq_testfixtures.h"
#include "kq_testscript.h"
#include "kq_tolvenar_local.h"

namespace {

using kq_interface_registry = kq_plugin_registry;

TEST_F(kq_interface_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    // The last list holds names that must be refused: one cut short, one with a letter too many,
    // and the empty string.
    kq_testbind_checkanswers("kq_interface", kq_interface_ginstall, 43, {"tolvenarkq.kq_inter", "tolvenarkq.kq_interfaces", ""});
}

TEST_F(kq_interface_registry, the_module_lends_its_answer_to_the_import_lists_slot)
{
    EXPECT_EQ(kq_tolvenar_importlent[kq_tolvenar_slotinterface], kq_interface_ginstall);
    // The import is given in mixed case and must still switch on the slot, after which the module
    // reports its 43 functions.
    setimport("TolvenarKq.Kq_Interface", 1);
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    EXPECT_EQ(kq_tolvenar_importslot<kq_tolvenar_slotinterface>(), 1);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 43);
}

TEST(kq_interface_rows, 37_int_and_6_pointer_functions)
{
    int n = 0;
    const kq_tzovbinding *table = kq_interface_getbinding(&n);
    ASSERT_EQ(n, 43);
    // The names listed are the 6 pointer functions; with the 37 int ones they make up the 43 rows.
    kq_testbind_checkresults(table, n, 37, {"kq_interface_new", "kq_interface_getparentclass", "kq_interface_getname", "kq_interface_getgrapheditor", "kq_interface_widgetgetname", "kq_interface_widgetgetunicodetext"});
}

using kq_interface_header = kq_testbindheader;

TEST_F(kq_interface_header, a_fresh_compile_declares_every_function)
{
    int n = 0;
    const kq_tzovbinding *table = kq_interface_getbinding(&n);
    kq_tzovcompilestate &st = importheader("kq_interface", kq_interface_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_interface_getheader(), table, n, {}, nullptr, 0,
                            {"kq_tdeleteparentclass", "kq_tzov", "kq_tbase", "kq_tgrapheditor", "kq_tinterface"}, nullptr, nullptr);
    const char *const lines[] = {
        "declareexternfunction nothing,kq_interface_widgetgetcolor,kq_tinterface,ptr_tinterface,int,index,rint,alpha,rint,red,rint,green,rint,blue",
        "declareexternfunction nothing,kq_interface_preinstall,kq_tinterface,ptr_tinterface,kq_tbase,ptr_tbase",
    };
    // The result counts the expected lines found, so 2 means both declarations are present with
    // their exact parameter lists.
    EXPECT_EQ(kq_testbind_checklines(st, lines, "kq_interface"), 2);
    kq_filememory_uninstall("m.zov");
}

class kq_interface_script : public kq_testbindscript {};

TEST_F(kq_interface_script, a_script_reads_its_screen_back_and_is_refused_a_null_screen)
{
    kq_testscript s("interface_script.zov");
    ASSERT_NE(s.cls, nullptr);
    s.run();
    EXPECT_EQ(s.named("mode").value.i, 2);
    EXPECT_EQ(s.named("nb").value.i, 0);
    EXPECT_EQ(std::vector<int>({s.named("a").value.i, s.named("r").value.i, s.named("g").value.i,
                                s.named("b").value.i}),
              std::vector<int>({0, 0, 0, 0}));
    // The refused call yields 0 and a single report, so the script's other calls must have raised
    // none.
    EXPECT_EQ(s.named("refused").value.i, 0);
    EXPECT_EQ(reports().size(), 1u) << "the null screen";
}

} // namespace
