/*
 * Checks how the menu functions are offered to scripts: the names an import answers to, the slot
 * that holds the module's callback, the table of functions with their result kinds, and the header
 * text made from that table. The header and row tests read the same table through
 * kq_menu_getbinding, while the last test runs a script from start to end and reads its variables
 * by name. The total of 46 is written out in three tests, so adding or removing a function means
 * changing it in each.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_bindrow.h"
#include "kq_file.h"
#include "kq_menu.h"
#include "kq_menu_bind.h"
#include "kq_plugin.h"
#include "kq_testbindheader.h"
#include "kq_testbindscript.h"
#include "kq_testfixtures.h"
#include "kq_testscript.h"
#include "kq_tolvenar_local.h"

namespace {

using kq_menu_registry = kq_plugin_registry;

TEST_F(kq_menu_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    kq_testbind_checkanswers("kq_menu", kq_menu_ginstall, 46, {"tolvenarkq.kq_men", "tolvenarkq.kq_menus", ""});
}

TEST_F(kq_menu_registry, the_module_lends_its_answer_to_the_import_lists_slot)
{
    EXPECT_EQ(kq_tolvenar_importlent[kq_tolvenar_slotmenu], kq_menu_ginstall);
    // The import is named in mixed case on purpose, since the answer must not depend on case.
    setimport("TolvenarKq.Kq_Menu", 1);
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    EXPECT_EQ(kq_tolvenar_importslot<kq_tolvenar_slotmenu>(), 1);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 46);
}

TEST(kq_menu_rows, 41_int_and_5_pointer_functions)
{
    int n = 0;
    const kq_tzovbinding *table = kq_menu_getbinding(&n);
    ASSERT_EQ(n, 46);
    // The five names listed are the functions that give a pointer; the remaining 46 - 5 = 41 are
    // checked as the int kind.
    kq_testbind_checkresults(table, n, 41, {"kq_menu_getparentclass", "kq_menu_new", "kq_menu_getcurrentmenu", "kq_menu_getentryname", "kq_menu_getentrysubmenu"});
}

using kq_menu_header = kq_testbindheader;

TEST_F(kq_menu_header, a_fresh_compile_declares_every_function)
{
    int n = 0;
    const kq_tzovbinding *table = kq_menu_getbinding(&n);
    kq_tzovcompilestate &st = importheader("kq_menu", kq_menu_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_menu_getheader(), table, n, {}, nullptr, 0,
                            {"kq_tdeleteparentclass", "kq_tzov", "kq_tfont", "kq_tmenu"}, nullptr, nullptr);
    const char *const lines[] = {
        "declareexternfunction nothing,kq_menu_setentrysubmenu,kq_tmenu,ptr_tmenu,int,entry,kq_tmenu,sub_tmenu",
        "declareexternfunction int,kq_menu_insertentrylist,kq_tmenu,ptr_tmenu,int,entry,int,item",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines, "kq_menu"), 2);
    kq_filememory_uninstall("m.zov");
}

class kq_menu_script : public kq_testbindscript {};

TEST_F(kq_menu_script, a_script_builds_a_menu_and_is_refused_a_null_menu_and_text)
{
    kq_testscript s("menu_script.zov");
    ASSERT_NE(s.cls, nullptr);
    s.run();
    EXPECT_EQ(s.named("e").value.i, 1);
    EXPECT_EQ(s.named("type").value.i, 2);
    EXPECT_EQ(s.named("refused").value.i, 0);
    EXPECT_EQ(s.named("current").value.l, 0);
    EXPECT_EQ(reports().size(), 2u) << "the null menu and the null text";
    // The run must not leave the global menu record behind, or a later test would start with an
    // installed module.
    EXPECT_EQ(ptr_tglobalmenu, nullptr);
}

} // namespace
