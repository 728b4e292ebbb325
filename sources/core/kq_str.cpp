/*
 * Gives the char versions of the string operations, mostly by forwarding to the shared kq_strt
 * templates with the character type, matching rule or integer width filled in. Three pieces are
 * worked out here: the bounded copy, the float conversion, which produces its digits by repeated
 * scaling in single precision, and the check on relative paths. The functions keep no state
 * between calls, and results go into buffers the caller supplies.
 */
#include "kq_str.h"

#include "kq_str_local.h"

// Callers size buffers by one constant and the templates know the other, so the build stops if
// they drift apart.
static_assert(kq_str_size == kq_strt_size);

int kq_str_getchar(const char *s, int i) { return kq_strt_getchar(s, i); }
void kq_str_setchar(char *s, int i, int c) { kq_strt_setchar(s, i, c); }
void kq_str_clear(char *s) { kq_strt_clear(s); }
void kq_str_copy(char *dst, const char *src) { kq_strt_copy(dst, src); }
int kq_str_getsize(const char *s) { return kq_strt_getsize(s); }

// At most size - 1 characters are copied, so the terminator always fits: size 4 turns "abcdef"
// into "abc". A null source gives an empty string, while a size of 0 or less leaves dst untouched.
void kq_str_copysize(char *dst, const char *src, int size)
{
    if (dst == nullptr || size <= 0)
        return;
    int n = 0;
    for (; src != nullptr && n < size - 1 && src[n] != 0; n++)
        dst[n] = src[n];
    dst[n] = 0;
}
int kq_str_getcrc(const char *s) { return kq_strt_getcrc<char, false>(s); }
int kq_str_getcrccase(const char *s) { return kq_strt_getcrc<char, true>(s); }

void kq_str_append(char *dst, const char *src) { kq_strt_append(dst, src); }
void kq_str_appendcr(char *s) { kq_strt_appendunit(s, '\n'); }
void kq_str_appendtab(char *s) { kq_strt_appendunit(s, '\t'); }
void kq_str_appendchar(char *s, int c) { kq_strt_appendunit(s, static_cast<uint32_t>(c)); }
void kq_str_appenddirseparator(char *s) { kq_strt_appenddirseparator(s); }

int kq_str_cmp(const char *a, const char *b) { return kq_strt_cmp(a, b); }
int kq_str_cmpcase(const char *a, const char *b) { return kq_strt_cmpcase(a, b); }

int kq_str_middle(char *dst, const char *src, int start, int count)
{
    return kq_strt_middle(dst, src, start, count);
}

int kq_str_find(const char *s, const char *pattern)
{
    return kq_strt_find<char, false>(s, pattern);
}
int kq_str_findcase(const char *s, const char *pattern)
{
    return kq_strt_find<char, true>(s, pattern);
}

int kq_str_findwordonly(const char *s, const char *pattern)
{
    return kq_strt_findwordonly<char, false>(s, pattern);
}

int kq_str_findcasewordonly(const char *s, const char *pattern)
{
    return kq_strt_findwordonly<char, true>(s, pattern);
}

// The finder is passed as a template argument, so the four replace forms differ only in which find
// function decides what counts as a match.
int kq_str_replace(char *s, const char *pattern, const char *replacement)
{
    return kq_strt_replace<char, kq_str_find>(s, pattern, replacement);
}

int kq_str_replacecase(char *s, const char *pattern, const char *replacement)
{
    return kq_strt_replace<char, kq_str_findcase>(s, pattern, replacement);
}

int kq_str_replacewordonly(char *s, const char *pattern, const char *replacement)
{
    return kq_strt_replace<char, kq_str_findwordonly>(s, pattern, replacement);
}

int kq_str_replacecasewordonly(char *s, const char *pattern, const char *replacement)
{
    return kq_strt_replace<char, kq_str_findcasewordonly>(s, pattern, replacement);
}

void kq_str_ucase(char *s) { kq_strt_setcase<char, true>(s); }
void kq_str_lcase(char *s) { kq_strt_setcase<char, false>(s); }
void kq_str_ltrim(char *s) { kq_strt_ltrim(s); }
void kq_str_rtrim(char *s) { kq_strt_rtrim(s); }

float kq_str_dectofloat(const char *s) { return kq_strt_dectofloat(s); }
long kq_str_dectolong(const char *s) { return kq_strt_dectoint<long>(s); }
int kq_str_dectoint(const char *s) { return kq_strt_dectoint<int32_t>(s); }

void kq_str_inttodec(char *dst, int v) { kq_strt_todec(dst, v); }
// The cast keeps the bit pattern, so -1 is formatted as 32 set bits rather than as a signed
// number.
void kq_str_inttohex(char *dst, int v) { kq_strt_tohex(dst, static_cast<uint32_t>(v)); }
void kq_str_inttobin(char *dst, int v) { kq_strt_tobin(dst, static_cast<uint32_t>(v)); }
void kq_str_longtodec(char *dst, long v) { kq_strt_todec(dst, v); }
// Where long has 32 bits, the conversion extends the sign, so a negative value is formatted with
// its upper 32 bits set.
void kq_str_longtohex(char *dst, long v) { kq_strt_tohex(dst, static_cast<uint64_t>(v)); }
void kq_str_longtobin(char *dst, long v) { kq_strt_tobin(dst, static_cast<uint64_t>(v)); }

