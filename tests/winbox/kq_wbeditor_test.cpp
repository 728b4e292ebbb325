/*
 * Tests a window editor in two ways: through its files, and through its screen. The file tests
 * fill a kq_twbeditor directly, save it, and compare the text, which holds the wbeditor_
 * description lines followed by generated C and Zov source; then they load intact, shortened or
 * altered files and look at the fields. The screen tests queue pointer, button and key events on a
 * scripted host by frame number, and afterwards run kq_wbeditor_frame, which consumes them. Both
 * fixtures share the pattern of one editor per test, whose array of descriptions grows through
 * kq_wbeditor_append. Events have to be queued before the frame that is to read them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_scratchbuffer.h"
#include "kq_str.h"
#include "kq_testfixtures.h"
#include "kq_testwinbox.h"
#include "kq_wbeditor.h"
#include "kq_winboxmenu.h"
#include "kq_winboxselect.h"
#include "kq_winboxwindow.h"

namespace {

namespace fs = std::filesystem;

// Binary mode leaves line ends as they are on disk, which the test for '\r' depends on. A file
// that cannot be opened reads as an empty string, so a wrong path shows up as a failed comparison
// and not as an error here.
std::string readfile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The stream closes at the end of the function, so the text is on
// disk before a caller lets the editor load it.
void writefile(const fs::path &p, const std::string &s)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << s;
}

// The newline is dropped from the pieces, so "a\nb" and "a\nb\n" both give {"a", "b"}. A caller
// that cares about a final newline has to look at the text itself.
std::vector<std::string> lines(const std::string &s)
{
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);)
        v.push_back(l);
    return v;
}

// The lines from the one equal to first up to the next empty line.
std::vector<std::string> block(const std::string &s, const std::string &first)
{
    std::vector<std::string> all = lines(s), out;
    bool in = false;
    for (const std::string &l : all) {
        // Lines are compared whole, indentation included. When first never occurs the result stays
        // empty, and a comparison with the expected lines fails.
        if (l == first)
            in = true;
        // Tested after the start is found, so empty lines before the block are passed over and the
        // first one after it ends the search.
        if (in && l.empty())
            break;
        if (in)
            out.push_back(l);
    }
    return out;
}

// Matches whole lines, not substrings. Callers compare with 1u, which catches a line written twice
// as well as one left out.
size_t count(const std::string &s, const std::string &line)
{
    size_t n = 0;
    for (const std::string &l : lines(s))
        n += l == line;
    return n;
}

// Fixture for the tests that need no screen: an editor held by value and a directory for its
// files. Tests set fields of e directly and then go through save and load.
class kq_wbeditorfile : public kq_heaptest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the editor's array is allocated
        // and released while the base is in force.
        kq_heaptest::SetUp();
        // TMPDIR has to be set in the environment. The directory bears the running test's name, so
        // tests that use the same file name, such as w.rsc, do not overwrite one another.
        dir = fs::path(std::getenv("TMPDIR")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(dir);
        // e has no initialiser, so its bytes are zeroed before kq_wbeditor_clear gets to see it.
        std::memset(&e, 0, sizeof e);
        kq_wbeditor_clear(&e);
    }
    void TearDown() override
    {
        // Releases the descriptions the test appended or loaded, also when one of its checks
        // failed.
        kq_mem_dealloc(e.ressource);
        kq_heaptest::TearDown();
    }
    std::string path(const char *name) const { return (dir / name).string(); }
    // Appends one description and fills in the defaults of its type. The reference points into
    // e.ressource, so use it before the next append or load changes that array.
    kq_twbeditorressource &add(int type, int x, int y, const char *name, const char *text)
    {
        const int i = kq_wbeditor_append(&e, nullptr);
        kq_twbeditorressource &r = e.ressource[i];
        r.type = type;
        r.posx = x;
        r.posy = y;
        kq_str_copy(r.field[kq_wbeditor_name], name);
        kq_str_copy(r.field[kq_wbeditor_text], text);
        // Runs last because what it keeps and fills in depends on the type: a checkbox, for
        // example, gets "0" as mask and comp and "&value" as long.
        kq_wbeditor_tidy(&r);
        return r;
    }
    // Saved under name, the file's text.
    std::string save(const char *name = "w.rsc")
    {
        // EXPECT and not ASSERT, since GoogleTest's fatal assertions can be used only in functions
        // that return void. After a failure the file is still read, and the caller's comparison
        // reports the difference.
        EXPECT_EQ(kq_wbeditor_savefile(&e, path(name).c_str()), 0);
        return readfile(path(name));
    }
    // e is not cleared first. What a file leaves unset therefore stays from the load before it,
    // which the test with the empty file relies on.
    void load(const std::string &content, const char *name = "in.rsc")
    {
        writefile(path(name), content);
        kq_wbeditor_loadfile(&e, path(name).c_str());
    }
    fs::path dir;
    kq_twbeditor e;
};

// Expected files are read from the source tree, whose root the build passes in as
// KQ_TEST_SOURCE_DIR.
std::string fixture(const char *name)
{
    return readfile(fs::path(KQ_TEST_SOURCE_DIR) / "winbox" / "fixtures" / name);
}

} // namespace

TEST_F(kq_wbeditorfile, a_new_window_saves_as_its_fixture)
{
    // Nothing was set after kq_wbeditor_clear, so the fixture file pins down the start values as
    // well as the layout of the text, byte for byte.
    const std::string s = save();
    EXPECT_EQ(s, fixture("wbeditor_new.rsc"));
    EXPECT_EQ(s.find('\r'), std::string::npos);
    // Saving under a name also makes it the editor's current file name, which a later plain save
    // uses.
    EXPECT_STREQ(e.filename, path("w.rsc").c_str());
}

TEST_F(kq_wbeditorfile, a_checkbox_with_a_menu_and_flag_5_in_both_sources)
{
    kq_str_copy(e.windowname, "Setup");
    kq_str_copy(e.ptrwindowname, "win");
    kq_str_copy(e.menuname, "menu");
    kq_str_copy(e.bitmapname, "bmp");
    // 5 is 1 + 4, no header and locked y position. Bit 2, the locked x position, is left out so
    // that the expression must skip a name in the middle.
    e.flag = 5;
    add(kq_wbressource_checkbox, 10, 20, "ok", "Ok");
    const std::string s = save();
    // Numbers stand bare and texts in quotes. Of the texts, "0", "0", "&value" and the shortcut's
    // "0" were not given above: kq_wbeditor_tidy put them in for a checkbox.
    EXPECT_EQ(
        block(s, "wbeditor_resourcetype(1)"),
        (std::vector<std::string>{
            "wbeditor_resourcetype(1)",        "wbeditor_resourceposx(10)",      "wbeditor_resourceposy(20)",
            "wbeditor_resourcename(\"ok\")",   "wbeditor_resourcetext(\"Ok\")",  "wbeditor_resourcebitmap(\"\")",
            "wbeditor_resourcesizex(\"\")",    "wbeditor_resourcesizey(\"\")",   "wbeditor_resourcemin(\"\")",
            "wbeditor_resourcemax(\"\")",      "wbeditor_resourceptrmin(\"\")",  "wbeditor_resourceptrmax(\"\")",
            "wbeditor_resourcemask(\"0\")",    "wbeditor_resourcecomp(\"0\")",   "wbeditor_resourcelong(\"&value\")",
            "wbeditor_resourcechar(\"\")",     "wbeditor_resourceinertia(\"\")", "wbeditor_resourcealpha(\"\")",
            "wbeditor_resourcered(\"\")",      "wbeditor_resourcegreen(\"\")",   "wbeditor_resourceblue(\"\")",
            "wbeditor_resourceshortcut(\"0\")"}));
    // A menu name and a bitmap name are set, so their declarations appear next to the window's,
    // under the names given above.
    EXPECT_EQ(block(s, "  kq_twbwindow *win;"),
              (std::vector<std::string>{"  kq_twbwindow *win;", "  kq_twinboxmenu *menu;", "  kq_tbitmap *bmp;",
                                        "  kq_int x,y;"}));
    EXPECT_EQ(block(s, "  bmp=kq_winbox_windowcreatebitmap(\"Setup\",256,128,menu,kq_winbox_getcolor1(),"
                       "kq_winbox_getcolor2(),kq_winbox_getcolor3());"),
              (std::vector<std::string>{
                  "  bmp=kq_winbox_windowcreatebitmap(\"Setup\",256,128,menu,kq_winbox_getcolor1(),"
                  "kq_winbox_getcolor2(),kq_winbox_getcolor3());",
                  "  win=kq_winbox_windowcreate(\"Setup\",bmp,menu,kq_wbwindow_flagnoheader|kq_wbwindow_flaglockposy,"
                  "-1,-1);"}));
    // The tail 0,0,&value,0 takes the mask, comp, long and shortcut texts as they stand, without
    // quotes, so the user's expression goes into the source as code.
    EXPECT_EQ(count(s, "  kq_winbox_windowcreatecheckboxressource(win,\"ok\",\"Ok\",10,20,0,0,&value,0);"), 1u);
    EXPECT_EQ(block(s, "    kq_keyboard_inkey();"),
              (std::vector<std::string>{
                  "    kq_keyboard_inkey();", "    if(kq_winbox_windowtestressource(win,\"ok\")!=0)", "    {", "    }",
                  "    kq_winbox_windowdisplay(win);", "  }while(kq_winbox_windowtest(win,&x,&y)!=-1);"}));
    // The same declarations and calls in Zov form: dim lines, :: in place of the prefix, and
    // string:: before a literal. The block also proves that the two languages stay in step on
    // size, flags and position.
    EXPECT_EQ(block(s, "  dim win,kq_twbwindow:useclass win,kq_winbox"),
              (std::vector<std::string>{
                  "  dim win,kq_twbwindow:useclass win,kq_winbox", "  dim menu,kq_twinboxmenu", "  dim bmp,kq_tbitmap",
                  "  dim x,y,int",
                  "  bmp=kq_winbox::windowcreatebitmap(string::\"Setup\",256,128,menu,kq_winbox::getcolor1(),"
                  "kq_winbox::getcolor2(),kq_winbox::getcolor3())",
                  "  win=kq_winbox::windowcreate(string::\"Setup\",bmp,menu,kq_wbwindow_flagnoheader|"
                  "kq_wbwindow_flaglockposy,-1,-1)"}));
    EXPECT_EQ(count(s, "  win->windowcreatecheckboxressource(string::\"ok\",string::\"Ok\",10,20,0,0,&value,0)"), 1u);
    EXPECT_EQ(
        block(s, "    kq_keyboard::inkey()"),
        (std::vector<std::string>{"    kq_keyboard::inkey()", "    if(win->windowtestressource(string::\"ok\"),!=,0)",
                                  "    endif", "    win->windowdisplay()", "  loopwhile(win->windowtest(x,y),!=,-1)"}));
    EXPECT_EQ(lines(s).back(), "  win->windowkill()");
    // Checked on the text itself, because lines() gives the same last line with or without a final
    // newline.
    EXPECT_EQ(s.back(), '\n');
}

// One description of each type with its defaults: the creation lines of
// both sources, and the password input's creator word.
TEST_F(kq_wbeditorfile, every_type_has_its_creation_line)
{
    kq_str_copy(e.ptrwindowname, "w");
    // Type t stands at (t, -t) under the name ct, so the expected lines differ in name and
    // position as well as in the creator word, and a negative coordinate is covered.
    for (int t = 0; t < kq_wbressource_nbtype; t++)
        add(t, t, -t, ("c" + std::to_string(t)).c_str(), "T");
    const std::string s = save();
    // Indexed by type number, from 0 for text to 22 for custombutton. A new type needs its entry
    // in the same place, otherwise its slot is null and the loop below builds a string from it.
    const char *expected[kq_wbressource_nbtype] = {
        "text(w,\"c0\",\"T\",0,0,0)",
        "checkbox(w,\"c1\",\"T\",1,-1,0,0,&value,0)",
        "invcheckbox(w,\"c2\",\"T\",2,-2,0,0,&value,0)",
        "button(w,\"c3\",\"T\",0,3,-3,0,0,0)",
        "invisiblebutton(w,\"c4\",\"T\",0,4,-4,16,16,0)",
        "intinput(w,\"c5\",\"T\",5,-5,5,0,65535,&value,0)",
        "charinput(w,\"c6\",\"T\",6,-6,64,name,0)",
        "line(w,\"c7\",\"T\",7,-7,64,0)",
        "color(w,\"c8\",\"T\",8,-8,&alphavalue,&redvalue,&greenvalue,&bluevalue,0)",
        "box(w,\"c9\",\"T\",9,-9,64,64,0)",
        "blackbox(w,\"c10\",\"T\",10,-10,64,64,0)",
        "whitebox(w,\"c11\",\"T\",11,-11,64,64,0)",
        "groupbox(w,\"c12\",\"T\",12,-12,64,64,0)",
        "hscroller(w,\"c13\",\"T\",13,-13,0,&valuemin,&valuemax,10 (fast),&value,&inertia,0)",
        "vscroller(w,\"c14\",\"T\",14,-14,0,&valuemin,&valuemax,10 (fast),&value,&inertia,0)",
        "simplebutton(w,\"c15\",\"T\",15,-15,0,0,0)",
        "charpasswordinput(w,\"c16\",\"T\",16,-16,64,name,0)",
        "togglebutton(w,\"c17\",\"T\",17,-17,0,0,&value,0)",
        "invtogglebutton(w,\"c18\",\"T\",18,-18,0,0,&value,0)",
        "slider(w,\"c19\",\"T\",19,-19,0,7,&value,0)",
        "spinner(w,\"c20\",\"T\",20,-20,0,7,&value,0)",
        "droplist(w,\"c21\",\"T\",21,-21,listname,0)",
        "custombutton(w,\"c22\",\"T\",22,-22,0,0)",
    };
    for (int t = 0; t < kq_wbressource_nbtype; t++) {
        // The entries leave out what the lines have in common. "text(w,..." first becomes "
        // kq_winbox_windowcreatetext(w,...".
        std::string c = std::string("  kq_winbox_windowcreate") + expected[t];
        // Goes before the first parenthesis, giving windowcreatetextressource(w,... Taking the
        // first matters for the scrollers, whose arguments contain another one in "10 (fast)".
        c.insert(c.find('('), "ressource");
        EXPECT_EQ(count(s, c + ";"), 1u) << c;
        // The Zov line: the window before the arrow, the texts as strings.
        std::string z = expected[t];
        // For type 0 the word is "text". The rest is then taken from the first quote on, which
        // drops the w argument, and the result is
        // w->windowcreatetextressource(string::"c0","T",0,0,0).
        const std::string word = z.substr(0, z.find('('));
        z = "  w->windowcreate" + word + "ressource(string::" + z.substr(z.find('"'));
        // The four characters replaced are the comma, the two quotes and the T between them. The
        // name got its string:: in the line before, so both literals now carry it.
        z.replace(z.find(",\"T\""), 4, ",string::\"T\"");
        EXPECT_EQ(count(s, z.substr(0, z.size() - 1) + ")"), 1u) << z;
    }
}

TEST_F(kq_wbeditorfile, flag_words_as_expressions)
{
    // Names are joined in bit order from the lowest. The value 8 has none of the three known bits
    // and counts as no flag, while -1 has every bit set and gives the three names and nothing
    // else.
    const struct {
        int flag;
        const char *expression;
    } cases[] = {
        {0, "kq_wbwindow_flagnone"},
        {1, "kq_wbwindow_flagnoheader"},
        {2, "kq_wbwindow_flaglockposx"},
        {4, "kq_wbwindow_flaglockposy"},
        {5, "kq_wbwindow_flagnoheader|kq_wbwindow_flaglockposy"},
        {7, "kq_wbwindow_flagnoheader|kq_wbwindow_flaglockposx|kq_wbwindow_flaglockposy"},
        {8, "kq_wbwindow_flagnone"},
        {-1, "kq_wbwindow_flagnoheader|kq_wbwindow_flaglockposx|kq_wbwindow_flaglockposy"},
    };
    for (const auto &c : cases) {
        // The longest result is three names of 24 characters and two bars, 74 characters, which
        // must fit here with its terminator.
        char out[kq_winbox_textmax];
        kq_wbeditor_flagexpression(out, c.flag);
        EXPECT_STREQ(out, c.expression) << c.flag;
    }
}

TEST_F(kq_wbeditorfile, an_unknown_type_keeps_only_its_description_and_test_lines)
{
    kq_str_copy(e.ptrwindowname, "w");
    // 30 lies beyond the last known type, 22. Such a description can come from a file, so it has
    // to survive a save although no control can be created for it.
    kq_twbeditorressource &r = add(30, 1, 2, "odd", "");
    // Set after add has tidied once, then tidied again: for an unknown type the field is left
    // alone, where a line, for instance, would lose its mask.
    kq_str_copy(r.field[kq_wbeditor_mask], "9");
    kq_wbeditor_tidy(&r);
    EXPECT_STREQ(r.field[kq_wbeditor_mask], "9");
    const std::string s = save();
    EXPECT_EQ(count(s, "wbeditor_resourcetype(30)"), 1u);
    EXPECT_EQ(count(s, "wbeditor_resourcemask(\"9\")"), 1u);
    // A creation line follows the name with a comma, a test line with ")".
    EXPECT_EQ(s.find("\"odd\","), std::string::npos);
    EXPECT_EQ(count(s, "    if(kq_winbox_windowtestressource(w,\"odd\")!=0)"), 1u);
    EXPECT_EQ(count(s, "    if(w->windowtestressource(string::\"odd\"),!=,0)"), 1u);
}

// Every text, quotes and separators included, and every number comes back.
TEST_F(kq_wbeditorfile, a_saved_window_loads_back_the_same)
{
    // The title holds the quote, comma, semicolon and comment signs, which must not end the
    // argument or start a comment when it is read back.
    kq_str_copy(e.windowname, "a \"quoted\" title, ; # // /* x */");
    kq_str_copy(e.ptrwindowname, "w");
    kq_str_copy(e.menuname, "m");
    kq_str_copy(e.bitmapname, "b");
    e.sizex = 300;
    // Close to the lower limit on purpose: sizes under 8 are raised to 8 on loading, and 9 has to
    // pass unchanged.
    e.sizey = 9;
    e.flag = 6;
    // The x positions run from -20 at t = 0 up to 46 at t = 22, so both signs go through the file.
    for (int t = 0; t < kq_wbressource_nbtype; t++)
        add(t, 3 * t - 20, 400 - t, ("n" + std::to_string(t)).c_str(), t == 0 ? "say \"hi\"" : "");
    add(30, -7, 7, "odd", "x");
    // The last description has the unknown type 30, whose fields tidying leaves alone, so each of
    // its texts can hold something of its own. Field 3 becomes f3 "" ,"3", with quotes, a comma
    // and a space inside.
    for (int k = 0; k < kq_wbeditor_nbtext; k++)
        std::snprintf(e.ressource[e.nbressource - 1].field[k], kq_winbox_textmax, "f%d \"\" ,\"%d\"", k, k);
    const std::string s = save();
    // In the description a quote inside a text is written twice, so the loader can tell it from
    // the closing one.
    EXPECT_EQ(count(s, "wbeditor_resourcetext(\"say \"\"hi\"\"\")"), 1u);
    EXPECT_EQ(count(s, "  kq_winbox_windowcreatetextressource(w,\"n0\",\"say \"hi\"\",-20,400,0);"), 1u);
    // Copies the structures with their text arrays, so the comparison below does not depend on
    // e.ressource, which clearing and loading replace.
    const std::vector<kq_twbeditorressource> before(e.ressource, e.ressource + e.nbressource);
    // Just the window's title is read from this copy later; the descriptions are compared through
    // the vector above.
    const kq_twbeditor saved = e;
    kq_wbeditor_clear(&e);
    kq_wbeditor_loadfile(&e, path("w.rsc").c_str());
    EXPECT_STREQ(e.windowname, saved.windowname);
    EXPECT_STREQ(e.ptrwindowname, "w");
    EXPECT_STREQ(e.menuname, "m");
    EXPECT_STREQ(e.bitmapname, "b");
    EXPECT_EQ(e.sizex, 300);
    EXPECT_EQ(e.sizey, 9);
    EXPECT_EQ(e.flag, 6);
    // ASSERT, because the loop indexes e.ressource by the old count.
    ASSERT_EQ(e.nbressource, static_cast<int>(before.size()));
    for (size_t i = 0; i < before.size(); i++) {
        EXPECT_EQ(e.ressource[i].type, before[i].type) << i;
        EXPECT_EQ(e.ressource[i].posx, before[i].posx) << i;
        EXPECT_EQ(e.ressource[i].posy, before[i].posy) << i;
        for (int k = 0; k < kq_wbeditor_nbtext; k++)
            EXPECT_STREQ(e.ressource[i].field[k], before[i].field[k]) << i << " " << k;
    }
}

