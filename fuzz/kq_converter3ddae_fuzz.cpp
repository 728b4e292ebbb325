// COLLADA documents: the input is read into a scene-assembly record (no
// companion script beside it), which is then freed.
#include "kq_converter3d.h"
#include "kq_fuzz.h"
#include "kq_importer3d.h"

int kq_converter3ddae_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.dae", data, size);
    kq_importer3d_free(kq_converter3d_recorddae("fuzz.dae"));
    kq_fuzz_finish();
    return 0;
}
