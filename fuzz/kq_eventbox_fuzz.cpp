// Trigger boxes (EVTB): the input is read as a single-box file and copied.
#include "kq_eventbox.h"
#include "kq_fuzz.h"

int kq_eventbox_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.evb", data, size);
    kq_teventbox *b = kq_eventbox_load("fuzz.evb");
    if (b != nullptr) {
        kq_teventbox *c = kq_eventbox_copy(b);
        kq_eventbox_free(c);
        kq_eventbox_free(b);
    }
    kq_fuzz_finish();
    return 0;
}
