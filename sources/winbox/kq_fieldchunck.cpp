#include "kq_fieldchunck.h"

#include <climits>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kq_array.h"
#include "kq_consolprint.h"
#include "kq_crunch.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_streamchunck.h"
#include "kq_sys.h"
#include "kq_texteditor.h"
#include "kq_version.h"

namespace {

constexpr int kq_field_cellsize = static_cast<int>(sizeof(kq_tfieldkey));
bool kq_field_keywalk = true;
bool kq_field_wholeread = true;
int (*kq_field_graphsave)(kq_tgrapheditor *, int) = nullptr;
kq_tgrapheditor *(*kq_field_graphload)(int, int, int, int) = nullptr;

} // namespace

// ---- chunk form ----

namespace {

void kq_field_writechildint(int file, const char *tag, int value)
{
    kq_filechunck_openwrite(file, tag);
    kq_filechunck_writeint32(file, value);
    kq_filechunck_close(file);
}

void kq_field_writedocument(const kq_tfield *field, int d, int file, const char *tag)
{
    kq_filechunck_openwrite(file, tag);
    if (field->storeddocumentsize[d] > 0 && field->storeddocument[d] != nullptr)
        kq_filechunck_write(file, field->storeddocument[d], field->storeddocumentsize[d]);
    kq_filechunck_close(file);
}

int kq_field_payload(int file)
{
    int64_t n = static_cast<int64_t>(kq_filechunck_getcurrentend(file)) - kq_filechunck_getcurrentstart(file) -
                kq_filechunck_headersize;
    return n > 0 ? static_cast<int>(n) : 0;
}

// Opens the first chunk of the tag from offset; its end offset in the
// parent's payload through *next.
bool kq_field_open(int file, int end, const char *tag, int offset, int *next)
{
    int parentstart = kq_filechunck_getcurrentstart(file);
    int at = kq_filechunck_openread(file, end, tag, offset);
    if (at < 0)
        return false;
    if (next != nullptr)
        *next = kq_filechunck_getcurrentend(file) - parentstart - kq_filechunck_headersize;
    return true;
}

int kq_field_readchildint(int file, int end, const char *tag, bool *found)
{
    int v = 0;
    *found = kq_field_open(file, end, tag, 0, nullptr);
    if (*found) {
        kq_filechunck_readint32(file, &v);
        kq_filechunck_close(file);
    }
    return v;
}

// At most n bytes of the open chunk's payload into a cleared buffer, its
// last byte forced to 0 when it holds text.
void kq_field_readbytes(int file, char *buffer, int n, bool text)
{
    std::memset(buffer, 0, static_cast<size_t>(n));
    int m = kq_field_payload(file);
    kq_filechunck_read(file, buffer, m < n ? m : n);
    if (text)
        buffer[n - 1] = 0;
}

// A key written member by member leaves no byte unset.
static_assert(sizeof(kq_tfieldkey) == kq_field_streamkeysize + sizeof(kq_tfield *), "a key has no padding");

// Cleared keys, or (clear false) keys the caller writes whole.
bool kq_field_makekeys(kq_tfield *field, int n, bool clear = true)
{
    if (n <= 0)
        return true;
    void *cells = nullptr;
    if (clear)
        kq_array_createdebug(&field->nbkey, &cells, kq_field_cellsize, n, __FILE__, __LINE__);
    else
        kq_array_insertblocknzdebug(&field->nbkey, &cells, kq_field_cellsize, 0, n, __FILE__, __LINE__);
    field->key = static_cast<kq_tfieldkey *>(cells);
    if (field->key == nullptr) {
        field->nbkey = 0;
        return false;
    }
    // The array comes cleared.
    return true;
}

void kq_field_terminate(kq_tfieldkey &key)
{
    key.name[kq_fieldkey_namesize - 1] = 0;
    key.value[kq_fieldkey_valuesize - 1] = 0;
    key.control[kq_fieldkey_controlsize - 1] = 0;
}

kq_tfield *kq_field_loaddepth(int file, int end, int start, int depth, bool report);

// kq_filechunck_istag for a tag of four capitals: a stored tag without a
// lower-case letter or a zero folds to it only when it is the same bytes.
bool kq_field_istag(const char *stored, const char *tag)
{
    if (std::memcmp(stored, tag, kq_filechunck_tagsize) == 0)
        return true;
    for (int i = 0; i < kq_filechunck_tagsize; i++) {
        auto u = static_cast<uint8_t>(stored[i]);
        if (u == 0 || (u >= 'a' && u <= 'z'))
            return kq_filechunck_istag(stored, tag);
    }
    return false;
}

// One step of the chunk search at *p up to bound over the header there: 1
// when it opens the tag's chunk, 0 when the search ends without it, -1
// when it goes on at the next header (*p moved there).
int kq_field_searchstep(const kq_tfilechunckheader &h, const char *tag, int64_t *p, int64_t bound)
{
    if (kq_field_istag(h.tag, tag))
        return h.length < kq_filechunck_headersize || *p + h.length > bound ? 0 : 1;
    if (h.length <= 0)
        return 0;
    // A skip past the file's end ends the search: no header there.
    *p += h.length;
    return *p + kq_filechunck_headersize >= bound ? 0 : -1;
}

// The search for the FIEL chunks that follow the key stream in the open
// NODE, as the chunk search makes it, over a buffer of the node's bytes:
// most keys hold no field, and an empty FIEL then costs no chunk open.
struct kq_tfieldwalk {
    int file;
    int64_t floor; // the node's payload
    int64_t bound; // the node's end
    uint8_t *buffer; // walkbuffer bytes of the file from bufferstart
    int64_t bufferstart = 0;
    int bufferlength = 0;
    static constexpr int walkbuffer = 1024;

