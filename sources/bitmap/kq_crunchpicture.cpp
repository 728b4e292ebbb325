// The picture crunch levels' glue on the bitmap module: level 7 packs and
// unpacks through a bitmap's texture compression, levels 9, 11 and 13 wrap
// the frame encoders of kq_crunchencode.cpp in level 6.
#include "kq_crunchpicture.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kq_bitmap.h"
#include "kq_crunch.h"
#include "kq_mem.h"
#include "kq_scratchbuffer.h"

namespace {

// Moves whole pictures between raw 16-bit pixels and packed byte streams. The packers share one
// contract: *length comes in as the raw byte count and leaves as the bytes written, and a refused
// call leaves both it and the output untouched. The wrapped levels go through one helper, which
// runs a frame encoder into scratch memory and packs that result behind a four-byte size. Level 7
// borrows a temporary bitmap in both directions, and its unpacker advances the caller's two
// cursors even when decoding fails.
constexpr int kq_crunch_sizebytes = 4;

// Writes the low byte first by shifting, so the stream is the same on any host and p needs no
// alignment: 300 is stored as 44, 1, 0, 0.
void kq_crunch_writele32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

using kq_tvideopacker = void (*)(const uint16_t *, const uint16_t *, uint8_t *, int, int, int *, int);

// Levels 9, 11 and 13: the frame stream into a scratch buffer, then its
// size and its level-6 packing.
void kq_video_packwrapped(kq_tvideopacker pack, const uint16_t *current, const uint16_t *reference, uint8_t *out,
                          int sizex, int sizey, int *length, int quantization)
{
    if (length == nullptr || *length <= 0 || out == nullptr)
        return;
    // The scratch block is sized from the raw length because the stream's length is known only
    // after pack has run.
    auto *inner = static_cast<uint8_t *>(kq_scratchbuffer_alloc(kq_crunch_getsize(*length)));
    if (inner == nullptr)
        return;
    // A copy goes to the encoder, which replaces the raw size with the stream length; *length
    // keeps its old value until all output is written.
    int m = *length;
    pack(current, reference, inner, sizex, sizey, &m, quantization);
    kq_crunch_writele32(out, static_cast<uint32_t>(m));
    // Level 6 overwrites its length too, so it gets its own copy. A 1000-byte stream that packs to
    // 600 stores 1000 in front and reports 604.
    int size = m;
    kq_crunch_pack6(inner, out + kq_crunch_sizebytes, 0, &size);
    *length = size + kq_crunch_sizebytes;
    kq_scratchbuffer_dealloc(inner);
}

constexpr char kq_crunch_source[] = "kq_crunch.cpp";
constexpr int kq_crunch_level7tc = 3;

} // namespace

void kq_crunch_pack7(const uint16_t *pixels, uint8_t *destination, int sizex, int sizey, int *length)
{
    // The product is formed in 64 bits, and the limit keeps even four bytes per pixel within an
    // int: 32768 by 16384 is one pixel too many.
    if (length == nullptr || *length <= 0 || pixels == nullptr || destination == nullptr || sizex <= 0 ||
        sizey <= 0 || static_cast<int64_t>(sizex) * sizey > INT32_MAX / 4)
        return;
    kq_tbitmap *b = kq_bitmap_create("Crunch7", sizex, sizey, 16);
    if (b == nullptr)
        return;
    std::memcpy(kq_bitmap_getpicture(b), pixels, 2 * static_cast<size_t>(sizex) * static_cast<size_t>(sizey));
    // The selector is set without naming a bitmap, so it must be in place before the crunch call
    // that follows.
    kq_bitmap_setcrunchtc(kq_crunch_level7tc);
    kq_bitmap_crunch(b, kq_crunch_typekqtc);
    // Size and picture pointer are both asked for after crunching, since they now describe the
    // packed data and not the pixels copied in above.
    const int size = kq_bitmap_getsize(b);
    std::memcpy(destination, kq_bitmap_getpicture(b), static_cast<size_t>(size));
    *length = size;
    kq_bitmap_free(b);
}

void kq_crunch_unpack7(uint8_t **source, uint8_t **destination, int sizex, int sizey, int packedsize)
{
    // A call refused here moves neither cursor, unlike a failed decode further down.
    if (packedsize <= 0 || source == nullptr || *source == nullptr || destination == nullptr ||
        *destination == nullptr || sizex <= 0 || sizey <= 0 || static_cast<int64_t>(sizex) * sizey > INT32_MAX / 4)
        return;
    const size_t n = 2 * static_cast<size_t>(sizex) * static_cast<size_t>(sizey);
    kq_tbitmap *b = kq_bitmap_create("Crunch7", sizex, sizey, 24);
    bool ok = b != nullptr;
    if (ok) {
        // The bitmap reads only its own copy of the packedsize bytes.
        auto *stored = static_cast<uint8_t *>(
            kq_mem_allocdebug(static_cast<unsigned>(packedsize), kq_crunch_source, __LINE__));
        std::memcpy(stored, *source, static_cast<size_t>(packedsize));
        // The picture that came with the new bitmap is released before its pointer is replaced;
        // from then on the bitmap owns the copy.
        kq_mem_deallocdebug(b->picture, kq_crunch_source, __LINE__);
        b->picture = stored;
        b->size = packedsize;
        // Size and crunch type must describe the swapped-in bytes before decrunching, which has
        // only these fields to go by.
        b->crunch = kq_crunch_typekqtc;
        kq_bitmap_decrunch(b);
        kq_bitmap_convert(b, 16);
        // Success is read from the bitmap's final state; the size test keeps the copy of n bytes
        // from reading past the picture.
        ok = b->crunch == 0 && b->bitpixel == 16 && b->picture != nullptr && static_cast<size_t>(b->size) >= n;
    }
    if (ok)
        std::memcpy(*destination, b->picture, n);
    else
        std::memset(*destination, 0, n);
    if (b != nullptr)
        kq_bitmap_free(b);
    *source += packedsize;
    *destination += n;
}

void kq_crunch_pack9(const uint16_t *current, const uint16_t *reference, uint8_t *out, int sizex, int sizey,
                     int *length, int quantization)
{
    // The three wrappers differ only in the encoder they pass; argument checks and the size prefix
    // are left to the helper.
    kq_video_packwrapped(kq_crunch_pack8, current, reference, out, sizex, sizey, length, quantization);
}

void kq_crunch_pack11(const uint16_t *current, const uint16_t *reference, uint8_t *out, int sizex, int sizey,
                      int *length, int quantization)
{
    kq_video_packwrapped(kq_crunch_pack10, current, reference, out, sizex, sizey, length, quantization);
}

void kq_crunch_pack13(const uint16_t *current, const uint16_t *reference, uint8_t *out, int sizex, int sizey,
                      int *length, int quantization)
{
    kq_video_packwrapped(kq_crunch_pack12, current, reference, out, sizex, sizey, length, quantization);
}
