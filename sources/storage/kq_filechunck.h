#ifndef KQ_FILECHUNCK_H
#define KQ_FILECHUNCK_H

// Nested chunk files: a 4-byte tag, a signed 32-bit length counting the
// 8 header bytes, then the payload with any child chunks; little-endian, no
// padding. One stack of open chunks serves every file (cells carry their
// handle, so openings of different files interleave); it lives in
// ptr_tfileglobal.chunckstack while any chunk is open. Reads and writes are
// gated only by an open chunk of the right kind, never bounded by its end.
// Main thread only. The XML reader and writer and the IFF and RIFF finders
// of outside formats share this prefix.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kq_file.h"

constexpr uint32_t kq_filechunck_flagread = 1;
constexpr uint32_t kq_filechunck_flagwrite = 2;

constexpr int kq_filechunck_tagsize = 4;

// In the file: the length counts these 8 bytes.
struct kq_tfilechunckheader {
    char tag[kq_filechunck_tagsize];
    int32_t length;
};
static_assert(sizeof(kq_tfilechunckheader) == 8, "chunk header layout");
constexpr int kq_filechunck_headersize = static_cast<int>(sizeof(kq_tfilechunckheader));
constexpr int kq_filechunck_lengthoffset = static_cast<int>(offsetof(kq_tfilechunckheader, length));

// The 512-byte string buffer of the oldest string form.
constexpr int kq_filechunck_stringsize = kq_file_namesize;

// Writer versions from which the packed string forms are stored.
constexpr int kq_filechunck_versionpackedstring = 0x1853;  // uint16 L, uint16 P, level 3
constexpr int kq_filechunck_versionpackedstring6 = 0x2152; // uint16 L, int32 P, level 6

struct kq_tfilechunckcell {
    uint32_t flags;
    int32_t start;  // file position of the tag
    int32_t end;    // read: start + stored length; write: 0
    int32_t size;   // write: bytes so far, header included
    int32_t handle;
};

// ---- chunks ----

// Writes the tag (at most 4 characters, NUL-padded) and the tag again as
// the length placeholder; every open chunk of the handle grows by 8.
void kq_filechunck_openwrite(int handle, const char *tag);
// Innermost chunk of the handle. Write: its stored length. Read: the offset
// of the next sibling inside the parent's payload (the absolute end without
// a parent). 0 when the handle has none open.
int kq_filechunck_close(int handle);
// First chunk of the tag (case folded, at most 4 characters) among the
// siblings from offset (inside the innermost chunk's payload, absolute
// without one); its tag position, the file left behind its header, or -1.
// A chunk shorter than its header or reaching past its parent or the file
// is not found.
int kq_filechunck_openread(int handle, int size, const char *tag, int offset);
// The stored 4-byte tag (read as text up to a zero) is the tag, as the
// search above matches it: case folded, at most 4 characters.
bool kq_filechunck_istag(const char *stored, const char *tag);
// Chunk headers the search above has read since the program started.
int64_t kq_filechunck_getnbheaderread();
// The search above over file bytes held in memory (from the file position
// base up to limit) inside the parent chunk from parentstart to parentend:
// 1 with the found chunk's start and end, 0 where the search finds none,
// -1 where it would read a header outside the held bytes.
int kq_filechunck_findheldon(const uint8_t *bytes, int64_t base, int64_t limit, int64_t parentstart,
                             int64_t parentend, int size, const char *tag, int64_t offset, int64_t *start,
                             int64_t *end);
