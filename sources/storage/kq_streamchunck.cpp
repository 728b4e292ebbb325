/*
 * Packs, unpacks, ciphers and stores the whole content of a stream. In memory, the packed form is
 * a level byte, then the unpacked size and the packed bytes, or a 0 byte in front of the plain
 * content; decrunching validates that header before it replaces anything. On file, a stream is an
 * STRM chunk whose children hold version, pack level, name, size and data, and the loader reads
 * the level and size first because both are needed to judge and unpack the data. The transforms
 * and the loader leave the stream position at 0, while the ciphers work in place and do not touch
 * it.
 */
#include "kq_streamchunck.h"

#include <cstring>

#include "kq_consolprint.h"
#include "kq_crunch.h"
#include "kq_crypt.h"
#include "kq_filechunck.h"
#include "kq_scratchbuffer.h"
#include "kq_stream_local.h"
#include "kq_sys.h"
#include "kq_version.h"

namespace {

// The level byte plus the unpacked size, which decrunching reads from bytes 1 to 4 with the high
// byte first.
constexpr int kq_stream_packedheadersize = 1 + kq_stream_intsize;
// Packing is kept only when it gains at least this many bytes.
constexpr int kq_stream_packgain = kq_stream_packedheadersize;
// Highest level accepted in the first byte; crunching with a level outside 1 to this value falls
// through to the stored form.
constexpr int kq_stream_maxlevel = kq_crunch_typemultiple;

// Content replaced by n bytes from source (which may not lie in the stream).
void kq_stream_replace(kq_tstream *stream, const uint8_t *source, int n)
{
    // The old content goes first, so a failed growth leaves the stream empty rather than half
    // replaced.
    kq_stream_deleteall(stream);
    uint8_t *p = kq_stream_grow(stream, n);
    if (p != nullptr && n > 0)
        std::memcpy(p, source, static_cast<size_t>(n));
}

} // namespace

// ---- whole-content transforms ----

void kq_stream_crunch(kq_tstream *stream, int level)
{
    // An empty stream stays empty and gets no header byte, which is why decrunching treats size 0
    // as success.
    int size = kq_stream_getsize(stream);
    if (size == 0)
        return;
    uint8_t *bytes = kq_stream_bytes(stream);
    if (level >= 1 && level <= kq_stream_maxlevel) {
        auto *packed = static_cast<uint8_t *>(kq_scratchbuffer_alloc(kq_crunch_getsize(size)));
        if (packed != nullptr) {
            int n = size;
            kq_crunch_pack(bytes, nullptr, packed, 0, &n, level);
            // With size 100 the packed bytes may number at most 95, so that the 5 header bytes and
            // the data together do not exceed the original. The sum is made in 64 bits so it
            // cannot overflow.
            if (static_cast<int64_t>(n) + kq_stream_packgain <= size) {
                // The content can be dropped here because the packed bytes are in the scratch
                // buffer. The level and size must be written in this order, as decrunching reads
                // them by position.
                kq_stream_deleteall(stream);
                kq_stream_writeint8(stream, level);
                kq_stream_writeint(stream, size);
                uint8_t *p = kq_stream_grow(stream, n);
                if (p != nullptr)
                    std::memcpy(p, packed, static_cast<size_t>(n));
                kq_scratchbuffer_dealloc(packed);
                stream->pos = 0;
                return;
            }
            kq_scratchbuffer_dealloc(packed);
        }
    }
    // Stored: the byte 0 in front of the content.
    if (kq_stream_grow(stream, 1) != nullptr) {
        // The pointer is fetched again because growing may have moved the content; the shift by
        // one overlaps itself and so needs memmove.
        bytes = kq_stream_bytes(stream);
        std::memmove(bytes + 1, bytes, static_cast<size_t>(size));
        bytes[0] = 0;
    }
    stream->pos = 0;
}

