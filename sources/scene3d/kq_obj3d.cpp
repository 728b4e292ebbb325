/*
 * Gives checked access to a 3D object: its flags, limits, points, normals, faces and face corners.
 * Most calls go through a few small helpers that turn an object and an index into a cell pointer
 * or null, so a bad index reads as a default and a write to it is dropped. kq_obj3d_makepointer
 * allocates the transformed arrays and must run before the destination getters have anything to
 * read. The object's octree refers to faces by index and depends on the source points, so it is
 * dropped when those indices don't fit or a source point is set. Two pointers are shared by all
 * objects: the lent pipeline table and the lent render flag table.
 */
#include "kq_obj3d.h"

#include "kq_mem.h"
#include "kq_scn3d.h"

namespace {

constexpr const char *source = "kq_obj3d";
// Borrowed table indexed by shader number, null until one is lent. The pointer is kept and nothing
// is copied, so the table must outlive its use and hold at least rendershadermax + 1 entries, here
// 26.
const int32_t *renderflag = nullptr;
// The highest valid shader number, itself included, hence the tests with > and not >=.
constexpr int rendershadermax = 25;
constexpr uint32_t vectorbytes = sizeof(kq_tvector3);

// Null targets are skipped, so a caller may ask for a single axis.
void out3(float *x, float *y, float *z, float vx, float vy, float vz)
{
    if (x != nullptr)
        *x = vx;
    if (y != nullptr)
        *y = vy;
    if (z != nullptr)
        *z = vz;
}

// A block of n vectors, null for none or for a count no block can hold.
kq_tvector3 *newvectors(int n)
{
    // The size is worked out in 64 bits and tested before it is narrowed to unsigned for the
    // allocator.
    const int64_t bytes = kq_mem_getcellbytes(n, vectorbytes);
    if (n <= 0 || bytes <= 0)
        return nullptr;
    return static_cast<kq_tvector3 *>(kq_mem_allocdebug(static_cast<unsigned>(bytes), source, __LINE__));
}

// The one bounds check for points and normals. With nb 8, indices 0 to 7 give a cell, while -1 and
// 8 give null. A missing array gives null whatever the count says.
kq_tvector3 *vectorcell(kq_tvector3 *cells, int nb, int index)
{
    return cells != nullptr && index >= 0 && index < nb ? &cells[index] : nullptr;
}

// A missing cell reads as 0, 0, 0, which a caller can't tell from a point at the origin.
void getvector(kq_tvector3 *cell, float *x, float *y, float *z)
{
    if (cell != nullptr)
        out3(x, y, z, cell->x, cell->y, cell->z);
    else
        out3(x, y, z, 0.0f, 0.0f, 0.0f);
}

void setvector(kq_tvector3 *cell, float x, float y, float z)
{
    if (cell != nullptr)
        *cell = {x, y, z};
}

// Returns a pointer into the object's own face array, so it is good only as long as that array
// stays in place.
kq_tobj3dface *facecell(kq_tobj3d *o, int face)
{
    return o != nullptr && o->face != nullptr && face >= 0 && face < o->nbface ? &o->face[face] : nullptr;
}

bool validchannel(int channel)
{
    return channel >= 0 && channel < kq_obj3d_nbchannel;
}

// The corner cell, null when the face's corners do not hold it.
kq_tobj3dpointface *cornercell(kq_tobj3d *o, int face, int corner)
{
    const kq_tobj3dface *f = facecell(o, face);
    if (f == nullptr || o->pointface == nullptr || corner < 0 || corner >= f->nbpoint)
        return nullptr;
    // The sum is made in 64 bits because an int could overflow: a first index of 2147483647 plus
    // corner 1 gives 2147483648, which the range test then rejects. In the usual case, first index
    // 12 and corner 2 give cell 14.
    const int64_t k = static_cast<int64_t>(f->firstpointface) + corner;
    return k >= 0 && k < o->nbpointface ? &o->pointface[k] : nullptr;
}

// A corner's world place; false when its point is not there.
bool cornerplace(kq_tobj3d *o, const kq_tobj3dpointface *c, float p[3])
{
    const kq_tvector3 *v = vectorcell(o->pointsrc3d, o->nbpoint, c->point);
    if (v == nullptr)
        return false;
    // Only the object's position is added. No matrix is applied, so a rotation held in one doesn't
    // show in the result.
    p[0] = v->x + o->posx;
    p[1] = v->y + o->posy;
    p[2] = v->z + o->posz;
    return true;
}

// Limits at or below kq_obj3d_zlimitnone are all stored as 0.
int zlimit(int limit)
{
    return limit <= kq_obj3d_zlimitnone ? 0 : limit;
}

// Clamps to plus or minus kq_obj3d_coordmapmax. The second comparison is there for NaN, which
// fails both tests and ends as 0, so no NaN gets into a corner. An infinity becomes the maximum of
// its sign.
float coordmap(float v)
{
    return v >= -kq_obj3d_coordmapmax ? (v <= kq_obj3d_coordmapmax ? v : kq_obj3d_coordmapmax)
                                      : (v < -kq_obj3d_coordmapmax ? -kq_obj3d_coordmapmax : 0.0f);
}

void setbit(kq_tobj3d *o, uint32_t bit, bool on)
{
    if (o == nullptr)
        return;
    if (on)
        o->flags |= bit;
    else
        o->flags &= ~bit;
}

// Gives exactly 0 or 1 whatever the position of the bit, so callers may compare results directly.
int getbit(const kq_tobj3d *o, uint32_t bit)
{
    return o != nullptr && (o->flags & bit) != 0 ? 1 : 0;
}

// Checks the face ids in the include list of each node and in the tree's exclude list. With nbface
// 10, id 9 passes and id 10 fails the whole tree. Null lists count as empty, so an object without
// an octree is valid.
bool octreeidsvalid(const kq_tobj3d *o)
{
    const kq_toctree &t = o->octree;
    for (int32_t i = 0; t.node != nullptr && i < t.nbnode; i++) {
        const kq_toctreenode &n = t.node[i];
        for (int32_t k = 0; n.include != nullptr && k < n.nbinclude; k++)
            if (n.include[k].id < 0 || n.include[k].id >= o->nbface)
                return false;
    }
    for (int32_t k = 0; t.exclude != nullptr && k < t.nbexclude; k++)
        if (t.exclude[k].id < 0 || t.exclude[k].id >= o->nbface)
            return false;
    return true;
}

// This stub and the ones below do nothing, so calls through the pipeline table need no null test
// when no table has been lent.
void nokernel(const kq_teng3drotate *) {}

int nospherevisibility(float, float, float, const kq_tmatrix *, float, float, float, float)
{
    return 0;
}

int noboxvisibility(float, float, float, const kq_tmatrix *, float, float, float, float, float, float)
{
    return 0;
}

void noface(kq_tobj3d *, kq_tobj3dface *) {}

// Filled by position: eleven kernels, the sphere test, the box test, then four face functions. The
// order must follow the members of the struct. A member added there needs its stub at the same
// place here, and one left off at the end would be null.
const kq_tobj3dpipelinelend nopipeline = {
    nokernel, nokernel, nokernel, nokernel,           nokernel,        nokernel, nokernel, nokernel,
    nokernel, nokernel, nokernel, nospherevisibility, noboxvisibility, noface,   noface,   noface,
    noface,
};
const kq_tobj3dpipelinelend *pipeline = &nopipeline;

} // namespace

