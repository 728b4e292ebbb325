// The window editor's descriptions and their resource files.
#include "kq_wbeditor.h"

#include <cstring>
#include <initializer_list>
#include <iterator>

#include "kq_file.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_version.h"
#include "kq_winboxmenu.h"
#include "kq_winboxwindow.h"
#include "kq_zovfileline.h"
#include "kq_zovline.h"

namespace {

// ---- the fields each type uses ----

constexpr const char *kq_wbeditor_kept = nullptr;

// A field index paired with the text that kq_wbeditor_tidy writes into that field when it is
// empty. A kept value is a null pointer: the field counts as used, but an empty text in it stays
// empty.
struct kq_twbeditoruse {
    int field;
    const char *value; // the default, or kept
};

// The first nbuse entries of use are the fields of a type besides name and shortcut. The entries
// after them are zeroed, which reads as field 0, the name, with a kept value, so a loop has to
// stop at nbuse or the name would lose its default.
struct kq_twbeditortype {
    int nbuse;
    kq_twbeditoruse use[7];
};

constexpr kq_twbeditortype kq_wbeditor_check{
    4, {{kq_wbeditor_text, "Text"}, {kq_wbeditor_mask, "0"}, {kq_wbeditor_comp, "0"}, {kq_wbeditor_long, "&value"}}};
constexpr kq_twbeditortype kq_wbeditor_boxes{
    3, {{kq_wbeditor_text, kq_wbeditor_kept}, {kq_wbeditor_sizex, "64"}, {kq_wbeditor_sizey, "64"}}};
constexpr kq_twbeditortype kq_wbeditor_charinput{
    3, {{kq_wbeditor_text, kq_wbeditor_kept}, {kq_wbeditor_sizex, "64"}, {kq_wbeditor_char, "name"}}};
// Both scroller directions share this row. The length argument is the index of the one size field
// that is used, sizex for a horizontal scroller and sizey for a vertical one. The seven entries
// fill use completely, so an eighth needs a larger array.
constexpr kq_twbeditortype kq_wbeditor_scroller(int length)
{
    return {7,
            {{kq_wbeditor_text, kq_wbeditor_kept},
             {length, "0"},
             {kq_wbeditor_ptrmin, "&valuemin"},
             {kq_wbeditor_ptrmax, "&valuemax"},
             {kq_wbeditor_comp, "10 (fast)"},
             {kq_wbeditor_long, "&value"},
             {kq_wbeditor_inertia, "&inertia"}}};
}
constexpr kq_twbeditortype kq_wbeditor_range{4,
                                             {{kq_wbeditor_text, kq_wbeditor_kept},
                                              {kq_wbeditor_min, "0"},
                                              {kq_wbeditor_max, "7"},
                                              {kq_wbeditor_long, "&value"}}};

// Name ("Name") and shortcut ("0") are used by every type.
constexpr kq_twbeditortype kq_wbeditor_types[kq_wbressource_nbtype] = {
    {1, {{kq_wbeditor_text, "Text"}}},
    kq_wbeditor_check,
    kq_wbeditor_check,
    {4, {{kq_wbeditor_text, "Text"}, {kq_wbeditor_bitmap, "0"}, {kq_wbeditor_sizex, "0"}, {kq_wbeditor_sizey, "0"}}},
    {4,
     {{kq_wbeditor_text, kq_wbeditor_kept},
      {kq_wbeditor_bitmap, "0"},
      {kq_wbeditor_sizex, "16"},
      {kq_wbeditor_sizey, "16"}}},
    {5,
     {{kq_wbeditor_text, kq_wbeditor_kept},
      {kq_wbeditor_sizex, "5"},
      {kq_wbeditor_min, "0"},
      {kq_wbeditor_max, "65535"},
      {kq_wbeditor_long, "&value"}}},
    kq_wbeditor_charinput,
    {2, {{kq_wbeditor_text, kq_wbeditor_kept}, {kq_wbeditor_sizex, "64"}}},
    {5,
     {{kq_wbeditor_text, "Text"},
      {kq_wbeditor_alpha, "&alphavalue"},
      {kq_wbeditor_red, "&redvalue"},
      {kq_wbeditor_green, "&greenvalue"},
      {kq_wbeditor_blue, "&bluevalue"}}},
    kq_wbeditor_boxes,
    kq_wbeditor_boxes,
    kq_wbeditor_boxes,
    kq_wbeditor_boxes,
    kq_wbeditor_scroller(kq_wbeditor_sizex),
    kq_wbeditor_scroller(kq_wbeditor_sizey),
    {4,
     {{kq_wbeditor_text, kq_wbeditor_kept},
      {kq_wbeditor_bitmap, kq_wbeditor_kept},
      {kq_wbeditor_sizex, "0"},
      {kq_wbeditor_sizey, "0"}}},
    kq_wbeditor_charinput,
    kq_wbeditor_check,
    kq_wbeditor_check,
    kq_wbeditor_range,
    kq_wbeditor_range,
    {2, {{kq_wbeditor_text, kq_wbeditor_kept}, {kq_wbeditor_char, "listname"}}},
    {2, {{kq_wbeditor_text, kq_wbeditor_kept}, {kq_wbeditor_long, "0"}}},
};

// Guards the tables indexed by type. A file can hold any number as a type and such a description
// stays in the list, so code that reads kq_wbeditor_types or kq_wbeditor_creators has to ask here
// first.
bool kq_wbeditor_knowntype(int type)
{
    return type >= 0 && type < kq_wbressource_nbtype;
}

// ---- the source templates ----

// Argument codes besides the field indexes.
constexpr int kq_wbeditor_argx = -1;
constexpr int kq_wbeditor_argy = -2;
// Closes an argument list. Unfilled places of an arg array are zero, which is a valid field index,
// so without this mark the loop would go on and print the name. The codes are negative to stay
// apart from the field indexes, which start at 0.
constexpr int kq_wbeditor_argend = -3;

// The word completes the creator's function name in the generated sources, and arg lists what
// follows the name and text in the call, in the creator's own order. The two scrollers fill all
// ten places, end mark included, so a longer list needs a larger array.
struct kq_twbeditorcreator {
    const char *word;
    int arg[10];
};

constexpr int X = kq_wbeditor_argx, Y = kq_wbeditor_argy, E = kq_wbeditor_argend, S = kq_wbeditor_shortcut;
// Indexed by the type number, so the rows have to stay in step with kq_wbeditor_types. Each list
// closes with the shortcut and the end mark; the two bitmap buttons take their bitmap before the
// position.
constexpr kq_twbeditorcreator kq_wbeditor_creators[kq_wbressource_nbtype] = {
    {"text", {X, Y, S, E}},
    {"checkbox", {X, Y, kq_wbeditor_mask, kq_wbeditor_comp, kq_wbeditor_long, S, E}},
    {"invcheckbox", {X, Y, kq_wbeditor_mask, kq_wbeditor_comp, kq_wbeditor_long, S, E}},
    {"button", {kq_wbeditor_bitmap, X, Y, kq_wbeditor_sizex, kq_wbeditor_sizey, S, E}},
    {"invisiblebutton", {kq_wbeditor_bitmap, X, Y, kq_wbeditor_sizex, kq_wbeditor_sizey, S, E}},
    {"intinput", {X, Y, kq_wbeditor_sizex, kq_wbeditor_min, kq_wbeditor_max, kq_wbeditor_long, S, E}},
    {"charinput", {X, Y, kq_wbeditor_sizex, kq_wbeditor_char, S, E}},
    {"line", {X, Y, kq_wbeditor_sizex, S, E}},
    {"color", {X, Y, kq_wbeditor_alpha, kq_wbeditor_red, kq_wbeditor_green, kq_wbeditor_blue, S, E}},
    {"box", {X, Y, kq_wbeditor_sizex, kq_wbeditor_sizey, S, E}},
    {"blackbox", {X, Y, kq_wbeditor_sizex, kq_wbeditor_sizey, S, E}},
    {"whitebox", {X, Y, kq_wbeditor_sizex, kq_wbeditor_sizey, S, E}},
    {"groupbox", {X, Y, kq_wbeditor_sizex, kq_wbeditor_sizey, S, E}},
    {"hscroller",
     {X, Y, kq_wbeditor_sizex, kq_wbeditor_ptrmin, kq_wbeditor_ptrmax, kq_wbeditor_comp, kq_wbeditor_long,
      kq_wbeditor_inertia, S, E}},
    {"vscroller",
     {X, Y, kq_wbeditor_sizey, kq_wbeditor_ptrmin, kq_wbeditor_ptrmax, kq_wbeditor_comp, kq_wbeditor_long,
      kq_wbeditor_inertia, S, E}},
    {"simplebutton", {X, Y, kq_wbeditor_sizex, kq_wbeditor_sizey, S, E}},
    {"charpasswordinput", {X, Y, kq_wbeditor_sizex, kq_wbeditor_char, S, E}},
    {"togglebutton", {X, Y, kq_wbeditor_mask, kq_wbeditor_comp, kq_wbeditor_long, S, E}},
    {"invtogglebutton", {X, Y, kq_wbeditor_mask, kq_wbeditor_comp, kq_wbeditor_long, S, E}},
    {"slider", {X, Y, kq_wbeditor_min, kq_wbeditor_max, kq_wbeditor_long, S, E}},
    {"spinner", {X, Y, kq_wbeditor_min, kq_wbeditor_max, kq_wbeditor_long, S, E}},
    {"droplist", {X, Y, kq_wbeditor_char, S, E}},
    {"custombutton", {X, Y, kq_wbeditor_long, S, E}},
};

// The loader walks this table by index and the index decides where a value goes: 0 to 3 are named
// by the enum below, 4 to 7 are the four names and 8 is the count. An entry put in the middle
// shifts all of these.
constexpr const char *kq_wbeditor_header[] = {
    "wbeditor_start",         "wbeditor_sizex",    "wbeditor_sizey",      "wbeditor_flag",       "wbeditor_windowname",
    "wbeditor_ptrwindowname", "wbeditor_menuname", "wbeditor_bitmapname", "wbeditor_nbresource",
};
enum { kq_wbeditor_keystart, kq_wbeditor_keysizex, kq_wbeditor_keysizey, kq_wbeditor_keyflag };

// Opens a description. It also marks where the one before it ends when kq_wbeditor_find looks for
// a keyword that is absent.
constexpr const char *kq_wbeditor_keytype = "wbeditor_resourcetype";
constexpr const char *kq_wbeditor_keyend = "wbeditor_end";
constexpr const char *kq_wbeditor_keyposx = "wbeditor_resourceposx";
constexpr const char *kq_wbeditor_keyposy = "wbeditor_resourceposy";
// In the order of the field indexes, because the writer and the reader both use one k for the
// keyword and for r.field[k].
constexpr const char *kq_wbeditor_keytext[kq_wbeditor_nbtext] = {
    "wbeditor_resourcename",   "wbeditor_resourcetext",    "wbeditor_resourcebitmap",   "wbeditor_resourcesizex",
    "wbeditor_resourcesizey",  "wbeditor_resourcemin",     "wbeditor_resourcemax",      "wbeditor_resourceptrmin",
    "wbeditor_resourceptrmax", "wbeditor_resourcemask",    "wbeditor_resourcecomp",     "wbeditor_resourcelong",
    "wbeditor_resourcechar",   "wbeditor_resourceinertia", "wbeditor_resourcealpha",    "wbeditor_resourcered",
    "wbeditor_resourcegreen",  "wbeditor_resourceblue",    "wbeditor_resourceshortcut",
};

// ---- writing ----

struct kq_twbeditorout {
    // Borrowed: kq_wbeditor_savefile opens the handle and closes it after the last section.
    int handle;
    void put(const char *s) const { kq_file_write(handle, s, static_cast<int>(std::strlen(s))); }
    void put(int v) const
    {
        char n[kq_winbox_textmax];
        kq_str_inttodec(n, v);
        put(n);
    }
    void line(const char *s) const
    {
        put(s);
        put("\n");
    }
    // A text between quotes with its quotes doubled, which the field reader
    // takes back as one.
    void quoted(const char *s) const
    {
        put("\"");
        // Copies byte by byte so that a quote can become two. The text a"b is written as "a""b",
        // outer quotes included.
        for (const char *p = s; *p != 0; p++)
            kq_file_write(handle, *p == '"' ? "\"\"" : p, *p == '"' ? 2 : 1);
        put("\"");
    }
    // The sources take the texts as they stand.
    void raw(const char *s) const
    {
        put("\"");
        put(s);
        put("\"");
    }
};

void kq_wbeditor_comment(const kq_twbeditorout &o, const char *section)
{
    // The title starts with the comment opener and gets its closer from the text appended below,
    // so that its length covers the whole line.
    char title[kq_winbox_textmax] = "/* ";
    kq_str_append(title, section);
    kq_str_append(title, " - File generated by Tolvenar Kq */");
    const int n = kq_str_getsize(title);
    // The opener and closer with their spaces take six characters, so counting from 6 makes the
    // rule as wide as the title. For "C resource" the title has 48 characters and the rule 42
    // equals signs.
    o.put("/* ");
    for (int k = 6; k < n; k++)
        o.put("=");
    o.line(" */");
    o.line(title);
    o.put("/* ");
    for (int k = 6; k < n; k++)
        o.put("=");
    o.line(" */");
    o.line("");
}

void kq_wbeditor_number(const kq_twbeditorout &o, const char *keyword, int v)
{
    o.put(keyword);
    o.put("(");
    o.put(v);
    o.line(")");
}

void kq_wbeditor_textline(const kq_twbeditorout &o, const char *keyword, const char *text)
{
    o.put(keyword);
    o.put("(");
    o.quoted(text);
    o.line(")");
}

// Writes the only section that is read back. The lines follow the order of kq_wbeditor_header and
// kq_wbeditor_keytext, because the loader searches forward and does not return to a keyword that
// it has passed.
void kq_wbeditor_writedescription(const kq_twbeditorout &o, const kq_twbeditor *e)
{
    kq_wbeditor_comment(o, "Winbox resource");
    char version[kq_winbox_textmax];
    kq_str_inttohex(version, kq_tolvenar_getversion());
    // The version comes first because the loader needs it to know whether a flag line is to be
    // expected.
    o.put("wbeditor_start(");
    o.put(version);
    o.line(")");
    kq_wbeditor_number(o, "wbeditor_sizex", e->sizex);
    kq_wbeditor_number(o, "wbeditor_sizey", e->sizey);
    kq_wbeditor_number(o, "wbeditor_flag", e->flag);
    kq_wbeditor_textline(o, "wbeditor_windowname", e->windowname);
    kq_wbeditor_textline(o, "wbeditor_ptrwindowname", e->ptrwindowname);
    kq_wbeditor_textline(o, "wbeditor_menuname", e->menuname);
    kq_wbeditor_textline(o, "wbeditor_bitmapname", e->bitmapname);
    // The count precedes the descriptions, since the loader makes room for all of them before it
    // reads the first.
    kq_wbeditor_number(o, "wbeditor_nbresource", e->nbressource);
    o.line("");
    // Each description takes 22 lines, three numbers and 19 texts, with empty texts written too.
    // The loader relies on this when it limits the announced count by the file size.
    for (int i = 0; i < e->nbressource; i++) {
        const kq_twbeditorressource &r = e->ressource[i];
        kq_wbeditor_number(o, kq_wbeditor_keytype, r.type);
        kq_wbeditor_number(o, kq_wbeditor_keyposx, r.posx);
        kq_wbeditor_number(o, kq_wbeditor_keyposy, r.posy);
        for (int k = 0; k < kq_wbeditor_nbtext; k++)
            kq_wbeditor_textline(o, kq_wbeditor_keytext[k], r.field[k]);
        o.line("");
    }
    // Stops the search for a keyword missing from the last description; without it the search
    // would run on through the sources that follow.
    o.line("wbeditor_end()");
    o.line("");
}

// The argument list of a creation line, shared by both languages.
void kq_wbeditor_arguments(const kq_twbeditorout &o, const kq_twbeditorressource &r)
{
    // The type has to be a known one. The callers see to it: only the creation patterns contain
    // %A, and they are emitted after kq_wbeditor_knowntype.
    const int *arg = kq_wbeditor_creators[r.type].arg;
    // A line control at 3,4 with the texts "64" for size x and "0" for the shortcut gives
    // 3,4,64,0. Fields go out unquoted, so a text such as &value becomes an expression in the
    // generated source.
    for (int k = 0; arg[k] != kq_wbeditor_argend; k++) {
        if (k > 0)
            o.put(",");
        if (arg[k] == kq_wbeditor_argx)
            o.put(r.posx);
        else if (arg[k] == kq_wbeditor_argy)
            o.put(r.posy);
        else
            o.put(r.field[arg[k]]);
    }
}

// Texts shared by all lines of both sources. The pointers refer to the editor's own arrays or to a
// literal and are valid only while the editor lives; the flag expression is built, so it has its
// storage here.
struct kq_twbeditornames {
    const char *w, *m, *b, *m0;
    char f[kq_winbox_textmax];
};

// One line of a source template: %w, %m, %b, %0 and %f are the window,
// menu, bitmap, menu-or-null and flag names, %N the window's name quoted,
// %X and %Y its size, and for a control %C its creator word, %n and %T its
// name and text quoted and %A its argument list.
void kq_wbeditor_emit(const kq_twbeditorout &o, const char *pattern, const kq_twbeditor *e,
                      const kq_twbeditornames &n, const kq_twbeditorressource *r = nullptr)
{
    // Gathers literal characters so that they go out in one write rather than one by one. It is
    // flushed at one below its size, which leaves room for the terminator.
    char run[kq_winbox_textmax];
    int len = 0;
    const auto flush = [&] {
        run[len] = 0;
        o.put(run);
        len = 0;
    };
    for (const char *p = pattern; *p != 0; p++) {
        // A percent sign at the very end has no code letter after it and is copied as it stands.
        if (*p != '%' || p[1] == 0) {
            run[len++] = *p;
            if (len == kq_winbox_textmax - 1)
                flush();
            continue;
        }
        // The text gathered so far has to go out before the substitution, or the two would change
        // places in the file.
        flush();
        switch (*++p) {
        case 'w': o.put(n.w); break;
        case 'm': o.put(n.m); break;
        case 'b': o.put(n.b); break;
        case '0': o.put(n.m0); break;
        case 'f': o.put(n.f); break;
        case 'N': o.raw(e->windowname); break;
        case 'X': o.put(e->sizex); break;
        case 'Y': o.put(e->sizey); break;
        // This code and the next three read r, which is null for lines that belong to no control,
        // so they may appear only in the create and test patterns.
        case 'C': o.put(kq_wbeditor_creators[r->type].word); break;
        case 'n': o.raw(r->field[kq_wbeditor_name]); break;
        case 'T': o.raw(r->field[kq_wbeditor_text]); break;
        case 'A': kq_wbeditor_arguments(o, *r); break;
        // An unknown code is kept with its percent sign. The letter always fits, because the flush
        // above has just emptied the buffer.
        default: o.put("%"); run[len++] = *p; break;
        }
    }
    flush();
    // Ends every pattern, so an empty string in a template gives a blank line.
    o.put("\n");
}

// A source section: its header lines (the menu's only when the window has
// one), a creation line per known control, the loop's head, a test per
// control, and the end.
struct kq_twbeditortemplate {
    const char *section;
    // The arrays behind these lists live as long as the template object they initialise, and the
    // two templates are constants of the whole program.
    std::initializer_list<const char *> head;
    const char *menu; // inserted after the first head line
    const char *create;
    std::initializer_list<const char *> loop;
    // Emitted between loop and end, so these lines stand inside the loop that the first opens and
    // the second closes.
    std::initializer_list<const char *> test;
    std::initializer_list<const char *> end;
};

// The first head line has to be the window's declaration, because the menu's declaration is
// inserted after it. The calls use %0 rather than %m, so a window without a menu passes 0 and
// needs no variable.
const kq_twbeditortemplate kq_wbeditor_ctemplate = {
    "C resource",
    {"  kq_twbwindow *%w;", "  kq_tbitmap *%b;", "  kq_int x,y;", "",
     "  %b=kq_winbox_windowcreatebitmap(%N,%X,%Y,%0,kq_winbox_getcolor1(),kq_winbox_getcolor2(),"
     "kq_winbox_getcolor3());",
     "  %w=kq_winbox_windowcreate(%N,%b,%0,%f,-1,-1);", ""},
    "  kq_twinboxmenu *%m;",
    "  kq_winbox_windowcreate%Cressource(%w,%n,%T,%A);",
    {"", "  x=-1;", "  y=-1;", "  do", "  {", "    kq_keyboard_inkey();"},
    {"    if(kq_winbox_windowtestressource(%w,%n)!=0)", "    {", "    }"},
    {"    kq_winbox_windowdisplay(%w);", "  }while(kq_winbox_windowtest(%w,&x,&y)!=-1);", "",
     "  kq_winbox_windowkill(%w);", ""},
};

// Has the same parts in the same order as the C template, so kq_wbeditor_writesource needs no case
// for the language. Here the window is an object whose members are called, and the texts carry a
// string:: prefix.
const kq_twbeditortemplate kq_wbeditor_zovtemplate = {
    "Zov resource",
    {"  dim %w,kq_twbwindow:useclass %w,kq_winbox", "  dim %b,kq_tbitmap", "  dim x,y,int",
     "  %b=kq_winbox::windowcreatebitmap(string::%N,%X,%Y,%0,kq_winbox::getcolor1(),kq_winbox::getcolor2(),"
     "kq_winbox::getcolor3())",
     "  %w=kq_winbox::windowcreate(string::%N,%b,%0,%f,-1,-1)", ""},
    "  dim %m,kq_twinboxmenu",
    "  %w->windowcreate%Cressource(string::%n,string::%T,%A)",
    {"", "  x=-1", "  y=-1", "  do", "    kq_keyboard::inkey()"},
    {"    if(%w->windowtestressource(string::%n),!=,0)", "    endif"},
    {"    %w->windowdisplay()", "  loopwhile(%w->windowtest(x,y),!=,-1)", "", "  %w->windowkill()"},
};

void kq_wbeditor_writesource(const kq_twbeditorout &o, const kq_twbeditortemplate &t, const kq_twbeditor *e,
                             const kq_twbeditornames &n)
{
    kq_wbeditor_comment(o, t.section);
    bool first = true;
    for (const char *l : t.head) {
        kq_wbeditor_emit(o, l, e, n);
        if (first && e->menuname[0] != 0)
            kq_wbeditor_emit(o, t.menu, e, n);
        first = false;
    }
    // The creation pattern looks up the word and the arguments by type, so a type outside the
    // table has to be skipped here.
    for (int i = 0; i < e->nbressource; i++)
        if (kq_wbeditor_knowntype(e->ressource[i].type))
            kq_wbeditor_emit(o, t.create, e, n, &e->ressource[i]);
    for (const char *l : t.loop)
        kq_wbeditor_emit(o, l, e, n);
    // The test patterns use only the window and the control's name, no table row, so no check of
    // the type is needed to emit them.
    for (int i = 0; i < e->nbressource; i++)
        for (const char *l : t.test)
            kq_wbeditor_emit(o, l, e, n, &e->ressource[i]);
    for (const char *l : t.end)
        kq_wbeditor_emit(o, l, e, n);
}

// ---- reading ----

struct kq_twbeditorin {
    int handle;
    int size;
    // Where the next line is read from. kq_zov_readline moves it on, and kq_wbeditor_find sets it
    // back after a search that was given up.
    int position;
    // Set when no further line can be read and not reset, so that later searches fail at once.
    bool exhausted;
};

// Reads lines up to the one whose keyword is key, any case, into value.
// Inside a description a search that meets the next description or the
// end gives up and reads on from where it began, so that a missing keyword
// costs only its own field. False when not found.
bool kq_wbeditor_find(kq_twbeditorin &in, const char *key, char *value, bool indescription)
{
    char line[kq_winbox_textmax];
    char word[kq_winbox_textmax];
    // Kept for the return below. If a description lacks its y position, the search meets the next
    // type line and comes back here, just after the x position, and the texts that follow are
    // still found.
    const int start = in.position;
    while (!in.exhausted) {
        if (kq_zov_readline(in.handle, in.size, line, &in.position) != 0) {
            in.exhausted = true;
            return false;
        }
        if (kq_zov_getfield(word, line, 0) < 0)
            continue;
        if (kq_str_cmpcase(word, key) == 0) {
            kq_zov_getfield(value, line, 1);
            return true;
        }
        if (indescription &&
            (kq_str_cmpcase(word, kq_wbeditor_keytype) == 0 || kq_str_cmpcase(word, kq_wbeditor_keyend) == 0)) {
            in.position = start;
            return false;
        }
    }
    // Reached only when an earlier search had already used up the file.
    return false;
}

// Fills the zeroed descriptions that kq_wbeditor_readfile has appended. A keyword that is not
// found leaves its zero or empty text, and the same holds for all descriptions after the end of
// the file.
void kq_wbeditor_readdescriptions(kq_twbeditorin &in, kq_twbeditor *e)
{
    char value[kq_winbox_textmax];
    for (int i = 0; i < e->nbressource && !in.exhausted; i++) {
        kq_twbeditorressource &r = e->ressource[i];
        int32_t *numbers[] = {&r.type, &r.posx, &r.posy};
        const char *keys[] = {kq_wbeditor_keytype, kq_wbeditor_keyposx, kq_wbeditor_keyposy};
        // Only the search for the type, k of 0, may cross description borders, as it has to pass
        // whatever is left of the description before. The positions have to lie before the next
        // type line.
        for (int k = 0; k < 3; k++)
            if (kq_wbeditor_find(in, keys[k], value, k > 0))
                *numbers[k] = kq_str_dectoint(value);
        for (int k = 0; k < kq_wbeditor_nbtext; k++)
            if (kq_wbeditor_find(in, kq_wbeditor_keytext[k], value, true))
                kq_str_copy(r.field[k], value);
    }
}

void kq_wbeditor_readfile(kq_twbeditorin &in, kq_twbeditor *e)
{
    char value[kq_winbox_textmax];
    // Stays 0 until the start line is read; that line is the first entry of the table, so it is
    // set before the flag entry asks for it.
    int version = 0;
    char *names[] = {e->windowname, e->ptrwindowname, e->menuname, e->bitmapname};
    for (int k = 0; k < static_cast<int>(std::size(kq_wbeditor_header)); k++) {
        // Up to version 0x124F the flag is set to 0 without a search. These files have no such
        // line, and looking for it would read to the end of the file and lose the names and
        // descriptions behind it.
        if (k == kq_wbeditor_keyflag && version <= kq_wbeditor_lastversionwithoutflag) {
            e->flag = 0;
            continue;
        }
        // A missing header line has used up the file, so loading ends. Values already read stay in
        // the editor and the others keep what they had.
        if (!kq_wbeditor_find(in, kq_wbeditor_header[k], value, false))
            return;
        const int v = kq_str_dectoint(value);
        if (k == kq_wbeditor_keystart)
            version = v;
        else if (k == kq_wbeditor_keysizex || k == kq_wbeditor_keysizey)
            (k == kq_wbeditor_keysizex ? e->sizex : e->sizey) = v < kq_wbeditor_minsize ? kq_wbeditor_minsize : v;
        else if (k == kq_wbeditor_keyflag)
            e->flag = v;
        else if (k < 8)
            kq_str_copy(names[k - 4], value);
        else if (v > 0) {
            // A count is bounded by the lines the file can still hold.
            int n = v < in.size / kq_wbeditor_linesperressource ? v : in.size / kq_wbeditor_linesperressource;
            // A file of 44000 bytes that announces 9000 descriptions is cut to 44000 / 22 = 2000
            // above. This second limit takes effect only for larger files.
            n = n < kq_wbeditor_maxressource ? n : kq_wbeditor_maxressource;
            // When memory runs out the loop stops early. The editor's count then covers just the
            // entries that exist, and only these are filled.
            for (int i = 0; i < n; i++)
                if (kq_wbeditor_append(e, nullptr) < 0)
                    break;
            kq_wbeditor_readdescriptions(in, e);
        }
    }
}

} // namespace

