/*
 * Keeps nested tagged chunks on top of the file layer's handles, and adds crunched data blocks, an
 * XML element reader and writer, and searches through IFF and RIFF files. Open chunks of all
 * handles share one stack in ptr_tfileglobal.chunckstack, and chunk transfers are refused unless a
 * matching cell is open. Written bytes are added to every open write chunk of the handle and the
 * length is patched at close, so chunks close innermost first. Closing a nested read chunk gives
 * the offset at which the search for its next sibling starts. XML state lives in a kq_txml record;
 * the IFF finders keep only the file position.
 */
#include "kq_filechunck.h"

#include <cstdint>
#include <cstring>

#include "kq_crunch.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_scratchbuffer.h"
#include "kq_str.h"
#include "kq_sys.h"

namespace {

constexpr int kq_filechunck_stringmax = kq_filechunck_stringsize - 1;
// The level is not stored with a packed string: writer and reader both take it from this constant,
// so changing it makes strings already on disk unreadable.
constexpr int kq_filechunck_packedstringlevel = kq_crunch_typemultiple;
// Level of the older string form, which has a reader here but no writer.
constexpr int kq_filechunck_v21stringlevel = kq_crunch_typelzss;
constexpr uint32_t kq_filechunck_anykind = kq_filechunck_flagread | kq_filechunck_flagwrite;
// Running count over all handles, raised once for each header kq_filechunck_openread tries to
// read, and never reset here.
int64_t kq_filechunck_nbheaderread = 0;

// Returns a reference, not a copy, because push and removecell replace the global pointer itself
// when the stack is created or freed.
kq_txarray *&stack()
{
    return ptr_tfileglobal.chunckstack;
}

int nbcell()
{
    return kq_xarray_getnbcell(stack());
}

// Use the pointer only until the next push or removecell: an insert or delete in the array can
// move the cells. Code that needs a cell afterwards copies it first, as kq_filechunck_close does.
kq_tfilechunckcell *cellat(int i)
{
    return static_cast<kq_tfilechunckcell *>(kq_xarray_getcell(stack(), i, 0));
}

// The stack is an array: its cells lie in one block, walked without a call
// per cell.
const kq_tfilechunckcell *cellblock()
{
    return static_cast<const kq_tfilechunckcell *>(kq_xarray_getcell(stack(), 0, 0));
}

// Last cell of the handle with one of the kind bits, -1 when none.
int innermost(int handle, uint32_t kind)
{
    // Cells of different handles are interleaved in opening order, so the top cell may belong to
    // another file. The scan runs down from the top and the handle must match as well as the kind.
    int n = nbcell();
    const kq_tfilechunckcell *c = n > 0 ? cellblock() : nullptr;
    for (int i = n - 1; i >= 0; i--)
        if (c[i].handle == handle && (c[i].flags & kind) != 0)
            return i;
    return -1;
}

// Scans up from the bottom, so it finds the chunk that was opened first on the handle, whichever
// kind it is; kq_filechunck_getsize reports on that one.
int outermost(int handle)
{
    int n = nbcell();
    const kq_tfilechunckcell *c = n > 0 ? cellblock() : nullptr;
    for (int i = 0; i < n; i++)
        if (c[i].handle == handle)
            return i;
    return -1;
}

bool hasopen(int handle, uint32_t kind)
{
    return innermost(handle, kind) >= 0;
}

// Opens a cell on top of the stack, creating the stack on first use. The caller fills in start,
// and end for a read chunk; size begins at 0 and grows through grow. Null means no cell was added.
kq_tfilechunckcell *push(int handle, uint32_t kind)
{
    if (stack() == nullptr)
        stack() = kq_xarray_newarray(static_cast<int>(sizeof(kq_tfilechunckcell)));
    // Filled whole below.
    auto *c = static_cast<kq_tfilechunckcell *>(kq_xarray_insertcellendnz(stack()));
    if (c == nullptr)
        return nullptr;
    *c = kq_tfilechunckcell{};
    c->flags = kind;
    c->handle = handle;
    return c;
}

// Frees the whole stack together with its last cell, so the global pointer is null whenever no
// chunk is open and the next push starts afresh.
void removecell(int i)
{
    kq_xarray_deletecell(stack(), i);
    if (nbcell() == 0) {
        kq_xarray_free(stack());
        stack() = nullptr;
    }
}

// Adds n to the size of each matching cell of the handle, not just the innermost, because a
// parent's length includes its children. Say a parent and then a child are opened and 4 bytes
// written: the child counts 8 + 4 = 12, the parent 8 + 12 = 20.
void grow(int handle, int n, uint32_t kind)
{
    int count = nbcell();
    auto *c = count > 0 ? cellat(0) : nullptr;
    // The sum is done unsigned so that passing 2^31 wraps instead of being undefined signed
    // overflow.
    for (int i = 0; i < count; i++)
        if (c[i].handle == handle && (c[i].flags & kind) != 0)
            c[i].size = static_cast<int32_t>(static_cast<uint32_t>(c[i].size) + static_cast<uint32_t>(n));
}

// Bytes between the handle's position and its end; 0 for a bad handle.
int64_t leftinfile(int handle)
{
    if (handle < 0 || handle >= ptr_tfileglobal.nbhandle)
        return 0;
    const kq_tfilehandle &s = ptr_tfileglobal.handles[handle];
    // Subtracted in 64 bits, and a position beyond the size counts as nothing left.
    int64_t left = static_cast<int64_t>(s.size) - s.position;
    return left > 0 ? left : 0;
}

// A 4-byte tag from at most 4 characters of the caller's text.
void maketag(char *out, const char *tag)
{
    // Clearing first pads a short tag with zeros: "ab" is stored as a, b, 0, 0. A longer tag is
    // cut to its first 4 characters, while foldedtag refuses such a tag when it is searched for.
    std::memset(out, 0, kq_filechunck_tagsize);
    for (int i = 0; tag != nullptr && i < kq_filechunck_tagsize && tag[i] != 0; i++)
        out[i] = tag[i];
}

// The tag as the stored one must read to match it, A to Z folded: the
// characters up to its terminator, zeros after; false for a tag of more
// than 4 characters, which no stored tag matches.
bool foldedtag(uint8_t *out, const char *tag)
{
    std::memset(out, 0, kq_filechunck_tagsize);
    for (int i = 0; tag[i] != 0; i++) {
        if (i == kq_filechunck_tagsize)
            return false;
        auto u = static_cast<uint8_t>(tag[i]);
        out[i] = u >= 'A' && u <= 'Z' ? static_cast<uint8_t>(u + ('a' - 'A')) : u;
    }
    return true;
}

// The stored tag read as a string (cut at its first zero) and folded
// equals the folded wanted one: kq_str_cmpcase's match, without a call per
// byte.
bool sametag(const char *stored, const uint8_t *wanted)
{
    // Once a zero has been seen, the remaining stored bytes count as zero whatever they hold,
    // which matches the zero padding made by foldedtag.
    bool ended = false;
    for (int i = 0; i < kq_filechunck_tagsize; i++) {
        auto u = static_cast<uint8_t>(stored[i]);
        ended = ended || u == 0;
        uint8_t f = ended ? 0 : (u >= 'A' && u <= 'Z' ? static_cast<uint8_t>(u + ('a' - 'A')) : u);
        if (f != wanted[i])
            return false;
    }
    return true;
}

// A plain range test, so it relies on the crunch levels being consecutive numbers from store to
// multiple.
bool validlevel(int level)
{
    return level >= kq_crunch_typestore && level <= kq_crunch_typemultiple;
}

// ---- typed values ----

template <typename Stored> int writevalue(int handle, Stored value)
{
    // Stored fixes both the width and the conversion, so the callers below choose the file format
    // by the type they cast to.
    return kq_filechunck_writecpu(handle, &value, static_cast<int>(sizeof value));
}

// Read through a local of the stored width, then converted; a destination
// without an open read chunk stays untouched.
template <typename Stored, typename Value> int readvalue(int handle, Value *value)
{
    // Starts at zero because the result of the read is not checked: after a short read the bytes
    // that did not arrive stay zero.
    Stored local{};
    if (value == nullptr || !hasopen(handle, kq_filechunck_flagread))
        return 0;
    kq_file_read(handle, &local, static_cast<int>(sizeof local));
    *value = static_cast<Value>(local);
    // The width is returned even when the file delivered less; 0 means only that the read was
    // refused.
    return static_cast<int>(sizeof local);
}

// ---- crunched blocks, shared by the chunk and the plain-file forms ----

template <bool chunk> int putbytes(int handle, const void *buffer, int n)
{
    // Only the chunk form goes through kq_filechunck_write and so enlarges the open write chunks.
    // Bytes put by the plain form while a write chunk is open are missing from its length unless
    // kq_filechunck_update adds them.
    return chunk ? kq_filechunck_write(handle, buffer, n) : kq_file_write(handle, buffer, n);
}

// The plain-file forms need no open chunk, so their gate is always open.
template <bool chunk> bool gate(int handle, uint32_t kind)
{
    return !chunk || hasopen(handle, kind);
}

// The stream of n source bytes, behind its int32 length when sized.
template <bool chunk> int writeblock(int handle, int n, const void *source, int level, bool sized)
{
    // Arguments are checked before a byte goes out, so a refused call leaves the file and the
    // chunk sizes unchanged. An empty block is allowed, even with a null source.
    if (!gate<chunk>(handle, kq_filechunck_flagwrite) || n < 0 || (source == nullptr && n > 0) ||
        !validlevel(level))
        return 0;
    // Stored data needs no scratch buffer and goes out as it is. The result is n here and the
    // packed size below; neither counts the 4 bytes of a length field.
    if (level == kq_crunch_typestore) {
        if (sized) {
            int32_t k = n;
            putbytes<chunk>(handle, &k, static_cast<int>(sizeof k));
        }
        putbytes<chunk>(handle, source, n);
        return n;
    }
    // Packing goes to a buffer first because the length field precedes the stream and is known
    // only once packing is done.
    auto *packed = static_cast<uint8_t *>(kq_scratchbuffer_alloc(kq_crunch_getsize(n)));
    if (packed == nullptr)
        return 0;
    // Gives the packer a valid address to start from when n is 0 and source may be null.
    uint8_t none = 0;
    auto *from = n > 0 ? const_cast<uint8_t *>(static_cast<const uint8_t *>(source)) : &none;
    // Passed by address: it goes in as the source length and is used afterwards as the packed
    // length.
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
    // From here n > 0 implies a usable destination, which is what the later tests of n rely on. A
    // null destination turns the call into a skip over the packed bytes.
    if (destination == nullptr || n < 0)
        n = 0;
    // Tested before the allocation below, so a damaged size field cannot ask for more memory than
    // the file has bytes left. A refusal does not move the position, which stays at the first
    // packed byte.
    if (!validlevel(level) || packed < 0 || packed > leftinfile(handle)) {
        if (n > 0)
            std::memset(destination, 0, static_cast<size_t>(n));
        return 0;
    }
    if (level == kq_crunch_typestore) {
        // With 100 stored bytes and room for 60, 60 are read and the seek passes over the other
        // 40, so the next field starts where it should. With fewer stored than n, the tail of the
        // destination is not touched.
        int m = packed < n ? packed : n;
        int got = m > 0 ? kq_file_read(handle, destination, m) : 0;
        if (packed > m)
            kq_file_seek(handle, packed - m, 1);
        return got;
    }
    uint8_t none = 0;
    auto *buffer = packed > 0 ? static_cast<uint8_t *>(kq_scratchbuffer_alloc(packed)) : &none;
    // Without a buffer the block is still passed over, so whatever is stored behind it can be
    // read.
    if (buffer == nullptr) {
        kq_file_seek(handle, packed, 1);
        if (n > 0)
            std::memset(destination, 0, static_cast<size_t>(n));
        return 0;
    }
    // The packed bytes are read even when n is 0, since that is what moves the position behind the
    // block.
    int got = packed > 0 ? kq_file_read(handle, buffer, packed) : 0;
    if (n > 0) {
        // The unpacker is bounded on both sides: its input ends at the bytes really read, not at
        // the stored size, and its output ends at n.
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
    // Up to 512 bytes unpack straight into the caller's buffer. The terminator goes behind the
    // data or at index 511, whichever is lower: field length 4 ("abc" and its zero) writes index
    // 4, field length 512 writes index 511.
    if (destination != nullptr && length <= kq_filechunck_stringsize) {
        readblock(handle, packed, length, destination, level);
        destination[length < kq_filechunck_stringmax ? length : kq_filechunck_stringmax] = 0;
        return;
    }
    // A longer string is unpacked whole in scratch memory and then cut, because the destination
    // cannot hold it. This path also serves a null destination, where the only effect is to move
    // past the string.
    auto *whole = static_cast<char *>(kq_scratchbuffer_alloc(length));
    // If the allocation failed, n is 0 and the packed bytes are still consumed.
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
    // A partly delivered field gives 0 rather than a number built from some of its bytes; as a
    // length, 0 leads to an empty block.
    if (kq_file_read(handle, &v, static_cast<int>(sizeof v)) != static_cast<int>(sizeof v))
        return 0;
    return static_cast<int>(v);
}

template <bool chunk> int readpackeddatablock(int handle, int n, void *destination, int level)
{
    if (!gate<chunk>(handle, kq_filechunck_flagread))
        return 0;
    // The int32 in front of the stream is the packed size. The unpacked size is not stored here,
    // so the caller has to know n.
    int packed = readfield<int32_t>(handle);
    return readblock(handle, packed, n, destination, level);
}

template <bool chunk> int writepackedstringblock(int handle, const char *string)
{
    if (!gate<chunk>(handle, kq_filechunck_flagwrite))
        return 0;
    const char *s = string != nullptr ? string : "";
    // The terminating zero is counted and packed with the text, so a null or empty string is
    // stored with length 1.
    int length = kq_str_getsize(s) + 1;
    auto stored = static_cast<uint16_t>(length);
    putbytes<chunk>(handle, &stored, static_cast<int>(sizeof stored));
    // Layout is a uint16 unpacked length, an int32 packed size, then the stream. The result adds
    // up the uint16 and the stream only: with 10 packed bytes it is 12, while 16 bytes went out.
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
    // This is 2 plus the unpacked length, not the number of bytes consumed from the file. The v21
    // reader returns its consumed bytes instead.
    return static_cast<int>(sizeof(uint16_t)) + length;
}

} // namespace

// ---- chunks ----

void kq_filechunck_openwrite(int handle, const char *tag)
{
    // The cell is pushed before grow runs below, so the new chunk counts its own header as well as
    // adding it to its parents.
    kq_tfilechunckcell *c = push(handle, kq_filechunck_flagwrite);
    // Taken before anything is written: this is the position of the tag, and close finds the
    // length field from it.
    int start = kq_file_getpos(handle);
    if (c != nullptr)
        c->start = start;
    char t[kq_filechunck_tagsize];
    maketag(t, tag);
    kq_file_write(handle, t, kq_filechunck_tagsize);
    // The second copy of the tag only holds the place of the length field, which
    // kq_filechunck_close overwrites with the final size.
    kq_file_write(handle, t, kq_filechunck_tagsize);
    grow(handle, kq_filechunck_headersize, kq_filechunck_anykind);
}

// Ends the innermost chunk of the handle, of either kind. For a write chunk the result is its full
// size with header. For a read chunk it is the offset to pass to the next kq_filechunck_openread:
// relative to the parent's payload, or the absolute end when no parent is open. It returns 0 when
// nothing is open.
int kq_filechunck_close(int handle)
{
    int i = innermost(handle, kq_filechunck_anykind);
    if (i < 0)
        return 0;
    // A copy, because removecell deletes the cell, and possibly the whole stack, while the values
    // are still needed.
    kq_tfilechunckcell c = *cellat(i);
    if ((c.flags & kq_filechunck_flagwrite) != 0) {
        // The current end of writing is remembered and restored around the patch, so that the next
        // chunk or the parent's remaining data continues there.
        int back = kq_file_getpos(handle);
        int64_t length = static_cast<int64_t>(c.start) + kq_filechunck_lengthoffset;
        kq_file_seek(handle, length < INT32_MAX ? static_cast<int>(length) : INT32_MAX, 0);
        kq_file_writeint(handle, c.size);
        kq_file_seek(handle, back, 0);
        removecell(i);
        return c.size;
    }
    removecell(i);
    // Looked up after the removal, so this is the parent and not the chunk just closed.
    int p = innermost(handle, kq_filechunck_anykind);
    if (p < 0)
        return c.end;
    // With a parent at 100 and a child ending at 140, the result is 140 - 100 - 8 = 32. The next
    // openread adds the parent's payload start 108 and lands on 140 again.
    int64_t next = static_cast<int64_t>(c.end) - cellat(p)->start - kq_filechunck_headersize;
    return next > 0 ? static_cast<int>(next) : 0;
}

// Searches the siblings from offset for a tag and opens the first match, leaving the position at
// its payload. Inside an open chunk, offset counts from that chunk's payload; otherwise it is a
// file position and size is the limit. The result is the match's absolute start, or -1 with no
// chunk opened. The position is then wherever the search stopped, which does not disturb a later
// openread because it seeks first.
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
    uint8_t wanted[kq_filechunck_tagsize];
    bool matchable = foldedtag(wanted, tag);
    kq_file_seek(handle, static_cast<int>(p), 0);
    for (;;) {
        // Header position of the candidate, in 64 bits so that adding a damaged length cannot
        // overflow.
        int64_t at = kq_file_getpos(handle);
        kq_tfilechunckheader header{};
        kq_filechunck_nbheaderread++;
        if (kq_file_read(handle, &header, kq_filechunck_headersize) != kq_filechunck_headersize)
            return -1;
        int32_t length = header.length;
        if (matchable && sametag(header.tag, wanted)) {
            // Shorter than its header, close would give no next sibling;
            // past its parent or the file, its reads would leave both.
            if (length < kq_filechunck_headersize || at + length > bound)
                return -1;
            kq_tfilechunckcell *c = push(handle, kq_filechunck_flagread);
            if (c == nullptr)
                return -1;
            c->start = static_cast<int32_t>(at);
            // The end is exclusive: the position of the first byte behind the chunk.
            c->end = static_cast<int32_t>(at + length);
            return c->start;
        }
        // A positive length moves the search forward by at least one byte, so it cannot loop for
        // ever; zero or less would repeat or go back.
        if (length <= 0)
            return -1;
        // The length includes the header, which has already been read. For a length of 40 at
        // position 100 the read stopped at 108, and moving on by 32 reaches 140.
        kq_file_seek(handle, length - kq_filechunck_headersize, 1);
        if (static_cast<int64_t>(kq_file_getpos(handle)) + kq_filechunck_headersize >= bound)
            return -1;
    }
}

