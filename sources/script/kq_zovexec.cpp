/*
 * Runs a script's instructions in two ways over one running state: T holds the current class,
 * index and instruction, C the variables, stacks and debug state. An instruction's handler reads
 * its operands, stores a result, then moves T through advance or jump and returns 0 to go on.
 * kq_zov_runfast instead decodes a class into linked entries whose operand addresses and
 * successors are found beforehand, follows them, and sends what was not decoded back to the
 * handlers. A change to references, constants or classes must go through kq_zov_fastchanged or
 * kq_zov_fastforget, or stale entries keep running.
 */
#include "kq_zovexec.h"

#include <bit>
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "kq_driver.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_stringarray.h"
#include "kq_sys.h"
#include "kq_syspeek.h"
#include "kq_xarray.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// ---- conversions ----

#if defined(__x86_64__)
// The truncating conversion gives the lowest value by itself for NaN and
// out of range, without the compares and branches around it.
int kq_zov_floattoint(float x)
{
    // -2.7 gives -2, while 3e9 and NaN both give INT_MIN, the same answers as the portable version
    // in the other branch. Both versions must agree, since decoded code and handlers share this
    // function.
    return _mm_cvtt_ss2si(_mm_set_ss(x));
}

long kq_zov_floattolong(float x)
{
    // The 64-bit form of the same conversion: 3e9 comes out exactly, and NaN or 1e19 gives
    // LONG_MIN.
    return _mm_cvttss_si64(_mm_set_ss(x));
}
#else
int kq_zov_floattoint(float x)
{
    // Both bounds are exact floats. The upper one is strict because INT_MAX itself is no float: it
    // rounds to 2147483648, which does not fit an int. NaN fails the first comparison and so gives
    // INT_MIN without a test of its own.
    return x >= -2147483648.0f && x < 2147483648.0f ? static_cast<int>(x) : INT_MIN;
}

long kq_zov_floattolong(float x)
{
    // The same scheme with the limits of a 64-bit long; the upper bound is again strict, as
    // LONG_MAX rounds up to 2^63 when written as a float.
    return x >= -9223372036854775808.0f && x < 9223372036854775808.0f ? static_cast<long>(x) : LONG_MIN;
}
#endif

namespace {

// Short names for the two shared states. T is the position being run (class, index, instruction)
// and changes when a script calls another; C holds the variables, both stacks, the debug state and
// the instruction count.
kq_tzovthread &T = ptr_tzovthread;
kq_tzovcontainer &C = ptr_tzovcontainer;

// Value class of each constant code from -1 to -17.
constexpr int8_t kq_zov_codeclass[17] = {0, 1, 2, 0, 2, 2, 2, 2, 2, 2, 0, 2, 2, 2, 2, 2, 0};
// Value class of each member type.
constexpr int8_t kq_zov_memberclass[kq_zov_nbmember] = {0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};

// One unsigned comparison does both limits: type 0 becomes 4294967295 after the subtraction and
// fails, as do negative types, so what passes is 1 to kq_zov_nbmember - 1 and can index
// kq_zov_memberclass.
inline bool ismember(const kq_tzovoperand *op)
{
    return static_cast<unsigned>(op->membertype - 1) < kq_zov_nbmember - 1;
}

// For a variable operand (kind 0 or more) the l field holds the address of the variable's value.
// For a constant the same field is the number itself, so callers test kind before they come here.
inline kq_uzovvar *valueof(const kq_tzovoperand *op)
{
    return reinterpret_cast<kq_uzovvar *>(op->l);
}

// The address a member offset is added to. A constant carries the address in l; a variable holds
// it as its current value, read at this moment, so the member follows the variable when the script
// points it elsewhere.
inline void *baseof(const kq_tzovoperand *op)
{
    return op->kind < 0 ? reinterpret_cast<void *>(op->l) : valueof(op)->p;
}

// Splits the members in two reading paths: those three go through readmemberfloat, the others
// through readmemberinteger.
inline bool isfloatmember(int t)
{
    return t == kq_zov_memberfloat || t == kq_zov_memberfloat32 || t == kq_zov_memberfloat64;
}

// A float64 member is handed back as a float, so its extra digits are lost on the way into the
// script, whose widest real type is float.
float readmemberfloat(const void *b, const kq_tzovoperand *op)
{
    return op->membertype == kq_zov_memberfloat64 ? kq_sys_getfloat64(b, op->memberoffset)
                                                   : kq_sys_getfloat32(b, op->memberoffset);
}

// The integer members as a long: signed types sign-extend, unsigned ones
// zero-extend; int64 and uint64 hold only their low word.
long readmemberinteger(const void *b, const kq_tzovoperand *op)
{
    // The result is a long whatever the member's width, so one function serves the int, long and
    // float readers; each narrows it afterwards as its own type needs.
    int off = op->memberoffset;
    switch (op->membertype) {
    case kq_zov_memberlongvoid:
        return kq_sys_getlong(b, off);
    case kq_zov_memberint8:
        return kq_sys_getint8(b, off);
    case kq_zov_memberuint8:
        return kq_sys_getuint8(b, off);
    case kq_zov_memberint16:
        return kq_sys_getint16(b, off);
    case kq_zov_memberuint16:
        return kq_sys_getuint16(b, off);
    // The two unsigned types share the zero-extending read: a word of ffffffff gives 4294967295 as
    // a long, and -1 once getintslow narrows it to int.
    case kq_zov_memberuint32:
    case kq_zov_memberuint64:
        return kq_sys_getuint32(b, off);
    // The signed 32-bit read covers int32 and int64, and whatever member type has no case above.
    default:
        return kq_sys_getint32(b, off);
    }
}

// Stores a whole number as the member's own type. Widths below long receive v cut to int first:
// 4294967301 reaches a 32-bit member as 5. Signed and unsigned members of one width share a
// setter, since the stored bits are the same.
void writememberinteger(const kq_tzovoperand *op, long v)
{
    void *b = baseof(op);
    int off = op->memberoffset;
    switch (op->membertype) {
    case kq_zov_memberfloat:
    case kq_zov_memberfloat32:
        kq_sys_setfloat32(b, off, static_cast<float>(v));
        break;
    // The value passes through float even though the member is wider, so 16777217 is stored as
    // 16777216.
    case kq_zov_memberfloat64:
        kq_sys_setfloat64(b, off, static_cast<float>(v));
        break;
    case kq_zov_memberlongvoid:
        kq_sys_setlong(b, off, v);
        break;
    case kq_zov_memberint8:
    case kq_zov_memberuint8:
        kq_sys_setint8(b, off, static_cast<int>(v));
        break;
    case kq_zov_memberint16:
    case kq_zov_memberuint16:
        kq_sys_setint16(b, off, static_cast<int>(v));
        break;
    // As in the reader, 64-bit members fall here with the 32-bit ones: four bytes are written and
    // the upper half of the member stays as it was.
    default:
        kq_sys_setint32(b, off, static_cast<int>(v));
    }
}

// The real-number counterpart of writememberinteger. Real members take x unchanged and a long or
// pointer member takes the 64-bit conversion, which keeps 3e9 whole where the int conversion would
// give INT_MIN.
void writememberfloat(const kq_tzovoperand *op, float x)
{
    void *b = baseof(op);
    int off = op->memberoffset;
    switch (op->membertype) {
    case kq_zov_memberfloat:
    case kq_zov_memberfloat32:
        kq_sys_setfloat32(b, off, x);
        break;
    case kq_zov_memberfloat64:
        kq_sys_setfloat64(b, off, x);
        break;
    case kq_zov_memberlongvoid:
        kq_sys_setlong(b, off, kq_zov_floattolong(x));
        break;
    // Only the integer members narrower than long, and the 64-bit ones written as a word, are left
    // here. x is cut to int once and the integer writer picks the width; its own float cases
    // cannot be reached from this call.
    default:
        writememberinteger(op, kq_zov_floattoint(x));
    }
}

// Reads any shape of operand as an int. The member test comes first because a constant may also
// carry a member, its value then being a base address rather than the number wanted. Variables of
// a type outside int, long and float read as 0.
[[gnu::noinline]] int getintslow(const kq_tzovoperand *op)
{
    if (ismember(op)) {
        const void *b = baseof(op);
        if (isfloatmember(op->membertype))
            return kq_zov_floattoint(readmemberfloat(b, op));
        return static_cast<int>(readmemberinteger(b, op));
    }
    if (op->kind < 0)
        return op->i;
    switch (op->i) {
    case kq_zov_typeint:
    // A long variable is read through the int field of the same storage: on a little-endian
    // machine that is its low word, so 4294967301 reads as 5.
    case kq_zov_typelong:
        return valueof(op)->i;
    case kq_zov_typefloat:
        return kq_zov_floattoint(valueof(op)->f);
    default:
        return 0;
    }
}

// Same order of tests as getintslow, but in 64 bits: an int variable is sign-extended, a constant
// gives its own l field, and an integer member keeps the sign or zero extension made by
// readmemberinteger.
[[gnu::noinline]] long getlongslow(const kq_tzovoperand *op)
{
    if (ismember(op)) {
        const void *b = baseof(op);
        if (isfloatmember(op->membertype))
            return kq_zov_floattolong(readmemberfloat(b, op));
        return readmemberinteger(b, op);
    }
    if (op->kind < 0)
        return op->l;
    switch (op->i) {
    case kq_zov_typeint:
        return valueof(op)->i;
    case kq_zov_typelong:
        return valueof(op)->l;
    case kq_zov_typefloat:
        return kq_zov_floattolong(valueof(op)->f);
    default:
        return 0;
    }
}

// Same order of tests again, for reals. Constants give their f field, which was stored along with
// i and l, so no conversion happens when the script runs.
[[gnu::noinline]] float getfloatslow(const kq_tzovoperand *op)
{
    if (ismember(op)) {
        const void *b = baseof(op);
        if (isfloatmember(op->membertype))
            return readmemberfloat(b, op);
        // A uint32 member of 4294967295 arrives here as that long, is cut to -1 below and becomes
        // -1.0; a long or pointer member skips the cut and converts in full.
        long v = readmemberinteger(b, op);
        // The 32-bit types, unsigned ones included, convert as signed.
        return op->membertype == kq_zov_memberlongvoid ? static_cast<float>(v)
                                                        : static_cast<float>(static_cast<int32_t>(v));
    }
    if (op->kind < 0)
        return op->f;
    switch (op->i) {
    case kq_zov_typeint:
        return static_cast<float>(valueof(op)->i);
    case kq_zov_typelong:
        return static_cast<float>(valueof(op)->l);
    case kq_zov_typefloat:
        return valueof(op)->f;
    default:
        return 0.0f;
    }
}

// Declared ahead so that the short inline setters can hand over to them; the definitions follow
// further down, after the shared integer writer.
void setintslow(const kq_tzovoperand *op, int v);
void setlongslow(const kq_tzovoperand *op, long v);
void setfloatslow(const kq_tzovoperand *op, float x);

// The common case inline: a constant, or a variable of the operand's own
// type, without member; everything else takes the full readers above.
[[gnu::always_inline]] inline int getint(const kq_tzovoperand *op)
{
    // The i field has two meanings, told apart by kind: in a constant it is the int value, in a
    // variable it is the type code. Testing kind first is what keeps a constant 1 from being taken
    // for a type.
    if (op->membertype == 0) {
        if (op->kind < 0)
            return op->i;
        if (op->i == kq_zov_typeint)
            return valueof(op)->i;
    }
    return getintslow(op);
}

[[gnu::always_inline]] inline long getlong(const kq_tzovoperand *op)
{
    // Follows getint with the l field: in a constant the number, in a long variable the address of
    // the number, which valueof then reads.
    if (op->membertype == 0) {
        if (op->kind < 0)
            return op->l;
        if (op->i == kq_zov_typelong)
            return valueof(op)->l;
    }
    return getlongslow(op);
}

[[gnu::always_inline]] inline float getfloat(const kq_tzovoperand *op)
{
    // Same two shortcuts for reals; an int or long variable falls to getfloatslow, which converts
    // it.
    if (op->membertype == 0) {
        if (op->kind < 0)
            return op->f;
        if (op->i == kq_zov_typefloat)
            return valueof(op)->f;
    }
    return getfloatslow(op);
}

[[gnu::always_inline]] inline void setint(const kq_tzovoperand *op, int v)
{
    // The shortcut needs a variable of exactly this type without member. A constant fails the kind
    // test and ends in the slow writer, which drops the value, so running code does not overwrite
    // its own constants.
    if (op->membertype == 0 && op->kind >= 0 && op->i == kq_zov_typeint)
        valueof(op)->i = v;
    else
        setintslow(op, v);
}

[[gnu::always_inline]] inline void setlong(const kq_tzovoperand *op, long v)
{
    // The type must match exactly, because a long store into an int variable's place would write
    // eight bytes where the slow writer stores four.
    if (op->membertype == 0 && op->kind >= 0 && op->i == kq_zov_typelong)
        valueof(op)->l = v;
    else
        setlongslow(op, v);
}

[[gnu::always_inline]] inline void setfloat(const kq_tzovoperand *op, float x)
{
    // A float written to an int or long variable goes to setfloatslow, which truncates it toward
    // zero.
    if (op->membertype == 0 && op->kind >= 0 && op->i == kq_zov_typefloat)
        valueof(op)->f = x;
    else
        setfloatslow(op, x);
}

// Pointers travel as longs through the same operands, so a pointer variable is read exactly as a
// long one.
inline void *getvoid(const kq_tzovoperand *op)
{
    return reinterpret_cast<void *>(getlong(op));
}

// A whole number into an int, long or float variable, or a member.
template <class T> [[gnu::noinline]] void setintegerslow(const kq_tzovoperand *op, T v)
{
    // Members come before the kind test, since a constant address with a member is a place that
    // can be written; a plain constant has no place and is passed over below.
    if (ismember(op)) {
        writememberinteger(op, v);
        return;
    }
    if (op->kind < 0)
        return;
    switch (op->i) {
    case kq_zov_typeint:
        // A long stored into an int variable keeps its low 32 bits: 4294967301 becomes 5.
        valueof(op)->i = static_cast<int32_t>(v);
        break;
    case kq_zov_typelong:
        valueof(op)->l = v;
        break;
    case kq_zov_typefloat:
        valueof(op)->f = static_cast<float>(v);
        break;
    default:
        break;
    }
}

void setintslow(const kq_tzovoperand *op, int v)
{
    setintegerslow(op, v);
}

void setlongslow(const kq_tzovoperand *op, long v)
{
    setintegerslow(op, v);
}

// As setintegerslow, with the truncating conversions for whole-number destinations: 2.9 stored in
// an int variable leaves 2, NaN leaves INT_MIN.
[[gnu::noinline]] void setfloatslow(const kq_tzovoperand *op, float x)
{
    if (ismember(op)) {
        writememberfloat(op, x);
        return;
    }
    if (op->kind < 0)
        return;
    switch (op->i) {
    case kq_zov_typeint:
        valueof(op)->i = kq_zov_floattoint(x);
        break;
    case kq_zov_typelong:
        valueof(op)->l = kq_zov_floattolong(x);
        break;
    case kq_zov_typefloat:
        valueof(op)->f = x;
        break;
    default:
        break;
    }
}

// Gives the type an instruction works in, taken from its operand 0 by most handlers. A variable
// answers with its type code, a valid member with the class of the member, a constant with the
// table entry of its code: -5 reads index 4, class 2. Codes below -17 count as int. The first test
// repeats part of the third to settle the commonest operand at once.
[[gnu::always_inline]] inline int classof(const kq_tzovoperand *op)
{
    if (op->membertype == 0 && op->kind >= 0)
        return op->i;
    if (ismember(op))
        return kq_zov_memberclass[op->membertype];
    if (op->kind >= 0)
        return op->i;
    if (op->kind >= -17)
        return kq_zov_codeclass[-op->kind - 1];
    return kq_zov_typeint;
}

} // namespace

// These accessors pass straight to the inline readers and writers above, so code outside gets the
// same conversions as the instructions themselves.
int kq_zov_execgetparamtype(const kq_tzovoperand *op)
{
    return classof(op);
}

int kq_zov_execgetparamint(const kq_tzovoperand *op)
{
    return getint(op);
}

float kq_zov_execgetparamfloat(const kq_tzovoperand *op)
{
    return getfloat(op);
}

long kq_zov_execgetparamlong(const kq_tzovoperand *op)
{
    return getlong(op);
}

void *kq_zov_execgetparamvoid(const kq_tzovoperand *op)
{
    return getvoid(op);
}

void kq_zov_execsetparamint(const kq_tzovoperand *op, int v)
{
    setint(op, v);
}

void kq_zov_execsetparamfloat(const kq_tzovoperand *op, float x)
{
    setfloat(op, x);
}

void kq_zov_execsetparamlong(const kq_tzovoperand *op, long v)
{
    setlong(op, v);
}

// The pointer is stored as a long. The destination should be a long variable or a pointer-wide
// member: an int variable would keep just the low 32 bits of the address.
void kq_zov_execsetparamvoid(const kq_tzovoperand *op, void *p)
{
    setlong(op, reinterpret_cast<long>(p));
}

namespace {

// The cell takes its type from the variable or the constant's code, not from a member: a float
// member of 2.5 reached through a long variable is pushed as the long 2. celltypeof repeats this
// choice for the decoder, so the two must change together.
[[gnu::always_inline]] inline void putstack(kq_tzovstackdata *cell, const kq_tzovoperand *op)
{
    int type = kq_zov_typeint;
    if (op->kind >= 0) {
        type = op->i;
        // A variable of another type, such as a string, leaves the cell as it was. The callers
        // still count the cell, which keeps the positions of the other arguments right.
        if (type < kq_zov_typeint || type > kq_zov_typelong)
            return;
    } else if (op->kind >= -17) {
        type = kq_zov_codeclass[-op->kind - 1];
    }
    cell->type = type;
    if (type == kq_zov_typefloat) {
        // The float fills four of the value's eight bytes; clearing the long first keeps old bits
        // out of the other four.
        cell->value.l = 0;
        cell->value.f = getfloat(op);
    } else if (type == kq_zov_typelong) {
        cell->value.l = getlong(op);
    } else {
        // The int is stored sign-extended through the long field, so the whole cell is defined and
        // reading it back as int gives the same number.
        cell->value.l = getint(op);
    }
}

} // namespace

// The plain function around the inlined writer, for the handlers and for code outside.
void kq_zov_execputstack(kq_tzovstackdata *cell, const kq_tzovoperand *op)
{
    putstack(cell, op);
}

// The reverse of kq_zov_execputstack: the cell's type picks the setter and the setter converts to
// what the operand is, so a float cell of 2.75 popped into an int variable leaves 2.
void kq_zov_execgetstack(const kq_tzovstackdata *cell, const kq_tzovoperand *op)
{
    // An integer constant as destination means the value is to be thrown away; leaving here also
    // keeps a member on that constant from being written.
    if (op->kind == kq_zov_codeint)
        return;
    switch (cell->type) {
    case kq_zov_typeint:
        setint(op, cell->value.i);
        break;
    case kq_zov_typefloat:
        setfloat(op, cell->value.f);
        break;
    case kq_zov_typelong:
        setlong(op, cell->value.l);
        break;
    default:
        break;
    }
}

// ---- result register ----

void kq_zov_storeresultint(int v)
{
    // Without three variables there is no register 0 yet, and the result is dropped rather than
    // written outside the array.
    if (C.nbvariable < 3)
        return;
    kq_tzovvariable *r = C.variables;
    r[0].value.i = v;
    r[1].value.f = static_cast<float>(v);
    r[2].value.l = v;
}

void kq_zov_storeresultlong(long v)
{
    if (C.nbvariable < 3)
        return;
    kq_tzovvariable *r = C.variables;
    // The int form keeps the low word: for 4294967301 the three forms are 5, about 4.29e9, and the
    // full number.
    r[0].value.i = static_cast<int32_t>(v);
    r[1].value.f = static_cast<float>(v);
    r[2].value.l = v;
}

void kq_zov_storeresultfloat(float x)
{
    if (C.nbvariable < 3)
        return;
    kq_tzovvariable *r = C.variables;
    // 2.75 leaves 2, 2.75 and 2; a value too large for int but not for long still comes out right
    // in the third form, since each is converted from x and not from another form.
    r[0].value.i = kq_zov_floattoint(x);
    r[1].value.f = x;
    r[2].value.l = kq_zov_floattolong(x);
}

// ---- stacks ----

namespace {

// A quarter more, and at least the room asked for: a capacity below 4 has
// no quarter.
template <typename Cell> void growcells(Cell *&cells, int32_t &capacity, int extra)
{
    // An extra of 0 or less counts as 1, so the new capacity is above the old one and a caller
    // that met a full stack gains at least one cell.
    int grown = capacity + (extra > 0 ? extra : 1);
    auto bytes = static_cast<unsigned>(grown) * sizeof(Cell);
    // A null pointer means the stack was never made and is allocated cleared; later calls move the
    // existing cells, whose addresses change, so no pointer into the stack may be kept across a
    // growth.
    Cell *p = static_cast<Cell *>(cells == nullptr ? kq_mem_clearalloc(static_cast<int>(bytes))
                                                   : kq_mem_realloc(cells, bytes));
    // When no memory is given, the pointer and the capacity are left as they were, still matching
    // each other.
    if (p == nullptr)
        return;
    // Only the cells beyond the old capacity are set to zero; the ones before hold live values.
    for (int k = capacity; k < grown; k++)
        p[k] = Cell{};
    // Both parameters are references to the fields in C, so the new block and its size become
    // current here, together.
    cells = p;
    capacity = grown;
}

// Growing is normal work for a script, so the message appears in debug mode alone.
void warn(const char *warning, const char *text, int line)
{
    if (kq_sys_getdebugmode() != 0)
        kq_zov_printwarning(warning, text, line);
}

} // namespace

// 100 cells become 125. A capacity of 3 has a quarter of 0, so 1 is asked for and it becomes 4.
void kq_zov_growstack(const char *warning, const char *text, int line)
{
    int quarter = C.stackcapacity / 4;
    growcells(C.stack, C.stackcapacity, quarter > 0 ? quarter : 1);
    warn(warning, text, line);
}

// The caller chooses the extra room, because a call must fit its arguments where a push needs one
// cell.
void kq_zov_growstackdata(int extra, const char *warning, const char *text, int line)
{
    growcells(C.stackdata, C.stackdatacapacity, extra);
    warn(warning, text, line);
}

// ---- handler conventions ----

namespace {

// Operand 0 of the instruction at T; the others follow it in memory, so handlers write o + 1 and o
// + 2 after checking, or trusting the compiler for, their number.
inline const kq_tzovoperand *ops()
{
    return T.instruction->operand;
}

// Returning -1 makes the running loop stop, and the break state tells the debugger why. The name
// and line printed come from T, so T must still be on the instruction that failed.
int fail(const char *message)
{
    kq_zov_printerror(message, T.cls->name, T.instruction->line);
    C.debugstate = kq_zov_debugbreak;
    return -1;
}

// An id outside the instruction table gives an empty name, so that even a damaged instruction can
// be reported.
const char *nameof(int id)
{
    return static_cast<unsigned>(id) < kq_zov_nbinstructionrow ? ptr_tzovcompiler[id].name : "";
}

// A target outside the code stops the script at the instruction that
// would have gone there: nothing runs outside the code.
[[gnu::noinline]] int failaddress()
{
    kq_tstr message;
    kq_str_copy(message, "Error: '");
    kq_str_append(message, nameof(T.instruction->id));
    kq_str_append(message, "' pointer to an invalid address");
    return fail(message);
}

// The unsigned comparison refuses negative targets too: -1 becomes 4294967295.
inline bool inside(int target)
{
    return static_cast<unsigned>(target) < static_cast<unsigned>(T.cls->nbinstruction);
}

// T is left alone until the next index is known to exist, so running off the end reports the last
// instruction and not a place behind it.
inline int advance()
{
    int next = T.index + 1;
    if (next >= T.cls->nbinstruction)
        return failaddress();
    T.index = next;
    T.instruction++;
    return 0;
}

inline int jump(int target)
{
    if (!inside(target))
        return failaddress();
    // The index and the instruction pointer describe one position and are changed together;
    // handlers read one or the other without comparing them.
    T.index = target;
    T.instruction = T.cls->instructions + target;
    return 0;
}

// The stack holds instruction indexes, not addresses, so they stay valid if the instructions move.
// The room is made before the write.
void pushreturn(int index, const char *warning)
{
    if (C.stackdepth >= C.stackcapacity)
        kq_zov_growstack(warning, T.cls->name, T.instruction->line);
    C.stack[C.stackdepth++] = index;
}

// Room for n more data cells, checked as the call instructions do.
void reservecalldata(int n, const char *warning)
{
    // The comparison also grows on an exact fit: with 8 cells, 5 used and n of 3, the sum is 8 and
    // 3 + 2 cells are added, giving 13. The decoded calls use the same test, so they grow at the
    // same moment.
    if (C.stackdatadepth + n >= C.stackdatacapacity)
        kq_zov_growstackdata(n + C.stackdatacapacity / 4, warning, nullptr, 0);
}

// After a native or nested call: the caller's class and position again.
int resume(kq_tzov *caller)
{
    // The called code may have left T in another class, so the class comes from the caller's local
    // copy and the index from the call stack. The saved index is the call's own, hence the advance
    // at the end.
    T.cls = caller;
    T.index = C.stack[--C.stackdepth];
    T.instruction = caller->instructions + T.index;
    return advance();
}

// Reads the operand in its own class, so a long result keeps its upper half and a real its
// fraction before the three forms are made.
void storeresult(const kq_tzovoperand *op)
{
    switch (classof(op)) {
    case kq_zov_typefloat:
        kq_zov_storeresultfloat(getfloat(op));
        break;
    case kq_zov_typelong:
        kq_zov_storeresultlong(getlong(op));
        break;
    default:
        kq_zov_storeresultint(getint(op));
    }
}

kq_tzovvariable *registerof(int r)
{
    // A register takes three variables in a row: register 2 is variables 6 to 8 and needs at least
    // 9 of them. The range test comes first, so the product is taken of small numbers only.
    if (static_cast<unsigned>(r) >= kq_zov_nbregister || 3 * r + 2 >= C.nbvariable)
        return nullptr;
    return C.variables + 3 * r;
}

// An operand addressing variable v, for the cell writer.
kq_tzovoperand variableoperand(kq_tzovvariable *v, int index)
{
    // Kind 0 marks a variable, the type goes where the readers look for it and l holds the value's
    // address; the zeros say there is no member. The cell writer can then treat a register's
    // variable like an operand of the script.
    return kq_tzovoperand{0, index, v->type, 0.0f, reinterpret_cast<long>(&v->value), 0, 0};
}

} // namespace