    // The header at at; false when the file holds no whole header there.
    bool header(int64_t at, kq_tfilechunckheader *h)
    {
        if (at < bufferstart || at + kq_filechunck_headersize > bufferstart + bufferlength) {
            int64_t want = bound - at;
            if (want < kq_filechunck_headersize)
                want = kq_filechunck_headersize;
            if (want > walkbuffer)
                want = walkbuffer;
            kq_file_seek(file, static_cast<int>(at), 0);
            bufferstart = at;
            bufferlength = kq_file_read(file, buffer, static_cast<int>(want));
            if (bufferlength < kq_filechunck_headersize)
                return false;
        }
        std::memcpy(h, buffer + (at - bufferstart), sizeof *h);
        return true;
    }

    // kq_field_open(file, end, "FIEL", offset, next): the chunk's offset in
    // the node and its length, false where the search fails.
    bool find(int offset, int64_t *at, int *length)
    {
        int64_t p = floor + offset;
        if (p >= bound)
            return false;
        for (;;) {
            kq_tfilechunckheader h{};
            if (!header(p, &h))
                return false;
            int step = kq_field_searchstep(h, "FIEL", &p, bound);
            if (step >= 0) {
                *at = p;
                *length = h.length;
                return step == 1;
            }
        }
    }
};

// A record's name, value and control lie as the key's, its id and color
// after them: one copy of the texts, the two values turned around.
constexpr int kq_field_recordtexts = kq_fieldkey_namesize + kq_fieldkey_valuesize + kq_fieldkey_controlsize;
static_assert(offsetof(kq_tfieldkey, value) == kq_fieldkey_namesize &&
                  offsetof(kq_tfieldkey, control) == kq_fieldkey_namesize + kq_fieldkey_valuesize &&
                  offsetof(kq_tfieldkey, id) == kq_field_recordtexts,
              "a key's texts lie as a record's");

// One key from its record in the key stream, without a field. The record
// may overlap the key when it lies at or after the key's first byte.
void kq_field_readkey(kq_tfieldkey &key, const uint8_t *p)
{
    auto id = static_cast<int>(kq_stream_loadbig(p + kq_field_recordtexts, kq_stream_intsize));
    uint32_t color = kq_stream_loadbig(p + kq_field_recordtexts + kq_stream_intsize, kq_stream_intsize);
    // Read whole before the first store: no call, and the overlap is safe.
    uint8_t texts[kq_field_recordtexts];
    std::memcpy(texts, p, sizeof texts);
    std::memcpy(reinterpret_cast<uint8_t *>(&key), texts, sizeof texts);
    key.id = id;
    key.color = color;
    key.field = nullptr;
    kq_field_terminate(key);
}

// n keys from the records from p on, the last first: the records may be a
// stream unpacked into the keys' own block, behind its count, where no key
// reaches an earlier record.
void kq_field_readkeys(kq_tfieldkey *keys, const uint8_t *p, int n)
{
    for (int i = n - 1; i >= 0; i--)
        kq_field_readkey(keys[i], p + static_cast<int64_t>(i) * kq_field_streamkeysize);
}

// n keys from stored records into a fresh array apart from them: each key
// is written once and not read by the load, so streaming stores spare
// fetching its lines first. The same bytes as kq_field_readkeys.
void kq_field_streamkeys(kq_tfieldkey *keys, const uint8_t *p, int n)
{
#if defined(__SSE2__)
    static_assert(kq_field_cellsize % 16 == 0 && kq_field_recordtexts == 16 * 16 &&
                      kq_fieldkey_namesize % 16 == 0 && kq_fieldkey_valuesize % 16 == 0,
                  "a key is whole 16-byte lanes, each text ending at a lane's end");
    if ((reinterpret_cast<uintptr_t>(keys) & 15) == 0) {
        // The last byte of a text's last lane is its terminator.
        const __m128i cut = _mm_srli_si128(_mm_set1_epi8(-1), 1);
        constexpr int namelast = kq_fieldkey_namesize / 16 - 1;
        constexpr int valuelast = (kq_fieldkey_namesize + kq_fieldkey_valuesize) / 16 - 1;
        constexpr int controllast = kq_field_recordtexts / 16 - 1;
        for (int i = 0; i < n; i++, p += kq_field_streamkeysize) {
            auto *to = reinterpret_cast<__m128i *>(keys + i);
            for (int lane = 0; lane < kq_field_recordtexts / 16; lane++) {
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * lane));
                if (lane == namelast || lane == valuelast || lane == controllast)
                    v = _mm_and_si128(v, cut);
                _mm_stream_si128(to + lane, v);
            }
            uint32_t id = kq_stream_loadbig(p + kq_field_recordtexts, kq_stream_intsize);
            uint32_t color = kq_stream_loadbig(p + kq_field_recordtexts + kq_stream_intsize, kq_stream_intsize);
            static_assert(offsetof(kq_tfieldkey, color) == kq_field_recordtexts + 4 &&
                              offsetof(kq_tfieldkey, field) == kq_field_recordtexts + 8 && sizeof(void *) == 8,
                          "id, color and the field pointer fill the last lane");
            _mm_stream_si128(to + kq_field_recordtexts / 16,
                             _mm_set_epi64x(0, static_cast<int64_t>((uint64_t{color} << 32) | id)));
        }
        _mm_sfence();
        return;
    }
