// Level bundles: a packed bundle unpacked on access. Input: the method
// byte (1 to 6), the unpacked size (32 bits, at most 1 MiB), then the
// packed stream.
#include "kq_base.h"
#include "kq_crunch.h"
#include "kq_fuzz.h"
#include "kq_mem.h"
#include "kq_xarray.h"

namespace {

constexpr size_t kq_fuzz_headersize = 5;
constexpr uint32_t kq_fuzz_maxsize = 1u << 20;

} // namespace

int kq_basebundle_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    if (size <= kq_fuzz_headersize) {
        kq_fuzz_finish();
        return 0;
    }
    kq_tbase level = {};
    int i = kq_base_insertbundle(&level, "fuzz");
    int packed = static_cast<int>(size - kq_fuzz_headersize);
    auto *stream = static_cast<uint8_t *>(kq_mem_copyallocdebug(data + kq_fuzz_headersize, packed, "fuzz", 0));
    kq_base_setbundledata(&level, i, stream, packed);
    auto *b = static_cast<kq_tbasebundle *>(kq_xarray_getcell(level.bundle, i, 0));
    b->crunch = 1 + data[0] % kq_crunch_typemultiple;
    b->size = static_cast<int>(kq_fuzz_get32(data, size, 1) % (kq_fuzz_maxsize + 1));
    uint8_t *p = kq_base_getbundlepointer(&level, i);
    if (p != nullptr && b->size > 0) {
        volatile uint8_t last = p[b->size - 1];
        (void)last;
    }
    kq_base_freebundle(&level);
    kq_fuzz_finish();
    return 0;
}
