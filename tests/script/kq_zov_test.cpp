/*
 * Runs the Zov script layer through its C calls and checks results, console text and global state.
 * Small tables drive the field splitter and the line readers over memory and over files, with a
 * seeded fuzz loop for the memory side. The argument accessors are tried outside a call and in
 * plugin mode, where arguments live in the plugin slots. The interpreter tests build small classes
 * from instruction lists, execute them, then look into ptr_tzovcontainer and the captured console.
 * That container, the debug state, the debug level and the debugger hook's globals are shared by
 * the tests, so the fixtures and many tests set them before a run.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kq_file.h"
#include "kq_plugin.h"
#include "kq_testfixtures.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_testhooks.h"
#include "kq_testzov.h"
#include "kq_zov.h"
#include "kq_zovexec.h"

namespace {

// Fields count from 0. The code is -1 for no field, otherwise it tells what stood before the
// field: 0 for the start of the line, 32 for a space or an opening bracket, 44 for a comma. A
// quoted part adds 128, so a string after a space gives 32 + 128 = 160.
struct FieldCase {
    const char *line;
    int n;
    const char *out;
    int code;
};

class kq_zov_getfield_table : public ::testing::TestWithParam<FieldCase> {};

TEST_P(kq_zov_getfield_table, gives_field_and_code)
{
    const FieldCase &c = GetParam();
    char out[512];
    // The buffer starts full of 'x', so the empty text expected with -1 has to be written by the
    // call and cannot be left over from cleared memory.
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(kq_zov_getfield(out, c.line, c.n), c.code) << c.line << " n=" << c.n;
    EXPECT_STREQ(out, c.out) << c.line << " n=" << c.n;
}

// Rows worth knowing before changing the splitter: spaces inside an argument vanish unless quoted,
// so "x a b c" gives "abc". "f (a, b)" keeps the closing bracket in "b)", because the space ends
// the first field before the bracket. A tab does not separate. An empty string in quotes is a
// field, told from a missing one by 160 against -1. An unclosed quote or bracket gives no field,
// and a comment mark hides the commas after it.
const FieldCase kFieldCases[] = {
    {"mov a, b", 0, "mov", 0},
    {"mov a, b", 1, "a", 32},
    {"mov a, b", 2, "b", 44},
    {"mov a, b", 3, "", -1},
    {"f(a,b)", 0, "f", 0},
    {"f(a,b)", 1, "a", 32},
    {"f(a,b)", 2, "b", 44},
    {"f(a,b)", 3, "", -1},
    {"f (a, b)", 2, "b)", 44},
    {"f()", 1, "", -1},
    {"f(\"\")", 1, "", 160},
    {"dim a(10)", 1, "a(10)", 32},
    {"print \"a, b\", c", 1, "a, b", 160},
    {"print \"a, b\", c", 2, "c", 44},
    {"print \"a\"\"b\"", 1, "a\"b", 160},
    {"x a b c", 1, "abc", 32},
    {"x \"a b\" c", 1, "a bc", 160},
    {"x \"a b\" c", 2, "c", 32},
    {"mov a # c", 1, "a", 32},
    {"mov a #b, c", 2, "", -1},
    {"   mov", 0, "mov", 32},
    {", a", 0, "", -1},
    {", a", 1, "", -1},
    {", a", 2, "", -1},
    {"", 0, "", -1},
    {"# comment", 0, "", -1},
    {"; comment", 0, "", -1},
    {"// comment", 0, "", -1},
    {"a\tb c", 0, "a\tb", 0},
    {"int1limit(0,100)", 2, "100", 44},
    {"int1limit,1,16777216", 2, "16777216", 44},
    {"list(zbuffer,wireframe,mixed,notexture)", 4, "notexture", 44},
    {"3,7,9", 1, "7", 44},
    {"3,7,9", 0, "3", 0},
    {"f('a,\"b')", 1, "a,\"b", 160},
    {"x \"open", 1, "", -1},
    {"f(a", 1, "", -1},
};

INSTANTIATE_TEST_SUITE_P(lines, kq_zov_getfield_table, ::testing::ValuesIn(kFieldCases));

TEST(kq_zov, getfield_refuses_null_and_negative)
{
    // The null line must also empty the buffer, which is why it starts with text in it. The last
    // call shows that a null output is refused and not written to.
    char out[512] = "junk";
    EXPECT_EQ(kq_zov_getfield(out, nullptr, 0), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(kq_zov_getfield(out, "a b", -1), -1);
    EXPECT_EQ(kq_zov_getfield(nullptr, "a b", 0), -1);
}

TEST(kq_zov, getfield_cuts_an_overlong_field_at_511)
{
    // 700 characters do not fit into 512 bytes with the terminator, so 511 remain. Cutting is not
    // an error: the code is still 32, the space before the field.
    std::string line = "w " + std::string(700, 'z');
    char out[512];
    EXPECT_EQ(kq_zov_getfield(out, line.c_str(), 1), 32);
    EXPECT_EQ(std::strlen(out), 511u);
}

// Reads every line of text with the reader and joins them with '|'.
std::string readall(const std::string &text, bool raw)
{
    std::string all;
    char out[512];
    int pos = 0;
    // Ends the loop after 1001 lines, so a reader that returned 0 without moving pos would show up
    // as a mismatch and not as a hang.
    int guard = 0;
    while ((raw ? kq_zov_readvirtualrawline(text.data(), (int)text.size(), out, &pos)
                : kq_zov_readvirtualline(text.data(), (int)text.size(), out, &pos)) == 0) {
        all += out;
        all += '|';
        if (++guard > 1000)
            break;
    }
    return all;
}

// The text, then what the comment-stripping reader and the raw reader make of it. Each line read
// is followed by '|', so "" means no line at all and "|" means one empty line.
struct ReadCase {
    const char *text;
    const char *lines;
    const char *rawlines;
};

// A last line counts without its newline, and a final newline adds no further line. A semicolon
// starts a comment except inside quotes, and the space before it stays. After a carriage return
// the stripping reader drops the rest of the line, so "a\rz" gives "a", while the raw one drops
// just the return and gives "az". Both turn a tab into one space. '#' is plain text here, unlike
// in the file readers.
const ReadCase kReadCases[] = {
    {"a\nb\n", "a|b|", "a|b|"},
    {"a\nb", "a|b|", "a|b|"},
    {"x 'b;c' ; d\n", "x 'b;c' |", "x 'b;c' ; d|"},
    {"a ; b", "a |", "a ; b|"},
    {"a\r\nb", "a|b|", "a|b|"},
    {"a\rz\nb", "a|b|", "az|b|"},
    {"\ta\tb", " a b|", " a b|"},
    {"a # b", "a # b|", "a # b|"},
    {"\"q;\" ; c", "\"q;\" |", "\"q;\" ; c|"},
    {"", "", ""},
    {"\n", "|", "|"},
};

TEST(kq_zov, line_readers_table)
{
    for (const ReadCase &c : kReadCases) {
        EXPECT_EQ(readall(c.text, false), c.lines) << c.text;
        EXPECT_EQ(readall(c.text, true), c.rawlines) << c.text;
    }
}

TEST(kq_zov, readers_drop_nul_bytes)
{
    const char text[] = {'a', 0, 'b', '\n'};
    // The length is passed because a string built from the pointer alone would end at the NUL and
    // hold just "a".
    std::string t(text, sizeof text);
    EXPECT_EQ(readall(t, true), "ab|");
    EXPECT_EQ(readall(t, false), "ab|");
}

TEST(kq_zov, long_line_comes_in_pieces_of_511)
{
    // 601 bytes with the newline. The first call fills the buffer with 511 and leaves pos at 511;
    // the second returns the other 89 and also consumes the newline, so pos is 511 + 89 + 1 = 601.
    // The third finds nothing and empties the buffer.
    std::string text(600, 'k');
    text += '\n';
    char out[512];
    int pos = 0;
    ASSERT_EQ(kq_zov_readvirtualline(text.data(), (int)text.size(), out, &pos), 0);
    EXPECT_EQ(std::strlen(out), 511u);
    EXPECT_EQ(pos, 511);
    ASSERT_EQ(kq_zov_readvirtualline(text.data(), (int)text.size(), out, &pos), 0);
    EXPECT_EQ(std::strlen(out), 89u);
    EXPECT_EQ(pos, 601);
    EXPECT_EQ(kq_zov_readvirtualline(text.data(), (int)text.size(), out, &pos), -1);
    EXPECT_STREQ(out, "");
}

TEST(kq_zov, readers_refuse_bad_arguments)
{
    char out[512] = "junk";
    // A negative position is refused like a null pointer, and the output is emptied where there is
    // one.
    int pos = -1;
    EXPECT_EQ(kq_zov_readvirtualline("abc", 3, out, &pos), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(kq_zov_readvirtualline(nullptr, 3, out, &pos), -1);
    EXPECT_EQ(kq_zov_readvirtualrawline("abc", 3, out, nullptr), -1);
    pos = 0;
    EXPECT_EQ(kq_zov_readvirtualrawline("abc", 3, nullptr, &pos), -1);
    // A refused call must not move the position, or the caller would lose text.
    EXPECT_EQ(pos, 0);
}

// Truncated and bit-flipped lines: every call stays inside the text and
// the output is always terminated within 512 bytes.
TEST(kq_zov, fuzzed_lines_and_buffers)
{
    // The seeds cover nested and doubled quotes, signed numbers, comment marks, mixed line ends
    // and a line longer than the output buffer, so damage to them lands near the places where the
    // parsers change state.
    const std::string seeds[] = {
        "print \"a, b\", c", "f('x'',y', \"z\"\"\")", "int3limit(-4096,4096,-4096,4096)",
        "mov a # c\n x 'b;c' ; d\r\n\tq", "dim a(10) // c /* d */", std::string(600, 'q') + "\n,a",
    };
    // A fixed start value makes each run produce the same damaged texts, so a failure can be
    // repeated.
    uint32_t rng = 12345;
    char out[512];
    for (const std::string &seed : seeds) {
        for (int round = 0; round < 300; round++) {
            std::string t = seed;
            // Every third round cuts the text to a length from 0 up to its full size; the + 1
            // makes the full length possible and keeps the divisor above zero.
            if (round % 3 == 0)
                t = t.substr(0, rng % (t.size() + 1));
            // One to four flips, depending on the round. The check for an empty text is needed
            // because the flip below takes a remainder by t.size().
            for (int flips = 0; flips < 1 + round % 4 && !t.empty(); flips++) {
                rng = rng * 1664525u + 1013904223u;
                // Higher bits of the random number choose the byte and bits from the fourth up
                // choose which of its eight bits to flip. A flip may produce a NUL, which ends the
                // line early for the splitter below.
                t[(rng >> 8) % t.size()] ^= static_cast<char>(1u << ((rng >> 4) % 8));
            }
            rng = rng * 1664525u + 1013904223u;
            for (int n = 0; n < 6; n++) {
                std::memset(out, 'x', sizeof out);
                int code = kq_zov_getfield(out, t.c_str(), n);
                // Together with the 'x' filling this proves that a terminator was written inside
                // the buffer.
                ASSERT_LT(std::strlen(out), sizeof out);
                if (code < 0) {
                    ASSERT_STREQ(out, "");
                }
            }
            // The buffer readers get an exact-size heap copy.
            std::vector<char> buffer(t.begin(), t.end());
            // Unlike t.c_str(), the vector has no NUL after its last byte, so the readers must
            // rely on the length they are given.
            int pos = 0;
            int lines = 0;
            // Each successful call has to consume at least one byte, so there can be no more lines
            // than bytes. This also ends the loop if a reader stops advancing.
            while (kq_zov_readvirtualline(buffer.data(), (int)buffer.size(), out, &pos) == 0)
                ASSERT_LE(++lines, (int)buffer.size());
            pos = 0;
            lines = 0;
            while (kq_zov_readvirtualrawline(buffer.data(), (int)buffer.size(), out, &pos) == 0)
                ASSERT_LE(++lines, (int)buffer.size());
        }
    }
}

