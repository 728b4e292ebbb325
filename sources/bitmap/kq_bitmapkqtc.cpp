// Texture compression: the kqtc type numbers, their sizes and the
// dispatch, and the block formats of types 0 to 5 (the three S3 block
// formats, the two 8 x 8 four-colour blocks, 4 bits per pixel). The
// encoders train a small palette per block through the general colour
// reduction and dither into it; the decoders expand 565 words without
// copying high bits into low bits.
#include <climits>
#include <cstdint>
#include <cstring>

#include "kq_bitmap.h"
#include "kq_mem.h"

namespace {

constexpr char kq_bitmapkqtc_source[] = "kq_bitmapkqtc";

// Bytes of one unit of types 0 to 4, and its side in pixels.
struct kq_tkqtcblock {
    int32_t bytes;
    int32_t side;
    int32_t bits; // bitpixel of the decoded picture
};
constexpr kq_tkqtcblock kq_bitmapkqtc_blocks[] = {
    {8, 4, 24}, {16, 4, 32}, {16, 4, 32}, {24, 8, 24}, {28, 8, 32},
};

int kq_bitmapkqtc_word(int r, int g, int b)
{
    return ((r & 0xf8) << 8) | ((g & 0xfc) << 3) | (b >> 3);
}

void kq_bitmapkqtc_unword(int w, uint8_t c[3])
{
    c[0] = static_cast<uint8_t>((w >> 8) & 0xf8);
    c[1] = static_cast<uint8_t>((w >> 3) & 0xfc);
    c[2] = static_cast<uint8_t>((w << 3) & 0xf8);
}

bool kq_bitmapkqtc_blocktype(int type)
{
    return type >= kq_kqtc_dxt1 && type <= kq_kqtc_color8x8alpha;
}

// Blocks across and down; none for a picture without pixels.
void kq_bitmapkqtc_count(const kq_tbitmap *b, int side, int64_t *bx, int64_t *by)
{
    bool empty = b->sizex <= 0 || b->sizey <= 0;
    *bx = empty ? 0 : (static_cast<int64_t>(b->sizex) + side - 1) / side;
    *by = empty ? 0 : (static_cast<int64_t>(b->sizey) + side - 1) / side;
}

int64_t kq_bitmapkqtc_rowbytes(const kq_tbitmap *b)
{
    return (static_cast<int64_t>(b->sizex) + 1) >> 1;
}

// Sizes of types 0 to 5 in 64 bits; 0 for others.
int64_t kq_bitmapkqtc_fixedsize(const kq_tbitmap *b, int type)
{
    if (b->sizex <= 0 || b->sizey <= 0)
        return 0;
    if (type == kq_kqtc_4bit)
        return kq_bitmapkqtc_rowbytes(b) * b->sizey;
    if (!kq_bitmapkqtc_blocktype(type))
        return 0;
    const kq_tkqtcblock &k = kq_bitmapkqtc_blocks[type];
    int64_t bx, by;
    kq_bitmapkqtc_count(b, k.side, &bx, &by);
    return bx * by * k.bytes;
}

// ---- decoders ----

// Writes decoded pixels: straight into a picture of the expected format,
// through setpixel into any other.
struct kq_tkqtcwriter {
    kq_tbitmap *b;
    uint8_t *pixels; // null: through setpixel
    int32_t bytes;