// The search of kq_filechunck_openread done on bytes already in memory, where bytes holds the file
// from position base up to limit. It returns 1 with the match's start and end, 0 when the search
// ends without one, and -1 when the next header is not fully inside the held bytes, so that they
// cannot decide. No chunk is opened, the file position does not move and the header counter is not
// raised.
int kq_filechunck_findheldon(const uint8_t *bytes, int64_t base, int64_t limit, int64_t parentstart,
                             int64_t parentend, int size, const char *tag, int64_t offset, int64_t *start,
                             int64_t *end)
{
    int64_t floor = parentstart + kq_filechunck_headersize;
    int64_t p = floor + offset;
    int64_t bound = parentend;
    if (tag == nullptr || p >= bound || bound > size || p < floor)
        return 0;
    // A tag of four characters matches a stored one of the same bytes; the
    // folded tag is made only once a stored one is not.
    bool four = tag[0] != 0 && tag[1] != 0 && tag[2] != 0 && tag[3] != 0 && tag[4] == 0;
    uint8_t wanted[kq_filechunck_tagsize];
    bool folded = false;
    bool matchable = true;
    bool plain = false;
    for (;;) {
        // Checked for every candidate, since a skip can leave the held range in either direction
        // of the test: before base at the start, past limit later on.
        if (p < base || p + kq_filechunck_headersize > limit)
            return -1;
        kq_tfilechunckheader header{};
        std::memcpy(&header, bytes + (p - base), sizeof header);
        int32_t length = header.length;
        bool same = four && std::memcmp(header.tag, tag, kq_filechunck_tagsize) == 0;
        // Folding is put off until the first stored tag that differs, so a search whose first
        // candidate matches byte for byte never pays for it.
        if (!same && !folded) {
            folded = true;
            matchable = foldedtag(wanted, tag);
            // Without a lower-case letter in the tag, a stored tag without
            // a lower-case letter or a zero folds to it only when it is the
            // same bytes.
            plain = four;
            for (int i = 0; i < kq_filechunck_tagsize && plain; i++)
                plain = !(tag[i] >= 'a' && tag[i] <= 'z');
        }
        // Skips the folded comparison where it cannot succeed. Wanting "LIST", a stored "DATA" has
        // no lower-case letter or zero and is rejected at once, while a stored "list" goes on to
        // sametag and matches.
        if (!same && matchable) {
            bool folds = !plain;
            for (int i = 0; i < kq_filechunck_tagsize && !folds; i++)
                folds = header.tag[i] == 0 || (header.tag[i] >= 'a' && header.tag[i] <= 'z');
            same = folds && sametag(header.tag, wanted);
        }
        if (same) {
            // The first chunk with the tag decides: if its length is impossible the search fails,
            // and later siblings of the same tag are not tried.
            if (length < kq_filechunck_headersize || p + length > bound)
                return 0;
            *start = p;
            *end = p + length;
            return 1;
        }
        if (length <= 0)
            return 0;
        // A skip past the file's end ends the search as a seek there would.
        p += length;
        if (p + kq_filechunck_headersize >= bound)
            return 0;
    }
}