// ---- argument accessors ----

class kq_zov_accessors : public kq_heaptest {
protected:
    void SetUp() override
    {
        kq_heaptest::SetUp();
        kq_plugin_install();
        // Leaves plugin mode in case it is on, so each test begins with the accessors outside any
        // call. The same call in TearDown keeps a test that enters the mode from passing it on.
        kq_zov_pluginargumentend();
    }
    void TearDown() override
    {
        kq_zov_pluginargumentend();
        kq_plugin_uninstall();
        kq_heaptest::TearDown();
    }
};

TEST_F(kq_zov_accessors, outside_a_call_they_fail_and_store_nothing)
{
    ASSERT_EQ(kq_zov_isrunning(), 0);
    // Slot 0 is filled although no mode is on: if an accessor wrongly used the slot, the 5 would
    // reach i, or the 9 set further down would replace it.
    kq_plugin_callbacksetintparameter(0, 5);
    int i = 7;
    float f = 7.0f;
    long l = 7;
    // A non-null starting value, so that a getter storing null on failure would be noticed.
    void *p = &i;
    char text[512] = "keep";
    EXPECT_EQ(kq_zov_getargumentint(0, &i), -1);
    EXPECT_EQ(kq_zov_getargumentfloat(0, &f), -1);
    EXPECT_EQ(kq_zov_getargumentlong(0, &l), -1);
    EXPECT_EQ(kq_zov_getargumentvoid(0, &p), -1);
    EXPECT_EQ(kq_zov_getargumentstring(0, text), -1);
    EXPECT_EQ(kq_zov_getargumentstringonly(0, text), -1);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(f, 7.0f);
    EXPECT_EQ(l, 7);
    EXPECT_EQ(p, &i);
    EXPECT_STREQ(text, "keep");
    EXPECT_EQ(kq_zov_setargumentint(0, 9), -1);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(0), 5) << "no slot written outside plugin mode";
    kq_uzovvar raw{};
    EXPECT_EQ(kq_zov_getargument(0, &raw), -1);
    EXPECT_EQ(kq_zov_setargument(0, 1, 2), -1);
    EXPECT_EQ(kq_zov_getargumenttype(0), -1);
}

