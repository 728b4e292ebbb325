/*
 * Keeps growable byte buffers with a read position and serializes numbers, texts, tags and bit
 * runs into them. Each stream wraps an xarray of one-byte cells: writes grow it at the end, while
 * reads go through a bounds check that reports an overflow and leaves the position where it was.
 * Streams come from a global record with two lists, live for those allocated and pool for those
 * freed and waiting for reuse. Freed streams return to memory only at a purge or the last
 * uninstall. Bit writes need a closing stop call to flush their last partial byte.
 */
#include "kq_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "kq_dsp.h"
#include "kq_mem.h"
#include "kq_stream_local.h"
#include "kq_sys.h"

// Null until the first install. kq_stream_allocate and kq_stream_free install on demand, and such
// an install counts as the first one for kq_stream_uninstall.
kq_tglobalstream *ptr_tglobalstream = nullptr;

namespace {

// One unit less than the buffers, for the terminator. kq_stream_readstring and
// kq_stream_readunicode cut at these lengths too, so a caller's buffer must hold
// kq_stream_namesize bytes or kq_stream_unicodesize units.
constexpr int kq_stream_maxnamelength = kq_stream_namesize - 1;
constexpr int kq_stream_maxunicodelength = kq_stream_unicodesize - 1;

// The line is passed in because __LINE__ here would name this helper for every report; callers
// hand over their own.
void kq_stream_report(const char *message, int line)
{
    kq_sys_interrupt(message, __FILE__, line);
}

// The cells hold pointers to streams, not the records, so a list can move its cells or be freed
// without touching a stream.
kq_txarray *kq_stream_newlist()
{
    return kq_xarray_newarraydebug(static_cast<int>(sizeof(kq_tstream *)), __FILE__, __LINE__);
}

// Creates the list on first use and stores it through the pointer, which is why callers pass the
// address of the global's field. If no cell can be inserted, the stream is simply not listed.
void kq_stream_appendlist(kq_txarray **list, kq_tstream *stream)
{
    if (*list == nullptr)
        *list = kq_stream_newlist();
    auto **cell = static_cast<kq_tstream **>(kq_xarray_insertcellenddebug(*list, __FILE__, __LINE__));
    if (cell != nullptr)
        *cell = stream;
}

// Container, owner callback, record.
void kq_stream_release(kq_tstream *stream)
{
    // The record goes last because the container, the callback and its value are all read from it.
    // The callback runs only when both it and the value are set.
    kq_xarray_freedebug(stream->data, __FILE__, __LINE__);
    if (stream->parentvalue != nullptr && stream->parentcallback != nullptr)
        stream->parentcallback(stream->parentvalue);
    kq_mem_deallocdebug(stream, __FILE__, __LINE__);
}

// The pooled streams leave the live list in one pass (the list keeps its
// order), then go in pool order: one search per stream made the purge of a
// level's thousands of streams quadratic.
void kq_stream_releasepool()
{
    kq_txarray *pool = ptr_tglobalstream->pool;
    int n = kq_xarray_getnbcell(pool);
    std::vector<kq_tstream *> pooled(static_cast<size_t>(n > 0 ? n : 0));
    for (int i = 0; i < n; i++)
        pooled[static_cast<size_t>(i)] = *static_cast<kq_tstream **>(kq_xarray_getcell(pool, i, 0));
    // The sorted copy serves the binary search below, while pooled keeps the pool's order for the
    // release.
    std::vector<kq_tstream *> sorted = pooled;
    std::sort(sorted.begin(), sorted.end());
    kq_txarray *live = ptr_tglobalstream->live;
    const int nblive = kq_xarray_getnbcell(live);
    int kept = 0;
    for (int i = 0; i < nblive; i++) {
        kq_tstream *stream = *static_cast<kq_tstream **>(kq_xarray_getcell(live, i, 0));
        if (std::binary_search(sorted.begin(), sorted.end(), stream))
            continue;
        *static_cast<kq_tstream **>(kq_xarray_getcell(live, kept++, 0)) = stream;
    }
    if (kept < nblive)
        kq_xarray_deleteblockdebug(live, kept, nblive - kept, __FILE__, __LINE__);
    // Releasing starts only after the live list has been compacted, so that list holds no pointer
    // to a record deallocated here.
    for (kq_tstream *stream : pooled)
        kq_stream_release(stream);
    kq_xarray_freedebug(pool, __FILE__, __LINE__);
    ptr_tglobalstream->pool = nullptr;
}

// The last pooled stream, taken back as a fresh one when nothing else holds
// it or its bytes (no owner, no extra holder, its own array of bytes); its
// block is kept, so a reader that frees each stream it loads allocates none.
kq_tstream *kq_stream_takebackfresh()
{
    kq_txarray *pool = ptr_tglobalstream->pool;
    int n = kq_xarray_getnbcell(pool);
    if (n == 0)
        return nullptr;
    kq_tstream *stream = *static_cast<kq_tstream **>(kq_xarray_getcell(pool, n - 1, 0));
    kq_txarray *data = stream->data;
    // kq_stream_setxarray can give a stream any container, so the array is checked as well as the
    // record: cells of one byte, not a free list, and no holder or owner of its own. If a test
    // fails the stream stays in the pool and the caller allocates a new one.
    if (stream->parentvalue != nullptr || stream->parentcallback != nullptr || stream->ref != 0 ||
        data == nullptr || data->type == kq_xarray_typefreelist || data->cellsize != 1 || data->ref != 0 ||
        data->parentvalue != nullptr || data->parentcallback != nullptr)
        return nullptr;
    kq_xarray_deletecellenddebug(pool, __FILE__, __LINE__);
    // Sets the cell count to 0 but keeps the array. The assignment that follows wipes every field
    // of the record, including data, so the array's pointer was saved beforehand and is put back
    // after it.
    kq_xarray_setnbcellnzdebug(data, 0, __FILE__, __LINE__);
    *stream = kq_tstream{};
    stream->data = data;
    // Bits are read from the top of a byte down, so a fresh stream starts at bit 7 and not at the
    // zero the reset leaves.
    stream->bitindex = 7;
    return stream;
}

} // namespace

