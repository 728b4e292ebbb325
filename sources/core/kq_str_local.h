#ifndef KQ_STR_LOCAL_H
#define KQ_STR_LOCAL_H

// The operations shared by the 8-bit and the 16-bit strings, written once
// over the code unit. Included only by kq_str.cpp and kq_unicode.cpp.

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <emmintrin.h>

#include "kq_dsp.h"
#include "kq_sys.h"

// Where the two string kinds differ.
template <typename T> struct kq_tstrunit;

template <> struct kq_tstrunit<char> {
    static constexpr uint32_t mask = 0xFF;
    static constexpr bool signedorder = true;   // cmpcase compares signed bytes
    static constexpr bool trimsleft = true;     // ltrim removes leading blanks
    static constexpr bool nullcopyclears = true; // copy of null empties dst
};

template <> struct kq_tstrunit<uint16_t> {
    static constexpr uint32_t mask = 0xFFFF;
    static constexpr bool signedorder = false;
    static constexpr bool trimsleft = false;
    static constexpr bool nullcopyclears = false; // null source: dst untouched
};

constexpr int kq_strt_size = 512;
constexpr int kq_strt_maxlength = kq_strt_size - 1;

// ---- units and classes ----

template <typename T> inline uint32_t kq_strt_unit(T c)
{
    return static_cast<uint32_t>(static_cast<std::make_unsigned_t<T>>(c));
}

inline bool kq_strt_isblank(uint32_t u) { return u == ' ' || u == '\t'; }
inline bool kq_strt_isupper(uint32_t u) { return u >= 'A' && u <= 'Z'; }
inline bool kq_strt_islower(uint32_t u) { return u >= 'a' && u <= 'z'; }
inline bool kq_strt_isdigit(uint32_t u) { return u >= '0' && u <= '9'; }
inline bool kq_strt_isseparator(uint32_t u) { return u == '/' || u == '\\' || u == ':'; }
inline bool kq_strt_issign(uint32_t u) { return u == '-' || u == '+' || u == '~'; }
inline uint32_t kq_strt_fold(uint32_t u) { return kq_strt_isupper(u) ? u + ('a' - 'A') : u; }

inline bool kq_strt_isword(uint32_t u)
{
    return kq_strt_isdigit(u) || kq_strt_isupper(u) || kq_strt_islower(u) || u == '_';
}

// ---- length and terminator ----

// Length counted up to 511. memchr reads no byte past the terminator.
template <typename T> int kq_strt_length(const T *s)
{
    if constexpr (sizeof(T) == 1) {
        const void *end = std::memchr(s, 0, kq_strt_maxlength);
        return end != nullptr ? static_cast<int>(static_cast<const T *>(end) - s) : kq_strt_maxlength;
    }
    int n = 0;
    while (n < kq_strt_maxlength && s[n])
        n++;
    return n;
}

// Position of the terminator within the buffer, -1 when there is none.
template <typename T> int kq_strt_end(const T *s)
{
    for (int i = 0; i < kq_strt_size; i++)
        if (!s[i])
            return i;
    return -1;
}

// Terminator of a destination; an unterminated buffer is repaired at 511.
template <typename T> int kq_strt_dstend(T *s)
{
    int end = kq_strt_end(s);
    if (end < 0) {
        s[kq_strt_maxlength] = 0;
        return kq_strt_maxlength;
    }
    return end;
}

// ---- characters, copy, append ----

template <typename T> int kq_strt_getchar(const T *s, int i)
{
    if (!s || static_cast<uint32_t>(i) > static_cast<uint32_t>(kq_strt_maxlength))
        return 0;
    return static_cast<int>(kq_strt_unit(s[i]));
}

template <typename T> void kq_strt_setchar(T *s, int i, int c)
{
    if (!s || static_cast<uint32_t>(i) > static_cast<uint32_t>(kq_strt_maxlength))
        return;
    s[i] = static_cast<T>(static_cast<uint32_t>(c) & kq_tstrunit<T>::mask);
}

template <typename T> void kq_strt_clear(T *s)
{
    if (s)
        s[0] = 0;
}

