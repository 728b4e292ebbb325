#include "kq_str.h"

#include "kq_str_local.h"

static_assert(kq_str_size == kq_strt_size);

int kq_str_getchar(const char *s, int i) { return kq_strt_getchar(s, i); }
void kq_str_setchar(char *s, int i, int c) { kq_strt_setchar(s, i, c); }
void kq_str_clear(char *s) { kq_strt_clear(s); }
void kq_str_copy(char *dst, const char *src) { kq_strt_copy(dst, src); }
int kq_str_getsize(const char *s) { return kq_strt_getsize(s); }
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
void kq_str_inttohex(char *dst, int v) { kq_strt_tohex(dst, static_cast<uint32_t>(v)); }
void kq_str_inttobin(char *dst, int v) { kq_strt_tobin(dst, static_cast<uint32_t>(v)); }
void kq_str_longtodec(char *dst, long v) { kq_strt_todec(dst, v); }
void kq_str_longtohex(char *dst, long v) { kq_strt_tohex(dst, static_cast<uint64_t>(v)); }
void kq_str_longtobin(char *dst, long v) { kq_strt_tobin(dst, static_cast<uint64_t>(v)); }

namespace {

// D1 to D9 = k * 10^9 and D10 = 10^10, as the nearest floats (D9 is
// 8,999,999,488); index 0 is unused.
constexpr float kq_str_floatstep[11] = {0.0f, 1e9f, 2e9f, 3e9f, 4e9f, 5e9f,
                                        6e9f, 7e9f, 8e9f, 9e9f, 1e10f};
constexpr int kq_str_floatintrounds = 10;
constexpr int kq_str_floatfracrounds = 5;
constexpr char kq_str_floatmax[] = "10000000000.0";

// One digit round: the digit k with Dk <= x <= D(k+1), or else '0' when
// zero is wanted; then x is scaled by 10.
void kq_str_floatround(char *dst, int &len, float &x, bool fraction)
{
    int k = 9;
    while (k >= 1 && !(kq_str_floatstep[k] <= x && x <= kq_str_floatstep[k + 1]))
        k--;
    if (k >= 1) {
        dst[len++] = static_cast<char>('0' + k);
        x = x - kq_str_floatstep[k];
    } else if (fraction) {
        dst[len++] = '0';
    } else if (0.0f <= x && x <= kq_str_floatstep[1] && len > 0 && dst[len - 1] != '-') {
        dst[len++] = '0';
    }
    x = x * 10.0f;
}

} // namespace

// Single precision throughout: the digits carry its error on purpose
// (65535.0 prints as 65535.00160).
void kq_str_floattodec(char *dst, float x)
{
    if (!dst)
        return;
    int len = 0;
    if (x < 0.0f) {
        dst[len++] = '-';
        x = -x;
    }
    // Exactly 10^10 is taken here too: the digit rounds cannot spell it.
    if (x >= kq_str_floatstep[10]) {
        for (const char *p = kq_str_floatmax; *p; p++)
            dst[len++] = *p;
        dst[len] = 0;
        return;
    }
    for (int i = 0; i < kq_str_floatintrounds; i++)
        kq_str_floatround(dst, len, x, false);
    if (len == 0 || dst[len - 1] == '-')
        dst[len++] = '0';
    dst[len++] = '.';
    for (int i = 0; i < kq_str_floatfracrounds; i++)
        kq_str_floatround(dst, len, x, true);
    dst[len] = 0;
}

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

// ---- script binding ----

#include "kq_zov.h"

