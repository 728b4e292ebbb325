#ifndef KQ_TESTSCN3D_H
#define KQ_TESTSCN3D_H

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_testfixtures.h"

#include "kq_obj3d.h"
#include "kq_scn3d.h"

// The cell arrays of the scene and object records as the array operations
// take them.
template <typename T> void **kq_testscn3d_cells(T **p)
{
    return reinterpret_cast<void **>(p);
}

// Objects of one triangle each, named as given, without a material.
inline kq_tscn3d *kq_testscn3d_bare(std::initializer_list<const char *> names)
{
    kq_tscn3d *s = kq_scn3d_new();
    for (const char *n : names) {
        kq_scn3d_insertobj3d(s, n, 0, 0, 0);
        kq_tobj3d *o = &s->obj3d[s->nbobj3d - 1];
        kq_obj3d_insertpoint(o, 0, 0, 0);
        kq_obj3d_insertpoint(o, 1, 0, 0);
        kq_obj3d_insertpoint(o, 0, 1, 0);
        kq_obj3d_insertface(o, 0, 1, 2);
    }
    return s;
}

// The same with the faces' material: what a skin level or clip of the file
// tests needs.
inline kq_tscn3d *kq_testscn3d_triangles(std::initializer_list<const char *> names)
{
    kq_tscn3d *s = kq_testscn3d_bare(names);
    // The writer's repair pass then adds none.
    kq_scn3d_insertmaterial3d(s, kq_bitmap_create("skin", 8, 8, 24), 1);
    return s;
}

// A clip of 2 keys for the objects "body" and "neck".
inline kq_tscn3d *kq_testscn3d_clip()
{
    kq_tscn3d *a = kq_testscn3d_triangles({"body", "neck"});
    for (int i = 0; i < 2; i++)
        for (int key = 0; key < 2; key++) {
            const kq_tquatern q{static_cast<float>(key), 0, 0, 0, 0, 0, 1};
            kq_obj3d_insertquaternanim(&a->obj3d[i], key, &q);
        }
    kq_scn3d_updatenbmaxanim(a);
    return a;
}

