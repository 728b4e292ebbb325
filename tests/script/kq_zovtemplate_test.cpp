/*
 * Exercises the template compiler by handing it small documents and comparing the lines it leaves
 * in them, and the errors it reports, with exact expectations. The compiler works in place: run()
 * builds a document, compiles it, reads the lines back from that same document and frees it. Error
 * lines arrive by another path, through the hooks that each fixture installs, and collect in its
 * capture. In-memory behaviour is mostly held in a table of cases, while directives that reach the
 * disk run in a fixture with a directory of its own and are checked through the files they leave.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kq_plugin.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testdocument.h"
#include "kq_texteditor.h"
#include "kq_zov.h"
#include "kq_zovcompile.h"
#include "kq_zovconvert.h"

namespace {

using Lines = std::vector<std::string>;

// Error comparisons are exact, so this prefix has to match the reported text down to its trailing
// space.
constexpr char P[] = "kq_zov_templatecompiler() ";

constexpr auto document = kq_testdocument_new;
constexpr auto linesof = kq_testdocument_lines;

std::string err(const std::string &text)
{
    return P + text;
}

// The template run over lines: the output document's lines.
Lines run(const Lines &in, bool safe = false)
{
    // The document belongs to this function. Its lines are copied into out before the free, so the
    // result does not depend on the editor afterwards.
    kq_twbtexteditor *doc = document(in);
    if (safe)
        kq_zov_templatecompilersafe(doc);
    else
        kq_zov_templatecompiler(doc);
    Lines out = linesof(doc);
    kq_winbox_texteditorfree(doc);
    return out;
}

struct Case {
    const char *what;
    // The index of an element here is the line number that errors report: counting starts at 0,
    // and an error found at the end of the run carries the size of this list.
    Lines in;
    Lines out;
    // Errors in the order they are reported, without the one for a section left open; the test
    // body adds that one itself when out is not empty.
    Lines console;
};

// Found by argument-dependent lookup when googletest prints a failing parameter, so it has to stay
// in the namespace of Case. Without it the failure would not show the case by its name.
std::ostream &operator<<(std::ostream &os, const Case &c)
{
    return os << c.what;
}

const Case kCases[] = {
    {"counters", {"[templatecompiler]", "[counter] 5", "a $counter$ b $COUNTER$", "c $counter$"}, {"a 5 b 6", "c 7"},
     {}},
    {"counter set", {"[templatecompiler]", "[counter] 10", "n=$counter$"}, {"n=10"}, {}},
    {"counter wraps", {"[templatecompiler]", "[counter] 2147483647", "$counter$ $counter$"},
     {"2147483647 -2147483648"}, {}},
    {"goto", {"[templatecompiler]", "[goto] 1", "a", "[goto] 3", "b", "c", "d"}, {"a", "d"}, {}},
    {"goto refused", {"[templatecompiler]", "[goto] 0", "a", "[goto] -2", "b"}, {"a", "b"},
     {err("[goto] error: argument error, line: 1."), err("[goto] error: argument error, line: 3.")}},
    {"far lines", {"[templatecompiler]", "x", "[insertline] 2147483647,a", "[deleteline] -2147483648",
                   "[insertline] -2,b", "[deleteline] 1", "[goto] 2147483647", "y"},
     {"x"}, {}},
    {"insert and delete",
     {"[templatecompiler]", "x", "y", "[insertline] 0,abc", "[insertline] -1,mid", "[deleteline] -1"},
     {"x", "y", "mid"}, {}},
    {"looplist",
     {"[list] files,a.c", "[list] other,z.c", "[list] FILES,b.c", "[templatecompiler]", "[looplist] files,NAME",
      "compile NAME NAMES", "[endlooplist]", "end"},
     {"compile a.c NAMES", "compile b.c NAMES", "end"}, {}},
    {"template",
     {"[templatecompiler]", "[template] entry", "name=VALUE", "$k$ VALUES", "[endtemplate]",
      "entry,VALUE,string::abc,$k$,key"},
     {"name=abc", "key VALUES"}, {}},
    {"zovconvert python", {"[templatecompiler]", "[zovconvert] python,0", "dim a,int", "x = 1", "[endzovconvert]"},
     {"x=1;"}, {}},
    {"zovconvert c", {"[templatecompiler]", "[zovconvert] C,0", "dim a,int", "[endzovconvert]"}, {"int a;"}, {}},
    {"zovconvert unknown", {"[templatecompiler]", "[zovconvert] basic,0", "dim a,int", "[endzovconvert]"},
     {"dim a,int"}, {}},
    {"zovconvert none and zov",
     {"[templatecompiler]", "[zovconvert] NONE,0", "x = 1", "[endzovconvert]", "[zovconvert] zov,0", "x = 1",
      "[endzovconvert]"},
     {"x = 1"}, {}},
    {"pair holding its key", {"[templatecompiler]", "[replace] a,ab", "banana"}, {"babnabnab"}, {}},
    {"pairs in order",
     {"[templatecompiler]", "[replace] A,1", "[replace] B,A+A", "[replace] a,2", "[replacewordonly] W,w",
      "B W Wx"},
     {"1+1 w Wx"}, {}},
    {"ignore tab comment",
     {"[templatecompiler]", "[ignore] skip", "skip this", "a$tab$b", "[comment]", "[blockcomment]", "hidden",
      "[endblockcomment]", "shown"},
     {"a\tb", "shown"}, {}},
    {"section", {"before", "[templatecompiler]", "in", "[endtemplatecompiler]", "after"}, {}, {}},
    {"section reset", {"[templatecompiler]", "[replace] x,y", "[endtemplatecompiler]", "[templatecompiler]", "x",
                       "[endtemplatecompiler]", "[templatecompiler]", "[counter] 3", "x$counter$"},
     {"x3"}, {}},
    {"stray end of section", {"[endtemplatecompiler]"}, {},
     {err("[endprecompiler] error: missing [precompiler], line: 0.")}},
    {"section twice", {"[templatecompiler]", "[templatecompiler]", "[endtemplatecompiler]"}, {},
     {err("[precompiler] error: missing [endprecompiler], line: 1.")}},
    {"block comments", {"[blockcomment]", "[blockcomment]", "[endblockcomment]", "[endblockcomment]"}, {},
     {err("[blockcomment] error: missing [endblockcomment], line: 1."),
      err("[endblockcomment] error: missing [blockcomment], line: 3.")}},
    {"open block comment", {"[blockcomment]", "x"}, {},
     {err("[blockcomment] error: missing [endblockcomment], line: 2.")}},
    {"template errors", {"[template]", "[endtemplate]", "[template] t", "x"}, {},
     {err("[template] error: argument error, line: 0."), err("[endtemplate] error: missing [template], line: 1."),
      err("[template] error: missing [endtemplate], line: 4.")}},
    {"zov errors", {"[endzov]", "[zov]", "x"}, {},
     {err("[endzov] error: missing [zov], line: 0."), err("[zov] error: missing [endzov], line: 3.")}},
    {"zovconvert errors", {"[endzovconvert]", "[zovconvert] c,0", "x"}, {},
     {err("[endzovconvert] error: missing [zovconvert], line: 0."),
      err("[zovconvert] error: missing [endzovconvert], line: 3.")}},
    {"looplist errors", {"[endlooplist]", "[looplist] a,b", "x"}, {},
     {err("[endlooplist] error: missing [looplist], line: 0."),
      err("[looplist] error: missing [endlooplist], line: 3.")}},
};

// The capture is a member and the hooks refer to it, so the hooks are deleted in TearDown, while
// it still exists. Googletest builds a new fixture for each test, so the console starts empty
// every time.
class kq_zovtemplate : public kq_heaptest {
protected:
    void SetUp() override
    {
        // The base is set up first and torn down last, which keeps the life of the hooks object
        // inside the span the base covers.
        kq_heaptest::SetUp();
        hooks = new kq_testhooks(capture);
    }
    void TearDown() override
    {
        delete hooks;
        kq_zov_clearerrorfound();
        kq_heaptest::TearDown();
    }
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
};

class kq_zovtemplate_table : public kq_zovtemplate, public ::testing::WithParamInterface<Case> {};

// A case passes only if both the remaining lines and the complete list of errors match, so an
// unexpected extra error fails it as well.
TEST_P(kq_zovtemplate_table, gives_its_lines_and_its_error_lines)
{
    const Case &c = GetParam();
    EXPECT_EQ(run(c.in), c.out);
    // Lines are kept only by a section still open at the end.
    Lines console = c.console;
    if (!c.out.empty())
        console.push_back(err("[precompiler] error: missing [endprecompiler], line: " + std::to_string(c.in.size()) +
                              "."));
    EXPECT_EQ(capture.console, console);
}

// ValuesIn names the cases by their position in the table, so inserting one in the middle
// renumbers those after it, which matters to test filters that use the number.
INSTANTIATE_TEST_SUITE_P(lines, kq_zovtemplate_table, ::testing::ValuesIn(kCases));

TEST_F(kq_zovtemplate, a_null_document_does_nothing)
{
    kq_zov_templatecompiler(nullptr);
    kq_zov_templatecompilersafe(nullptr);
    EXPECT_TRUE(capture.console.empty());
}

// Cut and bit-flipped templates run to their end without a fault.
TEST_F(kq_zovtemplate, damaged_templates_run_to_their_end)
{
    // There are no expectations in this test: it passes by getting through every variant. The text
    // strings together most block directives, so that cuts fall inside open blocks as well as
    // between them.
    const std::string text = "[templatecompiler]\n[replace] a,ab\n[counter] 3\n[list] l,$counter$\n"
                             "[looplist] l,$k$\nk=$k$\n[endlooplist]\n[template] t\nv=V\n[endtemplate]\n"
                             "t,V,a\n[goto] 2\n[zovconvert] c,0\nif(a,<,b)\n[endzovconvert]\n"
                             "[insertline] -1,x\n[deleteline] -1\n[endtemplatecompiler]\n";
    for (size_t cut = 0; cut <= text.size(); cut += 7) {
        // Each cut is run nine times: -1 leaves the text as cut, and 0 to 7 flip that bit in one
        // byte. With cut 7 and bit 3 the byte is (91 + 3) % 7 = 3, so the m of [templa becomes e.
        for (int bit = -1; bit < 8; bit++) {
            std::string t = text.substr(0, cut);
            // An empty text has no byte to flip, and the modulo below would divide by zero.
            if (bit >= 0 && !t.empty())
                t[(cut * 13 + static_cast<size_t>(bit)) % t.size()] ^= static_cast<char>(1 << bit);
            kq_twbtexteditor *doc = kq_winbox_texteditorcreatefrombuffer(t.data(), static_cast<int>(t.size()));
            // The safe variant is used so that a damaged directive cannot change files.
            kq_zov_templatecompilersafe(doc);
            kq_winbox_texteditorfree(doc);
        }
    }
    kq_zov_clearerrorfound();
}

// ---- the directives that touch the disk, in a fresh directory ----

std::string slurp(const std::filesystem::path &p)
{
    // Binary mode keeps line ends as they are on disk. A file that cannot be opened reads as an
    // empty string, so a missing file shows up as a failed comparison with the expected text.
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write(const std::filesystem::path &p, const std::string &text)
{
    // The stream is a temporary that is closed at the end of this statement, so the content is
    // complete before the compiler reads the file.
    std::ofstream(p, std::ios::binary) << text;
}

// The label of the test's [zov] class: takes the run's arguments off the
// data stack, adds a line to the output document and goes on after the line.
int kq_testtemplate_line()
{
    // The arguments come off in the reverse of the order they were pushed: output, then source,
    // then line index. Changing the order of the pops would mix up the two documents and the
    // index.
    void *output = nullptr;
    void *source = nullptr;
    int index = 0;
    kq_zov_popvoid(&output);
    kq_zov_popvoid(&source);
    kq_zov_popint(&index);
    std::string line = "class at " + std::to_string(index) + " of " +
                       std::to_string(kq_winbox_texteditorgetnbline(static_cast<kq_twbtexteditor *>(source)));
    kq_winbox_texteditorinsertline(static_cast<kq_twbtexteditor *>(output), line.c_str(), 0, -1, -1);
    return index;
}

// The name has to equal the one in the script's declareexternfunction line, and the count passed
// to kq_zov_importmodule has to follow the size of this array.
const kq_tzovbinding kq_testtemplate_binding[] = {kq_zov_bind("kq_testtemplate_line", kq_testtemplate_line)};

int kq_testtemplate_import()
{
    return kq_zov_importmodule("tolvenarkq.kq_testtemplate", kq_testtemplate_binding, 1);
}

class kq_zovtemplate_dir : public kq_dirtest {
protected:
    void SetUp() override
    {
        kq_dirtest::SetUp();
        hooks = new kq_testhooks(capture);
    }
    void TearDown() override
    {
        // Frees from the last index down until the count is 0, so no remaining class changes its
        // index. This covers a test that stops before its classes are released.
        while (kq_zov_getnbclass() > 0)
            kq_zov_free(kq_zov_getindexedclass(kq_zov_getnbclass() - 1));
        kq_plugin_callbackfree();
        kq_zov_clearerrorfound();
        delete hooks;
        kq_dirtest::TearDown();
    }
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
};

// Order matters in the script: sub must exist before the copy into it, and the copies come before
// [changedir], after which the output names resolve inside sub. Naming two.txt saves one.txt and
// empties the document, which is why first does not appear in two.txt.
TEST_F(kq_zovtemplate_dir, directories_files_and_two_outputs)
{
    write(dir / "src.txt", "copied\n");
    EXPECT_EQ(run({"[createdir] sub", "[createdir] gone", "[deletedir] gone", "[copyfile] src.txt,sub/copy.txt",
                   "[copyfile] src.txt,kill.txt", "[deletefile] kill.txt", "[changedir] sub", "[templatecompiler]",
                   "[output] one.txt", "first", "[output] two.txt", "second", "third", "[endtemplatecompiler]"}),
              Lines{});
    EXPECT_TRUE(std::filesystem::is_directory(dir / "sub"));
    EXPECT_FALSE(std::filesystem::exists(dir / "gone"));
    EXPECT_FALSE(std::filesystem::exists(dir / "kill.txt"));
    EXPECT_EQ(slurp(dir / "sub" / "copy.txt"), "copied\n");
    EXPECT_EQ(slurp(dir / "sub" / "one.txt"), "first");
    EXPECT_EQ(slurp(dir / "sub" / "two.txt"), "second\nthird") << "the end of the run leaves it as saved";
    EXPECT_EQ(capture.console, Lines{});
}

// The end of the first section saves out.txt and empties the document. The second section stays
// open, so its lines are both written to last.txt and left in the document.
TEST_F(kq_zovtemplate_dir, the_output_named_last_is_saved_at_the_end)
{
    EXPECT_EQ(run({"[templatecompiler]", "[output] out.txt", "kept", "[endtemplatecompiler]", "[templatecompiler]",
                   "[output] last.txt", "a", "b"}),
              (Lines{"a", "b"}));
    EXPECT_EQ(slurp(dir / "out.txt"), "kept");
    EXPECT_EQ(slurp(dir / "last.txt"), "a\nb");
}

// Unlike plain text, [insertline] adds to the output outside a section too. The stray end reports
// its error, yet still writes kept to the file and clears the document; the later gone stays in
// the document and does not reach the file.
TEST_F(kq_zovtemplate_dir, a_stray_end_of_section_still_saves_and_empties_the_output)
{
    EXPECT_EQ(run({"[output] stray.txt", "[insertline] 0,kept", "[endtemplatecompiler]", "[insertline] 0,gone"}),
              Lines{"gone"});
    EXPECT_EQ(slurp(dir / "stray.txt"), "kept");
    EXPECT_EQ(capture.console, Lines{err("[endprecompiler] error: missing [precompiler], line: 2.")});
}

TEST_F(kq_zovtemplate_dir, run_goes_through_the_shell_and_waits)
{
    write(dir / "job.sh", "echo ran > ran.txt\n");
    EXPECT_EQ(run({"[createdir] made", "[run] sh,job.sh", "text"}), Lines{}) << "no section, no lines";
    EXPECT_TRUE(std::filesystem::is_directory(dir / "made"));
    // Read straight after the run: the file is there only if the compiler waited for the shell to
    // finish.
    EXPECT_EQ(slurp(dir / "ran.txt"), "ran\n");
}

TEST_F(kq_zovtemplate_dir, a_compiled_class_labelled_templatecompiler_handles_its_lines)
{
    // Has to be registered before the run, because the script's import line is compiled during it
    // and needs the module by then.
    kq_plugin_callbackinsert("kq_zov_importcb", reinterpret_cast<kq_tpluginfunction>(kq_testtemplate_import), 1);
    EXPECT_EQ(run({"[templatecompiler]", "[zov]", "class tplclass", "import tolvenarkq.kq_testtemplate",
                   "declareexternfunction int,kq_testtemplate_line,nothing", "label templatecompiler",
                   "kq_testtemplate_line()", "ret", "[endzov]", "before", "tplclass", "after"}),
              (Lines{"before", "class at 10 of 12", "after"}));
    EXPECT_EQ(capture.console, Lines{err("[precompiler] error: missing [endprecompiler], line: 12.")});
    EXPECT_EQ(kq_zov_getnbclass(), 0) << "the run releases its classes";
}

TEST_F(kq_zovtemplate_dir, includes_run_next_and_cycles_are_refused)
{
    write(dir / "part.txt", "[templatecompiler]\ninner\n[include] self.txt");
    write(dir / "self.txt", "again\n[include] self.txt");
    EXPECT_EQ(run({"[include] part.txt", "outer", "[include] missing.txt"}), (Lines{"inner", "again", "outer"}));
    EXPECT_EQ(capture.console, (Lines{err("[include] error: include cycle: self.txt, line: 5."),
                                      err("[precompiler] error: missing [endprecompiler], line: 8.")}));
    capture.console.clear();
    kq_twbtexteditor *doc = document({"[templatecompiler]", "[include] self.txt"});
    // The document's own name counts as the start of the include chain, so including that name is
    // already a cycle at the first level.
    kq_winbox_texteditorsetname(doc, "self.txt");
    kq_zov_templatecompiler(doc);
    EXPECT_EQ(linesof(doc), Lines{});
    kq_winbox_texteditorfree(doc);
    EXPECT_EQ(capture.console[0], err("[include] error: include cycle: self.txt, line: 1."));
}

TEST_F(kq_zovtemplate_dir, includes_nest_at_most_64_deep)
{
    for (int k = 0; k < 70; k++)
        write(dir / ("n" + std::to_string(k) + ".txt"), "[include] n" + std::to_string(k + 1) + ".txt");
    write(dir / "n70.txt", "deep");
    EXPECT_EQ(run({"[templatecompiler]", "[include] n0.txt", "[endtemplatecompiler]"}), Lines{});
    EXPECT_EQ(capture.console, Lines{err("[include] error: include nesting too deep: n64.txt, line: 65.")});
}

// Covers parent steps, a drive prefix, an absolute path and paths that climb out only midway, such
// as a/../../x. A refused directive is reported and the run goes on, so text still comes through.
TEST_F(kq_zovtemplate_dir, unsafe_write_paths_are_refused_and_nothing_is_written)
{
    write(dir / "src.txt", "x");
    const std::string absolute = (dir / "abs.txt").string();
    EXPECT_EQ(run({"[changedir] ..", "[createdir] ../x", "[createdir] c:x", "[deletedir] a/../../x",
                   "[copyfile] src.txt,../c.txt", "[deletefile] ../src.txt", "[templatecompiler]",
                   "[output] " + absolute, "[changedir] sub/../..", "text"}),
              Lines{"text"});
    EXPECT_EQ(capture.console,
              (Lines{err("[changedir] error: unsafe path refused: .., line: 0."),
                     err("[createdir] error: unsafe path refused: ../x, line: 1."),
                     err("[createdir] error: unsafe path refused: c:x, line: 2."),
                     err("[deletedir] error: unsafe path refused: a/../../x, line: 3."),
                     err("[copyfile] error: unsafe path refused: ../c.txt, line: 4."),
                     err("[deletefile] error: unsafe path refused: ../src.txt, line: 5."),
                     err("[output] error: unsafe path refused: " + absolute + ", line: 7."),
                     err("[changedir] error: unsafe path refused: sub/../.., line: 8."),
                     err("[precompiler] error: missing [endprecompiler], line: 10.")}));
    EXPECT_EQ(std::filesystem::current_path(), dir);
    EXPECT_FALSE(std::filesystem::exists(dir / "abs.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir.parent_path() / "x"));
    EXPECT_FALSE(std::filesystem::exists(dir.parent_path() / "c.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "src.txt"));
}

TEST_F(kq_zovtemplate_dir, changedir_may_come_back_up_to_the_start)
{
    std::filesystem::create_directories(dir / "a" / "b");
    EXPECT_EQ(run({"[changedir] a/b", "[changedir] ../..", "[changedir] a", "[changedir] ..", "[changedir] .."}),
              Lines{});
    EXPECT_EQ(capture.console, Lines{err("[changedir] error: unsafe path refused: .., line: 4.")});
    EXPECT_EQ(std::filesystem::current_path(), dir);
}

// The disk directives are passed over without ending the run, so the plain line of the open
// section is still kept.
TEST_F(kq_zovtemplate_dir, the_safe_run_leaves_the_disk_alone)
{
    EXPECT_EQ(run({"[createdir] made", "[templatecompiler]", "[output] out.txt", "[run] sh,x.sh", "line"}, true),
              Lines{"line"});
    EXPECT_FALSE(std::filesystem::exists(dir / "made"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));
}

} // namespace
