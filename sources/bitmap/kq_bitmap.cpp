/*
 * Keeps bitmap records: it creates, copies, merges and frees them, edits their palettes, and moves
 * their pictures between raw and packed forms. The crunch code of a record tells which form its
 * picture has, and kq_bitmap_decrunch uses it to pick the unpacker. Operations that work on pixels
 * unpack first, and the packers and unpackers here store their result through replacepicture, so
 * that block, size and code change together. A palette is a table of colours followed by 16-bit
 * copies of them, which the palette setters refresh. The settings in ptr_tglobalbitmap are shared
 * by the whole program.
 */
#include "kq_bitmap.h"

#include <climits>
#include <cstring>

#include "kq_crunch.h"
#include "kq_crunchpicture.h"
#include "kq_mem.h"
#include "kq_str.h"

kq_tglobalbitmap ptr_tglobalbitmap;

namespace {

constexpr char kq_bitmap_source[] = "kq_bitmap";
constexpr int kq_bitmap_defaultflag = 15;
constexpr int kq_bitmap_defaultcrunchtc = 8;

// At least one byte is asked for, so an empty picture still gets a block of its own. The narrowing
// to int means that callers must hold n within INT32_MAX, as the unpackers and kq_bitmap_create
// test beforehand.
void *clearblock(int64_t n)
{
    return kq_mem_clearallocdebug(static_cast<int>(n > 0 ? n : 1), kq_bitmap_source, __LINE__);
}

void release(void *p)
{
    if (p != nullptr)
        kq_mem_deallocdebug(p, kq_bitmap_source, __LINE__);
}

void setshadow(uint8_t *palette, int i)
{
    const uint8_t *e = palette + i * kq_bitmap_entrysize;
    // Packs 5 bits of red, 6 of green and 5 of blue and drops alpha: red 255, green 128 and blue
    // 64 give 0xf800 | 0x0400 | 0x0008 = 0xfc08. The words lie behind the colour table, two bytes
    // for an index.
    uint16_t w = static_cast<uint16_t>(((e[1] & 0xf8) << 8) | ((e[2] & 0xfc) << 3) | (e[3] >> 3));
    std::memcpy(palette + kq_bitmap_tablesize + 2 * i, &w, sizeof w);
}

// Rounds up to the next supported depth: 0 becomes 8, 13 becomes 15, 17 becomes 24, and whatever
// is above 24 becomes 32.
int roundbits(int bits)
{
    if (bits <= 8)
        return 8;
    if (bits <= 12)
        return 12;
    if (bits <= 15)
        return 15;
    if (bits == 16)
        return 16;
    return bits <= 24 ? 24 : 32;
}

// Three bits of red, two of green, three of blue.
void defaultcube(uint8_t *palette)
{
    for (int i = 0; i < kq_bitmap_nbcolor; i++) {
        uint8_t *e = palette + i * kq_bitmap_entrysize;
        e[0] = 0;
        // The product comes before the division, as 3 / 7 alone would be 0. For i = 100 the red
        // bits are 3, the green 0 and the blue 4, which gives 109, 0 and 145.
        e[1] = static_cast<uint8_t>(255 * ((i >> 5) & 7) / 7);
        e[2] = static_cast<uint8_t>(85 * ((i >> 3) & 3));
        e[3] = static_cast<uint8_t>(255 * (i & 7) / 7);
        setshadow(palette, i);
    }
}

// Sum of squared differences, with alpha weighted like a colour. One component adds at most 65025,
// so the sum stays far inside int.
int distance(const uint8_t *x, const uint8_t *y)
{
    int d = 0;
    for (int c = 0; c < kq_bitmap_entrysize; c++)
        d += (x[c] - y[c]) * (x[c] - y[c]);
    return d;
}

// First j of the smallest distance to colour among the candidates.
template <typename C> int nearest(const uint8_t *colour, C candidate)
{
    int best = 0;
    int bestd = INT_MAX;
    for (int j = 0; j < kq_bitmap_nbcolor; j++) {
        int d = distance(colour, candidate(j));
        if (d < bestd) {
            bestd = d;
            best = j;
        }
    }
    return best;
}

int64_t rawsize(const kq_tbitmap *b)
{
    return kq_bitmap_calculatepixelsize(b->sizex, b->sizey, b->bitpixel);
}

void replacepicture(kq_tbitmap *b, uint8_t *picture, int size, int crunch)
{
    // The old block is released before the new one is stored, so picture must be a separate block;
    // the record owns it from here on.
    release(b->picture);
    b->picture = picture;
    b->size = size;
    b->crunch = crunch;
}

// A stored size of the general levels may only be as long as its data.
void unpackgeneral(kq_tbitmap *b)
{
    int64_t n = rawsize(b);
    // The record stays packed with its code unchanged, which is why the packing functions test for
    // kq_bitmap_crunchraw after unpacking.
    if (n <= 0 || n > INT32_MAX)
        return;
    auto *raw = static_cast<uint8_t *>(clearblock(n));
    // The unpacker gets src by address and may move it, so a local pointer is used and b->picture
    // stays intact for replacepicture to release.
    uint8_t *src = b->picture;
    uint8_t *dst = raw;
    const uint8_t *end = b->picture + (b->size > 0 ? b->size : 0);
    // A failed unpack may have filled part of raw, so it is cleared again. The record still
    // becomes raw, with a blank picture of the expected size.
    if (src == nullptr ||
        kq_crunch_unpackbounded(&src, end, &dst, static_cast<int>(n), b->crunch) != 0)
        std::memset(raw, 0, static_cast<size_t>(n));
    replacepicture(b, raw, static_cast<int>(n), kq_bitmap_crunchraw);
}

// Types 8, 10 and 12 and their wrapped forms 9, 11 and 13: 16, 15 and 12
// bits. A record whose depth does not fit its stream gets a blank picture
// of its own depth, never one too small for it.
void unpackvideo(kq_tbitmap *b)
{
    static constexpr int depth[] = {16, 16, 15, 15, 12, 12};
    int64_t n = rawsize(b);
    if (n <= 0 || n > INT32_MAX)
        return;
    auto *raw = static_cast<uint8_t *>(clearblock(n));
    // The depth table starts at type 8, so type 10 has index 2 and needs 15 bits. On a mismatch
    // the decoder is skipped and the cleared block is taken as it is.
    if (b->bitpixel == depth[b->crunch - kq_bitmap_crunchvideo] && b->picture != nullptr) {
        uint8_t *src = b->picture;
        const uint8_t *end = b->picture + (b->size > 0 ? b->size : 0);
        auto *dst = reinterpret_cast<uint16_t *>(raw);
        int res = (b->crunch % 2 == 0)
                      ? kq_crunch_unpackvideobounded(&src, end, nullptr, &dst, b->sizex, b->sizey,
                                                     static_cast<int>(n), b->crunch)
                      : kq_crunch_unpackwrappedbounded(&src, end, nullptr, &dst, b->sizex, b->sizey,
                                                       static_cast<int>(n), b->crunch);
        if (res != 0)
            std::memset(raw, 0, static_cast<size_t>(n));
    }
    replacepicture(b, raw, static_cast<int>(n), kq_bitmap_crunchraw);
}

// Types 8 to 13: the picture reduced with dithering to the codec's depth
// and coded against a picture of zeros; type 9 allows the wider tolerance.
void packvideo(kq_tbitmap *b, int type)
{
    using packer = void (*)(const uint16_t *, const uint16_t *, uint8_t *, int, int, int *, int);
    static constexpr int depth[] = {16, 16, 15, 15, 12, 12};
    static constexpr packer pack[] = {kq_crunch_pack8,  kq_crunch_pack9,  kq_crunch_pack10,
                                      kq_crunch_pack11, kq_crunch_pack12, kq_crunch_pack13};
    static constexpr int tolerance[] = {4, 8, 4, 4, 4, 4};
    if (b->crunch == type)
        return;
    kq_bitmap_decrunch(b);
    const int k = type - kq_bitmap_crunchvideo;
    const int64_t pixels = static_cast<int64_t>(b->sizex) * b->sizey;
    // A picture that could not be unpacked is left alone. The limit counts 8 bytes for a pixel
    // where the picture takes 2, which keeps the sizes computed below within int.
    if (b->crunch != kq_bitmap_crunchraw || b->sizex <= 0 || b->sizey <= 0 ||
        pixels > (INT32_MAX - kq_crunch_getsize(0)) / 8)
        return;
    // Conversion changes b in place, so the copy must be taken before it; dithering then has the
    // unreduced picture to work from.
    kq_tbitmap *copy = kq_bitmap_copy(b);
    kq_bitmap_convert(b, depth[k]);
    kq_bitmap_dither(b, copy);
    kq_bitmap_free(copy);
    int n = static_cast<int>(2 * pixels);
    // The packer reads two bytes for a pixel, so it runs only when the conversion reached the
    // codec's depth and left a block that long.
    if (b->bitpixel != depth[k] || b->picture == nullptr || b->size < n)
        return;
    auto *out = static_cast<uint8_t *>(
        kq_mem_allocdebug(static_cast<unsigned>(kq_crunch_getsize(n)), kq_bitmap_source, __LINE__));
    auto *reference = static_cast<uint16_t *>(clearblock(n));
    // n goes in as the raw length and is then used as the packed length for the final block. For
    // type 9, k is 1, which picks kq_crunch_pack9, 16 bits and tolerance 8.
    pack[k](reinterpret_cast<const uint16_t *>(b->picture), reference, out, b->sizex, b->sizey, &n, tolerance[k]);
    release(reference);
    out = static_cast<uint8_t *>(
        kq_mem_reallocdebug(out, static_cast<unsigned>(n > 0 ? n : 1), kq_bitmap_source, __LINE__));
    replacepicture(b, out, n, type);
}

bool isgeneral(int type)
{
    return type >= kq_crunch_typerle && type <= kq_crunch_typemultiple;
}

} // namespace