// Null brings back the stubs, so the pointer handed out by kq_obj3d_getpipelinelend is never null.
// The table is kept by address and must stay alive while it is in use.
void kq_obj3d_setpipelinelend(const kq_tobj3dpipelinelend *lend)
{
    pipeline = lend != nullptr ? lend : &nopipeline;
}

const kq_tobj3dpipelinelend *kq_obj3d_getpipelinelend()
{
    return pipeline;
}

// Copies the current view by position, so the order of the values must match the members of
// kq_tobj3dview. The caller has to pass a real struct, and gets a snapshot that doesn't follow
// later changes.
void kq_obj3d_getview(kq_tobj3dview *view)
{
    const kq_teng3dview &v = ptr_teng3dview;
    *view = {v.clipleft, v.clipright, v.cliptop, v.clipbottom, v.farz, v.centrex, v.centrey, v.genericfov};
}

float kq_obj3d_getweldingsize()
{
    return ptr_teng3dview.weldingsize;
}

void kq_obj3d_setrenderflaglend(const int32_t *flags)
{
    renderflag = flags;
}

uint32_t kq_obj3d_getrenderblend(int shader)
{
    // Without a lent table, or for a shader outside 0 to 25, there are no blend bits to report and
    // the result is 0.
    if (renderflag == nullptr || shader < 0 || shader > rendershadermax)
        return 0;
    return static_cast<uint32_t>(renderflag[shader]) & kq_obj3d_faceflagblend;
}

