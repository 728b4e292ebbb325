// The libFuzzer entry of one target: KQ_FUZZ_ENTRY names its fuzzone.
#include "kq_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KQ_FUZZ_ENTRY(data, size);
    return 0;
}