namespace {

// A description file of the given header lines and descriptions, each
// description given as (keyword, argument) pairs.
std::string description(const std::vector<std::string> &header,
                        const std::vector<std::vector<std::pair<std::string, std::string>>> &items)
{
    std::string s = "/* ==== */\n/* test */\n/* ==== */\n\n";
    // The lines are used as given, so a test can leave one out or give a count that does not match
    // the descriptions below it.
    for (const std::string &h : header)
        s += h + "\n";
    s += "\n";
    for (const auto &item : items) {
        // The pair ("posx", "4") becomes wbeditor_resourceposx(4). Quotes have to be part of the
        // argument already.
        for (const auto &[k, v] : item)
            s += "wbeditor_resource" + k + "(" + v + ")\n";
        s += "\n";
    }
    // The tail after the end line shows that loading copes with text that follows it.
    return s + "wbeditor_end()\n\nafter the end\n";
}

// Builds the argument list of one description, leaving out the keyword named by skip; the default
// "" equals no keyword. The type is always there. Name and text come from the caller, and another
// text field holds its own index, so a value read into the wrong field is noticed.
std::vector<std::pair<std::string, std::string>> item(int type, const char *name, const char *text,
                                                      const char *skip = "")
{
    std::vector<std::pair<std::string, std::string>> v{{"type", std::to_string(type)}};
    // The fourth letter tells the two apart: posx gets 4 and posy gets 6.
    for (const char *k : {"posx", "posy"})
        if (std::strcmp(k, skip) != 0)
            v.push_back({k, k[3] == 'x' ? "4" : "6"});
    // In the order of the kq_wbeditor_ field indexes, so that field k is written as "k": long is
    // expected as "11", blue as "17" and shortcut as "18". The list must change together with
    // those indexes.
    const char *keys[kq_wbeditor_nbtext] = {"name",   "text",   "bitmap", "sizex", "sizey",   "min",  "max",
                                            "ptrmin", "ptrmax", "mask",   "comp",  "long",    "char", "inertia",
                                            "alpha",  "red",    "green",  "blue",  "shortcut"};
    for (int k = 0; k < kq_wbeditor_nbtext; k++)
        if (std::strcmp(keys[k], skip) != 0)
            v.push_back({keys[k], k == 0   ? std::string("\"") + name + "\""
                                  : k == 1 ? std::string("\"") + text + "\""
                                           : "\"" + std::to_string(k) + "\""});
    return v;
}

// The version is passed as text because it is written in hexadecimal, and the loader decides by it
// whether a flag line is expected.
std::vector<std::string> header(const char *version, int n, bool flag = true, const char *sizex = "40")
{
    std::vector<std::string> h{std::string("wbeditor_start(") + version + ")",
                               std::string("wbeditor_sizex(") + sizex + ")", "wbeditor_sizey(50)"};
    if (flag)
        h.push_back("wbeditor_flag(3)");
    for (const char *k : {"windowname(\"Title\")", "ptrwindowname(\"w\")", "menuname(\"\")", "bitmapname(\"b\")"})
        h.push_back(std::string("wbeditor_") + k);
    // Stays the last line of the header: the test of the counts replaces it through back().
    h.push_back("wbeditor_nbresource(" + std::to_string(n) + ")");
    return h;
}

} // namespace