// ---- runtime arrays ----

void kq_obj3d_releaseoctree(kq_tobj3d *obj3d)
{
    if (obj3d == nullptr)
        return;
    // The value and its callback are read first, so they don't depend on what the deletion leaves
    // in the octree. The callback runs last, when the tree no longer needs the value, and only if
    // both were set.
    void *value = obj3d->octree.parentvalue;
    kq_tdeleteparentclass callback = obj3d->octree.parentcallback;
    kq_octree_deleteall(&obj3d->octree);
    if (value != nullptr && callback != nullptr)
        callback(value);
}

// Ties the object to its scene and rebuilds what depends on the current counts. It has to run
// again when nbpoint or nbnormal changes, since the destination accessors check indices against
// those counts and not against the size of the blocks.
void kq_obj3d_makepointer(kq_tobj3d *obj3d, kq_tscn3d *scn3d)
{
    if (obj3d == nullptr)
        return;
    obj3d->scn3d = scn3d;
    // The old blocks are released without a look at their contents, so these three members must
    // hold proper values before the first call, not leftovers from a file or raw memory.
    kq_mem_deallocdebug(obj3d->pointdst2d, source, __LINE__);
    kq_mem_deallocdebug(obj3d->pointdst3d, source, __LINE__);
    kq_mem_deallocdebug(obj3d->normaldst, source, __LINE__);
    // A count of 0 leaves null here, which vectorcell treats as having no cells.
    obj3d->pointdst2d = newvectors(obj3d->nbpoint);
    obj3d->pointdst3d = newvectors(obj3d->nbpoint);
    obj3d->normaldst = obj3d->nbnormal > 0 && obj3d->normalsrc != nullptr ? newvectors(obj3d->nbnormal) : nullptr;
    // Addresses past the face array would be read by every octree walk.
    if (!octreeidsvalid(obj3d))
        kq_obj3d_releaseoctree(obj3d);
    else
        kq_octree_updatepointer(&obj3d->octree, kq_scn3d_updateoctreecallback, obj3d);
}

// ---- object values ----

char *kq_obj3d_getname(kq_tobj3d *obj3d)
{
    // Hands out the object's own buffer, not a copy, so it changes with the next kq_obj3d_setname.
    return obj3d != nullptr ? obj3d->name : nullptr;
}

void kq_obj3d_setname(kq_tobj3d *obj3d, const char *name)
{
    if (obj3d == nullptr)
        return;
    // Copies at most kq_obj3d_namesize - 1 characters to keep room for the ending zero; a longer
    // name is cut. For "box", n stops at 3 and the zero goes to name[3]. A null name gives an
    // empty one.
    int n = 0;
    for (; name != nullptr && n < kq_obj3d_namesize - 1 && name[n] != 0; n++)
        obj3d->name[n] = name[n];
    obj3d->name[n] = 0;
}

void *kq_obj3d_getparentclass(kq_tobj3d *obj3d)
{
    return obj3d != nullptr ? obj3d->parentvalue : nullptr;
}

// Replaces the pair without running the earlier callback, so a caller that swaps values has to
// deal with the old one itself.
void kq_obj3d_setparentclass(kq_tobj3d *obj3d, void *value, kq_tdeleteparentclass callback)
{
    if (obj3d == nullptr)
        return;
    obj3d->parentvalue = value;
    obj3d->parentcallback = callback;
}

