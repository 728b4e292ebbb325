/*
 * Makes the 3D material operations callable from scripts, through one constexpr-built table that
 * pairs each script name with a thunk. The small builder templates at the top differ in what the
 * thunk does around the call: test the first handle, test nothing, leave old output values unread,
 * or judge a count together with its cells. At import, kq_material3d_ginstall hands the table to
 * kq_bind_import; at a script call, the chosen row guards, calls the operation and writes marked
 * references back. The constants and the declaration strings are separate read-only tables, and
 * the declarations must keep the same number of entries as the rows.
 */
#include "kq_material3d_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_material3d.h"
#include "kq_zov.h"

namespace {

// A named array and not a literal at each use, because it is passed as a template argument and C++
// does not accept a string literal there.
constexpr char kq_material3d_sourcename[] = "kq_material3d";

// A row taking its handle first: a null one is reported with the row's line
// and gives 0 without calling the operation; bits of out name the
// references read and written back.
template <auto F, int line, unsigned checked = 1, unsigned out = 0> constexpr kq_tzovbinding kq_gmaterial3d(const char *name)
{
    // checked and out are bit masks over the parameters, bit 0 being the first, so the default 1
    // tests the first handle alone. F and line are template arguments, which gives each row a
    // thunk of its own; line is __LINE__ taken at the row, so a report points into the table and
    // changes when rows move.
    return kq_bind_row<kq_material3d_sourcename, F, checked, out, 0, line>(name);
}
// A row whose outputs the operation only writes: the script's old values
// are not read.
template <auto F, int line, unsigned out> constexpr kq_tzovbinding kq_gmaterial3dfresh(const char *name)
{
    // out is given twice, once as the references to write back and once as those not to read
    // first. The 1 before them tests the handle as in kq_gmaterial3d.
    return kq_bind_outrow<kq_material3d_sourcename, F, 1, out, out, 0, line>(name);
}
// A row without a guard: the operation takes null itself.
template <auto F, unsigned out = 0> constexpr kq_tzovbinding kq_gmaterial3dfree(const char *name)
{
    // The checked mask is 0, so nothing is reported by the thunk and no line is needed. A null
    // handle or file name reaches the operation as it came.
    return kq_bind_row<kq_material3d_sourcename, F, 0, out>(name);
}

// Reported with the row's line when refused; the operation is then not called.
bool kq_gmaterial3d_refused(bool refused, int line)
{
    if (refused)
        kq_zov_error(kq_material3d_sourcename, line);
    // Handing the condition back lets a caller test, report and branch in a single if.
    return refused;
}

// An array is a count and its cells: a count above 0 without cells is no
// array (a renderer would keep it as its table and index it), so the call
// is refused. The forms taking the count and the cells by reference write
// both back, the cells having moved or gone.
template <auto F, int line> struct kq_tgmaterial3darray;
// Matches operations that take the count and the cells by value, with further parameters gathered
// in A. call repeats that parameter list exactly, so the thunk built on it sees the same arguments
// as it would for F itself. An operation whose first two parameters are not of this shape, or of
// the by-reference one below, matches no specialization and does not compile.
template <typename R, typename... A, R (*F)(int, kq_tmaterial3d *, A...), int line>
struct kq_tgmaterial3darray<F, line> {
    static R call(int nb, kq_tmaterial3d *cells, A... a)
    {
        // With nb 3 and no cells the call is reported and gives R{}, which is 0 for an int and
        // null for a pointer. With nb 0 and no cells the operation is called: an empty array is
        // valid.
        if (kq_gmaterial3d_refused(nb > 0 && cells == nullptr, line))
            return R{};
        return F(nb, cells, a...);
    }
};
// Matches operations that may change the array itself, such as inserting or freeing, which take
// the addresses of the count and of the cell pointer. The result must be void here, so a refusal
// shows only in the report.
template <typename... A, void (*F)(int *, kq_tmaterial3d **, A...), int line>
struct kq_tgmaterial3darray<F, line> {
    static void call(int *nb, kq_tmaterial3d **cells, A... a)
    {
        // Both addresses are read here before anything else, so they must be valid even when the
        // array is empty. A refused call leaves the count and the cell pointer as they were; an
        // empty array, 0 and null, goes through, which lets a first insert start from nothing.
        if (!kq_gmaterial3d_refused(*nb > 0 && *cells == nullptr, line))
            F(nb, cells, a...);
    }
};
// Bits 0 and 1, 1 | 2 = 3, the first two parameters of the by-reference forms.
constexpr unsigned kq_gmaterial3d_outarray = 0x3; // the count and the cells

template <auto F, int line> constexpr kq_tzovbinding kq_gmaterial3darray(const char *name)
{
    // checked is 0 because call has its own guard: the usual test of bit 0 would look at the
    // count, which is no handle. Nothing is written back, as the operation gets the count and the
    // cells by value.
    return kq_bind_row<kq_material3d_sourcename, kq_tgmaterial3darray<F, line>::call, 0, 0, 0, line>(name);
}
template <auto F, int line> constexpr kq_tzovbinding kq_gmaterial3darraymoved(const char *name)
{
    // The out mask makes the thunk store the new count and the new cell pointer in the script's
    // variables. Without it a script would go on using the old pointer after an insert or a free
    // had moved or released the cells.
    return kq_bind_row<kq_material3d_sourcename, kq_tgmaterial3darray<F, line>::call, 0, kq_gmaterial3d_outarray,
                       0, line>(name);
}
// The renderer's loaders on an array; their result means nothing to a script.
template <auto F, int line> constexpr kq_tzovbinding kq_gmaterial3drender(const char *name)
{
    // kq_bind_int goes around the guarded call and not around the operation, so the count and
    // cells are judged first and the script gets a plain int result in both cases.
    return kq_bind_row<kq_material3d_sourcename, kq_bind_int<kq_tgmaterial3darray<F, line>::call>, 0, 0, 0, line>(
        name);
}

// Either picture will do: only both missing is refused.
template <int line>
kq_tbitmap *kq_gmaterial3d_generatetexture(kq_tmaterial3d *material, kq_tbitmap *bitmap, int type, int size)
{
    // Takes the place of a handle test, which would refuse a null material even with a bitmap
    // given. That is why its row uses kq_gmaterial3dfree and passes __LINE__ to this function
    // instead of to the builder.
    if (kq_gmaterial3d_refused(material == nullptr && bitmap == nullptr, line))
        return nullptr;
    return kq_material3d_generatetexture(material, bitmap, type, size);
}

// 1 << 1 | 1 << 2 = 2 | 4 = 6. Position 0 is the material, or the file name in
// kq_material3d_getinfotxc.
constexpr unsigned kq_gmaterial3d_outpair = 0x6; // alpha and size, or sizex and sizey, at 1, 2
// Used as the checked mask, 1 | 2 = 3, so a null source is reported just as a null material is.
constexpr unsigned kq_gmaterial3d_both = 0x3;    // merge's material and its source

// The result word, then one word for the argument a script passes. The C++ callback takes no
// parameters, so these words are spelled out and cannot come from its signature.
constexpr const char *kq_material3d_ginstallwords[] = {"nothing", "void"};

// The texture types as the texture cache numbers them, with its counts.
constexpr kq_tbindconstant kq_material3d_constants[] = {
    {"kq_material3d_texturetypepaletted4", kq_material3d_texturetypepaletted4},
    {"kq_material3d_texturetypepaletted8", kq_material3d_texturetypepaletted8},
    {"kq_material3d_texturetypes3t1", kq_material3d_texturetypes3t1},
    {"kq_material3d_texturetypes3t5", kq_material3d_texturetypes3t5},
    {"kq_material3d_texturetype16bit", kq_material3d_texturetype16bit},
    {"kq_material3d_texturetype12bit", kq_material3d_texturetype12bit},
    {"kq_material3d_texturetype15bit", kq_material3d_texturetype15bit},
    {"kq_material3d_texturetype24bit", kq_material3d_texturetype24bit},
    {"kq_material3d_texturetype32bit", kq_material3d_texturetype32bit},
    {"kq_material3d_texturetype12bitrgba", kq_material3d_texturetype12bitrgba},
    {"kq_material3d_texturetype32bitrgba", kq_material3d_texturetype32bitrgba},
    {"kq_material3d_nbtexturetype", kq_material3d_nbtexturetype},
    {"kq_material3d_nbcachedtexture", kq_material3d_nbstoredtype},
};

// The script header as the module's documentation writes it.
constexpr const char *kq_material3d_type[] = {"kq_tdeleteparentclass", "kq_tzov", "kq_tbitmap", "kq_tmaterial3d"};
// Each entry lists the result type, the function name, then a type and a name per parameter, with
// nothing standing for an empty list. rint marks an int the script gets back. Adjacent literals
// without a comma between them are one entry, so kq_material3d_setparentclass spans two lines but
// counts once. Entries stand in the order of the table's rows.
constexpr const char *kq_material3d_declaration[] = {
    "nothing,kq_material3d_ginstall,kq_tzov,ptr_tzov",
    "void,kq_material3d_getparentclass,kq_tmaterial3d,ptr_tmaterial3d",
    "nothing,kq_material3d_setparentclass,kq_tmaterial3d,ptr_tmaterial3d,void,parentclass,kq_tdeleteparentclass,"
    "deleteparentclass",
    "kq_tmaterial3d,kq_material3d_new,nothing",
    "kq_tmaterial3d,kq_material3d_create,string,filename",
    "kq_tmaterial3d,kq_material3d_load,string,filename",
    "kq_tmaterial3d,kq_material3d_loadchunck,int,filenum,int,filelen,int,offset",
    "nothing,kq_material3d_save,kq_tmaterial3d,ptr_tmaterial3d,string,filename",
    "int,kq_material3d_savechunck,kq_tmaterial3d,ptr_tmaterial3d,int,filenum",
    "nothing,kq_material3d_free,kq_tmaterial3d,ptr_tmaterial3d",
    "nothing,kq_material3d_addref,kq_tmaterial3d,ptr_tmaterial3d",
    "int,kq_material3d_getref,kq_tmaterial3d,ptr_tmaterial3d",
    "kq_tmaterial3d,kq_material3d_copy,kq_tmaterial3d,ptr_tmaterial3d",
    "nothing,kq_material3d_merge,kq_tmaterial3d,ptr_tmaterial3d,kq_tmaterial3d,src_tmaterial3d",
    "nothing,kq_material3d_check,kq_tmaterial3d,ptr_tmaterial3d",
    "nothing,kq_material3d_checkbitmap,kq_tbitmap,ptr_tbitmap,int,destructivecrunch",
    "kq_tbitmap,kq_material3d_getbitmap,kq_tmaterial3d,ptr_tmaterial3d",
    "nothing,kq_material3d_setbitmap,kq_tmaterial3d,ptr_tmaterial3d,kq_tbitmap,ptr_tbitmap",
    "int,kq_material3d_gethandle3dindex,kq_tmaterial3d,ptr_tmaterial3d",
    "nothing,kq_material3d_sethandle3dindex,kq_tmaterial3d,ptr_tmaterial3d,int,index",
    "void,kq_material3d_gethandle3d,kq_tmaterial3d,ptr_tmaterial3d",
    "nothing,kq_material3d_sethandle3d,kq_tmaterial3d,ptr_tmaterial3d,void,handle3d",
    "nothing,kq_material3d_render3dloadmaterial,int,nb_tmaterial3d,kq_tmaterial3d,ptr_tmaterial3d",
    "nothing,kq_material3d_render3dunloadmaterial,int,nb_tmaterial3d,kq_tmaterial3d,ptr_tmaterial3d",
    "kq_tbitmap,kq_material3d_generatetexture,kq_tmaterial3d,ptr_tmaterial3d,kq_tbitmap,ptr_tbitmap,int,type,int,"
    "size",
    "nothing,kq_material3d_getcachedtextureinfo,kq_tmaterial3d,ptr_tmaterial3d,rint,alpha,rint,size",
    "void,kq_material3d_opencachedtexturequality,kq_tmaterial3d,ptr_tmaterial3d",
    "int,kq_material3d_readtexturequality,void,handle,int,index",
    "nothing,kq_material3d_closetexturequality,void,handle",
    "kq_tbitmap,kq_material3d_getcachedtexture,kq_tmaterial3d,ptr_tmaterial3d,int,type,int,size",
    "string,kq_material3d_getcachedtexturedirectory,nothing",
    "nothing,kq_material3d_setcachedtexturedirectory,string,dirname",
    "int,kq_material3d_getcachedtexturedirectorymipmap,nothing",
    "nothing,kq_material3d_setcachedtexturedirectorymipmap,int,flag",
    "int,kq_material3d_getcachedtexturedirectorymask,int,type",
    "nothing,kq_material3d_setcachedtexturedirectorymask,int,type,int,flag",
    "int,kq_material3d_iscachedtexturememory,nothing",
    "nothing,kq_material3d_setcachedtexturememory,int,flag",
    "int,kq_material3d_getinfotxc,string,filename,rint,alpha,rint,size",
    "void,kq_material3d_openqualitytxc,string,filename",
    "kq_tbitmap,kq_material3d_loadtxc,string,filename,int,type,int,size",
    "nothing,kq_material3d_generatetxc,kq_tbitmap,ptr_tbitmap,string,filename",
    "nothing,kq_material3d_disableanimation,kq_tmaterial3d,ptr_tmaterial3d",
    "int,kq_material3d_isanimationenabled,kq_tmaterial3d,ptr_tmaterial3d",
    "nothing,kq_material3d_setanimationtypeblock,kq_tmaterial3d,ptr_tmaterial3d",
    "int,kq_material3d_isanimationtypeblock,kq_tmaterial3d,ptr_tmaterial3d",
    "nothing,kq_material3d_setanimationtypescroll,kq_tmaterial3d,ptr_tmaterial3d",
    "int,kq_material3d_isanimationtypescroll,kq_tmaterial3d,ptr_tmaterial3d",
    "nothing,kq_material3d_setanimationtypewave,kq_tmaterial3d,ptr_tmaterial3d",
    "int,kq_material3d_isanimationtypewave,kq_tmaterial3d,ptr_tmaterial3d",
    "nothing,kq_material3d_setanimationtypetexture,kq_tmaterial3d,ptr_tmaterial3d",
    "int,kq_material3d_isanimationtypetexture,kq_tmaterial3d,ptr_tmaterial3d",
    "int,kq_material3d_getanimationspeed,kq_tmaterial3d,ptr_tmaterial3d",
    "nothing,kq_material3d_setanimationspeed,kq_tmaterial3d,ptr_tmaterial3d,int,speed",
    "nothing,kq_material3d_getanimationsize,kq_tmaterial3d,ptr_tmaterial3d,rint,sizex,rint,sizey",
    "nothing,kq_material3d_setanimationsize,kq_tmaterial3d,ptr_tmaterial3d,int,sizex,int,sizey",
    "int,kq_material3d_getmipmap,kq_tmaterial3d,ptr_tmaterial3d",
    "nothing,kq_material3d_setmipmap,kq_tmaterial3d,ptr_tmaterial3d,int,flag",
    "int,kq_material3d_getfiltering,kq_tmaterial3d,ptr_tmaterial3d",
    "nothing,kq_material3d_setfiltering,kq_tmaterial3d,ptr_tmaterial3d,int,flag",
    "int,kq_material3d_getcompression,kq_tmaterial3d,ptr_tmaterial3d",
    "nothing,kq_material3d_setcompression,kq_tmaterial3d,ptr_tmaterial3d,int,flag",
    "int,kq_material3d_isdynamic,kq_tmaterial3d,ptr_tmaterial3d",
    "nothing,kq_material3d_setdynamic,kq_tmaterial3d,ptr_tmaterial3d,int,flag",
    "nothing,kq_material3d_edit,kq_tmaterial3d,ptr_tmaterial3d",
    "kq_tbitmap,kq_material3d_arraygetbitmap,int,nb_tmaterial3d,kq_tmaterial3d,ptr_tmaterial3d,int,nummaterial",
    "kq_tmaterial3d,kq_material3d_arraygetmaterial,int,nb_tmaterial3d,kq_tmaterial3d,ptr_tmaterial3d,int,"
    "nummaterial",
    "int,kq_material3d_arraygetmaterialindex,int,nb_tmaterial3d,kq_tmaterial3d,ptr_tmaterial3d,kq_tmaterial3d,"
    "child_tmaterial3d",
    "nothing,kq_material3d_arrayinsert,rint,nb_tmaterial3d,kq_tmaterial3d,ptr_tmaterial3d,kq_tbitmap,ptr_tbitmap",
    "nothing,kq_material3d_arrayinsertreference,rint,nb_tmaterial3d,kq_tmaterial3d,ptr_tmaterial3d,string,name,"
    "rvoid,palette,rvoid,picture",
    "nothing,kq_material3d_arrayfree,rint,nb_tmaterial3d,kq_tmaterial3d,ptr_tmaterial3d",
    "nothing,kq_material3d_arrayfreereference,rint,nb_tmaterial3d,kq_tmaterial3d,ptr_tmaterial3d",
};
// Joins the type names, the module name, the class type and the declarations into one constant at
// compile time. Its static storage lets kq_material3d_getheader return its address.
constexpr kq_tbindheader kq_material3d_header =
    kq_bind_header(kq_material3d_type, "kq_material3d", "kq_tmaterial3d", kq_material3d_declaration);

} // namespace

