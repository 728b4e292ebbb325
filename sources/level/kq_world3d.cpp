// Worlds: the record, its sectors and the shared material list.
#include "kq_world3d.h"
#include "kq_world3d_local.h"

#include "kq_array.h"
#include "kq_base.h"
#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_fastcol3d.h"
#include "kq_font.h"
#include "kq_geom.h"
#include "kq_geombuild.h"
#include "kq_material3d.h"
#include "kq_mem.h"
#include "kq_obj3d.h"
#include "kq_skin.h"
#include "kq_str.h"

// The collision mesh places its faces through the world's sectors.
[[maybe_unused]] const bool kq_world3d_lent = (kq_fastcol3d_settestsectorlend(kq_world3d_testsector), true);

namespace {

// A null world yields the origin and an identity matrix, so the skin code gets defined values for
// each output.
void getskincamera(kq_tworld3d *world, float *x, float *y, float *z, kq_tmatrix *matrix)
{
    if (world == nullptr) {
        *x = *y = *z = 0.0f;
        kq_math_matrixsetidentity(matrix);
        return;
    }
    *x = world->camerax;
    *y = world->cameray;
    *z = world->cameraz;
    *matrix = world->matrix;
}

uint32_t getbaseflags(kq_tbase *base)
{
    return base != nullptr ? base->flags : 0;
}

// The initializer is positional: the entries must stay in the field order of kq_tskinworldlend.
const kq_tskinworldlend skinlend = {kq_world3d_insertscn3d, kq_world3d_deletescn3d, kq_world3d_installskin,
                                    kq_world3d_uninstallskin, getskincamera, getbaseflags, kq_base_getworld3d};

} // namespace

// Skins sit below the world: they insert their scenes and read the camera
// and the level record through it.
[[maybe_unused]] const bool kq_world3d_skinlent = (kq_skin_setworldlend(&skinlend), true);

namespace {

// Hands out the address of a record inside the sector array. Inserting or deleting a sector moves
// the cells, so the pointer must not be kept across either.
kq_toctree *sectoroctree(kq_tworld3d *world, int sector)
{
    if (world == nullptr || world->sector == nullptr || sector < 0 || sector >= world->nbsector)
        return nullptr;
    return &world->sector[sector].octree;
}

const kq_tscn3dworldlend scenelend = {sectoroctree, kq_world3d_issphereboxvisible,
                                      kq_world3d_issphereboxsectorvisible, kq_world3d_issphereboxoccludervisible};

} // namespace

// Scenes sit below the world: their portal display asks it what is seen.
[[maybe_unused]] const bool kq_world3d_scenelent = (kq_scn3d_setworldlend(&scenelend), true);

namespace {

// A copy of the cache's 32-bit variant at the cached size.
kq_tbitmap *fontsheet(kq_tworld3d *world, const char *name, int *index)
{
    kq_tmaterial3d *material = kq_world3d_getnamedmaterial3d(world, name);
    if (material == nullptr)
        return nullptr;
    int size = 0;
    // Asks for the cached size first, then passes that same size on to fetch the sheet. The index
    // is written only when a sheet was obtained, so callers must test the result before reading
    // it.
    kq_material3d_getcachedtextureinfo(material, nullptr, &size);
    kq_tbitmap *sheet = kq_material3d_getcachedtexture(material, kq_font_materialtexturetype, size);
    if (sheet != nullptr)
        *index = kq_world3d_getmaterial3dindex(world, material);
    return sheet;
}

const kq_tfontmateriallend fontlend = {fontsheet};

} // namespace

// Material fonts take their glyph sheet from the world's materials.
[[maybe_unused]] const bool kq_world3d_fontlent = (kq_font_setmateriallend(&fontlend), true);

using namespace kq_world3dlocal;