template <typename T> void kq_strt_copy(T *dst, const T *src)
{
    if (!dst)
        return;
    if (!src) {
        if (kq_tstrunit<T>::nullcopyclears)
            dst[0] = 0;
        return;
    }
    for (int i = 0; i < kq_strt_size; i++) {
        dst[i] = src[i];
        if (!src[i])
            return;
    }
    dst[kq_strt_maxlength] = 0;
}

template <typename T> int kq_strt_getsize(const T *s)
{
    return s ? kq_strt_length(s) : 0;
}

// Appends at most count units of src (stopping at its terminator) to the
// text ending at position end. The source length is taken before copying,
// so src may lie in dst.
template <typename T> void kq_strt_appendat(T *dst, int end, const T *src, int count)
{
    int room = kq_strt_maxlength - end;
    if (count > room)
        count = room;
    int n = 0;
    while (n < count && src[n])
        n++;
    std::memmove(dst + end, src, static_cast<size_t>(n) * sizeof(T));
    dst[end + n] = 0;
}

template <typename T> void kq_strt_append(T *dst, const T *src)
{
    if (!dst)
        return;
    int end = kq_strt_end(dst);
    if (end < 0) {
        dst[kq_strt_maxlength] = 0;
        return;
    }
    if (end == kq_strt_maxlength || !src)
        return;
    kq_strt_appendat(dst, end, src, kq_strt_maxlength);
}

template <typename T> void kq_strt_appendunit(T *s, uint32_t c)
{
    if (!s)
        return;
    int end = kq_strt_dstend(s);
    if (end >= kq_strt_maxlength)
        return;
    s[end] = static_cast<T>(c & kq_tstrunit<T>::mask);
    s[end + 1] = 0;
}

template <typename T> void kq_strt_appenddirseparator(T *s)
{
    if (!s)
        return;
    int end = kq_strt_dstend(s);
    if (end == 0 || end == kq_strt_maxlength || kq_strt_unit(s[end - 1]) == '/')
        return;
    s[end] = '/';
    s[end + 1] = 0;
}

// ---- checksums ----

// Eight bytes with A to Z folded to lower case, as kq_strt_fold does each.
inline uint64_t kq_strt_fold8(uint64_t x)
{
    constexpr uint64_t ones = 0x0101010101010101ull;
    uint64_t low7 = x & (0x7F * ones);
    uint64_t fromA = low7 + (0x80 - 'A') * ones;     // top bit: low7 >= 'A'
    uint64_t pastZ = low7 + (0x80 - 'Z' - 1) * ones; // top bit: low7 > 'Z'
    uint64_t upper = (fromA ^ pastZ) & ~x & (0x80 * ones);
    return x | (upper >> 2);
}

// Runs to the terminator; each step takes the low byte of the unit.
template <typename T, bool fold> int kq_strt_getcrc(const T *s)
{
    if (!s)
        return 0;
    uint32_t r = 0;
    if constexpr (sizeof(T) == 1) {
        static_assert(std::endian::native == std::endian::little);
        const auto &t = kq_dsp_crcslices;
        size_t n = std::strlen(s);
        for (; n >= 8; n -= 8, s += 8) {
            uint64_t x;
            std::memcpy(&x, s, sizeof x);
            if (fold)
                x = kq_strt_fold8(x);
            x ^= r;
            r = t[7][x & 0xFF] ^ t[6][(x >> 8) & 0xFF] ^ t[5][(x >> 16) & 0xFF] ^ t[4][(x >> 24) & 0xFF] ^
                t[3][(x >> 32) & 0xFF] ^ t[2][(x >> 40) & 0xFF] ^ t[1][(x >> 48) & 0xFF] ^ t[0][x >> 56];
        }
        if (n >= 4) {
            uint32_t x;
            std::memcpy(&x, s, sizeof x);
            if (fold)
                x = static_cast<uint32_t>(kq_strt_fold8(x));
            x ^= r;
            r = t[3][x & 0xFF] ^ t[2][(x >> 8) & 0xFF] ^ t[1][(x >> 16) & 0xFF] ^ t[0][x >> 24];
            s += 4;
        }
    }
    for (; *s; s++) {
        uint32_t u = kq_strt_unit(*s);
        if (fold)
            u = kq_strt_fold(u);
        r = (r >> 8) ^ kq_sys_crctable[(r ^ u) & 0xFF];
    }
    return static_cast<int>(r);
}