namespace {

// D1 to D9 = k * 10^9 and D10 = 10^10, as the nearest floats (D9 is
// 8,999,999,488); index 0 is unused.
constexpr float kq_str_floatstep[11] = {0.0f, 1e9f, 2e9f, 3e9f, 4e9f, 5e9f,
                                        6e9f, 7e9f, 8e9f, 9e9f, 1e10f};
// The first integer round reads the digit worth 10^9 and the tenth the units, which covers values
// below 10^10. The fraction rounds simply carry on with the scaled remainder.
constexpr int kq_str_floatintrounds = 10;
constexpr int kq_str_floatfracrounds = 5;
constexpr char kq_str_floatmax[] = "10000000000.0";

// One digit round: the digit k with Dk <= x <= D(k+1), or else '0' when
// zero is wanted; then x is scaled by 10.
void kq_str_floatround(char *dst, int &len, float &x, bool fraction)
{
    // Both bounds are inclusive, so 2e9 fits k = 1 and k = 2; searching from the top picks 2 and
    // leaves a remainder of 0.
    int k = 9;
    while (k >= 1 && !(kq_str_floatstep[k] <= x && x <= kq_str_floatstep[k + 1]))
        k--;
    if (k >= 1) {
        dst[len++] = static_cast<char>('0' + k);
        x = x - kq_str_floatstep[k];
    } else if (fraction) {
        // Fraction zeros are always written, which keeps the number of decimals fixed.
        dst[len++] = '0';
    } else if (0.0f <= x && x <= kq_str_floatstep[1] && len > 0 && dst[len - 1] != '-') {
        // An integer zero is written only after another digit, which suppresses leading zeros: 20
        // yields nothing for eight rounds, then '2', then '0'.
        dst[len++] = '0';
    }
    x = x * 10.0f;
}

} // namespace

// Single precision throughout: the digits carry its error on purpose
// (65535.0 prints as 65535.00160).
void kq_str_floattodec(char *dst, float x)
{
    // The longest result is a sign, ten digits, the point, five decimals and the terminator, so
    // dst needs room for 18 characters.
    if (!dst)
        return;
    int len = 0;
    if (x < 0.0f) {
        dst[len++] = '-';
        x = -x;
    }
    // Exactly 10^10 is taken here too: the digit rounds cannot spell it.
    if (x >= kq_str_floatstep[10]) {
        // Larger values and infinity end up here as well; a minus sign already written stays in
        // front.
        for (const char *p = kq_str_floatmax; *p; p++)
            dst[len++] = *p;
        dst[len] = 0;
        return;
    }
    for (int i = 0; i < kq_str_floatintrounds; i++)
        kq_str_floatround(dst, len, x, false);
    // No integer digit came out, as for 0.5, so one zero is supplied. Ten scalings have made x 5e9
    // by then, and the first fraction round writes '5', giving "0.50000". A NaN fails every
    // comparison and prints as "0.00000".
    if (len == 0 || dst[len - 1] == '-')
        dst[len++] = '0';
    dst[len++] = '.';
    for (int i = 0; i < kq_str_floatfracrounds; i++)
        kq_str_floatround(dst, len, x, true);
    dst[len] = 0;
}

// The append forms hand over the converters above, so a change to one of those also changes the
// appended text.
void kq_str_appenddec(char *s, int v) { kq_strt_appendformat(s, kq_str_inttodec, v); }
void kq_str_appendhex(char *s, int v) { kq_strt_appendformat(s, kq_str_inttohex, v); }
void kq_str_appendbin(char *s, int v) { kq_strt_appendformat(s, kq_str_inttobin, v); }
void kq_str_appendlongdec(char *s, long v) { kq_strt_appendformat(s, kq_str_longtodec, v); }
void kq_str_appendlonghex(char *s, long v) { kq_strt_appendformat(s, kq_str_longtohex, v); }
void kq_str_appendlongbin(char *s, long v) { kq_strt_appendformat(s, kq_str_longtobin, v); }
void kq_str_appendfloat(char *s, float x) { kq_strt_appendformat(s, kq_str_floattodec, x); }

void kq_str_convertunicode(uint16_t *dst, const char *src) { kq_strt_convert(dst, src); }

void kq_str_getfiledirectory(char *dst, const char *path) { kq_strt_getfiledirectory(dst, path); }
void kq_str_getfilename(char *dst, const char *path) { kq_strt_getfilename(dst, path); }
void kq_str_getfileextension(char *dst, const char *path) { kq_strt_getfileextension(dst, path); }

namespace {

bool kq_str_isseparator(char c)
{
    return c == '/' || c == '\\';
}

} // namespace

// Accepts only a non-empty relative path without a colon or a ".." component. Both slash kinds
// separate components on every platform. Names that merely contain dots, such as "a..b" or "...",
// pass, and so do "." and empty components.
bool kq_str_issafepath(const char *path)
{
    if (path == nullptr || path[0] == 0 || kq_str_isseparator(path[0]))
        return false;
    for (const char *p = path; *p != 0;) {
        const char *end = p;
        // Stopping at a colon as well lets the test below reject it wherever it stands in the
        // path.
        while (*end != 0 && !kq_str_isseparator(*end) && *end != ':')
            end++;
        if (*end == ':' || (end - p == 2 && p[0] == '.' && p[1] == '.'))
            return false;
        // Steps over the separator, or stays on the terminator so that the outer loop ends.
        p = *end != 0 ? end + 1 : end;
    }
    return true;
}
