// MilkShape MS3D files: the input is read into a scene-assembly record
// (no companion script beside it), which is then freed.
#include "kq_converter3d.h"
#include "kq_fuzz.h"
#include "kq_importer3d.h"

int kq_converter3dms3d_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.ms3d", data, size);
    kq_importer3d_free(kq_converter3d_recordms3d("fuzz.ms3d"));
    kq_fuzz_finish();
    return 0;
}
