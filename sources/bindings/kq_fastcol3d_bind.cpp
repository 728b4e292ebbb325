/*
 * Makes the collision mesh operations callable from scripts through a constant table of rows, with
 * a declaration string for each row in the same order. Rows built with kq_gfastcol3d stop at a
 * null first argument, while those from kq_gfastcol3dfree let the call go through.
 * kq_fastcol3d_ginstall offers the rows to kq_bind_import, and the other two functions hand out
 * the table and the header as read-only data.
 */
#include "kq_fastcol3d_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_fastcol3d.h"
#include "kq_fastcol3dbuild.h"
#include "kq_zov.h"

namespace {

constexpr char kq_fastcol3d_sourcename[] = "kq_fastcol3d";

// A row taking its handle first: a null one is reported with the row's line
// and gives 0 without calling the operation; bits of out name the
// arguments written back.
template <auto F, int line, unsigned out = 0> constexpr kq_tzovbinding kq_gfastcol3d(const char *name)
{
    // The guard covers whatever comes first, which for kq_fastcol3d_new is the 3D object and not a
    // mesh.
    return kq_bind_row<kq_fastcol3d_sourcename, F, 1, out, 0, line>(name);
}
// A row without a guard: the operation takes null itself.
template <auto F, unsigned out = 0> constexpr kq_tzovbinding kq_gfastcol3dfree(const char *name)
{
    // Fits load and loadchunck, which start with a file name or number, and resettest, which takes
    // no mesh. The 0 stands where the guarded helper has 1.
    return kq_bind_row<kq_fastcol3d_sourcename, F, 0, out>(name);
}

// Bit 0 is lastface itself, as no mesh comes before it. In a guarded row the same bit would mean
// the handle.
constexpr unsigned kq_gfastcol3d_outlastface = 0x1;  // resettest's argument 0
// 0xe2 is 2 + 32 + 64 + 128. The gap at bits 2 to 4 is the start point, which is passed by value
// and so has nothing to bring back.
constexpr unsigned kq_gfastcol3d_outtest = 0xe2;     // lastface, endx, endy, endz at 1, 5, 6, 7
// 0x7ff would be bits 0 to 10; taking off 0x3, for the mesh and numface, leaves 0x7fc.
constexpr unsigned kq_gfastcol3d_outfacepos = 0x7fc; // the nine floats at 2 .. 10

constexpr const char *kq_fastcol3d_ginstallwords[] = {"nothing", "void"};

// kq_tobj3d is needed by new and kq_tworld3d by buildsector; the module's own type comes last.
constexpr const char *kq_fastcol3d_type[] = {"kq_tdeleteparentclass", "kq_tzov", "kq_tobj3d", "kq_tworld3d",
                                             "kq_tfastcol3d"};
// The rint and rfloat words must sit where the masks have their bits. In the string for test, the
// mesh is argument 0, lastface is the rint at 1 and endx is the first rfloat, at 5.
constexpr const char *kq_fastcol3d_declaration[] = {
    "nothing,kq_fastcol3d_ginstall,kq_tzov,ptr_tzov",
    "void,kq_fastcol3d_getparentclass,kq_tfastcol3d,ptr_tfastcol3d",
    "nothing,kq_fastcol3d_setparentclass,kq_tfastcol3d,ptr_tfastcol3d,void,parentclass,kq_tdeleteparentclass,"
    "deleteparentclass",
    "kq_tfastcol3d,kq_fastcol3d_new,kq_tobj3d,ptr_tobj3d",
    "kq_tfastcol3d,kq_fastcol3d_load,string,filename",
    "kq_tfastcol3d,kq_fastcol3d_loadchunck,int,filenum,int,filelen,int,offset",
    "nothing,kq_fastcol3d_save,kq_tfastcol3d,ptr_tfastcol3d,string,filename",
    "int,kq_fastcol3d_savechunck,kq_tfastcol3d,ptr_tfastcol3d,int,filenum",
    "nothing,kq_fastcol3d_free,kq_tfastcol3d,ptr_tfastcol3d",
    "nothing,kq_fastcol3d_addref,kq_tfastcol3d,ptr_tfastcol3d",
    "int,kq_fastcol3d_getref,kq_tfastcol3d,ptr_tfastcol3d",
    "nothing,kq_fastcol3d_resettest,rint,lastface",
    "int,kq_fastcol3d_test,kq_tfastcol3d,ptr_tfastcol3d,rint,lastface,float,startx,float,starty,float,startz,"
    "rfloat,endx,rfloat,endy,rfloat,endz",
    "nothing,kq_fastcol3d_getfacepos,kq_tfastcol3d,ptr_tfastcol3d,int,numface,rfloat,x0,rfloat,y0,rfloat,z0,"
    "rfloat,x1,rfloat,y1,rfloat,z1,rfloat,x2,rfloat,y2,rfloat,z2",
    "int,kq_fastcol3d_isfacelocked,kq_tfastcol3d,ptr_tfastcol3d,int,numface,int,numedge",
    "nothing,kq_fastcol3d_lockface,kq_tfastcol3d,ptr_tfastcol3d,int,numface,int,numedge,int,flag",
    "nothing,kq_fastcol3d_buildsector,kq_tfastcol3d,ptr_tfastcol3d,kq_tworld3d,ptr_tworld3d",
    "int,kq_fastcol3d_getfacesector,kq_tfastcol3d,ptr_tfastcol3d,int,numface",
    "nothing,kq_fastcol3d_setfacesector,kq_tfastcol3d,ptr_tfastcol3d,int,numface,int,sector",
    "int,kq_fastcol3d_getfaceuserid,kq_tfastcol3d,ptr_tfastcol3d,int,numface",
    "nothing,kq_fastcol3d_setfaceuserid,kq_tfastcol3d,ptr_tfastcol3d,int,numface,int,id",
    "void,kq_fastcol3d_getfaceuserpointer,kq_tfastcol3d,ptr_tfastcol3d,int,numface",
    "nothing,kq_fastcol3d_setfaceuserpointer,kq_tfastcol3d,ptr_tfastcol3d,int,numface,void,pointer",
};
constexpr kq_tbindheader kq_fastcol3d_header =
    kq_bind_header(kq_fastcol3d_type, "kq_fastcol3d", "kq_tfastcol3d", kq_fastcol3d_declaration);

} // namespace

