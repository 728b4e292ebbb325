/*
 * Checks the script binding of the macro script programs: 61 names with their result kinds, the
 * declarations a compile takes from the header, and a script that drives the rows from end to end.
 * Unlike the lights and liquids, this module has rows with a long result as well as int, float and
 * pointer ones. The expected table is built from word lists, one giving the order and three giving
 * the kinds that are not int. A row's own behavior is checked through the script alone, not by
 * filling callback slots.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kq_macroscript.h"
#include "kq_macroscript_bind.h"
#include "kq_plugin.h"
#include "kq_stringarray.h"
#include "kq_testbindheader.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testscript.h"
#include "kq_testzov.h"
#include "kq_zov.h"

namespace {

// Every name after the prefix, in registration order, and the names of the
// three kinds other than int.
constexpr const char *kWords =
    "ginstall getparentclass setparentclass new load free addref getref copy optimize setname getname "
    "getnbinstruction insertinstruction deleteinstruction getinstructionname setinstructionname getinstructionid "
    "setinstructionid getnbparameter getparameterid setparameterid getintparameter setintparameter "
    "getfloatparameter setfloatparameter getlongparameter setlongparameter getvoidparameter setvoidparameter "
    "getstringparameter setstringparameter getstacksize pushint popint pushfloat popfloat pushlong poplong "
    "pushvoid popvoid getint setint getfloat setfloat getlong setlong getvoid setvoid getnbvar insertvar "
    "getnamedvar getvarname getvarint setvarint getvarfloat setvarfloat getvarlong setvarlong getvarvoid "
    "setvarvoid";
// These three lists only classify names that kWords already holds. A row whose result is not an
// int has to be in both places, since a name missing here is expected to be an int.
constexpr const char *kPointers = "getparentclass new load copy getname getinstructionname getvoidparameter "
                                  "getstringparameter popvoid getvoid getvarname getvarvoid";
constexpr const char *kFloats = "getfloatparameter popfloat getfloat getvarfloat";
constexpr const char *kLongs = "getlongparameter poplong getlong getvarlong";

// Cuts a list at white space, so runs of blanks give no empty words and an empty text gives an
// empty list. Neighboring string literals join without a gap, so the blank at the end of each
// piece is needed: without it the last name of one line and the first of the next would become one
// word.
std::vector<std::string> split(const char *text)
{
    std::istringstream in(text);
    std::vector<std::string> r;
    for (std::string w; in >> w;)
        r.push_back(w);
    return r;
}

using kq_macroscript_registry = kq_testbind;

// The order comes from kWords and the kind from membership in the sets, tried as pointer, float,
// long and then int. The finished list is compared with both the table and what was registered.
TEST_F(kq_macroscript_registry, importing_all_with_a_null_class_registers_61_names_in_order_with_their_kinds)
{
    const std::vector<std::string> words = split(kWords);
    const std::vector<std::string> p = split(kPointers), f = split(kFloats), l = split(kLongs);
    const std::set<std::string> pointers(p.begin(), p.end()), floats(f.begin(), f.end()), longs(l.begin(), l.end());
    ASSERT_EQ(words.size(), 61u);
    // The three lists hold 12, 4 and 4 names, so 61 - 20 = 41 are left as ints. The sets drop
    // repeats, so a name entered twice in one list would raise this number and fail.
    EXPECT_EQ(words.size() - pointers.size() - floats.size() - longs.size(), 41u);
    setimport("all", 1);
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    ASSERT_EQ(kq_macroscript_ginstall(), 1);
    int n = 0;
    const kq_tzovbinding *table = kq_macroscript_getbinding(&n);
    std::vector<Expected> want;
    for (const std::string &w : words)
        want.push_back({"kq_macroscript_" + w, pointers.count(w) != 0 ? kq_zov_resultvoid
                                               : floats.count(w) != 0 ? kq_zov_resultfloat
                                               : longs.count(w) != 0  ? kq_zov_resultlong
                                                                      : kq_zov_resultint});
    kq_testbind_checkregistered(table, n, want);
}

TEST_F(kq_macroscript_registry, answers_its_class_in_any_case_and_no_other)
{
    // The one refused name is the class with a letter added, which a comparison of the first
    // letters alone would accept.
    kq_testbind_checkanswers("kq_macroscript", kq_macroscript_ginstall, 61, {"tolvenarkq.kq_macroscripts"});
}

using kq_macroscript_header = kq_testbindheader;

TEST_F(kq_macroscript_header, a_fresh_compile_importing_the_module_declares_exactly_its_table)
{
    int n = 0;
    const kq_tzovbinding *table = kq_macroscript_getbinding(&n);
    kq_tzovcompilestate &st = importheader("kq_macroscript", kq_macroscript_ginstall);
    // This has to stop the test on a mismatch, because the loop uses the table's count to index
    // the compiled functions as well.
    ASSERT_EQ(st.nbfunction, n);
    for (int i = 0; i < n; i++) {
        EXPECT_STREQ(kq_stringarray_getstring(st.functionnames, i), table[i].name);
        // A row counts one word more than it has parameters. A row with a handle and a position,
        // such as getvoid, thus needs three words for two parameters.
        EXPECT_EQ(st.functions[i].nbparam, table[i].nbword - 1) << table[i].name;
    }
    kq_filememory_uninstall("m.zov");
}

// The header as written out: its handle types in order, its class, every
// row declared once in the table's order, and these lines as they read.
TEST_F(kq_macroscript_header, the_written_header_declares_the_program_type_and_named_parameters)
{
    int n = 0;
    const kq_tzovbinding *table = kq_macroscript_getbinding(&n);
    kq_tzovcompilestate &st = importheader("kq_macroscript", kq_macroscript_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_macroscript_getheader(), table, n, {}, nullptr, 0,
                            {"kq_tdeleteparentclass", "kq_tmacroscript"}, nullptr, nullptr);
    // Entries are separated by the commas between the strings, not by the source lines:
    // setparentclass, insertinstruction and setlongparameter each run on over two literals. Inside
    // an entry the result type and name come first, then type and name for each parameter, or
    // nothing if there are none.
    const char *const lines[] = {
        "declareexternfunction int,kq_macroscript_ginstall,nothing",
        "declareexternfunction int,kq_macroscript_setparentclass,kq_tmacroscript,ptr_tmacroscript,void,"
        "parentclass,kq_tdeleteparentclass,deleteparentclass",
        "declareexternfunction kq_tmacroscript,kq_macroscript_new,nothing",
        "declareexternfunction kq_tmacroscript,kq_macroscript_load,string,filename",
        "declareexternfunction kq_tmacroscript,kq_macroscript_copy,kq_tmacroscript,ptr_tmacroscript",
        "declareexternfunction string,kq_macroscript_getname,kq_tmacroscript,ptr_tmacroscript",
        "declareexternfunction int,kq_macroscript_insertinstruction,kq_tmacroscript,ptr_tmacroscript,string,line,"
        "int,index",
        "declareexternfunction string,kq_macroscript_getstringparameter,kq_tmacroscript,ptr_tmacroscript,int,i,int,n",
        "declareexternfunction int,kq_macroscript_setlongparameter,kq_tmacroscript,ptr_tmacroscript,int,i,int,n,"
        "long,value",
        "declareexternfunction float,kq_macroscript_popfloat,kq_tmacroscript,ptr_tmacroscript",
        "declareexternfunction void,kq_macroscript_getvoid,kq_tmacroscript,ptr_tmacroscript,int,position",
        "declareexternfunction int,kq_macroscript_getnamedvar,kq_tmacroscript,ptr_tmacroscript,string,name",
        "declareexternfunction int,kq_macroscript_setvarvoid,kq_tmacroscript,ptr_tmacroscript,int,var,void,value",
    };
    kq_testbind_checklines(st, lines);
    kq_filememory_uninstall("m.zov");
}

using kq_macroscript_script = kq_testbind;

// Runs macroscript.zov and checks what it left in its variables: first the parsed instruction and
// its three parameters, then the stack and the variables, and last the calls on a null program.
// The hooks are set up before the script runs, so that its error reports land in the capture.
TEST_F(kq_macroscript_script, a_script_parses_a_line_and_uses_the_stack_and_the_variables)
{
    kq_testhooks hooks(capture);
    kq_testscript s("macroscript.zov");
    ASSERT_NE(s.cls, nullptr);
    s.run();
    EXPECT_EQ(s.named("count").value.i, 1);
    EXPECT_EQ(s.named("params").value.i, 3);
    EXPECT_EQ(s.named("second").value.i, 2);
    EXPECT_EQ(s.named("half").value.f, 2.5f);
    EXPECT_STREQ(static_cast<const char *>(s.named("text").value.p), "abc");
    EXPECT_EQ(s.named("top").value.i, 2);
    // The number needs more than 32 bits, so a long squeezed through an int on its way over the
    // stack would come back as 0x3456789A. The same value is used for the variable below.
    EXPECT_EQ(s.named("big").value.l, 0x123456789AL);
    // The stack has to be empty again at the end, so each value the script pushed was also taken
    // off.
    EXPECT_EQ(s.named("depth").value.i, 0);
    // The two are compared with each other and not with a number: it matters that both name the
    // same variable, not which index it was given.
    EXPECT_EQ(s.named("again").value.i, s.named("var").value.i);
    EXPECT_EQ(s.named("varbig").value.l, 0x123456789AL);
    // A null program: the error report and 0.
    EXPECT_EQ(s.named("nullcount").value.i, 0);
    EXPECT_EQ(s.named("nullfloat").value.f, 0.0f);
    bool reported = false;
    // Any captured line naming the binding source is enough here, so the test does not depend on
    // how many reports there are or how they are laid out.
    for (const std::string &line : capture.console)
        reported = reported || line.find("kq_macroscript_bind") != std::string::npos;
    EXPECT_TRUE(reported);
    // The script leaves its program alive in ms, so the test has to free it. This comes last,
    // after the text has been read through its pointer.
    kq_macroscript_free(static_cast<kq_tmacroscript *>(s.named("ms").value.p));
}

} // namespace
