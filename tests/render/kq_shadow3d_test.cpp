#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "kq_eng3d.h"
#include "kq_lowmem.h"
#include "kq_obj3d.h"
#include "kq_profile.h"
#include "kq_render.h"
#include "kq_scn3d.h"
#include "kq_shadow3d.h"
#include "kq_stream.h"
#include "kq_testeng3d.h"
#include "kq_xarray.h"

namespace {

constexpr int opaque = 2;  // kq_render_flag 0, drawn flat in the channel colour
constexpr int blended = 0; // kq_render_flag 2

// One polygon as the recorder got it in camera space: x, y, z, a, r, g, b, u, v.
using kq_tshadowpolygon = std::vector<std::array<float, 9>>;

std::vector<kq_tshadowpolygon> polygons()
{
    std::vector<kq_tshadowpolygon> out;
    for (const kq_teng3dcall &c : kq_testeng3d_calls) {
        if (c.name == "begin")
            out.emplace_back();
        else if (c.name == "vertex" && !out.empty())
            out.back().push_back({c.value[0], c.value[1], c.value[2], c.value[3], c.value[4], c.value[5], c.value[6],
                                  c.value[7], c.value[8]});
    }
    return out;
}

// A world point on the ground as the camera above it sees it: the camera
// at (200, 100, -60) looks down -y, screen x along +x, screen y along +z.
std::array<float, 3> seen(float x, float y, float z)
{
    return {x - 200.0f, z + 60.0f, 100.0f - y};
}

// The pipeline in camera space (faces reach the recorder as given), a
// light at (150, 50, -50) over the ground plane y = 0, and objects at
// (150, 25, -55) whose faces lie at height 25 unless given otherwise: their
// shadows fall at twice their offset from the light.
class kq_shadow3dtest : public kq_testeng3d {
protected:
    void SetUp() override
    {
        kq_testeng3d::SetUp();
        kq_stream_install();
        kq_profile_install();
        kq_profile_enable();
        blocks = kq_lowmem_getnbusedblock();
        install(0, 90);
        kq_eng3d_setclipping(0, 639, 0, 479, 1000);
        ptr_teng3dview.flags |= kq_eng3d_flagcameraspace;
        kq_eng3d_begin3d();
        kq_testeng3d_calls.clear();
        ptr_trenderdirect = kq_trenderdirect{};
        ptr_tshadow3d = kq_tshadow3d{};
        kq_shadow3d_setrender(opaque);
        kq_shadow3d_setcolor(128, 10, 20, 30);
        scene = kq_scn3d_new();
    }
    void TearDown() override
    {
        kq_eng3d_end3d();
        kq_scn3d_free(scene);
        kq_eng3d_uninstall();
        kq_profile_uninstall();
        kq_stream_uninstall();
        blocks = kq_lowmem_getnbusedblock();
        ptr_tshadow3d = kq_tshadow3d{};
        kq_testeng3d::TearDown();
    }
    // Appends an object with one face per list of object-space corners;
    // its camera-frame points equal its world points.
    int add(std::vector<std::vector<kq_tvector3>> faces, int shader = opaque, int doubleside = 0)
    {
        const kq_tvector3 at = turn({150, 25, -55});
        kq_scn3d_insertobj3d(scene, "o", at.x, at.y, at.z);
        const int index = scene->nbobj3d - 1;
        for (const std::vector<kq_tvector3> &points : faces) {
            kq_tstream *s = kq_scn3d_startinsertobj3dsimpleface(scene, static_cast<int>(points.size()));
            for (const kq_tvector3 &given : points) {
                const kq_tvector3 p = turn(given);
                kq_scn3d_insertobj3dsimplepoint(scene, s, p.x, p.y, p.z, 255, 255, 255, 255, 0, 0);
            }
            kq_scn3d_insertobj3dsimpleface(scene, s, index, 3, 1, 0, 255, 255, 255, 255, shader, doubleside);
        }
        kq_tobj3d *o = &scene->obj3d[index];
        kq_obj3d_makesphere(o);
        kq_obj3d_makepointer(o, scene);
        o->posdstx = o->posx, o->posdsty = o->posy, o->posdstz = o->posz;
        o->sphereposdstx = o->sphereposx, o->sphereposdsty = o->sphereposy, o->sphereposdstz = o->sphereposz;
        for (int i = 0; i < o->nbpoint; i++)
            o->pointdst3d[i] = {o->pointsrc3d[i].x + o->posx, o->pointsrc3d[i].y + o->posy,
                                o->pointsrc3d[i].z + o->posz};
        return index;
    }
    void dst(float normaly = 1.0f, float radius = 1000.0f, float lighty = 50.0f)
    {
        const kq_tvector3 c = turn({200, 100, -60}), n = turn({0, normaly, 0}), l = turn({150, lighty, -50});
        const kq_tmatrix m = turnmatrix(camera);
        kq_shadow3d_projectdst(c.x, c.y, c.z, &m, scene, 0, 0, 0, n.x, n.y, n.z, l.x, l.y, l.z, radius);
    }
    void src(int index)
    {
        kq_shadow3d_projectsrc(200, 100, -60, &camera, index, scene, 0, 0, 0, 0, 1, 0, 150, 50, -50, 1000);
    }
    // The world with axis k moved to axis[k]: the camera sees the same.
    kq_tvector3 turn(kq_tvector3 v) const
    {
        const float in[3] = {v.x, v.y, v.z};
        float out[3];
        for (int k = 0; k < 3; k++)
            out[axis[k]] = in[k];
        return {out[0], out[1], out[2]};
    }
    kq_tmatrix turnmatrix(const kq_tmatrix &m) const
    {
        kq_tmatrix out;
        for (int r = 0; r < 3; r++)
            for (int k = 0; k < 3; k++)
                out.cell[r * 3 + axis[k]] = m.cell[r * 3 + k];
        return out;
    }
    static int count(int id)
    {
        return static_cast<kq_tprofileelement *>(kq_xarray_getcell(ptr_tprofile.elements, id, 0))->accumulator;
    }

