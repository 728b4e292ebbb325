/*
 * Exposes the geometry, mesh, face list and vertex functions to scripts. A call enters through a
 * row of kq_geom_binding, which tests the handles named by a mask, runs the C function and writes
 * values back to the script where an output mask says so. Masks, rows and textual declarations
 * describe the same signatures and have to change together. kq_geom_ginstall offers the rows with
 * the packed header on import, while kq_geom_getbinding and kq_geom_getheader hand out the same
 * static data for reading.
 */
#include "kq_geom_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_geom.h"
#include "kq_geombuild.h"
#include "kq_zov.h"

namespace {

// The row helpers take this as a template argument, which calls for a named array with static
// storage and not a string literal.
constexpr char kq_geom_sourcename[] = "kq_geom";

// A row taking its handle first: a null one is reported with the row's line
// and gives 0 without calling the operation; bits of out name the
// arguments written back, read first.
template <auto F, int line, unsigned out = 0> constexpr kq_tzovbinding kq_ggeom(const char *name)
{
    // The 1 tests argument 0 only, so kq_geom_updatescn3d has its geometry tested while the scene
    // goes on as given. For kq_geom_new argument 0 is the scene, so a script cannot make a
    // geometry without one. With the default out of 0 nothing is written back. line is a parameter
    // because __LINE__ in this body would be one number for all rows, while written in the table
    // it tells them apart.
    return kq_bind_row<kq_geom_sourcename, F, 1, out, 0, line>(name);
}
// A row whose outputs the operation only writes: the script's old values
// are not read (the handles of checked tested as above).
template <auto F, int line, unsigned checked, unsigned out> constexpr kq_tzovbinding kq_ggeomfresh(const char *name)
{
    // The out mask is given twice, for the arguments written back and for those whose old value is
    // skipped, so all outputs of such a row count as fresh. checked is a mask too: 1 tests the
    // vertex of kq_geom_vertexgetcolor, and 3, bits 0 and 1, tests both mesh and vertex of
    // kq_geom_vertexgetnormal.
    return kq_bind_outrow<kq_geom_sourcename, F, checked, out, out, 0, line>(name);
}
// A row without a guard: the operation takes its arguments as they come.
template <auto F> constexpr kq_tzovbinding kq_ggeomfree(const char *name)
{
    // Used by kq_geom_load and kq_geom_loadchunck, which start from a file name or a file number
    // and so have no handle to test. A function that starts with a handle goes through kq_ggeom.
    return kq_bind_row<kq_geom_sourcename, F>(name);
}

// Bit n stands for argument n, counted from 0 at the handle. Here 0xe is binary 1110: bit 0, the
// vertex, is clear and bits 1, 2 and 3 are set. A parameter inserted before the outputs would
// shift the mask left by one.
constexpr unsigned kq_ggeom_outpos = 0xe;      // x, y, z at 1 .. 3
// 2 + 4 + 8 + 16 = 0x1e, one bit more than the position because there is a fourth value.
constexpr unsigned kq_ggeom_outcolor = 0x1e;   // alpha, red, green, blue at 1 .. 4
// 2 + 4 = 6. Its row goes through kq_ggeom, so u and v are read from the script before the call,
// as are x, y and z of the position; colour and normal skip that read.
constexpr unsigned kq_ggeom_outcoordmap = 0x6; // u, v at 1, 2
// Three values like the position but one place later, because the mesh comes before the vertex:
// 0xe shifted left by one is 0x1c.
constexpr unsigned kq_ggeom_outnormal = 0x1c;  // x, y, z at 2 .. 4

// Result word first, then one per parameter: no value is given and one pointer is taken, as in the
// first declaration below, where that pointer has the type kq_tzov.
constexpr const char *kq_geom_ginstallwords[] = {"nothing", "void"};

// The script header as the module's documentation writes it.
constexpr const char *kq_geom_type[] = {"kq_tdeleteparentclass", "kq_tzov", "kq_tscn3d",
                                        "kq_tobj3d", "kq_tmaterial3d", "kq_tgeommesh",
                                        "kq_tgeomfacelist", "kq_tgeomvertex", "kq_tgeom"};
// Same order as the rows. rfloat marks a float the function fills in, and its place fixes its bit
// in the out mask: in kq_geom_vertexgetnormal the two handles are arguments 0 and 1, so x is
// argument 2 and bit 2. The result word nothing covers both C functions without a result and those
// bound through kq_bind_int. So kq_geom_save gives a script no outcome, whereas the int of
// kq_geom_savechunck does reach it. The parentheses round the split entry only group two literals
// that the compiler joins.
constexpr const char *kq_geom_declaration[] = {
    "nothing,kq_geom_ginstall,kq_tzov,ptr_tzov",
    "void,kq_geom_getparentclass,kq_tgeom,ptr_tgeom",
    "nothing,kq_geom_setparentclass,kq_tgeom,ptr_tgeom,void,parentclass,kq_tdeleteparentclass,deleteparentclass",
    "kq_tgeom,kq_geom_new,kq_tscn3d,ptr_tscn3d,int,type",
    "kq_tgeom,kq_geom_load,string,filename",
    "kq_tgeom,kq_geom_loadchunck,int,filenum,int,filelen,int,offset",
    "nothing,kq_geom_save,kq_tgeom,ptr_tgeom,string,filename",
    "int,kq_geom_savechunck,kq_tgeom,ptr_tgeom,int,filenum",
    "nothing,kq_geom_free,kq_tgeom,ptr_tgeom",
    "nothing,kq_geom_addref,kq_tgeom,ptr_tgeom",
    "int,kq_geom_getref,kq_tgeom,ptr_tgeom",
    "int,kq_geom_updatescn3d,kq_tgeom,ptr_tgeom,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_geom_freevertex,kq_tgeom,ptr_tgeom",
    "kq_tscn3d,kq_geom_getscn3d,kq_tgeom,ptr_tgeom",
    "int,kq_geom_getnbface,kq_tgeom,ptr_tgeom",
    "int,kq_geom_getnbtriangle,kq_tgeom,ptr_tgeom",
    "int,kq_geom_getnbmesh,kq_tgeom,ptr_tgeom",
    "kq_tgeommesh,kq_geom_getindexedmesh,kq_tgeom,ptr_tgeom,int,index",
    "nothing,kq_geom_meshfreevertex,kq_tgeommesh,ptr_tgeommesh",
    "int,kq_geom_meshgetnumobj3d,kq_tgeommesh,ptr_tgeommesh",
    "kq_tobj3d,kq_geom_meshgetobj3d,kq_tgeommesh,ptr_tgeommesh",
    "int,kq_geom_meshgetnbface,kq_tgeommesh,ptr_tgeommesh",
    "int,kq_geom_meshgetnbtriangle,kq_tgeommesh,ptr_tgeommesh",
    "int,kq_geom_meshgetnbfacelist,kq_tgeommesh,ptr_tgeommesh",
    "kq_tgeomfacelist,kq_geom_meshgetindexedfacelist,kq_tgeommesh,ptr_tgeommesh,int,index",
    "kq_tgeomfacelist,kq_geom_getnextfacelist,kq_tgeomfacelist,ptr_tgeomfacelist",
    "int,kq_geom_facelistgetrender,kq_tgeomfacelist,ptr_tgeomfacelist",
    "int,kq_geom_facelistgetnummaterial3d,kq_tgeomfacelist,ptr_tgeomfacelist",
    "kq_tmaterial3d,kq_geom_facelistgetmaterial3d,kq_tgeomfacelist,ptr_tgeomfacelist",
    "int,kq_geom_facelistgetnbtriangle,kq_tgeomfacelist,ptr_tgeomfacelist",
    "kq_tgeomvertex,kq_geom_facelistgetindexedtriangle,kq_tgeomfacelist,ptr_tgeomfacelist,int,index",
    "int,kq_geom_facelistgetnbfan,kq_tgeomfacelist,ptr_tgeomfacelist",
    "kq_tgeomvertex,kq_geom_facelistgetindexedfan,kq_tgeomfacelist,ptr_tgeomfacelist,int,index",
    "int,kq_geom_facelistgetnbstrip,kq_tgeomfacelist,ptr_tgeomfacelist",
    "kq_tgeomvertex,kq_geom_facelistgetindexedstrip,kq_tgeomfacelist,ptr_tgeomfacelist,int,index",
    "int,kq_geom_facelistgettriangleprimitivecount,kq_tgeomfacelist,ptr_tgeomfacelist,int,index",
    "int,kq_geom_facelistgetfanprimitivecount,kq_tgeomfacelist,ptr_tgeomfacelist,int,index",
    "int,kq_geom_facelistgetstripprimitivecount,kq_tgeomfacelist,ptr_tgeomfacelist,int,index",
    "int,kq_geom_facelistgettriangleid,kq_tgeomfacelist,ptr_tgeomfacelist",
    "nothing,kq_geom_facelistsettriangleid,kq_tgeomfacelist,ptr_tgeomfacelist,int,id",
    "int,kq_geom_facelistgetfanid,kq_tgeomfacelist,ptr_tgeomfacelist",
    "nothing,kq_geom_facelistsetfanid,kq_tgeomfacelist,ptr_tgeomfacelist,int,id",
    "int,kq_geom_facelistgetstripid,kq_tgeomfacelist,ptr_tgeomfacelist",
    "nothing,kq_geom_facelistsetstripid,kq_tgeomfacelist,ptr_tgeomfacelist,int,id",
    "void,kq_geom_facelistgettrianglepointer,kq_tgeomfacelist,ptr_tgeomfacelist",
    "nothing,kq_geom_facelistsettrianglepointer,kq_tgeomfacelist,ptr_tgeomfacelist,void,pointer",
    "void,kq_geom_facelistgetfanpointer,kq_tgeomfacelist,ptr_tgeomfacelist",
    "nothing,kq_geom_facelistsetfanpointer,kq_tgeomfacelist,ptr_tgeomfacelist,void,pointer",
    "void,kq_geom_facelistgetstrippointer,kq_tgeomfacelist,ptr_tgeomfacelist",
    "nothing,kq_geom_facelistsetstrippointer,kq_tgeomfacelist,ptr_tgeomfacelist,void,pointer",
    "nothing,kq_geom_facelistshader,kq_tgeomfacelist,ptr_tgeomfacelist",
    "int,kq_geom_vertexgetflag,kq_tgeomvertex,ptr_tgeomvertex",
    "int,kq_geom_vertexgetfaceindex,kq_tgeomvertex,ptr_tgeomvertex",
    "int,kq_geom_vertexgetpointfaceindex,kq_tgeomvertex,ptr_tgeomvertex",
    "int,kq_geom_vertexgetpointindex,kq_tgeomvertex,ptr_tgeomvertex",
    "int,kq_geom_vertexgetchannel,kq_tgeomvertex,ptr_tgeomvertex",
    "nothing,kq_geom_vertexgetpos,kq_tgeomvertex,ptr_tgeomvertex,rfloat,x,rfloat,y,rfloat,z",
    "nothing,kq_geom_vertexgetcolor,kq_tgeomvertex,ptr_tgeomvertex,rfloat,a,rfloat,r,rfloat,g,rfloat,b",
    "nothing,kq_geom_vertexgetcoordmap,kq_tgeomvertex,ptr_tgeomvertex,rfloat,u,rfloat,v",
    ("nothing,kq_geom_vertexgetnormal,kq_tgeommesh,ptr_tgeommesh,kq_tgeomvertex,ptr_tgeomvertex,rfloat,x,rfloat,y,"
     "rfloat,z"),
    "void,kq_geom_vertexgetpospointer,kq_tgeommesh,ptr_tgeommesh,kq_tgeomvertex,ptr_tgeomvertex",
    "void,kq_geom_vertexgetfacecolorpointer,kq_tgeommesh,ptr_tgeommesh,kq_tgeomvertex,ptr_tgeomvertex",
    "void,kq_geom_vertexgetcolorpointer,kq_tgeommesh,ptr_tgeommesh,kq_tgeomvertex,ptr_tgeomvertex",
    "void,kq_geom_vertexgetcoordmappointer,kq_tgeommesh,ptr_tgeommesh,kq_tgeomvertex,ptr_tgeomvertex",
    "void,kq_geom_vertexgetnormalpointer,kq_tgeommesh,ptr_tgeommesh,kq_tgeomvertex,ptr_tgeomvertex",
};
// Joins the nine types, the prefix of the function names, the module's own handle type and the
// declarations in one constant, which kq_geom_getheader hands out.
constexpr kq_tbindheader kq_geom_header = kq_bind_header(kq_geom_type, "kq_geom", "kq_tgeom", kq_geom_declaration);

} // namespace

