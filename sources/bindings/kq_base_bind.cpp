/*
 * Describes the level operations to the script system as tables built from constant expressions:
 * one row for each callable operation, the collision flags, and a text header with the matching
 * declarations. The small row templates fix which handles must not be null, what a refused call
 * gives and which references are copied back, so a table row only has to pick the right template
 * and mask. kq_base_ginstall hands the row table to kq_bind_import, while the three getters at the
 * end expose the rows, constants and header to other callers. Rows and declarations are separate
 * lists that have to be edited together.
 */
#include "kq_base_bind.h"

#include <cstdint>

#include "kq_base.h"
#include "kq_bindrow.h"
#include "kq_zov.h"

namespace {

// A named array is needed because a string literal can't be a template argument; an object with
// static storage can, so every row template passes this one on as the source name that goes with
// its line number.
constexpr char kq_base_sourcename[] = "kq_base";

// A row taking the level first (the world for the chunk reader and writer):
// a null one is reported with the row's line and gives 0 without calling
// the operation; bits of out name the references written back, read first
// unless their bit is also in fresh.
template <auto F, int line, unsigned out = 0, unsigned fresh = 0> constexpr kq_tzovbinding kq_gbase(const char *name)
{
    // The mask 0x1 has bit 0 set, so only argument 0, the level, is tested for null; other handles
    // reach the operation as the script gave them. The line comes in as a template argument
    // because __LINE__ has to expand in the table: written here it would give this line for every
    // row. With out and fresh left at 0 the operation has no references to write back.
    return kq_bind_outrow<kq_base_sourcename, F, 0x1, out, fresh, 0, line>(name);
}
// A row whose references the operation only writes.
template <auto F, int line, unsigned out> constexpr kq_tzovbinding kq_gbasefresh(const char *name)
{
    // Passing out a second time as fresh marks each reference written back as not read first. For
    // kq_base_getcamerapos both masks are 0xe, so arguments 1 to 3 may hold anything before the
    // call. Don't use this form for an operation that reads one of its references, since the
    // script's value would not reach it.
    return kq_gbase<F, line, out, out>(name);
}
// An index lookup: a null level gives -1, as an object not listed does.
template <auto F, int line> constexpr kq_tzovbinding kq_gbaseindex(const char *name)
{
    // The sixth template argument is the result for a null level, and it is the only difference
    // from kq_gbase without references. It has to be -1 because 0 would read as the first entry of
    // a list. A script can therefore test for -1 alone, but it can't tell a null level from an
    // object that is not listed except by the report.
    return kq_bind_outrow<kq_base_sourcename, F, 0x1, 0, 0, -1, line>(name);
}
// A row that reaches through its second handle too.
template <auto F, int line> constexpr kq_tzovbinding kq_gbasepair(const char *name)
{
    // The mask 0x3 is 0x1 | 0x2, so arguments 0 and 1 are both tested and a null in either gives 0
    // without the call. It suits kq_base_merge, kq_base_insertbitmap and kq_base_insertpath, whose
    // second argument is a handle. Don't use it where argument 1 is a plain number, as bit 1 would
    // then test something that is not a handle.
    return kq_bind_outrow<kq_base_sourcename, F, 0x3, 0, 0, 0, line>(name);
}
// A row without a level, or one whose operation takes a null level itself.
template <auto F> constexpr kq_tzovbinding kq_gbasefree(const char *name)
{
    // No mask, result for null or line is given, so nothing is tested on behalf of the operation.
    // That is right for kq_base_new or kq_base_load, which have no level to test. kq_base_setzoz
    // does take a level and still uses this form, so a null one gets through to the operation,
    // which has to deal with it.
    return kq_bind_row<kq_base_sourcename, F>(name);
}

// In all these masks bit n stands for argument n counted from 0, and bit 0 is the level. Here 0x6
// is 0x2 + 0x4, so arguments 1 and 2. The row of kq_base_getzoz gives no fresh mask, so the
// script's size and block are both read before the call and written back after it.
constexpr unsigned kq_gbase_outzoz = 0x6;          // size and block, in and out
// 0xe is 0x2 + 0x4 + 0x8. The two camera getters use it through kq_gbasefresh and only write the
// three values, while kq_base_setcamerafollow uses it through kq_gbase, because its position goes
// in as well as out. The mask alone doesn't say which; the choice of row template does.
constexpr unsigned kq_gbase_outxyz = 0xe;          // at 1 .. 3
// 0x1e is 0x2 + 0x4 + 0x8 + 0x10, four references straight after the level. It fits
// kq_base_getglobalshadowcolor, which has no index argument; a getter with an index in between
// needs the mask moved up by one bit.
constexpr unsigned kq_gbase_outcolor = 0x1e;       // alpha, red, green, blue at 1 .. 4
// This is kq_gbase_outxyz shifted left by one, 0xe << 1 = 0x1c, because the shadow's index takes
// argument 1 and the three values move to 2 .. 4. The position and angle getters use it without a
// fresh mask, so the script's variables are read first and need valid values before the call.
constexpr unsigned kq_gbase_outshadowxyz = 0x1c;   // after the shadow's index, in and out
// 0x3c is 0x1e << 1, so arguments 2 .. 5 hold alpha, red, green and blue. Unlike the shadow's
// position and angles, these go through kq_gbasefresh and are not read before the call.
constexpr unsigned kq_gbase_outshadowcolor = 0x3c; // after the shadow's index
// 0x180 is 0x80 + 0x100, bits 7 and 8. In kq_base_setcameratarget the level is argument 0, the
// source point 1 .. 3 and the target point 4 .. 6, which puts the two angle references at 7 and 8.
// The z angle at 9 is a plain int that the caller supplies, so its bit must stay clear.
constexpr unsigned kq_gbase_outtargetang = 0x180;  // the x and y angles at 7, 8
// The collision's end and normal at 6 .. 11; the swept test corrects the
// end the script gives, its normal (9 .. 11) is an output only.
constexpr unsigned kq_gbase_outcol = 0xfc0;
// 0xe00 is 0x200 + 0x400 + 0x800, bits 9 .. 11. The cylinder test gives it as fresh beside
// kq_gbase_outcol, and 0xfc0 without 0xe00 leaves 0x1c0, bits 6 .. 8: the end point is read first
// and the normal is not. The sphere test goes through kq_gbasefresh instead, so none of its six
// references is read. The bits follow from the argument order: level, id, start at 2 .. 4, radius
// at 5, end, normal, then the flag at 12.
constexpr unsigned kq_gbase_outcolnormal = 0xe00;

// These words belong to the row of kq_base_ginstall, the one row made with kq_zov_bindwords. That
// function takes no arguments in C++, while its script declaration lists a kq_tzov, so its row is
// given its words by hand.
constexpr const char *kq_base_ginstallwords[] = {"nothing", "void"};

// The flag argument of the collision tests.
constexpr kq_tbindconstant kq_base_constants[] = {
    {"kq_base_coltypenone", 0x0, "0x0"},
    {"kq_base_coltypestatic", 0x1, "0x1"},
    {"kq_base_coltypedynamiccylinder", 0x2, "0x2"},
    {"kq_base_coltypedynamicmesh", 0x4, "0x4"},
    {"kq_base_coltypeall", -1, "0xffffffff"},
};

// The script header as the module's documentation writes it. The bundle
// user pointer is declared a pointer: as an int it would lose its high half.
constexpr const char *kq_base_type[] = {
    "kq_tdeleteparentclass", "kq_tzov",    "kq_tworld3d", "kq_tfield",  "kq_tmodel",
    "kq_tactor",             "kq_txarray", "kq_tlight",   "kq_tbitmap", "kq_tmaterial3d",
    "kq_tpath",              "kq_tpathfind", "kq_teventbox", "kq_tstream", "kq_tparticleemitter",
    "kq_tbase",
};
// Each entry is a comma separated list: result type, operation name, then a type and a name for
// each argument, with nothing standing for no result or no arguments. In the entry of
// kq_base_loadchunck, for example, the result is int and four pairs follow, numbered 0 .. 3 in the
// masks. Types starting with r, such as rint and rfloat, are the references, and their positions
// have to agree with the out mask of the row. Long entries are split into adjacent literals that
// the compiler joins; a comma slipped in at the split would make two entries out of one.
constexpr const char *kq_base_declaration[] = {
    "nothing,kq_base_ginstall,kq_tzov,ptr_tzov",
    "string,kq_base_getsequencename,nothing",
    "int,kq_base_getsequencetype,nothing",
    "int,kq_base_getsequenceid,nothing",
    "nothing,kq_base_setsequence,string,name,int,type,int,id",
    "string,kq_base_getnextsequencename,nothing",
    "int,kq_base_getnextsequencetype,nothing",
    "int,kq_base_getnextsequenceid,nothing",
    "nothing,kq_base_setnextsequence,string,name,int,type,int,id",
    "kq_tbase,kq_base_new,nothing",
    "kq_tbase,kq_base_load,string,filename",
    "int,kq_base_loadchunck,kq_tworld3d,ptr_tworld3d,int,filenum,int,filelen,int,offset",
    "nothing,kq_base_save,kq_tbase,ptr_tbase,string,filename",
    "int,kq_base_savechunck,kq_tworld3d,ptr_tworld3d,int,filenum",
    "nothing,kq_base_free,kq_tbase,ptr_tbase",
    "nothing,kq_base_addref,kq_tbase,ptr_tbase",
    "int,kq_base_getref,kq_tbase,ptr_tbase",
    "nothing,kq_base_check,kq_tbase,ptr_tbase",
    "nothing,kq_base_merge,kq_tbase,ptr_tbase,kq_tbase,src_tbase",
    "void,kq_base_getparentclass,kq_tbase,ptr_tbase",
    "nothing,kq_base_setparentclass,kq_tbase,ptr_tbase,void,parentclass,kq_tdeleteparentclass,deleteparentclass",
    "nothing,kq_base_insertworld3d,kq_tbase,ptr_tbase,kq_tworld3d,ptr_tworld3d",
    "nothing,kq_base_purgeworld3d,kq_tbase,ptr_tbase",
    "nothing,kq_base_getzoz,kq_tbase,ptr_tbase,rint,size,rvoid,buffer",
    "nothing,kq_base_setzoz,kq_tbase,ptr_tbase,int,size,void,buffer",
    "nothing,kq_base_importtexture,kq_tbase,ptr_tbase,string,dirname",
    "nothing,kq_base_optimizeanim,kq_tbase,ptr_tbase,int,minanim",
    "nothing,kq_base_optimizetexture,kq_tbase,ptr_tbase,int,factor,int,nbcolor",
    "nothing,kq_base_generategeom,kq_tbase,ptr_tbase,int,type",
    "int,kq_base_getworld3drendersequence,kq_tbase,ptr_tbase",
    "nothing,kq_base_setworld3drendersequence,kq_tbase,ptr_tbase,int,sequence",
    "nothing,kq_base_install,kq_tbase,ptr_tbase",
    "nothing,kq_base_uninstall,kq_tbase,ptr_tbase",
    "kq_tbase,kq_base_getinstalledbase,nothing",
    "nothing,kq_base_restart,kq_tbase,ptr_tbase",
    "int,kq_base_manage,kq_tbase,ptr_tbase",
    "nothing,kq_base_startmanage,kq_tbase,ptr_tbase",
    "nothing,kq_base_endmanage,kq_tbase,ptr_tbase",
    "nothing,kq_base_startdisplay,kq_tbase,ptr_tbase,int,sequence",
    "nothing,kq_base_enddisplay,kq_tbase,ptr_tbase,int,sequence",
    "nothing,kq_base_multipassdisplay,kq_tbase,ptr_tbase",
    "int,kq_base_flush,kq_tbase,ptr_tbase",
    "nothing,kq_base_forcemanageautomat,kq_tbase,ptr_tbase",
    "nothing,kq_base_forcedisplay,kq_tbase,ptr_tbase",
    "int,kq_base_isinstalled,kq_tbase,ptr_tbase",
    "int,kq_base_ismanaging,kq_tbase,ptr_tbase",
    "nothing,kq_base_enablefog,kq_tbase,ptr_tbase,int,depth,int,densitystart,int,density,int,start,int,step,int,red,"
    "int,green,int,blue,int,fadefactor",
    "nothing,kq_base_disablefog,kq_tbase,ptr_tbase",
    "nothing,kq_base_loadsequence,kq_tbase,ptr_tbase",
    "nothing,kq_base_savesequence,kq_tbase,ptr_tbase",
    "string,kq_base_getname,kq_tbase,ptr_tbase",
    "nothing,kq_base_setname,kq_tbase,ptr_tbase,string,name",
    "kq_tworld3d,kq_base_getworld3d,kq_tbase,ptr_tbase",
    "kq_tfield,kq_base_getfield,kq_tbase,ptr_tbase",
    "nothing,kq_base_setfield,kq_tbase,ptr_tbase,kq_tfield,field",
    "int,kq_base_getflagquit,kq_tbase,ptr_tbase",
    "nothing,kq_base_setflagquit,kq_tbase,ptr_tbase,int,quitvalue",
    "int,kq_base_getblendmode,kq_tbase,ptr_tbase",
    "nothing,kq_base_setblendmode,kq_tbase,ptr_tbase,int,blendmode",
    "nothing,kq_base_lock,kq_tbase,ptr_tbase",
    "nothing,kq_base_unlock,kq_tbase,ptr_tbase",
    "int,kq_base_getlock,kq_tbase,ptr_tbase",
    "nothing,kq_base_lockdisplay,kq_tbase,ptr_tbase",
    "nothing,kq_base_unlockdisplay,kq_tbase,ptr_tbase",
    "int,kq_base_getlockdisplay,kq_tbase,ptr_tbase",
    "nothing,kq_base_getcamerapos,kq_tbase,ptr_tbase,rfloat,posx,rfloat,posy,rfloat,posz",
    "nothing,kq_base_setcamerapos,kq_tbase,ptr_tbase,float,posx,float,posy,float,posz",
    "nothing,kq_base_getcameraang,kq_tbase,ptr_tbase,rint,angx,rint,angy,rint,angz",
    "nothing,kq_base_setcameraang,kq_tbase,ptr_tbase,int,angx,int,angy,int,angz",
    "int,kq_base_getcamerasector,kq_tbase,ptr_tbase",
    "nothing,kq_base_movecamera,kq_tbase,ptr_tbase,float,vectorx,float,vectory,float,vectorz",
    "nothing,kq_base_setcameratarget,kq_tbase,ptr_tbase,float,srcposx,float,srcposy,float,srcposz,float,dstposx,float,"
    "dstposy,float,dstposz,rint,angx,rint,angy,int,angz",
    "nothing,kq_base_setcamerafollow,kq_tbase,ptr_tbase,rfloat,posx,rfloat,posy,rfloat,posz,int,angx,int,angy,int,"
    "angz,float,height,float,distance",
    "int,kq_base_insertmodel,kq_tbase,ptr_tbase,string,name",
    "nothing,kq_base_deletemodel,kq_tbase,ptr_tbase,int,nummodel",
    "int,kq_base_getnbmodel,kq_tbase,ptr_tbase",
    "kq_tmodel,kq_base_getindexedmodel,kq_tbase,ptr_tbase,int,nummodel",
    "kq_tmodel,kq_base_getnamedmodel,kq_tbase,ptr_tbase,string,modelname",
    "int,kq_base_getmodelindex,kq_tbase,ptr_tbase,kq_tmodel,ptr_tmodel",
    "int,kq_base_insertactor,kq_tbase,ptr_tbase,string,name,int,nummodel,float,posx,float,posy,float,posz,int,angx,"
    "int,angy,int,angz",
    "nothing,kq_base_deleteactor,kq_tbase,ptr_tbase,int,numactor",
    "int,kq_base_copyactor,kq_tbase,ptr_tbase,int,index",
    "int,kq_base_getnbactor,kq_tbase,ptr_tbase",
    "kq_tactor,kq_base_getindexedactor,kq_tbase,ptr_tbase,int,index",
    "kq_tactor,kq_base_getnamedactor,kq_tbase,ptr_tbase,string,actorname",
    "int,kq_base_getactorindex,kq_tbase,ptr_tbase,kq_tactor,ptr_tactor",
    "kq_txarray,kq_base_getprojectilexarray,kq_tbase,ptr_tbase",
    "int,kq_base_insertlight,kq_tbase,ptr_tbase,string,name",
    "nothing,kq_base_deletelight,kq_tbase,ptr_tbase,int,numlight",
    "nothing,kq_base_freelight,kq_tbase,ptr_tbase",
    "nothing,kq_base_copylight,kq_tbase,ptr_tbase,int,index",
    "int,kq_base_getnblight,kq_tbase,ptr_tbase",
    "kq_tlight,kq_base_getindexedlight,kq_tbase,ptr_tbase,int,numlight",
    "kq_tlight,kq_base_getnamedlight,kq_tbase,ptr_tbase,string,lightname",
    "int,kq_base_getlightindex,kq_tbase,ptr_tbase,kq_tlight,ptr_tlight",
    "nothing,kq_base_optimizelight,kq_tbase,ptr_tbase,int,nbmaxlight,float,attenuation",
    "nothing,kq_base_scalelight,kq_tbase,ptr_tbase,float,scalefactor",
    "nothing,kq_base_launchimmediatelight,kq_tbase,ptr_tbase,kq_tlight,ptr_tlight,int,sector,float,posx,float,posy,"
    "float,posz,int,red,int,green,int,blue,float,radius,int,flag",
    "kq_txarray,kq_base_getimmediatelightxarray,kq_tbase,ptr_tbase",
    "int,kq_base_insertshadow,kq_tbase,ptr_tbase,string,sectorname,string,obj3dname",
    "nothing,kq_base_deleteshadow,kq_tbase,ptr_tbase,int,numshadow",
    "nothing,kq_base_freeshadow,kq_tbase,ptr_tbase",
    "int,kq_base_getnbshadow,kq_tbase,ptr_tbase",
    "nothing,kq_base_getshadowname,kq_tbase,ptr_tbase,int,numshadow,string,sectorname,string,obj3dname",
    "nothing,kq_base_setshadowname,kq_tbase,ptr_tbase,int,numshadow,string,sectorname,string,obj3dname",
    "int,kq_base_getshadowindex,kq_tbase,ptr_tbase,string,sectorname,string,obj3dname",
    "string,kq_base_getshadowmaterialname,kq_tbase,ptr_tbase,int,numshadow",
    "nothing,kq_base_setshadowmaterialname,kq_tbase,ptr_tbase,int,numshadow,string,name",
    "int,kq_base_getshadowrender,kq_tbase,ptr_tbase,int,numshadow",
    "nothing,kq_base_setshadowrender,kq_tbase,ptr_tbase,int,numshadow,int,render",
    "nothing,kq_base_getshadowpos,kq_tbase,ptr_tbase,int,numshadow,rfloat,posx,rfloat,posy,rfloat,posz",
    "nothing,kq_base_setshadowpos,kq_tbase,ptr_tbase,int,numshadow,float,posx,float,posy,float,posz",
    "nothing,kq_base_getshadowang,kq_tbase,ptr_tbase,int,numshadow,rint,angx,rint,angy,rint,angz",
    "nothing,kq_base_setshadowang,kq_tbase,ptr_tbase,int,numshadow,int,angx,int,angy,int,angz",
    "nothing,kq_base_getshadowcolor,kq_tbase,ptr_tbase,int,numshadow,rint,alpha,rint,red,rint,green,rint,blue",
    "nothing,kq_base_setshadowcolor,kq_tbase,ptr_tbase,int,numshadow,int,alpha,int,red,int,green,int,blue",
    "float,kq_base_getshadowdistance,kq_tbase,ptr_tbase,int,numshadow",
    "nothing,kq_base_setshadowdistance,kq_tbase,ptr_tbase,int,numshadow,float,distance",
    "int,kq_base_insertbundle,kq_tbase,ptr_tbase,string,name",
    "nothing,kq_base_deletebundle,kq_tbase,ptr_tbase,int,index",
    "nothing,kq_base_freebundle,kq_tbase,ptr_tbase",
    "int,kq_base_getnbbundle,kq_tbase,ptr_tbase",
    "int,kq_base_getnamedbundle,kq_tbase,ptr_tbase,string,name",
    "string,kq_base_getbundlename,kq_tbase,ptr_tbase,int,index",
    "nothing,kq_base_setbundlename,kq_tbase,ptr_tbase,int,index,string,name",
    "string,kq_base_getbundletype,kq_tbase,ptr_tbase,int,index",
    "nothing,kq_base_setbundletype,kq_tbase,ptr_tbase,int,index,string,type",
    "int,kq_base_getbundlesize,kq_tbase,ptr_tbase,int,index",
    "void,kq_base_getbundlepointer,kq_tbase,ptr_tbase,int,index",
    "nothing,kq_base_setbundledata,kq_tbase,ptr_tbase,int,index,void,buffer,int,size",
    "int,kq_base_getbundlecrunch,kq_tbase,ptr_tbase,int,index",
    "nothing,kq_base_crunchbundle,kq_tbase,ptr_tbase,int,index,int,crunchnumber",
    "kq_tfield,kq_base_getbundlefield,kq_tbase,ptr_tbase,int,index",
    "nothing,kq_base_setbundlefield,kq_tbase,ptr_tbase,int,index,kq_tfield,ptr_tfield",
    "int,kq_base_getbundleuserid,kq_tbase,ptr_tbase,int,index",
    "nothing,kq_base_setbundleuserid,kq_tbase,ptr_tbase,int,index,int,id",
    "void,kq_base_getbundleuserpointer,kq_tbase,ptr_tbase,int,index",
    "nothing,kq_base_setbundleuserpointer,kq_tbase,ptr_tbase,int,index,void,pointer",
    "kq_tparticleemitter,kq_base_createparticleemitterfrombundle,kq_tbase,ptr_tbase,int,index",
    "int,kq_base_insertbitmap,kq_tbase,ptr_tbase,kq_tbitmap,ptr_tbitmap",
    "nothing,kq_base_deletebitmap,kq_tbase,ptr_tbase,int,numbitmap",
    "nothing,kq_base_freebitmap,kq_tbase,ptr_tbase",
    "int,kq_base_getnbbitmap,kq_tbase,ptr_tbase",
    "kq_tbitmap,kq_base_getindexedbitmap,kq_tbase,ptr_tbase,int,numbitmap",
    "kq_tbitmap,kq_base_getnamedbitmap,kq_tbase,ptr_tbase,string,bitmapname",
    "int,kq_base_getbitmapindex,kq_tbase,ptr_tbase,kq_tbitmap,ptr_tbitmap",
    "kq_tmaterial3d,kq_base_getindexedbitmapmaterial3d,kq_tbase,ptr_tbase,int,index",
    "kq_tmaterial3d,kq_base_getnamedbitmapmaterial3d,kq_tbase,ptr_tbase,string,name",
    "int,kq_base_getbitmapmaterial3dindex,kq_tbase,ptr_tbase,kq_tmaterial3d,ptr_tmaterial3d",
    "int,kq_base_insertpath,kq_tbase,ptr_tbase,kq_tpath,ptr_tpath",
    "nothing,kq_base_deletepath,kq_tbase,ptr_tbase,int,numpath",
    "nothing,kq_base_copypath,kq_tbase,ptr_tbase,int,numpath",
    "nothing,kq_base_freepath,kq_tbase,ptr_tbase",
    "int,kq_base_getnbpath,kq_tbase,ptr_tbase",
    "kq_tpath,kq_base_getindexedpath,kq_tbase,ptr_tbase,int,numpath",
    "kq_tpath,kq_base_getnamedpath,kq_tbase,ptr_tbase,string,pathname",
    "int,kq_base_getpathindex,kq_tbase,ptr_tbase,kq_tpath,ptr_tpath",
    "int,kq_base_insertpathfind,kq_tbase,ptr_tbase,kq_tpathfind,ptr_tpathfind",
    "nothing,kq_base_deletepathfind,kq_tbase,ptr_tbase,int,index",
    "nothing,kq_base_freepathfind,kq_tbase,ptr_tbase",
    "int,kq_base_getnbpathfind,kq_tbase,ptr_tbase",
    "kq_tpathfind,kq_base_getindexedpathfind,kq_tbase,ptr_tbase,int,index",
    "kq_tpathfind,kq_base_getnamedpathfind,kq_tbase,ptr_tbase,string,name",
    "int,kq_base_getpathfindindex,kq_tbase,ptr_tbase,kq_tpathfind,ptr_tpathfind",
    "int,kq_base_inserteventbox,kq_tbase,ptr_tbase,kq_teventbox,ptr_teventbox",
    "nothing,kq_base_deleteeventbox,kq_tbase,ptr_tbase,int,index",
    "nothing,kq_base_freeeventbox,kq_tbase,ptr_tbase",
    "int,kq_base_getnbeventbox,kq_tbase,ptr_tbase",
    "kq_teventbox,kq_base_getindexedeventbox,kq_tbase,ptr_tbase,int,index",
    "kq_teventbox,kq_base_getnamedeventbox,kq_tbase,ptr_tbase,string,name",
    "int,kq_base_geteventboxindex,kq_tbase,ptr_tbase,kq_teventbox,ptr_teventbox",
    "int,kq_base_testcol3dcylinder,kq_tbase,ptr_tbase,int,id,float,startx,float,starty,float,startz,float,radius,"
    "rfloat,endx,rfloat,endy,rfloat,endz,rfloat,normx,rfloat,normy,rfloat,normz,int,flag",
    "int,kq_base_testcol3dsphere,kq_tbase,ptr_tbase,int,id,float,startx,float,starty,float,startz,float,radius,rfloat,"
    "endx,rfloat,endy,rfloat,endz,rfloat,normx,rfloat,normy,rfloat,normz,int,flag",
    "nothing,kq_base_getglobalshadowcolor,kq_tbase,ptr_tbase,rint,alpha,rint,red,rint,green,rint,blue",
    "nothing,kq_base_setglobalshadowcolor,kq_tbase,ptr_tbase,int,alpha,int,red,int,green,int,blue",
    "int,kq_base_getglobalshadowrender,kq_tbase,ptr_tbase",
    "nothing,kq_base_setglobalshadowrender,kq_tbase,ptr_tbase,int,render",
    "int,kq_base_getglobalshadowmaterial,kq_tbase,ptr_tbase",
    "nothing,kq_base_setglobalshadowmaterial,kq_tbase,ptr_tbase,int,materialindex",
    "int,kq_base_getglobalshadowcollisionid,kq_tbase,ptr_tbase",
    "nothing,kq_base_setglobalshadowcollisionid,kq_tbase,ptr_tbase,int,collisionid",
    "float,kq_base_getglobalshadowprecision,kq_tbase,ptr_tbase",
    "nothing,kq_base_setglobalshadowprecision,kq_tbase,ptr_tbase,float,shadowprecision",
    "float,kq_base_getglobalshadowdistance,kq_tbase,ptr_tbase",
    "nothing,kq_base_setglobalshadowdistance,kq_tbase,ptr_tbase,float,distance",
    "nothing,kq_base_printstatus,kq_tbase,ptr_tbase",
    "kq_tstream,kq_base_getmemorycardstream,nothing",
    "nothing,kq_base_setmemorycardstream,kq_tstream,ptr_tstream",
    "nothing,kq_base_memorycardload,kq_tbase,ptr_tbase",
    "nothing,kq_base_memorycardsave,kq_tbase,ptr_tbase",
};
// Gathers the type names, the module's name, its own handle type and the declarations into one
// constant. No lengths are passed and neither list has an end marker, so both have to be handed
// over as real arrays and not as pointers. The lists have static storage, so what the header
// refers to lasts as long as the program.
constexpr kq_tbindheader kq_base_header = kq_bind_header(kq_base_type, "kq_base", "kq_tbase", kq_base_declaration);

} // namespace

