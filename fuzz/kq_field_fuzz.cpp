// Fields in their chunk form (FIEL and the older layouts). A field read
// whole and taken apart in memory must be the one its chunk opens read.
#include <cstdlib>
#include <string>

#include "kq_field.h"
#include "kq_fieldchunck.h"
#include "kq_fuzz.h"

namespace {

std::string loaded(int whole)
{
    kq_field_setwholeread(whole);
    kq_tfield *field = kq_field_load("fuzz.fie");
    std::string d = kq_fuzz_fieldtext(field);
    if (field != nullptr)
        kq_field_free(field);
    kq_field_setwholeread(1);
    return d;
}

} // namespace

int kq_field_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.fie", data, size);
    if (loaded(1) != loaded(0))
        std::abort();
    kq_fuzz_finish();
    return 0;
}
