#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "kq_array.h"
#include "kq_mem.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_testscn3d.h"

namespace {

// The pipeline's working welding distance, put back afterwards.
class kq_obj3dnormaltest : public kq_testobj3d {
protected:
    void SetUp() override
    {
        kq_testobj3d::SetUp();
        saved = *kq_obj3d_getpipelinelend()->weldingsize;
    }
    void TearDown() override
    {
        *kq_obj3d_getpipelinelend()->weldingsize = saved;
        kq_testobj3d::TearDown();
    }
    void weldingsize(float d)
    {
        *kq_obj3d_getpipelinelend()->weldingsize = d;
    }
    // A second object of the scene, built by the fixture's builders; o is
    // the first again afterwards.
    template <typename F> kq_tobj3d *second(F build)
    {
        kq_array_insertcellenddebug(&scene->nbobj3d, kq_testscn3d_cells(&scene->obj3d), sizeof(kq_tobj3d), "test",
                                    __LINE__);
        o = &scene->obj3d[1];
        o->parent = -1;
        o->scn3d = scene;
        build();
        o = &scene->obj3d[0];
        return &scene->obj3d[1];
    }
    kq_tvector3 facenormal(int face)
    {
        kq_tvector3 n;
        kq_obj3d_getnormalface(o, face, &n.x, &n.y, &n.z);
        return n;
    }
    kq_tvector3 cornernormal(int face, int corner)
    {
        kq_tvector3 n;
        kq_obj3d_getnormalfacepoint(o, face, corner, &n.x, &n.y, &n.z);
        return n;
    }
    void groups(int group)
    {
        for (int f = 0; f < o->nbface; f++)
            o->face[f].smoothinggroup = static_cast<uint16_t>(group);
    }
    float saved = 1.0f;
};

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

void expectvector(const kq_tvector3 &v, float x, float y, float z, const char *what)
{
    EXPECT_NEAR(v.x, x, 1e-6f) << what;
    EXPECT_NEAR(v.y, y, 1e-6f) << what;
    EXPECT_NEAR(v.z, z, 1e-6f) << what;
}

// Triangle (0, 0, 0), (0, 0, 1), (1, 0, 0): its cross product points up.
TEST_F(kq_obj3dnormaltest, PointNormalsPerPointAndPerMorphFrame)
{
    points({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {5, 5, 5}});
    faces({{0, 1, 2}});
    // Frame 0 lies in z = 0 facing -z, frame 1 is the points as they are.
    o->nbmorph = 2;
    kq_array_createdebug(&o->nbmorphpoint, kq_testscn3d_cells(&o->morphpoint), sizeof(kq_tvector3), 8, "test",
                         __LINE__);
    const kq_tvector3 frames[8] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {9, 9, 9},
                                   {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {9, 9, 9}};
    for (int i = 0; i < 8; i++)
        o->morphpoint[i] = frames[i];
    o->posx = 100.0f; // the position moves places, not normals
    kq_obj3d_makenormpts(o);
    ASSERT_EQ(o->nbnormal, 4);
    ASSERT_EQ(o->nbmorphnormal, 8);
    for (int p = 0; p < 3; p++)
        expectvector(o->normalsrc[p], 0, 1, 0, "point");
    expectvector(o->normalsrc[3], 0, -1, 0, "point used by no face");
    // (1, 0, 0) x (-1, 1, 0) = (0, 0, 1)
    for (int p = 0; p < 3; p++)
        expectvector(o->morphnormal[p], 0, 0, 1, "frame 0");
    expectvector(o->morphnormal[3], 0, -1, 0, "frame 0, unused point");
    for (int p = 0; p < 3; p++)
        expectvector(o->morphnormal[4 + p], 0, 1, 0, "frame 1");
    EXPECT_EQ(o->normaldst, nullptr); // the runtime arrays size the camera normals

    // Rebuilding replaces the arrays; dropping frees all three.
    kq_obj3d_makepointer(o, scene);
    ASSERT_NE(o->normaldst, nullptr);
    kq_obj3d_makenormpts(o);
    EXPECT_EQ(o->nbnormal, 4);
    kq_obj3d_deletenormpts(o);
    EXPECT_EQ(o->nbnormal, 0);
    EXPECT_EQ(o->normalsrc, nullptr);
    EXPECT_EQ(o->normaldst, nullptr);
    EXPECT_EQ(o->nbmorphnormal, 0);
    EXPECT_EQ(o->morphnormal, nullptr);
    EXPECT_EQ(o->nbmorphpoint, 8); // the frames themselves stay
}

// The sum is weighted by area, then normalised; a face of two equal corners
// adds nothing.
TEST_F(kq_obj3dnormaltest, PointNormalsSumTheFacesAroundThePoint)
{
    // Two triangles around point 0: one in y = 0 facing up, one in x = 0
    // facing +x with four times its cross product.
    points({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 2, 0}, {0, 0, 2}});
    faces({{0, 1, 2}, {0, 3, 4}, {0, 0, 1}});
    kq_obj3d_makenormpts(o);
    ASSERT_EQ(o->nbnormal, 5);
    // (0, 1, 0) + (4, 0, 0), normalised; point 1 sees face 0 only (the
    // third face is degenerate).
    const float l = std::sqrt(17.0f);
    expectvector(o->normalsrc[0], 4 / l, 1 / l, 0, "shared point");
    expectvector(o->normalsrc[1], 0, 1, 0, "point of one face");
    expectvector(o->normalsrc[3], 1, 0, 0, "second face");
}

