#ifndef KQ_OBJ3D_H
#define KQ_OBJ3D_H

// Mesh objects: they live inline in their scene's object array, so anything
// that must outlive a change of that array refers to them by index. The
// records here are read and written directly by every scene module; the
// accessors enforce the value rules for everyone else. Main thread only.

#include <cstdint>

#include "kq_material3d.h"
#include "kq_math.h"
#include "kq_octree.h"
#include "kq_view3d.h"

struct kq_tscn3d;

// ---- object flags word ----

constexpr uint32_t kq_obj3d_flagsprite = 0x1;
constexpr uint32_t kq_obj3d_flaghidden = 0x2;
constexpr uint32_t kq_obj3d_flagforcenormal = 0x4;
constexpr uint32_t kq_obj3d_flagenvlight = 0x8;
constexpr uint32_t kq_obj3d_flagenvmap = 0x10;
constexpr uint32_t kq_obj3d_flagrefmap = 0x20;
constexpr uint32_t kq_obj3d_flagabsmap = 0x40;
constexpr uint32_t kq_obj3d_flagsmoothlight = 0x80;
constexpr uint32_t kq_obj3d_flagsimplelight = 0x100;
constexpr uint32_t kq_obj3d_flaglod = 0x200;
constexpr uint32_t kq_obj3d_flagdynamic = 0x400;
constexpr uint32_t kq_obj3d_flagembossbumpmap = 0x800;
constexpr uint32_t kq_obj3d_flaganimtexture = 0x1000;
constexpr uint32_t kq_obj3d_flagclipx = 0x2000;
constexpr uint32_t kq_obj3d_flagclipy = 0x4000;
constexpr uint32_t kq_obj3d_flagclipz = 0x8000;
constexpr uint32_t kq_obj3d_flaginview = 0x10000;
constexpr uint32_t kq_obj3d_flagisdisplay = 0x20000;
constexpr uint32_t kq_obj3d_flagdynamiclightset = 0x40000;
constexpr uint32_t kq_obj3d_flagresetdynamiclightset = 0x80000;
constexpr uint32_t kq_obj3d_flagdynamicuvset = 0x100000;
constexpr uint32_t kq_obj3d_flagstaticgeom = 0x200000;
constexpr uint32_t kq_obj3d_flagdynamicgeom = 0x400000;
constexpr uint32_t kq_obj3d_flagfastgeom = 0x800000;
constexpr uint32_t kq_obj3d_flagmarker = 0x80000000u;

// Effects written every frame: env light, env map, ref map, abs map, emboss.
constexpr uint32_t kq_obj3d_maskeffect = kq_obj3d_flagenvlight | kq_obj3d_flagenvmap | kq_obj3d_flagrefmap |
                                         kq_obj3d_flagabsmap | kq_obj3d_flagembossbumpmap;
// The effects and force normal: objects that keep per-point camera normals.
constexpr uint32_t kq_obj3d_maskpointnormal = kq_obj3d_maskeffect | kq_obj3d_flagforcenormal;
// The above with smooth and simple light: objects that need point normals.
constexpr uint32_t kq_obj3d_masknormal =
    kq_obj3d_maskpointnormal | kq_obj3d_flagsmoothlight | kq_obj3d_flagsimplelight;
static_assert(kq_obj3d_maskeffect == 0x878 && kq_obj3d_maskpointnormal == 0x87c && kq_obj3d_masknormal == 0x9fc);

// ---- face flags ----

constexpr uint32_t kq_obj3d_faceflagdoubleside = 0x1;
constexpr uint32_t kq_obj3d_faceflagblend = 0x2; // kq_render_flag of the channel-0 shader

constexpr int kq_obj3d_nbchannel = 4;
constexpr int kq_obj3d_namesize = 64;
constexpr float kq_obj3d_coordmapmax = 65535.0f;
constexpr int kq_obj3d_zlimitnone = 16; // limits at or below mean none, stored as 0
constexpr int kq_obj3d_effectchanneldefault = 3;
constexpr int kq_obj3d_smoothinggroupdefault = 1;

