/*
 * Runs script source text through the script library's line readers and its loader, and compares
 * the lines that come out. The readers take their text from a 16-bit file, from memory, from an
 * editor document or from the compile's own loaded source. The fixture installs named memory files
 * for the loader, captures console messages and resets the shared compile state before each of its
 * tests. Its helpers call a reader until it reports the end and join or list the lines, so an
 * expectation stays short. The last tests turn to the growth of the script stack and to the
 * tokenizer for 16-bit lines.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "kq_file.h"
#include "kq_mem.h"
#include "kq_plugin.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testdocument.h"
#include "kq_texteditor.h"
#include "kq_winbox.h"
#include "kq_zov.h"
#include "kq_zovline.h"
#include "kq_zovsource.h"
#include "kq_zovsymbol.h"

namespace {

using Lines = std::vector<std::string>;
using U16 = std::u16string;

// Stops at the first zero unit. Units of 128 and more become '@', so U+263A shows up as "@" in an
// expected string.
std::string narrow(const uint16_t *s)
{
    std::string r;
    for (int i = 0; s[i] != 0; i++)
        r += s[i] < 128 ? static_cast<char>(s[i]) : '@';
    return r;
}

U16 widen(const std::string &s)
{
    U16 r;
    // The cast through unsigned char keeps a byte such as 0x80 at 0x0080; a signed char would be
    // widened to 0xFF80.
    for (char c : s)
        r += static_cast<char16_t>(static_cast<unsigned char>(c));
    return r;
}

constexpr auto makedoc = kq_testdocument_new;

// Copies the document's lines into strings, so the result can be compared after the document is
// freed. A null line pointer counts as an empty line.
Lines doclines(kq_twbtexteditor *doc)
{
    Lines r;
    for (int i = 0; i < kq_winbox_texteditorgetnbline(doc); i++) {
        char *t = nullptr;
        kq_winbox_texteditorgetline(doc, &t, nullptr, nullptr, i);
        r.push_back(t ? t : "");
    }
    return r;
}

// Fixture for the reader and loader tests. A test adds its files with addfile, loads or reads
// them, and then looks at the lines, at console() and at the error count in ptr_tzovcontainer.
class kq_zovsource : public kq_plugin_registry {
protected:
    void SetUp() override
    {
        kq_plugin_registry::SetUp();
        hooks = new kq_testhooks(capture);
        // The container is global, and the tests compare nberror with absolute numbers, so an
        // earlier test's count must not remain. The block depth decides whether the compiler
        // reader splits lines at all.
        ptr_tzovcontainer.compile.nberror = 0;
        ptr_tzovcontainer.compile.stringblockdepth = 0;
    }
    void TearDown() override
    {
        kq_zov_compilefreedirectives();
        // Each name listed here is uninstalled once. A test that uninstalls a file itself also has
        // to take its name off the list, as the random test does.
        for (const std::string &n : installed)
            kq_filememory_uninstall(n.c_str());
        delete hooks;
        kq_plugin_registry::TearDown();
    }
    // The size is passed along with the bytes, so a text may hold NUL bytes and still be installed
    // in full.
    void addfile(const std::string &name, const std::string &text)
    {
        kq_filememory_directinstall(name.c_str(), text.data(), static_cast<int>(text.size()));
        installed.push_back(name);
    }
    // Every line of a 16-bit file holding text, joined with '|'.
    std::string readunits(const U16 &text, bool raw)
    {
        // The file name is appended directly to TMPDIR, so the variable has to be set, and has to
        // end in a path separator for the file to land in that directory.
        std::string name = std::string(std::getenv("TMPDIR")) + "units.txt";
        // The stream is a temporary that is destroyed at the end of this statement, which flushes
        // and closes the file before it is opened for reading below. The length is in bytes, two
        // for each unit.
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char *>(text.data()), static_cast<std::streamsize>(2 * text.size()));
        int h = -1;
        kq_file_open(name.c_str(), &h, 1);
        std::string all;
        kq_tunicode out;
        int pos = 0;
        int size = static_cast<int>(2 * text.size());
        // The bound of 100 lines turns a reader that never reports the end into a failed
        // comparison instead of a hang.
        for (int guard = 0; guard < 100; guard++) {
            int r = raw ? kq_zov_unicodereadrawline(h, size, out, &pos) : kq_zov_unicodereadline(h, size, out, &pos);
            if (r != 0)
                break;
            all += narrow(out) + "|";
        }
        kq_file_close(h);
        return all;
    }
    // The same loop as readunits, over units in memory. Here too size and pos count bytes, not
    // units, and pos carries the place from one call to the next.
    std::string readmemory(const U16 &text, bool raw)
    {
        std::string all;
        kq_tunicode out;
        int pos = 0;
        int size = static_cast<int>(2 * text.size());
        for (int guard = 0; guard < 100; guard++) {
            int r = raw ? kq_zov_unicodereadvirtualrawline(text.data(), size, out, &pos)
                        : kq_zov_unicodereadvirtualline(text.data(), size, out, &pos);
            if (r != 0)
                break;
            all += narrow(out) + "|";
        }
        return all;
    }
    // Relies on the reader to move line forward and to return nonzero after the last line, as
    // there is no bound on the loop.
    std::string readdoc(const Lines &lines)
    {
        kq_twbtexteditor *doc = makedoc(lines);
        std::string all;
        char out[512];
        int line = 0;
        while (kq_zov_readwbtexteditorline(doc, out, &line) == 0)
            all += std::string(out) + "|";
        kq_winbox_texteditorfree(doc);
        return all;
    }
    // The compiler reader's lines, each with its result, until -1.
    Lines compilelines(const Lines &lines)
    {
        kq_twbtexteditor *doc = makedoc(lines);
        Lines r;
        char out[512];
        int pos = 0;
        for (int guard = 0; guard < 100; guard++) {
            int res = kq_zov_compilereadvirtualline(doc, out, &pos);
            if (res < 0)
                break;
            // The result goes in front of the text: 0 for the first piece of a document line, 1
            // for a piece after a colon. "a:b" gives "0:a" and "1:b".
            r.push_back(std::to_string(res) + ":" + out);
        }
        kq_winbox_texteditorfree(doc);
        return r;
    }
    Lines console() { return capture.console; }
    std::vector<std::string> installed;
    kq_ttestcapture capture;
    // Created after the base SetUp and deleted before the base TearDown. It writes into capture,
    // which as a member outlives it.
    kq_testhooks *hooks = nullptr;
};

// One text and what three readers make of it. Each line that a reader delivers ends in '|' in the
// expected string.
struct ReadCase {
    const char *text;
    const char *file; // kq_zov_unicodereadline
    const char *memory; // kq_zov_unicodereadvirtualline
    const char *doc;  // kq_zov_readwbtexteditorline, the text as one line
};

const ReadCase kReadCases[] = {
    {"a 'b;c' ; d", "a 'b;c' |", "a 'b;c' |", "a 'b;c' |"},
    {"x /* c */ y", "x  y|", "x /* c */ y|", "x  y|"},
    {"x ; c */ y", "x  y|", "x |", "x  y|"},
    {"a # b", "a # b|", "a # b|", "a |"},
    {"a // b", "a |", "a // b|", "a |"},
    {"\ta\tb", " a b|", " a b|", " a b|"},
    {"a\rz", "a|", "a|", "a|"},
    {"\"x;\" ; y", "\"x;\" |", "\"x;\" |", "\"x;\" |"},
};

