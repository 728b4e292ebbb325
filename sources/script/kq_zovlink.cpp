// Reference resolution: every operand text of a class becomes a kind and
// three ready values, so that the handlers never look a name up; and the
// optimisation of the labels the block statements generate.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "kq_array.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_stringarray.h"
#include "kq_zovcompile.h"
#include "kq_zovexec.h"
#include "kq_zovsymbol.h"
#include "kq_zovtools.h"

namespace {

constexpr int kq_zov_namesize = 512;
constexpr int kq_zov_idcallzov = 5;
constexpr int kq_zov_idcallc = 77;
constexpr uint32_t kq_zov_flaglinked = 1;
constexpr uint32_t kq_zov_flagresolved = 2;
constexpr int kq_zov_codedata = -7;
constexpr int kq_zov_codestringtable = -8;
constexpr int kq_zov_codebyte = -9;
constexpr int kq_zov_codeclassref = -10;
constexpr int kq_zov_codeclasslabel = -11;
constexpr int kq_zov_codeclassstring = -12;
constexpr int kq_zov_codeclassdata = -13;
constexpr int kq_zov_codeclassbyte = -14;
constexpr char kq_zov_stringprefix[] = "string::";
constexpr int kq_zov_stringprefixsize = 8;
constexpr char kq_zov_generatedprefix[] = "label@";
// Scripts see 64-bit longs and pointers.
constexpr int kq_zov_pointersize = static_cast<int>(sizeof(void *));

// The handler of every instruction id, from the keyword row carrying it.
struct kq_tzovhandlerbyid {
    kq_tzovhandler handler[kq_zov_nbkeywordrow];
    bool found[kq_zov_nbkeywordrow];
};

const kq_tzovhandlerbyid &kq_zov_handlers()
{
    static const kq_tzovhandlerbyid table = [] {
        kq_tzovhandlerbyid t{};
        for (const kq_tzovkeyword &row : ptr_tzovcompiler)
            if (row.id >= 0 && row.id < kq_zov_nbkeywordrow) {
                t.handler[row.id] = row.execute;
                t.found[row.id] = true;
            }
        return t;
    }();
    return table;
}

bool kq_zov_hasprefixcase(const char *s, const char *prefix, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        char a = s[i], b = prefix[i];
        if (a == 0)
            return false;
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

char kq_zov_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool kq_zov_isdigit(char c)
{
    return c >= '0' && c <= '9';
}

void kq_zov_setvalues(kq_tzovoperand &op, int kind, int i, float f, long l)
{
    op.kind = kind;
    op.i = i;
    op.f = f;
    op.l = l;
}

void kq_zov_setpointer(kq_tzovoperand &op, int kind, const void *p)
{
    long l = reinterpret_cast<long>(p);
    kq_zov_setvalues(op, kind, static_cast<int>(l), static_cast<float>(l), l);
}

void kq_zov_setindex(kq_tzovoperand &op, int kind, int index, const void *address)
{
    kq_zov_setvalues(op, kind, index, static_cast<float>(index), reinterpret_cast<long>(address));
}

void kq_zov_unresolved(kq_tzovoperand &op)
{
    kq_zov_setvalues(op, kq_zov_codeint, 0, 0.0f, 0);
}

void kq_zov_unboundcall(kq_tzovoperand &op, int kind)
{
    kq_zov_setvalues(op, kind, -1, -1.0f, 0);
}

int kq_zov_findname(kq_tstringarray *names, const char *name, int count)
{
    // No entry can answer: no lookup (and no checksum of the name).
    if (names == nullptr || count <= 0)
        return -1;
    int k = kq_stringarray_getstringindexcase(names, name);
    return k >= 0 && k < count ? k : -1;
}

int kq_zov_findlabel(const kq_tzov *cls, const char *name)
{
    return kq_zov_findname(cls->labelnames, name, cls->nblabel);
}

// A label's operand: its address, and the instruction record itself.
bool kq_zov_setlabel(kq_tzovoperand &op, int kind, const kq_tzov *q, int label)
{
    int address = q->labels[label].address;
    const kq_tzovinstruction *at =
        address >= 0 && address < q->nbinstruction ? q->instructions + address : nullptr;
    kq_zov_setindex(op, kind, address, at);
    return true;
}

const void *kq_zov_stringentry(const kq_tzov *q, int k)
{
    int offset = q->strings[k];
    return offset >= 0 && offset <= q->nbstringdata ? q->stringdata + offset : nullptr;
}

const void *kq_zov_dataentry(const kq_tzov *q, int k)
{
    int index = q->data[k];
    return index >= 0 && index < q->nbdatacell ? q->datacells + index : nullptr;
}

const void *kq_zov_byteentry(const kq_tzov *q, int k)
{
    int offset = q->bytes[k];
    return offset >= 0 && offset <= q->nbbytedata ? q->bytedata + offset : nullptr;
}

// The three tables of a class, in the order names are tried.
struct kq_tzovtable {
    kq_tstringarray *kq_tzov::*names;
    int32_t kq_tzov::*count;
    const void *(*entry)(const kq_tzov *, int);
    int ownkind;
    int classkind;
};
constexpr kq_tzovtable kq_zov_tables[] = {
    {&kq_tzov::stringnames, &kq_tzov::nbstring, kq_zov_stringentry, kq_zov_codestringtable, kq_zov_codeclassstring},
    {&kq_tzov::datanames, &kq_tzov::nbdata, kq_zov_dataentry, kq_zov_codedata, kq_zov_codeclassdata},
    {&kq_tzov::bytenames, &kq_tzov::nbbyte, kq_zov_byteentry, kq_zov_codebyte, kq_zov_codeclassbyte},
};

bool kq_zov_settable(kq_tzovoperand &op, const kq_tzov *q, const char *name, bool own)
{
    for (const kq_tzovtable &t : kq_zov_tables) {
        int k = kq_zov_findname(q->*t.names, name, q->*t.count);
        if (k >= 0) {
            kq_zov_setindex(op, own ? t.ownkind : t.classkind, k, t.entry(q, k));
            return true;
        }
    }
    return false;
}

// Own kinds -5 to -9 found earlier: their addresses again from the index.
bool kq_zov_recomputeown(kq_tzovoperand &op, kq_tzov *cls, const char *t)
{
    switch (op.kind) {
    case kq_zov_codestring:
        kq_zov_setpointer(op, kq_zov_codestring, t + (std::strlen(t) >= kq_zov_stringprefixsize ? 8 : 0));
        return true;
    case kq_zov_codethis:
        kq_zov_setpointer(op, kq_zov_codethis, cls);
        return true;
    default:
        break;
    }
    for (const kq_tzovtable &tb : kq_zov_tables)
        if (op.kind == tb.ownkind) {
            int k = op.i;
            if (k >= 0 && k < cls->*tb.count)
                kq_zov_setindex(op, op.kind, k, tb.entry(cls, k));
            else
                kq_zov_unresolved(op);
            return true;
        }
    return false;
}

// Sub-step 6: names of the class itself. True when the operand is done.
bool kq_zov_ownname(kq_tzovoperand &op, kq_tzov *cls, const char *t, char c, bool linked)
{
    if (linked && op.kind <= kq_zov_codestring && op.kind >= kq_zov_codebyte)
        return kq_zov_recomputeown(op, cls, t);
    if (c == 's' && kq_zov_hasprefixcase(t, kq_zov_stringprefix, kq_zov_stringprefixsize)) {
        kq_zov_setpointer(op, kq_zov_codestring, t + kq_zov_stringprefixsize);
        return true;
    }
    if (c == 't' && kq_str_cmpcase(t, "this") == 0) {
        kq_zov_setpointer(op, kq_zov_codethis, cls);
        return true;
    }
    if (c == 's' && (kq_str_cmpcase(t, "sizeof::long") == 0 || kq_str_cmpcase(t, "sizeof::void") == 0)) {
        kq_zov_setvalues(op, kq_zov_codeint, kq_zov_pointersize, static_cast<float>(kq_zov_pointersize),
                         kq_zov_pointersize);
        return true;
    }
    if (kq_zov_settable(op, cls, t, true))
        return true;
    kq_zov_unresolved(op);
    return false;
}

// The global found for each operand text during one pass over a class:
// equal symbol texts share their storage, so the text's address is the
// key, and the table does not change within the pass.
struct kq_tzovglobalcache {
    static constexpr int size = 256;
    const char *text[size] = {};
    int32_t index[size] = {};
    bool pastown[size] = {}; // looked up after the class's own names failed it
    // Names another class answered: the operand they gave.
    static constexpr int nbclassslot = 64;
    const char *classtext[nbclassslot] = {};
    kq_tzovoperand classfound[nbclassslot] = {};

    static int slotof(const char *t)
    {
        // Short texts lie side by side in the symbol buffer: the slot mixes
        // every bit of the address, or neighbours would share one.
        uint64_t mixed = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(t)) * 0x9E3779B97F4A7C15ull;
        return static_cast<int>(mixed >> 56) % size;
    }
};

void kq_zov_setglobal(kq_tzovoperand &op, int v)
{
    kq_tzovvariable &var = ptr_tzovcontainer.variables[v];
    if (var.type > kq_zov_typelong)
        var.type = kq_zov_typelong;
    kq_zov_setvalues(op, v, var.type, static_cast<float>(v), reinterpret_cast<long>(&var.value));
}

// Sub-step 7: "<class>::t" before t among the globals.
bool kq_zov_globalname(kq_tzovoperand &op, const kq_tzov *cls, const char *t, kq_tzovglobalcache *cache = nullptr)
{
    kq_tzovcontainer &c = ptr_tzovcontainer;
    if (c.variablenames == nullptr)
        return false;
    int slot = kq_tzovglobalcache::slotof(t);
    int v;
    if (cache != nullptr && cache->text[slot] == t) {
        v = cache->index[slot];
    } else {
        char prefixed[2 * kq_zov_namesize + 2];
        size_t n = std::strlen(cls->name);
        std::memcpy(prefixed, cls->name, n);
        std::memcpy(prefixed + n, "::", 2);
        std::strcpy(prefixed + n + 2, t);
        v = kq_zov_findname(c.variablenames, prefixed, c.nbvariable);
        if (v < 0)
            v = kq_zov_findname(c.variablenames, t, c.nbvariable);
        if (cache != nullptr) {
            cache->text[slot] = t;
            cache->index[slot] = v;
            cache->pastown[slot] = false;
        }
    }
    if (v < 0)
        return false;
    kq_zov_setglobal(op, v);
    return true;
}

// The rest of t after "<name of q>::", or null.
const char *kq_zov_classrest(const kq_tzov *q, const char *t)
{
    size_t n = std::strlen(q->name);
    if (n == 0 || !kq_zov_hasprefixcase(t, q->name, n) || t[n] != ':' || t[n + 1] != ':')
        return nullptr;
    return t + n + 2;
}

// Sub-step 8: another class or one of its names. Every class is walked:
// a target kept from an earlier pass is checked again, so that one naming
// a released class is reset instead of pointing at freed memory.
bool kq_zov_classname(kq_tzovoperand &op, const char *t, char c)
{
    kq_tzovcontainer &ct = ptr_tzovcontainer;
    for (int k = 0; k < ct.nbclass; k++) {
        kq_tzov *q = ct.classes[k];
        if (c == 'c' && kq_zov_hasprefixcase(t, "class::", 7) && kq_str_cmpcase(t + 7, q->name) == 0) {
            kq_zov_setpointer(op, kq_zov_codeclassref, q);
            return true;
        }
        if (kq_zov_lower(q->name[0]) != c)
            continue;
        const char *r = kq_zov_classrest(q, t);
        if (r == nullptr)
            continue;
        int label = kq_zov_findlabel(q, r);
        if (label >= 0)
            return kq_zov_setlabel(op, kq_zov_codeclasslabel, q, label);
        if (kq_zov_settable(op, q, r, false))
            return true;
    }
    return false;
}

bool kq_zov_isclassref(int kind)
{
    return kind <= kq_zov_codeclassref && kind >= kq_zov_codeclassbyte;
}

// callzovfunction: the class and label of "Q::label", the later class winning.
void kq_zov_calltarget(kq_tzovoperand &target, kq_tzovoperand &op, const char *t)
{
    kq_tzovcontainer &ct = ptr_tzovcontainer;
    bool found = false;
    for (int k = 0; k < ct.nbclass; k++) {
        kq_tzov *q = ct.classes[k];
        const char *r = kq_zov_classrest(q, t);
        int label = r != nullptr ? kq_zov_findlabel(q, r) : -1;
        if (label < 0)
            continue;
        kq_zov_setpointer(target, kq_zov_codecallclass, q);
        kq_zov_setlabel(op, kq_zov_codecalllabel, q, label);
        found = true;
    }
    if (!found && target.kind == kq_zov_codecallclass) {
        kq_zov_unboundcall(target, kq_zov_codecallclass);
        kq_zov_unboundcall(op, kq_zov_codecalllabel);
    }
}

// The operand texts of one class for one pass: a hash-mode table keeps its
// entries and texts in one block each and is read in place; any other
// table is asked entry by entry.
struct kq_tzovsymbols {
    kq_tstringarray *table = nullptr;
    const kq_tstringarrayentry *entries = nullptr;
    const char *texts = nullptr;
    int count = 0;

