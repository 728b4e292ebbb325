#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_fastcol3d.h"
#include "kq_mem.h"
#include "kq_scn3d.h"
#include "kq_testfixtures.h"
#include "kq_testscn3d.h"
#include "kq_testworld3d.h"
#include "kq_world3d.h"
#include "kq_xarray.h"

namespace {

std::map<std::string, int> released;

void onrelease(void *value)
{
    released[static_cast<const char *>(value)]++;
}

void *tag(const char *name)
{
    return const_cast<char *>(name);
}

// A sector scene: one root box volume per centre (half size 1, bounding
// radius sqrt 3), painted with material 0 of a bitmap of that name.
kq_tscn3d *sectorscene(const char *name, std::initializer_list<float> centresx, const char *bitmap = "wall")
{
    kq_tscn3d *s = kq_scn3d_new();
    kq_scn3d_setname(s, name);
    kq_material3d_arrayinsert(&s->nbmaterial, &s->material, kq_bitmap_create(bitmap, 8, 8, 8));
    int i = 0;
    for (float x : centresx) {
        kq_scn3d_insertobj3d(s, "sector_v", x, 0, 0);
        kq_testworld3d_addbox(s, i++, 1.0f, 0);
    }
    return s;
}

// Faces of one channel naming these materials in slot 0.
kq_tscn3d *paintedscene(std::initializer_list<const char *> bitmaps, std::initializer_list<int> used)
{
    kq_tscn3d *s = kq_scn3d_new();
    for (const char *b : bitmaps)
        kq_material3d_arrayinsert(&s->nbmaterial, &s->material, kq_bitmap_create(b, 8, 8, 8));
    kq_scn3d_insertobj3d(s, "o", 0, 0, 0);
    for (int m : used) {
        kq_tstream *st = kq_scn3d_startinsertobj3dsimpleface(s, 3);
        for (int k = 0; k < 3; k++)
            kq_scn3d_insertobj3dsimplepoint(s, st, float(k), float(k == 1), 0, 255, 255, 255, 255, 0, 0);
        kq_scn3d_insertobj3dsimpleface(s, st, 0, 0, 0, m, 255, 255, 255, 255, 0, 0);
    }
    return s;
}

class kq_world3dtest : public kq_streamtest {
protected:
    void SetUp() override
    {
        kq_streamtest::SetUp();
        released.clear();
        world = kq_world3d_new("w");
    }
    void TearDown() override
    {
        // One owner: the release answers the deallocator's result, not a count.
        if (world != nullptr)
            kq_world3d_free(world);
        kq_streamtest::TearDown();
    }
    kq_tworld3d *world = nullptr;
};

} // namespace

// ---- lifecycle ----

TEST_F(kq_world3dtest, ANewWorldIsClearedWithItsName)
{
    ASSERT_NE(world, nullptr);
    EXPECT_STREQ(world->name, "w");
    kq_tworld3d expected{};
    std::strcpy(expected.name, "w");
    EXPECT_EQ(std::memcmp(world, &expected, sizeof expected), 0);
    EXPECT_EQ(world->currentsector, 0);

    std::string longname(700, 'n');
    kq_tworld3d *w = kq_world3d_new(longname.c_str());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::strlen(w->name), 511u);
    EXPECT_EQ(kq_world3d_free(w), 0);
    w = kq_world3d_new(nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->name, "");
    kq_world3d_free(w);
}

TEST_F(kq_world3dtest, TheRecordKeepsItsFieldOrderWithPointerSizedPointers)
{
    EXPECT_EQ(offsetof(kq_tworld3d, parentvalue), 512u);
    EXPECT_EQ(offsetof(kq_tworld3d, parentcallback), 520u);
    EXPECT_LT(offsetof(kq_tworld3d, ref), offsetof(kq_tworld3d, flags));
    EXPECT_LT(offsetof(kq_tworld3d, flags), offsetof(kq_tworld3d, nbmaterial));
    EXPECT_LT(offsetof(kq_tworld3d, material), offsetof(kq_tworld3d, currentsector));
    EXPECT_LT(offsetof(kq_tworld3d, nbsector), offsetof(kq_tworld3d, sector));
    EXPECT_LT(offsetof(kq_tworld3d, sector), offsetof(kq_tworld3d, fastcol3d));
    EXPECT_LT(offsetof(kq_tworld3d, fastcol3d), offsetof(kq_tworld3d, displaycount));
    EXPECT_LT(offsetof(kq_tworld3d, cameraz), offsetof(kq_tworld3d, cameraanglex));
    EXPECT_LT(offsetof(kq_tworld3d, cameraanglez), offsetof(kq_tworld3d, matrix));
    EXPECT_LT(offsetof(kq_tworld3d, matrix), offsetof(kq_tworld3d, userptr));
    EXPECT_LT(offsetof(kq_tworld3d, userdatasize), offsetof(kq_tworld3d, userdata));
    EXPECT_LT(offsetof(kq_tworld3d, displaynesting), offsetof(kq_tworld3d, skinscn3d));
    EXPECT_EQ(sizeof(kq_tworld3d::material), sizeof(void *));
    EXPECT_EQ(sizeof(kq_tworld3d::fastcol3d), sizeof(void *));
    EXPECT_EQ(sizeof(kq_tworld3d::userdata), sizeof(void *));
    EXPECT_EQ(sizeof(kq_tworld3d::skinscn3d), sizeof(void *));
    EXPECT_LT(offsetof(kq_tworld3dsector, scn3d), offsetof(kq_tworld3dsector, octree));
    EXPECT_LT(offsetof(kq_tworld3dsector, octree), offsetof(kq_tworld3dsector, nbportal));
    EXPECT_LT(offsetof(kq_tworld3dsector, portal), offsetof(kq_tworld3dsector, occluder));
    EXPECT_LT(offsetof(kq_tworld3dsector, occluder), offsetof(kq_tworld3dsector, portalspherex));
    EXPECT_EQ(sizeof(kq_tworld3dportal), 12u);
    EXPECT_EQ(offsetof(kq_tworld3doccluder, frameflags), 32u);
}

