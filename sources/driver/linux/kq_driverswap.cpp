// The swap directory of swap-backed memory blocks: one directory of this
// process's own inside the temporary directory, so that swap files with
// fixed names never meet another process's files or a planted link.
#include "kq_driver.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "kq_driverhost.h"
#include "kq_str.h"

namespace {

constexpr const char *kq_driverswap_pattern = "tkqswapXXXXXX";

// Empty until made; cleared again when removed.
char kq_driverswap_directory[kq_driver_pathsize];

} // namespace

int kq_driver_getswapdirectory(char *buffer)
{
    if (buffer == nullptr)
        return -1;
    buffer[0] = 0;
    if (kq_driverswap_directory[0] == 0) {
        char path[kq_driver_pathsize];
        kq_driver_getspecialdirectory(path, 1);
        if (path[0] == 0)
            return -1;
        kq_str_appenddirseparator(path);
        if (std::strlen(path) + std::strlen(kq_driverswap_pattern) >= sizeof path)
            return -1;
        kq_str_append(path, kq_driverswap_pattern);
        // mkdtemp makes the directory with mode 0700 under a fresh name.
        if (mkdtemp(path) == nullptr)
            return -1;
        kq_str_copy(kq_driverswap_directory, path);
    }
    kq_str_copy(buffer, kq_driverswap_directory);
    return 0;
}

void kq_driverhost_removeswapdirectory()
{
    if (kq_driverswap_directory[0] == 0)
        return;
    // Only this process writes there: everything inside is its own.
    if (DIR *dir = opendir(kq_driverswap_directory)) {
        while (dirent *e = readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            unlinkat(dirfd(dir), e->d_name, 0);
        }
        closedir(dir);
    }
    rmdir(kq_driverswap_directory);
    kq_driverswap_directory[0] = 0;
}
