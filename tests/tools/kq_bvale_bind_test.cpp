// The paint tool's script binding: its answers, its 69 functions in order
// with their kinds, its header, and a script driving a run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_bindrow.h"
#include "kq_bitmap.h"
#include "kq_bvale.h"
#include "kq_bvale_bind.h"
#include "kq_file.h"
#include "kq_plugin.h"
#include "kq_testbindheader.h"
#include "kq_testbindscript.h"
#include "kq_testbvale.h"
#include "kq_testfixtures.h"
#include "kq_testscript.h"
#include "kq_tolvenar_local.h"

namespace {

using kq_bvale_registry = kq_plugin_registry;

TEST_F(kq_bvale_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    kq_testbind_checkanswers("kq_bvale", kq_bvale_ginstall, 69, {"tolvenarkq.kq_bval", "tolvenarkq.kq_help", ""});
}

TEST_F(kq_bvale_registry, phase_1_registers_the_69_functions_in_order_four_of_them_pointers)
{
    // The table is split wherever the kind of result changes, because the order of registration is
    // checked together with the kind. The lone 'p' entries main, getbitmap, getbrush and load are
    // therefore rows of their own between runs of 'i'. Moving a name to tidy the list would change
    // the expected order.
    const std::vector<Expected> want = kq_testbind_expected(
        "kq_bvale", {{'i', "ginstall"},
                     {'p', "main"},
                     {'i', "displaywindow display recordundo undo getmousex getmousey"},
                     {'p', "getbitmap"},
                     {'i', "setbitmap"},
                     {'p', "getbrush"},
                     {'i', "setbrush getbrushcolor setbrushcolor getprecision getoldpalette getlastpalette "
                           "getcurrentpalette newpicture setsize changesize"},
                     {'p', "load"},
                     {'i', "save saveas shiftview shiftpicture viewpict drawpoint drawline drawsquare drawbox "
                           "drawcurve drawcircle drawelipse drawfill drawfillh drawfillv brushsetsmalltext "
                           "brushsettext brushgetpoint brushgetcolor brushcreate brushcreatesmooth brushmove "
                           "brushcopy brushmirrorh brushmirrorv brushrotate brushsetsize brushchangesize "
                           "colorsimport colorsdefault colorscopy colorsgradient colorsscan colorsmonochrome "
                           "colorsadjust colorscopyblock colorsreduce colorsorganize filtersmooth "
                           "filtermonochrome filteraddcolor filterreplacecolor filterrgbtoalpha filteralphatorgb "
                           "createvideo viewvideo printvideoinfo"}});
    ASSERT_EQ(want.size(), 69u);
    // The four 'p' rows above are what this count finds. It guards the table itself, so a pointer
    // function listed under 'i' by mistake shows up here before the import is compared.
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultvoid), 4);
    kq_testbind_checkimportall(kq_bvale_getbinding, kq_gbvale_ginstall, want);
}

TEST_F(kq_bvale_registry, the_module_lends_its_answer_to_the_import_lists_slot)
{
    EXPECT_EQ(kq_tolvenar_importlent[kq_tolvenar_slotbvale], kq_bvale_ginstall);
    // The class name is given in mixed case and the phase as 1, so the lent slot has to find the
    // module in the same way as a direct call does. Parameter 0 is set to null before the slot is
    // asked.
    setimport("TolvenarKq.Kq_Bvale", 1);
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    EXPECT_EQ(kq_tolvenar_importslot<kq_tolvenar_slotbvale>(), 1);
    // The count is read back from the callback state, which shows that the lent answer really
    // registered the functions and did not merely return 1.
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 69);
}

using kq_bvale_header = kq_testbindheader;

TEST_F(kq_bvale_header, a_fresh_compile_declares_every_function)
{
    int n = 0;
    const kq_tzovbinding *table = kq_bvale_getbinding(&n);
    kq_tzovcompilestate &st = importheader("kq_bvale", kq_bvale_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_bvale_getheader(), table, n, {}, nullptr, 0, {"kq_tbitmap"}, nullptr,
                            nullptr);
    // A sample of declarations in their exact compiled form: a pointer result, reference
    // parameters (rint), a bitmap argument, typed strings, and functions without parameters, which
    // are declared with the word nothing.
    const char *const lines[] = {
        "declareexternfunction kq_tbitmap,kq_bvale_main,kq_tbitmap,ptr_tbitmap",
        "declareexternfunction int,kq_bvale_getbrushcolor,rint,a,rint,r,rint,g,rint,b",
        "declareexternfunction int,kq_bvale_setbrush,kq_tbitmap,ptr_tbitmap",
        "declareexternfunction kq_tbitmap,kq_bvale_load,nothing",
        "declareexternfunction int,kq_bvale_viewvideo,string,filename,string,soundtrack,int,flags",
        "declareexternfunction int,kq_bvale_drawbox,nothing",
    };
    // The result is compared with the number of entries in lines, so the 6 has to change when a
    // declaration is added or taken away.
    EXPECT_EQ(kq_testbind_checklines(st, lines, "kq_bvale"), 6);
    kq_filememory_uninstall("m.zov");
}

class kq_bvale_script : public kq_testbindscript {};

TEST_F(kq_bvale_script, a_script_reads_the_brush_colour_and_is_refused_null_bitmaps)
{
    kq_bitmap_install();
    kq_testbvale_run(kq_bitmap_create("pic", 8, 8, 24));
    kq_tbitmap *brush = kq_bitmap_create("Brush", 2, 2, 32);
    kq_bvale_setbrush(brush);
    {
        // The script lives in its own block so that it is destroyed before the state is checked
        // below. The picture and brush belong to the tool and have to outlast the script that used
        // them.
        kq_testscript s("bvale_script.zov");
        ASSERT_NE(s.cls, nullptr);
        s.run();
        EXPECT_EQ(std::vector<int>({s.named("a").value.i, s.named("r").value.i, s.named("g").value.i,
                                    s.named("b").value.i}),
                  std::vector<int>({11, 22, 33, 44}));
        EXPECT_EQ(s.named("precision").value.i, 255);
        EXPECT_EQ(s.named("picture").value.i, 1);
        EXPECT_EQ(s.named("brush").value.i, 1) << "the null brush was refused";
        // Each of the four calls with a null bitmap gives one report. The C function setbrush
        // accepts null and releases the brush, so the refusal seen here comes from the binding.
        EXPECT_EQ(reports().size(), 4u) << "setbrush, setbitmap, save and saveas with null";
    }
    // The pointer is compared with the brush set before the script ran, which shows that the
    // refused null neither released nor replaced it.
    EXPECT_EQ(ptr_tbvale.brush, brush);
    EXPECT_NE(ptr_tbvale.picture, nullptr);
    kq_testbvale_end();
}

} // namespace
