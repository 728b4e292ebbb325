// The help module's script binding: its answers, its 44 functions in order,
// its header, and the packed user type list the build makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kq_bindrow.h"
#include "kq_file.h"
#include "kq_help_bind.h"
#include "kq_mem.h"
#include "kq_packfile.h"
#include "kq_plugin.h"
#include "kq_testbindheader.h"
#include "kq_testfixtures.h"
#include "kq_tolvenar_local.h"

// Checks the help module's script binding from three sides: the function table an import
// registers, the header a fresh compile declares, and the packed type list held as a byte array.
// Registration and header tests read the same table from kq_help_getbinding, so a function added
// to or moved in the binding has to be matched here by the name list and by the count of 44. The
// pack test works apart from them, through an in-memory file.
extern const uint8_t kq_help_usertypepack[];
extern const int kq_help_usertypepacksize;

namespace {

// The order is part of the expectation, because registration is compared with this list position
// by position. The literals join without a separator, so a line that another follows must end in a
// blank; without it two names would fuse and the count would fall to 43.
const char *const names = "setflagcreateindex resetflagcreateindex setbackgroundcolor setprintcolor "
                          "setprinthtmltag settitl0color settitl0htmltag settitl1color settitl1htmltag "
                          "settitl2color settitl2htmltag settitl3color settitl3htmltag setindexcolor "
                          "setindexhtmltag setcomntcolor setcomnthtmltag setcodescolor setcodeshtmltag "
                          "setwarngcolor setwarnghtmltag sethlinecolor setetxtcrunch setetxtbitmapdir textopen "
                          "textclose etxtopen etxtclose htmlsetcontent htmlopen htmlclose titl0 titl1 titl2 titl3 "
                          "pictr print comnt codes warng hline ifile phtml browse";

using kq_help_registry = kq_plugin_registry;

TEST_F(kq_help_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    kq_testbind_checkanswers("kq_help", kq_help_ginstall, 44, {"tolvenarkq.kq_helps", "tolvenarkq.kq_bvale", ""});
}

TEST_F(kq_help_registry, an_all_import_registers_the_44_int_functions_in_order)
{
    const std::vector<Expected> want = kq_testbind_expected("kq_help", {{'i', names}});
    // Checks the test's own list first, so a name lost or fused above stops here and is not
    // reported as a fault of the binding.
    ASSERT_EQ(want.size(), 44u);
    kq_testbind_checkimportall(kq_help_getbinding, kq_ghelp_ginstall, want);
}

TEST_F(kq_help_registry, the_module_lends_its_answer_to_the_import_lists_slot)
{
    EXPECT_EQ(kq_tolvenar_importlent[kq_tolvenar_slothelp], kq_help_ginstall);
    setimport("TolvenarKq.Kq_Help", 1);
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    // Going through the slot with a mixed-case class name shows that the lent pointer gives the
    // full answer: 1, and the same 44 functions.
    EXPECT_EQ(kq_tolvenar_importslot<kq_tolvenar_slothelp>(), 1);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 44);
}

using kq_help_header = kq_testbindheader;

TEST_F(kq_help_header, a_fresh_compile_declares_every_function_as_an_int_function)
{
    int n = 0;
    const kq_tzovbinding *table = kq_help_getbinding(&n);
    kq_tzovcompilestate &st = importheader("kq_help", kq_help_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_help_getheader(), table, n, {}, nullptr, 0, {}, nullptr, nullptr);
    const char *const lines[] = {
        "declareexternfunction int,kq_help_setflagcreateindex,nothing",
        "declareexternfunction int,kq_help_sethlinecolor,string,picture,int,a,int,r,int,g,int,b",
        "declareexternfunction int,kq_help_htmlopen,string,filename,string,title",
        "declareexternfunction int,kq_help_print,string,text,int,a,int,r,int,g,int,b",
        "declareexternfunction int,kq_help_setetxtcrunch,int,level",
        "declareexternfunction int,kq_help_browse,string,helpfile",
    };
    // The 6 is the number of entries in lines, so a declaration added to the sample needs this
    // number raised too.
    EXPECT_EQ(kq_testbind_checklines(st, lines, "kq_help"), 6);
    kq_filememory_uninstall("m.zov");
}

using kq_help_usertype = kq_heaptest;

// The build packs data/help's list: crunch 6, no cipher, the text whole.
TEST_F(kq_help_usertype, the_generated_pack_unpacks_to_the_list_file)
{
    // Binary mode keeps the line ends as they are on disk; the sizes and the text comparison below
    // count bytes.
    std::ifstream in(std::string(KQ_TEST_SOURCE_DIR) + "/../data/help/tolvenar_usertype.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(text.size(), 2851u);
    ASSERT_GT(kq_help_usertypepacksize, 0);
    kq_filememory_directinstall("u.pak", kq_help_usertypepack, kq_help_usertypepacksize);
    // Crunch and cipher start at -1 so that a value the call never filled in cannot pass; a cipher
    // starting at 0 would look right by chance.
    int crunch = -1, cipher = -1, size = 0;
    kq_packfile_getinfo("u.pak", nullptr, &crunch, &cipher, &size);
    EXPECT_EQ(crunch, 6);
    EXPECT_EQ(cipher, 0);
    EXPECT_EQ(size, 2851);
    void *buffer = nullptr;
    int n = 0;
    kq_packfile_load("u.pak", nullptr, &buffer, &n, "");
    // Uninstalled before the assertion, because a failed ASSERT returns from the test and would
    // leave u.pak installed.
    kq_filememory_uninstall("u.pak");
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::string(static_cast<char *>(buffer), static_cast<size_t>(n)), text);
    kq_mem_dealloc(buffer);
    // 306 names in five groups; three of them twice.
    int lines = 0, empty = 0;
    // Counts pieces that end in a newline; a newline found at the start position is an empty line.
    // For "ab\n\ncd\n" the ends are 2, 3 and 6 with starts 0, 3 and 4, giving two lines and one
    // empty. Five groups need four empty lines between them.
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        (end == at ? empty : lines)++;
    EXPECT_EQ(lines, 306);
    EXPECT_EQ(empty, 4);
}

} // namespace
