#ifndef KQ_IMPORTER3D_H
#define KQ_IMPORTER3D_H

// The scene-assembly record: every reader of an outside 3D format hands
// what it reads to this record through its inserts, which act on the last
// material, object, face or vertex appended, so a reader translates a file
// in one pass. Colours, shader names, rotations and camera orientations are
// normalised on the way in. The record keeps its import options as ints
// (taken from the program's importer_* options when it is made) and can
// carry an option field, edited in the field editor and kept beside the
// model as a ".fld" file. Every operation accepts a null record and then
// does nothing and returns 0 or null. Main thread only.

#include <cstdint>

#include "kq_math.h"
#include "kq_parentclass.h"
#include "kq_str.h"

struct kq_tbitmap;
struct kq_tfield;
struct kq_tscn3d;
struct kq_txarray;

constexpr int kq_importer3d_nbchannel = 4;
constexpr int kq_importer3d_bonenamesize = 64;
// Bit 0 of an object's flags: a vertex weight was inserted (a skinned mesh).
constexpr int kq_importer3d_objweighted = 1;
// Shader type 12 ("map", "m"): what no lookup resolves.
constexpr int kq_importer3d_renderdefault = 12;

struct kq_timporter3dmaterial {
    int32_t used; // a face named it
    int32_t nbchannel;
    kq_tstr name;
    kq_tstr texturename[kq_importer3d_nbchannel]; // the path as inserted
    kq_tbitmap *bitmap[kq_importer3d_nbchannel];  // the caller's, may be null
    int32_t scenematerialindex[kq_importer3d_nbchannel];
    kq_tstr rendername[kq_importer3d_nbchannel]; // short shader names
    int32_t alpha[kq_importer3d_nbchannel], red[kq_importer3d_nbchannel], green[kq_importer3d_nbchannel],
        blue[kq_importer3d_nbchannel];
    kq_tstr parentname;
    int32_t collisionid, hidden, lod, objdynamic, zlimitmin, zlimitmax, twosided, effectchannel, smoothinggroup,
        smoothlight, simplelight, sprite, flatlight, facemap, cubemap, spheremap, forcenormal, envlight, envmap,
        refmap, absmap, embossbumpmap, mipmap, filtering, compression, dynamic;
    int32_t animblock, animscroll, animwave, animtexture;
    int32_t animspeed, animsizex, animsizey; // shared by the four kinds
};

struct kq_timporter3dobject {
    kq_tstr name;
    int32_t flag; // kq_importer3d_objweighted
    float posx, posy, posz;
    kq_tstr parentname;
    int32_t nbchannel;
    kq_tstr texturename[kq_importer3d_nbchannel];
    int32_t scenematerialindex[kq_importer3d_nbchannel];
    kq_tstr rendername[kq_importer3d_nbchannel];
    int32_t alpha[kq_importer3d_nbchannel], red[kq_importer3d_nbchannel], green[kq_importer3d_nbchannel],
        blue[kq_importer3d_nbchannel];
    int32_t collisionid, empty, hidden, lod, dynamic, zlimitmin, zlimitmax, explode, twosided, effectchannel,
        smoothlight, simplelight, sprite, flatlight, facemap, cubemap, spheremap, forcenormal, envlight, envmap,
        refmap, absmap, embossbumpmap;
    kq_txarray *vertex; // kq_timporter3dvertex
    kq_txarray *face;   // kq_timporter3dface
    kq_txarray *key;    // kq_tquatern: position and rotation
};

struct kq_timporter3dweight {
    char bonename[kq_importer3d_bonenamesize];
    int32_t boneindex; // -1 until the conversion finds the bone
    int32_t weight;
};
static_assert(sizeof(kq_timporter3dweight) == 72);

struct kq_timporter3dvertex {
    float x, y, z;
    kq_txarray *weight; // kq_timporter3dweight, null until the first weight
};

struct kq_timporter3dfacepoint {
    int32_t vertex; // into the object's vertices
    int32_t alpha, red, green, blue;
    float u[kq_importer3d_nbchannel], v[kq_importer3d_nbchannel]; // 256 per texture side
};

