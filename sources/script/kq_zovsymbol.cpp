#include "kq_zovsymbol.h"

#include <cstring>

#include "kq_str.h"
#include "kq_stringarray.h"
#include "kq_xarray.h"
#include "kq_zovfield.h"

namespace {

constexpr int kq_zov_symbolsize = 512;
constexpr int kq_zov_symbolmax = kq_zov_symbolsize - 1;

kq_tzovcompilestate &state()
{
    return ptr_tzovcontainer.compile;
}

bool isdecimal(char c)
{
    return c >= '0' && c <= '9';
}

char fold(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool prefixcase(const char *s, const char *prefix)
{
    for (; *prefix != 0; s++, prefix++)
        if (fold(*s) != fold(*prefix))
            return false;
    return true;
}

bool equalcase(const char *a, const char *b)
{
    return kq_str_cmpcase(a, b) == 0;
}

// The checksum of the text looked up last: one symbol is looked up in a
// dozen tables in a row, and its checksum is the same in each.
struct kq_tzovlastname {
    char text[kq_zov_symbolsize] = {};
    size_t length = 0;
    int32_t hash = 0;
    bool known = false;
};

kq_tzovlastname kq_zov_lastname;

int32_t namehash(const char *name)
{
    kq_tzovlastname &last = kq_zov_lastname;
    size_t n = std::strlen(name);
    if (last.known && n == last.length && std::memcmp(last.text, name, n) == 0)
        return last.hash;
    last.hash = kq_str_getcrccase(name);
    last.known = n < sizeof last.text;
    if (last.known) {
        std::memcpy(last.text, name, n + 1);
        last.length = n;
    }
    return last.hash;
}

int lowerfirst(const char *s)
{
    int c = static_cast<unsigned char>(s[0]);
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

int findwith(kq_tstringarray *table, const char *name, int32_t h);

// A name tried in several tables in a row: its checksum is taken at the
// first table that holds entries and kept for the others, while the text
// stays the same.
struct kq_tzovname {
    const char *text;
    int32_t hash = 0;
    bool hashed = false;
    explicit kq_tzovname(const char *t) : text(t) {}
};

// Whether a lookup in the table answers -1 for any name.
[[gnu::always_inline]] inline bool isempty(const kq_tstringarray *table)
{
    if (table == nullptr)
        return true;
    const kq_txarray *e = table->entries;
    return (table->flags & kq_stringarray_flagplain) == 0 && table->heads != nullptr && e != nullptr &&
           e->type != kq_xarray_typefreelist && e->nbcell == 0;
}

// Most of the tables a symbol is tried in are empty: answered here, in
// the caller, without a call.
[[gnu::always_inline]] inline int find(kq_tstringarray *table, const char *name)
{
    if (table == nullptr || (name != nullptr && isempty(table)))
        return -1;
    return kq_zov_findnamecase(table, name);
}

const char *textof(const char *text)
{
    return text;
}

const char *textof(const kq_tzovname &name)
{
    return name.text;
}

[[gnu::always_inline]] inline int find(kq_tstringarray *table, kq_tzovname &name)
{
    if (table == nullptr || name.text == nullptr)
        return find(table, name.text);
    if (isempty(table))
        return -1;
    if (!name.hashed) {
        name.hash = namehash(name.text);
        name.hashed = true;
    }
    return findwith(table, name.text, name.hash);
}

// a, the separator and b into out, at most 511 characters.
void join(char *out, const char *a, const char *separator, const char *b)
{
    int n = 0;
    for (const char *part : {a, separator, b})
        for (const char *p = part; *p != 0 && n < kq_zov_symbolmax; p++)
            out[n++] = *p;
    out[n] = 0;
}

// The symbol's parts: two when it holds "." and starts neither with a digit
// nor with "string::".
int split(const char *symbol, char part[2][kq_zov_symbolsize])
{
    const char *dot = std::strchr(symbol, '.');
    if (dot == nullptr || isdecimal(symbol[0]) || prefixcase(symbol, "string::")) {
        kq_zov_copysymbol(part[0], symbol);
        part[1][0] = 0;
        return 1;
    }
    int n = static_cast<int>(dot - symbol);
    if (n > kq_zov_symbolmax)
        n = kq_zov_symbolmax;
    std::memcpy(part[0], symbol, static_cast<size_t>(n));
    part[0][n] = 0;
    kq_zov_copysymbol(part[1], dot + 1);
    return 2;
}

void unsplit(char *symbol, char part[2][kq_zov_symbolsize], int nbpart)
{
    if (nbpart == 1)
        kq_zov_copysymbol(symbol, part[0]);
    else
        join(symbol, part[0], ".", part[1]);
}

// The value of define i.
const char *definevalue(int i)
{
    auto *v = static_cast<const char *>(kq_xarray_getcell(state().definevalues, i, 0));
    return v != nullptr ? v : "";
}

// p becomes the value of define i.
void substitutedefine(char *p, int i)
{
    char value[kq_zov_symbolsize];
    kq_zov_copysymbol(value, definevalue(i));
    kq_zov_copysymbol(p, value);
}

// "T::x" with class type T becomes "T_x", unless p is a declared function.
bool substituteclasstype(char *p, kq_tzovname &name)
{
    // Without class types nothing is substituted: the rest is not asked.
    if (isempty(state().classtypenames))
        return false;
    const char *colons = std::strstr(p, "::");
    if (colons == nullptr || find(state().functionnames, name) >= 0)
        return false;
    char prefix[kq_zov_symbolsize];
    int n = static_cast<int>(colons - p);
    std::memcpy(prefix, p, static_cast<size_t>(n));
    prefix[n] = 0;
    if (find(state().classtypenames, prefix) < 0)
        return false;
    char rest[kq_zov_symbolsize];
    kq_zov_copysymbol(rest, colons + 2);
    join(p, prefix, "_", rest);
    return true;
}

constexpr struct {
    const char *from;
    const char *to;
} kq_zov_rwords[] = {
    {"rint", "int"}, {"rfloat", "float"}, {"rlong", "long"}, {"rvoid", "void"}, {"rstring", "string"},
};

bool substituterword(char *p)
{
    if (fold(p[0]) != 'r') // every r-word begins with r
        return false;
    for (const auto &w : kq_zov_rwords)
        if (equalcase(p, w.from)) {
            kq_zov_copysymbol(p, w.to);
            return true;
        }
    return false;
}

const kq_tzovtype *type(int i)
{
    return static_cast<const kq_tzovtype *>(kq_xarray_getcell(state().types, i, 0));
}

// The member named name, null when none.
template <typename Name> const kq_tzovmember *member(Name &&name)
{
    kq_tstringarray *names = state().membernames;
    if (isempty(names))
        return nullptr;
    int i = find(names, name);
    if (i < 0)
        return nullptr;
    const kq_tzovtype *t = type(kq_stringarray_getuservalue(names, i));
    if (t == nullptr)
        return nullptr;
    return static_cast<const kq_tzovmember *>(kq_xarray_getcell(t->members, kq_stringarray_getuserid(names, i), 0));
}

// The first local whose name differs from its replacement and equals p.
kq_tzovlocal *localof(const char *p)
{
    kq_txarray *locals = state().locals;
    if (locals == nullptr)
        return nullptr;
    int n = kq_xarray_getnbcell(locals);
    for (int i = 0; i < n; i++) {
        auto *cell = static_cast<kq_tzovlocal *>(kq_xarray_getcell(locals, i, 0));
        if (!equalcase(cell->name, cell->replacement) && equalcase(cell->name, p))
            return cell;
    }
    return nullptr;
}

// Short names that went through the rule set below unchanged while no
// table but the defines could change them: a name is asked again and
// again, and the answer holds while the defines stay as they were.
struct kq_tzovinertnames {
    static constexpr size_t textsize = 32;
    static constexpr int nbslot = 2048;
    const kq_tstringarray *defines = nullptr;
    uint32_t stamp = 0;
    int nbentry = -1;
    int nbtext = -1;
    uint32_t generation = 1;
    char text[nbslot][textsize] = {};
    uint32_t held[nbslot] = {}; // the generation an entry belongs to
};
kq_tzovinertnames kq_zov_inertnames;

int nbcell(const kq_txarray *xa)
{
    return xa != nullptr ? xa->nbcell : -1;
}

// The slot of p when the answer can be kept (-1 otherwise): p short, not
// "classname", and every table and local that could change it empty but
// the defines. A change of the defines drops what was kept.
int inertslot(const char *p, size_t n)
{
    kq_tzovcompilestate &st = state();
    if (n == 0 || n >= kq_tzovinertnames::textsize || !isempty(st.classtypenames) || !isempty(st.typenames) ||
        !isempty(st.sizenames) || !isempty(st.membernames) ||
        (st.locals != nullptr && kq_xarray_getnbcell(st.locals) != 0) || (n == 9 && equalcase(p, "classname")))
        return -1;
    kq_tzovinertnames &m = kq_zov_inertnames;
    const kq_tstringarray *d = st.definenames;
    uint32_t stamp = kq_stringarray_getstamp(d);
    int nbentry = d != nullptr ? nbcell(d->entries) : -1;
    int nbtext = d != nullptr ? nbcell(d->text) : -1;
    if (m.defines != d || m.stamp != stamp || m.nbentry != nbentry || m.nbtext != nbtext) {
        m.defines = d;
        m.stamp = stamp;
        m.nbentry = nbentry;
        m.nbtext = nbtext;
        if (++m.generation == 0)
            m.generation = 1;
    }
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    unsigned mix = static_cast<unsigned>(n) * 131u + u[0] * 31u + u[n - 1] * 7u + u[n / 2];
    return static_cast<int>(mix % kq_tzovinertnames::nbslot);
}

bool isinert(int slot, const char *p, size_t n)
{
    const kq_tzovinertnames &m = kq_zov_inertnames;
    return slot >= 0 && m.held[slot] == m.generation && std::memcmp(m.text[slot], p, n + 1) == 0;
}

void keepinert(int slot, const char *p, size_t n)
{
    kq_tzovinertnames &m = kq_zov_inertnames;
    if (slot < 0)
        return;
    std::memcpy(m.text[slot], p, n + 1);
    m.held[slot] = m.generation;
}

bool alldefinepartwalk(kq_tzov *cls, char *p, bool first);

// One part through the full rule set; true when it changed.
bool alldefinepart(kq_tzov *cls, char *p, bool first)
{
    size_t n = std::strlen(p);
    int slot = inertslot(p, n);
    if (isinert(slot, p, n))
        return false;
    bool changed = alldefinepartwalk(cls, p, first);
    if (!changed)
        keepinert(slot, p, n);
    return changed;
}

bool alldefinepartwalk(kq_tzov *cls, char *p, bool first)
{
    bool changed = false;
    int nbdefine = 0;
    int nblocal = 0;
    for (;;) {
        kq_tzovname name(p); // every change of p goes round again
        int define = find(state().definenames, name);
        if (define >= 0) {
            if (nbdefine == kq_zov_substitutionlimit)
                return changed;
            substitutedefine(p, define);
            nbdefine++;
            changed = true;
            continue;
        }
        if (substituteclasstype(p, name)) {
            changed = true;
            continue;
        }
        if (substituterword(p))
            return true;
        if (find(state().typenames, name) >= 0) {
            kq_zov_copysymbol(p, "void");
            return true;
        }
        int size = find(state().sizenames, name);
        if (size >= 0) {
            const kq_tzovtype *t = type(size);
            kq_str_inttodec(p, t != nullptr ? t->size : 0);
            return true;
        }
        if (first) {
            const kq_tzovmember *m = member(name);
            if (m != nullptr) {
                kq_str_inttodec(p, m->offset);
                return true;
            }
        }
        if (nblocal < kq_zov_substitutionlimit) {
            kq_tzovlocal *local = localof(p);
            if (local != nullptr) {
                local->nbuse++;
                kq_zov_copysymbol(p, local->replacement);
                nblocal++;
                changed = true;
                continue;
            }
        }
        // A class named "classname" would give itself back for ever.
        if (cls != nullptr && fold(p[0]) == 'c' && equalcase(p, "classname") && !equalcase(cls->name, p)) {
            kq_zov_copysymbol(p, cls->name);
            changed = true;
            continue;
        }
        return changed;
    }
}

// Kind of a declared type text: int 0, float 1, long, void, string or a
// type name 2; "nothing" gives nothingkind; else -1.
int kindoftypetext(kq_tzov *cls, const char *text, int nothingkind)
{
    char t[kq_zov_symbolsize];
    kq_zov_copysymbol(t, text);
    kq_zov_compilecheckalldefine(cls, t);
    if (equalcase(t, "nothing"))
        return nothingkind;
    if (equalcase(t, "int"))
        return kq_zov_typeint;
    if (equalcase(t, "float"))
        return kq_zov_typefloat;
    if (equalcase(t, "long") || equalcase(t, "void") || equalcase(t, "string") || find(state().typenames, t) >= 0)
        return kq_zov_typelong;
    return kq_zov_kindunknown;
}

template <typename Name> const kq_tzovfunction *function(Name &&name)
{
    int i = find(state().functionnames, name);
    if (i < 0 || i >= state().nbfunction || state().functions == nullptr)
        return nullptr;
    return &state().functions[i];
}

constexpr struct {
    const char *name;
    int kind;
} kq_zov_resultops[] = {
    {"peekint8", 0},     {"peekuint8", 0},   {"peekint16", 0},   {"peekuint16", 0},  {"peekint32", 0},
    {"peekuint32", 0},   {"peekint64", 0},   {"peekuint64", 0},  {"peekint", 0},     {"casttoint", 0},
    {"peekfloat32", 1},  {"peekfloat64", 1}, {"peekfloat", 1},   {"casttofloat", 1}, {"peeklong", 2},
    {"peekvoid", 2},     {"addressof", 2},   {"casttolong", 2},  {"casttovoid", 2},
};

// Steps 7 and 8 of the kind of a symbol: the memory and cast operations,
// then declared functions; -2 when neither.
int kindoffunction(kq_tzov *cls, const char *name)
{
    for (const auto &op : kq_zov_resultops)
        if (equalcase(name, op.name))
            return op.kind;
    const kq_tzovfunction *f = function(name);
    if (f == nullptr)
        return -2;
    char result[kq_zov_symbolsize];
    if (kq_zov_getfield(result, f->line, 1) < 0)
        return kq_zov_kindunknown;
    return kindoftypetext(cls, result, kq_zov_kindunknown);
}

// Member type code to kind code and to reference code.
int memberkind(int code)
{
    if (code >= kq_zov_memberusertype || code == kq_zov_memberlongvoid)
        return kq_zov_typelong;
    if (code == kq_zov_memberfloat || code == kq_zov_memberfloat32 || code == kq_zov_memberfloat64)
        return kq_zov_typefloat;
    return kq_zov_typeint;
}

int memberreference(int code)
{
    if (code >= kq_zov_memberusertype)
        return kq_zov_refusertype + code - kq_zov_memberusertype;
    return memberkind(code) + 1;
}

// The global variable named name, or cls::name when qualified.
template <typename Name> int globalvariable(kq_tzov *cls, Name &&name, bool qualified)
{
    kq_tstringarray *names = ptr_tzovcontainer.variablenames;
    int i = find(names, name);
    if (i < 0 && qualified && cls != nullptr) {
        char q[kq_zov_symbolsize];
        join(q, cls->name, "::", textof(name));
        i = find(names, q);
    }
    if (i < 0 || i >= ptr_tzovcontainer.nbvariable)
        return -1;
    return i;
}

template <typename Name> bool istablename(kq_tzov *cls, Name &&name)
{
    return cls != nullptr &&
           (find(cls->stringnames, name) >= 0 || find(cls->datanames, name) >= 0 || find(cls->bytenames, name) >= 0);
}

template <typename Name> bool islabel(kq_tzov *cls, Name &&name)
{
    return cls != nullptr && find(cls->labelnames, name) >= 0;
}

// Field 1 follows blanks (or the call parenthesis), later fields commas.
bool separatorok(int code, int k)
{
    return (code & kq_zov_fieldsepmask) == (k == 1 ? kq_zov_fieldsepblank : kq_zov_fieldsepcomma);
}

constexpr const char kq_zov_operators[] = "!%&()*+-/<=>[]^{|}~";

// The operator characters as a table: a symbol is scanned once, without
// the set searched at each of its characters.
struct kq_tzovoperatorset {
    bool in[256] = {};
    constexpr kq_tzovoperatorset()
    {
        for (const char *p = kq_zov_operators; *p != 0; p++)
            in[static_cast<unsigned char>(*p)] = true;
    }
};
constexpr kq_tzovoperatorset kq_zov_operatorset;

bool hasoperator(const char *s)
{
    for (; *s != 0; s++)
        if (kq_zov_operatorset.in[static_cast<unsigned char>(*s)])
            return true;
    return false;
}

} // namespace

namespace {

// kq_zov_findnamecase with h, the checksum of name.
int findwith(kq_tstringarray *table, const char *name, int32_t h)
{
    const kq_txarray *entries = table->entries;
    const kq_txarray *text = table->text;
    // Hash mode over plain blocks (the entries and texts of a table are fast
    // arrays); anything else asks the table itself.
    if ((table->flags & kq_stringarray_flagplain) != 0 || table->heads == nullptr || entries == nullptr ||
        text == nullptr || entries->type == kq_xarray_typefreelist || text->type == kq_xarray_typefreelist)
        return kq_stringarray_getstringindexcase(table, name);
    int nb = entries->nbcell;
    if (nb == 0)
        return -1;
    // The walk of the table's own lookup, over its public chains: the same
    // candidates in the same order, so the same entry wins.
    int first = lowerfirst(name);
    const auto *block = static_cast<const kq_tstringarrayentry *>(entries->cells);
    const auto *texts = static_cast<const char *>(text->cells);
    if (block == nullptr || texts == nullptr)
        return kq_stringarray_getstringindexcase(table, name);
    for (int i = table->heads[h & kq_stringarray_hashmask]; i >= 0 && i < nb; i = block[i].nextslot) {
        const kq_tstringarrayentry &e = block[i];
        if (e.hash != h)
            continue;
        const char *t = texts + e.offset;
        if (lowerfirst(t) != first || kq_str_cmpcase(t, name) != 0)
            continue;
        while (block[i].prevdup >= 0)
            i = block[i].prevdup;
        return i;
    }
    return -1;
}

} // namespace

int32_t kq_zov_namehash(const char *name)
{
    return namehash(name);
}

int kq_zov_findnamecase(kq_tstringarray *table, const char *name)
{
    if (table == nullptr || name == nullptr)
        return -1;
    const kq_txarray *entries = table->entries;
    if ((table->flags & kq_stringarray_flagplain) == 0 && table->heads != nullptr && entries != nullptr &&
        entries->type != kq_xarray_typefreelist && entries->nbcell == 0)
        return -1;
    return findwith(table, name, namehash(name));
}

void kq_zov_copysymbol(char *dst, const char *src)
{
    if (dst == nullptr)
        return;
    int n = 0;
    if (src != nullptr)
        for (; src[n] != 0 && n < kq_zov_symbolmax; n++)
            dst[n] = src[n];
    dst[n] = 0;
}

int kq_zov_compilecheckinstruction(const char *line, int n)
{
    char field[kq_zov_symbolsize];
    kq_tzovfieldcursor<true, char> fields(line);
    if (fields.get(field, 0) < 0)
        return -1;
    for (int k = 1; k <= n; k++) {
        int code = fields.get(field, k);
        if (code < 0 || !separatorok(code, k))
            return -1;
    }
    return fields.get(field, n + 1) < 0 ? 0 : -1;
}

int kq_zov_compilegetnbparaminstruction(const char *line)
{
    char field[kq_zov_symbolsize];
    kq_tzovfieldcursor<true, char> fields(line);
    if (fields.get(field, 0) < 0)
        return 0;
    int k = 1;
    for (; k <= kq_zov_maxparam; k++) {
        int code = fields.get(field, k);
        if (code < 0)
            break;
        if (!separatorok(code, k))
            return -1;
    }
    return k - 1;
}

kq_tzov *kq_zov_getnamedclass(const char *name)
{
    if (name == nullptr)
        return nullptr;
    for (int i = 0; i < ptr_tzovcontainer.nbclass; i++) {
        kq_tzov *cls = ptr_tzovcontainer.classes[i];
        if (cls != nullptr && equalcase(cls->name, name))
            return cls;
    }
    return nullptr;
}

int kq_zov_compilechecklocal(kq_tzov *, char *name)
{
    if (name == nullptr)
        return 0;
    for (int round = 0; round < kq_zov_substitutionlimit; round++) {
        kq_tzovlocal *local = localof(name);
        if (local == nullptr)
            return round > 0 ? 1 : 0;
        local->nbuse++;
        kq_zov_copysymbol(name, local->replacement);
    }
    return 1;
}

int kq_zov_compilecheckdefine(kq_tzov *, char *symbol)
{
    if (symbol == nullptr || symbol[0] == 0)
        return 0;
    char part[2][kq_zov_symbolsize];
    int nbpart = split(symbol, part);
    bool changed = false;
    for (int k = 0; k < nbpart; k++) {
        char *p = part[k];
        int nbdefine = 0;
        bool limit = false;
        for (;;) {
            kq_tzovname name(p);
            int define = find(state().definenames, name);
            if (define >= 0) {
                if (nbdefine == kq_zov_substitutionlimit) {
                    limit = true;
                    break;
                }
                substitutedefine(p, define);
                nbdefine++;
                changed = true;
                continue;
            }
            if (substituteclasstype(p, name)) {
                changed = true;
                continue;
            }
            break;
        }
        if (!limit && substituterword(p))
            changed = true;
    }
    // Unchanged symbols stay as the caller wrote them, even past 511.
    if (changed)
        unsplit(symbol, part, nbpart);
    return changed ? 1 : 0;
}

int kq_zov_compilecheckalldefine(kq_tzov *cls, char *symbol)
{
    if (symbol == nullptr || symbol[0] == 0)
        return 0;
    // One part that fits: worked on in place, as its copy would be and
    // then copied back.
    const char *dot = std::strchr(symbol, '.');
    if ((dot == nullptr || isdecimal(symbol[0]) || prefixcase(symbol, "string::")) &&
        std::strlen(symbol) <= static_cast<size_t>(kq_zov_symbolmax))
        return alldefinepart(cls, symbol, true) ? 1 : 0;
    char part[2][kq_zov_symbolsize];
    int nbpart = split(symbol, part);
    bool changed = false;
    for (int k = 0; k < nbpart; k++)
        if (alldefinepart(cls, part[k], k == 0))
            changed = true;
    if (changed)
        unsplit(symbol, part, nbpart);
    return changed ? 1 : 0;
}

int kq_zov_getfunctioncalltype(kq_tzov *, const char *name)
{
    if (name == nullptr || name[0] == 0)
        return -1;
    const kq_tzovfunction *f = function(name);
    return f != nullptr ? f->calltype : -1;
}

int kq_zov_getfunctiontype(kq_tzov *cls, const char *name)
{
    if (name == nullptr || name[0] == 0)
        return kq_zov_kindunknown;
    int kind = kindoffunction(cls, name);
    return kind == -2 ? kq_zov_kindunknown : kind;
}

int kq_zov_getfunctionparamtype(kq_tzov *cls, const char *name, int k)
{
    if (name == nullptr || k < 0)
        return kq_zov_kindunknown;
    const kq_tzovfunction *f = function(name);
    if (f == nullptr)
        return kq_zov_kindunknown;
    char field[kq_zov_symbolsize];
    if (kq_zov_getfield(field, f->line, 2 * k + 3) < 0)
        return kq_zov_kindunknown;
    return kindoftypetext(cls, field, kq_zov_typeint);
}

int kq_zov_gettype(kq_tzov *cls, const char *symbol)
{
    if (cls == nullptr || symbol == nullptr || symbol[0] == 0)
        return kq_zov_kindunknown;
    char s[kq_zov_symbolsize];
    kq_zov_copysymbol(s, symbol);
    kq_zov_compilecheckalldefine(cls, s);

    const char *dot = std::strchr(s, '.');
    if (isdecimal(s[0]) || (s[0] == '-' && isdecimal(s[1])))
        return dot != nullptr ? kq_zov_typefloat : kq_zov_typeint;

    int v = find(state().functionvariables, s);
    if (v >= 0) {
        int t = kq_stringarray_getuservalue(state().functionvariables, v);
        return t > kq_zov_typelong ? kq_zov_typelong : t;
    }
    int g = globalvariable(cls, s, true);
    if (g >= 0) {
        int t = ptr_tzovcontainer.variables[g].type;
        return t < 3 ? t : kq_zov_typelong;
    }
    int c = find(state().constnames, s);
    if (c >= 0) {
        int t = kq_stringarray_getuservalue(state().constnames, c);
        return t >= 0 && t < 3 ? t : kq_zov_typelong;
    }
    if (dot != nullptr) {
        const kq_tzovmember *m = member(dot + 1);
        if (m != nullptr)
            return memberkind(m->type);
    }
    if (islabel(cls, s))
        return kq_zov_typeint;
    if (prefixcase(s, "string::") || equalcase(s, "this") || istablename(cls, s) || prefixcase(s, "class::"))
        return kq_zov_typelong;
    if (prefixcase(s, "const::"))
        return kq_zov_typeint;
    int kind = kindoffunction(cls, s);
    return kind == -2 ? kq_zov_kindunknown : kind;
}

int kq_zov_compilecheckreference(kq_tzov *cls, const char *symbol, int qualified)
{
    if (symbol == nullptr || symbol[0] == 0)
        return kq_zov_refnone;
    const char *dot = std::strchr(symbol, '.');
    if (isdecimal(symbol[0]))
        return dot != nullptr ? kq_zov_reffloat : kq_zov_refint;
    if (hasoperator(symbol))
        return kq_zov_refnone;

    char base[kq_zov_symbolsize];
    int n = dot != nullptr ? static_cast<int>(dot - symbol) : static_cast<int>(std::strlen(symbol));
    if (n > kq_zov_symbolmax)
        n = kq_zov_symbolmax;
    std::memcpy(base, symbol, static_cast<size_t>(n));
    base[n] = 0;

    int code = kq_zov_refunknown;
    kq_tzovcompilestate &st = state();
    kq_tzovname name(base); // base stays as it is below
    const kq_tzovfunction *f = base[0] != 0 ? function(name) : nullptr;
    if (islabel(cls, name)) {
        code = kq_zov_refint;
    } else if ((f != nullptr && f->calltype > 0) || istablename(cls, name)) {
        code = kq_zov_reflong;
    } else if (find(st.keywordnames, name) >= 0) {
        code = kq_zov_refnone;
    }
    if (code == kq_zov_refunknown) {
        int nblocal = kq_xarray_getnbcell(st.locals);
        for (int i = 0; i < nblocal && code == kq_zov_refunknown; i++) {
            auto *cell = static_cast<const kq_tzovlocal *>(kq_xarray_getcell(st.locals, i, 0));
            if (!equalcase(cell->name, base))
                continue;
            int t = find(st.typenames, cell->type);
            if (t >= 0)
                code = kq_zov_refusertype + t;
            else if (equalcase(cell->type, "int"))
                code = kq_zov_refint;
            else if (equalcase(cell->type, "float"))
                code = kq_zov_reffloat;
            else if (equalcase(cell->type, "long") || equalcase(cell->type, "void") || equalcase(cell->type, "string"))
                code = kq_zov_reflong;
        }
    }
    if (code == kq_zov_refunknown) {
        // Looked up only as far as the answer needs: the tables do not change here.
        int g = globalvariable(cls, name, qualified != 0);
        int c = g >= 0 ? -1 : find(st.constnames, name);
        int v = g >= 0 || c >= 0 || qualified == 0 ? -1 : find(st.functionvariables, name);
        if (g >= 0)
            code = ptr_tzovcontainer.variables[g].type + 1;
        else if (c >= 0)
            code = kq_stringarray_getuservalue(st.constnames, c) + 1;
        else if (prefixcase(base, "const::"))
            code = kq_zov_refnone;
        else if (v >= 0)
            code = kq_stringarray_getuservalue(st.functionvariables, v) + 1;
        else if (prefixcase(symbol, "string::"))
            return kq_zov_reflong;
        else if (equalcase(base, "this") || find(st.typenames, name) >= 0)
            code = kq_zov_reflong;
        else if (find(st.sizenames, name) >= 0 || member(name) != nullptr)
            code = kq_zov_refint;
        else
            return kq_zov_refunknown;
    }
    if (dot == nullptr)
        return code;
    const kq_tzovmember *m = member(dot + 1);
    return m != nullptr ? memberreference(m->type) : kq_zov_refunknown;
}

namespace {

// Short operands found unchanged and known, kept while every table and
// count either check reads stays as it was (each string table's stamp
// names its contents) and the tables that make the full rule set depend on
// more than names, the locals, types, sizes, members and class types, are
// empty. An operand is checked again and again with the same answer.
struct kq_tzovknownsignature {
    static constexpr int nbtable = 10;
    static constexpr size_t namebytes = 32;
    const kq_tzov *cls = nullptr;
    int nbvariable = -1;
    int nbfunction = -1;
    uint32_t stamps[nbtable] = {};
    // The class name's first bytes as they lie, its NUL among them: the
    // same bytes are the same name.
    char name[namebytes] = {};
};

struct kq_tzovknownoperands {
    static constexpr size_t textsize = 32;
    static constexpr int nbslot = 4096;
    kq_tzovknownsignature signature;
    uint32_t generation = 1;
    char text[nbslot][textsize] = {}; // NUL-padded
    uint32_t held[nbslot] = {};
};
kq_tzovknownoperands kq_zov_knownoperands;

uint32_t stampof(const kq_tstringarray *t)
{
    return t != nullptr ? t->stamp : 0;
}

// Whether the present state can keep answers; the kept ones are dropped
// when it is not the state they were found in.
bool knownstate(kq_tzov *cls)
{
    kq_tzovcompilestate &st = state();
    if (cls == nullptr || !isempty(st.classtypenames) || !isempty(st.typenames) || !isempty(st.sizenames) ||
        !isempty(st.membernames) || (st.locals != nullptr && kq_xarray_getnbcell(st.locals) != 0))
        return false;
    kq_tzovknownoperands &m = kq_zov_knownoperands;
    kq_tzovknownsignature &g = m.signature;
    const uint32_t stamps[kq_tzovknownsignature::nbtable] = {
        stampof(st.definenames),      stampof(st.functionnames),     stampof(st.keywordnames),
        stampof(ptr_tzovcontainer.variablenames), stampof(st.constnames), stampof(st.functionvariables),
        stampof(cls->labelnames),     stampof(cls->stringnames),     stampof(cls->datanames),
        stampof(cls->bytenames)};
    // Compared word by word, without a call: this runs for every operand.
    uint64_t differ = static_cast<uint64_t>(g.cls != cls) | static_cast<uint64_t>(g.nbvariable != ptr_tzovcontainer.nbvariable) |
                      static_cast<uint64_t>(g.nbfunction != st.nbfunction);
    for (int i = 0; i < kq_tzovknownsignature::nbtable; i++)
        differ |= g.stamps[i] ^ stamps[i];
    for (size_t i = 0; i < sizeof g.name; i += 8) {
        uint64_t a = 0;
        uint64_t b = 0;
        std::memcpy(&a, g.name + i, 8);
        std::memcpy(&b, cls->name + i, 8);
        differ |= a ^ b;
    }
    if (differ == 0)
        return true;
    if (std::memchr(cls->name, 0, sizeof g.name) == nullptr)
        return false;
    g.cls = cls;
    g.nbvariable = ptr_tzovcontainer.nbvariable;
    g.nbfunction = st.nbfunction;
    std::memcpy(g.stamps, stamps, sizeof stamps);
    std::memcpy(g.name, cls->name, sizeof g.name);
    if (++m.generation == 0)
        m.generation = 1;
    return true;
}

} // namespace

int kq_zov_compilecheckoperand(kq_tzov *cls, char *symbol)
{
    kq_tzovknownoperands &m = kq_zov_knownoperands;
    // The length and the slot in one pass over the text.
    size_t n = 0;
    uint32_t mix = 2166136261u;
    while (symbol != nullptr && n < kq_tzovknownoperands::textsize && symbol[n] != 0)
        mix = (mix ^ static_cast<unsigned char>(symbol[n++])) * 16777619u;
    int slot = -1;
    if (n > 0 && n < kq_tzovknownoperands::textsize && knownstate(cls)) {
        slot = static_cast<int>((mix ^ (mix >> 15)) % kq_tzovknownoperands::nbslot);
        if (m.held[slot] == m.generation) {
            const char *t = m.text[slot];
            size_t k = 0;
            while (k < n && t[k] == symbol[k])
                k++;
            if (k == n && t[n] == 0)
                return 0;
        }
    }
    if (kq_zov_compilecheckalldefine(cls, symbol) != 0)
        return 1;
    if (kq_zov_compilecheckreference(cls, symbol, 1) == kq_zov_refunknown)
        return -1;
    // Unchanged: the checks left every table as it was.
    if (slot >= 0) {
        std::memset(m.text[slot], 0, kq_tzovknownoperands::textsize);
        std::memcpy(m.text[slot], symbol, n);
        m.held[slot] = m.generation;
    }
    return 0;
}
