// The DCT and wavelet stream decoders (kqtc types 8 to 11). Input: width
// and height bytes (taken modulo 64, plus 1), the type (8 plus the byte
// modulo 4), the target's pixel format (index into the six), then the
// stream, which the decoder must not read past.
#include <vector>

#include "kq_bitmap.h"
#include "kq_fuzz.h"

namespace {

constexpr size_t kq_fuzz_headersize = 4;
constexpr int kq_fuzz_maxside = 64;
constexpr int kq_fuzz_bits[6] = {8, 12, 15, 16, 24, 32};

} // namespace

int kq_bitmapdct_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    if (size < kq_fuzz_headersize) {
        kq_fuzz_finish();
        return 0;
    }
    int w = data[0] % kq_fuzz_maxside + 1, h = data[1] % kq_fuzz_maxside + 1;
    int type = 8 + data[2] % 4;
    int bits = kq_fuzz_bits[data[3] % 6];
    // A copy of exactly the stream, so that ASan sees a read past it.
    std::vector<uint8_t> stream(data + kq_fuzz_headersize, data + size);
    kq_tbitmap *b = kq_bitmap_create("fuzz", w, h, bits);
    if (type < 10)
        kq_bitmap_convertfromdct(b, stream.data(), static_cast<int>(stream.size()), type);
    else
        kq_bitmap_convertfromwavelet(b, stream.data(), static_cast<int>(stream.size()), type);
    kq_bitmap_free(b);
    kq_fuzz_finish();
    return 0;
}
