/*
 * Exercises the callback registry through rows that the registry holds for its own functions. A
 * call here has two layers: the test fills the argument slots and runs a row, and the function
 * behind that row may itself look up, run or change entries and slots of the same registry. Slot
 * contents therefore carry over from one call to the next, and some steps count on that.
 * Installing the module fills indexes 0 to 27, which is where the numbers in the tests come from.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_plugin.h"
#include "kq_plugin_bind.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_zov.h"

namespace {

// ---- the registry's own binding ----

class kq_plugin_thunks : public kq_plugin_registry {
protected:
    kq_ttestcapture capture;
    void SetUp() override
    {
        kq_plugin_registry::SetUp();
        setimport("tolvenarkq.kq_plugin", 1);
        ASSERT_EQ(kq_plugin_ginstall(), 1);
        // A report switches the debug state to 1, so it is put to 0 here to let a test see that
        // change.
        kq_zov_setdebugstate(0);
    }
    // A missing name is recorded with EXPECT because the ASSERT macros return without a value and
    // can't be used in a function that returns one. The null entry is still handed back to the
    // caller.
    kq_tplugincallback *named(const char *name)
    {
        kq_tplugincallback *e = kq_plugin_callbackgetnamedfunction(name);
        EXPECT_NE(e, nullptr) << name;
        return e;
    }
};

TEST_F(kq_plugin_thunks, registers_28_names_with_their_result_types)
{
    int n = 0;
    const kq_tzovbinding *table = kq_plugin_getbinding(&n);
    ASSERT_EQ(n, 28);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 28);
    // Only the rows that don't give an int are listed: 2 floats, 2 longs and 9 pointers. Any other
    // name is taken to be an int row, so a new row of another kind has to be added to one of these
    // lists.
    const std::vector<std::string> floats = {"kq_plugin_callbackgetfloatparameter", "kq_plugin_callbackrunfloatfunction"};
    const std::vector<std::string> longs = {"kq_plugin_callbackgetlongparameter", "kq_plugin_callbackrunlongfunction"};
    const std::vector<std::string> pointers = {
        "kq_plugin_callbackgetvoidparameter", "kq_plugin_callbackinsert", "kq_plugin_callbackgetindexedfunction",
        "kq_plugin_callbackgetlastfunction", "kq_plugin_callbackgetnextfunction",
        "kq_plugin_callbackgetnamedfunction", "kq_plugin_callbackgetname", "kq_plugin_callbackrunvoidfunction",
        "kq_plugin_installlibrary"};
    auto in = [](const std::vector<std::string> &v, const std::string &x) {
        return std::find(v.begin(), v.end(), x) != v.end();
    };
    for (int i = 0; i < n; i++) {
        std::string name = table[i].name;
        int want = in(floats, name)     ? kq_zov_resultfloat
                   : in(longs, name)    ? kq_zov_resultlong
                   : in(pointers, name) ? kq_zov_resultvoid
                                        : kq_zov_resultint;
        EXPECT_EQ(table[i].result, want) << name;
        EXPECT_NE(kq_plugin_callbackgetnamedfunction(table[i].name), nullptr) << name;
    }
}

TEST_F(kq_plugin_thunks, insert_walk_and_run_through_the_slots)
{
    // The slots follow the parameters of kq_plugin_callbackinsert: the name in 0, the function in
    // 1 and a plain int in 2.
    kq_plugin_callbacksetvoidparameter(0, const_cast<char *>("answer"));
    kq_plugin_callbacksetvoidparameter(1, reinterpret_cast<void *>(logged<42>));
    kq_plugin_callbacksetintparameter(2, 1);
    auto *e = static_cast<kq_tplugincallback *>(kq_plugin_callbackrunvoidfunction(named("kq_plugin_callbackinsert")));
    ASSERT_NE(e, nullptr);
    // The 28 rows of the module hold the indexes 0 to 27, so the new entry comes next at 28.
    EXPECT_EQ(kq_plugin_callbackgetindex(e), 28);
    kq_plugin_callbacksetvoidparameter(0, e);
    // The outer call runs a row whose own job is to run the entry in slot 0. The 42 thus comes
    // back through both layers from the inserted function.
    EXPECT_EQ(kq_plugin_callbackrunintfunction(named("kq_plugin_callbackrunintfunction")), 42);
    // Slot 0 is not filled again: it still holds the entry from the step before. A call put in
    // between that writes slot 0 would break this line.
    EXPECT_EQ(kq_plugin_callbackrunintfunction(named("kq_plugin_callbackgetindex")), 28);
    // The indexed walk writes the name into the buffer of argument 1 and
    // the function into argument 2.
    char name[kq_plugin_namesize] = "";
    kq_plugin_callbacksetintparameter(0, 28);
    kq_plugin_callbacksetvoidparameter(1, name);
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(named("kq_plugin_callbackgetindexedfunction")), e);
    EXPECT_STREQ(name, "answer");
    EXPECT_EQ(kq_plugin_callbackgetvoidparameter(2), reinterpret_cast<void *>(logged<42>));
    kq_plugin_callbacksetvoidparameter(0, e);
    kq_plugin_callbacksetvoidparameter(1, name);
    // Here "last" means the entry before the given one, so index 28 leads to 27. The direct lookup
    // passes null for the name and function outputs because only the entry is compared.
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(named("kq_plugin_callbackgetlastfunction")),
              kq_plugin_callbackgetindexedfunction(27, nullptr, nullptr));
    // Slot 0 says which slot to write and slot 1 holds the value, so the row copies 0.25 into slot
    // 3.
    kq_plugin_callbacksetintparameter(0, 3);
    kq_plugin_callbacksetfloatparameter(1, 0.25f);
    kq_plugin_callbackrunintfunction(named("kq_plugin_callbacksetfloatparameter"));
    EXPECT_EQ(kq_plugin_callbackgetfloatparameter(3), 0.25f);
    kq_plugin_callbacksetintparameter(0, 3);
    EXPECT_EQ(kq_plugin_callbackrunfloatfunction(named("kq_plugin_callbackgetfloatparameter")), 0.25f);
}

TEST_F(kq_plugin_thunks, null_entries_are_reported_and_not_passed_on)
{
    kq_testhooks hooks(capture);
    const char *checked[] = {"kq_plugin_callbackdelete", "kq_plugin_callbackremovename",
                             "kq_plugin_callbackrunintfunction", "kq_plugin_callbackrunfloatfunction",
                             "kq_plugin_callbackrunlongfunction", "kq_plugin_callbackrunvoidfunction",
                             "kq_plugin_callbackgetnextfunction", "kq_plugin_callbackgetlastfunction"};
    int n = 0;
    const kq_tzovbinding *table = kq_plugin_getbinding(&n);
    size_t lines = 0;
    for (const char *name : checked) {
        // The table row is needed for its result kind, which decides which of the four run
        // functions may call the entry.
        const kq_tzovbinding *row = std::find_if(table, table + n, [&](auto &r) { return std::string(r.name) == name; });
        ASSERT_NE(row, table + n) << name;
        kq_plugin_callbacksetvoidparameter(0, nullptr);
        kq_tplugincallback *e = named(name);
        switch (row->result) {
        case kq_zov_resultint: EXPECT_EQ(kq_plugin_callbackrunintfunction(e), 0) << name; break;
        case kq_zov_resultfloat: EXPECT_EQ(kq_plugin_callbackrunfloatfunction(e), 0.0f) << name; break;
        case kq_zov_resultlong: EXPECT_EQ(kq_plugin_callbackrunlongfunction(e), 0) << name; break;
        default: EXPECT_EQ(kq_plugin_callbackrunvoidfunction(e), nullptr) << name; break;
        }
        // Each refusal adds five console lines, so the total is 5 after the first row and 40 after
        // the eighth. The source file is the fourth line of a report: with 5 lines that is index 5
        // - 2 = 3.
        lines += 5;
        ASSERT_EQ(capture.console.size(), lines) << name;
        EXPECT_EQ(capture.console[lines - 2], "  Error C file:\"sources/bindings/kq_plugin_bind\"");
    }
    // The delete and remove rows were among those run, so an unchanged count shows that they took
    // nothing out.
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 28);
    EXPECT_EQ(kq_zov_getdebugstate(), 1);
}

} // namespace
