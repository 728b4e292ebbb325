// The line readers of open files: the comment rules of the line readers over
// bytes read through the file layer.
#include "kq_zovfileline.h"

#include "kq_file.h"
#include "kq_zovcomment.h"
#include "kq_zovfield.h"

namespace {

constexpr int kq_zov_linesize = 512;
// At most 511 bytes are consumed per call, so the longest line and its terminator fit a 512-byte
// buffer. Dropped characters count too.
constexpr int kq_zov_linemax = kq_zov_linesize - 1;

using kq_tzovout = kq_tzovfieldout<char>;

using kq_tzovcomment = kq_tzovcommentstate<char>;

void kq_zov_commentstep(kq_tzovcomment &st, kq_tzovout &o, char c)
{
    kq_zov_commentstepunit(st, o, c, kq_zov_commentfull);
}

// Shared by both readers; raw selects whether comments are kept. out is cleared before the
// position is checked, so a refused call still leaves an empty text.
int kq_zov_readfileline(int handle, int size, char *out, int *position, bool raw)
{
    if (!out)
        return -1;
    kq_tzovout o{out, 0};
    o.clear();
    if (!position || *position < 0 || *position >= size)
        return -1;
    kq_file_seek(handle, *position, 0);
    if (kq_file_error != 0)
        return -1;

    int pos = *position;
    // The comment state starts fresh on each call and does not carry over to the next line.
    kq_tzovcomment st{};
    for (int consumed = 0; consumed < kq_zov_linemax && pos < size; consumed++) {
        unsigned char b = 0;
        int got = kq_file_read(handle, &b, 1);
        pos++;
        if (kq_file_error != 0 || got != 1) {
            // A failed read discards the partial line but still moves the position past the byte,
            // so a caller that retries advances.
            o.clear();
            *position = pos;
            return -1;
        }
        char c = static_cast<char>(b);
        if (c == '\n')
            break;
        if (!raw) {
            kq_zov_commentstep(st, o, c);
        } else if (c != '\r' && c != 0) {
            o.put(c == '\t' ? ' ' : c);
        }
    }
    *position = pos;
    return 0;
}

} // namespace

int kq_zov_readline(int handle, int size, char *out, int *position)
{
    return kq_zov_readfileline(handle, size, out, position, false);
}

int kq_zov_readrawline(int handle, int size, char *out, int *position)
{
    return kq_zov_readfileline(handle, size, out, position, true);
}
