// Models: the record, its lifecycle and its plain accessors.
#include "kq_model.h"

#include "kq_array.h"
#include "kq_field.h"
#include "kq_mem.h"
#include "kq_model_local.h"
#include "kq_parentclass.h"
#include "kq_skin.h"
#include "kq_str.h"
#include "kq_sys.h"

using kq_modellocal::freegroups;

namespace {

constexpr const char *kq_model_source = kq_modellocal::source;
constexpr int kq_model_massmax = 255;

} // namespace

// Frees each group's member list before the group array, because the pointers to those lists live
// in that array. A model without groups skips the loop.
void kq_modellocal::freegroups(kq_tmodel *model)
{
    for (int i = 0; model->groupanim != nullptr && i < model->nbgroupanim; i++) {
        kq_tmodelgroupanim &g = model->groupanim[i];
        kq_array_freedebug(&g.nbanim, reinterpret_cast<void **>(&g.anim), kq_model_source, __LINE__);
    }
    kq_array_freedebug(&model->nbgroupanim, reinterpret_cast<void **>(&model->groupanim), kq_model_source,
                       __LINE__);
}

// ---- lifecycle ----

kq_tmodel *kq_model_new()
{
    return static_cast<kq_tmodel *>(kq_mem_clearallocdebug(sizeof(kq_tmodel), kq_model_source, __LINE__));
}

// A count of 0 still has one holder, so the call that takes it to -1 destroys the model. A null
// model returns 0. world is used only to free the skin.
int kq_model_free(kq_tmodel *model, kq_tworld3d *world)
{
    if (model == nullptr)
        return 0;
    const int ref = kq_parentclass_release(model);
    if (ref >= 0)
        return ref;
    // The parent is told first, while the groups, skin and sheet are still in place.
    kq_parentclass_notify(model);
    freegroups(model);
    if (model->skin != nullptr)
        kq_skin_free(world, model->skin);
    if (model->field != nullptr)
        kq_field_free(model->field);
    kq_mem_deallocdebug(model, kq_model_source, __LINE__);
    return ref;
}

kq_tmodel *kq_model_addref(kq_tmodel *model)
{
    return kq_parentclass_addref(model);
}

int kq_model_getref(kq_tmodel *model)
{
    return kq_parentclass_getref(model);
}

void *kq_model_getparentclass(kq_tmodel *model)
{
    return kq_parentclass_getparentclass(model);
}

kq_tmodel *kq_model_setparentclass(kq_tmodel *model, void *value, kq_tdeleteparentclass callback)
{
    return kq_parentclass_setparentclass(model, value, callback);
}

// ---- properties ----

char *kq_model_getname(kq_tmodel *model)
{
    return model != nullptr ? model->name : nullptr;
}

void kq_model_setname(kq_tmodel *model, const char *name)
{
    if (model != nullptr)
        kq_str_copy(model->name, name);
}

kq_tfield *kq_model_getfield(kq_tmodel *model)
{
    return model != nullptr ? model->field : nullptr;
}

// Unlike kq_light_setfield, null is stored and clears the field. kq_model_free frees the sheet the
// model then holds, so the caller must not free that one.
void kq_model_setfield(kq_tmodel *model, kq_tfield *field)
{
    if (model != nullptr)
        model->field = field;
}

kq_tskin *kq_model_getskin(kq_tmodel *model)
{
    return model != nullptr ? model->skin : nullptr;
}

int kq_model_getdynamiclighttype(kq_tmodel *model)
{
    return model != nullptr ? model->dynamiclighttype : 0;
}

void kq_model_setdynamiclighttype(kq_tmodel *model, int type)
{
    if (model != nullptr)
        model->dynamiclighttype = type;
}

// A null model leaves size and radius unwritten, unlike the light getters, so a caller that may
// pass null has to preset them.
void kq_model_getcolcylinder(kq_tmodel *model, float *size, float *radius)
{
    if (model == nullptr)
        return;
    *size = model->colcylindersize;
    *radius = model->colcylinderradius;
}

void kq_model_setcolcylinder(kq_tmodel *model, float size, float radius)
{
    if (model == nullptr)
        return;
    model->colcylindersize = size;
    model->colcylinderradius = radius;
}

int kq_model_getmass(kq_tmodel *model)
{
    return model != nullptr ? model->mass : 0;
}

// Clamps to 0 to 255: -5 is stored as 0, 300 as 255, 90 as given.
void kq_model_setmass(kq_tmodel *model, int mass)
{
    if (model != nullptr)
        model->mass = mass < 0 ? 0 : mass > kq_model_massmax ? kq_model_massmax : mass;
}

int kq_model_getnbgroupanim(kq_tmodel *model)
{
    return model != nullptr ? model->nbgroupanim : 0;
}

// Searches in order, so of groups with equal names the lowest index wins. Gives -1 for no match, a
// null argument or a model without groups; kq_model_getindexedgroupanim turns that -1 into null.
int kq_model_getnamedgroupanim(kq_tmodel *model, const char *name)
{
    for (int i = 0; model != nullptr && name != nullptr && model->groupanim != nullptr && i < model->nbgroupanim; i++)
        if (kq_str_cmpcase(model->groupanim[i].name, name) == 0)
            return i;
    return -1;
}

// The name is returned in place and lasts only as long as the group array.
char *kq_model_getindexedgroupanim(kq_tmodel *model, int numgroupanim)
{
    if (model == nullptr || model->groupanim == nullptr || numgroupanim < 0 || numgroupanim >= model->nbgroupanim)
        return nullptr;
    return model->groupanim[numgroupanim].name;
}

char *kq_model_getgroupanimname(kq_tmodel *model, int index)
{
    return kq_model_getindexedgroupanim(model, index);
}

// Returns a member of the group's anim list, not a position in it. 0 stands for a bad argument or
// an empty group but can also be a real member, so it is no sure sign of failure.
int kq_model_getrandomgroupanim(kq_tmodel *model, int numgroup)
{
    if (model == nullptr || model->groupanim == nullptr || numgroup < 0 || numgroup >= model->nbgroupanim)
        return 0;
    const kq_tmodelgroupanim &g = model->groupanim[numgroup];
    // A group without members has no entry to draw.
    if (g.anim == nullptr || g.nbanim <= 0)
        return 0;
    // Clearing the top bit keeps the draw between 0 and 2147483647. The remainder then picks an
    // index inside the list: a draw of 10 with 4 members gives 2.
    const auto r = static_cast<uint32_t>(kq_sys_getrandom()) & 0x7fffffffu;
    return g.anim[r % static_cast<uint32_t>(g.nbanim)];
}

int kq_model_getflagmirrorcolcylinder(kq_tmodel *model)
{
    return model != nullptr && (model->flags & kq_model_flagmirrorcolcylinder) != 0 ? 1 : 0;
}