    explicit kq_tzovsymbols(kq_tstringarray *t) : table(t), count(kq_stringarray_getnbstring(t))
    {
        if (t == nullptr || (t->flags & kq_stringarray_flagplain) != 0 || t->entries == nullptr ||
            t->text == nullptr || t->entries->type == kq_xarray_typefreelist ||
            t->text->type == kq_xarray_typefreelist)
            return;
        entries = static_cast<const kq_tstringarrayentry *>(t->entries->cells);
        texts = static_cast<const char *>(t->text->cells);
    }
    const char *text(int symbol) const
    {
        if (symbol < 0 || symbol >= count)
            return "";
        if (entries != nullptr && texts != nullptr)
            return texts + entries[symbol].offset;
        const char *t = kq_stringarray_getstring(table, symbol);
        return t != nullptr ? t : "";
    }
};

// The three values of an operand text. A text that starts with neither a
// digit, a sign nor a point reads as 0 in each reader (no digit of any base
// comes first, and an exponent scales a sum of 0); a run of decimal digits
// alone is read once, digit by digit as each reader reads it (the int and
// long wrapping, the float summed in float); any other form goes through
// the readers themselves.
void kq_zov_numbervalues(const char *t, int &i, float &f, long &l)
{
    char c = t[0];
    if (!kq_zov_isdigit(c) && c != '-' && c != '+' && c != '~' && c != '.') {
        i = 0;
        f = 0.0f;
        l = 0;
        return;
    }
    uint32_t v = 0;
    uint64_t w = 0;
    float sum = 0.0f;
    int n = 0;
    // The readers stop at 511 characters: a longer run is theirs.
    for (; n < 511 && t[n] >= '0' && t[n] <= '9'; n++) {
        auto d = static_cast<uint32_t>(t[n] - '0');
        v = v * 10u + d;
        w = w * 10u + d;
        sum = sum * 10.0f + static_cast<float>(d);
    }
    if (n > 0 && t[n] == 0) {
        i = static_cast<int>(v);
        f = sum;
        l = static_cast<long>(w);
        return;
    }
    i = kq_str_dectoint(t);
    f = kq_str_dectofloat(t);
    l = kq_str_dectolong(t);
}

// The text of an operand whose class dropped its operand texts.
bool kq_zov_unnamed(const char *t)
{
    return t[0] == kq_zov_unreferenced[0] && std::strcmp(t, kq_zov_unreferenced) == 0;
}

// A variable of a class whose operand texts were dropped: no name to look
// up, so the index stays (releases renumber it) and only its cell's
// address is taken again.
bool kq_zov_keptvariable(kq_tzovoperand &op, const char *t)
{
    kq_tzovcontainer &c = ptr_tzovcontainer;
    if (op.kind < 0 || !kq_zov_unnamed(t))
        return false;
    if (op.kind >= c.nbvariable) {
        kq_zov_unresolved(op);
        return true;
    }
    op.l = reinterpret_cast<long>(&c.variables[op.kind].value);
    return true;
}

void kq_zov_setoperand(kq_tzov *cls, kq_tzovinstruction &ins, int k, kq_tzovglobalcache &cache,
                       const kq_tzovsymbols &symbols)
{
    kq_tzovoperand &op = ins.operand[k];
    const char *t = symbols.text(op.symbol);
    char c = kq_zov_lower(t[0]);
    bool linked = (cls->flags & kq_zov_flaglinked) != 0;
    bool resolved = (cls->flags & kq_zov_flagresolved) != 0;
    bool number = kq_zov_isdigit(t[0]) || t[0] == '-';

    if (!linked) {
        bool point = std::strchr(t, '.') != nullptr;
        int i = 0;
        float f = 0.0f;
        long l = 0;
        kq_zov_numbervalues(t, i, f, l);
        kq_zov_setvalues(op, kq_zov_isdigit(t[0]) && point ? kq_zov_codefloat : kq_zov_codeint, i, f, l);
        if (point && kq_zov_floattoint(f) != i)
            op.kind = kq_zov_codefloat;
        if (number)
            return;
        // Only a table with entries can answer, and only with a global to point at.
        kq_tstringarray *consts = ptr_tzovcontainer.compile.constnames;
        int entry = consts != nullptr && ptr_tzovcontainer.nbvariable > 0 && kq_stringarray_getnbstring(consts) > 0
                        ? kq_zov_findnamecase(consts, t)
                        : -1;
        if (entry >= 0) {
            int type = kq_stringarray_getuservalue(consts, entry);
            type = type == kq_zov_typeint || type == kq_zov_typefloat ? type : kq_zov_typelong;
            kq_zov_setvalues(op, 0, type, 0.0f, reinterpret_cast<long>(&ptr_tzovcontainer.variables[0].value));
        }
    } else if (number || (kq_zov_unnamed(t) && (op.kind == kq_zov_codeint || op.kind == kq_zov_codefloat))) {
        // A number keeps the values it was read with, also when the memory
        // optimisation dropped its text (a loaded optimised class).
        return;
    }

    if (ins.id == kq_zov_idcallc && k == 0) {
        if (!resolved)
            kq_zov_unboundcall(op, kq_zov_codenative);
        return;
    }
    if (ins.id == kq_zov_idcallzov && k <= 1) {
        if (op.kind >= 0) {
            // Kept from a file or a pass: the variable again by name, or
            // for a const global 0 again.
            if (!linked || (resolved && kq_zov_keptvariable(op, t)) || kq_zov_globalname(op, cls, t, &cache))
                return;
            if (op.kind == 0 && ptr_tzovcontainer.nbvariable > 0) {
                op.l = reinterpret_cast<long>(&ptr_tzovcontainer.variables[0].value);
                return;
            }
            kq_zov_unboundcall(op, k == 0 ? kq_zov_codecallclass : kq_zov_codecalllabel);
        }
        if (k == 0) {
            if (!resolved || op.kind != kq_zov_codecallclass)
                kq_zov_unboundcall(op, kq_zov_codecallclass);
            return;
        }
        if (!resolved)
            kq_zov_unboundcall(op, kq_zov_codecalllabel);
        else if (kq_zov_unnamed(t))
            return; // an optimised class's target: kept, or reset by the release of its class
        kq_zov_calltarget(ins.operand[0], op, t);
        return;
    }

    if (!linked) {
        int label = kq_zov_findlabel(cls, t);
        if (label >= 0) {
            kq_zov_setlabel(op, kq_zov_codelabel, cls, label);
            return;
        }
    } else if (op.kind == kq_zov_codelabel) {
        int address = op.i;
        op.l = reinterpret_cast<long>(address >= 0 && address < cls->nbinstruction ? cls->instructions + address
                                                                                  : nullptr);
        return;
    }

    if (!resolved && linked && op.kind >= 0) {
        // A text this pass found among the globals once the class's own
        // names failed it: the same global, without the own names again.
        int slot = kq_tzovglobalcache::slotof(t);
        if (cache.text[slot] == t && cache.pastown[slot] && cache.index[slot] >= 0) {
            kq_zov_setglobal(op, cache.index[slot]);
            return;
        }
    }
    if (!resolved && kq_zov_ownname(op, cls, t, c, linked))
        return;
    if (linked && resolved && kq_zov_isclassref(op.kind) && kq_zov_unnamed(t))
        return; // kept, or reset by the release of its class
    bool wasvariable = op.kind >= 0;
    bool found = (linked && resolved && kq_zov_keptvariable(op, t)) || kq_zov_globalname(op, cls, t, &cache);
    if (!resolved && cache.text[kq_tzovglobalcache::slotof(t)] == t)
        cache.pastown[kq_tzovglobalcache::slotof(t)] = true;
    if (found)
        return;
    if (wasvariable) {
        // Its class and variable are gone.
        kq_zov_unresolved(op);
        return;
    }
    bool wasclassref = kq_zov_isclassref(op.kind);
    int slot = kq_tzovglobalcache::slotof(t) % kq_tzovglobalcache::nbclassslot;
    if (cache.classtext[slot] == t) {
        const kq_tzovoperand &found = cache.classfound[slot];
        kq_zov_setvalues(op, found.kind, found.i, found.f, found.l);
    } else if (kq_zov_classname(op, t, c)) {
        cache.classtext[slot] = t;
        cache.classfound[slot] = op;
    } else if (wasclassref) {
        kq_zov_unresolved(op);
    }
}

// The two commonest operands of a loaded class not yet resolved, left as
// kq_zov_setoperand leaves them without its call: a number keeps the values
// it was read with, and a variable text this pass already found among the
// globals once the class's own names failed it is that global again.
// False for every other operand.
bool kq_zov_quickoperand(const kq_tzovinstruction &ins, int k, const kq_tzovglobalcache &cache,
                         const kq_tzovsymbols &symbols)
{
    kq_tzovoperand &op = ins.operand[k];
    const char *t = symbols.text(op.symbol);
    if (kq_zov_isdigit(t[0]) || t[0] == '-')
        return true;
    if (op.kind < 0 || (ins.id == kq_zov_idcallc && k == 0) || (ins.id == kq_zov_idcallzov && k <= 1))
        return false;
    int slot = kq_tzovglobalcache::slotof(t);
    if (cache.text[slot] != t || !cache.pastown[slot] || cache.index[slot] < 0)
        return false;
    kq_zov_setglobal(op, cache.index[slot]);
    return true;
}

void kq_zov_dropindex(const kq_tzov *cls);
struct kq_tzovreleaseindex;
kq_tzovreleaseindex *kq_zov_makeindex(const kq_tzov *cls);

} // namespace

