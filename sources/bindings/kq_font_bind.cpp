/*
 * Makes the font functions callable from scripts. Each row of the table pairs a script name with
 * the C function behind it, and kq_font_ginstall offers the whole table to kq_bind_import when a
 * script asks for the class. A second, textual list describes the same functions with their
 * parameter names and is reached through kq_font_getheader. The two lists keep the same order, so
 * a function is added, moved or removed in both. All of it is static data that no function here
 * changes.
 */
#include "kq_font_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_font.h"
#include "kq_storagebindrow.h"
#include "kq_zov.h"

namespace {

// A named array and not a literal, because it is passed as a template argument and C++ does not
// accept a string literal there. It needs static storage for the same reason.
constexpr char kq_font_sourcename[] = "kq_font";

// A row whose first argument is a font (or, for settarget, the target):
// null is reported before any other argument is read and gives 0. Rows
// are declared with the operations' own types, nothing for no result.
template <auto F> constexpr kq_tzovbinding kq_gfont(const char *name)
{
    // The mask 1 is bit 0, the first argument only. Later handles are handed on as they come:
    // kq_font_linkfont has its ptr_tfont tested here, but its src_tfont reaches the operation as
    // the script gave it. __LINE__ expands in this body, so all kq_gfont rows carry this one line
    // number, unlike the guarded fog rows, which pass their own.
    return kq_storage_row<kq_font_sourcename, F, 1, 0, 0, __LINE__>(name);
}
// A row without a font argument: nothing is checked.
template <auto F> constexpr kq_tzovbinding kq_gfontfree(const char *name)
{
    // Mask 0 suits functions that do not start with a font: kq_font_getnbfont has no arguments,
    // kq_font_getnamedfont starts with a string, kq_font_getindexedfont with an index. A function
    // that starts with a font belongs in kq_gfont, or a null one would reach the C code.
    return kq_storage_row<kq_font_sourcename, F, 0, 0, 0, __LINE__>(name);
}

// The signature in words, result first. There is one word because the function takes no arguments,
// which agrees with its declaration further down.
constexpr const char *kq_font_ginstallwords[] = {"int"};

// A row's position is its registration order, so a new row goes into the group of its result kind,
// with its declaration at the same place in the text list. Four rows go through kq_bind_int so
// that a script sees an int: the parent class setter, addref and the two space size setters.
// kq_font_ginstall stands in the very table it passes on, which works because the included header
// already declares it.
const kq_tzovbinding kq_font_binding[] = {
    // float results
    kq_gfont<kq_font_getscreensizex>("kq_font_getscreensizex"),
    kq_gfont<kq_font_getscreensizey>("kq_font_getscreensizey"),
    kq_gfont<kq_font_pixeltoscreenx>("kq_font_pixeltoscreenx"),
    kq_gfont<kq_font_pixeltoscreeny>("kq_font_pixeltoscreeny"),
    kq_gfont<kq_font_screentopixelx>("kq_font_screentopixelx"),
    kq_gfont<kq_font_screentopixely>("kq_font_screentopixely"),
    kq_gfontfree<kq_font_getdepth>("kq_font_getdepth"),
    kq_gfontfree<kq_font_getitalicoffset>("kq_font_getitalicoffset"),
    // pointer results
    kq_gfont<kq_font_getparentclass>("kq_font_getparentclass"),
    kq_gfontfree<kq_font_new>("kq_font_new"),
    kq_gfont<kq_font_getlinkedfont>("kq_font_getlinkedfont"),
    kq_gfontfree<kq_font_getindexedfont>("kq_font_getindexedfont"),
    kq_gfontfree<kq_font_getnamedfont>("kq_font_getnamedfont"),
    kq_gfont<kq_font_getnextfont>("kq_font_getnextfont"),
    kq_gfont<kq_font_getfontname>("kq_font_getfontname"),
    kq_gfont<kq_font_getbitmap>("kq_font_getbitmap"),
    kq_gfontfree<kq_font_gettarget>("kq_font_gettarget"),
    // int results
    kq_zov_bindwords("kq_font_ginstall", kq_font_ginstall, kq_font_ginstallwords),
    kq_gfont<kq_bind_int<kq_font_setparentclass>>("kq_font_setparentclass"),
    kq_gfontfree<kq_font_install>("kq_font_install"),
    kq_gfontfree<kq_font_uninstall>("kq_font_uninstall"),
    kq_gfont<kq_font_free>("kq_font_free"),
    kq_gfont<kq_bind_int<kq_font_addref>>("kq_font_addref"),
    kq_gfont<kq_font_getref>("kq_font_getref"),
    kq_gfont<kq_font_linkfont>("kq_font_linkfont"),
    kq_gfont<kq_font_unlinkfont>("kq_font_unlinkfont"),
    kq_gfont<kq_font_getnblinkedfont>("kq_font_getnblinkedfont"),
    kq_gfontfree<kq_font_getnbfont>("kq_font_getnbfont"),
    kq_gfont<kq_font_setfontname>("kq_font_setfontname"),
    kq_gfont<kq_font_gettype>("kq_font_gettype"),
    kq_gfont<kq_font_setbitmap>("kq_font_setbitmap"),
    kq_gfont<kq_font_getmaterial>("kq_font_getmaterial"),
    kq_gfont<kq_font_setmaterial>("kq_font_setmaterial"),
    kq_gfont<kq_font_settarget>("kq_font_settarget"),
    kq_gfont<kq_font_getstartchar>("kq_font_getstartchar"),
    kq_gfont<kq_font_getnbchar>("kq_font_getnbchar"),
    kq_gfont<kq_font_getmaterialindex>("kq_font_getmaterialindex"),
    kq_gfont<kq_font_getcharsizex>("kq_font_getcharsizex"),
    kq_gfont<kq_font_getcharsizey>("kq_font_getcharsizey"),
    kq_gfont<kq_font_setscreensize>("kq_font_setscreensize"),
    kq_gfont<kq_font_getproportionnalstartx>("kq_font_getproportionnalstartx"),
    kq_gfont<kq_font_setproportionnalstartx>("kq_font_setproportionnalstartx"),
    kq_gfont<kq_font_getproportionnalsizex>("kq_font_getproportionnalsizex"),
    kq_gfont<kq_font_setproportionnalsizex>("kq_font_setproportionnalsizex"),
    kq_gfont<kq_font_getspacesizex>("kq_font_getspacesizex"),
    kq_gfont<kq_bind_int<kq_font_setspacesizex>>("kq_font_setspacesizex"),
    kq_gfont<kq_font_getspacesizey>("kq_font_getspacesizey"),
    kq_gfont<kq_bind_int<kq_font_setspacesizey>>("kq_font_setspacesizey"),
    kq_gfont<kq_font_getseparator>("kq_font_getseparator"),
    kq_gfont<kq_font_setseparator>("kq_font_setseparator"),
    kq_gfontfree<kq_font_setdepth>("kq_font_setdepth"),
    kq_gfontfree<kq_font_setitalicoffset>("kq_font_setitalicoffset"),
    kq_gfont<kq_font_getsymbolspacing>("kq_font_getsymbolspacing"),
    kq_gfont<kq_font_setsymbolspacing>("kq_font_setsymbolspacing"),
    kq_gfontfree<kq_font_geteffecttablesize>("kq_font_geteffecttablesize"),
    kq_gfontfree<kq_font_seteffecttablesize>("kq_font_seteffecttablesize"),
    kq_gfontfree<kq_font_enableeffecttable>("kq_font_enableeffecttable"),
    kq_gfontfree<kq_font_disableeffecttable>("kq_font_disableeffecttable"),
    kq_gfontfree<kq_font_seteffecttablecell>("kq_font_seteffecttablecell"),
    kq_gfont<kq_font_getnbcharx>("kq_font_getnbcharx"),
    kq_gfont<kq_font_strprint>("kq_font_strprint"),
    kq_gfont<kq_font_unicodeprint>("kq_font_unicodeprint"),
    kq_gfont<kq_font_strprintwrap>("kq_font_strprintwrap"),
    kq_gfont<kq_font_unicodeprintwrap>("kq_font_unicodeprintwrap"),
    kq_gfont<kq_font_strgettextsize>("kq_font_strgettextsize"),
    kq_gfont<kq_font_unicodegettextsize>("kq_font_unicodegettextsize"),
    kq_gfont<kq_font_strgetwrapnbline>("kq_font_strgetwrapnbline"),
    kq_gfont<kq_font_unicodegetwrapnbline>("kq_font_unicodegetwrapnbline"),
};
// Derived from the array, so it follows the rows; the cast is there because sizeof gives an
// unsigned size_t and the count is handed out as int.
constexpr int kq_font_nbbinding = static_cast<int>(sizeof kq_font_binding / sizeof kq_font_binding[0]);
// 8 float rows, 9 pointer rows and 51 int rows make 68. The number is written out so that a row
// lost or added by accident stops the build; a deliberate change updates it here and in the
// header's comment.
static_assert(kq_font_nbbinding == 68);

} // namespace

