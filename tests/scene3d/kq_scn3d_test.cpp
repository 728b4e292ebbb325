/*
 * Checks the scene module through its public calls, from flag words and 32-bit track arithmetic up
 * to ownership, hierarchy, lighting and a 2D collision test. Plain tests work on zeroed structures
 * or null pointers, while the fixture tests get a fresh scene from SetUp, fill it by hand with
 * addobj3d and compare results with worked values. Release callbacks report into one shared map,
 * which SetUp empties so that counts do not carry over between tests. A pointer from addobj3d
 * holds only until the next append, since growing the object array can move its cells.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_obj3d.h"
#include "kq_render.h"
#include "kq_scn3d.h"
#include "kq_testscn3d.h"

namespace {

TEST(kq_scn3drecord, RenderFlagMarksTheOpaqueShaderTypes)
{
    // Types listed here, and those above 25, expect flag 0. The others expect 2, so type 3 must
    // blend and type 26 must not.
    const int opaque[] = {2, 7, 12, 17, 19, 24};
    for (int t = 0; t < kq_render_nbflag; t++) {
        bool isopaque = t > 25;
        for (int o : opaque)
            isopaque = isopaque || o == t;
        EXPECT_EQ(kq_render_flag[t], isopaque ? 0 : 2) << t;
    }
    // The object module reads the table the renderer lends it.
    EXPECT_EQ(kq_obj3d_getrenderblend(2), 0u);
    EXPECT_EQ(kq_obj3d_getrenderblend(3), kq_obj3d_faceflagblend);
    EXPECT_EQ(kq_obj3d_getrenderblend(26), 0u);
    // A type below the table must give 0 and not read the cell before it.
    EXPECT_EQ(kq_obj3d_getrenderblend(-1), 0u);
}

TEST(kq_scn3drecord, SetFlagKeepsTheHierarchyBit)
{
    // Bit 0 belongs to the scene and the other bits to the caller. With 0x41 before and 0x2 set,
    // the old 0x40 is dropped, 0x2 is taken and bit 0 stays, giving 0x3. In the other direction,
    // setting all ones on 0 leaves bit 0 clear.
    struct {
        uint32_t before, set, after;
    } const cases[] = {
        {0x1, 0x0, 0x1}, {0x1, 0x7e, 0x7f}, {0x0, 0x1, 0x0}, {0x0, 0xffffffffu, 0xfffffffeu}, {0x41, 0x2, 0x3},
    };
    for (const auto &c : cases) {
        kq_tscn3d s{};
        s.flags = c.before;
        kq_scn3d_setflag(&s, c.set);
        EXPECT_EQ(kq_scn3d_getflag(&s), c.after) << c.before << " " << c.set;
    }
    kq_tscn3d s{};
    // A non-zero argument such as 5 must be stored as the single bit, so the getter answers
    // exactly 1.
    kq_scn3d_forcehierarchyanim(&s, 5);
    EXPECT_EQ(kq_scn3d_isanimhierarchised(&s), 1);
    kq_scn3d_forcehierarchyanim(&s, 0);
    EXPECT_EQ(kq_scn3d_isanimhierarchised(&s), 0);

    // The setters must return without touching a null scene, and the getters then answer 0.
    kq_scn3d_setflag(nullptr, 3);
    kq_scn3d_forcehierarchyanim(nullptr, 1);
    kq_scn3d_setcustommatrixtype(nullptr, 32);
    EXPECT_EQ(kq_scn3d_getflag(nullptr), 0u);
    EXPECT_EQ(kq_scn3d_isanimhierarchised(nullptr), 0);
}

TEST(kq_scn3drecord, CustomMatrixTypeIsOneOfTwoOrNone)
{
    // The type is matched as a whole value and not as a mask: 48 contains the bit 32, and 96 is 32
    // and 64 together, yet both select no type. From 0x65 the two type bits 0x60 are removed,
    // leaving 0x5, and then at most one of them is put back.
    struct {
        int type;
        uint32_t flags;
    } const cases[] = {{32, 0x20}, {64, 0x40}, {48, 0x0}, {96, 0x0}, {0, 0x0}, {-32, 0x0}};
    for (const auto &c : cases) {
        kq_tscn3d s{};
        s.flags = 0x65; // both types and other bits
        kq_scn3d_setcustommatrixtype(&s, c.type);
        EXPECT_EQ(s.flags, 0x5u | c.flags) << c.type;
    }
}

TEST(kq_scn3drecord, TrackPositionWrapsIn32Bits)
{
    // The position is clock times speed modulo 2^32, in 16.16 fixed point. Its high half modulo
    // nbkey gives the key, the key after it wraps to 0 at the end, and the low half gives the
    // fraction. For 3 x 0x14000 the product is 0x3c000, which is 3 and 0.75; with one key both
    // indices are 0. A position of 1 expects a fraction of exactly 0, not 1/65536. A track without
    // keys gives zeros, as there is nothing to divide by.
    struct {
        uint32_t clock, speed;
        int nbkey, key, next;
        float fraction;
    } const cases[] = {
        {5, 65536, 4, 1, 2, 0.0f},
        {7, 65536, 4, 3, 0, 0.0f},
        {1, 0x18000, 4, 1, 2, 0.5f},
        {3, 0x14000, 1, 0, 0, 0.75f},         // one key blends with itself
        {0x10000, 0x10000, 4, 0, 1, 0.0f},    // the product wraps to 0
        {0x8001, 0x20000, 3, 2, 0, 0.0f},     // p = 0x20000: key 2 of 3
        {0xffffffffu, 0xffffffffu, 5, 0, 1, 0.0f}, // p = 1
        {9, 65536, 0, 0, 0, 0.0f},
    };
    for (const auto &c : cases) {
        // The outputs start at values no case expects, so one that is left unwritten fails.
        int key = -9, next = -9;
        float fraction = -9.0f;
        kq_scn3d_gettrackkey(c.clock, c.speed, c.nbkey, &key, &next, &fraction);
        EXPECT_EQ(key, c.key) << c.clock << " x " << c.speed;
        EXPECT_EQ(next, c.next) << c.clock << " x " << c.speed;
        EXPECT_EQ(fraction, c.fraction) << c.clock << " x " << c.speed;
    }
    // 10 x 0x18000 is 0xf0000, whose high half is 15. The clock is found the other way round,
    // 0xf0000 / 0x18000 = 10, and a speed of 0 has to be answered with 0 before that division.
    EXPECT_EQ(kq_scn3d_gettrackcount(10, 0x18000), 15);
    EXPECT_EQ(kq_scn3d_gettrackcount(0x20000, 0x10000), 0); // wraps as the track does
    EXPECT_EQ(kq_scn3d_gettrackclock(15, 0x18000), 10u);
    EXPECT_EQ(kq_scn3d_gettrackclock(15, 0), 0u);
}

// ---- a scene laid out by hand, as the builders leave one ----

// Appends an object whose points are given; one face over all of them, its
// corners in order, each corner coloured (255, c, c, c).
kq_tobj3d *addobj3d(kq_tscn3d *s, std::initializer_list<kq_tvector3> points, int parent = -1, int c = 100)
{
    // The new cell is appended first because this can move the whole array. References into obj3d,
    // including the one to the parent further down, are therefore taken only afterwards.
    kq_array_insertcellenddebug(&s->nbobj3d, kq_testscn3d_cells(&s->obj3d), sizeof(kq_tobj3d), "test", __LINE__);
    const int index = s->nbobj3d - 1;
    kq_tobj3d &o = s->obj3d[index];
    o.scn3d = s;
    o.parent = parent;
    const int n = static_cast<int>(points.size());
    // The copy sets nbpoint as well as the cells. An empty list makes an object with no corners
    // and no face, which is enough for the hierarchy tests.
    kq_array_copydebug(&o.nbpoint, kq_testscn3d_cells(&o.pointsrc3d), sizeof(kq_tvector3), n, points.begin(), "test", __LINE__);
    if (n > 0) {
        kq_array_createdebug(&o.nbpointface, kq_testscn3d_cells(&o.pointface), sizeof(kq_tobj3dpointface), n, "test", __LINE__);
        for (int k = 0; k < n; k++) {
            o.pointface[k].point = k;
            // Baked and frame colours start out equal, with alpha at 255 in cell 0, so a lighting
            // test can tell which of the two a worker started from.
            o.pointface[k].color[0] = o.pointface[k].colordst[0] = 255;
            for (int i = 1; i < 4; i++)
                o.pointface[k].color[i] = o.pointface[k].colordst[i] = static_cast<uint8_t>(c);
        }
        kq_array_createdebug(&o.nbface, kq_testscn3d_cells(&o.face), sizeof(kq_tobj3dface), 1, "test", __LINE__);
        o.face[0].nbpoint = static_cast<uint16_t>(n);
        o.face[0].nbchannel = 1;
    }
    // An object is entered in exactly one list: the scene's roots when it has no parent, else its
    // parent's children. The list is grown through a local pointer, so the pointer must be written
    // back to its owner, as the cells may have moved.
    int32_t *list = nullptr;
    int32_t *nb = nullptr;
    if (parent < 0) {
        nb = &s->nbparent;
        list = s->parent;
        kq_array_insertcellenddebug(nb, kq_testscn3d_cells(&list), sizeof(int32_t), "test", __LINE__);
        s->parent = list;
    } else {
        kq_tobj3d &p = s->obj3d[parent];
        list = p.child;
        kq_array_insertcellenddebug(&p.nbchild, kq_testscn3d_cells(&list), sizeof(int32_t), "test", __LINE__);
        p.child = list;
        nb = &p.nbchild;
    }
    // The insertion has already raised the count, so the new cell is the last one.
    list[*nb - 1] = index;
    return &s->obj3d[index];
}


// Counts the release calls by the text that was registered as the owner value.
std::map<std::string, int> released;
void onrelease(void *value)
{
    // The value must be a C string. The tests register literals, which outlive the scene that
    // hands them back.
    released[static_cast<const char *>(value)]++;
}

// Gives each test a new scene whose life lies inside that of the heap fixture: it is made after
// the base SetUp and freed before the base TearDown.
class kq_scn3dtest : public kq_heaptest {
protected:
    void SetUp() override
    {
        kq_heaptest::SetUp();
        released.clear();
        scene = kq_scn3d_new();
    }
    void TearDown() override
    {
        // A free that returns 0 or more has only dropped a holder, so the loop repeats until the
        // result is negative and the scene is gone. A test that frees its own scene sets the
        // pointer to null to skip this.
        while (scene != nullptr && kq_scn3d_free(scene) >= 0) {
        }
        kq_heaptest::TearDown();
    }
    kq_tscn3d *scene = nullptr;
};

TEST_F(kq_scn3dtest, ANewSceneIsAllZero)
{
    ASSERT_NE(scene, nullptr);
    const kq_tscn3d zero{};
    // Comparing the raw bytes also covers fields that have no getter.
    EXPECT_EQ(std::memcmp(scene, &zero, sizeof zero), 0);
    EXPECT_EQ(kq_scn3d_getnbobj3d(scene), 0);
    EXPECT_EQ(kq_scn3d_getnbmaterial3d(scene), 0);
    EXPECT_EQ(kq_scn3d_getnbcameraanim(scene), 0);
    EXPECT_EQ(kq_scn3d_getnbmaxanim(scene), 0);
    EXPECT_EQ(kq_scn3d_getcount(scene), 0u);
    EXPECT_EQ(kq_scn3d_getref(scene), 0);
}

TEST_F(kq_scn3dtest, FreeBelowZeroRunsEveryOwnerCallbackOnceAndKeepsNothing)
{
    kq_tscn3d *s = scene;
    scene = nullptr;
    // Taken before the scene under test is made, so an equal count at the end means that
    // everything the scene owned was given back.
    const int before = liveblocks();
    s = kq_scn3d_new();
    // Inserting moves the cells and releases their pairs: set them after.
    kq_material3d_arrayinsert(&s->nbmaterial, &s->material, kq_bitmap_create("t", 8, 8, 8));
    kq_material3d_arrayinsert(&s->nbmaterial, &s->material, kq_bitmap_create("t", 8, 8, 8));
    kq_material3d_setparentclass(&s->material[0], const_cast<char *>("mat0"), onrelease);
    kq_material3d_setparentclass(&s->material[1], const_cast<char *>("mat1"), onrelease);
    kq_tobj3d *a = addobj3d(s, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    addobj3d(s, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, 0);
    // The second append may have moved the objects, so the pointer from the first one is fetched
    // again before use.
    a = &s->obj3d[0];
    kq_array_createdebug(&a->nbquatern, kq_testscn3d_cells(&a->quatern), sizeof(kq_tquatern), 2, "test", __LINE__);
    kq_array_createdebug(&a->nbnormal, kq_testscn3d_cells(&a->normalsrc), sizeof(kq_tvector3), 3, "test", __LINE__);
    // Two morph targets over three points need 2 x 3 = 6 cells in each of the two morph arrays.
    a->nbmorph = 2;
    kq_array_createdebug(&a->nbmorphpoint, kq_testscn3d_cells(&a->morphpoint), sizeof(kq_tvector3), 6, "test", __LINE__);
    kq_array_createdebug(&a->nbmorphnormal, kq_testscn3d_cells(&a->morphnormal), sizeof(kq_tvector3), 6, "test", __LINE__);
    a->custommatrix = static_cast<kq_tmatrix *>(kq_mem_clearallocdebug(sizeof(kq_tmatrix), "test", __LINE__));
    // Both objects exist by now, so the owner values set here are not disturbed by a later append.
    // The destination buffers are plain blocks without a count of their own and are sized by
    // nbpoint, 3 and then 4.
    for (int i = 0; i < 2; i++) {
        kq_tobj3d &o = s->obj3d[i];
        o.pointdst3d = static_cast<kq_tvector3 *>(kq_mem_allocdebug(o.nbpoint * sizeof(kq_tvector3), "test", 1));
        o.pointdst2d = static_cast<kq_tvector3 *>(kq_mem_allocdebug(o.nbpoint * sizeof(kq_tvector3), "test", 1));
        o.parentvalue = const_cast<char *>(i == 0 ? "obj0" : "obj1");
        o.parentcallback = onrelease;
        o.octree.parentvalue = const_cast<char *>(i == 0 ? "oct0" : "oct1");
        o.octree.parentcallback = onrelease;
    }
    a->normaldst = static_cast<kq_tvector3 *>(kq_mem_allocdebug(3 * sizeof(kq_tvector3), "test", 1));
    kq_array_createdebug(&s->nbcamera, kq_testscn3d_cells(&s->camera), sizeof(kq_tquatern), 3, "test", __LINE__);
    kq_scn3d_setparentclass(s, const_cast<char *>("scene"), onrelease);

    ASSERT_TRUE(kq_testscn3d_invariants(s, false));
    // A new scene counts 0 extra holders. The addref makes it 1, the first free brings it back to
    // 0 with everything intact, and the second takes it below zero and destroys it, after which s
    // must not be used.
    kq_scn3d_addref(s);
    EXPECT_EQ(kq_scn3d_getref(s), 1);
    EXPECT_EQ(kq_scn3d_free(s), 0);
    EXPECT_TRUE(released.empty()) << "nothing is released while a holder is left";
    EXPECT_EQ(kq_scn3d_getnbobj3d(s), 2);
    kq_scn3d_free(s);
    const std::map<std::string, int> once = {{"mat0", 1}, {"mat1", 1}, {"obj0", 1}, {"obj1", 1},
                                             {"oct0", 1}, {"oct1", 1}, {"scene", 1}};
    // Comparing whole maps catches a missing call, a doubled call and an unexpected owner alike.
    EXPECT_EQ(released, once);
    EXPECT_EQ(liveblocks(), before);

    EXPECT_EQ(kq_scn3d_free(nullptr), 0);
    EXPECT_EQ(kq_scn3d_addref(nullptr), nullptr);
    EXPECT_EQ(kq_scn3d_getref(nullptr), 0);
}

TEST(kq_scn3dnull, ANullSceneGivesTheNullValues)
{
    float f[6] = {9, 9, 9, 9, 9, 9};
    // The integers start at 9, so a camera call that returned early on null without writing its
    // angles would fail the loop over them.
    int i[3] = {9, 9, 9};
    kq_tscn3d *n = nullptr;
    EXPECT_EQ(kq_scn3d_getname(n), nullptr);
    EXPECT_EQ(kq_scn3d_getcount(n), 0u);
    EXPECT_EQ(kq_scn3d_getcameracount(n), 0);
    EXPECT_EQ(kq_scn3d_getquaternspeed(n), 0u);
    EXPECT_EQ(kq_scn3d_getmatrix1(n), nullptr);
    EXPECT_EQ(kq_scn3d_getmatrix2(n), nullptr);
    EXPECT_EQ(kq_scn3d_getindexedmaterial3d(n, 0), nullptr);
    EXPECT_EQ(kq_scn3d_getmaterial3dindex(n, nullptr), -1);
    EXPECT_EQ(kq_scn3d_getindexedobj3d(n, 0), nullptr);
    EXPECT_EQ(kq_scn3d_getobj3dindex(n, nullptr), -1);
    EXPECT_EQ(kq_scn3d_getindexedparentobj3d(n, 0), -1);
    EXPECT_EQ(kq_scn3d_getobj3dparent(n, 0), -1);
    // Index -1 stands for the list of roots, so a null scene must be caught before that list is
    // looked at.
    EXPECT_EQ(kq_scn3d_getobj3dnbchild(n, -1), 0);
    EXPECT_EQ(kq_scn3d_getobj3dchild(n, -1, 0), -1);
    EXPECT_EQ(kq_scn3d_isparentobj3d(n, 0, 1), 0);
    EXPECT_EQ(kq_scn3d_getgeom(n), nullptr);
    EXPECT_EQ(kq_scn3d_getstaticgeomhandle(n), nullptr);
    EXPECT_EQ(kq_scn3d_getdynamicgeomhandle(n), nullptr);
    EXPECT_EQ(kq_scn3d_isngonifyed(n), 0);
    EXPECT_EQ(kq_scn3d_iswelded(n), 0);
    kq_scn3d_getcameraanimangle(n, 0, &f[0], &f[1], &f[2], &i[0], &i[1], &i[2]);
    kq_scn3d_calculatebox(n, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
    for (float v : f)
        EXPECT_EQ(v, 0.0f);
    for (int v : i)
        EXPECT_EQ(v, 0);
    kq_scn3d_getenvlightcolor(n, &f[0], &f[1], &f[2]);
    kq_scn3d_getcamera(n, &f[3], &f[4], &f[5]);
    for (float v : f)
        EXPECT_EQ(v, 0.0f);
    // Changes of nothing must not crash.
    kq_scn3d_setname(n, "x");
    kq_scn3d_setcount(n, 1);
    kq_scn3d_addcount(n, 1);
    kq_scn3d_setcameracount(n, 1);
    kq_scn3d_updatenbmaxanim(n);
    kq_scn3d_setenvlightcolor(n, 1, 2, 3);
    kq_scn3d_setgeom(n, nullptr);
    kq_scn3d_clearlight(n);
    kq_scn3d_addambient(n, 1, 1, 1);
    kq_scn3d_mulambient(n, 1, 1, 1);
    kq_scn3d_addambientdstobj3d(nullptr, 1, 1, 1);
    kq_scn3d_mulambientdstobj3d(nullptr, 1, 1, 1);
    kq_scn3d_addparallelomnidstobj3d(nullptr, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 100);
    EXPECT_EQ(kq_scn3d_updateoctreecallback(0, nullptr), nullptr);
}

TEST_F(kq_scn3dtest, HierarchyAccessorsAndTheirRangeResults)
{
    // Builds the chain 0 - 1 - 2 and a lone root 3, so the root list is {0, 3}.
    addobj3d(scene, {});    // 0 root
    addobj3d(scene, {}, 0); // 1 child of 0
    addobj3d(scene, {}, 1); // 2 child of 1
    addobj3d(scene, {});    // 3 root
    // Index -1 reads the root list. A position past the end gives 0, while a negative position or
    // a bad object index gives -1. As 0 is also a real object, a caller has to bound the position
    // with kq_scn3d_getobj3dnbchild first.
    struct {
        int index, n, child;
    } const child[] = {
        {-1, 0, 0}, {-1, 1, 3}, {-1, 2, 0}, {-1, -1, -1}, {0, 0, 1}, {0, 1, 0},
        {1, 0, 2},  {2, 0, 0},  {-2, 0, -1}, {4, 0, -1}, {0, -1, -1},
    };
    for (const auto &c : child)
        EXPECT_EQ(kq_scn3d_getobj3dchild(scene, c.index, c.n), c.child) << c.index << " " << c.n;
    struct {
        int index, nb;
    } const nbchild[] = {{-1, 2}, {0, 1}, {2, 0}, {-2, 0}, {4, 0}};
    for (const auto &c : nbchild)
        EXPECT_EQ(kq_scn3d_getobj3dnbchild(scene, c.index), c.nb) << c.index;
    // The test asks whether a lies below b at any depth: 2 is under both 1 and 0. An object is not
    // its own ancestor, and indices outside the scene answer 0.
    struct {
        int a, b, is;
    } const parent[] = {{2, 0, 1}, {2, 1, 1}, {1, 0, 1}, {0, 2, 0}, {2, 3, 0}, {2, 2, 0}, {-1, 0, 0}, {2, 4, 0}};
    for (const auto &c : parent)
        EXPECT_EQ(kq_scn3d_isparentobj3d(scene, c.a, c.b), c.is) << c.a << " " << c.b;
    EXPECT_EQ(kq_scn3d_getobj3dparent(scene, 2), 1);
    EXPECT_EQ(kq_scn3d_getobj3dparent(scene, 3), -1);
    EXPECT_EQ(kq_scn3d_getobj3dparent(scene, 4), -1);
    // The argument is a position in the root list, not an object index, so position 1 names object
    // 3. Past the end this getter gives -1, unlike the child getter.
    EXPECT_EQ(kq_scn3d_getindexedparentobj3d(scene, 1), 3);
    EXPECT_EQ(kq_scn3d_getindexedparentobj3d(scene, 2), -1);
    EXPECT_EQ(kq_scn3d_getindexedobj3d(scene, 4), nullptr);
    EXPECT_EQ(kq_scn3d_getobj3dindex(scene, &scene->obj3d[3]), 3);
    // An object outside the scene's array has no index, even though it is a valid object.
    kq_tobj3d foreign{};
    EXPECT_EQ(kq_scn3d_getobj3dindex(scene, &foreign), -1);
    EXPECT_TRUE(kq_testscn3d_invariants(scene, false));

    // A damaged hierarchy (a cycle) must not hang the ancestor walk.
    scene->obj3d[0].parent = 2;
    // The parents now run 2, 1, 0, 2 and so on. Object 3 is not on that ring, so the walk cannot
    // end by finding it and needs another way to stop.
    EXPECT_EQ(kq_scn3d_isparentobj3d(scene, 2, 3), 0);
    EXPECT_FALSE(kq_testscn3d_invariants(scene, false)) << "a root with a parent: the checker sees it";
    // Puts the tree back in order before TearDown frees the scene.
    scene->obj3d[0].parent = -1;
}

TEST_F(kq_scn3dtest, ClockCountsSpeedsAndCameraKeys)
{
    // The scene keeps one clock, and each track's count is derived from it by that track's speed.
    // Only the camera has a speed here, so clock 10 reads as camera count 15 and quaternion count
    // 0.
    kq_scn3d_setcameraspeed(scene, 0x18000);
    kq_scn3d_setcount(scene, 10);
    EXPECT_EQ(kq_scn3d_getcameracount(scene), 15);
    EXPECT_EQ(kq_scn3d_getquaterncount(scene), 0);
    // Setting a track count moves the shared clock: 30 at speed 1.5 is clock 20. For a track with
    // speed 0 no clock can match, and the result is 0.
    kq_scn3d_setcameracount(scene, 30);
    EXPECT_EQ(kq_scn3d_getcount(scene), 20u);
    kq_scn3d_setmorphcount(scene, 30); // speed 0
    EXPECT_EQ(kq_scn3d_getcount(scene), 0u);
    // The clock is unsigned and wraps: 0xffffffff + 2 gives 1.
    kq_scn3d_setcount(scene, 0xffffffffu);
    kq_scn3d_addcount(scene, 2);
    EXPECT_EQ(kq_scn3d_getcount(scene), 1u);

    kq_array_createdebug(&scene->nbcamera, kq_testscn3d_cells(&scene->camera), sizeof(kq_tquatern), 2, "test", __LINE__);
    // The first three values are the position and the next three the angles, which are cut toward
    // zero: -1.7 becomes -1 and not -2.
    scene->camera[1] = {1.5f, 2.5f, 3.5f, -1.7f, 2.9f, 8191.99f, 0.0f};
    float x, y, z;
    int ax, ay, az;
    kq_scn3d_getcameraanimangle(scene, 1, &x, &y, &z, &ax, &ay, &az);
    EXPECT_EQ(x, 1.5f);
    EXPECT_EQ(z, 3.5f);
    EXPECT_EQ(ax, -1);
    EXPECT_EQ(ay, 2);
    EXPECT_EQ(az, 8191);
    // With two keys, index 2 is one past the end and must give zeros instead of reading beyond the
    // array.
    kq_scn3d_getcameraanimangle(scene, 2, &x, &y, &z, &ax, &ay, &az);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(ax, 0);

    addobj3d(scene, {});
    scene->obj3d[0].nbquatern = 5; // counts only: no cells are read
    scene->obj3d[0].nbmorph = 7;
    // The longest track wins: 5 rotation keys, 7 morphs and 2 camera keys give 7.
    kq_scn3d_updatenbmaxanim(scene);
    EXPECT_EQ(kq_scn3d_getnbmaxanim(scene), 7);
    scene->obj3d[0].nbquatern = 0;
    scene->obj3d[0].nbmorph = 0;
    kq_scn3d_updatenbmaxanim(scene);
    EXPECT_EQ(kq_scn3d_getnbmaxanim(scene), 2) << "raised to the camera keys";

    // Each channel is held within 0 to 255. NaN fails ordinary comparisons, so a clamp must be
    // written to turn it into 0.
    kq_scn3d_setenvlightcolor(scene, -5.0f, 300.0f, std::numeric_limits<float>::quiet_NaN());
    float r, g, b;
    kq_scn3d_getenvlightcolor(scene, &r, &g, &b);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(g, 255.0f);
    EXPECT_EQ(b, 0.0f);

    // A name is cut to 511 characters and still ends with a terminator, or building the string
    // from it would run on.
    std::string longname(600, 'n');
    kq_scn3d_setname(scene, longname.c_str());
    EXPECT_EQ(std::string(kq_scn3d_getname(scene)), longname.substr(0, 511));
}

TEST_F(kq_scn3dtest, BoxStartsAtTheOriginAndSkipsHiddenObjects)
{
    kq_tobj3d *o = addobj3d(scene, {{5, 1, 2}, {7, 3, 4}});
    // Set before the next append, after which o may no longer point at the object.
    o->posy = -10.0f;
    kq_tobj3d *h = addobj3d(scene, {{-100, 100, 100}});
    h->flags |= kq_obj3d_flaghidden;
    float b[6];
    kq_scn3d_calculatebox(scene, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
    // The order is minimum then maximum for x, y and z. With the offset of -10 the points lie at y
    // -9 and -7, so the maximum stays at the starting 0, as do the minima of x and z. The hidden
    // point would have pulled x down to -100.
    const float want[6] = {0, 7, -9, 0, 0, 4};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(b[i], want[i]) << i;
}

TEST_F(kq_scn3dtest, FaceShapesAndTheOctreeCallback)
{
    kq_tobj3d *o = addobj3d(scene, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    EXPECT_EQ(kq_scn3d_isngonifyed(scene), 0);
    EXPECT_EQ(kq_scn3d_iswelded(scene), 0);
    // A face with more than three corners is what makes the scene count as ngonified; the plain
    // triangle above did not.
    o->face[0].nbpoint = 4; // four corners over three points: shared
    EXPECT_EQ(kq_scn3d_isngonifyed(scene), 1);
    EXPECT_EQ(kq_scn3d_iswelded(scene), 1);
    EXPECT_EQ(kq_scn3d_updateoctreecallback(0, o), &o->face[0]);
    // A loaded octree may name any id: none past the faces gets an address.
    EXPECT_EQ(kq_scn3d_updateoctreecallback(1, o), nullptr);
    EXPECT_EQ(kq_scn3d_updateoctreecallback(-1, o), nullptr);
}

TEST_F(kq_scn3dtest, MaterialIndexOfForeignCellIsMinusOne)
{
    kq_material3d_arrayinsert(&scene->nbmaterial, &scene->material, kq_bitmap_create("t", 8, 8, 8));
    EXPECT_EQ(kq_scn3d_getmaterial3dindex(scene, kq_scn3d_getindexedmaterial3d(scene, 0)), 0);
    EXPECT_EQ(kq_scn3d_getindexedmaterial3d(scene, 1), nullptr);
    // A material that lives outside the scene's array must be answered with -1, not with an index
    // worked out from its address.
    kq_tmaterial3d foreign{};
    EXPECT_EQ(kq_scn3d_getmaterial3dindex(scene, &foreign), -1);
}

TEST_F(kq_scn3dtest, BakedColoursAddAndMultiplyClamped)
{
    kq_tobj3d *o = addobj3d(scene, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, -1, 100);
    // From 100, red passes 255 and is held there, and green goes to -200 and is held at 0. Blue
    // would pass the largest int if the sum were made in 32 bits before clamping.
    kq_scn3d_addambient(scene, 200, -300, 0x7fffffff);
    kq_scn3d_addambient(scene, 200, 0, 0);
    EXPECT_EQ(o->pointface[2].color[1], 255);
    EXPECT_EQ(o->pointface[2].color[2], 0);
    EXPECT_EQ(o->pointface[2].color[3], 255) << "a huge sum must not wrap";
    kq_scn3d_clearlight(scene);
    o->pointface[0].color[1] = 100;
    o->pointface[0].color[2] = 100;
    o->pointface[0].color[3] = 100;
    // 100 x 1.999 is 199.9 and is cut to 199, while -100 and 300 are clamped to 0 and 255.
    kq_scn3d_mulambient(scene, 1.999f, -1.0f, 3.0f);
    EXPECT_EQ(o->pointface[0].color[1], 199) << "integer part";
    EXPECT_EQ(o->pointface[0].color[2], 0);
    EXPECT_EQ(o->pointface[0].color[3], 255);
    EXPECT_EQ(o->pointface[0].color[0], 255) << "alpha is not touched";
    EXPECT_EQ(o->pointface[1].colordst[1], 0) << "clearlight clears the frame colour";
}

TEST_F(kq_scn3dtest, FrameColourWorkers)
{
    kq_tobj3d *o = addobj3d(scene, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, -1, 100);
    // Factors are fixed point with 256 as 1.0, so 512 doubles 100 to 200 and 768 is clamped from
    // 300. The product with 0x7fffffff does not fit in 32 bits and must still end at 255.
    struct {
        int mul, want;
    } const cases[] = {{512, 200}, {768, 255}, {-1, 0}, {0x7fffffff, 255}, {256, 100}};
    for (const auto &c : cases) {
        // With the flags cleared, each pass multiplies the baked 100 and not the last result. The
        // final case shows it: 256 gives 100 although the pass before left 255.
        o->flags = 0;
        kq_scn3d_mulambientdstobj3d(o, c.mul, 256, 256);
        EXPECT_EQ(o->pointface[1].colordst[1], c.want) << c.mul;
        EXPECT_NE(o->flags & kq_obj3d_flagdynamiclightset, 0u);
    }
    // The last case left the frame colour at 100, so the sums are 200 and -100, the latter held at
    // 0.
    kq_scn3d_addambientdstobj3d(o, 100, -200, 0);
    EXPECT_EQ(o->pointface[0].colordst[1], 200);
    EXPECT_EQ(o->pointface[0].colordst[2], 0);

    o->flags = kq_obj3d_flaghidden;
    kq_scn3d_addambientdstobj3d(o, 50, 50, 50);
    kq_scn3d_mulambientdstobj3d(o, 0, 0, 0);
    kq_scn3d_addparallelomnidstobj3d(o, 0, 0, 1, 255, 255, 255, 50, 50, 50, 0, 0, 0, 100);
    EXPECT_EQ(o->flags, kq_obj3d_flaghidden) << "hidden objects are left alone";
    EXPECT_EQ(o->pointface[0].colordst[1], 200);

    // Flat colour without the point-normal flags, inside the reach only.
    o->flags = 0;
    o->sphere = 1.0f;
    o->posdstx = 10.0f;
    // The light reaches an object when the distance is strictly less than reach plus sphere
    // radius. 10 < 9 + 1 fails and leaves even the flags alone, while 10 < 9.5 + 1 passes.
    kq_scn3d_addparallelomnidstobj3d(o, 0, 0, 1, 255, 255, 255, 50, 200, 0, 0, 0, 0, 9.0f);
    EXPECT_EQ(o->flags, 0u) << "distance 10 is not below 9 + 1";
    kq_scn3d_addparallelomnidstobj3d(o, 0, 0, 1, 255, 255, 255, 50, 200, 0, 0, 0, 0, 9.5f);
    EXPECT_NE(o->flags & kq_obj3d_flagdynamiclightset, 0u);
    EXPECT_EQ(o->pointface[0].colordst[1], 250);
    EXPECT_EQ(o->pointface[0].colordst[2], 200);

    // With a point-normal flag: direction . camera normal, when positive.
    o->flags = kq_obj3d_flagenvmap;
    const kq_tvector3 normals[3] = {{0, 0, 1}, {0, 0, -1}, {0, 0, 0.5f}};
    o->nbnormal = 3;
    // The object owns this buffer and the scene's free gives it back, so the normals are copied to
    // a heap block instead of pointing at the local array.
    o->normaldst = static_cast<kq_tvector3 *>(kq_mem_allocdebug(sizeof normals, "test", __LINE__));
    std::memcpy(o->normaldst, normals, sizeof normals);
    kq_array_createdebug(&o->nbnormal, kq_testscn3d_cells(&o->normalsrc), sizeof(kq_tvector3), 3, "test", __LINE__);
    for (int k = 0; k < 3; k++)
        o->pointface[k].colordst[3] = 10;
    // The light sits at the object, so it is within reach. The directional 101 is scaled by the
    // dot product and added to 10: 1 gives 111, -1 adds nothing, and 0.5 gives 50.5, cut to 50.
    // The flat 50s are not added, or the first corner would read 161.
    kq_scn3d_addparallelomnidstobj3d(o, 0, 0, 1, 0, 0, 101, 50, 50, 50, 10, 0, 0, 1.0f);
    EXPECT_EQ(o->pointface[0].colordst[3], 111);
    EXPECT_EQ(o->pointface[1].colordst[3], 10) << "facing away";
    EXPECT_EQ(o->pointface[2].colordst[3], 60) << "integer part of 50.5";
}

TEST(kq_scn3dcol2d, TriangleTestInTheXzPlane)
{
    // The corners are (0,0), (10,0) and (0,10) in x and z, so a point is inside when neither value
    // is negative and their sum is at most 10. Edges and corners count as hits: (5,5) gives 0, and
    // (5.1,5) gives -1.
    struct {
        float px, pz;
        int want;
    } const cases[] = {
        {2, 2, 0}, {8, 8, -1}, {0, 0, 0}, {10, 0, 0}, {5, 5, 0}, {5.1f, 5, -1}, {-0.1f, 5, -1},
        {3, -1, -1}, {3, 11, -1}, {0, 10, 0}, {11, 0, -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(kq_eng3d_testcol2dface(0, 0, 0, 10, 0, 0, 0, 0, 10, c.px, c.pz), c.want) << c.px << " " << c.pz;
        EXPECT_EQ(kq_eng3d_testcol2dface(0, 7, 0, 10, -3, 0, 0, 99, 10, c.px, c.pz), c.want) << "y is not used";
    }
    // A triangle flat in z: its edge is hit within its x range.
    EXPECT_EQ(kq_eng3d_testcol2dface(0, 0, 4, 10, 0, 4, 5, 0, 4, 7, 4), 0);
    EXPECT_EQ(kq_eng3d_testcol2dface(0, 0, 4, 10, 0, 4, 5, 0, 4, 12, 4), -1);
}

} // namespace