namespace {

constexpr const char *source = "kq_world3d";
constexpr int sectorcellsize = static_cast<int>(sizeof(kq_tworld3dsector));

// Makes the scene's material and the world's list use one bitmap per name. A known name merges the
// settings into the world's cell and drops the scene's duplicate picture; a new name gets a cell
// that adopts the scene's bitmap. Either way the world owns the bitmap afterwards. If no cell can
// be allocated, the material stays with the scene alone.
void sharematerial(kq_tworld3d *w, kq_tmaterial3d &m)
{
    const int i = findnamed(w, m.bitmap->name);
    if (i >= 0) {
        kq_tmaterial3d &cell = w->material[i];
        kq_material3d_merge(&cell, &m);
        // A scene shared twice already shows the world's picture.
        if (m.bitmap != cell.bitmap)
            kq_bitmap_free(m.bitmap);
        // The scene now borrows the world's bitmap. kq_world3d_deletescn3d has to clear this
        // pointer before the scene is freed.
        m.bitmap = cell.bitmap;
        return;
    }
    // Done ahead of the insertion, which may move the material cells. Pointers to cells taken
    // before this point are stale afterwards.
    detachmaterials(w);
    auto *cell = static_cast<kq_tmaterial3d *>(
        kq_array_insertcellenddebug(&w->nbmaterial, asarray(&w->material), materialcellsize, source, __LINE__));
    if (cell == nullptr)
        return;
    // Holding the scene's own bitmap already, the merge takes only the
    // settings: the same result as merging a copy and swapping it back.
    cell->bitmap = m.bitmap;
    kq_material3d_merge(cell, &m);
}

// The world itself must not be null; callers check that first.
bool validsector(const kq_tworld3d *w, int i)
{
    return w->sector != nullptr && i >= 0 && i < w->nbsector;
}

// Compares scene addresses, not names, so two different scenes with equal names may both become
// sectors.
bool holdsscene(const kq_tworld3d *w, const kq_tscn3d *s)
{
    for (int i = 0; w->sector != nullptr && i < w->nbsector; i++)
        if (w->sector[i].scn3d == s)
            return true;
    return false;
}

// Releases what a sector owns but leaves its cell in the array. The caller then removes the cell
// or frees the whole array. The scene goes through kq_world3d_deletescn3d rather than a plain
// free, because its materials may point at bitmaps the world owns.
void freesector(kq_tworld3d *w, kq_tworld3dsector &sector)
{
    // The inline record is zeroed, not freed: its owner is let go here.
    releaseparent(sector.octree);
    kq_octree_deleteall(&sector.octree);
    kq_world3d_deletescn3d(w, sector.scn3d);
    sector.scn3d = nullptr;
    freearray(&sector.nbportal, &sector.portal, source, __LINE__);
    if (sector.occluder != nullptr)
        kq_xarray_free(sector.occluder);
    sector.occluder = nullptr;
}

// ---- sector volumes: the roots of the sector's scene ----

template <typename F> int forvolumes(kq_tscn3d *s, F &&f)
{
    // Visits the root objects from last to first and stops with 1 as soon as the callback returns
    // true. A callback that returns false each time therefore sees all valid roots. Root entries
    // outside the object array are skipped: with 3 objects, an entry of 3 or -1 never reaches the
    // callback.
    if (s == nullptr || s->parent == nullptr || s->obj3d == nullptr)
        return 0;
    for (int r = s->nbparent - 1; r >= 0; r--) {
        const int i = s->parent[r];
        if (i >= 0 && i < s->nbobj3d && f(&s->obj3d[i]))
            return 1;
    }
    return 0;
}

bool insidevolumes(kq_tscn3d *s, float x, float y, float z)
{
    // Only a result of exactly 1 counts as inside; any other value from the collision test is
    // treated as outside.
    return forvolumes(s, [&](kq_tobj3d *o) { return kq_obj3d_testcol3dinsidesrc(o, x, y, z) == 1; }) != 0;
}

// Whether the bounding sphere holds the point, and the distance to its
// centre (position plus centre offset). The root of a NaN reads 0, so a NaN
// point or sphere is ruled out first: it holds nothing.
bool sphereholds(const kq_tobj3d *o, float x, float y, float z, float *distance)
{
    // Worked on one axis: posx 10 and sphereposx 2 put the centre at 12. A point at x 15, level on
    // the other axes, gives dx 3, d2 9 and distance 3. A radius of 3 holds it, since the border
    // counts, while 2.5 does not.
    const float dx = x - (o->posx + o->sphereposx);
    const float dy = y - (o->posy + o->sphereposy);
    const float dz = z - (o->posz + o->sphereposz);
    const float d2 = dx * dx + dy * dy + dz * dz;
    // Only a NaN differs from itself. On this path the distance is left unwritten.
    if (d2 != d2)
        return false;
    *distance = kq_driver_sqrt(d2);
    return o->sphere >= *distance;
}

bool insidespheres(kq_tscn3d *s, float x, float y, float z)
{
    // The distance is needed only to satisfy sphereholds; the first sphere that holds the point
    // settles the answer.
    float d = 0.0f;
    return forvolumes(s, [&](kq_tobj3d *o) { return sphereholds(o, x, y, z, &d); }) != 0;
}

} // namespace

