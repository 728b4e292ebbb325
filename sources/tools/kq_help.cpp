// The help document generator and the help browser.
#include "kq_help.h"

#include <cstring>
#include <string>

#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_file.h"
#include "kq_filevirtual.h"
#include "kq_help_bind.h"
#include "kq_mem.h"
#include "kq_packfile.h"
#include "kq_stringarray.h"
#include "kq_texteditor.h"
#include "kq_tolvenar.h"
#include "kq_version.h"
#include "kq_winbox.h"
#include "kq_zovcall.h"
#include "kq_zovfileline.h"
#include "kq_zovtools.h"

// One record holds the state of all three writers: flag tells which of text, etxt and HTML are
// open, and each has its own output, line and page counters and index list. A title or styled line
// goes to every format that is open, so one run of calls can fill three documents. Titles are
// gathered in the index lists and used when a format is closed. Colours and tags are not reset by
// opening, so they carry over to the next document.
kq_thelp ptr_thelp = {};

// The user type list, packed by the build from data/help/; weak, so that a
// binary without it colours no user type.
extern const uint8_t kq_help_usertypepack[] __attribute__((weak));
// Weak like the data itself: without the list the symbol has address null, so its address must be
// tested before its value is read, as loadusertypes does.
extern const int kq_help_usertypepacksize __attribute__((weak));

