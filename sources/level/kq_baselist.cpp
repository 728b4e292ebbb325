// Levels: the object lists (models, actors, lights, paths, pathfinding
// graphs, trigger boxes and base bitmaps).
#include <cstdint>

#include "kq_actor.h"
#include "kq_array.h"
#include "kq_base.h"
#include "kq_base_local.h"
#include "kq_bitmap.h"
#include "kq_camera.h"
#include "kq_driver.h"
#include "kq_eventbox.h"
#include "kq_light.h"
#include "kq_model.h"
#include "kq_path.h"
#include "kq_pathfind.h"
#include "kq_str.h"
#include "kq_world3d.h"
#include "kq_xarray.h"

using namespace kq_baselocal;

namespace {

// Frees every record from index 0 on, then the array.
template <typename T, typename F> void freeall(kq_tbase *level, int32_t *count, T ***cells, F &&free)
{
    reportinstalled(level, __LINE__);
    // The array pointer is tested before each read, so a list that was never allocated passes
    // straight through.
    for (int i = 0; *cells != nullptr && i < *count; i++)
        free((*cells)[i]);
    kq_array_freedebug(count, asarray(cells), source, __LINE__);
}

} // namespace

void kq_base_freelight(kq_tbase *level)
{
    if (level != nullptr)
        freeall(level, &level->nblight, &level->light, kq_light_free);
}

void kq_base_freepath(kq_tbase *level)
{
    if (level != nullptr)
        freeall(level, &level->nbpath, &level->path, kq_path_free);
}

void kq_base_freepathfind(kq_tbase *level)
{
    if (level != nullptr)
        freeall(level, &level->nbpathfind, &level->pathfind, kq_pathfind_free);
}

void kq_base_freebitmap(kq_tbase *level)
{
    // These records are materials that kq_base_insertbitmap registered with the world, so they are
    // removed through the world instead of being freed directly.
    if (level != nullptr)
        freeall(level, &level->nbbitmap, &level->bitmap,
                [&](kq_tmaterial3d *m) { kq_world3d_deletematerial3d(level->world, m); });
}

void kq_base_freeeventbox(kq_tbase *level)
{
    if (level == nullptr)
        return;
    reportinstalled(level, __LINE__);
    for (int i = 0; i < kq_xarray_getnbcell(level->eventbox); i++) {
        auto *box = static_cast<kq_teventbox *>(kq_xarray_getcellvoid(level->eventbox, i, 0));
        // The camera has to drop the box while the pointer is still valid; freeing first would
        // leave it free to refer to released memory.
        kq_camera_forgeteventbox(box);
        kq_eventbox_free(box);
    }
    if (level->eventbox != nullptr)
        kq_xarray_freedebug(level->eventbox, source, __LINE__);
    // kq_base_inserteventbox creates a new array only when it finds null here, so the level can be
    // filled again after this.
    level->eventbox = nullptr;
}

