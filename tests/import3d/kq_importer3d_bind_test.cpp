// The scene-assembly record's script binding: its answers to the import
// callback, the lend to the IDE's import list, the header a compile gets,
// and a script that builds, converts and saves a quad.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kq_bindrow.h"
#include "kq_file.h"
#include "kq_importer3d.h"
#include "kq_importer3d_bind.h"
#include "kq_obj3d.h"
#include "kq_plugin.h"
#include "kq_scn3d.h"
#include "kq_testbindheader.h"
#include "kq_testbindscript.h"
#include "kq_testfixtures.h"
#include "kq_testscript.h"
#include "kq_tolvenar_local.h"

namespace {

using kq_importer3d_registry = kq_plugin_registry;

// The names in braces are the ones the installer must refuse. They are near misses: another class,
// one letter too many, the ending left out, and an empty name, so a match on a mere prefix would
// fail here.
TEST_F(kq_importer3d_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    kq_testbind_checkanswers("kq_importer3d", kq_importer3d_ginstall, 123,
                             {"tolvenarkq.kq_field", "tolvenarkq.kq_importer3ds", "tolvenarkq.kq_importer", ""});
}

TEST_F(kq_importer3d_registry, the_module_lends_its_answer_to_the_import_lists_slot)
{
    // Comparing the address first separates a slot that does not hold the installer from a lent
    // function that answers wrongly.
    EXPECT_EQ(kq_tolvenar_importlent[kq_tolvenar_slotimporter3d], kq_importer3d_ginstall);
    setimport("TolvenarKq.Kq_Importer3D", 1);
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    // The call goes through the slot and not through the installer's own name, so the 1 and the
    // 123 registered functions show that the lent route works by itself.
    EXPECT_EQ(kq_tolvenar_importslot<kq_tolvenar_slotimporter3d>(), 1);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 123);
}

// 119 int results and the four pointers, registered in the table's order.
TEST_F(kq_importer3d_registry, an_import_registers_119_ints_and_4_pointers_in_order)
{
    int n = 0;
    const kq_tzovbinding *table = kq_importer3d_getbinding(&n);
    ASSERT_EQ(n, 123);
    std::vector<std::string> pointers;
    for (int i = 0; i < n; i++) {
        const std::string name = table[i].name;
        // A reverse search that starts at position 0 can only match there, so the result is 0 when
        // the name begins with the prefix and npos otherwise.
        EXPECT_EQ(name.rfind("kq_importer3d_", 0), 0u) << name;
        // Functions that return a pointer are listed under the void result, which leaves 123 - 4 =
        // 119 rows that must be int.
        if (table[i].result == kq_zov_resultvoid)
            pointers.push_back(name);
        else
            EXPECT_EQ(table[i].result, kq_zov_resultint) << name;
    }
    EXPECT_EQ(pointers, (std::vector<std::string>{"kq_importer3d_new", "kq_importer3d_getparentclass",
                                                   "kq_importer3d_getfield", "kq_importer3d_convert"}));
    setimport("all", 1);
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    ASSERT_EQ(kq_importer3d_ginstall(), 1);
    for (int i = 0; i < n; i++) {
        kq_tplugincallback *e = kq_plugin_callbackgetnamedfunction(table[i].name);
        ASSERT_NE(e, nullptr) << table[i].name;
        // The registration index must equal the table row, so a changed order is caught even when
        // all the names are present.
        EXPECT_EQ(kq_plugin_callbackgetindex(e), i) << table[i].name;
    }
}

using kq_importer3d_header = kq_testbindheader;

TEST_F(kq_importer3d_header, a_fresh_compile_declares_every_function_and_the_class)
{
    int n = 0;
    const kq_tzovbinding *table = kq_importer3d_getbinding(&n);
    // Taken before the header is staged, so that the count after the uninstall below can be
    // compared with it.
    const int files = ptr_tfileglobal.nbmemory;
    kq_tzovcompilestate &st = importheader("kq_importer3d", kq_importer3d_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_importer3d_getheader(), table, n, {}, nullptr, 0,
                            {"kq_tdeleteparentclass", "kq_tfield", "kq_tbitmap", "kq_tscn3d", "kq_timporter3d"},
                            "kq_importer3d", "kq_timporter3d");
    // Each line gives the return type, the function, then type and name pairs; a function without
    // parameters ends in "nothing". Adjacent literals join, so these seven literals make five
    // entries, the number checked below.
    const char *const lines[] = {
        "declareexternfunction kq_tscn3d,kq_importer3d_convert,kq_timporter3d,ptr_timporter3d",
        "declareexternfunction int,kq_importer3d_scenesetcrunch,kq_timporter3d,ptr_timporter3d,int,value",
        "declareexternfunction int,kq_importer3d_materialinsertchannel,kq_timporter3d,ptr_timporter3d,kq_tbitmap,"
        "bitmap,string,texture,string,render,int,alpha,int,red,int,green,int,blue",
        "declareexternfunction int,kq_importer3d_faceweight,kq_timporter3d,ptr_timporter3d,int,weight0,string,"
        "bone0,int,weight1,string,bone1,int,weight2,string,bone2",
        "declareexternfunction kq_timporter3d,kq_importer3d_new,nothing",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines, "kq_importer3d"), 5);
    kq_filememory_uninstall("m.zov");
    EXPECT_EQ(ptr_tfileglobal.nbmemory, files) << "the staged header is removed";
}

class kq_importer3d_script : public kq_testbindscript {};

TEST_F(kq_importer3d_script, a_script_builds_converts_and_saves_a_quad)
{
    kq_testscript s("importer3d_script.zov");
    ASSERT_NE(s.cls, nullptr);
    s.run();
    EXPECT_EQ(s.named("crunch").value.i, 0) << "setters give the script 0";
    auto *record = static_cast<kq_timporter3d *>(s.named("r").value.p);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->crunch, 6) << "the record keeps the clamped level";
    // The script leaves the record and the scene alive, so the test frees both, the record only
    // after its clamped level has been read.
    kq_importer3d_free(record);
    kq_scn3d_free(static_cast<kq_tscn3d *>(s.named("scene").value.p));
    EXPECT_EQ(s.named("none").value.l, 0) << "a null record converts to null";
    EXPECT_TRUE(std::filesystem::exists("quad.scn"));
    kq_tscn3d *loaded = kq_scn3d_load("quad.scn");
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(kq_scn3d_getnbobj3d(loaded), 1);
    EXPECT_EQ(kq_obj3d_getnbface(kq_scn3d_getindexedobj3d(loaded, 0)), 2);
    kq_scn3d_free(loaded);
    // The conversion's console-mode transcript, its progress lines included.
    std::string transcript;
    bool in = false;
    // Collection starts with the first materials line, which is kept, and stops at the error
    // heading, which is not. The flag keeps an earlier error heading from ending the loop.
    for (const std::string &l : capture.console) {
        in = in || l == "Importing materials...";
        if (in && l == "Zov execution error detected:")
            break;
        if (in)
            transcript += l + "\n";
    }
    const std::filesystem::path golden =
        std::filesystem::path(KQ_TEST_SOURCE_DIR) / "golden" / "import3d" / "convert-level0.txt";
    // With the variable set, the golden file is rewritten first, so the comparison below then
    // reads back what was just written.
    if (std::getenv("KQ_GOLDEN_UPDATE") != nullptr)
        writeall(golden, transcript);
    EXPECT_EQ(transcript, readall(golden));
    // The null convert is the one report.
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0][0], "Zov execution error detected:");
}

} // namespace