TEST_F(kq_wbeditorfile, loading_by_keywords)
{
    // Sizes below 8 become 8; keywords in capitals are found.
    std::string caps = description(header("0x00003104", 1, true, "3"), {item(1, "ok", "Ok")});
    for (const char *k : {"wbeditor_sizex", "wbeditor_resourcetype", "wbeditor_resourcename"}) {
        std::string up = k;
        // The cast to unsigned char is needed because toupper is defined just for that range and
        // EOF.
        for (char &c : up)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Changes the first occurrence. The new word has the same length, so nothing after it
        // shifts.
        caps.replace(caps.find(k), up.size(), up);
    }
    load(caps);
    // The file says 3, and 50 for the other size: the first is raised to the minimum and the
    // second left alone.
    EXPECT_EQ(e.sizex, 8);
    EXPECT_EQ(e.sizey, 50);
    EXPECT_EQ(e.flag, 3);
    EXPECT_STREQ(e.windowname, "Title");
    EXPECT_STREQ(e.bitmapname, "b");
    ASSERT_EQ(e.nbressource, 1);
    EXPECT_EQ(e.ressource[0].type, 1);
    EXPECT_EQ(e.ressource[0].posx, 4);
    EXPECT_STREQ(e.ressource[0].field[kq_wbeditor_name], "ok");
    // 18 is the index of the shortcut, the last of the texts, so the whole description was walked
    // through in order.
    EXPECT_STREQ(e.ressource[0].field[kq_wbeditor_shortcut], "18");

    // An old file has no flag line: flag 0, the names still found.
    e.flag = 9;
    // The flag was set to 9 just before, so the 0 below must come from the loader and cannot be
    // left over from the earlier file.
    load(description(header("0x1000", 1, false), {item(7, "l", "x")}));
    EXPECT_EQ(e.flag, 0);
    EXPECT_STREQ(e.windowname, "Title");
    ASSERT_EQ(e.nbressource, 1);
    EXPECT_EQ(e.ressource[0].type, 7);

    // A newer one without it searches the whole file: no descriptions.
    load(description(header("0x1250", 1, false), {item(7, "l", "x")}));
    EXPECT_EQ(e.nbressource, 0);
    // The name is taken over even when the file yields no description.
    EXPECT_STREQ(e.filename, path("in.rsc").c_str());
}