TEST_F(kq_obj3dnormaltest, PointNormalsOfEmptyAndBrokenObjects)
{
    kq_obj3d_makenormpts(nullptr);
    kq_obj3d_deletenormpts(nullptr);
    kq_obj3d_makenormpts(o); // no points: nothing
    EXPECT_EQ(o->nbnormal, 0);
    points(3);
    kq_obj3d_makenormpts(o); // no faces: every point degenerate
    ASSERT_EQ(o->nbnormal, 3);
    expectvector(o->normalsrc[2], 0, -1, 0, "no faces");
    kq_obj3d_deletenormpts(o);

    // NaN places and a morph array shorter than its frames read as
    // degenerate.
    faces({{0, 1, 2}});
    o->pointsrc3d[1].x = nan;
    o->nbmorph = 3;
    kq_array_createdebug(&o->nbmorphpoint, kq_testscn3d_cells(&o->morphpoint), sizeof(kq_tvector3), 9, "test",
                         __LINE__);
    o->posy = nan;
    kq_obj3d_makenormpts(o);
    ASSERT_EQ(o->nbmorphnormal, 9);
    for (int i = 0; i < 3; i++)
        expectvector(o->normalsrc[i], 0, -1, 0, "NaN place");
    for (int i = 0; i < 9; i++)
        expectvector(o->morphnormal[i], 0, -1, 0, "zero frames");
}


TEST_F(kq_obj3dnormaltest, FaceNormalFromTheFanSum)
{
    // A quad in y = 0 wound upwards, a triangle with two equal corners, a
    // face without corners.
    points({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}});
    faces({{0, 1, 2, 3}, {0, 1, 1}, {0, 3, 2}});
    o->face[2].nbpoint = 0;
    o->posz = -7.0f;
    expectvector(facenormal(0), 0, 1, 0, "quad");
    expectvector(facenormal(1), 0, -1, 0, "two equal corners");
    expectvector(facenormal(2), 0, -1, 0, "no corners");
    expectvector(facenormal(3), 0, -1, 0, "no such face");
    expectvector(facenormal(-1), 0, -1, 0, "negative face");
    o = nullptr;
    expectvector(facenormal(0), 0, -1, 0, "null object");
    o = &scene->obj3d[0];
    // A slanted triangle: the sum is normalised.
    o->pointsrc3d[2] = {1, 1, 1};
    o->pointface[o->face[1].firstpointface + 2].point = 2;
    const float h = std::sqrt(0.5f);
    expectvector(facenormal(1), -h, h, 0, "slanted");
}

