// Models: flags, the collision cylinder fit, the skin, its welds and clips,
// and the named groups of clips.
#include "kq_model.h"

#include <cmath>
#include <cstdint>

#include "kq_array.h"
#include "kq_base.h"
#include "kq_bitmap.h"
#include "kq_field.h"
#include "kq_mem.h"
#include "kq_model_local.h"
#include "kq_scn3d.h"
#include "kq_skin.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_winbox.h"

using kq_modellocal::freegroups;
using kq_modellocal::source;

namespace {

// Added to both the size and the radius, so even a scene with no extent at all gets a cylinder of
// 0.5 by 0.5.
constexpr float kq_model_cylindermargin = 0.5f;
// Above this share of the depth below the origin the cylinder is mirrored.
constexpr float kq_model_mirrorshare = 0.25f;

// The kq_array helpers take the address of an untyped pointer, since they may replace the block
// when it grows or shrinks. The element size is passed separately and must match T.
template <typename T> void **cells(T **p)
{
    return reinterpret_cast<void **>(p);
}

void warn(const char *text)
{
    kq_winbox_printcolorconsol(text, kq_bitmap_pixelconvert24to16(255, 0, 0));
}

// Null reads as a cleared bit, so the public getters need no check of their own. Any set bit is
// reduced to exactly 1.
int getflag(kq_tmodel *model, uint32_t bit)
{
    return model != nullptr && (model->flags & bit) != 0 ? 1 : 0;
}

// Touches the one bit and keeps the others, so the flags can be set in any order. Null is ignored.
void setflag(kq_tmodel *model, uint32_t bit, int on)
{
    if (model == nullptr)
        return;
    if (on != 0)
        model->flags |= bit;
    else
        model->flags &= ~bit;
}

kq_tworld3d *worldof(kq_tbase *level)
{
    return kq_base_getworld3d(level);
}

// The model must not be null. A missing skin counts as 0 clips, which makes every index invalid
// for insertgroupanim and lets checkgroupanim empty the table.
int clipcount(kq_tmodel *model)
{
    return model->skin != nullptr ? kq_skin_getnbanim(model->skin) : 0;
}

// The index must be inside the table. The group's own array goes first, because its only pointer
// lives in the cell that is removed next. Afterwards references into the table are stale and the
// next group has this index, so a caller that goes on looping must not advance.
void deletegroup(kq_tmodel *model, int index)
{
    kq_tmodelgroupanim &g = model->groupanim[index];
    kq_array_freedebug(&g.nbanim, cells(&g.anim), source, __LINE__);
    kq_array_deletecelldebug(&model->nbgroupanim, cells(&model->groupanim), sizeof(kq_tmodelgroupanim), index,
                             source, __LINE__);
}

// Later entries move down one place, so a loop that deletes must look at the same index again. An
// emptied group stays in the table until the caller removes it.
void deleteentry(kq_tmodelgroupanim &g, int index)
{
    kq_array_deletecelldebug(&g.nbanim, cells(&g.anim), sizeof(int32_t), index, source, __LINE__);
}

// The welds' pass over every object of the three levels of detail.
template <typename F> void eachobject(kq_tskin *skin, F visit)
{
    // A level without a scene is skipped and the later levels are still visited. The object count
    // is asked for again on each turn.
    for (int level = 0; level < kq_skin_nblod; level++) {
        kq_tscn3d *scene = kq_skin_getscn3d(skin, level);
        for (int i = 0; scene != nullptr && i < kq_scn3d_getnbobj3d(scene); i++)
            visit(level, i);
    }
}

// Warnings, the old skin gone, a new skin fitted to the scene; null when the
// call ends with the scene freed or untouched.
kq_tskin *beginskin(kq_tbase *level, kq_tmodel *model, kq_tscn3d *scene, const char *notoptimized,
                    const char *notwelded)
{
    if (scene == nullptr)
        return nullptr;
    // The scene was handed over by the caller, so it is freed here when there is nothing to attach
    // it to.
    if (level == nullptr || model == nullptr) {
        kq_scn3d_free(scene);
        return nullptr;
    }
    // Both checks only print a line; the scene is used all the same.
    if (kq_scn3d_isngonifyed(scene) == 0)
        warn(notoptimized);
    if (kq_scn3d_iswelded(scene) == 0)
        warn(notwelded);
    // This also frees the groups, because their clip indexes belong to the old skin. The model
    // starts again with a new skin and no groups.
    kq_model_deleteskin(level, model);
    model->skin = kq_skin_new();
    // Overwrites the model's size, radius and mirror flag, including values set by hand for the
    // earlier skin.
    kq_model_autocol3dcylinder(model, scene);
    return model->skin;
}

} // namespace

