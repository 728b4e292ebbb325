// GIF pictures: the input is a .gif file read by the loader.
#include "kq_bitmap.h"
#include "kq_fuzz.h"

int kq_bitmapgif_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    // The reader refuses an image its data cannot make before allocating.
    kq_fuzz_install("fuzz.gif", data, size);
    kq_bitmap_free(kq_bitmap_loadgif("fuzz.gif"));
    kq_fuzz_finish();
    return 0;
}
