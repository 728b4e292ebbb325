/*
 * Holds a script as a list of instructions, each a name with parsed parameters, plus a value stack
 * and named variables for the code that runs it; nothing is executed here. Loading reads a file
 * line by line and splits each line into fields, whose texts go into one shared string array while
 * the cells keep entry numbers. Stack cells carry their kind and convert when read as another,
 * whereas variables are bare words without a kind. A bad index or null script leads to 0, null, -1
 * or no action. Scripts are reference counted, and the final free releases all they hold.
 */
#include "kq_macroscript.h"

#include <cstring>
#include <type_traits>

#include "kq_file.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_winbox.h"
#include "kq_zovexec.h"
#include "kq_zovfileline.h"
#include "kq_zovline.h"

namespace {

constexpr int kq_macroscript_linesize = 512;

template <typename Cell> kq_txarray *kq_macroscript_newlist()
{
    return kq_xarray_newarraydebug(static_cast<int>(sizeof(Cell)), __FILE__, __LINE__);
}

// The one place where list indexes are checked. The bound is the number of cells in the list,
// which for the stack is its capacity and not its depth, so stack callers must check the depth
// themselves.
template <typename Cell> Cell *kq_macroscript_cell(kq_txarray *list, int index)
{
    if (list == nullptr || index < 0 || index >= kq_xarray_getnbcell(list))
        return nullptr;
    return static_cast<Cell *>(kq_xarray_getcell(list, index, 0));
}

kq_tmacroinstruction *kq_macroscript_instruction(kq_tmacroscript *ms, int i)
{
    return ms != nullptr ? kq_macroscript_cell<kq_tmacroinstruction>(ms->instructions, i) : nullptr;
}

// Resolves the instruction first and then its parameter, so a null result covers a null script and
// either index being out of range. The parameter getters and setters all rest on this.
kq_tmacroparameter *kq_macroscript_parameter(kq_tmacroscript *ms, int i, int n)
{
    kq_tmacroinstruction *in = kq_macroscript_instruction(ms, i);
    return in != nullptr ? kq_macroscript_cell<kq_tmacroparameter>(in->parameters, n) : nullptr;
}

kq_tmacrovariable *kq_macroscript_variable(kq_tmacroscript *ms, int var)
{
    return ms != nullptr ? kq_macroscript_cell<kq_tmacrovariable>(ms->variables, var) : nullptr;
}

// Cells store entry numbers in place of pointers. That lets a copied script use the same numbers
// with its own copy of the string array.
char *kq_macroscript_text(kq_tmacroscript *ms, int entry)
{
    return kq_stringarray_getstring(ms->strings, entry);
}

// The public functions pass their own __func__ as operation, so a line reads, for instance,
// "Macroscript warning: kq_macroscript_popint() stack empty".
void kq_macroscript_warning(const char *operation, const char *what)
{
    char line[kq_macroscript_linesize];
    kq_str_copy(line, "Macroscript warning: ");
    kq_str_append(line, operation);
    kq_str_append(line, "() ");
    kq_str_append(line, what);
    kq_winbox_printconsol(line);
}

// The value word of each kind: an int or a float fills the low word, so
// the other 32-bit kind reads its bit pattern.
kq_uzovvar kq_macroscript_wordint(int v)
{
    kq_uzovvar w{};
    // Written through the long member so that the sign extends over the whole word: -1 stored as
    // an int also reads as -1 through the long member.
    w.l = v;
    return w;
}
kq_uzovvar kq_macroscript_wordfloat(float v)
{
    kq_uzovvar w{};
    w.f = v;
    return w;
}
kq_uzovvar kq_macroscript_wordlong(long v)
{
    kq_uzovvar w{};
    w.l = v;
    return w;
}

// A stack cell read as another kind: floats truncated toward zero, the
// others converted.
template <typename T> T kq_macroscript_read(const kq_tmacrostackcell &c)
{
    // Converts by the kind recorded in the cell, so a pushed int 7 pops as 7.0f and a pushed 3.7f
    // pops as the int 3. A long read as an int keeps its low 32 bits: 4294967297 gives 1.
    if constexpr (std::is_same_v<T, float>) {
        if (c.type == kq_macroscript_typefloat)
            return c.value.f;
        return c.type == kq_macroscript_typeint ? static_cast<float>(c.value.i) : static_cast<float>(c.value.l);
    } else {
        long v = 0;
        // The float is converted directly to the width asked for; long and pointer reads share the
        // wider conversion.
        if (c.type == kq_macroscript_typefloat)
            v = std::is_same_v<T, int> ? kq_zov_floattoint(c.value.f) : kq_zov_floattolong(c.value.f);
        else
            v = c.type == kq_macroscript_typeint ? c.value.i : c.value.l;
        // Pointers travel through long on the stack. The cast back is chosen at compile time
        // because static_cast cannot turn a long into a pointer.
        if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<T>(v);
        else
            return static_cast<T>(v);
    }
}

// Pairs each value with its kind so that kq_macroscript_read can convert it later. Pointers are
// recorded as long, so a cell does not tell whether it was pushed as an address. The cast to long
// compiles only where long is wide enough for a pointer.
template <typename T> kq_tmacrostackcell kq_macroscript_make(T v)
{
    if constexpr (std::is_same_v<T, int>)
        return {kq_macroscript_typeint, kq_macroscript_wordint(v)};
    else if constexpr (std::is_same_v<T, float>)
        return {kq_macroscript_typefloat, kq_macroscript_wordfloat(v)};
    else if constexpr (std::is_pointer_v<T>)
        return {kq_macroscript_typelong, kq_macroscript_wordlong(reinterpret_cast<long>(v))};
    else
        return {kq_macroscript_typelong, kq_macroscript_wordlong(v)};
}

// The list's cell count is the capacity, and stackdepth says how many cells are in use. Pushing
// writes at stackdepth and then raises it.
template <typename T> void kq_macroscript_push(kq_tmacroscript *ms, T v, const char *operation)
{
    if (ms == nullptr)
        return;
    const int capacity = kq_xarray_getnbcell(ms->stack);
    if (ms->stackdepth >= capacity) {
        // Going past the capacity is not an error: the notice appears only in debug mode, and the
        // stack then grows.
        if (kq_sys_getdebugmode() != 0)
            kq_macroscript_warning(operation, "stack overflow");
        // Adds as many cells as there are, so the capacity doubles, or becomes 1 from an empty
        // list. They go in at the end, which leaves the values in use where they are. If the
        // insertion fails the value is dropped and the depth stays unchanged.
        if (kq_xarray_insertblockdebug(ms->stack, capacity, capacity > 0 ? capacity : 1, __FILE__, __LINE__) ==
            nullptr)
            return;
    }
    *kq_macroscript_cell<kq_tmacrostackcell>(ms->stack, ms->stackdepth) = kq_macroscript_make(v);
    ms->stackdepth++;
}

template <typename T> T kq_macroscript_pop(kq_tmacroscript *ms, const char *operation)
{
    if (ms == nullptr)
        return T{};
    // Popping an empty stack warns whatever the debug mode and yields 0, 0.0f or null, with the
    // depth left at 0.
    if (ms->stackdepth <= 0) {
        kq_macroscript_warning(operation, "stack empty");
        return T{};
    }
    // Only the depth goes down. The cell stays in the list, still holding its value, until a later
    // push overwrites it.
    ms->stackdepth--;
    return kq_macroscript_read<T>(*kq_macroscript_cell<kq_tmacrostackcell>(ms->stack, ms->stackdepth));
}

// The cell at a position from the top; null (with the warning) outside.
kq_tmacrostackcell *kq_macroscript_at(kq_tmacroscript *ms, int position, const char *operation)
{
    if (ms == nullptr)
        return nullptr;
    // Position 0 is the top. After pushing 10, 20 and 30 the depth is 3, so position 0 is cell 2
    // (30), position 2 is cell 0 (10), and position 3 gives -1 and the warning.
    const int index = ms->stackdepth - 1 - position;
    // A negative position needs its own test: it would point above the depth at a cell that may
    // well exist in the list, so kq_macroscript_cell would not reject it.
    if (position < 0 || index < 0) {
        kq_macroscript_warning(operation, "index out of stack");
        return nullptr;
    }
    return kq_macroscript_cell<kq_tmacrostackcell>(ms->stack, index);
}

template <typename T> T kq_macroscript_get(kq_tmacroscript *ms, int position, const char *operation)
{
    const kq_tmacrostackcell *c = kq_macroscript_at(ms, position, operation);
    return c != nullptr ? kq_macroscript_read<T>(*c) : T{};
}

// Overwrites the cell's kind along with its value, so setting a float over an int makes it a float
// cell. The depth does not change.
template <typename T> void kq_macroscript_set(kq_tmacroscript *ms, int position, T v, const char *operation)
{
    if (kq_tmacrostackcell *c = kq_macroscript_at(ms, position, operation))
        *c = kq_macroscript_make(v);
}

// The parameter lists are reachable only through the instruction cells, so they are freed before
// the list that holds those cells.
void kq_macroscript_freeinstructions(kq_txarray *list)
{
    for (int i = 0, n = kq_xarray_getnbcell(list); i < n; i++)
        kq_xarray_freedebug(kq_macroscript_cell<kq_tmacroinstruction>(list, i)->parameters, __FILE__, __LINE__);
    kq_xarray_freedebug(list, __FILE__, __LINE__);
}

} // namespace

