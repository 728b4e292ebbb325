/*
 * Fills, copies, compares and checksums raw byte ranges, and converts and resizes 16-bit pixel
 * buffers. The plain fill and move offer the work to a driver hook first; the copies left to this
 * code end in one template that picks memmove, a byte loop or an aligned word loop without
 * changing the resulting bytes. The CRC runs over eight tables built at compile time. Resizing is
 * one pass along one axis, written over a format struct that unpacks and packs pixels, and a
 * two-axis resize chains two such passes through a scratch buffer. Pixel sizes of zero or less
 * write nothing.
 */
#include "kq_dsp.h"

#include <bit>
#include <cstdint>
#include <cstddef>
#include <cstring>

#include "kq_host.h"
#include "kq_scratchbuffer.h"
#include "kq_sys.h"

namespace {

// Word loads and stores go through memcpy: no alias or alignment traps, and
// the compiler turns them into single moves.
template <typename W>
inline W kq_dsp_load(const unsigned char *p)
{
    W w;
    std::memcpy(&w, p, sizeof(W));
    return w;
}

template <typename W>
inline void kq_dsp_store(unsigned char *p, W w)
{
    std::memcpy(p, &w, sizeof(W));
}

template <typename W>
inline uintptr_t kq_dsp_misalign(const void *p)
{
    // The mask works because word sizes are powers of two: address 0x1006 with a 4-byte word gives
    // 2. For a one-byte word the mask is 0, so every address counts as aligned.
    return reinterpret_cast<uintptr_t>(p) & (sizeof(W) - 1);
}

// Wide words only when both addresses share the word remainder, the count
// holds a word and the source does not start within one word above the
// destination; every word is read before it is written, so a source above
// the destination is copied as a forward byte copy would.
template <typename W>
bool kq_dsp_widepath(const unsigned char *s, const unsigned char *d, size_t n)
{
    if (n < sizeof(W) || kq_dsp_misalign<W>(s) != kq_dsp_misalign<W>(d))
        return false;
    // The subtraction is unsigned, so a source below the destination wraps to a huge gap and
    // passes. That is still correct for overlaps: equal remainders make the distance a multiple of
    // the word, so a word load never covers bytes that its own store is about to change.
    uintptr_t gap = reinterpret_cast<uintptr_t>(s) - reinterpret_cast<uintptr_t>(d);
    return gap == 0 || gap >= sizeof(W);
}

inline bool kq_dsp_repeats(const unsigned char *s, const unsigned char *d, size_t n)
{
    auto a = reinterpret_cast<uintptr_t>(s);
    auto b = reinterpret_cast<uintptr_t>(d);
    // With n = 10, a destination 3 bytes above the source repeats; one 10 bytes above only touches
    // the end of the source and does not.
    return b > a && b - a < n;
}

template <typename W>
void kq_dsp_movetemplate(const void *source, void *destination, int count)
{
    auto *s = static_cast<const unsigned char *>(source);
    auto *d = static_cast<unsigned char *>(destination);
    // The count must already be positive, as the callers check: a negative one would turn into an
    // enormous size here.
    size_t n = static_cast<size_t>(count);
    // Only a destination starting inside the source above it differs from
    // memmove: the forward copy repeats the bytes between the two starts.
    if (!kq_dsp_repeats(s, d, n)) {
        std::memmove(d, s, n);
        return;
    }
    if (!kq_dsp_widepath<W>(s, d, n)) {
        // With a distance of 1 and source bytes a, b, c, the loop writes a, a, a, because each
        // read sees the byte stored just before. Memmove would give a, b, c instead.
        for (size_t i = 0; i < n; i++)
            d[i] = s[i];
        return;
    }
    // Aligning the destination aligns the source too, since both share the remainder. At most
    // sizeof(W) - 1 bytes go here and n holds at least one word, so n cannot run below zero.
    while (kq_dsp_misalign<W>(d) != 0) {
        *d++ = *s++;
        n--;
    }
    while (n >= 8 * sizeof(W)) {
        // Each word is stored before the next is loaded. Loading all eight first would break
        // overlaps shorter than eight words, where later loads must see the earlier stores.
        for (int k = 0; k < 8; k++)
            kq_dsp_store<W>(d + k * sizeof(W), kq_dsp_load<W>(s + k * sizeof(W)));
        s += 8 * sizeof(W);
        d += 8 * sizeof(W);
        n -= 8 * sizeof(W);
    }
    while (n >= sizeof(W)) {
        kq_dsp_store<W>(d, kq_dsp_load<W>(s));
        s += sizeof(W);
        d += sizeof(W);
        n -= sizeof(W);
    }
    while (n--)
        *d++ = *s++;
}

static_assert(std::endian::native == std::endian::little, "the sliced crc loads words little-endian");
// The polynomial is in bit-reversed form, so bits leave at the low end and all the CRC shifts go
// right.
constexpr uint32_t kq_dsp_crcpoly = 0xEDB88320u;
constexpr size_t kq_dsp_crcslice = kq_dsp_crcslicecount;

// The array sits in a struct because a function cannot return a bare array.
struct kq_tdspcrctables {
    uint32_t t[kq_dsp_crcslicecount][256];
};

constexpr kq_tdspcrctables kq_dsp_makecrcslices()
{
    kq_tdspcrctables r{};
    for (uint32_t i = 0; i < 256; i++) {
        // Row 0 is the CRC of a single byte, one bit a step. For i = 128, seven shifts bring the
        // value down to 1 and the eighth step turns it into the polynomial itself.
        uint32_t c = i;
        for (int k = 0; k < 8; k++)
            c = (c & 1) != 0 ? (c >> 1) ^ kq_dsp_crcpoly : c >> 1;
        r.t[0][i] = c;
    }
    // Row k extends row k - 1 by one more zero byte: the low byte goes through row 0 and the rest
    // shifts down. Rows must therefore be built in increasing order, after row 0 is complete.
    for (size_t k = 1; k < kq_dsp_crcslice; k++)
        for (uint32_t i = 0; i < 256; i++)
            r.t[k][i] = (r.t[k - 1][i] >> 8) ^ r.t[0][r.t[k - 1][i] & 0xFF];
    return r;
}

constexpr kq_tdspcrctables kq_dsp_crctables = kq_dsp_makecrcslices();

// Tells only equal from different; unlike memcmp the 1 says nothing about which range sorts first.
// An empty range is equal.
int kq_dsp_cmpbytes(const unsigned char *a, const unsigned char *b, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (a[i] != b[i])
            return 1;
    return 0;
}

} // namespace

