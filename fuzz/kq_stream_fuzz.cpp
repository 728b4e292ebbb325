// Byte streams: the STRM loader, then the crunched form of the content.
#include "kq_fuzz.h"
#include "kq_stream.h"
#include "kq_streamchunck.h"

int kq_stream_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.stm", data, size);
    kq_tstream *stream = kq_stream_load("fuzz.stm");
    if (stream != nullptr) {
        kq_stream_decrunch(stream);
        kq_stream_free(stream);
    }
    kq_fuzz_finish();
    return 0;
}