TEST_F(kq_wbeditorfile, a_short_file_keeps_what_was_read)
{
    // The header promises five descriptions and three are built. Cutting from the third type line
    // on removes that one and the end line too, so the file stops after the second.
    std::string s = description(header("0x00003104", 5), {item(1, "a", "A"), item(2, "b", "B"), item(3, "c", "C")});
    s.erase(s.find("wbeditor_resourcetype(3)"));
    load(s);
    ASSERT_EQ(e.nbressource, 5);
    EXPECT_STREQ(e.ressource[0].field[kq_wbeditor_name], "a");
    EXPECT_EQ(e.ressource[1].type, 2);
    EXPECT_STREQ(e.ressource[1].field[kq_wbeditor_shortcut], "18");
    // The entries the file did not deliver still exist, since the count stays at 5. They must hold
    // zeros and empty texts and not whatever the memory held before.
    for (int i = 2; i < 5; i++) {
        EXPECT_EQ(e.ressource[i].type, 0);
        EXPECT_EQ(e.ressource[i].posx, 0);
        for (int k = 0; k < kq_wbeditor_nbtext; k++)
            EXPECT_STREQ(e.ressource[i].field[k], "") << i << " " << k;
    }
    // A missing or empty file: no descriptions, the window as it was.
    load("");
    EXPECT_EQ(e.nbressource, 0);
    // The title was read from the shortened file above; the empty file has none and leaves it.
    EXPECT_STREQ(e.windowname, "Title");
    kq_wbeditor_loadfile(&e, path("missing.rsc").c_str());
    EXPECT_EQ(e.nbressource, 0);
    EXPECT_STREQ(e.filename, path("missing.rsc").c_str());
}

TEST_F(kq_wbeditorfile, a_missing_keyword_costs_only_its_field)
{
    // Covers the first text, one in the middle, the last, and a number, since a missing keyword is
    // looked for from a different place in each case.
    const char *skips[] = {"name", "text", "long", "shortcut", "posy"};
    for (const char *skip : skips) {
        load(description(header("0x00003104", 2), {item(1, "a", "A", skip), item(3, "b", "B")}));
        ASSERT_EQ(e.nbressource, 2) << skip;
        const kq_twbeditorressource &a = e.ressource[0], &b = e.ressource[1];
        EXPECT_EQ(a.type, 1) << skip;
        // A missing number reads as 0 and a missing text as empty, while the fields on both sides
        // keep their values.
        EXPECT_EQ(a.posy, std::strcmp(skip, "posy") == 0 ? 0 : 6) << skip;
        EXPECT_STREQ(a.field[kq_wbeditor_name], std::strcmp(skip, "name") == 0 ? "" : "a") << skip;
        EXPECT_STREQ(a.field[kq_wbeditor_shortcut], std::strcmp(skip, "shortcut") == 0 ? "" : "18") << skip;
        EXPECT_STREQ(a.field[kq_wbeditor_long], std::strcmp(skip, "long") == 0 ? "" : "11") << skip;
        // The search for a missing keyword must stop at the next description. Otherwise the first
        // would take "b" as its name, and the reading of the second would start too late.
        EXPECT_EQ(b.type, 3) << skip;
        EXPECT_EQ(b.posx, 4) << skip;
        EXPECT_STREQ(b.field[kq_wbeditor_name], "b") << skip;
        EXPECT_STREQ(b.field[kq_wbeditor_text], "B") << skip;
        EXPECT_STREQ(b.field[kq_wbeditor_shortcut], "18") << skip;
    }
    // Without its last shortcut the second description still ends at the end line.
    load(description(header("0x00003104", 2), {item(1, "a", "A"), item(3, "b", "B", "shortcut")}));
    ASSERT_EQ(e.nbressource, 2);
    EXPECT_STREQ(e.ressource[1].field[kq_wbeditor_blue], "17");
    EXPECT_STREQ(e.ressource[1].field[kq_wbeditor_shortcut], "");
}

TEST_F(kq_wbeditorfile, a_count_is_cut_to_what_the_file_can_hold)
{
    // The count is text so that a negative and a hexadecimal one can be written. Negative counts
    // give 0, and large ones are limited by the size of the file before the array is used.
    const struct {
        const char *count;
        int expected; // -1: the file size over 22
    } cases[] = {{"0", 0}, {"-3", 0}, {"2", 2}, {"1000000", -1}, {"0x7fffffff", -1}};
    for (const auto &c : cases) {
        std::vector<std::string> h = header("0x00003104", 0);
        // header takes an int, which could not carry "0x7fffffff" in that spelling, so its last
        // line is replaced.
        h.back() = std::string("wbeditor_nbresource(") + c.count + ")";
        const std::string s = description(h, {item(9, "a", "A"), item(10, "b", "B")});
        load(s);
        // Integer division: a file of 1000 bytes could give at most 45 descriptions. The file is
        // written in binary, so its size is s.size().
        const int expected = c.expected >= 0 ? c.expected : static_cast<int>(s.size()) / 22;
        ASSERT_EQ(e.nbressource, expected) << c.count;
        // For the two huge counts the limit still leaves room for both real descriptions, and the
        // second must have been read correctly.
        if (expected >= 2) {
            EXPECT_EQ(e.ressource[1].type, 10) << c.count;
        }
    }
    // And to 4096 in a file large enough for more.
    std::string big = description(header("0x00003104", 5000), {item(9, "a", "A")});
    // 5000 * 22 bytes of newlines after the end line lift the size limit above 5000, so the limit
    // that takes effect is the fixed 4096.
    big += std::string(5000 * 22, '\n');
    load(big);
    EXPECT_EQ(e.nbressource, kq_wbeditor_maxressource);
}

TEST_F(kq_wbeditorfile, a_failed_save_keeps_the_old_file_and_its_backup)
{
    add(0, 1, 1, "first", "");
    // Also sets the current file name, which the plain save below writes to.
    const std::string old = save();
    // "Save" over it: the backup, then the new file in its place.
    add(9, 2, 2, "second", "");
    kq_wbeditor_save(&e, 0);
    // The backup holds the text from before this save, so one step back is possible.
    EXPECT_EQ(readfile(path("w.rsc.bak")), old);
    const std::string saved = readfile(path("w.rsc"));
    EXPECT_EQ(count(saved, "wbeditor_resourcename(\"second\")"), 1u);
    // The temporary file cannot be made: nothing changes on disk.
    fs::create_directories(path("w.rsc.tmp"));
    add(9, 3, 3, "third", "");
    // A directory already has the temporary name, so that file cannot be opened. The save has to
    // give up before it touches the backup or the target, and reports -1.
    EXPECT_EQ(kq_wbeditor_savefile(&e, path("w.rsc").c_str()), -1);
    EXPECT_EQ(readfile(path("w.rsc")), saved);
    EXPECT_EQ(readfile(path("w.rsc.bak")), old);
}