// ---- lifecycle and header ----

kq_tmacroscript *kq_macroscript_new()
{
    auto *ms = static_cast<kq_tmacroscript *>(
        kq_mem_clearallocdebug(static_cast<int>(sizeof(kq_tmacroscript)), __FILE__, __LINE__));
    if (ms == nullptr)
        return nullptr;
    ms->instructions = kq_macroscript_newlist<kq_tmacroinstruction>();
    ms->stack = kq_macroscript_newlist<kq_tmacrostackcell>();
    ms->variables = kq_macroscript_newlist<kq_tmacrovariable>();
    ms->strings = kq_stringarray_new();
    // The stack is filled with cells up front, so its cell count is a capacity from the start;
    // stackdepth stays 0 from the cleared record.
    if (ms->stack != nullptr)
        kq_xarray_insertblockdebug(ms->stack, 0, kq_macroscript_stackcapacity, __FILE__, __LINE__);
    // Comparing the cell count also catches a stack that was made but could not be filled. A
    // partly built script goes through the normal free.
    if (ms->instructions == nullptr || ms->variables == nullptr || ms->strings == nullptr ||
        kq_xarray_getnbcell(ms->stack) != kq_macroscript_stackcapacity) {
        kq_macroscript_free(ms);
        return nullptr;
    }
    return ms;
}

