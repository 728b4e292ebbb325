#include <cstdio>
#include <cstring>

#include "kq_array.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_stringarray.h"
#include "kq_xarray.h"
#include "kq_zovcompile.h"
#include "kq_zovexec.h"
#include "kq_zovfield.h"
#include "kq_zovline.h"
#include "kq_zovsource.h"
#include "kq_zovsymbol.h"

namespace {

constexpr int kq_zov_linesize = 512;

kq_tzovcompilestate &state()
{
    return ptr_tzovcontainer.compile;
}

bool kq_zov_isnumber(const char *s)
{
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return digit(s[0]) || (s[0] == '-' && digit(s[1]));
}

// s starts with prefix, A to Z matching either case; no copy of its head.
bool kq_zov_hasprefix(const char *s, const char *prefix)
{
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
    for (size_t i = 0; prefix[i] != 0; i++)
        if (s[i] == 0 || fold(s[i]) != fold(prefix[i]))
            return false;
    return true;
}

// The member named name of a declared type into op; nothing when no type
// declares it.
void kq_zov_setmember(kq_tzovoperand &op, const char *name)
{
    kq_tzovcompilestate &st = state();
    if (st.membernames == nullptr || st.types == nullptr)
        return;
    int entry = kq_zov_findnamecase(st.membernames, name);
    if (entry < 0)
        return;
    auto *type = static_cast<kq_tzovtype *>(
        kq_xarray_getcell(st.types, kq_stringarray_getuservalue(st.membernames, entry), 0));
    if (type == nullptr || type->members == nullptr)
        return;
    auto *member = static_cast<kq_tzovmember *>(
        kq_xarray_getcell(type->members, kq_stringarray_getuserid(st.membernames, entry), 0));
    if (member == nullptr)
        return;
    op.membertype = member->type > kq_zov_memberfloat64 ? kq_zov_memberlongvoid : member->type;
    op.memberoffset = member->offset;
}

int kq_zov_addvariable(const char *name, int type)
{
    kq_tzovcontainer &c = ptr_tzovcontainer;
    auto *cell = static_cast<kq_tzovvariable *>(kq_array_insertcellend(
        &c.nbvariable, reinterpret_cast<void **>(&c.variables), static_cast<int>(sizeof(kq_tzovvariable))));
    if (cell == nullptr)
        return -1;
    std::memset(cell, 0, sizeof *cell);
    cell->type = type;
    if (c.variablenames == nullptr)
        c.variablenames = kq_stringarray_new();
    return kq_stringarray_insertstring(c.variablenames, name);
}

} // namespace

void kq_zov_compilesetmember(kq_tzovoperand &op, const char *name)
{
    kq_zov_setmember(op, name);
}

int kq_zov_compileaddint(const char *name)
{
    return kq_zov_addvariable(name, kq_zov_typeint);
}

int kq_zov_compileaddfloat(const char *name)
{
    return kq_zov_addvariable(name, kq_zov_typefloat);
}

int kq_zov_compileaddlong(const char *name)
{
    return kq_zov_addvariable(name, kq_zov_typelong);
}

int kq_zov_compileaddregisters()
{
    static constexpr char letters[] = {'d', 'f', 'a'};
    static constexpr int types[] = {kq_zov_typeint, kq_zov_typefloat, kq_zov_typelong};
    static_assert(kq_zov_nbregister <= 1000);
    kq_tzovcontainer &c = ptr_tzovcontainer;
    // The cells of all of them in one step: one at a time, every compile
    // moved the table once a register or so.
    auto *cells = static_cast<kq_tzovvariable *>(
        kq_array_insertblock(&c.nbvariable, reinterpret_cast<void **>(&c.variables),
                             static_cast<int>(sizeof(kq_tzovvariable)), c.nbvariable, 3 * kq_zov_nbregister));
    if (cells != nullptr && c.variablenames == nullptr)
        c.variablenames = kq_stringarray_new();
    char name[8] = {'$'};
    for (int n = 0; n < kq_zov_nbregister; n++) {
        // "$d7", "$f42", "$a127"
        int at = 2;
        if (n >= 100)
            name[at++] = static_cast<char>('0' + n / 100);
        if (n >= 10)
            name[at++] = static_cast<char>('0' + n / 10 % 10);
        name[at++] = static_cast<char>('0' + n % 10);
        name[at] = 0;
        for (int t = 0; t < 3; t++) {
            name[1] = letters[t];
            if (cells == nullptr) {
                kq_zov_addvariable(name, types[t]);
                continue;
            }
            cells[3 * n + t].type = types[t];
            kq_stringarray_insertstring(c.variablenames, name);
        }
    }
    return 3 * kq_zov_nbregister;
}

