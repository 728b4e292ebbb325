/*
 * Prepares a scene for drawing and takes that preparation back. Installing resets the light state,
 * recomputes the flags of each object, hands static and dynamic geometry to the driver through a
 * table of load and unload functions, loads the materials and finally links numbered textures into
 * animation rings. The geometry marks are first decided from the faces and then withdrawn for a
 * path whose upload gives no handle, so these two steps must keep their order. Uninstalling
 * releases materials and handles as the scene and pipeline switches allow. The geometry check can
 * also be called alone.
 */
#include "kq_scn3d.h"

#include "kq_material3d.h"
#include "kq_str.h"
#include "kq_sys.h"

namespace {

// Both ends are inclusive: a static face needs its render values within 2 to 25, while the fast
// test applies only the upper end.
constexpr int shaderstaticmin = 2;
constexpr int shadermax = 25;

// The marks that kq_scn3d_checkgeom decides, cleared together so that no answer from an earlier
// check survives.
constexpr uint32_t geombits = kq_obj3d_flagstaticgeom | kq_obj3d_flagdynamicgeom | kq_obj3d_flagfastgeom;
// What keeps an object's uploaded geometry from being drawn as it is.
constexpr uint32_t notstatic = kq_obj3d_flagsprite | kq_obj3d_maskeffect | kq_obj3d_flagdynamic;

bool hasobjects(const kq_tscn3d *scn3d)
{
    return scn3d->obj3d != nullptr && scn3d->nbobj3d > 0;
}

bool hasfaces(const kq_tobj3d &o)
{
    return o.face != nullptr && o.nbface > 0;
}

// Caps the face's own count so that loops over render and material stop at kq_obj3d_nbchannel
// entries; a count of zero or less makes them run no times at all.
int nbchannel(const kq_tobj3dface &face)
{
    return face.nbchannel < kq_obj3d_nbchannel ? face.nbchannel : kq_obj3d_nbchannel;
}

// Null for an index outside the materials: such a face is never read through.
const kq_tmaterial3d *facematerial(const kq_tscn3d *scn3d, const kq_tobj3dface &face, int channel)
{
    const int index = face.material[channel];
    if (scn3d->material == nullptr || index < 0 || index >= scn3d->nbmaterial)
        return nullptr;
    return &scn3d->material[index];
}

// Every channel in use painted with a textured shader and a still material.
bool facestatic(const kq_tscn3d *scn3d, const kq_tobj3dface &face)
{
    if ((face.flags & (kq_obj3d_faceflagdoubleside | kq_obj3d_faceflagblend)) != 0)
        return false;
    // A face with no channels passes, since there is nothing left to refuse it.
    for (int c = 0; c < nbchannel(face); c++) {
        const kq_tmaterial3d *m = facematerial(scn3d, face, c);
        if (face.render[c] < shaderstaticmin || face.render[c] > shadermax || m == nullptr ||
            m->animationtype != kq_material3d_animationnone)
            return false;
    }
    return true;
}

bool facesstatic(const kq_tscn3d *scn3d, const kq_tobj3d &o)
{
    // An object without faces skips the loop and counts as static.
    for (int f = 0; hasfaces(o) && f < o.nbface; f++)
        if (!facestatic(scn3d, o.face[f]))
            return false;
    return true;
}

// Neither wider nor narrower than facestatic: double-sided faces and render values under 2 pass,
// but more than one channel does not. A double-sided face with one channel, render value 1 and a
// still material is fast yet not static.
bool facefast(const kq_tscn3d *scn3d, const kq_tobj3dface &face)
{
    if ((face.flags & kq_obj3d_faceflagblend) != 0 || face.nbchannel > 1)
        return false;
    if (face.nbchannel == 0)
        return true;
    const kq_tmaterial3d *m = facematerial(scn3d, face, 0);
    return face.render[0] <= shadermax && m != nullptr && m->animationtype == kq_material3d_animationnone;
}

// Bit 12: a channel painted with a chained texture animation; any channel
// naming no material of the scene rules it out.
bool animtexture(const kq_tscn3d *scn3d, const kq_tobj3d &o)
{
    bool animated = false;
    for (int f = 0; hasfaces(o) && f < o.nbface; f++) {
        const kq_tobj3dface &face = o.face[f];
        for (int c = 0; c < nbchannel(face); c++) {
            const kq_tmaterial3d *m = facematerial(scn3d, face, c);
            if (m == nullptr)
                return false;
            if (m->animationtype == kq_material3d_animationtexture && m->nextframe != -1)
                animated = true;
        }
    }
    return animated;
}

void clearbit(kq_tscn3d *scn3d, uint32_t bit)
{
    for (int i = 0; hasobjects(scn3d) && i < scn3d->nbobj3d; i++)
        scn3d->obj3d[i].flags &= ~bit;
}

// One hardware path: the old handle goes first, so a second install does
// not strand the driver's copy.
void *upload(kq_tscn3d *scn3d, void *old, bool wanted, const char *message, void *(*load)(kq_tscn3d *),
             void (*unload)(void *), uint32_t bit)
{
    if (old != nullptr)
        unload(old);
    void *handle = nullptr;
    if (wanted) {
        kq_sys_launchprogressbar(message);
        handle = load(scn3d);
    }
    // The handle is null both when the path is not wanted and when the load fails. The marks must
    // then go, or objects would claim geometry that the driver does not hold.
    if (handle == nullptr)
        clearbit(scn3d, bit);
    return handle;
}

const char *bitmapname(const kq_tmaterial3d &m)
{
    return m.bitmap != nullptr ? m.bitmap->name : nullptr;
}

// The material whose bitmap is named name in any case; -1 when none.
int findmaterial(const kq_tscn3d *scn3d, const char *name)
{
    // With duplicate names the lowest index wins, and materials without a bitmap are passed over.
    for (int i = 0; i < scn3d->nbmaterial; i++) {
        const char *other = bitmapname(scn3d->material[i]);
        if (other != nullptr && kq_str_cmpcase(other, name) == 0)
            return i;
    }
    return -1;
}

// name followed by the decimal digits of d, within size bytes.
void framename(char *dst, int size, const char *name, int d)
{
    // Twelve bytes stay reserved for the number, enough for the ten digits of a 32-bit int and the
    // terminator. A name too long for the rest is cut.
    int n = 0;
    while (n < size - 12 && name[n] != 0) {
        dst[n] = name[n];
        n++;
    }
    char digits[12];
    int nd = 0;
    // Digits come out lowest first and are copied back in reverse: 127 is stored as 7, 2, 1 and
    // written as 1, 2, 7. Testing after the body lets 0 yield one digit.
    do {
        digits[nd++] = static_cast<char>('0' + d % 10);
        d /= 10;
    } while (d > 0);
    while (nd > 0)
        dst[n++] = digits[--nd];
    dst[n] = 0;
}

// Links an animated material to the materials whose bitmaps carry its name plus 0, 1, 2 and so on,
// stopping at the first missing number. With "water", "water0" and "water1" the links run water,
// water0, water1 and back to water; a "water3" without a "water2" stays out.
void buildrings(kq_tscn3d *scn3d)
{
    if (scn3d->material == nullptr || scn3d->nbmaterial <= 0)
        return;
    // All links are reset before any ring is built, because the loop below takes a value other
    // than -1 as a sign that the material already belongs to a ring.
    for (int i = 0; i < scn3d->nbmaterial; i++) {
        scn3d->material[i].handle3dindex = i;
        scn3d->material[i].nextframe = -1;
    }
    char name[kq_bitmap_namesize + 12];
    for (int k = 0; k < scn3d->nbmaterial; k++) {
        const kq_tmaterial3d &first = scn3d->material[k];
        const char *base = bitmapname(first);
        if (first.animationtype != kq_material3d_animationtexture || first.nextframe != -1 || base == nullptr)
            continue;
        int previous = k;
        // Each number names another material, so the walk ends within the
        // material count.
        for (int d = 0; d < scn3d->nbmaterial; d++) {
            framename(name, static_cast<int>(sizeof name), base, d);
            const int next = findmaterial(scn3d, name);
            if (next < 0)
                break;
            scn3d->material[previous].nextframe = next;
            previous = next;
        }
        // Closes the ring. A material with no numbered frames keeps -1 instead of pointing at
        // itself.
        if (previous != k)
            scn3d->material[previous].nextframe = k;
    }
}

} // namespace