const uint32_t (&kq_dsp_crcslices)[kq_dsp_crcslicecount][256] = kq_dsp_crctables.t;

int kq_dsp_fill(void *destination, int value, int count)
{
    if (count <= 0)
        return 0;
    // A non-zero answer means the hook has done the fill; zero falls through to memset.
    if (kq_driver_dspfill(destination, value, count) != 0)
        return 0;
    std::memset(destination, static_cast<unsigned char>(value), static_cast<size_t>(count));
    return 0;
}

int kq_dsp_fill64(void *destination, int value, int count)
{
    if (count > 0)
        std::memset(destination, static_cast<unsigned char>(value), static_cast<size_t>(count));
    return 0;
}

int kq_dsp_move(const void *source, void *destination, int count)
{
    if (count <= 0)
        return 0;
    // As with the fill, only a zero answer from the hook leads to the copy below.
    if (kq_driver_dspmove(source, destination, count) != 0)
        return 0;
    kq_dsp_movetemplate<uint32_t>(source, destination, count);
    return 0;
}

int kq_dsp_move8(const void *source, void *destination, int count)
{
    // With one-byte words the remainders always match, so an overlapping copy runs through the
    // unrolled loop a byte at a time. The sized moves give the same bytes for the same arguments;
    // the width affects only speed.
    if (count > 0)
        kq_dsp_movetemplate<uint8_t>(source, destination, count);
    return 0;
}

