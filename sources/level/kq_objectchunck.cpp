// Child readers and writers shared by the level objects' chunks.
#include "kq_objectchunck.h"

#include "kq_file.h"
#include "kq_filechunck.h"

namespace {

// Moves ints, floats and strings between a file position and the open chunk. Reads are measured
// first: the bytes left in the innermost chunk cap how many values are taken, and a string's
// stored size is worked out from its head before its reader runs. The child functions put the same
// value loops between opening and closing a tagged chunk. Writers store n values as given, so the
// caller's count must match its array.
constexpr int valuesize = 4;
constexpr int olderhead = 4;  // uint16 L, uint16 P
constexpr int packedhead = 6; // uint16 L, int32 P

int readone(int file, int32_t *value)
{
    return kq_filechunck_readint32(file, value);
}

int readone(int file, float *value)
{
    return kq_filechunck_readfloat32(file, value);
}

void writeone(int file, int32_t value)
{
    kq_filechunck_writeint32(file, value);
}

void writeone(int file, float value)
{
    kq_filechunck_writefloat32(file, value);
}

template <typename T> int readvalues(int file, T *values, int n)
{
    // Whole values only: with 10 bytes left, fit is 2 and the last two bytes stay unread.
    const int fit = kq_objectchunck_left(file) / valuesize;
    int i = 0;
    for (; i < n && i < fit; i++)
        readone(file, &values[i]);
    return i;
}

template <typename T> int readchild(int file, int end, const char *tag, T *values, int n)
{
    // A failed open returns before the close, because there is no child to close. The values are
    // then untouched, so callers set their defaults beforehand.
    if (kq_filechunck_openread(file, end, tag, 0) < 0)
        return -1;
    // The count is dropped here: a child shorter than n values still returns its close offset.
    readvalues(file, values, n);
    return kq_filechunck_close(file);
}

template <typename T> void writechild(int file, const char *tag, const T *values, int n)
{
    kq_filechunck_openwrite(file, tag);
    for (int i = 0; i < n; i++)
        writeone(file, values[i]);
    kq_filechunck_close(file);
}

// The bytes the stored form takes, read from its head; in 64 bits so that a
// packed size near the int range cannot wrap. Beyond left when damaged.
int64_t formsize(int file, int form, int left)
{
    if (form == kq_objectchunck_formraw)
        return kq_filechunck_stringsize;
    int length = 0, packed = -1;
    if (form == kq_objectchunck_formolder) {
        // Left is tested before the reads, so a head is not taken from bytes after the chunk. Left
        // + 1 makes the caller's size test fail.
        if (left < olderhead || !kq_filechunck_readuint16(file, &length) || !kq_filechunck_readuint16(file, &packed))
            return int64_t(left) + 1;
        // The head counts too: P = 100 gives 104 bytes.
        return olderhead + int64_t(packed);
    }
    if (left < packedhead || !kq_filechunck_readuint16(file, &length) || !kq_filechunck_readint32(file, &packed) ||
        packed < 0)
        return int64_t(left) + 1;
    return packedhead + int64_t(packed);
}

} // namespace

int kq_objectchunck_stringform(int version)
{
    if (version < kq_filechunck_versionpackedstring)
        return kq_objectchunck_formraw;
    return version < kq_filechunck_versionpackedstring6 ? kq_objectchunck_formolder : kq_objectchunck_formpacked;
}

int kq_objectchunck_left(int file)
{
    // A position past the chunk's end gives a negative difference, returned as 0.
    const int left = kq_filechunck_getcurrentend(file) - kq_file_getpos(file);
    return left > 0 ? left : 0;
}

bool kq_objectchunck_readstring(int file, int form, char *destination)
{
    destination[0] = 0;
    const int start = kq_file_getpos(file);
    const int left = kq_objectchunck_left(file);
    const int64_t need = formsize(file, form, left);
    // Measuring may have consumed the head, which the string readers expect to find, so the
    // position goes back.
    kq_filechunck_seek(file, start, 0);
    // Past this test need is at most left, so it fits the int cast below.
    if (need > left)
        return false;
    if (form == kq_objectchunck_formraw)
        kq_filechunck_readstring(file, destination);
    else if (form == kq_objectchunck_formolder)
        kq_filechunck_readpackedstringv21(file, destination);
    else
        kq_filechunck_readpackedstring(file, destination);
    // 512 raw bytes may hold no terminator; the last byte is given up for one.
    destination[kq_filechunck_stringsize - 1] = 0;
    // A damaged stream may stop short of its stored size: the next value
    // starts where the form says.
    kq_filechunck_seek(file, start + static_cast<int>(need), 0);
    return true;
}

int kq_objectchunck_readints(int file, int32_t *values, int n)
{
    return readvalues(file, values, n);
}

int kq_objectchunck_readfloats(int file, float *values, int n)
{
    return readvalues(file, values, n);
}

int kq_objectchunck_readchildints(int file, int end, const char *tag, int32_t *values, int n)
{
    return readchild(file, end, tag, values, n);
}

int kq_objectchunck_readchildfloats(int file, int end, const char *tag, float *values, int n)
{
    return readchild(file, end, tag, values, n);
}

void kq_objectchunck_writechildints(int file, const char *tag, const int32_t *values, int n)
{
    writechild(file, tag, values, n);
}

void kq_objectchunck_writechildfloats(int file, const char *tag, const float *values, int n)
{
    writechild(file, tag, values, n);
}

void kq_objectchunck_writechildstring(int file, const char *tag, const char *text)
{
    kq_filechunck_openwrite(file, tag);
    kq_filechunck_writepackedstring(file, text);
    kq_filechunck_close(file);
}
