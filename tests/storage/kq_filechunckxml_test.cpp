// The XML reader's lexical quirks, its searches and saved states, the
// writer's layout and reports; the IFF and RIFF chunk finders; damaged
// inputs of all three.
#include <gtest/gtest.h>

#include "kq_testfixtures.h"
#include "kq_testhooks.h"

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_lowmem.h"
#include "kq_sys.h"

namespace {

using element = std::pair<int, std::string>;
using elements = std::vector<element>;

constexpr int tag = kq_filechunck_xmltypetag;
constexpr int endtag = kq_filechunck_xmltypeendtag;
constexpr int attr = kq_filechunck_xmltypeattribute;
constexpr int value = kq_filechunck_xmltypeattributevalue;
constexpr int text = kq_filechunck_xmltypetext;
constexpr int raw = kq_filechunck_xmltyperawtext;
constexpr int comment = kq_filechunck_xmltypecomment;
constexpr int cdata = kq_filechunck_xmltypecdata;
constexpr int end = kq_filechunck_xmltypeend;

bool said(const kq_ttestcapture &capture, const std::string &line)
{
    for (const std::string &l : capture.console)
        if (l == line)
            return true;
    return false;
}

struct op {
    int kind;
    const char *value;
};

// Fixture for the XML tests and, through kq_ifftest, for the chunk finders. Each test starts with
// its own heap and the startup cache size, and teardown fails it if a file handle is still open.
class kq_xmltest : public kq_dirtest {
protected:
    void SetUp() override
    {
        kq_dirtest::SetUp();
        kq_sys_setdebugmode(kq_sys_debugdefault);
        kq_lowmem_init(16u << 20);
        // One test sets the cache size to 0, and kq_file_error is global, so both are put back
        // before each test.
        kq_file_setcachesize(kq_file_startupcachesize);
        kq_file_error = 0;
    }

    void TearDown() override
    {
        // The leak is reported first and the handles are closed afterwards, so a failing test does
        // not hand its open files to the next. Closing comes before kq_lowmem_reset because the
        // file layer still has its table in that heap.
        EXPECT_EQ(ptr_tfileglobal.nbhandle, 0) << "a handle was left open";
        for (int h = ptr_tfileglobal.nbhandle - 1; h >= 0; h--)
            kq_file_close(h);
        kq_lowmem_reset();
        kq_dirtest::TearDown();
    }

    // The file layer keeps its table once a file has been open; blocks are
    // counted from there.
    static int blocksafterfirstopen()
    {
        // Opening and closing a throwaway file makes the file layer allocate its table now. A
        // baseline taken earlier would lack that block, and the later comparison would show it as
        // a leak.
        writeall("first.bin", "x");
        int h = -1;
        kq_file_open("first.bin", &h, 1);
        kq_file_close(h);
        return kq_lowmem_getnbusedblock();
    }

    // Every element up to and including the end; at most one call per byte
    // and one for the end, which is what bounds the reader.
    static elements readallelements(const std::string &xml)
    {
        writeall("in.xml", xml);
        kq_txml *x = kq_filechunck_xmlopen("in.xml", kq_filechunck_xmlmoderead);
        elements out;
        // For n bytes the loop allows n + 2 calls, so 2 for an empty input. A reader that fails to
        // report the end gives a list without the final end element, which fails the comparison
        // instead of hanging the test.
        for (size_t i = 0; i <= xml.size() + 1; i++) {
            int kind = -1;
            const char *t = kq_filechunck_xmlreadelement(x, &kind);
            out.emplace_back(kind, t != nullptr ? t : "(null)");
            if (kind == end)
                break;
        }
        kq_filechunck_xmlclose(x);
        return out;
    }

