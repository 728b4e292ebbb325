#ifndef KQ_STREAM_H
#define KQ_STREAM_H

// Growable byte streams: typed values appended at the end in big-endian
// order and read back from a read position. Freed streams wait in a pool
// (last freed, first taken) that keeps their memory, name and owner pair;
// the frame purge releases what the pool holds. Every operation accepts a
// null stream and then does nothing and yields 0 or null. A read that finds
// too few bytes reports, yields 0 and leaves the position where it was.
// Main thread only.

#include <bit>
#include <cstdint>
#include <cstring>

#include "kq_xarray.h"

constexpr int kq_stream_namesize = 512;
// Width of the int, long and pointer forms in a stream.
constexpr int kq_stream_intsize = 4;
constexpr int kq_stream_tagsize = 4;
// Units of the 16-bit text buffer given to kq_stream_readunicode.
constexpr int kq_stream_unicodesize = 512;

struct kq_tstream {
    char name[kq_stream_namesize];
    void *parentvalue;                 // owner object (the wrapper)
    kq_tparentcallback parentcallback; // run with parentvalue when the purge releases the record
    int32_t ref;                       // extra holders; kq_stream_free does not consult it
    kq_txarray *data;                  // fast array of 1-byte cells
    int32_t pos;                       // next byte to read, 0 .. size
    uint32_t bitaccumulator;           // bits written and not yet stored
    int32_t bitindex;                  // next bit to read in the current byte, 7 .. 0
    int32_t bitpending;                // bits in the accumulator, 0 .. 7
};

struct kq_tglobalstream {
    int32_t installcount;
    kq_txarray *live; // every stream allocated and not released, in allocation order
    kq_txarray *pool; // freed streams, in order of return
};

// Null until the first install (kq_stream_new installs when needed).
extern kq_tglobalstream *ptr_tglobalstream;

// ---- lifecycle and pool ----

void kq_stream_install();
void kq_stream_uninstall();
// The last freed stream, else a new one; never null.
kq_tstream *kq_stream_new();
void kq_stream_free(kq_tstream *stream);
// A new stream holding a copy of the bytes (not the name).
kq_tstream *kq_stream_copy(kq_tstream *stream);
void kq_stream_purge(kq_tstream *stream);
// Once a frame: releases the pooled streams and every stream's spare reserve.
void kq_stream_purgeall();
void *kq_stream_getparentclass(kq_tstream *stream);
kq_tstream *kq_stream_setparentclass(kq_tstream *stream, void *value, kq_tparentcallback callback);
int kq_stream_addref(kq_tstream *stream);
int kq_stream_getref(kq_tstream *stream);

// ---- attributes and raw access ----

const char *kq_stream_getname(kq_tstream *stream);
void kq_stream_setname(kq_tstream *stream, const char *text);
int kq_stream_getsize(kq_tstream *stream);
// Added bytes are not cleared; the read position stays (clamped to the size).
void kq_stream_setsize(kq_tstream *stream, int n);
int kq_stream_getpos(kq_tstream *stream);
void kq_stream_setpos(kq_tstream *stream, int pos);
void kq_stream_start(kq_tstream *stream);
void kq_stream_stop(kq_tstream *stream);
// Null for an empty stream; valid until the stream grows.
void *kq_stream_getbuffer(kq_tstream *stream);
// Appends n uncleared bytes and returns their address.
void *kq_stream_writebuffer(kq_tstream *stream, int n);
// The next n bytes, position advanced; null on overflow.
void *kq_stream_readbuffer(kq_tstream *stream, int n);
kq_txarray *kq_stream_getxarray(kq_tstream *stream);
// The previous container is not freed.
void kq_stream_setxarray(kq_tstream *stream, kq_txarray *container);
void kq_stream_deleteall(kq_tstream *stream);
void kq_stream_appendstream(kq_tstream *stream, kq_tstream *source);

// ---- typed writes ----

