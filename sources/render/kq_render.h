#ifndef KQ_RENDER_H
#define KQ_RENDER_H

// The software renderer: its back-end entries, its texture records and
// screen services, the z-buffer, the texture channels of its immediate-mode
// drawing, and the tables the rest of the engine reads. Drawing thread only.

#include <cstdint>

#include "kq_bitmap.h"
#include "kq_material3d.h"
#include "kq_math.h"
#include "kq_scn3d.h"
#include "kq_xarray.h"

// Shader types (kq_trendertype) in use: 0 .. 25; the table has room for 32.
constexpr int kq_render_nbflag = 32;
constexpr int kq_render_shadermax = 25;

// Per shader type: 2 when it blends with what is behind, 0 when opaque.
// A face keeps the entry of its channel-0 shader as its flag bit 1.
extern const int32_t kq_render_flag[kq_render_nbflag];

// ---- immediate-mode drawing ----

constexpr int kq_render_nbchannel = 4;

// Immediate modes of kq_render_begin; any other value acts as
// kq_render_modetwoside.
constexpr int kq_render_modescreen = 0;  // x, y in 256 render units across the clip rectangle, z the depth
constexpr int kq_render_modeoneside = 1; // world coordinates through the camera, back faces dropped
constexpr int kq_render_modetwoside = 2; // world coordinates through the camera
constexpr int kq_render_modecamera = 3;  // offsets along the camera's axes

// The immediate-mode state; the camera and the channels persist across
// polygons and are all zero until set. (kq_trendershader is declared below
// the renderer, in kq_scn3d.h, for the shapes that read channel 0.)
struct kq_trenderdirect {
    int32_t mode;
    float camerax, cameray, cameraz;
    // Row k is the world direction of camera axis k (screen x, screen y, depth).
    kq_tmatrix cameramatrix;
    kq_trendershader channel[kq_render_nbchannel];
    int32_t cursor;    // the channel the next mapchannel fills; 0 after each vertex
    int32_t nbchannel; // the largest cursor reached since begin
};
extern kq_trenderdirect ptr_trenderdirect;

// One immediate vertex: colours 0 .. 255, texture coordinates 256 units a
// repeat, one pair per channel. The pipeline's vertex buffer holds them as
// points, which have the same fields ahead of their link.
struct kq_trendervertex {
    float x, y, z;
    float a, r, g, b;
    float u[kq_render_nbchannel];
    float v[kq_render_nbchannel];
};

constexpr int kq_render_nbvertexmax = 256;

// Sets channel 0 .. 3. A negative material index leaves the whole channel
// as it is, and so does one not below the pipeline's material count while
// that count is not 0. Colours are kept as given. A channel outside 0 .. 3
// or a type outside 0 .. 31 (the entries of kq_render_flag) changes
// nothing: scripts reach it.
void kq_render_shader(int channel, int material, int alpha, int red, int green, int blue, int render);

// The camera of modes 1 .. 3; a null matrix changes nothing.
void kq_render_camera(float x, float y, float z, const kq_tmatrix *matrix);
// Opens a polygon: no vertex, no channel.
void kq_render_begin(int mode);
// Appends a vertex while fewer than 256 are held; the cursor goes to 0.
void kq_render_vertex(float x, float y, float z, float a, float r, float g, float b);
// The cursor's channel coordinates of the last vertex; ignored before any
// vertex of the polygon and past the fourth channel.
void kq_render_mapchannel(float u, float v);
// Clips, projects and culls the polygon and queues it with the scene's
// faces; dropped silently when it cannot be drawn.
void kq_render_end();

// ---- records ----

// A vertex as the back end keeps it: screen x and y, w = 1 / camera z, the
// colour channels (0 .. 255) and texture coordinates times 65536 x w.
struct kq_trenderpolyvertex {
    float x, y, w;
    float a, r, g, b;
    float u, v;
};

// The polygon being received.
struct kq_trenderpolygon {
    kq_tmaterial3d *material;
    int32_t type;     // the shader type after the wireframe and no-texture substitutions
    int32_t firstrow; // rows of the current triangle, end exclusive
    int32_t endrow;
    int32_t nbvertex; // vertices received since polygonbegin
    kq_trenderpolyvertex first;
    kq_trenderpolyvertex previous;
};
extern kq_trenderpolygon ptr_trenderpolygon;

