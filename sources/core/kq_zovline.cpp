// The line tokenizer and the line readers of memory buffers: pure text, so
// every layer splits its lines with them.
#include "kq_zovline.h"

#include "kq_zovfield.h"

namespace {

constexpr int kq_zov_linesize = 512;
constexpr int kq_zov_linemax = kq_zov_linesize - 1;

bool kq_zov_isquote(char c)
{
    return c == '"' || c == '\'';
}

using kq_tzovout = kq_tzovfieldout<char>;

} // namespace

int kq_zov_getfield(char *out, const char *line, int n)
{
    return kq_zov_fieldget<true>(out, line, n);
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
