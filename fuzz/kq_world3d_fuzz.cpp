// Worlds (WRLD): the input is read as a world file without a user reader.
#include "kq_fuzz.h"
#include "kq_world3d.h"

int kq_world3d_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.wld", data, size);
    kq_tworld3d *w = kq_world3d_load("fuzz.wld", nullptr);
    // The repair pass must hold on whatever the reader kept.
    kq_world3d_check(w);
    kq_world3d_free(w);
    kq_fuzz_finish();
    return 0;
}