// Colour bytes, in this order.
constexpr int kq_obj3d_coloralpha = 0;
constexpr int kq_obj3d_colorred = 1;
constexpr int kq_obj3d_colorgreen = 2;
constexpr int kq_obj3d_colorblue = 3;

struct kq_tobj3dface {
    uint32_t flags;          // kq_obj3d_faceflag*
    uint16_t nbpoint;        // corners, 3 or more when drawable
    uint8_t nbchannel;       // 1 .. 4
    uint8_t effectchannel;   // 0 .. 3, the channel the mapping effects write
    uint16_t smoothinggroup;
    uint8_t render[kq_obj3d_nbchannel];   // shader type per channel, 0 .. 25
    uint8_t color[kq_obj3d_nbchannel][4]; // alpha, red, green, blue per channel
    int32_t depth;           // runtime: the depth key the face is queued under
    int32_t firstpointface;  // its first corner; the corners are contiguous
    int32_t material[kq_obj3d_nbchannel]; // indexes into the scene's materials
};

struct kq_tobj3dpointface {
    int32_t point;
    uint8_t color[4];    // baked: alpha, red, green, blue
    uint8_t colordst[4]; // this frame's, written by the lights
    float u[kq_obj3d_nbchannel]; // texels, within +-65535
    float v[kq_obj3d_nbchannel];
};

struct kq_tobj3d {
    char name[kq_obj3d_namesize];
    uint32_t flags;
    void *parentvalue;
    kq_tdeleteparentclass parentcallback;
    kq_tscn3d *scn3d;
    int32_t parent; // -1 for a root
    int32_t nbchild;
    int32_t *child;
    uint32_t collisionid;
    int32_t zlimitmin; // 0 = none
    int32_t zlimitmax;
    float posx, posy, posz;
    kq_tmatrix matrix;   // object to camera, this frame
    float absposx, absposy, absposz;
    kq_tmatrix absmatrix; // object to world, this frame
    kq_tmatrix *custommatrix; // owned; null when none
    float posdstx, posdsty, posdstz; // camera space, this frame
    float sizex, sizey, sizez;       // box half sizes + 0.5
    float sphereposx, sphereposy, sphereposz; // relative to the position
    float sphere;
    float sphereposdstx, sphereposdsty, sphereposdstz; // after the scene matrix
    uint32_t count; // the scene clock at the last matrix update
    int32_t nbpoint;
    kq_tvector3 *pointsrc3d;
    kq_tvector3 *pointdst3d; // runtime, nbpoint cells
    kq_tvector3 *pointdst2d; // runtime: screen x, y and depth
    int32_t nbnormal;        // 0 or nbpoint
    kq_tvector3 *normalsrc;
    kq_tvector3 *normaldst;  // runtime, nbnormal cells
    int32_t nbface;
    kq_tobj3dface *face;
    int32_t nbpointface;
    kq_tobj3dpointface *pointface;
    int32_t nbquatern;
    kq_tquatern *quatern;
    int32_t nbmorph;
    int32_t nbmorphpoint; // nbpoint x nbmorph, frame after frame
    kq_tvector3 *morphpoint;
    int32_t nbmorphnormal; // nbnormal x nbmorph
    kq_tvector3 *morphnormal;
    kq_toctree octree; // item ids are face indexes, pointers the face cells
};

// The renderer lends its kq_render_flag table when the program loads;
// unset, every face reads as opaque.
void kq_obj3d_setrenderflaglend(const int32_t *flags);
// The face flag bit 1 for a shader type, 0 outside 0 .. 25.
uint32_t kq_obj3d_getrenderblend(int shader);

// ---- runtime arrays ----

// Stores the scene, gives the camera and projected points (and the camera
// normals when there are normals) blocks of the source counts, and turns
// the face octree's ids back into face addresses; an octree naming a face
// that is not there is released instead (rebuilt on request).
void kq_obj3d_makepointer(kq_tobj3d *obj3d, kq_tscn3d *scn3d);
// Empties the face octree and lets its owner go; every edit of the points,
// faces or position runs it first.
void kq_obj3d_releaseoctree(kq_tobj3d *obj3d);

// ---- object values (null objects: 0, null, nothing) ----

