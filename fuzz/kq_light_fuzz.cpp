// Lights (LIGH): the input is read as a file of one chunk and copied.
#include "kq_light.h"
#include "kq_filechunck.h"
#include "kq_fuzz.h"

int kq_light_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.lgh", data, size);
    kq_tlight *r = kq_filechunck_loadfile("fuzz.lgh", kq_light_loadchunck);
    if (r != nullptr) {
        kq_tlight *c = kq_light_copy(r);
        kq_light_free(c);
        kq_light_free(r);
    }
    kq_fuzz_finish();
    return 0;
}
