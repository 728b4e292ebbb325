// Outside picture formats in the subsets the engine handles: TGA written and
// read, BMP, PCX, IFF (PBM) and DDS read. Every reader checks a size before
// it allocates for it and never reads past what the file delivered.
#include <climits>
#include <cstring>
#include <utility>

#include "kq_bitmap.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_str.h"

namespace {

constexpr int kq_tga_headersize = 18;
constexpr int kq_tga_mapbuffer = 1536; // the colour-map bytes kept, 256 entries of up to 48 bits
constexpr int kq_tga_topdown = 32;     // descriptor bit: rows stored top-down
constexpr int kq_bmp_magic = 19778;    // "BM"
constexpr int kq_bmp_infosize = 40;
constexpr int kq_bmp_fileheader = 14;
constexpr int kq_pcx_headersize = 128;
constexpr int kq_pcx_palettesize = 769; // the marker and 256 entries of R, G, B
constexpr int kq_pcx_marker = 12;
constexpr int kq_dds_headersize = 124;
constexpr int kq_dds_formatsize = 32;
constexpr int kq_dds_datastart = 128;
// Most bytes each unpacker makes of its packets: a TGA run of 128 pixels
// from a header byte and one pixel, a PCX run of 63 from two bytes, a
// ByteRun1 run of 128 from two bytes.
constexpr int64_t kq_tga_runmax = 128;
constexpr int64_t kq_pcx_runmax = 63;
constexpr int64_t kq_iff_runmax = 128;

constexpr char kq_bitmapformats_source[] = "kq_bitmapformats";

uint8_t *zeroblock(int n)
{
    return static_cast<uint8_t *>(kq_mem_clearallocdebug(n > 0 ? n : 1, kq_bitmapformats_source, __LINE__));
}

// One reader's view of its open file.
struct kq_tpicturefile {
    // withfile opens this handle and closes it after the reader returns, so a reader must neither
    // close it nor keep it.
    int file;
    int size;
    const char *name;
};

int read16(int file)
{
    int v = 0;
    kq_file_readuint16(file, &v);
    return v;
}

int read32(int file)
{
    // The value comes back signed. readbmp casts offsets and lengths to uint32_t so a set top bit
    // does not make them negative, but keeps the height's sign.
    int v = 0;
    kq_file_readint32(file, &v);
    return v;
}

// Opens, runs the reader, closes: every reader's frame.
template <typename R> kq_tbitmap *withfile(const char *name, R reader)
{
    kq_tpicturefile f = {-1, 0, name};
    f.file = kq_bitmap_openfile(name, &f.size);
    if (f.file < 0)
        return nullptr;
    kq_tbitmap *b = reader(f);
    kq_file_close(f.file);
    return b;
}

// Bytes the unpackers can make of n packed bytes at most.
int64_t tgacanmake(int64_t n, int p)
{
    // A run packet takes 1 + p bytes and makes 128 * p. The division rounds up so a trailing
    // partial packet still counts, which keeps this an upper limit: 5 bytes at p = 3 give (5 + 3)
    // / 4 = 2 packets, or 768 bytes.
    return n <= 0 ? 0 : (n + p) / (1 + p) * kq_tga_runmax * p;
}

int64_t pcxcanmake(int64_t n)
{
    return n <= 0 ? 0 : (n + 1) / 2 * kq_pcx_runmax;
}

int64_t iffcanmake(int64_t n)
{
    return n <= 0 ? 0 : (n + 1) / 2 * kq_iff_runmax;
}

// Releases a half-made picture together with the block read for it, and hands back null so a
// reader can drop both in its return statement.
kq_tbitmap *refuse(kq_tbitmap *b, uint8_t *block = nullptr)
{
    kq_bitmap_freeblock(block);
    kq_bitmap_free(b);
    return nullptr;
}

// Alpha 255, keeping the colours (the default cube of a new record).
void opaquepalette(kq_tbitmap *b)
{
    for (int i = 0; i < kq_bitmap_nbcolor; i++)
        b->palette[i * kq_bitmap_entrysize] = 255;
}

// X1R5G5B5 to RGB565: the top bit dropped, the lowest green bit 0.
uint16_t from555(int v)
{
    // Shifting down by 5 and up by 6 opens the sixth green bit. The old top bit moves to bit 16,
    // where the cast cuts it off: both 0x7FFF and 0xFFFF become 0xFFDF.
    return static_cast<uint16_t>(((v >> 5) << 6) | (v & 31));
}

void put16(uint8_t *p, int v)
{
    uint16_t w = static_cast<uint16_t>(v);
    // memcpy allows addresses that are not aligned for a 16-bit store. The bytes land in the
    // host's order, so writetga's header fields are low byte first on a little-endian machine.
    std::memcpy(p, &w, sizeof w);
}

// File pixels (B, G, R(, A) or X1R5G5B5 words) in place into the engine's order.
void toengine(uint8_t *p, int64_t n, int bits)
{
    for (int64_t i = 0; i < n; i++) {
        if (bits == 16) {
            put16(p + 2 * i, from555(p[2 * i] | (p[2 * i + 1] << 8)));
        } else if (bits == 24) {
            uint8_t *q = p + 3 * i;
            std::swap(q[0], q[2]);
        } else if (bits == 32) {
            uint8_t *q = p + 4 * i;
            uint8_t bgra[4] = {q[0], q[1], q[2], q[3]};
            q[0] = bgra[3];
            q[1] = bgra[2];
            q[2] = bgra[1];
            q[3] = bgra[0];
        }
    }
}

// ---- TGA ----

void writetga(kq_tbitmap *copy, int file)
{
    const int bits = copy->bitpixel;
    uint8_t h[kq_tga_headersize] = {};
    h[1] = bits == 8 ? 1 : 0;
    h[2] = bits == 8 ? 1 : 2;
    if (bits == 8) {
        put16(h + 5, kq_bitmap_nbcolor);
        h[7] = 24;
    }
    put16(h + 12, copy->sizex);
    put16(h + 14, copy->sizey);
    h[16] = static_cast<uint8_t>(bits);
    // The picture's first row is the top one. With this bit set the rows go out in memory order,
    // and readtga knows not to flip them.
    h[17] = kq_tga_topdown;
    kq_file_write(file, h, kq_tga_headersize);
    const int p = bits / 8;
    const int64_t n = static_cast<int64_t>(copy->sizex) * copy->sizey;
    if (bits == 8) {
        uint8_t map[kq_bitmap_nbcolor * 3];
        for (int i = 0; i < kq_bitmap_nbcolor; i++) {
            const uint8_t *e = copy->palette + i * kq_bitmap_entrysize;
            // Palette entries are A, R, G, B while the file's 24-bit map wants B, G, R. Alpha is
            // dropped here, and readtga sets it to 255.
            map[3 * i] = e[3];
            map[3 * i + 1] = e[2];
            map[3 * i + 2] = e[1];
        }
        kq_file_write(file, map, sizeof map);
        kq_file_write(file, copy->picture, static_cast<int>(n));
        return;
    }
    // The file order built in place: the copy is the writer's own.
    uint8_t *q = copy->picture;
    for (int64_t i = 0; i < n; i++, q += p) {
        if (p == 3) {
            std::swap(q[0], q[2]);
        } else {
            uint8_t argb[4] = {q[0], q[1], q[2], q[3]};
            q[0] = argb[3];
            q[1] = argb[2];
            q[2] = argb[1];
            q[3] = argb[0];
        }
    }
    kq_file_write(file, copy->picture, static_cast<int>(n * p));
}

kq_tbitmap *readtga(const kq_tpicturefile &f)
{
    const int file = f.file;
    uint8_t h[kq_tga_headersize];
    if (kq_file_read(file, h, kq_tga_headersize) != kq_tga_headersize)
        return nullptr;
    const int idlength = h[0];
    const int type = h[2];
    const int maplength = h[5] | (h[6] << 8);
    const int mapentry = h[7];
    const int sizex = h[12] | (h[13] << 8);
    const int sizey = h[14] | (h[15] << 8);
    const int depth = h[16];
    const int descriptor = h[17];
    if ((type != 1 && type != 2 && type != 9 && type != 10) ||
        (depth != 8 && depth != 16 && depth != 24 && depth != 32))
        return nullptr;
    // Raw pixels must all be there before the picture is made for them.
    const int mapbytes = mapentry * maplength / 8;
    // Offset of the first pixel byte. An 8-bit 320 x 200 picture with no id and 256 map entries of
    // 24 bits has data = 18 + 0 + 768 = 786 and need = 64000, so a plain file must hold at least
    // 64786 bytes.
    const int64_t data = kq_tga_headersize + idlength + mapbytes;
    const int64_t need = static_cast<int64_t>(sizex) * sizey * (depth / 8);
    if ((type == 1 || type == 2) && data + need > f.size)
        return nullptr;
    // Packets of the bytes after the map cannot make more than their runs.
    if ((type == 9 || type == 10) && need > tgacanmake(f.size - data, depth / 8))
        return nullptr;
    kq_tbitmap *b = kq_bitmap_createfromfile(f.name, sizex, sizey, depth);
    if (b == nullptr)
        return nullptr;
    kq_file_seek(file, idlength, 1);
    // A map beyond the buffer keeps its first entries; the rest is skipped.
    uint8_t map[kq_tga_mapbuffer] = {};
    kq_file_read(file, map, mapbytes < kq_tga_mapbuffer ? mapbytes : kq_tga_mapbuffer);
    // The file position must end up at the first pixel byte, since both pixel branches read on
    // from there.
    if (mapbytes > kq_tga_mapbuffer)
        kq_file_seek(file, mapbytes - kq_tga_mapbuffer, 1);
    if (depth == 8)
        for (int i = 0; i < kq_bitmap_nbcolor; i++)
            kq_bitmap_setpalette(b, i, 255, map[3 * i + 2], map[3 * i + 1], map[3 * i]);
    else
        opaquepalette(b);
    const int n = b->size;
    if (type == 1 || type == 2) {
        kq_file_read(file, b->picture, n);
    } else {
        int got = 0;
        uint8_t *packed = kq_bitmap_readblock(file, f.size - kq_file_getpos(file), &got);
        const uint8_t *src = packed;
        uint8_t *dst = b->picture;
        kq_bitmap_tgadecrunch(&src, packed + got, &dst, depth / 8, n);
        kq_bitmap_freeblock(packed);
    }
    if ((descriptor & kq_tga_topdown) == 0)
        kq_bitmap_hflip(b);
    toengine(b->picture, static_cast<int64_t>(sizex) * sizey, depth);
    return b;
}

// ---- BMP ----

kq_tbitmap *readbmp(const kq_tpicturefile &f)
{
    const int file = f.file;
    if (read16(file) != kq_bmp_magic)
        return nullptr;
    read32(file);
    read32(file);
    const int64_t offset = static_cast<uint32_t>(read32(file));
    const int64_t headersize = static_cast<uint32_t>(read32(file));
    const int64_t sizex = read32(file);
    int64_t sizey = read32(file);
    read16(file);
    const int bits = read16(file);
    const int compression = read32(file);
    // Headers shorter than 40 bytes lay out their fields differently. Compression 0 means plain
    // rows, which in the 16-bit case are X1R5G5B5 words.
    if (headersize < kq_bmp_infosize || (bits != 4 && bits != 8 && bits != 16 && bits != 24) || compression != 0)
        return nullptr;
    // A negative height stores the rows top-down.
    const bool topdown = sizey < 0;
    // sizey is 64 bits wide, so negating the smallest 32-bit height does not overflow.
    sizey = topdown ? -sizey : sizey;
    // Rows are padded to multiples of 4 bytes. Five pixels of 24 bits are 120 bits: (120 + 31) /
    // 32 * 4 = 16 bytes, 15 of pixels and 1 of padding.
    const int64_t rowbytes = (sizex * bits + 31) / 32 * 4;
    // Each factor bounded by the file first: their product then stays in
    // 64 bits.
    if (sizex < 1 || sizey < 1 || rowbytes > f.size || sizey > f.size || offset + rowbytes * sizey > f.size)
        return nullptr;
    kq_tbitmap *b = kq_bitmap_createfromfile(f.name, sizex, sizey, bits <= 8 ? 8 : bits);
    if (b == nullptr)
        return nullptr;
    // The palette follows the header, whatever its length.
    if (bits <= 8) {
        const int entries = 1 << bits;
        uint8_t bgrx[kq_bitmap_nbcolor * 4] = {};
        const int64_t at = kq_bmp_fileheader + headersize;
        // headersize can be any 32-bit unsigned value, so the sum may not fit an int and is held
        // at INT_MAX for the seek.
        kq_file_seek(file, static_cast<int>(at < INT_MAX ? at : INT_MAX), 0);
        kq_file_read(file, bgrx, entries * 4);
        for (int i = 0; i < entries; i++)
            kq_bitmap_setpalette(b, i, 255, bgrx[4 * i + 2], bgrx[4 * i + 1], bgrx[4 * i]);
    }
    // The size check above keeps both the offset and the byte total of the rows within f.size, so
    // the casts to int lose nothing.
    kq_file_seek(file, static_cast<int>(offset), 0);
    int got = 0;
    const int total = static_cast<int>(rowbytes * sizey);
    uint8_t *data = kq_bitmap_readblock(file, total, &got);
    if (got != total)
        return refuse(b, data);
    const int w = b->sizex;
    const int p = kq_bitmap_getbytepixel(b->bitpixel);
    for (int i = 0; i < b->sizey; i++) {
        const uint8_t *src = data + rowbytes * i;
        // Plain BMP files store the bottom row first: with 10 rows, stored row 0 goes to picture
        // row 9. Picture rows are w * p bytes without padding, so the padding in data is left
        // behind.
        uint8_t *dst = b->picture + static_cast<int64_t>(topdown ? i : b->sizey - 1 - i) * w * p;
        // The high nibble is the left pixel: byte 0x3A gives 3 at x = 0 and 10 at x = 1.
        if (bits == 4)
            for (int x = 0; x < w; x++)
                dst[x] = (x & 1) == 0 ? src[x / 2] >> 4 : src[x / 2] & 15;
        else
            std::memcpy(dst, src, static_cast<size_t>(w) * p);
    }
    kq_bitmap_freeblock(data);
    toengine(b->picture, sizex * sizey, bits);
    return b;
}

// ---- PCX ----

kq_tbitmap *readpcx(const kq_tpicturefile &f)
{
    const int file = f.file;
    // With this much present, the header and the palette at the end cannot overlap, and the packed
    // length computed between them is not negative.
    if (f.size < kq_pcx_headersize + kq_pcx_palettesize)
        return nullptr;
    uint8_t h[kq_pcx_headersize];
    if (kq_file_read(file, h, kq_pcx_headersize) != kq_pcx_headersize)
        return nullptr;
    auto at16 = [&h](int i) { return h[i] | (h[i + 1] << 8); };
    const int encoding = h[2];
    // The header gives the first and last column, both included: 0 and 319 make 320. The rows work
    // the same way.
    const int64_t sizex = at16(8) - at16(4) + 1;
    const int64_t sizey = at16(10) - at16(6) + 1;
    const int64_t perline = at16(66);
    if (h[1] != 5 || h[3] != 8 || h[65] != 1 || perline < sizex)
        return nullptr;
    kq_file_seek(file, f.size - kq_pcx_palettesize, 0);
    uint8_t rgb[kq_pcx_palettesize];
    if (kq_file_read(file, rgb, kq_pcx_palettesize) != kq_pcx_palettesize || rgb[0] != kq_pcx_marker)
        return nullptr;
    const int64_t unpacked = perline * sizey;
    // Lines cut short keep their zeros, but the data cannot stand for more
    // than its runs make.
    if (unpacked > INT32_MAX || unpacked > pcxcanmake(f.size - kq_pcx_headersize - kq_pcx_palettesize))
        return nullptr;
    kq_tbitmap *b = kq_bitmap_createfromfile(f.name, sizex, sizey, 8);
    if (b == nullptr)
        return nullptr;
    for (int i = 0; i < kq_bitmap_nbcolor; i++)
        kq_bitmap_setpalette(b, i, 255, rgb[1 + 3 * i], rgb[2 + 3 * i], rgb[3 + 3 * i]);
    kq_file_seek(file, kq_pcx_headersize, 0);
    int got = 0;
    uint8_t *data = kq_bitmap_readblock(file, f.size - kq_pcx_headersize - kq_pcx_palettesize, &got);
    uint8_t *lines = data;
    if (encoding != 0) {
        lines = zeroblock(static_cast<int>(unpacked));
        const uint8_t *src = data;
        uint8_t *dst = lines;
        kq_bitmap_pcxdecrunch(&src, data + (f.size - kq_pcx_headersize - kq_pcx_palettesize), &dst,
                              static_cast<int>(unpacked));
    }
    const int64_t have = encoding != 0 ? unpacked : f.size - kq_pcx_headersize - kq_pcx_palettesize;
    for (int y = 0; y < b->sizey && perline * y < have; y++) {
        // The last line may be cut short when the data is not packed. With perline = 320 and sizex
        // = 319, full lines give 319 bytes and the pad byte is passed over.
        int64_t n = have - perline * y < sizex ? have - perline * y : sizex;
        std::memcpy(b->picture + static_cast<int64_t>(y) * b->sizex, lines + perline * y, static_cast<size_t>(n));
    }
    // For files that are not packed, lines is another name for data, and freeing both would free
    // the block twice.
    if (lines != data)
        kq_bitmap_freeblock(lines);
    kq_bitmap_freeblock(data);
    return b;
}

// ---- IFF (PBM) ----

int be16(const uint8_t *p)
{
    return (p[0] << 8) | p[1];
}

kq_tbitmap *readiff(const kq_tpicturefile &f)
{
    const int file = f.file;
    if (kq_filechunck_ifffindchunk(file, f.size, "FORM", 0) < 0)
        return nullptr;
    char type[5] = {};
    if (kq_file_read(file, type, 4) != 4)
        return nullptr;
    // The searches below all restart here, right after the form type, so BMHD, CMAP and BODY may
    // come in a different order in the file.
    const int start = kq_file_getpos(file);
    uint8_t bmhd[20] = {};
    int n = kq_filechunck_ifffindchunk(file, f.size, "BMHD", start);
    if (n < 0)
        return nullptr;
    kq_file_read(file, bmhd, n < 20 ? n : 20);
    uint8_t cmap[kq_bitmap_nbcolor * 3] = {};
    int ncmap = kq_filechunck_ifffindchunk(file, f.size, "CMAP", start);
    // ncmap now counts the bytes delivered. A missing or empty chunk leaves it at zero or below,
    // and the palette loop then does not run.
    if (ncmap > 0)
        ncmap = kq_file_read(file, cmap, ncmap < static_cast<int>(sizeof cmap) ? ncmap : static_cast<int>(sizeof cmap));
    const int planes = bmhd[8];
    const int compression = bmhd[10];
    if ((planes != 8 && planes != 24 && planes != 32) || kq_str_cmpcase(type, "PBM ") != 0)
        return nullptr;
    const int body = kq_filechunck_ifffindchunk(file, f.size, "BODY", start);
    if (body < 0)
        return nullptr;
    // A body cut short keeps its zeros, but it cannot stand for more than
    // its runs make.
    const int there = f.size - kq_file_getpos(file);
    const int stored = body < there ? body : there;
    if (static_cast<int64_t>(be16(bmhd)) * be16(bmhd + 2) * (planes / 8) > iffcanmake(stored))
        return nullptr;
    kq_tbitmap *b = kq_bitmap_createfromfile(f.name, be16(bmhd), be16(bmhd + 2), planes);
    if (b == nullptr)
        return nullptr;
    for (int i = 0; i < ncmap / 3; i++)
        kq_bitmap_setpalette(b, i, 255, cmap[3 * i], cmap[3 * i + 1], cmap[3 * i + 2]);
    // A stored length past the end of the file reads what is there.
    int got = 0;
    uint8_t *data = kq_bitmap_readblock(file, stored, &got);
    if (compression != 0) {
        const uint8_t *src = data;
        uint8_t *dst = b->picture;
        kq_bitmap_iffdecrunch(&src, data + got, &dst, b->size);
    } else {
        std::memcpy(b->picture, data, static_cast<size_t>(got < b->size ? got : b->size));
    }
    kq_bitmap_freeblock(data);
    return b;
}

// ---- DDS ----

kq_tbitmap *readdds(const kq_tpicturefile &f)
{
    const int file = f.file;
    char magic[5] = {};
    kq_file_read(file, magic, 4);
    if (kq_str_cmpcase(magic, "dds ") != 0 || read32(file) != kq_dds_headersize)
        return nullptr;
    read32(file);
    const int64_t sizey = read32(file);
    const int64_t sizex = read32(file);
    // Twenty bytes are behind; skipping 56 more reaches offset 76, where the pixel format begins
    // with its own size.
    kq_file_seek(file, 14 * 4, 1);
    const int formatsize = read32(file);
    read32(file);
    char code[5] = {};
    kq_file_read(file, code, 4);
    int type = -1;
    // The index found here is also the kq_kqtc type compared and passed on below, so the strings
    // must stay in the order of those constants.
    const char *codes[] = {"dxt1", "dxt3", "dxt5"};
    for (int i = 0; i < 3; i++)
        if (kq_str_cmpcase(code, codes[i]) == 0)
            type = i;
    if (formatsize != kq_dds_formatsize || type < 0 || sizex < 1 || sizey < 1)
        return nullptr;
    // Blocks cover 4 x 4 pixels and partial ones count whole: 5 x 5 pixels need 2 * 2 = 4 blocks,
    // 32 bytes for dxt1 and 64 otherwise. Even the largest 32-bit sizes give at most 2^58 blocks,
    // so the products fit 64 bits.
    const int64_t blocks = ((sizex + 3) / 4) * ((sizey + 3) / 4);
    const int64_t bytes = blocks * (type == kq_kqtc_dxt1 ? 8 : 16);
    if (kq_dds_datastart + bytes > f.size)
        return nullptr;
    kq_tbitmap *b = kq_bitmap_createfromfile("kqtc", sizex, sizey, type == kq_kqtc_dxt1 ? 24 : 32);
    if (b == nullptr)
        return nullptr;
    kq_file_seek(file, kq_dds_datastart, 0);
    int got = 0;
    uint8_t *data = kq_bitmap_readblock(file, static_cast<int>(bytes), &got);
    if (got != bytes)
        return refuse(b, data);
    kq_bitmap_convertfromkqtc(b, data, type);
    kq_bitmap_freeblock(data);
    return b;
}

} // namespace