namespace {

constexpr char kq_str_sourcename[] = "sources/core/kq_str";

// Argument masks: the first argument, or the first two, by reference.
constexpr unsigned kq_gstr_ref1 = 1;
constexpr unsigned kq_gstr_ref2 = 3;

// The thunks, one per script function; a null reference reports its line.
template <auto F, unsigned checked, int line>
constexpr auto kq_gstr = kq_zov_thunk<kq_str_sourcename, F, checked, line>;

constexpr auto kq_gstr_getchar = kq_gstr<kq_str_getchar, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_setchar = kq_gstr<kq_str_setchar, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_clear = kq_gstr<kq_str_clear, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_copy = kq_gstr<kq_str_copy, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_getsize = kq_gstr<kq_str_getsize, 0, __LINE__>;
constexpr auto kq_gstr_getcrc = kq_gstr<kq_str_getcrc, 0, __LINE__>;
constexpr auto kq_gstr_getcrccase = kq_gstr<kq_str_getcrccase, 0, __LINE__>;
constexpr auto kq_gstr_append = kq_gstr<kq_str_append, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_appendcr = kq_gstr<kq_str_appendcr, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_appendtab = kq_gstr<kq_str_appendtab, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_appendchar = kq_gstr<kq_str_appendchar, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_appenddirseparator = kq_gstr<kq_str_appenddirseparator, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_cmp = kq_gstr<kq_str_cmp, 0, __LINE__>;
constexpr auto kq_gstr_cmpcase = kq_gstr<kq_str_cmpcase, 0, __LINE__>;
constexpr auto kq_gstr_find = kq_gstr<kq_str_find, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_findcase = kq_gstr<kq_str_findcase, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_findwordonly = kq_gstr<kq_str_findwordonly, 0, __LINE__>;
constexpr auto kq_gstr_findcasewordonly = kq_gstr<kq_str_findcasewordonly, 0, __LINE__>;
constexpr auto kq_gstr_replace = kq_gstr<kq_str_replace, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_replacecase = kq_gstr<kq_str_replacecase, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_replacewordonly = kq_gstr<kq_str_replacewordonly, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_replacecasewordonly = kq_gstr<kq_str_replacecasewordonly, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_middle = kq_gstr<kq_str_middle, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_ucase = kq_gstr<kq_str_ucase, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_lcase = kq_gstr<kq_str_lcase, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_ltrim = kq_gstr<kq_str_ltrim, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_rtrim = kq_gstr<kq_str_rtrim, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_dectoint = kq_gstr<kq_str_dectoint, 0, __LINE__>;
constexpr auto kq_gstr_dectolong = kq_gstr<kq_str_dectolong, 0, __LINE__>;
constexpr auto kq_gstr_dectofloat = kq_gstr<kq_str_dectofloat, 0, __LINE__>;
constexpr auto kq_gstr_inttodec = kq_gstr<kq_str_inttodec, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_inttohex = kq_gstr<kq_str_inttohex, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_inttobin = kq_gstr<kq_str_inttobin, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_longtodec = kq_gstr<kq_str_longtodec, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_longtohex = kq_gstr<kq_str_longtohex, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_longtobin = kq_gstr<kq_str_longtobin, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_floattodec = kq_gstr<kq_str_floattodec, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_appenddec = kq_gstr<kq_str_appenddec, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_appendhex = kq_gstr<kq_str_appendhex, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_appendbin = kq_gstr<kq_str_appendbin, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_appendlongdec = kq_gstr<kq_str_appendlongdec, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_appendlonghex = kq_gstr<kq_str_appendlonghex, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_appendlongbin = kq_gstr<kq_str_appendlongbin, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_appendfloat = kq_gstr<kq_str_appendfloat, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_convertunicode = kq_gstr<kq_str_convertunicode, kq_gstr_ref2, __LINE__>;
constexpr auto kq_gstr_getfiledirectory = kq_gstr<kq_str_getfiledirectory, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_getfilename = kq_gstr<kq_str_getfilename, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_getfileextension = kq_gstr<kq_str_getfileextension, kq_gstr_ref1, __LINE__>;
} // namespace

