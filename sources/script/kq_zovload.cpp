// Class files: ZOVX chunks read back into classes (one link group per
// load), packs and encrypted packs holding them, and phase 1 of the import
// protocol. Nothing in a file is trusted: every count, length, index and
// offset is checked against what its chunk holds before it is used, and a
// class that fails a check is refused whole.

#include <algorithm>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kq_array.h"
#include "kq_crypt.h"
#include "kq_filechunck.h"
#include "kq_filevirtual.h"
#include "kq_mem.h"
#include "kq_packfile.h"
#include "kq_plugin.h"
#include "kq_str.h"
#include "kq_stringarray.h"
#include "kq_stringarraychunck.h"
#include "kq_sys.h"
#include "kq_texteditor.h"
#include "kq_version.h"
#include "kq_winbox.h"
#include "kq_zovcompile.h"
#include "kq_zovsymbol.h"

namespace {

constexpr int kq_zov_namesize = 512;
constexpr int kq_zov_oldestversion = 6225;  // this and older are refused
constexpr int kq_zov_versionnstd = 8274;    // from here NSTD holds the data stack
constexpr int kq_zov_maxstackcells = 1 << 20; // more is no stack a writer had
constexpr int kq_zov_operandwords = 7;
constexpr int kq_zov_instructionwords = 4;
constexpr int kq_zov_wordsize = 4;
constexpr int kq_zov_minname = kq_zov_wordsize + 1; // length word and terminator
constexpr uint32_t kq_zov_flaglinked = 1;
constexpr uint32_t kq_zov_flagencrypted = 4;
constexpr int kq_zov_lowestkind = kq_zov_codecalllabel;
constexpr char kq_zov_imagename[] = "tolvenar_filebuffer.dsk";
// The class pass phrase until a build sets its own.
constexpr char kq_zov_defaultpassphrase[] = "t0lv3narz0vc1assp4ssphras3k33pth1s44ch4rsxqk";
static_assert(sizeof kq_zov_defaultpassphrase - 1 == kq_zov_passphrasesize);

char kq_zov_passphrase[kq_zov_passphrasesize + 1] = {};

const char *kq_zov_classpassphrase()
{
    return kq_zov_passphrase[0] != 0 ? kq_zov_passphrase : kq_zov_defaultpassphrase;
}

// A child's payload in memory, read through a bounded cursor.
struct kq_tzovpayload {
    // The memory file's own bytes, or the reader's buffer kept for the
    // next child: never the payload's to free.
    const uint8_t *bytes = nullptr;
    int size = 0;
    int at = 0;
    bool ok = true;

    int left() const { return size - at; }
    // n words the caller has checked to be there, decoded in one go.
    void words(int32_t *out, int n)
    {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out, bytes + at, static_cast<size_t>(n) * kq_zov_wordsize);
            at += n * kq_zov_wordsize;
        } else {
            for (int k = 0; k < n; k++)
                out[k] = word();
        }
    }
    int32_t word()
    {
        if (left() < kq_zov_wordsize) {
            ok = false;
            return 0;
        }
        uint32_t v = static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
                     static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
        at += kq_zov_wordsize;
        return static_cast<int32_t>(v);
    }
    float real()
    {
        int32_t w = word();
        float x;
        std::memcpy(&x, &w, sizeof x);
        return x;
    }
    // A name entry: a length counting the terminator, at most 512.
    bool name(char *out)
    {
        int32_t n = word();
        if (!ok || n < 1 || n > kq_zov_namesize || n > left()) {
            ok = false;
            return false;
        }
        std::memcpy(out, bytes + at, static_cast<size_t>(n - 1));
        out[n - 1] = 0;
        at += n;
        return true;
    }
    // A count of entries each at least unit bytes long.
    bool fits(int32_t count, int unit) const
    {
        return count >= 0 && static_cast<int64_t>(count) * unit <= left();
    }
};

// The children of the open ZOVX chunk, walked once the way
// kq_filechunck_openread walks siblings: a child is then opened at its
// first position instead of by a walk from the start for every tag.
struct kq_tzovchildren {
    static constexpr int max = 48;
    char tag[max][kq_filechunck_tagsize + 1];
    int32_t offset[max]; // inside the payload
    int count = 0;
    bool whole = false; // every child listed: a tag not listed is absent
};

struct kq_tzovreader {
    int file;
    int size;
    const char *failed = nullptr; // the child that stopped the class
    bool missing = false;
    bool dropped = false; // an operand found by name has lost its text
    kq_tzovchildren children;
    // One buffer for every child's payload in turn: a load reads hundreds.
    uint8_t *spare = nullptr;
    int sparesize = 0;
};

