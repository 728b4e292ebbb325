/*
 * Publishes the weapon operations to scripts as a table that pairs a script name with a C++
 * function. Most rows come from a template for operations taking a weapon first, one row from a
 * template without a weapon, and the install row is built with its words written out.
 * kq_weapon_ginstall passes the table on to kq_bind_import, while three getters hand out the
 * table, the fire-type constants and the header text. The table and the declaration lines run in
 * the same order, so a new operation needs an entry in both and a new total in the two assertions.
 */
#include "kq_weapon_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_weapon.h"
#include "kq_zov.h"

namespace {

// A named array and not a string literal, because it is passed as a template argument and a
// literal can't be one. Standing at namespace scope gives it the static storage such an argument
// needs. Both row templates pass it, so rows with and without a weapon carry the same source name.
constexpr char kq_weapon_sourcename[] = "sources/kq_weapon";

// A row taking the weapon first: a null one is reported with the row's
// line and gives 0 without calling the operation; bits of out name the
// references read, passed and written back.
template <auto F, int line, unsigned out = 0> constexpr kq_tzovbinding kq_gweapon(const char *name)
{
    // 0x1 has only bit 0 set, which picks the first argument, the weapon, for the null test. A
    // null in a later argument, such as the actor given to kq_weapon_setptractor, is not covered
    // by that bit. The line has to come from the place where the row is written: __LINE__ used
    // here would give the same number for every row. Lines added above the table therefore move
    // the reported numbers too.
    return kq_bind_outrow<kq_weapon_sourcename, F, 0x1, out, 0, 0, line>(name);
}
// A row without a weapon.
template <auto F> constexpr kq_tzovbinding kq_gweaponfree(const char *name)
{
    // Neither a mask nor a line is given, since there is no weapon to test. kq_weapon_new is the
    // one row built this way: it takes nothing and returns a weapon that the other rows can then
    // be called with.
    return kq_bind_row<kq_weapon_sourcename, F>(name);
}

// One bit for each argument, counted from 0 at the weapon. In kq_weapon_getprojectilepos the
// weapon is 0 and posx, posy and posz are 1, 2 and 3, so the mask is 2 + 4 + 8 = 14, or 0xe. Bit 0
// stays clear because the weapon is passed in and not written back. A parameter inserted before
// posx would shift the bits.
constexpr unsigned kq_gweapon_outpos = 0xe;

// Words handed to kq_zov_bindwords beside the function itself. They can't be read off the C++
// signature: kq_weapon_ginstall returns an int and takes no parameter, while its declaration line
// below starts with nothing and names a parameter.
constexpr const char *kq_weapon_ginstallwords[] = {"nothing", "void"};

// The value beside each name is the C++ constant itself, so renumbering the constants carries over
// to scripts, but a further fire type has to be added here by hand. kq_weapon_getconstants takes
// its count from the size of this array, so no total has to be changed with it.
constexpr kq_tbindconstant kq_weapon_constants[] = {
    {"kq_weapon_firetypenone", kq_weapon_firetypenone},
    {"kq_weapon_firetypewait", kq_weapon_firetypewait},
    {"kq_weapon_firetypeempty", kq_weapon_firetypeempty},
    {"kq_weapon_firetypeproj", kq_weapon_firetypeproj},
};

// The script header in the order of the registrations.
constexpr const char *kq_weapon_type[] = {"kq_tdeleteparentclass", "kq_tzov", "kq_tactor", "kq_tautomat",
                                          "kq_tweapon"};
// Each line holds the result, the function name, then a type and a name for every parameter,
// separated by commas. The word nothing stands for no result, and alone after the name for no
// parameters, as in the line of kq_weapon_new. The rfloat words mark the three references of
// kq_weapon_getprojectilepos and belong with the mask kq_gweapon_outpos. The kq_t types used in
// these lines are the ones listed in kq_weapon_type.
constexpr const char *kq_weapon_declaration[] = {
    "nothing,kq_weapon_ginstall,kq_tzov,ptr_tzov",
    "nothing,kq_weapon_setparentclass,kq_tweapon,ptr_tweapon,void,parentclass,kq_tdeleteparentclass,deleteparentclass",
    "int,kq_weapon_free,kq_tweapon,ptr_tweapon",
    "nothing,kq_weapon_addref,kq_tweapon,ptr_tweapon",
    "int,kq_weapon_getref,kq_tweapon,ptr_tweapon",
    "nothing,kq_weapon_setname,kq_tweapon,ptr_tweapon,string,name",
    "int,kq_weapon_getid,kq_tweapon,ptr_tweapon",
    "nothing,kq_weapon_setid,kq_tweapon,ptr_tweapon,int,id",
    "nothing,kq_weapon_setuserpointer,kq_tweapon,ptr_tweapon,void,userpointer",
    "nothing,kq_weapon_setptractor,kq_tweapon,ptr_tweapon,kq_tactor,ptr_tactor",
    "nothing,kq_weapon_setptrautomat,kq_tweapon,ptr_tweapon,kq_tautomat,ptr_tautomat",
    "nothing,kq_weapon_setactorlink,kq_tweapon,ptr_tweapon,kq_tactor,actorlink",
    "int,kq_weapon_getnbfirstproj,kq_tweapon,ptr_tweapon",
    "nothing,kq_weapon_setnbfirstproj,kq_tweapon,ptr_tweapon,int,nbproj",
    "int,kq_weapon_getnbproj,kq_tweapon,ptr_tweapon",
    "nothing,kq_weapon_setnbproj,kq_tweapon,ptr_tweapon,int,nbproj",
    "nothing,kq_weapon_install,kq_tweapon,ptr_tweapon",
    "nothing,kq_weapon_uninstall,kq_tweapon,ptr_tweapon",
    "int,kq_weapon_fire,kq_tweapon,ptr_tweapon,float,posx,float,posy,float,posz,int,angx,int,angy,int,angz",
    "nothing,kq_weapon_enable,kq_tweapon,ptr_tweapon",
    "nothing,kq_weapon_disable,kq_tweapon,ptr_tweapon",
    "int,kq_weapon_isenabled,kq_tweapon,ptr_tweapon",
    "int,kq_weapon_getfrequency,kq_tweapon,ptr_tweapon",
    "nothing,kq_weapon_setfrequency,kq_tweapon,ptr_tweapon,int,frequency",
    "nothing,kq_weapon_setpower,kq_tweapon,ptr_tweapon,float,power",
    "int,kq_weapon_getlastfiretype,kq_tweapon,ptr_tweapon",
    "nothing,kq_weapon_setlastfiretype,kq_tweapon,ptr_tweapon,int,firetype",
    "nothing,kq_weapon_setsounddistance,kq_tweapon,ptr_tweapon,float,distance",
    "nothing,kq_weapon_setsoundfire,kq_tweapon,ptr_tweapon,string,filename",
    "nothing,kq_weapon_setsoundempty,kq_tweapon,ptr_tweapon,string,filename",
    "nothing,kq_weapon_setsoundrebound,kq_tweapon,ptr_tweapon,string,filename",
    "nothing,kq_weapon_setsoundimpact,kq_tweapon,ptr_tweapon,string,filename",
    "nothing,kq_weapon_setsoundhit,kq_tweapon,ptr_tweapon,string,filename",
    "int,kq_weapon_getprojectilemodel,kq_tweapon,ptr_tweapon",
    "nothing,kq_weapon_setprojectilemodel,kq_tweapon,ptr_tweapon,int,nummodel",
    "nothing,kq_weapon_setprojectileclass,kq_tweapon,ptr_tweapon,kq_tzov,ptr_tzov",
    "int,kq_weapon_getprojectiledisplay,kq_tweapon,ptr_tweapon",
    "nothing,kq_weapon_setprojectiledisplay,kq_tweapon,ptr_tweapon,int,flag",
    "nothing,kq_weapon_getprojectilepos,kq_tweapon,ptr_tweapon,rfloat,posx,rfloat,posy,rfloat,posz",
    "nothing,kq_weapon_setprojectilepos,kq_tweapon,ptr_tweapon,float,posx,float,posy,float,posz",
    "int,kq_weapon_getprojectilelife,kq_tweapon,ptr_tweapon",
    "nothing,kq_weapon_setprojectilelife,kq_tweapon,ptr_tweapon,int,life",
    "nothing,kq_weapon_setprojectilespeed,kq_tweapon,ptr_tweapon,float,speed",
    "nothing,kq_weapon_setprojectilespeedenergylost,kq_tweapon,ptr_tweapon,float,energylost",
    "nothing,kq_weapon_setprojectilegravityspeed,kq_tweapon,ptr_tweapon,float,speed",
    "nothing,kq_weapon_setprojectilegravityfactor,kq_tweapon,ptr_tweapon,float,factor",
    "nothing,kq_weapon_setprojectilegravityenergylost,kq_tweapon,ptr_tweapon,float,energylost",
    "nothing,kq_weapon_setprojectiledamagedistance,kq_tweapon,ptr_tweapon,float,distance",
    "int,kq_weapon_getprojectileparticlehit,kq_tweapon,ptr_tweapon",
    "nothing,kq_weapon_setprojectileparticlehit,kq_tweapon,ptr_tweapon,int,numbundle",
    "int,kq_weapon_getprojectileparticleimpact,kq_tweapon,ptr_tweapon",
    "nothing,kq_weapon_setprojectileparticleimpact,kq_tweapon,ptr_tweapon,int,numbundle",
    "nothing,kq_weapon_manage,kq_tweapon,ptr_tweapon",
    "void,kq_weapon_getparentclass,kq_tweapon,ptr_tweapon",
    "kq_tweapon,kq_weapon_new,nothing",
    "string,kq_weapon_getname,kq_tweapon,ptr_tweapon",
    "void,kq_weapon_getuserpointer,kq_tweapon,ptr_tweapon",
    "kq_tactor,kq_weapon_getptractor,kq_tweapon,ptr_tweapon",
    "kq_tautomat,kq_weapon_getptrautomat,kq_tweapon,ptr_tweapon",
    "kq_tactor,kq_weapon_getactorlink,kq_tweapon,ptr_tweapon",
    "string,kq_weapon_getsoundfire,kq_tweapon,ptr_tweapon",
    "string,kq_weapon_getsoundempty,kq_tweapon,ptr_tweapon",
    "string,kq_weapon_getsoundrebound,kq_tweapon,ptr_tweapon",
    "string,kq_weapon_getsoundimpact,kq_tweapon,ptr_tweapon",
    "string,kq_weapon_getsoundhit,kq_tweapon,ptr_tweapon",
    "kq_tzov,kq_weapon_getprojectileclass,kq_tweapon,ptr_tweapon",
    "float,kq_weapon_getpower,kq_tweapon,ptr_tweapon",
    "float,kq_weapon_getsounddistance,kq_tweapon,ptr_tweapon",
    "float,kq_weapon_getprojectilespeed,kq_tweapon,ptr_tweapon",
    "float,kq_weapon_getprojectilespeedenergylost,kq_tweapon,ptr_tweapon",
    "float,kq_weapon_getprojectilegravityspeed,kq_tweapon,ptr_tweapon",
    "float,kq_weapon_getprojectilegravityfactor,kq_tweapon,ptr_tweapon",
    "float,kq_weapon_getprojectilegravityenergylost,kq_tweapon,ptr_tweapon",
    "float,kq_weapon_getprojectiledamagedistance,kq_tweapon,ptr_tweapon",
};
// Brings the type list, the module and type names and the declaration lines together in one
// constant. It has static storage, so the pointer given out by kq_weapon_getheader stays valid as
// long as the program runs.
constexpr kq_tbindheader kq_weapon_header =
    kq_bind_header(kq_weapon_type, "kq_weapon", "kq_tweapon", kq_weapon_declaration);

} // namespace