// ---- lifecycle ----

kq_tworld3d *kq_world3d_new(const char *name)
{
    // The cleared block matters: it sets ref to 0, which stands for one holder, and leaves the
    // arrays, lists and user data empty.
    auto *w = static_cast<kq_tworld3d *>(kq_mem_clearallocdebug(sizeof(kq_tworld3d), source, __LINE__));
    if (w == nullptr)
        return nullptr;
    kq_str_copy(w->name, name != nullptr ? name : "");
    return w;
}

int kq_world3d_free(kq_tworld3d *world)
{
    if (world == nullptr)
        return 0;
    // The count holds the extra references, so destruction happens below zero. With ref at 1, the
    // first call returns 0 and keeps the world; the second reaches -1 and destroys it. A return of
    // 0 therefore does not mean that the world is gone.
    world->ref--;
    if (world->ref >= 0)
        return world->ref;
    // Sectors go before the materials. Freeing a scene consults the world's material list to learn
    // which bitmaps are borrowed, so the list must still be intact here.
    for (int i = 0; world->sector != nullptr && i < world->nbsector; i++)
        freesector(world, world->sector[i]);
    freearray(&world->nbsector, &world->sector, source, __LINE__);
    for (int i = 0; world->material != nullptr && i < world->nbmaterial; i++) {
        kq_tmaterial3d &m = world->material[i];
        // The scenes have already let go of the shared pictures, so each cell's bitmap is released
        // from the list alone.
        kq_bitmap_free(m.bitmap);
        m.bitmap = nullptr;
        releaseparent(m);
    }
    freearray(&world->nbmaterial, &world->material, source, __LINE__);
    kq_fastcol3d_free(world->fastcol3d);
    world->fastcol3d = nullptr;
    // Frees the list only. The skin scenes it names are not owned by the world.
    if (world->skinscn3d != nullptr)
        kq_xarray_freedebug(world->skinscn3d, source, __LINE__);
    world->skinscn3d = nullptr;
    kq_world3d_freeuserdata(world);
    releaseparent(*world);
    return kq_mem_deallocdebug(world, source, __LINE__);
}

void *kq_world3d_getparentclass(kq_tworld3d *world)
{
    return kq_parentclass_getparentclass(world);
}

void kq_world3d_setparentclass(kq_tworld3d *world, void *value, kq_tdeleteparentclass callback)
{
    kq_parentclass_setparentclass(world, value, callback);
}

kq_tworld3d *kq_world3d_addref(kq_tworld3d *world)
{
    return kq_parentclass_addref(world);
}

int kq_world3d_getref(kq_tworld3d *world)
{
    return kq_parentclass_getref(world);
}

char *kq_world3d_getname(kq_tworld3d *world)
{
    return world != nullptr ? world->name : nullptr;
}

void kq_world3d_setname(kq_tworld3d *world, const char *name)
{
    if (world != nullptr)
        kq_str_copy(world->name, name != nullptr ? name : "");
}

