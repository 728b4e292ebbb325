/*
 * Declares the entry points of the string binding and wraps the string operations in a class for
 * C++ callers. The two routes are separate: scripts reach an operation through a thunk in the
 * table, which can check for null references, while the class methods call it directly. A C++
 * caller therefore gets only the checks that the operation makes itself.
 */
#ifndef KQ_STR_BIND_H
#define KQ_STR_BIND_H

// The script binding of kq_str: its import callback and its table.

#include "kq_str.h"

// A forward declaration is enough because the table is only passed by pointer; code that reads its
// rows needs the full type.
struct kq_tzovbinding;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_str" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_str_ginstall();
// The binding table behind it: script name, result type and thunk of each
// of the 49 script functions.
const kq_tzovbinding *kq_str_getbinding(int *count);

// The object interface of the 8-bit strings: no data, one static method per
// operation, forwarding to it.
class kq_str {
public:
    // Construction and destruction do nothing, and the methods are static, so kq_str::getsize(s)
    // works without an object. An object neither owns nor remembers a string.
    kq_str() {}
    ~kq_str() {}
    // The arguments are passed on in the same order and the result comes back unchanged, as in the
    // methods below.
    static int getchar(const char *s, int i) { return kq_str_getchar(s, i); }
    static void setchar(char *s, int i, int c) { kq_str_setchar(s, i, c); }
    static void clear(char *s) { kq_str_clear(s); }
    // No buffer size travels with dst, here or in the other writing methods, so the caller must
    // provide enough room for the result and its terminator.
    static void copy(char *dst, const char *src) { kq_str_copy(dst, src); }
    static int getsize(const char *s) { return kq_str_getsize(s); }
    static int getcrc(const char *s) { return kq_str_getcrc(s); }
    static int getcrccase(const char *s) { return kq_str_getcrccase(s); }
    // The text in s or dst is extended in place, so the free room after the current text is what
    // counts, not the total size of the buffer.
    static void append(char *dst, const char *src) { kq_str_append(dst, src); }
    static void appendcr(char *s) { kq_str_appendcr(s); }
    static void appendtab(char *s) { kq_str_appendtab(s); }
    static void appendchar(char *s, int c) { kq_str_appendchar(s, c); }
    static void appenddirseparator(char *s) { kq_str_appenddirseparator(s); }
    static int cmp(const char *a, const char *b) { return kq_str_cmp(a, b); }
    static int cmpcase(const char *a, const char *b) { return kq_str_cmpcase(a, b); }
    static int find(const char *s, const char *pattern) { return kq_str_find(s, pattern); }
    static int findcase(const char *s, const char *pattern) { return kq_str_findcase(s, pattern); }
    static int findwordonly(const char *s, const char *pattern) { return kq_str_findwordonly(s, pattern); }
    static int findcasewordonly(const char *s, const char *pattern) { return kq_str_findcasewordonly(s, pattern); }
    // The buffer in s is rewritten in place. When the replacement is longer than the pattern, the
    // text can grow beyond its old length, and s must have room for that.
    static int replace(char *s, const char *pattern, const char *replacement)
    {
        return kq_str_replace(s, pattern, replacement);
    }
    static int replacecase(char *s, const char *pattern, const char *replacement)
    {
        return kq_str_replacecase(s, pattern, replacement);
    }
    static int replacewordonly(char *s, const char *pattern, const char *replacement)
    {
        return kq_str_replacewordonly(s, pattern, replacement);
    }
    static int replacecasewordonly(char *s, const char *pattern, const char *replacement)
    {
        return kq_str_replacecasewordonly(s, pattern, replacement);
    }
    // Both start and count are plain int values and go on without range checks here.
    static int middle(char *dst, const char *src, int start, int count)
    {
        return kq_str_middle(dst, src, start, count);
    }
    static void ucase(char *s) { kq_str_ucase(s); }
    static void lcase(char *s) { kq_str_lcase(s); }
    static void ltrim(char *s) { kq_str_ltrim(s); }
    static void rtrim(char *s) { kq_str_rtrim(s); }
    static int dectoint(const char *s) { return kq_str_dectoint(s); }
    // The width of long depends on the platform: 64 bits on 64-bit Linux, 32 bits on Windows. The
    // same holds for the long conversions below.
    static long dectolong(const char *s) { return kq_str_dectolong(s); }
    static float dectofloat(const char *s) { return kq_str_dectofloat(s); }
    static void inttodec(char *dst, int v) { kq_str_inttodec(dst, v); }
    static void inttohex(char *dst, int v) { kq_str_inttohex(dst, v); }
    static void inttobin(char *dst, int v) { kq_str_inttobin(dst, v); }
    static void longtodec(char *dst, long v) { kq_str_longtodec(dst, v); }
    static void longtohex(char *dst, long v) { kq_str_longtohex(dst, v); }
    static void longtobin(char *dst, long v) { kq_str_longtobin(dst, v); }
    static void floattodec(char *dst, float x) { kq_str_floattodec(dst, x); }
    static void appenddec(char *s, int v) { kq_str_appenddec(s, v); }
    static void appendhex(char *s, int v) { kq_str_appendhex(s, v); }
    static void appendbin(char *s, int v) { kq_str_appendbin(s, v); }
    static void appendlongdec(char *s, long v) { kq_str_appendlongdec(s, v); }
    static void appendlonghex(char *s, long v) { kq_str_appendlonghex(s, v); }
    static void appendlongbin(char *s, long v) { kq_str_appendlongbin(s, v); }
    static void appendfloat(char *s, float x) { kq_str_appendfloat(s, x); }
    // The destination is counted in 16-bit units, so a buffer of 10 units takes 20 bytes.
    static void convertunicode(uint16_t *dst, const char *src) { kq_str_convertunicode(dst, src); }
    static void getfiledirectory(char *dst, const char *path) { kq_str_getfiledirectory(dst, path); }
    static void getfilename(char *dst, const char *path) { kq_str_getfilename(dst, path); }
    static void getfileextension(char *dst, const char *path) { kq_str_getfileextension(dst, path); }
    // Runs the same callback that the script import uses, and returns its 1 or 0.
    static int ginstall() { return kq_str_ginstall(); }
};

#endif
