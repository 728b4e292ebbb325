/*
 * Checks the scene's collision queries: a sphere pushed out of the faces it touches, and a segment
 * with a radius stopped at the nearest face, in a dst, a src and a portal form. A test builds
 * objects and faces, calls ready(), may add octrees, and asks through sphere() or cylinder(),
 * which gather result and outputs in one answer. Tables hold expected values worked out by hand;
 * random scenes compare octree walks with plain ones. The published contact record, the callback
 * context and the profile counters are global state shared with the queries.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kq_col3dinfo.h"
#include "kq_driver.h"
#include "kq_mem.h"
#include "kq_obj3d.h"
#include "kq_octree.h"
#include "kq_profile.h"
#include "kq_scn3d.h"
#include "kq_stream.h"
#include "kq_testscn3d.h"
#include "kq_xarray.h"

namespace {

// Ordered comparisons with it are false, so a query fed with it has to come out as no contact.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

struct v3 {
    float x, y, z;
};

enum qform { dst, src, portal };
const char *formname(qform f)
{
    return f == dst ? "dst" : f == src ? "src" : "portal";
}

// What a query gave: its result and every output.
struct answer {
    int result;
    float x, y, z;
    int obj3d, face;
    float nx, ny, nz;
};

// Exact, for runs that must do the very same arithmetic. A NaN in either answer makes the two
// differ, since NaN equals nothing, itself included.
bool same(const answer &a, const answer &b)
{
    return a.result == b.result && a.x == b.x && a.y == b.y && a.z == b.z && a.obj3d == b.obj3d &&
           a.face == b.face && a.nx == b.nx && a.ny == b.ny && a.nz == b.nz;
}

std::string show(const answer &a)
{
    return std::to_string(a.result) + " (" + std::to_string(a.x) + ", " + std::to_string(a.y) + ", " +
           std::to_string(a.z) + ") obj " + std::to_string(a.obj3d) + " face " + std::to_string(a.face) + " n (" +
           std::to_string(a.nx) + ", " + std::to_string(a.ny) + ", " + std::to_string(a.nz) + ")";
}

// A record no query writes, to see which fields a hit changes.
const kq_teng3dcol3dinfo sentinel = {11, 12, 13, 14, 15, 16, 17.0f, 18.0f, 19.0f, 20.0f, 21.0f, 22.0f};

// Compares the bytes of the whole record, so a write to a field that no test names shows as well.
bool untouched(const kq_teng3dcol3dinfo &a)
{
    return std::memcmp(&a, &sentinel, sizeof a) == 0;
}

class kq_scn3dcollisiontest : public kq_streamtest {
protected:
    // count() needs the profile installed and enabled first. The published record is global and
    // outlives a test, so it is reset here; otherwise an earlier hit would show in untouched().
    void SetUp() override
    {
        kq_streamtest::SetUp();
        kq_profile_install();
        kq_profile_enable();
        scene = kq_scn3d_new();
        *kq_col3dinfo_get() = sentinel;
    }
    // The object octree goes before the scene because its items point at the scene's object
    // records. Face octrees need no line of their own: faceoctree() has moved them into the
    // objects.
    void TearDown() override
    {
        kq_octree_free(objects);
        kq_scn3d_free(scene);
        kq_profile_uninstall();
        kq_streamtest::TearDown();
    }
    // A running total, so tests compare a value taken before a query with one taken after it.
    static int count(int id)
    {
        return static_cast<kq_tprofileelement *>(kq_xarray_getcell(ptr_tprofile.elements, id, 0))->accumulator;
    }
    // An object at (x, y, z) with nothing in it yet.
    int object(float x, float y, float z)
    {
        kq_scn3d_insertobj3d(scene, "o", x, y, z);
        return scene->nbobj3d - 1;
    }
    // A face over the given points (object space); double-sided on request.
    int face(int index, std::vector<v3> points, bool doubleside = false)
    {
        // Three steps in this order make a face: the start takes the number of points, each point
        // goes into the stream it returned, and the last call closes the face on the given object.
        // The order of the points sets the normal and with it the front.
        kq_tstream *s = kq_scn3d_startinsertobj3dsimpleface(scene, static_cast<int>(points.size()));
        for (const v3 &p : points)
            kq_scn3d_insertobj3dsimplepoint(scene, s, p.x, p.y, p.z, 255, 255, 255, 255, 0, 0);
        kq_scn3d_insertobj3dsimpleface(scene, s, index, 3, 1, 0, 255, 255, 255, 255, 2, doubleside ? 1 : 0);
        return scene->obj3d[index].nbface - 1;
    }
    // Spheres, runtime arrays and camera space equal to world space, as a
    // transform with an identity camera leaves them.
    void ready()
    {
        // Run this after the last object and face, and again when more are added: the loop covers
        // what exists now, and the queries and faceoctree() rely on what it fills.
        for (int i = 0; i < scene->nbobj3d; i++) {
            kq_tobj3d *o = &scene->obj3d[i];
            kq_obj3d_makesphere(o);
            kq_obj3d_makepointer(o, scene);
            o->posdstx = o->posx;
            o->posdsty = o->posy;
            o->posdstz = o->posz;
            // The sphere centre stays relative to the object, while the points below get the
            // position added: point (1, 0, 0) of an object at (2, 0, 0) becomes (3, 0, 0) in
            // pointdst3d.
            o->sphereposdstx = o->sphereposx;
            o->sphereposdsty = o->sphereposy;
            o->sphereposdstz = o->sphereposz;
            for (int k = 0; k < o->nbpoint; k++)
                o->pointdst3d[k] = {o->pointsrc3d[k].x + o->posx, o->pointsrc3d[k].y + o->posy,
                                    o->pointsrc3d[k].z + o->posz};
        }
    }
    // The face octree of an object over the scene's insert callback, moved
    // into the object as the scene's own build does.
    void faceoctree(int index, float sizemin = 1.0f)
    {
        // The root box sits at the object's position plus its sphere centre, so ready() must have
        // run. The object goes along as the callback's data.
        kq_tobj3d *o = &scene->obj3d[index];
        kq_toctree *t = kq_octree_new(o->posx + o->sphereposx, o->posy + o->sphereposy, o->posz + o->sphereposz,
                                      o->sizex, o->sizey, o->sizez, sizemin, kq_scn3d_insertoctreecallback, o);
        // A failed ASSERT leaves just this helper, not the test that called it. More than one node
        // is demanded because a tree that never split would say little about walking nodes.
        ASSERT_NE(t, nullptr);
        ASSERT_GT(t->nbnode, 1);
        o->octree = *t;
        // The struct was copied, so its arrays now belong to the object's octree and just the
        // outer block may go. Freeing the whole tree here would leave the object with dangling
        // arrays.
        kq_mem_deallocdebug(t, "test", __LINE__);
    }
    // Puts the face octrees aside (and back), for the plain pass.
    std::vector<kq_toctree> stash;
    // Plain struct copies move the trees out and back. An empty stash means they are in place, so
    // asking twice for the same state does nothing. Turn them on again before objects are added or
    // the scene is freed: until then the stash holds the sole copies, by object index.
    void setoctrees(bool on)
    {
        if (!on && stash.empty()) {
            for (int i = 0; i < scene->nbobj3d; i++) {
                stash.push_back(scene->obj3d[i].octree);
                scene->obj3d[i].octree = kq_toctree{};
            }
        } else if (on && !stash.empty()) {
            for (int i = 0; i < scene->nbobj3d; i++)
                scene->obj3d[i].octree = stash[static_cast<size_t>(i)];
            stash.clear();
        }
    }

    answer sphere(qform f, int id, v3 c, float r, int obj3d = -1, int facein = 0, kq_toctree *octree = nullptr,
                  kq_tscn3d *s = nullptr)
    {
        // obj3d and face are inputs as well as outputs: -1 asks for all objects, another index for
        // one face of one object. After a miss the normal is still (7, 7, 7), while the -7s have
        // been replaced by the centre.
        answer a = {0, -7.0f, -7.0f, -7.0f, obj3d, facein, 7.0f, 7.0f, 7.0f};
        s = s != nullptr ? s : scene;
        if (f == dst)
            a.result = kq_scn3d_testcol3dspheredst(s, id, c.x, c.y, c.z, r, &a.x, &a.y, &a.z, &a.obj3d, &a.face,
                                                   &a.nx, &a.ny, &a.nz);
        else if (f == src)
            a.result = kq_scn3d_testcol3dspheresrc(s, id, c.x, c.y, c.z, r, &a.x, &a.y, &a.z, &a.obj3d, &a.face,
                                                   &a.nx, &a.ny, &a.nz);
        else
            a.result = kq_scn3d_portaltestcol3dspheresrc(s, octree, id, c.x, c.y, c.z, r, &a.x, &a.y, &a.z,
                                                         &a.obj3d, &a.face, &a.nx, &a.ny, &a.nz);
        return a;
    }
    answer cylinder(qform f, int id, v3 start, float r, v3 end, int obj3d = -1, int facein = 0,
                    kq_toctree *octree = nullptr, kq_tscn3d *s = nullptr)
    {
        // Here x, y and z go in as the segment's end and come out as the place where it stopped,
        // so a miss gives the end back unchanged.
        answer a = {0, end.x, end.y, end.z, obj3d, facein, 7.0f, 7.0f, 7.0f};
        s = s != nullptr ? s : scene;
        if (f == dst)
            a.result = kq_scn3d_testcol3dcylinderdst(s, id, start.x, start.y, start.z, r, &a.x, &a.y, &a.z,
                                                     &a.obj3d, &a.face, &a.nx, &a.ny, &a.nz);
        else if (f == src)
            a.result = kq_scn3d_testcol3dcylindersrc(s, id, start.x, start.y, start.z, r, &a.x, &a.y, &a.z,
                                                     &a.obj3d, &a.face, &a.nx, &a.ny, &a.nz);
        else
            a.result = kq_scn3d_portaltestcol3dcylindersrc(s, octree, id, start.x, start.y, start.z, r, &a.x, &a.y,
                                                           &a.z, &a.obj3d, &a.face, &a.nx, &a.ny, &a.nz);
        return a;
    }

    // An octree of the scene's objects by their spheres, items the records.
    void objectoctree(float half)
    {
        // Needs ready() first, since the objects go in by their spheres. Call it once per test:
        // the pointer is overwritten, and TearDown frees just the last tree.
        objects = kq_octree_new(0, 0, 0, half, half, half, 1.0f, kq_testscn3d_insertobj3d, scene);
        ASSERT_NE(objects, nullptr);
        ASSERT_GT(objects->nbnode, 1);
    }

    kq_tscn3d *scene = nullptr;
    kq_toctree *objects = nullptr;
};

// ---- the sphere ----

// Floor: the triangle (0,0,0) (0,0,4) (4,0,0) in y = 0, normal +y; wall:
// the triangle in x = 0 facing +x over the same corner.
const std::vector<v3> floortri = {{0, 0, 0}, {0, 0, 4}, {4, 0, 0}};
// From the edges in point order, (0, 4, 0) x (0, -4, 4) = (16, 0, 0), hence +x. Listing the points
// the other way round would turn the face to -x.
const std::vector<v3> walltri = {{0, 0, 0}, {0, 4, 0}, {0, 0, 4}};

// The corner uses two objects rather than two faces of one, so that the reported object index
// tells which of them pushed last.
enum class setup { floor, floorbit1, floorhidden, floordouble, degenerate, corner, empty };

// out is the centre after the push, published the contact point in the global record. With a
// result of 0, out repeats the centre and the other outputs keep what sphere() put in.
struct sphererow {
    const char *name;
    setup scene;
    qform form;
    int id;
    v3 centre;
    float r;
    int result;
    v3 out;
    int obj3d, face;
    v3 normal;
    v3 published; // meaningful with a result of 1
};

// Centre (-1, 0.5, 1) is sqrt(1.25) = 1.118 from the floor's edge on the z axis; pushed out to r =
// 2 it lands at (-1.789, 0.894, 1). The edge on the x axis was 1.5 away at its corner, but is
// sqrt(5) = 2.236 away from the new place, so it no longer pushes.
const float edgepush = 2.0f / std::sqrt(1.25f);

// A plane touches at a distance of exactly r, an edge needs less than r. In "edge within r" the
// centre (-1.5, 2, 2) is 2.5 from (0, 0, 2): r 2.5 gives nothing, r 3 moves it along (-0.6, 0.8,
// 0) to (-1.8, 2.4, 2). A centre on the plane of a single-sided face counts as behind it.
const sphererow sphererows[] = {
    {"resting at exactly r", setup::floor, dst, 0, {1, 2, 1}, 2.0f, 1, {1, 2, 1}, 0, 0, {0, 1, 0}, {1, 0, 1}},
    {"pushed out of the plane", setup::floor, dst, 0, {1, 0.5f, 1}, 2.0f, 1, {1, 2, 1}, 0, 0, {0, 1, 0}, {1, 0, 1}},
    {"beyond r", setup::floor, dst, 0, {1, 2.5f, 1}, 2.0f, 0, {1, 2.5f, 1}, -1, 0, {7, 7, 7}, {}},
    {"edge at exactly r", setup::floor, dst, 0, {-1.5f, 2, 2}, 2.5f, 0, {-1.5f, 2, 2}, -1, 0, {7, 7, 7}, {}},
    {"centre on the plane, edge at exactly r", setup::floordouble, dst, 0, {-2, 0, 2}, 2.0f, 0, {-2, 0, 2}, -1, 0,
     {7, 7, 7}, {}},
    {"edge within r", setup::floor, dst, 0, {-1.5f, 2, 2}, 3.0f, 1, {-1.8f, 2.4f, 2}, 0, 0, {-0.6f, 0.8f, 0},
     {0, 0, 2}},
    {"back of the plane, single-sided", setup::floor, dst, 0, {-2, 0, 2}, 2.5f, 0, {-2, 0, 2}, -1, 0, {7, 7, 7}, {}},
    // The first edge pushes; the third is then measured from the moved
    // centre and no longer reaches it.
    {"edges measured from the moved centre", setup::floor, dst, 0, {-1, 0.5f, 1}, 2.0f, 1,
     {-edgepush, edgepush * 0.5f, 1}, 0, 0, {-1 / std::sqrt(1.25f), 0.5f / std::sqrt(1.25f), 0}, {0, 0, 1}},
    {"back face, single-sided", setup::floor, dst, 0, {1, -1, 1}, 2.0f, 0, {1, -1, 1}, -1, 0, {7, 7, 7}, {}},
    {"back face, double-sided", setup::floordouble, dst, 0, {1, -1, 1}, 2.0f, 1, {1, -2, 1}, 0, 0, {0, -1, 0},
     {1, 0, 1}},
    {"radius 0", setup::floordouble, dst, 0, {1, 0, 1}, 0.0f, 0, {1, 0, 1}, -1, 0, {7, 7, 7}, {}},
    {"zero normal", setup::degenerate, dst, 0, {1, 0, 0}, 2.0f, 0, {1, 0, 0}, -1, 0, {7, 7, 7}, {}},
    {"src r 0.5 acts as 1.0", setup::floor, src, 0, {1, 0.75f, 1}, 0.5f, 1, {1, 1, 1}, 0, 0, {0, 1, 0}, {1, 0, 1}},
    {"dst r 0.5 is 0.5", setup::floor, dst, 0, {1, 0.75f, 1}, 0.5f, 0, {1, 0.75f, 1}, -1, 0, {7, 7, 7}, {}},
    {"portal r 0.5 acts as 1.0", setup::floor, portal, 0, {1, 0.75f, 1}, 0.5f, 1, {1, 1, 1}, 0, 0, {0, 1, 0},
     {1, 0, 1}},
    {"mask 0 skips a bit-1 face", setup::floorbit1, src, 0, {1, 1, 1}, 2.0f, 0, {1, 1, 1}, -1, 0, {7, 7, 7}, {}},
    {"mask 1 tests a bit-1 face", setup::floorbit1, src, 1, {1, 1, 1}, 2.0f, 1, {1, 2, 1}, 0, 0, {0, 1, 0},
     {1, 0, 1}},
    {"mask 2 shares no bit", setup::floorbit1, src, 2, {1, 1, 1}, 2.0f, 0, {1, 1, 1}, -1, 0, {7, 7, 7}, {}},
    {"mask 0 skips a hidden object", setup::floorhidden, dst, 0, {1, 1, 1}, 2.0f, 0, {1, 1, 1}, -1, 0, {7, 7, 7},
     {}},
    {"mask 1 tests a hidden object", setup::floorhidden, dst, 1, {1, 1, 1}, 2.0f, 1, {1, 2, 1}, 0, 0, {0, 1, 0},
     {1, 0, 1}},
    // Floor first pushes up, then the wall pushes out: the wall is reported.
    {"last contact reported", setup::corner, src, 0, {1, 1, 1}, 2.0f, 1, {2, 2, 1}, 1, 0, {1, 0, 0}, {0, 2, 1}},
    {"empty scene", setup::empty, src, 0, {1, 1, 1}, 2.0f, 0, {1, 1, 1}, -1, 0, {7, 7, 7}, {}},
    {"empty scene, dst", setup::empty, dst, 0, {1, 1, 1}, 2.0f, 0, {1, 1, 1}, -1, 0, {7, 7, 7}, {}},
};

TEST_F(kq_scn3dcollisiontest, SphereTable)
{
    for (const sphererow &row : sphererows) {
        SCOPED_TRACE(row.name);
        // A new scene for each row makes the object indices start at 0 again and drops the flags
        // set by the last row. The record is reset too, or one row's hit would spoil the
        // untouched() check of a later miss.
        kq_scn3d_free(scene);
        scene = kq_scn3d_new();
        *kq_col3dinfo_get() = sentinel;
        switch (row.scene) {
        case setup::floor:
        case setup::floorbit1:
        case setup::floorhidden:
        case setup::floordouble:
            face(object(0, 0, 0), floortri, row.scene == setup::floordouble);
            break;
        case setup::degenerate:
            face(object(0, 0, 0), {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, true);
            break;
        case setup::corner:
            face(object(0, 0, 0), floortri);
            face(object(0, 0, 0), walltri);
            break;
        case setup::empty:
            break;
        }
        ready();
        if (row.scene == setup::floorbit1) {
            // The blend flag is what keeps mask 0 out: CylinderTable has objects with collisionid
            // 1 and no flag, and mask 0 hits them. Other masks are compared bitwise with
            // collisionid, so 1 & 1 tests the face and 2 & 1 = 0 does not.
            scene->obj3d[0].face[0].flags |= kq_obj3d_faceflagblend;
            scene->obj3d[0].collisionid = 1;
        }
        if (row.scene == setup::floorhidden) {
            kq_obj3d_hide(&scene->obj3d[0]);
            scene->obj3d[0].collisionid = 1;
        }
        const answer a = sphere(row.form, row.id, row.centre, row.r);
        EXPECT_EQ(a.result, row.result) << show(a);
        EXPECT_NEAR(a.x, row.out.x, 1e-5f);
        EXPECT_NEAR(a.y, row.out.y, 1e-5f);
        EXPECT_NEAR(a.z, row.out.z, 1e-5f);
        EXPECT_EQ(a.obj3d, row.obj3d);
        EXPECT_EQ(a.face, row.face);
        EXPECT_NEAR(a.nx, row.normal.x, 1e-5f);
        EXPECT_NEAR(a.ny, row.normal.y, 1e-5f);
        EXPECT_NEAR(a.nz, row.normal.z, 1e-5f);
        const kq_teng3dcol3dinfo &info = *kq_col3dinfo_get();
        if (row.result == 0) {
            EXPECT_TRUE(untouched(info));
            continue;
        }
        // Only the type, object, face, position and normal change.
        EXPECT_EQ(info.type, kq_col3d_typescene);
        EXPECT_EQ(info.actor, sentinel.actor);
        EXPECT_EQ(info.eventbox, sentinel.eventbox);
        EXPECT_EQ(info.sector, sentinel.sector);
        EXPECT_EQ(info.obj3d, row.obj3d);
        EXPECT_EQ(info.face, row.face);
        // The record has the contact on the face, not the pushed centre: in the first floor rows
        // the centre ends at (1, 2, 1) and the record says (1, 0, 1).
        EXPECT_NEAR(info.posx, row.published.x, 1e-5f);
        EXPECT_NEAR(info.posy, row.published.y, 1e-5f);
        EXPECT_NEAR(info.posz, row.published.z, 1e-5f);
        EXPECT_EQ(info.normx, a.nx);
        EXPECT_EQ(info.normy, a.ny);
        EXPECT_EQ(info.normz, a.nz);
    }
}

// The dst forms read the camera points and the placed sphere, not the source.
TEST_F(kq_scn3dcollisiontest, DstReadsTheCameraSpace)
{
    face(object(0, 0, 0), floortri);
    ready();
    kq_tobj3d *o = &scene->obj3d[0];
    for (int k = 0; k < o->nbpoint; k++)
        o->pointdst3d[k].y += 10.0f;
    // Points and placed position have to move together, since the object's sphere is tested at
    // posdst before its faces. The source points stay, which is why the src query below still ends
    // at y = 2.
    o->posdsty += 10.0f;
    EXPECT_EQ(sphere(dst, 0, {1, 1, 1}, 2.0f).result, 0);
    const answer a = sphere(dst, 0, {1, 11, 1}, 2.0f);
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.y, 12.0f);
    EXPECT_EQ(sphere(src, 0, {1, 1, 1}, 2.0f).y, 2.0f);
    // Placed out of reach, the object is passed over before its faces.
    o->posdsty -= 100.0f;
    // The points are still at y = 10 and within reach, so the miss comes from the sphere, now
    // placed at y = -90.
    EXPECT_EQ(sphere(dst, 0, {1, 11, 1}, 2.0f).result, 0);
}

// Under a camera that turns, the object's sphere centre turns with its
// points: the camera at the origin with angles 0 maps x and z to -x and -z.
TEST_F(kq_scn3dcollisiontest, DstSphereCentresTurnWithTheCamera)
{
    for (bool sprite : {false, true}) {
        kq_scn3d_free(scene);
        scene = kq_scn3d_new();
        // The face lies far to one side of the object's origin, at x 9 to 13. In the turning case
        // the query is at x = -10, so a sphere centre left unturned would be about 20 away and the
        // object would be passed over.
        face(object(0, 0, 0), {{9, 0, 2}, {9, 0, 6}, {13, 0, 2}});
        ready();
        kq_tobj3d *o = &scene->obj3d[0];
        const float turn = sprite ? 1.0f : -1.0f;
        if (sprite)
            o->flags |= kq_obj3d_flagsprite;
        // A sprite's points are only moved; its matrix is not read.
        o->matrix = {{turn, 0, 0, 0, 1, 0, 0, 0, turn}};
        // Negating x and z together is half a turn about y, so the face still looks to +y;
        // negating one of them alone would swap front and back.
        for (int k = 0; k < o->nbpoint; k++)
            o->pointdst3d[k] = {turn * o->pointsrc3d[k].x, o->pointsrc3d[k].y, turn * o->pointsrc3d[k].z};
        const float x = turn * 10.0f, z = turn * 3.0f;
        const answer a = cylinder(dst, 0, {x, 5, z}, 0.0f, {x, -5, z});
        EXPECT_EQ(a.result, 1) << sprite;
        EXPECT_EQ(a.y, 0.0f) << sprite;
        EXPECT_EQ(sphere(dst, 0, {x, 1, z}, 2.0f).result, 1) << sprite;
    }
}

// Index -1 walks everything; any other index one object's one face.
TEST_F(kq_scn3dcollisiontest, ObjectAndFaceIndex)
{
    const int a = object(0, 0, 0);
    face(a, floortri);
    face(a, walltri);
    const int b = object(0, 0, 0);
    face(b, floortri);
    ready();
    struct row {
        int obj3d, face, result, outobj3d, outface;
    };
    // With -1 the face index 5 is ignored and the sphere is pushed in turn: floor to (1, 2, 1),
    // wall to (2, 2, 1), then the second object's floor, which at exactly r still counts and is
    // reported as 1, 0. Indices out of range give 0 and come back as they were; -2 is no wildcard.
    const row rows[] = {
        {-1, 5, 1, 1, 0}, {0, 0, 1, 0, 0}, {0, 1, 1, 0, 1}, {1, 0, 1, 1, 0},
        {0, 2, 0, 0, 2},  {0, -1, 0, 0, -1}, {2, 0, 0, 2, 0}, {-2, 0, 0, -2, 0},
    };
    for (qform f : {dst, src, portal}) {
        for (const row &r : rows) {
            SCOPED_TRACE(std::string(formname(f)) + " object " + std::to_string(r.obj3d) + " face " +
                         std::to_string(r.face));
            const answer s = sphere(f, 0, {1, 1, 1}, 2.0f, r.obj3d, r.face);
            EXPECT_EQ(s.result, r.result);
            EXPECT_EQ(s.obj3d, r.outobj3d);
            EXPECT_EQ(s.face, r.outface);
            const answer c = cylinder(f, 0, {1, 1, 1}, 0.0f, {1, -1, 1}, r.obj3d, r.face);
            // The segment runs straight down at x = 1, parallel to the wall in x = 0, so object 0,
            // face 1 gives no hit here although the sphere touched it.
            EXPECT_EQ(c.result, r.obj3d == 0 && r.face == 1 ? 0 : r.result) << show(c);
        }
    }
}

// ---- the swept segment ----

// Square walls across z, facing -z (towards the origin), as two triangles.
std::vector<v3> wallat(float z)
{
    // One triangle with its base on y = -10 and its tip at (0, 10): at y = 0 it reaches from x =
    // -5 to 5, so the z axis passes well inside. Its edges give (10, 20, 0) x (10, -20, 0) = (0,
    // 0, -400), the normal -z.
    return {{-10, -10, z}, {0, 10, z}, {10, -10, z}};
}

TEST_F(kq_scn3dcollisiontest, CylinderTwoWallsTheNearerWhateverTheOrder)
{
    for (bool nearfirst : {true, false}) {
        for (qform f : {dst, src, portal}) {
            for (float r : {0.0f, 1.0f}) {
                SCOPED_TRACE(std::string(formname(f)) + (nearfirst ? " near first" : " far first") + " r " +
                             std::to_string(r));
                kq_scn3d_free(scene);
                scene = kq_scn3d_new();
                *kq_col3dinfo_get() = sentinel;
                const int first = object(0, 0, 0);
                face(first, wallat(nearfirst ? 5.0f : 10.0f));
                const int second = object(0, 0, 0);
                face(second, wallat(nearfirst ? 10.0f : 5.0f));
                ready();
                const answer a = cylinder(f, 0, {0, 0, 0}, r, {0, 0, 20});
                EXPECT_EQ(a.result, 1);
                EXPECT_EQ(a.obj3d, nearfirst ? first : second);
                EXPECT_EQ(a.face, 0);
                EXPECT_EQ(a.x, 0.0f);
                EXPECT_EQ(a.y, 0.0f);
                EXPECT_NEAR(a.z, 5.0f - r, 1e-5f);
                EXPECT_EQ(a.nz, -1.0f);
                const kq_teng3dcol3dinfo &info = *kq_col3dinfo_get();
                EXPECT_EQ(info.type, kq_col3d_typescene);
                EXPECT_EQ(info.obj3d, a.obj3d);
                EXPECT_NEAR(info.posz, 5.0f, 1e-5f); // the contact before the push
                EXPECT_EQ(info.normz, -1.0f);
                EXPECT_EQ(info.actor, sentinel.actor);
                EXPECT_EQ(info.sector, sentinel.sector);
            }
        }
    }
}

// collisionid is the object's mask and id the query's. Mask 0 stops a segment from either side of
// a single-sided face, mask 1 just from the front. On a miss out equals end.
struct cylinderrow {
    const char *name;
    bool doubleside;
    uint32_t collisionid;
    int id;
    v3 start;
    float r;
    v3 end;
    int result;
    v3 out;
    v3 normal;
};

// Against the wall triangle (-10,-10,5) (0,10,5) (10,-10,5), normal -z.
const cylinderrow cylinderrows[] = {
    {"r 0 from behind, mask 0", false, 1, 0, {0, 0, 20}, 0.0f, {0, 0, 0}, 1, {0, 0, 5}, {0, 0, -1}},
    {"r 0 from behind, mask 1, single-sided", false, 1, 1, {0, 0, 20}, 0.0f, {0, 0, 0}, 0, {0, 0, 0}, {7, 7, 7}},
    {"r 0 from behind, mask 1, double-sided", true, 1, 1, {0, 0, 20}, 0.0f, {0, 0, 0}, 1, {0, 0, 5}, {0, 0, 1}},
    // The end stays on the start's side; the face's normal is reported.
    {"r 1 from behind, mask 0", false, 1, 0, {0, 0, 20}, 1.0f, {0, 0, 0}, 1, {0, 0, 6}, {0, 0, -1}},
    {"r 1 in front, mask 0", false, 1, 0, {0, 0, 0}, 1.0f, {0, 0, 20}, 1, {0, 0, 4}, {0, 0, -1}},
    {"r 0 in front, mask 1", false, 1, 1, {0, 0, 0}, 0.0f, {0, 0, 20}, 1, {0, 0, 5}, {0, 0, -1}},
    {"double-sided normal points back to the start", true, 1, 0, {0, -3, 0}, 0.0f, {0, 1, 8}, 1, {0, -0.5f, 5},
     {0, -2.5f / std::sqrt(31.25f), -5.0f / std::sqrt(31.25f)}},
    {"a miss with r 2 leaves the end", false, 0, 0, {50, 0, 0}, 2.0f, {50, 0, 20}, 0, {50, 0, 20}, {7, 7, 7}},
    {"short of the wall", false, 0, 0, {0, 0, 0}, 0.0f, {0, 0, 4}, 0, {0, 0, 4}, {7, 7, 7}},
    // Ends on or next to the plane are left to the exact test.
    {"ending on the wall", false, 0, 0, {0, 0, 0}, 0.0f, {0, 0, 5}, 1, {0, 0, 5}, {0, 0, -1}},
    {"a hair past the wall", false, 0, 0, {0, 0, 0}, 0.0f, {0, 0, 5.0001f}, 1, {0, 0, 5}, {0, 0, -1}},
    {"a hair short of the wall", false, 0, 0, {0, 0, 0}, 0.0f, {0, 0, 4.9999f}, 0, {0, 0, 4.9999f}, {7, 7, 7}},
    {"starting a hair off the wall", false, 0, 0, {3, 1, 4.9999f}, 0.0f, {3, 1, 20}, 1, {3, 1, 5}, {0, 0, -1}},
    {"within r of the end: the pushed end reaches", false, 0, 0, {0, 0, 0}, 2.0f, {0, 0, 4}, 1, {0, 0, 3},
     {0, 0, -1}},
    // Just outside the edge (p2, p0) at y = -10: the edge rule needs r.
    {"outside the last edge, r 0", false, 0, 0, {0, -10.5f, 0}, 0.0f, {0, -10.5f, 20}, 0, {0, -10.5f, 20}, {7, 7, 7}},
    {"outside the last edge, within r", false, 0, 0, {0, -10.5f, 0}, 1.0f, {0, -10.5f, 20}, 1, {0, -10.5f, 4},
     {0, 0, -1}},
    // Just outside the first edge (p0, p1): both signs on two edges skip.
    {"outside the first edge, within r", false, 0, 0, {-4.5f, 2, 0}, 1.0f, {-4.5f, 2, 20}, 0, {-4.5f, 2, 20},
     {7, 7, 7}},
    {"zero-length segment", false, 0, 0, {0, 0, 5}, 0.0f, {0, 0, 5}, 0, {0, 0, 5}, {7, 7, 7}},
};

TEST_F(kq_scn3dcollisiontest, CylinderTable)
{
    // With a radius the end need not reach the plane: ending at z = 4 with r 2 it is within 1 of
    // the wall and is pulled back to 5 - 2 = 3. With r 0 the end itself must get there, so 4.9999
    // misses and 5 hits.
    for (const cylinderrow &row : cylinderrows) {
        for (qform f : {dst, src, portal}) {
            SCOPED_TRACE(std::string(row.name) + ", " + formname(f));
            kq_scn3d_free(scene);
            scene = kq_scn3d_new();
            face(object(0, 0, 0), wallat(5.0f), row.doubleside);
            ready();
            scene->obj3d[0].collisionid = row.collisionid;
            // In the row about the double-sided normal, (0, -3, 0) to (0, 1, 8) meets z = 5 at 5/8
            // of its way, y = -3 + 4 * 5/8 = -0.5. The normal is the way back to the start, (0,
            // -2.5, -5), divided by its length sqrt(31.25).
            const answer a = cylinder(f, row.id, row.start, row.r, row.end);
            EXPECT_EQ(a.result, row.result) << show(a);
            EXPECT_NEAR(a.x, row.out.x, 1e-5f);
            EXPECT_NEAR(a.y, row.out.y, 1e-5f);
            EXPECT_NEAR(a.z, row.out.z, 1e-5f);
            EXPECT_NEAR(a.nx, row.normal.x, 1e-5f);
            EXPECT_NEAR(a.ny, row.normal.y, 1e-5f);
            EXPECT_NEAR(a.nz, row.normal.z, 1e-5f);
            EXPECT_EQ(a.obj3d, row.result != 0 ? 0 : -1);
        }
    }
}

// A face of n points is walked as a fan of n - 2 triangles. Each triangle tested adds one to the
// primitive counter and each without contact one more, hence 3 + 3 = 6 for the miss and 3 + 2 = 5
// for the hit, 11 in all.
TEST_F(kq_scn3dcollisiontest, CylinderCountsAMissedPentagon)
{
    // A pentagon in z = 5 and a segment that ends before it: three
    // triangles, each without contact.
    face(object(0, 0, 0), {{-4, -4, 5}, {-5, 2, 5}, {0, 6, 5}, {5, 2, 5}, {4, -4, 5}});
    ready();
    for (qform f : {dst, src, portal}) {
        SCOPED_TRACE(formname(f));
        const int primitives = count(kq_profile_elementnbcolprimitive);
        const int queries = count(kq_profile_elementnbcollision);
        EXPECT_EQ(cylinder(f, 0, {0, 0, -3}, 0.0f, {0, 0, -1}).result, 0);
        EXPECT_EQ(count(kq_profile_elementnbcolprimitive) - primitives, 6);
        EXPECT_EQ(count(kq_profile_elementnbcollision) - queries, 1);
        // A hit on the second triangle: the other two miss, 3 + 2.
        EXPECT_EQ(cylinder(f, 0, {0, -1, 0}, 0.0f, {0, -1, 10}).result, 1);
        EXPECT_EQ(count(kq_profile_elementnbcolprimitive) - primitives, 11);
        EXPECT_EQ(count(kq_profile_elementnbcollision) - queries, 2);
        // A sphere counts the same way.
        EXPECT_EQ(sphere(f, 0, {0, 0, -30}, 1.0f).result, 0);
        EXPECT_EQ(count(kq_profile_elementnbcollision) - queries, 3);
    }
}

// The first edge (p0, p1) is an edge only of a fan's first triangle; in
// later ones it is the diagonal to corner 0.
TEST_F(kq_scn3dcollisiontest, SphereFirstEdgeOnlyWithTheFirstTriangle)
{
    // A folded quad in y = 0: the first triangle faces +y, the second -y.
    // Below it, the diagonal c0-c2 is within r and the rest is not.
    face(object(0, 0, 0), {{0, 0, 0}, {0, 0, 4}, {4, 0, 4}, {1, 0, 3}});
    ready();
    // The second triangle faces the centre, which is sqrt(3) = 1.73 from (2, 0, 2) on the diagonal
    // and so within r. A contact here would mean that the diagonal was taken for an outline edge.
    EXPECT_EQ(sphere(dst, 0, {3, -1, 1}, 2.0f).result, 0);
    // The second triangle alone: there the diagonal is its first edge.
    face(object(0, 0, 0), {{0, 0, 0}, {4, 0, 4}, {1, 0, 3}});
    ready();
    const answer a = sphere(dst, 0, {3, -1, 1}, 2.0f);
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.obj3d, 1);
    EXPECT_NEAR(a.nx, 1 / std::sqrt(3.0f), 1e-6f);
    EXPECT_NEAR(a.ny, -1 / std::sqrt(3.0f), 1e-6f);
    EXPECT_NEAR(a.nz, -1 / std::sqrt(3.0f), 1e-6f);
}

// ---- octrees ----

// A few objects of random triangles, their face octrees and the queries.
class kq_scn3drandomtest : public kq_scn3dcollisiontest {
protected:
    // The constant seed makes runs repeatable. One more or one fewer draw shifts all later scenes
    // and queries, and with them the counts the tests put bounds on; the distribution's algorithm
    // can also differ between standard libraries.
    std::mt19937 random{81};
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }
    v3 point(float half) { return {uniform(-half, half), uniform(-half, half), uniform(-half, half)}; }
    // Eight objects of 30 triangles each around random places.
    void build()
    {
        // Objects lie within 14 of the origin on each axis, face centres within 4 of that and
        // corners within 1.2, so no point is beyond 19.2, inside the half size of 40 used for the
        // object octree.
        for (int i = 0; i < 8; i++) {
            const v3 p = point(14.0f);
            const int index = object(p.x, p.y, p.z);
            for (int f = 0; f < 30; f++) {
                const v3 c = point(4.0f);
                const v3 a = point(1.2f), b = point(1.2f), d = point(1.2f);
                face(index, {{c.x + a.x, c.y + a.y, c.z + a.z}, {c.x + b.x, c.y + b.y, c.z + b.z},
                             {c.x + d.x, c.y + d.y, c.z + d.z}},
                     f % 7 == 0);
            }
        }
        ready();
        for (int i = 0; i < scene->nbobj3d; i++)
            faceoctree(i);
    }
    // A place within reach of some face, now and then anywhere.
    v3 near()
    {
        // About one place in four is anywhere in a cube of half size 20, so misses occur too. The
        // rest start from a point of pointdst3d, which ready() has filled with world positions,
        // and move by up to 2.5 on each axis.
        if (random() % 4 == 0)
            return point(20.0f);
        const kq_tobj3d &o = scene->obj3d[random() % static_cast<unsigned>(scene->nbobj3d)];
        const kq_tvector3 &p = o.pointdst3d[random() % static_cast<unsigned>(o.nbpoint)];
        const v3 d = point(2.5f);
        return {p.x + d.x, p.y + d.y, p.z + d.z};
    }
    // How many slots of the object's face octree hold the face.
    int slots(int obj3d, int face) const
    {
        const kq_toctree &t = scene->obj3d[obj3d].octree;
        int n = 0;
        for (int k = 0; k < t.nbnode; k++)
            for (int i = 0; i < t.node[k].nbinclude; i++)
                n += t.node[k].include[i].id == face ? 1 : 0;
        for (int i = 0; i < t.nbexclude; i++)
            n += t.exclude[i].id == face ? 1 : 0;
        return n;
    }
};

TEST_F(kq_scn3drandomtest, SegmentsWithAndWithoutFaceOctrees)
{
    build();
    int octreeprimitives = 0, plainprimitives = 0, hits = 0;
    for (int q = 0; q < 500; q++) {
        const v3 s = near();
        const v3 e = near();
        const float r = q % 3 == 0 ? 0.0f : uniform(0.1f, 1.0f);
        // With mask 1 just object q % 8 shares a bit, as the others have collisionid 0; with mask
        // 0 all objects take part. The loop's last line clears the bit again for the next query.
        const int id = q % 2;
        scene->obj3d[q % 8].collisionid = 1;
        int before = count(kq_profile_elementnbcolprimitive);
        const answer tree = cylinder(src, id, s, r, e);
        octreeprimitives += count(kq_profile_elementnbcolprimitive) - before;
        setoctrees(false);
        before = count(kq_profile_elementnbcolprimitive);
        const answer plain = cylinder(src, id, s, r, e);
        plainprimitives += count(kq_profile_elementnbcolprimitive) - before;
        const answer camera = cylinder(dst, id, s, r, e);
        // Put back before the first ASSERT, which can leave the test: TearDown must find the
        // octrees in the objects.
        setoctrees(true);
        SCOPED_TRACE("query " + std::to_string(q) + ": " + show(plain) + " / " + show(tree));
        ASSERT_EQ(tree.result, plain.result);
        EXPECT_EQ(tree.obj3d, plain.obj3d);
        EXPECT_EQ(tree.face, plain.face);
        // The tree can visit faces in another order and so shorten the segment in other steps,
        // which costs rounding; object and face still have to agree exactly.
        EXPECT_NEAR(tree.x, plain.x, 1e-4f);
        EXPECT_NEAR(tree.y, plain.y, 1e-4f);
        EXPECT_NEAR(tree.z, plain.z, 1e-4f);
        EXPECT_NEAR(tree.nx, plain.nx, 1e-4f);
        EXPECT_NEAR(tree.ny, plain.ny, 1e-4f);
        EXPECT_NEAR(tree.nz, plain.nz, 1e-4f);
        // Camera space equal to world space: the dst form agrees exactly.
        EXPECT_TRUE(same(camera, plain)) << show(camera);
        hits += plain.result;
        scene->obj3d[q % 8].collisionid = 0;
    }
    // Of 500 queries more than 40 must hit and more than 40 miss, otherwise the agreement above
    // would prove little. Primitives are compared over the whole run, as a single query need not
    // gain from the tree.
    EXPECT_GT(hits, 40);
    EXPECT_LT(hits, 460);
    EXPECT_LT(octreeprimitives, plainprimitives);
}

TEST_F(kq_scn3drandomtest, SpheresTouchingOneFaceWithAndWithoutFaceOctrees)
{
    // Each push moves the centre for the faces after it, so with several contacts the outcome
    // hangs on the order of the walk. Octree and plain results are therefore compared just where
    // no face or one face alone can push.
    build();
    int octreeprimitives = 0, plainprimitives = 0, single = 0, exact = 0;
    for (int q = 0; q < 500; q++) {
        const v3 c = near();
        const float r = uniform(0.5f, 2.5f);
        int before = count(kq_profile_elementnbcolprimitive);
        const answer tree = sphere(src, 0, c, r);
        octreeprimitives += count(kq_profile_elementnbcolprimitive) - before;
        setoctrees(false);
        before = count(kq_profile_elementnbcolprimitive);
        const answer plain = sphere(src, 0, c, r);
        plainprimitives += count(kq_profile_elementnbcolprimitive) - before;
        // Touching one face: one face alone pushes, and from where it
        // pushed no other face reaches.
        int touched = 0;
        answer alone{};
        for (int o = 0; o < scene->nbobj3d; o++)
            for (int f = 0; f < scene->obj3d[o].nbface; f++) {
                const answer one = sphere(src, 0, c, r, o, f);
                if (one.result != 0) {
                    touched++;
                    alone = one;
                }
            }
        // One face touched from c is not enough: the push itself could bring the sphere up to a
        // second face. So the other faces are asked again from the moved centre, and the first
        // contact ends both loops through clear.
        bool clear = touched == 1;
        for (int o = 0; clear && o < scene->nbobj3d; o++)
            for (int f = 0; clear && f < scene->obj3d[o].nbface; f++)
                clear = (o == alone.obj3d && f == alone.face) ||
                        sphere(src, 0, {alone.x, alone.y, alone.z}, r, o, f).result == 0;
        // Back on before the continue statements below, or the next query would run its octree
        // pass without trees.
        setoctrees(true);
        if (touched == 0) {
            EXPECT_TRUE(same(tree, plain)) << show(plain) << " / " << show(tree);
            EXPECT_EQ(tree.result, 0);
        }
        if (!clear)
            continue;
        single++;
        SCOPED_TRACE("query " + std::to_string(q));
        EXPECT_TRUE(same(plain, alone)) << show(plain) << " / " << show(alone);
        // The octree may hold a face in more than one node (siblings that
        // tighten to the same box keep it both); each visit pushes again,
        // from a centre already at r, which moves it only by rounding.
        if (slots(alone.obj3d, alone.face) == 1) {
            EXPECT_TRUE(same(tree, plain)) << show(plain) << " / " << show(tree);
            exact++;
            continue;
        }
        EXPECT_EQ(tree.result, plain.result);
        EXPECT_EQ(tree.obj3d, plain.obj3d);
        EXPECT_EQ(tree.face, plain.face);
        EXPECT_NEAR(tree.x, plain.x, 1e-5f);
        EXPECT_NEAR(tree.y, plain.y, 1e-5f);
        EXPECT_NEAR(tree.z, plain.z, 1e-5f);
        EXPECT_NEAR(tree.nx, plain.nx, 1e-5f);
        EXPECT_NEAR(tree.ny, plain.ny, 1e-5f);
        EXPECT_NEAR(tree.nz, plain.nz, 1e-5f);
    }
    EXPECT_GT(single, 40);
    EXPECT_GT(exact, 20);
    EXPECT_LT(octreeprimitives, plainprimitives);
}

TEST_F(kq_scn3drandomtest, PortalFormsEqualSrcForms)
{
    build();
    // A zeroed octree has no nodes and must act like a null one, giving the same answers as the
    // src form.
    kq_toctree empty{};
    objectoctree(40.0f);
    for (int q = 0; q < 200; q++) {
        const v3 a = near();
        const v3 b = near();
        const float r = uniform(0.0f, 2.0f);
        SCOPED_TRACE("query " + std::to_string(q));
        const answer s = sphere(src, 0, a, r);
        EXPECT_TRUE(same(sphere(portal, 0, a, r, -1, 0, nullptr), s));
        EXPECT_TRUE(same(sphere(portal, 0, a, r, -1, 0, &empty), s));
        const answer c = cylinder(src, 0, a, r, b);
        EXPECT_TRUE(same(cylinder(portal, 0, a, r, b, -1, 0, nullptr), c));
        EXPECT_TRUE(same(cylinder(portal, 0, a, r, b, -1, 0, &empty), c));
        // Through an octree of the objects: the same stop and face.
        const answer t = cylinder(portal, 0, a, r, b, -1, 0, objects);
        // Just the segment is compared through the object octree: it reports the nearest stop in
        // whatever order the objects come, while a sphere reports its last push.
        ASSERT_EQ(t.result, c.result);
        EXPECT_EQ(t.obj3d, c.obj3d);
        EXPECT_EQ(t.face, c.face);
        EXPECT_NEAR(t.x, c.x, 1e-4f);
        EXPECT_NEAR(t.y, c.y, 1e-4f);
        EXPECT_NEAR(t.z, c.z, 1e-4f);
        // An index other than -1 does not walk the object octree.
        EXPECT_TRUE(same(cylinder(portal, 0, a, r, b, 1, 3, objects), cylinder(src, 0, a, r, b, 1, 3)));
    }
}

// The node tests: -1 skips, 0 descends; items always 0.
TEST_F(kq_scn3dcollisiontest, OctreeCallbacksNodeTests)
{
    // With a null item the callbacks judge a node's box against the query held in the global
    // context, so the context is filled by hand here. The segment's end is read through resultx,
    // resulty and resultz, the same slots that carry the stop out.
    float endx = 10.0f, endy = 0.0f, endz = 0.0f;
    kq_tscn3dcol3dcb &q = ptr_tscn3dcol3dcb;
    q = kq_tscn3dcol3dcb{};
    q.radius = 1.0f;
    q.resultx = &endx;
    q.resulty = &endy;
    q.resultz = &endz;
    struct row {
        v3 centre, half;
        float radius;
        int sphere, segment;
    };
    // Query centre / segment start (0, 0, 0), r 1, segment to (10, 0, 0).
    const row rows[] = {
        {{1.5f, 0, 0}, {1, 1, 1}, 1.8f, 0, 0}, // reaches
        {{2.9f, 0, 0}, {1, 1, 1}, 1.8f, -1, 0}, // the sphere falls short
        {{1.5f, 0, 0}, {0.4f, 9, 9}, 9.0f, -1, 0}, // box on x: 0.4 > 1.5 - 1 fails
        {{1.4f, 0, 0}, {0.5f, 9, 9}, 9.0f, 0, 0},
        {{5, 3, 0}, {1, 1, 1}, 1.8f, -1, -1},    // 3 from the segment, reach 2.8
        {{5, 2.5f, 0}, {0.2f, 0.2f, 0.2f}, 2.0f, -1, -1}, // both ends below the grown box on y
        {{-2.5f, 0, 0}, {1, 1, 1}, 2.5f, -1, -1}, // both ends above on x
    };
    // The sphere reaches 1.8 + 1 = 2.8, so a node at 2.9 is skipped, while the segment to x = 10
    // runs through it. The box counts too: at 1.5 with half size 0.4 it begins at 1.1, beyond r;
    // at 1.4 with 0.5 it begins at 0.9. In the last row the box grown by r ends at -2.5 + 1 + 1 =
    // -0.5, short of both ends of the segment.
    for (const row &r : rows) {
        SCOPED_TRACE(std::to_string(r.centre.x) + ", " + std::to_string(r.centre.y));
        EXPECT_EQ(kq_scn3d_testcol3dspheresrccbk(r.centre.x, r.centre.y, r.centre.z, r.half.x, r.half.y, r.half.z,
                                                 r.radius, nullptr, nullptr),
                  r.sphere);
        EXPECT_EQ(kq_scn3d_portaltestcol3dspheresrccbk(r.centre.x, r.centre.y, r.centre.z, r.half.x, r.half.y,
                                                       r.half.z, r.radius, nullptr, nullptr),
                  r.sphere);
        EXPECT_EQ(kq_scn3d_testcol3dcylindersrccbk(r.centre.x, r.centre.y, r.centre.z, r.half.x, r.half.y, r.half.z,
                                                   r.radius, nullptr, nullptr),
                  r.segment);
        EXPECT_EQ(kq_scn3d_portaltestcol3dcylindersrccbk(r.centre.x, r.centre.y, r.centre.z, r.half.x, r.half.y,
                                                         r.half.z, r.radius, nullptr, nullptr),
                  r.segment);
    }
    // Items that are no face of the context's object, no object of its
    // scene: 0, nothing written.
    int stray = 0;
    EXPECT_EQ(kq_scn3d_testcol3dspheresrccbk(0, 0, 0, 1, 1, 1, 1, &stray, nullptr), 0);
    EXPECT_EQ(kq_scn3d_portaltestcol3dspheresrccbk(0, 0, 0, 1, 1, 1, 1, &stray, nullptr), 0);
    EXPECT_EQ(kq_scn3d_testcol3dcylindersrccbk(0, 0, 0, 1, 1, 1, 1, &stray, nullptr), 0);
    EXPECT_EQ(kq_scn3d_portaltestcol3dcylindersrccbk(0, 0, 0, 1, 1, 1, 1, &stray, nullptr), 0);
    EXPECT_EQ(endx, 10.0f);
    // The context is global and still points at the locals endx, endy and endz, so it is cleared
    // before they go.
    q = kq_tscn3dcol3dcb{};
}

// The context holds its fields in this order; no query leaves the
// caller's outputs in it.
TEST_F(kq_scn3dcollisiontest, ContextOrderAndLifetime)
{
    using c = kq_tscn3dcol3dcb;
    const size_t order[] = {offsetof(c, scn3d),    offsetof(c, obj3d),      offsetof(c, id),
                            offsetof(c, x),        offsetof(c, y),          offsetof(c, z),
                            offsetof(c, radius),   offsetof(c, resultx),    offsetof(c, resulty),
                            offsetof(c, resultz),  offsetof(c, obj3dindex), offsetof(c, faceindex),
                            offsetof(c, normx),    offsetof(c, normy),      offsetof(c, normz),
                            offsetof(c, flag)};
    for (size_t i = 1; i < sizeof order / sizeof order[0]; i++)
        EXPECT_LT(order[i - 1], order[i]) << i;
    face(object(0, 0, 0), floortri);
    ready();
    EXPECT_EQ(sphere(src, 0, {1, 1, 1}, 2.0f).result, 1);
    // During the query this held the address of a field in the answer local to sphere(), which is
    // gone by now. Left in place, a later callback could write through it.
    EXPECT_EQ(ptr_tscn3dcol3dcb.resultx, nullptr);
    EXPECT_EQ(ptr_tscn3dcol3dcb.scn3d, nullptr);
    // A stray face item after the query reaches nothing.
    EXPECT_EQ(kq_scn3d_testcol3dspheresrccbk(0, 0, 0, 1, 1, 1, 1, &scene->obj3d[0].face[0], nullptr), 0);
}

// ---- the face octree's insert callback ----

TEST_F(kq_scn3dcollisiontest, InsertOctreeCallbackModes)
{
    const int index = object(10, 0, 0);
    face(index, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}});        // world x 10 .. 12, y 0 .. 2
    face(index, {{4, 4, 4}, {5, 4, 4}, {4, 6, 4}, {5, 6, 5}}); // world 14 .. 15, 4 .. 6, 4 .. 5
    ready();
    kq_tobj3d *o = &scene->obj3d[index];
    // sizes go in through three pointers and outsizes is what they hold afterwards; a null return
    // leaves them unchanged. radius starts at -3, which no face can yield, so -3 afterwards means
    // it was not written.
    struct row {
        const char *name;
        int mode;
        v3 centre, sizes;
        int index;
        bool withradius;
        int face; // -1: null
        v3 outsizes;
        float outradius;
        int outindex;
    };
    // Mode 0 wants the face to fit a box around the given centre and gives back how far it reaches
    // from there: face 1 spans x 14 to 15, y 4 to 6, z 4 to 5, which from (11, 1, 0) is (4, 5, 5)
    // with radius sqrt(16 + 25 + 25). Mode 1 gives the middle of the face, (14.5, 5, 4.5), and
    // mode 2 its half sizes, (0.5, 1, 0.5).
    const row rows[] = {
        {"fits", 0, {11, 1, 0}, {1, 1, 1}, 0, true, 0, {1, 1, 0}, std::sqrt(2.0f), 0},
        {"from index 1", 0, {11, 1, 0}, {9, 9, 9}, 1, true, 1, {4, 5, 5}, std::sqrt(66.0f), 1},
        {"too small", 0, {11, 1, 0}, {0.9f, 1, 1}, 0, true, -1, {0.9f, 1, 1}, -3, 0},
        {"negative index starts at 0", 0, {11, 1, 0}, {1, 1, 1}, -5, true, 0, {1, 1, 0}, std::sqrt(2.0f), 0},
        {"past the faces", 0, {11, 1, 0}, {99, 99, 99}, 2, true, -1, {99, 99, 99}, -3, 2},
        {"no radius slot", 0, {11, 1, 0}, {9, 9, 9}, 0, false, -1, {9, 9, 9}, -3, 0},
        {"centre", 1, {0, 0, 0}, {0, 0, 0}, 1, true, 1, {14.5f, 5, 4.5f}, -3, 1},
        {"extent", 2, {0, 0, 0}, {0, 0, 0}, 1, true, 1, {0.5f, 1, 0.5f}, std::sqrt(1.5f), 1},
        {"extent of a bad face", 2, {0, 0, 0}, {0, 0, 0}, 2, true, -1, {0, 0, 0}, -3, 2},
        {"centre without radius slot", 1, {0, 0, 0}, {0, 0, 0}, 0, false, -1, {0, 0, 0}, -3, 0},
        {"another mode", 3, {11, 1, 0}, {9, 9, 9}, 0, true, -1, {9, 9, 9}, -3, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        float sx = r.sizes.x, sy = r.sizes.y, sz = r.sizes.z, radius = -3;
        int32_t id = r.index;
        void *got = kq_scn3d_insertoctreecallback(r.centre.x, r.centre.y, r.centre.z, &sx, &sy, &sz,
                                                  r.withradius ? &radius : nullptr, &id, o, r.mode);
        EXPECT_EQ(got, r.face < 0 ? nullptr : &o->face[r.face]);
        EXPECT_FLOAT_EQ(sx, r.outsizes.x);
        EXPECT_FLOAT_EQ(sy, r.outsizes.y);
        EXPECT_FLOAT_EQ(sz, r.outsizes.z);
        EXPECT_FLOAT_EQ(radius, r.outradius);
        EXPECT_EQ(id, r.outindex);
    }
    // The exclude query (no slots) and a null object answer null.
    int32_t id = 0;
    EXPECT_EQ(kq_scn3d_insertoctreecallback(0, 0, 0, nullptr, nullptr, nullptr, nullptr, &id, o, 0), nullptr);
    float sx = 9, sy = 9, sz = 9, radius = 9;
    EXPECT_EQ(kq_scn3d_insertoctreecallback(11, 1, 0, &sx, &sy, &sz, &radius, &id, nullptr, 0), nullptr);
}

// Every face lands in the built octree; a NaN face in none, harmlessly.
TEST_F(kq_scn3drandomtest, FaceOctreeHoldsEveryFace)
{
    const int index = object(3, -2, 1);
    for (int f = 0; f < 200; f++) {
        const v3 c = point(20.0f);
        face(index, {{c.x, c.y, c.z}, {c.x + 1, c.y, c.z}, {c.x, c.y + 1, c.z + 0.5f}});
    }
    face(index, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    ready();
    kq_tobj3d *o = &scene->obj3d[index];
    // Set after ready(), so that the object's sphere and sizes, and with them the root box, are
    // still finite, but before faceoctree(), which must meet the NaN while inserting.
    o->pointsrc3d[o->pointface[o->face[200].firstpointface].point].x = nan;
    faceoctree(index);
    const kq_toctree &t = scene->obj3d[index].octree;
    std::vector<int> seen(201, 0);
    for (int n = 0; n < t.nbnode; n++)
        for (int i = 0; i < t.node[n].nbinclude; i++) {
            const kq_toctreeitem &item = t.node[n].include[i];
            ASSERT_GE(item.id, 0);
            ASSERT_LT(item.id, 201);
            EXPECT_EQ(item.pointer, &scene->obj3d[index].face[item.id]);
            seen[static_cast<size_t>(item.id)]++;
        }
    // At least once rather than exactly once, since more than one node may hold a face. The NaN
    // face must be in no node and not in the exclude list either.
    for (int f = 0; f < 200; f++)
        EXPECT_GE(seen[static_cast<size_t>(f)], 1) << f;
    EXPECT_EQ(seen[200], 0);
    EXPECT_EQ(t.nbexclude, 0);
    // A segment through each face's middle, along its normal, stops.
    for (int f = 0; f < 200; f++) {
        v3 p[3];
        for (int k = 0; k < 3; k++) {
            const kq_tvector3 &q = o->pointsrc3d[o->pointface[o->face[f].firstpointface + k].point];
            p[k] = {q.x + o->posx, q.y + o->posy, q.z + o->posz};
        }
        const v3 m = {(p[0].x + p[1].x + p[2].x) / 3, (p[0].y + p[1].y + p[2].y) / 3, (p[0].z + p[1].z + p[2].z) / 3};
        const v3 u = {p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z};
        const v3 w = {p[2].x - p[1].x, p[2].y - p[1].y, p[2].z - p[1].z};
        // The cross product of two edges, not scaled to length 1. For these faces it is about (1,
        // 0, 0) x (-1, 1, 0.5) = (0, -0.5, 1), so the segment starts 1.1 in front of the face's
        // middle and ends 1.1 behind it. Another face in its way would do as well, for just the
        // result is checked.
        const v3 n = {u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
        EXPECT_EQ(cylinder(src, 0, {m.x + n.x, m.y + n.y, m.z + n.z}, 0.0f, {m.x - n.x, m.y - n.y, m.z - n.z}).result,
                  1)
            << f;
    }
}

// ---- the scene's sphere ----

TEST_F(kq_scn3dcollisiontest, CalculateSphere)
{
    float x = 9, y = 9, z = 9, r = 9;
    kq_scn3d_calculatesphere(nullptr, &x, &y, &z, &r);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(z, 0.0f);
    EXPECT_EQ(r, 0.0f);
    face(object(2, 0, 0), {{0, 0, 0}, {2, 4, 0}, {0, 0, 4}});
    const int hidden = object(0, 0, 0);
    face(hidden, {{-50, 0, 0}, {0, 0, 0}, {0, 1, 0}});
    kq_obj3d_hide(&scene->obj3d[hidden]);
    ready();
    // The expected sphere is that of the box (0, 0, 0) to (4, 4, 4): centre (2, 2, 2), radius
    // sqrt(4 + 4 + 4). The visible points span just x 2 to 4, so the box takes in the origin as
    // well. The hidden object would stretch it to x = -50 if it counted.
    kq_scn3d_calculatesphere(scene, &x, &y, &z, &r);
    EXPECT_EQ(x, 2.0f);
    EXPECT_EQ(y, 2.0f);
    EXPECT_EQ(z, 2.0f);
    EXPECT_EQ(r, std::sqrt(12.0f));
    kq_scn3d_calculatesphere(scene, nullptr, nullptr, nullptr, nullptr);
}

// ---- refusals ----

TEST_F(kq_scn3dcollisiontest, NullSceneAndNullOutputs)
{
    for (qform f : {dst, src, portal}) {
        SCOPED_TRACE(formname(f));
        kq_tscn3d *none = nullptr;
        // The sphere functions are called directly, since sphere() puts the fixture's scene in
        // place of a null one.
        answer a = {0, -7, -7, -7, -1, 0, 7, 7, 7};
        if (f == dst)
            a.result = kq_scn3d_testcol3dspheredst(none, 0, 1, 2, 3, 1, &a.x, &a.y, &a.z, &a.obj3d, &a.face, &a.nx,
                                                   &a.ny, &a.nz);
        else if (f == src)
            a.result = kq_scn3d_testcol3dspheresrc(none, 0, 1, 2, 3, 1, &a.x, &a.y, &a.z, &a.obj3d, &a.face, &a.nx,
                                                   &a.ny, &a.nz);
        else
            a.result = kq_scn3d_portaltestcol3dspheresrc(none, nullptr, 0, 1, 2, 3, 1, &a.x, &a.y, &a.z, &a.obj3d,
                                                         &a.face, &a.nx, &a.ny, &a.nz);
        // Even without a scene the centre is passed on to x, y and z, while the indices and the
        // normal are left as they were.
        EXPECT_TRUE(same(a, {0, 1, 2, 3, -1, 0, 7, 7, 7})) << show(a);
        const answer c = cylinder(f, 0, {1, 2, 3}, 2.0f, {4, 5, 6}, -1, 0, nullptr, nullptr);
        EXPECT_EQ(c.result, 0);
        EXPECT_TRUE(untouched(*kq_col3dinfo_get()));
    }
    // Outputs left out: the queries still run and publish (a missing end
    // reads as the origin, off the floor).
    face(object(5, 0, 5), floortri);
    ready();
    EXPECT_EQ(kq_scn3d_testcol3dspheresrc(scene, 0, 6, 1, 6, 2, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr),
              1);
    EXPECT_EQ(kq_col3dinfo_get()->posy, 0.0f);
    // The segment from (6, 1, 6) to the origin gets down to y = 0 just at its end, and the floor
    // begins only at x = 5 and z = 5.
    EXPECT_EQ(kq_scn3d_testcol3dcylinderdst(scene, 0, 6, 1, 6, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(kq_scn3d_portaltestcol3dcylindersrc(scene, nullptr, 0, 6, 1, 6, 0, nullptr, nullptr, nullptr,
                                                  nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
}

TEST_F(kq_scn3drandomtest, NanPositionsAreHarmless)
{
    build();
    const v3 bad[] = {{nan, 0, 0}, {0, nan, 0}, {0, 0, nan}};
    for (qform f : {dst, src, portal}) {
        for (const v3 &p : bad) {
            for (float r : {1.0f, nan}) {
                SCOPED_TRACE(std::string(formname(f)) + " r " + std::to_string(r));
                EXPECT_EQ(sphere(f, 0, p, r, -1, 0, objects).result, 0);
                EXPECT_EQ(cylinder(f, 0, p, r, {0, 0, 0}, -1, 0, objects).result, 0);
                const answer c = cylinder(f, 0, {0, 0, 0}, r, p, -1, 0, objects);
                EXPECT_EQ(c.result, 0);
                EXPECT_TRUE(std::isnan(c.x) || std::isnan(c.y) || std::isnan(c.z));
            }
        }
        // The loop runs dst, src, portal, so the object octree is built just ahead of the form
        // that uses it; in the first two passes objects is null and the helpers do not pass it on.
        if (f == src)
            objectoctree(40.0f);
    }
    EXPECT_TRUE(untouched(*kq_col3dinfo_get()));
    // NaN points in the scene give no contact either.
    scene->obj3d[0].pointsrc3d[0].x = nan;
    scene->obj3d[0].pointdst3d[0].x = nan;
    for (qform f : {dst, src, portal}) {
        // The query starts from a point of object 0 and asks for its face 0 alone, so no other
        // face can answer in its place.
        const v3 at = {scene->obj3d[0].pointdst3d[1].x, scene->obj3d[0].pointdst3d[1].y,
                       scene->obj3d[0].pointdst3d[1].z};
        EXPECT_EQ(sphere(f, 0, at, 1.0f, 0, 0).result, 0);
    }
}

} // namespace