kq_tmacroscript *kq_macroscript_load(const char *filename)
{
    // A size of 0 or less gives null, so an empty file does not produce an empty script.
    const int size = filename != nullptr ? kq_file_getsize(filename) : 0;
    if (size <= 0)
        return nullptr;
    kq_tmacroscript *ms = kq_macroscript_new();
    if (ms == nullptr)
        return nullptr;
    int handle = 0;
    kq_file_open(filename, &handle, 1);
    // kq_file_error is read straight after the open, before another file call can change it. The
    // script already made has to be freed on this way out.
    if (kq_file_error != 0) {
        kq_macroscript_free(ms);
        return nullptr;
    }
    char line[kq_macroscript_linesize];
    int position = 0;
    // Each line is inserted at the current count, that is, appended. A line without a first field
    // adds nothing, so instruction indexes can run behind the line numbers of the file.
    while (kq_zov_readline(handle, size, line, &position) == 0)
        kq_macroscript_insertinstruction(ms, line, kq_macroscript_getnbinstruction(ms));
    kq_file_close(handle);
    return ms;
}

kq_tmacroscript *kq_macroscript_copy(kq_tmacroscript *ms)
{
    if (ms == nullptr)
        return nullptr;
    // The record is cleared and not copied whole, so the reference count and parent link of the
    // original are not carried over.
    auto *c = static_cast<kq_tmacroscript *>(
        kq_mem_clearallocdebug(static_cast<int>(sizeof(kq_tmacroscript)), __FILE__, __LINE__));
    if (c == nullptr)
        return nullptr;
    std::memcpy(c->name, ms->name, sizeof c->name);
    // Goes together with the copied stack list, so the copy can pop the same values and continue
    // from the same top. Addresses held on the stack are copied as numbers and point at the same
    // objects.
    c->stackdepth = ms->stackdepth;
    c->instructions = kq_xarray_copydebug(ms->instructions, __FILE__, __LINE__);
    // The copied cells still point at the original's parameter lists.
    for (int i = 0, n = kq_xarray_getnbcell(c->instructions); i < n; i++) {
        kq_tmacroinstruction *in = kq_macroscript_cell<kq_tmacroinstruction>(c->instructions, i);
        // Gives the copy its own parameter lists. Without this step both scripts would free the
        // same lists, and a change to a parameter in one would show in the other.
        in->parameters = kq_xarray_copydebug(in->parameters, __FILE__, __LINE__);
    }
    c->stack = kq_xarray_copydebug(ms->stack, __FILE__, __LINE__);
    c->variables = kq_xarray_copydebug(ms->variables, __FILE__, __LINE__);
    c->strings = kq_stringarray_copy(ms->strings);
    return c;
}

