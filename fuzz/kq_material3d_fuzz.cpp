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

} // namespace

int kq_material3d_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.mat", data, size);
    if (kq_fuzz_modestpicture(data, size, kq_fuzz_maxpixels)) {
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
