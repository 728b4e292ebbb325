// JPEG pictures: the input is a .jpg file read by the file-name loader; a
// small picture is then written again into a memory file and read back.
#include "kq_bitmap.h"
#include "kq_file.h"
#include "kq_fuzz.h"
#include "kq_megalib.h"

namespace {

// A header of a few bytes may declare a picture of gigabytes: larger ones
// are only loaded and freed.
constexpr int64_t kq_fuzz_maxpixels = 1 << 20;

} // namespace

int kq_megalibjpeg_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.jpg", data, size);
    kq_tbitmap *b = kq_megalib_jpegloadbitmap("fuzz.jpg");
    if (b != nullptr && static_cast<int64_t>(b->sizex) * b->sizey <= kq_fuzz_maxpixels) {
        kq_filememory_directcreate("again.jpg");
        if (kq_megalib_jpegsavebitmap(b, "again.jpg") == 0)
            kq_bitmap_free(kq_megalib_jpegloadbitmap("again.jpg"));
        kq_filememory_uninstall("again.jpg");
    }
    kq_bitmap_free(b);
    kq_fuzz_finish();
    return 0;
}
