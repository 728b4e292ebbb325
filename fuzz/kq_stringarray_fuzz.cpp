// String tables (SARR): loaded, every text looked up by its hash chain.
#include "kq_fuzz.h"
#include "kq_stringarray.h"
#include "kq_stringarraychunck.h"

int kq_stringarray_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.sar", data, size);
    kq_tstringarray *table = kq_stringarray_load("fuzz.sar");
    if (table != nullptr) {
        int n = kq_stringarray_getnbstring(table);
        for (int i = 0; i < n; i++) {
            const char *text = kq_stringarray_getstring(table, i);
            if (text == nullptr)
                continue;
            // The chains a load keeps end: a group walked past every entry loops.
            int steps = 0;
            for (int k = kq_stringarray_getstringindex(table, text); k >= 0 && steps <= n; steps++)
                k = kq_stringarray_getnextstringindex(table, k);
            if (steps > n)
                __builtin_trap();
            kq_stringarray_getstringindexcase(table, text);
        }
        kq_stringarray_free(table);
    }
    kq_fuzz_finish();
    return 0;
}
