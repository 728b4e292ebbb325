#include "kq_filechunck.h"

#include <cstdint>
#include <cstring>

#include "kq_crunch.h"
#include "kq_file.h"
#include "kq_scratchbuffer.h"
#include "kq_str.h"

namespace {

constexpr int kq_filechunck_stringmax = kq_filechunck_stringsize - 1;
constexpr int kq_filechunck_packedstringlevel = kq_crunch_typemultiple;
constexpr int kq_filechunck_v21stringlevel = kq_crunch_typelzss;
constexpr uint32_t kq_filechunck_anykind = kq_filechunck_flagread | kq_filechunck_flagwrite;

kq_txarray *&stack()
{
    return ptr_tfileglobal.chunckstack;
}

int nbcell()
{
    return kq_xarray_getnbcell(stack());
}

kq_tfilechunckcell *cellat(int i)
{
    return static_cast<kq_tfilechunckcell *>(kq_xarray_getcell(stack(), i, 0));
}

// Last cell of the handle with one of the kind bits, -1 when none.
int innermost(int handle, uint32_t kind)
{
    for (int i = nbcell() - 1; i >= 0; i--) {
        const kq_tfilechunckcell *c = cellat(i);
        if (c->handle == handle && (c->flags & kind) != 0)
            return i;
    }
    return -1;
}

int outermost(int handle)
{
    int n = nbcell();
    for (int i = 0; i < n; i++)
        if (cellat(i)->handle == handle)
            return i;
    return -1;
}

bool hasopen(int handle, uint32_t kind)
{
    return innermost(handle, kind) >= 0;
}

kq_tfilechunckcell *push(int handle, uint32_t kind)
{
    if (stack() == nullptr)
        stack() = kq_xarray_newarray(static_cast<int>(sizeof(kq_tfilechunckcell)));
    auto *c = static_cast<kq_tfilechunckcell *>(kq_xarray_insertcellend(stack()));
    if (c == nullptr)
        return nullptr;
    *c = kq_tfilechunckcell{};
    c->flags = kind;
    c->handle = handle;
    return c;
}

void removecell(int i)
{
    kq_xarray_deletecell(stack(), i);
    if (nbcell() == 0) {
        kq_xarray_free(stack());
        stack() = nullptr;
    }
}

void grow(int handle, int n, uint32_t kind)
{
    int count = nbcell();
    for (int i = 0; i < count; i++) {
        kq_tfilechunckcell *c = cellat(i);
        if (c->handle == handle && (c->flags & kind) != 0)
            c->size = static_cast<int32_t>(static_cast<uint32_t>(c->size) + static_cast<uint32_t>(n));
    }
}

// Bytes between the handle's position and its end; 0 for a bad handle.
int64_t leftinfile(int handle)
{
    if (handle < 0 || handle >= ptr_tfileglobal.nbhandle)
        return 0;
    const kq_tfilehandle &s = ptr_tfileglobal.handles[handle];
    int64_t left = static_cast<int64_t>(s.size) - s.position;
    return left > 0 ? left : 0;
}

// A 4-byte tag from at most 4 characters of the caller's text.
void maketag(char *out, const char *tag)
{
    std::memset(out, 0, kq_filechunck_tagsize);
    for (int i = 0; tag != nullptr && i < kq_filechunck_tagsize && tag[i] != 0; i++)
        out[i] = tag[i];
}

bool validlevel(int level)
{
    return level >= kq_crunch_typestore && level <= kq_crunch_typemultiple;
}

// ---- typed values ----

template <typename Stored> int writevalue(int handle, Stored value)
{
    return kq_filechunck_writecpu(handle, &value, static_cast<int>(sizeof value));
}

// Read through a local of the stored width, then converted; a destination
// without an open read chunk stays untouched.
template <typename Stored, typename Value> int readvalue(int handle, Value *value)
{
    Stored local{};
    if (value == nullptr || !hasopen(handle, kq_filechunck_flagread))
        return 0;
    kq_file_read(handle, &local, static_cast<int>(sizeof local));
    *value = static_cast<Value>(local);
    return static_cast<int>(sizeof local);
}

// ---- crunched blocks, shared by the chunk and the plain-file forms ----

template <bool chunk> int putbytes(int handle, const void *buffer, int n)
{
    return chunk ? kq_filechunck_write(handle, buffer, n) : kq_file_write(handle, buffer, n);
}

template <bool chunk> bool gate(int handle, uint32_t kind)
{
    return !chunk || hasopen(handle, kind);
}

// The stream of n source bytes, behind its int32 length when sized.
template <bool chunk> int writeblock(int handle, int n, const void *source, int level, bool sized)
{
    if (!gate<chunk>(handle, kq_filechunck_flagwrite) || n < 0 || (source == nullptr && n > 0) ||
        !validlevel(level))
        return 0;
    if (level == kq_crunch_typestore) {
        if (sized) {
            int32_t k = n;
            putbytes<chunk>(handle, &k, static_cast<int>(sizeof k));
        }
        putbytes<chunk>(handle, source, n);
        return n;
    }
    auto *packed = static_cast<uint8_t *>(kq_scratchbuffer_alloc(kq_crunch_getsize(n)));
    if (packed == nullptr)
        return 0;
    uint8_t none = 0;
    auto *from = n > 0 ? const_cast<uint8_t *>(static_cast<const uint8_t *>(source)) : &none;
    int k = n;
    kq_crunch_pack(from, nullptr, packed, 0, &k, level);
    if (sized) {
        int32_t stored = k;
        putbytes<chunk>(handle, &stored, static_cast<int>(sizeof stored));
    }
    putbytes<chunk>(handle, packed, k);
    kq_scratchbuffer_dealloc(packed);
    return k;
}

// packed stored bytes into n destination bytes. Level 0 takes at most n and
// skips the rest; a stored size that is negative or beyond the file is
// refused with the destination zero-filled. Returns the bytes read at
// level 0, else 0.
int readblock(int handle, int packed, int n, void *destination, int level)
{
    if (destination == nullptr || n < 0)
        n = 0;
    if (!validlevel(level) || packed < 0 || packed > leftinfile(handle)) {
        if (n > 0)
            std::memset(destination, 0, static_cast<size_t>(n));
        return 0;
    }
    if (level == kq_crunch_typestore) {
        int m = packed < n ? packed : n;
        int got = m > 0 ? kq_file_read(handle, destination, m) : 0;
        if (packed > m)
            kq_file_seek(handle, packed - m, 1);
        return got;
    }
    uint8_t none = 0;
    auto *buffer = packed > 0 ? static_cast<uint8_t *>(kq_scratchbuffer_alloc(packed)) : &none;
    if (buffer == nullptr) {
        kq_file_seek(handle, packed, 1);
        if (n > 0)
            std::memset(destination, 0, static_cast<size_t>(n));
        return 0;
    }
    int got = packed > 0 ? kq_file_read(handle, buffer, packed) : 0;
    if (n > 0) {
        uint8_t *src = buffer;
        auto *dst = static_cast<uint8_t *>(destination);
        kq_crunch_unpackbounded(&src, buffer + got, &dst, n, level);
    }
    if (buffer != &none)
        kq_scratchbuffer_dealloc(buffer);
    return 0;
}

// A stored string of length field L into a 512-byte buffer, cut at 511
// characters and always terminated.
void readstringblock(int handle, int length, int packed, char *destination, int level)
{
    if (destination != nullptr && length <= kq_filechunck_stringsize) {
        readblock(handle, packed, length, destination, level);
        destination[length < kq_filechunck_stringmax ? length : kq_filechunck_stringmax] = 0;
        return;
    }
    auto *whole = static_cast<char *>(kq_scratchbuffer_alloc(length));
    readblock(handle, packed, whole != nullptr ? length : 0, whole, level);
    if (destination != nullptr) {
        if (whole != nullptr)
            std::memcpy(destination, whole, kq_filechunck_stringmax);
        else
            destination[0] = 0;
        destination[kq_filechunck_stringmax] = 0;
    }
    kq_scratchbuffer_dealloc(whole);
}

// An int32 or uint16 field read whole, 0 when the file does not deliver it.
template <typename Stored> int readfield(int handle)
{
    Stored v{};
    if (kq_file_read(handle, &v, static_cast<int>(sizeof v)) != static_cast<int>(sizeof v))
        return 0;
    return static_cast<int>(v);
}

template <bool chunk> int readpackeddatablock(int handle, int n, void *destination, int level)
{
    if (!gate<chunk>(handle, kq_filechunck_flagread))
        return 0;
    int packed = readfield<int32_t>(handle);
    return readblock(handle, packed, n, destination, level);
}

template <bool chunk> int writepackedstringblock(int handle, const char *string)
{
    if (!gate<chunk>(handle, kq_filechunck_flagwrite))
        return 0;
    const char *s = string != nullptr ? string : "";
    int length = kq_str_getsize(s) + 1;
    auto stored = static_cast<uint16_t>(length);
    putbytes<chunk>(handle, &stored, static_cast<int>(sizeof stored));
    return static_cast<int>(sizeof stored) +
           writeblock<chunk>(handle, length, s, kq_filechunck_packedstringlevel, true);
}

template <bool chunk> int readpackedstringblock(int handle, char *destination)
{
    if (!gate<chunk>(handle, kq_filechunck_flagread))
        return 0;
    int length = readfield<uint16_t>(handle);
    int packed = readfield<int32_t>(handle);
    readstringblock(handle, length, packed, destination, kq_filechunck_packedstringlevel);
    return static_cast<int>(sizeof(uint16_t)) + length;
}

} // namespace