// Quad A (points 0 1 2 3) in y = 0 facing up, quad B (3 5 4 2) in x = 1
// facing +x; they share the edge 2-3.
class kq_obj3dcornernormaltest : public kq_obj3dnormaltest {
protected:
    void SetUp() override
    {
        kq_obj3dnormaltest::SetUp();
        points({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {1, 1, 1}, {1, 1, 0}});
        faces({{0, 1, 2, 3}, {3, 5, 4, 2}});
    }
};

TEST_F(kq_obj3dcornernormaltest, HardOrSmoothByTheNormalFlags)
{
    const float l = std::sqrt(5.0f);
    struct row {
        uint32_t flags;
        bool smooth;
    };
    const row rows[] = {
        {0, false},
        {kq_obj3d_flaglod | kq_obj3d_flagdynamic | kq_obj3d_flagsprite | kq_obj3d_flaganimtexture, false},
        {kq_obj3d_flagforcenormal, true},
        {kq_obj3d_flagenvlight, true},
        {kq_obj3d_flagenvmap, true},
        {kq_obj3d_flagrefmap, true},
        {kq_obj3d_flagabsmap, true},
        {kq_obj3d_flagsmoothlight, true},
        {kq_obj3d_flagsimplelight, true},
        {kq_obj3d_flagembossbumpmap, true},
    };
    for (const row &r : rows) {
        o->flags = r.flags;
        // Corner 2 of A (two fan triangles, twice A's cross product) and
        // corner 3 of B (its last triangle) sit on point 2.
        const kq_tvector3 a = cornernormal(0, 2), b = cornernormal(1, 3);
        if (r.smooth) {
            expectvector(a, 1 / l, 2 / l, 0, "smooth, face A");
            expectvector(b, 1 / l, 2 / l, 0, "smooth, face B");
        } else {
            expectvector(a, 0, 1, 0, "hard, face A");
            expectvector(b, 1, 0, 0, "hard, face B");
        }
        // A point of one face only has that face's normal either way.
        expectvector(cornernormal(0, 0), 0, 1, 0, "point of A only");
    }
}

TEST_F(kq_obj3dcornernormaltest, PointNormalsFirstThenTheFallbacks)
{
    o->flags = kq_obj3d_flagsmoothlight;
    kq_obj3d_makenormpts(o);
    o->normalsrc[2] = {0.25f, 0.5f, 0.75f}; // read as stored
    expectvector(cornernormal(1, 3), 0.25f, 0.5f, 0.75f, "source normal");
    kq_obj3d_deletenormpts(o);

    const int invalid[][2] = {{-1, 0}, {2, 0}, {0, -1}, {0, 4}, {1, 9}};
    for (const auto &c : invalid) {
        kq_tvector3 n = {5, 5, 5};
        kq_obj3d_getnormalfacepoint(o, c[0], c[1], &n.x, &n.y, &n.z);
        EXPECT_EQ(n.x, 0.0f);
        EXPECT_EQ(n.y, 0.0f);
        EXPECT_EQ(n.z, 0.0f);
    }
    kq_tvector3 n = {5, 5, 5};
    kq_obj3d_getnormalfacepoint(nullptr, 0, 0, &n.x, &n.y, &n.z);
    EXPECT_EQ(n.y, 0.0f);
    kq_obj3d_getnormalfacepoint(o, 0, 0, nullptr, nullptr, nullptr);

    // Degenerate: the float -0.9999, not -1.
    for (int i = 0; i < 6; i++)
        o->pointsrc3d[i] = {1, 2, 3};
    n = cornernormal(0, 1);
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(n.y, -0.9999f);
    EXPECT_EQ(n.z, 0.0f);
    o->posx = nan;
    n = cornernormal(1, 2);
    EXPECT_EQ(n.y, -0.9999f);
}

