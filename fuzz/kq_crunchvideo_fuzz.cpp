// Frame streams of levels 8 to 13 through the bounded video decoders, and
// level-7 streams. Input: the level, the width and height bytes, a flags
// byte (bit 0: a reference picture, bit 1: a level-7 stream of the input's
// rest, the level byte unused), then the stream.
#include <vector>

#include "kq_crunch.h"
#include "kq_crunchpicture.h"
#include "kq_fuzz.h"

namespace {

constexpr size_t kq_fuzz_headersize = 4;
constexpr int kq_fuzz_maxside = 72;

} // namespace

int kq_crunchvideo_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    if (size < kq_fuzz_headersize) {
        kq_fuzz_finish();
        return 0;
    }
    int level = kq_crunch_typevideo + data[0] % (kq_crunch_nbtype - kq_crunch_typevideo);
    int sizex = data[1] % (kq_fuzz_maxside + 1);
    int sizey = data[2] % (kq_fuzz_maxside + 1);
    bool withreference = (data[3] & 1) != 0;
    size_t pixels = static_cast<size_t>(sizex) * static_cast<size_t>(sizey);
    std::vector<uint8_t> source(data + kq_fuzz_headersize, data + size);
    std::vector<uint16_t> picture(pixels + 1, 0xAAAA);
    std::vector<uint16_t> reference(pixels + 1);
    for (size_t i = 0; i < reference.size(); i++)
        reference[i] = static_cast<uint16_t>(i * 0x0821);
    uint8_t none = 0;
    uint8_t *src = source.empty() ? &none : source.data();
    const uint8_t *srcend = src + source.size();
    uint16_t *dst = picture.data();
    const uint16_t *ref = withreference ? reference.data() : nullptr;
    int length = static_cast<int>(2 * pixels) + 1;
    if ((data[3] & 2) != 0) {
        auto *out = reinterpret_cast<uint8_t *>(picture.data());
        kq_crunch_unpack7(&src, &out, sizex, sizey, static_cast<int>(source.size()));
    } else if (level % 2 == 0)
        kq_crunch_unpackvideobounded(&src, srcend, ref, &dst, sizex, sizey, length, level);
    else
        kq_crunch_unpackwrappedbounded(&src, srcend, ref, &dst, sizex, sizey, length, level);
    kq_fuzz_finish();
    return 0;
}
