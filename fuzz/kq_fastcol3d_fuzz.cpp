// Collision meshes (FCOL): the input is read as a mesh file, then walked
// from an unknown face and across its links.
#include "kq_fastcol3d.h"
#include "kq_fuzz.h"

int kq_fastcol3d_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.fcl", data, size);
    kq_tfastcol3d *m = kq_fastcol3d_load("fuzz.fcl");
    if (m != nullptr) {
        int last = -1;
        for (int k = 0; k < 6; k++) {
            float x = static_cast<float>(k * 7 - 10), y = -1.0f, z = static_cast<float>(k * 3);
            kq_fastcol3d_test(m, &last, x, 0.0f, z, &x, &y, &z);
        }
        kq_fastcol3d_free(m);
    }
    kq_fuzz_finish();
    return 0;
}
