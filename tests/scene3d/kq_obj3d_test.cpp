/*
 * Checks the accessors of a 3D object: what a setter stores for values in and out of range, what a
 * getter gives for a bad index or a null object, and how the runtime arrays and the octree's face
 * pointers are rebuilt. The tests work on the fixture's object o, give it faces with ownfaces, one
 * per listed corner count, and write fields directly to reach damaged states. Many checks are rows
 * of input and expected result run through one loop; in the shader test the rows build on each
 * other, so their order matters.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "kq_array.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_obj3d.h"
#include "kq_render.h"
#include "kq_scn3d.h"
#include "kq_testscn3d.h"

namespace {

using kq_obj3dtest = kq_testobj3d;

TEST_F(kq_obj3dtest, ValueRulesOfTheAccessors)
{
    ownfaces({3, 5});
    const std::string name(100, 'a');
    kq_obj3d_setname(o, name.c_str());
    EXPECT_EQ(std::string(kq_obj3d_getname(o)), name.substr(0, 63));

    // The rows sit on both sides of the edge: 16 is stored as 0 and 17 is kept. A negative limit
    // also becomes 0, and the largest int is not cut down.
    struct {
        int set, stored;
    } const zlimits[] = {{16, 0}, {17, 17}, {-5, 0}, {0x7fffffff, 0x7fffffff}};
    for (const auto &c : zlimits) {
        kq_obj3d_setzlimitmin(o, c.set);
        kq_obj3d_setzlimitmax(o, c.set);
        EXPECT_EQ(kq_obj3d_getzlimitmin(o), c.stored) << c.set;
        EXPECT_EQ(kq_obj3d_getzlimitmax(o), c.stored) << c.set;
    }
    // A group outside 0 to 65535 is replaced by 1, not moved to the nearest end: 65536 gives 1,
    // while 65535 stays.
    struct {
        int set, stored;
    } const groups[] = {{-1, 1}, {65536, 1}, {0, 0}, {65535, 65535}};
    for (const auto &c : groups) {
        kq_obj3d_setfacesmoothinggroup(o, 1, c.set);
        EXPECT_EQ(kq_obj3d_getfacesmoothinggroup(o, 1), c.stored) << c.set;
    }
    // Channels 0 and 2 are kept, and a value out of range becomes 3 from either side, so -1 gives
    // 3 and not 0.
    struct {
        int set, stored;
    } const effects[] = {{4, 3}, {-1, 3}, {0, 0}, {2, 2}};
    for (const auto &c : effects) {
        kq_obj3d_setfaceeffectchannel(o, 1, c.set);
        EXPECT_EQ(kq_obj3d_getfaceeffectchannel(o, 1), c.stored) << c.set;
    }
    // A face of n corners counts as n - 2 triangles: 3 and 5 corners give 1 + 3 = 4.
    EXPECT_EQ(kq_obj3d_getnbtriangle(o), 4);
}

TEST_F(kq_obj3dtest, ShaderOfChannelZeroSetsTheBlendBit)
{
    ownfaces({3});
    // The face starts with both bits set (0x3) and shader 3, so a refused call shows as no change
    // at all.
    o->face[0].flags = kq_obj3d_faceflagdoubleside | kq_obj3d_faceflagblend;
    o->face[0].render[0] = 3;
    // The rows run in order on one face, each from the state the last one left. Row five expects
    // 0x1 after shader 2 went to channel 0, so that shader clears the blend bit; the last row
    // still expects 0x3, so shader 25 had set it again. The double-sided bit 0x1 stays throughout.
    struct {
        int channel, shader;
        int render0, render1;
        uint32_t flags;
    } const steps[] = {
        {0, 26, 3, 0, 0x3},  // refused: beyond the types
        {0, -1, 3, 0, 0x3},
        {1, 3, 3, 3, 0x3},   // another channel leaves the bit
        {0, 2, 2, 3, 0x1 | static_cast<uint32_t>(kq_render_flag[2])},
        {1, 2, 2, 2, 0x1},
        {0, 25, 25, 2, 0x1 | static_cast<uint32_t>(kq_render_flag[25])},
        {4, 7, 25, 2, 0x3},  // no channel 4
    };
    for (const auto &s : steps) {
        kq_obj3d_setfacerender(o, 0, s.channel, s.shader);
        EXPECT_EQ(kq_obj3d_getfacerender(o, 0, 0), s.render0) << s.channel << " " << s.shader;
        EXPECT_EQ(kq_obj3d_getfacerender(o, 0, 1), s.render1) << s.channel << " " << s.shader;
        EXPECT_EQ(kq_obj3d_getfaceflag(o, 0), s.flags) << s.channel << " " << s.shader;
    }
}

TEST_F(kq_obj3dtest, CornerValuesAndPlaces)
{
    // Face 0 owns corners 0 to 2 and face 1 corners 3 to 6, each corner naming the point of its
    // own number. Point p lies at (p, 2p, 3p), which the expected positions below rely on.
    ownfaces({3, 4});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Coordinates are clamped to 65535 either way and a NaN is stored as 0. Since v is set to
    // minus u, each large value tests both ends at once.
    struct {
        float set, stored;
    } const uv[] = {{70000, 65535}, {-70000, -65535}, {12.5f, 12.5f}, {nan, 0}};
    for (const auto &c : uv) {
        kq_obj3d_setpointfacecoordmap(o, 1, 2, 3, c.set, -c.set);
        float u = 1, v = 1;
        kq_obj3d_getpointfacecoordmap(o, 1, 2, 3, &u, &v);
        EXPECT_EQ(u, c.stored) << c.set;
        EXPECT_EQ(v, c.stored == 0 ? 0 : -c.stored) << c.set;
    }

    // Colour parts keep their low eight bits and are not clamped: 0x1ff and -1 both give 255, but
    // 256 gives 0.
    kq_obj3d_setpointfacecolor(o, 1, 0, 0x1ff, -1, 256, 7);
    int a, r, g, b;
    kq_obj3d_getpointfacecolor(o, 1, 0, &a, &r, &g, &b);
    EXPECT_EQ(a, 255);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 7);
    EXPECT_EQ(o->pointface[3].color[3], 7) << "face 1 starts at corner 3";

    kq_obj3d_setfacecolor(o, 0, 2, 1, 2, 3, 0x104);
    a = r = g = b = -9;
    kq_obj3d_getfacecolor(o, 0, 2, &a, &r, &g, &b);
    EXPECT_EQ(b, 4);
    // Only faces 0 and 1 exist, and channel 4 is refused. The colour getter then writes nothing,
    // unlike the position getter further down, which writes zeros.
    a = -9;
    kq_obj3d_getfacecolor(o, 2, 0, &a, &r, &g, &b);
    kq_obj3d_getfacecolor(o, 0, 4, &a, &r, &g, &b);
    EXPECT_EQ(a, -9) << "an invalid face or channel leaves the outputs";

    // The object's position is added to the point: point 4 has x = 4, so 104 comes back. The
    // centre of face 0 is the mean of x = 0, 1, 2 plus 100, which is 101.
    o->posx = 100.0f;
    float x, y, z;
    kq_obj3d_getpointface(o, 1, 1, &x, &y, &z); // point 4
    EXPECT_EQ(x, 104.0f);
    EXPECT_EQ(y, 8.0f);
    EXPECT_EQ(z, 12.0f);
    kq_obj3d_getfacecenter(o, 0, &x, &y, &z); // points 0, 1, 2
    EXPECT_EQ(x, 101.0f);
    EXPECT_EQ(y, 2.0f);
    EXPECT_EQ(kq_obj3d_getpointfaceindex(o, 1, 3), 6);

    // Indexes out of range, and a corner naming a point that is not there.
    o->pointface[0].point = 99;
    // The last pair is a valid corner, but it now names point 99, so the point index has to be
    // checked as well as the face and the corner.
    struct {
        int face, corner;
    } const bad[] = {{2, 0}, {-1, 0}, {0, 3}, {1, -1}, {0, 0}};
    for (const auto &c : bad) {
        x = y = z = 9;
        kq_obj3d_getpointface(o, c.face, c.corner, &x, &y, &z);
        EXPECT_EQ(x + y + z, 0.0f) << c.face << " " << c.corner;
    }
    // A getter with a bad index gives a fixed fallback: 3 for the effect channel and 1 for the
    // smoothing group, the same values their setters store for bad input.
    EXPECT_EQ(kq_obj3d_getpointfaceindex(o, 0, 3), 0);
    EXPECT_EQ(kq_obj3d_getfaceeffectchannel(o, 2), 3);
    EXPECT_EQ(kq_obj3d_getfacesmoothinggroup(o, -1), 1);
    EXPECT_EQ(kq_obj3d_getfacerender(o, 5, 0), 0);
    EXPECT_EQ(kq_obj3d_getnbpointface(o, 2), 0);

    // A face whose corners run past the corner array reads nothing past it.
    o->face[1].nbpoint = 9;
    // Corner 8 is within the claimed count of 9, but it would be cell 3 + 8 = 11 of an array that
    // holds 7.
    kq_obj3d_setpointfacecolor(o, 1, 8, 1, 1, 1, 1);
    kq_obj3d_getfacecenter(o, 1, &x, &y, &z);
    EXPECT_EQ(x, 104.5f) << "the mean of the four corners that exist";
    // Put the damaged count and corner back before the object goes to TearDown.
    o->face[1].nbpoint = 4;
    o->pointface[0].point = 0;
}

TEST_F(kq_obj3dtest, FlagAccessorsOwnTheirBits)
{
    struct {
        void (*set)(kq_tobj3d *);
        void (*clear)(kq_tobj3d *);
        int (*get)(kq_tobj3d *);
        uint32_t bit;
    } const ops[] = {
        {kq_obj3d_setsprite, kq_obj3d_resetsprite, kq_obj3d_issprite, 0x1},
        {kq_obj3d_hide, kq_obj3d_unhide, kq_obj3d_ishidden, 0x2},
        {kq_obj3d_setenvlight, kq_obj3d_unsetenvlight, kq_obj3d_getenvlight, 0x8},
        {kq_obj3d_setenvmap, kq_obj3d_unsetenvmap, kq_obj3d_getenvmap, 0x10},
        {kq_obj3d_setrefmap, kq_obj3d_unsetrefmap, kq_obj3d_getrefmap, 0x20},
        {kq_obj3d_setabsmap, kq_obj3d_unsetabsmap, kq_obj3d_getabsmap, 0x40},
        {kq_obj3d_setsmoothlight, kq_obj3d_unsetsmoothlight, kq_obj3d_getsmoothlight, 0x80},
        {kq_obj3d_setsimplelight, kq_obj3d_unsetsimplelight, kq_obj3d_getsimplelight, 0x100},
        {kq_obj3d_setembossbumpmap, kq_obj3d_unsetembossbumpmap, kq_obj3d_getembossbumpmap, 0x800},
        {kq_obj3d_setstaticgeom, kq_obj3d_unsetstaticgeom, kq_obj3d_isstaticgeom, 0x200000},
        {kq_obj3d_setdynamicgeom, kq_obj3d_unsetdynamicgeom, kq_obj3d_isdynamicgeom, 0x400000},
        {kq_obj3d_setfastgeom, kq_obj3d_unsetfastgeom, kq_obj3d_isfastgeom, 0x800000},
        {kq_obj3d_setmarker, kq_obj3d_resetmarker, kq_obj3d_ismarker, 0x80000000u},
    };
    for (const auto &op : ops) {
        // Start from a mixed pattern with the tested bit clear, so a setter that touches a
        // neighbouring bit is caught. Clearing starts from all ones for the same reason.
        o->flags = 0x5a5a5a5a & ~op.bit;
        op.set(o);
        EXPECT_EQ(o->flags, (0x5a5a5a5a & ~op.bit) | op.bit) << op.bit;
        EXPECT_EQ(op.get(o), 1) << op.bit;
        o->flags = 0xffffffffu;
        op.clear(o);
        EXPECT_EQ(o->flags, ~op.bit) << op.bit;
        EXPECT_EQ(op.get(o), 0) << op.bit;
        op.set(nullptr);
        op.clear(nullptr);
        EXPECT_EQ(op.get(nullptr), 0);
    }
    o->flags = 0;
    kq_obj3d_setforcenormal(o, 0);
    EXPECT_EQ(kq_obj3d_getforcenormal(o), 1) << "the value is not used";
    kq_obj3d_setlod(o, 7);
    kq_obj3d_setdynamic(o, 1);
    // Three setters leave 0x400 + 0x200 + 0x4, so the 7 given to setlod is not stored as a number
    // in the flags.
    EXPECT_EQ(o->flags, 0x604u);
    kq_obj3d_setlod(o, 0);
    EXPECT_EQ(kq_obj3d_getlod(o), 0);
    // Bits 17 to 20, one for each of the four getters, so the sum reaches 4 when each of them
    // returns 1.
    o->flags = 0x1e0000;
    EXPECT_EQ(kq_obj3d_isdisplay(o) + kq_obj3d_isdynamiclightset(o) + kq_obj3d_isresetdynamiclightset(o) +
                  kq_obj3d_isdynamicuvset(o),
              4);
}

TEST(kq_obj3dnull, ANullObjectChangesNothingAndReadsZero)
{
    // The outputs start at 9 to tell two results apart: positions and normals are overwritten with
    // zeros, while a colour output keeps its 9.
    float x = 9, y = 9, z = 9;
    int a = 9;
    kq_obj3d_setname(nullptr, "x");
    kq_obj3d_setzlimitmin(nullptr, 100);
    kq_obj3d_setpointsrc3d(nullptr, 0, 1, 2, 3);
    kq_obj3d_setfacerender(nullptr, 0, 0, 2);
    kq_obj3d_setpointfacecoordmap(nullptr, 0, 0, 0, 1, 1);
    kq_obj3d_makepointer(nullptr, nullptr);
    kq_obj3d_releaseoctree(nullptr);
    EXPECT_EQ(kq_obj3d_getname(nullptr), nullptr);
    EXPECT_EQ(kq_obj3d_getmatrix(nullptr), nullptr);
    EXPECT_EQ(kq_obj3d_getcustommatrix(nullptr), nullptr);
    EXPECT_EQ(kq_obj3d_getnbpoint(nullptr), 0);
    EXPECT_EQ(kq_obj3d_getnbtriangle(nullptr), 0);
    EXPECT_EQ(kq_obj3d_getsphere(nullptr), 0.0f);
    EXPECT_EQ(kq_obj3d_getcollisionid(nullptr), 0u);
    EXPECT_EQ(kq_obj3d_getfaceeffectchannel(nullptr, 0), 3);
    EXPECT_EQ(kq_obj3d_getfacesmoothinggroup(nullptr, 0), 1);
    kq_obj3d_getpos(nullptr, &x, &y, &z);
    EXPECT_EQ(x + y + z, 0.0f);
    x = y = z = 9;
    kq_obj3d_getnormaldst(nullptr, 0, &x, &y, &z);
    EXPECT_EQ(x + y + z, 0.0f);
    kq_obj3d_getfacecolor(nullptr, 0, 0, &a, nullptr, nullptr, nullptr);
    EXPECT_EQ(a, 9);
}

TEST_F(kq_obj3dtest, PointsAndNormalsOutOfRangeReadZero)
{
    ownfaces({3});
    // Hook a counting callback to the octree, so the checks below can tell an edit that went
    // through from a refused one.
    o->octree.parentvalue = o;
    o->octree.parentcallback = kq_testobj3d_onoctreerelease;
    float x = 9, y = 9, z = 9;
    kq_obj3d_getnormalsrc(o, 0, &x, &y, &z);
    EXPECT_EQ(x + y + z, 0.0f) << "no normals";
    kq_obj3d_setnormalsrc(o, 0, 1, 1, 1);
    // The three points have indexes 0 to 2, so 3 is the first one refused.
    kq_obj3d_setpointsrc3d(o, 3, 1, 1, 1);
    EXPECT_EQ(kq_testobj3d_octreereleased, 0) << "a refused edit keeps the octree";
    kq_obj3d_setpointsrc3d(o, 2, 7, 8, 9);
    EXPECT_EQ(kq_testobj3d_octreereleased, 1) << "a point edit releases the face octree";
    kq_obj3d_getpointsrc3d(o, 2, &x, &y, &z);
    EXPECT_EQ(z, 9.0f);
    // The runtime arrays come from makepointer, which has not run here: the write is dropped and
    // the read gives zeros.
    kq_obj3d_setpointdst2d(o, 0, 1, 2, 3); // no runtime arrays yet
    kq_obj3d_getpointdst2d(o, 0, &x, &y, &z);
    EXPECT_EQ(x + y + z, 0.0f);
}

TEST_F(kq_obj3dtest, MakePointerSizesTheRuntimeArraysAndRepointsTheOctree)
{
    ownfaces({3, 3});
    kq_obj3d_makepointer(o, scene);
    EXPECT_EQ(o->scn3d, scene);
    ASSERT_NE(o->pointdst3d, nullptr);
    ASSERT_NE(o->pointdst2d, nullptr);
    EXPECT_EQ(o->normaldst, nullptr) << "camera normals only with normals";
    for (int i = 0; i < o->nbpoint; i++) { // every cell is there (the sanitizer checks)
        kq_obj3d_setpointdst3d(o, i, 1, 2, 3);
        kq_obj3d_setpointdst2d(o, i, 4, 5, 6);
    }
    // Normals are added only after the first makepointer, so the second call has to create the
    // camera normals that the first left null.
    kq_array_createdebug(&o->nbnormal, kq_testscn3d_cells(&o->normalsrc), sizeof(kq_tvector3), o->nbpoint, "test", __LINE__);

    // An octree of one node holding faces 1 and 0, an exclude of face 0.
    kq_array_createdebug(&o->octree.nbnode, kq_testscn3d_cells(&o->octree.node), sizeof(kq_toctreenode), 1, "test", __LINE__);
    kq_toctreenode &n = o->octree.node[0];
    kq_array_createdebug(&n.nbinclude, kq_testscn3d_cells(&n.include), sizeof(kq_toctreeitem), 2, "test", __LINE__);
    // The ids run against the order of the items, so a pointer taken from the item's position
    // instead of its id would fail the checks below.
    n.include[0].id = 1;
    n.include[1].id = 0;
    // The id of this item is not set: the check for face 0 counts on new cells starting zeroed.
    kq_array_createdebug(&o->octree.nbexclude, kq_testscn3d_cells(&o->octree.exclude), sizeof(kq_toctreeitem), 1, "test",
                         __LINE__);
    o->octree.parentvalue = o;
    o->octree.parentcallback = kq_testobj3d_onoctreerelease;
    kq_obj3d_makepointer(o, scene);
    ASSERT_NE(o->normaldst, nullptr);
    kq_obj3d_setnormaldst(o, o->nbpoint - 1, 0, 0, 1);
    EXPECT_EQ(o->octree.node[0].include[0].pointer, &o->face[1]);
    EXPECT_EQ(o->octree.node[0].include[1].pointer, &o->face[0]);
    EXPECT_EQ(o->octree.exclude[0].pointer, &o->face[0]);
    EXPECT_EQ(kq_testobj3d_octreereleased, 0);

    // A loaded octree may name any face: one past the faces drops the tree.
    o->octree.node[0].include[1].id = 2;
    // With two faces, id 2 is the first one out of range. One bad item drops the whole tree and
    // calls the release callback, whereas plain repointing above left the count at 0.
    kq_obj3d_makepointer(o, scene);
    EXPECT_EQ(o->octree.nbnode, 0);
    EXPECT_EQ(o->octree.node, nullptr);
    EXPECT_EQ(kq_testobj3d_octreereleased, 1);
}

} // namespace
