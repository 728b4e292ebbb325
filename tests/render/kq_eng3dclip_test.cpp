/*
 * Tests how faces are clipped, culled, queued and handed to the back end, by rendering one face
 * and comparing the recorded draw calls with values worked out by hand. The fixture holds one
 * object, one face and a scene of two materials, and corners() refills the object and face before
 * a test calls one of the kq_eng3d_render functions. Both shaders used are opaque, so the result
 * can be read through drawn() as soon as the render call returns. The recorded calls, the view
 * flags, the overflow counters and the pools are shared state, so a test that draws several times
 * clears or restores them between its steps.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "kq_eng3d.h"
#include "kq_memarray.h"
#include "kq_scn3d.h"
#include "kq_testeng3d.h"

namespace {

constexpr int flat = 2;  // opaque: drawn at once through the recorder
constexpr int gour = 7;  // opaque, modulates the vertex colour
constexpr uint32_t clipz = kq_obj3d_flagclipz;
constexpr uint32_t doubleside = kq_obj3d_faceflagdoubleside;

// One face drawn by the recorder: one entry per channel drawn.
struct kq_tdrawn {
    kq_tmaterial3d *material = nullptr;
    int type = 0;
    std::vector<std::array<float, 9>> vertex; // x, y, w, a, r, g, b, u, v
};

// Rebuilds faces from the flat call list: a "shader" call opens an entry and the "vertex" calls
// after it fill that entry, so a face of two channels yields two entries. The list is read without
// being emptied, so calls left from an earlier render are counted too unless the test clears them
// first.
std::vector<kq_tdrawn> drawn()
{
    std::vector<kq_tdrawn> out;
    for (const kq_teng3dcall &c : kq_testeng3d_calls) {
        if (c.name == "shader") {
            // The guard on the vertex branch below matters because back() on an empty vector is
            // undefined: a vertex recorded before the first shader call is dropped.
            out.push_back({c.material, c.type, {}});
        } else if (c.name == "vertex" && !out.empty()) {
            std::array<float, 9> v;
            for (int i = 0; i < 9; i++)
                v[i] = c.value[i];
            out.back().vertex.push_back(v);
        }
    }
    return out;
}

// An object of one face in a scene of two materials; corner k has
// texture coordinate u = 10 k on every channel and the colour (200, 100,
// 50, 25). Corners are given in camera space and projected as the
// pipeline's kernels do.
class kq_eng3dcliptest : public kq_testeng3d {
protected:
    void SetUp() override
    {
        kq_testeng3d::SetUp();
        install(0, 90);
        scn.nbmaterial = 2;
        scn.material = materials;
        obj.scn3d = &scn;
    }
    // Resets the object flags and the whole face, so a test that changes face.depth or
    // face.material must do it after this call. The scene, obj.scn3d and obj.count are left alone
    // and carry over from one call to the next.
    void corners(std::vector<kq_tvector3> camera, uint32_t objflags = clipz, uint32_t faceflags = 0,
                 int shader = flat, int nbchannel = 1)
    {
        cam = camera;
        proj.clear();
        pf.clear();
        for (size_t k = 0; k < cam.size(); k++) {
            const kq_tvector3 &q = cam[k];
            // Depths below 1 are projected as if at 1, which keeps the result finite for corners
            // before the near plane: z = 0.5 divides by 1, not by 0.5.
            const float s = 1.0f / ((q.z > 1.0f ? q.z : 1.0f) * ptr_teng3dview.genericfov);
            proj.push_back({q.x * s + ptr_teng3dview.centrex, q.y * s + ptr_teng3dview.centrey, q.z});
            kq_tobj3dpointface p{};
            p.point = static_cast<int32_t>(k);
            // The order is alpha, red, green, blue, so the 100 at index 1 is the red that shows up
            // in slot 4 of a recorded vertex.
            const uint8_t colour[4] = {200, 100, 50, 25};
            for (int i = 0; i < 4; i++)
                p.colordst[i] = colour[i];
            for (int c = 0; c < 4; c++) {
                p.u[c] = 10.0f * static_cast<float>(k);
                p.v[c] = 1.0f;
            }
            pf.push_back(p);
        }
        obj.flags = objflags;
        obj.nbpoint = static_cast<int32_t>(cam.size());
        // The object keeps bare pointers into the fixture's vectors. They are taken after the
        // vectors are filled, since push_back may move the storage, and taken again on every call
        // for the same reason.
        obj.pointdst3d = cam.data();
        obj.pointdst2d = proj.data();
        obj.nbpointface = static_cast<int32_t>(pf.size());
        obj.pointface = pf.data();
        face = kq_tobj3dface{};
        face.flags = faceflags;
        face.nbpoint = static_cast<uint16_t>(cam.size());
        face.nbchannel = static_cast<uint8_t>(nbchannel);
        // Any key from 1 to 32766 is accepted, so 50 keeps the sorting key out of the way of tests
        // that are about something else.
        face.depth = 50;
        for (int c = 0; c < 4; c++) {
            face.render[c] = static_cast<uint8_t>(shader);
            // Channels 0 to 3 get materials 0, 1, 0, 1, which lets a test tell channel 1 from
            // channel 0 by its material pointer.
            face.material[c] = c % 2;
            face.color[c][0] = 255, face.color[c][1] = 128, face.color[c][2] = 64, face.color[c][3] = 32;
        }
    }
    // A camera point that projects onto screen (sx, sy) at depth z >= 1.
    static kq_tvector3 onscreen(float sx, float sy, float z)
    {
        const float f = z * ptr_teng3dview.genericfov;
        return {(sx - ptr_teng3dview.centrex) * f, (sy - ptr_teng3dview.centrey) * f, z};
    }
    // The display bit is raised by rendering, and corners() overwrites the flags, so the answer
    // concerns the renders since the last corners() call.
    bool isdrawn() const { return (obj.flags & kq_obj3d_flagisdisplay) != 0; }
    kq_tmaterial3d materials[2] = {};
    kq_tscn3d scn{};
    kq_tobj3d obj{};
    kq_tobj3dface face{};
    std::vector<kq_tvector3> cam, proj;
    std::vector<kq_tobj3dpointface> pf;
};

TEST_F(kq_eng3dcliptest, NearAndFarCutTheTriangle)
{
    // The far plane is at depth 100 and the near plane at depth 1. As w is 1 / z, a cut at near
    // gives w = 1 and a cut at far gives w = 0.01.
    kq_eng3d_setclipping(0, 639, 0, 479, 100);
    struct {
        const char *what;
        std::vector<kq_tvector3> camera;
        std::vector<float> w; // of the output vertices, in order
    } cases[] = {
        {"behind near", {{0, 0, 0.5f}, {0.2f, 0, 0.9f}, {0, 0.2f, 0.5f}}, {}},
        {"beyond far", {{0, 0, 200}, {20, 0, 300}, {0, 20, 101}}, {}},
        {"one corner behind", {{0, 0, 10}, {1, 0, 10}, {0, 0.1f, 0.5f}}, {0.1f, 0.1f, 1.0f, 1.0f}},
        // The first edge runs from before near to beyond far.
        {"through both", {{0, 0, 0.5f}, {10, 0, 200}, {0, 10, 50}}, {1.0f, 0.01f, 0.01f, 0.02f, 1.0f}},
    };
    for (const auto &c : cases) {
        kq_testeng3d_calls.clear();
        // Double-sided, so the winding of the hand-picked corners cannot drop a face and only the
        // depth cuts decide the outcome.
        corners(c.camera, clipz, doubleside);
        kq_eng3d_render3d(&obj, &face);
        const std::vector<kq_tdrawn> d = drawn();
        if (c.w.empty()) {
            EXPECT_TRUE(d.empty()) << c.what;
            EXPECT_FALSE(isdrawn()) << c.what;
            continue;
        }
        ASSERT_EQ(d.size(), 1u) << c.what;
        ASSERT_EQ(d[0].vertex.size(), c.w.size()) << c.what;
        for (size_t k = 0; k < c.w.size(); k++)
            EXPECT_FLOAT_EQ(d[0].vertex[k][2], c.w[k]) << c.what << " vertex " << k;
        EXPECT_TRUE(isdrawn()) << c.what;
    }
    // The near crossing of "through both" at s = 0.5 / 199.5: u and x by
    // the camera values, times 65536 / Z.
    const std::array<float, 9> v = drawn()[0].vertex[0];
    const float s = 0.5f / 199.5f;
    EXPECT_EQ(v[7], 10.0f * s * 65536.0f / 1.0f);
    EXPECT_EQ(v[0], 10.0f * s / ptr_teng3dview.genericfov + ptr_teng3dview.centrex);
}

TEST_F(kq_eng3dcliptest, ATriangleOverEverySideAndBothPlanesStaysWithinNine)
{
    kq_eng3d_setclipping(0, 639, 0, 479, 100);
    corners({{-40, -40, 0.5f}, {400, -300, 150}, {-30, 60, 0.6f}}, clipz, doubleside);
    kq_eng3d_render3d(&obj, &face);
    const std::vector<kq_tdrawn> d = drawn();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_GE(d[0].vertex.size(), 3u);
    // Cutting a convex polygon by one plane adds at most one vertex, so three corners and six
    // planes (four sides, near, far) give at most 3 + 6 = 9.
    EXPECT_LE(d[0].vertex.size(), 9u);
    for (const auto &v : d[0].vertex) {
        EXPECT_GE(v[0], 0.0f);
        // The sides reach 640 and 480, one past the last pixel passed to kq_eng3d_setclipping. The
        // far bound below has a little slack for rounding in 1 / z.
        EXPECT_LE(v[0], 640.0f);
        EXPECT_GE(v[1], 0.0f);
        EXPECT_LE(v[1], 480.0f);
        EXPECT_GE(v[2], 0.01f * 0.999f);
        EXPECT_LE(v[2], 1.0f);
    }
    // The vertices made by clipping come from the point pool, and all of them must be back in it
    // once the face is drawn.
    EXPECT_EQ(kq_memarray_getnbusedcell(ptr_teng3d.pointpool), 0);
}

TEST_F(kq_eng3dcliptest, AQuadIsTwoFacesTheLastTriangleFirst)
{
    // Over the right border, without near or far: each triangle clipped on
    // its own at x = 640, nine tenths of the way to the far corners.
    corners({onscreen(100, 100, 10), onscreen(700, 100, 10), onscreen(700, 300, 10), onscreen(100, 300, 10)}, 0);
    kq_eng3d_render3d(&obj, &face);
    const std::vector<kq_tdrawn> d = drawn();
    auto coordinates = [](const kq_tdrawn &f) {
        std::vector<float> u;
        for (const auto &v : f.vertex)
            u.push_back(v[7] / (65536.0f * v[2]));
        return u;
    };
    ASSERT_EQ(d.size(), 2u);
    const std::vector<float> first = coordinates(d[0]), second = coordinates(d[1]);
    // Corners 0, 2, 3 have u = 0, 20, 30 and come first: the edge 0-2 is cut at 0.9 x 20 = 18 and
    // the edge 2-3 at 20 + 0.1 x 10 = 21. Corners 0, 1, 2 follow, cut at 0.9 x 10 = 9 and again at
    // 18 on the shared diagonal.
    const std::vector<float> u0 = {0, 18, 21, 30}, u1 = {0, 9, 18};
    ASSERT_EQ(first.size(), u0.size());
    ASSERT_EQ(second.size(), u1.size());
    for (size_t k = 0; k < u0.size(); k++)
        EXPECT_NEAR(first[k], u0[k], 1e-4) << k;
    for (size_t k = 0; k < u1.size(); k++)
        EXPECT_NEAR(second[k], u1[k], 1e-4) << k;
    for (const kq_tdrawn &f : d)
        for (const auto &v : f.vertex)
            EXPECT_LE(v[0], 640.0f);
    EXPECT_EQ(d[0].vertex[1][0], 640.0f);
}

TEST_F(kq_eng3dcliptest, BackFacesAndSubPixelTrianglesAreDropped)
{
    struct {
        const char *what;
        uint32_t objflags, faceflags;
        bool front; // corner order facing the camera
        float width; // on screen
        size_t faces;
    } cases[] = {
        {"back, single-sided", clipz, 0, false, 50, 0},
        {"back, double-sided", clipz, doubleside, false, 50, 1},
        {"front, single-sided", clipz, 0, true, 50, 1},
        {"half a pixel", clipz | kq_obj3d_flaglod, doubleside, true, 0.5f, 0},
        {"half a pixel, any size", clipz, doubleside, true, 0.5f, 1},
        // Without the near/far flag the scene has tested the face.
        {"back, not crossing", 0, 0, false, 50, 1},
    };
    for (const auto &c : cases) {
        kq_testeng3d_calls.clear();
        const kq_tvector3 a = onscreen(100, 100, 10);
        const kq_tvector3 b = onscreen(100 + c.width, 100, 10), e = onscreen(100, 200, 10);
        // The order a, e, b faces the camera, and swapping the last two corners turns the same
        // triangle around, so front and back cases differ in winding alone.
        corners(c.front ? std::vector<kq_tvector3>{a, e, b} : std::vector<kq_tvector3>{a, b, e}, c.objflags,
                c.faceflags);
        kq_eng3d_render3d(&obj, &face);
        EXPECT_EQ(drawn().size(), c.faces) << c.what;
        EXPECT_EQ(isdrawn(), c.faces != 0) << c.what;
    }
}

TEST_F(kq_eng3dcliptest, PoolsAreCheckedForTheWorstCaseFirst)
{
    std::vector<void *> held;
    // Takes cells until at most the given number is free. It never gives any back, so successive
    // calls on one pool can only lower the count, as with 10 and then 8 below.
    auto keep = [&](kq_tmemarray *pool, int free) {
        while (kq_memarray_getnbfreecell(pool) > free)
            held.push_back(kq_memarray_alloc(pool));
    };
    const kq_tvector3 a = onscreen(100, 100, 10), b = onscreen(200, 100, 10);
    const kq_tvector3 e = onscreen(200, 200, 10), g = onscreen(100, 200, 10);
    keep(ptr_teng3d.pointpool, 10);
    corners({a, b, e}, clipz, doubleside);
    kq_eng3d_render3d(&obj, &face);
    EXPECT_EQ(drawn().size(), 1u);
    EXPECT_EQ(ptr_teng3d.pointoverflow, 0);
    kq_testeng3d_calls.clear();
    corners({a, b, e, g}, clipz, doubleside);
    kq_eng3d_render3d(&obj, &face);
    // Ten free cells were enough for the triangle but not for the quad, which is refused as a
    // whole: nothing is drawn, not even its first triangle, and the overflow is counted once.
    EXPECT_TRUE(drawn().empty());
    EXPECT_EQ(ptr_teng3d.pointoverflow, 1);
    // The queue without clipping asks its corners and six more.
    ptr_teng3d.pointoverflow = 0;
    keep(ptr_teng3d.pointpool, 8);
    // Three corners and six more make 9, one above the 8 cells left free.
    corners({a, b, e}, 0);
    kq_eng3d_render3dnoclip(&obj, &face);
    EXPECT_EQ(ptr_teng3d.pointoverflow, 1);
    ptr_teng3d.pointoverflow = 0;
    for (void *p : held)
        kq_memarray_dealloc(ptr_teng3d.pointpool, p);
    // The list has to be empty before it collects face cells, otherwise the last loop would return
    // point cells to the face pool.
    held.clear();
    // A quad needs two face cells.
    keep(ptr_teng3d.facepool, 1);
    corners({a, b, e, g}, clipz, doubleside);
    kq_eng3d_render3d(&obj, &face);
    EXPECT_EQ(ptr_teng3d.faceoverflow, 1);
    ptr_teng3d.faceoverflow = 0;
    keep(ptr_teng3d.facepool, 0);
    kq_eng3d_render3dnoclip(&obj, &face);
    EXPECT_EQ(ptr_teng3d.faceoverflow, 1);
    EXPECT_TRUE(drawn().empty());
    for (void *p : held)
        kq_memarray_dealloc(ptr_teng3d.facepool, p);
}

TEST_F(kq_eng3dcliptest, TheKeyMustLieBetweenZeroAndFar)
{
    corners({onscreen(100, 100, 10), onscreen(200, 100, 10), onscreen(200, 200, 10)}, clipz, doubleside);
    for (int key : {0, -1, 32767, 40000}) {
        face.depth = key;
        kq_eng3d_render3d(&obj, &face);
        // The camera-space form is called with the view flag set, and the flag is taken off again
        // so the next kq_eng3d_render3d runs in screen space.
        ptr_teng3dview.flags |= kq_eng3d_flagcameraspace;
        kq_eng3d_render4d(&obj, &face);
        ptr_teng3dview.flags &= ~kq_eng3d_flagcameraspace;
    }
    EXPECT_TRUE(drawn().empty());
    face.depth = 32766;
    kq_eng3d_render3d(&obj, &face);
    // The calls are not cleared in this test, so a count of one also confirms that the refused
    // keys left nothing behind.
    EXPECT_EQ(drawn().size(), 1u);
}

TEST_F(kq_eng3dcliptest, MaterialsOutsideTheScenesArrayAreNone)
{
    const kq_tvector3 a = onscreen(100, 100, 10), b = onscreen(200, 100, 10), e = onscreen(200, 200, 10);
    struct {
        int index;
        bool scene;
        int nbmaterial;
        kq_tmaterial3d *material;
    } cases[] = {
        {1, true, 2, &materials[1]}, {0, true, 2, &materials[0]}, {2, true, 2, nullptr},
        {-1, true, 2, nullptr},      {1, true, 0, nullptr},       {0, false, 2, nullptr},
    };
    for (const auto &c : cases) {
        kq_testeng3d_calls.clear();
        corners({a, b, e}, 0);
        // Set after corners(), which rewrites the material indices. An index of 2 with two
        // materials, a negative index, an empty array and a missing scene all still draw the face,
        // with a null material.
        face.material[0] = c.index;
        scn.nbmaterial = c.nbmaterial;
        obj.scn3d = c.scene ? &scn : nullptr;
        kq_eng3d_render3dnoclip(&obj, &face);
        ASSERT_EQ(drawn().size(), 1u) << c.index;
        EXPECT_EQ(drawn()[0].material, c.material) << c.index;
    }
}

TEST_F(kq_eng3dcliptest, TheLastOfSeveralChannelsIsNeverAnimated)
{
    // Both materials scroll, so when channel 1 stays still the cause is its place as the last of
    // several channels and not its material. A single channel is also the last one, yet it does
    // move.
    for (kq_tmaterial3d &m : materials) {
        m.animationtype = kq_material3d_animationscroll;
        m.animationspeed = 1;
        m.sizex = 1;
    }
    obj.count = 100;
    const kq_tvector3 a = onscreen(100, 100, 10), b = onscreen(200, 100, 10), e = onscreen(200, 200, 10);
    for (int nbchannel : {1, 2}) {
        kq_testeng3d_calls.clear();
        corners({a, b, e}, 0, 0, flat, nbchannel);
        kq_eng3d_render3dnoclip(&obj, &face);
        const std::vector<kq_tdrawn> d = drawn();
        ASSERT_EQ(d.size(), static_cast<size_t>(nbchannel));
        // Corner 1 at u = 10, moved by 100 / 65536 on channel 0 only.
        const std::array<float, 9> &v0 = d[0].vertex[1];
        EXPECT_FLOAT_EQ(v0[7] / (65536.0f * v0[2]), 10.0f + 100.0f / 65536.0f) << nbchannel;
        if (nbchannel == 2) {
            const std::array<float, 9> &v1 = d[1].vertex[1];
            EXPECT_EQ(v1[7] / (65536.0f * v1[2]), 10.0f);
            EXPECT_EQ(d[1].material, &materials[1]);
        }
    }
}

TEST_F(kq_eng3dcliptest, NoclipFormsAndFastGeometry)
{
    const kq_tvector3 a = onscreen(100, 100, 10), b = onscreen(200, 100, 20), e = onscreen(200, 200, 40);
    // Fast geometry, Gouraud: channel 0 alone straight to the back end,
    // face colour / 255 x corner colour x 65536 x w.
    corners({a, b, e}, kq_obj3d_flagfastgeom, 0, gour, 2);
    kq_eng3d_render3dnoclip(&obj, &face);
    std::vector<kq_tdrawn> d = drawn();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].type, gour);
    ASSERT_EQ(d[0].vertex.size(), 3u);
    // Corner 1 lies at depth 20, so w = 0.05 and s = 3276.8. Its Gouraud red is 128 / 255 x 100,
    // about 50.2, times s.
    const float w = 1.0f / 20.0f, s = 65536.0f * w;
    EXPECT_EQ(d[0].vertex[1][0], proj[1].x);
    EXPECT_EQ(d[0].vertex[1][2], w);
    EXPECT_EQ(d[0].vertex[1][4], 128.0f / 255.0f * 100.0f * s);
    EXPECT_EQ(d[0].vertex[1][7], 10.0f * s);
    EXPECT_TRUE(isdrawn());
    // The fast path takes the face straight to the back end, so no face cell may be in use
    // afterwards.
    EXPECT_EQ(kq_memarray_getnbusedcell(ptr_teng3d.facepool), 0);
    // Flat: the face colour alone.
    kq_testeng3d_calls.clear();
    corners({a, b, e}, kq_obj3d_flagfastgeom, 0, flat);
    kq_eng3d_render3dnoclip(&obj, &face);
    EXPECT_EQ(drawn()[0].vertex[1][4], 128.0f * s);
    // Camera space: the corners as they are, plain colours and coordinates.
    ptr_teng3dview.flags |= kq_eng3d_flagcameraspace;
    // The queued and the fast path must give the same vertices here: x and z of the camera point
    // itself, with neither colour nor u scaled by 65536 x w.
    for (uint32_t objflags : {0u, kq_obj3d_flagfastgeom}) {
        kq_testeng3d_calls.clear();
        corners({a, b, e}, objflags, 0, flat);
        kq_eng3d_render4dnoclip(&obj, &face);
        d = drawn();
        ASSERT_EQ(d.size(), 1u) << objflags;
        EXPECT_EQ(d[0].vertex[1][0], b.x);
        EXPECT_EQ(d[0].vertex[1][2], b.z);
        EXPECT_EQ(d[0].vertex[1][4], 128.0f);
        EXPECT_EQ(d[0].vertex[1][7], 10.0f);
    }
    ptr_teng3dview.flags &= ~kq_eng3d_flagcameraspace;
}

TEST_F(kq_eng3dcliptest, CameraSpaceAcceptsAFaceWithAFrontAtNearOrFar)
{
    ptr_teng3dview.flags |= kq_eng3d_flagcameraspace;
    const kq_tvector3 a = onscreen(100, 100, 10), b = onscreen(200, 100, 10), e = onscreen(100, 200, 10);
    const kq_tvector3 behind = {0.1f, 0.1f, 0.5f};
    struct {
        const char *what;
        std::vector<kq_tvector3> camera;
        uint32_t faceflags;
        bool queued;
    } cases[] = {
        {"front", {a, e, b}, 0, true},
        {"back", {a, b, e}, 0, false},
        {"back, double-sided", {a, b, e}, doubleside, true},
        {"front, one corner behind", {a, e, behind}, 0, true},
        {"wholly behind", {behind, {0.2f, 0.1f, 0.5f}, {0.1f, 0.3f, 0.9f}}, 0, false},
        // The quad's second triangle faces the camera.
        {"quad", {a, onscreen(200, 200, 10), e, b}, 0, true},
    };
    for (const auto &c : cases) {
        kq_testeng3d_calls.clear();
        corners(c.camera, clipz, c.faceflags);
        kq_eng3d_render4d(&obj, &face);
        const std::vector<kq_tdrawn> d = drawn();
        ASSERT_EQ(d.size(), c.queued ? 1u : 0u) << c.what;
        if (c.queued) {
            EXPECT_EQ(d[0].vertex.size(), c.camera.size()) << c.what;
        }
    }
    ptr_teng3dview.flags &= ~kq_eng3d_flagcameraspace;
}

} // namespace
