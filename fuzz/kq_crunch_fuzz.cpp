// Crunch levels 0 to 6 through the bounded decoder. Input: the level
// byte, the unpacked size (32 bits), a history length byte, then the
// stream; the history bytes stand in front of the destination.
#include <cstring>
#include <vector>

#include "kq_crunch.h"
#include "kq_fuzz.h"

namespace {

constexpr size_t kq_fuzz_headersize = 6;
constexpr int64_t kq_fuzz_beyond = 256; // sizes a little past the most, to reach the short stream
constexpr int64_t kq_fuzz_maxunpacked = 1 << 22;

} // namespace

int kq_crunch_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    if (size < kq_fuzz_headersize) {
        kq_fuzz_finish();
        return 0;
    }
    int level = data[0] % (kq_crunch_typemultiple + 1);
    size_t packed = size - kq_fuzz_headersize;
    int64_t most = kq_crunch_getmaxunpacked(static_cast<int64_t>(packed), level) + kq_fuzz_beyond;
    if (most > kq_fuzz_maxunpacked)
        most = kq_fuzz_maxunpacked;
    int n = static_cast<int>(kq_fuzz_get32(data, size, 1) % static_cast<uint64_t>(most + 1));
    int history = data[5];
    std::vector<uint8_t> source(data + kq_fuzz_headersize, data + size);
    std::vector<uint8_t> out(static_cast<size_t>(history) + static_cast<size_t>(n) + 1);
    for (int i = 0; i < history; i++)
        out[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
    uint8_t *src = source.data();
    uint8_t *dst = out.data() + history;
    kq_crunch_unpackbounded(&src, source.data() + source.size(), &dst, n, level, history);
    kq_fuzz_finish();
    return 0;
}
