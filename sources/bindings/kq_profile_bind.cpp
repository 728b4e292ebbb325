/*
 * Pairs the profiler's functions with their script names in one constant table and answers a
 * script import by handing that table to kq_bind_import. Most rows come from one template without
 * argument checks; the import callback and the display string row are built separately. A parallel
 * list of text declarations describes the same functions in the same order and is reached through
 * the header record. Both lists are constant, so the accessors only return pointers to them.
 */
#include "kq_profile_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_profile.h"
#include "kq_profile3d.h"
#include "kq_profilegraph.h"
#include "kq_zov.h"

namespace {

// A named array is used because a string literal can't be a template argument, while an array with
// static storage can.
constexpr char kq_profile_sourcename[] = "sources/bindings/kq_profile_bind";

// An unchecked row: ids, types, values and amounts as ints, names and texts
// as strings.
template <auto F> constexpr kq_tzovbinding kq_gprofile(const char *name)
{
    // The first 0 is the mask of arguments to check, so none is checked. __LINE__ expands here, so
    // the rows made by this template share this one line number.
    return kq_bind_row<kq_profile_sourcename, F, 0, 0, 0, __LINE__>(name);
}

// Spells out the script-side signature, result first: an int and no parameters, in agreement with
// the declaration of kq_profile_ginstall below.
constexpr const char *kq_profile_ginstallwords[] = {"int"};
// The display buffer is the script's pointer: a null one is refused.
constexpr unsigned kq_profile_checkedbuffer = 0x2;

// Bits of a check mask count arguments from the lowest. In generatedisplaystring(id, buffer) the
// buffer is argument 1 counting from 0, so its bit is 1 << 1 = 0x2. That row is written out in
// full because the template above has its mask fixed at 0.
const kq_tzovbinding kq_profile_binding[] = {
    kq_gprofile<kq_profile_getelementname>("kq_profile_getelementname"),
    kq_zov_bindwords("kq_profile_ginstall", kq_profile_ginstall, kq_profile_ginstallwords),
    kq_gprofile<kq_profile_install>("kq_profile_install"),
    kq_gprofile<kq_profile_uninstall>("kq_profile_uninstall"),
    kq_gprofile<kq_profile_clear>("kq_profile_clear"),
    kq_gprofile<kq_profile_getnbelement>("kq_profile_getnbelement"),
    kq_gprofile<kq_profile_insertelement>("kq_profile_insertelement"),
    kq_gprofile<kq_profile_getnamedelement>("kq_profile_getnamedelement"),
    kq_gprofile<kq_profile_getelementtype>("kq_profile_getelementtype"),
    kq_gprofile<kq_profile_getelementvalue>("kq_profile_getelementvalue"),
    kq_gprofile<kq_profile_beginelementtime>("kq_profile_beginelementtime"),
    kq_gprofile<kq_profile_endelementtime>("kq_profile_endelementtime"),
    kq_gprofile<kq_profile_addelementcount>("kq_profile_addelementcount"),
    kq_gprofile<kq_profile_setelementcount>("kq_profile_setelementcount"),
    kq_gprofile<kq_profile_setelementstring>("kq_profile_setelementstring"),
    kq_bind_row<kq_profile_sourcename, kq_profile_generatedisplaystring, kq_profile_checkedbuffer, 0, 0, __LINE__>(
        "kq_profile_generatedisplaystring"),
    kq_gprofile<kq_profile_displayconsole>("kq_profile_displayconsole"),
    kq_gprofile<kq_profile_display2d>("kq_profile_display2d"),
    kq_gprofile<kq_profile_fastdisplay3d>("kq_profile_fastdisplay3d"),
    kq_gprofile<kq_profile_display3d>("kq_profile_display3d"),
    kq_gprofile<kq_profile_enable>("kq_profile_enable"),
    kq_gprofile<kq_profile_disable>("kq_profile_disable"),
    kq_gprofile<kq_profile_isenabled>("kq_profile_isenabled"),
    kq_gprofile<kq_profile_lock>("kq_profile_lock"),
    kq_gprofile<kq_profile_unlock>("kq_profile_unlock"),
};
constexpr int kq_profile_nbbinding = static_cast<int>(sizeof kq_profile_binding / sizeof kq_profile_binding[0]);
// Stops the build when a row is added or dropped without changing the number. It covers the rows
// only; the declarations below are counted apart, so a new function has to be entered in both
// lists.
static_assert(kq_profile_nbbinding == 25);

// Each string holds the result, the script name, then type and name pairs, with a lone "nothing"
// for no parameters. For example "int,kq_profile_insertelement,string,name,int,type" returns an
// int and takes two parameters.
constexpr const char *kq_profile_declaration[] = {
    "void,kq_profile_getelementname,int,id",
    "int,kq_profile_ginstall,nothing",
    "int,kq_profile_install,nothing",
    "int,kq_profile_uninstall,nothing",
    "int,kq_profile_clear,nothing",
    "int,kq_profile_getnbelement,nothing",
    "int,kq_profile_insertelement,string,name,int,type",
    "int,kq_profile_getnamedelement,string,name",
    "int,kq_profile_getelementtype,int,id",
    "int,kq_profile_getelementvalue,int,id",
    "int,kq_profile_beginelementtime,int,id",
    "int,kq_profile_endelementtime,int,id",
    "int,kq_profile_addelementcount,int,id,int,amount",
    "int,kq_profile_setelementcount,int,id,int,value",
    "int,kq_profile_setelementstring,int,id,string,text",
    "int,kq_profile_generatedisplaystring,int,id,void,buffer",
    "int,kq_profile_displayconsole,nothing",
    "int,kq_profile_display2d,nothing",
    "int,kq_profile_fastdisplay3d,nothing",
    "int,kq_profile_display3d,nothing",
    "int,kq_profile_enable,nothing",
    "int,kq_profile_disable,nothing",
    "int,kq_profile_isenabled,nothing",
    "int,kq_profile_lock,nothing",
    "int,kq_profile_unlock,nothing",
};
// No handle types and no class: the profiler is one record of its own.
constexpr kq_tbindheader kq_profile_header = {
    nullptr, 0, nullptr, nullptr, kq_profile_declaration,
    static_cast<int>(sizeof kq_profile_declaration / sizeof kq_profile_declaration[0])};

} // namespace

// The packed script header the build generates from the declarations.
extern const uint8_t kq_profile_zhz[] __attribute__((weak));
// Both symbols are weak: a program linked without the generated header still links, and their
// addresses are then null.
extern const int kq_profile_zhzsize __attribute__((weak));

int kq_profile_ginstall()
{
    // The size goes by address, not by value: reading it here would go through a null address when
    // the weak symbol has no definition.
    return kq_bind_import("tolvenarkq.kq_profile", kq_profile_binding, kq_profile_nbbinding, kq_profile_zhz,
                          &kq_profile_zhzsize);
}

const kq_tzovbinding *kq_profile_getbinding(int *count)
{
    // A caller that wants only the rows may pass null. The table has static storage, so the result
    // stays valid and must not be freed.
    if (count != nullptr)
        *count = kq_profile_nbbinding;
    return kq_profile_binding;
}

const kq_tbindheader *kq_profile_getheader()
{
    return &kq_profile_header;
}