namespace {

// An index outside the list does nothing.
template <typename T, typename F> void deleteone(kq_tbase *level, int32_t *count, T ***cells, int index, F &&free)
{
    // Frees the record first and then closes the gap, so the records behind it move down by one. A
    // loop that deletes while walking forward must stay on the same index.
    if (level == nullptr || !valid(*count, *cells, index))
        return;
    reportinstalled(level, __LINE__);
    free((*cells)[index]);
    kq_array_deletecelldebug(count, asarray(cells), sizeof(T *), index, source, __LINE__);
}

// The first entry whose name equals in any case.
template <typename T, typename N> T *named(int count, T **cells, const char *name, N &&getname)
{
    // A null name or a null array gives null, and empty cells are skipped. When names repeat, the
    // lowest index wins.
    for (int i = 0; cells != nullptr && name != nullptr && i < count; i++)
        if (cells[i] != nullptr && kq_str_cmpcase(getname(cells[i]), name) == 0)
            return cells[i];
    return nullptr;
}

template <typename T> char *nameof(T *record)
{
    return record->name;
}

kq_tbitmap *pictureof(kq_tmaterial3d *material)
{
    return kq_material3d_getbitmap(material);
}

// Never returns null, so the comparisons that use it get a real string even for a bitmap without a
// name.
const char *picturename(kq_tmaterial3d *material)
{
    const char *name = kq_bitmap_getname(pictureof(material));
    return name != nullptr ? name : "";
}

// Float to int towards zero, without the undefined conversions of NaN and
// values outside the int range.
int truncate(float value)
{
    // Only NaN differs from itself, so this catches it and turns it into 0.
    if (!(value == value))
        return 0;
    // INT32_MAX has no exact float; 2147483648 does and is the first value that no longer fits,
    // hence the test with equality included. Ordinary values lose their fraction: 3.9 gives 3 and
    // -3.9 gives -3.
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int>(value);
}

float volume(float r)
{
    // The volume of a sphere, used as the weight when two lights merge. It grows with the cube of
    // the radius, so radius 20 weighs eight times as much as radius 10.
    return 3.14159f * r * r * r * 4 / 3;
}

float firstdistance(const kq_tlight *a, const kq_tlight *b)
{
    // Measured between the first positions, not the current ones, so a light that has moved since
    // does not change the pairing.
    float dx = a->firstposx - b->firstposx;
    float dy = a->firstposy - b->firstposy;
    float dz = a->firstposz - b->firstposz;
    return kq_driver_sqrt(dx * dx + dy * dy + dz * dz);
}

// Starting value for both searches below. A light with this radius or more is never picked as the
// smallest, and a partner this far away or farther is never found.
constexpr float optimizestart = 327680.0f;

// The whole flags word must be equal, so a disabled light pairs only with another disabled one.
bool hasflagspartner(kq_tbase *level, int index)
{
    for (int j = 0; j < level->nblight; j++)
        if (j != index && level->light[j]->flags == level->light[index]->flags)
            return true;
    return false;
}

// The smallest light with a partner of its flags word; -1 when none.
int smallestcandidate(kq_tbase *level)
{
    float best = optimizestart;
    int found = -1;
    // The strict comparison keeps the lower index when radii are equal. The partner search runs
    // only for lights smaller than the best so far, which spares many inner scans.
    for (int i = 0; i < level->nblight; i++)
        if (level->light[i]->radius < best && hasflagspartner(level, i)) {
            best = level->light[i]->radius;
            found = i;
        }
    return found;
}

// The light of the same flags word nearest by first position; -1 when none.
int nearestpartner(kq_tbase *level, int index)
{
    const kq_tlight *d = level->light[index];
    float best = optimizestart;
    int found = -1;
    for (int j = 0; j < level->nblight; j++) {
        // Skips the light itself and those with other flags; among equal distances the lower index
        // stays.
        if (j == index || level->light[j]->flags != d->flags)
            continue;
        float distance = firstdistance(d, level->light[j]);
        if (distance < best) {
            best = distance;
            found = j;
        }
    }
    return found;
}

// A mean weighted by volume. For radii 10 and 20 the weights are 1 to 8, so 200 and 100 give 1000
// / 9, which is cut to 111. The larger light therefore dominates the colour. The volumes must not
// both be zero, which kq_base_optimizelight ensures by dropping lights without a positive radius
// first.
int mergecolor(int dvalue, float dvolume, int pvalue, float pvolume)
{
    int value = truncate((static_cast<float>(dvalue) * dvolume + static_cast<float>(pvalue) * pvolume) /
                         (dvolume + pvolume));
    return value > 255 ? 255 : value;
}

} // namespace

// ---- models ----

int kq_base_insertmodel(kq_tbase *level, const char *name)
{
    if (level == nullptr)
        return -1;
    reportinstalled(level, __LINE__);
    kq_tmodel *model = kq_model_new();
    if (model == nullptr)
        return -1;
    kq_model_setname(model, name);
    int index = append(&level->nbmodel, &level->model, model);
    // A model that could not be listed has no owner, so it is freed here before the negative index
    // is returned.
    if (index < 0)
        kq_model_free(model, level->world);
    return index;
}

