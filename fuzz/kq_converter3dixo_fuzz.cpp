// IXO import scripts (".ixo"): the input is read as a script into a
// scene-assembly record, which is then freed.
#include "kq_converter3d.h"
#include "kq_fuzz.h"
#include "kq_importer3d.h"

int kq_converter3dixo_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.ixo", data, size);
    kq_importer3d_free(kq_converter3d_preimportixo("fuzz.ixo"));
    kq_fuzz_finish();
    return 0;
}
