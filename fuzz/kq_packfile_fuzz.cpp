// Pack files (PAKF and the headerless layout): the header alone, the load
// without and with a pass phrase, the view, and the decrunch into a memory
// file.
#include <initializer_list>

#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_fuzz.h"
#include "kq_mem.h"
#include "kq_packfile.h"

int kq_packfile_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.pak", data, size);
    char name[kq_filechunck_stringsize];
    int crunch = 0, crypttype = 0, unpacked = 0;
    kq_packfile_getinfo("fuzz.pak", name, &crunch, &crypttype, &unpacked);
    for (const char *password : {static_cast<const char *>(nullptr), "", "fuzz phrase"}) {
        void *buffer = nullptr;
        int n = 0;
        kq_packfile_load("fuzz.pak", name, &buffer, &n, password);
        kq_mem_dealloc(buffer);
        // The view reads a stored pack in place: every byte of it is touched.
        void *owned = nullptr;
        const auto *p = static_cast<const volatile uint8_t *>(kq_packfile_view("fuzz.pak", &owned, &n, password));
        for (int i = 0; p != nullptr && i < n; i++)
            (void)p[i];
        kq_mem_dealloc(owned);
    }
    kq_fuzz_install("fuzz.out", nullptr, 0);
    kq_packfile_decrunchfile("fuzz.out", "fuzz.pak", "fuzz phrase");
    kq_fuzz_finish();
    return 0;
}
