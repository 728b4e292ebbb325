/*
 * Imports the stream binding and then takes one stream through its life using only registered
 * names for most steps: create, write, rewind, read back and free. Arguments travel in the shared
 * parameter slots, and the runner chosen for each call must match the callback's result type. The
 * test installs the plugin module itself and uninstalls it last, after the stream has been freed
 * through it.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_plugin.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_stream_bind.h"
#include "kq_testhooks.h"
#include "kq_zov.h"

namespace {

using StreamTest = kq_streamtest;

// Copies the contents, so the result stays as it was when the stream changes later; a stream
// without a buffer gives an empty vector.
std::vector<uint8_t> bytesof(kq_tstream *s)
{
    auto *p = static_cast<uint8_t *>(kq_stream_getbuffer(s));
    return p == nullptr ? std::vector<uint8_t>{} : std::vector<uint8_t>(p, p + kq_stream_getsize(s));
}

TEST_F(StreamTest, BindingRegistersItsThunksAndReportsNullStreams)
{
    kq_plugin_install();
    // The import reads the class name from slot 1 and the phase from slot 2; phase 1 is the one
    // that registers.
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    kq_plugin_callbacksetvoidparameter(1, const_cast<char *>("TolvenarKQ.kq_stream"));
    kq_plugin_callbacksetintparameter(2, 1);
    ASSERT_EQ(kq_stream_ginstall(), 1);
    int n = 0;
    const kq_tzovbinding *table = kq_stream_getbinding(&n);
    ASSERT_EQ(n, 61);
    // The import was called directly and not inserted as a callback, so the count is 61 with no
    // extra entry.
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 61);
    // Indexed by result type, so the four constants must lie in 0 to 3. The expected counts add up
    // to the whole table: 47 + 11 + 2 + 1 = 61.
    int counts[4] = {};
    for (int i = 0; i < n; i++)
        counts[table[i].result]++;
    EXPECT_EQ(counts[kq_zov_resultint], 47);
    EXPECT_EQ(counts[kq_zov_resultvoid], 11);
    EXPECT_EQ(counts[kq_zov_resultfloat], 2);
    EXPECT_EQ(counts[kq_zov_resultlong], 1);
    // Only looks the callback up; the call is made by the runner around it.
    auto run = [](const char *name) { return kq_plugin_callbackgetnamedfunction(name); };
    kq_tstream *s = static_cast<kq_tstream *>(kq_plugin_callbackrunvoidfunction(run("kq_stream_new")));
    ASSERT_NE(s, nullptr);
    kq_plugin_callbacksetvoidparameter(0, s);
    kq_plugin_callbacksetvoidparameter(1, const_cast<char *>("abc"));
    kq_plugin_callbackrunintfunction(run("kq_stream_writestring"));
    // A string is stored as a four-byte length, high byte first, that includes the closing zero:
    // "abc" gives 4, then its four bytes.
    EXPECT_EQ(bytesof(s), (std::vector<uint8_t>{0, 0, 0, 4, 'a', 'b', 'c', 0}));
    kq_plugin_callbacksetvoidparameter(0, s);
    kq_plugin_callbacksetlongparameter(1, -3L);
    kq_plugin_callbackrunintfunction(run("kq_stream_writelong"));
    kq_plugin_callbacksetvoidparameter(0, s);
    kq_plugin_callbacksetintparameter(1, 0);
    kq_plugin_callbackrunintfunction(run("kq_stream_setpos"));
    kq_plugin_callbacksetvoidparameter(0, s);
    char text[kq_stream_namesize] = {};
    kq_plugin_callbacksetvoidparameter(1, text);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(run("kq_stream_readstring")), 1);
    EXPECT_STREQ(text, "abc");
    kq_plugin_callbacksetvoidparameter(0, s);
    // The string took 4 + 4 bytes, so the long written after it starts at 8.
    kq_stream_setpos(s, 8);
    EXPECT_EQ(kq_plugin_callbackrunlongfunction(run("kq_stream_readlong")), -3L);
    {
        kq_ttestcapture capture;
        kq_testhooks hooks(capture);
        kq_zov_setdebugstate(0);
        kq_plugin_callbacksetvoidparameter(0, nullptr);
        EXPECT_EQ(kq_plugin_callbackrunintfunction(run("kq_stream_getsize")), 0);
        kq_plugin_callbacksetvoidparameter(0, s);
        // Slot 0 holds a valid stream, so this report can only come from the second argument.
        kq_plugin_callbacksetvoidparameter(1, nullptr);
        kq_plugin_callbackrunintfunction(run("kq_stream_appendstream"));
        EXPECT_EQ(std::count(capture.console.begin(), capture.console.end(), "Zov execution error detected:"), 2);
        // Each report names the binding's own line of the refusing row.
        std::vector<std::string> lines;
        for (const std::string &l : capture.console)
            if (l.rfind("  Error C line:", 0) == 0)
                lines.push_back(l);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NE(lines[0], "  Error C line:0");
        EXPECT_NE(lines[1], "  Error C line:0");
        EXPECT_NE(lines[0], lines[1]) << "getsize and appendstream are rows of their own";
        EXPECT_EQ(std::count(capture.console.begin(), capture.console.end(),
                             "  Error C file:\"sources/bindings/kq_stream_bind\""),
                  2);
        // The two reports have raised the debug state, so it is put back before the remaining
        // callback runs.
        kq_zov_setdebugstate(0);
    }
    kq_plugin_callbacksetvoidparameter(0, s);
    kq_plugin_callbackrunintfunction(run("kq_stream_free"));
    kq_plugin_uninstall();
}

} // namespace