#endif
    kq_field_readkeys(keys, p, n);
}

// Each key's FIEL by a chunk open, its field read when it has one.
void kq_field_openkeys(kq_tfield *field, int file, int end, int depth)
{
    int offset = 0;
    for (int i = 0; i < field->nbkey; i++) {
        int next = 0;
        if (!kq_field_open(file, end, "FIEL", offset, &next))
            break;
        kq_filechunck_close(file);
        int at = offset;
        // Opened again by the reader, from the chunk just found.
        field->key[i].field = kq_field_loaddepth(file, end, at, depth + 1, false);
        offset = next;
    }
}

// The key stream and one FIEL per key inside the open NODE.
bool kq_field_loadstream(kq_tfield *field, int file, int end, int depth)
{
    kq_tstream *stream = kq_stream_loadchunck(file, end, 0);
    if (stream == nullptr)
        return true;
    kq_stream_start(stream);
    int n = kq_stream_readint(stream);
    int fit = (kq_stream_getsize(stream) - kq_stream_getpos(stream)) / kq_field_streamkeysize;
    bool short_ = n > fit;
    if (short_)
        n = fit;
    // Every member of every key is written below.
    if (!kq_field_makekeys(field, n, false)) {
        kq_stream_free(stream);
        return false;
    }
    // Every key is in the stream (n fits): one record a key.
    for (int i = 0; i < field->nbkey; i++) {
        kq_tfieldkey &key = field->key[i];
        const auto *p = static_cast<const uint8_t *>(kq_stream_readbuffer(stream, kq_field_streamkeysize));
        if (p == nullptr) {
            std::memset(&key, 0, static_cast<size_t>(field->nbkey - i) * sizeof key);
            break;
        }
        kq_field_readkey(key, p);
    }
    // One report for all the keys the stream does not hold.
    if (short_)
        kq_stream_readbuffer(stream, kq_field_streamkeysize);
    kq_stream_stop(stream);
    kq_stream_free(stream);
    if (!kq_field_keywalk) {
        kq_field_openkeys(field, file, end, depth);
        return true;
    }
    // The node is the open chunk again; a node past the file's end finds
    // no child.
    if (kq_filechunck_getcurrentend(file) > end)
        return true;
    auto *buffer = static_cast<uint8_t *>(kq_scratchbuffer_alloc(kq_tfieldwalk::walkbuffer));
    if (buffer == nullptr) {
        kq_field_openkeys(field, file, end, depth);
        return true;
    }
    kq_tfieldwalk walk{file, static_cast<int64_t>(kq_filechunck_getcurrentstart(file)) + kq_filechunck_headersize,
                       kq_filechunck_getcurrentend(file), buffer};
    int offset = 0;
    for (int i = 0; i < field->nbkey; i++) {
        int64_t at = 0;
        int length = 0;
        if (!walk.find(offset, &at, &length))
            break;
        int from = offset;
        offset = static_cast<int>(at + length - walk.floor);
        // An empty FIEL holds no version: the reader would give no field.
        if (length > kq_filechunck_headersize)
            field->key[i].field = kq_field_loaddepth(file, end, from, depth + 1, false);
    }
    kq_scratchbuffer_dealloc(buffer);
    return true;
}