    explicit kq_tkqtcwriter(kq_tbitmap *t, int bits) : b(t), pixels(nullptr), bytes(0)
    {
        if (t->bitpixel == bits && kq_bitmap_isaddressable(t)) {
            pixels = t->picture;
            bytes = kq_bitmap_getbytepixel(bits);
        }
    }
    void put(int x, int y, int a, const uint8_t c[3]) const
    {
        if (x >= b->sizex || y >= b->sizey)
            return;
        if (pixels == nullptr) {
            kq_bitmap_setpixel(b, x, y, a, c[0], c[1], c[2]);
            return;
        }
        uint8_t *p = pixels + (static_cast<int64_t>(y) * b->sizex + x) * bytes;
        if (bytes == 4)
            *p++ = static_cast<uint8_t>(a);
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
    }
};

// The four colours of a DXT colour block; three and black when colour 0
// is not above colour 1, unless all four are asked for.
void kq_bitmapkqtc_dxtcolours(const uint8_t *block, bool always4, uint8_t c[4][3])
{
    const int w0 = block[0] | (block[1] << 8);
    const int w1 = block[2] | (block[3] << 8);
    kq_bitmapkqtc_unword(w0, c[0]);
    kq_bitmapkqtc_unword(w1, c[1]);
    for (int k = 0; k < 3; k++) {
        const int c0 = c[0][k], c1 = c[1][k];
        if (always4 || w0 > w1) {
            c[2][k] = static_cast<uint8_t>((2 * c0 + c1 + 1) / 3);
            c[3][k] = static_cast<uint8_t>((c0 + 2 * c1 + 1) / 3);
        } else {
            c[2][k] = static_cast<uint8_t>((c0 + c1) >> 1);
            c[3][k] = 0;
        }
    }
}

// The eight alphas of a DXT5 block.
void kq_bitmapkqtc_dxt5alphas(int a0, int a1, int table[8])
{
    table[0] = a0;
    table[1] = a1;
    if (a1 < a0) {
        for (int i = 1; i <= 6; i++)
            table[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
    } else {
        for (int i = 1; i <= 4; i++)
            table[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
        table[6] = 0;
        table[7] = 255;
    }
}

void kq_bitmapkqtc_decodedxt(const kq_tkqtcwriter &w, const uint8_t *block, int type, int x0, int y0)
{
    int alpha[16];
    const uint8_t *colour = block;
    if (type == kq_kqtc_dxt3) {
        for (int i = 0; i < 16; i++)
            alpha[i] = ((block[i >> 1] >> ((i & 1) * 4)) & 15) * 16;
        colour = block + 8;
    } else if (type == kq_kqtc_dxt5) {
        int table[8];
        kq_bitmapkqtc_dxt5alphas(block[0], block[1], table);
        uint64_t bits = 0;
        for (int i = 0; i < 6; i++)
            bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
        for (int i = 0; i < 16; i++)
            alpha[i] = table[(bits >> (3 * i)) & 7];
        colour = block + 8;
    } else {
        for (int &a : alpha)
            a = 255;
    }
    uint8_t c[4][3];
    kq_bitmapkqtc_dxtcolours(colour, type != kq_kqtc_dxt1, c);
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++)
            w.put(x0 + i, y0 + j, alpha[j * 4 + i], c[(colour[4 + j] >> (2 * i)) & 3]);
}

void kq_bitmapkqtc_decodecolor8x8(const kq_tkqtcwriter &w, const uint8_t *block, int type, int x0, int y0)
{
    const int entry = type == kq_kqtc_color8x8alpha ? 3 : 2;
    uint8_t c[4][3];
    int alpha[4];
    for (int k = 0; k < 4; k++) {
        const uint8_t *e = block + k * entry;
        alpha[k] = entry == 3 ? *e++ : 255;
        kq_bitmapkqtc_unword((e[0] << 8) | e[1], c[k]);
    }
    const uint8_t *index = block + 4 * entry;
    for (int j = 0; j < 8; j++)
        for (int i = 0; i < 8; i++) {
            const int v = (index[2 * j + (i >> 2)] >> (6 - 2 * (i & 3))) & 3;
            w.put(x0 + i, y0 + j, alpha[v], c[v]);
        }
}

void kq_bitmapkqtc_decodeblocks(kq_tbitmap *b, const uint8_t *data, int type)
{
    const kq_tkqtcblock &k = kq_bitmapkqtc_blocks[type];
    kq_bitmap_convert(b, k.bits);
    const kq_tkqtcwriter w(b, k.bits);
    int64_t bx, by;
    kq_bitmapkqtc_count(b, k.side, &bx, &by);
    const uint8_t *block = data;
    for (int64_t j = 0; j < by; j++)
        for (int64_t i = 0; i < bx; i++, block += k.bytes) {
            const int x0 = static_cast<int>(i * k.side), y0 = static_cast<int>(j * k.side);
            if (k.side == 4)
                kq_bitmapkqtc_decodedxt(w, block, type, x0, y0);
            else
                kq_bitmapkqtc_decodecolor8x8(w, block, type, x0, y0);
        }
}

// The nibbles become the picture's index bytes; a picture of another
// format (or too short for its pixels) is replaced.
void kq_bitmapkqtc_decode4bit(kq_tbitmap *b, const uint8_t *data)
{
    const int64_t n = static_cast<int64_t>(b->sizex) * b->sizey;
    if (n <= 0 || n > INT32_MAX || b->crunch != kq_bitmap_crunchraw)
        return;
    if (b->bitpixel != 8 || b->picture == nullptr || b->size < n) {
        if (b->picture != nullptr)
            kq_mem_deallocdebug(b->picture, kq_bitmapkqtc_source, __LINE__);
        b->picture = static_cast<uint8_t *>(
            kq_mem_allocdebug(static_cast<unsigned>(n), kq_bitmapkqtc_source, __LINE__));
        b->size = static_cast<int>(n);
        b->bitpixel = 8;
    }
    if (b->palette == nullptr) {
        b->palette = static_cast<uint8_t *>(
            kq_mem_clearallocdebug(kq_bitmap_palettesize, kq_bitmapkqtc_source, __LINE__));
        kq_bitmap_updatepalette(b);
    }
    const int64_t row = kq_bitmapkqtc_rowbytes(b);
    for (int64_t y = 0; y < b->sizey; y++) {
        const uint8_t *in = data + y * row;
        uint8_t *out = b->picture + y * b->sizex;
        for (int64_t x = 0; x < b->sizex; x++)
            out[x] = static_cast<uint8_t>((in[x >> 1] >> ((x & 1) * 4)) & 15);
    }
}

// ---- encoders ----

// The work bitmaps of one call: P ("kqtc") takes the block and its
// palette, Q ("kqtcdither") the block that is dithered into P.
struct kq_tkqtcwork {
    kq_tbitmap *source;
    kq_tbitmap *p;
    kq_tbitmap *q;
};

// The block at (x0, y0) drawn into a work bitmap at the negated origin;
// pixels beyond the source repeat its last column and row, so that they
// pull the block's colours nowhere new.
void kq_bitmapkqtc_drawblock(kq_tbitmap *work, kq_tbitmap *source, int x0, int y0)
{
    kq_bitmap_drawbitmap(work, -x0, -y0, source, 0, 255, 255, 255, 255);
    const int w = source->sizex - x0 < work->sizex ? source->sizex - x0 : work->sizex;
    const int h = source->sizey - y0 < work->sizey ? source->sizey - y0 : work->sizey;
    if (w == work->sizex && h == work->sizey)
        return;
    for (int j = 0; j < work->sizey; j++)
        for (int i = 0; i < work->sizex; i++) {
            if (i < w && j < h)
                continue;
            int a = 0, r = 0, g = 0, b = 0;
            kq_bitmap_getpixel(work, i < w ? i : w - 1, j < h ? j : h - 1, &a, &r, &g, &b);
            kq_bitmap_setpixel(work, i, j, a, r, g, b);
        }
}

int kq_bitmapkqtc_index(kq_tbitmap *p, int x, int y)
{
    return kq_bitmap_getrawpixel(p, x, y) & 255;
}

// Colour part of a 4 x 4 block: two colours trained, c0 > c1, the four
// entries from the unrounded channels, the block dithered into them.
void kq_bitmapkqtc_encodecolour(kq_tkqtcwork &k, int x0, int y0, uint8_t *out)
{
    kq_bitmap_convert(k.p, 24);
    kq_bitmapkqtc_drawblock(k.p, k.source, x0, y0);
    kq_bitmap_limitcolor(k.p, 2);
    int c[2][4];
    for (int e = 0; e < 2; e++)
        kq_bitmap_getpalette(k.p, e, &c[e][0], &c[e][1], &c[e][2], &c[e][3]);
    int w0 = kq_bitmapkqtc_word(c[0][1], c[0][2], c[0][3]);
    int w1 = kq_bitmapkqtc_word(c[1][1], c[1][2], c[1][3]);
    if (w0 == w1) {
        c[1][2] = c[1][2] + 4 > 255 ? c[1][2] - 4 : c[1][2] + 4;
        w1 = kq_bitmapkqtc_word(c[1][1], c[1][2], c[1][3]);
    }
    if (w0 < w1) {
        for (int ch = 0; ch < 4; ch++) {
            int t = c[0][ch];
            c[0][ch] = c[1][ch];
            c[1][ch] = t;
        }
        int t = w0;
        w0 = w1;
        w1 = t;
    }
    int entry[4][3];
    for (int ch = 0; ch < 3; ch++) {
        const int v0 = c[0][ch + 1], v1 = c[1][ch + 1];
        entry[0][ch] = v0;
        entry[1][ch] = v1;
        entry[2][ch] = (2 * v0 + v1 + 1) / 3;
        entry[3][ch] = (v0 + 2 * v1 + 1) / 3;
    }
    for (int e = 0; e < kq_bitmap_nbcolor; e++)
        kq_bitmap_setpalette(k.p, e, 255, entry[e & 3][0], entry[e & 3][1], entry[e & 3][2]);
    kq_bitmapkqtc_drawblock(k.q, k.source, x0, y0);
    kq_bitmap_dither(k.p, k.q);
    out[0] = static_cast<uint8_t>(w0);
    out[1] = static_cast<uint8_t>(w0 >> 8);
    out[2] = static_cast<uint8_t>(w1);
    out[3] = static_cast<uint8_t>(w1 >> 8);
    for (int j = 0; j < 4; j++) {
        int v = 0;
        for (int i = 0; i < 4; i++)
            v |= (kq_bitmapkqtc_index(k.p, i, j) & 3) << (2 * i);
        out[4 + j] = static_cast<uint8_t>(v);
    }
}

// Alpha nibbles of a DXT3 block, read from the source (clamped).
void kq_bitmapkqtc_encodedxt3alpha(kq_tkqtcwork &k, int x0, int y0, uint8_t *out)
{
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i += 2) {
            int left = 0, right = 0;
            kq_bitmap_getpixel(k.source, x0 + i, y0 + j, &left, nullptr, nullptr, nullptr);
            kq_bitmap_getpixel(k.source, x0 + i + 1, y0 + j, &right, nullptr, nullptr, nullptr);
            out[j * 2 + i / 2] = static_cast<uint8_t>((right & 0xf0) | (left >> 4));
        }
}

// Alpha part of a DXT5 block: two alphas trained on the alpha alone, the
// eight-value table, the nearest entry per pixel without dithering.
void kq_bitmapkqtc_encodedxt5alpha(kq_tkqtcwork &k, int x0, int y0, uint8_t *out)
{
    kq_bitmap_convert(k.p, 32);
    kq_bitmapkqtc_drawblock(k.p, k.source, x0, y0);
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++) {
            int a = 0;
            kq_bitmap_getpixel(k.p, i, j, &a, nullptr, nullptr, nullptr);
            kq_bitmap_setpixel(k.p, i, j, a, 0, 0, 0);
        }
    kq_bitmap_limitcolor(k.p, 2);
    int e0 = 0, e1 = 0, r = 0, g = 0, b = 0;
    kq_bitmap_getpalette(k.p, 0, &e0, &r, &g, &b);
    kq_bitmap_getpalette(k.p, 1, &e1, &r, &g, &b);
    const int a0 = e0 > e1 ? e0 : e1;
    const int a1 = e0 > e1 ? e1 : e0;
    int table[8];
    table[0] = a0;
    table[1] = a1;
    for (int i = 1; i <= 6; i++)
        table[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
    for (int e = 0; e < kq_bitmap_nbcolor; e++)
        kq_bitmap_setpalette(k.p, e, table[e & 7], 0, 0, 0);
    kq_bitmapkqtc_drawblock(k.p, k.source, x0, y0);
    out[0] = static_cast<uint8_t>(a0);
    out[1] = static_cast<uint8_t>(a1);
    uint64_t bits = 0;
    for (int i = 0; i < 16; i++)
        bits |= static_cast<uint64_t>(kq_bitmapkqtc_index(k.p, i & 3, i >> 2) & 7) << (3 * i);
    for (int i = 0; i < 6; i++)
        out[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
}

// An 8 x 8 block of four trained colours, dithered into them.
void kq_bitmapkqtc_encodecolor8x8(kq_tkqtcwork &k, int type, int x0, int y0, uint8_t *out)
{
    const int bits = kq_bitmapkqtc_blocks[type].bits;
    kq_bitmap_convert(k.p, bits);
    kq_bitmapkqtc_drawblock(k.p, k.source, x0, y0);
    kq_bitmap_limitcolor(k.p, 4);
    kq_bitmapkqtc_drawblock(k.q, k.source, x0, y0);
    kq_bitmap_dither(k.p, k.q);
    for (int e = 0; e < 4; e++) {
        int a = 0, r = 0, g = 0, b = 0;
        kq_bitmap_getpalette(k.p, e, &a, &r, &g, &b);
        const int w = kq_bitmapkqtc_word(r, g, b);
        if (type == kq_kqtc_color8x8alpha)
            *out++ = static_cast<uint8_t>(a);
        *out++ = static_cast<uint8_t>(w >> 8);
        *out++ = static_cast<uint8_t>(w);
    }
    for (int j = 0; j < 8; j++)
        for (int half = 0; half < 2; half++) {
            int v = 0;
            for (int i = 0; i < 4; i++)
                v |= (kq_bitmapkqtc_index(k.p, half * 4 + i, j) & 3) << (6 - 2 * i);
            *out++ = static_cast<uint8_t>(v);
        }
}

void kq_bitmapkqtc_encodeblocks(kq_tbitmap *b, uint8_t *buffer, int type)
{
    const kq_tkqtcblock &unit = kq_bitmapkqtc_blocks[type];
    const int workbits = unit.side == 4 || type == kq_kqtc_color8x8 ? 24 : 32;
    kq_tkqtcwork k = {b, kq_bitmap_create("kqtc", unit.side, unit.side, workbits),
                      kq_bitmap_create("kqtcdither", unit.side, unit.side, workbits)};
    int64_t bx, by;
    kq_bitmapkqtc_count(b, unit.side, &bx, &by);
    uint8_t *out = buffer;
    for (int64_t j = 0; j < by; j++)
        for (int64_t i = 0; i < bx; i++, out += unit.bytes) {
            const int x0 = static_cast<int>(i * unit.side), y0 = static_cast<int>(j * unit.side);
            switch (type) {
            case kq_kqtc_dxt1: kq_bitmapkqtc_encodecolour(k, x0, y0, out); break;
            case kq_kqtc_dxt3:
                kq_bitmapkqtc_encodedxt3alpha(k, x0, y0, out);
                kq_bitmapkqtc_encodecolour(k, x0, y0, out + 8);
                break;
            case kq_kqtc_dxt5:
                kq_bitmapkqtc_encodedxt5alpha(k, x0, y0, out);
                kq_bitmapkqtc_encodecolour(k, x0, y0, out + 8);
                break;
            default: kq_bitmapkqtc_encodecolor8x8(k, type, x0, y0, out); break;
            }
        }
    kq_bitmap_free(k.p);
    kq_bitmap_free(k.q);
}

// Sixteen trained colours, the picture dithered into them; the palette
// goes to the source, which carries it beside the data.
void kq_bitmapkqtc_encode4bit(kq_tbitmap *b, uint8_t *buffer)
{
    kq_tbitmap *copy = kq_bitmap_copy(b);
    kq_bitmap_limitcolor(copy, 16);
    kq_bitmap_dither(copy, b);
    const int64_t row = kq_bitmapkqtc_rowbytes(b);
    std::memset(buffer, 0, static_cast<size_t>(row * b->sizey));
    if (copy->bitpixel == 8 && kq_bitmap_isaddressable(copy)) {
        for (int64_t y = 0; y < b->sizey; y++) {
            const uint8_t *in = copy->picture + y * b->sizex;
            uint8_t *o = buffer + y * row;
            for (int64_t x = 0; x < b->sizex; x++)
                o[x >> 1] = static_cast<uint8_t>(o[x >> 1] | ((in[x] & 15) << ((x & 1) * 4)));
        }
        if (b->palette == nullptr)
            b->palette = static_cast<uint8_t *>(
                kq_mem_allocdebug(kq_bitmap_palettesize, kq_bitmapkqtc_source, __LINE__));
        std::memcpy(b->palette, copy->palette, kq_bitmap_palettesize);
    }
    kq_bitmap_free(copy);
}

} // namespace

int kq_bitmap_getkqtcsize(kq_tbitmap *bitmap, int type)
{
    if (bitmap == nullptr)
        return 0;
    switch (type) {
    case kq_kqtc_vq2x2:
    case kq_kqtc_vq4x4: return kq_bitmap_getvqsize(bitmap, type);
    case kq_kqtc_dct:
    case kq_kqtc_dctalpha: return kq_bitmap_getdctsize(bitmap, type);
    case kq_kqtc_wavelet:
    case kq_kqtc_waveletalpha: return kq_bitmap_getwaveletsize(bitmap, type);
    default: {
        int64_t n = kq_bitmapkqtc_fixedsize(bitmap, type);
        return n <= INT32_MAX ? static_cast<int>(n) : 0;
    }
    }
}

int kq_bitmap_converttokqtc(kq_tbitmap *bitmap, uint8_t *buffer, int type)
{
    if (bitmap == nullptr || buffer == nullptr)
        return 0;
    switch (type) {
    case kq_kqtc_vq2x2:
    case kq_kqtc_vq4x4: return kq_bitmap_converttovq(bitmap, buffer, type);
    case kq_kqtc_dct:
    case kq_kqtc_dctalpha: return kq_bitmap_converttodct(bitmap, buffer, type);
    case kq_kqtc_wavelet:
    case kq_kqtc_waveletalpha: return kq_bitmap_converttowavelet(bitmap, buffer, type);
    default: break;
    }
    const int size = kq_bitmap_getkqtcsize(bitmap, type);
    if (size <= 0)
        return 0;
    // Type 5 reads a copy and leaves a packed bitmap packed; the blocks
    // are drawn from the bitmap, which unpacks it.
    if (type == kq_kqtc_4bit) {
        kq_bitmapkqtc_encode4bit(bitmap, buffer);
        return size;
    }
    kq_bitmap_decrunch(bitmap);
    if (kq_bitmap_isaddressable(bitmap))
        kq_bitmapkqtc_encodeblocks(bitmap, buffer, type);
    else
        std::memset(buffer, 0, static_cast<size_t>(size));
    return size;
}

void kq_bitmap_convertfromkqtc(kq_tbitmap *bitmap, const uint8_t *data, int type)
{
    if (bitmap == nullptr)
        return;
    switch (type) {
    case kq_kqtc_vq2x2:
    case kq_kqtc_vq4x4: kq_bitmap_convertfromvq(bitmap, data, type); return;
    // The data hold the type's whole encoding: its size bounds the reads.
    case kq_kqtc_dct:
    case kq_kqtc_dctalpha:
        kq_bitmap_convertfromdct(bitmap, data, kq_bitmap_getdctsize(bitmap, type), type);
        return;
    case kq_kqtc_wavelet:
    case kq_kqtc_waveletalpha:
        kq_bitmap_convertfromwavelet(bitmap, data, kq_bitmap_getwaveletsize(bitmap, type), type);
        return;
    default: break;
    }
    kq_bitmap_crunch(bitmap, kq_bitmap_crunchraw);
    if (data == nullptr || kq_bitmap_getkqtcsize(bitmap, type) <= 0)
        return;
    if (type == kq_kqtc_4bit)
        kq_bitmapkqtc_decode4bit(bitmap, data);
    else
        kq_bitmapkqtc_decodeblocks(bitmap, data, type);
}
