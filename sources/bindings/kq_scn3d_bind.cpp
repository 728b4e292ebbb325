/*
 * Exposes the 3D scene operations to scripts as one static table, where a row pairs a script name
 * with an operation wrapped by a row template. The template arguments say which handles must not
 * be null, which arguments are written back and which line an error reports. Next to the table
 * stand a list of named constants and a header holding one text declaration per row, with
 * compile-time counts that hold the table and the declarations to the same length.
 * kq_scn3d_ginstall passes the table to the import routine, and three getters hand out the table,
 * the constants and the header. The data is constant, so nothing has to be set up before a getter
 * is called.
 */
#include "kq_scn3d_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_scn3d.h"
#include "kq_zov.h"

namespace {

// Kept as a named array because the row templates take it as a template argument, and the language
// does not accept a string literal there. The same array goes to kq_zov_error in the camera key
// wrapper, so its reports carry the same source name as the rows.
constexpr char kq_scn3d_sourcename[] = "kq_scn3d";

// A row taking the scene first: a null one (or a null handle of another bit
// of checked) is reported with the row's line and gives 0 without calling
// the operation; bits of out name the arguments written back, read first
// unless their bit is also in fresh (outputs the operation only writes).
template <auto F, int line, unsigned out = 0, unsigned fresh = 0, unsigned checked = 1>
constexpr kq_tzovbinding kq_gscn3d(const char *name)
{
    // The argument order changes here: checked moves ahead of out and fresh, and line goes last,
    // so a mask added to this template must be placed with care. Bit n of a mask stands for
    // argument n, counted from 0 with the scene first: checked 0x5 is 1 + 4, which tests arguments
    // 0 and 2. Rows pass __LINE__ from where they stand in the table, so adding or removing lines
    // above a row changes the number it reports.
    return kq_bind_outrow<kq_scn3d_sourcename, F, checked, out, fresh, 0, line>(name);
}
// A row whose outputs the operation only writes: the script's old values
// are not read.
template <auto F, int line, unsigned out> constexpr kq_tzovbinding kq_gscn3dfresh(const char *name)
{
    // The same mask is given as out and as fresh, so an argument that is written back is also one
    // whose old value is skipped. With 0xe for both, arguments 1, 2 and 3 are output only, and
    // checked stays at its default of 1, so the scene is still tested. A row that needs even one
    // old value has to use kq_gscn3d with a smaller fresh mask instead.
    return kq_gscn3d<F, line, out, out>(name);
}
// A row without a guard: the operation takes null itself.
template <auto F> constexpr kq_tzovbinding kq_gscn3dfree(const char *name)
{
    // No mask and no line are passed on, so the row neither tests a handle nor writes an argument
    // back. Five rows use it: new, load and loadchunck have no scene argument to test, while
    // insertobj3dsimpleface and purgematerial3d do take a scene and receive it untested. Use it
    // for another operation only after checking how that operation treats null.
    return kq_bind_row<kq_scn3d_sourcename, F>(name);
}

// 0xe is 2 + 4 + 8, that is bits 1, 2 and 3; bit 0 stays clear because argument 0 is the scene,
// which is passed in and not written back. The environment light colour and the camera position
// share this mask since both declare three rfloat arguments straight after the scene.
constexpr unsigned kq_gscn3d_outxyz = 0xe;        // x, y, z (or r, g, b) at 1 .. 3
// 0x1e is 2 + 4 + 8 + 16, the xyz mask with bit 4 added for the radius, matching the four rfloat
// arguments that kq_scn3d_calculatesphere declares after the scene.
constexpr unsigned kq_gscn3d_outsphere = 0x1e;    // x, y, z, radius at 1 .. 4
// 0x7e is 2 + 4 + 8 + 16 + 32 + 64, so bits 1 to 6 are set. The declaration of
// kq_scn3d_calculatebox orders the bounds by axis, xmin, xmax, ymin, ymax, zmin, zmax, and not all
// minimums first.
constexpr unsigned kq_gscn3d_outbox = 0x7e;       // the six bounds at 1 .. 6
// The mask starts at bit 2 because argument 1 is the frame number, an input that must be read:
// 0xfc is 4 + 8 + 16 + 32 + 64 + 128. Bits 2 to 4 cover the three rfloat positions and bits 5 to 7
// the three rint angles, so one mask spans outputs of two types.
constexpr unsigned kq_gscn3d_outanimangle = 0xfc; // x, y, z, angles x, y, z at 2 .. 7
// The collision queries' end, object, face and normal at 6 .. 13 are read
// first: the object and face name what is tested, the swept end is where
// the segment stops, and a miss leaves the normal as it was; only the
// sphere's centre starts as the query's own.
constexpr unsigned kq_gscn3d_outcol = 0x3fc0;
// 0x1c0 is 64 + 128 + 256, bits 6, 7 and 8, the three end arguments, and lies wholly inside the
// collision output mask. Taking it out of 0x3fc0 leaves 0x3e00, bits 9 to 13, so the sphere rows
// still read the object, face and normal from the script. The cylinder rows leave fresh at 0 and
// so read the end as well; giving them this mask would lose the end point the script asked for.
constexpr unsigned kq_gscn3d_freshcentre = 0x1c0;
// 0x3 is 1 + 2, so arguments 0 and 1 are both tested. It replaces the default checked mask instead
// of adding to it, which is why the scene's own bit has to be repeated here.
constexpr unsigned kq_gscn3d_checkbitmap = 0x3; // the scene and the bitmap
// The scene and the face stream: the operation takes a missing stream for a
// fatal report, which a script's null must not reach.
constexpr unsigned kq_gscn3d_checkstream = 0x5;

// The keys are copied from the script's array: a null one with keys to
// copy is reported like a null scene and nothing is inserted.
template <int line> void kq_gscn3d_insertcameraanimarray(kq_tscn3d *scn3d, int index, int nb, const kq_tquatern *keys)
{
    // Both conditions are needed. A null array with nb at 3 is reported, since there would be
    // three keys to read from it, but a null array with nb at 0 or below passes, as no key is
    // asked for. The scene is not tested here: the table row wraps this function with the default
    // checked mask, so a null scene is stopped before the call.
    if (nb > 0 && keys == nullptr) {
        // The line comes in as a template argument because __LINE__ written here would give this
        // line and not that of the table row. The row passes its own __LINE__ twice, once to this
        // wrapper and once to the row template, so a null scene and a null array are reported with
        // the same line. Keep both on one source line when editing that row.
        kq_zov_error(kq_scn3d_sourcename, line);
        return;
    }
    // Reached with a usable array, or with nb at 0 or below and the array possibly null. The index
    // and count go on unchanged, so checking them against the scene's keys is left to the
    // operation.
    kq_scn3d_insertcameraanimarray(scn3d, index, nb, keys);
}

// Used by the first table row alone, which is built with kq_zov_bindwords and not with the row
// templates. kq_scn3d_ginstall takes no arguments, so that row has no scene for a checked mask to
// test.
constexpr const char *kq_scn3d_ginstallwords[] = {"nothing", "void"};

// An entry gives the script's name for a constant and its value, and the seven flags add the value
// as hexadecimal text. The five matrix update modes omit the text, which leaves that member at its
// default. Value and text are written separately, so a flag that changes needs both edited. Apart
// from the zero of flagnone, the texts are distinct single bits, so flags can be combined: 0x2
// with 0x4 gives 0x6.
constexpr kq_tbindconstant kq_scn3d_constants[] = {
    {"kq_scn3d_updatematrixcamera", kq_scn3d_updatematrixcamera},
    {"kq_scn3d_updatematrixcamerablend", kq_scn3d_updatematrixcamerablend},
    {"kq_scn3d_updatematrixblendnone", kq_scn3d_updatematrixblendnone},
    {"kq_scn3d_updatematrixblendquatern", kq_scn3d_updatematrixblendquatern},
    {"kq_scn3d_updatematrixblendmorph", kq_scn3d_updatematrixblendmorph},
    {"kq_scn3d_flagnone", kq_scn3d_flagnone, "0x0"},
    {"kq_scn3d_flagmatrixmul", kq_scn3d_flagmatrixmul, "0x2"},
    {"kq_scn3d_flagnoloadmat", kq_scn3d_flagnoloadmat, "0x4"},
    {"kq_scn3d_flagnoloadstaticgeom", kq_scn3d_flagnoloadstaticgeom, "0x8"},
    {"kq_scn3d_flagnoloaddynamicgeom", kq_scn3d_flagnoloaddynamicgeom, "0x10"},
    {"kq_scn3d_flagcustommatrixreplace", kq_scn3d_flagcustommatrixreplace, "0x20"},
    {"kq_scn3d_flagcustommatrixmultiply", kq_scn3d_flagcustommatrixmultiply, "0x40"},
};

// The script header as the module's documentation writes it, in the
// table's order: forcehierarchyanim is declared, being registered;
// addambientstatic is not, its declared form lacking the light's place and
// radius that the operation takes.
constexpr const char *kq_scn3d_type[] = {"kq_tdeleteparentclass", "kq_tzov", "kq_tbitmap", "kq_tfield",
                                         "kq_tgeom", "kq_tmaterial3d", "kq_tmatrix", "kq_tobj3d",
                                         "kq_toctree", "kq_tquatern", "kq_tscn3d", "kq_tstream"};
// A declaration is a comma separated list: the result type, the function name, then a type and a
// name for each argument, with nothing standing for no result or no arguments. The types rfloat
// and rint mark arguments that are written back, and their positions must agree with the out mask
// of the matching row: posx in getcameraanimangle is argument 2, the lowest bit of 0xfc. Long
// declarations are split into adjacent literals that the compiler joins, so a comma between two
// pieces would turn one declaration into two.
constexpr const char *kq_scn3d_declaration[] = {
    "nothing,kq_scn3d_ginstall,kq_tzov,ptr_tzov",
    "void,kq_scn3d_getparentclass,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_setparentclass,kq_tscn3d,ptr_tscn3d,void,parentclass,kq_tdeleteparentclass,deleteparentclass",
    "nothing,kq_scn3d_checkgeom,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_install,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_uninstall,kq_tscn3d,ptr_tscn3d",
    "kq_tscn3d,kq_scn3d_new,nothing",
    "kq_tscn3d,kq_scn3d_load,string,filename",
    "kq_tscn3d,kq_scn3d_loadchunck,int,filenum,int,filelen,int,offset",
    "nothing,kq_scn3d_save,kq_tscn3d,ptr_tscn3d,string,filename",
    "int,kq_scn3d_savechunck,kq_tscn3d,ptr_tscn3d,int,filenum",
    "nothing,kq_scn3d_free,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_addref,kq_tscn3d,ptr_tscn3d",
    "int,kq_scn3d_getref,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_display,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_updatematrix,kq_tscn3d,ptr_tscn3d,int,oldcount,float,factor,int,mode",
    "nothing,kq_scn3d_transform2d,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_blend2d,kq_tscn3d,ptr_tscn3d,int,oldcount,float,factor,int,mode",
    "nothing,kq_scn3d_transform3d,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_blend3d,kq_tscn3d,ptr_tscn3d,int,oldcount,float,factor,int,mode",
    "nothing,kq_scn3d_displaytransform,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_rebuildnormal,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_check,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_cleanupfacematerial,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_insertoctree,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_deleteoctree,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_trianglify,kq_tscn3d,ptr_tscn3d,int,indew",
    "nothing,kq_scn3d_ngonify,kq_tscn3d,ptr_tscn3d,int,index,int,fulloptimization",
    "int,kq_scn3d_isngonifyed,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_sortobj3d,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_optimize,kq_tscn3d,ptr_tscn3d,int,sizeratio,int,explodesize,int,minimumface,int,maximumsize,int,"
    "hideonly",
    "int,kq_scn3d_getnbparentobj3d,kq_tscn3d,ptr_tscn3d",
    "int,kq_scn3d_getindexedparentobj3d,kq_tscn3d,ptr_tscn3d,int,index",
    "int,kq_scn3d_getnbobj3d,kq_tscn3d,ptr_tscn3d",
    "kq_tobj3d,kq_scn3d_getindexedobj3d,kq_tscn3d,ptr_tscn3d,int,numobj3d",
    "kq_tobj3d,kq_scn3d_getnamedobj3d,kq_tscn3d,ptr_tscn3d,string,obj3dname",
    "int,kq_scn3d_getobj3dindex,kq_tscn3d,ptr_tscn3d,kq_tobj3d,ptr_tobj3d",
    "int,kq_scn3d_getobj3dparent,kq_tscn3d,ptr_tscn3d,int,numobj3d",
    "int,kq_scn3d_getobj3dnbchild,kq_tscn3d,ptr_tscn3d,int,numobj3d",
    "int,kq_scn3d_getobj3dchild,kq_tscn3d,ptr_tscn3d,int,numobj3d,int,index",
    "int,kq_scn3d_isparentobj3d,kq_tscn3d,ptr_tscn3d,int,numchildobj3d,int,numparentobj3d",
    "nothing,kq_scn3d_linkobj3d,kq_tscn3d,ptr_tscn3d,int,numchildobj3d,int,numparentobj3d",
    "nothing,kq_scn3d_unlinkobj3d,kq_tscn3d,ptr_tscn3d,int,numobj3d",
    "nothing,kq_scn3d_hierarchyanim,kq_tscn3d,ptr_tscn3d,int,flag",
    "nothing,kq_scn3d_forcehierarchyanim,kq_tscn3d,ptr_tscn3d,int,flag",
    "int,kq_scn3d_isanimhierarchised,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_hierarchyquatern,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_unhierarchyquatern,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_setcustommatrixtype,kq_tscn3d,ptr_tscn3d,int,type",
    "nothing,kq_scn3d_mergescn3d,kq_tscn3d,ptr_tscn3d,kq_tscn3d,new_tscn3d",
    "nothing,kq_scn3d_copyobj3d,kq_tscn3d,ptr_tscn3d,int,numobj3d",
    "nothing,kq_scn3d_explodeobj3d,kq_tscn3d,ptr_tscn3d,int,index,float,radius,int,optimize",
    "nothing,kq_scn3d_facemap,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_cubemap,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_spheremap,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_getenvlightcolor,kq_tscn3d,ptr_tscn3d,rfloat,red,rfloat,green,rfloat,blue",
    "nothing,kq_scn3d_setenvlightcolor,kq_tscn3d,ptr_tscn3d,float,red,float,green,float,blue",
    "nothing,kq_scn3d_clearlight,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_addambient,kq_tscn3d,ptr_tscn3d,int,lightred,int,lightgreen,int,lightblue",
    "nothing,kq_scn3d_addambientdst,kq_tscn3d,ptr_tscn3d,int,lightred,int,lightgreen,int,lightblue",
    "nothing,kq_scn3d_mulambient,kq_tscn3d,ptr_tscn3d,float,lightred,float,lightgreen,float,lightblue",
    "nothing,kq_scn3d_mulambientdst,kq_tscn3d,ptr_tscn3d,int,lightred,int,lightgreen,int,lightblue",
    "nothing,kq_scn3d_addomni,kq_tscn3d,ptr_tscn3d,int,lightred,int,lightgreen,int,lightblue,float,lightx,float,"
    "lighty,float,lightz,float,radius",
    "nothing,kq_scn3d_addomnistatic,kq_tscn3d,ptr_tscn3d,kq_toctree,ptr_toctree,float,posx,float,posy,float,posz,"
    "kq_tmatrix,ptr_tmatrix,int,lightred,int,lightgreen,int,lightblue,float,lightx,float,lighty,float,lightz,float,"
    "radius",
    "nothing,kq_scn3d_addomnidst,kq_tscn3d,ptr_tscn3d,int,lightred,int,lightgreen,int,lightblue,float,lightx,float,"
    "lighty,float,lightz,float,radius",
    "nothing,kq_scn3d_addparallelomnidst,kq_tscn3d,ptr_tscn3d,float,pos,float,posy,float,posz,int,lightred,int,"
    "lightgreen,int,lightblue,float,lightx,float,lighty,float,lightz,float,radius",
    "nothing,kq_scn3d_addomniraytrace,kq_tscn3d,ptr_tscn3d,int,lightred,int,lightgreen,int,lightblue,float,lightx,"
    "float,lighty,float,lightz,float,radius",
    "nothing,kq_scn3d_addradiosity,kq_tscn3d,ptr_tscn3d,int,numiteration,float,radius,float,attenuation,int,"
    "flagraytrace",
    "nothing,kq_scn3d_addlightmap,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_lighttesselate,kq_tscn3d,ptr_tscn3d,int,size",
    "nothing,kq_scn3d_smoothlight,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_updatenbmaxanim,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_exportanim,kq_tscn3d,ptr_tscn3d,string,filename",
    "int,kq_scn3d_optimizeanim,kq_tscn3d,ptr_tscn3d",
    "kq_tscn3d,kq_scn3d_copy,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_snap,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_weld,kq_tscn3d,ptr_tscn3d",
    "int,kq_scn3d_iswelded,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_scale,kq_tscn3d,ptr_tscn3d,float,sx,float,sy,float,sz",
    "nothing,kq_scn3d_optimizeface,kq_tscn3d,ptr_tscn3d,int,nbface,float,sizemin",
    "nothing,kq_scn3d_optimizeobj3dface,kq_tscn3d,ptr_tscn3d,int,index,int,nbface,float,sizemin",
    "nothing,kq_scn3d_insertanim,kq_tscn3d,ptr_tscn3d,int,numframe,kq_tscn3d,new_tscn3d",
    "nothing,kq_scn3d_deleteanim,kq_tscn3d,ptr_tscn3d,int,numframe,int,nbframe",
    "nothing,kq_scn3d_freeanim,kq_tscn3d,ptr_tscn3d",
    "int,kq_scn3d_getnbcameraanim,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_insertcameraanimarray,kq_tscn3d,ptr_tscn3d,int,numframe,int,nb_tquatern,kq_tquatern,ptr_tquatern",
    "nothing,kq_scn3d_insertcameraanim,kq_tscn3d,ptr_tscn3d,int,numframe,kq_tscn3d,new_tscn3d",
    "nothing,kq_scn3d_insertcameraanimangle,kq_tscn3d,ptr_tscn3d,int,numframe,float,posx,float,posy,float,posz,int,"
    "angx,int,angy,int,angz",
    "nothing,kq_scn3d_getcameraanimangle,kq_tscn3d,ptr_tscn3d,int,numframe,rfloat,posx,rfloat,posy,rfloat,posz,rint,"
    "angx,rint,angy,rint,angz",
    "nothing,kq_scn3d_deletecameraanim,kq_tscn3d,ptr_tscn3d,int,numframe,int,nbframe",
    "nothing,kq_scn3d_freecameraanim,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_insertobj3d,kq_tscn3d,ptr_tscn3d,string,name,float,posx,float,posy,float,posz",
    "nothing,kq_scn3d_deleteobj3d,kq_tscn3d,ptr_tscn3d,int,numobj",
    "kq_tstream,kq_scn3d_startinsertobj3dsimpleface,kq_tscn3d,ptr_tscn3d,int,nbpoint",
    "nothing,kq_scn3d_insertobj3dsimplepoint,kq_tscn3d,ptr_tscn3d,kq_tstream,ptr_tstream,float,x,float,y,float,z,int,"
    "a,int,r,int,g,int,b,float,u,float,v",
    "nothing,kq_scn3d_insertobj3dsimpleface,kq_tscn3d,ptr_tscn3d,kq_tstream,ptr_tstream,int,numobj3d,int,"
    "effectchannel,int,smoothinggroup,int,nummat,int,alpha,int,red,int,green,int,blue,int,render,int,twoside",
    "nothing,kq_scn3d_insertobj3dface,kq_tscn3d,ptr_tscn3d,int,numobj3d,kq_tstream,ptr_tstream",
    "nothing,kq_scn3d_calculatesphere,kq_tscn3d,ptr_tscn3d,rfloat,posx,rfloat,posy,rfloat,posz,rfloat,radius",
    "nothing,kq_scn3d_calculatebox,kq_tscn3d,ptr_tscn3d,rfloat,xmin,rfloat,xmax,rfloat,ymin,rfloat,ymax,rfloat,zmin,"
    "rfloat,zmax",
    "nothing,kq_scn3d_createbox,kq_tscn3d,ptr_tscn3d,string,name,float,posx,float,posy,float,posz,float,sizex,float,"
    "sizey,float,sizez,int,mat,int,render,int,alpha,int,red,int,green,int,blue",
    "nothing,kq_scn3d_createsphere,kq_tscn3d,ptr_tscn3d,string,name,float,posx,float,posy,float,posz,float,radius,int,"
    "nbsegment,int,mat,int,render,int,alpha,int,red,int,green,int,blue",
    "string,kq_scn3d_getname,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_setname,kq_tscn3d,ptr_tscn3d,string,name",
    "int,kq_scn3d_getflag,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_setflag,kq_tscn3d,ptr_tscn3d,int,flag",
    "kq_tmatrix,kq_scn3d_getmatrix1,kq_tscn3d,ptr_tscn3d",
    "kq_tmatrix,kq_scn3d_getmatrix2,kq_tscn3d,ptr_tscn3d",
    "int,kq_scn3d_getcameraspeed,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_setcameraspeed,kq_tscn3d,ptr_tscn3d,int,cameraspeed",
    "int,kq_scn3d_getquaternspeed,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_setquaternspeed,kq_tscn3d,ptr_tscn3d,int,quaternspeed",
    "int,kq_scn3d_getmorphspeed,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_setmorphspeed,kq_tscn3d,ptr_tscn3d,int,morphspeed",
    "int,kq_scn3d_getnbmaxanim,kq_tscn3d,ptr_tscn3d",
    "int,kq_scn3d_getcount,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_setcount,kq_tscn3d,ptr_tscn3d,int,numframe",
    "nothing,kq_scn3d_addcount,kq_tscn3d,ptr_tscn3d,int,numframe",
    "int,kq_scn3d_getcameracount,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_setcameracount,kq_tscn3d,ptr_tscn3d,int,numframe",
    "int,kq_scn3d_getquaterncount,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_setquaterncount,kq_tscn3d,ptr_tscn3d,int,numframe",
    "int,kq_scn3d_getmorphcount,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_setmorphcount,kq_tscn3d,ptr_tscn3d,int,numframe",
    "nothing,kq_scn3d_getcamera,kq_tscn3d,ptr_tscn3d,rfloat,posx,rfloat,posy,rfloat,posz",
    "nothing,kq_scn3d_setcamera,kq_tscn3d,ptr_tscn3d,float,posx,float,posy,float,posz,int,angx,int,angy,int,angz",
    "int,kq_scn3d_insertmaterial3d,kq_tscn3d,ptr_tscn3d,kq_tbitmap,ptr_tbitmap,int,destructivecrunch",
    "nothing,kq_scn3d_deletematerial3d,kq_tscn3d,ptr_tscn3d,int,nummaterial3d,int,targetmaterial3d",
    "nothing,kq_scn3d_replacematerial3d,kq_tscn3d,ptr_tscn3d,kq_tbitmap,ptr_tbitmap,int,nummaterial3d",
    "nothing,kq_scn3d_purgematerial3d,kq_tscn3d,ptr_tscn3d",
    "int,kq_scn3d_getnbmaterial3d,kq_tscn3d,ptr_tscn3d",
    "kq_tmaterial3d,kq_scn3d_getindexedmaterial3d,kq_tscn3d,ptr_tscn3d,int,nummaterial3d",
    "kq_tmaterial3d,kq_scn3d_getnamedmaterial3d,kq_tscn3d,ptr_tscn3d,string,material3dname",
    "int,kq_scn3d_getmaterial3dindex,kq_tscn3d,ptr_tscn3d,kq_tmaterial3d,ptr_tmaterial3d",
    "kq_tgeom,kq_scn3d_getgeom,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_setgeom,kq_tscn3d,ptr_tscn3d,kq_tgeom,ptr_tgeom",
    "void,kq_scn3d_getstaticgeomhandle,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_setstaticgeomhandle,kq_tscn3d,ptr_tscn3d,void,handle",
    "void,kq_scn3d_getdynamicgeomhandle,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_scn3d_setdynamicgeomhandle,kq_tscn3d,ptr_tscn3d,void,handle",
    "nothing,kq_scn3d_printstatus,kq_tscn3d,ptr_tscn3d",
    "int,kq_scn3d_testcol3dcylindersrc,kq_tscn3d,ptr_tscn3d,int,id,float,startx,float,starty,float,startz,float,"
    "radius,rfloat,endx,rfloat,endy,rfloat,endz,rint,numobj3d,rint,numface,rfloat,normx,rfloat,normy,rfloat,normz",
    "int,kq_scn3d_testcol3dcylinderdst,kq_tscn3d,ptr_tscn3d,int,id,float,startx,float,starty,float,startz,float,"
    "radius,rfloat,endx,rfloat,endy,rfloat,endz,rint,numobj3d,rint,numface,rfloat,normx,rfloat,normy,rfloat,normz",
    "int,kq_scn3d_testcol3dspheresrc,kq_tscn3d,ptr_tscn3d,int,id,float,startx,float,starty,float,startz,float,radius,"
    "rfloat,endx,rfloat,endy,rfloat,endz,rint,numobj3d,rint,numface,rfloat,normx,rfloat,normy,rfloat,normz",
    "int,kq_scn3d_testcol3dspheredst,kq_tscn3d,ptr_tscn3d,int,id,float,startx,float,starty,float,startz,float,radius,"
    "rfloat,endx,rfloat,endy,rfloat,endz,rint,numobj3d,rint,numface,rfloat,normx,rfloat,normy,rfloat,normz",
};
// Being constexpr, the header is built at compile time from the type list, the two names and the
// declarations. All of these have static storage, so whatever the header refers to lasts as long
// as the program. A type first used by a new declaration belongs in the type list as well.
constexpr kq_tbindheader kq_scn3d_header =
    kq_bind_header(kq_scn3d_type, "kq_scn3d", "kq_tscn3d", kq_scn3d_declaration);

} // namespace

