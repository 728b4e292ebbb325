/*
 * Publishes the world operations to scripts. Small templates turn an operation into a table row,
 * choosing which handles are tested for null and which arguments are written back;
 * kq_world3d_getcamera has a hand-written function instead. kq_world3d_ginstall passes the
 * finished table to kq_bind_import, while the getters hand the rows, the constants and the
 * declarations to other callers. An operation's parameters, its bit masks and its declaration
 * string describe one argument list, so they must change together.
 */
#include "kq_world3d_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_world3d.h"
#include "kq_zov.h"

namespace {

// A named array and not a literal because it is used as a template argument: the language refuses
// a string literal there but takes an object with static storage.
constexpr char kq_world3d_sourcename[] = "sources/kq_world3d";

// A row taking the world first (a sector record for the rows on one
// sector): a null one, or a null handle of another bit of checked, is
// reported with the row's line and gives 0 without calling the operation;
// bits of out name the references written back, read first unless their
// bit is also in fresh.
template <auto F, int line, unsigned out = 0, unsigned fresh = 0, unsigned checked = 0x1>
constexpr kq_tzovbinding kq_gworld3d(const char *name)
{
    // The order changes here: checked goes first, the line last, after a constant 0. Bit n of a
    // mask stands for argument n, so argument 3 is 0x8. With the defaults only argument 0 is
    // tested and nothing is written back. The line is part of the template arguments, so two rows
    // for one operation, as for kq_world3d_addref, still carry their own lines.
    return kq_bind_outrow<kq_world3d_sourcename, F, checked, out, fresh, 0, line>(name);
}
// A row whose references the operation only writes.
template <auto F, int line, unsigned out> constexpr kq_tzovbinding kq_gworld3dfresh(const char *name)
{
    // The same mask goes in as out and as fresh, so none of the written arguments is read from the
    // script first. An operation that needs a starting value from one of them must use kq_gworld3d
    // with a smaller fresh mask.
    return kq_gworld3d<F, line, out, out>(name);
}
// A row that reaches through its second handle too (a material, a skin).
template <auto F, int line> constexpr kq_tzovbinding kq_gworld3dpair(const char *name)
{
    // 0x3 is bits 0 and 1, the world and the handle after it. The rows of
    // kq_world3d_getmaterial3dindex and kq_world3d_setfastcol3d use plain kq_gworld3d, so a null
    // second handle still reaches those operations.
    return kq_gworld3d<F, line, 0, 0, 0x3>(name);
}
// A row without a world, or one whose operation takes a null world itself.
template <auto F> constexpr kq_tzovbinding kq_gworld3dfree(const char *name)
{
    // Neither a mask nor a line is passed, so the row asks for no null test. kq_world3d_setname is
    // bound this way and must go on accepting a null world itself.
    return kq_bind_row<kq_world3d_sourcename, F>(name);
}

// The world is argument 0, so the size is 0x2 and the block 0x4, together 0x6.
constexpr unsigned kq_gworld3d_outuserdata = 0x6; // size and block at 1, 2
// World and sector take bits 0 and 1; the position and the radius follow as 0x4 + 0x8 + 0x10 +
// 0x20 = 0x3c.
constexpr unsigned kq_gworld3d_outportal = 0x3c;  // the sphere at 2 .. 5
// One place further than the portal's mask, because the occluder index is argument 2. Both
// kq_world3d_getoccluderpos and kq_world3d_getoccludersize use it, so a changed parameter list in
// one of them needs a mask of its own.
constexpr unsigned kq_gworld3d_outoccluder = 0x38; // the centre or half sizes at 3 .. 5
// The collision's end and normal at 6 .. 11; the swept test corrects the
// end the script gives, its normal is an output only, and the sphere's
// outputs all start as the query's own.
constexpr unsigned kq_gworld3d_outcol = 0xfc0;
// Bits 9 to 11, the normal. Used as fresh beside 0xfc0 it leaves 0x1c0, bits 6 to 8, to be read
// first: the end point the cylinder test starts from. With all of 0xfc0 as fresh, the script's end
// point would be lost.
constexpr unsigned kq_gworld3d_outcolnormal = 0xe00;

// A null world leaves the script's variables as they are and reports
// nothing: scripts ask for the camera of a world they may not have yet.
int kq_gworld3d_getcamera()
{
    // Fetched by hand because a kq_gworld3d row would report a null world. Starting from null
    // means that a fetch which stores nothing also takes the early return.
    void *world = nullptr;
    kq_zov_getargumentvoid(0, &world);
    // Has to stay ahead of the first kq_zov_setargument call, since returning here is what keeps
    // the six script variables unchanged.
    if (world == nullptr)
        return 0;
    // The operation writes through plain pointers, so its results land in locals before they go to
    // the script. They start at zero so that a component left unwritten would arrive as 0 and not
    // as an indeterminate value.
    float pos[3] = {};
    int ang[3] = {};
    kq_world3d_getcamera(static_cast<kq_tworld3d *>(world), &pos[0], &pos[1], &pos[2], &ang[0], &ang[1], &ang[2]);
    // Positions go to arguments 1 to 3 and angles to 4 to 6, after the world at 0: with i = 2,
    // pos[2] goes to argument 3 and ang[2] to argument 6. These places must agree with
    // kq_gworld3d_getcamerawords.
    for (int i = 0; i < 3; i++) {
        kq_zov_setargumentfloat(1 + i, pos[i]);
        kq_zov_setargumentint(4 + i, ang[i]);
    }
    // The same value as for a null world, so the result does not tell a script whether the
    // variables were filled.
    return 0;
}

// The callback has no C++ parameters and returns int, so these words describe the script's side of
// the call: no result and one argument, the ptr_tzov of the declaration.
constexpr const char *kq_world3d_ginstallwords[] = {"nothing", "void"};
// Word 0 is the result and word n + 1 describes argument n. The world is word 1, the rfloat words
// are arguments 1 to 3 and the rint words 4 to 6: seven arguments, which kq_gworld3d_getcamera
// reaches by index because it takes no parameters.
constexpr const char *kq_gworld3d_getcamerawords[] = {"int",   "void", "rfloat", "rfloat",
                                                      "rfloat", "rint", "rint",   "rint"};

// The values come from the library's own constants, so a renumbering there reaches scripts without
// an edit here.
constexpr kq_tbindconstant kq_world3d_constants[] = {
    {"kq_world3doccludertype_sphere", kq_world3doccludertype_sphere},
    {"kq_world3doccludertype_antiportal", kq_world3doccludertype_antiportal},
};

// The script header as the module's documentation writes it, in the order
// of the registrations (each name once).
constexpr const char *kq_world3d_type[] = {"kq_tdeleteparentclass", "kq_tzov",    "kq_tworld3dsector",
                                           "kq_tscn3d",             "kq_tskin",   "kq_tfastcol3d",
                                           "kq_tmaterial3d",        "kq_tmatrix", "kq_tworld3d"};
// An entry lists the result type, the name, then a type and a name per argument, or a lone nothing
// if there are none. A leading r, as in rfloat, marks a reference written back. In
// kq_world3d_getoccluderpos the world, sector and occluder are arguments 0 to 2 and posx to posz
// are 3 to 5, hence mask 0x38. Long entries are split into adjacent literals which the compiler
// joins, so only the comma outside the quotes ends an entry.
constexpr const char *kq_world3d_declaration[] = {
    "nothing,kq_world3d_ginstall,kq_tzov,ptr_tzov",
    "nothing,kq_world3d_setparentclass,kq_tworld3d,ptr_tworld3d,void,parentclass,kq_tdeleteparentclass,"
    "deleteparentclass",
    "nothing,kq_world3d_addref,kq_tworld3d,ptr_tworld3d",
    "int,kq_world3d_getref,kq_tworld3d,ptr_tworld3d",
    "int,kq_world3d_save,kq_tworld3d,ptr_tworld3d,string,filename,void,usersave",
    "int,kq_world3d_savechunck,kq_tworld3d,ptr_tworld3d,int,filenum,void,usersave",
    "int,kq_world3d_free,kq_tworld3d,ptr_tworld3d",
    "int,kq_world3d_insertoctree,kq_tworld3d,ptr_tworld3d",
    "nothing,kq_world3d_deleteoctree,kq_tworld3d,ptr_tworld3d",
    "int,kq_world3d_generategeom,kq_tworld3d,ptr_tworld3d,int,mode",
    "nothing,kq_world3d_insertscn3d,kq_tworld3d,ptr_tworld3d,kq_tscn3d,ptr_tscn3d",
    "int,kq_world3d_deletescn3d,kq_tworld3d,ptr_tworld3d,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_world3d_updatescn3d,kq_tworld3d,ptr_tworld3d,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_world3d_insertsector,kq_tworld3d,ptr_tworld3d,kq_tscn3d,ptr_tscn3d",
    "int,kq_world3d_deletesector,kq_tworld3d,ptr_tworld3d,int,sector",
    "int,kq_world3d_getnbsector,kq_tworld3d,ptr_tworld3d",
    "int,kq_world3d_getsectorindex,kq_tworld3d,ptr_tworld3d,kq_tworld3dsector,ptr_tworld3dsector",
    "nothing,kq_world3d_linksector,kq_tworld3dsector,ptr_tworld3dsector,int,target,int,portalobj3d",
    "nothing,kq_world3d_unlinksector,kq_tworld3dsector,ptr_tworld3dsector,int,target",
    "int,kq_world3d_testsector,kq_tworld3d,ptr_tworld3d,int,sector,float,posx,float,posy,float,posz",
    "int,kq_world3d_getcurrentsector,kq_tworld3d,ptr_tworld3d",
    "int,kq_world3d_issectorrendered,kq_tworld3d,ptr_tworld3d,int,sector",
    "int,kq_world3d_issectorlinked,kq_tworld3d,ptr_tworld3d,int,sectora,int,sectorb",
    "int,kq_world3d_issphereboxvisible,kq_tworld3d,ptr_tworld3d,int,sector,float,posx,float,posy,float,posz,float,"
    "radius,float,sizex,float,sizey,float,sizez",
    "int,kq_world3d_issphereboxsectorvisible,kq_tworld3d,ptr_tworld3d,int,sector,float,posx,float,posy,float,posz,"
    "float,radius,float,sizex,float,sizey,float,sizez",
    "int,kq_world3d_issphereboxoccludervisible,kq_tworld3d,ptr_tworld3d,int,sector,float,posx,float,posy,float,"
    "posz,float,radius,float,sizex,float,sizey,float,sizez",
    "nothing,kq_world3d_check,kq_tworld3d,ptr_tworld3d",
    "int,kq_world3d_getflagstaticgeom,kq_tworld3d,ptr_tworld3d",
    "nothing,kq_world3d_setflagstaticgeom,kq_tworld3d,ptr_tworld3d,int,flag",
    "int,kq_world3d_getflagdynamicgeom,kq_tworld3d,ptr_tworld3d",
    "nothing,kq_world3d_setflagdynamicgeom,kq_tworld3d,ptr_tworld3d,int,flag",
    "int,kq_world3d_getflagnosubsector,kq_tworld3d,ptr_tworld3d",
    "nothing,kq_world3d_setflagnosubsector,kq_tworld3d,ptr_tworld3d,int,flag",
    "int,kq_world3d_ismaterialsortenabled,kq_tworld3d,ptr_tworld3d",
    "nothing,kq_world3d_enablematerialsort,kq_tworld3d,ptr_tworld3d,int,flag",
    "nothing,kq_world3d_install,kq_tworld3d,ptr_tworld3d",
    "nothing,kq_world3d_uninstall,kq_tworld3d,ptr_tworld3d",
    "nothing,kq_world3d_sortmaterial3d,kq_tworld3d,ptr_tworld3d",
    "nothing,kq_world3d_installmaterial3d,kq_tworld3d,ptr_tworld3d",
    "nothing,kq_world3d_uninstallmaterial3d,kq_tworld3d,ptr_tworld3d",
    "int,kq_world3d_ismaterial3dinstalled,kq_tworld3d,ptr_tworld3d",
    "int,kq_world3d_isinstalled,kq_tworld3d,ptr_tworld3d",
    "nothing,kq_world3d_installskin,kq_tworld3d,ptr_tworld3d,kq_tskin,ptr_tskin,int,level",
    "nothing,kq_world3d_uninstallskin,kq_tworld3d,ptr_tworld3d,kq_tskin,ptr_tskin,int,level",
    "nothing,kq_world3d_startdisplay,kq_tworld3d,ptr_tworld3d,int,count",
    "nothing,kq_world3d_enddisplay,kq_tworld3d,ptr_tworld3d,int,flag",
    "int,kq_world3d_isdisplaying,kq_tworld3d,ptr_tworld3d",
    "nothing,kq_world3d_addambient,kq_tworld3d,ptr_tworld3d,int,red,int,green,int,blue,float,posx,float,posy,float,"
    "posz,float,radius",
    "nothing,kq_world3d_addomni,kq_tworld3d,ptr_tworld3d,int,red,int,green,int,blue,float,posx,float,posy,float,"
    "posz,float,radius",
    "nothing,kq_world3d_printstatus,kq_tworld3d,ptr_tworld3d",
    "nothing,kq_world3d_setfastcol3d,kq_tworld3d,ptr_tworld3d,kq_tfastcol3d,ptr_tfastcol3d",
    "int,kq_world3d_testcol3dcylinder,kq_tworld3d,ptr_tworld3d,int,mask,float,startx,float,starty,float,startz,"
    "float,radius,rfloat,endx,rfloat,endy,rfloat,endz,rfloat,normx,rfloat,normy,rfloat,normz",
    "int,kq_world3d_testcol3dsphere,kq_tworld3d,ptr_tworld3d,int,mask,float,posx,float,posy,float,posz,float,"
    "radius,rfloat,endx,rfloat,endy,rfloat,endz,rfloat,normx,rfloat,normy,rfloat,normz",
    "nothing,kq_world3d_setuserptr,kq_tworld3d,ptr_tworld3d,void,pointer",
    "nothing,kq_world3d_getuserdata,kq_tworld3d,ptr_tworld3d,rint,size,rvoid,buffer",
    "nothing,kq_world3d_setuserdata,kq_tworld3d,ptr_tworld3d,int,size,void,buffer",
    "nothing,kq_world3d_freeuserdata,kq_tworld3d,ptr_tworld3d",
    "nothing,kq_world3d_setname,kq_tworld3d,ptr_tworld3d,string,name",
    "nothing,kq_world3d_getcamera,kq_tworld3d,ptr_tworld3d,rfloat,posx,rfloat,posy,rfloat,posz,rint,angx,rint,angy,"
    "rint,angz",
    "nothing,kq_world3d_setcamera,kq_tworld3d,ptr_tworld3d,float,posx,float,posy,float,posz,int,angx,int,angy,int,"
    "angz",
    "nothing,kq_world3d_purgematerial3d,kq_tworld3d,ptr_tworld3d",
    "int,kq_world3d_insertmaterial3d,kq_tworld3d,ptr_tworld3d,kq_tmaterial3d,ptr_tmaterial3d",
    "nothing,kq_world3d_deletematerial3d,kq_tworld3d,ptr_tworld3d,kq_tmaterial3d,ptr_tmaterial3d",
    "nothing,kq_world3d_updatematerial3d,kq_tworld3d,ptr_tworld3d,kq_tmaterial3d,ptr_tmaterial3d",
    "int,kq_world3d_getnbmaterial3d,kq_tworld3d,ptr_tworld3d",
    "int,kq_world3d_getnamedmaterial3dindex,kq_tworld3d,ptr_tworld3d,string,name",
    "int,kq_world3d_getmaterial3dindex,kq_tworld3d,ptr_tworld3d,kq_tmaterial3d,ptr_tmaterial3d",
    "nothing,kq_world3d_getsectorlastportalparam,kq_tworld3d,ptr_tworld3d,int,sector,rfloat,posx,rfloat,posy,rfloat,"
    "posz,rfloat,radius",
    "int,kq_world3d_getnbportal,kq_tworld3d,ptr_tworld3d,int,sector",
    "int,kq_world3d_getnamedportal,kq_tworld3d,ptr_tworld3d,int,sector,string,name",
    "int,kq_world3d_getportallink,kq_tworld3d,ptr_tworld3d,int,sector,int,portal",
    "nothing,kq_world3d_lockportal,kq_tworld3d,ptr_tworld3d,int,sector,int,portal",
    "nothing,kq_world3d_unlockportal,kq_tworld3d,ptr_tworld3d,int,sector,int,portal",
    "int,kq_world3d_isportallocked,kq_tworld3d,ptr_tworld3d,int,sector,int,portal",
    "int,kq_world3d_getnboccluder,kq_tworld3d,ptr_tworld3d,int,sector",
    "int,kq_world3d_getoccludertype,kq_tworld3d,ptr_tworld3d,int,sector,int,occluder",
    "nothing,kq_world3d_getoccluderpos,kq_tworld3d,ptr_tworld3d,int,sector,int,occluder,rfloat,posx,rfloat,posy,"
    "rfloat,posz",
    "nothing,kq_world3d_getoccludersize,kq_tworld3d,ptr_tworld3d,int,sector,int,occluder,rfloat,sizex,rfloat,sizey,"
    "rfloat,sizez",
    "void,kq_world3d_getparentclass,kq_tworld3d,ptr_tworld3d",
    "kq_tworld3d,kq_world3d_new,string,name",
    "kq_tworld3d,kq_world3d_load,string,filename,void,userload",
    "kq_tworld3d,kq_world3d_loadchunck,int,filenum,int,filelen,int,offset,void,userload",
    "kq_tworld3d,kq_world3d_createemptyworld3d,nothing",
    "kq_tworld3dsector,kq_world3d_getindexedsector,kq_tworld3d,ptr_tworld3d,int,sector",
    "kq_tscn3d,kq_world3d_getindexedsectorscn3d,kq_tworld3d,ptr_tworld3d,int,sector",
    "kq_tworld3dsector,kq_world3d_getnamedsector,kq_tworld3d,ptr_tworld3d,string,name",
    "kq_tscn3d,kq_world3d_getsectorscn3d,kq_tworld3dsector,ptr_tworld3dsector",
    "kq_tworld3d,kq_world3d_build,string,name,kq_tscn3d,ptr_tscn3d",
    "kq_tscn3d,kq_world3d_converttoscn3d,kq_tworld3d,ptr_tworld3d",
    "kq_tfastcol3d,kq_world3d_getfastcol3d,kq_tworld3d,ptr_tworld3d",
    "void,kq_world3d_getuserptr,kq_tworld3d,ptr_tworld3d",
    "string,kq_world3d_getname,kq_tworld3d,ptr_tworld3d",
    "kq_tmatrix,kq_world3d_getmatrix,kq_tworld3d,ptr_tworld3d",
    "kq_tmaterial3d,kq_world3d_getindexedmaterial3d,kq_tworld3d,ptr_tworld3d,int,index",
    "kq_tmaterial3d,kq_world3d_getnamedmaterial3d,kq_tworld3d,ptr_tworld3d,string,name",
    "string,kq_world3d_getportalname,kq_tworld3d,ptr_tworld3d,int,sector,int,portal",
    "float,kq_world3d_getoccluderradius,kq_tworld3d,ptr_tworld3d,int,sector,int,occluder",
};
// Built from both lists above. It has static storage, so the address kq_world3d_getheader returns
// stays valid for the whole run.
constexpr kq_tbindheader kq_world3d_header =
    kq_bind_header(kq_world3d_type, "kq_world3d", "kq_tworld3d", kq_world3d_declaration);

} // namespace

