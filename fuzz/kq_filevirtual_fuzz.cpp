// Virtual-file images (FVRT): mounted at offset 0 and from the trailer,
// every stored name opened and read to its end.
#include <initializer_list>
#include <vector>

#include "kq_file.h"
#include "kq_filevirtual.h"
#include "kq_fuzz.h"

int kq_filevirtual_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.img", data, size);
    std::vector<uint8_t> buffer;
    // Both mounts use the same memory file; the first image is deleted before the second is
    // inserted.
    for (int offset : {0, -1}) {
        kq_tfilevirtual *image = kq_filevirtual_insert("fuzz.img", offset, "", 0);
        if (image == nullptr)
            continue;
        int n = kq_filevirtual_getnbfile(image);
        for (int i = 0; i < n; i++) {
            const char *name = kq_filevirtual_getfilename(image, i);
            if (name == nullptr)
                continue;
            // Reset for each name, so a failed open is not mistaken for the previous handle.
            int h = -1;
            kq_file_open(name, &h, 1);
            if (h < 0)
                continue;
            int stored = kq_filevirtual_getfilesize(image, i);
            // A stored size of 0 or less still leaves one byte, which the single-byte reads below
            // need.
            buffer.resize(stored > 0 ? static_cast<size_t>(stored) : 1);
            kq_file_read(h, buffer.data(), stored);
            kq_file_seek(h, 0, 0);
            // Stops at the first short read or at position 64: a 10-byte file ends on the eleventh
            // read.
            while (kq_file_read(h, buffer.data(), 1) == 1 && kq_file_getpos(h) < 64) {
            }
            kq_file_close(h);
        }
        kq_filevirtual_delete(image);
    }
    kq_fuzz_finish();
    return 0;
}
