// An ".xcm" settings stream read into a default executable compiler
// record, written again and that read back into a second one.
#include <cstring>

#include "kq_fuzz.h"
#include "kq_stream.h"
#include "kq_tolvenarexec.h"

int kq_tolvenarexec_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_tstream *stream = kq_stream_new();
    if (size > 0)
        std::memcpy(kq_stream_writebuffer(stream, static_cast<int>(size)), data, size);
    kq_stream_start(stream);
    kq_ttolvenarexec *exec = kq_tolvenar_execnew();
    kq_tolvenar_execread(exec, stream);
    kq_stream_free(stream);
    stream = kq_tolvenar_execwrite(exec);
    kq_ttolvenarexec *again = kq_tolvenar_execnew();
    kq_tolvenar_execread(again, stream);
    kq_stream_free(stream);
    kq_tolvenar_execfree(again);
    kq_tolvenar_execfree(exec);
    kq_fuzz_finish();
    return 0;
}