// Builds a world with one sector, whose scene holds a single hidden box reaching from -32767 to
// 32767 on each axis. Returns null if the scene or the world cannot be allocated.
kq_tworld3d *kq_world3d_createemptyworld3d()
{
    constexpr float s = 32767.0f;
    static const float corners[6][4][3] = {
        {{s, s, s}, {-s, s, s}, {-s, -s, s}, {s, -s, s}},     {{s, s, -s}, {s, -s, -s}, {-s, -s, -s}, {-s, s, -s}},
        {{s, s, s}, {s, s, -s}, {-s, s, -s}, {-s, s, s}},     {{s, -s, s}, {-s, -s, s}, {-s, -s, -s}, {s, -s, -s}},
        {{s, s, s}, {s, -s, s}, {s, -s, -s}, {s, s, -s}},     {{-s, s, s}, {-s, s, -s}, {-s, -s, -s}, {-s, -s, s}}};
    kq_tscn3d *scn3d = kq_scn3d_new();
    if (scn3d == nullptr)
        return nullptr;
    kq_scn3d_setname(scn3d, "sector_null");
    kq_scn3d_insertobj3d(scn3d, "sector_null", 0.0f, 0.0f, 0.0f);
    // The new scene held no objects, so this is 0 after a successful insertion and -1 if the
    // object could not be added. The check after the faces relies on that.
    const int index = scn3d->nbobj3d - 1;
    for (const auto &face : corners) {
        kq_tstream *stream = kq_scn3d_startinsertobj3dsimpleface(scn3d, 4);
        for (const auto &c : face)
            kq_scn3d_insertobj3dsimplepoint(scn3d, stream, c[0], c[1], c[2], 255, 0, 0, 0, 0.0f, 0.0f);
        kq_scn3d_insertobj3dsimpleface(scn3d, stream, index, 3, 1, 0, 0, 0, 0, 0, 2, 0);
    }
    if (index >= 0 && scn3d->obj3d != nullptr) {
        kq_tobj3d *obj3d = &scn3d->obj3d[index];
        kq_obj3d_weld(obj3d);
        kq_obj3d_facemap(obj3d, -1);
        kq_obj3d_hide(obj3d);
    }
    kq_scn3d_purgematerial3d(scn3d);
    kq_scn3d_check(scn3d);
    kq_scn3d_sortobj3d(scn3d);
    kq_tworld3d *world = kq_world3d_new("Emptyworld");
    if (world == nullptr) {
        // The scene has no owner until a sector adopts it, so it is released here.
        kq_scn3d_free(scn3d);
        return nullptr;
    }
    // A null result means the sector did not take the scene, which is then still ours to free. The
    // world is returned all the same, without a sector.
    if (kq_world3d_insertsector(world, scn3d) == nullptr)
        kq_scn3d_free(scn3d);
    return world;
}

// ---- user pointer and block ----

void kq_world3d_setuserptr(kq_tworld3d *world, void *pointer)
{
    // The world only stores this pointer and does not free it, unlike the user data block below.
    if (world != nullptr)
        world->userptr = pointer;
}

void *kq_world3d_getuserptr(kq_tworld3d *world)
{
    return world != nullptr ? world->userptr : nullptr;
}

// The world takes the block over and later releases it with kq_mem_deallocdebug, so it must come
// from the matching allocator. Passing the block already held only updates the size.
void kq_world3d_setuserdata(kq_tworld3d *world, int size, void *bytes)
{
    if (world == nullptr)
        return;
    // The block already held stays: freeing it first would keep it dangling.
    if (bytes != world->userdata)
        kq_world3d_freeuserdata(world);
    world->userdatasize = size;
    world->userdata = bytes;
}

void *kq_world3d_getuserdata(kq_tworld3d *world, int *size, void **bytes)
{
    // Both outputs are optional. A null world reports size 0 and a null block.
    void *block = world != nullptr ? world->userdata : nullptr;
    if (size != nullptr)
        *size = world != nullptr ? world->userdatasize : 0;
    if (bytes != nullptr)
        *bytes = block;
    return block;
}