struct kq_timporter3dface {
    int32_t nbchannel;
    kq_timporter3dfacepoint point[3];
    char *rendername[kq_importer3d_nbchannel]; // owned, allocated to fit; null when absent
    int32_t alpha[kq_importer3d_nbchannel], red[kq_importer3d_nbchannel], green[kq_importer3d_nbchannel],
        blue[kq_importer3d_nbchannel];
    int32_t material; // into the record's materials, 0 when no name matched
    char *texturename[kq_importer3d_nbchannel]; // owned "base.ext"; null when absent
    int32_t scenematerialindex[kq_importer3d_nbchannel];
    int32_t twosided, effectchannel, smoothinggroup;
};

struct kq_timporter3dlight {
    kq_tstr name;
    float posx, posy, posz;
    float intensity; // always above 0
    int32_t red, green, blue;
};

struct kq_timporter3dcamera {
    float posx, posy, posz;
    float angle[3]; // whole engine angle units, 8192 per turn
};

struct kq_timporter3d {
    kq_tparentclass parent;
    int32_t usefield;
    kq_tfield *field; // owned, may be null
    kq_tstr scenename;
    kq_tstr fieldfilename; // the ".fld" beside the source, set when the name loads it
    kq_tstr targetfile;
    kq_tstr targetworld3dfile;
    // The 32 options.
    int32_t optimizationlevel, snap, welding, ngonify, octree, weldingsize, xyzcenter, ycenter, pivotcenter,
        texturecompression, lightraytracing, lightradiosity, fastradiosity, radiosityiteration, radiosityradius,
        radiosityattenuation, lightmap, lighttesselate, scale, cameraspeed, quaternspeed, morphspeed, ambientred,
        ambientgreen, ambientblue, releaselight, smoothlight, forcenormal, preserveemptyobject, releasefirstframe,
        crunch, hierarchisedanimation;
    kq_txarray *mergescene; // kq_tscn3d *, the references the callers handed over
    kq_txarray *material;   // kq_timporter3dmaterial
    kq_txarray *object;     // kq_timporter3dobject
    kq_txarray *light;      // kq_timporter3dlight
    kq_txarray *camera;     // kq_timporter3dcamera
    // 1 when the target path came from a field key, that is from file
    // content, which the conversion must check before it writes there; the
    // setters leave a path trusted (0).
    int32_t targetfilecontent, targetworld3dfilecontent;
};

// ---- record ----

// Options from the system field's importer_* keys (missing: 0) and the
// crunch option from the pack level.
kq_timporter3d *kq_importer3d_new();
// Drops one reference; below 0 frees the cells, the merged scenes and the
// field, tells the parent and frees the record. -1 when it was freed.
int kq_importer3d_free(kq_timporter3d *record);
kq_timporter3d *kq_importer3d_addref(kq_timporter3d *record);
int kq_importer3d_getref(kq_timporter3d *record);
void *kq_importer3d_getparentclass(kq_timporter3d *record);
kq_timporter3d *kq_importer3d_setparentclass(kq_timporter3d *record, void *value, kq_tparentcallback callback);
kq_timporter3d *kq_importer3d_usefield(kq_timporter3d *record, int flag);
kq_tfield *kq_importer3d_getfield(kq_timporter3d *record);
// With the use-field flag set and a source path, also loads the source's
// field file (directory + base name + ".fld"; no file: no field) and keeps
// its path, where the field editing saves.
void kq_importer3d_scenesetname(kq_timporter3d *record, const char *name, const char *source);
void kq_importer3d_scenesettargetfile(kq_timporter3d *record, const char *path);
void kq_importer3d_scenesettargetworld3dfile(kq_timporter3d *record, const char *path);