// ---- flags ----

void kq_model_setflagmirrorcolcylinder(kq_tmodel *model, int flag)
{
    setflag(model, kq_model_flagmirrorcolcylinder, flag);
}

int kq_model_getflagdynamiccolcylinder(kq_tmodel *model)
{
    return getflag(model, kq_model_flagdynamiccolcylinder);
}

void kq_model_setflagdynamiccolcylinder(kq_tmodel *model, int flag)
{
    setflag(model, kq_model_flagdynamiccolcylinder, flag);
}

int kq_model_getflagdynamiccollision(kq_tmodel *model)
{
    return getflag(model, kq_model_flagdynamiccollision);
}

void kq_model_setflagdynamiccollision(kq_tmodel *model, int flag)
{
    setflag(model, kq_model_flagdynamiccollision, flag);
}

int kq_model_getflagdynamicgeom(kq_tmodel *model)
{
    return getflag(model, kq_model_flagdynamicgeom);
}

void kq_model_setflagdynamicgeom(kq_tmodel *model, int flag)
{
    setflag(model, kq_model_flagdynamicgeom, flag);
}

int kq_model_getflagnostaticgeom(kq_tmodel *model)
{
    return getflag(model, kq_model_flagnostaticgeom);
}

void kq_model_setflagnostaticgeom(kq_tmodel *model, int flag)
{
    setflag(model, kq_model_flagnostaticgeom, flag);
}

// ---- custom skin ----

void *kq_model_getcustomskin(kq_tmodel *model)
{
    return model != nullptr ? model->customskin : nullptr;
}

void kq_model_setcustomskin(kq_tmodel *model, void *customskin)
{
    if (model != nullptr)
        model->customskin = customskin;
}

// ---- collision cylinder ----

void kq_model_autocol3dcylinder(kq_tmodel *model, kq_tscn3d *scene)
{
    if (model == nullptr || scene == nullptr)
        return;
    float minx = 0, maxx = 0, miny = 0, maxy = 0, minz = 0, maxz = 0;
    kq_scn3d_calculatebox(scene, &minx, &maxx, &miny, &maxy, &minz, &maxz);
    // The cylinder's axis passes through the model's origin, not the middle of the box, so the
    // farthest side counts. With x from -4 to 2 and z from -1 to 5 the largest extent is 5, giving
    // a stored radius of 5.5.
    const float radius = std::fmax(std::fmax(std::fabs(minx), std::fabs(maxx)),
                                   std::fmax(std::fabs(minz), std::fabs(maxz)));
    const float size = std::fmax(std::fabs(miny), std::fabs(maxy));
    // A scene wholly at or above the origin is mirrored, one wholly below is not. In between the
    // share decides: with miny -10 the limit is 2.5, so maxy 3 mirrors and maxy 2 does not.
    const bool mirror =
        miny >= 0 || (maxy >= 0 && std::fabs(maxy) > kq_model_mirrorshare * std::fabs(miny));
    setflag(model, kq_model_flagmirrorcolcylinder, mirror ? 1 : 0);
    model->colcylindersize = size + kq_model_cylindermargin;
    model->colcylinderradius = radius + kq_model_cylindermargin;
}

// ---- skin ----

void kq_model_insertskin(kq_tbase *level, kq_tmodel *model, kq_tscn3d *scene)
{
    kq_tskin *skin = beginskin(level, model, scene, "kq_model::insertskin() warning, the scene is not optimized.",
                               "kq_model::insertskin() warning, the scene is not welded.");
    if (skin == nullptr)
        return;
    kq_skin_setscn3d(worldof(level), skin, scene);
    // Level 0 is the full scene; an empty level 1 is only reported, and the skin stays in place.
    if (kq_skin_getscn3d(skin, 1) == nullptr)
        warn("kq_model::insertskin() warning, no level of detail is present.");
}

void kq_model_insertskinlod(kq_tbase *level, kq_tmodel *model, kq_tscn3d *scene)
{
    kq_tskin *skin = beginskin(level, model, scene, "kq_model::insertskinlod() warning, the scene is not optimized.",
                               "kq_model::insertskinlod() warning, the scene is not welded.");
    if (skin != nullptr)
        kq_skin_generatelod(skin, worldof(level), scene);
}

