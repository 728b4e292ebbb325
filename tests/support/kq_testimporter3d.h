#ifndef KQ_TESTIMPORTER3D_H
#define KQ_TESTIMPORTER3D_H

// The scene-assembly record's tests: the toolkit on the scripted host, the
// program's own options as a user starts it, each test in a fresh
// directory TMPDIR/<folder>/<test> made current (for the engine's files
// too), which goes afterwards.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kq_bitmap.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_screen.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_testfixtures.h"
#include "kq_testwinbox.h"
#include "kq_tolvenar.h"
#include "kq_winboxwindow.h"

class kq_testimporter3d : public kq_winboxtest {
protected:
    explicit kq_testimporter3d(const char *folder) : kq_winboxtest(600), folder(folder) {}
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        saved = std::filesystem::current_path();
        root = std::filesystem::path(std::getenv("TMPDIR")) / folder /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        std::filesystem::current_path(root);
        kq_file_setcurrentdirectory((root.string() + "/").c_str());
        kq_mem_nofreelist();
        kq_tolvenar_updateoption();
        kq_bitmap_decrunch(ptr_twinbox.submenuselect);
        kq_scratchbuffer_purge();
        blocks = liveblocks();
    }
    void TearDown() override
    {
        std::filesystem::current_path(saved);
        std::error_code e;
        std::filesystem::remove_all(root, e);
        kq_scratchbuffer_purge();
        kq_stream_purgeall();
        kq_winboxtest::TearDown();
    }
    const char *folder;
    std::filesystem::path saved, root;
};

// The conversion waits on the message log when a texture is missing;
// in console mode the log returns at once.
struct kq_testimporter3dconsole {
    int driver = ptr_tscreenbase.currentmode.driverid;
    kq_testimporter3dconsole() { ptr_tscreenbase.currentmode.driverid = kq_screendriver_console; }
    ~kq_testimporter3dconsole() { ptr_tscreenbase.currentmode.driverid = driver; }
    kq_testimporter3dconsole(const kq_testimporter3dconsole &) = delete;
    kq_testimporter3dconsole &operator=(const kq_testimporter3dconsole &) = delete;
};

#endif