kq_tglobalbitmap *kq_bitmap_install()
{
    // Sets both defaults again on a later call too, so values from the setters are lost then.
    ptr_tglobalbitmap.flag = kq_bitmap_defaultflag;
    ptr_tglobalbitmap.crunchtc = kq_bitmap_defaultcrunchtc;
    return &ptr_tglobalbitmap;
}

int kq_bitmap_getglobalflag()
{
    return ptr_tglobalbitmap.flag;
}

kq_tglobalbitmap *kq_bitmap_setglobalflag(int flags)
{
    ptr_tglobalbitmap.flag = flags;
    return &ptr_tglobalbitmap;
}

kq_tglobalbitmap *kq_bitmap_setcrunchtc(int selector)
{
    ptr_tglobalbitmap.crunchtc = selector;
    return &ptr_tglobalbitmap;
}

// ---- record ----

kq_tbitmap *kq_bitmap_create(const char *path, int sizex, int sizey, int bits)
{
    bits = roundbits(bits);
    sizex = sizex < 1 ? 1 : sizex;
    sizey = sizey < 1 ? 1 : sizey;
    int64_t n = kq_bitmap_calculatepixelsize(sizex, sizey, bits);
    // Tested before anything is allocated, so the null return leaves nothing to free.
    if (n > INT32_MAX)
        return nullptr;
    auto *b = static_cast<kq_tbitmap *>(clearblock(sizeof(kq_tbitmap)));
    kq_str_getfilename(b->name, path);
    b->sizex = sizex;
    b->sizey = sizey;
    b->bitpixel = bits;
    b->size = static_cast<int>(n);
    b->palette = static_cast<uint8_t *>(clearblock(kq_bitmap_palettesize));
    b->picture = static_cast<uint8_t *>(clearblock(n));
    defaultcube(b->palette);
    return b;
}

