#include "kq_zovexec.h"

#include <bit>
#include <climits>

#include "kq_driver.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_stringarray.h"
#include "kq_sys.h"
#include "kq_xarray.h"

// ---- conversions ----

int kq_zov_floattoint(float x)
{
    return x >= -2147483648.0f && x < 2147483648.0f ? static_cast<int>(x) : INT_MIN;
}

long kq_zov_floattolong(float x)
{
    return x >= -9223372036854775808.0f && x < 9223372036854775808.0f ? static_cast<long>(x) : LONG_MIN;
}

namespace {

kq_tzovthread &T = ptr_tzovthread;
kq_tzovcontainer &C = ptr_tzovcontainer;

// Value class of each constant code from -1 to -17.
constexpr int8_t kq_zov_codeclass[17] = {0, 1, 2, 0, 2, 2, 2, 2, 2, 2, 0, 2, 2, 2, 2, 2, 0};
// Value class of each member type.
constexpr int8_t kq_zov_memberclass[kq_zov_nbmember] = {0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};

inline bool ismember(const kq_tzovoperand *op)
{
    return static_cast<unsigned>(op->membertype - 1) < kq_zov_nbmember - 1;
}

inline kq_uzovvar *valueof(const kq_tzovoperand *op)
{
    return reinterpret_cast<kq_uzovvar *>(op->l);
}

inline void *baseof(const kq_tzovoperand *op)
{
    return op->kind < 0 ? reinterpret_cast<void *>(op->l) : valueof(op)->p;
}

inline bool isfloatmember(int t)
{
    return t == kq_zov_memberfloat || t == kq_zov_memberfloat32 || t == kq_zov_memberfloat64;
}

float readmemberfloat(const void *b, const kq_tzovoperand *op)
{
    return op->membertype == kq_zov_memberfloat64 ? kq_sys_getfloat64(b, op->memberoffset)
                                                   : kq_sys_getfloat32(b, op->memberoffset);
}

// The integer members as a long: signed types sign-extend, unsigned ones
// zero-extend; int64 and uint64 hold only their low word.
long readmemberinteger(const void *b, const kq_tzovoperand *op)
{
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
    case kq_zov_memberuint32:
    case kq_zov_memberuint64:
        return kq_sys_getuint32(b, off);
    default:
        return kq_sys_getint32(b, off);
    }
}

void writememberinteger(const kq_tzovoperand *op, long v)
{
    void *b = baseof(op);
    int off = op->memberoffset;
    switch (op->membertype) {
    case kq_zov_memberfloat:
    case kq_zov_memberfloat32:
        kq_sys_setfloat32(b, off, static_cast<float>(v));
        break;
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
    default:
        kq_sys_setint32(b, off, static_cast<int>(v));
    }
}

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
    default:
        writememberinteger(op, kq_zov_floattoint(x));
    }
}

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
    case kq_zov_typelong:
        return valueof(op)->i;
    case kq_zov_typefloat:
        return kq_zov_floattoint(valueof(op)->f);
    default:
        return 0;
    }
}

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