int kq_zov_compileaddmacroinstruction(const char *line)
{
    if (line == nullptr)
        return -1;
    kq_tzovcompilestate &st = state();
    // The bottom is the first cell: taken after everything queued.
    if (kq_array_insertcellend(&st.nbmacro, reinterpret_cast<void **>(&st.macros), sizeof(char *)) == nullptr)
        return -1;
    std::memmove(st.macros + 1, st.macros, sizeof(char *) * static_cast<size_t>(st.nbmacro - 1));
    char copy[kq_zov_linesize];
    kq_zov_copysymbol(copy, line);
    st.macros[0] = static_cast<char *>(kq_mem_copyalloc(copy, static_cast<int>(std::strlen(copy)) + 1));
    return 0;
}

namespace {

// The spare room of the code array the compile is growing: it doubles
// instead of growing by one record per instruction. Only valid for the
// class, block and count it was left with; anything else grows anew.
struct kq_tzovcodegrowth {
    const kq_tzov *cls = nullptr;
    const void *block = nullptr;
    int count = 0;
    int capacity = 0;
};
kq_tzovcodegrowth kq_zov_codegrowth;
constexpr int kq_zov_firstcodecapacity = 64;

} // namespace

kq_tzovinstruction *kq_zov_compilenewinstruction(kq_tzov *cls)
{
    if (cls == nullptr || cls->nbinstruction < 0 || (cls->instructions == nullptr && cls->nbinstruction != 0))
        return nullptr;
    kq_tzovcodegrowth &g = kq_zov_codegrowth;
    int n = cls->nbinstruction;
    bool known = n > 0 && g.cls == cls && g.block == cls->instructions && g.count == n;
    int capacity = known ? g.capacity : n;
    if (n >= capacity) {
        int64_t grown = n < kq_zov_firstcodecapacity / 2 ? kq_zov_firstcodecapacity : 2 * static_cast<int64_t>(n);
        int64_t bytes = kq_mem_getcellbytes(grown, sizeof(kq_tzovinstruction));
        if (bytes < 0) {
            grown = static_cast<int64_t>(n) + 1;
            bytes = kq_mem_getcellbytes(grown, sizeof(kq_tzovinstruction));
            if (bytes < 0)
                return nullptr;
        }
        void *block = n == 0 ? kq_mem_alloc(static_cast<unsigned>(bytes))
                             : kq_mem_realloc(cls->instructions, static_cast<unsigned>(bytes));
        if (block == nullptr)
            return nullptr;
        cls->instructions = static_cast<kq_tzovinstruction *>(block);
        capacity = static_cast<int>(grown);
    }
    kq_tzovinstruction *ins = cls->instructions + n;
    std::memset(ins, 0, sizeof *ins);
    cls->nbinstruction = n + 1;
    g = {cls, cls->instructions, n + 1, capacity};
    return ins;
}

namespace {

// The operands of the class being compiled, one growing block held as
// the class's operand block, so that a release frees it at once; at the
// end kq_zov_compilestockparam packs them in instruction order. A class
// whose operand block is not this pool gets an array per instruction.
struct kq_tzovoperandpool {
    const kq_tzov *cls = nullptr;
    kq_tzovoperand *block = nullptr;
    int used = 0;
    int capacity = 0;
};
kq_tzovoperandpool kq_zov_operandpool;
constexpr int kq_zov_firstoperandcapacity = 256;

// Room for the operands of the lines still to be read, three a line, when
// a table of them must grow: it then grows once instead of doubling all
// the way (the compile's end gives back what was not used).
constexpr int64_t kq_zov_operandsaline = 3;

int64_t kq_zov_operandsahead()
{
    kq_tzovcompilestate &st = state();
    if (kq_zov_compilehassource() == 0 || st.position < 0)
        return 0;
    int64_t lines = static_cast<int64_t>(kq_zov_compilesourcenbline(st.document)) - st.position + 1;
    return lines > 0 ? kq_zov_operandsaline * lines : 0;
}

// The pool moved from old (gone, compared as an address only) to block:
// every operand array follows.
void kq_zov_rebaseoperands(kq_tzov *cls, uintptr_t old, kq_tzovoperand *block)
{
    for (int i = 0; i < cls->nbinstruction; i++) {
        kq_tzovinstruction &ins = cls->instructions[i];
        if (ins.operand != nullptr)
            ins.operand = block + (reinterpret_cast<uintptr_t>(ins.operand) - old) / sizeof(kq_tzovoperand);
    }
}

} // namespace

