#ifndef KQ_TESTSCN3D_H
#define KQ_TESTSCN3D_H

#include <gtest/gtest.h>

#include <vector>

#include "kq_obj3d.h"
#include "kq_scn3d.h"

// The cell arrays of the scene and object records as the array operations
// take them.
template <typename T> void **kq_testscn3d_cells(T **p)
{
    return reinterpret_cast<void **>(p);
}

// The record invariants every mutating operation keeps: each object listed
// once, as a child of its parent or as a root; no cycle; each face's corners
// inside the corner array and each corner's point inside the points; with
// runtime, also the runtime points there and every object linked to its
// scene.
inline ::testing::AssertionResult kq_testscn3d_invariants(const kq_tscn3d *s, bool runtime)
{
    std::vector<int> listed(static_cast<size_t>(s->nbobj3d), 0);
    for (int r = 0; r < s->nbparent; r++) {
        const int i = s->parent[r];
        if (i < 0 || i >= s->nbobj3d || s->obj3d[i].parent != -1)
            return ::testing::AssertionFailure() << "root " << r << " names " << i;
        listed[static_cast<size_t>(i)]++;
    }
    for (int p = 0; p < s->nbobj3d; p++) {
        const kq_tobj3d &o = s->obj3d[p];
        for (int c = 0; c < o.nbchild; c++) {
            const int i = o.child[c];
            if (i < 0 || i >= s->nbobj3d || s->obj3d[i].parent != p)
                return ::testing::AssertionFailure() << "child " << c << " of " << p << " names " << i;
            listed[static_cast<size_t>(i)]++;
        }
        int up = o.parent;
        for (int step = 0; up != -1; step++) {
            if (up < 0 || up >= s->nbobj3d || step >= s->nbobj3d)
                return ::testing::AssertionFailure() << "object " << p << " has a bad parent chain";
            up = s->obj3d[up].parent;
        }
        for (int f = 0; f < o.nbface; f++) {
            const kq_tobj3dface &face = o.face[f];
            if (face.firstpointface < 0 || face.firstpointface + face.nbpoint > o.nbpointface)
                return ::testing::AssertionFailure() << "face " << f << " of " << p << " runs past the corners";
        }
        for (int k = 0; k < o.nbpointface; k++)
            if (o.pointface[k].point < 0 || o.pointface[k].point >= o.nbpoint)
                return ::testing::AssertionFailure() << "corner " << k << " of " << p << " names no point";
        if (runtime && o.nbpoint > 0 && (o.pointdst3d == nullptr || o.pointdst2d == nullptr))
            return ::testing::AssertionFailure() << "object " << p << " has no runtime points";
        if (runtime && o.scn3d != s)
            return ::testing::AssertionFailure() << "object " << p << " is not linked to its scene";
    }
    for (int i = 0; i < s->nbobj3d; i++)
        if (listed[static_cast<size_t>(i)] != 1)
            return ::testing::AssertionFailure() << "object " << i << " listed " << listed[static_cast<size_t>(i)]
                                                 << " times";
    return ::testing::AssertionSuccess();
}

#endif
