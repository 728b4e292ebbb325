/*
 * Assembles script classes by hand in the interpreter's global container, so a test needs no
 * source text. The free functions only describe operands and instructions; addclass turns the
 * descriptions into records, taking handlers from ptr_tzovcompiler and addresses from the
 * container's variable array. The constructor makes registers and stacks, then come further
 * variables, then classes, because a bound operand holds the raw address of a variable's value. As
 * the container is global, two kq_testzov objects must not be alive at once.
 */
#include "kq_testzov.h"

#include <cstring>

#include "kq_array.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_stringarray.h"
#include "kq_xarray.h"
#include "kq_zovexec.h"

namespace {

// addclass reads a kind of zero or more as a variable index, so code has to be negative for the
// operand to stay a constant.
kq_ttestoperand constant(int code, int i, float f, long l, const char *text)
{
    kq_ttestoperand t;
    t.op.kind = code;
    t.op.i = i;
    t.op.f = f;
    t.op.l = l;
    t.text = text;
    return t;
}

} // namespace

kq_ttestoperand kq_testzov_var(int index)
{
    kq_ttestoperand t;
    t.op.kind = index;
    t.text = "var";
    return t;
}

kq_ttestoperand kq_testzov_target(const char *name)
{
    kq_ttestoperand t;
    t.op.kind = kq_zov_codenative;
    t.op.i = -1;
    t.op.f = -1.0f;
    t.text = name;
    return t;
}

kq_ttestinstruction kq_testzov_call(const char *name, std::vector<kq_ttestoperand> args)
{
    // The target becomes operand 0, so the first argument of the native is operand 1.
    args.insert(args.begin(), kq_testzov_target(name));
    return {"callcfunction", args};
}

kq_ttestoperand kq_testzov_int(int v)
{
    return constant(kq_zov_codeint, v, static_cast<float>(v), v, "int");
}

kq_ttestoperand kq_testzov_float(float x)
{
    // The integer forms drop the fraction: 2.75 gives i = 2 and l = 2, while f keeps 2.75.
    return constant(kq_zov_codefloat, static_cast<int>(x), x, static_cast<long>(x), "float");
}

kq_ttestoperand kq_testzov_long(long v)
{
    return constant(kq_zov_codelong, static_cast<int>(v), static_cast<float>(v), v, "long");
}

kq_ttestoperand kq_testzov_label(int index)
{
    kq_ttestoperand t = constant(kq_zov_codelabel, index, static_cast<float>(index), 0, "label");
    // The instruction array does not exist yet, so l is left 0 and label tells addclass whose
    // address to store there.
    t.label = index;
    return t;
}

kq_ttestoperand kq_testzov_empty()
{
    return constant(kq_zov_codeint, 0, 0.0f, 0, "");
}

kq_ttestoperand kq_testzov_member(kq_ttestoperand base, int type, int offset)
{
    base.op.membertype = type;
    base.op.memberoffset = offset;
    base.text += ".member";
    return base;
}

int kq_testzov_id(const char *name)
{
    for (int row = 0; row < kq_zov_nbinstructionrow; row++)
        if (std::strcmp(ptr_tzovcompiler[row].name, name) == 0)
            return row;
    return -1;
}

kq_testzov::kq_testzov(int stack, int stackdata)
{
    kq_zov_install();
    ptr_tzovcontainer.variablenames = kq_stringarray_new();
    const char *prefix[3] = {"$d", "$f", "$a"};
    // This nesting fixes the numbering that reg relies on, 3 * r + type: $d0, $f0 and $a0 are 0, 1
    // and 2, and $f5 is 3 * 5 + 1 = 16.
    for (int r = 0; r < kq_zov_nbregister; r++)
        for (int type = 0; type < 3; type++) {
            kq_tstr name;
            kq_str_copy(name, prefix[type]);
            kq_str_appenddec(name, r);
            addvariable(name, type);
        }
    kq_zovcontainer_allocstack(stack);
    kq_zovcontainer_allocstackdata(stackdata);
}

