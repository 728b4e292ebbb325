// Pixel formats: the single-pixel converters, picture sizes, whole-picture
// conversion and the alpha test that reads the pixels.
#include <climits>
#include <cstring>

#include "kq_bitmap.h"
#include "kq_mem.h"

namespace {

// Converts pictures between depths of 8, 12, 15, 16, 24 and 32 bits and tells whether a picture's
// alpha carries information. A whole-picture conversion picks one loop for its (source, target)
// pair, unpacks the picture, checks its byte count, then rewrites it in place or swaps in a new
// buffer. The loop reads a pixel into a common 8-bit ARGB value and packs that again, mostly
// through the public single-pixel converters; 8 to 16 bits copies ready palette words instead.
// Narrowing cuts low bits without rounding, so a trip through a smaller depth loses them.
constexpr char kq_bitmap_source[] = "kq_bitmap";

// Shifts of components that may be negative or spill, without undefined
// behaviour: the bits a 32-bit int would hold.
constexpr int shl(int v, int n)
{
    // For v = -1 and n = 3 the unsigned shift gives 0xfffffff8, which reads back as -8.
    return static_cast<int>(static_cast<uint32_t>(v) << n);
}

// Takes 64 bits because the YUV sums are that wide; the cast to int is reached only for 0 to 255.
constexpr int clamp255(int64_t v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : static_cast<int>(v));
}

// 12-bit alpha nibbles 9 to 15 fill the low bits, so 15 gives 255.
constexpr int alpha12(int v)
{
    int a = (v >> 8) & 0xf0;
    // 0x8000 gives 0x80 and stays there, while 0x9000 gives 0x90 and becomes 0x9f. Nibble 0 stays
    // 0, so full transparency survives.
    return a > 0x80 ? a | 0x0f : a;
}

struct argb {
    int a, r, g, b;
};

// Compile-time twin of kq_bitmap_getbytepixel. The two must agree: the loops step by this one,
// while convertto sizes the new buffer with the other.
template <int S> constexpr int bytepixel = S == 8 ? 1 : (S == 24 ? 3 : (S == 32 ? 4 : 2));

// Low byte first on every host, and read bytewise so p needs no alignment.
inline int word(const uint8_t *p)
{
    return p[0] | (p[1] << 8);
}

