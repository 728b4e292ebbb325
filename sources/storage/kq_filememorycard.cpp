/*
 * Keeps save slots as checksummed, packed records that the driver stores and returns by name.
 * Saving packs the data behind a header and fills in the CRC last, as it covers the other three
 * numbers. Loading has one routine judge the raw block before a size or level from it is used,
 * then unpacks into a new block. No state is kept between calls.
 */
#include "kq_filememorycard.h"

#include <cstddef>
#include <cstring>

#include "kq_crunch.h"
#include "kq_driver.h"
#include "kq_dsp.h"
#include "kq_mem.h"

namespace {

constexpr char kq_file_memorycardmagic[4] = {'S', 'A', 'V', 'E'};
constexpr int kq_file_memorycardmaxlevel = kq_crunch_typemultiple;

// Shifting puts the low byte first whatever the host's own order: 300 is stored as 44, 1, 0, 0.
void kq_file_memorycardput(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t kq_file_memorycardget(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t kq_file_memorycardcrc(const uint8_t *record, int packedsize)
{
    // The 12 header bytes after the checksum count too: with 100 packed bytes, 20 - 8 + 100 = 112
    // bytes are summed from offset 8, up to the record's end at 120.
    const int checked = kq_file_memorycardheadersize - kq_file_memorycardchecked + packedsize;
    return static_cast<uint32_t>(kq_dsp_getcrc(0, record + kq_file_memorycardchecked, checked));
}

// The tests of the load steps in their order: the first failing one gives
// the code.
int kq_file_memorycardcheck(const uint8_t *record, int m)
{
    // Comes before the header reads, which need all 20 bytes; a block of exactly 20 has no stream
    // and fails too.
    if (m <= kq_file_memorycardheadersize)
        return kq_file_memorycard_corrupterror;
    const uint32_t stored = kq_file_memorycardget(record + offsetof(kq_tfilememorycard, checksum));
    const auto unpacked = static_cast<int32_t>(kq_file_memorycardget(record + offsetof(kq_tfilememorycard, size)));
    const uint32_t level = kq_file_memorycardget(record + offsetof(kq_tfilememorycard, level));
    const auto packed = static_cast<int32_t>(kq_file_memorycardget(record + offsetof(kq_tfilememorycard, packedsize)));
    if (std::memcmp(record, kq_file_memorycardmagic, sizeof(kq_file_memorycardmagic)) != 0)
        return kq_file_memorycard_emptyerror;
    // Compared unsigned, so a stored negative level becomes a huge number and fails here as well.
    if (level > static_cast<uint32_t>(kq_file_memorycardmaxlevel))
        return kq_file_memorycard_corrupterror;
    // Bounds the CRC's read below: in a block of 120 bytes, packed may be 1 to 100.
    if (packed < 1 || packed > m - kq_file_memorycardheadersize)
        return kq_file_memorycard_corrupterror;
    if (kq_file_memorycardcrc(record, packed) != stored)
        return kq_file_memorycard_corrupterror;
    // A negative size would become a huge allocation.
    if (unpacked < 0)
        return kq_file_memorycard_corrupterror;
    // So would a size more than the stream can unpack to.
    if (unpacked > kq_crunch_getmaxunpacked(packed, static_cast<int>(level)))
        return kq_file_memorycard_corrupterror;
    return kq_file_memorycard_success;
}

} // namespace

int kq_file_memorycardsave(const char *name, const void *data, int n, int level)
{
    if (n < 0 || (!data && n > 0))
        return kq_file_memorycard_emptyerror;
    if (level < 0)
        level = 0;
    if (level > kq_file_memorycardmaxlevel)
        level = kq_file_memorycardmaxlevel;
    const int capacity = kq_crunch_getsize(n) + kq_file_memorycardheadersize;
    auto *record = static_cast<uint8_t *>(kq_mem_alloc(static_cast<unsigned>(capacity)));
    if (!record)
        return kq_file_memorycard_outputerror;
    // Goes in as the source length; after the call it is taken as the stream's length and decides
    // how much of the record is stored.
    int packed = n;
    // The packers read the source as bytes only.
    auto *source = static_cast<uint8_t *>(const_cast<void *>(data));
    kq_crunch_pack(source, nullptr, record + kq_file_memorycardheadersize, 0, &packed, level);
    std::memcpy(record, kq_file_memorycardmagic, sizeof(kq_file_memorycardmagic));
    kq_file_memorycardput(record + offsetof(kq_tfilememorycard, size), static_cast<uint32_t>(n));
    kq_file_memorycardput(record + offsetof(kq_tfilememorycard, level), static_cast<uint32_t>(level));
    kq_file_memorycardput(record + offsetof(kq_tfilememorycard, packedsize), static_cast<uint32_t>(packed));
    kq_file_memorycardput(record + offsetof(kq_tfilememorycard, checksum), kq_file_memorycardcrc(record, packed));
    const int code = kq_driver_memorycardsave(name, record, packed + kq_file_memorycardheadersize);
    kq_mem_dealloc(record);
    return code;
}

int kq_file_memorycardload(const char *name, void **data, int *size)
{
    void *block = nullptr;
    int m = 0;
    int code = kq_driver_memorycardload(name, &block, &m);
    auto *record = static_cast<uint8_t *>(block);
    // Only a stored slot is examined. A read fault keeps the driver's code, and other answers are
    // reported as an empty slot.
    if (code == kq_driver_slotstored)
        code = (!record || m <= 0) ? kq_file_memorycard_emptyerror : kq_file_memorycardcheck(record, m);
    else if (code != kq_driver_slotreadfault)
        code = kq_file_memorycard_emptyerror;
    void *out = nullptr;
    int unpacked = 0;
    if (code == kq_file_memorycard_success) {
        unpacked = static_cast<int32_t>(kq_file_memorycardget(record + offsetof(kq_tfilememorycard, size)));
        const auto level = static_cast<int>(kq_file_memorycardget(record + offsetof(kq_tfilememorycard, level)));
        const auto packed =
            static_cast<int>(kq_file_memorycardget(record + offsetof(kq_tfilememorycard, packedsize)));
        uint8_t *src = record + kq_file_memorycardheadersize;
        // A record of zero unpacked bytes succeeds with a null block and size 0, so null alone
        // does not mean failure.
        if (unpacked > 0) {
            out = kq_mem_alloc(static_cast<unsigned>(unpacked));
            auto *dst = static_cast<uint8_t *>(out);
            // The checksum vouches only for what was stored: a stream made
            // to match it must still not run past either buffer.
            if (!out || kq_crunch_unpackbounded(&src, src + packed, &dst, unpacked, level) != 0) {
                kq_mem_dealloc(out);
                out = nullptr;
                unpacked = 0;
                code = kq_file_memorycard_corrupterror;
            }
        }
    }
    // Not earlier, because src points into this block while unpacking.
    kq_mem_dealloc(block);
    // Without a data pointer the new block has no owner and is freed at once; the size and code
    // are still reported.
    if (data)
        *data = out;
    else
        kq_mem_dealloc(out);
    if (size)
        *size = unpacked;
    return code;
}