// Most searches find their chunk first, stored as written: that one is
// taken here, the rest by the search.
inline int kq_filechunck_findheld(const uint8_t *bytes, int64_t base, int64_t limit, int64_t parentstart,
                                  int64_t parentend, int size, const char *tag, int64_t offset, int64_t *start,
                                  int64_t *end)
{
    int64_t floor = parentstart + kq_filechunck_headersize;
    int64_t p = floor + offset;
    if (tag != nullptr && tag[0] != 0 && tag[1] != 0 && tag[2] != 0 && tag[3] != 0 && tag[4] == 0 &&
        p >= floor && p < parentend && parentend <= size && p >= base && p + kq_filechunck_headersize <= limit &&
        std::memcmp(bytes + (p - base), tag, kq_filechunck_tagsize) == 0) {
        int32_t length = 0;
        std::memcpy(&length, bytes + (p - base) + kq_filechunck_tagsize, sizeof length);
        if (length < kq_filechunck_headersize || p + length > parentend)
            return 0;
        *start = p;
        *end = p + length;
        return 1;
    }
    return kq_filechunck_findheldon(bytes, base, limit, parentstart, parentend, size, tag, offset, start, end);
}
// Outermost chunk of the handle: a write chunk's size so far, a read
// chunk's stored length + 1; 0 with none.
int kq_filechunck_getsize(int handle);
// Adds n to every open write chunk of the handle (bytes written around the
// gate).
void kq_filechunck_update(int handle, int n);
// kq_file_seek, only while the handle has an open read chunk.
void kq_filechunck_seek(int handle, int position, int mode);
int kq_filechunck_getcurrentstart(int handle);
int kq_filechunck_getcurrentend(int handle);
// Drops every open chunk of the handle: for kq_file_close, so that a later
// file given the same number sees no parents of the closed one.
void kq_filechunck_purge(int handle);

// Gated bytes: n (also after a short read) with a chunk of the kind open,
// else 0 and nothing moves.
int kq_filechunck_read(int handle, void *buffer, int n);
// A read of n bytes of the open chunk left in place: see kq_file_readinplace.
const void *kq_filechunck_readinplace(int handle, int n);
int kq_filechunck_readcpu(int handle, void *buffer, int n);
int kq_filechunck_write(int handle, const void *buffer, int n);
int kq_filechunck_writecpu(int handle, const void *buffer, int n);

// ---- typed values: the width, or 0 (destination untouched) ----

int kq_filechunck_writeint8(int handle, int value);
int kq_filechunck_readint8(int handle, int *value);
int kq_filechunck_readuint8(int handle, int *value);
int kq_filechunck_writeint16(int handle, int value);
int kq_filechunck_readint16(int handle, int *value);
int kq_filechunck_readuint16(int handle, int *value);
int kq_filechunck_writeint32(int handle, int value);
int kq_filechunck_readint32(int handle, int *value);
int kq_filechunck_readuint32(int handle, int *value);
// A child chunk holding one int32 value: written whole; read when the next
// child of the open chunk (up to limit) carries tag: 1 with value set, else
// 0 with value unchanged.
void kq_filechunck_writechildint(int handle, const char *tag, int value);
int kq_filechunck_readchildint(int handle, int limit, const char *tag, int *value);
// The payload bytes of the open chunk, its header not counted.
int kq_filechunck_getpayloadsize(int handle);
// 4 bytes, like every int form.
int kq_filechunck_writeint64(int handle, int value);
int kq_filechunck_readint64(int handle, int *value);
int kq_filechunck_readuint64(int handle, int *value);
int kq_filechunck_writeint(int handle, int value);
int kq_filechunck_readint(int handle, int *value);
// The low 32 bits; read back sign-extended.
int kq_filechunck_writelong(int handle, long value);
int kq_filechunck_readlong(int handle, long *value);
// The low 32 bits of the address; read back zero-extended, never an address.
int kq_filechunck_writevoid(int handle, const void *value);
int kq_filechunck_readvoid(int handle, void **value);
int kq_filechunck_writefloat(int handle, float value);
int kq_filechunck_readfloat(int handle, float *value);
int kq_filechunck_writefloat32(int handle, float value);
int kq_filechunck_readfloat32(int handle, float *value);
// Widened to a double in the file.
int kq_filechunck_writefloat64(int handle, float value);
int kq_filechunck_readfloat64(int handle, float *value);
// The whole 512-byte buffer; a read leaves byte 511 at 0.
int kq_filechunck_writestring(int handle, const char *buffer);
int kq_filechunck_readstring(int handle, char *buffer);