TEST_F(kq_zov_accessors, plugin_mode_maps_argument_i_to_slot_i)
{
    kq_zov_pluginargumentbegin();
    EXPECT_EQ(kq_zov_ispluginargument(), 1);
    EXPECT_EQ(kq_zov_setargumentint(0, -12), 0);
    EXPECT_EQ(kq_zov_setargumentfloat(1, 2.5f), 0);
    // The value needs all 64 bits of a long, so a route through an int would lose the upper half,
    // 0x11223344.
    EXPECT_EQ(kq_zov_setargumentlong(2, 0x1122334455667788L), 0);
    EXPECT_EQ(kq_zov_setargumentvoid(3, this), 0);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(0), -12);
    EXPECT_EQ(kq_plugin_callbackgetfloatparameter(1), 2.5f);
    EXPECT_EQ(kq_plugin_callbackgetlongparameter(2), 0x1122334455667788L);
    EXPECT_EQ(kq_plugin_callbackgetvoidparameter(3), this);
    int i = 1;
    float f = 0;
    long l = 0;
    void *p = nullptr;
    EXPECT_EQ(kq_zov_getargumentint(0, &i), 0);
    EXPECT_EQ(kq_zov_getargumentfloat(1, &f), 0);
    EXPECT_EQ(kq_zov_getargumentlong(2, &l), 0);
    EXPECT_EQ(kq_zov_getargumentvoid(3, &p), 0);
    EXPECT_EQ(i, -12);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(l, 0x1122334455667788L);
    EXPECT_EQ(p, this);
    // Outside the slots the typed forms still succeed, with 0.
    i = 5;
    // Success with 0 means a caller cannot tell a missing slot from a slot that holds 0. The 5
    // stored just before proves that the 0 was written.
    EXPECT_EQ(kq_zov_getargumentint(20, &i), 0);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(kq_zov_setargumentint(-1, 3), 0);
    // Being in plugin mode does not excuse a null output pointer.
    EXPECT_EQ(kq_zov_getargumentint(0, nullptr), -1);
    // The raw forms never look at the mode.
    kq_uzovvar raw{};
    EXPECT_EQ(kq_zov_getargument(0, &raw), -1);
    EXPECT_EQ(kq_zov_getargumenttype(0), -1);
    kq_zov_pluginargumentend();
    EXPECT_EQ(kq_zov_ispluginargument(), 0);
}

TEST_F(kq_zov_accessors, plugin_mode_text_comes_from_the_pointer_slot)
{
    kq_zov_pluginargumentbegin();
    char out[512] = "keep";
    kq_plugin_callbacksetvoidparameter(4, nullptr);
    EXPECT_EQ(kq_zov_getargumentstring(4, out), -1);
    EXPECT_EQ(kq_zov_getargumentstringonly(4, out), -1);
    EXPECT_STREQ(out, "keep");
    // Text needs a pointer to copy from, so this fails, where the int getter above reports success
    // with 0 for an index outside the slots.
    EXPECT_EQ(kq_zov_getargumentstring(16, out), -1);
    // The slot holds the pointer itself, so longtext has to stay alive until the getter has copied
    // from it. Of its 800 characters 511 arrive.
    std::string longtext(800, 'q');
    kq_plugin_callbacksetvoidparameter(4, const_cast<char *>(longtext.c_str()));
    EXPECT_EQ(kq_zov_getargumentstring(4, out), 0);
    EXPECT_EQ(std::strlen(out), 511u);
    kq_plugin_callbacksetvoidparameter(5, const_cast<char *>("string::name"));
    EXPECT_EQ(kq_zov_getargumentstringonly(5, out), 0);
    EXPECT_STREQ(out, "string::name") << "plugin mode copies the text as it is";
}

TEST_F(kq_zov_accessors, error_report_prints_five_lines_and_asks_for_a_break)
{
    kq_ttestcapture capture;
    // Cleared first, so that the 1 checked below can only come from the error report.
    kq_zov_setdebugstate(0);
    {
        // The capture lasts for this block alone. No script is running, which is why the namespace
        // comes out empty and the script line as 0.
        kq_testhooks hooks(capture);
        kq_zov_error("sources/core/kq_x", 12);
    }
    const std::vector<std::string> want = {"Zov execution error detected:", "  Error ZOV namespace:\"\"",
                                           "  Error ZOV line:0", "  Error C file:\"sources/core/kq_x\"",
                                           "  Error C line:12"};
    EXPECT_EQ(capture.console, want);
    EXPECT_EQ(kq_zov_getdebugstate(), 1);
    kq_zov_setdebugstate(0);
}

int registered()
{
    // An unusual number, so the test can tell that the callback it looked up by name is this
    // function.
    return 31;
}

TEST_F(kq_zov_accessors, register_with_a_null_class_inserts_a_callback)
{
    // The -1 does not mean that nothing happened: without a class the function goes into the
    // plugin callback list. The second name differs in case alone and takes the place of the
    // first, so the count stays at 1. A null name adds nothing.
    EXPECT_EQ(kq_zov_registerintfunction(nullptr, "kq_x_thing", registered), -1);
    EXPECT_EQ(kq_zov_registerintfunction(nullptr, "kq_X_THING", registered), -1);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 1) << "append 0: the second replaces";
    EXPECT_EQ(kq_plugin_callbackrunintfunction(kq_plugin_callbackgetnamedfunction("kq_x_thing")), 31);
    EXPECT_EQ(kq_zov_registerintfunction(nullptr, nullptr, registered), -1);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 1);
}

const kq_tzovbinding kBinding[] = {
    kq_zov_bind("kq_x_thing", registered),
    kq_zov_bind("kq_x_other", registered),
};

// The caller puts the wanted module name into plugin slot 1 and the phase into slot 2. The answer
// is 1 when the name, in any case, is the full module name, its part before the dot, or "all"; a
// trailing dot or another module gives 0. Phase 1 registers the two bindings, while phase 0
// answers without registering, so its count is 0.
TEST_F(kq_zov_accessors, import_protocol_matches_module_tolvenarkq_or_all)
{
    struct {
        const char *name;
        int phase;
        int answer;
        int count;
    } cases[] = {{"tolvenarkq.kq_x", 1, 1, 2}, {"TolvenarKQ.KQ_X", 1, 1, 2}, {"TOLVENARKQ", 1, 1, 2},
                 {"all", 1, 1, 2},             {"tolvenarkq.kq_x", 0, 1, 0}, {"tolvenarkq.kq_y", 1, 0, 0},
                 {"tolvenarkq.", 1, 0, 0},     {nullptr, 1, 0, 0}};
    for (auto &c : cases) {
        // Empties the callback list, so the count checked below belongs to this case and not to
        // earlier ones.
        kq_plugin_callbackfree();
        kq_plugin_callbacksetvoidparameter(1, const_cast<char *>(c.name));
        kq_plugin_callbacksetintparameter(2, c.phase);
        EXPECT_EQ(kq_zov_importmodule("tolvenarkq.kq_x", kBinding, 2), c.answer) << (c.name ? c.name : "null");
        EXPECT_EQ(kq_plugin_callbackgetnbfunction(), c.count) << (c.name ? c.name : "null");
    }
}

} // namespace