void kq_world3d_freeuserdata(kq_tworld3d *world)
{
    if (world == nullptr)
        return;
    // A block of size 0 is still a tracked block: it goes too.
    if (world->userdata != nullptr)
        kq_mem_deallocdebug(world->userdata, source, __LINE__);
    world->userdatasize = 0;
    world->userdata = nullptr;
}

// ---- sectors ----

kq_tscn3d *kq_world3d_insertsector(kq_tworld3d *world, kq_tscn3d *scn3d)
{
    // On success the world owns the scene and will free it. A null result leaves ownership with
    // the caller: the world or scene was null, the scene is already a sector, or the array could
    // not grow. Sector pointers obtained earlier may be stale after a successful call.
    if (world == nullptr || scn3d == nullptr)
        return nullptr;
    // Two sectors owning one scene would free it twice.
    if (holdsscene(world, scn3d))
        return nullptr;
    // The cells move: the octrees' owners may not keep their addresses.
    for (int i = 0; world->sector != nullptr && i < world->nbsector; i++)
        releaseparent(world->sector[i].octree);
    auto *sector = static_cast<kq_tworld3dsector *>(
        kq_array_insertcellenddebug(&world->nbsector, asarray(&world->sector), sectorcellsize, source, __LINE__));
    if (sector == nullptr)
        return nullptr;
    sector->scn3d = scn3d;
    // The purge comes before sharing, so that only materials still left in the scene enter the
    // world's list.
    kq_scn3d_purgematerial3d(scn3d);
    kq_world3d_insertscn3d(world, scn3d);
    return scn3d;
}

// Answers 1 whenever there is nothing to link: an invalid index, a sector against itself, or an
// existing link. Links have a direction and only the portals of a are read. With a single link
// from 0 to 1, (0, 1) gives 1 and (1, 0) gives 0.
int kq_world3d_issectorlinked(kq_tworld3d *world, int a, int b)
{
    if (world == nullptr || !validsector(world, a) || !validsector(world, b) || a == b)
        return 1;
    const kq_tworld3dsector &s = world->sector[a];
    for (int j = 0; s.portal != nullptr && j < s.nbportal; j++)
        if (s.portal[j].target == b)
            return 1;
    return 0;
}

// Finds the sector holding a point, from the most exact test to the loosest: the hint's volumes,
// the other sectors' volumes, the hint's bounding spheres, then the nearest sphere of all. Returns
// -1 when nothing holds the point. The hint wins wherever volumes or spheres overlap, so a moving
// point tends to keep its sector.
int kq_world3d_testsector(kq_tworld3d *world, int hint, float x, float y, float z)
{
    if (world == nullptr)
        return -1;
    // Anything but a sector index is no hint.
    if (!validsector(world, hint))
        hint = -1;
    if (hint != -1 && insidevolumes(world->sector[hint].scn3d, x, y, z))
        return hint;
    // Runs from the last sector down, so where volumes overlap the highest index wins. The hint
    // has already failed this test and is skipped.
    for (int i = world->nbsector - 1; world->sector != nullptr && i >= 0; i--)
        if (i != hint && insidevolumes(world->sector[i].scn3d, x, y, z))
            return i;
    if (hint != -1 && insidespheres(world->sector[hint].scn3d, x, y, z))
        return hint;
    // Among the spheres that hold the point, the one with the closest centre wins. If sector 2
    // gives distance 5 and sector 0 gives 3, best goes from 2 to 0. On equal distances the sector
    // met first, with the higher index, stays.
    int best = -1;
    float nearest = 0.0f;
    for (int i = world->nbsector - 1; world->sector != nullptr && i >= 0; i--)
        forvolumes(world->sector[i].scn3d, [&](kq_tobj3d *o) {
            float d = 0.0f;
            if (sphereholds(o, x, y, z, &d) && (best == -1 || d < nearest)) {
                best = i;
                nearest = d;
            }
            // Returning false keeps the walk going, since a later root may be closer.
            return false;
        });
    return best;
}