// Weak, so the program links even when nothing defines the array; its address is then null. It
// stands outside the unnamed namespace because the name has to match a definition in another
// object.
extern const uint8_t kq_weapon_zhz[] __attribute__((weak));
// Weak as well, so only its address may be used until that is known not to be null. Reading the
// int directly would go through a null address in a build without a definition.
extern const int kq_weapon_zhzsize __attribute__((weak));

// The operations handing the weapon back give 0.
const kq_tzovbinding kq_weapon_binding[] = {
    kq_zov_bindwords("kq_weapon_ginstall", kq_weapon_ginstall, kq_weapon_ginstallwords),
    kq_gweapon<kq_bind_int<kq_weapon_setparentclass>, __LINE__>("kq_weapon_setparentclass"),
    kq_gweapon<kq_weapon_free, __LINE__>("kq_weapon_free"),
    kq_gweapon<kq_bind_int<kq_weapon_addref>, __LINE__>("kq_weapon_addref"),
    kq_gweapon<kq_weapon_getref, __LINE__>("kq_weapon_getref"),
    kq_gweapon<kq_weapon_setname, __LINE__>("kq_weapon_setname"),
    kq_gweapon<kq_weapon_getid, __LINE__>("kq_weapon_getid"),
    kq_gweapon<kq_weapon_setid, __LINE__>("kq_weapon_setid"),
    kq_gweapon<kq_weapon_setuserpointer, __LINE__>("kq_weapon_setuserpointer"),
    kq_gweapon<kq_weapon_setptractor, __LINE__>("kq_weapon_setptractor"),
    kq_gweapon<kq_weapon_setptrautomat, __LINE__>("kq_weapon_setptrautomat"),
    kq_gweapon<kq_weapon_setactorlink, __LINE__>("kq_weapon_setactorlink"),
    kq_gweapon<kq_weapon_getnbfirstproj, __LINE__>("kq_weapon_getnbfirstproj"),
    kq_gweapon<kq_weapon_setnbfirstproj, __LINE__>("kq_weapon_setnbfirstproj"),
    kq_gweapon<kq_weapon_getnbproj, __LINE__>("kq_weapon_getnbproj"),
    kq_gweapon<kq_weapon_setnbproj, __LINE__>("kq_weapon_setnbproj"),
    kq_gweapon<kq_weapon_install, __LINE__>("kq_weapon_install"),
    kq_gweapon<kq_weapon_uninstall, __LINE__>("kq_weapon_uninstall"),
    kq_gweapon<kq_weapon_fire, __LINE__>("kq_weapon_fire"),
    kq_gweapon<kq_weapon_enable, __LINE__>("kq_weapon_enable"),
    kq_gweapon<kq_weapon_disable, __LINE__>("kq_weapon_disable"),
    kq_gweapon<kq_weapon_isenabled, __LINE__>("kq_weapon_isenabled"),
    kq_gweapon<kq_weapon_getfrequency, __LINE__>("kq_weapon_getfrequency"),
    kq_gweapon<kq_weapon_setfrequency, __LINE__>("kq_weapon_setfrequency"),
    kq_gweapon<kq_weapon_setpower, __LINE__>("kq_weapon_setpower"),
    kq_gweapon<kq_weapon_getlastfiretype, __LINE__>("kq_weapon_getlastfiretype"),
    kq_gweapon<kq_weapon_setlastfiretype, __LINE__>("kq_weapon_setlastfiretype"),
    kq_gweapon<kq_weapon_setsounddistance, __LINE__>("kq_weapon_setsounddistance"),
    kq_gweapon<kq_weapon_setsoundfire, __LINE__>("kq_weapon_setsoundfire"),
    kq_gweapon<kq_weapon_setsoundempty, __LINE__>("kq_weapon_setsoundempty"),
    kq_gweapon<kq_weapon_setsoundrebound, __LINE__>("kq_weapon_setsoundrebound"),
    kq_gweapon<kq_weapon_setsoundimpact, __LINE__>("kq_weapon_setsoundimpact"),
    kq_gweapon<kq_weapon_setsoundhit, __LINE__>("kq_weapon_setsoundhit"),
    kq_gweapon<kq_weapon_getprojectilemodel, __LINE__>("kq_weapon_getprojectilemodel"),
    kq_gweapon<kq_weapon_setprojectilemodel, __LINE__>("kq_weapon_setprojectilemodel"),
    kq_gweapon<kq_weapon_setprojectileclass, __LINE__>("kq_weapon_setprojectileclass"),
    kq_gweapon<kq_weapon_getprojectiledisplay, __LINE__>("kq_weapon_getprojectiledisplay"),
    kq_gweapon<kq_weapon_setprojectiledisplay, __LINE__>("kq_weapon_setprojectiledisplay"),
    kq_gweapon<kq_weapon_getprojectilepos, __LINE__, kq_gweapon_outpos>("kq_weapon_getprojectilepos"),
    kq_gweapon<kq_weapon_setprojectilepos, __LINE__>("kq_weapon_setprojectilepos"),
    kq_gweapon<kq_weapon_getprojectilelife, __LINE__>("kq_weapon_getprojectilelife"),
    kq_gweapon<kq_weapon_setprojectilelife, __LINE__>("kq_weapon_setprojectilelife"),
    kq_gweapon<kq_weapon_setprojectilespeed, __LINE__>("kq_weapon_setprojectilespeed"),
    kq_gweapon<kq_weapon_setprojectilespeedenergylost, __LINE__>("kq_weapon_setprojectilespeedenergylost"),
    kq_gweapon<kq_weapon_setprojectilegravityspeed, __LINE__>("kq_weapon_setprojectilegravityspeed"),
    kq_gweapon<kq_weapon_setprojectilegravityfactor, __LINE__>("kq_weapon_setprojectilegravityfactor"),
    kq_gweapon<kq_weapon_setprojectilegravityenergylost, __LINE__>("kq_weapon_setprojectilegravityenergylost"),
    kq_gweapon<kq_weapon_setprojectiledamagedistance, __LINE__>("kq_weapon_setprojectiledamagedistance"),
    kq_gweapon<kq_weapon_getprojectileparticlehit, __LINE__>("kq_weapon_getprojectileparticlehit"),
    kq_gweapon<kq_weapon_setprojectileparticlehit, __LINE__>("kq_weapon_setprojectileparticlehit"),
    kq_gweapon<kq_weapon_getprojectileparticleimpact, __LINE__>("kq_weapon_getprojectileparticleimpact"),
    kq_gweapon<kq_weapon_setprojectileparticleimpact, __LINE__>("kq_weapon_setprojectileparticleimpact"),
    kq_gweapon<kq_weapon_manage, __LINE__>("kq_weapon_manage"),
    kq_gweapon<kq_weapon_getparentclass, __LINE__>("kq_weapon_getparentclass"),
    kq_gweaponfree<kq_weapon_new>("kq_weapon_new"),
    kq_gweapon<kq_weapon_getname, __LINE__>("kq_weapon_getname"),
    kq_gweapon<kq_weapon_getuserpointer, __LINE__>("kq_weapon_getuserpointer"),
    kq_gweapon<kq_weapon_getptractor, __LINE__>("kq_weapon_getptractor"),
    kq_gweapon<kq_weapon_getptrautomat, __LINE__>("kq_weapon_getptrautomat"),
    kq_gweapon<kq_weapon_getactorlink, __LINE__>("kq_weapon_getactorlink"),
    kq_gweapon<kq_weapon_getsoundfire, __LINE__>("kq_weapon_getsoundfire"),
    kq_gweapon<kq_weapon_getsoundempty, __LINE__>("kq_weapon_getsoundempty"),
    kq_gweapon<kq_weapon_getsoundrebound, __LINE__>("kq_weapon_getsoundrebound"),
    kq_gweapon<kq_weapon_getsoundimpact, __LINE__>("kq_weapon_getsoundimpact"),
    kq_gweapon<kq_weapon_getsoundhit, __LINE__>("kq_weapon_getsoundhit"),
    kq_gweapon<kq_weapon_getprojectileclass, __LINE__>("kq_weapon_getprojectileclass"),
    kq_gweapon<kq_weapon_getpower, __LINE__>("kq_weapon_getpower"),
    kq_gweapon<kq_weapon_getsounddistance, __LINE__>("kq_weapon_getsounddistance"),
    kq_gweapon<kq_weapon_getprojectilespeed, __LINE__>("kq_weapon_getprojectilespeed"),
    kq_gweapon<kq_weapon_getprojectilespeedenergylost, __LINE__>("kq_weapon_getprojectilespeedenergylost"),
    kq_gweapon<kq_weapon_getprojectilegravityspeed, __LINE__>("kq_weapon_getprojectilegravityspeed"),
    kq_gweapon<kq_weapon_getprojectilegravityfactor, __LINE__>("kq_weapon_getprojectilegravityfactor"),
    kq_gweapon<kq_weapon_getprojectilegravityenergylost, __LINE__>("kq_weapon_getprojectilegravityenergylost"),
    kq_gweapon<kq_weapon_getprojectiledamagedistance, __LINE__>("kq_weapon_getprojectiledamagedistance"),
};
// Derived from the array so that it can't drift from the rows. The cast is there because sizeof
// yields an unsigned size while the count is handed out through an int pointer.
constexpr int kq_weapon_nbbinding = static_cast<int>(sizeof kq_weapon_binding / sizeof kq_weapon_binding[0]);
// A row added to the table makes the count 75 and stops the build here until the number is raised
// on purpose.
static_assert(kq_weapon_nbbinding == 74);
// Compares totals only. A declaration left out fails the build, but two swapped lines or a
// misspelt name would pass, so the order has to be checked by eye against kq_weapon_binding.
static_assert(sizeof kq_weapon_declaration / sizeof kq_weapon_declaration[0] == 74);

