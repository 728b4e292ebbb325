/*
 * Tests the handlers that carry out Zov instructions, first alone and then against decoded code,
 * which can run several instructions as one step. The first fixture adds six variables after the
 * registers; a table of small programs gives start values and expected results for conversions,
 * arithmetic, jumps, memory and stack. The second fixture runs a program through the handlers and
 * again decoded, and the results are compared, from values and stack cells to the instruction
 * count and the console. The last test changes constants and native functions between runs of one
 * class to see that decoded code follows.
 */
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kq_mem.h"
#include "kq_testfixtures.h"
#include "kq_sys.h"
#include "kq_testhooks.h"
#include "kq_testzov.h"
#include "kq_zovexec.h"

namespace {

using Z = kq_ttestoperand;

// Variables after the 384 registers.
constexpr int I0 = 384, I1 = 385, F0 = 386, F1 = 387, L0 = 388, L1 = 389;
// A register takes three variables in a row, its int, float and long forms: register r is at 3r,
// 3r + 1 and 3r + 2, so register 5 is variables 15 to 17. These three are register 0, where calls,
// peeks and casts leave their result. With 384 such variables, register 200 is out of range.
constexpr int D0 = 0, FR0 = 1, A0 = 2;
// A pointer-sized value above 4 GiB: every path must carry all of it.
constexpr long kFar = 0x0000123456789abcL;

Z v(int i)
{
    return kq_testzov_var(i);
}
// An integer constant. It also serves as a register number, as in setreg of n(3), and as a raw
// jump target, as in goto of n(-3).
Z n(int x)
{
    return kq_testzov_int(x);
}
Z f(float x)
{
    return kq_testzov_float(x);
}
// A long constant: l(1) beside a long variable gives a 64-bit operand where n(1) gives an int one.
Z l(long x)
{
    return kq_testzov_long(x);
}
Z at(int i)
{
    return kq_testzov_label(i);
}
// A memory operand: the variable holds a base address, and type and offset say what lies there.
// m(L0, kq_zov_memberuint8, 3) is the unsigned byte 3 past the address in L0.
Z m(int var, int type, int offset)
{
    return kq_testzov_member(kq_testzov_var(var), type, offset);
}

// vi, vf and vl each set one member of the union. The one chosen has to match the variable's type,
// since same() reads that member alone.
kq_uzovvar vi(int x)
{
    kq_uzovvar u{};
    u.i = x;
    return u;
}
kq_uzovvar vf(float x)
{
    kq_uzovvar u{};
    u.f = x;
    return u;
}
kq_uzovvar vl(long x)
{
    kq_uzovvar u{};
    u.l = x;
    return u;
}

// One row of the handler table. Variables not in init start at 0 and variables not in expect are
// not checked, so a side effect that matters has to be listed there.
struct kq_texeccase {
    const char *what;
    std::vector<std::pair<int, kq_uzovvar>> init;
    std::vector<kq_ttestinstruction> code; // a "ret" is appended
    std::vector<std::pair<int, kq_uzovvar>> expect;
};

// Target of the peeks, pokes and member operands; a program gets its address as a long in L0. The
// highest access in the tables is 8 bytes at offset 16, which ends at 24 of the 32.
alignas(16) uint8_t kq_membuffer[32];

class kq_zovexec : public kq_heaptest {
protected:
    std::unique_ptr<kq_testzov> zov;
    void SetUp() override
    {
        kq_heaptest::SetUp();
        zov = std::make_unique<kq_testzov>();
        // Variables get their index in the order they are added, from 384 on, so this order has to
        // match I0 to L1 above.
        zov->addvariable("i0", kq_zov_typeint);
        zov->addvariable("i1", kq_zov_typeint);
        zov->addvariable("f0", kq_zov_typefloat);
        zov->addvariable("f1", kq_zov_typefloat);
        zov->addvariable("l0", kq_zov_typelong);
        zov->addvariable("l1", kq_zov_typelong);
    }
    void TearDown() override
    {
        // The scripts go before the base fixture ends, since their memory was taken after it
        // began.
        zov.reset();
        kq_heaptest::TearDown();
    }
};

// Raw comparison in the variable's own type: float by its bits.
::testing::AssertionResult same(const kq_tzovvariable &var, kq_uzovvar want)
{
    // Comparing bits lets a NaN match itself and keeps -0.0 apart from 0.0, which == would call
    // equal; the neg 0.0 row depends on that. Types other than float and long are compared as int.
    bool ok = var.type == kq_zov_typefloat   ? std::bit_cast<uint32_t>(var.value.f) == std::bit_cast<uint32_t>(want.f)
              : var.type == kq_zov_typelong ? var.value.l == want.l
                                            : var.value.i == want.i;
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got i=" << var.value.i << " f=" << var.value.f << " l=0x" << std::hex
                                         << var.value.l << ", want i=" << std::dec << want.i << " f=" << want.f
                                         << " l=0x" << std::hex << want.l;
}

TEST_F(kq_zovexec, handlers_give_the_values_of_the_table)
{
    // Addresses travel through scripts as longs, so a long must be as wide as a pointer here.
    const long buf = reinterpret_cast<long>(kq_membuffer);
    const float nan = std::nanf("");
    // Some results worth tracing. A NaN, or a float outside the target's range, converts to the
    // lowest value. Dividing by 0 gives 0. An int's shift count is taken modulo 32, so 5 shifted
    // by 33 is 5 shifted by 1, or 10. A float member read through a long variable is pushed as a
    // long, so -2.75 becomes -2 and pops into F1 as -2.0. NaN is unequal even to itself, so ifequ
    // goes on to the mov, while ifnotequ jumps over it to the appended ret.
    const std::vector<kq_texeccase> cases = {
        {"mov int from float -2.7", {{F0, vf(-2.7f)}}, {{"mov", {v(I0), v(F0)}}}, {{I0, vi(-2)}}},
        {"mov float from 3", {}, {{"mov", {v(F0), n(3)}}}, {{F0, vf(3.0f)}}},
        {"int to long sign-extends", {{I0, vi(-1)}}, {{"mov", {v(L0), v(I0)}}}, {{L0, vl(-1)}}},
        {"long to int takes the low word", {{L0, vl(0x100000005L)}}, {{"mov", {v(I0), v(L0)}}}, {{I0, vi(5)}}},
        {"NaN to int", {{F0, vf(nan)}}, {{"mov", {v(I0), v(F0)}}}, {{I0, vi(INT_MIN)}}},
        {"3e9 to int", {{F0, vf(3e9f)}}, {{"mov", {v(I0), v(F0)}}}, {{I0, vi(INT_MIN)}}},
        {"NaN to long", {{F0, vf(nan)}}, {{"mov", {v(L0), v(F0)}}}, {{L0, vl(LONG_MIN)}}},
        // The edges of the truncating conversions: the last values in range
        // convert, the first ones out of range give the lowest value.
        {"-3e9 to int", {{F0, vf(-3e9f)}}, {{"mov", {v(I0), v(F0)}}}, {{I0, vi(INT_MIN)}}},
        {"-2^31 to int", {{F0, vf(-2147483648.0f)}}, {{"mov", {v(I0), v(F0)}}}, {{I0, vi(INT_MIN)}}},
        {"2147483520 to int", {{F0, vf(2147483520.0f)}}, {{"mov", {v(I0), v(F0)}}}, {{I0, vi(2147483520)}}},
        {"2^31 to int", {{F0, vf(2147483648.0f)}}, {{"mov", {v(I0), v(F0)}}}, {{I0, vi(INT_MIN)}}},
        {"-infinity to int", {{F0, vf(-HUGE_VALF)}}, {{"mov", {v(I0), v(F0)}}}, {{I0, vi(INT_MIN)}}},
        {"-2^63 to long", {{F0, vf(-9223372036854775808.0f)}}, {{"mov", {v(L0), v(F0)}}}, {{L0, vl(LONG_MIN)}}},
        {"largest float below 2^63 to long", {{F0, vf(9223371487098961920.0f)}}, {{"mov", {v(L0), v(F0)}}},
         {{L0, vl(9223371487098961920L)}}},
        {"2^63 to long", {{F0, vf(9223372036854775808.0f)}}, {{"mov", {v(L0), v(F0)}}}, {{L0, vl(LONG_MIN)}}},
        {"-1e19 to long", {{F0, vf(-1e19f)}}, {{"mov", {v(L0), v(F0)}}}, {{L0, vl(LONG_MIN)}}},
        {"-2.5 to long", {{F0, vf(-2.5f)}}, {{"mov", {v(L0), v(F0)}}}, {{L0, vl(-2)}}},
        {"div 7 by 0", {{I0, vi(7)}}, {{"div", {v(I0), n(0)}}}, {{I0, vi(0)}}},
        {"div 1.0 by 0.0", {{F0, vf(1.0f)}}, {{"div", {v(F0), f(0.0f)}}}, {{F0, vf(0.0f)}}},
        {"mod -7 by 2", {{I0, vi(-7)}}, {{"mod", {v(I0), n(2)}}}, {{I0, vi(-1)}}},
        {"div INT_MIN by -1", {{I0, vi(INT_MIN)}}, {{"div", {v(I0), n(-1)}}}, {{I0, vi(INT_MIN)}}},
        {"mod INT_MIN by -1", {{I0, vi(INT_MIN)}}, {{"mod", {v(I0), n(-1)}}}, {{I0, vi(0)}}},
        {"div LONG_MIN by -1", {{L0, vl(LONG_MIN)}}, {{"div", {v(L0), l(-1)}}}, {{L0, vl(LONG_MIN)}}},
        {"mod LONG_MIN by -1", {{L0, vl(LONG_MIN)}}, {{"mod", {v(L0), l(-1)}}}, {{L0, vl(0)}}},
        {"add wraps at 32 bits", {{I0, vi(INT_MAX)}}, {{"add", {v(I0), n(1)}}}, {{I0, vi(INT_MIN)}}},
        {"long add wraps at 64 bits", {{L0, vl(LONG_MAX)}}, {{"add", {v(L0), l(1)}}}, {{L0, vl(LONG_MIN)}}},
        {"sal by 33 shifts by 1", {{I0, vi(5)}}, {{"sal", {v(I0), n(33)}}}, {{I0, vi(10)}}},
        {"long sal by 40", {{L0, vl(1)}}, {{"sal", {v(L0), n(40)}}}, {{L0, vl(1L << 40)}}},
        {"sar keeps the sign", {{I0, vi(-8)}}, {{"sar", {v(I0), n(1)}}}, {{I0, vi(-4)}}},
        {"neg 0.0 is -0.0", {{F0, vf(0.0f)}}, {{"neg", {v(F0)}}}, {{F0, vf(-0.0f)}}},
        {"neg INT_MIN wraps", {{I0, vi(INT_MIN)}}, {{"neg", {v(I0)}}}, {{I0, vi(INT_MIN)}}},
        {"long not is 64-bit", {{L0, vl(0)}}, {{"not", {v(L0)}}}, {{L0, vl(-1)}}},
        {"or of a float counts as int", {{F0, vf(6.7f)}}, {{"or", {v(F0), n(1)}}}, {{F0, vf(7.0f)}}},
        {"abs of one field takes operand 0", {{I0, vi(-5)}}, {{"abs", {v(I0), kq_testzov_empty()}}}, {{I0, vi(5)}}},
        {"abs of two fields", {{I1, vi(-7)}}, {{"abs", {v(I0), v(I1)}}}, {{I0, vi(7)}}},
        {"sqrt of 16", {{F0, vf(16.0f)}}, {{"sqrt", {v(F0), kq_testzov_empty()}}}, {{F0, vf(4.0f)}}},
        {"sqrt of -4 is 0", {{F0, vf(-4.0f)}}, {{"sqrt", {v(F0), kq_testzov_empty()}}}, {{F0, vf(0.0f)}}},
        {"ifequ with NaN advances",
         {{F0, vf(nan)}},
         {{"ifequ", {v(F0), v(F0), at(2)}}, {"mov", {v(I0), n(1)}}},
         {{I0, vi(1)}}},
        {"ifnotequ with NaN jumps",
         {{F0, vf(nan)}},
         {{"ifnotequ", {v(F0), v(F0), at(2)}}, {"mov", {v(I0), n(1)}}},
         {{I0, vi(0)}}},
        {"long compare sees the high word",
         {{L0, vl(1L << 40)}},
         {{"ifgreat", {v(L0), l(1), at(2)}}, {"mov", {v(I0), n(1)}}},
         {{I0, vi(0)}}},
        {"pokeint8 of 0x1ff writes 0xff",
         {{L0, vl(buf)}},
         {{"pokeint8", {v(L0), n(0), n(0x1ff)}}, {"peekint16", {v(L0), n(0)}}},
         {{D0, vi(0xff)}}},
        {"int8 and uint8 members extend",
         {{L0, vl(buf)}},
         {{"pokeint8", {v(L0), n(3), n(0xfe)}}, {"mov", {v(I0), m(L0, kq_zov_memberint8, 3)}},
          {"mov", {v(I1), m(L0, kq_zov_memberuint8, 3)}}},
         {{I0, vi(-2)}, {I1, vi(254)}}},
        {"an int64 member write leaves the high word",
         {{L0, vl(buf)}},
         {{"pokelong", {v(L0), n(0), l(0x1122334455667788L)}},
          {"mov", {m(L0, kq_zov_memberint64, 0), n(-1)}},
          {"peeklong", {v(L0), n(0)}}},
         {{A0, vl(0x11223344ffffffffL)}}},
        {"peekint64 reads the low word",
         {{L0, vl(buf)}},
         {{"pokelong", {v(L0), n(0), l(0x1122334455667788L)}}, {"peekint64", {v(L0), n(0)}}},
         {{D0, vi(0x55667788)}, {A0, vl(0x55667788)}}},
        {"pokeint64 writes the low word",
         {{L0, vl(buf)}},
         {{"pokelong", {v(L0), n(0), l(-1)}}, {"pokeint64", {v(L0), n(0), l(kFar)}}, {"peeklong", {v(L0), n(0)}}},
         {{A0, vl(static_cast<long>(0xffffffff00000000UL | (kFar & 0xffffffffL)))}}},
        {"float64 member widens and narrows",
         {{L0, vl(buf)}},
         {{"mov", {m(L0, kq_zov_memberfloat64, 8), f(1.5f)}}, {"peekfloat64", {v(L0), n(8)}}},
         {{FR0, vf(1.5f)}, {D0, vi(1)}}},
        {"a null base reads 0 and is not written",
         {{I0, vi(9)}},
         {{"mov", {m(L1, kq_zov_memberint, 0), n(5)}}, {"mov", {v(I0), m(L1, kq_zov_memberint, 4)}}},
         {{I0, vi(0)}}},
        {"push of a float member through a long variable is a truncated long cell",
         {{L0, vl(buf)}},
         {{"pokefloat", {v(L0), n(0), f(-2.75f)}}, {"push", {m(L0, kq_zov_memberfloat, 0)}}, {"pop", {v(F1)}}},
         {{F1, vf(-2.0f)}}},
        {"far pointer through mov", {{L0, vl(kFar)}}, {{"mov", {v(L1), v(L0)}}}, {{L1, vl(kFar)}}},
        {"far pointer through push and pop",
         {{L0, vl(kFar)}},
         {{"push", {v(L0)}}, {"pop", {v(L1)}}},
         {{L1, vl(kFar)}}},
        {"far pointer through setreg",
         {{L0, vl(kFar)}},
         {{"setreg", {n(3), v(L0)}}},
         {{3 * 3 + 2, vl(kFar)}, {3 * 3, vi(static_cast<int>(kFar))}}},
        {"far pointer through pushreg and popreg",
         {{L0, vl(kFar)}},
         {{"setreg", {n(5), v(L0)}}, {"pushreg", {n(5)}}, {"setreg", {n(5), n(0)}}, {"popreg", {n(5)}}},
         {{5 * 3 + 2, vl(kFar)}, {5 * 3 + 1, vf(static_cast<float>(kFar))}}},
        {"far pointer through pokevoid and peekvoid",
         {{L0, vl(buf)}, {L1, vl(kFar)}},
         {{"pokevoid", {v(L0), n(16), v(L1)}}, {"peekvoid", {v(L0), n(16)}}},
         {{A0, vl(kFar)}}},
        {"far pointer through addressof",
         {{L1, vl(kFar)}},
         {{"addressof", {m(L1, kq_zov_memberint, 8)}}},
         {{A0, vl(kFar + 8)}}},
        {"casttofloat fills all three registers",
         {{F0, vf(-2.5f)}},
         {{"casttofloat", {v(F0)}}},
         {{D0, vi(-2)}, {FR0, vf(-2.5f)}, {A0, vl(-2)}}},
    };
    for (const kq_texeccase &c : cases) {
        SCOPED_TRACE(c.what);
        // Programs write into the buffer, so it is cleared for each row; otherwise the peekint16
        // after a one-byte poke could read a leftover high byte and miss the expected 0xff.
        std::memset(kq_membuffer, 0, sizeof kq_membuffer);
        // Clearing through the long member wipes all 8 bytes whatever the variable's type,
        // registers included. The start values must be set after this.
        for (int i = 0; i < ptr_tzovcontainer.nbvariable; i++)
            zov->var(i).value.l = 0;
        for (const auto &[index, value] : c.init)
            zov->var(index).value = value;
        std::vector<kq_ttestinstruction> code = c.code;
        // The ret ends the run and gives jumps a target: in a program of two instructions, at(2)
        // is this one.
        code.push_back({"ret", {}});
        kq_tzov *cls = zov->addclass("case", code);
        ASSERT_EQ(kq_zov_execute(cls, 0, 0, 0.0f, nullptr), 0);
        EXPECT_EQ(ptr_tzovcontainer.debugstate, 0) << "no handler failed";
        for (const auto &[index, value] : c.expect)
            EXPECT_TRUE(same(zov->var(index), value)) << "variable " << index;
    }
}

// Puts each operand into a stack cell directly, without running code, to see which type the cell
// gets. A constant gives its own type and a variable its declared one; a member counts as its base
// variable, so a float or int8 member through L0 makes a long cell.
TEST_F(kq_zovexec, stack_cells_take_the_type_of_the_variable_or_code)
{
    zov->var(L0).value.l = reinterpret_cast<long>(kq_membuffer);
    const struct {
        Z operand;
        int type;
    } cases[] = {
        {n(4), kq_zov_typeint},
        {f(1.5f), kq_zov_typefloat},
        {l(kFar), kq_zov_typelong},
        {kq_testzov_label(0), kq_zov_typeint},
        {v(F0), kq_zov_typefloat},
        {m(L0, kq_zov_memberfloat, 0), kq_zov_typelong},
        {m(L0, kq_zov_memberint8, 0), kq_zov_typelong},
    };
    for (const auto &c : cases) {
        kq_tzovoperand op = c.operand.op;
        // A constant has a negative kind and is used as built. For a variable, kind is its index;
        // its type and the address of its value are filled in by hand, because the operand belongs
        // to no class here.
        if (op.kind >= 0) {
            op.i = zov->var(op.kind).type;
            op.l = reinterpret_cast<long>(&zov->var(op.kind).value);
        }
        // Starting the type at -1 makes a put that leaves it unset show up.
        kq_tzovstackdata cell{-1, {}};
        kq_zov_execputstack(&cell, &op);
        EXPECT_EQ(cell.type, c.type) << c.operand.text;
    }
    // An integer constant is never written from a cell.
    kq_tzovoperand literal = n(7).op;
    kq_tzovstackdata cell{kq_zov_typeint, vi(9)};
    // Programs that pop into n(0) to drop a cell rely on this: the cell is taken and the constant
    // keeps its value.
    kq_zov_execgetstack(&cell, &literal);
    EXPECT_EQ(literal.i, 7);
}

// Instructions are known by row number, so a row added or moved in the middle changes what the
// numbers after it mean. Samples along the table pin names and handlers; the last loop checks that
// a row's id is its index and that row 0, rem, is the one without a handler.
TEST_F(kq_zovexec, keyword_rows_hold_the_instructions_in_order)
{
    EXPECT_STREQ(ptr_tzovcompiler[0].name, "rem");
    EXPECT_EQ(ptr_tzovcompiler[0].execute, nullptr);
    const struct {
        int row;
        const char *name;
        kq_tzovhandler handler;
    } rows[] = {
        {1, "nop", kq_zov_execnop},           {4, "callfunction", kq_zov_execcallfunction},
        {9, "return", kq_zov_execreturn},     {22, "not", kq_zov_execnot},
        {36, "ifequ", kq_zov_execifequ},      {47, "ifnotxor", kq_zov_execifnotxor},
        {48, "peekint8", kq_zov_execpeekint8}, {71, "pokevoid", kq_zov_execpokevoid},
        {72, "addressof", kq_zov_execaddressof}, {77, "callcfunction", kq_zov_execcallcfunction},
    };
    for (const auto &r : rows) {
        EXPECT_STREQ(ptr_tzovcompiler[r.row].name, r.name);
        EXPECT_EQ(ptr_tzovcompiler[r.row].execute, r.handler) << r.name;
    }
    for (int row = 0; row < kq_zov_nbinstructionrow; row++) {
        EXPECT_EQ(ptr_tzovcompiler[row].id, row);
        EXPECT_EQ(ptr_tzovcompiler[row].execute == nullptr, row == 0) << row;
    }
}

// ---- decoded code against the instructions' own handlers ----

// Everything a run leaves: variables, registers, stacks, count, console.
struct kq_trunstate {
    int result = 0;
    // Each variable as its raw long, so floats are compared by their bits and a stray write to the
    // high half of an int variable shows too.
    std::vector<long> values;
    std::vector<std::pair<int, long>> cells;
    int stackdepth = 0;
    int stackcapacity = 0;
    int stackdatacapacity = 0;
    // Includes an instruction that failed: two pushes and three pops, the last on an empty stack,
    // give 5.
    uint32_t executed = 0;
    // Where the thread stood when the run ended, which shows whether both runs stopped at the same
    // place.
    int index = 0;
    std::vector<std::string> console;
    bool operator==(const kq_trunstate &) const = default;
};

// Debugger callback for the runs. It returns -2 at once, the same answer kq_zov_debugger() gives
// in the console tests, and needs no input.
int kq_runanswer(kq_tzov *, int)
{
    return -2;
}

// The instruction count as a native function sees it in the middle of a run. A step that covers
// several instructions must have counted those before the call by then, which the final count
// alone would not show.
uint32_t kSeenCount = 0;
// Its 5 lands in D0, which the calling programs then copy into a variable.
int seecount()
{
    kSeenCount = kq_zov_getnbexecutedinstruction();
    return 5;
}

class kq_zovexecfast : public kq_zovexec {
protected:
    kq_ttestcapture capture;
    // Debug mode 0 runs the decoded code; at level 1 the debug loop calls
    // the handlers one by one, the decoding turned off (the debugger, never
    // asked, would run on).
    // Stacks of the given sizes (0 keeps them) for a run that outgrows them.
    kq_trunstate run(kq_tzov *cls, int level, int address = 0, int stack = 0, int stackdata = 0)
    {
        // Runs the program with its state reset, so that two runs differing only in level can be
        // compared. Results are read after the settings are put back, but before the data stack is
        // emptied at the end.
        kq_tzovcontainer &c = ptr_tzovcontainer;
        // Pointer and capacity are cleared along with the free, so the allocation starts from
        // nothing; with the old capacity left in place, the stack could be taken as large enough
        // already.
        if (stack > 0) {
            kq_mem_dealloc(c.stack);
            c.stack = nullptr;
            c.stackcapacity = 0;
            kq_zovcontainer_allocstack(stack);
        }
        if (stackdata > 0) {
            kq_mem_dealloc(c.stackdata);
            c.stackdata = nullptr;
            c.stackdatacapacity = 0;
            kq_zovcontainer_allocstackdata(stackdata);
        }
        // This clears the registers too, as they are the first 384 variables. L0 is then pointed
        // at the buffer, which is why programs can use it without setting it.
        for (int i = 0; i < ptr_tzovcontainer.nbvariable; i++)
            zov->var(i).value.l = 0;
        std::memset(kq_membuffer, 0, sizeof kq_membuffer);
        zov->var(L0).value.l = reinterpret_cast<long>(kq_membuffer);
        // A program that fails can leave cells and an error state behind, so both are reset before
        // the run.
        ptr_tzovcontainer.stackdatadepth = 0;
        ptr_tzovcontainer.debugstate = 0;
        kq_zov_resetnbexecutedinstruction();
        capture.console.clear();
        kq_sys_setdebugmode(level);
        // This setter and the next hand back the former setting, which is restored after the run
        // so that later tests do not inherit it.
        int decoding = kq_zov_setdecoding(level == 0);
        kq_tzovdebugger previous = kq_zov_setdebugger(kq_runanswer);
        kq_trunstate r;
        {
            kq_testhooks hooks(capture);
            r.result = kq_zov_execute(cls, address, 0, 0.0f, nullptr);
        }
        kq_zov_setdebugger(previous);
        kq_zov_setdecoding(decoding);
        kq_sys_setdebugmode(kq_sys_debugdefault);
        for (int i = 0; i < ptr_tzovcontainer.nbvariable; i++)
            r.values.push_back(zov->var(i).value.l);
        // Cells at or above the depth are leftovers and not part of the result.
        for (int k = 0; k < ptr_tzovcontainer.stackdatadepth; k++)
            r.cells.emplace_back(ptr_tzovcontainer.stackdata[k].type, ptr_tzovcontainer.stackdata[k].value.l);
        r.stackdepth = ptr_tzovcontainer.stackdepth;
        r.stackcapacity = c.stackcapacity;
        r.stackdatacapacity = c.stackdatacapacity;
        r.executed = kq_zov_getnbexecutedinstruction();
        r.index = ptr_tzovthread.index;
        r.console = capture.console;
        // The cells are copied by now; emptying the stack keeps them from reaching the next run.
        ptr_tzovcontainer.stackdatadepth = 0;
        return r;
    }
};

// Each program runs through the handlers first and decoded second, and both must leave the same.
// Since decoding joins instructions into steps, many programs put a jump, an error, a full stack
// or a native call in the middle of what could be one step.
TEST_F(kq_zovexecfast, decoded_code_leaves_what_the_handlers_leave)
{
    constexpr int S0 = 6; // $d2, the loop's sum
    // The counts follow the trace. In the for loop, mov and goto make 2. The values 0 to 5 each
    // take a comparison, two gotos and three adds, 6 times 6. For 6 the comparison jumps to a goto
    // and then the ret, 3 more. That makes 41, with 15 left in S0.
    const struct {
        const char *what;
        // The program with powers of two tests rounding: -9 shifted right by 2 alone is -3, while
        // -9 divided by 4 must be -2, which adding 3 before the shift would give. It takes I0 from
        // -9 to 9, 19 passes of 14 instructions, so both signs and exact multiples are met.
        std::vector<kq_ttestinstruction> code;
        // A count of its own for each program, so two runs that agree on a wrong number fail as
        // well. In the recursive program 3 instructions lead in, the six calls with an argument
        // above 0 take 10 each, the last call takes 7 and 3 follow: 73.
        uint32_t executed;
        int stack = 0; // stacks this small at the start of each run, which the run outgrows
        // In the recursive program pushreg puts down 3 cells and each of the 7 nested calls adds
        // 2, making 17 against room for 8. The 7 returns meet room for 4.
        int stackdata = 0;
    } cases[] = {
        // The loop the compiler makes of a for: every goto counts.
        {"for loop through gotos",
         {{"mov", {v(I0), n(0)}},
          {"goto", {at(3)}},
          {"add", {v(I0), n(1)}},
          {"ifgreat", {v(I0), n(5), at(5)}},
          {"goto", {at(6)}},
          {"goto", {at(9)}},
          {"add", {v(S0), v(I0)}},
          {"add", {v(L0), v(I0)}},
          {"goto", {at(2)}},
          {"ret", {}}},
         2 + 6 * 6 + 3},
        // More gotos in a row than are followed at once, then a loop of two.
        {"goto chain",
         {{"goto", {at(1)}}, {"goto", {at(2)}}, {"goto", {at(3)}}, {"goto", {at(4)}}, {"goto", {at(5)}},
          {"goto", {at(6)}}, {"goto", {at(7)}}, {"goto", {at(8)}}, {"goto", {at(9)}}, {"goto", {at(10)}},
          {"mov", {v(I0), n(1)}}, {"ret", {}}},
         12},
        // A block whose third pop finds the stack empty: the pops before it
        // ran, the error names its line, the count stops there.
        {"pop on an empty stack inside a block",
         {{"push", {n(3)}}, {"push", {n(4)}}, {"pop", {v(I0)}}, {"pop", {v(I1)}}, {"pop", {v(I0)}},
          {"mov", {v(I1), n(9)}}, {"ret", {}}},
         5},
        {"get outside the stack inside a block",
         {{"push", {n(3)}}, {"get", {v(I0), n(0)}}, {"get", {v(I1), n(1)}}, {"mov", {v(I1), n(9)}}, {"ret", {}}},
         3},
        {"setreg of a register that is none",
         {{"mov", {v(I0), n(2)}}, {"setreg", {n(200), v(I0)}}, {"ret", {}}},
         2},
        {"a call with arguments and its return",
         {{"pushreg", {n(1)}},
          {"callfunction", {at(6), v(I0), n(7), v(L0)}},
          {"popreg", {n(1)}},
          {"mov", {v(I1), v(D0)}},
          {"end", {n(0)}},
          {"nop", {}},
          {"get", {v(I0), n(1)}},
          {"pop", {v(L1)}},
          {"pop", {n(0)}},
          {"pop", {n(0)}},
          {"setreg", {n(0), v(I0)}},
          {"add", {v(D0), n(1)}},
          {"ret", {}}},
         12},
        {"gosub past the code", {{"gosub", {at(2)}}, {"ret", {}}, {"gosub", {n(99)}}, {"ret", {}}}, 2},
        {"a jump outside the code", {{"mov", {v(I0), n(1)}}, {"goto", {n(-3)}}, {"ret", {}}}, 2},
        {"the last instruction advancing", {{"mov", {v(I0), n(1)}}, {"add", {v(I0), n(1)}}}, 2},
        {"a native call between block steps",
         {{"mov", {v(I0), n(1)}}, {"add", {v(I0), n(1)}}, kq_testzov_call("seecount", {}), {"mov", {v(I1), v(D0)}},
          {"add", {v(I1), v(I0)}}, {"ret", {}}},
         6},
        // A mov and the operation on its destination run as one step; one
        // that reads the destination itself, or is jumped at, stays apart.
        {"mov and an operation on its destination",
         {{"mov", {v(I1), n(6)}},
          {"mov", {v(I0), v(I1)}},
          {"mul", {v(I0), n(7)}},
          {"mov", {v(I1), n(3)}},
          {"add", {v(I1), v(I1)}},
          {"iflow", {v(I1), n(10), at(4)}},
          {"mov", {v(L1), v(I0)}},
          {"ret", {}}},
         10},
        // By a constant power of two the division and the remainder are
        // shifts, on their own and inside a stack run; they must round
        // toward zero as the handlers' division does.
        {"division and remainder by constant powers of two",
         {{"mov", {v(I0), n(-9)}},
          {"mov", {v(I1), v(I0)}},
          {"div", {v(I1), n(4)}},
          {"mul", {v(S0), n(31)}},
          {"add", {v(S0), v(I1)}},
          {"mov", {v(I1), v(I0)}},
          {"mod", {v(I1), n(8)}},
          {"mul", {v(S0), n(31)}},
          {"add", {v(S0), v(I1)}},
          {"push", {v(I0)}},
          {"pop", {v(I1)}},
          {"div", {v(I1), n(2)}},
          {"add", {v(S0), v(I1)}},
          {"add", {v(I0), n(1)}},
          {"iflow", {v(I0), n(10), at(1)}},
          {"mov", {v(I1), n(INT_MIN)}},
          {"div", {v(I1), n(1 << 30)}},
          {"mov", {v(L1), v(I1)}},
          {"mov", {v(I1), n(INT_MIN)}},
          {"mod", {v(I1), n(1 << 30)}},
          {"sal", {v(L1), n(8)}},
          {"add", {v(L1), v(I1)}},
          {"mov", {v(I1), n(INT_MAX)}},
          {"mod", {v(I1), n(1 << 30)}},
          {"sal", {v(L1), n(32)}},
          {"add", {v(L1), v(I1)}},
          {"ret", {}}},
         1 + 19 * 14 + 12},
        {"sieve of bytes",
         {{"mov", {v(I0), n(0)}},
          {"pokeint8", {v(L0), v(I0), n(1)}},
          {"add", {v(I0), n(1)}},
          {"iflow", {v(I0), n(16), at(1)}},
          {"peekuint8", {v(L0), n(5)}},
          {"mov", {v(I1), v(D0)}},
          {"ret", {}}},
         1 + 16 * 3 + 3},
        // Stack instructions in a row run as one step; every limit one of
        // them meets is met as it would be alone, the ones before it done.
        {"pushes in a row past the data stack's end",
         {{"push", {n(1)}},
          {"push", {n(2)}},
          {"push", {l(kFar)}},
          {"push", {v(I0)}},
          {"push", {n(5)}},
          {"pop", {v(I1)}},
          {"pop", {v(I0)}},
          {"pop", {v(L1)}},
          {"ret", {}}},
         9, 0, 4},
        {"register pushed, then pops past the data stack's start",
         {{"setreg", {n(1), n(-4)}},
          {"pushreg", {n(1)}},
          {"pop", {v(L1)}},
          {"pop", {n(0)}},
          {"pop", {v(I1)}},
          {"pop", {v(I0)}},
          {"mov", {v(L0), n(9)}},
          {"ret", {}}},
         6},
        {"a register that is none pushed inside a run",
         {{"push", {n(7)}}, {"pushreg", {n(200)}}, {"pop", {v(I0)}}, {"ret", {}}},
         2},
        {"a register that is none set inside a run",
         {{"push", {n(7)}}, {"setreg", {n(200), v(I0)}}, {"pop", {v(I1)}}, {"ret", {}}},
         2},
        {"a register that is none popped inside a run",
         {{"push", {n(7)}}, {"pushreg", {n(1)}}, {"popreg", {n(200)}}, {"pop", {v(I1)}}, {"ret", {}}},
         3},
        // Register instructions alone, their register found when decoded.
        {"register pushes alone past the data stack's end",
         {{"mov", {v(I0), n(1)}},
          {"pushreg", {n(1)}},
          {"mov", {v(I1), n(2)}},
          {"pushreg", {n(1)}},
          {"mov", {v(I0), n(3)}},
          {"popreg", {n(1)}},
          {"mov", {v(I1), n(4)}},
          {"ret", {}}},
         8, 0, 4},
        {"a register popped alone from an empty stack",
         {{"mov", {v(I0), n(1)}}, {"popreg", {n(1)}}, {"mov", {v(I1), n(2)}}, {"ret", {}}},
         2},
        // Int moves, operations and comparisons run inside a run with stack
        // instructions; a comparison that jumps leaves it there.
        {"a comparison jumping out of a run",
         {{"mov", {v(I0), n(3)}},
          {"push", {n(5)}},
          {"add", {v(I0), n(1)}},
          {"ifgreat", {v(I0), n(2), at(7)}},
          {"pop", {v(I1)}},
          {"mov", {v(I1), n(9)}},
          {"ret", {}},
          {"pop", {v(L1)}},
          {"mul", {v(I0), n(3)}},
          {"ret", {}}},
         7},
        {"a comparison going on in a run",
         {{"mov", {v(I0), n(3)}},
          {"push", {n(5)}},
          {"add", {v(I0), n(1)}},
          {"ifgreat", {v(I0), n(7), at(7)}},
          {"pop", {v(I1)}},
          {"mov", {v(I1), n(9)}},
          {"ret", {}},
          {"pop", {v(L1)}},
          {"mul", {v(I0), n(3)}},
          {"ret", {}}},
         7},
        {"a loop of moves, operations and stack instructions",
         {{"mov", {v(I0), n(0)}},
          {"push", {n(5)}},
          {"add", {v(I0), n(1)}},
          {"pop", {v(I1)}},
          {"ifgreat", {v(I0), n(2), at(9)}},
          {"mov", {v(I1), v(I0)}},
          {"mul", {v(I1), n(3)}},
          {"sub", {v(I1), n(1)}},
          {"goto", {at(1)}},
          {"mod", {v(I1), n(4)}},
          {"ret", {}}},
         1 + 3 * 4 + 2 * 4 + 2},
        {"a get outside the stack after operations",
         {{"mov", {v(I0), n(2)}}, {"push", {n(1)}}, {"add", {v(I0), n(1)}}, {"get", {v(I1), n(4)}}, {"ret", {}}},
         4},
        {"a get outside the stack after pushes and a pop",
         {{"push", {n(3)}}, {"push", {n(4)}}, {"pop", {v(I1)}}, {"get", {v(I0), n(0)}}, {"get", {v(I1), n(1)}},
          {"push", {n(5)}}, {"ret", {}}},
         5},
        // The loop comes back to the run's second push: from there each
        // runs alone.
        {"a jump into the middle of a run",
         {{"mov", {v(I0), n(0)}},
          {"push", {n(1)}},
          {"push", {v(I0)}},
          {"pop", {v(I1)}},
          {"add", {v(I0), n(1)}},
          {"iflow", {v(I0), n(3), at(2)}},
          {"pop", {v(L1)}},
          {"ret", {}}},
         16},
        {"a native call between runs",
         {{"push", {n(1)}}, {"push", {n(2)}}, kq_testzov_call("seecount", {}), {"pop", {v(I0)}}, {"pop", {v(I1)}},
          {"mov", {v(L1), v(D0)}}, {"ret", {}}},
         7},
        // Each call runs on into its function's first pushes and gets; the
        // return and data stacks both outgrow their room on the way down.
        {"a recursive call past both stacks' ends",
         {{"mov", {v(I0), n(6)}},
          {"pushreg", {n(1)}},
          {"callfunction", {at(6), v(I0)}},
          {"popreg", {n(1)}},
          {"mov", {v(I1), v(D0)}},
          {"end", {n(0)}},
          {"push", {v(I1)}},
          {"get", {v(I1), n(1)}},
          {"ifequ", {v(I1), n(0), at(13)}},
          {"sub", {v(I1), n(1)}},
          {"callfunction", {at(6), v(I1)}},
          {"add", {v(D0), n(1)}},
          {"goto", {at(14)}},
          {"setreg", {n(0), v(I1)}},
          {"pop", {v(I1)}},
          {"pop", {n(0)}},
          {"ret", {}}},
         73, 4, 8},
        {"call arguments of every kind",
         {{"pokeint", {v(L0), n(4), n(-9)}},
          {"callfunction", {at(4), v(F0), l(kFar), n(7), f(1.5f), m(L0, kq_zov_memberint, 4)}},
          {"mov", {v(I1), v(D0)}},
          {"end", {n(0)}},
          {"pop", {v(I0)}},
          {"pop", {v(F1)}},
          {"pop", {v(I1)}},
          {"pop", {v(L1)}},
          {"pop", {v(F0)}},
          {"setreg", {n(0), v(I0)}},
          {"ret", {}}},
         11},
        // Float movs and the operations after them run as one step, as do an
        // operation and the mov of its value: from floats and ints, by 0, an
        // operation reading what the mov wrote, and a jump between the two.
        {"float mov and operation pairs",
         {{"mov", {v(I0), n(7)}},
          {"mov", {v(F0), v(I0)}},
          {"mul", {v(F0), n(1000)}},
          {"add", {v(F0), f(0.5f)}},
          {"mov", {v(FR0), v(F0)}},
          {"mov", {v(D0), v(FR0)}},
          {"mov", {v(F1), f(7.0e6f)}},
          {"div", {v(F1), v(F0)}},
          {"mov", {v(I1), v(F1)}},
          {"div", {v(F1), n(0)}},
          {"mov", {v(FR0), v(F1)}},
          {"mov", {v(F0), f(2.5f)}},
          {"mul", {v(F0), v(F0)}},
          {"ifequ", {v(I0), n(7), at(15)}},
          {"mov", {v(F1), f(1.0f)}},
          {"sub", {v(F1), f(0.25f)}},
          {"ret", {}}},
         16},
        // Every long operation from a long and from an int: by 0 and -1,
        // shifts past the width.
        {"long operations from longs and ints",
         {{"mov", {v(L1), l(kFar)}},
          {"mov", {v(I0), n(-1)}},
          {"mov", {v(I1), n(70)}},
          {"mul", {v(L1), l(3)}},
          {"mul", {v(L1), v(I0)}},
          {"and", {v(L1), l(0x0fffffffffffL)}},
          {"or", {v(L1), v(I1)}},
          {"xor", {v(L1), l(kFar)}},
          {"xor", {v(L1), v(I0)}},
          {"mov", {v(A0), v(L1)}},
          {"mod", {v(A0), l(1000003)}},
          {"push", {v(A0)}},
          {"div", {v(L1), v(I1)}},
          {"sal", {v(L1), v(I1)}},
          {"sar", {v(L1), l(65)}},
          {"or", {v(L1), l(5)}},
          {"and", {v(L1), v(I1)}},
          {"push", {v(L1)}},
          {"mov", {v(L0), v(L1)}},
          {"div", {v(L0), l(0)}},
          {"mod", {v(L1), v(I0)}},
          {"div", {v(A0), v(I0)}},
          {"sal", {v(A0), l(1)}},
          {"sar", {v(A0), v(I0)}},
          {"ret", {}}},
         25},
        // The int bit tests taken and not, the peeks and pokes of each
        // width through one buffer, square roots of a negative and a float.
        {"bit tests, square roots, peeks and pokes of every width",
         {{"mov", {v(I0), n(6)}},
          {"ifand", {v(I0), n(1), at(3)}},
          {"add", {v(I1), n(1)}},
          {"ifand", {v(I0), n(2), at(5)}},
          {"add", {v(I1), n(100)}},
          {"ifnotand", {v(I0), n(1), at(7)}},
          {"add", {v(I1), n(1000)}},
          {"ifor", {v(I0), n(0), at(9)}},
          {"add", {v(I1), n(10000)}},
          {"ifnotor", {v(I0), n(0), at(11)}},
          {"add", {v(I1), n(2)}},
          {"pokeint16", {v(L0), n(0), n(-2)}},
          {"peekint16", {v(L0), n(0)}},
          {"mov", {v(I0), v(D0)}},
          {"peekuint16", {v(L0), n(0)}},
          {"push", {v(D0)}},
          {"peekint8", {v(L0), n(0)}},
          {"push", {v(D0)}},
          {"pokeint32", {v(L0), n(4), n(123456789)}},
          {"peekint32", {v(L0), n(4)}},
          {"push", {v(D0)}},
          {"pokefloat32", {v(L0), n(8), f(2.25f)}},
          {"peekfloat32", {v(L0), n(8)}},
          {"mov", {v(F0), v(FR0)}},
          {"pokelong", {v(L0), n(16), l(kFar)}},
          {"peeklong", {v(L0), n(16)}},
          {"push", {v(A0)}},
          {"mov", {v(F1), f(-4.0f)}},
          {"sqrt", {v(F1)}},
          {"sqrt", {v(F0)}},
          {"ret", {}}},
         28},
        // A peek and the mov of its result register run as one step; a jump
        // to the mov finds the registers the last peek left.
        {"peek and mov pairs",
         {{"pokeint", {v(L0), n(0), n(77)}},
          {"pokefloat", {v(L0), n(4), f(1.25f)}},
          {"peekint", {v(L0), n(0)}},
          {"mov", {v(I0), v(D0)}},
          {"peekfloat", {v(L0), n(4)}},
          {"mov", {v(F0), v(FR0)}},
          {"ifequ", {v(I0), n(77), at(8)}},
          {"peekint", {v(L0), n(4)}},
          {"mov", {v(I1), v(D0)}},
          {"ret", {}}},
         9},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The name matters below: it can follow a stack warning on the console and is skipped
        // there.
        kq_tzov *cls = zov->addclass("fast", c.code);
        kq_zov_registerintfunction(cls, "seecount", seecount);
        kSeenCount = 0;
        // Level 1 calls the handlers one by one and gives the reference. The count its native call
        // saw must be saved before the second run overwrites it.
        kq_trunstate plain = run(cls, 1, 0, c.stack, c.stackdata);
        uint32_t plainseen = kSeenCount;
        kq_trunstate fast = run(cls, 0, 0, c.stack, c.stackdata);
        EXPECT_EQ(kSeenCount, plainseen) << "the count a native call sees";
        if (c.stack > 0 || c.stackdata > 0) {
            // A stack that grows warns in debug mode only: the warning, its
            // line and the class if it names one.
            std::vector<std::string> unwarned;
            int warnings = 0;
            // Copies the plain run's console without its warnings. A warning takes up to three
            // lines: itself, a Line: row and the class name. The two steps of k below pass over
            // those present, in this order, and other lines such as errors stay to be compared.
            for (size_t k = 0; k < plain.console.size(); k++) {
                if (plain.console[k].rfind("Warning: ", 0) != 0) {
                    unwarned.push_back(plain.console[k]);
                    continue;
                }
                warnings++;
                if (k + 1 < plain.console.size() && plain.console[k + 1].rfind("Line:", 0) == 0)
                    k++;
                if (k + 1 < plain.console.size() && plain.console[k + 1] == "fast")
                    k++;
            }
            EXPECT_GT(warnings, 0);
            plain.console = unwarned;
            // A size left at 0 in the table is exceeded by any stack that has room at all, so one
            // pair of checks serves programs that shrink only one stack.
            EXPECT_GT(fast.stackdatacapacity, c.stackdata);
            EXPECT_GT(fast.stackcapacity, c.stack);
        }
        // Decoded code has to end with the same room as the handlers, so it must grow a stack when
        // they do and to the same size.
        EXPECT_EQ(fast.stackcapacity, plain.stackcapacity);
        EXPECT_EQ(fast.stackdatacapacity, plain.stackdatacapacity);
        // This compares with the table, and a later check compares with the plain run, so a wrong
        // counter and a difference between the runs can be told apart.
        EXPECT_EQ(fast.executed, c.executed);
        EXPECT_EQ(fast.result, plain.result);
        EXPECT_EQ(fast.values, plain.values);
        EXPECT_EQ(fast.cells, plain.cells);
        EXPECT_EQ(fast.stackdepth, plain.stackdepth);
        EXPECT_EQ(fast.executed, plain.executed);
        EXPECT_EQ(fast.index, plain.index);
        EXPECT_EQ(fast.console, plain.console);
    }
}

// Bound as an int function, it leaves 4 in D0 and 4.0 in FR0.
int givefour()
{
    return 4;
}
// Bound as a float function, it leaves 0.5 in FR0 and the truncated 0 in D0, so the rebinding
// shows in both registers.
float givehalf()
{
    return 0.5f;
}

// Constants modified and functions registered after a class ran are seen
// by its next run: what was decoded from them is decoded again.
TEST_F(kq_zovexecfast, a_later_constant_or_registration_is_seen_by_the_next_run)
{
    // The text gives the constant the name by which kq_zov_modifyconstint() finds it, and the
    // number is its first value. A goto to it is a jump whose target can change between runs.
    Z where = n(3);
    where.text = "const::where";
    Z limit = n(1);
    limit.text = "const::limit";
    // As made, I1 is 0 and not above 1, so the goto leads to 3 and I0 becomes 1. With where at 5,
    // the goto reaches the mov of 2. With limit at -1, the comparison holds and jumps to the call
    // at 2, which runs on into the mov of 1.
    kq_tzov *cls = zov->addclass("later", {{"ifgreat", {v(I1), limit, at(2)}},
                                           {"goto", {where}},
                                           kq_testzov_call("value", {}),
                                           {"mov", {v(I0), n(1)}},
                                           {"ret", {}},
                                           {"mov", {v(I0), n(2)}},
                                           {"ret", {}}});
    // The steps build on each other and must keep this order: the native call is reached only once
    // limit is -1. Until it is bound, the call leaves D0 and FR0 at 0.
    const struct {
        const char *what;
        std::function<void()> change;
        int i0;
        int d0;
        float f0;
    } steps[] = {
        {"as made", [] {}, 1, 0, 0.0f},
        {"goto target moved", [&] { EXPECT_EQ(kq_zov_modifyconstint(cls, "const::where", 5), 0); }, 2, 0, 0.0f},
        {"comparison changed", [&] { EXPECT_EQ(kq_zov_modifyconstint(cls, "const::limit", -1), 0); }, 1, 0, 0.0f},
        {"native bound", [&] { EXPECT_EQ(kq_zov_registerintfunction(cls, "value", givefour), 0); }, 1, 4, 4.0f},
        {"native rebound as float", [&] { EXPECT_EQ(kq_zov_registerfloatfunction(cls, "value", givehalf), 0); }, 1,
         0, 0.5f},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // Level 0 runs the decoded code, which is what has to be renewed. The variables are
        // cleared inside run(), so the values checked below come from this step alone.
        kq_trunstate r = run(cls, 0);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(zov->var(I0).value.i, step.i0);
        EXPECT_EQ(zov->var(D0).value.i, step.d0);
        EXPECT_EQ(zov->var(FR0).value.f, step.f0);
        EXPECT_TRUE(r.console.empty());
    }
}

} // namespace
