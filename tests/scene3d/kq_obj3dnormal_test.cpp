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

using kq_obj3dnormaltest = kq_testobj3d;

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

} // namespace