TEST_F(kq_world3dtest, FreeReleasesEverythingAndCallsTheParentCallbackOnce)
{
    kq_tscn3d *a = sectorscene("a", {0.0f});
    kq_tscn3d *b = sectorscene("b", {3.0f}, "floor");
    ASSERT_EQ(kq_world3d_insertsector(world, a), a);
    ASSERT_EQ(kq_world3d_insertsector(world, b), b);
    ASSERT_EQ(world->nbsector, 2);
    EXPECT_EQ(world->sector[1].scn3d, b);
    EXPECT_EQ(world->sector[1].nbportal, 0);
    EXPECT_EQ(world->sector[1].occluder, nullptr);
    EXPECT_EQ(world->sector[1].octree.nbnode, 0);
    // Everything a sector and the world can own.
    kq_tworld3dsector &s0 = world->sector[0];
    kq_array_createdebug(&s0.nbportal, kq_testscn3d_cells(&s0.portal), sizeof(kq_tworld3dportal), 1, "test",
                         __LINE__);
    s0.portal[0] = {0, 1, 0};
    s0.occluder = kq_xarray_newarray(sizeof(kq_tworld3doccluder));
    kq_array_createdebug(&s0.octree.nbnode, kq_testscn3d_cells(&s0.octree.node), sizeof(kq_toctreenode), 3, "test",
                         __LINE__);
    world->userdatasize = 24;
    world->userdata = kq_mem_clearallocdebug(24, "test", __LINE__);
    world->fastcol3d = kq_fastcol3d_create();
    const float triangle[9] = {0, 0, 0, 1, 0, 0, 0, 0, 1};
    kq_fastcol3d_addpolygon(world->fastcol3d, 3, triangle);
    kq_fastcol3d_setparentclass(world->fastcol3d, tag("fastcol"), onrelease);
    kq_material3d_setparentclass(&world->material[0], tag("mat0"), onrelease);
    kq_octree_setparentclass(&world->sector[1].octree, tag("oct1"), onrelease);
    kq_world3d_setparentclass(world, tag("world"), onrelease);
    EXPECT_EQ(kq_world3d_getparentclass(world), tag("world"));
    EXPECT_EQ(world->parentcallback, &onrelease);
    EXPECT_EQ(kq_world3d_getparentclass(nullptr), nullptr);
    kq_world3d_setparentclass(nullptr, tag("none"), onrelease);

    world->ref = 1;
    EXPECT_EQ(kq_world3d_free(world), 0);
    EXPECT_TRUE(released.empty()) << "a holder is left";
    EXPECT_EQ(world->nbsector, 2);
    EXPECT_EQ(kq_world3d_free(world), 0) << "the deallocator's result";
    world = nullptr;
    const std::map<std::string, int> once = {{"fastcol", 1}, {"mat0", 1}, {"oct1", 1}, {"world", 1}};
    EXPECT_EQ(released, once);
    // The fixture checks that no heap block is left.
    EXPECT_EQ(kq_world3d_free(nullptr), 0);
}

TEST_F(kq_world3dtest, NullArgumentsAreHarmless)
{
    kq_tscn3d *s = sectorscene("s", {0.0f});
    EXPECT_EQ(kq_world3d_insertsector(nullptr, s), nullptr);
    EXPECT_EQ(kq_world3d_insertsector(world, nullptr), nullptr);
    EXPECT_EQ(kq_world3d_insertscn3d(nullptr, s), nullptr);
    EXPECT_EQ(kq_world3d_insertscn3d(world, nullptr), nullptr);
    EXPECT_EQ(kq_world3d_deletescn3d(world, nullptr), 0);
    EXPECT_EQ(kq_world3d_deletescn3d(nullptr, s), 0);
    EXPECT_EQ(kq_scn3d_getnbmaterial3d(s), 1) << "a null world leaves the scene alone";
    EXPECT_EQ(world->nbsector, 0);
    EXPECT_EQ(world->nbmaterial, 0);
    kq_scn3d_free(s);
    kq_scn3d_purgematerial3d(nullptr);
}

// ---- the shared material list ----

TEST_F(kq_world3dtest, ScenesOfTheSameBitmapNameShareOneWorldMaterial)
{
    kq_tscn3d *a = paintedscene({"wall", "floor"}, {0, 1});
    kq_tscn3d *b = paintedscene({"WALL", "sky"}, {0, 1});
    kq_material3d_setanimationspeed(&b->material[0], 77);
    kq_material3d_setanimationtypescroll(&b->material[0]);
    kq_tbitmap *aown = a->material[0].bitmap;
    kq_world3d_insertsector(world, a);
    ASSERT_EQ(world->nbmaterial, 2);
    EXPECT_EQ(world->material[0].bitmap, aown) << "a new cell takes the scene's own bitmap";
    kq_world3d_insertsector(world, b);
    ASSERT_EQ(world->nbmaterial, 3);
    EXPECT_STREQ(world->material[0].bitmap->name, "WALL") << "the shared picture takes the content merged in";
    EXPECT_STREQ(world->material[1].bitmap->name, "floor");
    EXPECT_STREQ(world->material[2].bitmap->name, "sky");
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(a->material[i].bitmap, world->material[i].bitmap);
    }
    EXPECT_EQ(b->material[0].bitmap, world->material[0].bitmap) << "found without regard to case";
    EXPECT_EQ(b->material[1].bitmap, world->material[2].bitmap);
    EXPECT_EQ(world->material[0].animationspeed, 77) << "the world material takes the settings merged in";
    EXPECT_EQ(world->material[0].animationtype, kq_material3d_animationscroll);

    // A scene shared again already shows the world's pictures: none is freed.
    kq_world3d_insertscn3d(world, a);
    EXPECT_EQ(world->nbmaterial, 3);
    EXPECT_EQ(a->material[0].bitmap, world->material[0].bitmap);
    // One scene in two sectors would be freed twice.
    EXPECT_EQ(kq_world3d_insertsector(world, a), nullptr);
    EXPECT_EQ(world->nbsector, 2);
    // Freeing the world frees each bitmap once (ASan) and leaves no block.
}

TEST_F(kq_world3dtest, AGrowingListLetsGoOfItsOwnersAndDeleteScn3dKeepsTheWorldsBitmaps)
{
    kq_world3d_insertsector(world, paintedscene({"wall"}, {0}));
    kq_material3d_setparentclass(&world->material[0], tag("cell0"), onrelease);
    // The same name: the cells stay where they are.
    kq_tscn3d *same = paintedscene({"Wall"}, {0});
    kq_world3d_insertscn3d(world, same);
    EXPECT_TRUE(released.empty());
    EXPECT_EQ(world->material[0].parentvalue, tag("cell0"));
    // A new name moves them: the owner is let go first.
    kq_tscn3d *other = paintedscene({"stone", "wall"}, {0, 1});
    kq_world3d_insertscn3d(world, other);
    EXPECT_EQ(released, (std::map<std::string, int>{{"cell0", 1}}));
    EXPECT_EQ(world->material[0].parentvalue, nullptr);
    ASSERT_EQ(world->nbmaterial, 2);
    EXPECT_EQ(other->material[1].bitmap, world->material[0].bitmap);
    // Scenes that leave the world let go of its bitmaps before they go.
    EXPECT_EQ(kq_world3d_deletescn3d(world, same), -1);
    EXPECT_EQ(kq_world3d_deletescn3d(world, other), -1);
    EXPECT_STREQ(world->material[0].bitmap->name, "wall");
    EXPECT_STREQ(world->material[1].bitmap->name, "stone");

    // The sector cells move too, inline octrees with them.
    kq_octree_setparentclass(&world->sector[0].octree, tag("oct0"), onrelease);
    kq_world3d_insertsector(world, paintedscene({"wall"}, {0}));
    EXPECT_EQ(released, (std::map<std::string, int>{{"cell0", 1}, {"oct0", 1}}));
    EXPECT_EQ(world->sector[0].octree.parentvalue, nullptr);
    EXPECT_EQ(world->nbsector, 2);
}

