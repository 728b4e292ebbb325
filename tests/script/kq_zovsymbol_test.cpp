/*
 * Checks how the script compiler counts parameters, finds names, rewrites symbols and carries out
 * its directives. The fixture fills the global compile state by hand, with a class, its variables,
 * two types, keywords and empty lists, and its helpers add defines, locals and functions that a
 * test needs. Most tests then walk a table of symbols or lines and compare the rewritten text and
 * the result code. The directive fixture builds on this and compares a snapshot of the state
 * around each failing call, since a refused line must change nothing. A random test at the end
 * drives the operations together and watches the 512-byte limit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kq_file.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_stringarray.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testzov.h"
#include "kq_xarray.h"
#include "kq_zov.h"
#include "kq_zovfield.h"
#include "kq_zovline.h"
#include "kq_zovsymbol.h"

namespace {

using Lines = std::vector<std::string>;

// The code is 0 if the line has exactly n parameters separated by commas, and -1 otherwise.
struct ArityCase {
    const char *line;
    int n;
    int code;
};

TEST(kq_zovsymbol_arity, checkinstruction_table)
{
    // "mov a b" fails for 2 because a space does not separate parameters, and "mov ,a" fails
    // because the first one is empty. A line without an instruction fails even for 0. Text after
    // "#" does not count.
    const ArityCase cases[] = {
        {"mov a, b", 2, 0}, {"mov a, b", 1, -1}, {"mov a, b", 3, -1}, {"mov a b", 2, -1}, {"mov ,a", 1, -1},
        {"f(a,b)", 2, 0},   {"endenum", 0, 0},   {"endenum x", 0, -1}, {"", 0, -1},       {", a", 1, -1},
        {"mov a, b # c", 2, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kq_zov_compilecheckinstruction(c.line, c.n), c.code) << c.line << " n=" << c.n;
}

TEST(kq_zovsymbol_arity, getnbparam_table)
{
    // Builds 600 parameters, for which the count expected below is 511.
    std::string commas = "x a";
    for (int k = 1; k < 600; k++)
        commas += ",a";
    while (commas.size() < 1200)
        commas += "a";
    // Only commas add to the count, so "x a b" has one parameter and "x a, b c, d" has three. An
    // empty first parameter gives -1. An empty line gives 0 here, while the check for an exact
    // number refuses it.
    const struct {
        const char *line;
        int count;
    } cases[] = {
        {"x", 0}, {"x a b", 1}, {"x ,a", -1}, {"", 0}, {"mov a, b", 2}, {"f(a,b)", 2}, {"x a, b c, d", 3},
        {"x a b, c", 2}, {commas.c_str(), 511},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kq_zov_compilegetnbparaminstruction(c.line), c.count) << c.line;
}

// The field cursor answers every field as kq_zov_getfield does, asked in
// rising order, again and backwards: quotes, the call form, comments and
// lines that end inside a field.
TEST(kq_zovsymbol_fields, cursor_answers_as_getfield_in_any_order)
{
    const char *lines[] = {
        "mov $d1,5",           "add a, b , c",         "f(a, (b), \"c,d\")",   "f()",
        "print \"a, b\"",      "x \"\"\"q\"\"\" , y",     "sub $d3,5 ; take",     "a // b, c",
        "a /* b */, c",        ", a",                  "w \"open",             "g(x, y",
        "g(\"\")",             "  lead ,x",            "h ( a,b )",            "",
        "# x, y",              "k a,,b",               "word",                 "f(\"a)\"",
    };
    for (const char *line : lines) {
        char want[512];
        char got[512];
        // One cursor serves all requests for a line, so what it keeps from one request must not
        // spoil the next. kq_zov_getfield gets the line afresh each time and is the reference.
        kq_tzovfieldcursor<true, char> cursor(line);
        // The first six requests rise; the rest jump back to 2, 0, 3 and 1 and ahead to 6 and 7,
        // where short lines have no field.
        const int order[] = {0, 1, 2, 3, 4, 5, 2, 6, 0, 7, 3, 1};
        for (int n : order) {
            int a = kq_zov_getfield(want, line, n);
            int b = cursor.get(got, n);
            EXPECT_EQ(b, a) << line << " n=" << n;
            // The text is compared also where the code is -1, so both have to leave the same
            // output behind for a missing field.
            EXPECT_STREQ(got, want) << line << " n=" << n;
        }
    }
}

// The compiler's name lookup gives the table's own answer: the first of two
// names equal without regard to case that the table's walk meets, the
// start of a group of equal texts, nothing in an empty or plain table
// that lacks the name, and the same after the table grew.
TEST(kq_zovsymbol_names, lookup_answers_as_the_table_does)
{
    kq_tstringarray *t = kq_stringarray_new();
    kq_stringarray_usehashlist(t, 1);
    // This table never gets a hash list, so the lookup is checked with and without one against the
    // table's own search.
    kq_tstringarray *plain = kq_stringarray_new();
    kq_tstringarray *empty = kq_stringarray_new();
    kq_stringarray_usehashlist(empty, 1);
    const char *names[] = {"Abc", "abc", "ABC", "abc", "x", "$d1", "$D1", "sizeof::int", "label@3"};
    for (const char *n : names) {
        kq_stringarray_insertstring(t, n);
        kq_stringarray_insertstring(plain, n);
    }
    // Makes the table grow well beyond its first names. Of the probes, "N299" is present in other
    // letter case and "n300" is just past the end.
    for (int k = 0; k < 300; k++)
        kq_stringarray_insertstring(t, ("n" + std::to_string(k)).c_str());
    const char *probes[] = {"abc", "ABC", "aBc", "x", "X", "$d1", "$D1", "SIZEOF::INT", "label@3",
                            "label@4", "", "n0", "N299", "n300", "ab", "abcd"};
    for (int round = 0; round < 2; round++) {
        for (const char *p : probes) {
            EXPECT_EQ(kq_zov_findnamecase(t, p), kq_stringarray_getstringindexcase(t, p)) << p;
            EXPECT_EQ(kq_zov_findnamecase(plain, p), kq_stringarray_getstringindexcase(plain, p)) << p;
            EXPECT_EQ(kq_zov_findnamecase(empty, p), -1) << p;
        }
        kq_stringarray_insertstring(t, "aBC");
        // Removing index 0 moves the names behind it, and "aBC" joins the group of equal names.
        // The second round therefore fails if the lookup keeps an index from the first.
        kq_stringarray_deletestring(t, 0);
    }
    EXPECT_EQ(kq_zov_findnamecase(nullptr, "x"), -1);
    EXPECT_EQ(kq_zov_findnamecase(t, nullptr), -1);
    kq_stringarray_free(t);
    kq_stringarray_free(plain);
    kq_stringarray_free(empty);
}

