/*
 * Carries out the directive lines of a script, which change the compiler's tables and produce no
 * code themselves. Most handlers check the number of arguments, read their fields, update the
 * shared compile state and return 1, or else return what the failure report gives; import writes
 * to the class instead. Enum, type and group blocks live in that state between their opening and
 * closing lines, and dim lines read it to know what they declare. The macro queue at the end holds
 * generated lines and works as a stack, last in, first out. The final function empties the queue
 * and frees the directive tables, leaving the pointers ready for a new start.
 */
#include "kq_zovsymbol.h"

#include <cstring>

#include "kq_array.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_stringarray.h"
#include "kq_xarray.h"
#include "kq_zovcompile.h"

namespace {

constexpr int kq_zov_symbolsize = 512;

kq_tzovcompilestate &state()
{
    return ptr_tzovcontainer.compile;
}

// Creates the table on first use and stores it through the reference, so the compile state owns it
// until freetable.
kq_tstringarray *table(kq_tstringarray *&t)
{
    if (t == nullptr)
        t = kq_stringarray_new();
    return t;
}

kq_txarray *texts(kq_txarray *&xa)
{
    if (xa == nullptr)
        xa = kq_xarray_newarray(kq_zov_symbolsize);
    return xa;
}

// The pointer is cleared as well, so a second call does nothing and table() starts a new list when
// one is needed again.
void freetable(kq_tstringarray *&t)
{
    if (t != nullptr)
        kq_stringarray_free(t);
    t = nullptr;
}

void freetexts(kq_txarray *&xa)
{
    if (xa != nullptr)
        kq_xarray_free(xa);
    xa = nullptr;
}

} // namespace

// Only the form of the line is checked here; nothing is read or opened.
int kq_zov_compileinclude(kq_tzov *, const char *line, int number)
{
    if (kq_zov_compilecheckinstruction(line, 1) != 0)
        return kq_zov_compilefail("Error: 'include', invalid argument", line, number);
    return 1;
}

// The precompilation consumes these lines: reaching an entry is an error.
int kq_zov_compileifdef(kq_tzov *, const char *line, int number)
{
    return kq_zov_compilefail("Error: 'ifdef', internal error", line, number);
}

int kq_zov_compileifndef(kq_tzov *, const char *line, int number)
{
    return kq_zov_compilefail("Error: 'ifndef', internal error", line, number);
}

int kq_zov_compileelsedef(kq_tzov *, const char *line, int number)
{
    return kq_zov_compilefail("Error: 'elsedef', internal error", line, number);
}

int kq_zov_compileenddef(kq_tzov *, const char *line, int number)
{
    return kq_zov_compilefail("Error: 'enddef', internal error", line, number);
}

int kq_zov_compilestringblock(kq_tzov *, const char *line, int number)
{
    return kq_zov_compilefail("Error: 'stringblock', internal error", line, number);
}

int kq_zov_compileendstringblock(kq_tzov *, const char *line, int number)
{
    return kq_zov_compilefail("Error: 'endstringblock', internal error", line, number);
}

int kq_zov_compileendtemplate(kq_tzov *, const char *line, int number)
{
    return kq_zov_compilefail("Error: 'endtemplate', 'template' instruction missing", line, number);
}

// Adds a name with its value. The name must not already mean something as a reference, and must
// not be in the define table. The value is replaced now and stored as the result, so a define
// built on another one keeps its value when that other one is undefined later.
int kq_zov_compiledefine(kq_tzov *cls, const char *line, int number)
{
    if (kq_zov_compilecheckinstruction(line, 2) != 0)
        return kq_zov_compilefail("Error: 'define', invalid argument", line, number);
    char name[kq_zov_symbolsize];
    char copy[kq_zov_symbolsize];
    kq_zov_getfield(name, line, 1);
    kq_zov_copysymbol(copy, name);
    kq_zov_compilecheckdefine(cls, copy);
    if (kq_zov_compilecheckreference(cls, copy, 0) != kq_zov_refunknown)
        return kq_zov_compilefail("Error: 'define', define_name error", line, number);
    kq_zov_compilecheckalldefine(cls, name);
    // The name went through both kinds of replacement, one in each buffer. Unless both give the
    // same text, apart from case, it is not usable as a define name.
    if (kq_str_cmpcase(name, copy) != 0)
        return kq_zov_compilefail("Error: 'define', define_name error", line, number);
    kq_tzovcompilestate &st = state();
    if (kq_zov_findnamecase(st.definenames, name) >= 0)
        return kq_zov_compilefail("Error: 'define', define_name allready defined", line, number);

    char value[kq_zov_symbolsize];
    kq_zov_getfield(value, line, 2);
    kq_zov_compilecheckalldefine(cls, value);
    // Name and value are added together, because they are matched only by their position in the
    // two lists.
    kq_stringarray_insertstring(table(st.definenames), name);
    auto *cell = static_cast<char *>(kq_xarray_insertcellend(texts(st.definevalues)));
    kq_zov_copysymbol(cell, value);
    return 1;
}

