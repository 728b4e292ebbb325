/*
 * The tests drive the expression pass of the script compiler at four depths: the scanner that cuts
 * a line into symbols or expressions, the rewriter that turns one expression into register lines,
 * the whole pass with its peephole step, and a full compile whose program is run. The fixture's
 * helpers wrap the middle two, and its base supplies compile(), cls(), macros() and the captured
 * console. All of them share the global compile state, so error and label counts carry over from
 * call to call and the tests reset them by hand. Tests that use script names must run declare()
 * first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_testzovcompile.h"
#include "kq_xarray.h"
#include "kq_zovcompile.h"

namespace {

using Lines = std::vector<std::string>;

// Every symbol (or expression) of line until the scan answers -1.
Lines items(const char *line, bool expressions)
{
    Lines r;
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%s", line);
    char out[512];
    // The buffer holds at most 511 characters, so 600 rounds is more than one symbol per
    // character; the bound only ends a scan that keeps answering 0.
    for (int n = 0; n < 600; n++) {
        int e = expressions ? kq_zov_lexicalgetexpression(out, buffer, n) : kq_zov_lexicalgetsymbol(out, buffer, n);
        // An error answer ends the list as the end of the line does, so a caller that needs to
        // tell them apart must look at the error count too.
        if (e != 0)
            break;
        r.push_back(out);
    }
    return r;
}

// Adds to the compile fixture a known set of script names and shortcuts into the pass. Nothing
// here resets the error count, so a test that compares it exactly has to know what earlier calls
// have added.
class kq_zovexpr : public kq_testzovcompile {
protected:
    // The declarations of the rewriting tables: int variables x, y, a, b,
    // w, float fl, a handle bmp; f a script function (int) -> float, g one
    // (int) -> int, h one returning nothing, a native int function and a
    // script function of another class.
    void declare()
    {
        // A failed ASSERT leaves only this helper, not the test that called it, and it compiles
        // only because the helper returns void.
        ASSERT_EQ(compile({"dim x,int", "dim y,int", "dim a,int", "dim b,int", "dim w,int", "dim fl,float",
                           "dim bmp,void", "declarefunction float,f,int,v", "declarefunction int,g,int,v",
                           "declarefunction nothing,h,int,v", "declareexternfunction int,kq_bitmap_getsizex,void,b",
                           "declarezovfunction int,z,int,v"}),
                  1);
        // Several tests compare the whole console, so it has to start empty after the
        // declarations.
        capture.console.clear();
    }
    // One line through the expression pass: its result and the pushed
    // lines in the order they compile.
    std::pair<int, Lines> lexical(const char *text)
    {
        char line[512];
        std::snprintf(line, sizeof line, "%s", text);
        // The pass must finish before macros() is read, since that is where the lines it pushed
        // are found.
        int r = kq_zov_lexical(cls(), line);
        return {r, macros()};
    }
    // One expression rewritten without the peephole pass.
    Lines rewrite(const char *text, int kind)
    {
        char expr[512];
        std::snprintf(expr, sizeof expr, "%s", text);
        // The first temporary is number 1, so every rewrite starts at $d1 or $f1 whatever ran
        // before, and the expected lines can name fixed registers.
        ptr_tzovcontainer.compile.temporary = 1;
        int count = 0;
        char *lines = nullptr;
        char out[512];
        // The call grows count and lines together; each generated line sits in its own 512 byte
        // row, which is why the loop below steps by 512.
        kq_zov_lexicalprocess(cls(), out, expr, kind, &count, &lines);
        Lines r;
        for (int i = 0; i < count; i++)
            r.push_back(lines + 512 * i);
        // The rows belong to this helper once the call returns. They are freed only after the
        // strings are copied into r.
        kq_array_free(&count, reinterpret_cast<void **>(&lines));
        return r;
    }
    int errors() const { return ptr_tzovcontainer.compile.nberror; }
    // Reads the line counter at the moment of the call, so it has to be taken while the counter
    // still stands where the message was printed.
    static std::string at() { return "Line:" + std::to_string(ptr_tzovcontainer.compile.linecounter); }
};

// Compares both scans of the same line. A call becomes one expression: its name, then braces
// around the arguments, each in parentheses of its own, so (b) as an argument turns into ((b)). A
// plain group loses its outer brackets instead, which keeps it distinct from a call.
TEST_F(kq_zovexpr, symbols_and_expressions_of_the_worked_lines)
{
    struct Case {
        const char *line;
        Lines symbols;
        Lines expressions;
    };
    const Case cases[] = {
        {"y = max(a+1, (b), 2)*3 ; comment",
         {"y", "=", "max", "(", "a", "+", "1", ",", "(", "b", ")", ",", "2", ")", "*", "3"},
         {"y", "=", "max{(a+1),((b)),(2)}", "*", "3"}},
        {"(a+b)*c", {"(", "a", "+", "b", ")", "*", "c"}, {"a+b", "*", "c"}},
        {"{x,y}", {"{", "x", ",", "y", "}"}, {"x,y"}},
        {"max (a)", {"max", "(", "a", ")"}, {"max{(a)}"}},
        {"f(g(x,y),z)", {"f", "(", "g", "(", "x", ",", "y", ")", ",", "z", ")"}, {"f{(g(x,y)),(z)}"}},
        {"f()", {"f", "(", ")"}, {"f{()}"}},
        {"a==b", {"a", "=", "=", "b"}, {"a", "=", "=", "b"}},
        {"x+=1", {"x", "+", "=", "1"}, {"x", "+", "=", "1"}},
        {"-5", {"-", "5"}, {"-", "5"}},
        {"a\tb", {"a", "\t", "b"}, {"a", "\t", "b"}},
        {"ab\xc3z", {"ab", "\xc3", "z"}, {"ab", "\xc3", "z"}},
        {"\"abc\"d 'x y'z", {"\"abc\"d", "'x y'z"}, {"\"abc\"d", "'x y'z"}},
        {"s = f(\"a, b\")", {"s", "=", "f", "(", "\"a, b\"", ")"}, {"s", "=", "f{(\"a, b\")}"}},
        {"a // b", {"a"}, {"a"}},
        {"a /* b", {"a"}, {"a"}},
        {"a / b", {"a", "/", "b"}, {"a", "/", "b"}},
        {")", {")"}, {")"}},
        {"", {}, {}},
        {"    ", {}, {}},
        {"; all comment", {}, {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(items(c.line, false), c.symbols) << c.line;
        EXPECT_EQ(items(c.line, true), c.expressions) << c.line;
    }
    // Running past the end answers -1 in every case above without counting an error.
    EXPECT_EQ(errors(), 0);
}

TEST_F(kq_zovexpr, scan_edges_count_one_error_per_failing_call)
{
    char out[512];
    char line[512] = "a \"open";
    strcpy(out, "junk");
    // A negative index is accepted: it answers 0 and empties the output, here wiping the old text.
    EXPECT_EQ(kq_zov_lexicalgetsymbol(out, line, -1), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(kq_zov_lexicalgetexpression(out, line, -1), 0);
    EXPECT_EQ(kq_zov_lexicalgetsymbol(out, line, 0), 0);
    EXPECT_STREQ(out, "a");
    EXPECT_EQ(errors(), 0);
    EXPECT_EQ(kq_zov_lexicalgetsymbol(out, line, 1), -1);
    // The unclosed string is still copied out although the call fails.
    EXPECT_STREQ(out, "\"open");
    EXPECT_EQ(errors(), 1);
    EXPECT_EQ(kq_zov_lexicalgetsymbol(out, line, 1), -1);
    EXPECT_EQ(errors(), 2) << "a retry counts again";
    // To reach index 5 the scan has to cross the open string, so this call counts an error as
    // well.
    EXPECT_EQ(kq_zov_lexicalgetsymbol(out, line, 5), -1);
    EXPECT_EQ(errors(), 3);

    ptr_tzovcontainer.compile.nberror = 0;
    char group[512] = "f(a, (b)";
    EXPECT_EQ(kq_zov_lexicalgetexpression(out, group, 0), -1);
    EXPECT_EQ(errors(), 1);
    // The open string swallows the closing parenthesis, so the group stays open too: two errors on
    // top of the one before make 3.
    char unclosed[512] = "f(\"a)";
    EXPECT_EQ(kq_zov_lexicalgetexpression(out, unclosed, 0), -1);
    EXPECT_EQ(errors(), 3) << "the string and the group";
    // Starting from 1 shows that running past the end neither adds to the count nor clears it.
    ptr_tzovcontainer.compile.nberror = 1;
    char beyond[512] = "a b";
    EXPECT_EQ(kq_zov_lexicalgetsymbol(out, beyond, 2), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(errors(), 1);

    // A long group is cut at 511 characters without an error.
    std::string longline = "(" + std::string(300, 'a') + " + " + std::string(300, 'b') + ")";
    char big[1024];
    // The whole text has 605 characters, 1 + 300 + 3 + 300 + 1, so the first 511 end within the
    // b's and the group is never closed. The symbol scan needs no closing bracket: symbol 0 is the
    // parenthesis and symbol 1 the 300 a's.
    std::snprintf(big, sizeof big, "%s", longline.substr(0, 511).c_str());
    EXPECT_EQ(kq_zov_lexicalgetsymbol(out, big, 0), 0);
    EXPECT_EQ(kq_zov_lexicalgetsymbol(out, big, 1), 0);
    EXPECT_EQ(std::strlen(out), 300u);
}

// Each line is checked as raw rewriter output and again after the peephole step, which removes
// moves through a temporary that is used only once: mov $d1,5, neg $d1 and mov y,$d1 shrink to mov
// y,-5.
TEST_F(kq_zovexpr, the_rewriter_table_before_and_after_the_peephole_pass)
{
    declare();
    struct Case {
        const char *line;
        int kind;
        Lines generated;
        Lines pushed;
    };
    // In the first case the group is built in $d2 while $d1 holds the product. Both are pushed
    // around the script function f and popped in reverse order, since its body may use the same
    // registers; the native calls get no such saving. Results arrive in $d0 or $f0. The signs
    // depend on the place: between commas in an if, <= compares, but in x <= 2 it is a shift
    // assignment.
    const Case cases[] = {
        {"x = (a+2)*f(b)",
         kq_zov_typeint,
         {"mov $d2,a", "add $d2,2", "mov $d1,$d2", "pushreg 1", "pushreg 2", "f b", "popreg 2", "popreg 1",
          "mov $f3,$f0", "mul $d1,$f3", "mov x,$d1"},
         {"mov $d2,a", "add $d2,2", "mov $d1,$d2", "pushreg 1", "pushreg 2", "f b", "popreg 2", "popreg 1",
          "mul $d1,$f0", "mov x,$d1"}},
        {"y = -5", kq_zov_typeint, {"mov $d1,5", "neg $d1", "mov y,$d1"}, {"mov y,-5"}},
        {"x += 3", kq_zov_typeint, {"mov $d1,3", "add x,$d1"}, {"add x,3"}},
        {"if(a+1,<=,b)", kq_zov_typeint, {"mov $d2,a", "add $d2,1", "if $d2,<=,b"},
         {"mov $d2,a", "add $d2,1", "if $d2,<=,b"}},
        {"w = kq_bitmap_getsizex(bmp)", kq_zov_typeint,
         {"kq_bitmap_getsizex bmp", "mov $d2,$d0", "mov $d1,$d2", "mov w,$d1"},
         {"kq_bitmap_getsizex bmp", "mov w,$d0"}},
        {"y = casttoint(fl)+1", kq_zov_typeint,
         {"casttoint fl", "mov $d2,$d0", "mov $d1,$d2", "add $d1,1", "mov y,$d1"},
         {"casttoint fl", "mov $d1,$d0", "add $d1,1", "mov y,$d1"}},
        {"g(1)", kq_zov_typeint, {"g 1", "mov $d1,$d0"}, {"g 1", "mov $d1,$d0"}},
        {"h(1)", kq_zov_typeint, {"h 1"}, {"h 1"}},
        {"x = a + b * 2", kq_zov_typeint, {"mov $d1,a", "add $d1,b", "mul $d1,2", "mov x,$d1"},
         {"mov $d1,a", "add $d1,b", "mul $d1,2", "mov x,$d1"}},
        {"x = 1.5 * 2", kq_zov_typeint, {"mov $f1,1.5", "mul $f1,2", "mov x,$f1"},
         {"mov $f1,1.5", "mul $f1,2", "mov x,$f1"}},
        {"x = a * (-b)", kq_zov_typeint, {"mov $d1,a", "mov $d2,b", "neg $d2", "mul $d1,$d2", "mov x,$d1"},
         {"mov $d1,a", "mov $d2,b", "neg $d2", "mul $d1,$d2", "mov x,$d1"}},
        {"x <= 2", kq_zov_typeint, {"mov $d1,2", "sal x,$d1"}, {"sal x,2"}},
        {"x = g(z(a))", kq_zov_typeint,
         {"pushreg 1", "pushreg 2", "z a", "popreg 2", "popreg 1", "mov $d3,$d0", "pushreg 1", "g $d3",
          "popreg 1", "mov $d3,$d0", "mov $d1,$d3", "mov x,$d1"},
         {"pushreg 1", "pushreg 2", "z a", "popreg 2", "popreg 1", "mov $d3,$d0", "pushreg 1", "g $d3",
          "popreg 1", "mov x,$d0"}},
    };
    for (const Case &c : cases) {
        // Reset for each case so that one failing line does not make the later ones fail.
        ptr_tzovcontainer.compile.nberror = 0;
        EXPECT_EQ(rewrite(c.line, c.kind), c.generated) << c.line;
        auto [r, pushed] = lexical(c.line);
        EXPECT_EQ(r, 1) << c.line;
        EXPECT_EQ(pushed, c.pushed) << c.line;
        EXPECT_EQ(errors(), 0) << c.line;
    }
    EXPECT_EQ(capture.console, Lines{});
}

TEST_F(kq_zovexpr, a_negated_constant_beyond_32_bits_keeps_its_high_bits)
{
    declare();
    const struct {
        const char *line;
        // The minus is a symbol of its own, so the digits are read unsigned and negated
        // afterwards. 2147483648 is one more than a signed 32 bit integer can hold, and the first
        // constant needs 64 bits.
        const char *folded;
    } cases[] = {
        {"bmp = -3750763034362895579", "mov bmp,-3750763034362895579"},
        {"bmp = -2147483648", "mov bmp,-2147483648"},
        {"x = -7", "mov x,-7"},
    };
    for (const auto &c : cases) {
        auto [r, pushed] = lexical(c.line);
        EXPECT_EQ(r, 1) << c.line;
        EXPECT_EQ(pushed, Lines{c.folded}) << c.line;
    }
    EXPECT_EQ(errors(), 0);
}

TEST_F(kq_zovexpr, a_final_result_move_into_a_high_temporary_is_dropped)
{
    declare();
    // The argument's groups take temporaries 2 and up; the result moves
    // into the highest one taken.
    auto call = [](int groups) {
        // call(2) gives g(a+(a+(a))). With n groups the highest temporary is n + 1, so 14 groups
        // end at $d15, whose move stays, and 15 would end at $d16, whose move goes.
        std::string s = "g(";
        for (int i = 0; i < groups; i++)
            s += "a+(";
        s += "a";
        for (int i = 0; i < groups; i++)
            s += ")";
        return s + ")";
    };
    Lines kept = lexical(call(14).c_str()).second;
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back(), "mov $d15,$d0");
    Lines dropped = lexical(call(15).c_str()).second;
    ASSERT_FALSE(dropped.empty());
    EXPECT_EQ(dropped.back(), "g $d2");
    EXPECT_EQ(dropped.size() + 1, kept.size() + 2) << "one more group, two more lines, the move gone";
    // A constant not, neg and sqrt fold into the move before them.
    EXPECT_EQ(lexical("x = -2.5").second, Lines{"mov x,-2.50000"});
    EXPECT_EQ(errors(), 0);
}

// A result of 0 says that the line can be compiled as it stands and that nothing was pushed. The
// empty line answers -1 instead.
TEST_F(kq_zovexpr, lines_without_parentheses_or_assignment_pass_through)
{
    declare();
    for (const char *line : {"add x,1", "nop", "mov x,a", "goto x", "x"}) {
        auto [r, pushed] = lexical(line);
        EXPECT_EQ(r, 0) << line;
        EXPECT_EQ(pushed, Lines{}) << line;
    }
    EXPECT_EQ(lexical("").first, -1);
}

TEST_F(kq_zovexpr, malformed_expressions_count_errors)
{
    declare();
    struct Case {
        const char *line;
        bool error;
        const char *message;
    };
    // A sign straight after another operator is not taken as part of the operand, so a * -b is an
    // error while a * (-b) is not. A missing right operand, as in x = a +, counts no error.
    const Case cases[] = {
        {"x = a * -b", true, nullptr},     {"x = a * (-b)", false, nullptr},
        {"x = a +", false, nullptr},       {"x = -", true, nullptr},
        {"x = a ++ b", true, nullptr},     {"x = a ! b", true, nullptr},
        {"x = nope + 1", true, "Error: Using invalid type"},
        {"x = (a", true, nullptr},
    };
    for (const Case &c : cases) {
        ptr_tzovcontainer.compile.nberror = 0;
        capture.console.clear();
        lexical(c.line);
        EXPECT_EQ(errors() > 0, c.error) << c.line;
        if (c.message != nullptr) {
            EXPECT_EQ(capture.console, (Lines{c.message, at(), "nope"})) << c.line;
        }
    }
    // A missing right operand ends the expression without the closing move.
    EXPECT_EQ(rewrite("x = a +", kq_zov_typeint), Lines{"mov $d1,a"});
}

TEST_F(kq_zovexpr, keyword_forms_of_the_expression_pass)
{
    declare();
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    // A fixed starting number makes the label names below predictable.
    st.nbgeneratedlabel = 5;
    auto [r, pushed] = lexical("for(i,0,<,10,1)");
    EXPECT_EQ(r, -1);
    // The first goto skips the step at label 5, so i keeps its start value for the first test at
    // label 6. A failed test leaves through label 7.
    EXPECT_EQ(pushed, (Lines{"i=0", "goto const::label@6", "label label@5", "i+=1", "label label@6", "if(i,<,10)",
                             "else", "goto const::label@7", "endif"}));
    // Four numbers are taken, 5 to 8, though only 5, 6 and 7 appear in the pushed lines. The
    // loop's record keeps the first.
    EXPECT_EQ(st.nbgeneratedlabel, 9);
    ASSERT_EQ(st.nbfor, 1);
    EXPECT_EQ(st.fors[0], 5);

    capture.console.clear();
    const std::string L = at();
    // Exactly five arguments are accepted. Six or four give the message, push nothing and take no
    // label numbers.
    for (const char *bad : {"for(i,0,<,10,1,2)", "for(i,0,<,10)"}) {
        auto [rb, pb] = lexical(bad);
        EXPECT_EQ(rb, 0) << bad;
        EXPECT_EQ(pb, Lines{}) << bad;
    }
    EXPECT_EQ(capture.console, (Lines{"Error: 'for', invalid argument", L, "for(i,0,<,10,1,2)",
                                      "Error: 'for', invalid argument", L, "for(i,0,<,10)"}));
    EXPECT_EQ(st.nbgeneratedlabel, 9);

    pushed = lexical("while(a,<,b)").second;
    EXPECT_EQ(pushed, (Lines{"label label@9", "while a,<,b"}));
    // The while line uses the current number without advancing the counter.
    EXPECT_EQ(st.nbgeneratedlabel, 9);

    // elseif: the previous branch's jump and the false label, once.
    auto *cell =
        static_cast<int32_t *>(kq_array_insertcellend(&st.nbifthen, reinterpret_cast<void **>(&st.ifthens), 8));
    // The first cell is the label reached when the previous test was false, the second the one its
    // branch jumps to when done.
    cell[0] = 3;
    cell[1] = 4;
    pushed = lexical("elseif(a,==,1)").second;
    EXPECT_EQ(pushed, (Lines{"goto const::label@4", "label label@3", "elseif a,==,1"}));
    // With the label already known to the class, the jump and the label are not pushed a second
    // time; only the test itself is rewritten.
    kq_stringarray_insertstring(kq_zov_compilehashtable(cls()->labelnames), "label@3");
    pushed = lexical("ElseIf3(a,==,1)").second;
    EXPECT_EQ(pushed, (Lines{"ElseIf3 a,==,1"}));
    kq_zov_compilefreearray(st.nbifthen, st.ifthens);
    pushed = lexical("elseif(a,==,1)").second;
    EXPECT_EQ(pushed, (Lines{"elseif a,==,1"}));

    // case: checked, then the jump, the endif and the new test.
    capture.console.clear();
    EXPECT_EQ(lexical("case(3)").first, 0);
    // No select exists here either, yet the message is about the argument, so the argument count
    // is checked before the select.
    EXPECT_EQ(lexical("case(a,b)").first, 0);
    st.selects = kq_xarray_newarray(static_cast<int>(sizeof(kq_tzovselect)));
    // The float kind makes the new test read $f127, and 12 is the label that the pushed goto jumps
    // to.
    auto *sel = static_cast<kq_tzovselect *>(kq_xarray_insertcellend(st.selects));
    *sel = {0, kq_zov_typefloat, 12};
    std::tie(r, pushed) = lexical("case(3)");
    EXPECT_EQ(r, -1);
    EXPECT_EQ(pushed, (Lines{"goto const::label@12", "endif", "if($f127,==,3)"}));
    EXPECT_EQ(sel->casestate, 1);
    // A state of -1 stands for a default already seen, after which a further case is refused.
    sel->casestate = -1;
    EXPECT_EQ(lexical("case(4)").first, 0);
    EXPECT_EQ(capture.console,
              (Lines{"Error: 'case', without select", L, "case(3)", "Error: 'case', invalid argument", L,
                     "case(a,b)", "Error: 'case', used after default", L, "case(4)"}));
}

TEST_F(kq_zovexpr, temporaries_stop_before_the_registers_of_locals)
{
    declare();
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    st.function = 0; // inside a body
    // Each group takes its own temporary: 63 nested ones fit, 64 do not.
    auto nested = [](int n) {
        // nested(2) gives x = (1+(1+1)).
        std::string s = "x = ";
        for (int i = 0; i < n; i++)
            s += "(1+";
        s += "1";
        for (int i = 0; i < n; i++)
            s += ")";
        return s;
    };
    st.nberror = 0;
    // The assignment takes one temporary itself, so 62 groups need 63 and fit, while 63 groups
    // need 64 and are refused with nothing pushed.
    auto [r, pushed] = lexical(nested(62).c_str());
    EXPECT_EQ(r, 1);
    EXPECT_EQ(errors(), 0);
    std::tie(r, pushed) = lexical(nested(63).c_str());
    EXPECT_EQ(r, -1);
    EXPECT_EQ(pushed, Lines{});
    EXPECT_EQ(errors(), 1);
    ASSERT_EQ(capture.console.size(), 3u);
    EXPECT_EQ(capture.console[0], "Error: 'expression', too many temporaries");
    // Outside a body the selector is the limit.
    st.function = -1;
    capture.console.clear();
    EXPECT_EQ(lexical(nested(63).c_str()).first, 1);
    // The same sum outside a body: 125 groups reach temporary 126, and one more would need 127,
    // the selector's register.
    EXPECT_EQ(lexical(nested(125).c_str()).first, 1);
    EXPECT_EQ(lexical(nested(126).c_str()).first, -1);
    // The count was not reset after the refusal inside the body, so the second refusal makes it 2.
    EXPECT_EQ(errors(), 2);
}

TEST_F(kq_zovexpr, expressions_run_left_to_right)
{
    struct Case {
        const char *line;
        int value;
    };
    // There is no precedence: 4+2*3 is (4+2)*3 = 18. The first operand picks the register, so
    // 2*1.5 is worked out in an integer one and gives 2. A single < shifts left, 1 by 4 places
    // making 16.
    const Case cases[] = {{"x = 2*3+4", 10}, {"x = 4+2*3", 18}, {"x = 2*1.5", 2}, {"x = (7-2)*(1+1)", 10},
                          {"x = 1 < 4", 16}, {"x = -5", -5},    {"x = 17 % 5", 2}};
    for (const Case &c : cases) {
        ASSERT_EQ(compile({"dim x,int", c.line}), 1) << c.line << testing::PrintToString(capture.console);
        kq_tzov *run = kq_zov_finishprecompilation();
        ASSERT_NE(run, nullptr);
        ASSERT_EQ(kq_zov_execute(run, 0, 0, 0.0f, nullptr), 0);
        // A variable declared outside a class is stored under the prefix undefinedclass::.
        int v = kq_stringarray_getstringindexcase(ptr_tzovcontainer.variablenames, "undefinedclass::x");
        ASSERT_GE(v, 0);
        EXPECT_EQ(kq_zov_getvariableint(v), c.value) << c.line;
        kq_zov_free(run);
        // The compile state is torn down before the next case declares x again.
        kq_testzovcompile_finish();
    }
    EXPECT_EQ(capture.console, Lines{});
}

TEST_F(kq_zovexpr, the_line_loop_reports_a_grown_error_count_and_calls_without_arguments)
{
    // The pass only counts the error; the loop over the lines sees the larger count, prints the
    // message with the line and makes the compile fail.
    EXPECT_EQ(compile({"dim x,int", "dim y,int", "x = y * -y"}), 0);
    EXPECT_EQ(capture.console, (Lines{"Error: Lexical expression error found", "Line:3", "x = y * -y"}));
    kq_testzovcompile_finish();
    capture.console.clear();
    ASSERT_EQ(compile({"dim x,int", "declareexternfunction int,now,nothing", "x = now()", "now()"}), 1)
        << testing::PrintToString(capture.console);
    // The assigned call has its result moved straight into x, while the bare call keeps the move
    // into $d1.
    EXPECT_EQ(code(), (Lines{"callcfunction now", "mov x,$d0", "callcfunction now", "mov $d1,$d0"}));
}

// Random and damaged lines: the scanner and the pass never fail.
TEST_F(kq_zovexpr, random_lines_never_crash_the_pass)
{
    declare();
    // The fixed seed gives the same lines on every run, so a failure can be repeated.
    std::mt19937 rng(1234);
    const char alphabet[] = "ab1.$(){},=+-*/<>;\"' \t\x80xf";
    const std::string seeds[] = {"x = (a+2)*f(b)", "for(i,0,<,10,1)", "y = max(a+1, (b), 2)*3 ; c",
                                 "case(3)", "elseif(a,==,b)", "w = kq_bitmap_getsizex(bmp)"};
    char line[512];
    char out[512];
    for (int round = 0; round < 3000; round++) {
        std::string s = seeds[round % 6];
        // Even rounds flip one bit in about one character of eight; odd rounds build a line of up
        // to 499 characters from the alphabet, without its closing zero.
        if (round % 2 == 0) {
            for (char &c : s)
                if (rng() % 8 == 0)
                    c = static_cast<char>(c ^ (1 << (rng() % 8)));
        } else {
            s.clear();
            int n = static_cast<int>(rng() % 500);
            for (int i = 0; i < n; i++)
                s += alphabet[rng() % (sizeof alphabet - 1)];
        }
        // A flipped bit can turn a space into a zero byte, which would cut the line short there.
        std::replace(s.begin(), s.end(), '\0', ' ');
        std::snprintf(line, sizeof line, "%s", s.c_str());
        for (int n = -1; n < 4; n++) {
            kq_zov_lexicalgetsymbol(out, line, n);
            kq_zov_lexicalgetexpression(out, line, n);
        }
        kq_zov_lexical(cls(), line);
        macros();
        // A for line that survives the damage adds a loop record, so the records are dropped
        // before the next round.
        kq_zov_compilefreearray(ptr_tzovcontainer.compile.nbfor, ptr_tzovcontainer.compile.fors);
    }
    // There is nothing to compare: reaching this point is the result.
    SUCCEED();
}

} // namespace
