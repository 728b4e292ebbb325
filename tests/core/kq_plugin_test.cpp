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
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_zov.h"

namespace {

std::vector<std::string> ranlog;

template <int N> int logged()
{
    ranlog.push_back("f" + std::to_string(N));
    return N;
}

// Heap blocks still in use once the allocator's empty pools are released.
int liveblocks()
{
    kq_mem_uninstall();
    return kq_lowmem_getnbusedblock();
}

kq_tpluginfunction fn(int (*f)())
{
    return reinterpret_cast<kq_tpluginfunction>(f);
}

class kq_plugin_registry : public kq_heaptest {
protected:
    int baseline = 0;
    void SetUp() override
    {
        kq_heaptest::SetUp();
        kq_plugin_install();
        ranlog.clear();
        baseline = liveblocks();
    }
    void TearDown() override
    {
        kq_plugin_uninstall();
        EXPECT_EQ(liveblocks(), baseline) << "registry left blocks behind";
        kq_heaptest::TearDown();
    }
};

// ---- insert, replace and name match ----

struct InsertCase {
    const char *existing;
    const char *inserted;
    int append;
    bool replaces; // the existing entry is returned with the new function
};

class kq_plugin_insert_table : public kq_plugin_registry, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(kq_plugin_insert_table, appends_or_replaces)
{
    const InsertCase &c = GetParam();
    kq_tplugincallback *first = kq_plugin_callbackinsert(c.existing, fn(logged<1>), 1);
    ASSERT_NE(first, nullptr);
    kq_tplugincallback *second = kq_plugin_callbackinsert(c.inserted, fn(logged<2>), c.append);
    ASSERT_NE(second, nullptr);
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
    EXPECT_EQ(kq_plugin_callbackrunall("kq_zov_importcb"), 2);
    EXPECT_EQ(ranlog, (std::vector<std::string>{"f1", "f2"}));
    EXPECT_EQ(kq_plugin_callbackgetnamedfunction("kq_zov_importcb"), kq_plugin_callbackgetindexedfunction(0, nullptr, nullptr));
}

TEST_F(kq_plugin_registry, refuses_null_function_and_name)
{
    EXPECT_EQ(kq_plugin_callbackinsert("x", nullptr, 1), nullptr);
    EXPECT_EQ(kq_plugin_callbackinsert(nullptr, fn(logged<1>), 1), nullptr);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 0);
}

TEST_F(kq_plugin_registry, long_names_are_cut_at_511)
{
    std::string name(700, 'n');
    kq_tplugincallback *e = kq_plugin_callbackinsert(name.c_str(), fn(logged<1>), 1);
    EXPECT_EQ(std::strlen(kq_plugin_callbackgetname(e)), 511u);
}

// ---- parameter slots ----

TEST_F(kq_plugin_registry, slots_outside_0_to_15_read_0_and_ignore_writes)
{
    for (int i = 0; i < kq_plugin_nbparameter; i++)
        kq_plugin_callbacksetintparameter(i, 100 + i);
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
    EXPECT_EQ(kq_plugin_callbackgetintparameter(3), 1065353216);
    long big = 0x123456789abcdef0L;
    kq_plugin_callbacksetlongparameter(4, big);
    EXPECT_EQ(kq_plugin_callbackgetlongparameter(4), big) << "a long keeps all 64 bits";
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
    EXPECT_EQ(kq_plugin_callbackgetlastfunction(b, name, &f), a);
    EXPECT_STREQ(name, "alpha");
    EXPECT_EQ(kq_plugin_callbackgetnextfunction(b, name, &f), nullptr);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(f, nullptr);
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
    kq_plugin_callbackremovename(a);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 2);
    EXPECT_EQ(kq_plugin_callbackgetname(a), nullptr);
    char name[kq_plugin_namesize] = "junk";
    kq_tpluginfunction f = nullptr;
    EXPECT_EQ(kq_plugin_callbackgetindexedfunction(0, name, &f), a);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(f, fn(logged<1>));
    EXPECT_EQ(kq_plugin_callbackgetnextfunction(a, name, &f), b);
    EXPECT_EQ(kq_plugin_callbackgetnamedfunction("kq_base_managecb"), nullptr);
    EXPECT_EQ(kq_plugin_callbackrunall("kq_base_managecb"), 0);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(a), 1) << "still runs by handle";
    kq_tplugincallback *c = kq_plugin_callbackinsert("kq_base_managecb", fn(logged<3>), 0);
    EXPECT_NE(c, a);
    EXPECT_EQ(kq_plugin_callbackgetindex(c), 2);
}

