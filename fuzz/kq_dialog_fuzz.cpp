// Dialogue files: the input loaded against a localized table of two ids,
// every actor's keys checked and skipped, its lines started and the
// actions run, the tables emptied.
#include <cstring>

#include "kq_dialog.h"
#include "kq_file.h"
#include "kq_fuzz.h"
#include "kq_localizer.h"

namespace {

constexpr const char *kq_fuzz_name = "fuzz.dlg";
constexpr const char *kq_fuzz_table = "fuzztable.txt";
// UTF-16LE: "greet(,hi,5)" and "bye(,b,0)" after the mark.
constexpr char16_t kq_fuzz_texts[] = u"\xfeffgreet(\"\",\"hi\",5)\nbye(\"\",\"b\",0)\n";

} // namespace

int kq_dialog_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_localizer_install();
    kq_fuzz_install(kq_fuzz_table, reinterpret_cast<const uint8_t *>(kq_fuzz_texts), sizeof kq_fuzz_texts - 2);
    kq_localizer_load(kq_fuzz_table);
    kq_dialog_install();
    kq_fuzz_install(kq_fuzz_name, data, size);
    kq_dialog_load(kq_fuzz_name);
    unsigned sum = 0; // only keeps the reads alive; may wrap
    for (int a = 0; a < kq_dialog_getnbactor(); a++) {
        sum += static_cast<unsigned>(kq_dialog_getactorindex(kq_dialog_getactorname(a)));
        sum += static_cast<unsigned>(kq_dialog_checkcurrentkey(a) + kq_dialog_skipcurrentkey(a));
        sum += static_cast<unsigned>(kq_dialog_isdialogready(a));
        kq_dialog_activate(a, -2);
        kq_dialog_manage();
        kq_dialog_activate(-1, -1);
    }
    sum += static_cast<unsigned>(kq_dialog_isonedialogready());
    kq_dialog_uninstall();
    kq_localizer_uninstall();
    kq_fuzz_finish();
    return sum == 1 ? 1 : 0;
}
