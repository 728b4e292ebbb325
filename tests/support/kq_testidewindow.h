#ifndef KQ_TESTIDEWINDOW_H
#define KQ_TESTIDEWINDOW_H

// The application started as a window start (the quiet one: no splash) on
// the null present with the scripted host, in a directory of its own, for
// the IDE's tests: its dialogs answered through the dialog driver. Taken
// down as the program does; it must leave no block behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kq_driver.h"
#include "kq_screen.h"
#include "kq_testdialog.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testhost.h"
#include "kq_testpresent.h"
#include "kq_tolvenar.h"

class kq_testidewindow : public kq_dirtest {
protected:
    explicit kq_testidewindow(int framecap = 200) : framecap(framecap) {}

    kq_ttestcapture capture;
    kq_testhost *host = nullptr;
    kq_testpresent *present = nullptr;
    kq_ttestdialoghostdriver dialog;

    void SetUp() override
    {
        kq_dirtest::SetUp();
        host = new kq_testhost(capture, framecap);
        present = new kq_testpresent;
        dialog.clicker.host = host;
        kq_driver_setexternplugin(kq_driver_start(nullptr, 4 * 1024 * 1024, nullptr));
        ASSERT_EQ(kq_tolvenar_install(kq_tolvenar_modequiet), 1);
        ASSERT_EQ(ptr_ttolvenar.consolemode, 0);
        // The window start moved to the program's directory.
        std::filesystem::current_path(dir);
        capture.console.clear();
    }
    void TearDown() override
    {
        kq_tolvenar_uninstall();
        kq_driver_stop(kq_driver_getexternplugin());
        ptr_tscreenbase = kq_tscreenbase{};
        for (const std::string &line : capture.console)
            EXPECT_EQ(line.find("Memory block"), std::string::npos) << line;
        delete present;
        delete host;
        kq_dirtest::TearDown();
    }

private:
    int framecap;
};

#endif