// ---- chunks ----

void kq_filechunck_openwrite(int handle, const char *tag)
{
    kq_tfilechunckcell *c = push(handle, kq_filechunck_flagwrite);
    int start = kq_file_getpos(handle);
    if (c != nullptr)
        c->start = start;
    char t[kq_filechunck_tagsize];
    maketag(t, tag);
    kq_file_write(handle, t, kq_filechunck_tagsize);
    kq_file_write(handle, t, kq_filechunck_tagsize);
    grow(handle, kq_filechunck_headersize, kq_filechunck_anykind);
}

int kq_filechunck_close(int handle)
{
    int i = innermost(handle, kq_filechunck_anykind);
    if (i < 0)
        return 0;
    kq_tfilechunckcell c = *cellat(i);
    if ((c.flags & kq_filechunck_flagwrite) != 0) {
        int back = kq_file_getpos(handle);
        int64_t length = static_cast<int64_t>(c.start) + kq_filechunck_lengthoffset;
        kq_file_seek(handle, length < INT32_MAX ? static_cast<int>(length) : INT32_MAX, 0);
        kq_file_writeint(handle, c.size);
        kq_file_seek(handle, back, 0);
        removecell(i);
        return c.size;
    }
    removecell(i);
    int p = innermost(handle, kq_filechunck_anykind);
    if (p < 0)
        return c.end;
    int64_t next = static_cast<int64_t>(c.end) - cellat(p)->start - kq_filechunck_headersize;
    return next > 0 ? static_cast<int>(next) : 0;
}