int kq_dsp_move16(const void *source, void *destination, int count)
{
    if (count > 0)
        kq_dsp_movetemplate<uint16_t>(source, destination, count);
    return 0;
}

int kq_dsp_move32(const void *source, void *destination, int count)
{
    if (count > 0)
        kq_dsp_movetemplate<uint32_t>(source, destination, count);
    return 0;
}

int kq_dsp_move64(const void *source, void *destination, int count)
{
    if (count > 0)
        kq_dsp_movetemplate<uint64_t>(source, destination, count);
    return 0;
}

int kq_dsp_cmp(const void *a, const void *b, int count)
{
    if (count <= 0)
        return 0;
    auto *x = static_cast<const unsigned char *>(a);
    auto *y = static_cast<const unsigned char *>(b);
    size_t n = static_cast<size_t>(count);
    // The ranges are only read here, so the test matters for its alignment and length parts;
    // whatever it refuses is compared byte by byte with the same result.
    if (!kq_dsp_widepath<uint32_t>(x, y, n))
        return kq_dsp_cmpbytes(x, y, n);
    // Bytes up to the next 4-byte boundary: a remainder of 1 gives 3, and a remainder of 0 gives 4
    // & 3 = 0. The wide path guarantees n >= 4, so the lead always fits.
    size_t lead = (4 - kq_dsp_misalign<uint32_t>(x)) & 3;
    if (kq_dsp_cmpbytes(x, y, lead) != 0)
        return 1;
    x += lead;
    y += lead;
    n -= lead;
    while (n >= 32) {
        // Any differing bit among the eight word pairs stays set in diff, which leaves one branch
        // for each 32 bytes.
        uint32_t diff = 0;
        for (int k = 0; k < 8; k++)
            diff |= kq_dsp_load<uint32_t>(x + 4 * k) ^ kq_dsp_load<uint32_t>(y + 4 * k);
        if (diff != 0)
            return 1;
        x += 32;
        y += 32;
        n -= 32;
    }
    while (n >= 4) {
        if (kq_dsp_load<uint32_t>(x) != kq_dsp_load<uint32_t>(y))
            return 1;
        x += 4;
        y += 4;
        n -= 4;
    }
    return kq_dsp_cmpbytes(x, y, n);
}

