#ifndef KQ_ENG3D_H
#define KQ_ENG3D_H

#include <cstdint>

#include "kq_col3dinfo.h"
#include "kq_view3d.h"
#include "kq_memarray.h"
#include "kq_material3d.h"
#include "kq_obj3d.h"

// One vertex of a queued face. On the software path x, y are screen
// pixels, depth is w = 1 / z, colours and coordinates are multiplied by
// 65536 x w; with kq_eng3d_flagcameraspace they are camera space and plain.
struct kq_teng3dpoint {
    float x, y, depth;
    float a, r, g, b;
    float u[4];
    float v[4];
    kq_teng3dpoint *next;
};

constexpr int kq_eng3d_nbchannel = 4;

// One queued face: a cell of the face pool with its points in the point
// pool. The queue never reads the flag word.
struct kq_teng3dface {
    uint32_t flag;
    uint16_t nbvertex;
    uint16_t nbchannel; // 1 .. 4
    uint8_t shader[kq_eng3d_nbchannel];   // kq_trendertype per channel
    uint8_t color[kq_eng3d_nbchannel][4]; // alpha, red, green, blue per channel
    kq_tmaterial3d *material[kq_eng3d_nbchannel];
    kq_teng3dpoint *point;
    kq_teng3dface *next; // in its depth bucket or the batch list
};

// The eight entries through which every face reaches a back end: the
// software renderer or the driver's hardware column.
struct kq_teng3dbackend {
    void (*start)();
    void (*stop)();
    void (*shader)(kq_tmaterial3d *material, int type, int doubleside);
    void (*begin)(int nbvertex);
    void (*vertex)(float x, float y, float depth, float a, float r, float g, float b, float u, float v);
    void (*end)();
    void (*flush)();
    void (*clearscreen)();
};

constexpr int kq_eng3d_nbbucket = 32767;
constexpr int kq_eng3d_lastbucket = kq_eng3d_nbbucket - 1;
constexpr int32_t kq_eng3d_bucketminreset = 0x3fffffff;
constexpr int32_t kq_eng3d_bucketmaxreset = static_cast<int32_t>(0xc0000000u);
// 256 vertices of a polygon, plus one per clipping plane.
constexpr int kq_eng3d_nbbufferpoint = 262;
constexpr int kq_eng3d_facebudgetmin = 90;

// The 3D pipeline's global record, in its field order. The whole record is
// zero when the program starts, but for the welding distance.
struct kq_teng3d {
    // The view and state (installed, flags, welding distance, clip
    // rectangle, far depth, centre and projection) are ptr_teng3dview's.
    int32_t displaydepth; // nesting of begin3d / end3d; non-zero while a frame is open
    uint16_t *screenbuffer; // the screen's frame buffer, taken again at each frame
    int32_t clipareabytes;  // clip width x height x 2
    int32_t rowpitch;  // bytes per screen row
    int32_t rowlength; // screen width in pixels
    int32_t rowcount;  // screen height in pixels
    int32_t bucketshift; // depth-to-bucket shift, 0 .. 8; install keeps it
    int32_t bucketmin;   // lowest used bucket, kq_eng3d_bucketminreset when none
    int32_t bucketmax;   // highest used bucket, kq_eng3d_bucketmaxreset when none
    kq_teng3dface **bucket; // kq_eng3d_nbbucket list heads; bucket 0 is also the batch list
    kq_tmemarray *pointpool;
    int32_t pointoverflow; // a face found no point cells this frame
    kq_tmemarray *facepool;
    int32_t faceoverflow;  // a face found no face cell this frame
    kq_teng3dpoint *clipbuffer;   // kq_eng3d_nbbufferpoint entries
    kq_teng3dpoint *vertexbuffer; // the same, for the immediate polygon
    int32_t backgroundred;
    int32_t backgroundgreen;
    int32_t backgroundblue;
    int32_t brightness; // -255 .. 255
    int32_t contrast;   // -255 .. 255
    int32_t facebudget; // at least kq_eng3d_facebudgetmin
    int32_t nbbatch;    // faces waiting in the batch list
    int32_t nbvertex;   // vertices of the immediate polygon being built
    int32_t printline; // y of the next debug print line; flush sets 0
    kq_teng3dbackend backend;
};

extern kq_teng3d ptr_teng3d;

constexpr uint32_t kq_eng3d_flagoutput = kq_obj3d_pipelineoutput;
constexpr uint32_t kq_eng3d_flagwireframe = kq_obj3d_pipelinewireframe;
constexpr uint32_t kq_eng3d_flagnotexture = 0x4;
constexpr uint32_t kq_eng3d_flagsinglechannel = 0x8;
constexpr uint32_t kq_eng3d_flagreleasepicture = 0x10;
constexpr uint32_t kq_eng3d_flagnomipmap = 0x20;
constexpr uint32_t kq_eng3d_flaghardware = 0x40;
constexpr uint32_t kq_eng3d_flagcameraspace = 0x80;
constexpr uint32_t kq_eng3d_flagstaticgeom = kq_obj3d_pipelinestaticgeom;
constexpr uint32_t kq_eng3d_flagdynamicgeom = kq_obj3d_pipelinedynamicgeom;

// The deepest far distance: 32767 buckets of 2^8 depth units.
constexpr int kq_eng3d_farmax = 8388352;

// ---- install and state ----