// ---- descriptions ----

void kq_wbeditor_clear(kq_twbeditor *editor)
{
    if (editor == nullptr)
        return;
    editor->filename[0] = 0;
    editor->windowname[0] = 0;
    editor->ptrwindowname[0] = 0;
    editor->menuname[0] = 0;
    editor->bitmapname[0] = 0;
    editor->flag = 0;
    editor->sizex = kq_wbeditor_startsizex;
    editor->sizey = kq_wbeditor_startsizey;
    // Requires ressource to be null or an array owned by the editor, so a new editor has to be
    // zeroed before its first clear. The built window and the menus are left alone; the next
    // display replaces the window.
    kq_mem_dealloc(editor->ressource);
    editor->ressource = nullptr;
    editor->nbressource = 0;
}

int kq_wbeditor_append(kq_twbeditor *editor, const kq_twbeditorressource *copy)
{
    if (editor == nullptr)
        return -1;
    const unsigned bytes =
        static_cast<unsigned>(sizeof(kq_twbeditorressource)) * static_cast<unsigned>(editor->nbressource + 1);
    // The array may move, so pointers and references to its entries are no longer valid after an
    // append. The editor's pointer and count change only once it has grown.
    void *grown = kq_mem_realloc(editor->ressource, bytes);
    if (grown == nullptr)
        return -1;
    editor->ressource = static_cast<kq_twbeditorressource *>(grown);
    kq_twbeditorressource &r = editor->ressource[editor->nbressource];
    // The source must not lie in the editor's own array, which may have moved by now. Callers that
    // duplicate an entry copy it to a local variable first.
    if (copy != nullptr)
        std::memmove(&r, copy, sizeof r);
    else
        std::memset(&r, 0, sizeof r);
    // Returns the index of the new entry: with three descriptions before the call it gives 3 and
    // the count becomes 4.
    return editor->nbressource++;
}

