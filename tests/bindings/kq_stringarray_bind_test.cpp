/*
 * Drives the string array's plugin binding the way a plugin would: import it, look a thunk up by
 * name, load its arguments into numbered callback slots and run it. The slots and the list of
 * registered functions are shared plugin state, so the test is bracketed by install and uninstall
 * and reloads slot 0 before each call on an array. The array made by the first thunk travels
 * through the later ones and is freed last.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <algorithm>

#include "kq_file.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_plugin.h"
#include "kq_scratchbuffer.h"
#include "kq_stringarray.h"
#include "kq_stringarray_bind.h"
#include "kq_sys.h"
#include "kq_testhooks.h"
#include "kq_zov.h"

namespace {

using StringarrayTest = kq_scratchdirtest;

TEST_F(StringarrayTest, BindingRegistersItsThunks)
{
    kq_plugin_install();
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    kq_plugin_callbacksetvoidparameter(1, const_cast<char *>("all"));
    kq_plugin_callbacksetintparameter(2, 1);
    ASSERT_EQ(kq_stringarray_ginstall(), 1);
    int n = 0;
    const kq_tzovbinding *table = kq_stringarray_getbinding(&n);
    ASSERT_EQ(n, 33);
    int pointers = 0;
    for (int i = 0; i < n; i++)
        pointers += table[i].result == kq_zov_resultvoid ? 1 : 0;
    EXPECT_EQ(pointers, 8);
    auto run = [](const char *name) { return kq_plugin_callbackgetnamedfunction(name); };
    auto *t = static_cast<kq_tstringarray *>(kq_plugin_callbackrunvoidfunction(run("kq_stringarray_new")));
    ASSERT_NE(t, nullptr);
    kq_plugin_callbacksetvoidparameter(0, t);
    kq_plugin_callbacksetvoidparameter(1, const_cast<char *>("word"));
    EXPECT_EQ(kq_plugin_callbackrunintfunction(run("kq_stringarray_insertstring")), 0);
    kq_plugin_callbacksetvoidparameter(0, t);
    kq_plugin_callbacksetvoidparameter(1, const_cast<char *>("word"));
    // Looking up the text just inserted gives back index 0, the value the insert returned.
    EXPECT_EQ(kq_plugin_callbackrunintfunction(run("kq_stringarray_getstringindex")), 0);
    {
        // The inner block keeps the hooks to the three failing calls, so the count below sees no
        // other console output.
        kq_ttestcapture capture;
        kq_testhooks hooks(capture);
        kq_zov_setdebugstate(0);
        kq_plugin_callbacksetvoidparameter(0, nullptr);
        EXPECT_EQ(kq_plugin_callbackrunintfunction(run("kq_stringarray_getstringindex")), -1);
        kq_plugin_callbacksetvoidparameter(0, nullptr);
        EXPECT_EQ(kq_plugin_callbackrunintfunction(run("kq_stringarray_getnextstringindex")), -1);
        kq_plugin_callbacksetvoidparameter(0, nullptr);
        EXPECT_EQ(kq_plugin_callbackrunintfunction(run("kq_stringarray_getnbstring")), 0);
        // Three null handles give three reports, while each return value is that getter's own
        // empty answer: -1 for an index, 0 for a count.
        EXPECT_EQ(std::count(capture.console.begin(), capture.console.end(), "Zov execution error detected:"), 3);
        kq_zov_setdebugstate(0);
    }
    kq_plugin_callbacksetvoidparameter(0, t);
    kq_plugin_callbackrunintfunction(run("kq_stringarray_free"));
    kq_plugin_uninstall();
}

} // namespace
