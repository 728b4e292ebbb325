// Paths (PT3D): the input is read as a file of one chunk and copied.
#include "kq_path.h"
#include "kq_filechunck.h"
#include "kq_fuzz.h"

int kq_path_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.pth", data, size);
    kq_tpath *r = kq_filechunck_loadfile("fuzz.pth", kq_path_loadchunck);
    if (r != nullptr) {
        kq_tpath *c = kq_path_copy(r);
        kq_path_free(c);
        kq_path_free(r);
    }
    kq_fuzz_finish();
    return 0;
}