inline void putword(uint8_t *p, int v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// The palette is touched only for S == 8 and may be null otherwise. Depths without alpha, 16 and
// 24, read as opaque (255).
template <int S> inline argb readpixel(const uint8_t *p, const uint8_t *palette)
{
    if constexpr (S == 8) {
        // A palette entry starts with its alpha, red, green and blue bytes, the same order as a
        // 32-bit pixel.
        const uint8_t *e = palette + *p * kq_bitmap_entrysize;
        return {e[0], e[1], e[2], e[3]};
    } else if constexpr (S == 12) {
        int v = word(p);
        // 0x0abc gives alpha 0, red 0xa0, green 0xb0 and blue 0xc0; only alpha gets its low bits
        // filled.
        return {alpha12(v), (v >> 4) & 0xf0, v & 0xf0, (v << 4) & 0xf0};
    } else if constexpr (S == 15) {
        int v = word(p);
        return {(v & 0x8000) ? 255 : 0, (v >> 7) & 0xf8, (v >> 2) & 0xf8, (v << 3) & 0xf8};
    } else if constexpr (S == 16) {
        int v = word(p);
        return {255, (v >> 8) & 0xf8, (v >> 3) & 0xfc, (v << 3) & 0xf8};
    } else if constexpr (S == 24) {
        return {255, p[0], p[1], p[2]};
    } else {
        return {p[0], p[1], p[2], p[3]};
    }
}

// Targets 16 and 24 drop the alpha, 15 keeps only its top bit and 12 its top four.
template <int T> inline void writepixel(uint8_t *p, argb c)
{
    if constexpr (T == 12) {
        putword(p, kq_bitmap_pixelconvert32to12(c.a, c.r, c.g, c.b));
    } else if constexpr (T == 15) {
        putword(p, kq_bitmap_pixelconvert32to15(c.a, c.r, c.g, c.b));
    } else if constexpr (T == 16) {
        putword(p, kq_bitmap_pixelconvert24to16(c.r, c.g, c.b));
    } else if constexpr (T == 24) {
        p[0] = static_cast<uint8_t>(c.r);
        p[1] = static_cast<uint8_t>(c.g);
        p[2] = static_cast<uint8_t>(c.b);
    } else {
        p[0] = static_cast<uint8_t>(c.a);
        p[1] = static_cast<uint8_t>(c.r);
        p[2] = static_cast<uint8_t>(c.g);
        p[3] = static_cast<uint8_t>(c.b);
    }
}

// One pass in storage order; src may be dst when both are two bytes wide,
// every pixel being read before it is written.
template <int S, int T> void convertpixels(const uint8_t *src, uint8_t *dst, int64_t n, const uint8_t *palette)
{
    // Both bytes are copied as stored, without unpacking a colour. The palette block must
    // therefore hold the words behind its first kq_bitmap_tablesize bytes, in step with the
    // entries.
    if constexpr (S == 8 && T == 16) {
        // The palette's shadow words are the 16-bit colours.
        const uint8_t *words = palette + kq_bitmap_tablesize;
        for (int64_t i = 0; i < n; i++) {
            // Words are two bytes each, so index 5 copies bytes 10 and 11.
            dst[2 * i] = words[2 * src[i]];
            dst[2 * i + 1] = words[2 * src[i] + 1];
        }
    } else {
        for (int64_t i = 0; i < n; i++)
            writepixel<T>(dst + i * bytepixel<T>, readpixel<S>(src + i * bytepixel<S>, palette));
    }
}

using kq_tconvertpixels = void (*)(const uint8_t *, uint8_t *, int64_t, const uint8_t *);

// Turns a run-time target depth into a compiled loop, so the depth is tested once per picture and
// not per pixel. Target 8 falls to the default and gives null.
template <int S> constexpr kq_tconvertpixels rowof(int t)
{
    switch (t) {
    case 12: return convertpixels<S, 12>;
    case 15: return convertpixels<S, 15>;
    case 16: return convertpixels<S, 16>;
    case 24: return convertpixels<S, 24>;
    case 32: return convertpixels<S, 32>;
    default: return nullptr;
    }
}

// The rule of a (source, target) pair; none to 8 bits here, nor to the
// same depth.
kq_tconvertpixels converter(int s, int t)
{
    // The null makes convertto leave the picture alone, as it does for an unsupported pair.
    if (s == t)
        return nullptr;
    switch (s) {
    case 8: return rowof<8>(t);
    case 12: return rowof<12>(t);
    case 15: return rowof<15>(t);
    case 16: return rowof<16>(t);
    case 24: return rowof<24>(t);
    case 32: return rowof<32>(t);
    default: return nullptr;
    }
}

void convertto(kq_tbitmap *b, int bits)
{
    if (b == nullptr || b->bitpixel == bits)
        return;
    kq_tconvertpixels f = converter(b->bitpixel, bits);
    if (f == nullptr || (b->bitpixel == 8 && b->palette == nullptr))
        return;
    // The format tests come before this call, so a refused pair leaves a packed picture packed.
    // Whether unpacking worked is read from the fields afterwards.
    kq_bitmap_decrunch(b);
    if (b->crunch != kq_bitmap_crunchraw || b->picture == nullptr)
        return;
    int64_t n = static_cast<int64_t>(b->sizex) * b->sizey;
    // A buffer larger than the sides need is accepted, a shorter one refused, since the loop would
    // read past its end.
    if (n <= 0 || kq_bitmap_calculatepixelsize(b->sizex, b->sizey, b->bitpixel) > b->size)
        return;
    int from = kq_bitmap_getbytepixel(b->bitpixel);
    int to = kq_bitmap_getbytepixel(bits);
    // Two-byte depths keep the byte count, so neither the buffer nor b->size changes.
    if (from == 2 && to == 2) {
        f(b->picture, b->picture, n, b->palette);
    } else {
        // Computed in 64 bits because b->size is an int: 30000 x 30000 pixels at 4 bytes need
        // 3,600,000,000 and are refused.
        int64_t size = n * to;
        if (size > INT32_MAX)
            return;
        auto *picture = static_cast<uint8_t *>(
            kq_mem_allocdebug(static_cast<unsigned>(size), kq_bitmap_source, __LINE__));
        f(b->picture, picture, n, b->palette);
        // The old picture is the loop's source, so it can be released only after the conversion;
        // the bitmap then owns the new buffer.
        kq_mem_deallocdebug(b->picture, kq_bitmap_source, __LINE__);
        b->picture = picture;
        b->size = static_cast<int>(size);
    }
    // Reached only on success, so a refused conversion keeps a depth that matches its bytes.
    b->bitpixel = bits;
}

// 1 once both extremes were seen or any other value was.
template <int S> int alphascan(const uint8_t *p, int64_t n)
{
    // A uniformly opaque or uniformly transparent picture returns 0: alpha that is the same
    // extreme everywhere tells nothing.
    bool low = false, high = false;
    for (int64_t i = 0; i < n; i++) {
        int a;
        if constexpr (S == 12)
            a = p[2 * i + 1] >> 4;
        else if constexpr (S == 15)
            a = p[2 * i + 1] >> 7;
        else
            a = p[4 * i];
        // Compared with the stored field and not with the widened value, hence 15 and 1. At 15
        // bits a is 0 or 1, so only a mix of both returns 1.
        constexpr int top = S == 12 ? 15 : (S == 15 ? 1 : 255);
        if (a != 0 && a != top)
            return 1;
        low = low || a == 0;
        high = high || a == top;
        if (low && high)
            return 1;
    }
    return 0;
}

} // namespace