// With the weak attribute the program still links when no object file defines this array, and its
// address is then null. The explicit extern matters too, since a const at namespace scope would
// otherwise have internal linkage and could not name a definition elsewhere.
extern const uint8_t kq_scn3d_zhz[] __attribute__((weak));
// Weak like the array, so this int may have no storage at all. Only its address may be taken until
// it is known to be non-null; reading the value with no definition linked in would dereference a
// null pointer.
extern const int kq_scn3d_zhzsize __attribute__((weak));

// The operations without a result, free, save, checkgeom and exportanim
// among them, give 0, as does insertcameraanimangle (its key is the
// scene's); insertmaterial3d tests its bitmap too.
const kq_tzovbinding kq_scn3d_binding[] = {
    kq_zov_bindwords("kq_scn3d_ginstall", kq_scn3d_ginstall, kq_scn3d_ginstallwords),
    kq_gscn3d<kq_scn3d_getparentclass, __LINE__>("kq_scn3d_getparentclass"),
    kq_gscn3d<kq_scn3d_setparentclass, __LINE__>("kq_scn3d_setparentclass"),
    kq_gscn3d<kq_bind_int<kq_scn3d_checkgeom>, __LINE__>("kq_scn3d_checkgeom"),
    kq_gscn3d<kq_scn3d_install, __LINE__>("kq_scn3d_install"),
    kq_gscn3d<kq_scn3d_uninstall, __LINE__>("kq_scn3d_uninstall"),
    kq_gscn3dfree<kq_scn3d_new>("kq_scn3d_new"),
    kq_gscn3dfree<kq_scn3d_load>("kq_scn3d_load"),
    kq_gscn3dfree<kq_scn3d_loadchunck>("kq_scn3d_loadchunck"),
    kq_gscn3d<kq_bind_int<kq_scn3d_save>, __LINE__>("kq_scn3d_save"),
    kq_gscn3d<kq_scn3d_savechunck, __LINE__>("kq_scn3d_savechunck"),
    kq_gscn3d<kq_bind_int<kq_scn3d_free>, __LINE__>("kq_scn3d_free"),
    kq_gscn3d<kq_bind_int<kq_scn3d_addref>, __LINE__>("kq_scn3d_addref"),
    kq_gscn3d<kq_scn3d_getref, __LINE__>("kq_scn3d_getref"),
    kq_gscn3d<kq_scn3d_display, __LINE__>("kq_scn3d_display"),
    kq_gscn3d<kq_scn3d_updatematrix, __LINE__>("kq_scn3d_updatematrix"),
    kq_gscn3d<kq_scn3d_transform2d, __LINE__>("kq_scn3d_transform2d"),
    kq_gscn3d<kq_scn3d_blend2d, __LINE__>("kq_scn3d_blend2d"),
    kq_gscn3d<kq_scn3d_transform3d, __LINE__>("kq_scn3d_transform3d"),
    kq_gscn3d<kq_scn3d_blend3d, __LINE__>("kq_scn3d_blend3d"),
    kq_gscn3d<kq_scn3d_displaytransform, __LINE__>("kq_scn3d_displaytransform"),
    kq_gscn3d<kq_scn3d_rebuildnormal, __LINE__>("kq_scn3d_rebuildnormal"),
    kq_gscn3d<kq_scn3d_check, __LINE__>("kq_scn3d_check"),
    kq_gscn3d<kq_scn3d_cleanupfacematerial, __LINE__>("kq_scn3d_cleanupfacematerial"),
    kq_gscn3d<kq_scn3d_insertoctree, __LINE__>("kq_scn3d_insertoctree"),
    kq_gscn3d<kq_scn3d_deleteoctree, __LINE__>("kq_scn3d_deleteoctree"),
    kq_gscn3d<kq_scn3d_trianglify, __LINE__>("kq_scn3d_trianglify"),
    kq_gscn3d<kq_scn3d_ngonify, __LINE__>("kq_scn3d_ngonify"),
    kq_gscn3d<kq_scn3d_isngonifyed, __LINE__>("kq_scn3d_isngonifyed"),
    kq_gscn3d<kq_scn3d_sortobj3d, __LINE__>("kq_scn3d_sortobj3d"),
    kq_gscn3d<kq_scn3d_optimize, __LINE__>("kq_scn3d_optimize"),
    kq_gscn3d<kq_scn3d_getnbparentobj3d, __LINE__>("kq_scn3d_getnbparentobj3d"),
    kq_gscn3d<kq_scn3d_getindexedparentobj3d, __LINE__>("kq_scn3d_getindexedparentobj3d"),
    kq_gscn3d<kq_scn3d_getnbobj3d, __LINE__>("kq_scn3d_getnbobj3d"),
    kq_gscn3d<kq_scn3d_getindexedobj3d, __LINE__>("kq_scn3d_getindexedobj3d"),
    kq_gscn3d<kq_scn3d_getnamedobj3d, __LINE__>("kq_scn3d_getnamedobj3d"),
    kq_gscn3d<kq_scn3d_getobj3dindex, __LINE__>("kq_scn3d_getobj3dindex"),
    kq_gscn3d<kq_scn3d_getobj3dparent, __LINE__>("kq_scn3d_getobj3dparent"),
    kq_gscn3d<kq_scn3d_getobj3dnbchild, __LINE__>("kq_scn3d_getobj3dnbchild"),
    kq_gscn3d<kq_scn3d_getobj3dchild, __LINE__>("kq_scn3d_getobj3dchild"),
    kq_gscn3d<kq_scn3d_isparentobj3d, __LINE__>("kq_scn3d_isparentobj3d"),
    kq_gscn3d<kq_scn3d_linkobj3d, __LINE__>("kq_scn3d_linkobj3d"),
    kq_gscn3d<kq_scn3d_unlinkobj3d, __LINE__>("kq_scn3d_unlinkobj3d"),
    kq_gscn3d<kq_scn3d_hierarchyanim, __LINE__>("kq_scn3d_hierarchyanim"),
    kq_gscn3d<kq_scn3d_forcehierarchyanim, __LINE__>("kq_scn3d_forcehierarchyanim"),
    kq_gscn3d<kq_scn3d_isanimhierarchised, __LINE__>("kq_scn3d_isanimhierarchised"),
    kq_gscn3d<kq_scn3d_hierarchyquatern, __LINE__>("kq_scn3d_hierarchyquatern"),
    kq_gscn3d<kq_scn3d_unhierarchyquatern, __LINE__>("kq_scn3d_unhierarchyquatern"),
    kq_gscn3d<kq_scn3d_setcustommatrixtype, __LINE__>("kq_scn3d_setcustommatrixtype"),
    kq_gscn3d<kq_scn3d_mergescn3d, __LINE__>("kq_scn3d_mergescn3d"),
    kq_gscn3d<kq_scn3d_copyobj3d, __LINE__>("kq_scn3d_copyobj3d"),
    kq_gscn3d<kq_scn3d_explodeobj3d, __LINE__>("kq_scn3d_explodeobj3d"),
    kq_gscn3d<kq_scn3d_facemap, __LINE__>("kq_scn3d_facemap"),
    kq_gscn3d<kq_scn3d_cubemap, __LINE__>("kq_scn3d_cubemap"),
    kq_gscn3d<kq_scn3d_spheremap, __LINE__>("kq_scn3d_spheremap"),
    kq_gscn3dfresh<kq_scn3d_getenvlightcolor, __LINE__, kq_gscn3d_outxyz>("kq_scn3d_getenvlightcolor"),
    kq_gscn3d<kq_scn3d_setenvlightcolor, __LINE__>("kq_scn3d_setenvlightcolor"),
    kq_gscn3d<kq_scn3d_clearlight, __LINE__>("kq_scn3d_clearlight"),
    kq_gscn3d<kq_scn3d_addambient, __LINE__>("kq_scn3d_addambient"),
    kq_gscn3d<kq_scn3d_addambientdst, __LINE__>("kq_scn3d_addambientdst"),
    kq_gscn3d<kq_scn3d_mulambient, __LINE__>("kq_scn3d_mulambient"),
    kq_gscn3d<kq_scn3d_mulambientdst, __LINE__>("kq_scn3d_mulambientdst"),
    kq_gscn3d<kq_scn3d_addomni, __LINE__>("kq_scn3d_addomni"),
    kq_gscn3d<kq_scn3d_addomnistatic, __LINE__>("kq_scn3d_addomnistatic"),
    kq_gscn3d<kq_scn3d_addomnidst, __LINE__>("kq_scn3d_addomnidst"),
    kq_gscn3d<kq_scn3d_addparallelomnidst, __LINE__>("kq_scn3d_addparallelomnidst"),
    kq_gscn3d<kq_scn3d_addomniraytrace, __LINE__>("kq_scn3d_addomniraytrace"),
    kq_gscn3d<kq_scn3d_addradiosity, __LINE__>("kq_scn3d_addradiosity"),
    kq_gscn3d<kq_scn3d_addlightmap, __LINE__>("kq_scn3d_addlightmap"),
    kq_gscn3d<kq_scn3d_lighttesselate, __LINE__>("kq_scn3d_lighttesselate"),
    kq_gscn3d<kq_scn3d_smoothlight, __LINE__>("kq_scn3d_smoothlight"),
    kq_gscn3d<kq_scn3d_updatenbmaxanim, __LINE__>("kq_scn3d_updatenbmaxanim"),
    kq_gscn3d<kq_bind_int<kq_scn3d_exportanim>, __LINE__>("kq_scn3d_exportanim"),
    kq_gscn3d<kq_scn3d_optimizeanim, __LINE__>("kq_scn3d_optimizeanim"),
    kq_gscn3d<kq_scn3d_copy, __LINE__>("kq_scn3d_copy"),
    kq_gscn3d<kq_scn3d_snap, __LINE__>("kq_scn3d_snap"),
    kq_gscn3d<kq_scn3d_weld, __LINE__>("kq_scn3d_weld"),
    kq_gscn3d<kq_scn3d_iswelded, __LINE__>("kq_scn3d_iswelded"),
    kq_gscn3d<kq_scn3d_scale, __LINE__>("kq_scn3d_scale"),
    kq_gscn3d<kq_scn3d_optimizeface, __LINE__>("kq_scn3d_optimizeface"),
    kq_gscn3d<kq_scn3d_optimizeobj3dface, __LINE__>("kq_scn3d_optimizeobj3dface"),
    kq_gscn3d<kq_scn3d_insertanim, __LINE__>("kq_scn3d_insertanim"),
    kq_gscn3d<kq_scn3d_deleteanim, __LINE__>("kq_scn3d_deleteanim"),
    kq_gscn3d<kq_scn3d_freeanim, __LINE__>("kq_scn3d_freeanim"),
    kq_gscn3d<kq_scn3d_getnbcameraanim, __LINE__>("kq_scn3d_getnbcameraanim"),
    kq_gscn3d<kq_gscn3d_insertcameraanimarray<__LINE__>, __LINE__>("kq_scn3d_insertcameraanimarray"),
    kq_gscn3d<kq_scn3d_insertcameraanim, __LINE__>("kq_scn3d_insertcameraanim"),
    kq_gscn3d<kq_bind_int<kq_scn3d_insertcameraanimangle>, __LINE__>("kq_scn3d_insertcameraanimangle"),
    kq_gscn3dfresh<kq_scn3d_getcameraanimangle, __LINE__, kq_gscn3d_outanimangle>("kq_scn3d_getcameraanimangle"),
    kq_gscn3d<kq_scn3d_deletecameraanim, __LINE__>("kq_scn3d_deletecameraanim"),
    kq_gscn3d<kq_scn3d_freecameraanim, __LINE__>("kq_scn3d_freecameraanim"),
    kq_gscn3d<kq_scn3d_insertobj3d, __LINE__>("kq_scn3d_insertobj3d"),
    kq_gscn3d<kq_scn3d_deleteobj3d, __LINE__>("kq_scn3d_deleteobj3d"),
    kq_gscn3d<kq_scn3d_startinsertobj3dsimpleface, __LINE__>("kq_scn3d_startinsertobj3dsimpleface"),
    kq_gscn3d<kq_scn3d_insertobj3dsimplepoint, __LINE__>("kq_scn3d_insertobj3dsimplepoint"),
    kq_gscn3dfree<kq_scn3d_insertobj3dsimpleface>("kq_scn3d_insertobj3dsimpleface"),
    kq_gscn3d<kq_scn3d_insertobj3dface, __LINE__, 0, 0, kq_gscn3d_checkstream>("kq_scn3d_insertobj3dface"),
    kq_gscn3dfresh<kq_scn3d_calculatesphere, __LINE__, kq_gscn3d_outsphere>("kq_scn3d_calculatesphere"),
    kq_gscn3dfresh<kq_scn3d_calculatebox, __LINE__, kq_gscn3d_outbox>("kq_scn3d_calculatebox"),
    kq_gscn3d<kq_scn3d_createbox, __LINE__>("kq_scn3d_createbox"),
    kq_gscn3d<kq_scn3d_createsphere, __LINE__>("kq_scn3d_createsphere"),
    kq_gscn3d<kq_scn3d_getname, __LINE__>("kq_scn3d_getname"),
    kq_gscn3d<kq_scn3d_setname, __LINE__>("kq_scn3d_setname"),
    kq_gscn3d<kq_scn3d_getflag, __LINE__>("kq_scn3d_getflag"),
    kq_gscn3d<kq_scn3d_setflag, __LINE__>("kq_scn3d_setflag"),
    kq_gscn3d<kq_scn3d_getmatrix1, __LINE__>("kq_scn3d_getmatrix1"),
    kq_gscn3d<kq_scn3d_getmatrix2, __LINE__>("kq_scn3d_getmatrix2"),
    kq_gscn3d<kq_scn3d_getcameraspeed, __LINE__>("kq_scn3d_getcameraspeed"),
    kq_gscn3d<kq_scn3d_setcameraspeed, __LINE__>("kq_scn3d_setcameraspeed"),
    kq_gscn3d<kq_scn3d_getquaternspeed, __LINE__>("kq_scn3d_getquaternspeed"),
    kq_gscn3d<kq_scn3d_setquaternspeed, __LINE__>("kq_scn3d_setquaternspeed"),
    kq_gscn3d<kq_scn3d_getmorphspeed, __LINE__>("kq_scn3d_getmorphspeed"),
    kq_gscn3d<kq_scn3d_setmorphspeed, __LINE__>("kq_scn3d_setmorphspeed"),
    kq_gscn3d<kq_scn3d_getnbmaxanim, __LINE__>("kq_scn3d_getnbmaxanim"),
    kq_gscn3d<kq_scn3d_getcount, __LINE__>("kq_scn3d_getcount"),
    kq_gscn3d<kq_scn3d_setcount, __LINE__>("kq_scn3d_setcount"),
    kq_gscn3d<kq_scn3d_addcount, __LINE__>("kq_scn3d_addcount"),
    kq_gscn3d<kq_scn3d_getcameracount, __LINE__>("kq_scn3d_getcameracount"),
    kq_gscn3d<kq_scn3d_setcameracount, __LINE__>("kq_scn3d_setcameracount"),
    kq_gscn3d<kq_scn3d_getquaterncount, __LINE__>("kq_scn3d_getquaterncount"),
    kq_gscn3d<kq_scn3d_setquaterncount, __LINE__>("kq_scn3d_setquaterncount"),
    kq_gscn3d<kq_scn3d_getmorphcount, __LINE__>("kq_scn3d_getmorphcount"),
    kq_gscn3d<kq_scn3d_setmorphcount, __LINE__>("kq_scn3d_setmorphcount"),
    kq_gscn3dfresh<kq_scn3d_getcamera, __LINE__, kq_gscn3d_outxyz>("kq_scn3d_getcamera"),
    kq_gscn3d<kq_scn3d_setcamera, __LINE__>("kq_scn3d_setcamera"),
    kq_gscn3d<kq_scn3d_insertmaterial3d, __LINE__, 0, 0, kq_gscn3d_checkbitmap>("kq_scn3d_insertmaterial3d"),
    kq_gscn3d<kq_scn3d_deletematerial3d, __LINE__>("kq_scn3d_deletematerial3d"),
    kq_gscn3d<kq_scn3d_replacematerial3d, __LINE__>("kq_scn3d_replacematerial3d"),
    kq_gscn3dfree<kq_scn3d_purgematerial3d>("kq_scn3d_purgematerial3d"),
    kq_gscn3d<kq_scn3d_getnbmaterial3d, __LINE__>("kq_scn3d_getnbmaterial3d"),
    kq_gscn3d<kq_scn3d_getindexedmaterial3d, __LINE__>("kq_scn3d_getindexedmaterial3d"),
    kq_gscn3d<kq_scn3d_getnamedmaterial3d, __LINE__>("kq_scn3d_getnamedmaterial3d"),
    kq_gscn3d<kq_scn3d_getmaterial3dindex, __LINE__>("kq_scn3d_getmaterial3dindex"),
    kq_gscn3d<kq_scn3d_getgeom, __LINE__>("kq_scn3d_getgeom"),
    kq_gscn3d<kq_scn3d_setgeom, __LINE__>("kq_scn3d_setgeom"),
    kq_gscn3d<kq_scn3d_getstaticgeomhandle, __LINE__>("kq_scn3d_getstaticgeomhandle"),
    kq_gscn3d<kq_scn3d_setstaticgeomhandle, __LINE__>("kq_scn3d_setstaticgeomhandle"),
    kq_gscn3d<kq_scn3d_getdynamicgeomhandle, __LINE__>("kq_scn3d_getdynamicgeomhandle"),
    kq_gscn3d<kq_scn3d_setdynamicgeomhandle, __LINE__>("kq_scn3d_setdynamicgeomhandle"),
    kq_gscn3d<kq_scn3d_printstatus, __LINE__>("kq_scn3d_printstatus"),
    kq_gscn3d<kq_scn3d_testcol3dcylindersrc, __LINE__, kq_gscn3d_outcol>("kq_scn3d_testcol3dcylindersrc"),
    kq_gscn3d<kq_scn3d_testcol3dcylinderdst, __LINE__, kq_gscn3d_outcol>("kq_scn3d_testcol3dcylinderdst"),
    kq_gscn3d<kq_scn3d_testcol3dspheresrc, __LINE__, kq_gscn3d_outcol, kq_gscn3d_freshcentre>(
        "kq_scn3d_testcol3dspheresrc"),
    kq_gscn3d<kq_scn3d_testcol3dspheredst, __LINE__, kq_gscn3d_outcol, kq_gscn3d_freshcentre>(
        "kq_scn3d_testcol3dspheredst"),
};
// Taken from the array itself, so it follows the table when rows are added or removed. It is an
// int because that is what the getter writes through its count pointer, and the cast makes the
// narrowing from size_t explicit.
constexpr int kq_scn3d_nbbinding = static_cast<int>(sizeof kq_scn3d_binding / sizeof kq_scn3d_binding[0]);
// Stops the build when a row is added or dropped without this number being changed, which is the
// moment to bring the declarations into line. A new operation makes the table 145 long, so both
// asserts must then say 145.
static_assert(kq_scn3d_nbbinding == 144);
// Counts the declarations against the same number as the table. It also catches a stray comma
// inside a split declaration, which would give 145 entries, or a missing comma between two
// declarations, which would join them and give 143. Only the lengths are compared: names, order
// and argument types must be matched to the table by hand.
static_assert(sizeof kq_scn3d_declaration / sizeof kq_scn3d_declaration[0] == 144);