// The option setters store the int unchanged and return the record; the
// ambient light is clamped to 0..255, the crunch level to 0..6 (returned).
kq_timporter3d *kq_importer3d_scenesetoptimizationlevel(kq_timporter3d *record, int value);
kq_timporter3d *kq_importer3d_scenesetsnap(kq_timporter3d *record, int value);
kq_timporter3d *kq_importer3d_scenesetwelding(kq_timporter3d *record, int value);
kq_timporter3d *kq_importer3d_scenesetngonify(kq_timporter3d *record, int value);
kq_timporter3d *kq_importer3d_scenesetoctree(kq_timporter3d *record, int value);
kq_timporter3d *kq_importer3d_scenesetweldingsize(kq_timporter3d *record, int value);
kq_timporter3d *kq_importer3d_scenesetxyzcenter(kq_timporter3d *record, int value);
kq_timporter3d *kq_importer3d_scenesetycenter(kq_timporter3d *record, int value);
kq_timporter3d *kq_importer3d_scenesetpivotcenter(kq_timporter3d *record, int value);
kq_timporter3d *kq_importer3d_scenesettexturecompression(kq_timporter3d *record, int value);
kq_timporter3d *kq_importer3d_scenesetlightraytracing(kq_timporter3d *record, int value);
kq_timporter3d *kq_importer3d_scenesetlightradiosity(kq_timporter3d *record, int value);
kq_timporter3d *kq_importer3d_scenesetfastradiosity(kq_timporter3d *record, int value);
kq_timporter3d *kq_importer3d_scenesetradiosityiteration(kq_timporter3d *record, int value);
kq_timporter3d *kq_importer3d_scenesetradiosityradius(kq_timporter3d *record, int value);
kq_timporter3d *kq_importer3d_scenesetradiosityattenuation(kq_timporter3d *record, int value);
kq_timporter3d *kq_importer3d_scenesetlightmap(kq_timporter3d *record, int value);
kq_timporter3d *kq_importer3d_scenesetlighttesselate(kq_timporter3d *record, int value);
kq_timporter3d *kq_importer3d_scenesetscale(kq_timporter3d *record, int value);
kq_timporter3d *kq_importer3d_scenesetcameraspeed(kq_timporter3d *record, int value);
kq_timporter3d *kq_importer3d_scenesetquaternspeed(kq_timporter3d *record, int value);
kq_timporter3d *kq_importer3d_scenesetmorphspeed(kq_timporter3d *record, int value);
void kq_importer3d_scenesetambientlight(kq_timporter3d *record, int red, int green, int blue);
kq_timporter3d *kq_importer3d_scenesetreleaselight(kq_timporter3d *record, int value);
kq_timporter3d *kq_importer3d_scenesetsmoothlight(kq_timporter3d *record, int value);
kq_timporter3d *kq_importer3d_scenesetforcenormal(kq_timporter3d *record, int value);
kq_timporter3d *kq_importer3d_scenesetpreserveemptyobject(kq_timporter3d *record, int value);
kq_timporter3d *kq_importer3d_scenesetreleasefirstframe(kq_timporter3d *record, int value);
int kq_importer3d_scenesetcrunch(kq_timporter3d *record, int level);
kq_timporter3d *kq_importer3d_scenesethierarchisedanimation(kq_timporter3d *record, int value);

// ---- inserts: each acts on the last material, object, face or vertex ----

// Effect channel 3, smoothing group 1, mip map, filtering and compression 1.
void kq_importer3d_materialinsert(kq_timporter3d *record, const char *name);
// Render name by the short name, the long name, the part before the first
// '_'; on channel 0 then by the material's own name; else "m".
void kq_importer3d_materialinsertchannel(kq_timporter3d *record, kq_tbitmap *bitmap, const char *texture,
                                         const char *render, int alpha, int red, int green, int blue);