int kq_zov_compilesetreference(kq_tzov *cls)
{
    if (cls == nullptr)
        return -1;
    kq_zov_fastchanged();
    kq_zov_dropindex(cls);
    const kq_tzovhandlerbyid &handlers = kq_zov_handlers();
    kq_tzovglobalcache cache;
    const kq_tzovsymbols symbols(cls->symbols);
    const bool loaded = (cls->flags & (kq_zov_flaglinked | kq_zov_flagresolved)) == kq_zov_flaglinked;
    for (int a = 0; a < cls->nbinstruction; a++) {
        kq_tzovinstruction &ins = cls->instructions[a];
        if (ins.operand != nullptr)
            for (int k = 0; k < ins.nboperand; k++)
                if (!loaded || !kq_zov_quickoperand(ins, k, cache, symbols))
                    kq_zov_setoperand(cls, ins, k, cache, symbols);
        bool known = ins.id >= 0 && ins.id < kq_zov_nbkeywordrow && handlers.found[ins.id];
        ins.handler = known ? handlers.handler[ins.id] : nullptr;
        if (ins.handler == nullptr)
            kq_zov_printerror("Internal error", "In function kq_zov_compilesetreference(), error #0", 0);
    }
    // A loaded class's index of what a release moves, taken while its
    // operands are still at hand rather than by the first release.
    if (loaded)
        kq_zov_makeindex(cls);
    return 0;
}