TEST_F(kq_world3dtest, InsertSectorPurgesTheScenesUnusedMaterials)
{
    kq_tscn3d *s = paintedscene({"unused", "wall"}, {1});
    // Every slot names material 1: material 0 is no face's.
    for (int32_t &slot : s->obj3d[0].face[0].material)
        slot = 1;
    kq_world3d_insertsector(world, s);
    ASSERT_EQ(s->nbmaterial, 1);
    EXPECT_STREQ(s->material[0].bitmap->name, "wall");
    EXPECT_EQ(s->obj3d[0].face[0].material[0], 0);
    ASSERT_EQ(world->nbmaterial, 1);
    EXPECT_STREQ(world->material[0].bitmap->name, "wall");
}

TEST_F(kq_world3dtest, AReferenceCellStaysTheScenesAndItsPixelsTheCallers)
{
    std::vector<uint8_t> palette(1024, 7), pixels(65536, 3);
    kq_tscn3d *s = paintedscene({"wall"}, {0, 1});
    kq_material3d_arrayinsertreference(&s->nbmaterial, &s->material, "shown", palette.data(), pixels.data());
    kq_tbitmap *shown = s->material[1].bitmap;
    kq_world3d_insertsector(world, s);
    ASSERT_EQ(s->nbmaterial, 2);
    ASSERT_EQ(world->nbmaterial, 1) << "the caller's pixels are no world picture";
    EXPECT_STREQ(world->material[0].bitmap->name, "wall");
    EXPECT_EQ(s->material[1].bitmap, shown);
    kq_world3d_free(world);
    world = nullptr;
    // Freeing the pixels through the heap would have been reported.
    EXPECT_EQ(pixels[65535], 3);
}

// ---- sectors ----

TEST_F(kq_world3dtest, IsSectorLinkedAnswersOneForTheSameSectorALinkOrNoSector)
{
    for (const char *n : {"s0", "s1", "s2"})
        kq_world3d_insertsector(world, sectorscene(n, {0.0f}));
    kq_tworld3dsector &s0 = world->sector[0];
    kq_array_createdebug(&s0.nbportal, kq_testscn3d_cells(&s0.portal), sizeof(kq_tworld3dportal), 1, "test",
                         __LINE__);
    s0.portal[0] = {0, 2, 0};
    const struct {
        int a, b, linked;
    } cases[] = {{0, 0, 1}, {0, 2, 1}, {0, 1, 0}, {2, 0, 0}, {1, 2, 0}, {-1, 5, 1},
                 {3, 0, 1}, {0, 3, 1}, {0, -1, 1}, {-7, 1, 1}, {1, 1, 1}};
    for (const auto &c : cases)
        EXPECT_EQ(kq_world3d_issectorlinked(world, c.a, c.b), c.linked) << c.a << " -> " << c.b;
    EXPECT_EQ(kq_world3d_issectorlinked(nullptr, 0, 1), 1);
}

TEST_F(kq_world3dtest, TestSectorLocatesPointsByVolumesThenByNearestBoundingSphere)
{
    EXPECT_EQ(kq_world3d_testsector(world, -1, 0, 0, 0), -1) << "no sectors";
    // Overlapping volumes: sector 0 spans x -1 .. 1, sector 1 x 0.5 .. 2.5.
    kq_world3d_insertsector(world, sectorscene("s0", {0.0f}));
    kq_world3d_insertsector(world, sectorscene("s1", {1.5f}));
    const struct {
        int hint;
        float x;
        int sector;
    } overlap[] = {
        {-1, 0.75f, 1}, // in both: the higher sector
        {0, 0.75f, 0},  // unless the hint holds it
        {1, 0.75f, 1},
        {-1, -0.5f, 0},
        {1, -0.2f, 0},  // the hint's sphere holds it, but a volume wins
        {0, 2.0f, 1},
        {-1, 2.7f, 1},  // outside both volumes: nearer to centre 1.5 than 0
        {-1, 9.0f, -1},
        {5, 0.75f, 1},  // a hint that is no sector is none
        {-9, -0.5f, 0},
    };
    for (const auto &c : overlap)
        EXPECT_EQ(kq_world3d_testsector(world, c.hint, c.x, 0, 0), c.sector) << "hint " << c.hint << " x " << c.x;

    // Apart: volumes at 0 and 3.2, bounding radius sqrt 3.
    kq_tworld3d *apart = kq_world3d_new("apart");
    kq_world3d_insertsector(apart, sectorscene("a0", {0.0f}));
    kq_world3d_insertsector(apart, sectorscene("a1", {3.2f}));
    const struct {
        int hint;
        float x;
        int sector;
    } spheres[] = {
        {-1, 1.5f, 0}, {-1, 1.7f, 1},
        {-1, 1.6f, 1}, // a tie keeps the one met first, the last sector
        {0, 1.6f, 0},  {0, 1.7f, 0}, {1, 1.5f, 1}, {-1, -1.8f, -1}, {-1, 5.0f, -1},
    };
    for (const auto &c : spheres)
        EXPECT_EQ(kq_world3d_testsector(apart, c.hint, c.x, 0, 0), c.sector) << "hint " << c.hint << " x " << c.x;
    kq_world3d_free(apart);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(kq_world3d_testsector(world, -1, nan, 0, 0), -1);
    EXPECT_EQ(kq_world3d_testsector(world, 0, 0, nan, 0), -1);
    EXPECT_EQ(kq_world3d_testsector(nullptr, -1, 0, 0, 0), -1);
}

TEST_F(kq_world3dtest, EveryRootOfASectorSceneIsAVolume)
{
    // Two roots in sector 0, the second far away; sector 1 in between.
    kq_world3d_insertsector(world, sectorscene("s0", {0.0f, 10.0f}));
    kq_world3d_insertsector(world, sectorscene("s1", {5.0f}));
    EXPECT_EQ(kq_world3d_testsector(world, -1, 10.0f, 0.5f, 0), 0);
    EXPECT_EQ(kq_world3d_testsector(world, 1, 10.0f, 0.5f, 0), 0);
    // A child is no volume of its own.
    kq_scn3d_linkobj3d(world->sector[0].scn3d, 1, 0);
    EXPECT_EQ(kq_world3d_testsector(world, -1, 10.0f, 0.5f, 0), -1);
}