// Weak, so the program links even when nothing defines these bytes; the address is then null.
extern const uint8_t kq_material3d_zhz[] __attribute__((weak));
// Weak as well, so its address has to be tested before its value is read.
extern const int kq_material3d_zhzsize __attribute__((weak));

// The operations without a result for scripts (free, save, merge, edit,
// the speed setter, the renderer's loaders, generatetxc) give 0. The
// handle3dindex pair, the quality records, the cache settings and the
// files take what they get; the arrays refuse a count without cells.
const kq_tzovbinding kq_material3d_binding[] = {
    kq_zov_bindwords("kq_material3d_ginstall", kq_material3d_ginstall, kq_material3d_ginstallwords),
    kq_gmaterial3d<kq_material3d_getparentclass, __LINE__>("kq_material3d_getparentclass"),
    kq_gmaterial3d<kq_material3d_setparentclass, __LINE__>("kq_material3d_setparentclass"),
    kq_gmaterial3dfree<kq_material3d_new>("kq_material3d_new"),
    kq_gmaterial3dfree<kq_material3d_create>("kq_material3d_create"),
    kq_gmaterial3dfree<kq_material3d_load>("kq_material3d_load"),
    kq_gmaterial3dfree<kq_material3d_loadchunck>("kq_material3d_loadchunck"),
    kq_gmaterial3d<kq_bind_int<kq_material3d_save>, __LINE__>("kq_material3d_save"),
    kq_gmaterial3d<kq_material3d_savechunck, __LINE__>("kq_material3d_savechunck"),
    kq_gmaterial3d<kq_bind_int<kq_material3d_free>, __LINE__>("kq_material3d_free"),
    kq_gmaterial3d<kq_material3d_addref, __LINE__>("kq_material3d_addref"),
    kq_gmaterial3d<kq_material3d_getref, __LINE__>("kq_material3d_getref"),
    kq_gmaterial3d<kq_material3d_copy, __LINE__>("kq_material3d_copy"),
    kq_gmaterial3d<kq_bind_int<kq_material3d_merge>, __LINE__, kq_gmaterial3d_both>("kq_material3d_merge"),
    kq_gmaterial3d<kq_material3d_check, __LINE__>("kq_material3d_check"),
    kq_gmaterial3d<kq_material3d_checkbitmap, __LINE__>("kq_material3d_checkbitmap"),
    kq_gmaterial3d<kq_material3d_getbitmap, __LINE__>("kq_material3d_getbitmap"),
    kq_gmaterial3d<kq_material3d_setbitmap, __LINE__>("kq_material3d_setbitmap"),
    kq_gmaterial3dfree<kq_material3d_gethandle3dindex>("kq_material3d_gethandle3dindex"),
    kq_gmaterial3dfree<kq_material3d_sethandle3dindex>("kq_material3d_sethandle3dindex"),
    kq_gmaterial3d<kq_material3d_gethandle3d, __LINE__>("kq_material3d_gethandle3d"),
    kq_gmaterial3d<kq_material3d_sethandle3d, __LINE__>("kq_material3d_sethandle3d"),
    kq_gmaterial3drender<kq_material3d_render3dloadmaterial, __LINE__>("kq_material3d_render3dloadmaterial"),
    kq_gmaterial3drender<kq_material3d_render3dunloadmaterial, __LINE__>("kq_material3d_render3dunloadmaterial"),
    kq_gmaterial3dfree<kq_gmaterial3d_generatetexture<__LINE__>>("kq_material3d_generatetexture"),
    kq_gmaterial3d<kq_material3d_getcachedtextureinfo, __LINE__, 1, kq_gmaterial3d_outpair>(
        "kq_material3d_getcachedtextureinfo"),
    kq_gmaterial3d<kq_material3d_opencachedtexturequality, __LINE__>("kq_material3d_opencachedtexturequality"),
    kq_gmaterial3dfree<kq_material3d_readtexturequality>("kq_material3d_readtexturequality"),
    kq_gmaterial3dfree<kq_material3d_closetexturequality>("kq_material3d_closetexturequality"),
    kq_gmaterial3d<kq_material3d_getcachedtexture, __LINE__>("kq_material3d_getcachedtexture"),
    kq_gmaterial3dfree<kq_material3d_getcachedtexturedirectory>("kq_material3d_getcachedtexturedirectory"),
    kq_gmaterial3dfree<kq_material3d_setcachedtexturedirectory>("kq_material3d_setcachedtexturedirectory"),
    kq_gmaterial3dfree<kq_material3d_getcachedtexturedirectorymipmap>(
        "kq_material3d_getcachedtexturedirectorymipmap"),
    kq_gmaterial3dfree<kq_material3d_setcachedtexturedirectorymipmap>(
        "kq_material3d_setcachedtexturedirectorymipmap"),
    kq_gmaterial3dfree<kq_material3d_getcachedtexturedirectorymask>("kq_material3d_getcachedtexturedirectorymask"),
    kq_gmaterial3dfree<kq_material3d_setcachedtexturedirectorymask>("kq_material3d_setcachedtexturedirectorymask"),
    kq_gmaterial3dfree<kq_material3d_iscachedtexturememory>("kq_material3d_iscachedtexturememory"),
    kq_gmaterial3dfree<kq_material3d_setcachedtexturememory>("kq_material3d_setcachedtexturememory"),
    kq_gmaterial3dfree<kq_material3d_getinfotxc, kq_gmaterial3d_outpair>("kq_material3d_getinfotxc"),
    kq_gmaterial3dfree<kq_material3d_openqualitytxc>("kq_material3d_openqualitytxc"),
    kq_gmaterial3dfree<kq_material3d_loadtxc>("kq_material3d_loadtxc"),
    kq_gmaterial3d<kq_bind_int<kq_material3d_generatetxc>, __LINE__>("kq_material3d_generatetxc"),
    kq_gmaterial3d<kq_material3d_disableanimation, __LINE__>("kq_material3d_disableanimation"),
    kq_gmaterial3d<kq_material3d_isanimationenabled, __LINE__>("kq_material3d_isanimationenabled"),
    kq_gmaterial3d<kq_material3d_setanimationtypeblock, __LINE__>("kq_material3d_setanimationtypeblock"),
    kq_gmaterial3d<kq_material3d_isanimationtypeblock, __LINE__>("kq_material3d_isanimationtypeblock"),
    kq_gmaterial3d<kq_material3d_setanimationtypescroll, __LINE__>("kq_material3d_setanimationtypescroll"),
    kq_gmaterial3d<kq_material3d_isanimationtypescroll, __LINE__>("kq_material3d_isanimationtypescroll"),
    kq_gmaterial3d<kq_material3d_setanimationtypewave, __LINE__>("kq_material3d_setanimationtypewave"),
    kq_gmaterial3d<kq_material3d_isanimationtypewave, __LINE__>("kq_material3d_isanimationtypewave"),
    kq_gmaterial3d<kq_material3d_setanimationtypetexture, __LINE__>("kq_material3d_setanimationtypetexture"),
    kq_gmaterial3d<kq_material3d_isanimationtypetexture, __LINE__>("kq_material3d_isanimationtypetexture"),
    kq_gmaterial3d<kq_material3d_getanimationspeed, __LINE__>("kq_material3d_getanimationspeed"),
    kq_gmaterial3d<kq_bind_int<kq_material3d_setanimationspeed>, __LINE__>("kq_material3d_setanimationspeed"),
    kq_gmaterial3dfresh<kq_material3d_getanimationsize, __LINE__, kq_gmaterial3d_outpair>(
        "kq_material3d_getanimationsize"),
    kq_gmaterial3d<kq_material3d_setanimationsize, __LINE__>("kq_material3d_setanimationsize"),
    kq_gmaterial3d<kq_material3d_getmipmap, __LINE__>("kq_material3d_getmipmap"),
    kq_gmaterial3d<kq_material3d_setmipmap, __LINE__>("kq_material3d_setmipmap"),
    kq_gmaterial3d<kq_material3d_getfiltering, __LINE__>("kq_material3d_getfiltering"),
    kq_gmaterial3d<kq_material3d_setfiltering, __LINE__>("kq_material3d_setfiltering"),
    kq_gmaterial3d<kq_material3d_getcompression, __LINE__>("kq_material3d_getcompression"),
    kq_gmaterial3d<kq_material3d_setcompression, __LINE__>("kq_material3d_setcompression"),
    kq_gmaterial3d<kq_material3d_isdynamic, __LINE__>("kq_material3d_isdynamic"),
    kq_gmaterial3d<kq_material3d_setdynamic, __LINE__>("kq_material3d_setdynamic"),
    kq_gmaterial3d<kq_bind_int<kq_material3d_edit>, __LINE__>("kq_material3d_edit"),
    kq_gmaterial3darray<kq_material3d_arraygetbitmap, __LINE__>("kq_material3d_arraygetbitmap"),
    kq_gmaterial3darray<kq_material3d_arraygetmaterial, __LINE__>("kq_material3d_arraygetmaterial"),
    kq_gmaterial3darray<kq_material3d_arraygetmaterialindex, __LINE__>("kq_material3d_arraygetmaterialindex"),
    kq_gmaterial3darraymoved<kq_material3d_arrayinsert, __LINE__>("kq_material3d_arrayinsert"),
    kq_gmaterial3darraymoved<kq_material3d_arrayinsertreference, __LINE__>("kq_material3d_arrayinsertreference"),
    kq_gmaterial3darraymoved<kq_material3d_arrayfree, __LINE__>("kq_material3d_arrayfree"),
    kq_gmaterial3darraymoved<kq_material3d_arrayfreereference, __LINE__>("kq_material3d_arrayfreereference"),
};
constexpr int kq_material3d_nbbinding =
    static_cast<int>(sizeof kq_material3d_binding / sizeof kq_material3d_binding[0]);
