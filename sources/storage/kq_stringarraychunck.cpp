#include "kq_stringarraychunck.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "kq_consolprint.h"
#include "kq_crunch.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_stringarray_local.h"
#include "kq_version.h"

using namespace kq_stringarraylocal;

// ---- the SARR chunk ----

namespace {

void writechildint(int file, const char *tag, int value)
{
    kq_filechunck_openwrite(file, tag);
    kq_filechunck_writeint32(file, value);
    kq_filechunck_close(file);
}

bool openchild(int file, int end, const char *tag)
{
    return kq_filechunck_openread(file, end, tag, 0) >= 0;
}

int payloadsize(int file)
{
    int64_t n = static_cast<int64_t>(kq_filechunck_getcurrentend(file)) - kq_filechunck_getcurrentstart(file) -
                kq_filechunck_headersize;
    return n > 0 ? static_cast<int>(n) : 0;
}

int readint(int file)
{
    int v = 0;
    kq_filechunck_readint32(file, &v);
    return v;
}

// Whether offset o starts a text of the buffer (size bytes, ending with a
// NUL): a text removed later must not move an offset into another.
bool startsatext(const char *texts, int size, int32_t o)
{
    return o >= 0 && o < size && (o == 0 || texts[o - 1] == 0);
}

// The entries of HLST or TEXT; the count capped by the payload. Answers
// whether every offset was checked against the text already read (texts,
// size) as the entries were widened, and found good.
bool readentries(kq_tstringarray *t, int file, int version, const char *texts, int size)
{
    int n = readint(file);
    int ints = isplain(t) ? 1 : version < kq_stringarray_versionfullentry ? kq_stringarray_oldentryints
                                                                           : kq_stringarray_fileentryints;
    int fit = (payloadsize(file) - kq_stringarray_intsize) / (ints * kq_stringarray_intsize);
    if (n > fit)
        n = fit;
    if (n < 0)
        n = 0;
    // Every byte of the cells is written below.
    kq_xarray_setnbcellwrittendebug(t->entries, n, __FILE__, __LINE__);
    if (kq_xarray_getnbcell(t->entries) != n || n == 0)
        return false;
    // The entries in one read into the end of their own block (the count
    // fits the payload), then widened in place front to back: a record is
    // never wider on file than in memory, so record i is copied out before
    // cell i covers it and cell i ends before record i + 1 starts. No
    // second block, which the debug heap would fill twice. Bytes not
    // delivered read as 0, as a single read's do.
    const size_t cell = isplain(t) ? kq_stringarray_intsize : sizeof(entry);
    const size_t record = static_cast<size_t>(ints) * kq_stringarray_intsize;
    static_assert(kq_stringarray_fileentryints * kq_stringarray_intsize <= sizeof(entry));
    const int bytes = n * ints * kq_stringarray_intsize;
    auto *base = static_cast<uint8_t *>(kq_xarray_getptrcell(t->entries));
    // A memory file's records are widened straight from its bytes.
    const auto *words = static_cast<const uint8_t *>(
        std::endian::native == std::endian::little && cell != record ? kq_filechunck_readinplace(file, bytes) : nullptr);
    if (words == nullptr) {
        uint8_t *into = base + static_cast<size_t>(n) * (cell - record);
        int got = kq_file_read(file, into, bytes);
        if (got < 0)
            got = 0;
        if (got < bytes)
            std::memset(into + got, 0, static_cast<size_t>(bytes - got));
        words = into;
    }
    if (std::endian::native == std::endian::little && cell == record)
        return false; // plain offsets, already in place
    auto word = [](const uint8_t *b, int k) {
        b += static_cast<size_t>(k) * kq_stringarray_intsize;
        return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                    static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    };
    if (isplain(t)) {
        auto *cells = reinterpret_cast<int32_t *>(base);
        for (int i = 0; i < n; i++)
            cells[i] = word(base + static_cast<size_t>(i) * kq_stringarray_intsize, 0);
        return false;
    }
    auto *block = reinterpret_cast<entry *>(base);
    if (std::endian::native == std::endian::little && ints == kq_stringarray_fileentryints) {
        // The file's words are the record's six links and its two user
        // fields in memory order on this host; the pointer stays null.
        static_assert(offsetof(entry, nextslot) == 5 * kq_stringarray_intsize &&
                      offsetof(entry, userid) == offsetof(entry, uservalue) + kq_stringarray_intsize &&
                      sizeof(entry) == offsetof(entry, userid) + kq_stringarray_intsize);
        constexpr size_t links = 6 * kq_stringarray_intsize;
        constexpr size_t record_bytes = kq_stringarray_fileentryints * kq_stringarray_intsize;
        // Cell i reaches record i only for the last few; those go through
        // a copy.
        constexpr int apart = static_cast<int>(sizeof(entry) / (sizeof(entry) - record_bytes));
        bool good = texts != nullptr;
        auto widen = [&](int i, const uint8_t *w) {
            entry *e = &block[i];
            std::memcpy(e, w, links);
            e->userpointer = nullptr;
            std::memcpy(&e->uservalue, w + links, 2 * kq_stringarray_intsize);
            good = good && startsatext(texts, size, e->offset);
        };
        int i = 0;
        for (; i + apart <= n; i++)
            widen(i, words + static_cast<size_t>(i) * record_bytes);
        for (; i < n; i++) {
            uint8_t w[record_bytes];
            std::memcpy(w, words + static_cast<size_t>(i) * record_bytes, record_bytes);
            widen(i, w);
        }
        return good;
    }
    for (int i = 0; i < n; i++) {
        uint8_t w[kq_stringarray_fileentryints * kq_stringarray_intsize];
        std::memcpy(w, words + static_cast<size_t>(i) * record, record);
        entry e{};
        e.offset = word(w, 0);
        e.prevdup = word(w, 1);
        e.nextdup = word(w, 2);
        if (ints == kq_stringarray_fileentryints) {
            e.hash = word(w, 3);
            e.prevslot = word(w, 4);
            e.nextslot = word(w, 5);
            e.uservalue = word(w, 6);
            e.userid = word(w, 7);
        } else {
            e.hash = e.prevslot = e.nextslot = -1;
            e.uservalue = word(w, 3);
            e.userid = word(w, 4);
        }
        block[i] = e;
    }
    return false;
}

void readtext(kq_tstringarray *t, int file, int version)
{
    int payload = payloadsize(file);
    int n = payload;
    int packed = 0;
    if (version < kq_stringarray_versionfullentry) {
        n = readint(file);
        packed = payload - kq_stringarray_intsize;
        if (n < 0 || packed < 0 || n > kq_crunch_getmaxunpacked(packed, kq_crunch_typelzsshuffman))
            return;
    }
    kq_xarray_setnbcellnzdebug(t->text, n, __FILE__, __LINE__);
    if (kq_xarray_getnbcell(t->text) != n || n == 0)
        return;
    if (version < kq_stringarray_versionfullentry)
        kq_filechunck_readdata(file, packed, n, kq_xarray_getptrcell(t->text), kq_crunch_typelzsshuffman);
    else if (kq_filechunck_read(file, kq_xarray_getptrcell(t->text), n) != n)
        kq_xarray_setnbcellnzdebug(t->text, 0, __FILE__, __LINE__);
}

// The text buffer ends with a NUL, so that no text runs past it.
bool terminated(kq_tstringarray *t)
{
    int size = kq_xarray_getnbcell(t->text);
    if (size > 0 && textat(t, 0)[size - 1] != 0) {
        auto *nul = static_cast<char *>(kq_xarray_insertcellenddebug(t->text, __FILE__, __LINE__));
        if (nul == nullptr)
            return false;
        *nul = 0;
    }
    return true;
}

// Every text offset at the start of a text inside the buffer.
bool offsetsvalid(const kq_tstringarray *t)
{
    int size = kq_xarray_getnbcell(t->text);
    int nb = count(t);
    const char *texts = textblock(t);
    const void *cells = kq_xarray_getptrcell(t->entries);
    for (int i = 0; i < nb; i++) {
        int o = isplain(t) ? static_cast<const int32_t *>(cells)[i] : static_cast<const entry *>(cells)[i].offset;
        if (!startsatext(texts, size, o))
            return false;
    }
    return true;
}

} // namespace

