#include "kq_scn3d.h"

#include "kq_profile.h"
#include "kq_thread.h"

namespace {

// Slot parameters of the object pass.
constexpr int parameterscene = 0;
constexpr int parameterlast = 1;
constexpr int parametercount = 2;

// Objects last down to last - nb + 1, each written by this slice alone.
void displayslice(kq_tscn3d *scn3d, int last, int nb)
{
    const int64_t stop = int64_t(last) - int64_t(nb);
    for (int i = last; i > stop && i >= 0; i--)
        kq_scn3d_displayobj3d(scn3d, &scn3d->obj3d[i]);
}

void setparameters(int slot, int last, int nb, const void *context)
{
    kq_thread_setvoidparameter(slot, parameterscene, const_cast<void *>(context));
    kq_thread_setintparameter(slot, parameterlast, last);
    kq_thread_setintparameter(slot, parametercount, nb);
}

void runslice(int last, int nb, const void *context)
{
    displayslice(static_cast<kq_tscn3d *>(const_cast<void *>(context)), last, nb);
}

bool hasobjects(const kq_tscn3d *scn3d)
{
    return scn3d != nullptr && scn3d->obj3d != nullptr && scn3d->nbobj3d > 0;
}

} // namespace

void kq_scn3d_display(kq_tscn3d *scn3d)
{
    if (scn3d == nullptr)
        return;
    const uint32_t flags = kq_obj3d_getpipelinelend()->getflag();
    // Without output even the colour reset waits: the lights of this frame
    // stay for whoever displays it.
    if ((flags & kq_obj3d_pipelineoutput) == 0)
        return;
    kq_scn3d_updatematrix(scn3d, 0, 0.0f, kq_scn3d_updatematrixcamera);
    kq_scn3d_updatematrix(scn3d, 0, 0.0f, kq_scn3d_updatematrixblendnone);
    if (hasobjects(scn3d)) {
        const kq_tscn3dslices slices = {kq_scn3d_displayobj3dthread, setparameters, runslice, scn3d};
        kq_scn3d_runslices(scn3d->nbobj3d, &slices);
    }
    // The face pass (every object's faces to the pipeline, last to first,
    // interleaved with the object pass on one core) goes here.
    const kq_tscn3dgeometrylend *geometry = kq_scn3d_getgeometrylend();
    if ((flags & kq_obj3d_pipelinestaticgeom) != 0 && scn3d->staticgeomhandle != nullptr)
        geometry->drawstaticgeom(scn3d->staticgeomhandle);
    if ((flags & kq_obj3d_pipelinedynamicgeom) != 0 && scn3d->dynamicgeomhandle != nullptr)
        geometry->drawdynamicgeom(scn3d->dynamicgeomhandle);
    scn3d->displaycount = scn3d->count;
    kq_scn3d_resetlightuv(scn3d);
}

void kq_scn3d_displayobj3d(kq_tscn3d *scn3d, kq_tobj3d *obj3d)
{
    if (scn3d == nullptr || obj3d == nullptr)
        return;
    obj3d->flags &= ~kq_obj3d_flagisdisplay;
    if (kq_obj3d_checksphere(scn3d, obj3d) != 0) {
        obj3d->flags &= ~kq_obj3d_flaginview;
        return;
    }
    obj3d->flags |= kq_obj3d_flaginview;
    if ((obj3d->flags & kq_obj3d_flaghidden) != 0)
        return;
    // The hardware draws it as uploaded: nothing of this frame to compute.
    if ((obj3d->flags & (kq_obj3d_flagstaticgeom | kq_obj3d_flagdynamiclightset)) == kq_obj3d_flagstaticgeom) {
        obj3d->flags |= kq_obj3d_flaginview | kq_obj3d_flagisdisplay;
        return;
    }
    kq_obj3d_morph(scn3d, obj3d);
    kq_obj3d_rotatepts2d(obj3d);
    if (obj3d->nbnormal > 0)
        kq_obj3d_rotatenormpts(obj3d);
    const uint32_t flags = obj3d->flags;
    if ((flags & kq_obj3d_flagenvlight) != 0)
        kq_obj3d_envlight(scn3d, obj3d);
    if ((flags & kq_obj3d_flagenvmap) != 0)
        kq_obj3d_envmap(scn3d, obj3d);
    if ((flags & kq_obj3d_flagrefmap) != 0)
        kq_obj3d_refmap(scn3d, obj3d);
    if ((flags & kq_obj3d_flagabsmap) != 0)
        kq_obj3d_absmap(scn3d, obj3d);
    if ((flags & kq_obj3d_flaganimtexture) != 0)
        kq_obj3d_animtexture(scn3d, obj3d);
}

int kq_scn3d_displayobj3dthread(int slot)
{
    auto *scn3d = static_cast<kq_tscn3d *>(kq_thread_getvoidparameter(slot, parameterscene));
    if (hasobjects(scn3d)) {
        const int last = kq_thread_getintparameter(slot, parameterlast);
        if (last < scn3d->nbobj3d)
            displayslice(scn3d, last, kq_thread_getintparameter(slot, parametercount));
    }
    return 0;
}

void kq_scn3d_resetlightuv(kq_tscn3d *scn3d)
{
    if (!hasobjects(scn3d))
        return;
    kq_profile_beginelementtime(kq_profile_elementlight);
    for (int i = 0; i < scn3d->nbobj3d; i++) {
        kq_tobj3d &o = scn3d->obj3d[i];
        const bool lit = (o.flags & kq_obj3d_flagdynamiclightset) != 0;
        o.flags &= ~(kq_obj3d_flagresetdynamiclightset | kq_obj3d_flagdynamicuvset);
        if (!lit)
            continue;
        o.flags &= ~kq_obj3d_flagdynamiclightset;
        o.flags |= kq_obj3d_flagresetdynamiclightset;
        for (int k = 0; o.pointface != nullptr && k < o.nbpointface; k++)
            for (int c = 0; c < 4; c++)
                o.pointface[k].colordst[c] = o.pointface[k].color[c];
    }
    kq_profile_endelementtime(kq_profile_elementlight);
}