// ---- file line readers ----

class kq_zov_filereaders : public kq_heaptest {
protected:
    // All lines of text written to a file, read back with one reader and
    // joined with '|'.
    std::string readfile(const std::string &text, bool raw)
    {
        // TMPDIR must be set, since a std::string cannot be built from null, and must end in a
        // separator for the file to land inside that directory.
        std::string name = std::string(std::getenv("TMPDIR")) + "lines.txt";
        writeall(name, text);
        int h = -1;
        kq_file_open(name.c_str(), &h, 1);
        EXPECT_EQ(kq_file_error, 0);
        std::string all;
        char out[512];
        int pos = 0;
        // The readers take the size from the caller, and pos carries the progress from one call to
        // the next, starting at 0.
        int size = static_cast<int>(text.size());
        for (int guard = 0; guard < 1000; guard++) {
            int r = raw ? kq_zov_readrawline(h, size, out, &pos) : kq_zov_readline(h, size, out, &pos);
            if (r != 0)
                break;
            all += out;
            all += '|';
        }
        kq_file_close(h);
        return all;
    }
};

const ReadCase kFileReadCases[] = {
    {"a\nb\n", "a|b|", "a|b|"},
    {"a ; b", "a |", "a ; b|"},
    {"a 'b;c' ; d", "a 'b;c' |", "a 'b;c' ; d|"},
    {"x /* c */ y", "x  y|", "x /* c */ y|"},
    {"x ; c */ y", "x  y|", "x ; c */ y|"},
    {"a // b\nc", "a |c|", "a // b|c|"},
    {"a # b", "a |", "a # b|"},
    {"\"#\" # b", "\"#\" |", "\"#\" # b|"},
    {"a\rz\nb", "a|b|", "az|b|"},
    {"\ta\tb", " a b|", " a b|"},
    {"a/b", "a/b|", "a/b|"},
    {"", "", ""},
};

TEST_F(kq_zov_filereaders, comment_rules_table)
{
    for (const ReadCase &c : kFileReadCases) {
        EXPECT_EQ(readfile(c.text, false), c.lines) << c.text;
        EXPECT_EQ(readfile(c.text, true), c.rawlines) << c.text;
    }
}

TEST_F(kq_zov_filereaders, long_line_comes_in_pieces_of_511)
{
    // There is no newline here, so the second piece of 600 - 511 = 89 characters ends with the
    // file.
    std::string text(600, 'x');
    std::string want = std::string(511, 'x') + "|" + std::string(89, 'x') + "|";
    EXPECT_EQ(readfile(text, false), want);
    EXPECT_EQ(readfile(text, true), want);
}

TEST_F(kq_zov_filereaders, bad_handle_or_position_gives_an_empty_line)
{
    char out[512] = "junk";
    int pos = 0;
    EXPECT_EQ(kq_zov_readline(99, 10, out, &pos), -1);
    EXPECT_STREQ(out, "");
    // A position equal to the size means that nothing is left to read.
    pos = 10;
    EXPECT_EQ(kq_zov_readrawline(0, 10, out, &pos), -1);
    EXPECT_EQ(kq_zov_readline(0, 10, nullptr, &pos), -1);
    EXPECT_EQ(kq_zov_readline(0, 10, out, nullptr), -1);
}

