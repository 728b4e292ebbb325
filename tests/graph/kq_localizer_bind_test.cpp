/*
 * Checks that the localizer's functions reach scripts intact, from the class name an import asks
 * for down to values read back by a running script. The installer, the binding table and the
 * header are compared with one another through the shared count of 36 functions. The last test
 * runs a real script over a small table written to disk, so it covers the path that the row and
 * header checks only describe.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_bindrow.h"
#include "kq_file.h"
#include "kq_localizer.h"
#include "kq_localizer_bind.h"
#include "kq_plugin.h"
#include "kq_testbindheader.h"
#include "kq_testbindscript.h"
#include "kq_testfixtures.h"
#include "kq_testscript.h"
#include "kq_tolvenar_local.h"

namespace {

using kq_localizer_registry = kq_plugin_registry;

TEST_F(kq_localizer_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    // The refused names are one cut short, one with a letter too many and the empty one, so
    // comparing only a prefix would fail in either direction.
    kq_testbind_checkanswers("kq_localizer", kq_localizer_ginstall, 36,
                             {"tolvenarkq.kq_local", "tolvenarkq.kq_localizers", ""});
}

TEST_F(kq_localizer_registry, the_module_lends_its_answer_to_the_import_lists_slot)
{
    EXPECT_EQ(kq_tolvenar_importlent[kq_tolvenar_slotlocalizer], kq_localizer_ginstall);
    // The mixed case shows that the slot, too, matches the class name without regard to case.
    setimport("TolvenarKq.Kq_Localizer", 1);
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    EXPECT_EQ(kq_tolvenar_importslot<kq_tolvenar_slotlocalizer>(), 1);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 36);
}

TEST(kq_localizer_rows, thirty_int_and_six_pointer_functions)
{
    int n = 0;
    const kq_tzovbinding *table = kq_localizer_getbinding(&n);
    ASSERT_EQ(n, 36);
    std::vector<std::string> pointers;
    int ints = 0;
    // A row of a third result kind would count in neither group, so 30 and 6 adding up to 36 also
    // proves there is none.
    for (int i = 0; i < n; i++) {
        if (table[i].result == kq_zov_resultvoid)
            pointers.push_back(table[i].name);
        else if (table[i].result == kq_zov_resultint)
            ints++;
    }
    EXPECT_EQ(ints, 30);
    // The vectors are compared whole, so the order of the pointer rows matters as well as their
    // names.
    EXPECT_EQ(pointers, std::vector<std::string>({"kq_localizer_getprefix", "kq_localizer_getidname",
                                                  "kq_localizer_getsound", "kq_localizer_getunicode",
                                                  "kq_localizer_getsubtitlefont",
                                                  "kq_localizer_getcurrentunicodesubtitle"}));
}

using kq_localizer_header = kq_testbindheader;

TEST_F(kq_localizer_header, a_fresh_compile_declares_every_function)
{
    int n = 0;
    const kq_tzovbinding *table = kq_localizer_getbinding(&n);
    kq_tzovcompilestate &st = importheader("kq_localizer", kq_localizer_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_localizer_getheader(), table, n, {}, nullptr, 0,
                            {"kq_tzov", "kq_tfont", "kq_tactor"}, nullptr, nullptr);
    // Three shapes of declaration: values handed back through rint parameters, a structure pointer
    // among the arguments, and a string result.
    const char *const lines[] = {
        "declareexternfunction nothing,kq_localizer_getsubtitlecolor,rint,alpha,rint,red,rint,green,rint,blue",
        "declareexternfunction nothing,kq_localizer_newsubtitle,kq_tactor,ptr_tactor,int,index,int,time",
        "declareexternfunction string,kq_localizer_getidname,int,index",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines, "kq_localizer"), 3);
    kq_filememory_uninstall("m.zov");
}

class kq_localizer_script : public kq_testbindscript {};

TEST_F(kq_localizer_script, a_script_reads_the_table_back_and_is_refused_a_null_speaker)
{
    // The escape ends at feff because the g after it is not a hexadecimal digit; an id starting
    // with a to f would be swallowed into it.
    const char16_t table[] = u"\xfeffgreet(\"\",\"Hello\",1500)\nbye(\"\",\"Bye\",700)\n";
    // The 2 taken off is the literal's closing zero unit, which must not end up in the file.
    writeall("t.txt", std::string(reinterpret_cast<const char *>(table), sizeof table - 2));
    kq_testscript s("localizer_script.zov");
    ASSERT_NE(s.cls, nullptr);
    s.run();
    EXPECT_EQ(s.named("nb").value.i, 2);
    // Id 1 and time 700 both belong to the second line, bye.
    EXPECT_EQ(s.named("id").value.i, 1);
    EXPECT_EQ(s.named("time").value.i, 700);
    // 1.5 and 2.5 are exact in binary, so the floats can be compared for equality.
    EXPECT_EQ(std::vector<float>({s.named("x").value.f, s.named("y").value.f}), std::vector<float>({1.5f, 2.5f}));
    EXPECT_EQ(std::vector<int>({s.named("a").value.i, s.named("r").value.i, s.named("g").value.i,
                                s.named("b").value.i}),
              std::vector<int>({1, 2, 3, 4}));
    EXPECT_EQ(s.named("refused").value.i, -1) << "nothing queued for a null speaker";
    EXPECT_EQ(s.named("current").value.i, -1) << "a text subtitle";
    EXPECT_EQ(s.named("queued").value.i, 1);
    EXPECT_EQ(reports().size(), 1u) << "the null speaker";
    // The global table must be gone after the run, or the tests of an uninstalled localizer would
    // start from a filled one.
    EXPECT_EQ(ptr_tlocalizer.entries, nullptr);
}

} // namespace
