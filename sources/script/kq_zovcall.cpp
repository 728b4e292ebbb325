/*
 * Connects native code with scripts: it reads and writes the arguments of the native call in
 * progress, patches call targets and constants in a class, finds labels and variables by name, and
 * serves the data stack and the clone buffers. The typed and text argument accessors use the
 * plugin slots while a plugin argument is set, otherwise the operands of the thread's current
 * instruction. Stack cells and clone elements are wrapped in temporary operands, so that the
 * interpreter's own typed accessors do their conversions. All of it works on one global thread and
 * container.
 */
#include "kq_zovcall.h"

#include "kq_plugin.h"
#include "kq_str.h"
#include "kq_stringarray.h"
#include "kq_zov.h"
#include "kq_zovexec.h"

namespace {

kq_tzovthread &T = ptr_tzovthread;
kq_tzovcontainer &C = ptr_tzovcontainer;

// Copies at most 511 characters of text into out, always terminated.
void copytext(char *out, const char *text)
{
    // out needs room for kq_str_maxlength + 1 bytes: a text that reaches the limit is cut and the
    // terminator goes right after it.
    int n = 0;
    while (n < kq_str_maxlength && text[n] != 0) {
        out[n] = text[n];
        n++;
    }
    out[n] = 0;
}

// The typed and text accessors test this first, so plugin slots win over script operands even
// while a script is running.
bool inplugin()
{
    return C.pluginargument != 0;
}

// Text of pointer slot i; -1 with out untouched when the slot is null.
int slotstring(int i, char *out)
{
    const char *text = static_cast<const char *>(kq_plugin_callbackgetvoidparameter(i));
    if (text == nullptr)
        return -1;
    copytext(out, text);
    return 0;
}

// Argument i of the native call being executed: operand i + 1, null for an
// index outside the call's arguments.
const kq_tzovoperand *argumentof(int i)
{
    const kq_tzovinstruction *ins = T.instruction;
    // Operand 0 is not an argument. With nboperand 3 the arguments are 0 and 1: i = 1 gives
    // operand + 2, and i = 2 is refused because 2 >= 3 - 1.
    if (ins == nullptr || ins->operand == nullptr || i < 0 || i >= ins->nboperand - 1)
        return nullptr;
    return ins->operand + i + 1;
}

const char *sourcetext(const kq_tzovoperand *op)
{
    // Gives the operand as it was written in the script. A missing entry becomes an empty text, so
    // callers need no null test.
    const char *text = kq_stringarray_getstring(T.cls->symbols, op->symbol);
    return text != nullptr ? text : "";
}

// An int or float is 4 bytes here and cannot hold an address: only a
// long-class operand is read as a text pointer.
bool holdsaddress(const kq_tzovoperand *op)
{
    return kq_zov_execgetparamtype(op) == kq_zov_typelong;
}

// script reads an operand and slot reads a plugin slot; both are fixed at compile time. In a
// plugin the result is 0 whatever the slot held. In a script an invalid index stores V{} and gives
// -1, while with no script running out is left alone.
template <typename V, V (*script)(const kq_tzovoperand *), V (*slot)(int)> int getargument(int i, V *out)
{
    if (out == nullptr)
        return -1;
    if (inplugin()) {
        *out = slot(i);
        return 0;
    }
    if (kq_zov_isrunning() == 0)
        return -1;
    const kq_tzovoperand *op = argumentof(i);
    if (op == nullptr) {
        *out = V{};
        return -1;
    }
    *out = script(op);
    return 0;
}

template <typename V, void (*script)(const kq_tzovoperand *, V), int (*slot)(int, V)> int setargument(int i, V v)
{
    // The comma drops the slot setter's own result, so a write in a plugin reports 0 whatever the
    // setter answered.
    if (inplugin())
        return slot(i, v), 0;
    if (kq_zov_isrunning() == 0)
        return -1;
    const kq_tzovoperand *op = argumentof(i);
    if (op == nullptr)
        return -1;
    script(op, v);
    return 0;
}

// The text getters' common steps: the operand, or -1 with out left as it
// is (no script) or emptied (invalid index).
const kq_tzovoperand *textargument(int i, char *out)
{
    if (kq_zov_isrunning() == 0)
        return nullptr;
    const kq_tzovoperand *op = argumentof(i);
    if (op == nullptr)
        out[0] = 0;
    return op;
}

// prefix must be lower case, since only text is folded: "String::" matches "string::". A text
// shorter than prefix fails at its terminator, so the loop does not read past it.
bool hasprefix(const char *text, const char *prefix)
{
    for (; *prefix != 0; text++, prefix++) {
        char c = *text >= 'A' && *text <= 'Z' ? static_cast<char>(*text + 32) : *text;
        if (c != *prefix)
            return false;
    }
    return true;
}

} // namespace