const kq_tzovbinding kq_str_binding[] = {
    kq_zov_bind("kq_str_ginstall", kq_str_ginstall),
    kq_zov_bind("kq_str_getchar", kq_gstr_getchar),
    kq_zov_bind("kq_str_setchar", kq_gstr_setchar),
    kq_zov_bind("kq_str_clear", kq_gstr_clear),
    kq_zov_bind("kq_str_copy", kq_gstr_copy),
    kq_zov_bind("kq_str_getsize", kq_gstr_getsize),
    kq_zov_bind("kq_str_getcrc", kq_gstr_getcrc),
    kq_zov_bind("kq_str_getcrccase", kq_gstr_getcrccase),
    kq_zov_bind("kq_str_append", kq_gstr_append),
    kq_zov_bind("kq_str_appendcr", kq_gstr_appendcr),
    kq_zov_bind("kq_str_appendtab", kq_gstr_appendtab),
    kq_zov_bind("kq_str_appendchar", kq_gstr_appendchar),
    kq_zov_bind("kq_str_appenddirseparator", kq_gstr_appenddirseparator),
    kq_zov_bind("kq_str_cmp", kq_gstr_cmp),
    kq_zov_bind("kq_str_cmpcase", kq_gstr_cmpcase),
    kq_zov_bind("kq_str_find", kq_gstr_find),
    kq_zov_bind("kq_str_findcase", kq_gstr_findcase),
    kq_zov_bind("kq_str_findwordonly", kq_gstr_findwordonly),
    kq_zov_bind("kq_str_findcasewordonly", kq_gstr_findcasewordonly),
    kq_zov_bind("kq_str_replace", kq_gstr_replace),
    kq_zov_bind("kq_str_replacecase", kq_gstr_replacecase),
    kq_zov_bind("kq_str_replacewordonly", kq_gstr_replacewordonly),
    kq_zov_bind("kq_str_replacecasewordonly", kq_gstr_replacecasewordonly),
    kq_zov_bind("kq_str_middle", kq_gstr_middle),
    kq_zov_bind("kq_str_ucase", kq_gstr_ucase),
    kq_zov_bind("kq_str_lcase", kq_gstr_lcase),
    kq_zov_bind("kq_str_ltrim", kq_gstr_ltrim),
    kq_zov_bind("kq_str_rtrim", kq_gstr_rtrim),
    kq_zov_bind("kq_str_dectoint", kq_gstr_dectoint),
    kq_zov_bind("kq_str_dectolong", kq_gstr_dectolong),
    kq_zov_bind("kq_str_dectofloat", kq_gstr_dectofloat),
    kq_zov_bind("kq_str_inttodec", kq_gstr_inttodec),
    kq_zov_bind("kq_str_inttohex", kq_gstr_inttohex),
    kq_zov_bind("kq_str_inttobin", kq_gstr_inttobin),
    kq_zov_bind("kq_str_longtodec", kq_gstr_longtodec),
    kq_zov_bind("kq_str_longtohex", kq_gstr_longtohex),
    kq_zov_bind("kq_str_longtobin", kq_gstr_longtobin),
    kq_zov_bind("kq_str_floattodec", kq_gstr_floattodec),
    kq_zov_bind("kq_str_appenddec", kq_gstr_appenddec),
    kq_zov_bind("kq_str_appendhex", kq_gstr_appendhex),
    kq_zov_bind("kq_str_appendbin", kq_gstr_appendbin),
    kq_zov_bind("kq_str_appendlongdec", kq_gstr_appendlongdec),
    kq_zov_bind("kq_str_appendlonghex", kq_gstr_appendlonghex),
    kq_zov_bind("kq_str_appendlongbin", kq_gstr_appendlongbin),
    kq_zov_bind("kq_str_appendfloat", kq_gstr_appendfloat),
    kq_zov_bind("kq_str_convertunicode", kq_gstr_convertunicode),
    kq_zov_bind("kq_str_getfiledirectory", kq_gstr_getfiledirectory),
    kq_zov_bind("kq_str_getfilename", kq_gstr_getfilename),
    kq_zov_bind("kq_str_getfileextension", kq_gstr_getfileextension),
};
constexpr int kq_str_nbbinding = static_cast<int>(sizeof kq_str_binding / sizeof kq_str_binding[0]);
static_assert(kq_str_nbbinding == 49);

int kq_str_ginstall()
{
    return kq_zov_importmodule("tolvenarkq.kq_str", kq_str_binding, kq_str_nbbinding);
}

const kq_tzovbinding *kq_str_getbinding(int *count)
{
    if (count != nullptr)
        *count = kq_str_nbbinding;
    return kq_str_binding;
}