int kq_bitmap_pixelconvert24to8(int r, int g, int b)
{
    // Three bits of red, three of green, two of blue: (255, 128, 64) gives 0xe0 | 0x10 | 0x01 =
    // 0xf1.
    return (r & 0xe0) | ((g & 0xe0) >> 3) | ((b & 0xc0) >> 6);
}

void kq_bitmap_pixelconvert8to24(int v, int *r, int *g, int *b)
{
    *r = v & 0xe0;
    *g = (v & 0x1c) << 3;
    *b = (v & 3) << 6;
}

int kq_bitmap_pixelconvert24to16(int r, int g, int b)
{
    // Red and green are masked but blue is not, so b must lie in 0 to 255: 256 would spill into
    // green. (255, 128, 64) gives 0xfc08.
    return ((r & 0xf8) << 8) | ((g & 0xfc) << 3) | (b >> 3);
}

void kq_bitmap_pixelconvert16to24(int v, int *r, int *g, int *b)
{
    *r = (v >> 8) & 0xf8;
    *g = (v >> 3) & 0xfc;
    *b = shl(v, 3) & 0xf8;
}

int kq_bitmap_pixelconvert24to15(int r, int g, int b)
{
    // The top bit is the alpha bit, set here because the input has no alpha.
    return 0x8000 | ((r & 0xf8) << 7) | ((g & 0xf8) << 2) | (b >> 3);
}

void kq_bitmap_pixelconvert15to24(int v, int *r, int *g, int *b)
{
    *r = (v >> 7) & 0xf8;
    *g = (v >> 2) & 0xf8;
    *b = shl(v, 3) & 0xf8;
}

int kq_bitmap_pixelconvert16to15(int v)
{
    // Green shrinks from six bits to five: the mask drops its lowest bit before the shift, so
    // 0x07e0 becomes 0x83e0.
    return 0x8000 | ((v & 0xffc0) >> 1) | (v & 0x1f);
}

int kq_bitmap_pixelconvert15to16(int v)
{
    // Alpha is dropped and green's new lowest bit stays 0, so 0x83e0 comes back as 0x07c0.
    return ((v & 0x7fe0) << 1) | (v & 0x1f);
}

int kq_bitmap_pixelconvert32to12(int a, int r, int g, int b)
{
    // (255, 128, 64, 32) gives 0xf842. Blue is unmasked here too and must not exceed 255.
    return ((a & 0xf0) << 8) | ((r & 0xf0) << 4) | (g & 0xf0) | (b >> 4);
}