// ---- argument accessors ----

int kq_zov_getargumentint(int i, int *out)
{
    return getargument<int, kq_zov_execgetparamint, kq_plugin_callbackgetintparameter>(i, out);
}

int kq_zov_getargumentfloat(int i, float *out)
{
    return getargument<float, kq_zov_execgetparamfloat, kq_plugin_callbackgetfloatparameter>(i, out);
}

int kq_zov_getargumentlong(int i, long *out)
{
    return getargument<long, kq_zov_execgetparamlong, kq_plugin_callbackgetlongparameter>(i, out);
}

int kq_zov_getargumentvoid(int i, void **out)
{
    return getargument<void *, kq_zov_execgetparamvoid, kq_plugin_callbackgetvoidparameter>(i, out);
}

int kq_zov_setargumentint(int i, int value)
{
    return setargument<int, kq_zov_execsetparamint, kq_plugin_callbacksetintparameter>(i, value);
}

int kq_zov_setargumentfloat(int i, float value)
{
    return setargument<float, kq_zov_execsetparamfloat, kq_plugin_callbacksetfloatparameter>(i, value);
}

int kq_zov_setargumentlong(int i, long value)
{
    return setargument<long, kq_zov_execsetparamlong, kq_plugin_callbacksetlongparameter>(i, value);
}

int kq_zov_setargumentvoid(int i, void *value)
{
    return setargument<void *, kq_zov_execsetparamvoid, kq_plugin_callbacksetvoidparameter>(i, value);
}

int kq_zov_getargumentstring(int i, char *out)
{
    if (out == nullptr)
        return -1;
    if (inplugin())
        return slotstring(i, out);
    const kq_tzovoperand *op = textargument(i, out);
    if (op == nullptr)
        return -1;
    // A long-class operand with a non-null value is followed as the address of a text. An int, a
    // float or a null pointer falls back to the operand's source text.
    const char *text = holdsaddress(op) ? static_cast<const char *>(kq_zov_execgetparamvoid(op)) : nullptr;
    copytext(out, text != nullptr ? text : sourcetext(op));
    return 0;
}

// In a script this never follows a pointer, even for a long-class operand: the result is the
// source text without a leading string::, so "string::hello" gives "hello".
int kq_zov_getargumentstringonly(int i, char *out)
{
    if (out == nullptr)
        return -1;
    if (inplugin())
        return slotstring(i, out);
    const kq_tzovoperand *op = textargument(i, out);
    if (op == nullptr)
        return -1;
    constexpr const char *prefix = "string::";
    constexpr int prefixsize = 8;
    const char *text = sourcetext(op);
    if (kq_str_getsize(text) >= prefixsize && hasprefix(text, prefix))
        text += prefixsize;
    copytext(out, text);
    return 0;
}

int kq_zov_getargument(int i, kq_uzovvar *out)
{
    if (out == nullptr || kq_zov_isrunning() == 0)
        return -1;
    const kq_tzovoperand *op = argumentof(i);
    if (op == nullptr) {
        out->l = 0;
        return -1;
    }
    // A negative kind means that l is the value itself. Otherwise l is the address of a variable,
    // whose whole value is copied with no conversion by type.
    if (op->kind < 0)
        out->l = op->l;
    else
        *out = *reinterpret_cast<const kq_uzovvar *>(op->l);
    return 0;
}

int kq_zov_setargument(int i, int word0, int word1)
{
    if (kq_zov_isrunning() == 0)
        return -1;
    const kq_tzovoperand *op = argumentof(i);
    if (op == nullptr)
        return -1;
    // Only an operand with a variable behind it can be written. For a constant both words are
    // dropped and the result is still 0.
    if (op->kind >= 0) {
        auto *v = reinterpret_cast<kq_uzovvar *>(op->l);
        v->w[0] = word0;
        v->w[1] = word1;
    }
    return 0;
}