// One screen row of the edge table: the triangle's two sides one after
// the other, each as the walk steps it, every value still multiplied by w
// as in the vertex.
struct kq_trenderedgerow {
    float xa, wa, aa, ra, ga, ba, ua, va;
    float xb, wb, ab, rb, gb, bb, ub, vb;
};
static_assert(sizeof(kq_trenderedgerow) == 16 * sizeof(float), "sixteen floats a row");

// A run of visible pixels of a span row, both ends inclusive.
struct kq_trenderrun {
    int32_t first;
    int32_t last;
};

struct kq_tglobalrender {
    uint32_t flags;            // the pipeline's flags at the last loadmaterial
    kq_trenderedgerow *edge;   // one row per screen row; software path only
    kq_trenderrun *run;        // one entry per clip column
    int32_t texturememory;     // bytes held: screen w x h x 8 plus the levels built
};
extern kq_tglobalrender ptr_tglobalrender;

// The mip state of the current triangle.
struct kq_trenderdeltamipmap {
    int32_t edgecount;
    int32_t miplevel;
};
extern kq_trenderdeltamipmap ptr_trenderdeltamipmap;

// Texture formats of kq_trendertexture (the texture cache's type codes).
constexpr int kq_render_format4 = 0;
constexpr int kq_render_format8 = 1;
constexpr int kq_render_format16 = 4;
constexpr int kq_render_format12 = 5;
constexpr int kq_render_format15 = 6;

constexpr int kq_render_texturesizemax = 1024;
constexpr int kq_render_nbjittersize = 11; // sizes 1, 2, 4 ... 1024

// One mip level of size S = 2^k: texel column (u >> ushift) & umask, row
// times S (v >> vshift) & vmask, with 2^24 units per texture repeat.
struct kq_trendermiplevel {
    int32_t size;
    int32_t ushift; // 24 - k
    int32_t umask;  // S - 1
    int32_t vshift; // 24 - 2k
    int32_t vmask;  // (S - 1) x S
    const int32_t *jitter; // 16 ints, row y & 3
    kq_tbitmap *picture;   // S x S texels in the record's format, owned
};

// A material's renderer handle on the software path.
struct kq_trendertexture {
    int32_t format;                 // kq_render_format*
    kq_txarray *levels;             // cells kq_trendermiplevel, largest first
    int32_t nblevel;                // at least 1
    kq_trendermiplevel *firstlevel; // level 0
    // The renderer's list of the records it holds: only a handle found there
    // is ever freed, so a copied or stale handle is never freed twice.
    kq_trendertexture *next;
    kq_trendertexture *previous;
    kq_tmaterial3d *owner; // the cell it was built for
};

// Tables 0 .. 10 (sizes 1 .. 1024) are zero; 11 .. 21 are the filtered
// sub-texel offsets of the same sizes.
extern const int32_t (&kq_render_bilinearmatrix)[2 * kq_render_nbjittersize][16];

// One value per screen pixel, 131072 / w; 0xffffffff is empty. Null on the
// hardware path and while uninstalled.
extern uint32_t *kq_render_zbuffer;

// ---- scan conversion: per-slot state ----

// The frame's polygons are drawn in screen bands of kq_render_bandrows rows:
// each recorded triangle keeps the bands it reaches, and a worker
// draws whole bands, one after another, with its own polygon, edge table,
// run list and mip record. A slot limited to a band writes only its rows;
// one without a band writes every row, or, with nbslot above 1, the bands
// b with b % nbslot == index. Without a pool: one slot, no band.
constexpr int kq_render_slotmax = 16;

// Each on cache lines of its own: slots write their records per triangle.
struct alignas(64) kq_trenderslot {
    kq_trenderpolygon polygon;  // the triangle being drawn (rows firstrow .. endrow - 1)
    kq_trenderdeltamipmap mip;  // its mip level
    kq_trenderedgerow *edge;    // one row per screen row, indexed by absolute y
    kq_trenderrun *run;         // one entry per clip column
    int32_t index;              // k: this slot's rows are the bands b with b % nbslot == index
    int32_t nbslot;             // n, at least 1
    int32_t bandfirst;          // the band being drawn: rows bandfirst .. bandend - 1
    int32_t bandend;            // 0: no band
    int64_t walkedrows;         // rows its edge walks stepped, for the tests
};

