// Materials: the input is read as a material file (one MATE chunk); what
// loads is copied, asked for its properties and written back.
#include <cstring>

#include "kq_bitmap.h"
#include "kq_fuzz.h"
#include "kq_material3d.h"

namespace {

// A packed picture of a few bytes may claim millions of pixels, which the
// normalisation of an old file or of the writer would resize: such files
// are not loaded.
constexpr int64_t kq_fuzz_maxpixels = 1 << 18;

int64_t largest(const uint8_t *data, size_t size, const char *tag)
{
    int64_t most = 0;
    for (size_t at = 0; at + 12 <= size; at++)
        if (std::memcmp(data + at, tag, 4) == 0) {
            int64_t v = static_cast<int32_t>(kq_fuzz_get32(data, size, at + 8));
            v = v < 0 ? -v : v;
            most = v > most ? v : most;
        }
    return most;
}

bool modest(const uint8_t *data, size_t size)
{
    return largest(data, size, "SIZX") * largest(data, size, "SIZY") <= kq_fuzz_maxpixels;
}

} // namespace

int kq_material3d_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.mat", data, size);
    if (modest(data, size)) {
        kq_tmaterial3d *m = kq_material3d_load("fuzz.mat");
        kq_tmaterial3d *c = kq_material3d_copy(m);
        kq_material3d_getmipmap(c);
        kq_material3d_getcompression(c);
        kq_bitmap_isalphapresent(kq_material3d_getbitmap(c));
        kq_fuzz_install("fuzz.out", nullptr, 0); // written in place, in memory
        kq_material3d_save(c, "fuzz.out");
        kq_tmaterial3d *back = kq_material3d_load("fuzz.out");
        kq_material3d_free(back);
        kq_material3d_free(c);
        kq_material3d_free(m);
    }
    kq_fuzz_finish();
    return 0;
}