void kq_stringarray_savechunck(kq_tstringarray *table, int file)
{
    kq_filechunck_openwrite(file, "SARR");
    if (table != nullptr) {
        writechildint(file, "VERS", kq_tolvenar_getversion());
        kq_filechunck_openwrite(file, "NAME");
        kq_filechunck_writepackedstring(file, table->name);
        kq_filechunck_close(file);
        writechildint(file, "FLAG", static_cast<int>(table->flags));
        int nb = count(table);
        kq_filechunck_openwrite(file, "HLST");
        kq_filechunck_writeint32(file, nb);
        for (int i = 0; i < nb; i++) {
            if (isplain(table)) {
                kq_filechunck_writeint32(file, *plainat(table, i));
                continue;
            }
            const entry *e = at(table, i);
            const int32_t v[kq_stringarray_fileentryints] = {e->offset,   e->prevdup,  e->nextdup,   e->hash,
                                                             e->prevslot, e->nextslot, e->uservalue, e->userid};
            for (int32_t x : v)
                kq_filechunck_writeint32(file, x);
        }
        kq_filechunck_close(file);
        kq_filechunck_openwrite(file, "TBUF");
        int size = kq_xarray_getnbcell(table->text);
        if (size > 0)
            kq_filechunck_write(file, kq_xarray_getptrcell(table->text), size);
        kq_filechunck_close(file);
        if (!isplain(table)) {
            kq_filechunck_openwrite(file, "HCRC");
            for (int s = 0; s < kq_stringarray_nbhash; s++)
                kq_filechunck_writeint32(file, table->heads[s]);
            kq_filechunck_close(file);
        }
    }
    kq_filechunck_close(file);
}