constexpr int32_t kq_render_bandrows = 16;

// Whether row y (y >= 0) belongs to the slot.
inline bool kq_render_ownsrow(const kq_trenderslot *slot, int32_t y)
{
    if (slot->bandend != 0)
        return y >= slot->bandfirst && y < slot->bandend;
    return slot->nbslot <= 1 || (y / kq_render_bandrows) % slot->nbslot == slot->index;
}

// The slot of the calling thread, set while it draws; slot 0 (the caller's)
// outside a draw. Never null once the renderer is installed.
extern thread_local kq_trenderslot *kq_render_currentslot;
inline kq_trenderslot *kq_render_getslot()
{
    return kq_render_currentslot;
}

// The first row at or below y that belongs to the slot (rows above 0 count
// as row 0); INT32_MAX past its band.
inline int32_t kq_render_slotrow(const kq_trenderslot *slot, int32_t y)
{
    y = y > 0 ? y : 0;
    if (slot->bandend != 0)
        return y >= slot->bandend ? INT32_MAX : y > slot->bandfirst ? y : slot->bandfirst;
    if (slot->nbslot <= 1)
        return y;
    const int32_t band = y / kq_render_bandrows;
    const int32_t d = slot->index - band % slot->nbslot;
    if (d == 0)
        return y;
    return (band + (d < 0 ? d + slot->nbslot : d)) * kq_render_bandrows;
}

// The slot's next row after its own row y.
inline int32_t kq_render_nextslotrow(const kq_trenderslot *slot, int32_t y)
{
    y++;
    if (slot->bandend != 0)
        return y < slot->bandend ? y : INT32_MAX;
    if (slot->nbslot <= 1 || y % kq_render_bandrows != 0)
        return y;
    return y + (slot->nbslot - 1) * kq_render_bandrows;
}

// A span routine: no arguments; reads the current slot's polygon, edge rows
// firstrow .. endrow - 1 (only its own rows), run list and mip record.
using kq_trenderspan = void (*)();

// Opaque routines.
void kq_render_flat16();
void kq_render_gour16();
void kq_render_map4();
void kq_render_map8();
void kq_render_map16();
void kq_render_map12();
void kq_render_map15();
void kq_render_gourmap4();
void kq_render_gourmap8();
void kq_render_gourmap16();
void kq_render_gourmap12();
void kq_render_gourmap15();

// Blended, alpha-tested and combining routines, defined with the blending
// unit; until then the dispatch draws nothing for their types. The RGB565
// entries mapbinary16, gourmapbinary16, mapalpha16 and gourmapalpha16 are
// map16, gourmap16, maptrans16 and gourmaptrans16.
void kq_render_flattrans16();
void kq_render_flatadd16();
void kq_render_flatsub16();
void kq_render_flatmul16();
void kq_render_gourtrans16();
void kq_render_gouradd16();
void kq_render_goursub16();
void kq_render_gourmul16();
#define KQ_RENDER_DECLAREFORMATS(name)                                                                  \
    void kq_render_##name##4();                                                                       \
    void kq_render_##name##8();                                                                       \
    void kq_render_##name##16();                                                                      \
    void kq_render_##name##12();                                                                      \
    void kq_render_##name##15();
KQ_RENDER_DECLAREFORMATS(maptrans)
KQ_RENDER_DECLAREFORMATS(mapadd)
KQ_RENDER_DECLAREFORMATS(mapsub)
KQ_RENDER_DECLAREFORMATS(mapmul)
KQ_RENDER_DECLAREFORMATS(mapbinary)
KQ_RENDER_DECLAREFORMATS(mapalpha)
KQ_RENDER_DECLAREFORMATS(gourmaptrans)
KQ_RENDER_DECLAREFORMATS(gourmapadd)
KQ_RENDER_DECLAREFORMATS(gourmapsub)
KQ_RENDER_DECLAREFORMATS(gourmapmul)
KQ_RENDER_DECLAREFORMATS(gourmapbinary)
KQ_RENDER_DECLAREFORMATS(gourmapalpha)
#undef KQ_RENDER_DECLAREFORMATS

