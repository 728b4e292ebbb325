#ifndef KQ_STR_H
#define KQ_STR_H

#include <cstdint>

// The engine's 8-bit text: at most 511 characters and a terminating 0 in a
// fixed buffer. No operation allocates or writes past byte 511; longer
// results are cut at 511 characters and terminated.
constexpr int kq_str_size = 512;
constexpr int kq_str_maxlength = kq_str_size - 1;
typedef char kq_tstr[kq_str_size];

static_assert(sizeof(long) == 8, "long carries pointer-width values");

// Characters and length. Positions are taken as unsigned; above 511 getchar
// yields 0 and setchar writes nothing.
int kq_str_getchar(const char *s, int i);
void kq_str_setchar(char *s, int i, int c);
void kq_str_clear(char *s);
void kq_str_copy(char *dst, const char *src);
// At most size - 1 characters into a buffer of size bytes, terminated; a
// null src gives the empty text.
void kq_str_copysize(char *dst, const char *src, int size);
int kq_str_getsize(const char *s);

// CRC-32 of the reflected 0xEDB88320 table, register from 0, no inversion.
// Runs to the terminator. The case form folds A to Z (the engine's name hash).
int kq_str_getcrc(const char *s);
int kq_str_getcrccase(const char *s);

void kq_str_append(char *dst, const char *src);
void kq_str_appendcr(char *s);
void kq_str_appendtab(char *s);
void kq_str_appendchar(char *s, int c);
void kq_str_appenddirseparator(char *s);

// cmp: 0 when equal, -1 otherwise (no order). cmpcase: -1, 0, 1 over
// A-to-Z-folded signed bytes.
int kq_str_cmp(const char *a, const char *b);
int kq_str_cmpcase(const char *a, const char *b);

// Copies count characters of src from start into dst; returns count - 1,
// or 0 with an empty dst when the arguments are out of range.
int kq_str_middle(char *dst, const char *src, int start, int count);

// Positions from 0, -1 when not found. Replace changes the first occurrence
// only and returns its position.
int kq_str_find(const char *s, const char *pattern);
int kq_str_findcase(const char *s, const char *pattern);
int kq_str_findwordonly(const char *s, const char *pattern);
int kq_str_findcasewordonly(const char *s, const char *pattern);
int kq_str_replace(char *s, const char *pattern, const char *replacement);
int kq_str_replacecase(char *s, const char *pattern, const char *replacement);
int kq_str_replacewordonly(char *s, const char *pattern, const char *replacement);
int kq_str_replacecasewordonly(char *s, const char *pattern, const char *replacement);

void kq_str_ucase(char *s);
void kq_str_lcase(char *s);
void kq_str_ltrim(char *s);
void kq_str_rtrim(char *s);

// Number texts: "0x"/"0b" prefixes (lower case only), a sign ('-', '+',
// '~') only at position 0; a text holding '.' is read as a float and
// truncated by the integer readers. Overflow wraps; nothing fails.
float kq_str_dectofloat(const char *s);
long kq_str_dectolong(const char *s);
int kq_str_dectoint(const char *s);

// Formatters write into a kq_tstr (longtobin needs 67 bytes); a null dst
// does nothing. hex: "0x" and 8 (long: 16) lower-case digits; bin: "0b" and
// 32 (long: 64) digits; float: five truncated fraction digits.
void kq_str_inttodec(char *dst, int v);
void kq_str_inttohex(char *dst, int v);
void kq_str_inttobin(char *dst, int v);
void kq_str_longtodec(char *dst, long v);
void kq_str_longtohex(char *dst, long v);
void kq_str_longtobin(char *dst, long v);
void kq_str_floattodec(char *dst, float x);

void kq_str_appenddec(char *s, int v);
void kq_str_appendhex(char *s, int v);
void kq_str_appendbin(char *s, int v);
void kq_str_appendlongdec(char *s, long v);
void kq_str_appendlonghex(char *s, long v);
void kq_str_appendlongbin(char *s, long v);
void kq_str_appendfloat(char *s, float x);

// Widens each byte to one 16-bit unit into a kq_tunicode (512 units).
void kq_str_convertunicode(uint16_t *dst, const char *src);

// Separators are '/', '\' and ':'. directory keeps its trailing separator;
// filename drops the extension; fileextension follows the last '.' of the
// whole path.
void kq_str_getfiledirectory(char *dst, const char *path);
void kq_str_getfilename(char *dst, const char *path);
void kq_str_getfileextension(char *dst, const char *path);
// A path read from stored data that may only lead below the directory it
// is taken in: not empty, not absolute, no volume prefix (':') and no ".."
// component; false for null.
bool kq_str_issafepath(const char *path);

#endif