// Every prefix of a saved file and every byte with one bit flipped loads
// within the file's bounds.
TEST_F(kq_wbeditorfile, truncated_and_flipped_files_load_within_bounds)
{
    kq_str_copy(e.windowname, "T");
    add(1, 10, 20, "ok", "Ok");
    add(13, -4, 2, "scroll", "");
    const std::string s = save();
    // Takes the prefixes in steps of 7, beginning with the empty file. The bound follows the
    // prefix: at n = 49 at most 49 / 22 = 2 descriptions.
    for (size_t n = 0; n <= s.size(); n += 7) {
        load(s.substr(0, n));
        EXPECT_LE(e.nbressource, static_cast<int>(n / 22)) << n;
    }
    for (size_t i = 0; i < s.size(); i += 3) {
        std::string f = s;
        // The bit moves with the position: i = 0, 3, 6, 9 flips bits 0, 3, 6, 1. As 3 and 8 have
        // no common factor, the eight bits have all had a turn after 24 bytes. Flips land in
        // keywords, quotes, digits and line ends alike.
        f[i] = static_cast<char>(f[i] ^ (1 << (i % 8)));
        load(f);
        EXPECT_LE(e.nbressource, static_cast<int>(s.size() / 22)) << i;
        // What was read saves and loads back the same.
        const std::vector<kq_twbeditorressource> read(e.ressource, e.ressource + e.nbressource);
        // Copied like the descriptions above, since loading again overwrites e.
        const std::string title = e.windowname;
        // Whatever the damaged file yielded is now the editor's state, and that state has to
        // survive a save and a load unchanged, odd characters included.
        save("again.rsc");
        kq_wbeditor_loadfile(&e, path("again.rsc").c_str());
        EXPECT_EQ(e.windowname, title) << i;
        ASSERT_EQ(e.nbressource, static_cast<int>(read.size())) << i;
        for (size_t k = 0; k < read.size(); k++) {
            EXPECT_EQ(e.ressource[k].type, read[k].type) << i;
            EXPECT_EQ(e.ressource[k].posx, read[k].posx) << i;
            EXPECT_EQ(e.ressource[k].posy, read[k].posy) << i;
            for (int t = 0; t < kq_wbeditor_nbtext; t++)
                EXPECT_STREQ(e.ressource[k].field[t], read[k].field[t]) << i << " " << k << " " << t;
        }
    }
}

// ---- the editor under the scripted host ----

namespace {

// Button numbers as the scripted host takes them.
constexpr int left = 1, right = 3;
constexpr int rowheight = 12; // the menus' font

struct kq_tplace {
    int wx, wy; // the frame's top-left corner
    int ox, oy; // the client's
    int fw;     // the frame's width
};

// Fixture for the tests that work the editor by mouse and keys. A test queues events with the
// helpers, which pass on the next free frame number, and then calls frames to have them played.
// Helpers find a dialog on the screen by its size, so those sizes must follow the editor's
// dialogs.
class kq_wbeditorscript : public kq_winboxtest {
protected:
    kq_wbeditorscript() : kq_winboxtest(3000) {}
    void SetUp() override
    {
        // Needs to run first, since the skins unpacked below come from it. The loop walks the
        // pointers from mainmenu to buttonright as one array, so a member added between them must
        // also be a bitmap pointer.
        kq_winboxtest::SetUp();
        // Skins are unpacked at their first blit and kept: unpacked before
        // the heap is counted.
        for (kq_tbitmap **b = &ptr_twinbox.mainmenu; b <= &ptr_twinbox.buttonright; b++)
            kq_bitmap_decrunch(*b);
        // The allocator keeps the pools that the menus' small items open.
        kq_wbeditor_free(kq_wbeditor_new());
        // A trial editor has just been made and freed; what it left in the scratch buffer goes
        // too, so that blocks is counted without it.
        kq_scratchbuffer_purge();
        // The baseline comes after the warm-up and before the editor under test, whose blocks are
        // therefore not part of it.
        blocks = liveblocks();
        e = kq_wbeditor_new();
        ASSERT_NE(e, nullptr);
    }
    void TearDown() override
    {
        // The editor and the scratch buffer go before the base fixture ends, so the heap is back
        // at the baseline by then.
        kq_wbeditor_free(e);
        kq_scratchbuffer_purge();
        kq_winboxtest::TearDown();
    }
    // A throwaway window of the same client units, centred.
    static kq_tplace place(int sizex, int sizey)
    {
        // Asks the library for the geometry in place of computing it: -1, -1 centres the window,
        // so a dialog of the same size lies at the same spot.
        kq_tbitmap *b = kq_winbox_windowcreatebitmap("Probe", sizex, sizey, nullptr, 0, 0, 0);
        kq_twbwindow *w = kq_winbox_windowcreate("Probe", b, nullptr, kq_wbwindow_flagnone, -1, -1);
        EXPECT_NE(w, nullptr);
        if (w == nullptr)
            return {};
        // The client starts one border to the right of the frame and one header below its top. The
        // frame is as wide as the client and its two borders.
        const kq_tplace p{w->posx, w->posy, w->posx + w->bordersize, w->posy + w->headsize,
                          w->clientsizex + 2 * w->bordersize};
        // The probe is gone before the editor runs, so it cannot catch the scripted clicks.
        kq_winbox_windowkill(w);
        kq_scratchbuffer_purge();
        return p;
    }
    // A click of a button at frame n; the next free frame.
    int click(int n, int x, int y, int button = left)
    {
        // The pointer arrives one frame early, so the press finds it in place. For n = 5 it moves
        // in frame 4, presses in 5, releases in 6, and returns 9, whose own move falls in frame 8.
        // Consequently n must be at least 1.
        host->pointer(n - 1, x, y);
        host->button(n, button, true);
        host->button(n + 1, button, false);
        return n + 4;
    }
    // Row r of a pop-up opened at (x, y).
    int row(int n, int x, int y, int r) { return click(n, x + 20, y + 10 + rowheight * r + rowheight / 2); }
    // An item of the editor's own menu bar: "File" first, "Plugin" second.
    int mainitem(int n, int menu, int r)
    {
        // The first title begins at 17 and the next 59 pixels further, at 76. The click opens the
        // pop-up, and the row is then pressed inside it. Separators count as rows, so "Exit" is
        // row 8 of "File".
        const int x = 17 + menu * (7 * 8 + 3);
        n = click(n, x + 20, 8);
        return row(n, x, 18, r);
    }
    // The close box of a centred window of these units.
    int closebox(int n, int sizex, int sizey)
    {
        const kq_tplace p = place(sizex, sizey);
        // A tall dialog can begin above the screen: 242 units are 484 pixels of client alone. The
        // press then goes to the top line of the screen, and the check below makes sure that the
        // close picture still reaches there.
        const int y = std::max(p.wy + 3, 0);
        EXPECT_LE(y, p.wy + kq_winbox_picturesizey(ptr_twinbox.winbutton));
        return click(n, p.wx + p.fw - 3, y);
    }
    // The control at (ux, uy) units of a centred window of these units.
    int press(int n, int sizex, int sizey, int ux, int uy)
    {
        // A unit is two pixels. The extra 4 pixels move the press from the corner of the control
        // to its inside, so (2, 2) is pressed 8 pixels from the client's corner.
        const kq_tplace p = place(sizex, sizey);
        return click(n, p.ox + 2 * ux + 4, p.oy + 2 * uy + 4);
    }
    // Row r of the centred select dialog.
    int selectrow(int n, int r)
    {
        // 319 by 205 units is the size of the select dialog. Row 2 is pressed 16 + 3 + 24 + 5 = 48
        // pixels below the client's top.
        const kq_tplace p = place(319, 205);
        return click(n, p.ox + 12, p.oy + 16 + 3 + rowheight * r + 5);
    }
    // A point of the edited window's client, at (ux, uy) units.
    static int clientx(int ux) { return place(256, 128).ox + 2 * ux; }
    // Like clientx, measured on a window of the start size, 256 by 128 units. A test that changes
    // the edited window's size cannot use these two.
    static int clienty(int uy) { return place(256, 128).oy + 2 * uy; }
    // Right click on the client at units (ux, uy), then item r of the control menu.
    int control(int n, int ux, int uy, int r)
    {
        // The menu opens at the pointer, so the same point serves for the right click and as the
        // corner from which the row is counted.
        const int x = clientx(ux), y = clienty(uy);
        n = click(n, x, y, right);
        return row(n, x, y, r);
    }
    // One call can use up many scripted frames, because menus, dialogs and the test run are played
    // to their end inside it. A return of 0 means the editor goes on. Scripts queued after this
    // call count from frame 1 again.
    void frames(int n)
    {
        for (int k = 0; k < n; k++)
            ASSERT_EQ(kq_wbeditor_frame(e), 0) << k;
    }
    kq_twbeditor *e = nullptr;
};

// Rows of the control menu from the top, "Create" to "Property". The order has to match the
// menu's, which the test of the two menu sets spells out.
enum { opcreate, opdelete, opselectdelete, opmove, opselectmove, opcopy, opselectcopy, opproperty };

} // namespace

