// Nested chunk files: a "TEST" chunk holding typed values (VALS), packed
// data (DATA: level, n, the packed form; RAWD: level, P, n, the stream),
// packed strings (STRG, STR1: the older form, STRV: version, the form of
// that version) and nested TEST chunks inside NEST; then the plain-file
// twins of the packed forms over the whole file.
#include <cstdlib>
#include <vector>

#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_fuzz.h"

namespace {

// Bounds the recursion, since the input decides how deep the nesting goes: walk starts at depth 0
// and still opens a TEST at depth 8, so at most nine TEST chunks are open at once.
constexpr int kq_fuzz_maxdepth = 8;
constexpr int kq_fuzz_maxunpacked = 1 << 20; // the destination this caller allows

// Shared by every unpacking call below; it outlives one input, so the entry empties it before
// finishing.
std::vector<uint8_t> destination;

// The pointer holds only until the next call, which may reallocate. A size of 0 still gets one
// byte, so the decoder is handed a real address.
void *room(int n)
{
    destination.assign(n > 0 ? static_cast<size_t>(n) : 1, 0);
    return destination.data();
}

// Must be asked before room, because n comes straight from the input: 1048576 passes, 1048577 and
// -1 do not.
bool fits(int n)
{
    return n >= 0 && n <= kq_fuzz_maxunpacked;
}

// On true the chunk is left open and the caller has to close it before looking for a sibling; on
// false there is nothing to close.
bool child(int h, int end, const char *tag)
{
    return kq_filechunck_openread(h, end, tag, 0) >= 0;
}

// The reads follow one another through the chunk and their results are ignored, so a VALS too
// short for them all still meets every reader.
void readvalues(int h)
{
    int i = 0;
    long l = 0;
    void *p = nullptr;
    float f = 0;
    char text[kq_filechunck_stringsize];
    kq_filechunck_readint8(h, &i);
    kq_filechunck_readuint8(h, &i);
    kq_filechunck_readint16(h, &i);
    kq_filechunck_readuint16(h, &i);
    kq_filechunck_readint32(h, &i);
    kq_filechunck_readuint32(h, &i);
    kq_filechunck_readint64(h, &i);
    kq_filechunck_readuint64(h, &i);
    kq_filechunck_readint(h, &i);
    kq_filechunck_readlong(h, &l);
    kq_filechunck_readvoid(h, &p);
    kq_filechunck_readfloat32(h, &f);
    kq_filechunck_readfloat(h, &f);
    kq_filechunck_readfloat64(h, &f);
    kq_filechunck_readstring(h, text);
    kq_filechunck_readcpu(h, text, 16);
}

// Returns with the chunk that was current on entry current again: the depth test comes before the
// open, and an opened TEST is closed at the end.
void walk(int h, int end, int depth)
{
    if (depth > kq_fuzz_maxdepth || kq_filechunck_openread(h, end, "TEST", 0) < 0)
        return;
    char text[kq_filechunck_stringsize];
    int level = 0, n = 0, packed = 0, version = 0;
    if (child(h, end, "VALS")) {
        readvalues(h);
        kq_filechunck_close(h);
    }
    if (child(h, end, "DATA")) {
        kq_filechunck_readint(h, &level);
        kq_filechunck_readint(h, &n);
        if (fits(n))
            kq_filechunck_readpackeddata(h, n, room(n), level);
        kq_filechunck_close(h);
    }
    if (child(h, end, "RAWD")) {
        kq_filechunck_readint(h, &level);
        kq_filechunck_readint(h, &packed);
        kq_filechunck_readint(h, &n);
        if (fits(n))
            kq_filechunck_readdata(h, packed, n, room(n), level);
        kq_filechunck_close(h);
    }
    if (child(h, end, "STRG")) {
        kq_filechunck_readpackedstring(h, text);
        kq_filechunck_close(h);
    }
    if (child(h, end, "STR1")) {
        kq_filechunck_readpackedstringv21(h, text);
        kq_filechunck_close(h);
    }
    if (child(h, end, "STRV")) {
        kq_filechunck_readint(h, &version);
        kq_filechunck_readstringversion(h, version, text);
        kq_filechunck_close(h);
    }
    // At most four NEST chunks are followed per TEST. The value close returns is where the next
    // search starts, so each sibling is visited in turn.
    for (int at = 0, steps = 0; steps < 4; steps++) {
        if (kq_filechunck_openread(h, end, "NEST", at) < 0)
            break;
        walk(h, end, depth + 1);
        at = kq_filechunck_close(h);
    }
    kq_filechunck_close(h);
}

// Reads from byte 0 regardless of chunks, so the first bytes of the file serve as level and n.
// When n is refused, the string is read directly after it.
void plain(int h)
{
    char text[kq_file_namesize];
    int level = 0, n = 0, stored = 0;
    kq_file_seek(h, 0, 0);
    kq_file_readint(h, &level);
    kq_file_readint(h, &n);
    if (fits(n))
        kq_file_readpackeddata(h, n, room(n), level);
    kq_file_readpackedstring(h, text);
    kq_file_readint(h, &stored);
    kq_file_readint(h, &n);
    if (fits(n))
        kq_file_readdata(h, stored, n, room(n), level);
}

// The search over the input held in memory finds what the file's search
// finds inside the first TEST chunk; held only up to a cut, it finds the
// same or answers -1.
void heldsearch(int h, const uint8_t *data, int size)
{
    kq_file_seek(h, 0, 0);
    if (kq_filechunck_openread(h, size, "TEST", 0) < 0)
        return;
    int64_t parentstart = kq_filechunck_getcurrentstart(h);
    int64_t parentend = kq_filechunck_getcurrentend(h);
    // The last input byte chooses how much of the parent's content is held: 10 keeps ten bytes
    // after the header, never going past the file's end.
    int64_t cut = parentstart + kq_filechunck_headersize + (size > 0 ? data[size - 1] : 0);
    cut = cut < size ? cut : size;
    // Besides real tags, the list tries another case, a shorter tag and a longer one; the file's
    // own search decides what is right for each.
    for (const char *tag : {"VALS", "DATA", "NEST", "nest", "STR", "STRGX"})
        for (int offset : {0, 4, 8, 24, -4}) {
            int at = kq_filechunck_openread(h, size, tag, offset);
            int64_t start = -1;
            int64_t end = -1;
            if (at >= 0) {
                start = kq_filechunck_getcurrentstart(h);
                end = kq_filechunck_getcurrentend(h);
                kq_filechunck_close(h);
            }
            int64_t s = -1;
            int64_t e = -1;
            // With the whole input held, a chunk the file search finds must be found here too,
            // with equal bounds.
            int r = kq_filechunck_findheld(data, 0, size, parentstart, parentend, size, tag, offset, &s, &e);
            if ((r == 1) != (at >= 0) || (r == 1 && (s != start || e != end)))
                std::abort();
            // A header reaching past the file's end puts from beyond cut; the search is then
            // skipped, as there are no bytes to hold.
            int64_t from = parentstart + kq_filechunck_headersize;
            r = from <= cut ? kq_filechunck_findheld(data + from, from, cut, parentstart, parentend, size, tag, offset,
                                                     &s, &e)
                            : -1;
            if (r != -1 && ((r == 1) != (at >= 0) || (r == 1 && (s != start || e != end))))
                std::abort();
        }
    kq_filechunck_close(h);
}

} // namespace

int kq_filechunck_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.chk", data, size);
    int end = kq_file_getsize("fuzz.chk");
    int h = -1;
    kq_file_open("fuzz.chk", &h, 1);
    if (h >= 0) {
        // heldsearch indexes data by the file's size, so it runs only when the two lengths agree.
        if (static_cast<size_t>(end) == size) {
            heldsearch(h, data, end);
            kq_file_seek(h, 0, 0);
        }
        walk(h, end, 0);
        plain(h);
        kq_file_close(h);
    }
    destination.clear();
    destination.shrink_to_fit();
    kq_fuzz_finish();
    return 0;
}
