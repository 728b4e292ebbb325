/*
 * Tests a registry of named callbacks: how entries are inserted, replaced, walked, run and
 * deleted, and how arguments reach them through shared numbered slots. A caller fills the slots
 * and runs an entry by handle or name; the callback reads and writes them through argument
 * accessors that work only while a run is in progress. Loaded libraries receive a table of engine
 * functions, add entries of their own and lose them when unloaded. Most tests use a fixture that
 * supplies logging callbacks and a baseline of live blocks, while the last one starts and stops
 * the whole driver.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_plugin.h"
#include "kq_str_bind.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_zovarg.h"

namespace {

// Converts a callback to the registry's generic pointer type. A function pointer may be stored
// this way, but must be called through its real type, so entries made here are run with the int
// form.
kq_tpluginfunction fn(int (*f)())
{
    return reinterpret_cast<kq_tpluginfunction>(f);
}

// ---- insert, replace and name match ----

struct InsertCase {
    const char *existing;
    const char *inserted;
    // Nonzero adds an entry even when the name is already there; zero looks for a matching name
    // first and replaces its function.
    int append;
    bool replaces; // the existing entry is returned with the new function
};

// Combines the registry fixture with a table of cases, so each row starts from a freshly set up
// fixture.
class kq_plugin_insert_table : public kq_plugin_registry, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(kq_plugin_insert_table, appends_or_replaces)
{
    const InsertCase &c = GetParam();
    kq_tplugincallback *first = kq_plugin_callbackinsert(c.existing, fn(logged<1>), 1);
    ASSERT_NE(first, nullptr);
    kq_tplugincallback *second = kq_plugin_callbackinsert(c.inserted, fn(logged<2>), c.append);
    ASSERT_NE(second, nullptr);
    // The logging callbacks return their own number, so running the first entry shows which
    // function it holds: 2 after a replacement, 1 when a second entry was added.
    if (c.replaces) {
        EXPECT_EQ(second, first);
        EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 1);
        EXPECT_STREQ(kq_plugin_callbackgetname(first), c.existing) << "the name is kept";
        EXPECT_EQ(kq_plugin_callbackrunintfunction(first), 2);
    } else {
        EXPECT_NE(second, first);
        EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 2);
        EXPECT_EQ(kq_plugin_callbackgetindex(second), 1);
        EXPECT_EQ(kq_plugin_callbackrunintfunction(first), 1);
    }
}

// The rows pin down the name match: the first character must be identical, and the rest is
// compared without regard to case. So kq_base matches kq_BASE, while render and Render do not. A
// name that merely begins with the other is different too.
const InsertCase kInsertCases[] = {
    {"kq_zov_importcb", "kq_zov_importcb", 1, false},
    {"kq_zov_importcb", "kq_zov_importcb", 0, true},
    {"render", "Render", 0, false}, // first characters differ
    {"kq_base", "kq_BASE", 0, true},
    {"kq_base", "kq_basex", 0, false},
    {"a", "A", 0, false},
};
INSTANTIATE_TEST_SUITE_P(cases, kq_plugin_insert_table, ::testing::ValuesIn(kInsertCases));

TEST_F(kq_plugin_registry, same_name_entries_run_in_insertion_order)
{
    kq_plugin_callbackinsert("kq_zov_importcb", fn(logged<1>), 1);
    kq_plugin_callbackinsert("other", fn(logged<9>), 1);
    kq_plugin_callbackinsert("kq_zov_importcb", fn(logged<2>), 1);
    // Returns how many entries ran. The unrelated entry between the two is skipped, and insertion
    // order decides the log.
    EXPECT_EQ(kq_plugin_callbackrunall("kq_zov_importcb"), 2);
    EXPECT_EQ(ranlog, (std::vector<std::string>{"f1", "f2"}));
    // A lookup by name gives the first match, here index 0. Null is accepted for the name and
    // function outputs when only the handle is wanted.
    EXPECT_EQ(kq_plugin_callbackgetnamedfunction("kq_zov_importcb"), kq_plugin_callbackgetindexedfunction(0, nullptr, nullptr));
}

// The list takes room as entries come: the first entry costs a block of a
// few entries, not room for two thousand (a start registers a few hundred),
// and a thousand entries stay listed in order.
TEST_F(kq_plugin_registry, the_list_grows_by_small_blocks)
{
    // Usage is compared with this starting value, so whatever the fixture already holds does not
    // count against the limit.
    const unsigned before = kq_lowmem_getused();
    ASSERT_NE(kq_plugin_callbackinsert("first", fn(logged<1>), 1), nullptr);
    EXPECT_LT(kq_lowmem_getused() - before, 16384u);
    // Starts at 1 because index 0 is taken by the entry above; entry i is then named n followed by
    // i, which the lookup below relies on.
    for (int i = 1; i < 1000; i++)
        ASSERT_NE(kq_plugin_callbackinsert(("n" + std::to_string(i)).c_str(), fn(logged<2>), 1), nullptr);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 1000);
    char name[kq_plugin_namesize];
    kq_tpluginfunction f = nullptr;
    for (int i : {0, 1, 500, 999}) {
        ASSERT_NE(kq_plugin_callbackgetindexedfunction(i, name, &f), nullptr) << i;
        EXPECT_EQ(std::string(name), i == 0 ? std::string("first") : "n" + std::to_string(i));
    }
}

TEST_F(kq_plugin_registry, refuses_null_function_and_name)
{
    // The two refusals differ only in which argument is null, and neither may leave a partly made
    // entry in the list.
    EXPECT_EQ(kq_plugin_callbackinsert("x", nullptr, 1), nullptr);
    EXPECT_EQ(kq_plugin_callbackinsert(nullptr, fn(logged<1>), 1), nullptr);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 0);
}

TEST_F(kq_plugin_registry, long_names_are_cut_at_511)
{
    std::string name(700, 'n');
    kq_tplugincallback *e = kq_plugin_callbackinsert(name.c_str(), fn(logged<1>), 1);
    // The stored name has room for 512 characters including the terminator, so a 700-character
    // name keeps its first 511.
    EXPECT_EQ(std::strlen(kq_plugin_callbackgetname(e)), 511u);
}

// ---- parameter slots ----

TEST_F(kq_plugin_registry, slots_outside_0_to_15_read_0_and_ignore_writes)
{
    // Gives each slot a distinct value, so a write through a bad index that landed in a real slot
    // would show in the final loop.
    for (int i = 0; i < kq_plugin_nbparameter; i++)
        kq_plugin_callbacksetintparameter(i, 100 + i);
    // 16 is the first index past the end and -1 the last before the start; the other two are far
    // outside in both directions.
    for (int bad : {16, -1, 1000, INT32_MIN}) {
        kq_plugin_callbacksetintparameter(bad, 5);
        kq_plugin_callbacksetlongparameter(bad, 5);
        kq_plugin_callbacksetvoidparameter(bad, &bad);
        kq_plugin_callbacksetfloatparameter(bad, 5.0f);
        EXPECT_EQ(kq_plugin_callbackgetintparameter(bad), 0);
        EXPECT_EQ(kq_plugin_callbackgetlongparameter(bad), 0);
        EXPECT_EQ(kq_plugin_callbackgetvoidparameter(bad), nullptr);
        EXPECT_EQ(kq_plugin_callbackgetfloatparameter(bad), 0.0f);
    }
    for (int i = 0; i < kq_plugin_nbparameter; i++)
        EXPECT_EQ(kq_plugin_callbackgetintparameter(i), 100 + i);
}

TEST_F(kq_plugin_registry, slots_share_their_first_bytes_across_types)
{
    kq_plugin_callbacksetfloatparameter(3, 1.0f);
    // The slot is raw storage, not a converted value: 1.0f has the bit pattern 0x3f800000, which
    // reads as 1065353216.
    EXPECT_EQ(kq_plugin_callbackgetintparameter(3), 1065353216);
    long big = 0x123456789abcdef0L;
    kq_plugin_callbacksetlongparameter(4, big);
    EXPECT_EQ(kq_plugin_callbackgetlongparameter(4), big) << "a long keeps all 64 bits";
    // Reading an int takes the first four bytes of the slot, which on a little-endian machine are
    // the low half of the long.
    EXPECT_EQ(kq_plugin_callbackgetintparameter(4), static_cast<int>(0x9abcdef0));
    int local = 0;
    kq_plugin_callbacksetvoidparameter(15, &local);
    EXPECT_EQ(kq_plugin_callbackgetvoidparameter(15), &local);
    EXPECT_EQ(kq_plugin_callbackgetlongparameter(15), reinterpret_cast<long>(&local));
}

// ---- index, walks, removename, delete ----

TEST_F(kq_plugin_registry, index_of_entries)
{
    EXPECT_EQ(kq_plugin_callbackgetindex(nullptr), -1);
    kq_tplugincallback *a = kq_plugin_callbackinsert("a", fn(logged<1>), 1);
    // The handle is stale from here on, yet asking for its index must still be answered with -1.
    kq_plugin_callbackdelete(a);
    EXPECT_EQ(kq_plugin_callbackgetindex(a), -1) << "a deleted handle is not found";
    kq_plugin_callbackinsert("a", fn(logged<1>), 1);
    kq_plugin_callbackinsert("b", fn(logged<2>), 1);
    kq_tplugincallback *c = kq_plugin_callbackinsert("c", fn(logged<3>), 1);
    EXPECT_EQ(kq_plugin_callbackgetindex(c), 2);
    EXPECT_EQ(kq_plugin_callbackgetindex(nullptr), -1);
}

TEST_F(kq_plugin_registry, walks_copy_name_and_function_and_clear_on_failure)
{
    kq_tplugincallback *a = kq_plugin_callbackinsert("alpha", fn(logged<1>), 1);
    kq_tplugincallback *b = kq_plugin_callbackinsert("beta", fn(logged<2>), 1);
    char name[kq_plugin_namesize];
    kq_tpluginfunction f = nullptr;
    EXPECT_EQ(kq_plugin_callbackgetindexedfunction(1, name, &f), b);
    EXPECT_STREQ(name, "beta");
    EXPECT_EQ(f, fn(logged<2>));
    EXPECT_EQ(kq_plugin_callbackgetnextfunction(a, name, &f), b);
    // Last means the entry before the given one, so from beta the walk goes back to alpha.
    EXPECT_EQ(kq_plugin_callbackgetlastfunction(b, name, &f), a);
    EXPECT_STREQ(name, "alpha");
    // Walking past the end returns null and also empties both outputs, so a caller cannot mistake
    // the previous entry's values for a new result.
    EXPECT_EQ(kq_plugin_callbackgetnextfunction(b, name, &f), nullptr);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(f, nullptr);
    // The function was just cleared, so it is set again to make the next clearing visible.
    f = fn(logged<1>);
    EXPECT_EQ(kq_plugin_callbackgetlastfunction(nullptr, name, &f), nullptr);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(kq_plugin_callbackgetindexedfunction(2, name, &f), nullptr);
    EXPECT_EQ(kq_plugin_callbackgetindexedfunction(-1, name, &f), nullptr);
}

TEST_F(kq_plugin_registry, removed_name_is_walked_but_never_found)
{
    kq_tplugincallback *a = kq_plugin_callbackinsert("kq_base_managecb", fn(logged<1>), 1);
    kq_tplugincallback *b = kq_plugin_callbackinsert("next", fn(logged<2>), 1);
    // The entry keeps its place and its function and loses only its name. Indexes of later entries
    // therefore do not move, but searches by name no longer reach it.
    kq_plugin_callbackremovename(a);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 2);
    EXPECT_EQ(kq_plugin_callbackgetname(a), nullptr);
    // Starts with text in it, so the empty string expected below has to come from the call.
    char name[kq_plugin_namesize] = "junk";
    kq_tpluginfunction f = nullptr;
    EXPECT_EQ(kq_plugin_callbackgetindexedfunction(0, name, &f), a);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(f, fn(logged<1>));
    EXPECT_EQ(kq_plugin_callbackgetnextfunction(a, name, &f), b);
    EXPECT_EQ(kq_plugin_callbackgetnamedfunction("kq_base_managecb"), nullptr);
    EXPECT_EQ(kq_plugin_callbackrunall("kq_base_managecb"), 0);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(a), 1) << "still runs by handle";
    // Append is zero, which would replace a matching entry, but the nameless one no longer
    // matches. A third entry is added at index 2.
    kq_tplugincallback *c = kq_plugin_callbackinsert("kq_base_managecb", fn(logged<3>), 0);
    EXPECT_NE(c, a);
    EXPECT_EQ(kq_plugin_callbackgetindex(c), 2);
}

TEST_F(kq_plugin_registry, bad_handles_change_nothing)
{
    int junk[8] = {};
    // Points at memory that was never an entry. Delete and run must recognise that it is not in
    // the list and leave both the count and the log unchanged.
    auto *foreign = reinterpret_cast<kq_tplugincallback *>(junk);
    kq_plugin_callbackdelete(nullptr);
    kq_plugin_callbackremovename(nullptr);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(nullptr), 0);
    kq_tplugincallback *a = kq_plugin_callbackinsert("a", fn(logged<1>), 1);
    kq_plugin_callbackdelete(foreign);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(foreign), 0);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 1);
    kq_plugin_callbackdelete(a);
    kq_plugin_callbackdelete(a); // a second delete of the same handle
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 0);
    // Running a deleted handle returns 0 without calling its function, which the empty log
    // confirms.
    EXPECT_EQ(kq_plugin_callbackrunintfunction(a), 0);
    EXPECT_TRUE(ranlog.empty());
}

// ---- runs and plugin-argument mode ----

int modeinside = -1;
// Set by the test before it runs the outer callback, which needs the handle to start a nested run.
kq_tplugincallback *innerentry = nullptr;

int inner()
{
    // Returning the mode makes the result of the run itself show whether argument mode was on
    // inside the callback.
    return kq_zov_ispluginargument();
}

// Samples the mode after the nested run has returned. If that inner run simply switched the mode
// off at its end, this would record 0 and the rest of the outer callback would lose its arguments.
int outer()
{
    int r = kq_plugin_callbackrunintfunction(innerentry);
    modeinside = kq_zov_ispluginargument();
    return r;
}

// This and the next two callbacks each read a different slot and return a different type, so each
// must be started with the matching run form.
float half()
{
    float x = 0;
    kq_zov_getargumentfloat(0, &x);
    return x / 2;
}

void *self()
{
    void *p = nullptr;
    kq_zov_getargumentvoid(1, &p);
    return p;
}

long widen()
{
    long v = 0;
    kq_zov_getargumentlong(2, &v);
    return v * 2;
}

TEST_F(kq_plugin_registry, nested_runs_keep_the_mode_for_the_outer_callback)
{
    innerentry = kq_plugin_callbackinsert("inner", fn(inner), 1);
    kq_tplugincallback *o = kq_plugin_callbackinsert("outer", fn(outer), 1);
    ASSERT_EQ(kq_zov_ispluginargument(), 0);
    // The 1 comes from the inner callback and is passed on by the outer one. The mode was off
    // before this run, so it must be off again after it.
    EXPECT_EQ(kq_plugin_callbackrunintfunction(o), 1);
    EXPECT_EQ(modeinside, 1);
    EXPECT_EQ(kq_zov_ispluginargument(), 0);
    // Turns the mode on by hand, the opposite starting state. A run restores what it found and
    // does not always switch the mode off.
    kq_zov_pluginargumentbegin();
    kq_plugin_callbackrunintfunction(innerentry);
    EXPECT_EQ(kq_zov_ispluginargument(), 1) << "on before, so left on";
    kq_zov_pluginargumentend();
}

TEST_F(kq_plugin_registry, run_forms_return_their_own_type)
{
    kq_plugin_callbacksetfloatparameter(0, 3.0f);
    kq_plugin_callbacksetvoidparameter(1, this);
    // Wider than 32 bits on purpose: doubled it is 0x200000000, and a result cut to an int would
    // read as 0.
    kq_plugin_callbacksetlongparameter(2, 0x100000000L);
    EXPECT_EQ(kq_plugin_callbackrunfloatfunction(
                  kq_plugin_callbackinsert("half", reinterpret_cast<kq_tpluginfunction>(half), 1)),
              1.5f);
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(
                  kq_plugin_callbackinsert("self", reinterpret_cast<kq_tpluginfunction>(self), 1)),
              this);
    EXPECT_EQ(kq_plugin_callbackrunlongfunction(
                  kq_plugin_callbackinsert("widen", reinterpret_cast<kq_tpluginfunction>(widen), 1)),
              0x200000000L);
}

// ---- the registry's own accessors, for programs without the script module ----

struct OwnSeen {
    // Both start at -1, which differs from the 0 and 1 expected later, so a callback that never
    // ran cannot pass for one that did.
    int mode = -1, scriptmode = -1;
    int i = 0, geti = 0;
    float f = 0;
    void *p = nullptr;
    char text[kq_plugin_namesize] = "";
    int gettext = 0, getnull = 0, getnullout = 0, seti = 0;
    // Filled in advance to show that reading a null string leaves the caller's buffer alone.
    char untouched[kq_plugin_namesize] = "keep";
};
OwnSeen ownseen;
// The accessors under test. The callback below has no parameters, so it reaches them through this
// pointer, which must be set before it runs.
const kq_tpluginargumentlend *own = nullptr;

// Gathers answers that exist only while a callback is running and leaves the comparisons to the
// test. It expects an int in slot 0, a float in slot 1, a text pointer in slot 2 and null in slot
// 3, and it writes slot 4.
int ownrun()
{
    OwnSeen &s = ownseen;
    s.mode = own->ispluginargument();
    s.scriptmode = kq_zov_ispluginargument();
    s.geti = own->getargumentint(0, &s.i);
    own->getargumentfloat(1, &s.f);
    own->getargumentvoid(2, &s.p);
    s.gettext = own->getargumentstring(2, s.text);
    s.getnull = own->getargumentstringonly(3, s.untouched);
    s.getnullout = own->getargumentint(0, nullptr);
    s.seti = own->setargumentint(4, 42);
    return 1;
}

TEST_F(kq_plugin_registry, without_the_script_module_the_accessors_are_the_slots)
{
    // Kept so that the same accessors can be put back at the end; the choice is global and would
    // otherwise carry over into later tests.
    const kq_tpluginargumentlend *lent = kq_plugin_getargumentlend();
    ASSERT_NE(lent, nullptr);
    EXPECT_EQ(lent->getargumentint, &kq_zov_getargumentint) << "the script module lends its own";
    EXPECT_EQ(lent->ispluginargument, &kq_zov_ispluginargument);
    // Null withdraws the lent accessors, and the registry falls back on its own.
    kq_plugin_setargumentlend(nullptr);
    own = kq_plugin_getargumentlend();
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own, lent);
    kq_texternplugin table;
    // The table takes the accessors in force at the moment it is filled, so after the switch it
    // must hold the registry's own ones.
    kq_plugin_filltable(&table, nullptr);
    EXPECT_EQ(table.entry[kq_externplugin_getargumentint], reinterpret_cast<void *>(own->getargumentint));
    EXPECT_EQ(table.entry[kq_externplugin_setargumentvoid], reinterpret_cast<void *>(own->setargumentvoid));

    // Outside a callback they answer -1 and store nothing, as while no script runs.
    int i = 7;
    float f = 7;
    void *p = this;
    char text[kq_plugin_namesize] = "keep";
    // The slots do hold usable values, so the -1 answers below come from no callback running and
    // not from empty slots.
    kq_plugin_callbacksetintparameter(0, 41);
    kq_plugin_callbacksetvoidparameter(2, text);
    EXPECT_EQ(own->ispluginargument(), 0);
    EXPECT_EQ(own->getargumentint(0, &i), -1);
    EXPECT_EQ(own->getargumentfloat(0, &f), -1);
    EXPECT_EQ(own->getargumentvoid(2, &p), -1);
    EXPECT_EQ(own->getargumentstring(2, text), -1);
    EXPECT_EQ(own->setargumentint(4, 9), -1);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(f, 7);
    EXPECT_EQ(p, this);
    EXPECT_STREQ(text, "keep");
    // The refused write of 9 must not have reached slot 4.
    EXPECT_EQ(kq_plugin_callbackgetintparameter(4), 0);

    // While one runs they are the slots; the script's own mode stays off.
    std::string longtext(600, 'x');
    kq_plugin_callbacksetfloatparameter(1, 2.5f);
    // The slot holds only the address, so the string has to stay alive and unmoved until the run
    // is over.
    kq_plugin_callbacksetvoidparameter(2, longtext.data());
    kq_plugin_callbacksetvoidparameter(3, nullptr);
    // Returns the record to its starting values, so what is read afterwards comes from this run
    // alone.
    ownseen = OwnSeen{};
    EXPECT_EQ(kq_plugin_callbackrunintfunction(kq_plugin_callbackinsert("own", fn(ownrun), 1)), 1);
    EXPECT_EQ(ownseen.mode, 1);
    // The registry's accessors report a running callback by themselves, without turning on the
    // mode that the script accessors depend on.
    EXPECT_EQ(ownseen.scriptmode, 0);
    EXPECT_EQ(ownseen.geti, 0);
    EXPECT_EQ(ownseen.i, 41);
    EXPECT_EQ(ownseen.f, 2.5f);
    EXPECT_EQ(ownseen.p, longtext.data());
    EXPECT_EQ(ownseen.gettext, 0);
    // The copy is limited to the size of a name buffer: of 600 characters, 511 and a terminator
    // arrive.
    EXPECT_EQ(std::string(ownseen.text), std::string(kq_plugin_namesize - 1, 'x')) << "cut at 511";
    EXPECT_EQ(ownseen.getnull, -1);
    EXPECT_STREQ(ownseen.untouched, "keep");
    // A null output is refused with -1 even during a run and although slot 0 holds a value.
    EXPECT_EQ(ownseen.getnullout, -1);
    EXPECT_EQ(ownseen.seti, 0);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(4), 42);
    EXPECT_EQ(own->ispluginargument(), 0);

    kq_plugin_setargumentlend(lent);
    EXPECT_EQ(kq_plugin_getargumentlend(), lent);
}

// ---- callbackfree ----

TEST_F(kq_plugin_registry, callbackfree_without_list_keeps_the_slots)
{
    kq_plugin_callbacksetintparameter(5, 55);
    // With no entry list to free, the call must leave the slots as they are. Once a list exists,
    // it clears them as well.
    kq_plugin_callbackfree();
    EXPECT_EQ(kq_plugin_callbackgetintparameter(5), 55);
}

TEST_F(kq_plugin_registry, callbackfree_clears_slots_entries_and_libraries)
{
    kq_plugin_callbackinsert("a", fn(logged<1>), 1);
    kq_plugin_callbackinsert("b", fn(logged<2>), 1);
    ASSERT_NE(kq_plugin_installlibrary(KQ_TEST_PLUGIN_DIR "/kq_testcallbackplugin.so"), nullptr);
    // Each slot gets a nonzero value, so the zeros expected below can only come from the clearing.
    for (int i = 0; i < kq_plugin_nbparameter; i++)
        kq_plugin_callbacksetintparameter(i, i + 1);
    kq_plugin_callbackfree();
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 0);
    EXPECT_EQ(kq_plugin_getnblibrary(), 0);
    for (int i = 0; i < kq_plugin_nbparameter; i++)
        EXPECT_EQ(kq_plugin_callbackgetintparameter(i), 0);
    // The library was unloaded, not forgotten: its table is freed too.
    EXPECT_EQ(liveblocks(), baseline);
}

// ---- plugin libraries ----

const char *const kCallbackPlugin = KQ_TEST_PLUGIN_DIR "/kq_testcallbackplugin.so";

// Looks up a symbol in a loaded library and casts it to the type the caller names. Nothing checks
// that type, so it must match the real function, and the result may be used only while the library
// stays loaded.
template <typename F> F libfunction(void *library, const char *name)
{
    return reinterpret_cast<F>(kq_driver_getlibrary(library, name));
}

TEST_F(kq_plugin_registry, library_gets_its_handle_and_the_engine_entries)
{
    void *lib = kq_plugin_installlibrary(kCallbackPlugin);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(kq_plugin_getnblibrary(), 1);
    // Asks the library for the table it was given, so the comparison is with what really arrived
    // there and not with a copy on this side.
    auto **table = libfunction<void **(*)()>(lib, "kq_testcallbackplugin_gettable")();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[0], lib);
    kq_texternplugin want;
    kq_plugin_filltable(&want, nullptr);
    // Entry 0 is the library's own handle and so differs from one library to the next. Filled
    // without a library it is null, which is why the loop starts at 1.
    EXPECT_EQ(want.entry[0], nullptr);
    for (int i = 1; i < kq_externplugin_nbentry; i++) {
        EXPECT_NE(want.entry[i], nullptr) << i;
        EXPECT_EQ(table[i], want.entry[i]) << i;
    }
    EXPECT_EQ(want.entry[kq_externplugin_getargumentint], reinterpret_cast<void *>(kq_zov_getargumentint));
    EXPECT_EQ(want.entry[kq_externplugin_setargumentvoid], reinterpret_cast<void *>(kq_zov_setargumentvoid));
    EXPECT_EQ(want.entry[kq_externplugin_callbackinsert], reinterpret_cast<void *>(kq_plugin_callbackinsert));
    EXPECT_EQ(want.entry[kq_externplugin_callbackrunvoidfunction],
              reinterpret_cast<void *>(kq_plugin_callbackrunvoidfunction));
    EXPECT_EQ(kq_plugin_uninstalllibrary(lib), 0);
}

TEST_F(kq_plugin_registry, library_callbacks_work_through_the_slots)
{
    void *lib = kq_plugin_installlibrary(kCallbackPlugin);
    ASSERT_NE(lib, nullptr);
    kq_tplugincallback *add = kq_plugin_callbackgetnamedfunction("kq_testcallback_add");
    ASSERT_NE(add, nullptr);
    kq_plugin_callbacksetintparameter(0, 40);
    kq_plugin_callbacksetintparameter(1, 2);
    // The callback adds slots 0 and 1, so 40 and 2 give 42. It both returns the sum and stores it
    // in slot 2, which tests the accessors in both directions.
    EXPECT_EQ(kq_plugin_callbackrunintfunction(add), 42);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(2), 42) << "written back through the accessor";
    kq_plugin_uninstalllibrary(lib);
}

TEST_F(kq_plugin_registry, unloading_deletes_the_library_callbacks)
{
    kq_plugin_callbackinsert("engine", fn(logged<1>), 1);
    void *lib = kq_plugin_installlibrary(kCallbackPlugin);
    ASSERT_NE(lib, nullptr);
    // One entry from the engine and two that the library added while it was being installed.
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 3);
    // A callback the library inserts from one of its own callbacks.
    EXPECT_EQ(kq_plugin_callbackrunintfunction(kq_plugin_callbackgetnamedfunction("kq_testcallback_insertlate")), 1);
    ASSERT_NE(kq_plugin_callbackgetnamedfunction("kq_testcallback_late"), nullptr);
    // Three entries must go: the two from installation and the one added later during a run. An
    // entry left behind would point to code that is no longer loaded.
    EXPECT_EQ(kq_plugin_uninstalllibrary(lib), 0);
    EXPECT_EQ(kq_plugin_getnblibrary(), 0);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 1);
    EXPECT_STREQ(kq_plugin_callbackgetname(kq_plugin_callbackgetindexedfunction(0, nullptr, nullptr)), "engine");
    EXPECT_EQ(kq_plugin_callbackgetnamedfunction("kq_testcallback_late"), nullptr);
    // The list itself still takes memory while the engine's entry is in it, so it is freed before
    // live blocks are compared with the baseline.
    kq_plugin_callbackfree();
    EXPECT_EQ(liveblocks(), baseline);
}

TEST_F(kq_plugin_registry, uninstall_unloads_every_library)
{
    ASSERT_NE(kq_plugin_installlibrary(kCallbackPlugin), nullptr);
    kq_plugin_uninstall();
    EXPECT_EQ(kq_plugin_getnblibrary(), 0);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 0);
    // Reached without a call to callbackfree, so uninstall must release the list as well as the
    // libraries.
    EXPECT_EQ(liveblocks(), baseline);
}

TEST_F(kq_plugin_registry, libraries_that_cannot_load)
{
    // A failed load returns null whatever the cause, and the counts below show that it leaves
    // neither a library nor an entry behind.
    EXPECT_EQ(kq_plugin_installlibrary(KQ_TEST_PLUGIN_DIR "/kq_testnoginstallplugin.so"), nullptr);
    EXPECT_EQ(kq_plugin_installlibrary(KQ_TEST_PLUGIN_DIR "/kq_nosuchplugin.so"), nullptr);
    EXPECT_EQ(kq_plugin_installlibrary(nullptr), nullptr);
    EXPECT_EQ(kq_plugin_getnblibrary(), 0);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 0);
    EXPECT_EQ(kq_plugin_uninstalllibrary(nullptr), -1);
}

// ---- driver start and stop ----

TEST(kq_plugin_driver, start_fills_the_host_table_and_stop_unloads_libraries)
{
    kq_sys_setdebugmode(0);
    kq_ttestcapture capture;
    {
        kq_testhooks hooks(capture);
        kq_texternplugin *table = kq_driver_start(nullptr, 4 << 20, nullptr);
        ASSERT_NE(table, nullptr);
        kq_texternplugin want;
        kq_plugin_filltable(&want, nullptr);
        // Starts at 0, unlike the library test: the host table belongs to no library, so its first
        // entry is null on both sides.
        for (int i = 0; i < kq_externplugin_nbentry; i++)
            EXPECT_EQ(table->entry[i], want.entry[i]) << i;
        kq_plugin_callbackinsert("kq_zov_importcb", reinterpret_cast<kq_tpluginfunction>(kq_str_ginstall), 1);
        ASSERT_NE(kq_plugin_installlibrary(kCallbackPlugin), nullptr);
        kq_driver_stop(table);
    }
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(capture.console.empty()) << "leak report: " << capture.console.front();
    EXPECT_EQ(kq_plugin_getnblibrary(), 0);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 0);
}

} // namespace
