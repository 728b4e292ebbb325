/*
 * Manages the life and contents of a scene: its objects, materials, parent list, camera keys and
 * geometry handles, plus the colours of face corners. One clock, count, drives the camera, quatern
 * and morph tracks, each through its own speed in 16.16 fixed point. A scene is held by a
 * reference count that starts at 0, and the free that takes it below 0 tears everything down in a
 * fixed order. Corner colours have two layers: color is the lasting one and colordst the one for
 * the frame, so the dst multiply, which rebuilds colordst from color, must come before the dst
 * adds. The triangle test at the end uses no scene.
 */
#include "kq_scn3d.h"

#include <algorithm>
#include <cstring>

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_geom.h"
#include "kq_mem.h"
#include "kq_parentclass.h"
#include "kq_str.h"

namespace {

constexpr const char *source = "kq_scn3d";
// The two modes exclude each other, so they are cleared together before one is set.
constexpr uint32_t custommatrixmask = kq_scn3d_flagcustommatrixreplace | kq_scn3d_flagcustommatrixmultiply;

template <typename T> void **asarray(T **cells)
{
    return reinterpret_cast<void **>(cells);
}

// The caller passes its own line, so the allocator is told the place of the release rather than
// this helper.
template <typename T> void freearray(int32_t *count, T **cells, int line)
{
    kq_array_freedebug(count, asarray(cells), source, line);
    // A block left under a count of 0 is still the scene's.
    if (*cells != nullptr) {
        kq_mem_deallocdebug(*cells, source, line);
        *cells = nullptr;
    }
}

// For the dst arrays, which have no count of their own and follow nbpoint or nbnormal.
void freeblock(kq_tvector3 **cells, int line)
{
    kq_mem_deallocdebug(*cells, source, line);
    *cells = nullptr;
}

template <typename T> T *copycells(int32_t count, const T *cells, int line)
{
    // An empty source gives null, so a copied cell never keeps the source's pointer. The cells are
    // copied as raw bytes: a T that owns memory would end up sharing it.
    if (count <= 0 || cells == nullptr)
        return nullptr;
    return static_cast<T *>(
        kq_mem_copyallocdebug(cells, static_cast<int>(sizeof(T)) * count, source, line));
}

float clamp255(float v)
{
    // NaN fails both tests and reads as 0.
    return v >= 0.0f ? (v <= 255.0f ? v : 255.0f) : 0.0f;
}

// The overload is picked by the argument type, so the casts at the call sites matter: a float must
// reach the other version, where NaN is handled.
uint8_t clampbyte(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

uint8_t clampbyte(float v)
{
    // Clamping before the conversion means no NaN or out-of-range value reaches the integer
    // conversion.
    return static_cast<uint8_t>(kq_math_floattoint(clamp255(v)));
}

// Visits hidden objects as well, unlike the dst workers that go through dstbegin.
template <typename F> void eachpointface(kq_tscn3d *s, F f)
{
    if (s == nullptr || s->obj3d == nullptr)
        return;
    for (int i = 0; i < s->nbobj3d; i++) {
        kq_tobj3d &o = s->obj3d[i];
        for (int k = 0; o.pointface != nullptr && k < o.nbpointface; k++)
            f(o.pointface[k]);
    }
}

// The per-frame workers touch only visible objects and mark them.
bool dstbegin(kq_tobj3d *o)
{
    if (o == nullptr || (o->flags & kq_obj3d_flaghidden) != 0)
        return false;
    // The mark is set even when the object has no corners; the result then tells the caller there
    // is nothing to colour.
    o->flags |= kq_obj3d_flagdynamiclightset;
    return o->pointface != nullptr;
}

} // namespace

// ---- tracks ----

void kq_scn3d_gettrackkey(uint32_t count, uint32_t speed, int nbkey, int *key, int *next, float *fraction)
{
    // Splits the 16.16 position count * speed: the high half picks the key, the next 8 bits the
    // fraction towards the following key. Count 10 at speed 0x4000 is 2.5 keys, so with 3 keys the
    // result is key 2, next 0 and fraction 0.5.
    int k = 0;
    int n = 0;
    float f = 0.0f;
    // With no keys the results stay 0, which also avoids a modulo by zero.
    if (nbkey > 0) {
        const uint32_t p = count * speed;
        k = static_cast<int>((p >> 16) % static_cast<uint32_t>(nbkey));
        // The last key blends back into the first, so a track loops.
        n = k + 1 < nbkey ? k + 1 : 0;
        f = static_cast<float>((p >> 8) & 255) / 256.0f;
    }
    if (key != nullptr)
        *key = k;
    if (next != nullptr)
        *next = n;
    if (fraction != nullptr)
        *fraction = f;
}

int kq_scn3d_gettrackcount(uint32_t count, uint32_t speed)
{
    // Not reduced by a number of keys, so it runs from 0 to 65535 before the unsigned product
    // wraps.
    return static_cast<int>((speed * count) >> 16);
}

uint32_t kq_scn3d_gettrackclock(int n, uint32_t speed)
{
    // Inverse of the count above: key 3 at speed 0x4000 gives 196608 / 16384 = 12, and 12 reads
    // back as 3. The round trip is exact when speed divides n << 16. A stopped track has no clock
    // for a key and gives 0.
    return speed != 0 ? (static_cast<uint32_t>(n) << 16) / speed : 0;
}

// ---- flags ----

uint32_t kq_scn3d_getflag(kq_tscn3d *scn3d)
{
    return scn3d != nullptr ? scn3d->flags : 0;
}

void kq_scn3d_setflag(kq_tscn3d *scn3d, uint32_t flags)
{
    // The hierarchy bit keeps its present state whatever the caller passes;
    // kq_scn3d_forcehierarchyanim is the call that changes it.
    if (scn3d != nullptr)
        scn3d->flags = (flags & ~kq_scn3d_flaghierarchyanim) | (scn3d->flags & kq_scn3d_flaghierarchyanim);
}

void kq_scn3d_forcehierarchyanim(kq_tscn3d *scn3d, int flag)
{
    if (scn3d == nullptr)
        return;
    if (flag != 0)
        scn3d->flags |= kq_scn3d_flaghierarchyanim;
    else
        scn3d->flags &= ~kq_scn3d_flaghierarchyanim;
}

int kq_scn3d_isanimhierarchised(kq_tscn3d *scn3d)
{
    return scn3d != nullptr && (scn3d->flags & kq_scn3d_flaghierarchyanim) != 0 ? 1 : 0;
}

// Type 32 selects replace and 64 multiply; another value leaves both modes off.
void kq_scn3d_setcustommatrixtype(kq_tscn3d *scn3d, int type)
{
    if (scn3d == nullptr)
        return;
    scn3d->flags &= ~custommatrixmask;
    if (type == 32)
        scn3d->flags |= kq_scn3d_flagcustommatrixreplace;
    else if (type == 64)
        scn3d->flags |= kq_scn3d_flagcustommatrixmultiply;
}

// ---- lifecycle ----

kq_tscn3d *kq_scn3d_new()
{
    // Zeroed memory is the valid empty state: null arrays with counts of 0, stopped tracks, and a
    // ref of 0, which stands for one holder.
    return static_cast<kq_tscn3d *>(kq_mem_clearallocdebug(sizeof(kq_tscn3d), source, __LINE__));
}

kq_tscn3d *kq_scn3d_addref(kq_tscn3d *scn3d)
{
    return kq_parentclass_addref(scn3d);
}

int kq_scn3d_getref(kq_tscn3d *scn3d)
{
    return scn3d != nullptr ? scn3d->ref : 0;
}

void kq_scn3d_releaseobj3downers(kq_tscn3d *scn3d)
{
    for (int i = 0; scn3d != nullptr && scn3d->obj3d != nullptr && i < scn3d->nbobj3d; i++) {
        // An object and the octree embedded in it carry separate parent links, so both are let go.
        // The cells themselves stay.
        kq_parentclass_releaseparent(&scn3d->obj3d[i]);
        kq_parentclass_releaseparent(&scn3d->obj3d[i].octree);
    }
}

void kq_scn3d_releasematerial3downers(kq_tscn3d *scn3d)
{
    for (int i = 0; scn3d != nullptr && scn3d->material != nullptr && i < scn3d->nbmaterial; i++)
        kq_parentclass_releaseparent(&scn3d->material[i]);
}

void kq_scn3d_freematerial3dbitmap(kq_tmaterial3d *material)
{
    if (material == nullptr)
        return;
    kq_tmaterial3d &m = *material;
    // The pixels of a reference material belong to someone else. Detaching them first means the
    // bitmap is freed without them.
    if ((m.flags & kq_material3d_flagreference) != 0 && m.bitmap != nullptr) {
        m.bitmap->picture = nullptr;
        m.bitmap->size = 0;
    }
    kq_bitmap_free(m.bitmap);
    m.bitmap = nullptr;
    m.flags &= ~kq_material3d_flagreference;
}

// Empties the cell but does not free it, since objects live inside the scene's array.
void kq_scn3d_freeobj3dcell(kq_tobj3d *obj3d)
{
    if (obj3d == nullptr)
        return;
    kq_tobj3d &o = *obj3d;
    // The octree goes first, while the faces that its entries can refer to still exist.
    kq_obj3d_releaseoctree(&o);
    freearray(&o.nbchild, &o.child, __LINE__);
    freearray(&o.nbquatern, &o.quatern, __LINE__);
    freearray(&o.nbmorphpoint, &o.morphpoint, __LINE__);
    freearray(&o.nbmorphnormal, &o.morphnormal, __LINE__);
    // Not the length of an array released here, so it has to be reset by hand;
    // kq_scn3d_updatenbmaxanim reads it.
    o.nbmorph = 0;
    freearray(&o.nbpointface, &o.pointface, __LINE__);
    freearray(&o.nbface, &o.face, __LINE__);
    freeblock(&o.normaldst, __LINE__);
    freeblock(&o.pointdst3d, __LINE__);
    freeblock(&o.pointdst2d, __LINE__);
    freearray(&o.nbnormal, &o.normalsrc, __LINE__);
    freearray(&o.nbpoint, &o.pointsrc3d, __LINE__);
    kq_obj3d_deletecustommatrix(&o);
    kq_parentclass_releaseparent(&o);
}

// Makes a deep copy: the struct is assigned whole, then each pointer is replaced by a block of its
// own. What dst held before is overwritten, not released, so it must be an empty cell.
void kq_scn3d_copyobj3dcell(kq_tobj3d *dst, const kq_tobj3d *src)
{
    if (dst == nullptr || src == nullptr || dst == src)
        return;
    *dst = *src;
    kq_tobj3d &o = *dst;
    // The copy starts without a parent or scene. Keeping the link would let the release of the
    // copy call back the source's parent.
    o.parentvalue = nullptr;
    o.parentcallback = nullptr;
    o.scn3d = nullptr;
    o.child = copycells(o.nbchild, src->child, __LINE__);
    o.pointsrc3d = copycells(o.nbpoint, src->pointsrc3d, __LINE__);
    o.normalsrc = copycells(o.nbnormal, src->normalsrc, __LINE__);
    o.face = copycells(o.nbface, src->face, __LINE__);
    o.pointface = copycells(o.nbpointface, src->pointface, __LINE__);
    o.quatern = copycells(o.nbquatern, src->quatern, __LINE__);
    o.morphpoint = copycells(o.nbmorphpoint, src->morphpoint, __LINE__);
    o.morphnormal = copycells(o.nbmorphnormal, src->morphnormal, __LINE__);
    // Two cells sharing one owned matrix would free it twice.
    o.custommatrix = src->custommatrix != nullptr ? copycells(1, src->custommatrix, __LINE__) : nullptr;
    // Results of the transforms are not copied. While these are null the rotate calls skip the
    // object.
    o.pointdst3d = o.pointdst2d = o.normaldst = nullptr;
    // The assignment left the source's node pointers here, so they are wiped before a real copy is
    // taken.
    std::memset(&o.octree, 0, sizeof o.octree);
    kq_toctree *octree =
        src->octree.nbnode > 0 ? kq_octree_copy(const_cast<kq_toctree *>(&src->octree)) : nullptr;
    if (octree != nullptr) {
        o.octree = *octree;
        // Just the outer struct is freed: its contents were moved into o.octree by the assignment
        // and now belong to the object.
        kq_mem_deallocdebug(octree, source, __LINE__);
    }
}

int kq_scn3d_free(kq_tscn3d *scn3d)
{
    if (scn3d == nullptr)
        return 0;
    // A fresh scene has ref 0, so its first free gives -1 and destroys it. A scene at 2 drops to
    // 1, which is returned, and stays alive.
    scn3d->ref--;
    if (scn3d->ref >= 0)
        return scn3d->ref;
    // Kept aside because the scene's memory is gone by the time it is returned.
    const int ref = scn3d->ref;
    // An installed scene may still be what the renderer and the driver
    // draw from: let go of both before the cells go.
    kq_tmaterial3dpipeline *pipeline = kq_material3d_getpipeline();
    // Materials that the pipeline is using at this moment are unloaded; otherwise they are just
    // released.
    if (scn3d->material != nullptr && pipeline->material == scn3d->material)
        kq_material3d_render3dunloadmaterial(scn3d->nbmaterial, scn3d->material);
    else
        kq_material3d_render3dreleasematerial(scn3d->nbmaterial, scn3d->material);
    const kq_tscn3dgeometrylend *geometry = kq_scn3d_getgeometrylend();
    if (scn3d->staticgeomhandle != nullptr)
        geometry->unloadstaticgeom(scn3d->staticgeomhandle);
    if (scn3d->dynamicgeomhandle != nullptr)
        geometry->unloaddynamicgeom(scn3d->dynamicgeomhandle);
    scn3d->staticgeomhandle = scn3d->dynamicgeomhandle = nullptr;
    freearray(&scn3d->nbparent, &scn3d->parent, __LINE__);
    for (int i = 0; scn3d->material != nullptr && i < scn3d->nbmaterial; i++) {
        kq_tmaterial3d &m = scn3d->material[i];
        kq_parentclass_releaseparent(&m);
        // Reference cells show pixels the caller owns: the array release
        // below lets them go without those.
        if ((m.flags & kq_material3d_flagreference) == 0) {
            kq_bitmap_free(m.bitmap);
            m.bitmap = nullptr;
        }
    }
    kq_material3d_arrayfreereference(&scn3d->nbmaterial, &scn3d->material);
    // Contents of the objects go before the array that holds them, as the pointers to those
    // contents sit in its cells.
    for (int i = 0; scn3d->obj3d != nullptr && i < scn3d->nbobj3d; i++)
        kq_scn3d_freeobj3dcell(&scn3d->obj3d[i]);
    freearray(&scn3d->nbobj3d, &scn3d->obj3d, __LINE__);
    freearray(&scn3d->nbcamera, &scn3d->camera, __LINE__);
    kq_geom_free(scn3d->geom);
    scn3d->geom = nullptr;
    // The parent link is stored in the scene, so it has to be released before the block itself.
    kq_parentclass_releaseparent(scn3d);
    kq_mem_deallocdebug(scn3d, source, __LINE__);
    return ref;
}

void *kq_scn3d_getparentclass(kq_tscn3d *scn3d)
{
    return kq_parentclass_getparentclass(scn3d);
}

void kq_scn3d_setparentclass(kq_tscn3d *scn3d, void *value, kq_tdeleteparentclass callback)
{
    kq_parentclass_setparentclass(scn3d, value, callback);
}

// ---- accessors ----

char *kq_scn3d_getname(kq_tscn3d *scn3d)
{
    // Points into the scene itself, so it is good just as long as the scene lives.
    return scn3d != nullptr ? scn3d->name : nullptr;
}

void kq_scn3d_setname(kq_tscn3d *scn3d, const char *name)
{
    if (scn3d == nullptr)
        return;
    if (name == nullptr)
        name = "";
    kq_str_copy(scn3d->name, name);
}

uint32_t kq_scn3d_getcount(kq_tscn3d *scn3d)
{
    return scn3d != nullptr ? scn3d->count : 0;
}

void kq_scn3d_setcount(kq_tscn3d *scn3d, uint32_t count)
{
    if (scn3d != nullptr)
        scn3d->count = count;
}

void kq_scn3d_addcount(kq_tscn3d *scn3d, uint32_t count)
{
    if (scn3d != nullptr)
        scn3d->count += count;
}

// Generates the speed and count accessors of one track. The tracks share the clock, so setting the
// count of one moves the others: with a camera speed of 0x4000, camera count 3 sets the clock to
// 12, and a morph speed of 0x8000 then reads 6. Setting a count while that speed is 0 rewinds the
// clock to 0.
#define KQ_SCN3D_SPEED(name, field)                                                                            \
    uint32_t kq_scn3d_get##name##speed(kq_tscn3d *scn3d)                                                     \
    {                                                                                                          \
        return scn3d != nullptr ? scn3d->field : 0;                                                            \
    }                                                                                                          \
    void kq_scn3d_set##name##speed(kq_tscn3d *scn3d, uint32_t speed)                                         \
    {                                                                                                          \
        if (scn3d != nullptr)                                                                                  \
            scn3d->field = speed;                                                                              \
    }                                                                                                          \
    int kq_scn3d_get##name##count(kq_tscn3d *scn3d)                                                          \
    {                                                                                                          \
        return scn3d != nullptr ? kq_scn3d_gettrackcount(scn3d->count, scn3d->field) : 0;                      \
    }                                                                                                          \
    void kq_scn3d_set##name##count(kq_tscn3d *scn3d, int n)                                                  \
    {                                                                                                          \
        if (scn3d != nullptr)                                                                                  \
            scn3d->count = kq_scn3d_gettrackclock(n, scn3d->field);                                            \
    }

KQ_SCN3D_SPEED(camera, cameraspeed)
KQ_SCN3D_SPEED(quatern, quaternspeed)
KQ_SCN3D_SPEED(morph, morphspeed)

int kq_scn3d_getnbmaxanim(kq_tscn3d *scn3d)
{
    return scn3d != nullptr ? static_cast<int>(scn3d->nbmaxanim) : 0;
}

// Stores the longest track found among the objects and the camera. The getter just returns the
// stored value, so call this after keys are added or removed.
void kq_scn3d_updatenbmaxanim(kq_tscn3d *scn3d)
{
    if (scn3d == nullptr)
        return;
    int n = 0;
    for (int i = 0; scn3d->obj3d != nullptr && i < scn3d->nbobj3d; i++) {
        const kq_tobj3d &o = scn3d->obj3d[i];
        n = std::max({n, o.nbquatern, o.nbmorph});
    }
    if (scn3d->nbcamera > 0)
        n = std::max(n, scn3d->nbcamera);
    scn3d->nbmaxanim = static_cast<uint32_t>(n);
}

int kq_scn3d_getnbcameraanim(kq_tscn3d *scn3d)
{
    return scn3d != nullptr ? scn3d->nbcamera : 0;
}

void kq_scn3d_getcameraanimangle(kq_tscn3d *scn3d, int index, float *x, float *y, float *z, int *ax, int *ay,
                                 int *az)
{
    // A zeroed key stands in for a null scene or a bad index, so the outputs are written in either
    // case.
    kq_tquatern k{};
    if (scn3d != nullptr && scn3d->camera != nullptr && index >= 0 && index < scn3d->nbcamera)
        k = scn3d->camera[index];
    if (x != nullptr)
        *x = k.posx;
    if (y != nullptr)
        *y = k.posy;
    if (z != nullptr)
        *z = k.posz;
    if (ax != nullptr)
        *ax = kq_math_floattoint(k.x);
    if (ay != nullptr)
        *ay = kq_math_floattoint(k.y);
    if (az != nullptr)
        *az = kq_math_floattoint(k.z);
}

void kq_scn3d_getcamera(kq_tscn3d *scn3d, float *x, float *y, float *z)
{
    if (x != nullptr)
        *x = scn3d != nullptr ? scn3d->camerax : 0.0f;
    if (y != nullptr)
        *y = scn3d != nullptr ? scn3d->cameray : 0.0f;
    if (z != nullptr)
        *z = scn3d != nullptr ? scn3d->cameraz : 0.0f;
}

// The matrix is part of the scene: writes through the pointer change it directly, and it must not
// be freed.
kq_tmatrix *kq_scn3d_getmatrix1(kq_tscn3d *scn3d)
{
    return scn3d != nullptr ? &scn3d->matrix1 : nullptr;
}

kq_tmatrix *kq_scn3d_getmatrix2(kq_tscn3d *scn3d)
{
    return scn3d != nullptr ? &scn3d->matrix2 : nullptr;
}

void kq_scn3d_getenvlightcolor(kq_tscn3d *scn3d, float *r, float *g, float *b)
{
    if (r != nullptr)
        *r = scn3d != nullptr ? scn3d->envlightr : 0.0f;
    if (g != nullptr)
        *g = scn3d != nullptr ? scn3d->envlightg : 0.0f;
    if (b != nullptr)
        *b = scn3d != nullptr ? scn3d->envlightb : 0.0f;
}

void kq_scn3d_setenvlightcolor(kq_tscn3d *scn3d, float r, float g, float b)
{
    if (scn3d == nullptr)
        return;
    // Channels are kept within 0..255 when stored, so the getter can return them as they are.
    scn3d->envlightr = clamp255(r);
    scn3d->envlightg = clamp255(g);
    scn3d->envlightb = clamp255(b);
}

int kq_scn3d_getnbmaterial3d(kq_tscn3d *scn3d)
{
    return scn3d != nullptr ? scn3d->nbmaterial : 0;
}

kq_tmaterial3d *kq_scn3d_getindexedmaterial3d(kq_tscn3d *scn3d, int index)
{
    return scn3d != nullptr ? kq_material3d_arraygetmaterial(scn3d->nbmaterial, scn3d->material, index) : nullptr;
}

int kq_scn3d_getmaterial3dindex(kq_tscn3d *scn3d, kq_tmaterial3d *material)
{
    if (scn3d == nullptr || material == nullptr)
        return -1;
    return kq_array_getcellindex(scn3d->nbmaterial, scn3d->material, sizeof(kq_tmaterial3d), material);
}

int kq_scn3d_getnbobj3d(kq_tscn3d *scn3d)
{
    return scn3d != nullptr ? scn3d->nbobj3d : 0;
}

kq_tobj3d *kq_scn3d_getindexedobj3d(kq_tscn3d *scn3d, int index)
{
    // The scene is read on the strength of this check alone, so kq_scn3d_isobj3dindex has to
    // refuse a null scene too.
    return kq_scn3d_isobj3dindex(scn3d, index) ? &scn3d->obj3d[index] : nullptr;
}

int kq_scn3d_getobj3dindex(kq_tscn3d *scn3d, kq_tobj3d *obj3d)
{
    if (scn3d == nullptr || obj3d == nullptr)
        return -1;
    return kq_array_getcellindex(scn3d->nbobj3d, scn3d->obj3d, sizeof(kq_tobj3d), obj3d);
}

int kq_scn3d_getnbparentobj3d(kq_tscn3d *scn3d)
{
    return scn3d != nullptr ? scn3d->nbparent : 0;
}

int kq_scn3d_getindexedparentobj3d(kq_tscn3d *scn3d, int n)
{
    if (scn3d == nullptr || scn3d->parent == nullptr || n < 0 || n >= scn3d->nbparent)
        return -1;
    return scn3d->parent[n];
}

int kq_scn3d_getobj3dparent(kq_tscn3d *scn3d, int index)
{
    return kq_scn3d_isobj3dindex(scn3d, index) ? scn3d->obj3d[index].parent : -1;
}

int kq_scn3d_getobj3dnbchild(kq_tscn3d *scn3d, int index)
{
    // Index -1 stands for the level above the objects, whose children are listed in scn3d->parent.
    if (scn3d != nullptr && index == -1)
        return scn3d->nbparent;
    return kq_scn3d_isobj3dindex(scn3d, index) ? scn3d->obj3d[index].nbchild : 0;
}

int kq_scn3d_getobj3dchild(kq_tscn3d *scn3d, int index, int n)
{
    if (scn3d == nullptr || n < 0)
        return -1;
    int nb;
    const int32_t *cells;
    if (index == -1) {
        nb = scn3d->nbparent;
        cells = scn3d->parent;
    } else if (kq_scn3d_isobj3dindex(scn3d, index)) {
        nb = scn3d->obj3d[index].nbchild;
        cells = scn3d->obj3d[index].child;
    } else {
        return -1;
    }
    return n < nb && cells != nullptr ? cells[n] : 0;
}

// Tells whether b is an ancestor of a at some level, not just its direct parent. In a chain where
// 5 hangs on 3 and 3 on 1, the pair (5, 1) gives 1 and (1, 5) gives 0.
int kq_scn3d_isparentobj3d(kq_tscn3d *scn3d, int a, int b)
{
    if (!kq_scn3d_isobj3dindex(scn3d, a) || !kq_scn3d_isobj3dindex(scn3d, b) || a == b)
        return 0;
    // Bounded by the object count, so a damaged hierarchy cannot loop.
    int p = scn3d->obj3d[a].parent;
    for (int step = 0; step < scn3d->nbobj3d && kq_scn3d_isobj3dindex(scn3d, p); step++) {
        if (p == b)
            return 1;
        p = scn3d->obj3d[p].parent;
    }
    return 0;
}

kq_tgeom *kq_scn3d_getgeom(kq_tscn3d *scn3d)
{
    return scn3d != nullptr ? scn3d->geom : nullptr;
}

// The scene takes the geom over and frees it in kq_scn3d_free. A geom held before is replaced
// without being freed, so the caller must deal with it first.
void kq_scn3d_setgeom(kq_tscn3d *scn3d, kq_tgeom *geom)
{
    if (scn3d != nullptr)
        scn3d->geom = geom;
}

void *kq_scn3d_getstaticgeomhandle(kq_tscn3d *scn3d)
{
    return scn3d != nullptr ? scn3d->staticgeomhandle : nullptr;
}

// Only stores the handle; the one in place when the scene is freed is unloaded there.
void kq_scn3d_setstaticgeomhandle(kq_tscn3d *scn3d, void *handle)
{
    if (scn3d != nullptr)
        scn3d->staticgeomhandle = handle;
}

void *kq_scn3d_getdynamicgeomhandle(kq_tscn3d *scn3d)
{
    return scn3d != nullptr ? scn3d->dynamicgeomhandle : nullptr;
}

void kq_scn3d_setdynamicgeomhandle(kq_tscn3d *scn3d, void *handle)
{
    if (scn3d != nullptr)
        scn3d->dynamicgeomhandle = handle;
}

int kq_scn3d_isngonifyed(kq_tscn3d *scn3d)
{
    for (int i = 0; scn3d != nullptr && scn3d->obj3d != nullptr && i < scn3d->nbobj3d; i++) {
        const kq_tobj3d &o = scn3d->obj3d[i];
        for (int f = 0; o.face != nullptr && f < o.nbface; f++)
            if (o.face[f].nbpoint > 3)
                return 1;
    }
    return 0;
}

int kq_scn3d_iswelded(kq_tscn3d *scn3d)
{
    for (int i = 0; scn3d != nullptr && scn3d->obj3d != nullptr && i < scn3d->nbobj3d; i++) {
        const kq_tobj3d &o = scn3d->obj3d[i];
        // Fewer points than corners means that some corners must share one. A cube of 12 triangles
        // has 36 corners: with 8 points it is welded, with 36 it is not. One such object is
        // enough, and the sum is 64-bit because the face counts together may exceed an int.
        int64_t corners = 0;
        for (int f = 0; o.face != nullptr && f < o.nbface; f++)
            corners += o.face[f].nbpoint;
        if (o.nbpoint < corners)
            return 1;
    }
    return 0;
}

void kq_scn3d_calculatebox(kq_tscn3d *scn3d, float *minx, float *maxx, float *miny, float *maxy, float *minz,
                           float *maxz)
{
    // Starts at the origin and only grows, so the origin is part of the result: points with x from
    // 5 to 9 give 0..9. A scene with no visible points gives zeros.
    float lo[3] = {0.0f, 0.0f, 0.0f};
    float hi[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; scn3d != nullptr && scn3d->obj3d != nullptr && i < scn3d->nbobj3d; i++) {
        const kq_tobj3d &o = scn3d->obj3d[i];
        if ((o.flags & kq_obj3d_flaghidden) != 0)
            continue;
        for (int k = 0; o.pointsrc3d != nullptr && k < o.nbpoint; k++) {
            const float p[3] = {o.pointsrc3d[k].x + o.posx, o.pointsrc3d[k].y + o.posy, o.pointsrc3d[k].z + o.posz};
            for (int c = 0; c < 3; c++) {
                lo[c] = p[c] < lo[c] ? p[c] : lo[c];
                hi[c] = p[c] > hi[c] ? p[c] : hi[c];
            }
        }
    }
    float *out[6] = {minx, maxx, miny, maxy, minz, maxz};
    for (int c = 0; c < 3; c++) {
        if (out[c * 2] != nullptr)
            *out[c * 2] = lo[c];
        if (out[c * 2 + 1] != nullptr)
            *out[c * 2 + 1] = hi[c];
    }
}

void *kq_scn3d_updateoctreecallback(int32_t id, void *obj3d)
{
    kq_tobj3d *o = static_cast<kq_tobj3d *>(obj3d);
    // A loaded octree may name any id: only faces that exist get an address.
    if (o == nullptr || o->face == nullptr || id < 0 || id >= o->nbface)
        return nullptr;
    // Turns a stored index back into an address, which holds until the face array is freed or
    // reallocated.
    return &o->face[id];
}

// ---- corner colours ----

void kq_scn3d_clearlight(kq_tscn3d *scn3d)
{
    eachpointface(scn3d, [](kq_tobj3dpointface &c) {
        for (int k = kq_obj3d_colorred; k <= kq_obj3d_colorblue; k++) {
            c.color[k] = 0;
            c.colordst[k] = 0;
        }
        // Alpha lies outside the red to blue loop and is not light: the frame layer gets it back
        // from the lasting one.
        c.colordst[kq_obj3d_coloralpha] = c.color[kq_obj3d_coloralpha];
    });
}

void kq_scn3d_addambient(kq_tscn3d *scn3d, int r, int g, int b)
{
    // The leading 0 fills the alpha slot, so the array can be indexed by the colour constants
    // directly.
    const int add[4] = {0, r, g, b};
    eachpointface(scn3d, [&add](kq_tobj3dpointface &c) {
        // Limiting the amount to 512 either way keeps the sum from overflowing and changes no
        // result, since 512 already takes any byte to 255 and -512 to 0.
        for (int k = kq_obj3d_colorred; k <= kq_obj3d_colorblue; k++)
            c.color[k] = clampbyte(static_cast<int>(std::max(-512, std::min(512, add[k]))) + c.color[k]);
    });
}

// A factor of 1 leaves the colours alone; 200 times 1.5 is 300 and is stored as 255. Negative and
// NaN factors give 0. The lasting layer is changed, so a saturated colour cannot be scaled back.
void kq_scn3d_mulambient(kq_tscn3d *scn3d, float r, float g, float b)
{
    const float mul[4] = {0.0f, r, g, b};
    eachpointface(scn3d, [&mul](kq_tobj3dpointface &c) {
        for (int k = kq_obj3d_colorred; k <= kq_obj3d_colorblue; k++)
            c.color[k] = clampbyte(static_cast<float>(c.color[k]) * mul[k]);
    });
}

// Adds to what the frame layer already holds, so repeated calls accumulate.
void kq_scn3d_addambientdstobj3d(kq_tobj3d *obj3d, int r, int g, int b)
{
    if (!dstbegin(obj3d))
        return;
    const int add[4] = {0, std::max(-512, std::min(512, r)), std::max(-512, std::min(512, g)),
                        std::max(-512, std::min(512, b))};
    for (int i = 0; i < obj3d->nbpointface; i++) {
        kq_tobj3dpointface &c = obj3d->pointface[i];
        for (int k = kq_obj3d_colorred; k <= kq_obj3d_colorblue; k++)
            c.colordst[k] = clampbyte(c.colordst[k] + add[k]);
    }
}

void kq_scn3d_mulambientdstobj3d(kq_tobj3d *obj3d, int r, int g, int b)
{
    if (!dstbegin(obj3d))
        return;
    const int64_t mul[4] = {0, r, g, b};
    for (int i = 0; i < obj3d->nbpointface; i++) {
        kq_tobj3dpointface &c = obj3d->pointface[i];
        for (int k = kq_obj3d_colorred; k <= kq_obj3d_colorblue; k++) {
            // Factors are 8.8 fixed point with 256 as one: 200 * 128 >> 8 gives 100, while 200 *
            // 512 passes 65535 and gives 255. The product is 64-bit because a byte times a full
            // int may not fit 32. The result replaces colordst along with earlier adds.
            const int64_t v = c.color[k] * mul[k];
            c.colordst[k] = static_cast<uint8_t>(v < 0 ? 0 : v > 65535 ? 255 : v >> 8);
        }
    }
}

void kq_scn3d_addparallelomnidstobj3d(kq_tobj3d *obj3d, float dirx, float diry, float dirz, float r, float g,
                                      float b, int flatr, int flatg, int flatb, float posx, float posy,
                                      float posz, float radius)
{
    if (obj3d == nullptr || (obj3d->flags & kq_obj3d_flaghidden) != 0)
        return;
    // Distance from the light to the object's sphere centre, in camera space, so the dst position
    // and sphere centre must be current.
    const float dx = obj3d->posdstx + obj3d->sphereposdstx - posx;
    const float dy = obj3d->posdsty + obj3d->sphereposdsty - posy;
    const float dz = obj3d->posdstz + obj3d->sphereposdstz - posz;
    const float reach = radius + obj3d->sphere;
    // distance < reach, without a square root (and never for a NaN).
    if (!(reach > 0.0f) || !(dx * dx + dy * dy + dz * dz < reach * reach))
        return;
    // Marked only once the light is known to reach the object, which is why dstbegin is not used
    // here.
    obj3d->flags |= kq_obj3d_flagdynamiclightset;
    if (obj3d->pointface == nullptr)
        return;
    // Camera normals only where the object has one per point: the flags alone
    // (scripts set them on any object) light by the distance factor.
    if ((obj3d->flags & kq_obj3d_maskpointnormal) == 0 || obj3d->normaldst == nullptr ||
        obj3d->nbnormal != obj3d->nbpoint) {
        // Without usable normals every corner gets the same flat amount.
        const int add[4] = {0, std::max(-512, std::min(512, flatr)), std::max(-512, std::min(512, flatg)),
                            std::max(-512, std::min(512, flatb))};
        for (int i = 0; i < obj3d->nbpointface; i++) {
            kq_tobj3dpointface &c = obj3d->pointface[i];
            for (int k = kq_obj3d_colorred; k <= kq_obj3d_colorblue; k++)
                c.colordst[k] = clampbyte(c.colordst[k] + add[k]);
        }
        return;
    }
    const float colour[4] = {0.0f, r, g, b};
    for (int i = 0; i < obj3d->nbpointface; i++) {
        kq_tobj3dpointface &c = obj3d->pointface[i];
        // A corner with a bad point index has no normal to read and keeps its colour.
        if (c.point < 0 || c.point >= obj3d->nbpoint)
            continue;
        const kq_tvector3 &n = obj3d->normaldst[c.point];
        const float d = dirx * n.x + diry * n.y + dirz * n.z;
        // Corners whose normal points away from the given direction get nothing, and a NaN is
        // dropped here too.
        if (!(d > 0.0f))
            continue;
        // The share of the light is clamped before it is added, so it cannot darken a corner, and
        // the sum is clamped again. Red 100 with d 0.5 adds 50: 120 becomes 170, and 230 becomes
        // 255.
        for (int k = kq_obj3d_colorred; k <= kq_obj3d_colorblue; k++)
            c.colordst[k] = clampbyte(static_cast<float>(c.colordst[k]) +
                                      static_cast<float>(kq_math_floattoint(clamp255(colour[k] * d))));
    }
}

// ---- 2D triangle test ----

int kq_eng3d_testcol2dface(float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2,
                           float z2, float px, float pz)
{
    (void)y0;
    (void)y1;
    (void)y2;
    // Height is ignored: the triangle is flattened onto the x, z plane. The result is 0 for a hit
    // and -1 for a miss.
    const float x[3] = {x0, x1, x2};
    const float z[3] = {z0, z1, z2};
    bool found = false;
    float lo = 0.0f;
    float hi = 0.0f;
    // Cuts the triangle along the line z = pz and collects the x span between the edges crossed.
    // For corners (0,0), (4,0), (0,4) in x, z and pz 2, the crossings are 2 and 0, so px 1 is a
    // hit and px 3 a miss.
    for (int e = 0; e < 3; e++) {
        const int a = e;
        const int b = (e + 1) % 3;
        const float zmin = std::min(z[a], z[b]);
        const float zmax = std::max(z[a], z[b]);
        // Both ends count, so a point level with a corner still finds its edges. A NaN pz matches
        // no edge.
        if (!(pz >= zmin && pz <= zmax))
            continue;
        // An edge of constant z would divide by zero below, so it is compared by its x range. When
        // px is not on it, the other edges still decide.
        if (z[a] == z[b]) {
            if (px >= std::min(x[a], x[b]) && px <= std::max(x[a], x[b]))
                return 0;
            continue;
        }
        const float xe = x[a] + (x[b] - x[a]) * (pz - z[a]) / (z[b] - z[a]);
        lo = found ? std::min(lo, xe) : xe;
        hi = found ? std::max(hi, xe) : xe;
        found = true;
    }
    // Without found, a triangle the line never meets would leave the span at 0..0 and report a hit
    // for px 0.
    return found && px >= lo && px <= hi ? 0 : -1;
}
