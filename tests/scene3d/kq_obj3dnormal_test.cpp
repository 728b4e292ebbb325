#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "kq_array.h"
#include "kq_eng3d.h"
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
        saved = ptr_teng3dview.weldingsize;
    }
    void TearDown() override
    {
        ptr_teng3dview.weldingsize = saved;
        kq_testobj3d::TearDown();
    }
    void weldingsize(float d)
    {
        ptr_teng3dview.weldingsize = d;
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
    scene->envlightb = 1e30f;
    kq_obj3d_envlight(scene, o);
    EXPECT_EQ(o->pointface[0].colordst[1], 255);
    EXPECT_EQ(o->pointface[1].colordst[1], 255);
    EXPECT_EQ(o->pointface[1].colordst[3], 255);
    EXPECT_EQ(o->pointface[3].colordst[3], 0); // NaN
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

// Two triangles of one object: corners 0 and 3 coincide, and 1 and 4.
class kq_obj3dsmoothtest : public kq_obj3dnormaltest {
protected:
    void SetUp() override
    {
        kq_obj3dnormaltest::SetUp();
        weldingsize(0.125f);
        ownfaces({3, 3});
        const kq_tvector3 at[6] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0.1f, 0, 0}, {1, 0, 0.05f}, {1, 0, 1}};
        for (int i = 0; i < 6; i++)
            o->pointsrc3d[i] = at[i];
        groups(1);
        o->sphere = 2.0f;
        o->flags = kq_obj3d_flagsmoothlight;
        colour(0, 9, 100, 0, 0);
        colour(3, 50, 200, 0, 7);
        colour(1, 1, 0, 10, 0);
        colour(4, 1, 0, 30, 0);
        colour(2, 1, 5, 5, 5);
        colour(5, 1, 6, 6, 6);
    }
    void colour(int corner, uint8_t a, uint8_t r, uint8_t g, uint8_t b)
    {
        o->pointface[corner] = {o->pointface[corner].point, {a, r, g, b}, {}, {}, {}};
    }
    std::vector<int> colours(kq_tobj3d *obj, int corner)
    {
        const uint8_t *c = obj->pointface[corner].color;
        return {c[0], c[1], c[2], c[3]};
    }
};

TEST_F(kq_obj3dsmoothtest, TheFirstOfEachGroupTakesTheMeanLaterOnesCopyIt)
{
    kq_obj3d_smoothlight(scene, o);
    EXPECT_EQ(colours(o, 0), (std::vector<int>{9, 150, 0, 3}));
    EXPECT_EQ(colours(o, 3), (std::vector<int>{9, 150, 0, 3})); // all four bytes copied
    EXPECT_EQ(colours(o, 1), (std::vector<int>{1, 0, 20, 0}));
    EXPECT_EQ(colours(o, 4), (std::vector<int>{1, 0, 20, 0}));
    EXPECT_EQ(colours(o, 2), (std::vector<int>{1, 5, 5, 5}));
    EXPECT_EQ(colours(o, 5), (std::vector<int>{1, 6, 6, 6}));
}

TEST_F(kq_obj3dsmoothtest, NothingWithoutFlagGroupSceneOrDistance)
{
    const std::vector<int> before = colours(o, 0);
    const auto unchanged = [&](const char *what) {
        kq_obj3d_smoothlight(scene, o);
        EXPECT_EQ(colours(o, 0), before) << what;
        EXPECT_EQ(colours(o, 3)[1], 200) << what;
    };
    o->flags = kq_obj3d_flaglod;
    unchanged("no normal flag");
    o->flags = kq_obj3d_flagforcenormal;
    o->face[1].smoothinggroup = 2;
    unchanged("no shared group");
    o->face[1].smoothinggroup = 3;
    weldingsize(0.09f);
    o->pointsrc3d[4].z = 0.2f;
    unchanged("farther than the welding distance");
    weldingsize(0.125f);
    o->posx = nan;
    unchanged("NaN position");
    o->posx = 0.0f;
    kq_obj3d_smoothlight(nullptr, o);
    kq_obj3d_smoothlight(scene, nullptr);
    kq_tobj3d outside = *o; // the same arrays, but not in the scene
    kq_obj3d_smoothlight(scene, &outside);
    EXPECT_EQ(colours(o, 0), before);
    kq_obj3d_smoothlight(scene, o);
    EXPECT_EQ(colours(o, 0)[1], 150);
    EXPECT_EQ(colours(o, 0)[3], 3); // blue (0 + 7) / 2
}