void kq_scn3d_install(kq_tscn3d *scn3d)
{
    if (scn3d == nullptr)
        return;
    scn3d->envlightr = scn3d->envlightg = scn3d->envlightb = 255.0f;
    for (int i = 0; hasobjects(scn3d) && i < scn3d->nbobj3d; i++)
        scn3d->obj3d[i].flags |= kq_obj3d_flagdynamiclightset;
    kq_scn3d_resetlightuv(scn3d);
    for (int i = 0; hasobjects(scn3d) && i < scn3d->nbobj3d; i++) {
        kq_tobj3d &o = scn3d->obj3d[i];
        o.scn3d = scn3d;
        o.flags &= ~(kq_obj3d_flaganimtexture | geombits);
        if (animtexture(scn3d, o))
            o.flags |= kq_obj3d_flaganimtexture;
        for (int n = 0; o.octree.node != nullptr && n < o.octree.nbnode; n++)
            o.octree.node[n].flags &= ~kq_octree_flagskip;
    }
    // This has to run before the uploads: run afterwards, it would put back marks that a failed
    // upload had just cleared.
    kq_scn3d_checkgeom(scn3d);

    const uint32_t flags = ptr_teng3dview.flags;
    // Wireframe turns both uploads off, and upload then also drops a handle left from an earlier
    // install.
    const bool wireframe = (flags & kq_obj3d_pipelinewireframe) != 0;
    const kq_tscn3dgeometrylend *geometry = kq_scn3d_getgeometrylend();
    scn3d->staticgeomhandle =
        upload(scn3d, scn3d->staticgeomhandle,
               (flags & kq_obj3d_pipelinestaticgeom) != 0 && !wireframe && (scn3d->flags & kq_scn3d_flagnoloadstaticgeom) == 0,
               "Uploading static geom...", geometry->loadstaticgeom, geometry->unloadstaticgeom,
               kq_obj3d_flagstaticgeom);
    scn3d->dynamicgeomhandle = upload(
        scn3d, scn3d->dynamicgeomhandle,
        (flags & kq_obj3d_pipelinedynamicgeom) != 0 && !wireframe && (scn3d->flags & kq_scn3d_flagnoloaddynamicgeom) == 0,
        "Uploading dynamic geom...", geometry->loaddynamicgeom, geometry->unloaddynamicgeom, kq_obj3d_flagdynamicgeom);

    if ((scn3d->flags & kq_scn3d_flagnoloadmat) == 0)
        kq_material3d_render3dloadmaterial(scn3d->nbmaterial, scn3d->material);
    buildrings(scn3d);
}