kq_tbitmap *kq_bitmap_createdummytexture()
{
    constexpr int side = 8;
    kq_tbitmap *b = kq_bitmap_create("dummy", side, side, 8);
    for (int i = 0; i < kq_bitmap_nbcolor; i++)
        kq_bitmap_setpalette(b, i, 255, 0, 128 + i / 2, 0);
    // The largest value is 4 * 7 * 7 = 196, which fits a byte and picks the entry with green 128 +
    // 98 = 226.
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++)
            b->picture[y * side + x] = static_cast<uint8_t>(4 * x * y);
    return b;
}

kq_tbitmap *kq_bitmap_copy(kq_tbitmap *bitmap)
{
    if (bitmap == nullptr)
        return nullptr;
    // The struct copy on the next line also takes the source's pointers and links, so these are
    // replaced below: parent and reference count are reset, and palette and picture get blocks of
    // their own. A packed picture is copied packed.
    auto *b = static_cast<kq_tbitmap *>(clearblock(sizeof(kq_tbitmap)));
    *b = *bitmap;
    b->parentvalue = nullptr;
    b->parentcallback = nullptr;
    b->ref = 0;
    b->palette = nullptr;
    if (bitmap->palette != nullptr)
        b->palette = static_cast<uint8_t *>(kq_mem_copyallocdebug(bitmap->palette, kq_bitmap_palettesize,
                                                                  kq_bitmap_source, __LINE__));
    b->picture = static_cast<uint8_t *>(clearblock(bitmap->size));
    if (bitmap->picture != nullptr && bitmap->size > 0)
        std::memcpy(b->picture, bitmap->picture, static_cast<size_t>(bitmap->size));
    return b;
}

