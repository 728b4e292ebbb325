// Texture-cache files: the input is a .txc file read by the quality,
// information and variant readers and by the .txc picture reader.
#include "kq_bitmap.h"
#include "kq_fuzz.h"
#include "kq_material3d.h"

int kq_material3dcache_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.txc", data, size);
    kq_material3d_closetexturequality(kq_material3d_openqualitytxc("fuzz.txc"));
    int alpha = 0;
    int side = 0;
    kq_material3d_getinfotxc("fuzz.txc", &alpha, &side);
    // Every stored type at the first size, and one below it.
    for (int type = 0; type < kq_material3d_nbstoredtype; type++) {
        kq_bitmap_free(kq_material3d_loadtxc("fuzz.txc", type, side));
        kq_bitmap_free(kq_material3d_loadtxc("fuzz.txc", type, side / 2));
    }
    kq_bitmap_free(kq_bitmap_loadtxc("fuzz.txc"));
    kq_fuzz_finish();
    return 0;
}
