// Worlds: the operations on the shared material list.
#include <cstdint>

#include "kq_world3d.h"
#include "kq_world3d_local.h"

using namespace kq_world3dlocal;

namespace {

// Keeps a world's shared material list, whose cells are found by bitmap name, and passes changes
// on to the sector and skin scenes. An inserted material is merged into the cell of that name or
// into a new one, and then points at the cell's bitmap. That common pointer is what later calls
// match by when they copy animation settings and renderer handles into the scenes. Growing,
// sorting or purging the list disturbs its cells, so their owners are detached beforehand.
constexpr const char *source = "kq_world3dmaterial";

// Tells whether an address lies inside the array. It compares integers, because pointers into
// unrelated arrays have no specified order. The end is exclusive: with 3 cells, the address 3 *
// sizeof(kq_tmaterial3d) behind the start is outside.
bool incells(const kq_tmaterial3d *m, const kq_tmaterial3d *cells, int count)
{
    if (cells == nullptr || count <= 0)
        return false;
    const auto p = reinterpret_cast<uintptr_t>(m);
    const auto first = reinterpret_cast<uintptr_t>(cells);
    return p >= first && p < first + static_cast<uintptr_t>(count) * sizeof(kq_tmaterial3d);
}

// A cell of the world's list or of a sector scene is no separate record.
bool isworldcell(const kq_tworld3d *w, const kq_tmaterial3d *m)
{
    if (incells(m, w->material, w->nbmaterial))
        return true;
    for (int i = 0; w->sector != nullptr && i < w->nbsector; i++) {
        const kq_tscn3d *s = w->sector[i].scn3d;
        if (s != nullptr && incells(m, s->material, s->nbmaterial))
            return true;
    }
    return false;
}

// Takes over the cell's animation settings and its flags, except for kq_material3d_flagreference,
// which keeps the value it had in m: if only the cell has that bit set, m still lacks it
// afterwards.
void takeanimation(kq_tmaterial3d &m, const kq_tmaterial3d &cell)
{
    m.animationtype = cell.animationtype;
    m.flags = (cell.flags & ~kq_material3d_flagreference) | (m.flags & kq_material3d_flagreference);
    m.animationspeed = cell.animationspeed;
    m.sizex = cell.sizex;
    m.sizey = cell.sizey;
    m.nextframe = cell.nextframe;
}

// Every or only the first material of the scene showing the bitmap.
void propagatescene(kq_tscn3d *s, const kq_tmaterial3d &cell, bool first)
{
    // Bitmaps are compared by address, so a material with its own copy of a picture of the same
    // name is not reached.
    for (int j = 0; s != nullptr && s->material != nullptr && j < s->nbmaterial; j++)
        if (s->material[j].bitmap == cell.bitmap) {
            takeanimation(s->material[j], cell);
            if (first)
                return;
        }
}

// Sends cell i to each match in the sector scenes, but only to the first match in each skin scene.
// The index must be valid.
void propagate(kq_tworld3d *w, int i)
{
    const kq_tmaterial3d cell = w->material[i];
    // Without this exit a null bitmap would match the scene materials that have none.
    if (cell.bitmap == nullptr)
        return;
    for (int k = 0; w->sector != nullptr && k < w->nbsector; k++)
        propagatescene(w->sector[k].scn3d, cell, false);
    for (int k = 0; w->skinscn3d != nullptr && k < kq_xarray_getnbcell(w->skinscn3d); k++)
        propagatescene(static_cast<kq_tscn3d *>(kq_xarray_getcellvoid(w->skinscn3d, k, 0)), cell, true);
}

// An empty name stands in for a missing bitmap, so the sort callback needs no null test.
const char *bitmapname(const kq_tmaterial3d *m)
{
    return m->bitmap != nullptr ? m->bitmap->name : "";
}

// Tests neighbours with the sort's own callback, so both agree on the order and equal names count
// as sorted.
bool issorted(const kq_tworld3d *w)
{
    for (int i = 1; i < w->nbmaterial; i++)
        if (kq_world3d_sortmaterial3dcallback(&w->material[i - 1], &w->material[i], nullptr) != 0)
            return false;
    return true;
}

} // namespace

int kq_world3d_getnbmaterial3d(kq_tworld3d *world)
{
    return world != nullptr ? world->nbmaterial : 0;
}