void kq_model_deleteskin(kq_tbase *level, kq_tmodel *model)
{
    if (level == nullptr || model == nullptr)
        return;
    // The scenes leave the world while the skin still refers to them, then the skin itself is
    // freed. Clearing the pointer lets the function be called again without harm.
    if (model->skin != nullptr) {
        kq_tworld3d *world = worldof(level);
        kq_skin_freescn3d(world, model->skin);
        kq_skin_free(world, model->skin);
        model->skin = nullptr;
    }
    // Done even when there was no skin, since group entries mean nothing without the clips they
    // index.
    freegroups(model);
}

void kq_model_insertweld(kq_tmodel *model)
{
    if (model == nullptr || model->skin == nullptr)
        return;
    kq_tskin *skin = model->skin;
    // The depth comes from the system sheet's importer_skindepth key and is read again for each
    // object, then handed to the skin with the level and object numbers.
    eachobject(skin, [skin](int level, int object) {
        const int depth = kq_str_dectoint(kq_field_getnamedkeyvalue(kq_sys_getfield(), "importer_skindepth"));
        kq_skin_makeweld(skin, level, object, depth);
    });
}

void kq_model_deleteweld(kq_tmodel *model)
{
    if (model == nullptr || model->skin == nullptr)
        return;
    kq_tskin *skin = model->skin;
    eachobject(skin, [skin](int level, int object) { kq_skin_deleteweld(skin, level, object); });
}

// ---- clips ----

void kq_model_insertanim(kq_tmodel *model, kq_tscn3d *scene, const char *name)
{
    if (model != nullptr && scene != nullptr && model->skin != nullptr && kq_skin_getscn3d(model->skin, 0) != nullptr)
        kq_skin_insertanim(model->skin, scene, name);
    // The scene is freed whether or not the clip was inserted, so the caller must not use it after
    // the call.
    if (scene != nullptr)
        kq_scn3d_free(scene);
}

void kq_model_replaceanim(kq_tmodel *model, kq_tscn3d *scene, int numanim, const char *name)
{
    if (model == nullptr || scene == nullptr) {
        if (scene != nullptr)
            kq_scn3d_free(scene);
        return;
    }
    kq_skin_replaceanim(model->skin, numanim, scene, name);
    kq_scn3d_free(scene);
    // Group entries keep their numbers, so the new clip takes the old one's place in each group.
    // Only entries at or past the clip count are dropped.
    kq_model_checkgroupanim(model);
}

void kq_model_deleteanim(kq_tmodel *model, int numanim)
{
    if (model == nullptr)
        return;
    kq_skin_deleteanim(model->skin, numanim);
    if (clipcount(model) == 0) {
        freegroups(model);
        return;
    }
    // The groups must follow the skin's renumbering. Deleting clip 3 turns a group of 1, 3, 5 into
    // 1, 4: the 3 is removed, the 5 slides into its place, is examined at the same k and lowered
    // to 4.
    for (int i = 0; model->groupanim != nullptr && i < model->nbgroupanim;) {
        kq_tmodelgroupanim &g = model->groupanim[i];
        for (int k = 0; g.anim != nullptr && k < g.nbanim;) {
            if (g.anim[k] == numanim) {
                deleteentry(g, k);
                continue;
            }
            if (g.anim[k] > numanim)
                g.anim[k]--;
            k++;
        }
        if (g.nbanim <= 0) {
            deletegroup(model, i);
            continue;
        }
        i++;
    }
    kq_model_checkgroupanim(model);
}

void kq_model_cloneanim(kq_tmodel *source_model, kq_tmodel *target)
{
    if (source_model == nullptr || target == nullptr || source_model == target)
        return;
    kq_skin_cloneanim(source_model->skin, target->skin);
    // The target's groups go before the source's are looked at, so a source without groups leaves
    // the target with none.
    freegroups(target);
    const int n = source_model->nbgroupanim;
    if (n <= 0 || source_model->groupanim == nullptr)
        return;
    kq_array_copydebug(&target->nbgroupanim, cells(&target->groupanim), sizeof(kq_tmodelgroupanim), n,
                       source_model->groupanim, source, __LINE__);
    for (int i = 0; target->groupanim != nullptr && i < target->nbgroupanim; i++) {
        kq_tmodelgroupanim &g = target->groupanim[i];
        const kq_tmodelgroupanim &from = source_model->groupanim[i];
        // The table copy brought over the source's array pointers. They are cleared before each
        // array is copied, otherwise both models would own the same memory and free it twice.
        g.nbanim = 0;
        g.anim = nullptr;
        if (from.nbanim > 0 && from.anim != nullptr)
            kq_array_copydebug(&g.nbanim, cells(&g.anim), sizeof(int32_t), from.nbanim, from.anim, source,
                               __LINE__);
    }
}