kq_tworld3dsector *kq_world3d_getnamedsector(kq_tworld3d *world, const char *name)
{
    // Sectors carry no name of their own; the scene's name is compared. With duplicate names the
    // lowest index wins.
    for (int i = 0; world != nullptr && name != nullptr && world->sector != nullptr && i < world->nbsector; i++) {
        kq_tscn3d *s = world->sector[i].scn3d;
        if (s != nullptr && kq_str_cmpcase(kq_scn3d_getname(s), name) == 0)
            return &world->sector[i];
    }
    return nullptr;
}

int kq_world3d_getsectorindex(kq_tworld3d *world, const kq_tworld3dsector *sector)
{
    // Matches by address, so the pointer must be a current cell of this world. One kept from
    // before an insertion or deletion may give -1 or another sector's index.
    for (int i = 0; world != nullptr && world->sector != nullptr && i < world->nbsector; i++)
        if (&world->sector[i] == sector)
            return i;
    return -1;
}

void kq_world3d_setflagnosubsector(kq_tworld3d *world, int on)
{
    if (world == nullptr)
        return;
    // Only the value 1 sets the flag; any other number, 2 included, clears it.
    if (on == 1)
        world->flags |= kq_world3d_flagnosubsector;
    else
        world->flags &= ~kq_world3d_flagnosubsector;
}

int kq_world3d_getnbsector(kq_tworld3d *world)
{
    // Reports 0 for a null world or a missing array. kq_world3d_getindexedsector relies on this:
    // once its range check passes, the world and its array are known to exist.
    return world != nullptr && world->sector != nullptr ? world->nbsector : 0;
}

kq_tworld3dsector *kq_world3d_getindexedsector(kq_tworld3d *world, int index)
{
    if (index < 0 || index >= kq_world3d_getnbsector(world))
        return nullptr;
    return &world->sector[index];
}

kq_tscn3d *kq_world3d_getindexedsectorscn3d(kq_tworld3d *world, int index)
{
    // Null passes through both calls, so a bad index or a null world ends as a null scene.
    return kq_world3d_getsectorscn3d(kq_world3d_getindexedsector(world, index));
}

kq_tscn3d *kq_world3d_getsectorscn3d(kq_tworld3dsector *sector)
{
    return sector != nullptr ? sector->scn3d : nullptr;
}

// Rebuilds the geometry of each sector's scene with the given mode. The result is 0 in all cases
// and tells nothing about success.
int kq_world3d_generategeom(kq_tworld3d *world, int mode)
{
    for (int i = 0; i < kq_world3d_getnbsector(world); i++) {
        kq_tscn3d *scene = world->sector[i].scn3d;
        if (scene == nullptr)
            continue;
        kq_geom_free(kq_scn3d_getgeom(scene));
        // Cleared right after the free, so that kq_scn3d_checkgeom cannot reach the released
        // geometry through the scene.
        kq_scn3d_setgeom(scene, nullptr);
        kq_scn3d_checkgeom(scene);
        kq_scn3d_setgeom(scene, kq_geom_new(scene, mode));
    }
    return 0;
}

// ---- the shared material list ----

kq_tscn3d *kq_world3d_insertscn3d(kq_tworld3d *world, kq_tscn3d *scn3d)
{
    // Shares the scene's materials but does not record the scene in the world. Sectors are
    // recorded by kq_world3d_insertsector and skins by kq_world3d_installskin.
    if (world == nullptr)
        return nullptr;
    if (scn3d == nullptr)
        return nullptr;
    for (int j = 0; scn3d->material != nullptr && j < scn3d->nbmaterial; j++)
        if (isshared(scn3d->material[j]))
            sharematerial(world, scn3d->material[j]);
    return scn3d;
}