char *kq_obj3d_getname(kq_tobj3d *obj3d);
// At most 63 characters are kept.
void kq_obj3d_setname(kq_tobj3d *obj3d, const char *name);
void *kq_obj3d_getparentclass(kq_tobj3d *obj3d);
void kq_obj3d_setparentclass(kq_tobj3d *obj3d, void *value, kq_tdeleteparentclass callback);
void kq_obj3d_getpos(kq_tobj3d *obj3d, float *x, float *y, float *z);
float kq_obj3d_getsphere(kq_tobj3d *obj3d);
void kq_obj3d_getspherepos(kq_tobj3d *obj3d, float *x, float *y, float *z);
void kq_obj3d_getsize(kq_tobj3d *obj3d, float *x, float *y, float *z);
void kq_obj3d_getposdst(kq_tobj3d *obj3d, float *x, float *y, float *z);
void kq_obj3d_getsphereposdst(kq_tobj3d *obj3d, float *x, float *y, float *z);
void kq_obj3d_getabspos(kq_tobj3d *obj3d, float *x, float *y, float *z);
kq_tmatrix *kq_obj3d_getmatrix(kq_tobj3d *obj3d);
kq_tmatrix *kq_obj3d_getabsmatrix(kq_tobj3d *obj3d);
kq_tmatrix *kq_obj3d_getcustommatrix(kq_tobj3d *obj3d);
uint32_t kq_obj3d_getcollisionid(kq_tobj3d *obj3d);
void kq_obj3d_setcollisionid(kq_tobj3d *obj3d, uint32_t id);
// 16 or less means no limit and is stored as 0.
int kq_obj3d_getzlimitmin(kq_tobj3d *obj3d);
void kq_obj3d_setzlimitmin(kq_tobj3d *obj3d, int limit);
int kq_obj3d_getzlimitmax(kq_tobj3d *obj3d);
void kq_obj3d_setzlimitmax(kq_tobj3d *obj3d, int limit);
int kq_obj3d_getnbpoint(kq_tobj3d *obj3d);
int kq_obj3d_getnbface(kq_tobj3d *obj3d);
// Sum of (corners - 2) over the faces.
int kq_obj3d_getnbtriangle(kq_tobj3d *obj3d);
// The corners of a face that the corner array really holds: a damaged
// record must not make a walk or an edit go past the array.
inline int kq_obj3d_facecorners(const kq_tobj3d *o, const kq_tobj3dface &f)
{
    if (o->pointface == nullptr || f.firstpointface < 0 || f.firstpointface >= o->nbpointface)
        return 0;
    const int left = o->nbpointface - f.firstpointface;
    return f.nbpoint < left ? f.nbpoint : left;
}

// ---- flag bits: set, clear, read as 0 or 1 ----

void kq_obj3d_setsprite(kq_tobj3d *obj3d);
void kq_obj3d_resetsprite(kq_tobj3d *obj3d);
int kq_obj3d_issprite(kq_tobj3d *obj3d);
void kq_obj3d_hide(kq_tobj3d *obj3d);
void kq_obj3d_unhide(kq_tobj3d *obj3d);
int kq_obj3d_ishidden(kq_tobj3d *obj3d);
// Sets the bit whatever the value; nothing clears it.
void kq_obj3d_setforcenormal(kq_tobj3d *obj3d, int value);
int kq_obj3d_getforcenormal(kq_tobj3d *obj3d);
#define KQ_OBJ3D_FLAGOPS(name)                                                                                 \
    void kq_obj3d_set##name(kq_tobj3d *obj3d);                                                               \
    void kq_obj3d_unset##name(kq_tobj3d *obj3d);                                                             \
    int kq_obj3d_get##name(kq_tobj3d *obj3d);