void kq_macroscript_free(kq_tmacroscript *ms)
{
    // Only a negative count after the release tears the script down; while other references remain
    // the call just gives one up.
    if (ms == nullptr || kq_parentclass_release(ms) >= 0)
        return;
    // Comes before the lists are freed, so the script is still whole when the notification goes
    // out.
    kq_parentclass_notify(ms);
    kq_xarray_freedebug(ms->variables, __FILE__, __LINE__);
    kq_xarray_freedebug(ms->stack, __FILE__, __LINE__);
    kq_macroscript_freeinstructions(ms->instructions);
    kq_stringarray_free(ms->strings);
    kq_mem_deallocdebug(ms, __FILE__, __LINE__);
}

void kq_macroscript_addref(kq_tmacroscript *ms)
{
    kq_parentclass_addref(ms);
}

int kq_macroscript_getref(kq_tmacroscript *ms)
{
    return kq_parentclass_getref(ms);
}

void kq_macroscript_setparentclass(kq_tmacroscript *ms, void *value, kq_tparentcallback callback)
{
    kq_parentclass_setparentclass(ms, value, callback);
}

void *kq_macroscript_getparentclass(kq_tmacroscript *ms)
{
    return kq_parentclass_getparentclass(ms);
}

void kq_macroscript_setname(kq_tmacroscript *ms, const char *name)
{
    if (ms == nullptr || name == nullptr)
        return;
    int n = 0;
    // Copies at most kq_macroscript_namesize - 1 characters and cuts a longer name, leaving room
    // for the closing zero. A null name keeps the old one.
    for (; n < kq_macroscript_namesize - 1 && name[n] != 0; n++)
        ms->name[n] = name[n];
    ms->name[n] = 0;
}

char *kq_macroscript_getname(kq_tmacroscript *ms)
{
    return ms != nullptr ? ms->name : nullptr;
}

void kq_macroscript_optimize(kq_tmacroscript *ms)
{
    if (ms != nullptr)
        kq_stringarray_usehashlist(ms->strings, 0);
}

// ---- instructions ----

int kq_macroscript_getnbinstruction(kq_tmacroscript *ms)
{
    return ms != nullptr ? kq_xarray_getnbcell(ms->instructions) : 0;
}

void kq_macroscript_insertinstruction(kq_tmacroscript *ms, const char *line, int index)
{
    char field[kq_macroscript_linesize];
    // Field 0 is the instruction's name. It is looked for before anything is inserted, so a line
    // without one leaves the list unchanged.
    if (ms == nullptr || line == nullptr || kq_zov_getfield(field, line, 0) < 0)
        return;
    // An index equal to the count is allowed and appends; a smaller one moves the later
    // instructions up by one, so indexes kept elsewhere shift.
    if (index < 0 || index > kq_xarray_getnbcell(ms->instructions))
        return;
    auto *in = static_cast<kq_tmacroinstruction *>(kq_xarray_insertcelldebug(ms->instructions, index, __FILE__, __LINE__));
    if (in == nullptr)
        return;
    // The name must be stored before the loop, which reuses field for the parameters.
    in->name = kq_stringarray_insertstring(ms->strings, field);
    in->parameters = kq_macroscript_newlist<kq_tmacroparameter>();
    // Field n becomes parameter n - 1: a line of three fields gives the name and parameters 0 and
    // 1. Fields past kq_macroscript_maxparameter are ignored.
    for (int n = 1; n <= kq_macroscript_maxparameter && kq_zov_getfield(field, line, n) >= 0; n++) {
        auto *p = static_cast<kq_tmacroparameter *>(kq_xarray_insertcellenddebug(in->parameters, __FILE__, __LINE__));
        if (p == nullptr)
            return;
        p->text = kq_stringarray_insertstring(ms->strings, field);
        // All three numeric readings are made once here, so the getters need no parsing and the
        // caller may ask for any kind.
        p->intvalue = kq_str_dectoint(field);
        p->floatvalue = kq_str_dectofloat(field);
        p->longvalue = kq_str_dectolong(field);
    }
}