namespace {

// What the last full reference pass (or a release's pass after it) left:
// while the class list and the global table are still these, every operand
// holds what a full pass would give it.
struct kq_tzovsettled {
    bool valid = false;
    int32_t nbclass = 0;
    kq_tzov **classes = nullptr;
    int32_t nbvariable = 0;
    kq_tzovvariable *variables = nullptr;
    kq_tstringarray *names = nullptr;
};
kq_tzovsettled kq_zov_settled;

void kq_zov_settle()
{
    const kq_tzovcontainer &c = ptr_tzovcontainer;
    kq_zov_settled = {true, c.nbclass, c.classes, c.nbvariable, c.variables, c.variablenames};
}

// Where a settled class keeps the operands a release can change: the
// variables (kind 0 and up) by their place in the class's operand block,
// and the references into other classes by instruction and position. A
// release walks these alone, shifts a class whose variables all stand
// above the removed ones without a test per operand, and skips one whose
// variables all stand below. Taken by a release's pass, dropped by any
// other pass over the class.
struct kq_tzovoperandat {
    int32_t a; // instruction
    int32_t k; // operand
};

struct kq_tzovreleaseindex {
    const kq_tzov *cls;
    const kq_tzovinstruction *instructions; // the code and block it was taken from
    const kq_tzovoperand *block;
    int32_t nbinstruction;
    int32_t roomvariable; // of each list: what the class named when taken
    int32_t roomref;
    int32_t nbvariable;
    int32_t nbref;
    int32_t lowest; // bounds of the variables named; -1 for none
    int32_t highest;
    kq_tzovoperand **variables; // in the block, by instruction
    int32_t *at;                // its instruction
    kq_tzovoperandat *refs;
};

int32_t kq_zov_nbindex = 0;
kq_tzovreleaseindex *kq_zov_indexes = nullptr;

bool kq_zov_isref(int32_t kind)
{
    return kind <= kq_zov_codeclassref && kind != kq_zov_codenative;
}

kq_tzovreleaseindex *kq_zov_findindex(const kq_tzov *cls)
{
    for (int x = 0; x < kq_zov_nbindex; x++)
        if (kq_zov_indexes[x].cls == cls)
            return &kq_zov_indexes[x];
    return nullptr;
}

// The three lists share one block, led by the variables.
void kq_zov_freeentries(kq_tzovreleaseindex &x)
{
    if (x.variables != nullptr)
        kq_mem_dealloc(x.variables);
    x.variables = nullptr;
    x.at = nullptr;
    x.refs = nullptr;
}

void kq_zov_dropindexes()
{
    for (int x = 0; x < kq_zov_nbindex; x++)
        kq_zov_freeentries(kq_zov_indexes[x]);
    kq_array_free(&kq_zov_nbindex, reinterpret_cast<void **>(&kq_zov_indexes));
    kq_zov_indexes = nullptr;
    kq_zov_nbindex = 0;
}

void kq_zov_dropindex(const kq_tzov *cls)
{
    kq_tzovreleaseindex *x = kq_zov_findindex(cls);
    if (x == nullptr)
        return;
    kq_zov_freeentries(*x);
    kq_array_deletecell(&kq_zov_nbindex, reinterpret_cast<void **>(&kq_zov_indexes),
                        static_cast<int>(sizeof(kq_tzovreleaseindex)), static_cast<int>(x - kq_zov_indexes));
    if (kq_zov_nbindex == 0)
        kq_zov_dropindexes(); // the list's own cells too
}


bool kq_zov_indexvalid(const kq_tzovreleaseindex &x, const kq_tzov *cls)
{
    return x.instructions != nullptr && x.instructions == cls->instructions && x.block == cls->operandblock &&
           x.nbinstruction == cls->nbinstruction;
}

// Entries of the lists a class's index is taken into that stay between
// classes.
constexpr size_t kq_zov_keptindexroom = size_t{1} << 16;

// The entries of x from the class's operands as they are now. A class
// whose operands are not all in its block gets none that is valid: its
// releases walk it whole.
void kq_zov_takeindex(kq_tzovreleaseindex &x, const kq_tzov *cls)
{
    kq_zov_freeentries(x);
    x = {cls, nullptr, cls->operandblock, cls->nbinstruction, 0, 0, 0, 0, -1, -1, nullptr, nullptr, nullptr};
    const kq_tzovoperand *block = cls->operandblock;
    if (block == nullptr || cls->instructions == nullptr)
        return;
    // One walk over the operands into lists kept between classes (the
    // first release after a load indexes every class), then lists of the
    // exact sizes: a class's operands are read once, and they are taken
    // again when a release's pass would grow one.
    static std::vector<kq_tzovoperand *> places;
    static std::vector<int32_t> at;
    static std::vector<kq_tzovoperandat> refs;
    int64_t total = 0, end = 0, nv = 0, nr = 0;
    int32_t lowest = INT32_MAX, highest = -1;
    for (int a = 0; a < cls->nbinstruction; a++) {
        const kq_tzovinstruction &ins = cls->instructions[a];
        if (ins.operand == nullptr || ins.nboperand <= 0)
            continue;
        if (ins.operand < block)
            return;
        total += ins.nboperand;
        end = std::max<int64_t>(end, ins.operand - block + ins.nboperand);
        // Room for every operand of the instruction in each list.
        const auto room = static_cast<size_t>(std::max(nv, nr) + ins.nboperand);
        if (room > places.size()) {
            places.resize(std::max(room, 2 * places.size()));
            at.resize(places.size());
            refs.resize(places.size());
        }
        for (int k = 0; k < ins.nboperand; k++) {
            const int32_t kind = ins.operand[k].kind;
            if (kind >= 0) {
                lowest = std::min(lowest, kind);
                highest = std::max(highest, kind);
                at[nv] = a;
                places[nv++] = ins.operand + k;
            } else if (kq_zov_isref(kind)) {
                refs[nr++] = {a, k};
            }
        }
    }
    // The block holds the operands of every instruction and no more.
    if (total == 0 || end > total || total > INT32_MAX)
        return;
    // Every byte of the lists is written below.
    const int64_t bytes = static_cast<int64_t>(sizeof(kq_tzovoperand *) + sizeof(int32_t)) * nv +
                          static_cast<int64_t>(sizeof(kq_tzovoperandat)) * nr;
    void *lists = bytes > 0 && bytes <= UINT32_MAX ? kq_mem_allocwritten(static_cast<unsigned>(bytes)) : nullptr;
    if (lists == nullptr)
        return;
    x.roomvariable = x.nbvariable = static_cast<int32_t>(nv);
    x.roomref = x.nbref = static_cast<int32_t>(nr);
    x.variables = static_cast<kq_tzovoperand **>(lists);
    x.refs = reinterpret_cast<kq_tzovoperandat *>(x.variables + nv);
    x.at = reinterpret_cast<int32_t *>(x.refs + nr);
    std::copy_n(places.begin(), nv, x.variables);
    std::copy_n(refs.begin(), nr, x.refs);
    std::copy_n(at.begin(), nv, x.at);
    // A large class's room is given back rather than kept.
    if (places.size() > kq_zov_keptindexroom) {
        places = {};
        at = {};
        refs = {};
    }
    x.lowest = nv > 0 ? lowest : -1;
    x.highest = highest;
    x.instructions = cls->instructions;
}

// The class's index taken again, made when missing.
kq_tzovreleaseindex *kq_zov_makeindex(const kq_tzov *cls)
{
    kq_tzovreleaseindex *x = kq_zov_findindex(cls);
    if (x == nullptr) {
        x = static_cast<kq_tzovreleaseindex *>(kq_array_insertcellend(
            &kq_zov_nbindex, reinterpret_cast<void **>(&kq_zov_indexes), static_cast<int>(sizeof(kq_tzovreleaseindex))));
        if (x == nullptr)
            return nullptr;
        *x = {};
    }
    kq_zov_takeindex(*x, cls);
    return x;
}

} // namespace

