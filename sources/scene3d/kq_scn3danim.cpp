// Scenes: animation keys as a whole, the key hierarchy, merging and the
// object sort.
#include "kq_scn3d.h"

#include "kq_array.h"

namespace {

[[maybe_unused]] constexpr const char *source = "kq_scn3danim";

int cellindex(const kq_tscn3d *s, const void *cell)
{
    const auto *o = static_cast<const kq_tobj3d *>(cell);
    return static_cast<int>(o - s->obj3d);
}

void swapindex(int32_t &v, int a, int b)
{
    if (v == a)
        v = b;
    else if (v == b)
        v = a;
}

// Every reference to a and b changes sides: roots, parents, children.
void swapreferences(kq_tscn3d *s, int a, int b)
{
    for (int r = 0; s->parent != nullptr && r < s->nbparent; r++)
        swapindex(s->parent[r], a, b);
    for (int i = 0; i < s->nbobj3d; i++) {
        kq_tobj3d &o = s->obj3d[i];
        swapindex(o.parent, a, b);
        for (int c = 0; o.child != nullptr && c < o.nbchild; c++)
            swapindex(o.child[c], a, b);
    }
}

bool hasfaces(const kq_tobj3d *o)
{
    return o->face != nullptr && o->nbface > 0;
}

} // namespace

int kq_scn3d_sortobj3dcb(const void *a, const void *b, void *scn3d)
{
    auto *s = static_cast<kq_tscn3d *>(scn3d);
    const auto *oa = static_cast<const kq_tobj3d *>(a);
    const auto *ob = static_cast<const kq_tobj3d *>(b);
    if (s == nullptr || oa == nullptr || ob == nullptr || !hasfaces(oa) || !hasfaces(ob))
        return 0;
    const kq_tobj3dface &fa = oa->face[0];
    const kq_tobj3dface &fb = ob->face[0];
    const bool before = fb.material[0] < fa.material[0] ||
                        (fb.material[0] == fa.material[0] && fb.render[0] < fa.render[0]);
    if (!before)
        return 0;
    const int ia = cellindex(s, a);
    const int ib = cellindex(s, b);
    // Only cells of this scene's array can be renumbered.
    if (ia < 0 || ia >= s->nbobj3d || ib < 0 || ib >= s->nbobj3d)
        return 0;
    swapreferences(s, ia, ib);
    return 1;
}

void kq_scn3d_sortobj3d(kq_tscn3d *scn3d)
{
    if (scn3d == nullptr || scn3d->obj3d == nullptr || scn3d->nbobj3d <= 0)
        return;
    // The cells are about to move: no owner may keep an address into them.
    kq_scn3d_releaseobj3downers(scn3d);
    for (int i = 0; i < scn3d->nbobj3d; i++)
        kq_obj3d_sortface(&scn3d->obj3d[i]);
    kq_tobj3d scratch;
    kq_array_bubblesort(scn3d->nbobj3d, scn3d->obj3d, static_cast<int>(sizeof(kq_tobj3d)), kq_scn3d_sortobj3dcb,
                        &scratch, scn3d);
    for (int i = 0; i < scn3d->nbobj3d; i++)
        kq_obj3d_makepointer(&scn3d->obj3d[i], scn3d);
}