    // The output is read only after the close, because the writer leaves its target untouched
    // until then.
    static std::string write(const std::vector<op> &ops)
    {
        kq_txml *x = kq_filechunck_xmlopen("out.xml", kq_filechunck_xmlmodewrite);
        for (const op &o : ops)
            kq_filechunck_xmlwriteelement(x, o.kind, o.value);
        kq_filechunck_xmlclose(x);
        return readall("out.xml");
    }
};

// The closing question mark of the declaration comes back as an attribute named "?". No end tag
// follows it, so ?xml stays open while COLLADA is read.
TEST_F(kq_xmltest, DeclarationThenDocumentElement)
{
    writeall("d.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<COLLADA xmlns=\"x\" version=\"1.4.1\">\n");
    kq_txml *x = kq_filechunck_xmlopen("d.xml", kq_filechunck_xmlmoderead);
    const elements want = {{tag, "?xml"},    {attr, "version"}, {value, "1.0"}, {attr, "encoding"},
                           {value, "utf-8"}, {attr, "?"},       {tag, "COLLADA"}};
    for (const element &w : want) {
        int kind = -1;
        const char *t = kq_filechunck_xmlreadelement(x, &kind);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(element(kind, t), w);
        if (kind == value) {
            // The index is the position of w less one, the element just before the value: for
            // "1.0" at index 2 that is "version" at index 1. The table must therefore put an
            // attribute directly before each value.
            EXPECT_STREQ(kq_filechunck_xmlgetcurrentattribute(x), want[&w - &want[0] - 1].second.c_str());
        }
    }
    // Two tags are open, the declaration and COLLADA. The attribute name is empty although "?" was
    // the last one read, because a new tag clears it.
    EXPECT_EQ(kq_xarray_getnbcell(x->tagstack), 2);
    EXPECT_STREQ(kq_filechunck_xmlgetcurrenttag(x), "COLLADA");
    EXPECT_STREQ(kq_filechunck_xmlgetcurrentattribute(x), "");
    kq_filechunck_xmlclose(x);
}

// want holds the complete sequence, end element included. name becomes part of the test's name, so
// it must be unique and made of letters and digits.
struct readcase {
    const char *name;
    std::string input;
    elements want;
};

class kq_xmlreadtest : public kq_xmltest, public ::testing::WithParamInterface<readcase> {};

TEST_P(kq_xmlreadtest, Elements)
{
    EXPECT_EQ(readallelements(GetParam().input), GetParam().want);
}

// A tag closed by "/>" gives an end tag of its own. Text runs to its element's end tag or to a
// line feed, so inner markup stays in it as characters, and </pq> does not close p. Runs of blanks
// shrink to one space. An equal sign ends a value even between quotes: "a=b" reads as value a,
// then attribute b. Comments and CDATA keep what stands before the final ">", hence the "--" and
// "]]" in the wanted strings.
const readcase readcases[] = {
    {"EmptyElementWithAttribute", "<a x=\"1\"/>\n<c/>",
     {{tag, "a"}, {attr, "x"}, {value, "1"}, {endtag, "a"}, {tag, "c"}, {endtag, "c"}, {end, ""}}},
    {"TextSwallowsInnerMarkup", "<p>hello <b>x</b></p>", {{tag, "p"}, {text, "hello <b>x</b>"}, {endtag, "p"}, {end, ""}}},
    {"EndTagWithSpacesEndsText", "<p>a b< / p >", {{tag, "p"}, {text, "a b"}, {endtag, "p"}, {end, ""}}},
    {"LongerNameIsNotTheEndTag", "<p>x</pq></p>", {{tag, "p"}, {text, "x</pq>"}, {endtag, "p"}, {end, ""}}},
    {"TwoQuotedWordsKeepOneSpace", "<a v=\"two  \t words\"/>",
     {{tag, "a"}, {attr, "v"}, {value, "two words"}, {endtag, "a"}, {end, ""}}},
    {"EqualInsideQuotesEndsTheValue", "<a v=\"a=b\"/>",
     {{tag, "a"}, {attr, "v"}, {value, "a"}, {attr, "b"}, {endtag, "a"}, {end, ""}}},
    {"UnquotedValue", "<a v=12 w=3>", {{tag, "a"}, {attr, "v"}, {value, "12"}, {attr, "w"}, {value, "3"}, {end, ""}}},
    {"CommentKeepsItsClosingDashes", "<!-- note -->", {{comment, " note --"}, {end, ""}}},
    {"CdataKeepsItsClosingBrackets", "<![CDATA[x]]>", {{cdata, "x]]"}, {end, ""}}},
    {"MarkersFoldCase", "<![cdata[y]]>", {{cdata, "y]]"}, {end, ""}}},
    {"TextBeginningWithAQuote", "<p>\"q</p>", {{tag, "p"}, {text, "\"q"}, {endtag, "p"}, {end, ""}}},
    {"LineFeedEndsText", "<a>\r\n  one  two\r\n  three\n</a>",
     {{tag, "a"}, {text, "one two"}, {text, "three"}, {endtag, "a"}, {end, ""}}},
    {"EndTagNamesTheClosedElementAndTagTheNowInnermost", "<a><b></b></a>",
     {{tag, "a"}, {tag, "b"}, {endtag, "b"}, {endtag, "a"}, {end, ""}}},
    {"UnterminatedCommentEndsAtTheLineThenTheFile", "<!-- open\nrest", {{comment, " open"}, {text, "rest"}, {end, ""}}},
    {"UnterminatedValueEndsAtTheFile", "<a v=\"open", {{tag, "a"}, {attr, "v"}, {value, "open"}, {end, ""}}},
    {"UnterminatedCdataEndsAtTheFile", "<![CDATA[abc", {{cdata, "abc"}, {end, ""}}},
    {"GreaterContinuesALineOfText", "<p>ab\n>cd</p>", {{tag, "p"}, {text, "ab"}, {text, ">cd"}, {endtag, "p"}, {end, ""}}},
    {"UnterminatedTextEndsAtTheFile", "<a>abc</a", {{tag, "a"}, {text, "abc"}, {end, ""}}},
    {"EndTagAtTopLevelClosesNothing", "</x>z", {{endtag, ""}, {text, "z"}, {end, ""}}},
    {"EmptyFile", "", {{end, ""}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, kq_xmlreadtest, ::testing::ValuesIn(readcases),
                         [](const ::testing::TestParamInfo<readcase> &i) { return std::string(i.param.name); });

// Push-backs and the end-tag lookahead seek back: the same elements from a
// memory file and from a disk file read without a read-ahead window.
TEST_F(kq_xmltest, SameElementsFromMemoryFilesAndUncachedReads)
{
    const std::string doc = "<r a=\"1\"><p>x <b>y</b> z</p><e/></r>";
    const elements want = readallelements(doc);
    // Ten elements: r, a, 1, p, its text, the end of p, e, the end of e, the end of r, and the
    // end. Asserted first because want[4] is indexed next.
    ASSERT_EQ(want.size(), 10u);
    EXPECT_EQ(want[4], element(text, "x <b>y</b> z"));
    kq_file_setcachesize(0);
    EXPECT_EQ(readallelements(doc), want);
    // The pointer refers to doc's own storage. doc outlives the uninstall, and the reader is
    // closed before it.
    kq_filememory_directinstall("mem.xml", doc.data(), static_cast<int>(doc.size()));
    kq_txml *x = kq_filechunck_xmlopen("mem.xml", kq_filechunck_xmlmoderead);
    elements got;
    int kind = 0;
    while (kind != end && got.size() <= doc.size()) {
        const char *t = kq_filechunck_xmlreadelement(x, &kind);
        got.emplace_back(kind, t);
    }
    kq_filechunck_xmlclose(x);
    kq_filememory_uninstall("mem.xml");
    EXPECT_EQ(got, want);
}

TEST_F(kq_xmltest, LongTextSplitsAtTheFirstSpaceAfter480Characters)
{
    std::string body;
    while (body.size() < 600)
        body += "abcdefg ";
    body.pop_back();
    elements got = readallelements("<p>" + body + "</p>");
    ASSERT_GE(got.size(), 4u);
    std::string joined;
    // Index 0 is the p tag and the last two are the end tag and the end, so the loop walks the
    // text pieces alone. The inner test leaves out the last piece, which holds the remaining 14 of
    // the 75 words.
    for (size_t i = 1; i + 2 < got.size(); i++) {
        EXPECT_EQ(got[i].first, text);
        if (i + 3 < got.size()) { // 61 words of 7 and their spaces: the first space past 480
            // The space after the 60th word is at index 479, too early. The 61st word ends before
            // index 487, so the piece has 487 characters, and the space it was split at belongs to
            // neither piece.
            EXPECT_EQ(got[i].second.size(), 61u * 8u - 1u);
        }
        joined += (joined.empty() ? "" : " ") + got[i].second;
    }
    EXPECT_EQ(got.size(), 5u); // tag, two pieces, end tag, end
    EXPECT_EQ(joined, body);
}

// A run of 700 letters offers no space to split at, so the text is cut at 511 and the surplus is
// dropped rather than returned as another element. That leaves three: tag, text and end.
TEST_F(kq_xmltest, BuffersHoldAt511Characters)
{
    std::string name(700, 'n');
    elements got = readallelements("<" + name + ">" + std::string(700, 't'));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], element(tag, name.substr(0, 511)));
    EXPECT_EQ(got[1], element(text, std::string(511, 't')));
}

TEST_F(kq_xmltest, WrongModeAndNullContextsDoNothing)
{
    int kind = 7;
    EXPECT_EQ(kq_filechunck_xmlreadelement(nullptr, &kind), nullptr);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(kq_filechunck_xmlgetfilenum(nullptr), 0);
    EXPECT_EQ(kq_filechunck_xmlfindtag(nullptr, "a"), 0);
    EXPECT_EQ(kq_filechunck_xmlfindtext(nullptr), nullptr);
    kq_filechunck_xmlclose(nullptr);
    kq_filechunck_xmlwriteelement(nullptr, tag, "a");

    // A writing context answers the reading calls as a null one does, with null results and kind
    // 0.
    kq_txml *w = kq_filechunck_xmlopen("w.xml", kq_filechunck_xmlmodewrite);
    kind = 7;
    EXPECT_EQ(kq_filechunck_xmlreadelement(w, &kind), nullptr);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(kq_filechunck_xmlgetcurrenttag(w), nullptr);
    EXPECT_EQ(kq_filechunck_xmlfindattribute(w, "a"), nullptr);
    kq_filechunck_xmlwriteelement(w, 10, "x");
    kq_filechunck_xmlwriteelement(w, -1, "x");
    kq_filechunck_xmlclose(w);
    EXPECT_EQ(readall("w.xml"), "");

    // Opening a missing file for reading still gives a context, which has to be closed: it reports
    // file number -1, where a null context reports 0. Its first read returns the end with a
    // non-null text, so a reading loop stops by itself.
    kq_txml *missing = kq_filechunck_xmlopen("missing.xml", kq_filechunck_xmlmoderead);
    EXPECT_EQ(kq_filechunck_xmlgetfilenum(missing), -1);
    EXPECT_NE(kq_filechunck_xmlreadelement(missing, &kind), nullptr);
    EXPECT_EQ(kind, end);
    kq_filechunck_xmlwriteelement(missing, tag, "a");
    kq_filechunck_xmlclose(missing);
}

struct writecase {
    const char *name;
    std::vector<op> ops;
    const char *want;
};

class kq_xmlwritetest : public kq_xmltest, public ::testing::WithParamInterface<writecase> {};

TEST_P(kq_xmlwritetest, Output)
{
    EXPECT_EQ(write(GetParam().ops), GetParam().want);
}

// A start tag is finished by what follows it: an end tag gives "/>", as for b in the first case,
// while a child or text gives ">". Each level indents by two spaces. Raw text stays on the tag's
// line, text gets a line of its own, and a comment starts in column 0. The end tag "A" closes "a"
// whatever the case but is written as given.
const writecase writecases[] = {
    {"EmptyChildCloses", {{tag, "a"}, {tag, "b"}, {endtag, "b"}, {endtag, "a"}, {end, ""}}, "<a>\n  <b/>\n</a>\n"},
    {"RawTextInline", {{tag, "up_axis"}, {raw, "Y_UP"}, {endtag, "up_axis"}}, "<up_axis>Y_UP</up_axis>\n"},
    {"AttributesAndIndentedText",
     {{tag, "a"}, {attr, "x"}, {value, "1"}, {tag, "b"}, {text, "hi"}, {endtag, "b"}, {endtag, "a"}},
     "<a x=\"1\">\n  <b>\n    hi\n  </b>\n</a>\n"},
    {"CommentUnindentedCdataIndented",
     {{tag, "a"}, {comment, "c"}, {cdata, "d"}, {endtag, "A"}, {end, ""}},
     "<a>\n<!-- c -->\n  <![CDATA[d]]>\n</A>\n"},
    {"DeclarationAsTextAndNoEscaping",
     {{text, "<?xml version=\"1.0\"?>"}, {tag, "t"}, {raw, "a<b&c"}, {endtag, "t"}, {kq_filechunck_xmltypenone, ""}},
     "<?xml version=\"1.0\"?>\n<t>a<b&c</t>\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, kq_xmlwritetest, ::testing::ValuesIn(writecases),
                         [](const ::testing::TestParamInfo<writecase> &i) { return std::string(i.param.name); });

TEST_F(kq_xmltest, WriterKeepsTheOldFileUntilClose)
{
    writeall("keep.xml", "old contents that are longer");
    kq_txml *x = kq_filechunck_xmlopen("keep.xml", kq_filechunck_xmlmodewrite);
    kq_filechunck_xmlwriteelement(x, tag, "n");
    kq_filechunck_xmlwriteelement(x, endtag, "n");
    EXPECT_EQ(readall("keep.xml"), "old contents that are longer");
    kq_filechunck_xmlclose(x);
    EXPECT_EQ(readall("keep.xml"), "<n/>\n");
}

TEST_F(kq_xmltest, FatalReportsTextsAndTheWriterGoesOn)
{
    // capture is declared before hooks and so destroyed after them, which keeps it alive for as
    // long as the hooks that were given it.
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    // The end tag c closes b: the mismatch is reported, </c> is written all the same and b leaves
    // the stack. Only a is still open when the end arrives, hence "1 tag still exist".
    std::string out = write({{tag, "a"}, {tag, "b"}, {raw, "v"}, {endtag, "c"}, {end, ""}});
    EXPECT_TRUE(said(capture, "Message: kq_filechunck_xmlwriteelement() error: kq_filechunck_xmltypeendtag b!=c!"));
    EXPECT_TRUE(said(capture, "Message: kq_filechunck_xmlwriteelement() error: 1 tag still exist!"));
    EXPECT_EQ(out, "<a>\n  <b>v</c>\n");

    capture.console.clear();
    out = write({{endtag, "z"}, {tag, "k"}, {endtag, "k"}});
    EXPECT_TRUE(said(capture, "Message: kq_filechunck_xmlwriteelement() error: kq_filechunck_xmltypeendtag !=z!"));
    EXPECT_EQ(out, "<k/>\n") << "an end tag with nothing open writes nothing";

    capture.console.clear();
    writeall("s.xml", "<a><b/></a>");
    kq_txml *x = kq_filechunck_xmlopen("s.xml", kq_filechunck_xmlmoderead);
    kq_filechunck_xmlpopstate(x);
    EXPECT_TRUE(said(capture, "Message: kq_filechunck_xmlpopstate() error: empty saves."));
    kq_filechunck_xmlpushstate(x);
    kq_filechunck_xmlpushstate(x);
    int baseline = kq_lowmem_getnbusedblock();
    kq_filechunck_xmlclose(x);
    EXPECT_TRUE(said(capture, "Message: kq_filechunck_xmlclose() error: 2 save state still exist!"));
    EXPECT_LT(kq_lowmem_getnbusedblock(), baseline) << "saved states are released after the report";
}

// A small document as the 3D importer reads it: sections found inside
// push/pop pairs, so the same values come back on the second pass.
TEST_F(kq_xmltest, PushFindPopReadsTheSameValuesTwice)
{
    writeall("scene.dae", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<COLLADA version=\"1.4.1\">\n"
                          "  <asset>\n"
                          "    <!-- made by hand -->\n"
                          "    <unit name=\"meter\" meter=\"1\"/>\n"
                          "    <up_axis>Y_UP</up_axis>\n"
                          "  </asset>\n"
                          "  <library_geometries>\n"
                          "    <geometry id=\"g1\"><mesh><float_array count=\"3\">1 2 3</float_array></mesh></geometry>\n"
                          "    <geometry id=\"g2\"><mesh><float_array count=\"1\">4</float_array></mesh></geometry>\n"
                          "  </library_geometries>\n"
                          "</COLLADA>\n");
    // Taken before the document is opened, so at the end the context, its stack and its saved
    // states must all have been given back.
    int baseline = blocksafterfirstopen();
    kq_txml *x = kq_filechunck_xmlopen("scene.dae", kq_filechunck_xmlmoderead);
    // The declaration stays open once found, so the search for COLLADA goes on inside it. The
    // lower-case name there shows that the search folds case.
    ASSERT_EQ(kq_filechunck_xmlfindtag(x, "?xml"), 1);
    ASSERT_EQ(kq_filechunck_xmlfindtag(x, "collada"), 1);
    std::vector<std::string> passes[2];
    for (auto &seen : passes) {
        // Saved just inside COLLADA. The matching pop returns there, so the next section is
        // searched from the same place whatever this one has read, and the second pass starts
        // where the first did.
        kq_filechunck_xmlpushstate(x);
        ASSERT_EQ(kq_filechunck_xmlfindtag(x, "asset"), 1);
        ASSERT_EQ(kq_filechunck_xmlfindtag(x, "unit"), 1);
        seen.push_back(kq_filechunck_xmlfindattribute(x, "meter"));
        // Leaving unit first makes its sibling up_axis reachable; a search begun inside unit would
        // stop at unit's end.
        ASSERT_EQ(kq_filechunck_xmlfindendtag(x), 1);
        ASSERT_EQ(kq_filechunck_xmlfindtag(x, "up_axis"), 1);
        seen.push_back(kq_filechunck_xmlfindtext(x));
        kq_filechunck_xmlpopstate(x);

        kq_filechunck_xmlpushstate(x);
        ASSERT_EQ(kq_filechunck_xmlfindtag(x, "library_geometries"), 1);
        // The search returns 0 when library_geometries itself ends. That end tag has then been
        // consumed, which is why the current tag afterwards is COLLADA.
        while (kq_filechunck_xmlfindtag(x, "geometry") == 1) {
            // Looking for an attribute moves the reader on. The pop goes back to just after the
            // geometry tag, so the search for mesh does not depend on how far the search for id
            // went.
            kq_filechunck_xmlpushstate(x);
            const char *id = kq_filechunck_xmlfindattribute(x, "id");
            seen.push_back(id != nullptr ? id : "(none)");
            kq_filechunck_xmlpopstate(x);
            ASSERT_EQ(kq_filechunck_xmlfindtag(x, "mesh"), 1);
            ASSERT_EQ(kq_filechunck_xmlfindtag(x, "float_array"), 1);
            seen.push_back(kq_filechunck_xmlfindattribute(x, "count"));
            seen.push_back(kq_filechunck_xmlfindtext(x));
            // Three steps, out of float_array, mesh and geometry, bring the reader back to the
            // level of the next geometry. With one missing, the loop's search would start too deep
            // and miss it.
            ASSERT_EQ(kq_filechunck_xmlfindendtag(x), 1); // float_array
            ASSERT_EQ(kq_filechunck_xmlfindendtag(x), 1); // mesh
            ASSERT_EQ(kq_filechunck_xmlfindendtag(x), 1); // geometry
        }
        EXPECT_STREQ(kq_filechunck_xmlgetcurrenttag(x), "COLLADA") << "the section ended";
        kq_filechunck_xmlpopstate(x);
        EXPECT_STREQ(kq_filechunck_xmlgetcurrenttag(x), "COLLADA");
        EXPECT_EQ(kq_xarray_getnbcell(x->tagstack), 2);
    }
    const std::vector<std::string> want = {"1", "Y_UP", "g1", "3", "1 2 3", "g2", "1", "4"};
    EXPECT_EQ(passes[0], want);
    EXPECT_EQ(passes[1], want);
    EXPECT_EQ(x->saves, nullptr);
    EXPECT_EQ(kq_filechunck_xmlfindtag(x, "nothere"), 0);
    kq_filechunck_xmlclose(x);
    EXPECT_EQ(kq_lowmem_getnbusedblock(), baseline);
}

TEST_F(kq_xmltest, FindTagSkipsSubtreesOfOtherNames)
{
    writeall("f.xml", "<r><a><b/><b>in a</b></a><b>direct</b></r><b>after</b>");
    kq_txml *x = kq_filechunck_xmlopen("f.xml", kq_filechunck_xmlmoderead);
    ASSERT_EQ(kq_filechunck_xmlfindtag(x, "r"), 1);
    // The first two b elements sit inside a, which is passed over whole, so the search started in
    // r finds r's direct child.
    ASSERT_EQ(kq_filechunck_xmlfindtag(x, "b"), 1);
    EXPECT_STREQ(kq_filechunck_xmlfindtext(x), "direct");
    ASSERT_EQ(kq_filechunck_xmlfindendtag(x), 1);
    // The search meets the end of r first and closes it, which empties the stack. The b behind it
    // lies outside r and is not looked at.
    EXPECT_EQ(kq_filechunck_xmlfindtag(x, "b"), 0) << "r ended before the next b";
    EXPECT_EQ(kq_xarray_getnbcell(x->tagstack), 0);
    kq_filechunck_xmlclose(x);
}

TEST_F(kq_xmltest, WrittenDocumentReadsBack)
{
    // The declaration is written as text but read back as the tag ?xml. The returned string is
    // ignored, because the test opens out.xml again below.
    write({{text, "<?xml version=\"1.0\" encoding=\"utf-8\"?>"},
           {tag, "COLLADA"},
           {attr, "version"},
           {value, "1.4.1"},
           {tag, "asset"},
           {tag, "up_axis"},
           {raw, "Z_UP"},
           {endtag, "up_axis"},
           {tag, "unit"},
           {attr, "meter"},
           {value, "0.01"},
           {endtag, "unit"},
           {endtag, "asset"},
           {endtag, "COLLADA"},
           {end, ""}});
    kq_txml *x = kq_filechunck_xmlopen("out.xml", kq_filechunck_xmlmoderead);
    ASSERT_EQ(kq_filechunck_xmlfindtag(x, "?xml"), 1);
    ASSERT_EQ(kq_filechunck_xmlfindtag(x, "COLLADA"), 1);
    EXPECT_STREQ(kq_filechunck_xmlfindattribute(x, "version"), "1.4.1");
    ASSERT_EQ(kq_filechunck_xmlfindtag(x, "asset"), 1);
    ASSERT_EQ(kq_filechunck_xmlfindtag(x, "up_axis"), 1);
    EXPECT_STREQ(kq_filechunck_xmlfindtext(x), "Z_UP");
    ASSERT_EQ(kq_filechunck_xmlfindendtag(x), 1);
    ASSERT_EQ(kq_filechunck_xmlfindtag(x, "unit"), 1);
    EXPECT_STREQ(kq_filechunck_xmlfindattribute(x, "meter"), "0.01");
    kq_filechunck_xmlclose(x);
}

// ---- IFF and RIFF ----

using bytes = std::string;

// Most significant byte first, as IFF stores its lengths: 0x01020304 becomes 01 02 03 04. le32
// gives the reverse order for RIFF.
void be32(bytes &b, uint32_t v)
{
    for (int i = 3; i >= 0; i--)
        b.push_back(static_cast<char>(v >> (8 * i)));
}

void le32(bytes &b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back(static_cast<char>(v >> (8 * i)));
}

// The length field counts the data alone. Odd data gets a zero byte that is not counted, so
// "12345" has length 5 but takes 8 + 5 + 1 = 14 bytes. id must have at least four characters,
// since four are copied.
bytes iffchunk(const char *id, const bytes &data)
{
    bytes b(id, 4);
    be32(b, static_cast<uint32_t>(data.size()));
    b += data;
    if (data.size() & 1)
        b.push_back(0);
    return b;
}

// Padded like iffchunk, but the 16-bit length makes the header 6 bytes long and limits the data to
// 65535 bytes.
bytes subchunk(const char *id, const bytes &data)
{
    bytes b(id, 4);
    b.push_back(static_cast<char>(data.size() >> 8));
    b.push_back(static_cast<char>(data.size()));
    b += data;
    if (data.size() & 1)
        b.push_back(0);
    return b;
}

bytes riffchunk(const char *id, const bytes &data)
{
    bytes b(id, 4);
    le32(b, static_cast<uint32_t>(data.size()));
    b += data;
    if (data.size() & 1)
        b.push_back(0);
    return b;
}

// load() opens a file and records its handle and size for the searches. h holds a single handle,
// so a test that loads again has to close the previous one first.
class kq_ifftest : public kq_xmltest {
protected:
    int h = -1;
    int size = 0;

    void load(const bytes &b)
    {
        writeall("c.bin", b);
        kq_file_open("c.bin", &h, 1);
        size = static_cast<int>(b.size());
    }

    void TearDown() override
    {
        kq_file_close(h);
        kq_xmltest::TearDown();
    }
};

TEST_F(kq_ifftest, OddLengthIsPaddedAndTheFileStopsAtTheData)
{
    load(iffchunk("AAAA", "12345") + iffchunk("BBBB", "xy") + iffchunk("CCCC", "z"));
    EXPECT_EQ(kq_filechunck_ifffindchunk(h, size, "BBBB", 0), 2);
    EXPECT_EQ(kq_file_getpos(h), 8 + 5 + 1 + 8) << "the second header is 14 bytes on";
    EXPECT_EQ(kq_filechunck_ifffindchunk(h, size, "cccc", 0), 1) << "identifiers fold case";
    EXPECT_EQ(kq_file_getpos(h), 14 + 10 + 8);
    EXPECT_EQ(kq_filechunck_ifffindchunk(h, size, "AAAA", 0), 5);
    EXPECT_EQ(kq_file_getpos(h), 8);
}

TEST_F(kq_ifftest, FailedSearchLeavesTheFileAtStart)
{
    // The header of FORM takes 8 bytes and ILBM 4, so the inner chunks begin at 12, the start used
    // below.
    load(iffchunk("FORM", "ILBM" + iffchunk("BMHD", bytes(20, 'h')) + iffchunk("BODY", "b")));
    kq_file_seek(h, 30, 0);
    EXPECT_EQ(kq_filechunck_ifffindchunk(h, size, "CMAP", 12), -1);
    EXPECT_EQ(kq_file_getpos(h), 12);
    EXPECT_EQ(kq_filechunck_ifffindchunk(h, size, "BODY", 12), 1) << "the same range serves another search";
    EXPECT_EQ(kq_filechunck_ifffindchunk(h, size, "BMH", 12), -1) << "three characters do not name BMHD";
    EXPECT_EQ(kq_filechunck_ifffindchunk(h, size, "BMHDX", 12), -1);
    kq_file_seek(h, 3, 0);
    // 12 + 8 = 20 is past an end of 19, so no header fits and the search does not begin: the
    // position stays at 3 and is not moved to 12.
    EXPECT_EQ(kq_filechunck_ifffindchunk(h, 19, "BMHD", 12), -1) << "start + 8 past end";
    EXPECT_EQ(kq_file_getpos(h), 3) << "a search that never began moves nothing";
    // The header fits exactly, and its length of 20 is returned although no data byte lies before
    // this end. The finder does not cut the length to the range.
    EXPECT_EQ(kq_filechunck_ifffindchunk(h, 20, "BMHD", 12), 20) << "a header that ends at the end is examined";
    EXPECT_EQ(kq_file_getpos(h), 20);
    EXPECT_EQ(kq_filechunck_ifffindchunk(h, size, nullptr, 0), -1);
    EXPECT_EQ(kq_filechunck_ifffindchunk(h, size, "BMHD", -4), -1);
}

TEST_F(kq_ifftest, SubchunksHave16BitLengths)
{
    // 0x0102 has two different bytes, so a length read in the wrong order would give 513 instead
    // of 258. PNTS takes 6 + 258 = 264 bytes and ODD 6 + 3 + 1 = 10.
    load(subchunk("PNTS", bytes(0x0102, 'p')) + subchunk("ODD ", "abc") + subchunk("SURF", "s") + bytes(8, 0));
    EXPECT_EQ(kq_filechunck_ifffindsubchunk(h, size, "ODD ", 0), 3);
    EXPECT_EQ(kq_file_getpos(h), 6 + 258 + 6);
    EXPECT_EQ(kq_filechunck_ifffindsubchunk(h, size, "SURF", 0), 1);
    EXPECT_EQ(kq_file_getpos(h), 264 + 10 + 6);
}

TEST_F(kq_ifftest, RiffDataLeavesTheFileAtTheFirstSample)
{
    bytes fmt(16, '\0');
    fmt[0] = 1;
    fmt[2] = 2;
    bytes samples = "SAMPLEBYTES";
    load(riffchunk("RIFF", "WAVE" + riffchunk("fmt ", fmt) + riffchunk("LIST", "abc") + riffchunk("data", samples)));
    int riff = kq_filechunck_rifffindchunk(h, size, "RIFF", 0);
    ASSERT_EQ(riff, size - 8);
    // The search leaves the file at 8, behind the RIFF header, and 4 more bytes skip WAVE. The
    // local end is then 8 + riff, and it hides the element kind of the same name.
    int body = kq_file_getpos(h) + 4;
    int end = body - 4 + riff;
    EXPECT_EQ(kq_filechunck_rifffindchunk(h, end, "fmt", body), -1) << "fmt needs its space";
    EXPECT_EQ(kq_filechunck_rifffindchunk(h, end, "fmt ", body), 16);
    // LIST has three data bytes and one of padding, which must be stepped over to reach data. The
    // result, 11, leaves out the padding of data itself.
    EXPECT_EQ(kq_filechunck_rifffindchunk(h, end, "data", body), static_cast<int>(samples.size()));
    char first[6] = {};
    kq_file_read(h, first, 5);
    EXPECT_STREQ(first, "SAMPL");
}

TEST_F(kq_ifftest, DamagedLengthsEndTheSearch)
{
    // All three are negative as signed 32-bit numbers. 0xFFFFFFF8 is -8: the bad header starts at
    // 12 and its data at 20, so a step of -8 would lead back to the same header and the search
    // would go round for ever.
    struct damage {
        const char *name;
        uint32_t length;
    } cases[] = {{"TopBit", 0x80000000u}, {"MinusOne", 0xFFFFFFFFu}, {"BackToStart", 0xFFFFFFF8u}};
    for (const damage &d : cases) {
        bytes b = iffchunk("AAAA", "1234");
        bytes bad("BADD", 4);
        be32(bad, d.length);
        load(b + bad + iffchunk("ZZZZ", "z") + bytes(16, 0));
        EXPECT_EQ(kq_filechunck_ifffindchunk(h, size, "ZZZZ", 0), -1) << d.name;
        EXPECT_EQ(kq_filechunck_ifffindchunk(h, size, "BADD", 0), -1) << d.name << ": no negative length given out";
        EXPECT_EQ(kq_file_getpos(h), 0) << d.name;
        kq_file_close(h);
        bytes r = riffchunk("AAAA", "1234");
        bytes rbad("BADD", 4);
        le32(rbad, d.length);
        load(r + rbad + bytes(16, 0));
        EXPECT_EQ(kq_filechunck_rifffindchunk(h, size, "ZZZZ", 0), -1) << d.name;
        kq_file_close(h);
    }
    // An empty chunk takes just its 8-byte header, so the search must step over the header as well
    // as the length.
    load(iffchunk("AAAA", "") + iffchunk("AAAA", "") + iffchunk("BBBB", "") + bytes(8, 0));
    EXPECT_EQ(kq_filechunck_ifffindchunk(h, size, "BBBB", 0), 0) << "empty chunks still advance";
    EXPECT_EQ(kq_filechunck_ifffindchunk(h, 1 << 30, "CCCC", 0), -1) << "an end beyond the file";
    EXPECT_EQ(kq_file_getpos(h), 0);
}

// A writer that cannot seek back (a pipe) leaves 0x80000000 or 0xffffffff:
// lengths, unsigned, which the caller cuts to its file.
TEST_F(kq_ifftest, RiffLengthsOfTwoToTheThirtyOneAndMoreAreUnsigned)
{
    // 0xffffffff is odd: with its padding byte it comes to 2 to the 32nd, which wraps to 0 in 32
    // bits. 0xfffffffe needs no padding.
    for (uint32_t length : {0x80000000u, 0xffffffffu, 0xfffffffeu}) {
        bytes b("RIFF", 4);
        le32(b, length);
        b += "WAVE" + riffchunk("fmt ", bytes(16, 1)) + "data";
        le32(b, length);
        b += "samples";
        load(b);
        EXPECT_EQ(kq_filechunck_rifffindchunk(h, size, "RIFF", 0), INT32_MAX) << length;
        EXPECT_EQ(kq_file_getpos(h), 8) << length;
        EXPECT_EQ(kq_filechunck_rifffindchunk(h, size, "data", 12), INT32_MAX) << length;
        EXPECT_EQ(kq_file_getpos(h), 12 + 24 + 8) << length;
        // Skipped, such a length passes the end: the search ends there.
        EXPECT_EQ(kq_filechunck_rifffindchunk(h, size, "none", 12), -1) << length;
        EXPECT_EQ(kq_file_getpos(h), 12) << length;
        kq_file_close(h);
    }
}

// An empty last chunk has only its header, which ends at the end.
TEST_F(kq_ifftest, AHeaderEndingExactlyAtTheEndIsFound)
{
    using kq_tfinder = int (*)(int, int, const char *, int);
    // data is the expected position after the find. In the first case AAAA takes 8 + 3 + 1 = 12
    // bytes and the header of LAST 8, which gives 20, also the file's size. In the sub-chunk case
    // it is 8 + 6 = 14, with two data bytes left up to 16.
    struct {
        const char *what;
        kq_tfinder find;
        bytes file;
        int start, data;
    } const cases[] = {
        {"iff, stepped to", kq_filechunck_ifffindchunk, iffchunk("AAAA", "xyz") + iffchunk("LAST", ""), 0, 20},
        {"iff, started at", kq_filechunck_ifffindchunk, iffchunk("AAAA", "xyz") + iffchunk("LAST", ""), 12, 20},
        {"riff, stepped to", kq_filechunck_rifffindchunk, riffchunk("fmt ", bytes(16, 2)) + riffchunk("LAST", ""),
         0, 32},
        {"sub-chunk with room for 8", kq_filechunck_ifffindsubchunk, subchunk("AAAA", "x") + subchunk("LAST", "ab"),
         0, 14},
    };
    for (const auto &c : cases) {
        load(c.file);
        EXPECT_EQ(c.find(h, size, "LAST", c.start), static_cast<int>(c.file.size()) - c.data) << c.what;
        EXPECT_EQ(kq_file_getpos(h), c.data) << c.what;
        kq_file_close(h);
    }
}

// ---- damaged inputs ----

TEST_F(kq_xmltest, FuzzedInputsTerminateWithoutLeaks)
{
    const std::string xml = "<?xml version=\"1.0\"?>\n<COLLADA a='1' b=\"x y\">\n <!-- c --> <![CDATA[d]]>\n"
                            "<p>t <i>u</i> v</p><e/>\n</COLLADA>\n";
    const bytes iff = iffchunk("FORM", "ILBM" + iffchunk("BMHD", bytes(20, 1)) + iffchunk("BODY", "abc"));
    const bytes riff = riffchunk("RIFF", "WAVE" + riffchunk("fmt ", bytes(16, 2)) + riffchunk("data", "abcde"));
    std::mt19937 rng(14);
    int baseline = blocksafterfirstopen();
    for (int round = 0; round < 300; round++) {
        // Every third round cuts the input to a random shorter length, possibly 0. The others flip
        // one random bit at three random places, which may coincide.
        auto mutate = [&](std::string s) {
            if (s.empty())
                return s;
            if (round % 3 == 0)
                s.resize(rng() % s.size());
            else
                for (int k = 0; k < 3; k++)
                    s[rng() % s.size()] ^= static_cast<char>(1u << (rng() % 8));
            return s;
        };
        std::string in = mutate(xml);
        writeall("z.xml", in);
        kq_txml *x = kq_filechunck_xmlopen("z.xml", kq_filechunck_xmlmoderead);
        // Saved at the very start, so that after the full read the searches can begin again from
        // the first byte.
        kq_filechunck_xmlpushstate(x);
        int calls = 0;
        int kind = 0;
        while (kind != end && calls <= static_cast<int>(in.size()) + 1) {
            kq_filechunck_xmlreadelement(x, &kind);
            calls++;
        }
        EXPECT_EQ(kind, end) << "one byte at least per element";
        kq_filechunck_xmlpopstate(x);
        // The results are ignored because a damaged document may or may not hold these names. The
        // calls have to return and leave no block allocated.
        kq_filechunck_xmlfindtag(x, "COLLADA");
        kq_filechunck_xmlfindattribute(x, "a");
        kq_filechunck_xmlfindtag(x, "p");
        kq_filechunck_xmlfindtext(x);
        kq_filechunck_xmlfindendtag(x);
        kq_filechunck_xmlclose(x);

        // Each finder runs on both formats, so lengths are also read in the wrong byte order, and
        // after a cut the start at 12 may lie past the end.
        for (const bytes *src : {&iff, &riff}) {
            bytes b = mutate(*src);
            writeall("z.bin", b);
            int h = -1;
            kq_file_open("z.bin", &h, 1);
            int n = static_cast<int>(b.size());
            kq_filechunck_ifffindchunk(h, n, "BODY", 12);
            kq_filechunck_ifffindsubchunk(h, n, "BODY", 12);
            kq_filechunck_rifffindchunk(h, n, "data", 12);
            kq_filechunck_rifffindchunk(h, n, "RIFF", 0);
            kq_file_close(h);
        }
    }
    EXPECT_EQ(kq_lowmem_getnbusedblock(), baseline);
}

} // namespace