TEST(kq_world3dlend, TheCollisionMeshPlacesFacesThroughTheWorld)
{
    EXPECT_EQ(kq_fastcol3d_gettestsectorlend(), &kq_world3d_testsector);
}

// ---- purge ----

class kq_scn3dpurgetest : public kq_streamtest {
protected:
    void SetUp() override
    {
        kq_streamtest::SetUp();
        released.clear();
    }
};

TEST_F(kq_scn3dpurgetest, UnusedMaterialsGoAndTheSlotsAboveAreRenumbered)
{
    kq_tscn3d *s = paintedscene({"m0", "m1", "m2", "m3", "m4", "m5"}, {5, 0});
    kq_material3d_setanimationtypetexture(&s->material[3]);
    for (int j = 0; j < 6; j++)
        kq_material3d_setparentclass(&s->material[j], tag(j == 1 ? "owner1" : "owner2"), onrelease);
    kq_tobj3dface &a = s->obj3d[0].face[0];
    kq_tobj3dface &b = s->obj3d[0].face[1];
    ASSERT_EQ(b.nbchannel, 1);
    // m2 is named only past the face's one channel, in slot 3.
    b.material[3] = 2;
    a.material[2] = -1;
    kq_scn3d_purgematerial3d(s);
    std::vector<std::string> names;
    for (int j = 0; j < s->nbmaterial; j++)
        names.push_back(s->material[j].bitmap->name);
    EXPECT_EQ(names, (std::vector<std::string>{"m0", "m2", "m3", "m5"}));
    EXPECT_EQ(std::vector<int>(a.material, a.material + 4), (std::vector<int>{3, 0, -1, 0}));
    EXPECT_EQ(std::vector<int>(b.material, b.material + 4), (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(released, (std::map<std::string, int>{{"owner1", 1}, {"owner2", 5}})) << "every owner, once";
    for (int j = 0; j < s->nbmaterial; j++)
        EXPECT_EQ(s->material[j].parentvalue, nullptr);
    kq_scn3d_free(s);
}

TEST_F(kq_scn3dpurgetest, MaterialZeroGoesWhenEverySlotNamesAnother)
{
    kq_tscn3d *s = paintedscene({"m0", "m1"}, {1, 1});
    for (int f = 0; f < 2; f++)
        for (int32_t &slot : s->obj3d[0].face[f].material)
            slot = 1;
    kq_scn3d_purgematerial3d(s);
    ASSERT_EQ(s->nbmaterial, 1);
    EXPECT_STREQ(s->material[0].bitmap->name, "m1");
    for (int f = 0; f < 2; f++)
        for (int32_t slot : s->obj3d[0].face[f].material)
            EXPECT_EQ(slot, 0);
    // No face at all: every material goes but a texture animation.
    kq_tscn3d *bare = paintedscene({"x", "y", "z"}, {});
    kq_material3d_setanimationtypetexture(&bare->material[1]);
    kq_scn3d_purgematerial3d(bare);
    ASSERT_EQ(bare->nbmaterial, 1);
    EXPECT_STREQ(bare->material[0].bitmap->name, "y");
    kq_material3d_disableanimation(&bare->material[0]);
    kq_scn3d_purgematerial3d(bare);
    EXPECT_EQ(bare->nbmaterial, 0);
    EXPECT_EQ(bare->material, nullptr);
    kq_scn3d_purgematerial3d(bare);
    kq_scn3d_free(bare);
    kq_scn3d_free(s);
}

TEST_F(kq_scn3dpurgetest, AnUnusedReferenceCellGoesWithoutItsCallersPixels)
{
    std::vector<uint8_t> palette(1024, 7), pixels(65536, 3);
    kq_tscn3d *s = paintedscene({"wall"}, {1});
    kq_material3d_arrayinsertreference(&s->nbmaterial, &s->material, "shown", palette.data(), pixels.data());
    for (int32_t &slot : s->obj3d[0].face[0].material)
        slot = 1;
    kq_scn3d_purgematerial3d(s);
    ASSERT_EQ(s->nbmaterial, 1);
    EXPECT_STREQ(s->material[0].bitmap->name, "shown");
    kq_material3d_arrayinsertreference(&s->nbmaterial, &s->material, "unused", palette.data(), pixels.data());
    kq_scn3d_purgematerial3d(s);
    EXPECT_EQ(s->nbmaterial, 1);
    kq_scn3d_free(s);
    EXPECT_EQ(pixels[0], 3);
}

namespace {

// A material the scene gained after it was inserted (the scene check adds
// a stand-in texture) holds a bitmap the world never took: deleting the
// scene used to let go of it unfreed. The heap check sees a leak.
TEST_F(kq_world3dtest, DeleteScn3dFreesTheBitmapsTheWorldDoesNotHold)
{
    kq_tscn3d *s = kq_world3d_insertscn3d(world, paintedscene({"wall"}, {0}));
    ASSERT_NE(s, nullptr);
    kq_tbitmap *shared = world->material[0].bitmap;
    kq_material3d_arrayinsert(&s->nbmaterial, &s->material, kq_bitmap_create("own", 8, 8, 8));
    kq_world3d_deletescn3d(world, s);
    EXPECT_EQ(world->material[0].bitmap, shared);
    EXPECT_STREQ(shared->name, "wall");
}

// A deleted skin scene leaves the installed skin scenes the world walks.
TEST_F(kq_world3dtest, DeleteScn3dTakesTheSceneOffTheInstalledSkinScenes)
{
    kq_tscn3d *a = kq_world3d_insertscn3d(world, paintedscene({"wall"}, {0}));
    kq_tscn3d *b = kq_world3d_insertscn3d(world, paintedscene({"wall"}, {0}));
    world->skinscn3d = kq_xarray_newarraydebug(sizeof(void *), "test", __LINE__);
    for (kq_tscn3d *s : {a, b, a}) {
        kq_xarray_insertcellenddebug(world->skinscn3d, "test", __LINE__);
        kq_xarray_setcellvoid(world->skinscn3d, kq_xarray_getnbcell(world->skinscn3d) - 1, 0, s);
    }
    kq_world3d_deletescn3d(world, a);
    ASSERT_EQ(kq_xarray_getnbcell(world->skinscn3d), 1);
    EXPECT_EQ(kq_xarray_getcellvoid(world->skinscn3d, 0, 0), b);
    kq_world3d_deletescn3d(world, b);
    EXPECT_EQ(kq_xarray_getnbcell(world->skinscn3d), 0);
    // The world frees the list with itself.
}

} // namespace

// ---- name, holders and the empty world ----

TEST_F(kq_world3dtest, NameAndHoldersAndTheirNullAnswers)
{
    EXPECT_EQ(kq_world3d_addref(world), world);
    EXPECT_EQ(kq_world3d_getref(world), 1);
    EXPECT_EQ(kq_world3d_free(world), 0) << "one holder left";
    kq_world3d_setname(world, "level");
    EXPECT_STREQ(kq_world3d_getname(world), "level");
    kq_world3d_setname(world, std::string(600, 'x').c_str());
    EXPECT_EQ(std::strlen(kq_world3d_getname(world)), 511u);
    EXPECT_EQ(kq_world3d_addref(nullptr), nullptr);
    EXPECT_EQ(kq_world3d_getref(nullptr), 0);
    EXPECT_EQ(kq_world3d_getname(nullptr), nullptr);
    kq_world3d_setname(nullptr, "none");
}

TEST_F(kq_world3dtest, TheEmptyWorldIsOneHiddenBoxSectorAroundTheOrigin)
{
    kq_tworld3d *w = kq_world3d_createemptyworld3d();
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->name, "Emptyworld");
    ASSERT_EQ(w->nbsector, 1);
    kq_tscn3d *s = w->sector[0].scn3d;
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, "sector_null");
    ASSERT_EQ(s->nbobj3d, 1);
    kq_tobj3d *o = &s->obj3d[0];
    EXPECT_STREQ(o->name, "sector_null");
    EXPECT_EQ(o->nbface, 6);
    EXPECT_EQ(kq_obj3d_ishidden(o), 1);
    for (const auto &p : std::vector<std::array<float, 3>>{{0, 0, 0}, {32000, -32000, 100}, {-5, 32766, -32766}})
        EXPECT_EQ(kq_world3d_testsector(w, -1, p[0], p[1], p[2]), 0) << p[0] << " " << p[1] << " " << p[2];
    EXPECT_EQ(kq_world3d_free(w), 0);
    // The fixture checks that no heap block is left.
}

