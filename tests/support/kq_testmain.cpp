// Test entry: every test binary runs with HOME and TMPDIR in a fresh
// directory of its own, so save slots, swap files, the log, the options and
// the libraries' caches never touch the developer's files nor another
// test's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "kq_sys.h"

int main(int argc, char **argv)
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "kqtest.XXXXXX").string();
    char *dir = mkdtemp(tmpl.data());
    if (dir == nullptr)
        return 2;
    std::string home = std::string(dir) + "/home";
    std::string tmp = std::string(dir) + "/tmp";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(tmp);
    setenv("HOME", home.c_str(), 1);
    setenv("TMPDIR", (tmp + "/").c_str(), 1);
    // The libraries' caches and settings (the OpenGL shader cache among
    // them) follow the fresh home instead of the developer's.
    for (const char *name : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        unsetenv(name);

    ::testing::InitGoogleTest(&argc, argv);
    // A test that never runs the system install starts at the program's
    // level too.
    kq_sys_setdebugmode(kq_sys_debugdefault);
    int result = RUN_ALL_TESTS();

    // Kept after a failure: the pictures and files a failing test names
    // are in it.
    if (result != 0) {
        std::fprintf(stderr, "test files kept in %s\n", dir);
        return result;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return result;
}
