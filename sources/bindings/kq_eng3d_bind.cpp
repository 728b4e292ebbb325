/*
 * Gives scripts the 3D pipeline: its state, point rotation, visibility and intersection tests,
 * materials and collision results. Rows come in three kinds: guarded ones that test a handle
 * first, output rows whose references are written without being read, and free ones that go
 * straight to the operation. Two local functions stand between the table and the pixel copies to
 * test the buffer and its size. The import callback hands the table to kq_bind_import, and a text
 * header declares the same functions in the same order, so a change to one list has to be made in
 * the other.
 */
#include "kq_eng3d_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_eng3d.h"
#include "kq_zov.h"
#include "kq_zovcall.h"

namespace {

// Kept as a named array with static storage, since the row templates take it as a template
// argument and a string literal cannot be one. The two pixel copies report under the same name.
constexpr char kq_eng3d_sourcename[] = "kq_eng3d";

// A row whose handles named by checked are tested: a null one is reported
// with the row's line and gives 0 without calling the operation; bits of
// out name the references read and written back.
template <auto F, int line, unsigned checked, unsigned out = 0> constexpr kq_tzovbinding kq_geng3d(const char *name)
{
    // Both masks count parameters from bit 0. For kq_eng3d_getspherevisibilitymin, checked is 0x8
    // and out is 0xf0: the matrix at position 3 is tested for null, and the four values at 4 to 7
    // are read before the call and written back after it. The line must come from the table row as
    // a template argument, because __LINE__ written here would be the same for all rows.
    return kq_bind_row<kq_eng3d_sourcename, F, checked, out, 0, line>(name);
}
// A row whose outputs (bits of out) the operation only writes: the script's
// old values are not read.
template <auto F, int line, unsigned checked, unsigned out> constexpr kq_tzovbinding kq_geng3dout(const char *name)
{
    // The mask goes in twice because here the references and the write-only ones are the same set.
    // Use this kind only where the operation ignores the old values: the sphere visibility rows
    // take their sphere in through the same references that carry the answer, so they stay with
    // kq_geng3d.
    return kq_bind_outrow<kq_eng3d_sourcename, F, checked, out, out, 0, line>(name);
}
// A row without a guard: plain values, or state the pipeline keeps.
template <auto F> constexpr kq_tzovbinding kq_geng3dfree(const char *name)
{
    // No masks and no line are given, so the row tests no handle and writes no reference back. A
    // function that takes a handle the operation cannot do without, or that returns values through
    // references, needs one of the two kinds above.
    return kq_bind_row<kq_eng3d_sourcename, F>(name);
}

// Bit 0, the first parameter: the material or the rotation block that the guarded operations work
// on.
constexpr unsigned kq_geng3d_first = 0x1;
// 0x8 is bit 3: camerax, cameray and cameraz take positions 0 to 2, so the matrix is at 3 in all
// the visibility tests.
constexpr unsigned kq_geng3d_matrix = 0x8;            // the camera matrix after the camera position
constexpr unsigned kq_geng3d_outthree = 0x7;          // three values at 0 .. 2
// 0xf0 is bits 4 to 7, directly after the matrix at 3. A parameter added before the sphere would
// shift these positions, and the mask would then name the wrong ones.
constexpr unsigned kq_geng3d_outsphere = 0xf0;        // x, y, z and radius at 4 .. 7
// 0xfc00 is bits 10 to 15: three camera values, the matrix, three for the box position and three
// for its size fill 0 to 9, and the bounds follow from minx to maxz.
constexpr unsigned kq_geng3d_outbox = 0xfc00;         // the six bounds at 10 .. 15

// The pixel copies take the caller's buffer on trust: a missing one, or a
// size that leaves nothing to copy, is the script's mistake and is reported.
int kq_eng3d_bindscreencapture(uint16_t *pixels, int width, int height)
{
    // The sides are tested before the size of the buffer, so kq_bind_holds is asked only about a
    // picture with at least one pixel. The product is taken in 64 bits, as two large int sides
    // could overflow. A capture of 640 x 480 asks for 307200 pixels of 2 bytes, that is 614400
    // bytes.
    if (pixels == nullptr || width < 1 || height < 1 ||
        !kq_bind_holds(pixels, static_cast<int64_t>(width) * height, sizeof(uint16_t))) {
        // The line reported is this one, not the table row's: the row is a free one and carries no
        // line.
        kq_zov_error(kq_eng3d_sourcename, __LINE__);
        // The same 0 as after a capture that was made, so a script cannot tell the two apart by
        // the result; the report is what marks the refusal.
        return 0;
    }
    kq_eng3d_screencapture(pixels, width, height);
    return 0;
}

// Its row tests the first parameter, so a null material is reported with the row's line and never
// gets this far. What remains to test here is the pixel pointer and the two sides, and those are
// reported with the line inside this function. A mistake in the material and one in the picture
// therefore show up under different lines.
int kq_eng3d_bindupdatematerial(kq_tmaterial3d *material, const uint16_t *pixels, int width, int height)
{
    // A side of 0 or less is refused like a missing buffer: 0 x 64 has no pixel to copy, and the
    // material keeps its picture because the operation is not called.
    if (pixels == nullptr || width < 1 || height < 1) {
        kq_zov_error(kq_eng3d_sourcename, __LINE__);
        return 0;
    }
    kq_eng3d_updatematerial(material, pixels, width, height);
    return 0;
}

// Handed to kq_zov_bindwords for the import callback, the one row in the table that is not built
// by the three templates above.
constexpr const char *kq_eng3d_ginstallwords[] = {"int"};

// The script header as the module's documentation writes it.
constexpr const char *kq_eng3d_type[] = {"kq_tzov", "kq_tmaterial3d", "kq_teng3drotate", "kq_tmatrix"};
// Each entry is a comma-separated list: result type, function name, then a type and a name for
// each parameter, or the word nothing when there are none. rint and rfloat mark the references,
// and they have to agree with the out mask of the row: the three rint of
// kq_eng3d_getbackgroundcolor sit at 0 to 2, which is 0x7. Long entries are split into adjacent
// literals that the compiler joins, so a piece needs its own comma at the seam. A comma left out
// between two entries would join them into one, and the count check below would fail.
constexpr const char *kq_eng3d_declaration[] = {
    "int,kq_eng3d_ginstall,kq_tzov,ptr_tzov",
    "int,kq_eng3d_install,int,flag,int,nbface",
    "int,kq_eng3d_uninstall,nothing",
    "int,kq_eng3d_switchtowireframe,nothing",
    "int,kq_eng3d_switchtozbuffer,nothing",
    "int,kq_eng3d_getflag,nothing",
    "int,kq_eng3d_begin3d,nothing",
    "int,kq_eng3d_end3d,nothing",
    "int,kq_eng3d_flush,nothing",
    "int,kq_eng3d_screencapture,void,pixels,int,sizex,int,sizey",
    "int,kq_eng3d_updatematerial,kq_tmaterial3d,ptr_tmaterial3d,void,pixels,int,sizex,int,sizey",
    "int,kq_eng3d_screentomaterial,kq_tmaterial3d,ptr_tmaterial3d",
    "int,kq_eng3d_isinstalled,nothing",
    "int,kq_eng3d_isdisplaying,nothing",
    "int,kq_eng3d_getbackgroundcolor,rint,red,rint,green,rint,blue",
    "int,kq_eng3d_setbackgroundcolor,int,red,int,green,int,blue",
    "int,kq_eng3d_clearscreen,nothing",
    "int,kq_eng3d_getbrightness,nothing",
    "int,kq_eng3d_setbrightness,int,value",
    "int,kq_eng3d_getcontrast,nothing",
    "int,kq_eng3d_setcontrast,int,value",
    "int,kq_eng3d_setclipping,int,xmin,int,xmax,int,ymin,int,ymax,int,zmax",
    "int,kq_eng3d_getclippingxmin,nothing",
    "int,kq_eng3d_getclippingxmax,nothing",
    "int,kq_eng3d_getclippingymin,nothing",
    "int,kq_eng3d_getclippingymax,nothing",
    "int,kq_eng3d_getclippingzmax,nothing",
    "float,kq_eng3d_convertscreentorenderx,float,x",
    "float,kq_eng3d_convertscreentorendery,float,y",
    "float,kq_eng3d_convertrendertoscreenx,float,x",
    "float,kq_eng3d_convertrendertoscreeny,float,y",
    "float,kq_eng3d_getweldingsize,nothing",
    "int,kq_eng3d_setweldingsize,float,size",
    "int,kq_eng3d_getfov,nothing",
    "int,kq_eng3d_setfov,int,fov",
    "float,kq_eng3d_getgenericfov,nothing",
    "int,kq_eng3d_rotatepts2d,kq_teng3drotate,ptr_teng3drotate",
    "int,kq_eng3d_rotateblendpts2d,kq_teng3drotate,ptr_teng3drotate",
    "int,kq_eng3d_rotatepts2dfix,kq_teng3drotate,ptr_teng3drotate",
    "int,kq_eng3d_rotateblendpts2dfix,kq_teng3drotate,ptr_teng3drotate",
    "int,kq_eng3d_rotatepts3d,kq_teng3drotate,ptr_teng3drotate",
    "int,kq_eng3d_rotatepts3dfix,kq_teng3drotate,ptr_teng3drotate",
    "int,kq_eng3d_rotateblendpts3d,kq_teng3drotate,ptr_teng3drotate",
    "int,kq_eng3d_rotateblendpts3dfix,kq_teng3drotate,ptr_teng3drotate",
    "int,kq_eng3d_rotatenorm3d,kq_teng3drotate,ptr_teng3drotate",
    "int,kq_eng3d_rotateblendnorm3d,kq_teng3drotate,ptr_teng3drotate",
    "int,kq_eng3d_morph3d,kq_teng3drotate,ptr_teng3drotate",
    "int,kq_eng3d_getspherevisibilitymin,float,camerax,float,cameray,float,cameraz,kq_tmatrix,ptr_tmatrix,"
    "rfloat,x,rfloat,y,rfloat,z,rfloat,radius",
    "int,kq_eng3d_getspherevisibilitymax,float,camerax,float,cameray,float,cameraz,kq_tmatrix,ptr_tmatrix,"
    "rfloat,x,rfloat,y,rfloat,z,rfloat,radius",
    "int,kq_eng3d_checkspherevisibility,float,camerax,float,cameray,float,cameraz,kq_tmatrix,ptr_tmatrix,float,"
    "x,float,y,float,z,float,radius",
    "int,kq_eng3d_getboxvisibilitymax,float,camerax,float,cameray,float,cameraz,kq_tmatrix,ptr_tmatrix,float,x,"
    "float,y,float,z,float,sizex,float,sizey,float,sizez,rfloat,minx,rfloat,maxx,rfloat,miny,rfloat,maxy,rfloat,"
    "minz,rfloat,maxz",
    "int,kq_eng3d_getboxvisibilitymin,float,camerax,float,cameray,float,cameraz,kq_tmatrix,ptr_tmatrix,float,x,"
    "float,y,float,z,float,sizex,float,sizey,float,sizez,rfloat,minx,rfloat,maxx,rfloat,miny,rfloat,maxy,rfloat,"
    "minz,rfloat,maxz",
    "int,kq_eng3d_checkboxvisibility,float,camerax,float,cameray,float,cameraz,kq_tmatrix,ptr_tmatrix,float,x,"
    "float,y,float,z,float,sizex,float,sizey,float,sizez",
    "int,kq_eng3d_checkspheretosphereintersection,float,x1,float,y1,float,z1,float,radius1,float,x2,float,y2,"
    "float,z2,float,radius2",
    "int,kq_eng3d_checkspheretoboxintersection,float,x,float,y,float,z,float,radius,float,boxx,float,boxy,float,"
    "boxz,float,sizex,float,sizey,float,sizez",
    "int,kq_eng3d_checkboxtoboxintersection,float,x1,float,y1,float,z1,float,sizex1,float,sizey1,float,sizez1,"
    "float,x2,float,y2,float,z2,float,sizex2,float,sizey2,float,sizez2",
    "int,kq_eng3d_getnbmaterial3d,nothing",
    "kq_tmaterial3d,kq_eng3d_getindexedmaterial3d,int,index",
    "kq_tmaterial3d,kq_eng3d_getnamedmaterial3d,string,name",
    "int,kq_eng3d_getmaterial3dindex,kq_tmaterial3d,ptr_tmaterial3d",
    "int,kq_eng3d_getvramusage,nothing",
    "int,kq_eng3d_getcol3dtype,nothing",
    "int,kq_eng3d_setcol3dtype,int,type",
    "int,kq_eng3d_getcol3dactor,nothing",
    "int,kq_eng3d_setcol3dactor,int,actor",
    "int,kq_eng3d_getcol3deventbox,nothing",
    "int,kq_eng3d_setcol3deventbox,int,eventbox",
    "int,kq_eng3d_getcol3dsector,nothing",
    "int,kq_eng3d_setcol3dsector,int,sector",
    "int,kq_eng3d_getcol3dobj3d,nothing",
    "int,kq_eng3d_setcol3dobj3d,int,obj3d",
    "int,kq_eng3d_getcol3dface,nothing",
    "int,kq_eng3d_setcol3dface,int,face",
    "int,kq_eng3d_getcol3dpos,rfloat,x,rfloat,y,rfloat,z",
    "int,kq_eng3d_setcol3dpos,float,x,float,y,float,z",
    "int,kq_eng3d_getcol3dnorm,rfloat,x,rfloat,y,rfloat,z",
    "int,kq_eng3d_setcol3dnorm,float,x,float,y,float,z",
};
// constexpr, so the header is put together at compile time and is ready before any code asks for
// it. It is built from the two lists above, with the two arguments between them left null.
constexpr kq_tbindheader kq_eng3d_header = kq_bind_header(kq_eng3d_type, nullptr, nullptr, kq_eng3d_declaration);

} // namespace