[[gnu::noinline]] float getfloatslow(const kq_tzovoperand *op)
{
    if (ismember(op)) {
        const void *b = baseof(op);
        if (isfloatmember(op->membertype))
            return readmemberfloat(b, op);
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

void setintslow(const kq_tzovoperand *op, int v);
void setlongslow(const kq_tzovoperand *op, long v);
void setfloatslow(const kq_tzovoperand *op, float x);

// The common case inline: a constant, or a variable of the operand's own
// type, without member; everything else takes the full readers above.
[[gnu::always_inline]] inline int getint(const kq_tzovoperand *op)
{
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
    if (op->membertype == 0 && op->kind >= 0 && op->i == kq_zov_typeint)
        valueof(op)->i = v;
    else
        setintslow(op, v);
}

[[gnu::always_inline]] inline void setlong(const kq_tzovoperand *op, long v)
{
    if (op->membertype == 0 && op->kind >= 0 && op->i == kq_zov_typelong)
        valueof(op)->l = v;
    else
        setlongslow(op, v);
}

[[gnu::always_inline]] inline void setfloat(const kq_tzovoperand *op, float x)
{
    if (op->membertype == 0 && op->kind >= 0 && op->i == kq_zov_typefloat)
        valueof(op)->f = x;
    else
        setfloatslow(op, x);
}

inline void *getvoid(const kq_tzovoperand *op)
{
    return reinterpret_cast<void *>(getlong(op));
}

// A whole number into an int, long or float variable, or a member.
template <class T> [[gnu::noinline]] void setintegerslow(const kq_tzovoperand *op, T v)
{
    if (ismember(op)) {
        writememberinteger(op, v);
        return;
    }
    if (op->kind < 0)
        return;
    switch (op->i) {
    case kq_zov_typeint:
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

void kq_zov_execsetparamvoid(const kq_tzovoperand *op, void *p)
{
    setlong(op, reinterpret_cast<long>(p));
}

void kq_zov_execputstack(kq_tzovstackdata *cell, const kq_tzovoperand *op)
{
    int type = kq_zov_typeint;
    if (op->kind >= 0) {
        type = op->i;
        if (type < kq_zov_typeint || type > kq_zov_typelong)
            return;
    } else if (op->kind >= -17) {
        type = kq_zov_codeclass[-op->kind - 1];
    }
    cell->type = type;
    if (type == kq_zov_typefloat) {
        cell->value.l = 0;
        cell->value.f = getfloat(op);
    } else if (type == kq_zov_typelong) {
        cell->value.l = getlong(op);
    } else {
        cell->value.l = getint(op);
    }
}

void kq_zov_execgetstack(const kq_tzovstackdata *cell, const kq_tzovoperand *op)
{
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
    r[0].value.i = static_cast<int32_t>(v);
    r[1].value.f = static_cast<float>(v);
    r[2].value.l = v;
}

void kq_zov_storeresultfloat(float x)
{
    if (C.nbvariable < 3)
        return;
    kq_tzovvariable *r = C.variables;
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
    int grown = capacity + (extra > 0 ? extra : 1);
    auto bytes = static_cast<unsigned>(grown) * sizeof(Cell);
    Cell *p = static_cast<Cell *>(cells == nullptr ? kq_mem_clearalloc(static_cast<int>(bytes))
                                                   : kq_mem_realloc(cells, bytes));
    if (p == nullptr)
        return;
    for (int k = capacity; k < grown; k++)
        p[k] = Cell{};
    cells = p;
    capacity = grown;
}

void warn(const char *warning, const char *text, int line)
{
    if (kq_sys_getdebugmode() != 0)
        kq_zov_printwarning(warning, text, line);
}

} // namespace

void kq_zov_growstack(const char *warning, const char *text, int line)
{
    int quarter = C.stackcapacity / 4;
    growcells(C.stack, C.stackcapacity, quarter > 0 ? quarter : 1);
    warn(warning, text, line);
}

void kq_zov_growstackdata(int extra, const char *warning, const char *text, int line)
{
    growcells(C.stackdata, C.stackdatacapacity, extra);
    warn(warning, text, line);
}

// ---- handler conventions ----

namespace {

inline const kq_tzovoperand *ops()
{
    return T.instruction->operand;
}

int fail(const char *message)
{
    kq_zov_printerror(message, T.cls->name, T.instruction->line);
    C.debugstate = kq_zov_debugbreak;
    return -1;
}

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

inline bool inside(int target)
{
    return static_cast<unsigned>(target) < static_cast<unsigned>(T.cls->nbinstruction);
}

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
    T.index = target;
    T.instruction = T.cls->instructions + target;
    return 0;
}

void pushreturn(int index, const char *warning)
{
    if (C.stackdepth >= C.stackcapacity)
        kq_zov_growstack(warning, T.cls->name, T.instruction->line);
    C.stack[C.stackdepth++] = index;
}

// Room for n more data cells, checked as the call instructions do.
void reservecalldata(int n, const char *warning)
{
    if (C.stackdatadepth + n >= C.stackdatacapacity)
        kq_zov_growstackdata(n + C.stackdatacapacity / 4, warning, nullptr, 0);
}

// After a native or nested call: the caller's class and position again.
int resume(kq_tzov *caller)
{
    T.cls = caller;
    T.index = C.stack[--C.stackdepth];
    T.instruction = caller->instructions + T.index;
    return advance();
}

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
    if (static_cast<unsigned>(r) >= kq_zov_nbregister || 3 * r + 2 >= C.nbvariable)
        return nullptr;
    return C.variables + 3 * r;
}

// An operand addressing variable v, for the cell writer.
kq_tzovoperand variableoperand(kq_tzovvariable *v, int index)
{
    return kq_tzovoperand{0, index, v->type, 0.0f, reinterpret_cast<long>(&v->value), 0, 0};
}

} // namespace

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
    return jump(getint(ops()));
}

int kq_zov_execgosub()
{
    int target = getint(ops());
    if (!inside(target))
        return failaddress();
    pushreturn(T.index + 1, "Warning: 'gosub' stack overflow");
    return jump(target);
}