TEST_F(kq_zovsource, comment_rules_of_the_unicode_and_document_readers)
{
    for (const ReadCase &c : kReadCases) {
        EXPECT_EQ(readunits(widen(c.text), false), c.file) << c.text;
        EXPECT_EQ(readmemory(widen(c.text), false), c.memory) << c.text;
        EXPECT_EQ(readdoc({c.text}), c.doc) << c.text;
        std::string raw = c.text;
        std::string want;
        // Raw reading changes two characters only: a carriage return is dropped and a tab becomes
        // a space. "a\rz" is therefore "az" here, while the readers above stop at the carriage
        // return and give "a".
        for (char ch : raw)
            if (ch != '\r')
                want += ch == '\t' ? ' ' : ch;
        EXPECT_EQ(readunits(widen(c.text), true), want + "|") << c.text;
        EXPECT_EQ(readmemory(widen(c.text), true), want + "|") << c.text;
    }
}

TEST_F(kq_zovsource, unicode_lines_keep_units_and_come_in_pieces_of_511)
{
    U16 text(600, u'x');
    text += u"\n";
    text += u"\u263A;b";
    // The 600 units come as 511 and 89, since the output holds 511 units and a terminator. In the
    // last line the wide unit narrows to '@' and ";b" is cut as a comment.
    std::string want = std::string(511, 'x') + "|" + std::string(89, 'x') + "|@|";
    EXPECT_EQ(readunits(text, false), want);
    EXPECT_EQ(readmemory(text, false), want);
    kq_tunicode out;
    // Byte offset 1202 is just after the 600 units and the line feed. The three units left bring
    // pos to 1208, the full size, although only one of them is delivered.
    int pos = 2 * 601;
    ASSERT_EQ(kq_zov_unicodereadvirtualline(text.data(), static_cast<int>(2 * text.size()), out, &pos), 0);
    EXPECT_EQ(out[0], 0x263A);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(pos, static_cast<int>(2 * text.size()));
    // With pos already beyond the given size the reader returns -1 and empties the output.
    EXPECT_EQ(kq_zov_unicodereadvirtualline(text.data(), 3, out, &pos), -1);
    EXPECT_EQ(out[0], 0);
}

