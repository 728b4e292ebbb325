// Fields in their chunk form (FIEL and the older layouts). A field read
// whole and taken apart in memory must be the one its chunk opens read.
#include <cstdlib>
#include <cstring>
#include <string>

#include "kq_field.h"
#include "kq_fieldchunck.h"
#include "kq_fuzz.h"

namespace {

void dump(std::string *out, const kq_tfield *f)
{
    if (f == nullptr) {
        out->append("-");
        return;
    }
    out->append(f->name).append("|").append(std::to_string(f->nbkey));
    for (int i = 0; i < f->nbkey; i++) {
        const kq_tfieldkey &k = f->key[i];
        out->append("{").append(k.name).append(",").append(k.value).append(",").append(k.control);
        out->append(",").append(std::to_string(k.id)).append(",").append(std::to_string(k.color)).append(",");
        dump(out, k.field);
        out->append("}");
    }
    for (int d = 0; d < 2; d++)
        if (f->storeddocument[d] != nullptr)
            out->append(reinterpret_cast<const char *>(f->storeddocument[d]),
                        static_cast<size_t>(f->storeddocumentsize[d]));
    out->append(f->texteditor != nullptr ? "|doc" : "|nodoc");
}

std::string loaded(int whole)
{
    kq_field_setwholeread(whole);
    kq_tfield *field = kq_field_load("fuzz.fie");
    std::string d;
    dump(&d, field);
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
