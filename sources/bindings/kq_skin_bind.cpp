/*
 * Describes the skin module to the script engine as constant tables and hands them out. One table
 * pairs each script name with a kq_skin function and the null checks to make before it, another
 * lists the named constants, and a third holds the header as text declarations. kq_skin_ginstall
 * passes the function table to kq_bind_import, while the three getters give the tables to other
 * code. The function table and the declarations run in the same order and are held to the same
 * length at compile time, so a new function needs an entry in both.
 */
#include "kq_skin_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_skin.h"
#include "kq_zov.h"

namespace {

// A named array because a string literal cannot be a template argument, and kq_bind_row takes the
// source name as one.
constexpr char kq_skin_sourcename[] = "kq_skin";

// A row testing the handles of checked (by default the skin first): a null
// one is reported with the row's line and gives 0 without calling the
// operation; bits of out name the references read and written back.
template <auto F, int line, unsigned checked = 0x1, unsigned out = 0> constexpr kq_tzovbinding kq_gskin(const char *name)
{
    // The literal 0 is the value given when a check fails. The line is a parameter because
    // __LINE__ has to be written in the table row itself; used here, it would report this line for
    // every row.
    return kq_bind_row<kq_skin_sourcename, F, checked, out, 0, line>(name);
}
// A row without a guard: the operation takes null itself.
template <auto F> constexpr kq_tzovbinding kq_gskinfree(const char *name)
{
    // Leaves the masks and the line at the defaults of kq_bind_row, so only operations that cope
    // with null, or take no handle, belong here.
    return kq_bind_row<kq_skin_sourcename, F>(name);
}

// The tested handles by position: a world or a skin first, the skin after
// the world, both handles of a pair, world, skin and scene.
constexpr unsigned kq_gskin_first = 0x1;
// Bit i stands for argument i, so 0x2 is 1 << 1, argument 1. In kq_skin_free(world, skin) that
// tests the skin and lets a null world through.
constexpr unsigned kq_gskin_second = 0x2;
// 0x3 is bits 0 and 1. In install these are world and skin, in insertanim skin and scene; the mask
// knows positions, not types.
constexpr unsigned kq_gskin_pair = 0x3;
// 0x7 is bits 0, 1 and 2, as setscn3d needs for its world, skin and scene.
constexpr unsigned kq_gskin_three = 0x7;
// 0x8 is 1 << 3: in updateanim the skin is argument 0, numanim 1, lastpostrack 2 and newpostrack
// 3. Adding a parameter before newpostrack would shift the bit.
constexpr unsigned kq_gskin_outnewpostrack = 0x8; // updateanim's argument 3

// Written by hand because neither word follows from kq_skin_ginstall itself, which returns int and
// takes no parameters. The ginstall row is the only one that does not go through kq_gskin or
// kq_gskinfree.
constexpr const char *kq_skin_ginstallwords[] = {"nothing", "void"};

// Values come from the module's own constants, so they follow a change there. The flags also carry
// their hexadecimal spelling as text, which has to be changed by hand along with the value. The
// flags are single bits and can be combined: start with loop is 0x1 | 0x4 = 0x5.
constexpr kq_tbindconstant kq_skin_constants[] = {
    {"kq_skinanim_blendtypefull", kq_skinanim_blendtypefull},
    {"kq_skinanim_blendtypehalf", kq_skinanim_blendtypehalf},
    {"kq_skinanim_blendtypequarter", kq_skinanim_blendtypequarter},
    {"kq_skinanim_blendtypenone", kq_skinanim_blendtypenone},
    {"kq_skinanim_flagstart", kq_skinanim_flagstart, "0x1"},
    {"kq_skinanim_flagevent", kq_skinanim_flagevent, "0x2"},
    {"kq_skinanim_flagloop", kq_skinanim_flagloop, "0x4"},
    {"kq_skinprocessmode_transform3d", kq_skinprocessmode_transform3d},
    {"kq_skinprocessmode_transform2d", kq_skinprocessmode_transform2d},
    {"kq_skinprocessmode_display", kq_skinprocessmode_display},
    {"kq_skinprocessmode_displaydynamic", kq_skinprocessmode_displaydynamic},
    {"kq_skinprocessmode_displaytransform", kq_skinprocessmode_displaytransform},
};

// The script header as the module's documentation writes it.
constexpr const char *kq_skin_type[] = {"kq_tdeleteparentclass", "kq_tzov", "kq_tworld3d", "kq_tbase",
                                        "kq_tmatrix",            "kq_tobj3d", "kq_tscn3d",  "kq_tskin"};
// Each entry reads result type, function name, then a type and a name per argument, with "nothing"
// for no result or no arguments; rint marks an int passed by reference. The entry for
// kq_skin_process is two literals joined by the compiler. A comma lost between two entries would
// join them in the same way, leaving 52 entries, which the length check below catches.
constexpr const char *kq_skin_declaration[] = {
    "nothing,kq_skin_ginstall,kq_tzov,ptr_tzov",
    "void,kq_skin_getparentclass,kq_tskin,ptr_tskin",
    "nothing,kq_skin_setparentclass,kq_tskin,ptr_tskin,void,parentclass,kq_tdeleteparentclass,deleteparentclass",
    "kq_tskin,kq_skin_new,nothing",
    "kq_tskin,kq_skin_load,kq_tworld3d,ptr_tworld3d,string,filename",
    "kq_tskin,kq_skin_loadchunck,kq_tworld3d,ptr_tworld3d,int,filenum,int,filelen,int,offset",
    "nothing,kq_skin_save,kq_tskin,ptr_tskin,string,filename",
    "int,kq_skin_savechunck,kq_tskin,ptr_tskin,int,filenum",
    "nothing,kq_skin_free,kq_tworld3d,ptr_tworld3d,kq_tskin,ptr_tskin",
    "nothing,kq_skin_addref,kq_tskin,ptr_tskin",
    "int,kq_skin_getref,kq_tskin,ptr_tskin",
    "kq_tskin,kq_skin_copy,kq_tskin,ptr_tskin",
    "nothing,kq_skin_check,kq_tskin,ptr_tskin",
    "nothing,kq_skin_install,kq_tworld3d,ptr_tworld3d,kq_tskin,ptr_tskin",
    "nothing,kq_skin_uninstall,kq_tworld3d,ptr_tworld3d,kq_tskin,ptr_tskin",
    "nothing,kq_skin_process,kq_tskin,ptr_tskin,kq_tbase,ptr_tbase,int,level,float,posx,float,posy,float,posz,int,"
    "angx,int,angy,int,angz,kq_tmatrix,ptr_tmatrix,int,posanim,int,blendanim,float,blendfactor,int,mode",
    "kq_tscn3d,kq_skin_getscn3d,kq_tskin,ptr_tskin,int,level",
    "nothing,kq_skin_setscn3d,kq_tworld3d,ptr_tworld3d,kq_tskin,ptr_tskin,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_skin_freescn3d,kq_tworld3d,ptr_tworld3d,kq_tskin,ptr_tskin",
    "nothing,kq_skin_generatelod,kq_tskin,ptr_tskin,kq_tworld3d,ptr_tworld3d,kq_tscn3d,ptr_tscn3d",
    "int,kq_skin_getnblod,kq_tskin,ptr_tskin",
    "nothing,kq_skin_freelod,kq_tworld3d,ptr_tworld3d,kq_tskin,ptr_tskin,int,level",
    "nothing,kq_skin_makeweld,kq_tskin,ptr_tskin,int,level,int,numobj,int,depth",
    "nothing,kq_skin_deleteweld,kq_tskin,ptr_tskin,int,level,int,numobj",
    "int,kq_skin_getnbweld,kq_tskin,ptr_tskin,int,level",
    "int,kq_skin_weldgetsrcobj3d,kq_tskin,ptr_tskin,int,level,int,weld",
    "int,kq_skin_weldgetdstobj3d,kq_tskin,ptr_tskin,int,level,int,weld",
    "int,kq_skin_weldgetnbvertexlink,kq_tskin,ptr_tskin,int,level,int,weld",
    "int,kq_skin_weldgetsrcvertexlink,kq_tskin,ptr_tskin,int,level,int,weld,int,index",
    "int,kq_skin_weldgetdstvertexlink,kq_tskin,ptr_tskin,int,level,int,weld,int,index",
    "nothing,kq_skin_insertanim,kq_tskin,ptr_tskin,kq_tscn3d,ptr_tscn3d,string,name",
    "nothing,kq_skin_clonelodanim,kq_tskin,ptr_tskin",
    "nothing,kq_skin_cloneanim,kq_tskin,ptr_tskin,kq_tskin,target_tskin",
    "nothing,kq_skin_uncloneanim,kq_tskin,ptr_tskin",
    "nothing,kq_skin_replaceanim,kq_tskin,ptr_tskin,int,numanim,kq_tscn3d,ptr_tscn3d,string,name",
    "nothing,kq_skin_deleteanim,kq_tskin,ptr_tskin,int,numanim",
    "nothing,kq_skin_optimizeanim,kq_tskin,ptr_tskin,int,numanim",
    "int,kq_skin_initanim,kq_tskin,ptr_tskin,int,numanim",
    "int,kq_skin_updateanim,kq_tskin,ptr_tskin,int,numanim,int,lastpostrack,rint,newpostrack",
    "int,kq_skin_getnbanim,kq_tskin,ptr_tskin",
    "int,kq_skin_getnamedanim,kq_tskin,ptr_tskin,string,name",
    "string,kq_skin_getanimname,kq_tskin,ptr_tskin,int,index",
    "nothing,kq_skin_setanimname,kq_tskin,ptr_tskin,int,index,string,animname",
    "int,kq_skin_getanimstart,kq_tskin,ptr_tskin,int,index",
    "int,kq_skin_getanimsize,kq_tskin,ptr_tskin,int,index",
    "int,kq_skin_getanimevent,kq_tskin,ptr_tskin,int,index",
    "nothing,kq_skin_setanimevent,kq_tskin,ptr_tskin,int,index,int,event",
    "int,kq_skin_getanimblend,kq_tskin,ptr_tskin,int,index",
    "nothing,kq_skin_setanimblend,kq_tskin,ptr_tskin,int,index,int,type",
    "float,kq_skin_initanimblend,kq_tskin,ptr_tskin,int,lastanim,int,nextanim",
    "int,kq_skin_getanimblendanim,kq_tskin,ptr_tskin,int,anim",
    "nothing,kq_skin_setanimblendanim,kq_tskin,ptr_tskin,int,anim,int,blendanim",
    "int,kq_skin_initanimblendanim,kq_tskin,ptr_tskin,int,lastanim,int,nextanim",
};
// Joins the type names, the module and record names and the declarations into the one object that
// kq_skin_getheader points to.
constexpr kq_tbindheader kq_skin_header = kq_bind_header(kq_skin_type, "kq_skin", "kq_tskin", kq_skin_declaration);

} // namespace