TEST_F(kq_zovsource, document_reader_ends_past_the_last_line)
{
    // A document line that is too long is cut at 511 characters and its rest is lost, unlike in
    // the 16-bit readers, which deliver the rest as another piece. The second '|' belongs to the
    // empty line.
    EXPECT_EQ(readdoc({std::string(600, 'y'), ""}), std::string(511, 'y') + "||");
    char out[512] = "junk";
    int line = 0;
    EXPECT_EQ(kq_zov_readwbtexteditorline(nullptr, out, &line), -1);
    EXPECT_STREQ(out, "");
}

// A colon next to another colon is part of a name and does not split, nor does one in quotes or
// after a semicolon. A leading or trailing colon disappears without adding an empty piece, and a
// line of just ":" still gives one empty line. In "0:::y" the first colon is the helper's own
// separator.
TEST_F(kq_zovsource, compiler_reader_splits_at_a_lone_colon)
{
    EXPECT_EQ(compilelines({"a = 1 : b = 2"}), (Lines{"0:a = 1 ", "1: b = 2"}));
    EXPECT_EQ(compilelines({"a:b:c", "d"}), (Lines{"0:a", "1:b", "1:c", "0:d"}));
    EXPECT_EQ(compilelines({"a::b"}), (Lines{"0:a::b"}));
    EXPECT_EQ(compilelines({"label:"}), (Lines{"0:label"}));
    EXPECT_EQ(compilelines({":x", "::y", ":"}), (Lines{"0:x", "0:::y", "0:"}));
    EXPECT_EQ(compilelines({"print \"a:b\" ; c:d"}), (Lines{"0:print \"a:b\" "}));
    EXPECT_EQ(compilelines({"a ::b: c"}), (Lines{"0:a ::b", "1: c"}));
}

TEST_F(kq_zovsource, compiler_reader_leaves_string_block_lines_untouched)
{
    // Inside a string block the line is text, so the tab, the semicolon, the comment mark and the
    // colons must all survive, and each line comes as one piece with result 0.
    ptr_tzovcontainer.compile.stringblockdepth = 1;
    EXPECT_EQ(compilelines({"\tx ; y : z /* w", "label:"}), (Lines{"0:\tx ; y : z /* w", "0:label:"}));
    ptr_tzovcontainer.compile.stringblockdepth = 0;
}