void kq_bitmap_pixelconvert12to32(int v, int *a, int *r, int *g, int *b)
{
    *a = alpha12(v);
    *r = (v >> 4) & 0xf0;
    *g = v & 0xf0;
    *b = shl(v, 4) & 0xf0;
}

int kq_bitmap_pixelconvert32to15(int a, int r, int g, int b)
{
    // Alpha is cut at 128: 127 clears bit 15, 128 sets it.
    return ((a & 0x80) << 8) | ((r & 0xf8) << 7) | ((g & 0xf8) << 2) | (b >> 3);
}

void kq_bitmap_pixelconvert15to32(int v, int *a, int *r, int *g, int *b)
{
    *a = (v & 0x8000) ? 255 : 0;
    kq_bitmap_pixelconvert15to24(v, r, g, b);
}

// BT.601 studio range in integers; >> on the 64-bit sums rounds toward
// minus infinity.
void kq_bitmap_pixelconvertrgbtoyuv(int r, int g, int b, int *y, int *u, int *v)
{
    // The 64-bit copies keep the products from overflowing for any int input. White (255, 255,
    // 255) gives 235, 128, 128 and black gives 16, 128, 128.
    int64_t R = r, G = g, B = b;
    *y = static_cast<int>(((66 * R + 129 * G + 25 * B + 128) >> 8) + 16);
    *u = static_cast<int>(((-38 * R - 74 * G + 112 * B + 128) >> 8) + 128);
    *v = static_cast<int>(((112 * R - 94 * G - 18 * B + 128) >> 8) + 128);
}

void kq_bitmap_pixelconvertyuvtorgb(int y, int u, int v, int *r, int *g, int *b)
{
    // 4640 is 298 * 16 - 128: it removes the luma offset of 16 and adds the half that rounds the
    // shift. With neutral chroma, y = 235 gives 65390 >> 8 = 255.
    int64_t c = 298 * static_cast<int64_t>(y) - 4640;
    int64_t U = static_cast<int64_t>(u) - 128, V = static_cast<int64_t>(v) - 128;
    *r = clamp255((c + 409 * V) >> 8);
    *g = clamp255((c - 100 * U - 208 * V) >> 8);
    *b = clamp255((c + 516 * U) >> 8);
}

int kq_bitmap_pixelconvertyuv24to8(int y, int u, int v)
{
    // Four bits of Y, two each of U and V: (235, 128, 128) gives 0xea.
    return (y & 0xf0) | ((u & 0xc0) >> 4) | ((v & 0xc0) >> 6);
}

void kq_bitmap_pixelconvertyuv8to24(int x, int *y, int *u, int *v)
{
    *y = x & 0xf0;
    *u = (x & 0x0c) << 4;
    *v = (x & 3) << 6;
}

int kq_bitmap_pixelconvertyuv24to16(int y, int u, int v)
{
    // Y keeps its full eight bits and is not masked: (235, 128, 128) gives 0xeb88.
    return shl(y, 8) | (u & 0xf0) | ((v & 0xf0) >> 4);
}

// Y comes back from its top four bits only.
void kq_bitmap_pixelconvertyuv16to24(int x, int *y, int *u, int *v)
{
    *y = (x & 0xf000) >> 8;
    *u = x & 0xf0;
    *v = (x & 0x0f) << 4;
}

// The cpu names are the same functions for the bindings that offer both.
int kq_bitmap_pixelconvert24to16cpu(int r, int g, int b) { return kq_bitmap_pixelconvert24to16(r, g, b); }
void kq_bitmap_pixelconvert16to24cpu(int v, int *r, int *g, int *b) { kq_bitmap_pixelconvert16to24(v, r, g, b); }
int kq_bitmap_pixelconvert24to15cpu(int r, int g, int b) { return kq_bitmap_pixelconvert24to15(r, g, b); }
void kq_bitmap_pixelconvert15to24cpu(int v, int *r, int *g, int *b) { kq_bitmap_pixelconvert15to24(v, r, g, b); }
int kq_bitmap_pixelconvert32to12cpu(int a, int r, int g, int b) { return kq_bitmap_pixelconvert32to12(a, r, g, b); }
void kq_bitmap_pixelconvert12to32cpu(int v, int *a, int *r, int *g, int *b)
{
    kq_bitmap_pixelconvert12to32(v, a, r, g, b);
}
int kq_bitmap_pixelconvert32to15cpu(int a, int r, int g, int b) { return kq_bitmap_pixelconvert32to15(a, r, g, b); }
void kq_bitmap_pixelconvert15to32cpu(int v, int *a, int *r, int *g, int *b)
{
    kq_bitmap_pixelconvert15to32(v, a, r, g, b);
}
int kq_bitmap_pixelconvertyuv24to16cpu(int y, int u, int v) { return kq_bitmap_pixelconvertyuv24to16(y, u, v); }
void kq_bitmap_pixelconvertyuv16to24cpu(int x, int *y, int *u, int *v)
{
    kq_bitmap_pixelconvertyuv16to24(x, y, u, v);
}