TEST_F(kq_plugin_registry, bad_handles_change_nothing)
{
    int junk[8] = {};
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
    EXPECT_EQ(kq_plugin_callbackrunintfunction(a), 0);
    EXPECT_TRUE(ranlog.empty());
}

// ---- runs and plugin-argument mode ----

int modeinside = -1;
kq_tplugincallback *innerentry = nullptr;

int inner()
{
    return kq_zov_ispluginargument();
}

int outer()
{
    int r = kq_plugin_callbackrunintfunction(innerentry);
    modeinside = kq_zov_ispluginargument();
    return r;
}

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
    EXPECT_EQ(kq_plugin_callbackrunintfunction(o), 1);
    EXPECT_EQ(modeinside, 1);
    EXPECT_EQ(kq_zov_ispluginargument(), 0);
    kq_zov_pluginargumentbegin();
    kq_plugin_callbackrunintfunction(innerentry);
    EXPECT_EQ(kq_zov_ispluginargument(), 1) << "on before, so left on";
    kq_zov_pluginargumentend();
}

TEST_F(kq_plugin_registry, run_forms_return_their_own_type)
{
    kq_plugin_callbacksetfloatparameter(0, 3.0f);
    kq_plugin_callbacksetvoidparameter(1, this);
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

// ---- callbackfree ----

TEST_F(kq_plugin_registry, callbackfree_without_list_keeps_the_slots)
{
    kq_plugin_callbacksetintparameter(5, 55);
    kq_plugin_callbackfree();
    EXPECT_EQ(kq_plugin_callbackgetintparameter(5), 55);
}

TEST_F(kq_plugin_registry, callbackfree_clears_slots_entries_and_libraries)
{
    kq_plugin_callbackinsert("a", fn(logged<1>), 1);
    kq_plugin_callbackinsert("b", fn(logged<2>), 1);
    ASSERT_NE(kq_plugin_installlibrary(KQ_TEST_PLUGIN_DIR "/kq_testcallbackplugin.so"), nullptr);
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

template <typename F> F libfunction(void *library, const char *name)
{
    return reinterpret_cast<F>(kq_driver_getlibrary(library, name));
}

TEST_F(kq_plugin_registry, library_gets_its_handle_and_the_engine_entries)
{
    void *lib = kq_plugin_installlibrary(kCallbackPlugin);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(kq_plugin_getnblibrary(), 1);
    auto **table = libfunction<void **(*)()>(lib, "kq_testcallbackplugin_gettable")();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[0], lib);
    kq_texternplugin want;
    kq_plugin_filltable(&want, nullptr);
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
    EXPECT_EQ(kq_plugin_callbackrunintfunction(add), 42);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(2), 42) << "written back through the accessor";
    kq_plugin_uninstalllibrary(lib);
}

TEST_F(kq_plugin_registry, unloading_deletes_the_library_callbacks)
{
    kq_plugin_callbackinsert("engine", fn(logged<1>), 1);
    void *lib = kq_plugin_installlibrary(kCallbackPlugin);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 3);
    // A callback the library inserts from one of its own callbacks.
    EXPECT_EQ(kq_plugin_callbackrunintfunction(kq_plugin_callbackgetnamedfunction("kq_testcallback_insertlate")), 1);
    ASSERT_NE(kq_plugin_callbackgetnamedfunction("kq_testcallback_late"), nullptr);
    EXPECT_EQ(kq_plugin_uninstalllibrary(lib), 0);
    EXPECT_EQ(kq_plugin_getnblibrary(), 0);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 1);
    EXPECT_STREQ(kq_plugin_callbackgetname(kq_plugin_callbackgetindexedfunction(0, nullptr, nullptr)), "engine");
    EXPECT_EQ(kq_plugin_callbackgetnamedfunction("kq_testcallback_late"), nullptr);
    kq_plugin_callbackfree();
    EXPECT_EQ(liveblocks(), baseline);
}

