#ifndef KQ_ENG3D_H
#define KQ_ENG3D_H

#include <cstdint>

#include "kq_col3dinfo.h"
#include "kq_material3d.h"
#include "kq_obj3d.h"

// The 3D pipeline's global record: what is built so far of it, in its
// field order. The whole record is zero when the program starts, but for
// the welding distance.
struct kq_teng3d {
    int32_t installed; // 1 while installed
    uint32_t flags;    // kq_eng3d_flag* bits
    // The position tolerance of welding, snapping and merging; the options
    // keep it in 1/256 units under "importer_weldingsize".
    float weldingsize = 1.0f;
    // The clip rectangle, inclusive, in screen pixels, and as floats with
    // one past the right and bottom edges.
    int32_t clipxmin;
    float clipleft;
    int32_t clipxmax;
    float clipright;
    int32_t clipymin;
    float cliptop;
    int32_t clipymax;
    float clipbottom;
    // The far clipping depth in camera units.
    int32_t farz;
    float farzf;
    // Screen position of the optical axis.
    float centrex;
    float centrey;
    int32_t fov;       // vertical field of view in angle units
    float genericfov;  // projection factor: x / (z x factor) + centre x
    int32_t bucketshift; // depth-to-bucket shift, 0 .. 8
    // The background colour, 0 .. 255 each; both back ends clear to it.
    int32_t backgroundred;
    int32_t backgroundgreen;
    int32_t backgroundblue;
    // The renderer's current material table, then the texture cache's
    // directory, masks, no-mip-map and memory flags and memory table: the
    // material module's, lent to it; install and uninstall leave them as
    // they are.
    kq_tmaterial3dpipeline material;
    kq_ttexturecache texturecache;
};

extern kq_teng3d ptr_teng3d;
// The last hit of any collision test; zero until a test writes it.
extern kq_teng3dcol3dinfo ptr_teng3dcol3dinfo;

constexpr uint32_t kq_eng3d_flagoutput = kq_obj3d_pipelineoutput;
constexpr uint32_t kq_eng3d_flagwireframe = kq_obj3d_pipelinewireframe;
constexpr uint32_t kq_eng3d_flaghardware = 0x40;
constexpr uint32_t kq_eng3d_flagcameraspace = 0x80;
constexpr uint32_t kq_eng3d_flagstaticgeom = kq_obj3d_pipelinestaticgeom;
constexpr uint32_t kq_eng3d_flagdynamicgeom = kq_obj3d_pipelinedynamicgeom;

// The deepest far distance: 32767 buckets of 2^8 depth units.
constexpr int kq_eng3d_farmax = 8388352;

int kq_eng3d_isinstalled();
uint32_t kq_eng3d_getflag();

// The clip rectangle (inclusive) and the far distance, kept within the
// current screen mode; an empty rectangle turns 3D output off until a
// non-empty one is set.
void kq_eng3d_setclipping(int left, int right, int top, int bottom, int far);
int kq_eng3d_getclippingxmin();
int kq_eng3d_getclippingxmax();
int kq_eng3d_getclippingymin();
int kq_eng3d_getclippingymax();
int kq_eng3d_getclippingzmax();

// The field of view, kept within 256 .. 3000.
void kq_eng3d_setfov(int fov);
int kq_eng3d_getfov();
// The projection factor, 2 tan(fov / 2) / clip height.
float kq_eng3d_getgenericfov();

// Kept within 0 .. 256 (NaN as 0) and written to the options as
// trunc(256 x d); get answers the working field.
void kq_eng3d_setweldingsize(float distance);
float kq_eng3d_getweldingsize();

// ---- the last collision hit: plain fields, nothing checked ----

int kq_eng3d_getcol3dtype();
void kq_eng3d_setcol3dtype(int type);
int kq_eng3d_getcol3dactor();
void kq_eng3d_setcol3dactor(int actor);
int kq_eng3d_getcol3deventbox();
void kq_eng3d_setcol3deventbox(int eventbox);
int kq_eng3d_getcol3dsector();
void kq_eng3d_setcol3dsector(int sector);
int kq_eng3d_getcol3dobj3d();
void kq_eng3d_setcol3dobj3d(int obj3d);
int kq_eng3d_getcol3dface();
void kq_eng3d_setcol3dface(int face);
void kq_eng3d_getcol3dpos(float *x, float *y, float *z);
void kq_eng3d_setcol3dpos(float x, float y, float z);
void kq_eng3d_getcol3dnorm(float *x, float *y, float *z);
void kq_eng3d_setcol3dnorm(float x, float y, float z);

// ---- visibility of spheres and boxes ----
// Camera space is matrix rows . (p - camera), or p - camera without a
// matrix. Results: 0 not visible, else kq_eng3d_visible plus the crossing
// bits.

constexpr int kq_eng3d_visible = 0x10000;
constexpr int kq_eng3d_visiblenearfar = 0x8000;
constexpr int kq_eng3d_visibleleftright = 0x2000;
constexpr int kq_eng3d_visibletopbottom = 0x4000;

int kq_eng3d_checkspherevisibility(float camerax, float cameray, float cameraz, const kq_tmatrix *matrix, float x,
                                   float y, float z, float radius);
// The screen rectangle and depth range of the box's eight corners: divided
// at a depth of at least 1 with a matrix, plain offsets without; z as it is.
void kq_eng3d_getboxvisibilitymax(float camerax, float cameray, float cameraz, const kq_tmatrix *matrix, float x,
                                  float y, float z, float sizex, float sizey, float sizez, float *minx, float *maxx,
                                  float *miny, float *maxy, float *minz, float *maxz);
int kq_eng3d_checkboxvisibility(float camerax, float cameray, float cameraz, const kq_tmatrix *matrix, float x,
                                float y, float z, float sizex, float sizey, float sizez);

// ---- point transform kernels ----
// Plain loops over count triples in array order; nothing for a count of 0
// or less. The projecting (2d) kernels store screen x, y and the unclamped
// depth, dividing by a depth of at least 1 and the record's factor; the
// blending ones move the camera array's previous values by the blend.

void kq_eng3d_rotatepts3d(const kq_teng3drotate *block);
void kq_eng3d_rotatepts3dfix(const kq_teng3drotate *block);
void kq_eng3d_rotateblendpts3d(const kq_teng3drotate *block);
void kq_eng3d_rotateblendpts3dfix(const kq_teng3drotate *block);
void kq_eng3d_rotatepts2d(const kq_teng3drotate *block);
void kq_eng3d_rotatepts2dfix(const kq_teng3drotate *block);
void kq_eng3d_rotateblendpts2d(const kq_teng3drotate *block);
void kq_eng3d_rotateblendpts2dfix(const kq_teng3drotate *block);
// Rotation only.
void kq_eng3d_rotatenorm3d(const kq_teng3drotate *block);
void kq_eng3d_rotateblendnorm3d(const kq_teng3drotate *block);
// source = camera + (projected - camera) x factor.
void kq_eng3d_morph3d(const kq_teng3drotate *block);

#endif
