/*
 * Makes the mesh operations callable from scripts through two parallel lists: a header text that
 * declares each function with its types, and a table of rows that ties each name to its operation.
 * When a script calls a row, the handles chosen by the row's mask are tested, the operation runs,
 * and the outputs chosen by a second mask are written back to the script. kq_obj3d_ginstall offers
 * the table for import, while the two getters lend the table and the header to other code. All of
 * it is constant data, so nothing has to be set up before use; the two lists must be changed
 * together.
 */
#include "kq_obj3d_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_obj3d.h"
#include "kq_zov.h"

namespace {

// A named array and not a literal at the point of use, because C++ does not accept a string
// literal as a template argument, while the address of an array with static storage is accepted.
constexpr char kq_obj3d_sourcename[] = "kq_obj3d";

// A row whose handles of checked (by default the object first) are reported
// with the row's line when null and give 0 without calling the operation;
// bits of out name the outputs written back, which the operation only
// writes: the script's old values are not read, each starts at 0.
template <auto F, int line, unsigned out = 0, unsigned checked = 1> constexpr kq_tzovbinding kq_gobj3d(const char *name)
{
    // The parameters change order on the way: kq_gobj3d takes line, out, checked, while the shared
    // template takes checked before out and the line last. Both masks are unsigned, so swapping
    // them would still compile and would test outputs as handles. The out mask is passed twice, so
    // no row of this module can treat the two uses differently. With the defaults, checked is 1,
    // only bit 0, so the first argument is tested and nothing is written back.
    return kq_bind_outrow<kq_obj3d_sourcename, F, checked, out, out, 0, line>(name);
}

// With no bit set, not even the object at 0 is tested, so a null one is passed on to the operation
// instead of being reported. The three rows using it have to write out the 0 for out as well,
// since checked is the last template parameter and cannot be given alone.
constexpr unsigned kq_gobj3d_free = 0;           // the pivot rows: a null object does nothing
// 3 is bits 0 and 1. In makepointer these are the mesh and then the scene; in smoothlight and
// facetesselate the scene comes first. The mask suits both orders because it tests the two places
// alike, whatever they hold.
constexpr unsigned kq_gobj3d_twohandles = 3;     // both handles, at 0 and 1
// 5 is 1 + 4, so bits 0 and 2; bit 1 stays clear because the argument there is the key's index,
// for which 0 is a valid number and not a missing handle. The row that reads a key uses this too:
// the key is filled through the script's pointer, so it needs a test and no output bit.
constexpr unsigned kq_gobj3d_withkey = 5;        // the object and the key at 2
// 0xe is 2 + 4 + 8. Bit n stands for argument n counted from 0, so these three follow directly
// after the object, as in getpos or getsize.
constexpr unsigned kq_gobj3d_outxyz1 = 0xe;      // x, y, z at 1 .. 3
// 0x1c is 4 + 8 + 16, one place further on because an index stands between the object and the
// outputs. In getpointsrc3d the object is argument 0, the index 1, and x, y, z are 2, 3 and 4.
// With the previous mask the index would count as an output and z would not be returned.
constexpr unsigned kq_gobj3d_outxyz2 = 0x1c;     // x, y, z at 2 .. 4
// 0x38 is 8 + 16 + 32, for operations with two numbers ahead of the outputs: frame and point in
// getindexedmorphanim, face and corner in getpointface and getnormalfacepoint.
constexpr unsigned kq_gobj3d_outxyz3 = 0x38;     // x, y, z at 3 .. 5
// 0x7e is 2 + 4 + 8 + 16 + 32 + 64: everything after the object. The order within the six is that
// of the operation, lowest then highest for x, then y, then z.
constexpr unsigned kq_gobj3d_outbox = 0x7e;      // the six bounds at 1 .. 6
// 0x78 is 8 + 16 + 32 + 64. It serves both colour readers, since each has two numbers after the
// object: face and channel in getfacecolor, face and corner in getpointfacecolor.
constexpr unsigned kq_gobj3d_outcolor = 0x78;    // alpha, red, green, blue at 3 .. 6
// 0x30 is 16 + 32. Face, corner and channel fill places 1 to 3 in getpointfacecoordmap, so the
// pair starts one place later than the outputs of the other face readers.
constexpr unsigned kq_gobj3d_outcoordmap = 0x30; // u, v at 4, 5

// Only the ginstall row is given its words by hand. The other rows hand over just the operation
// and its name, so their types come from the operation's signature. The first word is the result,
// in the same vocabulary the declarations below use.
constexpr const char *kq_obj3d_ginstallwords[] = {"nothing", "void"};

// The script header as the module's documentation writes it, with
// insertmorphanim in the place of insertmorphanimarray and without the six
// point-weight functions: no operation serves those, so the header holds
// exactly the registered names.
constexpr const char *kq_obj3d_type[] = {"kq_tdeleteparentclass", "kq_tzov", "kq_tscn3d", "kq_tquatern",
                                         "kq_tfield", "kq_tmatrix", "kq_tobj3d"};
// Each entry is one comma-separated text: the result type, the function name, then a type and a
// name for each argument. The entry of getnbpointface thus splits into six parts: int, the name,
// and two pairs for the mesh and numface. The types rfloat and rint mark outputs and have to stand
// at the places the row's out mask names. Long entries are split into two adjacent literals, which
// the compiler joins; a comma lost between two entries would join those as well and leave one
// entry too few.
constexpr const char *kq_obj3d_declaration[] = {
    "nothing,kq_obj3d_ginstall,kq_tzov,ptr_tzov",
    "void,kq_obj3d_getparentclass,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_setparentclass,kq_tobj3d,ptr_tobj3d,void,parentclass,kq_tdeleteparentclass,deleteparentclass",
    "nothing,kq_obj3d_makepointer,kq_tobj3d,ptr_tobj3d,kq_tscn3d,parent_tscn3d",
    "nothing,kq_obj3d_weld,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_snapobj3d,kq_tobj3d,ptr_tobj3d,kq_tobj3d,ptr_tobj3d2",
    "nothing,kq_obj3d_scale,kq_tobj3d,ptr_tobj3d,float,sx,float,sy,float,sz",
    "nothing,kq_obj3d_changepivot,kq_tobj3d,ptr_tobj3d,float,posx,float,posy,float,posz",
    "nothing,kq_obj3d_centerpivot,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_centerpivoty,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_rotate,kq_tobj3d,ptr_tobj3d,float,posx,float,posy,float,posz,int,angx,int,angy,int,angz",
    "nothing,kq_obj3d_insertanim,kq_tobj3d,ptr_tobj3d,int,numframe,kq_tobj3d,ptr_tobj3d2",
    "nothing,kq_obj3d_deleteanim,kq_tobj3d,ptr_tobj3d,int,numframe,int,nbframe",
    "nothing,kq_obj3d_freeanim,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_insertquaternanim,kq_tobj3d,ptr_tobj3d,int,numframe,kq_tquatern,ptr_tquatern",
    "nothing,kq_obj3d_deletequaternanim,kq_tobj3d,ptr_tobj3d,int,numframe",
    "nothing,kq_obj3d_freequaternanim,kq_tobj3d,ptr_tobj3d",
    "int,kq_obj3d_getnbquaternanim,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_getindexedquaternanim,kq_tobj3d,ptr_tobj3d,int,index,kq_tquatern,ptr_tquatern",
    "nothing,kq_obj3d_setindexedquaternanim,kq_tobj3d,ptr_tobj3d,int,index,kq_tquatern,ptr_tquatern",
    "nothing,kq_obj3d_insertmorphanim,kq_tobj3d,ptr_tobj3d,int,numframe",
    "int,kq_obj3d_insertmorphanimobj3d,kq_tobj3d,ptr_tobj3d,int,numframe,kq_tobj3d,ptr_tobj3d2",
    "nothing,kq_obj3d_deletemorphanim,kq_tobj3d,ptr_tobj3d,int,numframe,int,nbframe",
    "nothing,kq_obj3d_freemorphanim,kq_tobj3d,ptr_tobj3d",
    "int,kq_obj3d_getnbmorphanim,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_getindexedmorphanim,kq_tobj3d,ptr_tobj3d,int,index,int,vertex,rfloat,x,rfloat,y,rfloat,z",
    "nothing,kq_obj3d_setindexedmorphanim,kq_tobj3d,ptr_tobj3d,int,index,int,vertex,float,x,float,y,float,z",
    "nothing,kq_obj3d_flatlight,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_facemap,kq_tobj3d,ptr_tobj3d,int,channel",
    "nothing,kq_obj3d_cubemap,kq_tobj3d,ptr_tobj3d,int,channel",
    "nothing,kq_obj3d_spheremap,kq_tobj3d,ptr_tobj3d,int,channel",
    "nothing,kq_obj3d_sortface,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_smoothlight,kq_tscn3d,ptr_tscn3d,kq_tobj3d,ptr_tobj3d",
    "string,kq_obj3d_getname,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_setname,kq_tobj3d,ptr_tobj3d,string,name",
    "nothing,kq_obj3d_getpos,kq_tobj3d,ptr_tobj3d,rfloat,posx,rfloat,posy,rfloat,posz",
    "nothing,kq_obj3d_setpos,kq_tobj3d,ptr_tobj3d,float,posx,float,posy,float,posz",
    "float,kq_obj3d_getsphere,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_getspherepos,kq_tobj3d,ptr_tobj3d,rfloat,posx,rfloat,posy,rfloat,posz",
    "nothing,kq_obj3d_getsize,kq_tobj3d,ptr_tobj3d,rfloat,sizex,rfloat,sizey,rfloat,sizez",
    "nothing,kq_obj3d_getposdst,kq_tobj3d,ptr_tobj3d,rfloat,x,rfloat,y,rfloat,z",
    "nothing,kq_obj3d_getsphereposdst,kq_tobj3d,ptr_tobj3d,rfloat,posx,rfloat,posy,rfloat,posz",
    "kq_tmatrix,kq_obj3d_getmatrix,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_getabspos,kq_tobj3d,ptr_tobj3d,rfloat,posx,rfloat,posy,rfloat,posz",
    "kq_tmatrix,kq_obj3d_getabsmatrix,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_insertcustommatrix,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_deletecustommatrix,kq_tobj3d,ptr_tobj3d",
    "kq_tmatrix,kq_obj3d_getcustommatrix,kq_tobj3d,ptr_tobj3d",
    "int,kq_obj3d_isdisplay,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_hide,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_unhide,kq_tobj3d,ptr_tobj3d",
    "int,kq_obj3d_ishidden,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_setsprite,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_resetsprite,kq_tobj3d,ptr_tobj3d",
    "int,kq_obj3d_issprite,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_setstaticgeom,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_unsetstaticgeom,kq_tobj3d,ptr_tobj3d",
    "int,kq_obj3d_isstaticgeom,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_setdynamicgeom,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_unsetdynamicgeom,kq_tobj3d,ptr_tobj3d",
    "int,kq_obj3d_isdynamicgeom,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_setfastgeom,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_unsetfastgeom,kq_tobj3d,ptr_tobj3d",
    "int,kq_obj3d_isfastgeom,kq_tobj3d,ptr_tobj3d",
    "int,kq_obj3d_isdynamiclightset,kq_tobj3d,ptr_tobj3d",
    "int,kq_obj3d_isresetdynamiclightset,kq_tobj3d,ptr_tobj3d",
    "int,kq_obj3d_isdynamicuvset,kq_tobj3d,ptr_tobj3d",
    "int,kq_obj3d_getforcenormal,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_setforcenormal,kq_tobj3d,ptr_tobj3d,int,flag",
    "int,kq_obj3d_getenvlight,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_setenvlight,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_unsetenvlight,kq_tobj3d,ptr_tobj3d",
    "int,kq_obj3d_getenvmap,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_setenvmap,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_unsetenvmap,kq_tobj3d,ptr_tobj3d",
    "int,kq_obj3d_getrefmap,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_setrefmap,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_unsetrefmap,kq_tobj3d,ptr_tobj3d",
    "int,kq_obj3d_getabsmap,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_setabsmap,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_unsetabsmap,kq_tobj3d,ptr_tobj3d",
    "int,kq_obj3d_getembossbumpmap,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_setembossbumpmap,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_unsetembossbumpmap,kq_tobj3d,ptr_tobj3d",
    "int,kq_obj3d_getsmoothlight,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_setsmoothlight,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_unsetsmoothlight,kq_tobj3d,ptr_tobj3d",
    "int,kq_obj3d_getsimplelight,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_setsimplelight,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_unsetsimplelight,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_setmarker,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_resetmarker,kq_tobj3d,ptr_tobj3d",
    "int,kq_obj3d_ismarker,kq_tobj3d,ptr_tobj3d",
    "int,kq_obj3d_getcollisionid,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_setcollisionid,kq_tobj3d,ptr_tobj3d,int,collisionid",
    "int,kq_obj3d_getlod,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_setlod,kq_tobj3d,ptr_tobj3d,int,lod",
    "int,kq_obj3d_getdynamic,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_setdynamic,kq_tobj3d,ptr_tobj3d,int,dynamic",
    "int,kq_obj3d_getzlimitmin,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_setzlimitmin,kq_tobj3d,ptr_tobj3d,int,limit",
    "int,kq_obj3d_getzlimitmax,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_setzlimitmax,kq_tobj3d,ptr_tobj3d,int,limit",
    "nothing,kq_obj3d_calculatebox,kq_tobj3d,ptr_tobj3d,rfloat,xmin,rfloat,xmax,rfloat,ymin,rfloat,ymax,rfloat,zmin,"
    "rfloat,zmax",
    "nothing,kq_obj3d_insertpoint,kq_tobj3d,ptr_tobj3d,float,posx,float,posy,float,posz",
    "nothing,kq_obj3d_deletepoint,kq_tobj3d,ptr_tobj3d,int,numpoint",
    "int,kq_obj3d_getnbpoint,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_getpointsrc3d,kq_tobj3d,ptr_tobj3d,int,index,rfloat,x,rfloat,y,rfloat,z",
    "nothing,kq_obj3d_setpointsrc3d,kq_tobj3d,ptr_tobj3d,int,index,float,x,float,y,float,z",
    "nothing,kq_obj3d_getpointdst3d,kq_tobj3d,ptr_tobj3d,int,index,rfloat,x,rfloat,y,rfloat,z",
    "nothing,kq_obj3d_setpointdst3d,kq_tobj3d,ptr_tobj3d,int,index,float,x,float,y,float,z",
    "nothing,kq_obj3d_getpointdst2d,kq_tobj3d,ptr_tobj3d,int,index,rfloat,x,rfloat,y,rfloat,z",
    "nothing,kq_obj3d_setpointdst2d,kq_tobj3d,ptr_tobj3d,int,index,float,x,float,y,float,z",
    "nothing,kq_obj3d_getnormalsrc,kq_tobj3d,ptr_tobj3d,int,index,rfloat,x,rfloat,y,rfloat,z",
    "nothing,kq_obj3d_setnormalsrc,kq_tobj3d,ptr_tobj3d,int,index,float,x,float,y,float,z",
    "nothing,kq_obj3d_getnormaldst,kq_tobj3d,ptr_tobj3d,int,index,rfloat,x,rfloat,y,rfloat,z",
    "nothing,kq_obj3d_setnormaldst,kq_tobj3d,ptr_tobj3d,int,index,float,x,float,y,float,z",
    "int,kq_obj3d_getnbtriangle,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_insertface,kq_tobj3d,ptr_tobj3d,int,index0,int,index1,int,index2",
    "nothing,kq_obj3d_deleteface,kq_tobj3d,ptr_tobj3d,int,numface",
    "int,kq_obj3d_getnbface,kq_tobj3d,ptr_tobj3d",
    "int,kq_obj3d_getfacerender,kq_tobj3d,ptr_tobj3d,int,numface,int,channel",
    "nothing,kq_obj3d_setfacerender,kq_tobj3d,ptr_tobj3d,int,numface,int,channel,int,render",
    "int,kq_obj3d_getfacenbchannel,kq_tobj3d,ptr_tobj3d,int,numface",
    "nothing,kq_obj3d_setfacenbchannel,kq_tobj3d,ptr_tobj3d,int,numface,int,nbchannel",
    "int,kq_obj3d_getfaceeffectchannel,kq_tobj3d,ptr_tobj3d,int,numface",
    "nothing,kq_obj3d_setfaceeffectchannel,kq_tobj3d,ptr_tobj3d,int,numface,int,effectchannel",
    "int,kq_obj3d_getfacesmoothinggroup,kq_tobj3d,ptr_tobj3d,int,numface",
    "nothing,kq_obj3d_setfacesmoothinggroup,kq_tobj3d,ptr_tobj3d,int,numface,int,smoothinggroup",
    "nothing,kq_obj3d_getfacecolor,kq_tobj3d,ptr_tobj3d,int,numface,int,channel,rint,alpha,rint,red,rint,green,rint,"
    "blue",
    "nothing,kq_obj3d_setfacecolor,kq_tobj3d,ptr_tobj3d,int,numface,int,channel,int,alpha,int,red,int,green,int,blue",
    "int,kq_obj3d_getfacematerial,kq_tobj3d,ptr_tobj3d,int,numface,int,channel",
    "nothing,kq_obj3d_setfacematerial,kq_tobj3d,ptr_tobj3d,int,numface,int,channel,int,material",
    "int,kq_obj3d_getfaceflag,kq_tobj3d,ptr_tobj3d,int,numface",
    "nothing,kq_obj3d_setfaceflag,kq_tobj3d,ptr_tobj3d,int,numface,int,flag",
    "nothing,kq_obj3d_getfacecenter,kq_tobj3d,ptr_tobj3d,int,index,rfloat,x,rfloat,y,rfloat,z",
    "nothing,kq_obj3d_deletefacepoint,kq_tobj3d,ptr_tobj3d,int,numface,int,numpoint",
    "int,kq_obj3d_getnbpointface,kq_tobj3d,ptr_tobj3d,int,numface",
    "nothing,kq_obj3d_getpointface,kq_tobj3d,ptr_tobj3d,int,numface,int,numpoint,rfloat,posx,rfloat,posy,rfloat,posz",
    "nothing,kq_obj3d_getnormalfacepoint,kq_tobj3d,ptr_tobj3d,int,numface,int,numpoint,rfloat,normx,rfloat,normy,"
    "rfloat,normz",
    "nothing,kq_obj3d_getnormalface,kq_tobj3d,ptr_tobj3d,int,numface,rfloat,normx,rfloat,normy,rfloat,normz",
    "int,kq_obj3d_getpointfaceindex,kq_tobj3d,ptr_tobj3d,int,numface,int,numpoint",
    "nothing,kq_obj3d_getpointfacecoordmap,kq_tobj3d,ptr_tobj3d,int,numface,int,numpoint,int,channel,rfloat,coordx,"
    "rfloat,coordy",
    "nothing,kq_obj3d_setpointfacecoordmap,kq_tobj3d,ptr_tobj3d,int,numface,int,numpoint,int,channel,float,coordx,"
    "float,coordy",
    "nothing,kq_obj3d_getpointfacecolor,kq_tobj3d,ptr_tobj3d,int,numface,int,numpoint,rint,alpha,rint,red,rint,green,"
    "rint,blue",
    "nothing,kq_obj3d_setpointfacecolor,kq_tobj3d,ptr_tobj3d,int,numface,int,numpoint,int,alpha,int,red,int,green,int,"
    "blue",
    "nothing,kq_obj3d_facetesselate,kq_tscn3d,ptr_tscn3d,kq_tobj3d,ptr_tobj3d,int,numface,int,edgeindex",
    "nothing,kq_obj3d_invertnormal,kq_tobj3d,ptr_tobj3d",
    "nothing,kq_obj3d_faceinvertnormal,kq_tobj3d,ptr_tobj3d,int,index",
    "int,kq_obj3d_testcol3dinsidesrc,kq_tobj3d,ptr_tobj3d,float,x,float,y,float,z",
    "int,kq_obj3d_testcol3dinsidedst,kq_tobj3d,ptr_tobj3d,float,x,float,y,float,z",
};
// Bundles the type names, the module name, its main record type and the declarations into one
// object. It is constexpr, so it exists before any code runs and any pointer it holds must lead to
// static storage; the two arrays meet that by standing at namespace level. An array local to a
// function would not do.
constexpr kq_tbindheader kq_obj3d_header =
    kq_bind_header(kq_obj3d_type, "kq_obj3d", "kq_tobj3d", kq_obj3d_declaration);

} // namespace