// Versions with one chunk per key member inside the open NODE.
bool kq_field_loadnode(kq_tfield *field, int file, int end, int depth)
{
    int n = 0;
    kq_filechunck_readint32(file, &n);
    // Every key takes at least one chunk header.
    int fit = kq_field_payload(file) / kq_filechunck_headersize;
    if (n > fit)
        n = fit;
    if (!kq_field_makekeys(field, n))
        return false;
    int offset = kq_stream_intsize;
    static const char *const tags[] = {"KEY_", "VALU", "CTRL", "IDEN", "COLO", "FIEL"};
    constexpr int nbtag = static_cast<int>(sizeof tags / sizeof tags[0]);
    // A tag missing from an offset on is missing from every later one: each
    // tag is searched in vain at most once, keeping the reading linear.
    int missingfrom[nbtag];
    for (int &m : missingfrom)
        m = INT_MAX;
    for (int i = 0; i < field->nbkey; i++) {
        kq_tfieldkey &key = field->key[i];
        for (int t = 0; t < nbtag; t++) {
            int next = 0;
            if (offset >= missingfrom[t])
                continue;
            if (!kq_field_open(file, end, tags[t], offset, &next)) {
                missingfrom[t] = offset;
                continue;
            }
            switch (t) {
            case 0:
                kq_field_readbytes(file, key.name, kq_fieldkey_namesize, true);
                break;
            case 1:
                kq_field_readbytes(file, key.value, kq_fieldkey_valuesize, true);
                break;
            case 2:
                kq_field_readbytes(file, key.control, kq_fieldkey_controlsize, true);
                break;
            case 3:
                kq_filechunck_readint32(file, &key.id);
                break;
            case 4: {
                int c = 0;
                kq_filechunck_readint32(file, &c);
                key.color = static_cast<uint32_t>(c);
                break;
            }
            default:
                break;
            }
            kq_filechunck_close(file);
            if (t == 5)
                key.field = kq_field_loaddepth(file, end, offset, depth + 1, false);
            offset = next;
        }
    }
    return true;
}

// The oldest layout: packed blocks of names (KEY_) and values (VALU).
// Returns the count read and a tracked block of count * width bytes.
char *kq_field_loadblock(int file, int end, const char *tag, int width, int level, int *count)
{
    *count = 0;
    if (!kq_field_open(file, end, tag, 0, nullptr))
        return nullptr;
    int n = 0;
    kq_filechunck_readint32(file, &n);
    int packed = kq_field_payload(file) - kq_stream_intsize;
    int64_t bytes = static_cast<int64_t>(n) * width;
    // A count the stored bytes cannot hold is cut to what they can.
    int64_t can = kq_crunch_getmaxunpacked(packed, level);
    if (can > INT32_MAX - 1)
        can = INT32_MAX - 1;
    if (n < 0 || packed < 0) {
        n = 0;
        bytes = 0;
    }
    if (bytes > can) {
        n = static_cast<int>(can / width);
        bytes = static_cast<int64_t>(n) * width;
    }
    char *block = static_cast<char *>(kq_mem_clearallocdebug(static_cast<int>(bytes) + 1, __FILE__, __LINE__));
    if (block != nullptr && bytes > 0)
        kq_filechunck_readdata(file, packed, static_cast<int>(bytes), block, level);
    kq_filechunck_close(file);
    *count = block != nullptr ? n : 0;
    return block;
}

bool kq_field_loadoldest(kq_tfield *field, int file, int end, int level)
{
    int nbname = 0;
    char *names = kq_field_loadblock(file, end, "KEY_", kq_fieldkey_namesize, level, &nbname);
    if (names == nullptr)
        return false;
    int nbvalue = 0;
    char *values = kq_field_loadblock(file, end, "VALU", kq_fieldkey_valuesize, level, &nbvalue);
    bool ok = values != nullptr && kq_field_makekeys(field, nbname);
    if (ok) {
        for (int i = 0; i < field->nbkey; i++) {
            std::memcpy(field->key[i].name, names + static_cast<size_t>(i) * kq_fieldkey_namesize,
                        kq_fieldkey_namesize);
            if (i < nbvalue)
                std::memcpy(field->key[i].value, values + static_cast<size_t>(i) * kq_fieldkey_valuesize,
                            kq_fieldkey_valuesize);
            kq_field_terminate(field->key[i]);
        }
    }
    kq_mem_deallocdebug(names, __FILE__, __LINE__);
    if (values != nullptr)
        kq_mem_deallocdebug(values, __FILE__, __LINE__);
    return ok;
}