// Installs the pipeline with these flags and at least 90 faces a frame;
// the budget is cut so that no pool, nor its growth, passes 2^31 bytes.
void kq_eng3d_install(uint32_t flags, int facebudget);
// Frees everything install made; a frame left open is closed, its faces
// dropped.
void kq_eng3d_uninstall();
int kq_eng3d_isinstalled();
int kq_eng3d_isdisplaying();
uint32_t kq_eng3d_getflag();
// The largest face budget install keeps.
int kq_eng3d_getfacebudgetmax();
// The cell count a pool of nbcell cells grows to after a frame that ran out
// of it: n + n / 4, cut so that the pool stays within one block.
int kq_eng3d_getpoolgrowth(int nbcell, int cellsize);
void kq_eng3d_switchtowireframe();
void kq_eng3d_switchtozbuffer();
void kq_eng3d_getbackgroundcolor(int *red, int *green, int *blue);
void kq_eng3d_setbackgroundcolor(int red, int green, int blue);
int kq_eng3d_getbrightness();
void kq_eng3d_setbrightness(int value);
int kq_eng3d_getcontrast();
void kq_eng3d_setcontrast(int value);
// Between screen pixels of the current mode and the 256 render units.
float kq_eng3d_convertscreentorenderx(float x);
float kq_eng3d_convertscreentorendery(float y);
float kq_eng3d_convertrendertoscreenx(float x);
float kq_eng3d_convertrendertoscreeny(float y);
// Texture bytes held by the back end; 0 when not installed.
int kq_eng3d_getvramusage();

// ---- frame cycle and face queue ----

// begin3d and end3d nest; only the outermost pair acts.
void kq_eng3d_begin3d();
void kq_eng3d_end3d();
void kq_eng3d_flush();
void kq_eng3d_clearscreen();
// Takes a filled face and its points: opaque faces are drawn at once,
// blended ones wait in the bucket of max(key, 1) >> shift (keys past the
// last bucket go into it).
void kq_eng3d_addfacetowzlist(kq_teng3dface *face, int key);
// Draws and frees the batch list (bucket 0).
void kq_eng3d_update3d();
// Sends channel c of the face to the back end.
void kq_eng3d_draw3d(const kq_teng3dface *face, int c);

// The clip rectangle (inclusive) and the far distance, kept within the
// current screen mode; an empty rectangle turns 3D output off until a
// non-empty one is set.
void kq_eng3d_setclipping(int left, int right, int top, int bottom, int far);
int kq_eng3d_getclippingxmin();
int kq_eng3d_getclippingxmax();
int kq_eng3d_getclippingymin();
int kq_eng3d_getclippingymax();
int kq_eng3d_getclippingzmax();

// The field of view, kept within 256 .. 3000; inside a frame reported
// and left as it is.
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
// The sphere as its screen circle: projected centre, camera depth and the
// radius at the centre's depth (min) or a conservative one (max).
void kq_eng3d_getspherevisibilitymin(float camerax, float cameray, float cameraz, const kq_tmatrix *matrix, float *x,
                                     float *y, float *z, float *radius);
void kq_eng3d_getspherevisibilitymax(float camerax, float cameray, float cameraz, const kq_tmatrix *matrix, float *x,
                                     float *y, float *z, float *radius);
// The inner screen rectangle and depth range of the box (for occluders).
void kq_eng3d_getboxvisibilitymin(float camerax, float cameray, float cameraz, const kq_tmatrix *matrix, float x,
                                  float y, float z, float sizex, float sizey, float sizez, float *minx, float *maxx,
                                  float *miny, float *maxy, float *minz, float *maxz);

// ---- intersections: 0 apart, 1 overlapping, 2 the first inside the
// second, 3 the second inside the first ----

int kq_eng3d_checkspheretosphereintersection(float x1, float y1, float z1, float r1, float x2, float y2, float z2,
                                             float r2);
int kq_eng3d_checkspheretoboxintersection(float x, float y, float z, float radius, float bx, float by, float bz,
                                          float sizex, float sizey, float sizez);
// Two-dimensional (x, y) when both z half sizes are 0 or less.
int kq_eng3d_checkboxtoboxintersection(float ax, float ay, float az, float asizex, float asizey, float asizez,
                                       float bx, float by, float bz, float bsizex, float bsizey, float bsizez);

// ---- the renderer's material table and material animation ----

int kq_eng3d_getnbmaterial3d();
kq_tmaterial3d *kq_eng3d_getindexedmaterial3d(int index);
int kq_eng3d_getmaterial3dindex(const kq_tmaterial3d *material);
kq_tmaterial3d *kq_eng3d_getnamedmaterial3d(const char *name);
// Rewrites channel c's texture coordinates of every point of the face by
// the material's animation at that clock.
void kq_eng3d_updatematerialanim(kq_teng3dface *face, const kq_tmaterial3d *material, uint32_t clock, int channel);
int kq_eng3d_updatematerial(kq_tmaterial3d *material, const uint16_t *pixels, int width, int height);
int kq_eng3d_screencapture(uint16_t *pixels, int width, int height);
int kq_eng3d_screentomaterial(kq_tmaterial3d *material);

// ---- face clipping and submission (a scene's object face) ----

// Software path: clipped against near, far and the clip rectangle per fan
// triangle; or queued as it is.
void kq_eng3d_render3d(kq_tobj3d *obj3d, kq_tobj3dface *face);
void kq_eng3d_render3dnoclip(kq_tobj3d *obj3d, kq_tobj3dface *face);
// Camera space (the driver clips): the near and far acceptance, or none.
void kq_eng3d_render4d(kq_tobj3d *obj3d, kq_tobj3dface *face);
void kq_eng3d_render4dnoclip(kq_tobj3d *obj3d, kq_tobj3dface *face);

// ---- point transform kernels ----
// Plain loops over count triples in array order; nothing for a count of 0
// or less. The projecting (2d) kernels store screen x, y and the unclamped
// depth, dividing by a depth of at least 1 and the record's factor; the
// blending ones move the camera array's previous values by the blend. A
// null block, or one without an array (or matrix) the kernel uses, does
// nothing.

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
