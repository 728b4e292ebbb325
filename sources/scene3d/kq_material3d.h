#ifndef KQ_MATERIAL3D_H
#define KQ_MATERIAL3D_H

// Materials: one bitmap with a texture animation and four texture flags,
// normalised for use as a texture; material arrays, the renderer's current
// table, the property dialog, the MATE chunk and the shader types of
// material name prefixes. Main thread only.

#include <cstdint>

#include "kq_bitmap.h"
#include "kq_parentclass.h"
#include "kq_xarray.h"

// The parent callback of the records of the 3D modules.
typedef kq_tparentcallback kq_tdeleteparentclass;

// Animation types.
enum kq_tmaterial3danimation : int {
    kq_material3d_animationnone = 0,
    kq_material3d_animationblock = 1,
    kq_material3d_animationscroll = 2,
    kq_material3d_animationwave = 3,
    kq_material3d_animationtexture = 4
};

// Bits of flags; the other bits are not used.
constexpr uint32_t kq_material3d_flagnomipmap = 0x1;
constexpr uint32_t kq_material3d_flagdynamic = 0x2;
constexpr uint32_t kq_material3d_flagnocompression = 0x4;
constexpr uint32_t kq_material3d_flagnofiltering = 0x8;
constexpr uint32_t kq_material3d_flagmask = 0xf;
// A cell of kq_material3d_arrayinsertreference: its bitmap shows pixels the
// caller owns, so it is never normalised, packed or freed with them. Never
// stored (PMAT keeps the four bits above).
constexpr uint32_t kq_material3d_flagreference = 0x80000000u;
// A cell whose handle3d is the driver's (the card's) texture record, else
// the software renderer's: set and cleared with the handle the driver
// stores, so that each back end reads and frees only the handles it made.
// Never stored.
constexpr uint32_t kq_material3d_flagcardhandle = 0x40000000u;

constexpr int kq_material3d_speedmax = 65535;
constexpr int kq_material3d_sizemax = 7;

struct kq_tmaterial3d {
    void *parentvalue;
    kq_tdeleteparentclass parentcallback;
    int32_t ref;           // extra holders; free below 0 destroys
    int32_t animationtype; // kq_tmaterial3danimation
    uint32_t flags;
    int32_t handle3dindex; // index in the table loaded into the renderer
    void *handle3d;        // the back end's record of the uploaded texture
    kq_tbitmap *bitmap;    // owned
    int32_t animationspeed; // 0 .. 65535
    int32_t sizex;          // block sizes, 0 .. 7
    int32_t sizey;
    int32_t nextframe; // texture animation chain, -1 for none
};

// The renderer's current material table, kept here because the materials
// write it and the pipeline above reads it.
struct kq_tmaterial3dpipeline {
    int32_t nbmaterial;
    kq_tmaterial3d *material;
};

// All zero at start; install and uninstall of the pipeline leave it.
extern kq_tmaterial3dpipeline ptr_tmaterial3dpipeline;
kq_tmaterial3dpipeline *kq_material3d_getpipeline();

// ---- record ----

kq_tmaterial3d *kq_material3d_new();
// The file's first bitmap, normalised; null when it cannot be loaded.
kq_tmaterial3d *kq_material3d_create(const char *filename);
// Every field as it is, the bitmap copied; no parent and no holders.
kq_tmaterial3d *kq_material3d_copy(kq_tmaterial3d *material);
// The properties of source; the bitmap merged into the material's own
// record, or a copy when it has none. 0 when either is null, else 1.
int kq_material3d_merge(kq_tmaterial3d *material, kq_tmaterial3d *source);
// Drops one holder and returns the count left; below 0 the parent callback
// runs, the bitmap and the record go. 0 for null.
int kq_material3d_free(kq_tmaterial3d *material);
void kq_material3d_addref(kq_tmaterial3d *material);
int kq_material3d_getref(kq_tmaterial3d *material);
void *kq_material3d_getparentclass(kq_tmaterial3d *material);
void kq_material3d_setparentclass(kq_tmaterial3d *material, void *parentclass,
                                  kq_tdeleteparentclass deleteparentclass);
