// Pathfinding graphs (PATH): the input is read as a file of one chunk and copied.
#include "kq_pathfind.h"
#include "kq_filechunck.h"
#include "kq_fuzz.h"

int kq_pathfind_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.pfd", data, size);
    kq_tpathfind *r = kq_filechunck_loadfile("fuzz.pfd", kq_pathfind_loadchunck);
    if (r != nullptr) {
        kq_tpathfind *c = kq_pathfind_copy(r);
        kq_pathfind_free(c);
        kq_pathfind_free(r);
    }
    kq_fuzz_finish();
    return 0;
}