TEST_F(kq_obj3dnormaltest, InvertingReversesCornersAfterTheFirst)
{
    ownfaces({4, 3, 2});
    for (int k = 0; k < o->nbpointface; k++) {
        o->pointface[k].color[0] = static_cast<uint8_t>(10 + k);
        o->pointface[k].colordst[3] = static_cast<uint8_t>(20 + k);
        o->pointface[k].u[3] = float(k);
        o->pointface[k].v[0] = float(-k);
    }
    kq_obj3d_faceinvertnormal(o, 0);
    kq_obj3d_faceinvertnormal(o, 1);
    kq_obj3d_faceinvertnormal(o, 2); // two corners: nothing
    kq_obj3d_faceinvertnormal(o, 3);
    kq_obj3d_faceinvertnormal(o, -1);
    kq_obj3d_faceinvertnormal(nullptr, 0);
    const int order[9] = {0, 3, 2, 1, 4, 6, 5, 7, 8};
    for (int k = 0; k < 9; k++) {
        const kq_tobj3dpointface &c = o->pointface[k];
        EXPECT_EQ(c.point, order[k]) << k;
        EXPECT_EQ(c.color[0], 10 + order[k]) << k;
        EXPECT_EQ(c.colordst[3], 20 + order[k]) << k;
        EXPECT_EQ(c.u[3], float(order[k])) << k;
        EXPECT_EQ(c.v[0], float(-order[k])) << k;
    }
    EXPECT_EQ(o->face[0].firstpointface, 0);
    EXPECT_EQ(o->face[1].firstpointface, 4);
}

TEST_F(kq_obj3dnormaltest, InvertNormalTurnsEveryFaceAndBuildsNormals)
{
    points({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}});
    faces({{0, 1, 2, 3}, {0, 1, 2}});
    kq_obj3d_invertnormal(o);
    EXPECT_EQ(kq_testobj3d_cornerpoints(o, 0), (std::vector<int>{0, 3, 2, 1}));
    EXPECT_EQ(kq_testobj3d_cornerpoints(o, 1), (std::vector<int>{0, 2, 1}));
    expectvector(facenormal(0), 0, -1, 0, "turned quad");
    ASSERT_EQ(o->nbnormal, 4);
    for (int p = 0; p < 4; p++)
        expectvector(o->normalsrc[p], 0, -1, 0, "normal");
    kq_obj3d_invertnormal(o);
    expectvector(o->normalsrc[1], 0, 1, 0, "turned back");
    kq_obj3d_invertnormal(nullptr);
}

TEST_F(kq_obj3dnormaltest, EnvironmentLightFromTheCameraNormalsDepth)
{
    points(4);
    faces({{0, 1, 2}, {3, 2, 1}});
    kq_obj3d_makenormpts(o);
    kq_obj3d_makepointer(o, scene);
    const kq_tvector3 camera[4] = {{0, 0, -1}, {0, 0, 0.5f}, {1, 0, 0}, {0, nan, nan}};
    for (int p = 0; p < 4; p++)
        o->normaldst[p] = camera[p];
    for (int k = 0; k < o->nbpointface; k++)
        for (int i = 0; i < 4; i++)
            o->pointface[k].colordst[i] = 77;
    kq_scn3d_setenvlightcolor(scene, 255, 255, 255);
    scene->envlightb = 100.0f;
    kq_obj3d_envlight(scene, o);
    EXPECT_NE(o->flags & kq_obj3d_flagdynamiclightset, 0u);
    struct row {
        int corner, r, g, b;
    };
    const row rows[] = {{0, 255, 255, 100}, {1, 127, 127, 50}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0},
                        {5, 127, 127, 50}};
    for (const row &r : rows) {
        const kq_tobj3dpointface &c = o->pointface[r.corner];
        EXPECT_EQ(c.colordst[0], 77) << r.corner; // alpha kept
        EXPECT_EQ(c.colordst[1], r.r) << r.corner;
        EXPECT_EQ(c.colordst[2], r.g) << r.corner;
        EXPECT_EQ(c.colordst[3], r.b) << r.corner;
        EXPECT_EQ(c.color[1], 0) << r.corner; // the baked colour stays
    }
    // A colour above 255 saturates instead of wrapping.
    scene->envlightr = 600.0f;
    kq_obj3d_envlight(scene, o);
    EXPECT_EQ(o->pointface[0].colordst[1], 255);
    EXPECT_EQ(o->pointface[1].colordst[1], 255);
}