void kq_base_deletemodel(kq_tbase *level, int index)
{
    if (level == nullptr || !valid(level->nbmodel, level->model, index))
        return;
    reportinstalled(level, __LINE__);
    // The model records stay where they are, so the cached pointers hold.
    for (int i = 0; level->actor != nullptr && i < level->nbactor;) {
        kq_tactor *actor = level->actor[i];
        // The delete moves the next actor into slot i, so the loop goes round without advancing;
        // stepping on would skip that actor.
        if (actor->modelindex == index) {
            kq_base_deleteactor(level, i);
            continue;
        }
        // Models behind the deleted one move down a slot, so the indices that refer to them must
        // follow. After deleting model 2, an actor with modelindex 5 gets 4, while its model
        // pointer still fits.
        if (actor->modelindex > index)
            actor->modelindex--;
        i++;
    }
    // Freed only after the loop has removed the actors that use it.
    kq_model_free(level->model[index], level->world);
    kq_array_deletecelldebug(&level->nbmodel, asarray(&level->model), sizeof(kq_tmodel *), index, source, __LINE__);
}

kq_tmodel *kq_base_getnamedmodel(kq_tbase *level, const char *name)
{
    return level != nullptr ? named(level->nbmodel, level->model, name, nameof<kq_tmodel>) : nullptr;
}

// ---- actors ----

int kq_base_insertactor(kq_tbase *level, const char *name, int modelindex, float x, float y, float z, int angx,
                        int angy, int angz)
{
    // An actor cannot exist without a listed model, so a bad model index fails before anything is
    // allocated.
    if (level == nullptr || !valid(level->nbmodel, level->model, modelindex))
        return -1;
    reportinstalled(level, __LINE__);
    kq_tactor *actor = kq_actor_new();
    if (actor == nullptr)
        return -1;
    kq_actor_setname(actor, name);
    // The actor keeps both the index and the pointer. They must name the same model, which
    // kq_base_deletemodel maintains when the list shifts.
    actor->modelindex = modelindex;
    actor->model = level->model[modelindex];
    // Only the starting position and angles are stored here; pos and ang are not set by this
    // function.
    actor->firstpos[0] = x;
    actor->firstpos[1] = y;
    actor->firstpos[2] = z;
    actor->firstang[0] = angx;
    actor->firstang[1] = angy;
    actor->firstang[2] = angz;
    int index = append(&level->nbactor, &level->actor, actor);
    if (index < 0)
        kq_actor_free(actor);
    return index;
}

int kq_base_copyactor(kq_tbase *level, int index)
{
    if (level == nullptr || !valid(level->nbactor, level->actor, index))
        return -1;
    reportinstalled(level, __LINE__);
    kq_tactor *actor = copyactor(level->actor[index]);
    if (actor == nullptr)
        return -1;
    int copy = append(&level->nbactor, &level->actor, actor);
    // As with a new actor, a copy that did not get into the list is released at once.
    if (copy < 0)
        kq_actor_free(actor);
    return copy;
}

void kq_base_deleteactor(kq_tbase *level, int index)
{
    if (level != nullptr)
        deleteone(level, &level->nbactor, &level->actor, index, kq_actor_free);
}

kq_tactor *kq_base_getnamedactor(kq_tbase *level, const char *name)
{
    return level != nullptr ? named(level->nbactor, level->actor, name, nameof<kq_tactor>) : nullptr;
}

// ---- lights ----

int kq_base_insertlight(kq_tbase *level, const char *name)
{
    if (level == nullptr)
        return -1;
    reportinstalled(level, __LINE__);
    kq_tlight *light = kq_light_new();
    if (light == nullptr)
        return -1;
    kq_light_setname(light, name);
    int index = append(&level->nblight, &level->light, light);
    if (index < 0)
        kq_light_free(light);
    return index;
}

// Returns the copied record itself, or null for a bad index, whereas kq_base_copyactor returns an
// index.
kq_tlight *kq_base_copylight(kq_tbase *level, int index)
{
    if (level == nullptr || !valid(level->nblight, level->light, index))
        return nullptr;
    reportinstalled(level, __LINE__);
    return appendcopy(&level->nblight, &level->light, kq_light_copy(level->light[index]), kq_light_free);
}

void kq_base_deletelight(kq_tbase *level, int index)
{
    if (level != nullptr)
        deleteone(level, &level->nblight, &level->light, index, kq_light_free);
}