// Shared with the stored forms (kq_stream_local.h).
kq_tstream *kq_stream_allocate()
{
    if (ptr_tglobalstream == nullptr)
        kq_stream_install();
    // A stream taken back is not appended to the live list again, since pooling does not take a
    // stream off that list.
    if (kq_tstream *again = kq_stream_takebackfresh())
        return again;
    auto *stream = static_cast<kq_tstream *>(kq_mem_clearallocdebug(sizeof(kq_tstream), __FILE__, __LINE__));
    stream->data = kq_xarray_newfastarraydebug(1, __FILE__, __LINE__);
    stream->bitindex = 7;
    kq_stream_appendlist(&ptr_tglobalstream->live, stream);
    return stream;
}

uint8_t *kq_stream_bytes(kq_tstream *stream)
{
    // The address holds only until the container grows or is replaced; fetch it again after any
    // write.
    return static_cast<uint8_t *>(kq_xarray_getptrcell(stream->data));
}

// n more bytes at the end, their address; null when the stream cannot grow.
uint8_t *kq_stream_grow(kq_tstream *stream, int n)
{
    if (stream == nullptr || stream->data == nullptr || n < 0)
        return nullptr;
    int size = kq_xarray_getnbcell(stream->data);
    // The sum is formed in 64 bits because size + n could overflow an int before the comparison.
    if (static_cast<int64_t>(size) + n > INT32_MAX)
        return nullptr;
    kq_xarray_setnbcellnzdebug(stream->data, size + n, __FILE__, __LINE__);
    // Growth is confirmed by reading the count back, so a resize that did not happen gives null
    // and not an address past the block.
    if (kq_xarray_getnbcell(stream->data) != size + n)
        return nullptr;
    return kq_stream_bytes(stream) + size;
}

