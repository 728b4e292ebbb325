// GIF pictures: the input is a .gif file read by the loader.
#include "kq_bitmap.h"
#include "kq_fuzz.h"

namespace {

// A few bytes of LZW data may stand for a picture larger than the fuzzing
// heap: such inputs are passed over before reading.
constexpr int64_t kq_fuzz_maxpixels = 1 << 22;

// The image the reader will meet: the first separator after the global table.
int64_t declared(const uint8_t *d, size_t size)
{
    if (size < 13)
        return 0;
    size_t at = 13 + ((d[10] & 128) != 0 ? 3u << ((d[10] & 7) + 1) : 0);
    while (at < size && d[at] != 44)
        at++;
    uint32_t w = kq_fuzz_get32(d, size, at + 5) & 0xffff;
    uint32_t h = kq_fuzz_get32(d, size, at + 7) & 0xffff;
    return int64_t{w} * h;
}

} // namespace

int kq_bitmapgif_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    if (declared(data, size) <= kq_fuzz_maxpixels) {
        kq_fuzz_install("fuzz.gif", data, size);
        kq_bitmap_free(kq_bitmap_loadgif("fuzz.gif"));
    }
    kq_fuzz_finish();
    return 0;
}