void kq_zov_compileresetoperandpool()
{
    kq_zov_operandpool = {};
}

bool kq_zov_compileisoperandpool(const kq_tzov *cls)
{
    const kq_tzovoperandpool &p = kq_zov_operandpool;
    return cls != nullptr && p.block != nullptr && p.cls == cls && cls->operandblock == p.block &&
           cls == ptr_tzovcontainer.compiling;
}

bool kq_zov_compilekeeppool(kq_tzov *cls, int total)
{
    kq_tzovoperandpool &p = kq_zov_operandpool;
    if (!kq_zov_compileisoperandpool(cls) || p.used != total)
        return false;
    // Packed already when the instructions take the pool's operands in
    // address order, one after the other, and nothing else.
    int at = 0;
    for (int i = 0; i < cls->nbinstruction; i++) {
        const kq_tzovinstruction &ins = cls->instructions[i];
        if (ins.nboperand <= 0)
            continue;
        if (ins.operand != p.block + at)
            return false;
        at += ins.nboperand;
    }
    if (at != total)
        return false;
    auto from = reinterpret_cast<uintptr_t>(p.block);
    auto *block = static_cast<kq_tzovoperand *>(
        kq_mem_realloc(p.block, static_cast<unsigned>(sizeof(kq_tzovoperand) * static_cast<size_t>(total))));
    if (block == nullptr)
        return false;
    if (reinterpret_cast<uintptr_t>(block) != from)
        kq_zov_rebaseoperands(cls, from, block);
    cls->operandblock = block;
    kq_zov_compileresetoperandpool();
    return true;
}

kq_tzovoperand *kq_zov_compilenewoperands(kq_tzov *cls, int n)
{
    if (cls == nullptr || n <= 0)
        return nullptr;
    kq_tzovoperandpool &p = kq_zov_operandpool;
    if (!kq_zov_compileisoperandpool(cls)) {
        if (cls->operandblock != nullptr || cls != ptr_tzovcontainer.compiling)
            return static_cast<kq_tzovoperand *>(kq_mem_clearalloc(static_cast<int>(sizeof(kq_tzovoperand)) * n));
        p = {cls, nullptr, 0, 0};
    }
    if (n > p.capacity - p.used) {
        int64_t grown = 2 * static_cast<int64_t>(p.capacity);
        if (grown < kq_zov_firstoperandcapacity)
            grown = kq_zov_firstoperandcapacity;
        if (grown < static_cast<int64_t>(p.used) + n)
            grown = static_cast<int64_t>(p.used) + n;
        kq_tzovoperand *old = p.block;
        auto from = reinterpret_cast<uintptr_t>(old);
        auto take = [&](int64_t cells) -> kq_tzovoperand * {
            int64_t bytes = kq_mem_getcellbytes(cells, sizeof(kq_tzovoperand));
            if (bytes < 0 || cells > INT32_MAX)
                return nullptr;
            return static_cast<kq_tzovoperand *>(old == nullptr ? kq_mem_alloc(static_cast<unsigned>(bytes))
                                                                : kq_mem_realloc(old, static_cast<unsigned>(bytes)));
        };
        // The lines ahead first; a block too big for them grows as before.
        int64_t ahead = static_cast<int64_t>(p.used) + kq_zov_operandsahead();
        kq_tzovoperand *block = ahead > grown ? take(ahead) : nullptr;
        if (block != nullptr)
            grown = ahead;
        else
            block = take(grown);
        if (block == nullptr)
            return nullptr;
        if (old != nullptr && reinterpret_cast<uintptr_t>(block) != from)
            kq_zov_rebaseoperands(cls, from, block);
        p.block = block;
        p.capacity = static_cast<int>(grown);
        cls->operandblock = block;
    }
    kq_tzovoperand *ops = p.block + p.used;
    std::memset(static_cast<void *>(ops), 0, sizeof(kq_tzovoperand) * static_cast<size_t>(n));
    p.used += n;
    return ops;
}

