// Levels: the material rebuild, the merge of a second level and the repair
// before a save.
#include <cstdint>
#include <cstring>

#include "kq_actor.h"
#include "kq_array.h"
#include "kq_base.h"
#include "kq_base_local.h"
#include "kq_bitmap.h"
#include "kq_eventbox.h"
#include "kq_field.h"
#include "kq_light.h"
#include "kq_mem.h"
#include "kq_model.h"
#include "kq_path.h"
#include "kq_pathfind.h"
#include "kq_scn3d.h"
#include "kq_skin.h"
#include "kq_str.h"
#include "kq_world3d.h"
#include "kq_xarray.h"

using namespace kq_baselocal;

namespace {

// kq_base_check gives this name to a model whose name is empty, because the merges below and the
// lookups they call find models by name alone.
constexpr const char *nullmodelname = "Null_model";
constexpr const char *nullactorname = "Null_actor";

// Each group with its own copy of the clip list; false when a block could
// not be made (what was copied so far is the model's to free).
bool copygroups(kq_tmodel *model, const kq_tmodel *from)
{
    // A source without groups is a success, not a failure: the model keeps its own empty group
    // list and can still be appended.
    if (from->groupanim == nullptr || from->nbgroupanim <= 0)
        return true;
    kq_array_createdebug(&model->nbgroupanim, asarray(&model->groupanim), sizeof(kq_tmodelgroupanim),
                         from->nbgroupanim, source, __LINE__);
    if (model->groupanim == nullptr)
        return false;
    // The bound is the new model's count, so the walk covers the cells just created. Each cell
    // takes the name by copy and gets a clip block of its own, since two models pointing at one
    // block would both own it.
    for (int i = 0; i < model->nbgroupanim; i++) {
        kq_tmodelgroupanim &g = model->groupanim[i];
        const kq_tmodelgroupanim &f = from->groupanim[i];
        kq_str_copy(g.name, f.name);
        kq_array_copydebug(&g.nbanim, asarray(&g.anim), sizeof(int32_t), f.nbanim, f.anim, source, __LINE__);
        // A null block counts as a failure only when the source had clips to copy. A group with
        // nbanim 0 or a null list passes and the loop goes on.
        if (g.anim == nullptr && f.anim != nullptr && f.nbanim > 0)
            return false;
    }
    return true;
}

// Adds the models whose name the level does not have yet. On a name clash the level's own model
// stays and the incoming one is ignored. A name that occurs twice in the source is also added
// once, since the second lookup finds the copy of the first.
void mergemodels(kq_tbase *level, kq_tbase *from)
{
    for (int i = 0; from->model != nullptr && i < from->nbmodel; i++) {
        const kq_tmodel *m = from->model[i];
        if (m == nullptr || kq_base_getnamedmodel(level, m->name) != nullptr)
            continue;
        kq_tmodel *model = kq_model_new();
        if (model == nullptr)
            continue;
        kq_model_setname(model, m->name);
        model->flags = m->flags;
        model->colcylindersize = m->colcylindersize;
        model->colcylinderradius = m->colcylinderradius;
        model->skin = kq_skin_copy(m->skin);
        // The model joins the list only when its groups were copied in full. A failed copy and a
        // failed append both give -1, so one branch can free the half-built model.
        int index = copygroups(model, m) ? append(&level->nbmodel, &level->model, model) : -1;
        if (index < 0) {
            kq_model_free(model, nullptr);
            continue;
        }
        // The index is the place in the receiving list, which can differ from the place in the
        // source. With 5 models already present the next one gets 5, whatever it was before.
        model->modelindex = index;
        // The scenes of the three detail levels enter the world only after the append succeeded.
        // Entered earlier, they would still be known to the world when the failure branch frees
        // the model.
        for (int lod = 0; lod < 3; lod++)
            kq_world3d_insertscn3d(level->world, kq_skin_getscn3d(model->skin, lod));
    }
}

// An actor whose model index names no model of the source has no model to
// be found by name: it is left out.
void mergeactors(kq_tbase *level, kq_tbase *from)
{
    for (int i = 0; from->actor != nullptr && i < from->nbactor; i++) {
        const kq_tactor *a = from->actor[i];
        if (a == nullptr || kq_base_getnamedactor(level, a->name) != nullptr)
            continue;
        // The actor's index counts in the source's list and means nothing in this level, so the
        // link goes through the name. Source model 2 may be model 7 here, or may be a model the
        // level had before the merge under the same name.
        kq_tmodel *model = kq_base_getnamedmodel(level, kq_actor_getmodelname(from, from->actor[i]));
        if (model == nullptr)
            continue;
        kq_tactor *actor = copyactor(a);
        if (actor == nullptr)
            continue;
        // Index and pointer are set together, and before the actor enters the list, so that both
        // name the same model of the receiving level.
        actor->modelindex = kq_base_getmodelindex(level, model);
        actor->model = model;
        appendcopy(&level->nbactor, &level->actor, actor, kq_actor_free);
    }
}

// Lights refer to no other list here, so a copy under a new name is all that is needed. A light
// whose name is taken stays out, and the level's own one keeps its settings.
void mergelights(kq_tbase *level, kq_tbase *from)
{
    for (int i = 0; from->light != nullptr && i < from->nblight; i++)
        if (from->light[i] != nullptr && kq_base_getnamedlight(level, from->light[i]->name) == nullptr)
            appendcopy(&level->nblight, &level->light, kq_light_copy(from->light[i]), kq_light_free);
}

void mergeshadows(kq_tbase *level, kq_tbase *from)
{
    for (int i = 0; from->shadow != nullptr && i < from->nbshadow; i++) {
        const kq_tbaseshadow &s = from->shadow[i];
        // Shadows have no single name: the pair of sector and object identifies them. The same
        // pair may not appear twice, so an entry already present wins over the incoming one.
        if (kq_base_getshadowindex(level, s.sectorname, s.objectname) >= 0)
            continue;
        // The insertion may move the level's array, so the cell is filled at once and the pointer
        // is not kept beyond this turn.
        auto *cell = static_cast<kq_tbaseshadow *>(kq_array_insertcellenddebug(
            &level->nbshadow, asarray(&level->shadow), sizeof(kq_tbaseshadow), source, __LINE__));
        if (cell == nullptr)
            continue;
        *cell = s;
        // The scene is the source world's; the level start resolves it again.
        cell->scn3d = nullptr;
    }
}

// The copy is made before the receiving material goes, so that merging a
// level into itself never reads a freed material.
void mergebitmaps(kq_tbase *level, kq_tbase *from)
{
    // Unlike the other merges, a name clash here is won by the incoming material: the copy takes
    // over the place of the old one.
    for (int i = 0; from->bitmap != nullptr && i < from->nbbitmap; i++) {
        kq_tmaterial3d *copy = kq_material3d_copy(from->bitmap[i]);
        if (copy == nullptr)
            continue;
        kq_tmaterial3d *old =
            kq_base_getnamedbitmapmaterial3d(level, kq_bitmap_getname(kq_material3d_getbitmap(from->bitmap[i])));
        // A place of 0 or more means the name is already in use. The copy then goes into that same
        // cell, so the indices of all bitmaps stay as they were: a match at 4 is replaced at 4.
        // Otherwise the copy is appended.
        int index = kq_base_getbitmapmaterial3dindex(level, old);
        if (index >= 0) {
            // The world lets go of the old material while the pointer to it is still at hand. The
            // next line overwrites the list cell.
            kq_world3d_deletematerial3d(level->world, old);
            level->bitmap[index] = copy;
        } else if (appendcopy(&level->nbbitmap, &level->bitmap, copy, kq_material3d_free) == nullptr) {
            continue;
        }
        // Both ways lead here, the replacement and the append. A copy that found no place in the
        // list has left the turn before, so the world is not given a material the level does not
        // list.
        kq_world3d_insertmaterial3d(level->world, copy);
    }
}

void mergepaths(kq_tbase *level, kq_tbase *from)
{
    for (int i = 0; from->path != nullptr && i < from->nbpath; i++)
        if (from->path[i] != nullptr && kq_base_getnamedpath(level, kq_path_getname(from->path[i])) == nullptr)
            appendcopy(&level->nbpath, &level->path, kq_path_copy(from->path[i]), kq_path_free);
}

void mergepathfinds(kq_tbase *level, kq_tbase *from)
{
    for (int i = 0; from->pathfind != nullptr && i < from->nbpathfind; i++) {
        kq_tpathfind *p = from->pathfind[i];
        // The name test comes before the copy, so nothing is allocated for a pathfind that is
        // already present.
        if (p != nullptr && kq_base_getnamedpathfind(level, kq_pathfind_getname(p)) == nullptr)
            appendcopy(&level->nbpathfind, &level->pathfind, kq_pathfind_copy(p), kq_pathfind_free);
    }
}

void mergeeventboxes(kq_tbase *level, kq_tbase *from)
{
    for (int i = 0; i < kq_base_getnbeventbox(from); i++) {
        kq_teventbox *box = kq_base_getindexedeventbox(from, i);
        if (box == nullptr || kq_base_getnamedeventbox(level, kq_eventbox_getname(box)) != nullptr)
            continue;
        kq_teventbox *copy = kq_eventbox_copy(box);
        // The insertion reports failure with a negative index. The copy then belongs to nobody,
        // and it is freed here.
        if (copy != nullptr && kq_base_inserteventbox(level, copy) < 0)
            kq_eventbox_free(copy);
    }
}

// The data block holds the packed stream while the bundle is packed.
void mergebundles(kq_tbase *level, kq_tbase *from)
{
    for (int i = 0; i < kq_base_getnbbundle(from); i++) {
        const auto *b = static_cast<const kq_tbasebundle *>(kq_xarray_getcell(from->bundle, i, 0));
        if (kq_base_getnamedbundle(level, b->name) >= 0)
            continue;
        // The new bundle is made under its name first and filled afterwards. The cell is fetched
        // by the returned index, as the insertion may have moved the array.
        int index = kq_base_insertbundle(level, b->name);
        if (index < 0)
            continue;
        auto *cell = static_cast<kq_tbasebundle *>(kq_xarray_getcell(level->bundle, index, 0));
        *cell = *b;
        // The assignment above also copied the source's pointers. They are replaced before
        // anything can fail, so that the deletion below does not work on a block the source still
        // uses.
        cell->data = nullptr;
        cell->field = b->field != nullptr ? kq_field_copy(b->field) : nullptr;
        // With crunch set, packedsize 300 and size 1000, the block holds 300 bytes, and copying
        // 1000 would read past its end. With crunch 0 it is the full 1000.
        int bytes = b->crunch != 0 ? b->packedsize : b->size;
        // A bundle without data is still merged: its entry stays in the list with a null block.
        if (b->data == nullptr || bytes <= 0)
            continue;
        cell->data = static_cast<uint8_t *>(kq_mem_allocdebug(static_cast<unsigned>(bytes), source, __LINE__));
        // An entry whose sizes promise data that is not there would mislead its readers, so the
        // whole bundle goes again.
        if (cell->data == nullptr) {
            kq_base_deletebundle(level, index);
            continue;
        }
        std::memcpy(cell->data, b->data, static_cast<size_t>(bytes));
    }
}

// A reference cell shows pixels the world does not own.
kq_tbitmap *ownpicture(const kq_tmaterial3d *material)
{
    return material != nullptr && (material->flags & kq_material3d_flagreference) == 0 ? material->bitmap : nullptr;
}

bool listed(kq_tbitmap *const *pictures, int before, const kq_tbitmap *picture)
{
    // Only the first cells up to before are filled, so the search must not go further.
    for (int i = 0; i < before; i++)
        if (pictures[i] == picture)
            return true;
    return false;
}

bool showsin(const kq_tscn3d *scn3d, const kq_tbitmap *picture)
{
    // Pictures are compared by address, not by name or content. A null scene or one without
    // materials shows nothing.
    for (int i = 0; scn3d != nullptr && scn3d->material != nullptr && i < scn3d->nbmaterial; i++)
        if (scn3d->material[i].bitmap == picture)
            return true;
    return false;
}

// Whether a sector, a model skin or a bitmap material shows the picture:
// entered again, it stays.
bool held(kq_tbase *level, const kq_tbitmap *picture)
{
    // The world is read without a test. The caller gets here only from a loop over the world's
    // materials, which does not run when there is no world.
    const kq_tworld3d *world = level->world;
    for (int i = 0; world->sector != nullptr && i < world->nbsector; i++)
        if (showsin(world->sector[i].scn3d, picture))
            return true;
    for (int i = 0; level->model != nullptr && i < level->nbmodel; i++)
        for (int lod = 0; lod < 3 && level->model[i] != nullptr; lod++)
            if (showsin(kq_skin_getscn3d(level->model[i]->skin, lod), picture))
                return true;
    for (int i = 0; level->bitmap != nullptr && i < level->nbbitmap; i++)
        if (kq_material3d_getbitmap(level->bitmap[i]) == picture)
            return true;
    return false;
}

} // namespace