kq_tlight *kq_base_getnamedlight(kq_tbase *level, const char *name)
{
    return level != nullptr ? named(level->nblight, level->light, name, nameof<kq_tlight>) : nullptr;
}

// The factor is not checked. Zero or a negative factor leaves lights that kq_base_optimizelight
// later drops.
void kq_base_scalelight(kq_tbase *level, float factor)
{
    if (level == nullptr)
        return;
    reportinstalled(level, __LINE__);
    for (int i = 0; level->light != nullptr && i < level->nblight; i++)
        level->light[i]->radius *= factor;
}

// Brings the list down towards keep lights in two stages: lights without effect are dropped, then
// the smallest light is merged again and again into its nearest partner. A negative keep does
// nothing and zero empties the list.
void kq_base_optimizelight(kq_tbase *level, int keep, float divisor)
{
    if (level == nullptr || keep < 0)
        return;
    reportinstalled(level, __LINE__);
    if (keep == 0) {
        kq_base_freelight(level);
        return;
    }
    // Written as a negation so that NaN also ends up at 1. Together with the next test it holds
    // the divisor between 1 and 8.
    if (!(divisor >= 1.0f))
        divisor = 1.0f;
    if (divisor > 8.0f)
        divisor = 8.0f;
    // Lights with no radius or a black colour go first, so they neither count against keep nor
    // weaken a merge. The index advances only when nothing was deleted.
    for (int i = 0; level->light != nullptr && i < level->nblight;) {
        const kq_tlight *light = level->light[i];
        if (light->radius <= 0.0f || (light->red == 0 && light->green == 0 && light->blue == 0))
            kq_base_deletelight(level, i);
        else
            i++;
    }
    // Each pass turns two lights into one, so the count falls by one and the loop ends. It can
    // stop above keep: when no two remaining lights share a flags word, no merge is possible.
    while (level->light != nullptr && keep < level->nblight) {
        int d = smallestcandidate(level);
        if (d < 0)
            return;
        int p = nearestpartner(level, d);
        if (p < 0)
            return;
        const kq_tlight *small = level->light[d];
        kq_tlight *partner = level->light[p];
        // Both volumes are taken before the partner's radius changes, so the three colour channels
        // use the same weights.
        float vd = volume(small->radius);
        float vp = volume(partner->radius);
        partner->red = mergecolor(small->red, vd, partner->red, vp);
        partner->green = mergecolor(small->green, vd, partner->green, vp);
        partner->blue = mergecolor(small->blue, vd, partner->blue, vp);
        // The partner keeps its position and grows by a share of the small light's radius: 20 and
        // 10 with divisor 2 give 25. A larger divisor means less growth.
        partner->radius = partner->radius + small->radius / divisor;
        // Comes last, because the small light's values are read above and the delete both frees it
        // and shifts the indices behind it.
        kq_base_deletelight(level, d);
    }
}

// Adds a light to the list that the drawing steps walk. With a template the record is copied whole
// and the remaining arguments are ignored; without one the arguments fill the cell.
void kq_base_launchimmediatelight(kq_tbase *level, kq_tlight *light, int sector, float x, float y, float z, int red,
                                  int green, int blue, float radius, uint32_t flags)
{
    if (level == nullptr || level->immediatelight == nullptr)
        return;
    // Inserted at the front, so the newest light is visited first.
    auto *cell = static_cast<kq_tlight *>(kq_xarray_insertcellfirstdebug(level->immediatelight, source, __LINE__));
    if (cell == nullptr)
        return;
    if (light != nullptr) {
        // The sheet stays the template's: the pass only reads it.
        *cell = *light;
        // The parent link, its callback and the reference count belong to the template, so the
        // copy starts without them.
        cell->parentvalue = nullptr;
        cell->parentcallback = nullptr;
        cell->ref = 0;
        return;
    }
    cell->currentsector = sector;
    cell->posx = x;
    cell->posy = y;
    cell->posz = z;
    cell->red = red;
    cell->green = green;
    cell->blue = blue;
    cell->radius = radius;
    cell->flags = flags;
}