TEST_F(kq_zovsource, include_lines_come_right_after_the_include_line)
{
    addfile("a.zov", "x = 1\ninclude \"b.zov\"\ny = 2\n");
    addfile("b.zov", "b1\r\nb2\n");
    kq_twbtexteditor *doc = kq_zov_loadzov("a.zov", nullptr);
    ASSERT_NE(doc, nullptr);
    // The include line itself stays in the document, followed by the included lines. The carriage
    // return of "b1" is gone, and the line feed at the end of a file adds no empty line.
    EXPECT_EQ(doclines(doc), (Lines{"x = 1", "include \"b.zov\"", "b1", "b2", "y = 2"}));
    EXPECT_EQ(console(), (Lines{"Including:\"b.zov\"..."}));
    EXPECT_EQ(ptr_tzovcontainer.compile.nberror, 0);
    kq_winbox_texteditorfree(doc);
    EXPECT_EQ(kq_zov_loadzov("none.zov", nullptr), nullptr);
    addfile("empty.zov", "");
    // An empty main file gives null just as a file that does not exist does.
    EXPECT_EQ(kq_zov_loadzov("empty.zov", nullptr), nullptr);
}

// The loader cuts the lines out of the file's bytes; each must be what the
// raw line reader gives for the same bytes, also for lines of 511 and more,
// carriage returns, NUL bytes, tabs, a missing final line feed and an
// include and an import between them.
TEST_F(kq_zovsource, loaded_lines_are_the_raw_reader_lines_around_includes_and_imports)
{
    std::string body;
    body += "first\r\n";
    // The lengths 511, 510 and 1200 lie around the limit of a 512-byte line buffer, where cutting
    // lines out of the bytes can most easily differ from reading them one by one.
    body += std::string(511, 'a') + "\n";
    body += std::string(510, 'b') + "\n";
    body += std::string(1200, 'c') + "\n";
    // The NUL is added as a single character, because inside a literal it would end the text
    // there.
    body += std::string("nu") + '\0' + "l\tt\rab\n";
    body += "\n\n";
    body += "  Include \"inc.zov\"\n";
    body += "mid 'i' ; I\n";
    body += "IMPORT nothing.here\n";
    // Here "import" is not the first word, so the line is plain text and the expected console has
    // just one import warning.
    body += "after\timport\n";
    body += "last without feed";
    addfile("big.zov", body);
    addfile("inc.zov", "inner\n");

    // The expected lines: every raw line of big.zov, with the included
    // file's line after the include line.
    std::string raw = std::string(std::getenv("TMPDIR")) + "raw.zov";
    std::ofstream(raw, std::ios::binary).write(body.data(), static_cast<std::streamsize>(body.size()));
    Lines expected;
    int h = -1;
    kq_file_open(raw.c_str(), &h, 1);
    ASSERT_GE(h, 0);
    char out[512];
    int pos = 0;
    while (kq_zov_readrawline(h, static_cast<int>(body.size()), out, &pos) == 0) {
        expected.push_back(out);
        if (expected.back() == "  Include \"inc.zov\"")
            expected.push_back("inner");
    }
    kq_file_close(h);
    // The 1200 characters come as 511, 511 and 178, the line of exactly 511 is followed by an
    // empty piece for its line feed, and "inner" is added by hand.
    ASSERT_EQ(expected.size(), 16u);

    kq_twbtexteditor *doc = kq_zov_loadzov("big.zov", nullptr);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doclines(doc), expected);
    EXPECT_EQ(console(), (Lines{"Including:\"inc.zov\"...", "Warning, import module not found:", "nothing.here"}));
    kq_winbox_texteditorfree(doc);
}

