// The outside picture readers and the .bvo reader: the first byte chooses
// the reader, the rest is its file; a picture read is unpacked and
// converted, as its first pixel access would.
#include <cstdlib>

#include "kq_bitmap.h"
#include "kq_fuzz.h"

namespace {

// The readers refuse a declared size their data cannot make; a picture
// read is unpacked and converted only up to this size.
constexpr int64_t kq_fuzz_maxbytes = 1 << 20;

struct kq_tfuzzreader {
    const char *name;
    kq_tbitmap *(*load)(const char *name);
};

constexpr kq_tfuzzreader kq_fuzz_readers[] = {
    {"fuzz.tga", kq_bitmap_loadtga}, {"fuzz.bmp", kq_bitmap_loadbmp}, {"fuzz.pcx", kq_bitmap_loadpcx},
    {"fuzz.iff", kq_bitmap_loadiff}, {"fuzz.dds", kq_bitmap_loaddds}, {"fuzz.bvo", kq_bitmap_loadbvo}};
constexpr int kq_fuzz_nbreader = sizeof kq_fuzz_readers / sizeof kq_fuzz_readers[0];

} // namespace

int kq_bitmapformats_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    if (size < 1) {
        kq_fuzz_finish();
        return 0;
    }
    const int reader = data[0] % kq_fuzz_nbreader;
    const uint8_t *file = data + 1;
    const size_t n = size - 1;
    kq_fuzz_install(kq_fuzz_readers[reader].name, file, n);
    kq_tbitmap *b = kq_fuzz_readers[reader].load(kq_fuzz_readers[reader].name);
    if (b != nullptr && kq_bitmap_calculatepixelsize(b->sizex, b->sizey, 32) <= kq_fuzz_maxbytes) {
        kq_bitmap_decrunch(b);
        kq_bitmap_convert32(b);
    }
    kq_bitmap_free(b);
    kq_fuzz_finish();
    return 0;
}