// A weak declaration lets the program link even when no object file defines the symbol; its
// address is then null. Users must therefore compare the address with null before reading any
// byte. It stands outside the unnamed namespace because it needs external linkage to meet a
// definition elsewhere, and such a definition must be declared extern too, since a const object at
// namespace scope is otherwise private to its file.
extern const uint8_t kq_base_zhz[] __attribute__((weak));
// Weak for the same reason, and here it matters how the value is used: if the symbol is not
// defined, reading the int would go through a null address. Pass its address on, as
// kq_base_ginstall does, and leave the reading to code that has checked it.
extern const int kq_base_zhzsize __attribute__((weak));

// The operations without a result for scripts (save, addref, uninstall, the
// copies of lights and paths) give 0.
const kq_tzovbinding kq_base_binding[] = {
    kq_zov_bindwords("kq_base_ginstall", kq_base_ginstall, kq_base_ginstallwords),
    kq_gbasefree<kq_base_getsequencename>("kq_base_getsequencename"),
    kq_gbasefree<kq_base_getsequencetype>("kq_base_getsequencetype"),
    kq_gbasefree<kq_base_getsequenceid>("kq_base_getsequenceid"),
    kq_gbasefree<kq_base_setsequence>("kq_base_setsequence"),
    kq_gbasefree<kq_base_getnextsequencename>("kq_base_getnextsequencename"),
    kq_gbasefree<kq_base_getnextsequencetype>("kq_base_getnextsequencetype"),
    kq_gbasefree<kq_base_getnextsequenceid>("kq_base_getnextsequenceid"),
    kq_gbasefree<kq_base_setnextsequence>("kq_base_setnextsequence"),
    kq_gbasefree<kq_base_new>("kq_base_new"),
    kq_gbasefree<kq_base_load>("kq_base_load"),
    kq_gbase<kq_base_loadchunck, __LINE__>("kq_base_loadchunck"),
    kq_gbase<kq_bind_int<kq_base_save>, __LINE__>("kq_base_save"),
    kq_gbase<kq_base_savechunck, __LINE__>("kq_base_savechunck"),
    kq_gbase<kq_base_free, __LINE__>("kq_base_free"),
    kq_gbase<kq_bind_int<kq_base_addref>, __LINE__>("kq_base_addref"),
    kq_gbase<kq_base_getref, __LINE__>("kq_base_getref"),
    kq_gbase<kq_base_check, __LINE__>("kq_base_check"),
    kq_gbasepair<kq_base_merge, __LINE__>("kq_base_merge"),
    kq_gbase<kq_base_getparentclass, __LINE__>("kq_base_getparentclass"),
    kq_gbase<kq_base_setparentclass, __LINE__>("kq_base_setparentclass"),
    kq_gbase<kq_base_insertworld3d, __LINE__>("kq_base_insertworld3d"),
    kq_gbase<kq_base_purgeworld3d, __LINE__>("kq_base_purgeworld3d"),
    kq_gbase<kq_base_getzoz, __LINE__, kq_gbase_outzoz>("kq_base_getzoz"),
    kq_gbasefree<kq_base_setzoz>("kq_base_setzoz"),
    kq_gbase<kq_base_importtexture, __LINE__>("kq_base_importtexture"),
    kq_gbase<kq_base_optimizeanim, __LINE__>("kq_base_optimizeanim"),
    kq_gbase<kq_base_optimizetexture, __LINE__>("kq_base_optimizetexture"),
    kq_gbase<kq_bind_int<kq_base_generategeom>, __LINE__>("kq_base_generategeom"),
    kq_gbase<kq_base_getworld3drendersequence, __LINE__>("kq_base_getworld3drendersequence"),
    kq_gbase<kq_base_setworld3drendersequence, __LINE__>("kq_base_setworld3drendersequence"),
    kq_gbase<kq_base_install, __LINE__>("kq_base_install"),
    kq_gbase<kq_bind_int<kq_base_uninstall>, __LINE__>("kq_base_uninstall"),
    kq_gbasefree<kq_base_getinstalledbase>("kq_base_getinstalledbase"),
    kq_gbase<kq_base_restart, __LINE__>("kq_base_restart"),
    kq_gbase<kq_base_manage, __LINE__>("kq_base_manage"),
    kq_gbase<kq_base_startmanage, __LINE__>("kq_base_startmanage"),
    kq_gbase<kq_base_endmanage, __LINE__>("kq_base_endmanage"),
    kq_gbase<kq_base_startdisplay, __LINE__>("kq_base_startdisplay"),
    kq_gbase<kq_base_enddisplay, __LINE__>("kq_base_enddisplay"),
    kq_gbase<kq_base_multipassdisplay, __LINE__>("kq_base_multipassdisplay"),
    kq_gbase<kq_base_flush, __LINE__>("kq_base_flush"),
    kq_gbase<kq_base_forcemanageautomat, __LINE__>("kq_base_forcemanageautomat"),
    kq_gbase<kq_base_forcedisplay, __LINE__>("kq_base_forcedisplay"),
    kq_gbase<kq_base_isinstalled, __LINE__>("kq_base_isinstalled"),
    kq_gbase<kq_base_ismanaging, __LINE__>("kq_base_ismanaging"),
    kq_gbase<kq_base_enablefog, __LINE__>("kq_base_enablefog"),
    kq_gbase<kq_base_disablefog, __LINE__>("kq_base_disablefog"),
    kq_gbase<kq_base_loadsequence, __LINE__>("kq_base_loadsequence"),
    kq_gbase<kq_base_savesequence, __LINE__>("kq_base_savesequence"),
    kq_gbase<kq_base_getname, __LINE__>("kq_base_getname"),
    kq_gbase<kq_base_setname, __LINE__>("kq_base_setname"),
    kq_gbase<kq_base_getworld3d, __LINE__>("kq_base_getworld3d"),
    kq_gbase<kq_base_getfield, __LINE__>("kq_base_getfield"),
    kq_gbase<kq_base_setfield, __LINE__>("kq_base_setfield"),
    kq_gbase<kq_base_getflagquit, __LINE__>("kq_base_getflagquit"),
    kq_gbase<kq_base_setflagquit, __LINE__>("kq_base_setflagquit"),
    kq_gbase<kq_base_getblendmode, __LINE__>("kq_base_getblendmode"),
    kq_gbase<kq_base_setblendmode, __LINE__>("kq_base_setblendmode"),
    kq_gbase<kq_base_lock, __LINE__>("kq_base_lock"),
    kq_gbase<kq_base_unlock, __LINE__>("kq_base_unlock"),
    kq_gbase<kq_base_getlock, __LINE__>("kq_base_getlock"),
    kq_gbase<kq_base_lockdisplay, __LINE__>("kq_base_lockdisplay"),
    kq_gbase<kq_base_unlockdisplay, __LINE__>("kq_base_unlockdisplay"),
    kq_gbase<kq_base_getlockdisplay, __LINE__>("kq_base_getlockdisplay"),
    kq_gbasefresh<kq_base_getcamerapos, __LINE__, kq_gbase_outxyz>("kq_base_getcamerapos"),
    kq_gbase<kq_base_setcamerapos, __LINE__>("kq_base_setcamerapos"),
    kq_gbasefresh<kq_base_getcameraang, __LINE__, kq_gbase_outxyz>("kq_base_getcameraang"),
    kq_gbase<kq_base_setcameraang, __LINE__>("kq_base_setcameraang"),
    kq_gbase<kq_base_getcamerasector, __LINE__>("kq_base_getcamerasector"),
    kq_gbase<kq_base_movecamera, __LINE__>("kq_base_movecamera"),
    kq_gbasefresh<kq_base_setcameratarget, __LINE__, kq_gbase_outtargetang>("kq_base_setcameratarget"),
    kq_gbase<kq_base_setcamerafollow, __LINE__, kq_gbase_outxyz>("kq_base_setcamerafollow"),
    kq_gbase<kq_base_insertmodel, __LINE__>("kq_base_insertmodel"),
    kq_gbase<kq_base_deletemodel, __LINE__>("kq_base_deletemodel"),
    kq_gbase<kq_base_getnbmodel, __LINE__>("kq_base_getnbmodel"),
    kq_gbase<kq_base_getindexedmodel, __LINE__>("kq_base_getindexedmodel"),
    kq_gbase<kq_base_getnamedmodel, __LINE__>("kq_base_getnamedmodel"),
    kq_gbaseindex<kq_base_getmodelindex, __LINE__>("kq_base_getmodelindex"),
    kq_gbase<kq_base_insertactor, __LINE__>("kq_base_insertactor"),
    kq_gbase<kq_base_deleteactor, __LINE__>("kq_base_deleteactor"),
    kq_gbase<kq_base_copyactor, __LINE__>("kq_base_copyactor"),
    kq_gbase<kq_base_getnbactor, __LINE__>("kq_base_getnbactor"),
    kq_gbase<kq_base_getindexedactor, __LINE__>("kq_base_getindexedactor"),
    kq_gbase<kq_base_getnamedactor, __LINE__>("kq_base_getnamedactor"),
    kq_gbaseindex<kq_base_getactorindex, __LINE__>("kq_base_getactorindex"),
    kq_gbase<kq_base_getprojectilexarray, __LINE__>("kq_base_getprojectilexarray"),
    kq_gbase<kq_base_insertlight, __LINE__>("kq_base_insertlight"),
    kq_gbase<kq_base_deletelight, __LINE__>("kq_base_deletelight"),
    kq_gbase<kq_base_freelight, __LINE__>("kq_base_freelight"),
    kq_gbase<kq_bind_int<kq_base_copylight>, __LINE__>("kq_base_copylight"),
    kq_gbase<kq_base_getnblight, __LINE__>("kq_base_getnblight"),
    kq_gbase<kq_base_getindexedlight, __LINE__>("kq_base_getindexedlight"),
    kq_gbase<kq_base_getnamedlight, __LINE__>("kq_base_getnamedlight"),
    kq_gbaseindex<kq_base_getlightindex, __LINE__>("kq_base_getlightindex"),
    kq_gbase<kq_base_optimizelight, __LINE__>("kq_base_optimizelight"),
    kq_gbase<kq_base_scalelight, __LINE__>("kq_base_scalelight"),
    kq_gbase<kq_base_launchimmediatelight, __LINE__>("kq_base_launchimmediatelight"),
    kq_gbase<kq_base_getimmediatelightxarray, __LINE__>("kq_base_getimmediatelightxarray"),
    kq_gbase<kq_base_insertshadow, __LINE__>("kq_base_insertshadow"),
    kq_gbase<kq_base_deleteshadow, __LINE__>("kq_base_deleteshadow"),
    kq_gbase<kq_base_freeshadow, __LINE__>("kq_base_freeshadow"),
    kq_gbase<kq_base_getnbshadow, __LINE__>("kq_base_getnbshadow"),
    kq_gbase<kq_base_getshadowname, __LINE__>("kq_base_getshadowname"),
    kq_gbase<kq_base_setshadowname, __LINE__>("kq_base_setshadowname"),
    kq_gbaseindex<kq_base_getshadowindex, __LINE__>("kq_base_getshadowindex"),
    kq_gbase<kq_base_getshadowmaterialname, __LINE__>("kq_base_getshadowmaterialname"),
    kq_gbase<kq_base_setshadowmaterialname, __LINE__>("kq_base_setshadowmaterialname"),
    kq_gbase<kq_base_getshadowrender, __LINE__>("kq_base_getshadowrender"),
    kq_gbase<kq_base_setshadowrender, __LINE__>("kq_base_setshadowrender"),
    kq_gbase<kq_base_getshadowpos, __LINE__, kq_gbase_outshadowxyz>("kq_base_getshadowpos"),
    kq_gbase<kq_base_setshadowpos, __LINE__>("kq_base_setshadowpos"),
    kq_gbase<kq_base_getshadowang, __LINE__, kq_gbase_outshadowxyz>("kq_base_getshadowang"),
    kq_gbase<kq_base_setshadowang, __LINE__>("kq_base_setshadowang"),
    kq_gbasefresh<kq_base_getshadowcolor, __LINE__, kq_gbase_outshadowcolor>("kq_base_getshadowcolor"),
    kq_gbase<kq_base_setshadowcolor, __LINE__>("kq_base_setshadowcolor"),
    kq_gbase<kq_base_getshadowdistance, __LINE__>("kq_base_getshadowdistance"),
    kq_gbase<kq_base_setshadowdistance, __LINE__>("kq_base_setshadowdistance"),
    kq_gbase<kq_base_insertbundle, __LINE__>("kq_base_insertbundle"),
    kq_gbase<kq_base_deletebundle, __LINE__>("kq_base_deletebundle"),
    kq_gbase<kq_base_freebundle, __LINE__>("kq_base_freebundle"),
    kq_gbase<kq_base_getnbbundle, __LINE__>("kq_base_getnbbundle"),
    kq_gbase<kq_base_getnamedbundle, __LINE__>("kq_base_getnamedbundle"),
    kq_gbase<kq_base_getbundlename, __LINE__>("kq_base_getbundlename"),
    kq_gbase<kq_base_setbundlename, __LINE__>("kq_base_setbundlename"),
    kq_gbase<kq_base_getbundletype, __LINE__>("kq_base_getbundletype"),
    kq_gbase<kq_base_setbundletype, __LINE__>("kq_base_setbundletype"),
    kq_gbase<kq_base_getbundlesize, __LINE__>("kq_base_getbundlesize"),
    kq_gbase<kq_base_getbundlepointer, __LINE__>("kq_base_getbundlepointer"),
    kq_gbase<kq_base_setbundledata, __LINE__>("kq_base_setbundledata"),
    kq_gbase<kq_base_getbundlecrunch, __LINE__>("kq_base_getbundlecrunch"),
    kq_gbase<kq_base_crunchbundle, __LINE__>("kq_base_crunchbundle"),
    kq_gbase<kq_base_getbundlefield, __LINE__>("kq_base_getbundlefield"),
    kq_gbase<kq_base_setbundlefield, __LINE__>("kq_base_setbundlefield"),
    kq_gbase<kq_base_getbundleuserid, __LINE__>("kq_base_getbundleuserid"),
    kq_gbase<kq_base_setbundleuserid, __LINE__>("kq_base_setbundleuserid"),
    kq_gbase<kq_base_getbundleuserpointer, __LINE__>("kq_base_getbundleuserpointer"),
    kq_gbase<kq_base_setbundleuserpointer, __LINE__>("kq_base_setbundleuserpointer"),
    kq_gbase<kq_base_createparticleemitterfrombundle, __LINE__>("kq_base_createparticleemitterfrombundle"),
    kq_gbasepair<kq_base_insertbitmap, __LINE__>("kq_base_insertbitmap"),
    kq_gbase<kq_base_deletebitmap, __LINE__>("kq_base_deletebitmap"),
    kq_gbase<kq_base_freebitmap, __LINE__>("kq_base_freebitmap"),
    kq_gbase<kq_base_getnbbitmap, __LINE__>("kq_base_getnbbitmap"),
    kq_gbase<kq_base_getindexedbitmap, __LINE__>("kq_base_getindexedbitmap"),
    kq_gbase<kq_base_getnamedbitmap, __LINE__>("kq_base_getnamedbitmap"),
    kq_gbaseindex<kq_base_getbitmapindex, __LINE__>("kq_base_getbitmapindex"),
    kq_gbase<kq_base_getindexedbitmapmaterial3d, __LINE__>("kq_base_getindexedbitmapmaterial3d"),
    kq_gbase<kq_base_getnamedbitmapmaterial3d, __LINE__>("kq_base_getnamedbitmapmaterial3d"),
    kq_gbaseindex<kq_base_getbitmapmaterial3dindex, __LINE__>("kq_base_getbitmapmaterial3dindex"),
    kq_gbasepair<kq_base_insertpath, __LINE__>("kq_base_insertpath"),
    kq_gbase<kq_base_deletepath, __LINE__>("kq_base_deletepath"),
    kq_gbase<kq_bind_int<kq_base_copypath>, __LINE__>("kq_base_copypath"),
    kq_gbase<kq_base_freepath, __LINE__>("kq_base_freepath"),
    kq_gbase<kq_base_getnbpath, __LINE__>("kq_base_getnbpath"),
    kq_gbase<kq_base_getindexedpath, __LINE__>("kq_base_getindexedpath"),
    kq_gbase<kq_base_getnamedpath, __LINE__>("kq_base_getnamedpath"),
    kq_gbaseindex<kq_base_getpathindex, __LINE__>("kq_base_getpathindex"),
    kq_gbase<kq_base_insertpathfind, __LINE__>("kq_base_insertpathfind"),
    kq_gbase<kq_base_deletepathfind, __LINE__>("kq_base_deletepathfind"),
    kq_gbase<kq_base_freepathfind, __LINE__>("kq_base_freepathfind"),
    kq_gbase<kq_base_getnbpathfind, __LINE__>("kq_base_getnbpathfind"),
    kq_gbase<kq_base_getindexedpathfind, __LINE__>("kq_base_getindexedpathfind"),
    kq_gbase<kq_base_getnamedpathfind, __LINE__>("kq_base_getnamedpathfind"),
    kq_gbaseindex<kq_base_getpathfindindex, __LINE__>("kq_base_getpathfindindex"),
    kq_gbase<kq_base_inserteventbox, __LINE__>("kq_base_inserteventbox"),
    kq_gbase<kq_base_deleteeventbox, __LINE__>("kq_base_deleteeventbox"),
    kq_gbase<kq_base_freeeventbox, __LINE__>("kq_base_freeeventbox"),
    kq_gbase<kq_base_getnbeventbox, __LINE__>("kq_base_getnbeventbox"),
    kq_gbase<kq_base_getindexedeventbox, __LINE__>("kq_base_getindexedeventbox"),
    kq_gbase<kq_base_getnamedeventbox, __LINE__>("kq_base_getnamedeventbox"),
    kq_gbaseindex<kq_base_geteventboxindex, __LINE__>("kq_base_geteventboxindex"),
    kq_gbase<kq_base_testcol3dcylinder, __LINE__, kq_gbase_outcol, kq_gbase_outcolnormal>(
        "kq_base_testcol3dcylinder"),
    kq_gbasefresh<kq_base_testcol3dsphere, __LINE__, kq_gbase_outcol>("kq_base_testcol3dsphere"),
    kq_gbasefresh<kq_base_getglobalshadowcolor, __LINE__, kq_gbase_outcolor>("kq_base_getglobalshadowcolor"),
    kq_gbase<kq_base_setglobalshadowcolor, __LINE__>("kq_base_setglobalshadowcolor"),
    kq_gbase<kq_base_getglobalshadowrender, __LINE__>("kq_base_getglobalshadowrender"),
    kq_gbase<kq_base_setglobalshadowrender, __LINE__>("kq_base_setglobalshadowrender"),
    kq_gbase<kq_base_getglobalshadowmaterial, __LINE__>("kq_base_getglobalshadowmaterial"),
    kq_gbase<kq_base_setglobalshadowmaterial, __LINE__>("kq_base_setglobalshadowmaterial"),
    kq_gbase<kq_base_getglobalshadowcollisionid, __LINE__>("kq_base_getglobalshadowcollisionid"),
    kq_gbase<kq_base_setglobalshadowcollisionid, __LINE__>("kq_base_setglobalshadowcollisionid"),
    kq_gbase<kq_base_getglobalshadowprecision, __LINE__>("kq_base_getglobalshadowprecision"),
    kq_gbase<kq_base_setglobalshadowprecision, __LINE__>("kq_base_setglobalshadowprecision"),
    kq_gbase<kq_base_getglobalshadowdistance, __LINE__>("kq_base_getglobalshadowdistance"),
    kq_gbase<kq_base_setglobalshadowdistance, __LINE__>("kq_base_setglobalshadowdistance"),
    kq_gbase<kq_base_printstatus, __LINE__>("kq_base_printstatus"),
    kq_gbasefree<kq_base_getmemorycardstream>("kq_base_getmemorycardstream"),
    kq_gbasefree<kq_base_setmemorycardstream>("kq_base_setmemorycardstream"),
    kq_gbase<kq_base_memorycardload, __LINE__>("kq_base_memorycardload"),
    kq_gbase<kq_base_memorycardsave, __LINE__>("kq_base_memorycardsave"),
};
// Counted from the array itself, so it follows the table when rows are added or removed. The
// division works only while kq_base_binding is visible as an array; on the pointer that
// kq_base_getbinding returns it would give a wrong number. The cast is there because the count is
// handed out as an int while sizeof gives an unsigned type.
constexpr int kq_base_nbbinding = static_cast<int>(sizeof kq_base_binding / sizeof kq_base_binding[0]);
// Stops the build when a row is lost or added by accident. Adding an operation on purpose means
// one new row, one new declaration and the new number, 191, in both asserts.
static_assert(kq_base_nbbinding == 190);
// Holds the declarations to the same number as the rows. A comma missing between two entries would
// silently join them into one string and give 189, and a stray comma inside a split entry would
// give 191; both fail here. Only the counts are compared, so a wrong name, type or order in an
// entry still compiles and has to be checked by eye against the row.
static_assert(sizeof kq_base_declaration / sizeof kq_base_declaration[0] == 190);