int kq_zov_compileundefine(kq_tzov *, const char *line, int number)
{
    if (kq_zov_compilecheckinstruction(line, 1) != 0)
        return kq_zov_compilefail("Error: 'undefine', invalid argument", line, number);
    char name[kq_zov_symbolsize];
    // The name is taken as written. With defines replaced it would turn into its own value and not
    // be found.
    kq_zov_getfield(name, line, 1);
    kq_tzovcompilestate &st = state();
    int i = kq_zov_findnamecase(st.definenames, name);
    if (i < 0)
        return kq_zov_compilefail("Error: 'undefine', define_name not defined", line, number);
    kq_stringarray_deletestring(st.definenames, i);
    // The same index has to go from both lists, or each later name would get its neighbour's
    // value.
    kq_xarray_deletecell(st.definevalues, i);
    return 1;
}

// Pairs a class type with the type of its handle, one entry in each of two lists at the same
// index. A later dim whose type matches the value ties its variable to that index.
int kq_zov_compileclasstype(kq_tzov *cls, const char *line, int number)
{
    if (kq_zov_compilecheckinstruction(line, 2) != 0)
        return kq_zov_compilefail("Error: 'classtype', invalid argument", line, number);
    char name[kq_zov_symbolsize];
    char value[kq_zov_symbolsize];
    kq_zov_getfield(name, line, 1);
    kq_zov_getfield(value, line, 2);
    kq_zov_compilecheckdefine(cls, name);
    kq_zov_compilecheckdefine(cls, value);
    kq_tzovcompilestate &st = state();
    kq_stringarray_insertstring(table(st.classtypenames), name);
    kq_stringarray_insertstring(table(st.classtypevalues), value);
    return 1;
}

// Imports belong to the class being compiled and not to the compile state, so freeing the
// directives leaves them alone. The list is made at the first import, and a name already in it is
// refused.
int kq_zov_compileimport(kq_tzov *cls, const char *line, int number)
{
    if (cls == nullptr || kq_zov_compilecheckinstruction(line, 1) != 0)
        return kq_zov_compilefail("Error: 'import', invalid argument", line, number);
    char name[kq_zov_symbolsize];
    kq_zov_getfield(name, line, 1);
    if (kq_zov_findnamecase(cls->imports, name) >= 0)
        return kq_zov_compilefail("Error: 'import', object allready imported", line, number);
    if (cls->imports == nullptr) {
        cls->imports = kq_stringarray_new();
        kq_stringarray_usehashlist(cls->imports, 1);
    }
    kq_stringarray_insertstring(cls->imports, name);
    return 1;
}

// Opens an enum block and sets the value its first constant will get. Enums cannot be nested, as
// there is a single flag and a single running value.
int kq_zov_compileenum(kq_tzov *cls, const char *line, int number)
{
    if (kq_zov_compilecheckinstruction(line, 1) != 0)
        return kq_zov_compilefail("Error: 'enum', invalid argument", line, number);
    kq_tzovcompilestate &st = state();
    if (st.inenum != 0)
        return kq_zov_compilefail("Error: 'enum', can not be used in an 'enum'", line, number);
    char value[kq_zov_symbolsize];
    kq_zov_getfield(value, line, 1);
    kq_zov_compilecheckalldefine(cls, value);
    st.enumvalue = kq_str_dectoint(value);
    st.inenum = 1;
    return 1;
}

int kq_zov_compileendenum(kq_tzov *, const char *line, int number)
{
    if (kq_zov_compilecheckinstruction(line, 0) != 0)
        return kq_zov_compilefail("Error: 'endenum', invalid argument", line, number);
    kq_tzovcompilestate &st = state();
    if (st.inenum == 0)
        return kq_zov_compilefail("Error: 'endenum', used without 'enum'", line, number);
    // Only the flag is cleared. The running value may stay, since the next enum line sets it anew.
    st.inenum = 0;
    return 1;
}