// The memory readers never look at the file layer's error word.
TEST(kq_zovsymbol_readers, stale_file_error_does_not_block_memory_text)
{
    const std::string text = "mov a, b\nret";
    char out[512];
    for (bool raw : {false, true}) {
        // The error word is global, so it is set back to 0 right after the call to keep it from
        // reaching other tests.
        kq_file_error = -1;
        int pos = 0;
        int r = raw ? kq_zov_readvirtualrawline(text.data(), (int)text.size(), out, &pos)
                    : kq_zov_readvirtualline(text.data(), (int)text.size(), out, &pos);
        kq_file_error = 0;
        EXPECT_EQ(r, 0) << raw;
        EXPECT_STREQ(out, "mov a, b") << raw;
        // Eight characters and the line feed: pos is where "ret" begins.
        EXPECT_EQ(pos, 9) << raw;
    }
}

// A member as addtype takes it. There is no offset here, because addtype derives it from the sizes
// before it.
struct Member {
    const char *name;
    int type;
    int size;
};

// Fixture with a class "game" and a compile state built by hand. The string and cell lists filled
// here belong to the state, which is cleared when zov is reset.
class kq_zovsymbol : public kq_heaptest {
protected:
    std::unique_ptr<kq_testzov> zov;
    kq_tzov *cls = nullptr;
    kq_ttestcapture capture;

    kq_tzovcompilestate &st() { return ptr_tzovcontainer.compile; }

    void SetUp() override
    {
        kq_heaptest::SetUp();
        zov = std::make_unique<kq_testzov>();
        // The number is the variable's type, and the reference code in the kinds test is one more:
        // 0 for score gives 1, 1 for speed gives 2, and 5 for handle gives 6.
        zov->addvariable("game::score", 0);
        zov->addvariable("speed", 1);
        zov->addvariable("game::handle", 5);
        cls = zov->addclass("game", {{"ret", {}}});
        cls->labelnames = kq_stringarray_new();
        kq_stringarray_insertstring(cls->labelnames, "start");
        cls->stringnames = kq_stringarray_new();
        kq_stringarray_insertstring(cls->stringnames, "title");
        kq_tzovcompilestate &s = st();
        // Neither a type nor a function is open; -1 is also what 'endtype' leaves in currenttype.
        s.currenttype = -1;
        s.function = -1;
        s.keywordnames = kq_stringarray_new();
        for (const char *k : {"mov", "define", "if"})
            kq_stringarray_insertstring(s.keywordnames, k);
        s.typenames = kq_stringarray_new();
        s.sizenames = kq_stringarray_new();
        s.membernames = kq_stringarray_new();
        s.types = kq_xarray_newarray(sizeof(kq_tzovtype));
        s.locals = kq_xarray_newarray(sizeof(kq_tzovlocal));
        s.functionnames = kq_stringarray_new();
        s.functionvariables = kq_stringarray_new();
        s.classtypenames = kq_stringarray_new();
        // The order of these two calls matters, as tests use the indexes: vec is 0 and node is 1.
        // The members of vec are packed without padding, so its size is 1 + 8 + 8 + 4 + 8 + 8 =
        // 37.
        addtype("vec", {{"m8", kq_zov_memberint8, 1},     {"m64", kq_zov_memberint64, 8},
                        {"mu64", kq_zov_memberuint64, 8}, {"f32", kq_zov_memberfloat32, 4},
                        {"f64", kq_zov_memberfloat64, 8}, {"mv", kq_zov_memberlongvoid, 8}});
        // A member of a user type is coded as kq_zov_memberusertype plus the type's index, so link
        // refers to node itself and owner to vec.
        addtype("node", {{"link", kq_zov_memberusertype + 1, 8}, {"owner", kq_zov_memberusertype, 8}});
    }
    void TearDown() override
    {
        kq_zov_compilefreedirectives();
        kq_tzovcompilestate &s = st();
        // The lines were allocated in addfunction and are freed here while nbfunction still says
        // how many there are; resetting zov clears that state.
        for (int i = 0; i < s.nbfunction; i++)
            kq_mem_dealloc(s.functions[i].line);
        zov.reset(); // clears the compile state with the rest
        kq_heaptest::TearDown();
    }