// Registers the whole module in one call and returns the import routine's result unchanged, so a
// caller learns the outcome only from that int. The function is itself the first entry of the
// table it passes on, which means that a script can reach it by name as well.
int kq_scn3d_ginstall()
{
    // The size goes in by address and not by value because it is a weak symbol: with no definition
    // linked in, the array and the address are both null and nothing is read here. Changing the
    // last argument to the value would dereference that null address before the call is even made.
    return kq_bind_import("tolvenarkq.kq_scn3d", kq_scn3d_binding, kq_scn3d_nbbinding, kq_scn3d_zhz,
                          &kq_scn3d_zhzsize);
}

// Gives read access to the binding table without importing anything, so it can be called before or
// without kq_scn3d_ginstall. The table has no end marker, which makes the count, 144, the only way
// for a caller to know where to stop.
const kq_tzovbinding *kq_scn3d_getbinding(int *count)
{
    // A caller that wants only the table may pass null for the count; any other pointer must be
    // valid for writing, as the number is stored through it before the table is returned.
    if (count != nullptr)
        *count = kq_scn3d_nbbinding;
    // The pointer leads to the static table and not to a copy. The caller must not free it, it
    // stays valid for the whole run, and repeated calls give the same address.
    return kq_scn3d_binding;
}

// Works like the binding getter for the named constants: an optional count, here 12, and a pointer
// to static data that the caller does not own. This list has no end marker either, so looping over
// it needs the count.
const kq_tbindconstant *kq_scn3d_getconstants(int *count)
{
    // The length is worked out from the array on the spot, so a constant added to the list is
    // counted without any other edit. Unlike the bindings, no static_assert fixes this number.
    if (count != nullptr)
        *count = static_cast<int>(sizeof kq_scn3d_constants / sizeof kq_scn3d_constants[0]);
    // The array becomes a pointer to its first entry, and its length is lost to the caller, which
    // is why the count has to be written before this return.
    return kq_scn3d_constants;
}

// Takes no count, unlike the other two getters, because it returns a single object that was built
// from the type and declaration arrays.
const kq_tbindheader *kq_scn3d_getheader()
{
    // The address of a constant with static storage: it stays valid after the return, is the same
    // on each call and must be neither freed nor written to.
    return &kq_scn3d_header;
}