KQ_OBJ3D_FLAGOPS(envlight)
KQ_OBJ3D_FLAGOPS(envmap)
KQ_OBJ3D_FLAGOPS(refmap)
KQ_OBJ3D_FLAGOPS(absmap)
KQ_OBJ3D_FLAGOPS(smoothlight)
KQ_OBJ3D_FLAGOPS(simplelight)
KQ_OBJ3D_FLAGOPS(embossbumpmap)
#undef KQ_OBJ3D_FLAGOPS
void kq_obj3d_setlod(kq_tobj3d *obj3d, int flag);
int kq_obj3d_getlod(kq_tobj3d *obj3d);
void kq_obj3d_setdynamic(kq_tobj3d *obj3d, int flag);
int kq_obj3d_getdynamic(kq_tobj3d *obj3d);
int kq_obj3d_isdisplay(kq_tobj3d *obj3d);
int kq_obj3d_isdynamiclightset(kq_tobj3d *obj3d);
int kq_obj3d_isresetdynamiclightset(kq_tobj3d *obj3d);
int kq_obj3d_isdynamicuvset(kq_tobj3d *obj3d);
#define KQ_OBJ3D_GEOMOPS(name)                                                                                 \
    void kq_obj3d_set##name(kq_tobj3d *obj3d);                                                               \
    void kq_obj3d_unset##name(kq_tobj3d *obj3d);                                                             \
    int kq_obj3d_is##name(kq_tobj3d *obj3d);
KQ_OBJ3D_GEOMOPS(staticgeom)
KQ_OBJ3D_GEOMOPS(dynamicgeom)
KQ_OBJ3D_GEOMOPS(fastgeom)
#undef KQ_OBJ3D_GEOMOPS
void kq_obj3d_setmarker(kq_tobj3d *obj3d);
void kq_obj3d_resetmarker(kq_tobj3d *obj3d);
int kq_obj3d_ismarker(kq_tobj3d *obj3d);

// ---- points and normals: invalid indexes read zeros and change nothing ----

void kq_obj3d_getpointsrc3d(kq_tobj3d *obj3d, int index, float *x, float *y, float *z);
// Releases the face octree.
void kq_obj3d_setpointsrc3d(kq_tobj3d *obj3d, int index, float x, float y, float z);
void kq_obj3d_getpointdst3d(kq_tobj3d *obj3d, int index, float *x, float *y, float *z);
void kq_obj3d_setpointdst3d(kq_tobj3d *obj3d, int index, float x, float y, float z);
void kq_obj3d_getpointdst2d(kq_tobj3d *obj3d, int index, float *x, float *y, float *z);
void kq_obj3d_setpointdst2d(kq_tobj3d *obj3d, int index, float x, float y, float z);
void kq_obj3d_getnormalsrc(kq_tobj3d *obj3d, int index, float *x, float *y, float *z);
void kq_obj3d_setnormalsrc(kq_tobj3d *obj3d, int index, float x, float y, float z);
void kq_obj3d_getnormaldst(kq_tobj3d *obj3d, int index, float *x, float *y, float *z);
void kq_obj3d_setnormaldst(kq_tobj3d *obj3d, int index, float x, float y, float z);

// ---- faces and corners: an invalid face, corner or channel reads 0 (the
// effect channel 3, the smoothing group 1) and changes nothing ----