// ---- comparison ----

template <typename T> int kq_strt_cmp(const T *a, const T *b)
{
    if (!a || !b)
        return -1;
    // Equal over 512 bytes still needs a terminator among them.
    if constexpr (sizeof(T) == 1)
        return std::strncmp(a, b, kq_strt_size) == 0 && std::memchr(a, 0, kq_strt_size) != nullptr ? 0 : -1;
    for (int i = 0; i < kq_strt_size; i++) {
        if (a[i] != b[i])
            return -1;
        if (!a[i])
            return 0;
    }
    return -1;
}

template <typename T> int kq_strt_ordervalue(uint32_t folded)
{
    if (kq_tstrunit<T>::signedorder)
        return static_cast<int8_t>(static_cast<uint8_t>(folded));
    return static_cast<int>(folded);
}

template <typename T> int kq_strt_cmpcase(const T *a, const T *b)
{
    if (!a && !b)
        return 0;
    if (!a || !b)
        return -1;
    for (int i = 0; i < kq_strt_size; i++) {
        if (!b[i])
            return a[i] ? 1 : 0;
        if (!a[i])
            return -1;
        if (a[i] != b[i]) {
            int x = kq_strt_ordervalue<T>(kq_strt_fold(kq_strt_unit(a[i])));
            int y = kq_strt_ordervalue<T>(kq_strt_fold(kq_strt_unit(b[i])));
            if (x != y)
                return x > y ? 1 : -1;
        }
    }
    return -1;
}

// ---- substrings and search ----

// The source is measured before dst is written, so dst may be src.
template <typename T> int kq_strt_middle(T *dst, const T *src, int start, int count)
{
    if (!dst)
        return 0;
    int len = src ? kq_strt_length(src) : 0;
    if (!src || start < 0 || count <= 0 || start >= len) {
        dst[0] = 0;
        return 0;
    }
    if (count > len - start)
        count = len - start;
    std::memmove(dst, src + start, static_cast<size_t>(count) * sizeof(T));
    dst[count] = 0;
    return count - 1;
}

template <typename T, bool fold> bool kq_strt_matchat(const T *s, const T *pattern, int m)
{
    for (int j = 0; j < m; j++) {
        uint32_t x = kq_strt_unit(s[j]);
        uint32_t y = kq_strt_unit(pattern[j]);
        if (fold ? kq_strt_fold(x) != kq_strt_fold(y) : x != y)
            return false;
    }
    return true;
}

// Lanes of one 16-byte block holding the unit, all ones. With cases set
// (0x20, for a folded letter) both cases of the letter match: they differ
// only in that bit.
template <typename T> inline __m128i kq_strt_lanesequal(__m128i v, __m128i unit, __m128i cases)
{
    v = _mm_or_si128(v, cases);
    if constexpr (sizeof(T) == 1)
        return _mm_cmpeq_epi8(v, unit);
    else
        return _mm_cmpeq_epi16(v, unit);
}

template <typename T> inline __m128i kq_strt_splat(uint32_t u)
{
    if constexpr (sizeof(T) == 1)
        return _mm_set1_epi8(static_cast<char>(u));
    else
        return _mm_set1_epi16(static_cast<short>(u));
}

// The unit to screen for and the case bit that joins its partner.
template <typename T, bool fold> inline void kq_strt_screenunit(T c, __m128i *unit, __m128i *cases)
{
    uint32_t u = kq_strt_unit(c);
    bool letter = fold && (kq_strt_isupper(u) || kq_strt_islower(u));
    *unit = kq_strt_splat<T>(letter ? kq_strt_fold(u) : u);
    *cases = kq_strt_splat<T>(letter ? 'a' - 'A' : 0);
}

