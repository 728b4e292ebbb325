/*
 * Gives 16-bit strings their operations by forwarding to the kq_strt templates, so the text rules
 * live there and not here. What is decided here is the unit type, the bool that selects the plain
 * or the case form, the match function a replacement uses and the integer width a number is
 * converted through. Appending a number reuses the matching formatter from this group through
 * kq_strt_appendformat. Formatting a float is the exception, as it goes through an 8-bit buffer
 * first. No state is kept between calls.
 */
#include "kq_unicode.h"

#include "kq_str.h"
#include "kq_str_local.h"

// Buffers declared as kq_tunicode take their size from one constant while the shared templates
// carry another. Changing only one of them has to fail here, at compile time.
static_assert(kq_unicode_size == kq_strt_size);

int kq_unicode_getchar(const uint16_t *s, int i) { return kq_strt_getchar(s, i); }
void kq_unicode_setchar(uint16_t *s, int i, int c) { kq_strt_setchar(s, i, c); }
void kq_unicode_clear(uint16_t *s) { kq_strt_clear(s); }
void kq_unicode_copy(uint16_t *dst, const uint16_t *src) { kq_strt_copy(dst, src); }
int kq_unicode_getsize(const uint16_t *s) { return kq_strt_getsize(s); }
// The bool is all that separates the two hashes, so a stored value must be compared with one made
// by the same function.
int kq_unicode_getcrc(const uint16_t *s) { return kq_strt_getcrc<uint16_t, false>(s); }
int kq_unicode_getcrccase(const uint16_t *s) { return kq_strt_getcrc<uint16_t, true>(s); }

void kq_unicode_append(uint16_t *dst, const uint16_t *src) { kq_strt_append(dst, src); }
void kq_unicode_appendcr(uint16_t *s) { kq_strt_appendunit(s, '\n'); }
void kq_unicode_appendtab(uint16_t *s) { kq_strt_appendunit(s, '\t'); }
void kq_unicode_appendchar(uint16_t *s, int c) { kq_strt_appendunit(s, static_cast<uint32_t>(c)); }
void kq_unicode_appenddirseparator(uint16_t *s) { kq_strt_appenddirseparator(s); }

int kq_unicode_cmp(const uint16_t *a, const uint16_t *b) { return kq_strt_cmp(a, b); }
int kq_unicode_cmpcase(const uint16_t *a, const uint16_t *b) { return kq_strt_cmpcase(a, b); }

int kq_unicode_middle(uint16_t *dst, const uint16_t *src, int start, int count)
{
    return kq_strt_middle(dst, src, start, count);
}

int kq_unicode_find(const uint16_t *s, const uint16_t *pattern)
{
    return kq_strt_find<uint16_t, false>(s, pattern);
}
int kq_unicode_findcase(const uint16_t *s, const uint16_t *pattern)
{
    return kq_strt_find<uint16_t, true>(s, pattern);
}

int kq_unicode_findwordonly(const uint16_t *s, const uint16_t *pattern)
{
    return kq_strt_findwordonly<uint16_t, false>(s, pattern);
}

int kq_unicode_findcasewordonly(const uint16_t *s, const uint16_t *pattern)
{
    return kq_strt_findwordonly<uint16_t, true>(s, pattern);
}

int kq_unicode_replace(uint16_t *s, const uint16_t *pattern, const uint16_t *replacement)
{
    // The finder is a template argument, so the four replacements share one body and differ only
    // in what counts as a match. A further match rule needs a finder of the same form: text and
    // pattern in, int out.
    return kq_strt_replace<uint16_t, kq_unicode_find>(s, pattern, replacement);
}

int kq_unicode_replacecase(uint16_t *s, const uint16_t *pattern, const uint16_t *replacement)
{
    return kq_strt_replace<uint16_t, kq_unicode_findcase>(s, pattern, replacement);
}

int kq_unicode_replacewordonly(uint16_t *s, const uint16_t *pattern, const uint16_t *replacement)
{
    return kq_strt_replace<uint16_t, kq_unicode_findwordonly>(s, pattern, replacement);
}