// Weak, so linking succeeds when the generated header is not part of the program; the array's
// address is then null.
extern const uint8_t kq_geom_zhz[] __attribute__((weak));
// Only its address is used here, in kq_geom_ginstall; reading the int while the symbol is absent
// would be a null access.
extern const int kq_geom_zhzsize __attribute__((weak));

// The operations without a result, free, save and the setters among them,
// give 0; vertexgetnormal tests its vertex too, the pointer getters hand
// theirs on (the operation answers null for it).
const kq_tzovbinding kq_geom_binding[] = {
    kq_zov_bindwords("kq_geom_ginstall", kq_geom_ginstall, kq_geom_ginstallwords),
    kq_ggeom<kq_geom_getparentclass, __LINE__>("kq_geom_getparentclass"),
    kq_ggeom<kq_bind_int<kq_geom_setparentclass>, __LINE__>("kq_geom_setparentclass"),
    kq_ggeom<kq_geom_new, __LINE__>("kq_geom_new"),
    kq_ggeomfree<kq_geom_load>("kq_geom_load"),
    kq_ggeomfree<kq_geom_loadchunck>("kq_geom_loadchunck"),
    kq_ggeom<kq_bind_int<kq_geom_save>, __LINE__>("kq_geom_save"),
    kq_ggeom<kq_geom_savechunck, __LINE__>("kq_geom_savechunck"),
    kq_ggeom<kq_bind_int<kq_geom_free>, __LINE__>("kq_geom_free"),
    kq_ggeom<kq_bind_int<kq_geom_addref>, __LINE__>("kq_geom_addref"),
    kq_ggeom<kq_geom_getref, __LINE__>("kq_geom_getref"),
    kq_ggeom<kq_geom_updatescn3d, __LINE__>("kq_geom_updatescn3d"),
    kq_ggeom<kq_geom_freevertex, __LINE__>("kq_geom_freevertex"),
    kq_ggeom<kq_geom_getscn3d, __LINE__>("kq_geom_getscn3d"),
    kq_ggeom<kq_geom_getnbface, __LINE__>("kq_geom_getnbface"),
    kq_ggeom<kq_geom_getnbtriangle, __LINE__>("kq_geom_getnbtriangle"),
    kq_ggeom<kq_geom_getnbmesh, __LINE__>("kq_geom_getnbmesh"),
    kq_ggeom<kq_geom_getindexedmesh, __LINE__>("kq_geom_getindexedmesh"),
    kq_ggeom<kq_geom_meshfreevertex, __LINE__>("kq_geom_meshfreevertex"),
    kq_ggeom<kq_geom_meshgetnumobj3d, __LINE__>("kq_geom_meshgetnumobj3d"),
    kq_ggeom<kq_geom_meshgetobj3d, __LINE__>("kq_geom_meshgetobj3d"),
    kq_ggeom<kq_geom_meshgetnbface, __LINE__>("kq_geom_meshgetnbface"),
    kq_ggeom<kq_geom_meshgetnbtriangle, __LINE__>("kq_geom_meshgetnbtriangle"),
    kq_ggeom<kq_geom_meshgetnbfacelist, __LINE__>("kq_geom_meshgetnbfacelist"),
    kq_ggeom<kq_geom_meshgetindexedfacelist, __LINE__>("kq_geom_meshgetindexedfacelist"),
    kq_ggeom<kq_geom_getnextfacelist, __LINE__>("kq_geom_getnextfacelist"),
    kq_ggeom<kq_geom_facelistgetrender, __LINE__>("kq_geom_facelistgetrender"),
    kq_ggeom<kq_geom_facelistgetnummaterial3d, __LINE__>("kq_geom_facelistgetnummaterial3d"),
    kq_ggeom<kq_geom_facelistgetmaterial3d, __LINE__>("kq_geom_facelistgetmaterial3d"),
    kq_ggeom<kq_geom_facelistgetnbtriangle, __LINE__>("kq_geom_facelistgetnbtriangle"),
    kq_ggeom<kq_geom_facelistgetindexedtriangle, __LINE__>("kq_geom_facelistgetindexedtriangle"),
    kq_ggeom<kq_geom_facelistgetnbfan, __LINE__>("kq_geom_facelistgetnbfan"),
    kq_ggeom<kq_geom_facelistgetindexedfan, __LINE__>("kq_geom_facelistgetindexedfan"),
    kq_ggeom<kq_geom_facelistgetnbstrip, __LINE__>("kq_geom_facelistgetnbstrip"),
    kq_ggeom<kq_geom_facelistgetindexedstrip, __LINE__>("kq_geom_facelistgetindexedstrip"),
    kq_ggeom<kq_geom_facelistgettriangleprimitivecount, __LINE__>("kq_geom_facelistgettriangleprimitivecount"),
    kq_ggeom<kq_geom_facelistgetfanprimitivecount, __LINE__>("kq_geom_facelistgetfanprimitivecount"),
    kq_ggeom<kq_geom_facelistgetstripprimitivecount, __LINE__>("kq_geom_facelistgetstripprimitivecount"),
    kq_ggeom<kq_geom_facelistgettriangleid, __LINE__>("kq_geom_facelistgettriangleid"),
    kq_ggeom<kq_bind_int<kq_geom_facelistsettriangleid>, __LINE__>("kq_geom_facelistsettriangleid"),
    kq_ggeom<kq_geom_facelistgetfanid, __LINE__>("kq_geom_facelistgetfanid"),
    kq_ggeom<kq_bind_int<kq_geom_facelistsetfanid>, __LINE__>("kq_geom_facelistsetfanid"),
    kq_ggeom<kq_geom_facelistgetstripid, __LINE__>("kq_geom_facelistgetstripid"),
    kq_ggeom<kq_bind_int<kq_geom_facelistsetstripid>, __LINE__>("kq_geom_facelistsetstripid"),
    kq_ggeom<kq_geom_facelistgettrianglepointer, __LINE__>("kq_geom_facelistgettrianglepointer"),
    kq_ggeom<kq_bind_int<kq_geom_facelistsettrianglepointer>, __LINE__>("kq_geom_facelistsettrianglepointer"),
    kq_ggeom<kq_geom_facelistgetfanpointer, __LINE__>("kq_geom_facelistgetfanpointer"),
    kq_ggeom<kq_bind_int<kq_geom_facelistsetfanpointer>, __LINE__>("kq_geom_facelistsetfanpointer"),
    kq_ggeom<kq_geom_facelistgetstrippointer, __LINE__>("kq_geom_facelistgetstrippointer"),
    kq_ggeom<kq_bind_int<kq_geom_facelistsetstrippointer>, __LINE__>("kq_geom_facelistsetstrippointer"),
    kq_ggeom<kq_geom_facelistshader, __LINE__>("kq_geom_facelistshader"),
    kq_ggeom<kq_geom_vertexgetflag, __LINE__>("kq_geom_vertexgetflag"),
    kq_ggeom<kq_geom_vertexgetfaceindex, __LINE__>("kq_geom_vertexgetfaceindex"),
    kq_ggeom<kq_geom_vertexgetpointfaceindex, __LINE__>("kq_geom_vertexgetpointfaceindex"),
    kq_ggeom<kq_geom_vertexgetpointindex, __LINE__>("kq_geom_vertexgetpointindex"),
    kq_ggeom<kq_geom_vertexgetchannel, __LINE__>("kq_geom_vertexgetchannel"),
    kq_ggeom<kq_geom_vertexgetpos, __LINE__, kq_ggeom_outpos>("kq_geom_vertexgetpos"),
    kq_ggeomfresh<kq_geom_vertexgetcolor, __LINE__, 1, kq_ggeom_outcolor>("kq_geom_vertexgetcolor"),
    kq_ggeom<kq_geom_vertexgetcoordmap, __LINE__, kq_ggeom_outcoordmap>("kq_geom_vertexgetcoordmap"),
    kq_ggeomfresh<kq_geom_vertexgetnormal, __LINE__, 3, kq_ggeom_outnormal>("kq_geom_vertexgetnormal"),
    kq_ggeom<kq_geom_vertexgetpospointer, __LINE__>("kq_geom_vertexgetpospointer"),
    kq_ggeom<kq_geom_vertexgetfacecolorpointer, __LINE__>("kq_geom_vertexgetfacecolorpointer"),
    kq_ggeom<kq_geom_vertexgetcolorpointer, __LINE__>("kq_geom_vertexgetcolorpointer"),
    kq_ggeom<kq_geom_vertexgetcoordmappointer, __LINE__>("kq_geom_vertexgetcoordmappointer"),
    kq_ggeom<kq_geom_vertexgetnormalpointer, __LINE__>("kq_geom_vertexgetnormalpointer"),
};
// The table is const at namespace scope and so private to this source file, even though it stands
// outside the unnamed namespace; other code gets it and this count from kq_geom_getbinding.
constexpr int kq_geom_nbbinding = static_cast<int>(sizeof kq_geom_binding / sizeof kq_geom_binding[0]);
static_assert(kq_geom_nbbinding == 65);
// Keeps the two lists equal in length. It also catches a comma left out between two declarations,
// since the joined literals would leave 64 entries. The order is not compared, so a new function
// has to go to the same place in both lists, and both numbers rise together.
static_assert(sizeof kq_geom_declaration / sizeof kq_geom_declaration[0] == 65);

int kq_geom_ginstall()
{
    // The size is passed by address because its symbol may be absent. This function is also the
    // first row of the table it passes on, so a script can call it directly.
    return kq_bind_import("tolvenarkq.kq_geom", kq_geom_binding, kq_geom_nbbinding, kq_geom_zhz, &kq_geom_zhzsize);
}

const kq_tzovbinding *kq_geom_getbinding(int *count)
{
    // Null is allowed for a caller that needs no count; the static rows are returned either way
    // and are not to be freed.
    if (count != nullptr)
        *count = kq_geom_nbbinding;
    return kq_geom_binding;
}

const kq_tbindheader *kq_geom_getheader()
{
    return &kq_geom_header;
}
