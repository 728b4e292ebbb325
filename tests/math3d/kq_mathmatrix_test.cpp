/*
 * Checks 3 x 3 and 4 x 4 matrix and quaternion functions with GoogleTest. Expected values come
 * from hand-worked cells, from double-precision reference products, or from round trips in which a
 * result is converted back and compared. Angles are integers with 8192 units to the full turn, so
 * 2048 is a quarter turn and 4096 a half turn; matrices are row-major, and the 4 x 4 form keeps
 * its translation in cells 12 to 14. Exact comparisons stand where the arithmetic has no rounding
 * or both sides round alike, and tolerances where tables or longer products round. Only the
 * projection tests need the view fixture; the others build their own records and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "kq_math.h"
#include "kq_testmathview.h"
#include "kq_view3d.h"

namespace {

// Fed to the extractions and quaternion conversions further down, whose integer results must stay
// defined even when no comparison with the input is true.
const float kq_nan = std::numeric_limits<float>::quiet_NaN();

// A view set by the test, so the projections see a known factor.
constexpr float kq_testfactor = 0.004f;

class kq_mathlent : public ::testing::Test {
protected:
    // GoogleTest constructs a new fixture object for each test, so the view exists before the test
    // body makes its first projection call.
    kq_testmathview view{kq_testfactor};
};

// Nine different cells, so that a read from the wrong row or column changes the result.
const kq_tmatrix kq_rows = {{1, 2, 3, 4, 5, 6, 7, 8, 9}};
// The same rotation cells as kq_rows at 0 to 2, 4 to 6 and 8 to 10, with the translation (10, 20,
// 30) in the last row.
const kq_tmatrix4 kq_rows4 = {{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 20, 30, 1}};

// The point (1, 10, 100) gives each cell of a row its own decimal place: row 0 yields 1 + 20 + 300
// = 321, while a transposed read would yield 1 + 40 + 700 = 741. All values are small whole
// numbers, which float holds exactly, so equality is the right check.
TEST_F(kq_mathlent, TransformDotsEachRowWithThePoint)
{
    float x = -1, y = -1, z = -1, w = -1;
    kq_math_matrixtransform3d(&kq_rows, 1, 10, 100, &x, &y, &z);
    EXPECT_EQ(x, 321.0f);
    EXPECT_EQ(y, 654.0f);
    EXPECT_EQ(z, 987.0f);
    kq_math_matrix4transform3d(&kq_rows4, 1, 10, 100, &x, &y, &z);
    // The 3 x 3 result plus the translation: 321 + 10 = 331, and likewise 654 + 20 and 987 + 30.
    EXPECT_EQ(x, 331.0f);
    EXPECT_EQ(y, 674.0f);
    EXPECT_EQ(z, 1017.0f) << "depth x m8 + y m9 + z m10 + m14";

    // The projection: offsets from the centre (not added), w the scale.
    kq_math_matrixtransform2d(&kq_rows, 1, 10, 100, &x, &y, &z, &w);
    EXPECT_EQ(z, 987.0f);
    // The scale is depth times the view's factor, 987 x 0.004 = 3.948, and x and y are divided by
    // it. The expected values repeat the same float operations, so they can be compared for
    // equality.
    EXPECT_EQ(w, 987.0f * kq_testfactor);
    EXPECT_EQ(x, 321.0f / (987.0f * kq_testfactor));
    EXPECT_EQ(y, 654.0f / (987.0f * kq_testfactor));
    kq_math_matrix4transform2d(&kq_rows4, 1, 10, 100, &x, &y, &z, &w);
    EXPECT_EQ(z, 1017.0f);
    EXPECT_EQ(x, 331.0f / (1017.0f * kq_testfactor));
}

// The scale uses a depth of at least 1, which keeps the division away from zero and from negative
// depths. For each depth in the list w is therefore 0.004, x is 3 / 0.004 = 750 and y is -6 /
// 0.004 = -1500. Depth 1 itself is the boundary, where clamping changes nothing.
TEST_F(kq_mathlent, DepthBelowOneProjectsAsDepthOne)
{
    const kq_tmatrix identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    kq_tmatrix4 identity4 = {};
    // Cells 0, 5, 10 and 15 are the diagonal; with the translation left at zero the point passes
    // through unchanged and only the clamp is under test.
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

// Each output starts with its own value, so one set of checks after the four calls shows that none
// of them wrote anything. Callers must initialise the outputs themselves if the matrix may be
// null.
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


// ---- builders and extractions ----

using kq_tbuild = void (*)(kq_tmatrix *, int, int, int);
using kq_textract = void (*)(const kq_tmatrix *, int *, int *, int *);

// Pairs a builder with the extraction that undoes it, so one loop can run the same round trip for
// each rotation order.
struct kq_torder {
    const char *name;
    kq_tbuild build;
    kq_textract extract;
    int middle; // 0 x, 1 y, 2 z: the angle that locks at a quarter turn
};

// Only 0 and 2 occur as the middle angle here. The loops below pick it with "middle == 0 ? x : z",
// so an order that locks on y would need those expressions extended as well.
const kq_torder kq_orders[] = {
    {"xzy", kq_math_angletomatrixxzy, kq_math_matrixtoanglexzy, 2},
    {"yzx", kq_math_angletomatrixyzx, kq_math_matrixtoangleyzx, 2},
    {"zxy", kq_math_angletomatrixzxy, kq_math_matrixtoanglezxy, 0},
};

// 3 x 3 products in double, row-major, of the table's sines and cosines:
// the rotations of column vectors.
struct kq_tdmatrix {
    double c[9];
};

kq_tdmatrix dmul(const kq_tdmatrix &a, const kq_tdmatrix &b)
{
    // The zero start matters, since the inner loop adds three products into each cell.
    kq_tdmatrix r{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++)
                r.c[i * 3 + j] += a.c[i * 3 + k] * b.c[k * 3 + j];
    return r;
}

// For a rotation the transpose is the inverse; the expected matrices of the orders yzx and zxy are
// formed this way.
kq_tdmatrix dtranspose(const kq_tdmatrix &a)
{
    kq_tdmatrix r{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r.c[j * 3 + i] = a.c[i * 3 + j];
    return r;
}

// Takes its sine and cosine from the library's own functions, so a comparison measures how the
// products are put together and not the precision of the tables. With cosine 0 and sine 1 about z
// the result sends (1, 0, 0) to (0, 1, 0). An axis other than 0 or 1 is taken as z.
kq_tdmatrix drot(int axis, int ang)
{
    double c = kq_math_getfcos(ang), s = kq_math_getfsin(ang);
    if (axis == 0)
        return {{1, 0, 0, 0, c, -s, 0, s, c}};
    if (axis == 1)
        return {{c, 0, s, 0, 1, 0, -s, 0, c}};
    return {{c, -s, 0, s, c, 0, 0, 0, 1}};
}

// Compares each builder with a product of single-axis rotations. For column vectors xzy is Ry(half
// turn) x Rx x Rz x Ry, whereas yzx and zxy are the transposes of Rx x Rz x Ry and Rz x Rx x Ry.
// The two conventions differ, so a matrix built in one order cannot be read with the formulas of
// another.
TEST(kq_mathbuild, CellsAreTheRotationProductsOfEachOrder)
{
    // Covers no rotation, small angles, mixed signs, quarter turns on x and y, and values close to
    // a full turn.
    const int angles[][3] = {{0, 0, 0}, {100, 200, 300}, {-700, 1500, 4000}, {2048, -2048, 1024}, {8000, 3, -5000}};
    for (const auto &a : angles) {
        kq_tdmatrix rx = drot(0, a[0]), ry = drot(1, a[1]), rz = drot(2, a[2]);
        // Declared inside the loop because the expected products depend on the current angle
        // triple.
        struct {
            const char *name;
            kq_tbuild build;
            kq_tdmatrix expected;
        } orders[] = {
            {"xzy", kq_math_angletomatrixxzy, dmul(dmul(dmul(drot(1, 4096), rx), rz), ry)},
            {"yzx", kq_math_angletomatrixyzx, dtranspose(dmul(dmul(rx, rz), ry))},
            {"zxy", kq_math_angletomatrixzxy, dtranspose(dmul(dmul(rz, rx), ry))},
        };
        for (const auto &o : orders) {
            kq_tmatrix m;
            o.build(&m, a[0], a[1], a[2]);
            for (int i = 0; i < 9; i++)
                EXPECT_NEAR(m.cell[i], o.expected.c[i], 2e-6) << o.name << " " << a[0] << " " << a[1] << " "
                                                              << a[2] << " cell " << i;
        }
    }
    // All angles 0: the half turn about y in the order xzy, else the identity.
    kq_tmatrix m;
    kq_math_angletomatrixxzy(&m, 0, 0, 0);
    const float halfturn[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
    // Float equality treats -0.0 and 0.0 as equal, so a zero cell that picked up a minus sign
    // still passes; a memcmp would reject it.
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(m.cell[i], halfturn[i]) << i;
    for (kq_tbuild b : {kq_math_angletomatrixyzx, kq_math_angletomatrixzxy}) {
        b(&m, 0, 0, 0);
        // The indices divisible by 4, which are 0, 4 and 8, form the diagonal of a 3 x 3 matrix.
        for (int i = 0; i < 9; i++)
            EXPECT_EQ(m.cell[i], i % 4 == 0 ? 1.0f : 0.0f) << i;
    }
    // The 4 x 4 builders write the same rotation, the rest of an identity.
    kq_tmatrix4 m4;
    // Fills each cell with a huge finite number, so a cell the builder fails to write cannot pass
    // for the 0 or 1 expected there.
    std::memset(&m4, 0x7f, sizeof m4);
    kq_math_angletomatrix4zxy(&m4, 100, 200, 300);
    kq_math_angletomatrixzxy(&m, 100, 200, 300);
    // Maps a 3 x 3 index to its 4 x 4 place by skipping the fourth column: index 3, the start of
    // row 1, becomes 4.
    const int rot[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(m4.cell[rot[i]], m.cell[i]);
    for (int i : {3, 7, 11, 12, 13, 14})
        EXPECT_EQ(m4.cell[i], 0.0f) << i;
    EXPECT_EQ(m4.cell[15], 1.0f);
}

// The largest absolute difference over the nine cells; 0 when the matrices are equal.
float maxcelldiff(const kq_tmatrix &a, const kq_tmatrix &b)
{
    float d = 0;
    for (int i = 0; i < 9; i++)
        d = std::max(d, std::fabs(a.cell[i] - b.cell[i]));
    return d;
}

// The arctangent tables step by 1/64 of a tangent, about 16 angle units:
// rebuilt cells stay within 0.02.
TEST(kq_mathbuild, ExtractedAnglesRebuildTheMatrix)
{
    // The fixed seed makes each run draw the same angles, so a failure can be repeated. The
    // unsigned arithmetic wraps by definition.
    uint32_t seed = 12345;
    // Drops the low 8 bits, which repeat quickly in a generator of this kind, and keeps the next
    // 14. The result runs from -8192 to 8191, one full turn to either side of zero.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) & 0x3FFF) - 8192;
    };
    for (const auto &o : kq_orders) {
        for (int n = 0; n < 300; n++) {
            // A braced list is evaluated from left to right, so the three draws always land in x,
            // y, z in that order.
            int ang[3] = {next(), next(), next()};
            // Every third triple locks: the middle angle at a quarter turn.
            if (n % 3 == 1)
                ang[o.middle] = 2048;
            else if (n % 3 == 2)
                ang[o.middle] = -2048;
            kq_tmatrix m, back;
            o.build(&m, ang[0], ang[1], ang[2]);
            int x, y, z;
            o.extract(&m, &x, &y, &z);
            // Different angle triples can describe one rotation, so the test rebuilds a matrix and
            // compares cells instead of comparing the angles.
            o.build(&back, x, y, z);
            ASSERT_LE(maxcelldiff(m, back), 0.02f)
                << o.name << " " << ang[0] << " " << ang[1] << " " << ang[2] << " -> " << x << " " << y << " " << z;
            // With the middle angle at plus or minus 2048 the other two turn about the same line,
            // and only their combination can be recovered. The extraction must return the middle
            // angle exactly and put the combination into one outer angle, leaving the other at 0.
            if (n % 3 != 0) {
                int middle = o.middle == 0 ? x : z;
                EXPECT_EQ(middle, ang[o.middle]) << o.name;
                // The locked rotation is carried by one angle.
                EXPECT_EQ(y == 0 || (o.middle == 0 ? z == 0 : x == 0), true) << o.name;
            }
        }
    }
}

// Pins single results that the random round trip does not show: the range of the returned angles,
// the 4 x 4 forms, and the answer to NaN.
TEST(kq_mathbuild, ExtractionCases)
{
    kq_tmatrix m;
    int x, y, z;
    kq_math_angletomatrixxzy(&m, 100, 200, 300);
    kq_math_matrixtoanglexzy(&m, &x, &y, &z);
    EXPECT_NEAR(x, 100, 4);
    EXPECT_NEAR(y, 200, 4);
    EXPECT_NEAR(z, 300, 4);
    kq_math_angletomatrixxzy(&m, 100, -200, 300);
    kq_math_matrixtoanglexzy(&m, &x, &y, &z);
    // A negative y comes back as the same direction within the positive turn: 8192 - 200 = 7992.
    // Code that compares angles must allow for the full turn between the two.
    EXPECT_EQ(y, 7992);
    // The 4 x 4 forms read the rotation cells.
    kq_tmatrix4 m4;
    kq_math_angletomatrix4yzx(&m4, -300, 500, 700);
    // The translation is set to show that it has no influence on the extracted angles, which must
    // equal those of the plain 3 x 3 matrix below.
    kq_math_setmatrix4pos(&m4, 1, 2, 3);
    int x4, y4, z4;
    kq_math_angletomatrixyzx(&m, -300, 500, 700);
    kq_math_matrixtoangleyzx(&m, &x, &y, &z);
    kq_math_matrix4toangleyzx(&m4, &x4, &y4, &z4);
    EXPECT_EQ(x4, x);
    EXPECT_EQ(y4, y);
    EXPECT_EQ(z4, z);
    // A NaN matrix gives defined angles (UBSan watches the conversions).
    kq_tmatrix bad;
    for (float &c : bad.cell)
        c = kq_nan;
    for (const auto &o : kq_orders) {
        o.extract(&bad, &x, &y, &z);
        // Only the middle angle is pinned to INT_MIN; the other two merely have to be produced
        // without undefined behaviour.
        EXPECT_EQ(o.middle == 0 ? x : z, INT_MIN) << o.name;
    }
}

// ---- products, rotations, inversion ----

TEST(kq_mathproduct, MatrixmulIsTheSecondTimesTheFirst)
{
    // The two matrices do not commute, so the order shows. The result is b x a: cell 4 is row 1 of
    // b, (3, 1, 0), times column 1 of a, (2, 1, 0), which is 7. The reverse product would have 1 +
    // 2 x 3 = 7 in cell 0, where 1 is expected.
    const kq_tmatrix a = {{1, 2, 0, 0, 1, 0, 0, 0, 1}}, b = {{1, 0, 0, 3, 1, 0, 0, 0, 2}};
    kq_tmatrix out;
    kq_math_matrixmul(&a, &b, &out);
    const float ba[9] = {1, 2, 0, 3, 7, 0, 0, 0, 2};
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(out.cell[i], ba[i]) << i;
    kq_tmatrix4 a4 = {{1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1}}, b4 = {{1, 0, 0, 0, 3, 1, 0, 0, 0, 0, 2, 0, 0, 0, 7, 1}};
    kq_tmatrix4 out4;
    kq_math_matrix4mul(&a4, &b4, &out4);
    // The last row shows the same order with translations: (0, 0, 7, 1) of b4 times a4 gives (5,
    // 0, 7, 1).
    const float ba4[16] = {1, 2, 0, 0, 3, 7, 0, 0, 0, 0, 2, 0, 5, 0, 7, 1};
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(out4.cell[i], ba4[i]) << i;
}

// Scripts may pass one handle as both an input and the destination.
TEST(kq_mathproduct, ADestinationThatIsAnInputGetsTheProduct)
{
    kq_tmatrix m, a, b, expected;
    kq_math_angletomatrixzxy(&m, 300, -1200, 2500);
    // Separate copies as inputs give the reference result. The in-place call must then match it
    // bit for bit, which fails if the function writes a cell it still has to read.
    a = m;
    b = m;
    kq_math_matrixmul(&a, &b, &expected);
    kq_math_matrixmul(&m, &m, &m);
    EXPECT_EQ(std::memcmp(&m, &expected, sizeof m), 0) << "matrixmul(m, m, m)";

    kq_tmatrix other;
    kq_math_angletomatrixyzx(&other, 1000, 20, -600);
    // By now m holds its own square from the in-place call above; it is still a rotation and
    // serves as a fresh input.
    a = m;
    kq_math_matrixmul(&a, &other, &expected);
    kq_math_matrixmul(&a, &other, &a);
    EXPECT_EQ(std::memcmp(&a, &expected, sizeof a), 0) << "matrixmul(a, b, a)";
    a = m;
    b = other;
    kq_math_matrixmul(&a, &b, &expected);
    kq_math_matrixmul(&a, &b, &b);
    EXPECT_EQ(std::memcmp(&b, &expected, sizeof b), 0) << "matrixmul(a, b, b)";

    for (auto rotate : {kq_math_matrixrotatex, kq_math_matrixrotatey, kq_math_matrixrotatez}) {
        // The first call writes to a separate matrix and so leaves its input intact for the
        // in-place call that follows.
        kq_tmatrix copy = m, into;
        rotate(&copy, &into, 700);
        rotate(&copy, &copy, 700);
        EXPECT_EQ(std::memcmp(&copy, &into, sizeof copy), 0) << "rotate in place";
    }

    kq_tmatrix4 m4, e4, c4;
    kq_math_angletomatrix4xzy(&m4, 10, 2000, -30);
    kq_math_setmatrix4pos(&m4, 1, -2, 3);
    // Keeps the built matrix, because m4 is overwritten by its square two calls later while the
    // rotations and the translation below still need the original.
    c4 = m4;
    kq_math_matrix4mul(&c4, &c4, &e4);
    kq_math_matrix4mul(&m4, &m4, &m4);
    EXPECT_EQ(std::memcmp(&m4, &e4, sizeof m4), 0) << "matrix4mul(m, m, m)";
    for (auto rotate : {kq_math_matrix4rotatex, kq_math_matrix4rotatey, kq_math_matrix4rotatez}) {
        kq_tmatrix4 copy = c4, into;
        rotate(&copy, &into, -900);
        rotate(&copy, &copy, -900);
        EXPECT_EQ(std::memcmp(&copy, &into, sizeof copy), 0) << "4 x 4 rotate in place";
    }
    kq_tmatrix4 t = c4, tinto;
    kq_math_translatematrix4(&t, &tinto, 4, 5, 6);
    kq_math_translatematrix4(&t, &t, 4, 5, 6);
    EXPECT_EQ(std::memcmp(&t, &tinto, sizeof t), 0) << "translate in place";

    kq_tquatern q = {1, 2, 3, 0.1f, 0.2f, 0.3f, 0.9f}, qc = q, qe;
    kq_math_quaternmul(&qc, &qc, &qe);
    kq_math_quaternmul(&q, &q, &q);
    // The components are compared one by one, since the product leaves the position alone and that
    // of qe was never set.
    EXPECT_EQ(q.x, qe.x);
    EXPECT_EQ(q.y, qe.y);
    EXPECT_EQ(q.z, qe.z);
    EXPECT_EQ(q.w, qe.w);
    EXPECT_EQ(q.posx, 1.0f) << "the position is not touched";
}

TEST(kq_mathproduct, RotationsMultiplyOnTheRight)
{
    kq_tmatrix id, out;
    kq_math_matrixsetidentity(&id);
    kq_math_matrixrotatez(&id, &out, 2048);
    // The transpose of drot(2, 2048): the rotate functions use the row-vector form, as do the
    // expected cells for y and x below.
    const float rz[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(out.cell[i], rz[i]) << i;
    kq_math_matrixrotatey(&id, &out, 2048);
    const float ry[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(out.cell[i], ry[i]) << i;
    kq_math_matrixrotatex(&id, &out, 2048);
    const float rx[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(out.cell[i], rx[i]) << i;
    // dst = m x R: a scale on the left stays on the rows.
    kq_tmatrix s;
    // Shows the side of the multiplication. Scale times rotation multiplies whole rows, giving 2
    // in row 0 and -3 in row 1; rotation times scale would give 3 and -2 there.
    kq_math_matrixsetscale(&s, 2, 3, 4);
    kq_math_matrixrotatez(&s, &out, 2048);
    const float srz[9] = {0, 2, 0, -3, 0, 0, 0, 0, 4};
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(out.cell[i], srz[i]) << i;
    // Translation adds the offset to a built matrix's translation.
    kq_tmatrix4 m4, t4;
    kq_math_angletomatrix4zxy(&m4, 0, 0, 0);
    kq_math_setmatrix4pos(&m4, 1, 2, 3);
    kq_math_translatematrix4(&m4, &t4, 10, 20, 30);
    EXPECT_EQ(t4.cell[12], 11.0f);
    EXPECT_EQ(t4.cell[13], 22.0f);
    EXPECT_EQ(t4.cell[14], 33.0f);
    EXPECT_EQ(t4.cell[15], 1.0f);
}

// A matrix that cannot be inverted becomes the identity instead of filling with infinities or NaN,
// so callers get a usable matrix but no sign of the failure.
TEST(kq_mathproduct, InversionAndItsSingularCases)
{
    kq_tmatrix zero = {}, id;
    kq_math_matrixinvert(&zero);
    kq_math_matrixsetidentity(&id);
    EXPECT_EQ(std::memcmp(&zero, &id, sizeof id), 0) << "zero gives the identity";
    kq_tmatrix i2 = id;
    kq_math_matrixinvert(&i2);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(i2.cell[i], id.cell[i]) << i;
    // Rank one: the determinant's products cancel exactly.
    kq_tmatrix flat = {{1, 2, 3, 2, 4, 6, 3, 6, 9}};
    kq_math_matrixinvert(&flat);
    EXPECT_EQ(std::memcmp(&flat, &id, sizeof id), 0) << "singular gives the identity";

    // The products' magnitudes overflow: det / (pos - neg) is 0 though det
    // is not, and the matrix counts as singular.
    kq_tmatrix huge = {{2e38f, 1.9e38f, 0, 1, 1, 0, 0, 0, 1}};
    // The positive and negative products are 2e38 and 1.9e38. Their difference is a finite 1e37,
    // but their magnitudes sum to 3.9e38, beyond the float maximum of about 3.4e38. Dividing 1e37
    // by infinity yields 0, which is what the singular test looks at.
    kq_math_matrixinvert(&huge);
    EXPECT_EQ(std::memcmp(&huge, &id, sizeof id), 0) << "a vanishing ratio gives the identity";

    kq_tmatrix m = {{2, 1, 0, 0, 3, 1, 1, 0, 4}}, inv = m, p;
    kq_math_matrixinvert(&inv);
    // The determinant is 2 x 12 + 1 = 25, well away from the singular cases. As the second
    // argument is the left factor, this forms m x inv.
    kq_math_matrixmul(&inv, &m, &p);
    for (int i = 0; i < 9; i++)
        EXPECT_NEAR(p.cell[i], i % 4 == 0 ? 1 : 0, 1e-6) << i;

    kq_tmatrix4 z4 = {};
    kq_math_setmatrix4pos(&z4, 5, 6, 7);
    kq_math_matrix4invert(&z4);
    // For a singular rotation part only that part is replaced by the identity. The translation
    // stays 5, 6, 7 and is not negated, as the regular path would do.
    const float kept[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(z4.cell[i], kept[i]) << i;

    // The translation becomes -t x R^-1: the product with the original, the
    // translation row last, is the identity.
    kq_tmatrix4 f = {{2, 1, 0, 0, 0, 3, 1, 0, 1, 0, 4, 0, 10, -20, 30, 1}}, b = f, p4;
    kq_math_matrix4invert(&b);
    kq_math_matrix4mul(&b, &f, &p4);
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(p4.cell[i], i % 5 == 0 ? 1 : 0, 1e-5) << i;
    // The fourth column must come out exactly (0, 0, 0, 1), since the tolerance above would let a
    // small error through.
    EXPECT_EQ(b.cell[3], 0.0f);
    EXPECT_EQ(b.cell[15], 1.0f);
}

// Covers the cell accessors with their bounds, then transposition, normalisation and
// interpolation. A read outside the matrix returns 0 and a write outside it is dropped, for
// negative indices as well as for those past the end.
TEST(kq_mathproduct, CellsTransposeNormalizeInterpol)
{
    kq_tmatrix m = kq_rows;
    EXPECT_EQ(kq_math_matrixgetcell(&m, 8), 9.0f);
    EXPECT_EQ(kq_math_matrixgetcell(&m, 9), 0.0f);
    EXPECT_EQ(kq_math_matrixgetcell(&m, -1), 0.0f);
    EXPECT_EQ(kq_math_matrixgetcell(nullptr, 0), 0.0f);
    // Index 9 is the first one past the end; neither this write nor the one at -1 may change a
    // cell.
    kq_math_matrixsetcell(&m, 9, 100);
    kq_math_matrixsetcell(&m, -1, 100);
    kq_math_matrixsetcell(&m, 4, -5);
    EXPECT_EQ(std::memcmp(m.cell, kq_rows.cell, 4 * sizeof(float)), 0);
    EXPECT_EQ(m.cell[4], -5.0f);
    kq_tmatrix4 m4 = kq_rows4;
    EXPECT_EQ(kq_math_matrix4getcell(&m4, 15), 1.0f);
    EXPECT_EQ(kq_math_matrix4getcell(&m4, 16), 0.0f);
    kq_math_matrix4setcell(&m4, 16, 3);
    kq_math_matrix4setcell(&m4, INT_MIN, 3);
    EXPECT_EQ(std::memcmp(&m4, &kq_rows4, sizeof m4), 0);

    m = kq_rows;
    kq_math_matrixtranspos(&m);
    const float t[9] = {1, 4, 7, 2, 5, 8, 3, 6, 9};
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(m.cell[i], t[i]);
    m4 = kq_rows4;
    kq_math_matrix4transpos(&m4);
    // The whole 4 x 4 matrix is transposed, so the translation moves from the last row to the
    // fourth column, cells 3, 7 and 11.
    const float t4[16] = {1, 4, 7, 10, 2, 5, 8, 20, 3, 6, 9, 30, 0, 0, 0, 1};
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(m4.cell[i], t4[i]) << i;

    // Gram-Schmidt on the columns: column 0 keeps its direction.
    kq_tmatrix skew = {{2, 1, 0, 0, 1, 1, 0, 0, 3}};
    kq_math_matrixnormalize(&skew);
    // Reads the cell in column c and row r; the arguments are in the opposite order to the
    // row-major index.
    auto col = [&](int c, int r) { return skew.cell[r * 3 + c]; };
    for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++) {
            // The dot product of two columns: 1 for a column with itself and 0 for two different
            // ones, which together mean the result is orthonormal.
            float d = col(a, 0) * col(b, 0) + col(a, 1) * col(b, 1) + col(a, 2) * col(b, 2);
            EXPECT_NEAR(d, a == b ? 1 : 0, 1e-6) << a << " " << b;
        }
    EXPECT_EQ(col(0, 0), 1.0f);
    // The same rotation part as skew, with 9 in the fourth column and a translation, to show that
    // normalising changes neither of those.
    kq_tmatrix4 skew4 = {{2, 1, 0, 9, 0, 1, 1, 9, 0, 0, 3, 9, 5, 6, 7, 1}};
    kq_math_matrix4normalize(&skew4);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(skew4.cell[r * 4 + c], skew.cell[r * 3 + c]) << r << " " << c;
    EXPECT_EQ(skew4.cell[3], 9.0f);
    EXPECT_EQ(skew4.cell[12], 5.0f);

    // Starting from zero cells, the result is simply the factor times the second matrix. Factors
    // of 0.5 and 0.25 cause no rounding, so equality holds.
    kq_tmatrix a = {}, b = kq_rows, out;
    kq_math_matrixinterpol(&a, &b, &out, 0.5f);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(out.cell[i], 0.5f * (i + 1));
    kq_tmatrix4 a4 = {}, o4;
    kq_math_matrix4interpol(&a4, &kq_rows4, &o4, 0.25f);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(o4.cell[i], 0.25f * kq_rows4.cell[i]);
}

// ---- conversions and quaterns ----

TEST(kq_mathquatern, MatrixOfAQuaternionConvertsBackToItsConjugate)
{
    // The identity, and a turn of a third about the diagonal (1, 1, 1).
    kq_tquatern qs[] = {{0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f}};
    kq_tquatern many[20];
    for (int i = 0; i < 20; i++) {
        // The steps spread the three angles over both signs and beyond a full turn, so the
        // conversions meet many different orientations.
        kq_math_angletoquatern(&many[i], i * 700 - 6000, i * 1300 - 9000, 8000 - i * 900);
    }
    // Converts a quaternion to a matrix and back, and expects x, y and z negated with w kept. The
    // two functions are therefore not inverses of each other: a caller who needs the original
    // rotation must conjugate the result. The overall sign is settled first through a dot product
    // with the expected conjugate.
    auto check = [](const kq_tquatern &q) {
        kq_tmatrix m;
        kq_tquatern back = {9, 9, 9, 0, 0, 0, 0};
        kq_math_quaterntomatrix(&q, &m);
        kq_math_matrixtoquatern(&m, &back);
        // q and -q are the same rotation.
        float sign = back.w * q.w + back.x * -q.x + back.y * -q.y + back.z * -q.z < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(sign * back.x, -q.x, 1e-5) << q.x << " " << q.y << " " << q.z << " " << q.w;
        EXPECT_NEAR(sign * back.y, -q.y, 1e-5);
        EXPECT_NEAR(sign * back.z, -q.z, 1e-5);
        EXPECT_NEAR(sign * back.w, q.w, 1e-5);
        EXPECT_EQ(back.posx, 9.0f) << "the position is not touched";
    };
    for (const auto &q : qs)
        check(q);
    for (const auto &q : many)
        check(q);
    // The identity, and each largest-diagonal branch (trace not positive).
    kq_tmatrix id;
    kq_tquatern q;
    kq_math_matrixsetidentity(&id);
    kq_math_matrixtoquatern(&id, &q);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_EQ(q.w, 1.0f);
    // Half turns about x, y and z have w = 0 and a trace of -1, for example 1 - 1 - 1 about x, so
    // w cannot serve as the divisor and the largest diagonal cell decides.
    for (kq_tquatern half : {kq_tquatern{0, 0, 0, 1, 0, 0, 0}, kq_tquatern{0, 0, 0, 0, 1, 0, 0},
                             kq_tquatern{0, 0, 0, 0, 0, 1, 0}})
        check(half);

    // The 4 x 4 forms carry the position.
    kq_tquatern p = {1, 2, 3, 0.5f, 0.5f, 0.5f, 0.5f}, p2 = {};
    kq_tmatrix4 m4;
    // Clears the matrix first because the conversion leaves part of the fourth column unwritten; a
    // caller with an uninitialised matrix has to set those cells itself.
    std::memset(&m4, 0, sizeof m4);
    m4.cell[3] = 7;
    kq_math_quaterntomatrix4(&p, &m4);
    EXPECT_EQ(m4.cell[12], 1.0f);
    EXPECT_EQ(m4.cell[14], 3.0f);
    EXPECT_EQ(m4.cell[15], 1.0f);
    EXPECT_EQ(m4.cell[3], 7.0f) << "cells 3, 7 and 11 are left as they were";
    kq_math_matrix4toquatern(&m4, &p2);
    EXPECT_EQ(p2.posy, 2.0f);
    // The conjugate (-0.5, -0.5, -0.5, 0.5), or its negation.
    EXPECT_NEAR(p2.x * p2.w, -0.25f, 1e-6);
    EXPECT_NEAR(p2.y * p2.w, -0.25f, 1e-6);
    EXPECT_NEAR(p2.z * p2.w, -0.25f, 1e-6);

    kq_tmatrix r;
    float x, y, z;
    kq_math_angletomatrixzxy(&r, 1, 2, 3);
    kq_math_matrixtomatrix4(4, 5, 6, &r, &m4);
    kq_tmatrix r2;
    kq_math_matrix4tomatrix(&m4, &x, &y, &z, &r2);
    // Packing into a 4 x 4 matrix and unpacking again only copies cells, so the rotation returns
    // bit for bit.
    EXPECT_EQ(std::memcmp(&r, &r2, sizeof r), 0);
    EXPECT_EQ(x, 4.0f);
    EXPECT_EQ(z, 6.0f);
    // The 7 placed here earlier is gone: unlike the conversion from a quaternion, this one writes
    // the fourth column too.
    EXPECT_EQ(m4.cell[3], 0.0f);
    EXPECT_EQ(m4.cell[15], 1.0f);
}

TEST(kq_mathquatern, InterpolationNormalizeAndAxisAngle)
{
    // The two keys are the same rotation with opposite signs. A plain average of w = 1 and w = -1
    // would be 0, no rotation at all, so the second key is flipped before mixing. Positions are
    // averaged without any flip.
    kq_tquatern a = {0, 0, 0, 0, 0, 0, 1}, b = {10, 20, 30, 0, 0, 0, -1}, out;
    kq_math_quaterninterpol(&a, &b, &out, 0.5f);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.w, 1.0f) << "b is negated first";
    EXPECT_EQ(out.posx, 5.0f);
    EXPECT_EQ(out.posz, 15.0f);
    // Halfway between two perpendicular unit quaternions the result has a length of about 0.71; a
    // caller who needs a unit quaternion must normalise it afterwards.
    kq_tquatern c = {0, 0, 0, 1, 0, 0, 0}, d = {0, 0, 0, 0, 1, 0, 0};
    kq_math_quaterninterpol(&c, &d, &out, 0.5f);
    EXPECT_EQ(out.x, 0.5f) << "linear, not normalised";
    EXPECT_EQ(out.y, 0.5f);
    kq_math_quaterninterpol(&c, &d, &c, 0.5f);
    EXPECT_EQ(c.x, 0.5f) << "out may be the first key";
    EXPECT_EQ(c.y, 0.5f);

    // The last one has length 5, from 3 and 4, and so normalises to 0.6 and 0.8.
    kq_tquatern zero = {}, two = {0, 0, 0, 0, 0, 0, 2}, skew = {0, 0, 0, 3, 0, 4, 0};
    kq_math_quaternnormalize(&zero);
    EXPECT_EQ(zero.w, 0.0f) << "no division by a zero length";
    EXPECT_FALSE(std::isnan(zero.x));
    kq_math_quaternnormalize(&two);
    EXPECT_EQ(two.w, 1.0f);
    kq_math_quaternnormalize(&skew);
    EXPECT_NEAR(skew.x, 0.6f, 1e-7);
    EXPECT_NEAR(skew.z, 0.8f, 1e-7);

    float vx, vy, vz;
    int angw;
    kq_tquatern id = {0, 0, 0, 0, 0, 0, 1};
    // No rotation has no axis of its own, so the function returns (0, 1, 0) with angle 0; a null
    // quaternion gets the same answer.
    kq_math_quaterntovector(&id, &vx, &vy, &vz, &angw);
    EXPECT_EQ(vx, 0.0f);
    EXPECT_EQ(vy, 1.0f);
    EXPECT_EQ(vz, 0.0f);
    EXPECT_EQ(angw, 0);
    kq_math_quaterntovector(nullptr, &vx, &vy, &vz, &angw);
    EXPECT_EQ(vy, 1.0f);
    EXPECT_EQ(angw, 0);
    kq_tquatern v;
    // The quaternion holds half the angle, 2048 / 2 = 1024, and the axis length 2 multiplies the
    // sine directly. Callers must pass a unit axis to get a unit quaternion.
    kq_math_vectortoquatern(&v, 0, 0, 2, 2048);
    EXPECT_EQ(v.z, 2 * kq_math_getfsin(1024)) << "the axis is used unnormalised";
    EXPECT_EQ(v.w, kq_math_getfcos(1024));
    kq_math_vectortoquatern(&v, 0.6f, 0, 0.8f, 3000);
    kq_math_quaterntovector(&v, &vx, &vy, &vz, &angw);
    EXPECT_NEAR(vx, 0.6f, 1e-6);
    EXPECT_NEAR(vz, 0.8f, 1e-6);
    EXPECT_NEAR(angw, 3000, 4);
    // Shifting -2001 right by one rounds down to -1001, where a division by 2 would give -1000.
    kq_math_vectortoquatern(&v, 1, 0, 0, -2001);
    EXPECT_EQ(v.x, kq_math_getfsin(-1001)) << "the half angle shifts arithmetically";
}

TEST(kq_mathquatern, AnglesComposeTheAxisQuaternions)
{
    // Hamilton: i j = k, j i = -k, i i = -1.
    const kq_tquatern i = {0, 0, 0, 1, 0, 0, 0}, j = {0, 0, 0, 0, 1, 0, 0};
    kq_tquatern r;
    // The result is first times second, the opposite of matrixmul, which puts its second argument
    // on the left.
    kq_math_quaternmul(&i, &j, &r);
    EXPECT_EQ(r.z, 1.0f);
    EXPECT_EQ(r.x + r.y + r.w, 0.0f);
    kq_math_quaternmul(&j, &i, &r);
    EXPECT_EQ(r.z, -1.0f);
    kq_math_quaternmul(&i, &i, &r);
    EXPECT_EQ(r.w, -1.0f);

    // Each y lies within a quarter turn and each x and z within a half turn, so the extraction has
    // one answer and the angles can be compared directly.
    const int angles[][3] = {{100, 200, 300}, {-1500, 700, 4000}, {3000, -1500, -100}};
    for (const auto &a : angles) {
        kq_tquatern qx = {}, qy = {}, qz = {}, q, t, composed;
        kq_math_vectortoquatern(&qx, 1, 0, 0, a[0]);
        kq_math_vectortoquatern(&qy, 0, 1, 0, a[1]);
        kq_math_vectortoquatern(&qz, 0, 0, 1, a[2]);
        kq_math_angletoquatern(&q, a[0], a[1], a[2]);
        // Building from angles equals qx x qy x qz, with the x rotation as the leftmost factor.
        kq_math_quaternmul(&qx, &qy, &t);
        kq_math_quaternmul(&t, &qz, &composed);
        EXPECT_NEAR(q.x, composed.x, 1e-6) << a[0];
        EXPECT_NEAR(q.y, composed.y, 1e-6) << a[0];
        EXPECT_NEAR(q.z, composed.z, 1e-6) << a[0];
        EXPECT_NEAR(q.w, composed.w, 1e-6) << a[0];
        // quaterntoangle inverts the reverse order.
        kq_tquatern r;
        // The extraction expects qz x qy x qx instead. Passing the result of angletoquatern
        // straight to quaterntoangle would in general give other angles than the ones put in.
        kq_math_quaternmul(&qz, &qy, &t);
        kq_math_quaternmul(&t, &qx, &r);
        int x, y, z;
        kq_math_quaterntoangle(&r, &x, &y, &z);
        EXPECT_NEAR(x, a[0], 12) << a[0];
        EXPECT_NEAR(y, a[1], 12) << a[1];
        EXPECT_NEAR(z, a[2], 12) << a[2];
    }
}

// Here x, y and z hold angles instead of quaternion components. When two keys lie more than a half
// turn apart, the smaller one is raised by a full turn before mixing, so the path crosses zero
// instead of running back through nearly a whole turn.
TEST(kq_mathquatern, PositionAngleKeysTakeTheShorterWay)
{
    kq_tquatern a = {0, 0, 0, 100, 50, 7000, 0.25f}, b = {8, 8, 8, 8000, 60, 100, 0.75f}, out = {};
    out.w = 42;
    kq_math_quaterninterpolposang(&a, &b, &out, 0.5f);
    // 100 and 8000 are 7900 apart, more than 4096, so the first becomes 100 + 8192 = 8292 and the
    // middle is (8292 + 8000) / 2 = 8146. The keys are changed by the call, so callers cannot
    // treat them as read-only.
    EXPECT_EQ(a.x, 8292.0f) << "the prepared angle is written back";
    EXPECT_EQ(b.x, 8000.0f);
    EXPECT_EQ(out.x, 8146.0f);
    EXPECT_EQ(out.y, 55.0f);
    // In z it is the second key that is smaller, so b is the one raised: (7000 + 8292) / 2 = 7646.
    // In y the keys are only 10 apart and are mixed as they are.
    EXPECT_EQ(b.z, 8292.0f);
    EXPECT_EQ(out.z, 7646.0f);
    EXPECT_EQ(out.w, 42.0f) << "w is not written";
    EXPECT_EQ(out.posx, 4.0f);
    // Angles that are NaN or far out of range convert defined.
    kq_tquatern bad = {0, 0, 0, kq_nan, 1e30f, -std::numeric_limits<float>::infinity(), 0}, good = {};
    kq_math_quaterninterpolposang(&bad, &good, &out, 0.5f);
    // NaN, a number too large for an int and an infinity each turn into angle 0, and that 0 is
    // written back into the key.
    EXPECT_EQ(bad.x, 0.0f);
    EXPECT_EQ(bad.y, 0.0f);
    EXPECT_EQ(bad.z, 0.0f);
    // out may be a key: the prepared angles are read before out is written.
    kq_tquatern k1 = {0, 0, 0, 100, 0, 0, 0}, k2 = {2, 0, 0, 8000, 0, 0, 0};
    kq_math_quaterninterpolposang(&k1, &k2, &k1, 0.5f);
    // The interpolated 8146 must remain, not the prepared 8292, so the result has to be stored
    // after the write-back.
    EXPECT_EQ(k1.x, 8146.0f);
    EXPECT_EQ(k1.posx, 1.0f);

    // A NaN quaternion's angles convert defined: 2 x INT_MIN wraps to 0.
    kq_tquatern nanq = {0, 0, 0, 0.6f, 0, 0.8f, kq_nan};
    float vx, vy, vz;
    int angw = 5, ax, ay, az;
    // With w as NaN the angle cannot be computed; angw starts at 5 so that the 0 is known to have
    // been written.
    kq_math_quaterntovector(&nanq, &vx, &vy, &vz, &angw);
    EXPECT_EQ(angw, 0);
    kq_math_quaterntoangle(&nanq, &ax, &ay, &az);
    EXPECT_EQ(ax, INT_MIN);
    EXPECT_EQ(ay, INT_MIN);
    EXPECT_EQ(az, INT_MIN);
}

// Null records make every operation do nothing; the extractions and the
// position getter write zeros, the axis getter the axis (0, 1, 0).
TEST(kq_mathquatern, NullRecordsDoNothing)
{
    // These three records are handed to the calls below as the valid partners of the null
    // arguments and are compared once at the end, so a stray write by one of the calls shows
    // there.
    kq_tmatrix m = kq_rows;
    kq_tmatrix4 m4 = kq_rows4;
    kq_tquatern q = {1, 2, 3, 4, 5, 6, 7};
    kq_math_matrixsetidentity(nullptr);
    kq_math_matrixsetscale(nullptr, 1, 2, 3);
    kq_math_angletomatrixxzy(nullptr, 1, 2, 3);
    // A null is tried in each of the three positions, as either input or the destination alone
    // must be enough to stop the product.
    kq_math_matrixmul(nullptr, &m, &m);
    kq_math_matrixmul(&m, nullptr, &m);
    kq_math_matrixmul(&m, &m, nullptr);
    kq_math_matrixrotatex(nullptr, &m, 5);
    kq_math_matrixrotatey(&m, nullptr, 5);
    kq_math_matrixtranspos(nullptr);
    kq_math_matrixinvert(nullptr);
    kq_math_matrixnormalize(nullptr);
    kq_math_matrixinterpol(&m, nullptr, &m, 0.5f);
    kq_math_matrix4setidentity(nullptr);
    kq_math_matrix4mul(&m4, nullptr, &m4);
    kq_math_matrix4rotatez(nullptr, &m4, 5);
    kq_math_matrix4rotatez(&m4, nullptr, 5);
    kq_math_translatematrix4(nullptr, &m4, 1, 2, 3);
    kq_math_translatematrix4(&m4, nullptr, 1, 2, 3);
    kq_math_setmatrix4pos(nullptr, 1, 2, 3);
    kq_math_matrix4transpos(nullptr);
    kq_math_matrix4invert(nullptr);
    kq_math_matrix4normalize(nullptr);
    kq_math_matrix4interpol(nullptr, &m4, &m4, 0.5f);
    kq_math_matrixtomatrix4(1, 2, 3, nullptr, &m4);
    kq_math_matrixtomatrix4(1, 2, 3, &m, nullptr);
    float x = 9, y = 9, z = 9;
    kq_math_matrix4tomatrix(nullptr, &x, &y, &z, &m);
    kq_math_quaterntomatrix(nullptr, &m);
    kq_math_quaterntomatrix4(&q, nullptr);
    kq_math_matrixtoquatern(nullptr, &q);
    kq_math_matrix4toquatern(&m4, nullptr);
    kq_math_quaternmul(&q, nullptr, &q);
    kq_math_quaterninvert(nullptr);
    kq_math_quaterninterpol(&q, &q, nullptr, 0.5f);
    kq_math_quaterninterpolposang(nullptr, &q, &q, 0.5f);
    kq_math_quaternnormalize(nullptr);
    kq_math_angletoquatern(nullptr, 1, 2, 3);
    kq_math_vectortoquatern(nullptr, 1, 2, 3, 4);
    kq_math_quaternsetpos(nullptr, 1, 2, 3);
    kq_math_quaternsetang(nullptr, 1, 2, 3, 4);
    // With a null quaternion this getter leaves its outputs as they are, while getmatrix4pos below
    // sets them to zero for a null matrix.
    kq_math_quaterngetpos(nullptr, &x, &y, &z);
    EXPECT_EQ(std::memcmp(&m, &kq_rows, sizeof m), 0);
    EXPECT_EQ(std::memcmp(&m4, &kq_rows4, sizeof m4), 0);
    EXPECT_EQ(q.x, 4.0f);
    EXPECT_EQ(q.posz, 3.0f);
    EXPECT_EQ(x, 9.0f);

    int ax = 5, ay = 5, az = 5;
    for (auto extract : {kq_math_matrixtoanglexzy, kq_math_matrixtoangleyzx, kq_math_matrixtoanglezxy}) {
        // Set again before each call, so zeros left by the previous function cannot hide one that
        // writes nothing.
        ax = ay = az = 5;
        extract(nullptr, &ax, &ay, &az);
        // The bitwise OR is 0 only if all three angles are 0.
        EXPECT_EQ(ax | ay | az, 0);
    }
    for (auto extract : {kq_math_matrix4toanglexzy, kq_math_matrix4toangleyzx, kq_math_matrix4toanglezxy}) {
        ax = ay = az = 5;
        extract(nullptr, &ax, &ay, &az);
        EXPECT_EQ(ax | ay | az, 0);
    }
    ax = ay = az = 5;
    kq_math_quaterntoangle(nullptr, &ax, &ay, &az);
    EXPECT_EQ(ax | ay | az, 0);
    // x, y and z still hold 9 from above, so the zeros checked next can only come from this call.
    kq_math_getmatrix4pos(nullptr, &x, &y, &z);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(z, 0.0f);
}

} // namespace