namespace {

// The next n bytes (n >= 0, 64-bit checked), position advanced; null with
// the report and the position unchanged when they are not there.
const uint8_t *kq_stream_take(kq_tstream *stream, int64_t n, const char *message, int line)
{
    // Both conditions are needed: a negative n would move the position backwards and pass the
    // upper test. Since n is 64-bit, pos + n cannot wrap for a large stored length. With size 10
    // and pos 8, n = 2 succeeds and leaves pos at 10, while n = 3 is reported and pos stays 8.
    int size = kq_stream_getsize(stream);
    if (n < 0 || stream->pos + n > size) {
        kq_stream_report(message, line);
        return nullptr;
    }
    const uint8_t *p = kq_stream_bytes(stream);
    p = p != nullptr ? p + stream->pos : nullptr;
    stream->pos += static_cast<int>(n);
    return p;
}

bool kq_stream_readbigchecked(kq_tstream *stream, int width, const char *message, int line, uint32_t *value)
{
    *value = 0;
    // The value is zeroed before any exit, which lets kq_stream_readlong and kq_stream_readvoid
    // ignore the result and still return 0 on failure. A null stream fails without a report.
    if (stream == nullptr)
        return false;
    const uint8_t *p = kq_stream_take(stream, width, message, line);
    if (p == nullptr)
        return false;
    *value = kq_stream_loadbig(p, width);
    return true;
}

inline bool kq_stream_readbig(kq_tstream *stream, int width, const char *message, int line, uint32_t *value)
{
    // The checked path runs only when kq_stream_readinplace returns false; it then either delivers
    // the value or reports the overflow.
    return kq_stream_readinplace(stream, width, value) || kq_stream_readbigchecked(stream, width, message, line, value);
}

bool kq_stream_istag(const char *tag)
{
    return tag != nullptr && std::strlen(tag) == kq_stream_tagsize;
}

} // namespace

void kq_stream_writebigslow(kq_tstream *stream, uint32_t value, int width)
{
    // Growth that fails drops the value without a report.
    uint8_t *p = kq_stream_grow(stream, width);
    if (p != nullptr)
        kq_stream_storebig(p, value, width);
}

bool kq_stream_readtypedslow(kq_tstream *stream, int kind, uint32_t *value)
{
    struct kq_treadreport {
        int width;
        const char *message;
        int line;
    };
    // Indexed by kind without a check, so kind must be 0, 1 or 2 for the 8-bit, 16-bit and int
    // reads. The order of the rows is therefore part of the interface with the callers.
    static constexpr kq_treadreport reports[] = {
        {1, "kq_stream_readint8() error: read overflow!", __LINE__},
        {2, "kq_stream_readint16() error: read overflow!", __LINE__},
        {kq_stream_intsize, "kq_stream_readint() error: read overflow!", __LINE__},
    };
    const kq_treadreport &r = reports[kind];
    return kq_stream_readbigchecked(stream, r.width, r.message, r.line, value);
}


// ---- lifecycle and pool ----

void kq_stream_install()
{
    if (ptr_tglobalstream != nullptr) {
        // The first install leaves the count at 0, so it holds the installs beyond the first.
        ptr_tglobalstream->installcount++;
        return;
    }
    ptr_tglobalstream =
        static_cast<kq_tglobalstream *>(kq_mem_clearallocdebug(sizeof(kq_tglobalstream), __FILE__, __LINE__));
}

void kq_stream_uninstall()
{
    if (ptr_tglobalstream == nullptr) {
        kq_stream_report("kq_stream::uninstall() error: kq_stream::install() missing.", __LINE__);
        return;
    }
    // Goes below zero only at the uninstall matching the first install. After two installs the
    // count is 1: the first uninstall makes it 0 and returns, the second makes it -1 and tears
    // everything down.
    if (--ptr_tglobalstream->installcount >= 0)
        return;
    // Streams still in use stay their owners' memory; only the list goes.
    kq_xarray_freedebug(ptr_tglobalstream->live, __FILE__, __LINE__);
    ptr_tglobalstream->live = nullptr;
    kq_txarray *pool = ptr_tglobalstream->pool;
    int n = kq_xarray_getnbcell(pool);
    for (int i = 0; i < n; i++)
        kq_stream_release(*static_cast<kq_tstream **>(kq_xarray_getcell(pool, i, 0)));
    kq_xarray_freedebug(pool, __FILE__, __LINE__);
    kq_mem_deallocdebug(ptr_tglobalstream, __FILE__, __LINE__);
    ptr_tglobalstream = nullptr;
}

kq_tstream *kq_stream_new()
{
    // Takes the last pooled stream, so the most recently freed one is reused first. It comes back
    // as kq_stream_free left it, with no cells and position 0; the full reset of the record is
    // done only in kq_stream_takebackfresh.
    if (ptr_tglobalstream != nullptr) {
        kq_txarray *pool = ptr_tglobalstream->pool;
        int n = kq_xarray_getnbcell(pool);
        if (n > 0) {
            kq_tstream *stream = *static_cast<kq_tstream **>(kq_xarray_getcell(pool, n - 1, 0));
            kq_xarray_deletecellenddebug(pool, __FILE__, __LINE__);
            return stream;
        }
    }
    return kq_stream_allocate();
}

