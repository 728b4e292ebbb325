// A per-import field file applied to a scene-assembly record of two
// materials and two objects: the values go into the record, the keys it
// lacks are inserted, and the field is written and read back again.
#include "kq_field.h"
#include "kq_fieldchunck.h"
#include "kq_fuzz.h"
#include "kq_importer3d.h"

int kq_importer3d_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.fld", data, size);
    kq_timporter3d *record = kq_importer3d_new();
    for (const char *name : {"hull", "glass"}) {
        kq_importer3d_materialinsert(record, name);
        kq_importer3d_materialinsertchannel(record, nullptr, "maps/hull.tga", "gt", 255, 1, 2, 3);
    }
    for (const char *name : {"body", "mast"}) {
        kq_importer3d_objinsert(record, name, 0, 0, 0);
        kq_importer3d_faceinsert(record, 0, 0, 0, 1, 0, 0, 0, 1, 0, "hull");
    }
    kq_importer3d_insertfield(record, kq_field_load("fuzz.fld"));
    kq_importer3d_updatefield(record);
    kq_importer3d_updatefield(record);
    kq_importer3d_free(record);
    kq_fuzz_finish();
    return 0;
}
