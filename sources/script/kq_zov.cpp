#include "kq_zov.h"

namespace {

constexpr int kq_zov_linesize = 512;
constexpr int kq_zov_linemax = kq_zov_linesize - 1;

bool kq_zov_isquote(char c)
{
    return c == '"' || c == '\'';
}

// "#", ";" and "//" or "/*" start a comment outside quotes.
bool kq_zov_iscommentstart(const char *p)
{
    return *p == '#' || *p == ';' || (p[0] == '/' && (p[1] == '/' || p[1] == '*'));
}

// Bounded writer of the 512-byte output.
struct kq_tzovout {
    char *s;
    int n;
    void put(char c)
    {
        if (n < kq_zov_linemax)
            s[n++] = c;
        s[n] = 0;
    }
    void clear()
    {
        n = 0;
        s[0] = 0;
    }
};

enum kq_ezovscan { kq_zov_scanfield, kq_zov_scanquote, kq_zov_scanfail };

// Separator scan before field k; moves i to the field's first character.
// The code receives the separator when sep is not null.
kq_ezovscan kq_zov_scanseparator(const char *line, int &i, int k, int *sep)
{
    for (;;) {
        char c = line[i];
        if (c == 0 || c == '#' || c == ';')
            return kq_zov_scanfail;
        if (c == ' ' || (c == '(' && k == 1)) {
            if (sep && *sep == 0)
                *sep = kq_zov_fieldsepblank;
            i++;
            continue;
        }
        if (c == ',') {
            if (k == 0)
                return kq_zov_scanfail;
            if (sep)
                *sep = kq_zov_fieldsepcomma;
            i++;
            continue;
        }
        if (kq_zov_iscommentstart(line + i))
            return kq_zov_scanfail;
        if (kq_zov_isquote(c))
            return kq_zov_scanquote;
        return kq_zov_scanfield;
    }
}

// Passes over field k. Returns false when the line ends first or a comment
// begins; callform is set when field 0 is followed by "(".
bool kq_zov_skipfield(const char *line, int &i, int k, bool &callform)
{
    char quote = 0;
    for (;;) {
        char c = line[i];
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
        if (kq_zov_iscommentstart(line + i))
            return false;
        if (kq_zov_isquote(c))
            quote = c;
        i++;
    }
}

} // namespace

int kq_zov_getfield(char *out, const char *line, int n)
{
    if (!out)
        return -1;
    kq_tzovout o{out, 0};
    o.clear();
    if (!line || !line[0] || n < 0)
        return -1;

    int i = 0;
    bool callform = false;
    for (int k = 0; k < n; k++) {
        if (kq_zov_scanseparator(line, i, k, nullptr) == kq_zov_scanfail)
            return -1;
        if (!kq_zov_skipfield(line, i, k, callform))
            return -1;
    }

    int code = 0;
    if (kq_zov_scanseparator(line, i, n, &code) == kq_zov_scanfail)
        return -1;

    char quote = 0;
    for (;; i++) {
        char c = line[i];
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
        if (kq_zov_isquote(c)) {
            quote = c;
            code |= kq_zov_fieldquoted;
            continue;
        }
        if (c == ',' || kq_zov_iscommentstart(line + i))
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

namespace {

// One line of a memory buffer. The comment form follows quotes, drops an
// unquoted ';' with the rest of the line and everything after a carriage
// return; the raw form keeps everything but carriage returns and NULs.
int kq_zov_readbufferline(const char *buffer, int size, char *out, int *position, bool raw)
{
    if (!out)
        return -1;
    kq_tzovout o{out, 0};
    o.clear();
    if (!buffer || !position || *position < 0 || *position >= size)
        return -1;

    int pos = *position;
    char quote = 0;
    bool dropping = false; // in a comment, or after a carriage return
    for (int consumed = 0; consumed < kq_zov_linemax && pos < size; consumed++) {
        char c = buffer[pos++];
        if (c == '\n')
            break;
        if (c == '\r') {
            if (!raw)
                dropping = true;
            continue;
        }
        if (c == 0)
            continue;
        if (c == '\t')
            c = ' ';
        if (!raw && !dropping) {
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (kq_zov_isquote(c)) {
                quote = c;
            } else if (c == ';') {
                dropping = true;
            }
        }
        if (!dropping)
            o.put(c);
    }
    *position = pos;
    return 0;
}

} // namespace

int kq_zov_readvirtualline(const char *buffer, int size, char *out, int *position)
{
    return kq_zov_readbufferline(buffer, size, out, position, false);
}

int kq_zov_readvirtualrawline(const char *buffer, int size, char *out, int *position)
{
    return kq_zov_readbufferline(buffer, size, out, position, true);
}