// Same stops as kq_filechunck_openread: a short header, a length of 0 or
// less, or the parent's end.
void kq_zov_listchildren(kq_tzovreader &r)
{
    kq_tzovchildren &l = r.children;
    l.count = 0;
    l.whole = false;
    int64_t floor = static_cast<int64_t>(kq_filechunck_getcurrentstart(r.file)) + kq_filechunck_headersize;
    int64_t bound = kq_filechunck_getcurrentend(r.file);
    if (floor >= bound || bound > r.size)
        return;
    int back = kq_file_getpos(r.file);
    kq_file_seek(r.file, static_cast<int>(floor), 0);
    for (;;) {
        int64_t at = kq_file_getpos(r.file);
        char stored[kq_filechunck_tagsize + 1] = {};
        int32_t length = 0;
        if (kq_file_read(r.file, stored, kq_filechunck_tagsize) != kq_filechunck_tagsize ||
            kq_file_read(r.file, &length, static_cast<int>(sizeof length)) != static_cast<int>(sizeof length))
            break;
        if (l.count == kq_tzovchildren::max)
            break;
        std::memcpy(l.tag[l.count], stored, sizeof stored);
        l.offset[l.count++] = static_cast<int32_t>(at - floor);
        if (length <= 0)
            break;
        kq_file_seek(r.file, length - kq_filechunck_headersize, 1);
        if (static_cast<int64_t>(kq_file_getpos(r.file)) + kq_filechunck_headersize >= bound) {
            l.whole = true;
            break;
        }
    }
    kq_file_seek(r.file, back, 0);
}

// kq_filechunck_openread of a child of the open ZOVX chunk from its start.
bool kq_zov_openchild(kq_tzovreader &r, const char *tag)
{
    const kq_tzovchildren &l = r.children;
    for (int i = 0; i < l.count; i++)
        if (kq_str_cmpcase(l.tag[i], tag) == 0)
            return kq_filechunck_openread(r.file, r.size, tag, l.offset[i]) >= 0;
    return !l.whole && kq_filechunck_openread(r.file, r.size, tag, 0) >= 0;
}

void kq_zov_freepayload(kq_tzovpayload &p)
{
    p = kq_tzovpayload{};
}

bool kq_zov_fail(kq_tzovreader &r, const char *tag, bool missing)
{
    if (r.failed == nullptr) {
        r.failed = tag;
        r.missing = missing;
    }
    return false;
}

// The whole payload of the child tag of the open ZOVX chunk.
bool kq_zov_readchild(kq_tzovreader &r, const char *tag, kq_tzovpayload &p, const char *named = nullptr)
{
    kq_zov_freepayload(p);
    if (!kq_zov_openchild(r, tag))
        return kq_zov_fail(r, named != nullptr ? named : tag, true);
    int n = kq_filechunck_getpayloadsize(r.file);
    bool read = n >= 0;
    // A memory file's payload is parsed where it lies: no copy.
    const void *inplace = n > 0 ? kq_filechunck_readinplace(r.file, n) : nullptr;
    if (inplace != nullptr) {
        p.bytes = static_cast<const uint8_t *>(inplace);
        p.size = n;
        kq_filechunck_close(r.file);
        return true;
    }
    if (read && n > 0 && n > r.sparesize) {
        if (r.spare != nullptr)
            kq_mem_dealloc(r.spare);
        int grown = static_cast<int>(std::min<int64_t>(INT32_MAX, std::max<int64_t>(n, 2 * int64_t{r.sparesize})));
        r.spare = static_cast<uint8_t *>(kq_mem_alloc(static_cast<unsigned>(grown)));
        r.sparesize = r.spare != nullptr ? grown : 0;
    }
    if (read && n > 0) {
        p.bytes = r.spare;
        read = r.spare != nullptr && kq_filechunck_read(r.file, r.spare, n) == n;
    }
    p.size = read ? n : 0;
    kq_filechunck_close(r.file);
    return read ? true : kq_zov_fail(r, tag, false);
}

bool kq_zov_readcount(kq_tzovreader &r, const char *tag, int32_t &count, const char *named = nullptr)
{
    kq_tzovpayload p;
    bool ok = kq_zov_readchild(r, tag, p, named);
    if (ok) {
        count = p.word();
        ok = p.ok && count >= 0;
        if (!ok)
            kq_zov_fail(r, tag, false);
    }
    kq_zov_freepayload(p);
    return ok;
}

kq_tstringarray *kq_zov_newnames()
{
    kq_tstringarray *t = kq_stringarray_new();
    kq_stringarray_usehashlist(t, 1);
    return t;
}

// A string table chunk inside the child tag; null when absent or damaged.
kq_tstringarray *kq_zov_readtable(kq_tzovreader &r, const char *tag)
{
    if (!kq_zov_openchild(r, tag))
        return nullptr;
    kq_tstringarray *t = kq_stringarray_loadchunck(r.file, r.size, 0);
    kq_filechunck_close(r.file);
    return t;
}

bool kq_zov_readlabels(kq_tzovreader &r, kq_tzov *cls)
{
    int32_t n = 0;
    kq_tzovpayload p;
    if (!kq_zov_readcount(r, "NLAB", n) || !kq_zov_readchild(r, "LABE", p))
        return false;
    bool ok = p.fits(n, 2 * kq_zov_wordsize + kq_zov_minname) &&
              kq_array_create(&cls->nblabel, reinterpret_cast<void **>(&cls->labels),
                              static_cast<int>(sizeof(kq_tzovlabel)), n) >= 0;
    cls->labelnames = kq_zov_newnames();
    char name[kq_zov_namesize];
    for (int i = 0; ok && i < n; i++) {
        cls->labels[i].address = p.word();
        ok = p.name(name);
        cls->labels[i].line = p.word();
        ok = ok && p.ok;
        if (ok)
            kq_stringarray_insertstring(cls->labelnames, name);
    }
    kq_zov_freepayload(p);
    return ok ? true : kq_zov_fail(r, "LABE", false);
}