namespace {

// Fields 1 to kq_zov_rowmaxfield of an instruction line, cut once for both
// the row's check and its operands.
constexpr int kq_zov_rowmaxfield = 3;
struct kq_tzovrowfields {
    int nb = 0; // fields held; an operand past them reads as ""
    char text[kq_zov_rowmaxfield][kq_zov_linesize];
};

// The operands of the new instruction at address; field k + 1 of line is
// pre[k] while pre holds it (worked on in place), else read from line.
int kq_zov_addoperands(kq_tzov *cls, char *line, int address, int nboperand, int lineno, kq_tzovrowfields *pre)
{
    kq_tzovinstruction *ins = cls->instructions + address;
    ins->operand = kq_zov_compilenewoperands(cls, nboperand);
    if (cls->symbols == nullptr) {
        cls->symbols = kq_stringarray_new();
        kq_stringarray_usehashlist(cls->symbols, 1);
    }
    // One entry per operand: the table grows for the lines ahead or doubles
    // instead of moving its entries at every sixteenth; the compile's end
    // gives the rest back.
    int nbsymbol = kq_stringarray_getnbstring(cls->symbols);
    if (cls->symbols->entries != nullptr && nbsymbol + nboperand > cls->symbols->entries->capacity) {
        int64_t ahead = nbsymbol + nboperand + kq_zov_operandsahead();
        kq_stringarray_reserve(cls->symbols, ahead < INT32_MAX ? static_cast<int>(ahead) : nbsymbol + nboperand);
    }
    int result = 1;
    kq_tzovfieldcursor<true, char> fields(line);
    for (int k = 0; k < nboperand; k++) {
        char own[kq_zov_linesize];
        char *field = pre != nullptr && k < pre->nb ? pre->text[k] : own;
        if (pre == nullptr)
            fields.get(field, k + 1);
        else if (k >= pre->nb)
            field[0] = 0;
        if (kq_zov_compilecheckoperand(cls, field) < 0) {
            char written[kq_zov_linesize];
            char message[2 * kq_zov_linesize];
            kq_zov_getfield(written, line, k + 1);
            std::snprintf(message, sizeof message, "Error: Argument undefined: %s", written);
            kq_zov_printerror(message, line, lineno);
            result = 0;
        }
        if (kq_zov_hasprefix(field, "const::"))
            std::memmove(field, field + 7, std::strlen(field + 7) + 1);
        kq_tzovoperand &op = ins->operand[k];
        op.membertype = 0;
        op.memberoffset = 0;
        if (!kq_zov_isnumber(field) && !kq_zov_hasprefix(field, "string::")) {
            char *dot = std::strchr(field, '.');
            if (dot != nullptr) {
                *dot = 0;
                kq_zov_setmember(op, dot + 1);
            }
        }
        op.symbol = kq_stringarray_insertstringuserhashed(cls->symbols, field, address, k, kq_zov_namehash(field));
    }
    return result;
}

int kq_zov_addinstructionwith(kq_tzov *cls, char *line, int id, int nboperand, int lineno,
                              kq_tzovrowfields *pre)
{
    if (cls == nullptr || line == nullptr)
        return 0;
    kq_tzovcompilestate &st = state();
    int address = cls->nbinstruction;
    kq_tzovinstruction *ins = kq_zov_compilenewinstruction(cls);
    if (ins == nullptr)
        return 0; // the new record comes cleared
    ins->line = st.linecounter;
    ins->docline = st.sourceline;
    ins->id = id;
    ins->nboperand = nboperand;
    if (nboperand <= 0)
        return 1;
    return kq_zov_addoperands(cls, line, address, nboperand, lineno, pre);
}

// kq_zov_compilecheckinstruction(line, n) == 0, keeping fields 1 to n.
bool kq_zov_cutrowfields(const char *line, int n, kq_tzovrowfields &out)
{
    char field[kq_zov_linesize];
    kq_tzovfieldcursor<true, char> fields(line);
    out.nb = 0;
    if (n > kq_zov_rowmaxfield || fields.get(field, 0) < 0)
        return false;
    for (int k = 1; k <= n; k++) {
        int code = fields.get(out.text[k - 1], k);
        int sep = k == 1 ? kq_zov_fieldsepblank : kq_zov_fieldsepcomma;
        if (code < 0 || (code & kq_zov_fieldsepmask) != sep)
            return false;
    }
    out.nb = n;
    return fields.get(field, n + 1) < 0;
}

} // namespace

int kq_zov_compileaddinstruction(kq_tzov *cls, char *line, int id, int nboperand, int lineno)
{
    return kq_zov_addinstructionwith(cls, line, id, nboperand, lineno, nullptr);
}

