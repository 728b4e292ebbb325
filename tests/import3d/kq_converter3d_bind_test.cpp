// The converter's script binding: its answers, the entry points built so
// far in order, its header, the import list's slot, and a script that
// hands the writers a null scene.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kq_bindrow.h"
#include "kq_converter3d_bind.h"
#include "kq_file.h"
#include "kq_importer3d.h"
#include "kq_plugin.h"
#include "kq_testbindheader.h"
#include "kq_testbindscript.h"
#include "kq_testfixtures.h"
#include "kq_testscript.h"
#include "kq_tolvenar_local.h"

namespace {

using kq_converter3d_registry = kq_plugin_registry;

TEST_F(kq_converter3d_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    // The 17 is the number of entry points the binding offers, ginstall included. It is the same
    // count the import list test reads back from the registry, so a new entry point changes both.
    kq_testbind_checkanswers("kq_converter3d", kq_converter3d_ginstall, 17,
                             {"tolvenarkq.kq_importer3d", "tolvenarkq.kq_converter", ""});
}

TEST_F(kq_converter3d_registry, an_all_import_registers_the_entry_points_in_order)
{
    // Each pair is a return kind and a run of names split by spaces: 'p' marks entries that return
    // a record or scene, 'i' those that return an int. Neighbours of one kind share a pair, so
    // "importoff importdae" stands for two functions. The order is part of what is checked.
    const std::vector<Expected> want =
        kq_testbind_expected("kq_converter3d", {{'i', "ginstall"}, {'p', "preimportixo importixo"},
                                                {'i', "exportixo"}, {'p', "importobj"},
                                                {'i', "exportobj"}, {'p', "import3ds"},
                                                {'i', "export3dsasc"}, {'p', "importms3d"},
                                                {'i', "exportms3d"}, {'p', "importlwo"},
                                                {'i', "exportlwo"}, {'p', "importb3d"}, {'i', "exportb3d"},
                                                {'p', "importoff importdae"}, {'i', "exportdae"}});
    kq_testbind_checkimportall(kq_converter3d_getbinding, kq_converter3d_ginstall, want);
}

TEST_F(kq_converter3d_registry, the_module_lends_its_answer_to_the_import_lists_slot)
{
    EXPECT_EQ(kq_tolvenar_importlent[kq_tolvenar_slotconverter3d], kq_converter3d_ginstall);
    setimport("TOLVENARKQ", 1);
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    // The slot is called through the list's own template, with the import name set in capitals and
    // parameter 0 cleared first. An answer of 1 must come with all 17 functions registered.
    EXPECT_EQ(kq_tolvenar_importslot<kq_tolvenar_slotconverter3d>(), 1);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 17);
}

using kq_converter3d_header = kq_testbindheader;

TEST_F(kq_converter3d_header, a_fresh_compile_declares_every_function)
{
    int n = 0;
    const kq_tzovbinding *table = kq_converter3d_getbinding(&n);
    kq_tzovcompilestate &st = importheader("kq_converter3d", kq_converter3d_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_converter3d_getheader(), table, n, {}, nullptr, 0,
                            {"kq_timporter3d", "kq_tscn3d"}, nullptr, nullptr);
    const char *const lines[] = {
        "declareexternfunction kq_timporter3d,kq_converter3d_preimportixo,string,filename",
        "declareexternfunction int,kq_converter3d_exportobj,kq_tscn3d,ptr_tscn3d,string,filename",
    };
    // The result counts the lines found, so 2 means both declarations are in the header.
    EXPECT_EQ(kq_testbind_checklines(st, lines, "kq_converter3d"), 2);
    kq_filememory_uninstall("m.zov");
}

class kq_converter3d_script : public kq_testbindscript {};

TEST_F(kq_converter3d_script, a_script_gets_the_record_and_a_null_scene_is_an_error_that_writes_nothing)
{
    std::ofstream("s.ixo", std::ios::binary) << "ixo_start()\nscene_snap(0)\n";
    // This file has known content, so a writer that touches it in spite of the null scene shows up
    // in the last check.
    std::ofstream("keep.txt", std::ios::binary) << "old";
    kq_testscript s("converter3d_script.zov");
    ASSERT_NE(s.cls, nullptr);
    s.run();
    kq_timporter3d *record = static_cast<kq_timporter3d *>(s.named("record").value.p);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->snap, 0);
    // The script hands the record over through its variable, and the test has to free it.
    kq_importer3d_free(record);
    const auto all = reports();
    // The count must be asserted before the indexing below. Report 1 is covered by the count
    // alone; its line is not checked.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0][2], "  Error ZOV line:11");
    EXPECT_EQ(all[2][2], "  Error ZOV line:13");
    EXPECT_EQ(all[3][2], "  Error ZOV line:14");
    std::ifstream in("keep.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "old");
}

} // namespace
