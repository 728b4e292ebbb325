// Crunch type 7 (kqtc data behind a prefix, at level 6), type 14 (the
// smallest candidate) and the old prefix-less layouts of types 7 to 9.
#include <climits>
#include <cstring>
#include <utility>

#include "kq_bitmap.h"
#include "kq_crunch.h"
#include "kq_mem.h"

namespace {

constexpr char kq_bitmapcrunch7_source[] = "kq_bitmap";
constexpr int kq_bitmapcrunch7_prefix = 8;
constexpr int kq_bitmapcrunch7_level = kq_crunch_typemultiple;
constexpr int kq_bitmapcrunch7_nbtype = 12;
constexpr int kq_bitmapcrunch7_search = 12;
constexpr int kq_bitmapcrunch7_selectorreset = 8;
constexpr int kq_bitmapcrunch7_maxerror = 47;

// kqtc type by selector, without and with alpha.
constexpr int kq_bitmapcrunch7_bytype[kq_bitmapcrunch7_nbtype][2] = {
    {0, 2}, {0, 1}, {0, 2}, {3, 4}, {3, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 9}, {8, 9}, {10, 11}, {10, 11}};

// Per kqtc type: bits of the packed record (0: 32 with alpha, else 24),
// which alpha test it fits (1 without, 2 with, 3 both), whether the search
// measures its error, and whether its encoding always has its full size.
struct kq_tcrunch7type {
    int bits;
    int fit;
    bool measured;
    bool fixed;
};
constexpr kq_tcrunch7type kq_bitmapcrunch7_types[kq_bitmapcrunch7_nbtype] = {
    {24, 1, true, true},  {32, 2, true, true},   {32, 2, true, true},   {24, 1, false, true},
    {32, 2, false, true}, {8, 3, true, true},    {0, 3, true, true},    {0, 3, true, true},
    {24, 1, false, false}, {32, 2, false, false}, {24, 1, false, false}, {32, 2, false, false}};

// Longest input whose packing buffer still fits an int.
constexpr int kq_bitmapcrunch7_maxpack = (INT32_MAX - 64) / 2;

uint8_t *clearblock(int64_t n)
{
    return static_cast<uint8_t *>(
        kq_mem_clearallocdebug(static_cast<int>(n > 0 ? n : 1), kq_bitmapcrunch7_source, __LINE__));
}

void release(void *p)
{
    if (p != nullptr)
        kq_mem_deallocdebug(p, kq_bitmapcrunch7_source, __LINE__);
}

// The prefix is little-endian on every host.
int32_t readle(const uint8_t *p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void writele(uint8_t *p, int32_t v)
{
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<uint8_t>(u >> (8 * i));
}

int recordbits(int type, bool alpha)
{
    int bits = kq_bitmapcrunch7_types[type].bits;
    return bits != 0 ? bits : (alpha ? 32 : 24);
}

int64_t rawsize(const kq_tbitmap *b)
{
    return kq_bitmap_calculatepixelsize(b->sizex, b->sizey, b->bitpixel);
}

// Level-6 length of the n bytes of data.
int packedlength(uint8_t *data, int n)
{
    uint8_t *scratch = clearblock(kq_crunch_getsize(n));
    int size = n;
    kq_crunch_pack(data, nullptr, scratch, 0, &size, kq_bitmapcrunch7_level);
    release(scratch);
    return size;
}

// Every trial encodes and decodes its own copy, so a type-5 palette stays
// in the trial and the decoding uses the palette that encoding made.
int searchtype(kq_tbitmap *bitmap, bool alpha)
{
    int bestsize = INT32_MAX;
    int besttype = -1;
    for (int t = 0; t < kq_bitmapcrunch7_nbtype; t++) {
        const kq_tcrunch7type &k = kq_bitmapcrunch7_types[t];
        if ((k.fit & (alpha ? 2 : 1)) == 0)
            continue;
        int n = kq_bitmap_getkqtcsize(bitmap, t);
        if (n <= 0 || n > kq_bitmapcrunch7_maxpack)
            continue;
        kq_tbitmap *trial = kq_bitmap_copy(bitmap);
        uint8_t *data = clearblock(n);
        kq_bitmap_converttokqtc(trial, data, t);
        bool keep = true;
        if (k.measured) {
            kq_bitmap_convertfromkqtc(trial, data, t);
            keep = kq_bitmap_getquality(trial, bitmap, INT32_MAX) <= kq_bitmapcrunch7_maxerror;
        }
        if (keep) {
            int size = packedlength(data, n);
            if (size < bestsize) {
                bestsize = size;
                besttype = t;
            }
        }
        release(data);
        kq_bitmap_free(trial);
    }
    if (besttype >= 0)
        return besttype;
    return alpha ? kq_kqtc_dctalpha : kq_kqtc_dct;
}

// Decodes n bytes of kqtc data into the raw picture of the record.
void decodekqtc(kq_tbitmap *b, const uint8_t *data, int n, int type)
{
    if (type == kq_kqtc_dct || type == kq_kqtc_dctalpha)
        kq_bitmap_convertfromdct(b, data, n, type);
    else if (type == kq_kqtc_wavelet || type == kq_kqtc_waveletalpha)
        kq_bitmap_convertfromwavelet(b, data, n, type);
    else
        kq_bitmap_convertfromkqtc(b, data, type);
}

// A stored kqtc type, length and depth the packer could have written.
bool prefixfits(kq_tbitmap *b, int type, int length, int *room)
{
    if (type < 0 || type >= kq_bitmapcrunch7_nbtype)
        return false;
    const kq_tcrunch7type &k = kq_bitmapcrunch7_types[type];
    bool depth = k.bits != 0 ? b->bitpixel == k.bits : (b->bitpixel == 24 || b->bitpixel == 32);
    *room = kq_bitmap_getkqtcsize(b, type);
    return depth && *room > 0 && length >= 0 && length <= *room && (!k.fixed || length == *room);
}

// The fewest unpacked bytes a whole stream of the type takes for the picture.
int64_t wholelength(kq_tbitmap *b, int type, int room)
{
    if (type == kq_kqtc_dct || type == kq_kqtc_dctalpha)
        return kq_bitmap_getdctstreamsize(b, nullptr, 0, type);
    if (type == kq_kqtc_wavelet || type == kq_kqtc_waveletalpha)
        return kq_bitmap_getwaveletstreamsize(b, type);
    return room;
}

// Prefix and length checked against the stored bytes, before anything of
// the picture's size is allocated.
bool storedfits(kq_tbitmap *b, int *type, int *length, int *room)
{
    if (b->picture == nullptr || b->size < kq_bitmapcrunch7_prefix)
        return false;
    *type = readle(b->picture);
    *length = readle(b->picture + 4);
    if (!prefixfits(b, *type, *length, room))
        return false;
    const int64_t whole = wholelength(b, *type, *room);
    return whole > 0 && *length >= whole &&
           *length <= kq_crunch_getmaxunpacked(b->size - kq_bitmapcrunch7_prefix, kq_bitmapcrunch7_level);
}

// The kqtc type of an old type 7 (kqtc 3 or 4), 8 (DCT 8 or 9) or 9 (VQ 2 x 2).
int oldtype(const kq_tbitmap *b)
{
    bool deep = b->bitpixel != 24;
    return b->crunch == kq_bitmap_crunchkqtc       ? (deep ? kq_kqtc_color8x8alpha : kq_kqtc_color8x8)
           : b->crunch == kq_bitmap_crunchkqtc + 1 ? (deep ? kq_kqtc_dctalpha : kq_kqtc_dct)
                                                   : kq_kqtc_vq2x2;
}

} // namespace

bool kq_bitmap_isv2055whole(const kq_tbitmap *bitmap)
{
    if (bitmap == nullptr || bitmap->crunch < kq_bitmap_crunchkqtc || bitmap->crunch > kq_bitmap_crunchkqtc + 2)
        return false;
    int length = kq_bitmap_getkqtcsize(const_cast<kq_tbitmap *>(bitmap), oldtype(bitmap));
    return length > 0 && length <= kq_crunch_getmaxunpacked(bitmap->size, kq_bitmapcrunch7_level);
}

bool kq_bitmap_iscrunchtcwhole(const kq_tbitmap *bitmap)
{
    if (bitmap == nullptr || bitmap->crunch != kq_bitmap_crunchkqtc)
        return false;
    int type = 0, length = 0, room = 0;
    return storedfits(const_cast<kq_tbitmap *>(bitmap), &type, &length, &room);
}

void kq_bitmap_crunchtc(kq_tbitmap *bitmap)
{
    if (bitmap == nullptr || bitmap->crunch == kq_bitmap_crunchkqtc)
        return;
    bool alpha = kq_bitmap_isalphapresent(bitmap) != 0;
    int selector = ptr_tglobalbitmap.crunchtc;
    if (selector < 0 || selector > kq_bitmapcrunch7_search)
        return;
    kq_bitmap_decrunch(bitmap);
    if (bitmap->crunch != kq_bitmap_crunchraw)
        return;
    int type = selector == kq_bitmapcrunch7_search ? searchtype(bitmap, alpha)
                                                   : kq_bitmapcrunch7_bytype[selector][alpha ? 1 : 0];
    int n = kq_bitmap_getkqtcsize(bitmap, type);
    if (n <= 0 || n > kq_bitmapcrunch7_maxpack)
        return;
    uint8_t *data = clearblock(n);
    int m = kq_bitmap_converttokqtc(bitmap, data, type);
    if (m < 0 || m > n)
        m = n;
    uint8_t *stored = clearblock(static_cast<int64_t>(kq_crunch_getsize(m)) + kq_bitmapcrunch7_prefix);
    int size = m;
    kq_crunch_pack(data, nullptr, stored + kq_bitmapcrunch7_prefix, 0, &size, kq_bitmapcrunch7_level);
    release(data);
    writele(stored, type);
    writele(stored + 4, m);
    size += kq_bitmapcrunch7_prefix;
    stored = static_cast<uint8_t *>(
        kq_mem_reallocdebug(stored, static_cast<unsigned>(size), kq_bitmapcrunch7_source, __LINE__));
    release(bitmap->picture);
    bitmap->picture = stored;
    bitmap->size = size;
    bitmap->bitpixel = recordbits(type, alpha);
    bitmap->crunch = kq_bitmap_crunchkqtc;
    ptr_tglobalbitmap.crunchtc = kq_bitmapcrunch7_selectorreset;
}

// A prefix or stream the packer cannot have written leaves a zeroed raw
// picture of the record's own depth.
void kq_bitmap_decrunchtc(kq_tbitmap *bitmap)
{
    if (bitmap == nullptr || bitmap->crunch != kq_bitmap_crunchkqtc)
        return;
    int64_t n = rawsize(bitmap);
    if (n <= 0 || n > INT32_MAX)
        return;
    bitmap->crunch = kq_bitmap_crunchraw;
    int type = -1, length = 0, room = 0;
    bool ok = storedfits(bitmap, &type, &length, &room);
    uint8_t *data = nullptr;
    if (ok) {
        data = clearblock(room);
        uint8_t *src = bitmap->picture + kq_bitmapcrunch7_prefix;
        uint8_t *dst = data;
        ok = kq_crunch_unpackbounded(&src, bitmap->picture + bitmap->size, &dst, length,
                                     kq_bitmapcrunch7_level) == 0;
    }
    // A DCT stream whose blocks end before the last macroblock is damaged.
    if (ok && (type == kq_kqtc_dct || type == kq_kqtc_dctalpha))
        ok = kq_bitmap_getdctstreamsize(bitmap, data, length, type) >= 0;
    release(bitmap->picture);
    bitmap->picture = clearblock(n);
    bitmap->size = static_cast<int>(n);
    if (ok)
        decodekqtc(bitmap, data, length, type);
    release(data);
}

void kq_bitmap_crunchsmallest(kq_tbitmap *bitmap)
{
    if (bitmap == nullptr)
        return;
    kq_bitmap_decrunch(bitmap);
    kq_tbitmap *choice = kq_bitmap_copy(bitmap);
    kq_bitmap_convert(choice, 8);
    kq_bitmap_dither(choice, bitmap);
    kq_bitmap_crunch(choice, kq_crunch_typemultiple);
    int best = choice->size;
    ptr_tglobalbitmap.crunchtc = kq_bitmapcrunch7_search;
    kq_tbitmap *kqtc = kq_bitmap_copy(bitmap);
    kq_bitmap_crunch(kqtc, kq_bitmap_crunchkqtc);
    if (kqtc->crunch == kq_bitmap_crunchkqtc && best >= kqtc->size) {
        best = kqtc->size;
        std::swap(choice, kqtc);
    }
    // A frame codec needs whole blocks; with alpha only a two-level one.
    kq_tbitmap *video = nullptr;
    if (bitmap->sizex % 8 == 0 && bitmap->sizey % 8 == 0) {
        int type = kq_bitmap_isalphapresent(bitmap) == 0   ? kq_crunch_typevideolzsshuffman
                   : kq_bitmap_isalphabinary(bitmap) != 0 ? kq_crunch_typevideoalphabinlzsshuffman
                                                           : 0;
        if (type != 0) {
            video = kq_bitmap_copy(bitmap);
            kq_bitmap_crunch(video, type);
            if (video->crunch == type && video->size <= best)
                std::swap(choice, video);
        }
    }
    kq_bitmap_merge(bitmap, choice);
    kq_bitmap_free(choice);
    kq_bitmap_free(kqtc);
    kq_bitmap_free(video);
    ptr_tglobalbitmap.crunchtc = kq_bitmapcrunch7_selectorreset;
}

// Old types 7 (kqtc 3 or 4), 8 (DCT 8 or 9) and 9 (VQ 2 x 2): a plain
// level-6 stream of the type's full size, no prefix.
void kq_bitmap_decrunchv2055(kq_tbitmap *bitmap)
{
    if (bitmap == nullptr)
        return;
    int old = bitmap->crunch;
    if (old < kq_bitmap_crunchkqtc || old > kq_bitmap_crunchkqtc + 2) {
        kq_bitmap_decrunchv1(bitmap);
        return;
    }
    int64_t n = rawsize(bitmap);
    if (n <= 0 || n > INT32_MAX)
        return;
    int type = oldtype(bitmap);
    bitmap->crunch = kq_bitmap_crunchraw;
    int length = kq_bitmap_getkqtcsize(bitmap, type);
    bool ok = bitmap->picture != nullptr && bitmap->size > 0 && length > 0 &&
              length <= kq_crunch_getmaxunpacked(bitmap->size, kq_bitmapcrunch7_level);
    uint8_t *data = nullptr;
    if (ok) {
        data = clearblock(length);
        uint8_t *src = bitmap->picture;
        uint8_t *dst = data;
        ok = kq_crunch_unpackbounded(&src, bitmap->picture + bitmap->size, &dst, length,
                                     kq_bitmapcrunch7_level) == 0;
    }
    release(bitmap->picture);
    bitmap->picture = clearblock(n);
    bitmap->size = static_cast<int>(n);
    if (ok)
        decodekqtc(bitmap, data, length, type);
    release(data);
}
