#ifndef KQ_TESTIDEHOME_H
#define KQ_TESTIDEHOME_H

// The whole IDE run on a real window: the program as if it lay in a
// directory of its own, the options' slot in a home of its own, started
// and stopped as the program does with the scripted pump of
// kq_testglscript.h.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kq_driver.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"
#include "kq_testglscript.h"
#include "kq_tolvenar.h"

// The window start takes the desktop less the host's bars (32 x 64): this
// desktop gives a screen of w x h, whatever the display's size.
template <int W, int H> int kq_testide_desktophook(void *, int *w, int *h)
{
    *w = W + 32;
    *h = H + 64;
    return 0;
}

class kq_testidehome : public kq_dirtest {
protected:
    void SetUp() override
    {
        kq_dirtest::SetUp();
        if (const char *h = std::getenv("HOME"))
            home = h;
        std::filesystem::create_directories(dir / "home");
        setenv("HOME", (dir / "home").c_str(), 1);
    }
    void TearDown() override
    {
        setenv("HOME", home.c_str(), 1);
        kq_dirtest::TearDown();
    }
    // The window start through the given pump and desktop, the splash's
    // frames following the clock; the install's result.
    int start(int (*pollevent)(void *, kq_tdriverevent *), int (*desktop)(void *, int *, int *))
    {
        kq_tdriverhooks h = *kq_driver_gethooks();
        h.pollevent = pollevent;
        h.getpointer = kq_testglscript_pointerhook;
        h.getdesktopsize = desktop;
        kq_driver_sethooks(&h);
        kq_testglscript = kq_ttestglscript{};
        kq_testglscript.framecap = 1 << 20;
        kq_driver_setexternplugin(kq_driver_start(nullptr, 4 * 1024 * 1024, nullptr));
        kq_str_copy(ptr_tdriver.executablepath, (dir / "tolvenar").c_str());
        return kq_tolvenar_install(0);
    }
    void stop()
    {
        kq_sys_forcetimer(0);
        kq_tolvenar_uninstall();
        kq_driver_stop(kq_driver_getexternplugin());
        ptr_tscreenbase = kq_tscreenbase{};
    }
    std::string home;
};

#endif
