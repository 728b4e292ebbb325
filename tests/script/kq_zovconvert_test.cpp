/*
 * Feeds short script documents to kq_zov_convert for one target language at a time and compares
 * the resulting lines with golden ones. The fixture holds the captured console and the test hooks,
 * and its convert() goes from lines to a document and back, so the tests deal in plain string
 * vectors. A parameterised test walks a table of small conversions that must print nothing.
 * Separate tests cover the two types that do not translate, the error messages and the cut of long
 * lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testdocument.h"
#include "kq_texteditor.h"
#include "kq_zov.h"
#include "kq_zovconvert.h"

namespace {

using Lines = std::vector<std::string>;

constexpr int C = kq_zov_languagec;
constexpr int CKQ = kq_zov_languageckq;
constexpr int CPP = kq_zov_languagecpp;
constexpr int JAVA = kq_zov_languagejava;
constexpr int JS = kq_zov_languagejavascript;
constexpr int CS = kq_zov_languagecsharp;
constexpr int PY = kq_zov_languagepython;

constexpr auto document = kq_testdocument_new;
constexpr auto linesof = kq_testdocument_lines;

class kq_zovconvert : public kq_heaptest {
protected:
    void SetUp() override
    {
        // The base goes up first and comes down last, so the hooks exist only while the base
        // fixture is set up.
        kq_heaptest::SetUp();
        hooks = new kq_testhooks(capture);
    }
    void TearDown() override
    {
        delete hooks;
        kq_zov_clearerrorfound();
        kq_heaptest::TearDown();
    }
    // Converts a document in place and returns its lines. The 0 is expected for input with errors
    // too, since those are only printed; a test that cares must look at capture.console.
    Lines convert(const Lines &in, int type)
    {
        kq_twbtexteditor *doc = document(in);
        EXPECT_EQ(kq_zov_convert(doc, type, 0), 0);
        Lines out = linesof(doc);
        kq_winbox_texteditorfree(doc);
        return out;
    }
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
};

struct Case {
    const char *what;
    int type;
    Lines in;
    // An empty list means that the document has no lines left, as for an import into JS.
    Lines out;
};

// GoogleTest prints a failing parameter through this operator. The type is added because one name
// serves several languages: "dim" stands on rows for five of them.
std::ostream &operator<<(std::ostream &os, const Case &c)
{
    return os << c.what << "/" << c.type;
}

// In a general line a single < or > is a shift, so a = b < 2 gives a=b<<2; but quoted text is left
// alone. The indent level may fall below zero: the lone endif takes it to -1, which prints like 0,
// and the if after it only brings it back to 0, so x=2; stands unindented inside its brace. An
// export block is copied raw for the language it names and dropped for the others shown.
const Case kCases[] = {
    {"include", C, {"import tolvenarkq.kq_bitmap"}, {"#include \"tolvenarkq/kq_bitmap.h\""}},
    {"include", CKQ, {"import tolvenarkq.kq_bitmap"}, {"#include \"tolvenarkq/kq_bitmap.h\""}},
    {"include", CPP, {"import tolvenarkq.kq_bitmap"}, {"#include \"tolvenarkq/kq_bitmap.h\""}},
    {"import", JAVA, {"import tolvenarkq.kq_bitmap"}, {"import tolvenarkq.kq_bitmap;"}},
    {"using", CS, {"import tolvenarkq.kq_bitmap"}, {"using tolvenarkq.kq_bitmap;"}},
    {"no import", JS, {"import tolvenarkq.kq_bitmap"}, {}},
    {"import", PY, {"import tolvenarkq.kq_bitmap"}, {"import tolvenarkq.kq_bitmap"}},
    {"dim", C, {"dim x,y,int"}, {"int x,y;"}},
    {"dim", CKQ, {"dim x,y,int"}, {"kq_int x,y;"}},
    {"dim", JS, {"dim x,y,int"}, {"var x,y;"}},
    {"dim", PY, {"dim x,y,int"}, {}},
    {"dim", JAVA, {"dim f,float", "dim p,void"}, {"float f;", "void *p;"}},
    {"dim", CKQ, {"dim l,long", "dim p,void"}, {"kq_long l;", "kq_void *p;"}},
    {"dim pointer", C, {"dim b,kq_tbitmap"}, {"kq_tbitmap *b;"}},
    {"if", C, {"if(a,<>,b)"}, {"if(a!=b)", "{"}},
    {"if", PY, {"if(a,<>,b)"}, {"if(a!=b):"}},
    {"operators", CS,
     {"if(a,&&,b)", "elseif(a,||,b)", "else", "endif", "while(a,^^,b)", "wend"},
     {"if(a&b)", "{", "}", "else if(a|b)", "{", "}", "else", "{", "}", "while(a^b)", "{", "}"}},
    {"operators", PY,
     {"if(a,<,b)", "x = 1", "elseif(a,>,b)", "x = 2", "else", "x = 3", "endif"},
     {"if(a<b):", "  x=1;", "elif(a>b):", "  x=2;", "else:", "  x=3;"}},
    {"general line", C, {"x = y + 1"}, {"x=y+1;"}},
    {"general line", PY, {"x = y + 1"}, {"x=y+1;"}},
    {"shift", C, {"a = b < 2", "a = b > 2"}, {"a=b<<2;", "a=b>>2;"}},
    {"shift spares quotes", C, {"s = \"a<b\""}, {"s=\"a<b\";"}},
    {"member", C, {"kq_bitmap::getsizex(b)"}, {"kq_bitmap_getsizex(b);"}},
    {"member", JAVA, {"kq_bitmap::getsizex(b)"}, {"kq_bitmap_getsizex(b);"}},
    {"member spares quotes", JS, {"s = 'a::b' + c::d"}, {"s='a::b'+c_d;"}},
    {"member", CPP, {"kq_bitmap::getsizex(b)"}, {"kq_bitmap::getsizex(b);"}},
    {"string dropped", C, {"a = string::\"hi there\"", "print(string::hello)"}, {"a=\"hi there\";", "print(hello);"}},
    {"for", C, {"for(i,0,<10,1)", "x = i", "next"}, {"for(i=0;i<10;i+=1)", "{", "  x=i;", "}"}},
    {"for", PY, {"for(i,0,10,1)", "x = i", "next"}, {"for(i in range(0,10)):", "  x=i;"}},
    {"do", C, {"do", "i = i + 1", "loopwhile(i,<,10)"}, {"do", "{", "  i=i+1;", "}while(i<10);"}},
    {"do", PY,
     {"do", "i = i + 1", "loopwhile(i,<,10)"},
     {"while(True): #do", "  i=i+1;", "  if(i<10): #loopwhile", "    continue", "  else:", "    break"}},
    {"function", C,
     {"declarefunction int,add,int,a,int,b", "function add,a,b", "ret", "endfunction"},
     {"int add(int a,int b);", "int add(int a,int b)", "{", "  ret;", "}"}},
    {"function", CKQ,
     {"declarefunction nothing,f,void,p", "function f,p", "endfunction"},
     {"kq_void f(kq_void * p);", "kq_void f(kq_void *p)", "{", "}"}},
    {"function", CPP,
     {"declarefunction void,g,nothing", "function g", "endfunction"},
     {"void * g(void );", "void *g()", "{", "}"}},
    {"function", C, {"declarefunction float,g,nothing", "function g"}, {"float g(void );", "float g(void)", "{"}},
    {"function", PY, {"declarefunction int,add,int,a,int,b", "function add,a,b", "endfunction"}, {"def add(a,b):"}},
    {"function", JS,
     {"declarefunction int,add,int,a,int,b", "function add,a,b", "endfunction"},
     {"function add(a,b)", "{", "}"}},
    {"function", JAVA,
     {"declarefunction long,ADD,myrec,a,int,b", "function add,a,b", "endfunction"},
     {"long add(a,int b)", "{", "}"}},
    {"export", C, {"[export] x"}, {"[export]x;"}},
    {"export", PY, {"[export],x"}, {"x"}},
    {"export block", C,
     {"[blockexport],c", "  int raw = 1;", "[endblockexport]", "y = 2"},
     {"  int raw = 1;", "y=2;"}},
    {"export block", CPP, {"[blockexport],c", "  int raw = 1;", "[endblockexport]", "y = 2"}, {"y=2;"}},
    {"export block", PY, {"[blockexport],ckq", "raw", "[endblockexport]"}, {}},
    {"indent", JS, {"[indent]", "x = 1", "[unindent]", "x = 2"}, {"  x=1;", "x=2;"}},
    {"endif at level 0", C, {"endif", "x = 1", "if(a,=,b)", "x = 2"}, {"}", "x=1;", "if(a=b)", "{", "x=2;"}},
    {"empty and comment lines", C, {"", "; a comment", "x = 1"}, {"", "x=1;"}},
    {"trimmed", C, {" \t x = 1 \t"}, {"x=1;"}},
};

class kq_zovconvert_table : public kq_zovconvert, public ::testing::WithParamInterface<Case> {};

TEST_P(kq_zovconvert_table, gives_the_golden_lines)
{
    const Case &c = GetParam();
    EXPECT_EQ(convert(c.in, c.type), c.out);
    // No row may print a message, not even the endif without an if.
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

INSTANTIATE_TEST_SUITE_P(lines, kq_zovconvert_table, ::testing::ValuesIn(kCases));

TEST_F(kq_zovconvert, type_0_empties_type_1_keeps_every_line_as_it_was)
{
    // Spaces at both ends, a tab and an empty line must survive the second check, while the
    // "trimmed" row shows C losing them.
    const Lines in = {"  x = 1  ", "\tdim a,int", ""};
    EXPECT_EQ(convert(in, kq_zov_languagenone), Lines{});
    EXPECT_EQ(convert(in, kq_zov_languagezov), in);
}

TEST_F(kq_zovconvert, errors_print_the_line_index_and_the_conversion_goes_on)
{
    // Line indexes count from 0. The function and the stray end tag are reported where they stand,
    // at 1 and 2, but the block opened at 4 is found unclosed only at the end, hence 6, the number
    // of input lines. Its z is copied raw, without a semicolon.
    EXPECT_EQ(convert({"x = 1", "function f", "[endblockexport]", "y = 2", "[blockexport],c", "z"}, C),
              (Lines{"x=1;", "y=2;", "z"}));
    EXPECT_EQ(capture.console,
              (Lines{"kq_zov_convert(): error: 'function' used without 'declarefunction', line: 1.",
                     "kq_zov_convert(): error: '[endblockexport]' used without '[blockexport]', line: 2.",
                     "kq_zov_convert(): error: '[blockexport]' used without '[endblockexport]', line: 6."}));
}

TEST_F(kq_zovconvert, long_lines_are_cut_at_511_characters)
{
    // The input has only 405 characters. Doubling 200 shifts makes it 2 + 600 + 1 = 603, so the
    // limit has to act on the growing output.
    std::string shifts = "x = ";
    std::string shifted = "x=";
    for (int k = 0; k < 200; k++) {
        shifts += "b<";
        shifted += "b<<";
    }
    EXPECT_EQ(convert({shifts + "c"}, C), Lines{(shifted + "c").substr(0, 511)});
    // 300 levels of two spaces would be 600, so the 511 characters kept are all indentation and
    // x=1; falls off the end. The [indent] lines give no output of their own.
    Lines deep(300, "[indent]");
    deep.push_back("x = 1");
    EXPECT_EQ(convert(deep, JS), Lines{std::string(511, ' ')});
}

} // namespace