// Lets the loops report an instruction that has no handler in the same words as a bad jump.
int kq_zov_execfailaddress()
{
    return failaddress();
}

// ---- control flow ----

int kq_zov_execnop()
{
    return advance();
}

int kq_zov_execgoto()
{
    // The operand is the index of an instruction in the current class, and may be a variable: it
    // is read anew each time.
    return jump(getint(ops()));
}

int kq_zov_execgosub()
{
    int target = getint(ops());
    // Checked before the push, so a gosub that fails leaves the call stack as it found it.
    if (!inside(target))
        return failaddress();
    // The index of the following instruction is stored, so kq_zov_execret can jump to it as it
    // stands.
    pushreturn(T.index + 1, "Warning: 'gosub' stack overflow");
    return jump(target);
}

// Operand 0 is the target and the rest are arguments, put on the data stack for the function to
// read by depth. The decoded fastcallfunction and the walk's call steps do the same work and must
// keep the same order and limits.
int kq_zov_execcallfunction()
{
    const kq_tzovoperand *o = ops();
    int n = T.instruction->nboperand;
    if (n < 1)
        return failaddress();
    if (C.stackdepth >= C.stackcapacity)
        kq_zov_growstack("Warning: 'callfunction' stack overflow", T.cls->name, T.instruction->line);
    reservecalldata(n, "Warning: callfunction() stackdata overflow");
    // Argument k goes to cell depth + k - 1, so the last argument ends on top, at depth index 0.
    // The depth itself moves once, after all are written.
    for (int k = 1; k < n; k++)
        kq_zov_execputstack(&C.stackdata[C.stackdatadepth + k - 1], o + k);
    C.stackdatadepth += n - 1;
    int target = getint(o);
    if (!inside(target))
        return failaddress();
    // The return index goes in after the target is known to be inside the class; the room for it
    // was made above.
    C.stack[C.stackdepth++] = T.index + 1;
    return jump(target);
}

// Runs another class inside this handler: operand 0 holds the class, operand 1 a number handed to
// kq_zov_execute (0 when there is none), and the operands from 2 on are arguments.
int kq_zov_execcallzovfunction()
{
    const kq_tzovoperand *o = ops();
    auto *callee = static_cast<kq_tzov *>(getvoid(o));
    // A reference that is null makes the call do nothing, and the script goes on behind it.
    if (callee == nullptr)
        return advance();
    kq_tzov *caller = T.cls;
    int n = T.instruction->nboperand;
    // Unlike gosub, this stores the call's own index, because resume advances past it after the
    // nested run.
    pushreturn(T.index, "Warning: 'callzovfunction' stack overflow");
    reservecalldata(n, "Warning: callzovfunction() stackdata overflow");
    for (int k = 2; k < n; k++)
        kq_zov_execputstack(&C.stackdata[C.stackdatadepth + k - 2], o + k);
    // With one operand n - 2 would be -1 and take a cell away from the caller.
    if (n > 2)
        C.stackdatadepth += n - 2;
    kq_zov_execute(callee, n > 1 ? getint(o + 1) : 0, 0, 0.0f, nullptr);
    return resume(caller);
}

// Calls a native function bound to operand 0: l is its address, i says what it returns. The result
// goes to register 0.
int kq_zov_execcallcfunction()
{
    const kq_tzovoperand *target = ops();
    // An address of 0 means no function is bound, and the instruction is passed over.
    if (T.instruction->nboperand < 1 || target->l == 0)
        return advance();
    // The position is saved before the call because the native function may run scripts of its
    // own, which move T.
    pushreturn(T.index, "Warning: 'callcfunction' stack overflow");
    kq_tzov *caller = T.cls;
    // The pointer is cast back to the exact function type for its result, as calling through
    // another type is undefined. A result code outside the three calls nothing.
    switch (target->i) {
    case kq_zov_resultint:
        kq_zov_storeresultint(reinterpret_cast<kq_tzovintfunction>(target->l)());
        break;
    case kq_zov_resultfloat:
        kq_zov_storeresultfloat(reinterpret_cast<kq_tzovfloatfunction>(target->l)());
        break;
    case kq_zov_resultlong:
        // Long and void thunks share the code; each is called as registered.
        if (target->memberoffset == kq_zov_calltargetvoid)
            kq_zov_storeresultlong(reinterpret_cast<long>(reinterpret_cast<kq_tzovvoidfunction>(target->l)()));
        else
            kq_zov_storeresultlong(reinterpret_cast<kq_tzovlongfunction>(target->l)());
        break;
    default:
        break;
    }
    return resume(caller);
}

int kq_zov_execret()
{
    // A -1 on the stack marks where an invocation began. Meeting it ends the run with -1, and the
    // mark is not popped here; an empty stack ends the run in the same way.
    if (C.stackdepth <= 0 || C.stack[C.stackdepth - 1] == -1)
        return -1;
    return jump(C.stack[--C.stackdepth]);
}

// The value is stored before the return is taken, as the return moves T away from the operands.
int kq_zov_execreturn()
{
    storeresult(ops());
    return kq_zov_execret();
}

// Ends the invocation even inside a gosub or function call: the call stack is not looked at.
int kq_zov_execend()
{
    storeresult(ops());
    return -1;
}

int kq_zov_execbreakpoint()
{
    // The state changes but T still advances, so when the script is taken up again it starts
    // behind the breakpoint and does not stop on it once more.
    C.debugstate = kq_zov_debugbreak;
    return advance();
}

// ---- stacks and registers ----

int kq_zov_execgetstackpointer()
{
    // The depth is the number of cells in use, so reading it before and after some pushes tells
    // how many were made.
    setint(ops(), C.stackdatadepth);
    return advance();
}

int kq_zov_execpush()
{
    // A quarter of a small capacity is 0; growcells then adds one cell, which is what a push
    // needs.
    if (C.stackdatadepth >= C.stackdatacapacity)
        kq_zov_growstackdata(C.stackdatacapacity / 4, "Warning: 'push' stackdata overflow", T.cls->name,
                             T.instruction->line);
    kq_zov_execputstack(&C.stackdata[C.stackdatadepth], ops());
    C.stackdatadepth++;
    return advance();
}

int kq_zov_execpop()
{
    if (C.stackdatadepth <= 0)
        return fail("Error: 'pop' stackdata empty");
    // The depth points one above the top cell, so it is lowered before the read.
    C.stackdatadepth--;
    kq_zov_execgetstack(&C.stackdata[C.stackdatadepth], ops());
    return advance();
}

int kq_zov_execpushstring()
{
    // The string stack is made by the first push that needs it and belongs to T. The operand
    // receives the address of the new cell as a long, so it should be a pointer or long variable.
    if (T.stringstack == nullptr)
        T.stringstack = kq_xarray_newfreelist(kq_zov_stringcellsize);
    setlong(ops(), reinterpret_cast<long>(kq_xarray_insertcellend(T.stringstack)));
    return advance();
}

int kq_zov_execpopstring()
{
    // With no string on the stack the instruction does nothing, where a pop of the data stack
    // reports an error.
    if (kq_xarray_getnbcell(T.stringstack) > 0)
        kq_xarray_deletecellend(T.stringstack);
    return advance();
}

namespace {

// Slot of depth index i (0 the top); -1 outside the cells.
int slotof(const kq_tzovoperand *op)
{
    // Computed in long so that an extreme index cannot overflow. With a depth of 5, index 0 is
    // slot 4 and index 4 is slot 0. Index -1 gives slot 5, above the top, which is accepted as
    // long as the slot lies inside the allocated cells.
    long slot = static_cast<long>(C.stackdatadepth) - 1 - getint(op);
    return slot >= 0 && slot < C.stackdatacapacity ? static_cast<int>(slot) : -1;
}

} // namespace

int kq_zov_execget()
{
    // Operand 0 is the destination and operand 1 the depth index; the depth does not change, so
    // arguments can be read in any order.
    const kq_tzovoperand *o = ops();
    int slot = slotof(o + 1);
    if (slot < 0)
        return fail("Error: 'get' index out of range");
    kq_zov_execgetstack(&C.stackdata[slot], o);
    return advance();
}

int kq_zov_execput()
{
    // Operand 0 is the value written and operand 1 the depth index, the mirror of get.
    const kq_tzovoperand *o = ops();
    int slot = slotof(o + 1);
    if (slot < 0)
        return fail("Error: 'put' index out of range");
    kq_zov_execputstack(&C.stackdata[slot], o);
    return advance();
}

// A register's three forms pushed as three stack cells; the room is there.
inline void kq_zov_pushregcells(const kq_tzovvariable *reg)
{
    // The order int, float, long is also the order of the register's variables, which leaves the
    // long on top; the pops take them in reverse.
    kq_tzovstackdata *cell = C.stackdata + C.stackdatadepth;
    cell[0].type = kq_zov_typeint;
    cell[0].value.l = reg[0].value.i;
    cell[1].type = kq_zov_typefloat;
    cell[1].value.l = 0;
    cell[1].value.f = reg[1].value.f;
    cell[2].type = kq_zov_typelong;
    cell[2].value.l = reg[2].value.l;
    C.stackdatadepth += 3;
}

int kq_zov_execpushreg()
{
    int r = getint(ops());
    // Three cells must fit, so exactly three free ones are enough: depth 5 of 8 does not grow, 6
    // of 8 does.
    if (C.stackdatadepth + 3 > C.stackdatacapacity)
        kq_zov_growstackdata(C.stackdatacapacity / 4 + 3, "Warning: 'pushreg' stackdata overflow", T.cls->name,
                             T.instruction->line);
    kq_tzovvariable *reg = registerof(r);
    if (reg == nullptr)
        return fail("Error: 'pushreg' register index not valid");
    kq_zov_pushregcells(reg);
    return advance();
}

int kq_zov_execpopreg()
{
    // A register is popped whole or not at all: fewer than three cells is an error before any
    // variable is written.
    if (C.stackdatadepth < 3)
        return fail("Error: 'popreg' stackdata empty");
    int r = getint(ops());
    kq_tzovvariable *reg = registerof(r);
    if (reg == nullptr)
        return fail("Error: 'popreg' register index not valid");
    // Runs from the long down to the int, since the long was pushed last. Each value goes through
    // an operand made for the variable, so a cell of another type is converted to the variable's
    // own.
    for (int k = 2; k >= 0; k--) {
        kq_tzovoperand target = variableoperand(reg + k, 3 * r + k);
        kq_zov_execgetstack(&C.stackdata[--C.stackdatadepth], &target);
    }
    return advance();
}

int kq_zov_execsetreg()
{
    const kq_tzovoperand *o = ops();
    kq_tzovvariable *reg = registerof(getint(o));
    if (reg == nullptr)
        return fail("Error: 'setreg' register index not valid");
    // The source is read three times, once per form, so 2.75 gives 2, 2.75 and 2, and a constant
    // gives the three numbers kept in its operand.
    reg[0].value.i = getint(o + 1);
    reg[1].value.f = getfloat(o + 1);
    reg[2].value.l = getlong(o + 1);
    return advance();
}

// ---- data, arithmetic and logic ----

namespace {

// Handlers over the class of operand 0. The integer forms compute unsigned,
// so that they wrap as the 32-bit and 64-bit machine does.
template <typename Op> int arith()
{
    // Operand 0 is both first source and destination, and its class decides the arithmetic: adding
    // 2.9 to an int of 7 reads the second value as 2 and stores 9.
    const kq_tzovoperand *o = ops();
    switch (classof(o)) {
    case kq_zov_typefloat:
        setfloat(o, Op::f(getfloat(o), getfloat(o + 1)));
        break;
    case kq_zov_typelong:
        setlong(o, static_cast<long>(Op::template n<uint64_t, int64_t>(getlong(o), getlong(o + 1))));
        break;
    default:
        // Signed overflow is undefined in C++, so the operation works on the unsigned type:
        // 2147483647 plus 1 gives -2147483648.
        setint(o, static_cast<int>(Op::template n<uint32_t, int32_t>(getint(o), getint(o + 1))));
    }
    return advance();
}

// Bit operations, shifts and mod: the float class counts as int.
template <typename Op> int bits()
{
    // A float destination is read and written through the int accessors: 5.7 and 3 gives 5 & 3,
    // stored back as 1.0.
    const kq_tzovoperand *o = ops();
    if (classof(o) == kq_zov_typelong)
        setlong(o, static_cast<long>(Op::template n<uint64_t, int64_t>(getlong(o), getlong(o + 1))));
    else
        setint(o, static_cast<int>(Op::template n<uint32_t, int32_t>(getint(o), getint(o + 1))));
    return advance();
}

// The operators are small types passed as template arguments, shared by the handlers, the decoded
// handlers and the walk so that one definition serves all three. f works on floats; n takes signed
// values S and computes in the unsigned U of the same width.
struct kq_tzovadd {
    static float f(float a, float b) { return a + b; }
    template <typename U, typename S> static U n(S a, S b) { return static_cast<U>(a) + static_cast<U>(b); }
};
struct kq_tzovsub {
    static float f(float a, float b) { return a - b; }
    template <typename U, typename S> static U n(S a, S b) { return static_cast<U>(a) - static_cast<U>(b); }
};
struct kq_tzovmul {
    static float f(float a, float b) { return a * b; }
    template <typename U, typename S> static U n(S a, S b) { return static_cast<U>(a) * static_cast<U>(b); }
};
// By 0 gives 0; by -1 negates, so the lowest value gives itself.
struct kq_tzovdiv {
    // Dividing by -0.0 gives 0 as well, since it compares equal to 0.
    static float f(float a, float b) { return b == 0.0f ? 0.0f : a / b; }
    template <typename U, typename S> static U n(S a, S b)
    {
        if (b == 0)
            return 0;
        // The lowest int divided by -1 does not fit and stops the program on x86, so the case is
        // taken out and negated in unsigned arithmetic.
        if (b == -1)
            return U{0} - static_cast<U>(a);
        return static_cast<U>(a / b);
    }
};
struct kq_tzovmod {
    template <typename U, typename S> static U n(S a, S b)
    {
        // Any number modulo -1 is 0, and computing it would meet the same x86 trap as the division
        // for the lowest value.
        if (b == 0 || b == -1)
            return 0;
        return static_cast<U>(a % b);
    }
};
// By a positive power of two whose exponent k is the operand: the shift
// that rounds toward zero as the division does, where a division waits
// tens of cycles. Scripts mostly divide by 2, 4 or 256.
struct kq_tzovdivshift {
    template <typename U, typename S> static U n(S a, S k)
    {
        // A negative a is raised by 2^k - 1 first, which cannot overflow.
        const S bias = static_cast<S>((a >> (sizeof(S) * 8 - 1)) & ((S{1} << k) - 1));
        // -7 by 4 has k of 2: the sign mask lets the bias of 3 through, and -4 shifted by 2 gives
        // -1, as -7 / 4 does; without the bias the shift would give -2. For 7 the mask is 0 and
        // the result is 1.
        return static_cast<U>((a + bias) >> k);
    }
};
struct kq_tzovmodshift {
    template <typename U, typename S> static U n(S a, S k)
    {
        // The rest after the quotient is taken back: for -7 and 4 the quotient is -1, so -7 + 4
        // gives -3, with the sign of the dividend as the % operator has it.
        return static_cast<U>(a) - (kq_tzovdivshift::n<U, S>(a, k) << k);
    }
};
// The exponents the shifts read, for divisors 2 .. 2^30.
constexpr int32_t kq_zov_shiftcounts[31] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                            16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
// The bit operators have no f, which is how fastarith knows that they cannot work on a float
// destination.
struct kq_tzovor {
    template <typename U, typename S> static U n(S a, S b) { return static_cast<U>(a) | static_cast<U>(b); }
};
struct kq_tzovand {
    template <typename U, typename S> static U n(S a, S b) { return static_cast<U>(a) & static_cast<U>(b); }
};
struct kq_tzovxor {
    template <typename U, typename S> static U n(S a, S b) { return static_cast<U>(a) ^ static_cast<U>(b); }
};
// The count modulo the width: 32 for int, 64 for long.
struct kq_tzovsal {
    template <typename U, typename S> static U n(S a, S b)
    {
        // Shifting by the full width or more is undefined in C++, so the count is masked: for an
        // int 33 shifts by 1 and -1 by 31.
        return static_cast<U>(a) << (static_cast<unsigned>(b) & (sizeof(U) * 8 - 1));
    }
};
struct kq_tzovsar {
    template <typename U, typename S> static U n(S a, S b)
    {
        // The shift is made on the signed type, which copies the sign bit: -8 by 1 gives -4.
        return static_cast<U>(a >> (static_cast<unsigned>(b) & (sizeof(U) * 8 - 1)));
    }
};

} // namespace

int kq_zov_execmov()
{
    // The destination's class decides in which form the source is read, so a mov into an int
    // variable truncates a float and one into a long keeps all 64 bits.
    const kq_tzovoperand *o = ops();
    switch (classof(o)) {
    case kq_zov_typefloat:
        setfloat(o, getfloat(o + 1));
        break;
    case kq_zov_typelong:
        setlong(o, getlong(o + 1));
        break;
    default:
        setint(o, getint(o + 1));
    }
    return advance();
}

int kq_zov_execxchg()
{
    // Both values are read before either is written. Both pass through the class of operand 0:
    // exchanging an int of 1 with a float of 2.9 leaves 2 and 1.0.
    const kq_tzovoperand *o = ops();
    switch (classof(o)) {
    case kq_zov_typefloat: {
        float a = getfloat(o), b = getfloat(o + 1);
        setfloat(o, b);
        setfloat(o + 1, a);
        break;
    }
    case kq_zov_typelong: {
        long a = getlong(o), b = getlong(o + 1);
        setlong(o, b);
        setlong(o + 1, a);
        break;
    }
    default: {
        int a = getint(o), b = getint(o + 1);
        setint(o, b);
        setint(o + 1, a);
    }
    }
    return advance();
}

int kq_zov_execnot()
{
    // Bits of a float are not turned; its int form is, so 5.7 becomes ~5, which is -6.0.
    const kq_tzovoperand *o = ops();
    if (classof(o) == kq_zov_typelong)
        setlong(o, ~getlong(o));
    else
        setint(o, ~getint(o));
    return advance();
}

int kq_zov_execneg()
{
    const kq_tzovoperand *o = ops();
    switch (classof(o)) {
    case kq_zov_typefloat:
        // Flipping the sign bit, rather than subtracting from 0, makes -0.0 out of 0.0 and changes
        // no other bit.
        setfloat(o, std::bit_cast<float>(std::bit_cast<uint32_t>(getfloat(o)) ^ 0x80000000u));
        break;
    case kq_zov_typelong:
        // Negated as unsigned, so the lowest value gives itself instead of overflowing.
        setlong(o, static_cast<long>(uint64_t{0} - static_cast<uint64_t>(getlong(o))));
        break;
    default:
        setint(o, static_cast<int>(0u - static_cast<uint32_t>(getint(o))));
    }
    return advance();
}

int kq_zov_execor()
{
    return bits<kq_tzovor>();
}

int kq_zov_execand()
{
    return bits<kq_tzovand>();
}

int kq_zov_execxor()
{
    return bits<kq_tzovxor>();
}

int kq_zov_execadd()
{
    return arith<kq_tzovadd>();
}

int kq_zov_execsub()
{
    return arith<kq_tzovsub>();
}

int kq_zov_execmul()
{
    return arith<kq_tzovmul>();
}

int kq_zov_execdiv()
{
    return arith<kq_tzovdiv>();
}

int kq_zov_execmod()
{
    return bits<kq_tzovmod>();
}

int kq_zov_execsal()
{
    return bits<kq_tzovsal>();
}

int kq_zov_execsar()
{
    return bits<kq_tzovsar>();
}

namespace {

// abs written with one argument has an empty second operand, which
// resolves to the integer constant 0 (the compiler takes no second field):
// its source is then operand 0 itself. Decided by kind, never by the
// operand's text, which the memory optimisation drops.
bool isemptyoperand(const kq_tzovoperand *op)
{
    return op->kind == kq_zov_codeint && op->membertype == kq_zov_membernone && op->i == 0 && op->l == 0;
}

} // namespace

int kq_zov_execabs()
{
    const kq_tzovoperand *o = ops();
    const kq_tzovoperand *source = o + 1;
    // The one-operand form works in place: its source becomes the destination operand.
    if (T.instruction->nboperand < 2 || isemptyoperand(source))
        source = o;
    switch (classof(o)) {
    case kq_zov_typefloat: {
        float x = getfloat(source);
        // -0.0 and NaN are not below 0 and pass unchanged.
        setfloat(o, x < 0.0f ? -x : x);
        break;
    }
    case kq_zov_typelong: {
        long v = getlong(source);
        // The lowest value has no positive counterpart and stays as it is.
        setlong(o, v < 0 ? static_cast<long>(uint64_t{0} - static_cast<uint64_t>(v)) : v);
        break;
    }
    default: {
        int v = getint(source);
        setint(o, v < 0 ? static_cast<int>(0u - static_cast<uint32_t>(v)) : v);
    }
    }
    return advance();
}

int kq_zov_execsqrt()
{
    const kq_tzovoperand *o = ops();
    float x = getfloat(o);
    // Zero and negative numbers give 0. The comparison of x with itself is true for NaN alone,
    // which is handed on to the square root and not turned into 0.
    setfloat(o, (x > 0.0f || x != x) ? kq_driver_sqrt(x) : 0.0f);
    return advance();
}

// ---- conditional jumps ----

namespace {

// Operands 0 and 1 are compared in the class of operand 0, and operand 2 is the target index. An
// int of 2 is therefore equal to a float of 2.9, while with the operands exchanged it is not.
template <typename Cond, bool bitwise> int branch()
{
    const kq_tzovoperand *o = ops();
    bool holds;
    int type = classof(o);
    // The bit conditions use | and &, which do not compile for float, so the float path is left
    // out of their instances; a float operand is then compared through its int form.
    if constexpr (!bitwise) {
        if (type == kq_zov_typefloat)
            return Cond::test(getfloat(o), getfloat(o + 1)) ? jump(getint(o + 2)) : advance();
    }
    if (type == kq_zov_typelong)
        holds = Cond::test(getlong(o), getlong(o + 1));
    else
        holds = Cond::test(getint(o), getint(o + 1));
    // The target is read only when the condition holds, so a wrong target is reported when the
    // jump is taken and not before.
    return holds ? jump(getint(o + 2)) : advance();
}

// Float comparisons are the ordered ones of C++: NaN is never equal, always
// unequal, never greater or lower.
struct kq_tzovequ {
    template <typename V> static bool test(V a, V b) { return a == b; }
};
struct kq_tzovnotequ {
    template <typename V> static bool test(V a, V b) { return a != b; }
};
struct kq_tzovgreat {
    template <typename V> static bool test(V a, V b) { return a > b; }
};
struct kq_tzovgreatequ {
    template <typename V> static bool test(V a, V b) { return a >= b; }
};
struct kq_tzovlow {
    template <typename V> static bool test(V a, V b) { return a < b; }
};
struct kq_tzovlowequ {
    template <typename V> static bool test(V a, V b) { return a <= b; }
};
// Used with bitwise set to true only, as | has no meaning for floats; the values are of the same
// class, int or long.
struct kq_tzovifor {
    template <typename V> static bool test(V a, V b) { return (a | b) != 0; }
};
struct kq_tzovifnotor {
    template <typename V> static bool test(V a, V b) { return (a | b) == 0; }
};
struct kq_tzovifand {
    template <typename V> static bool test(V a, V b) { return (a & b) != 0; }
};
struct kq_tzovifnotand {
    template <typename V> static bool test(V a, V b) { return (a & b) == 0; }
};

} // namespace

int kq_zov_execifequ()
{
    return branch<kq_tzovequ, false>();
}

int kq_zov_execifnotequ()
{
    return branch<kq_tzovnotequ, false>();
}

int kq_zov_execifgreat()
{
    return branch<kq_tzovgreat, false>();
}

int kq_zov_execifgreatequ()
{
    return branch<kq_tzovgreatequ, false>();
}

int kq_zov_execiflow()
{
    return branch<kq_tzovlow, false>();
}

int kq_zov_execiflowequ()
{
    return branch<kq_tzovlowequ, false>();
}

int kq_zov_execifor()
{
    return branch<kq_tzovifor, true>();
}

int kq_zov_execifnotor()
{
    return branch<kq_tzovifnotor, true>();
}

int kq_zov_execifand()
{
    return branch<kq_tzovifand, true>();
}

int kq_zov_execifnotand()
{
    return branch<kq_tzovifnotand, true>();
}

