#ifndef KQ_FILEMEMORYCARD_H
#define KQ_FILEMEMORYCARD_H

// Save-slot records: a 20-byte header "SAVE", a CRC-32 over everything
// after it, the unpacked size, the crunch level and the packed size, then
// one crunch stream. The driver stores the record under the slot's name.

#include <cstdint>

enum kq_tfilememorycardcode : int {
    kq_file_memorycard_success = 0,
    kq_file_memorycard_emptyerror = 1,
    kq_file_memorycard_inputerror = 2,
    kq_file_memorycard_corrupterror = 3,
    kq_file_memorycard_fullerror = 4,
    kq_file_memorycard_outputerror = 5
};

// The header as stored; integers little-endian.
struct kq_tfilememorycard {
    char magic[4];        // "SAVE"
    uint32_t checksum;    // kq_dsp_getcrc from 0 over offset 8 to the end
    int32_t size;         // U: bytes before packing
    int32_t level;        // 0 to 6
    int32_t packedsize;   // P
};
static_assert(sizeof(kq_tfilememorycard) == 20, "save-slot header is 20 bytes in the slot");

constexpr int kq_file_memorycardheadersize = static_cast<int>(sizeof(kq_tfilememorycard));
constexpr int kq_file_memorycardchecked = static_cast<int>(2 * sizeof(uint32_t)); // offset where the CRC starts

// Packs n bytes at level (clamped to 0 to 6) into a record and hands it to
// the driver: code 0, 1, 4 or 5. Null data or a negative n gives code 1.
int kq_file_memorycardsave(const char *name, const void *data, int n, int level);
// Code 0 with a new tracked block of the unpacked bytes (the caller frees
// it) and its size; codes 1 to 3 with null and 0.
int kq_file_memorycardload(const char *name, void **data, int *size);

#endif