TEST(kq_wbeditor, the_fields_each_type_keeps)
{
    // Starts with every field empty, so what appears was put there by tidying for the type.
    kq_twbeditorressource r{};
    r.type = kq_wbressource_checkbox;
    kq_wbeditor_tidy(&r);
    const std::vector<std::string> check{"Name", "Text",   "", "", "", "", "", "", "", "0",
                                         "0",    "&value", "", "", "", "", "", "", "0"};
    for (int k = 0; k < kq_wbeditor_nbtext; k++)
        EXPECT_EQ(r.field[k], check[k]) << k;
    // The same description changes its type: mask, comp and long are emptied because a line has no
    // use for them, the length 64 comes in, and name and text stay.
    r.type = kq_wbressource_line;
    kq_wbeditor_tidy(&r);
    const std::vector<std::string> line{"Name", "Text", "", "64", "", "", "", "", "", "",
                                        "",     "",     "", "",   "", "", "", "", "0"};
    for (int k = 0; k < kq_wbeditor_nbtext; k++)
        EXPECT_EQ(r.field[k], line[k]) << k;
    // An intinput's text is neither given nor taken.
    for (const char *text : {"", "kept"}) {
        kq_twbeditorressource i{};
        i.type = kq_wbressource_intinput;
        std::strcpy(i.field[kq_wbeditor_text], text);
        std::strcpy(i.field[kq_wbeditor_char], "gone");
        kq_wbeditor_tidy(&i);
        EXPECT_STREQ(i.field[kq_wbeditor_text], text);
        EXPECT_STREQ(i.field[kq_wbeditor_char], "");
        EXPECT_STREQ(i.field[kq_wbeditor_sizex], "5");
        EXPECT_STREQ(i.field[kq_wbeditor_max], "65535");
    }
}

TEST(kq_wbeditor, later_equal_names_get_their_index)
{
    kq_twbeditor e{};
    kq_wbeditor_clear(&e);
    // Names are compared without regard to case, and the first holder keeps its name. A later one
    // gets its own index: NAME at 1 becomes NAME1 in its own spelling, name at 3 becomes name3,
    // and the second ok, at 5, becomes ok5.
    for (const char *n : {"Name", "NAME", "x", "name", "ok", "ok"}) {
        const int i = kq_wbeditor_append(&e, nullptr);
        std::strcpy(e.ressource[i].field[kq_wbeditor_name], n);
    }
    kq_wbeditor_uniquenames(&e);
    const char *expected[] = {"Name", "NAME1", "x", "name3", "ok", "ok5"};
    for (int i = 0; i < 6; i++)
        EXPECT_STREQ(e.ressource[i].field[kq_wbeditor_name], expected[i]) << i;
    // A full name makes room for its number at its end.
    std::memset(e.ressource[5].field[kq_wbeditor_name], 'a', kq_winbox_textmax - 1);
    e.ressource[5].field[kq_wbeditor_name][kq_winbox_textmax - 1] = 0;
    std::strcpy(e.ressource[4].field[kq_wbeditor_name], e.ressource[5].field[kq_wbeditor_name]);
    kq_wbeditor_uniquenames(&e);
    // The digit replaces the last letter, so the length stays at the maximum and the terminator
    // keeps its place.
    EXPECT_EQ(std::strlen(e.ressource[5].field[kq_wbeditor_name]), size_t(kq_winbox_textmax - 1));
    EXPECT_STREQ(e.ressource[5].field[kq_wbeditor_name] + kq_winbox_textmax - 2, "5");
    // There is no fixture here to release the array.
    kq_mem_dealloc(e.ressource);
}

TEST_F(kq_wbeditorscript, two_new_controls_are_name_and_name1)
{
    // Choosing "Create" opens the property dialog, 300 by 242 units, at once. It has to be closed
    // before the edited window can be clicked again.
    int n = control(1, 10, 10, opcreate);
    n = closebox(n, 300, 242);
    n = control(n, 40, 30, opcreate);
    closebox(n, 300, 242);
    // One call for each creation. The second call also tidied the first control, which is why that
    // one already has its name.
    frames(2);
    ASSERT_EQ(e->nbressource, 2);
    EXPECT_STREQ(e->ressource[0].field[kq_wbeditor_name], "Name");
    EXPECT_EQ(e->ressource[0].type, 0);
    EXPECT_EQ(e->ressource[0].posx, 10);
    EXPECT_EQ(e->ressource[0].posy, 10);
    EXPECT_EQ(e->ressource[1].posx, 40);
    EXPECT_EQ(e->ressource[1].posy, 30);
    // The second is tidied and told apart one frame later.
    EXPECT_STREQ(e->ressource[1].field[kq_wbeditor_text], "");
    EXPECT_STREQ(e->ressource[1].field[kq_wbeditor_name], "");
    // Lands away from the controls and so changes nothing itself. The frame it belongs to does the
    // outstanding tidying.
    click(1, 600, 470);
    frames(1);
    EXPECT_STREQ(e->ressource[1].field[kq_wbeditor_text], "Text");
    EXPECT_STREQ(e->ressource[1].field[kq_wbeditor_name], "Name1");
}

namespace {

// Screen position of a description's handle once the window is built.
struct kq_thandle {
    int x, y;
};

// Rebuilds the window first, so the position fits the current descriptions. The control is looked
// up by name, which must therefore be unique. The result is in screen pixels, ready for click.
kq_thandle handle(kq_twbeditor *e, int i)
{
    kq_wbeditor_display(e);
    return {kq_winbox_windowgetrealposxressource(e->window, e->ressource[i].field[kq_wbeditor_name]),
            kq_winbox_windowgetrealposyressource(e->window, e->ressource[i].field[kq_wbeditor_name])};
}

// Adds a description to the screen tests' editor without going through the dialog. The name must
// fit a field, and the control shows after the next kq_wbeditor_display.
void put(kq_twbeditor *e, int type, int x, int y, const char *name)
{
    const int i = kq_wbeditor_append(e, nullptr);
    e->ressource[i].type = type;
    e->ressource[i].posx = x;
    e->ressource[i].posy = y;
    std::strcpy(e->ressource[i].field[kq_wbeditor_name], name);
    kq_wbeditor_tidy(&e->ressource[i]);
}

} // namespace

TEST_F(kq_wbeditorscript, custombutton_then_arrowleft_stores_2)
{
    int n = control(1, 10, 10, opcreate);
    // The press at (2, 2) opens the list of types. Picking the custom button brings up a second
    // list straight away, so two rows are chosen in succession.
    n = press(n, 300, 242, 2, 2);
    n = selectrow(n, kq_wbressource_custombutton);
    n = selectrow(n, 2);
    closebox(n, 300, 242);
    frames(1);
    ASSERT_EQ(e->nbressource, 1);
    EXPECT_EQ(e->ressource[0].type, kq_wbressource_custombutton);
    EXPECT_STREQ(e->ressource[0].field[kq_wbeditor_long], "2");
    click(1, 600, 470);
    frames(1);
    // The next frame tidies, and must keep the chosen number and not put a default over it.
    EXPECT_STREQ(e->ressource[0].field[kq_wbeditor_long], "2");
    EXPECT_STREQ(e->ressource[0].field[kq_wbeditor_text], "");
    EXPECT_EQ(kq_winbox_getnbselect(), 0);
}

TEST_F(kq_wbeditorscript, a_cancelled_type_list_gives_text_not_the_old_type)
{
    put(e, kq_wbressource_intinput, 20, 20, "n");
    const kq_thandle h = handle(e, 0);
    int n = click(1, h.x + 2, h.y + 2, right);
    n = row(n, h.x + 2, h.y + 2, opproperty);
    n = press(n, 300, 242, 2, 2);
    // The first close box belongs to the list of types and the second to the property dialog below
    // it. They are found by their different sizes.
    n = closebox(n, 319, 205);
    closebox(n, 300, 242);
    frames(1);
    EXPECT_EQ(e->ressource[0].type, kq_wbressource_text);
}