// a ^ b differs from 0 exactly when a differs from b, so the inequality test serves, kept to the
// integer classes.
int kq_zov_execifxor()
{
    return branch<kq_tzovnotequ, true>();
}

// The opposite case: a ^ b is 0 when the two are equal.
int kq_zov_execifnotxor()
{
    return branch<kq_tzovequ, true>();
}

// ---- memory access ----

namespace {

// 64-bit members hold their low 32-bit word only.
int peekint64word(const void *address, int offset)
{
    return kq_sys_getint32(address, offset);
}

// The value goes through the int result, so ffffffff comes out as -1 in register 0, in the long
// form too.
int peekuint32word(const void *address, int offset)
{
    return static_cast<int>(kq_sys_getuint32(address, offset));
}

// Operand 0 is the address and operand 1 the byte offset; the value goes to register 0 and not to
// an operand. The reader is a template argument, so each width gets its own function without a
// call through a pointer variable.
template <int (*read)(const void *, int)> int peekinteger()
{
    const kq_tzovoperand *o = ops();
    kq_zov_storeresultint(read(getvoid(o), getint(o + 1)));
    return advance();
}

// The float version, which leaves the value's whole part in the int and long forms of register 0.
template <float (*read)(const void *, int)> int peekreal()
{
    const kq_tzovoperand *o = ops();
    kq_zov_storeresultfloat(read(getvoid(o), getint(o + 1)));
    return advance();
}

// Writes operand 2, read as int, at the address and offset; the setter's return value is not used.
template <void *(*write)(void *, int, int)> int pokeinteger()
{
    const kq_tzovoperand *o = ops();
    write(getvoid(o), getint(o + 1), getint(o + 2));
    return advance();
}

template <void *(*write)(void *, int, float)> int pokereal()
{
    const kq_tzovoperand *o = ops();
    write(getvoid(o), getint(o + 1), getfloat(o + 2));
    return advance();
}

} // namespace

int kq_zov_execpeekint8()
{
    return peekinteger<kq_sys_getint8>();
}

int kq_zov_execpeekuint8()
{
    return peekinteger<kq_sys_getuint8>();
}

int kq_zov_execpeekint16()
{
    return peekinteger<kq_sys_getint16>();
}

int kq_zov_execpeekuint16()
{
    return peekinteger<kq_sys_getuint16>();
}

int kq_zov_execpeekint32()
{
    return peekinteger<kq_sys_getint32>();
}

int kq_zov_execpeekuint32()
{
    return peekinteger<peekuint32word>();
}

int kq_zov_execpeekint64()
{
    return peekinteger<peekint64word>();
}

int kq_zov_execpeekuint64()
{
    return peekinteger<peekint64word>();
}

int kq_zov_execpeekfloat32()
{
    return peekreal<kq_sys_getfloat32>();
}

int kq_zov_execpeekfloat64()
{
    return peekreal<kq_sys_getfloat64>();
}

int kq_zov_execpeekint()
{
    return peekinteger<kq_sys_getint>();
}

int kq_zov_execpeekfloat()
{
    return peekreal<kq_sys_getfloat>();
}

int kq_zov_execpeeklong()
{
    const kq_tzovoperand *o = ops();
    // Has a body of its own because its result is 64 bits wide: the shared integer form would
    // store it through int.
    kq_zov_storeresultlong(kq_sys_getlong(reinterpret_cast<void *>(getlong(o)), getint(o + 1)));
    return advance();
}

int kq_zov_execpeekvoid()
{
    const kq_tzovoperand *o = ops();
    // A pointer goes to register 0 as a long, so the third variable is the one that holds it
    // whole.
    kq_zov_storeresultlong(reinterpret_cast<long>(kq_sys_getvoid(getvoid(o), getint(o + 1))));
    return advance();
}

int kq_zov_execpokeint8()
{
    return pokeinteger<kq_sys_setint8>();
}

int kq_zov_execpokeint16()
{
    return pokeinteger<kq_sys_setint16>();
}

int kq_zov_execpokeint32()
{
    return pokeinteger<kq_sys_setint32>();
}

int kq_zov_execpokeint64()
{
    const kq_tzovoperand *o = ops();
    // The value is read as a long and its low word stored; the four bytes above are not touched,
    // matching what the 64-bit peeks read.
    kq_sys_setint32(getvoid(o), getint(o + 1), static_cast<int>(getlong(o + 2)));
    return advance();
}

int kq_zov_execpokefloat32()
{
    return pokereal<kq_sys_setfloat32>();
}

int kq_zov_execpokefloat64()
{
    return pokereal<kq_sys_setfloat64>();
}

int kq_zov_execpokeint()
{
    return pokeinteger<kq_sys_setint>();
}

int kq_zov_execpokefloat()
{
    return pokereal<kq_sys_setfloat>();
}

int kq_zov_execpokelong()
{
    const kq_tzovoperand *o = ops();
    kq_sys_setlong(getvoid(o), getint(o + 1), getlong(o + 2));
    return advance();
}

int kq_zov_execpokevoid()
{
    const kq_tzovoperand *o = ops();
    kq_sys_setvoid(getvoid(o), getint(o + 1), getvoid(o + 2));
    return advance();
}

// ---- addresses and casts ----

int kq_zov_execaddressof()
{
    const kq_tzovoperand *o = ops();
    // For a member the result is the base address plus the offset; for a plain variable it is the
    // address of its value, already in l. A constant has no address and gives its own long form.
    if (ismember(o))
        kq_zov_storeresultlong(reinterpret_cast<long>(baseof(o)) + o->memberoffset);
    else
        kq_zov_storeresultlong(o->l);
    return advance();
}

int kq_zov_execcasttoint()
{
    // The operand keeps its value; the converted one is left in register 0 for the instructions
    // after it.
    kq_zov_storeresultint(getint(ops()));
    return advance();
}

int kq_zov_execcasttofloat()
{
    kq_zov_storeresultfloat(getfloat(ops()));
    return advance();
}

int kq_zov_execcasttolong()
{
    kq_zov_storeresultlong(getlong(ops()));
    return advance();
}

int kq_zov_execcasttovoid()
{
    // Pointers and longs share one form, so the two casts are the same.
    return kq_zov_execcasttolong();
}

// ---- the decoded code ----
//
// Each class gets, on its first run without the debugger, one decoded entry
// per instruction: a handler chosen for the shapes of its operands (kinds,
// variable types, members) and the addresses its operands read and write,
// so that the common instructions neither look at operand kinds nor go
// through the running state. Values are still read through those addresses
// (a constant's own fields, a variable's value), so patched constants and
// bound calls are seen at once. What the decoder does not cover, and every
// rare event (a stack growing, an error, a target outside the code), runs
// the instruction's own handler with the running state set, so messages,
// lines and warnings are those of the handlers. The shapes change only when
// references are resolved again, functions registered, constants modified
// or classes added and removed: each of these counts a generation, and a
// class whose code is of an older generation is decoded again.

struct kq_tzovfast;
// What a decoded handler answers to the loop in kq_zov_runfast: the entry to run next, null to end
// the invocation, or an entry with its lowest bit set (made by generic) to have that instruction
// run by its own handler.
typedef const kq_tzovfast *(*kq_tzovfastrun)(const kq_tzovfast *f);

// An entry reached by falling through to or jumping at a constant `goto`
// is a copy of the entry that goto leads to (through at most a few gotos),
// counting the gotos it stands for, so the loop counts every instruction.
struct kq_tzovfast {
    kq_tzovfastrun run;
    void *a; // operand addresses, by operand position
    void *b;
    // The meaning depends on the step: the third operand, the second source of a fused mov and
    // operation, the variable a fused store also writes, the register found when decoding, or the
    // record of a run or of a call's arguments.
    void *c;
    const kq_tzovoperand *op;
    // Kept so that rungeneric and stopat can set T from the entry alone: decoded code does not
    // keep T up to date.
    kq_tzovinstruction *ins;
    // Null behind the last instruction. The decoder gives no step or fast handler that falls
    // through to that instruction, so those may follow it untested.
    const kq_tzovfast *succ; // the next instruction's entry
    const kq_tzovfast *jump; // the constant target's entry
    int32_t index;
    // The class's size, repeated here so that a return can check its target without going through
    // T.
    int32_t nbinstruction;
    uint32_t count; // instructions this entry runs for: 1 and the gotos skipped
    const kq_tzovfast *const *arrivals; // the entry to run on arriving at each instruction
    int32_t micro;                      // the step the entry holds, 0 for none
};

// A run of stack instructions run as one step (the entry's c): pushes,
// pops, gets, register pushes, pops and sets, a call going on into its
// function, a return ending the run; and a call's arguments. Each element
// keeps an entry that runs from it on alone, taken when a stack limit or a
// register that is none is met: the elements before it have then taken
// effect, it and the ones after run as each would alone.
enum kq_tzovelement : int32_t {
    kq_zov_elementend, // the run's end, going on at the entry's next
    // The order of these kinds is used: the decoder tests the ranges pushi to ret, movaddi to
    // movmuli and ifequ to iflowequ, and the label table in fastwalk is written in the same order.
    // A new kind needs its place in both.
    kq_zov_elementpushi, kq_zov_elementpushl, kq_zov_elementpopi, kq_zov_elementpopl, kq_zov_elementpopd,
    kq_zov_elementpushf, kq_zov_elementpopf, kq_zov_elementgeti, kq_zov_elementpushreg, kq_zov_elementpopreg, kq_zov_elementsetregi,
    kq_zov_elementcall, kq_zov_elementret,
    // Int moves, operations and comparisons between them, in runs with
    // stack instructions only.
    kq_zov_elementmovi, kq_zov_elementaddi, kq_zov_elementsubi, kq_zov_elementmuli, kq_zov_elementandi,
    kq_zov_elementori, kq_zov_elementxori, kq_zov_elementmodi, kq_zov_elementdivi, kq_zov_elementsali,
    kq_zov_elementsari, kq_zov_elementmovaddi, kq_zov_elementmovsubi, kq_zov_elementmovmuli,
    kq_zov_elementdivshifti, kq_zov_elementmodshifti,
    kq_zov_elementifequ, kq_zov_elementifnotequ, kq_zov_elementifgreat, kq_zov_elementifgreatequ,
    kq_zov_elementiflow, kq_zov_elementiflowequ,
    kq_zov_elementput,   // an argument that putstack writes
    kq_zov_elementalone, // a register that is none, or not of the three types: its own step tells
    // Elements of one kind in a row, run by one loop: the count is the
    // head's c, the elements after it keep their own kind and records.
    kq_zov_elementpushis, kq_zov_elementpopis, kq_zov_elementpopds, kq_zov_elementgetis,
    // A get of a constant index whose cell the run's start checked, and its block.
    kq_zov_elementgetk, kq_zov_elementgetks,
    // A call whose arguments are all int pushes.
    kq_zov_elementcalli,
    // The int blocks of two to eight elements, and the int calls of one to
    // eight arguments, each count its own element: no count is looked at.
    kq_zov_elementpushis2,
    // Sizes 2 to 8 make seven kinds, so each family starts 7 after the one before, and a block of
    // n is the family's first kind plus n - 2. The calls count from 1 and have eight.
    kq_zov_elementpopis2 = kq_zov_elementpushis2 + 7,
    kq_zov_elementgetks2 = kq_zov_elementpopis2 + 7,
    kq_zov_elementcalli1 = kq_zov_elementgetks2 + 7,
    kq_zov_nbelement = kq_zov_elementcalli1 + 8
};

// What a run keeps of one instruction: the addresses it works on, and enough to leave the run at
// this point with the count still right.
struct kq_tzovstackstep {
    int32_t element;
    uint32_t rest;            // the instructions from this element to the run's end
    void *a;                  // the variable pushed, popped or got into, the register's three variables
    // The index got (a constant one's value), the register's source, the
    // call's arguments, the argument's operand.
    const void *b;
    // The second source of a mov and operation; a comparison's target entry;
    // a call's return index.
    const void *c;
    const kq_tzovfast *alone; // the entry running on from this element alone
    void *label;              // the walk's code of the element, in a run
};

// The two limits are the worst points of the whole run. Two pushes followed by three pops have an
// up of 2 and a down of 1: the third pop is the first to reach below the starting depth.
struct kq_tzovstackrun {
    int32_t nbstep;
    int32_t up;   // the pushes need depth + up <= capacity
    int32_t down; // the pops need depth >= down
    // Allocated longer than declared: nbstep records and one more of kind end, whose size
    // stackrunbytes gives.
    kq_tzovstackstep steps[1]; // and the end
};

// The decoded form of one class in one allocated block: this header, an entry for each
// instruction, the copies, then the table of arrivals. The records of runs lie in a second block.
struct kq_tzovfastcode {
    kq_tzov *cls;
    // The array and length the code was made from; fastposition compares them with the class's
    // present ones and decodes again when they differ.
    kq_tzovinstruction *instructions;
    int32_t nbinstruction;
    // The value of the shared generation at decoding time. A difference means that something the
    // entries rely on may have changed.
    uint32_t generation;
    kq_tzovfastcode *previous; // every decoded class, so none is lost
    kq_tzovfastcode *next;
    void *runs;      // the runs' and arguments' records, and the entries of the runs' heads alone
    int32_t nbentry; // the instructions' entries, then the copies
    kq_tzovfast code[1];
};

