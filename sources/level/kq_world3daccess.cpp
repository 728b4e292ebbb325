// The world's flags, collision set, links and occluders as scripts and the
// editors read them: every index is checked, since scripts pass any.
#include "kq_world3d.h"

#include <strings.h>

#include "kq_obj3d.h"

namespace {

// Reads and changes single values of a world for callers that pass unchecked indexes. sectorof
// resolves a sector index, linkof and occluderof build on it for the two lists inside a sector,
// and portalobject goes one step further into the sector's scene. Each answers null for a bad
// index, so the public functions only have to pick a fallback value. The flag setters share
// setflag, which ignores a null world. The pointers lead straight into the world's arrays, so they
// must not be kept while sectors, links or occluders are added or removed.
kq_tworld3dsector *sectorof(kq_tworld3d *world, int sector)
{
    if (world == nullptr || world->sector == nullptr || sector < 0 || sector >= world->nbsector)
        return nullptr;
    return &world->sector[sector];
}

kq_tworld3dportal *linkof(kq_tworld3d *world, int sector, int link)
{
    kq_tworld3dsector *s = sectorof(world, sector);
    // A null world or bad sector has already become a null s, so only the link range is left to
    // test. With nbportal 2, links 0 and 1 resolve and link 2 gives null.
    if (s == nullptr || s->portal == nullptr || link < 0 || link >= s->nbportal)
        return nullptr;
    return &s->portal[link];
}

// The portal object of a link, when it names one of its scene's objects.
kq_tobj3d *portalobject(kq_tworld3d *world, int sector, int link)
{
    const kq_tworld3dportal *p = linkof(world, sector, link);
    if (p == nullptr)
        return nullptr;
    // A resolved link proves that the world and the sector index are good, so the array is indexed
    // here without testing them again.
    kq_tscn3d *scene = world->sector[sector].scn3d;
    return scene != nullptr ? kq_scn3d_getindexedobj3d(scene, p->portalobj3d) : nullptr;
}

const kq_tworld3doccluder *occluderof(kq_tworld3d *world, int sector, int occluder)
{
    const kq_tworld3dsector *s = sectorof(world, sector);
    if (s == nullptr || s->occluder == nullptr || occluder < 0 || occluder >= kq_xarray_getnbcell(s->occluder))
        return nullptr;
    return static_cast<const kq_tworld3doccluder *>(kq_xarray_getcell(s->occluder, occluder, 0));
}

void setflag(kq_tworld3d *world, uint32_t flag, bool set)
{
    if (world == nullptr)
        return;
    // One bit changes and the rest of the word stays: flags 0x9 with 0x1 cleared become 0x8.
    if (set)
        world->flags |= flag;
    else
        world->flags &= ~flag;
}

void write3(float *x, float *y, float *z, float a, float b, float c)
{
    // Each output may be null on its own, so a caller can ask for a single coordinate.
    if (x != nullptr)
        *x = a;
    if (y != nullptr)
        *y = b;
    if (z != nullptr)
        *z = c;
}

} // namespace

int kq_world3d_getflagnosubsector(kq_tworld3d *world)
{
    return world != nullptr && (world->flags & kq_world3d_flagnosubsector) != 0 ? 1 : 0;
}

int kq_world3d_getcurrentsector(kq_tworld3d *world)
{
    return world != nullptr ? world->currentsector : -1;
}

int kq_world3d_getnbportal(kq_tworld3d *world, int sector)
{
    const kq_tworld3dsector *s = sectorof(world, sector);
    // A missing link array counts as 0 whatever nbportal says, which keeps loops over the count
    // off a null pointer.
    return s != nullptr && s->portal != nullptr ? s->nbportal : 0;
}

const char *kq_world3d_getportalname(kq_tworld3d *world, int sector, int link)
{
    const kq_tobj3d *o = portalobject(world, sector, link);
    return o != nullptr ? o->name : nullptr;
}

int kq_world3d_getportallink(kq_tworld3d *world, int sector, int link)
{
    const kq_tworld3dportal *p = linkof(world, sector, link);
    return p != nullptr ? p->target : -1;
}

int kq_world3d_getnamedportal(kq_tworld3d *world, int sector, const char *name)
{
    if (name == nullptr)
        return -1;
    for (int j = 0; j < kq_world3d_getnbportal(world, sector); j++) {
        const char *portal = kq_world3d_getportalname(world, sector, j);
        // Links without a resolvable object are skipped but still counted, so the result can be
        // passed on as a link index. If link 0 has no object and link 1 matches, the answer is 1.
        if (portal != nullptr && strcasecmp(portal, name) == 0)
            return j;
    }
    return -1;
}

