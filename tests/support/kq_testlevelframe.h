#ifndef KQ_TESTLEVELFRAME_H
#define KQ_TESTLEVELFRAME_H

#include <memory>
#include <string>
#include <vector>

#include "kq_base.h"
#include "kq_driver.h"
#include "kq_file.h"
#include "kq_plugin.h"
#include "kq_scratchbuffer.h"
#include "kq_testhost.h"
#include "kq_testlevel.h"
#include "kq_testzovcompile.h"
#include "kq_xarray.h"
#include "kq_zov.h"

// A level run frame by frame under the scripted host, every frame 16 ms,
// with Zov classes compiled from text; the level (its running pools with
// it), the classes, the callbacks and the host go at the end.
class kq_testlevelframe : public kq_testlevel {
protected:
    void SetUp() override
    {
        kq_testlevel::SetUp();
        hooks.reset();
        host = std::make_unique<kq_testhost>(capture, 1000);
        host->framems = 16;
        // The first frame after the start is the longest; every later one
        // is the scripted 16 ms.
        kq_driver_updatetimer();
        kq_tdriverevent event;
        while (host->pollevent(&event) != 0) {
        }
        kq_driver_updatetimer();
        ASSERT_EQ(kq_driver_gettimer(), 16);
    }
    void TearDown() override
    {
        if (level != nullptr) {
            for (kq_txarray **pool : {&level->projectile, &level->projectilevar, &level->immediatelight}) {
                kq_xarray_free(*pool);
                *pool = nullptr;
            }
            level->flags &= ~kq_base_flaginstalled;
            kq_base_free(level);
            level = nullptr;
        }
        for (kq_tzov *cls : classes)
            kq_zov_free(cls);
        if (!classes.empty()) {
            kq_testzovcompile_finish();
            kq_zov_compilefreedirectives();
        }
        kq_scratchbuffer_purge();
        kq_plugin_callbackfree();
        host.reset();
        kq_testlevel::TearDown();
    }
    kq_tzov *compile(const char *name, const char *text)
    {
        kq_filememory_directinstall(name, text, static_cast<int>(std::string(text).size()));
        kq_tzov *cls = kq_zov_compile(name);
        kq_filememory_uninstall(name);
        EXPECT_NE(cls, nullptr) << name;
        classes.push_back(cls);
        return cls;
    }
    std::unique_ptr<kq_testhost> host;
    std::vector<kq_tzov *> classes;
};

#endif