uint32_t kq_obj3d_getfaceflag(kq_tobj3d *obj3d, int face);
void kq_obj3d_setfaceflag(kq_tobj3d *obj3d, int face, uint32_t flags);
int kq_obj3d_getnbpointface(kq_tobj3d *obj3d, int face);
int kq_obj3d_getfacenbchannel(kq_tobj3d *obj3d, int face);
int kq_obj3d_getfaceeffectchannel(kq_tobj3d *obj3d, int face);
// Outside 0 .. 3 stored as 3.
void kq_obj3d_setfaceeffectchannel(kq_tobj3d *obj3d, int face, int channel);
int kq_obj3d_getfacesmoothinggroup(kq_tobj3d *obj3d, int face);
// Outside 0 .. 65535 stored as 1.
void kq_obj3d_setfacesmoothinggroup(kq_tobj3d *obj3d, int face, int group);
int kq_obj3d_getfacerender(kq_tobj3d *obj3d, int face, int channel);
// Shader 0 .. 25; on channel 0 the face's blend bit follows kq_render_flag.
void kq_obj3d_setfacerender(kq_tobj3d *obj3d, int face, int channel, int shader);
int kq_obj3d_getfacematerial(kq_tobj3d *obj3d, int face, int channel);
void kq_obj3d_setfacematerial(kq_tobj3d *obj3d, int face, int channel, int material);
// An invalid face or channel leaves the outputs as they are.
void kq_obj3d_getfacecolor(kq_tobj3d *obj3d, int face, int channel, int *a, int *r, int *g, int *b);
// The low 8 bits of each.
void kq_obj3d_setfacecolor(kq_tobj3d *obj3d, int face, int channel, int a, int r, int g, int b);
// Mean of the corners' world places.
void kq_obj3d_getfacecenter(kq_tobj3d *obj3d, int face, float *x, float *y, float *z);
int kq_obj3d_getpointfaceindex(kq_tobj3d *obj3d, int face, int corner);
// The corner's world place: its point plus the object's position.
void kq_obj3d_getpointface(kq_tobj3d *obj3d, int face, int corner, float *x, float *y, float *z);
void kq_obj3d_getpointfacecoordmap(kq_tobj3d *obj3d, int face, int corner, int channel, float *u, float *v);
// Each within -65535 .. 65535 (a NaN as 0).
void kq_obj3d_setpointfacecoordmap(kq_tobj3d *obj3d, int face, int corner, int channel, float u, float v);
// The baked colour.
void kq_obj3d_getpointfacecolor(kq_tobj3d *obj3d, int face, int corner, int *a, int *r, int *g, int *b);
void kq_obj3d_setpointfacecolor(kq_tobj3d *obj3d, int face, int corner, int a, int r, int g, int b);


// ---- point and face edits ----
// Indexes outside their arrays and null objects change nothing. Every edit
// but the two appends releases the face octree first. None refreshes the
// runtime arrays, normals or sphere: the caller runs kq_obj3d_makepointer
// after a batch.

// Appends a point (object space); normals and morph frames get a cell
// each so that they stay in step with the points.
void kq_obj3d_insertpoint(kq_tobj3d *obj3d, float x, float y, float z);
// Deletes the faces using the point, then the point, its normal and its
// morph cells; later corners are renumbered.
void kq_obj3d_deletepoint(kq_tobj3d *obj3d, int point);
// Appends the triangle a, b, c with default attributes; all three must be
// points of the object.
void kq_obj3d_insertface(kq_tobj3d *obj3d, int a, int b, int c);
void kq_obj3d_deleteface(kq_tobj3d *obj3d, int face);
// The face may be left with fewer than 3 corners (welding removes it).
void kq_obj3d_deletefacepoint(kq_tobj3d *obj3d, int face, int corner);
// Stable, by channel-0 material then shader; corners stay where they are.
void kq_obj3d_sortface(kq_tobj3d *obj3d);
// Splits triangle face at the midpoint of edge c0-c1 (type 0), c1-c2 (1)
// or c2-c0 (2): the first half takes the face's index, the second goes
// last. Both get points and corners of their own.
void kq_obj3d_facetesselate(kq_tscn3d *scn3d, kq_tobj3d *obj3d, int face, int type);

// ---- what the 3D pipeline lends (kq_eng3d.cpp) ----

// The transform kernels' parameter block: the pipeline's, declared here
// below it because the object module fills it, per object and frame, in
// this order. For the morph kernel the three arrays are the output, frame a
// and frame b, and factor holds the fraction.
struct kq_teng3drotate {
    kq_tvector3 *source;
    kq_tvector3 *camera;    // read back by the blending kernels
    kq_tvector3 *projected; // screen x, screen y, camera depth
    kq_tmatrix *matrix;
    int32_t count;
    float translationx, translationy, translationz;
    float centrex, centrey;
    float nearz;  // 1.0; the kernels use the constant
    float factor; // the projection factor; the kernels read the pipeline's
    float blend;  // 0 .. 1, blending kernels only
};
typedef void (*kq_teng3drotatekernel)(const kq_teng3drotate *block);

// The view that the bounding-sphere test reads: the clip rectangle as
// floats (right and bottom one past the last pixel), the far distance, the
// projection centre and factor.
struct kq_tobj3dview {
    float left, right, top, bottom;
    int32_t farz;
    float centrex, centrey;
    float factor;
};