// The routine of a shader type (after substitution) and a texture format
// code; null when the pair draws nothing.
kq_trenderspan kq_render_getspan(int type, int format);

// Draws what the frame list holds, in stripes over the worker pool, and
// makes the depth reset and screen clear still left to bands no worker drew.
// Whatever touches the frame buffer, the z-buffer or textures inside a frame,
// reads the z-buffer after a reset, or changes what a recorded polygon reads
// (clip rectangle, flags, materials, screen mode), calls it first.
void kq_render_sync();

// ---- lines ----

// From (x1, y1) to (x2, y2) relative to the clip rectangle's top-left, in an
// RGB565 colour; no depth test.
void kq_render_fastline2d(float x1, float y1, float x2, float y2, int colour);
// A depth-tested and depth-writing line in screen pixels and 1 / z, colour
// channels 0 .. 255.
void kq_render_wire16(float x1, float y1, float w1, float x2, float y2, float w2, int red, int green, int blue);

// ---- direct debug drawing ----
// Straight into the frame buffer in RGB565 colours, no depth test, drawn at
// once in call order. 2D positions are pixels from the clip rectangle's
// top-left; the 3D ones go through a camera (position and matrix) with the
// pipeline's projection, and a null matrix draws nothing. Text bytes below
// 32 and from 128 print as '.'.

void kq_render_fastpoint2d(float x, float y, int colour);
void kq_render_fastbox2d(float x, float y, float halfwidth, float halfheight, int colour);
// 32 points joined.
void kq_render_fastsphere2d(float x, float y, float radius, int colour);
// In the toolkit's font 2, centred on x for 8-pixel glyphs, tops at y - 6.
void kq_render_fastprint2d(float x, float y, const int8_t *text, int colour);
// From 2 pixels off the left edge, 12 pixels below the last line; the
// lines start again from the top at every flush.
void kq_render_fastprint(const int8_t *text, int colour);
// Nothing at a camera depth below 1 or beyond 8388352.
void kq_render_fastpoint3d(float cx, float cy, float cz, const kq_tmatrix *matrix, float x, float y, float z,
                           int colour);
// An end behind the near plane is projected as if at depth 1.
void kq_render_fastline3d(float cx, float cy, float cz, const kq_tmatrix *matrix, float x1, float y1, float z1,
                          float x2, float y2, float z2, int colour);
void kq_render_fastbox3d(float cx, float cy, float cz, const kq_tmatrix *matrix, float x, float y, float z,
                         float halfx, float halfy, float halfz, int colour);
// Nothing at a depth below 1 or beyond the pipeline's far distance.
void kq_render_fastsphere3d(float cx, float cy, float cz, const kq_tmatrix *matrix, float x, float y, float z,
                            float radius, int colour);
void kq_render_fastprint3d(float cx, float cy, float cz, const kq_tmatrix *matrix, float x, float y, float z,
                           const int8_t *text, int colour);

// ---- install ----

// After the pipeline has set its flags and clip rectangle: the edge table,
// the z-buffer and the run list (software path only) and the texture count.
void kq_render_install();
// Frees them again; the texture count goes back to screen w x h x 8.
void kq_render_uninstall();

void kq_render_zbufferinstall();
void kq_render_zbufferreset();
void kq_render_zbufferuninstall();

// ---- depth spans ----

// Tests pixels firstx .. lastx (inclusive) of row y against the z-buffer at
// 131072 / w, exact every 16 pixels and linear in between, aimed at lastw
// (the w just right of the last pixel). Visible means not farther than the
// stored value; the visible ones are stored. Fills the slot's run list and
// returns the number of runs, 0 when lastx < firstx.
int kq_render_zbufferspan(int firstx, float firstw, int lastx, float lastw, int y);
// The same runs, the z-buffer left as it is.
int kq_render_zbufferspanreadonly(int firstx, float firstw, int lastx, float lastw, int y);