namespace {

// Field counts of the instruction rows; -1 for no check (nop, ret), -2 for
// rows compiled elsewhere (rem and the calls), -3 for return.
constexpr int8_t kq_zov_rowfields[kq_zov_nbinstructionrow] = {
    -2, -1, 1, 1, -2, -2, 1, 1, 2, -3, -1, 1, 0, 1, 1, 1, 1, 0, 2, 2, // rem .. put
    2,  2,  1, 2, 2,  2,  1, 2, 2, 2,  2,  2, 1, 1, 2, 2,             // mov .. sar
    3,  3,  3, 3, 3,  3,  3, 3, 3, 3,  3,  3,                         // ifequ .. ifnotxor
    2,  2,  2, 2, 2,  2,  2, 2, 2, 2,  2,  2, 2, 2,                   // peek
    3,  3,  3, 3, 3,  3,  3, 3, 3, 3,                                 // poke
    1,  1,  1, 1, 1,  -2,                                             // addressof .. callcfunction
};
static_assert(sizeof kq_zov_rowfields == kq_zov_nbinstructionrow);

constexpr bool kq_zov_rowfieldsfit()
{
    for (int8_t n : kq_zov_rowfields)
        if (n > kq_zov_rowmaxfield)
            return false;
    return true;
}
static_assert(kq_zov_rowfieldsfit(), "kq_tzovrowfields holds every row's fields");

constexpr int kq_zov_rowabs = 32;
constexpr int kq_zov_rowsqrt = 33;
constexpr uint32_t kq_zov_returncompiled = 1;

} // namespace

int kq_zov_compilefail(const char *message, const char *line, int number)
{
    kq_zov_printerror(message, line, number);
    return 0;
}

int kq_zov_compilerefuse(const char *keyword, const char *what, const char *line, int number)
{
    char message[kq_zov_linesize];
    std::snprintf(message, sizeof message, "Error: '%s', %s", keyword, what);
    return kq_zov_compilefail(message, line, number);
}

int kq_zov_compilereturn(kq_tzov *cls, char *line, int lineno)
{
    kq_tzovcompilestate &st = state();
    if (kq_zov_compilegetnbparaminstruction(line) > 1)
        return kq_zov_compilerefuse("return", "invalid argument", line, lineno);
    st.functionflags |= kq_zov_returncompiled;
    if (st.locals == nullptr || kq_xarray_getnbcell(st.locals) == 0)
        return kq_zov_compileaddinstruction(cls, line, 9, 1, lineno);
    char value[kq_zov_linesize];
    char text[2 * kq_zov_linesize];
    const char *fn = st.functionnames != nullptr ? kq_stringarray_getstring(st.functionnames, st.function) : nullptr;
    std::snprintf(text, sizeof text, "goto const::%s@end", fn != nullptr ? fn : "");
    kq_zov_compilepushmacroinstruction(text);
    if (kq_zov_getfield(value, line, 1) < 0)
        std::strcpy(value, "0");
    else
        kq_zov_compilecheckalldefine(cls, value);
    std::snprintf(text, sizeof text, "setreg 0,%s", value);
    kq_zov_compilepushmacroinstruction(text);
    return 1;
}

int kq_zov_compileinstructionrow(kq_tzov *cls, char *line, int row, int lineno)
{
    if (row < 0 || row >= kq_zov_nbinstructionrow || kq_zov_rowfields[row] == -2)
        return 0;
    int fields = kq_zov_rowfields[row];
    if (fields == -3)
        return kq_zov_compilereturn(cls, line, lineno);
    if (fields == -1) {
        if (row == 10)
            state().functionflags |= kq_zov_returncompiled;
        return kq_zov_compileaddinstruction(cls, line, row, 0, lineno);
    }
    const char *name = ptr_tzovcompiler[row].name;
    kq_tzovrowfields pre;
    if (!kq_zov_cutrowfields(line, fields, pre))
        return kq_zov_compilerefuse(name, row == 2 || row == 3 ? "label does not exist" : "invalid argument", line, lineno);
    int operands = row == kq_zov_rowabs || row == kq_zov_rowsqrt ? 2 : fields;
    return kq_zov_addinstructionwith(cls, line, row, operands, lineno, &pre);
}

int kq_zov_compilegetrowoperands(int row)
{
    if (row < 0 || row >= kq_zov_nbinstructionrow)
        return -2;
    int fields = kq_zov_rowfields[row];
    if (fields == -1)
        return 0;
    if (fields == -3)
        return 1;
    if (fields == -2)
        return row == 0 ? -2 : -1;
    return row == kq_zov_rowabs || row == kq_zov_rowsqrt ? 2 : fields;
}
