/*
 * Checks the immediate-mode polygon calls by reading back what they leave in the engine's depth
 * buckets, pools and vertex buffer. A test sets camera and shader, sends corners between a begin
 * and an end, then inspects the blended face that waits in its bucket until the 3D pass is ended.
 * Because the queue is shared by the whole pass, tests that send several polygons end and reopen
 * the pass between cases. Corners in screen mode span 0 to 256 across the clip rectangle whatever
 * its pixel size, so 256 becomes x 640 and y 480. Most expected floats are compared exactly, so
 * their expressions follow a particular order of operations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kq_eng3d.h"
#include "kq_memarray.h"
#include "kq_render.h"
#include "kq_testeng3d.h"

namespace {

constexpr int blended = 0; // waits in its bucket, where the test reads it
constexpr float inf = std::numeric_limits<float>::infinity();

// One polygon corner in the units of the mode it is sent with: x and y on the 0 to 256 scale in
// screen mode, world coordinates or camera offsets in the others. z is a distance, not a
// reciprocal, in every mode used here.
struct kq_tcorner {
    float x, y, z;
};

// A 640 x 480 clip rectangle, far 32767 (bucket shift 0: the bucket is the
// key), an identity camera at the origin, channel 0 blended.
class kq_renderdirecttest : public kq_testeng3d {
protected:
    // The base fixture comes first, then an engine with room for 90 faces. Camera and shader are
    // set before the pass opens and survive later end and begin pairs, which is why the looping
    // tests don't set them again.
    void SetUp() override
    {
        kq_testeng3d::SetUp();
        install(0, 90);
        kq_eng3d_setclipping(0, 639, 0, 479, 32767);
        // Direct-drawing state is global, so a camera, shader channel or map count from an earlier
        // test would otherwise carry over into this one.
        ptr_trenderdirect = kq_trenderdirect{};
        const kq_tmatrix identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
        kq_render_camera(0, 0, 0, &identity);
        kq_render_shader(0, 0, 255, 10, 20, 30, blended);
        kq_eng3d_begin3d();
    }
    // Ends the pass that SetUp or the test's last reopening left open, while the engine is still
    // installed. The material table is emptied because one test points it at an array on its own
    // stack.
    void TearDown() override
    {
        kq_eng3d_end3d();
        ptr_tmaterial3dpipeline = {};
        kq_testeng3d::TearDown();
    }
    // Sends one whole polygon with alpha 100 at each corner and no map coordinates. Blended, it
    // ends up in a bucket or is dropped; the opaque case reaches the back end before this returns.
    static void polygon(int mode, const std::vector<kq_tcorner> &corners)
    {
        kq_render_begin(mode);
        for (const kq_tcorner &c : corners)
            kq_render_vertex(c.x, c.y, c.z, 100, 0, 0, 0);
        kq_render_end();
    }
    // Counts the face pool's used cells, so it also sees faces that were drawn into different
    // buckets, where queued() gives null.
    static int nbface() { return kq_memarray_getnbusedcell(ptr_teng3d.facepool); }
    // The one queued face and its key (its bucket), or null.
    static const kq_teng3dface *queued(int *key = nullptr)
    {
        // An empty queue has its highest bucket below its lowest. Faces spread over several
        // buckets also give null, so a test that expects one face fails instead of reading an
        // arbitrary one. On null the key keeps the caller's value, hence the callers that start it
        // at 0.
        if (ptr_teng3d.bucketmax < ptr_teng3d.bucketmin || ptr_teng3d.bucketmax != ptr_teng3d.bucketmin)
            return nullptr;
        if (key != nullptr)
            *key = ptr_teng3d.bucketmax;
        return ptr_teng3d.bucket[ptr_teng3d.bucketmax];
    }
    // Follows the face's linked points for nbvertex steps, so the end of the chain needs no null
    // link. The points are copied, which gives the tests indexed access in drawing order.
    static std::vector<kq_teng3dpoint> points(const kq_teng3dface *face)
    {
        std::vector<kq_teng3dpoint> out;
        const kq_teng3dpoint *p = face->point;
        for (int i = 0; i < face->nbvertex; i++, p = p->next)
            out.push_back(*p);
        return out;
    }
};

TEST_F(kq_renderdirecttest, AScreenQuadCoversTheClipRectangle)
{
    polygon(kq_render_modescreen, {{0, 0, 100}, {0, 256, 100}, {256, 256, 100}, {256, 0, 100}});
    int key = 0;
    const kq_teng3dface *face = queued(&key);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(key, 100);
    EXPECT_EQ(face->flag, 2u);
    // No map channel was given, yet the face still has one, the shader's channel 0.
    EXPECT_EQ(face->nbchannel, 1);
    // The first of the shader's three colour values sits at index 1, not 0.
    EXPECT_EQ(face->color[0][1], 10);
    const std::vector<kq_teng3dpoint> p = points(face);
    const float corner[4][2] = {{0, 0}, {0, 480}, {640, 480}, {640, 0}};
    ASSERT_EQ(p.size(), 4u);
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(p[k].x, corner[k][0]) << k;
        EXPECT_EQ(p[k].y, corner[k][1]) << k;
        // A queued point stores 1 / Z as its depth, and its attributes are scaled by 65536 and
        // multiplied by that same reciprocal, so they can be interpolated linearly on screen. At Z
        // 100, alpha 100 becomes about 65536.
        EXPECT_EQ(p[k].depth, 1.0f / 100.0f) << k;
        EXPECT_EQ(p[k].a, 100.0f * 65536.0f * (1.0f / 100.0f)) << k;
    }
}

TEST_F(kq_renderdirecttest, TheNearPlaneTurnsATriangleIntoAQuad)
{
    // Only the first corner, at Z 0.5, lies before the near plane at Z 1. It is replaced by the
    // two points where its edges cross the plane, so the order becomes: cut on the first edge,
    // second corner, third corner, cut on the last edge.
    kq_render_begin(kq_render_modetwoside);
    kq_render_vertex(0, 0, 0.5f, 0, 0, 0, 0);
    kq_render_vertex(1, 0, 2, 90, 0, 0, 0);
    kq_render_vertex(0, 1, 3, 0, 0, 0, 0);
    kq_render_end();
    int key = 0;
    const kq_teng3dface *face = queued(&key);
    ASSERT_NE(face, nullptr);
    // The key comes from the farthest corner, Z 3, not from the nearest or the mean.
    EXPECT_EQ(key, 3);
    const std::vector<kq_teng3dpoint> p = points(face);
    ASSERT_EQ(p.size(), 4u);
    const float w[4] = {1.0f, 0.5f, 1.0f / 3.0f, 1.0f};
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(p[k].depth, w[k]) << k;
    // A third of the way from Z 0.5 to 2: a third of the alpha, at w = 1.
    EXPECT_FLOAT_EQ(p[0].a, 30.0f * 65536.0f);
    // Projection divides x by genericfov and adds the centre. The first cut has x = 1/3 at w = 1;
    // the last one lies on the edge between two corners with x = 0, so it falls on the centre
    // itself.
    EXPECT_EQ(p[0].x, 1.0f / 3.0f / ptr_teng3dview.genericfov + ptr_teng3dview.centrex);
    EXPECT_EQ(p[3].x, ptr_teng3dview.centrex);
}

TEST_F(kq_renderdirecttest, DepthKeys)
{
    // The key is the largest Z with its fraction dropped: 40.2 gives 40 and 1.9 gives 1. A polygon
    // wholly beyond the far plane or wholly before the near one is dropped. One cut at the far
    // plane, 32767, gets 32766, one below it.
    struct {
        float z[3];
        int key; // 0: dropped
    } cases[] = {
        {{5.7f, 20, 40.2f}, 40},         {{40000, 45000, 50000}, 0}, {{100, 200, 40000}, 32766},
        {{0.5f, 0.6f, 0.9f}, 0},         {{1, 1.5f, 1.9f}, 1},       {{-3, -2, -1}, 0},
    };
    for (const auto &c : cases) {
        polygon(kq_render_modescreen, {{10, 10, c.z[0]}, {10, 100, c.z[1]}, {100, 100, c.z[2]}});
        int key = 0;
        const kq_teng3dface *face = queued(&key);
        // Nothing nearer than Z 1 is kept, so a real key is at least 1 and 0 is free to mean
        // dropped.
        EXPECT_EQ(face != nullptr ? key : 0, c.key) << c.z[0];
        EXPECT_EQ(ptr_teng3d.faceoverflow + ptr_teng3d.pointoverflow, 0);
        // Empties the queue, since the next case's face would otherwise share it and queued()
        // could no longer tell them apart.
        kq_eng3d_end3d();
        kq_eng3d_begin3d();
    }
}

TEST_F(kq_renderdirecttest, OnlyModeOneDropsTheBackFaces)
{
    // In the order a, b, c this triangle shows its back to the camera; swapping b and c turns it
    // round. Mode 7, which has no constant here, keeps the back face as the two-sided mode does.
    const kq_tcorner a = {0, 0, 10}, b = {1, 0, 10}, c = {0, 1, 10};
    struct {
        int mode;
        bool reversed, kept;
    } cases[] = {
        {kq_render_modeoneside, false, false}, {kq_render_modeoneside, true, true},
        {kq_render_modetwoside, false, true},  {kq_render_modetwoside, true, true},
        {7, false, true},                      {kq_render_modecamera, false, true},
    };
    for (const auto &t : cases) {
        polygon(t.mode, t.reversed ? std::vector<kq_tcorner>{a, c, b} : std::vector<kq_tcorner>{a, b, c});
        EXPECT_EQ(nbface(), t.kept ? 1 : 0) << t.mode << t.reversed;
        kq_eng3d_end3d();
        kq_eng3d_begin3d();
    }
}

TEST_F(kq_renderdirecttest, TheCameraMovesAndTurnsTheWorld)
{
    // Camera at (0, 0, -10) looking along x: world x is depth.
    const kq_tmatrix turned = {{0, 0, 1, 0, 1, 0, 1, 0, 0}};
    kq_render_camera(0, 0, -10, &turned);
    polygon(kq_render_modetwoside, {{20, 0, -10}, {20, 1, -10}, {20, 1, -9}});
    int key = 0;
    const kq_teng3dface *face = queued(&key);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(key, 20);
    // The third corner is one unit along world z from the camera, which this matrix turns into
    // camera x = 1 at depth 20.
    EXPECT_EQ(points(face)[2].x, 1.0f / (20.0f * ptr_teng3dview.genericfov) + ptr_teng3dview.centrex);
    kq_eng3d_end3d();
    kq_eng3d_begin3d();
    // Mode 3: the offsets less the camera position along each axis, 5 - -10.
    const kq_tmatrix identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    kq_render_camera(0, 0, -10, &identity);
    polygon(kq_render_modecamera, {{0, 0, 5}, {0, 1, 5}, {1, 1, 5}});
    ASSERT_NE(queued(&key), nullptr);
    EXPECT_EQ(key, 15);
}

TEST_F(kq_renderdirecttest, MapChannels)
{
    kq_render_begin(kq_render_modescreen);
    kq_render_mapchannel(9, 9); // before any vertex: nothing to fill
    EXPECT_EQ(ptr_trenderdirect.nbchannel, 0);
    kq_render_vertex(10, 10, 10, 0, 0, 0, 0);
    // Each call fills the next channel of the latest vertex, so this vertex gets u = 0, 1, 2, 3
    // and the value 4 is discarded.
    for (int k = 0; k < 5; k++) // the fifth goes past the four channels
        kq_render_mapchannel(static_cast<float>(k), 1);
    kq_render_vertex(10, 100, 10, 0, 0, 0, 0);
    kq_render_mapchannel(50, 2);
    kq_render_vertex(100, 100, 10, 0, 0, 0, 0);
    kq_render_mapchannel(60, 3);
    kq_render_mapchannel(70, 3);
    // The polygon keeps the count of four set by its first vertex although later ones fill fewer.
    // The cursor starts again at each vertex: two calls on the third leave it at 2.
    EXPECT_EQ(ptr_trenderdirect.nbchannel, 4);
    EXPECT_EQ(ptr_trenderdirect.cursor, 2);
    EXPECT_EQ(ptr_teng3d.vertexbuffer[0].u[3], 3.0f);
    EXPECT_EQ(ptr_teng3d.vertexbuffer[1].u[0], 50.0f);
    kq_render_end();
    const kq_teng3dface *face = queued();
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->nbchannel, 4);
    const std::vector<kq_teng3dpoint> p = points(face);
    // Map coordinates are scaled as alpha is, here with 1 / Z = 0.1. The third vertex's second
    // call gave u = 70.
    EXPECT_EQ(p[2].u[1], 70.0f * 65536.0f * 0.1f);

    // Two channels on one vertex give the polygon two.
    kq_render_begin(kq_render_modescreen);
    kq_render_vertex(10, 10, 10, 0, 0, 0, 0);
    kq_render_mapchannel(1, 1);
    kq_render_mapchannel(2, 2);
    kq_render_vertex(10, 100, 10, 0, 0, 0, 0);
    kq_render_mapchannel(1, 1);
    // The count starts over with the new polygon, so the four of the previous one don't remain,
    // and the second vertex's single channel doesn't lower it from 2.
    EXPECT_EQ(ptr_trenderdirect.nbchannel, 2);
}

TEST_F(kq_renderdirecttest, ANullCameraMatrixChangesNothing)
{
    // Nine different cells and a nonzero position make a partial update visible. With a null
    // matrix the position is refused too, so the camera never pairs a new place with an old
    // rotation.
    const kq_tmatrix m = {{1, 2, 3, 4, 5, 6, 7, 8, 9}};
    kq_render_camera(1, 2, 3, &m);
    kq_render_camera(4, 5, 6, nullptr);
    EXPECT_EQ(ptr_trenderdirect.camerax, 1.0f);
    EXPECT_EQ(ptr_trenderdirect.cameraz, 3.0f);
    EXPECT_EQ(ptr_trenderdirect.cameramatrix.cell[8], 9.0f);
}

TEST_F(kq_renderdirecttest, ThreeHundredVerticesAreDrawnWithTheFirst256)
{
    // 90 faces give 270 points: room for 256 and the margin.
    kq_render_begin(kq_render_modescreen);
    // The circle has radius 100 around (128, 128), inside the 0 to 256 square, and constant depth,
    // so clipping neither adds nor removes points and the queued count is that of the buffer.
    for (int k = 0; k < 300; k++) {
        const float a = 6.2831853f * static_cast<float>(k) / 300.0f;
        kq_render_vertex(128 + 100 * std::cos(a), 128 + 100 * std::sin(a), 10, 0, 0, 0, 0);
        kq_render_mapchannel(static_cast<float>(k), 0);
    }
    EXPECT_EQ(ptr_teng3d.nbvertex, 256);
    // The refused vertices' channels did not land on the last one kept.
    EXPECT_EQ(ptr_teng3d.vertexbuffer[255].u[0], 255.0f);
    // Vertex 255 got its own single call, u = 255. Had the call after the refused vertex 256
    // reached it, its second channel would hold 256 and the polygon would count two channels.
    EXPECT_EQ(ptr_teng3d.vertexbuffer[255].u[1], 0.0f);
    kq_render_end();
    const kq_teng3dface *face = queued();
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->nbvertex, 256);
    EXPECT_EQ(face->nbchannel, 1);
}

TEST_F(kq_renderdirecttest, FullPoolsSetTheirFlags)
{
    std::vector<void *> taken;
    // Takes every free face cell so that the polygon finds none, while the points remain
    // plentiful: only the face flag may rise.
    while (kq_memarray_getnbfreecell(ptr_teng3d.facepool) > 0)
        taken.push_back(kq_memarray_alloc(ptr_teng3d.facepool));
    polygon(kq_render_modescreen, {{10, 10, 10}, {10, 100, 10}, {100, 100, 10}});
    EXPECT_EQ(ptr_teng3d.faceoverflow, 1);
    EXPECT_EQ(ptr_teng3d.pointoverflow, 0);
    for (void *cell : taken)
        kq_memarray_dealloc(ptr_teng3d.facepool, cell);
    taken.clear();
    // The flags are cleared by hand between the cases so that each one is seen to rise from 0.
    ptr_teng3d.faceoverflow = 0;
    // Three vertices ask for 3 + 6 points.
    while (kq_memarray_getnbfreecell(ptr_teng3d.pointpool) > 8)
        taken.push_back(kq_memarray_alloc(ptr_teng3d.pointpool));
    polygon(kq_render_modescreen, {{10, 10, 10}, {10, 100, 10}, {100, 100, 10}});
    // Eight free points are one short of the nine asked for: three corners plus a margin of six
    // for those that clipping may add. No face cell stays taken after this refusal.
    EXPECT_EQ(ptr_teng3d.pointoverflow, 1);
    EXPECT_EQ(nbface(), 0);
    for (void *cell : taken)
        kq_memarray_dealloc(ptr_teng3d.pointpool, cell);
    ptr_teng3d.pointoverflow = 0;
    // The pools are checked before the vertex count.
    while (kq_memarray_getnbfreecell(ptr_teng3d.facepool) > 0)
        taken.push_back(kq_memarray_alloc(ptr_teng3d.facepool));
    // One corner is too few for a polygon, yet the flag still rises, which shows the order of the
    // two checks.
    polygon(kq_render_modescreen, {{10, 10, 10}});
    EXPECT_EQ(ptr_teng3d.faceoverflow, 1);
    for (void *cell : taken)
        kq_memarray_dealloc(ptr_teng3d.facepool, cell);
    ptr_teng3d.faceoverflow = 0;
}

TEST_F(kq_renderdirecttest, TheDriversCameraSpace)
{
    // With this flag the points are left in camera space for the driver to project, so depth holds
    // Z itself and attributes are not multiplied by 65536 / Z.
    ptr_teng3dview.flags |= kq_eng3d_flagcameraspace;
    polygon(kq_render_modescreen, {{64, 32, 10}, {64, 200, 0.5f}, {300, 200, 10}});
    int key = 0;
    const kq_teng3dface *face = queued(&key);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(key, 10);
    const std::vector<kq_teng3dpoint> p = points(face);
    const float f = ptr_teng3dview.genericfov;
    // Undoes the projection: the distance from the middle, 128, is scaled by genericfov, Z and the
    // rectangle's size over 256. For x = 64 at Z 10 that is -64 * 10 * 2.5, or -1600 times
    // genericfov.
    EXPECT_EQ(p[0].x, (64.0f - 128.0f) * f * 10.0f * 640.0f / 256.0f);
    EXPECT_EQ(p[0].y, (32.0f - 128.0f) * f * 10.0f * 480.0f / 256.0f);
    EXPECT_EQ(p[1].depth, 0.5f); // no near plane on this path
    EXPECT_EQ(p[2].x, (300.0f - 128.0f) * f * 10.0f * 640.0f / 256.0f);
    EXPECT_EQ(p[0].a, 100.0f);
    kq_eng3d_end3d();
    kq_eng3d_begin3d();
    // World modes keep their camera-space input, unclipped.
    polygon(kq_render_modetwoside, {{0, 0, 0.5f}, {1, 0, 2}, {0, 1, 3}});
    face = queued(&key);
    ASSERT_NE(face, nullptr);
    // The same three corners become four points in the near-plane test, where the engine does the
    // clipping.
    EXPECT_EQ(face->nbvertex, 3);
    EXPECT_EQ(points(face)[0].depth, 0.5f);
    EXPECT_EQ(points(face)[1].x, 1.0f);
    ptr_teng3dview.flags &= ~kq_eng3d_flagcameraspace;
}

TEST_F(kq_renderdirecttest, ANonFiniteCoordinateDropsThePolygon)
{
    // Two modes, three values and three axes make 18 polygons, with the odd value in the middle
    // corner. The pass needs no reopening between them because none may leave a face behind.
    const float bad[] = {inf, -inf, std::nanf("")};
    for (int mode : {kq_render_modescreen, kq_render_modetwoside})
        for (float v : bad)
            for (int axis = 0; axis < 3; axis++) {
                kq_tcorner c = {10, 10, 10};
                (axis == 0 ? c.x : axis == 1 ? c.y : c.z) = v;
                polygon(mode, {{10, 100, 10}, c, {100, 100, 10}});
                EXPECT_EQ(nbface(), 0) << mode << " " << axis;
            }
}

TEST_F(kq_renderdirecttest, MaterialsOutsideTheTableAreNone)
{
    kq_tmaterial3d materials[2] = {};
    // The index is stored as given and looked up only when a polygon is queued. So 7 gives no
    // material without a table, and again once a table of two is loaded.
    kq_render_shader(0, 7, 255, 1, 2, 3, blended); // taken: no table loaded
    EXPECT_EQ(ptr_trenderdirect.channel[0].material, 7);
    polygon(kq_render_modescreen, {{10, 10, 10}, {10, 100, 10}, {100, 100, 10}});
    ASSERT_NE(queued(), nullptr);
    EXPECT_EQ(queued()->material[0], nullptr);
    kq_eng3d_end3d();
    kq_eng3d_begin3d();
    ptr_tmaterial3dpipeline = {2, materials};
    polygon(kq_render_modescreen, {{10, 10, 10}, {10, 100, 10}, {100, 100, 10}});
    ASSERT_NE(queued(), nullptr);
    EXPECT_EQ(queued()->material[0], nullptr);
    kq_eng3d_end3d();
    kq_eng3d_begin3d();
    kq_render_shader(0, 1, 255, 1, 2, 3, blended);
    polygon(kq_render_modescreen, {{10, 10, 10}, {10, 100, 10}, {100, 100, 10}});
    ASSERT_NE(queued(), nullptr);
    EXPECT_EQ(queued()->material[0], &materials[1]);
    // The queued face points into the local array, so the pass is ended while that array still
    // exists.
    kq_eng3d_end3d();
    kq_eng3d_begin3d();
}

TEST_F(kq_renderdirecttest, OutputOffAndTheRectangle)
{
    // On the rectangle, y = 300 becomes 562.5, below 480. In the last case y runs from -120 to
    // 600: cutting off the top corner turns three vertices into four, and cutting off the bottom
    // one gives five.
    struct {
        std::vector<kq_tcorner> corners;
        int nbvertex; // 0: dropped
    } cases[] = {
        {{{-20, 10, 10}, {-20, 100, 10}, {-10, 100, 10}}, 0},  // left of the rectangle
        {{{10, 300, 10}, {10, 400, 10}, {100, 400, 10}}, 0},   // below it
        {{{-128, 10, 10}, {-128, 100, 10}, {128, 100, 10}}, 3}, // one corner in: cut at x = left
        {{{10, -64, 10}, {10, 320, 10}, {200, 100, 10}}, 5},    // cut at top and bottom
    };
    for (const auto &c : cases) {
        polygon(kq_render_modescreen, c.corners);
        const kq_teng3dface *face = queued();
        EXPECT_EQ(face != nullptr ? face->nbvertex : 0, c.nbvertex) << c.corners[0].x;
        if (face != nullptr)
            for (const kq_teng3dpoint &p : points(face)) {
                EXPECT_GE(p.x, 0.0f);
                EXPECT_LE(p.y, 480.0f);
                EXPECT_GE(p.y, 0.0f);
            }
        kq_eng3d_end3d();
        kq_eng3d_begin3d();
    }
    // With output off the polygon is not even queued. The flag is put back afterwards.
    ptr_teng3dview.flags &= ~kq_eng3d_flagoutput;
    polygon(kq_render_modescreen, {{10, 10, 10}, {10, 100, 10}, {100, 100, 10}});
    EXPECT_EQ(nbface(), 0);
    ptr_teng3dview.flags |= kq_eng3d_flagoutput;
}

TEST_F(kq_renderdirecttest, OnlyAPolygonReachingPastTheNearOrFarPlaneIsCut)
{
    const float farz = ptr_teng3dview.farzf;
    // Corners exactly on a plane count as inside. Cutting off one corner adds a vertex (3 to 4),
    // cutting off two leaves a triangle, and one corner past each plane gives 5.
    struct {
        float z[3];
        int nbvertex;
    } cases[] = {
        {{1, 1, 1}, 3},          {{farz, farz, 100}, 3},   {{0.999f, 2, 2}, 4},
        {{100, 200, 40000}, 4},  {{100, 40000, 40000}, 3}, {{0.5f, 100, 40000}, 5},
    };
    for (const auto &c : cases) {
        polygon(kq_render_modescreen, {{10, 10, c.z[0]}, {10, 100, c.z[1]}, {100, 100, c.z[2]}});
        const kq_teng3dface *face = queued();
        ASSERT_NE(face, nullptr) << c.z[0] << " " << c.z[1] << " " << c.z[2];
        EXPECT_EQ(face->nbvertex, c.nbvertex) << c.z[0] << " " << c.z[1] << " " << c.z[2];
        for (const kq_teng3dpoint &p : points(face)) {
            // Depth is 1 / Z, so the near plane at 1 is the upper bound and the far plane the
            // lower.
            EXPECT_LE(p.depth, 1.0f);
            EXPECT_GE(p.depth, 1.0f / farz);
        }
        kq_eng3d_end3d();
        kq_eng3d_begin3d();
    }
}

// The calls an opaque polygon makes at once, and that the same polygon
// blended makes when its bucket is drawn.
TEST_F(kq_renderdirecttest, AnOpaqueCutPolygonReachesTheBackEndAsTheQueueDrawsIt)
{
    const std::vector<kq_tcorner> corners = {{-64, 10, 0.5f}, {100, 10, 10}, {100, 200, 20}, {-64, 300, 5}};
    std::vector<kq_teng3dcall> drawn[2];
    // The opaque round runs first, and the flag doubles as the index: drawn[1] holds the calls
    // made at once, drawn[0] those made from the queue.
    for (int opaque = 1; opaque >= 0; opaque--) {
        kq_testeng3d_calls.clear();
        kq_render_shader(0, 0, 255, 10, 20, 30, opaque != 0 ? 2 : blended);
        polygon(kq_render_modescreen, corners);
        if (opaque != 0) {
            // An opaque polygon goes straight to the back end, so no face or point cell may still
            // be in use after its end call.
            EXPECT_EQ(nbface(), 0);
            EXPECT_EQ(kq_memarray_getnbusedcell(ptr_teng3d.pointpool), 0);
        }
        // For the blended round this is the call that draws the bucket, so the record is read only
        // after it.
        kq_eng3d_end3d();
        // Keeps only the geometry; other recorded calls are left out of the comparison.
        for (const kq_teng3dcall &c : kq_testeng3d_calls)
            if (c.name == "begin" || c.name == "vertex")
                drawn[opaque].push_back(c);
        kq_eng3d_begin3d();
    }
    // Cut by the near plane, the left edge and the bottom: a begin and five
    // vertices.
    ASSERT_EQ(drawn[1].size(), 6u);
    ASSERT_EQ(drawn[1].size(), drawn[0].size());
    // The begin call announces how many vertices follow it, counted after clipping: five, from
    // four corners.
    EXPECT_EQ(drawn[1][0].count, static_cast<int>(drawn[1].size()) - 1);
    for (size_t i = 0; i < drawn[1].size(); i++) {
        EXPECT_EQ(drawn[1][i].name, drawn[0][i].name) << i;
        EXPECT_EQ(drawn[1][i].count, drawn[0][i].count) << i;
        for (int k = 0; k < 9; k++)
            EXPECT_EQ(drawn[1][i].value[k], drawn[0][i].value[k]) << i << " " << k;
        if (drawn[1][i].name == "vertex") {
            EXPECT_GE(drawn[1][i].value[0], 0.0f) << i;
            EXPECT_LE(drawn[1][i].value[1], 480.0f) << i;
        }
    }
}

} // namespace