void kq_stream_free(kq_tstream *stream)
{
    if (stream == nullptr)
        return;
    if (ptr_tglobalstream == nullptr)
        kq_stream_install();
    // Empties the stream but keeps its container for reuse. The owner callback does not run here;
    // it waits for kq_stream_release.
    kq_stream_deleteall(stream);
    kq_stream_appendlist(&ptr_tglobalstream->pool, stream);
}

kq_tstream *kq_stream_copy(kq_tstream *stream)
{
    if (stream == nullptr)
        return nullptr;
    // Only the bytes are copied. Name, position, owner and bit state of the source are not carried
    // over.
    kq_tstream *copy = kq_stream_new();
    int n = kq_stream_getsize(stream);
    uint8_t *p = kq_stream_grow(copy, n);
    if (p != nullptr && n > 0)
        std::memcpy(p, kq_stream_bytes(stream), static_cast<size_t>(n));
    return copy;
}

void kq_stream_purge(kq_tstream *stream)
{
    if (stream != nullptr && stream->data != nullptr)
        kq_xarray_purgedebug(stream->data, __FILE__, __LINE__);
}

void kq_stream_purgeall()
{
    if (ptr_tglobalstream == nullptr)
        return;
    // The pool goes first, so that the pass over the live list does not purge streams that are
    // about to be released.
    if (ptr_tglobalstream->pool != nullptr)
        kq_stream_releasepool();
    kq_txarray *live = ptr_tglobalstream->live;
    if (live == nullptr)
        return;
    int n = kq_xarray_getnbcell(live);
    for (int i = 0; i < n; i++)
        kq_stream_purge(*static_cast<kq_tstream **>(kq_xarray_getcell(live, i, 0)));
    kq_xarray_purgedebug(live, __FILE__, __LINE__);
    // With no stream left the list itself is freed; the null makes kq_stream_appendlist create a
    // new one at the next allocation.
    if (n == 0) {
        kq_xarray_freedebug(live, __FILE__, __LINE__);
        ptr_tglobalstream->live = nullptr;
    }
}

void *kq_stream_getparentclass(kq_tstream *stream)
{
    return kq_parentclass_getparentclass(stream);
}

kq_tstream *kq_stream_setparentclass(kq_tstream *stream, void *value, kq_tparentcallback callback)
{
    return kq_parentclass_setparentclass(stream, value, callback);
}

int kq_stream_addref(kq_tstream *stream)
{
    return kq_parentclass_getref(kq_parentclass_addref(stream));
}

int kq_stream_getref(kq_tstream *stream)
{
    return kq_parentclass_getref(stream);
}

// ---- attributes and raw access ----

const char *kq_stream_getname(kq_tstream *stream)
{
    return stream != nullptr ? stream->name : nullptr;
}

void kq_stream_setname(kq_tstream *stream, const char *text)
{
    if (stream == nullptr)
        return;
    // Cuts the text at kq_stream_maxnamelength characters; a null text gives an empty name.
    int n = 0;
    if (text != nullptr)
        while (n < kq_stream_maxnamelength && text[n] != 0) {
            stream->name[n] = text[n];
            n++;
        }
    stream->name[n] = 0;
}

int kq_stream_getsize(kq_tstream *stream)
{
    return stream != nullptr ? kq_xarray_getnbcell(stream->data) : 0;
}

void kq_stream_setsize(kq_tstream *stream, int n)
{
    if (stream == nullptr || stream->data == nullptr || n < 0)
        return;
    kq_xarray_setnbcellnzdebug(stream->data, n, __FILE__, __LINE__);
    // Shrinking can leave the position past the end, so it is pulled back to keep it within 0 ..
    // size.
    if (stream->pos > kq_stream_getsize(stream))
        stream->pos = kq_stream_getsize(stream);
}

int kq_stream_getpos(kq_tstream *stream)
{
    return stream != nullptr ? stream->pos : 0;
}

void kq_stream_setpos(kq_tstream *stream, int pos)
{
    if (stream == nullptr)
        return;
    int size = kq_stream_getsize(stream);
    // The size itself is a valid position: it is the end, where nothing is left to read.
    stream->pos = pos < 0 ? 0 : pos > size ? size : pos;
}

void kq_stream_start(kq_tstream *stream)
{
    if (stream != nullptr)
        stream->pos = 0;
}

void kq_stream_stop(kq_tstream *stream)
{
    kq_stream_start(stream);
}

