#ifndef KQ_CONVERTER3D_H
#define KQ_CONVERTER3D_H

// The converter front end: the engine's own import script (IXO) and the
// readers and writers of outside 3D text formats. Every reader fills a
// scene-assembly record, the one the model's IXO companion ("<model>.ixo")
// describes when there is one, else a fresh one named after the file.
// Writers only read the scene; a null scene writes nothing. Every writer
// saves through a temporary file, so a failed write keeps the old file and
// prints "<function>() warning: cannot write <path>.". Main thread only.

#include <cstdint>

struct kq_timporter3d;
struct kq_tscn3d;

// A float a file gives, truncated to an int: out of range saturates and NaN
// gives 0, since a damaged file may hold any value.
int kq_converter3d_toint(double v);

// ---- IXO import script ----

// The record the script describes; null for a missing or empty file or one
// without "ixo_start" (silently). The caller frees it.
kq_timporter3d *kq_converter3d_preimportixo(const char *path);
// The engine's default options, the materials, objects, points and faces
// (as fan triangles) of the scene; LF line ends.
void kq_converter3d_exportixo(kq_tscn3d *scene, const char *path);

// The record an importer fills for a model: its companion script's record
// as it stands (fresh is 0), else a new one named after the model's file
// name up to its first dot (fresh is 1). The caller frees it.
kq_timporter3d *kq_converter3d_getrecord(const char *path, int *fresh);
// An importer's last step: the record converted into a new scene the caller
// owns, then freed; null for a null record.
kq_tscn3d *kq_converter3d_convertrecord(kq_timporter3d *record);
// The script as the model: its record converted; null where
// kq_converter3d_preimportixo gives null.
kq_tscn3d *kq_converter3d_importixo(const char *path);

// ---- Wavefront OBJ ----

// The record filled from the file, before its conversion; null for a
// missing or empty file.
kq_timporter3d *kq_converter3d_recordobj(const char *path);
kq_tscn3d *kq_converter3d_importobj(const char *path);
void kq_converter3d_exportobj(kq_tscn3d *scene, const char *path);

// ---- OFF ----

// One object named after the file; null for a missing or empty file.
kq_timporter3d *kq_converter3d_recordoff(const char *path);
kq_tscn3d *kq_converter3d_importoff(const char *path);

// ---- 3D Studio ASCII ----

// CR LF line ends; three vertices per fan triangle.
void kq_converter3d_export3dsasc(kq_tscn3d *scene, const char *path);

// ---- B3D ----

// The objects as flat nodes: a mesh each, their faces in runs of one
// channel-0 material, their quaternion keys; materials as textures and
// brushes named by their pictures (an empty name without one).
void kq_converter3d_exportb3d(kq_tscn3d *scene, const char *path);
// The record filled from the node tree, hierarchised animation on; null for
// a missing or empty file or one without a "BB3D" chunk of positive size.
kq_timporter3d *kq_converter3d_recordb3d(const char *path);
kq_tscn3d *kq_converter3d_importb3d(const char *path);
struct kq_tb3dfile;
// The size of the first chunk of the tag (any case) among those that follow
// each other from start up to end, the file at its content; -1 with the file
// at start. A size below 0 or past end stops the search.
int kq_converter3d_b3dfindchunk(int handle, int end, const char *tag, int start);
// Appends every "NODE" between start and end and, depth first, their
// children to the document; nesting stops at 256 levels.
void kq_converter3d_b3dreadnode(kq_tb3dfile *file, int handle, const char *parent, const char *owner, int start,
                                int end);

// ---- LightWave objects ----

// One LWO2 layer: every object's points, their faces as fan triangles of
// global indexes, each corner's channel-0 mapping; a clip and a surface per
// material named by its picture (an empty name without one).
void kq_converter3d_exportlwo(kq_tscn3d *scene, const char *path);
// One object named after the file from an LWOB, LWO2 or LXOB form; null for
// a missing or empty file, a file without "FORM" or of another form type
// (each of the last two with its error). Each "PNTS" starts a layer whose
// later indexes count from its first point and polygon.
kq_timporter3d *kq_converter3d_recordlwo(const char *path);
kq_tscn3d *kq_converter3d_importlwo(const char *path);
// ---- COLLADA ----

// The record filled from the document, before its conversion; null, with
// "kq_converter3d_importdae() error: Tag COLLADA not found." on the
// console, without an XML declaration followed by a COLLADA element.
kq_timporter3d *kq_converter3d_recorddae(const char *path);
kq_tscn3d *kq_converter3d_importdae(const char *path);
// A 1.4.1 document, Y up, points at their source coordinates, mapping
// divided by 255; names escaped.
void kq_converter3d_exportdae(kq_tscn3d *scene, const char *path);
// ---- MilkShape MS3D ----

struct kq_tfield;
struct kq_twbtexteditor;

