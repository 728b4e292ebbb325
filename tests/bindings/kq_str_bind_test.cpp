/*
 * Drives the string functions' plugin binding the way a host would: arguments go into numbered
 * parameter slots, a callback is looked up by name, and the runner for its result type calls it.
 * The registry tests check what the import function answers and how many functions it registers
 * for a given class name and phase. The thunk tests run the import once in their set-up and then
 * call through the registered names. The slots and the registry are shared module state, so a slot
 * keeps its value from one call to the next until it is set again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>

#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_plugin.h"
#include "kq_str.h"
#include "kq_str_bind.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_zov.h"

namespace {

// ---- the strings' binding through plugin-argument mode ----

const char *const kStrNames[] = {
    "kq_str_ginstall", "kq_str_getchar", "kq_str_setchar", "kq_str_clear", "kq_str_copy", "kq_str_getsize",
    "kq_str_getcrc", "kq_str_getcrccase", "kq_str_append", "kq_str_appendcr", "kq_str_appendtab",
    "kq_str_appendchar", "kq_str_appenddirseparator", "kq_str_cmp", "kq_str_cmpcase", "kq_str_find",
    "kq_str_findcase", "kq_str_findwordonly", "kq_str_findcasewordonly", "kq_str_replace", "kq_str_replacecase",
    "kq_str_replacewordonly", "kq_str_replacecasewordonly", "kq_str_middle", "kq_str_ucase", "kq_str_lcase",
    "kq_str_ltrim", "kq_str_rtrim", "kq_str_dectoint", "kq_str_dectolong", "kq_str_dectofloat", "kq_str_inttodec",
    "kq_str_inttohex", "kq_str_inttobin", "kq_str_longtodec", "kq_str_longtohex", "kq_str_longtobin",
    "kq_str_floattodec", "kq_str_appenddec", "kq_str_appendhex", "kq_str_appendbin", "kq_str_appendlongdec",
    "kq_str_appendlonghex", "kq_str_appendlongbin", "kq_str_appendfloat", "kq_str_convertunicode",
    "kq_str_getfiledirectory", "kq_str_getfilename", "kq_str_getfileextension"
};

TEST_F(kq_plugin_registry, str_binding_registers_its_49_names_in_phase_1)
{
    // The import function is itself a registered callback and takes index 0, so the imported names
    // start at index 1 and the totals below are 1 + 49.
    kq_plugin_callbackinsert("kq_zov_importcb", reinterpret_cast<kq_tpluginfunction>(kq_str_ginstall), 1);
    setimport("TOLVENARKQ.KQ_STR", 1);
    EXPECT_EQ(kq_plugin_callbackrunall("kq_zov_importcb"), 1);
    int n = 0;
    const kq_tzovbinding *table = kq_str_getbinding(&n);
    ASSERT_EQ(n, 49);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 1 + 49);
    // Together with the check on n, this keeps kStrNames[i] within bounds in the loop.
    ASSERT_EQ(std::size(kStrNames), 49u);
    for (int i = 0; i < n; i++) {
        kq_tplugincallback *e = kq_plugin_callbackgetnamedfunction(table[i].name);
        ASSERT_NE(e, nullptr) << table[i].name;
        EXPECT_STREQ(table[i].name, kStrNames[i]);
        EXPECT_EQ(kq_plugin_callbackgetindex(e), i + 1) << "registered in table order";
        std::string name = table[i].name;
        // Only two rows carry a type of their own. Functions that write text into a slot, such as
        // kq_str_inttohex, still count as int results.
        int want = name == "kq_str_dectolong"    ? kq_zov_resultlong
                   : name == "kq_str_dectofloat" ? kq_zov_resultfloat
                                                 : kq_zov_resultint;
        EXPECT_EQ(table[i].result, want) << name;
        // rfind with position 0 can only match at the very start, so this is a prefix test.
        EXPECT_EQ(name.rfind("kq_str_", 0), 0u);
    }
    // A second import replaces (append 0): the count stays.
    EXPECT_EQ(kq_plugin_callbackrunall("kq_zov_importcb"), 1);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 1 + 49);
}

// One row: the class name and phase put into the slots, the answer expected from the import
// function, and the number of functions it should add besides itself.
struct ImportCase {
    const char *name;
    int phase;
    int answer;
    int registered;
};

class kq_plugin_import_table : public kq_plugin_registry, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(kq_plugin_import_table, answers_only_its_class)
{
    const ImportCase &c = GetParam();
    setimport(c.name, c.phase);
    kq_tplugincallback *e = kq_plugin_callbackinsert("kq_zov_importcb", reinterpret_cast<kq_tpluginfunction>(kq_str_ginstall), 1);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(e), c.answer) << c.name;
    // The subtracted 1 is the import function, inserted just above; the count holds only if the
    // fixture starts with an empty registry.
    EXPECT_EQ(kq_plugin_callbackgetnbfunction() - 1, c.registered) << c.name;
}

// Answering and registering are separate. The right class in phase 0 or 2 still answers 1 but adds
// nothing, while another class answers 0 even in phase 1. Letter case does not matter, and the
// package name or ALL covers this class too. The kq_strx row shows that a name that merely begins
// with the class name is not enough.
const ImportCase kImportCases[] = {
    {"tolvenarkq.kq_str", 1, 1, 49}, {"TOLVENARKQ.KQ_STR", 1, 1, 49}, {"Tolvenarkq", 1, 1, 49},
    {"ALL", 1, 1, 49},               {"tolvenarkq.kq_str", 0, 1, 0},  {"tolvenarkq.kq_str", 2, 1, 0},
    {"tolvenarkq.kq_unicode", 1, 0, 0}, {"tolvenarkq.kq_strx", 1, 0, 0}, {"", 1, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(cases, kq_plugin_import_table, ::testing::ValuesIn(kImportCases));

TEST_F(kq_plugin_registry, import_without_a_class_name_answers_0)
{
    // Slot 2 carries the phase. The class name's slot is left as the fixture made it, so the
    // answer must be 0 even though phase 1 is the registering one.
    kq_plugin_callbacksetintparameter(2, 1);
    kq_tplugincallback *e = kq_plugin_callbackinsert("kq_zov_importcb", reinterpret_cast<kq_tpluginfunction>(kq_str_ginstall), 1);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(e), 0);
}

class kq_plugin_str_thunks : public kq_plugin_registry {
protected:
    kq_ttestcapture capture;
    void SetUp() override
    {
        kq_plugin_registry::SetUp();
        // The slots must be filled before kq_str_ginstall is called directly, because it takes the
        // class name and phase from them.
        setimport("tolvenarkq", 1);
        kq_str_ginstall();
        // A reported error sets this state to 1, so it has to start at 0 for the null test to see
        // the change.
        kq_zov_setdebugstate(0);
    }
    // A missing name is recorded as a failure and the null is still returned, because gtest's
    // ASSERT macros cannot be used in a function that returns a value.
    kq_tplugincallback *named(const char *name)
    {
        kq_tplugincallback *e = kq_plugin_callbackgetnamedfunction(name);
        EXPECT_NE(e, nullptr) << name;
        return e;
    }
};

TEST_F(kq_plugin_str_thunks, inttohex_writes_into_the_string_of_slot_0)
{
    kq_tstr out = "old";
    kq_plugin_callbacksetvoidparameter(0, out);
    // 255 is ff, padded to eight digits after the 0x. The text comes back through the string in
    // slot 0, not through the callback's result.
    kq_plugin_callbacksetintparameter(1, 255);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(named("kq_str_inttohex")), 0);
    EXPECT_STREQ(out, "0x000000ff");
}

TEST_F(kq_plugin_str_thunks, results_of_each_type)
{
    char text[] = "12.5";
    kq_plugin_callbacksetvoidparameter(0, text);
    EXPECT_EQ(kq_plugin_callbackrunfloatfunction(named("kq_str_dectofloat")), 12.5f);
    // Slot 0 still holds "12.5". The expected value comes from the direct call, so the test only
    // asks that the thunk agrees with it.
    EXPECT_EQ(kq_plugin_callbackrunlongfunction(named("kq_str_dectolong")), kq_str_dectolong(text));
    char a[] = "Hello", b[] = "hello";
    kq_plugin_callbacksetvoidparameter(0, a);
    kq_plugin_callbacksetvoidparameter(1, b);
    // Both texts stay in their slots for the two calls: cmpcase ignores letter case and gives 0,
    // cmp tells H from h and gives -1.
    EXPECT_EQ(kq_plugin_callbackrunintfunction(named("kq_str_cmpcase")), 0);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(named("kq_str_cmp")), -1);
    kq_tstr s = "abcdef";
    kq_plugin_callbacksetvoidparameter(0, s);
    kq_plugin_callbacksetvoidparameter(1, const_cast<char *>("cd"));
    EXPECT_EQ(kq_plugin_callbackrunintfunction(named("kq_str_find")), kq_str_find("abcdef", "cd"));
    kq_tstr dst = "";
    kq_plugin_callbacksetvoidparameter(0, dst);
    kq_plugin_callbacksetvoidparameter(1, s);
    // The start in slot 2 counts from zero, so 1 is the b of "abcdef".
    kq_plugin_callbacksetintparameter(2, 1);
    kq_plugin_callbacksetintparameter(3, 3);
    kq_plugin_callbackrunintfunction(named("kq_str_middle"));
    EXPECT_STREQ(dst, "bcd");
    // A slot passes only a pointer and no length, so the buffer is given the full string size.
    uint16_t wide[kq_str_size] = {};
    kq_plugin_callbacksetvoidparameter(0, wide);
    kq_plugin_callbacksetvoidparameter(1, const_cast<char *>("Az"));
    kq_plugin_callbackrunintfunction(named("kq_str_convertunicode"));
    EXPECT_EQ(wide[0], 'A');
    EXPECT_EQ(wide[1], 'z');
    EXPECT_EQ(wide[2], 0);
}

TEST_F(kq_plugin_str_thunks, a_null_reference_is_reported_and_not_passed_on)
{
    kq_testhooks hooks(capture);
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    kq_plugin_callbacksetintparameter(1, 255);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(named("kq_str_inttohex")), 0);
    // One report is five console lines. The namespace is empty and its line is 0 here, and the
    // last line is checked by its prefix only, as its number moves whenever the binding's source
    // is edited.
    ASSERT_EQ(capture.console.size(), 5u);
    EXPECT_EQ(capture.console[0], "Zov execution error detected:");
    EXPECT_EQ(capture.console[1], "  Error ZOV namespace:\"\"");
    EXPECT_EQ(capture.console[2], "  Error ZOV line:0");
    EXPECT_EQ(capture.console[3], "  Error C file:\"sources/bindings/kq_str_bind\"");
    EXPECT_EQ(capture.console[4].rfind("  Error C line:", 0), 0u);
    EXPECT_EQ(kq_zov_getdebugstate(), 1);
    // Strings by value tolerate a null slot: they read as empty.
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(named("kq_str_getsize")), 0);
    EXPECT_EQ(capture.console.size(), 5u);
    // Both references of convertunicode are checked.
    uint16_t wide[kq_str_size] = {7};
    kq_plugin_callbacksetvoidparameter(0, wide);
    kq_plugin_callbacksetvoidparameter(1, nullptr);
    kq_plugin_callbackrunintfunction(named("kq_str_convertunicode"));
    // Five more lines mean one more report. Slot 0 is valid here, so it comes from slot 1, and the
    // 7 left in wide shows that the conversion never wrote to it.
    EXPECT_EQ(capture.console.size(), 10u);
    EXPECT_EQ(wide[0], 7);
}

} // namespace