// Returns 0 when the content was unpacked or was empty, and -1 when it is refused. The refusals
// come before the content is replaced, so a refused stream keeps its bytes.
int kq_stream_decrunch(kq_tstream *stream)
{
    int size = kq_stream_getsize(stream);
    if (size == 0)
        return 0;
    const uint8_t *bytes = kq_stream_bytes(stream);
    int level = bytes[0];
    if (level > kq_stream_maxlevel)
        return -1;
    // Stored content is shifted down over its marker byte: 11 bytes starting with 0 become the 10
    // bytes behind it.
    if (level == 0) {
        uint8_t *p = kq_stream_bytes(stream);
        std::memmove(p, p + 1, static_cast<size_t>(size - 1));
        kq_stream_setsize(stream, size - 1);
        stream->pos = 0;
        return 0;
    }
    if (size < kq_stream_packedheadersize)
        return -1;
    // Going through int32 makes a size with its top bit set negative, so the range test below
    // catches it.
    int64_t unpacked = static_cast<int32_t>((uint32_t(bytes[1]) << 24) | (uint32_t(bytes[2]) << 16) |
                                            (uint32_t(bytes[3]) << 8) | bytes[4]);
    int64_t packedsize = size - kq_stream_packedheadersize;
    // The size comes from the data itself, so it is held to what this many packed bytes can expand
    // to at this level before a buffer of that size is requested.
    if (unpacked < 0 || unpacked > kq_crunch_getmaxunpacked(packedsize, level))
        return -1;
    int n = static_cast<int>(unpacked);
    // A size of 0 still asks for one byte, so that a null result can mean failure alone.
    auto *out = static_cast<uint8_t *>(kq_scratchbuffer_alloc(n > 0 ? n : 1));
    if (out == nullptr)
        return -1;
    uint8_t *src = const_cast<uint8_t *>(bytes) + kq_stream_packedheadersize;
    uint8_t *dst = out;
    // Both ends are bounded: the source by the end of the stream and the output by n bytes.
    if (kq_crunch_unpackbounded(&src, bytes + size, &dst, n, level) != 0) {
        kq_scratchbuffer_dealloc(out);
        return -1;
    }
    kq_stream_replace(stream, out, n);
    kq_scratchbuffer_dealloc(out);
    stream->pos = 0;
    return 0;
}

namespace {

// Applies the cipher operation to the whole content.
void kq_stream_cipher(kq_tstream *stream, int type, const char *password,
                      void (*operation)(int, void *, const char *, int))
{
    int size = kq_stream_getsize(stream);
    // With no content, or a null or empty password, the content stays as it is and no error is
    // reported.
    if (size == 0 || password == nullptr || password[0] == 0)
        return;
    operation(size, kq_stream_bytes(stream), password, type);
}

void kq_stream_writechildint(int file, const char *tag, int value)
{
    kq_filechunck_openwrite(file, tag);
    kq_filechunck_writeint32(file, value);
    kq_filechunck_close(file);
}

// Opens the child; false when it is not there.
bool kq_stream_openchild(int file, int end, const char *tag)
{
    return kq_filechunck_openread(file, end, tag, 0) >= 0;
}

// A missing child reads as 0, so a chunk without VERS, PACK or SIZE loads as version 0, level 0 or
// size 0.
int kq_stream_readchildint(int file, int end, const char *tag)
{
    int value = 0;
    if (kq_stream_openchild(file, end, tag)) {
        kq_filechunck_readint32(file, &value);
        kq_filechunck_close(file);
    }
    return value;
}

// The caller has opened the NAME child; the writer's version selects one of three encodings.
void kq_stream_readname(int file, int version, char *name)
{
    if (version <= kq_stream_versionplainname)
        kq_filechunck_readstring(file, name);
    else if (version == kq_stream_versionpackedname21)
        kq_filechunck_readpackedstringv21(file, name);
    else
        kq_filechunck_readpackedstring(file, name);
    name[kq_stream_namesize - 1] = 0;
}

// The DATA payload holds the stored length and the stored bytes: a size
// it cannot produce (more than the level's coder expands them to) is
// refused.
bool kq_stream_datacanfill(int file, int64_t size, int level)
{
    // What is left of the open chunk after its header and the stored length, computed in 64 bits
    // so that odd chunk bounds cannot overflow.
    int64_t payload = static_cast<int64_t>(kq_filechunck_getcurrentend(file)) -
                      kq_filechunck_getcurrentstart(file) - kq_filechunck_headersize - kq_stream_intsize;
    if (size < 0 || payload < 0 || level < 0 || level > kq_stream_maxlevel)
        return false;
    return size <= kq_crunch_getmaxunpacked(payload, level);
}

} // namespace