void kq_wbeditor_delete(kq_twbeditor *editor, int index)
{
    // An index of -1 is accepted and does nothing, so the result of kq_wbeditor_hit can be passed
    // on unchecked.
    if (editor == nullptr || index < 0 || index >= editor->nbressource)
        return;
    // Closes the gap: removing index 1 of 4 moves two entries down. Indexes above the removed one
    // drop by one, so several deletions have to run from the highest index to the lowest.
    std::memmove(editor->ressource + index, editor->ressource + index + 1,
                 sizeof(kq_twbeditorressource) * static_cast<size_t>(editor->nbressource - index - 1));
    editor->nbressource--;
}

void kq_wbeditor_tidy(kq_twbeditorressource *ressource)
{
    if (ressource == nullptr || !kq_wbeditor_knowntype(ressource->type))
        return;
    const kq_twbeditortype &t = kq_wbeditor_types[ressource->type];
    for (int f = 0; f < kq_wbeditor_nbtext; f++) {
        char *text = ressource->field[f];
        const char *value = "";
        bool used = f == kq_wbeditor_name || f == kq_wbeditor_shortcut;
        if (used)
            value = f == kq_wbeditor_name ? "Name" : "0";
        // The table has the last word on the default, and a kept entry sets value to null.
        for (int k = 0; k < t.nbuse; k++)
            if (t.use[k].field == f) {
                used = true;
                value = t.use[k].value;
            }
        // For an integer input an empty size x becomes "5", a size x of "12" stays, and a mask
        // text is emptied. As this runs every frame, changing the type drops the texts that the
        // new type does not use.
        if (!used)
            text[0] = 0;
        else if (value != kq_wbeditor_kept && text[0] == 0)
            kq_str_copy(text, value);
    }
}

