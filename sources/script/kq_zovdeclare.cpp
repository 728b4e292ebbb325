// Declarations: function signatures, the class name, function bodies with
// their parameters and locals in saved registers, globals, enumeration
// constants, record types with packed members, handle types and groups.
// Bodies and locals only queue generated lines; the rest fills tables.

#include <climits>
#include <cstdio>
#include <cstring>

#include "kq_array.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_stringarray.h"
#include "kq_xarray.h"
#include "kq_zovcompile.h"
#include "kq_zovline.h"
#include "kq_zovsymbol.h"

namespace {

// Size in bytes of a name, field or generated text, terminator included. The output buffers handed
// to the helpers below must be this large, since join and takeregister write up to this limit
// without being told the real size.
constexpr int kq_zov_linesize = 512;
// Number the saved registers start from. endfunction sets the three counters back to it, so the
// first int register taken in the next function is $d64 again.
constexpr int kq_zov_firstlocal = 64;
// Bytes a member takes when its type word names a declared type. The member holds a handle,
// whatever the size of that type's own record.
constexpr int kq_zov_handlesize = 8;
// Bit of functionflags that makes dim refuse further locals. function and endfunction clear it.
constexpr uint32_t kq_zov_returncompiled = 1;
// Ending of the member name under which an inheriting type keeps its parent's bytes: type door
// gets door_@parent.
constexpr const char *kq_zov_parentsuffix = "_@parent";

kq_tzovcompilestate &state()
{
    return ptr_tzovcontainer.compile;
}

bool equalcase(const char *a, const char *b)
{
    return kq_str_cmpcase(a, b) == 0;
}

// Compares without case by copying the first characters of s into head, so the prefix must be
// shorter than 512 characters. A string shorter than the prefix fails before the copy, which would
// otherwise read past its end.
bool hasprefix(const char *s, const char *prefix)
{
    size_t n = std::strlen(prefix);
    if (std::strlen(s) < n)
        return false;
    char head[kq_zov_linesize];
    std::memcpy(head, s, n);
    head[n] = 0;
    return equalcase(head, prefix);
}

// a and b into out (512 bytes), cut at 511 characters.
void join(char *out, const char *a, const char *b)
{
    char text[2 * kq_zov_linesize];
    std::snprintf(text, sizeof text, "%s%s", a, b);
    kq_zov_copysymbol(out, text);
}

// Creates the array on first use and stores it through the reference, so the state field or type
// record passed in owns it from then on. The cell size counts only at creation, so one array must
// be asked for with the same size each time.
kq_txarray *cells(kq_txarray *&xa, int cellsize)
{
    if (xa == nullptr)
        xa = kq_xarray_newarray(cellsize);
    return xa;
}

// A table that does not exist yet gives -1, the same answer as a name that is not in it, so
// callers need no separate test.
int find(kq_tstringarray *t, const char *name)
{
    return t != nullptr ? kq_zov_findnamecase(t, name) : -1;
}

// Field k of line with the defines (and r-words) replaced.
bool definedfield(kq_tzov *cls, const char *line, int k, char *out)
{
    if (kq_zov_getfield(out, line, k) < 0)
        return false;
    kq_zov_compilecheckdefine(cls, out);
    return true;
}

// Takes field k as written, without define replacement, and lets the name check put the name to be
// stored into name. False covers both a missing field and a refused name, and name is then not to
// be used.
bool newname(kq_tzov *cls, const char *line, int k, char *name)
{
    char written[kq_zov_linesize];
    return kq_zov_getfield(written, line, k) >= 0 && kq_zov_compilechecknewname(cls, written, name) != 0;
}

// Names and values are two lists matched by index, so both must grow together, and a removal must
// take the same index out of both.
void adddefine(const char *name, const char *value)
{
    kq_tzovcompilestate &st = state();
    kq_stringarray_insertstring(kq_zov_compilehashtable(st.definenames), name);
    auto *cell = static_cast<char *>(kq_xarray_insertcellend(cells(st.definevalues, kq_zov_linesize)));
    if (cell != nullptr)
        kq_zov_copysymbol(cell, value);
}

void adddefineint(const char *name, int value)
{
    char text[32];
    kq_str_inttodec(text, value);
    adddefine(name, text);
}

// Joins up to four parts into one line for the macro queue. The queue hands back the last line
// first, so code that queues several lines must queue them in the reverse of the order in which
// they are to be compiled.
void push(const char *a, const char *b = "", const char *c = "", const char *d = "")
{
    char text[4 * kq_zov_linesize];
    std::snprintf(text, sizeof text, "%s%s%s%s", a, b, c, d);
    kq_zov_compilepushmacroinstruction(text);
}

// The next free register of a kind: "$f" float, "$a" long, "$d" otherwise.
void takeregister(int kind, char *reg)
{
    kq_tzovcompilestate &st = state();
    if (kind == kq_zov_typefloat)
        std::snprintf(reg, kq_zov_linesize, "$f%d", st.nextfloat++);
    else if (kind == kq_zov_typelong)
        std::snprintf(reg, kq_zov_linesize, "$a%d", st.nextlong++);
    else
        std::snprintf(reg, kq_zov_linesize, "$d%d", st.nextint++);
}

// The order of the cells mirrors the order of the stack: endfunction makes one pop for each cell,
// starting from the last. Cells at the front are therefore popped last. The cell is cleared, so
// reference 0 (nothing to write back) and nbuse 0 are the starting values.
kq_tzovlocal *newlocal(bool front)
{
    kq_txarray *xa = cells(state().locals, static_cast<int>(sizeof(kq_tzovlocal)));
    auto *cell = static_cast<kq_tzovlocal *>(front ? kq_xarray_insertcellfirst(xa) : kq_xarray_insertcellend(xa));
    if (cell != nullptr)
        std::memset(cell, 0, sizeof *cell);
    return cell;
}

// A variable whose type is the handle type of a class type takes member
// calls to that class type.
void useclass(const char *name, const char *type)
{
    kq_tzovcompilestate &st = state();
    int t = find(st.classtypevalues, type);
    if (t < 0)
        return;
    kq_tstringarray *names = kq_zov_compilehashtable(st.useclassnames);
    int i = kq_stringarray_insertstring(names, name);
    // The name keeps the index of the class type, not its text. classtype fills its name and value
    // lists together, so this index fits both of them.
    kq_stringarray_setuservalue(names, i, t);
}

// Index -1 gives null, and callers use that as the test for no type block being open.
kq_tzovtype *typeat(int i)
{
    kq_tzovcompilestate &st = state();
    return i >= 0 && st.types != nullptr ? static_cast<kq_tzovtype *>(kq_xarray_getcell(st.types, i, 0)) : nullptr;
}

// The type records, their names and their sizeof:: names are three lists with a common index, so
// each must receive exactly one entry here. The returned index is what members, parameters and
// globals store to refer to the type.
int addtype(const char *name, int size)
{
    kq_tzovcompilestate &st = state();
    auto *type = static_cast<kq_tzovtype *>(
        kq_xarray_insertcellend(cells(st.types, static_cast<int>(sizeof(kq_tzovtype)))));
    if (type == nullptr)
        return -1;
    type->size = size;
    type->members = nullptr;
    kq_stringarray_insertstring(kq_zov_compilehashtable(st.typenames), name);
    char sizename[kq_zov_linesize];
    join(sizename, "sizeof::", name);
    kq_stringarray_insertstring(kq_zov_compilehashtable(st.sizenames), sizename);
    return kq_xarray_getnbcell(st.types) - 1;
}

// Member names of all types share one table. The user value of a name is its type's index and the
// user id its position in that type's member list, so a name alone leads to its record.
// member->name is the way back, the index in the shared table.
kq_tzovmember *addmember(int t, const char *name)
{
    kq_tzovcompilestate &st = state();
    kq_tzovtype *type = typeat(t);
    if (type == nullptr)
        return nullptr;
    auto *member = static_cast<kq_tzovmember *>(
        kq_xarray_insertcellend(cells(type->members, static_cast<int>(sizeof(kq_tzovmember)))));
    if (member == nullptr)
        return nullptr;
    std::memset(member, 0, sizeof *member);
    kq_tstringarray *names = kq_zov_compilehashtable(st.membernames);
    member->name = kq_stringarray_insertstring(names, name);
    kq_stringarray_setuservalue(names, member->name, t);
    kq_stringarray_setuserid(names, member->name, kq_xarray_getnbcell(type->members) - 1);
    return member;
}

// Member type codes and sizes of the written types.
constexpr struct {
    const char *name;
    int code;
    int size;
} kq_zov_membertypes[] = {
    {"int", kq_zov_memberint, 4},         {"float", kq_zov_memberfloat, 4},     {"long", kq_zov_memberlongvoid, 8},
    {"void", kq_zov_memberlongvoid, 8},   {"string", kq_zov_memberlongvoid, 512}, {"int8", kq_zov_memberint8, 1},
    {"uint8", kq_zov_memberuint8, 1},     {"int16", kq_zov_memberint16, 2},     {"uint16", kq_zov_memberuint16, 2},
    {"int32", kq_zov_memberint32, 4},     {"uint32", kq_zov_memberuint32, 4},   {"int64", kq_zov_memberint64, 8},
    {"uint64", kq_zov_memberuint64, 8},   {"float32", kq_zov_memberfloat32, 4}, {"float64", kq_zov_memberfloat64, 8},
};

// Code and size of a member type word; false for a word that is no type
// and no number (size then as read from the text).
bool membertype(const char *word, int &code, int &size)
{
    // Built-in words are tried before declared types, and a plain number comes last.
    for (const auto &m : kq_zov_membertypes)
        if (equalcase(word, m.name)) {
            code = m.code;
            size = m.size;
            return true;
        }
    int t = find(state().typenames, word);
    if (t >= 0) {
        // The code carries the type's index as an offset from kq_zov_memberusertype, so the index
        // can be had back by subtracting that base.
        code = kq_zov_memberusertype + t;
        size = kq_zov_handlesize;
        return true;
    }
    size = kq_str_dectoint(word);
    if (word[0] < '0' || word[0] > '9')
        return false;
    // A number is a raw size in bytes, and the code only picks how the member is accessed: 1 gives
    // uint8, 2 and 3 give uint16, and 100 gives int with 100 bytes reserved. A minus sign is not a
    // digit, so -4 has already been turned down.
    code = size <= 1 ? kq_zov_memberuint8 : size <= 3 ? kq_zov_memberuint16 : kq_zov_memberint;
    return true;
}

// Adds a dim line of an open type block to that type. The members are packed in the order they are
// compiled: the offset is the size so far, with no padding, so an int8 followed by an int32 gives
// offsets 0 and 1 and a total of 5.
int compilemember(kq_tzov *cls, char *line, int lineno)
{
    kq_tzovcompilestate &st = state();
    char name[kq_zov_linesize];
    if (!newname(cls, line, 1, name))
        return kq_zov_compilerefuse("dim", "name error.", line, lineno);
    kq_tzovtype *type = typeat(st.currenttype);
    kq_tzovmember *member = addmember(st.currenttype, name);
    if (type == nullptr || member == nullptr)
        return 0;
    char word[kq_zov_linesize];
    definedfield(cls, line, 2, word);
    int code = 0;
    int size = 0;
    bool known = membertype(word, code, size);
    member->type = code;
    member->size = size;
    member->offset = type->size;
    // A raw size must leave the total a size.
    if (!known || size < 0 || size > INT_MAX - type->size)
        return kq_zov_compilerefuse("dim", "invalid argument 2, must be a valid type.", line, lineno);
    // Must come after the offset was taken, since the old total is the new member's offset and the
    // new total is where the next one starts.
    type->size += size;
    useclass(name, word);
    char sizename[kq_zov_linesize];
    join(sizename, "sizeof::", name);
    // The member's size becomes an ordinary define, so a script can write sizeof:: and the member
    // name wherever defines are replaced.
    adddefineint(sizename, size);
    return 1;
}

// Turns a dim line inside an enum block into a define. The second field is the step to the next
// constant, not the value of this one: after enum 10, the lines dim a,1 and dim b,5 give a = 10
// and b = 11, and the next constant would be 16.
int compileenumvalue(kq_tzov *cls, char *line, int lineno)
{
    kq_tzovcompilestate &st = state();
    char name[kq_zov_linesize];
    if (!newname(cls, line, 1, name))
        return kq_zov_compilerefuse("dim", "name error", line, lineno);
    if (find(st.definenames, name) >= 0)
        return kq_zov_compilefail("Error: 'dim' name allready defined", line, lineno);
    // The current value is stored before the step is added, so the first constant gets the start
    // value of the enum line.
    adddefineint(name, st.enumvalue);
    char step[kq_zov_linesize];
    kq_zov_getfield(step, line, 2);
    kq_zov_compilecheckalldefine(cls, step);
    st.enumvalue += kq_str_dectoint(step);
    return 1;
}

int compilelocal(kq_tzov *cls, const char *line, const char *type, int kind)
{
    kq_tzovcompilestate &st = state();
    // The new push deepens the caller's arguments by one.
    for (int i = 0; i < kq_xarray_getnbcell(st.locals); i++) {
        auto *cell = static_cast<kq_tzovlocal *>(kq_xarray_getcell(st.locals, i, 0));
        // 0 means that nothing is written back, so it must stay 0. A real depth is never 0,
        // because it starts at the parameter count or above.
        if (cell->reference != 0)
            cell->reference++;
    }
    char name[kq_zov_linesize];
    definedfield(cls, line, 1, name);
    kq_tzovlocal *cell = newlocal(false);
    if (cell == nullptr)
        return 0;
    kq_zov_copysymbol(cell->name, name);
    if (equalcase(type, "string")) {
        // Queued before the push line and so compiled after it: the register's old content is
        // saved first, and only then does pushstring use the register.
        push("pushstring ", name);
        // Counted so that endfunction can queue one popstring for each of these.
        st.nbstringlocal++;
        takeregister(kq_zov_typelong, cell->replacement);
        kq_zov_copysymbol(cell->type, "void");
        cell->nbuse = -1; // the pushstring line names it once
    } else {
        takeregister(kind, cell->replacement);
        definedfield(cls, line, 2, cell->type);
    }
    // Saves the register's old content. endfunction makes the matching pop from this local's cell,
    // so cell and push must stay one to one.
    push("push ", cell->replacement);
    return 1;
}

// Makes a string part of the class itself, and any other kind a global variable in the shared
// table, which the class then lists by index. Returns 0 when an array cannot grow, without a
// message of its own.
int compileglobal(kq_tzov *cls, const char *line, int lineno, const char *type, int kind)
{
    char name[kq_zov_linesize];
    if (equalcase(type, "string")) {
        if (!newname(cls, line, 1, name))
            return kq_zov_compilerefuse("dim", "name error.", line, lineno);
        auto *entry = static_cast<int32_t *>(kq_array_insertcellend(
            &cls->nbstring, reinterpret_cast<void **>(&cls->strings), static_cast<int>(sizeof(int32_t))));
        if (entry == nullptr)
            return 0;
        *entry = cls->nbstringdata;
        // The entry above holds the offset where the string's cell starts, so it had to be set
        // before this call, which adds the cell at the end and moves nbstringdata on.
        kq_array_insertblock(&cls->nbstringdata, reinterpret_cast<void **>(&cls->stringdata), 1, cls->nbstringdata,
                             kq_zov_stringcellsize);
        kq_stringarray_insertstring(kq_zov_compilehashtable(cls->stringnames), name);
        return 1;
    }
    char own[kq_zov_linesize];
    char qualified[2 * kq_zov_linesize + 2];
    definedfield(cls, line, 1, own);
    // Globals carry the class name, so dim count,int in class door becomes door::count and two
    // classes can use the same short name.
    std::snprintf(qualified, sizeof qualified, "%s::%s", cls->name, own);
    if (kq_zov_compilechecknewname(cls, qualified, name) == 0)
        return kq_zov_compilerefuse("dim", "name error.", line, lineno);
    int v = kind == kq_zov_typeint     ? kq_zov_compileaddint(name)
            : kind == kq_zov_typefloat ? kq_zov_compileaddfloat(name)
                                       : kq_zov_compileaddlong(name);
    if (v < 0 || v >= ptr_tzovcontainer.nbvariable)
        return 0;
    char written[kq_zov_linesize];
    definedfield(cls, line, 2, written);
    int t = find(state().typenames, written);
    // Codes up to 3 are left to the plain types, so a handle type is stored as 3 plus its index:
    // type 2 gives 5.
    if (t >= 0)
        ptr_tzovcontainer.variables[v].type = 3 + t;
    // The class keeps only the indices of its globals; the variables themselves stay in the
    // container's table.
    auto *slot = static_cast<int32_t *>(kq_array_insertcellend(
        &cls->nbvariable, reinterpret_cast<void **>(&cls->variables), static_cast<int>(sizeof(int32_t))));
    if (slot != nullptr)
        *slot = v;
    return 1;
}

// Records a signature read from the fields result type, name, then pairs of parameter type and
// name. The call type is 0 for declarefunction, 1 for declarezovfunction and 2 for
// declareexternfunction. Functions and their names are matched by index, which function later
// relies on to get from the name to the record.
int compiledeclaration(kq_tzov *cls, char *line, int lineno, const char *keyword, int calltype)
{
    kq_tzovcompilestate &st = state();
    char name[kq_zov_linesize];
    if (kq_zov_getfield(name, line, 2) < 0)
        return kq_zov_compilerefuse(keyword, "invalid argument", line, lineno);
    if (!newname(cls, line, 2, name))
        return kq_zov_compilerefuse(keyword, "function_name error", line, lineno);
    auto *f = static_cast<kq_tzovfunction *>(kq_array_insertcellend(
        &st.nbfunction, reinterpret_cast<void **>(&st.functions), static_cast<int>(sizeof(kq_tzovfunction))));
    if (f == nullptr)
        return 0;
    f->calltype = calltype;
    // The record owns a copy of the whole line, because function reads the parameter types from it
    // again as they were written, before rint and its like are replaced.
    f->line = static_cast<char *>(kq_mem_copyalloc(line, static_cast<int>(std::strlen(line)) + 1));
    f->nbparam = 0;
    f->params = nullptr;
    kq_stringarray_insertstring(kq_zov_compilehashtable(st.functionnames), name);

    char word[kq_zov_linesize];
    kq_zov_getfield(word, line, 1);
    kq_zov_compilecheckalldefine(cls, word);
    constexpr const char *results[] = {"nothing", "int", "float", "long", "void", "string"};
    bool valid = find(st.typenames, word) >= 0;
    for (const char *r : results)
        valid = valid || equalcase(word, r);
    if (!valid)
        return kq_zov_compilerefuse(keyword, "invalid returntype error", line, lineno);

    // Types stand in the odd fields from 3 on, each with its name in the field after it. The loop
    // ends at the first missing type field, or at kq_zov_maxparam.
    for (int k = 3; k <= kq_zov_maxparam && definedfield(cls, line, k, word); k += 2) {
        // Drops the seven characters of the prefix, so const::float is checked as float. The two
        // ranges overlap, hence memmove, and the + 1 takes the terminator along.
        if (hasprefix(word, "const::"))
            std::memmove(word, word + 7, std::strlen(word + 7) + 1);
        // As the first type, nothing means an empty parameter list; further on it is an error.
        if (equalcase(word, "nothing")) {
            if (k == 3)
                break;
            kq_zov_compilerefuse(keyword, "param typeerror", line, lineno);
        }
        char pname[kq_zov_linesize];
        if (kq_zov_getfield(pname, line, k + 1) < 0)
            return kq_zov_compilerefuse(keyword, "param name not present error", line, lineno);
        // The first value is the register kind (1 int, 2 float, 3 long) and the second the index
        // of a declared type, or -1 for a plain one. A handle travels as a long, so it gets 3 and
        // its index.
        kq_tzovfunctionparam p{-1, -1};
        int t = find(st.typenames, word);
        if (equalcase(word, "const") || equalcase(word, "int"))
            p.type = 1;
        else if (equalcase(word, "float"))
            p.type = 2;
        else if (equalcase(word, "long") || equalcase(word, "void") || equalcase(word, "string"))
            p.type = 3;
        else if (t >= 0)
            p = {3, t};
        else
            return kq_zov_compilerefuse(keyword, "param type not valid.", line, lineno);
        f = &st.functions[st.nbfunction - 1];
        auto *cell = static_cast<kq_tzovfunctionparam *>(kq_array_insertcellend(
            &f->nbparam, reinterpret_cast<void **>(&f->params), static_cast<int>(sizeof(kq_tzovfunctionparam))));
        if (cell != nullptr)
            *cell = p;
    }
    return 1;
}

// Needs the word as written in the declaration: define replacement also replaces these words, and
// the mark of a reference would be lost.
bool isreferencetype(const char *word)
{
    constexpr const char *words[] = {"rint", "rfloat", "rlong", "rvoid"};
    for (const char *w : words)
        if (equalcase(word, w))
            return true;
    return false;
}

} // namespace