int kq_filechunck_openread(int handle, int size, const char *tag, int offset)
{
    if (tag == nullptr)
        return -1;
    int i = innermost(handle, kq_filechunck_anykind);
    int64_t p = offset;
    int64_t bound = size;
    int64_t floor = 0;
    if (i >= 0) {
        const kq_tfilechunckcell *parent = cellat(i);
        floor = static_cast<int64_t>(parent->start) + kq_filechunck_headersize;
        p = floor + offset;
        bound = parent->end;
    }
    // A negative offset would search the parent's header or before it.
    if (p >= bound || bound > size || p < floor)
        return -1;
    kq_file_seek(handle, static_cast<int>(p), 0);
    for (;;) {
        int64_t at = kq_file_getpos(handle);
        char stored[kq_filechunck_tagsize + 1] = {};
        int32_t length = 0;
        if (kq_file_read(handle, stored, kq_filechunck_tagsize) != kq_filechunck_tagsize ||
            kq_file_read(handle, &length, static_cast<int>(sizeof length)) != static_cast<int>(sizeof length))
            return -1;
        if (kq_str_cmpcase(stored, tag) == 0) {
            // Shorter than its header, close would give no next sibling;
            // past its parent or the file, its reads would leave both.
            if (length < kq_filechunck_headersize || at + length > bound)
                return -1;
            kq_tfilechunckcell *c = push(handle, kq_filechunck_flagread);
            if (c == nullptr)
                return -1;
            c->start = static_cast<int32_t>(at);
            c->end = static_cast<int32_t>(at + length);
            return c->start;
        }
        if (length <= 0)
            return -1;
        kq_file_seek(handle, length - kq_filechunck_headersize, 1);
        if (static_cast<int64_t>(kq_file_getpos(handle)) + kq_filechunck_headersize >= bound)
            return -1;
    }
}