// Replaces the content of target but not its parent or reference count, so holders of target see
// the new picture under the same pointer. A missing source palette removes the one in target.
void kq_bitmap_merge(kq_tbitmap *target, kq_tbitmap *source)
{
    if (target == nullptr || source == nullptr || target == source)
        return;
    kq_bitmap_setname(target, source->name);
    target->sizex = source->sizex;
    target->sizey = source->sizey;
    target->bitpixel = source->bitpixel;
    target->crunch = source->crunch;
    if (source->palette != nullptr) {
        if (target->palette == nullptr)
            target->palette = static_cast<uint8_t *>(clearblock(kq_bitmap_palettesize));
        std::memcpy(target->palette, source->palette, kq_bitmap_palettesize);
    } else {
        release(target->palette);
        target->palette = nullptr;
    }
    // The sizes are compared before target->size is changed; when they agree, the old block is
    // reused.
    if (target->size != source->size || target->picture == nullptr) {
        release(target->picture);
        target->size = source->size;
        target->picture = static_cast<uint8_t *>(clearblock(source->size));
    }
    if (target->picture != source->picture && source->picture != nullptr && source->size > 0)
        std::memcpy(target->picture, source->picture, static_cast<size_t>(source->size));
}

int kq_bitmap_free(kq_tbitmap *bitmap)
{
    if (bitmap == nullptr)
        return 0;
    int left = kq_parentclass_release(bitmap);
    // A result of 0 or more means that the record is still held, so nothing is freed.
    if (left >= 0)
        return left;
    // The parent is told while the record and its blocks still exist, so this must come before the
    // releases.
    kq_parentclass_notify(bitmap);
    release(bitmap->picture);
    release(bitmap->palette);
    release(bitmap);
    return left;
}

kq_tbitmap *kq_bitmap_addref(kq_tbitmap *bitmap)
{
    return kq_parentclass_addref(bitmap);
}

int kq_bitmap_getref(kq_tbitmap *bitmap)
{
    return kq_parentclass_getref(bitmap);
}

void *kq_bitmap_getparentclass(kq_tbitmap *bitmap)
{
    return kq_parentclass_getparentclass(bitmap);
}

kq_tbitmap *kq_bitmap_setparentclass(kq_tbitmap *bitmap, void *value, kq_tparentcallback callback)
{
    return kq_parentclass_setparentclass(bitmap, value, callback);
}

void kq_bitmap_setname(kq_tbitmap *bitmap, const char *name)
{
    if (bitmap == nullptr)
        return;
    // Null clears the name. kq_bitmap_getname gives out the inner buffer, so a caller may pass it
    // back here, and the pointer test avoids copying it onto itself.
    if (name == nullptr)
        bitmap->name[0] = 0;
    else if (name != bitmap->name)
        kq_str_copy(bitmap->name, name);
}

char *kq_bitmap_getname(kq_tbitmap *bitmap)
{
    return bitmap != nullptr ? bitmap->name : nullptr;
}

int kq_bitmap_getsizex(kq_tbitmap *bitmap)
{
    return bitmap != nullptr ? bitmap->sizex : 0;
}

int kq_bitmap_getsizey(kq_tbitmap *bitmap)
{
    return bitmap != nullptr ? bitmap->sizey : 0;
}

// Gives the stored bytes, so for a packed picture it is the packed length and not the raw one.
int kq_bitmap_getsize(kq_tbitmap *bitmap)
{
    return bitmap != nullptr ? bitmap->size : 0;
}

int kq_bitmap_getbitpixel(kq_tbitmap *bitmap)
{
    return bitmap != nullptr ? bitmap->bitpixel : 0;
}

int kq_bitmap_getcrunch(kq_tbitmap *bitmap)
{
    return bitmap != nullptr ? bitmap->crunch : 0;
}

