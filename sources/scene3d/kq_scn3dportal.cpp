// Scenes: the per-frame display of one world sector, asking the world
// through its lend whether objects and octree nodes can be seen.
#include "kq_scn3d.h"

#include "kq_thread.h"

namespace {

// Slot parameters of the object pass.
constexpr int parameterscene = 0;
constexpr int parameterobject = 1;

// Compared under this mask, an object counts as static only with the geometry bit set and the
// dynamic light bit clear; one carrying both bits is still transformed each frame.
constexpr uint32_t staticonly = kq_obj3d_flagstaticgeom | kq_obj3d_flagdynamiclightset;

// The answer 2 is the strongest the callbacks below know, and 0 would hide the box, so with no
// world set neither sectors nor occluders cull anything.
int seeneverything(kq_tworld3d *, int, float, float, float, float, float, float, float)
{
    return 2;
}

// Null sends kq_scn3d_portaldisplay to its plain loop over the objects.
kq_toctree *nooctree(kq_tworld3d *, int)
{
    return nullptr;
}

const kq_tscn3dworldlend noworld = {nooctree, seeneverything, seeneverything, seeneverything};
// Never null, since the setter puts noworld in place of null, so the calls below go unguarded.
// Only the pointer is kept: the table lent must outlive its use here.
const kq_tscn3dworldlend *worldlend = &noworld;

bool isstaticonly(const kq_tobj3d *o)
{
    return (o->flags & staticonly) == kq_obj3d_flagstaticgeom;
}

// In view, shown and computed by this pass.
bool totransform(const kq_tobj3d *o)
{
    return (o->flags & kq_obj3d_flaginview) != 0 && (o->flags & kq_obj3d_flaghidden) == 0 && !isstaticonly(o);
}

// The face passes stay on the calling thread and run from the last object to the first in both
// branches; only the transforms are handed to workers.
void transformobjects(kq_tscn3d *scn3d, const kq_tscn3dportaldisplaycb &v, kq_tworld3d *world, int sector)
{
    if (kq_thread_getnbcore() < 2) {
        for (int i = scn3d->nbobj3d - 1; i >= 0; i--)
            if (totransform(&scn3d->obj3d[i])) {
                kq_scn3d_portaldisplayobj3d(scn3d, &scn3d->obj3d[i]);
                kq_scn3d_portaldisplayobj3dface(scn3d, &scn3d->obj3d[i], v.x, v.y, v.z, v.radius, world, sector);
            }
        return;
    }
    for (int i = scn3d->nbobj3d - 1; i >= 0; i--) {
        if (!totransform(&scn3d->obj3d[i]))
            continue;
        // Slot 0 (every worker busy) runs its object at once.
        const int slot = kq_thread_getwaiting();
        // The order matters: the parameters go in after the release and before the create, because
        // the thread function reads both back from the slot.
        kq_thread_release(slot);
        kq_thread_setvoidparameter(slot, parameterscene, scn3d);
        kq_thread_setintparameter(slot, parameterobject, i);
        kq_thread_create(slot, kq_scn3d_portaldisplayobj3dthread);
    }
    // The face loop comes after this call, so that it does not start while slots still hold
    // transforms.
    kq_thread_releaseall();
    for (int i = scn3d->nbobj3d - 1; i >= 0; i--)
        kq_scn3d_portaldisplayobj3dface(scn3d, &scn3d->obj3d[i], v.x, v.y, v.z, v.radius, world, sector);
}

} // namespace

void kq_scn3d_setworldlend(const kq_tscn3dworldlend *lend)
{
    worldlend = lend != nullptr ? lend : &noworld;
}

const kq_tscn3dworldlend *kq_scn3d_getworldlend()
{
    return worldlend;
}

void kq_scn3d_portaldisplay(kq_tscn3d *scn3d, float x, float y, float z, float radius, kq_tworld3d *world,
                            int sector)
{
    // Zero means there is nothing to display, and the end call is then skipped too; any other
    // value must be handed back to kq_scn3d_enddisplay.
    const uint32_t flags = kq_scn3d_begindisplay(scn3d);
    if (flags == 0)
        return;
    const bool objects = scn3d->obj3d != nullptr && scn3d->nbobj3d > 0;
    // The visibility test only sets these bits, so without the clearing an object that left the
    // view would keep last frame's answer.
    for (int i = 0; objects && i < scn3d->nbobj3d; i++)
        scn3d->obj3d[i].flags &= ~(kq_obj3d_flaginview | kq_obj3d_flagisdisplay);
    kq_tscn3dportaldisplaycb v = {};
    v.display.scn3d = scn3d;
    v.world = world;
    v.sector = sector;
    v.x = x;
    v.y = y;
    v.z = z;
    v.radius = radius;
    if (objects) {
        kq_toctree *octree = worldlend->getsectoroctree(world, sector);
        if (octree != nullptr && octree->nbnode > 0) {
            // The tree walk and the loop below end in the same visibility test. A tree without
            // nodes takes the loop, or its objects would never be tested.
            kq_octree_test(octree, kq_scn3d_portaldisplayobj3dcbk, &v);
        } else {
            for (int i = scn3d->nbobj3d - 1; i >= 0; i--)
                kq_scn3d_portaldisplayobj3dvisibility(scn3d, &scn3d->obj3d[i], x, y, z, radius, world, sector);
        }
        transformobjects(scn3d, v, world, sector);
    }
    kq_scn3d_enddisplay(scn3d, flags);
}

