/*
 * Builds the table through which scripts call the particle module: its settings, particles,
 * emitters and emitter manager. Apart from the install row, each row joins a script name to a
 * wrapper made by one of three helper templates, which differ in whether a null first argument is
 * stopped before the operation and in which arguments are copied back to the script.
 * kq_particle_ginstall gives the table and the packed script header to kq_bind_import, while the
 * getters give the table, the flag constants and the unpacked header to other code. The table and
 * the declaration list describe the same functions and have to change together.
 */
#include "kq_particle_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_particle.h"
#include "kq_zov.h"

namespace {

// A named array and not a literal at the point of use, because the row helpers pass it as a
// template argument: the language refuses a string literal there but accepts an object with static
// storage. Moving it into a function as a plain local would break each helper that names it.
constexpr char kq_particle_sourcename[] = "sources/kq_particle";

// A row taking an emitter, a particle or a level first: a null one is
// reported with the row's line and gives failure without calling the
// operation, its outputs untouched; bits of out name the arguments the
// operation only writes, written back after it.
template <auto F, int line, unsigned out = 0, int failure = 0> constexpr kq_tzovbinding kq_gparticle(const char *name)
{
    // The 0x1 marks argument 0 as the one checked for null, so the operation must take its handle
    // first. Later pointers are not covered: a null actor given to kq_particle_emittersetactor, or
    // a null level given to kq_particle_emittermanage, still reaches the operation. The bits of
    // out count from the same argument 0, so the masks of these rows begin at bit 1:
    // kq_particle_getpos has x, y and z as arguments 1, 2 and 3, giving 0x2 + 0x4 + 0x8 = 0xe. The
    // line comes from the row because __LINE__ written here would be the same for all of them.
    return kq_bind_outrow<kq_particle_sourcename, F, 0x1, out, out, failure, line>(name);
}
// A row whose operation needs no handle, or takes a null one itself.
template <auto F> constexpr kq_tzovbinding kq_gparticlefree(const char *name)
{
    // No mask is given, so a null pointer goes through to the operation. This matters for the rows
    // that do have pointer arguments: kq_particle_emittercopy, kq_particle_managerinstall, and the
    // model and bitmap of kq_particle_setinstance get a null just as the script gave it. An
    // operation that needs a valid handle in front belongs in kq_gparticle, which also reports the
    // row's line.
    return kq_bind_row<kq_particle_sourcename, F>(name);
}
// The same with outputs written back.
template <auto F, unsigned out> constexpr kq_tzovbinding kq_gparticlefresh(const char *name)
{
    // The checked mask is 0, and the failure value and line keep their defaults because no
    // argument is checked. Without a handle in front the outputs start at bit 0:
    // kq_particle_getzlimit writes zmin and zmax, arguments 0 and 1, so its mask is 0x1 + 0x2 =
    // 0x3. A mask taken over from a kq_gparticle row would be one place off: 0x6 would name
    // arguments 1 and 2 here and leave zmin out.
    return kq_bind_outrow<kq_particle_sourcename, F, 0, out, out>(name);
}

// Scripts hand the level whose particles they walk; the list is the one
// installed.
kq_txarray *kq_gparticle_getxarray(kq_tbase *)
{
    // The level is ignored, so two different levels give the same list. The parameter still has to
    // stay: kq_gparticle checks argument 0, and without it there would be nothing for that check
    // to look at and the script's argument would have no place to go. As a result a null level is
    // refused even though its value is not used. Two rows lead here, kq_particle_getxarray and
    // kq_particle_getlist, and each passes its own __LINE__, so a refused call is reported under
    // the name's own row.
    return kq_particle_getxarray();
}

// Spells out the signature as scripts see it, the result word first and then one word per
// argument: no result and one pointer. This differs from the C++ function, which takes no argument
// and returns an int, so the words cannot be derived from its type and are given by hand. They
// have to stay in step with the install entry in the declaration list, where the same pointer is
// written as kq_tzov,ptr_tzov.
constexpr const char *kq_particle_ginstallwords[] = {"nothing", "void"};

// Each row holds its number twice, as a value and as text, and the two have to agree. Every flag
// has a bit of its own, so flags can be joined with a bitwise or and still be told apart:
// collision with gravity is 0x1 | 0x2 = 0x3, and adding kq_particle_flaglocktocamera gives 0x403.
// The first bit above those in use here is 0x800. The table is not passed to kq_bind_header or
// kq_bind_import below; it leaves only through kq_particle_getconstants.
constexpr kq_tbindconstant kq_particle_constants[] = {
    {"kq_particle_flagcollision", 0x1, "0x1"},        {"kq_particle_flaggravity", 0x2, "0x2"},
    {"kq_particle_flagrandomdirection", 0x4, "0x4"},  {"kq_particle_flagrandomang", 0x8, "0x8"},
    {"kq_particle_flagrandomscale", 0x10, "0x10"},    {"kq_particle_flagrandomvector", 0x20, "0x20"},
    {"kq_particle_flagrandomrotation", 0x40, "0x40"}, {"kq_particle_flaglockangx", 0x80, "0x80"},
    {"kq_particle_flaglockangy", 0x100, "0x100"},     {"kq_particle_flaglockangz", 0x200, "0x200"},
    {"kq_particle_flaglocktocamera", 0x400, "0x400"},
};

// The script header in the order of the registrations; the list is also
// offered under the name the module's documentation declares.
constexpr const char *kq_particle_type[] = {"kq_tzov",   "kq_tmodel", "kq_tbitmap",          "kq_tbase",
                                            "kq_tactor", "kq_tlist",  "kq_tparticleemitter", "kq_tparticle"};
// An entry reads result, function name, then pairs of type and name, with a lone "nothing" for an
// empty argument list. An r before a type marks an argument that is written back, so it has to
// agree with the out mask in the table: kq_particle_getcolor has eight rfloat after its particle,
// arguments 1 to 8, and its mask 0x1fe sets exactly bits 1 to 8. Long entries are split into
// adjacent literals, which the compiler joins. The comma between two fields stays inside the
// quotes there; one placed after the closing quote would start a new entry.
constexpr const char *kq_particle_declaration[] = {
    "float,kq_particle_getground,kq_tparticle,ptr_tparticle",
    "float,kq_particle_getmaxspeed,kq_tparticle,ptr_tparticle",
    "float,kq_particle_getstarty,kq_tparticle,ptr_tparticle",
    "float,kq_particle_emittergetcameraheight,kq_tparticleemitter,ptr_tparticleemitter",
    "float,kq_particle_emittergetmaxspeed,kq_tparticleemitter,ptr_tparticleemitter",
    "float,kq_particle_emittergetsizemap,kq_tparticleemitter,ptr_tparticleemitter",
    "float,kq_particle_emittergetsize,kq_tparticleemitter,ptr_tparticleemitter",
    "float,kq_particle_emittergetstartscale,kq_tparticleemitter,ptr_tparticleemitter",
    "float,kq_particle_emittergetendscale,kq_tparticleemitter,ptr_tparticleemitter",
    "float,kq_particle_emittergetgravityspeed,kq_tparticleemitter,ptr_tparticleemitter",
    "float,kq_particle_emittergetgravityfactor,kq_tparticleemitter,ptr_tparticleemitter",
    "float,kq_particle_emittergetgravityground,kq_tparticleemitter,ptr_tparticleemitter",
    "float,kq_particle_emittergetdistancemax,kq_tparticleemitter,ptr_tparticleemitter",
    "kq_tlist,kq_particle_getxarray,kq_tbase,ptr_tbase",
    "kq_tmodel,kq_particle_getmodel,kq_tparticle,ptr_tparticle",
    "void,kq_particle_getuserpointer,kq_tparticle,ptr_tparticle",
    "kq_tparticleemitter,kq_particle_emitternew,nothing",
    "kq_tparticleemitter,kq_particle_emitterload,string,filename",
    "kq_tparticleemitter,kq_particle_emitterloadchunck,int,file,int,end,int,offset",
    "kq_tparticleemitter,kq_particle_emittercopy,kq_tparticleemitter,ptr_tparticleemitter",
    "void,kq_particle_emittergetuserpointer,kq_tparticleemitter,ptr_tparticleemitter",
    "string,kq_particle_emittergetactorname,kq_tparticleemitter,ptr_tparticleemitter",
    "kq_tactor,kq_particle_emittergetactor,kq_tparticleemitter,ptr_tparticleemitter",
    "string,kq_particle_emittergetmodelname,kq_tparticleemitter,ptr_tparticleemitter",
    "kq_tmodel,kq_particle_emittergetmodel,kq_tparticleemitter,ptr_tparticleemitter",
    "string,kq_particle_emittergetmaterialname,kq_tparticleemitter,ptr_tparticleemitter",
    "kq_tbitmap,kq_particle_emittergetbitmap,kq_tparticleemitter,ptr_tparticleemitter",
    "kq_tparticleemitter,kq_particle_managerlaunchfromemitter,kq_tparticleemitter,ptr_tparticleemitter,int,id",
    "kq_tparticleemitter,kq_particle_managerlaunchfrombundle,int,index",
    "kq_tparticleemitter,kq_particle_managerlaunchfromfile,string,filename,int,id",
    "kq_tparticleemitter,kq_particle_managergetindexedemitter,int,index",
    "kq_tparticleemitter,kq_particle_editor,kq_tparticleemitter,ptr_tparticleemitter",
    "nothing,kq_particle_ginstall,kq_tzov,ptr_tzov",
    "nothing,kq_particle_install,nothing",
    "nothing,kq_particle_uninstall,nothing",
    "nothing,kq_particle_setdefaultparam,nothing",
    "nothing,kq_particle_setflag,int,flag,int,lifecount,float,maxspeed",
    "nothing,kq_particle_setinstance,kq_tmodel,ptr_tmodel,int,material,kq_tbitmap,ptr_tbitmap,int,render,float,mapx,"
    "float,mapy,float,sizemap,float,size",
    "nothing,kq_particle_setpos,float,x,float,y,float,z,int,sector",
    "nothing,kq_particle_setang,float,x,float,y,float,z",
    "nothing,kq_particle_setemittersize,float,x,float,y,float,z",
    "nothing,kq_particle_setvector,float,x,float,y,float,z",
    "nothing,kq_particle_setrotation,float,x,float,y,float,z",
    "nothing,kq_particle_setglobalcolor,int,red,int,green,int,blue",
    "nothing,kq_particle_setstartcolor,int,alphatime,int,colortime",
    "nothing,kq_particle_setcolor,float,startalpha,float,startred,float,startgreen,float,startblue,float,endalpha,"
    "float,endred,float,endgreen,float,endblue",
    "nothing,kq_particle_setscale,float,startscale,float,endscale",
    "nothing,kq_particle_setgravity,float,speed,float,gravity,float,ground",
    "int,kq_particle_launch,kq_tbase,ptr_tbase,int,count",
    "nothing,kq_particle_delete,kq_tparticle,ptr_tparticle",
    "nothing,kq_particle_deleteall,nothing",
    "nothing,kq_particle_getzlimit,rfloat,zmin,rfloat,zmax",
    "nothing,kq_particle_setzlimit,float,zmin,float,zmax",
    "nothing,kq_particle_manage,kq_tbase,ptr_tbase",
    "nothing,kq_particle_display,kq_tbase,ptr_tbase",
    "int,kq_particle_getflag,kq_tparticle,ptr_tparticle",
    "int,kq_particle_getmaterial,kq_tparticle,ptr_tparticle",
    "int,kq_particle_getrender,kq_tparticle,ptr_tparticle",
    "nothing,kq_particle_getcoordmap,kq_tparticle,ptr_tparticle,rfloat,mapx,rfloat,mapy,rfloat,sizemap",
    "nothing,kq_particle_getpos,kq_tparticle,ptr_tparticle,rfloat,x,rfloat,y,rfloat,z",
    "nothing,kq_particle_getang,kq_tparticle,ptr_tparticle,rfloat,x,rfloat,y,rfloat,z",
    "nothing,kq_particle_getglobalcolor,kq_tparticle,ptr_tparticle,rint,red,rint,green,rint,blue",
    "nothing,kq_particle_getcolor,kq_tparticle,ptr_tparticle,rfloat,alpha,rfloat,red,rfloat,green,rfloat,blue,rfloat,"
    "stepalpha,rfloat,stepred,rfloat,stepgreen,rfloat,stepblue",
    "nothing,kq_particle_getscale,kq_tparticle,ptr_tparticle,rfloat,scale,rfloat,scalerandom,rfloat,scalestep",
    "nothing,kq_particle_getvector,kq_tparticle,ptr_tparticle,rfloat,x,rfloat,y,rfloat,z",
    "nothing,kq_particle_getrotation,kq_tparticle,ptr_tparticle,rfloat,x,rfloat,y,rfloat,z,rfloat,randomx,rfloat,"
    "randomy,rfloat,randomz",
    "int,kq_particle_getlifecount,kq_tparticle,ptr_tparticle",
    "nothing,kq_particle_getgravity,kq_tparticle,ptr_tparticle,rfloat,speed,rfloat,gravity,rint,count",
    "int,kq_particle_getcount,kq_tparticle,ptr_tparticle",
    "nothing,kq_particle_changepos,kq_tparticle,ptr_tparticle,float,x,float,y,float,z",
    "nothing,kq_particle_changeang,kq_tparticle,ptr_tparticle,float,x,float,y,float,z",
    "nothing,kq_particle_changescale,kq_tparticle,ptr_tparticle,float,scale",
    "nothing,kq_particle_setuserpointer,kq_tparticle,ptr_tparticle,void,pointer",
    "nothing,kq_particle_emitterfree,kq_tparticleemitter,ptr_tparticleemitter",
    "int,kq_particle_emittersave,kq_tparticleemitter,ptr_tparticleemitter,string,filename",
    "int,kq_particle_emittersavechunck,kq_tparticleemitter,ptr_tparticleemitter,int,file",
    "nothing,kq_particle_emittermanage,kq_tparticleemitter,ptr_tparticleemitter,kq_tbase,ptr_tbase",
    "nothing,kq_particle_emitterrestart,kq_tparticleemitter,ptr_tparticleemitter",
    "nothing,kq_particle_emitterstop,kq_tparticleemitter,ptr_tparticleemitter",
    "int,kq_particle_emitterisrunning,kq_tparticleemitter,ptr_tparticleemitter",
    "int,kq_particle_emittergetuserid,kq_tparticleemitter,ptr_tparticleemitter",
    "nothing,kq_particle_emittersetuserid,kq_tparticleemitter,ptr_tparticleemitter,int,value",
    "nothing,kq_particle_emittersetuserpointer,kq_tparticleemitter,ptr_tparticleemitter,void,pointer",
    "nothing,kq_particle_emittergetpos,kq_tparticleemitter,ptr_tparticleemitter,rfloat,x,rfloat,y,rfloat,z",
    "nothing,kq_particle_emittersetpos,kq_tparticleemitter,ptr_tparticleemitter,float,x,float,y,float,z",
    "nothing,kq_particle_emittergetang,kq_tparticleemitter,ptr_tparticleemitter,rfloat,x,rfloat,y,rfloat,z",
    "nothing,kq_particle_emittersetang,kq_tparticleemitter,ptr_tparticleemitter,float,x,float,y,float,z",
    "int,kq_particle_emittergetlocktocamera,kq_tparticleemitter,ptr_tparticleemitter",
    "nothing,kq_particle_emittersetlocktocamera,kq_tparticleemitter,ptr_tparticleemitter,int,value",
    "nothing,kq_particle_emittersetcameraheight,kq_tparticleemitter,ptr_tparticleemitter,float,value",
    "int,kq_particle_emittergetcollision,kq_tparticleemitter,ptr_tparticleemitter",
    "nothing,kq_particle_emittersetcollision,kq_tparticleemitter,ptr_tparticleemitter,int,value",
    "int,kq_particle_emittergetgravity,kq_tparticleemitter,ptr_tparticleemitter",
    "nothing,kq_particle_emittersetgravity,kq_tparticleemitter,ptr_tparticleemitter,int,value",
    "int,kq_particle_emittergetrandomdirection,kq_tparticleemitter,ptr_tparticleemitter",
    "nothing,kq_particle_emittersetrandomdirection,kq_tparticleemitter,ptr_tparticleemitter,int,value",
    "int,kq_particle_emittergetrandomang,kq_tparticleemitter,ptr_tparticleemitter",
    "nothing,kq_particle_emittersetrandomang,kq_tparticleemitter,ptr_tparticleemitter,int,value",
    "int,kq_particle_emittergetrandomscale,kq_tparticleemitter,ptr_tparticleemitter",
    "nothing,kq_particle_emittersetrandomscale,kq_tparticleemitter,ptr_tparticleemitter,int,value",
    "int,kq_particle_emittergetrandomvector,kq_tparticleemitter,ptr_tparticleemitter",
    "nothing,kq_particle_emittersetrandomvector,kq_tparticleemitter,ptr_tparticleemitter,int,value",
    "int,kq_particle_emittergetrandomrotation,kq_tparticleemitter,ptr_tparticleemitter",
    "nothing,kq_particle_emittersetrandomrotation,kq_tparticleemitter,ptr_tparticleemitter,int,value",
    "int,kq_particle_emittergetlockangx,kq_tparticleemitter,ptr_tparticleemitter",
    "nothing,kq_particle_emittersetlockangx,kq_tparticleemitter,ptr_tparticleemitter,int,value",
    "int,kq_particle_emittergetlockangy,kq_tparticleemitter,ptr_tparticleemitter",
    "nothing,kq_particle_emittersetlockangy,kq_tparticleemitter,ptr_tparticleemitter,int,value",
    "int,kq_particle_emittergetlockangz,kq_tparticleemitter,ptr_tparticleemitter",
    "nothing,kq_particle_emittersetlockangz,kq_tparticleemitter,ptr_tparticleemitter,int,value",
    "int,kq_particle_emittergetlifecount,kq_tparticleemitter,ptr_tparticleemitter",
    "nothing,kq_particle_emittersetlifecount,kq_tparticleemitter,ptr_tparticleemitter,int,value",
    "nothing,kq_particle_emittersetmaxspeed,kq_tparticleemitter,ptr_tparticleemitter,float,value",
    "nothing,kq_particle_emittersetactorname,kq_tparticleemitter,ptr_tparticleemitter,string,name",
    "nothing,kq_particle_emittersetactor,kq_tparticleemitter,ptr_tparticleemitter,kq_tactor,ptr_tactor",
    "nothing,kq_particle_emittersetmodelname,kq_tparticleemitter,ptr_tparticleemitter,string,name",
    "nothing,kq_particle_emittersetmodel,kq_tparticleemitter,ptr_tparticleemitter,kq_tmodel,ptr_tmodel",
    "nothing,kq_particle_emittersetmaterialname,kq_tparticleemitter,ptr_tparticleemitter,string,name",
    "int,kq_particle_emittergetmaterial,kq_tparticleemitter,ptr_tparticleemitter",
    "nothing,kq_particle_emittersetmaterial,kq_tparticleemitter,ptr_tparticleemitter,int,value",
    "nothing,kq_particle_emittersetbitmap,kq_tparticleemitter,ptr_tparticleemitter,kq_tbitmap,ptr_tbitmap",
    "int,kq_particle_emittergetrender,kq_tparticleemitter,ptr_tparticleemitter",
    "nothing,kq_particle_emittersetrender,kq_tparticleemitter,ptr_tparticleemitter,int,value",
    "nothing,kq_particle_emittergetcoordmap,kq_tparticleemitter,ptr_tparticleemitter,rfloat,mapx,rfloat,mapy",
    "nothing,kq_particle_emittersetcoordmap,kq_tparticleemitter,ptr_tparticleemitter,float,mapx,float,mapy",
    "nothing,kq_particle_emittersetsizemap,kq_tparticleemitter,ptr_tparticleemitter,float,value",
    "nothing,kq_particle_emittersetsize,kq_tparticleemitter,ptr_tparticleemitter,float,value",
    "int,kq_particle_emittergetperiod,kq_tparticleemitter,ptr_tparticleemitter",
    "nothing,kq_particle_emittersetperiod,kq_tparticleemitter,ptr_tparticleemitter,int,value",
    "nothing,kq_particle_emittergetboxsize,kq_tparticleemitter,ptr_tparticleemitter,rfloat,x,rfloat,y,rfloat,z",
    "nothing,kq_particle_emittersetboxsize,kq_tparticleemitter,ptr_tparticleemitter,float,x,float,y,float,z",
    "int,kq_particle_emittergetlife,kq_tparticleemitter,ptr_tparticleemitter",
    "nothing,kq_particle_emittersetlife,kq_tparticleemitter,ptr_tparticleemitter,int,value",
    "int,kq_particle_emittergetpause,kq_tparticleemitter,ptr_tparticleemitter",
    "nothing,kq_particle_emittersetpause,kq_tparticleemitter,ptr_tparticleemitter,int,value",
    "nothing,kq_particle_emittergetvector,kq_tparticleemitter,ptr_tparticleemitter,rfloat,x,rfloat,y,rfloat,z",
    "nothing,kq_particle_emittersetvector,kq_tparticleemitter,ptr_tparticleemitter,float,x,float,y,float,z",
    "nothing,kq_particle_emittergetrotation,kq_tparticleemitter,ptr_tparticleemitter,rfloat,x,rfloat,y,rfloat,z",
    "nothing,kq_particle_emittersetrotation,kq_tparticleemitter,ptr_tparticleemitter,float,x,float,y,float,z",
    "nothing,kq_particle_emittergetglobalcolor,kq_tparticleemitter,ptr_tparticleemitter,rint,red,rint,green,rint,blue",
    "nothing,kq_particle_emittersetglobalcolor,kq_tparticleemitter,ptr_tparticleemitter,int,red,int,green,int,blue",
    "nothing,kq_particle_emittergetstartcolortime,kq_tparticleemitter,ptr_tparticleemitter,rint,alphatime,rint,"
    "colortime",
    "nothing,kq_particle_emittersetstartcolortime,kq_tparticleemitter,ptr_tparticleemitter,int,alphatime,int,colortime",
    "nothing,kq_particle_emittergetstartcolor,kq_tparticleemitter,ptr_tparticleemitter,rint,alpha,rint,red,rint,"
    "green,rint,blue",
    "nothing,kq_particle_emittersetstartcolor,kq_tparticleemitter,ptr_tparticleemitter,int,alpha,int,red,int,green,"
    "int,blue",
    "nothing,kq_particle_emittergetendcolor,kq_tparticleemitter,ptr_tparticleemitter,rint,alpha,rint,red,rint,green,"
    "rint,blue",
    "nothing,kq_particle_emittersetendcolor,kq_tparticleemitter,ptr_tparticleemitter,int,alpha,int,red,int,green,int,"
    "blue",
    "nothing,kq_particle_emittersetstartscale,kq_tparticleemitter,ptr_tparticleemitter,float,value",
    "nothing,kq_particle_emittersetendscale,kq_tparticleemitter,ptr_tparticleemitter,float,value",
    "nothing,kq_particle_emittersetgravityspeed,kq_tparticleemitter,ptr_tparticleemitter,float,value",
    "nothing,kq_particle_emittersetgravityfactor,kq_tparticleemitter,ptr_tparticleemitter,float,value",
    "nothing,kq_particle_emittersetgravityground,kq_tparticleemitter,ptr_tparticleemitter,float,value",
    "int,kq_particle_emittergetnbparticle,kq_tparticleemitter,ptr_tparticleemitter",
    "nothing,kq_particle_emittersetnbparticle,kq_tparticleemitter,ptr_tparticleemitter,int,value",
    "nothing,kq_particle_emittersetdistancemax,kq_tparticleemitter,ptr_tparticleemitter,float,value",
    "int,kq_particle_emitterisenabled,kq_tparticleemitter,ptr_tparticleemitter",
    "nothing,kq_particle_emitterenable,kq_tparticleemitter,ptr_tparticleemitter,int,flag",
    "nothing,kq_particle_managerinstall,kq_tbase,ptr_tbase",
    "nothing,kq_particle_manageruninstall,nothing",
    "int,kq_particle_managerinsertemitter,kq_tparticleemitter,ptr_tparticleemitter,int,id",
    "int,kq_particle_managergetnbemitter,nothing",
    "nothing,kq_particle_managermanage,nothing",
    "nothing,kq_particle_managerdisplay,nothing",
    "kq_tlist,kq_particle_getlist,kq_tbase,ptr_tbase",
};
// The two null pointers stand where the pack file binding passes "kq_packfile" and "kq_tpackfile";
// this header is built without such a pair. Being constexpr, it is put together at compile time,
// so it can be used at any point of the program's start. The type list covers each kq_t name that
// occurs in the declarations, and a function that brings in a new type needs that type added to
// the list as well.
constexpr kq_tbindheader kq_particle_header =
    kq_bind_header(kq_particle_type, nullptr, nullptr, kq_particle_declaration);

} // namespace

