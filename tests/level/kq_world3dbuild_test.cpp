/*
 * Builds worlds from small hand-made scenes and checks the resulting sectors, portal links,
 * occluders, collision faces and console text, then edits the sector graph by hand and sends
 * worlds through files. Scene helpers append objects, weld the scene and pass it to the fixture's
 * build(), which empties the captured console first, so the lines read afterwards belong to that
 * build alone. Two tables hold a named case per behaviour and run each on a new world. The tests
 * free the worlds they get back, but not the scenes they hand over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_fastcol3d.h"
#include "kq_file.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_testfixtures.h"
#include "kq_testworld3d.h"
#include "kq_world3d.h"
#include "kq_xarray.h"
#include "kq_testconsole.h"

namespace {

using bytes = std::string;

// The six outward quads of a box around (cx, cy, cz) of the object's frame
// with half sizes (hx, hy, hz).
void addbox(kq_tscn3d *s, int index, float cx, float cy, float cz, float hx, float hy, float hz)
{
    kq_testworld3d_addboxat(s, index, cx, cy, cz, hx, hy, hz);
}

// An object at (x, y, z) holding a cube of half size h around its origin,
// the child of parent unless that is -1; its index.
int object(kq_tscn3d *s, const char *name, float x, float y, float z, float h, int parent = -1)
{
    kq_scn3d_insertobj3d(s, name, x, y, z);
    // The new object is taken to be the last in the scene, so its index has to be read before
    // anything else is inserted. Positions are scene coordinates even for a child: portal_b goes
    // in at x = 10 although its parent stands at 20.
    const int i = s->nbobj3d - 1;
    // A half size of 0 leaves the object without faces, for callers that add their own or need a
    // faceless object.
    if (h > 0.0f)
        addbox(s, i, 0, 0, 0, h, h, h);
    if (parent >= 0)
        kq_scn3d_linkobj3d(s, i, parent);
    return i;
}

// A floor quad at height y over x, z in -h .. h, facing up.
void addfloor(kq_tscn3d *s, int index, float y, float h)
{
    kq_tstream *st = kq_scn3d_startinsertobj3dsimpleface(s, 4);
    // The corner order decides which way the quad faces: the first edge runs along +z and the
    // second along +x, and z cross x is +y, so the floor looks up. Reversing the list would turn
    // it over.
    const float c[4][2] = {{-h, -h}, {-h, h}, {h, h}, {h, -h}};
    for (const auto &p : c)
        kq_scn3d_insertobj3dsimplepoint(s, st, p[0], y, p[1], 255, 255, 255, 255, 0, 0);
    kq_scn3d_insertobj3dsimpleface(s, st, index, 0, 0, 0, 255, 255, 255, 255, 0, 0);
}

// Returns the scene it was given, so a case can weld in its return statement. Welding also keeps
// the "not optimized" and "not welded" warnings out of the console, which the cases comparing the
// whole output depend on.
kq_tscn3d *welded(kq_tscn3d *s)
{
    kq_scn3d_weld(s);
    return s;
}

// Two sector boxes side by side with a portal object each at x = 10.
kq_tscn3d *tworooms()
{
    // The boxes span x = -10..10 and 10..30, so they share the plane x = 10 on which both portals
    // stand. Objects a, b, portal_a and portal_b are inserted in that order, each portal as a
    // child of its own sector.
    kq_tscn3d *s = kq_scn3d_new();
    const int a = object(s, "sector_a", 0, 0, 0, 10);
    const int b = object(s, "sector_b", 20, 0, 0, 10);
    object(s, "portal_a", 10, 0, 0, 1, a);
    object(s, "portal_b", 10, 0, 0, 1, b);
    return welded(s);
}

// Null when the scene has no such object; several cases use that to show that an object has left a
// sector.
kq_tobj3d *named(kq_tscn3d *s, const char *name)
{
    return kq_scn3d_getnamedobj3d(s, name);
}

int indexof(kq_tscn3d *s, const char *name)
{
    kq_tobj3d *o = named(s, name);
    return o != nullptr ? kq_scn3d_getobj3dindex(s, o) : -1;
}

// A root gives an empty string, which keeps the parent index -1 from being used on the object
// array and simply fails a comparison with a real name.
std::string parentname(kq_tscn3d *s, const char *name)
{
    const int p = kq_scn3d_getobj3dparent(s, indexof(s, name));
    return p >= 0 ? s->obj3d[p].name : "";
}

// In sector order, which the cases compare too. The name is read from each sector's scene, so it
// is still there when the scene holds no objects.
std::vector<std::string> sectornames(kq_tworld3d *w)
{
    std::vector<std::string> n;
    for (int i = 0; i < kq_world3d_getnbsector(w); i++)
        n.emplace_back(kq_scn3d_getname(w->sector[i].scn3d));
    return n;
}

// Cells come back untyped, so the cast must match what the builder stores. The index is not
// checked here; the case using this asserts the cell count first.
const kq_tworld3doccluder *occluder(kq_tworld3d *w, int sector, int j)
{
    return static_cast<const kq_tworld3doccluder *>(kq_xarray_getcell(w->sector[sector].occluder, j, 0));
}

// What a build prints before its first "Sector found" line, blank lines included. Warnings about
// the state of the scene come ahead of it.
const std::vector<std::string> header = {"",
                                         "Process autoportals",
                                         "-------------------",
                                         "",
                                         "Building level",
                                         "--------------",
                                         "Building sectors..."};

// The first list is taken by value, so appending to it leaves the shared header unchanged for the
// next case.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Adds no state of its own: console lines and messages are read from capture, which is why the
// order of clearing, building and reading matters.
class World3dBuild : public kq_chunkfilecapturetest {
protected:
    // The console without the progress lines.
    std::vector<std::string> lines()
    {
        // Any line containing the progress marker is dropped, so the expected lists stay exact
        // without following the progress steps.
        std::vector<std::string> kept;
        for (const std::string &l : capture.console)
            if (l.find(" per cent - ") == l.npos)
                kept.push_back(l);
        return kept;
    }
    kq_tworld3d *build(kq_tscn3d *s)
    {
        // Clearing has to come before the build, because one table test runs many builds on the
        // same fixture and would otherwise see the lines of earlier cases.
        capture.console.clear();
        return kq_world3d_build("w", s);
    }
    bytes savebytes(kq_tworld3d *w)
    {
        int file = -1;
        kq_file_open("c.wld", &file, 0);
        kq_world3d_savechunck(w, file, nullptr);
        // The file is closed before it is read back so that the bytes are complete, and removed
        // afterwards so that the next save starts from nothing.
        kq_file_close(file);
        bytes b = readall("c.wld");
        kq_file_kill("c.wld");
        return b;
    }
    // Goes through a file because the loader takes a name, not a buffer. The result is the
    // caller's to free and is asserted non-null before use.
    kq_tworld3d *loadbytes(const bytes &b)
    {
        writeall("l.wld", b);
        return kq_world3d_load("l.wld", nullptr);
    }
    // Three sectors of one volume each at x = 0, 40, 80, each with an object
    // of its own; no links.
    kq_tworld3d *threesectors()
    {
        // Puts the world together without the builder, so the graph functions start from a known
        // state. Each scene holds object 0, its volume, and object 1, its thing, which makes 1 the
        // highest object a link may name. The scenes pass to the world on insertion and are not
        // freed here.
        kq_tworld3d *w = kq_world3d_new("three");
        for (int i = 0; i < 3; i++) {
            kq_tscn3d *s = kq_scn3d_new();
            const std::string name = "room" + std::to_string(i);
            kq_scn3d_setname(s, name.c_str());
            const int v = object(s, "sector_v", 40.0f * float(i), 0, 0, 10);
            object(s, ("thing" + std::to_string(i)).c_str(), 40.0f * float(i), 0, 0, 1, v);
            kq_world3d_insertsector(w, s);
        }
        return w;
    }
};

} // namespace

// ---- the build ----

TEST_F(World3dBuild, two_rooms_with_a_portal_each_at_one_spot_link_both_ways_through_their_own_portal_objects)
{
    kq_tworld3d *w = build(tworooms());
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->name, "w");
    // The exact order matters: occluders are handled for all sectors before the first portal is,
    // and the octree and the check come last.
    EXPECT_EQ(lines(), joined(header, {"Sector found: sector_a", "Sector found: sector_b",
                                       "Building occluders sector: 0", "Building occluders sector: 1",
                                       "Building portals sector: 0", "Building portals sector: 1",
                                       "Building octree...", "Checking world..."}));
    ASSERT_EQ(sectornames(w), (std::vector<std::string>{"sector_a", "sector_b"}));
    for (int i = 0; i < 2; i++) {
        kq_tworld3dsector &s = w->sector[i];
        ASSERT_EQ(s.nbportal, 1) << i;
        // With two sectors, 1 - i is the other one: sector 0 must lead to 1 and sector 1 to 0.
        EXPECT_EQ(s.portal[0].target, 1 - i);
        EXPECT_EQ(s.portal[0].flags, 0u);
        // Both bounds are asserted because the index is used on the object array just below.
        ASSERT_GE(s.portal[0].portalobj3d, 0);
        ASSERT_LT(s.portal[0].portalobj3d, s.scn3d->nbobj3d);
        EXPECT_STREQ(s.scn3d->obj3d[s.portal[0].portalobj3d].name, i == 0 ? "portal_a" : "portal_b");
        // The volume and its own portal object; linking does not take the portal out of the scene.
        EXPECT_EQ(kq_scn3d_getnbobj3d(s.scn3d), 2);
        EXPECT_NE(s.octree.nbnode, 0);
    }
    kq_world3d_free(w);
}

TEST_F(World3dBuild, a_sector_of_200_boxes_builds_at_the_default_debug_level_without_a_report)
{
    // A 20 x 10 grid of small boxes in one room: the centred candidates of
    // its octree tie on many of them. The default level checks every octree
    // the build makes.
    kq_tscn3d *s = kq_scn3d_new();
    const int v = object(s, "sector_v", 0, 0, 0, 100);
    // x runs from -76 to 76 and z from -36 to 36 in steps of 8, so the boxes of half size 1
    // neither touch each other nor leave the room of half size 100.
    for (int i = 0; i < 200; i++)
        object(s, ("box" + std::to_string(i)).c_str(), 8.0f * float(i % 20 - 10) + 4, 0, 8.0f * float(i / 20 - 5) + 4,
               1, v);
    kq_tworld3d *w = build(welded(s));
    ASSERT_NE(w, nullptr);
    // The streamed front() is evaluated only if the expectation fails, that is when there is at
    // least one message, so it is not called on an empty list.
    EXPECT_TRUE(capture.messages.empty()) << capture.messages.front();
    ASSERT_EQ(w->nbsector, 1);
    const kq_toctree &t = w->sector[0].octree;
    // With a single node the count below would prove little; more than one shows that the tree
    // really was split.
    ASSERT_GT(t.nbnode, 1);
    // Counts how often each object id appears over all nodes. The 200 boxes and the room make 201
    // ids; a lost object would lower that size, and one stored in two nodes would have a count of
    // 2.
    std::map<int, int> held;
    for (int i = 0; i < t.nbnode; i++)
        for (int k = 0; k < t.node[i].nbinclude; k++)
            held[t.node[i].include[k].id]++;
    EXPECT_EQ(held.size(), 201u);
    for (const auto &[id, n] : held)
        EXPECT_EQ(n, 1) << id;
    kq_world3d_free(w);
}

TEST_F(World3dBuild, the_build_table)
{
    // The scene is a function so that it is made only when its case runs. The expectation gets the
    // finished world, the filtered lines and the console, which is needed for the colours.
    struct buildcase {
        const char *what;
        std::function<kq_tscn3d *()> scene;
        std::function<void(kq_tworld3d *, const std::vector<std::string> &, const lentconsole &)> expect;
    };
    const buildcase cases[] = {
        {"a lone portal warns and links nothing",
         [] {
             kq_tscn3d *s = kq_scn3d_new();
             // The inner call runs first, as an argument, so sector_a is object 0 and portal_x
             // object 1 even though the portal is written first.
             object(s, "portal_x", 1, 0, 0, 1, object(s, "sector_a", 0, 0, 0, 10));
             return welded(s);
         },
         [](kq_tworld3d *w, const std::vector<std::string> &l, const lentconsole &console) {
             const char warning[] = "kq_world3d_build() warning: no portal found in sector: 0";
             EXPECT_EQ(l, joined(header, {"Sector found: sector_a", "Building occluders sector: 0",
                                          "Building portals sector: 0", warning, "Building octree...",
                                          "Checking world..."}));
             EXPECT_EQ(console.colourof(warning), kq_winbox_warningcolor);
             ASSERT_EQ(kq_world3d_getnbsector(w), 1);
             EXPECT_EQ(w->sector[0].nbportal, 0);
         }},
        {"an unwelded scene of triangles gets both warnings in full red and is built",
         [] {
             kq_tscn3d *s = kq_scn3d_new();
             // Left without a box so that its only faces are the two triangles below, (0,0),
             // (1,1), (2,0) in x and y at z = 0 and z = 1. The scene is then returned without
             // welding.
             object(s, "sector_a", 0, 0, 0, 0);
             for (int f = 0; f < 2; f++) {
                 kq_tstream *st = kq_scn3d_startinsertobj3dsimpleface(s, 3);
                 for (int k = 0; k < 3; k++)
                     kq_scn3d_insertobj3dsimplepoint(s, st, float(k), float(k == 1), float(f), 255, 255, 255, 255,
                                                     0, 0);
                 kq_scn3d_insertobj3dsimpleface(s, st, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0);
             }
             return s;
         },
         [](kq_tworld3d *w, const std::vector<std::string> &l, const lentconsole &console) {
             const char optimized[] = "kq_world3d::build() warning, the scene is not optimized.";
             const char weld[] = "kq_world3d::build() warning, the scene is not welded.";
             ASSERT_GE(l.size(), 3u);
             EXPECT_EQ(l[0], optimized);
             EXPECT_EQ(l[1], weld);
             // The third line is already the blank one that opens the header, so both warnings
             // come before any build step.
             EXPECT_EQ(l[2], "");
             EXPECT_EQ(console.colourof(optimized), kq_bitmap_pixelconvert24to16(255, 0, 0));
             EXPECT_EQ(console.colourof(weld), kq_bitmap_pixelconvert24to16(255, 0, 0));
             EXPECT_EQ(kq_world3d_getnbsector(w), 1);
         }},
        {"no sector root: one hidden sector_null holds every former root",
         [] {
             kq_tscn3d *s = kq_scn3d_new();
             object(s, "a", 0, 0, 0, 1);
             const int b = object(s, "b", 6, 0, 0, 1);
             object(s, "c", 6, 3, 0, 1, b);
             return welded(s);
         },
         [](kq_tworld3d *w, const std::vector<std::string> &l, const lentconsole &) {
             EXPECT_EQ(l, joined(header, {"Sector found: sector_null", "Building occluders sector: 0",
                                          "Building portals sector: 0",
                                          "kq_world3d_build() warning: no portal found in sector: 0",
                                          "Building octree...", "Checking world..."}));
             ASSERT_EQ(sectornames(w), std::vector<std::string>{"sector_null"});
             kq_tscn3d *s = w->sector[0].scn3d;
             ASSERT_EQ(kq_scn3d_getnbobj3d(s), 4);
             kq_tobj3d *v = named(s, "sector_null");
             ASSERT_NE(v, nullptr);
             EXPECT_EQ(kq_obj3d_ishidden(v), 1);
             EXPECT_EQ(v->nbface, 6);
             // Only former roots are moved under the new volume. Object c keeps b as its parent,
             // so of the four objects sector_null is the sole root.
             EXPECT_EQ(kq_scn3d_getnbparentobj3d(s), 1);
             EXPECT_EQ(parentname(s, "a"), "sector_null");
             EXPECT_EQ(parentname(s, "b"), "sector_null");
             EXPECT_EQ(parentname(s, "c"), "b");
             // Its box holds the scene's bounding sphere: every object's centre is inside.
             for (const char *n : {"a", "b", "c"}) {
                 kq_tobj3d *o = named(s, n);
                 EXPECT_EQ(kq_obj3d_testcol3dinsidesrc(v, o->posx, o->posy, o->posz), 1) << n;
             }
         }},
        {"homeless roots join the volume holding them, else the nearest centre",
         [] {
             // Volume a spans x = -1..1 and b spans 10..50. "inside" at 12 is 12 from a's centre
             // and 18 from b's, yet b holds it. "far" at 60 is 30 from b and 60 from a; "left" at
             // -5 is 5 from a and 35 from b.
             kq_tscn3d *s = kq_scn3d_new();
             object(s, "sector_a", 0, 0, 0, 1);
             object(s, "sector_b", 30, 0, 0, 20);
             object(s, "inside", 12, 0, 0, 0.5f); // nearer a's centre, inside b
             object(s, "far", 60, 0, 0, 0.5f);    // outside both, nearer b
             object(s, "left", -5, 0, 0, 0.5f);   // outside both, nearer a
             return welded(s);
         },
         [](kq_tworld3d *w, const std::vector<std::string> &, const lentconsole &) {
             ASSERT_EQ(sectornames(w), (std::vector<std::string>{"sector_a", "sector_b"}));
             kq_tscn3d *a = w->sector[0].scn3d, *b = w->sector[1].scn3d;
             EXPECT_EQ(parentname(b, "inside"), "sector_b");
             EXPECT_EQ(parentname(b, "far"), "sector_b");
             EXPECT_EQ(parentname(a, "left"), "sector_a");
             EXPECT_EQ(named(a, "inside"), nullptr);
             EXPECT_EQ(named(b, "left"), nullptr);
         }},
        {"occluder and antiportal objects become occluders and leave the scene",
         [] {
             kq_tscn3d *s = kq_scn3d_new();
             const int v = object(s, "sector_a", 0, 0, 0, 10);
             object(s, "occluder_1", 3, 4, 5, 0, v);
             addbox(s, s->nbobj3d - 1, 1, 0, 0, 1, 1, 1); // the sphere sits off the position
             object(s, "antiportal_1", 0, 0, 0, 0, v);
             addbox(s, s->nbobj3d - 1, 1, 1, 0, 2, 1, 2); // -1..3, 0..2, -2..2
             return welded(s);
         },
         [](kq_tworld3d *w, const std::vector<std::string> &l, const lentconsole &) {
             EXPECT_EQ(l, joined(header, {"Sector found: sector_a", "Building occluders sector: 0", "occluder_1",
                                          "antiportal_1", "Building portals sector: 0",
                                          "kq_world3d_build() warning: no portal found in sector: 0",
                                          "Building octree...", "Checking world..."}));
             ASSERT_EQ(kq_world3d_getnbsector(w), 1);
             kq_tscn3d *s = w->sector[0].scn3d;
             // Only the sector volume remains; the two occluding objects live on in the occluder
             // array alone.
             EXPECT_EQ(kq_scn3d_getnbobj3d(s), 1);
             ASSERT_EQ(kq_xarray_getnbcell(w->sector[0].occluder), 2);
             const kq_tworld3doccluder *o = occluder(w, 0, 0);
             EXPECT_EQ(o->type, kq_world3doccludertype_sphere);
             EXPECT_EQ(o->posx, 3.0f);
             EXPECT_EQ(o->posy, 4.0f);
             EXPECT_EQ(o->posz, 5.0f);
             // The half diagonal of a box with half sizes 1, 1, 1, measured around the box's own
             // centre. Measured from the object's position the far corner (2, 1, 1) would give the
             // square root of 6, although that position is what the occluder keeps.
             EXPECT_NEAR(o->radius, std::sqrt(3.0f), 1e-4f);
             EXPECT_EQ(o->sizex, o->radius);
             EXPECT_EQ(o->sizey, o->radius);
             EXPECT_EQ(o->sizez, o->radius);
             const kq_tworld3doccluder *b = occluder(w, 0, 1);
             EXPECT_EQ(b->type, kq_world3doccludertype_antiportal);
             // Unlike the sphere, an antiportal is placed at the centre of its box: the object
             // stands at 0, 0, 0 but the box is centred on 1, 1, 0. The radius is again the half
             // diagonal, sqrt(4 + 1 + 4) = 3.
             EXPECT_FLOAT_EQ(b->posx, 1.0f);
             EXPECT_FLOAT_EQ(b->posy, 1.0f);
             EXPECT_FLOAT_EQ(b->posz, 0.0f);
             EXPECT_FLOAT_EQ(b->sizex, 2.0f);
             EXPECT_FLOAT_EQ(b->sizey, 1.0f);
             EXPECT_FLOAT_EQ(b->sizez, 2.0f);
             EXPECT_FLOAT_EQ(b->radius, 3.0f);
             EXPECT_EQ(b->frameflags, 0u);
         }},
        {"lights and every fastcol3d go; the first is the collision set, its faces in sectors",
         [] {
             kq_tscn3d *s = kq_scn3d_new();
             const int a = object(s, "sector_a", 0, 0, 0, 10);
             object(s, "sector_b", 40, 0, 0, 10);
             object(s, "Light_1", 1, 1, 1, 1, a);
             kq_scn3d_insertobj3d(s, "FastCol3d", 0, 0, 0);
             addfloor(s, s->nbobj3d - 1, -5, 4);
             // This second set has two quads, which would make four cells. The expected count of 2
             // therefore shows that only the first set is used, and that its mixed-case name is
             // recognised.
             kq_scn3d_insertobj3d(s, "fastcol3d", 40, 0, 0);
             addfloor(s, s->nbobj3d - 1, -5, 4);
             addfloor(s, s->nbobj3d - 1, -6, 4);
             object(s, "fastcol3d_keep", 1, 0, 0, 1, a);
             return welded(s);
         },
         [](kq_tworld3d *w, const std::vector<std::string> &, const lentconsole &) {
             ASSERT_EQ(kq_world3d_getnbsector(w), 2);
             for (int i = 0; i < 2; i++) {
                 kq_tscn3d *s = w->sector[i].scn3d;
                 EXPECT_EQ(named(s, "light_1"), nullptr);
                 EXPECT_EQ(named(s, "fastcol3d"), nullptr);
             }
             // The whole name has to match; a longer name that merely begins with it stays an
             // ordinary object.
             EXPECT_NE(named(w->sector[0].scn3d, "fastcol3d_keep"), nullptr);
             // The first one's quad, as a fan of two cells, inside sector 0.
             ASSERT_EQ(kq_fastcol3d_getnbface(w->fastcol3d), 2);
             for (int f = 0; f < 2; f++)
                 EXPECT_EQ(kq_fastcol3d_getfacesector(w->fastcol3d, f), 0) << f;
         }},
        {"nested sector volumes stay in their root's sector as roots of its scene",
         [] {
             kq_tscn3d *s = kq_scn3d_new();
             const int a = object(s, "sector_a", 0, 0, 0, 10);
             const int b = object(s, "sector_b", 1, 0, 0, 5, a);
             object(s, "sector_c", 2, 0, 0, 2, b);
             object(s, "thing", 2, 0, 0, 1, b);
             return welded(s);
         },
         [](kq_tworld3d *w, const std::vector<std::string> &, const lentconsole &) {
             ASSERT_EQ(sectornames(w), std::vector<std::string>{"sector_a"});
             kq_tscn3d *s = w->sector[0].scn3d;
             EXPECT_EQ(kq_scn3d_getnbobj3d(s), 4);
             // The three volumes are roots, because the links between volumes are undone, while
             // "thing" keeps the volume it was linked to.
             EXPECT_EQ(kq_scn3d_getnbparentobj3d(s), 3);
             EXPECT_EQ(parentname(s, "thing"), "sector_b");
         }},
        {"an empty scene gives one sector_null, its box of size 0 checked away",
         [] { return kq_scn3d_new(); },
         [](kq_tworld3d *w, const std::vector<std::string> &, const lentconsole &) {
             // The sector outlives its volume: the box is removed, but the sector and the name on
             // its scene stay.
             ASSERT_EQ(sectornames(w), std::vector<std::string>{"sector_null"});
             EXPECT_EQ(kq_scn3d_getnbobj3d(w->sector[0].scn3d), 0);
         }},
        {"portals only: one sector_null holding both, no links",
         [] {
             kq_tscn3d *s = kq_scn3d_new();
             object(s, "portal_1", 0, 0, 0, 1);
             object(s, "portal_2", 4, 0, 0, 1);
             return welded(s);
         },
         [](kq_tworld3d *w, const std::vector<std::string> &, const lentconsole &) {
             ASSERT_EQ(sectornames(w), std::vector<std::string>{"sector_null"});
             // The two portals and the added volume. Both portals end up in the same sector, so
             // there is no second sector to link to.
             EXPECT_EQ(kq_scn3d_getnbobj3d(w->sector[0].scn3d), 3);
             EXPECT_EQ(w->sector[0].nbportal, 0);
         }},
        {"a faceless fastcol3d is checked away before it could become the collision set",
         [] {
             kq_tscn3d *s = kq_scn3d_new();
             object(s, "sector_a", 0, 0, 0, 10);
             kq_scn3d_insertobj3d(s, "fastcol3d", 0, 0, 0);
             return welded(s);
         },
         [](kq_tworld3d *w, const std::vector<std::string> &, const lentconsole &) {
             ASSERT_EQ(kq_world3d_getnbsector(w), 1);
             EXPECT_EQ(w->fastcol3d, nullptr);
             EXPECT_EQ(named(w->sector[0].scn3d, "fastcol3d"), nullptr);
         }},
    };
    for (const buildcase &c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case and before the build, so the colours looked up belong to this
        // case's lines.
        lentconsole console;
        kq_tworld3d *w = build(c.scene());
        ASSERT_NE(w, nullptr);
        // An ASSERT that fails inside a case returns from its lambda only, so the world is still
        // freed and the remaining cases run.
        c.expect(w, lines(), console);
        kq_world3d_free(w);
    }
    EXPECT_EQ(kq_world3d_build("w", nullptr), nullptr);
}

// ---- the sector graph ----

TEST_F(World3dBuild, the_graph_table)
{
    struct graphcase {
        const char *what;
        std::function<void(kq_tworld3d *)> expect;
    };
    const graphcase cases[] = {
        {"linksector keeps the first link per target and refuses what the display cannot follow",
         [](kq_tworld3d *w) {
             // Only the first call adds a link. The second names target 1 again and does not
             // replace object 1 by 0; the others fail on a negative target, on object 2 or -1 in a
             // scene of two, and on a null sector.
             kq_tworld3dsector *s = &w->sector[0];
             kq_world3d_linksector(s, 1, 1);
             kq_world3d_linksector(s, 1, 0);
             kq_world3d_linksector(s, -1, 0);
             kq_world3d_linksector(s, 2, 2);  // the scene has objects 0 and 1
             kq_world3d_linksector(s, 2, -1);
             kq_world3d_linksector(nullptr, 1, 0);
             ASSERT_EQ(s->nbportal, 1);
             EXPECT_EQ(s->portal[0].target, 1);
             EXPECT_EQ(s->portal[0].portalobj3d, 1);
             EXPECT_EQ(s->portal[0].flags, 0u);
             // Target 2 was turned down above because of its object; with object 0 it is accepted.
             // Removing target 1 twice shows that the second removal finds nothing and leaves the
             // link to 2 alone.
             kq_world3d_linksector(s, 2, 0);
             kq_world3d_unlinksector(s, 1);
             kq_world3d_unlinksector(s, 1);
             ASSERT_EQ(s->nbportal, 1);
             EXPECT_EQ(s->portal[0].target, 2);
         }},
        {"deletesector(1) of 3 leaves 2 sectors without links; a later current sector moves down",
         [](kq_tworld3d *w) {
             kq_world3d_linksector(&w->sector[0], 1, 1);
             // This link does not involve sector 1, yet it goes as well: a deletion renumbers the
             // later sectors and drops the links of all that remain.
             kq_world3d_linksector(&w->sector[2], 0, 1);
             w->currentsector = 2;
             EXPECT_EQ(kq_world3d_deletesector(w, 1), 2);
             EXPECT_EQ(sectornames(w), (std::vector<std::string>{"room0", "room2"}));
             EXPECT_EQ(w->sector[0].nbportal, 0);
             EXPECT_EQ(w->sector[1].nbportal, 0);
             EXPECT_EQ(w->currentsector, 1);
         }},
        {"deleting the current sector leaves none current",
         [](kq_tworld3d *w) {
             // The return value is the number of sectors left. Deleting the current one sets it to
             // -1, deleting a later one leaves 0 as it is, and deleting the last sector ends at -1
             // again.
             w->currentsector = 1;
             EXPECT_EQ(kq_world3d_deletesector(w, 1), 2);
             EXPECT_EQ(w->currentsector, -1);
             w->currentsector = 0;
             EXPECT_EQ(kq_world3d_deletesector(w, 1), 1);
             EXPECT_EQ(w->currentsector, 0);
             EXPECT_EQ(kq_world3d_deletesector(w, 0), 0);
             EXPECT_EQ(w->currentsector, -1);
             EXPECT_EQ(kq_world3d_getnbsector(w), 0);
         }},
        {"an index out of range changes nothing",
         [](kq_tworld3d *w) {
             kq_world3d_linksector(&w->sector[0], 1, 1);
             w->currentsector = 2;
             // The count comes back unchanged, and unlike a real deletion the call keeps the links
             // and the current sector. A null world counts as 0.
             EXPECT_EQ(kq_world3d_deletesector(w, 5), 3);
             EXPECT_EQ(kq_world3d_deletesector(w, -1), 3);
             EXPECT_EQ(w->sector[0].nbportal, 1);
             EXPECT_EQ(w->currentsector, 2);
             EXPECT_EQ(kq_world3d_deletesector(nullptr, 0), 0);
         }},
        {"converttoscn3d holds every sector's objects and leaves the world as it was",
         [](kq_tworld3d *w) {
             // Three sectors of two objects give six. The result is a separate scene that the
             // caller frees, and sector 1 still has its own two objects afterwards.
             kq_tscn3d *s = kq_world3d_converttoscn3d(w);
             ASSERT_NE(s, nullptr);
             EXPECT_EQ(kq_scn3d_getnbobj3d(s), 6);
             for (const char *n : {"thing0", "thing1", "thing2"})
                 EXPECT_NE(named(s, n), nullptr) << n;
             EXPECT_EQ(kq_world3d_getnbsector(w), 3);
             EXPECT_EQ(kq_scn3d_getnbobj3d(w->sector[1].scn3d), 2);
             kq_scn3d_free(s);
         }},
    };
    for (const graphcase &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case edits its world, so none may be shared between them.
        kq_tworld3d *w = threesectors();
        c.expect(w);
        kq_world3d_free(w);
    }
    // A world without sectors has nothing to convert and gives null, the same as a null world.
    kq_tworld3d *empty = kq_world3d_new("e");
    EXPECT_EQ(kq_world3d_converttoscn3d(empty), nullptr);
    EXPECT_EQ(kq_world3d_converttoscn3d(nullptr), nullptr);
    kq_world3d_free(empty);
}

TEST_F(World3dBuild, a_built_world_saved_loaded_and_saved_again_is_byte_identical)
{
    kq_tworld3d *w = build(tworooms());
    const bytes first = savebytes(w);
    capture.console.clear();
    kq_tworld3d *l = loadbytes(first);
    ASSERT_NE(l, nullptr);
    // An empty console means that the check made on loading found no link to remove, so the second
    // save starts from the same graph.
    EXPECT_EQ(lines(), std::vector<std::string>{});
    ASSERT_EQ(l->nbsector, 2);
    EXPECT_EQ(l->sector[0].nbportal, 1);
    EXPECT_EQ(savebytes(l), first);
    kq_world3d_free(l);
    kq_world3d_free(w);
}

TEST_F(World3dBuild, a_file_link_to_a_missing_object_or_sector_is_dropped_on_load_with_its_line)
{
    struct badlink {
        int target, object;
        int left0, left1; // links of sector 0 and 1 after loading
    } cases[] = {{1, 99, 0, 0}, {7, 1, 0, 1}};
    // In the first case the target exists, and the link back from sector 1 goes too, although only
    // sector 0 is reported. In the second, target 7 names no sector, so sector 1 keeps its link.
    for (const badlink &c : cases) {
        SCOPED_TRACE(c.target * 100 + c.object);
        kq_tworld3d *w = build(tworooms());
        ASSERT_EQ(w->sector[0].nbportal, 1);
        // Written straight into the link because linksector would refuse object 99. Saving keeps
        // the bad values, so it is the load that has to drop them.
        w->sector[0].portal[0].target = c.target;
        w->sector[0].portal[0].portalobj3d = c.object;
        const bytes file = savebytes(w);
        kq_world3d_free(w);
        capture.console.clear();
        kq_tworld3d *l = loadbytes(file);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(lines(), std::vector<std::string>{"kq_world3d_check(): Invalid portal removed in sector: 0"});
        EXPECT_EQ(l->sector[0].nbportal, c.left0);
        EXPECT_EQ(l->sector[1].nbportal, c.left1);
        kq_world3d_free(l);
    }
}

TEST_F(World3dBuild, indexes_outside_the_sectors_read_nothing_past_the_array)
{
    kq_tworld3d *w = build(tworooms());
    // 2 is the first index past the two sectors and -2 the first below -1. -1 is left out because
    // it has a meaning of its own, tested after the loop.
    for (int i : {2, 99, -2, -99999}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kq_world3d_issectorrendered(w, i), 0);
        // Starts from 7 so that the zeros below prove the call writes all four values even for a
        // bad index.
        float x = 7, y = 7, z = 7, r = 7;
        kq_world3d_getsectorlastportalparam(w, i, &x, &y, &z, &r);
        EXPECT_EQ(x, 0.0f);
        EXPECT_EQ(y, 0.0f);
        EXPECT_EQ(z, 0.0f);
        EXPECT_EQ(r, 0.0f);
        // A hint outside the sectors is no hint.
        EXPECT_EQ(kq_world3d_testsector(w, i, 20, 0, 0), 1);
        // x = 20 is the centre of sector_b and x = -3 lies in sector_a, so the right sector is
        // found by position whatever the hint says.
        EXPECT_EQ(kq_world3d_testsector(w, i, -3, 0, 0), 0);
        // A sector outside the array counts as linked, whereas the rendered test above answers 0
        // for it.
        EXPECT_EQ(kq_world3d_issectorlinked(w, 0, i), 1);
    }
    EXPECT_EQ(kq_world3d_issectorrendered(w, -1), 2);
    kq_world3d_free(w);
}
