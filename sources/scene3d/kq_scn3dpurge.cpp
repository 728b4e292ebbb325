// Scenes: dropping the materials no face uses.
#include "kq_scn3d.h"

#include "kq_array.h"
#include "kq_bitmap.h"

namespace {

constexpr const char *source = "kq_scn3dpurge";

// Slots past a face's channel count count too: material 0 stays while some
// face has fewer than four channels.
bool isused(const kq_tscn3d *s, int j)
{
    for (int i = 0; s->obj3d != nullptr && i < s->nbobj3d; i++) {
        const kq_tobj3d &o = s->obj3d[i];
        for (int f = 0; o.face != nullptr && f < o.nbface; f++)
            for (int32_t slot : o.face[f].material)
                if (slot == j)
                    return true;
    }
    return false;
}

void renumber(kq_tscn3d *s, int j)
{
    for (int i = 0; s->obj3d != nullptr && i < s->nbobj3d; i++) {
        kq_tobj3d &o = s->obj3d[i];
        for (int f = 0; o.face != nullptr && f < o.nbface; f++)
            for (int32_t &slot : o.face[f].material)
                if (slot >= j && slot > 0)
                    slot--;
    }
}

} // namespace

void kq_scn3d_purgematerial3d(kq_tscn3d *scn3d)
{
    if (scn3d == nullptr || scn3d->material == nullptr)
        return;
    kq_scn3d_releasematerial3downers(scn3d);
    // The renderer's current table may be this array: it follows each move.
    kq_tmaterial3dpipeline *pipeline = kq_material3d_getpipeline();
    const bool current = pipeline->material == scn3d->material;
    int j = 0;
    while (scn3d->material != nullptr && j < scn3d->nbmaterial) {
        kq_tmaterial3d &m = scn3d->material[j];
        if (m.animationtype == kq_material3d_animationtexture || isused(scn3d, j)) {
            j++;
            continue;
        }
        kq_scn3d_freematerial3dbitmap(&m);
        kq_array_deletecelldebug(&scn3d->nbmaterial, reinterpret_cast<void **>(&scn3d->material),
                                 static_cast<int>(sizeof(kq_tmaterial3d)), j, source, __LINE__);
        renumber(scn3d, j);
        if (current) {
            pipeline->nbmaterial = scn3d->nbmaterial;
            pipeline->material = scn3d->material;
        }
    }
}