// Empties the world's material table and lets the level fill it again, so that materials no longer
// in use drop out. Pictures that would lose their last owner are gathered first and freed last.
void kq_base_purgeworld3d(kq_tbase *level)
{
    if (level == nullptr || refuseinstalled(level, __LINE__))
        return;
    kq_tworld3d *world = level->world;
    // The table owns the pictures of its materials: one that nothing enters
    // again would be nobody's once the table is rebuilt.
    int32_t nbcell = 0;
    kq_tbitmap **orphan = nullptr;
    int count = kq_world3d_getnbmaterial3d(world);
    // One cell for each material is enough, as a material adds at most one picture. With no world
    // or an empty table nbcell stays 0 and both loops below do nothing.
    if (world != nullptr && count > 0)
        kq_array_createdebug(&nbcell, asarray(&orphan), sizeof(kq_tbitmap *), count, source, __LINE__);
    int nborphan = 0;
    for (int i = 0; i < nbcell; i++) {
        kq_tbitmap *picture = ownpicture(kq_world3d_getindexedmaterial3d(world, i));
        // Two materials may share a picture. If materials 0 and 2 do, the one at 2 is found in the
        // list and skipped, so the picture is not freed twice.
        if (picture != nullptr && !listed(orphan, nborphan, picture) && !held(level, picture))
            orphan[nborphan++] = picture;
    }
    // The order matters: the search above reads the table, so it must come before the purge. The
    // pictures are freed only after the table has been filled again from what the level still
    // holds.
    kq_world3d_purgematerial3d(world);
    attachworld(level);
    for (int i = 0; i < nborphan; i++)
        kq_bitmap_free(orphan[i]);
    kq_array_freedebug(&nbcell, asarray(&orphan), source, __LINE__);
}

