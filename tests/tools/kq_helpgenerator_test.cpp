// The help document generator: its HTML, plain-text and etxt outputs, the
// counters, the index entries and the content file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_file.h"
#include "kq_help.h"
#include "kq_mem.h"
#include "kq_stringarray.h"
#include "kq_sys.h"
#include "kq_testhelp.h"
#include "kq_texteditor.h"
#include "kq_tolvenar.h"
#include "kq_zov.h"
#include "kq_zovarg.h"
#include "kq_zovcompile.h"
#include "kq_zovline.h"
#include "kq_zovtools.h"

namespace fs = std::filesystem;

namespace {

// The first number decides: with 255 a call falls back on the colour set for its style, with 0 the
// other three are red, green and blue, so 0, 1, 2, 3 comes out as #010203.
constexpr int U[4] = {255, 0, 0, 0}; // the unset colour
// The indent that print, comment, warning and code lines get in HTML as long as their style has no
// begin tag.
const std::string nbsp8 = "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;";
const std::string blue = "<font size=\"3\" color=\"#0000ff\">";

// Binary mode, since the tests compare line ends too. A file that cannot be opened gives an empty
// string.
std::string bytes(const fs::path &name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// At program start, before any test touches it.
TEST(kq_helpstart, the_record_is_all_zero_and_every_style_black)
{
    const auto *p = reinterpret_cast<const unsigned char *>(&ptr_thelp);
    // Goes over the raw bytes, so fields this test does not know by name, and the padding between
    // them, are covered as well.
    for (size_t i = 0; i < sizeof ptr_thelp; i++)
        ASSERT_EQ(p[i], 0) << "byte " << i;
    // Six hex digits and the closing zero take 7 of the 8 bytes.
    char out[8];
    kq_help_colortohex(ptr_thelp.print.color, out);
    EXPECT_STREQ(out, "000000");
}

TEST(kq_helpcolor, hex_takes_the_low_eight_bits_and_565_packs_the_high_bits)
{
    struct Case {
        int32_t c[4];
        const char *hex;
        int rgb565;
    };
    // The first number takes no part in the result. For 0x12, 0x34, 0x56 red keeps its high five
    // bits, 0x10 << 8 = 0x1000, green its high six, 0x34 << 3 = 0x1a0, and blue gives 0x56 >> 3 =
    // 0xa, together 0x11aa. In the last case 0x1ff and 0x100 lose their ninth bit and become ff
    // and 00, and the blue 7 is too small to survive the shift.
    const Case cases[] = {
        {{0, 0, 0, 255}, "0000ff", 0x001f},
        {{255, 0, 0, 0}, "000000", 0},
        {{0, 255, 255, 255}, "ffffff", 0xffff},
        {{0, 0x12, 0x34, 0x56}, "123456", (0x10 << 8) | (0x34 << 3) | (0x56 >> 3)},
        {{0, 0x1ff, 0x100, 0x7}, "ff0007", 0xf800},
    };
    for (const Case &c : cases) {
        char out[8];
        kq_help_colortohex(c.c, out);
        EXPECT_STREQ(out, c.hex);
        EXPECT_EQ(kq_help_colorto565(c.c), c.rgb565) << c.hex;
    }
}

// Runs generator calls against one output at a time and hands back just what they wrote. The html
// and text helpers open, run and close a document, then cut away the fixed frame, so a test can
// compare exact strings without repeating the head or the index heading.
class kq_helpgen : public kq_testhelpconsole {
protected:
    // The page's body: what the operations wrote between the head and the end.
    static std::string html(const std::function<void()> &ops)
    {
        kq_help_htmlopen("t.html", "T");
        ops();
        kq_help_htmlclose();
        const std::string page = bytes("t.html");
        const size_t head = page.find("alink=\"#000000\">\n");
        // Searched from the end, so raw HTML in the body that looks like the page's end cannot
        // shorten the result. The closing tt belongs to this frame: it is written even on an empty
        // page.
        const size_t tail = page.rfind("</tt><br/><br/><br/><br/>\n</html>\n");
        if (head == std::string::npos || tail == std::string::npos)
            return "no page: " + page;
        const size_t from = head + std::strlen("alink=\"#000000\">\n");
        return page.substr(from, tail - from);
    }
    // Counterpart of html for plain text. The index heading is written at the close even when no
    // title was given, so it serves as the end mark; the entries after it are cut off too.
    static std::string text(const std::function<void()> &ops)
    {
        kq_help_textopen("t.txt");
        ops();
        kq_help_textclose();
        const std::string all = bytes("t.txt");
        const size_t end = all.rfind("==============\nDocument index\n==============\n");
        return end == std::string::npos ? "no index: " + all : all.substr(0, end);
    }
    // The lines of an open etxt document.
    struct Line {
        std::string text;
        // A 5-6-5 colour, or -1 when the line carries none of its own; black is 0, so the two
        // differ.
        int color;
        // Number of the picture in the document's list, or -1. A picture that spans several lines
        // is named on the first of them.
        int bitmap;
        bool operator==(const Line &) const = default;
        // The test library finds this by argument lookup when a comparison fails. Picture lines
        // hold 511 blanks, so the text is cut to 20 characters and its full length printed beside
        // it.
        friend void PrintTo(const Line &l, std::ostream *os)
        {
            *os << "{\"" << (l.text.size() > 20 ? l.text.substr(0, 20) + "..." : l.text) << "\" (" << l.text.size()
                << "), " << l.color << ", " << l.bitmap << "}";
        }
    };
    static std::vector<Line> lines(kq_twbtexteditor *doc)
    {
        std::vector<Line> r;
        for (int i = 0; i < kq_winbox_texteditorgetnbline(doc); i++) {
            char *t = nullptr;
            int c = 0, b = 0;
            kq_winbox_texteditorgetline(doc, &t, &c, &b, i);
            // Each text is copied into a string, so the result stays valid after the document is
            // freed; a null text counts as empty.
            r.push_back({t != nullptr ? t : "", c, b});
        }
        return r;
    }
    // Only the height differs between pictures, because it decides how many lines a picture takes
    // in an etxt document.
    static void picture(const char *name, int height)
    {
        kq_tbitmap *b = kq_bitmap_create(name, 16, height, 24);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(kq_bitmap_saveall(b, name), 0);
        kq_bitmap_free(b);
    }
    static void golden(const std::string &name, const std::string &got)
    {
        const fs::path path = fs::path(KQ_TEST_SOURCE_DIR) / "golden" / "help" / name;
        // With the variable set, the file is written first and then read back below, so the
        // comparison holds for whatever was produced. It is the run without the variable that
        // checks anything.
        if (std::getenv("KQ_GOLDEN_UPDATE") != nullptr) {
            fs::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << got;
        }
        EXPECT_EQ(got, bytes(path)) << path;
    }
};

TEST_F(kq_helpgen, a_fresh_print_is_black_and_the_unset_print_colour_colours_punctuation)
{
    // The zeroed print colour is a set colour, black, so the line is one font run even though the
    // call gives none.
    EXPECT_EQ(html([] { kq_help_print("a<b", U[0], U[1], U[2], U[3]); }),
              nbsp8 + "<font size=\"3\" color=\"#000000\">a&lt;b</font><br/>\n");
    // Now neither the style nor the call has a colour. The outer font loses its colour and the
    // text is cut at punctuation: "a<b" becomes a plain a, a blue &lt; and a plain b. A call with
    // its own colour, further down, goes back to one run.
    kq_help_setprintcolor(255, 0, 0, 0);
    EXPECT_EQ(html([] { kq_help_print("a<b", U[0], U[1], U[2], U[3]); }),
              nbsp8 + "<font size=\"3\">a" + blue + "&lt;</font>b</font><br/>\n");
    EXPECT_EQ(html([] { kq_help_print("x", 0, 1, 2, 3); }),
              nbsp8 + "<font size=\"3\" color=\"#010203\">x</font><br/>\n");
}

TEST_F(kq_helpgen, the_line_styles_write_their_prefixes_or_only_the_tags)
{
    kq_help_setcomntcolor(0, 0, 128, 0);
    kq_help_setwarngcolor(0, 255, 0, 0);
    // The three styles share the indent and differ in the wrapping: comments add italics, warnings
    // just a colour, code a tt pair with a line end before the break. Special characters are
    // escaped in each of them.
    EXPECT_EQ(html([] {
                  kq_help_comnt("c & d", U[0], U[1], U[2], U[3]);
                  kq_help_warng("w;", U[0], U[1], U[2], U[3]);
                  kq_help_codes("k>", 0, 0, 0, 255);
              }),
              nbsp8 + "<font size=\"3\" color=\"#008000\"><i>c&nbsp;&amp;&nbsp;d</i></font><br/>\n" + nbsp8 +
                  "<font size=\"3\" color=\"#ff0000\">w&#59;</font><br/>\n" + nbsp8 +
                  "<tt><font size=\"3\" color=\"#0000ff\">k&gt;</font></tt>\n<br/>\n");
    // With a begin tag: the tags alone, and no colouring.
    kq_help_setprinthtmltag("<p>", "</p>");
    kq_help_setprintcolor(255, 0, 0, 0);
    // Without tags an unset code colour would cut this line into tokens and make the 1 red. The
    // begin tag takes precedence, and the eight-blank indent goes as well.
    kq_help_setcodescolor(255, 0, 0, 0);
    kq_help_setcodeshtmltag("<pre>", "</pre>");
    EXPECT_EQ(html([] {
                  kq_help_print("a b", U[0], U[1], U[2], U[3]);
                  kq_help_codes("x 1", U[0], U[1], U[2], U[3]);
              }),
              "<p>a&nbsp;b</p><br/>\n<pre>x&nbsp;1</pre><br/>\n");
}

TEST_F(kq_helpgen, code_colouring_cuts_the_line_into_tokens)
{
    // Tokens are coloured only while the code colour is unset; with a set colour the line would
    // come out as a single run.
    kq_help_setcodescolor(255, 0, 0, 0);
    const std::string red = "<font size=\"3\" color=\"#ff0000\">";
    const std::string green = "<font size=\"3\" color=\"#008000\">";
    const std::string teal = "<font size=\"3\" color=\"#008080\">";
    const std::string open = nbsp8 + "<tt><font size=\"3\" color=\"#000000\">";
    const std::string close = "</font></tt>\n<br/>\n";
    const std::string sp = blue + "&nbsp;</font>";
    struct Case {
        const char *line;
        std::string want;
    };
    const Case cases[] = {
        {"x = 10; // c", "x" + sp + blue + "=</font>" + sp + red + "1</font>" + red + "0</font>" + blue +
                             "&#59;</font>" + sp + green + "//&nbsp;c</font>"},
        {"Kq_Int a_b2", blue + "Kq_Int</font>" + sp + "a_b" + red + "2</font>"},
        {"s=\"a b\"+'c", "s" + blue + "=</font>" + teal + "\"a&nbsp;b\"</font>" + blue + "+</font>" + teal +
                             "'c</font>"},
        {"/*/x/*a*/ /", green + "/*/</font>x" + green + "/*a*/</font>" + sp + blue + "/</font>"},
        {"a<b", "a" + blue + "&lt;</font>b"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(html([&] { kq_help_codes(c.line, U[0], U[1], U[2], U[3]); }), open + c.want + close) << c.line;
}

TEST_F(kq_helpgen, a_blank_or_comma_past_row_160_breaks_the_line)
{
    const std::string plain(200, 'x');
    const std::string page = html([&] { kq_help_print(plain.c_str(), 0, 0, 0, 0); });
    // The first break found must be the one that ends the line: 200 characters without a place to
    // break stay in one piece.
    EXPECT_EQ(page.find("<br/>"), page.size() - std::strlen("</font><br/>\n") + std::strlen("</font>"))
        << "only the line's own";
    std::string spaced = plain;
    // Position 170 lies past row 160 and gets a break after its blank; position 20 does not. That
    // leaves 20 characters, a blank, 170 - 21 = 149 characters, the blank with its break, and 200
    // - 171 = 29 characters.
    spaced[170] = ' ';
    spaced[20] = ' ';
    const std::string broken = html([&] { kq_help_print(spaced.c_str(), 0, 0, 0, 0); });
    const std::string want =
        nbsp8 + "<font size=\"3\" color=\"#000000\">" + std::string(20, 'x') + "&nbsp;" + std::string(149, 'x') +
        "&nbsp;<br/>" + std::string(29, 'x') + "</font><br/>\n";
    EXPECT_EQ(broken, want);
}

TEST_F(kq_helpgen, line_styles_turn_the_page_past_63_lines_and_other_operations_only_add)
{
    kq_help_textopen("t.txt");
    kq_help_etxtopen("t.etx");
    kq_help_htmlopen("t.html", "");
    // Returns line and page of the text, etxt and HTML outputs, in that order, so one comparison
    // covers the three pairs.
    auto counters = [] {
        const kq_thelp &h = ptr_thelp;
        return std::vector<int>{h.textline, h.textpage, h.etxtline, h.etxtpage, h.htmlline, h.htmlpage};
    };
    EXPECT_EQ(counters(), (std::vector<int>{1, 1, 1, 1, 1, 1}));
    // At 63 one more line makes 64, which turns the page: the line starts again at 0 and the page
    // becomes 2.
    ptr_thelp.textline = ptr_thelp.etxtline = ptr_thelp.htmlline = 63;
    kq_help_print("p", 0, 0, 0, 0);
    EXPECT_EQ(counters(), (std::vector<int>{0, 2, 0, 2, 0, 2}));
    kq_help_comnt("p", 0, 0, 0, 0);
    EXPECT_EQ(counters(), (std::vector<int>{1, 2, 1, 2, 1, 2}));
    // A title adds its lines without turning the page, so 62 + 3 stays at 65 on page 2. The print
    // after it brings that to 66 and turns, leaving 66 - 64 = 2. HTML counts one line for the
    // title: 63, then 64, which leaves 0.
    ptr_thelp.textline = ptr_thelp.etxtline = ptr_thelp.htmlline = 62;
    kq_help_titl2("t", 0, 0, 0, 0);
    EXPECT_EQ(counters(), (std::vector<int>{65, 2, 65, 2, 63, 2}));
    kq_help_print("p", 0, 0, 0, 0);
    EXPECT_EQ(counters(), (std::vector<int>{2, 3, 2, 3, 0, 3}));
    // Titles 3/3/1, level 1 4/4/1; a rule 0/1/1; a picture that does not load 0/0/10; raw HTML nothing.
    ptr_thelp.textline = ptr_thelp.etxtline = ptr_thelp.htmlline = 0;
    const int lines = ptr_thelp.etxtnbline;
    kq_help_titl0("t", 0, 0, 0, 0);
    kq_help_titl1("t", 0, 0, 0, 0);
    kq_help_titl3("t", 0, 0, 0, 0);
    kq_help_hline(0, 0, 0, 0);
    kq_help_pictr("missing.tga");
    kq_help_phtml("<p>");
    // Text: 3 + 4 + 3 = 10. Etxt: the same and 1 for the rule, 11. HTML: three titles and the rule
    // make 4, and the picture adds 10, giving 14. The pages stay at 3.
    EXPECT_EQ(counters(), (std::vector<int>{10, 3, 11, 3, 14, 3}));
    EXPECT_EQ(ptr_thelp.etxtnbline - lines, 11);
    // The record's count runs one ahead of the lines the document holds: it is the number of the
    // line to be written next.
    EXPECT_EQ(ptr_thelp.etxtnbline, kq_winbox_texteditorgetnbline(ptr_thelp.etxtdoc) + 1);
}

TEST_F(kq_helpgen, nothing_open_changes_nothing)
{
    // A value other than zero, so an operation that reset the counter with nothing open would be
    // noticed.
    ptr_thelp.textline = 5;
    const auto *record = reinterpret_cast<const unsigned char *>(&ptr_thelp);
    // A copy of the record's bytes, so the final memcmp sees a change in any field and not just in
    // the counters.
    const std::vector<unsigned char> before(record, record + sizeof ptr_thelp);
    kq_help_titl1("t", 0, 0, 0, 0);
    kq_help_print("p", 0, 0, 0, 0);
    kq_help_hline(0, 0, 0, 0);
    kq_help_pictr("p.tga");
    kq_help_phtml("x");
    kq_help_textclose();
    kq_help_htmlclose();
    kq_help_etxtclose();
    EXPECT_EQ(std::memcmp(before.data(), &ptr_thelp, sizeof ptr_thelp), 0);
}

TEST_F(kq_helpgen, index_entries_pad_with_dots_to_their_width)
{
    kq_help_textopen("t.txt");
    kq_help_etxtopen("t.etx");
    kq_help_htmlopen("t.html", "");
    // The same page number in the three outputs makes the entries comparable; it is the number
    // that ends them.
    ptr_thelp.textpage = ptr_thelp.etxtpage = ptr_thelp.htmlpage = 3;
    const std::string seventy(70, 'L');
    kq_help_titl1("Overview", 0, 0, 0, 0);
    kq_help_titl1(seventy.c_str(), 0, 0, 0, 0);
    kq_help_titl3("", 0, 0, 0, 0);
    kq_help_titl0("Overview", 0, 0, 0, 0);
    const kq_thelp &h = ptr_thelp;
    ASSERT_EQ(h.textnbindex, 4);
    ASSERT_EQ(h.etxtnbindex, 4);
    ASSERT_EQ(h.htmlnbindex, 4);
    // The width is 70 with the indent, which is two blanks more per level: 4 + 8 + 1 + 55 dots + 2
    // = 70. At least two dots remain, so the entry of the 70-letter title grows past the width.
    const std::string overview = "    Overview " + std::string(55, '.') + " 3";
    EXPECT_EQ(overview.size(), 70u);
    const std::vector<std::string> want = {overview, "    " + seventy + " .. 3",
                                           std::string(9, ' ') + std::string(59, '.') + " 3",
                                           "  Overview " + std::string(57, '.') + " 3"};
    // HTML entries start with the level as a digit instead of an indent, and are shorter by what
    // that indent takes in text: 70 - 4 = 66 for level 1, 70 - 2 = 68 for level 0, 70 - 8 = 62 for
    // level 3.
    const std::vector<std::string> html = {"1Overview " + std::string(54, '.') + " 3", "1" + seventy + " .. 3",
                                           "3 " + std::string(58, '.') + " 3",
                                           "0Overview " + std::string(56, '.') + " 3"};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(h.textindex[i], want[i]) << i;
        EXPECT_EQ(h.etxtindex[i], want[i]) << i;
        EXPECT_EQ(h.htmlindex[i], html[i]) << i;
    }
    // A title that fills the entry: cut at 511, page and all.
    const std::string long_(511, 'x');
    kq_help_titl2(long_.c_str(), 0, 0, 0, 0);
    // Six blanks of indent leave 511 - 6 = 505 characters for the title, and nothing for dots or
    // page.
    EXPECT_EQ(std::string(h.textindex[4]), "      " + std::string(505, 'x'));
}

TEST_F(kq_helpgen, plain_text_titles_rules_and_pictures)
{
    struct Case {
        std::function<void()> op;
        std::string want;
    };
    // Underlines are as long as their title: "Setup" gets five signs. Level 0 is set in by 20
    // blanks and level 1 starts with an empty line, both with a rule above and below; level 3 is
    // underlined with dashes. Raw HTML leaves nothing in plain text.
    const Case cases[] = {
        {[] { kq_help_titl2("Setup", 0, 0, 0, 0); }, "\nSetup\n=====\n"},
        {[] { kq_help_titl0("Abcd", 0, 0, 0, 0); },
         std::string(20, ' ') + "====\n" + std::string(20, ' ') + "Abcd\n" + std::string(20, ' ') + "====\n"},
        {[] { kq_help_titl1("Ab", 0, 0, 0, 0); }, "\n==\nAb\n==\n"},
        {[] { kq_help_titl3("Ab", 0, 0, 0, 0); }, "\nAb\n--\n"},
        {[] { kq_help_hline(0, 0, 0, 0); }, std::string(254, '=') + "\n"},
        {[] { kq_help_pictr("a.tga"); }, "[Picture=a.tga]\n"},
        {[] { kq_help_warng("w", 0, 0, 0, 0); }, "    w\n"},
        {[] { kq_help_phtml("<p>"); }, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(text(c.op), c.want);
    // Without titles the index heading is still written, which the text helper relies on to find
    // the end of the body.
    kq_help_textopen("t.txt");
    kq_help_textclose();
    EXPECT_EQ(bytes("t.txt"), "==============\nDocument index\n==============\n") << "whatever 0x10 says";
}

TEST_F(kq_helpgen, an_included_file_becomes_code_lines_with_tabs_as_blanks)
{
    // Mixed line ends on purpose: the carriage return must vanish, the tab becomes one blank after
    // the usual four, and the last line counts without a newline. The missing file in the second
    // call adds nothing.
    std::ofstream("inc.txt", std::ios::binary) << "one\r\n\ttwo\nthree";
    EXPECT_EQ(text([] {
                  kq_help_ifile("inc.txt", 0, 0, 0, 0);
                  kq_help_ifile("missing.txt", 0, 0, 0, 0);
              }),
              "    one\n     two\n    three\n");
}

// The document of the goldens: every kind of operation, the index on.
void settings()
{
    // Level 1 titles and code are given the unset colour here; for code that turns token colouring
    // on. The rule has neither picture nor colour, so on the page it becomes an hr tag.
    kq_help_setflagcreateindex();
    kq_help_setbackgroundcolor(0, 255, 255, 240);
    kq_help_settitl0color(0, 0, 0, 128);
    kq_help_settitl1color(255, 0, 0, 0);
    kq_help_setcomntcolor(0, 0, 128, 0);
    kq_help_setcodescolor(255, 0, 0, 0);
    kq_help_setwarngcolor(0, 200, 0, 0);
    kq_help_setindexcolor(0, 0, 0, 160);
    kq_help_sethlinecolor("", 255, 0, 0, 0);
}

void document()
{
    kq_help_titl0("The Guide", U[0], U[1], U[2], U[3]);
    kq_help_titl1("Getting started", U[0], U[1], U[2], U[3]);
    kq_help_print("A page at a time, in black.", U[0], U[1], U[2], U[3]);
    // Changes the style halfway, so the document holds a print line from before and after. The
    // setting outlives this function: a second call would start with the print colour unset.
    kq_help_setprintcolor(255, 0, 0, 0);
    kq_help_print("Unset: punctuation (and <tags>) turn blue.", U[0], U[1], U[2], U[3]);
    kq_help_print("Given a colour of its own.", 0, 0, 96, 0);
    kq_help_comnt("a comment", U[0], U[1], U[2], U[3]);
    kq_help_codes("x = 10; // c", U[0], U[1], U[2], U[3]);
    kq_help_warng("Mind the gap!", U[0], U[1], U[2], U[3]);
    kq_help_hline(U[0], U[1], U[2], U[3]);
    kq_help_pictr("shot.png");
    kq_help_phtml("<p>raw &amp; kept</p>");
}

TEST_F(kq_helpgen, a_small_document_matches_its_golden_page_and_text)
{
    settings();
    kq_help_textopen("guide.txt");
    kq_help_htmlopen("guide.html", "Guide");
    // Both outputs are open, so one pass writes the same content to the two files.
    document();
    // The files are read back below, so both closes, which also write the endings, have to come
    // first.
    kq_help_htmlclose();
    kq_help_textclose();
    golden("guide.html", bytes("guide.html"));
    golden("guide.txt", bytes("guide.txt"));
}

TEST_F(kq_helpgen, the_page_without_its_index_flag_ends_without_one_and_hline_forms)
{
    kq_help_resetflagcreateindex();
    // Anchors are numbered from 0 on each page: the title in the last check of this test gets name
    // 0 again, although other pages were written in between.
    EXPECT_EQ(html([] { kq_help_titl1("A", 0, 0, 0, 0); }),
              "<br/><a name=\"0\"></a><h2><b><u>\n<font size=\"5\" color=\"#000000\">A</font></u></b></h2>\n");
    EXPECT_EQ(html([] { kq_help_hline(U[0], U[1], U[2], U[3]); }),
              "<font size=\"3\" color=\"#000000\">" + std::string(80, '=') + "</font><br/>\n")
        << "a black rule at start";
    // A rule is an hr tag only if neither the setting nor the call has a colour. A colour from
    // either side turns it into 80 signs in a font, as the checks around this one show.
    kq_help_sethlinecolor("", 255, 0, 0, 0);
    EXPECT_EQ(html([] { kq_help_hline(U[0], U[1], U[2], U[3]); }), "<hr>");
    EXPECT_EQ(html([] { kq_help_hline(0, 1, 2, 3); }),
              "<font size=\"3\" color=\"#010203\">" + std::string(80, '=') + "</font><br/>\n");
    // A picture outranks the colours, even one given in the call.
    kq_help_sethlinecolor("rule.png", 255, 0, 0, 0);
    EXPECT_EQ(html([] { kq_help_hline(0, 1, 2, 3); }),
              "<center><img SRC=\"rule.png\" border=\"0\"></center><br/>\n");
    // The tag pair replaces the heading's own markup and the line end after it; the anchor and the
    // blank escape stay.
    kq_help_settitl3htmltag("<em>", "</em>");
    EXPECT_EQ(html([] { kq_help_titl3("a b", 0, 0, 0, 0); }), "<br/><a name=\"0\"></a><em>a&nbsp;b</em>");
}

TEST_F(kq_helpgen, the_page_head_is_written_exactly)
{
    // The print colour becomes the body's text colour, 010203, while the background and link
    // colours keep the zeroed record's black.
    kq_help_setprintcolor(0, 1, 2, 3);
    kq_help_htmlopen("h.html", "");
    kq_help_htmlclose();
    const std::string page = bytes("h.html");
    const std::string css = "{font-family:sans-serif;font-style:normal;font-weight:normal;text-align:left;"
                            "text-decoration:none;text-transform:none;margin-top:10px;margin-bottom:10px;"
                            "margin-left:10px;margin-right:10px}\n";
    // With an empty title the page is called Html4.01. The generator name is taken from
    // kq_tolvenar_getname, so a change of that name does not break the comparison.
    const std::string want =
        std::string("<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<html>\n<head>\n"
                    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">\n"
                    "<meta name=\"GENERATOR\" content=\"") +
        kq_tolvenar_getname() +
        "\">\n<title>Html4.01</title>\n<style type=\"text/css\">\n"
        "body,p{font-style:normal;font-weight:normal;text-align:left;text-decoration:none;text-transform:none;"
        "margin-top:10px;margin-bottom:10px;margin-left:10px;margin-right:10px}\n"
        "h1{font-family:sans-serif;font-style:normal;font-weight:normal;text-align:center;text-decoration:none;"
        "text-transform:none;margin-top:10px;margin-bottom:10px;margin-left:10px;margin-right:10px}\n"
        "h2" + css + "h3" + css + "h4" + css +
        "hr{border:2;height:3px;width:100%;}\n</style>\n</head>\n"
        "<body text=\"#010203\" bgcolor=\"#000000\" topmargin=\"4\" leftmargin=\"4\" link=\"#000000\" "
        "vlink=\"#000000\" alink=\"#000000\">\n</tt><br/><br/><br/><br/>\n</html>\n";
    EXPECT_EQ(page, want);
    ASSERT_FALSE(capture.console.empty());
    EXPECT_EQ(capture.console.back(), "Creating html document:\"h.html\"...");
}

TEST_F(kq_helpgen, opening_an_open_output_writes_it_first)
{
    kq_help_textopen("a.txt");
    kq_help_print("first", 0, 0, 0, 0);
    // a.txt is still open here. Its index heading, checked below, shows that it was finished
    // properly and not dropped.
    kq_help_textopen("b.txt");
    kq_help_print("second", 0, 0, 0, 0);
    kq_help_textclose();
    const std::string tail = "==============\nDocument index\n==============\n";
    EXPECT_EQ(bytes("a.txt"), "    first\n" + tail);
    EXPECT_EQ(bytes("b.txt"), "    second\n" + tail);
    kq_help_htmlopen("a.html", "");
    kq_help_htmlopen("b.html", "");
    kq_help_htmlclose();
    EXPECT_NE(bytes("a.html").find("</html>\n"), std::string::npos);
    kq_help_etxtopen("a.etx");
    kq_help_print("one", 0, 0, 0, 0);
    kq_help_etxtopen("b.etx");
    kq_help_etxtclose();
    kq_twbtexteditor *a = kq_winbox_texteditorload("a.etx");
    ASSERT_NE(a, nullptr);
    // One print line and the three lines of the index heading; without titles there are no
    // entries.
    EXPECT_EQ(kq_winbox_texteditorgetnbline(a), 4);
    kq_winbox_texteditorfree(a);
}

TEST_F(kq_helpgen, etxt_lines_carry_colours_and_pictures)
{
    // The heights are chosen for their line counts: 100, 11 and 24 give 9, 1 and 3 lines, which
    // fits height / 12 + 1. The exact multiple 24 still takes a third line.
    picture("tall.tga", 100);
    picture("short.tga", 11);
    picture("rule.tga", 24);
    // The directory must be set first, because sethlinecolor loads the rule's picture at once.
    kq_help_setetxtbitmapdir(".");
    kq_help_sethlinecolor("rule.tga", 255, 0, 0, 0);
    ASSERT_NE(ptr_thelp.hlinebitmap, nullptr);
    kq_help_setcomntcolor(255, 0, 0, 0);
    kq_help_setprintcolor(255, 0, 0, 0);
    kq_help_etxtopen("doc.etx");
    kq_help_print("black", U[0], U[1], U[2], U[3]);
    // The line before was printed with an unset style and carries -1; from here on print is a set
    // black and the next line carries 0.
    kq_help_setprintcolor(0, 0, 0, 0);
    kq_help_print("plain", U[0], U[1], U[2], U[3]);
    kq_help_comnt("comment", U[0], U[1], U[2], U[3]);
    kq_help_warng("red", 0, 255, 0, 0);
    kq_help_titl2("T", 0, 0, 0, 255);
    const int before = ptr_thelp.etxtnbline;
    const int line = ptr_thelp.etxtline;
    kq_help_pictr("tall.tga");
    EXPECT_EQ(ptr_thelp.etxtnbline - before, 9);
    EXPECT_EQ(ptr_thelp.etxtline - line, 9);
    kq_help_pictr("short.tga");
    kq_help_pictr("none.tga");
    kq_help_hline(U[0], U[1], U[2], U[3]);
    kq_help_hline(0, 0, 255, 0);
    // 9 for the tall picture, 1 for the short one, 3 for each rule. The picture that does not
    // exist adds no line.
    EXPECT_EQ(ptr_thelp.etxtnbline - before, 9 + 1 + 3 + 3);
    // Lines covered by a picture hold this run of blanks as their text.
    const std::string blank(511, ' ');
    std::vector<Line> want = {{"black", -1, -1}, {"plain", 0, -1}, {"comment", 0, -1}, {"red", 0xf800, -1},
                              {"", 0, -1},       {"T", 0x1f, -1},    {"=", 0x1f, -1}};
    want.push_back({blank, -1, 0});
    for (int i = 0; i < 8; i++)
        want.push_back({blank, -1, -1});
    want.push_back({blank, -1, 1});
    // Both rules name picture 2: the document keeps one copy, and a colour given in the call makes
    // no difference to a rule with a picture.
    for (int k = 0; k < 2; k++) {
        want.push_back({blank, -1, 2});
        want.push_back({blank, -1, -1});
        want.push_back({blank, -1, -1});
    }
    // Compared before the close, because closing appends the index lines that are added to want
    // further down.
    EXPECT_EQ(lines(ptr_thelp.etxtdoc), want);
    EXPECT_EQ(kq_winbox_texteditorgetnbbitmap(ptr_thelp.etxtdoc), 3) << "one copy of the rule";
    kq_help_etxtclose();
    EXPECT_EQ(ptr_thelp.hlinebitmap, nullptr) << "the close ends the rule's picture";
    // The name outlives the picture, so the pointer, not the name, tells whether a rule picture is
    // loaded.
    EXPECT_STREQ(ptr_thelp.hlinepicture, "rule.tga");
    const std::string rule = "==============";
    want.push_back({rule, 0, -1});
    want.push_back({"Document index", 0, -1});
    want.push_back({rule, 0, -1});
    // Level 2 has 6 blanks of indent: 6 + 1 + 1 + 60 dots + 2 = 70.
    want.push_back({"      T " + std::string(60, '.') + " 1", 0, -1});
    kq_twbtexteditor *doc = kq_winbox_texteditorload("doc.etx");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(lines(doc), want);
    EXPECT_EQ(kq_winbox_texteditorgetnbbitmap(doc), 3);
    kq_winbox_texteditorfree(doc);
    // Without a picture the rule is a line of 254 "=" in the rule colour.
    kq_help_sethlinecolor("", 0, 0, 255, 0);
    kq_help_etxtopen("rule.etx");
    kq_help_hline(U[0], U[1], U[2], U[3]);
    // Green 255 keeps its high six bits: 0xfc << 3 = 0x7e0.
    EXPECT_EQ(lines(ptr_thelp.etxtdoc), (std::vector<Line>{{std::string(254, '='), 0x7e0, -1}}));
}

TEST_F(kq_helpgen, the_rule_picture_loads_from_the_directory_and_crunches_by_the_rule)
{
    fs::create_directories("pics");
    picture("pics/r.tga", 12);
    // The directory is accepted with and without its closing slash. The second round also replaces
    // a picture that is already loaded.
    for (const char *d : {"pics", "pics/"}) {
        kq_help_setetxtbitmapdir(d);
        kq_help_setetxtcrunch(3);
        kq_help_sethlinecolor("r.tga", 0, 1, 2, 3);
        ASSERT_NE(ptr_thelp.hlinebitmap, nullptr) << d;
        EXPECT_EQ(ptr_thelp.hlinebitmap->crunch, 3);
        // The colour is stored even though the picture takes its place when a rule is drawn.
        EXPECT_EQ(std::vector<int>(ptr_thelp.hlinecolor, ptr_thelp.hlinecolor + 4), (std::vector<int>{0, 1, 2, 3}));
    }
    // Set before the picture is loaded again, since the crunch is applied during sethlinecolor.
    // Level 3 was passed on as it is; 6 selects a format of its own.
    kq_help_setetxtcrunch(6);
    kq_help_sethlinecolor("r.tga", 0, 0, 0, 0);
    ASSERT_NE(ptr_thelp.hlinebitmap, nullptr);
    EXPECT_EQ(ptr_thelp.hlinebitmap->crunch, kq_bitmap_crunchkqtc);
    // A name that cannot be loaded is still recorded, but the earlier picture is dropped, so no
    // rule is drawn with an outdated one.
    kq_help_sethlinecolor("nothere.tga", 0, 0, 0, 0);
    EXPECT_EQ(ptr_thelp.hlinebitmap, nullptr);
    EXPECT_STREQ(ptr_thelp.hlinepicture, "nothere.tga");
    kq_help_sethlinecolor("", 0, 0, 0, 0);
    EXPECT_EQ(ptr_thelp.hlinebitmap, nullptr);
}

TEST_F(kq_helpgen, the_user_types_are_blue_in_code)
{
    kq_help_setcodescolor(255, 0, 0, 0);
    kq_help_htmlopen("u.html", "");
    ASSERT_NE(ptr_thelp.htmlusertype, nullptr);
    // The list is there from open to close of the page; 306 is the number of names in the packed
    // list.
    EXPECT_EQ(kq_stringarray_getnbstring(ptr_thelp.htmlusertype), 306);
    kq_help_htmlclose();
    EXPECT_EQ(ptr_thelp.htmlusertype, nullptr);
    // KQ_API and wend are in the list and turn blue. The word endwhile is not and stays plain,
    // although it ends in "while".
    const std::string got = html([] { kq_help_codes("KQ_API endwhile wend", U[0], U[1], U[2], U[3]); });
    EXPECT_NE(got.find(blue + "KQ_API</font>" + blue + "&nbsp;</font>endwhile" + blue + "&nbsp;</font>" + blue +
                       "wend</font>"),
              std::string::npos)
        << got;
}

// The content lines: appended in order, with the etxt line where known.
TEST_F(kq_helpgen, content_lines_append_per_document_with_their_etxt_lines)
{
    // Set before any page is opened, since the titles are what adds lines to this file. The name
    // holds for both documents below.
    kq_help_htmlsetcontent("content.zov");
    kq_help_etxtopen("a.etx");
    for (int i = 0; i < 11; i++)
        kq_help_print("p", 0, 0, 0, 0);
    kq_help_htmlopen("a.html", "First");
    kq_help_titl1("Intro", 0, 0, 0, 0);
    kq_help_titl3("Two words", 0, 0, 0, 0);
    kq_help_htmlclose();
    kq_help_etxtclose();
    // The etxt document is closed by now, so this title's line ends after the anchor, without a
    // line number. The anchor starts again at 0.
    kq_help_htmlopen("b.html", "Second");
    kq_help_titl0("Only", 0, 0, 0, 0);
    kq_help_htmlclose();
    EXPECT_EQ(bytes("content.zov"), "  kq_help_content \"Intro\",\"First\",1,0,12\n"
                                    "  kq_help_content \"Two words\",\"First\",3,1,16\n"
                                    "  kq_help_content \"Only\",\"Second\",0,0\n");
}

// Filled by content, one entry per call the script makes. It is global because the callback has no
// parameter to pass it through, and it is cleared before the run.
std::vector<std::string> reached;

// Native side of kq_test_content. Arguments are fetched by position, level, anchor, line, in the
// order the template below passes them.
int content()
{
    int level = 0, anchor = 0, line = 0;
    kq_zov_getargumentint(0, &level);
    kq_zov_getargumentint(1, &anchor);
    kq_zov_getargumentint(2, &line);
    reached.push_back(std::to_string(level) + "," + std::to_string(anchor) + "," + std::to_string(line));
    return 0;
}

// A quote in a title ended its string: the line broke, or carried fields
// and statements of the title's making. Doubled, the tokenizer reads one.
TEST_F(kq_helpgen, a_title_with_quotes_stays_one_field_and_its_line_one_statement)
{
    // Holds what could end the field or the statement early: single and doubled quotes, commas, a
    // colon and a mov that would set $d1 to 9.
    const std::string title = "Say \"hi\"\",1,2,3:mov $d1,9";
    kq_help_htmlsetcontent("content.zov");
    kq_help_etxtopen("a.etx");
    kq_help_htmlopen("a.html", "The \"doc\"");
    kq_help_titl1(title.c_str(), 0, 0, 0, 0);
    // The line break in this title is expected back as a blank, because a real one would split the
    // content line in two.
    kq_help_titl2("x\"\nmov $d1,9", 0, 0, 0, 0);
    kq_help_htmlclose();
    kq_help_etxtclose();
    const std::string file = bytes("content.zov");
    // The last field is the etxt line: the level 1 title stands on 1 and takes 4 lines, so the
    // next stands on 5.
    const std::vector<std::vector<std::string>> want = {
        {"kq_help_content", title, "The \"doc\"", "1", "0", "1"},
        {"kq_help_content", "x\" mov $d1,9", "The \"doc\"", "2", "1", "5"}};
    size_t at = 0;
    for (const std::vector<std::string> &fields : want) {
        const size_t end = file.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = file.substr(at, end - at);
        at = end + 1;
        char out[512];
        for (size_t k = 0; k < fields.size(); k++) {
            ASSERT_GE(kq_zov_getfield(out, line.c_str(), static_cast<int>(k)), 0) << line;
            EXPECT_EQ(out, fields[k]) << line;
        }
        // Asking for one field past the last must fail; an answer here would mean that a quote had
        // let part of the title out as a field of its own.
        EXPECT_EQ(kq_zov_getfield(out, line.c_str(), static_cast<int>(fields.size())), -1) << line;
    }
    // Nothing may follow the second line, so neither title produced an extra one.
    EXPECT_EQ(at, file.size());
    // Included by a script whose kq_help_content takes the numbers: each
    // line is one call, and nothing of the title runs.
    std::ofstream("c.zov") << "class c\n"
                              "declareexternfunction int,kq_test_content,int,level,int,anchor,int,line\n"
                              "template kq_help_content,$t,$d,$l,$a,$n\n"
                              "kq_test_content $l,$a,$n\n"
                              "endtemplate\n"
                              "label main\ninclude \"content.zov\"\nret\n";
    kq_tzov *cls = kq_zov_compile("c.zov");
    ASSERT_NE(cls, nullptr) << said();
    // The script merely declares the function, so the callback is attached by name after the
    // compile and before the run.
    kq_zov_registerintfunction(cls, "kq_test_content", content);
    reached.clear();
    // Register 3 is $d1. Starting from 0, a 9 after the run would show that the mov inside a title
    // was executed.
    kq_zov_setvariableint(3, 0);
    EXPECT_EQ(kq_zov_execute(cls, kq_zov_getlabeladress(cls, "main"), 0, 0.0f, nullptr), 0);
    kq_zov_freelink(cls);
    // Two entries for two titles, in file order, with the template's $l, $a and $n as the numbers.
    EXPECT_EQ(reached, (std::vector<std::string>{"1,0,1", "2,1,5"}));
    EXPECT_EQ(kq_zov_getvariableint(3), 0) << "$d1 untouched";
}

} // namespace