    // Appends a type and returns its index. The type cell, its name and its "sizeof::" name must
    // have the same index in their three lists, so they are added together.
    int addtype(const char *name, std::vector<Member> members)
    {
        kq_tzovcompilestate &s = st();
        auto *t = static_cast<kq_tzovtype *>(kq_xarray_insertcellend(s.types));
        int index = kq_xarray_getnbcell(s.types) - 1;
        t->members = kq_xarray_newarray(sizeof(kq_tzovmember));
        for (const Member &m : members) {
            auto *cell = static_cast<kq_tzovmember *>(kq_xarray_insertcellend(t->members));
            cell->name = kq_stringarray_insertstring(s.membernames, m.name);
            // Member names of all types share one list. The user value tells the type's index and
            // the user id the member's place inside that type.
            kq_stringarray_setuservalue(s.membernames, cell->name, index);
            kq_stringarray_setuserid(s.membernames, cell->name, kq_xarray_getnbcell(t->members) - 1);
            cell->type = m.type;
            cell->size = m.size;
            // The offset is the size so far. For vec this gives 0, 1, 9, 17, 21 and 29, so f32 is
            // at 17. The sum relies on a new type cell starting at size 0.
            cell->offset = t->size;
            t->size += m.size;
        }
        kq_stringarray_insertstring(s.typenames, name);
        std::string size = std::string("sizeof::") + name;
        kq_stringarray_insertstring(s.sizenames, size.c_str());
        return index;
    }
    // Writes to the lists directly, without the checks of the 'define' directive, so a test can
    // build cycles such as A to B to A. Name and value have the same index, and the lists are made
    // on first use because some tests need a state without defines.
    void adddefine(const char *name, const char *value)
    {
        kq_tzovcompilestate &s = st();
        if (s.definenames == nullptr) {
            s.definenames = kq_stringarray_new();
            s.definevalues = kq_xarray_newarray(512);
        }
        kq_stringarray_insertstring(s.definenames, name);
        kq_zov_copysymbol(static_cast<char *>(kq_xarray_insertcellend(s.definevalues)), value);
    }
    // Returns the cell in the list itself, so a test can read nbuse after a lookup.
    kq_tzovlocal *addlocal(const char *name, const char *replacement, const char *type)
    {
        auto *cell = static_cast<kq_tzovlocal *>(kq_xarray_insertcellend(st().locals));
        kq_str_copy(cell->name, name);
        kq_str_copy(cell->replacement, replacement);
        kq_str_copy(cell->type, type);
        return cell;
    }
    void addfunction(const char *name, int calltype, const char *line)
    {
        kq_tzovcompilestate &s = st();
        // Growing may move the array, so a pointer to an earlier function must not be kept across
        // this call.
        s.functions = static_cast<kq_tzovfunction *>(
            kq_mem_realloc(s.functions, sizeof(kq_tzovfunction) * static_cast<unsigned>(s.nbfunction + 1)));
        kq_tzovfunction &f = s.functions[s.nbfunction++];
        // The memory added by the reallocation has no defined content, so the entry is cleared
        // before its fields are set.
        f = kq_tzovfunction{};
        f.calltype = calltype;
        // One byte more than the text, for the terminator. TearDown frees this copy.
        f.line = static_cast<char *>(kq_mem_copyalloc(line, static_cast<int>(std::strlen(line)) + 1));
        kq_stringarray_insertstring(s.functionnames, name);
    }
    // The check rewrites its buffer in place, so the symbol is first copied into one of 512 bytes.
    // The rewritten text is returned, and the result code goes out only if asked for.
    std::string define(const char *symbol, int *result = nullptr)
    {
        char buffer[512];
        kq_str_copy(buffer, symbol);
        int r = kq_zov_compilecheckdefine(cls, buffer);
        if (result)
            *result = r;
        return buffer;
    }
    // The same as define, with the full rule set, which also knows locals, types, sizes, member
    // offsets and the class name.
    std::string alldefine(const char *symbol, int *result = nullptr)
    {
        char buffer[512];
        kq_str_copy(buffer, symbol);
        int r = kq_zov_compilecheckalldefine(cls, buffer);
        if (result)
            *result = r;
        return buffer;
    }
};

TEST_F(kq_zovsymbol, getnamedclass_any_case_first_in_list)
{
    EXPECT_EQ(kq_zov_getnamedclass("GAME"), cls);
    // A second class whose name differs only in letter case must not take over the lookup, which
    // goes by list order and not by exact spelling.
    kq_tzov *second = zov->addclass("Game", {{"ret", {}}});
    EXPECT_EQ(kq_zov_getnamedclass("game"), cls) << "the first in class-list order";
    EXPECT_NE(second, cls);
    EXPECT_EQ(kq_zov_getnamedclass("other"), nullptr);
    EXPECT_EQ(kq_zov_getnamedclass(nullptr), nullptr);
}

TEST_F(kq_zovsymbol, checklocal_follows_chains_and_counts_uses)
{
    // This cell would replace "a" by itself in other letter case. It is skipped, the next cell for
    // the same name leads to b, and "B" leads on to $d64, so one lookup counts one use on each of
    // the last two cells.
    kq_tzovlocal *same = addlocal("a", "A", "int");
    kq_tzovlocal *first = addlocal("a", "b", "int");
    kq_tzovlocal *second = addlocal("B", "$d64", "int");
    char name[512] = "A";
    EXPECT_EQ(kq_zov_compilechecklocal(cls, name), 1);
    EXPECT_STREQ(name, "$d64");
    EXPECT_EQ(same->nbuse, 0) << "a cell equal to its replacement is passed over";
    EXPECT_EQ(first->nbuse, 1);
    EXPECT_EQ(second->nbuse, 1);
    kq_str_copy(name, "c");
    EXPECT_EQ(kq_zov_compilechecklocal(cls, name), 0);
    EXPECT_STREQ(name, "c");

    // x and y replace each other without end, so the lookup stops at its limit of replacements.
    // That number is even, which brings the name back to x.
    addlocal("x", "y", "int");
    addlocal("y", "x", "int");
    kq_str_copy(name, "x");
    EXPECT_EQ(kq_zov_compilechecklocal(cls, name), 1);
    EXPECT_STREQ(name, "x") << "65536 replacements, an even count";
}