// This pair has to stay outside the unnamed namespace: a name declared inside it has internal
// linkage and could not refer to a definition in another source file. The extern is needed for the
// same reason, since a const object at namespace scope is otherwise local to its file. Weak lets
// the program link when no definition exists, and the address is then null.
extern const uint8_t kq_particle_zhz[] __attribute__((weak));
// The size is a separate object because the array is declared without a bound, so sizeof cannot be
// applied to it here. Like the array, it may have no definition behind it, which makes its address
// the only thing that can be used without a check.
extern const int kq_particle_zhzsize __attribute__((weak));

// Floats first, then pointers, then ints (operations without a result, and
// install, whose list scripts read through getxarray, give 0); the list's
// second name last.
const kq_tzovbinding kq_particle_binding[] = {
    kq_gparticle<kq_particle_getground, __LINE__>("kq_particle_getground"),
    kq_gparticle<kq_particle_getmaxspeed, __LINE__>("kq_particle_getmaxspeed"),
    kq_gparticle<kq_particle_getstarty, __LINE__>("kq_particle_getstarty"),
    kq_gparticle<kq_particle_emittergetcameraheight, __LINE__>("kq_particle_emittergetcameraheight"),
    kq_gparticle<kq_particle_emittergetmaxspeed, __LINE__>("kq_particle_emittergetmaxspeed"),
    kq_gparticle<kq_particle_emittergetsizemap, __LINE__>("kq_particle_emittergetsizemap"),
    kq_gparticle<kq_particle_emittergetsize, __LINE__>("kq_particle_emittergetsize"),
    kq_gparticle<kq_particle_emittergetstartscale, __LINE__>("kq_particle_emittergetstartscale"),
    kq_gparticle<kq_particle_emittergetendscale, __LINE__>("kq_particle_emittergetendscale"),
    kq_gparticle<kq_particle_emittergetgravityspeed, __LINE__>("kq_particle_emittergetgravityspeed"),
    kq_gparticle<kq_particle_emittergetgravityfactor, __LINE__>("kq_particle_emittergetgravityfactor"),
    kq_gparticle<kq_particle_emittergetgravityground, __LINE__>("kq_particle_emittergetgravityground"),
    kq_gparticle<kq_particle_emittergetdistancemax, __LINE__>("kq_particle_emittergetdistancemax"),
    kq_gparticle<kq_gparticle_getxarray, __LINE__>("kq_particle_getxarray"),
    kq_gparticle<kq_particle_getmodel, __LINE__>("kq_particle_getmodel"),
    kq_gparticle<kq_particle_getuserpointer, __LINE__>("kq_particle_getuserpointer"),
    kq_gparticlefree<kq_particle_emitternew>("kq_particle_emitternew"),
    kq_gparticlefree<kq_particle_emitterload>("kq_particle_emitterload"),
    kq_gparticlefree<kq_particle_emitterloadchunck>("kq_particle_emitterloadchunck"),
    kq_gparticlefree<kq_particle_emittercopy>("kq_particle_emittercopy"),
    kq_gparticle<kq_particle_emittergetuserpointer, __LINE__>("kq_particle_emittergetuserpointer"),
    kq_gparticle<kq_particle_emittergetactorname, __LINE__>("kq_particle_emittergetactorname"),
    kq_gparticle<kq_particle_emittergetactor, __LINE__>("kq_particle_emittergetactor"),
    kq_gparticle<kq_particle_emittergetmodelname, __LINE__>("kq_particle_emittergetmodelname"),
    kq_gparticle<kq_particle_emittergetmodel, __LINE__>("kq_particle_emittergetmodel"),
    kq_gparticle<kq_particle_emittergetmaterialname, __LINE__>("kq_particle_emittergetmaterialname"),
    kq_gparticle<kq_particle_emittergetbitmap, __LINE__>("kq_particle_emittergetbitmap"),
    kq_gparticle<kq_particle_managerlaunchfromemitter, __LINE__>("kq_particle_managerlaunchfromemitter"),
    kq_gparticlefree<kq_particle_managerlaunchfrombundle>("kq_particle_managerlaunchfrombundle"),
    kq_gparticlefree<kq_particle_managerlaunchfromfile>("kq_particle_managerlaunchfromfile"),
    kq_gparticlefree<kq_particle_managergetindexedemitter>("kq_particle_managergetindexedemitter"),
    kq_gparticle<kq_particle_editor, __LINE__>("kq_particle_editor"),
    kq_zov_bindwords("kq_particle_ginstall", kq_particle_ginstall, kq_particle_ginstallwords),
    kq_gparticlefree<kq_bind_int<kq_particle_install>>("kq_particle_install"),
    kq_gparticlefree<kq_particle_uninstall>("kq_particle_uninstall"),
    kq_gparticlefree<kq_particle_setdefaultparam>("kq_particle_setdefaultparam"),
    kq_gparticlefree<kq_particle_setflag>("kq_particle_setflag"),
    kq_gparticlefree<kq_particle_setinstance>("kq_particle_setinstance"),
    kq_gparticlefree<kq_particle_setpos>("kq_particle_setpos"),
    kq_gparticlefree<kq_particle_setang>("kq_particle_setang"),
    kq_gparticlefree<kq_particle_setemittersize>("kq_particle_setemittersize"),
    kq_gparticlefree<kq_particle_setvector>("kq_particle_setvector"),
    kq_gparticlefree<kq_particle_setrotation>("kq_particle_setrotation"),
    kq_gparticlefree<kq_particle_setglobalcolor>("kq_particle_setglobalcolor"),
    kq_gparticlefree<kq_particle_setstartcolor>("kq_particle_setstartcolor"),
    kq_gparticlefree<kq_particle_setcolor>("kq_particle_setcolor"),
    kq_gparticlefree<kq_particle_setscale>("kq_particle_setscale"),
    kq_gparticlefree<kq_particle_setgravity>("kq_particle_setgravity"),
    kq_gparticle<kq_particle_launch, __LINE__>("kq_particle_launch"),
    kq_gparticle<kq_particle_delete, __LINE__>("kq_particle_delete"),
    kq_gparticlefree<kq_particle_deleteall>("kq_particle_deleteall"),
    kq_gparticlefresh<kq_particle_getzlimit, 0x3>("kq_particle_getzlimit"),
    kq_gparticlefree<kq_particle_setzlimit>("kq_particle_setzlimit"),
    kq_gparticle<kq_particle_manage, __LINE__>("kq_particle_manage"),
    kq_gparticle<kq_particle_display, __LINE__>("kq_particle_display"),
    kq_gparticle<kq_particle_getflag, __LINE__>("kq_particle_getflag"),
    kq_gparticle<kq_particle_getmaterial, __LINE__>("kq_particle_getmaterial"),
    kq_gparticle<kq_particle_getrender, __LINE__>("kq_particle_getrender"),
    kq_gparticle<kq_particle_getcoordmap, __LINE__, 0xe>("kq_particle_getcoordmap"),
    kq_gparticle<kq_particle_getpos, __LINE__, 0xe>("kq_particle_getpos"),
    kq_gparticle<kq_particle_getang, __LINE__, 0xe>("kq_particle_getang"),
    kq_gparticle<kq_particle_getglobalcolor, __LINE__, 0xe>("kq_particle_getglobalcolor"),
    kq_gparticle<kq_particle_getcolor, __LINE__, 0x1fe>("kq_particle_getcolor"),
    kq_gparticle<kq_particle_getscale, __LINE__, 0xe>("kq_particle_getscale"),
    kq_gparticle<kq_particle_getvector, __LINE__, 0xe>("kq_particle_getvector"),
    kq_gparticle<kq_particle_getrotation, __LINE__, 0x7e>("kq_particle_getrotation"),
    kq_gparticle<kq_particle_getlifecount, __LINE__>("kq_particle_getlifecount"),
    kq_gparticle<kq_particle_getgravity, __LINE__, 0xe>("kq_particle_getgravity"),
    kq_gparticle<kq_particle_getcount, __LINE__>("kq_particle_getcount"),
    kq_gparticle<kq_particle_changepos, __LINE__>("kq_particle_changepos"),
    kq_gparticle<kq_particle_changeang, __LINE__>("kq_particle_changeang"),
    kq_gparticle<kq_particle_changescale, __LINE__>("kq_particle_changescale"),
    kq_gparticle<kq_particle_setuserpointer, __LINE__>("kq_particle_setuserpointer"),
    kq_gparticle<kq_particle_emitterfree, __LINE__>("kq_particle_emitterfree"),
    kq_gparticle<kq_particle_emittersave, __LINE__>("kq_particle_emittersave"),
    kq_gparticle<kq_particle_emittersavechunck, __LINE__>("kq_particle_emittersavechunck"),
    kq_gparticle<kq_particle_emittermanage, __LINE__>("kq_particle_emittermanage"),
    kq_gparticle<kq_particle_emitterrestart, __LINE__>("kq_particle_emitterrestart"),
    kq_gparticle<kq_particle_emitterstop, __LINE__>("kq_particle_emitterstop"),
    kq_gparticle<kq_particle_emitterisrunning, __LINE__>("kq_particle_emitterisrunning"),
    kq_gparticle<kq_particle_emittergetuserid, __LINE__>("kq_particle_emittergetuserid"),
    kq_gparticle<kq_particle_emittersetuserid, __LINE__>("kq_particle_emittersetuserid"),
    kq_gparticle<kq_particle_emittersetuserpointer, __LINE__>("kq_particle_emittersetuserpointer"),
    kq_gparticle<kq_particle_emittergetpos, __LINE__, 0xe>("kq_particle_emittergetpos"),
    kq_gparticle<kq_particle_emittersetpos, __LINE__>("kq_particle_emittersetpos"),
    kq_gparticle<kq_particle_emittergetang, __LINE__, 0xe>("kq_particle_emittergetang"),
    kq_gparticle<kq_particle_emittersetang, __LINE__>("kq_particle_emittersetang"),
    kq_gparticle<kq_particle_emittergetlocktocamera, __LINE__>("kq_particle_emittergetlocktocamera"),
    kq_gparticle<kq_particle_emittersetlocktocamera, __LINE__>("kq_particle_emittersetlocktocamera"),
    kq_gparticle<kq_particle_emittersetcameraheight, __LINE__>("kq_particle_emittersetcameraheight"),
    kq_gparticle<kq_particle_emittergetcollision, __LINE__>("kq_particle_emittergetcollision"),
    kq_gparticle<kq_particle_emittersetcollision, __LINE__>("kq_particle_emittersetcollision"),
    kq_gparticle<kq_particle_emittergetgravity, __LINE__>("kq_particle_emittergetgravity"),
    kq_gparticle<kq_particle_emittersetgravity, __LINE__>("kq_particle_emittersetgravity"),
    kq_gparticle<kq_particle_emittergetrandomdirection, __LINE__>("kq_particle_emittergetrandomdirection"),
    kq_gparticle<kq_particle_emittersetrandomdirection, __LINE__>("kq_particle_emittersetrandomdirection"),
    kq_gparticle<kq_particle_emittergetrandomang, __LINE__>("kq_particle_emittergetrandomang"),
    kq_gparticle<kq_particle_emittersetrandomang, __LINE__>("kq_particle_emittersetrandomang"),
    kq_gparticle<kq_particle_emittergetrandomscale, __LINE__>("kq_particle_emittergetrandomscale"),
    kq_gparticle<kq_particle_emittersetrandomscale, __LINE__>("kq_particle_emittersetrandomscale"),
    kq_gparticle<kq_particle_emittergetrandomvector, __LINE__>("kq_particle_emittergetrandomvector"),
    kq_gparticle<kq_particle_emittersetrandomvector, __LINE__>("kq_particle_emittersetrandomvector"),
    kq_gparticle<kq_particle_emittergetrandomrotation, __LINE__>("kq_particle_emittergetrandomrotation"),
    kq_gparticle<kq_particle_emittersetrandomrotation, __LINE__>("kq_particle_emittersetrandomrotation"),
    kq_gparticle<kq_particle_emittergetlockangx, __LINE__>("kq_particle_emittergetlockangx"),
    kq_gparticle<kq_particle_emittersetlockangx, __LINE__>("kq_particle_emittersetlockangx"),
    kq_gparticle<kq_particle_emittergetlockangy, __LINE__>("kq_particle_emittergetlockangy"),
    kq_gparticle<kq_particle_emittersetlockangy, __LINE__>("kq_particle_emittersetlockangy"),
    kq_gparticle<kq_particle_emittergetlockangz, __LINE__>("kq_particle_emittergetlockangz"),
    kq_gparticle<kq_particle_emittersetlockangz, __LINE__>("kq_particle_emittersetlockangz"),
    kq_gparticle<kq_particle_emittergetlifecount, __LINE__>("kq_particle_emittergetlifecount"),
    kq_gparticle<kq_particle_emittersetlifecount, __LINE__>("kq_particle_emittersetlifecount"),
    kq_gparticle<kq_particle_emittersetmaxspeed, __LINE__>("kq_particle_emittersetmaxspeed"),
    kq_gparticle<kq_particle_emittersetactorname, __LINE__>("kq_particle_emittersetactorname"),
    kq_gparticle<kq_particle_emittersetactor, __LINE__>("kq_particle_emittersetactor"),
    kq_gparticle<kq_particle_emittersetmodelname, __LINE__>("kq_particle_emittersetmodelname"),
    kq_gparticle<kq_particle_emittersetmodel, __LINE__>("kq_particle_emittersetmodel"),
    kq_gparticle<kq_particle_emittersetmaterialname, __LINE__>("kq_particle_emittersetmaterialname"),
    kq_gparticle<kq_particle_emittergetmaterial, __LINE__>("kq_particle_emittergetmaterial"),
    kq_gparticle<kq_particle_emittersetmaterial, __LINE__>("kq_particle_emittersetmaterial"),
    kq_gparticle<kq_particle_emittersetbitmap, __LINE__>("kq_particle_emittersetbitmap"),
    kq_gparticle<kq_particle_emittergetrender, __LINE__>("kq_particle_emittergetrender"),
    kq_gparticle<kq_particle_emittersetrender, __LINE__>("kq_particle_emittersetrender"),
    kq_gparticle<kq_particle_emittergetcoordmap, __LINE__, 0x6>("kq_particle_emittergetcoordmap"),
    kq_gparticle<kq_particle_emittersetcoordmap, __LINE__>("kq_particle_emittersetcoordmap"),
    kq_gparticle<kq_particle_emittersetsizemap, __LINE__>("kq_particle_emittersetsizemap"),
    kq_gparticle<kq_particle_emittersetsize, __LINE__>("kq_particle_emittersetsize"),
    kq_gparticle<kq_particle_emittergetperiod, __LINE__>("kq_particle_emittergetperiod"),
    kq_gparticle<kq_particle_emittersetperiod, __LINE__>("kq_particle_emittersetperiod"),
    kq_gparticle<kq_particle_emittergetboxsize, __LINE__, 0xe>("kq_particle_emittergetboxsize"),
    kq_gparticle<kq_particle_emittersetboxsize, __LINE__>("kq_particle_emittersetboxsize"),
    kq_gparticle<kq_particle_emittergetlife, __LINE__>("kq_particle_emittergetlife"),
    kq_gparticle<kq_particle_emittersetlife, __LINE__>("kq_particle_emittersetlife"),
    kq_gparticle<kq_particle_emittergetpause, __LINE__>("kq_particle_emittergetpause"),
    kq_gparticle<kq_particle_emittersetpause, __LINE__>("kq_particle_emittersetpause"),
    kq_gparticle<kq_particle_emittergetvector, __LINE__, 0xe>("kq_particle_emittergetvector"),
    kq_gparticle<kq_particle_emittersetvector, __LINE__>("kq_particle_emittersetvector"),
    kq_gparticle<kq_particle_emittergetrotation, __LINE__, 0xe>("kq_particle_emittergetrotation"),
    kq_gparticle<kq_particle_emittersetrotation, __LINE__>("kq_particle_emittersetrotation"),
    kq_gparticle<kq_particle_emittergetglobalcolor, __LINE__, 0xe>("kq_particle_emittergetglobalcolor"),
    kq_gparticle<kq_particle_emittersetglobalcolor, __LINE__>("kq_particle_emittersetglobalcolor"),
    kq_gparticle<kq_particle_emittergetstartcolortime, __LINE__, 0x6>("kq_particle_emittergetstartcolortime"),
    kq_gparticle<kq_particle_emittersetstartcolortime, __LINE__>("kq_particle_emittersetstartcolortime"),
    kq_gparticle<kq_particle_emittergetstartcolor, __LINE__, 0x1e>("kq_particle_emittergetstartcolor"),
    kq_gparticle<kq_particle_emittersetstartcolor, __LINE__>("kq_particle_emittersetstartcolor"),
    kq_gparticle<kq_particle_emittergetendcolor, __LINE__, 0x1e>("kq_particle_emittergetendcolor"),
    kq_gparticle<kq_particle_emittersetendcolor, __LINE__>("kq_particle_emittersetendcolor"),
    kq_gparticle<kq_particle_emittersetstartscale, __LINE__>("kq_particle_emittersetstartscale"),
    kq_gparticle<kq_particle_emittersetendscale, __LINE__>("kq_particle_emittersetendscale"),
    kq_gparticle<kq_particle_emittersetgravityspeed, __LINE__>("kq_particle_emittersetgravityspeed"),
    kq_gparticle<kq_particle_emittersetgravityfactor, __LINE__>("kq_particle_emittersetgravityfactor"),
    kq_gparticle<kq_particle_emittersetgravityground, __LINE__>("kq_particle_emittersetgravityground"),
    kq_gparticle<kq_particle_emittergetnbparticle, __LINE__>("kq_particle_emittergetnbparticle"),
    kq_gparticle<kq_particle_emittersetnbparticle, __LINE__>("kq_particle_emittersetnbparticle"),
    kq_gparticle<kq_particle_emittersetdistancemax, __LINE__>("kq_particle_emittersetdistancemax"),
    kq_gparticle<kq_particle_emitterisenabled, __LINE__>("kq_particle_emitterisenabled"),
    kq_gparticle<kq_particle_emitterenable, __LINE__>("kq_particle_emitterenable"),
    kq_gparticlefree<kq_particle_managerinstall>("kq_particle_managerinstall"),
    kq_gparticlefree<kq_particle_manageruninstall>("kq_particle_manageruninstall"),
    kq_gparticle<kq_particle_managerinsertemitter, __LINE__, 0, -1>("kq_particle_managerinsertemitter"),
    kq_gparticlefree<kq_particle_managergetnbemitter>("kq_particle_managergetnbemitter"),
    kq_gparticlefree<kq_particle_managermanage>("kq_particle_managermanage"),
    kq_gparticlefree<kq_particle_managerdisplay>("kq_particle_managerdisplay"),
    kq_gparticle<kq_gparticle_getxarray, __LINE__>("kq_particle_getlist"),
};
// Taken from the array itself, so it follows the table as rows come and go. It has to stand after
// the table, because the array gets its length from its initializer. The cast turns the unsigned
// quotient into the int that kq_particle_getbinding hands out through its count.
constexpr int kq_particle_nbbinding = static_cast<int>(sizeof kq_particle_binding / sizeof kq_particle_binding[0]);
// A row added or dropped by accident stops the build here. The 164 are made up of 13 float rows,
// 19 pointer rows, 131 int rows and the list's second name at the end. The figure therefore counts
// script names and not distinct operations, as two of the names share kq_gparticle_getxarray. An
// intended change has to alter the number both here and in the next assertion.
static_assert(kq_particle_nbbinding == 164);
// Catches a comma lost between two declarations: the compiler would join the neighbouring literals
// into one entry and the count would fall to 163. A comma put outside the quotes in the middle of
// a split entry shows up the same way, as 165. What it cannot see is a wrong order, a misspelt
// name or a wrong argument list, so a changed entry has to be compared with its table row by hand.
static_assert(sizeof kq_particle_declaration / sizeof kq_particle_declaration[0] == 164);