// First match at or after from in a text of length n; -1 when none.
// Blocks of start positions are screened by their first and last pattern
// units and the survivors are checked in order, so the first match is the
// one the plain loop finds. No block reads past s[n - 1].
template <typename T, bool fold>
int kq_strt_findfrom(const T *s, int n, int from, const T *pattern, int m)
{
    if (from >= n || m > n - from)
        return -1;
    if (m == 0)
        return from;
    constexpr int blockbytes = static_cast<int>(sizeof(__m128i));
    constexpr int lanes = blockbytes / static_cast<int>(sizeof(T));
    // movemask gives one bit per byte; keep one per lane (of two blocks).
    constexpr uint32_t lanebits = sizeof(T) == 1 ? 0xFFFFFFFFu : 0x55555555u;
    __m128i first, firstcases, last, lastcases;
    kq_strt_screenunit<T, fold>(pattern[0], &first, &firstcases);
    kq_strt_screenunit<T, fold>(pattern[m - 1], &last, &lastcases);
    // One bit per byte of the block at i whose start position survives.
    auto screen = [&](int i) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + m - 1));
        __m128i both =
            _mm_and_si128(kq_strt_lanesequal<T>(a, first, firstcases), kq_strt_lanesequal<T>(b, last, lastcases));
        return static_cast<uint32_t>(_mm_movemask_epi8(both));
    };
    // The candidates of bits (bit b: start i + b / sizeof(T)) in order.
    auto check = [&](int i, uint32_t bits) {
        for (bits &= lanebits; bits != 0; bits &= bits - 1) {
            int k = i + __builtin_ctz(bits) / static_cast<int>(sizeof(T));
            if (kq_strt_matchat<T, fold>(s + k, pattern, m))
                return k;
        }
        return -1;
    };
    int i = from;
    for (; i + 2 * lanes - 1 <= n - m; i += 2 * lanes) {
        uint32_t bits = screen(i) | screen(i + lanes) << blockbytes;
        if (bits != 0) {
            int k = check(i, bits);
            if (k >= 0)
                return k;
        }
    }
    for (; i + lanes - 1 <= n - m; i += lanes) {
        int k = check(i, screen(i));
        if (k >= 0)
            return k;
    }
    for (; i <= n - m; i++)
        if (kq_strt_matchat<T, fold>(s + i, pattern, m))
            return i;
    return -1;
}

template <typename T, bool fold> int kq_strt_find(const T *s, const T *pattern)
{
    if (!s || !pattern)
        return -1;
    return kq_strt_findfrom<T, fold>(s, kq_strt_length(s), 0, pattern, kq_strt_length(pattern));
}

// A rejected occurrence restarts the search one position after its start.
template <typename T, bool fold> int kq_strt_findwordonly(const T *s, const T *pattern)
{
    if (!s || !pattern)
        return -1;
    int n = kq_strt_length(s);
    int m = kq_strt_length(pattern);
    int r = kq_strt_findfrom<T, fold>(s, n, 0, pattern, m);
    while (r >= 0) {
        bool before = r > 0 && kq_strt_isword(kq_strt_unit(s[r - 1]));
        bool after = kq_strt_isword(kq_strt_unit(s[r + m]));
        if (!before && !after)
            return r;
        r = kq_strt_findfrom<T, fold>(s, n, r + 1, pattern, m);
    }
    return -1;
}

template <typename T, int (*finder)(const T *, const T *)>
int kq_strt_replace(T *s, const T *pattern, const T *replacement)
{
    if (!s || !pattern)
        return -1;
    int r = finder(s, pattern);
    if (r < 0)
        return -1;
    int n = kq_strt_length(s);
    int tail = r + kq_strt_length(pattern);
    T work[kq_strt_size];
    kq_strt_middle(work, s, 0, r);
    if (replacement)
        kq_strt_append(work, replacement);
    int end = kq_strt_length(work);
    if (end < kq_strt_maxlength && tail < n)
        kq_strt_appendat(work, end, s + tail, n - tail);
    kq_strt_copy(s, static_cast<const T *>(work));
    return r;
}

// ---- case and blanks ----

// Stops at the end of the buffer even without a terminator, and then
// repairs it like every other destination.
template <typename T, bool upper> void kq_strt_setcase(T *s)
{
    if (!s)
        return;
    int i = 0;
    for (; i < kq_strt_size && s[i]; i++) {
        uint32_t u = kq_strt_unit(s[i]);
        if (upper && kq_strt_islower(u))
            s[i] = static_cast<T>(u - ('a' - 'A'));
        else if (!upper && kq_strt_isupper(u))
            s[i] = static_cast<T>(u + ('a' - 'A'));
    }
    if (i == kq_strt_size)
        s[kq_strt_maxlength] = 0;
}

