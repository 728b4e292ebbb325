/*
 * Builds small scenes of one-face objects, shines lights on them and checks the frame colours and
 * flags that the lights leave behind. The fixture swaps the pipeline's sphere and box visibility
 * tests for stubs that decide by x alone and log what they were asked in the global view. A
 * typical test adds objects, copies their static state into the frame fields with place, calls a
 * light, then reads colordst and flags. Lights add up in the frame colours, so place must run
 * again before a scene is lit afresh for comparison. Several tests repeat the same lights on
 * thread pools of different sizes, or with and without an octree, and demand identical bytes.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "kq_array.h"
#include "kq_driver.h"
#include "kq_mem.h"
#include "kq_obj3d.h"
#include "kq_octree.h"
#include "kq_profile.h"
#include "kq_scn3d.h"
#include "kq_stream.h"
#include "kq_testscn3d.h"
#include "kq_thread.h"
#include "kq_xarray.h"

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The pipeline's visibility, made simple: what lies left of a line in x is
// seen. Every tested centre is remembered.
struct seen {
    // The default is far beyond every object, so all is in sight until a test lowers it.
    float maxx = 1e30f;
    std::vector<std::pair<float, float>> spheres; // centre x, radius
    const kq_tmatrix *matrix = nullptr;
    float camerax = 0;
    std::vector<int> lightdepth; // the "Light" timer's nesting at each call
};
seen view;

// Gives -1 while the profiler has no table, so the sphere stub can call this in tests that never
// install the profiler. Otherwise it is the number of "Light" timers now open: 0 outside, 1 inside
// one.
int lighttimerdepth()
{
    if (ptr_tprofile.elements == nullptr)
        return -1;
    return static_cast<kq_tprofileelement *>(kq_xarray_getcell(ptr_tprofile.elements, kq_profile_elementlight, 0))
        ->depth;
}

// Logs the question first, then answers by the sphere's left edge, so refused spheres are in the
// log too. With maxx 38, a sphere at x 40 is seen with radius 3 (37 < 38) but not with radius 1
// (39).
int spherevisible(float cx, float, float, const kq_tmatrix *matrix, float x, float, float, float radius)
{
    view.spheres.push_back({x, radius});
    view.lightdepth.push_back(lighttimerdepth());
    view.matrix = matrix;
    view.camerax = cx;
    return x - radius < view.maxx ? 0x10000 : 0;
}

// Same rule as the sphere stub with the half width in place of the radius, but nothing is logged,
// so view.spheres holds sphere questions only.
int boxvisible(float, float, float, const kq_tmatrix *, float x, float, float, float sizex, float, float)
{
    return x - sizex < view.maxx ? 0x18000 : 0;
}

// Gives each test an empty scene and the stubbed visibility, and puts threads and pipeline back
// afterwards. The helpers build objects whose frame state can be worked out by hand.
class kq_scn3dlighttest : public kq_streamtest {
protected:
    void SetUp() override
    {
        kq_streamtest::SetUp();
        // The log is a global, so what the previous test left must be wiped here.
        view = seen{};
        // Starting from the current table keeps its other entries; only the two visibility tests
        // are replaced.
        saved = *kq_obj3d_getpipelinelend();
        kq_tobj3dpipelinelend lend = saved;
        lend.checkspherevisibility = spherevisible;
        lend.checkboxvisibility = boxvisible;
        stub = lend;
        // The table handed over is a member, not the local copy, so its address stays good until
        // TearDown takes it back.
        kq_obj3d_setpipelinelend(&stub);
        scene = kq_scn3d_new();
    }
    void TearDown() override
    {
        kq_octree_free(octree);
        kq_scn3d_free(scene);
        // The count is still 0 with one install left, so the loop runs until it is negative and
        // nested installs are undone as well.
        while (kq_thread_getinstallcount() >= 0)
            kq_thread_uninstall();
        kq_thread_forcenbcore(0);
        kq_obj3d_setpipelinelend(nullptr);
        kq_streamtest::TearDown();
    }
    // Restarts the thread pool with the given number of cores. The old pool has to go first and
    // the number has to be forced before the install. A failed ASSERT here leaves only this
    // helper, not the calling test.
    void pool(int cores)
    {
        while (kq_thread_getinstallcount() >= 0)
            kq_thread_uninstall();
        kq_thread_forcenbcore(cores);
        ASSERT_EQ(kq_thread_install(), 0);
    }
    // An object at (x, y, z) with one face over the given points (object
    // space); static colours (255, 10, 20, 30), frame colours the same;
    // camera space equal to world space.
    kq_tobj3d *add(float x, float y, float z, std::vector<kq_tvector3> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})
    {
        kq_scn3d_insertobj3d(scene, "o", x, y, z);
        const int index = scene->nbobj3d - 1;
        kq_tstream *s = kq_scn3d_startinsertobj3dsimpleface(scene, static_cast<int>(points.size()));
        for (const kq_tvector3 &p : points)
            kq_scn3d_insertobj3dsimplepoint(scene, s, p.x, p.y, p.z, 255, 10, 20, 30, 0, 0);
        kq_scn3d_insertobj3dsimpleface(scene, s, index, 3, 1, 0, 255, 255, 255, 255, 2, 0);
        // Looked up after the insert, because the record lives in the scene's array; take the
        // address again once more objects have been added.
        kq_tobj3d *o = &scene->obj3d[index];
        // The sphere has to exist before place, which copies its centre into the camera fields.
        kq_obj3d_makesphere(o);
        place(o);
        return o;
    }
    // Stands in for the transform step: camera position is source position, and points are only
    // shifted by it. It also puts the static colours back, which is how tests undo earlier lights.
    // Flags are left alone, so the lit flag has to be cleared separately.
    static void place(kq_tobj3d *o)
    {
        o->posdstx = o->posx;
        o->posdsty = o->posy;
        o->posdstz = o->posz;
        o->sphereposdstx = o->sphereposx;
        o->sphereposdsty = o->sphereposy;
        o->sphereposdstz = o->sphereposz;
        for (int i = 0; i < o->nbpoint; i++)
            o->pointdst3d[i] = {o->pointsrc3d[i].x + o->posx, o->pointsrc3d[i].y + o->posy,
                                o->pointsrc3d[i].z + o->posz};
        // The four bytes are alpha, red, green and blue, in that order.
        for (int k = 0; k < o->nbpointface; k++)
            std::memcpy(o->pointface[k].colordst, o->pointface[k].color, 4);
    }
    // Camera normals, one per point.
    static void normals(kq_tobj3d *o, std::vector<kq_tvector3> n)
    {
        // Makes room for one normal per point; the lights ignore the normals of an object that has
        // fewer normals than points.
        kq_array_createdebug(&o->nbnormal, kq_testscn3d_cells(&o->normalsrc), sizeof(kq_tvector3), o->nbpoint,
                             "test", __LINE__);
        kq_obj3d_makepointer(o, o->scn3d);
        place(o);
        // A short list is repeated over the points: two normals on four points go 0, 1, 0, 1.
        // Source and camera normals are equal, as no rotation is involved.
        for (int i = 0; i < o->nbpoint; i++)
            o->normaldst[i] = o->normalsrc[i] = n[static_cast<size_t>(i) % n.size()];
    }
    // Every frame colour and flags word of the scene, in order.
    std::vector<uint8_t> frame() const
    {
        // The flags are part of the snapshot, so two equal frames also mean that the same objects
        // were marked as lit. An object without corners adds its flags only.
        std::vector<uint8_t> bytes;
        for (int i = 0; i < scene->nbobj3d; i++) {
            const kq_tobj3d &o = scene->obj3d[i];
            const auto *f = reinterpret_cast<const uint8_t *>(&o.flags);
            bytes.insert(bytes.end(), f, f + sizeof o.flags);
            for (int k = 0; k < o.nbpointface; k++)
                bytes.insert(bytes.end(), o.pointface[k].colordst, o.pointface[k].colordst + 4);
        }
        return bytes;
    }
    // An octree over the objects' spheres, items the object records.
    void buildoctree(float half)
    {
        // The tree's items are addresses inside the scene's object array, so build it after the
        // last object has been added.
        octree = kq_octree_new(0, 0, 0, half, half, half, 1.0f, kq_testscn3d_insertobj3d, scene);
        ASSERT_NE(octree, nullptr);
        // With a single node there would be no branch for a walk to skip, so the tree must have
        // split.
        ASSERT_GT(octree->nbnode, 1);
    }
    uint8_t red(int obj, int corner) const { return scene->obj3d[obj].pointface[corner].colordst[1]; }
    // The flag says that a light reached the object's sphere; it can be set although no corner
    // changed colour.
    bool lit(int obj) const { return (scene->obj3d[obj].flags & kq_obj3d_flagdynamiclightset) != 0; }

    kq_tobj3dpipelinelend saved{};
    kq_tobj3dpipelinelend stub{};
    kq_tscn3d *scene = nullptr;
    kq_toctree *octree = nullptr;
};

TEST_F(kq_scn3dlighttest, NullScenesEmptyObjectsAndNaNsAreHarmless)
{
    kq_tmatrix m{};
    // There is nothing to compare for null scenes and objects: coming through these calls is the
    // check.
    kq_scn3d_addambientdst(nullptr, 1, 1, 1);
    kq_scn3d_mulambientdst(nullptr, 1, 1, 1);
    kq_scn3d_addomnidst(nullptr, 1, 1, 1, 0, 0, 0, 10);
    kq_scn3d_addparallelomnidst(nullptr, 0, 0, 0, 1, 1, 1, 0, 0, 1, 10);
    kq_scn3d_addomnistatic(nullptr, nullptr, 0, 0, 0, &m, 1, 1, 1, 0, 0, 0, 10);
    kq_scn3d_addambientstatic(nullptr, nullptr, 0, 0, 0, &m, 1, 1, 1, 0, 0, 0, 10);
    kq_scn3d_addomnidstobj3d(nullptr, 1, 1, 1, 0, 0, 0, 10);
    kq_scn3d_addomnistaticobj3d(nullptr, 0, 0, 0, &m, 1, 1, 1, 0, 0, 0, 10);
    // An empty scene, then objects without points or faces beside one with
    // the point-normal flags and no normals, on one core and on four.
    kq_scn3d_addomnidst(scene, 1, 1, 1, 0, 0, 0, 10);
    kq_scn3d_insertobj3d(scene, "empty", 0, 0, 0);
    // The sphere is set by hand, since there are no points to make one from; with it the lights at
    // the origin reach the object.
    scene->obj3d[0].sphere = 5;
    kq_tobj3d *o = add(0, 0, 0);
    o->flags |= kq_obj3d_maskpointnormal;
    kq_scn3d_insertobj3d(scene, "nopoints", 0, 0, 0);
    scene->obj3d[2].flags = kq_obj3d_maskpointnormal;
    scene->obj3d[2].sphere = 5;
    for (int cores : {1, 4}) {
        pool(cores);
        kq_scn3d_addambientdst(scene, 1, 1, 1);
        kq_scn3d_mulambientdst(scene, 256, 256, 256);
        kq_scn3d_addomnidst(scene, 1, 1, 1, 0, 0, 0, 10);
        kq_scn3d_addparallelomnidst(scene, 0, 0, 0, 1, 1, 1, 0, 0, 1, 10);
        kq_scn3d_addomnistatic(scene, nullptr, 0, 0, 0, &m, 1, 1, 1, 0, 0, 0, 10);
        kq_scn3d_addambientstatic(scene, nullptr, 0, 0, 0, &m, 1, 1, 1, 0, 0, 0, 10);
    }
    EXPECT_TRUE(lit(0)) << "an object without corners is still touched";
    // NaN lights, radii and positions light nothing.
    const std::vector<uint8_t> before = frame();
    // Each row is x, y, z, radius. A comparison with NaN is false, so a check of the form "skip if
    // too far" would let these lights through, and the colours of 100 would show it.
    const float lights[][4] = {{nan, 0, 0, 10}, {0, 0, 0, nan}, {0, nan, 0, 10}};
    for (const auto &l : lights) {
        kq_scn3d_addomnidst(scene, 100, 100, 100, l[0], l[1], l[2], l[3]);
        kq_scn3d_addparallelomnidst(scene, 0, 0, 1, 100, 100, 100, l[0], l[1], l[2], l[3]);
        kq_scn3d_addomnistatic(scene, nullptr, 0, 0, 0, &m, 100, 100, 100, l[0], l[1], l[2], l[3]);
        kq_scn3d_addambientstatic(scene, nullptr, 0, 0, 0, &m, 100, 100, 100, l[0], l[1], l[2], l[3]);
    }
    // Now the lights are sound and the objects are not: both the camera and the source position
    // are spoilt, since the two families of lights read different ones.
    for (int i = 0; i < scene->nbobj3d; i++) {
        kq_tobj3d &n = scene->obj3d[i];
        n.posdstx = n.posx = nan;
        if (n.nbpoint > 0)
            n.pointdst3d[0].x = n.pointsrc3d[0].x = nan;
    }
    kq_scn3d_addomnidst(scene, 100, 100, 100, 0, 0, 0, 10);
    kq_scn3d_addparallelomnidst(scene, 0, 0, 1, 100, 100, 100, 0, 0, 0, 10);
    kq_scn3d_addomnistatic(scene, nullptr, 0, 0, 0, &m, 100, 100, 100, 0, 0, 0, 10);
    kq_scn3d_addambientstatic(scene, nullptr, 0, 0, 0, &m, 100, 100, 100, 0, 0, 0, 10);
    EXPECT_EQ(frame(), before);
}

TEST_F(kq_scn3dlighttest, PointLightByCornerDistanceAndNormal)
{
    // Corner 0 is the one tested; corners 1 and 2 lie out of every light.
    const kq_tvector3 up = {0, 0, 1}, down = {0, 0, -1}, side = {0, 0.6f, 0.8f};
    // The gain is colour x (1 - d / radius), times the cosine to the light if normals count, cut
    // to a whole number. Halfway, 101 x 0.5 = 50.5 turns 10 into 60; tilted, 100 x 0.5 x 0.8 = 40
    // turns it into 50. The light lies towards -z from the corner, so "down" faces it. At the
    // light itself there is no direction, so a corner with normals gains nothing.
    const struct {
        const char *what;
        float cz;              // corner 0 at (0, 0, cz), the light at the origin
        float radius;
        // Normals count only if one of the point-normal flags is set and there is a normal for
        // every point; otherwise the light is added flat.
        int normals;           // camera normals given: 1 for each point, 2 one short
        uint32_t flags;
        kq_tvector3 normal;
        int colour;
        // Results are held within 0 .. 255: 200 + 100 gives 255 and 200 - 300 gives 0. The huge
        // colour must end at 255 too, not wrap round.
        uint8_t start, want;
    } cases[] = {
        {"exactly at the radius", 5, 5, 0, 0, up, 100, 10, 10},
        {"just inside, below 1", 4.999f, 5, 0, 0, up, 100, 10, 10},
        {"at the light, no normals", 0, 5, 0, 0, up, 100, 10, 110},
        {"at the light, normals", 0, 5, 1, kq_obj3d_flagenvmap, down, 100, 10, 10},
        {"halfway", 2.5f, 5, 0, 0, up, 101, 10, 60},
        {"halfway, facing", 2.5f, 5, 1, kq_obj3d_flagforcenormal, down, 101, 10, 60},
        {"halfway, facing away", 2.5f, 5, 1, kq_obj3d_flagforcenormal, up, 101, 10, 10},
        {"halfway, tilted", 2.5f, 5, 1, kq_obj3d_flagembossbumpmap, {0, 0.6f, -0.8f}, 100, 10, 50},
        {"flags without normals", 2.5f, 5, 0, kq_obj3d_flagenvlight, side, 101, 10, 60},
        {"normals without flags", 2.5f, 5, 1, 0, up, 101, 10, 60},
        {"normals short of the points", 2.5f, 5, 2, kq_obj3d_flagforcenormal, up, 101, 10, 60},
        {"clamped", 0, 5, 0, 0, up, 100, 200, 255},
        {"huge colour", 0, 5, 0, 0, up, 0x7fffffff, 200, 255},
        {"negative colour", 0, 5, 0, 0, up, -300, 200, 0},
        {"radius 0", 0, 0, 0, 0, up, 100, 10, 10},
        {"negative radius", 0, -5, 0, 0, up, 100, 10, 10},
    };
    for (const auto &c : cases) {
        kq_scn3d_free(scene);
        scene = kq_scn3d_new();
        kq_tobj3d *o = add(0, 0, 0, {{0, 0, c.cz}, {100, 0, 0}, {0, 100, 0}});
        if (c.normals)
            normals(o, {c.normal});
        if (c.normals == 2)
            o->nbnormal = o->nbpoint - 1;
        o->flags |= c.flags;
        o->sphere = 1000; // the object reaches every light
        o->pointface[0].colordst[1] = c.start;
        o->pointface[0].colordst[0] = 77;
        kq_scn3d_addomnidst(scene, c.colour, 0, 0, 0, 0, 0, c.radius);
        EXPECT_EQ(o->pointface[0].colordst[1], c.want) << c.what;
        EXPECT_EQ(o->pointface[0].colordst[2], 20) << c.what << ": a colour of 0 adds nothing";
        EXPECT_EQ(o->pointface[0].colordst[0], 77) << c.what << ": alpha stays";
        EXPECT_EQ(o->pointface[1].colordst[1], 10) << c.what << ": out of the light";
        // The huge sphere is reached by every light with a radius above 0, even where the tested
        // corner gains nothing.
        EXPECT_EQ(lit(0), c.radius > 0) << c.what;
    }
}

TEST_F(kq_scn3dlighttest, PointLightReachesObjectsBySphere)
{
    kq_tobj3d *o = add(10, 0, 0);
    o->sphere = 1;
    o->sphereposx = o->sphereposy = o->sphereposz = 0;
    o->sphereposdstx = o->sphereposdsty = o->sphereposdstz = 0;
    // The camera position + placed sphere centre, not the source position.
    o->posx = 100;
    // The object's sphere has radius 1 and its centre is 10 away, so the light needs 10 < radius +
    // 1. At 9.0 the spheres just touch, which is not enough; 9.1 reaches the sphere but not the
    // corner at 10.
    const struct {
        float radius;
        bool touched;
    } cases[] = {{8.9f, false}, {9.0f, false}, {9.1f, true}};
    for (const auto &c : cases) {
        // The lit flag stays once set, so it is cleared before each radius.
        o->flags = 0;
        kq_scn3d_addomnidst(scene, 50, 50, 50, 0, 0, 0, c.radius);
        EXPECT_EQ(lit(0), c.touched) << c.radius;
        EXPECT_EQ(red(0, 0), 10) << "the corners stay out of the light";
    }
    // This light sits right on the object, so only the hidden flag can keep it off.
    o->flags = kq_obj3d_flaghidden;
    kq_scn3d_addomnidst(scene, 50, 50, 50, 10, 0, 0, 5);
    EXPECT_EQ(o->flags, kq_obj3d_flaghidden);
    EXPECT_EQ(red(0, 0), 10);
}

TEST_F(kq_scn3dlighttest, ParallelLightDirectionAndAttenuatedColourOncePerScene)
{
    // Q (0, 0, 0), L (3, 0, 4): d 5, direction (0.6, 0, 0.8); radius 10: f 0.5.
    for (float x : {0.0f, 0.0f, 0.0f, 100.0f})
        add(x, 0, 0);
    // Objects live in the scene's array: their addresses once all are in.
    kq_tobj3d *flat = &scene->obj3d[0];
    kq_tobj3d *facing = &scene->obj3d[1];
    kq_tobj3d *noflags = &scene->obj3d[2];
    kq_tobj3d *far = &scene->obj3d[3];
    // One normal for each corner: against the direction (0.6, 0, 0.8) their cosines are 0.6, 0.8
    // and -0.8.
    normals(facing, {{1, 0, 0}, {0, 0, 1}, {0, 0, -1}});
    facing->flags |= kq_obj3d_flagrefmap;
    noflags->flags |= kq_obj3d_flagabsmap; // flags, no normals: the colour itself
    for (int i = 0; i < 4; i++)
        scene->obj3d[i].sphere = 1;
    // The colour is weakened once, by the distance from Q to L: 101, 51 and 255 times 0.5 are cut
    // to 50, 25 and 127. Normals then scale that result, so blue gains 127 x 0.6 = 76 on the first
    // facing corner.
    kq_scn3d_addparallelomnidst(scene, 0, 0, 0, 101, 51, 255, 3, 0, 4, 10);
    // Attenuated (50, 25, 127) added flat, far from any corner.
    EXPECT_EQ(red(0, 0), 60);
    EXPECT_EQ(flat->pointface[2].colordst[2], 45);
    EXPECT_EQ(flat->pointface[1].colordst[3], 157);
    EXPECT_EQ(noflags->pointface[0].colordst[3], 157);
    // Lambert by the unit direction: 0.6, 0.8 and facing away.
    EXPECT_EQ(facing->pointface[0].colordst[1], 10 + 30);
    EXPECT_EQ(facing->pointface[0].colordst[3], 30 + 76);
    EXPECT_EQ(facing->pointface[1].colordst[1], 10 + 40);
    EXPECT_EQ(facing->pointface[2].colordst[1], 10);
    EXPECT_FALSE(lit(3)) << "outside the light sphere";
    EXPECT_EQ(far->pointface[0].colordst[1], 10);

    // Q at L: the full colour flat, no direction for the normals.
    const std::vector<uint8_t> before = frame();
    // Distance 0 gives factor 1, so flat red goes from 60 to 160. With no direction to compare,
    // the facing object keeps its 40.
    kq_scn3d_addparallelomnidst(scene, 3, 0, 4, 100, 0, 0, 3, 0, 4, 10);
    EXPECT_EQ(red(0, 0), 160);
    EXPECT_EQ(facing->pointface[0].colordst[1], 40);
    // Q at or beyond the radius, or no radius: nothing at all.
    const std::vector<uint8_t> after = frame();
    // Q is exactly 10 from L here, so the factor has fallen to 0.
    kq_scn3d_addparallelomnidst(scene, 0, 0, 0, 100, 100, 100, 10, 0, 0, 10);
    kq_scn3d_addparallelomnidst(scene, 0, 0, 0, 100, 100, 100, 0, 0, 0, 0);
    EXPECT_EQ(frame(), after);
    // The middle call did change the frame, so the snapshot can tell a light from none.
    EXPECT_NE(before, after);
}

TEST_F(kq_scn3dlighttest, AmbientAddAndMultiply)
{
    add(0, 0, 0);
    add(0, 0, 0);
    kq_tobj3d *o = &scene->obj3d[0];
    kq_tobj3d *hidden = &scene->obj3d[1];
    hidden->flags = kq_obj3d_flaghidden;
    o->pointface[0].colordst[0] = 9;
    // Multiplying writes the frame colour anew from the static one, while adding builds on the
    // frame colour, so the multiply comes first. Red: 10 x 512 / 256 = 20, then 20 + 250 is held
    // at 255. Green: 20 - 30 is held at 0.
    kq_scn3d_mulambientdst(scene, 512, 256, 0);
    EXPECT_EQ(o->pointface[0].colordst[1], 20) << "256 = 1.0, from the static colour";
    EXPECT_EQ(o->pointface[0].colordst[2], 20);
    EXPECT_EQ(o->pointface[0].colordst[3], 0);
    kq_scn3d_addambientdst(scene, 250, -30, 5);
    EXPECT_EQ(o->pointface[0].colordst[1], 255);
    EXPECT_EQ(o->pointface[0].colordst[2], 0);
    EXPECT_EQ(o->pointface[0].colordst[3], 5);
    EXPECT_EQ(o->pointface[0].colordst[0], 9);
    EXPECT_TRUE(lit(0));
    EXPECT_EQ(hidden->flags, kq_obj3d_flaghidden);
    EXPECT_EQ(hidden->pointface[0].colordst[1], 10);
}

// Objects 0 .. 5 along x, 10 apart; the camera sees up to x = 38.
class kq_scn3dlightsector : public kq_scn3dlighttest {
protected:
    void SetUp() override
    {
        kq_scn3dlighttest::SetUp();
        for (int i = 0; i < 6; i++)
            add(10.0f * i, 0, 0);
        // The camera points are not what the sector lights use.
        for (int i = 0; i < 6; i++)
            for (int p = 0; p < 3; p++)
                scene->obj3d[i].pointdst3d[p] = {-500, -500, -500};
        // Must follow the base SetUp, which resets view.
        view.maxx = 38;
    }
    // The stubs never read it; the tests compare its address to see that it was passed on.
    kq_tmatrix matrix{};
};

TEST_F(kq_scn3dlightsector, PointLightOnTheVisibleObjectsByTheirSourcePoints)
{
    scene->obj3d[1].flags = kq_obj3d_flaghidden;
    // Light at (25, 0, 0), radius 16: objects 1 (hidden), 2, 3 and 4 reach
    // it, 4 is out of sight; 0 and 5 are out of the light.
    auto run = [this](kq_toctree *tree) {
        // Colours, flags and the sphere log are all reset, so each run can be compared with the
        // other; only the hidden flag is kept.
        for (int i = 0; i < 6; i++)
            place(&scene->obj3d[i]);
        for (int i = 0; i < 6; i++)
            scene->obj3d[i].flags &= kq_obj3d_flaghidden;
        view.spheres.clear();
        kq_scn3d_addomnistatic(scene, tree, 7, 0, 0, &matrix, 120, 0, 0, 25, 0, 0, 16);
        return frame();
    };
    const std::vector<uint8_t> plain = run(nullptr);
    EXPECT_EQ(view.matrix, &matrix);
    EXPECT_EQ(view.camerax, 7);
    // The light's parameters are left in this shared record, where the octree callbacks find them.
    EXPECT_EQ(ptr_tscn3daddomnicb.radius, 16);
    EXPECT_EQ(ptr_tscn3daddomnicb.r, 120);
    const bool want[6] = {false, false, true, true, false, false};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(lit(i), want[i]) << i;
    // Corner (20, 0, 0): d 5, 120 x 11 / 16 = 82.5; (21, 0, 0): 90.
    EXPECT_EQ(red(2, 0), 10 + 82);
    EXPECT_EQ(red(2, 1), 10 + 90);
    EXPECT_EQ(red(3, 0), 10 + 82);
    // The first corners of objects 1 and 4 are both 15 from the light and would gain 120 x 1 / 16
    // = 7. Staying at 10 shows that hiding and the sight test held them back.
    EXPECT_EQ(red(1, 0), 10);
    EXPECT_EQ(red(4, 0), 10);

    buildoctree(60);
    const std::vector<uint8_t> walked = run(octree);
    EXPECT_EQ(walked, plain);
    // Through the octree, the far objects' spheres are never asked about.
    const std::set<std::pair<float, float>> asked(view.spheres.begin(), view.spheres.end());
    for (int i : {0, 5}) {
        const kq_tobj3d &far = scene->obj3d[i];
        EXPECT_EQ(asked.count({far.posx + far.sphereposx, far.sphere}), 0u) << i;
    }
    EXPECT_EQ(asked.count({scene->obj3d[2].posx + scene->obj3d[2].sphereposx, scene->obj3d[2].sphere}), 1u);

    // No radius, or a light the camera's nodes miss: nothing.
    const std::vector<uint8_t> before = frame();
    kq_scn3d_addomnistatic(scene, octree, 0, 0, 0, &matrix, 120, 0, 0, 25, 0, 0, 0);
    kq_scn3d_addomnistatic(scene, octree, 0, 0, 0, &matrix, 120, 0, 0, 500, 0, 0, 16);
    kq_scn3d_addomnistatic(scene, nullptr, 0, 0, 0, &matrix, 120, 0, 0, 500, 0, 0, 16);
    EXPECT_EQ(frame(), before);
}

TEST_F(kq_scn3dlightsector, NodeTestNeedsSphereBoxAndLight)
{
    // The callbacks read the light from this record, so a direct call needs it filled first: here
    // a light at (20, 0, 0) with radius 5.
    ptr_tscn3daddomnicb = {nullptr, 0, 0, 0, &matrix, 1, 1, 1, 20, 0, 0, 5};
    // Without an item the callback judges a node: 0 to go on, -1 to skip it. The first row passes:
    // distance 8 is below 5 + 7 for the sphere and below 5 + 4 along x. In the fifth the sphere is
    // reached (10 < 25) but the box is not (10 > 9).
    const struct {
        const char *what;
        float x, size, radius;
        int32_t want;
    } cases[] = {
        {"reached and seen", 12, 4, 7, 0},
        {"sphere out of sight", 40, 4, 1, -1},
        {"box out of sight", 40, 1, 3, -1},
        {"light misses the sphere", 0, 4, 14, -1},
        {"light misses along x", 10, 4, 20, -1},
        {"NaN", nan, 4, 7, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kq_scn3d_addomnistaticcbk(c.x, 0, 0, c.size, c.size, c.size, c.radius, nullptr, scene), c.want)
            << c.what;
    // Items are the scene's objects; anything else is passed over.
    kq_tobj3d stranger{};
    EXPECT_EQ(kq_scn3d_addomnistaticcbk(0, 0, 0, -1, -1, -1, -1, &stranger, scene), 0);
    // This address lies inside the object array but not at the start of a record, so a range check
    // alone would not be enough.
    EXPECT_EQ(kq_scn3d_addambientstaticcbk(0, 0, 0, -1, -1, -1, -1, reinterpret_cast<char *>(scene->obj3d) + 4, scene),
              0);
    EXPECT_EQ(stranger.flags, 0u);
}

TEST_F(kq_scn3dlightsector, AmbientOnTheVisibleObjectsInTheLightAsJobs)
{
    scene->obj3d[3].flags = kq_obj3d_flaghidden;
    buildoctree(60);
    // Light at (10, 0, 0), radius 12: objects 0, 1, 2 reach it; 3 hidden.
    std::vector<uint8_t> want;
    for (int cores : {1, 2, 4}) {
        for (bool tree : {false, true}) {
            pool(cores);
            for (int i = 0; i < 6; i++) {
                place(&scene->obj3d[i]);
                scene->obj3d[i].flags &= kq_obj3d_flaghidden;
            }
            // Cleared so that a job found in a slot afterwards must come from this call.
            for (int slot = 0; slot < 4; slot++)
                kq_thread_setvoidparameter(slot, 0, nullptr);
            // The workers park once started: then the first job is the top slot's.
            while (cores > 1 && kq_thread_getstate(cores - 1) != 0)
                kq_thread_switch();
            kq_scn3d_addambientstatic(scene, tree ? octree : nullptr, 0, 0, 0, &matrix, 100, -5, 300, 10, 0, 0, 12);
            EXPECT_EQ(ptr_tscn3daddomnicb.scn3d, scene);
            // The light waits for its jobs before it returns, so the colours can be read at once.
            for (int slot = 1; slot < cores; slot++)
                EXPECT_EQ(kq_thread_getstate(slot), 0) << "every worker is idle on return";
            if (cores > 1) {
                // Jobs of one object each went to the workers.
                const void *job = kq_thread_getvoidparameter(cores - 1, 0);
                // Which of the lit objects comes first depends on the walk, so any of the three
                // will do.
                EXPECT_TRUE(job == &scene->obj3d[0] || job == &scene->obj3d[1] || job == &scene->obj3d[2]) << cores;
                EXPECT_EQ(kq_thread_getintparameter(cores - 1, 1), 1);
            }
            // The first round, one core without an octree, sets the frame that all the others must
            // match.
            if (want.empty())
                want = frame();
            EXPECT_EQ(frame(), want) << cores << " cores, octree " << tree;
        }
    }
    const bool touched[6] = {true, true, true, false, false, false};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(lit(i), touched[i]) << i;
    // Ambient light does not fade with distance: each corner gains the full colour, so red is 10 +
    // 100, green 20 - 5 and blue 30 + 300, held at 255.
    EXPECT_EQ(red(0, 0), 110);
    EXPECT_EQ(scene->obj3d[2].pointface[2].colordst[2], 15);
    EXPECT_EQ(scene->obj3d[1].pointface[1].colordst[3], 255);
    EXPECT_EQ(red(3, 0), 10);
}

TEST_F(kq_scn3dlightsector, AnObjectNamedTwiceByTheOctreeIsNeverLitTwiceAtOnce)
{
    buildoctree(60);
    view.maxx = 1e30f;
    // Name object 0 once more in every node that holds items.
    for (int n = 0; n < octree->nbnode; n++) {
        // The present count is the index just past the last item, so the extra name is appended.
        const int k = kq_octree_nodegetnbinclude(octree, n);
        kq_octree_nodeinsertinclude(octree, n, k);
        kq_octree_nodesetinclude(octree, n, k, 0, &scene->obj3d[0]);
    }
    std::vector<uint8_t> want;
    for (int cores : {1, 2, 4}) {
        pool(cores);
        for (int i = 0; i < 6; i++) {
            place(&scene->obj3d[i]);
            scene->obj3d[i].flags = 0;
        }
        // A red of 1 makes the colour a counter of namings. Two threads adding to the same object
        // at once could lose a step, and the total would come out short.
        kq_scn3d_addambientstatic(scene, octree, 0, 0, 0, &matrix, 1, 0, 0, 10, 0, 0, 100);
        if (want.empty())
            want = frame();
        EXPECT_EQ(frame(), want) << cores << " cores";
    }
    // One for the object's own place in the tree, plus one for each node.
    EXPECT_EQ(red(0, 0), 10 + octree->nbnode + 1) << "once per naming, one after the other";
    EXPECT_EQ(red(1, 0), 11);
}

TEST_F(kq_scn3dlightsector, EveryLightIsTimedAsLight)
{
    // The profiler has to be there before the lights run, or the stub would log -1 each time.
    ASSERT_EQ(kq_profile_install(), 0);
    EXPECT_STREQ(kq_profile_getelementname(kq_profile_elementlight), "Light");
    buildoctree(60);
    kq_scn3d_addomnistatic(scene, octree, 0, 0, 0, &matrix, 1, 1, 1, 25, 0, 0, 16);
    kq_scn3d_addambientstatic(scene, nullptr, 0, 0, 0, &matrix, 1, 1, 1, 25, 0, 0, 16);
    // An empty log would let the loop below pass without checking anything.
    ASSERT_FALSE(view.lightdepth.empty());
    for (int depth : view.lightdepth)
        EXPECT_EQ(depth, 1) << "the walks run inside the timer";
    kq_scn3d_addambientdst(scene, 1, 1, 1);
    kq_scn3d_mulambientdst(scene, 256, 256, 256);
    kq_scn3d_addomnidst(scene, 1, 1, 1, 0, 0, 0, 10);
    kq_scn3d_addparallelomnidst(scene, 0, 0, 0, 1, 1, 1, 0, 0, 1, 10);
    EXPECT_EQ(lighttimerdepth(), 0) << "every begin has its end";
    kq_profile_uninstall();
}

// One frame of every light on 1, 2 and 4 cores: the same bytes.
TEST_F(kq_scn3dlighttest, SameFrameOnOneTwoAndFourCores)
{
    // Ten objects split over four cores with two left over; three are too few to split, so the
    // caller does them all.
    for (int nbobj3d : {10, 3}) {
        kq_scn3d_free(scene);
        scene = kq_scn3d_new();
        kq_octree_free(octree);
        octree = nullptr;
        for (int i = 0; i < nbobj3d; i++)
            add(3.0f * i, 0.5f * (i % 3), 0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.5f}});
        normals(&scene->obj3d[1], {{0, 0, -1}, {0.6f, 0, -0.8f}});
        scene->obj3d[1].flags |= kq_obj3d_flagenvlight;
        scene->obj3d[2].flags |= kq_obj3d_flagforcenormal; // no normals
        buildoctree(40);
        kq_tmatrix matrix{};
        std::vector<uint8_t> want;
        for (int cores : {1, 2, 4}) {
            pool(cores);
            // A count of -1 marks a slot that has been given no job.
            for (int slot = 0; slot < 4; slot++) {
                kq_thread_setvoidparameter(slot, 0, nullptr);
                kq_thread_setintparameter(slot, 1, -1);
            }
            for (int i = 0; i < nbobj3d; i++) {
                place(&scene->obj3d[i]);
                // Only the lit flag is cleared here, since the normal flags set above must hold
                // for every pool size.
                scene->obj3d[i].flags &= ~kq_obj3d_flagdynamiclightset;
            }
            kq_scn3d_mulambientdst(scene, 300, 200, 256);
            kq_scn3d_addambientdst(scene, 7, 9, -3);
            kq_scn3d_addomnidst(scene, 90, 60, 30, 4, 0, -1, 9);
            kq_scn3d_addparallelomnidst(scene, 2, 0, 0, 200, 100, 50, 2, 0, -3, 8);
            // Checked before the sector lights below, whose own jobs would overwrite the slots.
            if (cores == 4) {
                // The last split's slices: the caller ran the lowest objects.
                const int rest = nbobj3d - nbobj3d / 4 * 4;
                // A job names its highest object and a count. For 10 objects rest is 10 - 8 = 2,
                // so the caller has objects 0 and 1; for 3 it is 3, objects 0 to 2.
                EXPECT_EQ(kq_thread_getvoidparameter(0, 0), &scene->obj3d[rest - 1]) << nbobj3d;
                EXPECT_EQ(kq_thread_getintparameter(0, 1), rest) << nbobj3d;
                for (int slot = 1; slot < 4; slot++) {
                    const int nb = kq_thread_getintparameter(slot, 1);
                    if (nbobj3d == 3)
                        EXPECT_EQ(nb, -1) << "3 objects: no worker runs";
                    else if (nb != -1) {
                        // The other eight objects make four slices of two, ending at 9, 7, 5 and
                        // 3. Which worker takes which is open, and a worker may get none.
                        EXPECT_EQ(nb, 2);
                        const auto *o = static_cast<kq_tobj3d *>(kq_thread_getvoidparameter(slot, 0));
                        const long last = o - scene->obj3d;
                        EXPECT_TRUE(last == 9 || last == 7 || last == 5 || last == 3) << last;
                    }
                }
            }
            kq_scn3d_addambientstatic(scene, octree, 0, 0, 0, &matrix, 3, 4, 5, 9, 0, 0, 6);
            kq_scn3d_addomnistatic(scene, octree, 0, 0, 0, &matrix, 40, 80, 120, 14, 1, 0, 7);
            kq_scn3d_addomnistatic(scene, nullptr, 0, 0, 0, &matrix, 40, 80, 120, 2, 1, 0, 7);
            if (want.empty())
                want = frame();
            // The sizes must agree first, as the comparison below reads want.size() bytes from
            // both.
            ASSERT_EQ(frame().size(), want.size());
            EXPECT_EQ(std::memcmp(frame().data(), want.data(), want.size()), 0) << nbobj3d << " objects, " << cores;
        }
        // Equal frames would prove little if nothing had been lit, so each object must carry the
        // flag.
        for (int i = 0; i < nbobj3d; i++)
            EXPECT_TRUE(lit(i)) << i;
    }
}

} // namespace
