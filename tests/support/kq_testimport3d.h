#ifndef KQ_TESTIMPORT3D_H
#define KQ_TESTIMPORT3D_H

// The bench of the 3D import tests: the toolkit's bench in a fresh current
// directory per test, the program's own options as a user starts it, and
// the heap's blocks counted once the menus' pictures stand.

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "kq_bitmap.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_testwinbox.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"

class kq_import3dtest : public kq_winboxtest {
protected:
    explicit kq_import3dtest(int framecap) : kq_winboxtest(framecap) {}
    void SetUp() override
    {
        namespace fs = std::filesystem;
        kq_winboxtest::SetUp();
        saved = fs::current_path();
        root = fs::path(std::getenv("TMPDIR")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root);
        fs::create_directories(root);
        fs::current_path(root);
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
    std::filesystem::path saved, root;
};

#endif