template <typename T> void kq_strt_ltrim(T *s)
{
    if (!s || !kq_tstrunit<T>::trimsleft)
        return;
    int i = 0;
    while (i < kq_strt_size && kq_strt_isblank(kq_strt_unit(s[i])))
        i++;
    // A buffer of blanks only, without a terminator, is left as it is.
    if (i == kq_strt_size)
        return;
    int end = kq_strt_dstend(s);
    if (i == 0)
        return;
    std::memmove(s, s + i, static_cast<size_t>(end - i) * sizeof(T));
    s[end - i] = 0;
}

template <typename T> void kq_strt_rtrim(T *s)
{
    if (!s)
        return;
    int end = kq_strt_dstend(s);
    while (end > 0 && kq_strt_isblank(kq_strt_unit(s[end - 1])))
        s[--end] = 0;
}

// ---- number texts ----

struct kq_tstrprefix {
    uint32_t base;
    int pos;       // first digit
    uint32_t sign; // '-', '+', '~' or 0
};

template <typename T> bool kq_strt_has(const T *s, int pos, int n, uint32_t c)
{
    return pos < n && kq_strt_unit(s[pos]) == c;
}

// "0x"/"0b" at 0, or after a sign at 0; a prefix after anything else reads
// its digits from the letter, which yields 0.
template <typename T> kq_tstrprefix kq_strt_prefix(const T *s, int n)
{
    uint32_t c0 = n > 0 ? kq_strt_unit(s[0]) : 0;
    static constexpr struct { uint32_t letter, base; } forms[] = {{'x', 16}, {'b', 2}};
    for (const auto &f : forms) {
        if (n >= 3 && c0 == '0' && kq_strt_has(s, 1, n, f.letter))
            return {f.base, 2, 0};
        if (n >= 4 && kq_strt_has(s, 1, n, '0') && kq_strt_has(s, 2, n, f.letter))
            return kq_strt_issign(c0) ? kq_tstrprefix{f.base, 3, c0} : kq_tstrprefix{f.base, 2, 0};
    }
    if (kq_strt_issign(c0))
        return {10, 1, c0};
    return {10, 0, 0};
}

inline int kq_strt_digitvalue(uint32_t u, uint32_t base)
{
    uint32_t d;
    if (kq_strt_isdigit(u))
        d = u - '0';
    else if (u >= 'a' && u <= 'f')
        d = u - 'a' + 10;
    else if (u >= 'A' && u <= 'F')
        d = u - 'A' + 10;
    else
        return -1;
    return d < base ? static_cast<int>(d) : -1;
}

// Reads digits of the base from pos on, wrapping in U; pos ends after them.
template <typename U, typename T> U kq_strt_digits(const T *s, int n, int &pos, uint32_t base)
{
    U v = 0;
    for (; pos < n; pos++) {
        int d = kq_strt_digitvalue(kq_strt_unit(s[pos]), base);
        if (d < 0)
            break;
        v = static_cast<U>(v * base + static_cast<U>(d));
    }
    return v;
}

template <typename U> U kq_strt_applysign(U v, uint32_t sign)
{
    if (sign == '-')
        return static_cast<U>(0 - v);
    if (sign == '~')
        return static_cast<U>(~v);
    return v;
}

// Truncation toward zero; values outside S are clamped and NaN gives 0.
template <typename S> S kq_strt_truncate(float x)
{
    constexpr float limit = static_cast<float>(std::make_unsigned_t<S>(1) << (sizeof(S) * 8 - 1));
    if (x != x)
        return 0;
    if (x >= limit)
        return static_cast<S>(~std::make_unsigned_t<S>(0) >> 1);
    if (x < -limit)
        return static_cast<S>(static_cast<std::make_unsigned_t<S>>(1) << (sizeof(S) * 8 - 1));
    return static_cast<S>(x);
}

