/*
 * Tests a triangle collision mesh for a walker: building it from polygons or an object, linking
 * edges, assigning sectors, walking across it, and saving and loading it as an FCOL chunk. Small
 * meshes with known geometry come from square() and strip(), so expected faces, links and slide
 * points can be worked out by hand. A walk carries its current face in a caller-owned index and
 * writes to one global contact record only when it returns 1; the FastCol fixture fills that
 * record with a pattern to detect stray writes. The file tests assemble chunks byte by byte and
 * compare them, or the console lines a load prints, with what is expected.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"
#include "kq_testscn3d.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kq_col3dinfo.h"
#include "kq_driver.h"
#include "kq_fastcol3d.h"
#include "kq_fastcol3dbuild.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_sys.h"
#include "kq_version.h"
#include "kq_bitmap.h"
#include "kq_material3d.h"
#include "kq_scn3d.h"
#include "kq_stream.h"
#include "kq_world3d.h"
#include "kq_testworld3d.h"

namespace {

using bytes = std::string;
using kq_chunkbytes::chunk;
using kq_chunkbytes::le32;

// The loader's console lines are compared as whole strings, so a changed wording, even in
// punctuation, fails the FCOL tests.
constexpr char newer[] = "kq_fastcol3d_loadchunck() warning: newer version found.";
constexpr char damaged[] = "kq_fastcol3d_loadchunck() error: damaged [FACE]!";
constexpr char badlinks[] = "kq_fastcol3d_loadchunck() warning: bad links opened.";

struct P {
    float x, y, z;
};

// Flattens the corners to x, y, z triples, the layout kq_fastcol3d_addpolygon reads. Corner order
// matters: edge k of a triangle runs from corner k to corner (k + 1) % 3, and the link and lock
// tests rely on that numbering.
void polygon(kq_tfastcol3d *m, std::initializer_list<P> c)
{
    std::vector<float> v;
    for (const P &p : c)
        v.insert(v.end(), {p.x, p.y, p.z});
    kq_fastcol3d_addpolygon(m, static_cast<int>(c.size()), v.data());
}

// Compares exactly, without a tolerance, so callers should use coordinates that floats hold
// exactly.
void expectcell(const kq_tfastcol3dface &f, P a, P b, P c)
{
    const P want[3] = {a, b, c};
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(f.pos[k][0], want[k].x) << k;
        EXPECT_EQ(f.pos[k][1], want[k].y) << k;
        EXPECT_EQ(f.pos[k][2], want[k].z) << k;
    }
}

// The square [0, 10] x [0, 10] at height y: face 0 below the diagonal
// z = x, face 1 above it; face 0's edge 1 (x = 10) is open.
kq_tfastcol3d *square(float y0 = 0.0f, float y1 = 0.0f)
{
    // y0 and y1 set the two faces' heights separately. Flag 1 matches corners in x and z only, so
    // the diagonal is linked even when the faces lie at different heights. The diagonal is edge 2
    // of face 0 and edge 0 of face 1.
    kq_tfastcol3d *m = kq_fastcol3d_create();
    polygon(m, {{0, y0, 0}, {10, y0, 0}, {10, y0, 10}});
    polygon(m, {{0, y1, 0}, {10, y1, 10}, {0, y1, 10}});
    kq_fastcol3d_makelink(m, 1);
    return m;
}

// Quads of 10 along x, each split as a fan: faces 2i below, 2i+1 above
// the quad's diagonal; crossing the strip goes face 0, 3, 2, 5, 4, ...
kq_tfastcol3d *strip(int quads)
{
    kq_tfastcol3d *m = kq_fastcol3d_create();
    for (int i = 0; i < quads; i++) {
        const float x = 10.0f * static_cast<float>(i);
        // With x = 10 i, face 2i has its right side as edge 1 and face 2i+1 has its left side as
        // edge 2. That pair links neighbouring quads: face 0's edge 1 meets face 3's edge 2 at x =
        // 10.
        polygon(m, {{x, 0, 0}, {x + 10, 0, 0}, {x + 10, 0, 10}, {x, 0, 10}});
    }
    kq_fastcol3d_makelink(m, 1);
    return m;
}

// The contact record and the lent sector callback are global, so the fixture saves both and puts
// them back, keeping one test's values out of the next. Meshes passed to keep() belong to the
// fixture and must not lose their last reference inside the test.
class FastCol : public kq_heaptest {
protected:
    void SetUp() override
    {
        kq_heaptest::SetUp();
        saved = *kq_col3dinfo_get();
        lent = kq_fastcol3d_gettestsectorlend();
        // A recognisable fill in place of zeros: a walk that wrongly wrote 0 or -1 into a field
        // would still be noticed.
        std::memset(kq_col3dinfo_get(), 0x5a, sizeof(kq_teng3dcol3dinfo));
    }
    void TearDown() override
    {
        // The meshes are released before the base class tears down.
        for (kq_tfastcol3d *m : meshes)
            kq_fastcol3d_free(m);
        *kq_col3dinfo_get() = saved;
        kq_fastcol3d_settestsectorlend(lent);
        kq_heaptest::TearDown();
    }
    kq_tfastcol3d *keep(kq_tfastcol3d *m)
    {
        meshes.push_back(m);
        return m;
    }
    // True while every byte of the contact record still has the 0x5a fill. It is meaningful only
    // until something writes a contact; a test that needs it again must refill the record first.
    static bool untouched()
    {
        kq_teng3dcol3dinfo fill;
        std::memset(&fill, 0x5a, sizeof fill);
        return std::memcmp(&fill, kq_col3dinfo_get(), sizeof fill) == 0;
    }
    std::vector<kq_tfastcol3d *> meshes;
    kq_teng3dcol3dinfo saved{};
    kq_tfastcol3dtestsector lent = nullptr;
};

// ---- building ----

using FastColObject = kq_testobj3d;

// A polygon of n corners gives n - 2 triangles, each made of corner 0 and two successive corners:
// the quad gives 2 and the pentagon 3, hence 5 faces. The object's posx of 100 must be added to
// each x.
TEST_F(FastColObject, quad_and_pentagon_split_as_fans_around_corner_0)
{
    points({{0, 0, 0}, {10, 1, 0}, {10, 2, 10}, {0, 3, 10}, {20, 0, 0}, {30, 0, 0}, {35, 0, 5}, {30, 0, 10},
            {20, 0, 10}});
    faces({{0, 1, 2, 3}, {4, 5, 6, 7, 8}});
    o->posx = 100.0f;
    kq_tfastcol3d *m = kq_fastcol3d_new(o);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->nbface, 5);
    // A reference count of 0 means one holder; the count is of additional holders.
    EXPECT_EQ(m->parent.ref, 0);
    EXPECT_EQ(m->parent.parentvalue, nullptr);
    expectcell(m->face[0], {100, 0, 0}, {110, 1, 0}, {110, 2, 10});
    expectcell(m->face[1], {100, 0, 0}, {110, 2, 10}, {100, 3, 10});
    expectcell(m->face[2], {120, 0, 0}, {130, 0, 0}, {135, 0, 5});
    expectcell(m->face[3], {120, 0, 0}, {135, 0, 5}, {130, 0, 10});
    expectcell(m->face[4], {120, 0, 0}, {130, 0, 10}, {120, 0, 10});
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(m->face[i].sector, -1);
        EXPECT_EQ(m->face[i].userid, -1);
        EXPECT_EQ(m->face[i].lock, 0u);
        EXPECT_EQ(m->face[i].userpointer, nullptr);
    }
    // Fan neighbours are linked, every other edge is open.
    const int32_t links[5][3] = {{-1, -1, 1}, {0, -1, -1}, {-1, -1, 3}, {2, -1, 4}, {3, -1, -1}};
    for (int i = 0; i < 5; i++)
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(m->face[i].link[k], links[i][k]) << i << " " << k;
    kq_fastcol3d_free(m);
    EXPECT_EQ(kq_fastcol3d_new(nullptr), nullptr);
}

// The limit is strict: an offset of 0.99 links and one of exactly 1.0 does not. Under flag 1 a
// height difference of 100 has no effect.
TEST_F(FastCol, corners_match_in_xz_below_a_distance_of_1)
{
    struct Case {
        float dx, dy;
        int link;
    };
    const Case cases[] = {{0.5f, 5.0f, 1}, {0.99f, 0.0f, 1}, {1.0f, 0.0f, -1}, {0.0f, 100.0f, 1}};
    for (const Case &c : cases) {
        kq_tfastcol3d *m = keep(kq_fastcol3d_create());
        polygon(m, {{0, 0, 0}, {10, 0, 0}, {0, 0, 10}});
        // The shared edge is listed from right to left here, the reverse of the first triangle's
        // edge 0, so corner 0 has to match the other edge's corner 1.
        polygon(m, {{10 + c.dx, c.dy, 0}, {c.dx, c.dy, 0}, {10, 0, -10}});
        kq_fastcol3d_makelink(m, 1);
        EXPECT_EQ(m->face[0].link[0], c.link) << c.dx;
        EXPECT_EQ(m->face[1].link[0], c.link == 1 ? 0 : -1) << c.dx;
    }
    // Flag 0 counts y as well.
    kq_tfastcol3d *m = keep(kq_fastcol3d_create());
    // The same half-unit shift in x, now with 5 in y, gives a corner distance of about 5.02, so
    // the edge stays open when y counts.
    polygon(m, {{0, 0, 0}, {10, 0, 0}, {0, 0, 10}});
    polygon(m, {{10.5f, 5, 0}, {0.5f, 5, 0}, {10, 0, -10}});
    kq_fastcol3d_makelink(m, 0);
    EXPECT_EQ(m->face[0].link[0], -1);
}

// Three triangles share the edge from (0, 0) to (10, 0). Face 0 matches faces 1 and 2 and ends
// with 2; face 2 matches 0 and 1 and ends with 1. Here the shared edges run the same way, so a
// match does not depend on direction.
TEST_F(FastCol, links_are_never_reset_the_last_match_wins_and_locks_are_zeroed)
{
    kq_tfastcol3d *m = keep(kq_fastcol3d_create());
    // The apexes lie at z = 5, 6 and 7. Being a full unit apart they do not match, so only edge 0
    // is shared.
    for (int i = 0; i < 3; i++)
        polygon(m, {{0, 0, 0}, {10, 0, 0}, {5, 0, 5.0f + static_cast<float>(i)}});
    m->face[0].link[1] = 7; // an open edge keeps what it had
    m->face[1].lock = 7;
    kq_fastcol3d_makelink(m, 1);
    EXPECT_EQ(m->face[0].link[0], 2);
    EXPECT_EQ(m->face[1].link[0], 2);
    EXPECT_EQ(m->face[2].link[0], 1);
    EXPECT_EQ(m->face[0].link[1], 7);
    EXPECT_EQ(m->face[1].lock, 0u);
}

// Written by bylefthalf so the test can see how often it was asked and with which hint; a plain
// function pointer has no other place to keep them.
int sectorcalls = 0;
int hintseen = 0;
int bylefthalf(kq_tworld3d *, int hint, float x, float, float z)
{
    sectorcalls++;
    hintseen = hint;
    // In square(), face 0 has its centroid at about (6.7, 3.3) and gets 9, while face 1 has its at
    // about (3.3, 6.7) and gets 4.
    return x < z ? 4 : 9;
}

TEST_F(FastCol, buildsector_asks_the_lent_location_for_each_centroid)
{
    kq_tfastcol3d *m = keep(square());
    int world = 0;
    // bylefthalf ignores its world argument, so the address of a plain int is enough to give a
    // non-null world. It must not reach code that reads a world.
    auto *w = reinterpret_cast<kq_tworld3d *>(&world);
    kq_fastcol3d_settestsectorlend(nullptr);
    EXPECT_EQ(kq_fastcol3d_buildsector(m, w), m);
    EXPECT_EQ(m->face[0].sector, -1) << "unset: no sector";
    EXPECT_EQ(m->face[1].sector, -1);
    kq_fastcol3d_settestsectorlend(bylefthalf);
    // A null mesh or a null world returns null before the callback is asked, which the count of 0
    // below confirms.
    EXPECT_EQ(kq_fastcol3d_buildsector(nullptr, w), nullptr);
    EXPECT_EQ(kq_fastcol3d_buildsector(m, nullptr), nullptr);
    EXPECT_EQ(sectorcalls, 0);
    EXPECT_EQ(kq_fastcol3d_buildsector(m, w), m);
    // One call per face, with a hint of -1 because no earlier sector is known.
    EXPECT_EQ(sectorcalls, 2);
    EXPECT_EQ(hintseen, -1);
    EXPECT_EQ(m->face[0].sector, 9);
    EXPECT_EQ(m->face[1].sector, 4);
}

// ---- sectors of a world ----

// A sector scene: one root box volume (half size 1, bounding radius
// sqrt 3) per centre on the x axis.
kq_tscn3d *sectorscene(const char *name, std::initializer_list<float> centresx)
{
    kq_tscn3d *s = kq_scn3d_new();
    kq_scn3d_setname(s, name);
    kq_material3d_arrayinsert(&s->nbmaterial, &s->material, kq_bitmap_create("wall", 8, 8, 8));
    int i = 0;
    for (float x : centresx) {
        kq_scn3d_insertobj3d(s, "sector_v", x, 0, 0);
        kq_testworld3d_addbox(s, i++, 1.0f, 0);
    }
    return s;
}

using FastColWorld = kq_streamtest;

TEST_F(FastColWorld, buildsector_follows_the_centroids_through_the_world)
{
    kq_tworld3d *world = kq_world3d_new("w");
    ASSERT_NE(world, nullptr);
    // Sector 0 spans x -1 .. 1, sector 1 x 0.5 .. 2.5.
    kq_world3d_insertsector(world, sectorscene("s0", {0.0f}));
    kq_world3d_insertsector(world, sectorscene("s1", {1.5f}));
    struct Case {
        float x;
        int sector;
    };
    const Case cases[] = {
        {0.75f, 1}, // in both volumes: the higher sector
        {-0.5f, 0},
        {2.0f, 1},
        {2.7f, 1},  // outside both: the nearer bounding-sphere centre
        {-1.6f, 0},
        {9.0f, -1}, // outside every sphere
    };
    kq_tfastcol3d *m = kq_fastcol3d_create();
    for (const Case &c : cases) {
        // Centroid (x, 0, 0).
        const float tri[9] = {c.x - 0.5f, 0, -0.5f, c.x + 1.0f, 0, 0, c.x - 0.5f, 0, 0.5f};
        kq_fastcol3d_addpolygon(m, 3, tri);
    }
    EXPECT_EQ(kq_fastcol3d_buildsector(m, world), m);
    for (int i = 0; i < m->nbface; i++)
        EXPECT_EQ(m->face[i].sector, cases[i].sector) << cases[i].x;
    // The lent location keeps a hint that holds the point.
    kq_tfastcol3dtestsector testsector = kq_fastcol3d_gettestsectorlend();
    // x = 0.75 lies in both volumes, so the hint alone decides: hint 0 stays in sector 0, while -1
    // gives the higher sector 1.
    EXPECT_EQ(testsector(world, 0, 0.75f, 0, 0), 0);
    EXPECT_EQ(testsector(world, -1, 0.75f, 0, 0), 1);
    // A walk that slides reports the face's sector.
    int last = 0;
    float x = 30, y = 0, z = 0;
    // The faces were never linked, so each edge is open and a target at x = 30 has to slide, which
    // is what writes the contact.
    kq_fastcol3d_test(m, &last, cases[0].x, 0, 0, &x, &y, &z);
    EXPECT_EQ(kq_col3dinfo_get()->sector, m->face[last].sector);
    kq_fastcol3d_free(m);
    kq_world3d_free(world);
}

// ---- accessors and lifecycle ----

TEST_F(FastCol, accessors_ignore_bad_faces_and_edges)
{
    // Two quads give faces 0 to 3, which makes 4 the first index past the end.
    kq_tfastcol3d *m = keep(strip(2));
    kq_fastcol3d_lockface(m, 3, 1, 1);
    EXPECT_EQ(kq_fastcol3d_isfacelocked(m, 3, 1), 1);
    EXPECT_EQ(kq_fastcol3d_isfacelocked(m, 3, 3), 0);
    EXPECT_EQ(kq_fastcol3d_isfacelocked(m, 3, 0), 0);
    kq_fastcol3d_lockface(m, 3, 3, 1);
    kq_fastcol3d_lockface(m, 3, -1, 1);
    // The lock is a bit mask with bit k for edge k: edge 1 gives 2. Edges 3 and -1 must not set a
    // bit.
    EXPECT_EQ(m->face[3].lock, 2u);
    kq_fastcol3d_lockface(m, 3, 1, 0);
    EXPECT_EQ(m->face[3].lock, 0u);
    for (int bad : {-1, 4, 0x7fffffff}) {
        EXPECT_EQ(kq_fastcol3d_getfacesector(m, bad), -1);
        // A bad index reads as user id 0, not the -1 a fresh face holds, so the two cases can be
        // told apart.
        EXPECT_EQ(kq_fastcol3d_getfaceuserid(m, bad), 0);
        EXPECT_EQ(kq_fastcol3d_getfaceuserpointer(m, bad), nullptr);
        EXPECT_EQ(kq_fastcol3d_isfacelocked(m, bad, 0), 0);
        kq_fastcol3d_setfacesector(m, bad, 5);
        kq_fastcol3d_setfaceuserid(m, bad, 5);
        kq_fastcol3d_lockface(m, bad, 0, 1);
        float v[9];
        // The 7s show which outputs are written. For a bad face only the first corner is zeroed;
        // the other six values keep what the caller had.
        for (float &f : v)
            f = 7.0f;
        kq_fastcol3d_getfacepos(m, bad, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]);
        for (int i = 0; i < 9; i++)
            EXPECT_EQ(v[i], i < 3 ? 0.0f : 7.0f) << i;
    }
    kq_fastcol3d_setfacesector(m, 2, 8);
    kq_fastcol3d_setfaceuserid(m, 2, 11);
    int here = 0;
    kq_fastcol3d_setfaceuserpointer(m, 2, &here);
    EXPECT_EQ(kq_fastcol3d_getfacesector(m, 2), 8);
    EXPECT_EQ(kq_fastcol3d_getfaceuserid(m, 2), 11);
    EXPECT_EQ(kq_fastcol3d_getfaceuserpointer(m, 2), &here);
    float v[9];
    kq_fastcol3d_getfacepos(m, 2, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]);
    const float want[9] = {10, 0, 0, 20, 0, 0, 20, 0, 10};
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(v[i], want[i]) << i;
    // A null mesh gives the defaults.
    EXPECT_EQ(kq_fastcol3d_getfacesector(nullptr, 0), -1);
    EXPECT_EQ(kq_fastcol3d_getref(nullptr), 0);
    EXPECT_EQ(kq_fastcol3d_getparentclass(nullptr), nullptr);
    // Freeing or adding a reference to a null mesh must be harmless.
    kq_fastcol3d_free(nullptr);
    kq_fastcol3d_addref(nullptr);
}

int parentcalls = 0;
void onparent(void *)
{
    parentcalls++;
}

// The count goes 0, 1 with addref, and back to 0 with the first free, which only drops a holder.
// The second free finds no additional holder, destroys the mesh and calls the parent once. The
// mesh is not given to keep(), because the fixture would free it again.
TEST_F(FastCol, a_second_holder_keeps_it_alive_and_the_parent_hears_the_release)
{
    parentcalls = 0;
    kq_tfastcol3d *m = square();
    int parent = 0;
    kq_fastcol3d_setparentclass(m, &parent, onparent);
    EXPECT_EQ(kq_fastcol3d_getparentclass(m), &parent);
    kq_fastcol3d_addref(m);
    EXPECT_EQ(kq_fastcol3d_getref(m), 1);
    kq_fastcol3d_free(m);
    EXPECT_EQ(kq_fastcol3d_getref(m), 0);
    EXPECT_EQ(parentcalls, 0);
    kq_fastcol3d_free(m);
    EXPECT_EQ(parentcalls, 1);
}

// ---- the face test ----

TEST_F(FastCol, the_face_test_includes_borders_and_flat_edges)
{
    // Face 0 holds the points with 0 <= z <= x <= 10, so (5, 5) is on the diagonal and inside,
    // while (4, 5) is just across it. The test returns 0 for inside and -1 for outside, and a NaN
    // coordinate counts as outside.
    kq_tfastcol3d *m = keep(square());
    const kq_tfastcol3dface *f = &m->face[0];
    struct Case {
        float x, z;
        int in;
    };
    const Case cases[] = {{8, 1, 0},  {10, 5, 0},  {5, 5, 0},  {5, 0, 0},   {0, 0, 0},          {10, 10, 0},
                          {4, 5, -1}, {11, 5, -1}, {5, -1, -1}, {5, 10.5f, -1}, {NAN, 1, -1}, {5, NAN, -1}};
    for (const Case &c : cases)
        EXPECT_EQ(kq_fastcol3d_testface(f, c.x, c.z), c.in) << c.x << " " << c.z;
    EXPECT_EQ(kq_fastcol3d_testface(nullptr, 0, 0), -1);
}

// ---- walking ----

struct Walk {
    int lastface;
    P start, end;
    int result;
    int face;
    P reached;
};

// The index and the end point are both input and output: the walk receives the target in x, y, z
// and overwrites it with the point reached, so copies are passed to leave the case intact.
void expectwalk(kq_tfastcol3d *m, const Walk &w, const char *what)
{
    int last = w.lastface;
    float x = w.end.x, y = w.end.y, z = w.end.z;
    EXPECT_EQ(kq_fastcol3d_test(m, &last, w.start.x, w.start.y, w.start.z, &x, &y, &z), w.result) << what;
    EXPECT_EQ(last, w.face) << what;
    EXPECT_NEAR(x, w.reached.x, 1e-4) << what;
    EXPECT_NEAR(y, w.reached.y, 1e-4) << what;
    EXPECT_NEAR(z, w.reached.z, 1e-4) << what;
}

// An index outside the mesh makes the walk place the point: the face containing the target wins,
// otherwise the face whose centroid is nearest the start. The target (50, 50) is equally far from
// both centroids, so it is the start (1, 9) that selects face 1; from (5, 5) the distances tie and
// face 0 wins.
TEST_F(FastCol, walks_that_arrive_or_are_placed_return_0_and_write_no_contact)
{
    kq_tfastcol3d *m = keep(square());
    const struct {
        const char *what;
        Walk w;
    } cases[] = {
        {"inside, below the floor: raised", {0, {7, 0, 2}, {8, -5, 1}, 0, 0, {8, 0, 1}}},
        {"inside, above the floor: kept", {0, {7, 0, 2}, {8, 3, 1}, 0, 0, {8, 3, 1}}},
        {"across the linked diagonal", {0, {7, 0, 2}, {2, 0, 8}, 0, 1, {2, 0, 8}}},
        {"placed: the containing face", {-1, {1, 0, 9}, {8, -1, 1}, 0, 0, {8, 0, 1}}},
        {"placed outside: the nearest centroid", {-1, {1, 0, 9}, {50, -1, 50}, 0, 1, {10.0f / 3, 0, 20.0f / 3}}},
        {"placed outside: lower index on a tie", {-1, {5, 0, 5}, {50, -1, 50}, 0, 0, {20.0f / 3, 0, 10.0f / 3}}},
        {"stale index 99: placed", {99, {1, 0, 9}, {8, -1, 1}, 0, 0, {8, 0, 1}}},
        {"stale index -7: placed", {-7, {1, 0, 9}, {50, -1, 50}, 0, 1, {10.0f / 3, 0, 20.0f / 3}}},
    };
    for (const auto &c : cases)
        expectwalk(m, c.w, c.what);
    EXPECT_TRUE(untouched());
}

// A stopped target is projected onto the edge: (12, 4) becomes (10, 4) on x = 10, and (2, 8)
// becomes (5, 5) on the diagonal. The normal is a unit vector pointing out of the face, hence the
// sqrt(0.5) parts. A walker at height 0 may step up to a neighbour at 5 but not down to one at -5;
// at height -10 that same neighbour is a step up.
TEST_F(FastCol, open_locked_and_blocking_edges_slide_and_report_the_edge_normal)
{
    const float s = std::sqrt(0.5f);
    struct Case {
        const char *what;
        float y1;     // the height of face 1
        float starty; // the walker's start height
        int lock;     // edge 2 of face 0 locked
        Walk w;
        P normal;
    };
    const Case cases[] = {
        {"open edge 1", 0, 0, 0, {0, {7, 0, 2}, {12, 0, 4}, 1, 0, {10, 0, 4}}, {1, 0, 0}},
        {"locked diagonal", 0, 0, 1, {0, {7, 0, 2}, {2, 0, 8}, 1, 0, {5, 0, 5}}, {-s, 0, s}},
        {"lower neighbour blocks", -5, 0, 0, {0, {7, 0, 2}, {2, 0, 8}, 1, 0, {5, 0, 5}}, {-s, 0, s}},
        {"lower neighbour below the start", -5, -10, 0, {0, {7, -10, 2}, {2, -10, 8}, 0, 1, {2, -5, 8}}, {}},
        {"higher neighbour", 5, 0, 0, {0, {7, 0, 2}, {2, 0, 8}, 0, 1, {2, 5, 8}}, {}},
    };
    for (const Case &c : cases) {
        kq_tfastcol3d *m = keep(square(0, c.y1));
        m->face[0].sector = 6;
        // This has to follow square(), because linking zeroes the locks. Edge 2 of face 0 is the
        // diagonal.
        kq_fastcol3d_lockface(m, 0, 2, c.lock);
        // Refilled for each case, since a slide in the previous one has already overwritten the
        // pattern.
        std::memset(kq_col3dinfo_get(), 0x5a, sizeof(kq_teng3dcol3dinfo));
        expectwalk(m, c.w, c.what);
        const kq_teng3dcol3dinfo *info = kq_col3dinfo_get();
        if (c.w.result == 0) {
            EXPECT_TRUE(untouched()) << c.what;
            continue;
        }
        EXPECT_EQ(info->type, kq_col3d_typemesh) << c.what;
        EXPECT_EQ(info->sector, 6) << c.what;
        EXPECT_EQ(info->face, 0) << c.what;
        EXPECT_NEAR(info->posx, c.w.reached.x, 1e-4) << c.what;
        EXPECT_NEAR(info->posy, c.w.reached.y, 1e-4) << c.what;
        EXPECT_NEAR(info->posz, c.w.reached.z, 1e-4) << c.what;
        EXPECT_NEAR(info->normx, c.normal.x, 1e-5) << c.what;
        EXPECT_EQ(info->normy, 0.0f) << c.what;
        EXPECT_NEAR(info->normz, c.normal.z, 1e-5) << c.what;
        // The fields the walk does not own keep their values.
        EXPECT_EQ(static_cast<uint32_t>(info->actor), 0x5a5a5a5au);
        EXPECT_EQ(static_cast<uint32_t>(info->eventbox), 0x5a5a5a5au);
        EXPECT_EQ(static_cast<uint32_t>(info->obj3d), 0x5a5a5a5au);
    }
}

// Face 2i+1 is reached after 2i - 1 moves, so face 21 takes 19 and face 23 takes 21. The second
// walk is cut off on face 20, with corners (100, 0), (110, 0) and (110, 10); the last is nearest
// to the target (112, 8).
TEST_F(FastCol, a_walk_needing_more_than_19_moves_stops_on_the_nearest_corner)
{
    kq_tfastcol3d *m = keep(strip(12));
    // Face 21 is 19 moves away, face 23 21 moves: the 20th ends on face 20.
    expectwalk(m, {0, {7, 0, 2}, {102, 0, 8}, 0, 21, {102, 0, 8}}, "19 moves");
    EXPECT_TRUE(untouched());
    expectwalk(m, {0, {7, 0, 2}, {112, 0, 8}, 1, 20, {110, 0, 10}}, "21 moves");
    EXPECT_EQ(kq_col3dinfo_get()->face, 20);
    EXPECT_EQ(kq_col3dinfo_get()->type, kq_col3d_typemesh);
}

// Projecting (30, 12) onto x = 10 gives (10, 12), beyond the edge's end at z = 10 and so outside
// face 0. The test fixes no particular end point, only that the one returned lies in the face
// named.
TEST_F(FastCol, a_slide_past_the_end_of_an_edge_retries_from_the_same_face)
{
    // The target lies past the end of open edge 1, beside face 1.
    kq_tfastcol3d *m = keep(square());
    int last = 0;
    float x = 30, y = 0, z = 12;
    EXPECT_EQ(kq_fastcol3d_test(m, &last, 7, 0, 2, &x, &y, &z), 1);
    EXPECT_GE(last, 0);
    EXPECT_EQ(kq_fastcol3d_testface(&m->face[last], x, z), 0) << x << " " << z;
}

// The plane is y = x / 2, so the floor at x = 6 is 3. Heights of -10 and 2 are raised to 3, and 4
// is kept because the floor never pulls a point down.
TEST_F(FastCol, the_floor_height_follows_the_plane_and_only_raises_y)
{
    kq_tfastcol3d *m = keep(kq_fastcol3d_create());
    polygon(m, {{0, 0, 0}, {10, 5, 0}, {10, 5, 10}});
    for (float y : {-10.0f, 2.0f, 4.0f}) {
        int last = 0;
        float ex = 6, ey = y, ez = 2;
        EXPECT_EQ(kq_fastcol3d_test(m, &last, 6, 0, 2, &ex, &ey, &ez), 0);
        EXPECT_NEAR(ey, y < 3.0f ? 3.0f : y, 1e-5) << y;
    }
    // A face of zero area reads V0's height.
    kq_tfastcol3d *flat = keep(kq_fastcol3d_create());
    // Three equal corners define no plane, so a height worked out from the face's slope would have
    // nothing to divide by.
    polygon(flat, {{0, 7, 0}, {0, 7, 0}, {0, 7, 0}});
    int last = -1;
    float ex = 0, ey = 0, ez = 0;
    EXPECT_EQ(kq_fastcol3d_test(flat, &last, 0, 0, 0, &ex, &ey, &ez), 0);
    EXPECT_EQ(ey, 7.0f);
}

// The index 4 is out of range for an empty mesh yet must survive, as must the target. A missing
// index or x pointer also returns 0 and writes no contact.
TEST_F(FastCol, null_and_empty_meshes_change_nothing)
{
    kq_tfastcol3d *empty = keep(kq_fastcol3d_create());
    for (kq_tfastcol3d *m : {static_cast<kq_tfastcol3d *>(nullptr), empty}) {
        int last = 4;
        float x = 1, y = 2, z = 3;
        EXPECT_EQ(kq_fastcol3d_test(m, &last, 0, 0, 0, &x, &y, &z), 0);
        EXPECT_EQ(last, 4);
        EXPECT_EQ(x, 1.0f);
        EXPECT_EQ(y, 2.0f);
        EXPECT_EQ(z, 3.0f);
    }
    kq_tfastcol3d *m = keep(square());
    float x = 1, y = 2, z = 3;
    EXPECT_EQ(kq_fastcol3d_test(m, nullptr, 0, 0, 0, &x, &y, &z), 0);
    int last = 0;
    EXPECT_EQ(kq_fastcol3d_test(m, &last, 0, 0, 0, nullptr, &y, &z), 0);
    EXPECT_TRUE(untouched());
    kq_fastcol3d_resettest(&last);
    // After a reset the index is -1, so the next walk places the point instead of continuing from
    // a face.
    EXPECT_EQ(last, -1);
    kq_fastcol3d_resettest(nullptr);
}

// The index carries over between rounds, so each walk sets out from the face where the last one
// ended, whatever start point is passed. Targets reach beyond the strip's 0 to 60 in x and 0 to 10
// in z, which mixes arrivals with slides.
TEST_F(FastCol, random_walks_end_on_the_face_they_name)
{
    kq_tfastcol3d *m = keep(strip(6));
    // Edge 0 of face 5 is the third quad's diagonal. Only face 5's side is locked; face 4's lock
    // is left alone.
    kq_fastcol3d_lockface(m, 5, 0, 1);
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-20.0f, 80.0f);
    int last = -1;
    for (int i = 0; i < 2000; i++) {
        float x = u(rng), y = -1, z = u(rng) / 4;
        const int r = kq_fastcol3d_test(m, &last, x, 0, z, &x, &y, &z);
        ASSERT_TRUE(r == 0 || r == 1);
        ASSERT_GE(last, 0);
        ASSERT_LT(last, m->nbface);
        const kq_tfastcol3dface &f = m->face[last];
        // Allow the rounding of a slid point.
        bool near = kq_fastcol3d_testface(&f, x, z) == 0;
        for (float dx : {-1e-3f, 1e-3f})
            for (float dz : {-1e-3f, 1e-3f})
                near = near || kq_fastcol3d_testface(&f, x + dx, z + dz) == 0;
        EXPECT_TRUE(near) << i << ": " << x << " " << z << " on " << last;
    }
    // NaN targets end somewhere sound.
    float x = NAN, y = 0, z = NAN;
    kq_fastcol3d_test(m, &last, 0, 0, 0, &x, &y, &z);
    EXPECT_GE(last, 0);
    EXPECT_LT(last, m->nbface);
}

// ---- FCOL ----

class FastColFile : public kq_chunkfilecapturetest {
protected:
    void TearDown() override
    {
        for (kq_tfastcol3d *m : meshes)
            kq_fastcol3d_free(m);
        kq_chunkfilecapturetest::TearDown();
    }
    kq_tfastcol3d *keep(kq_tfastcol3d *m)
    {
        if (m != nullptr)
            meshes.push_back(m);
        return m;
    }
    std::vector<kq_tfastcol3d *> meshes;
};

// Stores the float's bit pattern, not its converted value, as four little-endian bytes.
bytes f32(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return le32(static_cast<int>(u));
}

// One FACE record is 16 four-byte values: the pack value, nine coordinates, three links, sector,
// lock and user id, 64 bytes in total. Changing the order or size here breaks the golden file and
// the damaged-count cases.
bytes record(const float pos[9], int l0, int l1, int l2, int sector, int lock, int id, int pack = 0)
{
    bytes b = le32(pack);
    for (int i = 0; i < 9; i++)
        b += f32(pos[i]);
    for (int v : {l0, l1, l2, sector, lock, id})
        b += le32(v);
    return b;
}

// The face count sits at byte 12 of the 20-byte HEAD.
bytes head(int count)
{
    return chunk("HEAD", bytes(12, '\0') + le32(count) + le32(0));
}

bytes fcol(int version, const bytes &children)
{
    return chunk("FCOL", chunk("VERS", le32(version)) + chunk("PACK", le32(0)) + children);
}

// Loads through an in-memory file and removes it before returning, so later calls can reuse the
// name with other bytes. The caller owns the mesh, which is null when the load is refused.
kq_tfastcol3d *loadbytes(const bytes &b)
{
    kq_filememory_directinstall("m.fcl", b.data(), static_cast<int>(b.size()));
    kq_tfastcol3d *m = kq_fastcol3d_load("m.fcl");
    kq_filememory_uninstall("m.fcl");
    return m;
}

// The nine values all differ, so swapped coordinates show up in the byte comparison.
const float onepos[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9.5f};

TEST_F(FastColFile, one_face_is_132_golden_bytes)
{
    kq_tfastcol3d *m = keep(kq_fastcol3d_create());
    kq_fastcol3d_addpolygon(m, 3, onepos);
    m->face[0].link[0] = 0;
    m->face[0].sector = 3;
    m->face[0].lock = 5;
    m->face[0].userid = 77;
    ASSERT_EQ(kq_fastcol3d_save(m, "one.fcl"), 0);
    const bytes want = fcol(kq_tolvenar_getversion(), head(1) + chunk("FACE", record(onepos, 0, -1, -1, 3, 5, 77,
                                                                                         kq_sys_getpack())));
    // Five chunk headers of 8 bytes make 40; the contents add 4 for VERS, 4 for PACK, 20 for HEAD
    // and 64 for the record, giving 132.
    ASSERT_EQ(want.size(), 132u);
    EXPECT_EQ(readall("one.fcl"), want);
    // A null mesh writes an empty FCOL.
    ASSERT_EQ(kq_fastcol3d_save(nullptr, "none.fcl"), 0);
    EXPECT_EQ(readall("none.fcl"), chunk("FCOL", ""));
    // The empty FCOL loads as null and prints nothing, so it reads as an absent mesh, not as
    // damage.
    EXPECT_EQ(loadbytes(chunk("FCOL", "")), nullptr);
    EXPECT_TRUE(capture.console.empty());
}

// Links and positions must return bit for bit. User pointers, the parent and the reference count
// have meaning only in the running process, so a loaded mesh starts with null pointers and a count
// of 0.
TEST_F(FastColFile, a_round_trip_keeps_every_stored_field_and_drops_pointers)
{
    kq_tfastcol3d *m = keep(strip(3));
    int here = 0, parent = 0;
    for (int i = 0; i < m->nbface; i++) {
        m->face[i].sector = i * 2;
        m->face[i].userid = 100 + i;
        m->face[i].lock = static_cast<uint32_t>(i % 8);
        m->face[i].userpointer = &here;
    }
    kq_fastcol3d_setparentclass(m, &parent, nullptr);
    kq_fastcol3d_addref(m);
    ASSERT_EQ(kq_fastcol3d_save(m, "strip.fcl"), 0);
    kq_tfastcol3d *r = keep(kq_fastcol3d_load("strip.fcl"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->parent.ref, 0);
    EXPECT_EQ(r->parent.parentvalue, nullptr);
    ASSERT_EQ(r->nbface, m->nbface);
    for (int i = 0; i < m->nbface; i++) {
        const kq_tfastcol3dface &a = m->face[i];
        const kq_tfastcol3dface &b = r->face[i];
        EXPECT_EQ(std::memcmp(a.pos, b.pos, sizeof a.pos), 0) << i;
        EXPECT_EQ(std::memcmp(a.link, b.link, sizeof a.link), 0) << i;
        EXPECT_EQ(a.sector, b.sector);
        EXPECT_EQ(a.lock, b.lock);
        EXPECT_EQ(a.userid, b.userid);
        EXPECT_EQ(b.userpointer, nullptr);
    }
    // addref raised the count to 1, so this free only lowers it and the fixture's free destroys
    // the mesh.
    kq_fastcol3d_free(m); // the added reference
    EXPECT_TRUE(capture.console.empty());
}

// The two triangles share no corner, so relinking by position would leave both edges open. Links
// of 1 and 0 after loading prove the stored values were used.
TEST_F(FastColFile, links_come_from_the_file_not_from_the_corners)
{
    const float far[9] = {100, 0, 0, 110, 0, 0, 100, 0, 10};
    kq_tfastcol3d *r = keep(loadbytes(fcol(
        4096, head(2) + chunk("FACE", record(onepos, 1, -1, -1, 0, 0, 0) + record(far, -1, -1, 0, 0, 0, 0)))));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->face[0].link[0], 1);
    EXPECT_EQ(r->face[1].link[2], 0);
    EXPECT_TRUE(capture.console.empty());
}

// A missing chunk returns null silently, while a newer version or an impossible count also prints
// one line. FACE holds 64 bytes here, so a count of 2 would need 128. For 0x7fffffff records the
// byte size overflows 32 bits and would wrap to -64, so the limit has to hold without such a
// product.
TEST_F(FastColFile, refused_versions_missing_parts_and_damaged_counts)
{
    const bytes face1 = chunk("FACE", record(onepos, -1, -1, -1, 0, 0, 0));
    struct Case {
        const char *what;
        bytes file;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"newer", fcol(12549, head(1) + face1), {newer}},
        {"no FCOL", chunk("ABCD", le32(1)), {}},
        {"no HEAD", fcol(4096, face1), {}},
        {"no FACE", fcol(4096, head(1)), {}},
        {"negative count", fcol(4096, head(-1) + face1), {damaged}},
        {"huge count", fcol(4096, head(0x7fffffff) + face1), {damaged}},
        {"one record more than FACE holds", fcol(4096, head(2) + face1), {damaged}},
        {"short HEAD", fcol(4096, chunk("HEAD", bytes(12, '\0') + "ab") + face1), {damaged}},
    };
    for (const Case &c : cases) {
        capture.console.clear();
        EXPECT_EQ(loadbytes(c.file), nullptr) << c.what;
        EXPECT_EQ(capture.console, c.lines) << c.what;
    }
    // VERS absent reads as 1024; a count below what FACE holds reads that many.
    capture.console.clear();
    kq_tfastcol3d *r = keep(loadbytes(chunk("FCOL", head(1) + chunk("FACE", record(onepos, -1, -1, -1, 0, 0, 0) +
                                                                             record(onepos, -1, -1, -1, 0, 0, 0)))));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->nbface, 1);
    EXPECT_TRUE(capture.console.empty());
}

// Two faces allow links 0 and 1, with -1 for open. The values 2, -2 and 0x7fffffff would index
// outside the mesh on a walk, so they become -1 while the valid links stay. Three bad links still
// give a single line.
TEST_F(FastColFile, links_outside_the_mesh_are_opened_with_one_warning)
{
    kq_tfastcol3d *r = keep(loadbytes(fcol(4096, head(2) + chunk("FACE", record(onepos, 2, -2, 1, 0, 0, 0) +
                                                                             record(onepos, 0x7fffffff, -1, 0, 0, 0, 0)))));
    ASSERT_NE(r, nullptr);
    const int32_t want[2][3] = {{-1, -1, 1}, {-1, -1, 0}};
    for (int i = 0; i < 2; i++)
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(r->face[i].link[k], want[i][k]) << i << " " << k;
    EXPECT_EQ(capture.console, std::vector<std::string>{badlinks});
}

// The second mesh is larger than the saved one, so any partial overwrite would change the bytes. A
// failed save returns -1 and must leave neither a damaged target nor its temporary file.
TEST_F(FastColFile, a_failed_save_keeps_the_old_file)
{
    kq_tfastcol3d *m = keep(strip(2));
    ASSERT_EQ(kq_fastcol3d_save(m, "kept.fcl"), 0);
    const bytes before = readall("kept.fcl");
    kq_tfastcol3d *big = keep(strip(8));
    kq_driver_setwritelimit(2); // every int written short
    EXPECT_EQ(kq_fastcol3d_save(big, "kept.fcl"), -1);
    kq_driver_setwritelimit(-1);
    EXPECT_EQ(readall("kept.fcl"), before);
    EXPECT_FALSE(std::filesystem::exists("kept.fcl.tmp"));
}

// The FCOL chunk follows a sibling inside WRLD, so the loader has to search the opened parent from
// the given offset and skip ABCD. Offset 0 here means the start of that search, not the position
// of FCOL.
TEST_F(FastColFile, a_chunk_inside_another_is_found_from_its_offset)
{
    kq_tfastcol3d *m = keep(strip(1));
    ASSERT_EQ(kq_fastcol3d_save(m, "in.fcl"), 0);
    const bytes file = chunk("WRLD", chunk("ABCD", le32(5)) + readall("in.fcl"));
    kq_filememory_directinstall("w.wld", file.data(), static_cast<int>(file.size()));
    int h = -1;
    kq_file_open("w.wld", &h, 1);
    ASSERT_GE(h, 0);
    ASSERT_GE(kq_filechunck_openread(h, static_cast<int>(file.size()), "WRLD", 0), 0);
    kq_tfastcol3d *r = keep(kq_fastcol3d_loadchunck(h, static_cast<int>(file.size()), 0));
    kq_filechunck_close(h);
    kq_file_close(h);
    kq_filememory_uninstall("w.wld");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->nbface, 2);
}

// Damaged input may be refused or accepted, but an accepted mesh must be walkable: the index ends
// inside the mesh, or stays -1 when the mesh has no faces.
TEST_F(FastColFile, truncated_and_bit_flipped_fcol_never_reads_past_the_data)
{
    kq_tfastcol3d *m = keep(strip(4));
    ASSERT_EQ(kq_fastcol3d_save(m, "f.fcl"), 0);
    const bytes good = readall("f.fcl");
    std::mt19937 rng(83);
    // Eight faces make a file of 580 bytes, so the step is 1 + 580 / 97 = 6 and the cuts fall at
    // 0, 6, 12 and so on up to 576. A refused load gives null, which kq_fastcol3d_free accepts.
    for (size_t cut = 0; cut < good.size(); cut += 1 + good.size() / 97)
        kq_fastcol3d_free(loadbytes(good.substr(0, cut)));
    for (int i = 0; i < 400; i++) {
        bytes b = good;
        // Up to three single-bit flips per round; two may hit the same bit and cancel out.
        for (int f = 0; f < 3; f++) {
            const size_t at = rng() % b.size();
            b[at] = static_cast<char>(b[at] ^ (1 << (rng() % 8)));
        }
        kq_tfastcol3d *r = loadbytes(b);
        if (r != nullptr) {
            int last = -1;
            // Four walks with a shared index, to targets at x = 0, 11, 22 and 33, make the loaded
            // links be followed as well as stored.
            for (int k = 0; k < 4; k++) {
                float x = static_cast<float>(k * 11), y = 0, z = 3;
                kq_fastcol3d_test(r, &last, 0, 0, 0, &x, &y, &z);
                EXPECT_TRUE(r->nbface == 0 ? last == -1 : last >= 0 && last < r->nbface) << last;
            }
            kq_fastcol3d_free(r);
        }
    }
}

} // namespace
