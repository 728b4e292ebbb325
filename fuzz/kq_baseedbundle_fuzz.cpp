// The bundle dialog's Load and Save: the input is a file read whole into a
// bundle packed at level 5, whose data is then written to a second file;
// what comes back must be the input.
#include <cstdlib>
#include <cstring>

#include "kq_base.h"
#include "kq_baseed_local.h"
#include "kq_file.h"
#include "kq_fuzz.h"
#include "kq_mem.h"

int kq_baseedbundle_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_tbase *level = kq_base_new();
    const int b = kq_base_insertbundle(level, "fuzz");
    static const char old[] = "an older block, packed";
    kq_base_setbundledata(level, b, static_cast<uint8_t *>(kq_mem_copyallocdebug(old, sizeof old, "fuzz", 0)),
                          static_cast<int>(sizeof old));
    kq_base_crunchbundle(level, b, 5);
    kq_filememory_directinstall("fuzz.bin", data, static_cast<int>(size));
    kq_filememory_directcreate("back.bin"); // written in memory, never on disk
    if (kq_baseed_bundleload(level, b, "fuzz.bin") == 1 && kq_baseed_bundlesave(level, b, "back.bin") == 1) {
        int handle = -1;
        kq_file_open("back.bin", &handle, 1);
        auto *back = static_cast<uint8_t *>(kq_mem_allocdebug(static_cast<unsigned>(size), "fuzz", 0));
        if (kq_file_read(handle, back, static_cast<int>(size)) != static_cast<int>(size) ||
            std::memcmp(back, data, size) != 0)
            std::abort();
        kq_file_close(handle);
        kq_mem_deallocdebug(back, "fuzz", 0);
    }
    kq_filememory_uninstall("back.bin");
    kq_filememory_uninstall("fuzz.bin");
    kq_base_free(level);
    kq_fuzz_finish();
    return 0;
}