// The pointer lasts until the picture is next packed, unpacked or replaced, because that releases
// the block.
uint8_t *kq_bitmap_getpicture(kq_tbitmap *bitmap)
{
    return bitmap != nullptr ? bitmap->picture : nullptr;
}

uint8_t *kq_bitmap_getptrpalette(kq_tbitmap *bitmap)
{
    return bitmap != nullptr ? bitmap->palette : nullptr;
}

// ---- palette ----

void kq_bitmap_getpalette(kq_tbitmap *bitmap, int index, int *a, int *r, int *g, int *b)
{
    // On refusal the outputs keep their old values, so a caller should set them beforehand.
    if (bitmap == nullptr || bitmap->palette == nullptr || index < 0 || index >= kq_bitmap_nbcolor)
        return;
    const uint8_t *e = bitmap->palette + index * kq_bitmap_entrysize;
    *a = e[0];
    *r = e[1];
    *g = e[2];
    *b = e[3];
}

void kq_bitmap_setpalette(kq_tbitmap *bitmap, int index, int a, int r, int g, int b)
{
    if (bitmap == nullptr || bitmap->palette == nullptr || index < 0 || index >= kq_bitmap_nbcolor)
        return;
    uint8_t *e = bitmap->palette + index * kq_bitmap_entrysize;
    // The casts keep the low eight bits, so 256 is stored as 0.
    e[0] = static_cast<uint8_t>(a);
    e[1] = static_cast<uint8_t>(r);
    e[2] = static_cast<uint8_t>(g);
    e[3] = static_cast<uint8_t>(b);
    setshadow(bitmap->palette, index);
}

// Needed after colours are written through kq_bitmap_getptrpalette, since such writes do not reach
// the 16-bit copies.
void kq_bitmap_updatepalette(kq_tbitmap *bitmap)
{
    if (bitmap == nullptr || bitmap->palette == nullptr)
        return;
    for (int i = 0; i < kq_bitmap_nbcolor; i++)
        setshadow(bitmap->palette, i);
}

