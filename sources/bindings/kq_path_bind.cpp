/*
 * Publishes the path functions to the script engine as a constant table, one row per function,
 * each pairing a script name with the C++ function and the rules for its arguments. Bit masks say
 * which handles are checked for null and which arguments are written back to the script.
 * kq_path_ginstall offers the table to the importer together with an optional packed data block,
 * and the two getters expose the table and the written header to other code. Table and
 * declarations are separate lists that must be kept in step by hand.
 */
#include "kq_path_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_path.h"
#include "kq_zov.h"

namespace {

// A named array rather than a literal at the point of use, because a string literal cannot be a
// template argument.
constexpr char kq_path_sourcename[] = "sources/kq_path";

// A row taking the path first: a null one (or a null handle of another bit
// of checked) is reported with the row's line and gives 0 without calling
// the operation; bits of out name the arguments written back, read first
// unless their bit is also in fresh.
template <auto F, int line, unsigned out = 0, unsigned fresh = 0, unsigned checked = 0x1>
constexpr kq_tzovbinding kq_gpath(const char *name)
{
    // Mind the order: kq_gpath takes line, out, fresh, checked, while kq_bind_outrow wants
    // checked, out, fresh and the line last. All are integers, so a swap would still compile.
    return kq_bind_outrow<kq_path_sourcename, F, checked, out, fresh, 0, line>(name);
}
// A row without a path, or one whose operation takes a null path itself.
template <auto F> constexpr kq_tzovbinding kq_gpathfree(const char *name)
{
    return kq_bind_row<kq_path_sourcename, F>(name);
}

// Argument n is bit n, counted from the path at 0. For getkey, numkey is bit 1 and posx to angz
// are bits 2 to 7, so the mask is 4 + 8 + 16 + 32 + 64 + 128 = 252 = 0xfc.
constexpr unsigned kq_gpath_outkey = 0xfc;        // position and angles at 2 .. 7
// There is no numkey here, so every output sits one place lower than in getkey: 0xfc >> 1 = 0x7e.
constexpr unsigned kq_gpath_outcurrentkey = 0x7e; // position and angles at 1 .. 6
constexpr unsigned kq_gpath_outdistance = 0x1e;   // the point at 1 .. 3, the segment at 4
// Bit 4 alone, the segment. Given as fresh beside 0x1e it leaves 0x0e, the three coordinates, to
// be read before the call.
constexpr unsigned kq_gpath_outsegment = 0x10;
// The collision's end and normal at 6 .. 11; the swept test corrects the
// end the script gives, its normal is an output only.
constexpr unsigned kq_gpath_outcol = 0xfc0;
// Bits 9 to 11, the normal. Taking them from 0xfc0 leaves 0x1c0, bits 6 to 8, which is the end
// that the cylinder test needs from the script. The sphere test passes the whole of 0xfc0 as fresh
// instead.
constexpr unsigned kq_gpath_outcolnormal = 0xe00;

constexpr const char *kq_path_ginstallwords[] = {"nothing", "void"};

// The script header as the module's documentation writes it.
constexpr const char *kq_path_type[] = {"kq_tdeleteparentclass", "kq_tzov", "kq_tscn3d", "kq_tworld3d",
                                        "kq_tpath"};
// Each entry is the result type, the function name, then type and name pairs, with a lone
// "nothing" when there are no arguments; rfloat and rint mark arguments written back. Long entries
// are adjacent literals joined by the compiler, so a comma between the two halves would split one
// declaration into two.
constexpr const char *kq_path_declaration[] = {
    "nothing,kq_path_ginstall,kq_tzov,ptr_tzov",
    "void,kq_path_getparentclass,kq_tpath,ptr_tpath",
    "nothing,kq_path_setparentclass,kq_tpath,ptr_tpath,void,parentclass,kq_tdeleteparentclass,deleteparentclass",
    "kq_tpath,kq_path_new,nothing",
    "kq_tpath,kq_path_load,string,filename",
    "kq_tpath,kq_path_loadchunck,int,filenum,int,filelen,int,offset",
    "int,kq_path_save,kq_tpath,ptr_tpath,string,filename",
    "int,kq_path_savechunck,kq_tpath,ptr_tpath,int,filenum",
    "int,kq_path_free,kq_tpath,ptr_tpath",
    "nothing,kq_path_addref,kq_tpath,ptr_tpath",
    "int,kq_path_getref,kq_tpath,ptr_tpath",
    "nothing,kq_path_deleteall,kq_tpath,ptr_tpath",
    "kq_tpath,kq_path_copy,kq_tpath,ptr_tpath",
    "string,kq_path_getname,kq_tpath,ptr_tpath",
    "nothing,kq_path_setname,kq_tpath,ptr_tpath,string,name",
    "nothing,kq_path_importscn3d,kq_tpath,ptr_tpath,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_path_move,kq_tpath,ptr_tpath,float,deltax,float,deltay,float,deltaz",
    "int,kq_path_getnbkey,kq_tpath,ptr_tpath",
    "nothing,kq_path_insertkey,kq_tpath,ptr_tpath,int,numkey",
    "nothing,kq_path_deletekey,kq_tpath,ptr_tpath,int,numkey",
    "int,kq_path_getanimationspeed,kq_tpath,ptr_tpath",
    "nothing,kq_path_setanimationspeed,kq_tpath,ptr_tpath,int,animationspeed",
    "float,kq_path_getmaxcount,kq_tpath,ptr_tpath,int,flagloop",
    "float,kq_path_getcount,kq_tpath,ptr_tpath",
    "nothing,kq_path_setcount,kq_tpath,ptr_tpath,float,count",
    "nothing,kq_path_getkey,kq_tpath,ptr_tpath,int,numkey,rfloat,posx,rfloat,posy,rfloat,posz,rint,angx,rint,angy,"
    "rint,angz",
    "nothing,kq_path_setkey,kq_tpath,ptr_tpath,int,numkey,float,posx,float,posy,float,posz,int,angx,int,angy,int,"
    "angz",
    "nothing,kq_path_getcurrentkey,kq_tpath,ptr_tpath,rfloat,posx,rfloat,posy,rfloat,posz,rint,angx,rint,angy,rint,"
    "angz",
    "nothing,kq_path_tessellate,kq_tpath,ptr_tpath,float,distancemax",
    "nothing,kq_path_recaletofloor,kq_tpath,ptr_tpath,kq_tworld3d,ptr_tworld3d,float,radius,int,collisionid",
    "float,kq_path_getdistancefrompoint,kq_tpath,ptr_tpath,rfloat,posx,rfloat,posy,rfloat,posz,rint,keysegment",
    "int,kq_path_getcollisionid,kq_tpath,ptr_tpath",
    "nothing,kq_path_setcollisionid,kq_tpath,ptr_tpath,int,collisionid",
    "int,kq_path_getsector,kq_tpath,ptr_tpath",
    "nothing,kq_path_setsector,kq_tpath,ptr_tpath,int,sector",
    "int,kq_path_testcol3dcylinder,kq_tpath,ptr_tpath,int,id,float,startx,float,starty,float,startz,float,radius,"
    "rfloat,endx,rfloat,endy,rfloat,endz,rfloat,normx,rfloat,normy,rfloat,normz",
    "int,kq_path_testcol3dsphere,kq_tpath,ptr_tpath,int,id,float,startx,float,starty,float,startz,float,radius,"
    "rfloat,endx,rfloat,endy,rfloat,endz,rfloat,normx,rfloat,normy,rfloat,normz",
    "nothing,kq_path_property,kq_tpath,ptr_tpath",
};
constexpr kq_tbindheader kq_path_header = kq_bind_header(kq_path_type, "kq_path", "kq_tpath", kq_path_declaration);

} // namespace