// Builds a getter for three separate float members. The first argument only forms the function
// name, the others name the members, and a null object reads as zeros.
#define KQ_OBJ3D_GET3(name, fx, fy, fz)                                                                        \
    void kq_obj3d_get##name(kq_tobj3d *obj3d, float *x, float *y, float *z)                                  \
    {                                                                                                          \
        if (obj3d != nullptr)                                                                                  \
            out3(x, y, z, obj3d->fx, obj3d->fy, obj3d->fz);                                                    \
        else                                                                                                   \
            out3(x, y, z, 0.0f, 0.0f, 0.0f);                                                                   \
    }
KQ_OBJ3D_GET3(pos, posx, posy, posz)
KQ_OBJ3D_GET3(spherepos, sphereposx, sphereposy, sphereposz)
KQ_OBJ3D_GET3(size, sizex, sizey, sizez)
KQ_OBJ3D_GET3(posdst, posdstx, posdsty, posdstz)
KQ_OBJ3D_GET3(sphereposdst, sphereposdstx, sphereposdsty, sphereposdstz)
KQ_OBJ3D_GET3(abspos, absposx, absposy, absposz)
#undef KQ_OBJ3D_GET3

float kq_obj3d_getsphere(kq_tobj3d *obj3d)
{
    return obj3d != nullptr ? obj3d->sphere : 0.0f;
}

// Returns the address of the matrix inside the object, so writing through it changes the object
// directly.
kq_tmatrix *kq_obj3d_getmatrix(kq_tobj3d *obj3d)
{
    return obj3d != nullptr ? &obj3d->matrix : nullptr;
}

kq_tmatrix *kq_obj3d_getabsmatrix(kq_tobj3d *obj3d)
{
    return obj3d != nullptr ? &obj3d->absmatrix : nullptr;
}

// Here the member is itself a pointer, so null can also come back for a valid object.
kq_tmatrix *kq_obj3d_getcustommatrix(kq_tobj3d *obj3d)
{
    return obj3d != nullptr ? obj3d->custommatrix : nullptr;
}

uint32_t kq_obj3d_getcollisionid(kq_tobj3d *obj3d)
{
    return obj3d != nullptr ? obj3d->collisionid : 0;
}

void kq_obj3d_setcollisionid(kq_tobj3d *obj3d, uint32_t id)
{
    if (obj3d != nullptr)
        obj3d->collisionid = id;
}

int kq_obj3d_getzlimitmin(kq_tobj3d *obj3d)
{
    return obj3d != nullptr ? obj3d->zlimitmin : 0;
}

void kq_obj3d_setzlimitmin(kq_tobj3d *obj3d, int limit)
{
    if (obj3d != nullptr)
        obj3d->zlimitmin = zlimit(limit);
}

int kq_obj3d_getzlimitmax(kq_tobj3d *obj3d)
{
    return obj3d != nullptr ? obj3d->zlimitmax : 0;
}

void kq_obj3d_setzlimitmax(kq_tobj3d *obj3d, int limit)
{
    if (obj3d != nullptr)
        obj3d->zlimitmax = zlimit(limit);
}

int kq_obj3d_getnbpoint(kq_tobj3d *obj3d)
{
    return obj3d != nullptr ? obj3d->nbpoint : 0;
}

int kq_obj3d_getnbface(kq_tobj3d *obj3d)
{
    return obj3d != nullptr ? obj3d->nbface : 0;
}

// Counts each face as a fan: a triangle adds 1, a quad 2, a face of six corners 4. The test keeps
// faces with fewer than three corners from lowering the total, since one corner would otherwise
// add -1.
int kq_obj3d_getnbtriangle(kq_tobj3d *obj3d)
{
    int n = 0;
    for (int f = 0; obj3d != nullptr && obj3d->face != nullptr && f < obj3d->nbface; f++)
        if (obj3d->face[f].nbpoint > 2)
            n += obj3d->face[f].nbpoint - 2;
    return n;
}

// ---- flag bits ----