namespace {

// Starts above 0 and is raised by each change, so old code is found out by a single comparison the
// next time a position is looked up.
uint32_t kq_zov_fastgeneration = 1;
kq_tzovfastcode *kq_zov_fastcodes = nullptr;

// What a decoded handler returns to have the loop run the instruction's own
// handler instead (the loop first stores its count).
inline const kq_tzovfast *generic(const kq_tzovfast *f)
{
    // Entries are aligned to more than one byte, so the lowest bit of their address is 0 and free
    // to carry the request. The loop takes it off before using the pointer.
    return reinterpret_cast<const kq_tzovfast *>(reinterpret_cast<uintptr_t>(f) | 1u);
}

// Declared here because fastposition decodes on demand, while the decoder needs all the handlers
// that follow.
kq_tzovfastcode *decodeclass(kq_tzov *cls);

// The decoded entry of the running position, decoding again when the
// shapes changed; null when the class cannot be decoded.
const kq_tzovfast *fastposition()
{
    kq_tzov *cls = T.cls;
    auto *fc = static_cast<kq_tzovfastcode *>(cls->fast);
    // The generation tells of changed operands and types, the other two tests of a class whose
    // code was replaced or changed its length.
    if (fc == nullptr || fc->generation != kq_zov_fastgeneration || fc->instructions != cls->instructions ||
        fc->nbinstruction != cls->nbinstruction)
        fc = decodeclass(cls);
    // A position outside the code gives null as well, and the handlers then deal with it.
    if (fc == nullptr || static_cast<unsigned>(T.index) >= static_cast<unsigned>(fc->nbinstruction))
        return nullptr;
    // The table is used and not the entry at this index: if the position is a goto, its arrival is
    // the copy that already stands behind the goto and counts it.
    return fc->code[0].arrivals[T.index];
}

// Runs on with the instructions' own handlers, counting each.
void runhandlers()
{
    // The slow way for a class that could not be decoded, for instance for want of memory. T is
    // read afresh after each handler, since a handler moves it or changes its class.
    for (;;) {
        C.nbexecuted++;
        kq_zov_nbhandled++;
        kq_tzovhandler h = T.instruction->handler;
        if ((h != nullptr ? h() : kq_zov_execfailaddress()) != 0)
            return;
    }
}

// The instruction's own handler, with the running state it reads; false
// when it stopped the invocation.
[[gnu::noinline]] bool rungeneric(const kq_tzovfast *f)
{
    // Decoded entries run without touching T, so it is brought to this instruction before the
    // handler reads its operands, its line or its class from there. The class in T is still right:
    // calls into other classes go through handlers.
    T.index = f->index;
    T.instruction = f->ins;
    kq_zov_nbhandled++;
    kq_tzovhandler h = f->ins->handler;
    return (h != nullptr ? h() : kq_zov_execfailaddress()) == 0;
}

// The wish of the user of this code, 1 at the start; read and set through the two functions at the
// end.
int kq_zov_decoding = 1;

// Stops the invocation at f, as a handler returning -1 does.
inline const kq_tzovfast *stopat(const kq_tzovfast *f)
{
    // T is set so that whoever looks at the position afterwards finds the instruction that ended
    // the run.
    T.index = f->index;
    T.instruction = f->ins;
    return nullptr;
}

// The next entry; the decoder gives the generic run to an instruction
// that is the last of its code.
inline const kq_tzovfast *next(const kq_tzovfast *f)
{
    return f->succ;
}

// How a decoded operand is read: the width at its address.
enum kq_tzovsource : int { kq_zov_srcnone, kq_zov_srci32, kq_zov_srci64, kq_zov_srcf32 };

// The source of op read in class w, and its address; none for members and
// unknown types, which the handlers read.
int sourceof(const kq_tzovoperand *op, int w, void **address)
{
    if (op->membertype != kq_zov_membernone)
        return kq_zov_srcnone;
    auto *o = const_cast<kq_tzovoperand *>(op);
    // A constant's address is that of the matching field in the operand itself, so no conversion
    // is left for run time and a new value written into the operand is seen at the next read.
    if (op->kind < 0) {
        switch (w) {
        case kq_zov_typefloat:
            *address = &o->f;
            return kq_zov_srcf32;
        case kq_zov_typelong:
            *address = &o->l;
            return kq_zov_srci64;
        default:
            *address = &o->i;
            return kq_zov_srci32;
        }
    }
    *address = reinterpret_cast<void *>(op->l);
    // A variable without an address is not bound yet, and its instruction is left to the handler.
    if (op->l == 0)
        return kq_zov_srcnone;
    switch (op->i) {
    case kq_zov_typeint:
        return kq_zov_srci32;
    case kq_zov_typefloat:
        return kq_zov_srcf32;
    case kq_zov_typelong:
        // Read as int, a long gives its first word.
        return w == kq_zov_typeint ? kq_zov_srci32 : kq_zov_srci64;
    // Strings and other types have no plain number to read.
    default:
        return kq_zov_srcnone;
    }
}

// A variable written in its own class w, without member.
bool isdestination(const kq_tzovoperand *op, int w, void **address)
{
    // Writing in the variable's own class needs no conversion, so one store does it. Constants and
    // mismatched types return false and keep the slower handler.
    if (op->membertype != kq_zov_membernone || op->kind < 0 || op->i != w || op->l == 0)
        return false;
    *address = reinterpret_cast<void *>(op->l);
    return true;
}

// Turns a class code known at compile time into the C++ type stored for it, so the reads and
// writes below can be templates.
template <int W> struct kq_tzovvalue;
template <> struct kq_tzovvalue<kq_zov_typeint> {
    using type = int32_t;
};
template <> struct kq_tzovvalue<kq_zov_typelong> {
    using type = long;
};
template <> struct kq_tzovvalue<kq_zov_typefloat> {
    using type = float;
};

// The value at p, of source s, in class w: the conversions of the readers.
template <int W, int S> [[gnu::always_inline]] inline typename kq_tzovvalue<W>::type rd(const void *p)
{
    // The choices are made at compile time, which leaves one load and at most one conversion in
    // each instance. They must give what getint, getlong and getfloat give, or a script would
    // compute differently once decoded.
    if constexpr (W == kq_zov_typeint) {
        if constexpr (S == kq_zov_srcf32)
            return kq_zov_floattoint(*static_cast<const float *>(p));
        else
            return *static_cast<const int32_t *>(p);
    } else if constexpr (W == kq_zov_typelong) {
        // A 32-bit source is sign-extended, so an int of -1 gives a long of -1.
        if constexpr (S == kq_zov_srcf32)
            return kq_zov_floattolong(*static_cast<const float *>(p));
        else if constexpr (S == kq_zov_srci64)
            return *static_cast<const long *>(p);
        else
            return *static_cast<const int32_t *>(p);
    } else {
        if constexpr (S == kq_zov_srcf32)
            return *static_cast<const float *>(p);
        else if constexpr (S == kq_zov_srci64)
            return static_cast<float>(*static_cast<const long *>(p));
        else
            return static_cast<float>(*static_cast<const int32_t *>(p));
    }
}

// The address must belong to a variable of class W: a long writes eight bytes, the other two four.
// isdestination sees to that.
template <int W> [[gnu::always_inline]] inline void wr(void *p, typename kq_tzovvalue<W>::type v)
{
    *static_cast<typename kq_tzovvalue<W>::type *>(p) = v;
}

// A constant without member, whose int form the handler reads.
bool isconstantint(const kq_tzovoperand *op, void **address)
{
    // The address returned is that of the int inside the operand. Jump targets and register
    // numbers are read from there, and their value can be checked when decoding.
    if (op->kind >= 0 || op->membertype != kq_zov_membernone)
        return false;
    *address = const_cast<int32_t *>(&op->i);
    return true;
}

// ---- decoded handlers ----

template <typename Op, int W, int S> const kq_tzovfast *fastarith(const kq_tzovfast *f)
{
    // Only the second source varies: the destination was checked to be a variable of class W, so
    // its own kind of source follows from W.
    if constexpr (W == kq_zov_typefloat) {
        // The bit operations are never decoded for a float destination.
        if constexpr (requires { Op::f(0.0f, 0.0f); })
            wr<W>(f->a, Op::f(rd<W, kq_zov_srcf32>(f->a), rd<W, S>(f->b)));
        else
            return generic(f);
    } else if constexpr (W == kq_zov_typelong)
        wr<W>(f->a, static_cast<long>(Op::template n<uint64_t, int64_t>(rd<W, kq_zov_srci64>(f->a), rd<W, S>(f->b))));
    else
        wr<W>(f->a, static_cast<int32_t>(Op::template n<uint32_t, int32_t>(rd<W, kq_zov_srci32>(f->a), rd<W, S>(f->b))));
    return next(f);
}

// neg and not of a variable in its own class, as their handlers compute.
template <int W> const kq_tzovfast *fastneg(const kq_tzovfast *f)
{
    // The three forms repeat kq_zov_execneg on a known address: sign bit for floats, unsigned
    // negation for whole numbers.
    if constexpr (W == kq_zov_typefloat)
        wr<W>(f->a, std::bit_cast<float>(std::bit_cast<uint32_t>(rd<W, kq_zov_srcf32>(f->a)) ^ 0x80000000u));
    else if constexpr (W == kq_zov_typelong)
        wr<W>(f->a, static_cast<long>(uint64_t{0} - static_cast<uint64_t>(rd<W, kq_zov_srci64>(f->a))));
    else
        wr<W>(f->a, static_cast<int32_t>(0u - static_cast<uint32_t>(rd<W, kq_zov_srci32>(f->a))));
    return next(f);
}

template <int W> const kq_tzovfast *fastnot(const kq_tzovfast *f)
{
    // Has no float form: the decoder leaves that case to the handler, which goes through int.
    if constexpr (W == kq_zov_typelong)
        wr<W>(f->a, ~rd<W, kq_zov_srci64>(f->a));
    else
        wr<W>(f->a, ~rd<W, kq_zov_srci32>(f->a));
    return next(f);
}

// abs into a variable of its own class and sqrt of a float variable in
// place, as their handlers compute.
template <int W, int S> const kq_tzovfast *fastabs(const kq_tzovfast *f)
{
    // Read before the write, since with one operand a and b are the same address.
    auto v = rd<W, S>(f->b);
    if constexpr (W == kq_zov_typefloat)
        wr<W>(f->a, v < 0.0f ? -v : v);
    else if constexpr (W == kq_zov_typelong)
        wr<W>(f->a, v < 0 ? static_cast<long>(uint64_t{0} - static_cast<uint64_t>(v)) : v);
    else
        wr<W>(f->a, v < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v);
    return next(f);
}

const kq_tzovfast *fastsqrt(const kq_tzovfast *f)
{
    float x = rd<kq_zov_typefloat, kq_zov_srcf32>(f->a);
    // The same test as in kq_zov_execsqrt: NaN goes through, zero and below give 0.
    wr<kq_zov_typefloat>(f->a, (x > 0.0f || x != x) ? kq_driver_sqrt(x) : 0.0f);
    return next(f);
}

template <int W, int S> const kq_tzovfast *fastmov(const kq_tzovfast *f)
{
    wr<W>(f->a, rd<W, S>(f->b));
    return next(f);
}

// Conditions: a and b in class w, the target a constant read where it lies.
template <typename Cond, int W, int SA, int SB> const kq_tzovfast *fastbranch(const kq_tzovfast *f)
{
    // The operands were given their source kinds when decoded, so this is two loads, one
    // comparison and a choice between two entries already linked.
    if (Cond::test(rd<W, SA>(f->a), rd<W, SB>(f->b)))
        return f->jump;
    return next(f);
}

const kq_tzovfast *fastgoto(const kq_tzovfast *f)
{
    // Reached when the goto itself is run, such as in a loop of gotos; arrivals elsewhere skip it
    // through a copy that counts it.
    return f->jump;
}

const kq_tzovfast *fastnop(const kq_tzovfast *f)
{
    return next(f);
}

const kq_tzovfast *fastgosub(const kq_tzovfast *f)
{
    // Nothing has changed yet at this point, so the handler can run the whole instruction: it
    // grows the stack, warns and jumps.
    if (C.stackdepth >= C.stackcapacity) [[unlikely]]
        return generic(f);
    C.stack[C.stackdepth++] = f->index + 1;
    return f->jump;
}

const kq_tzovfast *fastret(const kq_tzovfast *f)
{
    int depth = C.stackdepth;
    // The bottom of the invocation, as in kq_zov_execret: an empty stack or the -1 mark ends the
    // run.
    if (depth <= 0 || C.stack[depth - 1] == -1)
        return stopat(f);
    int32_t target = C.stack[depth - 1];
    // The depth is still untouched, so the handler finds the same target on the stack, pops it and
    // reports the error.
    if (static_cast<unsigned>(target) >= static_cast<unsigned>(f->nbinstruction)) [[unlikely]]
        return generic(f);
    C.stackdepth = depth - 1;
    // The return may land on a goto, so the arrivals table is used here and not the plain entries.
    return f->arrivals[target];
}

// return and end of a value read where it lies: register 0 in all three
// types, then the return, or the invocation's end.
template <int W, int S> [[gnu::always_inline]] inline void fastresult(const kq_tzovfast *f)
{
    // W and S fix which of the three storing functions is called, and each fills all forms of
    // register 0.
    if constexpr (W == kq_zov_typefloat)
        kq_zov_storeresultfloat(rd<W, S>(f->a));
    else if constexpr (W == kq_zov_typelong)
        kq_zov_storeresultlong(rd<W, S>(f->a));
    else
        kq_zov_storeresultint(rd<W, S>(f->a));
}

template <int W, int S> const kq_tzovfast *fastreturn(const kq_tzovfast *f)
{
    // Register 0 is written before the return is tried; if the return goes to the handler, that
    // stores the same value once more without harm to the result.
    fastresult<W, S>(f);
    return fastret(f);
}

template <int W, int S> const kq_tzovfast *fastend(const kq_tzovfast *f)
{
    fastresult<W, S>(f);
    return stopat(f);
}

template <int W, int S> const kq_tzovfast *fastcast(const kq_tzovfast *f)
{
    fastresult<W, S>(f);
    return next(f);
}

const kq_tzovfast *fastcallfunction(const kq_tzovfast *f)
{
    int n = f->ins->nboperand;
    // The handler's own limits, tested together before anything is written, so that a call refused
    // here is done from its start by the handler.
    if (C.stackdepth >= C.stackcapacity || C.stackdatadepth + n >= C.stackdatacapacity) [[unlikely]]
        return generic(f);
    kq_tzovstackdata *cells = C.stackdata + C.stackdatadepth;
    // Arguments of any shape, members included, go through the general cell writer; the walk's
    // call step uses prepared records instead.
    for (int k = 1; k < n; k++)
        kq_zov_execputstack(&cells[k - 1], f->op + k);
    C.stackdatadepth += n - 1;
    C.stack[C.stackdepth++] = f->index + 1;
    return f->jump;
}

// A cell of type w from a variable or constant of that class.
template <int W, int S> [[gnu::always_inline]] inline void fillcell(kq_tzovstackdata *cell, const void *p)
{
    // Must leave the same cell as putstack does, as cells written here are read by handlers and
    // the other way round: ints are sign-extended through the long field, floats sit in a cleared
    // one.
    cell->type = W;
    if constexpr (W == kq_zov_typefloat) {
        cell->value.l = 0;
        cell->value.f = rd<W, S>(p);
    } else {
        cell->value.l = rd<W, S>(p);
    }
}

template <int W, int S> const kq_tzovfast *fastpush(const kq_tzovfast *f)
{
    // A full stack is left to the handler, which grows it and warns; the depth has not moved.
    if (C.stackdatadepth >= C.stackdatacapacity) [[unlikely]]
        return generic(f);
    fillcell<W, S>(&C.stackdata[C.stackdatadepth++], f->a);
    return next(f);
}

// A cell into a variable of type w, as the int, float and long setters do.
template <int W> [[gnu::always_inline]] inline void storecell(void *p, const kq_tzovstackdata *cell)
{
    // Int cells first: the arguments and saved variables mostly are.
    if (cell->type == kq_zov_typeint) [[likely]] {
        if constexpr (W == kq_zov_typefloat)
            wr<W>(p, static_cast<float>(cell->value.i));
        else
            wr<W>(p, cell->value.i);
        return;
    }
    // The rarer cells convert as kq_zov_execgetstack would: a float cell truncates into
    // whole-number variables, a long cell keeps its low word in an int.
    switch (cell->type) {
    case kq_zov_typefloat:
        if constexpr (W == kq_zov_typefloat)
            wr<W>(p, cell->value.f);
        else if constexpr (W == kq_zov_typelong)
            wr<W>(p, kq_zov_floattolong(cell->value.f));
        else
            wr<W>(p, kq_zov_floattoint(cell->value.f));
        break;
    case kq_zov_typelong:
        if constexpr (W == kq_zov_typefloat)
            wr<W>(p, static_cast<float>(cell->value.l));
        else
            wr<W>(p, static_cast<typename kq_tzovvalue<W>::type>(cell->value.l));
        break;
    // A cell of no known type leaves the variable as it was.
    default:
        break;
    }
}

// W of -1: the integer constant that only discards.
template <int W> const kq_tzovfast *fastpop(const kq_tzovfast *f)
{
    // An empty stack is an error that the handler reports, with the name and line.
    if (C.stackdatadepth <= 0) [[unlikely]]
        return generic(f);
    const kq_tzovstackdata *cell = &C.stackdata[--C.stackdatadepth];
    if constexpr (W >= 0)
        storecell<W>(f->a, cell);
    return next(f);
}

// The slot of depth index i (0 the top), or -1 outside the cells.
[[gnu::always_inline]] inline int fastslot(const void *index)
{
    // The same arithmetic as slotof, in long against overflow, with the index read from its
    // address.
    long slot = static_cast<long>(C.stackdatadepth) - 1 - *static_cast<const int32_t *>(index);
    return slot >= 0 && slot < C.stackdatacapacity ? static_cast<int>(slot) : -1;
}

template <int W> const kq_tzovfast *fastget(const kq_tzovfast *f)
{
    // With W of -1 the slot is still checked, so a get that throws its value away fails for a bad
    // index just as the handler's does.
    int slot = fastslot(f->b);
    if (slot < 0) [[unlikely]]
        return generic(f);
    if constexpr (W >= 0)
        storecell<W>(f->a, &C.stackdata[slot]);
    return next(f);
}

template <int W, int S> const kq_tzovfast *fastput(const kq_tzovfast *f)
{
    int slot = fastslot(f->b);
    // A slot outside the cells goes to the handler for its error message.
    if (slot < 0) [[unlikely]]
        return generic(f);
    fillcell<W, S>(&C.stackdata[slot], f->a);
    return next(f);
}

// Register r of a constant operand, or null.
[[gnu::always_inline]] inline kq_tzovvariable *fastregister(const void *r)
{
    // The number is read each time, so the bounds are checked against the variables as they are
    // now.
    return registerof(*static_cast<const int32_t *>(r));
}

const kq_tzovfast *fastpushreg(const kq_tzovfast *f)
{
    kq_tzovvariable *reg = fastregister(f->a);
    // Both refusals come before a cell is written; the handler then grows the stack or reports the
    // register.
    if (reg == nullptr || C.stackdatadepth + 3 > C.stackdatacapacity) [[unlikely]]
        return generic(f);
    kq_zov_pushregcells(reg);
    return next(f);
}

[[gnu::always_inline]] inline void storeregister(kq_tzovvariable *v, const kq_tzovstackdata *cell)
{
    // The variable's own type chooses the conversion, as the registers' variables are not assumed
    // to have their usual types here.
    switch (v->type) {
    case kq_zov_typeint:
        storecell<kq_zov_typeint>(&v->value, cell);
        break;
    case kq_zov_typefloat:
        storecell<kq_zov_typefloat>(&v->value, cell);
        break;
    case kq_zov_typelong:
        storecell<kq_zov_typelong>(&v->value, cell);
        break;
    default:
        break;
    }
}

const kq_tzovfast *fastpopreg(const kq_tzovfast *f)
{
    kq_tzovvariable *reg = fastregister(f->a);
    if (reg == nullptr || C.stackdatadepth < 3) [[unlikely]]
        return generic(f);
    // The cells are read from the top down: long, float, int, the reverse of the pushes. The depth
    // drops by 3 once they are stored.
    kq_tzovstackdata *cell = C.stackdata + C.stackdatadepth;
    storeregister(reg + 2, cell - 1);
    storeregister(reg + 1, cell - 2);
    storeregister(reg, cell - 3);
    C.stackdatadepth -= 3;
    return next(f);
}

// setreg from a variable of the source kind s (at b), or from a constant
// (s none), whose three forms are read where they lie.
template <int S> const kq_tzovfast *fastsetreg(const kq_tzovfast *f)
{
    kq_tzovvariable *reg = fastregister(f->a);
    if (reg == nullptr) [[unlikely]]
        return generic(f);
    if constexpr (S == kq_zov_srcnone) {
        // A constant carries its three forms ready made, and copying them is what the handler's
        // three reads amount to.
        const kq_tzovoperand *source = f->op + 1;
        reg[0].value.i = source->i;
        reg[1].value.f = source->f;
        reg[2].value.l = source->l;
    } else {
        // A long source read as int gives its first word, so that one case reads four bytes in
        // place of eight.
        reg[0].value.i = rd<kq_zov_typeint, S == kq_zov_srci64 ? kq_zov_srci32 : S>(f->b);
        reg[1].value.f = rd<kq_zov_typefloat, S>(f->b);
        reg[2].value.l = rd<kq_zov_typelong, S>(f->b);
    }
    return next(f);
}

kq_tzovfastrun decodesetreg(kq_tzovfast &e)
{
    const kq_tzovoperand *source = e.op + 1;
    // The register number must be a constant; a source with a member is read through memory at run
    // time and stays with the handler.
    if (!isconstantint(e.op, &e.a) || source->membertype != kq_zov_membernone)
        return nullptr;
    if (source->kind < 0)
        return fastsetreg<kq_zov_srcnone>;
    // Asked for in class long so that an int, a long and a float variable each give their own
    // kind, which the template then converts three ways.
    switch (sourceof(source, kq_zov_typelong, &e.b)) {
    case kq_zov_srci32:
        return fastsetreg<kq_zov_srci32>;
    case kq_zov_srci64:
        return fastsetreg<kq_zov_srci64>;
    case kq_zov_srcf32:
        return fastsetreg<kq_zov_srcf32>;
    default:
        return nullptr;
    }
}

// peek (address, offset) and poke (address, offset, value), the address a
// long or pointer variable or constant and the offset an int.
template <typename R, R (*read)(const void *, int), int SB> const kq_tzovfast *fastpeek(const kq_tzovfast *f)
{
    // The address is loaded from the operand or variable at this moment, then the reader adds the
    // offset. The result type R decides which form register 0 is filled from.
    R v = read(*static_cast<void *const *>(f->a), rd<kq_zov_typeint, SB>(f->b));
    if constexpr (std::is_same_v<R, float>)
        kq_zov_storeresultfloat(v);
    else if constexpr (std::is_same_v<R, long>)
        kq_zov_storeresultlong(v);
    else
        kq_zov_storeresultint(v);
    return next(f);
}

template <typename V, void *(*write)(void *, int, V), int SB, int SC>
const kq_tzovfast *fastpoke(const kq_tzovfast *f)
{
    // The class in which the value is read follows from the setter's parameter, so one template
    // covers int, long and float pokes.
    constexpr int w = std::is_same_v<V, float>  ? kq_zov_typefloat
                      : std::is_same_v<V, long> ? kq_zov_typelong
                                                : kq_zov_typeint;
    write(*static_cast<void *const *>(f->a), rd<kq_zov_typeint, SB>(f->b), rd<w, SC>(f->c));
    return next(f);
}

// ---- steps ----
//
// The commonest instructions (int and long moves and arithmetic, pushes,
// pops, gets, setreg, pushreg, popreg, peek and poke of ints and the int
// comparisons) are steps: an entry holding one runs on from step to step,
// through the threaded gotos and the comparisons' targets, inlined in one
// switch, until it reaches an entry that is no step. A step that meets a
// full or empty stack or a register that is none leaves its instruction to
// its handler. Each step counts as it runs.

enum kq_tzovmicro : int32_t {
    // 0 means the entry is no step. Entries start out zeroed, so an instruction the decoder does
    // not recognise has this value without being told.
    kq_zov_micronone,
    // The numbers index the label table in fastwalk, which must list its labels in this same
    // order.
    kq_zov_micropushi, kq_zov_micropushl, kq_zov_micropopi, kq_zov_micropopl, kq_zov_micropopd, kq_zov_microgeti,
    kq_zov_micromovi, kq_zov_micromovl, kq_zov_micromovli,
    kq_zov_microaddi, kq_zov_microsubi, kq_zov_micromuli, kq_zov_microandi, kq_zov_microori, kq_zov_microxori,
    kq_zov_micromodi, kq_zov_microdivi, kq_zov_microsali, kq_zov_microsari,
    kq_zov_microaddl, kq_zov_microaddli, kq_zov_microsubl, kq_zov_microsubli,
    kq_zov_microsetregi, kq_zov_microsetregc, kq_zov_micropushreg, kq_zov_micropopreg,
    kq_zov_micropeekint, kq_zov_micropokeint, kq_zov_micropeekuint8, kq_zov_micropokeint8,
    kq_zov_microifequ, kq_zov_microifnotequ, kq_zov_microifgreat, kq_zov_microifgreatequ, kq_zov_microiflow,
    kq_zov_microiflowequ,
    kq_zov_microcall, kq_zov_microret, kq_zov_microgosub,
    // An int mov and the int operation on its destination that follows it,
    // as one step: the value moved is not read back.
    kq_zov_micromovaddi, kq_zov_micromovsubi, kq_zov_micromovmuli,
    // Pushes, pops and gets in a row, as one step.
    kq_zov_microstackrun,
    // The register instructions with their register found when decoded (c).
    kq_zov_micropushregk, kq_zov_micropopregk, kq_zov_microsetregik,
    // Float moves and arithmetic (from a float, or from an int: i), the
    // int from a float, float pushes, pops, peeks, pokes and comparisons.
    kq_zov_micromovf, kq_zov_micromovfi, kq_zov_micromovif,
    // The eight float operations stand in a fixed order, and the fused families below repeat it;
    // the decoder goes from one to another by adding a difference.
    kq_zov_microaddf, kq_zov_microsubf, kq_zov_micromulf, kq_zov_microdivf,
    kq_zov_microaddfi, kq_zov_microsubfi, kq_zov_micromulfi, kq_zov_microdivfi,
    kq_zov_micropushf, kq_zov_micropopf, kq_zov_micropeekfloat, kq_zov_micropokefloat, kq_zov_microsetregf,
    kq_zov_microifequf, kq_zov_microifnotequf, kq_zov_microifgreatf, kq_zov_microifgreatequf,
    kq_zov_microiflowf, kq_zov_microiflowequf,
    // A float mov (from a float, or an int) and the float operation on its
    // destination that follows it (from a float, or an int), as one step:
    // the movs of an expression's first term into its register.
    kq_zov_micromovfaddf, kq_zov_micromovfsubf, kq_zov_micromovfmulf, kq_zov_micromovfdivf,
    kq_zov_micromovfaddfi, kq_zov_micromovfsubfi, kq_zov_micromovfmulfi, kq_zov_micromovfdivfi,
    kq_zov_micromovfiaddf, kq_zov_micromovfisubf, kq_zov_micromovfimulf, kq_zov_micromovfidivf,
    kq_zov_micromovfiaddfi, kq_zov_micromovfisubfi, kq_zov_micromovfimulfi, kq_zov_micromovfidivfi,
    // A float operation and the float mov of its destination into a
    // variable (c) that follows it, as one step: an expression's value
    // stored.
    kq_zov_microaddfmov, kq_zov_microsubfmov, kq_zov_micromulfmov, kq_zov_microdivfmov,
    kq_zov_microaddfimov, kq_zov_microsubfimov, kq_zov_micromulfimov, kq_zov_microdivfimov,
    // The other long operations, from a long or an int.
    kq_zov_micromull, kq_zov_micromulli, kq_zov_microandl, kq_zov_microandli, kq_zov_microorl, kq_zov_microorli,
    kq_zov_microxorl, kq_zov_microxorli, kq_zov_micromodl, kq_zov_micromodli, kq_zov_microdivl, kq_zov_microdivli,
    kq_zov_microsall, kq_zov_microsalli, kq_zov_microsarl, kq_zov_microsarli,
    // The square root, the int bit tests, and the peeks and pokes of the
    // other widths.
    kq_zov_microsqrt, kq_zov_microifor, kq_zov_microifnotor, kq_zov_microifand, kq_zov_microifnotand,
    kq_zov_micropeekint8, kq_zov_micropeekint16, kq_zov_micropeekuint16, kq_zov_micropeekint32,
    kq_zov_micropeekfloat32, kq_zov_micropeeklong,
    kq_zov_micropokeint16, kq_zov_micropokeint32, kq_zov_micropokefloat32, kq_zov_micropokelong,
    // An int or float peek and the mov of its result register into a
    // variable (c) that follows it, as one step.
    kq_zov_micropeekintmov, kq_zov_micropeekfloatmov,
    // An int division or remainder by a constant power of two (b holds its
    // exponent).
    kq_zov_microdivshifti, kq_zov_micromodshifti,
    // Held by no entry: the walk of a probe holding it returns the
    // elements' labels, which the decoder stores in the runs' records.
    kq_zov_microlabels,
    kq_zov_nbmicro
};

template <typename Op> [[gnu::always_inline]] inline void microint(const kq_tzovfast *g)
{
    // Reads both sources before the store, so an operation of a variable with itself works.
    wr<kq_zov_typeint>(g->a, static_cast<int32_t>(Op::template n<uint32_t, int32_t>(
                                 rd<kq_zov_typeint, kq_zov_srci32>(g->a), rd<kq_zov_typeint, kq_zov_srci32>(g->b))));
}

template <typename Op, int S> [[gnu::always_inline]] inline void microlong(const kq_tzovfast *g)
{
    wr<kq_zov_typelong>(g->a, static_cast<long>(Op::template n<uint64_t, int64_t>(
                                  rd<kq_zov_typelong, kq_zov_srci64>(g->a), rd<kq_zov_typelong, S>(g->b))));
}

// A register of the three types pushed at cell, popped from below cell, set.
[[gnu::always_inline]] inline void pushregcells(const kq_tzovvariable *reg, kq_tzovstackdata *cell)
{
    // The caller has checked the room and moves the depth; the cell is given as a pointer because
    // the walk keeps the depth in a local variable.
    cell[0].type = kq_zov_typeint;
    cell[0].value.l = reg[0].value.i;
    cell[1].type = kq_zov_typefloat;
    cell[1].value.l = 0;
    cell[1].value.f = reg[1].value.f;
    cell[2].type = kq_zov_typelong;
    cell[2].value.l = reg[2].value.l;
}

[[gnu::always_inline]] inline void popregcells(kq_tzovvariable *reg, const kq_tzovstackdata *cell)
{
    // A register saved by pushreg comes back with these three types in this order, and can be
    // copied without conversion. Other cells, pushed one by one for instance, are converted to the
    // register's types. The register must have the usual three types, which decoderuns has
    // checked.
    if (cell[-3].type == kq_zov_typeint && cell[-2].type == kq_zov_typefloat && cell[-1].type == kq_zov_typelong) {
        reg[2].value.l = cell[-1].value.l;
        reg[1].value.f = cell[-2].value.f;
        reg[0].value.i = cell[-3].value.i;
    } else {
        storecell<kq_zov_typelong>(&reg[2].value, cell - 1);
        storecell<kq_zov_typefloat>(&reg[1].value, cell - 2);
        storecell<kq_zov_typeint>(&reg[0].value, cell - 3);
    }
}

[[gnu::always_inline]] inline void setregint(kq_tzovvariable *reg, int32_t v)
{
    // Writes what kq_zov_storeresultint writes for register 0, for a register found beforehand.
    reg[0].value.i = v;
    reg[1].value.f = static_cast<float>(v);
    reg[2].value.l = v;
}

// Blocks of int elements, n of them from cell on or from top down.
template <intptr_t N>
[[gnu::always_inline]] inline void pushints(kq_tzovstackdata *cell, const kq_tzovstackstep *s, intptr_t n = N)
{
    // With N given, the count is known to the compiler and the loop can be unrolled; N of 0 marks
    // the general form, where n is passed.
    for (intptr_t k = 0; k < n; k++)
        fillcell<kq_zov_typeint, kq_zov_srci32>(&cell[k], s[k].a);
}

// Cells into int variables, in order (two into one variable leave it the
// second); the cells' types are tested together, ints being the rule.
template <intptr_t N, typename At>
[[gnu::always_inline]] inline void storeints(const kq_tzovstackstep *s, intptr_t n, At cellof)
{
    if constexpr (N > 1) {
        // The types are combined with | and compared once; this needs int to be type 0, so that
        // any other type leaves a bit behind.
        int32_t types = 0;
        for (intptr_t k = 0; k < N; k++)
            types |= cellof(k)->type;
        if (types == kq_zov_typeint) [[likely]] {
            for (intptr_t k = 0; k < N; k++)
                wr<kq_zov_typeint>(s[k].a, cellof(k)->value.i);
            return;
        }
    }
    // For single elements, unknown counts and mixed cells, each cell is converted according to its
    // own type.
    for (intptr_t k = 0; k < n; k++)
        storecell<kq_zov_typeint>(s[k].a, cellof(k));
}

template <intptr_t N>
[[gnu::always_inline]] inline void popints(const kq_tzovstackdata *top, const kq_tzovstackstep *s, intptr_t n = N)
{
    // Element k takes the cell k below the top, as if popped one after another.
    storeints<N>(s, n, [top](intptr_t k) __attribute__((always_inline)) { return &top[-k]; });
}

// Gets of constant indexes, each kept in its record's b.
template <intptr_t N>
[[gnu::always_inline]] inline void getints(const kq_tzovstackdata *top, const kq_tzovstackstep *s, intptr_t n = N)
{
    storeints<N>(s, n, [top, s](intptr_t k) __attribute__((always_inline)) {
        // The record's b is the index itself here, not an address: blockelements groups only gets
        // whose index was constant, and their cells were covered by the run's first check.
        return &top[-reinterpret_cast<intptr_t>(s[k].b)];
    });
}

// A call's arguments pushed from depth on; the room is there.
[[gnu::always_inline]] inline int pusharguments(const kq_tzovstackrun *arguments, kq_tzovstackdata *cells, int depth)
{
    // Plain int and long arguments copy from a known address; the others, such as floats and
    // members, go through putstack with their operand. The order of the records is that of the
    // arguments, so the last ends on top.
    for (const kq_tzovstackstep *s = arguments->steps, *end = s + arguments->nbstep; s != end; s++) {
        if (s->element == kq_zov_elementpushi)
            fillcell<kq_zov_typeint, kq_zov_srci32>(&cells[depth], s->a);
        else if (s->element == kq_zov_elementpushl)
            fillcell<kq_zov_typelong, kq_zov_srci64>(&cells[depth], s->a);
        else
            putstack(&cells[depth], static_cast<const kq_tzovoperand *>(s->b));
        depth++;
    }
    return depth;
}

// Each step ends by going straight to the next one's code (one indirect
// jump per step, each step its own), an entry that is no step ending the
// walk. Aligned so that the steps' places in the cache lines do not move
// with the code before it (the native-call loops measured 6% apart on that
// alone).
[[gnu::aligned(64)]] const kq_tzovfast *fastwalk(const kq_tzovfast *f)
{
    // Indexed by micro, so the order must be that of the enumeration. Number 0 leads to out, which
    // is how the walk stops at an entry that is no step.
    static void *const steps[kq_zov_nbmicro] = {
        &&out,
        &&pushi, &&pushl, &&popi, &&popl, &&popd, &&geti,
        &&movi, &&movl, &&movli,
        &&addi, &&subi, &&muli, &&andi, &&ori, &&xori,
        &&modi, &&divi, &&sali, &&sari,
        &&addl, &&addli, &&subl, &&subli,
        &&setregi, &&setregc, &&pushreg, &&popreg,
        &&peekint, &&pokeint, &&peekuint8, &&pokeint8,
        &&ifequ, &&ifnotequ, &&ifgreat, &&ifgreatequ, &&iflow, &&iflowequ,
        &&call, &&ret, &&gosub,
        &&movaddi, &&movsubi, &&movmuli,
        &&stackrun,
        &&pushregk, &&popregk, &&setregik,
        &&movf, &&movfi, &&movif,
        &&addf, &&subf, &&mulf, &&divf,
        &&addfi, &&subfi, &&mulfi, &&divfi,
        &&pushf, &&popf, &&peekfloat, &&pokefloat, &&setregf,
        &&ifequf, &&ifnotequf, &&ifgreatf, &&ifgreatequf, &&iflowf, &&iflowequf,
        &&movfaddf, &&movfsubf, &&movfmulf, &&movfdivf,
        &&movfaddfi, &&movfsubfi, &&movfmulfi, &&movfdivfi,
        &&movfiaddf, &&movfisubf, &&movfimulf, &&movfidivf,
        &&movfiaddfi, &&movfisubfi, &&movfimulfi, &&movfidivfi,
        &&addfmov, &&subfmov, &&mulfmov, &&divfmov,
        &&addfimov, &&subfimov, &&mulfimov, &&divfimov,
        &&mull, &&mulli, &&andl, &&andli, &&orl, &&orli,
        &&xorl, &&xorli, &&modl, &&modli, &&divl, &&divli,
        &&sall, &&salli, &&sarl, &&sarli,
        &&sqrt, &&ifor, &&ifnotor, &&ifand, &&ifnotand,
        &&peekint8, &&peekint16, &&peekuint16, &&peekint32,
        &&peekfloat32, &&peeklong,
        &&pokeint16, &&pokeint32, &&pokefloat32, &&pokelong,
        &&peekintmov, &&peekfloatmov,
        &&divshifti, &&modshifti,
        &&labels,
    };
    // Catches a label forgotten in the table, though not two that are exchanged.
    static_assert(sizeof steps / sizeof steps[0] == kq_zov_nbmicro);
    // Indexed by element kind. The argument kind put has no code of its own here, because argument
    // records are read by pusharguments and not walked.
    static void *const elements[kq_zov_nbelement] = {
        &&element_end,
        &&element_pushi, &&element_pushl, &&element_popi, &&element_popl, &&element_popd,
        &&element_pushf, &&element_popf, &&element_geti, &&element_pushreg, &&element_popreg, &&element_setregi,
        &&element_call, &&element_ret,
        &&element_movi, &&element_addi, &&element_subi, &&element_muli, &&element_andi,
        &&element_ori, &&element_xori, &&element_modi, &&element_divi, &&element_sali,
        &&element_sari, &&element_movaddi, &&element_movsubi, &&element_movmuli,
        &&element_divshifti, &&element_modshifti,
        &&element_ifequ, &&element_ifnotequ, &&element_ifgreat, &&element_ifgreatequ,
        &&element_iflow, &&element_iflowequ,
        &&element_end, &&element_alone,
        &&element_pushis, &&element_popis, &&element_popds, &&element_getis,
        &&element_getk, &&element_getks,
        &&element_calli,
        &&element_pushis2, &&element_pushis3, &&element_pushis4, &&element_pushis5,
        &&element_pushis6, &&element_pushis7, &&element_pushis8,
        &&element_popis2, &&element_popis3, &&element_popis4, &&element_popis5,
        &&element_popis6, &&element_popis7, &&element_popis8,
        &&element_getks2, &&element_getks3, &&element_getks4, &&element_getks5,
        &&element_getks6, &&element_getks7, &&element_getks8,
        &&element_calli1, &&element_calli2, &&element_calli3, &&element_calli4,
        &&element_calli5, &&element_calli6, &&element_calli7, &&element_calli8,
    };
    static_assert(sizeof elements / sizeof elements[0] == kq_zov_nbelement);
    // The current element while inside a run; g stays on the run's head all that time.
    const kq_tzovstackstep *s = nullptr;
    const kq_tzovfast *g = f;
    // The loop counted the first entry.
    uint32_t ran = 0u - f->count;
    // The data stack's depth stays in a register through the steps: no
    // step's store can reach it.
    int depth = C.stackdatadepth;
    // Capacity and cell address can be kept for the whole walk because no step grows the stack: a
    // full one ends the walk first.
    const int capacity = C.stackdatacapacity;
    kq_tzovstackdata *const cells = C.stackdata;
    const kq_tzovfast *result;

// Moves to an entry and straight to its code. An entry without a step jumps to out through number
// 0.
#define KQ_ZOV_GO(entry)                                                                                                 \
    do {                                                                                                                 \
        g = (entry);                                                                                                     \
        goto *steps[g->micro];                                                                                           \
    } while (0)
// Follows succ untested: an instruction that falls through gets no step when it is the last of the
// code, so succ is set for those that come here.
#define KQ_ZOV_NEXT() KQ_ZOV_GO(g->succ)
#define KQ_ZOV_ELEMENT() goto *s->label
// Each step counts itself on entry, the gotos and fused instructions it stands for included. A
// step that then gives up has been counted already, and the handler run in its place is not
// counted again.
#define KQ_ZOV_STEP(name)                                                                                                \
    name:                                                                                                                \
    ran += g->count;
// A real branch, never a conditional move: the next step is then taken on
// the prediction instead of waiting for the values compared.
#define KQ_ZOV_BRANCH(name, op)                                                                                          \
    KQ_ZOV_STEP(name)                                                                                                    \
    if (rd<kq_zov_typeint, kq_zov_srci32>(g->a) op rd<kq_zov_typeint, kq_zov_srci32>(g->b)) {                            \
        asm volatile("");                                                                                                \
        KQ_ZOV_GO(g->jump);                                                                                              \
    }                                                                                                                    \
    KQ_ZOV_NEXT();
// The fused mov and operation: the value moved is b, the second source c, and only the final
// result is written to a.
#define KQ_ZOV_MOVINT(name, Op)                                                                                          \
    KQ_ZOV_STEP(name)                                                                                                    \
    wr<kq_zov_typeint>(g->a, static_cast<int32_t>(Op::template n<uint32_t, int32_t>(                                     \
                                 rd<kq_zov_typeint, kq_zov_srci32>(g->b), rd<kq_zov_typeint, kq_zov_srci32>(g->c))));    \
    KQ_ZOV_NEXT();
#define KQ_ZOV_INT(name, Op)                                                                                             \
    KQ_ZOV_STEP(name)                                                                                                    \
    microint<Op>(g);                                                                                                     \
    KQ_ZOV_NEXT();

    // Enters the first step; from here on the steps jump to each other and this line is not passed
    // again.
    goto *steps[g->micro];

// A full stack gives up before the cell is written or the depth moved, so the handler repeats the
// push as a whole.
#define KQ_ZOV_PUSH(name, W, S)                                                                                          \
    KQ_ZOV_STEP(name)                                                                                                    \
    if (depth >= capacity)                                                                                               \
        goto bail;                                                                                                       \
    fillcell<W, S>(&cells[depth++], g->a);                                                                               \
    KQ_ZOV_NEXT();
// The same for an empty stack; a cell of another type is converted on the way into the variable.
#define KQ_ZOV_POP(name, W)                                                                                              \
    KQ_ZOV_STEP(name)                                                                                                    \
    if (depth <= 0)                                                                                                      \
        goto bail;                                                                                                       \
    storecell<W>(g->a, &cells[--depth]);                                                                                 \
    KQ_ZOV_NEXT();
    KQ_ZOV_PUSH(pushi, kq_zov_typeint, kq_zov_srci32)
    KQ_ZOV_PUSH(pushl, kq_zov_typelong, kq_zov_srci64)
    KQ_ZOV_PUSH(pushf, kq_zov_typefloat, kq_zov_srcf32)
    KQ_ZOV_POP(popi, kq_zov_typeint)
    KQ_ZOV_POP(popl, kq_zov_typelong)
    KQ_ZOV_POP(popf, kq_zov_typefloat)
#undef KQ_ZOV_PUSH
#undef KQ_ZOV_POP
    KQ_ZOV_STEP(popd)
    if (depth <= 0)
        goto bail;
    depth--;
    KQ_ZOV_NEXT();
    KQ_ZOV_STEP(geti)
    {
        // fastslot with the local depth, since the one in C is out of date during the walk.
        long slot = static_cast<long>(depth) - 1 - *static_cast<const int32_t *>(g->b);
        if (slot < 0 || slot >= capacity)
            goto bail;
        storecell<kq_zov_typeint>(g->a, &cells[slot]);
    }
    KQ_ZOV_NEXT();
// Covers the moves without conversion and those between int and the other types; the mov from long
// to int arrives as a 32-bit source and is movi.
#define KQ_ZOV_MOV(name, W, S)                                                                                           \
    KQ_ZOV_STEP(name)                                                                                                    \
    wr<W>(g->a, rd<W, S>(g->b));                                                                                         \
    KQ_ZOV_NEXT();
    KQ_ZOV_MOV(movi, kq_zov_typeint, kq_zov_srci32)
    KQ_ZOV_MOV(movl, kq_zov_typelong, kq_zov_srci64)
    KQ_ZOV_MOV(movli, kq_zov_typelong, kq_zov_srci32)
    KQ_ZOV_MOV(movf, kq_zov_typefloat, kq_zov_srcf32)
    KQ_ZOV_MOV(movfi, kq_zov_typefloat, kq_zov_srci32)
    KQ_ZOV_MOV(movif, kq_zov_typeint, kq_zov_srcf32)
#undef KQ_ZOV_MOV
    KQ_ZOV_INT(addi, kq_tzovadd)
    KQ_ZOV_INT(subi, kq_tzovsub)
    KQ_ZOV_INT(muli, kq_tzovmul)
    KQ_ZOV_INT(andi, kq_tzovand)
    KQ_ZOV_INT(ori, kq_tzovor)
    KQ_ZOV_INT(xori, kq_tzovxor)
    KQ_ZOV_INT(modi, kq_tzovmod)
    KQ_ZOV_INT(divi, kq_tzovdiv)
    KQ_ZOV_INT(sali, kq_tzovsal)
    KQ_ZOV_INT(sari, kq_tzovsar)
    KQ_ZOV_INT(divshifti, kq_tzovdivshift)
    KQ_ZOV_INT(modshifti, kq_tzovmodshift)
    KQ_ZOV_STEP(addl)
    microlong<kq_tzovadd, kq_zov_srci64>(g);
    KQ_ZOV_NEXT();
    KQ_ZOV_STEP(addli)
    microlong<kq_tzovadd, kq_zov_srci32>(g);
    KQ_ZOV_NEXT();
    KQ_ZOV_STEP(subl)
    microlong<kq_tzovsub, kq_zov_srci64>(g);
    KQ_ZOV_NEXT();
    KQ_ZOV_STEP(subli)
    microlong<kq_tzovsub, kq_zov_srci32>(g);
    KQ_ZOV_NEXT();
// Makes two steps from one operator, for a long source and for an int one, which is sign-extended
// before the operation.
#define KQ_ZOV_LONGS(name, Op)                                                                                           \
    KQ_ZOV_STEP(name##l)                                                                                                 \
    microlong<Op, kq_zov_srci64>(g);                                                                                     \
    KQ_ZOV_NEXT();                                                                                                       \
    KQ_ZOV_STEP(name##li)                                                                                                \
    microlong<Op, kq_zov_srci32>(g);                                                                                     \
    KQ_ZOV_NEXT();
    KQ_ZOV_LONGS(mul, kq_tzovmul)
    KQ_ZOV_LONGS(and, kq_tzovand)
    KQ_ZOV_LONGS(or, kq_tzovor)
    KQ_ZOV_LONGS(xor, kq_tzovxor)
    KQ_ZOV_LONGS(mod, kq_tzovmod)
    KQ_ZOV_LONGS(div, kq_tzovdiv)
    KQ_ZOV_LONGS(sal, kq_tzovsal)
    KQ_ZOV_LONGS(sar, kq_tzovsar)
#undef KQ_ZOV_LONGS
    KQ_ZOV_STEP(sqrt)
    {
        // Kept the same as fastsqrt and the handler, NaN and negatives included.
        const float x = rd<kq_zov_typefloat, kq_zov_srcf32>(g->a);
        wr<kq_zov_typefloat>(g->a, (x > 0.0f || x != x) ? kq_driver_sqrt(x) : 0.0f);
    }
    KQ_ZOV_NEXT();
#define KQ_ZOV_TEST(name, Cond)                                                                                          \
    KQ_ZOV_STEP(name)                                                                                                    \
    if (Cond::test(rd<kq_zov_typeint, kq_zov_srci32>(g->a), rd<kq_zov_typeint, kq_zov_srci32>(g->b))) {                 \
        asm volatile("");                                                                                                \
        KQ_ZOV_GO(g->jump);                                                                                              \
    }                                                                                                                    \
    KQ_ZOV_NEXT();
    KQ_ZOV_TEST(ifor, kq_tzovifor)
    KQ_ZOV_TEST(ifnotor, kq_tzovifnotor)
    KQ_ZOV_TEST(ifand, kq_tzovifand)
    KQ_ZOV_TEST(ifnotand, kq_tzovifnotand)
#undef KQ_ZOV_TEST
// The peeks leave their value in the three registers, as the handlers do.
#define KQ_ZOV_PEEK(name, T, store)                                                                                      \
    KQ_ZOV_STEP(name)                                                                                                    \
    store(kq_sys_peek<T>(*static_cast<void *const *>(g->a), rd<kq_zov_typeint, kq_zov_srci32>(g->b)));                 \
    KQ_ZOV_NEXT();
#define KQ_ZOV_POKE(name, T, W, S)                                                                                       \
    KQ_ZOV_STEP(name)                                                                                                    \
    kq_sys_poke<T>(*static_cast<void *const *>(g->a), rd<kq_zov_typeint, kq_zov_srci32>(g->b),                          \
                   static_cast<T>(rd<W, S>(g->c)));                                                                      \
    KQ_ZOV_NEXT();
    KQ_ZOV_PEEK(peekint, int, kq_zov_storeresultint)
    KQ_ZOV_PEEK(peekuint8, uint8_t, kq_zov_storeresultint)
    KQ_ZOV_PEEK(peekfloat, float, kq_zov_storeresultfloat)
    KQ_ZOV_PEEK(peekint8, int8_t, kq_zov_storeresultint)
    KQ_ZOV_PEEK(peekint16, int16_t, kq_zov_storeresultint)
    KQ_ZOV_PEEK(peekuint16, uint16_t, kq_zov_storeresultint)
    KQ_ZOV_PEEK(peekint32, int32_t, kq_zov_storeresultint)
    KQ_ZOV_PEEK(peekfloat32, float, kq_zov_storeresultfloat)
    KQ_ZOV_PEEK(peeklong, long, kq_zov_storeresultlong)
    KQ_ZOV_POKE(pokeint, int, kq_zov_typeint, kq_zov_srci32)
    KQ_ZOV_POKE(pokeint8, int8_t, kq_zov_typeint, kq_zov_srci32)
    KQ_ZOV_POKE(pokefloat, float, kq_zov_typefloat, kq_zov_srcf32)
    KQ_ZOV_POKE(pokeint16, int16_t, kq_zov_typeint, kq_zov_srci32)
    KQ_ZOV_POKE(pokeint32, int32_t, kq_zov_typeint, kq_zov_srci32)
    KQ_ZOV_POKE(pokefloat32, float, kq_zov_typefloat, kq_zov_srcf32)
    KQ_ZOV_POKE(pokelong, long, kq_zov_typelong, kq_zov_srci64)
#define KQ_ZOV_PEEKMOV(name, T, W, store)                                                                                \
    KQ_ZOV_STEP(name)                                                                                                    \
    {                                                                                                                    \
        const T v = kq_sys_peek<T>(*static_cast<void *const *>(g->a), rd<kq_zov_typeint, kq_zov_srci32>(g->b));        \
        store(v);                                                                                                        \
        wr<W>(g->c, v);                                                                                                  \
    }                                                                                                                    \
    KQ_ZOV_NEXT();
    KQ_ZOV_PEEKMOV(peekintmov, int, kq_zov_typeint, kq_zov_storeresultint)
    KQ_ZOV_PEEKMOV(peekfloatmov, float, kq_zov_typefloat, kq_zov_storeresultfloat)
#undef KQ_ZOV_PEEKMOV
#undef KQ_ZOV_POKE
#undef KQ_ZOV_PEEK
    KQ_ZOV_STEP(setregi)
    {
        // The form for a register whose place was not fixed when decoding; decoderuns turns those
        // it can into the k steps, which skip this lookup.
        kq_tzovvariable *reg = fastregister(g->a);
        if (reg == nullptr)
            goto bail;
        int32_t v = rd<kq_zov_typeint, kq_zov_srci32>(g->b);
        reg[0].value.i = v;
        reg[1].value.f = static_cast<float>(v);
        reg[2].value.l = v;
    }
    KQ_ZOV_NEXT();
    KQ_ZOV_STEP(setregc)
    {
        kq_tzovvariable *reg = fastregister(g->a);
        if (reg == nullptr)
            goto bail;
        // A constant source gives its three stored forms without conversion.
        const kq_tzovoperand *source = g->op + 1;
        reg[0].value.i = source->i;
        reg[1].value.f = source->f;
        reg[2].value.l = source->l;
    }
    KQ_ZOV_NEXT();
    KQ_ZOV_STEP(pushreg)
    {
        kq_tzovvariable *reg = fastregister(g->a);
        // A wrong register and too little room both go to the handler, which tells them apart.
        if (reg == nullptr || depth + 3 > capacity)
            goto bail;
        kq_tzovstackdata *cell = cells + depth;
        cell[0].type = kq_zov_typeint;
        cell[0].value.l = reg[0].value.i;
        cell[1].type = kq_zov_typefloat;
        cell[1].value.l = 0;
        cell[1].value.f = reg[1].value.f;
        cell[2].type = kq_zov_typelong;
        cell[2].value.l = reg[2].value.l;
        depth += 3;
    }
    KQ_ZOV_NEXT();
    KQ_ZOV_STEP(popreg)
    {
        kq_tzovvariable *reg = fastregister(g->a);
        if (reg == nullptr || depth < 3)
            goto bail;
        kq_tzovstackdata *cell = cells + depth;
        // The variables' types are looked at, as this form is used for registers that may not have
        // the usual three.
        storeregister(reg + 2, cell - 1);
        storeregister(reg + 1, cell - 2);
        storeregister(reg, cell - 3);
        depth -= 3;
    }
    KQ_ZOV_NEXT();
    KQ_ZOV_BRANCH(ifequ, ==)
    KQ_ZOV_BRANCH(ifnotequ, !=)
    KQ_ZOV_BRANCH(ifgreat, >)
    KQ_ZOV_BRANCH(ifgreatequ, >=)
    KQ_ZOV_BRANCH(iflow, <)
    KQ_ZOV_BRANCH(iflowequ, <=)
    KQ_ZOV_MOVINT(movaddi, kq_tzovadd)
    KQ_ZOV_MOVINT(movsubi, kq_tzovsub)
    KQ_ZOV_MOVINT(movmuli, kq_tzovmul)
    KQ_ZOV_STEP(stackrun)
    {
        const auto *r = static_cast<const kq_tzovstackrun *>(g->c);
        s = r->steps;
        // One test for the whole run: with a capacity of 8, a depth of 7 and an up of 2 the sum is
        // 9, so the elements run one by one and the one that meets the limit goes to its handler.
        // When it passes, the plain pushes and pops below need no test.
        if (depth + r->up > capacity || depth < r->down)
            goto alone;
        KQ_ZOV_ELEMENT();
    }
// No room is tested here, as the run's start did it.
element_pushi:
    fillcell<kq_zov_typeint, kq_zov_srci32>(&cells[depth++], s->a);
    s++;
    KQ_ZOV_ELEMENT();
element_pushl:
    fillcell<kq_zov_typelong, kq_zov_srci64>(&cells[depth++], s->a);
    s++;
    KQ_ZOV_ELEMENT();
// Reads below the depth without a test for the same reason: the run's down covered this pop.
element_popi:
    storecell<kq_zov_typeint>(s->a, &cells[--depth]);
    s++;
    KQ_ZOV_ELEMENT();
element_popl:
    storecell<kq_zov_typelong>(s->a, &cells[--depth]);
    s++;
    KQ_ZOV_ELEMENT();
element_popd:
    depth--;
    s++;
    KQ_ZOV_ELEMENT();
element_pushf:
    fillcell<kq_zov_typefloat, kq_zov_srcf32>(&cells[depth++], s->a);
    s++;
    KQ_ZOV_ELEMENT();
element_popf:
    storecell<kq_zov_typefloat>(s->a, &cells[--depth]);
    s++;
    KQ_ZOV_ELEMENT();
// The count is in the first record's c, and s then skips the whole block, whose other records
// served as its list of addresses.
element_pushis:
    {
        intptr_t n = reinterpret_cast<intptr_t>(s->c);
        pushints<0>(cells + depth, s, n);
        depth += static_cast<int>(n);
        s += n;
    }
    KQ_ZOV_ELEMENT();
element_popis:
    {
        // The first element takes the top cell, depth - 1, and each one after it the cell below.
        intptr_t n = reinterpret_cast<intptr_t>(s->c);
        popints<0>(cells + depth - 1, s, n);
        depth -= static_cast<int>(n);
        s += n;
    }
    KQ_ZOV_ELEMENT();
// The same three blocks with the count written into the code. The gets leave the depth alone, so
// only the first two move it.
#define KQ_ZOV_BLOCKS(N)                                                                                                 \
    element_pushis##N:                                                                                                   \
    pushints<N>(cells + depth, s);                                                                                       \
    depth += N;                                                                                                          \
    s += N;                                                                                                              \
    KQ_ZOV_ELEMENT();                                                                                                    \
    element_popis##N:                                                                                                    \
    popints<N>(cells + depth - 1, s);                                                                                    \
    depth -= N;                                                                                                          \
    s += N;                                                                                                              \
    KQ_ZOV_ELEMENT();                                                                                                    \
    element_getks##N:                                                                                                    \
    getints<N>(cells + depth - 1, s);                                                                                    \
    s += N;                                                                                                              \
    KQ_ZOV_ELEMENT();
    KQ_ZOV_BLOCKS(2)
    KQ_ZOV_BLOCKS(3)
    KQ_ZOV_BLOCKS(4)
    KQ_ZOV_BLOCKS(5)
    KQ_ZOV_BLOCKS(6)
    KQ_ZOV_BLOCKS(7)
    KQ_ZOV_BLOCKS(8)
#undef KQ_ZOV_BLOCKS
element_popds:
    // Dropping n cells is one subtraction, since nothing is stored.
    depth -= static_cast<int>(reinterpret_cast<intptr_t>(s->c));
    s += reinterpret_cast<intptr_t>(s->c);
    KQ_ZOV_ELEMENT();
element_getk:
    // The index was constant, so the run's start made sure of depth > index and the cell can be
    // read directly.
    getints<1>(cells + depth - 1, s);
    s++;
    KQ_ZOV_ELEMENT();
element_getks:
    {
        intptr_t n = reinterpret_cast<intptr_t>(s->c);
        getints<0>(cells + depth - 1, s, n);
        s += n;
    }
    KQ_ZOV_ELEMENT();
element_getis:
    // These indexes come from variables and each slot is checked. s moves with the loop, so on a
    // bad slot it stands on the very element that failed, and the ones before it have already
    // stored their values.
    for (const kq_tzovstackstep *e = s + reinterpret_cast<intptr_t>(s->c); s != e; s++) {
        long slot = static_cast<long>(depth) - 1 - *static_cast<const int32_t *>(s->b);
        if (slot < 0 || slot >= capacity)
            goto alone;
        storecell<kq_zov_typeint>(s->a, &cells[slot]);
    }
    KQ_ZOV_ELEMENT();
element_geti:
    {
        // An index read at run time, maybe set earlier in this same run, cannot be covered by the
        // check at the start.
        long slot = static_cast<long>(depth) - 1 - *static_cast<const int32_t *>(s->b);
        if (slot < 0 || slot >= capacity)
            goto alone;
        storecell<kq_zov_typeint>(s->a, &cells[slot]);
    }
    s++;
    KQ_ZOV_ELEMENT();
element_pushreg:
    // The room for three cells was counted in the run's up, and the register was found when
    // decoding.
    pushregcells(static_cast<const kq_tzovvariable *>(s->a), cells + depth);
    depth += 3;
    s++;
    KQ_ZOV_ELEMENT();
element_popreg:
    // Needs the three cells below the depth, which the run's down has secured.
    popregcells(static_cast<kq_tzovvariable *>(s->a), cells + depth);
    depth -= 3;
    s++;
    KQ_ZOV_ELEMENT();
element_setregi:
    setregint(static_cast<kq_tzovvariable *>(s->a), rd<kq_zov_typeint, kq_zov_srci32>(s->b));
    s++;
    KQ_ZOV_ELEMENT();
element_call:
    {
        const auto *arguments = static_cast<const kq_tzovstackrun *>(s->b);
        // nbstep + 1 is the call's number of operands, so this is the limit fastcallfunction and
        // the handler use. The call stack is tested here, as the run's start looks at the data
        // stack alone.
        if (C.stackdepth >= C.stackcapacity || depth + arguments->nbstep + 1 >= capacity)
            goto alone;
        depth = pusharguments(arguments, cells, depth);
        // The return index was put into the pointer-sized c when the run was made; a run may span
        // several functions, so the head's index could not serve.
        C.stack[C.stackdepth++] = static_cast<int32_t>(reinterpret_cast<intptr_t>(s->c));
    }
    // The next record is the first instruction of the function called, so the walk enters it
    // without a jump.
    s++;
    KQ_ZOV_ELEMENT();
element_calli:
    {
        const auto *arguments = static_cast<const kq_tzovstackrun *>(s->b);
        const kq_tzovstackstep *a = arguments->steps;
        const kq_tzovstackstep *e = a + arguments->nbstep;
        // Same limits as the general call; only the filling is simpler, with ints throughout.
        if (C.stackdepth >= C.stackcapacity || depth + arguments->nbstep + 1 >= capacity)
            goto alone;
        pushints<0>(cells + depth, a, e - a);
        depth += static_cast<int>(e - a);
        C.stack[C.stackdepth++] = static_cast<int32_t>(reinterpret_cast<intptr_t>(s->c));
    }
    s++;
    KQ_ZOV_ELEMENT();
// As above for a fixed count of 1 to 8, which spares the loop its counter.
#define KQ_ZOV_CALLI(N)                                                                                                  \
    element_calli##N:                                                                                                    \
    if (C.stackdepth >= C.stackcapacity || depth + N + 1 >= capacity)                                                    \
        goto alone;                                                                                                      \
    pushints<N>(cells + depth, static_cast<const kq_tzovstackrun *>(s->b)->steps);                                      \
    depth += N;                                                                                                          \
    C.stack[C.stackdepth++] = static_cast<int32_t>(reinterpret_cast<intptr_t>(s->c));                                \
    s++;                                                                                                                 \
    KQ_ZOV_ELEMENT();
    KQ_ZOV_CALLI(1)
    KQ_ZOV_CALLI(2)
    KQ_ZOV_CALLI(3)
    KQ_ZOV_CALLI(4)
    KQ_ZOV_CALLI(5)
    KQ_ZOV_CALLI(6)
    KQ_ZOV_CALLI(7)
    KQ_ZOV_CALLI(8)
#undef KQ_ZOV_CALLI
element_ret:
    {
        int returns = C.stackdepth;
        if (returns <= 0 || C.stack[returns - 1] == -1) {
            // The ret's own entry is used and not the run's head, so that T ends on the return
            // instruction.
            result = stopat(s->alone);
            goto done;
        }
        // The run's head is of the same class: its table is at hand.
        int32_t target = C.stack[returns - 1];
        // g becomes the return's own entry before giving up, so the handler reports that
        // instruction.
        if (static_cast<unsigned>(target) >= static_cast<unsigned>(g->nbinstruction)) {
            g = s->alone;
            goto bail;
        }
        C.stackdepth = returns - 1;
        // Returning leaves the run, to whatever entry stands at the target; a return is the last
        // element, so the whole run has been counted rightly.
        KQ_ZOV_GO(g->arrivals[target]);
    }
element_movi:
    wr<kq_zov_typeint>(s->a, rd<kq_zov_typeint, kq_zov_srci32>(s->b));
    s++;
    KQ_ZOV_ELEMENT();
// Same computation as the int steps, with the addresses taken from the element's record.
#define KQ_ZOV_ELEMENTINT(name, Op)                                                                                      \
    element_##name:                                                                                                      \
    wr<kq_zov_typeint>(s->a, static_cast<int32_t>(Op::template n<uint32_t, int32_t>(                                     \
                                 rd<kq_zov_typeint, kq_zov_srci32>(s->a), rd<kq_zov_typeint, kq_zov_srci32>(s->b))));    \
    s++;                                                                                                                 \
    KQ_ZOV_ELEMENT();
#define KQ_ZOV_ELEMENTMOVINT(name, Op)                                                                                   \
    element_##name:                                                                                                      \
    wr<kq_zov_typeint>(s->a, static_cast<int32_t>(Op::template n<uint32_t, int32_t>(                                     \
                                 rd<kq_zov_typeint, kq_zov_srci32>(s->b), rd<kq_zov_typeint, kq_zov_srci32>(s->c))));    \
    s++;                                                                                                                 \
    KQ_ZOV_ELEMENT();
// A comparison that jumps leaves the run: the elements after it did not run.
#define KQ_ZOV_ELEMENTBRANCH(name, op)                                                                                   \
    element_##name:                                                                                                      \
    if (rd<kq_zov_typeint, kq_zov_srci32>(s->a) op rd<kq_zov_typeint, kq_zov_srci32>(s->b)) {                            \
        asm volatile("");                                                                                                \
        ran -= s[1].rest;                                                                                                \
        KQ_ZOV_GO(static_cast<const kq_tzovfast *>(s->c));                                                               \
    }                                                                                                                    \
    s++;                                                                                                                 \
    KQ_ZOV_ELEMENT();
    KQ_ZOV_ELEMENTINT(addi, kq_tzovadd)
    KQ_ZOV_ELEMENTINT(subi, kq_tzovsub)
    KQ_ZOV_ELEMENTINT(muli, kq_tzovmul)
    KQ_ZOV_ELEMENTINT(andi, kq_tzovand)
    KQ_ZOV_ELEMENTINT(ori, kq_tzovor)
    KQ_ZOV_ELEMENTINT(xori, kq_tzovxor)
    KQ_ZOV_ELEMENTINT(modi, kq_tzovmod)
    KQ_ZOV_ELEMENTINT(divi, kq_tzovdiv)
    KQ_ZOV_ELEMENTINT(sali, kq_tzovsal)
    KQ_ZOV_ELEMENTINT(sari, kq_tzovsar)
    KQ_ZOV_ELEMENTINT(divshifti, kq_tzovdivshift)
    KQ_ZOV_ELEMENTINT(modshifti, kq_tzovmodshift)
    KQ_ZOV_ELEMENTMOVINT(movaddi, kq_tzovadd)
    KQ_ZOV_ELEMENTMOVINT(movsubi, kq_tzovsub)
    KQ_ZOV_ELEMENTMOVINT(movmuli, kq_tzovmul)
    KQ_ZOV_ELEMENTBRANCH(ifequ, ==)
    KQ_ZOV_ELEMENTBRANCH(ifnotequ, !=)
    KQ_ZOV_ELEMENTBRANCH(ifgreat, >)
    KQ_ZOV_ELEMENTBRANCH(ifgreatequ, >=)
    KQ_ZOV_ELEMENTBRANCH(iflow, <)
    KQ_ZOV_ELEMENTBRANCH(iflowequ, <=)
#undef KQ_ZOV_ELEMENTBRANCH
#undef KQ_ZOV_ELEMENTMOVINT
#undef KQ_ZOV_ELEMENTINT
element_end:
    // The head's succ was set to what follows the last element, so the usual step leads out of the
    // run.
    KQ_ZOV_NEXT();
element_alone:
    // Taken for a register element that was not fixed when decoding; its own step looks it up at
    // run time.
    goto alone;
// The head counted the whole run on entry. The part from s on is taken back, s included, because
// the entries that now run count themselves.
alone:
    // From s on, each element as its own step, which meets the limit.
    ran -= s->rest;
    KQ_ZOV_GO(s->alone);
    // The register is already in c, so just the room is left to test.
    KQ_ZOV_STEP(pushregk)
    if (depth + 3 > capacity)
        goto bail;
    pushregcells(static_cast<const kq_tzovvariable *>(g->c), cells + depth);
    depth += 3;
    KQ_ZOV_NEXT();
    KQ_ZOV_STEP(popregk)
    if (depth < 3)
        goto bail;
    // This form was chosen after the register's types were checked, as popregcells requires.
    popregcells(static_cast<kq_tzovvariable *>(g->c), cells + depth);
    depth -= 3;
    KQ_ZOV_NEXT();
    KQ_ZOV_STEP(setregik)
    setregint(static_cast<kq_tzovvariable *>(g->c), rd<kq_zov_typeint, kq_zov_srci32>(g->b));
    KQ_ZOV_NEXT();
    KQ_ZOV_STEP(call)
    {
        const auto *arguments = static_cast<const kq_tzovstackrun *>(g->c);
        // Refused before an argument is written, and the handler then makes the room and does the
        // call.
        if (C.stackdepth >= C.stackcapacity || depth + arguments->nbstep + 1 >= capacity)
            goto bail;
        depth = pusharguments(arguments, cells, depth);
        // The entry's index is that of the call itself, and the return goes to the instruction
        // after it.
        C.stack[C.stackdepth++] = g->index + 1;
    }
    KQ_ZOV_GO(g->jump);
// One source of each pair may be an int, converted to float before the operation; the destination
// is a float.
#define KQ_ZOV_FLOAT(name, Op, S)                                                                                        \
    KQ_ZOV_STEP(name)                                                                                                    \
    wr<kq_zov_typefloat>(g->a, Op::f(rd<kq_zov_typefloat, kq_zov_srcf32>(g->a), rd<kq_zov_typefloat, S>(g->b)));        \
    KQ_ZOV_NEXT();
// The four float operations from a float, then from an int, through M.
#define KQ_ZOV_FLOATOPS(M, pre, post, SA)                                                                                \
    M(pre##addf##post, kq_tzovadd, SA, kq_zov_srcf32)                                                                  \
    M(pre##subf##post, kq_tzovsub, SA, kq_zov_srcf32)                                                                  \
    M(pre##mulf##post, kq_tzovmul, SA, kq_zov_srcf32)                                                                  \
    M(pre##divf##post, kq_tzovdiv, SA, kq_zov_srcf32)                                                                  \
    M(pre##addfi##post, kq_tzovadd, SA, kq_zov_srci32)                                                                 \
    M(pre##subfi##post, kq_tzovsub, SA, kq_zov_srci32)                                                                 \
    M(pre##mulfi##post, kq_tzovmul, SA, kq_zov_srci32)                                                                 \
    M(pre##divfi##post, kq_tzovdiv, SA, kq_zov_srci32)
// The result is kept in v and stored twice: first in the operation's destination, as the script
// may read it later, then in the variable the mov names.
#define KQ_ZOV_FLOATMOV(name, Op, SA, SB)                                                                                \
    KQ_ZOV_STEP(name)                                                                                                    \
    {                                                                                                                    \
        const float v = Op::f(rd<kq_zov_typefloat, kq_zov_srcf32>(g->a), rd<kq_zov_typefloat, SB>(g->b));             \
        wr<kq_zov_typefloat>(g->a, v);                                                                                   \
        wr<kq_zov_typefloat>(g->c, v);                                                                                   \
    }                                                                                                                    \
    KQ_ZOV_NEXT();
// Computes b with c and stores once. The intermediate value of the mov is not stored, as the
// operation would overwrite it at once.
#define KQ_ZOV_MOVFLOAT(name, Op, SA, SB)                                                                                \
    KQ_ZOV_STEP(name)                                                                                                    \
    wr<kq_zov_typefloat>(g->a, Op::f(rd<kq_zov_typefloat, SA>(g->b), rd<kq_zov_typefloat, SB>(g->c)));                \
    KQ_ZOV_NEXT();
    // Each of the three lines makes eight steps: an operation stored into a second variable, a
    // float mov with its operation, and an int to float mov with its operation.
    KQ_ZOV_FLOATOPS(KQ_ZOV_FLOATMOV, , mov, kq_zov_srcf32)
    KQ_ZOV_FLOATOPS(KQ_ZOV_MOVFLOAT, movf, , kq_zov_srcf32)
    KQ_ZOV_FLOATOPS(KQ_ZOV_MOVFLOAT, movfi, , kq_zov_srci32)
#undef KQ_ZOV_MOVFLOAT
#undef KQ_ZOV_FLOATMOV
#undef KQ_ZOV_FLOATOPS
#define KQ_ZOV_BRANCHF(name, op)                                                                                         \
    KQ_ZOV_STEP(name)                                                                                                    \
    if (rd<kq_zov_typefloat, kq_zov_srcf32>(g->a) op rd<kq_zov_typefloat, kq_zov_srcf32>(g->b)) {                        \
        asm volatile("");                                                                                                \
        KQ_ZOV_GO(g->jump);                                                                                              \
    }                                                                                                                    \
    KQ_ZOV_NEXT();
    KQ_ZOV_FLOAT(addf, kq_tzovadd, kq_zov_srcf32)
    KQ_ZOV_FLOAT(subf, kq_tzovsub, kq_zov_srcf32)
    KQ_ZOV_FLOAT(mulf, kq_tzovmul, kq_zov_srcf32)
    KQ_ZOV_FLOAT(divf, kq_tzovdiv, kq_zov_srcf32)
    KQ_ZOV_FLOAT(addfi, kq_tzovadd, kq_zov_srci32)
    KQ_ZOV_FLOAT(subfi, kq_tzovsub, kq_zov_srci32)
    KQ_ZOV_FLOAT(mulfi, kq_tzovmul, kq_zov_srci32)
    KQ_ZOV_FLOAT(divfi, kq_tzovdiv, kq_zov_srci32)
    KQ_ZOV_STEP(setregf)
    {
        kq_tzovvariable *reg = fastregister(g->a);
        if (reg == nullptr)
            goto bail;
        // The three forms are converted from the same float, so the long is right even where the
        // int is out of range.
        reg[0].value.i = rd<kq_zov_typeint, kq_zov_srcf32>(g->b);
        reg[1].value.f = rd<kq_zov_typefloat, kq_zov_srcf32>(g->b);
        reg[2].value.l = rd<kq_zov_typelong, kq_zov_srcf32>(g->b);
    }
    KQ_ZOV_NEXT();
    // The C++ comparison is used directly: with a NaN on either side only ifnotequf jumps.
    KQ_ZOV_BRANCHF(ifequf, ==)
    KQ_ZOV_BRANCHF(ifnotequf, !=)
    KQ_ZOV_BRANCHF(ifgreatf, >)
    KQ_ZOV_BRANCHF(ifgreatequf, >=)
    KQ_ZOV_BRANCHF(iflowf, <)
    KQ_ZOV_BRANCHF(iflowequf, <=)
#undef KQ_ZOV_FLOAT
#undef KQ_ZOV_BRANCHF
    KQ_ZOV_STEP(gosub)
    if (C.stackdepth >= C.stackcapacity)
        goto bail;
    C.stack[C.stackdepth++] = g->index + 1;
    KQ_ZOV_GO(g->jump);
    KQ_ZOV_STEP(ret)
    {
        int returns = C.stackdepth;
        // The run ends here as in fastret, with g standing on the return itself, so T can be set
        // from it.
        if (returns <= 0 || C.stack[returns - 1] == -1) {
            result = stopat(g);
            goto done;
        }
        int32_t target = C.stack[returns - 1];
        // The depth is unchanged, so the handler meets the same target and reports it.
        if (static_cast<unsigned>(target) >= static_cast<unsigned>(g->nbinstruction))
            goto bail;
        C.stackdepth = returns - 1;
        KQ_ZOV_GO(g->arrivals[target]);
    }

#undef KQ_ZOV_INT
#undef KQ_ZOV_MOVINT
#undef KQ_ZOV_BRANCH
#undef KQ_ZOV_STEP
#undef KQ_ZOV_ELEMENT
#undef KQ_ZOV_NEXT
#undef KQ_ZOV_GO

labels:
    // Answers the probe of elementlabels before any depth or count is stored: the addresses of
    // labels can be taken only inside this function.
    return reinterpret_cast<const kq_tzovfast *>(elements);
out:
    // g was not counted by the walk; the loop counts it when it runs it.
    result = g;
done:
    // The depth lived in a local until now and must be back in C before other code looks at the
    // stack. ran may be below zero in its unsigned form, and the addition still comes out right
    // modulo 2^32.
    C.stackdatadepth = depth;
    C.nbexecuted += ran;
    return result;
bail:
    // Stored before leaving, because the handler that runs next reads the depth and may read the
    // count.
    C.stackdatadepth = depth;
    C.nbexecuted += ran;
    return generic(g);
}

// The walk's code of each element, by kind.
void *const *elementlabels()
{
    // The table is asked for once, through an entry holding the special step number, and kept for
    // later decodings.
    static void *const *const labels = [] {
        kq_tzovfast probe{};
        probe.micro = kq_zov_microlabels;
        return reinterpret_cast<void *const *>(fastwalk(&probe));
    }();
    return labels;
}

// The step of a decoded handler that blocks can hold, or none.
int32_t microof(kq_tzovfastrun run)
{
    constexpr int i32 = kq_zov_srci32;
    constexpr int i64 = kq_zov_srci64;
    constexpr int ti = kq_zov_typeint;
    constexpr int tl = kq_zov_typelong;
    constexpr int tf = kq_zov_typefloat;
    constexpr int f32 = kq_zov_srcf32;
    // A handler is recognised by its address, so every pair of a template instance and its step
    // must agree with what the step's code does. Instances not listed here, such as conversions
    // from long to float, stay ordinary decoded handlers outside the walk.
    static const std::pair<kq_tzovfastrun, int32_t> table[] = {
        {fastpush<ti, i32>, kq_zov_micropushi},
        {fastpush<tl, i64>, kq_zov_micropushl},
        {fastpop<ti>, kq_zov_micropopi},
        {fastpop<tl>, kq_zov_micropopl},
        {fastpop<-1>, kq_zov_micropopd},
        {fastget<ti>, kq_zov_microgeti},
        {fastmov<ti, i32>, kq_zov_micromovi},
        {fastmov<tl, i64>, kq_zov_micromovl},
        {fastmov<tl, i32>, kq_zov_micromovli},
        {fastarith<kq_tzovadd, ti, i32>, kq_zov_microaddi},
        {fastarith<kq_tzovsub, ti, i32>, kq_zov_microsubi},
        {fastarith<kq_tzovmul, ti, i32>, kq_zov_micromuli},
        {fastarith<kq_tzovand, ti, i32>, kq_zov_microandi},
        {fastarith<kq_tzovor, ti, i32>, kq_zov_microori},
        {fastarith<kq_tzovxor, ti, i32>, kq_zov_microxori},
        {fastarith<kq_tzovmod, ti, i32>, kq_zov_micromodi},
        {fastarith<kq_tzovdiv, ti, i32>, kq_zov_microdivi},
        {fastarith<kq_tzovsal, ti, i32>, kq_zov_microsali},
        {fastarith<kq_tzovsar, ti, i32>, kq_zov_microsari},
        {fastarith<kq_tzovdivshift, ti, i32>, kq_zov_microdivshifti},
        {fastarith<kq_tzovmodshift, ti, i32>, kq_zov_micromodshifti},
        {fastarith<kq_tzovadd, tl, i64>, kq_zov_microaddl},
        {fastarith<kq_tzovadd, tl, i32>, kq_zov_microaddli},
        {fastarith<kq_tzovsub, tl, i64>, kq_zov_microsubl},
        {fastarith<kq_tzovsub, tl, i32>, kq_zov_microsubli},
        {fastarith<kq_tzovmul, tl, i64>, kq_zov_micromull},
        {fastarith<kq_tzovmul, tl, i32>, kq_zov_micromulli},
        {fastarith<kq_tzovand, tl, i64>, kq_zov_microandl},
        {fastarith<kq_tzovand, tl, i32>, kq_zov_microandli},
        {fastarith<kq_tzovor, tl, i64>, kq_zov_microorl},
        {fastarith<kq_tzovor, tl, i32>, kq_zov_microorli},
        {fastarith<kq_tzovxor, tl, i64>, kq_zov_microxorl},
        {fastarith<kq_tzovxor, tl, i32>, kq_zov_microxorli},
        {fastarith<kq_tzovmod, tl, i64>, kq_zov_micromodl},
        {fastarith<kq_tzovmod, tl, i32>, kq_zov_micromodli},
        {fastarith<kq_tzovdiv, tl, i64>, kq_zov_microdivl},
        {fastarith<kq_tzovdiv, tl, i32>, kq_zov_microdivli},
        {fastarith<kq_tzovsal, tl, i64>, kq_zov_microsall},
        {fastarith<kq_tzovsal, tl, i32>, kq_zov_microsalli},
        {fastarith<kq_tzovsar, tl, i64>, kq_zov_microsarl},
        {fastarith<kq_tzovsar, tl, i32>, kq_zov_microsarli},
        {fastsqrt, kq_zov_microsqrt},
        {fastbranch<kq_tzovifor, ti, i32, i32>, kq_zov_microifor},
        {fastbranch<kq_tzovifnotor, ti, i32, i32>, kq_zov_microifnotor},
        {fastbranch<kq_tzovifand, ti, i32, i32>, kq_zov_microifand},
        {fastbranch<kq_tzovifnotand, ti, i32, i32>, kq_zov_microifnotand},
        {fastpeek<int, kq_sys_getint8, i32>, kq_zov_micropeekint8},
        {fastpeek<int, kq_sys_getint16, i32>, kq_zov_micropeekint16},
        {fastpeek<int, kq_sys_getuint16, i32>, kq_zov_micropeekuint16},
        {fastpeek<int, kq_sys_getint32, i32>, kq_zov_micropeekint32},
        {fastpeek<float, kq_sys_getfloat32, i32>, kq_zov_micropeekfloat32},
        {fastpeek<long, kq_sys_getlong, i32>, kq_zov_micropeeklong},
        {fastpoke<int, kq_sys_setint16, i32, i32>, kq_zov_micropokeint16},
        {fastpoke<int, kq_sys_setint32, i32, i32>, kq_zov_micropokeint32},
        {fastpoke<float, kq_sys_setfloat32, i32, f32>, kq_zov_micropokefloat32},
        {fastpoke<long, kq_sys_setlong, i32, i64>, kq_zov_micropokelong},
        {fastsetreg<i32>, kq_zov_microsetregi},
        {fastsetreg<kq_zov_srcnone>, kq_zov_microsetregc},
        {fastpushreg, kq_zov_micropushreg},
        {fastpopreg, kq_zov_micropopreg},
        {fastpeek<int, kq_sys_getint, i32>, kq_zov_micropeekint},
        {fastpeek<int, kq_sys_getuint8, i32>, kq_zov_micropeekuint8},
        {fastpoke<int, kq_sys_setint, i32, i32>, kq_zov_micropokeint},
        {fastpoke<int, kq_sys_setint8, i32, i32>, kq_zov_micropokeint8},
        {fastbranch<kq_tzovequ, ti, i32, i32>, kq_zov_microifequ},
        {fastbranch<kq_tzovnotequ, ti, i32, i32>, kq_zov_microifnotequ},
        {fastbranch<kq_tzovgreat, ti, i32, i32>, kq_zov_microifgreat},
        {fastbranch<kq_tzovgreatequ, ti, i32, i32>, kq_zov_microifgreatequ},
        {fastbranch<kq_tzovlow, ti, i32, i32>, kq_zov_microiflow},
        {fastbranch<kq_tzovlowequ, ti, i32, i32>, kq_zov_microiflowequ},
        {fastmov<tf, f32>, kq_zov_micromovf},
        {fastmov<tf, i32>, kq_zov_micromovfi},
        {fastmov<ti, f32>, kq_zov_micromovif},
        {fastarith<kq_tzovadd, tf, f32>, kq_zov_microaddf},
        {fastarith<kq_tzovsub, tf, f32>, kq_zov_microsubf},
        {fastarith<kq_tzovmul, tf, f32>, kq_zov_micromulf},
        {fastarith<kq_tzovdiv, tf, f32>, kq_zov_microdivf},
        {fastarith<kq_tzovadd, tf, i32>, kq_zov_microaddfi},
        {fastarith<kq_tzovsub, tf, i32>, kq_zov_microsubfi},
        {fastarith<kq_tzovmul, tf, i32>, kq_zov_micromulfi},
        {fastarith<kq_tzovdiv, tf, i32>, kq_zov_microdivfi},
        {fastpush<tf, f32>, kq_zov_micropushf},
        {fastpop<tf>, kq_zov_micropopf},
        {fastpeek<float, kq_sys_getfloat, i32>, kq_zov_micropeekfloat},
        {fastpoke<float, kq_sys_setfloat, i32, f32>, kq_zov_micropokefloat},
        {fastsetreg<f32>, kq_zov_microsetregf},
        {fastbranch<kq_tzovequ, tf, f32, f32>, kq_zov_microifequf},
        {fastbranch<kq_tzovnotequ, tf, f32, f32>, kq_zov_microifnotequf},
        {fastbranch<kq_tzovgreat, tf, f32, f32>, kq_zov_microifgreatf},
        {fastbranch<kq_tzovgreatequ, tf, f32, f32>, kq_zov_microifgreatequf},
        {fastbranch<kq_tzovlow, tf, f32, f32>, kq_zov_microiflowf},
        {fastbranch<kq_tzovlowequ, tf, f32, f32>, kq_zov_microiflowequf},
        {fastcallfunction, kq_zov_microcall},
        {fastret, kq_zov_microret},
        {fastgosub, kq_zov_microgosub},
    };
    // A plain search is enough: it runs once per instruction when a class is decoded, not while
    // the script runs.
    for (const auto &[r, micro] : table)
        if (r == run)
            return micro;
    return kq_zov_micronone;
}

// ---- the decoder ----

// One handler per source kind, none where the kind is not decoded.
template <template <int> class H> struct kq_tzovbysource {
    // Source kinds are run-time numbers and the handlers templates, so each kind is spelled out
    // once here to join them. The kind none gives null, which leaves the instruction to its
    // handler.
    static kq_tzovfastrun pick(int s)
    {
        switch (s) {
        case kq_zov_srci32:
            return H<kq_zov_srci32>::run;
        case kq_zov_srci64:
            return H<kq_zov_srci64>::run;
        case kq_zov_srcf32:
            return H<kq_zov_srcf32>::run;
        default:
            return nullptr;
        }
    }
};

// A function template cannot be passed as a template argument; wrapping the handler in a type with
// a member template makes it possible, here and in the rows after it.
template <typename Op, int W> struct kq_tzovarithrow {
    template <int S> struct at {
        static constexpr kq_tzovfastrun run = fastarith<Op, W, S>;
    };
};

template <int W> struct kq_tzovmovrow {
    template <int S> struct at {
        static constexpr kq_tzovfastrun run = fastmov<W, S>;
    };
};

template <int W> struct kq_tzovpushrow {
    template <int S> struct at {
        static constexpr kq_tzovfastrun run = fastpush<W, S>;
    };
};

template <int W> struct kq_tzovputrow {
    template <int S> struct at {
        static constexpr kq_tzovfastrun run = fastput<W, S>;
    };
};

// Operand 0 as destination of class w and operand 1 as its source.
template <template <int> class Row> kq_tzovfastrun decodebinary(kq_tzovfast &e, int w)
{
    // Fills e.a and e.b as it goes. If it fails half way the entry is given the generic run, so a
    // filled address does no harm.
    if (!isdestination(e.op, w, &e.a))
        return nullptr;
    int s = sourceof(e.op + 1, w, &e.b);
    switch (w) {
    case kq_zov_typeint:
        return kq_tzovbysource<Row<kq_zov_typeint>::template at>::pick(s);
    case kq_zov_typelong:
        return kq_tzovbysource<Row<kq_zov_typelong>::template at>::pick(s);
    case kq_zov_typefloat:
        return kq_tzovbysource<Row<kq_zov_typefloat>::template at>::pick(s);
    default:
        return nullptr;
    }
}

template <typename Op> struct kq_tzovarithof {
    template <int W> using row = kq_tzovarithrow<Op, W>;
};

template <typename Op, bool floats> kq_tzovfastrun decodearith(kq_tzovfast &e)
{
    // The class of operand 0 must also be the variable's own type, which decodebinary checks: a
    // member destination has a class but no fixed address.
    int w = classof(e.op);
    // The bit operations write a float destination with the int setter.
    if (!floats && w == kq_zov_typefloat)
        return nullptr;
    return decodebinary<kq_tzovarithof<Op>::template row>(e, w);
}


// An int division or remainder by a constant 2 .. 2^30 as its shift, the
// source then reading the exponent.
template <typename Op, typename Shift> kq_tzovfastrun decodeshift(kq_tzovfast &e, kq_tzovfastrun run)
{
    // Applies only to a handler already chosen as int by a 32-bit source, and only if that source
    // is a constant; other results pass through unchanged.
    if (run != fastarith<Op, kq_zov_typeint, kq_zov_srci32> || e.op[1].kind >= 0)
        return run;
    const int32_t b = e.op[1].i;
    // A power of two has a single bit set, so b & (b - 1) is 0. Values below 2 are left to the
    // division, which treats 0 and -1 apart.
    if (b < 2 || (b & (b - 1)) != 0)
        return run;
    // For 256 the count is 8 and e.b points at the table's 8. The divisor is thereby fixed in the
    // entry and no longer read from the operand, so changing the constant needs a new decoding.
    e.b = const_cast<int32_t *>(&kq_zov_shiftcounts[std::countr_zero(static_cast<uint32_t>(b))]);
    return fastarith<Shift, kq_zov_typeint, kq_zov_srci32>;
}

template <typename Cond, int W, int SA> kq_tzovfastrun pickbranchb(int sb)
{
    // One half of the choice of two source kinds: the first is fixed in the template by the
    // caller, the second is chosen here, which gives nine handlers for a condition and class.
    switch (sb) {
    case kq_zov_srci32:
        return fastbranch<Cond, W, SA, kq_zov_srci32>;
    case kq_zov_srci64:
        return fastbranch<Cond, W, SA, kq_zov_srci64>;
    case kq_zov_srcf32:
        return fastbranch<Cond, W, SA, kq_zov_srcf32>;
    default:
        return nullptr;
    }
}

template <typename Cond, int W> kq_tzovfastrun pickbranch(int sa, int sb)
{
    switch (sa) {
    case kq_zov_srci32:
        return pickbranchb<Cond, W, kq_zov_srci32>(sb);
    case kq_zov_srci64:
        return pickbranchb<Cond, W, kq_zov_srci64>(sb);
    case kq_zov_srcf32:
        return pickbranchb<Cond, W, kq_zov_srcf32>(sb);
    default:
        return nullptr;
    }
}

template <typename Cond, bool bitwise> kq_tzovfastrun decodebranch(kq_tzovfast &e, const int32_t *&target)
{
    // The target must be a constant, since the entry is linked to it now. A jump to a variable
    // index goes to the handler.
    if (e.ins->nboperand < 3 || !isconstantint(e.op + 2, &e.c))
        return nullptr;
    // Only the address is handed back; decodeclass checks the value against the code's length and
    // finds the entry.
    target = static_cast<const int32_t *>(e.c);
    int w = classof(e.op);
    // A float is tested by its bits' int form, as the handlers do: the class becomes int and the
    // source stays float, so the read converts.
    if (bitwise && w == kq_zov_typefloat)
        w = kq_zov_typeint;
    int sa = sourceof(e.op, w, &e.a);
    int sb = sourceof(e.op + 1, w, &e.b);
    switch (w) {
    case kq_zov_typeint:
        return pickbranch<Cond, kq_zov_typeint>(sa, sb);
    case kq_zov_typelong:
        return pickbranch<Cond, kq_zov_typelong>(sa, sb);
    case kq_zov_typefloat:
        if constexpr (!bitwise)
            return pickbranch<Cond, kq_zov_typefloat>(sa, sb);
        return nullptr;
    default:
        return nullptr;
    }
}

// The cell type that kq_zov_execputstack gives the operand, or -1.
int celltypeof(const kq_tzovoperand *op)
{
    // For variables outside the three types the answer is -1, and the push is left to the handler,
    // which writes no value but moves the depth.
    if (op->kind >= 0)
        return op->i >= kq_zov_typeint && op->i <= kq_zov_typelong ? op->i : -1;
    return op->kind >= -17 ? kq_zov_codeclass[-op->kind - 1] : kq_zov_typeint;
}

template <template <int> class Row> kq_tzovfastrun decodecell(kq_tzovfast &e, const kq_tzovoperand *op)
{
    int w = celltypeof(op);
    // A member gives no source here, so its push stays with the handler.
    int s = sourceof(op, w, &e.a);
    switch (w) {
    case kq_zov_typeint:
        return kq_tzovbysource<Row<kq_zov_typeint>::template at>::pick(s);
    case kq_zov_typelong:
        return kq_tzovbysource<Row<kq_zov_typelong>::template at>::pick(s);
    case kq_zov_typefloat:
        return kq_tzovbysource<Row<kq_zov_typefloat>::template at>::pick(s);
    default:
        return nullptr;
    }
}

// The destination of pop and get: a variable of its own type, or the
// integer constant that only discards (-1).
int storetypeof(const kq_tzovoperand *op, void **address)
{
    // Tested before the type, since a constant has no address to store to; the -1 selects the
    // handlers that only move or check the depth.
    if (op->kind == kq_zov_codeint)
        return -1;
    if (op->membertype != kq_zov_membernone || op->kind < 0 || op->l == 0 || op->i < kq_zov_typeint ||
        op->i > kq_zov_typelong)
        return -2;
    *address = reinterpret_cast<void *>(op->l);
    return op->i;
}

// Turns the kind found by storetypeof into the instance for it.
template <template <int> class H> kq_tzovfastrun pickstore(int w)
{
    switch (w) {
    case -1:
        return H<-1>::run;
    case kq_zov_typeint:
        return H<kq_zov_typeint>::run;
    case kq_zov_typefloat:
        return H<kq_zov_typefloat>::run;
    case kq_zov_typelong:
        return H<kq_zov_typelong>::run;
    default:
        return nullptr;
    }
}

template <int W> struct kq_tzovpoprow {
    static constexpr kq_tzovfastrun run = fastpop<W>;
};
template <int W> struct kq_tzovgetrow {
    static constexpr kq_tzovfastrun run = fastget<W>;
};

// An int offset (and value) for peek and poke; the address a long.
bool decodeaddress(kq_tzovfast &e)
{
    // A constant or a long variable gives eight bytes that are read as a pointer; an int or float
    // variable holds no address and is refused.
    return sourceof(e.op, kq_zov_typelong, &e.a) == kq_zov_srci64;
}

template <typename R, R (*read)(const void *, int)> kq_tzovfastrun decodepeek(kq_tzovfast &e)
{
    // The offset may be an int constant, an int variable or the first word of a long one; a float
    // offset is left to the handler.
    if (e.ins->nboperand < 2 || !decodeaddress(e) || sourceof(e.op + 1, kq_zov_typeint, &e.b) != kq_zov_srci32)
        return nullptr;
    return fastpeek<R, read, kq_zov_srci32>;
}

template <typename V, void *(*write)(void *, int, V)> kq_tzovfastrun decodepoke(kq_tzovfast &e)
{
    constexpr int w = std::is_same_v<V, float>  ? kq_zov_typefloat
                      : std::is_same_v<V, long> ? kq_zov_typelong
                                                : kq_zov_typeint;
    if (e.ins->nboperand < 3 || !decodeaddress(e) || sourceof(e.op + 1, kq_zov_typeint, &e.b) != kq_zov_srci32)
        return nullptr;
    // The value may have any of the three types, as rd converts it to what the setter takes.
    switch (sourceof(e.op + 2, w, &e.c)) {
    case kq_zov_srci32:
        return fastpoke<V, write, kq_zov_srci32, kq_zov_srci32>;
    case kq_zov_srci64:
        return fastpoke<V, write, kq_zov_srci32, kq_zov_srci64>;
    case kq_zov_srcf32:
        return fastpoke<V, write, kq_zov_srci32, kq_zov_srcf32>;
    default:
        return nullptr;
    }
}

// The run given to whatever was not decoded: it asks the loop for the instruction's own handler.
const kq_tzovfast *fastgeneric(const kq_tzovfast *f)
{
    return generic(f);
}

// How a value reaches register 0: by return, end or a cast.
enum kq_tzovresultkind { kq_zov_resultreturn, kq_zov_resultend, kq_zov_resultcast };

// One value can end in three ways, and choosing the ending here keeps the switches over class and
// source common to them.
template <int W, int S> kq_tzovfastrun resultrun(kq_tzovresultkind kind)
{
    return kind == kq_zov_resultreturn ? fastreturn<W, S> : kind == kq_zov_resultend ? fastend<W, S> : fastcast<W, S>;
}

template <int W> kq_tzovfastrun pickresult(int source, kq_tzovresultkind kind)
{
    switch (source) {
    case kq_zov_srci32:
        return resultrun<W, kq_zov_srci32>(kind);
    case kq_zov_srci64:
        return resultrun<W, kq_zov_srci64>(kind);
    case kq_zov_srcf32:
        return resultrun<W, kq_zov_srcf32>(kind);
    default:
        return nullptr;
    }
}

// The value read in class w (the operand's own for return and end, the
// cast's for a cast); members and strings stay with the handler.
kq_tzovfastrun decoderesult(kq_tzovfast &e, int w, kq_tzovresultkind kind)
{
    // The address goes to e.a, where fastresult reads it in class w.
    int source = sourceof(e.op, w, &e.a);
    switch (w) {
    case kq_zov_typeint:
        return pickresult<kq_zov_typeint>(source, kind);
    case kq_zov_typefloat:
        return pickresult<kq_zov_typefloat>(source, kind);
    case kq_zov_typelong:
        return pickresult<kq_zov_typelong>(source, kind);
    default:
        return nullptr;
    }
}

template <int W> kq_tzovfastrun pickabs(int source)
{
    switch (source) {
    case kq_zov_srci32:
        return fastabs<W, kq_zov_srci32>;
    case kq_zov_srci64:
        return fastabs<W, kq_zov_srci64>;
    case kq_zov_srcf32:
        return fastabs<W, kq_zov_srcf32>;
    default:
        return nullptr;
    }
}

// abs a[,b]: the source is a when b is missing or the empty operand.
kq_tzovfastrun decodeabs(kq_tzovfast &e)
{
    const kq_tzovoperand *source = e.op + 1;
    // The choice is made once here, with the same test the handler makes each time, so the decoded
    // form simply has a source address.
    if (e.ins->nboperand < 2 || isemptyoperand(source))
        source = e.op;
    int w = classof(e.op);
    if (!isdestination(e.op, w, &e.a))
        return nullptr;
    // The source may be of another type than the destination: abs of a float into an int first
    // truncates, as the handler does.
    int s = sourceof(source, w, &e.b);
    switch (w) {
    case kq_zov_typeint:
        return pickabs<kq_zov_typeint>(s);
    case kq_zov_typefloat:
        return pickabs<kq_zov_typefloat>(s);
    case kq_zov_typelong:
        return pickabs<kq_zov_typelong>(s);
    default:
        return nullptr;
    }
}

// The decoded handler of one instruction, null to leave it to its handler;
// target receives the address of a constant jump target.
kq_tzovfastrun decode(kq_tzovfast &e, const int32_t *&target)
{
    kq_tzovinstruction *ins = e.ins;
    kq_tzovhandler h = ins->handler;
    // An instruction carrying a handler other than the one its table row names is doing something
    // special and keeps it. The id is checked first because it indexes the table.
    if (h == nullptr || static_cast<unsigned>(ins->id) >= kq_zov_nbinstructionrow ||
        h != ptr_tzovcompiler[ins->id].execute)
        return nullptr;
    int n = ins->nboperand;
    if (n > 0 && e.op == nullptr)
        return nullptr;
    // The instruction that jumps or stops need not have a next one.
    bool last = e.index + 1 >= e.nbinstruction;
    if (h == kq_zov_execret)
        return fastret;
    // These stop or leave, so they are settled before the test for a following instruction. The
    // class of the operand decides how the result is read.
    if ((h == kq_zov_execreturn || h == kq_zov_execend) && n >= 1)
        return decoderesult(e, classof(e.op), h == kq_zov_execend ? kq_zov_resultend : kq_zov_resultreturn);
    if (h == kq_zov_execgoto || h == kq_zov_execgosub || h == kq_zov_execcallfunction) {
        // A target known now becomes a link to an entry; one held in a variable goes through the
        // handler, which checks it each time.
        if (n < 1 || !isconstantint(e.op, &e.a))
            return nullptr;
        target = static_cast<const int32_t *>(e.a);
        return h == kq_zov_execgoto ? fastgoto : h == kq_zov_execgosub ? fastgosub : fastcallfunction;
    }
    // What follows falls through to the next instruction, the comparisons too when they do not
    // jump. At the end of the code that is an error for the handler to report, and the steps may
    // count on a successor.
    if (last)
        return nullptr;
    if (h == kq_zov_execnop)
        return fastnop;
    // A breakpoint has to change the debug state and stop the loop, which its handler does.
    if (h == kq_zov_execbreakpoint || n < 1)
        return nullptr;
    if (h == kq_zov_execmov)
        return n >= 2 ? decodebinary<kq_tzovmovrow>(e, classof(e.op)) : nullptr;
    if (h == kq_zov_execpush)
        return decodecell<kq_tzovpushrow>(e, e.op);
    if (h == kq_zov_execpop)
        return pickstore<kq_tzovpoprow>(storetypeof(e.op, &e.a));
    // Whether the register exists is not decided here: it is checked at run time, or by decoderuns
    // when it fixes the address.
    if (h == kq_zov_execpushreg)
        return isconstantint(e.op, &e.a) ? fastpushreg : nullptr;
    if (h == kq_zov_execpopreg)
        return isconstantint(e.op, &e.a) ? fastpopreg : nullptr;
    if (h == kq_zov_execsetreg)
        return n >= 2 ? decodesetreg(e) : nullptr;
    if (h == kq_zov_execcasttoint)
        return decoderesult(e, kq_zov_typeint, kq_zov_resultcast);
    if (h == kq_zov_execcasttofloat)
        return decoderesult(e, kq_zov_typefloat, kq_zov_resultcast);
    if (h == kq_zov_execcasttolong || h == kq_zov_execcasttovoid)
        return decoderesult(e, kq_zov_typelong, kq_zov_resultcast);
    if (h == kq_zov_execabs)
        return decodeabs(e);
    if (h == kq_zov_execsqrt)
        return isdestination(e.op, kq_zov_typefloat, &e.a) ? fastsqrt : nullptr;
    if (h == kq_zov_execneg || h == kq_zov_execnot) {
        int w = classof(e.op);
        // The destination is also the source, so it must be a variable of its own type.
        if (!isdestination(e.op, w, &e.a))
            return nullptr;
        if (w == kq_zov_typelong)
            return h == kq_zov_execneg ? fastneg<kq_zov_typelong> : fastnot<kq_zov_typelong>;
        if (w == kq_zov_typeint)
            return h == kq_zov_execneg ? fastneg<kq_zov_typeint> : fastnot<kq_zov_typeint>;
        // The handler's not of a float goes through its int form.
        return h == kq_zov_execneg && w == kq_zov_typefloat ? fastneg<kq_zov_typefloat> : nullptr;
    }
    if (n < 2)
        return nullptr;
    // The index may be a constant or an int, or a long by its first word; its address goes to e.b,
    // where both fast handlers look for it.
    if (h == kq_zov_execget) {
        if (sourceof(e.op + 1, kq_zov_typeint, &e.b) != kq_zov_srci32)
            return nullptr;
        return pickstore<kq_tzovgetrow>(storetypeof(e.op, &e.a));
    }
    if (h == kq_zov_execput) {
        if (sourceof(e.op + 1, kq_zov_typeint, &e.b) != kq_zov_srci32)
            return nullptr;
        return decodecell<kq_tzovputrow>(e, e.op);
    }
    if (h == kq_zov_execadd)
        return decodearith<kq_tzovadd, true>(e);
    if (h == kq_zov_execsub)
        return decodearith<kq_tzovsub, true>(e);
    if (h == kq_zov_execmul)
        return decodearith<kq_tzovmul, true>(e);
    // The ordinary division is decoded first and then exchanged for the shift if the divisor
    // allows it.
    if (h == kq_zov_execdiv)
        return decodeshift<kq_tzovdiv, kq_tzovdivshift>(e, decodearith<kq_tzovdiv, true>(e));
    // The float class is refused as for the bit operations, since mod counts it as int.
    if (h == kq_zov_execmod)
        return decodeshift<kq_tzovmod, kq_tzovmodshift>(e, decodearith<kq_tzovmod, false>(e));
    if (h == kq_zov_execor)
        return decodearith<kq_tzovor, false>(e);
    if (h == kq_zov_execand)
        return decodearith<kq_tzovand, false>(e);
    if (h == kq_zov_execxor)
        return decodearith<kq_tzovxor, false>(e);
    if (h == kq_zov_execsal)
        return decodearith<kq_tzovsal, false>(e);
    if (h == kq_zov_execsar)
        return decodearith<kq_tzovsar, false>(e);
    if (h == kq_zov_execifequ)
        return decodebranch<kq_tzovequ, false>(e, target);
    if (h == kq_zov_execifnotequ)
        return decodebranch<kq_tzovnotequ, false>(e, target);
    if (h == kq_zov_execifgreat)
        return decodebranch<kq_tzovgreat, false>(e, target);
    if (h == kq_zov_execifgreatequ)
        return decodebranch<kq_tzovgreatequ, false>(e, target);
    if (h == kq_zov_execiflow)
        return decodebranch<kq_tzovlow, false>(e, target);
    if (h == kq_zov_execiflowequ)
        return decodebranch<kq_tzovlowequ, false>(e, target);
    if (h == kq_zov_execifor)
        return decodebranch<kq_tzovifor, true>(e, target);
    if (h == kq_zov_execifnotor)
        return decodebranch<kq_tzovifnotor, true>(e, target);
    if (h == kq_zov_execifand)
        return decodebranch<kq_tzovifand, true>(e, target);
    if (h == kq_zov_execifnotand)
        return decodebranch<kq_tzovifnotand, true>(e, target);
    // As in the handlers, the xor conditions are the two equality tests on whole numbers, so they
    // become the same steps.
    if (h == kq_zov_execifxor)
        return decodebranch<kq_tzovnotequ, true>(e, target);
    if (h == kq_zov_execifnotxor)
        return decodebranch<kq_tzovequ, true>(e, target);
    // The readers named here must be the ones the handlers use, as the step table recognises the
    // pair by them.
    if (h == kq_zov_execpeekint)
        return decodepeek<int, kq_sys_getint>(e);
    if (h == kq_zov_execpeekint32)
        return decodepeek<int, kq_sys_getint32>(e);
    if (h == kq_zov_execpeekint8)
        return decodepeek<int, kq_sys_getint8>(e);
    if (h == kq_zov_execpeekuint8)
        return decodepeek<int, kq_sys_getuint8>(e);
    if (h == kq_zov_execpeekint16)
        return decodepeek<int, kq_sys_getint16>(e);
    if (h == kq_zov_execpeekuint16)
        return decodepeek<int, kq_sys_getuint16>(e);
    if (h == kq_zov_execpeekfloat)
        return decodepeek<float, kq_sys_getfloat>(e);
    if (h == kq_zov_execpeekfloat32)
        return decodepeek<float, kq_sys_getfloat32>(e);
    if (h == kq_zov_execpeeklong)
        return decodepeek<long, kq_sys_getlong>(e);
    if (h == kq_zov_execpokelong)
        return decodepoke<long, kq_sys_setlong>(e);
    if (h == kq_zov_execpokeint)
        return decodepoke<int, kq_sys_setint>(e);
    if (h == kq_zov_execpokeint32)
        return decodepoke<int, kq_sys_setint32>(e);
    if (h == kq_zov_execpokeint8)
        return decodepoke<int, kq_sys_setint8>(e);
    if (h == kq_zov_execpokeint16)
        return decodepoke<int, kq_sys_setint16>(e);
    if (h == kq_zov_execpokefloat)
        return decodepoke<float, kq_sys_setfloat>(e);
    if (h == kq_zov_execpokefloat32)
        return decodepoke<float, kq_sys_setfloat32>(e);
    // Peeks and pokes of the wider types, addressof, calls of native functions and other classes,
    // and the rest run by their handlers.
    return nullptr;
}

// The element of a run a step can be, or none.
int32_t elementof(int32_t micro)
{
    // Both forms of a register step map to one element; decoderuns looks at the step again to see
    // whether the register was fixed. Float arithmetic and memory steps have no element and so end
    // a run.
    switch (micro) {
    case kq_zov_micropushi:
        return kq_zov_elementpushi;
    case kq_zov_micropushl:
        return kq_zov_elementpushl;
    case kq_zov_micropopi:
        return kq_zov_elementpopi;
    case kq_zov_micropopl:
        return kq_zov_elementpopl;
    case kq_zov_micropopd:
        return kq_zov_elementpopd;
    case kq_zov_micropushf:
        return kq_zov_elementpushf;
    case kq_zov_micropopf:
        return kq_zov_elementpopf;
    case kq_zov_microgeti:
        return kq_zov_elementgeti;
    case kq_zov_micropushreg:
    case kq_zov_micropushregk:
        return kq_zov_elementpushreg;
    case kq_zov_micropopreg:
    case kq_zov_micropopregk:
        return kq_zov_elementpopreg;
    case kq_zov_microsetregi:
    case kq_zov_microsetregik:
        return kq_zov_elementsetregi;
    case kq_zov_microcall:
        return kq_zov_elementcall;
    case kq_zov_microret:
        return kq_zov_elementret;
    case kq_zov_micromovi:
        return kq_zov_elementmovi;
    case kq_zov_microaddi:
        return kq_zov_elementaddi;
    case kq_zov_microsubi:
        return kq_zov_elementsubi;
    case kq_zov_micromuli:
        return kq_zov_elementmuli;
    case kq_zov_microandi:
        return kq_zov_elementandi;
    case kq_zov_microori:
        return kq_zov_elementori;
    case kq_zov_microxori:
        return kq_zov_elementxori;
    case kq_zov_micromodi:
        return kq_zov_elementmodi;
    case kq_zov_microdivi:
        return kq_zov_elementdivi;
    case kq_zov_microsali:
        return kq_zov_elementsali;
    case kq_zov_microsari:
        return kq_zov_elementsari;
    case kq_zov_microdivshifti:
        return kq_zov_elementdivshifti;
    case kq_zov_micromodshifti:
        return kq_zov_elementmodshifti;
    case kq_zov_micromovaddi:
        return kq_zov_elementmovaddi;
    case kq_zov_micromovsubi:
        return kq_zov_elementmovsubi;
    case kq_zov_micromovmuli:
        return kq_zov_elementmovmuli;
    case kq_zov_microifequ:
        return kq_zov_elementifequ;
    case kq_zov_microifnotequ:
        return kq_zov_elementifnotequ;
    case kq_zov_microifgreat:
        return kq_zov_elementifgreat;
    case kq_zov_microifgreatequ:
        return kq_zov_elementifgreatequ;
    case kq_zov_microiflow:
        return kq_zov_elementiflow;
    case kq_zov_microiflowequ:
        return kq_zov_elementiflowequ;
    default:
        return kq_zov_elementend;
    }
}

// Room for n elements and the end.
size_t stackrunbytes(size_t n)
{
    // The record type already holds one element, so the size is taken from where the elements
    // start.
    return offsetof(kq_tzovstackrun, steps) + sizeof(kq_tzovstackstep) * (n + 1);
}

// Int pushes, pops, drops and gets in a row become one element each: the
// run's limits were checked at its start, and a get outside the cells
// leaves from itself as it would alone.
void blockelements(kq_tzovstackrun *r)
{
    // Works after the limits and counts are filled in, and changes only the first record of a
    // group: the others keep their data, which the block's code reads, and their way out of the
    // run.
    for (int32_t k = 0; k < r->nbstep;) {
        int32_t kind = r->steps[k].element;
        int32_t block = kind == kq_zov_elementpushi  ? kq_zov_elementpushis
                        : kind == kq_zov_elementpopi ? kq_zov_elementpopis
                        : kind == kq_zov_elementpopd ? kq_zov_elementpopds
                        : kind == kq_zov_elementgeti ? kq_zov_elementgetis
                        : kind == kq_zov_elementgetk ? kq_zov_elementgetks
                                                     : kq_zov_elementend;
        // Counts the elements of the same kind from k on; a group of one keeps its simple element.
        int32_t n = 1;
        while (k + n < r->nbstep && r->steps[k + n].element == kind)
            n++;
        if (block != kq_zov_elementend && n > 1) {
            int32_t counted = block == kq_zov_elementpushis  ? kq_zov_elementpushis2
                              : block == kq_zov_elementpopis ? kq_zov_elementpopis2
                              : block == kq_zov_elementgetks ? kq_zov_elementgetks2
                                                             : kq_zov_elementend;
            // Four pushes become the block with a fixed count of four (the first of its family
            // plus 2); twelve use the general block. Drops, and gets with a variable index, have
            // no fixed forms.
            r->steps[k].element = counted != kq_zov_elementend && n <= 8 ? counted + n - 2 : block;
            // Stored for fixed blocks too, though only the general ones read it.
            r->steps[k].c = reinterpret_cast<const void *>(static_cast<intptr_t>(n));
        }
        k += n;
    }
}

// The calls' arguments are decoded once. Stack instructions in a row, with
// the int moves, operations and comparisons between them, become one step
// at the first of them that nothing runs on into; an entry jumped at inside
// a run runs alone from there. A call goes on into its function, a return
// ends the run, a comparison that jumps leaves it. Without the memory, the
// calls read their operands and every instruction runs alone.
void decoderuns(kq_tzovfastcode *fc)
{
    // Bounds the work on one run, and how much is undone when a limit is met at its start.
    constexpr size_t maxrun = 24;
    kq_tzovfast *code = fc->code;
    int nbentry = fc->nbentry;
    // The registers stay where they are until the code is decoded again.
    for (int i = 0; i < nbentry; i++) {
        kq_tzovfast &e = code[i];
        int32_t known = e.micro == kq_zov_micropushreg   ? kq_zov_micropushregk
                        : e.micro == kq_zov_micropopreg  ? kq_zov_micropopregk
                        : e.micro == kq_zov_microsetregi ? kq_zov_microsetregik
                                                         : kq_zov_micronone;
        // The loop changes only the three register steps; everything else goes on as decoded.
        if (known == kq_zov_micronone)
            continue;
        kq_tzovvariable *reg = fastregister(e.a);
        // Besides existing, the register must have its usual types, since the k steps write the
        // variables without looking at them. Otherwise the first form stays, which checks at run
        // time.
        if (reg != nullptr && reg[0].type == kq_zov_typeint && reg[1].type == kq_zov_typefloat &&
            reg[2].type == kq_zov_typelong) {
            e.micro = known;
            e.c = reg;
        }
    }
    auto element = [&](int i) {
        // Without an entry to jump to, a call or comparison cannot stand in a run, and it is
        // treated as a step that ends one.
        int32_t kind = elementof(code[i].micro);
        bool jumps = kind == kq_zov_elementcall || (kind >= kq_zov_elementifequ && kind <= kq_zov_elementiflowequ);
        return jumps && code[i].jump == nullptr ? kq_zov_elementend : kind;
    };
    auto isstack = [](int32_t kind) { return kind >= kq_zov_elementpushi && kind <= kq_zov_elementret; };
    // Marks the entries that another element runs on into. Such an entry normally belongs to the
    // middle of a run and does not start its own; calls and returns do not mark what follows them,
    // as they do not fall through.
    std::vector<char> fallen(static_cast<size_t>(nbentry), 0);
    for (int i = 0; i < nbentry; i++) {
        int e = element(i);
        if (e != kq_zov_elementend && e != kq_zov_elementcall && e != kq_zov_elementret && code[i].succ != nullptr)
            fallen[static_cast<size_t>(code[i].succ - code)] = 1;
    }
    // What a run goes on into after element i, or -1: an entry another run
    // starts at is left to that run, but for a call's function.
    auto onto = [&](int i) {
        const kq_tzovfast *x = element(i) == kq_zov_elementcall  ? code[i].jump
                               : element(i) == kq_zov_elementret ? nullptr
                                                                 : code[i].succ;
        if (x == nullptr)
            return -1;
        // The links are pointers into one array, so the difference is the entry's index.
        int j = static_cast<int>(x - code);
        // Something that is no element ends the chain, and so does an entry where another run
        // starts, unless it is the function of a call: that may start a run of its own and be
        // taken into this one too.
        if (element(j) == kq_zov_elementend || (!fallen[static_cast<size_t>(j)] && element(i) != kq_zov_elementcall))
            return -1;
        return j;
    };
    std::vector<std::vector<int>> runs;
    std::vector<int> calls;
    size_t bytes = 0;
    for (int i = 0; i < nbentry; i++) {
        // Every call gets an argument record, in a run or not, since the walk's call step reads
        // its arguments from there.
        if (element(i) == kq_zov_elementcall) {
            calls.push_back(i);
            bytes += stackrunbytes(static_cast<size_t>(code[i].ins->nboperand - 1));
        }
        if (element(i) == kq_zov_elementend || fallen[static_cast<size_t>(i)])
            continue;
        std::vector<int> chain{i};
        for (int j = onto(i); j >= 0 && chain.size() < maxrun; j = onto(j)) {
            // A loop or a recursive call leads back to an entry already taken. Stopping there
            // keeps the chain finite, and the last element then goes on to that entry as an
            // ordinary step.
            if (std::find(chain.begin(), chain.end(), j) != chain.end())
                break;
            chain.push_back(j);
        }
        // Int moves and comparisons alone run as fast as their own steps.
        if (chain.size() < 2 || std::none_of(chain.begin(), chain.end(), [&](int k) { return isstack(element(k)); }))
            continue;
        // Each run needs its record and one entry: the copy of its head as it ran alone.
        bytes += sizeof(kq_tzovfast) + stackrunbytes(chain.size());
        runs.push_back(std::move(chain));
    }
    if (bytes == 0)
        return;
    auto *block = static_cast<char *>(std::malloc(bytes));
    if (block == nullptr) {
        for (int i : calls) {
            // The call step would read the record that could not be made, so the calls go back to
            // the handler that works from the operands. The fixed registers need no memory and
            // stay.
            code[i].micro = kq_zov_micronone;
            code[i].run = fastcallfunction;
        }
        return;
    }
    fc->runs = block;
    // The entries come first in the block and the records behind them, so one allocation, freed by
    // unlinkcode, holds everything.
    auto *alone = reinterpret_cast<kq_tzovfast *>(block);
    char *at = block + sizeof(kq_tzovfast) * runs.size();
    for (int i : calls) {
        kq_tzovfast &e = code[i];
        auto *r = reinterpret_cast<kq_tzovstackrun *>(at);
        int n = e.ins->nboperand;
        at += stackrunbytes(static_cast<size_t>(n - 1));
        r->nbstep = n - 1;
        r->up = 0;
        r->down = 0;
        for (int k = 1; k < n; k++) {
            const kq_tzovoperand *op = e.op + k;
            kq_tzovstackstep &step = r->steps[k - 1];
            // Starts as the general argument, with its operand in b, which suits every shape.
            step = kq_tzovstackstep{kq_zov_elementput, 0, nullptr, op, nullptr, &e, nullptr};
            int w = celltypeof(op);
            void *address = nullptr;
            int source = sourceof(op, w, &address);
            // Becomes a direct copy only when the variable's type and the cell's agree; the rest
            // keep the general form.
            if (w == kq_zov_typeint && source == kq_zov_srci32)
                step.element = kq_zov_elementpushi;
            else if (w == kq_zov_typelong && source == kq_zov_srci64)
                step.element = kq_zov_elementpushl;
            else
                continue;
            step.a = address;
        }
        // Closes the record; with no arguments it is the only element.
        r->steps[n - 1] = kq_tzovstackstep{kq_zov_elementend, 0, nullptr, nullptr, nullptr, &e, nullptr};
        e.c = r;
    }
    // Every record is made from the entries as they run alone, before the
    // heads become runs.
    std::vector<kq_tzovfast> heads;
    // The new heads are collected here and put in place at the end, because a later run may still
    // need an earlier head's entry as it was.
    heads.reserve(runs.size());
    for (const std::vector<int> &chain : runs) {
        *alone = code[chain[0]];
        auto *r = reinterpret_cast<kq_tzovstackrun *>(at);
        at += stackrunbytes(chain.size());
        r->nbstep = static_cast<int32_t>(chain.size());
        r->up = 0;
        r->down = 0;
        // With two pushes before it, an element has d of 2; pops can take it below 0, meaning
        // cells that were there before the run.
        int32_t d = 0; // the depth before each element, from the run's start
        // For five elements of one instruction each, rest goes 5, 4, 3, 2, 1. A comparison that
        // jumps from the third takes back the fourth's rest of 2, and three instructions stay
        // counted.
        uint32_t rest = 0;
        for (int k : chain)
            rest += code[k].count;
        for (size_t k = 0; k < chain.size(); k++) {
            const kq_tzovfast &e = code[chain[k]];
            kq_tzovstackstep &step = r->steps[k];
            int32_t kind = elementof(e.micro);
            step.element = kind;
            step.rest = rest;
            step.a = e.a;
            // A call's b is its argument record, made in the loop above; the other elements have
            // their source address there.
            step.b = kind == kq_zov_elementcall ? e.c : e.b;
            step.c = kind >= kq_zov_elementmovaddi && kind <= kq_zov_elementmovmuli ? e.c
                     : kind >= kq_zov_elementifequ && kind <= kq_zov_elementiflowequ ? e.jump
                     : kind == kq_zov_elementcall ? reinterpret_cast<const void *>(static_cast<intptr_t>(e.index) + 1)
                                                  : nullptr;
            // The head's place in the code is about to become the run itself, so leaving at the
            // first element must go to the copy; going to that place would start the same run
            // again and again.
            step.alone = k == 0 ? alone : code + chain[k];
            rest -= e.count;
            // The k steps keep the register in c, and the element expects it in a.
            if (e.micro == kq_zov_micropushregk || e.micro == kq_zov_micropopregk || e.micro == kq_zov_microsetregik)
                step.a = e.c;
            else if (kind == kq_zov_elementpushreg || kind == kq_zov_elementpopreg || kind == kq_zov_elementsetregi)
                step.element = kq_zov_elementalone;
            switch (kind) {
            case kq_zov_elementgeti:
                // A constant index: the run's start checks its cell.
                if (e.op[1].kind < 0 && e.op[1].i >= 0 && e.op[1].i < INT32_MAX - 1) {
                    // A get of index 2 after one push has d of 1 and needs 2 + 1 - 1, so two cells
                    // must be there at the start. The index limit above keeps the + 1 from
                    // overflowing.
                    r->down = std::max(r->down, e.op[1].i + 1 - d);
                    step.element = kq_zov_elementgetk;
                    step.b = reinterpret_cast<const void *>(static_cast<intptr_t>(e.op[1].i));
                }
                break;
            case kq_zov_elementpushi:
            case kq_zov_elementpushl:
            case kq_zov_elementpushf:
                // The push writes the cell at the starting depth plus d, so d + 1 cells above the
                // start must exist. The highest such point of the run is kept.
                r->up = std::max(r->up, d + 1);
                d++;
                break;
            case kq_zov_elementpushreg:
                r->up = std::max(r->up, d + 3);
                d += 3;
                break;
            case kq_zov_elementpopi:
            case kq_zov_elementpopl:
            case kq_zov_elementpopd:
            case kq_zov_elementpopf:
                // A pop at a d of 0 needs one cell from before the run, at a d of 2 none.
                r->down = std::max(r->down, 1 - d);
                d--;
                break;
            case kq_zov_elementpopreg:
                r->down = std::max(r->down, 3 - d);
                d -= 3;
                break;
            case kq_zov_elementcall: {
                const auto *arguments = static_cast<const kq_tzovstackrun *>(e.c);
                // The arguments raise the depth for the elements after the call. They do not enter
                // up, as the call tests its own room when reached.
                d += arguments->nbstep;
                // True for a call without arguments too, which then uses the general int call with
                // nothing to push.
                if (std::all_of(arguments->steps, arguments->steps + arguments->nbstep,
                                [](const kq_tzovstackstep &a) { return a.element == kq_zov_elementpushi; }))
                    step.element = arguments->nbstep >= 1 && arguments->nbstep <= 8
                                       ? kq_zov_elementcalli1 + arguments->nbstep - 1
                                       : kq_zov_elementcalli;
                break;
            }
            default:
                break;
            }
        }
        const kq_tzovfast &last = code[chain.back()];
        r->steps[chain.size()] = kq_tzovstackstep{kq_zov_elementend, 0, nullptr, nullptr, nullptr, nullptr, nullptr};
        // Done before the labels are filled in, since grouping changes the elements' kinds.
        blockelements(r);
        void *const *labels = elementlabels();
        for (int32_t k = 0; k <= r->nbstep; k++)
            r->steps[k].label = labels[r->steps[k].element];
        kq_tzovfast head = code[chain[0]];
        // The head keeps its index and operands but now starts the run; its count becomes the sum
        // over the elements, skipped gotos included.
        head.micro = kq_zov_microstackrun;
        head.c = r;
        head.count = r->steps[0].rest;
        // A chain can end right behind a call, at its length limit for instance; the way on is
        // then into the function and not to the instruction after the call.
        head.succ = elementof(last.micro) == kq_zov_elementcall ? last.jump : last.succ;
        heads.push_back(head);
        alone++;
    }
    // From here on, whatever leads to these entries starts the runs, the arrivals table included.
    for (size_t k = 0; k < runs.size(); k++)
        code[runs[k][0]] = heads[k];
}

void unlinkcode(kq_tzovfastcode *fc)
{
    // Takes the code out of the list and frees both blocks. The class's own pointer is not cleared
    // here; the callers do that.
    if (fc->previous != nullptr)
        fc->previous->next = fc->next;
    else
        kq_zov_fastcodes = fc->next;
    if (fc->next != nullptr)
        fc->next->previous = fc->previous;
    std::free(fc->runs);
    std::free(fc);
}

// Arriving at instruction k: the instruction reached through the constant
// gotos from k (at most a few, never round a loop of gotos), and how many.
int arrive(const std::vector<kq_tzovfast> &entries, const std::vector<const int32_t *> &targets, int k,
           uint32_t &skipped)
{
    constexpr int maxhops = 8;
    int seen[maxhops + 1] = {k};
    int at = k;
    skipped = 0;
    // If instruction 4 is a goto to 9 and 9 a goto to 12, arriving at 4 gives 12 with 2 skipped. A
    // goto kept by the decoder has a target inside the code, so its value can be used as an index.
    for (int hop = 0; hop < maxhops && entries[at].run == fastgoto; hop++) {
        int t = *targets[at];
        // Gotos that lead round in a circle stop at the one whose target was already seen, and
        // that goto is run as an instruction, so the loop still counts and moves.
        for (int v = 0; v <= hop; v++)
            if (seen[v] == t)
                return at;
        at = t;
        seen[hop + 1] = t;
        skipped++;
    }
    return at;
}

kq_tzovfastcode *decodeclass(kq_tzov *cls)
{
    // The old code goes first, so a class that can no longer be decoded is left without any.
    if (cls->fast != nullptr) {
        unlinkcode(static_cast<kq_tzovfastcode *>(cls->fast));
        cls->fast = nullptr;
    }
    int n = cls->nbinstruction;
    if (n <= 0 || cls->instructions == nullptr)
        return nullptr;
    std::vector<kq_tzovfast> entries(static_cast<size_t>(n));
    std::vector<const int32_t *> targets(static_cast<size_t>(n), nullptr);
    for (int k = 0; k < n; k++) {
        kq_tzovfast &e = entries[k];
        e.ins = cls->instructions + k;
        e.op = e.ins->operand;
        e.index = k;
        e.nbinstruction = n;
        // Gotos passed on the way and fused instructions are added later; each entry first stands
        // for itself.
        e.count = 1;
        kq_tzovfastrun run = decode(e, targets[k]);
        // A target outside the code is the handler's to report.
        if (run == nullptr || (targets[k] != nullptr && static_cast<unsigned>(*targets[k]) >= static_cast<unsigned>(n))) {
            run = fastgeneric;
            targets[k] = nullptr;
        }
        e.run = run;
        // A recognised handler is replaced by the walk, which starts at the entry's step; an
        // unrecognised one is called directly by the loop.
        e.micro = run != fastgeneric ? microof(run) : kq_zov_micronone;
        if (e.micro != kq_zov_micronone)
            e.run = fastwalk;
    }
    // The next and target entries, as indexes; copies past n.
    std::vector<std::pair<int, uint32_t>> copies; // instruction and gotos skipped
    // Two ways of arriving at one instruction over the same number of gotos share a copy, so
    // copies are keyed by both numbers.
    std::map<std::pair<int, uint32_t>, int> copyof;
    auto entryof = [&](int k) {
        uint32_t skipped = 0;
        int at = arrive(entries, targets, k, skipped);
        if (skipped == 0)
            return at;
        // The new index is where the copy will stand, behind the n instructions; it is worked out
        // before the copy is added.
        auto [it, added] = copyof.try_emplace({at, skipped}, n + static_cast<int>(copies.size()));
        if (added)
            copies.emplace_back(at, skipped);
        return it->second;
    };
    std::vector<int> succ(static_cast<size_t>(n), -1);
    std::vector<int> jump(static_cast<size_t>(n), -1);
    std::vector<int> arrival(static_cast<size_t>(n), -1);
    for (int k = 0; k < n; k++) {
        // Arriving covers returns and positions set by handlers, where the instruction itself may
        // be a goto.
        arrival[k] = entryof(k);
        // A handler run in the loop's place goes on here when it advanced.
        if (k + 1 < n)
            succ[k] = entryof(k + 1);
        // The handler decides where these go, so they have no jump entry.
        if (entries[k].run == fastgeneric)
            continue;
        if (targets[k] != nullptr)
            jump[k] = entryof(*targets[k]);
    }
    int nbentry = n + static_cast<int>(copies.size());
    // The header's declared array already holds one entry, hence the - 1; the table of arrivals
    // takes n pointers at the end.
    size_t bytes = sizeof(kq_tzovfastcode) + sizeof(kq_tzovfast) * static_cast<size_t>(nbentry - 1) +
                   sizeof(kq_tzovfast *) * static_cast<size_t>(n);
    auto *fc = static_cast<kq_tzovfastcode *>(std::malloc(bytes));
    if (fc == nullptr)
        return nullptr;
    fc->cls = cls;
    fc->instructions = cls->instructions;
    fc->nbinstruction = n;
    fc->nbentry = nbentry;
    fc->generation = kq_zov_fastgeneration;
    fc->previous = nullptr;
    fc->runs = nullptr;
    // New code goes to the front of the list, whose old first element must point back to it.
    fc->next = kq_zov_fastcodes;
    if (fc->next != nullptr)
        fc->next->previous = fc;
    kq_zov_fastcodes = fc;
    kq_tzovfast *code = fc->code;
    auto **arrivals = reinterpret_cast<const kq_tzovfast **>(code + nbentry);
    auto pointer = [&](int i) { return i >= 0 ? code + i : nullptr; };
    for (int k = 0; k < n; k++) {
        code[k] = entries[k];
        // Indexes become pointers only now, when the block that holds the entries exists.
        code[k].succ = pointer(succ[k]);
        code[k].jump = pointer(jump[k]);
        code[k].arrivals = arrivals;
        arrivals[k] = pointer(arrival[k]);
    }
    for (size_t c = 0; c < copies.size(); c++) {
        kq_tzovfast &copy = code[n + c];
        int at = copies[c].first;
        // The copy is the instruction reached, with its own index and links, and differs in its
        // count: behind two gotos it counts 3.
        copy = code[at];
        copy.count = 1 + copies[c].second;
    }
    // A mov and the operation on its destination right after it, when
    // nothing jumps between them, become one step counting both.
    for (int i = 0; i < nbentry; i++) {
        kq_tzovfast &e = code[i];
        const kq_tzovfast *o = e.succ;
        // A count above 1 means gotos lie between or a pair is already joined. If the operation
        // reads the mov's destination as its second source too, it needs the moved value, which
        // the joined step does not write first; such pairs stay apart.
        if (o == nullptr || o->count != 1 || o->a != e.a || o->b == e.a)
            continue;
        int32_t fused = kq_zov_micronone;
        if (e.micro == kq_zov_micromovi)
            fused = o->micro == kq_zov_microaddi   ? kq_zov_micromovaddi
                    : o->micro == kq_zov_microsubi ? kq_zov_micromovsubi
                    : o->micro == kq_zov_micromuli ? kq_zov_micromovmuli
                                                   : kq_zov_micronone;
        else if ((e.micro == kq_zov_micromovf || e.micro == kq_zov_micromovfi) && o->micro >= kq_zov_microaddf &&
                 o->micro <= kq_zov_microdivfi)
            fused = (e.micro == kq_zov_micromovf ? kq_zov_micromovfaddf : kq_zov_micromovfiaddf) +
                    (o->micro - kq_zov_microaddf);
        if (fused == kq_zov_micronone)
            continue;
        e.micro = fused;
        // The operation's second source becomes the third address, and the entry goes on behind
        // the pair. The operation's own entry is unchanged, for jumps that land on it.
        e.c = o->b;
        e.count += 1;
        e.succ = o->succ;
    }
    // A float operation and the mov of its destination right after it
    // (the value is written to both).
    static_assert(kq_zov_microdivfi - kq_zov_microaddf == 7 && kq_zov_microdivfimov - kq_zov_microaddfmov == 7 &&
                  kq_zov_micromovfdivfi - kq_zov_micromovfaddf == 7 &&
                  kq_zov_micromovfidivfi - kq_zov_micromovfiaddf == 7);
    for (int i = 0; i < nbentry; i++) {
        kq_tzovfast &e = code[i];
        const kq_tzovfast *o = e.succ;
        // The mov must read the operation's destination and be a plain float one of a single
        // instruction; a mov already joined with a following operation has a count of 2 and is
        // left alone.
        if (e.micro < kq_zov_microaddf || e.micro > kq_zov_microdivfi || o == nullptr || o->count != 1 ||
            o->micro != kq_zov_micromovf || o->b != e.a)
            continue;
        e.micro = kq_zov_microaddfmov + (e.micro - kq_zov_microaddf);
        e.c = o->a;
        e.count += 1;
        e.succ = o->succ;
    }
    // A peek and the mov of its result register right after it: the value
    // peeked is written to the registers and the variable.
    for (int i = 0; i < nbentry && C.nbvariable >= 3; i++) {
        kq_tzovfast &e = code[i];
        const kq_tzovfast *o = e.succ;
        if (o == nullptr || o->count != 1)
            continue;
        // An int peek must be followed by a mov from the register's int form, a float one from its
        // float form; other forms would need a conversion.
        if (e.micro == kq_zov_micropeekint && o->micro == kq_zov_micromovi && o->b == &C.variables[0].value)
            e.micro = kq_zov_micropeekintmov;
        else if (e.micro == kq_zov_micropeekfloat && o->micro == kq_zov_micromovf && o->b == &C.variables[1].value)
            e.micro = kq_zov_micropeekfloatmov;
        else
            continue;
        e.c = o->a;
        e.count += 1;
        e.succ = o->succ;
    }
    // Comes last because runs are built from the entries as joined above and copy their counts and
    // links.
    decoderuns(fc);
    cls->fast = fc;
    return fc;
}

} // namespace

// Decodes nothing itself: the classes are decoded again when they next run, each at its first
// position lookup.
void kq_zov_fastchanged()
{
    kq_zov_fastgeneration++;
}

void kq_zov_fastforget(kq_tzov *cls)
{
    // Raised even for a class without decoded code. A loop that is waiting for a native call sees
    // the change and looks its position up anew, before it would follow an entry that has been
    // freed here.
    kq_zov_fastgeneration++;
    if (cls == nullptr || cls->fast == nullptr)
        return;
    unlinkcode(static_cast<kq_tzovfastcode *>(cls->fast));
    cls->fast = nullptr;
}

// Counts the instructions run by their own handlers, in both loops, which shows how much of a
// script was not run decoded.
uint32_t kq_zov_nbhandled = 0;

namespace {

// A handler that reported an error, met a break instruction or was told
// of a breakpoint leaves the debugger a state other than run: from the next
// instruction on, the caller's loop asks the debugger and steps the handlers.
inline bool debuggerwaits()
{
    // Both are needed: a changed state without debug mode does not stop the run.
    return C.debugstate != kq_zov_debugrun && kq_sys_getdebugmode() != 0;
}

} // namespace

kq_tzovfastend kq_zov_runfast()
{
    const kq_tzovfast *f = fastposition();
    if (f == nullptr) {
        // In debug mode the caller steps the instructions itself, so it is told and nothing is run
        // here; otherwise the handlers run the script to its end.
        if (kq_sys_getdebugmode() != 0)
            return kq_zov_fastundecodable;
        runhandlers();
        return kq_zov_fastended;
    }
    // The count stays in a register, and is stored before any handler of
    // the instructions themselves runs (a native call may read or reset it).
    uint32_t count = 0;
    for (;;) {
        // The entry's count is added before it runs. The walk adds the steps after the first by
        // itself, straight to C.
        count += f->count;
        auto r = reinterpret_cast<uintptr_t>(f->run(f));
        if ((r & 1u) != 0) [[unlikely]] {
            C.nbexecuted += count;
            count = 0;
            const auto *g = reinterpret_cast<const kq_tzovfast *>(r - 1u);
            // Taken before the handler, which may change operands, switch classes or free decoded
            // code.
            uint32_t generation = kq_zov_fastgeneration;
            kq_tzov *cls = T.cls;
            if (!rungeneric(g))
                return kq_zov_fastended;
            // Checked after the handler alone, because decoded entries do not change the debug
            // state.
            if (debuggerwaits())
                return kq_zov_faststopped;
            // The shapes as they were and the handler advanced (a native
            // call, mostly): its next entry, as fastposition would find it.
            if (generation == kq_zov_fastgeneration && T.cls == cls && T.instruction == g->ins + 1 &&
                T.index == g->index + 1 && g->succ != nullptr) {
                f = g->succ;
                continue;
            }
            // The handler jumped, changed class or brought a new generation, so the entry comes
            // from T and may be decoded first.
            f = fastposition();
            if (f == nullptr)
                return kq_zov_runfast();
            continue;
        }
        // The entry that ended the run has set T and left its result.
        if (r == 0)
            break;
        f = reinterpret_cast<const kq_tzovfast *>(r);
    }
    // The count since the last handler is added when the run ends normally.
    C.nbexecuted += count;
    return kq_zov_fastended;
}

int kq_zov_setdecoding(int on)
{
    // Gives back the old setting so that a caller can restore it. The switch is just stored here:
    // kq_zov_runfast does not look at it, so whoever calls that asks first.
    int previous = kq_zov_decoding;
    kq_zov_decoding = on != 0 ? 1 : 0;
    return previous;
}

int kq_zov_getdecoding()
{
    return kq_zov_decoding;
}