void *kq_stream_getbuffer(kq_tstream *stream)
{
    // An empty stream yields null, so null does not by itself mean an invalid stream.
    if (kq_stream_getsize(stream) == 0)
        return nullptr;
    return kq_stream_bytes(stream);
}

void *kq_stream_writebuffer(kq_tstream *stream, int n)
{
    // The caller fills the n new bytes through the returned address before the stream grows again.
    // Null means nothing was added.
    return kq_stream_grow(stream, n);
}

void *kq_stream_readbuffer(kq_tstream *stream, int n)
{
    if (stream == nullptr)
        return nullptr;
    // Returns a view into the stream's own bytes, not a copy, and moves the position past them.
    return const_cast<uint8_t *>(
        kq_stream_take(stream, n, "kq_stream_readbuffer() error: read overflow!", __LINE__));
}

kq_txarray *kq_stream_getxarray(kq_tstream *stream)
{
    return stream != nullptr ? stream->data : nullptr;
}

void kq_stream_setxarray(kq_tstream *stream, kq_txarray *container)
{
    if (stream == nullptr)
        return;
    // The previous container is not freed here, so its holder must keep a pointer to it. The new
    // one is freed with the stream in kq_stream_release. Setting the position again clamps it to
    // the new size.
    stream->data = container;
    kq_stream_setpos(stream, stream->pos);
}

void kq_stream_deleteall(kq_tstream *stream)
{
    if (stream == nullptr)
        return;
    if (stream->data != nullptr)
        kq_xarray_setnbcellnzdebug(stream->data, 0, __FILE__, __LINE__);
    stream->pos = 0;
}

void kq_stream_appendstream(kq_tstream *stream, kq_tstream *source)
{
    int n = kq_stream_getsize(source);
    if (stream == nullptr || n == 0)
        return;
    if (source == stream) {
        // The source moves when the stream grows.
        uint8_t *p = kq_stream_grow(stream, n);
        // The first half is fetched after the growth and n is the old size, so bytes 0 .. n - 1 go
        // to n .. 2n - 1 and the ranges do not overlap.
        if (p != nullptr)
            std::memcpy(p, kq_stream_bytes(stream), static_cast<size_t>(n));
        return;
    }
    uint8_t *p = kq_stream_grow(stream, n);
    if (p != nullptr)
        std::memcpy(p, kq_stream_bytes(source), static_cast<size_t>(n));
}

// ---- typed writes ----

void kq_stream_writelong(kq_tstream *stream, long value)
{
    // Stores the low 32 bits, which kq_stream_readlong sign-extends: -1 is written as 0xFFFFFFFF
    // and comes back as -1. Values outside the int range do not survive the trip.
    kq_stream_writebig(stream, static_cast<uint32_t>(value), kq_stream_intsize);
}

void kq_stream_writevoid(kq_tstream *stream, const void *value)
{
    // Stores the low 32 bits of the address; kq_stream_readvoid widens them with zeros.
    kq_stream_writebig(stream, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value)), kq_stream_intsize);
}

void kq_stream_writefloat(kq_tstream *stream, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    kq_stream_writebig(stream, bits, kq_stream_intsize);
}

void kq_stream_writefloat16(kq_tstream *stream, float value)
{
    // kq_sys_floattofloat16 takes the float's bit pattern in an int, so the bits are copied and
    // the value is not converted.
    int bits;
    std::memcpy(&bits, &value, sizeof bits);
    kq_stream_writeint16(stream, kq_sys_floattofloat16(bits));
}

void kq_stream_writestring(kq_tstream *stream, const char *text)
{
    if (stream == nullptr)
        return;
    if (text == nullptr)
        text = "";
    size_t len = std::strlen(text);
    if (len >= INT32_MAX - kq_stream_intsize)
        return;
    // The stored length counts the terminator: "abc" is written as length 4 followed by its three
    // characters and a 0, and a null text as length 1 and a single 0.
    int n = static_cast<int>(len) + 1;
    kq_stream_writeint(stream, n);
    uint8_t *p = kq_stream_grow(stream, n);
    if (p != nullptr)
        std::memcpy(p, text, static_cast<size_t>(n));
}