void kq_obj3d_setsprite(kq_tobj3d *obj3d)
{
    setbit(obj3d, kq_obj3d_flagsprite, true);
}
void kq_obj3d_resetsprite(kq_tobj3d *obj3d)
{
    setbit(obj3d, kq_obj3d_flagsprite, false);
}
int kq_obj3d_issprite(kq_tobj3d *obj3d)
{
    return getbit(obj3d, kq_obj3d_flagsprite);
}
void kq_obj3d_hide(kq_tobj3d *obj3d)
{
    setbit(obj3d, kq_obj3d_flaghidden, true);
}
void kq_obj3d_unhide(kq_tobj3d *obj3d)
{
    setbit(obj3d, kq_obj3d_flaghidden, false);
}
int kq_obj3d_ishidden(kq_tobj3d *obj3d)
{
    return getbit(obj3d, kq_obj3d_flaghidden);
}
void kq_obj3d_setforcenormal(kq_tobj3d *obj3d, int value)
{
    (void)value;
    setbit(obj3d, kq_obj3d_flagforcenormal, true);
}
int kq_obj3d_getforcenormal(kq_tobj3d *obj3d)
{
    return getbit(obj3d, kq_obj3d_flagforcenormal);
}

// Builds set, unset and query functions for one bit. The first argument picks the prefix of the
// query: (get, envlight) gives getenvlight, while (is, staticgeom) gives isstaticgeom.
#define KQ_OBJ3D_FLAGOPS(get, name, bit)                                                                               \
    void kq_obj3d_set##name(kq_tobj3d *obj3d)                                                                          \
    {                                                                                                                  \
        setbit(obj3d, bit, true);                                                                                      \
    }                                                                                                                  \
    void kq_obj3d_unset##name(kq_tobj3d *obj3d)                                                                        \
    {                                                                                                                  \
        setbit(obj3d, bit, false);                                                                                     \
    }                                                                                                                  \
    int kq_obj3d_##get##name(kq_tobj3d *obj3d)                                                                         \
    {                                                                                                                  \
        return getbit(obj3d, bit);                                                                                     \
    }
KQ_OBJ3D_FLAGOPS(get, envlight, kq_obj3d_flagenvlight)
KQ_OBJ3D_FLAGOPS(get, envmap, kq_obj3d_flagenvmap)
KQ_OBJ3D_FLAGOPS(get, refmap, kq_obj3d_flagrefmap)
KQ_OBJ3D_FLAGOPS(get, absmap, kq_obj3d_flagabsmap)
KQ_OBJ3D_FLAGOPS(get, smoothlight, kq_obj3d_flagsmoothlight)
KQ_OBJ3D_FLAGOPS(get, simplelight, kq_obj3d_flagsimplelight)
KQ_OBJ3D_FLAGOPS(get, embossbumpmap, kq_obj3d_flagembossbumpmap)

void kq_obj3d_setlod(kq_tobj3d *obj3d, int flag)
{
    // Any non-zero value turns the bit on, negative ones included.
    setbit(obj3d, kq_obj3d_flaglod, flag != 0);
}
int kq_obj3d_getlod(kq_tobj3d *obj3d)
{
    return getbit(obj3d, kq_obj3d_flaglod);
}
void kq_obj3d_setdynamic(kq_tobj3d *obj3d, int flag)
{
    setbit(obj3d, kq_obj3d_flagdynamic, flag != 0);
}
int kq_obj3d_getdynamic(kq_tobj3d *obj3d)
{
    return getbit(obj3d, kq_obj3d_flagdynamic);
}
int kq_obj3d_isdisplay(kq_tobj3d *obj3d)
{
    return getbit(obj3d, kq_obj3d_flagisdisplay);
}
int kq_obj3d_isdynamiclightset(kq_tobj3d *obj3d)
{
    return getbit(obj3d, kq_obj3d_flagdynamiclightset);
}
int kq_obj3d_isresetdynamiclightset(kq_tobj3d *obj3d)
{
    return getbit(obj3d, kq_obj3d_flagresetdynamiclightset);
}
int kq_obj3d_isdynamicuvset(kq_tobj3d *obj3d)
{
    return getbit(obj3d, kq_obj3d_flagdynamicuvset);
}