// ---- material operations ----

namespace {

kq_tmaterial3d *separate(const char *bitmap, int speed)
{
    kq_tmaterial3d *m = kq_material3d_new();
    if (bitmap != nullptr)
        m->bitmap = kq_bitmap_create(bitmap, 8, 8, 8);
    m->animationtype = kq_material3d_animationscroll;
    m->animationspeed = speed;
    m->sizex = 3;
    m->nextframe = 5;
    return m;
}

std::vector<std::string> names(kq_tworld3d *w)
{
    std::vector<std::string> out;
    for (int i = 0; i < kq_world3d_getnbmaterial3d(w); i++)
        out.push_back(kq_world3d_getindexedmaterial3d(w, i)->bitmap->name);
    return out;
}

// A scene listed among the installed skin scenes.
kq_tscn3d *installedskinscene(kq_tworld3d *w, std::initializer_list<const char *> bitmaps)
{
    kq_tscn3d *s = kq_world3d_insertscn3d(w, paintedscene(bitmaps, {}));
    if (w->skinscn3d == nullptr)
        w->skinscn3d = kq_xarray_newarraydebug(sizeof(void *), "test", __LINE__);
    kq_xarray_insertcellenddebug(w->skinscn3d, "test", __LINE__);
    kq_xarray_setcellvoid(w->skinscn3d, kq_xarray_getnbcell(w->skinscn3d) - 1, 0, s);
    return s;
}

} // namespace

TEST_F(kq_world3dtest, InsertMaterial3dMergesAPresentNameAndPropagatesAndAppendsANewOne)
{
    kq_tscn3d *a = kq_world3d_insertsector(world, sectorscene("a", {0.0f}));
    kq_tscn3d *b = kq_world3d_insertsector(world, sectorscene("b", {3.0f}));
    kq_tscn3d *skin = installedskinscene(world, {"wall", "wall"});
    ASSERT_EQ(world->nbmaterial, 1);
    kq_tbitmap *wall = world->material[0].bitmap;
    ASSERT_EQ(skin->material[1].bitmap, wall);

    kq_tmaterial3d *m = separate("WALL", 7);
    EXPECT_EQ(kq_world3d_insertmaterial3d(world, m), 0);
    EXPECT_EQ(world->nbmaterial, 1);
    EXPECT_EQ(m->bitmap, wall) << "its own bitmap is freed; the heap check sees a leak";
    EXPECT_EQ(world->material[0].animationspeed, 7);
    for (kq_tmaterial3d *s : {&a->material[0], &b->material[0], &skin->material[0]}) {
        EXPECT_EQ(s->animationtype, kq_material3d_animationscroll);
        EXPECT_EQ(s->animationspeed, 7);
        EXPECT_EQ(s->sizex, 3);
        EXPECT_EQ(s->nextframe, 5);
    }
    EXPECT_EQ(skin->material[1].animationspeed, 0) << "only the first of a skin scene";
    // Showing the world's picture already, it keeps it.
    EXPECT_EQ(kq_world3d_insertmaterial3d(world, m), 0);
    EXPECT_EQ(world->material[0].bitmap, wall);
    EXPECT_EQ(kq_world3d_insertmaterial3d(world, &world->material[0]), 0);

    kq_world3d_setparentclass(world, nullptr, nullptr);
    kq_material3d_setparentclass(&world->material[0], tag("mat0"), onrelease);
    kq_tmaterial3d *n = separate("sky", 2);
    kq_tbitmap *sky = n->bitmap;
    kq_bitmap_addref(sky); // a holder of its own keeps it alive past the insert
    EXPECT_EQ(kq_world3d_insertmaterial3d(world, n), 1);
    EXPECT_EQ(world->nbmaterial, 2);
    EXPECT_EQ((released == std::map<std::string, int>{{"mat0", 1}}), true) << "the cells moved";
    EXPECT_EQ(n->bitmap, world->material[1].bitmap);
    EXPECT_NE(n->bitmap, sky) << "the list holds a copy";
    EXPECT_EQ(kq_bitmap_getref(sky), 0) << "the inserted bitmap is released once";
    kq_bitmap_free(sky);
    EXPECT_EQ(world->material[1].animationspeed, 2);

    kq_tmaterial3d *none = separate(nullptr, 1);
    EXPECT_EQ(kq_world3d_insertmaterial3d(world, none), 0);
    EXPECT_EQ(kq_world3d_insertmaterial3d(nullptr, m), 0);
    EXPECT_EQ(kq_world3d_insertmaterial3d(world, nullptr), 0);
    EXPECT_EQ(world->nbmaterial, 2);

    // The bitmaps are the world's: the records go alone.
    kq_world3d_deletematerial3d(world, m);
    kq_world3d_deletematerial3d(world, n);
    kq_world3d_deletematerial3d(world, none); // no bitmap: nothing
    kq_material3d_free(none);
    // Cells of the list or of a sector scene are no records to free.
    kq_world3d_deletematerial3d(world, &world->material[0]);
    kq_world3d_deletematerial3d(world, &a->material[0]);
    EXPECT_EQ(world->material[0].bitmap, wall);
    EXPECT_EQ(a->material[0].bitmap, wall);
    // A separate material never inserted takes its bitmap with it.
    kq_world3d_deletematerial3d(world, separate("own", 0));
    kq_world3d_deletescn3d(world, skin);
}