namespace {

constexpr int kq_help_maxtext = kq_help_textsize - 1;
constexpr int kq_help_titleindent = 20;
constexpr int kq_help_ruleline = 254;  // "=" of a horizontal rule in text and etxt
constexpr int kq_help_htmlrule = 80;   // "=" of a coloured rule in HTML
constexpr int kq_help_textwidth = 67;  // text and etxt index entries' dots end here
constexpr int kq_help_htmlwidth = 64;  // level 0; two fewer for each level down
constexpr int kq_help_breakrow = 160;  // a blank or comma past this breaks the HTML line
constexpr int kq_help_picturerow = 12; // pixels of one etxt text line
constexpr int kq_help_picturelines = 10;
constexpr const char *kq_help_usertypepackname = "tolvenar_usertype.pak";
constexpr const char *kq_help_usertypetextname = "tolvenar_usertype.txt";
constexpr const char *kq_help_indexrule = "==============";
constexpr const char *kq_help_indextitle = "Document index";
constexpr const char *kq_help_blue = "<font size=\"3\" color=\"#0000ff\">";
constexpr const char *kq_help_red = "<font size=\"3\" color=\"#ff0000\">";
constexpr const char *kq_help_teal = "<font size=\"3\" color=\"#008080\">";
constexpr const char *kq_help_green = "<font size=\"3\" color=\"#008000\">";
constexpr const char *kq_help_fontend = "</font>";
constexpr const char *kq_help_indent8 = "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;";

// A short name for the shared record, not a copy: whatever is written through h is seen by every
// user of ptr_thelp.
kq_thelp &h = ptr_thelp;

// Every text is used as its 512-byte copy would hold it.
std::string cut(const char *text)
{
    // Null becomes an empty text, so the callers need no test of their own. Longer texts lose what
    // follows their first 511 characters.
    if (text == nullptr)
        return {};
    return std::string(text, strnlen(text, kq_help_maxtext));
}

// The field must have room for kq_help_textsize bytes: cut leaves at most one less than that, and
// the terminator takes the last. Null stores an empty text, which is how a setting is switched
// off.
void store(char *field, const char *text)
{
    const std::string t = cut(text);
    std::memcpy(field, t.c_str(), t.size() + 1);
}

// A colour counts as not given only when its first number is the unset mark and red, green and
// blue are all zero. The mark together with any other red, green or blue is therefore a real
// colour.
bool isunset(const int32_t *c)
{
    return c[0] == kq_help_unset[0] && c[1] == 0 && c[2] == 0 && c[3] == 0;
}

void setcolor(int32_t *c, int a, int r, int g, int b)
{
    c[0] = a;
    c[1] = r;
    c[2] = g;
    c[3] = b;
}

// The argument colour when given, else the style's.
const int32_t *choose(const int32_t *argument, const int32_t *style)
{
    // Returns one of the two pointers without copying, so the result is valid only as long as the
    // array it came from.
    return isunset(argument) ? style : argument;
}

std::string hex(const int32_t *c)
{
    char out[8];
    kq_help_colortohex(c, out);
    return out;
}

std::string repeat(char c, int n)
{
    return std::string(static_cast<size_t>(n > 0 ? n : 0), c);
}

std::string upto511(std::string s)
{
    if (s.size() > static_cast<size_t>(kq_help_maxtext))
        s.resize(kq_help_maxtext);
    return s;
}

// A line style's step of a line counter: past 63 the page turns.
void advance(int32_t &line, int32_t &page)
{
    // A line counter at 63 goes to 64, which is past the mask, so it becomes 0 and the page goes
    // up by one. Titles add their lines without this step, so a turn they cause waits for the next
    // styled line: 62 plus 4 gives 66, and that line makes it 67, then 3 on the next page.
    line++;
    if (line > kq_help_pagemask) {
        line &= kq_help_pagemask;
        page++;
    }
}

// ---- index entries ----

// Lead (indent or level digit), the text, " .", dots while the part from
// skip on is shorter than width, ". " and the page; cut at 511.
std::string entry(const std::string &lead, const std::string &text, size_t skip, int width, int page)
{
    // With lead "0", text "Intro", skip 1, width 64 and page 3, the start "0Intro ." is 8 long and
    // counts as 7, so 57 dots are added, and ". 3" then gives 68 characters. The skipped character
    // is the level digit, which is not shown in the HTML index. A text longer than the width
    // simply gets no extra dots.
    std::string s = lead + text + " .";
    while (s.size() - skip < static_cast<size_t>(width))
        s += '.';
    s += ". " + std::to_string(page);
    return upto511(s);
}

void append(kq_thelpentry *&list, int32_t &count, const std::string &text)
{
    // Grows the list by one entry per call. If memory runs out, the old list and its count stay
    // valid and only the new entry is dropped.
    auto *grown = static_cast<kq_thelpentry *>(
        kq_mem_realloc(list, static_cast<unsigned>((count + 1) * static_cast<int>(sizeof(kq_thelpentry)))));
    if (grown == nullptr)
        return;
    list = grown;
    store(list[count], text.c_str());
    count++;
}

void release(kq_thelpentry *&list, int32_t &count)
{
    // Pointer and count are reset together, so the list is empty rather than dangling and append
    // can start it again.
    kq_mem_dealloc(list);
    list = nullptr;
    count = 0;
}

void releaselines()
{
    kq_mem_dealloc(h.htmletxtline);
    h.htmletxtline = nullptr;
    h.htmlnbetxtline = 0;
}

// Records the etxt line at which a title starts. writecontent pairs these numbers with the HTML
// index by position, so they match as long as both formats were open for the same titles.
void appendline(int32_t value)
{
    auto *grown = static_cast<int32_t *>(
        kq_mem_realloc(h.htmletxtline, static_cast<unsigned>((h.htmlnbetxtline + 1) * 4)));
    if (grown == nullptr)
        return;
    h.htmletxtline = grown;
    h.htmletxtline[h.htmlnbetxtline++] = value;
}

// ---- plain text ----

void textwrite(const std::string &s)
{
    kq_file_write(h.texthandle, s.data(), static_cast<int>(s.size()));
}

bool textopen()
{
    return (h.flag & kq_help_flagtext) != 0;
}

bool etxtopen()
{
    // The flag alone is not enough here: kq_help_etxtopen sets it even when no editor document
    // could be made, and the writers need the document.
    return (h.flag & kq_help_flagetxt) != 0 && h.etxtdoc != nullptr;
}

bool htmlopen()
{
    return (h.flag & kq_help_flaghtml) != 0;
}

// ---- etxt ----

void etxtinsert(const std::string &text, int color, int bitmap)
{
    const std::string t = upto511(text);
    // Inserting at the current line count appends to the end. etxtnbline starts at 1 on opening
    // and is stepped here, so before a call it is the number, from 1, of the line about to be
    // added.
    kq_winbox_texteditorinsertline(h.etxtdoc, t.c_str(), color, bitmap, kq_winbox_texteditorgetnbline(h.etxtdoc));
    h.etxtnbline++;
}

// One line of 511 blanks carrying the picture, then rows more; the counter
// moves by all of them.
void etxtpicture(int bitmap, int sizey)
{
    // A picture 100 pixels high gives 8 rows, so with the line that carries it 9 lines of 12
    // pixels, 108 in all, are set aside. Rounding down is enough because of that first line, and
    // the text that follows starts below the picture.
    const int rows = sizey / kq_help_picturerow;
    const std::string blank = repeat(' ', kq_help_maxtext);
    etxtinsert(blank, -1, bitmap);
    for (int i = 0; i < rows; i++)
        etxtinsert(blank, -1, -1);
    h.etxtline += rows + 1;
}

// The picture crunch rule of horizontal-line and etxt pictures.
void crunchpicture(kq_tbitmap *picture)
{
    // Levels below 6 are passed on as the crunch kind itself. From 6 up the kqtc kind is used,
    // with its own setting made just before.
    if (h.etxtcrunch < 6) {
        kq_bitmap_crunch(picture, h.etxtcrunch);
        return;
    }
    kq_bitmap_setcrunchtc(8);
    kq_bitmap_crunch(picture, kq_bitmap_crunchkqtc);
}

kq_tbitmap *loadpicture(const char *name)
{
    std::string path = h.etxtbitmapdir;
    // Adds the slash only when the folder lacks one, and with no folder the name is used as it is.
    // The joined path is cut at 511 characters. Returns null when the picture does not load,
    // otherwise a crunched bitmap that the caller must pass on or free.
    if (!path.empty() && path.back() != '/')
        path += '/';
    path = upto511(path + cut(name));
    kq_tbitmap *picture = kq_bitmap_loadall(path.c_str());
    if (picture != nullptr)
        crunchpicture(picture);
    return picture;
}

// ---- HTML ----

void htmlwrite(const std::string &s)
{
    kq_file_write(h.htmlhandle, s.data(), static_cast<int>(s.size()));
}

// Null means the character can be written as it stands. The blank is included so that runs of
// blanks keep their width in HTML.
const char *escape(char c)
{
    switch (c) {
    case ' ':
        return "&nbsp;";
    case '&':
        return "&amp;";
    case ';':
        return "&#59;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    default:
        return nullptr;
    }
}

void escaped(std::string &out, char c)
{
    const char *e = escape(c);
    if (e != nullptr)
        out += e;
    else
        out += c;
}

std::string escapedtext(const std::string &t)
{
    std::string out;
    for (char c : t)
        escaped(out, c);
    return out;
}

// Plain ASCII only, whatever the locale, so accented bytes count as punctuation in writer and get
// its font.
bool isalnum(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Digits are not word characters, so coloured splits "vec3" into the word "vec" and a red "3", and
// the type list is asked for "vec" alone.
bool isword(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// A break after a blank or comma written at row 160 or more; else the row
// moves on.
void breakrule(std::string &out, int &row, char c)
{
    // The row is the count before this character, so on the first line the 161st character is the
    // earliest that can break. After a break the row restarts at 1. The character itself has
    // already been written, so the break follows it.
    if ((c == ' ' || c == ',') && row >= kq_help_breakrow) {
        out += "<br/>";
        row = 1;
        return;
    }
    row++;
}

// The text writer; with a font, every character but letters and digits
// goes inside it.
std::string writer(const std::string &t, const char *punctuation)
{
    // Text is escaped character by character and the row counts source characters, not the longer
    // HTML they become, so "&nbsp;" moves it by one.
    std::string out;
    int row = 0;
    for (char c : t) {
        if (punctuation != nullptr && !isalnum(c)) {
            out += punctuation;
            escaped(out, c);
            out += kq_help_fontend;
        }
        else
            escaped(out, c);
        breakrule(out, row, c);
    }
    return out;
}

std::string bluefont(int size)
{
    return "<font size=\"" + std::to_string(size) + "\" color=\"#0000ff\">";
}

bool usertype(const std::string &word)
{
    // The list exists only while an HTML page is open. Without one no word counts as a user type.
    return h.htmlusertype != nullptr && kq_stringarray_getstringindexcase(h.htmlusertype, word.c_str()) >= 0;
}

// Code colouring: one token at a time, the row counting tokens.
std::string coloured(const std::string &t)
{
    // The order of the tests decides the colour: characters that need escaping come first, then
    // digits, words, quoted strings and comments, and whatever is left is blue. Each branch moves
    // i past its token, so the loop ends. Nothing is remembered between calls, so each line is
    // coloured on its own.
    std::string out;
    int row = 0;
    const size_t n = t.size();
    size_t i = 0;
    while (i < n) {
        const char c = t[i];
        if (escape(c) != nullptr) {
            out += kq_help_blue;
            escaped(out, c);
            out += kq_help_fontend;
            i++;
            if (c == ' ')
                breakrule(out, row, c);
            else
                row++;
            continue;
        }
        if (c >= '0' && c <= '9') {
            out += std::string(kq_help_red) + c + kq_help_fontend;
            i++;
            row++;
            continue;
        }
        if (isword(c)) {
            size_t e = i;
            while (e < n && isword(t[e]))
                e++;
            const std::string word = t.substr(i, e - i);
            out += usertype(word) ? std::string(kq_help_blue) + word + kq_help_fontend : word;
            i = e;
            row++;
            continue;
        }
        if (c == '"' || c == '\'') {
            // A string runs to the next quote of the same kind, or to the end of the text if there
            // is none. The "+ 1" takes in the closing quote.
            size_t e = t.find(c, i + 1);
            e = e == std::string::npos ? n : e + 1;
            out += kq_help_teal + escapedtext(t.substr(i, e - i)) + kq_help_fontend;
            i = e;
            row++;
            continue;
        }
        if (c == '/' && i + 1 < n && (t[i + 1] == '/' || t[i + 1] == '*')) {
            size_t e = n;
            if (t[i + 1] == '*') {
                const size_t close = t.find("*/", i + 1);
                e = close == std::string::npos ? n : close + 2;
            }
            out += kq_help_green + escapedtext(t.substr(i, e - i)) + kq_help_fontend;
            i = e;
            row++;
            continue;
        }
        out += std::string(kq_help_blue) + c + kq_help_fontend;
        i++;
        if (c == ',')
            breakrule(out, row, c);
        else
            row++;
    }
    return out;
}

// ---- styles and titles ----

enum kq_thelpkind { kq_help_kindprint, kq_help_kindcomnt, kq_help_kindcodes, kq_help_kindwarng };

// Writes one line of the print, comment, code or warning style to each open format. The colour is
// the argument's if given, else the style's. In HTML a style with a begin tag of its own replaces
// the default indent, font and closing tags, and also turns automatic colouring off.
void line(kq_thelpkind kind, kq_thelpstyle &style, const char *text, int a, int r, int g, int b)
{
    const std::string t = cut(text);
    int32_t argument[4];
    setcolor(argument, a, r, g, b);
    const int32_t *effective = choose(argument, style.color);
    if (textopen()) {
        textwrite("    " + t + "\n");
        advance(h.textline, h.textpage);
    }
    if (etxtopen()) {
        int color = kq_help_colorto565(effective);
        // Only the print style passes -1 instead of a converted colour when neither the call nor
        // the style gives one. The others convert whatever the style holds.
        if (kind == kq_help_kindprint && isunset(effective))
            color = -1;
        etxtinsert(t, color, -1);
        advance(h.etxtline, h.etxtpage);
    }
    if (!htmlopen())
        return;
    const bool own = style.htmltagbegin[0] == 0;
    const std::string font = "<font size=\"3\" color=\"#" + hex(effective) + "\">";
    bool colouring = false;
    std::string prefix, suffix;
    switch (kind) {
    case kq_help_kindprint:
        // Automatic colouring applies only when no colour was given: in print it turns everything
        // but letters and digits blue, in code it runs the token colouring. Comments and warnings
        // keep one colour.
        colouring = isunset(effective);
        prefix = std::string(kq_help_indent8) + (colouring ? "<font size=\"3\">" : font);
        suffix = kq_help_fontend;
        break;
    case kq_help_kindcomnt:
        prefix = kq_help_indent8 + font + "<i>";
        suffix = "</i></font>";
        break;
    case kq_help_kindwarng:
        prefix = kq_help_indent8 + font;
        suffix = kq_help_fontend;
        break;
    case kq_help_kindcodes:
        colouring = isunset(effective);
        prefix = std::string(kq_help_indent8) + "<tt>" + font;
        suffix = "</font></tt>\n";
        break;
    }
    colouring = colouring && own;
    if (own)
        htmlwrite(prefix);
    advance(h.htmlline, h.htmlpage);
    std::string body = style.htmltagbegin;
    if (kind == kq_help_kindcodes)
        body += colouring ? coloured(t) : writer(t, nullptr);
    else
        body += writer(t, colouring ? kq_help_blue : nullptr);
    // The end tag is written whenever it is set, even if the begin tag is empty and the default
    // markup surrounds the line.
    body += style.htmltagend;
    htmlwrite(body);
    if (own)
        htmlwrite(suffix);
    htmlwrite("<br/>\n");
}

// What differs between the four title levels, indexed by level. The closer starts with the font's
// end tag because title opens the font after the opener, so the two must be changed together.
struct kq_thelptitle {
    kq_thelpstyle *style;
    // Equals the lines really written: three at level 0, a blank line and three at level 1, a
    // blank line and two at levels 2 and 3.
    int textlines; // lines the text and etxt counters move by
    const char *opener;
    int fontsize;
    const char *closer;
};

const kq_thelptitle kq_help_titles[4] = {
    {&ptr_thelp.titl0, 3, "<h1><center><b><u>\n", 6, "</font></u></b></center></h1><br/>\n"},
    {&ptr_thelp.titl1, 4, "<h2><b><u>\n", 5, "</font></u></b></h2>\n"},
    {&ptr_thelp.titl2, 3, "<h3><b><u>\n", 4, "</font></u></b></h3>"},
    {&ptr_thelp.titl3, 3, "<h4><b><u>\n", 3, "</font></u></b></h4>"},
};

// The lines of a title as text and etxt write them: a blank line first
// (levels 1 to 3), then rules and the text.
struct kq_thelptitlelines {
    bool blank;
    std::string lines[3];
};

kq_thelptitlelines titlelines(int level, const std::string &t)
{
    // The rules are as long as the cut text, so "Guide" gets five characters. Level 0 is shifted
    // by 20 blanks in all three lines, and levels 2 and 3 have a rule below the text only.
    const int n = static_cast<int>(t.size());
    const std::string indent = repeat(' ', kq_help_titleindent);
    switch (level) {
    case 0:
        return {false, {indent + repeat('=', n), indent + t, indent + repeat('=', n)}};
    case 1:
        return {true, {repeat('=', n), t, repeat('=', n)}};
    case 2:
        return {true, {t, repeat('=', n), ""}};
    default:
        return {true, {t, repeat('-', n), ""}};
    }
}

// Adds a title to each open format and to that format's index. The entry is made before the line
// counter moves, so it carries the page on which the title starts. Each format keeps its own list
// because their page numbers differ.
void title(int level, const char *text, int a, int r, int g, int b)
{
    const kq_thelptitle &kind = kq_help_titles[level];
    kq_thelpstyle &style = *kind.style;
    const std::string t = cut(text);
    int32_t argument[4];
    setcolor(argument, a, r, g, b);
    const int32_t *effective = choose(argument, style.color);
    const kq_thelptitlelines tl = titlelines(level, t);
    // Levels 2 and 3 leave the third element of lines empty, and it must not be written as an
    // extra line.
    const int nblines = level == 0 || level == 1 ? 3 : 2;
    const std::string indent = repeat(' ', 2 * (level + 1));
    if (textopen()) {
        append(h.textindex, h.textnbindex, entry(indent, t, 0, kq_help_textwidth, h.textpage));
        std::string s = tl.blank ? "\n" : "";
        for (int i = 0; i < nblines; i++)
            s += tl.lines[i] + "\n";
        textwrite(s);
        h.textline += kind.textlines;
    }
    if (etxtopen()) {
        append(h.etxtindex, h.etxtnbindex, entry(indent, t, 0, kq_help_textwidth, h.etxtpage));
        // Must come before the inserts below, so that the number stored is that of the first line
        // belonging to this title, the blank one included.
        appendline(h.etxtnbline);
        const int color = kq_help_colorto565(effective);
        if (tl.blank)
            etxtinsert("", 0, -1);
        for (int i = 0; i < nblines; i++)
            etxtinsert(tl.lines[i], color, -1);
        h.etxtline += kind.textlines;
    }
    if (!htmlopen())
        return;
    const bool own = style.htmltagbegin[0] == 0;
    // The anchor's name is the index count before append raises it, so it equals the position of
    // the entry made below. kq_help_htmlclose links to that position, so moving append above this
    // line would make each link lead one title too far.
    htmlwrite("<br/><a name=\"" + std::to_string(h.htmlnbindex) + "\"></a>");
    const bool colouring = own && isunset(effective);
    if (own)
        htmlwrite(std::string(kind.opener) + "<font size=\"" + std::to_string(kind.fontsize) + "\" color=\"#" +
                  hex(effective) + "\">");
    // The width drops by two for each level because kq_help_htmlclose indents each level by two
    // more blanks: 2 plus 64 at level 0 and 8 plus 58 at level 3 both end at column 66.
    append(h.htmlindex, h.htmlnbindex,
           entry(std::to_string(level), t, 1, kq_help_htmlwidth - 2 * level, h.htmlpage));
    const std::string blue = bluefont(kind.fontsize);
    htmlwrite(style.htmltagbegin + writer(t, colouring ? blue.c_str() : nullptr) + style.htmltagend);
    if (own)
        htmlwrite(kind.closer);
    h.htmlline++;
}

// ---- the user type list ----

kq_tstringarray *loadusertypes()
{
    // Unpacks the built-in list through two temporary memory files, first the pack and then its
    // text, and adds each line that is not empty as a type name. Every step that fails returns the
    // list as it is, so the result may be empty, which only means that no type is coloured.
    kq_tstringarray *types = kq_stringarray_new();
    const int size = &kq_help_usertypepacksize != nullptr ? kq_help_usertypepacksize : 0;
    if (types == nullptr || kq_help_usertypepack == nullptr || size <= 0)
        return types;
    kq_filememory_directinstall(kq_help_usertypepackname, kq_help_usertypepack, size);
    void *buffer = nullptr;
    int n = 0;
    kq_packfile_load(kq_help_usertypepackname, nullptr, &buffer, &n, "");
    kq_filememory_uninstall(kq_help_usertypepackname);
    if (buffer == nullptr)
        return types;
    kq_filememory_directinstall(kq_help_usertypetextname, buffer, n);
    kq_mem_dealloc(buffer);
    kq_twbtexteditor *doc = kq_winbox_texteditorloadtxt(kq_help_usertypetextname);
    kq_filememory_uninstall(kq_help_usertypetextname);
    if (doc == nullptr)
        return types;
    const int lines = kq_winbox_texteditorgetnbline(doc);
    for (int i = 0; i < lines; i++) {
        char *text = nullptr;
        kq_winbox_texteditorgetline(doc, &text, nullptr, nullptr, i);
        if (text != nullptr && text[0] != 0)
            kq_stringarray_insertstring(types, text);
    }
    kq_winbox_texteditorfree(doc);
    return types;
}

// ---- the content file ----

// Each double quote doubled, which the tokenizer reads inside a string as
// one quote, and a line break made a blank: a title can neither break its
// line nor add statements.
std::string quoted(const std::string &t)
{
    // A title such as Say "hi" comes out as Say ""hi"", ready to stand between quotes in the
    // statement that writecontent builds.
    std::string out;
    for (char c : t) {
        out += c == '\n' || c == '\r' ? ' ' : c;
        if (c == '"')
            out += '"';
    }
    return out;
}

// The title of an HTML index entry: after the level digit, up to the blank
// before the run of dots that ends in ". " and the page.
std::string entrytitle(const char *e)
{
    // Undoes what entry built. In "1Intro ... 3" the last blank is at 10, k walks back over the
    // dots to 7, the blank at 6 confirms the pattern, and the 5 characters from 1 on give "Intro".
    // An entry that lost its tail to the 511 limit normally fails that check and is returned
    // whole, without its digit.
    const std::string s = e;
    const size_t page = s.rfind(' ');
    if (page == std::string::npos || page < 2)
        return s.size() > 1 ? s.substr(1) : std::string();
    size_t k = page;
    while (k > 1 && s[k - 1] == '.')
        k--;
    if (k < 2 || s[k - 1] != ' ')
        return s.substr(1);
    return s.substr(1, k - 2);
}

// Writes one kq_help_content statement per HTML title: the title, the document's title, the level
// digit, the anchor number and, when one was recorded, the etxt line. The first title of "Guide"
// could read kq_help_content "Intro","Guide",1,0,1. It needs the index and line lists, so
// kq_help_htmlclose calls it before releasing them.
void writecontent()
{
    int handle = -1;
    kq_file_openinmemory(h.htmlcontent, &handle, 0);
    if (handle < 0)
        return;
    kq_file_seek(handle, 0, 2);
    for (int i = 0; i < h.htmlnbindex; i++) {
        const char *e = h.htmlindex[i];
        std::string s = "  kq_help_content \"" + quoted(entrytitle(e)) + "\",\"" + quoted(h.htmltitle) + "\"," +
                        std::string(1, e[0]) + "," + std::to_string(i);
        if (i < h.htmlnbetxtline)
            s += "," + std::to_string(h.htmletxtline[i]);
        s += "\n";
        kq_file_write(handle, s.data(), static_cast<int>(s.size()));
    }
    kq_file_closeinmemory(handle);
}

void announce(const char *what, const char *name)
{
    const std::string s = std::string("Creating ") + what + " document:\"" + cut(name) + "\"...";
    kq_winbox_printconsol(s.c_str());
    kq_winbox_showconsol(-1, -1);
}

} // namespace

// Writes six digits and a terminator, so out needs at least 7 bytes. The first number of the
// colour is skipped and the others are masked to 8 bits: 255, 128, 0 gives "ff8000".
void kq_help_colortohex(const int32_t *color, char *out)
{
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 3; i++) {
        const int v = color[i + 1] & 0xff;
        out[2 * i] = digits[v >> 4];
        out[2 * i + 1] = digits[v & 15];
    }
    out[6] = 0;
}

// Packs five bits of red, six of green and five of blue by dropping the low bits: 255, 128, 0
// gives 0xf800 plus 0x0400, which is 0xfc00.
int kq_help_colorto565(const int32_t *color)
{
    return ((color[1] & 0xf8) << 8) | ((color[2] & 0xfc) << 3) | ((color[3] & 0xff) >> 3);
}

// ---- settings ----

void kq_help_setflagcreateindex()
{
    h.flag |= kq_help_flagindex;
}

void kq_help_resetflagcreateindex()
{
    h.flag &= ~kq_help_flagindex;
}

void kq_help_setbackgroundcolor(int a, int r, int g, int b)
{
    // Written into the body tag by kq_help_htmlopen, as is the print colour, so both must be set
    // before the page is opened to show there.
    setcolor(h.backgroundcolor, a, r, g, b);
}

void kq_help_setprintcolor(int a, int r, int g, int b)
{
    setcolor(h.print.color, a, r, g, b);
}

void kq_help_settitl0color(int a, int r, int g, int b)
{
    setcolor(h.titl0.color, a, r, g, b);
}

void kq_help_settitl1color(int a, int r, int g, int b)
{
    setcolor(h.titl1.color, a, r, g, b);
}

void kq_help_settitl2color(int a, int r, int g, int b)
{
    setcolor(h.titl2.color, a, r, g, b);
}

void kq_help_settitl3color(int a, int r, int g, int b)
{
    setcolor(h.titl3.color, a, r, g, b);
}

void kq_help_setindexcolor(int a, int r, int g, int b)
{
    setcolor(h.index.color, a, r, g, b);
}

void kq_help_setcomntcolor(int a, int r, int g, int b)
{
    setcolor(h.comnt.color, a, r, g, b);
}

void kq_help_setcodescolor(int a, int r, int g, int b)
{
    setcolor(h.codes.color, a, r, g, b);
}

void kq_help_setwarngcolor(int a, int r, int g, int b)
{
    setcolor(h.warng.color, a, r, g, b);
}

namespace {

// A begin tag that is not empty switches the default markup of a line or title style off. An empty
// or null one brings it back.
void settags(kq_thelpstyle &style, const char *begin, const char *end)
{
    store(style.htmltagbegin, begin);
    store(style.htmltagend, end);
}

} // namespace

void kq_help_setprinthtmltag(const char *begin, const char *end)
{
    settags(h.print, begin, end);
}

void kq_help_settitl0htmltag(const char *begin, const char *end)
{
    settags(h.titl0, begin, end);
}

void kq_help_settitl1htmltag(const char *begin, const char *end)
{
    settags(h.titl1, begin, end);
}

void kq_help_settitl2htmltag(const char *begin, const char *end)
{
    settags(h.titl2, begin, end);
}

void kq_help_settitl3htmltag(const char *begin, const char *end)
{
    settags(h.titl3, begin, end);
}

void kq_help_setindexhtmltag(const char *begin, const char *end)
{
    settags(h.index, begin, end);
}

void kq_help_setcomnthtmltag(const char *begin, const char *end)
{
    settags(h.comnt, begin, end);
}

void kq_help_setcodeshtmltag(const char *begin, const char *end)
{
    settags(h.codes, begin, end);
}

void kq_help_setwarnghtmltag(const char *begin, const char *end)
{
    settags(h.warng, begin, end);
}

void kq_help_sethlinecolor(const char *picture, int a, int r, int g, int b)
{
    // The picture is loaded right here, so the bitmap folder and the crunch level must be set
    // before this call. The name is kept as well, because the HTML page refers to the picture by
    // name. A null or empty name goes back to a drawn rule in the given colour.
    store(h.hlinepicture, picture);
    kq_bitmap_free(h.hlinebitmap);
    h.hlinebitmap = h.hlinepicture[0] != 0 ? loadpicture(h.hlinepicture) : nullptr;
    setcolor(h.hlinecolor, a, r, g, b);
}

void kq_help_setetxtcrunch(int level)
{
    // Used twice: for each picture when it is loaded, and for the whole document when it is
    // closed. A change therefore does not touch pictures already loaded.
    h.etxtcrunch = level;
}

void kq_help_setetxtbitmapdir(const char *dir)
{
    store(h.etxtbitmapdir, dir);
}

void kq_help_htmlsetcontent(const char *name)
{
    // Read when the HTML page is closed, so it may be set at any time before that. An empty name
    // means no content file.
    store(h.htmlcontent, name);
}

// ---- plain text ----

void kq_help_textopen(const char *name)
{
    // An open document is closed first, which writes its index and frees its handle for the new
    // one. Any file of the same name is deleted, so the text starts from nothing.
    if (textopen())
        kq_help_textclose();
    announce("text", name);
    const std::string n = cut(name);
    kq_file_kill(n.c_str());
    kq_file_openinmemory(n.c_str(), &h.texthandle, 0);
    h.flag |= kq_help_flagtext;
    h.textline = 1;
    h.textpage = 1;
    release(h.textindex, h.textnbindex);
}

void kq_help_textclose()
{
    if (!textopen())
        return;
    // The index stands at the end of the document because its entries are known only now. It must
    // be written before the list is released and the handle closed.
    std::string s = std::string(kq_help_indexrule) + "\n" + kq_help_indextitle + "\n" + kq_help_indexrule + "\n";
    for (int i = 0; i < h.textnbindex; i++)
        s += std::string(h.textindex[i]) + "\n";
    textwrite(s);
    release(h.textindex, h.textnbindex);
    kq_file_closeinmemory(h.texthandle);
    h.texthandle = 0;
    h.flag &= ~kq_help_flagtext;
}

// ---- etxt ----

void kq_help_etxtopen(const char *name)
{
    if ((h.flag & kq_help_flagetxt) != 0)
        kq_help_etxtclose();
    announce("etxt", name);
    // The name is kept because the document is built in the editor and saved under it only on
    // closing. The old file is deleted now all the same, so until then there is no file.
    store(h.etxtname, name);
    kq_file_kill(h.etxtname);
    h.flag |= kq_help_flagetxt;
    h.etxtline = 1;
    h.etxtnbline = 1;
    h.etxtpage = 1;
    release(h.etxtindex, h.etxtnbindex);
    h.etxtdoc = kq_winbox_texteditornew();
}

void kq_help_etxtclose()
{
    // Tests the flag and not etxtopen(), so that an opening that got no editor document is still
    // closed and its flag cleared.
    if ((h.flag & kq_help_flagetxt) == 0)
        return;
    if (h.etxtdoc != nullptr) {
        // The index takes the colour of the comment style, read at closing time, so a change made
        // after the last comment still affects it.
        const int color = kq_help_colorto565(h.comnt.color);
        etxtinsert(kq_help_indexrule, color, -1);
        etxtinsert(kq_help_indextitle, color, -1);
        etxtinsert(kq_help_indexrule, color, -1);
        for (int i = 0; i < h.etxtnbindex; i++)
            etxtinsert(h.etxtindex[i], color, -1);
    }
    release(h.etxtindex, h.etxtnbindex);
    if (h.etxtdoc != nullptr) {
        // Crunch, save and free must keep this order: the file gets the crunched document, and the
        // index lines have to be in it by now.
        kq_winbox_texteditorcrunch(h.etxtdoc, h.etxtcrunch);
        kq_winbox_texteditorsave(h.etxtdoc, h.etxtname);
        kq_winbox_texteditorfree(h.etxtdoc);
    }
    h.etxtdoc = nullptr;
    // Lines taken while the page is closed are never read: its next open
    // empties the list.
    if (!htmlopen())
        releaselines();
    // The rule's picture goes with the document, while its name stays for the HTML page. A later
    // etxt document draws a line of "=" until kq_help_sethlinecolor is called again.
    kq_bitmap_free(h.hlinebitmap);
    h.hlinebitmap = nullptr;
    h.flag &= ~kq_help_flagetxt;
}

// ---- HTML ----

void kq_help_htmlopen(const char *name, const char *title)
{
    // The previous page must be closed before the new title is stored: its content file is written
    // during that closing and uses h.htmltitle, so the other order would put the new title on the
    // old entries.
    if (htmlopen())
        kq_help_htmlclose();
    store(h.htmltitle, title);
    announce("html", name);
    const std::string n = cut(name);
    kq_file_kill(n.c_str());
    kq_file_openinmemory(n.c_str(), &h.htmlhandle, 0);
    h.flag |= kq_help_flaghtml;
    const char *heading = "{font-family:sans-serif;font-style:normal;font-weight:normal;text-align:left;"
                          "text-decoration:none;text-transform:none;margin-top:10px;margin-bottom:10px;"
                          "margin-left:10px;margin-right:10px}\n";
    std::string s = "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<html>\n<head>\n"
                    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">\n"
                    "<meta name=\"GENERATOR\" content=\"";
    s += kq_tolvenar_getname();
    s += "\">\n<title>";
    s += h.htmltitle[0] != 0 ? h.htmltitle : "Html4.01";
    s += "</title>\n<style type=\"text/css\">\n"
         "body,p{font-style:normal;font-weight:normal;text-align:left;text-decoration:none;text-transform:none;"
         "margin-top:10px;margin-bottom:10px;margin-left:10px;margin-right:10px}\n"
         "h1{font-family:sans-serif;font-style:normal;font-weight:normal;text-align:center;text-decoration:none;"
         "text-transform:none;margin-top:10px;margin-bottom:10px;margin-left:10px;margin-right:10px}\n";
    for (const char *tag : {"h2", "h3", "h4"})
        s += std::string(tag) + heading;
    s += "hr{border:2;height:3px;width:100%;}\n</style>\n</head>\n";
    s += "<body text=\"#" + hex(h.print.color) + "\" bgcolor=\"#" + hex(h.backgroundcolor) +
         "\" topmargin=\"4\" leftmargin=\"4\" link=\"#000000\" vlink=\"#000000\" alink=\"#000000\">\n";
    htmlwrite(s);
    h.htmlline = 1;
    h.htmlpage = 1;
    release(h.htmlindex, h.htmlnbindex);
    // Both lists are emptied together so that entry n of one and line n of the other start level
    // for this page.
    releaselines();
    kq_stringarray_free(h.htmlusertype);
    h.htmlusertype = loadusertypes();
}

void kq_help_htmlclose()
{
    if (!htmlopen())
        return;
    kq_stringarray_free(h.htmlusertype);
    h.htmlusertype = nullptr;
    // Done first, while the index, the etxt lines and the title are still those of this page.
    if (h.htmlcontent[0] != 0)
        writecontent();
    std::string s;
    if ((h.flag & kq_help_flagindex) != 0) {
        s += "<b><i><u><font size=\"4\" color=\"#" + hex(h.titl1.color) + "\">\n" + kq_help_indextitle +
             "\n</font></u></i></b><br/><tt>\n";
        for (int j = 0; j < h.htmlnbindex; j++) {
            const char *e = h.htmlindex[j];
            // The first character of an entry is its level digit. Anything outside 0 to 3 is
            // treated as level 0, so the indent stays between 2 and 8 blanks.
            const int level = e[0] >= '0' && e[0] <= '3' ? e[0] - '0' : 0;
            for (int k = 0; k < 2 * (level + 1); k++)
                s += "&nbsp;";
            s += "<a href=\"#" + std::to_string(j) + "\"><font size=\"3\" color=\"" + hex(h.index.color) + "\">" +
                 escapedtext(e[0] != 0 ? e + 1 : e) + "</font></a><br/>\n";
        }
    }
    s += "</tt><br/><br/><br/><br/>\n</html>\n";
    htmlwrite(s);
    release(h.htmlindex, h.htmlnbindex);
    releaselines();
    kq_file_closeinmemory(h.htmlhandle);
    h.htmlhandle = 0;
    h.flag &= ~kq_help_flaghtml;
}

void kq_help_phtml(const char *text)
{
    // The text goes out as raw HTML, neither escaped nor counted as a line, and the other two
    // formats do not get it.
    if (htmlopen())
        htmlwrite(cut(text) + "\n");
}

// ---- the document ----

void kq_help_titl0(const char *text, int a, int r, int g, int b)
{
    title(0, text, a, r, g, b);
}

void kq_help_titl1(const char *text, int a, int r, int g, int b)
{
    title(1, text, a, r, g, b);
}

void kq_help_titl2(const char *text, int a, int r, int g, int b)
{
    title(2, text, a, r, g, b);
}

void kq_help_titl3(const char *text, int a, int r, int g, int b)
{
    title(3, text, a, r, g, b);
}

void kq_help_print(const char *text, int a, int r, int g, int b)
{
    line(kq_help_kindprint, h.print, text, a, r, g, b);
}

void kq_help_comnt(const char *text, int a, int r, int g, int b)
{
    line(kq_help_kindcomnt, h.comnt, text, a, r, g, b);
}

void kq_help_codes(const char *text, int a, int r, int g, int b)
{
    line(kq_help_kindcodes, h.codes, text, a, r, g, b);
}

void kq_help_warng(const char *text, int a, int r, int g, int b)
{
    line(kq_help_kindwarng, h.warng, text, a, r, g, b);
}

// Draws a rule in each open format: "=" characters in text, the loaded picture or "=" in etxt, and
// in HTML the picture by name, a plain rule tag or coloured "=". A given colour thus changes the
// kind of HTML rule and not just its shade.
void kq_help_hline(int a, int r, int g, int b)
{
    int32_t argument[4];
    setcolor(argument, a, r, g, b);
    const int32_t *effective = choose(argument, h.hlinecolor);
    if (textopen())
        textwrite(repeat('=', kq_help_ruleline) + "\n");
    if (etxtopen()) {
        if (h.hlinebitmap != nullptr) {
            // Each rule inserts a copy, since the bitmap in h is used again for the next one and
            // is freed by kq_help_etxtclose. If the copy fails, index -1 goes in and the blank
            // lines are still added.
            kq_tbitmap *copy = kq_bitmap_copy(h.hlinebitmap);
            const int index = copy != nullptr ? kq_winbox_texteditorinsertbitmap(h.etxtdoc, copy) : -1;
            etxtpicture(index, h.hlinebitmap->sizey);
        }
        else {
            etxtinsert(repeat('=', kq_help_ruleline), kq_help_colorto565(effective), -1);
            h.etxtline++;
        }
    }
    if (!htmlopen())
        return;
    if (h.hlinepicture[0] != 0)
        htmlwrite(std::string("<center><img SRC=\"") + h.hlinepicture + "\" border=\"0\"></center><br/>\n");
    else if (isunset(effective))
        htmlwrite("<hr>");
    else
        htmlwrite("<font size=\"3\" color=\"#" + hex(effective) + "\">" + repeat('=', kq_help_htmlrule) +
                  "</font><br/>\n");
    h.htmlline++;
}

void kq_help_pictr(const char *name)
{
    const std::string n = cut(name);
    if (textopen())
        textwrite("[Picture=" + n + "]\n");
    if (etxtopen()) {
        kq_tbitmap *picture = loadpicture(n.c_str());
        if (picture != nullptr) {
            // The height is read before the bitmap is handed to the editor, as nothing here may
            // rely on it afterwards. In etxt a picture that does not load adds no lines, while
            // text and HTML still name it.
            const int sizey = picture->sizey;
            const int index = kq_winbox_texteditorinsertbitmap(h.etxtdoc, picture);
            etxtpicture(index, sizey);
        }
    }
    if (htmlopen()) {
        htmlwrite("<center><img SRC=\"" + n + "\" border=\"0\"></center><br/>\n");
        // The page's picture height is not looked up, so a fixed count of ten lines stands in for
        // it in the line counter.
        h.htmlline += kq_help_picturelines;
    }
}

// Puts a source file into the document by passing each line to kq_help_codes, so it reaches every
// open format with the code style's colouring. A missing or empty file, or one that cannot be
// opened, adds nothing.
void kq_help_ifile(const char *name, int a, int r, int g, int b)
{
    const std::string n = cut(name);
    const int size = kq_file_getsize(n.c_str());
    if (size <= 0)
        return;
    int handle = -1;
    kq_file_open(n.c_str(), &handle, 1);
    if (handle < 0)
        return;
    char text[kq_help_textsize];
    int position = 0;
    while (kq_zov_readrawline(handle, size, text, &position) == 0)
        kq_help_codes(text, a, r, g, b);
    kq_file_close(handle);
}

// ---- the browser ----

int kq_help_browse(const char *path)
{
    if (path == nullptr || kq_file_getsize(path) <= 0)
        return 0;
    kq_tfilevirtual *archive = kq_filevirtual_insert(path, 0, "", 0);
    if (archive == nullptr)
        return 0;
    // The script is read through the file layer: from the archive just mounted.
    void *buffer = nullptr;
    int size = 0;
    kq_packfile_load(kq_help_script, nullptr, &buffer, &size, "");
    kq_tzov *cls = nullptr;
    if (buffer != nullptr) {
        // The class loader reads by name, so the unpacked script is offered as a memory file under
        // the class name. That file is taken away before its buffer is freed, since the name must
        // not outlive the data.
        kq_filememory_directinstall(kq_help_class, buffer, size);
        cls = kq_zov_load(kq_help_class);
        kq_filememory_uninstall(kq_help_class);
        kq_mem_dealloc(buffer);
    }
    if (cls != nullptr)
        kq_zov_execute(cls, kq_zov_getlabeladress(cls, "main"), 0, 0.0f, nullptr);
    // Exactly the archive: a script may have mounted images of its own since.
    for (int i = kq_filevirtual_getnbfilevirtual() - 1; i >= 0; i--)
        if (kq_filevirtual_getindexedfilevirtual(i) == archive) {
            // The search by pointer also covers a script that has already removed the archive
            // itself: then nothing matches and it is not deleted twice. The loop stops here
            // because the list has just changed.
            kq_filevirtual_delete(archive);
            break;
        }
    if (cls != nullptr)
        kq_zov_freelink(cls);
    return 0;
}

namespace {

// The IDE's "Browse help" reaches the browser, and its import list this
// module's script functions, through these, lent when the program loads.
[[maybe_unused]] const bool kq_help_lent =
    (kq_tolvenar_sethelplend(kq_help_browse), kq_tolvenar_lendimport("help", kq_help_ginstall), true);

} // namespace