// The record filled from the file, before its conversion; null for a
// missing or empty file. Any file reads as MS3D; bytes past its end read as
// 0, and an unknown comment or vertex-extra sub-version ends the read there.
kq_timporter3d *kq_converter3d_recordms3d(const char *path);
kq_tscn3d *kq_converter3d_importms3d(const char *path);
// Version 4 with the engine's settings in the comment blocks. More than
// 65535 points or triangles do not fit the 16-bit counts: "warning: too
// many points or triangles.", nothing written, the old file kept.
void kq_converter3d_exportms3d(kq_tscn3d *scene, const char *path);
// The document's lines, each followed by CR LF (a full 512-character line
// without), in one buffer of exactly that size from kq_mem_alloc, which the
// caller frees; no buffer and length 0 for a null or empty document.
void kq_converter3d_ms3dtexteditortocomment(kq_twbtexteditor *document, char **buffer, int *length);
// One key per line (first argument the value, second the control); null for
// no text or no keys. The caller frees the field.
kq_tfield *kq_converter3d_ms3dcommenttofield(const char *text, int length);
// ---- 3D Studio binary ----

// A chunk window: the file offsets (start, end) a search covers.
struct kq_t3dswindow {
    int32_t start, end;
};
// The reader's search windows, kept between calls; allocated zeroed in the
// import's pool, null outside an import.
struct kq_t3dsglobal {
    kq_t3dswindow magic, mdata, light, camera, namedobject, mesh, matentry, kfdata, cameranode, targetnode,
        spotlightnode, ltargetnode, objectnode;
};
extern kq_t3dsglobal *ptr_t3dsglobal;

struct kq_t3dsinfo {
    int32_t meshversion;
    float masterscale, loshadowbias, hishadowbias;
    int16_t shadowmapsize, shadowsamples, shadowrange;
    float shadowfilter, raybias, oconsts[3];
    float ambient[3];
    char bitmap[13];
    uint8_t solid[3];
    int32_t usebitmap, usesolid, usegradient;
    float fog[4];
    int32_t fogcolor[3], fogbackground;
    float layerfog[3];
    int32_t layerfogtype, layerfogcolor[3];
    float distancecue[4];
    int32_t dcuebackground, usefog, uselayerfog, usedistancecue;
    int32_t nbobj, nbcamera, nblight, nbmatent;
    int32_t animlength;
};

struct kq_t3dsface {
    uint16_t a, b, c, flags;
    int16_t material; // -1: in no group
};
struct kq_t3dsobj {
    char *name;
    int32_t flag[8];
    uint16_t nbvertex;
    float *vertex; // x, y, z
    uint16_t nbface;
    kq_t3dsface *face;
    int32_t nbtexture; // the vertex count with TEX_VERTS, else 0
    float *texture;    // u, v per vertex
    float matrix[12];  // three axis rows, then the origin
    uint8_t color;
};
struct kq_t3dslight {
    char *name;
    int32_t flag[8];
    float x, y, z;
    float r, g, b; // times 255
    int32_t off;
    float outerrange, innerrange, multiplier;
    char exclude[12];
    int32_t attenuate;
};
struct kq_t3dscamera {
    char *name;
    int32_t flag[8];
    float x, y, z, targetx, targety, targetz, bank, lens;
    int32_t seecone;
    float nearrange, farrange;
};

struct kq_t3dsmap {
    int16_t amount;
    char name[13];
    int16_t tiling;
    float blur, uscale, vscale, uoffset, voffset, angle;
    uint8_t tint1[3], tint2[3], rtint[3], gtint[3], btint[3];
};
struct kq_t3dsmatent {
    char name[17];
    uint8_t ambient[3], ambientlin[3], diffuse[3], diffuselin[3], specular[3], specularlin[3];
    int16_t shininess, shin2, transparency, xpfall;
    int16_t usexpfall, refblur, shading;
    int16_t userefblur, selfillum, twoside, decal, additive, wire, facemap, phongsoft, wireabs;
    float wiresize;
    kq_t3dsmap map[16]; // MAT_TEXMAP first
    uint8_t acubic[12];
};

struct kq_t3dskey {
    int32_t frame;
    int16_t spline;
    float tension, continuity, bias, easeto, easefrom;
    float value[4]; // x, y, z; angle, x, y, z; or one value
    char name[12];  // morph keys
};
struct kq_t3dstrack {
    int16_t flags;
    int32_t word[2];
    int32_t nbkey;
    kq_t3dskey *key; // null when the track is missing
};
struct kq_t3dsnodeheader {
    int16_t animlength, id;
    char name[512];
    int16_t flags1, flags2, parent; // parent 0xFFFF (-1): none
};
struct kq_t3dsobjectnode {
    kq_t3dsnodeheader header;
    float pivot[3], boundbox[6];
    kq_t3dstrack position, rotation, scale, morph, hide;
    uint8_t morphsmooth[4];
};
struct kq_t3dscameranode {
    kq_t3dsnodeheader header;
    kq_t3dstrack position, fov, roll;
};
struct kq_t3dstargetnode {
    kq_t3dsnodeheader header;
    kq_t3dstrack position;
};
struct kq_t3dsspotlightnode {
    kq_t3dsnodeheader header;
    kq_t3dstrack position, color, hotspot, falloff, roll;
};