void kq_scn3d_uninstall(kq_tscn3d *scn3d)
{
    if (scn3d == nullptr)
        return;
    if ((scn3d->flags & kq_scn3d_flagnoloadmat) == 0)
        kq_material3d_render3dunloadmaterial(scn3d->nbmaterial, scn3d->material);
    const uint32_t flags = ptr_teng3dview.flags;
    const kq_tscn3dgeometrylend *geometry = kq_scn3d_getgeometrylend();
    // Wireframe is not tested here, so a handle made before it was switched on is still released.
    // Setting the handle to null keeps a second uninstall from unloading it again.
    if ((flags & kq_obj3d_pipelinestaticgeom) != 0 && (scn3d->flags & kq_scn3d_flagnoloadstaticgeom) == 0) {
        if (scn3d->staticgeomhandle != nullptr)
            geometry->unloadstaticgeom(scn3d->staticgeomhandle);
        scn3d->staticgeomhandle = nullptr;
        clearbit(scn3d, kq_obj3d_flagstaticgeom);
    }
    if ((flags & kq_obj3d_pipelinedynamicgeom) != 0 && (scn3d->flags & kq_scn3d_flagnoloaddynamicgeom) == 0) {
        if (scn3d->dynamicgeomhandle != nullptr)
            geometry->unloaddynamicgeom(scn3d->dynamicgeomhandle);
        scn3d->dynamicgeomhandle = nullptr;
        clearbit(scn3d, kq_obj3d_flagdynamicgeom);
    }
    for (int i = 0; hasobjects(scn3d) && i < scn3d->nbobj3d; i++) {
        scn3d->obj3d[i].flags &= ~kq_obj3d_flagfastgeom;
        kq_obj3d_deletecustommatrix(&scn3d->obj3d[i]);
    }
}

// Decides the geometry marks from scratch and returns the number of objects, or 0 for a null or
// empty scene.
int kq_scn3d_checkgeom(kq_tscn3d *scn3d)
{
    if (scn3d == nullptr)
        return 0;
    clearbit(scn3d, geombits);
    if (!hasobjects(scn3d))
        return 0;
    const uint32_t flags = ptr_teng3dview.flags;
    const bool installed = ptr_teng3dview.installed != 0;
    // While the view is not installed its pipeline bits are not consulted, and only the scene's
    // own switch can rule the path out.
    if (((flags & kq_obj3d_pipelinestaticgeom) != 0 || !installed) && (scn3d->flags & kq_scn3d_flagnoloadstaticgeom) == 0)
        for (int i = 0; i < scn3d->nbobj3d; i++) {
            kq_tobj3d &o = scn3d->obj3d[i];
            if ((o.flags & notstatic) == 0 && o.nbmorph <= 0 && facesstatic(scn3d, o))
                o.flags |= kq_obj3d_flagstaticgeom;
        }
    if (((flags & kq_obj3d_pipelinedynamicgeom) != 0 || !installed) && (scn3d->flags & kq_scn3d_flagnoloaddynamicgeom) == 0)
        for (int i = 0; i < scn3d->nbobj3d; i++) {
            kq_tobj3d &o = scn3d->obj3d[i];
            // Sprites, effects and morphing objects may land here, since only their faces are
            // tested. With the static path off, objects that would have been static land here too.
            if ((o.flags & kq_obj3d_flagstaticgeom) == 0 && facesstatic(scn3d, o))
                o.flags |= kq_obj3d_flagdynamicgeom;
        }
    for (int i = 0; i < scn3d->nbobj3d; i++) {
        kq_tobj3d &o = scn3d->obj3d[i];
        // The fast mark is independent of the other two, so an object can carry it beside either
        // of them. An object without faces gets it.
        bool fast = true;
        for (int f = 0; fast && hasfaces(o) && f < o.nbface; f++)
            fast = facefast(scn3d, o.face[f]);
        if (fast)
            o.flags |= kq_obj3d_flagfastgeom;
    }
    return scn3d->nbobj3d;
}