int kq_zov_compiledeclarefunction(kq_tzov *cls, char *line, int lineno)
{
    return compiledeclaration(cls, line, lineno, "declarefunction", 0);
}

int kq_zov_compiledeclarezovfunction(kq_tzov *cls, char *line, int lineno)
{
    return compiledeclaration(cls, line, lineno, "declarezovfunction", 1);
}

int kq_zov_compiledeclareexternfunction(kq_tzov *cls, char *line, int lineno)
{
    return compiledeclaration(cls, line, lineno, "declareexternfunction", 2);
}

int kq_zov_compileclass(kq_tzov *cls, char *line, int lineno)
{
    if (cls == nullptr || kq_zov_compilecheckinstruction(line, 1) != 0)
        return kq_zov_compilerefuse("class", "invalid argument", line, lineno);
    char name[kq_zov_linesize];
    definedfield(cls, line, 1, name);
    if (kq_zov_getnamedclass(name) != nullptr)
        return kq_zov_compilerefuse("class", "an other class with same name allready exist.", line, lineno);
    // A class still called undefinedclass has not been named yet, so a second class line is
    // refused. The second test keeps that placeholder itself from being taken as a name.
    if (!equalcase(cls->name, "undefinedclass") || equalcase(cls->name, name))
        return kq_zov_compilerefuse("class", "class allready defined.", line, lineno);
    kq_str_copy(cls->name, name);
    push("define ", name, "::self,this");
    return 1;
}