// The operand's seven words, which its instruction's count has checked
// to be there.
bool kq_zov_readoperand(kq_tzovpayload &p, kq_tzovoperand &op)
{
    if constexpr (std::endian::native == std::endian::little && offsetof(kq_tzovoperand, f) == 12) {
        // Straight from the bytes: the first four words are the record's
        // first four fields; a copy through a word array would stall on
        // reading back what it just wrote.
        const uint8_t *b = p.bytes + p.at;
        int32_t l;
        std::memcpy(&op, b, 4 * kq_zov_wordsize);
        std::memcpy(&l, b + 16, sizeof l);
        std::memcpy(&op.membertype, b + 20, sizeof op.membertype);
        std::memcpy(&op.memberoffset, b + 24, sizeof op.memberoffset);
        op.l = l; // sign-extended: a long of the file is 32 bits
        p.at += kq_zov_operandwords * kq_zov_wordsize;
    } else {
        int32_t w[kq_zov_operandwords];
        p.words(w, kq_zov_operandwords);
        op.symbol = w[0];
        op.kind = w[1];
        op.i = w[2];
        std::memcpy(&op.f, &w[3], sizeof op.f);
        op.l = w[4];
        op.membertype = w[5];
        op.memberoffset = w[6];
    }
    return op.kind >= kq_zov_lowestkind && op.membertype >= 0 && op.membertype < kq_zov_nbmember;
}

// Operand counts each row's handler reads, looked up once per load.
struct kq_tzovrowoperands {
    int8_t expected[kq_zov_nbinstructionrow];
    kq_tzovrowoperands()
    {
        for (int row = 0; row < kq_zov_nbinstructionrow; row++)
            expected[row] = static_cast<int8_t>(kq_zov_compilegetrowoperands(row));
    }
};

// One instruction's four words; the operand count checked against the
// bytes left and against what the row's handler reads.
bool kq_zov_readheader(kq_tzovpayload &p, const kq_tzovrowoperands &rows, kq_tzovinstruction &ins, int32_t &c)
{
    if (p.left() < kq_zov_instructionwords * kq_zov_wordsize) {
        p.ok = false;
        return false;
    }
    int32_t w[kq_zov_instructionwords];
    p.words(w, kq_zov_instructionwords);
    ins.line = w[0];
    ins.docline = w[1];
    ins.id = w[2];
    c = w[3];
    if (ins.id < 0 || ins.id >= kq_zov_nbinstructionrow)
        return false;
    // A handler reads the operands its row compiles: fewer would read past them.
    int expected = rows.expected[ins.id];
    return p.fits(c, kq_zov_operandwords * kq_zov_wordsize) && (expected == -2 || c >= (expected == -1 ? 1 : expected));
}

// Whether the n instructions' headers and operands fill the payload from
// its cursor exactly: then each record of a block sized by the payload is
// written by a walk that reaches the end.
bool kq_zov_fillsexactly(const kq_tzovpayload &p, int32_t n)
{
    constexpr int headerbytes = kq_zov_instructionwords * kq_zov_wordsize;
    int64_t at = p.at;
    for (int32_t a = 0; a < n; a++) {
        if (at + headerbytes > p.size)
            return false;
        const uint8_t *w = p.bytes + at + headerbytes - kq_zov_wordsize;
        auto c = static_cast<int32_t>(static_cast<uint32_t>(w[0]) | static_cast<uint32_t>(w[1]) << 8 |
                                      static_cast<uint32_t>(w[2]) << 16 | static_cast<uint32_t>(w[3]) << 24);
        if (c < 0)
            return false;
        at += headerbytes + static_cast<int64_t>(c) * kq_zov_operandwords * kq_zov_wordsize;
    }
    return at == p.size;
}

