// Macro programs: the input loaded as a program file, copied, every
// instruction and parameter read back, the strings switched to plain mode.
#include "kq_fuzz.h"
#include "kq_macroscript.h"

namespace {

constexpr const char *kq_fuzz_name = "fuzz.mac";

} // namespace

int kq_macroscript_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install(kq_fuzz_name, data, size);
    kq_tmacroscript *ms = kq_macroscript_load(kq_fuzz_name);
    kq_tmacroscript *copy = kq_macroscript_copy(ms);
    kq_macroscript_optimize(copy);
    unsigned sum = 0; // only keeps the reads alive; may wrap
    for (int i = 0; i < kq_macroscript_getnbinstruction(copy); i++) {
        sum += static_cast<unsigned>(kq_macroscript_getinstructionname(copy, i)[0]);
        kq_macroscript_insertvar(copy, kq_macroscript_getinstructionname(copy, i));
        for (int n = 0; n < kq_macroscript_getnbparameter(copy, i); n++)
            sum += static_cast<unsigned>(kq_macroscript_getstringparameter(copy, i, n)[0]) +
                   static_cast<unsigned>(kq_macroscript_getintparameter(copy, i, n));
    }
    kq_macroscript_free(copy);
    kq_macroscript_free(ms);
    kq_fuzz_finish();
    return sum == 1 ? 1 : 0;
}