TEST_F(kq_zovsymbol, checkdefine_table)
{
    adddefine("A", "B");
    adddefine("B", "A");
    adddefine("d", "x");
    adddefine("e", "y");
    adddefine("y", "Z");
    // The "string::" prefix keeps a symbol in one part, so "string::x.y" is not split and this
    // define never applies to it.
    adddefine("string::x", "no");
    // These two replace each other up to the limit. RINT becomes rlong, then rint, and so on, and
    // ends as "rint" after an even number of rounds.
    adddefine("rint", "rlong");
    adddefine("rlong", "rint");
    kq_stringarray_insertstring(st().classtypenames, "T");
    // T is a class type, so "T::" normally becomes "T_". Declaring this function keeps its own
    // name out of that rule.
    addfunction("T::f", 0, "declarefunction int, T::f");
    const struct {
        const char *symbol;
        const char *out;
        int result;
    } cases[] = {
        {"A", "A", 1},                     // 65536 rounds, an even count
        {"d.e", "x.Z", 1},                 // split at the first "."
        {"1.5", "1.5", 0},                 // digit first: one part
        {"string::x.y", "string::x.y", 0}, // one part, and no define of the whole
        {"STRING::x.y", "STRING::x.y", 0},
        {"T::x", "T_x", 1},
        {"t::x.T::y", "t_x.T_y", 1},
        {"T::f", "T::f", 0}, // a declared function stays
        {"RINT", "rint", 1}, // the define limit skips the r-word step
        {"rstring", "string", 1},
        {"RFloat", "float", 1},
        {"vec", "vec", 0}, // type names are the full rule set's
        {"", "", 0},
    };
    for (const auto &c : cases) {
        // Starts at -2, a value that no row expects, so that a result which was never set does not
        // pass by chance.
        int r = -2;
        EXPECT_EQ(define(c.symbol, &r), c.out) << c.symbol;
        EXPECT_EQ(r, c.result) << c.symbol;
    }
}

TEST_F(kq_zovsymbol, checkalldefine_table)
{
    adddefine("ten", "10");
    // Takes two steps in one call: size becomes "sizeof::vec", which then becomes 37.
    adddefine("size", "sizeof::vec");
    kq_tzovlocal *count = addlocal("count", "$d64", "int");
    kq_stringarray_insertstring(st().classtypenames, "T");
    // A member name becomes its offset only in the first part, so "f32.f32" gives "17.f32" and
    // "p.f32" stays. Here RINT ends as "int", since no define holds it back, and a type name in
    // any letter case becomes "void".
    const struct {
        const char *symbol;
        const char *out;
        int result;
    } cases[] = {
        {"ten", "10", 1},         {"T::x", "T_x", 1},          {"RINT", "int", 1},
        {"Vec", "void", 1},       {"sizeof::vec", "37", 1},    {"size", "37", 1},
        {"f32", "17", 1},         {"p.f32", "p.f32", 0},       {"f32.f32", "17.f32", 1},
        {"count", "$d64", 1},     {"count.m8", "$d64.m8", 1},  {"ClassName", "game", 1},
        {"other", "other", 0},    {"sizeof::node", "16", 1},
    };
    for (const auto &c : cases) {
        int r = -2;
        EXPECT_EQ(alldefine(c.symbol, &r), c.out) << c.symbol;
        EXPECT_EQ(r, c.result) << c.symbol;
    }
    // One use from "count" and one from "count.m8", where only the part before the dot is the
    // local.
    EXPECT_EQ(count->nbuse, 2);

    // Now replacing the symbol gives the same symbol again, which would go round forever if the
    // loop did not notice it.
    kq_str_copy(cls->name, "classname");
    EXPECT_EQ(alldefine("classname"), "classname") << "a class named classname ends the loop";
}