// The operands go straight into the class's one block, sized from the
// payload: every instruction takes its header and 28 bytes per operand, so
// the operands that fit after the n headers bound them all; one walk then
// reads each header and its operands. Neither block is filled first at the
// debug levels where the walk writes all of it.
bool kq_zov_readinstructions(kq_tzovreader &r, kq_tzov *cls)
{
    int32_t n = 0;
    kq_tzovpayload p;
    if (!kq_zov_readcount(r, "NKWD", n) || !kq_zov_readchild(r, "KYWD", p))
        return false;
    constexpr int headerbytes = kq_zov_instructionwords * kq_zov_wordsize;
    constexpr int operandbytes = kq_zov_operandwords * kq_zov_wordsize;
    // Not cleared either: the walk writes every field of each record, and
    // a walk that stops clears the records it did not reach.
    bool ok = p.fits(n, headerbytes);
    if (ok && n > 0) {
        int64_t bytes = kq_mem_getcellbytes(n, sizeof(kq_tzovinstruction));
        cls->instructions = bytes < 0 || bytes > UINT32_MAX ? nullptr
                                                            : static_cast<kq_tzovinstruction *>(
                                                                  kq_mem_allocwritten(static_cast<unsigned>(bytes)));
        ok = cls->instructions != nullptr;
        cls->nbinstruction = ok ? n : 0;
    }
    static const kq_tzovrowoperands rows;
    int64_t bound = ok ? (static_cast<int64_t>(p.size) - static_cast<int64_t>(n) * headerbytes) / operandbytes : 0;
    if (ok && bound > 0) {
        // Not cleared: every record is written whole before its instruction
        // points at it, and a class that fails here is dropped unread.
        int64_t bytes = kq_mem_getcellbytes(bound, sizeof(kq_tzovoperand));
        auto u = static_cast<unsigned>(bytes);
        cls->operandblock = bytes < 0 || bytes > UINT32_MAX ? nullptr
                            : kq_zov_fillsexactly(p, n)     ? static_cast<kq_tzovoperand *>(kq_mem_allocwritten(u))
                                                            : static_cast<kq_tzovoperand *>(kq_mem_alloc(u));
        ok = cls->operandblock != nullptr;
    }
    kq_tzovoperand *next = cls->operandblock;
    int a = 0;
    for (; ok && a < n; a++) {
        kq_tzovinstruction &ins = cls->instructions[a];
        int32_t c = 0;
        ins.handler = nullptr;
        ins.operand = nullptr;
        ins.nboperand = 0;
        ok = kq_zov_readheader(p, rows, ins, c);
        if (!ok || c == 0)
            continue;
        // An instruction whose operands reach into the later headers' bytes
        // fits the payload but not the block: the class is damaged.
        ok = c <= bound - (next - cls->operandblock);
        if (!ok)
            continue;
        ins.operand = next;
        ins.nboperand = c;
        next += c;
        for (int k = 0; ok && k < c; k++)
            ok = kq_zov_readoperand(p, ins.operand[k]);
    }
    if (a < cls->nbinstruction)
        std::memset(static_cast<void *>(cls->instructions + a), 0,
                    sizeof(kq_tzovinstruction) * static_cast<size_t>(cls->nbinstruction - a));
    if (cls->operandblock != nullptr && next == cls->operandblock) {
        kq_mem_dealloc(cls->operandblock); // no instruction has operands
        cls->operandblock = nullptr;
    }
    kq_zov_freepayload(p);
    return ok ? true : kq_zov_fail(r, "KYWD", false);
}

// A class saved after the memory optimisation lost the texts by which a
// load finds its variables, native functions and other classes again:
// read back, it would run with every such operand at 0, a silent no-op.
bool kq_zov_namedropped(const kq_tzovinstruction &ins, int k, const char *text)
{
    constexpr int idcallzov = 5;
    constexpr int idcallc = 77;
    constexpr int codeclassref = -10;
    constexpr int codeclassbyte = -14;
    const kq_tzovoperand &op = ins.operand[k];
    bool byname = op.kind >= 0 || (op.kind <= codeclassref && op.kind >= codeclassbyte) ||
                  (ins.id == idcallc && k == 0) || (ins.id == idcallzov && k <= 1);
    return byname && text != nullptr && text[0] == kq_zov_unreferenced[0] &&
           std::strcmp(text, kq_zov_unreferenced) == 0;
}

// The operand symbols: every index inside the table, numbers typed as
// numbers, labels inside the code; each entry learns its operand again.
bool kq_zov_checksymbols(kq_tzovreader &r, kq_tzov *cls)
{
    if (cls->symbols == nullptr)
        cls->symbols = kq_zov_newnames();
    kq_stringarray_usehashlist(cls->symbols, 1);
    int nb = kq_stringarray_getnbstring(cls->symbols);
    // A hash-mode table keeps its entries and texts in one block each (the
    // loader checked every offset): read in place, not entry by entry.
    auto *entries = static_cast<kq_tstringarrayentry *>(kq_xarray_getptrcell(cls->symbols->entries));
    const auto *texts = static_cast<const char *>(kq_xarray_getptrcell(cls->symbols->text));
    for (int a = 0; a < cls->nbinstruction; a++) {
        kq_tzovinstruction &ins = cls->instructions[a];
        for (int k = 0; k < ins.nboperand; k++) {
            kq_tzovoperand &op = ins.operand[k];
            if (op.symbol < 0 || op.symbol >= nb)
                return kq_zov_fail(r, "KYWT", false);
            kq_tstringarrayentry &e = entries[op.symbol];
            const char *t = texts != nullptr ? texts + e.offset : nullptr;
            bool number = t != nullptr && ((t[0] >= '0' && t[0] <= '9') || t[0] == '-');
            if ((number && (op.kind < kq_zov_codelong || op.kind > kq_zov_codeint)) ||
                (op.kind == kq_zov_codelabel && (op.i < 0 || op.i > cls->nbinstruction)))
                return kq_zov_fail(r, "KYWD", false);
            e.uservalue = a;
            e.userid = k;
            if (t != nullptr && t[0] == kq_zov_unreferenced[0])
                r.dropped = r.dropped || kq_zov_namedropped(ins, k, t);
        }
    }
    for (int i = 0; i < cls->nblabel; i++)
        if (cls->labels[i].address < 0 || cls->labels[i].address > cls->nbinstruction)
            return kq_zov_fail(r, "LABE", false);
    return true;
}