// Weak, so the program links even if no unit defines the array; its address is then null. It
// stands outside the unnamed namespace because a name declared inside would be local to this unit
// and could not meet a definition elsewhere.
extern const uint8_t kq_world3d_zhz[] __attribute__((weak));
// May be absent too, and reading it would then go through a null address. For that reason
// kq_world3d_ginstall passes its address on and leaves the value unread.
extern const int kq_world3d_zhzsize __attribute__((weak));

// The operations whose result means nothing to a script (addref, the
// scene handed back by insertscn3d and insertsector, the user block's
// pointer) give 0. Declared names without a row: the build, the sector
// graph's edits, the merge back into one scene, and the accessors of the
// current sector, the flags, the collision set, the portals and the
// occluders.
const kq_tzovbinding kq_world3d_binding[] = {
    kq_zov_bindwords("kq_world3d_ginstall", kq_world3d_ginstall, kq_world3d_ginstallwords),
    kq_gworld3d<kq_world3d_setparentclass, __LINE__>("kq_world3d_setparentclass"),
    kq_gworld3d<kq_bind_int<kq_world3d_addref>, __LINE__>("kq_world3d_addref"),
    kq_gworld3d<kq_world3d_getref, __LINE__>("kq_world3d_getref"),
    kq_gworld3d<kq_world3d_save, __LINE__>("kq_world3d_save"),
    kq_gworld3d<kq_world3d_savechunck, __LINE__>("kq_world3d_savechunck"),
    kq_gworld3d<kq_world3d_free, __LINE__>("kq_world3d_free"),
    kq_gworld3d<kq_bind_int<kq_world3d_addref>, __LINE__>("kq_world3d_addref"),
    kq_gworld3d<kq_world3d_getref, __LINE__>("kq_world3d_getref"),
    kq_gworld3d<kq_world3d_insertoctree, __LINE__>("kq_world3d_insertoctree"),
    kq_gworld3d<kq_world3d_deleteoctree, __LINE__>("kq_world3d_deleteoctree"),
    kq_gworld3d<kq_world3d_generategeom, __LINE__>("kq_world3d_generategeom"),
    kq_gworld3d<kq_bind_int<kq_world3d_insertscn3d>, __LINE__>("kq_world3d_insertscn3d"),
    kq_gworld3d<kq_world3d_deletescn3d, __LINE__>("kq_world3d_deletescn3d"),
    kq_gworld3d<kq_world3d_updatescn3d, __LINE__>("kq_world3d_updatescn3d"),
    kq_gworld3d<kq_bind_int<kq_world3d_insertsector>, __LINE__>("kq_world3d_insertsector"),
    kq_gworld3d<kq_world3d_deletesector, __LINE__>("kq_world3d_deletesector"),
    kq_gworld3d<kq_world3d_getnbsector, __LINE__>("kq_world3d_getnbsector"),
    kq_gworld3d<kq_world3d_getsectorindex, __LINE__>("kq_world3d_getsectorindex"),
    kq_gworld3d<kq_world3d_linksector, __LINE__>("kq_world3d_linksector"),
    kq_gworld3d<kq_world3d_unlinksector, __LINE__>("kq_world3d_unlinksector"),
    kq_gworld3d<kq_world3d_testsector, __LINE__>("kq_world3d_testsector"),
    kq_gworld3d<kq_world3d_getcurrentsector, __LINE__>("kq_world3d_getcurrentsector"),
    kq_gworld3d<kq_world3d_issectorrendered, __LINE__>("kq_world3d_issectorrendered"),
    kq_gworld3d<kq_world3d_issectorlinked, __LINE__>("kq_world3d_issectorlinked"),
    kq_gworld3d<kq_world3d_issphereboxvisible, __LINE__>("kq_world3d_issphereboxvisible"),
    kq_gworld3d<kq_world3d_issphereboxsectorvisible, __LINE__>("kq_world3d_issphereboxsectorvisible"),
    kq_gworld3d<kq_world3d_issphereboxoccludervisible, __LINE__>("kq_world3d_issphereboxoccludervisible"),
    kq_gworld3d<kq_world3d_check, __LINE__>("kq_world3d_check"),
    kq_gworld3d<kq_world3d_getflagstaticgeom, __LINE__>("kq_world3d_getflagstaticgeom"),
    kq_gworld3d<kq_world3d_setflagstaticgeom, __LINE__>("kq_world3d_setflagstaticgeom"),
    kq_gworld3d<kq_world3d_getflagdynamicgeom, __LINE__>("kq_world3d_getflagdynamicgeom"),
    kq_gworld3d<kq_world3d_setflagdynamicgeom, __LINE__>("kq_world3d_setflagdynamicgeom"),
    kq_gworld3d<kq_world3d_getflagnosubsector, __LINE__>("kq_world3d_getflagnosubsector"),
    kq_gworld3d<kq_world3d_setflagnosubsector, __LINE__>("kq_world3d_setflagnosubsector"),
    kq_gworld3d<kq_world3d_ismaterialsortenabled, __LINE__>("kq_world3d_ismaterialsortenabled"),
    kq_gworld3d<kq_world3d_enablematerialsort, __LINE__>("kq_world3d_enablematerialsort"),
    kq_gworld3d<kq_world3d_install, __LINE__>("kq_world3d_install"),
    kq_gworld3d<kq_world3d_uninstall, __LINE__>("kq_world3d_uninstall"),
    kq_gworld3d<kq_world3d_sortmaterial3d, __LINE__>("kq_world3d_sortmaterial3d"),
    kq_gworld3d<kq_world3d_installmaterial3d, __LINE__>("kq_world3d_installmaterial3d"),
    kq_gworld3d<kq_world3d_uninstallmaterial3d, __LINE__>("kq_world3d_uninstallmaterial3d"),
    kq_gworld3d<kq_world3d_ismaterial3dinstalled, __LINE__>("kq_world3d_ismaterial3dinstalled"),
    kq_gworld3d<kq_world3d_isinstalled, __LINE__>("kq_world3d_isinstalled"),
    kq_gworld3dpair<kq_world3d_installskin, __LINE__>("kq_world3d_installskin"),
    kq_gworld3dpair<kq_world3d_uninstallskin, __LINE__>("kq_world3d_uninstallskin"),
    kq_gworld3d<kq_world3d_startdisplay, __LINE__>("kq_world3d_startdisplay"),
    kq_gworld3d<kq_world3d_enddisplay, __LINE__>("kq_world3d_enddisplay"),
    kq_gworld3d<kq_world3d_isdisplaying, __LINE__>("kq_world3d_isdisplaying"),
    kq_gworld3d<kq_world3d_addambient, __LINE__>("kq_world3d_addambient"),
    kq_gworld3d<kq_world3d_addomni, __LINE__>("kq_world3d_addomni"),
    kq_gworld3d<kq_world3d_printstatus, __LINE__>("kq_world3d_printstatus"),
    kq_gworld3d<kq_world3d_setfastcol3d, __LINE__>("kq_world3d_setfastcol3d"),
    kq_gworld3d<kq_world3d_testcol3dcylinder, __LINE__, kq_gworld3d_outcol, kq_gworld3d_outcolnormal>(
        "kq_world3d_testcol3dcylinder"),
    kq_gworld3dfresh<kq_world3d_testcol3dsphere, __LINE__, kq_gworld3d_outcol>("kq_world3d_testcol3dsphere"),
    kq_gworld3d<kq_world3d_setuserptr, __LINE__>("kq_world3d_setuserptr"),
    kq_gworld3dfresh<kq_bind_int<kq_world3d_getuserdata>, __LINE__, kq_gworld3d_outuserdata>(
        "kq_world3d_getuserdata"),
    kq_gworld3d<kq_world3d_setuserdata, __LINE__>("kq_world3d_setuserdata"),
    kq_gworld3d<kq_world3d_freeuserdata, __LINE__>("kq_world3d_freeuserdata"),
    kq_gworld3dfree<kq_world3d_setname>("kq_world3d_setname"),
    kq_zov_bindwords("kq_world3d_getcamera", kq_gworld3d_getcamera, kq_gworld3d_getcamerawords),
    kq_gworld3d<kq_world3d_setcamera, __LINE__>("kq_world3d_setcamera"),
    kq_gworld3d<kq_world3d_purgematerial3d, __LINE__>("kq_world3d_purgematerial3d"),
    kq_gworld3dpair<kq_world3d_insertmaterial3d, __LINE__>("kq_world3d_insertmaterial3d"),
    kq_gworld3dpair<kq_world3d_deletematerial3d, __LINE__>("kq_world3d_deletematerial3d"),
    kq_gworld3dpair<kq_world3d_updatematerial3d, __LINE__>("kq_world3d_updatematerial3d"),
    kq_gworld3d<kq_world3d_getnbmaterial3d, __LINE__>("kq_world3d_getnbmaterial3d"),
    kq_gworld3d<kq_world3d_getnamedmaterial3dindex, __LINE__>("kq_world3d_getnamedmaterial3dindex"),
    kq_gworld3d<kq_world3d_getmaterial3dindex, __LINE__>("kq_world3d_getmaterial3dindex"),
    kq_gworld3dfresh<kq_world3d_getsectorlastportalparam, __LINE__, kq_gworld3d_outportal>(
        "kq_world3d_getsectorlastportalparam"),
    kq_gworld3d<kq_world3d_getnbportal, __LINE__>("kq_world3d_getnbportal"),
    kq_gworld3d<kq_world3d_getnamedportal, __LINE__>("kq_world3d_getnamedportal"),
    kq_gworld3d<kq_world3d_getportallink, __LINE__>("kq_world3d_getportallink"),
    kq_gworld3d<kq_world3d_lockportal, __LINE__>("kq_world3d_lockportal"),
    kq_gworld3d<kq_world3d_unlockportal, __LINE__>("kq_world3d_unlockportal"),
    kq_gworld3d<kq_world3d_isportallocked, __LINE__>("kq_world3d_isportallocked"),
    kq_gworld3d<kq_world3d_getnboccluder, __LINE__>("kq_world3d_getnboccluder"),
    kq_gworld3d<kq_world3d_getoccludertype, __LINE__>("kq_world3d_getoccludertype"),
    kq_gworld3dfresh<kq_world3d_getoccluderpos, __LINE__, kq_gworld3d_outoccluder>("kq_world3d_getoccluderpos"),
    kq_gworld3dfresh<kq_world3d_getoccludersize, __LINE__, kq_gworld3d_outoccluder>("kq_world3d_getoccludersize"),
    kq_gworld3d<kq_world3d_getparentclass, __LINE__>("kq_world3d_getparentclass"),
    kq_gworld3dfree<kq_world3d_new>("kq_world3d_new"),
    kq_gworld3dfree<kq_world3d_load>("kq_world3d_load"),
    kq_gworld3dfree<kq_world3d_loadchunck>("kq_world3d_loadchunck"),
    kq_gworld3dfree<kq_world3d_createemptyworld3d>("kq_world3d_createemptyworld3d"),
    kq_gworld3d<kq_world3d_getindexedsector, __LINE__>("kq_world3d_getindexedsector"),
    kq_gworld3d<kq_world3d_getindexedsectorscn3d, __LINE__>("kq_world3d_getindexedsectorscn3d"),
    kq_gworld3d<kq_world3d_getnamedsector, __LINE__>("kq_world3d_getnamedsector"),
    kq_gworld3d<kq_world3d_getsectorscn3d, __LINE__>("kq_world3d_getsectorscn3d"),
    // The name may be null: the scene is what the build reaches through.
    kq_gworld3d<kq_world3d_build, __LINE__, 0, 0, 0x2>("kq_world3d_build"),
    kq_gworld3d<kq_world3d_converttoscn3d, __LINE__>("kq_world3d_converttoscn3d"),
    kq_gworld3d<kq_world3d_getfastcol3d, __LINE__>("kq_world3d_getfastcol3d"),
    kq_gworld3d<kq_world3d_getuserptr, __LINE__>("kq_world3d_getuserptr"),
    kq_gworld3d<kq_world3d_getname, __LINE__>("kq_world3d_getname"),
    kq_gworld3d<kq_world3d_getmatrix, __LINE__>("kq_world3d_getmatrix"),
    kq_gworld3d<kq_world3d_getindexedmaterial3d, __LINE__>("kq_world3d_getindexedmaterial3d"),
    kq_gworld3d<kq_world3d_getnamedmaterial3d, __LINE__>("kq_world3d_getnamedmaterial3d"),
    kq_gworld3d<kq_world3d_getportalname, __LINE__>("kq_world3d_getportalname"),
    kq_gworld3d<kq_world3d_getoccluderradius, __LINE__>("kq_world3d_getoccluderradius"),
};
// Counts rows, not names: kq_world3d_addref and kq_world3d_getref stand in the table twice and
// count twice. Derived from the array, it follows a row being added or removed.
constexpr int kq_world3d_nbbinding = static_cast<int>(sizeof kq_world3d_binding / sizeof kq_world3d_binding[0]);
// Catches a comma forgotten between two declarations: the literals would join, the count would
// drop to 96 and the build would stop. The number must be changed with each declaration added or
// removed, and is independent of the number of rows.
static_assert(sizeof kq_world3d_declaration / sizeof kq_world3d_declaration[0] == 97);