TEST_F(kq_zovsymbol, kinds_and_reference_codes)
{
    // Locals of each sort of type. The reference code is 1 for int, 3 for string and 4 plus the
    // index for a user type, so p is 4 and q is 5. The unknown type "other" gives -1.
    addlocal("p", "p", "vec");
    addlocal("q", "q", "node");
    addlocal("n", "n", "int");
    addlocal("w", "w", "string");
    addlocal("o", "o", "other");
    // The user value is the variable's type, so 1 leads to reference code 2, though only when the
    // qualified argument is 1.
    kq_stringarray_setuservalue(st().functionvariables, kq_stringarray_insertstring(st().functionvariables, "i"), 1);
    // After the return type and the name come pairs of type and parameter name, so this line
    // declares four parameters: int, vec, nothing and rfloat.
    addfunction("getf", 0, "declarefunction float, getf, int, a, vec, b, nothing, c, rfloat, d");
    addfunction("other", 1, "declarezovfunction nothing, other");
    addfunction("native", 2, "declareexternfunction vec, native");
    // The kind follows a define to its value and gives 0 for the number, but the reference check
    // does not, so its code is -1.
    adddefine("nine", "9");
    // Kind 0 is an integer, 1 a float, 2 a pointer or string, and -1 none of these. A plain
    // variable name such as score is found by the reference check only with qualified 1, while
    // "game::score" is found either way.
    const struct {
        const char *symbol;
        int kind;
        int code;     // qualified 0
        int codequal; // qualified 1
    } cases[] = {
        {"p.m8", 0, 1, 1},        {"p.m64", 0, 1, 1},       {"p.mu64", 0, 1, 1},     {"p.f32", 1, 2, 2},
        {"p.f64", 1, 2, 2},       {"p.mv", 2, 3, 3},        {"q.link", 2, 5, 5},     {"q.owner", 2, 4, 4},
        {"p", -1, 4, 4},          {"q", -1, 5, 5},          {"n", -1, 1, 1},         {"w", -1, 3, 3},
        {"o", -1, -1, -1},        {"$f3", 1, 2, 2},         {"$d0", 0, 1, 1},        {"$a9", 2, 3, 3},
        {"score", 0, -1, 1},      {"game::score", 0, 1, 1}, {"handle", 2, -1, 6},    {"speed", 1, 2, 2},
        {"i", 1, -1, 2},          {"peekvoid", 2, -1, -1},  {"peekint64", 0, -1, -1}, {"casttofloat", 1, -1, -1},
        {"const::x", 0, 0, 0},    {"a+b", -1, 0, 0},        {"x[1]", -1, 0, 0},      {"unknown", -1, -1, -1},
        {"12", 0, 1, 1},          {"1.5", 1, 2, 2},         {"-3", 0, 0, 0},         {"-3.5", 1, 0, 0},
        {"nine", 0, -1, -1},      {"start", 0, 1, 1},       {"title", 2, 3, 3},      {"this", 2, 3, 3},
        {"string::x.y", 2, 3, 3}, {"class::game", 2, -1, -1}, {"vec", -1, 3, 3},      {"sizeof::vec", 0, 1, 1},
        {"m8", 0, 1, 1},          {"mov", -1, 0, 0},        {"getf", 1, -1, -1},     {"other", -1, 3, 3},
        {"native", 2, 3, 3},      {"p.nomember", -1, -1, -1}, {"", -1, 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(kq_zov_gettype(cls, c.symbol), c.kind) << c.symbol;
        EXPECT_EQ(kq_zov_compilecheckreference(cls, c.symbol, 0), c.code) << c.symbol;
        EXPECT_EQ(kq_zov_compilecheckreference(cls, c.symbol, 1), c.codequal) << c.symbol;
    }
    // Without a class even a plain number has no kind, although "12" has kind 0 above.
    EXPECT_EQ(kq_zov_gettype(nullptr, "12"), -1);

    EXPECT_EQ(kq_zov_getfunctiontype(cls, "getf"), 1);
    // The return type "nothing" gives -1, the same answer as for a name that is not known. A user
    // type, as with native below, counts as a pointer with 2.
    EXPECT_EQ(kq_zov_getfunctiontype(cls, "other"), -1);
    EXPECT_EQ(kq_zov_getfunctiontype(cls, "native"), 2);
    EXPECT_EQ(kq_zov_getfunctiontype(cls, "PEEKINT"), 0);
    EXPECT_EQ(kq_zov_getfunctiontype(cls, ""), -1);
    EXPECT_EQ(kq_zov_getfunctiontype(cls, "nothere"), -1);
    // The kinds of int, vec, nothing and rfloat, in that order, and -1 for an index past the last
    // parameter.
    const int params[] = {0, 2, 0, 1, -1};
    for (int k = 0; k < 5; k++)
        EXPECT_EQ(kq_zov_getfunctionparamtype(cls, "getf", k), params[k]) << k;
    EXPECT_EQ(kq_zov_getfunctionparamtype(cls, "nothere", 0), -1);
    EXPECT_EQ(kq_zov_getfunctioncalltype(cls, "GETF"), 0);
    EXPECT_EQ(kq_zov_getfunctioncalltype(cls, "native"), 2);
    EXPECT_EQ(kq_zov_getfunctioncalltype(cls, "nothere"), -1);
    EXPECT_EQ(kq_zov_getfunctioncalltype(cls, ""), -1);
}

// What the directives may change, to see that a failure changes nothing.
struct Snapshot {
    int nbdefine, inenum, enumvalue, nbgroup, nbimport, currenttype, linecounter, nbmacro, nbclasstype;
    std::string values;
    bool operator==(const Snapshot &) const = default;
};

class kq_zovdirective : public kq_zovsymbol {
protected:
    Snapshot snapshot()
    {
        kq_tzovcompilestate &s = st();
        // The values are given by position, so their order has to follow the order of the fields
        // in Snapshot.
        Snapshot n{kq_stringarray_getnbstring(s.definenames),
                   s.inenum,
                   s.enumvalue,
                   kq_xarray_getnbcell(s.groups),
                   kq_stringarray_getnbstring(cls->imports),
                   s.currenttype,
                   s.linecounter,
                   s.nbmacro,
                   kq_stringarray_getnbstring(s.classtypevalues),
                   {}};
        // Counts alone would miss a define whose value was overwritten, so names and values are
        // joined as "name=value;" too.
        for (int i = 0; i < n.nbdefine; i++)
            n.values += std::string(kq_stringarray_getstring(s.definenames, i)) + "=" +
                        static_cast<const char *>(kq_xarray_getcell(s.definevalues, i, 0)) + ";";
        return n;
    }
    using Entry = int (*)(kq_tzov *, const char *, int);
    // Runs the entry on line 7: success prints nothing; failure prints the
    // message, the line number and the line, and changes nothing.
    void run(Entry entry, const char *line, const char *failure)
    {
        Snapshot before = snapshot();
        capture.console.clear();
        int r;
        {
            // The hooks live only around the call, and the console is cleared before it, so the
            // captured text is exactly what the entry printed.
            kq_testhooks hooks(capture);
            r = entry(cls, line, 7);
        }
        if (failure == nullptr) {
            EXPECT_EQ(r, 1) << line;
            EXPECT_TRUE(capture.console.empty()) << line;
            return;
        }
        EXPECT_EQ(r, 0) << line;
        EXPECT_EQ(capture.console, (Lines{failure, "Line:7", line})) << line;
        EXPECT_TRUE(snapshot() == before) << line;
    }
    // Gives "(none)" for a name that is not defined. The lookup ignores letter case, as the tests
    // do when they ask for "a" after defining A.
    std::string value(const char *name)
    {
        int i = kq_stringarray_getstringindexcase(st().definenames, name);
        return i < 0 ? "(none)" : static_cast<const char *>(kq_xarray_getcell(st().definevalues, i, 0));
    }
};

TEST_F(kq_zovdirective, define_and_undefine)
{
    const char *invalid = "Error: 'define', invalid argument";
    const char *nameerror = "Error: 'define', define_name error";
    run(kq_zov_compiledefine, "define A 10", invalid);
    run(kq_zov_compiledefine, "define A", invalid);
    run(kq_zov_compiledefine, "define A, 10, 11", invalid);
    run(kq_zov_compiledefine, "define A, 10", nullptr);
    EXPECT_EQ(value("a"), "10");
    run(kq_zov_compiledefine, "define A, 11", nameerror);
    // A is replaced when B is defined, so B holds "10" and not a link to A. That is why undefining
    // A further down leaves B as it is.
    run(kq_zov_compiledefine, "define B, A", nullptr);
    EXPECT_EQ(value("B"), "10") << "stored already substituted";
    // The next names are taken by a label, a variable, a keyword and a type. Each is refused with
    // the same message as a name already defined.
    run(kq_zov_compiledefine, "define start, 1", nameerror);
    run(kq_zov_compiledefine, "define speed, 1", nameerror);
    run(kq_zov_compiledefine, "define mov, 1", nameerror);
    run(kq_zov_compiledefine, "define vec, 1", nameerror);
    run(kq_zov_compileundefine, "undefine a", nullptr);
    EXPECT_EQ(value("B"), "10") << "a later change does not reach stored values";
    run(kq_zov_compileundefine, "undefine A", "Error: 'undefine', define_name not defined");
    run(kq_zov_compileundefine, "undefine", "Error: 'undefine', invalid argument");
    run(kq_zov_compiledefine, "define A, 12", nullptr);
    EXPECT_EQ(value("A"), "12");

    // Two defines whose names a third rewrites alike.
    kq_stringarray_insertstring(st().classtypenames, "T");
    // The name is rewritten before it is stored, so the define is kept as T_k. Both spellings then
    // meet it and are refused.
    run(kq_zov_compiledefine, "define T::k, 5", nullptr);
    EXPECT_EQ(value("T_k"), "5");
    run(kq_zov_compiledefine, "define T::k, 6", nameerror);
    run(kq_zov_compiledefine, "define T_k, 6", nameerror);

    // A name that only the full rule set rewrites.
    addlocal("loc", "$d64", "int");
    run(kq_zov_compiledefine, "define loc, 6", nameerror);
    run(kq_zov_compiledefine, "define classname, 6", nameerror);
}

// A name the rules left alone is asked again after each change: a define
// made, removed and made again (with as many defines in between), a local
// and a type of its name.
TEST_F(kq_zovdirective, a_name_left_alone_follows_later_defines_locals_and_types)
{
    // Works on a new copy of the name each time, so one answer cannot change the question of the
    // next.
    auto check = [&](const char *name) {
        char s[512];
        kq_str_copy(s, name);
        kq_zov_compilecheckalldefine(cls, s);
        return std::string(s);
    };
    EXPECT_EQ(check("q"), "q");
    run(kq_zov_compiledefine, "define q, 5", nullptr);
    EXPECT_EQ(check("q"), "5");
    run(kq_zov_compileundefine, "undefine q", nullptr);
    EXPECT_EQ(check("q"), "q");
    // There is again one define, as when q gave 5, but the name must still be left alone.
    run(kq_zov_compiledefine, "define r, 1", nullptr);
    EXPECT_EQ(check("q"), "q");
    run(kq_zov_compileundefine, "undefine r", nullptr);
    // Once more there is one define, the same number as when q was last left alone. An answer
    // remembered by the number of defines would still be "q"; the right one is 7.
    run(kq_zov_compiledefine, "define q, 7", nullptr);
    EXPECT_EQ(check("Q"), "7");
    EXPECT_EQ(check("w"), "w");
    kq_tzovlocal *w = addlocal("w", "$d65", "int");
    EXPECT_EQ(check("w"), "$d65");
    EXPECT_EQ(w->nbuse, 1);
    EXPECT_EQ(check("v2"), "v2");
    // Only the name is added, with no type cell behind it. That is enough for the rule that turns
    // a type name into "void".
    kq_stringarray_insertstring(st().typenames, "v2");
    EXPECT_EQ(check("v2"), "void");
}

TEST_F(kq_zovdirective, allready_defined_after_the_reference_check)
{
    // A define whose name is its own value passes steps 2 and 3.
    adddefine("Self", "self");
    run(kq_zov_compiledefine, "define self, 1", "Error: 'define', define_name allready defined");
}

TEST_F(kq_zovdirective, state_directives)
{
    run(kq_zov_compileenum, "enum", "Error: 'enum', invalid argument");
    run(kq_zov_compileendenum, "endenum", "Error: 'endenum', used without 'enum'");
    // The start value is written as a define, to show that 'enum' replaces its argument before it
    // reads the number.
    adddefine("base", "40");
    run(kq_zov_compileenum, "enum base", nullptr);
    EXPECT_EQ(st().inenum, 1);
    EXPECT_EQ(st().enumvalue, 40);
    run(kq_zov_compileenum, "enum 3", "Error: 'enum', can not be used in an 'enum'");
    run(kq_zov_compileendenum, "endenum x", "Error: 'endenum', invalid argument");
    run(kq_zov_compileendenum, "endenum", nullptr);
    EXPECT_EQ(st().inenum, 0);

    run(kq_zov_compileimport, "import tolvenarkq.kq_str", nullptr);
    // The same object in other letter case counts as imported already, so the list ends with two
    // entries after "other".
    run(kq_zov_compileimport, "import TOLVENARKQ.KQ_STR", "Error: 'import', object allready imported");
    run(kq_zov_compileimport, "import a, b", "Error: 'import', invalid argument");
    run(kq_zov_compileimport, "import other", nullptr);
    EXPECT_EQ(kq_stringarray_getnbstring(cls->imports), 2);
    EXPECT_EQ(kq_stringarray_ishashlistused(cls->imports), 1);

    run(kq_zov_compileendgroup, "endgroup", "Error: 'endgroup', without 'group'");
    // A list without cells has to be refused in the same way as no list at all.
    st().groups = kq_xarray_newarray(512);
    run(kq_zov_compileendgroup, "endgroup", "Error: 'endgroup', without 'group'");
    kq_xarray_insertcellend(st().groups);
    kq_xarray_insertcellend(st().groups);
    run(kq_zov_compileendgroup, "endgroup a", "Error: 'endgroup', invalid argument");
    run(kq_zov_compileendgroup, "endgroup", nullptr);
    EXPECT_EQ(kq_xarray_getnbcell(st().groups), 1);

    run(kq_zov_compileresetlinecounter, "resetlinecounter base", nullptr);
    EXPECT_EQ(st().linecounter, 40);
    run(kq_zov_compileresetlinecounter, "resetlinecounter", "Error: 'resetlinecounter', invalid argument");

    // The value of a class type goes through the defines, so kq_thandle is stored and not Handle.
    // The new name takes effect at once, as "kq_str::len" then becomes "kq_str_len".
    adddefine("Handle", "kq_thandle");
    run(kq_zov_compileclasstype, "classtype kq_str, Handle", nullptr);
    run(kq_zov_compileclasstype, "classtype kq_str Handle", "Error: 'classtype', invalid argument");
    EXPECT_STREQ(kq_stringarray_getstring(st().classtypenames, 0), "kq_str");
    EXPECT_STREQ(kq_stringarray_getstring(st().classtypevalues, 0), "kq_thandle");
    EXPECT_EQ(define("kq_str::len"), "kq_str_len");

    // No file of this name is set up here: the directive checks only its argument and does not
    // open the file.
    run(kq_zov_compileinclude, "include \"a.zov\"", nullptr);
    run(kq_zov_compileinclude, "include", "Error: 'include', invalid argument");
    // Called directly with these lines, each entry reports its error and leaves the state alone.
    const struct {
        Entry entry;
        const char *line;
        const char *message;
    } consumed[] = {
        {kq_zov_compileifdef, "ifdef A", "Error: 'ifdef', internal error"},
        {kq_zov_compileifndef, "ifndef A", "Error: 'ifndef', internal error"},
        {kq_zov_compileelsedef, "elsedef", "Error: 'elsedef', internal error"},
        {kq_zov_compileenddef, "enddef", "Error: 'enddef', internal error"},
        {kq_zov_compilestringblock, "stringblock s", "Error: 'stringblock', internal error"},
        {kq_zov_compileendstringblock, "endstringblock", "Error: 'endstringblock', internal error"},
        {kq_zov_compileendtemplate, "endtemplate", "Error: 'endtemplate', 'template' instruction missing"},
    };
    for (const auto &c : consumed)
        run(c.entry, c.line, c.message);
}

TEST_F(kq_zovdirective, endtype_sizes_the_type_it_closes)
{
    run(kq_zov_compileendtype, "endtype", "Error: 'endtype', used without 'type'.");
    int empty0 = addtype("empty0", {});
    int empty1 = addtype("empty1", {});
    // Only the type that is open is closed. An empty one gets size 8, while the other empty type
    // stays at 0 until it is closed itself.
    st().currenttype = empty1;
    run(kq_zov_compileendtype, "endtype x", "Error: 'endtype', invalid argument");
    run(kq_zov_compileendtype, "endtype", nullptr);
    EXPECT_EQ(st().currenttype, -1);
    auto size = [&](int i) { return static_cast<kq_tzovtype *>(kq_xarray_getcell(st().types, i, 0))->size; };
    EXPECT_EQ(size(empty1), 8);
    EXPECT_EQ(size(empty0), 0) << "another empty type keeps its size";
    EXPECT_EQ(size(0), 37);
    // A type with members keeps the sum of their sizes: 37 stays 37 and is not rounded up.
    st().currenttype = 0;
    run(kq_zov_compileendtype, "endtype", nullptr);
    EXPECT_EQ(size(0), 37);
    // An index beyond the list of types is treated as if no type were open.
    st().currenttype = 99;
    run(kq_zov_compileendtype, "endtype", "Error: 'endtype', used without 'type'.");
}

TEST_F(kq_zovdirective, macro_lines_come_back_last_first)
{
    char line[512] = "untouched";
    // Taking from an empty stack returns -1 and must leave the caller's line untouched, both
    // before the first push and after the last pop.
    EXPECT_EQ(kq_zov_compilepopmacroinstruction(line), -1);
    EXPECT_STREQ(line, "untouched");
    std::string text = "get a, -1";
    for (const char *t : {"push a", "push b", text.c_str()})
        EXPECT_EQ(kq_zov_compilepushmacroinstruction(t), 0);
    // Overwrites the text that was pushed. The first pop still has to give "get a, -1", so the
    // stack must hold its own copy.
    text = "changed";
    for (const char *want : {"get a, -1", "push b", "push a"}) {
        EXPECT_EQ(kq_zov_compilepopmacroinstruction(line), 0);
        EXPECT_STREQ(line, want);
    }
    kq_str_copy(line, "kept");
    EXPECT_EQ(kq_zov_compilepopmacroinstruction(line), -1);
    EXPECT_STREQ(line, "kept");
    EXPECT_EQ(kq_zov_compilepushmacroinstruction(nullptr), -1);
}

// Substitutions, split parts and rewritten symbols stay inside 512 bytes,
// whatever the caller's text.
TEST_F(kq_zovsymbol, rewrites_stop_at_511_characters)
{
    // The longest value that fits a 512-byte cell with its terminator.
    std::string longvalue(511, 'v');
    adddefine("x", longvalue.c_str());
    kq_stringarray_insertstring(st().classtypenames, "T");
    addlocal("l", longvalue.c_str(), "int");
    // 512 characters, one more than fits, so the buffer below receives it cut to 511.
    const std::string longname = "T::" + std::string(509, 'n');
    // Each symbol contains x or the prefix "T::", which both rule sets rewrite. The expected
    // result is therefore 1 even for "l.x" and "classname.x" under the smaller set.
    const std::string symbols[] = {"x.x", "x." + std::string(600, 'y'), std::string(300, 'a') + ".x", longname,
                                   "l.x", "classname.x"};
    for (const std::string &s : symbols)
        for (int all = 0; all < 2; all++) {
            char buffer[1024];
            // The buffer is twice the permitted size and filled with '#', so a write past byte 511
            // is seen in the check below instead of hitting other memory.
            std::memset(buffer, '#', sizeof buffer);
            std::memcpy(buffer, s.c_str(), s.size() + 1 > 512 ? 511 : s.size() + 1);
            buffer[511] = 0;
            int r = all ? kq_zov_compilecheckalldefine(cls, buffer) : kq_zov_compilecheckdefine(cls, buffer);
            EXPECT_LE(std::strlen(buffer), 511u) << s.substr(0, 20) << all;
            for (int i = 512; i < 1024; i++)
                ASSERT_EQ(buffer[i], '#') << "written past 511 at " << i;
            EXPECT_EQ(r, 1) << s.substr(0, 20) << all;
        }
    char buffer[512];
    kq_str_copy(buffer, "x.x");
    kq_zov_compilecheckdefine(cls, buffer);
    // The two parts and the dot would need 1023 characters; what is left after the cut is just the
    // first part.
    EXPECT_EQ(std::string(buffer), longvalue) << "the join is cut at 511";

    // A caller symbol longer than 511 characters that nothing changes stays.
    std::string caller(600, 'z');
    EXPECT_EQ(kq_zov_compilecheckdefine(cls, caller.data()), 0);
    EXPECT_EQ(caller.size(), 600u);
    EXPECT_EQ(kq_zov_compilecheckreference(cls, caller.c_str(), 1), -1);
    EXPECT_EQ(kq_zov_gettype(cls, caller.c_str()), -1);
}

TEST_F(kq_zovdirective, random_lines_through_every_operation)
{
    // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing
    // round can be repeated.
    std::mt19937 rng(1234);
    const char alphabet[] = "abcAB01 ,.:;#\"'()+-$_/*\t";
    // The two defines lead back to each other, and the first also adds a part, so random symbols
    // run into the limits on rounds and length.
    adddefine("a", "b.c");
    adddefine("b", "a");
    kq_stringarray_insertstring(st().classtypenames, "a");
    addlocal("c", "$d64", "vec");
    const Entry entries[] = {kq_zov_compileinclude,  kq_zov_compiledefine,    kq_zov_compileundefine,
                             kq_zov_compileclasstype, kq_zov_compileimport,   kq_zov_compileenum,
                             kq_zov_compileendenum,  kq_zov_compileendtype,   kq_zov_compileendgroup,
                             kq_zov_compileresetlinecounter, kq_zov_compileifdef, kq_zov_compileendtemplate};
    kq_testhooks hooks(capture);
    for (int round = 0; round < 400; round++) {
        // Lengths from 0 to 619, so that some lines are longer than the 511 characters a field or
        // a symbol can hold.
        int length = static_cast<int>(rng() % 620);
        // Exactly as long as the text and its terminator, so a read beyond the end leaves the
        // allocation, where a memory checker can see it.
        std::vector<char> line(length + 1, 0);
        for (int i = 0; i < length; i++) {
            unsigned pick = rng() % 40;
            // Of 40 picks, 0 to 23 take a character from the alphabet, 39 a zero that ends the
            // line early, and the others a comma, which gives lines with many fields.
            line[i] = pick < sizeof alphabet - 1 ? alphabet[pick] : (pick == 39 ? 0 : ',');
        }
        line[length] = 0;
        const char *text = line.data();
        kq_zov_compilecheckinstruction(text, static_cast<int>(rng() % 4));
        kq_zov_compilegetnbparaminstruction(text);
        for (int n = 0; n < 3; n++) {
            char field[512];
            kq_zov_getfield(field, text, n);
            // Both rule sets start from a new copy of the field, and the local lookup then works
            // on what they leave. The bytes from 512 on must remain '#' through all of it.
            for (int op = 0; op < 2; op++) {
                char buffer[1024];
                std::memset(buffer, '#', sizeof buffer);
                kq_zov_copysymbol(buffer, field);
                if (op == 0)
                    kq_zov_compilecheckdefine(cls, buffer);
                else
                    kq_zov_compilecheckalldefine(cls, buffer);
                kq_zov_compilechecklocal(cls, buffer);
                for (int i = 512; i < 1024; i++)
                    ASSERT_EQ(buffer[i], '#');
            }
            kq_zov_gettype(cls, field);
            kq_zov_compilecheckreference(cls, field, n & 1);
            kq_zov_getfunctiontype(cls, field);
            kq_zov_getfunctionparamtype(cls, field, n);
        }
        // The return values are ignored, as a random line may succeed or fail. A line that
        // succeeds changes the state, so later rounds run against defines and imports left by
        // earlier ones.
        for (Entry e : entries)
            e(cls, text, round);
        kq_zov_compilepushmacroinstruction(text);
        // Drops the messages of this round, so the capture does not grow over the 400 rounds.
        capture.console.clear();
    }
    char out[512];
    int popped = 0;
    while (kq_zov_compilepopmacroinstruction(out) == 0) {
        EXPECT_LE(std::strlen(out), 511u);
        popped++;
    }
    // One push in each round, empty and overlong lines included, must be there to take back, each
    // cut to at most 511 characters.
    EXPECT_EQ(popped, 400);
}

} // namespace
