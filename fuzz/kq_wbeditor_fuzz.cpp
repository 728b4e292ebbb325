// Window-resource files: the input is loaded into a fresh editor state,
// saved over itself with its two generated sources and loaded again.
#include <cstring>

#include "kq_fuzz.h"
#include "kq_mem.h"
#include "kq_wbeditor.h"

int kq_wbeditor_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.rsc", data, size);
    kq_twbeditor e;
    std::memset(&e, 0, sizeof e);
    kq_wbeditor_clear(&e);
    kq_wbeditor_loadfile(&e, "fuzz.rsc");
    for (int i = 0; i < e.nbressource; i++)
        kq_wbeditor_tidy(&e.ressource[i]);
    kq_wbeditor_uniquenames(&e);
    kq_wbeditor_savefile(&e, "fuzz.rsc");
    kq_wbeditor_loadfile(&e, "fuzz.rsc");
    kq_mem_dealloc(e.ressource);
    kq_fuzz_finish();
    return 0;
}