// Keeps the payload of a document chunk (slot 0 ETXT, 1 GRPH) as it is.
void kq_field_keepdocument(kq_tfield *field, int d, int file, int end, const char *tag, int offset)
{
    if (!kq_field_open(file, end, tag, offset, nullptr))
        return;
    int n = kq_field_payload(file);
    if (n > 0) {
        auto *bytes = static_cast<uint8_t *>(kq_mem_alloc(static_cast<unsigned>(n)));
        if (bytes != nullptr && kq_filechunck_read(file, bytes, n) == n) {
            field->storeddocument[d] = bytes;
            field->storeddocumentsize[d] = n;
        } else {
            kq_mem_dealloc(bytes);
        }
    }
    kq_filechunck_close(file);
}

// The ETXT chunk as a document; one that does not load is kept as stored.
void kq_field_loadtexteditor(kq_tfield *field, int file, int end, int offset)
{
    if (!kq_field_open(file, end, "ETXT", offset, nullptr))
        return;
    // A header-only ETXT (no document) holds no version to read and no
    // bytes to keep.
    bool empty = kq_field_payload(file) == 0;
    kq_filechunck_close(file);
    if (empty)
        return;
    field->texteditor = kq_winbox_texteditorloadchunck(file, end, offset);
    if (field->texteditor == nullptr)
        kq_field_keepdocument(field, 0, file, end, "ETXT", offset);
}

// The GRPH chunk through the graph module; one that does not load (or
// with no module lent) is kept as stored.
void kq_field_loadgraph(kq_tfield *field, int file, int end, int offset, int depth)
{
    if (kq_field_graphload != nullptr) {
        if (!kq_field_open(file, end, "GRPH", offset, nullptr))
            return;
        bool empty = kq_field_payload(file) == 0;
        kq_filechunck_close(file);
        if (empty)
            return;
        field->grapheditor = kq_field_graphload(file, end, offset, depth + 1);
        if (field->grapheditor != nullptr)
            return;
    }
    kq_field_keepdocument(field, 1, file, end, "GRPH", offset);
}

// A FIEL chunk read from the file at once and taken apart in memory, as
// the chunk opens of kq_field_loaddepth would take it: every search, value
// and packed block lies in its bytes. What would need a byte outside them,
// print a line, load a document or read an older layout gives up
// (failed), and the chunk opens read the chunk instead.
struct kq_tfieldbytes {
    const uint8_t *bytes; // the file from base on
    int64_t base;
    int64_t limit; // past the last byte held
    int64_t end;   // the reader's end
    bool failed = false;

    struct span {
        int64_t start; // the header
        int64_t end;
    };

    bool held(int64_t at, int64_t n) const
    {
        return at >= base && n >= 0 && at + n <= limit;
    }
    const uint8_t *at(int64_t p) const
    {
        return bytes + (p - base);
    }
    bool giveup()
    {
        failed = true;
        return false;
    }

    // kq_filechunck_openread from offset inside parent; false when absent.
    bool find(const span &parent, const char *tag, int64_t offset, span *out)
    {
        int r = kq_filechunck_findheld(bytes, base, limit, parent.start, parent.end, static_cast<int>(end), tag,
                                       offset, &out->start, &out->end);
        return r < 0 ? giveup() : r == 1;
    }

    bool int32at(int64_t p, int32_t *v)
    {
        if (!held(p, 4))
            return giveup();
        std::memcpy(v, at(p), 4);
        return true;
    }

    // kq_field_readchildint: the first value of the child, 0 when absent.
    int32_t childint(const span &parent, const char *tag, bool *found)
    {
        span c{};
        int32_t v = 0;
        *found = find(parent, tag, 0, &c);
        if (*found)
            int32at(c.start + kq_filechunck_headersize, &v);
        return v;
    }

    // kq_filechunck_readpackedstring of the chunk's payload into a
    // kq_field_namesize buffer.
    void packedstring(const span &c, char *destination)
    {
        int64_t p = c.start + kq_filechunck_headersize;
        if (!held(p, 6)) {
            giveup();
            return;
        }
        int length = at(p)[0] | (at(p)[1] << 8);
        int32_t packed = 0;
        std::memcpy(&packed, at(p + 2), 4);
        p += 6;
        if (length > kq_filechunck_stringsize || (packed >= 0 && !held(p, packed))) {
            giveup();
            return;
        }
        if (packed < 0) {
            std::memset(destination, 0, static_cast<size_t>(length));
        } else if (length > 0) {
            auto *src = const_cast<uint8_t *>(at(p));
            auto *dst = reinterpret_cast<uint8_t *>(destination);
            kq_crunch_unpackbounded(&src, src + packed, &dst, length, kq_crunch_typemultiple);
        }
        destination[length < kq_filechunck_stringsize - 1 ? length : kq_filechunck_stringsize - 1] = 0;
    }

