/*
 * Ties the script names of the dialogue module to its C++ functions and describes the same
 * functions as text for a script header. One constant table holds a callable row for each
 * function, and a second holds a declaration string for each, in the same order.
 * kq_dialog_ginstall hands the rows and the packed header to kq_bind_import when a script asks for
 * the class, while the two getters give the rows and the unpacked header to other code. Nothing
 * here changes at run time, so calls may come in any order.
 */
#include "kq_dialog_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_dialog.h"
#include "kq_zov.h"

namespace {

// A string literal cannot be a template argument, so the name sits in an array with static
// storage, which can be one.
constexpr char kq_dialog_sourcename[] = "sources/graph/kq_dialog_bind";

// The operations take indexes, which they test themselves: no argument is
// refused here.
template <auto F> constexpr kq_tzovbinding kq_gdialogrow(const char *name)
{
    // F is a template argument, so each function gets its own instantiation of kq_bind_row, and
    // the row itself needs only the script name.
    return kq_bind_row<kq_dialog_sourcename, F>(name);
}

// Given by hand to the kq_dialog_ginstall row alone, the one row that goes through
// kq_zov_bindwords and not through kq_gdialogrow.
constexpr const char *kq_dialog_ginstallwords[] = {"nothing", "void"};

// Functions without a result give 0, install too (its record is not the
// script's).
const kq_tzovbinding kq_dialog_binding[] = {
    kq_zov_bindwords("kq_dialog_ginstall", kq_dialog_ginstall, kq_dialog_ginstallwords),
    kq_gdialogrow<kq_bind_int<kq_dialog_install>>("kq_dialog_install"),
    kq_gdialogrow<kq_dialog_uninstall>("kq_dialog_uninstall"),
    kq_gdialogrow<kq_dialog_load>("kq_dialog_load"),
    kq_gdialogrow<kq_dialog_free>("kq_dialog_free"),
    kq_gdialogrow<kq_dialog_update>("kq_dialog_update"),
    kq_gdialogrow<kq_dialog_manage>("kq_dialog_manage"),
    kq_gdialogrow<kq_dialog_insertactor>("kq_dialog_insertactor"),
    kq_gdialogrow<kq_dialog_getactorname>("kq_dialog_getactorname"),
    kq_gdialogrow<kq_dialog_setactorname>("kq_dialog_setactorname"),
    kq_gdialogrow<kq_dialog_getactorindex>("kq_dialog_getactorindex"),
    kq_gdialogrow<kq_dialog_setgroupanim>("kq_dialog_setgroupanim"),
    kq_gdialogrow<kq_dialog_insertkey>("kq_dialog_insertkey"),
    kq_gdialogrow<kq_dialog_getnbactor>("kq_dialog_getnbactor"),
    kq_gdialogrow<kq_dialog_getactor>("kq_dialog_getactor"),
    kq_gdialogrow<kq_dialog_setactor>("kq_dialog_setactor"),
    kq_gdialogrow<kq_dialog_getflag>("kq_dialog_getflag"),
    kq_gdialogrow<kq_dialog_setflag>("kq_dialog_setflag"),
    kq_gdialogrow<kq_dialog_getradius>("kq_dialog_getradius"),
    kq_gdialogrow<kq_dialog_setradius>("kq_dialog_setradius"),
    kq_gdialogrow<kq_dialog_getanglemax>("kq_dialog_getanglemax"),
    kq_gdialogrow<kq_dialog_setanglemax>("kq_dialog_setanglemax"),
    kq_gdialogrow<kq_dialog_setcurrentplayer>("kq_dialog_setcurrentplayer"),
    kq_gdialogrow<kq_dialog_getcurrentgroup>("kq_dialog_getcurrentgroup"),
    kq_gdialogrow<kq_dialog_setcurrentgroup>("kq_dialog_setcurrentgroup"),
    kq_gdialogrow<kq_dialog_getcurrentkey>("kq_dialog_getcurrentkey"),
    kq_gdialogrow<kq_dialog_setcurrentkey>("kq_dialog_setcurrentkey"),
    kq_gdialogrow<kq_dialog_checkcurrentkey>("kq_dialog_checkcurrentkey"),
    kq_gdialogrow<kq_dialog_skipcurrentkey>("kq_dialog_skipcurrentkey"),
    kq_gdialogrow<kq_dialog_isdialogready>("kq_dialog_isdialogready"),
    kq_gdialogrow<kq_dialog_isonedialogready>("kq_dialog_isonedialogready"),
    kq_gdialogrow<kq_dialog_isdialogrunning>("kq_dialog_isdialogrunning"),
    kq_gdialogrow<kq_dialog_isonedialogrunning>("kq_dialog_isonedialogrunning"),
    kq_gdialogrow<kq_dialog_activate>("kq_dialog_activate"),
    kq_gdialogrow<kq_dialog_getactornbkey>("kq_dialog_getactornbkey"),
    kq_gdialogrow<kq_dialog_getkeysubtitleid>("kq_dialog_getkeysubtitleid"),
    kq_gdialogrow<kq_dialog_setkeysubtitleid>("kq_dialog_setkeysubtitleid"),
    kq_gdialogrow<kq_dialog_getkeyindex>("kq_dialog_getkeyindex"),
    kq_gdialogrow<kq_dialog_getkeygroup>("kq_dialog_getkeygroup"),
    kq_gdialogrow<kq_dialog_setkeygroup>("kq_dialog_setkeygroup"),
    kq_gdialogrow<kq_dialog_getkeyflag>("kq_dialog_getkeyflag"),
    kq_gdialogrow<kq_dialog_setkeyflag>("kq_dialog_setkeyflag"),
    kq_gdialogrow<kq_dialog_insertaction>("kq_dialog_insertaction"),
    kq_gdialogrow<kq_dialog_getactionflag>("kq_dialog_getactionflag"),
    kq_gdialogrow<kq_dialog_setactionflag>("kq_dialog_setactionflag"),
    kq_gdialogrow<kq_dialog_memorycardload>("kq_dialog_memorycardload"),
    kq_gdialogrow<kq_dialog_memorycardsave>("kq_dialog_memorycardsave"),
};
// Size of the whole table divided by the size of one row, so it follows the table by itself. It is
// an int because the count goes out through int parameters.
constexpr int kq_dialog_nbbinding = static_cast<int>(sizeof kq_dialog_binding / sizeof kq_dialog_binding[0]);
// Stops the build when a row is added or dropped without a matching change here. A new function
// needs a row, a declaration string and a new number in both asserts.
static_assert(kq_dialog_nbbinding == 47);

// The type names that the declarations use beside the basic words: kq_tzov in kq_dialog_ginstall,
// kq_tactor in kq_dialog_getactor and kq_dialog_setactor.
constexpr const char *kq_dialog_type[] = {"kq_tzov", "kq_tactor"};
// Each string reads: result, function name, then a type and a name for each argument, or a single
// "nothing" when there is none. So "nothing,kq_dialog_setradius,int,numactor,float,radius" gives
// no result and takes an int and a float. The compiler does not compare these strings with the C++
// signatures, so a changed signature must be changed here by hand.
constexpr const char *kq_dialog_declaration[] = {
    "nothing,kq_dialog_ginstall,kq_tzov,ptr_tzov",
    "nothing,kq_dialog_install,nothing",
    "nothing,kq_dialog_uninstall,nothing",
    "nothing,kq_dialog_load,string,filename",
    "nothing,kq_dialog_free,nothing",
    "nothing,kq_dialog_update,nothing",
    "nothing,kq_dialog_manage,nothing",
    "int,kq_dialog_insertactor,string,name,int,flag",
    "string,kq_dialog_getactorname,int,numactor",
    "nothing,kq_dialog_setactorname,int,numactor,string,name",
    "int,kq_dialog_getactorindex,string,name",
    "nothing,kq_dialog_setgroupanim,int,numactor,int,endgroup,int,talkgroup",
    "int,kq_dialog_insertkey,int,numactor,int,subtitleid,int,group,int,flag",
    "int,kq_dialog_getnbactor,nothing",
    "kq_tactor,kq_dialog_getactor,int,numactor",
    "nothing,kq_dialog_setactor,int,numactor,kq_tactor,ptr_tactor",
    "int,kq_dialog_getflag,int,numactor",
    "nothing,kq_dialog_setflag,int,numactor,int,flag",
    "float,kq_dialog_getradius,int,numactor",
    "nothing,kq_dialog_setradius,int,numactor,float,radius",
    "int,kq_dialog_getanglemax,int,numactor",
    "nothing,kq_dialog_setanglemax,int,numactor,int,angle",
    "nothing,kq_dialog_setcurrentplayer,int,numactor",
    "int,kq_dialog_getcurrentgroup,int,numactor",
    "nothing,kq_dialog_setcurrentgroup,int,numactor,int,group",
    "int,kq_dialog_getcurrentkey,int,numactor",
    "nothing,kq_dialog_setcurrentkey,int,numactor,int,numkey",
    "int,kq_dialog_checkcurrentkey,int,numactor",
    "int,kq_dialog_skipcurrentkey,int,numactor",
    "int,kq_dialog_isdialogready,int,numactor",
    "int,kq_dialog_isonedialogready,nothing",
    "int,kq_dialog_isdialogrunning,int,numactor",
    "int,kq_dialog_isonedialogrunning,nothing",
    "nothing,kq_dialog_activate,int,numactor,int,group",
    "int,kq_dialog_getactornbkey,int,numactor",
    "int,kq_dialog_getkeysubtitleid,int,numactor,int,numkey",
    "nothing,kq_dialog_setkeysubtitleid,int,numactor,int,numkey,int,subtitleid",
    "int,kq_dialog_getkeyindex,int,numactor,int,subtitleid",
    "int,kq_dialog_getkeygroup,int,numactor,int,numkey",
    "nothing,kq_dialog_setkeygroup,int,numactor,int,numkey,int,group",
    "int,kq_dialog_getkeyflag,int,numactor,int,numkey",
    "nothing,kq_dialog_setkeyflag,int,numactor,int,numkey,int,flag",
    "int,kq_dialog_insertaction,int,type,int,actora,int,valuea,int,actorb,int,valueb,int,flag",
    "int,kq_dialog_getactionflag,int,numaction",
    "nothing,kq_dialog_setactionflag,int,numaction,int,flag",
    "nothing,kq_dialog_memorycardload,nothing",
    "nothing,kq_dialog_memorycardsave,nothing",
};
// Compares the number of entries only. A misspelt name or a wrong argument type still builds.
static_assert(sizeof kq_dialog_declaration / sizeof kq_dialog_declaration[0] == 47);
// Being constexpr, the header is complete before any code runs, and kq_dialog_getheader can give
// out its address at any time.
constexpr kq_tbindheader kq_dialog_header = kq_bind_header(kq_dialog_type, nullptr, nullptr, kq_dialog_declaration);

} // namespace

// The packed script header the build generates from the declarations.
extern const uint8_t kq_dialog_zhz[] __attribute__((weak));
// Weak symbols let a program link without the generated data; both then have a null address. The
// size must therefore not be read before its address is tested.
extern const int kq_dialog_zhzsize __attribute__((weak));

int kq_dialog_ginstall()
{
    // The size goes by address, unlike the row count: reading its value here would go through a
    // null address when the generated data is not linked in.
    return kq_bind_import("tolvenarkq.kq_dialog", kq_dialog_binding, kq_dialog_nbbinding, kq_dialog_zhz,
                          &kq_dialog_zhzsize);
}

// Gives the same rows that kq_dialog_ginstall imports. The table is static, so the caller must not
// free it.
const kq_tzovbinding *kq_dialog_getbinding(int *count)
{
    // A caller that wants only the table may pass null for the count.
    if (count != nullptr)
        *count = kq_dialog_nbbinding;
    return kq_dialog_binding;
}

// Gives the address of a static constant, valid for the whole run and not to be freed.
const kq_tbindheader *kq_dialog_getheader()
{
    return &kq_dialog_header;
}