// The compile's own lines read as the loaded document does through the
// compiler reader, in and out of a string block, with the same messages.
TEST_F(kq_zovsource, own_lines_of_a_compile_read_as_the_loaded_document)
{
    std::string body = "a : b ; c\n" + std::string(600, 'x') + "\n\tinclude \"inc.zov\"\n";
    body += std::string("q\r\nn") + '\0' + "ul /* k */ z\nimport none.such\n:lone:\nend";
    addfile("src.zov", body);
    addfile("inc.zov", "in 'x;y' // z\n\n");
    // Reads the whole source twice, first with block depth 0 and then with 1, each time from
    // position 0. The depth is put back to 0 because later loading and reading share it.
    auto readall = [](kq_twbtexteditor *doc) {
        Lines r;
        char out[512];
        for (int block : {0, 1}) {
            ptr_tzovcontainer.compile.stringblockdepth = block;
            int pos = 0;
            for (int res; (res = kq_zov_compilereadvirtualline(doc, out, &pos)) >= 0;)
                r.push_back(std::to_string(res) + ":" + out);
        }
        ptr_tzovcontainer.compile.stringblockdepth = 0;
        return r;
    };
    kq_twbtexteditor *doc = kq_zov_loadzov("src.zov", nullptr);
    ASSERT_NE(doc, nullptr);
    const Lines fromdoc = readall(doc);
    const Lines messages = console();
    // The first line, 511 and 89 of the long one, the include line with its two lines, and five
    // more.
    ASSERT_EQ(kq_winbox_texteditorgetnbline(doc), 11);
    kq_winbox_texteditorfree(doc);
    // The document's messages are set aside above, so what the second load prints can be compared
    // by itself.
    capture.console.clear();

    // From here on a null document stands for the compile's own source, both in the line count and
    // in the reader.
    ASSERT_EQ(kq_zov_compileloadsource("src.zov"), 1);
    EXPECT_EQ(kq_zov_compilesourcenbline(nullptr), 11);
    EXPECT_EQ(kq_zov_compilehassource(), 1);
    EXPECT_EQ(readall(nullptr), fromdoc);
    EXPECT_EQ(console(), messages);
    kq_zov_compilefreesource();
    EXPECT_EQ(kq_zov_compilehassource(), 0);
    EXPECT_EQ(kq_zov_compilesourcenbline(nullptr), 0);
    EXPECT_EQ(kq_zov_compileloadsource("none.zov"), 0);
    EXPECT_EQ(kq_zov_compilehassource(), 0);
}

TEST_F(kq_zovsource, missing_include_warns_and_loading_goes_on)
{
    addfile("a.zov", "include gone.zov\nz\n");
    kq_twbtexteditor *doc = kq_zov_loadzov("a.zov", nullptr);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doclines(doc), (Lines{"include gone.zov", "z"}));
    EXPECT_EQ(console(), (Lines{"Including:\"gone.zov\"...", "Warning, include file not found!"}));
    // A missing include is only a warning: the error count stays at 0 and the include line stays
    // in the document.
    EXPECT_EQ(ptr_tzovcontainer.compile.nberror, 0);
    kq_winbox_texteditorfree(doc);
}

TEST_F(kq_zovsource, include_cycle_is_refused_once)
{
    addfile("a.zov", "a1\ninclude b.zov\na2\n");
    // The name is written in other letter case than the file that is open, so the cycle is found
    // only if names are compared without regard to case.
    addfile("b.zov", "b1\ninclude A.ZOV\nb2\n");
    kq_twbtexteditor *doc = kq_zov_loadzov("a.zov", nullptr);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doclines(doc), (Lines{"a1", "include b.zov", "b1", "include A.ZOV", "b2", "a2"}));
    EXPECT_EQ(console(), (Lines{"Including:\"b.zov\"...", "Including:\"A.ZOV\"...", "Error, include cycle:\"A.ZOV\""}));
    EXPECT_EQ(ptr_tzovcontainer.compile.nberror, 1);
    kq_winbox_texteditorfree(doc);
    // The chain is empty again: the same file loads.
    doc = kq_zov_loadzov("b.zov", nullptr);
    ASSERT_NE(doc, nullptr);
    // Loading does not reset the count, so this second refusal adds to the 1 from the first load.
    EXPECT_EQ(ptr_tzovcontainer.compile.nberror, 2); // b -> a -> b refused
    kq_winbox_texteditorfree(doc);
}

TEST_F(kq_zovsource, self_include_through_64_names_is_capped)
{
    // Each file holds one include line, so the number of document lines equals the number of files
    // loaded. The include after the last permitted file is refused, which is the single error.
    for (int i = 0; i < 70; i++)
        addfile("f" + std::to_string(i) + ".zov", "include f" + std::to_string(i + 1) + ".zov\n");
    kq_twbtexteditor *doc = kq_zov_loadzov("f0.zov", nullptr);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(kq_winbox_texteditorgetnbline(doc), kq_zov_includemax);
    EXPECT_EQ(ptr_tzovcontainer.compile.nberror, 1);
    kq_winbox_texteditorfree(doc);
}

