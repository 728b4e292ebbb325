// Fields in their chunk form (FIEL and the older layouts).
#include "kq_field.h"
#include "kq_fieldchunck.h"
#include "kq_fuzz.h"

int kq_field_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.fie", data, size);
    kq_tfield *field = kq_field_load("fuzz.fie");
    if (field != nullptr)
        kq_field_free(field);
    kq_fuzz_finish();
    return 0;
}