    // The node's STRM: its size, level and stored bytes (packed < 0: a
    // stream of zeros); false when given up.
    struct keystream {
        int size;
        int level;
        int32_t packed;
        const uint8_t *bytes;
    };
    bool stream(const span &node, keystream *k)
    {
        span s{};
        if (!find(node, "STRM", 0, &s))
            return giveup();
        bool found = false;
        if (childint(s, "VERS", &found) > kq_tolvenar_getversion())
            return giveup();
        int level = childint(s, "PACK", &found);
        int n = childint(s, "SIZE", &found);
        span d{};
        if (failed || !find(s, "DATA", 0, &d))
            return giveup();
        int64_t payload = d.end - d.start - kq_filechunck_headersize - kq_stream_intsize;
        // The reader prints the stream as damaged, and an empty stream's
        // count overflows it.
        if (n < kq_stream_intsize || payload < 0 || level < 0 || level > kq_crunch_typemultiple ||
            n > kq_crunch_getmaxunpacked(payload, level))
            return giveup();
        int32_t packed = 0;
        int64_t p = d.start + kq_filechunck_headersize;
        int32at(p, &packed);
        p += kq_stream_intsize;
        // Stored bytes fewer than the size leave the stream's tail as it was.
        if (failed || (packed >= 0 && !held(p, packed)) || (level == kq_crunch_typestore && packed < n))
            return giveup();
        *k = {n, level, packed, at(p)};
        return true;
    }

    // The keys of a stream: stored records are read where they are held,
    // packed ones unpacked into the block the keys are then widened in.
    bool readkeys(kq_tfield *field, const keystream &k)
    {
        // More keys than the stream holds: the reader prints the overflow.
        int fit = (k.size - kq_stream_intsize) / kq_field_streamkeysize;
        if (k.packed < 0)
            return true; // a count of 0
        if (k.level == kq_crunch_typestore) {
            int n = static_cast<int>(kq_stream_loadbig(k.bytes, kq_stream_intsize));
            if (n > fit || !kq_field_makekeys(field, n, false))
                return giveup();
            if (n > 0)
                kq_field_streamkeys(field->key, k.bytes + kq_stream_intsize, n);
            return true;
        }
        // Room for the stream and for as many keys as it can hold.
        int64_t widened = kq_mem_getcellbytes(fit, kq_field_cellsize);
        int64_t room = widened > k.size ? widened : k.size;
        auto *block = widened >= 0 && room <= INT_MAX
                          ? static_cast<uint8_t *>(kq_mem_allocdebug(static_cast<unsigned>(room), __FILE__, __LINE__))
                          : nullptr;
        if (block == nullptr)
            return giveup();
        auto *src = const_cast<uint8_t *>(k.bytes);
        uint8_t *dst = block;
        kq_crunch_unpackbounded(&src, src + k.packed, &dst, k.size, k.level);
        int n = static_cast<int>(kq_stream_loadbig(block, kq_stream_intsize));
        if (n > fit) {
            kq_mem_deallocdebug(block, __FILE__, __LINE__);
            return giveup();
        }
        if (n <= 0) {
            kq_mem_deallocdebug(block, __FILE__, __LINE__);
            return true;
        }
        auto *keys = reinterpret_cast<kq_tfieldkey *>(block);
        kq_field_readkeys(keys, block + kq_stream_intsize, n);
        if (static_cast<int64_t>(n) * kq_field_cellsize == room) {
            field->key = keys;
            field->nbkey = n;
            return true;
        }
        // A stream holding more than its keys: they move to an array of
        // their own size, as the chunk opens make it.
        bool made = kq_field_makekeys(field, n, false);
        if (made)
            std::memcpy(field->key, keys, static_cast<size_t>(n) * kq_field_cellsize);
        kq_mem_deallocdebug(block, __FILE__, __LINE__);
        return made || giveup();
    }

    kq_tfield *load(const span &f, int depth);

    // The keys of the stream and the FIEL of each after it in the node.
    bool keys(kq_tfield *field, const span &node, int depth)
    {
        keystream k{};
        if (!stream(node, &k) || !readkeys(field, k))
            return false;
        if (node.end > end)
            return true;
        int64_t offset = 0;
        for (int i = 0; i < field->nbkey; i++) {
            span sub{};
            if (!find(node, "FIEL", offset, &sub))
                break;
            offset = sub.end - node.start - kq_filechunck_headersize;
            if (sub.end - sub.start > kq_filechunck_headersize && depth + 1 <= kq_field_maxdepth)
                field->key[i].field = load(sub, depth + 1);
            if (failed)
                return false;
        }
        return !failed;
    }
};

