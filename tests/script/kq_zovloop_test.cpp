/*
 * Drives loop and selection source through the script compiler and checks it at two levels. Some
 * tests feed lines to drive() inside a compile opened by begin() and compare the lowered lines and
 * the open-block counts; others give a whole source to run() and compare the named variables
 * afterwards. Label numbers depend on the statements driven since begin(), so the order of the
 * drive() calls matters. Block counts come in the order if, for, while, do, select, and an open
 * select also counts as an if.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_testzovflow.h"

namespace {

using Lines = std::vector<std::string>;
using Values = std::vector<int>;

class kq_zovloop : public kq_testzovflow {};

// A while takes three labels (0 start, 1 exit, 2 continue) and its parenthesised test the next
// two; a do has the same layout with the test behind label 2. A for takes four: 0 step, 1 test, 2
// exit, 3 continue, and its first pass jumps to label 1 over the step. A select keeps label 0 as
// its end, and each case closes the body before it with a goto there.
TEST_F(kq_zovloop, loops_and_a_selection_lower_into_their_lines)
{
    const struct {
        Lines source;
        // The default is lowered as ifnotequ 1,1, a jump that is never taken, so its body runs
        // whenever control gets there.
        Lines reached;
    } cases[] = {
        {{"while(i,<,10)", "add n,1", "wend"},
         {"label label@0", "ifgreatequ i,10,const::label@3", "goto const::label@4", "label label@3",
          "goto const::label@1", "label label@4", "add n,1", "label label@2", "goto const::label@0",
          "label label@1"}},
        {{"do", "add n,1", "loopwhile(i,<,10)"},
         {"label label@0", "add n,1", "label label@2", "ifgreatequ i,10,const::label@3", "goto const::label@0",
          "label label@4", "label label@3", "label label@1"}},
        {{"for i,0,>=,10,1", "add n,1", "next"},
         {"mov i,0", "goto const::label@1", "label label@0", "add i,1", "label label@1", "iflow i,10,const::label@4",
          "goto const::label@2", "label label@5", "label label@4", "add n,1", "label label@3", "goto const::label@0",
          "label label@2"}},
        {{"select x", "case 1", "mov r,1", "default", "mov r,2", "endselect"},
         {"mov $d127,x", "ifequ 0,0,const::label@1", "goto const::label@0", "label label@2", "label label@1",
          "ifnotequ $d127,1,const::label@3", "mov r,1", "goto const::label@0", "label label@4", "label label@3",
          "ifnotequ 1,1,const::label@5", "mov r,2", "label label@6", "label label@5", "label label@0"}},
        {{"for(i,0,<,10,1)", "next"},
         {"mov i,0", "goto const::label@1", "label label@0", "add i,1", "label label@1",
          "ifgreatequ i,10,const::label@4", "goto const::label@5", "label label@4", "goto const::label@2",
          "label label@5", "label label@3", "goto const::label@0", "label label@2"}},
    };
    for (const auto &k : cases) {
        begin();
        EXPECT_EQ(drive(k.source), k.reached) << k.source[0];
        EXPECT_EQ(blocks(), (Blocks{0, 0, 0, 0, 0})) << k.source[0];
        EXPECT_EQ(capture.console, Lines{}) << k.source[0];
        // Each case expects its labels to count from 0 again, so its compile is ended before the
        // next begin().
        kq_testzovcompile_finish();
    }
}

// Inside the while, break must go to its exit 10 and continue to its label 11, passing over the if
// and the select around them. After wend the same two words mean the for, 5 and 6, and after next
// the do, 1 and 2.
TEST_F(kq_zovloop, break_and_continue_leave_the_innermost_loop)
{
    begin();
    // do 0..2, for 3..6 (its test 7, 8), while 9..11.
    drive({"do", "for(i,0,<,3,1)", "while(x,<,5)"});
    EXPECT_EQ(blocks(), (Blocks{0, 1, 1, 1, 0}));
    EXPECT_EQ(drive({"if x,==,1", "select x", "case 1", "break", "continue"}),
              (Lines{"ifnotequ x,1,const::label@14", "mov $d127,x", "ifequ 0,0,const::label@17",
                     "goto const::label@16", "label label@18", "label label@17",
                     "ifnotequ $d127,1,const::label@19", "goto const::label@10", "goto const::label@11"}));
    // Both selections must be closed here, because wend refuses while an if is open inside its
    // loop.
    drive({"endselect", "endif"});
    EXPECT_EQ(drive({"wend", "break", "continue"}),
              (Lines{"label label@11", "goto const::label@9", "label label@10", "goto const::label@5",
                     "goto const::label@6"}));
    EXPECT_EQ(drive({"next", "break", "continue"}),
              (Lines{"label label@6", "goto const::label@3", "label label@5", "goto const::label@1",
                     "goto const::label@2"}));
    EXPECT_EQ(capture.console, Lines{});
}

// In the nested case one while run adds 2 to n (x at 1 and 3; 2 continues, 4 breaks) and leaves x
// at 4; three for passes in each of two do passes give n 12 and r 24. In the brace case the for
// brings n to 4, the do takes it to 14, 24 and 34, and case 3 matches x to make 134.
TEST_F(kq_zovloop, loops_run_as_written)
{
    // The parenthesised for runs while its test holds; the blank one leaves
    // while its test holds.
    EXPECT_EQ(run({"dim s,int", "dim i,int", "for(i,0,<,10,1)", "add s,i", "next"}, {"s", "i"}), (Values{45, 10}));
    // 0 < 10 holds at the first test, so the blank form leaves before its body runs.
    EXPECT_EQ(run({"dim n,int", "dim i,int", "for i,0,<,10,1", "add n,1", "next"}, {"n"}), Values{0});
    // The body runs for i at 0, 2, 4, 6 and 8; 10 ends it.
    EXPECT_EQ(run({"dim n,int", "dim i,int", "for i,0,>=,10,2", "add n,1", "next"}, {"n"}), Values{5});
    EXPECT_EQ(run({"dim n,int", "dim i,int", "while(i,<,7)", "add i,1", "add n,2", "wend"}, {"n"}), Values{14});
    // The do body runs once before its first test.
    EXPECT_EQ(run({"dim n,int", "do", "add n,1", "loopwhile n,>,100"}, {"n"}), Values{1});
    EXPECT_EQ(run({"dim n,int", "do", "add n,1", "loopwhile(n,<,6)"}, {"n"}), Values{6});
    // continue and break inside a while inside a for inside a do.
    EXPECT_EQ(run({"dim x,int", "dim n,int", "dim r,int", "dim c,int", "dim i,int", "do", "for(i,0,<,3,1)",
                   "mov x,0", "while(x,<,5)", "add x,1", "if(x,==,2)", "continue", "endif", "if(x,==,4)", "break",
                   "endif", "add n,1", "wend", "add r,x", "next", "add c,1", "loopwhile(c,<,2)"},
                  {"n", "r", "c"}),
              (Values{12, 24, 2}));
    // break leaves a loop through a selection.
    EXPECT_EQ(run({"dim n,int", "dim i,int", "for(i,0,<,5,1)", "select i", "case 3", "break", "endselect", "add n,1",
                   "next"},
                  {"n", "i"}),
              (Values{3, 3}));
    // Braces close for, while and select; "}" after do leaves it to loopwhile.
    EXPECT_EQ(run({"dim n,int", "dim i,int", "dim x,int", "for(i,0,<,4,1)", "{", "add n,1", "}", "while(x,<,3)",
                   "{", "add x,1", "}", "do", "{", "add n,10", "}", "loopwhile(n,<,30)", "select x", "{", "case 3",
                   "add n,100", "}"},
                  {"n"}),
              Values{134});
    EXPECT_EQ(capture.console, Lines{});
}

// The mov r,99 stands between the select's opening jump and the first case, so it must never run.
// case(1+1) has to match 2, and 3 and -7 both fall to default.
TEST_F(kq_zovloop, a_selection_runs_the_case_that_matches)
{
    const struct {
        int x, r;
    } cases[] = {{1, 10}, {2, 20}, {3, 30}, {-7, 30}};
    for (const auto &k : cases) {
        EXPECT_EQ(run({"dim x,int", "dim r,int", "mov x," + std::to_string(k.x), "select x", "mov r,99", "case 1",
                       "mov r,10", "case(1+1)", "mov r,20", "default", "mov r,30", "endselect"},
                      {"r"}),
                  Values{k.r})
            << k.x;
    }
    // A float selector compares in the float register.
    EXPECT_EQ(run({"dim f,float", "dim r,int", "mov f,2.5", "select f", "case 1.5", "mov r,1", "case 2.5", "mov r,2",
                   "endselect"},
                  {"r"}),
              Values{2});
    // A comparison of several terms in an int case body takes the selector's register.
    EXPECT_EQ(run({"dim x,int", "dim a,int", "dim r,int", "mov x,5", "mov a,1", "select x", "case 5",
                   "if(a,==,1,and,x,==,5)", "mov r,1", "endif", "endselect"},
                  {"r", "$d127"}),
              (Values{1, 1}));
    EXPECT_EQ(capture.console, Lines{});
}

// Loop kinds alternate by k % 3 and are closed from the innermost out, since a closing word
// refuses an open block of another kind. Every body runs once: the while breaks before its wend,
// the do's test 0 == 1 fails, and the for loops share i, which an inner loop leaves at 1 or more,
// so the outer test i < 1 fails after its step.
TEST_F(kq_zovloop, a_thousand_nested_loops_compile_and_run)
{
    Lines text = {"dim n,int", "dim i,int"};
    constexpr int depth = 1000;
    for (int k = 0; k < depth; k++)
        text.push_back(k % 3 == 0 ? "for(i,0,<,1,1)" : k % 3 == 1 ? "while(1,==,1)" : "do");
    text.push_back("add n,1");
    for (int k = depth - 1; k >= 0; k--) {
        if (k % 3 == 0) {
            text.push_back("next");
        } else if (k % 3 == 1) {
            text.push_back("break");
            text.push_back("wend");
        } else {
            text.push_back("loopwhile(0,==,1)");
        }
    }
    EXPECT_EQ(run(text, {"n"}), Values{1});
    EXPECT_EQ(capture.console, Lines{});
}

// The last line of each entry is the one refused, and the counts are the blocks still open after
// it. A closing word that meets an unclosed inner block drops that block but keeps its own loop
// open: do, if, loopwhile leaves only the do counted.
TEST_F(kq_zovloop, every_refusal_reports_its_message_and_frees_its_stack)
{
    const FailureCase cases[] = {
        {{"do x"}, "Error: 'do', invalid argument", {0, 0, 0, 0, 0}},
        {{"do", "loopwhile x,<"}, "Error: 'loopwhile', invalid argument", {0, 0, 0, 1, 0}},
        {{"loopwhile x,<,1"}, "Error: 'loopwhile', without 'do'", {0, 0, 0, 0, 0}},
        {{"do", "if x,==,1", "loopwhile x,<,1"}, "Error: 'loopwhile', 'if' used without 'endif'", {0, 0, 0, 1, 0}},
        {{"do", "for i,0,>=,1,1", "loopwhile x,<,1"}, "Error: 'loopwhile', 'for' used without 'next'", {0, 0, 0, 1, 0}},
        {{"do", "while(x,<,1)", "loopwhile x,<,1"}, "Error: 'loopwhile', 'while' used without 'wend'", {0, 0, 0, 1, 0}},
        {{"while x,<"}, "Error: 'while', invalid argument", {0, 0, 0, 0, 0}},
        {{"while(x,<,1)", "wend x"}, "Error: 'wend', invalid argument", {0, 0, 1, 0, 0}},
        {{"wend"}, "Error: 'wend', without while", {0, 0, 0, 0, 0}},
        {{"while(x,<,1)", "if x,==,1", "wend"}, "Error: 'wend', 'if' used without 'endif'", {0, 0, 1, 0, 0}},
        {{"while(x,<,1)", "for i,0,>=,1,1", "wend"}, "Error: 'wend', 'for' used without 'next'", {0, 0, 1, 0, 0}},
        {{"while(x,<,1)", "do", "wend"}, "Error: 'wend', 'do' used without 'loopwhile'", {0, 0, 1, 0, 0}},
        {{"for i,0,<,10"}, "Error: 'for', invalid argument", {0, 0, 0, 0, 0}},
        {{"for(i,0,<,10)"}, "Error: 'for', invalid argument", {0, 0, 0, 0, 0}},
        {{"for i,0,>=,1,1", "next i"}, "Error: 'next', invalid argument", {0, 1, 0, 0, 0}},
        {{"next"}, "Error: 'next', without for", {0, 0, 0, 0, 0}},
        {{"for i,0,>=,1,1", "if x,==,1", "next"}, "Error: 'next', 'if' used without 'endif'", {0, 1, 0, 0, 0}},
        {{"for i,0,>=,1,1", "while(x,<,1)", "next"}, "Error: 'next', 'while' used without 'wend'", {0, 1, 0, 0, 0}},
        {{"for i,0,>=,1,1", "do", "next"}, "Error: 'next', 'do' used without 'loopwhile'", {0, 1, 0, 0, 0}},
        {{"do", "continue x"}, "Error: 'continue', invalid argument", {0, 0, 0, 1, 0}},
        {{"continue"}, "Error: 'continue', without 'for', 'while' or 'do' loop", {0, 0, 0, 0, 0}},
        {{"do", "break x"}, "Error: 'break', invalid argument", {0, 0, 0, 1, 0}},
        {{"if x,==,1", "break"}, "Error: 'break', without 'for', 'while' or 'do' loop", {1, 0, 0, 0, 0}},
        {{"select x", "case 1,2"}, "Error: 'case', invalid argument", {1, 0, 0, 0, 1}},
        {{"case 1"}, "Error: 'case', without select", {0, 0, 0, 0, 0}},
        {{"select x", "case 1", "default", "case 2"}, "Error: 'case', used after default", {1, 0, 0, 0, 1}},
        {{"default x"}, "Error: 'default', invalid argument", {0, 0, 0, 0, 0}},
        {{"default"}, "Error: 'default', without select", {0, 0, 0, 0, 0}},
        {{"select x", "case 1", "default", "default"}, "Error: 'default', allready used", {1, 0, 0, 0, 1}},
        {{"select x", "default"}, "Error: 'default', used without case", {1, 0, 0, 0, 1}},
        {{"endselect x"}, "Error: 'endselect', invalid argument", {0, 0, 0, 0, 0}},
        {{"endselect"}, "Error: 'endselect', used without select", {0, 0, 0, 0, 0}},
        {{"select x", "endselect"}, "Error: 'endselect', used without case", {1, 0, 0, 0, 1}},
    };
    checkfailures(cases);
    // The selection stack goes with its last select.
    begin();
    // The first endselect closes the inner select and leaves one counted; the select stack is
    // freed only with the outer one.
    drive({"select x", "case 1", "select x", "case 2", "endselect"});
    EXPECT_EQ(blocks(), (Blocks{1, 0, 0, 0, 1}));
    drive({"endselect"});
    EXPECT_EQ(blocks(), (Blocks{0, 0, 0, 0, 0}));
    EXPECT_EQ(ptr_tzovcontainer.compile.selects, nullptr);
    capture.console.clear();
    drive({"case 3"});
    EXPECT_EQ(capture.console, (Lines{"Error: 'case', without select", at(), "case 3"}));
}

} // namespace