// Weak, so the program links even when nothing defines this array; its address is then null. It
// stands outside the unnamed namespace because a weak symbol needs external linkage, and it says
// extern because a const at namespace level would otherwise be private to this source.
extern const uint8_t kq_obj3d_zhz[] __attribute__((weak));
// Weak like the array it belongs to, and to be treated as a pair with it. With no definition
// linked in, the variable has no storage, so its value must not be read before its address has
// been tested.
extern const int kq_obj3d_zhzsize __attribute__((weak));

// The operations without a result give 0, insertcustommatrix among them.
// The second object of snapobj3d, insertanim and insertmorphanimobj3d
// passes untested: those operations take null themselves. A quaternion key
// is the script's own record: a null one is refused like the object.
const kq_tzovbinding kq_obj3d_binding[] = {
    kq_zov_bindwords("kq_obj3d_ginstall", kq_obj3d_ginstall, kq_obj3d_ginstallwords),
    kq_gobj3d<kq_obj3d_getparentclass, __LINE__>("kq_obj3d_getparentclass"),
    kq_gobj3d<kq_obj3d_setparentclass, __LINE__>("kq_obj3d_setparentclass"),
    kq_gobj3d<kq_obj3d_makepointer, __LINE__, 0, kq_gobj3d_twohandles>("kq_obj3d_makepointer"),
    kq_gobj3d<kq_obj3d_weld, __LINE__>("kq_obj3d_weld"),
    kq_gobj3d<kq_obj3d_snapobj3d, __LINE__>("kq_obj3d_snapobj3d"),
    kq_gobj3d<kq_obj3d_scale, __LINE__>("kq_obj3d_scale"),
    kq_gobj3d<kq_obj3d_changepivot, __LINE__, 0, kq_gobj3d_free>("kq_obj3d_changepivot"),
    kq_gobj3d<kq_obj3d_centerpivot, __LINE__, 0, kq_gobj3d_free>("kq_obj3d_centerpivot"),
    kq_gobj3d<kq_obj3d_centerpivoty, __LINE__, 0, kq_gobj3d_free>("kq_obj3d_centerpivoty"),
    kq_gobj3d<kq_obj3d_rotate, __LINE__>("kq_obj3d_rotate"),
    kq_gobj3d<kq_obj3d_insertanim, __LINE__>("kq_obj3d_insertanim"),
    kq_gobj3d<kq_obj3d_deleteanim, __LINE__>("kq_obj3d_deleteanim"),
    kq_gobj3d<kq_obj3d_freeanim, __LINE__>("kq_obj3d_freeanim"),
    kq_gobj3d<kq_obj3d_insertquaternanim, __LINE__, 0, kq_gobj3d_withkey>("kq_obj3d_insertquaternanim"),
    kq_gobj3d<kq_obj3d_deletequaternanim, __LINE__>("kq_obj3d_deletequaternanim"),
    kq_gobj3d<kq_obj3d_freequaternanim, __LINE__>("kq_obj3d_freequaternanim"),
    kq_gobj3d<kq_obj3d_getnbquaternanim, __LINE__>("kq_obj3d_getnbquaternanim"),
    kq_gobj3d<kq_obj3d_getindexedquaternanim, __LINE__, 0, kq_gobj3d_withkey>("kq_obj3d_getindexedquaternanim"),
    kq_gobj3d<kq_obj3d_setindexedquaternanim, __LINE__, 0, kq_gobj3d_withkey>("kq_obj3d_setindexedquaternanim"),
    kq_gobj3d<kq_obj3d_insertmorphanim, __LINE__>("kq_obj3d_insertmorphanim"),
    kq_gobj3d<kq_obj3d_insertmorphanimobj3d, __LINE__>("kq_obj3d_insertmorphanimobj3d"),
    kq_gobj3d<kq_obj3d_deletemorphanim, __LINE__>("kq_obj3d_deletemorphanim"),
    kq_gobj3d<kq_obj3d_freemorphanim, __LINE__>("kq_obj3d_freemorphanim"),
    kq_gobj3d<kq_obj3d_getnbmorphanim, __LINE__>("kq_obj3d_getnbmorphanim"),
    kq_gobj3d<kq_obj3d_getindexedmorphanim, __LINE__, kq_gobj3d_outxyz3>("kq_obj3d_getindexedmorphanim"),
    kq_gobj3d<kq_obj3d_setindexedmorphanim, __LINE__>("kq_obj3d_setindexedmorphanim"),
    kq_gobj3d<kq_obj3d_flatlight, __LINE__>("kq_obj3d_flatlight"),
    kq_gobj3d<kq_obj3d_facemap, __LINE__>("kq_obj3d_facemap"),
    kq_gobj3d<kq_obj3d_cubemap, __LINE__>("kq_obj3d_cubemap"),
    kq_gobj3d<kq_obj3d_spheremap, __LINE__>("kq_obj3d_spheremap"),
    kq_gobj3d<kq_obj3d_sortface, __LINE__>("kq_obj3d_sortface"),
    kq_gobj3d<kq_obj3d_smoothlight, __LINE__, 0, kq_gobj3d_twohandles>("kq_obj3d_smoothlight"),
    kq_gobj3d<kq_obj3d_getname, __LINE__>("kq_obj3d_getname"),
    kq_gobj3d<kq_obj3d_setname, __LINE__>("kq_obj3d_setname"),
    kq_gobj3d<kq_obj3d_getpos, __LINE__, kq_gobj3d_outxyz1>("kq_obj3d_getpos"),
    kq_gobj3d<kq_obj3d_setpos, __LINE__>("kq_obj3d_setpos"),
    kq_gobj3d<kq_obj3d_getsphere, __LINE__>("kq_obj3d_getsphere"),
    kq_gobj3d<kq_obj3d_getspherepos, __LINE__, kq_gobj3d_outxyz1>("kq_obj3d_getspherepos"),
    kq_gobj3d<kq_obj3d_getsize, __LINE__, kq_gobj3d_outxyz1>("kq_obj3d_getsize"),
    kq_gobj3d<kq_obj3d_getposdst, __LINE__, kq_gobj3d_outxyz1>("kq_obj3d_getposdst"),
    kq_gobj3d<kq_obj3d_getsphereposdst, __LINE__, kq_gobj3d_outxyz1>("kq_obj3d_getsphereposdst"),
    kq_gobj3d<kq_obj3d_getmatrix, __LINE__>("kq_obj3d_getmatrix"),
    kq_gobj3d<kq_obj3d_getabspos, __LINE__, kq_gobj3d_outxyz1>("kq_obj3d_getabspos"),
    kq_gobj3d<kq_obj3d_getabsmatrix, __LINE__>("kq_obj3d_getabsmatrix"),
    kq_gobj3d<kq_bind_int<kq_obj3d_insertcustommatrix>, __LINE__>("kq_obj3d_insertcustommatrix"),
    kq_gobj3d<kq_obj3d_deletecustommatrix, __LINE__>("kq_obj3d_deletecustommatrix"),
    kq_gobj3d<kq_obj3d_getcustommatrix, __LINE__>("kq_obj3d_getcustommatrix"),
    kq_gobj3d<kq_obj3d_isdisplay, __LINE__>("kq_obj3d_isdisplay"),
    kq_gobj3d<kq_obj3d_hide, __LINE__>("kq_obj3d_hide"),
    kq_gobj3d<kq_obj3d_unhide, __LINE__>("kq_obj3d_unhide"),
    kq_gobj3d<kq_obj3d_ishidden, __LINE__>("kq_obj3d_ishidden"),
    kq_gobj3d<kq_obj3d_setsprite, __LINE__>("kq_obj3d_setsprite"),
    kq_gobj3d<kq_obj3d_resetsprite, __LINE__>("kq_obj3d_resetsprite"),
    kq_gobj3d<kq_obj3d_issprite, __LINE__>("kq_obj3d_issprite"),
    kq_gobj3d<kq_obj3d_setstaticgeom, __LINE__>("kq_obj3d_setstaticgeom"),
    kq_gobj3d<kq_obj3d_unsetstaticgeom, __LINE__>("kq_obj3d_unsetstaticgeom"),
    kq_gobj3d<kq_obj3d_isstaticgeom, __LINE__>("kq_obj3d_isstaticgeom"),
    kq_gobj3d<kq_obj3d_setdynamicgeom, __LINE__>("kq_obj3d_setdynamicgeom"),
    kq_gobj3d<kq_obj3d_unsetdynamicgeom, __LINE__>("kq_obj3d_unsetdynamicgeom"),
    kq_gobj3d<kq_obj3d_isdynamicgeom, __LINE__>("kq_obj3d_isdynamicgeom"),
    kq_gobj3d<kq_obj3d_setfastgeom, __LINE__>("kq_obj3d_setfastgeom"),
    kq_gobj3d<kq_obj3d_unsetfastgeom, __LINE__>("kq_obj3d_unsetfastgeom"),
    kq_gobj3d<kq_obj3d_isfastgeom, __LINE__>("kq_obj3d_isfastgeom"),
    kq_gobj3d<kq_obj3d_isdynamiclightset, __LINE__>("kq_obj3d_isdynamiclightset"),
    kq_gobj3d<kq_obj3d_isresetdynamiclightset, __LINE__>("kq_obj3d_isresetdynamiclightset"),
    kq_gobj3d<kq_obj3d_isdynamicuvset, __LINE__>("kq_obj3d_isdynamicuvset"),
    kq_gobj3d<kq_obj3d_getforcenormal, __LINE__>("kq_obj3d_getforcenormal"),
    kq_gobj3d<kq_obj3d_setforcenormal, __LINE__>("kq_obj3d_setforcenormal"),
    kq_gobj3d<kq_obj3d_getenvlight, __LINE__>("kq_obj3d_getenvlight"),
    kq_gobj3d<kq_obj3d_setenvlight, __LINE__>("kq_obj3d_setenvlight"),
    kq_gobj3d<kq_obj3d_unsetenvlight, __LINE__>("kq_obj3d_unsetenvlight"),
    kq_gobj3d<kq_obj3d_getenvmap, __LINE__>("kq_obj3d_getenvmap"),
    kq_gobj3d<kq_obj3d_setenvmap, __LINE__>("kq_obj3d_setenvmap"),
    kq_gobj3d<kq_obj3d_unsetenvmap, __LINE__>("kq_obj3d_unsetenvmap"),
    kq_gobj3d<kq_obj3d_getrefmap, __LINE__>("kq_obj3d_getrefmap"),
    kq_gobj3d<kq_obj3d_setrefmap, __LINE__>("kq_obj3d_setrefmap"),
    kq_gobj3d<kq_obj3d_unsetrefmap, __LINE__>("kq_obj3d_unsetrefmap"),
    kq_gobj3d<kq_obj3d_getabsmap, __LINE__>("kq_obj3d_getabsmap"),
    kq_gobj3d<kq_obj3d_setabsmap, __LINE__>("kq_obj3d_setabsmap"),
    kq_gobj3d<kq_obj3d_unsetabsmap, __LINE__>("kq_obj3d_unsetabsmap"),
    kq_gobj3d<kq_obj3d_getembossbumpmap, __LINE__>("kq_obj3d_getembossbumpmap"),
    kq_gobj3d<kq_obj3d_setembossbumpmap, __LINE__>("kq_obj3d_setembossbumpmap"),
    kq_gobj3d<kq_obj3d_unsetembossbumpmap, __LINE__>("kq_obj3d_unsetembossbumpmap"),
    kq_gobj3d<kq_obj3d_getsmoothlight, __LINE__>("kq_obj3d_getsmoothlight"),
    kq_gobj3d<kq_obj3d_setsmoothlight, __LINE__>("kq_obj3d_setsmoothlight"),
    kq_gobj3d<kq_obj3d_unsetsmoothlight, __LINE__>("kq_obj3d_unsetsmoothlight"),
    kq_gobj3d<kq_obj3d_getsimplelight, __LINE__>("kq_obj3d_getsimplelight"),
    kq_gobj3d<kq_obj3d_setsimplelight, __LINE__>("kq_obj3d_setsimplelight"),
    kq_gobj3d<kq_obj3d_unsetsimplelight, __LINE__>("kq_obj3d_unsetsimplelight"),
    kq_gobj3d<kq_obj3d_setmarker, __LINE__>("kq_obj3d_setmarker"),
    kq_gobj3d<kq_obj3d_resetmarker, __LINE__>("kq_obj3d_resetmarker"),
    kq_gobj3d<kq_obj3d_ismarker, __LINE__>("kq_obj3d_ismarker"),
    kq_gobj3d<kq_obj3d_getcollisionid, __LINE__>("kq_obj3d_getcollisionid"),
    kq_gobj3d<kq_obj3d_setcollisionid, __LINE__>("kq_obj3d_setcollisionid"),
    kq_gobj3d<kq_obj3d_getlod, __LINE__>("kq_obj3d_getlod"),
    kq_gobj3d<kq_obj3d_setlod, __LINE__>("kq_obj3d_setlod"),
    kq_gobj3d<kq_obj3d_getdynamic, __LINE__>("kq_obj3d_getdynamic"),
    kq_gobj3d<kq_obj3d_setdynamic, __LINE__>("kq_obj3d_setdynamic"),
    kq_gobj3d<kq_obj3d_getzlimitmin, __LINE__>("kq_obj3d_getzlimitmin"),
    kq_gobj3d<kq_obj3d_setzlimitmin, __LINE__>("kq_obj3d_setzlimitmin"),
    kq_gobj3d<kq_obj3d_getzlimitmax, __LINE__>("kq_obj3d_getzlimitmax"),
    kq_gobj3d<kq_obj3d_setzlimitmax, __LINE__>("kq_obj3d_setzlimitmax"),
    kq_gobj3d<kq_obj3d_calculatebox, __LINE__, kq_gobj3d_outbox>("kq_obj3d_calculatebox"),
    kq_gobj3d<kq_obj3d_insertpoint, __LINE__>("kq_obj3d_insertpoint"),
    kq_gobj3d<kq_obj3d_deletepoint, __LINE__>("kq_obj3d_deletepoint"),
    kq_gobj3d<kq_obj3d_getnbpoint, __LINE__>("kq_obj3d_getnbpoint"),
    kq_gobj3d<kq_obj3d_getpointsrc3d, __LINE__, kq_gobj3d_outxyz2>("kq_obj3d_getpointsrc3d"),
    kq_gobj3d<kq_obj3d_setpointsrc3d, __LINE__>("kq_obj3d_setpointsrc3d"),
    kq_gobj3d<kq_obj3d_getpointdst3d, __LINE__, kq_gobj3d_outxyz2>("kq_obj3d_getpointdst3d"),
    kq_gobj3d<kq_obj3d_setpointdst3d, __LINE__>("kq_obj3d_setpointdst3d"),
    kq_gobj3d<kq_obj3d_getpointdst2d, __LINE__, kq_gobj3d_outxyz2>("kq_obj3d_getpointdst2d"),
    kq_gobj3d<kq_obj3d_setpointdst2d, __LINE__>("kq_obj3d_setpointdst2d"),
    kq_gobj3d<kq_obj3d_getnormalsrc, __LINE__, kq_gobj3d_outxyz2>("kq_obj3d_getnormalsrc"),
    kq_gobj3d<kq_obj3d_setnormalsrc, __LINE__>("kq_obj3d_setnormalsrc"),
    kq_gobj3d<kq_obj3d_getnormaldst, __LINE__, kq_gobj3d_outxyz2>("kq_obj3d_getnormaldst"),
    kq_gobj3d<kq_obj3d_setnormaldst, __LINE__>("kq_obj3d_setnormaldst"),
    kq_gobj3d<kq_obj3d_getnbtriangle, __LINE__>("kq_obj3d_getnbtriangle"),
    kq_gobj3d<kq_obj3d_insertface, __LINE__>("kq_obj3d_insertface"),
    kq_gobj3d<kq_obj3d_deleteface, __LINE__>("kq_obj3d_deleteface"),
    kq_gobj3d<kq_obj3d_getnbface, __LINE__>("kq_obj3d_getnbface"),
    kq_gobj3d<kq_obj3d_getfacerender, __LINE__>("kq_obj3d_getfacerender"),
    kq_gobj3d<kq_obj3d_setfacerender, __LINE__>("kq_obj3d_setfacerender"),
    kq_gobj3d<kq_obj3d_getfacenbchannel, __LINE__>("kq_obj3d_getfacenbchannel"),
    kq_gobj3d<kq_obj3d_setfacenbchannel, __LINE__>("kq_obj3d_setfacenbchannel"),
    kq_gobj3d<kq_obj3d_getfaceeffectchannel, __LINE__>("kq_obj3d_getfaceeffectchannel"),
    kq_gobj3d<kq_obj3d_setfaceeffectchannel, __LINE__>("kq_obj3d_setfaceeffectchannel"),
    kq_gobj3d<kq_obj3d_getfacesmoothinggroup, __LINE__>("kq_obj3d_getfacesmoothinggroup"),
    kq_gobj3d<kq_obj3d_setfacesmoothinggroup, __LINE__>("kq_obj3d_setfacesmoothinggroup"),
    kq_gobj3d<kq_obj3d_getfacecolor, __LINE__, kq_gobj3d_outcolor>("kq_obj3d_getfacecolor"),
    kq_gobj3d<kq_obj3d_setfacecolor, __LINE__>("kq_obj3d_setfacecolor"),
    kq_gobj3d<kq_obj3d_getfacematerial, __LINE__>("kq_obj3d_getfacematerial"),
    kq_gobj3d<kq_obj3d_setfacematerial, __LINE__>("kq_obj3d_setfacematerial"),
    kq_gobj3d<kq_obj3d_getfaceflag, __LINE__>("kq_obj3d_getfaceflag"),
    kq_gobj3d<kq_obj3d_setfaceflag, __LINE__>("kq_obj3d_setfaceflag"),
    kq_gobj3d<kq_obj3d_getfacecenter, __LINE__, kq_gobj3d_outxyz2>("kq_obj3d_getfacecenter"),
    kq_gobj3d<kq_obj3d_deletefacepoint, __LINE__>("kq_obj3d_deletefacepoint"),
    kq_gobj3d<kq_obj3d_getnbpointface, __LINE__>("kq_obj3d_getnbpointface"),
    kq_gobj3d<kq_obj3d_getpointface, __LINE__, kq_gobj3d_outxyz3>("kq_obj3d_getpointface"),
    kq_gobj3d<kq_obj3d_getnormalfacepoint, __LINE__, kq_gobj3d_outxyz3>("kq_obj3d_getnormalfacepoint"),
    kq_gobj3d<kq_obj3d_getnormalface, __LINE__, kq_gobj3d_outxyz2>("kq_obj3d_getnormalface"),
    kq_gobj3d<kq_obj3d_getpointfaceindex, __LINE__>("kq_obj3d_getpointfaceindex"),
    kq_gobj3d<kq_obj3d_getpointfacecoordmap, __LINE__, kq_gobj3d_outcoordmap>("kq_obj3d_getpointfacecoordmap"),
    kq_gobj3d<kq_obj3d_setpointfacecoordmap, __LINE__>("kq_obj3d_setpointfacecoordmap"),
    kq_gobj3d<kq_obj3d_getpointfacecolor, __LINE__, kq_gobj3d_outcolor>("kq_obj3d_getpointfacecolor"),
    kq_gobj3d<kq_obj3d_setpointfacecolor, __LINE__>("kq_obj3d_setpointfacecolor"),
    kq_gobj3d<kq_obj3d_facetesselate, __LINE__, 0, kq_gobj3d_twohandles>("kq_obj3d_facetesselate"),
    kq_gobj3d<kq_obj3d_invertnormal, __LINE__>("kq_obj3d_invertnormal"),
    kq_gobj3d<kq_obj3d_faceinvertnormal, __LINE__>("kq_obj3d_faceinvertnormal"),
    kq_gobj3d<kq_obj3d_testcol3dinsidesrc, __LINE__>("kq_obj3d_testcol3dinsidesrc"),
    kq_gobj3d<kq_obj3d_testcol3dinsidedst, __LINE__>("kq_obj3d_testcol3dinsidedst"),
};
// Counted from the array itself, so a new row is included without further change. The cast is
// there because sizeof yields an unsigned size while the import call and the getter deal in int.
constexpr int kq_obj3d_nbbinding = static_cast<int>(sizeof kq_obj3d_binding / sizeof kq_obj3d_binding[0]);
// The ginstall row and 150 operations. Adding or removing a row stops the build here until the
// number is changed by hand, which is the moment to bring the header's declarations in line.
static_assert(kq_obj3d_nbbinding == 151);
// The same number as for the rows, so a function added to one list alone does not build. Only the
// counts are compared: a misspelt name, a wrong type word or a different order passes, so each new
// row and its declaration still have to be compared by eye.
static_assert(sizeof kq_obj3d_declaration / sizeof kq_obj3d_declaration[0] == 151);

