/*
 * Calls the field functions as a script would, by registered name and with arguments in numbered
 * callback slots. The import has to succeed first, since the later calls look their functions up
 * by name. One field made through kq_field_new then serves the whole test, and the null calls run
 * under a console capture that counts error reports.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <algorithm>

#include "kq_field.h"
#include "kq_field_bind.h"
#include "kq_plugin.h"
#include "kq_testhooks.h"
#include "kq_zov.h"

namespace {

class kq_field_file : public kq_chunkfiletest {};

TEST_F(kq_field_file, binding_reports_null_fields_and_writes_colours_back)
{
    kq_plugin_install();
    // The import request sits in slots 0 to 2 and must be in place before kq_field_ginstall is
    // asked.
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    kq_plugin_callbacksetvoidparameter(1, const_cast<char *>("tolvenarkq.kq_field"));
    kq_plugin_callbacksetintparameter(2, 1);
    ASSERT_EQ(kq_field_ginstall(), 1);
    int n = 0;
    const kq_tzovbinding *table = kq_field_getbinding(&n);
    EXPECT_EQ(n, 77);
    int floats = 0;
    for (int i = 0; i < n; i++)
        floats += table[i].result == kq_zov_resultfloat ? 1 : 0;
    EXPECT_EQ(floats, 3);
    auto run = [](const char *name) { return kq_plugin_callbackgetnamedfunction(name); };
    auto *f = static_cast<kq_tfield *>(kq_plugin_callbackrunvoidfunction(run("kq_field_new")));
    ASSERT_NE(f, nullptr);
    kq_plugin_callbacksetvoidparameter(0, f);
    kq_plugin_callbacksetvoidparameter(1, const_cast<char *>("tint"));
    kq_plugin_callbacksetvoidparameter(2, const_cast<char *>("255,10,20,30"));
    kq_plugin_callbacksetvoidparameter(3, const_cast<char *>("color"));
    EXPECT_EQ(kq_plugin_callbackrunintfunction(run("kq_field_insertkey")), 0);
    kq_field_setindexedkeycolor(f, 0, 255, 10, 20, 30);
    kq_plugin_callbacksetvoidparameter(0, f);
    kq_plugin_callbacksetintparameter(1, 0);
    // The key index goes in slot 1 and the colour comes back in slots 2 to 5, so 255 is read from
    // slot 2 and 30 from slot 5.
    kq_plugin_callbackrunintfunction(run("kq_field_getindexedkeycolor"));
    EXPECT_EQ(kq_plugin_callbackgetintparameter(2), 255);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(5), 30);
    {
        kq_ttestcapture capture;
        kq_testhooks hooks(capture);
        kq_zov_setdebugstate(0);
        kq_plugin_callbacksetvoidparameter(0, nullptr);
        EXPECT_EQ(kq_plugin_callbackrunintfunction(run("kq_field_getnbkey")), 0);
        kq_plugin_callbacksetvoidparameter(0, nullptr);
        kq_plugin_callbacksetvoidparameter(1, const_cast<char *>("tint"));
        kq_plugin_callbackrunintfunction(run("kq_field_getnamedkeycolor"));
        // Each of the two null calls adds one heading line, hence 2.
        EXPECT_EQ(std::count(capture.console.begin(), capture.console.end(), "Zov execution error detected:"), 2);
        kq_zov_setdebugstate(0);
    }
    kq_plugin_callbacksetvoidparameter(0, f);
    kq_plugin_callbackrunintfunction(run("kq_field_free"));
    kq_plugin_uninstall();
}

} // namespace
