// Level files (a world file holding a BASE chunk): the input is loaded as a
// level, every bundle unpacked, and the level freed.
#include "kq_base.h"
#include "kq_fuzz.h"

int kq_base_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.bse", data, size);
    kq_tbase *level = kq_base_load("fuzz.bse");
    for (int i = 0; i < kq_base_getnbbundle(level); i++)
        kq_base_getbundlepointer(level, i);
    kq_base_free(level);
    kq_fuzz_finish();
    return 0;
}