// ---- crunched blocks (levels 0 to 6; others write and read nothing) ----

// The stream alone; returns its length (n at level 0).
int kq_filechunck_writedata(int handle, int n, const void *source, int level);
// packed stored bytes unpacked to n; the destination holds n bytes at every
// level (level 0 takes at most n and skips the rest). A negative packed
// size or one beyond the file is refused: the destination is zero-filled.
void kq_filechunck_readdata(int handle, int packed, int n, void *destination, int level);
// int32 P, then the stream; returns P.
int kq_filechunck_writepackeddata(int handle, int n, const void *source, int level);
void kq_filechunck_readpackeddata(int handle, int n, void *destination, int level);
// uint16 L (length + 1), then packed data of level 6; returns 2 + P.
int kq_filechunck_writepackedstring(int handle, const char *string);
// Into a 512-byte buffer, cut at 511 characters; returns 2 + L.
int kq_filechunck_readpackedstring(int handle, char *destination);
// The older form: uint16 L, uint16 P, a level-3 stream; returns 4 + P.
int kq_filechunck_readpackedstringv21(int handle, char *destination);
// The form a writer of that version stored: 512 bytes below 6227, the older
// packed form below 8530, the current one from there; byte 511 set to 0.
int kq_filechunck_readstringversion(int handle, int version, char *destination);
// The form writers of 6225 and 6226 stored: int32 length, then the bytes;
// cut at 511 characters, the rest left unread. Returns 4 + the bytes read.
int kq_filechunck_readlengthstring(int handle, char *destination);

// ---- packed forms of plain files (members of the file layer, built here
// beside their chunk twins; the same layouts, no gate) ----

int kq_file_writedata(int handle, int n, const void *source, int level);
// Level 0: the bytes read.
int kq_file_readdata(int handle, int stored, int unpacked, void *destination, int level);
int kq_file_writepackeddata(int handle, int n, const void *source, int level);
int kq_file_readpackeddata(int handle, int unpacked, void *destination, int level);
int kq_file_writepackedstring(int handle, const char *string);
int kq_file_readpackedstring(int handle, char *string);

// ---- XML: a streaming reader and writer without a document tree ----
//
// The reader returns one lexical element per call and keeps the stack of
// open element names; names compare without regard to A-Z case; no
// entities, namespaces or escaping. Text runs to the current element's end
// tag and keeps any other markup inside it as characters. The writer
// indents two spaces per open element and writes values as given.

// Element kinds, read and written.
constexpr int kq_filechunck_xmltypenone = 0;
constexpr int kq_filechunck_xmltypetag = 1;
constexpr int kq_filechunck_xmltypeendtag = 2;
constexpr int kq_filechunck_xmltypeattribute = 3;
constexpr int kq_filechunck_xmltypeattributevalue = 4;
constexpr int kq_filechunck_xmltypetext = 5;
constexpr int kq_filechunck_xmltyperawtext = 6; // written only
constexpr int kq_filechunck_xmltypecomment = 7;
constexpr int kq_filechunck_xmltypecdata = 8;
constexpr int kq_filechunck_xmltypeend = 9;

constexpr int kq_filechunck_xmlmoderead = 1;
constexpr int kq_filechunck_xmlmodewrite = 0;
// A text element ends at the first space once it holds more than this.
constexpr int kq_filechunck_xmltextsplit = 480;

struct kq_txml {
    int32_t handle;
    int32_t mode;
    int32_t size;     // of the file at open; the reader stops there
    int32_t position; // bytes consumed
    int32_t type;     // kind last read or written
    char tag[kq_filechunck_stringsize];       // innermost open name after an end tag
    char attribute[kq_filechunck_stringsize]; // kept by the value that follows
    char text[kq_filechunck_stringsize];      // what the reader returns
    kq_txarray *tagstack; // heap copies of the open names, innermost last
    kq_txarray *saves;    // kq_txmlstate cells, null while empty
    // Writing: the target and the temporary it is written under.
    char name[kq_filechunck_stringsize];
    char temporary[kq_filechunck_stringsize];
};