int kq_zov_execcallfunction()
{
    const kq_tzovoperand *o = ops();
    int n = T.instruction->nboperand;
    if (n < 1)
        return failaddress();
    if (C.stackdepth >= C.stackcapacity)
        kq_zov_growstack("Warning: 'callfunction' stack overflow", T.cls->name, T.instruction->line);
    reservecalldata(n, "Warning: callfunction() stackdata overflow");
    for (int k = 1; k < n; k++)
        kq_zov_execputstack(&C.stackdata[C.stackdatadepth + k - 1], o + k);
    C.stackdatadepth += n - 1;
    int target = getint(o);
    if (!inside(target))
        return failaddress();
    C.stack[C.stackdepth++] = T.index + 1;
    return jump(target);
}

int kq_zov_execcallzovfunction()
{
    const kq_tzovoperand *o = ops();
    auto *callee = static_cast<kq_tzov *>(getvoid(o));
    if (callee == nullptr)
        return advance();
    kq_tzov *caller = T.cls;
    int n = T.instruction->nboperand;
    pushreturn(T.index, "Warning: 'callzovfunction' stack overflow");
    reservecalldata(n, "Warning: callzovfunction() stackdata overflow");
    for (int k = 2; k < n; k++)
        kq_zov_execputstack(&C.stackdata[C.stackdatadepth + k - 2], o + k);
    if (n > 2)
        C.stackdatadepth += n - 2;
    kq_zov_execute(callee, n > 1 ? getint(o + 1) : 0, 0, 0.0f, nullptr);
    return resume(caller);
}

int kq_zov_execcallcfunction()
{
    const kq_tzovoperand *target = ops();
    if (T.instruction->nboperand < 1 || target->l == 0)
        return advance();
    pushreturn(T.index, "Warning: 'callcfunction' stack overflow");
    kq_tzov *caller = T.cls;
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
    if (C.stackdepth <= 0 || C.stack[C.stackdepth - 1] == -1)
        return -1;
    return jump(C.stack[--C.stackdepth]);
}

int kq_zov_execreturn()
{
    storeresult(ops());
    return kq_zov_execret();
}

int kq_zov_execend()
{
    storeresult(ops());
    return -1;
}

int kq_zov_execbreakpoint()
{
    C.debugstate = kq_zov_debugbreak;
    return advance();
}

// ---- stacks and registers ----

int kq_zov_execgetstackpointer()
{
    setint(ops(), C.stackdatadepth);
    return advance();
}

int kq_zov_execpush()
{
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
    C.stackdatadepth--;
    kq_zov_execgetstack(&C.stackdata[C.stackdatadepth], ops());
    return advance();
}

int kq_zov_execpushstring()
{
    if (T.stringstack == nullptr)
        T.stringstack = kq_xarray_newfreelist(kq_zov_stringcellsize);
    setlong(ops(), reinterpret_cast<long>(kq_xarray_insertcellend(T.stringstack)));
    return advance();
}

int kq_zov_execpopstring()
{
    if (kq_xarray_getnbcell(T.stringstack) > 0)
        kq_xarray_deletecellend(T.stringstack);
    return advance();
}

namespace {

// Slot of depth index i (0 the top); -1 outside the cells.
int slotof(const kq_tzovoperand *op)
{
    long slot = static_cast<long>(C.stackdatadepth) - 1 - getint(op);
    return slot >= 0 && slot < C.stackdatacapacity ? static_cast<int>(slot) : -1;
}

} // namespace

int kq_zov_execget()
{
    const kq_tzovoperand *o = ops();
    int slot = slotof(o + 1);
    if (slot < 0)
        return fail("Error: 'get' index out of range");
    kq_zov_execgetstack(&C.stackdata[slot], o);
    return advance();
}

int kq_zov_execput()
{
    const kq_tzovoperand *o = ops();
    int slot = slotof(o + 1);
    if (slot < 0)
        return fail("Error: 'put' index out of range");
    kq_zov_execputstack(&C.stackdata[slot], o);
    return advance();
}

int kq_zov_execpushreg()
{
    int r = getint(ops());
    if (C.stackdatadepth + 3 > C.stackdatacapacity)
        kq_zov_growstackdata(C.stackdatacapacity / 4 + 3, "Warning: 'pushreg' stackdata overflow", T.cls->name,
                             T.instruction->line);
    kq_tzovvariable *reg = registerof(r);
    if (reg == nullptr)
        return fail("Error: 'pushreg' register index not valid");
    kq_tzovstackdata *cell = C.stackdata + C.stackdatadepth;
    cell[0].type = kq_zov_typeint;
    cell[0].value.l = reg[0].value.i;
    cell[1].type = kq_zov_typefloat;
    cell[1].value.l = 0;
    cell[1].value.f = reg[1].value.f;
    cell[2].type = kq_zov_typelong;
    cell[2].value.l = reg[2].value.l;
    C.stackdatadepth += 3;
    return advance();
}

