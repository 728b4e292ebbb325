/*
 * Makes the menu module callable from scripts through two lists kept side by side: a table that
 * ties each script name to a C++ function, and a text declaration of the same function for the
 * script header. kq_menu_ginstall hands the table and the packed header to kq_bind_import, while
 * the two getters at the end give out the table and the unpacked declarations. All of it is
 * constant data with static life, so callers neither free it nor wait for a set-up call. A new
 * menu function needs an entry in both lists.
 */
#include "kq_menu_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_menu.h"
#include "kq_zov.h"

namespace {

// A named array because kq_gmenu passes it as a template argument, which a string literal cannot
// be.
constexpr char kq_menu_sourcename[] = "sources/graph/kq_menu_bind";

// A row: bits of checked refuse a null menu or text (reported with the
// row's line, nothing called).
template <auto F, unsigned checked, int line> constexpr kq_tzovbinding kq_gmenu(const char *name)
{
    // Bit n of checked stands for argument n, counted from zero. So 0x1 covers the menu in front,
    // and 0x5, binary 101, covers the menu and the third argument, as kq_menu_setentryname needs
    // for its text; 0x0 lets everything through. The line comes in from the row because __LINE__
    // written here would be the same number for every row.
    return kq_bind_row<kq_menu_sourcename, F, checked, 0, 0, line>(name);
}

// Spelled out by hand because the C++ type of kq_menu_ginstall, an int with no parameter, differs
// from what its declaration tells scripts: no result and one kq_tzov argument.
constexpr const char *kq_menu_ginstallwords[] = {"nothing", "void"};

// Functions without a result give 0, and so does the install, whose
// record scripts never see. "kq_menu_setcurrentmenu" takes null.
const kq_tzovbinding kq_menu_binding[] = {
    kq_zov_bindwords("kq_menu_ginstall", kq_menu_ginstall, kq_menu_ginstallwords),
    kq_gmenu<kq_bind_int<kq_menu_install>, 0x0, __LINE__>("kq_menu_install"),
    kq_gmenu<kq_menu_uninstall, 0x0, __LINE__>("kq_menu_uninstall"),
    kq_gmenu<kq_menu_getparentclass, 0x1, __LINE__>("kq_menu_getparentclass"),
    kq_gmenu<kq_menu_setparentclass, 0x1, __LINE__>("kq_menu_setparentclass"),
    kq_gmenu<kq_menu_new, 0x0, __LINE__>("kq_menu_new"),
    kq_gmenu<kq_menu_free, 0x1, __LINE__>("kq_menu_free"),
    kq_gmenu<kq_menu_addref, 0x1, __LINE__>("kq_menu_addref"),
    kq_gmenu<kq_menu_getref, 0x1, __LINE__>("kq_menu_getref"),
    kq_gmenu<kq_menu_manage, 0x0, __LINE__>("kq_menu_manage"),
    kq_gmenu<kq_menu_display, 0x0, __LINE__>("kq_menu_display"),
    kq_gmenu<kq_menu_getinputmode, 0x0, __LINE__>("kq_menu_getinputmode"),
    kq_gmenu<kq_menu_setinputmode, 0x0, __LINE__>("kq_menu_setinputmode"),
    kq_gmenu<kq_menu_getcurrentmenu, 0x0, __LINE__>("kq_menu_getcurrentmenu"),
    kq_gmenu<kq_menu_setcurrentmenu, 0x0, __LINE__>("kq_menu_setcurrentmenu"),
    kq_gmenu<kq_menu_setname, 0x1, __LINE__>("kq_menu_setname"),
    kq_gmenu<kq_menu_setfont, 0x1, __LINE__>("kq_menu_setfont"),
    kq_gmenu<kq_menu_setinput, 0x1, __LINE__>("kq_menu_setinput"),
    kq_gmenu<kq_menu_setcursor, 0x1, __LINE__>("kq_menu_setcursor"),
    kq_gmenu<kq_menu_setsound, 0x1, __LINE__>("kq_menu_setsound"),
    kq_gmenu<kq_menu_setbackground, 0x1, __LINE__>("kq_menu_setbackground"),
    kq_gmenu<kq_menu_setanim, 0x1, __LINE__>("kq_menu_setanim"),
    kq_gmenu<kq_menu_setnameformat, 0x1, __LINE__>("kq_menu_setnameformat"),
    kq_gmenu<kq_menu_setentryformat, 0x1, __LINE__>("kq_menu_setentryformat"),
    kq_gmenu<kq_menu_setentrylistformat, 0x1, __LINE__>("kq_menu_setentrylistformat"),
    kq_gmenu<kq_menu_insertentry, 0x1, __LINE__>("kq_menu_insertentry"),
    kq_gmenu<kq_menu_deleteentry, 0x1, __LINE__>("kq_menu_deleteentry"),
    kq_gmenu<kq_menu_getcurrententry, 0x1, __LINE__>("kq_menu_getcurrententry"),
    kq_gmenu<kq_menu_getactivatedentry, 0x1, __LINE__>("kq_menu_getactivatedentry"),
    kq_gmenu<kq_menu_getentryname, 0x1, __LINE__>("kq_menu_getentryname"),
    kq_gmenu<kq_menu_setentryname, 0x5, __LINE__>("kq_menu_setentryname"),
    kq_gmenu<kq_menu_enableentry, 0x1, __LINE__>("kq_menu_enableentry"),
    kq_gmenu<kq_menu_disableentry, 0x1, __LINE__>("kq_menu_disableentry"),
    kq_gmenu<kq_menu_isentryenabled, 0x1, __LINE__>("kq_menu_isentryenabled"),
    kq_gmenu<kq_menu_getentrytype, 0x1, __LINE__>("kq_menu_getentrytype"),
    kq_gmenu<kq_menu_setentrytype, 0x1, __LINE__>("kq_menu_setentrytype"),
    kq_gmenu<kq_menu_getentryvalue, 0x1, __LINE__>("kq_menu_getentryvalue"),
    kq_gmenu<kq_menu_setentryvalue, 0x1, __LINE__>("kq_menu_setentryvalue"),
    kq_gmenu<kq_menu_getentrysubmenu, 0x1, __LINE__>("kq_menu_getentrysubmenu"),
    kq_gmenu<kq_bind_int<kq_menu_setentrysubmenu>, 0x1, __LINE__>("kq_menu_setentrysubmenu"),
    kq_gmenu<kq_menu_insertentrylist, 0x1, __LINE__>("kq_menu_insertentrylist"),
    kq_gmenu<kq_menu_deleteentrylist, 0x1, __LINE__>("kq_menu_deleteentrylist"),
    kq_gmenu<kq_menu_deleteallentrylist, 0x1, __LINE__>("kq_menu_deleteallentrylist"),
    kq_gmenu<kq_menu_getnbentrylist, 0x1, __LINE__>("kq_menu_getnbentrylist"),
    kq_gmenu<kq_menu_getentrylist, 0x1, __LINE__>("kq_menu_getentrylist"),
    kq_gmenu<kq_menu_setentrylist, 0x1, __LINE__>("kq_menu_setentrylist"),
};
// Taken from the array itself, so the count given to kq_bind_import and kq_menu_getbinding follows
// the table when rows are added or removed.
constexpr int kq_menu_nbbinding = static_cast<int>(sizeof kq_menu_binding / sizeof kq_menu_binding[0]);
// Stops the build when a row is added or dropped without a look at the declarations, whose own
// assertion below expects the same 46.
static_assert(kq_menu_nbbinding == 46);

// The type names the declarations use besides nothing, int, float, string and void. A declaration
// that brings in another engine type needs its name here too.
constexpr const char *kq_menu_type[] = {"kq_tdeleteparentclass", "kq_tzov", "kq_tfont", "kq_tmenu"};
// Each string reads as result, function name, then a type and a name for each parameter, with a
// lone "nothing" when there are none. For example "int,kq_menu_getref,kq_tmenu,ptr_tmenu" takes
// one menu and gives an int. UTF-16 texts are declared as void, and kq_menu_install and
// kq_menu_setentrysubmenu say "nothing" although their C++ functions return pointers. The order
// follows kq_menu_binding.
constexpr const char *kq_menu_declaration[] = {
    "nothing,kq_menu_ginstall,kq_tzov,ptr_tzov",
    "nothing,kq_menu_install,nothing",
    "nothing,kq_menu_uninstall,nothing",
    "void,kq_menu_getparentclass,kq_tmenu,ptr_tmenu",
    "nothing,kq_menu_setparentclass,kq_tmenu,ptr_tmenu,void,parentclass,kq_tdeleteparentclass,deleteparentclass",
    "kq_tmenu,kq_menu_new,nothing",
    "nothing,kq_menu_free,kq_tmenu,ptr_tmenu",
    "nothing,kq_menu_addref,kq_tmenu,ptr_tmenu",
    "int,kq_menu_getref,kq_tmenu,ptr_tmenu",
    "nothing,kq_menu_manage,nothing",
    "nothing,kq_menu_display,nothing",
    "int,kq_menu_getinputmode,nothing",
    "nothing,kq_menu_setinputmode,int,mode",
    "kq_tmenu,kq_menu_getcurrentmenu,nothing",
    "nothing,kq_menu_setcurrentmenu,kq_tmenu,ptr_tmenu",
    "nothing,kq_menu_setname,kq_tmenu,ptr_tmenu,int,id",
    "nothing,kq_menu_setfont,kq_tmenu,ptr_tmenu,kq_tfont,ptr_tfont,kq_tfont,entry_tfont,kq_tfont,title_tfont,int,value",
    "nothing,kq_menu_setinput,kq_tmenu,ptr_tmenu,int,previous,int,next,int,decrease,int,increase,int,activate,int,sixth",
    "nothing,kq_menu_setcursor,kq_tmenu,ptr_tmenu,float,posy,float,sizex,float,sizey",
    "nothing,kq_menu_setsound,kq_tmenu,ptr_tmenu,string,movesound,string,limitsound",
    "nothing,kq_menu_setbackground,kq_tmenu,ptr_tmenu,int,material,int,render,int,alpha,int,red,int,green,int,blue,float,depth",
    "nothing,kq_menu_setanim,kq_tmenu,ptr_tmenu,float,posy,int,render,int,alpha,int,red,int,green,int,blue,float,depth",
    "nothing,kq_menu_setnameformat,kq_tmenu,ptr_tmenu,float,posx,float,posy,int,align,int,width",
    "nothing,kq_menu_setentryformat,kq_tmenu,ptr_tmenu,float,posx,float,posy,int,align,int,width,float,spacing,int,nbrow",
    "nothing,kq_menu_setentrylistformat,kq_tmenu,ptr_tmenu,float,posx,int,align",
    "int,kq_menu_insertentry,kq_tmenu,ptr_tmenu",
    "nothing,kq_menu_deleteentry,kq_tmenu,ptr_tmenu,int,entry",
    "int,kq_menu_getcurrententry,kq_tmenu,ptr_tmenu",
    "int,kq_menu_getactivatedentry,kq_tmenu,ptr_tmenu",
    "void,kq_menu_getentryname,kq_tmenu,ptr_tmenu,int,entry",
    "nothing,kq_menu_setentryname,kq_tmenu,ptr_tmenu,int,entry,void,text",
    "nothing,kq_menu_enableentry,kq_tmenu,ptr_tmenu,int,entry",
    "nothing,kq_menu_disableentry,kq_tmenu,ptr_tmenu,int,entry",
    "int,kq_menu_isentryenabled,kq_tmenu,ptr_tmenu,int,entry",
    "int,kq_menu_getentrytype,kq_tmenu,ptr_tmenu,int,entry",
    "nothing,kq_menu_setentrytype,kq_tmenu,ptr_tmenu,int,entry,int,type",
    "int,kq_menu_getentryvalue,kq_tmenu,ptr_tmenu,int,entry",
    "nothing,kq_menu_setentryvalue,kq_tmenu,ptr_tmenu,int,entry,int,value",
    "kq_tmenu,kq_menu_getentrysubmenu,kq_tmenu,ptr_tmenu,int,entry",
    "nothing,kq_menu_setentrysubmenu,kq_tmenu,ptr_tmenu,int,entry,kq_tmenu,sub_tmenu",
    "int,kq_menu_insertentrylist,kq_tmenu,ptr_tmenu,int,entry,int,item",
    "nothing,kq_menu_deleteentrylist,kq_tmenu,ptr_tmenu,int,entry,int,index",
    "nothing,kq_menu_deleteallentrylist,kq_tmenu,ptr_tmenu,int,entry",
    "int,kq_menu_getnbentrylist,kq_tmenu,ptr_tmenu,int,entry",
    "int,kq_menu_getentrylist,kq_tmenu,ptr_tmenu,int,entry,int,index",
    "nothing,kq_menu_setentrylist,kq_tmenu,ptr_tmenu,int,entry,int,index,int,item",
};
// Only the number of entries is compared. A misspelt name, a wrong parameter type or two swapped
// entries still compile, so check those against the table and kq_menu.h by eye.
static_assert(sizeof kq_menu_declaration / sizeof kq_menu_declaration[0] == 46);
constexpr kq_tbindheader kq_menu_header = kq_bind_header(kq_menu_type, nullptr, nullptr, kq_menu_declaration);

} // namespace

// The packed script header the build generates from the declarations.
extern const uint8_t kq_menu_zhz[] __attribute__((weak));
// Both symbols are weak, so a program linked without the generated header still links; their
// addresses are then null.
extern const int kq_menu_zhzsize __attribute__((weak));

// Passes back whatever kq_bind_import answers. It offers the functions to scripts but does not
// start the menu module, which kq_menu_install does.
int kq_menu_ginstall()
{
    // The size goes by address, not by value: reading it here would go through a null address when
    // the generated header is not linked in.
    return kq_bind_import("tolvenarkq.kq_menu", kq_menu_binding, kq_menu_nbbinding, kq_menu_zhz, &kq_menu_zhzsize);
}

// The table has no end mark, so a caller that walks it needs the count.
const kq_tzovbinding *kq_menu_getbinding(int *count)
{
    // The count is optional; a caller that wants just the table may pass null.
    if (count != nullptr)
        *count = kq_menu_nbbinding;
    return kq_menu_binding;
}

const kq_tbindheader *kq_menu_getheader()
{
    // The address stays valid for the whole run, and each call gives the same one.
    return &kq_menu_header;
}
