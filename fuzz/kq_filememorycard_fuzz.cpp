// Save-slot records (SAVE): the slot's file is a memory file of the name
// the driver reads.
#include <cstdlib>
#include <cstring>

#include "kq_driver.h"
#include "kq_filememorycard.h"
#include "kq_fuzz.h"
#include "kq_mem.h"

namespace {

constexpr const char *kq_fuzz_slot = "fuzzslot";

// "<HOME>/<slot>.sav" as the driver forms it.
void slotpath(char *path)
{
    const char *home = std::getenv("HOME");
    path[0] = 0;
    if (home != nullptr && home[0] != 0 && std::strlen(home) < 400) {
        std::strcpy(path, home);
        std::strcat(path, "/");
    }
    std::strcat(path, kq_fuzz_slot);
    std::strcat(path, ".sav");
    kq_driver_convertnametofilesystem(path);
}

} // namespace

int kq_filememorycard_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    char path[512];
    slotpath(path);
    kq_fuzz_install(path, data, size);
    void *out = nullptr;
    int n = 0;
    kq_file_memorycardload(kq_fuzz_slot, &out, &n);
    kq_mem_dealloc(out);
    kq_fuzz_finish();
    return 0;
}