// ---- paths ----

int kq_base_insertpath(kq_tbase *level, kq_tpath *path)
{
    if (level == nullptr || path == nullptr)
        return -1;
    reportinstalled(level, __LINE__);
    for (int i = 0; level->path != nullptr && i < level->nbpath; i++) {
        // Paths are unique by name in any case. A path with a known name takes over the old one's
        // cell, so the other paths keep their indices.
        if (kq_str_cmpcase(kq_path_getname(level->path[i]), kq_path_getname(path)) != 0)
            continue;
        // The record already listed must not be freed under its own cell.
        if (level->path[i] != path) {
            kq_path_free(level->path[i]);
            level->path[i] = path;
        }
        return level->nbpath - 1;
    }
    return append(&level->nbpath, &level->path, path);
}

kq_tpath *kq_base_copypath(kq_tbase *level, int index)
{
    if (level == nullptr || !valid(level->nbpath, level->path, index))
        return nullptr;
    reportinstalled(level, __LINE__);
    return appendcopy(&level->nbpath, &level->path, kq_path_copy(level->path[index]), kq_path_free);
}

void kq_base_deletepath(kq_tbase *level, int index)
{
    if (level != nullptr)
        deleteone(level, &level->nbpath, &level->path, index, kq_path_free);
}

kq_tpath *kq_base_getnamedpath(kq_tbase *level, const char *name)
{
    return level != nullptr ? named(level->nbpath, level->path, name, kq_path_getname) : nullptr;
}

// ---- pathfinding graphs ----

int kq_base_insertpathfind(kq_tbase *level, kq_tpathfind *pathfind)
{
    // Unlike paths, graphs are not compared by name. Two may share one, and the lookup by name
    // then returns the first.
    if (level == nullptr || pathfind == nullptr)
        return -1;
    reportinstalled(level, __LINE__);
    return append(&level->nbpathfind, &level->pathfind, pathfind);
}

void kq_base_deletepathfind(kq_tbase *level, int index)
{
    if (level != nullptr)
        deleteone(level, &level->nbpathfind, &level->pathfind, index, kq_pathfind_free);
}

kq_tpathfind *kq_base_getnamedpathfind(kq_tbase *level, const char *name)
{
    return level != nullptr ? named(level->nbpathfind, level->pathfind, name, kq_pathfind_getname) : nullptr;
}

// ---- trigger boxes ----

int kq_base_inserteventbox(kq_tbase *level, kq_teventbox *box)
{
    if (level == nullptr || box == nullptr)
        return -1;
    reportinstalled(level, __LINE__);
    // The array is created on the first insertion, so a level without boxes holds null here.
    if (level->eventbox == nullptr)
        level->eventbox = kq_xarray_newarraydebug(sizeof(kq_teventbox *), source, __LINE__);
    auto *cell = static_cast<kq_teventbox **>(kq_xarray_insertcellenddebug(level->eventbox, source, __LINE__));
    // The box has not been stored at this point, so after -1 it is still the caller's to release.
    if (cell == nullptr)
        return -1;
    *cell = box;
    // The cell was added at the end, so the last index is the new box's.
    return kq_xarray_getnbcell(level->eventbox) - 1;
}

void kq_base_deleteeventbox(kq_tbase *level, int index)
{
    // A null level or an index without a box comes back as null from the lookup and ends the call
    // before anything is touched.
    kq_teventbox *box = kq_base_getindexedeventbox(level, index);
    if (box == nullptr)
        return;
    reportinstalled(level, __LINE__);
    // The order matters: the camera lets go of the box, then its memory is freed, and then its
    // cell leaves the array.
    kq_camera_forgeteventbox(box);
    kq_eventbox_free(box);
    kq_xarray_deletecelldebug(level->eventbox, index, source, __LINE__);
}

kq_teventbox *kq_base_getnamedeventbox(kq_tbase *level, const char *name)
{
    for (int i = 0; name != nullptr && i < kq_base_getnbeventbox(level); i++) {
        kq_teventbox *box = kq_base_getindexedeventbox(level, i);
        if (box != nullptr && kq_str_cmpcase(box->name, name) == 0)
            return box;
    }
    return nullptr;
}

