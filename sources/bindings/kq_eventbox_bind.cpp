/*
 * Ties each script function of the trigger boxes to its operation in one constant table, and
 * answers the import request for the module. A template helper builds each row but the first and
 * settles whether a null box is stopped and which arguments are copied back to the script. The
 * declaration strings list the same functions in the same order, and kq_eventbox_getheader hands
 * them out within the header. On import, kq_eventbox_ginstall gives the rows and an optional
 * linked-in byte block to kq_bind_import.
 */
#include "kq_eventbox_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_eventbox.h"
#include "kq_zov.h"

namespace {

// A named array because a string literal cannot be a template argument, while an array with static
// storage can.
constexpr char kq_eventbox_sourcename[] = "kq_eventbox";

// A row taking the box first: a null one is reported with the row's line
// and gives 0 without calling the operation; bits of out name the
// arguments written back, read first unless their bit is also in fresh.
template <auto F, int line, unsigned out = 0, unsigned fresh = 0> constexpr kq_tzovbinding kq_geventbox(const char *name)
{
    // F is all that tells the row its argument and result types, so an operation that returns the
    // box, such as setpos, has to come wrapped in kq_bind_int to give the script an int. The line
    // is a template argument because __LINE__ must be expanded in the table: written here, it
    // would be the same number for every row.
    return kq_bind_outrow<kq_eventbox_sourcename, F, 1, out, fresh, 0, line>(name);
}
// A row whose outputs the operation only writes: the script's old values
// are not read.
template <auto F, int line, unsigned out> constexpr kq_tzovbinding kq_geventboxfresh(const char *name)
{
    // Passing the mask twice marks each output as fresh: for getpos both are 0xe. An operation
    // that takes a starting value through a pointer must use kq_geventbox instead, or the script's
    // value would not reach it.
    return kq_geventbox<F, line, out, out>(name);
}
// A row without a box: nothing to guard.
template <auto F> constexpr kq_tzovbinding kq_geventboxfree(const char *name)
{
    return kq_bind_row<kq_eventbox_sourcename, F>(name);
}

// Bit n stands for argument n, with the box as argument 0, so 0xe is 2 + 4 + 8. The mask carries
// positions only, which is why getang can share it although its values are ints and not floats.
constexpr unsigned kq_geventbox_outxyz = 0xe; // x, y, z at 1 .. 3
// The collision's end (or corrected centre) and normal at 6 .. 11, read
// first and written back whatever the result.
constexpr unsigned kq_geventbox_outcol = 0xfc0;

// Written by hand because the C++ signature, an int result and no argument, differs from the
// script's declaration, where the result is nothing.
constexpr const char *kq_eventbox_ginstallwords[] = {"nothing", "void"};

// The script header as the module's documentation writes it.
constexpr const char *kq_eventbox_type[] = {"kq_tdeleteparentclass", "kq_tzov", "kq_tfield", "kq_teventbox"};
// Each string holds the result type, the function name, then a type and a name per argument, or
// the single word nothing if there is none. The places of rfloat and rint must agree with the
// masks above: in testcol3dsphere the first rfloat is argument 6, the lowest bit of 0xfc0. Long
// entries are adjacent literals with no comma between them; a comma there would split one function
// into two entries.
constexpr const char *kq_eventbox_declaration[] = {
    "nothing,kq_eventbox_ginstall,kq_tzov,ptr_tzov",
    "void,kq_eventbox_getparentclass,kq_teventbox,ptr_teventbox",
    "nothing,kq_eventbox_setparentclass,kq_teventbox,ptr_teventbox,void,parentclass,kq_tdeleteparentclass,"
    "deleteparentclass",
    "kq_teventbox,kq_eventbox_new,nothing",
    "kq_teventbox,kq_eventbox_load,string,filename",
    "kq_teventbox,kq_eventbox_loadchunck,int,filenum,int,filelen,int,offset",
    "nothing,kq_eventbox_save,kq_teventbox,ptr_teventbox,string,filename",
    "int,kq_eventbox_savechunck,kq_teventbox,ptr_teventbox,int,filenum",
    "nothing,kq_eventbox_free,kq_teventbox,ptr_teventbox",
    "nothing,kq_eventbox_addref,kq_teventbox,ptr_teventbox",
    "int,kq_eventbox_getref,kq_teventbox,ptr_teventbox",
    "kq_teventbox,kq_eventbox_copy,kq_teventbox,ptr_teventbox",
    "string,kq_eventbox_getname,kq_teventbox,ptr_teventbox",
    "nothing,kq_eventbox_setname,kq_teventbox,ptr_teventbox,string,name",
    "kq_tfield,kq_eventbox_getfield,kq_teventbox,ptr_teventbox",
    "nothing,kq_eventbox_setfield,kq_teventbox,ptr_teventbox,kq_tfield,ptr_tfield",
    "int,kq_eventbox_getcurrentsector,kq_teventbox,ptr_teventbox",
    "nothing,kq_eventbox_enable,kq_teventbox,ptr_teventbox",
    "nothing,kq_eventbox_disable,kq_teventbox,ptr_teventbox",
    "int,kq_eventbox_isenabled,kq_teventbox,ptr_teventbox",
    "nothing,kq_eventbox_getfirstpos,kq_teventbox,ptr_teventbox,rfloat,x,rfloat,y,rfloat,z",
    "nothing,kq_eventbox_setfirstpos,kq_teventbox,ptr_teventbox,float,x,float,y,float,z",
    "nothing,kq_eventbox_getpos,kq_teventbox,ptr_teventbox,rfloat,x,rfloat,y,rfloat,z",
    "nothing,kq_eventbox_setpos,kq_teventbox,ptr_teventbox,float,x,float,y,float,z",
    "int,kq_eventbox_gettype,kq_teventbox,ptr_teventbox",
    "nothing,kq_eventbox_settype,kq_teventbox,ptr_teventbox,int,type",
    "float,kq_eventbox_getradius,kq_teventbox,ptr_teventbox",
    "nothing,kq_eventbox_setradius,kq_teventbox,ptr_teventbox,float,radius",
    "nothing,kq_eventbox_getsize,kq_teventbox,ptr_teventbox,rfloat,x,rfloat,y,rfloat,z",
    "nothing,kq_eventbox_setsize,kq_teventbox,ptr_teventbox,float,x,float,y,float,z",
    "nothing,kq_eventbox_getang,kq_teventbox,ptr_teventbox,rint,x,rint,y,rint,z",
    "nothing,kq_eventbox_setang,kq_teventbox,ptr_teventbox,int,x,int,y,int,z",
    "int,kq_eventbox_getcollisionid,kq_teventbox,ptr_teventbox",
    "nothing,kq_eventbox_setcollisionid,kq_teventbox,ptr_teventbox,int,id",
    "int,kq_eventbox_test,kq_teventbox,ptr_teventbox,float,x1,float,y1,float,z1,float,x2,float,y2,float,z2,float,"
    "radius",
    "int,kq_eventbox_testcol3dcylinder,kq_teventbox,ptr_teventbox,int,mask,float,startx,float,starty,float,startz,"
    "float,radius,rfloat,endx,rfloat,endy,rfloat,endz,rfloat,normx,rfloat,normy,rfloat,normz",
    "int,kq_eventbox_testcol3dsphere,kq_teventbox,ptr_teventbox,int,mask,float,posx,float,posy,float,posz,float,"
    "radius,rfloat,outx,rfloat,outy,rfloat,outz,rfloat,normx,rfloat,normy,rfloat,normz",
};
constexpr kq_tbindheader kq_eventbox_header =
    kq_bind_header(kq_eventbox_type, "kq_eventbox", "kq_teventbox", kq_eventbox_declaration);

} // namespace