// Builds the entry of a function: the label, a push for each parameter register, then a get that
// loads each argument into its register. They are queued in the opposite order, since the queue
// gives back the last line first. With two parameters the compiled order is label, push of the
// second register, push of the first, get of the second argument from depth 2, get of the first
// from depth 3.
int kq_zov_compilefunction(kq_tzov *cls, char *line, int lineno)
{
    kq_tzovcompilestate &st = state();
    if (st.function != -1)
        return kq_zov_compilerefuse("function", "can not be used in a function", line, lineno);
    st.functionflags = 0;
    char name[kq_zov_linesize];
    definedfield(cls, line, 1, name);
    int index = find(st.functionnames, name);
    if (index < 0 || index >= st.nbfunction)
        return kq_zov_compilerefuse("function", "function not declared.", line, lineno);
    const kq_tzovfunction &f = st.functions[index];
    int n = f.nbparam;
    if (kq_zov_compilecheckinstruction(line, n + 1) != 0)
        return kq_zov_compilerefuse("function", "invalid argument", line, lineno);

    char field[kq_zov_linesize];
    char depth[16];
    for (int k = 2; k <= n + 1; k++) {
        definedfield(cls, line, k, field);
        // Depth of the argument below the top of the stack once the n registers are saved. With n
        // = 2 the saved registers lie at 0 and 1, the last argument at 2 and the first, k = 2, at
        // 2 * 2 + 1 - 2 = 3.
        kq_str_inttodec(depth, 2 * n + 1 - k);
        push("get ", field, ",", depth);
    }
    for (int i = 2; i <= n + 1; i++) {
        // Each parameter goes to the front, so the first ends up behind the others and its
        // register, saved last on entry, is restored first.
        kq_tzovlocal *cell = newlocal(true);
        if (cell == nullptr)
            return 0;
        takeregister(kq_zov_getfunctionparamtype(cls, name, i - 2), cell->replacement);
        push("push ", cell->replacement);
        definedfield(cls, line, i, cell->name);
        char written[kq_zov_linesize];
        kq_zov_copysymbol(cell->type, "int");
        if (kq_zov_getfield(written, f.line, 2 * (i - 2) + 3) >= 0) {
            // A reference parameter remembers the depth of its argument, the same number its get
            // line uses, so that endfunction can put the final value back there. The word must be
            // tested before the replacement below.
            if (isreferencetype(written))
                cell->reference = 2 * n + 1 - i;
            kq_zov_compilecheckdefine(cls, written);
            kq_zov_copysymbol(cell->type, written);
            useclass(cell->name, written);
        }
    }
    // One cell named 0 for each argument of the caller, in front of the parameters. Their pops
    // come out last, after the registers are restored, and take the arguments off the stack, so
    // the function itself clears what its caller pushed.
    for (int k = 0; k < n; k++) {
        kq_tzovlocal *cell = newlocal(true);
        if (cell == nullptr)
            return 0;
        kq_zov_copysymbol(cell->name, "0");
        kq_zov_copysymbol(cell->replacement, "0");
        kq_zov_copysymbol(cell->type, "int");
    }
    push("label ", name);
    st.function = index;
    return 1;
}