TEST_F(kq_plugin_registry, uninstall_unloads_every_library)
{
    ASSERT_NE(kq_plugin_installlibrary(kCallbackPlugin), nullptr);
    kq_plugin_uninstall();
    EXPECT_EQ(kq_plugin_getnblibrary(), 0);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 0);
    EXPECT_EQ(liveblocks(), baseline);
}

TEST_F(kq_plugin_registry, libraries_that_cannot_load)
{
    EXPECT_EQ(kq_plugin_installlibrary(KQ_TEST_PLUGIN_DIR "/kq_testnoginstallplugin.so"), nullptr);
    EXPECT_EQ(kq_plugin_installlibrary(KQ_TEST_PLUGIN_DIR "/kq_nosuchplugin.so"), nullptr);
    EXPECT_EQ(kq_plugin_installlibrary(nullptr), nullptr);
    EXPECT_EQ(kq_plugin_getnblibrary(), 0);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 0);
    EXPECT_EQ(kq_plugin_uninstalllibrary(nullptr), -1);
}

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

void setimport(const char *name, int phase)
{
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    kq_plugin_callbacksetvoidparameter(1, const_cast<char *>(name));
    kq_plugin_callbacksetintparameter(2, phase);
}

TEST_F(kq_plugin_registry, str_binding_registers_its_49_names_in_phase_1)
{
    kq_plugin_callbackinsert("kq_zov_importcb", reinterpret_cast<kq_tpluginfunction>(kq_str_ginstall), 1);
    setimport("TOLVENARKQ.KQ_STR", 1);
    EXPECT_EQ(kq_plugin_callbackrunall("kq_zov_importcb"), 1);
    int n = 0;
    const kq_tzovbinding *table = kq_str_getbinding(&n);
    ASSERT_EQ(n, 49);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 1 + 49);
    ASSERT_EQ(std::size(kStrNames), 49u);
    for (int i = 0; i < n; i++) {
        kq_tplugincallback *e = kq_plugin_callbackgetnamedfunction(table[i].name);
        ASSERT_NE(e, nullptr) << table[i].name;
        EXPECT_STREQ(table[i].name, kStrNames[i]);
        EXPECT_EQ(kq_plugin_callbackgetindex(e), i + 1) << "registered in table order";
        std::string name = table[i].name;
        int want = name == "kq_str_dectolong"    ? kq_zov_resultlong
                   : name == "kq_str_dectofloat" ? kq_zov_resultfloat
                                                 : kq_zov_resultint;
        EXPECT_EQ(table[i].result, want) << name;
        EXPECT_EQ(name.rfind("kq_str_", 0), 0u);
    }
    // A second import replaces (append 0): the count stays.
    EXPECT_EQ(kq_plugin_callbackrunall("kq_zov_importcb"), 1);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 1 + 49);
}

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
    EXPECT_EQ(kq_plugin_callbackgetnbfunction() - 1, c.registered) << c.name;
}

const ImportCase kImportCases[] = {
    {"tolvenarkq.kq_str", 1, 1, 49}, {"TOLVENARKQ.KQ_STR", 1, 1, 49}, {"Tolvenarkq", 1, 1, 49},
    {"ALL", 1, 1, 49},               {"tolvenarkq.kq_str", 0, 1, 0},  {"tolvenarkq.kq_str", 2, 1, 0},
    {"tolvenarkq.kq_unicode", 1, 0, 0}, {"tolvenarkq.kq_strx", 1, 0, 0}, {"", 1, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(cases, kq_plugin_import_table, ::testing::ValuesIn(kImportCases));

TEST_F(kq_plugin_registry, import_without_a_class_name_answers_0)
{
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
        setimport("tolvenarkq", 1);
        kq_str_ginstall();
        kq_zov_setdebugstate(0);
    }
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
    kq_plugin_callbacksetintparameter(1, 255);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(named("kq_str_inttohex")), 0);
    EXPECT_STREQ(out, "0x000000ff");
}

