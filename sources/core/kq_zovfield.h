#ifndef KQ_ZOVFIELD_H
#define KQ_ZOVFIELD_H

// The field tokenizer over the code unit: kq_zov_getfield (8-bit, "#" a
// comment) and kq_zov_unicodegetfield (16-bit, "#" ordinary) share it.

#include "kq_zovline.h"

constexpr int kq_zov_fieldmax = 511;

template <typename U> bool kq_zov_fieldisquote(U c)
{
    return c == '"' || c == '\'';
}

// "#" (when Hash), ";" and "//" or "/*" start a comment outside quotes.
template <bool Hash, typename U> bool kq_zov_fieldcommentstart(const U *p)
{
    return (Hash && *p == '#') || *p == ';' || (p[0] == '/' && (p[1] == '/' || p[1] == '*'));
}

// Bounded writer of the 512-byte output.
template <typename U> struct kq_tzovfieldout {
    U *s;
    int n;
    void put(U c)
    {
        if (n < kq_zov_fieldmax)
            s[n++] = c;
        s[n] = 0;
    }
    void clear()
    {
        n = 0;
        s[0] = 0;
    }
    // Takes back the last character when it is c.
    void unput(U c)
    {
        if (n > 0 && s[n - 1] == c)
            s[--n] = 0;
    }
};

enum kq_ezovfieldscan { kq_zov_fieldscanfield, kq_zov_fieldscanquote, kq_zov_fieldscanfail };

// Separator scan before field k; moves i to the field's first character.
// The code receives the separator when sep is not null.
template <bool Hash, typename U> kq_ezovfieldscan kq_zov_fieldseparator(const U *line, int &i, int k, int *sep)
{
    for (;;) {
        U c = line[i];
        if (c == 0 || (Hash && c == '#') || c == ';')
            return kq_zov_fieldscanfail;
        if (c == ' ' || (c == '(' && k == 1)) {
            if (sep && *sep == 0)
                *sep = kq_zov_fieldsepblank;
            i++;
            continue;
        }
        if (c == ',') {
            if (k == 0)
                return kq_zov_fieldscanfail;
            if (sep)
                *sep = kq_zov_fieldsepcomma;
            i++;
            continue;
        }
        if (kq_zov_fieldcommentstart<Hash>(line + i))
            return kq_zov_fieldscanfail;
        if (kq_zov_fieldisquote(c))
            return kq_zov_fieldscanquote;
        return kq_zov_fieldscanfield;
    }
}

// Passes over field k. Returns false when the line ends first or a comment
// begins; callform is set when field 0 is followed by "(".
template <bool Hash, typename U> bool kq_zov_fieldskip(const U *line, int &i, int k, bool &callform)
{
    U quote = 0;
    for (;;) {
        U c = line[i];
        if (c == 0)
            return false;
        if (quote) {
            if (c == quote) {
                if (line[i + 1] == quote) {
                    i += 2;
                    continue;
                }
                i++;
                return true; // a closing quote ends the field at once
            }
            if (c == '(' && k == 0)
                callform = true;
            i++;
            continue;
        }
        if (c == ' ' && k == 0)
            return true;
        if (c == ',')
            return true;
        if (c == '(' && k == 0) {
            callform = true;
            return true;
        }
        if (kq_zov_fieldcommentstart<Hash>(line + i))
            return false;
        if (kq_zov_fieldisquote(c))
            quote = c;
        i++;
    }
}


// Copies field n, which begins at i after fields 0 to n-1 were passed
// over (callform as they left it); its code, or -1.
template <bool Hash, typename U> int kq_zov_fieldcopy(U *out, const U *line, int i, int n, bool callform)
{
    kq_tzovfieldout<U> o{out, 0};
    o.clear();
    int code = 0;
    if (kq_zov_fieldseparator<Hash>(line, i, n, &code) == kq_zov_fieldscanfail)
        return -1;

    U quote = 0;
    for (;; i++) {
        U c = line[i];
        if (c == 0)
            break;
        if (quote) {
            if (c == quote) {
                if (line[i + 1] == quote) {
                    o.put(c);
                    i++;
                } else {
                    quote = 0;
                }
                continue;
            }
            o.put(c);
            continue;
        }
        if (kq_zov_fieldisquote(c)) {
            quote = c;
            code |= kq_zov_fieldquoted;
            continue;
        }
        if (c == ',' || kq_zov_fieldcommentstart<Hash>(line + i))
            return code;
        if (n == 0 && c == ' ') {
            if (o.n == 0)
                return -1;
            return code;
        }
        if (n == 0 && c == '(')
            return code;
        if (c == ' ')
            continue;
        o.put(c);
    }

    // End of the line.
    if (quote) {
        o.clear();
        return -1;
    }
    if (callform) {
        if (o.n == 0)
            return -1;
        if (out[o.n - 1] != ')') {
            o.clear();
            return -1;
        }
        out[--o.n] = 0;
        if (o.n == 0) {
            int sep = code & kq_zov_fieldsepmask;
            bool quoted = (code & kq_zov_fieldquoted) != 0;
            if (!(quoted && (sep == kq_zov_fieldsepblank || sep == kq_zov_fieldsepcomma)))
                return -1;
        }
    }
    return code;
}

template <bool Hash, typename U> int kq_zov_fieldget(U *out, const U *line, int n)
{
    if (!out)
        return -1;
    kq_tzovfieldout<U> o{out, 0};
    o.clear();
    if (!line || !line[0] || n < 0)
        return -1;

    int i = 0;
    bool callform = false;
    for (int k = 0; k < n; k++) {
        if (kq_zov_fieldseparator<Hash>(line, i, k, nullptr) == kq_zov_fieldscanfail)
            return -1;
        if (!kq_zov_fieldskip<Hash>(line, i, k, callform))
            return -1;
    }
    return kq_zov_fieldcopy<Hash>(out, line, i, n, callform);
}

// The fields of one line in rising order, each answered as kq_zov_fieldget
// answers it, without passing over the fields before it again.
template <bool Hash, typename U> struct kq_tzovfieldcursor {
    const U *line;
    int i = 0;
    int passed = 0; // fields 0 to passed - 1 are behind i
    bool callform = false;
    bool failed = false;

    explicit kq_tzovfieldcursor(const U *l) : line(l) {}

    int get(U *out, int n)
    {
        if (n < passed) {
            i = passed = 0;
            callform = failed = false;
        }
        if (!out)
            return -1;
        out[0] = 0;
        if (!line || !line[0] || n < 0)
            return -1;
        for (; !failed && passed < n; passed++)
            if (kq_zov_fieldseparator<Hash>(line, i, passed, nullptr) == kq_zov_fieldscanfail ||
                !kq_zov_fieldskip<Hash>(line, i, passed, callform))
                failed = true;
        if (failed)
            return -1;
        return kq_zov_fieldcopy<Hash>(out, line, i, n, callform);
    }
};

#endif