// These bits are handled separately: setting one doesn't clear the others, so a caller that wants
// just one must unset the rest.
KQ_OBJ3D_FLAGOPS(is, staticgeom, kq_obj3d_flagstaticgeom)
KQ_OBJ3D_FLAGOPS(is, dynamicgeom, kq_obj3d_flagdynamicgeom)
KQ_OBJ3D_FLAGOPS(is, fastgeom, kq_obj3d_flagfastgeom)
#undef KQ_OBJ3D_FLAGOPS

void kq_obj3d_setmarker(kq_tobj3d *obj3d)
{
    setbit(obj3d, kq_obj3d_flagmarker, true);
}
void kq_obj3d_resetmarker(kq_tobj3d *obj3d)
{
    setbit(obj3d, kq_obj3d_flagmarker, false);
}
int kq_obj3d_ismarker(kq_tobj3d *obj3d)
{
    return getbit(obj3d, kq_obj3d_flagmarker);
}

// ---- points and normals ----

void kq_obj3d_getpointsrc3d(kq_tobj3d *obj3d, int index, float *x, float *y, float *z)
{
    getvector(obj3d != nullptr ? vectorcell(obj3d->pointsrc3d, obj3d->nbpoint, index) : nullptr, x, y, z);
}

void kq_obj3d_setpointsrc3d(kq_tobj3d *obj3d, int index, float x, float y, float z)
{
    // The cell is looked up before the octree is touched, so a bad index costs nothing.
    kq_tvector3 *cell = obj3d != nullptr ? vectorcell(obj3d->pointsrc3d, obj3d->nbpoint, index) : nullptr;
    if (cell == nullptr)
        return;
    // The tree was made for the old positions and can't be kept once a point is set. It is not
    // rebuilt here, so the object stays without one until other code makes it again.
    kq_obj3d_releaseoctree(obj3d);
    setvector(cell, x, y, z);
}

// These setters only write the cell and leave the octree alone. That is why the source points have
// a setter of their own above and must not be moved into this macro.
#define KQ_OBJ3D_VECTOROPS(name, field, count)                                                                 \
    void kq_obj3d_get##name(kq_tobj3d *obj3d, int index, float *x, float *y, float *z)                       \
    {                                                                                                          \
        getvector(obj3d != nullptr ? vectorcell(obj3d->field, obj3d->count, index) : nullptr, x, y, z);       \
    }                                                                                                          \
    void kq_obj3d_set##name(kq_tobj3d *obj3d, int index, float x, float y, float z)                          \
    {                                                                                                          \
        setvector(obj3d != nullptr ? vectorcell(obj3d->field, obj3d->count, index) : nullptr, x, y, z);       \
    }
// The destination arrays come from kq_obj3d_makepointer. Until it has run, they read as zeros and
// writes are dropped.
KQ_OBJ3D_VECTOROPS(pointdst3d, pointdst3d, nbpoint)
KQ_OBJ3D_VECTOROPS(pointdst2d, pointdst2d, nbpoint)
KQ_OBJ3D_VECTOROPS(normalsrc, normalsrc, nbnormal)
KQ_OBJ3D_VECTOROPS(normaldst, normaldst, nbnormal)
#undef KQ_OBJ3D_VECTOROPS

// ---- faces and corners ----

uint32_t kq_obj3d_getfaceflag(kq_tobj3d *obj3d, int face)
{
    const kq_tobj3dface *f = facecell(obj3d, face);
    return f != nullptr ? f->flags : 0;
}

// Replaces the whole word, including the blend bits that kq_obj3d_setfacerender keeps. To change
// one bit, read the flags first and pass them back with that bit altered.
void kq_obj3d_setfaceflag(kq_tobj3d *obj3d, int face, uint32_t flags)
{
    if (kq_tobj3dface *f = facecell(obj3d, face))
        f->flags = flags;
}

int kq_obj3d_getnbpointface(kq_tobj3d *obj3d, int face)
{
    const kq_tobj3dface *f = facecell(obj3d, face);
    return f != nullptr ? f->nbpoint : 0;
}