void kq_bitmap_changepalette(kq_tbitmap *bitmap, int index, int a, int r, int g, int b)
{
    if (bitmap == nullptr || bitmap->palette == nullptr || index < 0 || index >= kq_bitmap_nbcolor)
        return;
    if (bitmap->bitpixel == 8) {
        kq_bitmap_decrunch(bitmap);
        const uint8_t colour[kq_bitmap_entrysize] = {static_cast<uint8_t>(a), static_cast<uint8_t>(r),
                                                     static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
        uint8_t old[kq_bitmap_entrysize];
        std::memcpy(old, bitmap->palette + index * kq_bitmap_entrysize, sizeof old);
        // The search sees the palette as it will be after the change. If entry 5 goes from red 200
        // to red 10 and the closest match is entry 9 with red 198, pixels of 5 move to 9; if the
        // new colour is still the closest, they stay.
        int j = nearest(old, [&](int k) {
            return k == index ? colour : bitmap->palette + k * kq_bitmap_entrysize;
        });
        int64_t n = rawsize(bitmap);
        if (n > bitmap->size)
            n = bitmap->size;
        for (int64_t i = 0; i < n; i++)
            if (bitmap->picture[i] == index)
                bitmap->picture[i] = static_cast<uint8_t>(j);
    }
    kq_bitmap_setpalette(bitmap, index, a, r, g, b);
}

void kq_bitmap_setallpalette(kq_tbitmap *bitmap, const uint8_t *table)
{
    if (bitmap == nullptr || bitmap->palette == nullptr || table == nullptr)
        return;
    // memmove allows table to overlap the palette. The 16-bit copies are not taken from table but
    // computed afterwards.
    std::memmove(bitmap->palette, table, kq_bitmap_tablesize);
    kq_bitmap_updatepalette(bitmap);
}

void kq_bitmap_changeallpalette(kq_tbitmap *bitmap, const uint8_t *table)
{
    if (bitmap == nullptr || bitmap->palette == nullptr || table == nullptr)
        return;
    if (bitmap->bitpixel == 8 && std::memcmp(bitmap->palette, table, kq_bitmap_tablesize) != 0) {
        kq_bitmap_decrunch(bitmap);
        // The map is complete before a pixel changes, so a pixel is translated once; replacing
        // index by index could move it again. The palette itself is set last, as the map needs the
        // old colours.
        uint8_t map[kq_bitmap_nbcolor];
        for (int j = 0; j < kq_bitmap_nbcolor; j++)
            map[j] = static_cast<uint8_t>(nearest(bitmap->palette + j * kq_bitmap_entrysize,
                                                  [&](int k) { return table + k * kq_bitmap_entrysize; }));
        int64_t n = rawsize(bitmap);
        if (n > bitmap->size)
            n = bitmap->size;
        for (int64_t i = 0; i < n; i++)
            bitmap->picture[i] = map[bitmap->picture[i]];
    }
    kq_bitmap_setallpalette(bitmap, table);
}

int kq_bitmap_isalphapresentfast(kq_tbitmap *bitmap)
{
    if (bitmap == nullptr)
        return 0;
    if (bitmap->crunch == kq_bitmap_crunchkqtc)
        return bitmap->bitpixel == 32 ? 1 : 0;
    switch (bitmap->bitpixel) {
    case 8: {
        if (bitmap->palette == nullptr)
            return 0;
        // Alpha counts when an entry is partly transparent or when 0 and 255 both occur. A palette
        // with 0 throughout, such as the default cube, gives 0, and setting one entry to 255 turns
        // the answer to 1.
        bool zero = false, full = false;
        for (int i = 0; i < kq_bitmap_nbcolor; i++) {
            int a = bitmap->palette[i * kq_bitmap_entrysize];
            zero = zero || a == 0;
            full = full || a == 255;
            if ((a != 0 && a != 255) || (zero && full))
                return 1;
        }
        return 0;
    }
    // These depths are answered without looking at the pixels, so 1 means that alpha may be
    // present.
    case 12:
    case 15:
    case 32:
        return 1;
    default:
        return 0;
    }
}

// ---- packing ----

void kq_bitmap_crunch(kq_tbitmap *bitmap, int type)
{
    if (bitmap == nullptr || type < kq_bitmap_crunchraw || type > kq_bitmap_crunchbest)
        return;
    if (type == kq_bitmap_crunchraw) {
        kq_bitmap_decrunch(bitmap);
        return;
    }
    if (type == kq_bitmap_crunchkqtc) {
        kq_bitmap_crunchtc(bitmap);
        return;
    }
    if (type == kq_bitmap_crunchbest) {
        kq_bitmap_crunchsmallest(bitmap);
        return;
    }
    if (type >= kq_bitmap_crunchvideo && type <= kq_bitmap_crunchlast) {
        packvideo(bitmap, type);
        return;
    }
    if (!isgeneral(type) || bitmap->crunch == type)
        return;
    kq_bitmap_decrunch(bitmap);
    int64_t n = rawsize(bitmap);
    // Unpacking can leave the record packed, and the stored block must cover the n bytes that the
    // packer reads.
    if (bitmap->crunch != kq_bitmap_crunchraw || n <= 0 || n > bitmap->size ||
        n > (INT32_MAX - kq_crunch_getsize(0)) / 2)
        return;
    int size = static_cast<int>(n);
    auto *packed = static_cast<uint8_t *>(kq_mem_allocdebug(static_cast<unsigned>(kq_crunch_getsize(size)),
                                                            kq_bitmap_source, __LINE__));
    // size goes in as the raw length and is then used as the packed one. The result is kept even
    // when it is not shorter than the raw picture.
    kq_crunch_pack(bitmap->picture, nullptr, packed, 0, &size, type);
    packed = static_cast<uint8_t *>(
        kq_mem_reallocdebug(packed, static_cast<unsigned>(size > 0 ? size : 1), kq_bitmap_source, __LINE__));
    replacepicture(bitmap, packed, size, type);
}

void kq_bitmap_decrunch(kq_tbitmap *bitmap)
{
    if (bitmap == nullptr)
        return;
    // A code outside these three groups leaves the record unchanged.
    if (isgeneral(bitmap->crunch))
        unpackgeneral(bitmap);
    else if (bitmap->crunch == kq_bitmap_crunchkqtc)
        kq_bitmap_decrunchtc(bitmap);
    else if (bitmap->crunch >= kq_bitmap_crunchvideo && bitmap->crunch <= kq_bitmap_crunchlast)
        unpackvideo(bitmap);
}

void kq_bitmap_decrunchv1(kq_tbitmap *bitmap)
{
    // Handles the general codes alone; pictures in the other packed forms stay packed.
    if (bitmap != nullptr && isgeneral(bitmap->crunch))
        unpackgeneral(bitmap);
}