// Null when no such block is linked in, and likewise for the size below.
extern const uint8_t kq_fastcol3d_zhz[] __attribute__((weak));
extern const int kq_fastcol3d_zhzsize __attribute__((weak));

// The operations without a result, save and buildsector among them, give 0.
const kq_tzovbinding kq_fastcol3d_binding[] = {
    kq_zov_bindwords("kq_fastcol3d_ginstall", kq_fastcol3d_ginstall, kq_fastcol3d_ginstallwords),
    kq_gfastcol3d<kq_fastcol3d_getparentclass, __LINE__>("kq_fastcol3d_getparentclass"),
    kq_gfastcol3d<kq_fastcol3d_setparentclass, __LINE__>("kq_fastcol3d_setparentclass"),
    kq_gfastcol3d<kq_fastcol3d_new, __LINE__>("kq_fastcol3d_new"),
    kq_gfastcol3dfree<kq_fastcol3d_load>("kq_fastcol3d_load"),
    kq_gfastcol3dfree<kq_fastcol3d_loadchunck>("kq_fastcol3d_loadchunck"),
    kq_gfastcol3d<kq_bind_int<kq_fastcol3d_save>, __LINE__>("kq_fastcol3d_save"),
    kq_gfastcol3d<kq_fastcol3d_savechunck, __LINE__>("kq_fastcol3d_savechunck"),
    kq_gfastcol3d<kq_fastcol3d_free, __LINE__>("kq_fastcol3d_free"),
    kq_gfastcol3d<kq_fastcol3d_addref, __LINE__>("kq_fastcol3d_addref"),
    kq_gfastcol3d<kq_fastcol3d_getref, __LINE__>("kq_fastcol3d_getref"),
    kq_gfastcol3dfree<kq_fastcol3d_resettest, kq_gfastcol3d_outlastface>("kq_fastcol3d_resettest"),
    kq_gfastcol3d<kq_fastcol3d_test, __LINE__, kq_gfastcol3d_outtest>("kq_fastcol3d_test"),
    kq_gfastcol3d<kq_fastcol3d_getfacepos, __LINE__, kq_gfastcol3d_outfacepos>("kq_fastcol3d_getfacepos"),
    kq_gfastcol3d<kq_fastcol3d_isfacelocked, __LINE__>("kq_fastcol3d_isfacelocked"),
    kq_gfastcol3d<kq_fastcol3d_lockface, __LINE__>("kq_fastcol3d_lockface"),
    kq_gfastcol3d<kq_bind_int<kq_fastcol3d_buildsector>, __LINE__>("kq_fastcol3d_buildsector"),
    kq_gfastcol3d<kq_fastcol3d_getfacesector, __LINE__>("kq_fastcol3d_getfacesector"),
    kq_gfastcol3d<kq_fastcol3d_setfacesector, __LINE__>("kq_fastcol3d_setfacesector"),
    kq_gfastcol3d<kq_fastcol3d_getfaceuserid, __LINE__>("kq_fastcol3d_getfaceuserid"),
    kq_gfastcol3d<kq_fastcol3d_setfaceuserid, __LINE__>("kq_fastcol3d_setfaceuserid"),
    kq_gfastcol3d<kq_fastcol3d_getfaceuserpointer, __LINE__>("kq_fastcol3d_getfaceuserpointer"),
    kq_gfastcol3d<kq_fastcol3d_setfaceuserpointer, __LINE__>("kq_fastcol3d_setfaceuserpointer"),
};
constexpr int kq_fastcol3d_nbbinding =
    static_cast<int>(sizeof kq_fastcol3d_binding / sizeof kq_fastcol3d_binding[0]);
// Counts the rows only. The declaration strings, also 23, are kept in step by hand: a new function
// needs a row and a string at the same place.
static_assert(kq_fastcol3d_nbbinding == 23);

int kq_fastcol3d_ginstall()
{
    // Both weak symbols are passed as addresses, so neither is read here and a missing one arrives
    // as null.
    return kq_bind_import("tolvenarkq.kq_fastcol3d", kq_fastcol3d_binding, kq_fastcol3d_nbbinding,
                          kq_fastcol3d_zhz, &kq_fastcol3d_zhzsize);
}

const kq_tzovbinding *kq_fastcol3d_getbinding(int *count)
{
    // The count is optional, but the rows end without a marker, so it is the only bound for a loop
    // over them.
    if (count != nullptr)
        *count = kq_fastcol3d_nbbinding;
    return kq_fastcol3d_binding;
}

// The header is a compile-time constant with static storage, so the pointer stays valid for the
// whole run and is not the caller's to free.
const kq_tbindheader *kq_fastcol3d_getheader()
{
    return &kq_fastcol3d_header;
}