TEST_F(kq_wbeditorscript, the_later_of_two_overlapping_handles_is_hit)
{
    put(e, kq_wbressource_box, 30, 30, "first");
    put(e, kq_wbressource_text, 30, 30, "second");
    const kq_thandle h = handle(e, 1);
    EXPECT_EQ(kq_wbeditor_hit(e, h.x, h.y), 1);
    // A handle covers 8 pixels in each direction, 0 to 7 from its corner. The two points below lie
    // one pixel outside it, to the right and above.
    EXPECT_EQ(kq_wbeditor_hit(e, h.x + 7, h.y + 7), 1);
    EXPECT_EQ(kq_wbeditor_hit(e, h.x + 8, h.y), -1);
    EXPECT_EQ(kq_wbeditor_hit(e, h.x, h.y - 1), -1);
    int n = click(1, h.x + 3, h.y + 3, right);
    row(n, h.x + 3, h.y + 3, opdelete);
    frames(1);
    ASSERT_EQ(e->nbressource, 1);
    EXPECT_STREQ(e->ressource[0].field[kq_wbeditor_name], "first");
}

TEST_F(kq_wbeditorscript, select_and_delete_spares_a_handle_on_the_far_edge)
{
    put(e, kq_wbressource_text, 10, 10, "a");
    put(e, kq_wbressource_text, 40, 10, "b");
    put(e, kq_wbressource_text, 10, 60, "c");
    const kq_thandle a = handle(e, 0), b = handle(e, 1);
    // The handle of b ends where the band ends, at b.x + 8, and does not count as inside. One
    // pixel more takes it in, with the corners given in reverse order to show that their order
    // does not matter.
    EXPECT_EQ(kq_wbeditor_inside(e, 1, a.x - 4, a.y - 4, b.x + 8, b.y + 12), 0);
    EXPECT_EQ(kq_wbeditor_inside(e, 1, b.x + 9, b.y + 12, a.x - 4, a.y - 4), 1);
    int n = click(1, a.x - 4, a.y - 4, right);
    n = row(n, a.x - 4, a.y - 4, opselectdelete);
    // The band starts where the right click was and ends at this press. It holds a, touches b, and
    // stays well above c, which is 50 units lower.
    click(n + 2, b.x + 8, b.y + 12);
    frames(1);
    ASSERT_EQ(e->nbressource, 2);
    EXPECT_STREQ(e->ressource[0].field[kq_wbeditor_name], "b");
    EXPECT_STREQ(e->ressource[1].field[kq_wbeditor_name], "c");
}

TEST_F(kq_wbeditorscript, a_copy_of_ok_at_index_5_is_ok5)
{
    // Takes index 0, and the four texts take 1 to 4, so the copy is appended at 5 and gets that
    // number because its name is already in use.
    put(e, kq_wbressource_checkbox, 10, 10, "ok");
    for (int i = 1; i < 5; i++)
        put(e, kq_wbressource_text, 10 + 20 * i, 40, ("t" + std::to_string(i)).c_str());
    const kq_thandle h = handle(e, 0);
    int n = click(1, h.x + 2, h.y + 2, right);
    n = row(n, h.x + 2, h.y + 2, opcopy);
    // The copy follows the pointer, its handle centred on it, until a press.
    const int px = clientx(100) + 4, py = clienty(50) + 4;
    // The point is 4 pixels right of and below unit (100, 50). The 8 pixel handle is centred on
    // the pointer, so its corner, and with it the stored position, is exactly (100, 50).
    host->pointer(n, px, py);
    n = click(n + 3, px, py);
    closebox(n, 300, 242);
    frames(1);
    ASSERT_EQ(e->nbressource, 6);
    EXPECT_STREQ(e->ressource[5].field[kq_wbeditor_name], "ok5");
    EXPECT_STREQ(e->ressource[0].field[kq_wbeditor_name], "ok");
    EXPECT_EQ(e->ressource[5].type, kq_wbressource_checkbox);
    EXPECT_EQ(e->ressource[5].posx, 100);
    EXPECT_EQ(e->ressource[5].posy, 50);
}

TEST_F(kq_wbeditorscript, exit_answered_cancel_changes_nothing)
{
    put(e, kq_wbressource_slider, 12, 14, "s");
    kq_str_copy(e->windowname, "Kept");
    int n = mainitem(1, 0, 8);
    // Presses the right-hand answer, which cancels. The one at 2 units, pressed further down,
    // confirms.
    n = press(n, 286, 72, 256, 60);
    frames(1);
    ASSERT_EQ(e->nbressource, 1);
    EXPECT_STREQ(e->ressource[0].field[kq_wbeditor_name], "s");
    EXPECT_EQ(e->ressource[0].posx, 12);
    EXPECT_STREQ(e->windowname, "Kept");
    n = mainitem(1, 0, 8);
    press(n, 286, 72, 2, 60);
    // Called directly because frames insists on 0: a confirmed exit makes the frame return 1.
    EXPECT_EQ(kq_wbeditor_frame(e), 1);
}

TEST_F(kq_wbeditorscript, invisible_buttons_show_as_smaller_boxes_and_droplists_unbound)
{
    put(e, kq_wbressource_invisiblebutton, 10, 10, "inv");
    put(e, kq_wbressource_droplist, 10, 50, "drop");
    put(e, 30, 10, 90, "odd");
    kq_wbeditor_display(e);
    ASSERT_NE(e->window, nullptr);
    // Three descriptions give two controls, since type 30 cannot be built.
    ASSERT_EQ(e->window->nbressource, 2);
    const kq_twbressource &inv = e->window->ressource[0], &drop = e->window->ressource[1];
    EXPECT_EQ(inv.type, kq_wbressource_box);
    // 12 units, as a box's frame counts: 2 x 12 + 4 pixels.
    EXPECT_EQ(inv.sizex, 2 * 12 + 4);
    // The description keeps the default of 16 units, and the box standing in for the button is 4
    // units smaller, 12 units or 28 pixels with the frame.
    EXPECT_EQ(inv.sizey, 2 * 12 + 4);
    EXPECT_EQ(drop.type, kq_wbressource_droplist);
    EXPECT_EQ(drop.ptrchar, nullptr);
    // The unknown type's handle sits at the screen's corner.
    EXPECT_EQ(kq_wbeditor_hit(e, 3, 3), 2);
    EXPECT_EQ(e->scrollptrmax, 256);
}

// The pixels the mouse moves are added to positions in units.
TEST_F(kq_wbeditorscript, a_dragged_handle_moves_by_the_mouse_movement)
{
    put(e, kq_wbressource_box, 20, 20, "b");
    const kq_thandle h = handle(e, 0);
    // In the handle before the press, then two moves with the button held down and a release at
    // the last point.
    host->pointer(0, h.x + 2, h.y + 2);
    host->button(1, left, true);
    host->pointer(2, h.x + 7, h.y + 5);
    host->pointer(3, h.x + 12, h.y + 8);
    host->button(4, left, false);
    frames(1);
    // The pointer went 10 pixels right and 6 down: 20 + 10 = 30 and 20 + 6 = 26. On the screen the
    // box therefore travels twice as far, as a unit is two pixels.
    EXPECT_EQ(e->ressource[0].posx, 30);
    EXPECT_EQ(e->ressource[0].posy, 26);
}

TEST_F(kq_wbeditorscript, the_property_dialog_edits_the_window)
{
    int n = mainitem(1, 0, 4);
    // Two check boxes, the first for the header and the other for the locked y position. Together
    // they make 1 | 4 = 5.
    n = press(n, 300, 97, 2, 14);
    n = press(n, 300, 97, 2, 34);
    closebox(n, 300, 97);
    frames(1);
    EXPECT_EQ(e->flag, kq_wbwindow_flagnoheader | kq_wbwindow_flaglockposy);
    // The window built next shows them.
    kq_wbeditor_display(e);
    EXPECT_EQ(e->window->flags, kq_wbwindow_flagnoheader | kq_wbwindow_flaglockposy);
    // "New" brings the start state back.
    put(e, kq_wbressource_text, 1, 1, "t");
    kq_str_copy(e->windowname, "w");
    // Row 0 acts without a question, so no dialog has to be answered.
    mainitem(1, 0, 0);
    frames(1);
    EXPECT_EQ(e->flag, 0);
    EXPECT_EQ(e->nbressource, 0);
    EXPECT_STREQ(e->windowname, "");
    EXPECT_EQ(e->sizex, 256);
    EXPECT_EQ(e->sizey, 128);
}

