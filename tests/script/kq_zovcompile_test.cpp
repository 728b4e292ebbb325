#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_stringarray.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_texteditor.h"
#include "kq_xarray.h"
#include "kq_zov.h"
#include "kq_zovcompile.h"
#include "kq_zovsource.h"
#include "kq_zovsymbol.h"

namespace {

using Lines = std::vector<std::string>;

class kq_zovcompile : public kq_heaptest {
protected:
    void SetUp() override
    {
        kq_heaptest::SetUp();
        hooks = new kq_testhooks(capture);
        kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
        st.nberror = 0;
        st.skipping = st.skipdepth = st.ifdepth = st.stringblockdepth = 0;
    }
    void TearDown() override
    {
        kq_zov_compilefreedirectives();
        delete hooks;
        kq_heaptest::TearDown();
    }
    void define(const char *name, const char *value)
    {
        kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
        if (st.definenames == nullptr)
            st.definenames = kq_stringarray_new();
        if (st.definevalues == nullptr)
            st.definevalues = kq_xarray_newarray(512);
        kq_stringarray_insertstring(st.definenames, name);
        auto *cell = static_cast<char *>(kq_xarray_insertcellend(st.definevalues));
        kq_zov_copysymbol(cell, value);
    }
    // The lines the loop would give the keyword table, then "END" when a
    // directive ended the pass.
    Lines run(const Lines &text)
    {
        kq_twbtexteditor *doc = kq_winbox_texteditornew();
        for (const std::string &l : text)
            kq_winbox_texteditorinsertline(doc, l.c_str(), 0, -1, -1);
        Lines r;
        char line[512];
        char word[512];
        int pos = 0;
        int number = 0;
        while (kq_zov_compilereadvirtualline(doc, line, &pos) >= 0) {
            number++;
            kq_ezovlinestep step = kq_zov_compilelinedirective(nullptr, line, word, number);
            if (step == kq_zov_lineend) {
                r.push_back("END");
                break;
            }
            if (step == kq_zov_linecompile)
                r.push_back(line);
        }
        kq_winbox_texteditorfree(doc);
        return r;
    }
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
};

TEST_F(kq_zovcompile, undefined_ifdef_compiles_only_the_else_branch)
{
    define("YES", "1");
    EXPECT_EQ(run({"ifdef NOPE", "a", "ifdef YES", "b", "elsedef", "c", "enddef", "ifndef NOPE", "x", "enddef",
                   "elsedef", "d", "ifdef YES", "e", "elsedef", "f", "enddef", "enddef", "g"}),
              (Lines{"d", "e", "g"}));
    EXPECT_EQ(run({"ifndef YES", "a", "elsedef", "b", "enddef", "IFDEF yes", "c", "EndDef"}), (Lines{"b", "c"}));
    EXPECT_EQ(ptr_tzovcontainer.compile.nberror, 0);
    EXPECT_EQ(ptr_tzovcontainer.compile.ifdepth, 0);
}

struct CompareCase {
    const char *a;
    const char *op;
    const char *b;
    int truth;
};

const CompareCase kCompareCases[] = {
    {"abc", "==", "ABC", 1}, {"abc", "==", "abd", 0}, {"abc", "!=", "ABC", 0}, {"a", "<>", "b", 1},
    {"2", "<", "3", 1},      {"3", "<", "3", 0},      {"3", "<=", "3", 1},     {"4", ">", "3", 1},
    {"3", ">=", "4", 0},     {"0", "||", "0", 0},     {"0", "!|", "0", 1},     {"6", "&&", "1", 0},
    {"6", "!&", "1", 1},     {"6", "&&", "2", 1},     {"5", "^^", "5", 0},     {"5", "!^", "5", 1},
    {"5", "=", "5", -1},     {"5", "<<", "5", -1},
};

TEST_F(kq_zovcompile, three_field_ifdef_table)
{
    define("LEVEL", "3");
    for (const CompareCase &c : kCompareCases) {
        EXPECT_EQ(kq_zov_compileifdefcompare(c.a, c.op, c.b), c.truth) << c.a << c.op << c.b;
        if (c.truth < 0)
            continue;
        std::string head = std::string("ifdef ") + c.a + ", " + c.op + ", " + c.b;
        Lines want = c.truth ? Lines{"t"} : Lines{"f"};
        EXPECT_EQ(run({head, "t", "elsedef", "f", "enddef"}), want) << head;
    }
    EXPECT_EQ(run({"ifdef LEVEL, >=, 3", "t", "enddef"}), Lines{"t"});
    EXPECT_EQ(run({"ifdef LEVEL, <, 3", "t", "enddef"}), Lines{});
    EXPECT_EQ(ptr_tzovcontainer.compile.nberror, 0);
}

TEST_F(kq_zovcompile, string_block_lines_become_data)
{
    EXPECT_EQ(run({"stringblock text1", "say \"hi\" : now", "\tx ; y", "endstringblock", "z"}),
              (Lines{"labeldatabyte text1", "datastring \"say \"\"hi\"\" : now\"", "datastring \"\tx ; y\"", "z"}));
    EXPECT_EQ(run({"stringblock a", "stringblock b", "endstringblock", "endstringblock"}),
              (Lines{"labeldatabyte a", "datastring \"stringblock b\"", "datastring \"endstringblock\""}));
    // A full line of quotes still ends with its closing quote.
    Lines out = run({"stringblock q", std::string(400, '"'), "endstringblock"});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].size(), 511u);
    EXPECT_EQ(out[1].back(), '"');
    EXPECT_EQ(ptr_tzovcontainer.compile.stringblockdepth, 0);
}

