// Actors: the record, its lifecycle, its model binding and its plain
// accessors.
#include "kq_actor.h"

#include "kq_base.h"
#include "kq_field.h"
#include "kq_mem.h"
#include "kq_model.h"
#include "kq_parentclass.h"
#include "kq_str.h"

namespace {

constexpr char kq_actor_source[] = "kq_actor";

// Getters of several values read a null actor as this zeroed record.
const kq_tactor kq_actor_zero{};

const kq_tactor &orzero(const kq_tactor *actor)
{
    return actor != nullptr ? *actor : kq_actor_zero;
}

template <typename T> void read3(const kq_tactor *actor, T (kq_tactor::*field)[3], T *x, T *y, T *z)
{
    const T (&v)[3] = orzero(actor).*field;
    *x = v[0];
    *y = v[1];
    *z = v[2];
}

template <typename T> void write3(kq_tactor *actor, T (kq_tactor::*field)[3], T x, T y, T z)
{
    if (actor == nullptr)
        return;
    T (&v)[3] = actor->*field;
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

bool inlevel(const kq_tbase *level, int index)
{
    return level != nullptr && level->model != nullptr && index >= 0 && index < level->nbmodel;
}

kq_tmodel *levelmodel(kq_tbase *level, int index)
{
    return inlevel(level, index) ? level->model[index] : nullptr;
}

} // namespace

// ---- lifecycle ----

kq_tactor *kq_actor_new()
{
    return static_cast<kq_tactor *>(kq_mem_clearallocdebug(sizeof(kq_tactor), kq_actor_source, __LINE__));
}

int kq_actor_free(kq_tactor *actor)
{
    if (actor == nullptr)
        return 0;
    const int ref = kq_parentclass_release(actor);
    if (ref >= 0)
        return ref;
    kq_parentclass_notify(actor);
    if (actor->field != nullptr)
        kq_field_free(actor->field);
    kq_mem_deallocdebug(actor, kq_actor_source, __LINE__);
    return ref;
}

kq_tactor *kq_actor_addref(kq_tactor *actor)
{
    return kq_parentclass_addref(actor);
}

int kq_actor_getref(kq_tactor *actor)
{
    return kq_parentclass_getref(actor);
}

void *kq_actor_getparentclass(kq_tactor *actor)
{
    return kq_parentclass_getparentclass(actor);
}

kq_tactor *kq_actor_setparentclass(kq_tactor *actor, void *value, kq_tdeleteparentclass callback)
{
    return kq_parentclass_setparentclass(actor, value, callback);
}

// ---- properties ----

char *kq_actor_getname(kq_tactor *actor)
{
    return actor != nullptr ? actor->name : nullptr;
}

void kq_actor_setname(kq_tactor *actor, const char *name)
{
    if (actor != nullptr)
        kq_str_copy(actor->name, name);
}

char *kq_actor_getclassname(kq_tactor *actor)
{
    return actor != nullptr ? actor->classname : nullptr;
}

void kq_actor_setclassname(kq_tactor *actor, const char *name)
{
    if (actor != nullptr)
        kq_str_copy(actor->classname, name);
}

kq_tfield *kq_actor_getfield(kq_tactor *actor)
{
    return actor != nullptr ? actor->field : nullptr;
}

void kq_actor_setfield(kq_tactor *actor, kq_tfield *field)
{
    if (actor != nullptr)
        actor->field = field;
}

void kq_actor_setmodelindex(kq_tbase *level, kq_tactor *actor, int index)
{
    if (actor == nullptr || !inlevel(level, index))
        return;
    actor->modelindex = index;
    actor->model = levelmodel(level, index);
}

int kq_actor_getmodelindex(kq_tactor *actor)
{
    return actor != nullptr ? actor->modelindex : 0;
}

kq_tmodel *kq_actor_getmodel(kq_tactor *actor)
{
    return actor != nullptr ? actor->model : nullptr;
}

char *kq_actor_getmodelname(kq_tbase *level, kq_tactor *actor)
{
    return actor != nullptr ? kq_model_getname(levelmodel(level, actor->modelindex)) : nullptr;
}

kq_tskin *kq_actor_getskin(kq_tactor *actor)
{
    return kq_model_getskin(kq_actor_getmodel(actor));
}

void kq_actor_getfirstpos(kq_tactor *actor, float *x, float *y, float *z)
{
    read3(actor, &kq_tactor::firstpos, x, y, z);
}

void kq_actor_setfirstpos(kq_tactor *actor, float x, float y, float z)
{
    write3(actor, &kq_tactor::firstpos, x, y, z);
    kq_actor_setpos(actor, x, y, z);
}

void kq_actor_getfirstang(kq_tactor *actor, int *x, int *y, int *z)
{
    read3(actor, &kq_tactor::firstang, x, y, z);
}

void kq_actor_setfirstang(kq_tactor *actor, int x, int y, int z)
{
    write3(actor, &kq_tactor::firstang, x, y, z);
    kq_actor_setang(actor, x, y, z);
}

void kq_actor_getpos(kq_tactor *actor, float *x, float *y, float *z)
{
    read3(actor, &kq_tactor::pos, x, y, z);
}

void kq_actor_setpos(kq_tactor *actor, float x, float y, float z)
{
    write3(actor, &kq_tactor::pos, x, y, z);
}

void kq_actor_getang(kq_tactor *actor, int *x, int *y, int *z)
{
    read3(actor, &kq_tactor::ang, x, y, z);
}

void kq_actor_setang(kq_tactor *actor, int x, int y, int z)
{
    write3(actor, &kq_tactor::ang, x, y, z);
}