// Builds the exit of a function, again queued backwards. Compiled, it reads: the @end label, the
// popstrings, the puts of reference parameters, the pops from the last local to the first, and
// ret. With parameters a, b and one local x the pops are x, a, b and then two cells named 0 for
// the arguments.
int kq_zov_compileendfunction(kq_tzov *, char *line, int lineno)
{
    kq_tzovcompilestate &st = state();
    if (kq_zov_compilecheckinstruction(line, 0) != 0)
        return kq_zov_compilerefuse("endfunction", "invalid argument.", line, lineno);
    if (st.function == -1)
        return kq_zov_compilerefuse("endfunction", "with no starting 'function'.", line, lineno);

    // Empties a stack of open blocks before the error is reported, so its entries are not taken
    // for open blocks later on.
    auto freestack = [](int32_t &count, int32_t *&stack) {
        kq_array_free(&count, reinterpret_cast<void **>(&stack));
        stack = nullptr;
        count = 0;
    };
    if (st.nbifthen > 0) {
        freestack(st.nbifthen, st.ifthens);
        return kq_zov_compilerefuse("endfunction", "'if' used without 'endif'", line, lineno);
    }
    if (st.nbfor > 0) {
        freestack(st.nbfor, st.fors);
        return kq_zov_compilerefuse("endfunction", "'for' used without 'next'.", line, lineno);
    }
    if (st.nbwhile > 0) {
        freestack(st.nbwhile, st.whiles);
        return kq_zov_compilerefuse("endfunction", "'while' used without 'wend'.", line, lineno);
    }
    if (st.nbdo > 0) {
        freestack(st.nbdo, st.dos);
        return kq_zov_compilerefuse("endfunction", "'do' used without 'loopwhile'.", line, lineno);
    }
    if (st.selects != nullptr && kq_xarray_getnbcell(st.selects) > 0) {
        kq_xarray_free(st.selects);
        st.selects = nullptr;
        return kq_zov_compilerefuse("endfunction", "'select' used without 'endselect'.", line, lineno);
    }

    push("ret");
    int nblocal = kq_xarray_getnbcell(st.locals);
    for (int i = 0; i < nblocal; i++) {
        auto *cell = static_cast<kq_tzovlocal *>(kq_xarray_getcell(st.locals, i, 0));
        push("pop ", cell->replacement);
        // The cells named 0 are no variables and get no warning. A string local starts at -1, so
        // it too is reported when nothing but its own pushstring line names it.
        if (!equalcase(cell->name, "0") && cell->nbuse <= 0) {
            char message[2 * kq_zov_linesize];
            std::snprintf(message, sizeof message, "Warning: 'endfunction', local variable not used: %s.",
                          cell->name);
            kq_zov_printwarning(message, line, lineno);
        }
    }
    char slot[16];
    for (int i = 0; i < nblocal; i++) {
        auto *cell = static_cast<kq_tzovlocal *>(kq_xarray_getcell(st.locals, i, 0));
        if (cell->reference == 0)
            continue;
        // These puts are compiled before the pops, while the stack is still complete. compilelocal
        // raised the depth for each later local: with two parameters and one local, the first
        // argument has gone from 3 to 4.
        kq_str_inttodec(slot, cell->reference);
        push("put ", cell->replacement, ",", slot);
    }
    if (st.locals != nullptr)
        kq_xarray_free(st.locals);
    st.locals = nullptr;
    for (int i = 0; i < st.nbstringlocal; i++)
        push("popstring");
    const char *fn = st.functionnames != nullptr ? kq_stringarray_getstring(st.functionnames, st.function) : nullptr;
    // Queued last and so compiled first: a jump to this label runs the whole exit, from the
    // popstrings to ret.
    push("label ", fn != nullptr ? fn : "", "@end");

    st.nextint = st.nextfloat = st.nextlong = kq_zov_firstlocal;
    st.nbstringlocal = 0;
    st.function = -1;
    st.functionflags = 0;
    return 1;
}