// The whole file; an array is null when its count is 0, an entry null when
// its item failed to read.
struct kq_t3dsfile {
    kq_t3dsinfo *info;
    int32_t nbobj;
    kq_t3dsobj **obj;
    int32_t nblight;
    kq_t3dslight **light;
    int32_t nbcamera;
    kq_t3dscamera **camera;
    int32_t nbmatent;
    kq_t3dsmatent **matent;
    int32_t nbobjectnode;
    kq_t3dsobjectnode **objectnode; // indexed like obj
    int32_t nbcameranode;
    kq_t3dscameranode **cameranode;
    int32_t nbtargetnode;
    kq_t3dstargetnode **targetnode;
    int32_t nbspotlightnode;
    kq_t3dsspotlightnode **spotlightnode;
    int32_t nbltargetnode;
    kq_t3dstargetnode **ltargetnode;
};

struct kq_tquatern;

// Every reader gives 0, or -1 after a console line
// "kq_converter3d_import3ds() warning: ..."; records come from the current
// pool. Narrows (start, end) to the found chunk; -1 leaves them.
int kq_converter3d_3dsfindchunk(const char *file, int id, int32_t *start, int32_t *end);
int kq_converter3d_3dsgetinfo(const char *file, kq_t3dsinfo *info);
int kq_converter3d_3dsgetnamedobject(const char *file, kq_t3dsobj *obj, int n);
int kq_converter3d_3dsgetnlight(const char *file, kq_t3dslight *light, int n);
int kq_converter3d_3dsgetncamera(const char *file, kq_t3dscamera *camera, int n);
int kq_converter3d_3dsgetmatentry(const char *file, kq_t3dsmatent *mat, int n);
int kq_converter3d_3dsgetobjectnodetag(const char *file, kq_t3dsobjectnode *node, const char *name);
int kq_converter3d_3dsgetcameranodetag(const char *file, kq_t3dscameranode *node, int n);
int kq_converter3d_3dsgettargetnodetag(const char *file, kq_t3dstargetnode *node, int n);
int kq_converter3d_3dsgetspotlightnodetag(const char *file, kq_t3dsspotlightnode *node, int n);
int kq_converter3d_3dsgetltargetnodetag(const char *file, kq_t3dstargetnode *node, int n);
// Null when the summary cannot be read. Needs the pool and ptr_t3dsglobal.
kq_t3dsfile *kq_converter3d_3dsload(const char *file);
int kq_converter3d_3dsgetnbparent(kq_t3dsfile *file3ds, int i);
int kq_converter3d_3dsgetnumobjectparent(kq_t3dsfile *file3ds, int i, int n);
// Per-frame arrays (animation length cells), tracked, freed with
// kq_mem_dealloc; null when there is nothing to expand.
float *kq_converter3d_3dsgetpositionnodetagallframe(kq_t3dsfile *file3ds, int i); // x, y, z, engine axes
kq_tquatern *kq_converter3d_3dsgetquatallframe(kq_t3dsfile *file3ds, int i);
float *kq_converter3d_3dsgetcameranodetagallframe(kq_t3dsfile *file3ds, int n); // x, y, z, roll
float *kq_converter3d_3dsgettargetnodetagallframe(kq_t3dsfile *file3ds, int n); // x, y, z
// The caller frees the cells with kq_array_freedebug.
void kq_converter3d_3dsmakequatern(kq_t3dsfile *file3ds, int i, int *count, kq_tquatern **cells);
void kq_converter3d_3dsimportcamera(kq_t3dsfile *file3ds, kq_timporter3d *record);
int kq_converter3d_3dsconvertobj3d(kq_t3dsfile *file3ds, kq_timporter3d *record, int i);
// The record filled from the file, before its conversion; null when the
// file cannot be read.
kq_timporter3d *kq_converter3d_record3ds(const char *path);
kq_tscn3d *kq_converter3d_import3ds(const char *path);

// ---- the table by extension ----

typedef kq_tscn3d *(*kq_tconverter3dread)(const char *path);
typedef int (*kq_tconverter3dwrite)(kq_tscn3d *scene, const char *path);
// The reader and writer of an extension (any case; "lxo" reads as "lwo");
// each null when the format has none built. -1 for an unknown extension.
int kq_converter3d_getformat(const char *extension, kq_tconverter3dread *read, kq_tconverter3dwrite *write);
// Lends the table to the base editor's scene files.
void kq_converter3d_lend();

#endif