// Weak, so the program links without this block and its address is then null. It stands outside
// the unnamed namespace because a name declared in there could not refer to a definition in
// another source.
extern const uint8_t kq_eventbox_zhz[] __attribute__((weak));
// The array has no bound here, so sizeof cannot give its length and the size needs a symbol of its
// own.
extern const int kq_eventbox_zhzsize __attribute__((weak));

// The operations without a result or handing the box back, free, save and
// the setters among them, give 0.
const kq_tzovbinding kq_eventbox_binding[] = {
    kq_zov_bindwords("kq_eventbox_ginstall", kq_eventbox_ginstall, kq_eventbox_ginstallwords),
    kq_geventbox<kq_eventbox_getparentclass, __LINE__>("kq_eventbox_getparentclass"),
    kq_geventbox<kq_bind_int<kq_eventbox_setparentclass>, __LINE__>("kq_eventbox_setparentclass"),
    kq_geventboxfree<kq_eventbox_new>("kq_eventbox_new"),
    kq_geventboxfree<kq_eventbox_load>("kq_eventbox_load"),
    kq_geventboxfree<kq_eventbox_loadchunck>("kq_eventbox_loadchunck"),
    kq_geventbox<kq_bind_int<kq_eventbox_save>, __LINE__>("kq_eventbox_save"),
    kq_geventbox<kq_eventbox_savechunck, __LINE__>("kq_eventbox_savechunck"),
    kq_geventbox<kq_bind_int<kq_eventbox_free>, __LINE__>("kq_eventbox_free"),
    kq_geventbox<kq_bind_int<kq_eventbox_addref>, __LINE__>("kq_eventbox_addref"),
    kq_geventbox<kq_eventbox_getref, __LINE__>("kq_eventbox_getref"),
    kq_geventbox<kq_eventbox_copy, __LINE__>("kq_eventbox_copy"),
    kq_geventbox<kq_eventbox_getname, __LINE__>("kq_eventbox_getname"),
    kq_geventbox<kq_bind_int<kq_eventbox_setname>, __LINE__>("kq_eventbox_setname"),
    kq_geventbox<kq_eventbox_getfield, __LINE__>("kq_eventbox_getfield"),
    kq_geventbox<kq_bind_int<kq_eventbox_setfield>, __LINE__>("kq_eventbox_setfield"),
    kq_geventbox<kq_eventbox_getcurrentsector, __LINE__>("kq_eventbox_getcurrentsector"),
    kq_geventbox<kq_bind_int<kq_eventbox_enable>, __LINE__>("kq_eventbox_enable"),
    kq_geventbox<kq_bind_int<kq_eventbox_disable>, __LINE__>("kq_eventbox_disable"),
    kq_geventbox<kq_eventbox_isenabled, __LINE__>("kq_eventbox_isenabled"),
    kq_geventboxfresh<kq_bind_int<kq_eventbox_getfirstpos>, __LINE__, kq_geventbox_outxyz>("kq_eventbox_getfirstpos"),
    kq_geventbox<kq_bind_int<kq_eventbox_setfirstpos>, __LINE__>("kq_eventbox_setfirstpos"),
    kq_geventboxfresh<kq_bind_int<kq_eventbox_getpos>, __LINE__, kq_geventbox_outxyz>("kq_eventbox_getpos"),
    kq_geventbox<kq_bind_int<kq_eventbox_setpos>, __LINE__>("kq_eventbox_setpos"),
    kq_geventbox<kq_eventbox_gettype, __LINE__>("kq_eventbox_gettype"),
    kq_geventbox<kq_bind_int<kq_eventbox_settype>, __LINE__>("kq_eventbox_settype"),
    kq_geventbox<kq_eventbox_getradius, __LINE__>("kq_eventbox_getradius"),
    kq_geventbox<kq_bind_int<kq_eventbox_setradius>, __LINE__>("kq_eventbox_setradius"),
    kq_geventboxfresh<kq_bind_int<kq_eventbox_getsize>, __LINE__, kq_geventbox_outxyz>("kq_eventbox_getsize"),
    kq_geventbox<kq_bind_int<kq_eventbox_setsize>, __LINE__>("kq_eventbox_setsize"),
    kq_geventboxfresh<kq_bind_int<kq_eventbox_getang>, __LINE__, kq_geventbox_outxyz>("kq_eventbox_getang"),
    kq_geventbox<kq_bind_int<kq_eventbox_setang>, __LINE__>("kq_eventbox_setang"),
    kq_geventbox<kq_eventbox_getcollisionid, __LINE__>("kq_eventbox_getcollisionid"),
    kq_geventbox<kq_bind_int<kq_eventbox_setcollisionid>, __LINE__>("kq_eventbox_setcollisionid"),
    kq_geventbox<kq_eventbox_test, __LINE__>("kq_eventbox_test"),
    kq_geventbox<kq_eventbox_testcol3dcylinder, __LINE__, kq_geventbox_outcol>("kq_eventbox_testcol3dcylinder"),
    kq_geventbox<kq_eventbox_testcol3dsphere, __LINE__, kq_geventbox_outcol>("kq_eventbox_testcol3dsphere"),
};
constexpr int kq_eventbox_nbbinding = static_cast<int>(sizeof kq_eventbox_binding / sizeof kq_eventbox_binding[0]);
static_assert(kq_eventbox_nbbinding == 37);
// A comma lost between two entries would join them and leave 36, which stops the build here. Only
// the counts are compared, so the order and spelling must be matched by hand.
static_assert(sizeof kq_eventbox_declaration / sizeof kq_eventbox_declaration[0] == 37);

int kq_eventbox_ginstall()
{
    // The size goes as an address because reading an undefined weak int would read through null.
    return kq_bind_import("tolvenarkq.kq_eventbox", kq_eventbox_binding, kq_eventbox_nbbinding, kq_eventbox_zhz,
                          &kq_eventbox_zhzsize);
}

// A null count is accepted when only the rows are wanted. The table has no closing row, so a
// caller walking it needs the count.
const kq_tzovbinding *kq_eventbox_getbinding(int *count)
{
    if (count != nullptr)
        *count = kq_eventbox_nbbinding;
    return kq_eventbox_binding;
}

const kq_tbindheader *kq_eventbox_getheader()
{
    return &kq_eventbox_header;
}
