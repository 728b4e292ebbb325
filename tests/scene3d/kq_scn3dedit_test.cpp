/*
 * Checks the operations that edit a scene: deleting and copying objects, materials and whole
 * scenes, printing the status, moving the camera, scaling, welding, snapping, mapping and dropping
 * octrees. The fixture builds small scenes through the face stream and the tests then compare
 * names, roots, child lists and material slots with expected ones. Owners set on objects, octrees
 * and materials share one callback that counts releases. TearDown checks the scene's invariants
 * before freeing it, so a test has to leave a consistent scene behind. Tests that replace engine
 * settings or driver functions put the old ones back before they end.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstdint>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_driver.h"
#include "kq_mem.h"
#include "kq_obj3d.h"
#include "kq_profile.h"
#include "kq_scn3d.h"
#include "kq_stream.h"
#include "kq_testscn3d.h"
#include "kq_xarray.h"

namespace {

// Number of owner callbacks since the last reset. SetUp clears it, and a test that loops over
// cases has to clear it itself between them.
int released = 0;
void onrelease(void *)
{
    released++;
}

// Scenes built through the face stream; afterwards no stream and no heap
// block may be left, so every free path is counted.
class kq_scn3dedittest : public kq_streamtest {
protected:
    void SetUp() override
    {
        // The base fixture starts first, so the scene's own allocations fall under its
        // bookkeeping; TearDown frees the scene before the base fixture finishes.
        kq_streamtest::SetUp();
        released = 0;
        scene = kq_scn3d_new();
    }
    void TearDown() override
    {
        if (scene != nullptr) {
            // Checked before the free, while the links and arrays can still be inspected.
            EXPECT_TRUE(kq_testscn3d_invariants(scene, true));
            kq_scn3d_free(scene);
        }
        kq_streamtest::TearDown();
    }
    void objects(int n)
    {
        // Object i is named "o" plus its number, so names() shows which objects survive an edit
        // even after their indexes have changed.
        for (int i = 0; i < n; i++)
            kq_scn3d_insertobj3d(scene, ("o" + std::to_string(i)).c_str(), float(i), 0.0f, 0.0f);
    }
    // A one-channel triangle of material m at height y.
    void triangle(kq_tscn3d *s, int index, int material, float y = 0.0f)
    {
        // The corners are (0, y, 0), (1, y, 0) and (0, y, 1). The material number need not name an
        // existing material yet: several tests add faces first, or have no materials at all.
        kq_tstream *st = kq_scn3d_startinsertobj3dsimpleface(s, 3);
        kq_scn3d_insertobj3dsimplepoint(s, st, 0.0f, y, 0.0f, 255, 1, 2, 3, 0.0f, 0.0f);
        kq_scn3d_insertobj3dsimplepoint(s, st, 1.0f, y, 0.0f, 255, 1, 2, 3, 1.0f, 0.0f);
        kq_scn3d_insertobj3dsimplepoint(s, st, 0.0f, y, 1.0f, 255, 1, 2, 3, 0.0f, 1.0f);
        kq_scn3d_insertobj3dsimpleface(s, st, index, 0, 1, material, 255, 9, 9, 9, 0, 0);
    }
    // A one-channel polygon of n corners on a circle of the given radius,
    // texels preset to 7.
    void polygon(kq_tscn3d *s, int index, int n, float radius, float y = 0.0f)
    {
        kq_tstream *st = kq_scn3d_startinsertobj3dsimpleface(s, n);
        for (int k = 0; k < n; k++) {
            // A full turn is 8192 steps of the cosine and sine tables, and the mask keeps the
            // index inside it. Four corners give steps 0, 2048, 4096 and 6144. With a radius of 0
            // the corners all fall on one place, which the welding test uses.
            const int a = (k * 8192 / n) & 0x1fff;
            kq_scn3d_insertobj3dsimplepoint(s, st, radius * kq_math_fcos[a], y, radius * kq_math_fsin[a], 255, 1, 2, 3,
                                            7.0f, 7.0f);
        }
        kq_scn3d_insertobj3dsimpleface(s, st, index, 0, 1, 0, 255, 9, 9, 9, 0, 0);
    }
    // Owners on every object and octree, counted when let go.
    void watch(kq_tscn3d *s)
    {
        // Puts two owners on each object, one on the object and one on its octree, so letting go
        // of n watched objects counts 2n. The owner value is the object's own address, so this has
        // to run after the last object is added.
        for (int i = 0; i < s->nbobj3d; i++) {
            kq_obj3d_setparentclass(&s->obj3d[i], &s->obj3d[i], onrelease);
            s->obj3d[i].octree.parentvalue = &s->obj3d[i];
            s->obj3d[i].octree.parentcallback = onrelease;
        }
    }
    // A one-node octree over the object's faces, ids in reverse.
    void octree(kq_tobj3d *o)
    {
        // The items hold pointers into the object's face array, so the octree is built after the
        // faces. With two faces, item 0 names face 1 and item 1 names face 0. The reversed order
        // makes an item's place differ from its face id, so code that confuses the two is noticed.
        kq_array_createdebug(&o->octree.nbnode, kq_testscn3d_cells(&o->octree.node), sizeof(kq_toctreenode), 1,
                             "test", __LINE__);
        kq_toctreenode &n = o->octree.node[0];
        kq_array_createdebug(&n.nbinclude, kq_testscn3d_cells(&n.include), sizeof(kq_toctreeitem), o->nbface,
                             "test", __LINE__);
        for (int f = 0; f < o->nbface; f++)
            n.include[f] = {o->nbface - 1 - f, &o->face[o->nbface - 1 - f]};
        o->octree.nblevel = 1;
    }
    kq_tbitmap *bitmap(const char *name, int side = 8)
    {
        // Whoever receives the bitmap takes it over: the material functions keep it or free it,
        // also when they refuse it.
        kq_tbitmap *b = kq_bitmap_create(name, side, side, 24);
        return b;
    }
    // Copies the root list in its stored order, so the comparisons cover the order as well as the
    // members.
    std::vector<int> roots() const { return {scene->parent, scene->parent + scene->nbparent}; }
    std::vector<int> children(int i) const
    {
        const kq_tobj3d &o = scene->obj3d[i];
        return {o.child, o.child + o.nbchild};
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> r;
        for (int i = 0; i < scene->nbobj3d; i++)
            r.push_back(scene->obj3d[i].name);
        return r;
    }
    kq_tscn3d *scene = nullptr;
};

// ---- deleting objects ----

struct deletecase {
    // One deletion and the scene expected after it. The links are made in the order listed, which
    // fixes the order of the children. The expected roots and child lists use the indexes that
    // hold after the deletion.
    const char *what;
    std::vector<std::pair<int, int>> links; // child, parent
    int index;
    std::vector<std::string> names;
    std::vector<int> roots;
    std::vector<std::vector<int>> children;
};

TEST_F(kq_scn3dedittest, DeletingAnObjectHandsItsChildrenUpAndRenumbers)
{
    // In the second case the roots before are 0, 3 and 4. Object 0 goes and hands up 2 and then 1,
    // giving 3, 4, 2, 1 in old numbers. Each index above 0 then drops by one, which gives 2, 3, 1,
    // 0.
    const std::vector<deletecase> cases = {
        // o0 -> o1 -> o2 -> o3, o4 a root: the middle of the chain goes.
        {"middle of a chain", {{1, 0}, {2, 1}, {3, 2}}, 1, {"o0", "o2", "o3", "o4"}, {0, 3}, {{1}, {2}, {}, {}}},
        // A root with two children: they become roots, the last one first.
        {"root with children", {{1, 0}, {2, 0}}, 0, {"o1", "o2", "o3", "o4"}, {2, 3, 1, 0}, {{}, {}, {}, {}}},
        // The middle child of three: its own children go to the grandparent,
        // last first, after the siblings.
        {"children to the grandparent",
         {{1, 0}, {2, 0}, {3, 2}, {4, 2}},
         2,
         {"o0", "o1", "o3", "o4"},
         {0},
         {{1, 3, 2}, {}, {}, {}}},
        {"a leaf", {{1, 0}, {4, 1}}, 4, {"o0", "o1", "o2", "o3"}, {0, 2, 3}, {{1}, {}, {}, {}}},
    };
    for (const deletecase &c : cases) {
        // Each case starts from a new scene, which takes the fixture's place so that TearDown
        // frees the last one.
        kq_scn3d_free(scene);
        scene = kq_scn3d_new();
        objects(5);
        for (auto [child, parent] : c.links)
            kq_scn3d_linkobj3d(scene, child, parent);
        for (int i = 0; i < 5; i++)
            triangle(scene, i, 0);
        // Only the object to be deleted gets octree nodes, so its node and item arrays have to be
        // freed along with it. The owners are set last, when the object array no longer grows.
        octree(&scene->obj3d[c.index]);
        watch(scene);
        kq_scn3d_deleteobj3d(scene, c.index);
        ASSERT_TRUE(kq_testscn3d_invariants(scene, true)) << c.what;
        EXPECT_EQ(names(), c.names) << c.what;
        EXPECT_EQ(roots(), c.roots) << c.what;
        for (int i = 0; i < scene->nbobj3d; i++)
            EXPECT_EQ(children(i), c.children[size_t(i)]) << c.what << " object " << i;
        // Every object's owner and octree owner were let go before the
        // cells moved (the deleted octree's once more as it was dropped).
        EXPECT_EQ(released, 10) << c.what;
        // The owner is cleared as well as notified. A value left in place would be the address of
        // a cell that now holds another object, or none.
        for (int i = 0; i < scene->nbobj3d; i++)
            EXPECT_EQ(scene->obj3d[i].parentvalue, nullptr) << c.what;
        released = 0;
    }
}

TEST_F(kq_scn3dedittest, DeletingOutsideTheSceneChangesNothing)
{
    objects(2);
    kq_scn3d_linkobj3d(scene, 1, 0);
    watch(scene);
    // One below the range, the first index past the end, and one far beyond it.
    for (int index : {-1, 2, 1 << 30}) {
        kq_scn3d_deleteobj3d(scene, index);
        EXPECT_EQ(scene->nbobj3d, 2);
        EXPECT_EQ(released, 0) << "a refusal keeps the owners";
    }
    kq_scn3d_deleteobj3d(nullptr, 0);
    kq_scn3d_copyobj3d(nullptr, 0);
    kq_scn3d_copyobj3d(scene, 2);
    kq_scn3d_copyobj3d(scene, -1);
    EXPECT_EQ(scene->nbobj3d, 2);
    EXPECT_EQ(released, 0);
    // The owners are taken off by hand before the teardown. The octrees have no nodes in this
    // test, so overwriting them with empty ones loses no memory.
    for (int i = 0; i < 2; i++)
        kq_obj3d_setparentclass(&scene->obj3d[i], nullptr, nullptr), scene->obj3d[i].octree = {};
}

// ---- copying objects ----

TEST_F(kq_scn3dedittest, ACopiedChildSitsUnderTheSameParentWithArraysOfItsOwn)
{
    // The chain is 0, 1, 2. The object copied is the middle one, so it has both a parent to keep
    // and a child that must not come along.
    objects(3);
    kq_scn3d_linkobj3d(scene, 1, 0);
    kq_scn3d_linkobj3d(scene, 2, 1);
    triangle(scene, 1, 0, 1.0f);
    triangle(scene, 1, 0, 2.0f);
    kq_tquatern key{1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    kq_obj3d_insertquaternanim(&scene->obj3d[1], 0, &key);
    octree(&scene->obj3d[1]);
    watch(scene);
    kq_scn3d_copyobj3d(scene, 1);
    ASSERT_EQ(scene->nbobj3d, 4);
    ASSERT_TRUE(kq_testscn3d_invariants(scene, true));
    // Three objects with two owners each. The owners of objects 0 and 2 go too, not only those of
    // the one copied.
    EXPECT_EQ(released, 6) << "every owner goes before the array moves";
    // The references are taken after the copy, because adding the fourth object may have moved the
    // array.
    const kq_tobj3d &a = scene->obj3d[1];
    const kq_tobj3d &b = scene->obj3d[3];
    EXPECT_STREQ(b.name, "o1");
    EXPECT_EQ(b.parent, 0);
    EXPECT_EQ(children(0), (std::vector<int>{1, 3}));
    EXPECT_EQ(b.nbchild, 0) << "the copy has no children";
    EXPECT_EQ(children(1), (std::vector<int>{2}));
    EXPECT_EQ(roots(), (std::vector<int>{0}));
    ASSERT_EQ(b.nbpoint, a.nbpoint);
    ASSERT_EQ(b.nbface, 2);
    // The source and the copy must not share a pointer, or editing or freeing one would reach into
    // the other. The contents are compared below.
    EXPECT_NE(b.pointsrc3d, a.pointsrc3d);
    EXPECT_NE(b.face, a.face);
    EXPECT_NE(b.pointface, a.pointface);
    EXPECT_NE(b.quatern, a.quatern);
    EXPECT_NE(b.pointdst3d, a.pointdst3d);
    EXPECT_EQ(std::memcmp(b.pointsrc3d, a.pointsrc3d, sizeof(kq_tvector3) * size_t(a.nbpoint)), 0);
    EXPECT_EQ(std::memcmp(b.face, a.face, sizeof(kq_tobj3dface) * 2), 0);
    ASSERT_EQ(b.nbquatern, 1);
    EXPECT_EQ(b.quatern[0].posy, 2.0f);
    // The copied octree names the copy's own faces.
    ASSERT_EQ(b.octree.nbnode, 1);
    EXPECT_NE(b.octree.node, a.octree.node);
    ASSERT_EQ(b.octree.node[0].nbinclude, 2);
    // The items were stored in reverse, so item 0 must point at face 1. It has to be the copy's
    // face 1: a pointer copied as it stood would still lead into the source's array.
    EXPECT_EQ(b.octree.node[0].include[0].pointer, &b.face[1]);
    EXPECT_EQ(b.octree.node[0].include[1].pointer, &b.face[0]);
    EXPECT_EQ(b.octree.parentvalue, nullptr);
    EXPECT_EQ(b.scn3d, scene);
    // Editing the copy leaves the source as it was.
    kq_obj3d_setpointsrc3d(&scene->obj3d[3], 0, 9.0f, 9.0f, 9.0f);
    EXPECT_EQ(scene->obj3d[1].pointsrc3d[0].x, 0.0f);
}

TEST_F(kq_scn3dedittest, ACopiedRootIsTheLastRoot)
{
    objects(2);
    kq_scn3d_linkobj3d(scene, 1, 0);
    kq_scn3d_copyobj3d(scene, 0);
    ASSERT_TRUE(kq_testscn3d_invariants(scene, true));
    // The copy is appended to the roots as object 2 and comes without children, so object 1 stays
    // under its original parent alone.
    EXPECT_EQ(roots(), (std::vector<int>{0, 2}));
    EXPECT_EQ(children(0), (std::vector<int>{1}));
    EXPECT_EQ(children(2), (std::vector<int>{}));
}

// ---- materials ----

TEST_F(kq_scn3dedittest, MaterialsAreFoundByBitmapNameInAnyCase)
{
    // The return value is the material's slot, and the last argument is what getcompression later
    // reports. The lookup ignores case but needs the whole name, so "woo" does not find "wood".
    EXPECT_EQ(kq_scn3d_insertmaterial3d(scene, bitmap("wood"), 1), 0);
    EXPECT_EQ(kq_scn3d_insertmaterial3d(scene, bitmap("stone"), 0), 1);
    EXPECT_EQ(kq_scn3d_getnamedmaterial3d(scene, "STONE"), &scene->material[1]);
    EXPECT_EQ(kq_scn3d_getnamedmaterial3d(scene, "Wood"), &scene->material[0]);
    EXPECT_EQ(kq_scn3d_getnamedmaterial3d(scene, "woo"), nullptr);
    EXPECT_EQ(kq_scn3d_getnamedmaterial3d(scene, nullptr), nullptr);
    EXPECT_EQ(kq_scn3d_getnamedmaterial3d(nullptr, "wood"), nullptr);
    EXPECT_EQ(kq_material3d_getcompression(&scene->material[0]), 1);
    EXPECT_EQ(kq_material3d_getcompression(&scene->material[1]), 0);

    // A namesake in another case takes the bitmap and the compression; the
    // old bitmap goes (the heap count at the end says so).
    scene->material[0].parentvalue = &scene->material[0];
    scene->material[0].parentcallback = onrelease;
    kq_tbitmap *wood = bitmap("WOOD", 16);
    // The name matches slot 0, so the material is replaced in place: the slot number is returned
    // and the count stays at 2.
    EXPECT_EQ(kq_scn3d_insertmaterial3d(scene, wood, 0), 0);
    EXPECT_EQ(scene->nbmaterial, 2);
    EXPECT_EQ(scene->material[0].bitmap, wood);
    EXPECT_EQ(kq_material3d_getcompression(&scene->material[0]), 0);
    EXPECT_EQ(released, 1) << "material owners are let go";
    // The same bitmap again is kept, not freed under the material.
    EXPECT_EQ(kq_scn3d_insertmaterial3d(scene, wood, 1), 0);
    EXPECT_EQ(scene->material[0].bitmap, wood);
    EXPECT_STREQ(scene->material[0].bitmap->name, "WOOD");

    // Without a bitmap there is no name to look up or store, so the call returns -1 and adds
    // nothing.
    EXPECT_EQ(kq_scn3d_insertmaterial3d(scene, nullptr, 1), -1);
    EXPECT_EQ(scene->nbmaterial, 2);
    // A null scene takes the bitmap all the same: it is freed.
    EXPECT_EQ(kq_scn3d_insertmaterial3d(nullptr, bitmap("lost"), 1), -1);
}

TEST_F(kq_scn3dedittest, ReplacingAMaterialFreesTheOldBitmapOrTheRefusedOne)
{
    kq_scn3d_insertmaterial3d(scene, bitmap("a"), 1);
    // 12 is not a power of two: 12 & 11 is 8. The check below gives 0 only if the replacement has
    // resized the bitmap.
    kq_tbitmap *b = bitmap("b", 12);
    kq_scn3d_replacematerial3d(scene, b, 0);
    EXPECT_EQ(scene->material[0].bitmap, b);
    EXPECT_EQ(b->sizex & (b->sizex - 1), 0) << "checked again: a power of two";
    // The bitmap is handed over even when the index is refused, so it has to be freed inside the
    // call. The heap count at the end of the test would show one that was left.
    for (int index : {-1, 1, 99})
        kq_scn3d_replacematerial3d(scene, bitmap("c"), index);
    kq_scn3d_replacematerial3d(nullptr, bitmap("d"), 0);
    kq_scn3d_replacematerial3d(scene, nullptr, 0);
    EXPECT_EQ(scene->material[0].bitmap, b);
    // Replacing a bitmap by itself must not free it first, as the material would be left pointing
    // at freed memory.
    kq_scn3d_replacematerial3d(scene, b, 0);
    EXPECT_EQ(scene->material[0].bitmap, b);
}

TEST_F(kq_scn3dedittest, AReferenceMaterialsPixelsStayTheCallers)
{
    static uint8_t picture[65536];
    static uint8_t palette[1024];
    // A known pattern, so that a write into the caller's picture can be seen; the last byte is
    // checked at the end.
    std::memset(picture, 0x5a, sizeof picture);
    kq_material3d_arrayinsertreference(&scene->nbmaterial, &scene->material, "shared", palette, picture);
    ASSERT_EQ(scene->nbmaterial, 1);
    kq_material3d_arrayinsertreference(&scene->nbmaterial, &scene->material, "other", palette, picture);
    // Over the namesake, by replacement and by deletion: the caller's
    // picture is never freed (the sanitizer would see a free of static data).
    EXPECT_EQ(kq_scn3d_insertmaterial3d(scene, bitmap("SHARED"), 1), 0);
    // The slot now holds a bitmap that belongs to the scene, so it can no longer count as a
    // reference to the caller's pixels.
    EXPECT_EQ(scene->material[0].flags & kq_material3d_flagreference, 0u);
    kq_scn3d_replacematerial3d(scene, bitmap("b"), 1);
    kq_material3d_arrayinsertreference(&scene->nbmaterial, &scene->material, "third", palette, picture);
    // The third way a reference material can go: the first was covered by a namesake, the second
    // replaced by index, and this one is deleted.
    kq_scn3d_deletematerial3d(scene, 2, -1);
    EXPECT_EQ(scene->nbmaterial, 2);
    EXPECT_EQ(picture[65535], 0x5a);
}

// One deletion among five materials. Face i starts on material i, so the slots list also reads as
// a map from old material numbers to new ones.
struct deletematerialcase {
    const char *what;
    int index, replacement;
    int count;                  // materials left
    std::vector<int> slots;     // each face's channel-0 slot after the delete
};

TEST_F(kq_scn3dedittest, DeletingAMaterialRenumbersEveryFaceSlot)
{
    // The replacement is given in the old numbering and the expected slots in the new. With 2
    // gone, 3 and 4 become 2 and 3, so replacement 4 is written as 3. With no usable replacement
    // the face drops to the slot below, here 1. The refused indexes leave the slots as they were.
    const std::vector<deletematerialcase> cases = {
        {"2 of 5, replacement 4", 2, 4, 4, {0, 1, 3, 2, 3}},
        {"2 of 5, no replacement", 2, -1, 4, {0, 1, 1, 2, 3}},
        {"2 of 5, replacement out of range", 2, 5, 4, {0, 1, 1, 2, 3}},
        {"2 of 5, replacement 1", 2, 1, 4, {0, 1, 1, 2, 3}},
        {"2 of 5, replaced by itself", 2, 2, 4, {0, 1, 1, 2, 3}},
        // Never below 0: material 0 replaced by itself names material 0.
        {"0 of 5, replacement 0", 0, 0, 4, {0, 0, 1, 2, 3}},
        {"0 of 5, no replacement", 0, -1, 4, {0, 0, 1, 2, 3}},
        {"4 of 5, replacement 0", 4, 0, 4, {0, 1, 2, 3, 0}},
        {"5 of 5 is refused", 5, 0, 5, {0, 1, 2, 3, 4}},
        {"-1 is refused", -1, 0, 5, {0, 1, 2, 3, 4}},
    };
    for (const deletematerialcase &c : cases) {
        kq_scn3d_free(scene);
        scene = kq_scn3d_new();
        objects(1);
        for (int m = 0; m < 5; m++) {
            kq_scn3d_insertmaterial3d(scene, bitmap(("m" + std::to_string(m)).c_str()), 1);
            triangle(scene, 0, m);
        }
        // The unused slots count too: a slot 4 in channel 3 of every face.
        for (int f = 0; f < 5; f++)
            scene->obj3d[0].face[f].material[3] = 4;
        kq_scn3d_deletematerial3d(scene, c.index, c.replacement);
        EXPECT_EQ(scene->nbmaterial, c.count) << c.what;
        for (int f = 0; f < 5; f++)
            EXPECT_EQ(scene->obj3d[0].face[f].material[0], c.slots[size_t(f)]) << c.what << " face " << f;
        // Four materials left means that the deletion was carried out; the refused cases have
        // nothing more to check.
        if (c.count == 4) {
            // Slot 3 held 4: the replacement when 4 went, else 3.
            const int want = c.index == 4 ? c.replacement : 3;
            EXPECT_EQ(scene->obj3d[0].face[0].material[3], want) << c.what;
            // The names left are the others, in order.
            int k = 0;
            // m runs over the old numbers and k over the new ones; k does not advance at the
            // deleted material, which closes the gap.
            for (int m = 0; m < 5; m++) {
                if (m != c.index) {
                    EXPECT_EQ(std::string(scene->material[k++].bitmap->name), "m" + std::to_string(m)) << c.what;
                }
            }
        }
    }
    kq_scn3d_deletematerial3d(nullptr, 0, 0);
}

TEST_F(kq_scn3dedittest, PurgingKeepsTextureAnimationsAndEverySlotCounts)
{
    objects(1);
    // These are materials 0 to 4. Only 0 and 4 may go: 1 and 3 are named by faces, and 2 is kept
    // for its texture animation although no face uses it.
    for (const char *name : {"unused", "used", "animated", "slot3", "gone"})
        kq_scn3d_insertmaterial3d(scene, bitmap(name), 1);
    kq_material3d_setanimationtypetexture(&scene->material[2]);
    // Faces of four channels of material 1, and one of one channel whose
    // unused slot 3 names material 3.
    triangle(scene, 0, 1);
    triangle(scene, 0, 1);
    for (int f = 0; f < 2; f++) {
        kq_tobj3dface &face = scene->obj3d[0].face[f];
        face.nbchannel = 4;
        for (int32_t &slot : face.material)
            slot = 1;
    }
    triangle(scene, 0, 1);
    // Slots 1 and 2 are moved off 0 on purpose. Left at 0 they would count as uses of material 0,
    // and "unused" would survive the purge.
    scene->obj3d[0].face[2].material[1] = 1;
    scene->obj3d[0].face[2].material[2] = 1;
    scene->obj3d[0].face[2].material[3] = 3;
    kq_scn3d_purgematerial3d(scene);
    // The survivors 1, 2 and 3 become 0, 1 and 2. The faces' slots follow, so 1 is read as 0, and
    // the 3 in the last face's fourth slot as 2.
    ASSERT_EQ(scene->nbmaterial, 3);
    EXPECT_STREQ(scene->material[0].bitmap->name, "used");
    EXPECT_STREQ(scene->material[1].bitmap->name, "animated");
    EXPECT_STREQ(scene->material[2].bitmap->name, "slot3");
    for (int f = 0; f < 3; f++)
        for (int ch = 0; ch < 3; ch++)
            EXPECT_EQ(scene->obj3d[0].face[f].material[ch], 0) << f << " " << ch;
    EXPECT_EQ(scene->obj3d[0].face[2].material[3], 2);

    // A face with fewer than four channels keeps material 0 through its
    // zero slots.
    kq_scn3d_free(scene);
    scene = kq_scn3d_new();
    objects(1);
    kq_scn3d_insertmaterial3d(scene, bitmap("zero"), 1);
    kq_scn3d_insertmaterial3d(scene, bitmap("one"), 1);
    triangle(scene, 0, 1);
    kq_scn3d_purgematerial3d(scene);
    // Both stay: the face's own channel names material 1, and its other slots still hold 0.
    EXPECT_EQ(scene->nbmaterial, 2);
}

// ---- copying the scene ----

void *fakehandle = reinterpret_cast<void *>(uintptr_t{0x1234});
// Counts the unload calls made through the replaced geometry functions. The handle is only
// compared, never followed.
int unloads = 0;
void countunload(void *handle)
{
    EXPECT_EQ(handle, fakehandle);
    unloads++;
}

TEST_F(kq_scn3dedittest, ACopiedSceneSharesNothing)
{
    // Object 2 hangs under 0, so the roots are 0 and 1 and the copy has both a root list and a
    // child list to duplicate.
    objects(3);
    kq_scn3d_setname(scene, "orig");
    kq_scn3d_linkobj3d(scene, 2, 0);
    triangle(scene, 0, 0);
    triangle(scene, 1, 0);
    triangle(scene, 2, 1);
    octree(&scene->obj3d[2]);
    kq_scn3d_insertmaterial3d(scene, bitmap("wood"), 1);
    kq_scn3d_insertmaterial3d(scene, bitmap("stone"), 1);
    kq_array_createdebug(&scene->nbcamera, kq_testscn3d_cells(&scene->camera), sizeof(kq_tquatern), 1, "test",
                         __LINE__);
    scene->camera[0] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 0.0f};
    kq_scn3d_setparentclass(scene, scene, onrelease);
    // An extra reference, so that the first free of the source below only gives this one back. The
    // copy must start with a count of 0 of its own.
    kq_scn3d_addref(scene);
    watch(scene);
    scene->material[0].parentvalue = scene;
    scene->material[0].parentcallback = onrelease;
    scene->material[1].handle3d = fakehandle;
    // The driver's uploads are the source's.
    scene->staticgeomhandle = fakehandle;
    scene->dynamicgeomhandle = fakehandle;

    kq_tscn3d *c = kq_scn3d_copy(scene);
    ASSERT_NE(c, nullptr);
    // Unlike copying an object inside a scene, this leaves the source's arrays where they are, so
    // its owners have no reason to be told.
    EXPECT_EQ(released, 0) << "the source keeps its owners";
    EXPECT_TRUE(kq_testscn3d_invariants(c, true));
    EXPECT_STREQ(c->name, "orig");
    EXPECT_EQ(c->parentvalue, nullptr);
    EXPECT_EQ(c->parentcallback, nullptr);
    EXPECT_EQ(c->ref, 0);
    EXPECT_EQ(c->geom, nullptr);
    EXPECT_EQ(c->staticgeomhandle, nullptr);
    EXPECT_EQ(c->dynamicgeomhandle, nullptr);
    ASSERT_EQ(c->nbmaterial, 2);
    for (int m = 0; m < 2; m++) {
        EXPECT_NE(c->material[m].bitmap, scene->material[m].bitmap);
        EXPECT_STREQ(c->material[m].bitmap->name, scene->material[m].bitmap->name);
        EXPECT_EQ(c->material[m].parentvalue, nullptr);
        EXPECT_EQ(c->material[m].handle3d, nullptr);
    }
    ASSERT_EQ(c->nbobj3d, 3);
    EXPECT_NE(c->obj3d, scene->obj3d);
    EXPECT_NE(c->parent, scene->parent);
    EXPECT_EQ(std::vector<int>(c->parent, c->parent + c->nbparent), roots());
    ASSERT_EQ(c->obj3d[0].nbchild, 1);
    EXPECT_NE(c->obj3d[0].child, scene->obj3d[0].child);
    for (int i = 0; i < 3; i++) {
        // The back pointer of each copied object must name the new scene, not the one it was
        // copied from.
        EXPECT_EQ(c->obj3d[i].scn3d, c);
        EXPECT_EQ(c->obj3d[i].parentvalue, nullptr);
        EXPECT_EQ(c->obj3d[i].octree.parentvalue, nullptr);
        EXPECT_NE(c->obj3d[i].pointsrc3d, scene->obj3d[i].pointsrc3d);
    }
    ASSERT_EQ(c->obj3d[2].octree.nbnode, 1);
    // Object 2 has a single face, so its only octree item must point at the copy's face 0.
    EXPECT_EQ(c->obj3d[2].octree.node[0].include[0].pointer, &c->obj3d[2].face[0]);
    ASSERT_EQ(c->nbcamera, 1);
    EXPECT_NE(c->camera, scene->camera);
    EXPECT_EQ(c->camera[0].posz, 3.0f);

    // Freeing the copy lets go of nothing of the source's.
    kq_tscn3dgeometrylend lend = *kq_scn3d_getgeometrylend();
    const kq_tscn3dgeometrylend saved = lend;
    lend.unloadstaticgeom = countunload;
    lend.unloaddynamicgeom = countunload;
    kq_scn3d_setgeometrylend(&lend);
    // A negative result means that the scene is really gone. Freeing the source afterwards returns
    // 0 because it only drops the added reference, so the scene can still be used below.
    EXPECT_LT(kq_scn3d_free(c), 0);
    EXPECT_EQ(unloads, 0) << "a copy releasing the source's handles releases them twice";
    EXPECT_EQ(released, 0);
    EXPECT_STREQ(scene->material[0].bitmap->name, "wood");
    EXPECT_EQ(scene->obj3d[2].octree.node[0].include[0].pointer, &scene->obj3d[2].face[0]);
    EXPECT_EQ(kq_scn3d_free(scene), 0);
    // The made-up handles are cleared before the real geometry functions return, so those never
    // receive them when TearDown frees the scene.
    scene->staticgeomhandle = scene->dynamicgeomhandle = nullptr;
    kq_scn3d_setgeometrylend(&saved);
    // The scene, material, object and octree owners are taken off by hand, since the source goes
    // on to the teardown with one reference left.
    kq_scn3d_setparentclass(scene, nullptr, nullptr);
    scene->material[0].parentvalue = nullptr;
    for (int i = 0; i < 3; i++)
        kq_obj3d_setparentclass(&scene->obj3d[i], nullptr, nullptr), scene->obj3d[i].octree.parentvalue = nullptr;
    EXPECT_EQ(kq_scn3d_copy(nullptr), nullptr);
}

TEST_F(kq_scn3dedittest, AnEmptySceneCopiesToAnEmptyScene)
{
    kq_tscn3d *c = kq_scn3d_copy(scene);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->nbobj3d, 0);
    // Arrays without elements stay null pointers in the copy.
    EXPECT_EQ(c->obj3d, nullptr);
    EXPECT_EQ(c->material, nullptr);
    kq_scn3d_free(c);
}

// ---- the renderer's table follows the material array ----

TEST_F(kq_scn3dedittest, TheRenderersMaterialTableFollowsTheArrayWhenItMoves)
{
    objects(1);
    kq_scn3d_insertmaterial3d(scene, bitmap("a"), 1);
    kq_scn3d_insertmaterial3d(scene, bitmap("b"), 1);
    triangle(scene, 0, 1);
    // Hands the scene's material array to the renderer, whose table then points at that array
    // rather than at a copy of it.
    kq_material3d_render3dloadmaterial(scene->nbmaterial, scene->material);
    kq_tmaterial3dpipeline *p = kq_material3d_getpipeline();
    ASSERT_EQ(p->material, scene->material);
    // Each of these moves the array; a table left behind is read freed.
    kq_scn3d_insertmaterial3d(scene, bitmap("c"), 1);
    EXPECT_EQ(p->material, scene->material);
    EXPECT_EQ(p->nbmaterial, 3);
    kq_scn3d_deletematerial3d(scene, 2, -1);
    EXPECT_EQ(p->material, scene->material);
    EXPECT_EQ(p->nbmaterial, 2);
    // Moves the face fully onto material 1. Slots left at 0 would hold material 0, and the purge
    // would have nothing to remove.
    for (int32_t &slot : scene->obj3d[0].face[0].material)
        slot = 1;
    kq_scn3d_purgematerial3d(scene);
    EXPECT_EQ(p->material, scene->material);
    EXPECT_EQ(p->nbmaterial, 1);
    // Another scene's table is left alone.
    kq_tscn3d *other = kq_scn3d_new();
    kq_scn3d_insertmaterial3d(other, bitmap("x"), 1);
    kq_scn3d_insertmaterial3d(other, bitmap("y"), 1);
    // The deletion changes the other scene's array, and the renderer's table belongs to this
    // scene, so it must not be touched.
    kq_scn3d_deletematerial3d(other, 0, -1);
    EXPECT_EQ(p->material, scene->material);
    kq_scn3d_free(other);
    // The table is unloaded before TearDown frees the array it points to.
    kq_material3d_render3dunloadmaterial(scene->nbmaterial, scene->material);
}

// ---- status ----

std::vector<std::string> *shownlines = nullptr;
int showconsole(int, int)
{
    // Writes into the same list as the printed lines, so the position of "[shown]" tells when the
    // view was asked for.
    if (shownlines != nullptr)
        shownlines->push_back("[shown]");
    return 0;
}

// The console lines of a call, with "[shown]" where the console view was
// asked for.
template <typename F> std::vector<std::string> console(F f)
{
    kq_ttestcapture capture;
    // The print functions are saved by value and lent back after the call. The hooks live in the
    // inner block, so they are gone before the saved functions return and before the captured
    // lines are handed out.
    const kq_tconsolprint saved = ptr_tconsolprint;
    shownlines = &capture.console;
    kq_consolprint_lend(nullptr, nullptr, nullptr, showconsole);
    {
        kq_testhooks hooks(capture);
        f();
    }
    kq_consolprint_lend(saved.text, saved.color, saved.counter, saved.show);
    shownlines = nullptr;
    return capture.console;
}

TEST_F(kq_scn3dedittest, TheStatusGluesEachValueToItsLabel)
{
    EXPECT_EQ(console([] { kq_scn3d_printstatus(nullptr); }), std::vector<std::string>{"No scn3d in memory"});
    objects(2);
    kq_scn3d_setname(scene, "hall");
    kq_scn3d_insertmaterial3d(scene, bitmap("a"), 1);
    kq_scn3d_insertmaterial3d(scene, bitmap("b"), 1);
    // Object 0 gets a triangle and a pentagon, object 1 a square. That makes 3 faces, 3 + 5 + 4 =
    // 12 corners, and 1 + 3 + 2 = 6 triangles, as a polygon of n corners counts n - 2.
    triangle(scene, 0, 0);
    polygon(scene, 0, 5, 10.0f);
    polygon(scene, 1, 4, 10.0f);
    const std::vector<std::string> want = {"",
                                           "Scn3d status",
                                           "------------",
                                           "Scn3d name:hall",
                                           "[shown]",
                                           "Nb textures:2",
                                           "[shown]",
                                           "Total objects:2",
                                           "[shown]",
                                           "Total faces:3",
                                           "[shown]",
                                           "Total triangles:6",
                                           "[shown]",
                                           "Total vertexs:12",
                                           "[shown]"};
    EXPECT_EQ(console([this] { kq_scn3d_printstatus(scene); }), want);
}

// ---- camera ----

int driverasked = 0;
int countingdriverid()
{
    // The count shows whether the camera was handed to the driver. The console id is returned each
    // time.
    driverasked++;
    return kq_driver_screenidconsole;
}

// Three angles in table steps and the nine matrix cells expected from them.
struct cameracase {
    int ax, ay, az;
    float rows[9];
};

TEST_F(kq_scn3dedittest, TheCameraMatrixFollowsTheMaskedAngles)
{
    constexpr float h = 0.70710678f;
    // A turn is 8192 steps and the angles are taken modulo that: 2048 + 8192 acts as the quarter
    // turn 2048, and -2048 as 6144. In the last row 1024 - 8192 and 1024 + 3 * 8192 both come down
    // to 1024. With zero angles the matrix is not the identity: x and z are negated.
    const std::vector<cameracase> cases = {
        {0, 0, 0, {-1, 0, 0, 0, 1, 0, 0, 0, -1}},
        {0, 2048, 0, {0, 0, -1, 0, 1, 0, 1, 0, 0}},
        {2048 + 8192, 0, 0, {-1, 0, 0, 0, 0, -1, 0, -1, 0}},
        {0, 0, -2048, {0, -1, 0, -1, 0, 0, 0, 0, -1}},
        // An eighth turn on each axis exercises every term of each row.
        {1024, 1024 - 8192, 1024 + 3 * 8192,
         {-0.5f, h, -0.5f, 0.5f + h / 2, 0.5f, h / 2 - 0.5f, 0.5f - h / 2, -0.5f, -0.5f - h / 2}},
    };
    for (const cameracase &c : cases) {
        kq_scn3d_setcamera(scene, 1.0f, 2.0f, 3.0f, c.ax, c.ay, c.az);
        // Compared with a tolerance, since h and the products of sines and cosines are rounded.
        for (int k = 0; k < 9; k++)
            EXPECT_NEAR(scene->matrix1.cell[k], c.rows[k], 1e-5f) << c.ax << " " << c.ay << " " << c.az << " cell " << k;
    }
    float x, y, z;
    kq_scn3d_getcamera(scene, &x, &y, &z);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 2.0f);
    EXPECT_EQ(z, 3.0f);
    kq_scn3d_setcamera(nullptr, 1.0f, 2.0f, 3.0f, 0, 0, 0);
}

TEST_F(kq_scn3dedittest, TheCameraIsPublishedAndHandedToTheDriverUnderStaticGeometry)
{
    // The profile is installed first because the camera text is read from one of its elements.
    kq_profile_install();
    const uint32_t savedflags = ptr_teng3dview.flags;
    const kq_tdriverscreenlend *savedscreen = kq_driver_getscreenlend();
    // A copy of the current driver functions with only the id query replaced. It is local to the
    // test, so the saved set has to be back in place before the test returns.
    kq_tdriverscreenlend screen = *savedscreen;
    screen.getdriverid = countingdriverid;
    kq_driver_setscreenlend(&screen);

    // View flags, camera position, angles, the number of driver queries expected, and the text to
    // be published.
    struct {
        uint32_t flags;
        float x, y, z;
        int ax, ay, az;
        int asked;
        const char *text;
    } cases[] = {
        {0, 12.9f, -3.7f, 0.2f, 8192 + 5, -1, 100, 0, "px=12 py=-3 pz=0 ax=5 ay=8191 az=100"},
        {kq_obj3d_pipelinestaticgeom, -0.5f, 1e9f, 7.0f, 0, 8191, 16384, 1, "px=0 py=1000000000 pz=7 ax=0 ay=8191 az=0"},
        {kq_obj3d_pipelinedynamicgeom | kq_obj3d_pipelineoutput, 1.0f, 2.0f, 3.0f, 1, 2, 3, 0,
         "px=1 py=2 pz=3 ax=1 ay=2 az=3"},
        // A NaN position converts as the engine converts one.
        {0x1ff, std::nanf(""), 0.0f, 0.0f, 0, 0, 0, 1, "px=-2147483648 py=0 pz=0 ax=0 ay=0 az=0"},
    };
    auto *campos = static_cast<kq_tprofileelement *>(kq_xarray_getcell(ptr_tprofile.elements,
                                                                      kq_profile_elementcampos, 0));
    ASSERT_NE(campos, nullptr);
    EXPECT_STREQ(campos->name, "Campos");
    for (const auto &c : cases) {
        ptr_teng3dview.flags = c.flags;
        // Cleared for each case, so the count belongs to a single setcamera call.
        driverasked = 0;
        kq_scn3d_setcamera(scene, c.x, c.y, c.z, c.ax, c.ay, c.az);
        EXPECT_EQ(driverasked, c.asked) << c.text;
        EXPECT_STREQ(campos->text, c.text);
    }
    kq_driver_setscreenlend(savedscreen);
    ptr_teng3dview.flags = savedflags;
    kq_profile_uninstall();
}

// ---- scaling, welding, snapping, mapping ----

TEST_F(kq_scn3dedittest, ScalingMovesCameraObjectsAndCameraKeys)
{
    kq_scn3d_insertobj3d(scene, "a", 1.0f, 2.0f, 3.0f);
    triangle(scene, 0, 0);
    kq_array_createdebug(&scene->nbcamera, kq_testscn3d_cells(&scene->camera), sizeof(kq_tquatern), 2, "test",
                         __LINE__);
    scene->camera[0] = {1.0f, 1.0f, 1.0f, 10.0f, 20.0f, 30.0f, 0.0f};
    scene->camera[1] = {-2.0f, 0.0f, 4.0f, 1.0f, 2.0f, 3.0f, 0.0f};
    // With the camera at (1, 1, 1) the scaled position equals the three factors, so swapped axes
    // would show.
    kq_scn3d_setcamera(scene, 1.0f, 1.0f, 1.0f, 0, 0, 0);
    kq_scn3d_scale(scene, 2.0f, -3.0f, 0.5f);
    float x, y, z;
    kq_scn3d_getcamera(scene, &x, &y, &z);
    EXPECT_EQ(x, 2.0f);
    EXPECT_EQ(y, -3.0f);
    EXPECT_EQ(z, 0.5f);
    const kq_tobj3d &o = scene->obj3d[0];
    // The object at (1, 2, 3) goes to (2, -6, 1.5). Its points are scaled as well: corner 1 has x
    // = 1 and gets 2, corner 2 has z = 1 and gets 0.5.
    EXPECT_EQ(o.posx, 2.0f);
    EXPECT_EQ(o.posy, -6.0f);
    EXPECT_EQ(o.posz, 1.5f);
    EXPECT_EQ(o.pointsrc3d[1].x, 2.0f);
    EXPECT_EQ(o.pointsrc3d[2].z, 0.5f);
    // The second key's y is 0 times -3, which is -0; it compares equal to 0 either way.
    const kq_tquatern want[2] = {{2.0f, -3.0f, 0.5f, 10.0f, 20.0f, 30.0f, 0.0f}, {-4.0f, -0.0f, 2.0f, 1.0f, 2.0f, 3.0f, 0.0f}};
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(scene->camera[k].posx, want[k].posx);
        EXPECT_EQ(scene->camera[k].posy, want[k].posy);
        EXPECT_EQ(scene->camera[k].posz, want[k].posz);
        EXPECT_EQ(scene->camera[k].x, want[k].x) << "angles stay";
        EXPECT_EQ(scene->camera[k].y, want[k].y);
        EXPECT_EQ(scene->camera[k].z, want[k].z);
    }
    kq_scn3d_scale(nullptr, 2.0f, 2.0f, 2.0f);
}

// The pipeline's welding distance for one test.
struct weldingsize {
    // Restores the old distance when the object goes out of scope, so it also comes back when an
    // ASSERT leaves the test early.
    float saved;
    explicit weldingsize(float w) : saved(ptr_teng3dview.weldingsize) { ptr_teng3dview.weldingsize = w; }
    ~weldingsize() { ptr_teng3dview.weldingsize = saved; }
};

TEST_F(kq_scn3dedittest, WeldingDropsTheObjectsItEmpties)
{
    weldingsize w(0.125f);
    for (const char *name : {"good", "flat", "child", "empty"})
        kq_scn3d_insertobj3d(scene, name, 0.0f, 0.0f, 0.0f);
    // The child hangs under "flat", the object that welding empties, so its deletion must hand the
    // child up to the roots.
    kq_scn3d_linkobj3d(scene, 2, 1);
    polygon(scene, 0, 3, 10.0f);
    polygon(scene, 0, 3, 10.0f);
    polygon(scene, 1, 3, 0.0f); // every corner on one place
    polygon(scene, 2, 4, 10.0f);
    // One line per object and a closing one: with four objects, i * 100 / 4 gives 0, 25, 50 and
    // 75, and then 100.
    const std::vector<std::string> want = {"0 per cent - Welding...", "25 per cent - Welding...",
                                           "50 per cent - Welding...", "75 per cent - Welding...",
                                           "100 per cent - Welding..."};
    EXPECT_EQ(console([this] { kq_scn3d_weld(scene); }), want);
    ASSERT_TRUE(kq_testscn3d_invariants(scene, true));
    // "flat" loses its face because the corners fall together, and "empty" never had one. Both are
    // deleted, and "child" becomes object 1.
    EXPECT_EQ(names(), (std::vector<std::string>{"good", "child"}));
    EXPECT_EQ(roots(), (std::vector<int>{0, 1})) << "the flat object's child moved to the roots";
    EXPECT_EQ(scene->obj3d[0].nbpoint, 3) << "the two triangles share their points";
    EXPECT_EQ(scene->obj3d[0].nbface, 1) << "the duplicate face went";
    EXPECT_EQ(scene->obj3d[1].nbpoint, 4);
    kq_scn3d_weld(nullptr);
}

TEST_F(kq_scn3dedittest, SnappingRunsThePairsInOrder)
{
    weldingsize w(0.125f);
    // One point each at x = 0, 0.1 and 0.2: pair (0, 1) moves the second
    // onto the first; pair (0, 2) is too far; pair (1, 2) too, by then.
    const float at[3] = {0.0f, 0.1f, 0.2f};
    for (int i = 0; i < 3; i++) {
        kq_scn3d_insertobj3d(scene, "p", 0.0f, 0.0f, 0.0f);
        // The corners of one triangle are 5 apart in y or z, far beyond the welding distance of
        // 0.125, so only matching corners of different objects can snap together.
        kq_tstream *st = kq_scn3d_startinsertobj3dsimpleface(scene, 3);
        kq_scn3d_insertobj3dsimplepoint(scene, st, at[i], 0.0f, 0.0f, 255, 0, 0, 0, 0.0f, 0.0f);
        kq_scn3d_insertobj3dsimplepoint(scene, st, at[i], 5.0f, 0.0f, 255, 0, 0, 0, 0.0f, 0.0f);
        kq_scn3d_insertobj3dsimplepoint(scene, st, at[i], 0.0f, 5.0f, 255, 0, 0, 0, 0.0f, 0.0f);
        kq_scn3d_insertobj3dsimpleface(scene, st, i, 0, 1, 0, 255, 0, 0, 0, 0, 0);
        kq_obj3d_makesphere(&scene->obj3d[i]);
    }
    const std::vector<std::string> want = {"0 per cent - Snapping...", "33 per cent - Snapping...",
                                           "66 per cent - Snapping...", "100 per cent - Snapping..."};
    EXPECT_EQ(console([this] { kq_scn3d_snap(scene); }), want);
    // Pair (0, 1) is 0.1 apart and snaps, so object 1 moves to 0. Object 2 is then 0.2 from both
    // and stays. Taken first, pair (1, 2) would be only 0.1 apart and would snap too.
    EXPECT_EQ(scene->obj3d[1].pointsrc3d[0].x, 0.0f);
    EXPECT_EQ(scene->obj3d[2].pointsrc3d[0].x, 0.2f) << "pair (1, 2) ran before (0, 1)";
    EXPECT_TRUE(console([] { kq_scn3d_snap(nullptr); }).empty());
}

TEST_F(kq_scn3dedittest, TheMappingsWriteAllFourChannelsOfEveryObject)
{
    // The three mappings have the same signature and promise the same result across channels, so
    // one loop body serves them all.
    void (*const mappings[])(kq_tscn3d *) = {kq_scn3d_facemap, kq_scn3d_cubemap, kq_scn3d_spheremap};
    for (auto map : mappings) {
        kq_scn3d_free(scene);
        scene = kq_scn3d_new();
        objects(2);
        polygon(scene, 0, 3, 100.0f, 3.0f);
        polygon(scene, 1, 4, 50.0f, -2.0f);
        // Presets the channels to 7, 8, 9 and 10. As they start out different, channels 1 to 3 can
        // equal channel 0 afterwards only if the mapping wrote them, although the faces were built
        // with one channel.
        for (int i = 0; i < 2; i++)
            for (int k = 0; k < scene->obj3d[i].nbpointface; k++)
                for (int ch = 0; ch < 4; ch++)
                    scene->obj3d[i].pointface[k].u[ch] = scene->obj3d[i].pointface[k].v[ch] = 7.0f + float(ch);
        map(scene);
        for (int i = 0; i < 2; i++) {
            const kq_tobj3d &o = scene->obj3d[i];
            bool changed = false;
            for (int k = 0; k < o.nbpointface; k++) {
                const kq_tobj3dpointface &c = o.pointface[k];
                for (int ch = 1; ch < 4; ch++) {
                    EXPECT_EQ(c.u[ch], c.u[0]) << "object " << i << " corner " << k << " channel " << ch;
                    EXPECT_EQ(c.v[ch], c.v[0]) << "object " << i << " corner " << k << " channel " << ch;
                }
                // One moved corner is enough, since a mapping may give some corner the preset
                // value by chance.
                changed = changed || c.u[0] != 7.0f || c.v[0] != 7.0f;
            }
            EXPECT_TRUE(changed) << "object " << i;
        }
        map(nullptr);
    }
}

TEST_F(kq_scn3dedittest, DeletingTheOctreesLetsTheirOwnersGo)
{
    objects(3);
    for (int i = 0; i < 3; i++)
        triangle(scene, i, 0);
    octree(&scene->obj3d[0]);
    octree(&scene->obj3d[2]);
    // The owners are set here rather than through watch, which would add object owners to the
    // count. Object 1 has an owner but no nodes, so the 3 releases show that an empty octree lets
    // its owner go too.
    for (int i = 0; i < 3; i++) {
        scene->obj3d[i].octree.parentvalue = &scene->obj3d[i];
        scene->obj3d[i].octree.parentcallback = onrelease;
    }
    kq_scn3d_deleteoctree(scene);
    EXPECT_EQ(released, 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(scene->obj3d[i].octree.nbnode, 0);
        EXPECT_EQ(scene->obj3d[i].octree.node, nullptr);
        EXPECT_EQ(scene->obj3d[i].octree.parentvalue, nullptr);
    }
    kq_scn3d_deleteoctree(nullptr);
}

} // namespace