// Weak, so a program in which nothing defines the two symbols still links. Their addresses are
// then null, which is why the code below uses the addresses and does not read the size itself.
extern const uint8_t kq_eng3d_zhz[] __attribute__((weak));
extern const int kq_eng3d_zhzsize __attribute__((weak));

// The operations without a result for scripts give 0. The camera matrix of
// the visibility tests is read whole, so a null one is refused.
const kq_tzovbinding kq_eng3d_binding[] = {
    kq_zov_bindwords("kq_eng3d_ginstall", kq_eng3d_ginstall, kq_eng3d_ginstallwords),
    kq_geng3dfree<kq_eng3d_install>("kq_eng3d_install"),
    kq_geng3dfree<kq_eng3d_uninstall>("kq_eng3d_uninstall"),
    kq_geng3dfree<kq_eng3d_switchtowireframe>("kq_eng3d_switchtowireframe"),
    kq_geng3dfree<kq_eng3d_switchtozbuffer>("kq_eng3d_switchtozbuffer"),
    kq_geng3dfree<kq_eng3d_getflag>("kq_eng3d_getflag"),
    kq_geng3dfree<kq_eng3d_begin3d>("kq_eng3d_begin3d"),
    kq_geng3dfree<kq_eng3d_end3d>("kq_eng3d_end3d"),
    kq_geng3dfree<kq_eng3d_flush>("kq_eng3d_flush"),
    kq_geng3dfree<kq_eng3d_bindscreencapture>("kq_eng3d_screencapture"),
    kq_geng3d<kq_eng3d_bindupdatematerial, __LINE__, kq_geng3d_first>("kq_eng3d_updatematerial"),
    kq_geng3d<kq_bind_int<kq_eng3d_screentomaterial>, __LINE__, kq_geng3d_first>("kq_eng3d_screentomaterial"),
    kq_geng3dfree<kq_eng3d_isinstalled>("kq_eng3d_isinstalled"),
    kq_geng3dfree<kq_eng3d_isdisplaying>("kq_eng3d_isdisplaying"),
    kq_geng3dout<kq_eng3d_getbackgroundcolor, __LINE__, 0, kq_geng3d_outthree>("kq_eng3d_getbackgroundcolor"),
    kq_geng3dfree<kq_eng3d_setbackgroundcolor>("kq_eng3d_setbackgroundcolor"),
    kq_geng3dfree<kq_eng3d_clearscreen>("kq_eng3d_clearscreen"),
    kq_geng3dfree<kq_eng3d_getbrightness>("kq_eng3d_getbrightness"),
    kq_geng3dfree<kq_eng3d_setbrightness>("kq_eng3d_setbrightness"),
    kq_geng3dfree<kq_eng3d_getcontrast>("kq_eng3d_getcontrast"),
    kq_geng3dfree<kq_eng3d_setcontrast>("kq_eng3d_setcontrast"),
    kq_geng3dfree<kq_eng3d_setclipping>("kq_eng3d_setclipping"),
    kq_geng3dfree<kq_eng3d_getclippingxmin>("kq_eng3d_getclippingxmin"),
    kq_geng3dfree<kq_eng3d_getclippingxmax>("kq_eng3d_getclippingxmax"),
    kq_geng3dfree<kq_eng3d_getclippingymin>("kq_eng3d_getclippingymin"),
    kq_geng3dfree<kq_eng3d_getclippingymax>("kq_eng3d_getclippingymax"),
    kq_geng3dfree<kq_eng3d_getclippingzmax>("kq_eng3d_getclippingzmax"),
    kq_geng3dfree<kq_eng3d_convertscreentorenderx>("kq_eng3d_convertscreentorenderx"),
    kq_geng3dfree<kq_eng3d_convertscreentorendery>("kq_eng3d_convertscreentorendery"),
    kq_geng3dfree<kq_eng3d_convertrendertoscreenx>("kq_eng3d_convertrendertoscreenx"),
    kq_geng3dfree<kq_eng3d_convertrendertoscreeny>("kq_eng3d_convertrendertoscreeny"),
    kq_geng3dfree<kq_eng3d_getweldingsize>("kq_eng3d_getweldingsize"),
    kq_geng3dfree<kq_eng3d_setweldingsize>("kq_eng3d_setweldingsize"),
    kq_geng3dfree<kq_eng3d_getfov>("kq_eng3d_getfov"),
    kq_geng3dfree<kq_eng3d_setfov>("kq_eng3d_setfov"),
    kq_geng3dfree<kq_eng3d_getgenericfov>("kq_eng3d_getgenericfov"),
    kq_geng3d<kq_eng3d_rotatepts2d, __LINE__, kq_geng3d_first>("kq_eng3d_rotatepts2d"),
    kq_geng3d<kq_eng3d_rotateblendpts2d, __LINE__, kq_geng3d_first>("kq_eng3d_rotateblendpts2d"),
    kq_geng3d<kq_eng3d_rotatepts2dfix, __LINE__, kq_geng3d_first>("kq_eng3d_rotatepts2dfix"),
    kq_geng3d<kq_eng3d_rotateblendpts2dfix, __LINE__, kq_geng3d_first>("kq_eng3d_rotateblendpts2dfix"),
    kq_geng3d<kq_eng3d_rotatepts3d, __LINE__, kq_geng3d_first>("kq_eng3d_rotatepts3d"),
    kq_geng3d<kq_eng3d_rotatepts3dfix, __LINE__, kq_geng3d_first>("kq_eng3d_rotatepts3dfix"),
    kq_geng3d<kq_eng3d_rotateblendpts3d, __LINE__, kq_geng3d_first>("kq_eng3d_rotateblendpts3d"),
    kq_geng3d<kq_eng3d_rotateblendpts3dfix, __LINE__, kq_geng3d_first>("kq_eng3d_rotateblendpts3dfix"),
    kq_geng3d<kq_eng3d_rotatenorm3d, __LINE__, kq_geng3d_first>("kq_eng3d_rotatenorm3d"),
    kq_geng3d<kq_eng3d_rotateblendnorm3d, __LINE__, kq_geng3d_first>("kq_eng3d_rotateblendnorm3d"),
    kq_geng3d<kq_eng3d_morph3d, __LINE__, kq_geng3d_first>("kq_eng3d_morph3d"),
    kq_geng3d<kq_eng3d_getspherevisibilitymin, __LINE__, kq_geng3d_matrix, kq_geng3d_outsphere>(
        "kq_eng3d_getspherevisibilitymin"),
    kq_geng3d<kq_eng3d_getspherevisibilitymax, __LINE__, kq_geng3d_matrix, kq_geng3d_outsphere>(
        "kq_eng3d_getspherevisibilitymax"),
    kq_geng3d<kq_eng3d_checkspherevisibility, __LINE__, kq_geng3d_matrix>("kq_eng3d_checkspherevisibility"),
    kq_geng3dout<kq_eng3d_getboxvisibilitymax, __LINE__, kq_geng3d_matrix, kq_geng3d_outbox>(
        "kq_eng3d_getboxvisibilitymax"),
    kq_geng3dout<kq_eng3d_getboxvisibilitymin, __LINE__, kq_geng3d_matrix, kq_geng3d_outbox>(
        "kq_eng3d_getboxvisibilitymin"),
    kq_geng3d<kq_eng3d_checkboxvisibility, __LINE__, kq_geng3d_matrix>("kq_eng3d_checkboxvisibility"),
    kq_geng3dfree<kq_eng3d_checkspheretosphereintersection>("kq_eng3d_checkspheretosphereintersection"),
    kq_geng3dfree<kq_eng3d_checkspheretoboxintersection>("kq_eng3d_checkspheretoboxintersection"),
    kq_geng3dfree<kq_eng3d_checkboxtoboxintersection>("kq_eng3d_checkboxtoboxintersection"),
    kq_geng3dfree<kq_eng3d_getnbmaterial3d>("kq_eng3d_getnbmaterial3d"),
    kq_geng3dfree<kq_eng3d_getindexedmaterial3d>("kq_eng3d_getindexedmaterial3d"),
    kq_geng3dfree<kq_eng3d_getnamedmaterial3d>("kq_eng3d_getnamedmaterial3d"),
    kq_geng3d<kq_eng3d_getmaterial3dindex, __LINE__, kq_geng3d_first>("kq_eng3d_getmaterial3dindex"),
    kq_geng3dfree<kq_eng3d_getvramusage>("kq_eng3d_getvramusage"),
    kq_geng3dfree<kq_eng3d_getcol3dtype>("kq_eng3d_getcol3dtype"),
    kq_geng3dfree<kq_eng3d_setcol3dtype>("kq_eng3d_setcol3dtype"),
    kq_geng3dfree<kq_eng3d_getcol3dactor>("kq_eng3d_getcol3dactor"),
    kq_geng3dfree<kq_eng3d_setcol3dactor>("kq_eng3d_setcol3dactor"),
    kq_geng3dfree<kq_eng3d_getcol3deventbox>("kq_eng3d_getcol3deventbox"),
    kq_geng3dfree<kq_eng3d_setcol3deventbox>("kq_eng3d_setcol3deventbox"),
    kq_geng3dfree<kq_eng3d_getcol3dsector>("kq_eng3d_getcol3dsector"),
    kq_geng3dfree<kq_eng3d_setcol3dsector>("kq_eng3d_setcol3dsector"),
    kq_geng3dfree<kq_eng3d_getcol3dobj3d>("kq_eng3d_getcol3dobj3d"),
    kq_geng3dfree<kq_eng3d_setcol3dobj3d>("kq_eng3d_setcol3dobj3d"),
    kq_geng3dfree<kq_eng3d_getcol3dface>("kq_eng3d_getcol3dface"),
    kq_geng3dfree<kq_eng3d_setcol3dface>("kq_eng3d_setcol3dface"),
    kq_geng3dout<kq_eng3d_getcol3dpos, __LINE__, 0, kq_geng3d_outthree>("kq_eng3d_getcol3dpos"),
    kq_geng3dfree<kq_eng3d_setcol3dpos>("kq_eng3d_setcol3dpos"),
    kq_geng3dout<kq_eng3d_getcol3dnorm, __LINE__, 0, kq_geng3d_outthree>("kq_eng3d_getcol3dnorm"),
    kq_geng3dfree<kq_eng3d_setcol3dnorm>("kq_eng3d_setcol3dnorm"),
};
// Worked out from the array, so the number given to the importer and to kq_eng3d_getbinding
// follows the rows by itself.
constexpr int kq_eng3d_nbbinding = static_cast<int>(sizeof kq_eng3d_binding / sizeof kq_eng3d_binding[0]);
// A row lost or added by accident stops the build here; a wanted change means raising or lowering
// this number and the next one together.
static_assert(kq_eng3d_nbbinding == 77);
// Ties the text header to the table by number alone. A name spelled differently in the two lists,
// or a parameter list that no longer fits the function, still compiles, so compare the entry with
// its row by hand when changing either.
static_assert(sizeof kq_eng3d_declaration / sizeof kq_eng3d_declaration[0] == 77);

int kq_eng3d_ginstall()
{
    // The size goes over as an address: with the weak symbol undefined, reading its value here
    // would go through a null address.
    return kq_bind_import("tolvenarkq.kq_eng3d", kq_eng3d_binding, kq_eng3d_nbbinding, kq_eng3d_zhz,
                          &kq_eng3d_zhzsize);
}

// The rows belong to this module and are static and const, so the caller may keep the pointer but
// must not free or change them. Without the count a caller has no way to find the end, as the
// table has no closing row.
const kq_tzovbinding *kq_eng3d_getbinding(int *count)
{
    // A null count is accepted and skipped, for a caller that wants the first row or already knows
    // the number.
    if (count != nullptr)
        *count = kq_eng3d_nbbinding;
    return kq_eng3d_binding;
}

// Hands out the address of the one static header, so repeated calls give the same pointer and
// nothing has to be released.
const kq_tbindheader *kq_eng3d_getheader()
{
    return &kq_eng3d_header;
}