// ---- spans ----

// The ordered dither added to every 8-bit channel before it is cut to
// RGB565: a 4 x 4 matrix for red and blue, then one for green; rows by
// y & 3, columns by the dither column of the pixel.
extern const int32_t kq_render_ditheringmatrix[32];

// ---- the software column of the back-end table ----

void kq_render_start();
void kq_render_stop();
// The double-sided flag is not used: both windings are drawn.
void kq_render_polygonshader(kq_tmaterial3d *material, int type, int doubleside);
// The announced count is not used.
void kq_render_polygonbegin(int nbvertex);
void kq_render_polygonvertex(float x, float y, float w, float a, float r, float g, float b, float u, float v);
void kq_render_polygonend();
// The driver's 2D present, which also pumps the input.
void kq_render_flush();
// Fills the clip rectangle with the background colour while 3D output is on.
void kq_render_clearscreen();

// ---- textures ----

// The texture record of each material of the array becomes its renderer
// handle; null handles in wireframe or no-texture mode. 0.
int kq_render_loadmaterial(int nb, kq_tmaterial3d *cells);
// Frees what loadmaterial built for the array. 0.
int kq_render_unloadmaterial(int nb, kq_tmaterial3d *cells);
// A dynamic material's level 0 from width x height 16-bit pixels (RGB565
// or ARGB4444 as its format); 1 when done, else 0.
int kq_render_updatematerial(kq_tmaterial3d *material, const uint16_t *pixels, int width, int height);
// The frame buffer resized into an RGB565 picture of that size; 1 when
// done, else 0.
int kq_render_screencapture(uint16_t *pixels, int width, int height);
// The frame buffer into a dynamic RGB565 material's level 0; 1 when done.
int kq_render_screentomaterial(kq_tmaterial3d *material);

// ---- immediate-mode shapes and sprites ----
// Each shape is one or more immediate polygons drawn with the channels set
// before; every vertex has alpha, red, green and blue 255. Angles are 8192
// a turn; positions of the screen shapes in render units (256 across the
// clip rectangle, y downward), texture coordinates 256 a repeat.

// Six one-sided quads of an axis-aligned box, in world coordinates.
void kq_render_box(float x, float y, float z, float sizex, float sizey, float sizez);
// A one-sided sphere of n x n segments; n below 3 counts as 3.
void kq_render_sphere(float x, float y, float z, float radius, int n);
// The sphere's tessellation into n as given, polygon by polygon in that
// mode: triangles round the first pole, quads in the later bands, then the
// triangles closing the other; corner gives each vertex of grid step i
// (latitude, 0 .. n) and j (longitude). The angles of a step, 8192 a turn.
void kq_render_spheregrid(int mode, int n, void (*corner)(int i, int j, void *user), void *user);
uint32_t kq_render_sphereangle(int k, int n, int turn);
// An ellipse of 128 vertices whose texture window turns by the angle.
void kq_render_circle(float x, float y, float z, float radiusx, float radiusy, float u, float v, float radiusu,
                      float radiusv, int angle);
// A quad with its texture window; turned, its corners lie on the ellipse of
// the half sizes.
void kq_render_spriteblock(float x, float y, float z, float width, float height, float u, float v, float texturewidth,
                           float textureheight, int angle);
// The whole texture, zoomed (1 +- 0.001 draws the plain size) and turned.
void kq_render_spriterotozoom(float x, float y, float z, float width, float height, float zoom, int angle);
void kq_render_sprite(float x, float y, float z, float width, float height);
// The screen copied into material m and drawn back over itself, enlarged
// by up to 16 render units: glow of bright areas. Shader types 13 and 20
// take the intensity as alpha, the others as colour.
void kq_render_bloom(int material, int type, int intensity, int spread);
// A quad of 1.25 pixels around a screen pixel.
void kq_render_point(float x, float y, float z);
// Degenerate triangles p1, p2, p2: only the wire type (1) shows them.
void kq_render_line3d(float x1, float y1, float z1, float x2, float y2, float z2);
void kq_render_line2d(float x1, float y1, float z1, float x2, float y2, float z2);

#endif