// A second object whose corner 0 lies on the first object's corner 0 in
// world space: the scene's order decides who holds the group's mean.
TEST_F(kq_obj3dsmoothtest, SceneOrderAcrossObjects)
{
    kq_tobj3d *b = second([&] {
        points({{-5, 0, 0}, {-5, 0, 9}, {-4, 0, 9}});
        faces({{0, 1, 2}});
        groups(1);
        o->posx = 5.0f;
        o->sphereposx = -5.0f;
        o->sphere = 1.0f;
        o->flags = kq_obj3d_flagsimplelight;
        o->pointface[0].color[1] = 40;
    });
    // b first: it copies a's corner before a is smoothed.
    kq_obj3d_smoothlight(scene, b);
    EXPECT_EQ(colours(b, 0)[1], 100);
    kq_obj3d_smoothlight(scene, o);
    EXPECT_EQ(colours(o, 0)[1], 133); // (100 + 200 + 100) / 3
    EXPECT_EQ(colours(o, 3)[1], 133);

    // In index order every member ends with the first one's mean.
    colour(0, 9, 100, 0, 0);
    colour(3, 50, 200, 0, 7);
    b->pointface[0].color[1] = 40;
    kq_obj3d_smoothlight(scene, o);
    kq_obj3d_smoothlight(scene, b);
    EXPECT_EQ(colours(o, 0)[1], 113); // (100 + 200 + 40) / 3
    EXPECT_EQ(colours(o, 3)[1], 113);
    EXPECT_EQ(colours(b, 0), colours(o, 0));

    // Spheres apart: the other object is not looked at.
    colour(0, 9, 100, 0, 0);
    colour(3, 50, 200, 0, 7);
    b->pointface[0].color[1] = 40;
    b->sphere = 0.0f;
    o->sphere = 0.5f;
    o->sphereposx = 1.0f; // centres 1 apart, radii 0.5
    kq_obj3d_smoothlight(scene, o);
    EXPECT_EQ(colours(o, 0)[1], 150);
    kq_obj3d_smoothlight(scene, b);
    EXPECT_EQ(colours(b, 0)[1], 40);
}

// ---- welding ----

// The points and faces given as vectors, as the fixture's builders lay
// them out.
void setmesh(kq_tobj3d *o, const std::vector<kq_tvector3> &pts, const std::vector<std::vector<int>> &faces)
{
    kq_array_createdebug(&o->nbpoint, kq_testscn3d_cells(&o->pointsrc3d), sizeof(kq_tvector3), int(pts.size()),
                         "test", __LINE__);
    for (size_t i = 0; i < pts.size(); i++)
        o->pointsrc3d[i] = pts[i];
    int total = 0;
    for (const auto &c : faces)
        total += int(c.size());
    kq_array_createdebug(&o->nbpointface, kq_testscn3d_cells(&o->pointface), sizeof(kq_tobj3dpointface), total,
                         "test", __LINE__);
    kq_array_createdebug(&o->nbface, kq_testscn3d_cells(&o->face), sizeof(kq_tobj3dface), int(faces.size()), "test",
                         __LINE__);
    int first = 0, f = 0;
    for (const auto &c : faces) {
        o->face[f].nbpoint = static_cast<uint16_t>(c.size());
        o->face[f].nbchannel = 1;
        o->face[f].firstpointface = first;
        for (int q : c)
            o->pointface[first++].point = q;
        f++;
    }
}