// The meaning of a dim line depends on where it stands: first an open enum, then an open type,
// then a function body decides, and outside all three it declares a global or a class string.
int kq_zov_compiledim(kq_tzov *cls, char *line, int lineno)
{
    kq_tzovcompilestate &st = state();
    int nb = kq_zov_compilegetnbparaminstruction(line);
    if (cls == nullptr || nb < 2)
        return kq_zov_compilerefuse("dim", "invalid argument.", line, lineno);
    char field[kq_zov_linesize];
    if (nb > 2) {
        char type[kq_zov_linesize];
        kq_zov_getfield(type, line, nb);
        // A line with several names is split into one line for each name and compiled when those
        // come back. The last name comes back first, so dim a,b,c,int declares c, then b, then a,
        // which also sets the order of offsets in a type and of values in an enum.
        for (int k = 1; k < nb; k++) {
            kq_zov_getfield(field, line, k);
            push("dim ", field, ",", type);
        }
        return 1;
    }
    // The exit code has one pop for each local, wherever it was declared. A way out compiled ahead
    // of a later local's push would pop more than was pushed.
    if (st.function != -1 && (st.functionflags & kq_zov_returncompiled) != 0)
        return kq_zov_compilerefuse("dim", "must be used at the begining of a function.", line, lineno);
    if (st.inenum != 0)
        return compileenumvalue(cls, line, lineno);
    if (typeat(st.currenttype) != nullptr)
        return compilemember(cls, line, lineno);

    char type[kq_zov_linesize];
    kq_zov_getfield(type, line, 2);
    // Full replacement brings the word down to a plain type that picks the register kind. The word
    // as definedfield leaves it is read separately, because the handle type's name is still needed
    // to find its index and its class.
    kq_zov_compilecheckalldefine(cls, type);
    int kind = equalcase(type, "int")     ? kq_zov_typeint
               : equalcase(type, "float") ? kq_zov_typefloat
               : equalcase(type, "long") || equalcase(type, "void") || equalcase(type, "string")
                   ? kq_zov_typelong
                   : -1;
    if (kind < 0)
        return kq_zov_compilerefuse("dim", "invalid argument 2, must be a valid type.", line, lineno);
    int r = st.function == -1 ? compileglobal(cls, line, lineno, type, kind) : compilelocal(cls, line, type, kind);
    if (r == 0)
        return 0;
    char written[kq_zov_linesize];
    char name[kq_zov_linesize];
    definedfield(cls, line, 2, written);
    kq_zov_getfield(name, line, 1);
    useclass(name, written);
    return 1;
}