kq_tmaterial3d *kq_world3d_getindexedmaterial3d(kq_tworld3d *world, int i)
{
    if (world == nullptr || world->material == nullptr || i < 0 || i >= world->nbmaterial)
        return nullptr;
    return &world->material[i];
}

// Compares addresses, not names: a copy of a cell gives -1.
int kq_world3d_getmaterial3dindex(kq_tworld3d *world, kq_tmaterial3d *material)
{
    if (world == nullptr || material == nullptr)
        return -1;
    for (int i = 0; world->material != nullptr && i < world->nbmaterial; i++)
        if (&world->material[i] == material)
            return i;
    return -1;
}

kq_tmaterial3d *kq_world3d_getnamedmaterial3d(kq_tworld3d *world, const char *name)
{
    // A negative index from the search becomes null through the range check of the indexed getter.
    return kq_world3d_getindexedmaterial3d(world, kq_world3d_getnamedmaterial3dindex(world, name));
}

int kq_world3d_getnamedmaterial3dindex(kq_tworld3d *world, const char *name)
{
    if (world == nullptr || name == nullptr)
        return -1;
    return findnamed(world, name);
}

// Returns the index of the cell holding the material, or 0 for an unusable material or a list that
// cannot grow. Unless it is a cell already, the caller's material is changed too: it ends up
// pointing at the cell's bitmap.
int kq_world3d_insertmaterial3d(kq_tworld3d *world, kq_tmaterial3d *material)
{
    if (world == nullptr || material == nullptr || !isshared(*material))
        return 0;
    // A cell of the list is the world's already, and would move as it grows.
    const int own = kq_world3d_getmaterial3dindex(world, material);
    if (own >= 0)
        return own;
    const int i = findnamed(world, material->bitmap->name);
    if (i >= 0) {
        kq_tmaterial3d &cell = world->material[i];
        kq_material3d_merge(&cell, material);
        // A material showing the world's picture already must not free it.
        if (material->bitmap != cell.bitmap)
            kq_bitmap_free(material->bitmap);
        // Has to precede propagate, which matches by address: a material that sits in one of the
        // world's scenes is then updated as well.
        material->bitmap = cell.bitmap;
        propagate(world, i);
        return i;
    }
    // Growing may move the cells, so their owners are detached first. The new cell goes to the
    // end; only kq_world3d_sortmaterial3d restores the order.
    detachmaterials(world);
    auto *cell = static_cast<kq_tmaterial3d *>(kq_array_insertcellenddebug(
        &world->nbmaterial, asarray(&world->material), materialcellsize, source, __LINE__));
    if (cell == nullptr)
        return 0;
    kq_material3d_merge(cell, material);
    kq_bitmap_free(material->bitmap);
    material->bitmap = cell->bitmap;
    return world->nbmaterial - 1;
}

// Unlike an insert, this adds no cell for an unknown name and leaves the material's own bitmap
// pointer alone.
void kq_world3d_updatematerial3d(kq_tworld3d *world, kq_tmaterial3d *material)
{
    if (world == nullptr || material == nullptr || !isshared(*material))
        return;
    const int i = findnamed(world, material->bitmap->name);
    if (i < 0)
        return;
    kq_material3d_merge(&world->material[i], material);
    propagate(world, i);
}

void kq_world3d_updatescn3d(kq_tworld3d *world, kq_tscn3d *scn3d)
{
    for (int j = 0; world != nullptr && scn3d != nullptr && scn3d->material != nullptr && j < scn3d->nbmaterial;
         j++)
        kq_world3d_updatematerial3d(world, &scn3d->material[j]);
}

void kq_world3d_deletematerial3d(kq_tworld3d *world, kq_tmaterial3d *material)
{
    if (world == nullptr || material == nullptr || material->bitmap == nullptr)
        return;
    // Cells are no records of their own: freeing one would free its array.
    if (isworldcell(world, material))
        return;
    // A bitmap the world does not hold goes with the record.
    if (holdsbitmap(world, material->bitmap))
        material->bitmap = nullptr;
    kq_material3d_free(material);
}