// Scripts can set the flag on any object; one without camera normals keeps
// its frame colours and is not marked.
TEST_F(kq_obj3dnormaltest, EnvironmentLightSkipsAnObjectWithoutCameraNormals)
{
    points(3);
    faces({{0, 1, 2}});
    kq_obj3d_setenvlight(o);
    kq_scn3d_setenvlightcolor(scene, 255, 255, 255);
    o->pointface[0].colordst[1] = 33;
    kq_obj3d_makepointer(o, scene); // runtime points, no normals
    kq_obj3d_envlight(scene, o);
    kq_obj3d_makenormpts(o); // source normals but no camera ones yet
    kq_obj3d_envlight(scene, o);
    EXPECT_EQ(o->pointface[0].colordst[1], 33);
    EXPECT_EQ(o->flags & kq_obj3d_flagdynamiclightset, 0u);
    kq_obj3d_envlight(nullptr, o);
    kq_obj3d_envlight(scene, nullptr);
    EXPECT_EQ(o->flags & kq_obj3d_flagdynamiclightset, 0u);
}

TEST_F(kq_obj3dnormaltest, FlatLightBakesTheCornersMeanIntoTheFaceColours)
{
    ownfaces({3, 2, 3});
    struct row {
        int face;
        uint8_t corner[3][3];
        uint8_t before[4];
        uint8_t after[4];
    };
    // boost: white 192; mean (75, 0, 0): trunc(64 x (75/255)^2) = 5.
    const row rows[] = {
        {0, {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}}, {255, 128, 128, 128}, {255, 255, 255, 255}},
        {1, {{100, 0, 0}, {50, 0, 1}}, {9, 200, 100, 0}, {9, 63, 5, 5}},
        {2, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {1, 200, 255, 3}, {1, 0, 0, 0}},
    };
    for (const row &r : rows) {
        kq_tobj3dface &f = o->face[r.face];
        for (int k = 0; k < f.nbpoint; k++)
            for (int i = 0; i < 3; i++)
                o->pointface[f.firstpointface + k].color[1 + i] = r.corner[k][i];
        f.nbchannel = 2;
        for (int ch = 0; ch < 4; ch++)
            for (int i = 0; i < 4; i++)
                f.color[ch][i] = r.before[i];
    }
    kq_obj3d_flatlight(o);
    for (const row &r : rows)
        for (int ch = 0; ch < 4; ch++)
            for (int i = 0; i < 4; i++)
                EXPECT_EQ(o->face[r.face].color[ch][i], ch < 2 ? r.after[i] : r.before[i])
                    << "face " << r.face << " channel " << ch << " byte " << i;
    kq_obj3d_flatlight(nullptr);
}

TEST_F(kq_obj3dnormaltest, FlatLightSkipsFacesWithoutCorners)
{
    ownfaces({3});
    o->face[0].nbpoint = 0;
    o->face[0].color[0][1] = 10;
    kq_obj3d_flatlight(o);
    EXPECT_EQ(o->face[0].color[0][1], 10);
}
} // namespace
