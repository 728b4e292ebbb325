/*
 * Makes the localized-text functions callable from game scripts. Two tables describe the same 36
 * functions in the same order: one of call rows, which pair a script name with its C++ function
 * and argument checks, and one of text declarations, from which the script header is made. The
 * import function hands the rows, their count and the packed header to the binding layer under the
 * class name. Two accessors give the rows and the readable header to other code. Neither table
 * changes once it is built.
 */
#include "kq_localizer_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_localizer.h"
#include "kq_zov.h"

namespace {

// A named array, because C++ does not accept a string literal as a template argument. Rows made by
// kq_glocal carry this name and their own line, which together place a refused call.
constexpr char kq_localizer_sourcename[] = "sources/graph/kq_localizer_bind";

// A row: bits of checked refuse a null handle (reported with the row's
// line, nothing called), bits of out name the position and colour
// variables written back, which the operation only writes.
template <auto F, unsigned checked, unsigned out, int line> constexpr kq_tzovbinding kq_glocal(const char *name)
{
    // Bit 0 of a mask stands for the first argument. The 0x1 of kq_localizer_newsubtitle thus
    // covers the actor, the 0x3 of kq_localizer_getsubtitlepos its x and y, and the 0xf of
    // kq_localizer_getsubtitlecolor its four components.
    return kq_bind_outrow<kq_localizer_sourcename, F, checked, out, out, 0, line>(name);
}

// The script declaration of this call has a kq_tzov argument although the C++ function takes none,
// so its row is given its words by hand instead of going through kq_glocal.
constexpr const char *kq_localizer_ginstallwords[] = {"nothing", "void"};

// Functions without a result give 0. "kq_localizer_newsubtitle" refuses a
// null actor: scripts always name the speaker.
const kq_tzovbinding kq_localizer_binding[] = {
    kq_zov_bindwords("kq_localizer_ginstall", kq_localizer_ginstall, kq_localizer_ginstallwords),
    kq_glocal<kq_localizer_install, 0x0, 0x0, __LINE__>("kq_localizer_install"),
    kq_glocal<kq_localizer_uninstall, 0x0, 0x0, __LINE__>("kq_localizer_uninstall"),
    kq_glocal<kq_localizer_getprefix, 0x0, 0x0, __LINE__>("kq_localizer_getprefix"),
    kq_glocal<kq_localizer_setprefix, 0x0, 0x0, __LINE__>("kq_localizer_setprefix"),
    kq_glocal<kq_localizer_load, 0x0, 0x0, __LINE__>("kq_localizer_load"),
    kq_glocal<kq_localizer_free, 0x0, 0x0, __LINE__>("kq_localizer_free"),
    kq_glocal<kq_localizer_getflag, 0x0, 0x0, __LINE__>("kq_localizer_getflag"),
    kq_glocal<kq_localizer_setflag, 0x0, 0x0, __LINE__>("kq_localizer_setflag"),
    kq_glocal<kq_localizer_getnbid, 0x0, 0x0, __LINE__>("kq_localizer_getnbid"),
    kq_glocal<kq_localizer_getidname, 0x0, 0x0, __LINE__>("kq_localizer_getidname"),
    kq_glocal<kq_localizer_setidname, 0x0, 0x0, __LINE__>("kq_localizer_setidname"),
    kq_glocal<kq_localizer_getnamedid, 0x0, 0x0, __LINE__>("kq_localizer_getnamedid"),
    kq_glocal<kq_localizer_getsound, 0x0, 0x0, __LINE__>("kq_localizer_getsound"),
    kq_glocal<kq_localizer_setsound, 0x0, 0x0, __LINE__>("kq_localizer_setsound"),
    kq_glocal<kq_localizer_getunicode, 0x0, 0x0, __LINE__>("kq_localizer_getunicode"),
    kq_glocal<kq_localizer_setunicode, 0x0, 0x0, __LINE__>("kq_localizer_setunicode"),
    kq_glocal<kq_localizer_gettime, 0x0, 0x0, __LINE__>("kq_localizer_gettime"),
    kq_glocal<kq_localizer_settime, 0x0, 0x0, __LINE__>("kq_localizer_settime"),
    kq_glocal<kq_localizer_displaysubtitle, 0x0, 0x0, __LINE__>("kq_localizer_displaysubtitle"),
    kq_glocal<kq_localizer_getsubtitlefont, 0x0, 0x0, __LINE__>("kq_localizer_getsubtitlefont"),
    kq_glocal<kq_localizer_setsubtitlefont, 0x0, 0x0, __LINE__>("kq_localizer_setsubtitlefont"),
    kq_glocal<kq_localizer_getsubtitlepos, 0x0, 0x3, __LINE__>("kq_localizer_getsubtitlepos"),
    kq_glocal<kq_localizer_setsubtitlepos, 0x0, 0x0, __LINE__>("kq_localizer_setsubtitlepos"),
    kq_glocal<kq_localizer_getsubtitlecolor, 0x0, 0xf, __LINE__>("kq_localizer_getsubtitlecolor"),
    kq_glocal<kq_localizer_setsubtitlecolor, 0x0, 0x0, __LINE__>("kq_localizer_setsubtitlecolor"),
    kq_glocal<kq_localizer_getsubtitlealign, 0x0, 0x0, __LINE__>("kq_localizer_getsubtitlealign"),
    kq_glocal<kq_localizer_setsubtitlealign, 0x0, 0x0, __LINE__>("kq_localizer_setsubtitlealign"),
    kq_glocal<kq_localizer_getsubtitlemaxsize, 0x0, 0x0, __LINE__>("kq_localizer_getsubtitlemaxsize"),
    kq_glocal<kq_localizer_setsubtitlemaxsize, 0x0, 0x0, __LINE__>("kq_localizer_setsubtitlemaxsize"),
    kq_glocal<kq_localizer_newsubtitle, 0x1, 0x0, __LINE__>("kq_localizer_newsubtitle"),
    kq_glocal<kq_localizer_newunicodesubtitle, 0x0, 0x0, __LINE__>("kq_localizer_newunicodesubtitle"),
    kq_glocal<kq_localizer_getcurrentsubtitle, 0x0, 0x0, __LINE__>("kq_localizer_getcurrentsubtitle"),
    kq_glocal<kq_localizer_getcurrentunicodesubtitle, 0x0, 0x0, __LINE__>("kq_localizer_getcurrentunicodesubtitle"),
    kq_glocal<kq_localizer_deletecurrentsubtitle, 0x0, 0x0, __LINE__>("kq_localizer_deletecurrentsubtitle"),
    kq_glocal<kq_localizer_deleteallactivesubtitle, 0x0, 0x0, __LINE__>("kq_localizer_deleteallactivesubtitle"),
};
// Taken from the array, so a new row counts itself.
constexpr int kq_localizer_nbbinding =
    static_cast<int>(sizeof kq_localizer_binding / sizeof kq_localizer_binding[0]);
// The declaration table is held to the same number, so a function added to one table alone stops
// the build. Only the counts are compared: a misspelt name or a swapped order still compiles, so
// edit both tables together.
static_assert(kq_localizer_nbbinding == 36);

// The handle types that the declarations below use as argument or result words.
constexpr const char *kq_localizer_type[] = {"kq_tzov", "kq_tfont", "kq_tactor"};
// Each line gives the result word, the function name, then a type and a name for each argument, or
// a single "nothing" when there are none. rfloat and rint mark the variables written back, so they
// have to agree with the out masks of the rows: two rfloat for 0x3, four rint for 0xf. UTF-16
// texts pass as void, char names as string.
constexpr const char *kq_localizer_declaration[] = {
    "nothing,kq_localizer_ginstall,kq_tzov,ptr_tzov",
    "nothing,kq_localizer_install,nothing",
    "nothing,kq_localizer_uninstall,nothing",
    "string,kq_localizer_getprefix,nothing",
    "nothing,kq_localizer_setprefix,string,prefix",
    "nothing,kq_localizer_load,string,filename",
    "nothing,kq_localizer_free,nothing",
    "int,kq_localizer_getflag,nothing",
    "nothing,kq_localizer_setflag,int,flag",
    "int,kq_localizer_getnbid,nothing",
    "string,kq_localizer_getidname,int,index",
    "nothing,kq_localizer_setidname,int,index,string,name",
    "int,kq_localizer_getnamedid,string,name",
    "string,kq_localizer_getsound,int,index",
    "nothing,kq_localizer_setsound,int,index,string,name",
    "void,kq_localizer_getunicode,int,index",
    "nothing,kq_localizer_setunicode,int,index,void,text",
    "int,kq_localizer_gettime,int,index",
    "nothing,kq_localizer_settime,int,index,int,time",
    "nothing,kq_localizer_displaysubtitle,nothing",
    "kq_tfont,kq_localizer_getsubtitlefont,nothing",
    "nothing,kq_localizer_setsubtitlefont,kq_tfont,ptr_tfont",
    "nothing,kq_localizer_getsubtitlepos,rfloat,posx,rfloat,posy",
    "nothing,kq_localizer_setsubtitlepos,float,posx,float,posy",
    "nothing,kq_localizer_getsubtitlecolor,rint,alpha,rint,red,rint,green,rint,blue",
    "nothing,kq_localizer_setsubtitlecolor,int,alpha,int,red,int,green,int,blue",
    "int,kq_localizer_getsubtitlealign,nothing",
    "nothing,kq_localizer_setsubtitlealign,int,align",
    "int,kq_localizer_getsubtitlemaxsize,nothing",
    "nothing,kq_localizer_setsubtitlemaxsize,int,size",
    "nothing,kq_localizer_newsubtitle,kq_tactor,ptr_tactor,int,index,int,time",
    "nothing,kq_localizer_newunicodesubtitle,void,text,int,time",
    "int,kq_localizer_getcurrentsubtitle,nothing",
    "void,kq_localizer_getcurrentunicodesubtitle,nothing",
    "nothing,kq_localizer_deletecurrentsubtitle,nothing",
    "nothing,kq_localizer_deleteallactivesubtitle,nothing",
};
static_assert(sizeof kq_localizer_declaration / sizeof kq_localizer_declaration[0] == 36);
constexpr kq_tbindheader kq_localizer_header =
    kq_bind_header(kq_localizer_type, nullptr, nullptr, kq_localizer_declaration);

} // namespace

// The packed script header the build generates from the declarations.
extern const uint8_t kq_localizer_zhz[] __attribute__((weak));
// Weak, so that a program without the generated header still links; both symbols then have a null
// address.
extern const int kq_localizer_zhzsize __attribute__((weak));

int kq_localizer_ginstall()
{
    // The size goes in by address because reading an absent weak symbol here would go through a
    // null pointer.
    return kq_bind_import("tolvenarkq.kq_localizer", kq_localizer_binding, kq_localizer_nbbinding,
                          kq_localizer_zhz, &kq_localizer_zhzsize);
}

const kq_tzovbinding *kq_localizer_getbinding(int *count)
{
    // count may be null for a caller that wants the rows alone.
    if (count != nullptr)
        *count = kq_localizer_nbbinding;
    return kq_localizer_binding;
}

const kq_tbindheader *kq_localizer_getheader()
{
    // Constant static data: the caller must not free it.
    return &kq_localizer_header;
}