// Weak, so the program links without this data; the array's address is then null. It stands
// outside the unnamed namespace because a name in there could not match a definition in another
// file.
extern const uint8_t kq_path_zhz[] __attribute__((weak));
extern const int kq_path_zhzsize __attribute__((weak));

// The operations without a result or handing the path or a key back give 0.
const kq_tzovbinding kq_path_binding[] = {
    kq_zov_bindwords("kq_path_ginstall", kq_path_ginstall, kq_path_ginstallwords),
    kq_gpath<kq_path_getparentclass, __LINE__>("kq_path_getparentclass"),
    kq_gpath<kq_bind_int<kq_path_setparentclass>, __LINE__>("kq_path_setparentclass"),
    kq_gpathfree<kq_path_new>("kq_path_new"),
    kq_gpathfree<kq_path_load>("kq_path_load"),
    kq_gpathfree<kq_path_loadchunck>("kq_path_loadchunck"),
    kq_gpathfree<kq_path_save>("kq_path_save"),
    kq_gpathfree<kq_path_savechunck>("kq_path_savechunck"),
    kq_gpath<kq_path_free, __LINE__>("kq_path_free"),
    kq_gpath<kq_bind_int<kq_path_addref>, __LINE__>("kq_path_addref"),
    kq_gpath<kq_path_getref, __LINE__>("kq_path_getref"),
    kq_gpath<kq_path_deleteall, __LINE__>("kq_path_deleteall"),
    kq_gpath<kq_path_copy, __LINE__>("kq_path_copy"),
    kq_gpath<kq_path_getname, __LINE__>("kq_path_getname"),
    kq_gpath<kq_path_setname, __LINE__>("kq_path_setname"),
    // A null scene is reported as a null path is.
    kq_gpath<kq_path_importscn3d, __LINE__, 0, 0, 0x3>("kq_path_importscn3d"),
    kq_gpath<kq_path_move, __LINE__>("kq_path_move"),
    kq_gpath<kq_path_getnbkey, __LINE__>("kq_path_getnbkey"),
    kq_gpath<kq_bind_int<kq_path_insertkey>, __LINE__>("kq_path_insertkey"),
    kq_gpath<kq_path_deletekey, __LINE__>("kq_path_deletekey"),
    kq_gpath<kq_path_getanimationspeed, __LINE__>("kq_path_getanimationspeed"),
    kq_gpath<kq_path_setanimationspeed, __LINE__>("kq_path_setanimationspeed"),
    kq_gpath<kq_path_getmaxcount, __LINE__>("kq_path_getmaxcount"),
    kq_gpath<kq_path_getcount, __LINE__>("kq_path_getcount"),
    kq_gpath<kq_path_setcount, __LINE__>("kq_path_setcount"),
    kq_gpath<kq_path_getkey, __LINE__, kq_gpath_outkey, kq_gpath_outkey>("kq_path_getkey"),
    kq_gpath<kq_path_setkey, __LINE__>("kq_path_setkey"),
    kq_gpath<kq_path_getcurrentkey, __LINE__, kq_gpath_outcurrentkey>("kq_path_getcurrentkey"),
    kq_gpath<kq_path_tessellate, __LINE__>("kq_path_tessellate"),
    kq_gpath<kq_path_recaletofloor, __LINE__>("kq_path_recaletofloor"),
    kq_gpath<kq_path_getdistancefrompoint, __LINE__, kq_gpath_outdistance, kq_gpath_outsegment>(
        "kq_path_getdistancefrompoint"),
    kq_gpath<kq_path_getcollisionid, __LINE__>("kq_path_getcollisionid"),
    kq_gpath<kq_path_setcollisionid, __LINE__>("kq_path_setcollisionid"),
    kq_gpath<kq_path_getsector, __LINE__>("kq_path_getsector"),
    kq_gpath<kq_path_setsector, __LINE__>("kq_path_setsector"),
    kq_gpath<kq_path_testcol3dcylinder, __LINE__, kq_gpath_outcol, kq_gpath_outcolnormal>(
        "kq_path_testcol3dcylinder"),
    kq_gpath<kq_path_testcol3dsphere, __LINE__, kq_gpath_outcol, kq_gpath_outcol>("kq_path_testcol3dsphere"),
    kq_gpath<kq_path_property, __LINE__>("kq_path_property"),
};
constexpr int kq_path_nbbinding = static_cast<int>(sizeof kq_path_binding / sizeof kq_path_binding[0]);
// A new function needs a row, a declaration and both of these counts changed.
static_assert(kq_path_nbbinding == 38);
// Only the number of entries is compared: a declaration in the wrong place or with wrong types
// still passes.
static_assert(sizeof kq_path_declaration / sizeof kq_path_declaration[0] == 38);

int kq_path_ginstall()
{
    // The size goes by address because the weak integer may be absent, and reading its value here
    // would then go through a null pointer.
    return kq_bind_import("tolvenarkq.kq_path", kq_path_binding, kq_path_nbbinding, kq_path_zhz, &kq_path_zhzsize);
}

const kq_tzovbinding *kq_path_getbinding(int *count)
{
    // A caller that wants only the table may pass null for the count.
    if (count != nullptr)
        *count = kq_path_nbbinding;
    return kq_path_binding;
}

const kq_tbindheader *kq_path_getheader()
{
    // Points at a constant that lives as long as the program, so the caller has nothing to free.
    return &kq_path_header;
}