// Compares a stored 4-byte tag as the chunk searches do: ASCII case is ignored, a short tag
// matches its zero-padded form, and a null tag or one of more than 4 characters matches nothing.
bool kq_filechunck_istag(const char *stored, const char *tag)
{
    uint8_t wanted[kq_filechunck_tagsize];
    return tag != nullptr && foldedtag(wanted, tag) && sametag(stored, wanted);
}

int64_t kq_filechunck_getnbheaderread()
{
    return kq_filechunck_nbheaderread;
}

// Reports on the outermost chunk of the handle, however deep the nesting is. For a write chunk
// that is the number of bytes counted so far, headers included.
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

// Counts n bytes into the open write chunks without writing them. The chunk writers call it after
// each write; code that puts bytes into a chunk by another route has to do so too.
void kq_filechunck_update(int handle, int n)
{
    grow(handle, n, kq_filechunck_flagwrite);
}

// An open read chunk is required, but position and mode go to the file unchanged: origin 0 means
// the start of the file, not of the chunk, and nothing confines the target to the chunk.
void kq_filechunck_seek(int handle, int position, int mode)
{
    if (hasopen(handle, kq_filechunck_flagread))
        kq_file_seek(handle, position, mode);
}

// 0 also stands for no open read chunk, so the result alone does not tell that from a chunk at the
// start of the file.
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

// Drops the handle's cells without patching any length, so a write chunk still open keeps its
// provisional header. It runs downwards because a deletion shifts only cells already visited, and
// the stack can be freed only once index 0 is reached.
void kq_filechunck_purge(int handle)
{
    for (int i = nbcell() - 1; i >= 0; i--)
        if (cellat(i)->handle == handle)
            removecell(i);
}