// The pipeline's flag bits in ptr_teng3dview.flags (the pipeline's own
// names for them are kq_eng3d_flag*).
constexpr uint32_t kq_obj3d_pipelineoutput = 0x1;
constexpr uint32_t kq_obj3d_pipelinewireframe = 0x2;
constexpr uint32_t kq_obj3d_pipelinecameraspace = 0x80; // the driver takes camera-space faces
constexpr uint32_t kq_obj3d_pipelinestaticgeom = 0x100;
constexpr uint32_t kq_obj3d_pipelinedynamicgeom = 0x200;

struct kq_tobj3dpipelinelend {
    kq_teng3drotatekernel rotatepts3d, rotatepts3dfix, rotateblendpts3d, rotateblendpts3dfix;
    kq_teng3drotatekernel rotatepts2d, rotatepts2dfix, rotateblendpts2d, rotateblendpts2dfix;
    kq_teng3drotatekernel rotatenorm3d, rotateblendnorm3d, morph3d;
    // Visibility of a sphere or box (world space) from a camera (matrix
    // null: no rotation): 0, or 0x10000 plus 0x8000 (near or far plane),
    // 0x2000 (left or right border), 0x4000 (top or bottom border).
    int (*checkspherevisibility)(float camerax, float cameray, float cameraz, const kq_tmatrix *matrix, float x,
                                 float y, float z, float radius);
    int (*checkboxvisibility)(float camerax, float cameray, float cameraz, const kq_tmatrix *matrix, float x,
                              float y, float z, float sizex, float sizey, float sizez);
    // A face of the object to the pipeline: clipped (render3d, camera space
    // render4d) or as it is (the noclip forms).
    void (*render3d)(kq_tobj3d *obj3d, kq_tobj3dface *face);
    void (*render3dnoclip)(kq_tobj3d *obj3d, kq_tobj3dface *face);
    void (*render4d)(kq_tobj3d *obj3d, kq_tobj3dface *face);
    void (*render4dnoclip)(kq_tobj3d *obj3d, kq_tobj3dface *face);
};

// Unset, the kernels write nothing, every visibility is 0 and faces go
// nowhere.
void kq_obj3d_setpipelinelend(const kq_tobj3dpipelinelend *lend);
// The lent table, or the stand-in above; never null.
const kq_tobj3dpipelinelend *kq_obj3d_getpipelinelend();
// The pipeline's view (ptr_teng3dview) as the sphere test reads it; before
// an install nothing is in view.
void kq_obj3d_getview(kq_tobj3dview *view);
// The pipeline's working welding distance: operations that weld once at
// another distance write ptr_teng3dview.weldingsize and put it back.
float kq_obj3d_getweldingsize();

// ---- placement, bounds, the view test and the per-frame transforms ----
// Every change of the position, points or morph points releases the face
// octree first.

void kq_obj3d_setpos(kq_tobj3d *obj3d, float x, float y, float z);
// The new pivot (x, y, z) in world: every point keeps its world place.
void kq_obj3d_changepivot(kq_tobj3d *obj3d, float x, float y, float z);
void kq_obj3d_centerpivot(kq_tobj3d *obj3d);
// The box's centre in x and z, its largest y.
void kq_obj3d_centerpivoty(kq_tobj3d *obj3d);
// About the scene origin, keys with it; the radius by the largest factor
// (by size: a mirroring factor counts as its absolute value).
void kq_obj3d_scale(kq_tobj3d *obj3d, float sx, float sy, float sz);
// About the world point (cx, cy, cz), angles 8192 a turn.
void kq_obj3d_rotate(kq_tobj3d *obj3d, float cx, float cy, float cz, int ax, int ay, int az);
// Moves b's points onto a's points closer than the welding distance.
void kq_obj3d_snapobj3d(kq_tobj3d *a, kq_tobj3d *b);
// 1 inside, 0 outside; world and camera space. The object is required.
// Faces without three readable corners cannot reject; a NaN point is
// inside nothing.
int kq_obj3d_testcol3dinsidesrc(kq_tobj3d *obj3d, float x, float y, float z);
int kq_obj3d_testcol3dinsidedst(kq_tobj3d *obj3d, float x, float y, float z);
// Sphere centre, radius and box size from the points and morph points.
void kq_obj3d_makesphere(kq_tobj3d *obj3d);
// World box over the points and morph points; zeros without points.
void kq_obj3d_calculatebox(kq_tobj3d *obj3d, float *minx, float *maxx, float *miny, float *maxy, float *minz,
                           float *maxz);
