/*
 * Tests the passes that run over a finished scene: the face material clean-up, the rebuilding of
 * normals, the building of face octrees and the check that repairs a scene and includes the
 * clean-up. A test fills the fixture's scene with materials, objects and faces, spoils fields by
 * hand where needed, runs the pass and compares the arrays or the captured console lines. Passes
 * may sort, move or delete objects, so an index returned by object() holds only until then. The
 * octree build reads its level from the options, so that key has to be set first.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_field.h"
#include "kq_material3d.h"
#include "kq_mem.h"
#include "kq_obj3d.h"
#include "kq_octree.h"
#include "kq_render.h"
#include "kq_scn3d.h"
#include "kq_screen.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_testscn3d.h"

namespace {

constexpr const char *fixline = "Number of face error found and fixed:";

// Shader types by name.
enum : int {
    null = 0,
    flat = 2,
    gour = 7,
    map = 12,
    maptrans = 13,
    mapbinary = 17,
    mapalpha = 18,
    gourmap = 19,
    gourmaptrans = 20,
    gourmapbinary = 24,
    gourmapalpha = 25,
};

// Red, green and blue are left out: face() fills them in as 10 + c, 20 + c and 30 + c for channel
// c.
struct channel {
    int material, shader, alpha;
};

int released = 0;
void onrelease(void *)
{
    released++;
}

class kq_scn3dchecktest : public kq_chunkfilecapturetest {
protected:
    void SetUp() override
    {
        kq_chunkfilecapturetest::SetUp();
        // The renderer's table is what the blend bit follows.
        ASSERT_EQ(kq_obj3d_getrenderblend(maptrans), static_cast<uint32_t>(kq_render_flag[maptrans]));
        released = 0;
        scene = kq_scn3d_new();
    }
    void TearDown() override
    {
        kq_scn3d_free(scene);
        kq_chunkfilecapturetest::TearDown();
    }
    // A 24-bit picture (no alpha) or a 32-bit one with one pixel of alpha
    // 128 (alpha that counts).
    void material(const char *name, bool alpha)
    {
        // The first call gives material 0, the next material 1. Alpha is the first byte of a
        // 32-bit pixel; a 24-bit picture has none, so the clean-up sees a bitmap without alpha.
        kq_tbitmap *b = kq_bitmap_create(name, 4, 4, alpha ? 32 : 24);
        if (alpha)
            b->picture[0] = 128;
        kq_material3d_arrayinsert(&scene->nbmaterial, &scene->material, b);
    }
    int object(const char *name, float x = 0, float y = 0, float z = 0)
    {
        // Objects are appended, so the last index is the new one. It goes stale when a pass sorts
        // or deletes objects.
        kq_scn3d_insertobj3d(scene, name, x, y, z);
        return scene->nbobj3d - 1;
    }
    // A triangle (or the corners given) painted with the channels given;
    // corner k has the alpha given and texture coordinates (10 c + k, 20 c + k)
    // on channel c.
    int face(int index, const std::vector<channel> &channels, const std::vector<int> &corners = {255, 255, 255},
             float x = 0, float y = 0, float z = 0)
    {
        kq_tstream *s = kq_stream_new();
        const int n = static_cast<int>(channels.size());
        kq_stream_writeint(s, static_cast<int>(corners.size()));
        kq_stream_writeint(s, n);
        for (size_t k = 0; k < corners.size(); k++) {
            // Corner 0 lies at (x, y, z), corner 1 at (x + 1, y + 1, z) and corner 2 at (x + 2, y,
            // z + 1), so a triangle has some extent on each axis. A fourth corner lies at (x + 3,
            // y, z).
            kq_stream_writefloat(s, x + float(k));
            kq_stream_writefloat(s, y + float(k == 1));
            kq_stream_writefloat(s, z + float(k == 2));
            for (int v : {corners[k], 1, 2, 3})
                kq_stream_writeint(s, v);
            for (int c = 0; c < n; c++) {
                kq_stream_writefloat(s, float(10 * c + int(k)));
                kq_stream_writefloat(s, float(20 * c + int(k)));
            }
        }
        // Effect 0, smoothing group 1, not double-sided.
        kq_stream_writeint(s, 0);
        kq_stream_writeint(s, 1);
        kq_stream_writeint(s, 0);
        for (int c = 0; c < n; c++)
            for (int v : {channels[c].material, channels[c].shader, channels[c].alpha, 10 + c, 20 + c, 30 + c})
                kq_stream_writeint(s, v);
        kq_scn3d_insertobj3dface(scene, index, s);
        kq_stream_free(s);
        return scene->obj3d[index].nbface - 1;
    }
    std::vector<std::string> fixlines() const
    {
        std::vector<std::string> r;
        for (const std::string &line : capture.console)
            if (line.rfind(fixline, 0) == 0)
                r.push_back(line);
        return r;
    }
    // Worked out afresh at each call, because the object array can move when objects are added or
    // deleted.
    kq_tobj3d *obj(int i) { return &scene->obj3d[i]; }
    kq_tscn3d *scene = nullptr;
};

// ---- the face clean-up ----

TEST_F(kq_scn3dchecktest, CleanupFollowsTheShaderTableAndReportsTheFixesOnce)
{
    material("plain", false); // 0
    material("alpha", true);  // 1
    // Alphas within a few steps of an end count as that end: 251 passes for opaque and 4 for
    // clear. One corner in the middle, or a mix of both ends, is neither and keeps the blending.
    const std::vector<int> opaque = {255, 251, 255}, clear = {0, 4, 3}, mixed = {255, 0, 255},
                           between = {255, 128, 255};
    // shaders lists the channels left, so its size is the expected channel count. fixes is what
    // the row adds to the total: a single channel that goes to null because it is wholly clear
    // adds 0, while a channel taken off the end or a channel 0 that is replaced adds 1.
    struct row {
        const char *what;
        std::vector<channel> channels;
        std::vector<int> corners;
        std::vector<int> shaders; // every channel left, from 0
        int fixes;
    } rows[] = {
        {"mapalpha 255 without bitmap alpha", {{0, mapalpha, 255}}, opaque, {map}, 1},
        {"mapalpha alpha 0", {{0, mapalpha, 0}}, opaque, {null}, 0},
        {"mapalpha on a bitmap with alpha", {{1, mapalpha, 255}}, opaque, {mapalpha}, 0},
        {"mapalpha half alpha", {{0, mapalpha, 128}}, opaque, {maptrans}, 1},
        {"maptrans 255", {{0, maptrans, 255}}, opaque, {map}, 1},
        {"maptrans alpha 0", {{0, maptrans, 0}}, opaque, {null}, 0},
        {"maptrans half alpha", {{0, maptrans, 100}}, opaque, {maptrans}, 0},
        {"mapbinary without bitmap alpha", {{0, mapbinary, 7}}, opaque, {map}, 1},
        {"mapbinary with bitmap alpha", {{1, mapbinary, 7}}, opaque, {mapbinary}, 0},
        {"gourmaptrans opaque corners", {{0, gourmaptrans, 255}}, opaque, {gourmap}, 1},
        {"gourmaptrans mixed corners", {{0, gourmaptrans, 255}}, mixed, {gourmaptrans}, 0},
        {"gourmaptrans corners between", {{0, gourmaptrans, 255}}, between, {gourmaptrans}, 0},
        {"gourmaptrans clear corners", {{0, gourmaptrans, 255}}, clear, {null}, 0},
        {"gourmaptrans alpha 0", {{0, gourmaptrans, 0}}, opaque, {null}, 0},
        {"gourmapbinary without bitmap alpha", {{0, gourmapbinary, 9}}, mixed, {gourmap}, 1},
        {"gourmapbinary with bitmap alpha", {{1, gourmapbinary, 9}}, mixed, {gourmapbinary}, 0},
        {"gourmapalpha opaque", {{0, gourmapalpha, 255}}, opaque, {gourmap}, 1},
        {"gourmapalpha mixed corners", {{0, gourmapalpha, 255}}, mixed, {gourmaptrans}, 1},
        {"gourmapalpha half alpha", {{0, gourmapalpha, 30}}, opaque, {gourmaptrans}, 1},
        {"gourmapalpha with bitmap alpha", {{1, gourmapalpha, 255}}, mixed, {gourmapalpha}, 0},
        {"gourmapalpha clear corners", {{1, gourmapalpha, 255}}, clear, {null}, 0},
        {"flat", {{0, flat, 0}}, clear, {flat}, 0},
        {"gour on channel 1 replaces channel 0", {{0, mapalpha, 0}, {1, gour, 255}}, opaque, {gour}, 1},
        {"a null last channel goes", {{0, map, 255}, {0, null, 255}}, opaque, {map}, 1},
        {"a null middle channel stays", {{0, map, 255}, {0, null, 255}, {0, maptrans, 100}}, opaque,
         {map, null, maptrans}, 0},
        {"dropped last channels go one by one", {{0, map, 255}, {0, null, 255}, {0, maptrans, 0}}, opaque, {map}, 2},
        {"a dropped middle channel stays", {{0, maptrans, 100}, {0, maptrans, 0}, {0, maptrans, 100}}, opaque,
         {maptrans, maptrans, maptrans}, 0},
        {"a changed upper channel then replaces channel 0", {{0, flat, 255}, {0, maptrans, 255}}, opaque, {map}, 2},
        {"a blended upper channel keeps the lower ones", {{0, gour, 255}, {1, mapalpha, 255}}, opaque,
         {gour, mapalpha}, 0},
        {"channel 3 of four replaces channel 0", {{0, map, 255}, {0, map, 255}, {0, maptrans, 9}, {1, gourmap, 1}},
         opaque, {gourmap}, 1},
    };
    // The rows share one object and one clean-up, and face f is made from row f. Take the row with
    // flat below maptrans 255: channel 1 is opaque and becomes map, one fix, then hides channel 0
    // and takes its place, a second one.
    const int o = object("o");
    int total = 0;
    for (const row &r : rows) {
        face(o, r.channels, r.corners);
        total += r.fixes;
    }
    capture.console.clear();
    kq_scn3d_cleanupfacematerial(scene);
    for (size_t f = 0; f < std::size(rows); f++) {
        const row &r = rows[f];
        const kq_tobj3dface &face = obj(o)->face[f];
        ASSERT_EQ(face.nbchannel, r.shaders.size()) << r.what;
        for (size_t c = 0; c < r.shaders.size(); c++)
            EXPECT_EQ(face.render[c], r.shaders[c]) << r.what << ", channel " << c;
        // Dropped channel 0 leaves the blend bit as it was: both are blended.
        EXPECT_EQ(face.flags & kq_obj3d_faceflagblend, kq_obj3d_getrenderblend(face.render[0])) << r.what;
    }
    // One line for the whole scene with the sum over the rows, 16.
    EXPECT_EQ(fixlines(), std::vector<std::string>{fixline + std::to_string(total)});
    EXPECT_TRUE(kq_testobj3d_invariants(obj(o)));
}

TEST_F(kq_scn3dchecktest, APromotedChannelBringsItsMaterialColourAndCoordinates)
{
    material("plain", false);
    material("other", false);
    const int o = object("o");
    // Channel 1 is an opaque map, so it hides channel 0 and moves down. Its alpha of 77 makes no
    // difference to that shader and comes along in the colour.
    face(o, {{0, mapalpha, 200}, {1, map, 77}});
    kq_scn3d_cleanupfacematerial(scene);
    const kq_tobj3dface &f = obj(o)->face[0];
    ASSERT_EQ(f.nbchannel, 1);
    EXPECT_EQ(f.render[0], map);
    EXPECT_EQ(f.material[0], 1);
    EXPECT_EQ(f.color[0][0], 77);
    EXPECT_EQ(f.color[0][1], 11);
    EXPECT_EQ(f.flags & kq_obj3d_faceflagblend, 0u);
    // The texture named by the promoted channel keeps the mapping it had.
    for (int k = 0; k < 3; k++) {
        const kq_tobj3dpointface &c = obj(o)->pointface[f.firstpointface + k];
        // Channel 1 was written with u = 10 + k and v = 20 + k; coordinates left behind would read
        // k for both.
        EXPECT_EQ(c.u[0], float(10 + k));
        EXPECT_EQ(c.v[0], float(20 + k));
    }
    // The promotion is the one fix; the mapalpha it replaced is not counted as well.
    EXPECT_EQ(fixlines(), std::vector<std::string>{std::string(fixline) + "1"});
}

TEST_F(kq_scn3dchecktest, CleanupClampsMaterialsEvenOnEffectObjectsWithoutCountingThem)
{
    material("a", false);
    material("b", false);
    const int plain = object("plain");
    face(plain, {{7, map, 255}, {-3, mapalpha, 200}});
    const int effect = object("effect");
    face(effect, {{9, mapalpha, 255}, {-1, gour, 255}});
    // This flag makes it an effect object. Without it the opaque gour on channel 1 would replace
    // channel 0, as a row of the table test shows.
    obj(effect)->flags |= kq_obj3d_flagenvmap;
    kq_scn3d_cleanupfacematerial(scene);
    // Channel 1's mapalpha stays (blended, no promotion): no fix at all.
    const kq_tobj3dface &p = obj(plain)->face[0];
    // Channel 1 changes from mapalpha to maptrans, as its bitmap has no alpha and its own alpha is
    // 200. That shader blends, so both channels stay, and the change is the one fix in the final
    // line; clamping 7 to 1 and -3 to 0 adds none.
    EXPECT_EQ(p.nbchannel, 2);
    EXPECT_EQ(p.material[0], 1);
    EXPECT_EQ(p.material[1], 0);
    EXPECT_EQ(p.render[1], maptrans);
    // Effect objects: clamped, nothing else.
    const kq_tobj3dface &e = obj(effect)->face[0];
    EXPECT_EQ(e.nbchannel, 2);
    EXPECT_EQ(e.material[0], 1);
    EXPECT_EQ(e.material[1], 0);
    EXPECT_EQ(e.render[0], mapalpha);
    EXPECT_EQ(e.render[1], gour);
    EXPECT_EQ(fixlines(), std::vector<std::string>{std::string(fixline) + "1"});
}

TEST_F(kq_scn3dchecktest, CleanupWithoutMaterialsOrFixesSaysNothing)
{
    const int o = object("o");
    // With no materials in the scene there is nothing to clamp to, so material 5 and the shader
    // stay as written.
    face(o, {{5, mapalpha, 255}});
    kq_scn3d_cleanupfacematerial(scene);
    EXPECT_EQ(obj(o)->face[0].render[0], mapalpha);
    EXPECT_EQ(obj(o)->face[0].material[0], 5);
    material("m", false);
    face(o, {{0, map, 255}});
    // Face 0 would now count as a fix, being mapalpha on a bitmap without alpha. It is made
    // maptrans with alpha 100, which the clean-up keeps, so the only change left is the silent
    // clamp of its material from 5 to 0.
    obj(o)->face[0].render[0] = maptrans;
    obj(o)->face[0].color[0][0] = 100;
    capture.console.clear();
    kq_scn3d_cleanupfacematerial(scene);
    EXPECT_EQ(obj(o)->face[0].material[0], 0);
    EXPECT_TRUE(capture.console.empty());
    kq_scn3d_cleanupfacematerial(nullptr);
    kq_scn3d_rebuildnormal(nullptr);
    kq_scn3d_check(nullptr);
    kq_scn3d_insertoctree(nullptr);
}

// ---- normals ----

TEST_F(kq_scn3dchecktest, RebuildNormalFollowsThePointNormalFlags)
{
    struct {
        uint32_t flags;
        bool normals;
    } rows[] = {{0, false},
                {kq_obj3d_flagforcenormal, true},
                {kq_obj3d_flagenvlight, true},
                {kq_obj3d_flagembossbumpmap, true},
                {kq_obj3d_flagsmoothlight | kq_obj3d_flagsimplelight, false}};
    for (const auto &r : rows) {
        const int o = object("o");
        face(o, {{0, flat, 255}});
        // Every object starts with normals, so the rows that expect none test their removal and
        // not just that none were made.
        kq_obj3d_makenormpts(obj(o));
        obj(o)->flags |= r.flags;
    }
    kq_scn3d_rebuildnormal(scene);
    for (size_t i = 0; i < std::size(rows); i++) {
        const kq_tobj3d *o = obj(int(i));
        EXPECT_EQ(o->nbnormal, rows[i].normals ? o->nbpoint : 0) << i;
        EXPECT_EQ(o->normaldst != nullptr, rows[i].normals) << i;
        EXPECT_EQ(o->scn3d, scene);
    }
}

// ---- face octrees ----

// Every face in the octree (siblings of one size may both hold a face),
// each item pointing at its face.
::testing::AssertionResult octreeholdsfaces(const kq_tobj3d *o)
{
    const kq_toctree &t = o->octree;
    std::multiset<int> ids;
    // An item is right only when its pointer is the address of the face with its id. This also
    // finds an octree that was built before the face array moved.
    auto item = [&](const kq_toctreeitem &it) -> bool {
        ids.insert(it.id);
        return it.id >= 0 && it.id < o->nbface && it.pointer == &o->face[it.id];
    };
    for (int n = 0; n < t.nbnode; n++)
        for (int k = 0; k < t.node[n].nbinclude; k++)
            if (!item(t.node[n].include[k]))
                return ::testing::AssertionFailure() << "node " << n << " item " << k;
    for (int k = 0; k < t.nbexclude; k++)
        if (!item(t.exclude[k]))
            return ::testing::AssertionFailure() << "exclude " << k;
    for (int f = 0; f < o->nbface; f++)
        if (ids.count(f) == 0)
            return ::testing::AssertionFailure() << "face " << f << " is not held";
    return ::testing::AssertionSuccess();
}

class kq_scn3doctreetest : public kq_scn3dchecktest {
protected:
    int spread(int material, float x = 0, float y = 0, float z = 0)
    {
        const int o = object("spread", x, y, z);
        // 64 triangles on a 4 * 4 * 4 grid with steps of 400: i = 0 lies at (-600, -600, -600), i
        // = 27 at (600, 200, -200) and i = 63 at (600, 600, 600).
        for (int i = 0; i < 64; i++) {
            const float px = float((i % 4) * 400 - 600), py = float(((i / 4) % 4) * 400 - 600),
                        pz = float((i / 16) * 400 - 600);
            face(o, {{material, map, 255}}, {255, 255, 255}, px, py, pz);
        }
        // The two far corners make the box exactly 600 each way.
        face(o, {{material, map, 255}}, {255, 255, 255}, 599, 599, 599);
        // Must follow the last face: the octree takes its centre and its half sizes from what this
        // call works out.
        kq_obj3d_makesphere(obj(o));
        return o;
    }
    void option(const char *value)
    {
        if (value != nullptr)
            kq_field_insertkey(options, "importer_optimizationlevel", value, "");
    }
};

TEST_F(kq_scn3doctreetest, TheMinimumNodeSizeFollowsTheOptimizationLevel)
{
    // A half size of 600.5 + 0.5 halves twice above 256, ten times above 1.
    struct {
        const char *value;
        int levels;
    } rows[] = {{nullptr, 2}, {"0", 2}, {"1", 2}, {"2", 10}, {"12", 2}, {"-2", 2}};
    // Only "2" selects the fine minimum of 1; the other values, or no key at all, give 256. From
    // 601 the halves are 300.5 and 150.25, which makes two levels. Going on, the ninth half is
    // 1.17 and the tenth 0.59, which makes ten.
    for (const auto &r : rows) {
        kq_scn3d_free(scene);
        scene = kq_scn3d_new();
        // The key of the row before is removed, so that each row starts without one.
        if (kq_field_getkeyindex(options, "importer_optimizationlevel") >= 0)
            kq_field_deletekey(options, kq_field_getkeyindex(options, "importer_optimizationlevel"));
        option(r.value);
        material("m", false);
        const int o = spread(0, 5, 6, 7);
        kq_scn3d_insertoctree(scene);
        const kq_toctree &t = obj(o)->octree;
        ASSERT_GT(t.nbnode, 1) << (r.value ? r.value : "absent");
        EXPECT_EQ(t.nblevel, r.levels) << (r.value ? r.value : "absent");
        // Centred on the position plus the sphere centre, sized by the box.
        EXPECT_FLOAT_EQ(t.node[0].posx, 5 + obj(o)->sphereposx);
        EXPECT_FLOAT_EQ(t.node[0].posy, 6 + obj(o)->sphereposy);
        EXPECT_FLOAT_EQ(t.node[0].posz, 7 + obj(o)->sphereposz);
        EXPECT_LE(t.node[0].sizex, obj(o)->sizex + 0.5f);
        EXPECT_TRUE(octreeholdsfaces(obj(o)));
        EXPECT_EQ(t.parentvalue, nullptr);
        EXPECT_EQ(t.ref, 0);
    }
}

TEST_F(kq_scn3doctreetest, AnimatedObjectsLoseTheirOctreeAndTheOthersGetANewOne)
{
    option("2");
    material("b", false);
    material("a", false);
    const int keyed = spread(1);
    const int morphed = spread(1);
    const int still = spread(0);
    const kq_tquatern key = {0, 0, 0, 0, 0, 0, 1};
    kq_obj3d_insertquaternanim(obj(keyed), 0, &key);
    kq_obj3d_insertmorphanim(obj(morphed), 0);
    ASSERT_GT(obj(keyed)->nbquatern, 0);
    ASSERT_GT(obj(morphed)->nbmorph, 0);
    kq_scn3d_insertoctree(scene);
    // Sorted first: the object painted with material 0 comes first.
    EXPECT_STREQ(obj(0)->name, "spread");
    // The build sorts the objects, so keyed, morphed and still no longer name what they did. The
    // loop below goes by the keys each object holds instead.
    EXPECT_EQ(obj(0)->face[0].material[0], 0);
    (void)still;
    for (int i = 0; i < scene->nbobj3d; i++) {
        kq_tobj3d *o = obj(i);
        if (o->nbquatern > 0 || o->nbmorph > 0)
            EXPECT_EQ(o->octree.nbnode, 0) << i;
        else
            EXPECT_TRUE(octreeholdsfaces(o)) << i;
    }
    // A rebuilt octree lets its old owner go.
    for (int i = 0; i < scene->nbobj3d; i++) {
        obj(i)->octree.parentvalue = obj(i);
        obj(i)->octree.parentcallback = onrelease;
    }
    released = 0;
    kq_scn3d_insertoctree(scene);
    // The animated objects get no nodes but let their owner go as well, so the count is all three.
    EXPECT_EQ(released, scene->nbobj3d);
    EXPECT_TRUE(kq_testscn3d_invariants(scene, true));
}

TEST_F(kq_scn3doctreetest, SmallObjectsGetNoOctreeAtTheCoarseMinimum)
{
    material("m", false);
    const int o = object("small");
    // The triangles span 21 units along x, a half size far below 256 but several halvings above 1,
    // so only the fine level can divide the box.
    for (int i = 0; i < 20; i++)
        face(o, {{0, map, 255}}, {255, 255, 255}, float(i), 0, float(i % 3));
    kq_obj3d_makesphere(obj(o));
    kq_scn3d_insertoctree(scene);
    EXPECT_EQ(obj(o)->octree.nbnode, 0);
    option("2");
    kq_scn3d_insertoctree(scene);
    EXPECT_GT(obj(o)->octree.nbnode, 1);
    EXPECT_TRUE(octreeholdsfaces(obj(o)));
}

// The two octrees node for node: levels, boxes, children, items in order.
::testing::AssertionResult sameoctree(const kq_toctree &a, const kq_toctree &b)
{
    // The counts come first, as the loops below index both trees by the counts of a.
    if (a.nblevel != b.nblevel || a.nbnode != b.nbnode || a.nbexclude != b.nbexclude)
        return ::testing::AssertionFailure() << "counts " << a.nbnode << " / " << b.nbnode;
    for (int n = 0; n < a.nbnode; n++) {
        const kq_toctreenode &x = a.node[n], &y = b.node[n];
        if (x.level != y.level || x.posx != y.posx || x.posy != y.posy || x.posz != y.posz || x.sizex != y.sizex ||
            x.sizey != y.sizey || x.sizez != y.sizez || x.sphere != y.sphere || x.nbchild != y.nbchild ||
            x.nbinclude != y.nbinclude)
            return ::testing::AssertionFailure() << "node " << n;
        for (int k = 0; k < x.nbchild; k++)
            if (x.child[k].index != y.child[k].index)
                return ::testing::AssertionFailure() << "node " << n << " child " << k;
        for (int k = 0; k < x.nbinclude; k++)
            if (x.include[k].id != y.include[k].id || x.include[k].pointer != y.include[k].pointer)
                return ::testing::AssertionFailure() << "node " << n << " item " << k;
    }
    for (int k = 0; k < a.nbexclude; k++)
        if (a.exclude[k].id != b.exclude[k].id)
            return ::testing::AssertionFailure() << "exclude " << k;
    return ::testing::AssertionSuccess();
}

TEST_F(kq_scn3doctreetest, TheBuildGivesTheTreeOfTheScenesInsertCallback)
{
    option("2");
    material("m", false);
    // Faces of every size and place in no order, quads among them; one
    // corner naming no point and one point that is not a number.
    uint32_t seed = 12345;
    // A generator with a fixed seed gives the same faces on each run. Unsigned arithmetic wraps at
    // 32 bits, and 16 bits of the state are scaled to a value from 0 up to, but not including,
    // range.
    auto next = [&seed](float range) {
        seed = seed * 1103515245u + 12345u;
        return float((seed >> 8) % 65536) / 65536.0f * range;
    };
    for (int i = 0; i < 3; i++) {
        const int o = object("o", float(i * 10), 0, 0);
        for (int f = 0; f < 300; f++) {
            // Every seventh face may be up to 80.5 wide, the others up to 4.5, so the tree has to
            // place both large and small ones.
            const float x = next(400) - 200, y = next(60), z = next(400) - 200, w = 0.5f + next(f % 7 == 0 ? 80 : 4);
            face(o, {{0, map, 255}}, f % 5 == 0 ? std::vector<int>{255, 255, 255, 255} : std::vector<int>{255, 255, 255},
                 x, y, z);
            const kq_tobj3dface &last = obj(o)->face[obj(o)->nbface - 1];
            // The corners are moved onto a square of side w: bit 0 of k shifts x and bit 1 shifts
            // z. Corner 3 of a quad lies at (x + w, z + w); a triangle has the first three
            // corners.
            for (int k = 0; k < last.nbpoint; k++) {
                kq_tvector3 &p = obj(o)->pointsrc3d[obj(o)->pointface[last.firstpointface + k].point];
                p.x = x + w * float(k & 1);
                p.z = z + w * float(k >> 1);
            }
        }
        // Made before the two cells are spoilt below, so the box is worked out from good points.
        kq_obj3d_makesphere(obj(o));
    }
    // The object has 60 * 4 + 240 * 3 = 960 points, so 99999 names none. Both ways of building
    // have to treat such a face alike.
    obj(1)->pointface[obj(1)->face[17].firstpointface + 1].point = 99999;
    obj(2)->pointsrc3d[obj(2)->pointface[obj(2)->face[40].firstpointface].point].y =
        std::numeric_limits<float>::quiet_NaN();
    kq_scn3d_insertoctree(scene);
    for (int i = 0; i < scene->nbobj3d; i++) {
        kq_tobj3d *o = obj(i);
        // The same centre, half sizes and minimum of 1, but built through kq_octree_new and the
        // callback. It comes after the pass, so that it sees objects and faces in the order the
        // pass left them.
        kq_toctree *plain = kq_octree_new(o->posx + o->sphereposx, o->posy + o->sphereposy, o->posz + o->sphereposz,
                                          o->sizex, o->sizey, o->sizez, 1.0f, kq_scn3d_insertoctreecallback, o);
        ASSERT_NE(plain, nullptr);
        ASSERT_GT(o->octree.nbnode, 10) << i;
        EXPECT_TRUE(sameoctree(o->octree, *plain)) << i;
        kq_octree_free(plain);
    }
}

TEST_F(kq_scn3doctreetest, NotANumberPlacesGiveNoOctreeAndNoFault)
{
    option("2");
    material("m", false);
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const int placed = spread(0);
    obj(placed)->posx = nan;
    const int sized = spread(0);
    obj(sized)->sizey = nan;
    const int points = spread(0);
    // The box was worked out in spread() while the points were good, so only the faces themselves
    // have no place here.
    for (int i = 0; i < obj(points)->nbpoint; i++)
        obj(points)->pointsrc3d[i].z = nan;
    kq_scn3d_insertoctree(scene);
    for (int i = 0; i < scene->nbobj3d; i++)
        EXPECT_EQ(obj(i)->octree.nbnode, 0) << i;
    kq_scn3d_check(scene);
    kq_scn3d_insertoctree(scene);
    EXPECT_TRUE(kq_testscn3d_invariants(scene, true));
}

TEST_F(kq_scn3doctreetest, TheProgressGoesByObjectAndEndsAt256)
{
    option("2");
    material("m", false);
    for (int i = 0; i < 3; i++)
        spread(0, float(2000 * i));
    // In console mode each step shown is a line.
    const int driver = ptr_tscreenbase.currentmode.driverid;
    // The driver is a global, so it is put back right after the build and before the check can
    // fail.
    ptr_tscreenbase.currentmode.driverid = kq_screendriver_console;
    capture.console.clear();
    kq_scn3d_insertoctree(scene);
    ptr_tscreenbase.currentmode.driverid = driver;
    // Three objects give steps at 0, 1 and 2 thirds, cut to 33 and 66, and a last one closes at
    // 100.
    const std::vector<std::string> want = {"0 per cent - Creating octree...", "33 per cent - Creating octree...",
                                           "66 per cent - Creating octree...", "100 per cent - Creating octree..."};
    EXPECT_EQ(capture.console, want);
}

// ---- the repair pass ----

TEST_F(kq_scn3dchecktest, CheckDeletesEmptyObjectsAndAddsTheDummyMaterial)
{
    // 0 root, 1 empty child of 0, 2 child of 1 with faces, 3 faceless root,
    // 4 faces without points, 5 plain root.
    const int root = object("root");
    face(root, {{0, flat, 255}});
    const int empty = object("empty");
    kq_scn3d_linkobj3d(scene, empty, root);
    const int grandchild = object("grandchild");
    face(grandchild, {{0, flat, 255}});
    kq_scn3d_linkobj3d(scene, grandchild, empty);
    object("faceless");
    const int pointless = object("pointless");
    face(pointless, {{0, flat, 255}});
    kq_array_freedebug(&obj(pointless)->nbpoint, kq_testscn3d_cells(&obj(pointless)->pointsrc3d), "test", __LINE__);
    const int last = object("last");
    face(last, {{3, flat, 255}});
    // Of the six objects, empty, faceless and pointless go. The object named last moves from index
    // 5 to 2, and grandchild, whose parent was deleted, hangs on root, the next one up.
    kq_scn3d_check(scene);
    ASSERT_EQ(scene->nbobj3d, 3);
    EXPECT_STREQ(obj(0)->name, "root");
    EXPECT_STREQ(obj(1)->name, "grandchild");
    EXPECT_STREQ(obj(2)->name, "last");
    EXPECT_EQ(obj(1)->parent, 0);
    EXPECT_TRUE(kq_testscn3d_invariants(scene, true));
    // The test added no material, so the check puts one in, named dummy; the faces then have an
    // index 0 to point to.
    ASSERT_EQ(scene->nbmaterial, 1);
    EXPECT_STREQ(scene->material[0].bitmap->name, "dummy");
    // Clamped to the one material.
    EXPECT_EQ(obj(2)->face[0].material[0], 0);
}

TEST_F(kq_scn3dchecktest, CheckRepairsChannelCountsBlendBitsNormalsSpheresAndAnimatedOctrees)
{
    kq_field_insertkey(options, "importer_optimizationlevel", "2", "");
    material("m", false);
    const int plain = object("plain");
    for (int i = 0; i < 30; i++)
        face(plain, {{0, map, 255}}, {255, 255, 255}, float(3 * i), float(i % 5), 0);
    obj(plain)->flags |= kq_obj3d_flagforcenormal;
    const int keyed = object("keyed");
    for (int i = 0; i < 30; i++)
        face(keyed, {{0, flat, 255}}, {255, 255, 255}, float(3 * i), 0, float(i % 7));
    kq_obj3d_makenormpts(obj(keyed));
    kq_obj3d_makesphere(obj(plain));
    kq_obj3d_makesphere(obj(keyed));
    kq_scn3d_insertoctree(scene);
    ASSERT_GT(obj(0)->octree.nbnode, 1);
    ASSERT_GT(obj(1)->octree.nbnode, 1);
    // The build may have sorted the objects, so they are looked up by name. With two objects the
    // other one is 1 - k.
    const int k = kq_scn3d_getobj3dindex(scene, kq_scn3d_getnamedobj3d(scene, "keyed"));
    const int p = 1 - k;
    // Spoilt after the sort of the faces.
    kq_tobj3dface *f = obj(p)->face;
    // Each face is spoilt in its own way: 0 and 9 channels must go to 1 and 4, face 2 has a blend
    // bit its shader does not want, face 3 lacks the one it needs, and face 4 is left for the
    // clean-up.
    f[0].nbchannel = 0;
    f[1].nbchannel = 9;
    // Channels 1 to 3 come into use once the count is cut to 4. As maptrans with alpha 100 they
    // blend and are kept by the clean-up, so the 4 can still be seen afterwards.
    for (int c = 1; c < 4; c++) {
        f[1].render[c] = maptrans;
        f[1].color[c][0] = 100;
    }
    f[2].flags |= kq_obj3d_faceflagblend;
    f[3].render[0] = maptrans;
    f[3].color[0][0] = 100;
    f[4].render[0] = mapalpha;
    // Keys written past the inserts, which would drop the octree themselves.
    kq_array_createdebug(&obj(k)->nbquatern, kq_testscn3d_cells(&obj(k)->quatern), sizeof(kq_tquatern), 2, "test",
                         __LINE__);
    obj(k)->octree.parentvalue = obj(k);
    obj(k)->octree.parentcallback = onrelease;
    // This and the sphere are zeroed to be worked out again: nbmaxanim from the two keys, and the
    // sphere from a row of triangles 89 units long, hence more than 40.
    scene->nbmaxanim = 0;
    obj(p)->sphere = 0;
    kq_scn3d_check(scene);
    const kq_tobj3d &a = *obj(p);
    EXPECT_EQ(a.face[0].nbchannel, 1);
    EXPECT_EQ(a.face[1].nbchannel, 4);
    EXPECT_EQ(a.face[2].flags & kq_obj3d_faceflagblend, 0u);
    EXPECT_EQ(a.face[3].flags & kq_obj3d_faceflagblend, kq_obj3d_faceflagblend);
    EXPECT_EQ(a.face[4].render[0], map);
    EXPECT_EQ(a.nbnormal, a.nbpoint);
    EXPECT_GT(a.sphere, 40.0f);
    EXPECT_GT(a.octree.nbnode, 1);
    EXPECT_TRUE(octreeholdsfaces(&a));
    const kq_tobj3d &b = *obj(k);
    EXPECT_EQ(b.nbnormal, 0);
    EXPECT_EQ(b.octree.nbnode, 0);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(scene->nbmaxanim, 2u);
    EXPECT_TRUE(kq_testscn3d_invariants(scene, true));
    // Then the clean-up: face 4's mapalpha without bitmap alpha.
    EXPECT_EQ(fixlines(), std::vector<std::string>{std::string(fixline) + "1"});
}

TEST_F(kq_scn3dchecktest, CheckRebuildsNormalsWhoseCountsDisagree)
{
    material("m", false);
    // Each function takes an object with good normals and breaks it in one way. None of the
    // lambdas captures anything, so they fit a plain function pointer.
    struct {
        const char *what;
        void (*spoil)(kq_tobj3d *);
    } rows[] = {
        {"none", [](kq_tobj3d *o) { kq_obj3d_deletenormpts(o); }},
        {"one short", [](kq_tobj3d *o) { o->nbnormal--; }},
        {"morph normals missing",
         [](kq_tobj3d *o) {
             kq_array_freedebug(&o->nbmorphnormal, kq_testscn3d_cells(&o->morphnormal), "test", __LINE__);
         }},
    };
    for (const auto &r : rows) {
        const int o = object(r.what);
        face(o, {{0, flat, 255}});
        face(o, {{0, flat, 255}}, {255, 255, 255}, 5, 0, 1);
        obj(o)->flags |= kq_obj3d_flagforcenormal;
        // The morph frame comes before the normals, so that the frame gets normals too: two
        // triangles give 6 points, 6 normals and 6 morph normals.
        kq_obj3d_insertmorphanim(obj(o), 0);
        kq_obj3d_makenormpts(obj(o));
        ASSERT_EQ(obj(o)->nbmorphnormal, obj(o)->nbpoint);
        r.spoil(obj(o));
    }
    kq_scn3d_check(scene);
    for (size_t i = 0; i < std::size(rows); i++) {
        const kq_tobj3d *o = obj(int(i));
        EXPECT_EQ(o->nbnormal, o->nbpoint) << rows[i].what;
        EXPECT_EQ(o->nbmorphnormal, o->nbnormal * o->nbmorph) << rows[i].what;
        EXPECT_TRUE(kq_testobj3d_invariants(o)) << rows[i].what;
    }
}

} // namespace

namespace {

TEST_F(kq_scn3dchecktest, RepairAndOctreesLeaveNoBlockAfterTheFree)
{
    kq_field_insertkey(options, "importer_optimizationlevel", "2", "");
    kq_stream_free(kq_stream_new()); // the stream pool warmed first
    // The fixture's scene goes before the first count; otherwise its blocks would be in that count
    // but not in the last one.
    kq_scn3d_free(scene);
    // Purged before both counts, so that blocks kept for later use do not show as a difference.
    kq_sys_purgeall();
    const int before = liveblocks();
    // Every block from the heap manager, so that each is counted alone.
    kq_mem_nofreelist();
    scene = kq_scn3d_new();
    material("alpha", true);
    for (int i = 0; i < 3; i++) {
        const int o = object("o", float(i), 0, 0);
        for (int f = 0; f < 12; f++)
            face(o, {{i, mapalpha, 255}, {0, gour, 255}}, {255, 100, 255}, float(2 * f), float(f % 3), 0);
        obj(o)->flags |= kq_obj3d_flagforcenormal;
    }
    object("empty");
    kq_scn3d_check(scene);
    kq_scn3d_insertoctree(scene);
    kq_scn3d_rebuildnormal(scene);
    EXPECT_EQ(scene->nbobj3d, 3);
    EXPECT_GT(obj(0)->octree.nbnode, 1);
    kq_scn3d_free(scene);
    // TearDown frees the scene too; null keeps it from freeing the same one twice.
    scene = nullptr;
    kq_sys_purgeall();
    EXPECT_EQ(liveblocks(), before);
    // The setting outlasts the test, so it is turned back for those that follow. The checks above
    // are EXPECTs, which let the test reach this line when one fails.
    kq_mem_usefreelist();
}

} // namespace
