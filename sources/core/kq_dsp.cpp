#include "kq_dsp.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "kq_driver.h"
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
    uintptr_t gap = reinterpret_cast<uintptr_t>(s) - reinterpret_cast<uintptr_t>(d);
    return gap == 0 || gap >= sizeof(W);
}

inline bool kq_dsp_repeats(const unsigned char *s, const unsigned char *d, size_t n)
{
    auto a = reinterpret_cast<uintptr_t>(s);
    auto b = reinterpret_cast<uintptr_t>(d);
    return b > a && b - a < n;
}

template <typename W>
void kq_dsp_movetemplate(const void *source, void *destination, int count)
{
    auto *s = static_cast<const unsigned char *>(source);
    auto *d = static_cast<unsigned char *>(destination);
    size_t n = static_cast<size_t>(count);
    // Only a destination starting inside the source above it differs from
    // memmove: the forward copy repeats the bytes between the two starts.
    if (!kq_dsp_repeats(s, d, n)) {
        std::memmove(d, s, n);
        return;
    }
    if (!kq_dsp_widepath<W>(s, d, n)) {
        for (size_t i = 0; i < n; i++)
            d[i] = s[i];
        return;
    }
    while (kq_dsp_misalign<W>(d) != 0) {
        *d++ = *s++;
        n--;
    }
    while (n >= 8 * sizeof(W)) {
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
constexpr uint32_t kq_dsp_crcpoly = 0xEDB88320u;
constexpr size_t kq_dsp_crcslice = kq_dsp_crcslicecount;

struct kq_tdspcrctables {
    uint32_t t[kq_dsp_crcslicecount][256];
};

constexpr kq_tdspcrctables kq_dsp_makecrcslices()
{
    kq_tdspcrctables r{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++)
            c = (c & 1) != 0 ? (c >> 1) ^ kq_dsp_crcpoly : c >> 1;
        r.t[0][i] = c;
    }
    for (size_t k = 1; k < kq_dsp_crcslice; k++)
        for (uint32_t i = 0; i < 256; i++)
            r.t[k][i] = (r.t[k - 1][i] >> 8) ^ r.t[0][r.t[k - 1][i] & 0xFF];
    return r;
}

constexpr kq_tdspcrctables kq_dsp_crctables = kq_dsp_makecrcslices();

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
    if (kq_driver_dspmove(source, destination, count) != 0)
        return 0;
    kq_dsp_movetemplate<uint32_t>(source, destination, count);
    return 0;
}

int kq_dsp_move8(const void *source, void *destination, int count)
{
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
    if (!kq_dsp_widepath<uint32_t>(x, y, n))
        return kq_dsp_cmpbytes(x, y, n);
    size_t lead = (4 - kq_dsp_misalign<uint32_t>(x)) & 3;
    if (kq_dsp_cmpbytes(x, y, lead) != 0)
        return 1;
    x += lead;
    y += lead;
    n -= lead;
    while (n >= 32) {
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
    uint32_t crc = static_cast<uint32_t>(start);
    auto *p = static_cast<const unsigned char *>(data);
    size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    // Eight bytes a step: the first four are folded into the running value,
    // each byte then goes through the table of its distance from the end.
    const auto &t = kq_dsp_crcslices;
    for (; n >= kq_dsp_crcslice; n -= kq_dsp_crcslice, p += kq_dsp_crcslice) {
        uint32_t lo = crc ^ kq_dsp_load<uint32_t>(p);
        uint32_t hi = kq_dsp_load<uint32_t>(p + 4);
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    for (; n > 0; n--)
        crc = kq_sys_crctable[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return static_cast<int>(crc);
}

// ---- wide checksums ----

int kq_dsp_getcrc64(int *w0, int *w1, const void *data, int count)
{
    int r = 0;
    auto *p = static_cast<const unsigned char *>(data);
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