int kq_obj3d_getfacenbchannel(kq_tobj3d *obj3d, int face)
{
    const kq_tobj3dface *f = facecell(obj3d, face);
    return f != nullptr ? f->nbchannel : 0;
}

int kq_obj3d_getfaceeffectchannel(kq_tobj3d *obj3d, int face)
{
    const kq_tobj3dface *f = facecell(obj3d, face);
    return f != nullptr ? f->effectchannel : kq_obj3d_effectchanneldefault;
}

void kq_obj3d_setfaceeffectchannel(kq_tobj3d *obj3d, int face, int channel)
{
    // A channel out of range isn't ignored: it resets the face to the default.
    if (kq_tobj3dface *f = facecell(obj3d, face))
        f->effectchannel = static_cast<uint8_t>(validchannel(channel) ? channel : kq_obj3d_effectchanneldefault);
}

int kq_obj3d_getfacesmoothinggroup(kq_tobj3d *obj3d, int face)
{
    const kq_tobj3dface *f = facecell(obj3d, face);
    return f != nullptr ? f->smoothinggroup : kq_obj3d_smoothinggroupdefault;
}

void kq_obj3d_setfacesmoothinggroup(kq_tobj3d *obj3d, int face, int group)
{
    // The range is tested before the cast to 16 bits. Otherwise 65536 would wrap to group 0
    // instead of becoming the default.
    if (kq_tobj3dface *f = facecell(obj3d, face))
        f->smoothinggroup =
            static_cast<uint16_t>(group >= 0 && group <= 65535 ? group : kq_obj3d_smoothinggroupdefault);
}

// A missing face or channel gives 0, which is also a valid shader number.
int kq_obj3d_getfacerender(kq_tobj3d *obj3d, int face, int channel)
{
    const kq_tobj3dface *f = facecell(obj3d, face);
    return f != nullptr && validchannel(channel) ? f->render[channel] : 0;
}

void kq_obj3d_setfacerender(kq_tobj3d *obj3d, int face, int channel, int shader)
{
    kq_tobj3dface *f = facecell(obj3d, face);
    if (f == nullptr || !validchannel(channel) || shader < 0 || shader > rendershadermax)
        return;
    f->render[channel] = static_cast<uint8_t>(shader);
    // Only channel 0 decides how the face blends. The old blend bits are cleared before the new
    // shader's bits are put in, so none remain from the previous shader, and the other flags are
    // kept.
    if (channel == 0)
        f->flags = (f->flags & ~kq_obj3d_faceflagblend) | kq_obj3d_getrenderblend(shader);
}

int kq_obj3d_getfacematerial(kq_tobj3d *obj3d, int face, int channel)
{
    const kq_tobj3dface *f = facecell(obj3d, face);
    return f != nullptr && validchannel(channel) ? f->material[channel] : 0;
}

// The material number is stored as given, with no check that such a material exists.
void kq_obj3d_setfacematerial(kq_tobj3d *obj3d, int face, int channel, int material)
{
    kq_tobj3dface *f = facecell(obj3d, face);
    if (f != nullptr && validchannel(channel))
        f->material[channel] = material;
}

void kq_obj3d_getfacecolor(kq_tobj3d *obj3d, int face, int channel, int *a, int *r, int *g, int *b)
{
    const kq_tobj3dface *f = facecell(obj3d, face);
    // The outputs are left untouched here, unlike in kq_obj3d_getpointfacecolor, which writes
    // zeros. Callers should set their variables beforehand.
    if (f == nullptr || !validchannel(channel))
        return;
    int *out[4] = {a, r, g, b};
    for (int k = 0; k < 4; k++)
        if (out[k] != nullptr)
            *out[k] = f->color[channel][k];
}

void kq_obj3d_setfacecolor(kq_tobj3d *obj3d, int face, int channel, int a, int r, int g, int b)
{
    kq_tobj3dface *f = facecell(obj3d, face);
    if (f == nullptr || !validchannel(channel))
        return;
    const int in[4] = {a, r, g, b};
    // Keeps the low eight bits and doesn't clamp: 255 stays 255, 256 becomes 0, 300 becomes 44 and
    // -1 becomes 255.
    for (int k = 0; k < 4; k++)
        f->color[channel][k] = static_cast<uint8_t>(in[k] & 255);
}