kq_teventbox *kq_base_getindexedeventbox(kq_tbase *level, int index)
{
    // The cells hold pointers, so this yields the pointer stored at offset 0 of the cell, not the
    // address of the cell.
    return level != nullptr ? static_cast<kq_teventbox *>(kq_xarray_getcellvoid(level->eventbox, index, 0))
                            : nullptr;
}

int kq_base_geteventboxindex(kq_tbase *level, kq_teventbox *box)
{
    // Compares addresses, not names, so a different box with an equal name is not a match.
    for (int i = 0; box != nullptr && i < kq_base_getnbeventbox(level); i++)
        if (kq_base_getindexedeventbox(level, i) == box)
            return i;
    return -1;
}

int kq_base_getnbeventbox(kq_tbase *level)
{
    return level != nullptr ? kq_xarray_getnbcell(level->eventbox) : 0;
}

// ---- base bitmaps ----

int kq_base_insertbitmap(kq_tbase *level, kq_tbitmap *bitmap)
{
    // The list holds materials, each carrying one bitmap. A known name gets the new bitmap in its
    // existing material; an unknown one gets a new material at the end.
    if (level == nullptr || bitmap == nullptr)
        return -1;
    reportinstalled(level, __LINE__);
    const char *name = kq_bitmap_getname(bitmap);
    for (int i = 0; level->bitmap != nullptr && i < level->nbbitmap; i++) {
        kq_tmaterial3d *material = level->bitmap[i];
        if (kq_str_cmpcase(picturename(material), name != nullptr ? name : "") != 0)
            continue;
        // Only the bitmap is swapped, so the index and the material pointer stay valid for whoever
        // already holds them.
        kq_material3d_setbitmap(material, bitmap);
        kq_material3d_setmipmap(material, 0);
        kq_world3d_insertmaterial3d(level->world, material);
        return i;
    }
    kq_tmaterial3d *material = kq_material3d_new();
    if (material == nullptr)
        return -1;
    // Listed before the bitmap is attached, so a failure here releases just the bare material and
    // the bitmap stays with the caller.
    int index = append(&level->nbbitmap, &level->bitmap, material);
    if (index < 0) {
        kq_material3d_free(material);
        return -1;
    }
    kq_material3d_setbitmap(material, bitmap);
    kq_material3d_setmipmap(material, 0);
    // The material is handed to the world only once its bitmap and mipmap setting are in place.
    kq_world3d_insertmaterial3d(level->world, material);
    return index;
}

void kq_base_deletebitmap(kq_tbase *level, int index)
{
    // Shares the removal through the world with kq_base_freebitmap; the bitmaps behind the deleted
    // one move down an index.
    if (level != nullptr)
        deleteone(level, &level->nbbitmap, &level->bitmap, index,
                  [&](kq_tmaterial3d *m) { kq_world3d_deletematerial3d(level->world, m); });
}

kq_tbitmap *kq_base_getnamedbitmap(kq_tbase *level, const char *name)
{
    return pictureof(kq_base_getnamedbitmapmaterial3d(level, name));
}

kq_tmaterial3d *kq_base_getnamedbitmapmaterial3d(kq_tbase *level, const char *name)
{
    // Compares the name of the bitmap inside each material, so swapping the bitmap also changes
    // the name an entry is found under.
    return level != nullptr ? named(level->nbbitmap, level->bitmap, name, picturename) : nullptr;
}

int kq_base_getbitmapindex(kq_tbase *level, kq_tbitmap *bitmap)
{
    // Looks for this very bitmap by address. A second bitmap with the same name gives -1 unless it
    // is the one a material now carries.
    for (int i = 0; level != nullptr && bitmap != nullptr && level->bitmap != nullptr && i < level->nbbitmap; i++)
        if (pictureof(level->bitmap[i]) == bitmap)
            return i;
    return -1;
}

kq_tbitmap *kq_base_getindexedbitmap(kq_tbase *level, int index)
{
    // Goes through the material lookup, because the level's list stores materials and not the
    // bitmaps themselves.
    return pictureof(kq_base_getindexedbitmapmaterial3d(level, index));
}
