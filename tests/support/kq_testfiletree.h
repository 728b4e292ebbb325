#ifndef KQ_TESTFILETREE_H
#define KQ_TESTFILETREE_H

// A directory of the running test's own under TMPDIR: "volumes" as the
// volume root and one folder as the current directory, both undone and
// removed when it goes, so dialogs that browse files see only the test's.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "kq_driver.h"
#include "kq_file.h"

struct kq_ttestfiletree {
    std::filesystem::path saved, root;

    explicit kq_ttestfiletree(const char *folder)
    {
        namespace fs = std::filesystem;
        saved = fs::current_path();
        root = fs::path(std::getenv("TMPDIR")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root);
        fs::create_directories(root / "volumes");
        fs::create_directories(root / folder);
        kq_driver_setvolumeroot((root / "volumes").c_str());
        kq_file_setcurrentdirectory(((root / folder).string() + "/").c_str());
    }
    ~kq_ttestfiletree()
    {
        std::filesystem::current_path(saved);
        kq_driver_setvolumeroot(nullptr);
        std::error_code e;
        std::filesystem::remove_all(root, e);
    }
    kq_ttestfiletree(const kq_ttestfiletree &) = delete;
    kq_ttestfiletree &operator=(const kq_ttestfiletree &) = delete;
};

#endif