// The function is also the first row of the table it passes on, so it can be reached by name from
// a script too. It compares no names itself: the class name goes to kq_bind_import with the rows,
// and that call's result is returned unchanged.
int kq_weapon_ginstall()
{
    // The array goes over as a pointer and the size as an address. Both are null when the weak
    // symbols have no definition, and the size itself is not read here.
    return kq_bind_import("tolvenarkq.kq_weapon", kq_weapon_binding, kq_weapon_nbbinding, kq_weapon_zhz,
                          &kq_weapon_zhzsize);
}

// A null count is accepted, for a caller that wants only the rows. The rows are constant and have
// static storage, so the pointer stays valid and must not be freed.
const kq_tzovbinding *kq_weapon_getbinding(int *count)
{
    if (count != nullptr)
        *count = kq_weapon_nbbinding;
    return kq_weapon_binding;
}

// Works like kq_weapon_getbinding, with a null count allowed. The count comes from the array
// itself: four rows give 4.
const kq_tbindconstant *kq_weapon_getconstants(int *count)
{
    if (count != nullptr)
        *count = static_cast<int>(sizeof kq_weapon_constants / sizeof kq_weapon_constants[0]);
    return kq_weapon_constants;
}

// No count is needed, as the header is a single object. The pointer refers to constant static data
// that the caller doesn't own.
const kq_tbindheader *kq_weapon_getheader()
{
    return &kq_weapon_header;
}