int kq_unicode_replacecasewordonly(uint16_t *s, const uint16_t *pattern,
                                   const uint16_t *replacement)
{
    return kq_strt_replace<uint16_t, kq_unicode_findcasewordonly>(s, pattern, replacement);
}

void kq_unicode_ucase(uint16_t *s) { kq_strt_setcase<uint16_t, true>(s); }
void kq_unicode_lcase(uint16_t *s) { kq_strt_setcase<uint16_t, false>(s); }
void kq_unicode_ltrim(uint16_t *s) { kq_strt_ltrim(s); }
void kq_unicode_rtrim(uint16_t *s) { kq_strt_rtrim(s); }

float kq_unicode_dectofloat(const uint16_t *s) { return kq_strt_dectofloat(s); }
long kq_unicode_dectolong(const uint16_t *s) { return kq_strt_dectoint<long>(s); }
int kq_unicode_dectoint(const uint16_t *s) { return kq_strt_dectoint<int32_t>(s); }

void kq_unicode_inttodec(uint16_t *dst, int v) { kq_strt_todec(dst, v); }
// Hex and binary get the bit pattern through an unsigned cast: -1 arrives as 4294967295, so 32 one
// bits are formatted and no sign. The decimal form passes the signed value on.
void kq_unicode_inttohex(uint16_t *dst, int v) { kq_strt_tohex(dst, static_cast<uint32_t>(v)); }
void kq_unicode_inttobin(uint16_t *dst, int v) { kq_strt_tobin(dst, static_cast<uint32_t>(v)); }
void kq_unicode_longtodec(uint16_t *dst, long v) { kq_strt_todec(dst, v); }
// The cast extends the sign to 64 bits, so a negative long is formatted from its 64-bit two's
// complement pattern.
void kq_unicode_longtohex(uint16_t *dst, long v) { kq_strt_tohex(dst, static_cast<uint64_t>(v)); }
void kq_unicode_longtobin(uint16_t *dst, long v) { kq_strt_tobin(dst, static_cast<uint64_t>(v)); }

// Formats with the 8-bit printer, then widens.
void kq_unicode_floattodec(uint16_t *dst, float x)
{
    if (!dst)
        return;
    // The stack buffer holds the 8-bit text until it is widened, so dst is written only by the
    // conversion at the end.
    kq_tstr work;
    kq_str_floattodec(work, x);
    kq_str_convertunicode(dst, work);
}

// The formatter goes in as a function, so appended digits cannot differ from those of the plain
// conversion of the same value.
void kq_unicode_appenddec(uint16_t *s, int v) { kq_strt_appendformat(s, kq_unicode_inttodec, v); }
void kq_unicode_appendhex(uint16_t *s, int v) { kq_strt_appendformat(s, kq_unicode_inttohex, v); }
void kq_unicode_appendbin(uint16_t *s, int v) { kq_strt_appendformat(s, kq_unicode_inttobin, v); }
void kq_unicode_appendlongdec(uint16_t *s, long v)
{
    kq_strt_appendformat(s, kq_unicode_longtodec, v);
}
void kq_unicode_appendlonghex(uint16_t *s, long v)
{
    kq_strt_appendformat(s, kq_unicode_longtohex, v);
}
void kq_unicode_appendlongbin(uint16_t *s, long v)
{
    kq_strt_appendformat(s, kq_unicode_longtobin, v);
}
void kq_unicode_appendfloat(uint16_t *s, float x)
{
    kq_strt_appendformat(s, kq_unicode_floattodec, x);
}

void kq_unicode_convertstr(char *dst, const uint16_t *src) { kq_strt_convert(dst, src); }

void kq_unicode_getfiledirectory(uint16_t *dst, const uint16_t *path)
{
    kq_strt_getfiledirectory(dst, path);
}
void kq_unicode_getfilename(uint16_t *dst, const uint16_t *path) { kq_strt_getfilename(dst, path); }
void kq_unicode_getfileextension(uint16_t *dst, const uint16_t *path)
{
    kq_strt_getfileextension(dst, path);
}