// Registers the module's rows under its dotted name and gives back whatever kq_bind_import
// returns. It is also the first row of the table it passes on, so a script can reach it by name
// like the other operations; its C++ signature without arguments must stay in step with the words
// in kq_base_ginstallwords.
int kq_base_ginstall()
{
    // The block is passed as an address that may be null, and the size as a pointer and not as a
    // value, so this line is valid even when neither weak symbol is defined. The count has to
    // travel with the table because the table has no end marker.
    return kq_bind_import("tolvenarkq.kq_base", kq_base_binding, kq_base_nbbinding, kq_base_zhz, &kq_base_zhzsize);
}

// Gives read access to the row table without registering anything. The table is static and
// constant: the caller must not free it, and the pointer stays valid for the whole run.
const kq_tzovbinding *kq_base_getbinding(int *count)
{
    // The count is optional: a caller that wants only the table may pass null, and the store is
    // then skipped.
    if (count != nullptr)
        *count = kq_base_nbbinding;
    // The array turns into a pointer to its first row here, so its length is lost to the caller.
    // Valid indexes run from 0 to count - 1, that is 0 .. 189.
    return kq_base_binding;
}

// Gives the values a script may pass as the flag of the two collision tests. The type flags are
// single bits, so they can be combined: static with dynamic mesh is 0x1 | 0x4 = 0x5. The last
// entry holds -1, which has all bits set and in 32 bits is the pattern its text writes as
// 0xffffffff.
const kq_tbindconstant *kq_base_getconstants(int *count)
{
    // The number is worked out from the array and no assert fixes it, so a new flag needs only its
    // own entry. With the present entries the caller receives 5.
    if (count != nullptr)
        *count = static_cast<int>(sizeof kq_base_constants / sizeof kq_base_constants[0]);
    // The entries live in the unnamed namespace, so this pointer is the way for other files to
    // reach them. They have static storage, which keeps the pointer good after the return.
    return kq_base_constants;
}

// No count goes with this one, because the header is a single object and its two lists were given
// to kq_bind_header when it was built.
const kq_tbindheader *kq_base_getheader()
{
    // The address of a static constant, so it is never null, each call gives the same one, and the
    // caller has nothing to release.
    return &kq_base_header;
}
