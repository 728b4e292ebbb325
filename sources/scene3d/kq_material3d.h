#ifndef KQ_MATERIAL3D_H
#define KQ_MATERIAL3D_H

// Materials (a bitmap and its texture settings) and the texture cache that
// keeps every picture converted into what the renderers ask for.

#include <cstdint>

#include "kq_bitmap.h"
#include "kq_parentclass.h"
#include "kq_xarray.h"

// The material record, in its stored order; the texture cache reads only
// its bitmap.
struct kq_tmaterial3d {
    void *parentvalue;
    kq_tparentcallback parentcallback;
    int32_t ref;
    int32_t animationtype;
    uint32_t flags;
    int32_t handle3dindex;
    void *handle3d;
    kq_tbitmap *bitmap;
    int32_t animationspeed;
    int32_t animationsizex;
    int32_t animationsizey;
    int32_t nextframe;
};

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

// The pipeline lends its record's fields when the program loads; unset, the
// module keeps a record of its own (null gives it back).
void kq_material3d_settexturecachelend(kq_ttexturecache *state);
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