TEST_F(kq_world3dtest, UpdateMaterial3dMergesIntoThePresentNameOnly)
{
    kq_tscn3d *a = kq_world3d_insertsector(world, sectorscene("a", {0.0f}));
    kq_tscn3d *b = kq_world3d_insertsector(world, sectorscene("b", {3.0f}));
    kq_tmaterial3d *m = separate("Wall", 9);
    kq_world3d_updatematerial3d(world, m);
    EXPECT_EQ(world->material[0].animationspeed, 9);
    EXPECT_EQ(a->material[0].animationspeed, 9);
    EXPECT_EQ(b->material[0].animationspeed, 9);
    EXPECT_NE(m->bitmap, world->material[0].bitmap) << "the material keeps its own";
    kq_material3d_free(m);
    m = separate("none", 4);
    kq_world3d_updatematerial3d(world, m);
    EXPECT_EQ(world->nbmaterial, 1);
    EXPECT_EQ(world->material[0].animationspeed, 9);
    kq_material3d_free(m);

    a->material[0].animationspeed = 11;
    kq_world3d_updatescn3d(world, a);
    EXPECT_EQ(world->material[0].animationspeed, 11);
    EXPECT_EQ(b->material[0].animationspeed, 11);
    kq_world3d_updatescn3d(world, nullptr);
    kq_world3d_updatematerial3d(world, nullptr);
}

TEST_F(kq_world3dtest, LookupsByIndexCellAndNameInAnyCase)
{
    kq_world3d_insertsector(world, paintedscene({"wall", "Floor"}, {0, 1}));
    kq_tmaterial3d outside{};
    const struct {
        const char *name;
        int index;
    } cases[] = {{"wall", 0}, {"WALL", 0}, {"floor", 1}, {"fLOOR", 1}, {"flo", -1}, {"", -1}, {nullptr, -1}};
    for (const auto &c : cases) {
        EXPECT_EQ(kq_world3d_getnamedmaterial3dindex(world, c.name), c.index) << (c.name ? c.name : "null");
        EXPECT_EQ(kq_world3d_getnamedmaterial3d(world, c.name), kq_world3d_getindexedmaterial3d(world, c.index));
    }
    EXPECT_EQ(kq_world3d_getnbmaterial3d(world), 2);
    EXPECT_EQ(kq_world3d_getindexedmaterial3d(world, 2), nullptr);
    EXPECT_EQ(kq_world3d_getindexedmaterial3d(world, -1), nullptr);
    EXPECT_EQ(kq_world3d_getmaterial3dindex(world, &world->material[1]), 1);
    EXPECT_EQ(kq_world3d_getmaterial3dindex(world, &outside), -1);
    EXPECT_EQ(kq_world3d_getmaterial3dindex(world, nullptr), -1);
    EXPECT_EQ(kq_world3d_getnbmaterial3d(nullptr), 0);
    EXPECT_EQ(kq_world3d_getnamedmaterial3dindex(nullptr, "wall"), -1);
}

TEST_F(kq_world3dtest, SortOrdersByNameAnyCaseUnlessOffAndPurgeRebuildsFromTheSectors)
{
    kq_tscn3d *a = kq_world3d_insertsector(world, paintedscene({"wall", "Cave"}, {0, 1}));
    kq_tscn3d *b = kq_world3d_insertsector(world, paintedscene({"bone", "WALL"}, {0, 1}));
    using list = std::vector<std::string>;
    // The merge names the shared picture after the last scene.
    ASSERT_EQ(names(world), (list{"WALL", "Cave", "bone"}));
    const std::vector<kq_tbitmap *> bitmaps = {world->material[0].bitmap, world->material[1].bitmap,
                                               world->material[2].bitmap};

    world->flags |= kq_world3d_flagnomaterialsort;
    kq_world3d_sortmaterial3d(world);
    EXPECT_EQ(names(world), (list{"WALL", "Cave", "bone"}));
    world->flags &= ~kq_world3d_flagnomaterialsort;
    kq_material3d_setparentclass(&world->material[2], tag("bone"), onrelease);
    kq_world3d_sortmaterial3d(world);
    EXPECT_EQ(names(world), (list{"bone", "Cave", "WALL"}));
    EXPECT_EQ(released["bone"], 1) << "the cells moved";
    kq_material3d_setparentclass(&world->material[0], tag("sorted"), onrelease);
    kq_world3d_sortmaterial3d(world);
    EXPECT_EQ(released.count("sorted"), 0u) << "nothing moved";

    kq_world3d_purgematerial3d(world);
    EXPECT_EQ(released["sorted"], 1);
    EXPECT_EQ(names(world), (list{"WALL", "Cave", "bone"}));
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(world->material[i].bitmap, bitmaps[i]) << "the sector scenes' bitmaps are shared again";
    EXPECT_EQ(b->material[1].bitmap, a->material[0].bitmap);
    kq_world3d_purgematerial3d(nullptr);
    kq_world3d_sortmaterial3d(nullptr);
}