// The merge in order, as the weld defines it: each point still there
// absorbs every later one within the distance of its moving place.
std::vector<kq_tvector3> plainmerge(std::vector<kq_tvector3> p, float d)
{
    std::vector<int> into(p.size());
    for (size_t i = 0; i < p.size(); i++)
        into[i] = int(i);
    for (size_t i = 0; i < p.size(); i++) {
        if (into[i] != int(i))
            continue;
        for (size_t j = i + 1; j < p.size(); j++) {
            if (into[j] != int(j))
                continue;
            const float dx = p[i].x - p[j].x, dy = p[i].y - p[j].y, dz = p[i].z - p[j].z;
            if (dx * dx + dy * dy + dz * dz < d * d) {
                p[i] = {(p[i].x + p[j].x) * 0.5f, (p[i].y + p[j].y) * 0.5f, (p[i].z + p[j].z) * 0.5f};
                into[j] = int(i);
            }
        }
    }
    std::vector<kq_tvector3> kept;
    for (size_t i = 0; i < p.size(); i++)
        if (into[i] == int(i))
            kept.push_back(p[i]);
    return kept;
}

TEST_F(kq_obj3dnormaltest, WeldOfAShuffledUnweldedGridMergesAsThePlainOrderDoes)
{
    // Quads of a 12 x 12 grid with corners of their own, jittered within
    // half the distance and in a scrambled order, some on one column (equal
    // x), a NaN point on its own face: the weld's places must be those of
    // the plain merge, and every face must stay.
    weldingsize(0.125f);
    std::vector<kq_tvector3> pts;
    std::vector<std::vector<int>> quads;
    uint32_t seed = 12345;
    auto jitter = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return (float((seed >> 8) & 0xffff) / 65535.0f - 0.5f) * 0.06f;
    };
    for (int q = 0; q < 144; q++) {
        const int cell = (q * 53) % 144, x = cell % 12, z = cell / 12;
        const int cx[4] = {x, x, x + 1, x + 1}, cz[4] = {z, z + 1, z + 1, z};
        std::vector<int> quad;
        for (int k = 0; k < 4; k++) {
            quad.push_back(int(pts.size()));
            const float dx = x == 5 ? 0.0f : jitter();
            pts.push_back({float(cx[k]) + dx, jitter(), float(cz[k]) + jitter()});
        }
        quads.push_back(quad);
    }
    quads.push_back({int(pts.size()), int(pts.size()) + 1, int(pts.size()) + 2});
    pts.push_back({nan, 0, 50});
    pts.push_back({51, 0, 50});
    pts.push_back({50, 0, 51});
    // A chain whose every point lies 0.9 of the distance ahead of the
    // place the first one has walked to: each merge moves it on, farther
    // than any one distance from where it started.
    float walked = 0.0f;
    for (int k = 0; k < 8; k++) {
        const float x = k == 0 ? 0.0f : walked + 0.9f * 0.125f;
        walked = k == 0 ? 0.0f : (walked + x) * 0.5f;
        quads.push_back({int(pts.size()), int(pts.size()) + 1, int(pts.size()) + 2});
        pts.push_back({x, 10, 0});
        pts.push_back({100.0f + 2.0f * float(k), 10, 0});
        pts.push_back({100.0f + 2.0f * float(k), 10, 1});
    }
    setmesh(o, pts, quads);
    const std::vector<kq_tvector3> want = plainmerge(pts, 0.125f);
    kq_obj3d_weld(o);
    ASSERT_EQ(o->nbpoint, int(want.size()));
    EXPECT_EQ(o->nbpoint, 13 * 13 + 3 + 1 + 16); // the chain is one point
    EXPECT_EQ(o->nbface, 153);
    for (size_t i = 0; i < want.size(); i++) {
        const kq_tvector3 &g = o->pointsrc3d[i];
        if (std::isnan(want[i].x)) {
            EXPECT_TRUE(std::isnan(g.x)) << i;
            continue;
        }
        EXPECT_EQ(g.x, want[i].x) << i;
        EXPECT_EQ(g.y, want[i].y) << i;
        EXPECT_EQ(g.z, want[i].z) << i;
    }
}

