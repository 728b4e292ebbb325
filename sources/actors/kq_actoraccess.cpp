// Actors: accessors reaching through the level, beside the record's own.
#include "kq_actor.h"

#include "kq_base.h"
#include "kq_model.h"
#include "kq_str.h"

void kq_actor_setnamedmodel(kq_tbase *level, kq_tactor *actor, const char *name)
{
    if (level == nullptr || actor == nullptr || name == nullptr || level->model == nullptr)
        return;
    for (int i = 0; i < level->nbmodel; i++) {
        const char *model = kq_model_getname(level->model[i]);
        // Unnamed models are skipped, and of several equal names the lowest index wins. Binding
        // goes through kq_actor_setmodelindex so that the index and the cached model pointer
        // change together.
        if (model != nullptr && kq_str_cmpcase(model, name) == 0) {
            kq_actor_setmodelindex(level, actor, i);
            return;
        }
    }
}