// Copies into level what it lacks from source, which stays as it is. The parameter hides the
// constant of the same name that the other functions pass to the array and memory calls.
void kq_base_merge(kq_tbase *level, kq_tbase *source)
{
    if (level == nullptr || source == nullptr)
        return;
    // Copying out of a running level frees nothing of it: only a running
    // receiver is left alone.
    if (kq_base_isinstalled(level) == 0)
        reportinstalled(source, __LINE__);
    else if (refuseinstalled(level, __LINE__))
        return;
    // Models must come before actors: an actor finds its model by name in the receiving level and
    // is left out when the model is not there yet.
    mergemodels(level, source);
    mergeactors(level, source);
    mergelights(level, source);
    mergeshadows(level, source);
    mergebitmaps(level, source);
    mergepaths(level, source);
    mergepathfinds(level, source);
    mergeeventboxes(level, source);
    mergebundles(level, source);
}

void kq_base_check(kq_tbase *level)
{
    if (level == nullptr || refuseinstalled(level, __LINE__))
        return;
    kq_world3d_check(level->world);
    for (int i = 0; level->model != nullptr && i < level->nbmodel; i++) {
        kq_tmodel *model = level->model[i];
        // An empty cell is skipped, not removed, since removing it would shift the models behind
        // it away from the indices the actors hold.
        if (model == nullptr)
            continue;
        kq_skin_check(model->skin);
        if (model->name[0] == 0)
            kq_model_setname(model, nullmodelname);
    }
    // Later operations pick the model by the index: a negative one goes too.
    for (int i = 0; level->actor != nullptr && i < level->nbactor;) {
        kq_tactor *actor = level->actor[i];
        // With 3 models the indices 0 to 2 are kept, while -1 and 3 remove the actor.
        if (actor == nullptr || actor->modelindex < 0 || actor->modelindex >= level->nbmodel) {
            // The deletion shortens the list, so i stays and the same place is looked at again.
            // Stepping on would pass over the actor that moved into it.
            kq_base_deleteactor(level, i);
            continue;
        }
        if (actor->name[0] == 0)
            kq_actor_setname(actor, nullactorname);
        i++;
    }
}