TEST_F(kq_obj3dnormaltest, WeldFindsDuplicateFacesAmongMany)
{
    // 300 triangles of a strip, then copies of every tenth in the same
    // winding: the first of each pair goes, whatever its place.
    weldingsize(0.01f);
    std::vector<kq_tvector3> pts;
    for (int i = 0; i < 302; i++)
        pts.push_back({float(i / 2), 0.0f, float(i % 2)});
    std::vector<std::vector<int>> tris;
    for (int i = 0; i < 300; i++)
        tris.push_back(i % 2 == 0 ? std::vector<int>{i, i + 1, i + 2} : std::vector<int>{i + 1, i, i + 2});
    for (int i = 0; i < 300; i += 10)
        tris.push_back(tris[size_t(i)]);
    setmesh(o, pts, tris);
    kq_obj3d_weld(o);
    EXPECT_EQ(o->nbface, 300);
    EXPECT_EQ(o->nbpoint, 302);
}

TEST_F(kq_obj3dnormaltest, WeldSharesDuplicatePointsOfAnEdge)
{
    weldingsize(0.125f);
    watchoctree();
    points({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 1.01f}, {1.01f, 0, 0}, {1, 0, 1}});
    faces({{0, 1, 2}, {3, 5, 4}});
    kq_obj3d_weld(o);
    EXPECT_GE(kq_testobj3d_octreereleased, 1);
    ASSERT_EQ(o->nbpoint, 4);
    ASSERT_EQ(o->nbface, 2);
    EXPECT_EQ(kq_testobj3d_cornerpoints(o, 0), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(kq_testobj3d_cornerpoints(o, 1), (std::vector<int>{1, 3, 2}));
    // The kept point moves to the midpoint.
    EXPECT_FLOAT_EQ(o->pointsrc3d[1].z, 1.005f);
    EXPECT_FLOAT_EQ(o->pointsrc3d[2].x, 1.005f);
    EXPECT_EQ(o->pointsrc3d[3].x, 1.0f);
    // Runtime arrays and bounds follow.
    EXPECT_EQ(o->scn3d, scene);
    EXPECT_NE(o->pointdst3d, nullptr);
    EXPECT_NE(o->pointdst2d, nullptr);
    EXPECT_GT(o->sphere, 0.7f);
    EXPECT_EQ(o->nbnormal, 0); // none before, none after
}

TEST_F(kq_obj3dnormaltest, WeldReadsThePipelinesWorkingDistance)
{
    points({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 1.2f}, {1.2f, 0, 0}, {1, 0, 1}});
    faces({{0, 1, 2}, {3, 5, 4}});
    kq_eng3d_setweldingsize(0.125f);
    EXPECT_EQ(kq_obj3d_getweldingsize(), 0.125f);
    kq_obj3d_weld(o);
    EXPECT_EQ(o->nbpoint, 6);
    weldingsize(0.25f); // a distance written into the field for one weld
    kq_obj3d_weld(o);
    EXPECT_EQ(o->nbpoint, 4);
    EXPECT_EQ(o->nbface, 2);
}

TEST_F(kq_obj3dnormaltest, WeldOfALoneTinyTriangleLeavesNothing)
{
    weldingsize(0.125f);
    points({{0, 0, 0}, {0.05f, 0, 0}, {0, 0, 0.05f}, {3, 3, 3}});
    faces({{0, 1, 2}});
    kq_obj3d_makenormpts(o);
    kq_obj3d_weld(o);
    EXPECT_EQ(o->nbface, 0);
    EXPECT_EQ(o->nbpoint, 0);
    EXPECT_EQ(o->nbpointface, 0);
    EXPECT_EQ(o->nbnormal, 0);
}

