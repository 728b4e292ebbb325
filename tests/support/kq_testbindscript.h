#ifndef KQ_TESTBINDSCRIPT_H
#define KQ_TESTBINDSCRIPT_H

// Module scripts run in console mode with the console captured and the
// callback registry up; the interpreter's break state cleared after each.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_plugin.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"
#include "kq_zov.h"

class kq_testbindscript : public kq_chunkfilecapturetest {
protected:
    void SetUp() override
    {
        kq_chunkfilecapturetest::SetUp();
        // At the default level the console debugger's state print follows
        // each script error; these tests check the reports alone.
        capture.nodebuggerstate = true;
        kq_plugin_install();
    }
    void TearDown() override
    {
        kq_plugin_uninstall();
        kq_zov_setdebugstate(0);
        capture.console.clear();
        kq_chunkfilecapturetest::TearDown();
    }
    // The lines of each report, the first of each "Zov execution error
    // detected:".
    std::vector<std::vector<std::string>> reports() const
    {
        std::vector<std::vector<std::string>> r;
        for (const std::string &l : capture.console) {
            if (l == "Zov execution error detected:")
                r.emplace_back();
            if (!r.empty())
                r.back().push_back(l);
        }
        return r;
    }
};

#endif