int kq_filechunck_getsize(int handle)
{
    int i = outermost(handle);
    if (i < 0)
        return 0;
    const kq_tfilechunckcell *c = cellat(i);
    if ((c->flags & kq_filechunck_flagwrite) != 0)
        return c->size;
    return static_cast<int>(static_cast<uint32_t>(c->end) - static_cast<uint32_t>(c->start) + 1u);
}

void kq_filechunck_update(int handle, int n)
{
    grow(handle, n, kq_filechunck_flagwrite);
}

void kq_filechunck_seek(int handle, int position, int mode)
{
    if (hasopen(handle, kq_filechunck_flagread))
        kq_file_seek(handle, position, mode);
}

int kq_filechunck_getcurrentstart(int handle)
{
    int i = innermost(handle, kq_filechunck_flagread);
    return i >= 0 ? cellat(i)->start : 0;
}

int kq_filechunck_getcurrentend(int handle)
{
    int i = innermost(handle, kq_filechunck_flagread);
    return i >= 0 ? cellat(i)->end : 0;
}

void kq_filechunck_purge(int handle)
{
    for (int i = nbcell() - 1; i >= 0; i--)
        if (cellat(i)->handle == handle)
            removecell(i);
}

int kq_filechunck_read(int handle, void *buffer, int n)
{
    if (n <= 0 || !hasopen(handle, kq_filechunck_flagread))
        return 0;
    kq_file_read(handle, buffer, n);
    return n;
}

int kq_filechunck_readcpu(int handle, void *buffer, int n)
{
    if (n <= 0 || !hasopen(handle, kq_filechunck_flagread))
        return 0;
    kq_file_readcpu(handle, buffer, n);
    return n;
}

int kq_filechunck_write(int handle, const void *buffer, int n)
{
    if (n <= 0 || !hasopen(handle, kq_filechunck_flagwrite))
        return 0;
    kq_file_write(handle, buffer, n);
    kq_filechunck_update(handle, n);
    return n;
}

int kq_filechunck_writecpu(int handle, const void *buffer, int n)
{
    if (n <= 0 || !hasopen(handle, kq_filechunck_flagwrite))
        return 0;
    kq_file_writecpu(handle, buffer, n);
    kq_filechunck_update(handle, n);
    return n;
}

// ---- typed values ----

int kq_filechunck_writeint8(int handle, int value)
{
    auto b = static_cast<uint8_t>(static_cast<uint32_t>(value));
    return kq_filechunck_write(handle, &b, 1);
}
int kq_filechunck_readint8(int handle, int *value) { return readvalue<int8_t>(handle, value); }
int kq_filechunck_readuint8(int handle, int *value) { return readvalue<uint8_t>(handle, value); }
int kq_filechunck_writeint16(int handle, int value)
{
    return writevalue(handle, static_cast<uint16_t>(static_cast<uint32_t>(value)));
}
int kq_filechunck_readint16(int handle, int *value) { return readvalue<int16_t>(handle, value); }
int kq_filechunck_readuint16(int handle, int *value) { return readvalue<uint16_t>(handle, value); }
int kq_filechunck_writeint32(int handle, int value) { return writevalue(handle, static_cast<int32_t>(value)); }
int kq_filechunck_readint32(int handle, int *value) { return readvalue<int32_t>(handle, value); }
int kq_filechunck_readuint32(int handle, int *value) { return readvalue<int32_t>(handle, value); }
int kq_filechunck_writeint64(int handle, int value) { return writevalue(handle, static_cast<int32_t>(value)); }
int kq_filechunck_readint64(int handle, int *value) { return readvalue<int32_t>(handle, value); }
int kq_filechunck_readuint64(int handle, int *value) { return readvalue<int32_t>(handle, value); }
int kq_filechunck_writeint(int handle, int value) { return writevalue(handle, static_cast<int32_t>(value)); }
int kq_filechunck_readint(int handle, int *value) { return readvalue<int32_t>(handle, value); }
int kq_filechunck_writelong(int handle, long value)
{
    return writevalue(handle, static_cast<uint32_t>(static_cast<unsigned long>(value)));
}
int kq_filechunck_readlong(int handle, long *value) { return readvalue<int32_t>(handle, value); }
int kq_filechunck_writevoid(int handle, const void *value)
{
    return writevalue(handle, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value)));
}
int kq_filechunck_readvoid(int handle, void **value)
{
    uintptr_t word = 0;
    int r = readvalue<uint32_t>(handle, &word);
    if (r != 0)
        *value = reinterpret_cast<void *>(word);
    return r;
}
int kq_filechunck_writefloat(int handle, float value) { return writevalue(handle, value); }
int kq_filechunck_readfloat(int handle, float *value) { return readvalue<float>(handle, value); }
int kq_filechunck_writefloat32(int handle, float value) { return writevalue(handle, value); }
int kq_filechunck_readfloat32(int handle, float *value) { return readvalue<float>(handle, value); }
int kq_filechunck_writefloat64(int handle, float value) { return writevalue(handle, static_cast<double>(value)); }
int kq_filechunck_readfloat64(int handle, float *value) { return readvalue<double>(handle, value); }