// Reached in two ways: as the module's answer to an import request, and through its own row in the
// table as a function that scripts can call. The table can name it ahead of this definition
// because it has been declared before. The result of kq_bind_import is passed on unchanged, so
// whether the requested class matched is decided there, from the class name given here.
int kq_particle_ginstall()
{
    // The size goes in as an address and not as a value. With no packed header linked in, naming
    // the value here would read through a null address before kq_bind_import had even been
    // entered. The array needs no such care, since passing it only passes its address, which may
    // be null as well.
    return kq_bind_import("tolvenarkq.kq_particle", kq_particle_binding, kq_particle_nbbinding, kq_particle_zhz,
                          &kq_particle_zhzsize);
}

// Lets other code read the rows without importing them, and has no effect on what scripts can
// call. The rows have static storage, so the pointer stays valid for the whole run, is the same on
// each call and must not be freed. The const keeps callers from changing a table that
// kq_particle_ginstall also uses.
const kq_tzovbinding *kq_particle_getbinding(int *count)
{
    // A caller that wants only the rows may pass null. The table has no closing row to stop at, so
    // a caller that walks it needs this count: the valid indexes run from 0 to 163.
    if (count != nullptr)
        *count = kq_particle_nbbinding;
    // The order of the rows is the order of registration, so index 0 is kq_particle_getground and
    // index 163 is kq_particle_getlist, the second name of the list.
    return kq_particle_binding;
}

// The one way the flag constants leave this unit, since neither the import call nor the header
// carries them. It follows the same contract as kq_particle_getbinding: static rows owned by the
// binding, the same pointer on each call, and a count that may be left out by passing null.
const kq_tbindconstant *kq_particle_getconstants(int *count)
{
    // Comes to 11 at present. It is worked out from the array on the spot, so a new flag needs no
    // change here, and unlike the function table there is no assertion that has to be raised with
    // it. Here too the array has no closing row.
    if (count != nullptr)
        *count = static_cast<int>(sizeof kq_particle_constants / sizeof kq_particle_constants[0]);
    // The rows are in the order of their bits, so row i holds 1 shifted left by i: row 0 is 0x1,
    // row 4 is 0x10 and row 10 is 0x400. A flag put in elsewhere would end that match.
    return kq_particle_constants;
}

// Gives the header as separate types and declarations, not the packed bytes in kq_particle_zhz. It
// does not touch the weak symbols, so it works just as well in a program that has no packed header
// linked in.
const kq_tbindheader *kq_particle_getheader()
{
    // The address of a static object, so it is not null, needs no check and is not the caller's to
    // free.
    return &kq_particle_header;
}