    // World (150, 25, -60.5), (150, 25, -50.5), (220, 25, -50.5): facing
    // the light, their shadows at (150, 0, -71), (150, 0, -51), (290, 0, -51).
    const std::vector<kq_tvector3> triangle = {{0, 0, -5.5f}, {0, 0, 4.5f}, {70, 0, 4.5f}};
    const std::vector<kq_tvector3> away = {{0, 0, -5.5f}, {70, 0, 4.5f}, {0, 0, 4.5f}};
    kq_tmatrix camera = {{1, 0, 0, 0, 0, 1, 0, -1, 0}};
    kq_tscn3d *scene = nullptr;
    int axis[3] = {0, 1, 2};
};

TEST(kq_shadow3d, SettersKeepTheirRanges)
{
    ptr_tshadow3d = kq_tshadow3d{};
    kq_shadow3d_setcolor(300, -5, 128, 255);
    int c[4] = {};
    kq_shadow3d_getcolor(&c[0], &c[1], &c[2], &c[3]);
    EXPECT_EQ((std::array<int, 4>{c[0], c[1], c[2], c[3]}), (std::array<int, 4>{255, 0, 128, 255}));
    kq_shadow3d_getcolor(nullptr, nullptr, nullptr, nullptr);
    struct {
        float given, kept;
    } cases[] = {{0.5f, 0.5f}, {-0.25f, 0.5f}, {32768.0f, 0.5f}, {std::numeric_limits<float>::quiet_NaN(), 0.5f},
                 {32767.5f, 32767.5f}, {0.0f, 0.0f}};
    for (const auto &k : cases) {
        kq_shadow3d_setprecision(k.given);
        EXPECT_EQ(kq_shadow3d_getprecision(), k.kept) << k.given;
    }
    kq_shadow3d_setcollisionid(7);
    kq_shadow3d_setmaterial(-3);
    kq_shadow3d_setrender(12);
    EXPECT_EQ(kq_shadow3d_getcollisionid(), 7);
    EXPECT_EQ(kq_shadow3d_getmaterial(), -3);
    EXPECT_EQ(kq_shadow3d_getrender(), 12);
    ptr_tshadow3d = kq_tshadow3d{};
}

// The texture follows the two axes beside the normal's largest component,
// from the first point's byte base; the normal is made unit length and the
// precision lifts along it. Turned worlds swap the winding: double-sided.
TEST_F(kq_shadow3dtest, ShadowsMapFromTheAxesBesideTheNormal)
{
    struct {
        const char *what;
        int axis[3];
        float normaly, precision;
        float uv[3][2];
    } cases[] = {
        {"normal y", {0, 1, 2}, 1.0f, 0.0f, {{150, 185}, {150, 205}, {290, 205}}},
        {"normal y, scaled, lifted", {0, 1, 2}, 4.0f, 0.5f, {{150, 185}, {150, 205}, {290, 205}}},
        {"normal x", {1, 0, 2}, 1.0f, 0.5f, {{185, 150}, {205, 150}, {205, 290}}},
        {"normal z", {0, 2, 1}, 1.0f, 0.0f, {{150, 185}, {150, 205}, {290, 205}}},
        {"normal -z", {0, 2, 1}, -1.0f, 0.0f, {{150, 185}, {150, 205}, {290, 205}}},
    };
    for (const auto &k : cases) {
        std::copy(k.axis, k.axis + 3, axis);
        kq_scn3d_free(scene);
        scene = kq_scn3d_new();
        add({triangle}, opaque, k.axis[1] == 1 ? 0 : 1);
        kq_testeng3d_calls.clear();
        kq_shadow3d_setprecision(k.precision);
        dst(k.normaly);
        const std::vector<kq_tshadowpolygon> d = polygons();
        ASSERT_EQ(d.size(), 1u) << k.what;
        ASSERT_EQ(d[0].size(), 3u) << k.what;
        const float lift = k.normaly < 0 ? -k.precision : k.precision;
        const float world[3][3] = {{150, lift, -71}, {150, lift, -51}, {290, lift, -51}};
        for (int i = 0; i < 3; i++) {
            const std::array<float, 3> p = seen(world[i][0], world[i][1], world[i][2]);
            const std::array<float, 9> want = {p[0], p[1], p[2], 128, 10, 20, 30, k.uv[i][0], k.uv[i][1]};
            EXPECT_EQ(d[0][static_cast<size_t>(i)], want) << k.what << ", point " << i;
        }
    }
    const kq_trendershader &channel = ptr_trenderdirect.channel[0];
    EXPECT_EQ((std::array<int, 6>{channel.material, channel.alpha, channel.red, channel.green, channel.blue,
                                  channel.render}),
              (std::array<int, 6>{0, 128, 10, 20, 30, opaque}));
    EXPECT_EQ(ptr_trenderdirect.mode, kq_render_modeoneside);
}

// Points level with the light or on its side of the plane are left out; a
// face that keeps two is not drawn.
TEST_F(kq_shadow3dtest, PointsThatCannotBeProjectedAreLeftOut)
{
    struct {
        float y[4]; // heights above the object, which stands 25 below the light
        size_t kept;
    } cases[] = {{{0, 0, 0, 0}, 4}, {{0, 0, 0, 25}, 3}, {{0, 0, 0, 35}, 3}, {{0, 0, 25, 35}, 0}};
    for (const auto &k : cases) {
        kq_scn3d_free(scene);
        scene = kq_scn3d_new();
        add({{{0, k.y[0], -5.5f}, {0, k.y[1], 4.5f}, {70, k.y[2], 4.5f}, {70, k.y[3], -5.5f}}}, opaque, 1);
        // The sphere as for a flat quad, so that every case casts.
        scene->obj3d[0].sphereposdsty = 0;
        kq_testeng3d_calls.clear();
        dst();
        const std::vector<kq_tshadowpolygon> d = polygons();
        ASSERT_EQ(d.size(), k.kept == 0 ? 0u : 1u) << k.y[3];
        if (k.kept == 0)
            continue;
        ASSERT_EQ(d[0].size(), k.kept);
        const std::array<float, 3> p = seen(290, 0, -51);
        EXPECT_EQ((std::array<float, 5>{d[0][2][0], d[0][2][1], d[0][2][2], d[0][2][7], d[0][2][8]}),
                  (std::array<float, 5>{p[0], p[1], p[2], 290, 205}));
    }
}

// Blended faces cast nothing; a single-sided face casts only toward the
// light, a double-sided one always (here it then faces away from the
// camera and is culled). Element 14 counts examined and casting faces.
TEST_F(kq_shadow3dtest, FacesCastByBlendAndSide)
{
    add({triangle}, blended, 1);
    add({triangle, away});
    add({away}, opaque, 1);
    dst();
    EXPECT_EQ(polygons().size(), 1u);
    EXPECT_EQ(count(kq_profile_elementshadowprimitive), 3 + 2);
    EXPECT_EQ(static_cast<kq_tprofileelement *>(kq_xarray_getcell(ptr_tprofile.elements, kq_profile_elementshadow, 0))
                  ->depth,
              0);
}

TEST_F(kq_shadow3dtest, AHiddenObjectCastsThroughItsSourcePointsOnly)
{
    add({triangle});
    kq_tobj3d &o = scene->obj3d[0];
    o.flags |= kq_obj3d_flaghidden;
    // Camera-frame points elsewhere: projectsrc does not read them.
    for (int i = 0; i < o.nbpoint; i++)
        o.pointdst3d[i].x += 5;
    dst();
    EXPECT_TRUE(polygons().empty());
    src(0);
    const std::vector<kq_tshadowpolygon> d = polygons();
    ASSERT_EQ(d.size(), 1u);
    ASSERT_EQ(d[0].size(), 3u);
    const std::array<float, 3> p = seen(150, 0, -71);
    EXPECT_EQ((std::array<float, 3>{d[0][0][0], d[0][0][1], d[0][0][2]}), p);
    kq_testeng3d_calls.clear();
    o.flags &= ~kq_obj3d_flaghidden;
    dst();
    ASSERT_EQ(polygons().size(), 1u);
    EXPECT_EQ(polygons()[0][0][0], p[0] + 10) << "twice the shift on the ground";
}

// A face whose corners lie outside the object's arrays (a damaged record)
// casts nothing, single- or double-sided, from either point set; the
// sound face beside it still casts.
TEST_F(kq_shadow3dtest, AFaceWithCornersOutsideTheArraysCastsNothing)
{
    struct {
        const char *what;
        int point;    // the damaged face's first corner's point, or -1 to keep it
        int first;    // its first corner, or -1 to keep it
        int nbpoint;  // its corner count, or -1 to keep it
    } cases[] = {
        {"a point index one past the points", 6, -1, -1},
        {"a point index far past the points", 1 << 24, -1, -1},
        {"a negative point index", -7, -1, -1},
        {"corners past the corner array", -1, 5, -1},
        {"a negative first corner", -1, -6, -1},
        {"more corners than the array holds", -1, -1, 1000},
    };
    for (const auto &k : cases)
        for (const int doubleside : {0, 1}) {
            kq_scn3d_free(scene);
            scene = kq_scn3d_new();
            add({triangle, triangle}, opaque, doubleside);
            kq_tobj3d &o = scene->obj3d[0];
            ASSERT_EQ(o.nbpoint, 6);
            ASSERT_EQ(o.nbpointface, 6);
            kq_tobj3dface &f = o.face[1];
            if (k.point != -1)
                o.pointface[f.firstpointface].point = k.point;
            if (k.first != -1)
                f.firstpointface = k.first;
            if (k.nbpoint != -1)
                f.nbpoint = k.nbpoint;
            kq_testeng3d_calls.clear();
            dst();
            EXPECT_EQ(polygons().size(), 1u) << k.what << ", double-sided " << doubleside << ", camera points";
            kq_testeng3d_calls.clear();
            src(0);
            EXPECT_EQ(polygons().size(), 1u) << k.what << ", double-sided " << doubleside << ", source points";
        }
}

TEST_F(kq_shadow3dtest, WhatCastsNothing)
{
    add({triangle});
    const std::function<void()> calls[] = {
        [&] { dst(1.0f, 40.0f); }, // the plane point beyond the radius
        [&] { dst(1.0f, 1000.0f, 10.0f); }, // the light below the object
        [&] { dst(0.0f); }, // no normal: no distance to the plane
        [&] { kq_shadow3d_projectdst(200, 100, -60, &camera, nullptr, 0, 0, 0, 0, 1, 0, 150, 50, -50, 1000); },
        [&] { kq_shadow3d_projectdst(200, 100, -60, nullptr, scene, 0, 0, 0, 0, 1, 0, 150, 50, -50, 1000); },
        [&] { kq_shadow3d_projectsrc(200, 100, -60, &camera, 0, nullptr, 0, 0, 0, 0, 1, 0, 150, 50, -50, 1000); },
        [&] { kq_shadow3d_projectsrc(200, 100, -60, nullptr, 0, scene, 0, 0, 0, 0, 1, 0, 150, 50, -50, 1000); },
        [&] { src(-1); },
        [&] { src(1); },
        // The shadow's sphere behind the camera.
        [&] { kq_shadow3d_projectdst(200, -1000, -60, &camera, scene, 0, 0, 0, 0, 1, 0, 150, 50, -50, 1000); },
    };
    int k = 0;
    for (const auto &call : calls) {
        kq_testeng3d_calls.clear();
        call();
        EXPECT_TRUE(polygons().empty()) << "call " << k;
        k++;
    }
    kq_testeng3d_calls.clear();
    src(0);
    EXPECT_EQ(polygons().size(), 1u);
}

} // namespace