// 12 and 15 bits occupy a whole two-byte word. An unknown depth gives 0, which makes
// kq_bitmap_calculatepixelsize return 0 as well.
int kq_bitmap_getbytepixel(int bits)
{
    switch (bits) {
    case 8: return 1;
    case 12:
    case 15:
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
    }
}

int64_t kq_bitmap_calculatepixelsize(int sizex, int sizey, int bits)
{
    // Sides near 2^31 would pass 64 bits: such a size only has to read as
    // too large (or as negative), never wrap.
    const int64_t pixels = static_cast<int64_t>(sizex) * sizey;
    int64_t bytes = 0;
    // Two int sides multiply to at most 2^62, which fits; only the factor of up to 4 can overflow.
    if (__builtin_mul_overflow(pixels, static_cast<int64_t>(kq_bitmap_getbytepixel(bits)), &bytes))
        return pixels < 0 ? INT64_MIN : INT64_MAX;
    return bytes;
}

void kq_bitmap_convert32(kq_tbitmap *bitmap) { convertto(bitmap, 32); }
void kq_bitmap_convert24(kq_tbitmap *bitmap) { convertto(bitmap, 24); }
void kq_bitmap_convert16(kq_tbitmap *bitmap) { convertto(bitmap, 16); }
void kq_bitmap_convert15(kq_tbitmap *bitmap) { convertto(bitmap, 15); }
void kq_bitmap_convert12(kq_tbitmap *bitmap) { convertto(bitmap, 12); }

// To 8 bits the palette is always trained, also for a plain format change.
void kq_bitmap_convert(kq_tbitmap *bitmap, int bits)
{
    // Depths not listed leave the picture untouched. 8 goes elsewhere because converter has no
    // rule for that target.
    switch (bits) {
    case 8: kq_bitmap_convert8(bitmap); break;
    case 12:
    case 15:
    case 16:
    case 24:
    case 32: convertto(bitmap, bits); break;
    default: break;
    }
}

// Not a pure query: a packed picture of 12, 15 or 32 bits is left unpacked in the caller's bitmap,
// unless it is kqtc data.
int kq_bitmap_isalphapresent(kq_tbitmap *bitmap)
{
    if (bitmap == nullptr)
        return 0;
    // Answered from the depth alone, so the data stays packed; a 32-bit record counts as having
    // alpha whatever its pixels hold.
    if (bitmap->crunch == kq_bitmap_crunchkqtc)
        return bitmap->bitpixel == 32 ? 1 : 0;
    if (bitmap->bitpixel == 8)
        return kq_bitmap_isalphapresentfast(bitmap);
    if (bitmap->bitpixel != 12 && bitmap->bitpixel != 15 && bitmap->bitpixel != 32)
        return 0;
    kq_bitmap_decrunch(bitmap);
    if (bitmap->crunch != kq_bitmap_crunchraw || bitmap->picture == nullptr)
        return 0;
    int64_t n = static_cast<int64_t>(bitmap->sizex) * bitmap->sizey;
    if (n <= 0 || kq_bitmap_calculatepixelsize(bitmap->sizex, bitmap->sizey, bitmap->bitpixel) > bitmap->size)
        return 0;
    switch (bitmap->bitpixel) {
    case 12: return alphascan<12>(bitmap->picture, n);
    case 15: return alphascan<15>(bitmap->picture, n);
    default: return alphascan<32>(bitmap->picture, n);
    }
}
