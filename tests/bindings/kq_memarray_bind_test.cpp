/*
 * Drives the memory-array binding as a script call does: arguments go into numbered callback
 * slots, a row is looked up by name and run, and results come back as the return value or in the
 * same slots. One test makes a pool, takes a cell from it, then passes nulls and a zero size to
 * see them refused. The slots are shared by all calls, so each call's arguments are written again
 * before it.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include "kq_memarray.h"
#include "kq_memarray_bind.h"
#include "kq_plugin.h"
#include "kq_testhooks.h"
#include "kq_zov.h"

namespace {

class MemarrayTest : public kq_heaptest {};

TEST_F(MemarrayTest, BindingWritesResultsIntoArgumentsAndRefusesNulls)
{
    kq_plugin_install();
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    kq_plugin_callbacksetvoidparameter(1, const_cast<char *>("tolvenarkq.kq_memarray"));
    kq_plugin_callbacksetintparameter(2, 1);
    ASSERT_EQ(kq_memarray_ginstall(), 1);
    int n = 0;
    kq_memarray_getbinding(&n);
    EXPECT_EQ(n, 13);
    auto run = [](const char *name) { return kq_plugin_callbackgetnamedfunction(name); };
    // Slot 0 receives the new pool; slots 1 and 2 ask for cells of 16 bytes, three of them.
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    kq_plugin_callbacksetintparameter(1, 16);
    kq_plugin_callbacksetintparameter(2, 3);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(run("kq_memarray_new")), 0);
    auto *pool = static_cast<kq_tmemarray *>(kq_plugin_callbackgetvoidparameter(0));
    ASSERT_NE(pool, nullptr);
    kq_plugin_callbacksetvoidparameter(0, pool);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(run("kq_memarray_alloc")), 0);
    // Cells are handed out from the end: with three cells of 16 bytes the first one given is index
    // 2, at offset 2 * 16 = 32.
    EXPECT_EQ(kq_plugin_callbackgetvoidparameter(1), pool->data + 32);
    kq_plugin_callbacksetvoidparameter(0, pool);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(run("kq_memarray_getnbusedcell")), 1);
    {
        kq_ttestcapture capture;
        kq_testhooks hooks(capture);
        kq_zov_setdebugstate(0);
        kq_plugin_callbacksetvoidparameter(0, nullptr);
        EXPECT_EQ(kq_plugin_callbackrunintfunction(run("kq_memarray_reinit")), -1);
        kq_plugin_callbacksetvoidparameter(0, nullptr);
        // A count answers 0 for a null pool, where the actions around it answer -1.
        EXPECT_EQ(kq_plugin_callbackrunintfunction(run("kq_memarray_getnbcell")), 0);
        kq_plugin_callbacksetvoidparameter(0, pool);
        kq_plugin_callbacksetvoidparameter(1, nullptr);
        EXPECT_EQ(kq_plugin_callbackrunintfunction(run("kq_memarray_dealloc")), -1);
        kq_plugin_callbacksetvoidparameter(0, nullptr);
        kq_plugin_callbacksetintparameter(1, 0);
        kq_plugin_callbacksetintparameter(2, 3);
        EXPECT_EQ(kq_plugin_callbackrunintfunction(run("kq_memarray_new")), -1);
        EXPECT_EQ(kq_plugin_callbackgetvoidparameter(0), nullptr);
        kq_zov_setdebugstate(0);
    }
    kq_plugin_callbacksetvoidparameter(0, pool);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(run("kq_memarray_free")), 0);
    kq_plugin_uninstall();
}

} // namespace
