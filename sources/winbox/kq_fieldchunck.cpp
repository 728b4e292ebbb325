#include "kq_fieldchunck.h"

#include <climits>
#include <cstring>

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
            // Stored as written, the tag needs no folding.
            if (std::memcmp(h.tag, "FIEL", kq_filechunck_tagsize) == 0 || kq_filechunck_istag(h.tag, "FIEL")) {
                if (h.length < kq_filechunck_headersize || p + h.length > bound)
                    return false;
                *at = p;
                *length = h.length;
                return true;
            }
            if (h.length <= 0)
                return false;
            // A skip past the file's end ends the search: no header there.
            p += h.length;
            if (p + kq_filechunck_headersize >= bound)
                return false;
        }
    }
};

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
    constexpr int valueat = kq_fieldkey_namesize;
    constexpr int controlat = valueat + kq_fieldkey_valuesize;
    constexpr int idat = controlat + kq_fieldkey_controlsize;
    constexpr int colorat = idat + kq_stream_intsize;
    for (int i = 0; i < field->nbkey; i++) {
        kq_tfieldkey &key = field->key[i];
        const auto *p = static_cast<const uint8_t *>(kq_stream_readbuffer(stream, kq_field_streamkeysize));
        if (p == nullptr) {
            std::memset(&key, 0, static_cast<size_t>(field->nbkey - i) * sizeof key);
            break;
        }
        std::memcpy(key.name, p, kq_fieldkey_namesize);
        std::memcpy(key.value, p + valueat, kq_fieldkey_valuesize);
        std::memcpy(key.control, p + controlat, kq_fieldkey_controlsize);
        key.id = static_cast<int>(kq_stream_loadbig(p + idat, kq_stream_intsize));
        key.color = kq_stream_loadbig(p + colorat, kq_stream_intsize);
        key.field = nullptr;
        kq_field_terminate(key);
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

kq_tfield *kq_field_loaddepth(int file, int end, int start, int depth, bool report)
{
    if (depth > kq_field_maxdepth)
        return nullptr;
    if (!kq_field_open(file, end, "FIEL", start, nullptr) && !kq_field_open(file, end, "KINF", start, nullptr)) {
        if (report)
            kq_winbox_printcolorconsol("kq_field_loadchunck() error: [FIEL] not found!", kq_winbox_warningcolor);
        return nullptr;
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
        kq_field_keepdocument(field, 1, file, end, "GRPH", afternode);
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
    kq_field_writedocument(field, 1, file, "GRPH");
    return kq_filechunck_close(file);
}

void kq_field_setkeywalk(int on)
{
    kq_field_keywalk = on != 0;
}

kq_tfield *kq_field_loadchunck(int file, int end, int start)
{
    return kq_field_loaddepth(file, end, start, 0, true);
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
