/*
 * Checks how scripts reach the graph editor: the installer's answers to class names, the slot it
 * lends to the import list, its table of 119 declarations, and what a compile and a running script
 * make of them. The tests move outwards, from the callback alone, through the header and binding
 * tables, to a compile whose result is matched against those same tables, and last to a script
 * file whose variables are read back. The total 119 stands in several tests, so adding a function
 * means changing them together with the tally by result kind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_bindrow.h"
#include "kq_file.h"
#include "kq_grapheditor.h"
#include "kq_grapheditor_bind.h"
#include "kq_plugin.h"
#include "kq_testbindheader.h"
#include "kq_testbindscript.h"
#include "kq_testfixtures.h"
#include "kq_testscript.h"
#include "kq_tolvenar_local.h"

namespace {

using kq_grapheditor_registry = kq_plugin_registry;

TEST_F(kq_grapheditor_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    kq_testbind_checkanswers("kq_grapheditor", kq_grapheditor_ginstall, 119,
                             {"tolvenarkq.kq_graph", "tolvenarkq.kq_grapheditors", ""});
}

TEST_F(kq_grapheditor_registry, the_module_lends_its_answer_to_the_import_lists_slot)
{
    EXPECT_EQ(kq_tolvenar_importlent[kq_tolvenar_slotgrapheditor], kq_grapheditor_ginstall);
    // The mixed spelling matters: an answer of 1 through the slot shows that the lent function
    // also compares class names without regard to case.
    setimport("TolvenarKq.Kq_GraphEditor", 1);
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    EXPECT_EQ(kq_tolvenar_importslot<kq_tolvenar_slotgrapheditor>(), 1);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 119);
}

// The declarations by result: 33 pointers, 20 ints, 66 without.
TEST(kq_grapheditor_declarations, the_header_declares_its_functions_by_result_kind)
{
    const kq_tbindheader &h = *kq_grapheditor_getheader();
    ASSERT_EQ(h.nbdeclaration, 119);
    int ints = 0, none = 0, pointers = 0;
    for (int i = 0; i < h.nbdeclaration; i++) {
        // The first field of a declaration is its result type. Whatever is neither int nor nothing
        // counts as a pointer, so a misspelt result would turn up as a 34th pointer while the
        // total stayed 33 + 20 + 66 = 119.
        const std::string result = kq_testbind_fields(h.declarations[i])[0];
        (result == "int" ? ints : result == "nothing" ? none : pointers)++;
    }
    EXPECT_EQ(std::vector<int>({pointers, ints, none}), std::vector<int>({33, 20, 66}));
}

using kq_grapheditor_header = kq_testbindheader;

TEST_F(kq_grapheditor_header, a_fresh_compile_declares_every_function_and_the_class)
{
    int n = 0;
    const kq_tzovbinding *table = kq_grapheditor_getbinding(&n);
    kq_tzovcompilestate &st = importheader("kq_grapheditor", kq_grapheditor_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_grapheditor_getheader(), table, n,
                            {},
                            nullptr, 0,
                            {"kq_tdeleteparentclass", "kq_tzov", "kq_tfield", "kq_twbtexteditor", "kq_tbitmap",
                             "kq_tpath", "kq_tgrapheditorref", "kq_tgrapheditornode", "kq_tgrapheditorlink",
                             "kq_tgrapheditorevent", "kq_tworld3d", "kq_tgrapheditor"},
                            "kq_grapheditor", "kq_tgrapheditor");
    // After the function name, types and parameter names alternate. Adjacent literals join into
    // one entry, which leaves six entries, the number expected below; a comma lost between two
    // entries would merge them and upset that count.
    const char *const lines[] = {
        "declareexternfunction nothing,kq_grapheditor_merge,kq_tgrapheditor,ptr_tgrapheditor,kq_tgrapheditor,"
        "src_tgrapheditor",
        "declareexternfunction int,kq_grapheditor_nodeisparent,kq_tgrapheditor,ptr_tgrapheditor,"
        "kq_tgrapheditornode,ptr_tgrapheditornode,kq_tgrapheditornode,child_tgrapheditornode",
        "declareexternfunction nothing,kq_grapheditor_refsetfield,kq_tgrapheditorref,ptr_tgrapheditorref,kq_tfield,"
        "field",
        "declareexternfunction nothing,kq_grapheditor_nodegetcolor,kq_tgrapheditornode,ptr_tgrapheditornode,rint,"
        "alpha,rint,red,rint,green,rint,blue",
        "declareexternfunction kq_tgrapheditor,kq_grapheditor_loadchunck,int,filenum,int,filelen,int,offset",
        "declareexternfunction nothing,kq_grapheditor_eventmovetopos,kq_tgrapheditor,ptr_tgrapheditor,int,index,int,"
        "targetindex",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines, "kq_grapheditor"), 6);
    kq_filememory_uninstall("m.zov");
}

// Adds nothing to its base: TEST_F takes the suite name from the type it is given, so the type is
// there for the name.
class kq_grapheditor_script : public kq_testbindscript {};

TEST_F(kq_grapheditor_script, a_script_reads_back_outputs_and_is_told_of_null_handles)
{
    kq_testscript s("grapheditor_script.zov");
    // Stops the test when the script gave no class, before run and the variable lookups depend on
    // it.
    ASSERT_NE(s.cls, nullptr);
    s.run();
    EXPECT_EQ(s.named("index").value.i, -1);
    EXPECT_EQ(s.named("count").value.i, 1);
    EXPECT_EQ(std::vector<int>({s.named("a").value.i, s.named("r").value.i, s.named("gr").value.i,
                                s.named("b").value.i}),
              std::vector<int>({255, 10, 20, 30}));
    EXPECT_EQ(s.named("a2").value.i, 77) << "a null node writes nothing";
    EXPECT_EQ(s.named("parent").value.i, 0);
    // getnodeindex, the null nodegetcolor and the two dialogs of a null
    // graph; nodeisparent and the dialogs of index 99 are silent.
    ASSERT_EQ(reports().size(), 4u);
    // The dialogs come last in the script, after two other reports, so theirs are entries 2 and 3.
    // The line numbers 31 and 32 belong to the script file: a line added above those calls shifts
    // them and has to be followed here.
    const auto all = reports();
    EXPECT_EQ(all[2][2], "  Error ZOV line:31") << "nodeproperty of a null graph";
    EXPECT_EQ(all[3][2], "  Error ZOV line:32") << "eventproperty of a null graph";
}

} // namespace