// A named table: entries {name, position}; positions checked later.
bool kq_zov_readnamed(kq_tzovreader &r, const char *counttag, const char *tag, int32_t &count, int32_t *&cells,
                      kq_tstringarray *&names)
{
    int32_t n = 0;
    kq_tzovpayload p;
    if (!kq_zov_readcount(r, counttag, n) || !kq_zov_readchild(r, tag, p))
        return false;
    names = kq_zov_newnames();
    bool ok = p.fits(n, kq_zov_minname + kq_zov_wordsize) &&
              kq_array_create(&count, reinterpret_cast<void **>(&cells), kq_zov_wordsize, n) >= 0;
    char name[kq_zov_namesize];
    for (int i = 0; ok && i < n; i++) {
        ok = p.name(name);
        cells[i] = p.word();
        ok = ok && p.ok;
        if (ok)
            kq_stringarray_insertstring(names, name);
    }
    kq_zov_freepayload(p);
    return ok ? true : kq_zov_fail(r, tag, false);
}

// Raw bytes: a size, then the bytes.
template <typename T>
bool kq_zov_readbytes(kq_tzovreader &r, const char *counttag, const char *tag, int32_t &count, T *&cells)
{
    int32_t n = 0;
    kq_tzovpayload p;
    if (!kq_zov_readcount(r, counttag, n) || !kq_zov_readchild(r, tag, p))
        return false;
    bool ok = p.fits(n, 1) && kq_array_create(&count, reinterpret_cast<void **>(&cells), 1, n) >= 0;
    if (ok && n > 0)
        std::memcpy(cells, p.bytes, static_cast<size_t>(n));
    kq_zov_freepayload(p);
    return ok ? true : kq_zov_fail(r, tag, false);
}

bool kq_zov_readcells(kq_tzovreader &r, kq_tzov *cls)
{
    int32_t n = 0;
    kq_tzovpayload p;
    if (!kq_zov_readcount(r, "NDAT", n) || !kq_zov_readchild(r, "DATA", p))
        return false;
    bool ok = p.fits(n, kq_zov_wordsize) &&
              kq_array_create(&cls->nbdatacell, reinterpret_cast<void **>(&cls->datacells),
                              static_cast<int>(sizeof(kq_uzovvar)), n) >= 0;
    for (int i = 0; ok && i < n; i++)
        cls->datacells[i].l = p.word(); // the value word, sign-extended
    kq_zov_freepayload(p);
    return ok ? true : kq_zov_fail(r, "DATA", false);
}

// Offsets and indexes of the three tables inside their data; strings end
// with a terminator so that no text runs past the data.
bool kq_zov_checktables(kq_tzovreader &r, kq_tzov *cls)
{
    auto inside = [](const int32_t *cells, int n, int limit) {
        for (int i = 0; i < n; i++)
            if (cells[i] < 0 || cells[i] > limit)
                return false;
        return true;
    };
    if (!inside(cls->strings, cls->nbstring, cls->nbstringdata) ||
        (cls->nbstringdata > 0 && cls->stringdata[cls->nbstringdata - 1] != 0))
        return kq_zov_fail(r, "TABS", false);
    if (!inside(cls->data, cls->nbdata, cls->nbdatacell))
        return kq_zov_fail(r, "TABL", false);
    if (!inside(cls->bytes, cls->nbbyte, cls->nbbytedata))
        return kq_zov_fail(r, "TABB", false);
    return true;
}

struct kq_tzovpendingvariable {
    char name[kq_zov_namesize];
    kq_tzovvariable cell;
};

bool kq_zov_readvariables(kq_tzovreader &r, int32_t &count, kq_tzovpendingvariable *&pending)
{
    int32_t n = 0;
    kq_tzovpayload p;
    if (!kq_zov_readcount(r, "NVAR", n) || !kq_zov_readchild(r, "VARB", p))
        return false;
    bool ok = p.fits(n, kq_zov_minname + kq_zov_wordsize) &&
              kq_array_create(&count, reinterpret_cast<void **>(&pending),
                              static_cast<int>(sizeof(kq_tzovpendingvariable)), n) >= 0;
    for (int i = 0; ok && i < n; i++) {
        kq_tzovpendingvariable &v = pending[i];
        ok = p.name(v.name);
        v.cell.type = p.word();
        v.cell.value.l = 0;
        if (v.cell.type == kq_zov_typeint || v.cell.type == kq_zov_typelong)
            v.cell.value.l = p.word();
        else if (v.cell.type == kq_zov_typefloat)
            v.cell.value.f = p.real();
        ok = ok && p.ok;
    }
    kq_zov_freepayload(p);
    return ok ? true : kq_zov_fail(r, "VARB", false);
}

