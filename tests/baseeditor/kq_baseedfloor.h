#ifndef KQ_BASEEDFLOOR_H
#define KQ_BASEEDFLOOR_H

// A floor plane for the editor's collision tests: the level's world as one
// sector holding it.

#include "kq_base.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_world3d.h"

// A floor plane at height y from -4000 to 4000 in x and z, colliding on mask 1.
inline kq_tscn3d *floorscene(float y)
{
    kq_tscn3d *scene = kq_scn3d_new();
    kq_scn3d_insertobj3d(scene, "floor", 0, 0, 0);
    const float tri[2][3][2] = {{{-4000, -4000}, {4000, -4000}, {4000, 4000}},
                                {{-4000, -4000}, {4000, 4000}, {-4000, 4000}}};
    for (const auto &t : tri) {
        kq_tstream *face = kq_scn3d_startinsertobj3dsimpleface(scene, 3);
        for (const auto &q : t)
            kq_scn3d_insertobj3dsimplepoint(scene, face, q[0], y, q[1], 255, 255, 255, 255, 0, 0);
        kq_scn3d_insertobj3dsimpleface(scene, face, 0, 0, 0, 0, 255, 120, 160, 90, 2, 1);
    }
    kq_obj3d_setcollisionid(kq_scn3d_getindexedobj3d(scene, 0), 1);
    kq_scn3d_check(scene);
    return scene;
}

// The level's world becomes a floor at height y.
inline void floorworld(kq_tbase *level, float y)
{
    kq_tworld3d *world = kq_world3d_new("floor");
    kq_world3d_insertsector(world, floorscene(y));
    kq_base_insertworld3d(level, world);
}

#endif
