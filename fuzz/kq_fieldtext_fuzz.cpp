// Fields in their text form: every line inserted, each key's line read
// back and inserted into a second field, then every control applied.
#include <cstring>

#include "kq_field.h"
#include "kq_fuzz.h"

namespace {

constexpr size_t kq_fuzz_linesize = 512; // the engine's line buffers

} // namespace

int kq_fieldtext_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_tfield *field = kq_field_new();
    kq_tfield *copy = kq_field_new();
    char line[kq_fuzz_linesize];
    size_t at = 0;
    while (at < size) {
        size_t n = 0;
        while (at + n < size && data[at + n] != '\n')
            n++;
        size_t keep = n < kq_fuzz_linesize - 1 ? n : kq_fuzz_linesize - 1;
        std::memcpy(line, data + at, keep);
        line[keep] = 0;
        kq_field_insertkeyline(field, line);
        at += n + 1;
    }
    for (int i = 0; i < field->nbkey; i++) {
        kq_field_getkeyline(field, i, line);
        kq_field_insertkeyline(copy, line);
    }
    kq_field_controlallkey(copy);
    kq_field_free(copy);
    kq_field_free(field);
    kq_fuzz_finish();
    return 0;
}
