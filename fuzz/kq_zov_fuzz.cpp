// Compiled class files (ZOVX chunks, linked files and packs of them):
// loaded, resolved, and released again class by class.
#include "kq_fuzz.h"
#include "kq_zov.h"
#include "kq_zovcompile.h"

int kq_zov_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.zoo", data, size);
    kq_zov_load("fuzz.zoo");
    while (kq_zov_getnbclass() > 0)
        kq_zov_free(kq_zov_getindexedclass(kq_zov_getnbclass() - 1));
    kq_fuzz_finish();
    return 0;
}