kq_tfield *kq_tfieldbytes::load(const span &f, int depth)
{
    bool found = false;
    int version = childint(f, "VERS", &found);
    if (failed || !found || version < kq_field_versionoldest)
        return nullptr;
    // Its value concerns only the oldest layout.
    childint(f, "PACK", &found);
    // Newer versions print; older layouts are read by the chunk opens.
    if (failed || !found || version > kq_tolvenar_getversion() || version < kq_field_versionpackedname) {
        giveup();
        return nullptr;
    }
    kq_tfield *field = kq_field_new();
    if (field == nullptr) {
        giveup();
        return nullptr;
    }
    span c{};
    if (find(f, "NAME", 0, &c)) {
        packedstring(c, field->name);
        field->name[kq_field_namesize - 1] = 0;
    }
    span node{};
    if (failed || !find(f, "NODE", 0, &node) || !keys(field, node, depth)) {
        kq_field_free(field);
        if (!failed && node.end == 0)
            return nullptr;
        giveup();
        return nullptr;
    }
    int64_t afternode = node.end - f.start - kq_filechunck_headersize;
    // A document of its own is loaded by the chunk opens.
    if (find(f, "ETXT", afternode, &c) && c.end - c.start > kq_filechunck_headersize)
        giveup();
    // A graph is read by its module through the chunk opens.
    if (!failed && find(f, "GRPH", afternode, &c) && kq_field_graphload != nullptr &&
        c.end - c.start > kq_filechunck_headersize)
        giveup();
    if (!failed && find(f, "GRPH", afternode, &c)) {
        int n = static_cast<int>(c.end - c.start) - kq_filechunck_headersize;
        auto *bytes = n > 0 ? static_cast<uint8_t *>(kq_mem_alloc(static_cast<unsigned>(n))) : nullptr;
        if (bytes != nullptr) {
            std::memcpy(bytes, at(c.start + kq_filechunck_headersize), static_cast<size_t>(n));
            field->storeddocument[1] = bytes;
            field->storeddocumentsize[1] = n;
        }
    }
    if (failed) {
        kq_field_free(field);
        return nullptr;
    }
    return field;
}

} // namespace

bool kq_field_loadheld(const uint8_t *bytes, int64_t base, int64_t limit, int end, int64_t start, int64_t stop,
                       kq_tfield **field)
{
    kq_tfieldbytes r{bytes, base, limit, end};
    *field = r.load({start, stop}, 0);
    return !r.failed;
}

namespace {

// The open FIEL read whole and taken apart in memory; false (the chunk
// still open, nothing kept) when the chunk opens must read it.
bool kq_field_loadwhole(int file, int end, int depth, kq_tfield **out)
{
    constexpr int64_t most = 1 << 24;
    int64_t start = kq_filechunck_getcurrentstart(file);
    int64_t length = static_cast<int64_t>(kq_filechunck_getcurrentend(file)) - start;
    if (length < kq_filechunck_headersize || length > most)
        return false;
    auto *bytes = static_cast<uint8_t *>(kq_scratchbuffer_alloc(static_cast<int>(length)));
    if (bytes == nullptr)
        return false;
    kq_file_seek(file, static_cast<int>(start), 0);
    bool whole = kq_file_read(file, bytes, static_cast<int>(length)) == length;
    kq_tfieldbytes r{bytes, start, start + length, end};
    kq_tfield *field = whole ? r.load({start, start + length}, depth) : nullptr;
    kq_scratchbuffer_dealloc(bytes);
    if (!whole || r.failed)
        return false;
    *out = field;
    return true;
}

kq_tfield *kq_field_loaddepth(int file, int end, int start, int depth, bool report)
{
    if (depth > kq_field_maxdepth)
        return nullptr;
    if (!kq_field_open(file, end, "FIEL", start, nullptr) && !kq_field_open(file, end, "KINF", start, nullptr)) {
        if (report)
            kq_winbox_printcolorconsol("kq_field_loadchunck() error: [FIEL] not found!", kq_winbox_warningcolor);
        return nullptr;
    }
    kq_tfield *whole = nullptr;
    if (kq_field_wholeread && kq_field_loadwhole(file, end, depth, &whole)) {
        kq_filechunck_close(file);
        return whole;
    }
    bool found = false;
    int version = kq_field_readchildint(file, end, "VERS", &found);
    if (!found || version < kq_field_versionoldest) {
        kq_filechunck_close(file);
        return nullptr;
    }
    if (version > kq_tolvenar_getversion()) {
        kq_filechunck_close(file);
        kq_winbox_printcolorconsol("kq_field_loadchunck() warning: newer version found.", kq_winbox_warningcolor);
        return nullptr;
    }
    int level = kq_field_readchildint(file, end, "PACK", &found);
    if (!found) {
        kq_filechunck_close(file);
        return nullptr;
    }
    kq_tfield *field = kq_field_new();
    if (kq_field_open(file, end, "NAME", 0, nullptr)) {
        if (version >= kq_field_versionpackedname)
            kq_filechunck_readpackedstring(file, field->name);
        else
            kq_filechunck_readpackedstringv21(file, field->name);
        field->name[kq_field_namesize - 1] = 0;
        kq_filechunck_close(file);
    }
    bool ok = true;
    if (version < kq_field_versionnode) {
        ok = kq_field_loadoldest(field, file, end, level);
        kq_filechunck_close(file);
        if (!ok) {
            kq_field_free(field);
            return nullptr;
        }
        return field;
    }
    int afternode = 0;
    if (!kq_field_open(file, end, "NODE", 0, &afternode)) {
        kq_filechunck_close(file);
        kq_field_free(field);
        return nullptr;
    }
    if (version >= kq_field_versionstream)
        ok = kq_field_loadstream(field, file, end, depth);
    else
        ok = kq_field_loadnode(field, file, end, depth);
    kq_filechunck_close(file);
    if (ok) {
        kq_field_loadtexteditor(field, file, end, afternode);
        kq_field_loadgraph(field, file, end, afternode, depth);
    }
    kq_filechunck_close(file);
    if (!ok) {
        kq_field_free(field);
        return nullptr;
    }
    return field;
}

} // namespace