// Returns the count asked for even if the file delivered less, so 0 means refused and not end of
// file. The chunk's end is not checked here; callers stay within kq_filechunck_getpayloadsize.
int kq_filechunck_read(int handle, void *buffer, int n)
{
    if (n <= 0 || !hasopen(handle, kq_filechunck_flagread))
        return 0;
    kq_file_read(handle, buffer, n);
    return n;
}

const void *kq_filechunck_readinplace(int handle, int n)
{
    return n > 0 && hasopen(handle, kq_filechunck_flagread) ? kq_file_readinplace(handle, n) : nullptr;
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
    // Counted with the requested n, whatever the file layer reports about the write.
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
// Read as int32 like the signed form: the destination is an int, so the same 32 bits arrive and
// 0xFFFFFFFF shows as -1.
int kq_filechunck_readuint32(int handle, int *value) { return readvalue<int32_t>(handle, value); }
// Writes a complete 12-byte child chunk: 8 bytes of header and the int32.
void kq_filechunck_writechildint(int handle, const char *tag, int value)
{
    kq_filechunck_openwrite(handle, tag);
    kq_filechunck_writeint32(handle, value);
    kq_filechunck_close(handle);
}

// Finds the first child with the tag in the current chunk, reads its value and closes it again, so
// the chunk nesting is as before. limit is the size given to openread. When 0 is returned *value
// is untouched, which lets callers preset a default.
int kq_filechunck_readchildint(int handle, int limit, const char *tag, int *value)
{
    if (kq_filechunck_openread(handle, limit, tag, 0) < 0)
        return 0;
    int v = 0;
    kq_filechunck_readint32(handle, &v);
    *value = v;
    kq_filechunck_close(handle);
    return 1;
}

// Bytes between the header and the end of the innermost read chunk, wherever the position is now.
// Call it only while a read chunk is open.
int kq_filechunck_getpayloadsize(int handle)
{
    return kq_filechunck_getcurrentend(handle) - kq_filechunck_getcurrentstart(handle) - kq_filechunck_headersize;
}

// The 64-bit names keep 4 bytes in the file, as in the plain-file layer, so the int64 and int32
// forms are interchangeable on disk.
int kq_filechunck_writeint64(int handle, int value) { return writevalue(handle, static_cast<int32_t>(value)); }
int kq_filechunck_readint64(int handle, int *value) { return readvalue<int32_t>(handle, value); }
int kq_filechunck_readuint64(int handle, int *value) { return readvalue<int32_t>(handle, value); }
int kq_filechunck_writeint(int handle, int value) { return writevalue(handle, static_cast<int32_t>(value)); }
int kq_filechunck_readint(int handle, int *value) { return readvalue<int32_t>(handle, value); }
int kq_filechunck_writelong(int handle, long value)
{
    // Only the low 32 bits are kept. kq_filechunck_readlong goes through int32, so -1 comes back
    // as -1 even where long has 64 bits.
    return writevalue(handle, static_cast<uint32_t>(static_cast<unsigned long>(value)));
}
int kq_filechunck_readlong(int handle, long *value) { return readvalue<int32_t>(handle, value); }
int kq_filechunck_writevoid(int handle, const void *value)
{
    // Keeps the low 32 bits of the address; the reader widens them with zeros, so the value can
    // serve as an identifier but not as a pointer to follow.
    return writevalue(handle, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value)));
}
int kq_filechunck_readvoid(int handle, void **value)
{
    uintptr_t word = 0;
    int r = readvalue<uint32_t>(handle, &word);
    // The read result guards the assignment, so a refused read leaves *value as it was.
    if (r != 0)
        *value = reinterpret_cast<void *>(word);
    return r;
}
int kq_filechunck_writefloat(int handle, float value) { return writevalue(handle, value); }
int kq_filechunck_readfloat(int handle, float *value) { return readvalue<float>(handle, value); }
int kq_filechunck_writefloat32(int handle, float value) { return writevalue(handle, value); }
int kq_filechunck_readfloat32(int handle, float *value) { return readvalue<float>(handle, value); }
// Widened to 8 bytes in the file; the reader narrows the double back to a float.
int kq_filechunck_writefloat64(int handle, float value) { return writevalue(handle, static_cast<double>(value)); }
int kq_filechunck_readfloat64(int handle, float *value) { return readvalue<double>(handle, value); }

int kq_filechunck_writestring(int handle, const char *buffer)
{
    if (buffer == nullptr)
        return 0;
    // Writes all 512 bytes whatever the string's length, so buffer must really be that large and
    // not just a shorter literal.
    return kq_filechunck_write(handle, buffer, kq_filechunck_stringsize);
}