// Opens a type block, which stays open through currenttype until endtype; the dim lines in between
// add its members. The second field names the type to inherit from, or nothing.
int kq_zov_compiletype(kq_tzov *cls, char *line, int lineno)
{
    kq_tzovcompilestate &st = state();
    if (kq_zov_compilecheckinstruction(line, 2) != 0)
        return kq_zov_compilerefuse("type", "invalid argument", line, lineno);
    if (typeat(st.currenttype) != nullptr)
        return kq_zov_compilerefuse("type", "can not be used in an other 'type'.", line, lineno);
    char name[kq_zov_linesize];
    if (!newname(cls, line, 1, name))
        return kq_zov_compilerefuse("type", "type_name error", line, lineno);
    int t = addtype(name, 0);
    if (t < 0)
        return 0;
    st.currenttype = t;
    char parent[kq_zov_linesize];
    definedfield(cls, line, 2, parent);
    if (equalcase(parent, "nothing"))
        return 1;
    int p = find(st.typenames, parent);
    // The new type is already in the list at this point, so a type that names itself as parent
    // would be found and has to be ruled out by index.
    const kq_tzovtype *from = p != t ? typeat(p) : nullptr;
    if (from == nullptr)
        return kq_zov_compilerefuse("type", "inherited_name error", line, lineno);
    int size = from->size;
    char member[kq_zov_linesize];
    join(member, name, kq_zov_parentsuffix);
    kq_tzovmember *m = addmember(t, member);
    if (m == nullptr)
        return 0;
    m->type = kq_zov_memberlongvoid;
    // The parent's bytes sit at offset 0 as one block, so its members keep their offsets in the
    // new type. With a 24 byte parent, the first member of the type's own starts at 24.
    m->size = size;
    m->offset = 0;
    typeat(t)->size = size;
    char sizename[kq_zov_linesize];
    join(sizename, "sizeof::", member);
    adddefineint(sizename, size);
    return 1;
}