namespace {

using Z = kq_ttestoperand;
using Lines = std::vector<std::string>;

// Indexes into the variable table. The registers come first, 128 each of $d, $f and $a, so 3 * 128
// = 384 is the first free index. The fixture's make() adds i0, i1 and l0 in that order, and
// changing the order would break these constants.
constexpr int I0 = 384, I1 = 385, L0 = 386;

// These short helpers build operands for the instruction lists: v a variable by index, n an int
// constant, at a label address.
Z v(int i)
{
    return kq_testzov_var(i);
}
Z n(int x)
{
    return kq_testzov_int(x);
}
Z at(int i)
{
    return kq_testzov_label(i);
}
// Builds by hand an operand that calls a C function: the kind marks it as native, i says that the
// result is an int, and l carries the function's address, which needs a long as wide as a pointer.
Z native(kq_tzovintfunction function)
{
    Z t;
    t.op.kind = kq_zov_codenative;
    t.op.i = kq_zov_resultint;
    t.op.l = reinterpret_cast<long>(function);
    t.text = "native";
    return t;
}
// A class travels in an operand as its address in a long, as callzovfunction expects it.
Z classref(kq_tzov *cls)
{
    return kq_testzov_long(reinterpret_cast<long>(cls));
}

// Writes an address the way the status display does, so expected lines can be put together from
// pointers known only at run time.
std::string hex(const void *p)
{
    char text[512];
    kq_str_longtohex(text, reinterpret_cast<long>(p));
    return text;
}

// What the debugger hook saw and answers.
std::vector<int> kBreaks;
// Answer k is given at break k; once the list is used up the hook answers -2, which lets the
// script run on.
std::vector<int> kAnswers;
// When not 0, the hook writes this into $d0, as a debugger that disturbs the registers would.
int kHookSetsD0 = 0;

int recordingdebugger(kq_tzov *, int address)
{
    kBreaks.push_back(address);
    if (kHookSetsD0 != 0)
        ptr_tzovcontainer.variables[0].value.i = kHookSetsD0;
    size_t k = kBreaks.size() - 1;
    return k < kAnswers.size() ? kAnswers[k] : -2;
}

class kq_zov_interpreter : public kq_heaptest {
protected:
    std::unique_ptr<kq_testzov> zov;
    kq_ttestcapture capture;
    void SetUp() override
    {
        kq_heaptest::SetUp();
        // Level 0: an error stops with its report alone; the tests of the
        // other levels set theirs.
        kq_sys_setdebugmode(0);
        make(256, 256);
        // The hook is a plain function and can only record into globals, so they are cleared here
        // or one test would see the breaks of another.
        kBreaks.clear();
        kAnswers.clear();
        kHookSetsD0 = 0;
        kq_zov_setdebugger(recordingdebugger);
    }
    void make(int stack, int stackdata)
    {
        // The old object has to go first. make_unique alone would build the new one while the old
        // one still existed, and both work on the one global container.
        zov.reset();
        zov = std::make_unique<kq_testzov>(stack, stackdata);
        zov->addvariable("i0", kq_zov_typeint);
        zov->addvariable("i1", kq_zov_typeint);
        zov->addvariable("l0", kq_zov_typelong);
    }
    void TearDown() override
    {
        kq_zov_setdebugger(nullptr);
        // Released before the base fixture is taken down, while what it set up is still in place.
        zov.reset();
        kq_heaptest::TearDown();
    }
    // Presets $d0, $f0 and $a0 with 0, 0.0 and null, and keeps just the console lines of this run.
    // Tests that need other presets call kq_zov_execute themselves.
    int run(kq_tzov *cls, int address = 0)
    {
        capture.console.clear();
        kq_testhooks hooks(capture);
        return kq_zov_execute(cls, address, 0, 0.0f, nullptr);
    }
};

TEST_F(kq_zov_interpreter, execute_refuses_a_null_class_and_addresses_outside_the_code)
{
    // Two instructions give the addresses 0 and 1, so 2 is the first one outside. The 55 in $d0
    // and the 42 on the return stack show whether a refused call changed anything: the preset of 0
    // would have replaced the 55.
    kq_tzov *cls = zov->addclass("c", {{"mov", {v(I0), n(1)}}, {"ret", {}}});
    zov->reg(0, 0).value.i = 55;
    ptr_tzovcontainer.stackdepth = 1;
    ptr_tzovcontainer.stack[0] = 42;
    const struct {
        kq_tzov *cls;
        int address;
    } cases[] = {{nullptr, 0}, {cls, -1}, {cls, 2}};
    for (const auto &c : cases) {
        EXPECT_EQ(run(c.cls, c.address), -1) << c.address;
        EXPECT_EQ(kq_zov_getnbexecutedinstruction(), 0);
        EXPECT_EQ(ptr_tzovcontainer.stackdepth, 1);
        EXPECT_EQ(ptr_tzovcontainer.stackdatadepth, 0);
        EXPECT_EQ(ptr_tzovcontainer.stackcapacity, 256);
        EXPECT_EQ(zov->reg(0, 0).value.i, 55) << "$d0 not preset";
        EXPECT_EQ(zov->var(I0).value.i, 0);
    }
}

TEST_F(kq_zov_interpreter, a_label_ending_in_ret_returns_0_with_the_stack_as_before)
{
    kq_tzov *cls = zov->addclass("c", {{"mov", {v(I0), n(1)}}, {"ret", {}}});
    // The 42 stands for a return address of someone further out. The ret must end this invocation
    // and not take that cell for its own and jump to it.
    ptr_tzovcontainer.stackdepth = 1;
    ptr_tzovcontainer.stack[0] = 42;
    EXPECT_EQ(kq_zov_execute(cls, 0, 7, 2.5f, &capture), 0);
    EXPECT_EQ(zov->var(I0).value.i, 1);
    EXPECT_EQ(ptr_tzovcontainer.stackdepth, 1);
    EXPECT_EQ(ptr_tzovcontainer.stack[0], 42);
    EXPECT_EQ(ptr_tzovthread.cls, nullptr);
    EXPECT_EQ(kq_zov_getnbexecutedinstruction(), 2);
    // Nothing in the script writes these registers, so the presets come back unchanged as results.
    EXPECT_EQ(kq_zov_getvariabledresult(), 7);
    EXPECT_EQ(kq_zov_getvariablefresult(), 2.5f);
    EXPECT_EQ(kq_zov_getvariablearesult(), reinterpret_cast<char *>(&capture));
}

TEST_F(kq_zov_interpreter, end_inside_two_gosubs_leaves_the_return_stack_as_it_was)
{
    // Runs 0, 2, 4. At the end instruction two return addresses are still on the stack, and they
    // must be dropped without touching the 42 that was there before.
    kq_tzov *cls = zov->addclass("c", {{"gosub", {at(2)}},
                                       {"ret", {}},
                                       {"gosub", {at(4)}},
                                       {"ret", {}},
                                       {"end", {n(7)}}});
    ptr_tzovcontainer.stackdepth = 1;
    ptr_tzovcontainer.stack[0] = 42;
    EXPECT_EQ(run(cls), 0);
    EXPECT_EQ(ptr_tzovcontainer.stackdepth, 1);
    EXPECT_EQ(ptr_tzovcontainer.stack[0], 42);
    EXPECT_EQ(kq_zov_getvariabledresult(), 7);
    EXPECT_EQ(kq_zov_getvariablelresult(), 7);
    EXPECT_TRUE(capture.console.empty());
}

// A native function gets no arguments here, so the class to run reaches runinner through this
// global. The 99 in the result is replaced as soon as the inner run returns.
kq_tzov *kInner = nullptr;
int kInnerResult = 99;

int runinner()
{
    kInnerResult = kq_zov_execute(kInner, 0, 0, 0.0f, nullptr);
    return 5;
}

TEST_F(kq_zov_interpreter, strings_left_fail_the_outermost_invocation_only)
{
    kq_tzov *outer = zov->addclass("outer", {{"nop", {}}, {"pushstring", {v(L0)}}, {"ret", {}}});
    EXPECT_EQ(run(outer), -1);
    EXPECT_EQ(capture.console, (Lines{"Error: kq_zov_execute() stringstack not empty", "Line:30", "outer"}));
    EXPECT_EQ(ptr_tzovthread.stringstack, nullptr) << "freed";

    // A native call runs the inner class, which leaves its string to the caller.
    kInner = zov->addclass("inner", {{"pushstring", {v(L0)}}, {"ret", {}}});
    // The string pushed by the inner class is still there when the native call returns, and
    // popstring takes it. If the inner run failed on it or freed it, the caller could not finish
    // cleanly. The 5 returned by runinner ends up in $d0.
    kq_tzov *caller = zov->addclass("caller", {{"callcfunction", {native(runinner)}}, {"popstring", {}}, {"ret", {}}});
    EXPECT_EQ(run(caller), 0);
    EXPECT_EQ(kInnerResult, 0);
    EXPECT_TRUE(capture.console.empty());
    EXPECT_EQ(kq_zov_getvariabledresult(), 5);
    EXPECT_EQ(ptr_tzovcontainer.stackdepth, 0);
}

TEST_F(kq_zov_interpreter, callzovfunction_runs_the_other_class_with_cleared_registers)
{
    // The callee copies its $d0 into i1, takes the argument 8 from the data stack and ends with 3.
    // The caller started with 9 in $d0, which must not show in the callee, while the 3 has to come
    // back to the caller.
    kq_tzov *callee = zov->addclass("callee", {{"mov", {v(I1), kq_testzov_var(0)}}, {"pop", {v(I0)}}, {"end", {n(3)}}});
    kq_tzov *cls = zov->addclass(
        "c", {{"callzovfunction", {classref(callee), n(0), n(8)}}, {"mov", {v(L0), n(1)}}, {"ret", {}}});
    EXPECT_EQ(kq_zov_execute(cls, 0, 9, 0.0f, nullptr), 0);
    EXPECT_EQ(zov->var(I1).value.i, 0) << "$d0 cleared for the callee";
    EXPECT_EQ(zov->var(I0).value.i, 8) << "the argument";
    EXPECT_EQ(zov->var(L0).value.l, 1) << "the caller went on";
    EXPECT_EQ(kq_zov_getvariabledresult(), 3);
    EXPECT_EQ(ptr_tzovcontainer.stackdepth, 0);
}

TEST_F(kq_zov_interpreter, variables_by_index_convert)
{
    int f = zov->addvariable("f", kq_zov_typefloat);
    // Floats are cut towards zero, so -3.9 becomes -3. A long read as int keeps its low 32 bits,
    // 0x3456789a of 0x123456789a, and an int stored into a long keeps its sign.
    EXPECT_EQ(kq_zov_setvariablefloat(I0, -3.9f), 0);
    EXPECT_EQ(zov->var(I0).value.i, -3);
    EXPECT_EQ(kq_zov_setvariablelong(L0, 0x123456789aL), 0);
    EXPECT_EQ(kq_zov_getvariablelong(L0), 0x123456789aL);
    EXPECT_EQ(kq_zov_getvariableint(L0), 0x3456789a);
    EXPECT_EQ(kq_zov_setvariableint(L0, -2), 0);
    EXPECT_EQ(kq_zov_getvariablelong(L0), -2L);
    EXPECT_EQ(kq_zov_setvariableint(f, 3), 0);
    EXPECT_EQ(kq_zov_getvariablefloat(f), 3.0f);
    EXPECT_EQ(kq_zov_setvariablefloat(f, 2.75f), 0);
    EXPECT_EQ(kq_zov_getvariableint(f), 2);
    // As the interpreter's int reader: out of range and NaN give 0x80000000,
    // not the low word of a 64-bit conversion.
    const struct {
        float x;
        int expected;
    } floats[] = {{3e9f, INT32_MIN}, {-3e9f, INT32_MIN}, {std::nanf(""), INT32_MIN}, {-2.5f, -2}, {2147483520.0f, 2147483520}};
    for (const auto &k : floats) {
        kq_zov_setvariablefloat(f, k.x);
        EXPECT_EQ(kq_zov_getvariableint(f), k.expected) << k.x;
    }
    EXPECT_EQ(kq_zov_getindexedvariabletype(f), 1);
    EXPECT_EQ(kq_zov_getindexedvariabletype(L0), 2);
    // The register banks are interleaved: 0 is $d0, 1 is $f0, 2 is $a0. An index computed as if
    // all $d registers came first would hit the wrong one.
    EXPECT_STREQ(kq_zov_getvariablename(1), "$f0");
    EXPECT_STREQ(kq_zov_getvariablename(f), "f");
    // The nearest index on either side of the valid range. Setters report it with -1, but the int
    // getter returns 0, which looks the same as a stored 0.
    const int outside[] = {-1, kq_zov_getnbvariable()};
    for (int i : outside) {
        EXPECT_EQ(kq_zov_setvariableint(i, 1), -1);
        EXPECT_EQ(kq_zov_getvariableint(i), 0);
        EXPECT_EQ(kq_zov_getvariablename(i), nullptr);
        EXPECT_EQ(kq_zov_getindexedvariabletype(i), 0);
    }
}

// The instructions to run, the exact console text, and a check for the state that the run must
// leave behind.
struct kq_tfailcase {
    const char *what;
    std::vector<kq_ttestinstruction> code;
    Lines console;
    std::function<void()> check;
};

TEST_F(kq_zov_interpreter, failures_stop_at_the_instruction_with_their_message)
{
    // Serves the cases in which a later mov would set i0 if the interpreter went on after the
    // failing instruction.
    auto untouched = [] { EXPECT_EQ(ptr_tzovcontainer.variables[I0].value.i, 0) << "nothing ran after"; };
    // pushreg stores three cells, so popreg refuses with two and leaves them in place. Registers
    // run from 0 to 127. Index 0 of get is the top of the data stack, so an index equal to the
    // depth is outside. An address equal to the instruction count is invalid too, and callfunction
    // has pushed its argument by the time it finds out. Running off the end is reported by the
    // last instruction, after its effect. The case "pop into 0 discards" succeeds and prints
    // nothing.
    const std::vector<kq_tfailcase> cases = {
        {"popreg with 2 cells",
         {{"push", {n(1)}}, {"push", {n(2)}}, {"popreg", {n(0)}}},
         {"Error: 'popreg' stackdata empty", "Line:30", "fails"},
         [] { EXPECT_EQ(ptr_tzovcontainer.stackdatadepth, 2); }},
        {"popreg of register 128",
         {{"pushreg", {n(0)}}, {"popreg", {n(128)}}},
         {"Error: 'popreg' register index not valid", "Line:20", "fails"},
         [] { EXPECT_EQ(ptr_tzovcontainer.stackdatadepth, 3); }},
        {"pushreg of register -1",
         {{"pushreg", {n(-1)}}},
         {"Error: 'pushreg' register index not valid", "Line:10", "fails"},
         [] { EXPECT_EQ(ptr_tzovcontainer.stackdatadepth, 0); }},
        {"setreg 200",
         {{"setreg", {n(200), n(1)}}, {"mov", {v(I0), n(1)}}},
         {"Error: 'setreg' register index not valid", "Line:10", "fails"},
         untouched},
        {"get at index = depth",
         {{"push", {n(5)}}, {"get", {v(I1), n(0)}}, {"get", {v(I0), n(1)}}},
         {"Error: 'get' index out of range", "Line:30", "fails"},
         [] { EXPECT_EQ(ptr_tzovcontainer.variables[I1].value.i, 5) << "index 0 is the top"; }},
        {"put below the cells",
         {{"put", {v(I0), n(0)}}},
         {"Error: 'put' index out of range", "Line:10", "fails"},
         untouched},
        {"pop of an empty stack", {{"pop", {v(I0)}}}, {"Error: 'pop' stackdata empty", "Line:10", "fails"}, untouched},
        {"pop into 0 discards",
         {{"push", {n(5)}}, {"pop", {n(0)}}, {"getstackpointer", {v(I1)}}, {"ret", {}}},
         {},
         [] { EXPECT_EQ(ptr_tzovcontainer.variables[I1].value.i, 0); }},
        {"goto 1000",
         {{"goto", {n(1000)}}, {"mov", {v(I0), n(1)}}},
         {"Error: 'goto' pointer to an invalid address", "Line:10", "fails"},
         [] { EXPECT_EQ(kq_zov_getnbexecutedinstruction(), 1); }},
        {"gosub -1",
         {{"gosub", {n(-1)}}, {"mov", {v(I0), n(1)}}},
         {"Error: 'gosub' pointer to an invalid address", "Line:10", "fails"},
         [] { EXPECT_EQ(ptr_tzovcontainer.stackdepth, 0); }},
        {"ifequ to 99",
         {{"ifequ", {n(1), n(1), n(99)}}, {"mov", {v(I0), n(1)}}},
         {"Error: 'ifequ' pointer to an invalid address", "Line:10", "fails"},
         untouched},
        {"callfunction to the instruction count",
         {{"callfunction", {n(2), n(7)}}, {"mov", {v(I0), n(1)}}},
         {"Error: 'callfunction' pointer to an invalid address", "Line:10", "fails"},
         [] { EXPECT_EQ(ptr_tzovcontainer.stackdatadepth, 1) << "the argument stays"; }},
        {"running past the last instruction",
         {{"mov", {v(I1), n(1)}}},
         {"Error: 'mov' pointer to an invalid address", "Line:10", "fails"},
         [] { EXPECT_EQ(ptr_tzovcontainer.variables[I1].value.i, 1); }},
        {"an instruction without handler",
         {{"rem", {}}, {"mov", {v(I0), n(1)}}},
         {"Error: 'rem' pointer to an invalid address", "Line:10", "fails"},
         untouched},
    };
    for (const kq_tfailcase &c : cases) {
        SCOPED_TRACE(c.what);
        kq_zov_setdebugstate(0);
        kq_zov_resetnbexecutedinstruction();
        // A failing case may leave cells on the data stack, and the depths checked below are
        // absolute, so every case starts from an empty one.
        ptr_tzovcontainer.stackdatadepth = 0;
        zov->var(I0).value.i = 0;
        zov->var(I1).value.i = 0;
        kq_tzov *cls = zov->addclass("fails", c.code);
        // A failing instruction still gives 0 here; the failure shows in the console and in the
        // debug state, which becomes 1.
        EXPECT_EQ(run(cls), 0);
        EXPECT_EQ(capture.console, c.console);
        EXPECT_EQ(kq_zov_getdebugstate(), c.console.empty() ? 0 : 1);
        EXPECT_EQ(ptr_tzovcontainer.stackdepth, 0);
        c.check();
    }
}

TEST_F(kq_zov_interpreter, growth_makes_room_from_one_cell_and_warns_in_debug_mode)
{
    // With room for one cell, the second push grows the data stack to 2 and pushreg, which needs
    // three more, to 5. The gosub grows the return stack from 1 to 2.
    const std::vector<kq_ttestinstruction> code = {{"push", {n(1)}}, {"push", {n(2)}}, {"pushreg", {n(0)}},
                                                   {"gosub", {at(5)}}, {"ret", {}},    {"ret", {}}};
    const struct {
        int level;
        Lines console;
    } cases[] = {
        {0, {}},
        {1,
         {"Warning: 'push' stackdata overflow", "Line:20", "grow", "Warning: 'pushreg' stackdata overflow", "Line:30",
          "grow", "Warning: 'gosub' stack overflow", "Line:40", "grow"}},
    };
    for (const auto &c : cases) {
        make(1, 1);
        kq_tzov *cls = zov->addclass("grow", code);
        // Growth happens at both levels; level 1 adds the warnings. The level is put back right
        // after the run, before anything is checked.
        kq_sys_setdebugmode(c.level);
        EXPECT_EQ(run(cls), 0);
        kq_sys_setdebugmode(kq_sys_debugdefault);
        EXPECT_EQ(capture.console, c.console) << c.level;
        EXPECT_EQ(ptr_tzovcontainer.stackdatadepth, 5);
        EXPECT_EQ(ptr_tzovcontainer.stackdatacapacity, 5) << "1 + 1, then + 3";
        EXPECT_EQ(ptr_tzovcontainer.stackcapacity, 2);
        EXPECT_EQ(ptr_tzovcontainer.stackdata[0].value.i, 1) << "content kept";
        EXPECT_EQ(ptr_tzovcontainer.stackdata[1].value.i, 2);
        // A warning about growth must not open the debugger.
        EXPECT_EQ(kBreaks.size(), 0u);
    }
}

TEST_F(kq_zov_interpreter, a_breakpoint_at_level_0_only_asks_for_the_next_invocation)
{
    kq_tzov *cls = zov->addclass("c", {{"breakpoint", {}}, {"mov", {v(I0), n(1)}}, {"ret", {}}});
    // At level 0 the instruction leaves the debug state at 1 without calling the hook. The second
    // run, at level 1, therefore breaks at address 0 before anything has run, and again at 1 once
    // the breakpoint itself has been executed. Both breaks are answered with -2, which clears the
    // state.
    EXPECT_EQ(run(cls), 0);
    EXPECT_TRUE(kBreaks.empty());
    EXPECT_EQ(kq_zov_getdebugstate(), 1);
    kq_sys_setdebugmode(1);
    EXPECT_EQ(run(cls), 0);
    EXPECT_EQ(kBreaks, (std::vector<int>{0, 1})) << "first before anything runs, then after the breakpoint";
    EXPECT_EQ(kq_zov_getdebugstate(), 0);
}

TEST_F(kq_zov_interpreter, debugger_answers_step_as_asked)
{
    // 0 calls 3; 3 sets i1 and returns to 1, which sets i0; 2 stops.
    const std::vector<kq_ttestinstruction> code = {{"gosub", {at(3)}}, {"mov", {v(I0), n(1)}}, {"ret", {}},
                                                   {"mov", {v(I1), n(1)}}, {"ret", {}}};
    // The answers mean: 0 trace into, -1 trace over, -2 run, -3 terminate, and a positive number
    // run to that address. Tracing over at 0 executes 3 and 4 unseen and breaks at 1. Terminating
    // at 3 leaves i1 at 0, since a break comes before its instruction. Tracing to the end shows 2
    // twice, before the ret and after it has stopped, and the state stays 1 because the last
    // answer still traces.
    const struct {
        const char *what;
        std::vector<int> answers;
        std::vector<int> breaks;
        int i0, i1;
        int state;
    } cases[] = {
        {"trace into everywhere, once more where it stopped", {0, 0, 0, 0, 0, 0}, {0, 3, 4, 1, 2, 2}, 1, 1, 1},
        {"trace over the call", {-1, -2}, {0, 1}, 1, 1, 0},
        {"run", {-2}, {0}, 1, 1, 0},
        {"terminate runs nothing", {-3}, {0}, 0, 0, 0},
        {"terminate inside the call", {0, -3}, {0, 3}, 0, 0, 0},
        {"run to 4", {4, -2}, {0, 4}, 1, 1, 0},
        {"terminate where it stopped counts as run", {0, 0, 0, 0, 0, -3}, {0, 3, 4, 1, 2, 2}, 1, 1, 0},
    };
    kq_tzov *cls = zov->addclass("c", code);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        zov->var(I0).value.i = 0;
        zov->var(I1).value.i = 0;
        kBreaks.clear();
        kAnswers = c.answers;
        // State 1 together with level 1 makes the hook open before the first instruction.
        kq_zov_setdebugstate(1);
        kq_sys_setdebugmode(1);
        EXPECT_EQ(run(cls), 0);
        kq_sys_setdebugmode(kq_sys_debugdefault);
        EXPECT_EQ(kBreaks, c.breaks);
        EXPECT_EQ(zov->var(I0).value.i, c.i0);
        EXPECT_EQ(zov->var(I1).value.i, c.i1);
        EXPECT_EQ(kq_zov_getdebugstate(), c.state);
        EXPECT_EQ(ptr_tzovcontainer.stackdepth, 0);
    }
}