// size counts bytes, not pixels. A header's low 7 bits plus 1 give the pixel count and its top bit
// marks a run: at 3 bytes per pixel, header 130 repeats one pixel 3 times, making 9 bytes from 4,
// while header 2 copies 9 bytes as they are. Both pointers are left just after what was used, so
// the caller can see how far it got.
void kq_bitmap_tgadecrunch(const uint8_t **src, const uint8_t *end, uint8_t **dst, int bytepixel, int size)
{
    const uint8_t *s = *src;
    uint8_t *d = *dst;
    uint8_t *stop = d + (size > 0 ? size : 0);
    while (d < stop && s < end) {
        int h = *s++;
        int count = (h & 127) + 1;
        if (h >= 128) {
            // A run needs its whole pixel; with just part of one left, stopping keeps s[c] inside
            // the data.
            if (end - s < bytepixel)
                break;
            for (int i = 0; i < count && d < stop; i++)
                for (int c = 0; c < bytepixel && d < stop; c++)
                    *d++ = s[c];
            s += bytepixel;
        } else {
            int64_t n = static_cast<int64_t>(count) * bytepixel;
            n = n < end - s ? n : end - s;
            n = n < stop - d ? n : stop - d;
            std::memcpy(d, s, static_cast<size_t>(n));
            d += n;
            s += n;
        }
    }
    *src = s;
    *dst = d;
}