kq_tbitmap *kq_material3d_getbitmap(kq_tmaterial3d *material);
// Stores the pointer (the previous bitmap is not freed) and normalises it.
void kq_material3d_setbitmap(kq_tmaterial3d *material, kq_tbitmap *bitmap);
int kq_material3d_gethandle3dindex(kq_tmaterial3d *material);
void kq_material3d_sethandle3dindex(kq_tmaterial3d *material, int index);
void *kq_material3d_gethandle3d(kq_tmaterial3d *material);
void kq_material3d_sethandle3d(kq_tmaterial3d *material, void *handle3d);
// The handle as the driver reads and stores it: null unless the driver
// made it; storing one marks the cell as the driver's, null unmarks it.
void *kq_material3d_getcardhandle3d(kq_tmaterial3d *material);
void kq_material3d_setcardhandle3d(kq_tmaterial3d *material, void *handle3d);

// ---- animation (getters 0 for null) ----

void kq_material3d_disableanimation(kq_tmaterial3d *material);
void kq_material3d_setanimationtypeblock(kq_tmaterial3d *material);
void kq_material3d_setanimationtypescroll(kq_tmaterial3d *material);
void kq_material3d_setanimationtypewave(kq_tmaterial3d *material);
void kq_material3d_setanimationtypetexture(kq_tmaterial3d *material);
int kq_material3d_isanimationenabled(kq_tmaterial3d *material);
int kq_material3d_isanimationtypeblock(kq_tmaterial3d *material);
int kq_material3d_isanimationtypescroll(kq_tmaterial3d *material);
int kq_material3d_isanimationtypewave(kq_tmaterial3d *material);
int kq_material3d_isanimationtypetexture(kq_tmaterial3d *material);
// Clamped to 0 .. 65535; returns what was stored (0 for null).
int kq_material3d_setanimationspeed(kq_tmaterial3d *material, int speed);
int kq_material3d_getanimationspeed(kq_tmaterial3d *material);
// Each clamped to 0 .. 7.
void kq_material3d_setanimationsize(kq_tmaterial3d *material, int sizex, int sizey);
void kq_material3d_getanimationsize(kq_tmaterial3d *material, int *sizex, int *sizey);

// ---- flags: a dynamic material uses neither mip maps nor compression ----

int kq_material3d_getmipmap(kq_tmaterial3d *material);
void kq_material3d_setmipmap(kq_tmaterial3d *material, int flag);
int kq_material3d_getcompression(kq_tmaterial3d *material);
void kq_material3d_setcompression(kq_tmaterial3d *material, int flag);
int kq_material3d_getfiltering(kq_tmaterial3d *material);
void kq_material3d_setfiltering(kq_tmaterial3d *material, int flag);
int kq_material3d_isdynamic(kq_tmaterial3d *material);
void kq_material3d_setdynamic(kq_tmaterial3d *material, int flag);

// ---- normalisation ----

// Square, a power of two from 8 to 2048, then packed as the settings key
// "importer_texturecompression" and the pack level ask; a destructive
// crunch may make it paletted or texture-compressed.
void kq_material3d_checkbitmap(kq_tbitmap *bitmap, int destructivecrunch);
// Destructive unless the material's compression is off (bit 2).
void kq_material3d_check(kq_tmaterial3d *material);

// ---- material arrays: a count and contiguous cells, owned by the caller ----

// Null (or -1) outside the array or for null pointers.
kq_tmaterial3d *kq_material3d_arraygetmaterial(int nb, kq_tmaterial3d *cells, int index);
kq_tbitmap *kq_material3d_arraygetbitmap(int nb, kq_tmaterial3d *cells, int index);
int kq_material3d_arraygetmaterialindex(int nb, kq_tmaterial3d *cells, kq_tmaterial3d *material);
// Cells move: every cell's parent pair is released first. The new cell
// holds the bitmap, normalised.
void kq_material3d_arrayinsert(int *nb, kq_tmaterial3d **cells, kq_tbitmap *bitmap);
// A cell whose bitmap shows the caller's 256 x 256 8-bit picture (65536
// bytes, not copied) with a palette made from its 256 a, r, g, b entries;
// nothing for a null palette or picture.
void kq_material3d_arrayinsertreference(int *nb, kq_tmaterial3d **cells, const char *name, const void *palette,
                                        void *picture);