// There is no plugin path here: without a running script the answer is -1, the same as for an
// invalid index.
int kq_zov_getargumenttype(int i)
{
    if (kq_zov_isrunning() == 0)
        return -1;
    const kq_tzovoperand *op = argumentof(i);
    return op != nullptr ? kq_zov_execgetparamtype(op) : -1;
}

// ---- binding call sites and named constants ----

namespace {

bool iscalltarget(const kq_tzovoperand *op)
{
    return op->kind == kq_zov_codenative;
}

// Call targets and class and label references are not values to replace.
bool isconstant(const kq_tzovoperand *op)
{
    return op->kind < 0 && op->kind != kq_zov_codenative && op->kind != kq_zov_codecallclass &&
           op->kind != kq_zov_codecalllabel;
}

// Every operand of cls whose source text is name (any case) and that the
// filter accepts gets the patch: a name may also be a variable or a label
// of the class, whose operands must keep their type and address.
template <typename Patch>
int patchnamed(kq_tzov *cls, const char *name, bool (*accepts)(const kq_tzovoperand *), Patch patch)
{
    kq_zov_fastchanged();
    if (cls == nullptr || name == nullptr)
        return -1;
    kq_tstringarray *symbols = cls->symbols;
    int patched = 0;
    // A walk never visits more entries than the table has.
    int guard = kq_stringarray_getnbstring(symbols);
    // The guard also ends the loop if the chain of equal names should lead back to itself.
    for (int k = kq_stringarray_getstringindexcase(symbols, name); k >= 0 && guard-- > 0;
         k = kq_stringarray_getnextstringindexcase(symbols, k)) {
        // A symbol entry records where its text was used: the user value is the instruction's
        // index, the user id the operand's position in it.
        int at = kq_stringarray_getuservalue(symbols, k);
        int position = kq_stringarray_getuserid(symbols, k);
        // The unsigned comparison refuses negative values as well: -1 becomes 4294967295, which is
        // never below the count.
        if (static_cast<unsigned>(at) >= static_cast<unsigned>(cls->nbinstruction))
            continue;
        kq_tzovinstruction &ins = cls->instructions[at];
        if (ins.operand == nullptr || static_cast<unsigned>(position) >= static_cast<unsigned>(ins.nboperand))
            continue;
        kq_tzovoperand *op = ins.operand + position;
        if (!accepts(op))
            continue;
        patch(op);
        patched++;
    }
    return patched > 0 ? 0 : -1;
}

// With a null class the function goes into the plugin callback table under its name. The result is
// then -1 all the same, because no operand was patched.
int registerfunction(kq_tzov *cls, const char *name, kq_tpluginfunction function, int code, int form)
{
    if (cls == nullptr) {
        if (name != nullptr)
            kq_plugin_callbackinsert(name, function, 0);
        return -1;
    }
    return patchnamed(cls, name, iscalltarget, [&](kq_tzovoperand *op) {
        // The operand becomes a call record: i is the result code, l the function's address, and
        // memberoffset tells a void thunk from a long one that has the same code.
        op->i = code;
        op->f = 0.0f;
        op->l = reinterpret_cast<long>(function);
        op->memberoffset = form;
    });
}

int modifyconst(kq_tzov *cls, const char *name, int i, float f, long l)
{
    return patchnamed(cls, name, isconstant, [&](kq_tzovoperand *op) {
        op->i = i;
        op->f = f;
        op->l = l;
    });
}

} // namespace

int kq_zov_registerintfunction(kq_tzov *cls, const char *name, kq_tzovintfunction function)
{
    // All thunks are stored through one common pointer type. C++ requires a cast back to the real
    // type before the call, so the result code must match the function registered.
    return registerfunction(cls, name, reinterpret_cast<kq_tpluginfunction>(function), kq_zov_resultint, 0);
}

int kq_zov_registerfloatfunction(kq_tzov *cls, const char *name, kq_tzovfloatfunction function)
{
    return registerfunction(cls, name, reinterpret_cast<kq_tpluginfunction>(function), kq_zov_resultfloat, 0);
}

int kq_zov_registerlongfunction(kq_tzov *cls, const char *name, kq_tzovlongfunction function)
{
    return registerfunction(cls, name, reinterpret_cast<kq_tpluginfunction>(function), kq_zov_resultlong, 0);
}

