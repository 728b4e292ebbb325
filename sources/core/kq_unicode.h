#ifndef KQ_UNICODE_H
#define KQ_UNICODE_H

#include <cstdint>

// The 16-bit twin of kq_str: at most 511 code units and a terminating 0
// unit. Units are plain numbers (no surrogates); only units with an ASCII
// code count as letters, digits, separators or signs.
constexpr int kq_unicode_size = 512;
constexpr int kq_unicode_maxlength = kq_unicode_size - 1;
typedef uint16_t kq_tunicode[kq_unicode_size];

int kq_unicode_getchar(const uint16_t *s, int i);
void kq_unicode_setchar(uint16_t *s, int i, int c);
void kq_unicode_clear(uint16_t *s);
void kq_unicode_copy(uint16_t *dst, const uint16_t *src);
int kq_unicode_getsize(const uint16_t *s);

// One CRC step per unit with its low 8 bits, so texts below 256 hash as
// their 8-bit form.
int kq_unicode_getcrc(const uint16_t *s);
int kq_unicode_getcrccase(const uint16_t *s);

void kq_unicode_append(uint16_t *dst, const uint16_t *src);
void kq_unicode_appendcr(uint16_t *s);
void kq_unicode_appendtab(uint16_t *s);
void kq_unicode_appendchar(uint16_t *s, int c);
void kq_unicode_appenddirseparator(uint16_t *s);

// cmpcase orders folded units as unsigned numbers.
int kq_unicode_cmp(const uint16_t *a, const uint16_t *b);
int kq_unicode_cmpcase(const uint16_t *a, const uint16_t *b);

int kq_unicode_middle(uint16_t *dst, const uint16_t *src, int start, int count);

int kq_unicode_find(const uint16_t *s, const uint16_t *pattern);
int kq_unicode_findcase(const uint16_t *s, const uint16_t *pattern);
int kq_unicode_findwordonly(const uint16_t *s, const uint16_t *pattern);
int kq_unicode_findcasewordonly(const uint16_t *s, const uint16_t *pattern);
int kq_unicode_replace(uint16_t *s, const uint16_t *pattern, const uint16_t *replacement);
int kq_unicode_replacecase(uint16_t *s, const uint16_t *pattern, const uint16_t *replacement);
int kq_unicode_replacewordonly(uint16_t *s, const uint16_t *pattern, const uint16_t *replacement);
int kq_unicode_replacecasewordonly(uint16_t *s, const uint16_t *pattern,
                                   const uint16_t *replacement);

void kq_unicode_ucase(uint16_t *s);
void kq_unicode_lcase(uint16_t *s);
// Leaves the text unchanged (only the 8-bit form removes leading blanks).
void kq_unicode_ltrim(uint16_t *s);
void kq_unicode_rtrim(uint16_t *s);

float kq_unicode_dectofloat(const uint16_t *s);
long kq_unicode_dectolong(const uint16_t *s);
int kq_unicode_dectoint(const uint16_t *s);

void kq_unicode_inttodec(uint16_t *dst, int v);
void kq_unicode_inttohex(uint16_t *dst, int v);
void kq_unicode_inttobin(uint16_t *dst, int v);
void kq_unicode_longtodec(uint16_t *dst, long v);
void kq_unicode_longtohex(uint16_t *dst, long v);
void kq_unicode_longtobin(uint16_t *dst, long v);
void kq_unicode_floattodec(uint16_t *dst, float x);

void kq_unicode_appenddec(uint16_t *s, int v);
void kq_unicode_appendhex(uint16_t *s, int v);
void kq_unicode_appendbin(uint16_t *s, int v);
void kq_unicode_appendlongdec(uint16_t *s, long v);
void kq_unicode_appendlonghex(uint16_t *s, long v);
void kq_unicode_appendlongbin(uint16_t *s, long v);
void kq_unicode_appendfloat(uint16_t *s, float x);

// Narrows into a kq_tstr: each unit becomes its low 8 bits, ending at the
// first unit whose low byte is 0.
void kq_unicode_convertstr(char *dst, const uint16_t *src);

void kq_unicode_getfiledirectory(uint16_t *dst, const uint16_t *path);
void kq_unicode_getfilename(uint16_t *dst, const uint16_t *path);
void kq_unicode_getfileextension(uint16_t *dst, const uint16_t *path);

#endif
