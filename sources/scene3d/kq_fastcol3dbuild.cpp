/*
 * Copies each face's corners through one reused buffer into a new collision mesh, which the caller
 * receives once linked.
 */
#include "kq_fastcol3dbuild.h"

#include <vector>

#include "kq_obj3d.h"

kq_tfastcol3d *kq_fastcol3d_new(kq_tobj3d *obj3d)
{
    if (obj3d == nullptr)
        return nullptr;
    kq_tfastcol3d *mesh = kq_fastcol3d_create();
    if (mesh == nullptr)
        return nullptr;
    std::vector<float> corner;
    const int nbface = kq_obj3d_getnbface(obj3d);
    for (int i = 0; i < nbface; i++) {
        const int n = kq_obj3d_getnbpointface(obj3d, i);
        // Three floats per corner, so 4 corners give 12; a negative count becomes an empty buffer
        // instead of a huge size.
        corner.assign(static_cast<size_t>(n > 0 ? n : 0) * 3, 0.0f);
        for (int k = 0; k < n; k++)
            kq_obj3d_getpointface(obj3d, i, k, &corner[k * 3], &corner[k * 3 + 1], &corner[k * 3 + 2]);
        kq_fastcol3d_addpolygon(mesh, n, corner.data());
    }
    kq_fastcol3d_makelink(mesh, 1);
    return mesh;
}
