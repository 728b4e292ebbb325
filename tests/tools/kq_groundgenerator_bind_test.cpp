// The terrain generator's script binding: its answers, its 28 functions in
// order with their kinds, its header, and a script refused null ceilings.
#include <gtest/gtest.h>

#include <vector>

#include "kq_bindrow.h"
#include "kq_bitmap.h"
#include "kq_groundgenerator.h"
#include "kq_groundgenerator_bind.h"
#include "kq_plugin.h"
#include "kq_testbindheader.h"
#include "kq_testbindscript.h"
#include "kq_testscript.h"
#include "kq_tolvenar_local.h"

namespace {

using kq_groundgenerator_registry = kq_plugin_registry;

// The alias above lets the shared fixture run under this module's own suite name. The names in
// braces are ones to be turned down, among them the right name short of its last letter and the
// name of another module.
TEST_F(kq_groundgenerator_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    kq_testbind_checkanswers("kq_groundgenerator", kq_groundgenerator_ginstall, 28,
                             {"tolvenarkq.kq_groundgenerato", "tolvenarkq.kq_bvale", ""});
}

TEST_F(kq_groundgenerator_registry, phase_1_registers_the_28_functions_in_order_six_of_them_pointers)
{
    // Each entry is a run of neighbouring functions of one kind, 'i' for integer results and 'p'
    // for pointers. Since order matters, a getter that returns a pointer breaks the run, and
    // functions must not be regrouped by kind. The runs add up to 8 + 1 + 1 + 1 + 1 + 1 + 1 + 1 +
    // 1 + 1 + 5 + 1 + 5 = 28.
    const std::vector<Expected> want = kq_testbind_expected(
        "kq_groundgenerator", {{'i', "ginstall install uninstall load loadchunck save savechunck launch"},
                               {'p', "generatescn3d"},
                               {'i', "free"},
                               {'p', "getbitmapheight"},
                               {'i', "setbitmapheight"},
                               {'p', "getbitmapground"},
                               {'i', "setbitmapground"},
                               {'p', "getbitmapheightceiling"},
                               {'i', "setbitmapheightceiling"},
                               {'p', "getbitmapgroundceiling"},
                               {'i', "setbitmapgroundceiling getnbmodel insertmodel deletemodel editmodel"},
                               {'p', "getmodelscn3d"},
                               {'i', "setmodelscn3d getnbmodelinstance setnbmodelinstance getmodelflag "
                                     "setmodelflag"}});
    // The list is checked against itself first, so a slip in typing it is not mistaken for a fault
    // in the binding.
    ASSERT_EQ(want.size(), 28u);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultvoid), 6);
    kq_testbind_checkimportall(kq_groundgenerator_getbinding, kq_ggroundgenerator_ginstall, want);
}

TEST_F(kq_groundgenerator_registry, the_module_lends_its_answer_to_the_import_lists_slot)
{
    // The slot must hold this very function, and the calls below then show that going through the
    // slot gives the same answer and the same 28 functions.
    EXPECT_EQ(kq_tolvenar_importlent[kq_tolvenar_slotgroundgenerator], kq_groundgenerator_ginstall);
    setimport("TolvenarKq.Kq_GroundGenerator", 1);
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    EXPECT_EQ(kq_tolvenar_importslot<kq_tolvenar_slotgroundgenerator>(), 1);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 28);
}

using kq_groundgenerator_header = kq_testbindheader;

TEST_F(kq_groundgenerator_header, a_fresh_compile_declares_every_function)
{
    // Filled in by the call below with the length of the table, which the header check needs along
    // with the table.
    int n = 0;
    const kq_tzovbinding *table = kq_groundgenerator_getbinding(&n);
    kq_tzovcompilestate &st = importheader("kq_groundgenerator", kq_groundgenerator_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_groundgenerator_getheader(), table, n, {}, nullptr, 0,
                            {"kq_tbitmap", "kq_tscn3d"}, nullptr, nullptr);
    // A sample of the forms a declaration takes: a function without parameters says "nothing", a
    // pointer result or parameter carries its structure's name, and each parameter is a type
    // followed by a name.
    const char *const lines[] = {
        "declareexternfunction kq_tscn3d,kq_groundgenerator_generatescn3d,nothing",
        "declareexternfunction int,kq_groundgenerator_setbitmapgroundceiling,kq_tbitmap,ptr_tbitmap",
        "declareexternfunction int,kq_groundgenerator_loadchunck,int,handle,int,size,int,offset",
        "declareexternfunction int,kq_groundgenerator_setmodelscn3d,int,index,kq_tscn3d,ptr_tscn3d",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines, "kq_groundgenerator"), 4);
    kq_filememory_uninstall("m.zov");
}

class kq_groundgenerator_script : public kq_testbindscript {};

TEST_F(kq_groundgenerator_script, null_ceilings_are_refused_with_a_script_error_and_null_clears_the_height)
{
    kq_bitmap_install();
    kq_groundgenerator_install();
    kq_tbitmap *height = kq_bitmap_create("h", 16, 16, 24);
    kq_tbitmap *ceiling = kq_bitmap_create("c", 16, 16, 24);
    // Both bitmaps are set before the script runs, so that its nulls meet something to clear and
    // something to keep.
    kq_groundgenerator_setbitmapheight(height);
    // The native setter returns the bitmap it took, while the script's table above lists the same
    // function with an integer result.
    ASSERT_EQ(kq_groundgenerator_setbitmapheightceiling(ceiling), ceiling);
    {
        // The inner block ends the script's life before the generator is freed below.
        kq_testscript s("groundgenerator_script.zov");
        ASSERT_NE(s.cls, nullptr);
        s.run();
        EXPECT_EQ(s.named("ceiling").value.i, 1) << "the ceiling was kept";
        EXPECT_EQ(s.named("models").value.i, 1);
        EXPECT_EQ(s.named("instances").value.i, 77);
        EXPECT_EQ(s.named("height").value.i, 0) << "null cleared the height";
        // Two is the total, so clearing the height with null raised no error of its own.
        EXPECT_EQ(reports().size(), 2u) << "one error per null ceiling";
    }
    // The flag read from the script is not enough; the generator must still hold the same bitmap,
    // not merely some bitmap.
    EXPECT_EQ(kq_groundgenerator_getbitmapheightceiling(), ceiling);
    // The script's null made the generator let go of the height bitmap, so the test frees it here.
    // The ceiling is still held by the generator and is not freed by the test; after the
    // generator's own free, the getter must answer null.
    kq_bitmap_free(height);
    kq_groundgenerator_free();
    EXPECT_EQ(kq_groundgenerator_getbitmapheightceiling(), nullptr);
}

} // namespace