TEST_F(kq_obj3dnormaltest, WeldDeletesTheFirstOfTwoFacesOfTheSameWinding)
{
    weldingsize(0.125f);
    struct row {
        std::initializer_list<int> second;
        std::vector<int> groups; // what is left, by smoothing group
    };
    const row rows[] = {
        {{1, 2, 0}, {8}},          // same points, same winding
        {{0, 2, 1}, {7, 8}},       // opposite winding: normals apart
        {{0, 1, 2, 3}, {8}},       // a quad whose first fan triangle is the face
        {{0, 1, 3}, {7, 8}},       // one point differs
    };
    for (const row &r : rows) {
        points({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, -1}}); // every fan triangle faces +y
        faces({{0, 1, 2}, r.second});
        o->face[0].smoothinggroup = 7;
        o->face[1].smoothinggroup = 8;
        kq_obj3d_weld(o);
        std::vector<int> left;
        for (int f = 0; f < o->nbface; f++)
            left.push_back(o->face[f].smoothinggroup);
        EXPECT_EQ(left, r.groups);
        kq_array_freedebug(&o->nbpoint, kq_testscn3d_cells(&o->pointsrc3d), "test", __LINE__);
        kq_array_freedebug(&o->nbface, kq_testscn3d_cells(&o->face), "test", __LINE__);
        kq_array_freedebug(&o->nbpointface, kq_testscn3d_cells(&o->pointface), "test", __LINE__);
    }
}