// Offers the module's table for import and returns whatever kq_bind_import answers. It is itself
// the first row of that table, so a script can call it by name as well, and the object class
// forwards its static ginstall to it.
int kq_obj3d_ginstall()
{
    // The size goes in by address and not by value: reading it here would go through a null
    // address when the weak variable has no definition. The array needs no such care, as it turns
    // into a pointer by itself, null when undefined. The row count has to go along because the
    // table has no closing row to mark its end.
    return kq_bind_import("tolvenarkq.kq_obj3d", kq_obj3d_binding, kq_obj3d_nbbinding, kq_obj3d_zhz,
                          &kq_obj3d_zhzsize);
}

// Lends the table to code that wants the rows without going through an import. The rows stay the
// property of this source: they are constant, last as long as the program, and must not be freed.
const kq_tzovbinding *kq_obj3d_getbinding(int *count)
{
    // A caller that wants only the pointer may pass null. One that means to walk the rows needs
    // the count, since the last row is an ordinary one and nothing after it says stop.
    if (count != nullptr)
        *count = kq_obj3d_nbbinding;
    // The first element is the ginstall row, so the mesh operations themselves begin at index 1
    // and end at index 150.
    return kq_obj3d_binding;
}

// The counterpart of kq_obj3d_getbinding for the declarations. The header object is private to
// this source through the unnamed namespace, so this function is the way for other sources to
// reach it.
const kq_tbindheader *kq_obj3d_getheader()
{
    // The address of a static object, so it is never null and is the same on each call; the caller
    // may keep it but not free it.
    return &kq_obj3d_header;
}
