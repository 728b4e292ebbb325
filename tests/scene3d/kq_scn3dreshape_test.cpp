/*
 * Exercises the operations that rebuild scene geometry: splitting faces into triangles, merging
 * them into larger polygons, generating shapes, reducing face counts, breaking objects apart and
 * making coarser copies. A typical test writes its faces through a stream, runs one operation and
 * reads the result back through the object's face, corner and point tables. Many results depend on
 * the global welding distance, which a reduction may replace while it works and must put back. The
 * fixture sets that distance, checks the scene's invariants after the test and restores the
 * distance and the renderer's channels.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kq_eng3d.h"
#include "kq_field.h"
#include "kq_math.h"
#include "kq_obj3d.h"
#include "kq_render.h"
#include "kq_scn3d.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_testscn3d.h"

namespace {

// Corners have the same colour and texture coordinates unless a test says otherwise, so two plain
// faces differ only in their places and nothing but geometry can keep them from merging.
struct vertex {
    float x, y, z;
    int a = 255, r = 10, g = 20, b = 30;
    float u[4] = {0, 0, 0, 0}, v[4] = {0, 0, 0, 0};
};

// The arrays have room for four channels, but only the first nbchannel entries reach the stream.
struct look {
    int nbchannel = 1;
    int material[4] = {0, 0, 0, 0};
    int shader[4] = {12, 12, 12, 12};
    int color[4][4] = {{255, 1, 2, 3}, {255, 1, 2, 3}, {255, 1, 2, 3}, {255, 1, 2, 3}};
    int effect = 3, group = 1, doubleside = 0;
};

// Restructuring over chunk-file scenes: the console captured, the options
// field in place; afterwards no stream and no heap block may be left.
class kq_scn3dreshapetest : public kq_chunkfilecapturetest {
protected:
    void SetUp() override
    {
        kq_chunkfilecapturetest::SetUp();
        savedweld = ptr_teng3dview.weldingsize;
        ptr_teng3dview.weldingsize = 0.125f;
        // This copies the whole struct, because the shape tests write to the renderer's channel 0
        // and later tests would inherit what they left.
        savedchannel = ptr_trenderdirect;
        scene = kq_scn3d_new();
    }
    void TearDown() override
    {
        if (scene != nullptr) {
            // Runs on whatever scene the test leaves, so each test also checks that its operation
            // kept the tables consistent. A scene that a test frees and replaces midway does not
            // pass through here.
            EXPECT_TRUE(kq_testscn3d_invariants(scene, true));
            kq_scn3d_free(scene);
        }
        ptr_teng3dview.weldingsize = savedweld;
        ptr_trenderdirect = savedchannel;
        kq_chunkfilecapturetest::TearDown();
    }
    int object(const char *name, float x = 0.0f, float y = 0.0f, float z = 0.0f)
    {
        kq_scn3d_insertobj3d(scene, name, x, y, z);
        return scene->nbobj3d - 1;
    }
    // Writes one face in the order the insertion reads it: the two counts, each corner with its
    // place, colour and one u, v pair per channel, then the face's settings and the look of each
    // channel. Nothing in the stream labels the values, so a new field has to go in at the same
    // place on both sides. The stream is freed here because none may be left at the end of the
    // test.
    void face(int index, const std::vector<vertex> &corners, const look &l = look{})
    {
        kq_tstream *s = kq_stream_new();
        kq_stream_writeint(s, static_cast<int>(corners.size()));
        kq_stream_writeint(s, l.nbchannel);
        for (const vertex &c : corners) {
            kq_stream_writefloat(s, c.x);
            kq_stream_writefloat(s, c.y);
            kq_stream_writefloat(s, c.z);
            kq_stream_writeint(s, c.a);
            kq_stream_writeint(s, c.r);
            kq_stream_writeint(s, c.g);
            kq_stream_writeint(s, c.b);
            for (int i = 0; i < l.nbchannel; i++) {
                kq_stream_writefloat(s, c.u[i]);
                kq_stream_writefloat(s, c.v[i]);
            }
        }
        kq_stream_writeint(s, l.effect);
        kq_stream_writeint(s, l.group);
        kq_stream_writeint(s, l.doubleside);
        for (int i = 0; i < l.nbchannel; i++) {
            kq_stream_writeint(s, l.material[i]);
            kq_stream_writeint(s, l.shader[i]);
            for (int c = 0; c < 4; c++)
                kq_stream_writeint(s, l.color[i][c]);
        }
        kq_stream_start(s);
        kq_scn3d_insertobj3dface(scene, index, s);
        kq_stream_free(s);
    }
    // Goes through scene on each call, so it stays right when a test swaps the scene for a new
    // one; a reference kept across the swap does not.
    kq_tobj3d &obj(int i) { return scene->obj3d[i]; }
    // 10 x 10 quads over x -4 .. 4 and z -3 .. 3, every other grid point
    // 0.5 up: the box's half diagonal is just above 5, and no two
    // neighbours lie flat enough to merge.
    int bumpygrid(const char *name)
    {
        const int i = object(name);
        // The box reaches 4, 0.25 and 3 from its middle, so half its diagonal is the root of 16 +
        // 0.0625 + 9, about 5.006.
        auto p = [](int x, int z) {
            return vertex{-4.0f + 0.8f * x, (x + z) % 2 != 0 ? 0.5f : 0.0f, -3.0f + 0.6f * z};
        };
        for (int x = 0; x < 10; x++)
            for (int z = 0; z < 10; z++)
                face(i, {p(x, z), p(x, z + 1), p(x + 1, z + 1), p(x + 1, z)});
        // The 400 corners stand on 11 x 11 = 121 places, at least 0.6 apart, so welding at 0.125
        // can join only corners that coincide.
        kq_scn3d_weld(scene);
        return i;
    }
    // The place of corner k of face f, in object space.
    kq_tvector3 at(int i, int f, int k)
    {
        // This takes two lookups: the face's first corner plus k picks an entry in pointface, and
        // that entry's point picks the place. k is not checked against nbpoint.
        const kq_tobj3d &o = obj(i);
        return o.pointsrc3d[o.pointface[o.face[f].firstpointface + k].point];
    }
    // Returns point numbers instead of places, since only equal numbers prove that two corners
    // share a point.
    std::vector<int> points(int i, int f)
    {
        std::vector<int> r;
        const kq_tobj3d &o = obj(i);
        for (int k = 0; k < o.face[f].nbpoint; k++)
            r.push_back(o.pointface[o.face[f].firstpointface + k].point);
        return r;
    }
    // The option the welding distance is kept in, as text ("" when absent).
    std::string weldoption()
    {
        // A missing key has to be caught here, because a std::string cannot be made from a null
        // pointer.
        const char *v = kq_field_getnamedkeyvalue(options, "importer_weldingsize");
        return v != nullptr ? v : "";
    }
    // The console lines, emptied.
    std::vector<std::string> lines()
    {
        // Called on its own before an operation, this throws away the lines printed while the
        // scene was being built.
        std::vector<std::string> r = capture.console;
        capture.console.clear();
        return r;
    }
    kq_tscn3d *scene = nullptr;
    float savedweld = 0.0f;
    kq_trenderdirect savedchannel{};
};

// A NaN coordinate fails its comparison, so such a point is near nothing.
bool near(const kq_tvector3 &p, float x, float y, float z)
{
    return std::fabs(p.x - x) < 1e-4f && std::fabs(p.y - y) < 1e-4f && std::fabs(p.z - z) < 1e-4f;
}

// A quad of the x-z plane with corners 0 .. 3 and distinct attributes.
std::vector<vertex> quad()
{
    std::vector<vertex> q = {{0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {0, 0, 4}};
    // Corner 2, for example, gets red 20, the first pair (2, 4) and the second pair (102, 202), so
    // a mixed-up corner shows in its attributes as well as in its place.
    for (int k = 0; k < 4; k++) {
        q[k].r = 10 * k;
        q[k].u[0] = float(k);
        q[k].v[0] = float(2 * k);
        q[k].u[1] = float(100 + k);
        q[k].v[1] = float(200 + k);
    }
    return q;
}

// ---- trianglify ----

TEST_F(kq_scn3dreshapetest, TrianglifyFansAQuadIntoTwoTrianglesSharingFourPoints)
{
    const int i = object("q");
    look l;
    l.nbchannel = 2;
    l.material[1] = 0;
    l.shader[1] = 19;
    l.color[1][1] = 77;
    l.effect = 1;
    l.group = 6;
    l.doubleside = 1;
    face(i, quad(), l);
    obj(i).face[0].flags |= 0x100; // a flag bit the stream does not carry
    const uint32_t flags = obj(i).face[0].flags;
    kq_scn3d_trianglify(scene, i);
    ASSERT_EQ(obj(i).nbface, 2);
    EXPECT_EQ(obj(i).nbpoint, 4);
    // Both triangles start at corner 0, and the second begins its outer edge where the first
    // ended: six corners on four points.
    const int fan[2][3] = {{0, 1, 2}, {0, 2, 3}};
    const std::vector<vertex> q = quad();
    for (int f = 0; f < 2; f++) {
        const kq_tobj3dface &t = obj(i).face[f];
        EXPECT_EQ(t.nbpoint, 3);
        EXPECT_EQ(t.flags, flags) << f;
        EXPECT_EQ(t.nbchannel, 2);
        EXPECT_EQ(t.effectchannel, 1);
        EXPECT_EQ(t.smoothinggroup, 6);
        EXPECT_EQ(t.render[1], 19);
        EXPECT_EQ(t.color[1][1], 77);
        for (int k = 0; k < 3; k++) {
            const vertex &c = q[fan[f][k]];
            EXPECT_TRUE(near(at(i, f, k), c.x, c.y, c.z)) << f << " " << k;
            const kq_tobj3dpointface &pf = obj(i).pointface[t.firstpointface + k];
            // Index 1 is red, since alpha comes first.
            EXPECT_EQ(pf.color[1], c.r);
            EXPECT_EQ(pf.u[0], c.u[0]);
            EXPECT_EQ(pf.v[0], c.v[0]);
            EXPECT_EQ(pf.u[1], c.u[1]);
            EXPECT_EQ(pf.v[1], c.v[1]);
        }
    }
    // Shared corners share points after the weld.
    EXPECT_EQ(points(i, 0)[0], points(i, 1)[0]);
    EXPECT_EQ(points(i, 0)[2], points(i, 1)[1]);
}

TEST_F(kq_scn3dreshapetest, TrianglifyDropsShortFacesKeepsMorphObjectsAndReportsProgress)
{
    const int a = object("short");
    face(a, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}});
    face(a, quad());
    kq_obj3d_deletefacepoint(&obj(a), 0, 2); // two points left
    const int b = object("morph");
    face(b, quad());
    kq_obj3d_insertmorphanim(&obj(b), 0);
    lines();
    kq_scn3d_trianglify(scene, -1);
    // The face with two corners gives nothing; both triangles come from the quad.
    EXPECT_EQ(obj(a).nbface, 2);
    for (int f = 0; f < obj(a).nbface; f++)
        EXPECT_EQ(obj(a).face[f].nbpoint, 3);
    ASSERT_EQ(obj(b).nbface, 1);
    EXPECT_EQ(obj(b).face[0].nbpoint, 4);
    // Two objects make steps of 50 per cent, and the morph object counts as a step though its quad
    // is left whole. The closing weld reports over both objects in the same way.
    EXPECT_EQ(lines(), (std::vector<std::string>{"0 per cent - Trianglifying...", "50 per cent - Trianglifying...",
                                                 "100 per cent - Trianglifying...", "0 per cent - Welding...",
                                                 "50 per cent - Welding...", "100 per cent - Welding..."}));
}

// ---- ngonify ----

struct ngoncase {
    const char *what;
    // u is inserted first and becomes face 0, k becomes face 1.
    std::vector<vertex> u, k;
    // In the cases below, 0 merges only over a shared edge that touches corner 0 of both faces,
    // while 1 lets other edges be tried too.
    int full;
    int nbface;        // faces left
    std::vector<kq_tvector3> merged; // the merged corners, when one face is left
};

// v is a copy, so the corner A that several cases use stays unchanged.
vertex shifted(vertex v, int dr, float du)
{
    v.r += dr;
    v.u[0] += du;
    return v;
}

TEST_F(kq_scn3dreshapetest, NgonifyMergesNeighboursOfOneLookAlongTheEdgeItMayTry)
{
    const vertex A{0, 0, 0}, B{4, 0, 0}, C{4, 0, 4}, D{0, 0, 4}, X{8, 0, 2};
    // The concave pentagon P0 .. P4, notched at P3, split along P3 - P0.
    const vertex P0{0, 0, 0}, P1{4, 0, 0}, P2{4, 0, 4}, P3{2, 0, 1}, P4{0, 0, 4};
    // In the first case the edge C - A is shared, and the result runs C, then D from the second
    // face, then A and B. The two concave cases hinge on the fan. From P0 the triangle P0, P2, P3
    // turns against P0, P1, P2 (cross products -4 and 16), so the fan folds back on itself.
    // Started at P3, its three triangles turn alike (8, 4 and 8), and that is the order the full
    // mode ends with.
    const std::vector<ngoncase> cases = {
        {"shared edge at both corners 0, restricted", {C, A, B}, {A, C, D}, 0, 1, {{4, 0, 4}, {0, 0, 4}, {0, 0, 0}, {4, 0, 0}}},
        {"shared edge off corner 0, restricted", {A, B, C}, {C, B, X}, 0, 2, {}},
        {"shared edge off corner 0, full", {A, B, C}, {C, B, X}, 1, 1, {{0, 0, 0}, {4, 0, 0}, {8, 0, 2}, {4, 0, 4}}},
        {"colour 7 apart meets", {C, A, B}, {shifted(A, 7, 0), C, D}, 0, 1, {}},
        {"colour 8 apart stays", {C, A, B}, {shifted(A, 8, 0), C, D}, 0, 2, {}},
        {"uv 1.0 apart meets", {C, A, B}, {shifted(A, 0, 1.0f), C, D}, 1, 1, {}},
        {"uv 1.2 apart stays", {C, A, B}, {shifted(A, 0, 1.2f), C, D}, 1, 2, {}},
        {"folded 90 degrees stays", {C, A, B}, {A, C, {2, 4, 2}}, 1, 2, {}},
        {"concave, restricted: dropped", {P0, P1, P2, P3}, {P0, P3, P4}, 0, 2, {}},
        {"concave, full: rotated to a flat fan",
         {P0, P1, P2, P3},
         {P0, P3, P4},
         1,
         1,
         {{2, 0, 1}, {0, 0, 4}, {0, 0, 0}, {4, 0, 0}, {4, 0, 4}}},
    };
    for (const ngoncase &c : cases) {
        // A fresh scene for each case keeps faces of the case before out of the merge; TearDown
        // frees the last one.
        kq_scn3d_free(scene);
        scene = kq_scn3d_new();
        const int i = object("n");
        face(i, c.u);
        face(i, c.k);
        kq_scn3d_ngonify(scene, i, c.full);
        ASSERT_EQ(obj(i).nbface, c.nbface) << c.what;
        if (c.nbface != 1 || c.merged.empty())
            continue;
        // The count is settled first, since the loop reads as many corners as the case lists.
        ASSERT_EQ(obj(i).face[0].nbpoint, c.merged.size()) << c.what;
        for (size_t k = 0; k < c.merged.size(); k++)
            EXPECT_TRUE(near(at(i, 0, int(k)), c.merged[k].x, c.merged[k].y, c.merged[k].z)) << c.what << " " << k;
    }
}

// A fan-shaped half disc of n corners: corners 0 and 1 on the diameter
// from (0, 0, 0) to (1, 0, 0) (the other way round below), the rest on the
// arc.
std::vector<vertex> halfdisc(int n, bool below)
{
    std::vector<vertex> v;
    v.push_back(below ? vertex{1, 0, 0} : vertex{0, 0, 0});
    v.push_back(below ? vertex{0, 0, 0} : vertex{1, 0, 0});
    // The ends of the arc are left out because the diameter already supplies them. With n = 4 the
    // angles are 60 and 120 degrees, giving x, z of (0.75, 0.433) and (0.25, 0.433).
    for (int k = 1; k <= n - 2; k++) {
        const double t = 3.14159265358979 * k / (n - 1);
        const float x = float(0.5 + 0.5 * std::cos(t)), z = float(0.5 * std::sin(t));
        // The lower half is the upper one turned by 180 degrees about the middle of the diameter.
        // That keeps its winding, while its first edge runs against the first edge of the upper
        // half, as neighbours in one surface need.
        v.push_back(below ? vertex{1.0f - x, 0, -z} : vertex{x, 0, z});
    }
    return v;
}

TEST_F(kq_scn3dreshapetest, NgonifyNeverMergesPastTwoHundredAndFiftySixCorners)
{
    struct {
        int nu, nk, nbface, nbpoint;
    } cases[] = {{200, 58, 1, 256}, {200, 59, 2, 200}};
    // The two ends of the shared edge count once: 200 + 58 - 2 = 256 is allowed, while 200 + 59 -
    // 2 = 257 is not, and face 0 keeps its 200.
    for (const auto &c : cases) {
        kq_scn3d_free(scene);
        scene = kq_scn3d_new();
        // Neighbours on the arc of 200 corners are about 0.5 * pi / 199 = 0.0079 apart, so the
        // fixture's 0.125 would weld them together.
        ptr_teng3dview.weldingsize = 0.001f;
        const int i = object("disc");
        face(i, halfdisc(c.nu, false));
        face(i, halfdisc(c.nk, true));
        kq_scn3d_ngonify(scene, i, 0);
        ASSERT_EQ(obj(i).nbface, c.nbface) << c.nu << " + " << c.nk;
        EXPECT_EQ(obj(i).face[0].nbpoint, c.nbpoint) << c.nu << " + " << c.nk;
    }
}

// The same two triangles merge in the first case of the merging test; here the morph animation
// alone holds them apart, even with full merging asked for.
TEST_F(kq_scn3dreshapetest, NgonifySkipsMorphObjectsAndPrintsItsText)
{
    const vertex A{0, 0, 0}, B{4, 0, 0}, C{4, 0, 4}, D{0, 0, 4};
    const int i = object("m");
    face(i, {C, A, B});
    face(i, {A, C, D});
    kq_obj3d_insertmorphanim(&obj(i), 0);
    lines();
    kq_scn3d_ngonify(scene, -1, 1);
    EXPECT_EQ(obj(i).nbface, 2);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Ngonifying...", "0 per cent - Ngonifying...",
                                                 "100 per cent - Ngonifying...", "0 per cent - Welding...",
                                                 "100 per cent - Welding..."}));
}

// ---- generated shapes ----

TEST_F(kq_scn3dreshapetest, CreatesphereOfTwoSegmentsBuildsThreeBandsOfThreeSteps)
{
    // These values differ from the ones passed to the sphere, so the checks below can tell which
    // set the faces took.
    kq_render_shader(0, 0, 200, 90, 80, 70, 19);
    kq_scn3d_createsphere(scene, "ball", 1.0f, 2.0f, 3.0f, 2.0f, 2, -1, 7, 1, 2, 3, 4);
    ASSERT_EQ(scene->nbobj3d, 1);
    const kq_tobj3d &o = obj(0);
    EXPECT_STREQ(o.name, "ball");
    EXPECT_EQ(o.posx, 1.0f);
    ASSERT_EQ(o.nbface, 9);
    // The outer bands close at a pole and give triangles; the middle band lies between two rings
    // and gives quads.
    const int corners[9] = {3, 3, 3, 4, 4, 4, 3, 3, 3};
    for (int f = 0; f < 9; f++) {
        const kq_tobj3dface &face = o.face[f];
        EXPECT_EQ(face.nbpoint, corners[f]) << f;
        EXPECT_EQ(face.effectchannel, 3);
        EXPECT_EQ(face.smoothinggroup, 1);
        EXPECT_EQ(face.flags & kq_obj3d_faceflagdoubleside, 0u);
        // A negative material leaves channel 0 as it was: the faces take it.
        EXPECT_EQ(face.render[0], 19);
        EXPECT_EQ(face.material[0], 0);
        EXPECT_EQ(face.color[0][0], 200);
        EXPECT_EQ(face.color[0][3], 70);
    }
    // Band 1 ends at the pole, the last band at the other one.
    EXPECT_TRUE(near(at(0, 0, 2), 0.0f, 2.0f, 0.0f));
    EXPECT_TRUE(near(at(0, 8, 2), 0.0f, -2.0f, 0.0f));
    // The ring of band 1 at latitude 4096 / 3 = 1365, longitude 8192 / 3.
    const float sv = kq_math_getfsin(1365), cv = kq_math_getfcos(1365);
    // 4096 units run from pole to pole, so 1365 is just under 60 degrees and the ring lies near y
    // = 2 * 0.5 = 1, measured from the object's own position. The division drops its remainder, so
    // the check has to use 2730 and not 2730.67.
    const float sw = kq_math_getfsin(2730), cw = kq_math_getfcos(2730);
    EXPECT_TRUE(near(at(0, 0, 0), 2.0f * sv * cw, 2.0f * cv, 2.0f * sv * sw));
    EXPECT_TRUE(near(at(0, 0, 1), 2.0f * sv, 2.0f * cv, 0.0f));
}

TEST_F(kq_scn3dreshapetest, CreatesphereTakesTheGivenLookOnChannelZero)
{
    kq_scn3d_createsphere(scene, "s", 0, 0, 0, 1.0f, 5, 0, 12, 255, 9, 8, 7);
    ASSERT_EQ(scene->nbobj3d, 1);
    // Five segments give 5 x 5 faces, so the 3 x 3 that two segments give is a lower bound taking
    // over, not one added to the request.
    EXPECT_EQ(obj(0).nbface, 25);
    // The look also stays behind in the renderer's channel after the call.
    EXPECT_EQ(ptr_trenderdirect.channel[0].render, 12);
    EXPECT_EQ(obj(0).face[0].render[0], 12);
    EXPECT_EQ(obj(0).face[0].color[0][1], 9);
    EXPECT_GE(scene->nbmaterial, 1); // the repair pass gives it its dummy
}

TEST_F(kq_scn3dreshapetest, WithoutTheRendererTheShapesKeepChannelsOfTheirOwn)
{
    // Kept so that the renderer can be put back. With null set, the getter hands out a different
    // table that has channels of its own.
    const kq_tscn3drenderlend *lent = kq_scn3d_getrenderlend();
    kq_scn3d_setrenderlend(nullptr);
    const kq_tscn3drenderlend *own = kq_scn3d_getrenderlend();
    EXPECT_NE(own, lent);
    own->shader(0, 7, 1, 2, 3, 4, 21);
    own->shader(0, 3, 1, 2, 3, 4, 32); // no flag entry: refused
    // There is no channel 4: getchannel(4) gives null below.
    own->shader(4, 3, 1, 2, 3, 4, 2);
    kq_scn3d_createsphere(scene, "s", 0, 0, 0, 1.0f, 3, -1, 12, 9, 9, 9, 9);
    // Put back before the first ASSERT, which leaves the test when it fails and would otherwise
    // hand the missing renderer on to later tests.
    kq_scn3d_setrenderlend(lent);
    ASSERT_EQ(scene->nbobj3d, 1);
    EXPECT_EQ(obj(0).face[0].render[0], 21);
    EXPECT_EQ(obj(0).face[0].color[0][0], 1);
    // Still 7, so the refused call did not store its material 3 before giving up.
    EXPECT_EQ(own->getchannel(0)->material, 7);
    EXPECT_EQ(own->getchannel(4), nullptr);
    EXPECT_EQ(ptr_trenderdirect.channel[0].render, savedchannel.channel[0].render); // the renderer's untouched
}

TEST_F(kq_scn3dreshapetest, CreateboxGivesSixQuadsOnEightPoints)
{
    kq_scn3d_createbox(scene, "box", 0, 0, 0, 1.0f, 2.0f, 3.0f, 0, 12, 255, 1, 2, 3);
    ASSERT_EQ(scene->nbobj3d, 1);
    const kq_tobj3d &o = obj(0);
    ASSERT_EQ(o.nbface, 6);
    // The six quads have 24 corners, three at each corner of the box, and those three must share
    // one point. The sizes passed are half sizes, so the box spans -1 .. 1, -2 .. 2 and -3 .. 3.
    EXPECT_EQ(o.nbpoint, 8);
    for (int f = 0; f < 6; f++)
        EXPECT_EQ(o.face[f].nbpoint, 4);
    // The +z face first, from (+, +, +) round to (+, -, +).
    EXPECT_TRUE(near(at(0, 0, 0), 1, 2, 3));
    EXPECT_TRUE(near(at(0, 0, 1), -1, 2, 3));
    EXPECT_TRUE(near(at(0, 0, 2), -1, -2, 3));
    EXPECT_TRUE(near(at(0, 0, 3), 1, -2, 3));
    // -x last, from (-, +, +) to (-, -, +).
    EXPECT_TRUE(near(at(0, 5, 0), -1, 2, 3));
    EXPECT_TRUE(near(at(0, 5, 3), -1, -2, 3));
}

// ---- reductions ----

TEST_F(kq_scn3dreshapetest, NullScenesAndBadArgumentsChangeNothing)
{
    kq_scn3d_trianglify(nullptr, -1);
    kq_scn3d_ngonify(nullptr, -1, 1);
    kq_scn3d_createsphere(nullptr, "s", 0, 0, 0, 1, 3, 0, 0, 0, 0, 0, 0);
    kq_scn3d_createbox(nullptr, "b", 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0);
    kq_scn3d_optimizeobj3dface(nullptr, 0, 1, 0.0f);
    kq_scn3d_optimizeface(nullptr, 10, 0.0f);
    kq_scn3d_explodeobj3d(nullptr, 0, 5.0f, 1);
    kq_scn3d_optimize(nullptr, 10, 0, 50, 6, 0);
    const int i = object("q");
    face(i, quad());
    lines();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Index 1 is one past the only object, and -2 is not the -1 that stands for the whole scene.
    kq_scn3d_trianglify(scene, 1);
    kq_scn3d_trianglify(scene, -2);
    kq_scn3d_ngonify(scene, 5, 1);
    kq_scn3d_optimizeobj3dface(scene, 1, 1, 0.0f);
    kq_scn3d_optimizeobj3dface(scene, -1, 1, 0.0f);
    kq_scn3d_optimizeobj3dface(scene, 0, -1, 0.0f);
    // The scene has one face already, so a target of 1 leaves nothing to remove.
    kq_scn3d_optimizeface(scene, 1, 0.0f);
    kq_scn3d_explodeobj3d(scene, 0, 1.0f, 1);
    kq_scn3d_explodeobj3d(scene, 0, nan, 1);
    kq_scn3d_explodeobj3d(scene, 3, 5.0f, 1);
    // Silence matters as much as the unchanged face: a reduction or split that started its work
    // would print progress.
    EXPECT_TRUE(lines().empty());
    ASSERT_EQ(obj(0).nbface, 1);
    EXPECT_EQ(obj(0).face[0].nbpoint, 4);
}

TEST_F(kq_scn3dreshapetest, ObjectReductionCollapsesTheSmallestFaceFirst)
{
    // Three triangles: the middle one smallest; the others are not welded
    // to it, so only its own points move.
    const int i = object("r");
    // The areas are 8, 0.5 and 8, and the nearest corners of different faces are more than 11
    // apart, well past the distance of 3.0 passed below.
    face(i, {{0, 0, 0}, {4, 0, 0}, {0, 0, 4}});
    face(i, {{10, 0, 10}, {11, 0, 10}, {10, 0, 11}});
    face(i, {{20, 0, 0}, {24, 0, 0}, {20, 0, 4}});
    kq_scn3d_weld(scene);
    lines();
    // Puts a known text in the option, so the check after the call can tell that the 3.0 used for
    // this reduction did not stay behind in it.
    kq_field_insertkey(options, "importer_weldingsize", "32", "");
    kq_scn3d_optimizeobj3dface(scene, i, 2, 3.0f);
    EXPECT_EQ(ptr_teng3dview.weldingsize, 0.125f);
    EXPECT_EQ(weldoption(), "32");
    ASSERT_EQ(obj(i).nbface, 2);
    EXPECT_TRUE(near(at(i, 0, 0), 0, 0, 0));
    // Face 1 is now the former third face, since the faces behind a removed one move down.
    EXPECT_TRUE(near(at(i, 1, 0), 20, 0, 0));
    // The closing snap and weld report on their own.
    EXPECT_EQ(lines(), (std::vector<std::string>{"0 per cent - Optimizing obj3d...",
                                                 "100 per cent - Optimizing obj3d...", "0 per cent - Snapping...",
                                                 "100 per cent - Snapping...", "0 per cent - Welding...",
                                                 "100 per cent - Welding...", "Total obj3d face: 2"}));
}

TEST_F(kq_scn3dreshapetest, AReductionStopsAtTheTargetOrWhereTheLastCollapseTookItBelow)
{
    const int i = bumpygrid("g");
    kq_scn3d_trianglify(scene, i);
    ASSERT_EQ(obj(i).nbface, 200);
    struct {
        int target, low;
    } cases[] = {{150, 140}, {50, 40}, {1, 1}};
    // The cases go on from one another: from 200 faces to 150, then to 50, then to 1. One collapse
    // can take several faces with it, so the count may land below the target, and the first two
    // cases allow ten for that. The last may end at 2.
    for (const auto &c : cases) {
        kq_scn3d_optimizeobj3dface(scene, i, c.target, 0.0f);
        EXPECT_LE(obj(i).nbface, c.target > 1 ? c.target : 2) << c.target;
        EXPECT_GE(obj(i).nbface, c.low) << c.target;
        EXPECT_EQ(ptr_teng3dview.weldingsize, 0.125f);
    }
}

TEST_F(kq_scn3dreshapetest, ACollapseMovesNeighboursWithinTheWeldingDistanceAndSnapsTheirCoordinates)
{
    // A small triangle next to two faces whose corners lie within the
    // distance of its corners: they follow it to its centre; coordinates
    // within 16 of the means snap to them, the others stay.
    ptr_teng3dview.weldingsize = 0.5f;
    const int i = object("c");
    std::vector<vertex> small = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    // The mean u of this face becomes (30 + 0 + 0) / 3 = 10, the value its neighbours are measured
    // against.
    small[0].u[0] = 30.0f;
    face(i, small);
    std::vector<vertex> near1 = {{0.2f, 0, 0}, {5, 0, 0}, {5, 0, 5}};
    near1[0].u[0] = 20.0f; // mean u is 10: within 16
    face(i, near1);
    std::vector<vertex> far1 = {{-0.2f, 0, 0}, {-5, 0, 5}, {-5, 0, 0}};
    far1[0].u[0] = 40.0f; // 30 from the mean: stays
    face(i, far1);
    // Passing 0.0 leaves the 0.5 set above in force. The corners at x 0.2 and -0.2 are both 0.2
    // from the small triangle's corner at 0, so both move to its centre at (1/3, 0, 1/3).
    kq_scn3d_optimizeobj3dface(scene, i, 2, 0.0f);
    ASSERT_EQ(obj(i).nbface, 2);
    const float third = 1.0f / 3.0f;
    EXPECT_TRUE(near(at(i, 0, 0), third, 0, third));
    EXPECT_TRUE(near(at(i, 1, 0), third, 0, third));
    const kq_tobj3d &o = obj(i);
    EXPECT_FLOAT_EQ(o.pointface[o.face[0].firstpointface].u[0], 10.0f);
    EXPECT_FLOAT_EQ(o.pointface[o.face[1].firstpointface].u[0], 40.0f);
}

TEST_F(kq_scn3dreshapetest, ANaNPointIsWithinNoDistance)
{
    // The driver's root gives 0 for NaN: such a point must not count as a
    // neighbour of the collapsed face and follow it to its centre.
    ptr_teng3dview.weldingsize = 0.5f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int i = object("n");
    face(i, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}});
    face(i, {{nan, 0, 0}, {20, 0, 0}, {20, 0, 5}});
    face(i, {{40, 0, 0}, {48, 0, 0}, {40, 0, 8}});
    kq_scn3d_optimizeobj3dface(scene, i, 2, 0.0f);
    ASSERT_EQ(obj(i).nbface, 2);
    // Had the NaN corner been taken for a neighbour, it would now stand at the centre with x =
    // 1/3.
    EXPECT_TRUE(std::isnan(at(i, 0, 0).x));
    EXPECT_TRUE(near(at(i, 1, 0), 40, 0, 0));
}

TEST_F(kq_scn3dreshapetest, SceneReductionCountsEveryObjectAndPrintsTheTotal)
{
    const int a = object("a");
    const int b = object("b", 50, 0, 0);
    // The areas are 0.5, 2 and 4.5 in a, and 1.125, 3.125 and 6.125 in b. Going from six faces to
    // four therefore takes 0.5 and then 1.125, one from each object; a reduction that worked
    // through a alone would leave 1 and 3.
    for (int k = 0; k < 3; k++) {
        const float s = float(k + 1);
        face(a, {{10.0f * k, 0, 0}, {10.0f * k + s, 0, 0}, {10.0f * k, 0, s}});
        face(b, {{10.0f * k, 0, 0}, {10.0f * k + s + 0.5f, 0, 0}, {10.0f * k, 0, s + 0.5f}});
    }
    lines();
    kq_field_insertkey(options, "importer_weldingsize", "32", "");
    kq_scn3d_optimizeface(scene, 4, 2.0f);
    EXPECT_EQ(ptr_teng3dview.weldingsize, 0.125f);
    EXPECT_EQ(weldoption(), "32");
    EXPECT_EQ(obj(a).nbface + obj(b).nbface, 4);
    // The two smallest (one in each object) went.
    EXPECT_EQ(obj(a).nbface, 2);
    EXPECT_EQ(obj(b).nbface, 2);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "0 per cent - Optimizing scn3d...", "50 per cent - Optimizing scn3d...",
                           "100 per cent - Optimizing scn3d...", "0 per cent - Snapping...", "50 per cent - Snapping...",
                           "100 per cent - Snapping...", "0 per cent - Welding...", "50 per cent - Welding...",
                           "100 per cent - Welding...", "Total face: 4"}));
}

// ---- explode and levels of detail ----

TEST_F(kq_scn3dreshapetest, ExplodeSplitsFarGroupsIntoNumberedPieces)
{
    const int i = object("rock");
    face(i, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}});
    face(i, {{1, 0, 1}, {2, 0, 1}, {1, 0, 2}});
    face(i, {{100, 0, 0}, {101, 0, 0}, {100, 0, 1}});
    face(i, {{200, 0, 0}, {201, 0, 0}, {200, 0, 1}});
    lines();
    // The centres of the first two faces are 1.41 apart and the other two faces lie about 100 from
    // each other, so there are three groups. The pair leaves first as rock_exploded0, one single
    // face follows, and the group that remains keeps the old object and name.
    kq_scn3d_explodeobj3d(scene, i, 5.0f, 0);
    ASSERT_EQ(scene->nbobj3d, 3);
    EXPECT_STREQ(obj(0).name, "rock");
    EXPECT_STREQ(obj(1).name, "rock_exploded0");
    EXPECT_STREQ(obj(2).name, "rock_exploded1");
    EXPECT_EQ(obj(0).nbface, 1);
    EXPECT_EQ(obj(1).nbface, 2);
    EXPECT_EQ(obj(2).nbface, 1);
    // By faces removed: 2 of 4, then 3 of 4.
    EXPECT_EQ(lines(), (std::vector<std::string>{"Exploding object...", "rock", "0 per cent - Exploding object...",
                                                 "50 per cent - Exploding object...",
                                                 "75 per cent - Exploding object...",
                                                 "100 per cent - Exploding object..."}));
    // Within the distance of face 0: it stays whole.
    kq_scn3d_explodeobj3d(scene, 1, 5.0f, 1);
    EXPECT_EQ(scene->nbobj3d, 3);
}

TEST_F(kq_scn3dreshapetest, ExplodeKeepsTheFirstOfEqualGroups)
{
    // Seeds over every face: the groups at x 50 and x 100 are as large, so
    // the one at 50, found first, goes first.
    const int i = object("pair");
    auto tri = [&](float x) { face(i, {{x, 0, 0}, {x + 1, 0, 0}, {x, 0, 1}}); };
    tri(0);
    tri(50);
    tri(51);
    tri(100);
    tri(101);
    // Both pairs are larger than the lone face at 0, so they are the ones cut off, and the lone
    // face stays in object 0.
    kq_scn3d_explodeobj3d(scene, i, 5.0f, 1);
    ASSERT_EQ(scene->nbobj3d, 3);
    EXPECT_EQ(obj(0).nbface, 1);
    ASSERT_EQ(obj(1).nbface, 2);
    ASSERT_EQ(obj(2).nbface, 2);
    float x, y, z;
    // A triangle built at x has its centre at x + 1/3, so 50.33 shows that the pair at 50 became
    // the first piece.
    kq_obj3d_getfacecenter(&obj(1), 0, &x, &y, &z);
    EXPECT_NEAR(x, 50.33f, 0.01f);
    kq_obj3d_getfacecenter(&obj(2), 0, &x, &y, &z);
    EXPECT_NEAR(x, 100.33f, 0.01f);
}

TEST_F(kq_scn3dreshapetest, ExplodeOfAFaceWithoutACentreEnds)
{
    // A NaN corner gives its face no centre, so the seed's group is empty:
    // copying empty pieces would never end.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int i = object("nan");
    face(i, {{nan, 0, 0}, {1, 0, 0}, {0, 0, 1}});
    face(i, {{100, 0, 0}, {101, 0, 0}, {100, 0, 1}});
    // The face at 100 is far enough away to be split off, yet the empty group around the first
    // face must end the work before an object is added.
    kq_scn3d_explodeobj3d(scene, i, 5.0f, 0);
    EXPECT_EQ(scene->nbobj3d, 1);
}

TEST_F(kq_scn3dreshapetest, OptimizeGivesLimitsAndTwoCoarserCopies)
{
    bumpygrid("ball");
    ASSERT_EQ(obj(0).nbface, 100);
    ASSERT_NEAR(obj(0).sphere, 5.0f, 0.01f);
    // The radius of 5 times 10 gives the first limit, 50, and the next two are 100 and 200. Each
    // copy begins where the one before it ends, so no distance is left without a version. The 50
    // is a share in per cent: of 100 faces the copies may keep at most 50 and then 25.
    kq_scn3d_optimize(scene, 10, 0, 50, 6, 0);
    ASSERT_EQ(scene->nbobj3d, 3);
    const kq_tobj3d *ball = kq_scn3d_getnamedobj3d(scene, "ball");
    const kq_tobj3d *lod1 = kq_scn3d_getnamedobj3d(scene, "ball_lod1");
    const kq_tobj3d *lod2 = kq_scn3d_getnamedobj3d(scene, "ball_lod2");
    ASSERT_NE(lod1, nullptr);
    ASSERT_NE(lod2, nullptr);
    EXPECT_EQ(ball->zlimitmin, 0);
    EXPECT_EQ(ball->zlimitmax, 50);
    EXPECT_EQ(lod1->zlimitmin, 50);
    EXPECT_EQ(lod1->zlimitmax, 100);
    EXPECT_EQ(lod2->zlimitmin, 100);
    EXPECT_EQ(lod2->zlimitmax, 200);
    EXPECT_EQ(ball->nbface, 100);
    EXPECT_GT(lod1->nbface, 10);
    EXPECT_LE(lod1->nbface, 50);
    // The closing weld at 2.0 merges most of what the grid's 0.6 x 0.8
    // cells leave.
    EXPECT_GT(lod2->nbface, 0);
    EXPECT_LE(lod2->nbface, 25);
    EXPECT_LT(lod2->nbface, lod1->nbface);
    EXPECT_EQ(ptr_teng3dview.weldingsize, 0.125f);
    // The test sets no such option, and the welding distances used on the way must not leave one
    // behind.
    EXPECT_EQ(weldoption(), "");
}

TEST_F(kq_scn3dreshapetest, LimitsPastTheIntRangeStayTheLargest)
{
    bumpygrid("ball");
    // A radius of 5 times 1000000000 is 5e9, past the largest int of 2147483647. The limits must
    // stop there, since a wrapped value could put the far limit below the near one.
    kq_scn3d_optimize(scene, 1000000000, 0, 50, 6, 0);
    ASSERT_EQ(scene->nbobj3d, 3);
    EXPECT_EQ(obj(0).zlimitmax, 2147483647);
    EXPECT_EQ(obj(1).zlimitmin, 2147483647);
    EXPECT_EQ(obj(2).zlimitmax, 2147483647);
}

TEST_F(kq_scn3dreshapetest, OptimizeHideOnlySetsTheLodFlag)
{
    bumpygrid("ball");
    kq_scn3d_optimize(scene, 10, 0, 50, 6, 1);
    ASSERT_EQ(scene->nbobj3d, 1);
    // With the last argument 1 the object is only marked: there are no copies, no limits and no
    // faces removed.
    EXPECT_EQ(kq_obj3d_getlod(&obj(0)), 1);
    EXPECT_EQ(obj(0).zlimitmax, 0);
    EXPECT_EQ(obj(0).nbface, 100);
}

} // namespace