TEST_F(kq_world3dtest, TheUserBlockIsFreedWhenReplacedAndWithTheWorld)
{
    int marker = 0;
    kq_world3d_setuserptr(world, &marker);
    EXPECT_EQ(kq_world3d_getuserptr(world), &marker);
    void *first = kq_mem_clearallocdebug(16, "test", __LINE__);
    kq_world3d_setuserdata(world, 16, first);
    kq_world3d_setuserdata(world, 16, first); // the block held stays
    int size = -1;
    void *bytes = nullptr;
    EXPECT_EQ(kq_world3d_getuserdata(world, &size, &bytes), first);
    EXPECT_EQ(size, 16);
    EXPECT_EQ(bytes, first);
    // Replaced, then freed: the heap check sees a block left behind.
    kq_world3d_setuserdata(world, 8, kq_mem_clearallocdebug(8, "test", __LINE__));
    kq_world3d_freeuserdata(world);
    EXPECT_EQ(kq_world3d_getuserdata(world, &size, &bytes), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(bytes, nullptr);
    kq_world3d_setuserdata(world, 0, kq_mem_clearallocdebug(4, "test", __LINE__));
    kq_world3d_setuserdata(world, 24, kq_mem_clearallocdebug(24, "test", __LINE__));
    // The world takes the last block with it.
    EXPECT_EQ(kq_world3d_getuserdata(nullptr, &size, &bytes), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(kq_world3d_getuserptr(nullptr), nullptr);
    kq_world3d_setuserdata(nullptr, 4, nullptr);
}

// ---- installation ----

TEST_F(kq_world3dtest, InstallGivesEverySectorSceneItsFlagsAndUninstallClearsThem)
{
    kq_tscn3d *a = kq_world3d_insertsector(world, sectorscene("a", {0.0f}));
    kq_tscn3d *b = kq_world3d_insertsector(world, sectorscene("b", {3.0f}));
    kq_scn3d_forcehierarchyanim(b, 1);
    struct row {
        uint32_t worldflags, sceneflags;
    };
    for (const row r : {row{0x0, 0x4}, row{0x1, 0xc}, row{0x2, 0x14}, row{0x3, 0x1c}, row{0x30, 0x4}}) {
        world->flags = r.worldflags;
        a->flags = 0x40;
        kq_world3d_install(world);
        EXPECT_EQ(world->flags, r.worldflags | kq_world3d_flaginstalled) << r.worldflags;
        EXPECT_EQ(kq_world3d_isinstalled(world), 1);
        EXPECT_EQ(a->flags, r.sceneflags) << r.worldflags;
        EXPECT_EQ(b->flags, r.sceneflags | kq_scn3d_flaghierarchyanim) << "the scene's own flag stays";
        ASSERT_NE(world->skinscn3d, nullptr);
        EXPECT_EQ(kq_xarray_getnbcell(world->skinscn3d), 0);
        kq_world3d_uninstall(world);
        EXPECT_EQ(world->flags, r.worldflags);
        EXPECT_EQ(kq_world3d_isinstalled(world), 0);
        EXPECT_EQ(a->flags, 0u);
        EXPECT_EQ(b->flags, kq_scn3d_flaghierarchyanim);
        EXPECT_EQ(world->skinscn3d, nullptr);
    }
    // A second install keeps the skin scenes already listed.
    kq_world3d_install(world);
    kq_tscn3d *skin = installedskinscene(world, {"wall"});
    kq_world3d_install(world);
    EXPECT_EQ(kq_xarray_getnbcell(world->skinscn3d), 1);
    kq_world3d_uninstall(world);
    kq_world3d_deletescn3d(world, skin);
    kq_world3d_install(nullptr);
    kq_world3d_uninstall(nullptr);
    EXPECT_EQ(kq_world3d_isinstalled(nullptr), 0);
}

namespace {

// A stand-in renderer: each loaded cell gets its index and an address of
// the test's as handle.
int loadcalls = 0;
std::vector<std::string> loadorder;
char handles[8];

int fakeload(int nb, kq_tmaterial3d *cells)
{
    loadcalls++;
    loadorder.clear();
    for (int i = 0; i < nb; i++) {
        loadorder.push_back(cells[i].bitmap->name);
        cells[i].handle3dindex = 10 + i;
        cells[i].handle3d = &handles[i];
    }
    return nb;
}

int fakeunload(int nb, kq_tmaterial3d *cells)
{
    for (int i = 0; i < nb; i++)
        cells[i].handle3d = nullptr;
    return nb;
}

const kq_tmaterial3drenderlend fakerender = {fakeload, fakeunload};

class kq_world3dmaterialinstall : public kq_world3dtest {
protected:
    void SetUp() override
    {
        kq_world3dtest::SetUp();
        saved = kq_material3d_getrenderlend();
        kq_material3d_setrenderlend(&fakerender);
        loadcalls = 0;
    }
    void TearDown() override
    {
        kq_material3d_setrenderlend(saved);
        kq_world3dtest::TearDown();
    }
    const kq_tmaterial3drenderlend *saved = nullptr;
};

} // namespace

TEST_F(kq_world3dmaterialinstall, TheSortedListIsLoadedAndItsHandlesReachEverySceneOfTheBitmap)
{
    kq_tscn3d *a = kq_world3d_insertsector(world, paintedscene({"wall", "sky"}, {0, 1}));
    kq_tscn3d *b = kq_world3d_insertsector(world, paintedscene({"Floor", "wall"}, {0, 1}));
    kq_world3d_install(world);
    kq_tscn3d *skin = installedskinscene(world, {"sky"});
    ASSERT_EQ(names(world), (std::vector<std::string>{"wall", "sky", "Floor"}));
    kq_world3d_installmaterial3d(world);
    EXPECT_EQ(loadcalls, 1);
    EXPECT_EQ(loadorder, (std::vector<std::string>{"Floor", "sky", "wall"}));
    EXPECT_EQ(kq_world3d_ismaterial3dinstalled(world), 1);
    EXPECT_EQ(world->flags & kq_world3d_flagmaterialinstalled, kq_world3d_flagmaterialinstalled);
    struct row {
        kq_tmaterial3d *m;
        int index;
    };
    for (const row r : {row{&a->material[0], 12}, row{&a->material[1], 11}, row{&b->material[0], 10},
                        row{&b->material[1], 12}, row{&skin->material[0], 11}}) {
        EXPECT_EQ(r.m->handle3dindex, r.index) << r.m->bitmap->name;
        EXPECT_EQ(r.m->handle3d, &handles[r.index - 10]) << r.m->bitmap->name;
    }
    kq_world3d_uninstallmaterial3d(world);
    EXPECT_EQ(kq_world3d_ismaterial3dinstalled(world), 0);
    EXPECT_EQ(world->material[0].handle3d, nullptr) << "unloaded";
    kq_world3d_uninstall(world);
    kq_world3d_deletescn3d(world, skin);
    kq_world3d_installmaterial3d(nullptr);
    kq_world3d_uninstallmaterial3d(nullptr);
    EXPECT_EQ(kq_world3d_ismaterial3dinstalled(nullptr), 0);
}

TEST_F(kq_world3dmaterialinstall, WithSortingOffTheListLoadsInItsOwnOrder)
{
    kq_world3d_insertsector(world, paintedscene({"wall", "sky", "Floor"}, {0, 1, 2}));
    world->flags |= kq_world3d_flagnomaterialsort;
    kq_world3d_installmaterial3d(world);
    EXPECT_EQ(loadorder, (std::vector<std::string>{"wall", "sky", "Floor"}));
    EXPECT_EQ(world->flags, kq_world3d_flagnomaterialsort | kq_world3d_flagmaterialinstalled);
    kq_world3d_uninstallmaterial3d(world);
}

// Links, occluders and flags read through their accessors: indexes a script
// may pass outside the sectors, links or occluders read as nothing.
TEST_F(kq_world3dtest, LinksOccludersAndFlagsReadThroughCheckedIndexes)
{
    kq_tscn3d *a = sectorscene("a", {0.0f, 4.0f});
    kq_tscn3d *b = sectorscene("b", {3.0f});
    kq_obj3d_setname(&a->obj3d[1], "Portal_East");
    ASSERT_EQ(kq_world3d_insertsector(world, a), a);
    ASSERT_EQ(kq_world3d_insertsector(world, b), b);
    kq_tworld3dsector &s0 = world->sector[0];
    kq_array_createdebug(&s0.nbportal, kq_testscn3d_cells(&s0.portal), sizeof(kq_tworld3dportal), 2, "test",
                         __LINE__);
    s0.portal[0] = {0, 1, 1};
    s0.portal[1] = {0, 1, 99}; // an object the scene lacks
    s0.occluder = kq_xarray_newarray(sizeof(kq_tworld3doccluder));
    auto *o = static_cast<kq_tworld3doccluder *>(kq_xarray_insertcellend(s0.occluder));
    *o = kq_tworld3doccluder{};
    o->type = kq_world3doccludertype_antiportal;
    o->posx = 1.0f, o->posy = 2.0f, o->posz = 3.0f, o->radius = 3.5f;
    o->sizex = 0.5f, o->sizey = 1.5f, o->sizez = 2.5f;

    EXPECT_EQ(kq_world3d_getnbportal(world, 0), 2);
    EXPECT_EQ(kq_world3d_getportallink(world, 0, 1), 1);
    EXPECT_STREQ(kq_world3d_getportalname(world, 0, 0), "Portal_East");
    EXPECT_EQ(kq_world3d_getportalname(world, 0, 1), nullptr) << "no such object";
    EXPECT_EQ(kq_world3d_getnamedportal(world, 0, "portal_east"), 0);
    EXPECT_EQ(kq_world3d_getnamedportal(world, 0, "west"), -1);
    kq_world3d_lockportal(world, 0, 1);
    EXPECT_EQ(kq_world3d_isportallocked(world, 0, 1), 1);
    EXPECT_EQ(s0.portal[1].flags, kq_world3dportal_flaglocked);
    kq_world3d_unlockportal(world, 0, 1);
    EXPECT_EQ(kq_world3d_isportallocked(world, 0, 1), 0);
    EXPECT_EQ(kq_world3d_getnboccluder(world, 0), 1);
    EXPECT_EQ(kq_world3d_getoccludertype(world, 0, 0), kq_world3doccludertype_antiportal);
    EXPECT_EQ(kq_world3d_getoccluderradius(world, 0, 0), 3.5f);
    float x = 9, y = 9, z = 9;
    kq_world3d_getoccluderpos(world, 0, 0, &x, &y, &z);
    EXPECT_EQ((std::vector<float>{x, y, z}), (std::vector<float>{1, 2, 3}));
    kq_world3d_getoccludersize(world, 0, 0, &x, &y, &z);
    EXPECT_EQ((std::vector<float>{x, y, z}), (std::vector<float>{0.5f, 1.5f, 2.5f}));

    struct {
        kq_tworld3d *world;
        int sector, index; // a link and an occluder index
    } const outside[] = {{world, 0, 2},  {world, 0, -1}, {world, 1, 0}, {world, 2, 0},
                         {world, -1, 0}, {world, 2147483647, 0}, {nullptr, 0, 0}};
    for (const auto &c : outside) {
        const std::string at = std::to_string(c.sector) + ", " + std::to_string(c.index);
        if (c.sector != 0 || c.world == nullptr) {
            EXPECT_EQ(kq_world3d_getnbportal(c.world, c.sector), 0) << at;
            EXPECT_EQ(kq_world3d_getnboccluder(c.world, c.sector), 0) << at;
        }
        EXPECT_EQ(kq_world3d_getportallink(c.world, c.sector, c.index), -1) << at;
        EXPECT_EQ(kq_world3d_getportalname(c.world, c.sector, c.index), nullptr) << at;
        EXPECT_EQ(kq_world3d_isportallocked(c.world, c.sector, c.index), 0) << at;
        kq_world3d_lockportal(c.world, c.sector, c.index);
        const int occluder = c.sector == 0 && c.world != nullptr ? c.index + (c.index < 0 ? 0 : 1) : c.index;
        EXPECT_EQ(kq_world3d_getoccludertype(c.world, c.sector, occluder), 0) << at;
        EXPECT_EQ(kq_world3d_getoccluderradius(c.world, c.sector, occluder), 0.0f) << at;
        x = y = z = 9;
        kq_world3d_getoccluderpos(c.world, c.sector, occluder, &x, &y, &z);
        EXPECT_EQ((std::vector<float>{x, y, z}), (std::vector<float>{0, 0, 0})) << at;
        x = y = z = 9;
        kq_world3d_getoccludersize(c.world, c.sector, occluder, &x, &y, &z);
        EXPECT_EQ((std::vector<float>{x, y, z}), (std::vector<float>{0, 0, 0})) << at;
    }
    EXPECT_EQ(kq_world3d_getnamedportal(world, 5, "portal_east"), -1);
    EXPECT_EQ(s0.portal[0].flags | s0.portal[1].flags, 0u) << "no lock reached a link it did not name";

    // Flags: the geometry ones forbid by a set bit, material sorting too.
    EXPECT_EQ(kq_world3d_getflagstaticgeom(world), 1);
    kq_world3d_setflagstaticgeom(world, 0);
    EXPECT_EQ(world->flags, kq_world3d_flagnostaticgeom);
    kq_world3d_setflagdynamicgeom(world, 0);
    EXPECT_EQ(kq_world3d_getflagdynamicgeom(world), 0);
    kq_world3d_setflagstaticgeom(world, 7);
    kq_world3d_setflagdynamicgeom(world, 1);
    EXPECT_EQ(world->flags, 0u);
    kq_world3d_enablematerialsort(world, 0);
    EXPECT_EQ(kq_world3d_ismaterialsortenabled(world), 0);
    kq_world3d_enablematerialsort(world, 1);
    EXPECT_EQ(kq_world3d_ismaterialsortenabled(world), 1);
    EXPECT_EQ(kq_world3d_ismaterialsortenabled(nullptr), 1);
    kq_world3d_setflagnosubsector(world, 1);
    EXPECT_EQ(kq_world3d_getflagnosubsector(world), 1);
    kq_world3d_setflagnosubsector(world, 2);
    EXPECT_EQ(kq_world3d_getflagnosubsector(world), 0) << "only exactly 1 sets it";
    EXPECT_EQ(kq_world3d_getcurrentsector(world), world->currentsector);
    EXPECT_EQ(kq_world3d_getcurrentsector(nullptr), -1);

    // The collision set passes to the world; the one it held goes back.
    kq_tfastcol3d *mine = kq_fastcol3d_create();
    EXPECT_EQ(kq_world3d_getfastcol3d(world), nullptr);
    kq_world3d_setfastcol3d(world, mine);
    EXPECT_EQ(kq_world3d_getfastcol3d(world), mine);
    kq_world3d_setfastcol3d(world, nullptr);
    kq_fastcol3d_free(mine);
    EXPECT_EQ(kq_world3d_getfastcol3d(nullptr), nullptr);
}