// Undoes the sharing and then frees the scene. Bitmaps held by the world are taken out of the
// scene's materials first; otherwise freeing the scene would also release pictures that other
// scenes still show. The world's material cells themselves stay until the world is freed.
int kq_world3d_deletescn3d(kq_tworld3d *world, kq_tscn3d *scn3d)
{
    if (world == nullptr || scn3d == nullptr)
        return 0;
    // The null check covers scenes without materials.
    for (int j = 0; scn3d->material != nullptr && j < scn3d->nbmaterial; j++)
        // A bitmap the scene gained after it was inserted is its own.
        if (!isreference(scn3d->material[j]) && holdsbitmap(world, scn3d->material[j].bitmap))
            scn3d->material[j].bitmap = nullptr;
    // A freed skin scene must not stay where the world propagates materials.
    for (int i = kq_xarray_getnbcell(world->skinscn3d) - 1; world->skinscn3d != nullptr && i >= 0; i--)
        if (kq_xarray_getcellvoid(world->skinscn3d, i, 0) == scn3d)
            kq_xarray_deletecelldebug(world->skinscn3d, i, source, __LINE__);
    return kq_scn3d_free(scn3d);
}

// ---- skins ----

void kq_world3d_installskin(kq_tworld3d *world, kq_tskin *skin, int level)
{
    kq_tscn3d *scn3d = kq_skin_getscn3d(skin, level);
    if (world == nullptr || scn3d == nullptr)
        return;
    // The scene is installed even if the list below cannot be allocated; it is then merely absent
    // from skinscn3d.
    kq_scn3d_install(scn3d);
    if (world->skinscn3d == nullptr)
        world->skinscn3d = kq_xarray_newarraydebug(static_cast<int>(sizeof(void *)), source, __LINE__);
    if (world->skinscn3d == nullptr)
        return;
    // Each call adds a cell at the front without looking for an existing entry. The scene pointer
    // is stored borrowed, not owned.
    void *cell = kq_xarray_insertcellfirstdebug(world->skinscn3d, source, __LINE__);
    if (cell != nullptr)
        kq_xarray_setcellvoid(world->skinscn3d, 0, 0, scn3d);
}

void kq_world3d_uninstallskin(kq_tworld3d *world, kq_tskin *skin, int level)
{
    kq_tscn3d *scn3d = kq_skin_getscn3d(skin, level);
    if (world == nullptr || scn3d == nullptr)
        return;
    // The scene's entry in skinscn3d stays. It is dropped by kq_world3d_deletescn3d, or with the
    // whole list by kq_world3d_uninstall.
    kq_scn3d_uninstall(scn3d);
    kq_scn3d_setflag(scn3d, 0);
}

// ---- installation ----

void kq_world3d_install(kq_tworld3d *world)
{
    if (world == nullptr)
        return;
    // A second install keeps the list the skins already joined.
    if (world->skinscn3d == nullptr)
        world->skinscn3d = kq_xarray_newarraydebug(static_cast<int>(sizeof(void *)), source, __LINE__);
    // Sector scenes are told not to load materials themselves. The world's two geometry flags are
    // passed on as the matching scene flags, each independent of the other.
    uint32_t flags = kq_scn3d_flagnoloadmat;
    if ((world->flags & kq_world3d_flagnostaticgeom) != 0)
        flags |= kq_scn3d_flagnoloadstaticgeom;
    if ((world->flags & kq_world3d_flagnodynamicgeom) != 0)
        flags |= kq_scn3d_flagnoloaddynamicgeom;
    for (int i = 0; world->sector != nullptr && i < world->nbsector; i++) {
        kq_tscn3d *scn3d = world->sector[i].scn3d;
        // The flags must be set before the install call, which is the step they are meant to
        // influence.
        kq_scn3d_setflag(scn3d, flags);
        if (scn3d != nullptr)
            kq_scn3d_install(scn3d);
    }
    world->flags |= kq_world3d_flaginstalled;
}

