#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kq_file.h"
#include "kq_plugin.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_zov.h"

namespace {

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
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(kq_zov_getfield(out, c.line, c.n), c.code) << c.line << " n=" << c.n;
    EXPECT_STREQ(out, c.out) << c.line << " n=" << c.n;
}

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
    char out[512] = "junk";
    EXPECT_EQ(kq_zov_getfield(out, nullptr, 0), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(kq_zov_getfield(out, "a b", -1), -1);
    EXPECT_EQ(kq_zov_getfield(nullptr, "a b", 0), -1);
}

TEST(kq_zov, getfield_cuts_an_overlong_field_at_511)
{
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

struct ReadCase {
    const char *text;
    const char *lines;
    const char *rawlines;
};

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
    std::string t(text, sizeof text);
    EXPECT_EQ(readall(t, true), "ab|");
    EXPECT_EQ(readall(t, false), "ab|");
}

TEST(kq_zov, long_line_comes_in_pieces_of_511)
{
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
    int pos = -1;
    EXPECT_EQ(kq_zov_readvirtualline("abc", 3, out, &pos), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(kq_zov_readvirtualline(nullptr, 3, out, &pos), -1);
    EXPECT_EQ(kq_zov_readvirtualrawline("abc", 3, out, nullptr), -1);
    pos = 0;
    EXPECT_EQ(kq_zov_readvirtualrawline("abc", 3, nullptr, &pos), -1);
    EXPECT_EQ(pos, 0);
}

// Truncated and bit-flipped lines: every call stays inside the text and
// the output is always terminated within 512 bytes.
TEST(kq_zov, fuzzed_lines_and_buffers)
{
    const std::string seeds[] = {
        "print \"a, b\", c", "f('x'',y', \"z\"\"\")", "int3limit(-4096,4096,-4096,4096)",
        "mov a # c\n x 'b;c' ; d\r\n\tq", "dim a(10) // c /* d */", std::string(600, 'q') + "\n,a",
    };
    uint32_t rng = 12345;
    char out[512];
    for (const std::string &seed : seeds) {
        for (int round = 0; round < 300; round++) {
            std::string t = seed;
            if (round % 3 == 0)
                t = t.substr(0, rng % (t.size() + 1));
            for (int flips = 0; flips < 1 + round % 4 && !t.empty(); flips++) {
                rng = rng * 1664525u + 1013904223u;
                t[(rng >> 8) % t.size()] ^= static_cast<char>(1u << ((rng >> 4) % 8));
            }
            rng = rng * 1664525u + 1013904223u;
            for (int n = 0; n < 6; n++) {
                std::memset(out, 'x', sizeof out);
                int code = kq_zov_getfield(out, t.c_str(), n);
                ASSERT_LT(std::strlen(out), sizeof out);
                if (code < 0) {
                    ASSERT_STREQ(out, "");
                }
            }
            // The buffer readers get an exact-size heap copy.
            std::vector<char> buffer(t.begin(), t.end());
            int pos = 0;
            int lines = 0;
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
    kq_plugin_callbacksetintparameter(0, 5);
    int i = 7;
    float f = 7.0f;
    long l = 7;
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
    EXPECT_EQ(kq_zov_getargumentint(20, &i), 0);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(kq_zov_setargumentint(-1, 3), 0);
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
    EXPECT_EQ(kq_zov_getargumentstring(16, out), -1);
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
    kq_zov_setdebugstate(0);
    {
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
    return 31;
}

TEST_F(kq_zov_accessors, register_with_a_null_class_inserts_a_callback)
{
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
        std::string name = std::string(std::getenv("TMPDIR")) + "lines.txt";
        writeall(name, text);
        int h = -1;
        kq_file_open(name.c_str(), &h, 1);
        EXPECT_EQ(kq_file_error, 0);
        std::string all;
        char out[512];
        int pos = 0;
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
    pos = 10;
    EXPECT_EQ(kq_zov_readrawline(0, 10, out, &pos), -1);
    EXPECT_EQ(kq_zov_readline(0, 10, nullptr, &pos), -1);
    EXPECT_EQ(kq_zov_readline(0, 10, out, nullptr), -1);
}