kq_testzov::~kq_testzov()
{
    kq_tzovthread &t = ptr_tzovthread;
    if (t.stringstack != nullptr)
        kq_xarray_free(t.stringstack);
    t.stringstack = nullptr;
    ptr_tzovcontainer.stackdepth = 0;
    ptr_tzovcontainer.stackdatadepth = 0;
    for (kq_tzov *cls : classes) {
        kq_zov_deletecontainer(cls);
        kq_stringarray_free(cls->symbols);
        // The operand pointers lead into the one operandblock, so they are cleared here and the
        // block is released once below.
        for (int k = 0; k < cls->nbinstruction; k++)
            cls->instructions[k].operand = nullptr;
        kq_mem_dealloc(cls->instructions);
        if (cls->operandblock != nullptr)
            kq_mem_dealloc(cls->operandblock);
        kq_mem_dealloc(cls);
    }
    // Without classes the stacks may still be there.
    if (ptr_tzovcontainer.stack != nullptr)
        kq_mem_dealloc(ptr_tzovcontainer.stack);
    if (ptr_tzovcontainer.stackdata != nullptr)
        kq_mem_dealloc(ptr_tzovcontainer.stackdata);
    kq_array_freedebug(&ptr_tzovcontainer.nbvariable, reinterpret_cast<void **>(&ptr_tzovcontainer.variables),
                       __FILE__, __LINE__);
    kq_stringarray_free(ptr_tzovcontainer.variablenames);
    kq_zov_install();
}

// Value and name are appended together, so one index serves both arrays. The insertion may move
// the variable array, which would leave operands bound earlier, and references from var, pointing
// at the old cells.
int kq_testzov::addvariable(const char *name, int type)
{
    kq_tzovcontainer &c = ptr_tzovcontainer;
    auto *v = static_cast<kq_tzovvariable *>(kq_array_insertcellenddebug(
        &c.nbvariable, reinterpret_cast<void **>(&c.variables), sizeof(kq_tzovvariable), __FILE__, __LINE__));
    v->type = type;
    kq_stringarray_insertstring(c.variablenames, name);
    return c.nbvariable - 1;
}

kq_tzovvariable &kq_testzov::var(int index)
{
    return ptr_tzovcontainer.variables[index];
}

kq_tzov *kq_testzov::addclass(const char *name, const std::vector<kq_ttestinstruction> &code)
{
    auto *cls = static_cast<kq_tzov *>(kq_mem_clearalloc(sizeof(kq_tzov)));
    kq_str_copy(cls->name, name);
    int n = static_cast<int>(code.size());
    cls->nbinstruction = n;
    cls->instructions = static_cast<kq_tzovinstruction *>(
        kq_mem_clearalloc(static_cast<int>(sizeof(kq_tzovinstruction)) * (n > 0 ? n : 1)));
    // The operands are counted first so that one block holds them all and the pointers into it
    // stay valid while it is filled.
    int total = 0;
    for (const kq_ttestinstruction &ins : code)
        total += static_cast<int>(ins.operands.size());
    if (total > 0)
        cls->operandblock =
            static_cast<kq_tzovoperand *>(kq_mem_clearalloc(static_cast<int>(sizeof(kq_tzovoperand)) * total));
    cls->symbols = kq_stringarray_new();
    int p = 0;
    for (int k = 0; k < n; k++) {
        const kq_ttestinstruction &src = code[k];
        kq_tzovinstruction &ins = cls->instructions[k];
        int id = kq_testzov_id(src.name);
        ins.id = id;
        ins.line = src.line != 0 ? src.line : 10 * (k + 1);
        ins.docline = k + 1;
        // An unknown keyword is not reported here: it leaves id -1 and a null handler.
        ins.handler = id >= 0 ? ptr_tzovcompiler[id].execute : nullptr;
        ins.nboperand = static_cast<int>(src.operands.size());
        ins.operand = ins.nboperand > 0 ? cls->operandblock + p : nullptr;
        for (int j = 0; j < ins.nboperand; j++) {
            const kq_ttestoperand &t = src.operands[j];
            kq_tzovoperand op = t.op;
            if (op.kind >= 0) {
                // A variable operand is bound here: for $f1, index 4, i becomes its type 1, f
                // becomes 4.0 and l the address of its value.
                op.i = ptr_tzovcontainer.variables[op.kind].type;
                op.f = static_cast<float>(op.kind);
                op.l = reinterpret_cast<long>(&ptr_tzovcontainer.variables[op.kind].value);
            } else if (t.label >= 0) {
                op.l = reinterpret_cast<long>(cls->instructions + t.label);
            }
            op.symbol = kq_stringarray_insertstring(cls->symbols, t.text.c_str());
            // The symbol remembers where it is used: instruction k, operand j.
            kq_stringarray_setuservalue(cls->symbols, op.symbol, k);
            kq_stringarray_setuserid(cls->symbols, op.symbol, j);
            cls->operandblock[p++] = op;
        }
    }
    kq_zov_insertcontainer(cls);
    classes.push_back(cls);
    return cls;
}
