/*
 * Tests how a scene is brought to one frame: camera and objects are placed from their keys, points
 * are transformed and projected, and the results are compared with values worked out by hand or
 * with separately built matrices. A fixture owns one scene and has short helpers that add objects,
 * keys, points and camera settings. Tests set the clock in scene->count, run an update, transform
 * or blend, then read the fields it left in the scene. A derived fixture builds a larger mixed
 * scene and compares byte snapshots taken on 1, 2 and 4 cores. Further tests feed null scenes,
 * NaN, huge clocks and broken child lists.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_eng3d.h"
#include "kq_lowmem.h"
#include "kq_math.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_testscn3d.h"
#include "kq_thread.h"
#include "kq_testfacelend.h"
#include "kq_testview.h"
#include "kq_testpipeline.h"

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
const kq_tmatrix identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
// A quarter turn about y as the quaternion (0, sin 45, 0, cos 45).
constexpr float h = 0.70710678f;

// Compares cell by cell within 1e-5, because matrices reached through different products may
// differ in the last bits. Tests that need the very same bits use memcmp instead. The text in what
// names the case, since one helper serves many table rows.
void expectmatrix(const kq_tmatrix &m, const kq_tmatrix &want, const std::string &what)
{
    for (int i = 0; i < 9; i++)
        EXPECT_NEAR(m.cell[i], want.cell[i], 1e-5f) << what << " cell " << i;
}

// The tolerance is 1e-4, ten times that of the matrices: it is applied to positions and pixel
// coordinates up to some hundreds, where a float has fewer digits left after the point.
void expectvector(float x, float y, float z, float wx, float wy, float wz, const std::string &what)
{
    EXPECT_NEAR(x, wx, 1e-4f) << what << " x";
    EXPECT_NEAR(y, wy, 1e-4f) << what << " y";
    EXPECT_NEAR(z, wz, 1e-4f) << what << " z";
}

// The order matters: a is the inner transform and b the outer one. A child under a turned parent
// is mul(c, p), and an object under the scene matrix and the camera is mul(mul(r, s), m).
kq_tmatrix mul(const kq_tmatrix &a, const kq_tmatrix &b)
{
    kq_tmatrix m;
    kq_math_matrixmul(&a, &b, &m);
    return m;
}

// Only the rotation part of the key matters here, so its position is left at 0. The four numbers
// are passed on as given; callers hand in unit quaternions such as (0, h, 0, h), where h * h + h *
// h is 1.
kq_tmatrix quaternmatrix(float x, float y, float z, float w)
{
    kq_tquatern q = {0, 0, 0, x, y, z, w};
    kq_tmatrix m;
    kq_math_quaterntomatrix(&q, &m);
    return m;
}

// Scenes of several objects under a fixed view: clip 0 .. 640 x 0 .. 480,
// far 1000, centre (320, 240), factor 1/64 (depth 64 scales by exactly 1).
class kq_scn3dframetest : public kq_thread_pool {
protected:
    // The base fixture is set up first and torn down last, so the scene is created and freed
    // inside its lifetime. The view flags are assigned, not or-ed, so each test starts with the
    // output flag alone.
    void SetUp() override
    {
        kq_thread_pool::SetUp();
        ptr_teng3dview.flags = kq_eng3d_flagoutput;
        scene = kq_scn3d_new();
    }
    // The invariants are checked after each test, before the scene is freed. A test that swaps a
    // pointer inside the scene, such as a child list, therefore has to put the scene's own array
    // back before it ends.
    void TearDown() override
    {
        if (scene != nullptr) {
            EXPECT_TRUE(kq_testscn3d_invariants(scene, true));
            kq_scn3d_free(scene);
        }
        kq_thread_pool::TearDown();
    }
    // The index is not checked, so it must be below nbobj3d.
    kq_tobj3d *obj(int i) { return &scene->obj3d[i]; }
    // n objects named "o<i>" at the given positions (all at the origin when
    // none are given).
    void objects(int n, std::vector<kq_tvector3> at = {})
    {
        // The list may be shorter than n: objects(9, ...) with three positions puts objects 3 to 8
        // at the origin. Names count from o0 on each call, so a second call on the same scene
        // would repeat them.
        for (int i = 0; i < n; i++) {
            const kq_tvector3 p = i < int(at.size()) ? at[size_t(i)] : kq_tvector3{0, 0, 0};
            kq_scn3d_insertobj3d(scene, ("o" + std::to_string(i)).c_str(), p.x, p.y, p.z);
        }
    }
    // Appends after the keys already there, because the insert position is the current key count;
    // the first call makes key 0, the next key 1. The default rotation (0, 0, 0, 1) is no turn.
    void key(int i, float x, float y, float z, float qx = 0, float qy = 0, float qz = 0, float qw = 1)
    {
        const kq_tquatern k = {x, y, z, qx, qy, qz, qw};
        kq_obj3d_insertquaternanim(obj(i), obj(i)->nbquatern, &k);
    }
    void camerakey(float x, float y, float z, float ax, float ay, float az)
    {
        // The old count is taken before the array grows, because the resize updates nbcamera
        // itself. It is then the index of the new last cell.
        const int n = scene->nbcamera;
        kq_array_setnbcelldebug(&scene->nbcamera, kq_testscn3d_cells(&scene->camera), sizeof(kq_tquatern), n + 1,
                                "test", __LINE__);
        // Camera keys share the quaternion type but hold three angles in x, y and z, in units of
        // 8192 to the full turn. The last component is unused here and set to 0.
        scene->camera[n] = {x, y, z, ax, ay, az, 0};
    }
    // Points in object space; the runtime arrays and the sphere follow.
    void pointsof(int i, const std::vector<kq_tvector3> &list, bool withnormals = false)
    {
        // The order of steps counts: points come first, because the normal array is sized from
        // nbpoint and the sphere is made from the points, and the runtime arrays are made last,
        // once the sources have their final size.
        kq_tobj3d *o = obj(i);
        for (const kq_tvector3 &p : list)
            kq_obj3d_insertpoint(o, p.x, p.y, p.z);
        if (withnormals) {
            kq_array_createdebug(&o->nbnormal, kq_testscn3d_cells(&o->normalsrc), sizeof(kq_tvector3), o->nbpoint,
                                 "test", __LINE__);
            // One unit normal for each point: 0.6 * 0.6 + 0.8 * 0.8 is 1. It has different y and z
            // parts, so a normal that was turned or blended can be told from one that was left
            // alone.
            for (int k = 0; k < o->nbnormal; k++)
                o->normalsrc[k] = {0.0f, 0.6f, 0.8f};
        }
        kq_obj3d_makesphere(o);
        kq_obj3d_makepointer(o, scene);
    }
    // Writes the camera directly. This holds only while no camera keys are read: as soon as the
    // scene has keys, a camera update replaces both position and matrix.
    void setcamera(float x, float y, float z, const kq_tmatrix &m)
    {
        scene->camerax = x, scene->cameray = y, scene->cameraz = z;
        scene->matrix1 = m;
    }
    // Owned by the fixture and freed in TearDown. A test may free it and store a new scene here,
    // and the pointer must then hold that new scene or null.
    kq_tscn3d *scene = nullptr;
    kq_testview view;
};

// ---- the camera ----

TEST_F(kq_scn3dframetest, WithoutCameraKeysTheCameraStaysAsSet)
{
    // Nine different cells that form no rotation, so any rebuild, transposition or normalising of
    // the matrix would show in the byte comparison.
    const kq_tmatrix m = {{1, 2, 3, 4, 5, 6, 7, 8, 9}};
    setcamera(1, 2, 3, m);
    scene->count = 77;
    for (int mode : {kq_scn3d_updatematrixcamera, kq_scn3d_updatematrixcamerablend}) {
        kq_scn3d_updatematrix(scene, 5, 0.5f, mode);
        EXPECT_EQ(std::memcmp(&scene->matrix1, &m, sizeof m), 0) << mode;
        EXPECT_EQ(scene->camerax, 1.0f);
        EXPECT_EQ(scene->cameray, 2.0f);
        EXPECT_EQ(scene->cameraz, 3.0f);
    }
}

// One key and clock 0 leave nothing to interpolate, so each row tests only the conversion of float
// angles to table indices. The matrix must equal the builder's result bit for bit, which fails if
// an angle is off by a single unit.
TEST_F(kq_scn3dframetest, CameraMatrixFromTheKeyAnglesTruncatedAndMasked)
{
    // Angles are first cut towards 0, then masked with 0x1fff. So -300.7 becomes -300 and then
    // 8192 - 300 = 7892, where rounding down would give 7891. In the same way -8192 * 3 + 5 is
    // -24571 and masks to 5, and 16384 is two full turns and masks to 0.
    const struct {
        float ax, ay, az;
        int ix, iy, iz; // the angles the table is built from
    } rows[] = {
        {0, 0, 0, 0, 0, 0},
        {100, 200, 300, 100, 200, 300},
        {100.9f, 200.5f, -300.7f, 100, 200, (-300) & 0x1fff},
        {8192 + 100, -8192 * 3 + 5, 16384, 100, 5, 0},
        // NaN and out-of-range angles convert as the engine defines (INT_MIN,
        // masked to 0), never through an undefined cast.
        {nan, 1e30f, -1e30f, 0, 0, 0},
        {inf, -inf, 4e9f, 0, 0, 0},
    };
    for (const auto &r : rows) {
        // Empties the key array so that each row runs with exactly one key, which is then key 0.
        kq_array_freedebug(&scene->nbcamera, kq_testscn3d_cells(&scene->camera), "test", __LINE__);
        camerakey(1, 2, 3, r.ax, r.ay, r.az);
        kq_scn3d_updatematrix(scene, 0, 0, kq_scn3d_updatematrixcamera);
        kq_tmatrix want;
        kq_math_angletomatrixxzy(&want, r.ix, r.iy, r.iz);
        EXPECT_EQ(std::memcmp(&scene->matrix1, &want, sizeof want), 0) << r.ax << " " << r.ay << " " << r.az;
        EXPECT_EQ(scene->camerax, 1.0f);
        EXPECT_EQ(scene->cameray, 2.0f);
        EXPECT_EQ(scene->cameraz, 3.0f);
    }
    // All angles 0: the half turn about y.
    scene->camera[0] = {0, 0, 0, 0, 0, 0, 0};
    kq_scn3d_updatematrix(scene, 0, 0, kq_scn3d_updatematrixcamera);
    // With all sines 0 and all cosines 1 only the diagonal is left: -cy * cz is -1, cz * cx is 1
    // and -cy * cx is -1. The camera with zero angles therefore looks along world -z, which later
    // tests rely on.
    const kq_tmatrix half = {{-1, 0, 0, 0, 1, 0, 0, 0, -1}};
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(scene->matrix1.cell[i], half.cell[i]) << "cell " << i; // -0 and 0 alike
}

// The builder is the table of the camera matrix, cell by cell.
TEST_F(kq_scn3dframetest, CameraTableIsTheXzyBuilder)
{
    // The angles include quarter, half and three-quarter turns (2048, 4096, 6144), where a sine or
    // cosine is 0 or changes sign, next to uneven ones where every term of the table contributes.
    // That makes 4 * 4 * 3 = 48 combinations.
    for (int ax : {0, 300, 2048, 5000})
        for (int ay : {0, 1000, 4096, 7000})
            for (int az : {0, 700, 6144}) {
                const float sx = kq_math_getfsin(ax), cx = kq_math_getfcos(ax);
                const float sy = kq_math_getfsin(ay), cy = kq_math_getfcos(ay);
                const float sz = kq_math_getfsin(az), cz = kq_math_getfcos(az);
                // Written out from the sines and cosines instead of through matrix products, so it
                // checks the builder independently. A swapped pair of axes or a lost sign shows up
                // in the cell it belongs to.
                const kq_tmatrix table = {{-cy * cz, sz, -sy * cz, sy * sx + cy * sz * cx, cz * cx,
                                           sy * sz * cx - cy * sx, -cy * sz * sx + sy * cx, -cz * sx,
                                           -cy * cx - sy * sz * sx}};
                kq_tmatrix m;
                kq_math_angletomatrixxzy(&m, ax, ay, az);
                for (int i = 0; i < 9; i++)
                    EXPECT_NEAR(m.cell[i], table.cell[i], 1e-6f) << ax << " " << ay << " " << az << " cell " << i;
            }
}

TEST_F(kq_scn3dframetest, CameraModeZeroInterpolatesAtTheClockAndKeepsTheStoredKeys)
{
    // Speed 0.5: clock 1 is key 0 with the fraction 128 / 256.
    scene->cameraspeed = 32768;
    // The clock times the speed is a position in 1/65536 of a key: 1 * 32768 is 0.5, so the camera
    // is halfway from key 0 to key 1.
    scene->count = 1;
    camerakey(0, 0, 0, 8000, 0, 0);
    camerakey(10, 20, 30, 100, 1000, 0);
    // Angles that meet across 0 need one side raised by a full turn for the interpolation. The
    // copy proves that this happens on a temporary and not in the keys, which would drift from one
    // update to the next.
    const std::vector<kq_tquatern> stored(scene->camera, scene->camera + 2);
    kq_scn3d_updatematrix(scene, 0, 0, kq_scn3d_updatematrixcamera);
    expectvector(scene->camerax, scene->cameray, scene->cameraz, 5, 10, 15, "halfway");
    // 8000 and 100 meet across 0: 8000 .. 8292 halfway is 8146.
    kq_tmatrix want;
    // The first angle takes the short way: 100 counts as 100 + 8192 = 8292, and the middle of 8000
    // and 8292 is 8146. The plain average 4050 would swing the camera nearly half a turn. The
    // second angle is the middle of 0 and 1000.
    kq_math_angletomatrixxzy(&want, 8146, 500, 0);
    EXPECT_EQ(std::memcmp(&scene->matrix1, &want, sizeof want), 0);
    EXPECT_EQ(std::memcmp(scene->camera, stored.data(), sizeof(kq_tquatern) * 2), 0) << "keys as stored";
    // The last key blends into the first.
    scene->count = 3;
    // Clock 3 at speed 0.5 is position 1.5, past the last of the two keys. Key 1 is then blended
    // with key 0, and the middle of x 10 and x 0 is 5 again.
    kq_scn3d_updatematrix(scene, 0, 0, kq_scn3d_updatematrixcamera);
    expectvector(scene->camerax, scene->cameray, scene->cameraz, 5, 10, 15, "back to key 0");
}

// The blend runs from the key of the given frame (0) to the key at the clock (1). At speed 65536
// the clock is the key index, so count 2 names key 2 with x 16 and angle 1600 in each row.
TEST_F(kq_scn3dframetest, CameraModeOneBlendsTheFrameKeyIntoTheClockKey)
{
    scene->cameraspeed = 65536;
    camerakey(0, 0, 0, 0, 0, 0);
    camerakey(8, 0, 0, 800, 0, 0);
    camerakey(16, 0, 0, 1600, 0, 0);
    scene->count = 2;
    // Frame 0 with blend 0.25 gives x = 0 + 0.25 * 16 = 4 and angle 400. Frame 1 with 0.5 gives
    // the middle of 8 and 16, which is 12. Frame 4 is past the three keys and wraps to 4 - 3 = 1,
    // so its row repeats that result.
    const struct {
        int frame;
        float blend;
        float x;
        int ax;
    } rows[] = {{0, 0.25f, 4, 400}, {0, 0, 0, 0}, {0, 1, 16, 1600}, {1, 0.5f, 12, 1200}, {4, 0.5f, 12, 1200}};
    for (const auto &r : rows) {
        kq_scn3d_updatematrix(scene, r.frame, r.blend, kq_scn3d_updatematrixcamerablend);
        kq_tmatrix want;
        kq_math_angletomatrixxzy(&want, r.ax, 0, 0);
        EXPECT_FLOAT_EQ(scene->camerax, r.x) << r.frame << " " << r.blend;
        expectmatrix(scene->matrix1, want, "blend " + std::to_string(r.blend));
    }
    // Mode 0 ignores frame and blend.
    kq_scn3d_updatematrix(scene, 0, 0.25f, kq_scn3d_updatematrixcamera);
    EXPECT_FLOAT_EQ(scene->camerax, 16);
}

// ---- objects ----

TEST_F(kq_scn3dframetest, RootWithoutKeysGetsTheIdentityAndTheCameraMatrix)
{
    objects(1, {{4, 5, 6}});
    // The object has no points, so its sphere centre is set by hand, with three different values
    // to expose swapped axes.
    obj(0)->sphereposx = 1, obj(0)->sphereposy = 2, obj(0)->sphereposz = 3;
    kq_tmatrix m;
    kq_math_angletomatrixxzy(&m, 300, 1000, 50);
    setcamera(1, 1, 1, m);
    // An update stamps the clock into each object it places. Later tests use this stamp to tell
    // which objects a partial update has reached.
    scene->count = 1234;
    kq_scn3d_updatematrix(scene, 0, 0, kq_scn3d_updatematrixblendnone);
    const kq_tobj3d *o = obj(0);
    EXPECT_EQ(o->count, 1234u);
    EXPECT_EQ(std::memcmp(&o->absmatrix, &identity, sizeof identity), 0);
    EXPECT_EQ(std::memcmp(&o->matrix, &m, sizeof m), 0);
    expectvector(o->absposx, o->absposy, o->absposz, 4, 5, 6, "absolute position");
    // The placed sphere centre stays (1, 2, 3) though the object stands at (4, 5, 6): it is
    // relative to the object, and the position is not added to it.
    expectvector(o->sphereposdstx, o->sphereposdsty, o->sphereposdstz, 1, 2, 3, "placed sphere");
    float x, y, z;
    // The camera position is subtracted before the turn: (4, 5, 6) - (1, 1, 1) is (3, 4, 5), which
    // then goes through the camera matrix.
    kq_math_matrixtransform3d(&m, 3, 4, 5, &x, &y, &z);
    expectvector(o->posdstx, o->posdsty, o->posdstz, x, y, z, "camera position");
}

TEST_F(kq_scn3dframetest, SceneMatrixPlacesObjectsWithAndWithoutKeys)
{
    objects(2, {{1, 2, 3}, {0, 0, 0}});
    // Object 0 has no key and keeps its position (1, 2, 3); object 1 gets position and rotation
    // from its key. The scene matrix must reach both paths.
    key(1, 2, 0, 0, 0, h, 0, h);
    obj(0)->sphereposx = 1;
    obj(1)->sphereposx = 1;
    kq_tmatrix s;
    kq_math_angletomatrixyzx(&s, 0, 2048, 0); // a quarter turn
    kq_tmatrix m;
    kq_math_angletomatrixxzy(&m, 100, 200, 300);
    setcamera(0.5f, 0, 0, m);
    scene->matrix2 = s;
    scene->flags = kq_scn3d_flagmatrixmul;
    kq_scn3d_updatematrix(scene, 0, 0, kq_scn3d_updatematrixblendnone);
    // The expected values follow the chain by hand: the scene matrix turns the position, the
    // camera x of 0.5 is taken off, and the camera matrix comes last. The sphere centre (1, 0, 0)
    // goes through the scene matrix alone, for the keyed object too.
    for (int i = 0; i < 2; i++) {
        const kq_tobj3d *o = obj(i);
        const std::string what = "object " + std::to_string(i);
        float px, py, pz, cx, cy, cz, dx, dy, dz;
        kq_math_matrixtransform3d(&s, o->posx, o->posy, o->posz, &px, &py, &pz);
        kq_math_matrixtransform3d(&s, 1, 0, 0, &cx, &cy, &cz);
        kq_math_matrixtransform3d(&m, px - 0.5f, py, pz, &dx, &dy, &dz);
        expectvector(o->absposx, o->absposy, o->absposz, px, py, pz, what + " S x position");
        expectvector(o->sphereposdstx, o->sphereposdsty, o->sphereposdstz, cx, cy, cz, what + " S x sphere");
        expectvector(o->posdstx, o->posdsty, o->posdstz, dx, dy, dz, what + " camera position");
    }
    expectmatrix(obj(0)->absmatrix, s, "no keys: S");
    expectmatrix(obj(0)->matrix, mul(s, m), "no keys: S x camera");
    // The key's position is written back to posx, posy and posz without the scene matrix. That
    // matrix shows only in the absolute position.
    expectvector(obj(1)->posx, obj(1)->posy, obj(1)->posz, 2, 0, 0, "the key's position");
    const kq_tmatrix r = quaternmatrix(0, h, 0, h);
    expectmatrix(obj(1)->absmatrix, mul(r, s), "keys: R x S");
    expectmatrix(obj(1)->matrix, mul(mul(r, s), m), "keys: R x S x camera");
}

TEST_F(kq_scn3dframetest, AnimatedChildIsPlacedByItsParent)
{
    // The child is object 1: last-to-first order would place it before its
    // parent, the hierarchy order places the parent first.
    objects(3);
    key(0, 5, 0, 0);
    key(1, 1, 0, 0);
    key(2, 0, 0, 7); // a second root, its own placement
    // The child comes first and the parent second: object 1 now hangs under object 0.
    kq_scn3d_linkobj3d(scene, 1, 0);
    setcamera(0, 0, 0, identity);
    scene->flags = kq_scn3d_flaghierarchyanim;
    kq_scn3d_updatematrix(scene, 0, 0, kq_scn3d_updatematrixblendnone);
    // The parent is at x 5 and the child's key says x 1, so the child lands at 6. With the
    // hierarchy flag on, posx holds this combined value and not the key's own.
    expectvector(obj(1)->posx, obj(1)->posy, obj(1)->posz, 6, 0, 0, "child position");
    expectvector(obj(1)->absposx, obj(1)->absposy, obj(1)->absposz, 6, 0, 0, "child absolute position");
    expectvector(obj(2)->absposx, obj(2)->absposy, obj(2)->absposz, 0, 0, 7, "other root");
    // A turned parent turns the child's offset and rotation.
    obj(0)->quatern[0] = {5, 0, 0, 0, h, 0, h};
    obj(1)->quatern[0] = {1, 0, 0, 0, 0, h, h};
    kq_scn3d_updatematrix(scene, 0, 0, kq_scn3d_updatematrixblendnone);
    const kq_tmatrix p = quaternmatrix(0, h, 0, h), c = quaternmatrix(0, 0, h, h);
    float x, y, z;
    // The child's offset (1, 0, 0) is turned by the parent's matrix first, and only then is the
    // parent's position x 5 added. The child's own rotation has no part in where it stands.
    kq_math_matrixtransform3d(&p, 1, 0, 0, &x, &y, &z);
    expectvector(obj(1)->absposx, obj(1)->absposy, obj(1)->absposz, x + 5, y, z, "turned offset");
    expectmatrix(obj(1)->absmatrix, mul(c, p), "child x parent");
    expectmatrix(obj(1)->matrix, mul(c, p), "x identity camera");
    // Without scene flag 1 the parent is not looked at.
    scene->flags = 0;
    kq_scn3d_updatematrix(scene, 0, 0, kq_scn3d_updatematrixblendnone);
    expectvector(obj(1)->absposx, obj(1)->absposy, obj(1)->absposz, 1, 0, 0, "keys as they are");
    expectmatrix(obj(1)->absmatrix, c, "own rotation");
    // Updating the parent alone brings its children along.
    scene->flags = kq_scn3d_flaghierarchyanim;
    scene->count = 9;
    // The clock was 0 in all updates so far. Stamp 9 on the child therefore shows that it was
    // reached through its parent, and stamp 0 on object 2 that the other root was left out.
    kq_scn3d_updateobj3dmatrix(scene, obj(0), 0, 0, kq_scn3d_updatematrixblendnone);
    EXPECT_EQ(obj(1)->count, 9u);
    EXPECT_EQ(obj(2)->count, 0u);
}

// A chain far deeper than any kept path, and a wide root: every object
// after its parent, each once.
TEST_F(kq_scn3dframetest, DeepAndWideHierarchiesAreWalkedWhole)
{
    // Objects 0 to 2999 form one chain, object 3000 is the second root and 3001 to 3200 are its
    // children. Each key moves by x 1, so an object's absolute x equals its depth: 1 for a root,
    // 2999 + 1 = 3000 at the chain's end.
    constexpr int deep = 3000, wide = 200;
    objects(deep + wide + 1);
    for (int i = 0; i < scene->nbobj3d; i++)
        key(i, 1, 0, 0);
    for (int i = 1; i < deep; i++)
        kq_scn3d_linkobj3d(scene, i, i - 1);
    for (int i = deep + 1; i <= deep + wide; i++)
        kq_scn3d_linkobj3d(scene, i, deep);
    // A grandchild of the wide root hangs under its last child.
    kq_scn3d_linkobj3d(scene, deep + 1, deep + wide);
    setcamera(0, 0, 0, identity);
    scene->flags = kq_scn3d_flaghierarchyanim;
    scene->count = 5;
    kq_scn3d_updatematrix(scene, 0, 0, kq_scn3d_updatematrixblendnone);
    // Object i must be at x i + 1. A walk that gave up at some depth, or placed an object before
    // its parent, would leave a smaller x or an old stamp from there on.
    for (int i : {0, 1, 63, 64, 65, 100, 2999}) {
        EXPECT_FLOAT_EQ(obj(i)->absposx, float(i + 1)) << "chain object " << i;
        EXPECT_EQ(obj(i)->count, 5u) << i;
    }
    EXPECT_FLOAT_EQ(obj(deep + 2)->absposx, 2.0f);
    EXPECT_FLOAT_EQ(obj(deep + wide)->absposx, 2.0f);
    // Object 3001 was linked again, this time under 3200, so it is three levels deep though its
    // index is lower than its parent's. An x of 3 needs an order taken from the links and not from
    // the indices.
    EXPECT_FLOAT_EQ(obj(deep + 1)->absposx, 3.0f) << "the grandchild after its parent";
    // From the middle of the chain, only what hangs below.
    scene->count = 6;
    // Started at object 2000, the update stamps that object and those below it with 6. The object
    // just above and the other root keep 5.
    kq_scn3d_updateobj3dmatrix(scene, obj(2000), 0, 0, kq_scn3d_updatematrixblendnone);
    EXPECT_EQ(obj(1999)->count, 5u);
    EXPECT_EQ(obj(2000)->count, 6u);
    EXPECT_EQ(obj(2999)->count, 6u);
    EXPECT_EQ(obj(deep)->count, 5u);
}

// A damaged hierarchy (a cycle, a child listed many times, children that
// are no objects) ends after as many updates as there are objects.
TEST_F(kq_scn3dframetest, DamagedHierarchiesEnd)
{
    objects(100);
    for (int i = 0; i < 100; i++)
        key(i, 1, 0, 0);
    for (int i = 1; i < 100; i++)
        kq_scn3d_linkobj3d(scene, i, i - 1);
    setcamera(0, 0, 0, identity);
    scene->flags = kq_scn3d_flaghierarchyanim;
    // Object 99 names object 0 (a cycle) and each of 50 .. 98 names its
    // child again: a walk of 2^49 paths unless it is bounded.
    std::vector<std::vector<int32_t>> lists(100);
    // The scene owns its child arrays. They are remembered here because the loop below points the
    // objects at vectors of the test, which must not still be there when the scene is checked and
    // freed.
    std::vector<int32_t *> own(100);
    std::vector<int> nbown(100);
    for (int i = 0; i < 100; i++) {
        own[size_t(i)] = obj(i)->child;
        nbown[size_t(i)] = obj(i)->nbchild;
        if (i == 99)
            lists[99] = {0, -5, 1000};
        else if (i >= 50)
            lists[size_t(i)] = {i + 1, i + 1};
        else
            lists[size_t(i)] = {i + 1};
        obj(i)->child = lists[size_t(i)].data();
        obj(i)->nbchild = int(lists[size_t(i)].size());
    }
    kq_scn3d_updatematrix(scene, 0, 0, kq_scn3d_updatematrixblendnone);
    // Starts inside the stretch where each object lists its child twice, so the update of a single
    // object has to be bounded as well as that of the whole scene.
    kq_scn3d_updateobj3dmatrix(scene, obj(70), 0, 0, kq_scn3d_updatematrixblendnone);
    // The sound part of the chain is still placed as usual: object 10 is the eleventh level at x 1
    // each.
    EXPECT_FLOAT_EQ(obj(10)->absposx, 11.0f);
    // Gives the scene its own arrays back before the vectors go out of scope.
    for (int i = 0; i < 100; i++) {
        obj(i)->child = own[size_t(i)];
        obj(i)->nbchild = nbown[size_t(i)];
    }
}

TEST_F(kq_scn3dframetest, ModeThreeChoosesTheKeyByTheBlend)
{
    objects(1);
    // Key 0 at the origin unturned, key 1 at x 10 a quarter turn about y;
    // frame 0 is key 0, clock 1 key 1.
    key(0, 0, 0, 0);
    key(0, 10, 0, 0, 0, h, 0, h);
    scene->quaternspeed = 65536;
    scene->count = 1;
    setcamera(0, 0, 0, identity);
    const kq_tmatrix turned = quaternmatrix(0, h, 0, h);
    // The middle of (0, 0, 0, 1) and (0, h, 0, h) is (0, 0.354, 0, 0.854), which is shorter than
    // 1. Normalised it is (0, 0.383, 0, 0.924), the sine and cosine of 22.5 degrees, so the result
    // is half of the quarter turn.
    kq_tquatern half = {5, 0, 0, 0, 0.5f * h, 0, 0.5f + 0.5f * h};
    kq_math_quaternnormalize(&half);
    const kq_tmatrix halfway = quaternmatrix(half.x, half.y, half.z, half.w);
    // A blend of 0 or less, and NaN as well, takes the frame's key alone, and 1 or more takes the
    // clock's key alone: blend 2 stops at x 10 and does not run on to 20. The other two modes use
    // the clock's key whatever the blend is.
    const struct {
        int mode;
        float blend;
        float x;
        const kq_tmatrix *want;
    } rows[] = {
        {kq_scn3d_updatematrixblendquatern, -1, 0, &identity},
        {kq_scn3d_updatematrixblendquatern, 0, 0, &identity},
        {kq_scn3d_updatematrixblendquatern, nan, 0, &identity},
        {kq_scn3d_updatematrixblendquatern, 0.5f, 5, &halfway},
        {kq_scn3d_updatematrixblendquatern, 1, 10, &turned},
        {kq_scn3d_updatematrixblendquatern, 2, 10, &turned},
        {kq_scn3d_updatematrixblendnone, 0, 10, &turned},
        {kq_scn3d_updatematrixblendmorph, 0.5f, 10, &turned},
    };
    for (const auto &r : rows) {
        const std::string what = std::to_string(r.mode) + " blend " + std::to_string(r.blend);
        kq_scn3d_updatematrix(scene, 0, r.blend, r.mode);
        EXPECT_NEAR(obj(0)->posx, r.x, 1e-5f) << what;
        expectmatrix(obj(0)->absmatrix, *r.want, what);
    }
}

TEST_F(kq_scn3dframetest, CustomMatrixReplacesOrMultipliesTheKeyRotation)
{
    objects(1);
    key(0, 0, 0, 0, 0, h, 0, h);
    setcamera(0, 0, 0, identity);
    kq_tmatrix *custom = kq_obj3d_insertcustommatrix(obj(0));
    ASSERT_NE(custom, nullptr);
    kq_math_angletomatrixyzx(custom, 1024, 0, 0);
    const kq_tmatrix c = *custom, r = quaternmatrix(0, h, 0, h);
    kq_tmatrix s;
    kq_math_angletomatrixyzx(&s, 0, 0, 512);
    // Set for all rows, but it may only take effect in those that carry the matrix flag.
    scene->matrix2 = s;
    // Custom matrix c, key rotation r and scene matrix s are turns about different axes, so a
    // product in the wrong order gives other cells. The scene matrix is multiplied last in each
    // row that uses it. The first row shows that an existing custom matrix is ignored without a
    // flag.
    const struct {
        uint32_t flags;
        kq_tmatrix want;
    } rows[] = {
        {0, r},
        {kq_scn3d_flagcustommatrixreplace, c},
        {kq_scn3d_flagcustommatrixmultiply, mul(r, c)},
        {kq_scn3d_flagmatrixmul, mul(r, s)},
        {kq_scn3d_flagmatrixmul | kq_scn3d_flagcustommatrixreplace, mul(c, s)},
        {kq_scn3d_flagmatrixmul | kq_scn3d_flagcustommatrixmultiply, mul(mul(r, c), s)},
    };
    for (const auto &row : rows) {
        scene->flags = row.flags;
        kq_scn3d_updatematrix(scene, 0, 0, kq_scn3d_updatematrixblendnone);
        expectmatrix(obj(0)->absmatrix, row.want, "flags " + std::to_string(row.flags));
    }
    // Without a custom matrix the type changes nothing.
    kq_obj3d_deletecustommatrix(obj(0));
    // The replace flag is set, but there is nothing to replace the rotation with, so the key's
    // rotation must stay and not turn into zeros or the identity.
    scene->flags = kq_scn3d_flagcustommatrixreplace;
    kq_scn3d_updatematrix(scene, 0, 0, kq_scn3d_updatematrixblendnone);
    expectmatrix(obj(0)->absmatrix, r, "no custom matrix");
}

TEST_F(kq_scn3dframetest, HarmlessOnNullScenesBrokenLinksAndNaN)
{
    kq_scn3d_updatematrix(nullptr, 0, 0, kq_scn3d_updatematrixcamera);
    kq_scn3d_updatematrix(nullptr, 0, 0, kq_scn3d_updatematrixblendnone);
    kq_scn3d_updateobj3dmatrix(nullptr, nullptr, 0, 0, 2);
    kq_scn3d_updateobj3dmatrix(scene, nullptr, 0, 0, 2);
    kq_scn3d_updatematrix(scene, 0, 0, kq_scn3d_updatematrixblendnone); // no objects
    objects(3, {{nan, 0, 0}, {0, inf, 0}, {0, 0, 0}});
    key(2, nan, nan, nan, nan, nan, nan, nan);
    camerakey(nan, 0, 0, nan, nan, nan);
    // The largest speeds and clock together: their product does not fit 32 bits, and the key index
    // made from it must still fall inside the arrays.
    scene->cameraspeed = 0xffffffffu;
    scene->quaternspeed = 0xffffffffu;
    scene->count = 0xffffffffu;
    // Runs the known modes and values outside them, each with a negative frame and a NaN blend.
    for (int mode = -1; mode <= 5; mode++)
        kq_scn3d_updatematrix(scene, -7, nan, mode);
    EXPECT_TRUE(std::isnan(obj(0)->posdstx)) << "NaN travels, nothing breaks";
    // A damaged hierarchy: a cycle and children outside the objects end.
    scene->flags = kq_scn3d_flaghierarchyanim;
    // Object 0 names itself as its child, and index 99 is past the three objects. The scene's own
    // list is put back below, before TearDown checks it.
    int32_t bad[2] = {0, 99};
    int32_t *own = obj(0)->child;
    const int nbown = obj(0)->nbchild;
    obj(0)->child = bad;
    obj(0)->nbchild = 2;
    kq_scn3d_updatematrix(scene, 0, 0, kq_scn3d_updatematrixblendnone);
    obj(0)->child = own;
    obj(0)->nbchild = nbown;
}

// ---- the per-frame transforms ----

TEST_F(kq_scn3dframetest, Transform2dClearsDrawnAndSetsInViewByTheSphereTest)
{
    // Object 0 in front at depth 64, object 1 behind the camera; both have
    // the drawn and in-view bits from an earlier frame.
    objects(2, {{0, 0, 64}, {0, 0, -64}});
    pointsof(0, {{0, 0, 0}, {1, 2, 0}}, true);
    pointsof(1, {{0, 0, 0}, {1, 2, 0}});
    setcamera(0, 0, 0, identity);
    // Both bits are set on both objects, so the result cannot come from a bit that was already
    // right: the drawn bit must go from both, the in-view bit only from the one behind the camera.
    for (int i = 0; i < 2; i++)
        obj(i)->flags = kq_obj3d_flagisdisplay | kq_obj3d_flaginview;
    kq_scn3d_transform2d(scene);
    EXPECT_EQ(obj(0)->flags & (kq_obj3d_flagisdisplay | kq_obj3d_flaginview), kq_obj3d_flaginview);
    EXPECT_EQ(obj(1)->flags & (kq_obj3d_flagisdisplay | kq_obj3d_flaginview), 0u);
    // At depth 64 one unit is one pixel, so point (1, 2, 0) lands at (320 + 1, 240 + 2). The depth
    // is kept in z.
    expectvector(obj(0)->pointdst2d[1].x, obj(0)->pointdst2d[1].y, obj(0)->pointdst2d[1].z, 321, 242, 64,
                 "projected");
    expectvector(obj(0)->pointdst3d[1].x, obj(0)->pointdst3d[1].y, obj(0)->pointdst3d[1].z, 1, 2, 64, "camera");
    expectvector(obj(0)->normaldst[1].x, obj(0)->normaldst[1].y, obj(0)->normaldst[1].z, 0, 0.6f, 0.8f,
                 "camera normal");
    // The culled object is transformed all the same (its faces may still be
    // tested by a display of the transformed scene).
    EXPECT_FLOAT_EQ(obj(1)->pointdst3d[1].z, -64.0f);
    // Moved into view, it gets bit 16 back.
    obj(1)->posz = 70;
    // The object has no keys, so a position written by hand survives the update and decides the
    // sphere test.
    kq_scn3d_transform2d(scene);
    EXPECT_NE(obj(1)->flags & kq_obj3d_flaginview, 0u);
}

TEST_F(kq_scn3dframetest, Transform2dBringsTheCameraToTheClockTransform3dDoesNot)
{
    objects(1, {{0, 0, -64}});
    pointsof(0, {{0, 0, 0}});
    setcamera(0, 0, 0, identity);
    camerakey(0, 0, 0, 0, 0, 0); // the half turn: world -z is in front
    obj(0)->flags = kq_obj3d_flagisdisplay;
    // The camera set by hand is the identity, while the key asks for a half turn. The sign of the
    // camera-space z therefore tells which of the two was used: -64 for the camera as set, 64 for
    // the key.
    kq_scn3d_transform3d(scene);
    EXPECT_FLOAT_EQ(obj(0)->pointdst3d[0].z, -64.0f) << "the camera as it was set, its keys not read";
    EXPECT_EQ(obj(0)->flags, kq_obj3d_flagisdisplay) << "transform3d leaves the bits";
    EXPECT_FLOAT_EQ(obj(0)->pointdst2d[0].z, 0.0f) << "and projects nothing";
    kq_scn3d_transform2d(scene);
    EXPECT_FLOAT_EQ(obj(0)->pointdst3d[0].z, 64.0f);
    EXPECT_FLOAT_EQ(obj(0)->pointdst2d[0].x, 320.0f);
    EXPECT_EQ(obj(0)->flags, kq_obj3d_flaginview);
}

// The object slides from x 0 (frame 0) to x 16 (clock 1) at depth 64, where a unit is a pixel.
// Blend 0.5 puts it at x 8, so its point is drawn at 320 + 8 = 328.
TEST_F(kq_scn3dframetest, Blend2dModeThreePlacesAtTheFrameOrTheClock)
{
    objects(1);
    pointsof(0, {{0, 0, 0}});
    key(0, 0, 0, 64);
    key(0, 16, 0, 64);
    scene->quaternspeed = 65536;
    scene->count = 1;
    setcamera(0, 0, 0, identity);
    const struct {
        float blend;
        float x;
    } rows[] = {{0, 320}, {0.5f, 328}, {1, 336}};
    for (const auto &r : rows) {
        kq_scn3d_blend2d(scene, 0, r.blend, kq_scn3d_updatematrixblendquatern);
        EXPECT_FLOAT_EQ(obj(0)->pointdst2d[0].x, r.x) << r.blend;
        EXPECT_NE(obj(0)->flags & kq_obj3d_flaginview, 0u);
        kq_scn3d_blend3d(scene, 0, r.blend, kq_scn3d_updatematrixblendquatern);
        // Without projection the same point is only the offset from the screen centre, so 328
        // becomes 8.
        EXPECT_FLOAT_EQ(obj(0)->pointdst3d[0].x, (r.x - 320) * 1.0f) << "3d " << r.blend;
    }
}

TEST_F(kq_scn3dframetest, Blend2dModeFourBlendsThePointsByTheFactor)
{
    objects(1);
    pointsof(0, {{0, 0, 0}, {2, 0, 0}}, true);
    key(0, 0, 0, 64);
    key(0, 16, 0, 64);
    scene->quaternspeed = 65536;
    scene->count = 1; // the keys come from the clock: x 16
    setcamera(0, 0, 0, identity);
    // Point 0 goes from its old camera-space x 4 towards the new 16: at blend 0.25 it is 4 + 0.25
    // * 12 = 7.
    const struct {
        float blend;
        float x0; // point 0 from (4, 0, 64) towards (16, 0, 64)
    } rows[] = {{0, 4}, {0.25f, 7}, {1, 16}};
    for (const auto &r : rows) {
        // The blend reads its starting points from the same arrays it writes its result to. They
        // are refilled before each call, or the second call would start from the first one's
        // result.
        for (int k = 0; k < 2; k++) {
            obj(0)->pointdst3d[k] = {4.0f + 2 * k, 0, 64};
            obj(0)->normaldst[k] = {0, 0, -1};
        }
        kq_scn3d_blend2d(scene, 99, r.blend, kq_scn3d_updatematrixblendmorph);
        expectvector(obj(0)->pointdst3d[0].x, obj(0)->pointdst3d[0].y, obj(0)->pointdst3d[0].z, r.x0, 0, 64,
                     "blend " + std::to_string(r.blend));
        // Point 1 lies two units to the right of point 0 both before and after, so the blend keeps
        // that distance: at 0.25 it is drawn at 320 + 7 + 2 = 329.
        EXPECT_FLOAT_EQ(obj(0)->pointdst2d[1].x, 320 + r.x0 + 2) << r.blend;
        // The old normal has z -1 and the new one 0.8, a distance of 1.8, so a blend of 0.25 gives
        // -1 + 0.45 = -0.55.
        EXPECT_NEAR(obj(0)->normaldst[0].z, -1 + 1.8f * r.blend, 1e-5f) << "normals blended too";
        for (int k = 0; k < 2; k++)
            obj(0)->pointdst3d[k] = {4.0f + 2 * k, 0, 64};
        kq_scn3d_blend3d(scene, 99, r.blend, kq_scn3d_updatematrixblendmorph);
        EXPECT_FLOAT_EQ(obj(0)->pointdst3d[0].x, r.x0) << "3d " << r.blend;
    }
}

TEST_F(kq_scn3dframetest, BlendWithOtherModesOnlyMorphs)
{
    objects(1, {{0, 0, 64}});
    pointsof(0, {{0, 0, 0}});
    kq_obj3d_insertmorphanim(obj(0), 0);
    kq_obj3d_insertmorphanim(obj(0), 1);
    // Both morph frames put point 0 at x 3, so the morphed source is 3 for any mix of the two. The
    // point was inserted at x 0, which shows that the morph ran.
    kq_obj3d_setindexedmorphanim(obj(0), 0, 0, 3, 0, 0);
    kq_obj3d_setindexedmorphanim(obj(0), 1, 0, 3, 0, 0);
    setcamera(0, 0, 0, identity);
    obj(0)->flags = kq_obj3d_flagisdisplay;
    for (int mode : {kq_scn3d_updatematrixblendnone, 7, -1}) {
        // The 9s mark the transformed points. They must still be there after both calls, since in
        // these modes neither the camera-space nor the projected points are written.
        obj(0)->pointdst3d[0] = {9, 9, 9};
        obj(0)->pointdst2d[0] = {9, 9, 9};
        kq_scn3d_blend2d(scene, 0, 0.5f, mode);
        kq_scn3d_blend3d(scene, 0, 0.5f, mode);
        EXPECT_FLOAT_EQ(obj(0)->pointsrc3d[0].x, 3.0f) << "morphed, mode " << mode;
        EXPECT_FLOAT_EQ(obj(0)->pointdst3d[0].x, 9.0f) << mode;
        EXPECT_FLOAT_EQ(obj(0)->pointdst2d[0].x, 9.0f) << mode;
        EXPECT_EQ(obj(0)->flags & kq_obj3d_flagisdisplay, 0u) << mode;
    }
}

// ---- one scene on 1, 2 and 4 cores ----

// What one frame leaves in the scene, byte for byte.
std::vector<uint8_t> snapshot(const kq_tscn3d *s)
{
    // Copies chosen fields and the contents of the arrays, not the whole objects. An object also
    // holds pointers, and their addresses would differ between two scenes that are otherwise the
    // same. Groups of three floats are copied from their first member, so x, y and z have to stay
    // next to each other in the structs.
    std::vector<uint8_t> out;
    auto put = [&out](const void *p, size_t n) {
        if (n == 0)
            return;
        const auto *b = static_cast<const uint8_t *>(p);
        out.insert(out.end(), b, b + n);
    };
    put(&s->camerax, sizeof(float) * 3);
    put(&s->matrix1, sizeof s->matrix1);
    for (int i = 0; i < s->nbobj3d; i++) {
        const kq_tobj3d &o = s->obj3d[i];
        put(&o.flags, sizeof o.flags);
        put(&o.posx, sizeof(float) * 3);
        put(&o.matrix, sizeof o.matrix);
        put(&o.absposx, sizeof(float) * 3);
        put(&o.absmatrix, sizeof o.absmatrix);
        put(&o.posdstx, sizeof(float) * 3);
        put(&o.sphereposdstx, sizeof(float) * 3);
        put(&o.count, sizeof o.count);
        put(o.pointsrc3d, sizeof(kq_tvector3) * size_t(o.nbpoint));
        put(o.pointdst3d, sizeof(kq_tvector3) * size_t(o.nbpoint));
        put(o.pointdst2d, sizeof(kq_tvector3) * size_t(o.nbpoint));
        put(o.normaldst, sizeof(kq_tvector3) * size_t(o.nbnormal));
        put(o.pointface, sizeof(kq_tobj3dpointface) * size_t(o.nbpointface));
    }
    return out;
}

// The next id the heap gives a block: it advances with every tracked
// allocation, so two reads bracket what happened in between.
int heapnextid()
{
    // Takes a small block, looks for its address among the blocks in use, reads its id and frees
    // it. Each call uses up an id itself, which callers have to subtract. The result is -1 if the
    // block is not listed.
    void *p = kq_lowmem_allocdebug(16, "test", __LINE__);
    int id = -1;
    for (int n = 0; n < kq_lowmem_getnbusedblock(); n++)
        if (kq_lowmem_getblock(n) == p)
            id = kq_lowmem_getblockid(n);
    kq_lowmem_deallocdebug(p, "test", __LINE__);
    return id;
}

// Adds a scene mixed enough to send different objects down different paths, and a fixed series of
// frames to run over it. Call build first, then corners for objects that need faces, then install
// a core count and run. Everything is computed from the object index, so two builds give equal
// scenes.
class kq_scn3dframecoretest : public kq_scn3dframetest {
protected:
    // 23 objects: three roots with children and grandchildren, keys with
    // turns, morph frames, normals, a sprite, one object behind the camera
    // and one without points.
    void build()
    {
        objects(23);
        for (int i = 0; i < 23; i++) {
            const float a = float(i) * 0.37f;
            // Two keys for each object, with turns and offsets that differ from one object to the
            // next, so a worker that mixed up its objects would change the bytes. The z values are
            // negative because the camera's zero angles look along world -z: object 0 starts at
            // -40, object 22 at -62.
            key(i, float(i % 5) * 3 - 6, float(i % 3) - 1, -40.0f - float(i), 0, std::sin(a), 0, std::cos(a));
            key(i, float(i % 4) * 2 - 3, float(i % 2), -30.0f - float(i), std::sin(a) * 0.5f, 0, 0, 1);
            if (i == 7)
                continue; // no points
            std::vector<kq_tvector3> pts;
            for (int k = 0; k < 12; k++)
                pts.push_back({float(k % 3) - 1, float(k % 4) * 0.5f, float(k % 2) + float(i) * 0.01f});
            // Every third object goes without normals, so objects with and without them fall into
            // the same worker's share.
            pointsof(i, pts, i % 3 != 0);
            if (i % 4 == 1) {
                kq_obj3d_insertmorphanim(obj(i), 0);
                kq_obj3d_insertmorphanim(obj(i), 1);
                for (int k = 0; k < obj(i)->nbpoint; k++) {
                    kq_obj3d_setindexedmorphanim(obj(i), 0, k, float(k), 0, 0);
                    kq_obj3d_setindexedmorphanim(obj(i), 1, k, 0, float(k), 1);
                }
                kq_obj3d_makepointer(obj(i), scene);
            }
        }
        obj(5)->flags |= kq_obj3d_flagsprite;
        obj(9)->quatern[0].posz = 40; // a root behind the camera
        obj(9)->quatern[1].posz = 40;
        // Index c hangs under c - 3 when c % 3 is 1 and under c - 4 when it is 2: objects 4 and 5
        // under 1, objects 7 and 8 under 4. Multiples of 3 stay roots, as do 1 and 2. Parents have
        // lower indices than their children.
        for (int c = 3; c < 23; c++)
            if (c % 3 != 0)
                kq_scn3d_linkobj3d(scene, c, c - 3 - (c % 3 == 2 ? 1 : 0));
        camerakey(0, 0, 0, 0, 0, 0);
        camerakey(1, 2, 3, 40, 8100, 30);
        // Speeds that are no simple fraction of 65536 put the clock between keys: 20000 * 3 /
        // 65536 is about 0.92 of a key. The results then depend on real interpolation and not just
        // on copied keys.
        scene->cameraspeed = 20000;
        scene->quaternspeed = 30000;
        scene->morphspeed = 25000;
        scene->flags = kq_scn3d_flaghierarchyanim;
        ASSERT_TRUE(kq_testscn3d_invariants(scene, true));
    }
    // Triangles over the points in order, each corner on a point of its own.
    void corners(int i)
    {
        kq_tobj3d *o = obj(i);
        // Rounds down to whole triangles: 12 points give 12 corners and 4 faces, and one or two
        // points left over would get no corner.
        const int n = o->nbpoint / 3 * 3;
        kq_array_createdebug(&o->nbpointface, kq_testscn3d_cells(&o->pointface), sizeof(kq_tobj3dpointface), n,
                             "test", __LINE__);
        kq_array_createdebug(&o->nbface, kq_testscn3d_cells(&o->face), sizeof(kq_tobj3dface), n / 3, "test",
                             __LINE__);
        for (int k = 0; k < n; k++) {
            o->pointface[k].point = k;
            // Both the base and the frame colour get the same start value, different for each
            // corner and channel. With 12 corners the largest is 40 + 30 + 11 = 81, which fits the
            // byte.
            for (int c = 0; c < 4; c++)
                o->pointface[k].color[c] = o->pointface[k].colordst[c] = uint8_t(40 + 10 * c + k);
        }
        for (int f = 0; f < n / 3; f++) {
            o->face[f].nbpoint = 3;
            o->face[f].nbchannel = 1;
            o->face[f].effectchannel = 0;
            o->face[f].smoothinggroup = 1;
            o->face[f].firstpointface = 3 * f;
        }
    }
    // Every loop once per clock step, snapshots after each.
    std::vector<std::vector<uint8_t>> frames()
    {
        // The steps build on each other: the morph blends start from the camera-space points the
        // step before has left, so a difference in one step carries on into later snapshots. Five
        // snapshots for each of three clocks make 15.
        std::vector<std::vector<uint8_t>> out;
        for (uint32_t count : {3u, 5u, 8u}) {
            scene->count = count;
            kq_scn3d_transform2d(scene);
            out.push_back(snapshot(scene));
            kq_scn3d_blend2d(scene, 1, 0.3f, kq_scn3d_updatematrixblendquatern);
            out.push_back(snapshot(scene));
            kq_scn3d_blend2d(scene, 2, 0.6f, kq_scn3d_updatematrixblendmorph);
            out.push_back(snapshot(scene));
            kq_scn3d_transform3d(scene);
            out.push_back(snapshot(scene));
            kq_scn3d_blend3d(scene, 0, 0.5f, kq_scn3d_updatematrixblendmorph);
            out.push_back(snapshot(scene));
        }
        return out;
    }
};

TEST_F(kq_scn3dframecoretest, ResultsAreByteIdenticalOnOneTwoAndFourCores)
{
    build();
    std::vector<std::vector<uint8_t>> reference;
    for (int cores : {1, 2, 4}) {
        // The same scene serves all three core counts, and each series begins with a full
        // transform at clock 3. The single-core run comes first and becomes the reference for the
        // others.
        install(cores);
        ASSERT_EQ(kq_thread_getnbcore(), cores);
        const std::vector<std::vector<uint8_t>> got = frames();
        kq_thread_uninstall();
        if (reference.empty()) {
            reference = got;
            continue;
        }
        ASSERT_EQ(got.size(), reference.size());
        for (size_t f = 0; f < got.size(); f++) {
            ASSERT_EQ(got[f].size(), reference[f].size());
            EXPECT_EQ(std::memcmp(got[f].data(), reference[f].data(), got[f].size()), 0)
                << cores << " cores, step " << f;
        }
    }
    // The scene did move: objects in view, points projected, the camera set.
    int inview = 0;
    // Equal bytes would prove little if nothing had been drawn, so more than 10 of the 23 objects
    // must be in view. Object 9, which stands behind the camera, must not be.
    for (int i = 0; i < scene->nbobj3d; i++)
        inview += (obj(i)->flags & kq_obj3d_flaginview) != 0;
    EXPECT_GT(inview, 10);
    EXPECT_EQ(obj(9)->flags & kq_obj3d_flaginview, 0u);
}

// The frame as a level runs it: transform, the per-frame lights, then the
// display (object pass, colour reset), with effect objects among them.
TEST_F(kq_scn3dframecoretest, TheWholeFrameIsByteIdenticalOnOneTwoAndFourCores)
{
    const kq_testfacelend faces; // recorded, whatever the pipeline lends
    std::vector<std::vector<uint8_t>> reference;
    for (int cores : {1, 2, 4}) {
        // A fresh scene each time: the frame colours and bits carry over.
        kq_scn3d_free(scene);
        scene = kq_scn3d_new();
        build();
        // Object 7 has no points and gets no faces, so the frame also passes over an object with
        // nothing to light or draw.
        for (int i = 0; i < scene->nbobj3d; i++)
            if (obj(i)->nbpoint > 0)
                corners(i);
        obj(4)->flags |= kq_obj3d_flagenvmap;
        obj(8)->flags |= kq_obj3d_flagenvlight;
        obj(10)->flags |= kq_obj3d_flagforcenormal;
        scene->envlightr = 200, scene->envlightg = 100, scene->envlightb = 50;
        install(cores);
        std::vector<std::vector<uint8_t>> got;
        for (uint32_t count : {4u, 9u}) {
            scene->count = count;
            // The transform has to come before the lights, which work on the points and normals it
            // leaves in camera space.
            kq_scn3d_transform2d(scene);
            kq_scn3d_addambientdst(scene, 10, 20, 30);
            kq_scn3d_addomnidst(scene, 200, 150, 100, 0, 0, 45, 30);
            kq_scn3d_addparallelomnidst(scene, 0, 0, 0, 50, 60, 70, 2, 3, 40, 100);
            // Taken between lights and display, because the display resets the frame colours: a
            // light that differs by core count would no longer show in the later snapshot.
            got.push_back(snapshot(scene));
            kq_scn3d_display(scene);
            got.push_back(snapshot(scene));
        }
        kq_thread_uninstall();
        if (reference.empty()) {
            reference = got;
            continue;
        }
        ASSERT_EQ(got.size(), reference.size());
        for (size_t f = 0; f < got.size(); f++) {
            ASSERT_EQ(got[f].size(), reference[f].size());
            EXPECT_EQ(std::memcmp(got[f].data(), reference[f].data(), got[f].size()), 0)
                << cores << " cores, step " << f;
        }
    }
    // The lights did touch corners.
    bool lit = false;
    // Guards against an empty success: had no light reached a corner, the snapshots would be equal
    // for that reason alone. At least one object must carry the bit.
    for (int i = 0; i < scene->nbobj3d; i++)
        lit = lit || (obj(i)->flags & kq_obj3d_flagresetdynamiclightset) != 0;
    EXPECT_TRUE(lit);
}

TEST_F(kq_scn3dframecoretest, FramesAllocateNothingAfterTheFirst)
{
    build();
    install(4);
    // The first series may allocate what later ones reuse, so it runs before anything is counted.
    frames();
    const int probe = heapnextid();
    // Two probes with nothing between them give the distance a probe causes by itself. If each
    // takes one id, the cost is 1.
    const int cost = heapnextid() - probe; // what a probe itself takes
    // The bracket sees one allocation.
    const int seen = heapnextid();
    kq_lowmem_deallocdebug(kq_lowmem_allocdebug(64, "test", __LINE__), "test", __LINE__);
    // Tests the measuring itself: one allocation between two probes must make the distance larger
    // than the cost. Otherwise the check below would pass without seeing anything.
    ASSERT_GT(heapnextid() - seen, cost);
    const int before = heapnextid();
    frames();
    frames();
    EXPECT_EQ(heapnextid() - before, cost) << "no tracked allocation in a frame";
}

TEST_F(kq_scn3dframetest, NullScenesAndObjectsWithoutPointsAreHarmless)
{
    kq_scn3d_transform2d(nullptr);
    kq_scn3d_transform3d(nullptr);
    kq_scn3d_blend2d(nullptr, 0, 0.5f, 3);
    kq_scn3d_blend3d(nullptr, 0, 0.5f, 4);
    kq_scn3d_transform2dobj3d(nullptr, nullptr);
    kq_scn3d_transform2dobj3d(scene, nullptr);
    kq_scn3d_transform3dobj3d(scene, nullptr);
    kq_scn3d_blend2dobj3d(scene, nullptr, 0.5f, 4);
    kq_scn3d_blend3dobj3d(scene, nullptr, 0.5f, 4);
    kq_scn3d_transform2d(scene); // no objects
    install(4);
    // Objects without points or normals, NaN positions and a NaN camera.
    objects(9, {{nan, 0, 64}, {0, 0, 64}, {0, inf, 64}});
    pointsof(1, {{nan, nan, nan}, {1, 1, 1}}, true);
    pointsof(2, {{0, 0, 0}});
    obj(1)->normalsrc[0] = {nan, 0, 0};
    // The NaN camera x is subtracted from every position, so no object has a usable camera-space
    // centre any more.
    setcamera(nan, 0, 0, identity);
    for (int mode = 2; mode <= 5; mode++) {
        kq_scn3d_transform2d(scene);
        kq_scn3d_transform3d(scene);
        kq_scn3d_blend2d(scene, 0, nan, mode);
        kq_scn3d_blend3d(scene, 0, nan, mode);
    }
    // A NaN centre culls.
    EXPECT_EQ(obj(0)->flags & kq_obj3d_flaginview, 0u);
    // A worker slot given a null scene or a slice past the objects.
    kq_thread_setvoidparameter(0, 0, nullptr);
    EXPECT_EQ(kq_scn3d_transform2dobj3dthread(0), 0);
    kq_thread_setvoidparameter(0, 0, scene);
    // The slice claims 1000 objects ending at index 500 while the scene has nine. The entries must
    // skip or cut what does not exist and still return 0.
    kq_thread_setintparameter(0, 1, 500);
    kq_thread_setintparameter(0, 2, 1000);
    EXPECT_EQ(kq_scn3d_blend2dobj3dthread(0), 0);
    EXPECT_EQ(kq_scn3d_blend3dobj3dthread(0), 0);
    EXPECT_EQ(kq_scn3d_transform3dobj3dthread(0), 0);
}

// The worker entries read the slot's parameters in the layout the loops
// set: 0 scene, 1 last, 2 count, 3 frame, 4 blend, 5 mode.
TEST_F(kq_scn3dframetest, WorkerEntriesRunTheirSliceFromTheParameters)
{
    install(1);
    objects(5);
    for (int i = 0; i < 5; i++) {
        pointsof(i, {{0, 0, 0}});
        // No update runs in this test, so the camera-space position and matrix are filled in by
        // hand. The old points are set to -1, a value the untouched objects must keep.
        obj(i)->posdstz = 64;
        obj(i)->matrix = identity;
        obj(i)->pointdst3d[0] = {-1, -1, -1};
    }
    kq_thread_setvoidparameter(0, 0, scene);
    // The slice is given by its last index and its length and runs downwards: last 3 and count 2
    // are objects 3 and 2.
    kq_thread_setintparameter(0, 1, 3);
    kq_thread_setintparameter(0, 2, 2);
    kq_thread_setintparameter(0, 3, 0);
    kq_thread_setfloatparameter(0, 4, 0.5f);
    kq_thread_setintparameter(0, 5, kq_scn3d_updatematrixblendmorph);
    kq_scn3d_blend3dobj3dthread(0);
    for (int i = 0; i < 5; i++) {
        // The blend of 0.5 goes from the old z -1 to the new 64: -1 + 0.5 * 65 = 31.5. Objects 0,
        // 1 and 4 are outside the slice and stay at -1.
        const float want = i == 3 || i == 2 ? 31.5f : -1.0f;
        EXPECT_FLOAT_EQ(obj(i)->pointdst3d[0].z, want) << "object " << i;
    }
}

} // namespace