// The typed values' hot path sits here so that it inlines: a value whose
// bytes fit the byte array's reserve, or lie within the stored bytes, goes
// in place as one word; everything else (growth, other containers, short
// reads and their reports) takes the checked path.
void kq_stream_writebigslow(kq_tstream *stream, uint32_t value, int width);
// The inlined reads name their overflow report by kind.
constexpr int kq_stream_readkindint8 = 0;
constexpr int kq_stream_readkindint16 = 1;
constexpr int kq_stream_readkindint = 2;
bool kq_stream_readtypedslow(kq_tstream *stream, int kind, uint32_t *value);

// width (1, 2 or 4) bytes of value, most significant first, as whole words.
inline void kq_stream_storebig(uint8_t *p, uint32_t value, int width)
{
    static_assert(std::endian::native == std::endian::little);
    if (width == 4) {
        uint32_t v = __builtin_bswap32(value);
        std::memcpy(p, &v, sizeof v);
    } else if (width == 2) {
        uint16_t v = __builtin_bswap16(static_cast<uint16_t>(value));
        std::memcpy(p, &v, sizeof v);
    } else {
        p[0] = static_cast<uint8_t>(value);
    }
}

inline uint32_t kq_stream_loadbig(const uint8_t *p, int width)
{
    if (width == 4) {
        uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return __builtin_bswap32(v);
    }
    if (width == 2) {
        uint16_t v;
        std::memcpy(&v, p, sizeof v);
        return __builtin_bswap16(v);
    }
    return p[0];
}

// What the end insertion of the stream's byte array does when n (> 0) more
// bytes fit its reserve (so the block exists): it raises the count, in
// debug mode too. Other containers and too small a reserve take the whole
// path.
inline bool kq_stream_fitsreserve(const kq_txarray *xa, int n)
{
    return xa != nullptr && xa->type != kq_xarray_typefreelist && xa->cellsize == 1 &&
           xa->capacity - xa->nbcell >= n;
}

inline void kq_stream_writebig(kq_tstream *stream, uint32_t value, int width)
{
    kq_txarray *xa = stream != nullptr ? stream->data : nullptr;
    if (!kq_stream_fitsreserve(xa, width)) [[unlikely]] {
        kq_stream_writebigslow(stream, value, width);
        return;
    }
    uint32_t count = static_cast<uint32_t>(xa->nbcell); // zero-extended, as the read position
    kq_stream_storebig(static_cast<uint8_t *>(xa->cells) + count, value, width);
    xa->nbcell = static_cast<int32_t>(count + static_cast<uint32_t>(width));
}

// The bytes of an array are its cells, read in place when they are there
// (a count above 0 means the block exists). The position is read zero-
// extended: a sign-extending load of it keeps the processor from forwarding
// the last store straight to the next read, which halves the speed; a
// position outside 0 .. count still takes the checked path.
inline bool kq_stream_readinplace(kq_tstream *stream, int width, uint32_t *value)
{
    const kq_txarray *xa = stream != nullptr ? stream->data : nullptr;
    if (xa == nullptr || xa->type == kq_xarray_typefreelist) [[unlikely]]
        return false;
    uint32_t pos = static_cast<uint32_t>(stream->pos);
    if (static_cast<uint64_t>(pos) + static_cast<uint32_t>(width) > static_cast<uint32_t>(xa->nbcell)) [[unlikely]]
        return false;
    *value = kq_stream_loadbig(static_cast<const uint8_t *>(xa->cells) + pos, width);
    stream->pos = static_cast<int32_t>(pos + static_cast<uint32_t>(width));
    return true;
}

inline uint32_t kq_stream_readtyped(kq_tstream *stream, int width, int kind)
{
    uint32_t v;
    if (!kq_stream_readinplace(stream, width, &v)) [[unlikely]]
        kq_stream_readtypedslow(stream, kind, &v);
    return v;
}