// Adds a type that is only a handle: 8 bytes and no members. It uses the same lists as type, so
// its name works wherever a type index is looked up.
int kq_zov_compiletypedef(kq_tzov *cls, char *line, int lineno)
{
    kq_tzovcompilestate &st = state();
    if (kq_zov_compilecheckinstruction(line, 1) != 0)
        return kq_zov_compilerefuse("typedef", "invalid argument", line, lineno);
    if (typeat(st.currenttype) != nullptr)
        return kq_zov_compilerefuse("typedef", "can not be used in an other 'type'.", line, lineno);
    char name[kq_zov_linesize];
    if (!newname(cls, line, 1, name))
        return kq_zov_compilerefuse("typedef", "type_name error", line, lineno);
    if (addtype(name, kq_zov_handlesize) < 0)
        return 0;
    // No block is opened, so a dim line that follows declares a variable and not a member.
    st.currenttype = -1;
    return 1;
}

// Groups form a stack of names: each group line adds one at the end and endgroup takes the last
// one off, so they can be nested.
int kq_zov_compilegroup(kq_tzov *cls, char *line, int lineno)
{
    if (kq_zov_compilecheckinstruction(line, 1) != 0)
        return kq_zov_compilerefuse("group", "invalid argument", line, lineno);
    char name[kq_zov_linesize];
    definedfield(cls, line, 1, name);
    auto *cell = static_cast<char *>(kq_xarray_insertcellend(cells(state().groups, kq_zov_linesize)));
    if (cell != nullptr)
        kq_zov_copysymbol(cell, name);
    return 1;
}