TEST_F(kq_zov_interpreter, the_result_register_survives_the_debugger)
{
    // casttoint puts 7 into $d0, and the break at 2 lets the hook write 99 there. The result must
    // still be 7, so opening the debugger cannot change what a script returns.
    kq_tzov *cls = zov->addclass("c", {{"casttoint", {n(7)}}, {"breakpoint", {}}, {"nop", {}}, {"ret", {}}});
    kHookSetsD0 = 99;
    kq_sys_setdebugmode(1);
    EXPECT_EQ(run(cls), 0);
    kq_sys_setdebugmode(kq_sys_debugdefault);
    EXPECT_EQ(kBreaks, (std::vector<int>{2}));
    EXPECT_EQ(kq_zov_getvariabledresult(), 7);
}

// Reports an error from inside a native call, when a class and a line are current.
int reporterror()
{
    kq_zov_error("file", 12);
    return 0;
}

TEST_F(kq_zov_interpreter, error_report_names_the_running_class_and_line)
{
    kq_tzov *cls = zov->addclass("game", {{"callcfunction", {native(reporterror)}, 40}, {"ret", {}, 41}});
    kq_sys_setdebugmode(1);
    EXPECT_EQ(run(cls), 0);
    kq_sys_setdebugmode(kq_sys_debugdefault);
    EXPECT_EQ(capture.console, (Lines{"Zov execution error detected:", "  Error ZOV namespace:\"game\"",
                                      "  Error ZOV line:40", "  Error C file:\"file\"", "  Error C line:12"}));
    EXPECT_EQ(kBreaks, (std::vector<int>{1})) << "the debugger opens before the next instruction";
}