// The packed script header the build generates from the table.
extern const uint8_t kq_font_zhz[] __attribute__((weak));
// Both symbols are weak: a program without the generated header still links, and their addresses
// are then null. That is why kq_font_ginstall passes the address of the size and does not read the
// value itself.
extern const int kq_font_zhzsize __attribute__((weak));

int kq_font_ginstall()
{
    return kq_bind_import("tolvenarkq.kq_font", kq_font_binding, kq_font_nbbinding, kq_font_zhz, &kq_font_zhzsize);
}

const kq_tzovbinding *kq_font_getbinding(int *count)
{
    // A caller that wants only the table may pass null. The returned rows are static, so they stay
    // valid for the whole run and are not to be freed.
    if (count != nullptr)
        *count = kq_font_nbbinding;
    return kq_font_binding;
}

namespace {

// The script header as the module's documentation writes it.
constexpr const char *kq_font_type[] = {"kq_tdeleteparentclass", "kq_tbitmap", "kq_tfont"};
// Commas split the fields: result type, function name, then a type and a name for each parameter,
// or the single word nothing when there are none. A void field is a plain pointer, while nothing
// as a result means no value. Long entries are two literals that the compiler joins, so the first
// piece ends in a comma; without it, nbchar and int in kq_font_new would fuse into nbcharint. A
// comma missing between entries would likewise merge two functions into one.
constexpr const char *kq_font_declaration[] = {
    "float,kq_font_getscreensizex,kq_tfont,ptr_tfont",
    "float,kq_font_getscreensizey,kq_tfont,ptr_tfont",
    "float,kq_font_pixeltoscreenx,kq_tfont,ptr_tfont,float,pixel",
    "float,kq_font_pixeltoscreeny,kq_tfont,ptr_tfont,float,pixel",
    "float,kq_font_screentopixelx,kq_tfont,ptr_tfont,float,screen",
    "float,kq_font_screentopixely,kq_tfont,ptr_tfont,float,screen",
    "float,kq_font_getdepth,nothing",
    "float,kq_font_getitalicoffset,nothing",
    "void,kq_font_getparentclass,kq_tfont,ptr_tfont",
    "kq_tfont,kq_font_new,string,name,kq_tbitmap,ptr_tbitmap,void,world,string,materialname,int,startchar,int,nbchar,"
    "int,charsizex,int,charsizey,float,screensizex,float,screensizey,int,nbcharx,int,type",
    "kq_tfont,kq_font_getlinkedfont,kq_tfont,ptr_tfont,int,index",
    "kq_tfont,kq_font_getindexedfont,int,index",
    "kq_tfont,kq_font_getnamedfont,string,name",
    "kq_tfont,kq_font_getnextfont,kq_tfont,ptr_tfont",
    "string,kq_font_getfontname,kq_tfont,ptr_tfont",
    "kq_tbitmap,kq_font_getbitmap,kq_tfont,ptr_tfont",
    "kq_tbitmap,kq_font_gettarget,nothing",
    "int,kq_font_ginstall,nothing",
    "int,kq_font_setparentclass,kq_tfont,ptr_tfont,void,parentclass,kq_tdeleteparentclass,deleteparentclass",
    "nothing,kq_font_install,nothing",
    "nothing,kq_font_uninstall,nothing",
    "int,kq_font_free,kq_tfont,ptr_tfont",
    "int,kq_font_addref,kq_tfont,ptr_tfont",
    "int,kq_font_getref,kq_tfont,ptr_tfont",
    "nothing,kq_font_linkfont,kq_tfont,ptr_tfont,kq_tfont,src_tfont",
    "nothing,kq_font_unlinkfont,kq_tfont,ptr_tfont,kq_tfont,src_tfont",
    "int,kq_font_getnblinkedfont,kq_tfont,ptr_tfont",
    "int,kq_font_getnbfont,nothing",
    "nothing,kq_font_setfontname,kq_tfont,ptr_tfont,string,name",
    "int,kq_font_gettype,kq_tfont,ptr_tfont",
    "nothing,kq_font_setbitmap,kq_tfont,ptr_tfont,kq_tbitmap,ptr_tbitmap",
    "int,kq_font_getmaterial,kq_tfont,ptr_tfont",
    "nothing,kq_font_setmaterial,kq_tfont,ptr_tfont,int,materialindex",
    "nothing,kq_font_settarget,kq_tbitmap,ptr_tbitmap",
    "int,kq_font_getstartchar,kq_tfont,ptr_tfont",
    "int,kq_font_getnbchar,kq_tfont,ptr_tfont",
    "int,kq_font_getmaterialindex,kq_tfont,ptr_tfont",
    "int,kq_font_getcharsizex,kq_tfont,ptr_tfont",
    "int,kq_font_getcharsizey,kq_tfont,ptr_tfont",
    "nothing,kq_font_setscreensize,kq_tfont,ptr_tfont,float,x,float,y",
    "int,kq_font_getproportionnalstartx,kq_tfont,ptr_tfont,int,c",
    "nothing,kq_font_setproportionnalstartx,kq_tfont,ptr_tfont,int,c,int,x",
    "int,kq_font_getproportionnalsizex,kq_tfont,ptr_tfont,int,c",
    "nothing,kq_font_setproportionnalsizex,kq_tfont,ptr_tfont,int,c,int,width",
    "int,kq_font_getspacesizex,kq_tfont,ptr_tfont",
    "int,kq_font_setspacesizex,kq_tfont,ptr_tfont,int,size",
    "int,kq_font_getspacesizey,kq_tfont,ptr_tfont",
    "int,kq_font_setspacesizey,kq_tfont,ptr_tfont,int,size",
    "int,kq_font_getseparator,kq_tfont,ptr_tfont",
    "nothing,kq_font_setseparator,kq_tfont,ptr_tfont,int,c",
    "nothing,kq_font_setdepth,float,depth",
    "nothing,kq_font_setitalicoffset,float,offset",
    "int,kq_font_getsymbolspacing,kq_tfont,ptr_tfont",
    "nothing,kq_font_setsymbolspacing,kq_tfont,ptr_tfont,int,spacing",
    "int,kq_font_geteffecttablesize,nothing",
    "nothing,kq_font_seteffecttablesize,int,n",
    "nothing,kq_font_enableeffecttable,nothing",
    "nothing,kq_font_disableeffecttable,nothing",
    "nothing,kq_font_seteffecttablecell,int,n,float,yoffset,int,a,int,r,int,g,int,b,float,italicoffset",
    "int,kq_font_getnbcharx,kq_tfont,ptr_tfont",
    "nothing,kq_font_strprint,kq_tfont,ptr_tfont,string,text,float,x,float,y,int,a,int,r,int,g,int,b",
    "nothing,kq_font_unicodeprint,kq_tfont,ptr_tfont,void,text,float,x,float,y,int,a,int,r,int,g,int,b",
    "nothing,kq_font_strprintwrap,kq_tfont,ptr_tfont,string,text,float,x,float,y,int,a,int,r,int,g,int,b,int,width,"
    "int,align",
    "nothing,kq_font_unicodeprintwrap,kq_tfont,ptr_tfont,void,text,float,x,float,y,int,a,int,r,int,g,int,b,int,width,"
    "int,align",
    "int,kq_font_strgettextsize,kq_tfont,ptr_tfont,string,text",
    "int,kq_font_unicodegettextsize,kq_tfont,ptr_tfont,void,text",
    "int,kq_font_strgetwrapnbline,kq_tfont,ptr_tfont,string,text,int,width",
    "int,kq_font_unicodegetwrapnbline,kq_tfont,ptr_tfont,void,text,int,width",
};
// Adds the function prefix and the module's own handle type; the fog header, which has no handle
// of its own, passes null for both.
constexpr kq_tbindheader kq_font_header = kq_bind_header(kq_font_type, "kq_font", "kq_tfont", kq_font_declaration);

} // namespace

const kq_tbindheader *kq_font_getheader()
{
    return &kq_font_header;
}