void kq_world3d_purgematerial3d(kq_tworld3d *world)
{
    if (world == nullptr)
        return;
    detachmaterials(world);
    // The bitmaps stay: the sector scenes hold them and share them again.
    freearray(&world->nbmaterial, &world->material, source, __LINE__);
    // The list is refilled from the sector scenes alone, so indices obtained before the purge no
    // longer hold.
    for (int i = 0; world->sector != nullptr && i < world->nbsector; i++)
        kq_world3d_insertscn3d(world, world->sector[i].scn3d);
}

// Does nothing when kq_world3d_flagnomaterialsort is set. After a real sort, indices and cell
// pointers obtained earlier may refer to other materials.
void kq_world3d_sortmaterial3d(kq_tworld3d *world)
{
    if (world == nullptr || world->material == nullptr || (world->flags & kq_world3d_flagnomaterialsort) != 0)
        return;
    // Only cells that move lose their owners.
    if (issorted(world))
        return;
    detachmaterials(world);
    kq_tmaterial3d scratch{};
    kq_array_sort(world->nbmaterial, world->material, materialcellsize, kq_world3d_sortmaterial3dcallback, &scratch,
                  nullptr);
}

// Gives 1 when a belongs behind b and 0 otherwise, equal names included. It must not return a
// negative value for the right order, as issorted takes anything but 0 as out of order.
int kq_world3d_sortmaterial3dcallback(const void *a, const void *b, void *)
{
    const auto *ma = static_cast<const kq_tmaterial3d *>(a);
    const auto *mb = static_cast<const kq_tmaterial3d *>(b);
    return kq_str_cmpcase(bitmapname(ma), bitmapname(mb)) > 0 ? 1 : 0;
}

namespace {

// The renderer's handles of the world cell showing the same bitmap.
void sharehandles(const kq_tworld3d *w, kq_tscn3d *s)
{
    for (int j = 0; s != nullptr && s->material != nullptr && j < s->nbmaterial; j++) {
        kq_tmaterial3d &m = s->material[j];
        // The first cell with the same bitmap address wins; a material without a match keeps the
        // handles it has.
        for (int i = 0; m.bitmap != nullptr && i < w->nbmaterial; i++)
            if (w->material[i].bitmap == m.bitmap) {
                m.handle3dindex = w->material[i].handle3dindex;
                m.handle3d = w->material[i].handle3d;
                // Only the kq_material3d_flagcardhandle bit follows the cell, whether set or
                // cleared; the material's other flags stay.
                m.flags = (m.flags & ~kq_material3d_flagcardhandle) |
                          (w->material[i].flags & kq_material3d_flagcardhandle);
                break;
            }
    }
}

void shareall(const kq_tworld3d *world)
{
    for (int k = 0; world->sector != nullptr && k < world->nbsector; k++)
        sharehandles(world, world->sector[k].scn3d);
    for (int k = 0; world->skinscn3d != nullptr && k < kq_xarray_getnbcell(world->skinscn3d); k++)
        sharehandles(world, static_cast<kq_tscn3d *>(kq_xarray_getcellvoid(world->skinscn3d, k, 0)));
}

} // namespace

// The sort comes first because it moves cells, and the sharing last because the scenes copy the
// handles that loading leaves in the cells.
void kq_world3d_installmaterial3d(kq_tworld3d *world)
{
    if (world == nullptr)
        return;
    kq_world3d_sortmaterial3d(world);
    kq_material3d_render3dloadmaterial(world->nbmaterial, world->material);
    shareall(world);
    world->flags |= kq_world3d_flagmaterialinstalled;
}

void kq_world3d_checkmaterial3d(kq_tworld3d *world)
{
    if (world == nullptr || (world->flags & kq_world3d_flagmaterialinstalled) == 0 ||
        kq_material3d_render3dcheckmaterial(world->nbmaterial, world->material) == 0)
        return;
    // The scenes hold copies of the handles, so they are refreshed whenever the renderer's check
    // gives anything but 0.
    shareall(world);
}

void kq_world3d_uninstallmaterial3d(kq_tworld3d *world)
{
    if (world == nullptr)
        return;
    // With the flag cleared, kq_world3d_checkmaterial3d does nothing until the next install.
    world->flags &= ~kq_world3d_flagmaterialinstalled;
    kq_material3d_render3dunloadmaterial(world->nbmaterial, world->material);
}

int kq_world3d_ismaterial3dinstalled(kq_tworld3d *world)
{
    return world != nullptr && (world->flags & kq_world3d_flagmaterialinstalled) != 0 ? 1 : 0;
}