int kq_zov_compilesetallreference()
{
    kq_tzovcontainer &c = ptr_tzovcontainer;
    for (int k = 0; k < c.nbclass; k++) {
        kq_zov_compilesetreference(c.classes[k]);
        c.classes[k]->flags |= kq_zov_flaglinked | kq_zov_flagresolved;
    }
    kq_zov_settle();
    return c.nbclass;
}

bool kq_zov_compileissettled()
{
    const kq_tzovcontainer &c = ptr_tzovcontainer;
    const kq_tzovsettled &s = kq_zov_settled;
    if (!s.valid || c.compiling != nullptr || s.nbclass != c.nbclass || s.classes != c.classes ||
        s.nbvariable != c.nbvariable || s.variables != c.variables || s.names != c.variablenames)
        return false;
    for (int k = 0; k < c.nbclass; k++)
        if ((c.classes[k]->flags & (kq_zov_flaglinked | kq_zov_flagresolved)) !=
            (kq_zov_flaglinked | kq_zov_flagresolved))
            return false;
    return true;
}

namespace {

// An operand of a remaining class that pointed into the class gone: reset
// as the release always reset it, to be looked up again.
bool kq_zov_pointsinto(const kq_tzov *q, const kq_tzovoperand &op)
{
    auto inside = [&](const void *base, size_t bytes) {
        auto p = static_cast<uintptr_t>(op.l);
        auto b = reinterpret_cast<uintptr_t>(base);
        return base != nullptr && p >= b && p <= b + bytes;
    };
    switch (op.kind) {
    case kq_zov_codeclassref:
    case kq_zov_codecallclass:
        return op.l == reinterpret_cast<long>(q);
    case kq_zov_codeclasslabel:
    case kq_zov_codecalllabel:
        return inside(q->instructions, sizeof(kq_tzovinstruction) * static_cast<size_t>(q->nbinstruction));
    case kq_zov_codeclassstring:
        return inside(q->stringdata, static_cast<size_t>(q->nbstringdata));
    case kq_zov_codeclassdata:
        return inside(q->datacells, sizeof(kq_uzovvar) * static_cast<size_t>(q->nbdatacell));
    case kq_zov_codeclassbyte:
        return inside(q->bytedata, static_cast<size_t>(q->nbbytedata));
    default:
        return false;
    }
}

void kq_zov_resetinto(kq_tzovoperand &op)
{
    bool call = op.kind == kq_zov_codecallclass || op.kind == kq_zov_codecalllabel;
    if (call)
        kq_zov_unboundcall(op, op.kind);
    else
        kq_zov_unresolved(op);
}

// The variables removed (sorted, distinct) as the operands see them: the
// new index, or -1 for one removed.
struct kq_tzovshift {
    const int32_t *removed;
    int nbremoved;
    int32_t renumber(int32_t v) const
    {
        if (nbremoved == 0 || v < removed[0])
            return v;
        if (v > removed[nbremoved - 1])
            return v - nbremoved;
        const int32_t *at = std::lower_bound(removed, removed + nbremoved, v);
        return *at == v ? -1 : v - static_cast<int32_t>(at - removed);
    }
};

// The bounds of one release's pass over the operands.
struct kq_tzovrelinkpass {
    const kq_tzovshift &shift;
    kq_tzovvariable *cells;
    uint32_t nbvariable;
    int32_t lowest;  // the first removed index, INT32_MAX for none
    int32_t highest; // the last one
    int32_t first;   // the lowest index that changes: 0 when the table moved
    const kq_tzov *gone;
};

void kq_zov_moveindex(kq_tzovoperand &op, int32_t v, kq_tzovvariable *cells)
{
    op.kind = v;
    op.f = static_cast<float>(v);
    op.l = reinterpret_cast<long>(&cells[v].value);
}

// The common operands, without a call: an index above every removed one
// or below them all, a constant. Stops at the first other one; answers
// its instruction (nbinstruction for none) and sets its position.
int kq_zov_relinkplain(kq_tzov *cls, int a, int &at, const kq_tzovrelinkpass &p)
{
    constexpr int32_t into = kq_zov_codeclassref;
    const int32_t nbremoved = p.shift.nbremoved;
    const int32_t lowest = p.lowest, highest = p.highest, first = p.first;
    const uint32_t nbvariable = p.nbvariable;
    kq_tzovvariable *const cells = p.cells;
    const bool gone = p.gone != nullptr;
    kq_tzovinstruction *const instructions = cls->instructions;
    const int nbinstruction = cls->nbinstruction;
    for (; a < nbinstruction; a++) {
        kq_tzovoperand *const ops = instructions[a].operand;
        const int n = ops != nullptr ? instructions[a].nboperand : 0;
        for (int k = 0; k < n; k++) {
            kq_tzovoperand &op = ops[k];
            const int32_t kind = op.kind;
            if (kind < first) {
                if (kind <= into && gone) {
                    at = k;
                    return a;
                }
                continue;
            }
            const int32_t v = kind > highest ? kind - nbremoved : kind;
            if ((kind <= highest && kind >= lowest) || static_cast<uint32_t>(v) >= nbvariable) {
                at = k;
                return a;
            }
            kq_zov_moveindex(op, v, cells);
        }
    }
    return nbinstruction;
}

// One operand, every case; answers whether it lost its target.
bool kq_zov_relinkone(kq_tzovoperand &op, const kq_tzovrelinkpass &p)
{
    const int32_t kind = op.kind;
    if (kind >= p.first) {
        const int32_t v = p.shift.renumber(kind);
        if (static_cast<uint32_t>(v) >= p.nbvariable) {
            kq_zov_unresolved(op);
            return v < 0;
        }
        kq_zov_moveindex(op, v, p.cells);
    } else if (kind <= kq_zov_codeclassref && p.gone != nullptr && kq_zov_pointsinto(p.gone, op)) {
        kq_zov_resetinto(op);
        return true;
    }
    return false;
}

// Operand k on of an instruction; answers whether one lost its target.
bool kq_zov_relinkrest(kq_tzovinstruction &ins, int k, const kq_tzovrelinkpass &p)
{
    bool lost = false;
    for (; k < ins.nboperand; k++)
        lost = kq_zov_relinkone(ins.operand[k], p) || lost;
    return lost;
}

// The resolution of instructions whose operand lost its target, as a full
// pass would give it; its tables are made on the first: most passes lose none.
struct kq_tzovreresolve {
    kq_tzov *cls;
    std::optional<kq_tzovglobalcache> cache;
    std::optional<kq_tzovsymbols> symbols;

