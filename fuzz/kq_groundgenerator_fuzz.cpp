// Terrain generator files (GRND): the input is loaded into the generator's
// state as a ".gnd" file, then everything it read is freed.
#include "kq_fuzz.h"
#include "kq_groundgenerator.h"

int kq_groundgenerator_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.gnd", data, size);
    kq_groundgenerator_install();
    kq_groundgenerator_load("fuzz.gnd");
    kq_groundgenerator_free();
    kq_groundgenerator_uninstall();
    kq_fuzz_finish();
    return 0;
}