void kq_stream_writeunicode(kq_tstream *stream, const uint16_t *text)
{
    if (stream == nullptr)
        return;
    static const uint16_t empty[1] = {0};
    if (text == nullptr)
        text = empty;
    int64_t len = 0;
    while (text[len] != 0)
        len++;
    // Bounds the length so that 2 * n below still fits an int.
    if (len >= INT32_MAX / 2 - kq_stream_intsize)
        return;
    int n = static_cast<int>(len) + 1;
    kq_stream_writeint(stream, n);
    uint8_t *p = kq_stream_grow(stream, 2 * n);
    // The units are copied in memory order, unlike the length before them, which goes through the
    // typed int write.
    if (p != nullptr)
        std::memcpy(p, text, static_cast<size_t>(2 * n));
}

void kq_stream_writechunck(kq_tstream *stream, const char *tag)
{
    if (stream == nullptr)
        return;
    if (!kq_stream_istag(tag)) {
        kq_stream_report("kq_stream_writechunck() error: Chuncks must have 4 characters!", __LINE__);
        return;
    }
    uint8_t *p = kq_stream_grow(stream, kq_stream_tagsize);
    if (p != nullptr)
        std::memcpy(p, tag, kq_stream_tagsize);
}

void kq_stream_writebitstream(kq_tstream *stream, int count, int value)
{
    if (stream == nullptr || count <= 0)
        return;
    if (count > 32)
        count = 32;
    uint32_t v = static_cast<uint32_t>(value);
    for (int b = count - 1; b >= 0; b--) {
        // Shifts bits in from the most significant of the count down and writes a byte once eight
        // are pending, so runs may cross byte boundaries and calls. Writing 5 in 3 bits leaves the
        // accumulator at binary 101 with 3 bits pending and no byte written yet.
        stream->bitaccumulator = (stream->bitaccumulator << 1) | ((v >> b) & 1u);
        if (++stream->bitpending == 8) {
            kq_stream_writebig(stream, stream->bitaccumulator, 1);
            stream->bitaccumulator = 0;
            stream->bitpending = 0;
        }
    }
}

// ---- typed reads ----

long kq_stream_readlong(kq_tstream *stream)
{
    uint32_t v;
    kq_stream_readbig(stream, kq_stream_intsize, "kq_stream_readlong() error: read overflow!", __LINE__, &v);
    return static_cast<int32_t>(v);
}

void *kq_stream_readvoid(kq_tstream *stream)
{
    uint32_t v;
    kq_stream_readbig(stream, kq_stream_intsize, "kq_stream_readvoid() error: read overflow!", __LINE__, &v);
    return reinterpret_cast<void *>(static_cast<uintptr_t>(v));
}