struct FatalCase {
    Lines text;
    const char *message;
};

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
        ptr_tzovcontainer.compile.ifdepth = ptr_tzovcontainer.compile.skipping = 0;
        capture.console.clear();
        Lines got = run(c.text);
        ASSERT_FALSE(got.empty()) << c.message;
        EXPECT_EQ(got.back(), "END") << c.message;
        EXPECT_EQ(ptr_tzovcontainer.compile.nberror, 1) << c.message;
        ASSERT_FALSE(capture.console.empty()) << c.message;
        EXPECT_EQ(capture.console[0], c.message);
    }
}

TEST_F(kq_zovcompile, built_in_defines_once_with_8_byte_wide_types)
{
    EXPECT_EQ(kq_zov_compileinsertbuiltindefines(), 21);
    EXPECT_EQ(kq_zov_compileinsertbuiltindefines(), 0);
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    ASSERT_EQ(kq_stringarray_getnbstring(st.definenames), 21);
    const char *want[][2] = {{"sizeof::var", "8"},    {"sizeof::int64", "8"}, {"sizeof::uint64", "8"},
                             {"sizeof::long", "8"},   {"sizeof::void", "8"},  {"sizeof::int", "4"},
                             {"sizeof::unicode", "1024"}, {"bool", "int"},    {"null", "0"}};
    for (auto &w : want) {
        int i = kq_stringarray_getstringindexcase(st.definenames, w[0]);
        ASSERT_GE(i, 0) << w[0];
        EXPECT_STREQ(static_cast<char *>(kq_xarray_getcell(st.definevalues, i, 0)), w[1]) << w[0];
    }
    EXPECT_EQ(run({"ifdef sizeof::long, ==, 8", "wide", "enddef"}), Lines{"wide"});
}

TEST_F(kq_zovcompile, each_open_block_adds_one_error_in_order)
{
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    for (int32_t *count : {&st.nbbrace, &st.nbifthen, &st.nbfor, &st.nbwhile, &st.nbdo}) {
        int32_t **cells = count == &st.nbbrace    ? &st.braces
                          : count == &st.nbifthen ? &st.ifthens
                          : count == &st.nbfor    ? &st.fors
                          : count == &st.nbwhile  ? &st.whiles
                                                  : &st.dos;
        kq_array_insertcellend(count, reinterpret_cast<void **>(cells), 4);
    }
    st.function = 0;
    st.locals = kq_xarray_newarray(16);
    st.selects = kq_xarray_newarray(16);
    st.groups = kq_xarray_newarray(512);
    kq_xarray_insertcellend(st.groups);
    st.inenum = 1;
    EXPECT_EQ(kq_zov_compilecheckopenblocks("end(0)", 7), 9);
    EXPECT_EQ(st.nberror, 9);
    Lines messages;
    for (size_t i = 0; i < capture.console.size(); i += 3)
        messages.push_back(capture.console[i]);
    EXPECT_EQ(messages, (Lines{"Error: '{' used without '}'", "Error: 'function' used without 'endfunction'",
                               "Error: 'if_then' used without 'endif'", "Error: 'select' used without 'endselect'",
                               "Error: 'for' used without 'next'", "Error: 'while' used without 'wend'",
                               "Error: 'do' used without 'loopwhile'", "Error: 'group' used without 'endgroup'",
                               "Error: 'enum' used without 'endenum'"}));
    EXPECT_EQ(st.braces, nullptr);
    EXPECT_EQ(st.locals, nullptr);
    EXPECT_EQ(st.selects, nullptr);
    EXPECT_EQ(st.groups, nullptr);
    st.function = -1;
    st.inenum = 0;
    capture.console.clear();
    EXPECT_EQ(kq_zov_compilecheckopenblocks("end(0)", 8), 0);
    EXPECT_TRUE(capture.console.empty());
}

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
    EXPECT_EQ(kq_zov_compilekeywordname(174), nullptr);
    EXPECT_EQ(kq_zov_compilekeywordid(-1), -1);
    // Every row's name is found at its own row: no name repeats.
    for (int r = 0; r < kq_zov_nbkeywordrow; r++)
        EXPECT_EQ(kq_zov_compilefindkeyword(kq_zov_compilekeywordname(r)), r) << r;
    kq_zov_compilefreekeywordnames();
    EXPECT_EQ(kq_zov_compilefindkeyword("mov"), -1);
}

} // namespace