void kq_macroscript_deleteinstruction(kq_tmacroscript *ms, int index)
{
    kq_tmacroinstruction *in = kq_macroscript_instruction(ms, index);
    if (in == nullptr)
        return;
    // Freed first, because deleting the cell loses the only pointer to this list. The name and
    // parameter texts remain in the string array.
    kq_xarray_freedebug(in->parameters, __FILE__, __LINE__);
    kq_xarray_deletecelldebug(ms->instructions, index, __FILE__, __LINE__);
}

char *kq_macroscript_getinstructionname(kq_tmacroscript *ms, int index)
{
    kq_tmacroinstruction *in = kq_macroscript_instruction(ms, index);
    return in != nullptr ? kq_macroscript_text(ms, in->name) : nullptr;
}

void kq_macroscript_setinstructionname(kq_tmacroscript *ms, int index, const char *name)
{
    // The text is replaced under the entry number the cell already holds, so the cell itself is
    // not touched.
    if (kq_tmacroinstruction *in = kq_macroscript_instruction(ms, index); in != nullptr && name != nullptr)
        kq_stringarray_replacestring(ms->strings, in->name, name);
}

int kq_macroscript_getinstructionid(kq_tmacroscript *ms, int index)
{
    kq_tmacroinstruction *in = kq_macroscript_instruction(ms, index);
    return in != nullptr ? in->id : 0;
}

// Inserting an instruction does not assign an id; it is the caller's to set, and
// kq_macroscript_copy takes it along with the cell.
void kq_macroscript_setinstructionid(kq_tmacroscript *ms, int index, int id)
{
    if (kq_tmacroinstruction *in = kq_macroscript_instruction(ms, index))
        in->id = id;
}

int kq_macroscript_getnbparameter(kq_tmacroscript *ms, int index)
{
    kq_tmacroinstruction *in = kq_macroscript_instruction(ms, index);
    return in != nullptr ? kq_xarray_getnbcell(in->parameters) : 0;
}

// ---- parameters ----

char *kq_macroscript_getstringparameter(kq_tmacroscript *ms, int i, int n)
{
    kq_tmacroparameter *p = kq_macroscript_parameter(ms, i, n);
    return p != nullptr ? kq_macroscript_text(ms, p->text) : nullptr;
}

// Changes the text alone. The int, float and long values parsed at insertion stay, and have
// setters of their own.
void kq_macroscript_setstringparameter(kq_tmacroscript *ms, int i, int n, const char *text)
{
    if (kq_tmacroparameter *p = kq_macroscript_parameter(ms, i, n); p != nullptr && text != nullptr)
        kq_stringarray_replacestring(ms->strings, p->text, text);
}

int kq_macroscript_getintparameter(kq_tmacroscript *ms, int i, int n)
{
    kq_tmacroparameter *p = kq_macroscript_parameter(ms, i, n);
    return p != nullptr ? p->intvalue : 0;
}

// Independent of the other readings: after setting the int to 5, the text, float and long getters
// still return what they held before.
void kq_macroscript_setintparameter(kq_tmacroscript *ms, int i, int n, int value)
{
    if (kq_tmacroparameter *p = kq_macroscript_parameter(ms, i, n))
        p->intvalue = value;
}

float kq_macroscript_getfloatparameter(kq_tmacroscript *ms, int i, int n)
{
    kq_tmacroparameter *p = kq_macroscript_parameter(ms, i, n);
    return p != nullptr ? p->floatvalue : 0.0f;
}