float kq_stream_readfloat(kq_tstream *stream)
{
    uint32_t v;
    if (!kq_stream_readbig(stream, kq_stream_intsize, "kq_stream_readfloat() error: read overflow!", __LINE__, &v))
        return 0.0f;
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

float kq_stream_readfloat16(kq_tstream *stream)
{
    uint32_t v;
    if (!kq_stream_readbig(stream, 2, "kq_stream_readfloat() error: read overflow!", __LINE__, &v))
        return 0.0f;
    return kq_sys_float16tofloat(static_cast<int>(v));
}

int kq_stream_readstring(kq_tstream *stream, char *buffer)
{
    if (stream == nullptr) {
        if (buffer != nullptr)
            buffer[0] = 0;
        return 0;
    }
    static const char message[] = "kq_stream_readstring() error: read overflow!";
    uint32_t n;
    // On an overflow, of the length or of the text, the buffer is left unwritten; only a null
    // stream empties it.
    if (!kq_stream_readbig(stream, kq_stream_intsize, message, __LINE__, &n))
        return 0;
    // A length with the top bit set is negative: an overflow like any other.
    const uint8_t *p = kq_stream_take(stream, static_cast<int32_t>(n), message, __LINE__);
    if (p == nullptr)
        return 0;
    if (buffer != nullptr) {
        int i = 0;
        // Copying stops at the stored length, the buffer limit or a 0, whichever comes first. The
        // position has already moved past the whole stored text, so a cut text does not disturb
        // the next read.
        while (i < static_cast<int>(n) && i < kq_stream_maxnamelength && p[i] != 0) {
            buffer[i] = static_cast<char>(p[i]);
            i++;
        }
        buffer[i] = 0;
    }
    return 1;
}

int kq_stream_readunicode(kq_tstream *stream, uint16_t *buffer)
{
    if (stream == nullptr) {
        if (buffer != nullptr)
            buffer[0] = 0;
        return 0;
    }
    static const char message[] = "kq_stream_readunicode() error: read overflow!";
    uint32_t n;
    if (!kq_stream_readbig(stream, kq_stream_intsize, message, __LINE__, &n))
        return 0;
    int64_t units = static_cast<int32_t>(n);
    // The length counts units, doubled in 64 bits to get bytes. A negative one is passed as -1 so
    // that kq_stream_take reports it.
    const uint8_t *p = kq_stream_take(stream, units < 0 ? -1 : 2 * units, message, __LINE__);
    if (p == nullptr)
        return 0;
    if (buffer != nullptr) {
        int i = 0;
        while (i < units && i < kq_stream_maxunicodelength) {
            uint16_t u;
            // Copied through memcpy because the text can start at an odd address in the stream.
            std::memcpy(&u, p + 2 * i, sizeof u);
            if (u == 0)
                break;
            buffer[i++] = u;
        }
        buffer[i] = 0;
    }
    return 1;
}

int kq_stream_readchunck(kq_tstream *stream, const char *tag)
{
    if (stream == nullptr)
        return 0;
    if (!kq_stream_istag(tag)) {
        kq_stream_report("kq_stream_readchunck() error: Chuncks must have 4 characters!", __LINE__);
        return 0;
    }
    const uint8_t *p = kq_stream_take(stream, kq_stream_tagsize, "kq_stream_readchunck() error: read overflow.", __LINE__);
    if (p == nullptr)
        return 0;
    // The tag is consumed whether or not it matches; after a mismatch the position stands behind
    // the tag that was found.
    if (std::memcmp(p, tag, kq_stream_tagsize) == 0)
        return 1;
    // The text before the found tag is 58 characters; with two tags of 4, the 10 of the middle
    // part and the terminator the message takes 77 of the 96 bytes.
    char message[96] = "Error, chunck not found in kq_stream_readchunck(), found: ";
    size_t at = std::strlen(message);
    std::memcpy(message + at, p, kq_stream_tagsize);
    // The stored tag has no terminator, and strcat needs one to find where to append.
    message[at + kq_stream_tagsize] = 0;
    std::strcat(message, ", needed: ");
    std::strcat(message, tag);
    kq_stream_report(message, __LINE__);
    return 0;
}

int kq_stream_readbitstream(kq_tstream *stream, int count)
{
    if (stream == nullptr || count <= 0)
        return 0;
    int size = kq_stream_getsize(stream);
    const uint8_t *bytes = kq_stream_bytes(stream);
    // Saved so that an overflow in the middle of a run undoes the whole call, both the byte
    // position and the bit index.
    int startpos = stream->pos;
    int startindex = stream->bitindex;
    uint32_t result = 0;
    for (int i = 0; i < count; i++) {
        // Once the last byte is used up pos equals size, a valid position with no byte behind it,
        // so 0 is used instead of a load.
        uint32_t byte = stream->pos < size ? bytes[stream->pos] : 0;
        uint32_t bit = (byte >> (stream->bitindex & 7)) & 1u;
        if (--stream->bitindex < 0) {
            stream->bitindex = 7;
            if (++stream->pos > size) {
                // The read position never leaves 0 .. size.
                stream->pos = startpos;
                stream->bitindex = startindex;
                kq_stream_report("kq_stream_readbitstream() error: read overflow!", __LINE__);
                return 0;
            }
        }
        // The first bit read ends up highest, matching the order of kq_stream_writebitstream. For
        // a count above 32 only the last 32 bits remain in the result.
        result = (result << 1) | bit;
    }
    return static_cast<int>(result);
}

void kq_stream_startbitstream(kq_tstream *stream)
{
    if (stream == nullptr)
        return;
    // Rewinds the reading side and discards pending written bits without storing them, so a run of
    // bit writes has to be closed with kq_stream_stopbitstream first.
    stream->pos = 0;
    stream->bitaccumulator = 0;
    stream->bitindex = 7;
    stream->bitpending = 0;
}

void kq_stream_stopbitstream(kq_tstream *stream)
{
    if (stream == nullptr)
        return;
    // Moves the pending bits to the top of the last byte, where the reader begins, and fills the
    // rest with zeros. For 3 pending bits 101 the shift is 5 and the byte is 0xA0; reading 3 bits
    // from it gives 5 again.
    if (stream->bitpending > 0)
        kq_stream_writebig(stream, stream->bitaccumulator << (8 - stream->bitpending), 1);
    kq_stream_startbitstream(stream);
}
