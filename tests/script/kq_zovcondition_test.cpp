/*
 * Checks how script conditions are turned into jumps and labels and how they behave when run. Some
 * tests feed lines through drive() and compare the exact lowered text, the open block counts and
 * the label counter; others pass a whole script to run() and compare the final variable values.
 * The label counter and the ifthens entries in ptr_tzovcontainer.compile carry state from one
 * driven line to the next, so lines must be driven in script order after begin(). The closing test
 * feeds malformed conditions and misplaced keywords and compares the reported errors and the
 * blocks left open.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_file.h"
#include "kq_testzovflow.h"

namespace {

using Lines = std::vector<std::string>;

// Adds nothing to the base fixture; it only gives these tests their own suite name.
class kq_zovcondition : public kq_testzovflow {};

TEST_F(kq_zovcondition, an_if_chain_lowers_into_jumps_and_labels)
{
    begin();
    // The jump uses the inverse comparator: == becomes ifnotequ, so a false test leaves for label
    // 0 and a true one falls through into the body.
    EXPECT_EQ(drive({"if(x,==,1)"}), Lines{"ifnotequ x,1,const::label@0"});
    // This is an ASSERT because the following lines read the entry of the open if, which has
    // meaning only while that block is open.
    ASSERT_EQ(blocks(), (Blocks{1, 0, 0, 0, 0}));
    // An open if keeps two label numbers: the first is where a failed test goes next, the second
    // is the end of the whole chain.
    EXPECT_EQ(ptr_tzovcontainer.compile.ifthens[0], 0);
    EXPECT_EQ(ptr_tzovcontainer.compile.ifthens[1], 1);
    EXPECT_EQ(counter(), 2);
    EXPECT_EQ(drive({"mov y,1"}), Lines{"mov y,1"});
    // The goto ends the previous body by jumping to the chain's end. Only then is label 0 placed,
    // so a failed first test lands on the new comparison, which gets a fresh failure label, 2.
    EXPECT_EQ(drive({"elseif(x,<,5)"}),
              (Lines{"goto const::label@1", "label label@0", "ifgreatequ x,5,const::label@2"}));
    EXPECT_EQ(ptr_tzovcontainer.compile.ifthens[0], 2);
    // The end label stays 1 across every elseif, so each finished branch jumps to the same place.
    EXPECT_EQ(ptr_tzovcontainer.compile.ifthens[1], 1);
    EXPECT_EQ(counter(), 3);
    EXPECT_EQ(drive({"mov y,2", "else"}), (Lines{"mov y,2", "goto const::label@1", "label label@2"}));
    // Only the end label is left to place, because else has already placed label 2.
    EXPECT_EQ(drive({"mov y,3", "endif"}), (Lines{"mov y,3", "label label@1"}));
    EXPECT_EQ(blocks(), (Blocks{0, 0, 0, 0, 0}));
    EXPECT_EQ(capture.console, Lines{});
}

TEST_F(kq_zovcondition, two_comparisons_go_through_the_flag)
{
    begin();
    // Each comparison takes two labels, one for its false path and one to rejoin: 0 and 1, then 2
    // and 3. The first stores 1 or 0 in $d127 and the second combines its result into it with and.
    // The final jump then takes label 4 on failure, and 5 is reserved for the chain's end, which
    // brings the counter to 6.
    EXPECT_EQ(drive({"if(a,==,1,and,b,>,2)"}),
              (Lines{"ifnotequ a,1,const::label@0", "mov $d127,1", "goto const::label@1", "label label@0",
                     "mov $d127,0", "label label@1", "iflowequ b,2,const::label@2", "and $d127,1",
                     "goto const::label@3", "label label@2", "and $d127,0", "label label@3",
                     "ifequ $d127,0,const::label@4"}));
    ASSERT_EQ(blocks(), (Blocks{1, 0, 0, 0, 0}));
    EXPECT_EQ(ptr_tzovcontainer.compile.ifthens[0], 4);
    EXPECT_EQ(ptr_tzovcontainer.compile.ifthens[1], 5);
    EXPECT_EQ(counter(), 6);
    // A chained test normalises the flag, then tests it like one comparison.
    EXPECT_EQ(drive({"elseif(a,<,b,or,c,!=,0)"}),
              (Lines{"goto const::label@5", "label label@4", "ifgreatequ a,b,const::label@6", "mov $d127,1",
                     "goto const::label@7", "label label@6", "mov $d127,0", "label label@7",
                     "ifequ c,0,const::label@8", "or $d127,1", "goto const::label@9", "label label@8",
                     "or $d127,0", "label label@9", "ifequ $d127,0,const::label@10", "mov $d127,1",
                     "goto const::label@11", "label label@10", "mov $d127,0", "label label@11",
                     "ifnotequ $d127,1,const::label@12"}));
    EXPECT_EQ(ptr_tzovcontainer.compile.ifthens[0], 12);
    EXPECT_EQ(ptr_tzovcontainer.compile.ifthens[1], 5);
    // With no else, the last failure label 12 is still unplaced, so endif places both it and the
    // end label.
    EXPECT_EQ(drive({"endif"}), (Lines{"label label@5", "label label@12"}));
    EXPECT_EQ(capture.console, Lines{});
}

TEST_F(kq_zovcondition, the_chain_runs_the_branch_that_holds)
{
    // The value 5 sits on the boundary of x < 5 and must reach the else, while -4 checks that the
    // comparison is signed.
    const struct {
        int x, y;
    } cases[] = {{1, 10}, {3, 20}, {-4, 20}, {5, 30}, {9, 30}};
    for (const auto &k : cases) {
        std::vector<int> v = run({"dim x,int", "dim y,int", "mov x," + std::to_string(k.x), "if(x,==,1)",
                                  "mov y,10", "elseif(x,<,5)", "mov y,20", "else", "mov y,30", "endif"},
                                 {"y"});
        EXPECT_EQ(v, std::vector<int>{k.y}) << k.x;
    }
    EXPECT_EQ(capture.console, Lines{});
}

TEST_F(kq_zovcondition, every_comparator_tests_and_jumps_as_named)
{
    // Operand pairs (0,0), (2,3), (4,3), (3,3).
    const int pairs[4][2] = {{0, 0}, {2, 3}, {4, 3}, {3, 3}};
    // The two-character logic operators work on bits and test the result for nonzero. The pair
    // (4,3) shows it: 4 & 3 is 0, so && fails there although both operands are nonzero, while
    // (2,3) gives 2 and holds.
    const struct {
        const char *op;
        int holds[4];
    } cases[] = {
        {"==", {1, 0, 0, 1}}, {"!=", {0, 1, 1, 0}}, {"<>", {0, 1, 1, 0}}, {"<", {0, 1, 0, 0}},
        {"<=", {1, 1, 0, 1}}, {">", {0, 0, 1, 0}},  {">=", {1, 0, 1, 1}}, {"||", {0, 1, 1, 1}},
        {"!|", {1, 0, 0, 0}}, {"&&", {0, 1, 0, 1}}, {"!&", {1, 0, 1, 0}}, {"^^", {0, 1, 1, 0}},
        {"!^", {1, 0, 0, 1}},
    };
    for (const auto &k : cases)
        for (int p = 0; p < 4; p++) {
            std::string cond = "a," + std::string(k.op) + ",b";
            Lines head = {"dim a,int", "dim b,int", "dim r,int", "mov a," + std::to_string(pairs[p][0]),
                          "mov b," + std::to_string(pairs[p][1])};
            Lines plain = head;
            plain.insert(plain.end(), {"if(" + cond + ")", "mov r,1", "else", "mov r,2", "endif"});
            EXPECT_EQ(run(plain, {"r"}), std::vector<int>{k.holds[p] != 0 ? 1 : 2}) << k.op << " " << p;
            Lines chained = head;
            // The opening if is always false, so the comparator is now tested from an elseif,
            // which lowers differently. A result of 3 would mean the first body ran.
            chained.insert(chained.end(),
                           {"if(1,==,0)", "mov r,3", "elseif(" + cond + ")", "mov r,1", "else", "mov r,2", "endif"});
            EXPECT_EQ(run(chained, {"r"}), std::vector<int>{k.holds[p] != 0 ? 1 : 2}) << k.op << " " << p;
        }
    EXPECT_EQ(capture.console, Lines{});
}

TEST_F(kq_zovcondition, connectors_apply_left_to_right_without_precedence)
{
    // a == 1 or b == 2 and c == 3 is ((a == 1) or (b == 2)) and (c == 3).
    const struct {
        // The row {1, 0, 0, 0} tells the two readings apart: left to right gives (1 or 0) and 0,
        // which is 0, whereas binding and tighter would give 1.
        int a, b, c, r;
    } cases[] = {{1, 0, 0, 0}, {1, 0, 3, 1}, {0, 2, 3, 1}, {0, 0, 3, 0}, {1, 2, 0, 0}};
    for (const auto &k : cases) {
        std::vector<int> v = run({"dim a,int", "dim b,int", "dim c,int", "dim r,int", "mov a," + std::to_string(k.a),
                                  "mov b," + std::to_string(k.b), "mov c," + std::to_string(k.c),
                                  "if(a,==,1,or,b,==,2,and,c,==,3)", "mov r,1", "endif"},
                                 {"r"});
        EXPECT_EQ(v, std::vector<int>{k.r}) << k.a << k.b << k.c;
    }
    // Eight comparisons are the most a condition holds.
    std::string eight = "if(a,==,1";
    // Seven more terms join the one already in the string, making eight. All are true, so xor
    // cancels them in pairs and the else branch sets r to 2.
    for (int k = 0; k < 7; k++)
        eight += ",xor,a,==,1";
    EXPECT_EQ(run({"dim a,int", "dim r,int", "mov a,1", eight + ")", "mov r,1", "else", "mov r,2", "endif"}, {"r"}),
              std::vector<int>{2}); // an even count of true terms
    EXPECT_EQ(capture.console, Lines{});
}

TEST_F(kq_zovcondition, braces_queue_one_endif_for_a_chain)
{
    // The brace closing the first body must not close the chain, or the else would be refused as
    // having no if. With x at 2 the else sets y to 2, and the line after the chain adds 10.
    std::vector<int> v = run({"dim x,int", "dim y,int", "mov x,2", "if(x,==,1)", "{", "mov y,1", "}", "else", "{",
                              "mov y,2", "}", "add y,10"},
                             {"y"});
    EXPECT_EQ(v, std::vector<int>{12});
    EXPECT_EQ(capture.console, Lines{});
}

TEST_F(kq_zovcondition, passes_of_one_compile_go_on_numbering_labels)
{
    // Both files use the same statement shapes with different variables and values, so each pass
    // should consume the same seven label numbers.
    const std::string one = "dim p,int\ndim q,int\nif(p,==,0)\nmov q,1\nendif\nwhile(p,<,3)\nadd p,1\nwend\n";
    const std::string two = "dim s,int\ndim t,int\nif(s,==,0)\nmov t,2\nendif\nwhile(s,<,5)\nadd s,1\nwend\n";
    kq_filememory_directinstall("one.zov", one.data(), static_cast<int>(one.size()));
    kq_filememory_directinstall("two.zov", two.data(), static_cast<int>(two.size()));
    EXPECT_EQ(kq_zov_includezov("one.zov"), 0);
    EXPECT_EQ(counter(), 7);
    EXPECT_EQ(kq_zov_includezov("two.zov"), 0);
    // Had the counter restarted for the second file, both files would define label@0 and the
    // labels after it in one compiled script, and jumps could no longer tell them apart.
    EXPECT_EQ(counter(), 14);
    EXPECT_EQ(ptr_tzovcontainer.compile.nberror, 0);
    kq_tzov *c = kq_zov_finishprecompilation();
    ASSERT_NE(c, nullptr) << testing::PrintToString(capture.console);
    // The first pass ends with end(0): the second file runs from its own start.
    int second = -1;
    // Stops at the first match, so the files must not contain an earlier instruction with this id.
    // If none is found, second stays -1 and the assertion below ends the test before it is used as
    // a start position.
    for (int k = 0; k < c->nbinstruction; k++)
        if (c->instructions[k].id == 11) {
            second = k + 1;
            break;
        }
    ASSERT_GT(second, 0);
    EXPECT_EQ(kq_zov_execute(c, 0, 0, 0.0f, nullptr), 0);
    // The second file needs its own call, since execution from 0 stops at the end of the first
    // pass.
    EXPECT_EQ(kq_zov_execute(c, second, 0, 0.0f, nullptr), 0);
    auto value = [](const char *name) {
        // Variables are found by their full name, which for these scripts carries the
        // undefinedclass:: prefix.
        return kq_zov_getvariableint(kq_stringarray_getstringindexcase(ptr_tzovcontainer.variablenames, name));
    };
    EXPECT_EQ(value("undefinedclass::q"), 1);
    EXPECT_EQ(value("undefinedclass::p"), 3);
    EXPECT_EQ(value("undefinedclass::t"), 2);
    EXPECT_EQ(value("undefinedclass::s"), 5);
    kq_zov_free(c);
    kq_filememory_uninstall("one.zov");
    kq_filememory_uninstall("two.zov");
}

TEST_F(kq_zovcondition, every_refusal_reports_its_message_and_frees_its_stack)
{
    // Eight terms is the largest accepted condition, so the case that appends one more must be
    // refused for its argument count.
    std::string eight = "a,==,1";
    for (int k = 0; k < 7; k++)
        eight += ",and,a,==,1";
    // Argument counts are checked before the open block: a malformed elseif or else with no if
    // reports the argument, and only a well-formed one reports the missing if. In the last three
    // cases endif drops the unclosed inner block but leaves the if open, hence the 1 in the first
    // count.
    const FailureCase cases[] = {
        {{"if x,=="}, "Error: 'if', invalid argument", {0, 0, 0, 0, 0}},
        {{"if x,==,1,and"}, "Error: 'if', invalid argument", {0, 0, 0, 0, 0}},
        {{"if " + eight + ",and,a,==,1"}, "Error: 'if', invalid argument", {0, 0, 0, 0, 0}},
        {{"if x,is,1"}, "Error: 'if', invalid comparator.", {0, 0, 0, 0, 0}},
        {{"if2 x,==,1"}, "Error: 'if2', invalid argument", {0, 0, 0, 0, 0}},
        {{"if8 x,==,1,and,y,==,2"}, "Error: 'if8', invalid argument", {0, 0, 0, 0, 0}},
        {{"ifequ_then x"}, "Error: 'ifequ_then', invalid argument", {0, 0, 0, 0, 0}},
        {{"ifnotxor_then x,1,2"}, "Error: 'ifnotxor_then', invalid argument", {0, 0, 0, 0, 0}},
        {{"elseif x,=="}, "Error: 'elseif', invalid argument", {0, 0, 0, 0, 0}},
        {{"elseif x,==,1"}, "Error: 'elseif', without if", {0, 0, 0, 0, 0}},
        {{"if x,==,1", "elseif x,is,1"}, "Error: 'elseif', invalid comparator.", {1, 0, 0, 0, 0}},
        {{"elseif2 x,==,1"}, "Error: 'elseif2', invalid argument", {0, 0, 0, 0, 0}},
        {{"elseif8 " + eight}, "Error: 'elseif8', without if", {0, 0, 0, 0, 0}},
        {{"elseifequ_then x"}, "Error: 'elseifequ_then', invalid argument", {0, 0, 0, 0, 0}},
        {{"elseiflowequ_then x,1"}, "Error: 'elseiflowequ_then', without if", {0, 0, 0, 0, 0}},
        {{"else x"}, "Error: 'else', invalid argument", {0, 0, 0, 0, 0}},
        {{"else"}, "Error: 'else', without if", {0, 0, 0, 0, 0}},
        {{"if x,==,1", "endif x"}, "Error: 'endif', invalid argument", {1, 0, 0, 0, 0}},
        {{"endif"}, "Error: 'endif', without if", {0, 0, 0, 0, 0}},
        {{"if x,==,1", "for i,0,>=,3,1", "endif"}, "Error: 'endif', 'for' used without 'next'", {1, 0, 0, 0, 0}},
        {{"if x,==,1", "while(x,<,3)", "endif"}, "Error: 'endif', 'while' used without 'wend'", {1, 0, 0, 0, 0}},
        {{"if x,==,1", "do", "endif"}, "Error: 'endif', 'do' used without 'loopwhile'", {1, 0, 0, 0, 0}},
    };
    checkfailures(cases);
    // An endif that frees an open while leaves the next wend without one.
    begin();
    drive({"if x,==,1", "while(x,<,3)", "endif"});
    // Drops the report from endif, so the comparison below sees only what wend prints.
    capture.console.clear();
    drive({"wend"});
    EXPECT_EQ(capture.console, (Lines{"Error: 'wend', without while", at(), "wend"}));
}

} // namespace