int kq_zov_registervoidfunction(kq_tzov *cls, const char *name, kq_tzovvoidfunction function)
{
    return registerfunction(cls, name, reinterpret_cast<kq_tpluginfunction>(function), kq_zov_resultlong,
                            kq_zov_calltargetvoid);
}

int kq_zov_modifyconstint(kq_tzov *cls, const char *name, int v)
{
    return modifyconst(cls, name, v, static_cast<float>(v), v);
}

int kq_zov_modifyconstfloat(kq_tzov *cls, const char *name, float x)
{
    // The helpers are used instead of plain casts, which C++ leaves undefined for NaN and for
    // floats outside the target's range.
    return modifyconst(cls, name, kq_zov_floattoint(x), x, kq_zov_floattolong(x));
}

int kq_zov_modifyconstlong(kq_tzov *cls, const char *name, long v)
{
    // The int form keeps the low 32 bits: 4294967301 stores i = 5, while l holds the full value
    // and f a rounded one.
    return modifyconst(cls, name, static_cast<int32_t>(v), static_cast<float>(v), v);
}

int kq_zov_modifyconstvoid(kq_tzov *cls, const char *name, void *p)
{
    auto v = reinterpret_cast<long>(p);
    // Only the long form can give the address back, since the other two lose bits.
    return modifyconst(cls, name, static_cast<int32_t>(v), static_cast<float>(v), v);
}

// ---- labels and variables by name ----

int kq_zov_getlabeladress(kq_tzov *cls, const char *name)
{
    if (cls == nullptr || name == nullptr || cls->labels == nullptr)
        return -1;
    int k = kq_stringarray_getstringindexcase(cls->labelnames, name);
    // labelnames and labels run in parallel, so the index of a name is also the index of its
    // address.
    return k >= 0 && k < cls->nblabel ? cls->labels[k].address : -1;
}

namespace {

// The global index of "<class>::name", -1 when there is none.
int ownvariable(kq_tzov *cls, const char *name)
{
    kq_tstr full;
    kq_str_copy(full, cls->name);
    kq_str_append(full, "::");
    kq_str_append(full, name);
    int k = kq_stringarray_getstringindexcase(C.variablenames, full);
    // A miss comes back from the lookup as -1, passes this test and is returned unchanged.
    return k < C.nbvariable ? k : -1;
}

} // namespace

int kq_zov_getnamedvariable(kq_tzov *cls, const char *name)
{
    if (cls == nullptr || name == nullptr)
        return -1;
    // The class's own variable hides a global one of the same name. A name that is already
    // qualified is found by the second lookup: "other::x" asked from class main fails as
    // "main::other::x" and is then tried as written.
    int k = ownvariable(cls, name);
    if (k < 0)
        k = kq_stringarray_getstringindexcase(C.variablenames, name);
    return k < C.nbvariable ? k : -1;
}

int kq_zov_getvariabletype(kq_tzov *cls, const char *name)
{
    int k = kq_zov_getnamedvariable(cls, name);
    return k >= 0 ? kq_zov_getindexedvariabletype(k) : -1;
}

int kq_zov_getnamedclonedvar(kq_tzov *cls, const char *name)
{
    if (cls == nullptr || name == nullptr)
        return -1;
    int k = ownvariable(cls, name);
    if (k < 0 || cls->variables == nullptr)
        return -1;
    // The result is the position that the clone element functions take, not the global index: with
    // variables {7, 9, 12} and k = 9 it is 1.
    for (int i = 0; i < cls->nbvariable; i++)
        if (cls->variables[i] == k)
            return i;
    return -1;
}

// ---- the data stack ----