// The property dialog's scene: "wall", "floor", "roof", face 0 of each of 3
// channels of a shader the scene check keeps.
inline kq_tscn3d *kq_testscn3d_threechannels()
{
    kq_tscn3d *s = kq_testscn3d_triangles({"wall", "floor", "roof"});
    for (int i = 0; i < 3; i++) {
        kq_tobj3d *o = kq_scn3d_getindexedobj3d(s, i);
        kq_obj3d_setfacenbchannel(o, 0, 3);
        for (int c = 0; c < 3; c++)
            kq_obj3d_setfacerender(o, 0, c, 14);
    }
    return s;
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

// An octree insert callback over a scene's objects (user: the scene): each
// object by its bounding sphere around position + centre, the item its
// record.
inline void *kq_testscn3d_insertobj3d(float x, float y, float z, float *sx, float *sy, float *sz, float *radius,
                                      int32_t *index, void *user, int mode)
{
    kq_tscn3d *s = static_cast<kq_tscn3d *>(user);
    if (radius == nullptr)
        return nullptr;
    auto centre = [s](int i, int a) {
        const kq_tobj3d &o = s->obj3d[i];
        return a == 0 ? o.posx + o.sphereposx : a == 1 ? o.posy + o.sphereposy : o.posz + o.sphereposz;
    };
    float *sizes[3] = {sx, sy, sz};
    if (mode == kq_octree_callbackparamnode) {
        const float c[3] = {x, y, z};
        for (int i = *index < 0 ? 0 : *index; i < s->nbobj3d; i++) {
            float e[3];
            bool in = true;
            for (int a = 0; a < 3 && in; a++) {
                e[a] = std::fabs(centre(i, a) - c[a]) + s->obj3d[i].sphere;
                in = e[a] <= *sizes[a];
            }
            if (!in)
                continue;
            *index = i;
            for (int a = 0; a < 3; a++)
                *sizes[a] = e[a];
            *radius = kq_driver_sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
            return &s->obj3d[i];
        }
        return nullptr;
    }
    if (*index < 0 || *index >= s->nbobj3d)
        return nullptr;
    const float r = s->obj3d[*index].sphere;
    for (int a = 0; a < 3; a++)
        *sizes[a] = mode == kq_octree_callbackparamposition ? centre(*index, a) : r;
    if (mode == kq_octree_callbackparamsize)
        *radius = r * kq_driver_sqrt(3.0f);
    return nullptr;
}

inline int kq_testobj3d_octreereleased = 0;
inline void kq_testobj3d_onoctreerelease(void *)
{
    kq_testobj3d_octreereleased++;
}

// What every edit keeps: face corners inside the corner array and
// contiguous in face order, corner points inside the points, normals and
// morph frames in step with the points.
inline ::testing::AssertionResult kq_testobj3d_invariants(const kq_tobj3d *o)
{
    for (int f = 0; f < o->nbface; f++) {
        const kq_tobj3dface &face = o->face[f];
        if (face.firstpointface < 0 || face.firstpointface + face.nbpoint > o->nbpointface)
            return ::testing::AssertionFailure() << "face " << f << " runs past the corners";
    }
    for (int k = 0; k < o->nbpointface; k++)
        if (o->pointface[k].point < 0 || o->pointface[k].point >= o->nbpoint)
            return ::testing::AssertionFailure() << "corner " << k << " names no point";
    if (o->nbnormal != 0 && o->nbnormal != o->nbpoint)
        return ::testing::AssertionFailure() << o->nbnormal << " normals for " << o->nbpoint << " points";
    if (o->nbmorphpoint != o->nbpoint * o->nbmorph || o->nbmorphnormal != o->nbnormal * o->nbmorph)
        return ::testing::AssertionFailure() << "morph frames out of step";
    return ::testing::AssertionSuccess();
}

inline std::vector<int> kq_testobj3d_cornerpoints(const kq_tobj3d *o, int face)
{
    std::vector<int> r;
    for (int k = 0; k < o->face[face].nbpoint; k++)
        r.push_back(o->pointface[o->face[face].firstpointface + k].point);
    return r;
}

// One object of a scene: faces of the given corner counts, each corner on
// a point of its own at (i, 2i, 3i), or on the points given.
class kq_testobj3d : public kq_streamtest {
protected:
    void SetUp() override
    {
        kq_streamtest::SetUp();
        kq_testobj3d_octreereleased = 0;
        scene = kq_scn3d_new();
        kq_array_createdebug(&scene->nbobj3d, kq_testscn3d_cells(&scene->obj3d), sizeof(kq_tobj3d), 1, "test", __LINE__);
        kq_array_createdebug(&scene->nbparent, kq_testscn3d_cells(&scene->parent), sizeof(int32_t), 1, "test", __LINE__);
        o = &scene->obj3d[0];
        o->parent = -1;
        o->scn3d = scene;
    }
    void TearDown() override
    {
        EXPECT_TRUE(kq_testobj3d_invariants(o));
        kq_scn3d_free(scene);
        kq_streamtest::TearDown();
    }
    void points(int n)
    {
        kq_array_createdebug(&o->nbpoint, kq_testscn3d_cells(&o->pointsrc3d), sizeof(kq_tvector3), n, "test", __LINE__);
        for (int i = 0; i < n; i++)
            o->pointsrc3d[i] = {float(i), float(2 * i), float(3 * i)};
    }
    void faces(std::initializer_list<std::initializer_list<int>> list)
    {
        int total = 0;
        for (const auto &c : list)
            total += int(c.size());
        kq_array_createdebug(&o->nbpointface, kq_testscn3d_cells(&o->pointface), sizeof(kq_tobj3dpointface), total, "test",
                             __LINE__);
        kq_array_createdebug(&o->nbface, kq_testscn3d_cells(&o->face), sizeof(kq_tobj3dface), int(list.size()), "test",
                             __LINE__);
        int first = 0, f = 0;
        for (const auto &c : list) {
            o->face[f].nbpoint = static_cast<uint16_t>(c.size());
            o->face[f].nbchannel = 1;
            o->face[f].firstpointface = first;
            for (int p : c)
                o->pointface[first++].point = p;
            f++;
        }
    }
    // The points given, in object space.
    void points(std::initializer_list<kq_tvector3> list)
    {
        points(int(list.size()));
        int i = 0;
        for (const kq_tvector3 &p : list)
            o->pointsrc3d[i++] = p;
    }
    // Faces of the given corner counts over points of their own.
    void ownfaces(std::initializer_list<int> counts)
    {
        int total = 0;
        for (int n : counts)
            total += n;
        points(total);
        kq_array_createdebug(&o->nbpointface, kq_testscn3d_cells(&o->pointface), sizeof(kq_tobj3dpointface), total, "test",
                             __LINE__);
        kq_array_createdebug(&o->nbface, kq_testscn3d_cells(&o->face), sizeof(kq_tobj3dface), int(counts.size()), "test",
                             __LINE__);
        int first = 0, f = 0;
        for (int n : counts) {
            o->face[f].nbpoint = static_cast<uint16_t>(n);
            o->face[f].nbchannel = 1;
            o->face[f].firstpointface = first;
            for (int k = 0; k < n; k++, first++)
                o->pointface[first].point = first;
            f++;
        }
    }
    void watchoctree()
    {
        o->octree.parentvalue = o;
        o->octree.parentcallback = kq_testobj3d_onoctreerelease;
    }
    kq_tscn3d *scene = nullptr;
    kq_tobj3d *o = nullptr;
};

#endif