int kq_zov_compileendtype(kq_tzov *, const char *line, int number)
{
    if (kq_zov_compilecheckinstruction(line, 0) != 0)
        return kq_zov_compilefail("Error: 'endtype', invalid argument", line, number);
    kq_tzovcompilestate &st = state();
    // An index without its record is no open block either.
    auto *type = st.currenttype >= 0
                     ? static_cast<kq_tzovtype *>(kq_xarray_getcell(st.types, st.currenttype, 0))
                     : nullptr;
    if (type == nullptr)
        return kq_zov_compilefail("Error: 'endtype', used without 'type'.", line, number);
    // A type without members still takes room: the one being closed, not type 0.
    if (type->size == 0)
        type->size = 8;
    // From here on a dim line declares a variable again, and another type block may open.
    st.currenttype = -1;
    return 1;
}

int kq_zov_compileendgroup(kq_tzov *, const char *line, int number)
{
    if (kq_zov_compilecheckinstruction(line, 0) != 0)
        return kq_zov_compilefail("Error: 'endgroup', invalid argument", line, number);
    kq_tzovcompilestate &st = state();
    // Groups close from the innermost outwards, so only the count has to be tested and no name is
    // given.
    if (kq_xarray_getnbcell(st.groups) <= 0)
        return kq_zov_compilefail("Error: 'endgroup', without 'group'", line, number);
    kq_xarray_deletecellend(st.groups);
    return 1;
}

// Sets the line counter to a number that may be written with defines, which are replaced before
// the text is converted.
int kq_zov_compileresetlinecounter(kq_tzov *cls, const char *line, int number)
{
    if (kq_zov_compilecheckinstruction(line, 1) != 0)
        return kq_zov_compilefail("Error: 'resetlinecounter', invalid argument", line, number);
    char value[kq_zov_symbolsize];
    kq_zov_getfield(value, line, 1);
    kq_zov_compilecheckalldefine(cls, value);
    state().linecounter = kq_str_dectoint(value);
    return 1;
}

// Puts a generated line on the queue. Unlike the handlers above, it returns 0 for success and -1
// for a null text or when no slot could be added. The queue holds its own copy, so the caller's
// buffer can be reused at once.
int kq_zov_compilepushmacroinstruction(const char *text)
{
    if (text == nullptr)
        return -1;
    char copy[kq_zov_symbolsize];
    kq_zov_copysymbol(copy, text);
    int size = static_cast<int>(std::strlen(copy)) + 1;
    kq_tzovcompilestate &st = state();
    auto *slot = static_cast<char **>(
        kq_array_insertcellend(&st.nbmacro, reinterpret_cast<void **>(&st.macros), sizeof(char *)));
    if (slot == nullptr)
        return -1;
    *slot = static_cast<char *>(kq_mem_copyalloc(copy, size));
    return 0;
}

// Gives back the line queued last: after a and then b, b comes out first. The caller's buffer must
// hold 512 bytes. The answer -1 means an empty queue, or no buffer.
int kq_zov_compilepopmacroinstruction(char *line)
{
    kq_tzovcompilestate &st = state();
    if (line == nullptr || st.nbmacro <= 0)
        return -1;
    char *text = st.macros[st.nbmacro - 1];
    kq_zov_copysymbol(line, text);
    // The text has been copied out by now, so the queue's copy can go, followed by its slot.
    kq_mem_dealloc(text);
    kq_array_deletecellend(&st.nbmacro, reinterpret_cast<void **>(&st.macros), sizeof(char *));
    return 0;
}

void kq_zov_compilefreedirectives()
{
    kq_tzovcompilestate &st = state();
    char line[kq_zov_symbolsize];
    // Each queued line is a separate allocation, so the lines are popped one at a time before the
    // array of slots is freed.
    while (kq_zov_compilepopmacroinstruction(line) == 0) {
    }
    kq_array_free(&st.nbmacro, reinterpret_cast<void **>(&st.macros));
    freetable(st.definenames);
    freetexts(st.definevalues);
    freetable(st.classtypenames);
    freetable(st.classtypevalues);
    freetexts(st.groups);
    st.inenum = 0;
}
