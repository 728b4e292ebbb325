/*
 * Imports the scratch buffer binding and takes one block through allocation, release and purge,
 * each step run by its registered name.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstdint>

#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_plugin.h"
#include "kq_scratchbuffer.h"
#include "kq_scratchbuffer_bind.h"
#include "kq_stream.h"

namespace {

using ScratchbufferTest = kq_scratchbuffertest;

TEST_F(ScratchbufferTest, BindingPassesArgumentsThrough)
{
    kq_plugin_install();
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    kq_plugin_callbacksetvoidparameter(1, const_cast<char *>("tolvenarkq.kq_scratchbuffer"));
    kq_plugin_callbacksetintparameter(2, 1);
    ASSERT_EQ(kq_scratchbuffer_ginstall(), 1);
    int n = 0;
    kq_scratchbuffer_getbinding(&n);
    EXPECT_EQ(n, 7);
    auto run = [](const char *name) { return kq_plugin_callbackgetnamedfunction(name); };
    kq_plugin_callbacksetintparameter(0, 300);
    void *buffer = kq_plugin_callbackrunvoidfunction(run("kq_scratchbuffer_clearalloc"));
    ASSERT_NE(buffer, nullptr);
    // Byte 299 is the last of the 300 asked for, so this reads the far end of the block and not
    // just its start.
    EXPECT_EQ(static_cast<uint8_t *>(buffer)[299], 0);
    // The block goes back before the purge, after which pool 0 has to be null.
    kq_plugin_callbacksetvoidparameter(0, buffer);
    kq_plugin_callbackrunintfunction(run("kq_scratchbuffer_dealloc"));
    kq_plugin_callbackrunintfunction(run("kq_scratchbuffer_purge"));
    EXPECT_EQ(kq_scratchbuffer_getpool(0), nullptr);
    kq_plugin_uninstall();
}

} // namespace