void kq_macroscript_setfloatparameter(kq_tmacroscript *ms, int i, int n, float value)
{
    if (kq_tmacroparameter *p = kq_macroscript_parameter(ms, i, n))
        p->floatvalue = value;
}

long kq_macroscript_getlongparameter(kq_tmacroscript *ms, int i, int n)
{
    kq_tmacroparameter *p = kq_macroscript_parameter(ms, i, n);
    return p != nullptr ? p->longvalue : 0;
}

void kq_macroscript_setlongparameter(kq_tmacroscript *ms, int i, int n, long value)
{
    if (kq_tmacroparameter *p = kq_macroscript_parameter(ms, i, n))
        p->longvalue = value;
}

// Shares storage with the long value, so setting either one changes what both getters return.
void *kq_macroscript_getvoidparameter(kq_tmacroscript *ms, int i, int n)
{
    return reinterpret_cast<void *>(kq_macroscript_getlongparameter(ms, i, n));
}

void kq_macroscript_setvoidparameter(kq_tmacroscript *ms, int i, int n, void *value)
{
    kq_macroscript_setlongparameter(ms, i, n, reinterpret_cast<long>(value));
}

int kq_macroscript_getparameterid(kq_tmacroscript *ms, int i, int n)
{
    kq_tmacroparameter *p = kq_macroscript_parameter(ms, i, n);
    return p != nullptr ? p->id : 0;
}

void kq_macroscript_setparameterid(kq_tmacroscript *ms, int i, int n, int id)
{
    if (kq_tmacroparameter *p = kq_macroscript_parameter(ms, i, n))
        p->id = id;
}

// ---- stack ----

int kq_macroscript_getstacksize(kq_tmacroscript *ms)
{
    // The number of values pushed, not the capacity of the list behind it.
    return ms != nullptr ? ms->stackdepth : 0;
}

void kq_macroscript_pushint(kq_tmacroscript *ms, int value)
{
    kq_macroscript_push(ms, value, __func__);
}

void kq_macroscript_pushfloat(kq_tmacroscript *ms, float value)
{
    kq_macroscript_push(ms, value, __func__);
}

void kq_macroscript_pushlong(kq_tmacroscript *ms, long value)
{
    kq_macroscript_push(ms, value, __func__);
}

void kq_macroscript_pushvoid(kq_tmacroscript *ms, void *value)
{
    kq_macroscript_push(ms, value, __func__);
}

// Takes the top value whatever kind it was pushed as, converting it to int. A stack that may be
// empty is better tested with kq_macroscript_getstacksize first, since the 0 given then looks like
// a pushed 0.
int kq_macroscript_popint(kq_tmacroscript *ms)
{
    return kq_macroscript_pop<int>(ms, __func__);
}

float kq_macroscript_popfloat(kq_tmacroscript *ms)
{
    return kq_macroscript_pop<float>(ms, __func__);
}

long kq_macroscript_poplong(kq_tmacroscript *ms)
{
    return kq_macroscript_pop<long>(ms, __func__);
}

void *kq_macroscript_popvoid(kq_tmacroscript *ms)
{
    return kq_macroscript_pop<void *>(ms, __func__);
}

// Reads without removing, so the positions of the other values stay valid. Each push or pop shifts
// them by one, as they count from the top.
int kq_macroscript_getint(kq_tmacroscript *ms, int position)
{
    return kq_macroscript_get<int>(ms, position, __func__);
}

float kq_macroscript_getfloat(kq_tmacroscript *ms, int position)
{
    return kq_macroscript_get<float>(ms, position, __func__);
}

long kq_macroscript_getlong(kq_tmacroscript *ms, int position)
{
    return kq_macroscript_get<long>(ms, position, __func__);
}

void *kq_macroscript_getvoid(kq_tmacroscript *ms, int position)
{
    return kq_macroscript_get<void *>(ms, position, __func__);
}

void kq_macroscript_setint(kq_tmacroscript *ms, int position, int value)
{
    kq_macroscript_set(ms, position, value, __func__);
}

void kq_macroscript_setfloat(kq_tmacroscript *ms, int position, float value)
{
    kq_macroscript_set(ms, position, value, __func__);
}