namespace {

int push(int type, kq_uzovvar value, const char *warning)
{
    if (C.nbclass == 0)
        return -1;
    if (C.stackdatadepth >= C.stackdatacapacity) {
        // The step is a quarter of the capacity but at least 1: 100 gives 25 and 3 gives 1, so a
        // tiny or empty stack can still grow.
        int quarter = C.stackdatacapacity / 4;
        kq_zov_growstackdata(quarter > 0 ? quarter : 1, warning, nullptr, 0);
        // Success is judged by the capacity itself. If the stack is still full the value is
        // dropped, and nothing is written past the end.
        if (C.stackdatadepth >= C.stackdatacapacity)
            return -1;
    }
    // The cell is looked up only now, because growing may have moved the array.
    kq_tzovstackdata &cell = C.stackdata[C.stackdatadepth++];
    cell.type = type;
    cell.value = value;
    return 0;
}

// The top cell, or null (with the error) when the stack is empty.
const kq_tzovstackdata *pop(const char *error)
{
    if (C.stackdatadepth <= 0) {
        kq_zov_printerror(error, nullptr, 0);
        return nullptr;
    }
    // The cell stays in the array after the depth drops, so the pointer holds only until the next
    // push reuses it. Callers read it at once.
    return &C.stackdata[--C.stackdatadepth];
}

// A cell read as a variable of its type, with the interpreter's conversions.
kq_tzovoperand celloperand(const kq_tzovstackdata *cell)
{
    // The operand points at the cell's value instead of copying it, so it must be used before the
    // cell is overwritten.
    return kq_tzovoperand{0, 0, cell->type, 0.0f, reinterpret_cast<long>(&cell->value), 0, 0};
}

template <typename V, V (*read)(const kq_tzovoperand *)> int popvalue(V *out, const char *error)
{
    if (C.nbclass == 0)
        return -1;
    const kq_tzovstackdata *cell = pop(error);
    if (cell == nullptr) {
        if (out != nullptr)
            *out = V{};
        return -1;
    }
    // A null out just discards the top cell. A cell whose type is outside 0 to kq_zov_typelong is
    // removed too and gives 0, but out keeps its old content; the unsigned test covers negative
    // types.
    if (out != nullptr && static_cast<unsigned>(cell->type) <= kq_zov_typelong) {
        kq_tzovoperand op = celloperand(cell);
        *out = read(&op);
    }
    return 0;
}

kq_uzovvar word(long v)
{
    kq_uzovvar u{};
    u.l = v;
    return u;
}

} // namespace

int kq_zov_pushint(int v)
{
    // The int is widened with its sign, so -1 reads as -1 both as an int and as a long.
    return push(kq_zov_typeint, word(v), "Warning: kq_zov_pushint() stackdata overflow");
}

int kq_zov_pushfloat(float x)
{
    kq_uzovvar u{};
    // The float is stored in its own form. Passing it through word() would convert it to a long
    // and turn 2.5 into 2.
    u.f = x;
    return push(kq_zov_typefloat, u, "Warning: kq_zov_pushfloat() stackdata overflow");
}

int kq_zov_pushlong(long v)
{
    return push(kq_zov_typelong, word(v), "Warning: kq_zov_pushlong() stackdata overflow");
}

int kq_zov_pushvoid(void *p)
{
    return push(kq_zov_typelong, word(reinterpret_cast<long>(p)), "Warning: kq_zov_pushvoid() stackdata overflow");
}

int kq_zov_popint(int *out)
{
    return popvalue<int, kq_zov_execgetparamint>(out, "Error: kq_zov_popint() stackdata empty");
}

int kq_zov_popfloat(float *out)
{
    return popvalue<float, kq_zov_execgetparamfloat>(out, "Error: kq_zov_popfloat() stackdata empty");
}

int kq_zov_poplong(long *out)
{
    return popvalue<long, kq_zov_execgetparamlong>(out, "Error: kq_zov_poplong() stackdata empty");
}

int kq_zov_popvoid(void **out)
{
    return popvalue<void *, kq_zov_execgetparamvoid>(out, "Error: kq_zov_popvoid() stackdata empty");
}

// ---- clone buffers ----

