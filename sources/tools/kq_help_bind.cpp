/*
 * Lets scripts call the help generator. A script call enters a small thunk, which reads its
 * arguments by position from the interpreter into locals, calls the matching kq_help function and
 * returns 0. The thunks are stamped out of a few templates, one per argument shape, so a new
 * function needs only a line naming its shape. Two parallel tables then describe the functions:
 * one pairs name, thunk and type words, the other holds the textual declarations. The install
 * function hands the first table to the importer, and two getters expose both tables to other
 * code.
 */
#include "kq_help_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_help.h"
#include "kq_zov.h"
#include "kq_zovarg.h"

namespace {

// Thunks: the arguments in order, no check, 0. Document texts are read as
// written in the call ("text"), names and tags as string values.
template <void (*F)()> int none()
{
    F();
    return 0;
}

// Reads four consecutive integer arguments into c, starting at position first. With first = 1 it
// reads arguments 1, 2, 3 and 4 into c[0] to c[3], that is a, r, g, b. c must have room for four
// ints.
void colours(int first, int *c)
{
    for (int i = 0; i < 4; i++)
        kq_zov_getargumentint(first + i, &c[i]);
}

// For functions whose only arguments are a colour, so a sits at position 0.
template <void (*F)(int, int, int, int)> int colour()
{
    // Zeroed first, so a component the getter leaves unwritten reaches F as 0. Four zeros are not
    // the "none given" colour, which is 255, 0, 0, 0.
    int c[4] = {};
    colours(0, c);
    F(c[0], c[1], c[2], c[3]);
    return 0;
}

// For functions taking a single integer. The value goes to F unchanged, with no range check here.
template <void (*F)(int)> int level()
{
    int v = 0;
    kq_zov_getargumentint(0, &v);
    F(v);
    return 0;
}

// One string argument, with the way of reading it passed in as get. R is a parameter because a
// function pointer template argument must match the return type exactly, and kq_help_browse
// returns int while the others return void.
template <typename R, R (*F)(const char *), int (*get)(int, char *)> int onestring()
{
    // The getter receives no length, so the buffer takes its size from the interpreter's own
    // string cell constant. Zeroing it keeps s an empty string if nothing is written.
    char s[kq_zov_stringcellsize] = {};
    get(0, s);
    // F's result, if it has one, is dropped: the script gets 0. s lives only until this thunk
    // returns, so F must copy whatever it wants to keep.
    F(s);
    return 0;
}

// For file names, directories and other string values.
template <typename R, R (*F)(const char *)> constexpr auto name = onestring<R, F, kq_zov_getargumentstring>;
// For document text. The choice between this and name changes only which getter reads argument 0.
template <void (*F)(const char *)> constexpr auto text = onestring<void, F, kq_zov_getargumentstringonly>;

// Two string values, such as the opening and closing HTML tag, or the file name and title of a
// page. Both use the string value getter, so a page title is read like a name and not like
// document text.
template <void (*F)(const char *, const char *)> int strings()
{
    // Two full cells on the stack, one per argument, so the second read cannot overwrite the
    // first.
    char s[kq_zov_stringcellsize] = {};
    char t[kq_zov_stringcellsize] = {};
    kq_zov_getargumentstring(0, s);
    kq_zov_getargumentstring(1, t);
    F(s, t);
    return 0;
}

// A string followed by a colour, the shape of the titles and styled lines. A call with "Intro",
// 255, 10, 20, 30 puts "Intro" in s and {255, 10, 20, 30} in c.
template <void (*F)(const char *, int, int, int, int), int (*get)(int, char *)> int withcolour()
{
    char s[kq_zov_stringcellsize] = {};
    int c[4] = {};
    get(0, s);
    // Starts at 1 because the string takes position 0.
    colours(1, c);
    F(s, c[0], c[1], c[2], c[3]);
    return 0;
}

// The styled document lines: titles, print, comment, code and warning.
template <void (*F)(const char *, int, int, int, int)>
constexpr auto textcolour = withcolour<F, kq_zov_getargumentstringonly>;
// Same layout, but the first argument is a file or picture name and so is read as a string value.
template <void (*F)(const char *, int, int, int, int)>
constexpr auto namecolour = withcolour<F, kq_zov_getargumentstring>;

// From here, one constant per script function, each a pointer to its own thunk instance. The
// template chosen must agree with the word list given in the binding row below, since the thunk
// itself does not check types or argument count.
constexpr auto kq_ghelp_setflagcreateindex = none<kq_help_setflagcreateindex>;
constexpr auto kq_ghelp_resetflagcreateindex = none<kq_help_resetflagcreateindex>;
constexpr auto kq_ghelp_setbackgroundcolor = colour<kq_help_setbackgroundcolor>;
constexpr auto kq_ghelp_setprintcolor = colour<kq_help_setprintcolor>;
constexpr auto kq_ghelp_setprinthtmltag = strings<kq_help_setprinthtmltag>;
constexpr auto kq_ghelp_settitl0color = colour<kq_help_settitl0color>;
constexpr auto kq_ghelp_settitl0htmltag = strings<kq_help_settitl0htmltag>;
constexpr auto kq_ghelp_settitl1color = colour<kq_help_settitl1color>;
constexpr auto kq_ghelp_settitl1htmltag = strings<kq_help_settitl1htmltag>;
constexpr auto kq_ghelp_settitl2color = colour<kq_help_settitl2color>;
constexpr auto kq_ghelp_settitl2htmltag = strings<kq_help_settitl2htmltag>;
constexpr auto kq_ghelp_settitl3color = colour<kq_help_settitl3color>;
constexpr auto kq_ghelp_settitl3htmltag = strings<kq_help_settitl3htmltag>;
constexpr auto kq_ghelp_setindexcolor = colour<kq_help_setindexcolor>;
constexpr auto kq_ghelp_setindexhtmltag = strings<kq_help_setindexhtmltag>;
constexpr auto kq_ghelp_setcomntcolor = colour<kq_help_setcomntcolor>;
constexpr auto kq_ghelp_setcomnthtmltag = strings<kq_help_setcomnthtmltag>;
constexpr auto kq_ghelp_setcodescolor = colour<kq_help_setcodescolor>;
constexpr auto kq_ghelp_setcodeshtmltag = strings<kq_help_setcodeshtmltag>;
constexpr auto kq_ghelp_setwarngcolor = colour<kq_help_setwarngcolor>;
constexpr auto kq_ghelp_setwarnghtmltag = strings<kq_help_setwarnghtmltag>;
// The first argument names a picture, hence namecolour although the shape equals that of a title.
constexpr auto kq_ghelp_sethlinecolor = namecolour<kq_help_sethlinecolor>;
constexpr auto kq_ghelp_setetxtcrunch = level<kq_help_setetxtcrunch>;
constexpr auto kq_ghelp_setetxtbitmapdir = name<void, kq_help_setetxtbitmapdir>;
constexpr auto kq_ghelp_textopen = name<void, kq_help_textopen>;
constexpr auto kq_ghelp_textclose = none<kq_help_textclose>;
constexpr auto kq_ghelp_etxtopen = name<void, kq_help_etxtopen>;
constexpr auto kq_ghelp_etxtclose = none<kq_help_etxtclose>;
constexpr auto kq_ghelp_htmlsetcontent = name<void, kq_help_htmlsetcontent>;
constexpr auto kq_ghelp_htmlopen = strings<kq_help_htmlopen>;
constexpr auto kq_ghelp_htmlclose = none<kq_help_htmlclose>;
constexpr auto kq_ghelp_titl0 = textcolour<kq_help_titl0>;
constexpr auto kq_ghelp_titl1 = textcolour<kq_help_titl1>;
constexpr auto kq_ghelp_titl2 = textcolour<kq_help_titl2>;
constexpr auto kq_ghelp_titl3 = textcolour<kq_help_titl3>;
constexpr auto kq_ghelp_pictr = name<void, kq_help_pictr>;
constexpr auto kq_ghelp_print = textcolour<kq_help_print>;
constexpr auto kq_ghelp_comnt = textcolour<kq_help_comnt>;
constexpr auto kq_ghelp_codes = textcolour<kq_help_codes>;
constexpr auto kq_ghelp_warng = textcolour<kq_help_warng>;
constexpr auto kq_ghelp_hline = colour<kq_help_hline>;
// Takes a file name, unlike the neighbouring functions that take the text itself.
constexpr auto kq_ghelp_ifile = namecolour<kq_help_ifile>;
// Raw HTML is read as document text, not as a string value.
constexpr auto kq_ghelp_phtml = text<kq_help_phtml>;
constexpr auto kq_ghelp_browse = name<int, kq_help_browse>;

// Type words of a signature: the return type comes first, then one word per argument. A function
// without arguments therefore has just "int", and a colour function has five words for its four
// arguments.
constexpr const char *kq_help_wordsnone[] = {"int"};
constexpr const char *kq_help_wordsint[] = {"int", "int"};
constexpr const char *kq_help_wordscolour[] = {"int", "int", "int", "int", "int"};
constexpr const char *kq_help_wordsone[] = {"int", "string"};
constexpr const char *kq_help_wordstwo[] = {"int", "string", "string"};
// Also used by the two functions that take a name and a colour, because the words do not tell text
// from names.
constexpr const char *kq_help_wordstextcolour[] = {"int", "string", "int", "int", "int", "int"};

// The rows stand in the same order as the declarations further down. Adding a function means a
// thunk constant, a row here, a declaration there and a new count in both assertions and in the
// header.
const kq_tzovbinding kq_help_binding[] = {
    kq_zov_bindwords("kq_help_setflagcreateindex", kq_ghelp_setflagcreateindex, kq_help_wordsnone),
    kq_zov_bindwords("kq_help_resetflagcreateindex", kq_ghelp_resetflagcreateindex, kq_help_wordsnone),
    kq_zov_bindwords("kq_help_setbackgroundcolor", kq_ghelp_setbackgroundcolor, kq_help_wordscolour),
    kq_zov_bindwords("kq_help_setprintcolor", kq_ghelp_setprintcolor, kq_help_wordscolour),
    kq_zov_bindwords("kq_help_setprinthtmltag", kq_ghelp_setprinthtmltag, kq_help_wordstwo),
    kq_zov_bindwords("kq_help_settitl0color", kq_ghelp_settitl0color, kq_help_wordscolour),
    kq_zov_bindwords("kq_help_settitl0htmltag", kq_ghelp_settitl0htmltag, kq_help_wordstwo),
    kq_zov_bindwords("kq_help_settitl1color", kq_ghelp_settitl1color, kq_help_wordscolour),
    kq_zov_bindwords("kq_help_settitl1htmltag", kq_ghelp_settitl1htmltag, kq_help_wordstwo),
    kq_zov_bindwords("kq_help_settitl2color", kq_ghelp_settitl2color, kq_help_wordscolour),
    kq_zov_bindwords("kq_help_settitl2htmltag", kq_ghelp_settitl2htmltag, kq_help_wordstwo),
    kq_zov_bindwords("kq_help_settitl3color", kq_ghelp_settitl3color, kq_help_wordscolour),
    kq_zov_bindwords("kq_help_settitl3htmltag", kq_ghelp_settitl3htmltag, kq_help_wordstwo),
    kq_zov_bindwords("kq_help_setindexcolor", kq_ghelp_setindexcolor, kq_help_wordscolour),
    kq_zov_bindwords("kq_help_setindexhtmltag", kq_ghelp_setindexhtmltag, kq_help_wordstwo),
    kq_zov_bindwords("kq_help_setcomntcolor", kq_ghelp_setcomntcolor, kq_help_wordscolour),
    kq_zov_bindwords("kq_help_setcomnthtmltag", kq_ghelp_setcomnthtmltag, kq_help_wordstwo),
    kq_zov_bindwords("kq_help_setcodescolor", kq_ghelp_setcodescolor, kq_help_wordscolour),
    kq_zov_bindwords("kq_help_setcodeshtmltag", kq_ghelp_setcodeshtmltag, kq_help_wordstwo),
    kq_zov_bindwords("kq_help_setwarngcolor", kq_ghelp_setwarngcolor, kq_help_wordscolour),
    kq_zov_bindwords("kq_help_setwarnghtmltag", kq_ghelp_setwarnghtmltag, kq_help_wordstwo),
    kq_zov_bindwords("kq_help_sethlinecolor", kq_ghelp_sethlinecolor, kq_help_wordstextcolour),
    kq_zov_bindwords("kq_help_setetxtcrunch", kq_ghelp_setetxtcrunch, kq_help_wordsint),
    kq_zov_bindwords("kq_help_setetxtbitmapdir", kq_ghelp_setetxtbitmapdir, kq_help_wordsone),
    kq_zov_bindwords("kq_help_textopen", kq_ghelp_textopen, kq_help_wordsone),
    kq_zov_bindwords("kq_help_textclose", kq_ghelp_textclose, kq_help_wordsnone),
    kq_zov_bindwords("kq_help_etxtopen", kq_ghelp_etxtopen, kq_help_wordsone),
    kq_zov_bindwords("kq_help_etxtclose", kq_ghelp_etxtclose, kq_help_wordsnone),
    kq_zov_bindwords("kq_help_htmlsetcontent", kq_ghelp_htmlsetcontent, kq_help_wordsone),
    kq_zov_bindwords("kq_help_htmlopen", kq_ghelp_htmlopen, kq_help_wordstwo),
    kq_zov_bindwords("kq_help_htmlclose", kq_ghelp_htmlclose, kq_help_wordsnone),
    kq_zov_bindwords("kq_help_titl0", kq_ghelp_titl0, kq_help_wordstextcolour),
    kq_zov_bindwords("kq_help_titl1", kq_ghelp_titl1, kq_help_wordstextcolour),
    kq_zov_bindwords("kq_help_titl2", kq_ghelp_titl2, kq_help_wordstextcolour),
    kq_zov_bindwords("kq_help_titl3", kq_ghelp_titl3, kq_help_wordstextcolour),
    kq_zov_bindwords("kq_help_pictr", kq_ghelp_pictr, kq_help_wordsone),
    kq_zov_bindwords("kq_help_print", kq_ghelp_print, kq_help_wordstextcolour),
    kq_zov_bindwords("kq_help_comnt", kq_ghelp_comnt, kq_help_wordstextcolour),
    kq_zov_bindwords("kq_help_codes", kq_ghelp_codes, kq_help_wordstextcolour),
    kq_zov_bindwords("kq_help_warng", kq_ghelp_warng, kq_help_wordstextcolour),
    kq_zov_bindwords("kq_help_hline", kq_ghelp_hline, kq_help_wordscolour),
    kq_zov_bindwords("kq_help_ifile", kq_ghelp_ifile, kq_help_wordstextcolour),
    kq_zov_bindwords("kq_help_phtml", kq_ghelp_phtml, kq_help_wordsone),
    kq_zov_bindwords("kq_help_browse", kq_ghelp_browse, kq_help_wordsone),
};
constexpr int kq_help_nbbinding = static_cast<int>(sizeof kq_help_binding / sizeof kq_help_binding[0]);
// Catches a row added or lost, but not a wrong name, thunk or word list.
static_assert(kq_help_nbbinding == 44);

// Comma separated: return type, function name, then type and name of each argument, or "nothing"
// when there are none. These must be kept in step with the word lists by hand.
constexpr const char *kq_help_declaration[] = {
    "int,kq_help_setflagcreateindex,nothing",
    "int,kq_help_resetflagcreateindex,nothing",
    "int,kq_help_setbackgroundcolor,int,a,int,r,int,g,int,b",
    "int,kq_help_setprintcolor,int,a,int,r,int,g,int,b",
    "int,kq_help_setprinthtmltag,string,htmltagbegin,string,htmltagend",
    "int,kq_help_settitl0color,int,a,int,r,int,g,int,b",
    "int,kq_help_settitl0htmltag,string,htmltagbegin,string,htmltagend",
    "int,kq_help_settitl1color,int,a,int,r,int,g,int,b",
    "int,kq_help_settitl1htmltag,string,htmltagbegin,string,htmltagend",
    "int,kq_help_settitl2color,int,a,int,r,int,g,int,b",
    "int,kq_help_settitl2htmltag,string,htmltagbegin,string,htmltagend",
    "int,kq_help_settitl3color,int,a,int,r,int,g,int,b",
    "int,kq_help_settitl3htmltag,string,htmltagbegin,string,htmltagend",
    "int,kq_help_setindexcolor,int,a,int,r,int,g,int,b",
    "int,kq_help_setindexhtmltag,string,htmltagbegin,string,htmltagend",
    "int,kq_help_setcomntcolor,int,a,int,r,int,g,int,b",
    "int,kq_help_setcomnthtmltag,string,htmltagbegin,string,htmltagend",
    "int,kq_help_setcodescolor,int,a,int,r,int,g,int,b",
    "int,kq_help_setcodeshtmltag,string,htmltagbegin,string,htmltagend",
    "int,kq_help_setwarngcolor,int,a,int,r,int,g,int,b",
    "int,kq_help_setwarnghtmltag,string,htmltagbegin,string,htmltagend",
    "int,kq_help_sethlinecolor,string,picture,int,a,int,r,int,g,int,b",
    "int,kq_help_setetxtcrunch,int,level",
    "int,kq_help_setetxtbitmapdir,string,directory",
    "int,kq_help_textopen,string,filename",
    "int,kq_help_textclose,nothing",
    "int,kq_help_etxtopen,string,filename",
    "int,kq_help_etxtclose,nothing",
    "int,kq_help_htmlsetcontent,string,filename",
    "int,kq_help_htmlopen,string,filename,string,title",
    "int,kq_help_htmlclose,nothing",
    "int,kq_help_titl0,string,text,int,a,int,r,int,g,int,b",
    "int,kq_help_titl1,string,text,int,a,int,r,int,g,int,b",
    "int,kq_help_titl2,string,text,int,a,int,r,int,g,int,b",
    "int,kq_help_titl3,string,text,int,a,int,r,int,g,int,b",
    "int,kq_help_pictr,string,picture",
    "int,kq_help_print,string,text,int,a,int,r,int,g,int,b",
    "int,kq_help_comnt,string,text,int,a,int,r,int,g,int,b",
    "int,kq_help_codes,string,text,int,a,int,r,int,g,int,b",
    "int,kq_help_warng,string,text,int,a,int,r,int,g,int,b",
    "int,kq_help_hline,int,a,int,r,int,g,int,b",
    "int,kq_help_ifile,string,filename,int,a,int,r,int,g,int,b",
    "int,kq_help_phtml,string,text",
    "int,kq_help_browse,string,helpfile",
};
// Ties this table to the same count as the bindings, and to the 44 written in the header below.
static_assert(sizeof kq_help_declaration / sizeof kq_help_declaration[0] == 44);
// No handle types and no class: every function takes values.
constexpr kq_tbindheader kq_help_header = {nullptr, 0, nullptr, nullptr, kq_help_declaration, 44};

} // namespace

// The packed script header the build generates from the declarations.
extern const uint8_t kq_help_zhz[] __attribute__((weak));
// Weak, so the program still links without the generated header, and the symbol's address is then
// null. Declared outside the unnamed namespace because the definition comes from another unit and
// needs external linkage.
extern const int kq_help_zhzsize __attribute__((weak));

int kq_help_ginstall()
{
    // The size goes by address, not by value: reading it here would dereference null when the weak
    // symbol is undefined.
    return kq_bind_import("tolvenarkq.kq_help", kq_help_binding, kq_help_nbbinding, kq_help_zhz, &kq_help_zhzsize);
}

// Second entry point with the same effect and result as kq_help_ginstall.
int kq_ghelp_ginstall()
{
    return kq_help_ginstall();
}

// Gives out the table itself, not a copy. It is static and constant, so the pointer stays valid
// for the whole run and must not be freed.
const kq_tzovbinding *kq_help_getbinding(int *count)
{
    // A caller that does not need the count may pass null.
    if (count != nullptr)
        *count = kq_help_nbbinding;
    return kq_help_binding;
}

// The declarations in the form of a bind header, also static and owned by this unit.
const kq_tbindheader *kq_help_getheader()
{
    return &kq_help_header;
}