// The cells' bitmaps are not freed.
void kq_material3d_arrayfree(int *nb, kq_tmaterial3d **cells);
// The reference cells' bitmap records and palettes go, never their pictures.
void kq_material3d_arrayfreereference(int *nb, kq_tmaterial3d **cells);

// ---- renderer ----

// The software renderer's texture loaders, lent by kq_render.cpp; unset,
// nothing is loaded and the result is 0.
struct kq_tmaterial3drenderlend {
    int (*loadmaterial)(int nb, kq_tmaterial3d *cells);
    int (*unloadmaterial)(int nb, kq_tmaterial3d *cells);
};
void kq_material3d_setrenderlend(const kq_tmaterial3drenderlend *lend);
// The lent loaders, or the stand-ins that load nothing; never null.
const kq_tmaterial3drenderlend *kq_material3d_getrenderlend();

// Makes the array the pipeline's current material table, then loads its
// textures: through the software renderer, or the driver's 3D back end
// when the pipeline renders on hardware (flag 0x40, result 0). Textures the
// other back end loaded go through that one first. The loader's result.
int kq_material3d_render3dloadmaterial(int nb, kq_tmaterial3d *cells);
// Unloads through the back end that loaded each cell, then clears the
// current table (count 0, null); the software unloader's result.
int kq_material3d_render3dunloadmaterial(int nb, kq_tmaterial3d *cells);
// The textures of an array that is not the current table (a scene
// installed before another one): freed, the current table left as it is.
int kq_material3d_render3dreleasematerial(int nb, kq_tmaterial3d *cells);
// An array loaded under the other back end (the pipeline installed again
// with or without flag 0x40 since) is loaded again for the current one,
// the current table left as it is: 1 then, else 0.
int kq_material3d_render3dcheckmaterial(int nb, kq_tmaterial3d *cells);

// ---- dialog ----

// The "Material property" dialog; writes back only what a control changed.
// 0 for null or when no window can be shown, else 1.
int kq_material3d_edit(kq_tmaterial3d *material);

// ---- MATE chunk and file ----

// One MATE chunk (empty for null, the bitmap normalised first); its length.
int kq_material3d_savechunck(kq_tmaterial3d *material, int filenum);
// 0 when saved, -1 when the old file was kept; 0 for null (nothing written).
int kq_material3d_save(kq_tmaterial3d *material, const char *filename);
// The MATE chunk at offset; null (the chunks closed) when refused.
kq_tmaterial3d *kq_material3d_loadchunck(int filenum, int filelen, int offset);
kq_tmaterial3d *kq_material3d_load(const char *filename);

// ---- import ----

// The shader type of the name's prefix ("nl_" 0 ... "gmh_" 25, any case);
// unchanged when none matches.
void kq_material3d_detectimport(const char *name, int *rendertype);

// ---- end of materials ----

// ---- texture cache ----

// What the renderers ask for. Types 0 to 8 can be stored in a .txc file;
// 9 to 16 are byte-order and bit-layout variants made from them.
enum kq_ttexturetype : int {
    kq_material3d_texturetypepaletted4 = 0, // kqtc 4-bit, (encoded size) x 1 bytes
    kq_material3d_texturetypepaletted8 = 1,
    kq_material3d_texturetypes3t1 = 2, // kqtc DXT1 of 24 bits, (encoded size) x 1
    kq_material3d_texturetypes3t5 = 3, // kqtc DXT5 of 32 bits, (encoded size) x 1
    kq_material3d_texturetype16bit = 4,
    kq_material3d_texturetype12bit = 5,
    kq_material3d_texturetype15bit = 6,
    kq_material3d_texturetype24bit = 7,
    kq_material3d_texturetype32bit = 8,
    kq_material3d_texturetype16bitswap = 9,
    kq_material3d_texturetype12bitrgba = 10,
    kq_material3d_texturetype12bitswap = 11,
    kq_material3d_texturetype12bitrgbaswap = 12,
    kq_material3d_texturetype15bitrotate = 13,
    kq_material3d_texturetype15bitswap = 14,
    kq_material3d_texturetype15bitrotateswap = 15,
    kq_material3d_texturetype32bitrgba = 16
};
constexpr int kq_material3d_nbstoredtype = 9;
constexpr int kq_material3d_nbtexturetype = 17;
// A quality value: the variant is not stored.
constexpr int kq_material3d_qualityabsent = 0x7fffffff;
// Files of this version hold seven quality values; older ones are refused.
constexpr int kq_material3d_txcversionseven = 8279;