int kq_dsp_getcrc(int start, const void *data, int count)
{
    // The start value goes in and the result comes out without inversion, so the result for one
    // block can be passed as start for the block that follows it. A count of 0 or less returns
    // start unchanged.
    uint32_t crc = static_cast<uint32_t>(start);
    auto *p = static_cast<const unsigned char *>(data);
    size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    // Eight bytes a step: the first four are folded into the running value,
    // each byte then goes through the table of its distance from the end.
    const auto &t = kq_dsp_crcslices;
    for (; n >= kq_dsp_crcslice; n -= kq_dsp_crcslice, p += kq_dsp_crcslice) {
        uint32_t lo = crc ^ kq_dsp_load<uint32_t>(p);
        // Only the first four bytes meet the 32-bit running value, so hi is looked up as it is.
        // Byte 0 has seven bytes after it and uses t[7]; byte 7 has none and uses t[0].
        uint32_t hi = kq_dsp_load<uint32_t>(p + 4);
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    // At most seven bytes remain, and they take the plain one-byte step. This relies on
    // kq_sys_crctable holding the same values as slice 0.
    for (; n > 0; n--)
        crc = kq_sys_crctable[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return static_cast<int>(crc);
}

// ---- wide checksums ----

int kq_dsp_getcrc64(int *w0, int *w1, const void *data, int count)
{
    int r = 0;
    auto *p = static_cast<const unsigned char *>(data);
    // The null test inside the loop condition makes null data return 0 with the caller's words
    // untouched. The two wider forms below do the same.
    for (int i = 0; p && i < count; i++)
        r = kq_sys_getcrc64(w0, w1, p[i]);
    return r;
}

int kq_dsp_getcrc128(int *w0, int *w1, int *w2, int *w3, const void *data, int count)
{
    int r = 0;
    auto *p = static_cast<const unsigned char *>(data);
    for (int i = 0; p && i < count; i++)
        r = kq_sys_getcrc128(w0, w1, w2, w3, p[i]);
    return r;
}

int kq_dsp_getcrc256(int *w0, int *w1, int *w2, int *w3, int *w4, int *w5, int *w6, int *w7,
                     const void *data, int count)
{
    int r = 0;
    auto *p = static_cast<const unsigned char *>(data);
    for (int i = 0; p && i < count; i++)
        r = kq_sys_getcrc256(w0, w1, w2, w3, w4, w5, w6, w7, p[i]);
    return r;
}

// ---- end of wide checksums ----

// ---- pixel conversions and zooms ----

namespace {

// Channels widened to 8 bits: alpha, red, green, blue.
struct kq_tdspchannels {
    int c[4];
};

struct kq_tdsp565 {
    static kq_tdspchannels unpack(uint32_t v)
    {
        // Pixel 0xF81F unpacks to red 248, green 0, blue 248. White gives 248, 252, 248 rather
        // than 255, and alpha is always 0.
        return {{0, static_cast<int>((v >> 8) & 0xF8u), static_cast<int>((v >> 3) & 0xFCu),
                 static_cast<int>((v << 3) & 0xF8u)}};
    }
    static uint16_t pack(const kq_tdspchannels &p)
    {
        // The masks drop the bits that the format cannot hold, so packing an unpacked pixel
        // restores it exactly: 248, 0, 248 becomes 0xF81F again.
        return static_cast<uint16_t>(((p.c[1] & 0xF8) << 8) | ((p.c[2] & 0xFC) << 3) | ((p.c[3] & 0xFF) >> 3));
    }
};

struct kq_tdsp4444 {
    static kq_tdspchannels unpack(uint32_t v)
    {
        // Pixel 0x9ABC gives alpha 0x90, raised to 0x9F below, then red 0xA0, green 0xB0 and blue
        // 0xC0. An alpha nibble of 8 stays at 0x80. Packing masks the added low nibble away, so
        // the round trip is exact.
        int a = static_cast<int>((v >> 8) & 0xF0u);
        // Nearly opaque alpha rounds up so that 15 widens to 255.
        if (a >= 0x81)
            a |= 0x0F;
        return {{a, static_cast<int>((v >> 4) & 0xF0u), static_cast<int>(v & 0xF0u),
                 static_cast<int>((v << 4) & 0xF0u)}};
    }
    static uint16_t pack(const kq_tdspchannels &p)
    {
        return static_cast<uint16_t>(((p.c[0] & 0xF0) << 8) | ((p.c[1] & 0xF0) << 4) | (p.c[2] & 0xF0) |
                                     ((p.c[3] & 0xFF) >> 4));
    }
};

constexpr float kq_dsp_verticalthreshold = 0.00390625f;
constexpr float kq_dsp_horizontalthreshold = 0.003968254f;

// One resize along an axis of s source and d destination pixels, for each
// of lines lines. Along the axis pixels lie step apart (sstep, dstep); line
// j starts at j * sline (j * dline).
template <typename F>
void kq_dsp_zoompass(const uint16_t *source, uint16_t *destination, int lines, int s, int d, int sstep, int dstep,
                     int sline, int dline, float threshold)
{
    // Source pixels per destination pixel. The callers have already ruled out d <= 0, and they
    // turn s == d into a plain copy.
    float r = static_cast<float>(s) / static_cast<float>(d);
    // One destination index of every line: its source span (shrinking) or
    // its position between two source pixels (enlarging).
    auto index = [&](int i, const uint16_t *source, uint16_t *destination, int lines) {
        if (d < s) {
            // Each span starts where the previous one ended. With s = 5 and d = 2 the ratio is
            // 2.5, so index 0 averages pixels 0 and 1, and index 1 averages pixels 2, 3 and 4.
            int a = static_cast<int>(static_cast<float>(i) * r);
            int b = static_cast<int>(static_cast<float>(i + 1) * r);
            int n = b - a > 0 ? b - a : 1;
            // Rounding never reads past the last source pixel.
            if (a + n > s)
                n = s - a;
            for (int j = 0; j < lines; j++) {
                const uint16_t *in = source + static_cast<ptrdiff_t>(j) * sline + static_cast<ptrdiff_t>(a) * sstep;
                kq_tdspchannels p{};
                for (int k = 0; k < n; k++) {
                    kq_tdspchannels q = F::unpack(in[static_cast<ptrdiff_t>(k) * sstep]);
                    for (int c = 0; c < 4; c++)
                        p.c[c] += q.c[c];
                }
                if (n >= 2)
                    for (int &c : p.c)
                        c /= n;
                destination[static_cast<ptrdiff_t>(j) * dline + static_cast<ptrdiff_t>(i) * dstep] = F::pack(p);
            }
            return;
        }
        // With s = 2 and d = 4 the positions are 0, 0.5, 1 and 1.5. The second is an even blend of
        // both pixels; the last has no right neighbour, so blend is false and pixel 1 is repeated.
        float pos = static_cast<float>(i) * r;
        int k = static_cast<int>(pos);
        float f = pos - static_cast<float>(k);
        bool blend = f >= threshold && k + 1 < s;
        for (int j = 0; j < lines; j++) {
            const uint16_t *in = source + static_cast<ptrdiff_t>(j) * sline + static_cast<ptrdiff_t>(k) * sstep;
            kq_tdspchannels p = F::unpack(in[0]);
            if (blend) {
                kq_tdspchannels q = F::unpack(in[sstep]);
                for (int c = 0; c < 4; c++)
                    p.c[c] = static_cast<int>(static_cast<float>(q.c[c] - p.c[c]) * f + static_cast<float>(p.c[c]));
            }
            destination[static_cast<ptrdiff_t>(j) * dline + static_cast<ptrdiff_t>(i) * dstep] = F::pack(p);
        }
    };
    // A horizontal pass over a source one pixel wide also comes here. The result is the same
    // either way, since the strides decide the addresses; only the visiting order differs.
    if (sline == 1) {
        // Lines are columns: going across each row keeps the reads in order.
        for (int i = 0; i < d; i++)
            index(i, source, destination, lines);
        return;
    }
    // Lines are rows: one row at a time.
    for (int j = 0; j < lines; j++)
        for (int i = 0; i < d; i++)
            index(i, source + static_cast<ptrdiff_t>(j) * sline, destination + static_cast<ptrdiff_t>(j) * dline, 1);
}

template <typename F>
int kq_dsp_zoomx(const uint16_t *source, int sw, int h, uint16_t *destination, int dw)
{
    if (dw <= 0 || h <= 0 || sw <= 0)
        return 0;
    // An unchanged width needs no filter; the copy length is in bytes, two for each pixel.
    if (sw == dw)
        return kq_dsp_move(source, destination, sw * h * 2);
    kq_dsp_zoompass<F>(source, destination, h, sw, dw, 1, 1, sw, dw, kq_dsp_horizontalthreshold);
    return 0;
}

template <typename F>
int kq_dsp_zoomy(const uint16_t *source, int w, int sh, uint16_t *destination, int dh)
{
    if (dh <= 0 || w <= 0 || sh <= 0)
        return 0;
    if (sh == dh)
        return kq_dsp_move(source, destination, w * sh * 2);
    // Each column is a line; rows lie a width apart.
    kq_dsp_zoompass<F>(source, destination, w, sh, dh, w, w, 1, 1, kq_dsp_verticalthreshold);
    return 0;
}

template <typename F>
int kq_dsp_zoom(const uint16_t *source, int sw, int sh, uint16_t *destination, int dw, int dh)
{
    // Single-axis cases go first because they need no scratch buffer. When both sizes match,
    // kq_dsp_zoomy ends in a plain copy.
    if (sw == dw)
        return kq_dsp_zoomy<F>(source, sw, sh, destination, dh);
    if (sh == dh)
        return kq_dsp_zoomx<F>(source, sw, sh, destination, dw);
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return 0;
    // The x pass changes the width but not yet the height: going from 4 x 3 to 8 x 6 needs 3 rows
    // of 8 pixels, 48 bytes. If the allocation fails, the destination stays as it was.
    auto *scratch = static_cast<uint16_t *>(kq_scratchbuffer_alloc(sh * dw * 2));
    if (scratch == nullptr)
        return 0;
    kq_dsp_zoomx<F>(source, sw, sh, scratch, dw);
    kq_dsp_zoomy<F>(scratch, dw, sh, destination, dh);
    kq_scratchbuffer_dealloc(scratch);
    return 0;
}

inline uint16_t kq_dsp_swap16(uint16_t v)
{
    return static_cast<uint16_t>((v >> 8) | (v << 8));
}

template <bool Swap>
int kq_dsp_boxzoom(const uint16_t *source, int sw, int sh, uint16_t *destination, int dw, int dh)
{
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return 0;
    // Steps are 16.16 and rounded down, so the last index stays below the source side. Going from
    // 3 to 2 pixels the step is 1.5 and picks pixels 0 and 1; from 2 to 4 it is 0.5 and picks 0,
    // 0, 1, 1.
    int32_t stepx = (sw << 16) / dw;
    int32_t stepy = (sh << 16) / dh;
    int32_t ay = 0;
    for (int y = 0; y < dh; y++, ay += stepy) {
        const uint16_t *row = source + static_cast<ptrdiff_t>(ay >> 16) * sw;
        uint16_t *out = destination + static_cast<ptrdiff_t>(y) * dw;
        int32_t ax = 0;
        for (int x = 0; x < dw; x++, ax += stepx) {
            uint16_t v = row[ax >> 16];
            out[x] = Swap ? kq_dsp_swap16(v) : v;
        }
    }
    return 0;
}

} // namespace

int kq_dsp_flush8to16(const uint8_t *source, uint16_t *destination, const uint16_t *palette, int count)
{
    if (palette == nullptr)
        return 0;
    // A source byte indexes the palette directly, so it needs an entry for every byte value used,
    // up to 256. Without a palette the destination is left alone.
    for (int i = 0; i < count; i++)
        destination[i] = palette[source[i]];
    return 0;
}

int kq_dsp_flush16to8(const uint16_t *source, uint8_t *destination, const uint8_t *table, int count)
{
    if (table == nullptr)
        return 0;
    // Here the index is a whole 16-bit pixel, so the table must reach the highest pixel value in
    // the source, up to 65536 entries.
    for (int i = 0; i < count; i++)
        destination[i] = table[source[i]];
    return 0;
}

int kq_dsp_flush16to15(const uint16_t *source, uint16_t *destination, const uint32_t *table, int count)
{
    for (int i = 0; i < count; i++) {
        uint32_t v = source[i];
        // Blue stays in place while red and green move down one bit, which drops the lowest green
        // bit. Pixel 0xF800 becomes 0x7C00 with the top bit added, 0xFC00.
        destination[i] = static_cast<uint16_t>(table != nullptr ? table[v]
                                                                : (v & 0x1Fu) | 0x8000u | ((v & 0xFFC0u) >> 1));
    }
    return 0;
}

int kq_dsp_flush16to24(const uint16_t *source, uint8_t *destination, const uint32_t *table, int count)
{
    for (int i = 0; i < count; i++, destination += 3) {
        uint32_t v = source[i];
        if (table != nullptr) {
            uint32_t e = table[v];
            destination[0] = static_cast<uint8_t>(e >> 16);
            destination[1] = static_cast<uint8_t>(e >> 8);
            destination[2] = static_cast<uint8_t>(e);
        } else {
            kq_tdspchannels p = kq_tdsp565::unpack(v);
            destination[0] = static_cast<uint8_t>(p.c[1]);
            destination[1] = static_cast<uint8_t>(p.c[2]);
            destination[2] = static_cast<uint8_t>(p.c[3]);
        }
    }
    return 0;
}

int kq_dsp_flush16to32(const uint16_t *source, uint32_t *destination, const uint32_t *table, int count)
{
    auto *out = reinterpret_cast<unsigned char *>(destination);
    for (int i = 0; i < count; i++, out += 4) {
        uint32_t v = source[i];
        if (table != nullptr) {
            // The table entry is copied in the machine's byte order, while the other branch fixes
            // the order in memory: pixel 0xF800 is written as FF, F8, 00, 00.
            std::memcpy(out, &table[v], 4);
        } else {
            kq_tdspchannels p = kq_tdsp565::unpack(v);
            const unsigned char bytes[4] = {0xFF, static_cast<unsigned char>(p.c[1]),
                                            static_cast<unsigned char>(p.c[2]), static_cast<unsigned char>(p.c[3])};
            std::memcpy(out, bytes, 4);
        }
    }
    return 0;
}

int kq_dsp_flushblur16(const uint16_t *source, uint16_t *destination, int count)
{
    // The mask drops the lowest red and green bits so no channel carries.
    constexpr uint32_t mask = 0xF7DF;
    for (int i = 0; i < count; i++)
        destination[i] = static_cast<uint16_t>(((destination[i] & mask) + (source[i] & mask)) >> 1);
    return 0;
}

int kq_dsp_invert16(const void *source, void *destination, int bytes)
{
    const auto *in = static_cast<const unsigned char *>(source);
    auto *out = static_cast<unsigned char *>(destination);
    for (int i = 0; i + 1 < bytes; i += 2) {
        // Both bytes are read before either is written, so the swap also works in place. An odd
        // last byte is not touched.
        unsigned char a = in[i], b = in[i + 1];
        out[i] = b;
        out[i + 1] = a;
    }
    return 0;
}

int kq_dsp_boxzoom16(const uint16_t *source, int sw, int sh, uint16_t *destination, int dw, int dh)
{
    return kq_dsp_boxzoom<false>(source, sw, sh, destination, dw, dh);
}

int kq_dsp_boxzoominvert16(const uint16_t *source, int sw, int sh, uint16_t *destination, int dw, int dh)
{
    return kq_dsp_boxzoom<true>(source, sw, sh, destination, dw, dh);
}

int kq_dsp_bilinearzoomx16(const uint16_t *source, int sw, int h, uint16_t *destination, int dw)
{
    return kq_dsp_zoomx<kq_tdsp565>(source, sw, h, destination, dw);
}

int kq_dsp_bilinearzoomy16(const uint16_t *source, int w, int sh, uint16_t *destination, int dh)
{
    return kq_dsp_zoomy<kq_tdsp565>(source, w, sh, destination, dh);
}

int kq_dsp_bilinearzoom16(const uint16_t *source, int sw, int sh, uint16_t *destination, int dw, int dh)
{
    return kq_dsp_zoom<kq_tdsp565>(source, sw, sh, destination, dw, dh);
}

int kq_dsp_bilinearzoomx12(const uint16_t *source, int sw, int h, uint16_t *destination, int dw)
{
    // The forms ending in 12 run the same passes on 4444 pixels, so alpha is averaged and
    // interpolated along with the colours.
    return kq_dsp_zoomx<kq_tdsp4444>(source, sw, h, destination, dw);
}

int kq_dsp_bilinearzoomy12(const uint16_t *source, int w, int sh, uint16_t *destination, int dh)
{
    return kq_dsp_zoomy<kq_tdsp4444>(source, w, sh, destination, dh);
}

int kq_dsp_bilinearzoom12(const uint16_t *source, int sw, int sh, uint16_t *destination, int dw, int dh)
{
    return kq_dsp_zoom<kq_tdsp4444>(source, sw, sh, destination, dw, dh);
}

// ---- end of pixel conversions ----
