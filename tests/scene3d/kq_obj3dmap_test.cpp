/*
 * Drives the operations that write texture coordinates, channel counts and material indices into
 * the corners and faces of a 3D object, and checks the results cell by cell. A typical test builds
 * points, then faces, then normals in the fixture's object, fills the channels with a marker, runs
 * one operation and compares. That order matters: normals are sized from the point count, and the
 * marker can only go into corners that exist. Static generators take a channel argument, while the
 * per-frame effects take the scene and pick the channel from the face. Inputs are mostly short
 * binary fractions, so the results can be compared for exact equality. The last tests run one
 * table of operations over null, empty, NaN and damaged objects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "kq_array.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_testscn3d.h"

namespace {

// No expected coordinate in these tests equals -7, so a channel that still holds it was not
// written.
constexpr float unset = -7.0f; // what the tests put in channels before a mapping
const float nan = std::numeric_limits<float>::quiet_NaN();

// Adds normals, clearing and corner access to the base fixture, whose object o and scene are used
// throughout. Tests that loop over rows reuse one object, so whatever a row changes has to be
// reset or overwritten before the next.
class kq_obj3dmaptest : public kq_testobj3d {
protected:
    // Every channel of every corner to (unset, unset).
    void clearcoords()
    {
        // Covers the corners present now: a later call that creates corners leaves them without
        // the marker, so this comes after the faces.
        for (int k = 0; k < o->nbpointface; k++)
            for (int c = 0; c < kq_obj3d_nbchannel; c++)
                o->pointface[k].u[c] = o->pointface[k].v[c] = unset;
    }
    // Source normals, one per point, and the camera normals sized for them.
    void normals(std::initializer_list<kq_tvector3> src, std::initializer_list<kq_tvector3> dst)
    {
        // Takes its size from nbpoint, so the points must exist first. Only the source normals are
        // allocated here; the camera normals have no cells until the pointers are made again.
        kq_array_createdebug(&o->nbnormal, kq_testscn3d_cells(&o->normalsrc), sizeof(kq_tvector3), o->nbpoint, "test",
                             __LINE__);
        // Must run before the loops below: normaldst is null until this call has seen a nonzero
        // nbnormal.
        kq_obj3d_makepointer(o, scene);
        int i = 0;
        for (const kq_tvector3 &n : src)
            o->normalsrc[i++] = n;
        // The lists may be shorter than the point count, even empty, and the remaining normals are
        // then not set here. A longer list would write past the arrays, since nothing checks the
        // index.
        i = 0;
        for (const kq_tvector3 &n : dst)
            o->normaldst[i++] = n;
    }
    // All points share one normal.
    void samenormals(kq_tvector3 src, kq_tvector3 dst)
    {
        // Same order as in normals(): allocate by point count, remake the pointers, then fill both
        // arrays.
        kq_array_createdebug(&o->nbnormal, kq_testscn3d_cells(&o->normalsrc), sizeof(kq_tvector3), o->nbpoint, "test",
                             __LINE__);
        kq_obj3d_makepointer(o, scene);
        for (int i = 0; i < o->nbpoint; i++) {
            o->normalsrc[i] = src;
            o->normaldst[i] = dst;
        }
    }
    // Back to an object without points, faces or normals.
    void empty()
    {
        // Loops call this before their first row too, so the arrays may have no cells yet.
        // Remaking the pointers at the end keeps the derived ones, such as normaldst, from
        // pointing at cells that are gone.
        kq_array_freedebug(&o->nbnormal, kq_testscn3d_cells(&o->normalsrc), "test", __LINE__);
        kq_array_freedebug(&o->nbface, kq_testscn3d_cells(&o->face), "test", __LINE__);
        kq_array_freedebug(&o->nbpointface, kq_testscn3d_cells(&o->pointface), "test", __LINE__);
        kq_array_freedebug(&o->nbpoint, kq_testscn3d_cells(&o->pointsrc3d), "test", __LINE__);
        kq_obj3d_makepointer(o, scene);
    }
    // Turns a corner number within a face into an index into the object's shared corner array.
    // Neither number is checked. In an object with faces of 3 and 4 corners, corner(1, 0) is
    // pointface[3].
    kq_tobj3dpointface &corner(int face, int k)
    {
        return o->pointface[o->face[face].firstpointface + k];
    }
    // With this matrix a world normal equals the source normal. Elsewhere the nine cells are
    // filled row by row, so x' comes from the first three.
    void identity()
    {
        o->absmatrix = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    }
};

// Places of three corners and the coordinates expected for them. Every row lies in a plane of
// constant y, so u comes from x and v from z. The tile's origin sits half a unit in: x 257.5 gives
// 257.5 - 0.5 = 257, whose low byte is 1, and with the face's centre below it the nudge of one
// texel makes 256.
struct uvcase {
    const char *name;
    kq_tvector3 p[3];
    float u[3], v[3];
};

// One world unit is one texel, anchored on the first corner's 256-texel
// tile; coordinates within 5 past a boundary move back towards the face.
const uvcase facemapcases[] = {
    {"low byte 1, centre below: 257 back to 256",
     {{0, 0, 0}, {257.5f, 0, 0}, {257.5f, 0, 10}},
     {-0.5f, 256.0f, 256.0f},
     {-0.5f, -0.5f, 9.5f}},
    {"low byte 254, centre above: on to 255",
     {{0, 0, 0}, {254.5f, 0, 0}, {600, 0, 10}},
     {-0.5f, 255.0f, 599.5f},
     {-0.5f, -0.5f, 9.5f}},
    {"low byte 254, centre below: kept",
     {{0, 0, 0}, {254.5f, 0, 0}, {100, 0, 10}},
     {-0.5f, 254.0f, 99.5f},
     {-0.5f, -0.5f, 9.5f}},
    {"low byte 4, centre below: back",
     {{0, 0, 0}, {260.5f, 0, 0}, {260.5f, 0, 10}},
     {-0.5f, 259.0f, 259.0f},
     {-0.5f, -0.5f, 9.5f}},
    {"low byte 5: kept",
     {{0, 0, 0}, {261.5f, 0, 0}, {261.5f, 0, 10}},
     {-0.5f, 261.0f, 261.0f},
     {-0.5f, -0.5f, 9.5f}},
    {"low byte 251, centre above: on",
     {{0, 0, 0}, {251.5f, 0, 0}, {600, 0, 10}},
     {-0.5f, 252.0f, 599.5f},
     {-0.5f, -0.5f, 9.5f}},
    {"low byte 250: kept",
     {{0, 0, 0}, {250.5f, 0, 0}, {600, 0, 10}},
     {-0.5f, 250.0f, 599.5f},
     {-0.5f, -0.5f, 9.5f}},
    {"-3.5 has low byte 253: on towards the centre; v 4.5 back to 3.5",
     {{0, 0, 0}, {-3, 0, 0}, {10, 0, 5}},
     {-0.5f, -2.5f, 9.5f},
     {-0.5f, -0.5f, 3.5f}},
    {"first corner at z -300: tile origin -511.5",
     {{0, 0, -300}, {10, 0, -300}, {10, 0, -290}},
     {-0.5f, 9.5f, 9.5f},
     {211.5f, 211.5f, 221.5f}},
};

TEST_F(kq_obj3dmaptest, FacemapAnchorsOnTheTileAndNudgesAtItsEdges)
{
    for (const uvcase &c : facemapcases) {
        SCOPED_TRACE(c.name);
        // The rows share one object, so the arrays of the previous row go first.
        empty();
        points({c.p[0], c.p[1], c.p[2]});
        faces({{0, 1, 2}});
        clearcoords();
        kq_obj3d_facemap(o, 0);
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(corner(0, k).u[0], c.u[k]) << k;
            EXPECT_EQ(corner(0, k).v[0], c.v[k]) << k;
            // Channel 0 was asked for, so the next channel has to keep the marker.
            EXPECT_EQ(corner(0, k).u[1], unset) << k;
        }
    }
}

TEST_F(kq_obj3dmaptest, FacemapSquareAt300IsAnchoredAt256AndNotNudged)
{
    // The tile under 300 starts at 256, giving an origin of 256.5 and coordinates 300 - 256.5 =
    // 43.5 and 310 - 256.5 = 53.5. Both are far from the tile's edges, so no nudge applies.
    points({{300, 0, 300}, {310, 0, 300}, {310, 0, 310}, {300, 0, 310}});
    faces({{0, 1, 2, 3}});
    const float u[4] = {43.5f, 53.5f, 53.5f, 43.5f}, v[4] = {43.5f, 43.5f, 53.5f, 53.5f};
    // A channel argument outside 0..3, here -1 and 7, fills all four channels; one inside writes
    // that channel alone.
    struct {
        int channel;
        bool written[4];
    } const cases[] = {{-1, {true, true, true, true}}, {7, {true, true, true, true}}, {2, {false, false, true, false}},
                       {0, {true, false, false, false}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.channel);
        clearcoords();
        kq_obj3d_facemap(o, c.channel);
        for (int k = 0; k < 4; k++)
            for (int ch = 0; ch < 4; ch++) {
                EXPECT_EQ(corner(0, k).u[ch], c.written[ch] ? u[k] : unset) << k << " " << ch;
                EXPECT_EQ(corner(0, k).v[ch], c.written[ch] ? v[k] : unset) << k << " " << ch;
            }
    }
    // The object's position is part of the world place.
    o->posx = -300.0f;
    // z becomes 300 + 256 = 556, on the tile at 512, so the far corners give 566 - 512.5 = 53.5 as
    // before the move. x lands on another tile and its coordinates change.
    o->posz = 256.0f;
    clearcoords();
    kq_obj3d_facemap(o, 0);
    EXPECT_EQ(corner(0, 0).u[0], -0.5f);  // x 0..10 on the tile at 0
    EXPECT_EQ(corner(0, 1).u[0], 9.5f);
    EXPECT_EQ(corner(0, 2).v[0], 53.5f);  // z 556..566: low byte 44 again
}

// The plane from n = (P1 - P0) x (P2 - P1): x on ties with y or z, then y.
struct planecase {
    const char *name;
    kq_tvector3 a, b; // P1 = P0 + a, P2 = P1 + b, n = a x b
    // Axes are numbered 0 for x, 1 for y and 2 for z, as component() reads them.
    int uaxis, vaxis;
};
// The sizes of n's parts decide, not their signs. In the first row (0, 1, 0) x (1, 0, -1) = (-1,
// 0, -1); x and z are equally large, x wins, and the face takes u from z and v from y. Collinear
// points give n = 0, where all three tie, so they land on the x plane as well.
const planecase planecases[] = {
    {"n (-1, 0, -1): x ties z", {0, 1, 0}, {1, 0, -1}, 2, 1},
    {"n (1, 1, 0): x ties y", {0, 0, 1}, {1, -1, 0}, 2, 1},
    {"n (1, 1, 1): all equal", {1, -1, 0}, {1, 0, -1}, 2, 1},
    {"n (0, 1, 1): y ties z", {1, 0, 0}, {0, 1, -1}, 0, 2},
    {"n (1, 2, 1): y", {1, 0, -1}, {-1, 1, -1}, 0, 2},
    {"n (1, 0, 2): z", {0, 1, 0}, {-2, 0, 1}, 0, 1},
    {"n (0, 0, 2): z", {1, 0, 0}, {0, 2, 0}, 0, 1},
    {"collinear: no normal", {1, 0, 0}, {1, 0, 0}, 2, 1},
};

// Any index other than 0 or 1 reads z.
float component(const kq_tvector3 &p, int a)
{
    return a == 0 ? p.x : (a == 1 ? p.y : p.z);
}

TEST_F(kq_obj3dmaptest, FacemapAndCubemapChooseThePlaneByTheTable)
{
    for (const planecase &c : planecases) {
        SCOPED_TRACE(c.name);
        empty();
        // Within one tile (origins 0.5), each axis at a value of its own.
        const kq_tvector3 p0 = {100, 110, 120};
        const kq_tvector3 p1 = {p0.x + c.a.x, p0.y + c.a.y, p0.z + c.a.z};
        const kq_tvector3 p2 = {p1.x + c.b.x, p1.y + c.b.y, p1.z + c.b.z};
        points({p0, p1, p2});
        faces({{0, 1, 2}});
        // All places stay roughly between 98 and 121, away from the low bytes that are nudged, so
        // the expected value is simply the place minus 0.5.
        kq_obj3d_facemap(o, 0);
        // Goes into channel 1 so that both mappings of the same triangle can be read side by side.
        kq_obj3d_cubemap(o, 1);
        const kq_tvector3 p[3] = {p0, p1, p2};
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(corner(0, k).u[0], component(p[k], c.uaxis) - 0.5f) << k;
            EXPECT_EQ(corner(0, k).v[0], component(p[k], c.vaxis) - 0.5f) << k;
        }
        // The cube's box is this triangle's: the u axis maps to 0..255 when
        // the triangle spans it, to 0 when not.
        float pmin = 1e9f, pmax = -1e9f, umin = 1e9f, umax = -1e9f;
        for (int k = 0; k < 3; k++) {
            pmin = std::fmin(pmin, component(p[k], c.uaxis));
            pmax = std::fmax(pmax, component(p[k], c.uaxis));
            umin = std::fmin(umin, corner(0, k).u[1]);
            umax = std::fmax(umax, corner(0, k).u[1]);
        }
        EXPECT_EQ(umin, 0.0f);
        // The collinear row is the one without extent on its u axis: its points differ in x while
        // u comes from z, so the result stays 0.
        EXPECT_EQ(umax, pmax > pmin ? 255.0f : 0.0f);
    }
}

TEST_F(kq_obj3dmaptest, CubemapSpansEachUsedAxisOver0To255)
{
    // The cube's eight points are shared by six faces. With the box from -1 to 1 the scale is 255
    // / 2 = 127.5, so -1 maps to 0 and 1 maps to 2 x 127.5 = 255.
    points({{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}});
    faces({{1, 2, 6, 5},   // +x
           {0, 4, 7, 3},   // -x
           {3, 7, 6, 2},   // +y
           {0, 1, 5, 4},   // -y
           {4, 5, 6, 7},   // +z
           {0, 3, 2, 1}}); // -z
    // The box moves with the object, so both places must give the same coordinates, unlike the
    // face mapping, which depends on the world tile.
    struct {
        float posx, posy, posz;
    } const places[] = {{0, 0, 0}, {5, -3, 1000}};
    for (const auto &at : places) {
        o->posx = at.posx;
        o->posy = at.posy;
        o->posz = at.posz;
        clearcoords();
        kq_obj3d_cubemap(o, -1);
        // +x: u from z, v from y.
        const float u[4] = {0, 0, 255, 255}, v[4] = {0, 255, 255, 0};
        for (int k = 0; k < 4; k++)
            for (int ch = 0; ch < 4; ch++) {
                EXPECT_EQ(corner(0, k).u[ch], u[k]) << k;
                EXPECT_EQ(corner(0, k).v[ch], v[k]) << k;
            }
        // +y (points 3, 7, 6, 2): u from x, v from z.
        const float yu[4] = {0, 0, 255, 255}, yv[4] = {0, 255, 255, 0};
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(corner(2, k).u[0], yu[k]) << k;
            EXPECT_EQ(corner(2, k).v[0], yv[k]) << k;
        }
        // +z (points 4, 5, 6, 7): u from x, v from y.
        const float zu[4] = {0, 255, 255, 0}, zv[4] = {0, 0, 255, 255};
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(corner(4, k).u[0], zu[k]) << k;
            EXPECT_EQ(corner(4, k).v[0], zv[k]) << k;
        }
        // Each cube point sits at one end of the box on every axis, so nothing between 0 and 255
        // may appear. Reading channel 3 also shows that -1 reaches the last channel on all faces.
        for (int k = 0; k < o->nbpointface; k++) {
            EXPECT_TRUE(o->pointface[k].u[3] == 0.0f || o->pointface[k].u[3] == 255.0f) << k;
            EXPECT_TRUE(o->pointface[k].v[3] == 0.0f || o->pointface[k].v[3] == 255.0f) << k;
        }
    }
}

// An axis without extent scales by 0: a face that uses it gets 0 there,
// never the infinity or NaN of 255 / 0.
TEST_F(kq_obj3dmaptest, CubemapOnAFlatObjectGivesZeroOnTheFlatAxis)
{
    // Face 0 uses all four points and face 1 the first three. In the line along z, z runs 0, 1, 2
    // with a scale of 127.5, giving 0, 127.5 and 255, while y has no extent and gives 0. For an
    // extent of 1e-40 the quotient is about 2.6e42, above the largest float of about 3.4e38, so it
    // has to be handled like a zero extent.
    struct {
        const char *name;
        std::vector<kq_tvector3> p;
        float u[3], v[3]; // face 1, a collinear one (x plane: u from z, v from y)
    } const cases[] = {
        {"flat in y", {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}}, {0, 255, 255}, {0, 0, 0}},
        {"a line along z", {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 2}}, {0, 127.5f, 255}, {0, 0, 0}},
        {"one place", {{3, 3, 3}, {3, 3, 3}, {3, 3, 3}, {3, 3, 3}}, {0, 0, 0}, {0, 0, 0}},
        // 255 / 1e-40 is no float: as flat as no extent at all.
        {"y extent 1e-40", {{0, 0, 0}, {0, 1e-40f, 1}, {0, 1e-40f, 2}, {0, 0, 2}}, {0, 127.5f, 255}, {0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        empty();
        points({c.p[0], c.p[1], c.p[2], c.p[3]});
        faces({{0, 1, 2, 3}, {0, 1, 2}});
        // Points 0, 1 and 2 of this row span a y plane, which would take u from x and v from z.
        // Through points 0, 3, 3 the face has no normal and falls to the x plane: z runs 0, 2, 2
        // and gives 0, 255, 255, and the flat y gives 0.
        if (std::strcmp(c.name, "flat in y") == 0) {
            // Face 1 made collinear along z: points 0, 3 and 3 again.
            o->pointface[o->face[1].firstpointface + 1].point = 3;
            o->pointface[o->face[1].firstpointface + 2].point = 3;
        }
        kq_obj3d_cubemap(o, 0);
        // Runs over the corners of both faces, so the face whose coordinates are not listed in the
        // table is held to finite values too.
        for (int k = 0; k < o->nbpointface; k++) {
            EXPECT_TRUE(std::isfinite(o->pointface[k].u[0])) << k;
            EXPECT_TRUE(std::isfinite(o->pointface[k].v[0])) << k;
        }
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(corner(1, k).u[0], c.u[k]) << k;
            EXPECT_EQ(corner(1, k).v[0], c.v[k]) << k;
        }
    }
}

// u = n.x x 127 + 128, v = n.y x 127 + 128 from the source normals.
TEST_F(kq_obj3dmaptest, SpheremapWritesTheChannelArgumentFromTheNormals)
{
    ownfaces({3});
    // The camera normals are left unfilled because this mapping reads the source ones. The third
    // normal gives 0.5 x 127 + 128 = 191.5 in both directions.
    normals({{1, 0, 0}, {0, -1, 0}, {0.5f, 0.5f, 0}}, {});
    const float u[3] = {255, 128, 191.5f}, v[3] = {128, 1, 191.5f};
    struct {
        int channel;
        bool written[4];
    } const cases[] = {{7, {true, true, true, true}}, {-1, {true, true, true, true}}, {2, {false, false, true, false}},
                       {3, {false, false, false, true}}};
    // Kept to compare addresses afterwards: equal contents alone would not show that the mapping
    // left the object's own array in place rather than building another.
    kq_tvector3 *held = o->normalsrc;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.channel);
        clearcoords();
        kq_obj3d_spheremap(o, c.channel);
        for (int k = 0; k < 3; k++)
            for (int ch = 0; ch < 4; ch++) {
                EXPECT_EQ(corner(0, k).u[ch], c.written[ch] ? u[k] : unset) << k << " " << ch;
                EXPECT_EQ(corner(0, k).v[ch], c.written[ch] ? v[k] : unset) << k << " " << ch;
            }
        // The object's own normals stay, cells and camera normals alike.
        EXPECT_EQ(o->nbnormal, 3);
        EXPECT_EQ(o->normalsrc, held);
        EXPECT_NE(o->normaldst, nullptr);
        EXPECT_EQ(o->normalsrc[1].y, -1.0f);
    }
}

// Without normals the mapping has to derive them for its own use and then take them away again.
// The triangle's normal is (0, 1, 0) x (0, -1, 1) = (1, 0, 0), hence u = 127 + 128 = 255 and v =
// 128.
TEST_F(kq_obj3dmaptest, SpheremapOnAnObjectWithoutNormalsLeavesItWithout)
{
    // A triangle facing +x, with one morph frame.
    points({{0, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    faces({{0, 1, 2}});
    // A morph frame brings morph points and could bring morph normals along with derived ones; the
    // checks below require those to be gone as well.
    o->nbmorph = 1;
    kq_array_createdebug(&o->nbmorphpoint, kq_testscn3d_cells(&o->morphpoint), sizeof(kq_tvector3), 3, "test",
                         __LINE__);
    kq_obj3d_makepointer(o, scene);
    clearcoords();
    kq_obj3d_spheremap(o, 1);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(corner(0, k).u[1], 255.0f) << k;
        EXPECT_EQ(corner(0, k).v[1], 128.0f) << k;
        EXPECT_EQ(corner(0, k).u[0], unset) << k;
    }
    EXPECT_EQ(o->nbnormal, 0);
    EXPECT_EQ(o->normalsrc, nullptr);
    EXPECT_EQ(o->normaldst, nullptr);
    EXPECT_EQ(o->nbmorphnormal, 0);
    EXPECT_EQ(o->morphnormal, nullptr);
    // Removing the derived normals must not take the camera points with them.
    EXPECT_NE(o->pointdst3d, nullptr);
}

// ---- per-frame effects ----

// The effect channel is min(effect channel, count - 1), a stored count of 0
// read as 1; only that channel is written.
struct channelcase {
    int nbchannel, effect, written;
};
// Row {2, 3, 1}: min(3, 2 - 1) = 1. Row {0, 3, 0}: the count reads as 1, so min(3, 0) = 0,
// whatever effect channel is stored.
const channelcase channelcases[] = {{1, 0, 0}, {2, 3, 1}, {4, 2, 2}, {4, 3, 3}, {0, 3, 0}, {3, 1, 1}};

struct effectcase {
    const char *name;
    void (*run)(kq_tscn3d *, kq_tobj3d *);
};
// The emboss effect is left out because it writes channel 1 regardless of the face's count and
// effect channel; it has its own test.
const effectcase effects[] = {{"envmap", kq_obj3d_envmap}, {"absmap", kq_obj3d_absmap}, {"refmap", kq_obj3d_refmap}};

TEST_F(kq_obj3dmaptest, EffectsWriteOnlyTheEffectChannelAndSetTheDynamicUvBit)
{
    ownfaces({3});
    // Camera normals for envmap, source ones for the others.
    samenormals({1, 0, 0}, {0.5f, -0.5f, 0});
    identity();
    scene->cameraz = -4.0f;
    for (const effectcase &e : effects)
        for (const channelcase &c : channelcases) {
            SCOPED_TRACE(testing::Message() << e.name << " count " << c.nbchannel << " effect " << c.effect);
            o->face[0].nbchannel = static_cast<uint8_t>(c.nbchannel);
            o->face[0].effectchannel = static_cast<uint8_t>(c.effect);
            // Cleared for each run so that the comparison below proves this effect set the bit and
            // no other.
            o->flags = 0;
            clearcoords();
            e.run(scene, o);
            EXPECT_EQ(o->flags, kq_obj3d_flagdynamicuvset);
            for (int k = 0; k < 3; k++)
                for (int ch = 0; ch < 4; ch++)
                    EXPECT_EQ(corner(0, k).u[ch] != unset, ch == c.written) << k << " " << ch;
        }
}

TEST_F(kq_obj3dmaptest, EnvmapAndAbsmapMapTheirNormals)
{
    ownfaces({3});
    normals({{0, 0, -1}, {0, 0.5f, 0}, {1, 0, 0}}, {{0.5f, -0.5f, 0}, {-1, 1, 0}, {0, 0, 1}});
    // Object to world: a quarter turn about y, x' = -z, z' = x.
    o->absmatrix = {{0, 0, -1, 0, 1, 0, 1, 0, 0}};
    kq_obj3d_envmap(scene, o);
    // envmap gives u = 127 n.x + 127 and v = 127 n.y + 127, so (0.5, -0.5) becomes 190.5 and 63.5.
    // Here v grows with y, while absmap below turns it round.
    const float eu[3] = {190.5f, 0, 127}, ev[3] = {63.5f, 254, 127};
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(corner(0, k).u[0], eu[k]) << k;
        EXPECT_EQ(corner(0, k).v[0], ev[k]) << k;
    }
    kq_obj3d_absmap(scene, o);
    // t = (1, 0, 0), (0, 0.5, 0), (0, 0, 1); v = -127 t.y + 127.
    const float au[3] = {254, 127, 127}, av[3] = {127, 63.5f, 127};
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(corner(0, k).u[0], au[k]) << k;
        EXPECT_EQ(corner(0, k).v[0], av[k]) << k;
    }
}

// R = E - 2 (N . E) N with E = (0, 0, 1): the plane from |N|, ties with z
// going to z (unlike the static generators).
TEST_F(kq_obj3dmaptest, RefmapPlaneTiesGoToZ)
{
    const float s = 0.5f;
    // A part r of R becomes (r + 1) x 127.5. For the normal (0.5, 0, 0.5), N . E is 0.5 and R =
    // (-0.5, 0, 0.5); the z plane takes R.x, giving 0.5 x 127.5 = 63.75, where the x plane would
    // give 191.25. The normals are used at their given length: scaled to length 1 this one would
    // give R.x = -1 and u = 0.
    struct {
        const char *name;
        kq_tvector3 n;
        float u, v;
    } const cases[] = {
        {"x: (R.z, R.y)", {1, 0, 0}, 255.0f, 127.5f},
        {"y: (R.x, R.z)", {0, 1, 0}, 127.5f, 255.0f},
        {"z: (R.x, R.y)", {0, 0, 1}, 127.5f, 127.5f},
        {"x ties y: x", {s, s, 0}, 255.0f, 127.5f},
        {"x ties z: z", {s, 0, s}, 63.75f, 127.5f},
        {"y ties z: z", {0, s, s}, 127.5f, 63.75f},
        {"all equal: z", {s, s, s}, 63.75f, 63.75f},
    };
    ownfaces({3});
    // The zeros only get the arrays allocated; the loop then replaces the source normal of point
    // 0, the one corner that is checked.
    samenormals({0, 0, 0}, {0, 0, 0});
    identity();
    o->pointsrc3d[0] = {0, 0, 0};
    scene->cameraz = -4.0f; // E = (0, 0, 4), normalised
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        o->normalsrc[0] = c.n;
        kq_obj3d_refmap(scene, o);
        EXPECT_EQ(corner(0, 0).u[0], c.u);
        EXPECT_EQ(corner(0, 0).v[0], c.v);
    }
}

TEST_F(kq_obj3dmaptest, RefmapTakesWorldNormalAndEyeFromTheAbsoluteMatrixAndPosition)
{
    ownfaces({3});
    samenormals({1, 0, 0}, {0, 0, 0});
    o->absmatrix = {{0, 0, -1, 0, 1, 0, 1, 0, 0}}; // (1, 0, 0) -> (0, 0, 1)
    o->pointsrc3d[0] = {4, 0, 0};                  // world (0, 0, 4) from the position
    // The position equals the camera's x and y, so the two cancel and E points straight along z.
    // If either were ignored, E would lean sideways and the coordinates would leave 127.5.
    o->absposx = 1.0f;
    o->absposy = 2.0f;
    scene->camerax = 1.0f;
    scene->cameray = 2.0f;
    kq_obj3d_refmap(scene, o);
    // N = (0, 0, 1), E = (0, 0, 1), R = (0, 0, -1): the z plane.
    EXPECT_EQ(corner(0, 0).u[0], 127.5f);
    EXPECT_EQ(corner(0, 0).v[0], 127.5f);
    // An eye at the point itself is not divided by its length 0.
    o->pointsrc3d[1] = {0, 0, 0};
    o->absposx = o->absposy = 0.0f;
    scene->camerax = scene->cameray = 0.0f;
    // With E = (0, 0, 0), R is zero too and both coordinates fall in the middle, (0 + 1) x 127.5 =
    // 127.5.
    kq_obj3d_refmap(scene, o);
    EXPECT_EQ(corner(0, 1).u[0], 127.5f);
    EXPECT_EQ(corner(0, 1).v[0], 127.5f);
}

TEST_F(kq_obj3dmaptest, EmbossOffsetsChannel1FromChannel0WhateverTheChannels)
{
    ownfaces({3, 3});
    // Only the camera normals carry values. The offset is 8 times the normal's x and y: 0.25 x 8 =
    // 2 for u and -0.5 x 8 = -4 for v.
    samenormals({0, 0, 0}, {0.25f, -0.5f, 0});
    clearcoords();
    for (int k = 0; k < 6; k++) {
        o->pointface[k].u[0] = float(10 * k);
        o->pointface[k].v[0] = float(20 * k);
    }
    // Face 1 names channel 3 as its effect channel, yet it must get the same result in channel 1
    // as face 0.
    o->face[1].nbchannel = 4;
    o->face[1].effectchannel = 3;
    kq_obj3d_embossbumpmap(scene, o);
    EXPECT_EQ(o->flags, kq_obj3d_flagdynamicuvset);
    for (int k = 0; k < 6; k++) {
        EXPECT_EQ(o->pointface[k].u[1], float(10 * k) + 2.0f) << k;
        EXPECT_EQ(o->pointface[k].v[1], float(20 * k) - 4.0f) << k;
        EXPECT_EQ(o->pointface[k].u[2], unset) << k;
        EXPECT_EQ(o->pointface[k].u[3], unset) << k;
    }
}

// Scripts may set any effect flag on any object: an effect without the
// normals it reads leaves the object as it is.
TEST_F(kq_obj3dmaptest, EffectsSkipAnObjectWithoutTheirNormals)
{
    struct {
        const char *name;
        void (*run)(kq_tscn3d *, kq_tobj3d *);
        bool withsource; // source normals there, camera normals not
    } const cases[] = {
        {"envmap, no normals", kq_obj3d_envmap, false},       {"envmap, no camera normals", kq_obj3d_envmap, true},
        {"emboss, no normals", kq_obj3d_embossbumpmap, false}, {"emboss, no camera normals", kq_obj3d_embossbumpmap, true},
        {"refmap, no normals", kq_obj3d_refmap, false},       {"absmap, no normals", kq_obj3d_absmap, false},
    };
    ownfaces({3, 4});
    identity();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops what the previous row may have allocated, and the call after it resets normaldst
        // to null for this row.
        kq_array_freedebug(&o->nbnormal, kq_testscn3d_cells(&o->normalsrc), "test", __LINE__);
        kq_obj3d_makepointer(o, scene);
        if (c.withsource) {
            // The pointers are deliberately not remade after this allocation, which is what gives
            // an object with source normals but no camera normals. The assertion holds that state
            // fixed before the effect runs.
            kq_array_createdebug(&o->nbnormal, kq_testscn3d_cells(&o->normalsrc), sizeof(kq_tvector3), o->nbpoint,
                                 "test", __LINE__);
            ASSERT_EQ(o->normaldst, nullptr);
        }
        clearcoords();
        o->flags = kq_obj3d_maskeffect;
        // A copy of whole corner records, so the comparison notices a change to a point index as
        // well as to a coordinate.
        std::vector<kq_tobj3dpointface> before(o->pointface, o->pointface + o->nbpointface);
        c.run(scene, o);
        EXPECT_EQ(o->flags, kq_obj3d_maskeffect);
        EXPECT_EQ(std::memcmp(before.data(), o->pointface, before.size() * sizeof(kq_tobj3dpointface)), 0);
    }
}

// ---- texture animation ----

class kq_obj3danimtexturetest : public kq_obj3dmaptest {
protected:
    // Materials 0 -> 1 -> 2 of a texture animation at the given speed, 2
    // the last; 3 a wave animation naming 1.
    void chain(int32_t speed)
    {
        kq_array_createdebug(&scene->nbmaterial, kq_testscn3d_cells(&scene->material), sizeof(kq_tmaterial3d), 4,
                             "test", __LINE__);
        // Entry 3 names material 1 although it is a wave animation, so a step that ignored the
        // type would be visible as 3 turning into 1. The -1 ends the chain, and a face there keeps
        // its material.
        const int32_t next[4] = {1, 2, -1, 1};
        for (int i = 0; i < 4; i++) {
            scene->material[i].animationtype =
                i < 3 ? kq_material3d_animationtexture : kq_material3d_animationwave;
            scene->material[i].animationspeed = speed;
            scene->material[i].nextframe = next[i];
        }
    }
};

TEST_F(kq_obj3danimtexturetest, AdvancesOneMaterialPerDisplayWhenTheFrameChanged)
{
    // The frame is the counter times the speed, in 32 bits, shifted right by 16; a step is taken
    // when it differs between displaycount and count. At speed 65535, 9 gives 589815 >> 16 = 8 and
    // 10 gives 655350 >> 16 = 9. In the wrapped clock row the frames are 0xfff0 and 4: they
    // differ, which is enough, although the later one is smaller.
    struct {
        const char *name;
        int32_t speed;
        uint32_t shown, now;
        int32_t material, expected;
    } const cases[] = {
        {"9 -> 10", 65536, 9, 10, 0, 1},
        {"9 -> 12: one step only", 65536, 9, 12, 0, 1},
        {"9 -> 9: none", 65536, 9, 9, 0, 0},
        {"speed 65535: frames 8 and 9", 65535, 9, 10, 0, 1},
        {"speed 1: same frame", 1, 9, 12, 0, 0},
        {"second link of the chain", 65536, 9, 10, 1, 2},
        {"last frame: next -1", 65536, 9, 10, 2, 2},
        {"not a texture animation", 65536, 9, 10, 3, 3},
        {"products wrap in 32 bits: 0 and 2^32", 65536, 0, 0x10000, 0, 0},
        {"products wrap in 32 bits: 0 and 2^32 + 2^16", 65536, 0, 0x10001, 0, 1},
        {"clock wrapped past 2^32", 65535, 0xfffffff0u, 5, 0, 1},
        {"index past the materials", 65536, 9, 10, 4, 4},
        {"negative index", 65536, 9, 10, -1, -1},
        {"huge index", 65536, 9, 10, 0x7fffffff, 0x7fffffff},
    };
    // The speed given here does not matter, as every row sets its own; the links between the
    // materials are what is needed.
    chain(0);
    ownfaces({3});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < scene->nbmaterial; i++)
            scene->material[i].animationspeed = c.speed;
        scene->displaycount = c.shown;
        scene->count = c.now;
        o->face[0].nbchannel = 1;
        o->face[0].material[0] = c.material;
        kq_obj3d_animtexture(scene, o);
        EXPECT_EQ(o->face[0].material[0], c.expected);
    }
}

TEST_F(kq_obj3danimtexturetest, EveryChannelOfTheCountStepsOnce)
{
    chain(65536);
    ownfaces({3, 3});
    scene->displaycount = 9;
    scene->count = 12;
    // Face 0 has two channels: 0 becomes 1 and 1 becomes 2, with the new 1 not stepped a second
    // time. Its channels 2 and 3 hold material 0, which could step, but lie beyond the count and
    // stay. Face 1 steps channel 0 alone.
    const int32_t before[2][4] = {{0, 1, 0, 0}, {0, 0, 0, 1}};
    const int32_t after[2][4] = {{1, 2, 0, 0}, {1, 0, 0, 1}};
    const int counts[2] = {2, 0}; // 0 read as 1
    for (int f = 0; f < 2; f++) {
        o->face[f].nbchannel = static_cast<uint8_t>(counts[f]);
        std::memcpy(o->face[f].material, before[f], sizeof(before[f]));
    }
    kq_obj3d_animtexture(scene, o);
    for (int f = 0; f < 2; f++)
        for (int ch = 0; ch < 4; ch++)
            EXPECT_EQ(o->face[f].material[ch], after[f][ch]) << f << " " << ch;
    // Swapping materials leaves the coordinates as they were, so the dynamic UV bit must not
    // appear.
    EXPECT_EQ(o->flags, 0u);
}

// With no materials even index 0 is out of range, so it must be left alone although the frame
// number changes.
TEST_F(kq_obj3danimtexturetest, SceneWithoutMaterialsChangesNothing)
{
    ownfaces({3});
    scene->displaycount = 9;
    scene->count = 10;
    o->face[0].material[0] = 0;
    kq_obj3d_animtexture(scene, o);
    EXPECT_EQ(o->face[0].material[0], 0);
}

// ---- channel count ----

TEST_F(kq_obj3dmaptest, SetFaceNbChannelCopiesTheLastChannelIntoAddedOnes)
{
    // In row "1 -> 3" channel 0 was the last one in use, so channels 1 and 2 receive its
    // coordinates and channel 3 keeps its own. Lowering the count only changes the number. Counts
    // outside 1..4 and faces outside the object change nothing.
    struct {
        const char *name;
        int stored, face, n;
        int count;     // afterwards
        int source[4]; // the channel whose original coordinates each channel holds
    } const cases[] = {
        {"1 -> 3", 1, 0, 3, 3, {0, 0, 0, 3}},
        {"1 -> 5: nothing", 1, 0, 5, 1, {0, 1, 2, 3}},
        {"1 -> 0: nothing", 1, 0, 0, 1, {0, 1, 2, 3}},
        {"1 -> -1: nothing", 1, 0, -1, 1, {0, 1, 2, 3}},
        {"stored 0 read as 1 -> 2", 0, 0, 2, 2, {0, 0, 2, 3}},
        {"stored 0 -> 1", 0, 0, 1, 1, {0, 1, 2, 3}},
        {"2 -> 4 copies channel 1", 2, 0, 4, 4, {0, 1, 1, 1}},
        {"3 -> 2 keeps the coordinates", 3, 0, 2, 2, {0, 1, 2, 3}},
        {"4 -> 4", 4, 0, 4, 4, {0, 1, 2, 3}},
        {"face -1", 1, -1, 3, 1, {0, 1, 2, 3}},
        {"face past the faces", 1, 2, 3, 1, {0, 1, 2, 3}},
    };
    ownfaces({3, 4});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (int k = 0; k < o->nbpointface; k++)
            for (int ch = 0; ch < 4; ch++) {
                // Gives each channel of a corner its own number, so a copied value tells where it
                // came from: 201 is corner 2, channel 1. v uses the negatives, so mixing u and v
                // would show.
                o->pointface[k].u[ch] = float(100 * k + ch);
                o->pointface[k].v[ch] = float(-100 * k - ch);
            }
        o->face[0].nbchannel = static_cast<uint8_t>(c.stored);
        o->face[1].nbchannel = 1;
        kq_obj3d_setfacenbchannel(o, c.face, c.n);
        EXPECT_EQ(o->face[0].nbchannel, c.count);
        EXPECT_EQ(o->face[1].nbchannel, 1);
        for (int k = 0; k < o->nbpointface; k++)
            for (int ch = 0; ch < 4; ch++) {
                const int from = k < 3 ? c.source[ch] : ch; // face 1 untouched
                EXPECT_EQ(o->pointface[k].u[ch], float(100 * k + from)) << k << " " << ch;
                EXPECT_EQ(o->pointface[k].v[ch], float(-100 * k - from)) << k << " " << ch;
            }
    }
    // A null object has to be accepted without a fault.
    kq_obj3d_setfacenbchannel(nullptr, 0, 2);
}

// ---- objects without points, normals or faces, and NaN places ----

const struct {
    const char *name;
    // One signature for all of them; the lambdas capture nothing and so convert to this pointer
    // type, dropping the scene where it is not needed. The change of channel count stands last, so
    // within one pass the others meet the count the test stored.
    void (*run)(kq_tscn3d *, kq_tobj3d *);
} everyoperation[] = {
    {"facemap -1", [](kq_tscn3d *, kq_tobj3d *o) { kq_obj3d_facemap(o, -1); }},
    {"facemap 2", [](kq_tscn3d *, kq_tobj3d *o) { kq_obj3d_facemap(o, 2); }},
    {"cubemap -1", [](kq_tscn3d *, kq_tobj3d *o) { kq_obj3d_cubemap(o, -1); }},
    {"cubemap 1", [](kq_tscn3d *, kq_tobj3d *o) { kq_obj3d_cubemap(o, 1); }},
    {"spheremap -1", [](kq_tscn3d *, kq_tobj3d *o) { kq_obj3d_spheremap(o, -1); }},
    {"spheremap 0", [](kq_tscn3d *, kq_tobj3d *o) { kq_obj3d_spheremap(o, 0); }},
    {"envmap", kq_obj3d_envmap},
    {"refmap", kq_obj3d_refmap},
    {"absmap", kq_obj3d_absmap},
    {"embossbumpmap", kq_obj3d_embossbumpmap},
    {"animtexture", kq_obj3d_animtexture},
    {"setfacenbchannel 0 4", [](kq_tscn3d *, kq_tobj3d *o) { kq_obj3d_setfacenbchannel(o, 0, 4); }},
};

TEST_F(kq_obj3dmaptest, NullAndEmptyObjectsPassEveryOperation)
{
    for (const auto &op : everyoperation) {
        SCOPED_TRACE(op.name);
        op.run(scene, nullptr);
        op.run(nullptr, nullptr);
        // The effects find no normals and skip the object, so not even the dynamic UV bit may be
        // set.
        op.run(scene, o); // no points, faces or normals
        EXPECT_EQ(o->flags, 0u);
    }
    points(5); // points, no faces
    for (const auto &op : everyoperation) {
        SCOPED_TRACE(op.name);
        op.run(scene, o);
        EXPECT_EQ(o->flags, 0u);
    }
}

TEST_F(kq_obj3dmaptest, NanPlacesAndNormalsGiveNoFaultAndStoredCoordinatesInRange)
{
    struct {
        const char *name;
        bool nanposition, nanpoints, nannormals, nanmatrix, withnormals;
    } const cases[] = {
        {"position", true, false, false, false, true},
        {"points", false, true, false, false, true},
        {"normals", false, false, true, false, true},
        {"matrices", false, false, false, true, true},
        {"position, no normals", true, false, false, false, false},
        {"points, no normals", false, true, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        empty();
        // Besides ordinary faces this has one of two corners and one of a single corner, too few
        // to span a plane, so plane selection also runs without a proper normal.
        ownfaces({3, 4, 2, 1});
        if (c.withnormals)
            samenormals({0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f});
        identity();
        if (c.nanposition)
            o->posx = o->posy = o->posz = o->absposx = nan;
        if (c.nanpoints)
            for (int i = 0; i < o->nbpoint; i++)
                o->pointsrc3d[i] = {nan, nan, nan};
        if (c.nannormals && c.withnormals)
            for (int i = 0; i < o->nbpoint; i++)
                o->normalsrc[i] = o->normaldst[i] = {nan, nan, nan};
        if (c.nanmatrix) {
            for (float &cell : o->absmatrix.cell)
                cell = nan;
            scene->camerax = nan;
        }
        // The operations run one after another on the same object without clearing, so the emboss
        // effect starts from coordinates the earlier mappings stored.
        for (const auto &op : everyoperation) {
            SCOPED_TRACE(op.name);
            op.run(scene, o);
            for (int k = 0; k < o->nbpointface; k++)
                for (int ch = 0; ch < 4; ch++) {
                    // Any comparison with NaN is false, so this rejects a stored NaN as well as a
                    // value beyond the limit.
                    EXPECT_TRUE(std::fabs(o->pointface[k].u[ch]) <= kq_obj3d_coordmapmax) << k << " " << ch;
                    EXPECT_TRUE(std::fabs(o->pointface[k].v[ch]) <= kq_obj3d_coordmapmax) << k << " " << ch;
                }
        }
        // In the rows without normals the sphere mapping has to remove the ones it derived,
        // leaving the count at 0.
        EXPECT_EQ(o->nbnormal, c.withnormals ? o->nbpoint : 0);
        // empty() does not touch positions or the camera, so NaN would otherwise leak into the
        // next row. The matrix needs no reset here because identity() runs in each row.
        o->posx = o->posy = o->posz = o->absposx = 0.0f;
        scene->camerax = 0.0f;
    }
}

// Records that no edit makes but a damaged object may hold: corners past
// the corner array, corners naming no point, counts past the channels.
TEST_F(kq_obj3dmaptest, DamagedFacesAndCornersAreSkipped)
{
    ownfaces({3, 3});
    samenormals({1, 0, 0}, {1, 0, 0});
    identity();
    clearcoords();
    o->face[0].nbchannel = 9;        // read as 4
    o->face[0].effectchannel = 200;  // so channel 3
    // The face starts at corner 3, and 3 + 5 = 8 exceeds the 6 corners there are. The whole face
    // is then skipped, including corners 3 to 5, which do exist.
    o->face[1].nbpoint = 5;          // corners 3 .. 7 of 6
    for (const auto &op : everyoperation) {
        SCOPED_TRACE(op.name);
        op.run(scene, o);
    }
    // Face 0 must still be mapped in all four channels: its count of 9 is cut to 4 and its effect
    // channel of 200 to min(200, 3) = 3.
    for (int ch = 0; ch < 4; ch++)
        EXPECT_NE(corner(0, 0).u[ch], unset) << ch;
    for (int k = 3; k < 6; k++)
        for (int ch = 0; ch < 4; ch++)
            EXPECT_EQ(o->pointface[k].u[ch], unset) << k << " " << ch;
    // Face 1 has to be whole again, because the next part expects it to be mapped while face 0 is
    // skipped.
    o->face[1].nbpoint = 3;

    // A corner naming no point: face and box mapping skip its face, the
    // normal-driven mappings the corner.
    clearcoords();
    o->pointface[1].point = 99;
    kq_obj3d_facemap(o, -1);
    kq_obj3d_cubemap(o, -1);
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(o->pointface[k].u[0], unset) << k;
    EXPECT_NE(o->pointface[3].u[0], unset);
    for (const auto &op : everyoperation) {
        SCOPED_TRACE(op.name);
        op.run(scene, o);
    }
    // Corner 0 shares its face with the damaged corner but names a valid point, so the
    // normal-driven mappings still fill it in every channel, while corner 1 keeps the marker
    // throughout.
    for (int ch = 0; ch < 4; ch++) {
        EXPECT_NE(o->pointface[0].u[ch], unset) << ch;
        EXPECT_EQ(o->pointface[1].u[ch], unset) << ch;
        EXPECT_EQ(o->pointface[1].v[ch], unset) << ch;
    }
    o->pointface[1].point = 1;
}

} // namespace
