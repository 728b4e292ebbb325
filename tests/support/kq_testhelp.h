#ifndef KQ_TESTHELP_H
#define KQ_TESTHELP_H

// The help tests' shared pieces: the program installed in console mode in
// a fresh directory, and help archives made as the help generator's users
// make them (the script compiled, packed as "help.zoz" and put in an image
// with the project's image builder).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kq_driver.h"
#include "kq_filevirtual.h"
#include "kq_help.h"
#include "kq_packfile.h"
#include "kq_sys.h"
#include "kq_testhooks.h"
#include "kq_tolvenar.h"
#include "kq_zov.h"
#include "kq_zovcompile.h"
#include "kq_zovtools.h"

// The archive name holding the class compiled from source and the files
// given by name and content; only the archive holds them afterwards.
using kq_ttesthelpfiles = std::vector<std::pair<std::string, std::string>>;
inline ::testing::AssertionResult kq_testhelp_archive(const char *name, const std::string &source,
                                                      const kq_ttesthelpfiles &files = {})
{
    namespace fs = std::filesystem;
    std::ofstream("help.zov") << source;
    kq_tzov *cls = kq_zov_compile("help.zov");
    if (cls == nullptr)
        return ::testing::AssertionFailure() << "the help script does not compile";
    const int saved = kq_zov_save(cls, "help.zox");
    kq_zov_freelink(cls);
    if (saved != 0)
        return ::testing::AssertionFailure() << "the class is not saved";
    kq_packfile_crunchfile(kq_help_script, "help.zox", 6, "", 0);
    kq_filevirtual_createopen(name);
    bool added = kq_filevirtual_createaddfile(kq_help_script, kq_help_script) == 0;
    for (const auto &f : files) {
        std::ofstream(f.first, std::ios::binary) << f.second;
        added = kq_filevirtual_createaddfile(f.first.c_str(), f.first.c_str()) == 0 && added;
        fs::remove(f.first);
    }
    kq_filevirtual_createclose("", 0);
    for (const char *f : {"help.zov", "help.zox", kq_help_script})
        fs::remove(f);
    return added ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "a file is not added";
}

// The program in console mode, in a fresh directory under TMPDIR named
// after the fixture; no leak and no message box afterwards.
class kq_testhelpconsole : public ::testing::Test {
protected:
    void SetUp() override
    {
        hooks = std::make_unique<kq_testhooks>(capture);
        kq_driver_setexternplugin(kq_driver_start("console", 4 * 1024 * 1024, nullptr));
        ASSERT_EQ(kq_tolvenar_install(0), 1);
        kq_sys_setdebugmode(0);
        saved = std::filesystem::current_path();
        dir = std::filesystem::path(std::getenv("TMPDIR")) /
              ::testing::UnitTest::GetInstance()->current_test_suite()->name();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        ptr_thelp = {};
    }
    void TearDown() override
    {
        kq_help_textclose();
        kq_help_etxtclose();
        kq_help_htmlclose();
        kq_help_sethlinecolor("", 0, 0, 0, 0);
        ptr_thelp = {};
        std::filesystem::current_path(saved);
        kq_tolvenar_uninstall();
        kq_driver_stop(kq_driver_getexternplugin());
        EXPECT_TRUE(capture.messages.empty());
        for (const std::string &l : capture.console)
            EXPECT_EQ(l.find("Memory block"), std::string::npos) << l;
        hooks.reset();
    }
    // The console lines so far, for a failure's message.
    std::string said() const
    {
        std::string s;
        for (const std::string &l : capture.console)
            s += l + "\n";
        return s;
    }
    kq_ttestcapture capture;
    std::unique_ptr<kq_testhooks> hooks;
    std::filesystem::path saved, dir;
};

#endif