// A stored buffer without its terminator would run past the buffer in
// every later string operation.
int kq_filechunck_readstring(int handle, char *buffer)
{
    if (buffer == nullptr || !hasopen(handle, kq_filechunck_flagread))
        return 0;
    // After a short read the terminator goes right behind the last byte that arrived, which keeps
    // old buffer content from showing up as text.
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

// Older layout: uint16 unpacked length, uint16 packed size, then the stream at the v21 level. The
// result is the number of bytes the layout takes, 4 plus the packed size.
int kq_filechunck_readpackedstringv21(int handle, char *destination)
{
    if (!hasopen(handle, kq_filechunck_flagread))
        return 0;
    int length = readfield<uint16_t>(handle);
    int packed = readfield<uint16_t>(handle);
    readstringblock(handle, length, packed, destination, kq_filechunck_v21stringlevel);
    return 2 * static_cast<int>(sizeof(uint16_t)) + packed;
}

// Chooses the stored layout by file version: the fixed 512-byte buffer before
// kq_filechunck_versionpackedstring, then the v21 form, and the current packed form from
// kq_filechunck_versionpackedstring6 on. Each layout moves the position differently, so a wrong
// version misplaces everything read afterwards.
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

// Reads an int32 length and then that many characters without a stored terminator. The length is
// clamped to 0 .. 511, and what lies beyond is left unread: a length of 600 reads 511 characters,
// returns 515 and leaves the position 89 bytes before the string's end.
int kq_filechunck_readlengthstring(int handle, char *destination)
{
    if (destination == nullptr || !hasopen(handle, kq_filechunck_flagread))
        return 0;
    int n = 0;
    kq_filechunck_readint32(handle, &n);
    n = n < 0 ? 0 : (n > kq_filechunck_stringmax ? kq_filechunck_stringmax : n);
    // Filling with zeros first supplies the terminator behind a short string.
    std::memset(destination, 0, kq_filechunck_stringsize);
    int got = kq_filechunck_read(handle, destination, n);
    destination[kq_filechunck_stringmax] = 0;
    return 4 + got;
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

// ---- XML reader and writer ----

namespace {

// Short local names for the element kinds. The writer accepts kinds by the range xnone to xend, so
// their numbers must stay between those two.
constexpr int xnone = kq_filechunck_xmltypenone;
constexpr int xtag = kq_filechunck_xmltypetag;
constexpr int xendtag = kq_filechunck_xmltypeendtag;
constexpr int xattribute = kq_filechunck_xmltypeattribute;
constexpr int xvalue = kq_filechunck_xmltypeattributevalue;
constexpr int xtext = kq_filechunck_xmltypetext;
constexpr int xrawtext = kq_filechunck_xmltyperawtext;
constexpr int xcomment = kq_filechunck_xmltypecomment;
constexpr int xcdata = kq_filechunck_xmltypecdata;
constexpr int xend = kq_filechunck_xmltypeend;

constexpr int kq_filechunck_xmlbuffermax = kq_filechunck_stringsize - 1;
constexpr char kq_filechunck_xmlindent[] = "  ";

bool xmlreading(const kq_txml *xml)
{
    return xml != nullptr && xml->mode == kq_filechunck_xmlmoderead;
}

bool xmlwriting(const kq_txml *xml)
{
    return xml != nullptr && xml->mode == kq_filechunck_xmlmodewrite;
}

// ---- the stack of open names: cells hold a heap copy each ----

char *&xmlnameat(kq_txarray *stack, int i)
{
    return *static_cast<char **>(kq_xarray_getcell(stack, i, 0));
}

int xmldepth(const kq_txml *xml)
{
    return kq_xarray_getnbcell(xml->tagstack);
}

// Gives "" at top level, so callers can compare or copy the result without testing the depth.
const char *xmlinnermost(const kq_txml *xml)
{
    int n = xmldepth(xml);
    return n > 0 ? xmlnameat(xml->tagstack, n - 1) : "";
}

// Pushes its own copy, cut at 511 characters, because the name usually sits in a buffer that the
// next element overwrites. The copy is freed again when the stack takes no cell.
void xmlpushname(kq_txarray *stack, const char *name)
{
    auto n = static_cast<int>(strnlen(name, kq_filechunck_xmlbuffermax));
    auto *copy = static_cast<char *>(kq_mem_alloc(static_cast<unsigned>(n + 1)));
    if (copy == nullptr)
        return;
    std::memcpy(copy, name, static_cast<size_t>(n));
    copy[n] = 0;
    auto **cell = static_cast<char **>(kq_xarray_insertcellend(stack));
    if (cell == nullptr) {
        kq_mem_dealloc(copy);
        return;
    }
    *cell = copy;
}

void xmlpopname(kq_txarray *stack)
{
    int n = kq_xarray_getnbcell(stack);
    if (n <= 0)
        return;
    kq_mem_dealloc(xmlnameat(stack, n - 1));
    kq_xarray_deletecellend(stack);
}

void xmlfreestack(kq_txarray *stack)
{
    if (stack == nullptr)
        return;
    for (int i = kq_xarray_getnbcell(stack) - 1; i >= 0; i--)
        kq_mem_dealloc(xmlnameat(stack, i));
    kq_xarray_free(stack);
}

// Copies the names too, not only the pointers: reading on pops and frees names of the live stack
// while a saved state still needs them.
kq_txarray *xmlcopystack(kq_txarray *stack)
{
    kq_txarray *copy = kq_xarray_newarray(static_cast<int>(sizeof(char *)));
    int n = kq_xarray_getnbcell(stack);
    for (int i = 0; i < n && copy != nullptr; i++)
        xmlpushname(copy, xmlnameat(stack, i));
    return copy;
}


// Whether name begins with prefix, A-Z folded.
bool xmlsameprefix(const char *name, const char *prefix)
{
    for (; *prefix != 0; name++, prefix++) {
        int a = static_cast<unsigned char>(*name);
        int b = static_cast<unsigned char>(*prefix);
        if (a >= 'a' && a <= 'z')
            a -= 'a' - 'A';
        if (b >= 'a' && b <= 'z')
            b -= 'a' - 'A';
        if (a != b)
            return false;
    }
    return true;
}

bool xmlsamename(const char *a, const char *b)
{
    return kq_str_cmpcase(a, b) == 0;
}

// A bounded text: bytes beyond 511 characters are dropped, and so is a
// NUL, which the string could not hold.
struct kq_txmltext {
    char *s;
    int n;

    void clear()
    {
        n = 0;
        s[0] = 0;
    }
    // Sets the terminator after each byte, so the text can be compared as a string at any moment,
    // which marker detection and lookahead depend on.
    void add(int c)
    {
        if (c == 0 || n >= kq_filechunck_xmlbuffermax)
            return;
        s[n++] = static_cast<char>(c);
        s[n] = 0;
    }
    void add(const char *t)
    {
        while (*t != 0)
            add(static_cast<unsigned char>(*t++));
    }
    bool endswith(const char *t) const
    {
        auto k = static_cast<int>(std::strlen(t));
        return n >= k && std::memcmp(s + n - k, t, static_cast<size_t>(k)) == 0;
    }
};

// One call of the reader: P the kind returned before, T the kind being
// built, Q the open quote (0 none).
struct kq_txmlread {
    kq_txml *xml;
    int p;
    int t;
    int q;
    kq_txmltext b;
    bool done;
};

// The next byte, or -1 at the size taken at open (or when the file ends
// early, which then counts as that end).
int xmlgetbyte(kq_txml *xml)
{
    if (xml->position >= xml->size)
        return -1;
    uint8_t c = 0;
    if (kq_file_read(xml->handle, &c, 1) != 1) {
        // Moving the position to the size makes later calls report the end at once instead of
        // trying the file again.
        xml->position = xml->size;
        return -1;
    }
    xml->position++;
    return c;
}

// The record's position and the file's must move together: pushback and lookahead compute absolute
// targets from the record.
void xmlseek(kq_txml *xml, int position)
{
    xml->position = position;
    kq_file_seek(xml->handle, position, 0);
}

// The byte just read is read again by the next call.
void xmlpushback(kq_txmlread &r)
{
    // Stepping back one byte lets the next call see the delimiter with a fresh kind. That call
    // needs it: a ">" after a tag name, for example, is what ends the attributes.
    xmlseek(r.xml, r.xml->position - 1);
    r.done = true;
}

void xmlappend(kq_txmlread &r, int c)
{
    r.b.add(c);
    // Comments and CDATA start like a tag, so the buffer is checked after each character: "<!--"
    // becomes a comment on its second dash, and the buffer is emptied so the marker is not part of
    // the text.
    if (r.t != xtag)
        return;
    // The markers are read as a tag name until they are complete.
    if (xmlsamename(r.b.s, "!--")) {
        r.t = xcomment;
        r.b.clear();
    } else if (xmlsamename(r.b.s, "![CDATA[")) {
        r.t = xcdata;
        r.b.clear();
    }
}

bool xmlistextual(int t)
{
    return t == xtext || t == xcomment || t == xcdata;
}

// Blanks before an element are dropped, runs of blanks inside a quoted value or text shrink to one
// space, and a line feed ends a value or a text. Blanks between "<" and the tag name are ignored.
void xmlspace(kq_txmlread &r, int c)
{
    switch (r.t) {
    case xnone:
    case xendtag:
        return;
    case xtag:
        r.done = r.b.n > 0;
        return;
    case xattribute:
        r.done = true;
        return;
    case xvalue:
        if (c != '\n' && r.q != 0) {
            if (!r.b.endswith(" "))
                r.b.add(' ');
            return;
        }
        r.done = true;
        return;
    default:
        if (c == '\n') {
            r.done = true;
        } else if (!r.b.endswith(" ")) {
            // A long text is handed out in pieces, split only at a blank, which is itself dropped.
            // The next call goes on with the rest as another text element.
            if (r.b.n > kq_filechunck_xmltextsplit)
                r.done = true;
            else
                r.b.add(' ');
        }
        return;
    }
}

// A "<" inside text: the end tag of the current element ends the text and
// is read again by the next call; any other markup joins the text.
void xmllookahead(kq_txmlread &r)
{
    kq_txml *xml = r.xml;
    // Position of the "<" itself, where reading resumes if this proves to be the end tag.
    int at = xml->position - 1;
    char rawbuffer[kq_filechunck_stringsize];
    char namebuffer[kq_filechunck_stringsize];
    kq_txmltext raw{rawbuffer, 0};
    kq_txmltext name{namebuffer, 0};
    raw.clear();
    name.clear();
    // raw collects every byte as read, so that markup which is not the end tag can be returned to
    // the text unchanged; name leaves out blanks and slashes for the comparison.
    raw.add('<');
    bool slash = false;
    for (;;) {
        int c = xmlgetbyte(xml);
        // At the end of the file the unfinished markup is discarded and the text before it is
        // returned.
        if (c < 0) {
            r.done = true;
            return;
        }
        raw.add(c);
        if (c == ' ' || c == '\t')
            continue;
        if (c == '/') {
            slash = true;
            continue;
        }
        if (c == '>') {
            if (slash && xmlsamename(name.s, xml->tag)) {
                xmlseek(xml, at);
                r.done = true;
                return;
            }
            r.b.add(raw.s);
            return;
        }
        name.add(c);
        // Stops at the first character that cannot belong to the current tag's name, so no more
        // than needed is taken from the text before normal reading goes on.
        if (!xmlsameprefix(xml->tag, name.s)) {
            r.b.add(raw.s);
            return;
        }
    }
}

void xmlless(kq_txmlread &r)
{
    switch (r.t) {
    case xnone:
        r.t = xtag;
        return;
    case xtag:
        return;
    case xendtag:
    case xattribute:
        xmlpushback(r);
        return;
    case xvalue:
        if (r.q != 0)
            r.b.add('<');
        else
            xmlpushback(r);
        return;
    case xtext:
        xmllookahead(r);
        return;
    default:
        r.b.add('<');
        return;
    }
}

// "<a/>" takes two calls: the slash after the name is pushed back and ends the tag, and the next
// call, seeing a slash right after a tag, returns the end tag. Empty elements thus produce the
// same tag and end tag pair as "<a></a>".
void xmlslash(kq_txmlread &r)
{
    switch (r.t) {
    case xnone:
        if (r.p == xtag || r.p == xattribute || r.p == xvalue) {
            r.t = xendtag; // the "/>" of an empty element
            r.done = true;
        } else {
            r.t = xtext;
            r.b.add('/');
        }
        return;
    case xtag:
        if (r.b.n == 0)
            r.t = xendtag;
        else
            xmlpushback(r);
        return;
    case xendtag:
    case xattribute:
        xmlpushback(r);
        return;
    case xvalue:
        if (r.q != 0)
            r.b.add('/');
        else
            xmlpushback(r);
        return;
    default:
        r.b.add('/');
        return;
    }
}

void xmlgreater(kq_txmlread &r)
{
    switch (r.t) {
    case xnone:
        if (xmlistextual(r.p)) {
            r.t = r.p; // a line continued after a line feed
            r.b.add('>');
        } else {
            // The ">" that closes a tag yields no element of its own. Clearing p makes the
            // characters that follow start a text instead of an attribute.
            r.p = xnone;
        }
        return;
    case xtag:
    case xendtag:
    case xattribute:
        xmlpushback(r);
        return;
    case xvalue:
        if (r.q != 0) {
            r.b.add('>');
            r.done = true;
        } else {
            xmlpushback(r);
        }
        return;
    case xcomment:
        // The closing dashes are already in the buffer when ">" arrives, so they remain at the end
        // of the returned comment; CDATA keeps its "]]" in the same way.
        if (r.b.endswith("--"))
            r.done = true;
        else
            r.b.add('>');
        return;
    case xcdata:
        if (r.b.endswith("]]"))
            r.done = true;
        else
            r.b.add('>');
        return;
    default:
        r.b.add('>');
        return;
    }
}

// Both quote characters; the other one is dropped inside a value.
void xmlquote(kq_txmlread &r, int c)
{
    switch (r.t) {
    case xnone:
        if (c == '"' && r.p == xtag) {
            r.t = xattribute;
        } else if (c == '"' && r.p == xattribute) {
            // An opening quote after an attribute name starts the value and is remembered, which
            // lets blanks, slashes and "<" stand inside it.
            r.t = xvalue;
            r.q = c;
        } else if (c == '"' && r.p == xvalue) {
            r.t = xattribute;
        } else {
            r.t = xtext;
            r.b.add(c);
        }
        return;
    case xtag:
    case xendtag:
    case xattribute:
        return;
    case xvalue:
        // The closing quote ends the value, so that what follows it (the
        // "?" of a declaration) is read as the next element.
        if (r.q == 0) {
            r.q = c;
        } else if (r.q == c) {
            r.q = 0;
            r.done = true;
        }
        return;
    default:
        r.b.add(c);
        return;
    }
}

void xmlequal(kq_txmlread &r)
{
    switch (r.t) {
    case xnone:
        r.t = xtext;
        r.b.add('=');
        return;
    case xtag:
    case xendtag:
    case xattribute:
    case xvalue:
        // The sign itself is consumed. It only ends the attribute name, and the next call knows
        // from p that a value is due.
        r.done = true;
        return;
    default:
        r.b.add('=');
        return;
    }
}

// The first character decides the kind from the element before it: after a tag or a value it
// begins an attribute, after an attribute an unquoted value, and otherwise a text.
void xmlother(kq_txmlread &r, int c)
{
    if (r.t == xnone) {
        if (r.p == xtag || r.p == xvalue)
            r.t = xattribute;
        else if (r.p == xattribute)
            r.t = xvalue; // an unquoted value
        else
            r.t = xtext;
    }
    xmlappend(r, c);
}

// Moves the finished element into the record. tag and tagstack change together here, so tag always
// names the innermost open element as the reader sees it, and the lookahead compares against it.
void xmlfinish(kq_txmlread &r)
{
    kq_txml *xml = r.xml;
    switch (r.t) {
    case xtag:
        kq_str_copy(xml->tag, r.b.s);
        xmlpushname(xml->tagstack, r.b.s);
        break;
    case xendtag:
        // The name written after "</" is not used; an end tag at top level
        // closes nothing and has an empty name.
        kq_str_copy(xml->text, xmlinnermost(xml));
        xmlpopname(xml->tagstack);
        kq_str_copy(xml->tag, xmlinnermost(xml));
        break;
    default:
        break;
    }
    // The attribute name survives its value, so that both can be looked at together after the
    // value is returned; any other kind clears it.
    if (r.t == xattribute)
        kq_str_copy(xml->attribute, r.b.s);
    else if (r.t != xvalue)
        xml->attribute[0] = 0;
    xml->type = r.t;
}

// Reads until one element is done; kinds are only ever returned by it.
int xmlread(kq_txml *xml)
{
    kq_txmlread r{xml, xml->type, xnone, 0, {xml->text, 0}, false};
    r.b.clear();
    while (!r.done) {
        int c = xmlgetbyte(xml);
        // An element cut off by the end of the file is still returned with its kind; the end is
        // reported by the call after it, and by all later ones.
        if (c < 0) {
            if (r.t == xnone)
                r.t = xend;
            break;
        }
        switch (c) {
        case '\r':
            break;
        case ' ':
        case '\t':
        case '\n':
            xmlspace(r, c);
            break;
        case '<':
            xmlless(r);
            break;
        case '/':
            xmlslash(r);
            break;
        case '>':
            xmlgreater(r);
            break;
        case '"':
        case '\'':
            xmlquote(r, c);
            break;
        case '=':
            xmlequal(r);
            break;
        default:
            xmlother(r, c);
            break;
        }
    }
    xmlfinish(r);
    return r.t;
}

// ---- writer ----

void xmlput(kq_txml *xml, const char *s)
{
    kq_file_write(xml->handle, s, static_cast<int>(std::strlen(s)));
}

void xmlindent(kq_txml *xml, int depth)
{
    for (int i = 0; i < depth; i++)
        xmlput(xml, kq_filechunck_xmlindent);
}

// A start tag is written without its ">" so that attributes can follow. The last written kind
// tells whether it is still open.
bool xmlstartopen(const kq_txml *xml)
{
    return xml->type == xtag || xml->type == xattribute || xml->type == xvalue;
}

// Ends an open start tag before content that goes on its own line.
void xmlclosestart(kq_txml *xml)
{
    if (xmlstartopen(xml))
        xmlput(xml, ">\n");
}

// Writes "/>" if nothing followed the start tag, else "</name>". The indent is one less than the
// depth, since the element is still on the stack, and is left out after raw text, so "<a>hi</a>"
// stays on one line.
void xmlwriteendtag(kq_txml *xml, const char *value)
{
    int depth = xmldepth(xml);
    if (xmlstartopen(xml)) {
        xmlput(xml, "/>\n");
    } else if (depth > 0) {
        if (xml->type != xrawtext)
            xmlindent(xml, depth - 1);
        xmlput(xml, "</");
        xmlput(xml, value);
        xmlput(xml, ">\n");
    }
    // A name that differs from the open element is reported, but the element is popped all the
    // same, so the depth keeps following the number of end tags.
    if (depth == 0 || !xmlsamename(value, xmlinnermost(xml))) {
        // With nothing open nothing is written: there is no element to end.
        kq_tstr message;
        kq_str_copy(message, "kq_filechunck_xmlwriteelement() error: kq_filechunck_xmltypeendtag ");
        kq_str_append(message, xmlinnermost(xml));
        kq_str_append(message, "!=");
        kq_str_append(message, value);
        kq_str_append(message, "!");
        kq_sys_interrupt(message, __FILE__, __LINE__);
        if (depth == 0)
            return;
    }
    xmlpopname(xml->tagstack);
    xml->type = xendtag;
}

// Reports elements that were never ended; it does not write their end tags.
void xmlwriteend(kq_txml *xml)
{
    xmlclosestart(xml);
    xml->type = xend;
    int depth = xmldepth(xml);
    if (depth == 0)
        return;
    kq_tstr message;
    kq_str_copy(message, "kq_filechunck_xmlwriteelement() error: ");
    kq_str_appenddec(message, depth);
    kq_str_append(message, " tag still exist!");
    kq_sys_interrupt(message, __FILE__, __LINE__);
}

void xmlfreesaves(kq_txml *xml)
{
    if (xml->saves == nullptr)
        return;
    // Each saved state owns a stack of names, which has to be freed before the array that holds
    // the states.
    for (int i = kq_xarray_getnbcell(xml->saves) - 1; i >= 0; i--)
        xmlfreestack(static_cast<kq_txmlstate *>(kq_xarray_getcell(xml->saves, i, 0))->tagstack);
    kq_xarray_free(xml->saves);
    xml->saves = nullptr;
}

} // namespace

// Null is returned only when the record cannot be allocated. A file that cannot be opened for
// reading gives a record of size 0, whose first element is the end, so callers need no separate
// error path while reading.
kq_txml *kq_filechunck_xmlopen(const char *filename, int mode)
{
    auto *xml = static_cast<kq_txml *>(kq_mem_clearalloc(static_cast<int>(sizeof(kq_txml))));
    if (xml == nullptr)
        return nullptr;
    const char *name = filename != nullptr ? filename : "";
    xml->handle = -1;
    xml->mode = mode;
    xml->type = xnone;
    xml->tagstack = kq_xarray_newarray(static_cast<int>(sizeof(char *)));
    if (mode == kq_filechunck_xmlmoderead) {
        xml->size = kq_file_getsize(name);
        kq_file_open(name, &xml->handle, mode);
        if (xml->handle < 0)
            xml->size = 0;
    } else if (mode == kq_filechunck_xmlmodewrite) {
        // Written beside the old file, which stays until the close.
        kq_str_copy(xml->name, name);
        kq_file_opensave(name, &xml->handle, xml->temporary);
    }
    return xml;
}

// For a writer this is the step that puts the new file in place of the old one; without it the
// target keeps its former content. Saved states still pending are reported and then freed.
void kq_filechunck_xmlclose(kq_txml *xml)
{
    if (xml == nullptr)
        return;
    if (xmlwriting(xml))
        kq_file_closesave(xml->handle, xml->name, xml->temporary);
    else if (xml->handle >= 0)
        kq_file_close(xml->handle);
    xmlfreestack(xml->tagstack);
    if (xml->saves != nullptr) {
        kq_tstr message;
        kq_str_copy(message, "kq_filechunck_xmlclose() error: ");
        kq_str_appenddec(message, kq_xarray_getnbcell(xml->saves));
        kq_str_append(message, " save state still exist!");
        kq_sys_interrupt(message, __FILE__, __LINE__);
        xmlfreesaves(xml);
    }
    kq_mem_dealloc(xml);
}

// The returned string is the record's own text buffer, overwritten by the next read. Test kind for
// the end of the file: null is returned only for a missing record or one not opened for reading.
char *kq_filechunck_xmlreadelement(kq_txml *xml, int *kind)
{
    if (!xmlreading(xml)) {
        if (kind != nullptr)
            *kind = xnone;
        return nullptr;
    }
    int t = xmlread(xml);
    if (kind != nullptr)
        *kind = t;
    return xml->text;
}

// Values are written exactly as given, and the reader does not translate entities either. The
// caller keeps the order tag, attribute, value; content kinds close an open start tag themselves.
// Tag "a", attribute "b", value "c", end tag "a" gives <a b="c"/>.
void kq_filechunck_xmlwriteelement(kq_txml *xml, int kind, const char *value)
{
    if (!xmlwriting(xml) || kind < xnone || kind > xend)
        return;
    const char *v = value != nullptr ? value : "";
    // End tag and end return from inside the switch because their helpers set type themselves; the
    // other kinds fall through to the assignment at the bottom.
    switch (kind) {
    case xnone:
        xml->type = xnone;
        return;
    case xtag:
        xmlclosestart(xml);
        xmlindent(xml, xmldepth(xml));
        xmlput(xml, "<");
        xmlput(xml, v);
        xmlpushname(xml->tagstack, v);
        break;
    case xendtag:
        xmlwriteendtag(xml, v);
        return;
    case xattribute:
        xmlput(xml, " ");
        xmlput(xml, v);
        xmlput(xml, "=");
        break;
    case xvalue:
        xmlput(xml, "\"");
        xmlput(xml, v);
        xmlput(xml, "\"");
        break;
    case xtext:
        xmlclosestart(xml);
        xmlindent(xml, xmldepth(xml));
        xmlput(xml, v);
        xmlput(xml, "\n");
        break;
    // No indent and no line feed are added, so the text keeps the exact spacing the caller gave
    // it.
    case xrawtext:
        if (xmlstartopen(xml))
            xmlput(xml, ">");
        xmlput(xml, v);
        break;
    case xcomment:
        xmlclosestart(xml);
        xmlput(xml, "<!-- ");
        xmlput(xml, v);
        xmlput(xml, " -->\n");
        break;
    case xcdata:
        xmlclosestart(xml);
        xmlindent(xml, xmldepth(xml));
        xmlput(xml, "<![CDATA[");
        xmlput(xml, v);
        xmlput(xml, "]]>\n");
        break;
    case xend:
        xmlwriteend(xml);
        return;
    default:
        return;
    }
    xml->type = kind;
}

// Saves everything the reader depends on, so a search can be undone by kq_filechunck_xmlpopstate.
// States nest, last saved first restored, and each push needs its pop before the close.
void kq_filechunck_xmlpushstate(kq_txml *xml)
{
    if (!xmlreading(xml))
        return;
    if (xml->saves == nullptr)
        xml->saves = kq_xarray_newarray(static_cast<int>(sizeof(kq_txmlstate)));
    auto *s = static_cast<kq_txmlstate *>(kq_xarray_insertcellend(xml->saves));
    if (s == nullptr)
        return;
    s->position = xml->position;
    s->type = xml->type;
    std::memcpy(s->tag, xml->tag, sizeof s->tag);
    std::memcpy(s->attribute, xml->attribute, sizeof s->attribute);
    std::memcpy(s->text, xml->text, sizeof s->text);
    s->tagstack = xmlcopystack(xml->tagstack);
}

// Goes back to the last saved state. The name stack is handed over, not copied: the live one is
// freed, the saved one takes its place, and its cell is then deleted without freeing the names.
void kq_filechunck_xmlpopstate(kq_txml *xml)
{
    if (!xmlreading(xml))
        return;
    int n = kq_xarray_getnbcell(xml->saves);
    if (n <= 0) {
        kq_sys_interrupt("kq_filechunck_xmlpopstate() error: empty saves.", __FILE__, __LINE__);
        return;
    }
    auto *s = static_cast<kq_txmlstate *>(kq_xarray_getcell(xml->saves, n - 1, 0));
    xmlseek(xml, s->position);
    xml->type = s->type;
    std::memcpy(xml->tag, s->tag, sizeof xml->tag);
    std::memcpy(xml->attribute, s->attribute, sizeof xml->attribute);
    std::memcpy(xml->text, s->text, sizeof xml->text);
    xmlfreestack(xml->tagstack);
    xml->tagstack = s->tagstack;
    kq_xarray_deletecellend(xml->saves);
    // With the last state gone the array is freed and cleared, which is how kq_filechunck_xmlclose
    // knows that nothing is pending.
    if (n == 1) {
        kq_xarray_free(xml->saves);
        xml->saves = nullptr;
    }
}

int kq_filechunck_xmlgetfilenum(kq_txml *xml)
{
    return xml != nullptr ? xml->handle : 0;
}

char *kq_filechunck_xmlgetcurrenttag(kq_txml *xml)
{
    return xmlreading(xml) ? xml->tag : nullptr;
}

char *kq_filechunck_xmlgetcurrentattribute(kq_txml *xml)
{
    return xmlreading(xml) ? xml->attribute : nullptr;
}

// Looks for a child of the current element by name and stops right behind its tag name, ready for
// its attributes. Only direct children count. On 0 the reader has moved on, at most past the end
// of the current element, so save the state first if another name is to be tried.
int kq_filechunck_xmlfindtag(kq_txml *xml, const char *name)
{
    if (!xmlreading(xml) || name == nullptr)
        return 0;
    int depth = xmldepth(xml);
    kq_tstr skip = {};
    for (;;) {
        int kind = xmlread(xml);
        if (kind == xend)
            return 0;
        if (kind == xtag && skip[0] == 0) {
            if (xmlsamename(xml->text, name))
                return 1;
            // In "<r><x><y/></x><y>" a search for "y" from inside r sets skip to "x", so the inner
            // y is ignored and the second one is found.
            kq_str_copy(skip, xml->text); // its subtree is passed over
        } else if (kind == xendtag) {
            if (skip[0] == 0)
                return 0;
            // The depth test matters when the skipped element holds one of the same name: the
            // inner end tag arrives one level deeper and must not end the skip.
            if (xmlsamename(xml->text, skip) && xmldepth(xml) == depth)
                skip[0] = 0;
        }
        if (xmldepth(xml) < depth)
            return 0;
    }
}

// Reads past everything left of the current element, its end tag included. The name is copied
// first because xml->tag changes with every nested element.
int kq_filechunck_xmlfindendtag(kq_txml *xml)
{
    if (!xmlreading(xml))
        return 0;
    kq_tstr name;
    kq_str_copy(name, xml->tag);
    int depth = xmldepth(xml);
    for (;;) {
        int kind = xmlread(xml);
        if (kind == xend)
            return 0;
        if (kind == xendtag && xmlsamename(xml->text, name) && xmldepth(xml) < depth)
            return 1;
    }
}

// Searches forward only: after "b" has been found in <t a="1" b="2">, a search for "a" returns
// null. The element that ends the search is consumed too, so a text following the tag is lost
// unless the state was saved.
char *kq_filechunck_xmlfindattribute(kq_txml *xml, const char *name)
{
    if (!xmlreading(xml) || name == nullptr)
        return nullptr;
    for (;;) {
        int kind = xmlread(xml);
        if (kind == xvalue && xmlsamename(xml->attribute, name))
            return xml->text;
        if (kind != xattribute && kind != xvalue)
            return nullptr;
    }
}

// Passes over attributes, values, comments and CDATA up to the first text. A tag, an end tag or
// the end of the file stops it, and that element has then been consumed.
char *kq_filechunck_xmlfindtext(kq_txml *xml)
{
    if (!xmlreading(xml))
        return nullptr;
    for (;;) {
        int kind = xmlread(xml);
        if (kind == xtext)
            return xml->text;
        if (kind == xtag || kind == xendtag || kind == xend)
            return nullptr;
    }
}

// ---- IFF and RIFF chunk finders ----

namespace {

// Every finder examines a header only when its position + 8 lies within the
// end, also the 6-byte one of sub-chunks: a header that ends exactly at the
// end (an empty last chunk) is still found.
constexpr int kq_filechunck_iffbound = 8;

struct kq_tfilechunckiffform {
    int headersize;
    int (*readlength)(int handle, uint32_t *length); // 0 when cut short
    // RIFF lengths are unsigned: 2^31 or more is what a writer that cannot
    // seek back (a pipe) leaves, not damage. IFF keeps them as damage.
    bool unsignedlength;
};

// Big-endian, most significant byte first: the two bytes 01 02 give 1 * 256 + 2 = 258. A field cut
// short leaves *length alone.
int iffreadbig(int handle, uint32_t *length, int width)
{
    uint8_t b[4] = {};
    if (kq_file_read(handle, b, width) != width)
        return 0;
    uint32_t v = 0;
    for (int i = 0; i < width; i++)
        v = (v << 8) | b[i];
    *length = v;
    return 1;
}

int iffreadlength32(int handle, uint32_t *length)
{
    return iffreadbig(handle, length, 4);
}

int iffreadlength16(int handle, uint32_t *length)
{
    return iffreadbig(handle, length, 2);
}

int riffreadlength(int handle, uint32_t *length)
{
    // RIFF lengths are little-endian, as the file layer's integers are; the cast returns the sign
    // bit to its place as the top bit of the length.
    int v = 0;
    if (kq_file_readint(handle, &v) != 4)
        return 0;
    *length = static_cast<uint32_t>(v);
    return 1;
}

constexpr kq_tfilechunckiffform kq_filechunck_iff32 = {kq_filechunck_tagsize + 4, iffreadlength32, false};
constexpr kq_tfilechunckiffform kq_filechunck_iff16 = {kq_filechunck_tagsize + 2, iffreadlength16, false};
constexpr kq_tfilechunckiffform kq_filechunck_riff = {kq_filechunck_tagsize + 4, riffreadlength, true};

// Walks the chunks from start, which must be the position of a header, to the exclusive position
// end. On success the result is the payload length without header or padding, and the position is
// at the payload. On failure it is -1, and once the walk has begun the position is put back to
// start.
int ifffind(const kq_tfilechunckiffform &form, int handle, int end, const char *id, int start)
{
    if (id == nullptr || static_cast<int64_t>(start) + kq_filechunck_iffbound > end || start < 0)
        return -1;
    kq_file_seek(handle, start, 0);
    int64_t at = start;
    for (;;) {
        // One byte longer than the id, so that the stored characters are terminated for the string
        // comparison.
        char stored[kq_filechunck_tagsize + 1] = {};
        uint32_t length = 0;
        // A header cut by the end of the file ends the search.
        if (kq_file_read(handle, stored, kq_filechunck_tagsize) != kq_filechunck_tagsize ||
            form.readlength(handle, &length) == 0)
            break;
        // A negative IFF length is damage, not a chunk to hand out.
        if (!form.unsignedlength && length > static_cast<uint32_t>(INT32_MAX))
            break;
        // No file here holds 2^31 bytes: the caller cuts the length to what
        // its file holds.
        if (kq_str_cmpcase(stored, id) == 0)
            return length > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(length);
        // Unsigned, the skip only ever moves forward.
        int64_t next = at + form.headersize + int64_t{length} + (length & 1);
        // Also keeps the cast below in range, since a position that passes this test is less than
        // end, which is an int.
        if (next + kq_filechunck_iffbound > end)
            break;
        kq_file_seek(handle, static_cast<int>(next), 0);
        at = next;
    }
    kq_file_seek(handle, start, 0);
    return -1;
}

} // namespace

int kq_filechunck_ifffindchunk(int handle, int end, const char *id, int start)
{
    return ifffind(kq_filechunck_iff32, handle, end, id, start);
}

// Sub-chunks have a 16-bit length and thus a 6-byte header. To search inside a chunk, pass its
// payload position as start and the position behind its payload as end.
int kq_filechunck_ifffindsubchunk(int handle, int end, const char *id, int start)
{
    return ifffind(kq_filechunck_iff16, handle, end, id, start);
}

int kq_filechunck_rifffindchunk(int handle, int end, const char *id, int start)
{
    return ifffind(kq_filechunck_riff, handle, end, id, start);
}
