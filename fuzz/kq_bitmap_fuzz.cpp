// BVLD pictures: the input is a .bvf file read by the loader; a small
// picture is then unpacked and converted, as its first pixel access would.
#include "kq_bitmap.h"
#include "kq_fuzz.h"

namespace {

// A frame stream of a few bytes may stand for a picture of gigabytes:
// larger ones are only loaded and freed.
constexpr int64_t kq_fuzz_maxpixels = 1 << 20;

} // namespace

int kq_bitmap_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.bvf", data, size);
    kq_tbitmap *b = kq_bitmap_load("fuzz.bvf");
    if (b != nullptr && static_cast<int64_t>(b->sizex) * b->sizey <= kq_fuzz_maxpixels) {
        kq_bitmap_isalphapresent(b);
        kq_bitmap_convert32(b);
        kq_bitmap_convert12(b);
    }
    kq_bitmap_free(b);
    kq_fuzz_finish();
    return 0;
}