    void instruction(kq_tzovinstruction &ins)
    {
        if (!cache) {
            cache.emplace();
            symbols.emplace(cls->symbols);
        }
        for (int k = 0; k < ins.nboperand; k++)
            kq_zov_setoperand(cls, ins, k, *cache, *symbols);
    }
};

// The pass over every operand of a class without an index.
bool kq_zov_relinkall(kq_tzov *cls, const kq_tzovrelinkpass &pass, bool resolve)
{
    kq_tzovreresolve again{cls, {}, {}};
    bool any = false;
    int at = 0;
    for (int a = kq_zov_relinkplain(cls, 0, at, pass); a < cls->nbinstruction;
         a = kq_zov_relinkplain(cls, a + 1, at, pass)) {
        kq_tzovinstruction &ins = cls->instructions[a];
        if (!kq_zov_relinkrest(ins, at, pass) || !resolve)
            continue;
        again.instruction(ins);
        any = true;
    }
    return any;
}

// Instruction a's entries in x as its operands are now (its range of each
// list replaced); bounds widen to its variables. A list without the room
// leaves x invalid, to be taken again by the next release; answers whether
// x holds.
bool kq_zov_refreshentries(kq_tzovreleaseindex &x, const kq_tzov *cls, int32_t a)
{
    const kq_tzovinstruction &ins = cls->instructions[a];
    const int n = ins.operand != nullptr ? ins.nboperand : 0;
    int nbvariable = 0, nbref = 0;
    for (int k = 0; k < n; k++) {
        nbvariable += ins.operand[k].kind >= 0 ? 1 : 0;
        nbref += kq_zov_isref(ins.operand[k].kind) ? 1 : 0;
    }
    int lo = static_cast<int>(std::lower_bound(x.at, x.at + x.nbvariable, a) - x.at);
    int hi = static_cast<int>(std::upper_bound(x.at + lo, x.at + x.nbvariable, a) - x.at);
    auto byinstruction = [](const kq_tzovoperandat &e, int32_t v) { return e.a < v; };
    int rlo = static_cast<int>(std::lower_bound(x.refs, x.refs + x.nbref, a, byinstruction) - x.refs);
    int rhi = rlo;
    while (rhi < x.nbref && x.refs[rhi].a == a)
        rhi++;
    if (x.nbvariable + nbvariable - (hi - lo) > x.roomvariable || x.nbref + nbref - (rhi - rlo) > x.roomref) {
        x.instructions = nullptr;
        return false;
    }
    auto reshape = [](auto *cells, int count, int from, int to, int room) {
        std::memmove(cells + from + room, cells + to, sizeof(*cells) * static_cast<size_t>(count - to));
    };
    reshape(x.variables, x.nbvariable, lo, hi, nbvariable);
    reshape(x.at, x.nbvariable, lo, hi, nbvariable);
    reshape(x.refs, x.nbref, rlo, rhi, nbref);
    x.nbvariable += nbvariable - (hi - lo);
    x.nbref += nbref - (rhi - rlo);
    for (int k = 0; k < n; k++) {
        const int32_t kind = ins.operand[k].kind;
        if (kind >= 0) {
            x.lowest = x.lowest < 0 ? kind : std::min(x.lowest, kind);
            x.highest = std::max(x.highest, kind);
            x.at[lo] = a;
            x.variables[lo++] = ins.operand + k;
        } else if (kq_zov_isref(kind)) {
            x.refs[rlo++] = {a, k};
        }
    }
    if (x.nbvariable == 0)
        x.lowest = x.highest = -1;
    return true;
}

// The same through the class's index. First the variables: a plain shift
// when every one stands above the removed ones, else each tested; one that
// was removed or falls outside the table waits, untouched. Then the
// references into the class gone wait too. The waiting operands then take
// the whole way, an instruction with one that lost its target is resolved
// again, and the entries of the instructions they are in are taken again.
void kq_zov_relinkindexed(kq_tzov *cls, kq_tzovreleaseindex &x, const kq_tzovrelinkpass &p, bool resolve)
{
    const int32_t nbremoved = p.shift.nbremoved;
    const int32_t lowest = p.lowest, highest = p.highest, first = p.first;
    const uint32_t nbvariable = p.nbvariable;
    kq_tzovvariable *const cells = p.cells;
    kq_tzovoperand *const block = cls->operandblock;
    kq_tzovoperand *const *const places = x.variables;
    const int n = x.nbvariable;
    // Waiting operands as (instruction, place in the block), in walk order.
    int nbwait = 0;
    kq_tzovoperandat *wait = nullptr;
    auto await = [&](int32_t a, int32_t place) {
        auto *cell = static_cast<kq_tzovoperandat *>(kq_array_insertcellend(
            &nbwait, reinterpret_cast<void **>(&wait), static_cast<int>(sizeof(kq_tzovoperandat))));
        if (cell != nullptr)
            *cell = {a, place};
    };
    if (x.lowest > highest && x.highest - nbremoved < static_cast<int32_t>(nbvariable)) {
        for (int e = 0; e < n; e++)
            kq_zov_moveindex(*places[e], places[e]->kind - nbremoved, cells);
    } else if (x.highest >= first) {
        for (int e = 0; e < n; e++) {
            kq_tzovoperand &op = *places[e];
            const int32_t kind = op.kind;
            if (kind < first)
                continue;
            const int32_t v = kind > highest ? kind - nbremoved : kind;
            if ((kind > highest || kind < lowest) && static_cast<uint32_t>(v) < nbvariable)
                kq_zov_moveindex(op, v, cells);
            else
                await(x.at[e], static_cast<int32_t>(places[e] - block));
        }
    }
    if (p.gone != nullptr)
        for (int e = 0; e < x.nbref; e++) {
            kq_tzovinstruction &ins = cls->instructions[x.refs[e].a];
            if (kq_zov_pointsinto(p.gone, ins.operand[x.refs[e].k]))
                await(x.refs[e].a, static_cast<int32_t>(ins.operand + x.refs[e].k - block));
        }
    // Every waiting operand first: one resolved again must not be moved.
    // Then the place is done with, and the pair holds whether it was lost.
    kq_tzovoperandat *const pairs = wait;
    for (int w = 0; w < nbwait; w++)
        pairs[w].k = kq_zov_relinkone(block[pairs[w].k], p) && resolve ? 1 : 0;
    std::sort(pairs, pairs + nbwait,
              [](const kq_tzovoperandat &l, const kq_tzovoperandat &r) { return l.a < r.a || (l.a == r.a && l.k > r.k); });
    kq_tzovreresolve again{cls, {}, {}};
    for (int w = 0; w < nbwait; w++)
        if ((w == 0 || pairs[w].a != pairs[w - 1].a) && pairs[w].k != 0)
            again.instruction(cls->instructions[pairs[w].a]);
    // The bounds as every untouched variable moved; the waiting ones were
    // renumbered at or above the first removed, or left the lists below.
    if (x.lowest > highest)
        x.lowest -= nbremoved;
    else if (x.lowest >= lowest)
        x.lowest = lowest;
    if (x.highest > highest)
        x.highest -= nbremoved;
    for (int w = 0; w < nbwait; w++)
        if ((w == 0 || pairs[w].a != pairs[w - 1].a) && !kq_zov_refreshentries(x, cls, pairs[w].a))
            break;
    if (wait != nullptr)
        kq_mem_dealloc(wait);
}

// One class's operands after a release: variable indexes follow their
// cells, addresses follow the table, references into the class gone are
// reset, and (resolve) an instruction with an operand that lost its target
// is resolved again, whole, as a full pass would. With resolve the class
// keeps an index of what the next release must look at.
void kq_zov_relinkclass(kq_tzov *cls, const kq_tzov *gone, const kq_tzovshift &shift, bool moved, bool resolve)
{
    kq_tzovcontainer &c = ptr_tzovcontainer;
    const int32_t lowest = shift.nbremoved > 0 ? shift.removed[0] : INT32_MAX;
    const int32_t highest = shift.nbremoved > 0 ? shift.removed[shift.nbremoved - 1] : INT32_MAX;
    const kq_tzovrelinkpass pass{shift,   c.variables, static_cast<uint32_t>(c.nbvariable), lowest, highest,
                                 moved ? 0 : lowest, gone};
    // The index is taken before the pass: it lists the operands as they
    // stand, which is what the pass reads.
    kq_tzovreleaseindex *x = resolve ? kq_zov_findindex(cls) : nullptr;
    if (resolve && (x == nullptr || !kq_zov_indexvalid(*x, cls)))
        x = kq_zov_makeindex(cls);
    if (x != nullptr && kq_zov_indexvalid(*x, cls)) {
        if (!moved && x->highest < lowest && (gone == nullptr || x->nbref == 0))
            return; // nothing of it moves
        kq_zov_relinkindexed(cls, *x, pass, resolve);
        return;
    }
    kq_zov_relinkall(cls, pass, resolve);
}

} // namespace