void kq_zov_readsource(kq_tzovreader &r, kq_tzov *cls)
{
    if (!kq_zov_openchild(r, "ZSRC"))
        return;
    if (kq_filechunck_openread(r.file, r.size, "ETXT", 0) >= 0) {
        kq_filechunck_close(r.file);
        cls->source = kq_winbox_texteditorloadchunck(r.file, r.size, 0);
    }
    kq_filechunck_close(r.file);
    if (cls->source != nullptr && cls->source->nbline <= 0) {
        kq_winbox_texteditorfree(cls->source);
        cls->source = nullptr;
    }
}

bool kq_zov_readstacks(kq_tzovreader &r, int version)
{
    int32_t stack = 0;
    int32_t data = 0;
    // A missing return stack size is reported under the data stack's tag,
    // as the format always named it.
    if (!kq_zov_readcount(r, "NSTK", stack, "NSTD"))
        return false;
    if (version >= kq_zov_versionnstd) {
        if (!kq_zov_readcount(r, "NSTD", data))
            return false;
    } else if (!kq_zov_readcount(r, "NSTK", data, "NSTD")) {
        return false;
    }
    if (stack > kq_zov_maxstackcells)
        return kq_zov_fail(r, "NSTK", false);
    if (data > kq_zov_maxstackcells)
        return kq_zov_fail(r, "NSTD", false);
    kq_zovcontainer_allocstack(stack);
    kq_zovcontainer_allocstackdata(data);
    return true;
}

// The children after VERS and CLAS, in the order of the file format.
bool kq_zov_readbody(kq_tzovreader &r, kq_tzov *cls, int version, int32_t &nbpending,
                     kq_tzovpendingvariable *&pending)
{
    cls->imports = kq_zov_readtable(r, "IMPO");
    if (!kq_zov_readstacks(r, version) || !kq_zov_readlabels(r, cls) || !kq_zov_readinstructions(r, cls))
        return false;
    cls->symbols = kq_zov_readtable(r, "KYWT");
    if (!kq_zov_checksymbols(r, cls))
        return false;
    if (!kq_zov_readnamed(r, "NTBS", "TABS", cls->nbstring, cls->strings, cls->stringnames) ||
        !kq_zov_readbytes(r, "NDTS", "DATS", cls->nbstringdata, cls->stringdata) ||
        !kq_zov_readnamed(r, "NTAB", "TABL", cls->nbdata, cls->data, cls->datanames) || !kq_zov_readcells(r, cls) ||
        !kq_zov_readnamed(r, "NTBB", "TABB", cls->nbbyte, cls->bytes, cls->bytenames) ||
        !kq_zov_readbytes(r, "NDTB", "DATB", cls->nbbytedata, cls->bytedata) || !kq_zov_checktables(r, cls) ||
        !kq_zov_readvariables(r, nbpending, pending))
        return false;
    kq_zov_readsource(r, cls);
    return true;
}

// The class's globals join the table: cells, names and its own list.
void kq_zov_appendvariables(kq_tzov *cls, int count, const kq_tzovpendingvariable *pending)
{
    kq_tzovcontainer &c = ptr_tzovcontainer;
    for (int i = 0; i < count; i++) {
        auto *cell = static_cast<kq_tzovvariable *>(kq_array_insertcellend(
            &c.nbvariable, reinterpret_cast<void **>(&c.variables), static_cast<int>(sizeof(kq_tzovvariable))));
        auto *own = static_cast<int32_t *>(
            kq_array_insertcellend(&cls->nbvariable, reinterpret_cast<void **>(&cls->variables), kq_zov_wordsize));
        if (cell == nullptr || own == nullptr)
            return;
        *cell = pending[i].cell;
        kq_stringarray_insertstring(c.variablenames, pending[i].name);
        *own = c.nbvariable - 1;
    }
}

void kq_zov_report(const char *message, const char *name)
{
    char text[2 * kq_zov_namesize];
    kq_str_copy(text, message);
    std::strncat(text, name, kq_zov_namesize - 1);
    kq_zov_printerror("Internal error", text, 0);
}

// Nothing loaded stays: the globals and stacks a read made go again.
void kq_zov_freeglobals()
{
    kq_tzovcontainer &c = ptr_tzovcontainer;
    for (void **cells : {reinterpret_cast<void **>(&c.stack), reinterpret_cast<void **>(&c.stackdata)})
        if (*cells != nullptr) {
            kq_mem_dealloc(*cells);
            *cells = nullptr;
        }
    c.stackcapacity = c.stackdepth = c.stackdatacapacity = c.stackdatadepth = 0;
    if (c.variablenames != nullptr)
        kq_stringarray_free(c.variablenames);
    c.variablenames = nullptr;
    kq_array_free(&c.nbvariable, reinterpret_cast<void **>(&c.variables));
    c.variables = nullptr;
    c.nbvariable = 0;
}

enum class kq_ezovchunck { read, skipped, stop };