TEST_F(kq_plugin_str_thunks, results_of_each_type)
{
    char text[] = "12.5";
    kq_plugin_callbacksetvoidparameter(0, text);
    EXPECT_EQ(kq_plugin_callbackrunfloatfunction(named("kq_str_dectofloat")), 12.5f);
    EXPECT_EQ(kq_plugin_callbackrunlongfunction(named("kq_str_dectolong")), kq_str_dectolong(text));
    char a[] = "Hello", b[] = "hello";
    kq_plugin_callbacksetvoidparameter(0, a);
    kq_plugin_callbacksetvoidparameter(1, b);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(named("kq_str_cmpcase")), 0);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(named("kq_str_cmp")), -1);
    kq_tstr s = "abcdef";
    kq_plugin_callbacksetvoidparameter(0, s);
    kq_plugin_callbacksetvoidparameter(1, const_cast<char *>("cd"));
    EXPECT_EQ(kq_plugin_callbackrunintfunction(named("kq_str_find")), kq_str_find("abcdef", "cd"));
    kq_tstr dst = "";
    kq_plugin_callbacksetvoidparameter(0, dst);
    kq_plugin_callbacksetvoidparameter(1, s);
    kq_plugin_callbacksetintparameter(2, 1);
    kq_plugin_callbacksetintparameter(3, 3);
    kq_plugin_callbackrunintfunction(named("kq_str_middle"));
    EXPECT_STREQ(dst, "bcd");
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
    ASSERT_EQ(capture.console.size(), 5u);
    EXPECT_EQ(capture.console[0], "Zov execution error detected:");
    EXPECT_EQ(capture.console[1], "  Error ZOV namespace:\"\"");
    EXPECT_EQ(capture.console[2], "  Error ZOV line:0");
    EXPECT_EQ(capture.console[3], "  Error C file:\"sources/core/kq_str\"");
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
    EXPECT_EQ(capture.console.size(), 10u);
    EXPECT_EQ(wide[0], 7);
}

// ---- the registry's own binding ----

class kq_plugin_thunks : public kq_plugin_registry {
protected:
    kq_ttestcapture capture;
    void SetUp() override
    {
        kq_plugin_registry::SetUp();
        setimport("tolvenarkq.kq_plugin", 1);
        ASSERT_EQ(kq_plugin_ginstall(), 1);
        kq_zov_setdebugstate(0);
    }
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
    kq_plugin_callbacksetvoidparameter(0, const_cast<char *>("answer"));
    kq_plugin_callbacksetvoidparameter(1, reinterpret_cast<void *>(logged<42>));
    kq_plugin_callbacksetintparameter(2, 1);
    auto *e = static_cast<kq_tplugincallback *>(kq_plugin_callbackrunvoidfunction(named("kq_plugin_callbackinsert")));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(kq_plugin_callbackgetindex(e), 28);
    kq_plugin_callbacksetvoidparameter(0, e);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(named("kq_plugin_callbackrunintfunction")), 42);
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
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(named("kq_plugin_callbackgetlastfunction")),
              kq_plugin_callbackgetindexedfunction(27, nullptr, nullptr));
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
        lines += 5;
        ASSERT_EQ(capture.console.size(), lines) << name;
        EXPECT_EQ(capture.console[lines - 2], "  Error C file:\"sources/core/kq_plugin\"");
    }
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 28);
    EXPECT_EQ(kq_zov_getdebugstate(), 1);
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
        for (int i = 0; i < kq_externplugin_nbentry; i++)
            EXPECT_EQ(table->entry[i], want.entry[i]) << i;
        kq_plugin_callbackinsert("kq_zov_importcb", reinterpret_cast<kq_tpluginfunction>(kq_str_ginstall), 1);
        ASSERT_NE(kq_plugin_installlibrary(kCallbackPlugin), nullptr);
        kq_driver_stop(table);
    }
    EXPECT_TRUE(capture.console.empty()) << "leak report: " << capture.console.front();
    EXPECT_EQ(kq_plugin_getnblibrary(), 0);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 0);
}

} // namespace
