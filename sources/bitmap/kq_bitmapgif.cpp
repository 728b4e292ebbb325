// GIF pictures: GIF87a written with the engine's own LZW coder, the first
// image of GIF87a and GIF89a files read into an 8-bit picture.
#include <cstring>

#include "kq_bitmap.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_str.h"

// Entry n keeps the low n bits, so a 9-bit code is masked with 511. The reader indexes it with
// widths 3 to 12.
const int kq_gif_mask[16] = {0,   1,    3,    7,    15,   31,    63,    127,
                             255, 511, 1023, 2047, 4095, 8191, 16383, 32767};

namespace {

constexpr char kq_bitmapgif_source[] = "kq_bitmapgif";

constexpr int kq_gif_maxbits = 12;
constexpr int kq_gif_tablesize = 1 << kq_gif_maxbits; // 4096 codes
constexpr int kq_gif_hashsize = 5003;
constexpr int kq_gif_hashshift = 4;
constexpr int kq_gif_blocksize = 254;
constexpr int kq_gif_separator = 44;
constexpr int kq_gif_trailer = 59;
constexpr int kq_gif_screenflags = 247; // a global table of 256 entries, 8-bit colour resolution
constexpr int kq_gif_codesize = 8;
constexpr int kq_gif_rgbsize = kq_bitmap_nbcolor * 3;
constexpr int kq_gif_interlace = 64;
constexpr int kq_gif_colourtable = 128;

// LZW codes packed least significant bit first into sub-blocks.
struct kq_tgifwriter {
    int file;
    uint32_t bits;
    int nbits;
    int used;
    // Byte 0 is kept for the length, which is not known until the sub-block is flushed; data
    // starts at byte 1.
    uint8_t block[kq_gif_blocksize + 1];
};

void flushblock(kq_tgifwriter &w)
{
    // A length byte of 0 would end the image data, so an empty block is not written.
    if (w.used == 0)
        return;
    w.block[0] = static_cast<uint8_t>(w.used);
    kq_file_write(w.file, w.block, w.used + 1);
    w.used = 0;
}

void putbyte(kq_tgifwriter &w, int v)
{
    w.block[1 + w.used++] = static_cast<uint8_t>(v);
    if (w.used == kq_gif_blocksize)
        flushblock(w);
}

void putcode(kq_tgifwriter &w, int code, int width)
{
    // At most 7 bits wait here between calls, so a code of up to 12 bits brings the total to 19,
    // well within the 32.
    w.bits |= static_cast<uint32_t>(code) << w.nbits;
    w.nbits += width;
    while (w.nbits >= 8) {
        putbyte(w, static_cast<int>(w.bits & 255));
        w.bits >>= 8;
        w.nbits -= 8;
    }
}

struct kq_tgifencoder {
    int32_t keys[kq_gif_hashsize];
    int32_t codes[kq_gif_hashsize];
};

void encode(kq_tgifwriter &w, const uint8_t *pixels, int64_t n)
{
    constexpr int clear = 1 << kq_gif_codesize;
    constexpr int eoi = clear + 1;
    auto *t = static_cast<kq_tgifencoder *>(
        kq_mem_clearallocdebug(sizeof(kq_tgifencoder), kq_bitmapgif_source, __LINE__));
    // Makes all keys -1, the mark of a free slot, as real keys are 0 or more. The codes need no
    // reset because they are read after a key has matched.
    std::memset(t->keys, 0xff, sizeof t->keys);
    int width = kq_gif_codesize + 1;
    int maxcode = (1 << width) - 1;
    int next = clear + 2;
    bool cleared = false;
    // After each code the width follows the next free code; after a clear it restarts.
    auto emit = [&](int code) {
        putcode(w, code, width);
        if (cleared) {
            width = kq_gif_codesize + 1;
            maxcode = (1 << width) - 1;
            cleared = false;
        } else if (next > maxcode) {
            // The encoder stores its new entry after this test, so it widens after the same code
            // as the decoder: once 511 has been given out, one more code goes out in 9 bits and
            // the next in 10. At 12 bits maxcode is 4096, which next does not exceed, so the width
            // stays.
            width++;
            maxcode = width == kq_gif_maxbits ? kq_gif_tablesize : (1 << width) - 1;
        }
    };
    emit(clear);
    int prefix = pixels[0];
    for (int64_t i = 1; i < n; i++) {
        const int p = pixels[i];
        const int32_t key = (p << kq_gif_maxbits) + prefix;
        // Both parts stay below 4096, so the first slot lies inside the table's 5003.
        int h = (p << kq_gif_hashshift) ^ prefix;
        bool hit = false;
        if (t->keys[h] == key) {
            hit = true;
        } else if (t->keys[h] >= 0) {
            // 5003 is prime, so stepping back by a fixed d visits all slots before repeating. At
            // most 3838 entries are stored between clears, which leaves free slots to end the
            // search.
            const int d = h == 0 ? 1 : kq_gif_hashsize - h;
            for (;;) {
                h -= d;
                if (h < 0)
                    h += kq_gif_hashsize;
                if (t->keys[h] == key) {
                    hit = true;
                    break;
                }
                if (t->keys[h] <= 0)
                    break;
            }
        }
        if (hit) {
            prefix = t->codes[h];
            continue;
        }
        emit(prefix);
        if (next < kq_gif_tablesize) {
            t->codes[h] = next++;
            t->keys[h] = key;
        } else {
            // All 4096 codes are in use. The clear code still goes out in the old width, and emit
            // then returns to 9 bits; the table is emptied and numbering restarts at 258, as it
            // does in the decoder.
            std::memset(t->keys, 0xff, sizeof t->keys);
            next = clear + 2;
            cleared = true;
            emit(clear);
        }
        prefix = p;
    }
    emit(prefix);
    emit(eoi);
    if (w.nbits > 0)
        putbyte(w, static_cast<int>(w.bits & 255));
    w.bits = 0;
    w.nbits = 0;
    flushblock(w);
    kq_mem_deallocdebug(t, kq_bitmapgif_source, __LINE__);
}

void put16(uint8_t *p, int v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void writegif(kq_tbitmap *copy, int file)
{
    uint8_t head[13] = {'G', 'I', 'F', '8', '7', 'a'};
    put16(head + 6, copy->sizex);
    put16(head + 8, copy->sizey);
    head[10] = kq_gif_screenflags;
    kq_file_write(file, head, sizeof head);
    uint8_t rgb[kq_gif_rgbsize];
    // The entry's alpha byte is skipped; the R, G, B after it is already the file's order.
    for (int i = 0; i < kq_bitmap_nbcolor; i++)
        std::memcpy(rgb + 3 * i, copy->palette + i * kq_bitmap_entrysize + 1, 3);
    kq_file_write(file, rgb, sizeof rgb);
    uint8_t image[11] = {kq_gif_separator};
    put16(image + 5, copy->sizex);
    put16(image + 7, copy->sizey);
    image[9] = 0;
    image[10] = kq_gif_codesize;
    kq_file_write(file, image, sizeof image);
    kq_tgifwriter w = {};
    w.file = file;
    encode(w, copy->picture, static_cast<int64_t>(copy->sizex) * copy->sizey);
    // The 0 ends the sub-blocks that encode wrote, so it must follow the last flush.
    const uint8_t tail[2] = {0, kq_gif_trailer};
    kq_file_write(file, tail, sizeof tail);
}

// Most pixels n bytes of image data can make: codes are s + 1 bits wide at
// least, and the k-th code since a clear stands for k + 1 pixels at most
// (a table entry is one longer than the code before it), never more than
// the table's longest string.
int64_t canmake(const uint8_t *data, int n)
{
    // data[0] is the minimum code size s. With s = 2 and n = 4, the 3 remaining bytes hold 24 / 3
    // = 8 codes, which make at most 8 * 9 / 2 = 36 pixels.
    if (n < 1 || data[0] < 2 || data[0] > kq_gif_codesize)
        return 0;
    const int64_t codes = static_cast<int64_t>(n - 1) * 8 / (data[0] + 1);
    const int64_t rising = codes < kq_gif_tablesize ? codes : kq_gif_tablesize;
    return rising * (rising + 1) / 2 + (codes - rising) * kq_gif_tablesize;
}

// Reads a colour table of the flags' size over the buffer.
void readtable(int file, int flags, uint8_t *rgb)
{
    // The low 3 bits give 2 to 256 entries, 768 bytes at most, which fits the buffer. A local
    // table read later overwrites the global one from entry 0.
    if ((flags & kq_gif_colourtable) != 0)
        kq_file_read(file, rgb, 3 * (1 << ((flags & 7) + 1)));
}

kq_tbitmap *readgif(int file, int size, const char *name)
{
    char sig[7] = {};
    if (kq_file_read(file, sig, 6) != 6 || (kq_str_cmpcase(sig, "GIF87A") != 0 && kq_str_cmpcase(sig, "GIF89A") != 0))
        return nullptr;
    uint8_t screen[7];
    if (kq_file_read(file, screen, 7) != 7)
        return nullptr;
    uint8_t rgb[kq_gif_rgbsize] = {};
    readtable(file, screen[4], rgb);
    for (;;) {
        uint8_t c = 0;
        if (kq_file_read(file, &c, 1) != 1)
            return nullptr;
        if (c == kq_gif_separator)
            break;
    }
    uint8_t image[9];
    if (kq_file_read(file, image, 9) != 9)
        return nullptr;
    const int sizex = image[4] | (image[5] << 8);
    const int sizey = image[6] | (image[7] << 8);
    const int flags = image[8];
    readtable(file, flags, rgb);
    int got = 0;
    uint8_t *data = kq_bitmap_readblock(file, size - kq_file_getpos(file), &got);
    kq_tbitmap *b = nullptr;
    if (static_cast<int64_t>(sizex) * sizey <= canmake(data, got))
        b = kq_bitmap_createfromfile(name, sizex, sizey, 8);
    if (b == nullptr) {
        kq_bitmap_freeblock(data);
        return nullptr;
    }
    for (int i = 0; i < kq_bitmap_nbcolor; i++)
        kq_bitmap_setpalette(b, i, 255, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    const uint8_t *src = data;
    uint8_t *dst = b->picture;
    kq_bitmap_gifdecrunch(&src, data + got, &dst, sizex, sizey, flags);
    kq_bitmap_freeblock(data);
    return b;
}

// Codes read least significant bit first out of the sub-blocks; false at
// a 0-length block or where the data end.
struct kq_tgifreader {
    const uint8_t *src;
    const uint8_t *end;
    // Bytes not yet read from the current sub-block; 0 means the next byte is a length.
    int left;
    uint32_t bits;
    int nbits;

    bool code(int width, int *out)
    {
        while (nbits < width) {
            if (left == 0) {
                if (src >= end || *src == 0)
                    return false;
                left = *src++;
            }
            if (src >= end)
                return false;
            bits |= static_cast<uint32_t>(*src++) << nbits;
            nbits += 8;
            left--;
        }
        *out = static_cast<int>(bits & static_cast<uint32_t>(kq_gif_mask[width]));
        bits >>= width;
        nbits -= width;
        return true;
    }
};

struct kq_tgifdecoder {
    uint16_t prefix[kq_gif_tablesize];
    uint8_t suffix[kq_gif_tablesize];
    uint8_t stack[kq_gif_tablesize];
};

} // namespace

// Writes one byte per pixel into *dst, which must hold sizex * sizey bytes. Decoding ends at the
// end code, an impossible code, the end of the data or a full picture, and pixels not reached are
// left as they were. After decoding, *src is just past the last byte used and *dst has moved on by
// the number of finished rows.
void kq_bitmap_gifdecrunch(const uint8_t **src, const uint8_t *end, uint8_t **dst, int sizex, int sizey, int flags)
{
    if (*src >= end || sizex < 1 || sizey < 1)
        return;
    const int s = *(*src)++;
    if (s < 2 || s > 8)
        return;
    static constexpr int passstart[] = {0, 4, 2, 1};
    static constexpr int passstep[] = {8, 8, 4, 2};
    const bool interlaced = (flags & kq_gif_interlace) != 0;
    const int clear = 1 << s;
    const int eoi = clear + 1;
    int next = clear + 2;
    int width = s + 1;
    int limit = 1 << width;
    int previous = -1;
    int first = 0;
    auto *t = static_cast<kq_tgifdecoder *>(
        kq_mem_clearallocdebug(sizeof(kq_tgifdecoder), kq_bitmapgif_source, __LINE__));
    kq_tgifreader r = {*src, end, 0, 0, 0};
    uint8_t *picture = *dst;
    int row = 0;
    int pass = 0;
    int column = 0;
    int rows = 0;
    bool full = false;
    int code = 0;
    while (!full && r.code(width, &code)) {
        if (code == eoi || code > next)
            break;
        if (code == clear) {
            width = s + 1;
            limit = 1 << width;
            next = clear + 2;
            previous = -1;
            continue;
        }
        int sp = 0;
        int c = code;
        // The code names the entry about to be made: the previous string plus its own first pixel.
        // That pixel comes last, so it goes on the stack first.
        if (code == next) {
            if (previous < 0)
                break;
            t->stack[sp++] = static_cast<uint8_t>(first);
            c = previous;
        }
        // An entry's prefix has a lower number than the entry itself, so the walk goes down to a
        // plain pixel. Strings come out last pixel first and the stack turns them round; the limit
        // leaves room for that final pixel.
        while (c >= clear && sp < kq_gif_tablesize - 1) {
            t->stack[sp++] = t->suffix[c];
            c = t->prefix[c];
        }
        if (c >= clear)
            break;
        t->stack[sp++] = static_cast<uint8_t>(c);
        first = c;
        while (sp > 0 && !full) {
            picture[static_cast<int64_t>(row) * sizex + column] = t->stack[--sp];
            if (++column < sizex)
                continue;
            column = 0;
            rows++;
            row += interlaced ? passstep[pass] : 1;
            // Moves to the next pass that has a row in this picture. Ten rows come in the order 0,
            // 8, 4, 2, 6, 1, 3, 5, 7, 9; after the fourth pass row stays past the end and the
            // picture is full.
            while (interlaced && row >= sizey && ++pass < 4)
                row = passstart[pass];
            full = row >= sizey;
        }
        // The first code after a clear has no predecessor and adds no entry. With the table full,
        // decoding goes on with the entries there are until a clear arrives.
        if (previous >= 0 && next < kq_gif_tablesize) {
            t->prefix[next] = static_cast<uint16_t>(previous);
            t->suffix[next] = static_cast<uint8_t>(first);
            next++;
            if (next >= limit && width < kq_gif_maxbits) {
                width++;
                limit <<= 1;
            }
        }
        previous = code;
    }
    kq_mem_deallocdebug(t, kq_bitmapgif_source, __LINE__);
    *src = r.src;
    *dst = picture + static_cast<int64_t>(rows) * sizex;
}

int kq_bitmap_savegif(kq_tbitmap *bitmap, const char *name)
{
    if (bitmap == nullptr)
        return 0;
    // Asks for an 8-bit copy, since writegif writes palette indices and a table of 256 colours.
    return kq_bitmap_writefile(kq_bitmap_copyforsave(bitmap, 8), name, "kq_bitmap_savegif", writegif);
}

kq_tbitmap *kq_bitmap_loadgif(const char *name)
{
    int size = 0;
    int file = kq_bitmap_openfile(name, &size);
    if (file < 0)
        return nullptr;
    kq_tbitmap *b = readgif(file, size, name);
    kq_file_close(file);
    return b;
}
