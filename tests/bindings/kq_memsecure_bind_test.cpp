/*
 * Runs the secure-memory rows through the plugin's callback slots: a pool is inserted, a cleared
 * block is allocated and given back, and the pool is deleted last, after its block has been
 * returned.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstdint>

#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_memsecure.h"
#include "kq_memsecure_bind.h"
#include "kq_plugin.h"

namespace {

using MemsecureTest = kq_memsecuretest;

TEST_F(MemsecureTest, BindingRecordsUnderTheModulesOwnName)
{
    kq_plugin_install();
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    kq_plugin_callbacksetvoidparameter(1, const_cast<char *>("tolvenarkq"));
    kq_plugin_callbacksetintparameter(2, 1);
    ASSERT_EQ(kq_memsecure_ginstall(), 1);
    int n = 0;
    kq_memsecure_getbinding(&n);
    EXPECT_EQ(n, 11);
    auto run = [](const char *name) { return kq_plugin_callbackgetnamedfunction(name); };
    EXPECT_EQ(kq_plugin_callbackrunintfunction(run("kq_memsecure_insertpool")), 0);
    kq_plugin_callbacksetintparameter(0, 40);
    void *block = kq_plugin_callbackrunvoidfunction(run("kq_memsecure_clearalloc"));
    ASSERT_NE(block, nullptr);
    // Index 39 is the last of the 40 bytes asked for, so the clearing has to reach the end of the
    // block.
    EXPECT_EQ(static_cast<uint8_t *>(block)[39], 0);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(run("kq_memsecure_getnbpool")), 1);
    kq_plugin_callbacksetvoidparameter(0, block);
    kq_plugin_callbackrunintfunction(run("kq_memsecure_dealloc"));
    kq_plugin_callbackrunintfunction(run("kq_memsecure_deletepool"));
    // Read from the module directly, which shows that the rows act on the same pool count.
    EXPECT_EQ(kq_memsecure_getnbpool(), 0);
    kq_plugin_uninstall();
}

} // namespace