void kq_macroscript_setlong(kq_tmacroscript *ms, int position, long value)
{
    kq_macroscript_set(ms, position, value, __func__);
}

void kq_macroscript_setvoid(kq_tmacroscript *ms, int position, void *value)
{
    kq_macroscript_set(ms, position, value, __func__);
}

// ---- variables ----

int kq_macroscript_getnbvar(kq_tmacroscript *ms)
{
    return ms != nullptr ? kq_xarray_getnbcell(ms->variables) : 0;
}

int kq_macroscript_getnamedvar(kq_tmacroscript *ms, const char *name)
{
    if (ms == nullptr || name == nullptr)
        return -1;
    // A linear search through the names, so looking up once and keeping the index is cheaper than
    // asking by name each time. Indexes stay valid because variables are only ever appended here.
    for (int v = 0, n = kq_xarray_getnbcell(ms->variables); v < n; v++)
        if (kq_str_cmpcase(kq_macroscript_text(ms, kq_macroscript_variable(ms, v)->name), name) == 0)
            return v;
    return -1;
}

int kq_macroscript_insertvar(kq_tmacroscript *ms, const char *name)
{
    if (ms == nullptr || name == nullptr)
        return -1;
    // Inserting a known name returns its existing index and leaves its value alone, so a name is
    // listed once and repeated declarations do no harm.
    const int found = kq_macroscript_getnamedvar(ms, name);
    if (found >= 0)
        return found;
    auto *v = static_cast<kq_tmacrovariable *>(kq_xarray_insertcellenddebug(ms->variables, __FILE__, __LINE__));
    if (v == nullptr)
        return -1;
    v->name = kq_stringarray_insertstring(ms->strings, name);
    // The new cell was added at the end, so its index is the count less one: the first variable
    // gets 0.
    return kq_xarray_getnbcell(ms->variables) - 1;
}

char *kq_macroscript_getvarname(kq_tmacroscript *ms, int var)
{
    kq_tmacrovariable *v = kq_macroscript_variable(ms, var);
    return v != nullptr ? kq_macroscript_text(ms, v->name) : nullptr;
}

// Variables record no kind, so this reads the stored word as it is and converts nothing. After
// setting the float 1.0f it gives 1065353216, the bit pattern 0x3f800000, where a stack cell would
// give 1.
int kq_macroscript_getvarint(kq_tmacroscript *ms, int var)
{
    kq_tmacrovariable *v = kq_macroscript_variable(ms, var);
    return v != nullptr ? v->value.i : 0;
}

void kq_macroscript_setvarint(kq_tmacroscript *ms, int var, int value)
{
    if (kq_tmacrovariable *v = kq_macroscript_variable(ms, var))
        v->value = kq_macroscript_wordint(value);
}

float kq_macroscript_getvarfloat(kq_tmacroscript *ms, int var)
{
    kq_tmacrovariable *v = kq_macroscript_variable(ms, var);
    return v != nullptr ? v->value.f : 0.0f;
}

// Must be read back with the float getter to get the same number, as no kind is kept with the
// word.
void kq_macroscript_setvarfloat(kq_tmacroscript *ms, int var, float value)
{
    if (kq_tmacrovariable *v = kq_macroscript_variable(ms, var))
        v->value = kq_macroscript_wordfloat(value);
}

long kq_macroscript_getvarlong(kq_tmacroscript *ms, int var)
{
    kq_tmacrovariable *v = kq_macroscript_variable(ms, var);
    return v != nullptr ? v->value.l : 0;
}

void kq_macroscript_setvarlong(kq_tmacroscript *ms, int var, long value)
{
    if (kq_tmacrovariable *v = kq_macroscript_variable(ms, var))
        v->value = kq_macroscript_wordlong(value);
}

// Goes through the long accessor, so an unknown variable gives 0 converted to a null pointer.
void *kq_macroscript_getvarvoid(kq_tmacroscript *ms, int var)
{
    return reinterpret_cast<void *>(kq_macroscript_getvarlong(ms, var));
}

void kq_macroscript_setvarvoid(kq_tmacroscript *ms, int var, void *value)
{
    kq_macroscript_setvarlong(ms, var, reinterpret_cast<long>(value));
}