// Averages the corner places, with the object's position included. This is the mean of the
// corners, not the centre of the area, so corners crowded on one side pull it that way.
void kq_obj3d_getfacecenter(kq_tobj3d *obj3d, int face, float *x, float *y, float *z)
{
    float sum[3] = {0.0f, 0.0f, 0.0f};
    int n = 0;
    const kq_tobj3dface *f = facecell(obj3d, face);
    for (int k = 0; f != nullptr && k < f->nbpoint; k++) {
        const kq_tobj3dpointface *c = cornercell(obj3d, face, k);
        float p[3];
        // Corners that can't be resolved are left out of both the sum and the count, so a quad
        // with one bad corner is divided by 3, not 4.
        if (c == nullptr || !cornerplace(obj3d, c, p))
            continue;
        for (int i = 0; i < 3; i++)
            sum[i] += p[i];
        n++;
    }
    if (n > 0)
        out3(x, y, z, sum[0] / static_cast<float>(n), sum[1] / static_cast<float>(n), sum[2] / static_cast<float>(n));
    else
        out3(x, y, z, 0.0f, 0.0f, 0.0f);
}

// Returns 0 for a missing corner, which is also the index of the first point.
int kq_obj3d_getpointfaceindex(kq_tobj3d *obj3d, int face, int corner)
{
    const kq_tobj3dpointface *c = cornercell(obj3d, face, corner);
    return c != nullptr ? c->point : 0;
}

void kq_obj3d_getpointface(kq_tobj3d *obj3d, int face, int corner, float *x, float *y, float *z)
{
    const kq_tobj3dpointface *c = cornercell(obj3d, face, corner);
    float p[3];
    if (c != nullptr && cornerplace(obj3d, c, p))
        out3(x, y, z, p[0], p[1], p[2]);
    else
        out3(x, y, z, 0.0f, 0.0f, 0.0f);
}

void kq_obj3d_getpointfacecoordmap(kq_tobj3d *obj3d, int face, int corner, int channel, float *u, float *v)
{
    // The channel is tested first because it indexes the u and v arrays of the corner; a bad one
    // is treated like a missing corner and reads as 0.
    const kq_tobj3dpointface *c = validchannel(channel) ? cornercell(obj3d, face, corner) : nullptr;
    if (u != nullptr)
        *u = c != nullptr ? c->u[channel] : 0.0f;
    if (v != nullptr)
        *v = c != nullptr ? c->v[channel] : 0.0f;
}

void kq_obj3d_setpointfacecoordmap(kq_tobj3d *obj3d, int face, int corner, int channel, float u, float v)
{
    kq_tobj3dpointface *c = validchannel(channel) ? cornercell(obj3d, face, corner) : nullptr;
    if (c == nullptr)
        return;
    // Both values pass through coordmap, so what is read back can differ from what was set when
    // the input was out of range or NaN.
    c->u[channel] = coordmap(u);
    c->v[channel] = coordmap(v);
}

void kq_obj3d_getpointfacecolor(kq_tobj3d *obj3d, int face, int corner, int *a, int *r, int *g, int *b)
{
    const kq_tobj3dpointface *c = cornercell(obj3d, face, corner);
    int *out[4] = {a, r, g, b};
    for (int k = 0; k < 4; k++)
        if (out[k] != nullptr)
            *out[k] = c != nullptr ? c->color[k] : 0;
}

// A corner has one colour for all channels, unlike a face, which has one per channel. Components
// are cut to eight bits in the same way as in kq_obj3d_setfacecolor.
void kq_obj3d_setpointfacecolor(kq_tobj3d *obj3d, int face, int corner, int a, int r, int g, int b)
{
    kq_tobj3dpointface *c = cornercell(obj3d, face, corner);
    if (c == nullptr)
        return;
    const int in[4] = {a, r, g, b};
    for (int k = 0; k < 4; k++)
        c->color[k] = static_cast<uint8_t>(in[k] & 255);
}