// Weak, so the program still links when no object file defines this data; the address is then
// null.
extern const uint8_t kq_skin_zhz[] __attribute__((weak));
// Weak like the data. Only its address may be used until it is known to exist, because reading an
// undefined weak variable would read through a null address.
extern const int kq_skin_zhzsize __attribute__((weak));

// The operations without a result for scripts (free, addref, save) give 0.
// save and savechunck write an empty SKIN for a null skin; free and freelod
// take a missing world (the levels then stay out of any world).
const kq_tzovbinding kq_skin_binding[] = {
    kq_zov_bindwords("kq_skin_ginstall", kq_skin_ginstall, kq_skin_ginstallwords),
    kq_gskin<kq_skin_getparentclass, __LINE__>("kq_skin_getparentclass"),
    kq_gskin<kq_skin_setparentclass, __LINE__>("kq_skin_setparentclass"),
    kq_gskinfree<kq_skin_new>("kq_skin_new"),
    kq_gskin<kq_skin_load, __LINE__, kq_gskin_first>("kq_skin_load"),
    kq_gskin<kq_skin_loadchunck, __LINE__, kq_gskin_first>("kq_skin_loadchunck"),
    kq_gskinfree<kq_bind_int<kq_skin_save>>("kq_skin_save"),
    kq_gskinfree<kq_skin_savechunck>("kq_skin_savechunck"),
    kq_gskin<kq_bind_int<kq_skin_free>, __LINE__, kq_gskin_second>("kq_skin_free"),
    kq_gskin<kq_bind_int<kq_skin_addref>, __LINE__>("kq_skin_addref"),
    kq_gskin<kq_skin_getref, __LINE__>("kq_skin_getref"),
    kq_gskin<kq_skin_copy, __LINE__>("kq_skin_copy"),
    kq_gskin<kq_skin_check, __LINE__>("kq_skin_check"),
    kq_gskin<kq_skin_install, __LINE__, kq_gskin_pair>("kq_skin_install"),
    kq_gskin<kq_skin_uninstall, __LINE__, kq_gskin_pair>("kq_skin_uninstall"),
    kq_gskin<kq_skin_process, __LINE__>("kq_skin_process"),
    kq_gskin<kq_skin_getscn3d, __LINE__>("kq_skin_getscn3d"),
    kq_gskin<kq_skin_setscn3d, __LINE__, kq_gskin_three>("kq_skin_setscn3d"),
    kq_gskin<kq_skin_freescn3d, __LINE__, kq_gskin_pair>("kq_skin_freescn3d"),
    kq_gskin<kq_skin_generatelod, __LINE__>("kq_skin_generatelod"),
    kq_gskin<kq_skin_getnblod, __LINE__>("kq_skin_getnblod"),
    kq_gskin<kq_skin_freelod, __LINE__, kq_gskin_second>("kq_skin_freelod"),
    kq_gskin<kq_skin_makeweld, __LINE__>("kq_skin_makeweld"),
    kq_gskin<kq_skin_deleteweld, __LINE__>("kq_skin_deleteweld"),
    kq_gskin<kq_skin_getnbweld, __LINE__>("kq_skin_getnbweld"),
    kq_gskin<kq_skin_weldgetsrcobj3d, __LINE__>("kq_skin_weldgetsrcobj3d"),
    kq_gskin<kq_skin_weldgetdstobj3d, __LINE__>("kq_skin_weldgetdstobj3d"),
    kq_gskin<kq_skin_weldgetnbvertexlink, __LINE__>("kq_skin_weldgetnbvertexlink"),
    kq_gskin<kq_skin_weldgetsrcvertexlink, __LINE__>("kq_skin_weldgetsrcvertexlink"),
    kq_gskin<kq_skin_weldgetdstvertexlink, __LINE__>("kq_skin_weldgetdstvertexlink"),
    kq_gskin<kq_skin_insertanim, __LINE__, kq_gskin_pair>("kq_skin_insertanim"),
    kq_gskin<kq_skin_clonelodanim, __LINE__>("kq_skin_clonelodanim"),
    kq_gskin<kq_skin_cloneanim, __LINE__>("kq_skin_cloneanim"),
    kq_gskin<kq_skin_uncloneanim, __LINE__>("kq_skin_uncloneanim"),
    kq_gskin<kq_skin_replaceanim, __LINE__>("kq_skin_replaceanim"),
    kq_gskin<kq_skin_deleteanim, __LINE__>("kq_skin_deleteanim"),
    kq_gskin<kq_skin_optimizeanim, __LINE__>("kq_skin_optimizeanim"),
    kq_gskin<kq_skin_initanim, __LINE__>("kq_skin_initanim"),
    kq_gskin<kq_skin_updateanim, __LINE__, kq_gskin_first, kq_gskin_outnewpostrack>("kq_skin_updateanim"),
    kq_gskin<kq_skin_getnbanim, __LINE__>("kq_skin_getnbanim"),
    kq_gskin<kq_skin_getnamedanim, __LINE__>("kq_skin_getnamedanim"),
    kq_gskin<kq_skin_getanimname, __LINE__>("kq_skin_getanimname"),
    kq_gskin<kq_skin_setanimname, __LINE__>("kq_skin_setanimname"),
    kq_gskin<kq_skin_getanimstart, __LINE__>("kq_skin_getanimstart"),
    kq_gskin<kq_skin_getanimsize, __LINE__>("kq_skin_getanimsize"),
    kq_gskin<kq_skin_getanimevent, __LINE__>("kq_skin_getanimevent"),
    kq_gskin<kq_skin_setanimevent, __LINE__>("kq_skin_setanimevent"),
    kq_gskin<kq_skin_getanimblend, __LINE__>("kq_skin_getanimblend"),
    kq_gskin<kq_skin_setanimblend, __LINE__>("kq_skin_setanimblend"),
    kq_gskin<kq_skin_initanimblend, __LINE__>("kq_skin_initanimblend"),
    kq_gskin<kq_skin_getanimblendanim, __LINE__>("kq_skin_getanimblendanim"),
    kq_gskin<kq_skin_setanimblendanim, __LINE__>("kq_skin_setanimblendanim"),
    kq_gskin<kq_skin_initanimblendanim, __LINE__>("kq_skin_initanimblendanim"),
};
// Taken from the table itself, so the count given to the importer cannot drift from the rows.
constexpr int kq_skin_nbbinding = static_cast<int>(sizeof kq_skin_binding / sizeof kq_skin_binding[0]);
// Adding or removing a function stops the build here until the number is changed on purpose.
static_assert(kq_skin_nbbinding == 53);
// Holds the declarations to the same number as the rows. Only the counts are compared, so a
// misspelt name or a swapped order still builds.
static_assert(sizeof kq_skin_declaration / sizeof kq_skin_declaration[0] == 53);

// Offers the whole table under the module's class name and returns the importer's answer
// unchanged.
int kq_skin_ginstall()
{
    // The size goes by address, not by value, so that nothing reads it here when the weak symbol
    // is undefined.
    return kq_bind_import("tolvenarkq.kq_skin", kq_skin_binding, kq_skin_nbbinding, kq_skin_zhz, &kq_skin_zhzsize);
}

// The returned table is static and constant: callers may keep the pointer and must not free it.
const kq_tzovbinding *kq_skin_getbinding(int *count)
{
    // A caller that does not need the count may pass null.
    if (count != nullptr)
        *count = kq_skin_nbbinding;
    return kq_skin_binding;
}

// Works like kq_skin_getbinding, for the named constants.
const kq_tbindconstant *kq_skin_getconstants(int *count)
{
    // Counted from the array, so a constant added to it needs no other change here.
    if (count != nullptr)
        *count = static_cast<int>(sizeof kq_skin_constants / sizeof kq_skin_constants[0]);
    return kq_skin_constants;
}

// No count is needed, as there is a single header object; it lives as long as the program.
const kq_tbindheader *kq_skin_getheader()
{
    return &kq_skin_header;
}