int kq_filechunck_writestring(int handle, const char *buffer)
{
    if (buffer == nullptr)
        return 0;
    return kq_filechunck_write(handle, buffer, kq_filechunck_stringsize);
}

// A stored buffer without its terminator would run past the buffer in
// every later string operation.
int kq_filechunck_readstring(int handle, char *buffer)
{
    if (buffer == nullptr || !hasopen(handle, kq_filechunck_flagread))
        return 0;
    int got = kq_file_read(handle, buffer, kq_filechunck_stringsize);
    if (got < kq_filechunck_stringsize)
        buffer[got > 0 ? got : 0] = 0;
    buffer[kq_filechunck_stringmax] = 0;
    return kq_filechunck_stringsize;
}

// ---- crunched blocks ----

int kq_filechunck_writedata(int handle, int n, const void *source, int level)
{
    return writeblock<true>(handle, n, source, level, false);
}

void kq_filechunck_readdata(int handle, int packed, int n, void *destination, int level)
{
    if (hasopen(handle, kq_filechunck_flagread))
        readblock(handle, packed, n, destination, level);
}

int kq_filechunck_writepackeddata(int handle, int n, const void *source, int level)
{
    return writeblock<true>(handle, n, source, level, true);
}

void kq_filechunck_readpackeddata(int handle, int n, void *destination, int level)
{
    readpackeddatablock<true>(handle, n, destination, level);
}

int kq_filechunck_writepackedstring(int handle, const char *string)
{
    return writepackedstringblock<true>(handle, string);
}

int kq_filechunck_readpackedstring(int handle, char *destination)
{
    return readpackedstringblock<true>(handle, destination);
}

int kq_filechunck_readpackedstringv21(int handle, char *destination)
{
    if (!hasopen(handle, kq_filechunck_flagread))
        return 0;
    int length = readfield<uint16_t>(handle);
    int packed = readfield<uint16_t>(handle);
    readstringblock(handle, length, packed, destination, kq_filechunck_v21stringlevel);
    return 2 * static_cast<int>(sizeof(uint16_t)) + packed;
}

int kq_filechunck_readstringversion(int handle, int version, char *destination)
{
    int r;
    if (version < kq_filechunck_versionpackedstring)
        r = kq_filechunck_readstring(handle, destination);
    else if (version < kq_filechunck_versionpackedstring6)
        r = kq_filechunck_readpackedstringv21(handle, destination);
    else
        r = kq_filechunck_readpackedstring(handle, destination);
    if (destination != nullptr)
        destination[kq_filechunck_stringmax] = 0;
    return r;
}

// ---- packed forms of plain files ----

int kq_file_writedata(int handle, int n, const void *source, int level)
{
    return writeblock<false>(handle, n, source, level, false);
}

int kq_file_readdata(int handle, int stored, int unpacked, void *destination, int level)
{
    return readblock(handle, stored, unpacked, destination, level);
}

int kq_file_writepackeddata(int handle, int n, const void *source, int level)
{
    return writeblock<false>(handle, n, source, level, true);
}

int kq_file_readpackeddata(int handle, int unpacked, void *destination, int level)
{
    return readpackeddatablock<false>(handle, unpacked, destination, level);
}

int kq_file_writepackedstring(int handle, const char *string)
{
    return writepackedstringblock<false>(handle, string);
}

int kq_file_readpackedstring(int handle, char *string)
{
    return readpackedstringblock<false>(handle, string);
}