template <typename T> bool kq_strt_hasdot(const T *s, int n)
{
    for (int i = 0; i < n; i++)
        if (kq_strt_unit(s[i]) == '.')
            return true;
    return false;
}

template <typename T> float kq_strt_parsefloat(const T *s, int n);

// The integer reader over a text of length n, with U the unsigned width.
template <typename U, typename T> U kq_strt_parseint(const T *s, int n)
{
    using S = std::make_signed_t<U>;
    if (kq_strt_hasdot(s, n))
        return static_cast<U>(kq_strt_truncate<S>(kq_strt_parsefloat(s, n)));
    kq_tstrprefix p = kq_strt_prefix(s, n);
    int pos = p.pos;
    U v = kq_strt_digits<U>(s, n, pos, p.base);
    return kq_strt_applysign(v, p.sign);
}

// The exponent after an 'e' or 'E' at pos, or 0 with no exponent letter.
template <typename T> bool kq_strt_exponent(const T *s, int n, int pos, int32_t &k)
{
    uint32_t c = pos < n ? kq_strt_unit(s[pos]) : 0;
    if (c != 'e' && c != 'E')
        return false;
    k = static_cast<int32_t>(kq_strt_parseint<uint32_t>(s + pos + 1, n - pos - 1));
    return true;
}

// Applies 10^k one step at a time; stops once a step changes nothing
// (0 or a saturated value), which leaves the result as the full loop would.
template <typename V, typename Mul, typename Div> V kq_strt_scale(V v, int32_t k, Mul mul, Div div)
{
    int64_t steps = k < 0 ? -static_cast<int64_t>(k) : k;
    for (int64_t i = 0; i < steps; i++) {
        V next = k > 0 ? mul(v) : div(v);
        if (next == v)
            break;
        v = next;
    }
    return v;
}

constexpr int kq_strt_fractiondigits = 6;

template <typename T> float kq_strt_parsefloat(const T *s, int n)
{
    kq_tstrprefix p = kq_strt_prefix(s, n);
    int pos = p.pos;
    if (p.base != 10) {
        uint32_t v = kq_strt_digits<uint32_t>(s, n, pos, p.base);
        int32_t k;
        if (p.base == 2 && kq_strt_exponent(s, n, pos, k))
            v = kq_strt_scale(
                v, k, [](uint32_t x) { return static_cast<uint32_t>(x * 10u); },
                [](uint32_t x) {
                    return static_cast<uint32_t>(static_cast<int32_t>(x) / 10);
                });
        return static_cast<float>(static_cast<int32_t>(kq_strt_applysign(v, p.sign)));
    }
    float sum = 0.0f;
    for (; pos < n && kq_strt_isdigit(kq_strt_unit(s[pos])); pos++)
        sum = sum * 10.0f + static_cast<float>(kq_strt_unit(s[pos]) - '0');
    bool ended = false;
    if (kq_strt_has(s, pos, n, '.')) {
        pos++;
        float divisor = 10.0f;
        for (int digits = 0; pos < n && kq_strt_isdigit(kq_strt_unit(s[pos])); pos++) {
            sum = sum + static_cast<float>(kq_strt_unit(s[pos]) - '0') / divisor;
            divisor = divisor * 10.0f;
            if (++digits == kq_strt_fractiondigits) {
                ended = true;
                break;
            }
        }
    }
    int32_t k;
    if (!ended && kq_strt_exponent(s, n, pos, k))
        sum = kq_strt_scale(
            sum, k, [](float x) { return x * 10.0f; }, [](float x) { return x / 10.0f; });
    if (p.sign == '-')
        return -sum;
    if (p.sign == '~')
        return static_cast<float>(~kq_strt_truncate<int32_t>(sum));
    return sum;
}

template <typename T> float kq_strt_dectofloat(const T *s)
{
    return s ? kq_strt_parsefloat(s, kq_strt_length(s)) : 0.0f;
}

template <typename S, typename T> S kq_strt_dectoint(const T *s)
{
    using U = std::make_unsigned_t<S>;
    return s ? static_cast<S>(kq_strt_parseint<U>(s, kq_strt_length(s))) : 0;
}

// ---- formatters ----

