/*
 * Checks which faces the scene display submits to the pipeline's face entries, through which
 * entry, at what depth and in what order. The tests build small scenes in the fixture, run either
 * the whole display or one of its passes, and read back the calls recorded by kq_testfacelend.
 * Some let the display transform the points; others write the projected corners by hand and run
 * the face pass alone, so that the numbers in the tables reach it unchanged. The recorded calls,
 * the view flags and the object flags carry over from one pass to the next, so a test that runs
 * several passes resets what it compares.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstring>
#include <string>
#include <vector>

#include "kq_eng3d.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_obj3d.h"
#include "kq_octree.h"
#include "kq_scn3d.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_testfacelend.h"
#include "kq_testview.h"
#include "kq_thread.h"
#include "kq_testpipeline.h"

namespace {

using strings = std::vector<std::string>;
constexpr uint32_t inview = kq_obj3d_flaginview;
constexpr uint32_t drawn = kq_obj3d_flagisdisplay;
constexpr uint32_t clipx = kq_obj3d_flagclipx;
// The comments and messages below call this bit 15. Table rows with it set are the ones labelled
// path A, where each face's corner depths are compared with the near and far planes; rows labelled
// path B leave it clear.
constexpr uint32_t clipz = kq_obj3d_flagclipz;
// Belongs to the view flags, unlike the object bits above: it switches the submissions from the
// render3d entries to the render4d ones.
constexpr uint32_t cameraspace = kq_eng3d_flagcameraspace;

struct corner {
    float x, y, z;
};
// On the screen, y down: the first turns the front way, the second is it
// seen from behind.
constexpr corner front[3] = {{100, 100, 5}, {100, 200, 6}, {200, 100, 7.5f}};
// Only the x and y of the last two corners are swapped, which turns the signed area from -10000 to
// +10000. The depths stay 5, 6 and 7.5 in order, so both triangles expect the same depth and
// differ by facing alone.
constexpr corner back[3] = {{100, 100, 5}, {200, 100, 6}, {100, 200, 7.5f}};

// A view of 640 x 480 pixels, far 1000, factor 1/64, centre (320, 240);
// the camera at the origin looking down +z; faces recorded, not drawn.
class kq_scn3dfacetest : public kq_thread_pool {
protected:
    void SetUp() override
    {
        kq_thread_pool::SetUp();
        kq_scratchbuffer_install();
        kq_stream_install();
        // The output flag must be on for the display to submit faces: with the flags at 0,
        // kq_scn3d_displaytransform returns without touching even the display clock.
        ptr_teng3dview.flags = kq_eng3d_flagoutput;
        scene = kq_scn3d_new();
        // With the identity here, camera space equals world space and a point lands at x = 320 +
        // 64 * x / z, so the right edge of the screen is the plane x = 5 z.
        scene->matrix1 = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the scene goes first, while the stream and scratch buffer
        // services it was built with are still installed.
        kq_scn3d_free(scene);
        kq_stream_uninstall();
        kq_scratchbuffer_uninstall();
        kq_thread_pool::TearDown();
    }
    // One face per triangle of corners around the position (object space).
    int addobject(float x, float y, float z, const std::vector<std::vector<corner>> &faces, int doubleside = 0)
    {
        kq_scn3d_insertobj3d(scene, "o", x, y, z);
        const int index = scene->nbobj3d - 1;
        for (const auto &f : faces) {
            // A face is built in three steps: open a stream for the number of corners, add that
            // many points, then commit the stream to the object at index. The corner count given
            // here must match the points added below.
            kq_tstream *stream = kq_scn3d_startinsertobj3dsimpleface(scene, int(f.size()));
            for (const corner &c : f)
                kq_scn3d_insertobj3dsimplepoint(scene, stream, c.x, c.y, c.z, 255, 10, 20, 30, 0, 0);
            kq_scn3d_insertobj3dsimpleface(scene, stream, index, 0, 1, 0, 255, 128, 128, 128, 2, doubleside);
        }
        kq_tobj3d *o = obj(index);
        // The bounding sphere and the pointers are made once all faces are in, since both depend
        // on the finished geometry.
        kq_obj3d_makesphere(o);
        kq_obj3d_makepointer(o, scene);
        return index;
    }
    // A single face whose projected corners are set by hand.
    kq_tobj3d *projected(const corner (&c)[3], int doubleside)
    {
        // The coordinates given here are placeholders. The face is needed for its three corners
        // and their indices; its screen position is replaced below.
        const int i = addobject(0, 0, 10, {{{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}}}, doubleside);
        kq_tobj3d *o = obj(i);
        // A corner does not hold its point: pointface gives the index into the point array, so the
        // write has to go through it. Callers must not run a transform afterwards, as that would
        // overwrite these values.
        for (int k = 0; k < 3; k++)
            o->pointdst2d[o->pointface[o->face[0].firstpointface + k].point] = {c[k].x, c[k].y, c[k].z};
        return o;
    }
    kq_tobj3d *obj(int i) { return &scene->obj3d[i]; }
    kq_testview view;
    kq_testfacelend lend;
    kq_tscn3d *scene = nullptr;
};

TEST_F(kq_scn3dfacetest, OneFaceThroughEitherPath)
{
    struct row {
        const char *what;
        uint32_t flags;      // clip bits of the object or node
        int doubleside;
        uint32_t pipeline;   // 0x80 or not
        corner c[3];
        const char *entry;   // "" for none
        // The largest corner depth cut to an integer: 7.5 gives 7 and 3.25 gives 3. Around F =
        // 1000 the rows expect 999 while the nearest corner is still below F, and 1000 once that
        // corner is at F.
        int depth;
        // Decided per face, not copied from the object: a row with clipz set still expects false
        // when its corners, say 5 to 7.5, lie between the planes. After the call the object must
        // have its own bit back.
        bool clipped;        // bit 15 during the call
    };
    // One corner at 0.5 before the near plane, the others past it.
    const corner straddle[3] = {{100, 100, 0.5f}, {100, 200, 2}, {200, 100, 3.25f}};
    // Rows that expect no call because of depth or position are double-sided, so facing cannot be
    // the reason for the drop. A face across the near plane is submitted even from behind and
    // single-sided. In camera space clipx alone does not select the clipping entry, as "path B,
    // camera space" shows; only crossing a depth plane does.
    const row rows[] = {
        {"all before the near plane", clipz, 1, 0, {{100, 100, 0.5f}, {100, 200, 0.6f}, {200, 100, 0.99f}}, "", 0,
         false},
        {"across the near plane", clipz, 0, 0, {straddle[0], straddle[1], straddle[2]}, "render3d", 3, true},
        {"across, seen from behind", clipz, 0, 0, {straddle[0], straddle[2], straddle[1]}, "render3d", 3, true},
        {"across, camera space", clipz, 0, cameraspace, {straddle[0], straddle[1], straddle[2]}, "render4d", 3, true},
        {"max at F, min below", clipz, 0, 0, {{100, 100, 10}, {100, 200, 500}, {200, 100, 1000}}, "render3dnoclip",
         999, false},
        {"max past F, min below", clipz, 0, 0, {{100, 100, 10}, {100, 200, 500}, {200, 100, 1000.5f}}, "render3d",
         999, true},
        {"min at F", clipz, 0, 0, {{100, 100, 1000}, {100, 200, 1000}, {200, 100, 1000.5f}}, "render3d", 1000, true},
        {"all beyond the far distance", clipz, 1, 0, {{100, 100, 1001}, {100, 200, 1002}, {200, 100, 1003}}, "", 0,
         false},
        {"between, path A", clipz, 0, 0, {front[0], front[1], front[2]}, "render3dnoclip", 7, false},
        {"between, path A, camera space", clipz, 0, cameraspace, {front[0], front[1], front[2]}, "render4dnoclip", 7,
         false},
        {"between, path A, an edge to clip", clipz | clipx, 0, 0, {front[0], front[1], front[2]}, "render3d", 7,
         false},
        {"path A from behind", clipz, 0, 0, {back[0], back[1], back[2]}, "", 0, false},
        {"path A from behind, double-sided", clipz, 1, 0, {back[0], back[1], back[2]}, "render3dnoclip", 7, false},
        {"path A right of the rectangle", clipz, 1, 0, {{700, 100, 5}, {700, 200, 6}, {800, 100, 7}}, "", 0, false},
        {"path A below the rectangle", clipz, 1, 0, {{100, 490, 5}, {100, 590, 6}, {200, 490, 7}}, "", 0, false},
        {"path B", 0, 0, 0, {front[0], front[1], front[2]}, "render3dnoclip", 7, false},
        {"path B, an edge to clip", clipx, 0, 0, {front[0], front[1], front[2]}, "render3d", 7, false},
        {"path B, camera space", clipx, 0, cameraspace, {front[0], front[1], front[2]}, "render4dnoclip", 7, false},
        {"path B from behind", 0, 0, 0, {back[0], back[1], back[2]}, "", 0, false},
        {"path B from behind, double-sided", 0, 1, 0, {back[0], back[1], back[2]}, "render3dnoclip", 7, false},
        // No rectangle test on this path: the node or object lies inside.
        {"path B right of the rectangle", 0, 0, 0, {{700, 100, 5}, {700, 200, 6}, {800, 100, 7}}, "render3dnoclip",
         7, false},
    };
    for (const row &r : rows) {
        // A fresh scene per row leaves no object or flag of the previous row behind. It lacks the
        // matrix set in SetUp, which does not matter here because the corners are already
        // projected.
        kq_scn3d_free(scene);
        scene = kq_scn3d_new();
        kq_testfacelend::calls().clear();
        ptr_teng3dview.flags = kq_eng3d_flagoutput | r.pipeline;
        kq_tobj3d *o = projected(r.c, r.doubleside);
        // No row expects -5, so a matching depth in the record proves that the pass computed it.
        o->face[0].depth = -5;
        o->flags |= inview | r.flags;
        kq_scn3d_displayobj3dface(scene, o);
        const auto &calls = kq_testfacelend::calls();
        if (*r.entry == 0) {
            EXPECT_TRUE(calls.empty()) << r.what;
        } else {
            // Stops the test on a wrong count, because the lines below index the first call.
            ASSERT_EQ(calls.size(), 1u) << r.what;
            EXPECT_EQ(calls[0].entry, r.entry) << r.what;
            EXPECT_EQ(calls[0].depth, r.depth) << r.what;
            EXPECT_EQ(calls[0].clipz, r.clipped) << r.what;
        }
        EXPECT_EQ(o->flags & (clipz | clipx), r.flags) << r.what << ": bit 15 as it was";
    }
}

TEST_F(kq_scn3dfacetest, LodFacesUnderAPixelAcrossAreDropped)
{
    struct row {
        uint32_t flags;
        corner c[3];
        bool submitted;
    };
    // A face is dropped when its extent is under one pixel along either axis: 0.5 high in the
    // first two rows, 0.9 wide in the third. Exactly 1 by 1 is kept, so the limit itself still
    // passes. Both depth paths must agree.
    const row rows[] = {
        {0, {{100, 100, 5}, {100, 100.5f, 5}, {200, 100, 5}}, false},
        {clipz, {{100, 100, 5}, {100, 100.5f, 5}, {200, 100, 5}}, false},
        {0, {{100, 100, 5}, {100.9f, 101, 5}, {100.5f, 110, 5}}, false},
        {0, {{100, 100, 5}, {100, 101, 5}, {101, 100, 5}}, true},
        {clipz, {{100, 100, 5}, {100, 101, 5}, {101, 100, 5}}, true},
    };
    for (const row &r : rows) {
        kq_testfacelend::calls().clear();
        // Double-sided, so that a drop can come only from the size. Each row adds another object
        // to the same scene, but the pass is called on that one object alone.
        kq_tobj3d *o = projected(r.c, 1);
        o->flags |= inview | kq_obj3d_flaglod | r.flags;
        kq_scn3d_displayobj3dface(scene, o);
        EXPECT_EQ(kq_testfacelend::calls().size(), r.submitted ? 1u : 0u) << r.c[1].x << " " << r.flags;
        // Without the lod bit every one of them goes.
        kq_testfacelend::calls().clear();
        o->flags &= ~kq_obj3d_flaglod;
        kq_scn3d_displayobj3dface(scene, o);
        EXPECT_EQ(kq_testfacelend::calls().size(), 1u);
    }
}

TEST_F(kq_scn3dfacetest, WhichObjectsSubmitFaces)
{
    struct row {
        const char *what;
        uint32_t flags;
        uint32_t after;
        bool faces;
    };
    constexpr uint32_t hidden = kq_obj3d_flaghidden, staticgeom = kq_obj3d_flagstaticgeom;
    constexpr uint32_t dynamicgeom = kq_obj3d_flagdynamicgeom, lit = kq_obj3d_flagdynamiclightset;
    // Being marked as drawn and submitting faces are separate results: dynamic geometry gets the
    // mark but no face call, while static geometry gets neither from this pass unless its light
    // bit is set.
    const row rows[] = {
        {"in view", inview, inview | drawn, true},
        {"out of view", 0, 0, false},
        {"hidden", inview | hidden, inview | hidden, false},
        {"static geometry only", inview | staticgeom, inview | staticgeom, false},
        {"static geometry, lit", inview | staticgeom | lit, inview | staticgeom | lit | drawn, true},
        {"dynamic geometry", inview | dynamicgeom, inview | dynamicgeom | drawn, false},
    };
    for (const row &r : rows) {
        kq_testfacelend::calls().clear();
        kq_tobj3d *o = projected(front, 0);
        o->flags |= r.flags;
        kq_scn3d_displayobj3dface(scene, o);
        // Compares the whole flag word, so a new object must start with no flags, and the pass may
        // change nothing but the drawn bit.
        EXPECT_EQ(o->flags, r.after) << r.what;
        EXPECT_EQ(kq_testfacelend::calls().size(), r.faces ? 1u : 0u) << r.what;
    }
    // A null scene or a null object must simply return.
    kq_scn3d_displayobj3dface(nullptr, obj(0));
    kq_scn3d_displayobj3dface(scene, nullptr);
}

// Through the whole display, as a level runs it.
TEST_F(kq_scn3dfacetest, StaticOnlyScenesSubmitNothingAndHiddenObjectsAreNeverDrawn)
{
    const std::vector<std::vector<corner>> faces = {{{-1, -1, 0}, {-1, 1, 0}, {1, -1, 0}}};
    // Objects 0 to 3 stand at x = -2 to 1 and z = 10, well inside the view, whose half width there
    // is 50.
    for (int i = 0; i < 4; i++)
        addobject(float(i) - 2.0f, 0, 10, faces);
    addobject(0, 0, -50, faces); // behind the camera
    for (int i = 0; i < scene->nbobj3d; i++)
        obj(i)->flags |= kq_obj3d_flagstaticgeom;
    kq_scn3d_display(scene);
    EXPECT_TRUE(kq_testfacelend::calls().empty());
    // Over the whole display, static objects in view do end up marked as drawn although no face is
    // submitted, unlike in the face pass taken alone.
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(obj(i)->flags & (inview | drawn), inview | drawn) << i;
    EXPECT_EQ(obj(4)->flags & (inview | drawn), 0u);

    // The drawn bit is set by hand first, so the checks below show that the display clears a stale
    // mark on hidden objects and on the one behind the camera, rather than just not setting it.
    for (int i = 0; i < scene->nbobj3d; i++)
        obj(i)->flags = (obj(i)->flags & ~kq_obj3d_flagstaticgeom) | kq_obj3d_flaghidden | drawn;
    kq_scn3d_display(scene);
    EXPECT_TRUE(kq_testfacelend::calls().empty());
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(obj(i)->flags & (inview | drawn), inview) << i;
    EXPECT_EQ(obj(4)->flags & (inview | drawn), 0u);

    // Shown again, the front faces come last object first.
    for (int i = 0; i < scene->nbobj3d; i++)
        kq_obj3d_unhide(obj(i));
    kq_scn3d_display(scene);
    const auto &calls = kq_testfacelend::calls();
    // Four calls, not five: the object behind the camera stays out even when it is no longer
    // hidden.
    ASSERT_EQ(calls.size(), 4u);
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(calls[k].obj3d, obj(3 - k));
        EXPECT_EQ(calls[k].entry, "render3dnoclip");
        EXPECT_EQ(calls[k].depth, 10);
    }
}

// Transformed points at the time of each submission show the interleaving.
std::vector<bool> firsttransformed;
// Has to be set before the probe is installed, since probe reads through it without a check.
const kq_tobj3d *watched;
void probe()
{
    // The test fills the points with z = -1, a depth no object in front of the camera can get, so
    // any other value means that the transform has reached the watched object.
    firsttransformed.push_back(watched->pointdst2d[0].z != -1.0f);
}

TEST_F(kq_scn3dfacetest, OneCoreSubmitsEachObjectRightAfterItsPassManyAfterAllPasses)
{
    const std::vector<std::vector<corner>> faces = {{{-1, -1, 0}, {-1, 1, 0}, {1, -1, 0}},
                                                    {{-1, -1, 0.5f}, {-1, 1, 0.5f}, {1, -1, 0.5f}}};
    // Eight objects with two faces each give 16 submissions per run, object 7 first and object 0
    // last.
    for (int i = 0; i < 8; i++)
        addobject(float(i) - 4.0f, 0, 20, faces);
    std::vector<std::vector<std::string>> runs;
    for (int cores : {1, 4}) {
        install(cores);
        // Put the marker back before each run; otherwise the second one would find the depths left
        // by the first and count object 0 as transformed from the start.
        for (int i = 0; i < scene->nbobj3d; i++)
            for (int p = 0; p < obj(i)->nbpoint; p++)
                obj(i)->pointdst2d[p] = {0, 0, -1.0f};
        kq_testfacelend::calls().clear();
        firsttransformed.clear();
        // Object 0 is submitted last, which makes it the one that shows the difference: on one
        // core its points must still be untouched while the other seven submit.
        watched = obj(0);
        kq_testfacelend::probe = probe;
        kq_scn3d_display(scene);
        kq_testfacelend::probe = nullptr;
        std::vector<std::string> r;
        // Object index, entry and face number in one string, so that a single comparison of the
        // two runs covers both choice and order.
        for (const auto &c : kq_testfacelend::calls())
            r.push_back(std::to_string(c.obj3d - scene->obj3d) + " " + c.entry + " " + std::to_string(c.face));
        runs.push_back(r);
        ASSERT_EQ(firsttransformed.size(), 16u);
        // One core: object 0 is transformed only before its own faces.
        for (size_t k = 0; k < 16; k++)
            EXPECT_EQ(firsttransformed[k], cores > 1 || k >= 14) << cores << " " << k;
        // Ends this run's threads before the next core count is installed.
        kq_thread_uninstall();
    }
    // The number of cores may change when the work is done, but never what is submitted or in
    // which order.
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[0].front(), "7 render3dnoclip 0");
    EXPECT_EQ(runs[0].back(), "0 render3dnoclip 1");
}

// An object across the right edge (x = 5 z on the screen), its faces in a
// row across it, the near plane far away: with its face octree the nodes
// beyond the edge are skipped and those wholly inside go unclipped.
TEST_F(kq_scn3dfacetest, AnObjectAcrossAnEdgeWalksItsFaceOctree)
{
    // At the fixture's far distance of 1000 this object, which stands at z = 1000, would touch the
    // far plane and get bit 15. Moving the plane to 10000 leaves the right edge as the only thing
    // to clip against.
    ptr_teng3dview.farz = 10000;
    ptr_teng3dview.farzf = 10000;
    std::vector<std::vector<corner>> faces;
    // In the world, face k starts at x = 4600 + 20 k and is 10 wide, so the row runs from 4600 to
    // 5390, and the edge at x = 5 * 1000 = 5000 cuts through it.
    for (int k = 0; k < 40; k++) {
        const float x = -400.0f + 20.0f * float(k);
        faces.push_back({{x, -5, 0}, {x, 5, 0}, {x + 10, -5, 0}});
    }
    const int i = addobject(5000, 0, 1000, faces);
    kq_tobj3d *o = obj(i);
    // The tree is built in world coordinates around the centre of the bounding sphere, so the
    // object must not move afterwards.
    kq_toctree *t = kq_octree_new(o->posx + o->sphereposx, o->posy + o->sphereposy, o->posz + o->sphereposz,
                                  o->sizex, o->sizey, o->sizez, 40.0f, kq_scn3d_insertoctreecallback, o);
    ASSERT_NE(t, nullptr);
    // The object takes over the root by value together with what hangs below it. That is why only
    // the block of the root is released further down and not the whole tree, whose nodes are now
    // reached through the object.
    o->octree = *t;
    o->octree.parentvalue = nullptr;
    o->octree.parentcallback = nullptr;
    o->octree.ref = 0;
    kq_mem_deallocdebug(t, "test", __LINE__);
    kq_obj3d_makepointer(o, scene);
    // Without real subdivision there would be no nodes to skip, and the checks below would say
    // nothing about the walk.
    ASSERT_GT(o->octree.nbnode, 4);

    auto faceset = [&](const char *entry) {
        std::vector<int> r;
        for (const auto &c : kq_testfacelend::calls())
            if (c.entry == entry)
                r.push_back(c.face);
        return r;
    };
    // Scene flag 2 (a placement of its own) forbids the walk: every face,
    // each to be clipped.
    scene->flags = kq_scn3d_flagmatrixmul;
    // Both matrices are the identity, so the extra placement moves nothing and only the way the
    // faces are visited differs from the second display.
    scene->matrix2 = scene->matrix1;
    kq_scn3d_display(scene);
    // The octree is of use only for an object cut by a screen edge; this confirms that the setup
    // gives that case and that no depth plane is involved.
    ASSERT_EQ(o->flags & (clipx | clipz | inview), clipx | inview);
    EXPECT_EQ(faceset("render3d").size(), 40u);
    EXPECT_TRUE(faceset("render3dnoclip").empty());

    scene->flags = 0;
    kq_testfacelend::calls().clear();
    kq_scn3d_display(scene);
    const std::vector<int> clipped = faceset("render3d"), unclipped = faceset("render3dnoclip");
    // Each submission went through one of the two software entries, none through the camera space
    // ones.
    EXPECT_EQ(clipped.size() + unclipped.size(), kq_testfacelend::calls().size());
    EXPECT_FALSE(unclipped.empty());
    std::vector<bool> seen(40, false);
    for (int f : clipped)
        seen[f] = true;
    for (int f : unclipped)
        seen[f] = true;
    // Faces from x 5000 on lie beyond the edge; those wholly inside nodes
    // inside go unclipped. (The builder may file a face in two leaves: it
    // is then offered twice.)
    for (int f = 0; f < 40; f++) {
        // The margins of 100 allow for nodes that reach over the edge. Faces 0 to 14 must be
        // submitted and 26 to 39 must not; 15 to 25 depend on where the node borders fall and are
        // left open.
        const float x = 4600.0f + 20.0f * float(f);
        if (x > 5100.0f) {
            EXPECT_FALSE(seen[f]) << f;
        }
        if (x + 10.0f < 4900.0f) {
            EXPECT_TRUE(seen[f]) << f;
        }
    }
    // An unclipped face must end before the edge: face 19 ends at 4990 and may go unclipped, face
    // 20 starts on the edge and may not.
    for (int f : unclipped)
        EXPECT_LT(4600.0f + 20.0f * float(f) + 10.0f, 5000.0f) << f;
    EXPECT_EQ(o->flags & clipz, 0u) << "bit 15 as before";
}

TEST_F(kq_scn3dfacetest, TheNodeTestSetsBit15AndTheClipMaskFromTheBox)
{
    kq_tobj3d *o = projected(front, 0);
    kq_tscn3ddisplaycb cb;
    kq_scn3d_setdisplaycb(&cb, scene, o);
    struct row {
        float x, y, z, size;
        int answer;
        uint32_t clip, bit15;
    };
    // The answer is 1 for a box inside, 0 for one across a border and -1 for one outside. At z =
    // 100 the right edge is at x = 500, so the fourth box is centred on it. The last box spans 993
    // to 1003: crossing the far distance sets bit 15 but still counts as inside, with no edge to
    // clip.
    const row rows[] = {
        {0, 0, 100, 5, 1, 0, 0},                       // wholly inside
        {0, 0, -100, 5, -1, 0x6000, 0},                // behind: nothing changes
        {2000, 0, 100, 5, -1, 0x6000, 0},              // beside the view
        {500, 0, 100, 5, 0, clipx, 0},                 // across the right edge
        {0, 0, 3, 5, 0, clipx | kq_obj3d_flagclipy, clipz}, // across the near plane and the borders
        {0, 0, 998, 5, 1, 0, clipz},                   // across the far distance only
    };
    for (const row &r : rows) {
        // The starting mask is a marker: a rejected box must leave it as it is, while an accepted
        // one overwrites it, with 0 if nothing needs clipping.
        cb.clip = 0x6000;
        o->flags &= ~clipz;
        // The last size is the radius of the sphere around the box: for a cube with half side s it
        // is s times the square root of 3, about 8.66 for 5.
        EXPECT_EQ(kq_scn3d_displaycbk(r.x, r.y, r.z, r.size, r.size, r.size, r.size * 1.7320508f, nullptr, &cb),
                  r.answer)
            << r.x << " " << r.z;
        EXPECT_EQ(cb.clip, r.clip) << r.x << " " << r.z;
        EXPECT_EQ(o->flags & clipz, r.bit15) << r.x << " " << r.z;
    }
    // An item that is no face of the object is passed over.
    int other = 0;
    EXPECT_EQ(kq_scn3d_displaycbk(0, 0, 0, 1, 1, 1, 1, &other, &cb), 0);
    // Without a context the answer is the same as for a box outside the view.
    EXPECT_EQ(kq_scn3d_displaycbk(0, 0, 0, 1, 1, 1, 1, nullptr, nullptr), -1);
    EXPECT_TRUE(kq_testfacelend::calls().empty());
}

// The transformed display: faces of culled objects are still tested, the
// software no-clip entry never used, bit 15 comes back as it was.
TEST_F(kq_scn3dfacetest, DisplayTransformNeverUsesTheNoClipSoftwareEntry)
{
    // The same triangle in both windings, so an object well inside the view submits face 0 and
    // drops face 1 as seen from behind.
    const std::vector<std::vector<corner>> faces = {{{-1, -1, 0}, {-1, 1, 0}, {1, -1, 0}},
                                                    {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}}};
    addobject(0, 0, 10, faces);
    addobject(2, 0, 10, faces);
    // Its corners lie at z = 0.1 and 1.1. Across the near plane the facing is not used to drop a
    // face, so both windings are expected.
    addobject(0, 0, 0.5f, {{{-1, -1, -0.4f}, {-1, 1, 0.6f}, {1, -1, 0.6f}}, {{-1, -1, -0.4f}, {1, -1, 0.6f}, {-1, 1, 0.6f}}}); // across the near plane
    addobject(0, 0, 50, faces); // culled by its far limit, in the view
    obj(3)->zlimitmax = 20;
    obj(1)->flags |= kq_obj3d_flaghidden;
    scene->count = 42;
    // The transform must come first: it fills in the projected points and view flags that the
    // transformed display reads. The limit and the hidden bit are set before it so that it takes
    // them into account.
    kq_scn3d_transform2d(scene);
    ASSERT_EQ(obj(3)->flags & inview, 0u);
    struct row {
        uint32_t pipeline;
        strings o0, o2, o3;
    };
    // Object 3 is out of view by its limit of 20 yet submits like object 0. In camera space the
    // no-clip entry is allowed, but object 2 still needs the clipping one.
    const row rows[] = {
        {0, {"render3d 0"}, {"render3d 0", "render3d 1"}, {"render3d 0"}},
        {cameraspace, {"render4dnoclip 0"}, {"render4d 0", "render4d 1"}, {"render4dnoclip 0"}},
    };
    for (const row &r : rows) {
        kq_testfacelend::calls().clear();
        ptr_teng3dview.flags = kq_eng3d_flagoutput | r.pipeline;
        const uint32_t bit15 = obj(2)->flags & clipz;
        kq_scn3d_displaytransform(scene);
        EXPECT_EQ(kq_testfacelend::of(obj(0)), r.o0);
        EXPECT_TRUE(kq_testfacelend::of(obj(1)).empty());
        EXPECT_EQ(kq_testfacelend::of(obj(2)), r.o2);
        EXPECT_EQ(kq_testfacelend::of(obj(3)), r.o3);
        EXPECT_EQ(kq_testfacelend::calls().front().obj3d, obj(3)) << "last object first";
        EXPECT_EQ(obj(2)->flags & clipz, bit15);
        // The display copies the scene's count into its display clock, which the block below uses
        // to tell a skipped display from one that ran.
        EXPECT_EQ(scene->displaycount, 42u);
    }
    // Without 3D output nothing, not even the display clock.
    kq_testfacelend::calls().clear();
    ptr_teng3dview.flags = 0;
    scene->count = 43;
    kq_scn3d_displaytransform(scene);
    EXPECT_TRUE(kq_testfacelend::calls().empty());
    EXPECT_EQ(scene->displaycount, 42u);
    kq_scn3d_displaytransform(nullptr);
    kq_scn3d_displaytransformobj3d(scene, nullptr);
}

// Objects in front of and behind the camera carry the same dynamic bit, so only the view test can
// account for the difference in their drawn marks.
TEST_F(kq_scn3dfacetest, DisplayTransformMarksDynamicGeometryInViewOnly)
{
    const std::vector<std::vector<corner>> faces = {{{-1, -1, 0}, {-1, 1, 0}, {1, -1, 0}}};
    addobject(0, 0, 10, faces);
    addobject(0, 0, -10, faces);
    kq_scn3d_transform2d(scene);
    for (int i = 0; i < 2; i++)
        obj(i)->flags |= kq_obj3d_flagdynamicgeom;
    kq_scn3d_displaytransform(scene);
    EXPECT_TRUE(kq_testfacelend::calls().empty());
    EXPECT_NE(obj(0)->flags & drawn, 0u);
    EXPECT_EQ(obj(1)->flags & drawn, 0u);
}

// A pipeline whose face entries are not lent yet: the pass goes through
// and submits nothing.
TEST_F(kq_scn3dfacetest, NullEntriesSubmitNothing)
{
    // A copy with just the four face entries emptied, so the rest of the pipeline works as before.
    // It is a local, so the saved table must be put back before the test returns, and no check
    // that could end the test early stands in between.
    kq_tobj3dpipelinelend partial = *kq_obj3d_getpipelinelend();
    partial.render3d = partial.render3dnoclip = partial.render4d = partial.render4dnoclip = nullptr;
    const kq_tobj3dpipelinelend *saved = kq_obj3d_getpipelinelend();
    kq_obj3d_setpipelinelend(&partial);
    addobject(0, 0, 10, {{{-1, -1, 0}, {-1, 1, 0}, {1, -1, 0}}});
    addobject(0, 0, 0.5f, {{{-1, -1, 0}, {-1, 1, 0}, {1, -1, 0}}});
    kq_scn3d_display(scene);
    kq_scn3d_displaytransform(scene);
    // The first two displays go through the render3d entries; this repeats the display for the
    // render4d pair.
    ptr_teng3dview.flags |= cameraspace;
    kq_scn3d_display(scene);
    kq_obj3d_setpipelinelend(saved);
    EXPECT_TRUE(kq_testfacelend::calls().empty());
    // Shows that the display did run and found the object in view, so the empty call list is not
    // the result of an early return.
    EXPECT_NE(obj(0)->flags & inview, 0u);
}

} // namespace
