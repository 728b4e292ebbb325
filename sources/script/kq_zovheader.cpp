// Precompiled headers: one ZPCH chunk holding VERS, DEFI, TMPL, CONS, TYPE,
// FUNC, CLST and CLSL, integers little-endian, strings as a length that
// counts their NUL and the bytes. The reader checks a whole file before it
// adds anything, so a damaged one leaves the compile state as it was.

#include "kq_zovheader.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "kq_array.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_packfile.h"
#include "kq_plugin.h"
#include "kq_str.h"
#include "kq_stringarray.h"
#include "kq_sys.h"
#include "kq_version.h"
#include "kq_winbox.h"
#include "kq_xarray.h"
#include "kq_zov.h"
#include "kq_zovcompile.h"
#include "kq_zovsymbol.h"

namespace {

constexpr int kq_zov_textsize = 512;
constexpr int kq_zov_chunkheader = 8;
constexpr int kq_zov_newercolour = 0x8000;
constexpr int kq_zov_debugpack = 2;

kq_tzovcompilestate &state()
{
    return ptr_tzovcontainer.compile;
}

int nbname(kq_tstringarray *t)
{
    return t != nullptr ? kq_stringarray_getnbstring(t) : 0;
}

// ---- writing ----

struct kq_tzovbytes {
    int32_t count;
    uint8_t *data;
};

void putbytes(kq_tzovbytes &b, const void *p, int n)
{
    auto *to = static_cast<uint8_t *>(
        kq_array_insertblocknz(&b.count, reinterpret_cast<void **>(&b.data), 1, b.count, n));
    if (to != nullptr)
        std::memcpy(to, p, static_cast<size_t>(n));
}

void putint(kq_tzovbytes &b, int v)
{
    uint8_t le[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                     static_cast<uint8_t>(v >> 24)};
    putbytes(b, le, 4);
}

void putstring(kq_tzovbytes &b, const char *s)
{
    char text[kq_zov_textsize];
    kq_zov_copysymbol(text, s != nullptr ? s : "");
    int n = static_cast<int>(std::strlen(text)) + 1;
    putint(b, n);
    putbytes(b, text, n);
}

int openchunk(kq_tzovbytes &b, const char *tag)
{
    int at = b.count;
    putbytes(b, tag, 4);
    putint(b, 0);
    return at;
}

void closechunk(kq_tzovbytes &b, int at)
{
    int n = b.count - at;
    if (b.data == nullptr || at + kq_zov_chunkheader > b.count)
        return;
    for (int k = 0; k < 4; k++)
        b.data[at + 4 + k] = static_cast<uint8_t>(n >> (8 * k));
}

template <typename F> void putchunk(kq_tzovbytes &b, const char *tag, F body)
{
    int at = openchunk(b, tag);
    body();
    closechunk(b, at);
}

// A table of names with their user values, from the entry the pass
// started at.
void putnamedvalues(kq_tzovbytes &b, const char *tag, kq_tstringarray *names, int start)
{
    putchunk(b, tag, [&] {
        int n = nbname(names);
        int from = start < n ? start : n;
        putint(b, n - from);
        for (int i = from; i < n; i++) {
            putstring(b, kq_stringarray_getstring(names, i));
            putint(b, kq_stringarray_getuservalue(names, i));
        }
    });
}

void putheader(kq_tzovbytes &b)
{
    kq_tzovcompilestate &st = state();
    int top = openchunk(b, "ZPCH");
    putchunk(b, "VERS", [&] { putint(b, kq_tolvenar_getversion()); });
    putchunk(b, "DEFI", [&] {
        int n = nbname(st.definenames);
        int from = st.nbdefinestart < n ? st.nbdefinestart : n;
        putint(b, n - from);
        for (int i = from; i < n; i++) {
            putstring(b, kq_stringarray_getstring(st.definenames, i));
            putstring(b, static_cast<const char *>(kq_xarray_getcell(st.definevalues, i, 0)));
        }
    });
    putchunk(b, "TMPL", [&] {
        auto *t = static_cast<const kq_tzovtemplate *>(st.templates);
        int from = st.nbtemplatestart < st.nbtemplate ? st.nbtemplatestart : st.nbtemplate;
        putint(b, st.nbtemplate - from);
        for (int i = from; i < st.nbtemplate; i++) {
            putstring(b, kq_stringarray_getstring(st.templatenames, i));
            putstring(b, t[i].header);
            putint(b, t[i].nbparam);
            putint(b, t[i].nbline);
            for (int k = 0; k < t[i].nbline; k++)
                putstring(b, t[i].lines[k]);
        }
    });
    putnamedvalues(b, "CONS", st.constnames, st.nbconststart);
    putchunk(b, "TYPE", [&] {
        int n = kq_xarray_getnbcell(st.types);
        int from = st.nbtypestart < n ? st.nbtypestart : n;
        putint(b, n - from);
        for (int i = from; i < n; i++) {
            auto *type = static_cast<kq_tzovtype *>(kq_xarray_getcell(st.types, i, 0));
            putstring(b, kq_stringarray_getstring(st.typenames, i));
            putint(b, type->size);
            int m = kq_xarray_getnbcell(type->members);
            putint(b, m);
            for (int k = 0; k < m; k++) {
                auto *member = static_cast<kq_tzovmember *>(kq_xarray_getcell(type->members, k, 0));
                putstring(b, kq_stringarray_getstring(st.membernames, member->name));
                putint(b, member->type);
                putint(b, member->size);
                putint(b, member->offset);
            }
        }
    });
    putchunk(b, "FUNC", [&] {
        int from = st.nbfunctionstart < st.nbfunction ? st.nbfunctionstart : st.nbfunction;
        putint(b, st.nbfunction - from);
        for (int i = from; i < st.nbfunction; i++) {
            const kq_tzovfunction &f = st.functions[i];
            putint(b, f.calltype);
            putstring(b, kq_stringarray_getstring(st.functionnames, i));
            putstring(b, f.line);
            putint(b, f.nbparam);
            for (int k = 0; k < f.nbparam; k++) {
                putint(b, f.params[k].type);
                putint(b, f.params[k].typeindex);
            }
        }
    });
    putchunk(b, "CLST", [&] {
        int n = nbname(st.classtypenames);
        int from = st.nbclasstypestart < n ? st.nbclasstypestart : n;
        putint(b, n - from);
        for (int i = from; i < n; i++) {
            putstring(b, kq_stringarray_getstring(st.classtypenames, i));
            putstring(b, kq_stringarray_getstring(st.classtypevalues, i));
        }
    });
    putnamedvalues(b, "CLSL", st.useclassnames, st.nbuseclassstart);
    closechunk(b, top);
}

// ---- reading ----

struct kq_tzovreader {
    const uint8_t *data;
    int pos;
    int end;
    bool bad;
};

int getint(kq_tzovreader &r)
{
    if (r.bad || r.end - r.pos < 4) {
        r.bad = true;
        return 0;
    }
    const uint8_t *p = r.data + r.pos;
    r.pos += 4;
    return static_cast<int>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                            static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// A stored string into out (512 bytes); longer ones, or ones past the
// chunk, damage the file.
void getstring(kq_tzovreader &r, char *out)
{
    out[0] = 0;
    int n = getint(r);
    if (r.bad || n < 1 || n > kq_zov_textsize || n > r.end - r.pos) {
        r.bad = true;
        return;
    }
    std::memcpy(out, r.data + r.pos, static_cast<size_t>(n));
    out[n - 1] = 0;
    r.pos += n;
}

// A count of entries of at least four bytes each that the chunk can hold.
int getcount(kq_tzovreader &r)
{
    int n = getint(r);
    if (n < 0 || n > (r.end - r.pos) / 4)
        r.bad = true;
    return r.bad ? 0 : n;
}

// The chunk of tag among the chunks from r.pos to r.end: a reader over its
// payload, or one with end -1 when there is none.
kq_tzovreader findchunk(const kq_tzovreader &within, const char *tag, bool &bad)
{
    kq_tzovreader r = within;
    while (r.end - r.pos >= kq_zov_chunkheader) {
        int at = r.pos;
        r.pos += 4;
        int n = getint(r);
        if (n < kq_zov_chunkheader || n > r.end - at) {
            bad = true;
            break;
        }
        if (std::memcmp(r.data + at, tag, 4) == 0)
            return {r.data, at + kq_zov_chunkheader, at + n, false};
        r.pos = at + n;
    }
    return {r.data, 0, -1, false};
}

char *copytext(const char *text)
{
    return static_cast<char *>(kq_mem_copyalloc(text, static_cast<int>(std::strlen(text)) + 1));
}

// What one header adds to each table: the check pass counts it, so the
// apply pass grows every table once instead of once per entry.
struct kq_tzovtablesize {
    int names;
    int64_t bytes; // text of the names, NULs included
};

struct kq_tzovheadersizes {
    kq_tzovtablesize defines, templates, consts, types, sizes, members, functions, classtypes, classvalues,
        useclasses;
};

using kq_tzovtable = kq_tzovtablesize kq_tzovheadersizes::*;
constexpr kq_tzovtable kq_zov_tables[] = {
    &kq_tzovheadersizes::defines,   &kq_tzovheadersizes::templates,  &kq_tzovheadersizes::consts,
    &kq_tzovheadersizes::types,     &kq_tzovheadersizes::sizes,      &kq_tzovheadersizes::members,
    &kq_tzovheadersizes::functions, &kq_tzovheadersizes::classtypes, &kq_tzovheadersizes::classvalues,
    &kq_tzovheadersizes::useclasses,
};

// The build step's sum of what the engine modules' headers add, names and
// bytes per table in kq_zov_tables' order; absent where they are not linked.
extern "C" const int64_t kq_zov_importallsizes[] __attribute__((weak));
extern "C" const int kq_zov_nbimportallsize __attribute__((weak));
static_assert(kq_zov_nbheadersize == 2 * static_cast<int>(std::size(kq_zov_tables)));

// While an import of all the modules runs, what its headers still add: a
// table grows once to hold them all instead of once per header.
struct kq_tzovexpected {
    bool on;
    kq_tzovheadersizes left;
};

kq_tzovexpected kq_zov_expected{};

void expectall(const char *imported)
{
    kq_zov_expected = {};
    if (imported == nullptr || &kq_zov_nbimportallsize == nullptr || &kq_zov_importallsizes == nullptr ||
        kq_zov_nbimportallsize != kq_zov_nbheadersize)
        return;
    if (kq_str_cmpcase(imported, "all") != 0 && kq_str_cmpcase(imported, "tolvenarkq") != 0)
        return;
    kq_zov_expected.on = true;
    int k = 0;
    for (kq_tzovtable t : kq_zov_tables) {
        (kq_zov_expected.left.*t).names = static_cast<int>(kq_zov_importallsizes[k++]);
        (kq_zov_expected.left.*t).bytes = kq_zov_importallsizes[k++];
    }
}

// A header applied: what it added is no longer to come.
void expectless(const kq_tzovheadersizes &added)
{
    if (!kq_zov_expected.on)
        return;
    for (kq_tzovtable t : kq_zov_tables) {
        kq_tzovtablesize &left = kq_zov_expected.left.*t;
        left.names = left.names > (added.*t).names ? left.names - (added.*t).names : 0;
        left.bytes = left.bytes > (added.*t).bytes ? left.bytes - (added.*t).bytes : 0;
    }
}

void countname(kq_tzovtablesize *t, const char *name)
{
    if (t == nullptr)
        return;
    t->names++;
    t->bytes += static_cast<int64_t>(std::strlen(name)) + 1;
}

// Room for n more cells of a fast array without another growth: it keeps
// its block when the count drops again, so growing and shrinking back
// reallocates once. The cells the rest of an import is known to add
// (expected, n included), or else a quarter of the count on top, keep the
// headers that follow from copying the whole table once each.
void reservecells(kq_txarray *xa, int64_t n, int64_t expected = 0)
{
    if (xa == nullptr || xa->type != kq_xarray_typefastarray || n <= 0)
        return;
    int have = kq_xarray_getnbcell(xa);
    if (xa->capacity - have >= n)
        return;
    int64_t room = expected >= n ? expected : n + have / 4;
    if (room > INT32_MAX - have)
        room = n;
    if (n > INT32_MAX - have)
        return;
    kq_xarray_setnbcellnz(xa, have + static_cast<int>(room));
    kq_xarray_setnbcellnz(xa, have);
}

kq_tstringarray *reservenames(kq_tstringarray *&names, const kq_tzovheadersizes &sizes, kq_tzovtable which)
{
    kq_tstringarray *table = kq_zov_compilehashtable(names);
    const kq_tzovtablesize &t = sizes.*which;
    const kq_tzovtablesize &left = kq_zov_expected.left.*which;
    if (t.names > 0) {
        reservecells(table->entries, t.names, left.names);
        reservecells(table->text, t.bytes, left.bytes);
    }
    return table;
}

// n more function records at the end of the table, in the room its block
// already has. Short of room, the block takes the records the rest of an
// import is known to add as well: a header's functions then go in place
// instead of moving the whole table once per header, and the moved blocks
// no longer push the heap up a huge page or two at every start. The cells
// past the count are never read.
bool growfunctions(kq_tzovcompilestate &st, int n)
{
    constexpr int64_t cell = sizeof(kq_tzovfunction);
    const int64_t want = (static_cast<int64_t>(st.nbfunction) + n) * cell;
    if (st.functions != nullptr && st.nbfunction > 0 && kq_mem_getsize(st.functions) >= want) {
        st.nbfunction += n;
        return true;
    }
    int64_t extra = kq_zov_expected.on ? kq_zov_expected.left.functions.names - n : 0;
    const int64_t most = (INT32_MAX - static_cast<int64_t>(st.nbfunction) - n) / cell;
    extra = extra < 0 ? 0 : extra > most ? most : extra;
    if (kq_array_insertblocknz(&st.nbfunction, reinterpret_cast<void **>(&st.functions), static_cast<int>(cell),
                               st.nbfunction, n + static_cast<int>(extra)) == nullptr)
        return false;
    st.nbfunction -= static_cast<int>(extra);
    return true;
}

// A header's function block: parameters from its start, lines from its
// end. A FUNC chunk of n bytes fits in n: each parameter takes the 8 bytes
// it is read from, each line at most its stored bytes.
struct kq_tzovfunctionspace {
    char *block;
    int64_t paramsat;
    int64_t linesat;

    char *line(const char *text)
    {
        const int64_t n = static_cast<int64_t>(std::strlen(text)) + 1;
        if (linesat - paramsat < n)
            return nullptr;
        linesat -= n;
        std::memcpy(block + linesat, text, static_cast<size_t>(n));
        return block + linesat;
    }
    kq_tzovfunctionparam *params(int m)
    {
        const int64_t n = static_cast<int64_t>(m) * static_cast<int64_t>(sizeof(kq_tzovfunctionparam));
        if (m <= 0 || linesat - paramsat < n)
            return nullptr;
        auto *p = reinterpret_cast<kq_tzovfunctionparam *>(block + paramsat);
        paramsat += n;
        return p;
    }
};
static_assert(sizeof(kq_tzovfunctionparam) == 8 && alignof(kq_tzovfunctionparam) <= 16);

// A block of n bytes kept in the state's list; an empty space (the
// functions then get blocks of their own) when it cannot be had.
kq_tzovfunctionspace newfunctionblock(kq_tzovcompilestate &st, int n)
{
    if (n <= 0)
        return {};
    void *block = kq_mem_alloc(static_cast<unsigned>(n));
    if (block == nullptr)
        return {};
    void **slot = static_cast<void **>(kq_array_insertcellendnz(&st.nbfunctionblock,
                                                                reinterpret_cast<void **>(&st.functionblocks),
                                                                static_cast<int>(sizeof(void *))));
    if (slot == nullptr) {
        kq_mem_dealloc(block);
        return {};
    }
    *slot = block;
    return {static_cast<char *>(block), 0, n};
}

struct kq_tzovheaderread {
    const uint8_t *data;
    int size;
    int version;
    kq_tzovreader top;
};

// The names with their user values of chunk tag, added to names when apply.
void getnamedvalues(const kq_tzovheaderread &h, const char *tag, kq_tstringarray *&names, bool apply,
                    kq_tzovheadersizes &sizes, kq_tzovtable which, bool &bad)
{
    kq_tzovreader r = findchunk(h.top, tag, bad);
    if (r.end < 0)
        return;
    char name[kq_zov_textsize];
    int n = getcount(r);
    kq_tstringarray *table = apply ? reservenames(names, sizes, which) : nullptr;
    kq_tzovtablesize &size = sizes.*which;
    for (int i = 0; i < n && !r.bad; i++) {
        getstring(r, name);
        int value = getint(r);
        if (apply && !r.bad) {
            int e = kq_stringarray_insertstring(table, name);
            kq_stringarray_setuservalue(names, e, value);
        } else if (!r.bad) {
            countname(&size, name);
        }
    }
    bad = bad || r.bad;
}

// One walk over the chunks: with apply false it only checks them; true
// when nothing was damaged.
bool readchunks(const kq_tzovheaderread &h, bool apply, kq_tzovheadersizes &sizes)
{
    kq_tzovcompilestate &st = state();
    // The check pass counts, the apply pass reserves what was counted.
    kq_tzovheadersizes *count = apply ? nullptr : &sizes;
    bool bad = false;
    char name[kq_zov_textsize];
    char value[kq_zov_textsize];

    kq_tzovreader r = findchunk(h.top, "DEFI", bad);
    if (r.end >= 0) {
        int n = getcount(r);
        kq_tstringarray *names = nullptr;
        char *cells = nullptr;
        if (apply && n > 0) {
            names = reservenames(st.definenames, sizes, &kq_tzovheadersizes::defines);
            // A fast array: its reserve grows with it, so the headers after
            // this one rarely move the whole table.
            if (st.definevalues == nullptr)
                st.definevalues = kq_xarray_newfastarray(kq_zov_textsize);
            reservecells(st.definevalues, n, kq_zov_expected.left.defines.names);
            // The values' cells in one step; each is read as the text it holds.
            cells = static_cast<char *>(
                kq_xarray_insertblocknz(st.definevalues, kq_xarray_getnbcell(st.definevalues), n));
        }
        for (int i = 0; i < n && !r.bad; i++) {
            getstring(r, name);
            getstring(r, value);
            if (apply && !r.bad) {
                kq_stringarray_insertstring(names, name);
                if (cells != nullptr)
                    kq_zov_copysymbol(cells + static_cast<int64_t>(i) * kq_zov_textsize, value);
            } else if (!r.bad) {
                countname(count != nullptr ? &count->defines : nullptr, name);
            }
        }
        bad = bad || r.bad;
    }

    r = findchunk(h.top, "TMPL", bad);
    if (r.end >= 0) {
        int n = getcount(r);
        kq_tstringarray *names = nullptr;
        int first = st.nbtemplate;
        bool grown = false;
        if (apply && n > 0) {
            names = reservenames(st.templatenames, sizes, &kq_tzovheadersizes::templates);
            grown = kq_array_insertblocknz(&st.nbtemplate, &st.templates, static_cast<int>(sizeof(kq_tzovtemplate)),
                                           first, n) != nullptr;
        }
        for (int i = 0; i < n && !r.bad; i++) {
            getstring(r, name);
            getstring(r, value);
            int nbparam = getint(r);
            int m = getcount(r);
            kq_tzovtemplate *t = nullptr;
            if (apply && !r.bad && grown) {
                t = static_cast<kq_tzovtemplate *>(st.templates) + first + i;
                std::memset(t, 0, sizeof *t);
                t->header = static_cast<char *>(kq_mem_copyalloc(value, static_cast<int>(std::strlen(value)) + 1));
                t->nbparam = nbparam;
                kq_stringarray_insertstring(names, name);
            } else if (!apply && !r.bad) {
                countname(&count->templates, name);
            }
            for (int k = 0; k < m && !r.bad; k++) {
                getstring(r, value);
                if (t != nullptr && !r.bad)
                    kq_zov_compiletemplateaddline(*t, value);
            }
        }
        bad = bad || r.bad;
    }

    getnamedvalues(h, "CONS", st.constnames, apply, sizes, &kq_tzovheadersizes::consts, bad);

    // Position of a type in this file -> its index in the compile.
    int32_t nbmap = 0;
    int32_t *map = nullptr;
    r = findchunk(h.top, "TYPE", bad);
    if (r.end >= 0) {
        int n = getcount(r);
        int before = kq_xarray_getnbcell(st.types);
        kq_tstringarray *typenames = nullptr;
        kq_tstringarray *sizenames = nullptr;
        kq_tstringarray *membernames = nullptr;
        if (apply && n > 0) {
            typenames = reservenames(st.typenames, sizes, &kq_tzovheadersizes::types);
            sizenames = reservenames(st.sizenames, sizes, &kq_tzovheadersizes::sizes);
            membernames = reservenames(st.membernames, sizes, &kq_tzovheadersizes::members);
            map = static_cast<int32_t *>(kq_mem_alloc(static_cast<unsigned int>(n) * sizeof(int32_t)));
        }
        for (int k = 0; k < n && !r.bad; k++) {
            getstring(r, name);
            int size = getint(r);
            if (h.version < kq_zov_headertypeint)
                getint(r);
            int m = getcount(r);
            kq_tzovtype *type = nullptr;
            int cell = -1;
            if (!apply && !r.bad) {
                // Counted as if new: a known type only leaves room unused.
                countname(&count->types, name);
                count->sizes.names++;
                count->sizes.bytes += static_cast<int64_t>(std::strlen(name)) + 9;
            }
            if (apply && !r.bad) {
                // A type the compile already knows (the handle types that
                // several module headers declare) keeps its first entry:
                // a second cell would put the names and the cells out of
                // step for every type declared after it.
                int index = kq_stringarray_getstringindexcase(typenames, name);
                if (index < 0) {
                    if (st.types == nullptr)
                        st.types = kq_xarray_newarray(static_cast<int>(sizeof(kq_tzovtype)));
                    type = static_cast<kq_tzovtype *>(kq_xarray_insertcellend(st.types));
                    type->size = size;
                    type->members = kq_xarray_newarray(static_cast<int>(sizeof(kq_tzovmember)));
                    cell = kq_xarray_getnbcell(st.types) - 1;
                    index = kq_stringarray_insertstring(typenames, name);
                    char sizename[2 * kq_zov_textsize];
                    std::snprintf(sizename, sizeof sizename, "sizeof::%s", name);
                    kq_zov_copysymbol(value, sizename);
                    kq_stringarray_insertstring(sizenames, value);
                }
                if (map != nullptr)
                    map[nbmap++] = index;
            }
            // The members' cells of a new type in one step.
            kq_tzovmember *members = nullptr;
            if (type != nullptr && m > 0)
                members = static_cast<kq_tzovmember *>(kq_xarray_insertblocknz(type->members, 0, m));
            for (int j = 0; j < m && !r.bad; j++) {
                getstring(r, name);
                if (h.version < kq_zov_headermemberstring)
                    getstring(r, value);
                int code = getint(r);
                int msize = getint(r);
                int offset = getint(r);
                if (!apply && !r.bad)
                    countname(&count->members, name);
                if (!apply || r.bad || members == nullptr)
                    continue;
                kq_tzovmember *member = members + j;
                kq_tstringarray *names = membernames;
                member->name = kq_stringarray_insertstring(names, name);
                kq_stringarray_setuservalue(names, member->name, cell);
                kq_stringarray_setuserid(names, member->name, j);
                // A user type past the types this load leaves reads as an 8-byte value.
                if (code < 0 || (code >= kq_zov_memberusertype && code - kq_zov_memberusertype >= before + n))
                    code = kq_zov_memberlongvoid;
                member->type = code;
                member->size = msize;
                member->offset = offset;
            }
        }
        bad = bad || r.bad;
    }

    r = findchunk(h.top, "FUNC", bad);
    if (r.end >= 0) {
        int n = getcount(r);
        kq_tstringarray *names = nullptr;
        int first = st.nbfunction;
        bool grown = false;
        kq_tzovfunctionspace space{};
        if (apply && n > 0) {
            names = reservenames(st.functionnames, sizes, &kq_tzovheadersizes::functions);
            grown = growfunctions(st, n);
            if (grown)
                space = newfunctionblock(st, r.end - r.pos);
        }
        for (int i = 0; i < n && !r.bad; i++) {
            int calltype = getint(r);
            getstring(r, name);
            getstring(r, value);
            int m = getcount(r);
            kq_tzovfunction *f = nullptr;
            if (apply && !r.bad && grown) {
                f = st.functions + first + i;
                f->calltype = calltype;
                f->nbparam = 0;
                f->params = nullptr;
                f->inblock = space.block != nullptr;
                kq_stringarray_insertstring(names, name);
                if (f->inblock) {
                    f->line = space.line(value);
                    f->params = space.params(m);
                } else {
                    f->line = copytext(value);
                    // The parameters in one step; the count says how many are set.
                    if (m > 0 &&
                        kq_array_insertblocknz(&f->nbparam, reinterpret_cast<void **>(&f->params),
                                               static_cast<int>(sizeof(kq_tzovfunctionparam)), 0, m) != nullptr)
                        f->nbparam = 0;
                }
            } else if (!apply && !r.bad) {
                countname(&count->functions, name);
            }
            for (int k = 0; k < m && !r.bad; k++) {
                int type = getint(r);
                int index = getint(r);
                if (f == nullptr || f->params == nullptr || r.bad)
                    continue;
                kq_tzovfunctionparam *p = f->params + f->nbparam++;
                p->type = type;
                p->typeindex = index >= 0 && index < nbmap ? map[index] : -1;
            }
        }
        bad = bad || r.bad;
    }
    if (map != nullptr)
        kq_mem_dealloc(map);

    if (h.version >= kq_zov_headerclasstypes) {
        r = findchunk(h.top, "CLST", bad);
        if (r.end >= 0) {
            int n = getcount(r);
            kq_tstringarray *names = nullptr;
            kq_tstringarray *values = nullptr;
            if (apply && n > 0) {
                names = reservenames(st.classtypenames, sizes, &kq_tzovheadersizes::classtypes);
                values = reservenames(st.classtypevalues, sizes, &kq_tzovheadersizes::classvalues);
            }
            for (int i = 0; i < n && !r.bad; i++) {
                getstring(r, name);
                getstring(r, value);
                if (apply && !r.bad) {
                    kq_stringarray_insertstring(names, name);
                    kq_stringarray_insertstring(values, value);
                } else if (!r.bad) {
                    countname(&count->classtypes, name);
                    countname(&count->classvalues, value);
                }
            }
            bad = bad || r.bad;
        }
    }

    getnamedvalues(h, "CLSL", st.useclassnames, apply, sizes, &kq_tzovheadersizes::useclasses, bad);
    return !bad;
}

int loadimage(const char *path, const uint8_t *data, int size)
{
    bool bad = false;
    kq_tzovreader file{data, 0, size, false};
    kq_tzovreader top = findchunk(file, "ZPCH", bad);
    if (top.end < 0)
        return 0;
    kq_tzovheaderread h{data, size, 0, top};
    kq_tzovreader vers = findchunk(top, "VERS", bad);
    if (vers.end >= 0)
        h.version = getint(vers);
    if (h.version > kq_tolvenar_getversion()) {
        kq_winbox_printcolorconsol("kq_zov_loadprecompiledheader() error: newer version found:", kq_zov_newercolour);
        kq_winbox_printcolorconsol(path, kq_zov_newercolour);
        return 0;
    }
    if (h.version <= kq_zov_headerrefused) {
        kq_zov_printerror("Internal error", "kq_zov_loadprecompiledheader() error: wrong version found", 0);
        return 0;
    }
    kq_tzovheadersizes sizes{};
    if (bad || vers.bad || !readchunks(h, false, sizes)) {
        kq_zov_printerror("Internal error", "kq_zov_loadprecompiledheader() error: damaged file found", 0);
        return 0;
    }
    readchunks(h, true, sizes);
    expectless(sizes);
    return 1;
}

} // namespace

int kq_zov_countprecompiledheader(const void *data, int size, int64_t *sizes)
{
    if (data == nullptr || size <= 0 || sizes == nullptr)
        return 0;
    bool bad = false;
    kq_tzovreader file{static_cast<const uint8_t *>(data), 0, size, false};
    kq_tzovreader top = findchunk(file, "ZPCH", bad);
    if (top.end < 0)
        return 0;
    kq_tzovheaderread h{file.data, size, 0, top};
    kq_tzovreader vers = findchunk(top, "VERS", bad);
    if (vers.end >= 0)
        h.version = getint(vers);
    kq_tzovheadersizes counted{};
    if (h.version > kq_tolvenar_getversion() || h.version <= kq_zov_headerrefused || bad || vers.bad ||
        !readchunks(h, false, counted))
        return 0;
    int k = 0;
    for (kq_tzovtable t : kq_zov_tables) {
        sizes[k++] += (counted.*t).names;
        sizes[k++] += (counted.*t).bytes;
    }
    return 1;
}

void kq_zov_precompilezph(const char *path)
{
    char text[2 * kq_zov_textsize];
    std::snprintf(text, sizeof text, "Precompiling %s...", path != nullptr ? path : "");
    kq_winbox_print(text);
    if (kq_zov_saveprecompiledheader(path) == 0)
        kq_winbox_print("Error found when saving precompiled header.");
    kq_tzov *cls = kq_zov_finishprecompilation();
    if (cls == nullptr)
        kq_winbox_print("Error found when finishing precompilation.");
    else
        kq_zov_free(cls);
}

int kq_zov_saveprecompiledheader(const char *path)
{
    if (path == nullptr)
        return 0;
    kq_tzovbytes b{0, nullptr};
    putheader(b);
    int handle = -1;
    char temporary[kq_zov_textsize];
    kq_file_opensave(path, &handle, temporary);
    if (handle == -1) {
        kq_array_free(&b.count, reinterpret_cast<void **>(&b.data));
        return 0;
    }
    kq_file_write(handle, b.data, b.count);
    kq_array_free(&b.count, reinterpret_cast<void **>(&b.data));
    return kq_file_closesave(handle, path, temporary) == 0 ? 1 : 0;
}

int kq_zov_loadprecompiledheader(const char *path)
{
    if (path == nullptr)
        return 0;
    void *buffer = nullptr;
    int size = kq_file_load(path, &buffer);
    if (size <= 0 || buffer == nullptr)
        return 0;
    int r = loadimage(path, static_cast<const uint8_t *>(buffer), size);
    kq_mem_dealloc(buffer);
    return r;
}

int kq_zov_savecompressedprecompiledheader(char *path)
{
    if (path == nullptr)
        return 0;
    char name[kq_zov_textsize];
    kq_sys_getfiletmp(name);
    kq_filememory_directcreate(name);
    int saved = kq_zov_saveprecompiledheader(name);
    void *buffer = nullptr;
    int size = 0;
    kq_filememory_getbuffer(name, &buffer, &size);
    if (saved == 0 || buffer == nullptr || size <= 0) {
        kq_filememory_uninstall(name);
        return 0;
    }
    int level = kq_sys_getdebugmode() != 0 ? kq_zov_debugpack : kq_sys_getpack();
    kq_packfile_save(path, name, buffer, level, size, "", 0);
    kq_filememory_uninstall(name);
    return 1;
}

int kq_zov_loadcompressedprecompiledheader(char *path)
{
    if (path == nullptr)
        return 0;
    void *owned = nullptr;
    int size = 0;
    // A module's header is stored as it is in a memory file over its
    // constant data: read there, with no block of its own.
    const void *bytes = kq_packfile_view(path, &owned, &size, "");
    if (bytes == nullptr || size <= 0) {
        if (owned != nullptr)
            kq_mem_dealloc(owned);
        return 0;
    }
    // The unpacked bytes are read where they are; the temporary name is
    // still taken, as the messages name it.
    char name[kq_zov_textsize];
    kq_sys_getfiletmp(name);
    int r = loadimage(name, static_cast<const uint8_t *>(bytes), size);
    if (owned != nullptr)
        kq_mem_dealloc(owned);
    return r;
}

// ---- replayed imports ----

namespace {

// The name tables that phase 0 of an import fills, besides the define
// values, the types and the function declarations.
using kq_tzovnametable = kq_tstringarray *kq_tzovcompilestate::*;
constexpr kq_tzovnametable kq_zov_importnames[] = {
    &kq_tzovcompilestate::definenames,    &kq_tzovcompilestate::constnames,     &kq_tzovcompilestate::typenames,
    &kq_tzovcompilestate::sizenames,      &kq_tzovcompilestate::membernames,    &kq_tzovcompilestate::functionnames,
    &kq_tzovcompilestate::classtypenames, &kq_tzovcompilestate::classtypevalues, &kq_tzovcompilestate::useclassnames,
};

constexpr int kq_zov_replaycallbacks = 256;

struct kq_tzovpackedfunction {
    int32_t calltype;
    int32_t nbparam;
    int64_t line;  // offset in the lines, -1 for none
    int64_t param; // first parameter in the parameters
};

// What phase 0 of one import left in the compile tables when it started
// from tables without declarations, with what it read and changed besides:
// the import callbacks it ran, the debug mode, the temporary names taken.
struct kq_tzovimportrecord {
    bool valid;
    char name[kq_zov_textsize];
    int debugmode;
    int answer;
    int nbcallback;
    kq_tpluginfunction callbacks[kq_zov_replaycallbacks];
    uint32_t filetmp;
    int fileerror;
    kq_tzovcompilestate tables; // the fields phase 0 fills, but the functions
    // The function declarations packed in three blocks: a record made by a
    // line that is the only one (the console's start) costs few blocks.
    int nbfunction;
    kq_tzovpackedfunction *functions;
    char *lines;
    kq_tzovfunctionparam *params;
    // The define values' texts back to back (each cell holds only its text).
    int nbdefine;
    char *defines;
};

struct kq_tzovimportreplay {
    const kq_tpluginfunction *pure = nullptr; // callbacks that only merge their header
    int nbpure = 0;
    int enabled = 1;
    kq_tzovimportrecord record{};
};

kq_tzovimportreplay kq_zov_replay;

// Not kq_xarray_copy: that makes every array a fast one with the source's
// spare cells, and a replayed table must be the kind the header reader made.
kq_txarray *copycells(kq_txarray *xa, bool &failed)
{
    if (xa == nullptr)
        return nullptr;
    if (xa->type != kq_xarray_typearray && xa->type != kq_xarray_typefastarray) {
        failed = true;
        return nullptr;
    }
    kq_txarray *copy = xa->type == kq_xarray_typefastarray ? kq_xarray_newfastarray(xa->cellsize)
                                                           : kq_xarray_newarray(xa->cellsize);
    if (copy == nullptr) {
        failed = true;
        return nullptr;
    }
    int n = kq_xarray_getnbcell(xa);
    if (n > 0) {
        void *to = kq_xarray_insertblocknz(copy, 0, n);
        if (to == nullptr)
            failed = true;
        else
            std::memcpy(to, xa->cells, static_cast<size_t>(n) * static_cast<size_t>(xa->cellsize));
    }
    return copy;
}

void freetables(kq_tzovcompilestate &t)
{
    for (kq_tzovnametable m : kq_zov_importnames)
        kq_zov_compilefreetable(t.*m);
    if (t.definevalues != nullptr)
        kq_xarray_free(t.definevalues);
    t.definevalues = nullptr;
    if (t.types != nullptr) {
        for (int i = 0; i < kq_xarray_getnbcell(t.types); i++) {
            auto *type = static_cast<kq_tzovtype *>(kq_xarray_getcell(t.types, i, 0));
            if (type != nullptr && type->members != nullptr)
                kq_xarray_free(type->members);
        }
        kq_xarray_free(t.types);
    }
    t.types = nullptr;
    kq_zov_compilefreefunctions(t);
}

// The fields of from that phase 0 fills, but the define values and the
// functions, copied into to
// (whose fields are empty); false when a copy failed (to then holds what
// was copied).
bool copytables(kq_tzovcompilestate &to, const kq_tzovcompilestate &from)
{
    bool failed = false;
    for (kq_tzovnametable m : kq_zov_importnames)
        if (from.*m != nullptr) {
            to.*m = kq_stringarray_copy(from.*m);
            failed = failed || to.*m == nullptr;
        }
    to.types = copycells(from.types, failed);
    for (int i = 0; to.types != nullptr && i < kq_xarray_getnbcell(to.types); i++) {
        auto *type = static_cast<kq_tzovtype *>(kq_xarray_getcell(to.types, i, 0));
        type->members = copycells(type->members, failed);
    }
    return !failed;
}

void freepacked(kq_tzovimportrecord &r)
{
    for (void *p : {static_cast<void *>(r.functions), static_cast<void *>(r.lines), static_cast<void *>(r.params),
                    static_cast<void *>(r.defines)})
        if (p != nullptr)
            kq_mem_dealloc(p);
    r.functions = nullptr;
    r.lines = nullptr;
    r.params = nullptr;
    r.nbfunction = 0;
    r.defines = nullptr;
    r.nbdefine = 0;
}

// Only a fast array of 512-byte texts is packed; false for anything else.
bool packdefines(kq_tzovimportrecord &r, kq_txarray *values)
{
    if (values == nullptr)
        return true;
    if (values->type != kq_xarray_typefastarray || values->cellsize != kq_zov_textsize)
        return false;
    int n = kq_xarray_getnbcell(values);
    int64_t bytes = 1;
    for (int i = 0; i < n; i++)
        bytes += static_cast<int64_t>(strnlen(static_cast<const char *>(kq_xarray_getcell(values, i, 0)),
                                              kq_zov_textsize - 1)) +
                 1;
    if (bytes > kq_mem_sizemax)
        return false;
    r.defines = static_cast<char *>(kq_mem_alloc(static_cast<unsigned int>(bytes)));
    if (r.defines == nullptr)
        return false;
    char *at = r.defines;
    for (int i = 0; i < n; i++) {
        const char *text = static_cast<const char *>(kq_xarray_getcell(values, i, 0));
        size_t length = strnlen(text, kq_zov_textsize - 1);
        std::memcpy(at, text, length);
        at[length] = 0;
        at += length + 1;
    }
    r.nbdefine = n;
    return true;
}

// A fast array of the record's define values, made as the header reader
// makes it.
bool unpackdefines(kq_tzovcompilestate &to, const kq_tzovimportrecord &r)
{
    if (r.defines == nullptr)
        return true;
    to.definevalues = kq_xarray_newfastarray(kq_zov_textsize);
    if (to.definevalues == nullptr)
        return false;
    if (r.nbdefine == 0)
        return true;
    auto *cells = static_cast<char *>(kq_xarray_insertblocknz(to.definevalues, 0, r.nbdefine));
    if (cells == nullptr)
        return false;
    const char *at = r.defines;
    for (int i = 0; i < r.nbdefine; i++) {
        size_t length = std::strlen(at);
        std::memcpy(cells + static_cast<int64_t>(i) * kq_zov_textsize, at, length + 1);
        at += length + 1;
    }
    return true;
}

bool packfunctions(kq_tzovimportrecord &r, const kq_tzovcompilestate &from)
{
    int n = from.nbfunction;
    if (n <= 0)
        return true;
    int64_t bytes = 0;
    int64_t params = 0;
    for (int i = 0; i < n; i++) {
        if (from.functions[i].line != nullptr)
            bytes += static_cast<int64_t>(std::strlen(from.functions[i].line)) + 1;
        params += from.functions[i].nbparam > 0 ? from.functions[i].nbparam : 0;
    }
    int64_t records = static_cast<int64_t>(n) * static_cast<int64_t>(sizeof(kq_tzovpackedfunction));
    int64_t paramsize = params * static_cast<int64_t>(sizeof(kq_tzovfunctionparam));
    if (records > kq_mem_sizemax || bytes > kq_mem_sizemax || paramsize > kq_mem_sizemax)
        return false;
    r.functions = static_cast<kq_tzovpackedfunction *>(kq_mem_alloc(static_cast<unsigned int>(records)));
    r.lines = static_cast<char *>(kq_mem_alloc(static_cast<unsigned int>(bytes > 0 ? bytes : 1)));
    r.params = params > 0 ? static_cast<kq_tzovfunctionparam *>(kq_mem_alloc(static_cast<unsigned int>(paramsize)))
                          : nullptr;
    if (r.functions == nullptr || r.lines == nullptr || (params > 0 && r.params == nullptr)) {
        freepacked(r);
        return false;
    }
    r.nbfunction = n;
    int64_t at = 0;
    int64_t p = 0;
    for (int i = 0; i < n; i++) {
        const kq_tzovfunction &f = from.functions[i];
        kq_tzovpackedfunction &g = r.functions[i];
        g.calltype = f.calltype;
        g.nbparam = f.nbparam > 0 ? f.nbparam : 0;
        g.line = -1;
        g.param = p;
        if (f.line != nullptr) {
            size_t length = std::strlen(f.line) + 1;
            std::memcpy(r.lines + at, f.line, length);
            g.line = at;
            at += static_cast<int64_t>(length);
        }
        if (g.nbparam > 0) {
            std::memcpy(r.params + p, f.params, sizeof(kq_tzovfunctionparam) * static_cast<size_t>(g.nbparam));
            p += g.nbparam;
        }
    }
    return true;
}

// The record's function declarations as the header reader lays them out:
// each line and each parameter list a block of its own.
bool unpackfunctions(kq_tzovcompilestate &to, const kq_tzovimportrecord &r)
{
    if (r.nbfunction <= 0)
        return true;
    auto *f = static_cast<kq_tzovfunction *>(kq_array_insertblocknz(&to.nbfunction,
                                                                    reinterpret_cast<void **>(&to.functions),
                                                                    static_cast<int>(sizeof(kq_tzovfunction)), 0,
                                                                    r.nbfunction));
    if (f == nullptr)
        return false;
    bool failed = false;
    for (int i = 0; i < r.nbfunction; i++) {
        const kq_tzovpackedfunction &g = r.functions[i];
        f[i].calltype = g.calltype;
        f[i].line = g.line >= 0 ? copytext(r.lines + g.line) : nullptr;
        f[i].inblock = 0;
        f[i].nbparam = 0;
        f[i].params = nullptr;
        if (g.nbparam > 0) {
            void *p = kq_array_insertblocknz(&f[i].nbparam, reinterpret_cast<void **>(&f[i].params),
                                             static_cast<int>(sizeof(kq_tzovfunctionparam)), 0, g.nbparam);
            if (p == nullptr)
                failed = true;
            else
                std::memcpy(p, r.params + g.param, sizeof(kq_tzovfunctionparam) * static_cast<size_t>(g.nbparam));
        }
        failed = failed || (g.line >= 0 && f[i].line == nullptr);
    }
    return !failed;
}

// No declaration yet: the tables phase 0 fills do not exist.
bool tablesempty(const kq_tzovcompilestate &st)
{
    for (kq_tzovnametable m : kq_zov_importnames)
        if (st.*m != nullptr)
            return false;
    return st.templatenames == nullptr && st.definevalues == nullptr && st.types == nullptr && st.nbtemplate == 0 &&
           st.templates == nullptr && st.nbfunction == 0 && st.functions == nullptr;
}

// The import callbacks of the registry in its order into out; -1 when
// there are more than out holds.
int importcallbacks(kq_tpluginfunction *out)
{
    char found[kq_zov_textsize];
    kq_tpluginfunction function = nullptr;
    int count = 0;
    int n = kq_plugin_callbackgetnbfunction();
    kq_tplugincallback *entry = kq_plugin_callbackgetindexedfunction(0, found, &function);
    for (int i = 0; i < n && entry != nullptr; i++) {
        const char *cbname = kq_plugin_callbackgetname(entry);
        if (cbname != nullptr && kq_str_cmpcase(cbname, kq_zov_importcbname) == 0) {
            if (count == kq_zov_replaycallbacks)
                return -1;
            out[count++] = function;
        }
        entry = kq_plugin_callbackgetnextfunction(entry, found, &function);
    }
    return count;
}

bool ispure(kq_tpluginfunction f)
{
    for (int i = 0; i < kq_zov_replay.nbpure; i++)
        if (kq_zov_replay.pure[i] == f)
            return true;
    return false;
}

void droprecord()
{
    kq_tzovimportrecord &r = kq_zov_replay.record;
    if (r.valid) {
        freetables(r.tables);
        freepacked(r);
    }
    std::memset(&r, 0, sizeof r);
}

// The fields of the container that phase 0 may fill, emptied, so that the
// rest compares byte for byte.
void maskfilled(kq_tzovcontainer &c)
{
    for (kq_tzovnametable m : kq_zov_importnames)
        c.compile.*m = nullptr;
    c.compile.definevalues = nullptr;
    c.compile.types = nullptr;
    c.compile.nbfunction = 0;
    c.compile.functions = nullptr;
    c.compile.nbfunctionblock = 0;
    c.compile.functionblocks = nullptr;
}

// Runs the callbacks and keeps what they left as the record when they are
// all pure and changed nothing but the tables.
int recordimport(const char *imported, int (*run)(const char *), const kq_tpluginfunction *callbacks, int count)
{
    droprecord();
    static kq_tzovcontainer before;
    static kq_tzovcontainer after;
    std::memcpy(&before, &ptr_tzovcontainer, sizeof before);
    uint32_t filetmp = kq_sys_getfiletmpcounter();
    int answer = run(imported);
    std::memcpy(&after, &ptr_tzovcontainer, sizeof after);
    maskfilled(after);
    // Anything else the walk changed (templates, counters, errors) is not
    // in the record: such an import is never replayed.
    if (std::memcmp(&before, &after, sizeof before) != 0)
        return answer;
    kq_tzovimportrecord &r = kq_zov_replay.record;
    std::memset(&r, 0, sizeof r);
    const kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    if (!copytables(r.tables, st) || !packdefines(r, st.definevalues) || !packfunctions(r, st)) {
        freetables(r.tables);
        freepacked(r);
        std::memset(&r, 0, sizeof r);
        return answer;
    }
    r.valid = true;
    kq_zov_copysymbol(r.name, imported);
    r.debugmode = kq_sys_getdebugmode();
    r.answer = answer;
    r.nbcallback = count;
    std::memcpy(r.callbacks, callbacks, sizeof(kq_tpluginfunction) * static_cast<size_t>(count));
    r.filetmp = kq_sys_getfiletmpcounter() - filetmp;
    r.fileerror = kq_file_error;
    return answer;
}

} // namespace

void kq_zov_beginimportreplay(const kq_tpluginfunction *callbacks, int count)
{
    kq_zov_replay.pure = count > 0 ? callbacks : nullptr;
    kq_zov_replay.nbpure = callbacks != nullptr && count > 0 ? count : 0;
}

void kq_zov_endimportreplay()
{
    kq_zov_replay.pure = nullptr;
    kq_zov_replay.nbpure = 0;
}

void kq_zov_enableimportreplay(int on)
{
    kq_zov_replay.enabled = on != 0 ? 1 : 0;
    if (on == 0)
        droprecord();
}

void kq_zov_freeimportreplay()
{
    droprecord();
}

void kq_zov_forgetimportreplay()
{
    std::memset(&kq_zov_replay.record, 0, sizeof kq_zov_replay.record);
}

int kq_zov_isimportreplayed()
{
    return kq_zov_replay.record.valid ? 1 : 0;
}

namespace {

int importheaders(const char *imported, int (*run)(const char *imported))
{
    kq_tzovcompilestate &st = state();
    if (kq_zov_replay.enabled == 0 || kq_zov_replay.nbpure == 0 || imported == nullptr ||
        std::strlen(imported) >= kq_zov_textsize || !tablesempty(st))
        return run(imported);
    static kq_tpluginfunction callbacks[kq_zov_replaycallbacks];
    int count = importcallbacks(callbacks);
    bool pure = count > 0;
    for (int i = 0; i < count && pure; i++)
        pure = ispure(callbacks[i]);
    if (!pure)
        return run(imported);
    kq_tzovimportrecord &r = kq_zov_replay.record;
    if (!r.valid || r.nbcallback != count || r.debugmode != kq_sys_getdebugmode() ||
        std::strcmp(r.name, imported) != 0 ||
        std::memcmp(r.callbacks, callbacks, sizeof(kq_tpluginfunction) * static_cast<size_t>(count)) != 0)
        return recordimport(imported, run, callbacks, count);
    if (!copytables(st, r.tables) || !unpackdefines(st, r) || !unpackfunctions(st, r)) {
        // Out of memory: the import runs as it would have, from empty tables.
        kq_tzovcompilestate emptied = st;
        freetables(emptied);
        maskfilled(ptr_tzovcontainer);
        droprecord();
        return run(imported);
    }
    // What the callbacks' walk leaves besides the tables.
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    kq_plugin_callbacksetvoidparameter(1, const_cast<char *>(imported));
    kq_plugin_callbacksetintparameter(2, 0);
    kq_sys_setfiletmpcounter(kq_sys_getfiletmpcounter() + r.filetmp);
    kq_file_error = r.fileerror;
    return r.answer;
}

} // namespace

int kq_zov_importheaders(const char *imported, int (*run)(const char *imported))
{
    if (run == nullptr)
        return 0;
    // An import met inside another one leaves the outer one's expectation.
    kq_tzovexpected outer = kq_zov_expected;
    expectall(imported);
    int answer = importheaders(imported, run);
    kq_zov_expected = outer;
    return answer;
}

void kq_zov_includezph(const char *path)
{
    char text[3 * kq_zov_textsize];
    std::snprintf(text, sizeof text, "Including:\"%s\"...", path != nullptr ? path : "");
    kq_winbox_print(text);
    if (path == nullptr || kq_file_getsize(path) == 0)
        return;
    if (kq_zov_loadprecompiledheader(path) == 0) {
        std::snprintf(text, sizeof text, "Error when loading precompiled header:\"%s\"", path);
        kq_winbox_print(text);
    }
}
