// Paths (PT3D): the input is read as a file of one chunk, every key and
// a few points between them are played, and the path is copied.
#include "kq_path.h"

#include <initializer_list>

#include "kq_filechunck.h"
#include "kq_fuzz.h"

namespace {

void play(kq_tpath *p)
{
    float x, y, z;
    int ax, ay, az;
    for (int k = 0; k < kq_path_getnbkey(p); k++)
        kq_path_getkey(p, k, &x, &y, &z, &ax, &ay, &az);
    for (float count : {0.0f, 0.5f, 1.75f, -3.25f}) {
        kq_path_setcount(p, count);
        kq_path_getcurrentkey(p, &x, &y, &z, &ax, &ay, &az);
    }
}

} // namespace

int kq_path_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.pth", data, size);
    kq_tpath *r = kq_filechunck_loadfile("fuzz.pth", kq_path_loadchunck);
    if (r != nullptr) {
        play(r);
        kq_tpath *c = kq_path_copy(r);
        kq_path_free(c);
        kq_path_free(r);
    }
    kq_fuzz_finish();
    return 0;
}
