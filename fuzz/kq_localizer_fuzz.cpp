// Localized text files: the input loaded into the table, every entry looked
// up by its id and queued as a text subtitle, the queue stepped and emptied.
#include "kq_fuzz.h"
#include "kq_localizer.h"

namespace {

constexpr const char *kq_fuzz_name = "fuzz.txt";

} // namespace

int kq_localizer_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_localizer_install();
    kq_fuzz_install(kq_fuzz_name, data, size);
    kq_localizer_load(kq_fuzz_name);
    unsigned sum = 0; // only keeps the reads alive; may wrap
    for (int i = 0; i < kq_localizer_getnbid(); i++) {
        sum += static_cast<unsigned>(kq_localizer_getnamedid(kq_localizer_getidname(i)));
        sum += static_cast<unsigned>(kq_localizer_getsound(i)[0]) + static_cast<unsigned>(kq_localizer_gettime(i));
        kq_localizer_newunicodesubtitle(kq_localizer_getunicode(i), kq_localizer_gettime(i));
        kq_localizer_setunicode(i, kq_localizer_getunicode(i));
        sum += static_cast<unsigned>(kq_localizer_getcurrentsubtitle());
    }
    kq_localizer_deletecurrentsubtitle();
    kq_localizer_deleteallactivesubtitle();
    kq_localizer_uninstall();
    kq_fuzz_finish();
    return sum == 1 ? 1 : 0;
}