void kq_importer3d_materialsetparent(kq_timporter3d *record, const char *parent);
void kq_importer3d_materialsetcollisionid(kq_timporter3d *record, int value);
void kq_importer3d_materialsethidden(kq_timporter3d *record, int value);
void kq_importer3d_materialsetlod(kq_timporter3d *record, int value);
void kq_importer3d_materialsetobjdynamic(kq_timporter3d *record, int value);
void kq_importer3d_materialsetzlimitmin(kq_timporter3d *record, int value);
void kq_importer3d_materialsetzlimitmax(kq_timporter3d *record, int value);
void kq_importer3d_materialsettwosided(kq_timporter3d *record, int value);
void kq_importer3d_materialseteffectchannel(kq_timporter3d *record, int value);
void kq_importer3d_materialsetsmoothinggroup(kq_timporter3d *record, int value);
void kq_importer3d_materialsetsmoothlight(kq_timporter3d *record, int value);
void kq_importer3d_materialsetsimplelight(kq_timporter3d *record, int value);
void kq_importer3d_materialsetsprite(kq_timporter3d *record, int value);
void kq_importer3d_materialsetflatlight(kq_timporter3d *record, int value);
void kq_importer3d_materialsetfacemap(kq_timporter3d *record, int value);
void kq_importer3d_materialsetcubemap(kq_timporter3d *record, int value);
void kq_importer3d_materialsetspheremap(kq_timporter3d *record, int value);
void kq_importer3d_materialsetforcenormal(kq_timporter3d *record, int value);
void kq_importer3d_materialsetenvlight(kq_timporter3d *record, int value);
void kq_importer3d_materialsetenvmap(kq_timporter3d *record, int value);
void kq_importer3d_materialsetrefmap(kq_timporter3d *record, int value);
void kq_importer3d_materialsetabsmap(kq_timporter3d *record, int value);
void kq_importer3d_materialsetembossbumpmap(kq_timporter3d *record, int value);
void kq_importer3d_materialsetmipmap(kq_timporter3d *record, int value);
void kq_importer3d_materialsetfiltering(kq_timporter3d *record, int value);
void kq_importer3d_materialsetcompression(kq_timporter3d *record, int value);
void kq_importer3d_materialsetdynamic(kq_timporter3d *record, int value);
// Each sets its flag; the four share speed and size.
void kq_importer3d_materialsetanimblock(kq_timporter3d *record, int speed, int sizex, int sizey);
void kq_importer3d_materialsetanimscroll(kq_timporter3d *record, int speed, int sizex, int sizey);
void kq_importer3d_materialsetanimwave(kq_timporter3d *record, int speed, int sizex, int sizey);
void kq_importer3d_materialsetanimtexture(kq_timporter3d *record, int speed, int sizex, int sizey);

void kq_importer3d_objinsert(kq_timporter3d *record, const char *name, float x, float y, float z);
// An empty texture path leaves the slot empty but still counts.
void kq_importer3d_objinsertchannel(kq_timporter3d *record, const char *texture, const char *render, int alpha,
                                    int red, int green, int blue);
void kq_importer3d_objsetparent(kq_timporter3d *record, const char *parent);
void kq_importer3d_objsetcollisionid(kq_timporter3d *record, int value);
void kq_importer3d_objsetempty(kq_timporter3d *record, int value);
void kq_importer3d_objsethidden(kq_timporter3d *record, int value);
void kq_importer3d_objsetlod(kq_timporter3d *record, int value);
void kq_importer3d_objsetdynamic(kq_timporter3d *record, int value);
void kq_importer3d_objsetzlimitmin(kq_timporter3d *record, int value);
void kq_importer3d_objsetzlimitmax(kq_timporter3d *record, int value);
void kq_importer3d_objsetexplode(kq_timporter3d *record, int value);
void kq_importer3d_objsettwosided(kq_timporter3d *record, int value);
void kq_importer3d_objseteffectchannel(kq_timporter3d *record, int value);
void kq_importer3d_objsetsmoothlight(kq_timporter3d *record, int value);
void kq_importer3d_objsetsimplelight(kq_timporter3d *record, int value);
void kq_importer3d_objsetsprite(kq_timporter3d *record, int value);
void kq_importer3d_objsetflatlight(kq_timporter3d *record, int value);
void kq_importer3d_objsetfacemap(kq_timporter3d *record, int value);
void kq_importer3d_objsetcubemap(kq_timporter3d *record, int value);
void kq_importer3d_objsetspheremap(kq_timporter3d *record, int value);
void kq_importer3d_objsetforcenormal(kq_timporter3d *record, int value);
void kq_importer3d_objsetenvlight(kq_timporter3d *record, int value);
void kq_importer3d_objsetenvmap(kq_timporter3d *record, int value);
void kq_importer3d_objsetrefmap(kq_timporter3d *record, int value);
void kq_importer3d_objsetabsmap(kq_timporter3d *record, int value);
void kq_importer3d_objsetembossbumpmap(kq_timporter3d *record, int value);
// Animation keys: the quaternion as given, from three engine angles, or
// from a row-major 3 x 3 matrix.
void kq_importer3d_objinsertanimquatern(kq_timporter3d *record, float x, float y, float z, float qx, float qy,
                                        float qz, float qw);
void kq_importer3d_objinsertanimangle(kq_timporter3d *record, float x, float y, float z, int angx, int angy,
                                      int angz);
void kq_importer3d_objinsertanimmatrix(kq_timporter3d *record, float x, float y, float z, float m0, float m1,
                                       float m2, float m3, float m4, float m5, float m6, float m7, float m8);

