// The IFF and RIFF chunk finders: each walks the file's chunks of the id
// its first 4 bytes name (and of the common group ids), then the sub-chunks
// inside the first chunk found.
#include <cstring>
#include <initializer_list>

#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_fuzz.h"

namespace {

using kq_tfuzzfinder = int (*)(int handle, int end, const char *id, int start);
constexpr kq_tfuzzfinder finders[] = {kq_filechunck_ifffindchunk, kq_filechunck_ifffindsubchunk,
                                      kq_filechunck_rifffindchunk};
constexpr int kq_fuzz_maxsteps = 256;

// The chunks of one id from start to end; the first one's data bounds.
void walk(int h, kq_tfuzzfinder find, const char *id, int start, int end, int *first, int *firstend)
{
    uint8_t peek[16];
    for (int steps = 0; steps < kq_fuzz_maxsteps; steps++) {
        int length = find(h, end, id, start);
        if (length < 0)
            return;
        int at = kq_file_getpos(h);
        if (first != nullptr && *first < 0) {
            int64_t stop = static_cast<int64_t>(at) + length;
            *first = at;
            *firstend = static_cast<int>(stop < end ? stop : end);
        }
        kq_file_read(h, peek, sizeof peek);
        int64_t next = static_cast<int64_t>(at) + length + (length & 1);
        if (next <= start || next > end)
            return;
        start = static_cast<int>(next);
    }
}

} // namespace

int kq_filechunckiff_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.iff", data, size);
    int end = kq_file_getsize("fuzz.iff");
    int h = -1;
    kq_file_open("fuzz.iff", &h, 1);
    if (h >= 0) {
        char own[5] = {};
        std::memcpy(own, data, size < 4 ? size : 4);
        char inner[5] = {};
        if (size >= 12)
            std::memcpy(inner, data + 8, 4);
        for (kq_tfuzzfinder find : finders) {
            for (const char *id : {static_cast<const char *>(own), "FORM", "RIFF", "LIST", "data"}) {
                int first = -1, firstend = 0;
                walk(h, find, id, 0, end, &first, &firstend);
                // A group's type id comes first; its sub-chunks follow.
                if (first >= 0 && firstend - first > 4)
                    walk(h, find, inner, first + 4, firstend, nullptr, nullptr);
            }
        }
        kq_file_close(h);
    }
    kq_fuzz_finish();
    return 0;
}
