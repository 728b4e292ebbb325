/*
 * Tests the binding that lets scripts reach the cached memory blocks. The import name decides
 * whether ginstall registers the functions. A call then puts its arguments into numbered callback
 * slots, looks the function up by name and runs it through the runner for its result kind. Blocks
 * made this way are also used through the direct C calls, which shows that both sides work on the
 * same object.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "kq_cachedmem.h"
#include "kq_cachedmem_bind.h"
#include "kq_driver.h"
#include "kq_plugin.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_zov.h"

namespace {

class CachedmemBindTest : public kq_scratchdirtest {
protected:
    kq_ttestcapture capture;
    void SetUp() override
    {
        kq_scratchdirtest::SetUp();
        kq_plugin_install();
    }
    // Undoes the setup in reverse, and also resets the debug state and stops the driver, so that
    // neither carries over into the next test.
    void TearDown() override
    {
        kq_plugin_uninstall();
        kq_zov_setdebugstate(0);
        kq_driver_stopdriver();
        kq_scratchdirtest::TearDown();
    }
    // Finds a registered function by name; it is of use only after ginstall has accepted the
    // import.
    static kq_tplugincallback *fn(const char *name) { return kq_plugin_callbackgetnamedfunction(name); }
};

TEST_F(CachedmemBindTest, TheTableHas10NamesWithTheirResultKinds)
{
    // The import name has to be set before ginstall, which reads it to decide: 1 for its own
    // class, 0 for the other class further down.
    setimport("tolvenarkq.kq_cachedmem", 1);
    ASSERT_EQ(kq_cachedmem_ginstall(), 1);
    int count = 0;
    const kq_tzovbinding *table = kq_cachedmem_getbinding(&count);
    ASSERT_EQ(count, 10);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 10);
    std::map<std::string, int> want = {
        {"kq_cachedmem_getparentclass", kq_zov_resultvoid}, {"kq_cachedmem_new", kq_zov_resultvoid},
        {"kq_cachedmem_mappointer", kq_zov_resultvoid},     {"kq_cachedmem_ginstall", kq_zov_resultint},
        {"kq_cachedmem_setparentclass", kq_zov_resultint},  {"kq_cachedmem_free", kq_zov_resultint},
        {"kq_cachedmem_addref", kq_zov_resultint},          {"kq_cachedmem_getref", kq_zov_resultint},
        {"kq_cachedmem_unmappointer", kq_zov_resultint},    {"kq_cachedmem_getsize", kq_zov_resultint}};
    std::map<std::string, int> got;
    // The map drops the order and merges equal names, so a name listed twice would leave 9 entries
    // and fail against the 10 wanted.
    for (int i = 0; i < count; i++)
        got[table[i].name] = table[i].result;
    EXPECT_EQ(got, want);
    setimport("tolvenarkq.kq_virtualmem", 1);
    EXPECT_EQ(kq_cachedmem_ginstall(), 0);
}

TEST_F(CachedmemBindTest, PluginCallsMapTheBlockAndNullBlocksAreReported)
{
    setimport("all", 1);
    kq_cachedmem_ginstall();
    // Slot 0 carries the size for the new call; the same slot carries the block in the calls that
    // follow.
    kq_plugin_callbacksetintparameter(0, 24);
    auto *block = static_cast<kq_tcachedmem *>(kq_plugin_callbackrunvoidfunction(fn("kq_cachedmem_new")));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->size, 24);
    kq_plugin_callbacksetvoidparameter(0, block);
    kq_plugin_callbacksetintparameter(1, 3);
    auto *p = static_cast<unsigned char *>(kq_plugin_callbackrunvoidfunction(fn("kq_cachedmem_mappointer")));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x5a, 24);
    kq_plugin_callbacksetvoidparameter(0, block);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_cachedmem_unmappointer")), 0);
    p = static_cast<unsigned char *>(kq_cachedmem_mappointer(block, 1));
    // Byte 23 is the last of the 24 written through the plugin's mapping, read back here through a
    // direct one. The contents must survive the unmap in between.
    EXPECT_EQ(p[23], 0x5a);
    kq_cachedmem_unmappointer(block);

    kq_testhooks hooks(capture);
    for (const char *name : {"kq_cachedmem_free", "kq_cachedmem_addref", "kq_cachedmem_getref",
                             "kq_cachedmem_unmappointer", "kq_cachedmem_getsize"}) {
        // Emptied for each name, so that the five lines counted below come from this call alone.
        capture.console.clear();
        kq_plugin_callbacksetvoidparameter(0, nullptr);
        EXPECT_EQ(kq_plugin_callbackrunintfunction(fn(name)), 0) << name;
        ASSERT_EQ(capture.console.size(), 5u) << name;
        EXPECT_EQ(capture.console[0], "Zov execution error detected:");
        EXPECT_EQ(capture.console[3], "  Error C file:\"sources/bindings/kq_cachedmem_bind\"");
    }
    capture.console.clear();
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    kq_plugin_callbacksetintparameter(1, 1);
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_cachedmem_mappointer")), nullptr);
    EXPECT_EQ(capture.console.size(), 5u);
    // The owner pair checks nothing: null passes on and is ignored.
    capture.console.clear();
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_cachedmem_getparentclass")), nullptr);
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_cachedmem_setparentclass")), 0);
    EXPECT_TRUE(capture.console.empty());
    // The three slots are the block, its owner and the owner's callback. The callback is null, so
    // the free below has nothing to call on this fixture.
    kq_plugin_callbacksetvoidparameter(0, block);
    kq_plugin_callbacksetvoidparameter(1, this);
    kq_plugin_callbacksetvoidparameter(2, nullptr);
    kq_plugin_callbackrunintfunction(fn("kq_cachedmem_setparentclass"));
    EXPECT_EQ(kq_cachedmem_getparentclass(block), this);
    kq_plugin_callbacksetvoidparameter(0, block);
    // The block has one holder, so this free is the last and returns -1.
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_cachedmem_free")), -1);
}

} // namespace
