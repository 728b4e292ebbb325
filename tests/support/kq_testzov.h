#ifndef KQ_TESTZOV_H
#define KQ_TESTZOV_H

// Builds script classes from the interpreter's own records, as the compiler
// does: the 384 registers first, then named variables, then classes whose
// operands point straight at the variables' values.

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "kq_plugin.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"
#include "kq_zov.h"

struct kq_ttestoperand {
    kq_tzovoperand op{};
    std::string text;
    int label = -1; // a label of the class itself: its long form is set when the class is made
};

// An operand naming variable index (its type is copied when the class is made).
kq_ttestoperand kq_testzov_var(int index);
kq_ttestoperand kq_testzov_int(int v);
kq_ttestoperand kq_testzov_float(float x);
kq_ttestoperand kq_testzov_long(long v);
kq_ttestoperand kq_testzov_label(int index);
// The empty text of a missing argument: the integer constant 0.
kq_ttestoperand kq_testzov_empty();
// An unbound call target of that name, as the compiler leaves it.
kq_ttestoperand kq_testzov_target(const char *name);
// The typed value at base + offset, base the operand's value.
kq_ttestoperand kq_testzov_member(kq_ttestoperand base, int type, int offset);

struct kq_ttestinstruction {
    const char *name; // row of ptr_tzovcompiler
    std::vector<kq_ttestoperand> operands;
    int line = 0; // 0: 10 * (index + 1)
};

// Row of the keyword table named name, -1 when there is none.
int kq_testzov_id(const char *name);
// callcfunction of the named native with its arguments.
kq_ttestinstruction kq_testzov_call(const char *name, std::vector<kq_ttestoperand> args);

// The interpreter's state for one test; kq_zov_install before and after.
class kq_testzov {
public:
    explicit kq_testzov(int stack = 256, int stackdata = 256);
    ~kq_testzov();
    kq_testzov(const kq_testzov &) = delete;
    kq_testzov &operator=(const kq_testzov &) = delete;

    // Variables come before the classes that name them.
    int addvariable(const char *name, int type);
    kq_tzov *addclass(const char *name, const std::vector<kq_ttestinstruction> &code);
    kq_tzovvariable &var(int index);
    kq_tzovvariable &reg(int r, int type) { return var(3 * r + type); }

private:
    std::vector<kq_tzov *> classes;
};

// Short names for the binding tests' scripts: a variable, an int, an
// unbound call target, a native call, and a register kept in a variable.
namespace kq_testbindops {
using Z = kq_ttestoperand;
inline Z v(int i)
{
    return kq_testzov_var(i);
}
inline Z n(int x)
{
    return kq_testzov_int(x);
}
inline Z target(const char *name)
{
    return kq_testzov_target(name);
}
inline kq_ttestinstruction call(const char *name, std::vector<Z> args)
{
    return kq_testzov_call(name, std::move(args));
}
inline kq_ttestinstruction keep(int variable, int reg)
{
    return {"mov", {v(variable), kq_testzov_var(reg)}};
}
} // namespace kq_testbindops

// A binding's test: the heap and the plugin registry, the script debug
// state cleared after it.
class kq_testbind : public kq_heaptest {
protected:
    kq_ttestcapture capture;
    void SetUp() override
    {
        kq_heaptest::SetUp();
        // At the default level the console debugger's state print follows
        // each script error; these tests check the reports alone.
        capture.nodebuggerstate = true;
        kq_plugin_install();
    }
    void TearDown() override
    {
        kq_plugin_uninstall();
        kq_zov_setdebugstate(0);
        kq_heaptest::TearDown();
    }
    static kq_tplugincallback *fn(const char *name) { return kq_plugin_callbackgetnamedfunction(name); }
    // Plugin-argument mode: every slot cleared, then the pointers from slot 0.
    static void slots(std::initializer_list<void *> pointers)
    {
        for (int k = 0; k < kq_plugin_nbparameter; k++)
            kq_plugin_callbacksetlongparameter(k, 0);
        int k = 0;
        for (void *p : pointers)
            kq_plugin_callbacksetvoidparameter(k++, p);
    }
    // A row's thunk through the registry, its result as a long (a float
    // truncated).
    static long run(const kq_tzovbinding &row)
    {
        kq_tplugincallback *e = fn(row.name);
        if (row.result == kq_zov_resultvoid)
            return reinterpret_cast<long>(kq_plugin_callbackrunvoidfunction(e));
        if (row.result == kq_zov_resultfloat)
            return static_cast<long>(kq_plugin_callbackrunfloatfunction(e));
        return kq_plugin_callbackrunintfunction(e);
    }
};

#endif