// The measured error of each stored type at full size (0 exact).
struct kq_ttexturequality {
    int32_t value[kq_material3d_nbstoredtype];
};
static_assert(sizeof(kq_ttexturequality) == 36, "the QUAL payload");

// A variant handed out, kept by the memory table.
struct kq_tcachedtexturecell {
    int32_t size;
    kq_tbitmap *bitmap; // owned by the table
};

// One bitmap name of the memory table.
struct kq_tcachedtexture {
    char name[kq_bitmap_namesize];
    int32_t alpha;
    int32_t size; // the largest size handed out
    int32_t quality[kq_material3d_nbstoredtype];
    kq_txarray *list[kq_material3d_nbtexturetype]; // null or cells kq_tcachedtexturecell
};

// The texture cache's settings, kept in the 3D pipeline's record; zero at start.
struct kq_ttexturecache {
    char directory[kq_bitmap_namesize]; // empty: no cache files are used or made
    int32_t mask[kq_material3d_nbstoredtype];
    int32_t nomipmap;
    int32_t memory;
    kq_txarray *memorylist; // null or cells kq_tcachedtexture
};

// The cache's settings; the pipeline's install and uninstall leave them.
extern kq_ttexturecache ptr_ttexturecache;
kq_ttexturecache *kq_material3d_gettexturecache();

// Copies the directory; masks 0 to 6 on, 7 and 8 off.
void kq_material3d_setcachedtexturedirectory(const char *dirname);
char *kq_material3d_getcachedtexturedirectory();
void kq_material3d_setcachedtexturedirectorymask(int type, int flag);
int kq_material3d_getcachedtexturedirectorymask(int type);
// Non-zero lets cache files hold every mip size.
void kq_material3d_setcachedtexturedirectorymipmap(int flag);
int kq_material3d_getcachedtexturedirectorymipmap();
// Zero frees the memory table and every bitmap in it.
void kq_material3d_setcachedtexturememory(int flag);
int kq_material3d_iscachedtexturememory();

// The material's cache file: false when there is none (no directory, no
// bitmap, or a name that is empty, absolute, with a volume prefix or a
// ".." component: such a bitmap is always converted on the fly).
bool kq_material3d_getcachedtexturefile(kq_tmaterial3d *material, char *filename);

// Quality records are the caller's, closed with closetexturequality.
kq_ttexturequality *kq_material3d_openqualitytxc(const char *filename);
kq_ttexturequality *kq_material3d_opencachedtexturequality(kq_tmaterial3d *material);
int kq_material3d_readtexturequality(kq_ttexturequality *handle, int index);
void kq_material3d_closetexturequality(kq_ttexturequality *handle);

// 1 with the alpha flag and the first variant's size, else 0 (both 0).
int kq_material3d_getinfotxc(const char *filename, int *alpha, int *size);
void kq_material3d_getcachedtextureinfo(kq_tmaterial3d *material, int *alpha, int *size);

// A new bitmap of the type at size x size from the bitmap, else the
// material's; the source is never changed. Null for other types.
kq_tbitmap *kq_material3d_generatetexture(kq_tmaterial3d *material, kq_tbitmap *bitmap, int type, int size);
// Writes every wanted variant of a square bitmap; 0 when saved, -1 when the
// old file was kept.
int kq_material3d_generatetxc(kq_tbitmap *bitmap, const char *filename);
// The stored variant of that type and size, unpacked, or null.
kq_tbitmap *kq_material3d_loadtxc(const char *filename, int type, int size);
// The caller owns the result.
kq_tbitmap *kq_material3d_getcachedtexture(kq_tmaterial3d *material, int type, int size);

#endif