void kq_wbeditor_uniquenames(kq_twbeditor *editor)
{
    if (editor == nullptr)
        return;
    // Names have to differ because positions are looked up by name in the built window. Three
    // controls called Name become Name, Name1 and Name2.
    for (int i = 0; i < editor->nbressource; i++)
        for (int j = i + 1; j < editor->nbressource; j++) {
            char *name = editor->ressource[j].field[kq_wbeditor_name];
            if (kq_str_cmpcase(name, editor->ressource[i].field[kq_wbeditor_name]) != 0)
                continue;
            char number[kq_winbox_textmax];
            kq_str_inttodec(number, j);
            // A full name gives way at its end, so the number still tells it apart.
            const int room = kq_winbox_textmax - 1 - kq_str_getsize(number);
            if (kq_str_getsize(name) > room)
                name[room] = 0;
            // A changed name is not compared again with the entries before i. Should it equal one
            // of them, the call in the next frame changes it once more.
            kq_str_append(name, number);
        }
}

void kq_wbeditor_flagexpression(char *out, int flag)
{
    constexpr struct {
        int bit;
        const char *word;
    } bits[] = {{kq_wbwindow_flagnoheader, "kq_wbwindow_flagnoheader|"},
                {kq_wbwindow_flaglockposx, "kq_wbwindow_flaglockposx|"},
                {kq_wbwindow_flaglockposy, "kq_wbwindow_flaglockposy|"}};
    // Each word brings its own separator, and the last one is cut off at the end. With the first
    // two bits set the result is kq_wbwindow_flagnoheader|kq_wbwindow_flaglockposx.
    out[0] = 0;
    for (const auto &b : bits)
        if ((flag & b.bit) != 0)
            kq_str_append(out, b.word);
    // A word without any of the three bits (hand-edited) says none.
    if (out[0] == 0)
        kq_str_copy(out, "kq_wbwindow_flagnone");
    else
        out[kq_str_getsize(out) - 1] = 0;
}