void kq_world3d_lockportal(kq_tworld3d *world, int sector, int link)
{
    if (kq_tworld3dportal *p = linkof(world, sector, link); p != nullptr)
        p->flags |= kq_world3dportal_flaglocked;
}

void kq_world3d_unlockportal(kq_tworld3d *world, int sector, int link)
{
    if (kq_tworld3dportal *p = linkof(world, sector, link); p != nullptr)
        p->flags &= ~kq_world3dportal_flaglocked;
}

int kq_world3d_isportallocked(kq_tworld3d *world, int sector, int link)
{
    const kq_tworld3dportal *p = linkof(world, sector, link);
    return p != nullptr && (p->flags & kq_world3dportal_flaglocked) != 0 ? 1 : 0;
}

int kq_world3d_getnboccluder(kq_tworld3d *world, int sector)
{
    const kq_tworld3dsector *s = sectorof(world, sector);
    return s != nullptr && s->occluder != nullptr ? kq_xarray_getnbcell(s->occluder) : 0;
}

int kq_world3d_getoccludertype(kq_tworld3d *world, int sector, int occluder)
{
    const kq_tworld3doccluder *o = occluderof(world, sector, occluder);
    // A missing occluder and a real sphere give the same answer; compare the index with
    // kq_world3d_getnboccluder to tell them apart.
    return o != nullptr ? o->type : kq_world3doccludertype_sphere;
}

void kq_world3d_getoccluderpos(kq_tworld3d *world, int sector, int occluder, float *x, float *y, float *z)
{
    const kq_tworld3doccluder *o = occluderof(world, sector, occluder);
    if (o != nullptr)
        write3(x, y, z, o->posx, o->posy, o->posz);
    else
        write3(x, y, z, 0.0f, 0.0f, 0.0f);
}

float kq_world3d_getoccluderradius(kq_tworld3d *world, int sector, int occluder)
{
    const kq_tworld3doccluder *o = occluderof(world, sector, occluder);
    return o != nullptr ? o->radius : 0.0f;
}

void kq_world3d_getoccludersize(kq_tworld3d *world, int sector, int occluder, float *x, float *y, float *z)
{
    // Zeros go out first so that the outputs are defined even when the lookup fails.
    write3(x, y, z, 0.0f, 0.0f, 0.0f);
    if (const kq_tworld3doccluder *o = occluderof(world, sector, occluder); o != nullptr)
        write3(x, y, z, o->sizex, o->sizey, o->sizez);
}

int kq_world3d_getflagstaticgeom(kq_tworld3d *world)
{
    // The stored bit is a prohibition, so the getter inverts it. A null world reads as 0 here,
    // unlike kq_world3d_ismaterialsortenabled, which gives 1.
    return world != nullptr && (world->flags & kq_world3d_flagnostaticgeom) == 0 ? 1 : 0;
}

void kq_world3d_setflagstaticgeom(kq_tworld3d *world, int on)
{
    // Inverted as well: on = 0 sets the bit and any other value clears it. Only the bit changes;
    // no geometry is freed or built here.
    setflag(world, kq_world3d_flagnostaticgeom, on == 0);
}

int kq_world3d_getflagdynamicgeom(kq_tworld3d *world)
{
    return world != nullptr && (world->flags & kq_world3d_flagnodynamicgeom) == 0 ? 1 : 0;
}

void kq_world3d_setflagdynamicgeom(kq_tworld3d *world, int on)
{
    setflag(world, kq_world3d_flagnodynamicgeom, on == 0);
}

int kq_world3d_ismaterialsortenabled(kq_tworld3d *world)
{
    return world == nullptr || (world->flags & kq_world3d_flagnomaterialsort) == 0 ? 1 : 0;
}

void kq_world3d_enablematerialsort(kq_tworld3d *world, int on)
{
    setflag(world, kq_world3d_flagnomaterialsort, on == 0);
}

kq_tfastcol3d *kq_world3d_getfastcol3d(kq_tworld3d *world)
{
    return world != nullptr ? world->fastcol3d : nullptr;
}

void kq_world3d_setfastcol3d(kq_tworld3d *world, kq_tfastcol3d *set)
{
    if (world != nullptr)
        world->fastcol3d = set;
}
