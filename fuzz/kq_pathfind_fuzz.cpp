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
        // The way and the search must stay inside whatever was read.
        const int n = kq_pathfind_getnbnode(r) < 64 ? kq_pathfind_getnbnode(r) : 64;
        for (int a = 0; a < n; a++)
            for (int b = 0; b < n; b++)
                kq_pathfind_getnodeway(r, a, b, nullptr, nullptr, nullptr);
        kq_pathfind_findnode3d(r, nullptr, 0, 0, 0, 1, nullptr, nullptr);
        kq_pathfind_findnode2d(r, nullptr, 0, 0, 0, 1, nullptr, nullptr);
        kq_tpathfind *c = kq_pathfind_copy(r);
        kq_pathfind_free(c);
        kq_pathfind_free(r);
    }
    kq_fuzz_finish();
    return 0;
}