// ---- files ----

void kq_wbeditor_loadfile(kq_twbeditor *editor, const char *name)
{
    if (editor == nullptr || name == nullptr)
        return;
    // The name is taken over before the file is looked at, so it becomes the current one even when
    // nothing can be read.
    kq_str_copy(editor->filename, name);
    // The old descriptions go first. An empty or unreadable file therefore leaves the editor
    // without descriptions, but with its former window attributes.
    kq_mem_dealloc(editor->ressource);
    editor->ressource = nullptr;
    editor->nbressource = 0;
    // The handle starts at -1, so an open that fails to set it is noticed below.
    kq_twbeditorin in{-1, kq_file_getsize(name), 0, false};
    if (in.size <= 0)
        return;
    kq_file_open(name, &in.handle, 1);
    if (in.handle < 0)
        return;
    kq_wbeditor_readfile(in, editor);
    kq_file_close(in.handle);
}

int kq_wbeditor_savefile(kq_twbeditor *editor, const char *name)
{
    if (editor == nullptr || name == nullptr)
        return -1;
    kq_str_copy(editor->filename, name);
    char temporary[kq_file_namesize];
    int handle = -1;
    // All sections go to the temporary file; the target name is handed over again only in
    // kq_file_closesave, after everything has been written.
    kq_file_opensave(name, &handle, temporary);
    if (handle < 0)
        return -1;
    const kq_twbeditorout o{handle};
    // The fourth text is what calls pass as the menu: its name, or 0 when there is none. The flag
    // expression starts empty and is filled by the next call.
    kq_twbeditornames n{editor->ptrwindowname, editor->menuname, editor->bitmapname,
                        editor->menuname[0] != 0 ? editor->menuname : "0", ""};
    kq_wbeditor_flagexpression(n.f, editor->flag);
    kq_wbeditor_writedescription(o, editor);
    kq_wbeditor_writesource(o, kq_wbeditor_ctemplate, editor, n);
    kq_wbeditor_writesource(o, kq_wbeditor_zovtemplate, editor, n);
    return kq_file_closesave(handle, name, temporary);
}