// 0 visible, -1 culled; sets the clipping bits 13 .. 15 for this frame.
// A NaN centre, radius or projection culls. Worker threads.
int kq_obj3d_checksphere(kq_tscn3d *scn3d, kq_tobj3d *obj3d);
kq_tmatrix *kq_obj3d_insertcustommatrix(kq_tobj3d *obj3d);
void kq_obj3d_deletecustommatrix(kq_tobj3d *obj3d);
// One pipeline kernel each over the points or normals (worker threads, no
// allocation); sprites only translate and copy their normals. An object
// without the runtime arrays of kq_obj3d_makepointer is skipped.
void kq_obj3d_rotatepts3d(kq_tobj3d *obj3d);
void kq_obj3d_rotatepts2d(kq_tobj3d *obj3d);
void kq_obj3d_rotateblendpts3d(kq_tobj3d *obj3d, float blend);
void kq_obj3d_rotateblendpts2d(kq_tobj3d *obj3d, float blend);
void kq_obj3d_rotatenormpts(kq_tobj3d *obj3d);
void kq_obj3d_rotateblendnormpts(kq_tobj3d *obj3d, float blend);

// ---- texture mapping ----
// Channel 0 .. 3 writes that channel, any other value all four. Every
// coordinate is stored as the coordinate setter stores it (within +-65535,
// a NaN as 0). Faces whose corners leave the corner array are skipped.

// Planar per face, one world unit a texel, on the first corner's tile.
void kq_obj3d_facemap(kq_tobj3d *obj3d, int channel);
// Over the object's box, 0 .. 255 on each axis; an axis without extent
// gives 0.
void kq_obj3d_cubemap(kq_tobj3d *obj3d, int channel);
// From the point normals; an object without them gets them for the
// mapping only.
void kq_obj3d_spheremap(kq_tobj3d *obj3d, int channel);
// Per frame, into each face's effect channel, setting the dynamic uv bit;
// workers run them, no allocation. An object without the normals an effect
// reads (camera normals: envmap, emboss; source ones: refmap, absmap) is
// left as it is.
void kq_obj3d_envmap(kq_tscn3d *scn3d, kq_tobj3d *obj3d);
void kq_obj3d_refmap(kq_tscn3d *scn3d, kq_tobj3d *obj3d);
void kq_obj3d_absmap(kq_tscn3d *scn3d, kq_tobj3d *obj3d);
// Channel 1 from channel 0, whatever the channels of the face.
void kq_obj3d_embossbumpmap(kq_tscn3d *scn3d, kq_tobj3d *obj3d);
// One frame of each texture animation per display; material indexes
// outside the scene's materials are left as they are.
void kq_obj3d_animtexture(kq_tscn3d *scn3d, kq_tobj3d *obj3d);
// 1 .. 4; added channels repeat the last one's coordinates.
void kq_obj3d_setfacenbchannel(kq_tobj3d *obj3d, int face, int nbchannel);

// ---- normals, light and welding ----

// A face is the fan (c0, c(k-1), ck); sums of cross products weight its
// triangles by area. NaN places count as degenerate.

