/*
 * Drives the compiler of the zov script language with GoogleTest, from single directive lines up
 * to whole files read by name. The fixtures build on each other: kq_zovcompile feeds lines through
 * the directive step, kq_zovencode adds a bare class that instructions are appended to, and
 * kq_zovprecompile runs whole passes. All of them share the global ptr_tzovcontainer, whose
 * compile field holds the state of a pass, so what one step leaves there is seen by the next. In
 * the whole-pass tests kq_zov_precompile fills container.compiling, kq_zov_finishprecompilation
 * turns that into a listed class or returns null on errors, and kq_zov_free releases it. Errors
 * are checked both by nberror and by the console lines the capture collects.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_stringarray.h"
#include "kq_lowmem.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"
#include "kq_testzovcompile.h"
#include "kq_testhooks.h"
#include "kq_testdocument.h"
#include "kq_texteditor.h"
#include "kq_xarray.h"
#include "kq_zov.h"
#include "kq_zovcompile.h"
#include "kq_zovexec.h"
#include "kq_zovsource.h"
#include "kq_zovsymbol.h"

namespace {

using Lines = std::vector<std::string>;

// Base fixture. The capture member receives the console output while hooks is alive, so a test can
// compare messages line by line; a test that checks several cases clears capture.console between
// them.
class kq_zovcompile : public kq_heaptest {
protected:
    void SetUp() override
    {
        // The base fixture comes up first and, in TearDown, goes down last, so the hooks and the
        // tables made by a test live wholly inside it.
        kq_heaptest::SetUp();
        hooks = new kq_testhooks(capture);
        kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
        // The container is a global and outlives a test, so the counters must be set here;
        // otherwise errors of an earlier test would add to this one.
        st.nberror = 0;
        // Compile functions called one by one run outside a compile step:
        // their messages count as reported errors.
        ptr_tzovcontainer.nbreported = 0;
        // A leftover depth or skip flag would make run() start inside an open ifdef or string
        // block and drop or rewrite the first lines of the test.
        st.skipping = st.skipdepth = st.ifdepth = st.stringblockdepth = 0;
    }
    void TearDown() override
    {
        kq_zov_compilefreedirectives();
        delete hooks;
        kq_heaptest::TearDown();
    }
    // Adds a define as the directive would leave it. Names and values are parallel tables: the
    // value belongs to the name with the same index, so both must grow together, one entry per
    // call.
    void define(const char *name, const char *value)
    {
        kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
        // The tables are made on the first call only; later calls in the same test add to them.
        if (st.definenames == nullptr)
            st.definenames = kq_stringarray_new();
        if (st.definevalues == nullptr)
            st.definevalues = kq_xarray_newarray(512);
        kq_stringarray_insertstring(st.definenames, name);
        // A value is kept as text in a cell of 512 bytes, terminator included.
        auto *cell = static_cast<char *>(kq_xarray_insertcellend(st.definevalues));
        kq_zov_copysymbol(cell, value);
    }
    // The lines the loop would give the keyword table, then "END" when a
    // directive ended the pass.
    Lines run(const Lines &text)
    {
        kq_twbtexteditor *doc = kq_testdocument_new(text);
        Lines r;
        char line[512];
        char word[512];
        int pos = 0;
        int number = 0;
        // The reader keeps its place in pos between calls, so pos must start at 0 and be left
        // alone here; a negative result means the document has no more lines.
        while (kq_zov_compilereadvirtualline(doc, line, &pos) >= 0) {
            number++;
            // The step may rewrite line in place: inside a string block the text comes back as a
            // datastring statement. What is collected below is therefore the line after the step,
            // not the source text. No class is passed, as directives are settled before any
            // instruction exists.
            kq_ezovlinestep step = kq_zov_compilelinedirective(nullptr, line, word, number);
            if (step == kq_zov_lineend) {
                r.push_back("END");
                // Stopping here leaves the ifdef state as the failing line found or made it, so a
                // caller that runs several failing texts has to reset it.
                break;
            }
            // Lines with another step, such as directives themselves and lines in a skipped
            // branch, leave no trace in the result.
            if (step == kq_zov_linecompile)
                r.push_back(line);
        }
        kq_winbox_texteditorfree(doc);
        return r;
    }
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
};

// A skipped branch must still count the blocks nested in it. Here NOPE is undefined, so "ifdef
// YES" inside it stays skipped though YES is defined, and the inner elsedef and enddef belong to
// the inner block. Only the outer elsedef turns compiling on, which gives d, then e from the
// nested true branch, and g after the last enddef.
TEST_F(kq_zovcompile, undefined_ifdef_compiles_only_the_else_branch)
{
    define("YES", "1");
    EXPECT_EQ(run({"ifdef NOPE", "a", "ifdef YES", "b", "elsedef", "c", "enddef", "ifndef NOPE", "x", "enddef",
                   "elsedef", "d", "ifdef YES", "e", "elsedef", "f", "enddef", "enddef", "g"}),
              (Lines{"d", "e", "g"}));
    // The directive words and the define names are both matched without regard to case: "IFDEF
    // yes" finds YES and "EndDef" closes it.
    EXPECT_EQ(run({"ifndef YES", "a", "elsedef", "b", "enddef", "IFDEF yes", "c", "EndDef"}), (Lines{"b", "c"}));
    EXPECT_EQ(ptr_tzovcontainer.compile.nberror, 0);
    // Balanced blocks bring the depth back to 0, so a later pass does not start inside one.
    EXPECT_EQ(ptr_tzovcontainer.compile.ifdepth, 0);
}

// One comparison of the three-field ifdef. truth is 1 or 0 for the answer and -1 for an operator
// the compare function refuses.
struct CompareCase {
    const char *a;
    const char *op;
    const char *b;
    int truth;
};

// "==" and "!=" ignore case, so abc equals ABC. The doubled signs work on bits, not on truth
// values: 6 && 1 is 110 & 001 = 0 and so false, while 6 && 2 is 110 & 010 = 2 and so true. A
// leading "!" turns the answer round, and a single "=" is not an operator.
const CompareCase kCompareCases[] = {
    {"abc", "==", "ABC", 1}, {"abc", "==", "abd", 0}, {"abc", "!=", "ABC", 0}, {"a", "<>", "b", 1},
    {"2", "<", "3", 1},      {"3", "<", "3", 0},      {"3", "<=", "3", 1},     {"4", ">", "3", 1},
    {"3", ">=", "4", 0},     {"0", "||", "0", 0},     {"0", "!|", "0", 1},     {"6", "&&", "1", 0},
    {"6", "!&", "1", 1},     {"6", "&&", "2", 1},     {"5", "^^", "5", 0},     {"5", "!^", "5", 1},
    {"5", "=", "5", -1},     {"5", "<<", "5", -1},
};

// Checks the comparison twice, once by direct call and once through the whole directive, so that
// splitting the line into fields is covered as well.
TEST_F(kq_zovcompile, three_field_ifdef_table)
{
    define("LEVEL", "3");
    for (const CompareCase &c : kCompareCases) {
        EXPECT_EQ(kq_zov_compileifdefcompare(c.a, c.op, c.b), c.truth) << c.a << c.op << c.b;
        // A refused operator ends a pass with an error, which would spoil the nberror check at the
        // end; the directive errors have a test of their own.
        if (c.truth < 0)
            continue;
        // The blanks after the commas are there on purpose of the format: the fields must compare
        // as if they were not there.
        std::string head = std::string("ifdef ") + c.a + ", " + c.op + ", " + c.b;
        Lines want = c.truth ? Lines{"t"} : Lines{"f"};
        EXPECT_EQ(run({head, "t", "elsedef", "f", "enddef"}), want) << head;
    }
    // A field that names a define is replaced by its value before the comparison: LEVEL becomes 3,
    // so 3 >= 3 compiles the line and 3 < 3 drops it. With no elsedef a false answer gives no
    // lines at all.
    EXPECT_EQ(run({"ifdef LEVEL, >=, 3", "t", "enddef"}), Lines{"t"});
    EXPECT_EQ(run({"ifdef LEVEL, <, 3", "t", "enddef"}), Lines{});
    EXPECT_EQ(ptr_tzovcontainer.compile.nberror, 0);
}

// A string block turns its lines into data statements: the opening line becomes a label, each text
// line a datastring, and the closing line gives nothing.
TEST_F(kq_zovcompile, string_block_lines_become_data)
{
    // Inside the block a colon does not split the line and a semicolon does not start a comment,
    // since both are text there. Quotes are doubled so that the datastring statement can still be
    // read back as one quoted field.
    EXPECT_EQ(run({"stringblock text1", "say \"hi\" : now", "\tx ; y", "endstringblock", "z"}),
              (Lines{"labeldatabyte text1", "datastring \"say \"\"hi\"\" : now\"", "datastring \"\tx ; y\"", "z"}));
    // Blocks nest, and the inner opening and closing lines are text of the outer one. The depth
    // goes 1, 2, 1, 0, and only the step to 0 ends the block, which is why the first
    // endstringblock appears as data and the second does not.
    EXPECT_EQ(run({"stringblock a", "stringblock b", "endstringblock", "endstringblock"}),
              (Lines{"labeldatabyte a", "datastring \"stringblock b\"", "datastring \"endstringblock\""}));
    // A full line of quotes still ends with its closing quote.
    Lines out = run({"stringblock q", std::string(400, '"'), "endstringblock"});
    // The 400 quotes would double to 800 characters, more than the 512-byte line can hold. The
    // line is cut to 511 characters plus the terminator: 12 for the word, blank and opening quote,
    // 498 for text and 1 for the closing quote.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].size(), 511u);
    EXPECT_EQ(out[1].back(), '"');
    EXPECT_EQ(ptr_tzovcontainer.compile.stringblockdepth, 0);
}

// A text that must stop the pass, with the first console line it has to give.
struct FatalCase {
    Lines text;
    const char *message;
};

// Directive errors are fatal to a pass, unlike a refused statement row, after which compiling goes
// on: the result must end with END, with exactly one error counted.
TEST_F(kq_zovcompile, directive_errors_end_the_pass_with_one_error)
{
    const FatalCase cases[] = {
        {{"a", "elsedef", "b"}, "Error: elsedef without ifdef / ifndef"},
        {{"enddef"}, "Error: enddef without ifdef / ifndef"},
        {{"ifdef"}, "Error: 'ifdef', invalid argument"},
        {{"ifdef a, b"}, "Error: 'ifdef', invalid argument"},
        {{"ifdef a, =, b"}, "Error: 'ifdef', invalid argument"},
        {{"ifndef a, b"}, "Error: 'ifndef', invalid argument"},
        {{"ifdef a", "elsedef x"}, "Error: 'elsedef', invalid argument"},
        {{"ifdef a", "enddef x"}, "Error: 'enddef', invalid argument"},
        {{"endstringblock"}, "Error: 'endstringblock', used without stringblock"},
        {{"stringblock"}, "Error: 'stringblock', invalid argument"},
    };
    for (const FatalCase &c : cases) {
        ptr_tzovcontainer.compile.nberror = 0;
        // A case such as "ifdef a" followed by a bad elsedef can leave a block open and skipping
        // on. Without this reset the next case could be skipped instead of refused.
        ptr_tzovcontainer.compile.ifdepth = ptr_tzovcontainer.compile.skipping = 0;
        capture.console.clear();
        Lines got = run(c.text);
        // This must be an ASSERT, since back() on an empty vector is undefined; the same holds for
        // the console check further down.
        ASSERT_FALSE(got.empty()) << c.message;
        EXPECT_EQ(got.back(), "END") << c.message;
        EXPECT_EQ(ptr_tzovcontainer.compile.nberror, 1) << c.message;
        ASSERT_FALSE(capture.console.empty()) << c.message;
        EXPECT_EQ(capture.console[0], c.message);
    }
}

// The second insertion returns 0 because names already present are not added again, which lets the
// call be repeated by later passes over the same tables.
TEST_F(kq_zovcompile, built_in_defines_once_with_8_byte_wide_types)
{
    EXPECT_EQ(kq_zov_compileinsertbuiltindefines(), 21);
    EXPECT_EQ(kq_zov_compileinsertbuiltindefines(), 0);
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    ASSERT_EQ(kq_stringarray_getnbstring(st.definenames), 21);
    // The sizes are those of the script language, not of the C++ compiler: sizeof::long is 8 even
    // on platforms where a C++ long has 4 bytes.
    const char *want[][2] = {{"sizeof::var", "8"},    {"sizeof::int64", "8"}, {"sizeof::uint64", "8"},
                             {"sizeof::long", "8"},   {"sizeof::void", "8"},  {"sizeof::int", "4"},
                             {"sizeof::unicode", "1024"}, {"bool", "int"},    {"null", "0"}};
    for (auto &w : want) {
        // The index found in the name table is used directly in the value table, so the test also
        // proves that the two have stayed parallel.
        int i = kq_stringarray_getstringindexcase(st.definenames, w[0]);
        ASSERT_GE(i, 0) << w[0];
        EXPECT_STREQ(static_cast<char *>(kq_xarray_getcell(st.definevalues, i, 0)), w[1]) << w[0];
    }
    // Built-in names are replaced in an ifdef like a user's own defines: sizeof::long becomes 8,
    // and 8 == 8 compiles the line.
    EXPECT_EQ(run({"ifdef sizeof::long, ==, 8", "wide", "enddef"}), Lines{"wide"});
}

// Opens nine kinds of block by hand, five through counted arrays and then function, select, group
// and enum, and expects one error for each in a fixed order.
TEST_F(kq_zovcompile, each_open_block_adds_one_error_in_order)
{
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    // The counter's address picks the array that goes with it. Each gets one 4-byte cell, which is
    // enough to count as an open block.
    for (int32_t *count : {&st.nbbrace, &st.nbifthen, &st.nbfor, &st.nbwhile, &st.nbdo}) {
        int32_t **cells = count == &st.nbbrace    ? &st.braces
                          : count == &st.nbifthen ? &st.ifthens
                          : count == &st.nbfor    ? &st.fors
                          : count == &st.nbwhile  ? &st.whiles
                                                  : &st.dos;
        kq_array_insertcellend(count, reinterpret_cast<void **>(cells), 4);
    }
    // function is an index, so 0 means that the first function is open; -1 stands for none.
    st.function = 0;
    st.locals = kq_xarray_newarray(16);
    // No cell is added here, unlike for groups: the existence of the selects array is already
    // taken as an open select.
    st.selects = kq_xarray_newarray(16);
    st.groups = kq_xarray_newarray(512);
    kq_xarray_insertcellend(st.groups);
    st.inenum = 1;
    EXPECT_EQ(kq_zov_compilecheckopenblocks("end(0)", 7), 9);
    EXPECT_EQ(st.nberror, 9);
    Lines messages;
    // An error prints three console lines, the message, "Line:" with the number and the source
    // line, so the messages stand at 0, 3, 6 and so on.
    for (size_t i = 0; i < capture.console.size(); i += 3)
        messages.push_back(capture.console[i]);
    EXPECT_EQ(messages, (Lines{"Error: '{' used without '}'", "Error: 'function' used without 'endfunction'",
                               "Error: 'if_then' used without 'endif'", "Error: 'select' used without 'endselect'",
                               "Error: 'for' used without 'next'", "Error: 'while' used without 'wend'",
                               "Error: 'do' used without 'loopwhile'", "Error: 'group' used without 'endgroup'",
                               "Error: 'enum' used without 'endenum'"}));
    // The check also frees the tables of the open blocks and clears their pointers, so nothing of
    // them is left to be reported or freed again.
    EXPECT_EQ(st.braces, nullptr);
    EXPECT_EQ(st.locals, nullptr);
    EXPECT_EQ(st.selects, nullptr);
    EXPECT_EQ(st.groups, nullptr);
    // The test closes the function and the enum itself. With the tables already gone nothing is
    // open any more, and the second check must return 0 and print nothing.
    st.function = -1;
    st.inenum = 0;
    capture.console.clear();
    EXPECT_EQ(kq_zov_compilecheckopenblocks("end(0)", 8), 0);
    EXPECT_TRUE(capture.console.empty());
}

// A row is a place in the keyword table and an id is what an instruction stores. They are equal
// except around rows 78 to 80: resetlinecounter is row 78 with id 80, group row 79 with id 78 and
// endgroup row 80 with id 79. Code that has a row must go through kq_zov_compilekeywordid before
// comparing it with an id.
TEST_F(kq_zovcompile, keyword_rows_ids_and_case_free_lookup)
{
    struct row {
        int row;
        const char *name;
        int id;
    };
    const row rows[] = {{0, "rem", 0},         {11, "end", 11},       {27, "add", 27},
                        {77, "callcfunction", 77}, {78, "resetlinecounter", 80}, {79, "group", 78},
                        {80, "endgroup", 79},  {81, "declarefunction", 81}, {109, "ifdef", 109},
                        {157, "endif", 157},   {171, "useclass", 171}, {172, "{", 172},
                        {173, "}", 173}};
    // Building the names a second time must leave the same number of names and the same rows, not
    // append a second set.
    for (int pass = 0; pass < 2; pass++) {
        kq_tstringarray *names = kq_zov_compilebuildkeywordnames();
        ASSERT_EQ(kq_stringarray_getnbstring(names), kq_zov_nbkeywordrow);
        for (const row &r : rows) {
            EXPECT_STREQ(kq_zov_compilekeywordname(r.row), r.name);
            EXPECT_EQ(kq_zov_compilekeywordid(r.row), r.id) << r.name;
            EXPECT_EQ(kq_zov_compilefindkeyword(r.name), r.row) << r.name;
        }
    }
    EXPECT_EQ(kq_zov_compilefindkeyword("MOV"), 20);
    EXPECT_EQ(kq_zov_compilefindkeyword("Function"), 82);
    EXPECT_EQ(kq_zov_compilefindkeyword("ElseIfNotXor_Then"), 155);
    EXPECT_EQ(kq_zov_compilefindkeyword("movx"), -1);
    // Rows run from 0 to 173; outside that range the name is null and the id is -1.
    EXPECT_EQ(kq_zov_compilekeywordname(174), nullptr);
    EXPECT_EQ(kq_zov_compilekeywordid(-1), -1);
    // Every row's name is found at its own row: no name repeats.
    for (int r = 0; r < kq_zov_nbkeywordrow; r++)
        EXPECT_EQ(kq_zov_compilefindkeyword(kq_zov_compilekeywordname(r)), r) << r;
    kq_zov_compilefreekeywordnames();
    // After the names are freed a lookup finds nothing rather than reading the old table, so the
    // names must be built again before the next search.
    EXPECT_EQ(kq_zov_compilefindkeyword("mov"), -1);
}

// Ties each table row to its functions, since the table is addressed by row number and one row
// inserted or left out would shift those behind it.
TEST_F(kq_zovcompile, every_row_has_its_compile_function_and_only_instructions_a_handler)
{
    const struct {
        int row;
        kq_tzovcompilefunction compile;
    } named[] = {
        {0, kq_zov_compilerem},        {1, kq_zov_compilenop},
        {9, kq_zov_compilereturn},     {20, kq_zov_compilemov},
        {23, kq_zov_compileor},        {77, kq_zov_compilecallcfunction},
        {79, kq_zov_compilegroup},     {82, kq_zov_compilefunction},
        {155, kq_zov_compileelseifnotxor_then}, {171, kq_zov_compileuseclass},
        {172, kq_zov_compilesymbol_openbrace},  {173, kq_zov_compilesymbol_closebrace},
    };
    for (const auto &n : named)
        EXPECT_EQ(ptr_tzovcompiler[n.row].compile, n.compile) << n.row;
    for (int row = 0; row < kq_zov_nbkeywordrow; row++) {
        const kq_tzovkeyword &k = ptr_tzovcompiler[row];
        EXPECT_NE(k.compile, nullptr) << row;
        // Exactly the rows 1 to 77 are instructions with something to run. Row 0, rem, and the
        // rows from 78 on do their work while compiling and have no execute function.
        EXPECT_EQ(k.execute != nullptr, row >= 1 && row <= 77) << row;
        EXPECT_EQ(k.id, kq_zov_compilekeywordid(row)) << row;
    }
    EXPECT_EQ(ptr_tzovcompiler[11].execute, kq_zov_execend);
    EXPECT_STREQ(ptr_tzovcompiler[98].name, "endstringblock");
}

struct StatementCase {
    const char *line;
    int result;
    const char *message; // first console line, null for none
};

// Calls rows directly through the table, without the loop of a pass around them. The directive
// rows answer "internal error" here, because the directive step takes those words before the table
// is reached. The order counts in one place: WIDTH has to be defined before it is undefined.
TEST_F(kq_zovcompile, statement_rows_answer_through_the_table)
{
    const StatementCase cases[] = {
        {"rem anything, at all", 1, nullptr},
        {"ifdef X", 0, "Error: 'ifdef', internal error"},
        {"ifndef X", 0, "Error: 'ifndef', internal error"},
        {"elsedef", 0, "Error: 'elsedef', internal error"},
        {"enddef", 0, "Error: 'enddef', internal error"},
        {"stringblock t", 0, "Error: 'stringblock', internal error"},
        {"endstringblock", 0, "Error: 'endstringblock', internal error"},
        {"endtemplate", 0, "Error: 'endtemplate', 'template' instruction missing"},
        {"endenum", 0, "Error: 'endenum', used without 'enum'"},
        {"function f", 0, "Error: 'function', function not declared."},
        {"next", 0, "Error: 'next', without for"},
        {"{ x", 0, "Error: '{', invalid argument"},
        {"} x", 0, "Error: }', invalid argument"},
        {"}", 0, "Error: '}', without '{'"},
        {"while a < b", 0, "Error: 'while', invalid argument"},
        {"define WIDTH,640", 1, nullptr},
        {"undefine WIDTH", 1, nullptr},
    };
    for (const StatementCase &c : cases) {
        capture.console.clear();
        char line[512];
        // The compile functions take a writable line, so the literal is copied into a buffer of
        // the size used for lines.
        std::strcpy(line, c.line);
        char word[512];
        // Field 0 is the keyword; in a line such as "{ x" that is the brace alone.
        kq_zov_getfield(word, line, 0);
        // Repeating this in each round is harmless, as a second build does not add names again,
        // and a lookup before the first build would find nothing.
        kq_zov_compilebuildkeywordnames();
        int row = kq_zov_compilefindkeyword(word);
        ASSERT_GE(row, 0) << c.line;
        // These rows append no instruction, so a null class is enough; the 7 is the line number
        // the message has to repeat.
        EXPECT_EQ(ptr_tzovcompiler[row].compile(nullptr, line, 7), c.result) << c.line;
        if (c.message == nullptr) {
            EXPECT_EQ(capture.console, Lines{}) << c.line;
            continue;
        }
        EXPECT_EQ(capture.console, (Lines{c.message, "Line:7", c.line})) << c.line;
    }
    kq_zov_compilefreekeywordnames();
}

// One operand in a form that can be compared and printed: its text, the type code of the member it
// names, or 0 without one, and that member's offset.
struct EncodedOperand {
    std::string text;
    int type;
    int offset;
};

// Adds a class that is filled by single calls instead of by a pass. It is never listed in the
// container, so its parts are freed here one by one and not by kq_zov_free.
class kq_zovencode : public kq_zovcompile {
protected:
    void TearDown() override
    {
        // Outside a pass each instruction has an operand block of its own, so the blocks go before
        // the array that holds their pointers. An instruction without operands has a null pointer.
        for (int i = 0; i < cls.nbinstruction; i++)
            if (cls.instructions[i].operand != nullptr)
                kq_mem_dealloc(cls.instructions[i].operand);
        kq_array_free(&cls.nbinstruction, reinterpret_cast<void **>(&cls.instructions));
        if (cls.symbols != nullptr)
            kq_stringarray_free(cls.symbols);
        kq_tzovcontainer &c = ptr_tzovcontainer;
        // The registers and variables added by a test are in the global container and would
        // otherwise still be there for the next test, shifting its indexes.
        kq_array_free(&c.nbvariable, reinterpret_cast<void **>(&c.variables));
        if (c.variablenames != nullptr)
            kq_stringarray_free(c.variablenames);
        c.variablenames = nullptr;
        kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
        if (st.membernames != nullptr)
            kq_stringarray_free(st.membernames);
        st.membernames = nullptr;
        if (st.types != nullptr) {
            // Each type owns its table of members, which can only be reached through the type's
            // cell, so the members must be freed before the types.
            for (int i = 0; i < kq_xarray_getnbcell(st.types); i++)
                kq_xarray_free(static_cast<kq_tzovtype *>(kq_xarray_getcell(st.types, i, 0))->members);
            kq_xarray_free(st.types);
        }
        st.types = nullptr;
        kq_zovcompile::TearDown();
    }
    // Reads the operands of one instruction back into comparable form and checks their symbols on
    // the way.
    std::vector<EncodedOperand> operands(int address)
    {
        std::vector<EncodedOperand> r;
        const kq_tzovinstruction &ins = cls.instructions[address];
        for (int k = 0; k < ins.nboperand; k++) {
            const kq_tzovoperand &op = ins.operand[k];
            // A symbol carries the address of its instruction and the position of the operand in
            // it. That can only hold if each operand has a symbol of its own, even where the same
            // text, such as $d1, occurs twice.
            EXPECT_EQ(kq_stringarray_getuservalue(cls.symbols, op.symbol), address);
            EXPECT_EQ(kq_stringarray_getuserid(cls.symbols, op.symbol), k);
            r.push_back({kq_stringarray_getstring(cls.symbols, op.symbol), op.membertype, op.memberoffset});
        }
        return r;
    }
    // Zeroed, because the counts and pointers in it tell the appending functions that nothing has
    // been made yet.
    kq_tzov cls{};
};

// GoogleTest needs this and the stream operator below to compare vectors of operands and to print
// them on a mismatch. It finds them because they stand in the same namespace as EncodedOperand.
bool operator==(const EncodedOperand &a, const EncodedOperand &b)
{
    return a.text == b.text && a.type == b.type && a.offset == b.offset;
}

std::ostream &operator<<(std::ostream &o, const EncodedOperand &a)
{
    return o << a.text << "/" << a.type << "/" << a.offset;
}

// The 384 registers are 128 groups in the order $d, $f, $a, so register n of a group has index 3n,
// 3n + 1 or 3n + 2. $f5 is 3 * 5 + 1 = 16 and $a127 is 3 * 127 + 2 = 383, which leaves 384 as the
// index of the first variable of a script.
TEST_F(kq_zovencode, registers_are_in_groups_of_three)
{
    EXPECT_EQ(kq_zov_compileaddregisters(), 384);
    kq_tzovcontainer &c = ptr_tzovcontainer;
    ASSERT_EQ(c.nbvariable, 384);
    EXPECT_STREQ(kq_stringarray_getstring(c.variablenames, 16), "$f5");
    EXPECT_EQ(c.variables[16].type, kq_zov_typefloat);
    EXPECT_STREQ(kq_stringarray_getstring(c.variablenames, 0), "$d0");
    EXPECT_STREQ(kq_stringarray_getstring(c.variablenames, 383), "$a127");
    EXPECT_EQ(c.variables[383].type, kq_zov_typelong);
    EXPECT_EQ(kq_zov_compileaddint("total"), 384);
}

// Shows what is left of an operand after encoding: a define gives its value, a member reference is
// split into variable, type and offset, and a "const::" prefix is dropped.
TEST_F(kq_zovencode, operands_keep_their_text_member_and_position)
{
    kq_zov_compileaddregisters();
    kq_zov_compileaddint("x");
    // A type with the member health (int16 at offset 6) and one of a user
    // type (code 15), stored as 3.
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    st.types = kq_xarray_newarray(sizeof(kq_tzovtype));
    auto *type = static_cast<kq_tzovtype *>(kq_xarray_insertcellend(st.types));
    type->members = kq_xarray_newarray(sizeof(kq_tzovmember));
    *static_cast<kq_tzovmember *>(kq_xarray_insertcellend(type->members)) = {0, kq_zov_memberint16, 2, 6};
    *static_cast<kq_tzovmember *>(kq_xarray_insertcellend(type->members)) = {1, 15, 16, 8};
    st.membernames = kq_stringarray_new();
    kq_stringarray_usehashlist(st.membernames, 1);
    for (const char *m : {"health", "pos"}) {
        int e = kq_stringarray_insertstring(st.membernames, m);
        // The name of a member leads to its description through two numbers: 0, the index of the
        // only type here, and e, which is also the member's position in that type.
        kq_stringarray_setuservalue(st.membernames, e, 0);
        kq_stringarray_setuserid(st.membernames, e, e);
    }
    define("TWO", "2");
    st.linecounter = 12;
    // This is the number that comes back as docline below, the place in the source document, kept
    // apart from the line used in messages.
    st.sourceline = 30;
    char l0[] = "add $d1,TWO";
    char l1[] = "mov x.health,-1.5";
    char l2[] = "mov x.pos,const::later";
    char l3[] = "mov const::string::a.b,x.nothing";
    EXPECT_EQ(kq_zov_compileaddinstruction(&cls, l0, 27, 2, 12), 1);
    EXPECT_EQ(kq_zov_compileaddinstruction(&cls, l1, 20, 2, 13), 1);
    // const::later is defined nowhere at this point and is still accepted, so a label may be used
    // before the line that sets it.
    EXPECT_EQ(kq_zov_compileaddinstruction(&cls, l2, 20, 2, 14), 1);
    // An unknown member is undefined; the text is cut all the same.
    EXPECT_EQ(kq_zov_compileaddinstruction(&cls, l3, 20, 2, 15), 0);
    // The refused line l3 has been appended as well: a return of 0 reports the error but does not
    // take the instruction away.
    ASSERT_EQ(cls.nbinstruction, 4);
    EXPECT_EQ(cls.instructions[0].id, 27);
    EXPECT_EQ(cls.instructions[0].line, 12);
    EXPECT_EQ(cls.instructions[0].docline, 30);
    EXPECT_EQ(cls.instructions[0].handler, nullptr);
    EXPECT_EQ(operands(0), (std::vector<EncodedOperand>{{"$d1", 0, 0}, {"2", 0, 0}}));
    EXPECT_EQ(operands(1), (std::vector<EncodedOperand>{{"x", kq_zov_memberint16, 6}, {"-1.5", 0, 0}}));
    EXPECT_EQ(operands(2), (std::vector<EncodedOperand>{{"x", kq_zov_memberlongvoid, 8}, {"later", 0, 0}}));
    // The text behind "const::" keeps its dot, as it is one name and not a member reference, while
    // x.nothing is cut at the dot and left with type and offset 0.
    EXPECT_EQ(operands(3), (std::vector<EncodedOperand>{{"string::a.b", 0, 0}, {"x", 0, 0}}));
    EXPECT_EQ(capture.console, (Lines{"Error: Argument undefined: const::string::a.b", "Line:15", l3,
                                      "Error: Argument undefined: x.nothing", "Line:15", l3}));
}

// Keeps the instruction and both operands in spite of the error, so the addresses of the
// instructions that follow stay the same and later errors can still be found.
TEST_F(kq_zovencode, an_undefined_argument_is_reported_as_written_and_encoding_goes_on)
{
    char line[] = "mov nowhere, 3";
    EXPECT_EQ(kq_zov_compileaddinstruction(&cls, line, 20, 2, 9), 0);
    ASSERT_EQ(cls.nbinstruction, 1);
    EXPECT_EQ(operands(0), (std::vector<EncodedOperand>{{"nowhere", 0, 0}, {"3", 0, 0}}));
    ASSERT_FALSE(capture.console.empty());
    EXPECT_EQ(capture.console[0], "Error: Argument undefined: nowhere");
    char none[] = "end";
    EXPECT_EQ(kq_zov_compileaddinstruction(&cls, none, 11, 0, 10), 1);
    // With no operands nothing is allocated and the pointer stays null, which code that walks or
    // frees operands has to allow for.
    EXPECT_EQ(cls.instructions[1].operand, nullptr);
}

// The waiting macro lines can grow at both ends. Pushing A and then B gives B, A, and adding C
// puts it behind them, so they come out as B, A, C. The pop returns 0 as long as it had a line to
// give.
TEST_F(kq_zovencode, push_goes_on_top_add_at_the_bottom)
{
    kq_zov_compilepushmacroinstruction("A");
    kq_zov_compilepushmacroinstruction("B");
    kq_zov_compileaddmacroinstruction("C");
    Lines got;
    char out[512];
    while (kq_zov_compilepopmacroinstruction(out) == 0)
        got.push_back(out);
    EXPECT_EQ(got, (Lines{"B", "A", "C"}));
}

struct RowCase {
    const char *line;
    int result;       // 1 compiled, 0 refused
    int nboperand;    // operands of the appended instruction, -1 for none appended
    const char *message;
};

// Each row fixes how many fields it takes and how many operands it stores, and the two may differ:
// abs takes one field and stores two operands, nop and ret ignore what follows, and return without
// a value stores one.
TEST_F(kq_zovencode, instruction_rows_take_their_exact_field_counts)
{
    kq_zov_compileaddregisters();
    kq_zov_compileaddint("x");
    kq_zov_compileaddint("y");
    kq_zov_compileaddint("z");
    kq_zov_compilebuildkeywordnames();
    const RowCase cases[] = {
        {"add $d1,2", 1, 2, nullptr},
        {"ADD x,y", 1, 2, nullptr},
        {"add x", 0, -1, "Error: 'add', invalid argument"},
        {"add x,y,z", 0, -1, "Error: 'add', invalid argument"},
        {"abs x", 1, 2, nullptr},
        {"sqrt x", 1, 2, nullptr},
        {"abs x,y", 0, -1, "Error: 'abs', invalid argument"},
        {"nop what, ever ; x", 1, 0, nullptr},
        {"ret 1,2,3", 1, 0, nullptr},
        {"goto", 0, -1, "Error: 'goto', label does not exist"},
        {"gosub a,b", 0, -1, "Error: 'gosub', label does not exist"},
        {"breakpoint", 1, 0, nullptr},
        {"breakpoint x", 0, -1, "Error: 'breakpoint', invalid argument"},
        {"pokeint8 x,1,2", 1, 3, nullptr},
        {"casttovoid x,y", 0, -1, "Error: 'casttovoid', invalid argument"},
        {"ifnotxor x,y", 0, -1, "Error: 'ifnotxor', invalid argument"},
        {"end 0", 1, 1, nullptr},
        {"return", 1, 1, nullptr},
        {"return a,b", 0, -1, "Error: 'return', invalid argument"},
    };
    for (const RowCase &c : cases) {
        char line[512];
        std::strcpy(line, c.line);
        char word[512];
        kq_zov_getfield(word, line, 0);
        int row = kq_zov_compilefindkeyword(word);
        ASSERT_GE(row, 0) << c.line;
        // A row refused for its field count must append nothing, unlike an undefined argument,
        // which leaves its instruction in place. The count before the call shows the difference.
        int before = cls.nbinstruction;
        capture.console.clear();
        EXPECT_EQ(kq_zov_compileinstructionrow(&cls, line, row, 5), c.result) << c.line;
        if (c.nboperand < 0) {
            EXPECT_EQ(cls.nbinstruction, before) << c.line;
        } else {
            ASSERT_EQ(cls.nbinstruction, before + 1) << c.line;
            EXPECT_EQ(cls.instructions[before].id, kq_zov_compilekeywordid(row)) << c.line;
            EXPECT_EQ(cls.instructions[before].nboperand, c.nboperand) << c.line;
        }
        if (c.message != nullptr)
            EXPECT_EQ(capture.console, (Lines{c.message, "Line:5", c.line})) << c.line;
        else
            EXPECT_EQ(capture.console, Lines{}) << c.line;
    }
    EXPECT_EQ(cls.instructions[0].id, 27);
    // Instruction 2 is "abs x", the third line that compiled, since the refused ones took no
    // address. Its second operand is there with an empty text.
    EXPECT_EQ(operands(2), (std::vector<EncodedOperand>{{"x", 0, 0}, {"", 0, 0}}));
    EXPECT_NE(ptr_tzovcontainer.compile.functionflags & 1u, 0u);
    kq_zov_compilefreekeywordnames();
}

// In a function with locals a return is not an instruction at once. It queues two lines, one that
// stores the result in register 0 and one that jumps to the function's end label, so that leaving
// goes through one place.
TEST_F(kq_zovencode, return_with_locals_queues_the_result_and_the_jump)
{
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    st.functionnames = kq_stringarray_new();
    kq_stringarray_insertstring(st.functionnames, "first");
    // area gets index 1, behind first, so the label const::area@end proves that the name is taken
    // from the current function and not from the first entry.
    st.function = kq_stringarray_insertstring(st.functionnames, "area");
    st.locals = kq_xarray_newarray(sizeof(kq_tzovlocal));
    // One cell is enough to make this a function with locals; its content plays no part here.
    kq_xarray_insertcellend(st.locals);
    define("FIVE", "5");
    char l0[] = "return FIVE";
    char l1[] = "return";
    EXPECT_EQ(kq_zov_compilereturn(&cls, l0, 3), 1);
    EXPECT_EQ(cls.nbinstruction, 0);
    char out[512];
    Lines got;
    // Emptying the queue also keeps these two lines from mixing with those of the second return,
    // which has no value and therefore queues a 0.
    while (kq_zov_compilepopmacroinstruction(out) == 0)
        got.push_back(out);
    EXPECT_EQ(got, (Lines{"setreg 0,5", "goto const::area@end"}));
    EXPECT_EQ(kq_zov_compilereturn(&cls, l1, 4), 1);
    got.clear();
    while (kq_zov_compilepopmacroinstruction(out) == 0)
        got.push_back(out);
    EXPECT_EQ(got, (Lines{"setreg 0,0", "goto const::area@end"}));
    // The test made these tables itself and takes them down before the fixture ends; -1 puts the
    // state back to being outside any function.
    kq_xarray_free(st.locals);
    st.locals = nullptr;
    kq_stringarray_free(st.functionnames);
    st.functionnames = nullptr;
    st.function = -1;
}

// Fixture for whole passes. A test may leave the class unfinished in container.compiling, finish
// it, or compile several documents into the same one.
class kq_zovprecompile : public kq_zovcompile {
protected:
    void TearDown() override
    {
        // The finishing step frees the compile's tables; its class goes with
        // the last reference, the registers and stacks with the last class.
        kq_testzovcompile_finish();
        kq_zovcompile::TearDown();
    }
    static kq_twbtexteditor *document(const Lines &text)
    {
        return kq_testdocument_new(text);
    }
    // Runs one pass and returns its result, 1 without errors and 0 with any counted so far. The
    // class stays in container.compiling, so a further call adds to it.
    int compile(const Lines &text)
    {
        kq_twbtexteditor *doc = document(text);
        int r = kq_zov_precompile(doc);
        kq_winbox_texteditorfree(doc);
        // The state still points to the document just freed; clearing it keeps later steps from
        // reading it.
        ptr_tzovcontainer.compile.document = nullptr;
        return r;
    }
};

// A pass closes with an end(0) of its own, so even an empty text gives a class that can run: one
// instruction with id 11 and the operand "0". The registers and both stacks are set up by the pass
// too.
TEST_F(kq_zovprecompile, an_empty_document_gives_one_end_instruction)
{
    EXPECT_EQ(compile({}), 1);
    kq_tzov *cls = ptr_tzovcontainer.compiling;
    ASSERT_NE(cls, nullptr);
    EXPECT_STREQ(cls->name, "undefinedclass");
    ASSERT_EQ(cls->nbinstruction, 1);
    EXPECT_EQ(cls->instructions[0].id, 11);
    ASSERT_EQ(cls->instructions[0].nboperand, 1);
    EXPECT_STREQ(kq_stringarray_getstring(cls->symbols, cls->instructions[0].operand[0].symbol), "0");
    EXPECT_EQ(ptr_tzovcontainer.nbvariable, 384);
    EXPECT_EQ(ptr_tzovcontainer.stackcapacity, 256);
    EXPECT_EQ(ptr_tzovcontainer.stackdatacapacity, 256);
    EXPECT_EQ(capture.console, Lines{});
}

// The colon splits the second line in two, which makes three instructions before the unknown word.
// That word ends the pass, so the last mov is never reached, but end(0) is still appended: 3 + 1 =
// 4.
TEST_F(kq_zovprecompile, lines_compile_and_an_unknown_word_ends_the_pass)
{
    EXPECT_EQ(compile({"mov $d1,2", "MOV $d2,$d1 : add $d2,sizeof::long", "frobnicate 3", "mov $d3,1"}), 0);
    kq_tzov *cls = ptr_tzovcontainer.compiling;
    ASSERT_NE(cls, nullptr);
    ASSERT_EQ(cls->nbinstruction, 4);
    EXPECT_EQ(cls->instructions[2].id, 27);
    EXPECT_STREQ(kq_stringarray_getstring(cls->symbols, cls->instructions[2].operand[1].symbol), "8");
    EXPECT_EQ(cls->instructions[3].id, 11);
    EXPECT_EQ(ptr_tzovcontainer.compile.nberror, 1);
    ASSERT_FALSE(capture.console.empty());
    EXPECT_EQ(capture.console[0], "Error: Syntax error");
    EXPECT_EQ(ptr_tzovcontainer.compile.lastkeyword, 20);
}

TEST_F(kq_zovprecompile, the_101st_error_stops_the_pass)
{
    Lines text(150, "add x");
    EXPECT_EQ(compile(text), 0);
    EXPECT_EQ(ptr_tzovcontainer.compile.nberror, 101);
    EXPECT_EQ(ptr_tzovcontainer.compiling->nbinstruction, 1);
    EXPECT_EQ(ptr_tzovcontainer.compile.linecounter, 103); // 102 lines read, then end(0)
}

// Includes without a pass under way, so a class is begun for it; the result holds the file's add
// followed by an end.
TEST_F(kq_zovprecompile, include_compiles_a_file_into_the_class_under_way)
{
    const std::string b = "add $d1,2\n";
    kq_filememory_directinstall("b.zov", b.data(), static_cast<int>(b.size()));
    EXPECT_EQ(kq_zov_includezov("b.zov"), 0);
    kq_tzov *cls = ptr_tzovcontainer.compiling;
    ASSERT_NE(cls, nullptr);
    ASSERT_EQ(cls->nbinstruction, 2);
    EXPECT_EQ(cls->instructions[0].id, 27);
    EXPECT_EQ(cls->instructions[1].id, 11);
    EXPECT_EQ(ptr_tzovcontainer.compile.nberror, 0);
    EXPECT_EQ(capture.console, (Lines{"", "Including:\"b.zov\"..."}));
    capture.console.clear();
    // The return value is 0 for a missing file just as for a good one. Only nberror and the
    // console show the failure.
    EXPECT_EQ(kq_zov_includezov("gone.zov"), 0);
    EXPECT_EQ(ptr_tzovcontainer.compile.nberror, 1);
    EXPECT_EQ(capture.console, (Lines{"Including:\"gone.zov\"...", "Error, file not found:gone.zov"}));
    kq_filememory_uninstall("b.zov");
}

TEST_F(kq_zovprecompile, statements_compile_through_their_rows)
{
    EXPECT_EQ(compile({"define WIDTH,640", "rem mov $d9,1", "enum 3", "endenum", "resetlinecounter 100",
                       "mov $d1,WIDTH", "import tolvenarkq.kq_str", "function f", "mov $d2,1"}),
              0);
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    kq_tzov *cls = ptr_tzovcontainer.compiling;
    ASSERT_NE(cls, nullptr);
    ASSERT_EQ(cls->nbinstruction, 3); // the two movs and end(0)
    EXPECT_STREQ(kq_stringarray_getstring(cls->symbols, cls->instructions[0].operand[1].symbol), "640");
    EXPECT_EQ(cls->instructions[0].line, 101);
    ASSERT_NE(cls->imports, nullptr);
    EXPECT_STREQ(kq_stringarray_getstring(cls->imports, 0), "tolvenarkq.kq_str");
    // The refused row counts one error and the pass goes on.
    EXPECT_EQ(st.nberror, 1);
    EXPECT_EQ(capture.console, (Lines{"Error: 'function', function not declared.", "Line:103", "function f"}));
    EXPECT_EQ(st.lastkeyword, 20);
    // This text has no error, yet the result is 0: the error of the first pass is still counted,
    // as nberror is not cleared between passes into one class.
    EXPECT_EQ(compile({"resetlinecounter 5"}), 0);
    // The state keeps the id, 80, and not the row, 78, of the keyword.
    EXPECT_EQ(st.lastkeyword, 80);
    // A define taken back and given again in the hashed names of a pass.
    EXPECT_EQ(compile({"define A,1", "undefine A", "define A,2", "mov $d1,A"}), 0);
    EXPECT_EQ(st.nberror, 1);
    // Each pass appended its own end(0): the two movs are 0 and 1, the ends of the first and
    // second pass 2 and 3, so this mov is 4. Its operand is 2, the value given after the undefine,
    // not the old 1.
    EXPECT_STREQ(kq_stringarray_getstring(cls->symbols, cls->instructions[4].operand[1].symbol), "2");
}

// The start counts tell a pass which entries were there before it. They are taken before the pass
// adds anything, so the first pass records 0 although it brings in the built-in defines.
TEST_F(kq_zovprecompile, each_pass_records_what_existed_before_it)
{
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    EXPECT_EQ(compile({"define A,1", "classtype tank,handle"}), 1);
    EXPECT_EQ(st.nbdefinestart, 0);
    EXPECT_EQ(st.nbclasstypestart, 0);
    // The built-in defines came with the first pass.
    EXPECT_EQ(compile({"define B,2", "mov $d1,A"}), 1);
    // The 21 built-in names and A make 22; B, defined in this pass, is not included.
    EXPECT_EQ(st.nbdefinestart, 22);
    EXPECT_EQ(st.nbclasstypestart, 1);
    EXPECT_EQ(st.nbconststart, 0);
    EXPECT_EQ(st.nbtypestart, 0);
    EXPECT_EQ(st.nbuseclassstart, 0);
    for (kq_tstringarray *t : {st.functionnames, st.templatenames, st.typenames, st.sizenames, st.membernames,
                               st.useclassnames, st.classtypevalues})
        EXPECT_NE(t, nullptr);
    EXPECT_NE(st.types, nullptr);
    EXPECT_EQ(st.function, -1);
    EXPECT_EQ(st.nextint, 64);
    EXPECT_EQ(st.currenttype, -1);
    // Each pass numbers its own lines and its source lines.
    EXPECT_EQ(st.linecounter, 3);
    EXPECT_EQ(st.sourceline, 3);
    EXPECT_EQ(ptr_tzovcontainer.compiling->instructions[1].docline, 2);
}

// The kept source has one line for each statement the pass read, not for each line written: the
// text before the colon stands alone, with its trailing blank. A further pass replaces the source
// rather than adding to it.
TEST_F(kq_zovprecompile, debug_mode_keeps_the_source_of_the_last_pass)
{
    kq_sys_setdebugmode(1);
    EXPECT_EQ(compile({"mov $d1,1 : add $d1,2", "nop"}), 1);
    kq_tzov *cls = ptr_tzovcontainer.compiling;
    ASSERT_NE(cls->source, nullptr);
    ASSERT_EQ(kq_winbox_texteditorgetnbline(cls->source), 2);
    char *text = nullptr;
    kq_winbox_texteditorgetline(cls->source, &text, nullptr, nullptr, 0);
    EXPECT_STREQ(text, "mov $d1,1 ");
    kq_winbox_texteditorgetline(cls->source, &text, nullptr, nullptr, 1);
    EXPECT_STREQ(text, "nop");
    EXPECT_EQ(compile({"nop"}), 1);
    EXPECT_EQ(kq_winbox_texteditorgetnbline(cls->source), 1);
    // The debug level is global, so it has to be put back or later tests would compile at level 1.
    kq_sys_setdebugmode(kq_sys_debugdefault);
}

// Finishing moves the operands into one block, and each instruction points to its share: mov takes
// 0 and 1, nop has none and stays null, add starts at 2 and end at 4, five in all. The class is
// then listed and is the only member of its own link group.
TEST_F(kq_zovprecompile, finishing_lists_the_class_with_one_operand_block_and_a_group)
{
    EXPECT_EQ(compile({"mov $d1,2", "nop", "add $d1,$d2"}), 1);
    kq_tzov *cls = kq_zov_finishprecompilation();
    ASSERT_NE(cls, nullptr);
    kq_tzovcontainer &c = ptr_tzovcontainer;
    EXPECT_EQ(c.compiling, nullptr);
    ASSERT_EQ(kq_zov_getnbclass(), 1);
    EXPECT_EQ(kq_zov_getindexedclass(0), cls);
    EXPECT_EQ(kq_zov_getnblink(cls), 1);
    EXPECT_EQ(kq_zov_getlink(cls, 0), cls);
    ASSERT_EQ(cls->nbinstruction, 4);
    ASSERT_NE(cls->operandblock, nullptr);
    EXPECT_EQ(cls->instructions[0].operand, cls->operandblock);
    EXPECT_EQ(cls->instructions[1].operand, nullptr);
    EXPECT_EQ(cls->instructions[2].operand, cls->operandblock + 2);
    EXPECT_EQ(cls->instructions[3].operand, cls->operandblock + 4);
    const char *texts[] = {"$d1", "2", "$d1", "$d2", "0"};
    for (int k = 0; k < 5; k++)
        EXPECT_STREQ(kq_stringarray_getstring(cls->symbols, cls->operandblock[k].symbol), texts[k]) << k;
    // The compile fields are back to their start.
    kq_tzovcompilestate &st = c.compile;
    EXPECT_EQ(st.definenames, nullptr);
    EXPECT_EQ(st.constnames, nullptr);
    EXPECT_EQ(st.types, nullptr);
    EXPECT_EQ(st.keywordnames, nullptr);
    EXPECT_EQ(st.document, nullptr);
    EXPECT_EQ(st.linecounter, 0);
    // With nothing being compiled the finishing step has no class to give and returns null.
    EXPECT_EQ(kq_zov_finishprecompilation(), nullptr);
    // A second owner keeps the class through one release.
    kq_zov_addref(cls);
    kq_zov_free(cls);
    EXPECT_EQ(kq_zov_getnbclass(), 1);
    // The second release drops the last reference. As this was also the last class, the registers,
    // variable names and stacks go with it.
    kq_zov_free(cls);
    EXPECT_EQ(kq_zov_getnbclass(), 0);
    EXPECT_EQ(c.nblinkgroup, 0);
    EXPECT_EQ(c.nbvariable, 0);
    EXPECT_EQ(c.variablenames, nullptr);
    EXPECT_EQ(c.stack, nullptr);
}

// The operand pool becomes the class's block as it is only while the
// instructions take its operands in address order without a gap; operands
// out of that order, or one left out, are packed into a block of their own.
TEST_F(kq_zovprecompile, the_pool_is_kept_as_the_block_only_in_address_order_without_a_gap)
{
    // keep leaves the instructions alone, swap puts the operands out of address order, and gap
    // leaves one pool entry unused.
    enum { keep, swap, gap };
    for (int change : {keep, swap, gap}) {
        SCOPED_TRACE(change);
        ASSERT_EQ(compile({"mov $d1,2", "add $d3,$d4", "neg $d5"}), 1);
        kq_tzov *c = ptr_tzovcontainer.compiling;
        ASSERT_EQ(c->nbinstruction, 4);
        kq_tzovoperand *pool = c->operandblock;
        // The mov and the add both have two operands, so exchanging the pointers keeps the counts
        // right and changes only the order.
        if (change == swap)
            std::swap(c->instructions[0].operand, c->instructions[1].operand);
        // The add now ends after $d3, which leaves the place of $d4 as a hole in front of the
        // operands of neg.
        if (change == gap)
            c->instructions[1].nboperand = 1;
        // The expected texts are read in instruction order before finishing, because the pool they
        // are read from may be replaced by that step.
        std::vector<std::string> want;
        for (int i = 0; i < c->nbinstruction; i++)
            for (int k = 0; k < c->instructions[i].nboperand; k++)
                want.push_back(kq_stringarray_getstring(c->symbols, c->instructions[i].operand[k].symbol));
        c = kq_zov_finishprecompilation();
        ASSERT_NE(c, nullptr);
        std::vector<std::string> got;
        int at = 0;
        for (int i = 0; i < c->nbinstruction; i++) {
            if (c->instructions[i].nboperand > 0) {
                EXPECT_EQ(c->instructions[i].operand, c->operandblock + at) << i;
            }
            // at is the sum of the operand counts so far and thus the place where the next
            // instruction's operands must begin if the block has no holes.
            at += c->instructions[i].nboperand;
        }
        for (int k = 0; k < at; k++)
            got.push_back(kq_stringarray_getstring(c->symbols, c->operandblock[k].symbol));
        EXPECT_EQ(got, want);
        EXPECT_EQ(c->operandblock == pool, change == keep);
        kq_zov_free(c);
    }
}

// Neither a class without instructions nor one whose instructions have no operands gets a block.
// The instructions are a local array, so this class must not be passed to kq_zov_free.
TEST_F(kq_zovprecompile, operand_block_stays_null_without_operands)
{
    kq_tzov cls{};
    EXPECT_EQ(kq_zov_compilestockparam(&cls), 0);
    kq_tzovinstruction code[2]{};
    cls.instructions = code;
    cls.nbinstruction = 2;
    EXPECT_EQ(kq_zov_compilestockparam(&cls), 0);
    EXPECT_EQ(cls.operandblock, nullptr);
}

// A compile with errors gives no class, and finishing also clears the registers, link groups and
// waiting macro lines, so the next compile starts from nothing.
TEST_F(kq_zovprecompile, the_101st_error_leaves_nothing_behind_the_finishing_step)
{
    EXPECT_EQ(compile(Lines(150, "add x")), 0);
    EXPECT_EQ(ptr_tzovcontainer.compile.nberror, 101);
    EXPECT_EQ(kq_zov_finishprecompilation(), nullptr);
    kq_tzovcontainer &c = ptr_tzovcontainer;
    EXPECT_EQ(kq_zov_getnbclass(), 0);
    EXPECT_EQ(c.nblinkgroup, 0);
    EXPECT_EQ(c.compiling, nullptr);
    EXPECT_EQ(c.nbvariable, 0);
    EXPECT_EQ(c.compile.nbmacro, 0);
    // The count stays readable until the next compile.
    EXPECT_EQ(kq_zov_getnberrorfound(), 101);
}

// Opens a type by hand, as a type statement without its end would. Finishing has to count this as
// an error and refuse the class although the pass itself had returned 1.
TEST_F(kq_zovprecompile, an_open_type_fails_the_finishing_step)
{
    EXPECT_EQ(compile({"nop"}), 1);
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    auto *type = static_cast<kq_tzovtype *>(kq_xarray_insertcellend(st.types));
    // The new cell is filled in before finishing, since that step frees the types and their
    // members; a null table means there are none.
    type->size = 0;
    type->members = nullptr;
    st.currenttype = 0;
    capture.console.clear();
    EXPECT_EQ(kq_zov_finishprecompilation(), nullptr);
    EXPECT_EQ(capture.console, (Lines{"Error: 'type' used without 'endtype'", "Line:2", ""}));
    EXPECT_EQ(st.nberror, 1);
    EXPECT_EQ(st.currenttype, -1);
}

// Release callback for the next test; value points to the counter that shows how often it was
// called.
void kq_countrelease(void *value)
{
    ++*static_cast<int *>(value);
}

// Variables of all classes share one table, so releasing a class closes its gaps and the other
// classes must have their stored indexes moved. Here a::x, b::p, a::y and b::q start at 384 to
// 387; without 384 and 386, b::p moves down to 384 and b::q to 385.
TEST_F(kq_zovprecompile, release_moves_the_later_variables_down)
{
    kq_tzovcontainer &c = ptr_tzovcontainer;
    EXPECT_EQ(compile({}), 1);
    kq_tzov *a = kq_zov_finishprecompilation();
    EXPECT_EQ(compile({}), 1);
    kq_tzov *b = kq_zov_finishprecompilation();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Gives a class a variable as a compile would: the entry goes into the shared table and its
    // index into the class's own list, which is what the release goes by.
    auto own = [](kq_tzov *cls, const char *name, int value) {
        int v = kq_zov_compileaddint(name);
        kq_zov_setvariableint(v, value);
        *static_cast<int32_t *>(kq_array_insertcellend(&cls->nbvariable, reinterpret_cast<void **>(&cls->variables),
                                                      sizeof(int32_t))) = v;
    };
    own(a, "a::x", 1);
    own(b, "b::p", 2);
    own(a, "a::y", 3);
    own(b, "b::q", 4);
    int released = 0;
    kq_zov_setparentclass(a, &released, kq_countrelease);
    kq_zov_free(a);
    EXPECT_EQ(released, 1);
    // The 384 registers stay while a class is left, plus the two variables of b. The values must
    // move together with the names.
    ASSERT_EQ(c.nbvariable, 386);
    ASSERT_EQ(b->nbvariable, 2);
    EXPECT_EQ(b->variables[0], 384);
    EXPECT_EQ(b->variables[1], 385);
    EXPECT_STREQ(kq_zov_getvariablename(384), "b::p");
    EXPECT_STREQ(kq_zov_getvariablename(385), "b::q");
    EXPECT_EQ(kq_zov_getvariableint(384), 2);
    EXPECT_EQ(kq_zov_getvariableint(385), 4);
    EXPECT_EQ(kq_zov_getnblink(b), 1);
    EXPECT_EQ(c.nblinkgroup, 1);
    kq_zov_free(b);
    // With the last class gone the registers are released too.
    EXPECT_EQ(c.nbvariable, 0);
}

// The included file is compiled in place into the same class, so there is one mov, one add and a
// single end, and only one class is listed. A missing file and a file with an error both return
// null and leave no class behind.
TEST_F(kq_zovprecompile, compile_of_a_file_name)
{
    const std::string a = "mov $d1,2\ninclude \"b.zov\"\n";
    const std::string b = "add $d1,3\n";
    kq_filememory_directinstall("a.zov", a.data(), static_cast<int>(a.size()));
    kq_filememory_directinstall("b.zov", b.data(), static_cast<int>(b.size()));
    kq_tzov *cls = kq_zov_compile("a.zov");
    ASSERT_NE(cls, nullptr);
    ASSERT_EQ(cls->nbinstruction, 3);
    EXPECT_EQ(cls->instructions[0].id, 20);
    EXPECT_EQ(cls->instructions[1].id, 27);
    EXPECT_EQ(cls->instructions[2].id, 11);
    EXPECT_EQ(kq_zov_getnbclass(), 1);
    kq_zov_free(cls);
    EXPECT_EQ(kq_zov_compile("gone.zov"), nullptr);
    const std::string bad = "mov $d1\n";
    kq_filememory_directinstall("bad.zov", bad.data(), static_cast<int>(bad.size()));
    EXPECT_EQ(kq_zov_compile("bad.zov"), nullptr);
    EXPECT_EQ(kq_zov_getnbclass(), 0);
    for (const char *name : {"a.zov", "b.zov", "bad.zov"})
        kq_filememory_uninstall(name);
}

// Compiles 10000 blank lines and then tail as "long.zov" at the debug
// level; grown is how far the heap's peak rose.
kq_tzov *kq_zovcompile_compilelong(int level, const char *tail, unsigned *grown)
{
    // The level and the installed file are left as they are set here, so that the caller can still
    // look at the class; the caller has to free the class, uninstall long.zov and restore the
    // level.
    kq_sys_setdebugmode(level);
    const std::string text = std::string(10000, '\n') + tail;
    kq_filememory_directinstall("long.zov", text.data(), static_cast<int>(text.size()));
    // Read after the file is installed, so that only the compile is measured. The figure is a
    // peak: memory that stays below an earlier peak does not show in the difference.
    const unsigned before = kq_lowmem_getmaxused();
    kq_tzov *cls = kq_zov_compile("long.zov");
    *grown = kq_lowmem_getmaxused() - before;
    return cls;
}

// A compile from a file keeps the few bytes of each line, not a document
// of 512 bytes a line: 10000 blank lines cost far less than 5 MB.
TEST_F(kq_zovprecompile, compile_of_a_file_holds_the_text_of_its_lines)
{
    unsigned grown = 0;
    kq_tzov *cls = kq_zovcompile_compilelong(0, "mov $d1,2\n", &grown);
    ASSERT_NE(cls, nullptr);
    ASSERT_EQ(cls->nbinstruction, 2);
    EXPECT_EQ(cls->instructions[0].line, 10001);
    // The limit is 1 MB, well under the 10000 * 512 bytes, about 5 MB, that full-size lines would
    // take.
    EXPECT_LT(grown, 1u << 20);
    kq_zov_free(cls);
    kq_filememory_uninstall("long.zov");
    kq_sys_setdebugmode(kq_sys_debugdefault);
}

// At debug level 1 the class keeps its source document for the debugger:
// its lines are held as their texts until read, not as 512 bytes each
// (10000 blank lines would take 5 MB), and read back as the pass read them.
TEST_F(kq_zovprecompile, source_document_of_a_level_1_compile_holds_the_texts_of_its_lines)
{
    unsigned grown = 0;
    kq_tzov *cls = kq_zovcompile_compilelong(1, "mov $d1,2\n\tadd $d1,3 ; x\n", &grown);
    ASSERT_NE(cls, nullptr);
    ASSERT_NE(cls->source, nullptr);
    EXPECT_LT(grown, 1u << 20);
    ASSERT_EQ(kq_winbox_texteditorgetnbline(cls->source), 10002);
    ASSERT_EQ(cls->nbinstruction, 3);
    char *line = nullptr;
    kq_winbox_texteditorgetline(cls->source, &line, nullptr, nullptr, cls->instructions[1].docline - 1);
    EXPECT_STREQ(line, " add $d1,3 "); // as the pass read it
    // Index 9999 is the last of the 10000 blank lines and must read back as an empty text.
    kq_winbox_texteditorgetline(cls->source, &line, nullptr, nullptr, 9999);
    EXPECT_STREQ(line, "");
    kq_zov_free(cls);
    kq_filememory_uninstall("long.zov");
    kq_sys_setdebugmode(kq_sys_debugdefault);
}

// Builds 150 sources from random pieces of the language and stray bytes. Whatever comes out, a
// compile must either give a class without errors or return null, and must leave the container
// empty.
TEST_F(kq_zovprecompile, random_sources_compile_or_fail_without_leaving_anything)
{
    // The zero byte needs the counted constructor, as the literal "\0" would convert to an empty
    // string. The newline is listed three times, which makes it three times as likely as the other
    // pieces.
    const std::string pieces[] = {
        "define ", "undefine ", "ifdef ", "ifndef ", "elsedef", "enddef", "stringblock ", "endstringblock",
        "enum ", "endenum", "import ", "mov ", "add ", "abs ", "return ", "nop", "function ", "{", "}", "rem ",
        "resetlinecounter ", "classtype ", "$d1", "$f2", "x", "1", "2.5", ",", ", ", ":", "::", "\"", "'", ";",
        "/*", "*/", "#", "(", ")", " ", "\t", "\r", "\n", "\n", "\n", std::string(1, '\0'), "\x80", "\xff",
    };
    const int nbpiece = static_cast<int>(sizeof pieces / sizeof pieces[0]);
    // The fixed seed gives the same sources on each run, so the round number printed with a
    // failure is enough to find the source again.
    uint32_t seed = 2024;
    int compiled = 0;
    for (int round = 0; round < 150; round++) {
        std::string text;
        for (int i = 0; i < 120; i++) {
            seed = seed * 1103515245u + 12345u;
            // The low bits of this kind of generator repeat after a short period, so the index is
            // taken from the upper 16.
            int k = static_cast<int>((seed >> 16) % static_cast<uint32_t>(nbpiece));
            text += pieces[k];
        }
        kq_filememory_directinstall("fz.zov", text.data(), static_cast<int>(text.size()));
        kq_tzov *cls = kq_zov_compile("fz.zov");
        if (cls != nullptr) {
            compiled++;
            EXPECT_EQ(ptr_tzovcontainer.compile.nberror, 0) << round;
            EXPECT_GE(cls->nbinstruction, 1) << round;
            kq_zov_free(cls);
        }
        // Checked after failed rounds as well as compiled ones, since a failed compile is where a
        // class, link group or waiting macro line could be left over.
        EXPECT_EQ(kq_zov_getnbclass(), 0) << round;
        EXPECT_EQ(ptr_tzovcontainer.nblinkgroup, 0) << round;
        EXPECT_EQ(ptr_tzovcontainer.compile.nbmacro, 0) << round;
        EXPECT_EQ(ptr_tzovcontainer.compiling, nullptr) << round;
        kq_filememory_uninstall("fz.zov");
    }
    EXPECT_GT(compiled, 0); // some sources are valid and go the whole way
}

} // namespace
