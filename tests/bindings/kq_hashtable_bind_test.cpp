/*
 * Checks the hash table binding by its registered names and result kinds, by its answer to a null
 * table, and by a small class that builds a nested table through the bound functions. The first
 * two tests go straight to the binding table and the callback slots. The last one assembles
 * instructions by hand, runs them with kq_zov_execute, and then compares the script's variables
 * with what the native functions read from the same table.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "kq_hashtable.h"
#include "kq_hashtable_bind.h"
#include "kq_plugin.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testzov.h"
#include "kq_zov.h"

namespace {

using namespace kq_testbindops;
// Variables after the 384 registers; register 0 holds $d0 at 0 and $a0 at 2.
constexpr int Table = 384, Sub = 385, Back = 386, Value = 387, Pointer = 388, Cells = 389, Missing = 390;

class HashtableBindTest : public kq_testbind {};

TEST_F(HashtableBindTest, TheTableHas21NamesWithTheirResultKinds)
{
    setimport("tolvenarkq.kq_hashtable", 1);
    ASSERT_EQ(kq_hashtable_ginstall(), 1);
    int count = 0;
    const kq_tzovbinding *table = kq_hashtable_getbinding(&count);
    ASSERT_EQ(count, 21);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 21);
    const char *pointers[] = {"getparentclass", "new8", "new16", "getpointer", "inserthashtable", "gethashtable"};
    const char *ints[] = {"ginstall",   "setparentclass", "free",          "addref",   "getref",   "getnbcell",
                          "insertcell", "deletecell",     "deleteallcell", "getid",    "setid",    "getvalue",
                          "setvalue",   "setpointer",     "deletehashtable"};
    // The 6 pointer names and 15 int names make the 21 rows. Maps ignore order, so this pins names
    // and kinds but not the sequence; a name registered twice would leave the map one entry short.
    std::map<std::string, int> want;
    for (const char *p : pointers)
        want[std::string("kq_hashtable_") + p] = kq_zov_resultvoid;
    for (const char *p : ints)
        want[std::string("kq_hashtable_") + p] = kq_zov_resultint;
    std::map<std::string, int> got;
    for (int i = 0; i < count; i++)
        got[table[i].name] = table[i].result;
    EXPECT_EQ(got, want);
    // With another class requested, ginstall has to answer 0, meaning that the import was not for
    // this module.
    setimport("tolvenarkq.kq_str", 1);
    EXPECT_EQ(kq_hashtable_ginstall(), 0);
}

TEST_F(HashtableBindTest, NullTablesAreReportedAndGiveZero)
{
    setimport("all", 1);
    kq_hashtable_ginstall();
    // ginstall, new8 and new16 are absent because they take no table. The 14 names here and the 4
    // pointer names below are the remaining 18 of the 21.
    const char *ints[] = {"setparentclass", "free",  "addref", "getref",   "getnbcell",  "insertcell",
                          "deletecell",     "deleteallcell", "getid", "setid", "getvalue", "setvalue",
                          "setpointer",     "deletehashtable"};
    const char *pointers[] = {"getparentclass", "getpointer", "inserthashtable", "gethashtable"};
    kq_testhooks hooks(capture);
    for (const char *p : ints) {
        std::string name = std::string("kq_hashtable_") + p;
        // The capture is emptied before each call so that the five lines counted afterwards belong
        // to this function alone.
        capture.console.clear();
        kq_plugin_callbacksetvoidparameter(0, nullptr);
        EXPECT_EQ(kq_plugin_callbackrunintfunction(fn(name.c_str())), 0) << name;
        ASSERT_EQ(capture.console.size(), 5u) << name;
        EXPECT_EQ(capture.console[0], "Zov execution error detected:");
        EXPECT_EQ(capture.console[3], "  Error C file:\"sources/bindings/kq_hashtable_bind\"");
    }
    for (const char *p : pointers) {
        std::string name = std::string("kq_hashtable_") + p;
        capture.console.clear();
        kq_plugin_callbacksetvoidparameter(0, nullptr);
        EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn(name.c_str())), nullptr) << name;
        EXPECT_EQ(capture.console.size(), 5u) << name;
    }
}

TEST_F(HashtableBindTest, AScriptBuildsANestedTableAndReadsItBack)
{
    auto zov = std::make_unique<kq_testzov>();
    for (const char *name : {"table", "sub", "back"})
        zov->addvariable(name, kq_zov_typelong);
    zov->addvariable("value", kq_zov_typeint);
    zov->addvariable("pointer", kq_zov_typelong);
    zov->addvariable("cells", kq_zov_typeint);
    zov->addvariable("missing", kq_zov_typeint);
    // Only the address matters, as a recognisable pointer to store in the cells.
    static int payload = 0;
    zov->var(Pointer).value.p = &payload;
    // keep copies a result register into a variable: 2 after a call that returns a pointer, 0
    // after one that returns an int. The 16-bit table uses the low half of a key, so 0x10001,
    // 0x20001 and 0x30001 all mean key 1. That key ends up with two cells, id 7 at index 0 and id
    // 8 at index 1, and the nested table hangs on index 1.
    kq_tzov *cls = zov->addclass(
        "names", {call("kq_hashtable_new16", {}),
                  keep(Table, 2),
                  call("kq_hashtable_insertcell", {v(Table), n(0x10001), n(7), n(70), v(Pointer)}),
                  call("kq_hashtable_insertcell", {v(Table), n(0x1), n(8), n(80), v(Pointer)}),
                  call("kq_hashtable_inserthashtable", {v(Table), n(0x1), n(1)}),
                  keep(Sub, 2),
                  call("kq_hashtable_insertcell", {v(Sub), n(0xbeef), n(9), n(90), v(Pointer)}),
                  call("kq_hashtable_gethashtable", {v(Table), n(0x20001), n(1)}),
                  keep(Back, 2),
                  call("kq_hashtable_getvalue", {v(Back), n(0xbeef), n(0)}),
                  keep(Value, 0),
                  call("kq_hashtable_setpointer", {v(Table), n(1), n(0), v(Table)}),
                  call("kq_hashtable_getnbcell", {v(Table), n(0x30001)}),
                  keep(Cells, 0),
                  call("kq_hashtable_getid", {v(Table), n(1), n(5)}),
                  keep(Missing, 0),
                  {"ret", {}}});
    setimport("tolvenarkq.kq_hashtable", 1);
    // Slot 0 hands the class to ginstall, which has to run before kq_zov_execute because the
    // instructions call the hash table's functions.
    kq_plugin_callbacksetvoidparameter(0, cls);
    ASSERT_EQ(kq_hashtable_ginstall(), 1);
    // Starts at -1 so that the 0 expected later must come from the script, which asks for the id
    // at index 5 where key 1 has just two cells.
    zov->var(Missing).value.i = -1;
    {
        kq_testhooks hooks(capture);
        ASSERT_EQ(kq_zov_execute(cls, 0, 0, 0.0f, nullptr), 0);
    }
    EXPECT_TRUE(capture.console.empty());
    auto *table = static_cast<kq_thashtable *>(zov->var(Table).value.p);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->wide, 1);
    EXPECT_NE(zov->var(Sub).value.p, nullptr);
    EXPECT_EQ(zov->var(Back).value.p, zov->var(Sub).value.p);
    EXPECT_EQ(zov->var(Value).value.i, 90);
    EXPECT_EQ(zov->var(Cells).value.i, 2);
    EXPECT_EQ(zov->var(Missing).value.i, 0);
    // The script replaced the pointer of cell 0 with the table itself. Cell 1 still has the
    // payload, so attaching a nested table to it did not disturb its pointer.
    EXPECT_EQ(kq_hashtable_getpointer(table, 1, 0), table);
    EXPECT_EQ(kq_hashtable_getpointer(table, 1, 1), &payload);
    EXPECT_EQ(kq_hashtable_getid(table, 1, 1), 8);
    // The script does not free the table, so the test does, after the last check that reads it.
    kq_hashtable_free(table);
}

} // namespace