namespace {

// A null class or one without a variable list counts as 0 variables, which makes its buffer size 0
// and every element index invalid.
int clonecount(const kq_tzov *cls)
{
    return cls != nullptr && cls->variables != nullptr ? cls->nbvariable : 0;
}

// The variable of own variable i, null when the list names none.
kq_tzovvariable *ownof(const kq_tzov *cls, int i)
{
    // i is not checked here: callers keep it below clonecount(), which also ensures that the list
    // exists.
    int k = cls->variables[i];
    return static_cast<unsigned>(k) < static_cast<unsigned>(C.nbvariable) ? C.variables + k : nullptr;
}

// Element i read or written as a variable of own variable i's type; a
// negative index lies before the buffer and counts as outside it.
bool elementof(const kq_tzov *cls, const kq_uzovvar *buffer, int i, kq_tzovoperand *op)
{
    if (buffer == nullptr || static_cast<unsigned>(i) >= static_cast<unsigned>(clonecount(cls)))
        return false;
    // The type comes from the live variable in the container, since the buffer holds bare values
    // without types.
    const kq_tzovvariable *v = ownof(cls, i);
    if (v == nullptr)
        return false;
    *op = kq_tzovoperand{0, 0, v->type, 0.0f, reinterpret_cast<long>(buffer + i), 0, 0};
    return true;
}

template <typename V, V (*read)(const kq_tzovoperand *)> V getelement(kq_tzov *cls, const kq_uzovvar *buffer, int i)
{
    kq_tzovoperand op;
    return elementof(cls, buffer, i, &op) ? read(&op) : V{};
}

template <typename V, void (*write)(const kq_tzovoperand *, V)>
int setelement(kq_tzov *cls, kq_uzovvar *buffer, int i, V v)
{
    kq_tzovoperand op;
    // The result is 0 whether or not something was written, so a bad index cannot be told from it.
    if (elementof(cls, buffer, i, &op))
        write(&op, v);
    return 0;
}

// restore: buffer into the variables; keeplong leaves type-2 variables.
int copyclone(kq_tzov *cls, kq_uzovvar *out, const kq_uzovvar *in, bool keeplong)
{
    // A non-null out saves the variables and ignores in. A null out restores them from in, which
    // must then be valid.
    int n = clonecount(cls);
    for (int i = 0; i < n; i++) {
        kq_tzovvariable *v = ownof(cls, i);
        // A skipped entry still uses up its position, so the later elements stay in line with the
        // class's list.
        if (v == nullptr)
            continue;
        if (out != nullptr)
            out[i] = v->value;
        else if (!keeplong || v->type != kq_zov_typelong)
            v->value = in[i];
    }
    return 0;
}

} // namespace

int kq_zov_getsizeclonedvar(kq_tzov *cls)
{
    return clonecount(cls) * static_cast<int>(sizeof(kq_uzovvar));
}

int kq_zov_getnbclonedvar(kq_tzov *cls)
{
    return clonecount(cls);
}

int kq_zov_clonevar(kq_tzov *cls, kq_uzovvar *buffer)
{
    // A null buffer has to stop here: copyclone() would take a null out as a request to restore
    // and read through the null in.
    return buffer != nullptr ? copyclone(cls, buffer, nullptr, false) : 0;
}

int kq_zov_restoreclonedvar(kq_tzov *cls, const kq_uzovvar *buffer)
{
    return buffer != nullptr ? copyclone(cls, nullptr, buffer, false) : 0;
}

int kq_zov_restorenovoidclonedvar(kq_tzov *cls, const kq_uzovvar *buffer)
{
    // The test is on the type alone, so a plain number held in a long variable is kept as well.
    return buffer != nullptr ? copyclone(cls, nullptr, buffer, true) : 0;
}

int kq_zov_getclonedvarint(kq_tzov *cls, const kq_uzovvar *buffer, int i)
{
    return getelement<int, kq_zov_execgetparamint>(cls, buffer, i);
}

float kq_zov_getclonedvarfloat(kq_tzov *cls, const kq_uzovvar *buffer, int i)
{
    return getelement<float, kq_zov_execgetparamfloat>(cls, buffer, i);
}

long kq_zov_getclonedvarlong(kq_tzov *cls, const kq_uzovvar *buffer, int i)
{
    return getelement<long, kq_zov_execgetparamlong>(cls, buffer, i);
}

void *kq_zov_getclonedvarvoid(kq_tzov *cls, const kq_uzovvar *buffer, int i)
{
    return getelement<void *, kq_zov_execgetparamvoid>(cls, buffer, i);
}

int kq_zov_setclonedvarint(kq_tzov *cls, kq_uzovvar *buffer, int i, int v)
{
    return setelement<int, kq_zov_execsetparamint>(cls, buffer, i, v);
}

int kq_zov_setclonedvarfloat(kq_tzov *cls, kq_uzovvar *buffer, int i, float x)
{
    return setelement<float, kq_zov_execsetparamfloat>(cls, buffer, i, x);
}

int kq_zov_setclonedvarlong(kq_tzov *cls, kq_uzovvar *buffer, int i, long v)
{
    return setelement<long, kq_zov_execsetparamlong>(cls, buffer, i, v);
}

int kq_zov_setclonedvarvoid(kq_tzov *cls, kq_uzovvar *buffer, int i, void *p)
{
    return setelement<void *, kq_zov_execsetparamvoid>(cls, buffer, i, p);
}
