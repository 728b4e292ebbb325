/*
 * Builds geometry from small hand-made scene objects and compares the resulting triangle, fan and
 * strip lists with vertex sequences worked out by hand. The fixture sets the global view's flags
 * and welding distance, then object() appends an object whose corner values reveal their point and
 * channel. A test passes the scene to kq_geom_new with a mode and reads the lists back through
 * pointsof, flagsof and drawn. Loops over cases replace the scene each time, so mesh 0 belongs to
 * the current case. Tests free the geometry themselves, except the last one, which hands it to the
 * scene.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"
#include "kq_testscn3d.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_geom.h"
#include "kq_geombuild.h"
#include "kq_material3d.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_xarray.h"

namespace {

// The pipeline's flags and welding distance as the builder reads them.

struct Face {
    // Indexes into the object's points. Their order is the face's winding, which the built
    // triangles must keep.
    std::vector<int> points;
    // Shader 12 takes the vertex colour from the face alone, so the corner colours do not matter
    // unless a test picks another shader.
    int shader = 12;
    int material = 0;
    // How many of the four channels the face draws; object() fills the data of all four whatever
    // this says.
    int channels = 1;
    // In the order alpha, red, green, blue.
    uint8_t colour[4] = {255, 200, 100, 50};
};

// Holds the scene under test and shields other tests from the changes made to the global view. A
// test may free and replace the scene, but must leave a live one for TearDown to free.
class GeomBuild : public kq_chunkfilecapturetest {
protected:
    // Copy of the global view from before the test, put back in TearDown.
    kq_teng3dview before;
    kq_tscn3d *scene = nullptr;

    void SetUp() override
    {
        kq_chunkfilecapturetest::SetUp();
        // Has to be taken before the two assignments below, or TearDown would restore the test's
        // own values.
        before = ptr_teng3dview;
        ptr_teng3dview.flags = 0;
        // 0.125 is exact in binary, so a coordinate moved by it differs by precisely the welding
        // distance and the boundary itself can be tested.
        ptr_teng3dview.weldingsize = 0.125f;
        scene = kq_scn3d_new();
    }
    void TearDown() override
    {
        kq_scn3d_free(scene);
        ptr_teng3dview = before;
        kq_chunkfilecapturetest::TearDown();
    }

    // An object of the scene over the points given (object space), its
    // faces' corners on the points named, corner colours (10, 20, 30, 40)
    // and u, v = 16 x point, 8 x point.
    kq_tobj3d *object(const std::vector<kq_tvector3> &pts, const std::vector<Face> &faces,
                      uint32_t flags = kq_obj3d_flagstaticgeom)
    {
        // The position is far from zero so that a vertex with the position added by mistake cannot
        // pass for one in object space.
        kq_scn3d_insertobj3d(scene, "o", 100, 200, 300);
        kq_tobj3d *o = &scene->obj3d[scene->nbobj3d - 1];
        o->flags = flags;
        kq_array_createdebug(&o->nbpoint, kq_testscn3d_cells(&o->pointsrc3d), sizeof(kq_tvector3),
                             static_cast<int>(pts.size()), "test", __LINE__);
        for (size_t i = 0; i < pts.size(); i++)
            o->pointsrc3d[i] = pts[i];
        // The corners of all faces share one array, so its size is the sum over the faces; two
        // quads need 8 cells.
        int total = 0;
        for (const Face &f : faces)
            total += static_cast<int>(f.points.size());
        kq_array_createdebug(&o->nbpointface, kq_testscn3d_cells(&o->pointface), sizeof(kq_tobj3dpointface), total,
                             "test", __LINE__);
        kq_array_createdebug(&o->nbface, kq_testscn3d_cells(&o->face), sizeof(kq_tobj3dface),
                             static_cast<int>(faces.size()), "test", __LINE__);
        // Running index into the shared corner array. Each face records its start before its
        // corners advance it, so two quads start at 0 and 4.
        int first = 0;
        for (size_t i = 0; i < faces.size(); i++) {
            kq_tobj3dface &f = o->face[i];
            f.nbpoint = static_cast<uint16_t>(faces[i].points.size());
            f.nbchannel = static_cast<uint8_t>(faces[i].channels);
            f.firstpointface = first;
            // All four channels get the same shader, material and colour. A second channel
            // therefore continues a run of its face's first one, and only u tells them apart.
            for (int c = 0; c < 4; c++) {
                f.render[c] = static_cast<uint8_t>(faces[i].shader);
                f.material[c] = faces[i].material;
                for (int k = 0; k < 4; k++)
                    f.color[c][k] = faces[i].colour[k];
            }
            for (int p : faces[i].points) {
                kq_tobj3dpointface &pf = o->pointface[first++];
                pf.point = p;
                const uint8_t corner[4] = {10, 20, 30, 40};
                std::memcpy(pf.color, corner, 4);
                std::memcpy(pf.colordst, corner, 4);
                for (int c = 0; c < 4; c++) {
                    // Adding the channel makes u name both point and channel: point 4 gives 64 in
                    // channel 0 and 65 in channel 1.
                    pf.u[c] = 16.0f * static_cast<float>(p) + static_cast<float>(c);
                    pf.v[c] = 8.0f * static_cast<float>(p);
                }
            }
        }
        // Comes after the arrays exist. A test that adds another array later, as the one for
        // normals does, has to call it again before using the pointers.
        kq_obj3d_makepointer(o, scene);
        return o;
    }
    // Appends n materials, so that faces can name indexes 0 to n - 1. Call it before building,
    // since the face lists then point into the scene's material array.
    void materials(int n)
    {
        for (int i = 0; i < n; i++)
            kq_material3d_arrayinsert(&scene->nbmaterial, &scene->material, kq_bitmap_create("m", 8, 8, 24));
    }
};

// A grid of points (x, y, 0), column first: point i at (i % w, i / w).
std::vector<kq_tvector3> grid(int w, int h)
{
    // With w = 3, point 4 lies at (1, 1), so the quad (0, 1, 4, 3) is the unit square at the
    // origin and has a positive area.
    std::vector<kq_tvector3> p;
    for (int i = 0; i < w * h; i++)
        p.push_back({static_cast<float>(i % w), static_cast<float>(i / w), 0.0f});
    return p;
}

// A null list gives an empty vector, so an expected {} matches a list that was not created as well
// as an empty one.
std::vector<int> pointsof(kq_txarray *list)
{
    std::vector<int> r;
    for (int i = 0; list != nullptr && i < kq_xarray_getnbcell(list); i++)
        r.push_back(static_cast<kq_tgeomvertex *>(kq_xarray_getcell(list, i, 0))->pointindex);
    return r;
}

// Flag 0 marks the first vertex of a primitive and 1 the vertices that continue it. A null list
// gives an empty vector here too.
std::vector<int> flagsof(kq_txarray *list)
{
    std::vector<int> r;
    for (int i = 0; list != nullptr && i < kq_xarray_getnbcell(list); i++)
        r.push_back(static_cast<kq_tgeomvertex *>(kq_xarray_getcell(list, i, 0))->flag);
    return r;
}

// Enough for objects whose faces share one shader and material, as these form a single list; tests
// with several runs fetch the lists by index.
kq_tgeomfacelist *firstlist(kq_tgeom *g)
{
    return kq_geom_meshgetindexedfacelist(kq_geom_getindexedmesh(g, 0), 0);
}

// Twice the signed area in x-y of the triangle a, b, c.
float area(const kq_tgeomvertex &a, const kq_tgeomvertex &b, const kq_tgeomvertex &c)
{
    // Positive when a, b, c run from +x towards +y, negative when turned over; (0, 0), (1, 0), (1,
    // 1) gives 1. z is ignored because the grids are flat.
    return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

// Every triangle drawn from the three lists, each with its winding, as the
// driver draws them (strips alternate).
std::vector<std::vector<kq_tgeomvertex>> drawn(kq_tgeomfacelist *f)
{
    std::vector<std::vector<kq_tgeomvertex>> t;
    // Returns a copy of the vertex, so the triangles collected do not depend on the lists staying
    // alive.
    const auto at = [](kq_txarray *l, int i) { return *static_cast<kq_tgeomvertex *>(kq_xarray_getcell(l, i, 0)); };
    for (int i = 0; i + 2 < kq_geom_facelistgetnbtriangle(f); i += 3)
        t.push_back({at(f->triangle, i), at(f->triangle, i + 1), at(f->triangle, i + 2)});
    // i steps over vertices, not fans. This relies on the count being zero at vertices that do not
    // start a fan; otherwise the tail of a fan would be drawn again.
    for (int i = 0; i < kq_geom_facelistgetnbfan(f); i++) {
        const int n = kq_geom_facelistgetfanprimitivecount(f, i);
        // A fan of n vertices gives n - 2 triangles around its first: 0, 1, 4, 3 gives (0, 1, 4)
        // and (0, 4, 3).
        for (int k = 2; k < n; k++)
            t.push_back({at(f->fan, i), at(f->fan, i + k - 1), at(f->fan, i + k)});
    }
    for (int i = 0; i < kq_geom_facelistgetnbstrip(f); i++) {
        const int n = kq_geom_facelistgetstripprimitivecount(f, i);
        // Each vertex after the second closes a triangle, and odd ones swap their first two
        // vertices to keep the winding: 2, 0, 3, 1 gives (2, 0, 3) and (3, 0, 1).
        for (int k = 0; k + 2 < n; k++) {
            const kq_tgeomvertex a = at(f->strip, i + k), b = at(f->strip, i + k + 1), c = at(f->strip, i + k + 2);
            t.push_back(k % 2 == 0 ? std::vector<kq_tgeomvertex>{a, b, c} : std::vector<kq_tgeomvertex>{b, a, c});
        }
    }
    return t;
}

TEST_F(GeomBuild, the_strip_table)
{
    struct Case {
        const char *what;
        int w, h;
        std::vector<Face> faces;
        std::vector<int> strip;
        std::vector<int> flags;
    };
    // A quad with corners q0 to q3 is laid out as q3, q0, q2, q1, so (0, 1, 3, 2) becomes 2, 0, 3,
    // 1. A neighbour across the last pair adds only two vertices: three quads take 8, not 12.
    const Case cases[] = {
        {"quad", 2, 2, {{{0, 1, 3, 2}}}, {2, 0, 3, 1}, {0, 1, 1, 1}},
        {"two quads", 3, 2, {{{0, 1, 4, 3}}, {{1, 2, 5, 4}}}, {3, 0, 4, 1, 5, 2}, {0, 1, 1, 1, 1, 1}},
        {"a row of three", 4, 2, {{{0, 1, 5, 4}}, {{1, 2, 6, 5}}, {{2, 3, 7, 6}}}, {4, 0, 5, 1, 6, 2, 7, 3},
         {0, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case &c : cases) {
        // Without a fresh scene the objects of earlier cases would still be there, and both the
        // mesh count and mesh 0 would be wrong.
        kq_scn3d_free(scene);
        scene = kq_scn3d_new();
        object(grid(c.w, c.h), c.faces);
        kq_tgeom *g = kq_geom_new(scene, kq_geom_modestrip);
        ASSERT_EQ(kq_geom_getnbmesh(g), 1) << c.what;
        ASSERT_EQ(kq_geom_meshgetnbfacelist(kq_geom_getindexedmesh(g, 0)), 1) << c.what;
        kq_tgeomfacelist *f = firstlist(g);
        EXPECT_EQ(pointsof(f->strip), c.strip) << c.what;
        EXPECT_EQ(flagsof(f->strip), c.flags) << c.what;
        // Compares with null itself, since pointsof could not tell an empty list from one not
        // created.
        EXPECT_EQ(f->triangle, nullptr) << c.what;
        EXPECT_EQ(f->fan, nullptr) << c.what;
        EXPECT_EQ(kq_geom_meshgetnbface(kq_geom_getindexedmesh(g, 0)), 1) << c.what << ": one primitive";
        kq_geom_free(g);
    }
}

TEST_F(GeomBuild, the_spec_quads_named_by_their_points)
{
    // The quad (0, 1, 2, 3), the quads (0, 1, 2, 3) and (1, 4, 5, 2), the
    // row (0, 1, 5, 4), (1, 2, 6, 5), (2, 3, 7, 6), points placed to match.
    const std::vector<kq_tvector3> quad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    object(quad, {{{0, 1, 2, 3}}});
    const std::vector<kq_tvector3> two = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}};
    // The first strip ends in 2, 1, the edge shared with the second quad, so 5, 4 completes it:
    // (2, 1, 5), then (5, 1, 4) with the swap.
    object(two, {{{0, 1, 2, 3}}, {{1, 4, 5, 2}}});
    kq_tgeom *g = kq_geom_new(scene, kq_geom_modestrip);
    // Objects are not merged: each gets its own mesh with its own strip.
    ASSERT_EQ(kq_geom_getnbmesh(g), 2);
    EXPECT_EQ(pointsof(firstlist(g)->strip), (std::vector<int>{3, 0, 2, 1}));
    EXPECT_EQ(pointsof(kq_geom_meshgetindexedfacelist(kq_geom_getindexedmesh(g, 1), 0)->strip),
              (std::vector<int>{3, 0, 2, 1, 5, 4}));
    kq_geom_free(g);
}

TEST_F(GeomBuild, points_off_by_the_welding_distance_stay_two_strips)
{
    // The second quad's corners on the shared points 1 and 4 moved in u,
    // or all its corner colours (corner x face) moved by a face alpha of
    // 251: 10 x 251 / 255 lies 0.157 from 10.
    struct Case {
        const char *what;
        float off;
        int alpha;
        int strips;
    };
    // A difference equal to the welding distance already separates the vertices; only a smaller
    // one joins them.
    const Case cases[] = {
        {"u off by the distance", 0.125f, 255, 2},
        {"u off by less", 0.124f, 255, 1},
        {"colour off by more", 0.0f, 251, 2},
    };
    for (const Case &c : cases) {
        kq_scn3d_free(scene);
        scene = kq_scn3d_new();
        Face a{{0, 1, 4, 3}}, b{{1, 2, 5, 4}};
        // Shader 19 multiplies corner by face colour. With shader 12 an alpha of 251 would be 4
        // away from 255, nowhere near the limit being tested.
        a.shader = b.shader = 19;
        b.colour[0] = static_cast<uint8_t>(c.alpha);
        kq_tobj3d *o = object(grid(3, 2), {a, b});
        // Corners 4 to 7 are the second quad's, so the first quad keeps its values and the two
        // disagree along the shared edge.
        for (int k = 4; k < 8; k++)
            if (o->pointface[k].point == 1 || o->pointface[k].point == 4)
                o->pointface[k].u[0] += c.off;
        kq_tgeom *g = kq_geom_new(scene, kq_geom_modestrip);
        kq_tgeomfacelist *f = firstlist(g);
        int strips = 0;
        // Only the first vertex of a strip has a count above zero, so this counts strips although
        // i runs over vertices.
        for (int i = 0; i < kq_geom_facelistgetnbstrip(f); i++)
            strips += kq_geom_facelistgetstripprimitivecount(f, i) > 0 ? 1 : 0;
        EXPECT_EQ(strips, c.strips) << c.what;
        // Both quads give strips of four vertices, and only strips of three can end up in the
        // triangle list.
        EXPECT_EQ(kq_geom_facelistgetnbtriangle(f), 0) << c.what;
        kq_geom_free(g);
    }
}

TEST_F(GeomBuild, every_strip_triangle_keeps_its_faces_winding)
{
    // A 5 x 4 grid of quads in both windings, their corners started at each
    // of the four places alike or mixed from quad to quad, in modes 3 and 4.
    for (int mode : {kq_geom_modestrip, kq_geom_modefanstrip})
        for (int turn = 0; turn < 4; turn++)
            for (bool flip : {false, true})
                for (bool mixed : {false, true}) {
                kq_scn3d_free(scene);
                scene = kq_scn3d_new();
                std::vector<Face> faces;
                // Six points per row bound five quads; likewise the object gets five rows of
                // points for four rows of quads.
                const int w = 6;
                for (int y = 0; y < 4; y++)
                    for (int x = 0; x < 5; x++) {
                        // For x = y = 0 this is 0, 1, 7, 6, which has a positive area. Reversing
                        // it below turns the quad over.
                        std::vector<int> q = {y * w + x, y * w + x + 1, (y + 1) * w + x + 1, (y + 1) * w + x};
                        if (flip)
                            q = {q[3], q[2], q[1], q[0]};
                        // Starting at another corner leaves the winding alone: with turn 1 the
                        // quad 0, 1, 7, 6 becomes 1, 7, 6, 0. When mixed, x + y makes neighbours
                        // start differently.
                        std::vector<int> r;
                        for (int k = 0; k < 4; k++)
                            r.push_back(q[(k + turn + (mixed ? x + y : 0)) % 4]);
                        faces.push_back({r});
                    }
                object(grid(w, 5), faces);
                kq_tgeom *g = kq_geom_new(scene, mode);
                kq_tgeomfacelist *f = firstlist(g);
                const auto t = drawn(f);
                // 20 quads of two triangles each, so a lost or repeated triangle shows even if its
                // winding is right.
                EXPECT_EQ(t.size(), 40u) << mode << " " << turn << " " << flip;
                for (const auto &tri : t) {
                    const float a = area(tri[0], tri[1], tri[2]);
                    EXPECT_TRUE(flip ? a < 0 : a > 0) << mode << " " << turn << " " << flip;
                }
                // Quads started alike join into one strip per row or column.
                EXPECT_LE(kq_geom_meshgetnbface(kq_geom_getindexedmesh(g, 0)), mixed ? 20 : 5);
                kq_geom_free(g);
            }
}

// A triangle by its points, rotated to start at the smallest: the same
// triangle with the same winding gives the same triple.
std::vector<int> oriented(int a, int b, int c)
{
    // (5, 2, 7) gives (2, 7, 5), while the turned-over (5, 7, 2) gives (2, 5, 7), so the two
    // windings stay distinct.
    std::vector<int> t = {a, b, c};
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    return t;
}

TEST_F(GeomBuild, triangles_of_a_random_grid_are_drawn_once_each_with_their_winding)
{
    // Quads cut along a random diagonal, corners started at random places,
    // a quarter of the triangles turned over (as models mix windings), in a
    // random order: strips pair, extend and join in every way, and each
    // triangle is drawn exactly once, never turned over.
    std::mt19937 rng(110);
    // The generator is seeded once, before the loop, so rounds differ from each other while a run
    // repeats with the same standard library. The round number in the failure message finds the
    // grid.
    for (int round = 0; round < 40; round++) {
        kq_scn3d_free(scene);
        scene = kq_scn3d_new();
        const int w = 7;
        std::vector<Face> faces;
        std::vector<std::vector<int>> want;
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < 6; x++) {
                // The quad's corners in winding order; at x = y = 0 with w = 7 they are 0, 1, 8,
                // 7.
                const int a = y * w + x, b = a + 1, c = a + w + 1, d = a + w;
                // Cuts along a-c or b-d. Both choices list their triangles with the quad's
                // winding.
                std::vector<std::vector<int>> t = rng() % 2 ? std::vector<std::vector<int>>{{a, b, c}, {a, c, d}}
                                                            : std::vector<std::vector<int>>{{a, b, d}, {b, c, d}};
                for (std::vector<int> &tri : t) {
                    // Swapping two corners turns the triangle over; the rotation that follows only
                    // changes where it starts.
                    if (rng() % 4 == 0)
                        std::swap(tri[1], tri[2]);
                    std::rotate(tri.begin(), tri.begin() + rng() % 3, tri.end());
                    faces.push_back({tri});
                    // Recorded after the swap, so a turned-over triangle is expected to be drawn
                    // turned over.
                    want.push_back(oriented(tri[0], tri[1], tri[2]));
                }
            }
        std::shuffle(faces.begin(), faces.end(), rng);
        object(grid(w, 6), faces);
        kq_tgeom *g = kq_geom_new(scene, kq_geom_modestrip);
        std::vector<std::vector<int>> got;
        for (const auto &tri : drawn(firstlist(g)))
            got.push_back(oriented(tri[0].pointindex, tri[1].pointindex, tri[2].pointindex));
        // Strips draw in their own order, so both sides are sorted. Repeats survive the sort, so a
        // triangle drawn twice makes the vectors differ.
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got, want) << round;
        kq_geom_free(g);
    }
}

TEST_F(GeomBuild, a_strip_of_odd_length_is_not_joined)
{
    // (0, 1, 2) then (1, 2, 3): the second starts with the first's last
    // pair, but after three vertices it would be drawn turned over.
    object(grid(2, 2), {{{0, 1, 2}}, {{1, 2, 3}}});
    kq_tgeom *g = kq_geom_new(scene, kq_geom_modestrip);
    kq_tgeomfacelist *f = firstlist(g);
    // Joined as 0, 1, 2, 3, the second triangle would be drawn as (2, 1, 3) instead of (1, 2, 3).
    // Kept apart, the first strip of three moves to the triangle list and the last one stays.
    EXPECT_EQ(pointsof(f->triangle), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(pointsof(f->strip), (std::vector<int>{1, 2, 3}));
    kq_geom_free(g);
}

TEST_F(GeomBuild, fan_triangle_and_separate_modes)
{
    const std::vector<kq_tvector3> p = grid(3, 3);
    struct Case {
        const char *what;
        int mode;
        std::vector<int> face;
        std::vector<int> triangle, fan, strip;
    };
    // Mode 2 makes a fan of the quad but a plain triangle of three corners. Mode 1 cuts around
    // corner 0, so the pentagon gives three triangles. Mode 4 makes strips of the triangle and the
    // quad and a fan of the hexagon.
    const Case cases[] = {
        {"mode 2 quad", kq_geom_modefan, {0, 1, 4, 3}, {}, {0, 1, 4, 3}, {}},
        {"mode 2 triangle", kq_geom_modefan, {0, 1, 4}, {0, 1, 4}, {}, {}},
        {"mode 1 pentagon", kq_geom_modetriangle, {0, 1, 2, 5, 4}, {0, 1, 2, 0, 2, 5, 0, 5, 4}, {}, {}},
        {"mode 4 hexagon", kq_geom_modefanstrip, {0, 1, 2, 5, 8, 7}, {}, {0, 1, 2, 5, 8, 7}, {}},
        {"mode 4 quad", kq_geom_modefanstrip, {0, 1, 4, 3}, {}, {}, {3, 0, 4, 1}},
        {"mode 4 triangle: a lone 3-strip stays a strip", kq_geom_modefanstrip, {0, 1, 4}, {}, {}, {0, 1, 4}},
    };
    for (const Case &c : cases) {
        kq_scn3d_free(scene);
        scene = kq_scn3d_new();
        object(p, {{c.face}});
        kq_tgeom *g = kq_geom_new(scene, c.mode);
        kq_tgeomfacelist *f = firstlist(g);
        ASSERT_NE(f, nullptr) << c.what;
        EXPECT_EQ(pointsof(f->triangle), c.triangle) << c.what;
        EXPECT_EQ(pointsof(f->fan), c.fan) << c.what;
        EXPECT_EQ(pointsof(f->strip), c.strip) << c.what;
        for (kq_txarray *l : {f->triangle, f->fan, f->strip}) {
            if (l == nullptr)
                continue;
            // Flag 0 is expected at the start of the fan, at every third vertex of the triangle
            // list and at the start of the strip. The period of 4 serves for strips only because a
            // case has at most one, of three or four vertices.
            const std::vector<int> flags = flagsof(l);
            for (size_t i = 0; i < flags.size(); i++)
                EXPECT_EQ(flags[i], l == f->fan ? (i == 0 ? 0 : 1) : (i % (l == f->triangle ? 3 : 4) == 0 ? 0 : 1))
                    << c.what << " " << i;
        }
        const int faces = kq_geom_meshgetnbface(kq_geom_getindexedmesh(g, 0));
        // Strip modes count the primitives built, modes 1 and 2 the object's faces. The pentagon
        // in mode 1 therefore counts 1 despite its three triangles.
        const int prims = c.mode >= kq_geom_modestrip
                              ? (c.fan.empty() ? 0 : 1) + (c.strip.empty() ? 0 : 1) + int(c.triangle.size() / 3)
                              : 1;
        EXPECT_EQ(faces, prims) << c.what;
        EXPECT_EQ(kq_geom_meshgetnbtriangle(kq_geom_getindexedmesh(g, 0)), int(c.face.size()) - 2) << c.what;
        kq_geom_free(g);
    }
}

TEST_F(GeomBuild, a_three_vertex_strip_followed_by_a_strip_becomes_a_triangle)
{
    // A triangle far from a quad: its strip comes first and moves.
    std::vector<kq_tvector3> p = grid(2, 2);
    p.push_back({10, 10, 0});
    p.push_back({11, 10, 0});
    p.push_back({10, 11, 0});
    // The order of the faces matters: the triangle's strip has to come before the quad's, since a
    // three-vertex strip in last place stays a strip.
    object(p, {{{4, 5, 6}}, {{0, 1, 3, 2}}});
    kq_tgeom *g = kq_geom_new(scene, kq_geom_modestrip);
    kq_tgeomfacelist *f = firstlist(g);
    EXPECT_EQ(pointsof(f->triangle), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(pointsof(f->strip), (std::vector<int>{2, 0, 3, 1}));
    EXPECT_EQ(kq_geom_meshgetnbface(kq_geom_getindexedmesh(g, 0)), 2);
    kq_geom_free(g);
}

TEST_F(GeomBuild, lists_follow_runs_of_shader_and_material_across_channel_passes)
{
    materials(2);
    Face a{{0, 1, 4, 3}}, b{{1, 2, 5, 4}}, c{{3, 4, 7, 6}}, d{{4, 5, 8, 7}};
    a.material = 0, b.material = 1, c.material = 0, d.material = 0;
    d.channels = 2; // its channel 1 runs on after the last pass-0 list
    object(grid(3, 3), {a, b, c, d});
    kq_tgeom *g = kq_geom_new(scene, kq_geom_modefan);
    kq_tgeommesh *m = kq_geom_getindexedmesh(g, 0);
    // Faces a and c share material 0 but b lies between them, so they stay in separate lists:
    // lists keep the order of the faces and are not gathered by material.
    ASSERT_EQ(kq_geom_meshgetnbfacelist(m), 3) << "runs 0 | 1 | 0 0 (and d's channel 1)";
    const int material[3] = {0, 1, 0};
    // The last list holds c, d and d's second channel, three fans of four vertices. Vertex 8 is
    // thus the first of that channel: point 4, u = 65.
    const int fans[3] = {4, 4, 12};
    for (int l = 0; l < 3; l++) {
        kq_tgeomfacelist *f = kq_geom_meshgetindexedfacelist(m, l);
        EXPECT_EQ(f->nummaterial3d, material[l]);
        EXPECT_EQ(f->material3d, &scene->material[material[l]]);
        EXPECT_EQ(f->render, 12);
        EXPECT_EQ(kq_geom_facelistgetnbfan(f), fans[l]) << l;
    }
    kq_tgeomfacelist *last = kq_geom_meshgetindexedfacelist(m, 2);
    EXPECT_EQ(kq_geom_facelistgetindexedfan(last, 8)->channel, 1);
    EXPECT_FLOAT_EQ(kq_geom_facelistgetindexedfan(last, 8)->u, 16.0f * 4 + 1) << "channel 1's u";
    // Triangles count per channel pass: four quads plus d's second channel make five quads of two.
    EXPECT_EQ(kq_geom_meshgetnbtriangle(m), 5 * 2);
    EXPECT_EQ(kq_geom_meshgetnbface(m), 4) << "modes 1 and 2: the object's face count";
    EXPECT_EQ(kq_geom_getnextfacelist(kq_geom_meshgetindexedfacelist(m, 2)), nullptr);
    kq_geom_free(g);
}

TEST_F(GeomBuild, wireframe_gives_a_wire_list_per_face_with_face_colours_and_no_coordinates)
{
    // Set before kq_geom_new, which reads it while building; TearDown puts the old flags back.
    ptr_teng3dview.flags = kq_obj3d_pipelinewireframe;
    Face a{{0, 1, 4, 3}}, b{{1, 2, 5, 4}}, c{{3, 4, 7, 6}};
    a.shader = b.shader = 19;
    c.shader = 1;
    c.material = 1;
    Face d = c;
    object(grid(3, 3), {a, b, c, d});
    kq_tgeom *g = kq_geom_new(scene, kq_geom_modestrip);
    kq_tgeommesh *m = kq_geom_getindexedmesh(g, 0);
    ASSERT_EQ(kq_geom_meshgetnbfacelist(m), 3) << "a, b each their own; the wire faces c and d share one";
    for (int l = 0; l < 3; l++) {
        kq_tgeomfacelist *f = kq_geom_meshgetindexedfacelist(m, l);
        EXPECT_EQ(f->render, 1);
        // Quads come out as two separate triangles, six vertices, although strips were asked for;
        // the shared list holds two quads.
        EXPECT_EQ(kq_geom_facelistgetnbtriangle(f), l < 2 ? 6 : 12);
        EXPECT_EQ(f->strip, nullptr);
        // Vertex 1 is a corner whose u and v are not zero in the object (16 and 8 for face a), so
        // the zeros below show that the coordinates were dropped.
        kq_tgeomvertex *v = kq_geom_facelistgetindexedtriangle(f, 1);
        EXPECT_EQ(v->alpha, 255.0f);
        EXPECT_EQ(v->red, 200.0f);
        EXPECT_EQ(v->u, 0.0f);
        EXPECT_EQ(v->v, 0.0f);
    }
    kq_geom_free(g);
}

TEST_F(GeomBuild, colours_are_the_faces_or_corner_times_face_by_family)
{
    // The values sit on both sides of each border between the colour families: 6 and 7, 11 and 12,
    // 18 and 19.
    for (int shader : {0, 6, 7, 11, 12, 18, 19, 25}) {
        kq_scn3d_free(scene);
        scene = kq_scn3d_new();
        Face f{{0, 1, 2}};
        f.shader = shader;
        kq_tobj3d *o = object({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {f});
        kq_tgeom *g = kq_geom_new(scene, kq_geom_modetriangle);
        kq_tgeomvertex *v = kq_geom_facelistgetindexedtriangle(firstlist(g), 2);
        ASSERT_NE(v, nullptr);
        const bool corner = (shader >= 7 && shader <= 11) || shader >= 19;
        const float face[4] = {255, 200, 100, 50}, cor[4] = {10, 20, 30, 40};
        const float got[4] = {v->alpha, v->red, v->green, v->blue};
        // The product is formed in double and rounded once to float, so the comparison can be
        // exact; red is 20 x 200 / 255, about 15.69.
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(got[k], corner ? static_cast<float>(cor[k] * static_cast<double>(face[k]) / 255.0) : face[k])
                << shader << " " << k;
        EXPECT_EQ(v->x, 7.0f) << "object space, the position not added";
        EXPECT_EQ(v->z, 9.0f);
        EXPECT_EQ(v->u, 32.0f);
        EXPECT_EQ(v->v, 16.0f);
        EXPECT_EQ(v->pointfaceindex, 2);
        EXPECT_EQ(v->pointindex, 2);
        EXPECT_EQ(o->posx, 100.0f);
        kq_geom_free(g);
    }
}

TEST_F(GeomBuild, only_flagged_objects_get_a_mesh_and_refusals_give_null)
{
    EXPECT_EQ(kq_geom_new(nullptr, kq_geom_modefan), nullptr);
    // Objects 0, 1 and 2 are unflagged, dynamic and static. Only the last two get meshes, so mesh
    // 0 belongs to object 1: mesh and object indexes differ.
    object(grid(2, 2), {{{0, 1, 3, 2}}}, 0);
    object(grid(2, 2), {{{0, 1, 3, 2}}}, kq_obj3d_flagdynamicgeom);
    object(grid(2, 2), {{{0, 1, 3, 2}}}, kq_obj3d_flagstaticgeom);
    EXPECT_EQ(kq_geom_new(scene, kq_geom_modenone), nullptr);
    kq_tgeom *g = kq_geom_new(scene, 7);
    ASSERT_EQ(kq_geom_getnbmesh(g), 2) << "an unknown mode makes meshes without vertices";
    EXPECT_EQ(kq_geom_getscn3d(g), scene);
    EXPECT_EQ(kq_geom_meshgetnumobj3d(kq_geom_getindexedmesh(g, 0)), 1);
    EXPECT_EQ(kq_geom_meshgetobj3d(kq_geom_getindexedmesh(g, 1)), &scene->obj3d[2]);
    EXPECT_EQ(kq_geom_facelistgetnbfan(firstlist(g)), 0);
    // The two quads still count two triangles each, although this mode gave them no vertices.
    EXPECT_EQ(kq_geom_getnbtriangle(g), 4);
    kq_geom_free(g);
    // A face that runs past its corners or names no point is left out.
    kq_tobj3d *o = &scene->obj3d[2];
    // The object has only 4 points. One bad corner drops the whole face, and as it was the only
    // one the mesh has no list left.
    o->pointface[1].point = 99;
    g = kq_geom_new(scene, kq_geom_modefan);
    EXPECT_EQ(kq_geom_meshgetnbfacelist(kq_geom_getindexedmesh(g, 1)), 0);
    EXPECT_EQ(kq_geom_meshgetnbtriangle(kq_geom_getindexedmesh(g, 1)), 0);
    kq_geom_free(g);
}

TEST_F(GeomBuild, updatescn3d_repoints_a_loaded_geometry_and_refuses_indexes_outside)
{
    materials(1);
    object(grid(3, 3), {{{0, 1, 4, 3}}});
    object(grid(3, 3), {{{0, 1, 4, 3}}, {{4, 5, 8, 7}}});
    kq_tgeom *g = kq_geom_new(scene, kq_geom_modestrip);
    ASSERT_EQ(kq_geom_save(g, "s.geo"), 0);
    kq_geom_free(g);
    // Each case loads its own copy, so a forged field does not carry over to the next.
    const auto load = [] { return kq_geom_load("s.geo"); };
    kq_tgeom *r = load();
    ASSERT_NE(r, nullptr);
    // A loaded geometry knows its objects and materials only by index; the pointers stay null
    // until kq_geom_updatescn3d resolves them.
    EXPECT_EQ(kq_geom_meshgetobj3d(kq_geom_getindexedmesh(r, 1)), nullptr);
    EXPECT_EQ(kq_geom_updatescn3d(r, scene), 1);
    EXPECT_EQ(kq_geom_getscn3d(r), scene);
    EXPECT_EQ(kq_geom_meshgetobj3d(kq_geom_getindexedmesh(r, 1)), &scene->obj3d[1]);
    EXPECT_EQ(kq_geom_facelistgetmaterial3d(firstlist(r)), &scene->material[0]);
    EXPECT_EQ(kq_geom_updatescn3d(nullptr, scene), 0);
    EXPECT_EQ(kq_geom_updatescn3d(r, nullptr), 0);
    kq_geom_free(r);
    // Each field of a vertex beyond the object, and an object index beyond
    // the scene.
    struct Case {
        const char *what;
        void (*forge)(kq_tgeom *);
    };
    // Most forged indexes are one past the end: the scene has 2 objects and 1 material, and object
    // 0 has 1 face, 4 corners and 9 points. Channels run from 0 to 3.
    const Case cases[] = {
        {"object", [](kq_tgeom *x) { kq_geom_getindexedmesh(x, 1)->numobj3d = 2; }},
        {"material", [](kq_tgeom *x) { firstlist(x)->nummaterial3d = 1; }},
        {"face", [](kq_tgeom *x) { kq_geom_facelistgetindexedstrip(firstlist(x), 2)->faceindex = 1; }},
        {"corner", [](kq_tgeom *x) { kq_geom_facelistgetindexedstrip(firstlist(x), 2)->pointfaceindex = 4; }},
        {"point", [](kq_tgeom *x) { kq_geom_facelistgetindexedstrip(firstlist(x), 2)->pointindex = 9; }},
        {"negative point", [](kq_tgeom *x) { kq_geom_facelistgetindexedstrip(firstlist(x), 0)->pointindex = -1; }},
        {"channel", [](kq_tgeom *x) { kq_geom_facelistgetindexedstrip(firstlist(x), 0)->channel = 4; }},
    };
    for (const Case &c : cases) {
        kq_tgeom *x = load();
        c.forge(x);
        EXPECT_EQ(kq_geom_updatescn3d(x, scene), 0) << c.what;
        kq_tgeomvertex *v = kq_geom_facelistgetindexedstrip(firstlist(x), 2);
        // The object is set by hand because the update was refused; the pointer functions then
        // have to check the vertex's indexes themselves.
        kq_geom_getindexedmesh(x, 0)->obj3d = &scene->obj3d[0];
        // Only the face, corner and point cases change vertex 2. The others alter a mesh, a list
        // or vertex 0, so vertex 2 would still be valid there.
        if (std::string(c.what) != "object" && std::string(c.what) != "material" &&
            std::string(c.what) != "negative point" && std::string(c.what) != "channel") {
            EXPECT_EQ(kq_geom_vertexgetpospointer(kq_geom_getindexedmesh(x, 0), v), nullptr) << c.what;
            EXPECT_EQ(kq_geom_vertexgetcolorpointer(kq_geom_getindexedmesh(x, 0), v), nullptr) << c.what;
        }
        kq_geom_free(x);
    }
}

TEST_F(GeomBuild, normals_and_pointers_reach_the_objects_arrays)
{
    kq_tobj3d *o = object(grid(3, 3), {{{0, 1, 4, 3}}, {{1, 2, 5, 4}}});
    kq_tgeom *g = kq_geom_new(scene, kq_geom_modefan);
    kq_tgeommesh *m = kq_geom_getindexedmesh(g, 0);
    kq_tgeomvertex *v = kq_geom_facelistgetindexedfan(firstlist(g), 6); // face 1, corner 2, point 5
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->pointindex, 5);
    // Starting from 7 shows that the call writes zeros when there are no normals, rather than
    // leaving the values alone.
    float x = 7, y = 7, z = 7;
    kq_geom_vertexgetnormal(m, v, &x, &y, &z);
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>(3, 0.0f)) << "no normals";
    EXPECT_EQ(kq_geom_vertexgetnormalpointer(m, v), nullptr);
    kq_array_createdebug(&o->nbnormal, kq_testscn3d_cells(&o->normalsrc), sizeof(kq_tvector3), o->nbpoint, "test",
                         __LINE__);
    o->normalsrc[5] = {0.5f, -1, 2};
    // Needed again now that there is a normal array, so that normaldst can be reached below.
    kq_obj3d_makepointer(o, scene);
    kq_geom_vertexgetnormal(m, v, &x, &y, &z);
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({0.5f, -1, 2}));
    // The position pointer leads to pointdst3d, not to the object-space source points that v->x
    // was copied from.
    EXPECT_EQ(kq_geom_vertexgetpospointer(m, v), &o->pointdst3d[5]);
    EXPECT_EQ(kq_geom_vertexgetnormalpointer(m, v), &o->normaldst[5]);
    EXPECT_EQ(kq_geom_vertexgetfacecolorpointer(m, v), o->face[1].color[0]);
    // Corners are numbered across the whole object: face 1 starts at corner 4, so its corner 2 is
    // cell 6.
    EXPECT_EQ(kq_geom_vertexgetcolorpointer(m, v), o->pointface[4 + 2].colordst);
    float *uv = static_cast<float *>(kq_geom_vertexgetcoordmappointer(m, v));
    ASSERT_EQ(uv, o->pointface[6].u);
    EXPECT_EQ(uv[4], o->pointface[6].v[0]) << "the v values follow the four u";
    EXPECT_EQ(kq_geom_vertexgetpospointer(nullptr, v), nullptr);
    EXPECT_EQ(kq_geom_vertexgetpospointer(m, nullptr), nullptr);
    kq_geom_vertexgetnormal(nullptr, v, &x, &y, &z);
    EXPECT_EQ(x, 0.0f);
    kq_geom_free(g);
}

TEST_F(GeomBuild, the_scene_frees_its_geometry)
{
    // The fixture's own scene goes first, so that the starting count does not include it.
    kq_scn3d_free(scene);
    // Both purges run before each of the two counts, so that blocks held by streams or the scratch
    // buffer do not blur the comparison.
    kq_stream_purgeall();
    kq_scratchbuffer_purge();
    const int start = liveblocks();
    scene = kq_scn3d_new();
    object(grid(4, 4), {{{0, 1, 5, 4}}, {{1, 2, 6, 5}}, {{5, 6, 10, 9}}});
    // The scene takes over the geometry, so there is no kq_geom_free here; freeing it as well
    // would release it twice.
    kq_scn3d_setgeom(scene, kq_geom_new(scene, kq_geom_modefanstrip));
    EXPECT_EQ(kq_geom_getnbmesh(kq_scn3d_getgeom(scene)), 1);
    kq_scn3d_free(scene);
    scene = nullptr;
    kq_stream_purgeall();
    kq_scratchbuffer_purge();
    EXPECT_EQ(liveblocks(), start);
    // Gives TearDown a live scene to free.
    scene = kq_scn3d_new();
}

} // namespace
