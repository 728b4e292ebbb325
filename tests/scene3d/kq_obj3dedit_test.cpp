/*
 * Tests the edits that add, delete, sort and split the points, corners and faces of a 3D object.
 * Faces own consecutive runs in one shared corner array, and each corner names a point, so most
 * edits must renumber or shift something beyond the item they touch. A test builds a small object
 * through the fixture, arms the octree watch just before the edit, then checks the object's
 * invariants, its array contents and how often the octree was released. Deletes, sorting and
 * splitting are expected to release it once, while appended points or faces and refused calls
 * leave it alone.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "kq_array.h"
#include "kq_mem.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_testscn3d.h"
#include "kq_stream.h"

namespace {

using kq_obj3dedittest = kq_testobj3d;

TEST_F(kq_obj3dedittest, DeletePointTakesItsFacesNormalAndMorphCells)
{
    points(4);
    faces({{0, 1, 2}, {2, 3, 0}});
    kq_array_createdebug(&o->nbnormal, kq_testscn3d_cells(&o->normalsrc), sizeof(kq_tvector3), 4, "test", __LINE__);
    // The frames lie one after another, so point p of frame m is cell m * 4 + p. Deleting point 1
    // has to drop cells 1 and 5 of the eight, and the cell values equal their old index so the
    // survivors can be told apart.
    o->nbmorph = 2;
    kq_array_createdebug(&o->nbmorphpoint, kq_testscn3d_cells(&o->morphpoint), sizeof(kq_tvector3), 8, "test", __LINE__);
    kq_array_createdebug(&o->nbmorphnormal, kq_testscn3d_cells(&o->morphnormal), sizeof(kq_tvector3), 8, "test", __LINE__);
    for (int i = 0; i < 8; i++) {
        o->morphpoint[i] = {float(i), 0, 0};
        o->morphnormal[i] = {0, float(i), 0};
        if (i < 4)
            o->normalsrc[i] = {0, 0, float(i)};
    }
    watchoctree();
    kq_obj3d_deletepoint(o, 1);
    ASSERT_TRUE(kq_testobj3d_invariants(o));
    EXPECT_EQ(kq_testobj3d_octreereleased, 1);
    // Face 0 used point 1 and goes with it. The other face had corners 2, 3, 0; points above the
    // deleted one move down by one, which gives 1, 2, 0, and its run now starts at corner 0.
    ASSERT_EQ(o->nbface, 1);
    EXPECT_EQ(kq_testobj3d_cornerpoints(o, 0), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(o->face[0].firstpointface, 0);
    ASSERT_EQ(o->nbpoint, 3);
    EXPECT_EQ(o->pointsrc3d[1].x, 2.0f);
    EXPECT_EQ(o->normalsrc[1].z, 2.0f);
    const float morph[6] = {0, 2, 3, 4, 6, 7}; // cell 1 of each frame gone
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(o->morphpoint[i].x, morph[i]) << i;
        EXPECT_EQ(o->morphnormal[i].y, morph[i]) << i;
    }
}

// The three faces that use point 0 stand next to each other, so a loop that steps past the face
// moving into a freed index would leave one behind. The quad that survives has 1, 2, 3, 4
// renumbered to 0, 1, 2, 3.
TEST_F(kq_obj3dedittest, DeletePointUsedByEveryFaceLeavesNone)
{
    points(5);
    faces({{0, 1, 2}, {2, 0, 3}, {4, 3, 0}, {1, 2, 3, 4}});
    kq_obj3d_deletepoint(o, 0);
    ASSERT_TRUE(kq_testobj3d_invariants(o));
    ASSERT_EQ(o->nbface, 1);
    EXPECT_EQ(kq_testobj3d_cornerpoints(o, 0), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(o->nbpointface, 4);
}

TEST_F(kq_obj3dedittest, RefusedEditsChangeNothingAndKeepTheOctree)
{
    points(4);
    faces({{0, 1, 2}, {0, 1, 2, 3}});
    watchoctree();
    // A byte copy taken before the calls, so that a change to any field of either face record
    // shows up in the final comparison.
    std::vector<uint8_t> before(reinterpret_cast<uint8_t *>(o->face),
                                reinterpret_cast<uint8_t *>(o->face + o->nbface));
    // The indexes sit just outside the valid ranges: points 0 to 3, faces 0 to 1, corners 0 to 2
    // of the triangle. An index equal to the count must be refused just as a negative one is.
    kq_obj3d_deletepoint(o, -1);
    kq_obj3d_deletepoint(o, 4);
    kq_obj3d_deleteface(o, -1);
    kq_obj3d_deleteface(o, 2);
    kq_obj3d_deletefacepoint(o, 0, 3);
    kq_obj3d_deletefacepoint(o, 0, -1);
    kq_obj3d_deletefacepoint(o, 2, 0);
    kq_obj3d_insertface(o, 0, 1, 4);
    kq_obj3d_insertface(o, -1, 1, 2);
    kq_obj3d_facetesselate(scene, o, 1, 0);  // a quad
    kq_obj3d_facetesselate(scene, o, 0, 3);  // no such edge
    kq_obj3d_facetesselate(scene, o, 0, -1);
    kq_obj3d_facetesselate(scene, o, 2, 0);
    kq_tscn3d other{};
    kq_obj3d_facetesselate(&other, o, 0, 0); // not one of that scene's objects
    kq_obj3d_facetesselate(nullptr, o, 0, 0);
    // With no object or no scene the call must simply return; reaching the checks below is part of
    // what is tested.
    kq_obj3d_deletepoint(nullptr, 0);
    kq_obj3d_insertpoint(nullptr, 1, 2, 3);
    kq_obj3d_insertface(nullptr, 0, 1, 2);
    kq_obj3d_deleteface(nullptr, 0);
    kq_obj3d_deletefacepoint(nullptr, 0, 0);
    kq_obj3d_sortface(nullptr);
    kq_obj3d_facetesselate(scene, nullptr, 0, 0);
    EXPECT_EQ(kq_testobj3d_octreereleased, 0);
    EXPECT_EQ(o->nbpoint, 4);
    EXPECT_EQ(o->nbpointface, 7);
    ASSERT_EQ(o->nbface, 2);
    EXPECT_EQ(std::memcmp(before.data(), o->face, before.size()), 0);
}

TEST_F(kq_obj3dedittest, DeleteFaceMovesTheLaterFirstCorners)
{
    // Each row gives the corner counts of the faces, the face to delete, the first corners
    // expected afterwards and the corners left. For 3, 5, 4 without face 1, the last face slides
    // from corner 8 to corner 3, and 12 - 5 = 7 corners remain.
    struct {
        std::initializer_list<int> counts;
        int face;
        std::vector<int> firsts;
        int corners;
    } const cases[] = {
        {{3, 4}, 0, {0}, 4},
        {{3, 4}, 1, {0}, 3},
        {{3, 5, 4}, 1, {0, 3}, 7},
        {{4}, 0, {}, 0},
    };
    for (const auto &c : cases) {
        // Rebuilds the object for each row. Tearing down first pairs with the set-up already done
        // by the framework, and the last set-up is left for the framework's own teardown.
        TearDown();
        SetUp();
        ownfaces(c.counts);
        watchoctree();
        const int lastpoint = o->pointface[o->nbpointface - 1].point;
        kq_obj3d_deleteface(o, c.face);
        ASSERT_TRUE(kq_testobj3d_invariants(o)) << c.face;
        EXPECT_EQ(kq_testobj3d_octreereleased, 1);
        ASSERT_EQ(o->nbface, int(c.firsts.size()));
        for (size_t f = 0; f < c.firsts.size(); f++)
            EXPECT_EQ(o->face[f].firstpointface, c.firsts[f]) << c.face << " " << f;
        EXPECT_EQ(o->nbpointface, c.corners);
        // When a face followed the deleted one, its tail must still end the array, which shows
        // that the corners were moved and not just cut off. The condition also keeps the emptied
        // array of the last row from being indexed at -1.
        if (c.face + 1 < int(c.counts.size())) {
            EXPECT_EQ(o->pointface[o->nbpointface - 1].point, lastpoint);
        }
    }
}

TEST_F(kq_obj3dedittest, DeleteFaceOfADamagedRecordStaysInsideTheCorners)
{
    ownfaces({3, 3});
    // Face 1 starts at corner 3 of 6, so its claimed 200 corners have to be clipped to the 3 that
    // exist. The count then falls to 3 and face 0 stays whole.
    o->face[1].nbpoint = 200; // runs past the corner array
    kq_obj3d_deleteface(o, 1);
    ASSERT_EQ(o->nbface, 1);
    EXPECT_EQ(o->nbpointface, 3);
    EXPECT_EQ(kq_testobj3d_cornerpoints(o, 0), (std::vector<int>{0, 1, 2}));
    // Now the start itself lies outside the 3 remaining corners. Deleting a corner of such a face
    // must leave the corner count alone, and the face record can still be removed.
    o->face[0].firstpointface = 50;
    o->face[0].nbpoint = 3;
    kq_obj3d_deletefacepoint(o, 0, 1);
    EXPECT_EQ(o->nbpointface, 3);
    kq_obj3d_deletepoint(o, 0); // reads no corner of the stray face
    kq_obj3d_deleteface(o, 0);
    EXPECT_EQ(o->nbface, 0);
}

TEST_F(kq_obj3dedittest, DeleteCornerShortensTheFace)
{
    ownfaces({4, 3});
    watchoctree();
    // Corner 1 is taken out of the shared array, so the run of face 1 starts at 3 instead of 4
    // while its corners still name points 4, 5, 6.
    kq_obj3d_deletefacepoint(o, 0, 1);
    ASSERT_TRUE(kq_testobj3d_invariants(o));
    EXPECT_EQ(kq_testobj3d_octreereleased, 1);
    EXPECT_EQ(kq_testobj3d_cornerpoints(o, 0), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(o->face[1].firstpointface, 3);
    EXPECT_EQ(kq_testobj3d_cornerpoints(o, 1), (std::vector<int>{4, 5, 6}));
    // Down to fewer than three corners: welding's business, not a refusal.
    kq_obj3d_deletefacepoint(o, 1, 2);
    // Corner indexes count within the already shortened face: 4, 5, 6 first loses its last corner,
    // then its first, leaving 5. The total is 7 - 3 = 4 corners.
    kq_obj3d_deletefacepoint(o, 1, 0);
    EXPECT_EQ(kq_testobj3d_cornerpoints(o, 1), (std::vector<int>{5}));
    EXPECT_EQ(o->nbpointface, 4);
}

TEST_F(kq_obj3dedittest, InsertFaceAppendsADefaultTriangle)
{
    points(3);
    faces({{0, 1, 2}});
    watchoctree();
    // The points are given out of order to show that the corners are stored in argument order.
    kq_obj3d_insertface(o, 2, 0, 1);
    ASSERT_TRUE(kq_testobj3d_invariants(o));
    EXPECT_EQ(kq_testobj3d_octreereleased, 0) << "the appends leave the octree";
    ASSERT_EQ(o->nbface, 2);
    const kq_tobj3dface &f = o->face[1];
    EXPECT_EQ(f.flags, 0u);
    EXPECT_EQ(f.nbpoint, 3);
    EXPECT_EQ(f.nbchannel, 1);
    EXPECT_EQ(f.effectchannel, 3);
    EXPECT_EQ(f.smoothinggroup, 1);
    EXPECT_EQ(f.depth, 0);
    EXPECT_EQ(f.firstpointface, 3);
    // Although the new face uses one channel, the defaults are written to all the channels of the
    // record.
    for (int i = 0; i < kq_obj3d_nbchannel; i++) {
        EXPECT_EQ(f.render[i], 2);
        EXPECT_EQ(f.material[i], 0);
        for (int j = 0; j < 4; j++)
            EXPECT_EQ(f.color[i][j], 255);
    }
    EXPECT_EQ(kq_testobj3d_cornerpoints(o, 1), (std::vector<int>{2, 0, 1}));
    // Compares whole corner records against a zeroed one. Copying the point across first leaves it
    // out of the comparison, so colours and texture coordinates must be zero.
    kq_tobj3dpointface zero{};
    for (int k = 3; k < 6; k++) {
        zero.point = o->pointface[k].point;
        EXPECT_EQ(std::memcmp(&o->pointface[k], &zero, sizeof zero), 0) << k;
    }
    kq_obj3d_insertface(o, 0, 1, 3); // 3 is the point count
    EXPECT_EQ(o->nbface, 2);
    EXPECT_EQ(o->nbpointface, 6);
}

TEST_F(kq_obj3dedittest, InsertPointKeepsNormalsAndMorphFramesInStep)
{
    points(2);
    kq_obj3d_insertpoint(o, 7, 8, 9);
    ASSERT_EQ(o->nbpoint, 3);
    EXPECT_EQ(o->pointsrc3d[2].y, 8.0f);
    // An object without normals must not gain any from the insertion.
    EXPECT_EQ(o->nbnormal, 0);
    // With normals and two morph frames each frame gets the new point.
    kq_array_createdebug(&o->nbnormal, kq_testscn3d_cells(&o->normalsrc), sizeof(kq_tvector3), 3, "test", __LINE__);
    o->nbmorph = 2;
    kq_array_createdebug(&o->nbmorphpoint, kq_testscn3d_cells(&o->morphpoint), sizeof(kq_tvector3), 6, "test", __LINE__);
    kq_array_createdebug(&o->nbmorphnormal, kq_testscn3d_cells(&o->morphnormal), sizeof(kq_tvector3), 6, "test", __LINE__);
    for (int i = 0; i < 6; i++)
        o->morphpoint[i] = o->morphnormal[i] = {float(i), 0, 0};
    watchoctree();
    // The new point goes to the end of each frame, not to the end of the array, so frame 1 now
    // starts at cell 4 instead of 3.
    kq_obj3d_insertpoint(o, 5, 6, 7);
    ASSERT_TRUE(kq_testobj3d_invariants(o));
    EXPECT_EQ(kq_testobj3d_octreereleased, 0);
    EXPECT_EQ(o->normalsrc[3].x, 0.0f);
    // Cells 3 and 7 are the inserted ones and carry the new x of 5 in both frames; the 5 in cell 6
    // is the old last point of frame 1. The new normals are zero.
    const float x[8] = {0, 1, 2, 5, 3, 4, 5, 5};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(o->morphpoint[i].x, x[i]) << i;
    EXPECT_EQ(o->morphnormal[3].x, 0.0f);
    EXPECT_EQ(o->morphnormal[4].x, 3.0f);
    EXPECT_EQ(o->morphnormal[7].x, 0.0f);
    // and deleting it gives back the arrays as they were.
    kq_obj3d_deletepoint(o, 3);
    ASSERT_TRUE(kq_testobj3d_invariants(o));
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(o->morphpoint[i].x, float(i)) << i;
}

TEST_F(kq_obj3dedittest, SortIsStableByMaterialThenShader)
{
    ownfaces({3, 3, 3, 3, 4});
    // As material and shader pairs the faces are (2,0), (1,5), (2,0), (1,5), (1,3). Face 4 comes
    // first, then 1 and 3, then 0 and 2, with equal pairs in their old order.
    const int material[] = {2, 1, 2, 1, 1};
    const int shader[] = {0, 5, 0, 5, 3};
    for (int f = 0; f < 5; f++) {
        o->face[f].material[0] = material[f];
        o->face[f].render[0] = static_cast<uint8_t>(shader[f]);
        o->face[f].smoothinggroup = static_cast<uint16_t>(f); // the original index
    }
    watchoctree();
    kq_obj3d_sortface(o);
    ASSERT_TRUE(kq_testobj3d_invariants(o));
    EXPECT_EQ(kq_testobj3d_octreereleased, 1);
    const int order[] = {4, 1, 3, 0, 2};
    // Just the face records move. Each keeps its own first corner, so the runs are no longer in
    // ascending order along the face array.
    const int first[] = {12, 3, 9, 0, 6};
    for (int f = 0; f < 5; f++) {
        EXPECT_EQ(o->face[f].smoothinggroup, order[f]) << f;
        EXPECT_EQ(o->face[f].firstpointface, first[f]) << "corners stay in place";
    }
    EXPECT_EQ(kq_testobj3d_cornerpoints(o, 0), (std::vector<int>{12, 13, 14, 15}));
}

// Ten triangles; face 5 has two channels and coloured corners.
class kq_obj3dtesselatetest : public kq_obj3dedittest {
protected:
    // Face 5 owns corners and points 15 to 17. The smoothing groups 10 to 19 serve as tags that
    // show which face ended up where.
    void SetUp() override
    {
        kq_obj3dedittest::SetUp();
        ownfaces({3, 3, 3, 3, 3, 3, 3, 3, 3, 3});
        // The expected places below do not contain this offset, so new points must be stored in
        // the object's own coordinates.
        o->posx = 100.0f;
        for (int f = 0; f < 10; f++)
            o->face[f].smoothinggroup = static_cast<uint16_t>(f + 10);
        kq_tobj3dface &f = o->face[5];
        f.nbchannel = 2;
        f.effectchannel = 1;
        f.flags = kq_obj3d_faceflagdoubleside | kq_obj3d_faceflagblend;
        f.material[0] = 4;
        f.material[1] = 7;
        f.render[0] = 3;
        f.render[1] = 9;
        f.color[1][2] = 66;
        const uint8_t colors[3][4] = {{255, 10, 20, 30}, {255, 255, 0, 0}, {255, 0, 0, 255}};
        for (int k = 0; k < 3; k++) {
            kq_tobj3dpointface &c = o->pointface[15 + k];
            std::memcpy(c.color, colors[k], 4);
            c.u[0] = float(k);
            c.v[0] = float(10 * k);
            c.u[1] = float(-k);
            c.v[1] = 3.0f;
        }
    }
    // Place, colour and channel-1 u of corner k of face f.
    void expectcorner(int f, int k, float x, float y, float z, std::vector<int> color, float u1)
    {
        const kq_tobj3dpointface &c = o->pointface[o->face[f].firstpointface + k];
        const kq_tvector3 &p = o->pointsrc3d[c.point];
        EXPECT_EQ(p.x, x) << f << " " << k;
        EXPECT_EQ(p.y, y) << f << " " << k;
        EXPECT_EQ(p.z, z) << f << " " << k;
        EXPECT_EQ(std::vector<int>(c.color, c.color + 4), color) << f << " " << k;
        EXPECT_EQ(c.u[1], u1) << f << " " << k;
    }
};

TEST_F(kq_obj3dtesselatetest, SplitOfEdgeOneTakesTheIndexAndGoesLast)
{
    watchoctree();
    kq_obj3d_facetesselate(scene, o, 5, 1);
    ASSERT_TRUE(kq_testobj3d_invariants(o));
    EXPECT_EQ(kq_testobj3d_octreereleased, 1);
    ASSERT_EQ(o->nbface, 11);
    // Edge 1 runs from c1 to c2. The midpoint averages place, colour and texture coordinates: x is
    // (16 + 17) / 2 = 16.5, and a colour byte (255 + 0) / 2 is cut to 127.
    const std::vector<int> c0{255, 10, 20, 30}, c1{255, 255, 0, 0}, c2{255, 0, 0, 255}, m{255, 127, 0, 127};
    expectcorner(5, 0, 15, 30, 45, c0, 0);
    expectcorner(5, 1, 16, 32, 48, c1, -1);
    expectcorner(5, 2, 16.5f, 33, 49.5f, m, -1.5f);
    expectcorner(10, 0, 16.5f, 33, 49.5f, m, -1.5f);
    expectcorner(10, 1, 17, 34, 51, c2, -2);
    expectcorner(10, 2, 15, 30, 45, c0, 0);
    for (int f : {5, 10}) {
        const kq_tobj3dface &face = o->face[f];
        EXPECT_EQ(face.nbchannel, 2);
        EXPECT_EQ(face.effectchannel, 1);
        EXPECT_EQ(face.smoothinggroup, 15);
        EXPECT_EQ(face.flags & kq_obj3d_faceflagdoubleside, kq_obj3d_faceflagdoubleside);
        EXPECT_EQ(face.material[0], 4);
        EXPECT_EQ(face.material[1], 7);
        EXPECT_EQ(face.render[1], 9);
        EXPECT_EQ(face.color[1][2], 66);
    }
    const kq_tobj3dpointface &mid = o->pointface[o->face[5].firstpointface + 2];
    EXPECT_EQ(mid.v[0], 15.0f);
    EXPECT_EQ(mid.u[0], 1.5f);
    // The other faces keep their order; the split face's own points stay.
    for (int f = 0; f < 10; f++)
        if (f != 5) {
            EXPECT_EQ(o->face[f].smoothinggroup, f + 10) << f;
        }
    EXPECT_EQ(kq_testobj3d_cornerpoints(o, 6), (std::vector<int>{18, 19, 20}));
    // Each half brings three points of its own, 30 + 6 = 36, and the old three are not removed.
    // The corners of the split face are replaced: 30 - 3 + 6 = 33.
    EXPECT_EQ(o->nbpoint, 36);
    EXPECT_EQ(o->nbpointface, 33);
}

TEST_F(kq_obj3dtesselatetest, EachEdgeType)
{
    // Corners told apart by their red: 10, 255, 0 for c0, c1, c2, any
    // other for m (the places lie on one line).
    struct {
        int type;
        int first[3], second[3];
    } const cases[] = {
        {0, {0, 3, 2}, {3, 1, 2}},
        {1, {0, 1, 3}, {3, 2, 0}},
        {2, {1, 2, 3}, {3, 0, 1}},
    };
    for (const auto &c : cases) {
        TearDown();
        SetUp();
        kq_obj3d_facetesselate(scene, o, 5, c.type);
        ASSERT_TRUE(kq_testobj3d_invariants(o));
        ASSERT_EQ(o->nbface, 11);
        // The midpoint reds are 132, 127 and 5 for edges 0, 1 and 2, none of which equals a
        // corner's red, so the fallback 3 is unambiguous.
        auto which = [&](int f, int k) {
            const int red = o->pointface[o->face[f].firstpointface + k].color[1];
            return red == 10 ? 0 : red == 255 ? 1 : red == 0 ? 2 : 3;
        };
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(which(5, k), c.first[k]) << c.type << " " << k;
            EXPECT_EQ(which(10, k), c.second[k]) << c.type << " " << k;
        }
    }
}

TEST_F(kq_obj3dtesselatetest, CornerOffThePointsChangesNothing)
{
    watchoctree();
    // One past the last point. The split has to notice this before it appends or deletes anything,
    // since the counts must stay at 10 faces and 30 points and the octree must survive.
    o->pointface[16].point = o->nbpoint;
    kq_obj3d_facetesselate(scene, o, 5, 0);
    EXPECT_EQ(o->nbface, 10);
    EXPECT_EQ(o->nbpoint, 30);
    EXPECT_EQ(kq_testobj3d_octreereleased, 0);
    o->pointface[16].point = 16;
    // Channel counts past the record's four are read as four.
    o->face[5].nbchannel = 9;
    kq_obj3d_facetesselate(scene, o, 5, 0);
    ASSERT_EQ(o->nbface, 11);
    EXPECT_EQ(o->face[5].nbchannel, 4);
}

TEST_F(kq_obj3dtesselatetest, ShaderPastTheTableComesBackAsTwelve)
{
    o->face[5].render[0] = 200;
    kq_obj3d_facetesselate(scene, o, 5, 0);
    ASSERT_EQ(o->nbface, 11);
    // Both halves must carry the replaced value, not just the one that takes the old index. A
    // shader of 9 in the edge 1 test comes through unchanged.
    EXPECT_EQ(o->face[5].render[0], 12);
    EXPECT_EQ(o->face[10].render[0], 12);
}

} // namespace