int kq_field_savechunck(kq_tfield *field, int file)
{
    kq_filechunck_openwrite(file, "FIEL");
    if (field == nullptr)
        return kq_filechunck_close(file);
    int level = kq_sys_getpack();
    kq_field_writechildint(file, "VERS", kq_tolvenar_getversion());
    kq_field_writechildint(file, "PACK", level);
    kq_filechunck_openwrite(file, "NAME");
    kq_filechunck_writepackedstring(file, field->name);
    kq_filechunck_close(file);
    kq_filechunck_openwrite(file, "NODE");
    kq_tstream *stream = kq_stream_new();
    // A recycled stream keeps its name: none of it belongs in the file.
    kq_stream_setname(stream, "");
    kq_stream_start(stream);
    kq_stream_writeint(stream, field->nbkey);
    for (int i = 0; i < field->nbkey; i++) {
        const kq_tfieldkey &key = field->key[i];
        std::memcpy(kq_stream_writebuffer(stream, kq_fieldkey_namesize), key.name, kq_fieldkey_namesize);
        std::memcpy(kq_stream_writebuffer(stream, kq_fieldkey_valuesize), key.value, kq_fieldkey_valuesize);
        std::memcpy(kq_stream_writebuffer(stream, kq_fieldkey_controlsize), key.control, kq_fieldkey_controlsize);
        kq_stream_writeint(stream, key.id);
        kq_stream_writeint(stream, static_cast<int>(key.color));
    }
    kq_stream_stop(stream);
    kq_stream_savechunck(stream, file);
    kq_stream_free(stream);
    for (int i = 0; i < field->nbkey; i++)
        kq_field_savechunck(field->key[i].field, file);
    kq_filechunck_close(file);
    // A field without a document writes a header-only chunk.
    if (field->texteditor != nullptr)
        kq_winbox_texteditorsavechunck(field->texteditor, file);
    else
        kq_field_writedocument(field, 0, file, "ETXT");
    if (field->grapheditor != nullptr && kq_field_graphsave != nullptr)
        kq_field_graphsave(field->grapheditor, file);
    else
        kq_field_writedocument(field, 1, file, "GRPH");
    return kq_filechunck_close(file);
}

void kq_field_setkeywalk(int on)
{
    kq_field_keywalk = on != 0;
}

void kq_field_setwholeread(int on)
{
    kq_field_wholeread = on != 0;
}

kq_tfield *kq_field_loadchunck(int file, int end, int start)
{
    return kq_field_loaddepth(file, end, start, 0, true);
}

kq_tfield *kq_field_loadchunckdepth(int file, int end, int start, int depth)
{
    return kq_field_loaddepth(file, end, start, depth, false);
}

void kq_field_setgraphchunck(int (*save)(kq_tgrapheditor *graph, int file),
                             kq_tgrapheditor *(*load)(int file, int end, int offset, int depth))
{
    kq_field_graphsave = save;
    kq_field_graphload = load;
}

int kq_field_save(kq_tfield *field, const char *name)
{
    if (field == nullptr)
        return 0;
    char temporary[kq_file_namesize];
    int file = -1;
    kq_file_opensave(name, &file, temporary);
    if (file < 0)
        return 0;
    int result = kq_field_savechunck(field, file);
    return kq_file_closesave(file, name, temporary) == 0 ? result : 0;
}

kq_tfield *kq_field_load(const char *name)
{
    return kq_filechunck_loadfile(name, kq_field_loadchunck);
}
