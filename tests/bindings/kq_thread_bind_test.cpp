/*
 * Checks the thread binding from two sides: native code running thunks through the plugin's
 * callback slots, and a script that brings the pool up itself. The pool is state shared by thunks,
 * scripts and direct kq_thread calls, so a value read natively can confirm what a thunk or script
 * did. Both tests install the plugin first and uninstall it last.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_testfixtures.h"
#include "kq_testscript.h"
#include "kq_plugin.h"
#include "kq_thread.h"
#include "kq_thread_bind.h"
#include "kq_zov.h"

namespace {

TEST_F(kq_thread_pool, binding_registers_31_names_and_serves_plugin_calls)
{
    kq_plugin_install();
    kq_plugin_callbacksetvoidparameter(1, const_cast<char *>("TOLVENARKQ.KQ_THREAD"));
    kq_plugin_callbacksetintparameter(2, 1);
    ASSERT_EQ(kq_thread_ginstall(), 1);
    int n = 0;
    const kq_tzovbinding *table = kq_thread_getbinding(&n);
    ASSERT_EQ(n, 31);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 31);
    // Lists just the exceptions: a table name not found here is expected to return an int, which
    // makes 25 of the 31. A new thunk with another result kind needs an entry.
    const std::vector<std::pair<std::string, int>> typed = {
        {"kq_thread_gethandle", kq_zov_resultvoid},       {"kq_thread_getvoidreturn", kq_zov_resultvoid},
        {"kq_thread_getvoidparameter", kq_zov_resultvoid}, {"kq_thread_getfloatreturn", kq_zov_resultfloat},
        {"kq_thread_getfloatparameter", kq_zov_resultfloat}, {"kq_thread_getlongparameter", kq_zov_resultlong}};
    for (int i = 0; i < n; i++) {
        int want = kq_zov_resultint;
        for (auto &t : typed)
            if (t.first == table[i].name)
                want = t.second;
        EXPECT_EQ(table[i].result, want) << table[i].name;
    }
    // Naming a different class in slot 1 must make the install answer 0.
    kq_plugin_callbacksetvoidparameter(1, const_cast<char *>("tolvenarkq.kq_str"));
    EXPECT_EQ(kq_thread_ginstall(), 0);

    install(2);
    auto run = [](const char *name) { return kq_plugin_callbackgetnamedfunction(name); };
    EXPECT_EQ(kq_plugin_callbackrunintfunction(run("kq_thread_getnbcore")), 2);
    kq_plugin_callbacksetintparameter(0, 0);
    // The unary plus turns the captureless lambda into a plain function pointer, which can then be
    // cast to void *. Run on slot 0 it returns 0 + 9.
    kq_plugin_callbacksetvoidparameter(1, reinterpret_cast<void *>(+[](int slot) { return slot + 9; }));
    EXPECT_EQ(kq_plugin_callbackrunintfunction(run("kq_thread_create")), 9);
    kq_plugin_callbacksetintparameter(0, 1);
    kq_plugin_callbacksetvoidparameter(1, this);
    kq_plugin_callbackrunintfunction(run("kq_thread_setvoidreturn"));
    kq_plugin_callbacksetintparameter(0, 1);
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(run("kq_thread_getvoidreturn")), this);
    kq_plugin_callbacksetintparameter(0, 1);
    kq_plugin_callbacksetintparameter(1, 4);
    // The value needs more than 32 bits, so a thunk that passed it through an int would lose the
    // top digits.
    kq_plugin_callbacksetlongparameter(2, 0x1234567890L);
    kq_plugin_callbackrunintfunction(run("kq_thread_setlongparameter"));
    EXPECT_EQ(kq_plugin_callbackrunlongfunction(run("kq_thread_getlongparameter")), 0x1234567890L);
    kq_plugin_callbacksetintparameter(0, 1);
    void *h = kq_plugin_callbackrunvoidfunction(run("kq_thread_gethandle"));
    EXPECT_EQ(h, kq_thread_gethandle(1));
    kq_plugin_uninstall();
}

TEST_F(kq_thread_pool, a_script_installs_the_pool_with_the_forced_slots)
{
    kq_plugin_install();
    // Must come before the script runs, since the script's install reads the forced count; it is
    // set back to 0 below so later tests are not affected.
    kq_thread_forcenbcore(4);
    {
        kq_testscript s("pool.zov");
        ASSERT_EQ(s.run(), 0);
        EXPECT_EQ(s.reg(1, kq_zov_typeint).value.i, 4) << "the pool's slots";
        EXPECT_EQ(s.reg(2, kq_zov_typeint).value.i, 0) << "one install";
    }
    EXPECT_EQ(kq_thread_getnbcore(), 0) << "the script's uninstall took the pool down";
    kq_thread_forcenbcore(0);
    kq_plugin_uninstall();
}

} // namespace