int kq_zov_execpopreg()
{
    if (C.stackdatadepth < 3)
        return fail("Error: 'popreg' stackdata empty");
    int r = getint(ops());
    kq_tzovvariable *reg = registerof(r);
    if (reg == nullptr)
        return fail("Error: 'popreg' register index not valid");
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
    const kq_tzovoperand *o = ops();
    switch (classof(o)) {
    case kq_zov_typefloat:
        setfloat(o, Op::f(getfloat(o), getfloat(o + 1)));
        break;
    case kq_zov_typelong:
        setlong(o, static_cast<long>(Op::template n<uint64_t, int64_t>(getlong(o), getlong(o + 1))));
        break;
    default:
        setint(o, static_cast<int>(Op::template n<uint32_t, int32_t>(getint(o), getint(o + 1))));
    }
    return advance();
}

// Bit operations, shifts and mod: the float class counts as int.
template <typename Op> int bits()
{
    const kq_tzovoperand *o = ops();
    if (classof(o) == kq_zov_typelong)
        setlong(o, static_cast<long>(Op::template n<uint64_t, int64_t>(getlong(o), getlong(o + 1))));
    else
        setint(o, static_cast<int>(Op::template n<uint32_t, int32_t>(getint(o), getint(o + 1))));
    return advance();
}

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
    static float f(float a, float b) { return b == 0.0f ? 0.0f : a / b; }
    template <typename U, typename S> static U n(S a, S b)
    {
        if (b == 0)
            return 0;
        if (b == -1)
            return U{0} - static_cast<U>(a);
        return static_cast<U>(a / b);
    }
};
struct kq_tzovmod {
    template <typename U, typename S> static U n(S a, S b)
    {
        if (b == 0 || b == -1)
            return 0;
        return static_cast<U>(a % b);
    }
};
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
        return static_cast<U>(a) << (static_cast<unsigned>(b) & (sizeof(U) * 8 - 1));
    }
};
struct kq_tzovsar {
    template <typename U, typename S> static U n(S a, S b)
    {
        return static_cast<U>(a >> (static_cast<unsigned>(b) & (sizeof(U) * 8 - 1)));
    }
};

} // namespace

int kq_zov_execmov()
{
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
        setfloat(o, std::bit_cast<float>(std::bit_cast<uint32_t>(getfloat(o)) ^ 0x80000000u));
        break;
    case kq_zov_typelong:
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
    if (T.instruction->nboperand < 2 || isemptyoperand(source))
        source = o;
    switch (classof(o)) {
    case kq_zov_typefloat: {
        float x = getfloat(source);
        setfloat(o, x < 0.0f ? -x : x);
        break;
    }
    case kq_zov_typelong: {
        long v = getlong(source);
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
    setfloat(o, (x > 0.0f || x != x) ? kq_driver_sqrt(x) : 0.0f);
    return advance();
}

// ---- conditional jumps ----

namespace {

template <typename Cond, bool bitwise> int branch()
{
    const kq_tzovoperand *o = ops();
    bool holds;
    int type = classof(o);
    if constexpr (!bitwise) {
        if (type == kq_zov_typefloat)
            return Cond::test(getfloat(o), getfloat(o + 1)) ? jump(getint(o + 2)) : advance();
    }
    if (type == kq_zov_typelong)
        holds = Cond::test(getlong(o), getlong(o + 1));
    else
        holds = Cond::test(getint(o), getint(o + 1));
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

int kq_zov_execifxor()
{
    return branch<kq_tzovnotequ, true>();
}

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

int peekuint32word(const void *address, int offset)
{
    return static_cast<int>(kq_sys_getuint32(address, offset));
}

template <int (*read)(const void *, int)> int peekinteger()
{
    const kq_tzovoperand *o = ops();
    kq_zov_storeresultint(read(getvoid(o), getint(o + 1)));
    return advance();
}

template <float (*read)(const void *, int)> int peekreal()
{
    const kq_tzovoperand *o = ops();
    kq_zov_storeresultfloat(read(getvoid(o), getint(o + 1)));
    return advance();
}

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
    kq_zov_storeresultlong(kq_sys_getlong(reinterpret_cast<void *>(getlong(o)), getint(o + 1)));
    return advance();
}

int kq_zov_execpeekvoid()
{
    const kq_tzovoperand *o = ops();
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
    if (ismember(o))
        kq_zov_storeresultlong(reinterpret_cast<long>(baseof(o)) + o->memberoffset);
    else
        kq_zov_storeresultlong(o->l);
    return advance();
}

int kq_zov_execcasttoint()
{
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
    return kq_zov_execcasttolong();
}
