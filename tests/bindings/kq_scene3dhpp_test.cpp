/*
 * Tests the C++ classes laid over plain scene, object, geometry, material, skin, collision mesh,
 * octree, world and level records. An object is a single pointer to its record, and the record
 * keeps a pair, the object and a release callback, through which the object is found again and
 * released. A typed suite runs these life rules on each class; later tests cover factories, files,
 * copies and cells that move, and tables of steps compare methods with plain functions on twin
 * records. Leaks and early releases show in block counts per source tag, so a test must free what
 * it makes.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "kq_base.hpp"
#include "kq_bitmap.hpp"
#include "kq_fastcol3d.hpp"
#include "kq_geom.hpp"
#include "kq_lowmem.h"
#include "kq_material3d.hpp"
#include "kq_mem.h"
#include "kq_obj3d.hpp"
#include "kq_octree.hpp"
#include "kq_plugin.h"
#include "kq_scn3d.hpp"
#include "kq_scratchbuffer.h"
#include "kq_skin.hpp"
#include "kq_stream.hpp"
#include "kq_testfixtures.h"
#include "kq_world3d.hpp"
#include "kq_testforward.h"
#include "kq_testblocks.h"

// The objects of the 3D modules, the world and the level: one object per
// record, released with the record (or with its cell), and methods that
// give what the plain operations give.

namespace {

// ---- records built for the tests ----

// Four small cubes near the corners of the tree's box, answering the
// insert protocol (no exclude items).
const float itemcentre[4][3] = {{-6, -6, -6}, {6, 6, 6}, {5, -5, 5}, {-5, 5, -5}};
// Half the edge of a cube. The farthest face of any cube is therefore at 6.5 from the origin on
// its axis, inside the 8 that octree() gives per axis.
constexpr float itemhalf = 0.5f;

// Answers three kinds of question, told apart by mode. In node mode the sizes arrive as the node's
// and leave as the reach of the item found, seen from the node's centre. In the other two modes
// the index is an input, and the item's position or size comes back through the same three
// pointers. A call without a radius gets null at once, before any output is written.
void *insertitem(float x, float y, float z, float *sx, float *sy, float *sz, float *radius, int32_t *index, void *,
                 int mode)
{
    if (radius == nullptr)
        return nullptr;
    float *sizes[3] = {sx, sy, sz};
    if (mode == kq_octree_callbackparamnode) {
        const float c[3] = {x, y, z};
        // A negative index starts the search at item 0. Any other value starts at that item and
        // not after it, so a caller that wants the next item has to step the index on itself.
        for (int i = *index < 0 ? 0 : *index; i < 4; i++) {
            float e[3];
            bool in = true;
            for (int a = 0; a < 3 && in; a++) {
                // An item fits when its far face lies within the node on each axis. From a node
                // centre of (4, 4, 4) with sizes of 4, item 1 reaches 2 + 0.5 = 2.5 and fits,
                // while item 0 reaches 10.5 and fails on the first axis, which ends the inner
                // loop.
                e[a] = std::fabs(itemcentre[i][a] - c[a]) + itemhalf;
                in = e[a] <= *sizes[a];
            }
            if (!in)
                continue;
            *index = i;
            // The sizes are overwritten after the item has passed on all three axes. Writing them
            // earlier would shrink the limits against which the remaining items are measured. For
            // a reach of 2.5 per axis the radius becomes the square root of 18.75, about 4.33.
            for (int a = 0; a < 3; a++)
                *sizes[a] = e[a];
            *radius = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
            return const_cast<float *>(itemcentre[i]);
        }
        return nullptr;
    }
    // Outside node mode the index must name one of the four items, and another value leaves the
    // outputs untouched.
    if (*index < 0 || *index >= 4)
        return nullptr;
    for (int a = 0; a < 3; a++)
        *sizes[a] = mode == kq_octree_callbackparamposition ? itemcentre[*index][a] : itemhalf;
    // The radius reaches from the centre of the cube to a corner, 0.5 times the square root of 3
    // or about 0.87. A position request leaves it alone.
    if (mode == kq_octree_callbackparamsize)
        *radius = itemhalf * std::sqrt(3.0f);
    return nullptr;
}

kq_toctree *octree()
{
    // Each tree takes its items from the shared itemcentre array, so two trees built here hold the
    // same item addresses and their pointers can be compared directly.
    return kq_octree_new(0, 0, 0, 8, 8, 8, 1.0f, insertitem, nullptr);
}

// One triangle object per name, 4 units apart, in the static geometry.
kq_tscn3d *scene(std::initializer_list<const char *> names)
{
    kq_tscn3d *s = kq_scn3d_new();
    for (const char *name : names) {
        // The count is read before the insert raises it, which puts the first object at x = 0, the
        // second at 4 and the third at 8.
        kq_scn3d_insertobj3d(s, name, 4.0f * static_cast<float>(s->nbobj3d), 0, 0);
        // The cell is looked up after the insert and again in each round, because adding an object
        // can move the array and leave an older pointer behind.
        kq_tobj3d *o = &s->obj3d[s->nbobj3d - 1];
        kq_obj3d_insertpoint(o, 0, 0, 0);
        kq_obj3d_insertpoint(o, 1, 0, 0);
        kq_obj3d_insertpoint(o, 0, 1, 0);
        kq_obj3d_insertface(o, 0, 1, 2);
        kq_obj3d_setstaticgeom(o);
        kq_obj3d_makepointer(o, s);
    }
    return s;
}

// A square floor in two cells.
kq_tfastcol3d *floormesh()
{
    kq_tfastcol3d *m = kq_fastcol3d_create();
    // Four corners of three coordinates each: a unit square in x and z at height y = 0.
    const float square[12] = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
    kq_fastcol3d_addpolygon(m, 4, square);
    // Linking comes after the polygon has been added, since there are no cells to link before
    // that.
    kq_fastcol3d_makelink(m, 0);
    return m;
}

kq_tmaterial3d *material()
{
    kq_tmaterial3d *m = kq_material3d_new();
    // The material takes the bitmap over. No caller of this helper frees it, and the block count
    // at the end of a test still has to come out even.
    kq_material3d_setbitmap(m, kq_bitmap_create("wall", 16, 16, 16));
    return m;
}

// Level 0 of two body parts and one clip of three keys.
kq_tskin *skin(kq_tworld3d *world)
{
    kq_tskin *k = kq_skin_new();
    // The scene becomes the skin's and is not freed here. The part names carry the lvod0_ prefix
    // in this scene, while the clip below uses the bare names body and arm.
    kq_skin_setscn3d(world, k, scene({"lvod0_body", "lvod0_arm"}));
    kq_tscn3d *anim = scene({"body", "arm"});
    for (int i = 0; i < anim->nbobj3d; i++)
        for (int key = 0; key < 3; key++) {
            // The first two values name the key and the part, so key 2 of the arm holds 2 and 1. A
            // key stored in the wrong place would be noticeable.
            const kq_tquatern q{static_cast<float>(key), static_cast<float>(i), 0, 0, 0, 0, 1};
            kq_obj3d_insertquaternanim(&anim->obj3d[i], key, &q);
        }
    // Called after the keys have gone in and before the clip is handed over, because the keys were
    // added object by object and not through the scene.
    kq_scn3d_updatenbmaxanim(anim);
    kq_skin_insertanim(k, anim, "walk");
    // Unlike the level scene above, the clip's scene stays with the caller after the insert and
    // has to be released here.
    kq_scn3d_free(anim);
    return k;
}

// One corner face stream, as the scene's face stream reads it.
void facestream(kq_tstream *s)
{
    // The stream carries bare values, so the number, type and order of the writes have to match
    // the reader: two leading integers, then for each of three corners three floats, four integers
    // from 200 to 203 and two floats, and nine integers at the end.
    kq_stream_writeint(s, 3);
    kq_stream_writeint(s, 1);
    for (int k = 0; k < 3; k++) {
        kq_stream_writefloat(s, static_cast<float>(k));
        // With k * k as the second coordinate the corners are (0, 0), (1, 1) and (2, 4), which do
        // not lie on one line, so the face has an area.
        kq_stream_writefloat(s, static_cast<float>(k * k));
        kq_stream_writefloat(s, 2.0f);
        for (int c = 0; c < 4; c++)
            kq_stream_writeint(s, 200 + c);
        kq_stream_writefloat(s, 8.0f * static_cast<float>(k));
        kq_stream_writefloat(s, 4.0f);
    }
    for (int v : {0, 1, 0, 0, 19, 255, 10, 20, 30})
        kq_stream_writeint(s, v);
}

// Files in a fresh directory, every block from the heap so that the tags
// count objects, and a world for the skins.
class kq_scene3dhpp : public kq_chunkfilecapturetest {
protected:
    // Number of live blocks before the world is made. TearDown compares with it after the world
    // has gone.
    int baseline = 0;
    kq_tworld3d *world = nullptr;
    // Free lists are switched off before the first count, since a block kept for reuse would blur
    // it. The world is made after the count, so its own blocks have to disappear again as well.
    void SetUp() override
    {
        kq_chunkfilecapturetest::SetUp();
        kq_mem_nofreelist();
        baseline = liveblocks();
        world = kq_world3d_new("world");
    }
    // The order matters: the world and its object go first, then the caches of streams and scratch
    // buffers, which would otherwise still count as live blocks. Free lists come back on once the
    // comparison is done.
    void TearDown() override
    {
        kq_world3d_free(world); // with its object, when a test made one
        kq_stream_purgeall();
        kq_scratchbuffer_purge();
        EXPECT_EQ(liveblocks(), baseline) << "every object and record released";
        kq_mem_usefreelist();
        kq_chunkfilecapturetest::TearDown();
    }
};

// ---- the life rules, over every class ----

// How each class's record is made and finally released, and how its object
// hands the parent pair on.
template <typename C> struct lifecase {
    using W = C;
    // A null object with a null callback clears the pair, after which the record no longer knows
    // the object and will not release it.
    static void detach(W *object) { object->setparentclass(nullptr, nullptr); }
};

// Each case supplies make and release for its record and inherits the class name W and detach, so
// the typed tests can be written once without naming a module.
struct octreecase : lifecase<kq_octree> {
    static kq_toctree *make() { return octree(); }
    static void release(kq_toctree *r) { kq_octree_free(r); }
};

struct fastcol3dcase : lifecase<kq_fastcol3d> {
    static kq_tfastcol3d *make() { return floormesh(); }
    static void release(kq_tfastcol3d *r) { kq_fastcol3d_free(r); }
};

struct geomcase : lifecase<kq_geom> {
    static kq_tgeom *make() { return kq_geom_create(); }
    static void release(kq_tgeom *r) { kq_geom_free(r); }
};

struct material3dcase : lifecase<kq_material3d> {
    static kq_tmaterial3d *make() { return material(); }
    static void release(kq_tmaterial3d *r) { kq_material3d_free(r); }
};

struct scn3dcase : lifecase<kq_scn3d> {
    static kq_tscn3d *make() { return scene({"a"}); }
    static void release(kq_tscn3d *r) { kq_scn3d_free(r); }
};

// A cell of its scene's object array, released with the scene.
struct obj3dcase : lifecase<kq_obj3d> {
    // The scene itself is not kept anywhere, so release has to find it again through the cell's
    // scn3d pointer. Freeing the cell alone would leave the scene behind.
    static kq_tobj3d *make() { return &scene({"a"})->obj3d[0]; }
    static void release(kq_tobj3d *r) { kq_scn3d_free(r->scn3d); }
};

struct skincase : lifecase<kq_skin> {
    static kq_tskin *make() { return kq_skin_new(); }
    // A skin fresh from kq_skin_new has been given no level and no clip, and it is released here
    // without a world.
    static void release(kq_tskin *r) { kq_skin_free(nullptr, r); }
};

struct world3dcase : lifecase<kq_world3d> {
    static kq_tworld3d *make() { return kq_world3d_new("w"); }
    static void release(kq_tworld3d *r) { kq_world3d_free(r); }
};

// The level has no setparentclass member yet, nor a free: its release runs
// the pair as the record's free will.
struct basecase {
    using W = kq_base;
    // The block is cleared, so the pair starts out null and the first getparentclass finds no
    // object.
    static kq_tbase *make() { return static_cast<kq_tbase *>(kq_mem_clearallocdebug(sizeof(kq_tbase), "test", 1)); }
    static void release(kq_tbase *r)
    {
        // Runs before the block is freed, because the pair that names the object and its callback
        // is stored in the record.
        kq_parentclass_releaseparent(r);
        kq_mem_deallocdebug(r, "test", 1);
    }
    // Goes through the plain function on the record, but clears the same pair as the
    // setparentclass method of the other classes.
    static void detach(W *object) { kq_base_setparentclass(object->getbaseclass(), nullptr, nullptr); }
};

template <typename C> class kq_scene3dhpplife : public kq_scene3dhpp {
};
using kq_allclasses = ::testing::Types<octreecase, fastcol3dcase, geomcase, material3dcase, scn3dcase, obj3dcase,
                                       skincase, world3dcase, basecase>;
// Each typed test below is compiled and run nine times, once per case. A new class joins by
// getting a case of its own and a place in this list.
TYPED_TEST_SUITE(kq_scene3dhpplife, kq_allclasses);

TYPED_TEST(kq_scene3dhpplife, getparentclass_twice_gives_one_object_released_with_the_record)
{
    using W = typename TypeParam::W;
    EXPECT_EQ(W::getparentclass(nullptr), nullptr);
    EXPECT_EQ(blocksof(W::source), 0) << "nothing allocated for null";
    auto *record = TypeParam::make();
    ASSERT_NE(record, nullptr);
    W *first = W::getparentclass(record);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(W::getparentclass(record), first);
    // Blocks are counted by the class's source tag, so the record and its contents do not enter
    // the number.
    EXPECT_EQ(blocksof(W::source), 1) << "one object for two calls";
    EXPECT_EQ(first->getbaseclass(), record);
    EXPECT_EQ(kq_parentclass_getvalue(record), first);
    // The pair holds deleteclass as its callback. It is what lets plain code release the object
    // without knowing its class.
    EXPECT_EQ(kq_parentclass_getcallback(record), &W::deleteclass);
    TypeParam::release(record);
    EXPECT_EQ(blocksof(W::source), 0) << "the object went with its record";
}

TYPED_TEST(kq_scene3dhpplife, a_detached_object_is_no_longer_found_nor_released)
{
    using W = typename TypeParam::W;
    auto *record = TypeParam::make();
    W *first = W::getparentclass(record);
    TypeParam::detach(first);
    EXPECT_EQ(kq_parentclass_getvalue(record), nullptr);
    // With the pair cleared, the lookup finds nothing and makes a second object over the same
    // record. Both are now live, hence the 2 blocks.
    W *second = W::getparentclass(record);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->getbaseclass(), record);
    EXPECT_EQ(blocksof(W::source), 2);
    TypeParam::release(record);
    EXPECT_EQ(blocksof(W::source), 1) << "the detached object outlives the record";
    // No record names the first object any more, so it has to be deleted by hand. Its record is
    // already gone at this point, which means that deleteclass must work without it. A null is
    // accepted and changes nothing.
    W::deleteclass(first);
    W::deleteclass(nullptr);
    EXPECT_EQ(blocksof(W::source), 0);
}

TYPED_TEST(kq_scene3dhpplife, the_destructor_neither_frees_nor_detaches)
{
    using W = typename TypeParam::W;
    // One pointer and no virtual table: a data member or a virtual method added to a class would
    // break this at compile time.
    static_assert(sizeof(W) == sizeof(void *) && !std::is_polymorphic_v<W>);
    auto *record = TypeParam::make();
    const void *where = nullptr;
    {
        // The constructor attaches the object to the record even when it lives on the stack. Its
        // address is kept aside, since the object itself is gone when the pair is checked.
        W local(record);
        where = &local;
        EXPECT_EQ(local.getbaseclass(), record);
    }
    EXPECT_EQ(kq_parentclass_getvalue(record), where) << "the pair is left as it was";
    EXPECT_EQ(kq_parentclass_getcallback(record), &W::deleteclass);
    // The pair now names a dead object: cleared before the record goes.
    W holder(record);
    // Constructing holder has put it in the pair in place of the dead local object. Detaching
    // through it leaves the pair null; without that, the release would run deleteclass on a stack
    // address.
    TypeParam::detach(&holder);
    TypeParam::release(record);
    EXPECT_EQ(blocksof(W::source), 0);
}

// ---- default objects and frees ----

TEST_F(kq_scene3dhpp, default_objects_hold_no_record_but_a_material_holds_a_new_one)
{
    // These temporaries have no record to attach to, so creating and destroying them leaves
    // nothing to release.
    EXPECT_EQ(kq_octree().getbaseclass(), nullptr);
    EXPECT_EQ(kq_fastcol3d().getbaseclass(), nullptr);
    EXPECT_EQ(kq_geom().getbaseclass(), nullptr);
    EXPECT_EQ(kq_obj3d().getbaseclass(), nullptr);
    EXPECT_EQ(kq_scn3d().getbaseclass(), nullptr);
    EXPECT_EQ(kq_skin().getbaseclass(), nullptr);

    // A default material differs in two ways: it makes a record of its own, and it leaves that
    // record's pair empty. The lookup below therefore does not find own and makes a second object
    // on the heap.
    kq_material3d own;
    kq_tmaterial3d *record = own.getbaseclass();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(kq_material3d_getparentclass(record), nullptr) << "not attached to its record";
    EXPECT_EQ(blocksof(kq_material3d::source), 0);
    kq_material3d *second = kq_material3d::getparentclass(record);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, &own);
    EXPECT_EQ(second->getbaseclass(), record);
    EXPECT_EQ(blocksof(kq_material3d::source), 1);
    // The answer -1 means that the last holder has gone and the record is released. The pair named
    // the heap object, so that one goes too, while own is a local variable and simply ends with
    // the test.
    EXPECT_EQ(own.free(), -1);
    EXPECT_EQ(blocksof(kq_material3d::source), 0) << "the second object went with the record";
}

// Held twice: the first free leaves record and object, the second releases
// both.
template <typename W, typename F> void expectfreetwice(W *object, F release)
{
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(blocksof(W::source), 1);
    // Holders are counted from 0: a new record with one holder has 0, addref makes it 1, the first
    // release brings it back to 0 and the second destroys the record.
    object->addref();
    EXPECT_EQ(object->getref(), 1);
    release(object);
    EXPECT_EQ(kq_parentclass_getvalue(object->getbaseclass()), object) << W::source << ": one holder left";
    EXPECT_EQ(object->getref(), 0);
    const int before = liveblocks();
    release(object);
    EXPECT_EQ(blocksof(W::source), 0) << W::source;
    // The object accounts for one block. From 10 live blocks, losing the object alone would leave
    // 9, which is not below 9; a result of 8 or less shows that the record was released with it.
    EXPECT_LT(liveblocks(), before - 1) << W::source << ": the record went too";
}

template <typename W> void expectfreetwice(W *object)
{
    // Most classes free themselves without an argument. The form above takes the release as a
    // parameter for the skin, whose free needs the world.
    expectfreetwice(object, [](W *o) { o->free(); });
}

TEST_F(kq_scene3dhpp, the_last_free_of_each_class_releases_record_and_object_once)
{
    // The world's object is made before the others and must outlast them. It is checked again at
    // the end and goes with the world in TearDown.
    kq_world3d *w = kq_world3d::getparentclass(world);
    expectfreetwice(kq_scn3d::newscn3d());
    expectfreetwice(kq_octree::newoctree(0, 0, 0, 8, 8, 8, 1.0f, insertitem, nullptr));
    expectfreetwice(kq_material3d::newmaterial3d());
    expectfreetwice(kq_skin::newskin(), [w](kq_skin *o) { o->free(w); });
    expectfreetwice(kq_geom::getparentclass(kq_geom_create()));
    expectfreetwice(kq_fastcol3d::getparentclass(floormesh()));
    EXPECT_EQ(kq_world3d::getparentclass(world), w) << "the world's object stays";
}

TEST_F(kq_scene3dhpp, a_geometry_free_releases_only_an_object_that_is_its_parent)
{
    kq_geom *g = kq_geom::getparentclass(kq_geom_create());
    int token = 0;
    // The record now names a foreign owner without a callback. The free still releases the record
    // and answers -1, but it must not delete g, which is no longer the record's parent.
    g->setparentclass(&token, nullptr);
    EXPECT_EQ(g->free(), -1);
    EXPECT_EQ(blocksof(kq_geom::source), 1) << "another owner's record: the object stays";
    // Nothing refers to the object now, so it is deleted by hand to keep the block count even.
    kq_geom::deleteclass(g);
    kq_geom none;
    EXPECT_EQ(none.free(), 0);
}

// ---- factories ----

TEST_F(kq_scene3dhpp, factories_give_null_and_allocate_nothing_when_no_record_is_made)
{
    kq_tscn3d *empty = kq_scn3d_new();
    // Building s on the stack attaches it to the scene record, a link that has to be undone before
    // the record is freed.
    kq_scn3d s(empty);
    const int withscene = liveblocks();
    // The calls are wrapped in functions so that they run one at a time inside the loop. A block
    // left behind is then charged to the factory that left it.
    const std::vector<std::pair<const char *, std::function<void *()>>> refused = {
        {"newgeom mode 0", [&] { return kq_geom::newgeom(&s, kq_geom_modenone); }},
        {"newgeom null scene", [] { return kq_geom::newgeom(nullptr, kq_geom_modetriangle); }},
        {"newoctree min 0", [] { return kq_octree::newoctree(0, 0, 0, 8, 8, 8, 0.0f, insertitem, nullptr); }},
        {"newoctree one node", [] { return kq_octree::newoctree(0, 0, 0, 8, 8, 8, 9.0f, insertitem, nullptr); }},
        {"newfastcol3d null", [] { return kq_fastcol3d::newfastcol3d(nullptr); }},
        {"material3d create", [] { return kq_material3d::create("missing.tga"); }},
        {"octree copy of null", [] { return kq_octree().copy(); }},
        {"scn3d copy of null", [] { return kq_scn3d().copy(); }},
        {"skin copy of null", [] { return kq_skin().copy(); }},
        {"material3d copy of null", [] { return kq_material3d(nullptr).copy(); }},
        {"fastcol3d load", [] { return kq_fastcol3d::load("missing"); }},
        {"geom load", [] { return kq_geom::load("missing"); }},
        {"octree load", [] { return kq_octree::load("missing"); }},
        {"material3d load", [] { return kq_material3d::load("missing"); }},
        {"scn3d load", [] { return kq_scn3d::load("missing"); }},
        {"skin load", [&] { return kq_skin::load(nullptr, "missing"); }},
    };
    for (const auto &[what, make] : refused) {
        EXPECT_EQ(make(), nullptr) << what;
        EXPECT_EQ(liveblocks(), withscene) << what;
    }
    // An empty scene still makes a geometry: one without meshes.
    kq_geom *g = kq_geom::newgeom(&s, kq_geom_modetriangle);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getnbmesh(), 0);
    EXPECT_EQ(kq_geom_getparentclass(g->getbaseclass()), g);
    g->free();
    // Clears the pair, because freeing the scene would otherwise run the release callback on an
    // object that lives on the stack.
    s.setparentclass(nullptr, nullptr);
    kq_scn3d_free(empty);
}

// A loaded object's sizing value (-1 for none); the object is its
// record's parent and goes with the record's release.
template <typename W, typename S, typename R> int loadedsize(W *object, S size, R release)
{
    if (object == nullptr)
        return -1;
    EXPECT_EQ(kq_parentclass_getvalue(object->getbaseclass()), object);
    // The size is read before the release, which may destroy both the object and its record.
    const int n = size(object);
    release(object);
    return n;
}

template <typename W, typename S> int loadedsize(W *object, S size)
{
    return loadedsize(object, size, [](W *o) { o->free(); });
}

// Each class's file forms: a saved record loads into a new object attached
// to its record.
TEST_F(kq_scene3dhpp, loads_give_attached_objects_over_what_was_saved)
{
    kq_tscn3d *source = scene({"a", "b"});
    kq_scn3d *s = kq_scn3d::getparentclass(source);
    kq_geom *g = kq_geom::newgeom(s, kq_geom_modetriangle);
    kq_octree *t = kq_octree::newoctree(0, 0, 0, 8, 8, 8, 1.0f, insertitem, nullptr);
    kq_material3d *m = kq_material3d::getparentclass(material());
    // The mesh is built from the second object, whose single triangle gives the one face checked
    // below. The object made for that cell belongs to the scene and goes with it.
    kq_fastcol3d *f = kq_fastcol3d::newfastcol3d(s->getindexedobj3d(1));
    kq_world3d *w = kq_world3d::getparentclass(world);
    kq_skin *k = kq_skin::getparentclass(skin(world));
    ASSERT_TRUE(g && t && m && f && k);
    EXPECT_EQ(kq_fastcol3d_getnbface(f->getbaseclass()), 1) << "one cell for the triangle";
    EXPECT_EQ(kq_fastcol3d_getparentclass(f->getbaseclass()), f);
    // Puts two counts in one number, clips in the tens and levels in the units: one clip and one
    // level read as 11.
    auto skinsize = [](kq_skin *o) { return o->getnbanim() * 10 + o->getnblod(); };
    struct file {
        const char *name;
        int saved;
        int loaded; // the loaded record's sizing value
    };
    // In order: each file is saved before it is loaded.
    const std::vector<file> files = {
        {"a.scn", s->save("a.scn"), loadedsize(kq_scn3d::load("a.scn"), [](kq_scn3d *o) { return o->getnbobj3d(); })},
        {"a.geo", g->save("a.geo"), loadedsize(kq_geom::load("a.geo"), [](kq_geom *o) { return o->getnbmesh(); })},
        {"a.otr", t->save("a.otr"), loadedsize(kq_octree::load("a.otr"), [](kq_octree *o) { return o->getnbnode(); })},
        {"a.mat", m->save("a.mat"),
         loadedsize(kq_material3d::load("a.mat"), [](kq_material3d *o) { return o->getbitmap()->getsizex(); })},
        {"a.col", f->save("a.col"),
         loadedsize(kq_fastcol3d::load("a.col"),
                    [](kq_fastcol3d *o) { return kq_fastcol3d_getnbface(o->getbaseclass()); })},
        {"a.skn", k->save("a.skn"), loadedsize(kq_skin::load(w, "a.skn"), skinsize, [w](kq_skin *o) { o->free(w); })},
    };
    // In the order of the files: two objects, one mesh for each of them, the node count of the
    // source tree, a bitmap 16 wide, one collision face, and one clip with one level.
    const std::vector<int> sizes = {2, 2, t->getnbnode(), 16, 1, 11};
    for (size_t i = 0; i < files.size(); i++) {
        EXPECT_EQ(files[i].saved, 0) << files[i].name;
        EXPECT_EQ(files[i].loaded, sizes[i]) << files[i].name;
    }
    for (const char *tag : {kq_scn3d::source, kq_geom::source, kq_octree::source, kq_material3d::source,
                            kq_fastcol3d::source, kq_skin::source})
        EXPECT_EQ(blocksof(tag), 1) << tag << ": the loaded objects went with their records";
    // The scene is freed last, after the geometry that was built from it. The skin needs the world
    // for its free.
    k->free(w);
    f->free();
    m->free();
    t->free();
    g->free();
    s->free();
}

TEST_F(kq_scene3dhpp, copies_are_new_objects_over_records_of_their_own)
{
    kq_octree *t = kq_octree::newoctree(0, 0, 0, 8, 8, 8, 1.0f, insertitem, nullptr);
    // Raises the source's count to 1 before the copy, so that a count carried over into the copy
    // would show up as 1 instead of 0.
    t->addref();
    kq_octree *tc = t->copy();
    kq_material3d *m = kq_material3d::getparentclass(material());
    kq_material3d *mc = m->copy();
    kq_scn3d *s = kq_scn3d::getparentclass(scene({"a"}));
    kq_scn3d *sc = s->copy();
    kq_skin *k = kq_skin::getparentclass(skin(world));
    kq_skin *kc = k->copy();
    ASSERT_TRUE(tc && mc && sc && kc);
    EXPECT_EQ(tc->getref(), 0) << "the copy's count is its own";
    EXPECT_EQ(t->getref(), 1);
    EXPECT_EQ(tc->getnbnode(), t->getnbnode());
    struct pair {
        void *object, *copy;
        void *record, *copyrecord;
        void *recordparent, *copyparent;
    };
    const std::vector<pair> pairs = {
        {t, tc, t->getbaseclass(), tc->getbaseclass(), kq_octree_getparentclass(t->getbaseclass()),
         kq_octree_getparentclass(tc->getbaseclass())},
        {m, mc, m->getbaseclass(), mc->getbaseclass(), kq_material3d_getparentclass(m->getbaseclass()),
         kq_material3d_getparentclass(mc->getbaseclass())},
        {s, sc, s->getbaseclass(), sc->getbaseclass(), kq_scn3d_getparentclass(s->getbaseclass()),
         kq_scn3d_getparentclass(sc->getbaseclass())},
        {k, kc, k->getbaseclass(), kc->getbaseclass(), kq_skin_getparentclass(k->getbaseclass()),
         kq_skin_getparentclass(kc->getbaseclass())},
    };
    // A copy has to be a new object over a new record, and each record has to name its own object.
    // A record copied byte for byte would still name the source's object and fail the last check.
    for (const pair &p : pairs) {
        EXPECT_NE(p.copy, p.object);
        EXPECT_NE(p.copyrecord, p.record);
        EXPECT_EQ(p.recordparent, p.object) << "the source keeps its own record";
        EXPECT_EQ(p.copyparent, p.copy);
    }
    // The copied material came with the source's pair: its free may not
    // take the source's object.
    EXPECT_EQ(mc->free(), -1);
    // The single block left is the source's object; the copy's own object went with the copy.
    EXPECT_EQ(blocksof(kq_material3d::source), 1);
    EXPECT_EQ(kq_material3d::getparentclass(m->getbaseclass()), m);
    EXPECT_EQ(m->getbitmap()->getsizex(), 16);
    // The source tree is listed twice because of the addref above: its first free drops the extra
    // holder and its second releases it.
    for (kq_octree *o : {tc, t, t})
        o->free();
    m->free();
    sc->free();
    s->free();
    kq_world3d *w = kq_world3d::getparentclass(world);
    kc->free(w);
    k->free(w);
}

// ---- objects of moving cells ----

TEST_F(kq_scene3dhpp, objects_of_cells_that_move_are_released_and_found_again)
{
    kq_scn3d *s = kq_scn3d::getparentclass(scene({"a", "b", "c"}));
    kq_scn3d *other = kq_scn3d::getparentclass(scene({"d"}));
    // Two materials are in place before the moves begin, so the first of the material moves
    // already has cells whose objects can be lost.
    s->insertmaterial3d(kq_bitmap::create("one", 8, 8, 16), 0);
    s->insertmaterial3d(kq_bitmap::create("two", 8, 8, 16), 0);
    struct move {
        const char *what;
        std::function<void()> run;
        bool materials; // the material cells move, else the objects
    };
    // The moves run one after another on the same scene, each starting from what the last one
    // left. The objects number 3, then 4 after the insert, 3 after the delete, 4 after the copy
    // and 5 after the merge. The delete takes object 0, so b stays available for the lookup by
    // name.
    const std::vector<move> moves = {
        {"insertobj3d", [&] { s->insertobj3d("e", 0, 0, 0); }, false},
        {"deleteobj3d", [&] { s->deleteobj3d(0); }, false},
        {"copyobj3d", [&] { s->copyobj3d(1); }, false},
        {"mergescn3d", [&] { s->mergescn3d(other); }, false},
        {"sortobj3d", [&] { s->sortobj3d(); }, false},
        {"insertmaterial3d", [&] { s->insertmaterial3d(kq_bitmap::create("three", 8, 8, 16), 0); }, true},
        {"deletematerial3d", [&] { s->deletematerial3d(0, 0); }, true},
        {"purgematerial3d", [&] { s->purgematerial3d(); }, true},
    };
    for (const move &m : moves) {
        // Taken before the move: it is the number of objects that must exist beforehand, one per
        // cell, however often each cell is asked for.
        const int nb = m.materials ? s->getnbmaterial3d() : s->getnbobj3d();
        for (int i = 0; i < nb; i++) {
            void *first = m.materials ? static_cast<void *>(s->getindexedmaterial3d(i))
                                      : static_cast<void *>(s->getindexedobj3d(i));
            ASSERT_NE(first, nullptr) << m.what;
            EXPECT_EQ(m.materials ? static_cast<void *>(s->getindexedmaterial3d(i))
                                  : static_cast<void *>(s->getindexedobj3d(i)),
                      first);
        }
        const char *tag = m.materials ? kq_material3d::source : kq_obj3d::source;
        EXPECT_EQ(blocksof(tag), nb) << m.what;
        m.run();
        // The objects of all cells have to go, not just those behind the change, because growing
        // the array can give the whole of it a new address. An object that stayed would point into
        // freed memory.
        EXPECT_EQ(blocksof(tag), 0) << m.what << ": no object keeps a cell that moved";
        // Found again at the new places, one object each.
        for (int i = 0; i < s->getnbobj3d(); i++)
            EXPECT_EQ(s->getindexedobj3d(i)->getbaseclass(), kq_scn3d_getindexedobj3d(s->getbaseclass(), i));
        for (int i = 0; i < s->getnbmaterial3d(); i++)
            EXPECT_EQ(s->getindexedmaterial3d(i)->getbaseclass(), kq_scn3d_getindexedmaterial3d(s->getbaseclass(), i));
        // Compares the object route with the plain route for a name lookup followed by an index
        // lookup. The index itself may differ from move to move.
        EXPECT_EQ(s->getobj3dindex(s->getnamedobj3d("b")),
                  kq_scn3d_getobj3dindex(s->getbaseclass(), kq_scn3d_getnamedobj3d(s->getbaseclass(), "b")));
    }
    // An index past the end and an unknown name both give null instead of an object over nothing.
    EXPECT_EQ(s->getindexedobj3d(99), nullptr);
    EXPECT_EQ(s->getnamedmaterial3d("none"), nullptr);
    // The merge left the other scene with its caller, so it needs a free of its own.
    other->free();
    EXPECT_EQ(s->free(), -1);
    for (const char *tag : {kq_scn3d::source, kq_obj3d::source, kq_material3d::source, kq_bitmap::source})
        EXPECT_EQ(blocksof(tag), 0) << tag << ": released with the scene";
}

// The scene frees its geometry through the geometry module, which runs no
// parent callback: the object it was given stays its caller's.
TEST_F(kq_scene3dhpp, a_scene_frees_its_geometry_with_the_geometrys_object)
{
    kq_scn3d *s = kq_scn3d::getparentclass(scene({"a", "b"}));
    kq_geom *g = kq_geom::newgeom(s, kq_geom_modetriangle);
    // From here on the geometry is released along with the scene, and the test does not free it
    // separately.
    s->setgeom(g);
    EXPECT_EQ(s->getgeom(), g);
    EXPECT_EQ(g->getscn3d(), s);
    EXPECT_EQ(s->free(), -1);
    // No geometry object is left after the scene's free, so g must not be used from this point on.
    EXPECT_EQ(blocksof(kq_geom::source), 0);
}

TEST_F(kq_scene3dhpp, a_skin_free_that_destroys_it_releases_it_and_its_scenes_objects)
{
    kq_world3d *w = kq_world3d::getparentclass(world);
    kq_skin *k = kq_skin::getparentclass(skin(world));
    kq_scn3d *level0 = k->getscn3d(0);
    ASSERT_NE(level0, nullptr);
    // Asking twice gives the same object, which belongs to the level's scene record and not to the
    // skin. A level that does not exist gives null.
    EXPECT_EQ(k->getscn3d(0), level0);
    EXPECT_EQ(k->getscn3d(1), nullptr);
    kq_obj3d *arm = level0->getnamedobj3d("arm"); // the level prefix is dropped
    ASSERT_NE(arm, nullptr);
    // Both calls return the new count: 1 after addref, then 0 and -1 from the two frees. At -1 the
    // skin is gone, and so are its level scene and the objects that were made for the scene and
    // for the arm.
    EXPECT_EQ(k->addref(), 1);
    EXPECT_EQ(k->free(w), 0);
    EXPECT_EQ(kq_skin_getparentclass(k->getbaseclass()), k) << "one holder left";
    EXPECT_EQ(k->free(w), -1);
    for (const char *tag : {kq_skin::source, kq_scn3d::source, kq_obj3d::source})
        EXPECT_EQ(blocksof(tag), 0) << tag;
}

// ---- methods against the plain operations ----

// What a call leaves besides its answer; a save writes one file per side.
struct outs {
    // Nine floats and seven 32-bit integers fill 64 bytes, so the pointers follow without a gap.
    // Padding between the members would bring undefined bytes into the raw comparison.
    float f[9] = {};
    int32_t i[7] = {};
    void *p[2] = {};
    const char *file = nullptr;
};
// The bytes ahead of file are compared and file itself is not, because its value differs between
// the two sides. A new output therefore has to be declared before it.
constexpr size_t outbytes = offsetof(outs, file);

template <typename A, typename B> struct forwardcase {
    // The two routes are plain function pointers, so the lambdas given for them cannot capture
    // anything. What they need beyond their parameters has to be a global, a static or a constant.
    const char *name;
    long (*plain)(A *, outs &);
    long (*method)(B *, outs &);
};

// One call as the plain operation on a record and as the method of the
// same name; the arguments may name the side's outputs (o).
#define KQ_FORWARD(module, name, ...)                                                                                  \
    {                                                                                                                  \
#name,                                                                                                        \
     [](auto *r, [[maybe_unused]] outs &o) -> long {                                                               \
         return answer([&] { return kq_##module##_##name(r __VA_OPT__(, ) __VA_ARGS__); });                        \
     },                                                                                                            \
     [](auto *w, [[maybe_unused]] outs &o) -> long { return answer([&] { return w->name(__VA_ARGS__); }); }        \
    }

// Each step on twin records, one plainly and one through its object: the
// same answers, outputs and saved bytes.
template <typename A, typename B> void expectforwards(const std::vector<forwardcase<A, B>> &steps, A *plain, B *object)
{
    // Both sets live through the whole table and are not cleared between steps. An output that a
    // step leaves alone keeps its earlier value and is compared again.
    outs a, b;
    a.file = "plain.sav";
    b.file = "method.sav";
    for (const forwardcase<A, B> &s : steps) {
        // The steps build on each other, as a setter changes what the next getter reads. Each step
        // runs on both twins before the next one starts, so they stay in the same state, and the
        // name printed belongs to the first step where they part.
        const long want = s.plain(plain, a);
        EXPECT_EQ(s.method(object, b), want) << s.name;
        EXPECT_EQ(std::memcmp(&a, &b, outbytes), 0) << s.name;
    }
    // Only tables with a save step leave files behind. The files are removed so that the next
    // table in the same test cannot compare old ones.
    if (std::filesystem::exists(a.file)) {
        EXPECT_EQ(readall(b.file), readall(a.file));
        std::filesystem::remove(a.file);
        std::filesystem::remove(b.file);
    }
}

int32_t countitem(float, float, float, float, float, float, float, void *item, void *user)
{
    // Calls without an item are passed over. The user pointer is the int32_t that counts, which is
    // an output of the side being run.
    if (item != nullptr)
        ++*static_cast<int32_t *>(user);
    return 0;
}

void *itemof(int32_t id, void *)
{
    // The mask keeps any id within the four items: 3 stays 3 and 5 becomes 1.
    return const_cast<float *>(itemcentre[id & 3]);
}

// Its address serves as a pointer value that both sides can share, and it has to be a global
// because the table's lambdas cannot capture a local.
int token = 0;
int lastnode = 0; // the deepest node of the test octrees, for the table's calls
kq_tmatrix identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};

TEST_F(kq_scene3dhpp, octree_methods_equal_the_plain_operations)
{
    kq_toctree *plain = octree();
    kq_octree *object = kq_octree::getparentclass(octree());
    // Nodes are numbered from 0, so the last one is the count less 1. The test needs a node that
    // holds an item, which the assertion confirms.
    const int leaf = kq_octree_getnbnode(plain) - 1;
    ASSERT_GT(kq_octree_nodegetnbinclude(plain, leaf), 0);
    lastnode = leaf;
    // The include steps follow one entry: it is read, replaced by id 3 with the address of token,
    // read back, and read again after updatepointer has asked itemof for the pointer of each id.
    // Near the end addref comes before free, so the free drops an extra holder and the record is
    // still there for the save.
    expectforwards<kq_toctree, kq_octree>(
        {
            KQ_FORWARD(octree, getnbnode),
            KQ_FORWARD(octree, getnblevel),
            KQ_FORWARD(octree, nodegetlevel, lastnode),
            KQ_FORWARD(octree, nodegetpos, lastnode, &o.f[0], &o.f[1], &o.f[2]),
            KQ_FORWARD(octree, nodegetsize, lastnode, &o.f[3], &o.f[4], &o.f[5]),
            KQ_FORWARD(octree, nodegetsphere, 0),
            KQ_FORWARD(octree, nodegetnbinclude, lastnode),
            KQ_FORWARD(octree, nodegetinclude, lastnode, 0, &o.i[0], &o.p[0]),
            KQ_FORWARD(octree, nodesetinclude, lastnode, 0, 3, &token),
            KQ_FORWARD(octree, nodegetinclude, lastnode, 0, &o.i[1], &o.p[1]),
            KQ_FORWARD(octree, updatepointer, itemof, nullptr),
            KQ_FORWARD(octree, nodegetinclude, lastnode, 0, &o.i[2], &o.p[0]),
            KQ_FORWARD(octree, setexclude, 0, 1, nullptr),
            KQ_FORWARD(octree, getexclude, 0, &o.i[3], &o.p[1]),
            KQ_FORWARD(octree, getnbexclude),
            KQ_FORWARD(octree, test, countitem, &o.i[4]),
            KQ_FORWARD(octree, optimize),
            KQ_FORWARD(octree, getnbnode),
            KQ_FORWARD(octree, addref),
            KQ_FORWARD(octree, getref),
            KQ_FORWARD(octree, free),
            KQ_FORWARD(octree, save, o.file),
        },
        plain, object);
    EXPECT_EQ(kq_octree::ginstall(), kq_octree_ginstall()) << "outside an import: no answer";
    kq_octree_free(plain);
    object->free();
}

TEST_F(kq_scene3dhpp, fastcol3d_methods_equal_the_plain_operations)
{
    kq_tfastcol3d *plain = floormesh();
    kq_fastcol3d *object = kq_fastcol3d::getparentclass(floormesh());
    // The floor has cells 0 and 1, and setters and getters on one cell are paired. As in the
    // octree table, the addref keeps the record alive through the free, so that it can still be
    // saved.
    expectforwards<kq_tfastcol3d, kq_fastcol3d>(
        {
            KQ_FORWARD(fastcol3d, getfacepos, 1, &o.f[0], &o.f[1], &o.f[2], &o.f[3], &o.f[4], &o.f[5], &o.f[6], &o.f[7],
                       &o.f[8]),
            KQ_FORWARD(fastcol3d, setfaceuserid, 1, 42),
            KQ_FORWARD(fastcol3d, getfaceuserid, 1),
            KQ_FORWARD(fastcol3d, setfacesector, 0, 3),
            KQ_FORWARD(fastcol3d, getfacesector, 0),
            KQ_FORWARD(fastcol3d, lockface, 0, 2, 1),
            KQ_FORWARD(fastcol3d, isfacelocked, 0, 2),
            KQ_FORWARD(fastcol3d, setfaceuserpointer, 1, &token),
            KQ_FORWARD(fastcol3d, getfaceuserpointer, 1),
            KQ_FORWARD(fastcol3d, test, &o.i[0], 0.2f, 0.0f, 0.2f, &o.f[0], &o.f[1], &o.f[2]),
            {"buildsector",
             [](kq_tfastcol3d *r, outs &o) -> long {
                 // Each side builds against a world of its own, so that the second run does not
                 // find what the first one added.
                 kq_tworld3d *w = kq_world3d_new("w");
                 // The returned mesh has a different address on each side. Reducing it to the
                 // address of token or null makes the two outputs comparable.
                 o.p[0] = kq_fastcol3d_buildsector(r, w) == r ? &token : nullptr;
                 kq_world3d_free(w);
                 return kq_fastcol3d_getfacesector(r, 0);
             },
             [](kq_fastcol3d *m, outs &o) -> long {
                 kq_world3d *w = kq_world3d::getparentclass(kq_world3d_new("w"));
                 o.p[0] = m->buildsector(w) == m->getbaseclass() ? &token : nullptr;
                 // Freeing the world's record also releases the object made two lines up, so that
                 // object needs no call of its own.
                 kq_world3d_free(w->getbaseclass());
                 return m->getfacesector(0);
             }},
            KQ_FORWARD(fastcol3d, addref),
            KQ_FORWARD(fastcol3d, getref),
            KQ_FORWARD(fastcol3d, free),
            KQ_FORWARD(fastcol3d, save, o.file),
        },
        plain, object);
    // The walker's face is reset without a mesh.
    int face = 7, plainface = 7;
    // Starts from 7 on both sides, so a reset that does nothing on one side shows as a difference.
    // An object without a record will do here, as the face number is the only thing touched.
    kq_fastcol3d().resettest(&face);
    kq_fastcol3d_resettest(&plainface);
    EXPECT_EQ(face, plainface);
    EXPECT_EQ(kq_fastcol3d::ginstall(), kq_fastcol3d_ginstall()) << "outside an import: no answer";
    kq_fastcol3d_free(plain);
    object->free();
}

kq_tgeommesh *firstmesh(kq_tgeom *g)
{
    // First of three helpers that step from geometry to mesh, to face list, to triangle vertex.
    // Both routes use them, so the method named in a table row is the single difference between
    // the two sides.
    return kq_geom_getindexedmesh(g, 0);
}
kq_tgeomfacelist *firstlist(kq_tgeommesh *m)
{
    return kq_geom_meshgetindexedfacelist(m, 0);
}
kq_tgeomvertex *firstvertex(kq_tgeommesh *m)
{
    return kq_geom_facelistgetindexedtriangle(firstlist(m), 0);
}

// A mesh, face list or vertex method on an object without a record, and
// the operation of the same name on the same arguments.
#define KQ_RECORDLESS(name, ...)                                                                                       \
    {                                                                                                                  \
#name,                                                                                                        \
     [](kq_tgeommesh *m, [[maybe_unused]] outs &o) -> long { return answer([&] { return kq_geom_##name(__VA_ARGS__); }); }, \
     [](kq_tgeommesh *m, [[maybe_unused]] outs &o) -> long {                                                       \
         kq_geom none;                                                                                             \
         return answer([&] { return none.name(__VA_ARGS__); });                                                    \
     }        \
    }

TEST_F(kq_scene3dhpp, geom_methods_equal_the_plain_operations)
{
    kq_scn3d *s = kq_scn3d::getparentclass(scene({"a", "b"}));
    s->insertmaterial3d(kq_bitmap::create("wall", 8, 8, 16), 0);
    // Both geometries are built from the same scene, which therefore has to outlive the two of
    // them.
    kq_tgeom *plain = kq_geom_new(s->getbaseclass(), kq_geom_modetriangle);
    kq_geom *object = kq_geom::newgeom(s, kq_geom_modetriangle);
    // Two objects give meshes 0 and 1, so index 1 is the last valid one and index 2 tests the step
    // past the end. The table has no free to match its addref, which leaves both geometries with a
    // count of 1.
    expectforwards<kq_tgeom, kq_geom>(
        {
            KQ_FORWARD(geom, getnbmesh),
            KQ_FORWARD(geom, getnbtriangle),
            KQ_FORWARD(geom, getnbface),
            KQ_FORWARD(geom, getindexedmesh, 1),
            KQ_FORWARD(geom, getindexedmesh, 2),
            {"updatescn3d", [](kq_tgeom *r, outs &) -> long { return kq_geom_updatescn3d(r, kq_geom_getscn3d(r)); },
             [](kq_geom *g, outs &) -> long { return g->updatescn3d(g->getscn3d()); }},
            KQ_FORWARD(geom, addref),
            KQ_FORWARD(geom, getref),
            KQ_FORWARD(geom, save, o.file),
        },
        plain, object);
    // Here both sides take a plain mesh, because these methods work on their arguments and not on
    // the record of the object. The triangle count is asked for before and after meshfreevertex,
    // so the answers must also agree once the vertices have gone.
    expectforwards<kq_tgeommesh, kq_tgeommesh>(
        {
            KQ_RECORDLESS(meshgetnbfacelist, m),
            KQ_RECORDLESS(meshgetnbtriangle, m),
            KQ_RECORDLESS(meshgetnbface, m),
            KQ_RECORDLESS(meshgetnumobj3d, m),
            KQ_RECORDLESS(facelistgetrender, firstlist(m)),
            KQ_RECORDLESS(facelistgetnummaterial3d, firstlist(m)),
            KQ_RECORDLESS(facelistgettriangleprimitivecount, firstlist(m), 0),
            KQ_RECORDLESS(facelistsettriangleid, firstlist(m), 7),
            KQ_RECORDLESS(facelistgettriangleid, firstlist(m)),
            KQ_RECORDLESS(getnextfacelist, firstlist(m)),
            KQ_RECORDLESS(vertexgetpos, firstvertex(m), &o.f[0], &o.f[1], &o.f[2]),
            KQ_RECORDLESS(vertexgetcoordmap, firstvertex(m), &o.f[3], &o.f[4]),
            KQ_RECORDLESS(vertexgetpointindex, firstvertex(m)),
            KQ_RECORDLESS(vertexgetnormal, m, firstvertex(m), &o.f[5], &o.f[6], &o.f[7]),
            KQ_RECORDLESS(vertexgetpospointer, m, firstvertex(m)),
            KQ_RECORDLESS(facelistgetnbtriangle, firstlist(m)),
            KQ_RECORDLESS(meshfreevertex, m),
            KQ_RECORDLESS(facelistgetnbtriangle, firstlist(m)),
        },
        firstmesh(plain), object->getindexedmesh(0));
    // Records in the lists come back as their objects.
    kq_tgeommesh *mesh = object->getindexedmesh(1);
    kq_obj3d *b = kq_geom().meshgetobj3d(mesh);
    ASSERT_NE(b, nullptr);
    // The mesh leads back to the object that the scene already has for that cell, not to a new
    // one.
    EXPECT_EQ(b, s->getindexedobj3d(1));
    EXPECT_EQ(kq_geom().facelistgetmaterial3d(firstlist(mesh)), s->getindexedmaterial3d(0));
    EXPECT_EQ(kq_geom::ginstall(), kq_geom_ginstall());
    // Freed twice, since the addref in the table was not undone there. The method route shows the
    // same countdown, 0 and then -1.
    kq_geom_free(plain);
    kq_geom_free(plain);
    EXPECT_EQ(object->free(), 0);
    EXPECT_EQ(object->free(), -1);
    s->free();
}

TEST_F(kq_scene3dhpp, material3d_methods_equal_the_plain_operations)
{
    kq_tmaterial3d *plain = material();
    kq_material3d *object = kq_material3d::getparentclass(material());
    // Setters come right before the getters that read them, and the animation steps share one
    // state: the type is set to wave before both type questions are asked, and enabled is asked on
    // either side of the disable. Changing the order changes what is being compared.
    expectforwards<kq_tmaterial3d, kq_material3d>(
        {
            KQ_FORWARD(material3d, setanimationspeed, 70000),
            KQ_FORWARD(material3d, getanimationspeed),
            KQ_FORWARD(material3d, setanimationsize, 9, 3),
            KQ_FORWARD(material3d, getanimationsize, &o.i[0], &o.i[1]),
            KQ_FORWARD(material3d, setanimationtypewave),
            KQ_FORWARD(material3d, isanimationtypewave),
            KQ_FORWARD(material3d, isanimationtypeblock),
            KQ_FORWARD(material3d, isanimationenabled),
            KQ_FORWARD(material3d, disableanimation),
            KQ_FORWARD(material3d, isanimationenabled),
            KQ_FORWARD(material3d, setdynamic, 1),
            KQ_FORWARD(material3d, isdynamic),
            KQ_FORWARD(material3d, getmipmap),
            KQ_FORWARD(material3d, setfiltering, 0),
            KQ_FORWARD(material3d, getfiltering),
            KQ_FORWARD(material3d, sethandle3dindex, 4),
            KQ_FORWARD(material3d, gethandle3dindex),
            KQ_FORWARD(material3d, getcachedtextureinfo, &o.i[2], &o.i[3]),
            {"merge",
             [](kq_tmaterial3d *r, outs &) -> long {
                 // The merge leaves the other material with the caller, who frees it. The long
                 // carries two results, the merge answer in thousands and the speed below them, so
                 // a merge answer of 1 with a speed of 99 would read 1099.
                 kq_tmaterial3d *other = kq_material3d_new();
                 kq_material3d_setanimationspeed(other, 99);
                 const long merged = kq_material3d_merge(r, other);
                 kq_material3d_free(other);
                 return merged * 1000 + kq_material3d_getanimationspeed(r);
             },
             [](kq_material3d *m, outs &) -> long {
                 kq_material3d *other = kq_material3d::newmaterial3d();
                 other->setanimationspeed(99);
                 const long merged = m->merge(other);
                 other->free();
                 return merged * 1000 + m->getanimationspeed();
             }},
            {"setbitmap, getbitmap",
             [](kq_tmaterial3d *r, outs &) -> long {
                 // The old bitmap is fetched before it is replaced, because setbitmap does not
                 // free it and its pointer would be lost afterwards.
                 kq_tbitmap *old = kq_material3d_getbitmap(r);
                 kq_material3d_setbitmap(r, kq_bitmap_create("floor", 40, 20, 24));
                 kq_bitmap_free(old);
                 return kq_bitmap_getsizex(kq_material3d_getbitmap(r));
             },
             [](kq_material3d *m, outs &) -> long {
                 // The method route hands over objects instead of records, but has the same duty:
                 // the replaced bitmap is the caller's to free.
                 kq_bitmap *old = m->getbitmap();
                 m->setbitmap(kq_bitmap::create("floor", 40, 20, 24));
                 old->free();
                 return m->getbitmap()->getsizex();
             }},
            {"generatetexture",
             [](kq_tmaterial3d *r, outs &) -> long {
                 // The texture is a new bitmap that belongs to the caller, so its depth is read
                 // before it is freed.
                 kq_tbitmap *t = kq_material3d_generatetexture(r, nullptr, kq_material3d_texturetype32bit, 16);
                 const long bits = kq_bitmap_getbitpixel(t);
                 kq_bitmap_free(t);
                 return bits;
             },
             [](kq_material3d *m, outs &) -> long {
                 kq_bitmap *t = m->generatetexture(nullptr, kq_material3d_texturetype32bit, 16);
                 const long bits = t->getbitpixel();
                 t->free();
                 return bits;
             }},
            KQ_FORWARD(material3d, check),
            KQ_FORWARD(material3d, addref),
            KQ_FORWARD(material3d, getref),
            KQ_FORWARD(material3d, free),
            KQ_FORWARD(material3d, save, o.file),
        },
        plain, object);
    kq_material3d_free(plain);
    object->free();
}

// The array statics pass their arguments; cells come back as objects and
// lose them when the array moves.
TEST_F(kq_scene3dhpp, material_arrays_through_the_class)
{
    int nb = 0;
    kq_tmaterial3d *cells = nullptr;
    // The count and the array go in by address, because an insert raises the one and may move the
    // other. After the two inserts the indexes 0 and 1 are valid, and index 2 gives null.
    kq_material3d::arrayinsert(&nb, &cells, kq_bitmap_create("one", 8, 8, 16));
    kq_material3d::arrayinsert(&nb, &cells, kq_bitmap_create("two", 8, 8, 16));
    ASSERT_EQ(nb, 2);
    kq_material3d *second = kq_material3d::arraygetmaterial(nb, cells, 1);
    ASSERT_NE(second, nullptr);
    // The object refers to the cell inside the array and not to a copy of it, which is why it
    // becomes stale as soon as the array moves.
    EXPECT_EQ(second->getbaseclass(), &cells[1]);
    EXPECT_EQ(kq_material3d::arraygetmaterialindex(nb, cells, second), 1);
    EXPECT_EQ(kq_material3d::arraygetmaterialindex(nb, cells, nullptr), 0) << "not asked: the plain answer is -1";
    EXPECT_EQ(kq_material3d_arraygetmaterialindex(nb, cells, nullptr), -1);
    EXPECT_EQ(kq_material3d::arraygetmaterial(nb, cells, 2), nullptr);
    kq_bitmap *bitmap = kq_material3d::arraygetbitmap(nb, cells, 0);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->getbaseclass(), cells[0].bitmap);
    // Objects taken earlier, such as second, are released by this insert and must not be used
    // below. The next lookup makes a new one over the cell's present address.
    kq_material3d::arrayinsert(&nb, &cells, kq_bitmap_create("three", 8, 8, 16));
    EXPECT_EQ(blocksof(kq_material3d::source), 0) << "the cells moved";
    EXPECT_EQ(kq_material3d::arraygetmaterial(nb, cells, 1)->getbaseclass(), &cells[1]);
    // The bitmaps are freed one by one before the array, since the cells hold the pointers to
    // them. Freeing a bitmap's record also releases the object that was made for it.
    for (int i = 0; i < nb; i++)
        kq_bitmap_free(cells[i].bitmap);
    kq_material3d::arrayfree(&nb, &cells);
    EXPECT_EQ(nb, 0);
    EXPECT_EQ(blocksof(kq_material3d::source), 0);
    EXPECT_EQ(blocksof(kq_bitmap::source), 0);
    // Element 0 goes to the method and element 1 to the plain function. Both begin at 5, so an
    // output written by just one of them makes the pair differ.
    int alpha[2] = {5, 5}, size[2] = {5, 5};
    EXPECT_EQ(kq_material3d::getinfotxc("missing.txc", &alpha[0], &size[0]),
              kq_material3d_getinfotxc("missing.txc", &alpha[1], &size[1]));
    EXPECT_EQ(alpha[0], alpha[1]);
    EXPECT_EQ(size[0], size[1]);
    EXPECT_EQ(kq_material3d::loadtxc("missing.txc", kq_material3d_texturetype16bit, 16), nullptr);
    EXPECT_EQ(kq_material3d::iscachedtexturememory(), kq_material3d_iscachedtexturememory());
    EXPECT_EQ(kq_material3d::getcachedtexturedirectorymask(2), kq_material3d_getcachedtexturedirectorymask(2));
}

TEST_F(kq_scene3dhpp, obj3d_methods_equal_the_plain_operations)
{
    kq_tscn3d *plainscene = scene({"a", "b"});
    kq_scn3d *scene3d = kq_scn3d::getparentclass(scene({"a", "b"}));
    // Static, so that the lambdas in the table can take its address without capturing it.
    static const kq_tquatern key{1, 2, 3, 0, 0, 0, 1};
    // The object starts with points 0 to 2 and face 0. Inserting a point gives it index 3, which
    // the new face 1, 2, 3 needs, and that face becomes face 1, which the normal and material
    // steps then ask about. The insertions have to stay ahead of these steps.
    expectforwards<kq_tobj3d, kq_obj3d>(
        {
            KQ_FORWARD(obj3d, getnbpoint),
            KQ_FORWARD(obj3d, getnbface),
            KQ_FORWARD(obj3d, setname, "arm"),
            KQ_FORWARD(obj3d, getname),
            KQ_FORWARD(obj3d, setpos, 1, 2, 3),
            KQ_FORWARD(obj3d, getpos, &o.f[0], &o.f[1], &o.f[2]),
            KQ_FORWARD(obj3d, insertpoint, 5, 5, 5),
            KQ_FORWARD(obj3d, setpointsrc3d, 1, 7, 8, 9),
            KQ_FORWARD(obj3d, getpointsrc3d, 1, &o.f[3], &o.f[4], &o.f[5]),
            KQ_FORWARD(obj3d, insertface, 1, 2, 3),
            KQ_FORWARD(obj3d, getnbtriangle),
            KQ_FORWARD(obj3d, getnbpointface, 1),
            KQ_FORWARD(obj3d, getnormalface, 1, &o.f[6], &o.f[7], &o.f[8]),
            KQ_FORWARD(obj3d, setfacecolor, 0, 0, 1, 2, 3, 4),
            KQ_FORWARD(obj3d, getfacecolor, 0, 0, &o.i[0], &o.i[1], &o.i[2], &o.i[3]),
            KQ_FORWARD(obj3d, setfacematerial, 1, 0, 6),
            KQ_FORWARD(obj3d, getfacematerial, 1, 0),
            KQ_FORWARD(obj3d, setenvmap),
            KQ_FORWARD(obj3d, getenvmap),
            KQ_FORWARD(obj3d, hide),
            KQ_FORWARD(obj3d, ishidden),
            KQ_FORWARD(obj3d, unsetstaticgeom),
            KQ_FORWARD(obj3d, isstaticgeom),
            KQ_FORWARD(obj3d, setcollisionid, 5u),
            KQ_FORWARD(obj3d, getcollisionid),
            KQ_FORWARD(obj3d, calculatebox, &o.f[0], &o.f[1], &o.f[2], &o.f[3], &o.f[4], &o.f[5]),
            KQ_FORWARD(obj3d, insertquaternanim, 0, &key),
            KQ_FORWARD(obj3d, getnbquaternanim),
            KQ_FORWARD(obj3d, insertcustommatrix),
            KQ_FORWARD(obj3d, getcustommatrix),
            {"insertanim from itself",
             [](kq_tobj3d *r, outs &) -> long {
                 // Source and target are the same object here, so the insert reads from the list
                 // it is adding to. The resulting number of keys is what the two sides compare.
                 kq_obj3d_insertanim(r, 0, r);
                 return kq_obj3d_getnbquaternanim(r);
             },
             [](kq_obj3d *m, outs &) -> long {
                 m->insertanim(0, m);
                 return m->getnbquaternanim();
             }},
            {"facetesselate in its scene",
             [](kq_tobj3d *r, outs &) -> long {
                 // The split may need the owning scene, so the plain route passes the cell's scn3d
                 // and the method route passes the object of that same scene. Faces count in
                 // hundreds and points below them: 3 faces and 6 points would read 306.
                 kq_obj3d_facetesselate(r->scn3d, r, 0, 1);
                 return kq_obj3d_getnbface(r) * 100 + kq_obj3d_getnbpoint(r);
             },
             [](kq_obj3d *m, outs &) -> long {
                 m->facetesselate(kq_scn3d::getparentclass(m->getbaseclass()->scn3d), 0, 1);
                 return m->getnbface() * 100 + m->getnbpoint();
             }},
            KQ_FORWARD(obj3d, insertmorphanimobj3d, 0, nullptr),
            KQ_FORWARD(obj3d, weld),
            KQ_FORWARD(obj3d, getnbpoint),
        },
        &plainscene->obj3d[0], scene3d->getindexedobj3d(0));
    // The cells belong to their scenes, so it is the scenes that are freed. The object made for
    // the cell goes with its scene.
    kq_scn3d_free(plainscene);
    scene3d->free();
}

TEST_F(kq_scene3dhpp, scn3d_methods_equal_the_plain_operations)
{
    kq_tscn3d *plain = scene({"a", "b"});
    kq_scn3d *object = kq_scn3d::getparentclass(scene({"a", "b"}));
    // The scene starts with objects 0 and 1. The insert makes 3, the copy 4 and the delete at
    // index 2 brings it back to 3, while a and b keep their places for the later steps that use
    // index 0 and 1. The link step likewise has to precede the questions about parents and
    // children.
    expectforwards<kq_tscn3d, kq_scn3d>(
        {
            KQ_FORWARD(scn3d, getnbobj3d),
            KQ_FORWARD(scn3d, setname, "hall"),
            KQ_FORWARD(scn3d, getname),
            KQ_FORWARD(scn3d, setcount, 300u),
            KQ_FORWARD(scn3d, addcount, 5u),
            KQ_FORWARD(scn3d, getcount),
            KQ_FORWARD(scn3d, setcamera, 1, 2, 3, 10, 20, 9000),
            KQ_FORWARD(scn3d, getcamera, &o.f[0], &o.f[1], &o.f[2]),
            KQ_FORWARD(scn3d, setflag, kq_scn3d_flagmatrixmul),
            KQ_FORWARD(scn3d, getflag),
            KQ_FORWARD(scn3d, calculatebox, &o.f[0], &o.f[1], &o.f[2], &o.f[3], &o.f[4], &o.f[5]),
            KQ_FORWARD(scn3d, calculatesphere, &o.f[6], &o.f[7], &o.f[8], &o.f[0]),
            KQ_FORWARD(scn3d, linkobj3d, 1, 0),
            KQ_FORWARD(scn3d, getobj3dparent, 1),
            KQ_FORWARD(scn3d, getobj3dnbchild, 0),
            KQ_FORWARD(scn3d, isparentobj3d, 1, 0),
            KQ_FORWARD(scn3d, getnbparentobj3d),
            KQ_FORWARD(scn3d, insertobj3d, "c", 9, 9, 9),
            KQ_FORWARD(scn3d, copyobj3d, 0),
            KQ_FORWARD(scn3d, deleteobj3d, 2),
            KQ_FORWARD(scn3d, getnbobj3d),
            KQ_FORWARD(scn3d, insertcameraanimangle, 0, 1, 2, 3, 4, 5, 6),
            KQ_FORWARD(scn3d, getnbcameraanim),
            KQ_FORWARD(scn3d, getcameraanimangle, 0, &o.f[0], &o.f[1], &o.f[2], &o.i[0], &o.i[1], &o.i[2]),
            {"insertmaterial3d, getmaterial3dindex",
             [](kq_tscn3d *r, outs &) -> long {
                 // The index from the insert goes in the tens and the index found by name in the
                 // units, so the two agree when both digits are the same, as in 11.
                 const long index = kq_scn3d_insertmaterial3d(r, kq_bitmap_create("tile", 8, 8, 16), 0);
                 return index * 10 + kq_scn3d_getmaterial3dindex(r, kq_scn3d_getnamedmaterial3d(r, "tile"));
             },
             [](kq_scn3d *s, outs &) -> long {
                 const long index = s->insertmaterial3d(kq_bitmap::create("tile", 8, 8, 16), 0);
                 return index * 10 + s->getmaterial3dindex(s->getnamedmaterial3d("tile"));
             }},
            {"replacematerial3d",
             [](kq_tscn3d *r, outs &) -> long {
                 // The first bitmap was 8 wide and this one is 16, so the width read back tells
                 // whether the material at index 0 really changed.
                 kq_scn3d_replacematerial3d(r, kq_bitmap_create("stone", 16, 16, 16), 0);
                 return kq_bitmap_getsizex(kq_material3d_getbitmap(kq_scn3d_getindexedmaterial3d(r, 0)));
             },
             [](kq_scn3d *s, outs &) -> long {
                 s->replacematerial3d(kq_bitmap::create("stone", 16, 16, 16), 0);
                 return s->getindexedmaterial3d(0)->getbitmap()->getsizex();
             }},
            {"insertobj3dface",
             [](kq_tscn3d *r, outs &) -> long {
                 // The caller makes the stream, fills it and frees it after the insert, which
                 // reads from it without taking it over.
                 kq_tstream *face = kq_stream_new();
                 facestream(face);
                 kq_scn3d_insertobj3dface(r, 1, face);
                 kq_stream_free(face);
                 return kq_obj3d_getnbface(kq_scn3d_getindexedobj3d(r, 1));
             },
             [](kq_scn3d *s, outs &) -> long {
                 kq_stream *face = kq_stream::newstream();
                 // The helper writes to plain streams, so the object's record is passed to it.
                 // Both routes then read identical bytes.
                 facestream(face->getbaseclass());
                 // The method has a middle argument that the plain function lacks, and the value
                 // given for it must not change the resulting face count.
                 s->insertobj3dface(1, 12345, face);
                 face->free();
                 return s->getindexedobj3d(1)->getnbface();
             }},
            {"insertobj3dsimpleface",
             [](kq_tscn3d *r, outs &) -> long {
                 // Three calls make up one face, in a fixed order: start returns the stream for 3
                 // corners, each corner is added to it, and the last call turns it into a face of
                 // object 0. Neither side frees the stream itself.
                 kq_tstream *face = kq_scn3d_startinsertobj3dsimpleface(r, 3);
                 // The corners come out as (0, 1, 0), (1, 1, 1) and (2, 1, 4), which are not on
                 // one line, so the triangle has an area.
                 for (int k = 0; k < 3; k++)
                     kq_scn3d_insertobj3dsimplepoint(r, face, float(k), 1, float(k * k), 9, 8, 7, 6, 0, 1);
                 kq_scn3d_insertobj3dsimpleface(r, face, 0, 0, 1, 0, 255, 1, 2, 3, 12, 0);
                 return kq_obj3d_getnbface(kq_scn3d_getindexedobj3d(r, 0));
             },
             [](kq_scn3d *s, outs &) -> long {
                 kq_stream *face = s->startinsertobj3dsimpleface(3);
                 for (int k = 0; k < 3; k++)
                     s->insertobj3dsimplepoint(face, float(k), 1, float(k * k), 9, 8, 7, 6, 0, 1);
                 s->insertobj3dsimpleface(face, 0, 0, 1, 0, 255, 1, 2, 3, 12, 0);
                 return s->getindexedobj3d(0)->getnbface();
             }},
            {"mergescn3d, insertcameraanim",
             [](kq_tscn3d *r, outs &) -> long {
                 // The copy is needed as a second scene with the same content. It stays with the
                 // caller after the merge and still serves as the source for the camera keys, so
                 // it is freed last. Objects count in hundreds and camera keys below them.
                 kq_tscn3d *other = kq_scn3d_copy(r);
                 kq_scn3d_mergescn3d(r, other);
                 kq_scn3d_insertcameraanim(r, 1, other);
                 kq_scn3d_free(other);
                 return kq_scn3d_getnbobj3d(r) * 100 + kq_scn3d_getnbcameraanim(r);
             },
             [](kq_scn3d *s, outs &) -> long {
                 kq_scn3d *other = s->copy();
                 s->mergescn3d(other);
                 s->insertcameraanim(1, other);
                 other->free();
                 return s->getnbobj3d() * 100 + s->getnbcameraanim();
             }},
            KQ_FORWARD(scn3d, addambient, 10, 20, 30),
            KQ_FORWARD(scn3d, addomnistatic, nullptr, 0, 0, 0, &identity, 5, 6, 7, 0, 0, 0, 100),
            KQ_FORWARD(scn3d, testcol3dspheresrc, 0, 0.2f, 0.2f, 0, 2, &o.f[0], &o.f[1], &o.f[2], &o.i[0], &o.i[1],
                       &o.f[3], &o.f[4], &o.f[5]),
            KQ_FORWARD(scn3d, weld),
            KQ_FORWARD(scn3d, iswelded),
            KQ_FORWARD(scn3d, addref),
            KQ_FORWARD(scn3d, getref),
            KQ_FORWARD(scn3d, free),
            KQ_FORWARD(scn3d, save, o.file),
        },
        plain, object);
    // One free is enough here, since the table has already undone its addref.
    kq_scn3d_free(plain);
    object->free();
}

TEST_F(kq_scene3dhpp, skin_methods_equal_the_plain_operations)
{
    kq_tskin *plain = skin(world);
    kq_skin *object = kq_skin::getparentclass(skin(world));
    // The clip is renamed to run and then looked up as RUN, so both routes must treat the case of
    // letters alike. Names, events and blends are set before they are read, and the clip is
    // initialised before it is updated.
    expectforwards<kq_tskin, kq_skin>(
        {
            KQ_FORWARD(skin, getnblod),
            KQ_FORWARD(skin, getnbanim),
            KQ_FORWARD(skin, getanimname, 0),
            KQ_FORWARD(skin, setanimname, 0, "run"),
            KQ_FORWARD(skin, getnamedanim, "RUN"),
            KQ_FORWARD(skin, getanimsize, 0),
            KQ_FORWARD(skin, getanimstart, 0),
            KQ_FORWARD(skin, setanimevent, 0, 1),
            KQ_FORWARD(skin, getanimevent, 0),
            KQ_FORWARD(skin, setanimblend, 0, kq_skinanim_blendtypehalf),
            KQ_FORWARD(skin, getanimblend, 0),
            KQ_FORWARD(skin, initanim, 0),
            KQ_FORWARD(skin, updateanim, 0, 0, &o.i[0]),
            KQ_FORWARD(skin, initanimblend, 0, 0),
            KQ_FORWARD(skin, makeweld, 0, 1),
            KQ_FORWARD(skin, getnbweld, 0),
            KQ_FORWARD(skin, check),
            {"getscn3d", [](kq_tskin *r, outs &) -> long { return kq_scn3d_getnbobj3d(kq_skin_getscn3d(r, 0)); },
             [](kq_skin *k, outs &) -> long { return k->getscn3d(0)->getnbobj3d(); }},
            {"process for a level",
             [](kq_tskin *r, outs &o) -> long {
                 // An empty level on the stack is enough for this call. What process leaves in the
                 // scene of level 0, its camera and its flags, is read back and compared, as that
                 // is where its effect can be seen.
                 kq_tbase level{};
                 kq_skin_process(r, &level, 0, 1, 2, 3, 0, 2048, 0, nullptr, 0, 0, 1.0f, 0);
                 kq_scn3d_getcamera(kq_skin_getscn3d(r, 0), &o.f[0], &o.f[1], &o.f[2]);
                 return kq_scn3d_getflag(kq_skin_getscn3d(r, 0));
             },
             [](kq_skin *k, outs &o) -> long {
                 kq_tbase level{};
                 // The level and its object are both locals that end together. No release runs on
                 // the level, so the pair left in it does no harm.
                 kq_base base(&level);
                 k->process(&base, 0, 1, 2, 3, 0, 2048, 0, nullptr, 0, 0, 1.0f, 0);
                 k->getscn3d(0)->getcamera(&o.f[0], &o.f[1], &o.f[2]);
                 return k->getscn3d(0)->getflag();
             }},
            KQ_FORWARD(skin, addref),
            KQ_FORWARD(skin, getref),
            KQ_FORWARD(skin, save, o.file),
        },
        plain, object);
    // Two frees per skin, because the table adds a holder and has no free step: that method needs
    // the world, which the lambdas cannot capture.
    kq_skin_free(world, plain);
    kq_skin_free(world, plain);
    // The world's object is asked for just to pass it to the method. It stays attached to the
    // world and is released with it in TearDown.
    kq_world3d *w = kq_world3d::getparentclass(world);
    object->free(w);
    object->free(w);
}

// ---- the classes' import callbacks ----

// Each class's ginstall is its module's import: an "all" import registers
// exactly the module's rows.
TEST_F(kq_scene3dhpp, each_class_ginstall_answers_an_import_with_its_modules_rows)
{
    // The last column is the exact number of functions each module registers, so adding a function
    // to a module's table means changing its number here.
    const struct {
        const char *name;
        int (*ginstall)();
        int rows;
    } cases[] = {
        {"octree", kq_octree::ginstall, 32},        {"fastcol3d", kq_fastcol3d::ginstall, 23},
        {"geom", kq_geom::ginstall, 65},            {"material3d", kq_material3d::ginstall, 72},
        {"obj3d", kq_obj3d::ginstall, 151},         {"scn3d", kq_scn3d::ginstall, 144},
        {"skin", kq_skin::ginstall, 53},
    };
    for (const auto &c : cases) {
        // The plugin is installed afresh for each class and uninstalled after it, because the
        // function count would otherwise include the rows of the classes before.
        kq_plugin_install();
        setimport("all", 1);
        EXPECT_EQ(c.ginstall(), 1) << c.name;
        EXPECT_EQ(kq_plugin_callbackgetnbfunction(), c.rows) << c.name;
        // A name that belongs to none of the modules is refused with 0, so the 1 above is an
        // answer to the name and not a fixed result.
        setimport("tolvenarkq.kq_none", 1);
        EXPECT_EQ(c.ginstall(), 0) << c.name;
        kq_plugin_uninstall();
    }
}

} // namespace