// Bytes from 192 up carry a count in their low 6 bits and take the value from the next byte: 197,
// 7 writes five 7s. Smaller bytes stand for themselves, so a pixel of 192 or more has to be stored
// as a run. Lines are not told apart here, so runs may cross their ends.
void kq_bitmap_pcxdecrunch(const uint8_t **src, const uint8_t *end, uint8_t **dst, int size)
{
    const uint8_t *s = *src;
    uint8_t *d = *dst;
    uint8_t *stop = d + (size > 0 ? size : 0);
    while (d < stop && s < end) {
        int b = *s++;
        if (b >= 192) {
            if (s >= end)
                break;
            int v = *s++;
            for (int i = b & 63; i > 0 && d < stop; i--)
                *d++ = static_cast<uint8_t>(v);
        } else {
            *d++ = static_cast<uint8_t>(b);
        }
    }
    *src = s;
    *dst = d;
}

// A control byte n up to 127 copies the next n + 1 bytes; one above 128 repeats the next byte 257
// - n times, so 255 gives 2 copies and 129 gives 128. The value 128 writes nothing, and the loop
// moves on to the next control byte.
void kq_bitmap_iffdecrunch(const uint8_t **src, const uint8_t *end, uint8_t **dst, int size)
{
    const uint8_t *s = *src;
    uint8_t *d = *dst;
    uint8_t *stop = d + (size > 0 ? size : 0);
    while (d < stop && s < end) {
        int n = *s++;
        if (n < 128) {
            int64_t k = n + 1;
            k = k < end - s ? k : end - s;
            k = k < stop - d ? k : stop - d;
            std::memcpy(d, s, static_cast<size_t>(k));
            d += k;
            s += k;
        } else if (n > 128) {
            if (s >= end)
                break;
            int v = *s++;
            for (int i = 257 - n; i > 0 && d < stop; i--)
                *d++ = static_cast<uint8_t>(v);
        }
    }
    *src = s;
    *dst = d;
}

int kq_bitmap_savetga(kq_tbitmap *bitmap, const char *name)
{
    if (bitmap == nullptr)
        return 0;
    int bits = bitmap->bitpixel;
    // writetga handles 8, 24 and 32 bits, for which the target is 0. 16-bit pictures go to 24
    // bits, and other depths to 32.
    int target = bits == 8 || bits == 24 || bits == 32 ? 0 : bits == 16 ? 24 : 32;
    // writetga reorders the pixel bytes where they lie, so it is given a copy and the caller's
    // picture keeps its order.
    return kq_bitmap_writefile(kq_bitmap_copyforsave(bitmap, target), name, "kq_bitmap_savetga", writetga);
}

kq_tbitmap *kq_bitmap_loadtga(const char *name)
{
    return withfile(name, readtga);
}

kq_tbitmap *kq_bitmap_loadbmp(const char *name)
{
    return withfile(name, readbmp);
}

kq_tbitmap *kq_bitmap_loadpcx(const char *name)
{
    return withfile(name, readpcx);
}

kq_tbitmap *kq_bitmap_loadiff(const char *name)
{
    return withfile(name, readiff);
}

kq_tbitmap *kq_bitmap_loaddds(const char *name)
{
    return withfile(name, readdds);
}