inline void kq_stream_writeint8(kq_tstream *stream, int value)
{
    kq_stream_writebig(stream, static_cast<uint32_t>(value), 1);
}

inline void kq_stream_writeint16(kq_tstream *stream, int value)
{
    kq_stream_writebig(stream, static_cast<uint32_t>(value), 2);
}

inline void kq_stream_writeint(kq_tstream *stream, int value)
{
    kq_stream_writebig(stream, static_cast<uint32_t>(value), kq_stream_intsize);
}
// The low 32 bits.
void kq_stream_writelong(kq_tstream *stream, long value);
void kq_stream_writevoid(kq_tstream *stream, const void *value);
void kq_stream_writefloat(kq_tstream *stream, float value);
void kq_stream_writefloat16(kq_tstream *stream, float value);
// int32 length + 1, then the text and its NUL.
void kq_stream_writestring(kq_tstream *stream, const char *text);
// int32 units + 1, then the units and the 0 unit in host order.
void kq_stream_writeunicode(kq_tstream *stream, const uint16_t *text);
// Exactly 4 characters.
void kq_stream_writechunck(kq_tstream *stream, const char *tag);
// count 1 .. 32 low bits of value, most significant first.
void kq_stream_writebitstream(kq_tstream *stream, int count, int value);

// ---- typed reads ----

inline int kq_stream_readint8(kq_tstream *stream)
{
    return static_cast<int8_t>(kq_stream_readtyped(stream, 1, kq_stream_readkindint8));
}

inline int kq_stream_readuint8(kq_tstream *stream)
{
    return static_cast<int>(kq_stream_readtyped(stream, 1, kq_stream_readkindint8));
}

inline int kq_stream_readint16(kq_tstream *stream)
{
    return static_cast<int16_t>(kq_stream_readtyped(stream, 2, kq_stream_readkindint16));
}

inline int kq_stream_readuint16(kq_tstream *stream)
{
    return static_cast<int>(kq_stream_readtyped(stream, 2, kq_stream_readkindint16));
}

inline int kq_stream_readint(kq_tstream *stream)
{
    return static_cast<int32_t>(kq_stream_readtyped(stream, kq_stream_intsize, kq_stream_readkindint));
}
// Sign-extended from the 4 stored bytes.
long kq_stream_readlong(kq_tstream *stream);
// Zero-extended from the 4 stored bytes; never an address to follow.
void *kq_stream_readvoid(kq_tstream *stream);
float kq_stream_readfloat(kq_tstream *stream);
float kq_stream_readfloat16(kq_tstream *stream);
// buffer: kq_stream_namesize bytes, always terminated.
int kq_stream_readstring(kq_tstream *stream, char *buffer);
// buffer: kq_stream_unicodesize units, always terminated.
int kq_stream_readunicode(kq_tstream *stream, uint16_t *buffer);
// 1 when the next 4 bytes equal the tag; they are consumed either way.
int kq_stream_readchunck(kq_tstream *stream, const char *tag);
int kq_stream_readbitstream(kq_tstream *stream, int count);

void kq_stream_startbitstream(kq_tstream *stream);
// Stores the pending bits, then rewinds for reading.
void kq_stream_stopbitstream(kq_tstream *stream);

// ---- whole-content transforms ----
//
// Defined with the stored form in storage (kq_streamchunck.cpp), on that
// layer's coders; declared here for the network, which sits below storage.

// Level byte, int32 unpacked size and the packed bytes when packing gains
// at least 5 bytes; otherwise the byte 0 and the content. Position 0.
void kq_stream_crunch(kq_tstream *stream, int level);
// 0, or -1 when the content is not a packed form (then it is left alone).
int kq_stream_decrunch(kq_tstream *stream);
// In place, size unchanged; an empty password leaves the content alone.
void kq_stream_crypt(kq_tstream *stream, int type, const char *password);
void kq_stream_decrypt(kq_tstream *stream, int type, const char *password);

// The STRM chunk is in kq_streamchunck.h.

#endif