TEST_F(kq_zov_interpreter, printerror_and_user_breakpoints)
{
    {
        kq_testhooks hooks(capture);
        // Without a text the report has two lines; with one, the text follows as a third.
        kq_zov_printerror("message", nullptr, 0);
        kq_zov_printerror("message", "text", 3);
    }
    EXPECT_EQ(capture.console, (Lines{"message", "Line:0", "message", "Line:3", "text"}));

    kq_tzov *cls = zov->addclass("c", {{"nop", {}}, {"ret", {}}});
    // A null class or an address outside its code leaves the state at 0. A valid pair stores class
    // and index in the container and sets the state to 3, so the next run breaks at that address
    // and not at its start.
    const struct {
        kq_tzov *cls;
        int address;
        int state;
    } cases[] = {{nullptr, 0, 0}, {cls, -1, 0}, {cls, 2, 0}, {cls, 1, 3}};
    for (const auto &c : cases) {
        kq_zov_setdebugstate(0);
        kq_zov_setuserbreakpoint(c.cls, c.address);
        EXPECT_EQ(kq_zov_getdebugstate(), c.state) << c.address;
    }
    EXPECT_EQ(ptr_tzovcontainer.breakclass, cls);
    EXPECT_EQ(ptr_tzovcontainer.breakindex, 1);
    kq_sys_setdebugmode(1);
    EXPECT_EQ(run(cls), 0);
    kq_sys_setdebugmode(kq_sys_debugdefault);
    EXPECT_EQ(kBreaks, (std::vector<int>{1}));
}

