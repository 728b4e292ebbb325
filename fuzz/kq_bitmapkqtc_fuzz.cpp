// kqtc decoders of types 0 to 7. Input: the type byte, width and height
// bytes, a byte choosing the target's format, then the data, cut or
// zero-padded to the size of the encoding; a small decoded picture is
// encoded again into a buffer of exactly that size.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kq_bitmap.h"
#include "kq_fuzz.h"

namespace {

constexpr size_t kq_fuzz_headersize = 4;
constexpr int kq_fuzz_nbtype = 8;
constexpr int kq_fuzz_maxside = 64;
constexpr int kq_fuzz_maxencoded = 16 * 16;
constexpr int kq_fuzz_formats[] = {8, 12, 15, 16, 24, 32};

} // namespace

int kq_bitmapkqtc_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    if (size < kq_fuzz_headersize) {
        kq_fuzz_finish();
        return 0;
    }
    const int type = data[0] % kq_fuzz_nbtype;
    const int w = 1 + data[1] % kq_fuzz_maxside;
    const int h = 1 + data[2] % kq_fuzz_maxside;
    const int bits = kq_fuzz_formats[data[3] % (sizeof kq_fuzz_formats / sizeof kq_fuzz_formats[0])];
    kq_tbitmap *b = kq_bitmap_create("fuzz", w, h, bits);
    const int n = kq_bitmap_getkqtcsize(b, type);
    // Exactly the encoding's size, so that a read past it is seen.
    std::vector<uint8_t> stream(static_cast<size_t>(n));
    const size_t given = size - kq_fuzz_headersize;
    std::memcpy(stream.data(), data + kq_fuzz_headersize, given < stream.size() ? given : stream.size());
    kq_bitmap_convertfromkqtc(b, stream.data(), type);
    if (w * h <= kq_fuzz_maxencoded) {
        std::vector<uint8_t> again(static_cast<size_t>(kq_bitmap_getkqtcsize(b, type)));
        if (kq_bitmap_converttokqtc(b, again.data(), type) != static_cast<int>(again.size()))
            std::abort();
    }
    kq_bitmap_free(b);
    kq_fuzz_finish();
    return 0;
}
