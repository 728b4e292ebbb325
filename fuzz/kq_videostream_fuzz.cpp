// Video files: the input is opened as a KQVD file and every frame is read
// once, looping back to the first, with the sound decoded and then skipped.
#include <cstring>

#include "kq_crunch.h"
#include "kq_fuzz.h"
#include "kq_videostream.h"

namespace {

// A few header bytes may ask for frames of gigabytes: such files are not
// opened, so that the fuzzer's memory limit is not what stops them.
constexpr int64_t kq_fuzz_maxpixels = 1 << 22;
constexpr int64_t kq_fuzz_maxsamples = 1 << 20;
constexpr int kq_fuzz_maxreads = 24;
constexpr int64_t kq_fuzz_pixelsperbyte = 64;

// The int32 payload of the first chunk of tag, 0 without one.
int64_t childvalue(const uint8_t *data, size_t size, const char *tag)
{
    for (size_t at = 0; at + 12 <= size; at++)
        if (std::memcmp(data + at, tag, 4) == 0)
            return static_cast<int32_t>(kq_fuzz_get32(data, size, at + 8));
    return 0;
}

// Modest frames, or frames larger than the whole input can stand for at
// any level, which the reader refuses before it allocates.
bool modest(const uint8_t *data, size_t size)
{
    int64_t x = childvalue(data, size, "SIZX");
    int64_t y = childvalue(data, size, "SIZY");
    int64_t samples = childvalue(data, size, "SAMP");
    int64_t pixels = (x < 0 ? -x : x) * (y < 0 ? -y : y);
    int64_t most = kq_fuzz_pixelsperbyte * kq_crunch_getmaxunpacked(static_cast<int64_t>(size), kq_crunch_typemultiple);
    return (pixels <= kq_fuzz_maxpixels || pixels > most) && samples <= kq_fuzz_maxsamples;
}

} // namespace

int kq_videostream_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.vid", data, size);
    if (modest(data, size)) {
        kq_tvideostream *s = kq_videostream_new();
        if (kq_videostream_open(s, "fuzz.vid", 1) != 0) {
            kq_videostream_setsoundvoice(s, -1);
            for (int i = 0; i < kq_fuzz_maxreads; i++) {
                if (i == kq_fuzz_maxreads / 2)
                    kq_videostream_setsoundvoice(s, 0);
                kq_videostream_read(s);
            }
            kq_videostream_close(s);
        }
        kq_videostream_free(s);
    }
    kq_fuzz_finish();
    return 0;
}
