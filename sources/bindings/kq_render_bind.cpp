/*
 * Exposes the drawing functions to scripts through a table of 30 rows, which the import callback
 * hands to kq_bind_import. Drawing functions pass through kq_bind_int, which gives scripts an int
 * result, and those that take a camera matrix also get a null check on it. Small adapters stand
 * between the table and the three text functions, whose character type differs from the script's,
 * and one more leads back to the import callback. The declarations repeat the table's order as
 * text and supply the header record.
 */
#include "kq_render_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_render.h"
#include "kq_zov.h"

namespace {

constexpr char kq_render_sourcename[] = "kq_render";

// Argument 3 counting from 0: the camera's x, y and z take bits 0 to 2, so the matrix is 1 << 3 =
// 0x8.
constexpr unsigned kq_grender_matrix = 0x8;

// Every row is an int function that gives 0; the drawing calls keep their
// own bounds (channels, types, vertex counts).
template <auto F> constexpr kq_tzovbinding kq_grender(const char *name)
{
    // Wrapping F lets void functions, such as the text adapters below, stand in the table beside
    // the others. No line is passed, since these rows name no argument to check.
    return kq_bind_row<kq_render_sourcename, kq_bind_int<F>>(name);
}
// A row taking a camera matrix after the camera position: a null one is
// reported with the row's line and nothing is drawn or changed.
template <auto F, int line> constexpr kq_tzovbinding kq_grendercamera(const char *name)
{
    // The mask is fixed, so F must have its matrix as the fourth argument; another position would
    // put the check on the wrong one. The line comes from the caller, so a report points at the
    // row.
    return kq_bind_row<kq_render_sourcename, kq_bind_int<F>, kq_grender_matrix, 0, 0, line>(name);
}

// Scripts pass text as a string; the debug printer reads it as signed
// bytes.
void kq_grender_fastprint(const char *text, int colour)
{
    // The cast changes only the pointer's type and copies nothing. It has to be explicit because
    // char and signed char are distinct types, even where char is signed. A byte such as 0xE9 is
    // then read as -23.
    kq_render_fastprint(reinterpret_cast<const int8_t *>(text), colour);
}
void kq_grender_fastprint2d(float x, float y, const char *text, int colour)
{
    kq_render_fastprint2d(x, y, reinterpret_cast<const int8_t *>(text), colour);
}
void kq_grender_fastprint3d(float cx, float cy, float cz, const kq_tmatrix *matrix, float x, float y, float z,
                            const char *text, int colour)
{
    // The camera position and matrix stay in front in the adapter too, so that the matrix check of
    // kq_grendercamera still falls on the fourth argument.
    kq_render_fastprint3d(cx, cy, cz, matrix, x, y, z, reinterpret_cast<const int8_t *>(text), colour);
}

// Scripts reach the import callback as a function of its own.
int kq_grender_ginstall()
{
    // The table holds this adapter, and the function it calls hands that same table to
    // kq_bind_import.
    return kq_render_ginstall();
}

// Script-side signature of the import callback: an int result and no parameters.
constexpr const char *kq_render_ginstallwords[] = {"int"};

// The script header as the module's documentation writes it.
constexpr const char *kq_render_type[] = {"kq_tzov", "kq_tmatrix"};
// Long declarations are split over adjacent literals, which join without a separator, so the comma
// at the end of a first part is needed. The split may fall inside a pair: "float," and
// "texturewidth" in the spriteblock entry still form one parameter.
constexpr const char *kq_render_declaration[] = {
    "int,kq_render_ginstall,nothing",
    "int,kq_render_install,nothing",
    "int,kq_render_uninstall,nothing",
    "int,kq_render_fastpoint2d,float,x,float,y,int,color",
    "int,kq_render_fastpoint3d,float,camerax,float,cameray,float,cameraz,kq_tmatrix,ptr_tmatrix,float,x,float,y,"
    "float,z,int,color",
    "int,kq_render_fastline2d,float,x1,float,y1,float,x2,float,y2,int,color",
    "int,kq_render_fastline3d,float,camerax,float,cameray,float,cameraz,kq_tmatrix,ptr_tmatrix,float,x1,float,y1,"
    "float,z1,float,x2,float,y2,float,z2,int,color",
    "int,kq_render_fastsphere2d,float,x,float,y,float,radius,int,color",
    "int,kq_render_fastsphere3d,float,camerax,float,cameray,float,cameraz,kq_tmatrix,ptr_tmatrix,float,x,float,y,"
    "float,z,float,radius,int,color",
    "int,kq_render_fastbox2d,float,x,float,y,float,sizex,float,sizey,int,color",
    "int,kq_render_fastbox3d,float,camerax,float,cameray,float,cameraz,kq_tmatrix,ptr_tmatrix,float,x,float,y,"
    "float,z,float,sizex,float,sizey,float,sizez,int,color",
    "int,kq_render_fastprint,string,text,int,color",
    "int,kq_render_fastprint2d,float,x,float,y,string,text,int,color",
    "int,kq_render_fastprint3d,float,camerax,float,cameray,float,cameraz,kq_tmatrix,ptr_tmatrix,float,x,float,y,"
    "float,z,string,text,int,color",
    "int,kq_render_camera,float,camerax,float,cameray,float,cameraz,kq_tmatrix,ptr_tmatrix",
    "int,kq_render_shader,int,channel,int,material,int,alpha,int,red,int,green,int,blue,int,render",
    "int,kq_render_begin,int,mode",
    "int,kq_render_vertex,float,x,float,y,float,z,float,a,float,r,float,g,float,b",
    "int,kq_render_mapchannel,float,u,float,v",
    "int,kq_render_end,nothing",
    "int,kq_render_point,float,x,float,y,float,z",
    "int,kq_render_line2d,float,x1,float,y1,float,z1,float,x2,float,y2,float,z2",
    "int,kq_render_line3d,float,x1,float,y1,float,z1,float,x2,float,y2,float,z2",
    "int,kq_render_sprite,float,x,float,y,float,z,float,width,float,height",
    "int,kq_render_spriterotozoom,float,x,float,y,float,z,float,width,float,height,float,zoom,int,angle",
    "int,kq_render_spriteblock,float,x,float,y,float,z,float,width,float,height,float,u,float,v,float,"
    "texturewidth,float,textureheight,int,angle",
    "int,kq_render_circle,float,x,float,y,float,z,float,radiusx,float,radiusy,float,u,float,v,float,radiusu,"
    "float,radiusv,int,angle",
    "int,kq_render_sphere,float,x,float,y,float,z,float,radius,int,segment",
    "int,kq_render_box,float,x,float,y,float,z,float,sizex,float,sizey,float,sizez",
    "int,kq_render_bloom,int,material,int,render,int,intensity,int,spread",
};
// The two nulls stand where the projectile header gives a class and its record type; the drawing
// functions belong to no class.
constexpr kq_tbindheader kq_render_header = kq_bind_header(kq_render_type, nullptr, nullptr, kq_render_declaration);

} // namespace