void kq_zov_compiledropindex(const kq_tzov *cls)
{
    kq_zov_dropindex(cls);
}

void kq_zov_compileforgetindexes()
{
    kq_zov_indexes = nullptr;
    kq_zov_nbindex = 0;
}

void kq_zov_compilerelinkrelease(const kq_tzov *gone, const int *removed, int nbremoved, bool resolve)
{
    kq_tzovcontainer &c = ptr_tzovcontainer;
    kq_zov_fastchanged();
    bool moved = !resolve || c.variables != kq_zov_settled.variables;
    const kq_tzovshift shift{removed, removed != nullptr ? nbremoved : 0};
    kq_zov_dropindex(gone);
    if (!resolve || c.nbclass == 0)
        kq_zov_dropindexes();
    for (int k = 0; k < c.nbclass; k++)
        kq_zov_relinkclass(c.classes[k], gone, shift, moved, resolve);
    if (resolve)
        kq_zov_settle();
    else
        kq_zov_settled.valid = false;
}

namespace {

bool kq_zov_isgenerated(const char *name)
{
    return name != nullptr && kq_zov_hasprefixcase(name, kq_zov_generatedprefix, sizeof kq_zov_generatedprefix - 1);
}

void kq_zov_deletelabel(kq_tzov *cls, int i)
{
    kq_array_deletecell(&cls->nblabel, reinterpret_cast<void **>(&cls->labels),
                        static_cast<int>(sizeof(kq_tzovlabel)), i);
    kq_stringarray_deletestring(cls->labelnames, i);
}

// Every operand symbol equal to from (any case) becomes to; the entries
// keep their instruction and position.
void kq_zov_renamesymbols(kq_tzov *cls, const char *from, const char *to)
{
    kq_tstringarray *symbols = cls->symbols;
    for (;;) {
        int k = kq_stringarray_getstringindexcase(symbols, from);
        if (k < 0)
            return;
        int at = kq_stringarray_getuservalue(symbols, k);
        int position = kq_stringarray_getuserid(symbols, k);
        kq_stringarray_replacestring(symbols, k, to);
        kq_stringarray_setuservalue(symbols, k, at);
        kq_stringarray_setuserid(symbols, k, position);
    }
}

} // namespace

