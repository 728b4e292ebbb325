// The outside picture readers and the .bvo reader: the first byte chooses
// the reader, the rest is its file; a picture read is unpacked and
// converted, as its first pixel access would.
#include <cstdlib>

#include "kq_bitmap.h"
#include "kq_fuzz.h"

namespace {

// Packed data of a few bytes may declare a picture of gigabytes, more than
// the fuzzing heap holds: such inputs are passed over before reading.
constexpr int64_t kq_fuzz_maxbytes = 1 << 20;

struct kq_tfuzzreader {
    const char *name;
    kq_tbitmap *(*load)(const char *name);
};

constexpr kq_tfuzzreader kq_fuzz_readers[] = {
    {"fuzz.tga", kq_bitmap_loadtga}, {"fuzz.bmp", kq_bitmap_loadbmp}, {"fuzz.pcx", kq_bitmap_loadpcx},
    {"fuzz.iff", kq_bitmap_loadiff}, {"fuzz.dds", kq_bitmap_loaddds}, {"fuzz.bvo", kq_bitmap_loadbvo}};
constexpr int kq_fuzz_nbreader = sizeof kq_fuzz_readers / sizeof kq_fuzz_readers[0];

uint32_t get16(const uint8_t *d, size_t size, size_t at)
{
    return kq_fuzz_get32(d, size, at) & 0xffff;
}

uint32_t get16be(const uint8_t *d, size_t size, size_t at)
{
    return at + 1 < size ? static_cast<uint32_t>(d[at] << 8 | d[at + 1]) : 0;
}

// Bytes of the largest picture the header of a packed format may declare
// (the raw formats check their data themselves).
int64_t declared(int reader, const uint8_t *d, size_t size)
{
    switch (reader) {
    case 0: return int64_t{get16(d, size, 12)} * get16(d, size, 14) * 4;
    case 2: {
        int64_t h = int64_t{get16(d, size, 10)} - get16(d, size, 6) + 1;
        return h * get16(d, size, 66);
    }
    case 3: {
        int64_t most = 0;
        for (size_t i = 0; i + 12 <= size; i++)
            if (d[i] == 'B' && d[i + 1] == 'M' && d[i + 2] == 'H' && d[i + 3] == 'D') {
                int64_t n = int64_t{get16be(d, size, i + 8)} * get16be(d, size, i + 10) * 4;
                most = n > most ? n : most;
            }
        return most;
    }
    default: return 0;
    }
}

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
    if (declared(reader, file, n) > kq_fuzz_maxbytes) {
        kq_fuzz_finish();
        return 0;
    }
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