struct kq_txmlstate {
    int32_t position;
    int32_t type;
    char tag[kq_filechunck_stringsize];
    char attribute[kq_filechunck_stringsize];
    char text[kq_filechunck_stringsize];
    kq_txarray *tagstack; // a deep copy
};

// Always a context; an unopenable file reads as an empty one. A writer
// replaces the file only when the context is closed with every write done.
kq_txml *kq_filechunck_xmlopen(const char *filename, int mode);
void kq_filechunck_xmlclose(kq_txml *xml);
// The next element's text buffer and kind; null and kind 0 unless reading.
char *kq_filechunck_xmlreadelement(kq_txml *xml, int *kind);
void kq_filechunck_xmlwriteelement(kq_txml *xml, int kind, const char *value);
void kq_filechunck_xmlpushstate(kq_txml *xml);
void kq_filechunck_xmlpopstate(kq_txml *xml);
int kq_filechunck_xmlgetfilenum(kq_txml *xml);
char *kq_filechunck_xmlgetcurrenttag(kq_txml *xml);
char *kq_filechunck_xmlgetcurrentattribute(kq_txml *xml);
// Next start tag of the name among the current element's children: 1, the
// element open; 0 when the enclosing element or the file ends first.
int kq_filechunck_xmlfindtag(kq_txml *xml, const char *name);
// Reads past the end tag of the current element: 1, or 0 at the end.
int kq_filechunck_xmlfindendtag(kq_txml *xml);
// The value of the current start tag's attribute, or null.
char *kq_filechunck_xmlfindattribute(kq_txml *xml, const char *name);
// The next text inside the current element, or null.
char *kq_filechunck_xmlfindtext(kq_txml *xml);

// ---- IFF and RIFF: stateless searches of outside chunk formats ----
//
// From the header at start, bounded by end (absolute positions): the length
// of the first chunk of the identifier (4 characters, case folded), the
// file left at its data; or -1 with the file back at start. Data of odd
// length is followed by a pad byte. A header is examined when it lies
// within end, also one that ends exactly there. An IFF length with its top
// bit set is damage and ends the search, as does a header cut by the end of
// the file; RIFF lengths are unsigned, 2^31 or more given as INT32_MAX for
// the caller to cut to what its file holds.

// 4-byte identifier, 32-bit big-endian length.
int kq_filechunck_ifffindchunk(int handle, int end, const char *id, int start);
// 4-byte identifier, 16-bit big-endian length.
int kq_filechunck_ifffindsubchunk(int handle, int end, const char *id, int start);
// 4-byte identifier, 32-bit little-endian length.
int kq_filechunck_rifffindchunk(int handle, int end, const char *id, int start);

// Reads a whole file for a chunk loader(file, end, start) of any record:
// null when the file is missing, empty or not loaded.
template <typename T>
T *kq_filechunck_loadfile(const char *name, T *(*loadchunck)(int file, int end, int start))
{
    int size = kq_file_getsize(name);
    if (size <= 0)
        return nullptr;
    int file = -1;
    kq_file_open(name, &file, 1);
    if (file < 0)
        return nullptr;
    T *record = loadchunck(file, size, 0);
    kq_file_close(file);
    return record;
}

// Saves a record through a chunk saver(record, file) into a temporary file
// renamed over name when complete; 0 when saved, -1 when the old file was
// kept. The saver's own result, if any, is dropped.
template <typename T, typename R>
int kq_filechunck_savefile(const char *name, T *record, R (*savechunck)(T *record, int file))
{
    if (record == nullptr)
        return -1;
    char temporary[kq_file_namesize];
    int file = -1;
    kq_file_opensave(name, &file, temporary);
    if (file < 0)
        return -1;
    savechunck(record, file);
    return kq_file_closesave(file, name, temporary);
}

#endif