// The callback is a plain function without arguments, so the test passes its answer and collects
// the calls through these two globals. They outlive a test and have to be set before use.
int importanswer = 0;
std::string importseen;

int importcb()
{
    importseen += static_cast<const char *>(kq_plugin_callbackgetvoidparameter(1));
    importseen += "/" + std::to_string(kq_plugin_callbackgetintparameter(2)) + ";";
    return importanswer;
}

TEST_F(kq_zovsource, import_asks_every_callback_and_warns_when_none_answers)
{
    kq_plugin_callbackinsert("KQ_ZOV_IMPORTCB", reinterpret_cast<kq_tpluginfunction>(importcb), 1);
    // The same callback under the same name in another letter case: both registrations are called,
    // so each import appears twice in importseen. With all answers 0 the loader warns; with
    // answers of 1 it is silent.
    kq_plugin_callbackinsert("kq_zov_importcb", reinterpret_cast<kq_tpluginfunction>(importcb), 1);
    addfile("a.zov", "import my.mod\nimport other\nq\n");
    importanswer = 0;
    importseen.clear();
    kq_twbtexteditor *doc = kq_zov_loadzov("a.zov", nullptr);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doclines(doc), (Lines{"import my.mod", "import other", "q"}));
    EXPECT_EQ(importseen, "my.mod/0;my.mod/0;other/0;other/0;");
    EXPECT_EQ(console(), (Lines{"Warning, import module not found:", "my.mod", "Warning, import module not found:",
                                "other"}));
    kq_winbox_texteditorfree(doc);
    capture.console.clear();
    importanswer = 1;
    doc = kq_zov_loadzov("a.zov", nullptr);
    EXPECT_EQ(console(), Lines{});
    kq_winbox_texteditorfree(doc);
}

TEST_F(kq_zovsource, odd_bytes_never_crash_the_loader_or_the_compiler_reader)
{
    const char alphabet[] = {0, '\r', '\n', '"', '\'', ':', ';', '/', '*', '#', ' ', '\t', 'a', 'i', (char)0x80,
                             (char)0xFF};
    uint32_t seed = 12345;
    for (int round = 0; round < 200; round++) {
        // Every third round starts with an include of the file itself, so the cycle refusal is
        // exercised with random bytes behind it.
        std::string text = round % 3 == 0 ? "include fz.zov\n" : "";
        for (int i = 0; i < 300; i++) {
            // A fixed seed and unsigned wraparound give the same texts on each run. The index is
            // taken from the high bits because the low bits of such a generator repeat after a
            // short period.
            seed = seed * 1103515245u + 12345u;
            text += alphabet[(seed >> 16) % sizeof alphabet];
        }
        addfile("fz.zov", text);
        kq_twbtexteditor *doc = kq_zov_loadzov("fz.zov", nullptr);
        ASSERT_NE(doc, nullptr);
        // The compile's own lines of the same bytes read the same.
        ASSERT_EQ(kq_zov_compileloadsource("fz.zov"), 1);
        Lines read[2];
        for (kq_twbtexteditor *from : {doc, static_cast<kq_twbtexteditor *>(nullptr)}) {
            char out[512];
            int pos = 0;
            for (int guard = 0; guard < 10000 && kq_zov_compilereadvirtualline(from, out, &pos) >= 0; guard++)
                read[from == nullptr].push_back(out);
            kq_zov_compilefreedirectives();
        }
        EXPECT_EQ(read[0], read[1]) << round;
        kq_zov_compilefreesource();
        kq_winbox_texteditorfree(doc);
        kq_filememory_uninstall("fz.zov");
        // The file was just uninstalled, so its name is taken off the list, or TearDown would
        // uninstall it again.
        installed.pop_back();
    }
}