// One ZOVX chunk, open on the file: the class, or why there is none.
kq_ezovchunck kq_zov_readclass(kq_tzovreader &r, kq_tzov *&out)
{
    out = nullptr;
    kq_tzov *cls = static_cast<kq_tzov *>(kq_mem_clearalloc(static_cast<int>(sizeof(kq_tzov))));
    if (cls == nullptr)
        return kq_ezovchunck::stop;
    int32_t version = 0;
    int32_t nbpending = 0;
    kq_tzovpendingvariable *pending = nullptr;
    kq_ezovchunck result = kq_ezovchunck::stop;
    kq_zov_listchildren(r);
    bool named = kq_zov_readcount(r, "VERS", version) && kq_zov_openchild(r, "CLAS");
    if (!named) {
        kq_zov_fail(r, "CLAS", true);
    } else {
        kq_filechunck_readstringversion(r.file, version, cls->name);
        cls->name[kq_zov_namesize - 1] = 0;
        kq_filechunck_close(r.file);
    }
    if (!named) {
        // reported below with the missing child
    } else if (version > kq_tolvenar_getversion()) {
        char text[2 * kq_zov_namesize];
        kq_str_copy(text, "kq_zov_loadchunck() error: newer version found:");
        std::strncat(text, cls->name, kq_zov_namesize - 1);
        kq_winbox_printcolorconsol(text, kq_winbox_warningcolor);
    } else if (kq_zov_getnamedclass(cls->name) != nullptr) {
        char text[2 * kq_zov_namesize];
        kq_str_copy(text, "kq_zov::loadchunck() error: an other class with same name allready exist:");
        std::strncat(text, cls->name, kq_zov_namesize - 1);
        kq_winbox_printconsol(text);
    } else if (version <= kq_zov_oldestversion) {
        kq_zov_report("kq_zov_loadchunck() error: wrong version found, class: ", cls->name);
        result = kq_ezovchunck::skipped;
    } else if (kq_zov_readbody(r, cls, version, nbpending, pending)) {
        if (r.dropped) {
            char text[2 * kq_zov_namesize];
            kq_str_copy(text, "kq_zov_loadchunck() error: names dropped by the memory optimisation, class: ");
            std::strncat(text, cls->name, kq_zov_namesize - 1);
            kq_zov_printerror("Error: an optimised class cannot run from its file", text, 0);
            result = kq_ezovchunck::skipped;
        } else {
            kq_zov_appendvariables(cls, nbpending, pending);
            out = cls;
            result = kq_ezovchunck::read;
        }
    }
    if (r.failed != nullptr) {
        char text[kq_zov_namesize];
        kq_str_copy(text, "kq_zov_loadchunck() error: [");
        kq_str_append(text, r.failed);
        kq_str_append(text, r.missing ? "] not found!" : "] damaged!");
        kq_zov_printerror("Internal error", text, 0);
    }
    kq_array_free(&nbpending, reinterpret_cast<void **>(&pending));
    if (out == nullptr)
        kq_zov_freerecord(cls);
    return result;
}

} // namespace

void kq_zov_setclasspassphrase(const char *phrase)
{
    bool valid = phrase != nullptr && std::strlen(phrase) == kq_zov_passphrasesize;
    for (int i = 0; valid && i < kq_zov_passphrasesize; i++)
        valid = (phrase[i] >= 'a' && phrase[i] <= 'z') || (phrase[i] >= '0' && phrase[i] <= '9');
    std::memset(kq_zov_passphrase, 0, sizeof kq_zov_passphrase);
    if (valid)
        std::memcpy(kq_zov_passphrase, phrase, kq_zov_passphrasesize);
}

const char *kq_zov_getclasspassphrase()
{
    return kq_zov_classpassphrase();
}

kq_tzov *kq_zov_loadchunck(int file, int size, int start)
{
    kq_tzovcontainer &c = ptr_tzovcontainer;
    if (c.nbvariable == 0) {
        if (c.variablenames == nullptr)
            c.variablenames = kq_zov_newnames();
        kq_zov_compileaddregisters();
    }
    kq_tzov **read = nullptr;
    int nbread = 0;
    int offset = start;
    kq_tzovreader r{file, size, nullptr, false, false, {}};
    while (kq_filechunck_openread(file, size, "ZOVX", offset) >= 0) {
        r.failed = nullptr;
        r.dropped = false;
        kq_tzov *cls = nullptr;
        kq_ezovchunck step = kq_zov_readclass(r, cls);
        offset = kq_filechunck_close(file);
        if (step == kq_ezovchunck::stop)
            break;
        if (step == kq_ezovchunck::skipped)
            continue;
        kq_zov_insertcontainer(cls); // its operands are in one block already
        cls->flags |= kq_zov_flaglinked;
        auto **cell = static_cast<kq_tzov **>(
            kq_array_insertcellend(&nbread, reinterpret_cast<void **>(&read), sizeof(kq_tzov *)));
        if (cell != nullptr)
            *cell = cls;
    }
    if (r.spare != nullptr)
        kq_mem_dealloc(r.spare);
    // A compile under way keeps its registers and stacks.
    if (c.nbclass == 0 && c.compiling == nullptr)
        kq_zov_freeglobals();
    if (nbread == 0)
        return nullptr;
    auto *group = static_cast<kq_tzovlinkgroup *>(kq_array_insertcellend(
        &c.nblinkgroup, reinterpret_cast<void **>(&c.linkgroups), static_cast<int>(sizeof(kq_tzovlinkgroup))));
    if (group != nullptr) {
        group->count = 0;
        group->classes = nullptr;
        kq_array_copy(&group->count, reinterpret_cast<void **>(&group->classes), sizeof(kq_tzov *), nbread, read);
    }
    kq_zov_compilesetallreference();
    for (int i = 0; i < nbread; i++)
        kq_zov_processimport(read[i]);
    kq_tzov *first = read[0];
    kq_array_free(&nbread, reinterpret_cast<void **>(&read));
    return first;
}

