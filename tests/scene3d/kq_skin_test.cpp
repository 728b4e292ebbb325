/*
 * Tests skins: scenes split by name prefix into up to three levels of detail, with welds that join
 * nearby points of two objects. Scenes are built by hand, handed to a skin, and then inspected,
 * reduced, freed, copied or posed. The fixtures own the skins through a list and free them before
 * the world, since freeing a level needs the world it was put into. Much of the checking concerns
 * ownership: animation keys may be shared between levels or between a skin and its clone, and must
 * be freed once. The posing tests compare points byte for byte, through welds, blending and
 * different numbers of worker slots.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstring>
#include <string>
#include <vector>

#include "kq_base.h"
#include "kq_eng3d.h"
#include "kq_lowmem.h"
#include "kq_math.h"
#include "kq_mem.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_skin.h"
#include "kq_str.h"
#include "kq_testfacelend.h"
#include "kq_testscn3d.h"
#include "kq_testview.h"
#include "kq_thread.h"
#include "kq_world3d.h"

namespace {

struct part {
    std::string name;
    kq_tvector3 pos;
    std::vector<kq_tvector3> points;
    bool normals = false;
};

// Builds a scene from a list of parts and hands it to the caller, who must free it or give it to a
// skin. Spheres and pointers are made in a second pass, when the scene already holds all its
// objects and points.
kq_tscn3d *makescene(const std::vector<part> &parts)
{
    kq_tscn3d *s = kq_scn3d_new();
    for (const part &p : parts) {
        kq_scn3d_insertobj3d(s, p.name.c_str(), p.pos.x, p.pos.y, p.pos.z);
        kq_tobj3d *o = &s->obj3d[s->nbobj3d - 1];
        for (const kq_tvector3 &v : p.points)
            kq_obj3d_insertpoint(o, v.x, v.y, v.z);
        // A face keeps the object through the scene check.
        if (o->nbpoint >= 3)
            kq_obj3d_insertface(o, 0, 1, 2);
        if (p.normals) {
            kq_array_createdebug(&o->nbnormal, kq_testscn3d_cells(&o->normalsrc), sizeof(kq_tvector3), o->nbpoint,
                                 "test", __LINE__);
            // Normals alternate between (0, 0, 0.8) and (0, 0.6, 0.8). A weld that joins an even
            // point to an odd one therefore starts from unequal normals, and a test can see that
            // it made them equal.
            for (int k = 0; k < o->nbnormal; k++)
                o->normalsrc[k] = {0.0f, 0.6f * float(k % 2), 0.8f};
        }
    }
    for (int i = 0; i < s->nbobj3d; i++) {
        kq_obj3d_makesphere(&s->obj3d[i]);
        kq_obj3d_makepointer(&s->obj3d[i], s);
    }
    return s;
}

// A flat grid of w x h quads, two triangles each, spaced 4 apart.
void grid(kq_tscn3d *s, const char *name, int w, int h, float z)
{
    kq_scn3d_insertobj3d(s, name, 0, 0, z);
    kq_tobj3d *o = &s->obj3d[s->nbobj3d - 1];
    for (int y = 0; y <= h; y++)
        for (int x = 0; x <= w; x++)
            kq_obj3d_insertpoint(o, 4.0f * float(x), 4.0f * float(y), 0.0f);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // a is the quad's first corner in rows of w + 1 points. For w = 20, x = 3, y = 2 it is
            // 2 * 21 + 3 = 45, so the two triangles are 45, 46, 66 and 46, 67, 66.
            const int a = y * (w + 1) + x;
            kq_obj3d_insertface(o, a, a + 1, a + w + 1);
            kq_obj3d_insertface(o, a + 1, a + w + 2, a + w + 1);
        }
    kq_obj3d_makesphere(o);
    kq_obj3d_makepointer(o, s);
}

// A null scene gives an empty list, so a missing level shows up as a failed comparison and not as
// a crash.
std::vector<std::string> names(kq_tscn3d *s)
{
    std::vector<std::string> r;
    for (int i = 0; s != nullptr && i < s->nbobj3d; i++)
        r.push_back(s->obj3d[i].name);
    return r;
}

int nbface(kq_tscn3d *s)
{
    int f = 0;
    for (int i = 0; s != nullptr && i < s->nbobj3d; i++)
        f += s->obj3d[i].nbface;
    return f;
}

// Finds the id the heap gives a fresh block by allocating one, looking it up by address and
// freeing it again. The distance between two results tells whether blocks were allocated in
// between; -1 means the block was not found.
int heapnextid()
{
    void *p = kq_lowmem_allocdebug(16, "test", __LINE__);
    int id = -1;
    for (int n = 0; n < kq_lowmem_getnbusedblock(); n++)
        if (kq_lowmem_getblock(n) == p)
            id = kq_lowmem_getblockid(n);
    kq_lowmem_deallocdebug(p, "test", __LINE__);
    return id;
}

// Points at the origin of object space.
const std::vector<kq_tvector3> square = {{0, 0, 0}, {8, 0, 0}, {0, 8, 0}, {8, 8, 0}};

// Fixture with an empty world, a base that points to it and a list of skins to free at the end. A
// skin pushed on the list belongs to the fixture; a test that destroys one itself must also pop
// it.
class kq_skintest : public kq_thread_pool {
protected:
    void SetUp() override
    {
        kq_thread_pool::SetUp();
        // Every block from the heap, so that a second free is seen.
        kq_mem_nofreelist();
        ptr_teng3dview.flags = kq_eng3d_flagoutput;
        // The welding distance is a half side per axis, so points up to root 3 times this value
        // apart are linked. Tests with other distances set it again before they build their skin.
        ptr_teng3dview.weldingsize = 1.0f;
        world = kq_world3d_new("w");
        base.world = world;
        // The camera stands 64 in front of the origin on the z axis, so that objects placed near
        // the origin have a positive camera depth.
        world->camerax = 0, world->cameray = 0, world->cameraz = -64;
        kq_math_matrixsetidentity(&world->matrix);
    }
    void TearDown() override
    {
        // The skins go first because freeing their levels still uses the world.
        for (kq_tskin *s : skins)
            destroy(s);
        kq_world3d_free(world);
        kq_mem_usefreelist();
        kq_thread_pool::TearDown();
    }
    // Frees the levels, checks that each level pointer was cleared, and then frees the record
    // itself, which kq_skin_freescn3d leaves alone. Calling it on a skin whose levels are already
    // gone is allowed, and one test does so.
    void destroy(kq_tskin *s)
    {
        kq_skin_freescn3d(world, s);
        for (int n = 0; n < kq_skin_nblod; n++)
            EXPECT_EQ(s->scn3d[n], nullptr);
        kq_mem_deallocdebug(s, "test", __LINE__);
    }
    // Makes a skin from a scene and takes over both. The skin is listed before the scene is set,
    // so that teardown finds it whatever happens afterwards.
    kq_tskin *skin(kq_tscn3d *scene)
    {
        kq_tskin *s = kq_skin_new();
        skins.push_back(s);
        kq_skin_setscn3d(world, s, scene);
        return s;
    }
    kq_tworld3d *world = nullptr;
    kq_tbase base = {};
    std::vector<kq_tskin *> skins;
    kq_testview view;
    kq_testfacelend faces;
};

// ---- record and accessors ----

TEST_F(kq_skintest, ANewSkinIsEmptyAndTheAccessorsRefuseBadIndexes)
{
    kq_tskin *s = kq_skin_new();
    skins.push_back(s);
    // The whole record is compared with a zeroed one, so a new field that kq_skin_new leaves unset
    // fails here too.
    const kq_tskin zero = {};
    EXPECT_EQ(std::memcmp(s, &zero, sizeof zero), 0);
    EXPECT_EQ(kq_skin_getnblod(s), 0);
    EXPECT_EQ(kq_skin_getnblod(nullptr), 0);
    // Valid levels are 0 to 2. These values lie just below, just above and far above that range;
    // the getters must answer null or 0, and the two calls that change welds must return without
    // touching the skin.
    for (int level : {-1, 3, 0x7fffffff}) {
        EXPECT_EQ(kq_skin_getscn3d(s, level), nullptr);
        EXPECT_EQ(kq_skin_getnbweld(s, level), 0);
        EXPECT_EQ(kq_skin_weldgetsrcobj3d(s, level, 0), 0);
        kq_skin_makeweld(s, level, 0, 0);
        kq_skin_deleteweld(s, level, 0);
    }
    EXPECT_EQ(kq_skin_weldgetnbvertexlink(s, 0, 0), 0);
    EXPECT_EQ(kq_skin_weldgetdstvertexlink(s, 0, 0, -1), 0);
    // The count returned is the one after the increment, hence 1 for a new skin. A null skin gives
    // 0.
    EXPECT_EQ(kq_skin_addref(s), 1);
    EXPECT_EQ(kq_skin_getref(s), 1);
    EXPECT_EQ(kq_skin_addref(nullptr), 0);
    int owner = 0;
    kq_skin_setparentclass(s, &owner, nullptr);
    EXPECT_EQ(kq_skin_getparentclass(s), &owner);
    EXPECT_EQ(kq_skin_getparentclass(nullptr), nullptr);
    EXPECT_EQ(kq_skin_copy(nullptr), nullptr);
    kq_skin_check(nullptr);
    kq_skin_check(s);
    // A null skin, a null base and a skin without levels each end the call early. The mode is a
    // valid one, so it is not the mode that stops the work.
    kq_skin_process(nullptr, &base, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 1.0f, 1);
    kq_skin_process(s, nullptr, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 1.0f, 1);
    kq_skin_process(s, &base, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 1.0f, 1);
}

TEST_F(kq_skintest, GetNbLodCountsLevel2OnlyOverALevel1)
{
    kq_tscn3d *a = kq_scn3d_new(), *b = kq_scn3d_new(), *c = kq_scn3d_new();
    // Levels count only without a gap from level 0 up: scenes at 0 and 2 give 1, and a scene at 2
    // alone gives 0.
    const struct {
        kq_tscn3d *l0, *l1, *l2;
        int want;
    } rows[] = {{a, b, c, 3}, {a, b, nullptr, 2}, {a, nullptr, c, 1}, {a, nullptr, nullptr, 1},
                {nullptr, nullptr, c, 0}, {nullptr, nullptr, nullptr, 0}};
    // This skin lives on the stack and merely borrows the scenes, which is why the test frees them
    // itself.
    kq_tskin s = {};
    for (const auto &r : rows) {
        s.scn3d[0] = r.l0, s.scn3d[1] = r.l1, s.scn3d[2] = r.l2;
        EXPECT_EQ(kq_skin_getnblod(&s), r.want) << (r.l0 != nullptr) << (r.l1 != nullptr) << (r.l2 != nullptr);
    }
    for (kq_tscn3d *x : {a, b, c})
        kq_scn3d_free(x);
}

TEST_F(kq_skintest, PrefixesAreSixCharactersInAnyCase)
{
    // The underscore is part of the prefix: "lvod0" is one character short and "lvod0-body"
    // differs in the sixth. A null name is no match.
    const struct {
        const char *name, *prefix;
        int want;
    } rows[] = {{"lvod0_body", "lvod0_", 1}, {"LVOD0_body", "lvod0_", 1}, {"Weld1_", "weld1_", 1},
                {"lvod0", "lvod0_", 0},      {"lvod0-body", "lvod0_", 0}, {"", "mrph2_", 0},
                {nullptr, "lvod0_", 0},      {"lvod1_x", "lvod0_", 0}};
    for (const auto &r : rows)
        EXPECT_EQ(kq_skin_isprefix(r.name, r.prefix), r.want) << (r.name != nullptr ? r.name : "null");
}

// ---- levels ----

TEST_F(kq_skintest, TheLevelTable)
{
    const float d = 1.0f;
    // Next to the body's corner at the origin, neck points 0 and 1 lie within the welding distance
    // and (50, 50, 50) lies far outside it. That gives two links from one source point.
    const std::vector<kq_tvector3> neck = {{0, 0, 0}, {d, d, d}, {50, 50, 50}};
    // Prefixes are cut from the names and decide the level. In the second row level 2 has no level
    // 1 below it, so its objects are dropped. In the third row nothing is marked for level 0, so
    // the whole scene becomes level 0 and even "lvod1_arm" keeps its full name. In the last row
    // level 1 has no weld object and so no weld, while its neighbours have one each.
    const struct {
        std::vector<const char *> objects;
        int nblod;
        std::vector<std::vector<std::string>> names; // per level
        std::vector<int> welds;                      // per level
    } rows[] = {
        {{"lvod0_body", "weld0_neck", "LVOD1_body", "weld1_neck"}, 2, {{"body", "neck"}, {"body", "neck"}}, {1, 1}},
        {{"lvod0_body", "lvod2_body", "lvod2_neck"}, 1, {{"body"}}, {0}},
        {{"body", "neck", "lvod1_arm"}, 1, {{"body", "neck", "lvod1_arm"}}, {0}},
        {{"lvod0_body", "weld0_neck", "lvod1_body", "lvod2_body", "weld2_neck"},
         3,
         {{"body", "neck"}, {"body"}, {"body", "neck"}},
         {1, 0, 1}},
    };
    for (const auto &r : rows) {
        std::vector<part> parts;
        for (const char *n : r.objects)
            parts.push_back({n, {0, 0, 0}, std::string(n).find("neck") != std::string::npos ? neck : square});
        kq_tskin *s = skin(makescene(parts));
        // Two names are joined for the failure text, so a row needs at least two objects.
        const std::string what = r.objects[0] + std::string(" ") + r.objects[1];
        EXPECT_EQ(kq_skin_getnblod(s), r.nblod) << what;
        for (int n = 0; n < r.nblod; n++) {
            EXPECT_EQ(names(kq_skin_getscn3d(s, n)), r.names[size_t(n)]) << what << " level " << n;
            EXPECT_EQ(kq_skin_getnbweld(s, n), r.welds[size_t(n)]) << what << " level " << n;
            if (r.welds[size_t(n)] > 0) {
                // A weld's source is the ordinary object and its destination is the weld object.
                // Both are indexes within their own level: body 0 and neck 1.
                EXPECT_EQ(kq_skin_weldgetsrcobj3d(s, n, 0), 0) << what;
                EXPECT_EQ(kq_skin_weldgetdstobj3d(s, n, 0), 1) << what;
                // (0,0,0) of the body meets neck points 0 and 1 (distance d root 3).
                ASSERT_EQ(kq_skin_weldgetnbvertexlink(s, n, 0), 2) << what;
                EXPECT_EQ(kq_skin_weldgetsrcvertexlink(s, n, 0, 1), 0) << what;
                EXPECT_EQ(kq_skin_weldgetdstvertexlink(s, n, 0, 1), 1) << what;
            }
            // The keys are gone; clips bring them.
            for (int i = 0; i < kq_skin_getscn3d(s, n)->nbobj3d; i++)
                EXPECT_EQ(kq_skin_getscn3d(s, n)->obj3d[i].nbquatern, 0);
        }
        // Levels past the count must be null, which also shows that the dropped level 2 of the
        // second row was not left behind.
        for (int n = r.nblod; n < kq_skin_nblod; n++)
            EXPECT_EQ(kq_skin_getscn3d(s, n), nullptr) << what;
    }
}

TEST_F(kq_skintest, SetScn3dTakesNothingWithoutAllThreeOrOverALevel0)
{
    kq_tskin *s = skin(makescene({{"body", {0, 0, 0}, square}}));
    kq_tscn3d *level0 = kq_skin_getscn3d(s, 0);
    // The skin already has a level 0, so it refuses this scene, as do the calls with a null
    // argument. A refused scene still belongs to the caller: it is used again in each call and
    // freed once at the end.
    kq_tscn3d *other = makescene({{"lvod0_x", {0, 0, 0}, square}});
    kq_skin_setscn3d(world, s, other);
    EXPECT_EQ(kq_skin_getscn3d(s, 0), level0);
    kq_skin_setscn3d(nullptr, s, other);
    kq_skin_setscn3d(world, nullptr, other);
    kq_skin_setscn3d(world, s, nullptr);
    kq_scn3d_free(other);
}

TEST_F(kq_skintest, PointsDRootThreeApartAreLinkedFartherNot)
{
    for (float d : {1.0f, 0.25f, 3.0f}) {
        ptr_teng3dview.weldingsize = d;
        // The weld object sits at (d, d, d): a corner of the cube of half side d.
        kq_tskin *s = skin(makescene({{"lvod0_body", {0, 0, 0}, {{0, 0, 0}}},
                                      {"lvod0_far", {0, 0, 0}, {{0, 0, -0.01f * d}}},
                                      {"weld0_neck", {d, d, d}, {{0, 0, 0}}}}));
        // The body's point is d times root 3, about 1.732 d, from the neck and is linked. The far
        // point has z = -0.01 d, which makes the distance root 3.0201, about 1.738 d, just too
        // far, so there is one weld and not two.
        ASSERT_EQ(kq_skin_getnbweld(s, 0), 1) << d;
        EXPECT_EQ(kq_skin_weldgetsrcobj3d(s, 0, 0), 0) << d;
        EXPECT_EQ(kq_skin_weldgetnbvertexlink(s, 0, 0), 1) << d;
        kq_skin_makeweld(s, 0, 2, 0);
        EXPECT_EQ(kq_skin_getnbweld(s, 0), 1) << "a second makeweld adds nothing";
        // The 2 is the neck's object index, not a weld index, since the only weld has index 0.
        // When the last weld goes the array goes with it and the pointer becomes null.
        kq_skin_deleteweld(s, 0, 2);
        EXPECT_EQ(kq_skin_getnbweld(s, 0), 0);
        EXPECT_EQ(s->weld[0], nullptr);
    }
}

TEST_F(kq_skintest, EachNewWeldGoesFirst)
{
    kq_tskin *s = skin(makescene({{"lvod0_a", {0, 0, 0}, {{0, 0, 0}, {9, 9, 9}}},
                                  {"lvod0_b", {0, 0, 0}, {{0.5f, 0, 0}, {0, 0.5f, 0}}},
                                  {"weld0_n", {0, 0, 0}, {{0, 0, 0}}}}));
    // Welds are made in object order and each is put in front of the earlier ones: the weld of
    // object 1 ends at index 0 and that of object 0 at index 1. Code that walks the welds
    // therefore meets the last object first.
    ASSERT_EQ(kq_skin_getnbweld(s, 0), 2);
    EXPECT_EQ(kq_skin_weldgetsrcobj3d(s, 0, 0), 1);
    EXPECT_EQ(kq_skin_weldgetsrcobj3d(s, 0, 1), 0);
    // Both points of lvod0_b lie 0.5 from the single neck point, so one destination point may
    // appear in several links.
    ASSERT_EQ(kq_skin_weldgetnbvertexlink(s, 0, 0), 2);
    EXPECT_EQ(kq_skin_weldgetsrcvertexlink(s, 0, 0, 0), 0);
    EXPECT_EQ(kq_skin_weldgetsrcvertexlink(s, 0, 0, 1), 1);
    EXPECT_EQ(kq_skin_weldgetdstvertexlink(s, 0, 0, 1), 0);
}

TEST_F(kq_skintest, CheckClampsEveryIndex)
{
    kq_tskin *s = skin(makescene({{"lvod0_body", {0, 0, 0}, square}, {"weld0_neck", {0, 0, 0}, square}}));
    ASSERT_EQ(kq_skin_getnbweld(s, 0), 1);
    kq_tskinweld &w = s->weld[0][0];
    // The first four columns are written into the weld and its first link, the last four are
    // expected after the check. Objects are clamped before points, as the limit for a point comes
    // from the object chosen: with two objects, -5 becomes object 0, and point 9 becomes 3 because
    // that object has four points.
    const struct {
        int src, dst, srcpoint, dstpoint;
        int wsrc, wdst, wsrcpoint, wdstpoint;
    } rows[] = {
        {2, 1, 0, 0, 1, 1, 0, 0},          // the source equal to the count: the last object
        {-5, 0x7fffffff, 9, -1, 0, 1, 3, 0}, // points clamped into the objects they end in
        {0, 1, 4, 1, 0, 1, 3, 1},
    };
    for (const auto &r : rows) {
        w.srcobj3d = r.src, w.dstobj3d = r.dst;
        // The cell pointer leads into the weld's own link array, so the values written through it
        // are the ones kq_skin_check sees and corrects.
        auto *l = static_cast<kq_tskinvertexlink *>(kq_xarray_getcell(w.vertexlink, 0, 0));
        l->srcpoint = r.srcpoint, l->dstpoint = r.dstpoint;
        kq_skin_check(s);
        EXPECT_EQ(w.srcobj3d, r.wsrc) << r.src;
        EXPECT_EQ(w.dstobj3d, r.wdst) << r.dst;
        EXPECT_EQ(l->srcpoint, r.wsrcpoint) << r.srcpoint;
        EXPECT_EQ(l->dstpoint, r.wdstpoint) << r.dstpoint;
    }
}

// Reduction reports its progress on the console and works in scratch
// streams: both set up and captured.
class kq_skinlodtest : public kq_chunkfilecapturetest {
protected:
    void SetUp() override
    {
        kq_chunkfilecapturetest::SetUp();
        kq_mem_nofreelist();
        ptr_teng3dview.weldingsize = 1.0f;
        world = kq_world3d_new("w");
    }
    void TearDown() override
    {
        // Levels first, then the record, then the world, for the same reason as in the other
        // fixture.
        for (kq_tskin *s : skins) {
            kq_skin_freescn3d(world, s);
            kq_mem_deallocdebug(s, "test", __LINE__);
        }
        kq_world3d_free(world);
        kq_mem_usefreelist();
        kq_chunkfilecapturetest::TearDown();
    }
    kq_tworld3d *world = nullptr;
    std::vector<kq_tskin *> skins;
    kq_testview view;
};

TEST_F(kq_skinlodtest, GenerateLodHalvesAndQuartersTheFacesAndKeepsTheNames)
{
    // The grids have 2 * 20 * 20 = 800 and 2 * 10 * 10 = 200 faces. The limits of 500 and 250 hold
    // for the sum over both objects, not for each of them.
    kq_tscn3d *scene = kq_scn3d_new();
    grid(scene, "body", 20, 20, 0);  // 800 faces
    grid(scene, "head", 10, 10, 100); // 200 faces
    ASSERT_EQ(nbface(scene), 1000);
    kq_tskin *s = kq_skin_new();
    skins.push_back(s);
    kq_skin_generatelod(s, world, scene);
    ASSERT_EQ(kq_skin_getnblod(s), 3);
    EXPECT_EQ(nbface(kq_skin_getscn3d(s, 0)), 1000);
    // Only an upper limit and more than zero are asked for, because the reduction may end below
    // its target but must not empty a level.
    EXPECT_LE(nbface(kq_skin_getscn3d(s, 1)), 500);
    EXPECT_GT(nbface(kq_skin_getscn3d(s, 1)), 0);
    EXPECT_LE(nbface(kq_skin_getscn3d(s, 2)), 250);
    EXPECT_GT(nbface(kq_skin_getscn3d(s, 2)), 0);
    for (int n = 0; n < 3; n++)
        EXPECT_EQ(names(kq_skin_getscn3d(s, n)), (std::vector<std::string>{"body", "head"})) << n;
    // Without a skin or a world the scene is freed (the heap check sees it).
    kq_tscn3d *other = kq_scn3d_new();
    // The failing calls take the scene over as well, so the test must not free it afterwards. The
    // variable is simply given a new scene for the next call.
    grid(other, "x", 1, 1, 0);
    kq_skin_generatelod(nullptr, world, other);
    other = kq_scn3d_new();
    kq_skin_generatelod(s, nullptr, other);
    kq_skin_generatelod(s, world, nullptr);
}

TEST_F(kq_skinlodtest, GenerateLodOfAScnWithLevelsSplitsIt)
{
    // A scene that already carries level prefixes is split by name and not reduced: two levels
    // come out, and no third one is generated.
    kq_tscn3d *scene = makescene({{"lvod0_body", {0, 0, 0}, square}, {"lvod1_body", {0, 0, 0}, square}});
    kq_tskin *s = kq_skin_new();
    skins.push_back(s);
    kq_skin_generatelod(s, world, scene);
    EXPECT_EQ(kq_skin_getnblod(s), 2);
    EXPECT_EQ(names(kq_skin_getscn3d(s, 1)), std::vector<std::string>{"body"});
}

TEST_F(kq_skintest, FreeLodMovesTheHigherLevelsDownWithTheirWelds)
{
    kq_tskin *s = skin(makescene({{"lvod0_body", {0, 0, 0}, square},
                                  {"weld0_neck", {0, 0, 0}, {{0, 0, 0}}},
                                  {"lvod1_body", {0, 0, 0}, square},
                                  {"lvod2_body", {0, 0, 0}, square},
                                  {"lvod2_arm", {0, 0, 0}, square},
                                  {"weld2_neck", {0, 0, 0}, {{8, 8, 0}, {0, 0, 0}}}}));
    ASSERT_EQ(kq_skin_getnblod(s), 3);
    // The pointer is kept to show that level 2 is moved to level 1 and not copied.
    kq_tscn3d *level2 = kq_skin_getscn3d(s, 2);
    // The weld object has a point on a corner of both the body and the arm, so level 2 has two
    // welds. Level 1 has none of its own, and any found there after the call must have come down
    // from level 2.
    ASSERT_EQ(kq_skin_getnbweld(s, 2), 2);
    kq_skin_freelod(world, s, 1);
    EXPECT_EQ(kq_skin_getnblod(s), 2);
    EXPECT_EQ(kq_skin_getscn3d(s, 1), level2);
    EXPECT_EQ(kq_skin_getscn3d(s, 2), nullptr);
    ASSERT_EQ(kq_skin_getnbweld(s, 1), 2);
    // Object indexes inside the welds stay as they were, because the scene moves as a whole: body
    // 0, arm 1, neck 2.
    EXPECT_EQ(kq_skin_weldgetdstobj3d(s, 1, 0), 2);
    EXPECT_EQ(kq_skin_getnbweld(s, 2), 0);
    EXPECT_EQ(s->weld[2], nullptr);
    // Nothing for a missing level, a null world or a level out of range.
    kq_skin_freelod(world, s, 2);
    kq_skin_freelod(nullptr, s, 0);
    kq_skin_freelod(world, s, 3);
    EXPECT_EQ(kq_skin_getnblod(s), 2);
}

// Levels 1 and 2 borrow level 0's keys as install lends them.
void share(kq_tskin *s)
{
    kq_tscn3d *s0 = s->scn3d[0];
    for (int n = 1; n < kq_skin_nblod; n++)
        for (int i = 0; s->scn3d[n] != nullptr && i < s->scn3d[n]->nbobj3d; i++)
            for (int j = 0; j < s0->nbobj3d; j++)
                if (kq_str_cmpcase(s0->obj3d[j].name, s->scn3d[n]->obj3d[i].name) == 0) {
                    // The count and the pointer are copied together. From here on several objects
                    // point to one key array, and it may be freed through just one of them.
                    s->scn3d[n]->obj3d[i].nbquatern = s0->obj3d[j].nbquatern;
                    s->scn3d[n]->obj3d[i].quatern = s0->obj3d[j].quatern;
                }
}

// Gives each object n keys at times 0 to n - 1, with the time as the x position. With n = 0 it
// adds none and just works out the scene's highest key count again.
void keys(kq_tscn3d *s, int n)
{
    for (int i = 0; i < s->nbobj3d; i++)
        for (int k = 0; k < n; k++) {
            const kq_tquatern q = {float(k), 0, 0, 0, 0, 0, 1};
            kq_obj3d_insertquaternanim(&s->obj3d[i], k, &q);
        }
    kq_scn3d_updatenbmaxanim(s);
}

// Freeing an installed skin would free level 0's keys again through the
// levels that borrow them; ASan and the heap count see a second free.
TEST_F(kq_skintest, FreeingAnInstalledSkinFreesEachKeyArrayOnce)
{
    const std::vector<part> parts = {{"lvod0_body", {0, 0, 0}, square},
                                     {"lvod0_arm", {0, 0, 0}, square},
                                     {"lvod1_body", {0, 0, 0}, square},
                                     {"lvod1_arm", {0, 0, 0}, square},
                                     {"lvod2_body", {0, 0, 0}, square}};
    // Each step builds a fresh skin in the same shared state and then takes it apart in another
    // way: all levels at once, level 0 alone, level 1 alone, or just the borrowed keys.
    for (int step = 0; step < 4; step++) {
        kq_tskin *s = skin(makescene(parts));
        keys(s->scn3d[0], 3);
        // Level 1's arm has keys of its own (a file saved while installed).
        kq_tscn3d *s1 = s->scn3d[1];
        share(s);
        // The arm lets go of the borrowed array before it gets a key of its own. Otherwise the
        // insertion below would work on level 0's array.
        s1->obj3d[1].quatern = nullptr, s1->obj3d[1].nbquatern = 0;
        keys(s1, 0);
        const kq_tquatern q = {7, 7, 7, 0, 0, 0, 1};
        kq_obj3d_insertquaternanim(&s1->obj3d[1], 0, &q);
        // Ownership is checked by address: whichever level must still have the body's keys has to
        // hold this same array, not an equal one.
        kq_tquatern *bodykeys = s->scn3d[0]->obj3d[0].quatern;
        if (step == 0) {
            kq_skin_freescn3d(world, s);
        } else if (step == 1) {
            // Level 0 hands its keys on: level 1 plays them alone afterwards.
            kq_skin_freelod(world, s, 0);
            ASSERT_EQ(kq_skin_getnblod(s), 2);
            // The old level 1 is now level 0. Its body keeps the array it borrowed and now owns
            // it, while its arm goes from one key to the three of the old level 0.
            EXPECT_EQ(s->scn3d[0], s1);
            EXPECT_EQ(s1->obj3d[0].quatern, bodykeys);
            EXPECT_EQ(s1->obj3d[0].nbquatern, 3);
            EXPECT_EQ(s1->obj3d[1].nbquatern, 3) << "its own keys freed, level 0's taken";
            EXPECT_EQ(s->scn3d[1]->obj3d[0].quatern, nullptr) << "the former level 2 lets go";
            EXPECT_EQ(s1->nbmaxanim, 3u);
        } else if (step == 2) {
            kq_skin_freelod(world, s, 1);
            // The borrower that moved down from level 2 loses its pointer, and level 0 still holds
            // the array.
            EXPECT_EQ(s->scn3d[1]->obj3d[0].quatern, nullptr);
            EXPECT_EQ(s->scn3d[0]->obj3d[0].quatern, bodykeys);
        } else {
            kq_skin_dropsharedkeys(s);
            EXPECT_EQ(s1->obj3d[0].quatern, nullptr);
            EXPECT_EQ(s1->obj3d[1].nbquatern, 1) << "keys of its own stay";
            EXPECT_EQ(s->scn3d[0]->obj3d[0].quatern, bodykeys);
        }
        // Destroyed here so that the heap check covers each step, and popped so that teardown does
        // not free it again. In step 0 the levels are already gone, and freeing them a second time
        // must do nothing.
        destroy(s);
        skins.pop_back();
    }
}

// A clone plays another skin's keys: freeing its levels drops them and
// takes it off the source's list.
TEST_F(kq_skintest, FreeingACloneLeavesTheSourcesKeys)
{
    kq_tskin *src = skin(makescene({{"body", {0, 0, 0}, square}}));
    kq_tskin *clone = skin(makescene({{"body", {0, 0, 0}, square}}));
    keys(src->scn3d[0], 2);
    // The clone is set up by hand in both directions: it borrows the source's key array and names
    // its source, and the source lists the clone. The tests below expect these two sides to stay
    // in step.
    clone->scn3d[0]->obj3d[0].quatern = src->scn3d[0]->obj3d[0].quatern;
    clone->scn3d[0]->obj3d[0].nbquatern = 2;
    clone->flags |= kq_skin_flagclonedanim;
    clone->clonesource = src;
    src->clonetarget = kq_xarray_newarraydebug(sizeof(void *), "test", __LINE__);
    kq_xarray_insertcellenddebug(src->clonetarget, "test", __LINE__);
    kq_xarray_setcellvoid(src->clonetarget, 0, 0, clone);
    // Its copy plays the same keys and joins the list.
    kq_tskin *copy = kq_skin_copy(clone);
    ASSERT_NE(copy, nullptr);
    skins.push_back(copy);
    // kq_skin_copy has made the level, but the test puts it into the world itself, so that the
    // later free finds it there.
    kq_world3d_insertscn3d(world, copy->scn3d[0]);
    EXPECT_EQ(copy->flags & kq_skin_flagclonedanim, kq_skin_flagclonedanim);
    EXPECT_EQ(copy->scn3d[0]->obj3d[0].quatern, src->scn3d[0]->obj3d[0].quatern);
    EXPECT_EQ(copy->clonesource, src);
    ASSERT_EQ(kq_xarray_getnbcell(src->clonetarget), 2);
    // Freeing the copy takes just its own entry off the list, so the count goes from two to one
    // and the clone stays.
    kq_skin_freescn3d(world, copy);
    EXPECT_EQ(kq_xarray_getnbcell(src->clonetarget), 1);
    // One level of a clone goes: the clone stays one, the source keeps its keys.
    kq_tscn3d *second = makescene({{"body", {0, 0, 0}, square}});
    // A second level that plays the same keys lets level 0 be freed while the clone still has a
    // level left. Its link to the source must survive that.
    clone->scn3d[1] = kq_world3d_insertscn3d(world, second);
    second->obj3d[0].quatern = src->scn3d[0]->obj3d[0].quatern;
    second->obj3d[0].nbquatern = 2;
    kq_skin_freelod(world, clone, 0);
    EXPECT_EQ(clone->scn3d[0], second);
    EXPECT_EQ(clone->clonesource, src);
    EXPECT_EQ(second->obj3d[0].quatern, src->scn3d[0]->obj3d[0].quatern);
    // With its last level the clone stops being one: flag and source are cleared. It was also the
    // last entry in the source's list, so the list itself is freed and its pointer becomes null.
    kq_skin_freescn3d(world, clone);
    EXPECT_EQ(clone->flags & kq_skin_flagclonedanim, 0u);
    EXPECT_EQ(clone->clonesource, nullptr);
    EXPECT_EQ(src->clonetarget, nullptr);
    EXPECT_EQ(src->scn3d[0]->obj3d[0].nbquatern, 2);
}

TEST_F(kq_skintest, CopyIsDeepAndKeepsTheFlags)
{
    kq_tskin *s = skin(makescene({{"lvod0_body", {0, 0, 0}, square}, {"weld0_neck", {0, 0, 0}, {{0, 0, 0}}}}));
    // Two animation entries are allocated directly, as the scene brings none. The second is filled
    // in, which shows that the copy goes past the first entry.
    kq_array_createdebug(&s->nbanim, kq_testscn3d_cells(&s->anim), sizeof(kq_tskinanim), 2, "test", __LINE__);
    kq_str_copy(s->anim[1].name, "walk");
    s->anim[1].size = 5;
    s->flags = 0x6;
    // The count and the parent below belong to the holders of the original, so the copy must start
    // with 0 and null although it takes the flags over.
    s->ref = 3;
    int owner = 0;
    kq_skin_setparentclass(s, &owner, nullptr);
    kq_tskin *c = kq_skin_copy(s);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->flags, 0x6u);
    EXPECT_EQ(c->ref, 0);
    EXPECT_EQ(c->parentvalue, nullptr);
    ASSERT_NE(c->scn3d[0], nullptr);
    EXPECT_NE(c->scn3d[0], s->scn3d[0]);
    EXPECT_EQ(names(c->scn3d[0]), names(s->scn3d[0]));
    ASSERT_EQ(c->nbweld[0], 1);
    // Different addresses at each depth, the weld array as well as the link array inside a weld,
    // show that either skin can be freed without harm to the other.
    EXPECT_NE(c->weld[0], s->weld[0]);
    EXPECT_NE(c->weld[0][0].vertexlink, s->weld[0][0].vertexlink);
    EXPECT_EQ(kq_skin_weldgetnbvertexlink(c, 0, 0), kq_skin_weldgetnbvertexlink(s, 0, 0));
    ASSERT_EQ(c->nbanim, 2);
    EXPECT_NE(c->anim, s->anim);
    EXPECT_STREQ(c->anim[1].name, "walk");
    EXPECT_EQ(c->anim[1].size, 5);
    c->flags = 0;
    // From here teardown frees the copy too, which is why its level is put into the world.
    skins.push_back(c);
    kq_world3d_insertscn3d(world, c->scn3d[0]);
}

// ---- posing ----

class kq_skinposetest : public kq_skintest {
protected:
    // n body parts in a row, each welded to a neck between it and the next.
    kq_tskin *actor(int n, bool normals)
    {
        std::vector<part> parts;
        for (int i = 0; i < n; i++) {
            const float x = 16.0f * float(i);
            parts.push_back({"lvod0_part" + std::to_string(i), {x, 0, 0}, square, normals});
            parts.push_back({"weld0_neck" + std::to_string(i), {x + 8.5f, 0, 0}, {{0, 0, 0}, {0, 8, 0}}, normals});
        }
        kq_tskin *s = skin(makescene(parts));
        // Two keys apart, so that the clock and the blend move the parts.
        kq_tscn3d *l0 = s->scn3d[0];
        for (int i = 0; i < l0->nbobj3d; i++) {
            const kq_tobj3d &o = l0->obj3d[i];
            const kq_tquatern k0 = {o.posx, o.posy, o.posz, 0, 0, 0, 1};
            // Key 1 lifts an object by 0, 4 or 8 depending on its index, moves it 2 in z and turns
            // it 45 degrees about x (the sine of 22.5 degrees is 0.3826834). Neighbours thus drift
            // apart and the welds have a gap to close.
            const kq_tquatern k1 = {o.posx, o.posy + 4.0f * float(i % 3), o.posz + 2.0f, 0.3826834f, 0, 0, 0.9238795f};
            kq_obj3d_insertquaternanim(&l0->obj3d[i], 0, &k0);
            kq_obj3d_insertquaternanim(&l0->obj3d[i], 1, &k1);
        }
        kq_scn3d_updatenbmaxanim(l0);
        l0->quaternspeed = 1 << 15; // clock 2 = key 1
        return s;
    }
    // Collects the posed points as raw bytes, so that two poses compare equal only if they agree
    // to the last bit.
    static std::vector<uint8_t> snapshot(kq_tscn3d *s, bool projected)
    {
        std::vector<uint8_t> out;
        for (int i = 0; i < s->nbobj3d; i++) {
            const kq_tobj3d &o = s->obj3d[i];
            auto add = [&out](const void *p, size_t n) {
                const auto *b = static_cast<const uint8_t *>(p);
                out.insert(out.end(), b, b + n);
            };
            add(o.pointdst3d, sizeof(kq_tvector3) * size_t(o.nbpoint));
            if (projected)
                add(o.pointdst2d, sizeof(kq_tvector3) * size_t(o.nbpoint));
            // Object space posing leaves the camera normals as they were.
            if (projected && o.normaldst != nullptr)
                add(o.normaldst, sizeof(kq_tvector3) * size_t(o.nbnormal));
        }
        return out;
    }
    static void expectlinked(kq_tskin *s, bool projected)
    {
        kq_tscn3d *l0 = s->scn3d[0];
        // Without this a skin that lost its welds would pass, because the loops below would
        // compare nothing.
        ASSERT_GT(s->nbweld[0], 0);
        for (int w = 0; w < s->nbweld[0]; w++) {
            const kq_tskinweld &weld = s->weld[0][w];
            const kq_tobj3d &a = l0->obj3d[weld.srcobj3d];
            const kq_tobj3d &b = l0->obj3d[weld.dstobj3d];
            for (int i = 0; i < kq_skin_weldgetnbvertexlink(s, 0, w); i++) {
                const int k = kq_skin_weldgetsrcvertexlink(s, 0, w, i);
                const int l = kq_skin_weldgetdstvertexlink(s, 0, w, i);
                // Exact equality is right here and no tolerance is needed, as the last weld pass
                // copies one point over the other.
                EXPECT_EQ(std::memcmp(&a.pointdst3d[k], &b.pointdst3d[l], sizeof(kq_tvector3)), 0) << w << " " << i;
                if (projected) {
                    EXPECT_EQ(std::memcmp(&a.pointdst2d[k], &b.pointdst2d[l], sizeof(kq_tvector3)), 0) << w;
                }
                if (a.nbnormal > 0 && b.nbnormal > 0) {
                    EXPECT_EQ(std::memcmp(&a.normaldst[k], &b.normaldst[l], sizeof(kq_tvector3)), 0) << w;
                }
            }
        }
    }
};

TEST_F(kq_skinposetest, Mode1WithWeldsLeavesLinkedPointsEqual)
{
    kq_tskin *s = actor(3, true);
    ASSERT_EQ(kq_skin_getnbweld(s, 0), 3);
    // The three angles are all non-zero, so the parts are turned as well as moved before the welds
    // join them.
    kq_skin_process(s, &base, 0, 1, 2, 3, 100, 200, 300, nullptr, 1, 0, 1.0f, kq_skinprocessmode_transform2d);
    expectlinked(s, true);
    // A weld moved its points: the neck's camera point is the part's, not its own pose.
    kq_tobj3d &neck = s->scn3d[0]->obj3d[1];
    EXPECT_TRUE(neck.pointdst2d[0].z > 0.0f);
    // This pose leaves the projected points alone, so they are not compared. The half blend shows
    // that the welds run after blending, which would otherwise pull linked points apart again.
    kq_skin_process(s, &base, 0, 1, 2, 3, 100, 200, 300, nullptr, 1, 0, 0.5f, kq_skinprocessmode_transform3d);
    expectlinked(s, false);
}

TEST_F(kq_skinposetest, TheWeldPassesAverageTwiceThenCopy)
{
    kq_tskin *s = skin(makescene({{"lvod0_a", {0, 0, 0}, {{0, 0, 0}}}, {"weld0_b", {0, 0, 0}, {{0.5f, 0, 0}}}}));
    ASSERT_EQ(kq_skin_getnbweld(s, 0), 1);
    kq_tobj3d &a = s->scn3d[0]->obj3d[0];
    kq_tobj3d &b = s->scn3d[0]->obj3d[1];
    // The posed points are written directly and no pose runs, so the result depends on the weld
    // alone. In y the average is (0 + 4) / 2 = 2, in z it is (0 - 16) / 2 = -8.
    a.pointdst3d[0] = {0, 0, 0};
    b.pointdst3d[0] = {8, 4, -16};
    a.pointdst2d[0] = {16, 0, 0};
    b.pointdst2d[0] = {0, 0, 0};
    kq_skin_applyweld(s, 0, 0);
    // (0 + 8) / 2 = 4, both; again 4: a stays 4.
    EXPECT_EQ(a.pointdst3d[0].x, 4.0f);
    EXPECT_EQ(b.pointdst3d[0].y, 2.0f);
    EXPECT_EQ(b.pointdst3d[0].z, -8.0f);
    EXPECT_EQ(a.pointdst2d[0].x, 16.0f) << "projected points only when projected";
    // The last argument adds the projected points: (16 + 0) / 2 = 8 for both. The 3D points are
    // equal by now, so averaging them again changes nothing.
    kq_skin_applyweld(s, 0, 1);
    EXPECT_EQ(b.pointdst2d[0].x, 8.0f);
    EXPECT_EQ(a.pointdst2d[0].x, 8.0f);
}

TEST_F(kq_skinposetest, Mode0PlacesInObjectSpace)
{
    kq_tskin *s = skin(makescene({{"body", {0, 0, 0}, {{1, 2, 3}}}}));
    // No rotation and no camera takes part in this mode: (1, 2, 3) plus the position (10, 20, 30)
    // gives (11, 22, 33), although the world's camera stands at z = -64.
    kq_skin_process(s, &base, 0, 10, 20, 30, 0, 0, 0, nullptr, 0, 0, 1.0f, kq_skinprocessmode_transform3d);
    const kq_tvector3 p = s->scn3d[0]->obj3d[0].pointdst3d[0];
    EXPECT_NEAR(p.x, 11.0f, 1e-4f);
    EXPECT_NEAR(p.y, 22.0f, 1e-4f);
    EXPECT_NEAR(p.z, 33.0f, 1e-4f);
    // A quarter turn about z (angle c): x goes to -y as R's second row says.
    kq_skin_process(s, &base, 0, 0, 0, 0, 0, 0, 2048, nullptr, 0, 0, 1.0f, kq_skinprocessmode_transform3d);
    const kq_tvector3 q = s->scn3d[0]->obj3d[0].pointdst3d[0];
    // Kept as a copy, because the next call overwrites the scene's matrix and the product below
    // needs the plain rotation.
    kq_tmatrix r = s->scn3d[0]->matrix2;
    EXPECT_NEAR(r.cell[3], -1.0f, 1e-5f);
    EXPECT_NEAR(q.z, 3.0f, 1e-4f);
    // A turn about z keeps z and the distance from the axis: 1 * 1 + 2 * 2 = 5. This holds
    // whichever way x and y are turned.
    EXPECT_NEAR(q.x * q.x + q.y * q.y, 5.0f, 1e-3f);
    // A matrix given goes first: scene matrix = matrix x R.
    const kq_tmatrix half = {{0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f}};
    kq_tmatrix given = half;
    kq_skin_process(s, &base, 0, 0, 0, 0, 0, 0, 2048, &given, 0, 0, 1.0f, kq_skinprocessmode_transform3d);
    kq_tmatrix want;
    kq_math_matrixmul(&half, &r, &want);
    EXPECT_EQ(std::memcmp(&s->scn3d[0]->matrix2, &want, sizeof want), 0);
    // The given matrix halves the object, so z goes from 3 to 1.5, while the turn about z leaves
    // it alone.
    EXPECT_NEAR(s->scn3d[0]->obj3d[0].pointdst3d[0].z, 1.5f, 1e-4f);
    // Mode 4 and unknown modes pose nothing.
    s->scn3d[0]->obj3d[0].pointdst3d[0] = {9, 9, 9};
    for (int mode : {4, 5, -1})
        kq_skin_process(s, &base, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 1.0f, mode);
    EXPECT_EQ(s->scn3d[0]->obj3d[0].pointdst3d[0].x, 9.0f);
}

// Modes 2 and 3 end in the transformed display, mode 4 shows the last
// pose again; 0 and 1 submit nothing.
TEST_F(kq_skinposetest, TheDisplayModesSubmitThePosedFaces)
{
    kq_tskin *s = actor(2, false);
    kq_tscn3d *l0 = s->scn3d[0];
    // Double-sided faces are submitted whichever way the keys have turned them, so the expected
    // list depends on the mode alone.
    for (int i = 0; i < l0->nbobj3d; i += 2) // the necks have no face
        l0->obj3d[i].face[0].flags |= kq_obj3d_faceflagdoubleside;
    // Runs one mode and returns what was submitted as "object index, entry". The recorded calls
    // are shared by the whole program and must be cleared first, or the previous mode's faces
    // would count again.
    auto submitted = [&](int mode, float blend) {
        kq_testfacelend::calls().clear();
        kq_skin_process(s, &base, 0, 0, 0, 0, 0, 0, 0, nullptr, 2, 0, blend, mode);
        std::vector<std::string> r;
        for (const kq_testfacecall &c : kq_testfacelend::calls())
            r.push_back(std::to_string(c.obj3d - l0->obj3d) + " " + c.entry);
        return r;
    };
    // The parts are objects 0 and 2, and the display goes from the last object down, so 2 comes
    // before 0.
    const std::vector<std::string> all = {"2 render3d", "0 render3d"};
    EXPECT_TRUE(submitted(kq_skinprocessmode_transform3d, 1.0f).empty());
    EXPECT_TRUE(submitted(kq_skinprocessmode_transform2d, 1.0f).empty());
    EXPECT_EQ(submitted(kq_skinprocessmode_display, 1.0f), all) << "welds: through the transform";
    EXPECT_EQ(submitted(kq_skinprocessmode_displaytransform, 1.0f), all);
    EXPECT_EQ(submitted(kq_skinprocessmode_displaydynamic, 0.5f), all);
    EXPECT_EQ(submitted(kq_skinprocessmode_display, 0.5f), all);
    EXPECT_TRUE(submitted(5, 1.0f).empty());
    // Without welds mode 2 is the scene's own display (no clipping needed).
    kq_tskin *single = skin(makescene({{"body", {0, 0, 0}, square}}));
    single->scn3d[0]->obj3d[0].face[0].flags |= kq_obj3d_faceflagdoubleside;
    kq_testfacelend::calls().clear();
    kq_skin_process(single, &base, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 1.0f, kq_skinprocessmode_display);
    // The entry tells the path taken: one face through the entry without clipping, where the
    // welded actor went through render3d.
    ASSERT_EQ(kq_testfacelend::calls().size(), 1u);
    EXPECT_EQ(kq_testfacelend::calls()[0].entry, "render3dnoclip");
}

// The level's blend-mode bit chooses the scene's blend mode 3, else 4.
TEST_F(kq_skinposetest, TheLevelsBlendBitChoosesTheBlendMode)
{
    for (uint32_t flags : {0u, 0x100u}) {
        kq_tskin *s = actor(2, false);
        // Copied before the pose, so that the reference starts from the same keys and points as
        // the skin.
        kq_tscn3d *ref = kq_scn3d_copy(s->scn3d[0]);
        base.flags = flags;
        kq_skin_process(s, &base, 0, 0, 0, 0, 0, 0, 0, nullptr, 2, 0, 0.5f, kq_skinprocessmode_transform2d);
        // The same steps by hand, with the mode the bit names.
        ref->flags |= kq_scn3d_flagmatrixmul;
        // The steps by hand do not ask the world for its camera, so its position is repeated here:
        // a pose at clock 0, then a half blend with clock 2.
        ref->camerax = 0, ref->cameray = 0, ref->cameraz = -64;
        ref->count = 0;
        kq_scn3d_transform2d(ref);
        ref->count = 2;
        kq_scn3d_blend2d(ref, 0, 0.5f, flags != 0 ? 3 : 4);
        // The second reference uses the opposite blend mode and must differ from the result.
        // Without it, the equality above could hold for either mode and would prove nothing about
        // the bit.
        kq_tscn3d *other = kq_scn3d_copy(ref);
        other->count = 0;
        kq_scn3d_transform2d(other);
        other->count = 2;
        kq_scn3d_blend2d(other, 0, 0.5f, flags != 0 ? 4 : 3);
        // Welds move the seams: compare each part's third point, far from any neck.
        for (int i = 0; i < ref->nbobj3d; i += 2) {
            const kq_tvector3 *got = s->scn3d[0]->obj3d[i].pointdst3d;
            EXPECT_EQ(std::memcmp(&ref->obj3d[i].pointdst3d[2], &got[2], sizeof(kq_tvector3)), 0) << flags << " " << i;
            EXPECT_NE(std::memcmp(&other->obj3d[i].pointdst3d[2], &got[2], sizeof(kq_tvector3)), 0) << flags << " " << i;
        }
        // Both references were never given to a skin or a world, so the test has to free them.
        kq_scn3d_free(ref);
        kq_scn3d_free(other);
    }
}

TEST_F(kq_skinposetest, OneAndFourWorkerSlotsGiveTheSamePoints)
{
    kq_tskin *s = actor(12, true);
    std::vector<std::vector<uint8_t>> reference;
    // The first run becomes the reference. The second, again with one core, shows that posing the
    // same skin over again gives the same bytes, so a difference in the third can only come from
    // the slicing.
    for (int cores : {1, 1, 4}) {
        install(cores);
        ASSERT_EQ(kq_thread_getnbcore(), cores);
        std::vector<std::vector<uint8_t>> got;
        for (int mode : {0, 1, 2, 3})
            for (float blend : {1.0f, 0.25f}) {
                // The same skin is posed in all eight combinations of mode and blend. The order is
                // the same in each run, because data that a mode leaves alone still holds the
                // result of an earlier step.
                kq_skin_process(s, &base, 0, 3, -2, 40, 512, 1024, 96, nullptr, 2, 1, blend, mode);
                // Mode 0 writes no projected points, so comparing them there would compare
                // leftovers.
                got.push_back(snapshot(s->scn3d[0], mode != 0));
            }
        kq_thread_uninstall();
        if (reference.empty()) {
            reference = got;
            continue;
        }
        ASSERT_EQ(got.size(), reference.size());
        for (size_t f = 0; f < got.size(); f++)
            EXPECT_EQ(got[f], reference[f]) << cores << " cores, step " << f;
    }
}

TEST_F(kq_skinposetest, PosingAllocatesNothing)
{
    kq_tskin *s = actor(6, true);
    install(4);
    kq_tmatrix m;
    kq_math_matrixsetidentity(&m);
    // One pose before counting, so that anything set up on first use is not taken for a cost of
    // each call.
    kq_skin_process(s, &base, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 1.0f, 1);
    const int probe = heapnextid();
    // The probe allocates too, so its own step in the ids is measured first. If ids rise by 1 per
    // block, cost is 1, and the 20 calls below must leave exactly that 1 between before and the
    // last probe.
    const int cost = heapnextid() - probe;
    const int before = heapnextid();
    for (int mode : {0, 1, 2, 3, 4})
        for (float blend : {1.0f, 0.5f}) {
            kq_skin_process(s, &base, 0, 1, 2, 3, 4, 5, 6, nullptr, 2, 0, blend, mode);
            // The same pose with a matrix given, since that path does an extra multiplication and
            // must not allocate for it.
            kq_skin_process(s, &base, 0, 1, 2, 3, 4, 5, 6, &m, 2, 0, blend, mode);
        }
    EXPECT_EQ(heapnextid() - before, cost) << "no tracked allocation per call";
}

// ---- the world lend ----

TEST_F(kq_skintest, UnlentTheCameraIsAtTheOriginAndTheLevelHasNoWorld)
{
    // Saved by value, because the table behind the pointer is about to be replaced.
    const kq_tskinworldlend saved = *kq_skin_getworldlend();
    kq_skin_setworldlend(nullptr);
    const kq_tskinworldlend *l = kq_skin_getworldlend();
    // Non-zero start values show that the default getcamera really writes the position and an
    // identity matrix, and does not just leave its arguments alone.
    float x = 5, y = 5, z = 5;
    kq_tmatrix m = {{2, 2, 2, 2, 2, 2, 2, 2, 2}};
    l->getcamera(world, &x, &y, &z, &m);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(z, 0.0f);
    EXPECT_EQ(m.cell[0], 1.0f);
    EXPECT_EQ(m.cell[1], 0.0f);
    // The base has both a flag and a world set, yet the defaults must answer 0 and null: they do
    // not look into the base.
    base.flags = 0x100;
    EXPECT_EQ(l->getbaseflags(&base), 0u);
    EXPECT_EQ(l->getbaseworld(&base), nullptr);
    kq_tscn3d *scene = makescene({{"body", {0, 0, 0}, square}});
    EXPECT_EQ(l->insertscn3d(world, scene), scene);
    l->installskin(world, nullptr, 0);
    l->deletescn3d(world, scene); // freed: the heap check sees it
    // Put back before the test ends, as teardown frees the world's contents and later tests pose
    // with the world's own functions.
    kq_skin_setworldlend(&saved);
    EXPECT_EQ(kq_skin_getworldlend()->getbaseworld(&base), world);
    EXPECT_EQ(kq_skin_getworldlend()->getbaseflags(&base), 0x100u);
}

TEST_F(kq_skintest, InstallSkinListsTheSceneFirstAndDeleteTakesItOff)
{
    kq_tskin *s = skin(makescene({{"lvod0_body", {0, 0, 0}, square}, {"lvod1_body", {0, 0, 0}, square}}));
    kq_world3d_installskin(world, s, 2); // no level 2: nothing
    // The skin has levels 0 and 1, so installing level 2 must leave the list empty.
    EXPECT_EQ(kq_xarray_getnbcell(world->skinscn3d), 0);
    kq_world3d_installskin(world, s, 0);
    kq_world3d_installskin(world, s, 1);
    kq_world3d_installskin(nullptr, s, 0);
    kq_world3d_installskin(world, nullptr, 0);
    ASSERT_EQ(kq_xarray_getnbcell(world->skinscn3d), 2);
    // Level 1 was installed last and stands first, ahead of level 0. The two calls with a null
    // argument added nothing.
    EXPECT_EQ(kq_xarray_getcellvoid(world->skinscn3d, 0, 0), s->scn3d[1]);
    EXPECT_EQ(kq_xarray_getcellvoid(world->skinscn3d, 1, 0), s->scn3d[0]);
    // Set by hand so that uninstalling has a flag to clear.
    s->scn3d[0]->flags |= kq_scn3d_flagmatrixmul;
    kq_world3d_uninstallskin(world, s, 0);
    kq_world3d_uninstallskin(world, s, 1);
    EXPECT_EQ(kq_scn3d_getflag(s->scn3d[0]) & kq_scn3d_flagmatrixmul, 0u);
    EXPECT_EQ(kq_xarray_getnbcell(world->skinscn3d), 2) << "listed until the world uninstalls";
    // Freed levels leave the list, which the world walks to share materials.
    kq_skin_freelod(world, s, 1);
    ASSERT_EQ(kq_xarray_getnbcell(world->skinscn3d), 1);
    EXPECT_EQ(kq_xarray_getcellvoid(world->skinscn3d, 0, 0), s->scn3d[0]);
}

} // namespace
