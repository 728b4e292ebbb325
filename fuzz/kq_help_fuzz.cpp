// Help archives (".hlp"): the input is browsed as a help file: mounted,
// its "help.zoz" unpacked and loaded as a class, its "main" looked up,
// then unmounted and the class released. The script itself never runs:
// a break is asked before its first instruction and the debugger ends it.
#include "kq_fuzz.h"
#include "kq_help.h"
#include "kq_zov.h"

namespace {

int kq_help_fuzzterminate(kq_tzov *, int)
{
    return -3;
}

} // namespace

int kq_help_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.hlp", data, size);
    kq_tzovdebugger previous = kq_zov_setdebugger(kq_help_fuzzterminate);
    kq_zov_setdebugstate(1);
    kq_help_browse("fuzz.hlp");
    kq_zov_setdebugstate(0);
    kq_zov_setdebugger(previous);
    kq_fuzz_finish();
    return 0;
}