namespace {

kq_tzov *kq_zov_loadfile(const char *name)
{
    return kq_filechunck_loadfile<kq_tzov>(name, kq_zov_loadchunck);
}

// The key the pack's cipher needs: none, the class pass phrase, or its
// public key.
void kq_zov_packkey(int crypttype, char *key)
{
    key[0] = 0;
    if (crypttype == 2 || crypttype == 4)
        kq_crypt_generatepublickey(kq_zov_classpassphrase(), key, crypttype);
    else if (crypttype != 0)
        kq_str_copy(key, kq_zov_classpassphrase());
}

// A chunk file, else a pack staged as a memory file, unpacked and loaded
// again (a pack may hold a pack, up to the depth limit).
kq_tzov *kq_zov_loaddepth(const char *name, int depth)
{
    kq_tzov *cls = kq_zov_loadfile(name);
    if (cls != nullptr || depth >= kq_zov_maxpackdepth)
        return cls;
    void *bytes = nullptr;
    int n = kq_file_load(name, &bytes);
    if (bytes == nullptr || n <= 0)
        return nullptr;
    char staged[kq_zov_namesize];
    kq_sys_getfiletmp(staged);
    int installed = kq_filememory_directinstall(staged, bytes, n);
    kq_mem_dealloc(bytes);
    if (installed < 0)
        return nullptr;
    int crypttype = 0;
    kq_packfile_getinfo(staged, nullptr, nullptr, &crypttype, nullptr);
    char key[2 * kq_zov_passphrasesize + 2];
    kq_zov_packkey(crypttype, key);
    void *content = nullptr;
    int size = 0;
    kq_packfile_load(staged, nullptr, &content, &size, key);
    std::memset(key, 0, sizeof key);
    kq_filememory_uninstall(staged);
    if (content == nullptr)
        return nullptr;
    if (size > 0 && kq_filememory_directinstall(staged, content, size) >= 0) {
        cls = kq_zov_loaddepth(staged, depth + 1);
        kq_filememory_uninstall(staged);
    }
    kq_mem_dealloc(content);
    if (cls != nullptr && crypttype != 0)
        cls->flags |= kq_zov_flagencrypted;
    return cls;
}

} // namespace

kq_tzov *kq_zov_load(const char *name)
{
    return name != nullptr ? kq_zov_loaddepth(name, 0) : nullptr;
}

int kq_zov_processimport(kq_tzov *cls)
{
    int nb = cls != nullptr ? kq_stringarray_getnbstring(cls->imports) : 0;
    if (nb <= 0)
        return cls != nullptr ? 0 : -1;
    const void *image = kq_filevirtual_getimagepointer();
    int imagesize = kq_filevirtual_getimagesize();
    kq_tfilevirtual *mounted = nullptr;
    if (image != nullptr && imagesize > 0 && kq_filememory_directinstall(kq_zov_imagename, image, imagesize) >= 0)
        mounted = kq_filevirtual_insert(kq_zov_imagename, 0, "", 0);
    for (int i = 0; i < nb; i++) {
        char imported[kq_zov_namesize];
        const char *text = kq_stringarray_getstring(cls->imports, i);
        kq_zov_copysymbol(imported, text != nullptr ? text : "");
        bool any = false;
        int total = kq_plugin_callbackgetnbfunction();
        for (int k = 0; k < total; k++) {
            char name[kq_plugin_namesize];
            kq_tpluginfunction function = nullptr;
            kq_tplugincallback *entry = kq_plugin_callbackgetindexedfunction(k, name, &function);
            if (entry == nullptr || kq_str_cmpcase(name, kq_zov_importcbname) != 0)
                continue;
            any = true;
            // A callback may run scripts that change the slots: set them each time.
            kq_plugin_callbacksetvoidparameter(0, cls);
            kq_plugin_callbacksetvoidparameter(1, imported);
            kq_plugin_callbacksetintparameter(2, 1);
            kq_plugin_callbackrunintfunction(entry);
        }
        if (!any) {
            char text2[2 * kq_zov_namesize];
            kq_str_copy(text2, "kq_zov_processimport() warning: import not found:");
            std::strncat(text2, imported, kq_zov_namesize - 1);
            kq_winbox_printconsol(text2);
        }
    }
    if (mounted != nullptr)
        kq_filevirtual_delete(mounted);
    if (image != nullptr && imagesize > 0)
        kq_filememory_uninstall(kq_zov_imagename);
    return 0;
}