TEST_F(kq_zovsource, a_larger_stack_keeps_the_cells_a_smaller_one_changes_nothing)
{
    kq_tzovcontainer &c = ptr_tzovcontainer;
    ASSERT_EQ(c.stack, nullptr);
    kq_zovcontainer_allocstack(4);
    kq_zovcontainer_allocstackdata(4);
    for (int i = 0; i < 4; i++) {
        c.stack[i] = 10 + i;
        // Each cell gets its own byte pattern, 0x40 to 0x43, so a cell lost or moved while growing
        // shows in the byte comparison.
        std::memset(&c.stackdata[i], 0x40 + i, sizeof c.stackdata[i]);
    }
    kq_tzovstackdata saved[4];
    std::memcpy(saved, c.stackdata, sizeof saved);
    int32_t *before = c.stack;
    // A request below the present capacity must leave both the pointer and the capacity of 4
    // alone. Growing to 300 keeps the four old cells, and the last new one reads 0.
    kq_zovcontainer_allocstack(2);
    EXPECT_EQ(c.stack, before);
    EXPECT_EQ(c.stackcapacity, 4);
    kq_zovcontainer_allocstack(300);
    kq_zovcontainer_allocstackdata(300);
    EXPECT_EQ(c.stackcapacity, 300);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(c.stack[i], 10 + i);
    EXPECT_EQ(c.stack[299], 0);
    EXPECT_EQ(std::memcmp(saved, c.stackdata, sizeof saved), 0);
    // The container outlives the test, so the freed pointers and the capacities are cleared;
    // otherwise later code would use freed memory.
    kq_mem_dealloc(c.stack);
    kq_mem_dealloc(c.stackdata);
    c.stack = nullptr;
    c.stackdata = nullptr;
    c.stackcapacity = c.stackdatacapacity = 0;
}

} // namespace

namespace {

// A line, the number of the field asked for, counted from 0, and the text and return code
// expected.
struct UnitFieldCase {
    const char *line;
    int n;
    const char *out;
    int code;
};

// Field 0 has code 0, a field after a space or an opening parenthesis 0x20, one after a comma
// 0x2C, and a quoted one after a space 0xA0. A missing field or an open quote gives -1 and empty
// text, and a doubled quote inside quotes stands for one.
const UnitFieldCase kUnitFieldCases[] = {
    {"f(a, b)", 0, "f", 0},
    {"f(a, b)", 1, "a", 0x20},
    {"f(a, b)", 2, "b", 0x2C},
    {"f()", 1, "", -1},
    {",a", 0, "", -1},
    {"print \"a, b\"", 1, "a, b", 0xA0},
    {"a #b, c", 1, "#b", 0x20},
    {"a #b, c", 2, "c", 0x2C},
    {"a b ; c", 2, "", -1},
    {"a 'x''y'", 1, "x'y", 0xA0},
    {"a \"open", 1, "", -1},
};

TEST(kq_zovsource_unicodegetfield, table_and_wide_units)
{
    for (const UnitFieldCase &c : kUnitFieldCases) {
        U16 line = widen(c.line);
        kq_tunicode in{};
        kq_tunicode out;
        // The extra unit copies the terminating zero, which the tokenizer needs to find the end of
        // the line.
        std::memcpy(in, line.c_str(), 2 * (line.size() + 1));
        EXPECT_EQ(kq_zov_unicodegetfield(out, in, c.n), c.code) << c.line << " " << c.n;
        EXPECT_EQ(narrow(out), c.out) << c.line << " " << c.n;
        // The 8-bit tokenizer agrees wherever "#" plays no part.
        if (std::strchr(c.line, '#') == nullptr) {
            char out8[512];
            EXPECT_EQ(kq_zov_getfield(out8, c.line, c.n), c.code) << c.line;
            EXPECT_STREQ(out8, c.out) << c.line;
        }
    }
    // The parenthesis stays inside field 1 here, while in "f(a, b)" it ends field 0. The wide
    // units must come through unchanged.
    kq_tunicode in = {u'a', u' ', 0x263A, u'(', 0x4E2D, 0};
    kq_tunicode out;
    EXPECT_EQ(kq_zov_unicodegetfield(out, in, 1), 0x20);
    EXPECT_EQ(out[0], 0x263A);
    EXPECT_EQ(out[1], u'(');
    EXPECT_EQ(out[2], 0x4E2D);
    EXPECT_EQ(out[3], 0);
}

} // namespace