// A row added or dropped stops the build until this number is changed, and with it the count named
// in the header's comment.
static_assert(kq_material3d_nbbinding == 72);
// Keeps the written header as long as the table. It also catches a comma lost between two
// declarations, which would join them and leave 71. Neither assert compares names or order.
static_assert(sizeof kq_material3d_declaration / sizeof kq_material3d_declaration[0] == 72);

// Serves both as the module's import callback and as the target of the table's first row, so a
// script can call it by name too.
int kq_material3d_ginstall()
{
    // The size is passed by address because reading it here would follow a null pointer when the
    // weak symbol is undefined.
    return kq_bind_import("tolvenarkq.kq_material3d", kq_material3d_binding, kq_material3d_nbbinding,
                          kq_material3d_zhz, &kq_material3d_zhzsize);
}

// Returns the table itself, not a copy: the rows are const, live for the whole run and must not be
// freed.
const kq_tzovbinding *kq_material3d_getbinding(int *count)
{
    // null is accepted from a caller that does not want the count. The table has no end marker, so
    // walking it needs the 72 stored here.
    if (count != nullptr)
        *count = kq_material3d_nbbinding;
    return kq_material3d_binding;
}

// Gives 13 name and value pairs: eleven texture types and two counts. The script name
// kq_material3d_nbcachedtexture takes its value from kq_material3d_nbstoredtype, so the two names
// differ for one number.
const kq_tbindconstant *kq_material3d_getconstants(int *count)
{
    // The count is computed from the array, so a constant added there needs no change here.
    if (count != nullptr)
        *count = static_cast<int>(sizeof kq_material3d_constants / sizeof kq_material3d_constants[0]);
    return kq_material3d_constants;
}

// Independent of the import: the header can be read without kq_material3d_ginstall having run.
const kq_tbindheader *kq_material3d_getheader()
{
    return &kq_material3d_header;
}