TEST_F(kq_obj3dnormaltest, WeldDropsRepeatedCornersAndShortFaces)
{
    weldingsize(0.125f);
    points({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {9, 9, 9}});
    faces({{0, 0, 1, 2}, {0, 1, 1, 1, 3}, {3, 2, 1, 3}, {2, 3}, {1, 1, 1}});
    kq_obj3d_weld(o);
    ASSERT_EQ(o->nbface, 3);
    EXPECT_EQ(kq_testobj3d_cornerpoints(o, 0), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(kq_testobj3d_cornerpoints(o, 1), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(kq_testobj3d_cornerpoints(o, 2), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(o->nbpoint, 4); // the orphan at (9, 9, 9) went
    EXPECT_EQ(o->nbpointface, 9);
}

// Point i absorbs later points within the distance of its current place:
// 0.16 is beyond 0.125 from 0 but within it from the midpoint 0.05.
TEST_F(kq_obj3dnormaltest, WeldMergesChainsAndKeepsMorphFramesInStep)
{
    weldingsize(0.125f);
    points({{0, 0, 0}, {0.1f, 0, 0}, {0.16f, 0, 0}, {0, 0, 5}, {5, 0, 0}, {0, 5, 0}});
    faces({{0, 3, 4}, {1, 4, 5}, {2, 5, 3}});
    o->nbmorph = 2;
    kq_array_createdebug(&o->nbmorphpoint, kq_testscn3d_cells(&o->morphpoint), sizeof(kq_tvector3), 12, "test",
                         __LINE__);
    for (int i = 0; i < 12; i++)
        o->morphpoint[i] = {float(i), 0, 0};
    kq_obj3d_makenormpts(o);
    kq_obj3d_weld(o);
    ASSERT_EQ(o->nbpoint, 4);
    EXPECT_FLOAT_EQ(o->pointsrc3d[0].x, 0.105f);
    ASSERT_EQ(o->nbface, 3);
    EXPECT_EQ(kq_testobj3d_cornerpoints(o, 1), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(kq_testobj3d_cornerpoints(o, 2), (std::vector<int>{0, 3, 1}));
    // Frames keep point 0's own cells, the merged ones are gone.
    ASSERT_EQ(o->nbmorphpoint, 8);
    const float frames[8] = {0, 3, 4, 5, 6, 9, 10, 11};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(o->morphpoint[i].x, frames[i]) << i;
    // Normals were there, so they are rebuilt for the new points.
    ASSERT_EQ(o->nbnormal, 4);
    ASSERT_EQ(o->nbmorphnormal, 8);
    const std::vector<kq_tvector3> welded(o->normalsrc, o->normalsrc + 4);
    EXPECT_NE(o->normaldst, nullptr);
    kq_obj3d_makenormpts(o);
    for (int p = 0; p < 4; p++)
        expectvector(welded[size_t(p)], o->normalsrc[p].x, o->normalsrc[p].y, o->normalsrc[p].z, "rebuilt");
}

TEST_F(kq_obj3dnormaltest, WeldWithoutFacesOnlyDropsTheUnusedPoints)
{
    weldingsize(0.125f);
    points({{0, 0, 0}, {0.01f, 0, 0}});
    kq_obj3d_weld(o);
    EXPECT_EQ(o->nbpoint, 0);
    kq_obj3d_weld(o);
    kq_obj3d_weld(nullptr);
    points({{nan, 0, 0}, {nan, 0, 0}, {0, 0, 1}, {1, 0, 0}});
    faces({{0, 2, 3}, {1, 3, 2}});
    o->posy = nan;
    kq_obj3d_weld(o); // NaN points never merge
    EXPECT_EQ(o->nbpoint, 4);
}

// Morph frames out of step with the points (a damaged record) take the
// one-by-one deletion, which stays inside the arrays.
TEST_F(kq_obj3dnormaltest, WeldOfFramesOutOfStepStaysInsideTheArrays)
{
    weldingsize(0.125f);
    points({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 1.01f}, {1.01f, 0, 0}, {1, 0, 1}, {7, 7, 7}});
    faces({{0, 1, 2}, {3, 5, 4}});
    o->nbmorph = 2;
    kq_array_createdebug(&o->nbmorphpoint, kq_testscn3d_cells(&o->morphpoint), sizeof(kq_tvector3), 5, "test",
                         __LINE__);
    kq_obj3d_weld(o);
    EXPECT_EQ(o->nbpoint, 4);
    EXPECT_EQ(o->nbface, 2);
    EXPECT_EQ(kq_testobj3d_cornerpoints(o, 1), (std::vector<int>{1, 3, 2}));
    kq_array_freedebug(&o->nbmorphpoint, kq_testscn3d_cells(&o->morphpoint), "test", __LINE__);
    o->nbmorph = 0;
}

// Every operation over objects without points, faces or normals, with
// faces of no corners and NaN places.
TEST_F(kq_obj3dnormaltest, EveryOperationOverEmptyAndNaNObjects)
{
    const auto all = [&](kq_tobj3d *obj) {
        float x, y, z;
        kq_obj3d_getnormalface(obj, 0, &x, &y, &z);
        if (obj != nullptr)
            kq_obj3d_getnormalfacepoint(obj, 0, 0, &x, &y, &z);
        kq_obj3d_makenormpts(obj);
        kq_obj3d_makepointer(obj, scene);
        kq_obj3d_envlight(scene, obj);
        kq_obj3d_flatlight(obj);
        kq_obj3d_smoothlight(scene, obj);
        kq_obj3d_faceinvertnormal(obj, 0);
        kq_obj3d_invertnormal(obj);
        kq_obj3d_weld(obj);
        kq_obj3d_deletenormpts(obj);
    };
    all(nullptr);
    o->flags = kq_obj3d_masknormal;
    o->sphere = nan;
    all(o); // nothing at all
    points(3);
    all(o); // points, no faces: welded away
    EXPECT_EQ(o->nbpoint, 0);
    points(3);
    faces({{0, 1, 2}, {}});
    o->posx = nan;
    o->pointsrc3d[1] = {nan, nan, nan};
    kq_scn3d_setenvlightcolor(scene, nan, 255, 1e30f);
    all(o);
    EXPECT_TRUE(kq_testobj3d_invariants(o));
}
} // namespace