void kq_model_uncloneanim(kq_tmodel *model)
{
    if (model == nullptr)
        return;
    // The groups are dropped along with the shared clips they index.
    kq_skin_uncloneanim(model->skin);
    freegroups(model);
}

// ---- groups ----

void kq_model_insertgroupanim(kq_tmodel *model, const char *group, int numanim)
{
    if (model == nullptr || group == nullptr || numanim < 0 || numanim >= clipcount(model))
        return;
    const int found = kq_model_getnamedgroupanim(model, group);
    if (found >= 0) {
        kq_tmodelgroupanim &g = model->groupanim[found];
        // A clip already in the group ends the call, which keeps each one at most once in a group
        // filled through here.
        for (int k = 0; g.anim != nullptr && k < g.nbanim; k++)
            if (g.anim[k] == numanim)
                return;
        auto *cell = static_cast<int32_t *>(
            kq_array_insertcellenddebug(&g.nbanim, cells(&g.anim), sizeof(int32_t), source, __LINE__));
        if (cell != nullptr)
            *cell = numanim;
        return;
    }
    auto *g = static_cast<kq_tmodelgroupanim *>(kq_array_insertcellenddebug(
        &model->nbgroupanim, cells(&model->groupanim), sizeof(kq_tmodelgroupanim), source, __LINE__));
    if (g == nullptr)
        return;
    g->name[0] = 0;
    kq_str_copysize(g->name, group, kq_model_namesize);
    // The count and pointer must be an empty array before the insertion below, which grows
    // whatever they describe.
    g->nbanim = 0;
    g->anim = nullptr;
    auto *cell = static_cast<int32_t *>(
        kq_array_insertcellenddebug(&g->nbanim, cells(&g->anim), sizeof(int32_t), source, __LINE__));
    if (cell != nullptr)
        *cell = numanim;
}

void kq_model_deletegroupanim(kq_tmodel *model, const char *group, int numanim)
{
    if (model == nullptr || group == nullptr)
        return;
    for (int i = 0; model->groupanim != nullptr && i < model->nbgroupanim; i++) {
        kq_tmodelgroupanim &g = model->groupanim[i];
        if (kq_str_cmpcase(g.name, group) != 0)
            continue;
        // When a matching group lacks the clip, the search goes on to later groups of the same
        // name.
        for (int k = 0; g.anim != nullptr && k < g.nbanim; k++) {
            if (g.anim[k] != numanim)
                continue;
            deleteentry(g, k);
            if (g.nbanim <= 0)
                deletegroup(model, i);
            // Leaving at once matters: after deletegroup, g no longer refers to this group.
            return;
        }
    }
}

void kq_model_freegroupanim(kq_tmodel *model)
{
    if (model != nullptr)
        freegroups(model);
}

void kq_model_checkgroupanim(kq_tmodel *model)
{
    if (model == nullptr)
        return;
    const int count = clipcount(model);
    for (int i = 0; model->groupanim != nullptr && i < model->nbgroupanim;) {
        kq_tmodelgroupanim &g = model->groupanim[i];
        for (int k = 0; g.anim != nullptr && k < g.nbanim;) {
            if (g.anim[k] >= count)
                deleteentry(g, k);
            else
                k++;
        }
        // A group without an array goes too, whatever its count says.
        if (g.nbanim <= 0 || g.anim == nullptr) {
            deletegroup(model, i);
            continue;
        }
        i++;
    }
}

int kq_model_getgroupanimindex(kq_tmodel *model, const char *group)
{
    return kq_model_getnamedgroupanim(model, group);
}

int kq_model_getgroupanimnbanim(kq_tmodel *model, int numgroup)
{
    if (model == nullptr || model->groupanim == nullptr || numgroup < 0 || numgroup >= model->nbgroupanim)
        return 0;
    return model->groupanim[numgroup].nbanim;
}

int kq_model_getgroupanimindexanim(kq_tmodel *model, int numgroup, int index)
{
    if (model == nullptr || model->groupanim == nullptr || numgroup < 0 || numgroup >= model->nbgroupanim)
        return 0;
    const kq_tmodelgroupanim &g = model->groupanim[numgroup];
    // The 0 returned here is also a valid clip index, so callers should check the index against
    // getgroupanimnbanim first.
    if (g.anim == nullptr || index < 0 || index >= g.nbanim)
        return 0;
    return g.anim[index];
}