void kq_world3d_uninstall(kq_tworld3d *world)
{
    if (world == nullptr)
        return;
    // The counterpart of kq_world3d_install. Sectors, their scenes and the shared materials all
    // stay, so the world can be installed again.
    world->flags &= ~kq_world3d_flaginstalled;
    for (int i = 0; world->sector != nullptr && i < world->nbsector; i++) {
        kq_tscn3d *scn3d = world->sector[i].scn3d;
        if (scn3d == nullptr)
            continue;
        kq_scn3d_uninstall(scn3d);
        // Resets the whole flag word, so other flags set on the scene in the meantime are lost
        // too.
        kq_scn3d_setflag(scn3d, 0);
    }
    // Skins installed earlier are no longer listed after this; their scenes are neither
    // uninstalled nor freed here.
    if (world->skinscn3d != nullptr)
        kq_xarray_freedebug(world->skinscn3d, source, __LINE__);
    world->skinscn3d = nullptr;
}

int kq_world3d_isinstalled(kq_tworld3d *world)
{
    return world != nullptr && (world->flags & kq_world3d_flaginstalled) != 0 ? 1 : 0;
}

// ---- the sector graph ----

void kq_world3d_linksector(kq_tworld3dsector *sector, int target, int portalobj3d)
{
    // Adds a one-way link; a passage in both directions needs a second call on the other sector.
    // The sector does not know its world, so the target is checked only for being negative and the
    // caller must keep it below the sector count.
    if (sector == nullptr || target < 0)
        return;
    // The display reaches the portal object through the link.
    const kq_tscn3d *s = sector->scn3d;
    if (s == nullptr || s->obj3d == nullptr || portalobj3d < 0 || portalobj3d >= s->nbobj3d)
        return;
    // At most one link per target is kept. A second call with another portal object changes
    // nothing, so the old link must be removed first.
    for (int j = 0; sector->portal != nullptr && j < sector->nbportal; j++)
        if (sector->portal[j].target == target)
            return;
    auto *link = static_cast<kq_tworld3dportal *>(kq_array_insertcellenddebug(
        &sector->nbportal, asarray(&sector->portal), static_cast<int>(sizeof(kq_tworld3dportal)), source,
        __LINE__));
    if (link == nullptr)
        return;
    link->flags = 0;
    link->target = target;
    link->portalobj3d = portalobj3d;
}

void kq_world3d_unlinksector(kq_tworld3dsector *sector, int target)
{
    if (sector == nullptr)
        return;
    // One match is enough, because kq_world3d_linksector refuses duplicates. The return directly
    // after the deletion also avoids walking on through shifted cells.
    for (int j = 0; sector->portal != nullptr && j < sector->nbportal; j++)
        if (sector->portal[j].target == target) {
            kq_array_deletecelldebug(&sector->nbportal, asarray(&sector->portal),
                                     static_cast<int>(sizeof(kq_tworld3dportal)), j, source, __LINE__);
            return;
        }
}

// Removes the sector and its scene and returns the number of sectors left. A bad index changes
// nothing and returns the present count. Afterwards no sector has links any more, and sector
// pointers and indices taken earlier must be fetched again.
int kq_world3d_deletesector(kq_tworld3d *world, int index)
{
    if (world == nullptr)
        return 0;
    if (!validsector(world, index))
        return kq_world3d_getnbsector(world);
    // The targets after the index shift: every link is made again by the caller.
    for (int i = 0; i < world->nbsector; i++)
        freearray(&world->sector[i].nbportal, &world->sector[i].portal, source, __LINE__);
    // Runs while the cell is still in place, because removing the cell frees nothing the sector
    // owns.
    freesector(world, world->sector[index]);
    // The cells move: the octrees' owners may not keep their addresses.
    for (int i = 0; i < world->nbsector; i++)
        releaseparent(world->sector[i].octree);
    // The current sector is adjusted to the shift afterwards: when index 1 goes, a current sector
    // of 3 becomes 2, 0 stays 0, and 1 becomes -1 for none.
    kq_array_deletecelldebug(&world->nbsector, asarray(&world->sector), sectorcellsize, index, source, __LINE__);
    // The display reads the current sector's cell.
    if (world->currentsector == index)
        world->currentsector = -1;
    else if (world->currentsector > index)
        world->currentsector--;
    return kq_world3d_getnbsector(world);
}