void kq_stringarray_save(kq_tstringarray *table, const char *name)
{
    kq_filechunck_savefile(name, table, kq_stringarray_savechunck);
}

kq_tstringarray *kq_stringarray_loadchunck(int file, int end, int offset)
{
    if (kq_filechunck_openread(file, end, "SARR", offset) < 0)
        return nullptr;
    if (!openchild(file, end, "VERS")) {
        kq_filechunck_close(file);
        return nullptr;
    }
    int version = readint(file);
    kq_filechunck_close(file);
    if (version > kq_tolvenar_getversion()) {
        kq_winbox_printcolorconsol("kq_stringarray_loadchunck() warning: newer version found.",
                                   kq_winbox_warningcolor);
        kq_filechunck_close(file);
        return nullptr;
    }
    kq_tstringarray *t = newrecord();
    if (openchild(file, end, "NAME")) {
        if (version < kq_stringarray_versionpackedname21)
            kq_filechunck_readstring(file, t->name);
        else if (version < kq_stringarray_versionpackedname)
            kq_filechunck_readpackedstringv21(file, t->name);
        else
            kq_filechunck_readpackedstring(file, t->name);
        t->name[kq_str_maxlength] = 0;
        kq_filechunck_close(file);
    }
    if (openchild(file, end, "FLAG")) {
        t->flags = static_cast<uint32_t>(readint(file));
        kq_filechunck_close(file);
    }
    t->entries = newentries(isplain(t));
    if (!isplain(t))
        t->heads = newheads();
    // The text first: the entries' offsets are checked as they are widened.
    if (openchild(file, end, "TBUF")) {
        readtext(t, file, version);
        kq_filechunck_close(file);
    }
    bool ended = terminated(t);
    bool checked = false;
    if (openchild(file, end, version > kq_stringarray_versionhlst ? "HLST" : "TEXT")) {
        int size = kq_xarray_getnbcell(t->text);
        checked = readentries(t, file, version, ended && size > 0 ? textblock(t) : nullptr, size);
        kq_filechunck_close(file);
    }
    if (!isplain(t) && openchild(file, end, "HCRC")) {
        // One read into cleared bytes: heads not delivered read as 0.
        uint8_t b[kq_stringarray_headsbytes] = {};
        kq_filechunck_read(file, b, kq_stringarray_headsbytes);
        for (int s = 0; s < kq_stringarray_nbhash; s++) {
            const uint8_t *w = b + static_cast<size_t>(s) * kq_stringarray_intsize;
            t->heads[s] = static_cast<int32_t>(static_cast<uint32_t>(w[0]) | static_cast<uint32_t>(w[1]) << 8 |
                                               static_cast<uint32_t>(w[2]) << 16 | static_cast<uint32_t>(w[3]) << 24);
        }
        kq_filechunck_close(file);
    }
    kq_filechunck_close(file);
    if (!ended || (!checked && !offsetsvalid(t))) {
        kq_winbox_printcolorconsol("kq_stringarray_loadchunck() warning: damaged string table.",
                                   kq_winbox_warningcolor);
        kq_stringarray_free(t);
        return nullptr;
    }
    if (!isplain(t)) {
        if (version < kq_stringarray_versionfullentry)
            slotsonly(t);
        if (!chainsvalid(t))
            rebuildchains(t);
    }
    return t;
}

kq_tstringarray *kq_stringarray_load(const char *name)
{
    return kq_filechunck_loadfile(name, kq_stringarray_loadchunck);
}