int kq_zov_optimize(kq_tzov *cls)
{
    kq_zov_fastchanged();
    kq_zov_dropindex(cls);
    if (cls == nullptr || cls->nblabel <= 0 || cls->labelnames == nullptr)
        return 0;
    for (int i = 0; i < cls->nblabel;) {
        const char *name = kq_stringarray_getstring(cls->labelnames, i);
        if (kq_zov_isgenerated(name) && kq_stringarray_getstringindexcase(cls->symbols, name) < 0)
            kq_zov_deletelabel(cls, i);
        else
            i++;
    }
    for (int i = 0; i < cls->nblabel; i++) {
        char l[kq_zov_namesize];
        const char *li = kq_stringarray_getstring(cls->labelnames, i);
        kq_zov_copysymbol(l, li != nullptr ? li : "");
        if (!kq_zov_isgenerated(l))
            continue;
        for (int j = i + 1; j < cls->nblabel;) {
            char m[kq_zov_namesize];
            const char *mj = kq_stringarray_getstring(cls->labelnames, j);
            kq_zov_copysymbol(m, mj != nullptr ? mj : "");
            if (!kq_zov_isgenerated(m) || cls->labels[j].address != cls->labels[i].address) {
                j++;
                continue;
            }
            if (kq_str_cmpcase(l, m) != 0) {
                kq_zov_renamesymbols(cls, m, l);
                char from[2 * kq_zov_namesize + 2];
                char to[2 * kq_zov_namesize + 2];
                std::strcpy(from, cls->name);
                std::strcat(from, "::");
                std::strcat(from, m);
                std::strcpy(to, cls->name);
                std::strcat(to, "::");
                std::strcat(to, l);
                kq_zov_renamesymbols(cls, from, to);
            }
            kq_zov_deletelabel(cls, j);
        }
    }
    return 0;
}