extern const uint8_t kq_render_zhz[] __attribute__((weak));
// Weak, so a build without the packed header links and both addresses are null.
extern const int kq_render_zhzsize __attribute__((weak));

// The string is the name scripts use, whatever function stands behind it: "kq_render_fastprint"
// runs kq_grender_fastprint. The camera rows write __LINE__ here so that each carries its own
// line, and moving a row changes the number it reports.
const kq_tzovbinding kq_render_binding[] = {
    kq_zov_bindwords("kq_render_ginstall", kq_grender_ginstall, kq_render_ginstallwords),
    kq_grender<kq_render_install>("kq_render_install"),
    kq_grender<kq_render_uninstall>("kq_render_uninstall"),
    kq_grender<kq_render_fastpoint2d>("kq_render_fastpoint2d"),
    kq_grendercamera<kq_render_fastpoint3d, __LINE__>("kq_render_fastpoint3d"),
    kq_grender<kq_render_fastline2d>("kq_render_fastline2d"),
    kq_grendercamera<kq_render_fastline3d, __LINE__>("kq_render_fastline3d"),
    kq_grender<kq_render_fastsphere2d>("kq_render_fastsphere2d"),
    kq_grendercamera<kq_render_fastsphere3d, __LINE__>("kq_render_fastsphere3d"),
    kq_grender<kq_render_fastbox2d>("kq_render_fastbox2d"),
    kq_grendercamera<kq_render_fastbox3d, __LINE__>("kq_render_fastbox3d"),
    kq_grender<kq_grender_fastprint>("kq_render_fastprint"),
    kq_grender<kq_grender_fastprint2d>("kq_render_fastprint2d"),
    kq_grendercamera<kq_grender_fastprint3d, __LINE__>("kq_render_fastprint3d"),
    kq_grendercamera<kq_render_camera, __LINE__>("kq_render_camera"),
    kq_grender<kq_render_shader>("kq_render_shader"),
    kq_grender<kq_render_begin>("kq_render_begin"),
    kq_grender<kq_render_vertex>("kq_render_vertex"),
    kq_grender<kq_render_mapchannel>("kq_render_mapchannel"),
    kq_grender<kq_render_end>("kq_render_end"),
    kq_grender<kq_render_point>("kq_render_point"),
    kq_grender<kq_render_line2d>("kq_render_line2d"),
    kq_grender<kq_render_line3d>("kq_render_line3d"),
    kq_grender<kq_render_sprite>("kq_render_sprite"),
    kq_grender<kq_render_spriterotozoom>("kq_render_spriterotozoom"),
    kq_grender<kq_render_spriteblock>("kq_render_spriteblock"),
    kq_grender<kq_render_circle>("kq_render_circle"),
    kq_grender<kq_render_sphere>("kq_render_sphere"),
    kq_grender<kq_render_box>("kq_render_box"),
    kq_grender<kq_render_bloom>("kq_render_bloom"),
};
constexpr int kq_render_nbbinding = static_cast<int>(sizeof kq_render_binding / sizeof kq_render_binding[0]);
// A row added to only one of the two lists stops the build here or at the next assertion. A
// difference in order passes unnoticed, so insert at the same place in both.
static_assert(kq_render_nbbinding == 30);
static_assert(sizeof kq_render_declaration / sizeof kq_render_declaration[0] == 30);

int kq_render_ginstall()
{
    // The size is passed by address because, without a definition of the weak symbol, reading its
    // value here would go through null.
    return kq_bind_import("tolvenarkq.kq_render", kq_render_binding, kq_render_nbbinding, kq_render_zhz,
                          &kq_render_zhzsize);
}

const kq_tzovbinding *kq_render_getbinding(int *count)
{
    // The row count is optional; the returned table is static and is not the caller's to free.
    if (count != nullptr)
        *count = kq_render_nbbinding;
    return kq_render_binding;
}

const kq_tbindheader *kq_render_getheader()
{
    // The record is static too and points at the declaration strings, not at the packed bytes.
    return &kq_render_header;
}