Lines kStatus;
// Called from a script, so that the status is printed while a class and a line are current.
int capturestatus()
{
    kq_zov_displaystatus();
    return 0;
}

TEST_F(kq_zov_interpreter, status_lists_classes_position_and_at_level_2_stacks_and_variables)
{
    kq_tzov *a = zov->addclass("a", {{"nop", {}}, {"callcfunction", {native(capturestatus)}, 20}, {"ret", {}}});
    kq_tzov *b = zov->addclass("b", {{"ret", {}}});
    {
        kq_sys_setdebugmode(1);
        kq_testhooks hooks(capture);
        kq_zov_displaystatus();
        kq_sys_setdebugmode(kq_sys_debugdefault);
    }
    EXPECT_EQ(capture.console,
              (Lines{"Zov state informations", "----------------------", "Loaded class: " + hex(a) + " \"a\"",
                     "Loaded class: " + hex(b) + " \"b\"", "Current class: 0x0000000000000000 \"\"",
                     "Adress:line:0:0"}));

    kq_sys_setdebugmode(1);
    run(a);
    kq_sys_setdebugmode(kq_sys_debugdefault);
    // Two heading lines, two classes, then the current class and its position; the indexes below
    // depend on this count.
    ASSERT_EQ(capture.console.size(), 6u);
    EXPECT_EQ(capture.console[4], "Current class: " + hex(a) + " \"a\"");
    EXPECT_EQ(capture.console[5], "Adress:line:1:20");
    {
        capture.console.clear();
        kq_testhooks hooks(capture);
        kq_zov_displaystatus();
    }
    EXPECT_EQ(capture.console[5], "Adress:line:0:0") << "after the run, no script runs";

    zov->var(L0).value.l = 0x123456789abcL;
    // The data stack is filled by hand with one cell of each type, so the listing can be checked
    // without running a script.
    ptr_tzovcontainer.stackdatadepth = 3;
    ptr_tzovcontainer.stackdata[0] = {kq_zov_typeint, {.l = -4}};
    ptr_tzovcontainer.stackdata[1] = {kq_zov_typefloat, {.f = 1.5f}};
    ptr_tzovcontainer.stackdata[2] = {kq_zov_typelong, {.l = 0x123456789abcL}};
    {
        kq_sys_setdebugmode(2); // the status at level 2 also lists the data stack
        capture.console.clear();
        kq_testhooks hooks(capture);
        kq_zov_displaystatus();
        kq_sys_setdebugmode(kq_sys_debugdefault);
    }
    // Taken back before the assertions, because a failing ASSERT leaves the test at once and would
    // skip it.
    ptr_tzovcontainer.stackdatadepth = 0;
    // The data stack is listed from the top down, and the number in brackets is the position
    // counted from the bottom. A long is shown as an address in hex.
    const Lines head = {"Stack state",
                        "-----------",
                        "(Empty)",
                        "Stackdata state",
                        "---------------",
                        "Index:(2)=(void)0x0000123456789abc",
                        "Index:(1)=(float)1.50000",
                        "Index:(0)=(int)-4",
                        "Variables state",
                        "---------------",
                        "$d0=(int)0",
                        "$f0=(float)0.00000",
                        "$a0=(void)0x0000000000000000"};
    // Six status lines, the ten heading and stack lines of head, then one line for each of the 384
    // registers and 3 added variables. The 3 is taken off because head already contains the first
    // three of them, giving 6 + 10 + 387 = 403.
    ASSERT_EQ(capture.console.size(), 6u + head.size() - 3 + 387);
    EXPECT_EQ(Lines(capture.console.begin() + 6, capture.console.begin() + 6 + head.size()), head);
    EXPECT_EQ(capture.console.back(), "l0=(void)0x0000123456789abc");
}

TEST_F(kq_zov_interpreter, current_class_outside_a_script_leaves_the_outputs)
{
    zov->addclass("c", {{"ret", {}}});
    char name[512] = "keep";
    // A made-up class pointer, which is compared but not followed here. Each output starts with a
    // recognisable value, so any write by the call would be seen.
    kq_tzov *cls = reinterpret_cast<kq_tzov *>(&capture);
    int address = 5, line = 6;
    kq_zov_getcurrentclass(name, &cls, &address, &line);
    EXPECT_STREQ(name, "keep");
    EXPECT_EQ(cls, reinterpret_cast<kq_tzov *>(&capture));
    EXPECT_EQ(address, 5);
    EXPECT_EQ(line, 6);
}

} // namespace