template <typename T, typename S> void kq_strt_todec(T *dst, S v)
{
    if (!dst)
        return;
    using U = std::make_unsigned_t<S>;
    U mag = v < 0 ? static_cast<U>(0 - static_cast<U>(v)) : static_cast<U>(v);
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + mag % 10);
        mag /= 10;
    } while (mag);
    int len = 0;
    if (v < 0)
        dst[len++] = '-';
    while (n)
        dst[len++] = static_cast<T>(digits[--n]);
    dst[len] = 0;
}

// "0x" or "0b" and every digit of the width of U, most significant first.
template <typename T, typename U> void kq_strt_topow2(T *dst, U v, int bits, char letter)
{
    if (!dst)
        return;
    constexpr int width = static_cast<int>(sizeof(U) * 8);
    int len = 0;
    dst[len++] = '0';
    dst[len++] = letter;
    for (int shift = width - bits; shift >= 0; shift -= bits) {
        uint32_t d = static_cast<uint32_t>(v >> shift) & ((1u << bits) - 1);
        dst[len++] = static_cast<T>("0123456789abcdef"[d]);
    }
    dst[len] = 0;
}

template <typename T, typename U> void kq_strt_tohex(T *dst, U v)
{
    kq_strt_topow2(dst, v, 4, 'x');
}

template <typename T, typename U> void kq_strt_tobin(T *dst, U v)
{
    kq_strt_topow2(dst, v, 1, 'b');
}

// Formats into a work buffer, then appends (so the number is cut at 511).
template <typename T, typename V> void kq_strt_appendformat(T *s, void (*format)(T *, V), V v)
{
    if (!s)
        return;
    T work[kq_strt_size];
    format(work, v);
    kq_strt_append(s, static_cast<const T *>(work));
}

// ---- conversion between the two kinds ----

// Each unit keeps the bits the destination unit holds; the first unit that
// becomes 0 terminates. Cut and terminated at 511.
template <typename D, typename S> void kq_strt_convert(D *dst, const S *src)
{
    if (!dst)
        return;
    if (!src) {
        dst[0] = 0;
        return;
    }
    for (int i = 0; i < kq_strt_size; i++) {
        uint32_t u = kq_strt_unit(src[i]) & kq_tstrunit<D>::mask;
        dst[i] = static_cast<D>(u);
        if (!u)
            return;
    }
    dst[kq_strt_maxlength] = 0;
}

// ---- paths ----

template <typename T> int kq_strt_afterlastseparator(const T *s, int n)
{
    while (n > 0 && !kq_strt_isseparator(kq_strt_unit(s[n - 1])))
        n--;
    return n;
}

template <typename T> void kq_strt_getfiledirectory(T *dst, const T *path)
{
    if (!dst)
        return;
    if (!path) {
        dst[0] = 0;
        return;
    }
    kq_strt_copy(dst, path);
    dst[kq_strt_afterlastseparator(dst, kq_strt_length(dst))] = 0;
}

// Copies path[from, n) up to the first stop unit (0 for none) into dst,
// reading ahead of writing so dst may be path.
template <typename T> void kq_strt_copyrange(T *dst, const T *path, int from, int n, uint32_t stop)
{
    int j = 0;
    for (; from + j < n; j++) {
        uint32_t u = kq_strt_unit(path[from + j]);
        if (stop && u == stop)
            break;
        dst[j] = path[from + j];
    }
    dst[j] = 0;
}

template <typename T> void kq_strt_getfilename(T *dst, const T *path)
{
    if (!dst)
        return;
    if (path) {
        int n = kq_strt_length(path);
        kq_strt_copyrange(dst, path, kq_strt_afterlastseparator(path, n), n, '.');
    } else {
        dst[0] = 0;
    }
    dst[kq_strt_maxlength] = 0;
}

template <typename T> void kq_strt_getfileextension(T *dst, const T *path)
{
    if (!dst || !path)
        return;
    int n = kq_strt_length(path);
    int dot = n - 1;
    while (dot >= 0 && kq_strt_unit(path[dot]) != '.')
        dot--;
    if (dot < 0)
        dst[0] = 0;
    else
        kq_strt_copyrange(dst, path, dot + 1, n, 0);
}

#endif
