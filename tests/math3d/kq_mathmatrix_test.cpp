#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "kq_math.h"

namespace {

const float kq_nan = std::numeric_limits<float>::quiet_NaN();

// A pipeline lent by the test, so the projections see a known factor.
float kq_testfactor = 0.004f;
const kq_tmathpipelinelend kq_testlend = {
    [] { return kq_testfactor; }, [] { return 320.0f; }, [] { return 240.0f; }, [] { return 0; },
    [] { return 639; },           [] { return 0; },      [] { return 479; },
};

class kq_mathlent : public ::testing::Test {
protected:
    void SetUp() override
    {
        before = kq_math_getpipelinelend();
        kq_math_setpipelinelend(&kq_testlend);
    }
    void TearDown() override { kq_math_setpipelinelend(before); }
    const kq_tmathpipelinelend *before = nullptr;
};

const kq_tmatrix kq_rows = {{1, 2, 3, 4, 5, 6, 7, 8, 9}};
const kq_tmatrix4 kq_rows4 = {{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 20, 30, 1}};

TEST_F(kq_mathlent, TransformDotsEachRowWithThePoint)
{
    float x = -1, y = -1, z = -1, w = -1;
    kq_math_matrixtransform3d(&kq_rows, 1, 10, 100, &x, &y, &z);
    EXPECT_EQ(x, 321.0f);
    EXPECT_EQ(y, 654.0f);
    EXPECT_EQ(z, 987.0f);
    kq_math_matrix4transform3d(&kq_rows4, 1, 10, 100, &x, &y, &z);
    EXPECT_EQ(x, 331.0f);
    EXPECT_EQ(y, 674.0f);
    EXPECT_EQ(z, 1017.0f) << "depth x m8 + y m9 + z m10 + m14";

    // The projection: offsets from the centre (not added), w the scale.
    kq_math_matrixtransform2d(&kq_rows, 1, 10, 100, &x, &y, &z, &w);
    EXPECT_EQ(z, 987.0f);
    EXPECT_EQ(w, 987.0f * kq_testfactor);
    EXPECT_EQ(x, 321.0f / (987.0f * kq_testfactor));
    EXPECT_EQ(y, 654.0f / (987.0f * kq_testfactor));
    kq_math_matrix4transform2d(&kq_rows4, 1, 10, 100, &x, &y, &z, &w);
    EXPECT_EQ(z, 1017.0f);
    EXPECT_EQ(x, 331.0f / (1017.0f * kq_testfactor));
}

TEST_F(kq_mathlent, DepthBelowOneProjectsAsDepthOne)
{
    const kq_tmatrix identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    kq_tmatrix4 identity4 = {};
    identity4.cell[0] = identity4.cell[5] = identity4.cell[10] = identity4.cell[15] = 1;
    for (float depth : {0.5f, 0.0f, -2.0f, 1.0f}) {
        float x, y, z, w;
        kq_math_matrixtransform2d(&identity, 3, -6, depth, &x, &y, &z, &w);
        EXPECT_EQ(z, depth) << "the depth is returned unclamped";
        EXPECT_EQ(w, kq_testfactor) << depth;
        EXPECT_EQ(x, 3 / kq_testfactor) << depth;
        EXPECT_EQ(y, -6 / kq_testfactor) << depth;
        kq_math_matrix4transform2d(&identity4, 3, -6, depth, &x, &y, &z, &w);
        EXPECT_EQ(z, depth);
        EXPECT_EQ(w, kq_testfactor) << depth;
        EXPECT_EQ(x, 3 / kq_testfactor) << depth;
    }
}

TEST_F(kq_mathlent, ANullMatrixTransformsNothing)
{
    float x = 7, y = 8, z = 9, w = 10;
    kq_math_matrixtransform3d(nullptr, 1, 2, 3, &x, &y, &z);
    kq_math_matrixtransform2d(nullptr, 1, 2, 3, &x, &y, &z, &w);
    kq_math_matrix4transform3d(nullptr, 1, 2, 3, &x, &y, &z);
    kq_math_matrix4transform2d(nullptr, 1, 2, 3, &x, &y, &z, &w);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    EXPECT_EQ(z, 9);
    EXPECT_EQ(w, 10);
}

} // namespace