kq_timporter3dvertex *kq_importer3d_vertexinsert(kq_timporter3d *record, float x, float y, float z);
// Marks the object weighted; the bone name is cut to 63 characters.
void kq_importer3d_vertexweight(kq_timporter3d *record, int weight, const char *bone);
// Three new vertices and a face on them; the first material whose name
// equals (any case) is the face's and becomes used, else material 0.
void kq_importer3d_faceinsert(kq_timporter3d *record, float x0, float y0, float z0, float x1, float y1, float z1,
                              float x2, float y2, float z2, const char *material);
// Only when all three indexes are vertices of the object.
void kq_importer3d_faceinsertindexed(kq_timporter3d *record, int index0, int index1, int index2,
                                     const char *material);
// The texture is kept as base name, '.', extension, without directory.
void kq_importer3d_faceinsertchannel(kq_timporter3d *record, float u0, float v0, float u1, float v1, float u2,
                                     float v2, int alpha, int red, int green, int blue, const char *texture,
                                     const char *render);
// One weight on each corner's vertex; marks the object weighted too, so
// that weights given per face reach the skinning.
void kq_importer3d_faceweight(kq_timporter3d *record, int weight0, const char *bone0, int weight1,
                              const char *bone1, int weight2, const char *bone2);
void kq_importer3d_facesetcolor(kq_timporter3d *record, int a0, int r0, int g0, int b0, int a1, int r1, int g1,
                                int b1, int a2, int r2, int g2, int b2);
void kq_importer3d_facesettwosided(kq_timporter3d *record, int value);
void kq_importer3d_faceseteffectchannel(kq_timporter3d *record, int value);
void kq_importer3d_facesetsmoothinggroup(kq_timporter3d *record, int value);

// Only for an intensity above 0.
void kq_importer3d_lightinsert(kq_timporter3d *record, const char *name, float x, float y, float z,
                               float intensity, int red, int green, int blue);
void kq_importer3d_sceneinsertcameraangle(kq_timporter3d *record, float x, float y, float z, int angle0,
                                          int angle1, int angle2);
// The angles of the rotation matrix in x, z, y order.
void kq_importer3d_sceneinsertcameraquatern(kq_timporter3d *record, float x, float y, float z, float qx, float qy,
                                            float qz, float qw);
// Elevation and heading toward the target, then the roll.
void kq_importer3d_sceneinsertcameratarget(kq_timporter3d *record, float x, float y, float z, float targetx,
                                           float targety, float targetz, int roll);
// The record takes over the caller's reference.
void kq_importer3d_scenemergescene(kq_timporter3d *record, kq_tscn3d *scene);

// ---- conversion ----

// A new scene (reference count 0, the caller's) built from the record, with
// its console lines and progress windows; saved to the target scene and
// world3d files when they are set, except a target path that came from file
// content (a field key) and is absolute, has a volume prefix or a ".."
// component: that one is refused with a console warning. The conversion
// changes the record (scene material indexes, emptied bones and skinned
// objects, the placeholder material, bitmaps handed to the scene): a second
// conversion of the same record does not crash but gives another scene, so
// a record is converted once and then freed. Leaves the system options
// "importer_optimizationlevel", "importer_texturecompression" and
// "importer_weldingsize", the welding distance and the pack level set.
// Null for a null record.
kq_tscn3d *kq_importer3d_convert(kq_timporter3d *record);

// ---- option field ----

// Keys present go to the record, missing ones are inserted from it; makes
// the field when there is none.
void kq_importer3d_updatefield(kq_timporter3d *record);
// With the use-field flag: "Edit field", "Update field", "Rebuild field",
// "Quit and import" until the last or a closed selector; then the field
// goes to the record and, when the name gave a field file, is saved there.
void kq_importer3d_editfield(kq_timporter3d *record);
// The record owns the field from now on; its own field changes nothing.
void kq_importer3d_insertfield(kq_timporter3d *record, kq_tfield *field);
// A channel texture: the path, else its bare file name.
kq_tbitmap *kq_importer3d_loadbitmap(const char *path);

// The base name up to its first dot, '.', the extension after the last dot,
// without directory (no extension: the base alone) into a 512-byte buffer.
void kq_importer3d_getbarefilename(char *out, const char *path);
// The field file of a source path: its directory, its base name, ".fld".
void kq_importer3d_getfieldfilename(char *out, const char *source);

#endif