void kq_stream_crypt(kq_tstream *stream, int type, const char *password)
{
    kq_stream_cipher(stream, type, password, kq_crypt_encrypt);
}

void kq_stream_decrypt(kq_tstream *stream, int type, const char *password)
{
    kq_stream_cipher(stream, type, password, kq_crypt_decrypt);
}

void kq_stream_savechunck(kq_tstream *stream, int file)
{
    kq_filechunck_openwrite(file, "STRM");
    if (stream != nullptr) {
        // The level is read once, so the PACK child and the packing of DATA agree; the loader
        // unpacks with the PACK value.
        int level = kq_sys_getpack();
        int size = kq_stream_getsize(stream);
        kq_stream_writechildint(file, "VERS", kq_tolvenar_getversion());
        kq_stream_writechildint(file, "PACK", level);
        kq_filechunck_openwrite(file, "NAME");
        kq_filechunck_writepackedstring(file, stream->name);
        kq_filechunck_close(file);
        kq_stream_writechildint(file, "SIZE", size);
        kq_filechunck_openwrite(file, "DATA");
        kq_filechunck_writepackeddata(file, size, kq_stream_bytes(stream), level);
        kq_filechunck_close(file);
    }
    kq_filechunck_close(file);
}

void kq_stream_save(kq_tstream *stream, const char *name)
{
    kq_filechunck_savefile(name, stream, kq_stream_savechunck);
}

// Returns a new stream that the caller owns, or null when the chunk is missing, newer than this
// program or holds a size its data cannot produce.
kq_tstream *kq_stream_loadchunck(int file, int end, int start)
{
    if (kq_filechunck_openread(file, end, "STRM", start) < 0) {
        kq_winbox_printcolorconsol("kq_stream_loadchunck() error: [STRM] not found!", kq_winbox_warningcolor);
        return nullptr;
    }
    int version = kq_stream_readchildint(file, end, "VERS");
    if (version > kq_tolvenar_getversion()) {
        kq_winbox_printcolorconsol("kq_stream_loadchunck() warning: newer version found.", kq_winbox_warningcolor);
        // The STRM chunk is open from here on, so each way out has to close it.
        kq_filechunck_close(file);
        return nullptr;
    }
    int level = kq_stream_readchildint(file, end, "PACK");
    char name[kq_stream_namesize] = {};
    if (kq_stream_openchild(file, end, "NAME")) {
        kq_stream_readname(file, version, name);
        kq_filechunck_close(file);
    }
    int size = kq_stream_readchildint(file, end, "SIZE");
    kq_tstream *stream = nullptr;
    if (kq_stream_openchild(file, end, "DATA")) {
        if (!kq_stream_datacanfill(file, size, level)) {
            kq_winbox_printcolorconsol("kq_stream_loadchunck() warning: damaged stream.", kq_winbox_warningcolor);
        } else {
            // The stream is created only after the size check, so refused data leaves nothing to
            // free.
            stream = kq_stream_allocate();
            uint8_t *p = kq_stream_grow(stream, size);
            if (p != nullptr && size > 0)
                kq_filechunck_readpackeddata(file, size, p, level);
        }
        kq_filechunck_close(file);
    } else {
        // A chunk without DATA still gives a live, empty stream that carries the stored name.
        stream = kq_stream_allocate();
    }
    kq_filechunck_close(file);
    if (stream != nullptr) {
        std::memcpy(stream->name, name, sizeof name);
        stream->pos = 0;
    }
    return stream;
}

kq_tstream *kq_stream_load(const char *name)
{
    return kq_filechunck_loadfile(name, kq_stream_loadchunck);
}