TEST_F(kq_wbeditorscript, the_two_menu_sets)
{
    // Title and rows as one list, so that a failure shows the whole menu. Row r of the helpers is
    // entry r + 1 here, and the dashes are a row like the others.
    const auto items = [](const kq_twinboxmenucell &m) {
        std::vector<std::string> v{m.name};
        for (int k = 0; k < m.nbitem; k++)
            v.push_back(m.item[k]);
        return v;
    };
    ASSERT_EQ(e->mainmenu->nbmenu, 2);
    EXPECT_EQ(items(e->mainmenu->menu[0]),
              (std::vector<std::string>{"File", "New", "Load", "Save", "Save as", "Property", "Move all", "Test",
                                        "----------------", "Exit"}));
    EXPECT_EQ(items(e->mainmenu->menu[1]), (std::vector<std::string>{"Plugin", "Load", "Close", "Launch"}));
    ASSERT_EQ(e->controlmenu->nbmenu, 1);
    EXPECT_EQ(items(e->controlmenu->menu[0]),
              (std::vector<std::string>{"Resource", "Create", "Delete", "Select & delet", "Move", "Select & move",
                                        "Copy", "Select & copy", "Property"}));
}

TEST_F(kq_wbeditorscript, test_runs_the_built_window_until_it_is_closed)
{
    put(e, kq_wbressource_checkbox, 10, 10, "c");
    kq_str_copy(e->ressource[0].field[kq_wbeditor_mask], "1");
    int n = mainitem(1, 0, 6);
    // A click on the check box inside the test sets the bound cell.
    n = press(n, 256, 128, 10, 10);
    closebox(n, 256, 128);
    // A single editor frame covers the test run from its opening to the click on its close box.
    frames(1);
    EXPECT_EQ(e->value, 1);
    ASSERT_EQ(e->nbressource, 1);
    EXPECT_EQ(e->ressource[0].posx, 10);
    // The next rebuild resets the cells.
    kq_wbeditor_display(e);
    EXPECT_EQ(e->value, 0);
}

TEST_F(kq_wbeditorscript, escape_ends_the_test_run_after_a_press)
{
    constexpr int hostescape = 41;
    int n = mainitem(1, 0, 6);
    // Escape typed in the frame of a press inside the client that no
    // control takes.
    host->key(n + 3, hostescape, true);
    host->key(n + 4, hostescape, false);
    // The press falls into frame n + 3, the same as the key. The window has no controls, so unit
    // (200, 100) is empty client.
    press(n + 3, 256, 128, 200, 100);
    frames(1);
    EXPECT_EQ(e->nbressource, 0);
}

TEST_F(kq_wbeditorscript, a_type_chosen_in_the_dialog_is_tidied_the_next_frame)
{
    int n = control(1, 10, 10, opcreate);
    n = press(n, 300, 242, 2, 2);
    n = selectrow(n, kq_wbressource_checkbox);
    closebox(n, 300, 242);
    frames(1);
    ASSERT_EQ(e->nbressource, 1);
    // The reference stays good over the frames below because no description is added or removed.
    const kq_twbeditorressource &r = e->ressource[0];
    EXPECT_EQ(r.type, kq_wbressource_checkbox);
    // The dialog stored just the type. The defaults are still missing when its frame returns.
    EXPECT_STREQ(r.field[kq_wbeditor_mask], "");
    click(1, 630, 470);
    frames(1);
    const std::vector<std::string> check{"Name", "Text", "0", "0", "&value"};
    const int fields[] = {kq_wbeditor_name, kq_wbeditor_text, kq_wbeditor_mask, kq_wbeditor_comp, kq_wbeditor_long};
    for (int k = 0; k < 5; k++)
        EXPECT_EQ(r.field[fields[k]], check[k]) << k;
    // Then a line: the text stays, mask, comp and long go, the length comes.
    const kq_thandle h = handle(e, 0);
    n = click(1, h.x + 2, h.y + 2, right);
    n = row(n, h.x + 2, h.y + 2, opproperty);
    n = press(n, 300, 242, 2, 2);
    n = selectrow(n, kq_wbressource_line);
    n = closebox(n, 300, 242);
    click(n, 630, 470);
    // The dialog runs in the first frame and the tidying for the new type in the second.
    frames(2);
    EXPECT_EQ(r.type, kq_wbressource_line);
    EXPECT_STREQ(r.field[kq_wbeditor_text], "Text");
    EXPECT_STREQ(r.field[kq_wbeditor_mask], "");
    EXPECT_STREQ(r.field[kq_wbeditor_comp], "");
    EXPECT_STREQ(r.field[kq_wbeditor_long], "");
    EXPECT_STREQ(r.field[kq_wbeditor_sizex], "64");
}

// The copies of the descriptions inside the band, last first, move by the
// mouse's movement until a press; "Move" makes one follow the pointer.
TEST_F(kq_wbeditorscript, select_and_copy_then_move)
{
    put(e, kq_wbressource_text, 10, 10, "a");
    put(e, kq_wbressource_text, 30, 10, "b");
    put(e, kq_wbressource_text, 10, 80, "c");
    const kq_thandle a = handle(e, 0), b = handle(e, 1);
    int n = click(1, a.x - 4, a.y - 4, right);
    n = row(n, a.x - 4, a.y - 4, opselectcopy);
    // Ends the band 20 pixels beyond b's corner, which takes in a and b, while c lies 70 units
    // further down.
    n = click(n + 2, b.x + 20, b.y + 20);
    // 6 pixels right and 4 down from where the band ended. The press that follows drops the copies
    // there.
    host->pointer(n, b.x + 26, b.y + 24);
    click(n + 3, b.x + 26, b.y + 24);
    frames(1);
    ASSERT_EQ(e->nbressource, 5);
    // b is copied before a, so its copy is appended at 3 and that of a at 4, and the indexes
    // become part of the names.
    EXPECT_STREQ(e->ressource[3].field[kq_wbeditor_name], "b3");
    EXPECT_STREQ(e->ressource[4].field[kq_wbeditor_name], "a4");
    // The same pixel-for-unit rule as when dragging: 30 + 6 = 36 and 10 + 4 = 14. The copy of a
    // ends at 10 + 6 = 16, and the original stays at 10.
    EXPECT_EQ(e->ressource[3].posx, 36);
    EXPECT_EQ(e->ressource[3].posy, 14);
    EXPECT_EQ(e->ressource[4].posx, 16);
    EXPECT_EQ(e->ressource[4].posy, 14);
    EXPECT_EQ(e->ressource[0].posx, 10);
    const kq_thandle c = handle(e, 2);
    n = click(1, c.x + 2, c.y + 2, right);
    n = row(n, c.x + 2, c.y + 2, opmove);
    const int px = clientx(120) + 4, py = clienty(90) + 4;
    // A moved control, unlike the selected copies, is centred under the pointer, so the 4 pixels
    // added above drop out and it lands at exactly (120, 90).
    host->pointer(n, px, py);
    click(n + 3, px, py);
    frames(1);
    EXPECT_EQ(e->ressource[2].posx, 120);
    EXPECT_EQ(e->ressource[2].posy, 90);
}

namespace {

// At namespace scope because the commands are lambdas without captures, which cannot reach a
// test's local variables.
int wbpluginruns[3] = {};

} // namespace

TEST_F(kq_wbeditorscript, the_plugin_items_run_the_applications_commands)
{
    kq_winbox_setplugin([] { return ++wbpluginruns[0]; }, [] { return ++wbpluginruns[1]; },
                        [] { return ++wbpluginruns[2]; }, nullptr);
    // The rows "Load", "Close" and "Launch" belong to the first three arguments in that order.
    // After row 1 the counts must be 1, 1, 0: a row runs its own command once and no other.
    for (int row = 0; row < 3; row++) {
        mainitem(1, 1, row);
        frames(1);
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(wbpluginruns[k], k <= row ? 1 : 0) << row << " " << k;
    }
    // Unhooks the commands again, so that tests which run later in this process do not call them.
    kq_winbox_setplugin(nullptr, nullptr, nullptr, nullptr);
}