// Also bound as the first row of the table it passes on. Function and table refer to each other,
// which compiles because the header declares the function before the table is defined.
int kq_world3d_ginstall()
{
    // Matching the requested class is left to kq_bind_import, and its answer is returned
    // unchanged. The last two arguments are null when the weak symbols have no definition.
    return kq_bind_import("tolvenarkq.kq_world3d", kq_world3d_binding, kq_world3d_nbbinding, kq_world3d_zhz,
                          &kq_world3d_zhzsize);
}

// Hands out the static table itself, so there is nothing to release. A lookup by name must allow
// for the repeated rows.
const kq_tzovbinding *kq_world3d_getbinding(int *count)
{
    // A null count suits a caller that wants only the pointer. The table has no end marker, its
    // last row being an ordinary one, so walking it needs the count.
    if (count != nullptr)
        *count = kq_world3d_nbbinding;
    return kq_world3d_binding;
}

const kq_tbindconstant *kq_world3d_getconstants(int *count)
{
    // The whole array's size over one entry's size, here 2; a null count is skipped as in
    // kq_world3d_getbinding.
    if (count != nullptr)
        *count = static_cast<int>(sizeof kq_world3d_constants / sizeof kq_world3d_constants[0]);
    return kq_world3d_constants;
}

const kq_tbindheader *kq_world3d_getheader()
{
    return &kq_world3d_header;
}
