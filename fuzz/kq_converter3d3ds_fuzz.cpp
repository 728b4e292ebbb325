// 3D Studio files: the input is read into a scene-assembly record at the
// "pivot" centre mode, so that the keyframer's expansions run too, and
// freed again.
#include "kq_converter3d.h"
#include "kq_field.h"
#include "kq_fuzz.h"
#include "kq_importer3d.h"
#include "kq_str.h"
#include "kq_sys.h"

#include <string>

int kq_converter3d3ds_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_tfield *system = kq_sys_getfield();
    const int key = system != nullptr ? kq_field_getkeyindex(system, "importer_center") : -1;
    const std::string before = key >= 0 ? system->key[key].value : "";
    if (key >= 0)
        kq_str_copy(system->key[key].value, "pivot");
    kq_fuzz_install("fuzz.3ds", data, size);
    kq_importer3d_free(kq_converter3d_record3ds("fuzz.3ds"));
    if (key >= 0)
        kq_str_copy(system->key[key].value, before.c_str());
    kq_fuzz_finish();
    return 0;
}