// The tests run in order: view sphere, sector, occluders. The first that fails returns with the
// in-view bit as the caller left it, so the bit must be cleared beforehand. The unnamed floats are
// not used.
void kq_scn3d_portaldisplayobj3dvisibility(kq_tscn3d *scn3d, kq_tobj3d *obj3d, float, float, float, float,
                                           kq_tworld3d *world, int sector)
{
    if (scn3d == nullptr || obj3d == nullptr)
        return;
    kq_scn3d_updateobj3dmatrix(scn3d, obj3d, 0, 0.0f, kq_scn3d_updatematrixblendnone);
    if (kq_obj3d_checksphere(scn3d, obj3d) != 0)
        return;
    // The sphere's centre is stored relative to the object: posx 100 with sphereposx 5 asks the
    // world about x 105.
    const float cx = obj3d->posx + obj3d->sphereposx;
    const float cy = obj3d->posy + obj3d->sphereposy;
    const float cz = obj3d->posz + obj3d->sphereposz;
    if (worldlend->issphereboxsectorvisible(world, sector, cx, cy, cz, obj3d->sphere, obj3d->sizex, obj3d->sizey,
                                            obj3d->sizez) == 0 ||
        worldlend->issphereboxoccludervisible(world, sector, cx, cy, cz, obj3d->sphere, obj3d->sizex, obj3d->sizey,
                                              obj3d->sizez) == 0)
        return;
    obj3d->flags |= kq_obj3d_flaginview;
    // totransform leaves these objects out of the transform pass, so they are marked as displayed
    // here.
    if (isstaticonly(obj3d))
        obj3d->flags |= kq_obj3d_flagisdisplay;
}

void kq_scn3d_portaldisplayobj3d(kq_tscn3d *scn3d, kq_tobj3d *obj3d)
{
    if (scn3d == nullptr || obj3d == nullptr || !totransform(obj3d))
        return;
    kq_scn3d_transformobj3dframe(scn3d, obj3d);
}

int kq_scn3d_portaldisplayobj3dthread(int slot)
{
    auto *scn3d = static_cast<kq_tscn3d *>(kq_thread_getvoidparameter(slot, parameterscene));
    const int i = kq_thread_getintparameter(slot, parameterobject);
    // The slot carries an index, not a pointer, and it is checked against the array again before
    // use.
    if (scn3d != nullptr && scn3d->obj3d != nullptr && i >= 0 && i < scn3d->nbobj3d)
        kq_scn3d_portaldisplayobj3d(scn3d, &scn3d->obj3d[i]);
    return 0;
}

void kq_scn3d_portaldisplayobj3dface(kq_tscn3d *scn3d, kq_tobj3d *obj3d, float, float, float, float,
                                     kq_tworld3d *world, int sector)
{
    if (scn3d == nullptr || obj3d == nullptr)
        return;
    kq_tscn3dportaldisplaycb cb = {};
    kq_scn3d_setdisplaycb(&cb.display, scn3d, obj3d);
    cb.world = world;
    cb.sector = sector;
    kq_scn3d_facepass(&cb.display, kq_scn3d_portaldisplaycbk, &cb);
}

int32_t kq_scn3d_portaldisplaycbk(float posx, float posy, float posz, float sizex, float sizey, float sizez,
                                  float radius, void *item, void *user)
{
    if (user == nullptr)
        return item == nullptr ? -1 : 0;
    auto &cb = *static_cast<kq_tscn3dportaldisplaycb *>(user);
    const int32_t node = kq_scn3d_displaycbk(posx, posy, posz, sizex, sizey, sizez, radius, item, &cb.display);
    // Items, and nodes the view test already rejected, keep that answer; the world is asked only
    // about nodes still in view.
    if (item != nullptr || node < 0)
        return node;
    const int sector = worldlend->issphereboxsectorvisible(cb.world, cb.sector, posx, posy, posz, radius, sizex,
                                                           sizey, sizez);
    if (sector == 0)
        return -1;
    const int occluder = worldlend->issphereboxoccludervisible(cb.world, cb.sector, posx, posy, posz, radius, sizex,
                                                               sizey, sizez);
    if (occluder == 0)
        return -1;
    // Only 2 from both tests with no clipping gives 1. Sector 2 with occluder 1 gives 0, and so
    // does 2 with 2 while clip is set.
    return sector == 2 && occluder == 2 && cb.display.clip == 0 ? 1 : 0;
}

int32_t kq_scn3d_portaldisplayobj3dcbk(float posx, float posy, float posz, float sizex, float sizey, float sizez,
                                       float radius, void *item, void *user)
{
    if (user == nullptr)
        return item == nullptr ? -1 : 0;
    auto &walk = *static_cast<kq_tscn3dportaldisplaycb *>(user);
    kq_tscn3d *s = walk.display.scn3d;
    if (s == nullptr)
        return item == nullptr ? -1 : 0;
    if (item == nullptr) {
        const int v = worldlend->issphereboxvisible(walk.world, walk.sector, posx, posy, posz, radius, sizex,
                                                    sizey, sizez);
        // The world's 0, 1 and 2 become -1, 0 and 1 for the octree walk.
        return v == 0 ? -1 : v == 2 ? 1 : 0;
    }
    // The walk hands over a bare pointer; when it matches no object of the array the result is
    // null and the item is skipped.
    kq_tobj3d *o = kq_scn3d_cellof(s->obj3d, s->nbobj3d, item);
    if (o != nullptr)
        kq_scn3d_portaldisplayobj3dvisibility(s, o, walk.x, walk.y, walk.z, walk.radius, walk.world, walk.sector);
    return 0;
}
