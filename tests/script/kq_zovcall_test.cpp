/*
 * Tests the border between running scripts and C functions: binding, results in registers,
 * argument accessors, pushed values, constants and per-object copies of variables. Most tests
 * build a class by hand from instructions, bind a C function to its callcfunction operand, run the
 * class and look at the variables and result registers. Accessors need a script call in progress,
 * so the probe function carries a test's check into the call, and its counter proves that the
 * check ran. The interpreter state is the global ptr_tzovcontainer, which the fixture builds and
 * releases around each test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kq_mem.h"
#include "kq_plugin.h"
#include "kq_stringarray.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testzov.h"
#include "kq_zov.h"
#include "kq_zovcall.h"
#include "kq_zovexec.h"

namespace {

using Z = kq_ttestoperand;
using Lines = std::vector<std::string>;

// Variables after the 384 registers.
constexpr int I0 = 384, I1 = 385, F0 = 386, L0 = 387, L1 = 388;
// A pointer-sized value above 4 GiB: every path must carry all of it.
constexpr long kFar = 0x0000123456789abcL;
// Not constexpr like the number, because a reinterpret_cast is not allowed in a constant
// expression. The low 32 bits are 0x56789abc, the value the tables expect wherever the pointer is
// read as an int.
void *const kFarPointer = reinterpret_cast<void *>(kFar);

// The text is the operand's name in the script. It matters wherever a function looks at names:
// binding, setting constants and the string accessors.
Z v(int i, const char *text = "var")
{
    Z t = kq_testzov_var(i);
    t.text = text;
    return t;
}
// An int literal. A text such as "const::k" makes it a named constant.
Z n(int x, const char *text = "int")
{
    Z t = kq_testzov_int(x);
    t.text = text;
    return t;
}
// Starts from a long operand, so the value fields are filled, and then replaces the kind. This
// gives operand kinds for which the helpers above have no form.
Z constant(int code, long value, const char *text)
{
    Z t = kq_testzov_long(value);
    t.op.kind = code;
    t.text = text;
    return t;
}
Z target(const char *name)
{
    return kq_testzov_target(name);
}

// The accessor cases run inside this thunk.
std::function<void()> kProbe;
int kProbeCalls = 0;
// Counts the call even when no check is set, and tests kProbe first because calling an empty
// std::function throws. The result 0 is what the script then finds as the call's int result.
int probe()
{
    kProbeCalls++;
    if (kProbe)
        kProbe();
    return 0;
}

class kq_zovcall : public kq_heaptest {
protected:
    // Held by pointer so that make() can replace the interpreter with one of other stack sizes in
    // the middle of a test.
    std::unique_ptr<kq_testzov> zov;
    kq_ttestcapture capture;
    std::vector<kq_tzov *> owned;

    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the interpreter's whole life
        // lies within it.
        kq_heaptest::SetUp();
        // Level 0: an error stops with its report alone; the tests of the
        // other levels set theirs.
        kq_sys_setdebugmode(0);
        make(256, 256);
        kProbe = nullptr;
        kProbeCalls = 0;
    }
    // Takes the number of entries of the return stack and of the data stack. The order of the
    // addvariable calls is fixed: they get the indexes 384 to 388, which I0, I1, F0, L0 and L1
    // name.
    void make(int stack, int stackdata)
    {
        // The old interpreter goes before the new one is made, since both would use the same
        // global container.
        release();
        zov = std::make_unique<kq_testzov>(stack, stackdata);
        zov->addvariable("i0", kq_zov_typeint);
        zov->addvariable("i1", kq_zov_typeint);
        zov->addvariable("f0", kq_zov_typefloat);
        zov->addvariable("l0", kq_zov_typelong);
        zov->addvariable("l1", kq_zov_typelong);
    }
    // Own variables and labels are the test's: freed before the classes.
    void release()
    {
        for (kq_tzov *cls : owned) {
            if (cls->variables != nullptr)
                kq_mem_dealloc(cls->variables);
            if (cls->labels != nullptr)
                kq_mem_dealloc(cls->labels);
            kq_stringarray_free(cls->labelnames);
            // The pointers are cleared because zov.reset() below destroys the classes, which must
            // not find memory that is already freed.
            cls->variables = nullptr;
            cls->labels = nullptr;
            cls->labelnames = nullptr;
        }
        owned.clear();
        zov.reset();
    }
    void TearDown() override
    {
        kProbe = nullptr;
        release();
        // Debug state and debug mode are global, so both are put back here for the next test, also
        // when a test ended early at a failed assertion.
        kq_zov_setdebugstate(0);
        kq_sys_setdebugmode(kq_sys_debugdefault);
        kq_heaptest::TearDown();
    }
    // Builds a class of one native call and a ret. Operand 0 is the function's name, so argument k
    // of the accessors is operand k + 1 of the instruction. The 40 and 41 are the script line
    // numbers of the two instructions.
    kq_tzov *probeclass(const std::vector<Z> &arguments, const char *name = "game")
    {
        std::vector<Z> ops = {target("kq_test_probe")};
        ops.insert(ops.end(), arguments.begin(), arguments.end());
        kq_tzov *cls = zov->addclass(name, {{"callcfunction", ops, 40}, {"ret", {}, 41}});
        EXPECT_EQ(kq_zov_registerintfunction(cls, "kq_test_probe", probe), 0);
        return cls;
    }
    // Gives a class variables and labels of its own. The variables are indexes into the
    // container's table, and a label is a name with the index of the instruction it stands for.
    // The class is remembered in owned so that release() frees these arrays.
    void own(kq_tzov *cls, const std::vector<int> &variables, const std::vector<std::pair<const char *, int>> &labels)
    {
        owned.push_back(cls);
        cls->nbvariable = static_cast<int>(variables.size());
        // One element more than needed, so that an empty list does not ask for zero bytes.
        cls->variables =
            static_cast<int32_t *>(kq_mem_clearalloc(static_cast<int>(sizeof(int32_t) * (variables.size() + 1))));
        for (size_t k = 0; k < variables.size(); k++)
            cls->variables[k] = variables[k];
        cls->nblabel = static_cast<int>(labels.size());
        cls->labels = static_cast<kq_tzovlabel *>(
            kq_mem_clearalloc(static_cast<int>(sizeof(kq_tzovlabel) * (labels.size() + 1))));
        cls->labelnames = kq_stringarray_new();
        // Name k and address k belong together, so both are added in the same pass.
        for (size_t k = 0; k < labels.size(); k++) {
            kq_stringarray_insertstring(cls->labelnames, labels[k].first);
            cls->labels[k].address = labels[k].second;
        }
    }
    // Runs the class from its first instruction; d0, f0 and a0 are the starting values of the
    // result registers. The hooks exist just for this call, and the console is emptied first, so
    // afterwards it holds the output of this run alone.
    int run(kq_tzov *cls, int d0 = 0, float f0 = 0.0f, void *a0 = nullptr)
    {
        capture.console.clear();
        kq_testhooks hooks(capture);
        return kq_zov_execute(cls, 0, d0, f0, a0);
    }
    // Returns a reference into the class. A test that compares an operand before and after a
    // change has to take a copy.
    const kq_tzovoperand &operand(kq_tzov *cls, int instruction, int position)
    {
        return cls->instructions[instruction].operand[position];
    }
};

// ---- binding ----

int kAdds = 0;
// The arguments are fetched by index from the running call, not passed as C parameters. The
// counter tells how many call sites reached the function.
int kq_test_add()
{
    int a = 0, b = 0;
    kq_zov_getargumentint(0, &a);
    kq_zov_getargumentint(1, &b);
    kAdds++;
    return a + b;
}

// The three calls build on each other through the int result register: 1 + 2 = 3 is stored in i0,
// then 3 + 10 = 13, and 13 + 100 = 113 is left at the end. A call site that was not bound would
// change the sum and the count.
TEST_F(kq_zovcall, registration_binds_every_call_site_and_leaves_a_variable_of_the_name)
{
    kq_tzov *cls = zov->addclass("game", {{"callcfunction", {target("kq_test_add"), n(1), n(2)}},
                                          {"mov", {v(I0, "kq_test_add"), kq_testzov_var(0)}},
                                          {"callcfunction", {target("kq_test_add"), v(I0), n(10)}},
                                          {"callcfunction", {target("kq_test_add"), kq_testzov_var(0), n(100)}},
                                          {"ret", {}}});
    // A copy of the variable that has the same name as the function, for the byte comparison after
    // the registration.
    const kq_tzovoperand variable = operand(cls, 1, 0);
    // A name that no call in the class uses answers -1. The next line shows that upper and lower
    // case do not matter.
    EXPECT_EQ(kq_zov_registerintfunction(cls, "kq_test_absent", kq_test_add), -1);
    EXPECT_EQ(kq_zov_registerintfunction(cls, "KQ_TEST_ADD", kq_test_add), 0);
    // Instruction 1 is left out because its operand is the variable. In a bound operand i holds
    // the result type's code and l the address of the function.
    for (int k : {0, 2, 3}) {
        const kq_tzovoperand &t = operand(cls, k, 0);
        EXPECT_EQ(t.i, kq_zov_resultint) << k;
        EXPECT_EQ(t.f, 0.0f) << k;
        EXPECT_EQ(t.l, reinterpret_cast<long>(kq_test_add)) << k;
        EXPECT_EQ(t.kind, kq_zov_codenative) << k;
    }
    EXPECT_EQ(std::memcmp(&operand(cls, 1, 0), &variable, sizeof variable), 0) << "the variable keeps type and address";
    kAdds = 0;
    EXPECT_EQ(run(cls), 0);
    EXPECT_EQ(kAdds, 3);
    EXPECT_EQ(zov->var(I0).value.i, 3);
    EXPECT_EQ(kq_zov_getvariabledresult(), 113);
}

// The second name has no call in the test's class; the import must still succeed.
const kq_tzovbinding kBinding[] = {
    kq_zov_bind("kq_test_add", kq_test_add),
    kq_zov_bind("kq_test_absent", kq_test_add),
};

TEST_F(kq_zovcall, import_phase_one_binds_the_class_being_imported)
{
    kq_tzov *cls = zov->addclass("game", {{"callcfunction", {target("kq_test_add"), n(20), n(22)}}, {"ret", {}}});
    // Empties the registry, so that the count of 0 checked below proves that the import inserted
    // nothing.
    kq_plugin_callbackfree();
    // The import reads its request from the callback parameters: 0 is the class, 1 the module's
    // name and 2 the phase, here 1.
    kq_plugin_callbacksetvoidparameter(0, cls);
    kq_plugin_callbacksetvoidparameter(1, const_cast<char *>("tolvenarkq.kq_test"));
    kq_plugin_callbacksetintparameter(2, 1);
    EXPECT_EQ(kq_zov_importmodule("tolvenarkq.kq_test", kBinding, 2), 1);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 0) << "a class given: nothing inserted";
    EXPECT_EQ(operand(cls, 0, 0).l, reinterpret_cast<long>(kq_test_add));
    EXPECT_EQ(run(cls), 0);
    EXPECT_EQ(kq_zov_getvariabledresult(), 42);
}

// Negative, so that the long register shows whether the sign was extended.
int kq_test_minus7()
{
    return -7;
}
float kq_test_float()
{
    return -1.5f;
}
long kq_test_long()
{
    return kFar;
}
void *kq_test_void()
{
    return kFarPointer;
}

// A result fills the int, float and long registers at once, converted to each type. -1.5 gives -1,
// -1.5 and -1, because conversion cuts toward zero. A value above 4 GiB leaves its low 32 bits in
// the int register, the nearest float in the float register and the whole value in the long one.
// The run starts with 9, 2.5 and kFar, so a call that does nothing is seen by these values
// staying. After two registrations the later one counts.
TEST_F(kq_zovcall, result_register_by_result_type)
{
    const struct {
        const char *what;
        std::function<void(kq_tzov *)> bind;
        int d0;
        float f0;
        long a0;
    } cases[] = {
        {"unbound", [](kq_tzov *) {}, 9, 2.5f, kFar},
        {"int, sign-extended", [](kq_tzov *c) { kq_zov_registerintfunction(c, "f", kq_test_minus7); }, -7, -7.0f, -7},
        {"float", [](kq_tzov *c) { kq_zov_registerfloatfunction(c, "f", kq_test_float); }, -1, -1.5f, -1},
        {"long", [](kq_tzov *c) { kq_zov_registerlongfunction(c, "f", kq_test_long); }, 0x56789abc,
         static_cast<float>(kFar), kFar},
        {"void above 4 GiB", [](kq_tzov *c) { kq_zov_registervoidfunction(c, "f", kq_test_void); }, 0x56789abc,
         static_cast<float>(kFar), kFar},
        {"int, then float",
         [](kq_tzov *c) {
             kq_zov_registerintfunction(c, "f", kq_test_minus7);
             kq_zov_registerfloatfunction(c, "f", kq_test_float);
         },
         -1, -1.5f, -1},
        {"void, then long",
         [](kq_tzov *c) {
             kq_zov_registervoidfunction(c, "f", kq_test_void);
             kq_zov_registerlongfunction(c, "f", kq_test_long);
         },
         0x56789abc, static_cast<float>(kFar), kFar},
        {"another code calls nothing",
         [](kq_tzov *c) {
             kq_zov_registerintfunction(c, "f", probe);
             // A result code that stands for no known type: the function is bound but must not be
             // called, which the probe counter confirms.
             c->instructions[0].operand[0].i = 3;
         },
         9, 2.5f, kFar},
    };
    for (const auto &c : cases) {
        kq_tzov *cls = zov->addclass("c", {{"callcfunction", {target("f")}}, {"ret", {}}});
        c.bind(cls);
        kProbeCalls = 0;
        EXPECT_EQ(run(cls, 9, 2.5f, kFarPointer), 0) << c.what;
        EXPECT_EQ(kq_zov_getvariabledresult(), c.d0) << c.what;
        EXPECT_EQ(kq_zov_getvariablefresult(), c.f0) << c.what;
        EXPECT_EQ(kq_zov_getvariablelresult(), c.a0) << c.what;
        EXPECT_EQ(kProbeCalls, 0) << c.what;
        // The call must leave the return stack as it found it, also when nothing was called.
        EXPECT_EQ(ptr_tzovcontainer.stackdepth, 0) << c.what;
    }
    kq_tzov *cls = zov->addclass("c", {{"callcfunction", {target("f")}}, {"ret", {}}});
    kq_zov_registervoidfunction(cls, "f", kq_test_void);
    EXPECT_EQ(operand(cls, 0, 0).i, 2) << "long and void share the code";
}

kq_tzov *kInner = nullptr;
kq_tzov *kSeenAfterInner = nullptr;
// Runs another class from within a native call and then asks which class is current. The answer
// must be the outer one again, otherwise its later instructions and reports would refer to the
// wrong class.
int kq_test_runinner()
{
    kq_zov_execute(kInner, 0, 0, 0.0f, nullptr);
    kq_zov_getcurrentclass(nullptr, &kSeenAfterInner, nullptr, nullptr);
    return 5;
}
// Reports an error and still returns a value, to show that the report does not discard the result.
int kq_test_error()
{
    kq_zov_error("sources/x", 12);
    return 13;
}

TEST_F(kq_zovcall, a_thunk_may_run_a_script_or_report_and_its_result_is_stored)
{
    // The inner class ends with "end 1", which ends its own run alone; the outer class goes on
    // with its mov.
    kInner = zov->addclass("inner", {{"mov", {v(I1), n(4)}}, {"end", {n(1)}}});
    kq_tzov *outer = zov->addclass("outer", {{"callcfunction", {target("kq_test_runinner")}},
                                             {"mov", {v(I0), kq_testzov_var(0)}},
                                             {"callcfunction", {target("kq_test_error")}, 60},
                                             {"ret", {}}});
    // Step by step: the first call runs inner, which sets i1 to 4, and returns 5, which the mov
    // stores in i0. The second call reports its error and returns 13, which stays in the register,
    // and the run still answers 0.
    EXPECT_EQ(kq_zov_registerintfunction(outer, "kq_test_runinner", kq_test_runinner), 0);
    EXPECT_EQ(kq_zov_registerintfunction(outer, "kq_test_error", kq_test_error), 0);
    EXPECT_EQ(run(outer), 0);
    EXPECT_EQ(kSeenAfterInner, outer);
    EXPECT_EQ(zov->var(I1).value.i, 4);
    EXPECT_EQ(zov->var(I0).value.i, 5) << "went on after the call with the thunk's result";
    EXPECT_EQ(kq_zov_getvariabledresult(), 13);
    EXPECT_EQ(capture.console, (Lines{"Zov execution error detected:", "  Error ZOV namespace:\"outer\"",
                                      "  Error ZOV line:60", "  Error C file:\"sources/x\"", "  Error C line:12"}));
    EXPECT_EQ(ptr_tzovcontainer.stackdepth, 0);
}

TEST_F(kq_zovcall, a_full_return_stack_grows_with_a_warning_in_debug_mode)
{
    // A return stack with one entry is already full when the call comes. The warning appears, the
    // capacity goes from 1 to 2 and the call is made all the same.
    make(1, 16);
    kq_tzov *cls = zov->addclass("c", {{"callcfunction", {target("kq_test_probe")}, 30}, {"ret", {}}});
    kq_zov_registerintfunction(cls, "kq_test_probe", probe);
    kq_sys_setdebugmode(1);
    EXPECT_EQ(run(cls), 0);
    kq_sys_setdebugmode(kq_sys_debugdefault);
    EXPECT_EQ(capture.console, (Lines{"Warning: 'callcfunction' stack overflow", "Line:30", "c"}));
    EXPECT_EQ(kProbeCalls, 1);
    EXPECT_EQ(ptr_tzovcontainer.stackcapacity, 2);
}

// The name is compared without regard to case, prefix included. Operands of the int constant kind
// get the new value in i, f and l at once: 2.5 is stored as 2, 2.5 and 2, and -2.5 as -2, -2.5 and
// -2. A long or a pointer leaves its low 32 bits in i.
TEST_F(kq_zovcall, modifyconst_sets_the_three_forms_of_constant_operands_only)
{
    const struct {
        const char *what;
        std::function<int(kq_tzov *)> modify;
        int i;
        float f;
        long l;
    } cases[] = {
        {"int", [](kq_tzov *c) { return kq_zov_modifyconstint(c, "const::K", -3); }, -3, -3.0f, -3},
        {"float", [](kq_tzov *c) { return kq_zov_modifyconstfloat(c, "const::K", 2.5f); }, 2, 2.5f, 2},
        {"negative float", [](kq_tzov *c) { return kq_zov_modifyconstfloat(c, "const::k", -2.5f); }, -2, -2.5f, -2},
        {"long", [](kq_tzov *c) { return kq_zov_modifyconstlong(c, "CONST::k", kFar); }, 0x56789abc,
         static_cast<float>(kFar), kFar},
        {"void", [](kq_tzov *c) { return kq_zov_modifyconstvoid(c, "const::k", kFarPointer); }, 0x56789abc,
         static_cast<float>(kFar), kFar},
    };
    for (const auto &c : cases) {
        // The same text stands on four constants and operands of other kinds: three int constants,
        // a variable and a call target. The kind has to decide, not the name alone.
        kq_tzov *cls = zov->addclass("c", {{"mov", {v(I0), n(0, "const::k")}},
                                           {"add", {v(I0), n(0, "const::k")}},
                                           {"mov", {v(L0, "const::k"), n(0, "const::k")}},
                                           {"callcfunction", {target("const::k")}},
                                           {"ret", {}}});
        const kq_tzovoperand variable = operand(cls, 2, 0);
        const kq_tzovoperand call = operand(cls, 3, 0);
        EXPECT_EQ(c.modify(cls), 0) << c.what;
        // The constant is operand 1 in each of these instructions. Its kind stays int even when a
        // float or a pointer was set.
        for (int k : {0, 1, 2}) {
            const kq_tzovoperand &o = operand(cls, k, 1);
            EXPECT_EQ(o.kind, kq_zov_codeint) << c.what;
            EXPECT_EQ(o.i, c.i) << c.what;
            EXPECT_EQ(o.f, c.f) << c.what;
            EXPECT_EQ(o.l, c.l) << c.what;
        }
        EXPECT_EQ(std::memcmp(&operand(cls, 2, 0), &variable, sizeof variable), 0) << c.what;
        EXPECT_EQ(std::memcmp(&operand(cls, 3, 0), &call, sizeof call), 0) << c.what;
    }
    // -1 when no operand has the name, and also when there is no class.
    kq_tzov *cls = zov->addclass("c", {{"mov", {v(I0), n(1)}}, {"ret", {}}});
    EXPECT_EQ(kq_zov_modifyconstint(cls, "const::k", 1), -1);
    EXPECT_EQ(kq_zov_modifyconstint(nullptr, "const::k", 1), -1);
}

// ---- argument accessors ----

alignas(8) uint8_t kMember[16];
// An array and not a pointer to a literal, so that its address can be stored as a plain void
// pointer.
char kHello[] = "hello";

// Runs each check from within a native call whose operands are the case's arguments. The variables
// are reset before each case, so the order of the cases does not matter.
TEST_F(kq_zovcall, accessors_read_and_write_script_operands)
{
    struct Case {
        const char *what;
        std::vector<Z> arguments;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"float into an int variable truncates",
         {v(I0), v(I1)},
         [] {
             // The conversion follows the variable's type and cuts toward zero: 3.9 is stored as 3
             // and -3.9 as -3.
             EXPECT_EQ(kq_zov_setargumentfloat(0, 3.9f), 0);
             EXPECT_EQ(kq_zov_setargumentfloat(1, -3.9f), 0);
             EXPECT_EQ(ptr_tzovcontainer.variables[I0].value.i, 3);
             EXPECT_EQ(ptr_tzovcontainer.variables[I1].value.i, -3);
         }},
        {"a literal stays",
         {n(8)},
         [] {
             // Writing to a literal answers 0 like a success but changes nothing, so a function
             // cannot alter a constant in the script. The operand in the class is checked again
             // after the run.
             EXPECT_EQ(kq_zov_setargumentint(0, 5), 0);
             EXPECT_EQ(kq_zov_setargumentvoid(0, kFarPointer), 0);
             int x = 0;
             EXPECT_EQ(kq_zov_getargumentint(0, &x), 0);
             EXPECT_EQ(x, 8);
         }},
        {"int64 member: the low word only",
         {kq_testzov_member(v(L0), kq_zov_memberint64, 8)},
         [] {
             // The buffer is filled with 0x11. Writing -1 replaces the low four bytes of the
             // member and leaves the upper four, hence 0x11111111ffffffff. Reading the member back
             // also takes the low word and extends its sign, which gives -1.
             EXPECT_EQ(kq_zov_setargumentint(0, -1), 0);
             long x = 0;
             EXPECT_EQ(kq_zov_getargumentlong(0, &x), 0);
             EXPECT_EQ(x, -1);
             long word = 0;
             std::memcpy(&word, kMember + 8, 8);
             EXPECT_EQ(word, 0x11111111ffffffffL);
         }},
        {"long and void variables carry 64 bits",
         {v(L0), v(F0)},
         [] {
             EXPECT_EQ(kq_zov_setargumentvoid(0, kFarPointer), 0);
             void *p = nullptr;
             EXPECT_EQ(kq_zov_getargumentvoid(0, &p), 0);
             EXPECT_EQ(p, kFarPointer);
             // An int written to a float variable is stored as a float: 3 reads back as 3.0.
             EXPECT_EQ(kq_zov_setargumentint(1, 3), 0);
             float x = 0.0f;
             EXPECT_EQ(kq_zov_getargumentfloat(1, &x), 0);
             EXPECT_EQ(x, 3.0f);
         }},
        {"text getters",
         {n(0, "STRING::name"), n(0, "string:"), v(I0, "count"), v(L1, "message"), v(L0, "none"),
          n(0, "String::")},
         [] {
             // With a null pointer the getter falls back to the variable's name, "none".
             ptr_tzovcontainer.variables[L0].value.p = nullptr;
             // getargumentstring follows a long variable to the text it points to, so l1 gives
             // "hello"; for the other operands here it gives the operand's own text.
             const char *want[] = {"STRING::name", "string:", "count", "hello", "none", "String::"};
             // getargumentstringonly does not follow pointers, so l1 gives its name "message". It
             // also removes a leading "string::" in upper or lower case: "STRING::name" becomes
             // "name" and "String::" becomes empty, while "string:" with a single colon stays
             // whole.
             const char *only[] = {"name", "string:", "count", "message", "none", ""};
             for (int k = 0; k < 6; k++) {
                 char text[512] = "junk";
                 EXPECT_EQ(kq_zov_getargumentstring(k, text), 0) << k;
                 EXPECT_STREQ(text, want[k]) << k;
                 EXPECT_EQ(kq_zov_getargumentstringonly(k, text), 0) << k;
                 EXPECT_STREQ(text, only[k]) << k;
             }
         }},
        {"invalid indexes",
         {v(I0)},
         [] {
             // The call has one argument, so -1 and 1 are the nearest indexes on either side of
             // it. The getters answer -1 and also clear their output, which is why the outputs
             // start with other values.
             for (int k : {-1, 1}) {
                 int i = 7;
                 float f = 7.0f;
                 long l = 7;
                 void *p = kHello;
                 char text[512] = "junk";
                 kq_uzovvar raw;
                 raw.l = kFar;
                 EXPECT_EQ(kq_zov_getargumentint(k, &i), -1);
                 EXPECT_EQ(kq_zov_getargumentfloat(k, &f), -1);
                 EXPECT_EQ(kq_zov_getargumentlong(k, &l), -1);
                 EXPECT_EQ(kq_zov_getargumentvoid(k, &p), -1);
                 EXPECT_EQ(kq_zov_getargument(k, &raw), -1);
                 EXPECT_EQ(i, 0);
                 EXPECT_EQ(f, 0.0f);
                 EXPECT_EQ(l, 0);
                 EXPECT_EQ(p, nullptr);
                 EXPECT_EQ(raw.l, 0);
                 EXPECT_EQ(kq_zov_getargumentstring(k, text), -1);
                 EXPECT_STREQ(text, "");
                 // Filled again, so that the second getter has to do its own clearing.
                 std::strcpy(text, "junk");
                 EXPECT_EQ(kq_zov_getargumentstringonly(k, text), -1);
                 EXPECT_STREQ(text, "");
                 EXPECT_EQ(kq_zov_setargumentint(k, 1), -1);
                 EXPECT_EQ(kq_zov_setargument(k, 1, 1), -1);
                 EXPECT_EQ(kq_zov_getargumenttype(k), -1);
             }
         }},
        {"raw pair",
         {kq_testzov_long(kFar), v(L0), v(I0)},
         [] {
             kq_uzovvar raw;
             raw.l = -1;
             EXPECT_EQ(kq_zov_getargument(0, &raw), 0);
             EXPECT_EQ(raw.l, kFar);
             // The first number is the low word and the second the high word: 0x22 and 0x11 in
             // this order of halves make 0x2200000011.
             EXPECT_EQ(kq_zov_setargument(1, 0x11, 0x22), 0);
             EXPECT_EQ(ptr_tzovcontainer.variables[L0].value.l, 0x2200000011L);
             EXPECT_EQ(kq_zov_setargument(0, 1, 2), 0);
             EXPECT_EQ(kq_zov_getargument(0, &raw), 0);
             EXPECT_EQ(raw.l, kFar) << "a constant is never written";
             // The pair is stored in an int variable as it is, high word included, because the raw
             // form does not convert.
             EXPECT_EQ(kq_zov_setargument(2, -1, 3), 0);
             EXPECT_EQ(kq_zov_getargument(2, &raw), 0);
             EXPECT_EQ(raw.w[0], -1);
             EXPECT_EQ(raw.w[1], 3);
         }},
        {"plugin mode: typed forms read slots, raw and type the operands",
         {v(F0)},
         [] {
             // From here the typed getters read the callback parameter slots. Index 20 therefore
             // answers 0 although the call has one operand. kq_zov_getargument and
             // kq_zov_getargumenttype still look at the operand, the float variable with 2.5.
             kq_zov_pluginargumentbegin();
             int x = 5;
             EXPECT_EQ(kq_zov_getargumentint(20, &x), 0);
             EXPECT_EQ(x, 0);
             EXPECT_EQ(kq_zov_getargumenttype(0), 1);
             kq_uzovvar raw{};
             EXPECT_EQ(kq_zov_getargument(0, &raw), 0);
             EXPECT_EQ(raw.f, 2.5f);
             char text[512] = "junk";
             // A null slot makes the string getter answer -1 and leaves the buffer alone, unlike
             // an invalid index in script mode, which empties it.
             kq_plugin_callbacksetvoidparameter(3, nullptr);
             EXPECT_EQ(kq_zov_getargumentstring(3, text), -1);
             EXPECT_STREQ(text, "junk");
             // Closes the begin above, so that the accessors go back to reading script operands.
             kq_zov_pluginargumentend();
         }},
    };
    for (const Case &c : cases) {
        std::memset(kMember, 0x11, sizeof kMember);
        // The whole 64 bits are cleared first, because the int written below covers just the low
        // half.
        zov->var(I0).value.l = 0;
        zov->var(I1).value.l = 0;
        zov->var(I0).value.i = 5;
        zov->var(F0).value.f = 2.5f;
        zov->var(L0).value.p = kMember;
        zov->var(L1).value.p = kHello;
        kProbe = c.check;
        kProbeCalls = 0;
        kq_tzov *cls = probeclass(c.arguments);
        EXPECT_EQ(run(cls), 0) << c.what;
        // Without this count a case whose function was not called would pass with none of its
        // checks done.
        EXPECT_EQ(kProbeCalls, 1) << c.what;
        // For the case with a single literal the operand stored in the class must still be 8 in
        // both forms. Operand 1 is argument 0.
        if (c.arguments.size() == 1 && c.arguments[0].op.kind == kq_zov_codeint) {
            EXPECT_EQ(operand(cls, 0, 1).i, 8) << c.what;
            EXPECT_EQ(operand(cls, 0, 1).l, 8) << c.what;
        }
    }
}

// The answer is 0 for int, 1 for float and 2 for long or pointer. For a member the member's own
// type decides and not the long variable that holds the address, so a float member of l0 gives 1.
// A label counts as 0 and a string as 2.
TEST_F(kq_zovcall, argument_type_by_operand)
{
    const struct {
        Z operand;
        int type;
    } cases[] = {
        {v(I0), 0},
        {v(F0), 1},
        {v(L0), 2},
        {n(1), 0},
        {kq_testzov_float(1.0f), 1},
        {constant(kq_zov_codelong, 0, "l"), 2},
        {constant(kq_zov_codelabel, 0, "label"), 0},
        {constant(kq_zov_codestring, 0, "\"s\""), 2},
        {constant(-11, 0, "c"), 0},
        {constant(-16, 0, "c"), 2},
        {constant(-17, 0, "c"), 0},
        {constant(-40, 0, "c"), 0},
        {kq_testzov_member(v(L0), kq_zov_memberfloat, 0), 1},
        {kq_testzov_member(v(L0), kq_zov_memberfloat32, 0), 1},
        {kq_testzov_member(v(L0), kq_zov_memberfloat64, 0), 1},
        {kq_testzov_member(v(L0), kq_zov_memberlongvoid, 0), 2},
        {kq_testzov_member(v(L0), kq_zov_memberint8, 0), 0},
        {kq_testzov_member(v(L0), kq_zov_memberuint64, 0), 0},
    };
    // The operands of the whole table go into one call, so the row number is also the argument
    // index.
    std::vector<Z> arguments;
    for (const auto &c : cases)
        arguments.push_back(c.operand);
    // Captures the table by reference, which holds because the run takes place before this scope
    // ends. TearDown clears the stored check.
    kProbe = [&] {
        for (size_t k = 0; k < std::size(cases); k++)
            EXPECT_EQ(kq_zov_getargumenttype(static_cast<int>(k)), cases[k].type) << k;
    };
    EXPECT_EQ(run(probeclass(arguments)), 0);
    EXPECT_EQ(kProbeCalls, 1);
}

// A class exists but is not running. The accessors answer -1 and leave their outputs alone,
// whereas an invalid index within a call clears them.
TEST_F(kq_zovcall, accessors_outside_a_script_answer_minus_one_and_store_nothing)
{
    zov->addclass("c", {{"ret", {}}});
    int x = 7;
    char text[512] = "junk";
    kq_uzovvar raw;
    raw.l = kFar;
    EXPECT_EQ(kq_zov_getargumentint(0, &x), -1);
    EXPECT_EQ(kq_zov_getargumentstring(0, text), -1);
    EXPECT_EQ(kq_zov_getargument(0, &raw), -1);
    EXPECT_EQ(kq_zov_setargumentint(0, 1), -1);
    EXPECT_EQ(kq_zov_getargumenttype(0), -1);
    EXPECT_EQ(x, 7);
    EXPECT_STREQ(text, "junk");
    EXPECT_EQ(raw.l, kFar);
}

// ---- generic thunks ----

constexpr char kSource[] = "sources/bindings/kq_test_bind.cpp";

// Takes ordinary C parameters; the thunk template has to fetch and convert them from the script's
// operands.
int kq_test_count(int n, const char *text)
{
    return n + static_cast<int>(std::strlen(text));
}
// Returns 1 or 2 but not 0, so a 0 in the result register proves that the function was not
// entered.
int kq_test_use(void *handle)
{
    return handle != nullptr ? 1 : 2;
}

// The first call gets 4 and "abc" and returns 4 + 3 = 7, which goes to i1. The second passes a
// null l0: the thunk reports it, skips the function and leaves 0 as the result, and the run still
// ends normally.
TEST_F(kq_zovcall, the_thunk_template_reads_operands_and_reports_a_null_handle)
{
    static char abc[] = "abc";
    zov->var(I0).value.i = 4;
    zov->var(L0).value.p = nullptr;
    Z text = constant(kq_zov_codestring, reinterpret_cast<long>(abc), "\"abc\"");
    kq_tzov *cls = zov->addclass(
        "game", {{"callcfunction", {target("kq_test_count"), v(I0), text}},
                 {"mov", {v(I1), kq_testzov_var(0)}},
                 {"callcfunction", {target("kq_test_use"), v(L0)}, 50},
                 {"ret", {}}});
    // kSource is a named array with static storage because a string literal cannot be a template
    // argument.
    EXPECT_EQ(kq_zov_registerintfunction(cls, "kq_test_count", kq_zov_thunk<kSource, kq_test_count>), 0);
    // The last argument, 77, comes back as the C line of the report, next to the file name from
    // kSource.
    EXPECT_EQ(kq_zov_registerintfunction(cls, "kq_test_use", kq_zov_thunk<kSource, kq_test_use, 1u, 77>), 0);
    EXPECT_EQ(run(cls), 0);
    EXPECT_EQ(zov->var(I1).value.i, 7);
    EXPECT_EQ(kq_zov_getvariabledresult(), 0) << "not called";
    EXPECT_EQ(capture.console,
              (Lines{"Zov execution error detected:", "  Error ZOV namespace:\"game\"", "  Error ZOV line:50",
                     "  Error C file:\"sources/bindings/kq_test_bind.cpp\"", "  Error C line:77"}));
}

// ---- plugin mode around a script ----

kq_tzov *kPluginScript = nullptr;
std::vector<int> kPluginSeen;
// Reads slot 0 before and after running a script, then records whether plugin mode is on. A nested
// run has to switch the accessors to script operands and back again.
int kq_test_callback()
{
    int x = 0;
    kq_zov_getargumentint(0, &x);
    kPluginSeen.push_back(x);
    kq_zov_execute(kPluginScript, 0, 0, 0.0f, nullptr);
    kq_zov_getargumentint(0, &x);
    kPluginSeen.push_back(x);
    kPluginSeen.push_back(kq_zov_ispluginargument());
    return 0;
}

TEST_F(kq_zovcall, a_script_run_from_a_registry_callback_reads_its_own_operands)
{
    kPluginSeen.clear();
    kProbe = [] {
        int x = 0;
        kq_zov_getargumentint(0, &x);
        kPluginSeen.push_back(x);
        kPluginSeen.push_back(kq_zov_ispluginargument());
    };
    kPluginScript = probeclass({n(5)});
    kq_plugin_callbackfree();
    kq_tplugincallback *entry =
        kq_plugin_callbackinsert("kq_test_callback", reinterpret_cast<kq_tpluginfunction>(kq_test_callback), 0);
    kq_plugin_callbacksetintparameter(0, 11);
    kq_plugin_callbackrunintfunction(entry);
    // In order: 11 from the callback's slot, 5 from the script's literal, 0 because plugin mode is
    // off within the script, 11 from the slot again, and 1 because plugin mode is back on. Once
    // the callback has returned, the mode is off.
    EXPECT_EQ(kPluginSeen, (std::vector<int>{11, 5, 0, 11, 1}));
    EXPECT_EQ(kq_zov_ispluginargument(), 0);
    kq_plugin_callbackfree();
}

// ---- host calls ----

TEST_F(kq_zovcall, push_and_pop_convert_by_cell_type)
{
    // Push and pop need a class to exist, although none is running here.
    zov->addclass("c", {{"ret", {}}});
    int i = 0;
    float f = 0.0f;
    long l = 0;
    void *p = nullptr;
    // The cell remembers the type it was pushed with, and the pop converts from it: the float 2.5
    // is popped as the int 2.
    kq_zov_pushfloat(2.5f);
    EXPECT_EQ(kq_zov_popint(&i), 0);
    EXPECT_EQ(i, 2);
    kq_zov_pushint(7);
    EXPECT_EQ(kq_zov_popfloat(&f), 0);
    EXPECT_EQ(f, 7.0f);
    kq_zov_pushint(-3);
    EXPECT_EQ(kq_zov_poplong(&l), 0);
    EXPECT_EQ(l, -3);
    kq_zov_pushlong(kFar);
    EXPECT_EQ(kq_zov_poplong(&l), 0);
    EXPECT_EQ(l, kFar);
    kq_zov_pushvoid(kFarPointer);
    EXPECT_EQ(kq_zov_popvoid(&p), 0);
    EXPECT_EQ(p, kFarPointer);
    // Popping a pointer as an int keeps the low 32 bits.
    kq_zov_pushvoid(kFarPointer);
    EXPECT_EQ(kq_zov_popint(&i), 0);
    EXPECT_EQ(i, 0x56789abc);
    // The float is cut to -2 first and then widened to pointer size, so the pointer has the bits
    // of -2 as a long.
    kq_zov_pushfloat(-2.5f);
    EXPECT_EQ(kq_zov_popvoid(&p), 0);
    EXPECT_EQ(p, reinterpret_cast<void *>(-2L));
    // One pop per push, so the stack must be empty again.
    EXPECT_EQ(ptr_tzovcontainer.stackdatadepth, 0);
}

// A pop from an output holding before: its result, the output cleared.
template <typename V> int popsto(int (*pop)(V *), V before)
{
    // The starting value has to differ from zero, or the clearing would not be seen. V{} is 0 for
    // the numbers and nullptr for the pointer.
    V x = before;
    int r = pop(&x);
    EXPECT_EQ(x, V{});
    return r;
}

// Each pop function reports under its own name. The line is 0 because no instruction is being run.
TEST_F(kq_zovcall, pop_of_an_empty_stack_reports_and_stores_zero)
{
    zov->addclass("c", {{"ret", {}}});
    const struct {
        std::function<int()> pop;
        const char *message;
    } cases[] = {
        {[] { return popsto<int>(kq_zov_popint, 9); }, "Error: kq_zov_popint() stackdata empty"},
        {[] { return popsto<float>(kq_zov_popfloat, 9.0f); }, "Error: kq_zov_popfloat() stackdata empty"},
        {[] { return popsto<long>(kq_zov_poplong, 9L); }, "Error: kq_zov_poplong() stackdata empty"},
        {[] { return popsto<void *>(kq_zov_popvoid, kHello); }, "Error: kq_zov_popvoid() stackdata empty"},
    };
    for (const auto &c : cases) {
        capture.console.clear();
        {
            // The inner block removes the hooks before the console is checked.
            kq_testhooks hooks(capture);
            EXPECT_EQ(c.pop(), -1) << c.message;
        }
        EXPECT_EQ(capture.console, (Lines{c.message, "Line:0"}));
        EXPECT_EQ(kq_zov_getdebugstate(), 0);
    }
}

TEST_F(kq_zovcall, push_grows_a_full_stack_with_a_warning_in_debug_mode)
{
    make(16, 1);
    zov->addclass("c", {{"ret", {}}});
    const struct {
        std::function<int()> push;
        const char *message;
    } cases[] = {
        {[] { return kq_zov_pushint(1); }, "Warning: kq_zov_pushint() stackdata overflow"},
        {[] { return kq_zov_pushfloat(1.0f); }, "Warning: kq_zov_pushfloat() stackdata overflow"},
        {[] { return kq_zov_pushlong(kFar); }, "Warning: kq_zov_pushlong() stackdata overflow"},
        {[] { return kq_zov_pushvoid(kFarPointer); }, "Warning: kq_zov_pushvoid() stackdata overflow"},
    };
    kq_sys_setdebugmode(1);
    for (const auto &c : cases) {
        // The depth is set by hand to make the stack look full. It is read from the capacity in
        // each round, because the push before it has made the stack larger.
        ptr_tzovcontainer.stackdatadepth = ptr_tzovcontainer.stackdatacapacity;
        capture.console.clear();
        {
            kq_testhooks hooks(capture);
            EXPECT_EQ(c.push(), 0);
        }
        EXPECT_EQ(capture.console, (Lines{c.message, "Line:0"}));
    }
    kq_sys_setdebugmode(0); // level 0 warns of nothing
    ptr_tzovcontainer.stackdatadepth = ptr_tzovcontainer.stackdatacapacity;
    capture.console.clear();
    {
        kq_testhooks hooks(capture);
        EXPECT_EQ(kq_zov_pushint(1), 0);
    }
    EXPECT_TRUE(capture.console.empty());
    // The cells counted here were not all pushed, so the depth goes back to zero before the
    // interpreter is released.
    ptr_tzovcontainer.stackdatadepth = 0;
}

// No class has been added, so the calls answer -1 and x keeps its 9. This differs from an empty
// stack, where the pop clears its output.
TEST_F(kq_zovcall, without_a_class_push_and_pop_do_nothing)
{
    int x = 9;
    EXPECT_EQ(kq_zov_pushint(1), -1);
    EXPECT_EQ(kq_zov_pushvoid(kFarPointer), -1);
    EXPECT_EQ(kq_zov_popint(&x), -1);
    EXPECT_EQ(x, 9);
    EXPECT_EQ(ptr_tzovcontainer.stackdatadepth, 0);
}

TEST_F(kq_zovcall, clone_buffers_keep_each_objects_variables)
{
    int a = zov->addvariable("game::a", kq_zov_typeint);
    int b = zov->addvariable("game::b", kq_zov_typefloat);
    int p = zov->addvariable("game::p", kq_zov_typelong);
    // A global b next to game::b, for the name lookup further down, which must prefer the class's
    // own variable.
    zov->addvariable("b", kq_zov_typeint);
    // One run adds 1 to a and copies l0 to p; b is not touched.
    kq_tzov *cls = zov->addclass("game", {{"add", {v(a), n(1)}}, {"mov", {v(p), v(L0)}}, {"ret", {}}});
    // The order of this list is the order in the clone buffer: a is slot 0, b slot 1 and p slot 2.
    own(cls, {a, b, p}, {{"main", 0}, {"second", 1}});
    zov->var(a).value.i = 1;
    zov->var(b).value.f = 2.5f;
    zov->var(p).value.p = kFarPointer;
    // Three variables of eight bytes each. A null class counts as size 0.
    EXPECT_EQ(kq_zov_getsizeclonedvar(cls), 24);
    EXPECT_EQ(kq_zov_getnbclonedvar(cls), 3);
    EXPECT_EQ(kq_zov_getsizeclonedvar(nullptr), 0);
    kq_uzovvar buffer[3] = {};
    kq_zov_clonevar(cls, buffer);
    // The getters convert from the variable's type: the int 1 reads as 1.0, and the float 2.5 as
    // 2.
    EXPECT_EQ(kq_zov_getclonedvarfloat(cls, buffer, 0), 1.0f);
    EXPECT_EQ(kq_zov_getclonedvarint(cls, buffer, 1), 2);
    EXPECT_EQ(kq_zov_getclonedvarvoid(cls, buffer, 2), kFarPointer);
    EXPECT_EQ(kq_zov_getclonedvarlong(cls, buffer, 2), kFar);

    // Outside the buffer, a negative index included: 0 and nothing written.
    kq_uzovvar saved[3];
    std::memcpy(saved, buffer, sizeof buffer);
    // Slots 0 to 2 exist, so 3 is the first index behind the buffer. The comparison of the whole
    // buffer proves that the setters wrote nothing.
    for (int i : {-1, -2, 3}) {
        EXPECT_EQ(kq_zov_getclonedvarint(cls, buffer, i), 0) << i;
        EXPECT_EQ(kq_zov_getclonedvarfloat(cls, buffer, i), 0.0f) << i;
        EXPECT_EQ(kq_zov_getclonedvarvoid(cls, buffer, i), nullptr) << i;
        kq_zov_setclonedvarint(cls, buffer, i, 5);
        kq_zov_setclonedvarfloat(cls, buffer, i, 5.0f);
        kq_zov_setclonedvarvoid(cls, buffer, i, kHello);
        EXPECT_EQ(std::memcmp(saved, buffer, sizeof buffer), 0) << i;
    }
    // The setters convert to the variable's type as well: -3.9 goes into the int a as -3, and the
    // int 4 into the float b as 4.0.
    kq_zov_setclonedvarfloat(cls, buffer, 0, -3.9f);
    kq_zov_setclonedvarint(cls, buffer, 1, 4);
    kq_zov_setclonedvarvoid(cls, buffer, 2, kHello);
    EXPECT_EQ(buffer[0].i, -3);
    EXPECT_EQ(buffer[1].f, 4.0f);
    EXPECT_EQ(buffer[2].p, kHello);

    // Two objects, each with its own counter.
    kq_uzovvar first[3] = {}, second[3] = {};
    zov->var(L0).value.p = kFarPointer;
    // Restore, run and copy back, in this order. The class has one set of variables, so without
    // the restore the second object would go on counting from the first. The first object runs
    // three times and ends with 3, the second once and ends with 1.
    for (kq_uzovvar *object : {first, first, second, first}) {
        kq_zov_restoreclonedvar(cls, object);
        EXPECT_EQ(run(cls), 0);
        kq_zov_clonevar(cls, object);
    }
    EXPECT_EQ(kq_zov_getclonedvarint(cls, first, 0), 3);
    EXPECT_EQ(kq_zov_getclonedvarint(cls, second, 0), 1);
    EXPECT_EQ(kq_zov_getclonedvarvoid(cls, second, 2), kFarPointer);

    // The pointer keeps the value the last run gave it.
    zov->var(p).value.p = kHello;
    kq_zov_restorenovoidclonedvar(cls, first);
    EXPECT_EQ(zov->var(a).value.i, 3);
    EXPECT_EQ(zov->var(p).value.p, kHello);
    // A null class is accepted by both directions and does nothing.
    kq_zov_restoreclonedvar(nullptr, first);
    kq_zov_clonevar(nullptr, first);

    // Names.
    EXPECT_EQ(kq_zov_getnamedvariable(cls, "A"), a);
    EXPECT_EQ(kq_zov_getnamedvariable(cls, "b"), b) << "the class's own first";
    EXPECT_EQ(kq_zov_getnamedvariable(cls, "i0"), I0);
    EXPECT_EQ(kq_zov_getnamedvariable(cls, "zz"), -1);
    EXPECT_EQ(kq_zov_getnamedvariable(nullptr, "a"), -1);
    EXPECT_EQ(kq_zov_getvariabletype(cls, "B"), kq_zov_typefloat);
    EXPECT_EQ(kq_zov_getvariabletype(cls, "zz"), -1);
    // The answer is the slot in the clone buffer, not the index in the variable table. Globals are
    // not part of the buffer, so i0 gives -1.
    EXPECT_EQ(kq_zov_getnamedclonedvar(cls, "P"), 2);
    EXPECT_EQ(kq_zov_getnamedclonedvar(cls, "i0"), -1);
    // A label's address is the index of its instruction; an unknown name or a null class gives -1.
    EXPECT_EQ(kq_zov_getlabeladress(cls, "Main"), 0);
    EXPECT_EQ(kq_zov_getlabeladress(cls, "SECOND"), 1);
    EXPECT_EQ(kq_zov_getlabeladress(cls, "third"), -1);
    EXPECT_EQ(kq_zov_getlabeladress(nullptr, "main"), -1);
}

int kq_test_progress(const char *)
{
    return 42;
}

TEST_F(kq_zovcall, a_progress_label_receives_the_message)
{
    // The progress label is instruction 1, the pop, so the nop is skipped. The message's address
    // arrives on the data stack and the pop stores it in l0.
    kq_tzov *cls = zov->addclass("progress", {{"nop", {}}, {"pop", {v(L0)}}, {"ret", {}}});
    char message[] = "Installing base...";
    kq_sys_setprogressbar(cls, 1, nullptr);
    EXPECT_EQ(kq_sys_launchprogressbar(message), 0);
    EXPECT_EQ(zov->var(L0).value.p, message);
    // Cleared, so that the next launch has to store the address again. With a callback set, the
    // script still runs and the callback's 42 becomes the answer.
    zov->var(L0).value.p = nullptr;
    kq_sys_setprogressbar(cls, 1, kq_test_progress);
    EXPECT_EQ(kq_sys_launchprogressbar(message), 42);
    EXPECT_EQ(zov->var(L0).value.p, message);
    // The class has three instructions, so 5 lies outside it.
    kq_sys_setprogressbar(cls, 5, nullptr);
    EXPECT_EQ(kq_sys_launchprogressbar(message), -1) << "no such label";
    // No pop ran for the failed launch, so the data stack is emptied by hand.
    ptr_tzovcontainer.stackdatadepth = 0;
    // Removes the class from the progress bar before the fixture frees it. With neither a class
    // nor a callback set, a launch answers 0.
    kq_sys_setprogressbar(nullptr, 0, nullptr);
    EXPECT_EQ(kq_sys_launchprogressbar(message), 0);
}

} // namespace