// Unit normal; (0, -1, 0) for a degenerate or invalid face.
void kq_obj3d_getnormalface(kq_tobj3d *obj3d, int face, float *x, float *y, float *z);
// The point's normal when there are point normals; otherwise over this
// face only, or over every face on the point with a flag of 0x9fc;
// (0, -0.9999, 0) when degenerate, zeros for an invalid face or corner.
void kq_obj3d_getnormalfacepoint(kq_tobj3d *obj3d, int face, int corner, float *x, float *y, float *z);
// One normal per point and per morph frame and point; the camera normals
// are sized by kq_obj3d_makepointer.
void kq_obj3d_makenormpts(kq_tobj3d *obj3d);
// Frees camera, morph and source normals.
void kq_obj3d_deletenormpts(kq_tobj3d *obj3d);
// Corner 0 stays, the others are reversed with their colours and texels.
void kq_obj3d_faceinvertnormal(kq_tobj3d *obj3d, int face);
// Every face, then the normals are built.
void kq_obj3d_invertnormal(kq_tobj3d *obj3d);
// Per frame: |camera normal z x environment colour| into the frame colours;
// an object without camera normals is left as it is.
void kq_obj3d_envlight(kq_tscn3d *scn3d, kq_tobj3d *obj3d);
void kq_obj3d_flatlight(kq_tobj3d *obj3d);
// Corners closer than the welding distance in faces of a shared smoothing
// group, over the overlapping objects of the scene: the first in scene
// order takes their mean, later ones copy it.
void kq_obj3d_smoothlight(kq_tscn3d *scn3d, kq_tobj3d *obj3d);
// Merges points closer than the welding distance and removes the faces
// that become degenerate or duplicate; point and face indexes change.
void kq_obj3d_weld(kq_tobj3d *obj3d);

// ---- animation keys and morph frames ----
// Null objects and indexes outside the keys, frames or points change
// nothing. After every key insert or set, each key whose rotation points
// into the other hemisphere of the one before is negated, so blends take
// the short arc. Frame k of point p is morph cell k x point count + p; the
// frame count follows the morph points, and changed frames rebuild normals
// that were there. The inserts release the face octree.

int kq_obj3d_getnbquaternanim(kq_tobj3d *obj3d);
// 28 zero bytes for an invalid index.
void kq_obj3d_getindexedquaternanim(kq_tobj3d *obj3d, int index, kq_tquatern *key);
void kq_obj3d_setindexedquaternanim(kq_tobj3d *obj3d, int index, const kq_tquatern *key);
// Before index, 0 .. count.
void kq_obj3d_insertquaternanim(kq_tobj3d *obj3d, int index, const kq_tquatern *key);
void kq_obj3d_deletequaternanim(kq_tobj3d *obj3d, int index);
void kq_obj3d_freequaternanim(kq_tobj3d *obj3d);
int kq_obj3d_getnbmorphanim(kq_tobj3d *obj3d);
// Zeros for an invalid frame or point.
void kq_obj3d_getindexedmorphanim(kq_tobj3d *obj3d, int frame, int point, float *x, float *y, float *z);
void kq_obj3d_setindexedmorphanim(kq_tobj3d *obj3d, int frame, int point, float x, float y, float z);
// An all-zero frame before frame, 0 .. count; needs points.
void kq_obj3d_insertmorphanim(kq_tobj3d *obj3d, int frame);
// The source's points as a frame: 0 done, -1 refused (a null object, an
// object without points, a source of another point count).
int kq_obj3d_insertmorphanimobj3d(kq_tobj3d *obj3d, int frame, kq_tobj3d *source);
// Nothing when the range does not fit the frames.
void kq_obj3d_deletemorphanim(kq_tobj3d *obj3d, int first, int nb);
void kq_obj3d_freemorphanim(kq_tobj3d *obj3d);
// The source's keys before key index and, between objects of one point
// count above 0, its frames before frame index. The source may be obj3d.
void kq_obj3d_insertanim(kq_tobj3d *obj3d, int index, kq_tobj3d *source);
// nb keys and nb frames from first, each only where the range fits.
void kq_obj3d_deleteanim(kq_tobj3d *obj3d, int first, int nb);
void kq_obj3d_freeanim(kq_tobj3d *obj3d);
// Per frame, through the pipeline's morph kernel: the points (and normals)
// blended from frame a = ((morph speed x stamp) >> 16) mod (count - 1)
// towards a + 1, never from the last frame back to the first. Allocates
// nothing and writes only the object.
void kq_obj3d_morph(kq_tscn3d *scn3d, kq_tobj3d *obj3d);

#endif
