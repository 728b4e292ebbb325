/*
 * Tests merging one level into another, checking a level, giving it a new world and purging the
 * old one. The helpers at the top reduce a level to lists of names or bytes, so that one
 * comparison covers count, order and spelling. The fixture fills a source level through the
 * library's insert calls and sets some fields by hand to reach the states the tests need. Each
 * test then acts on that source, on a second level or on both, and compares names, values and
 * pointers; pointer checks tell a copy from shared data.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_array.h"
#include "kq_base.h"
#include "kq_bitmap.h"
#include "kq_eventbox.h"
#include "kq_field.h"
#include "kq_light.h"
#include "kq_material3d.h"
#include "kq_mem.h"
#include "kq_model.h"
#include "kq_path.h"
#include "kq_pathfind.h"
#include "kq_scn3d.h"
#include "kq_skin.h"
#include "kq_str.h"
#include "kq_testlevel.h"
#include "kq_world3d.h"
#include "kq_xarray.h"

namespace {

using names = std::vector<std::string>;
using bytes = std::vector<uint8_t>;

// One triangle painted with a bitmap of that name.
kq_tscn3d *paintedscene(const std::string &bitmap)
{
    kq_tscn3d *s = kq_scn3d_new();
    // The tests reach this bitmap as material[0] of the scene, so it has to go in before any
    // other.
    kq_material3d_arrayinsert(&s->nbmaterial, &s->material, kq_bitmap_create(bitmap.c_str(), 8, 8, 8));
    kq_scn3d_insertobj3d(s, "o", 0, 0, 0);
    kq_tstream *st = kq_scn3d_startinsertobj3dsimpleface(s, 3);
    // k gives the corners (0, 0, 0), (1, 1, 0) and (2, 0, 0); only the middle one is raised, so
    // the three do not lie on one line.
    for (int k = 0; k < 3; k++)
        kq_scn3d_insertobj3dsimplepoint(s, st, float(k), float(k == 1), 0, 255, 255, 255, 255, 0, 0);
    kq_scn3d_insertobj3dsimpleface(s, st, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0);
    return s;
}

// Gives 100 bytes in runs of ten: indexes 0 to 9 hold 0, indexes 90 to 99 hold 9. Runs of equal
// bytes leave a packer something to shorten.
bytes ramp()
{
    bytes b(100);
    for (size_t i = 0; i < b.size(); i++)
        b[i] = static_cast<uint8_t>(i / 10);
    return b;
}

// Copies the bytes out by pointer and size. A null pointer becomes an empty vector, which differs
// from ramp(), so a bundle without data fails a comparison instead of crashing the test.
bytes content(kq_tbase *level, int index)
{
    uint8_t *p = kq_base_getbundlepointer(level, index);
    return p != nullptr ? bytes(p, p + kq_base_getbundlesize(level, index)) : bytes();
}

// A material without a bitmap is listed as "-" and so keeps its place: position i in the result is
// material i of the world.
names worldmaterials(kq_tworld3d *world)
{
    names out;
    for (int i = 0; i < world->nbmaterial; i++)
        out.emplace_back(world->material[i].bitmap != nullptr ? world->material[i].bitmap->name : "-");
    return out;
}

template <typename T> names namesof(int count, T **cells)
{
    names out;
    for (int i = 0; i < count; i++)
        out.emplace_back(cells[i]->name);
    return out;
}

// The level's bitmap array holds material records, not bitmaps, so the names are read from the
// bitmaps the accessor returns.
names bitmapnames(kq_tbase *level)
{
    names out;
    for (int i = 0; i < kq_base_getnbbitmap(level); i++)
        out.emplace_back(kq_bitmap_getname(kq_base_getindexedbitmap(level, i)));
    return out;
}

// Shadows lie in their array by value, not as pointers, and have two names each, so namesof() does
// not fit them.
names shadowpairs(kq_tbase *level)
{
    names out;
    for (int i = 0; i < level->nbshadow; i++)
        out.push_back(std::string(level->shadow[i].sectorname) + "/" + level->shadow[i].objectname);
    return out;
}

// Only the address is used: it gives the source model a custom skin that is not null, so a null
// after the merge means something.
int customskin = 0;

// A source level of every kind: model "Tree" with a skin of three painted
// scenes (in the world) and one group, model "Rock" without a skin, actors
// hero (Rock), tree1 (Tree), ghost (model index 7), Twin (Tree).
class kq_basemergetest : public kq_testlevel {
protected:
    // The base fixture goes first, because fill() needs the level that src refers to.
    void SetUp() override
    {
        kq_testlevel::SetUp();
        fill(src);
    }
    // The order of the inserts matters, since the tests use plain indexes: Tree is model 0 and
    // Rock 1, the actors are 0 to 3 as inserted, Stone is bitmap 0 and Grass 1.
    static void fill(kq_tbase *level)
    {
        kq_base_insertmodel(level, "Tree");
        kq_base_insertmodel(level, "Rock");
        kq_tmodel *tree = level->model[0];
        tree->skin = kq_skin_new();
        for (int n = 0; n < 3; n++) {
            tree->skin->scn3d[n] = paintedscene("bark" + std::to_string(n));
            // The same scene pointer goes into the skin and the world, which is how the three bark
            // bitmaps come to stand among the world's materials.
            kq_world3d_insertscn3d(level->world, tree->skin->scn3d[n]);
        }
        kq_array_createdebug(&tree->nbgroupanim, reinterpret_cast<void **>(&tree->groupanim),
                             sizeof(kq_tmodelgroupanim), 1, "test", __LINE__);
        kq_str_copy(tree->groupanim[0].name, "walk");
        const int32_t clips[] = {4, 1};
        kq_array_copydebug(&tree->groupanim[0].nbanim, reinterpret_cast<void **>(&tree->groupanim[0].anim),
                           sizeof(int32_t), 2, clips, "test", __LINE__);
        // Of the values set from here to the custom skin, the merge is expected to carry over the
        // flags and the collision cylinder, and to leave behind the mass, light type, field and
        // custom skin.
        tree->flags = 5;
        kq_model_setcolcylinder(tree, 2.5f, 3.5f);
        kq_model_setmass(tree, 9);
        kq_model_setdynamiclighttype(tree, kq_modeldynamiclighttype_mullight);
        tree->field = kq_field_new();
        tree->customskin = &customskin;

        // The first number is the model index and the next three are the position, so hero uses
        // Rock and has 3 as its third coordinate.
        kq_base_insertactor(level, "hero", 1, 1, 2, 3, 0, 0, 0);
        level->actor[0]->field = kq_field_new();
        kq_base_insertactor(level, "tree1", 0, 0, 0, 0, 0, 0, 0);
        kq_base_insertactor(level, "ghost", 0, 0, 0, 0, 0, 0, 0);
        // The level has two models, so index 7 names none of them. It is set after the insert,
        // which was given the valid index 0.
        level->actor[2]->modelindex = 7;
        kq_base_insertactor(level, "Twin", 0, 0, 0, 0, 0, 0, 0);

        kq_base_insertlight(level, "Sun");
        level->light[0]->field = kq_field_new();
        kq_base_insertshadow(level, "s1", "o1");
        kq_base_insertshadow(level, "s1", "o2");
        // Only the second shadow gets a position, so the tests can see that an entry brings its
        // values along and not just its names.
        kq_base_setshadowpos(level, 1, 4, 5, 6);
        kq_base_insertbitmap(level, kq_bitmap_create("Stone", 8, 8, 16));
        kq_base_insertbitmap(level, kq_bitmap_create("Grass", 8, 8, 16));
        kq_tpath *path = kq_path_new();
        kq_path_setname(path, "p");
        kq_base_insertpath(level, path);
        kq_tpathfind *graph = kq_pathfind_new();
        kq_pathfind_setname(graph, "Walk");
        kq_base_insertpathfind(level, graph);
        kq_teventbox *box = kq_eventbox_new();
        kq_eventbox_setname(box, "Door");
        kq_base_inserteventbox(level, box);
        for (const char *name : {"raw", "packed"}) {
            int i = kq_base_insertbundle(level, name);
            bytes b = ramp();
            // b ends with each pass of the loop, so the bundle is given a heap copy that outlives
            // it.
            kq_base_setbundledata(level, i, static_cast<uint8_t *>(kq_mem_copyallocdebug(b.data(), 100, "test", 0)),
                                  100);
        }
        // Only bundle 1 is crunched; bundle 0 stays plain, and a merge has to cope with both.
        kq_base_crunchbundle(level, 1, 1);
        kq_base_setbundlefield(level, 0, kq_field_new());
    }
    // These are references to the inherited pointers, not copies: assigning src or to changes
    // level or other itself, so the fixture does not keep a stale pointer after a test frees one.
    kq_tbase *&src = level;
    kq_tbase *&to = other;
};

} // namespace

TEST_F(kq_basemergetest, IntoANewLevelEveryKindIsCopiedWithDataOfItsOwn)
{
    to = kq_base_new();
    EXPECT_EQ(to->eventbox, nullptr);
    EXPECT_EQ(to->bundle, nullptr);
    kq_base_merge(to, src);
    // What is needed from the source is read before it is freed. srcclips is later compared as an
    // address and not followed.
    const int32_t *srcclips = src->model[0]->groupanim[0].anim;
    ASSERT_EQ(kq_base_getbundlecrunch(src, 1), 1);
    const int packedsize = static_cast<kq_tbasebundle *>(kq_xarray_getcell(src->bundle, 1, 0))->packedsize;
    // With the source gone before the checks, data that the new level still shared with it would
    // no longer be there to read.
    kq_base_free(src);
    src = nullptr;

    EXPECT_EQ(namesof(to->nbmodel, to->model), (names{"Tree", "Rock"}));
    EXPECT_EQ(namesof(to->nbactor, to->actor), (names{"hero", "tree1", "Twin"})) << "ghost has no model";
    EXPECT_EQ(namesof(to->nblight, to->light), (names{"Sun"}));
    EXPECT_EQ(shadowpairs(to), (names{"s1/o1", "s1/o2"}));
    EXPECT_EQ(bitmapnames(to), (names{"Stone", "Grass"}));
    ASSERT_EQ(kq_base_getnbpath(to), 1);
    EXPECT_STREQ(kq_path_getname(to->path[0]), "p");
    ASSERT_EQ(kq_base_getnbpathfind(to), 1);
    EXPECT_STREQ(kq_pathfind_getname(to->pathfind[0]), "Walk");
    ASSERT_EQ(kq_base_getnbeventbox(to), 1);
    EXPECT_STREQ(kq_eventbox_getname(kq_base_getindexedeventbox(to, 0)), "Door");

    const kq_tmodel *tree = to->model[0];
    EXPECT_EQ(tree->flags, 5u);
    // The index is stored in the model as well and has to agree with its place in the new level.
    EXPECT_EQ(tree->modelindex, 0);
    EXPECT_EQ(to->model[1]->modelindex, 1);
    EXPECT_EQ(tree->colcylindersize, 2.5f);
    EXPECT_EQ(tree->colcylinderradius, 3.5f);
    EXPECT_EQ(tree->mass, 0);
    EXPECT_EQ(tree->dynamiclighttype, 0);
    EXPECT_EQ(tree->field, nullptr);
    EXPECT_EQ(tree->customskin, nullptr);
    ASSERT_EQ(tree->nbgroupanim, 1);
    EXPECT_STREQ(tree->groupanim[0].name, "walk");
    ASSERT_EQ(tree->groupanim[0].nbanim, 2);
    EXPECT_NE(tree->groupanim[0].anim, srcclips);
    EXPECT_EQ(tree->groupanim[0].anim[0], 4);
    EXPECT_EQ(tree->groupanim[0].anim[1], 1);
    EXPECT_EQ(to->model[1]->skin, nullptr);
    ASSERT_NE(tree->skin, nullptr);
    // The skin's bitmaps follow "dummy" and come before the level's own, so scene n has its bitmap
    // at material n + 1, as the loop below uses.
    EXPECT_EQ(worldmaterials(to->world), (names{"dummy", "bark0", "bark1", "bark2", "Stone", "Grass"}));
    for (int n = 0; n < 3; n++)
        EXPECT_EQ(tree->skin->scn3d[n]->material[0].bitmap, to->world->material[n + 1].bitmap) << n;

    const kq_tactor *hero = to->actor[0];
    EXPECT_EQ(hero->modelindex, 1);
    EXPECT_EQ(hero->model, to->model[1]);
    EXPECT_EQ(hero->firstpos[2], 3.0f);
    EXPECT_NE(hero->field, nullptr);
    EXPECT_EQ(to->actor[1]->model, tree);
    EXPECT_NE(to->light[0]->field, nullptr);
    EXPECT_EQ(to->shadow[1].posz, 6.0f);

    ASSERT_EQ(kq_base_getnbbundle(to), 2);
    EXPECT_EQ(kq_base_getbundlename(to, 1), std::string("packed"));
    EXPECT_NE(kq_base_getbundlefield(to, 0), nullptr);
    EXPECT_EQ(kq_base_getbundlecrunch(to, 1), 1);
    // The packed size has to travel with the packed data; content() is then expected to give the
    // plain 100 bytes for both bundles.
    EXPECT_EQ(static_cast<kq_tbasebundle *>(kq_xarray_getcell(to->bundle, 1, 0))->packedsize, packedsize);
    EXPECT_EQ(content(to, 0), ramp());
    EXPECT_EQ(content(to, 1), ramp());
}

TEST_F(kq_basemergetest, IntoALevelHoldingSomeOnlyTheMissingComeAndActorsFindTheirModelByName)
{
    // The level starts with a model, an actor, a shadow and a bitmap whose names differ from the
    // source's only in case. The first three must stay and keep their namesakes out, while the
    // bitmap is replaced at its index.
    to = kq_base_new();
    kq_base_insertmodel(to, "ROCK");
    kq_base_insertactor(to, "twin", 0, 0, 0, 0, 0, 0, 0);
    kq_base_insertshadow(to, "S1", "O1");
    kq_base_insertbitmap(to, kq_bitmap_create("stone", 4, 4, 16));
    kq_tmaterial3d *stone = to->bitmap[0];
    kq_tmodel *rock = to->model[0];

    kq_base_merge(to, src);
    EXPECT_EQ(namesof(to->nbmodel, to->model), (names{"ROCK", "Tree"}));
    EXPECT_EQ(to->model[0], rock);
    EXPECT_EQ(to->model[1]->modelindex, 1);
    EXPECT_EQ(namesof(to->nbactor, to->actor), (names{"twin", "hero", "tree1"}));
    EXPECT_EQ(to->actor[0]->modelindex, 0) << "a named actor is not replaced";
    // Rock is model 1 in the source but 0 here, and Tree the other way round. So hero goes from 1
    // to 0 and tree1 from 0 to 1; copying the numbers would swap their models.
    EXPECT_EQ(to->actor[1]->modelindex, 0);
    EXPECT_EQ(to->actor[1]->model, rock);
    EXPECT_EQ(to->actor[2]->modelindex, 1);
    EXPECT_EQ(to->actor[2]->model, to->model[1]);
    EXPECT_EQ(shadowpairs(to), (names{"S1/O1", "s1/o2"}));
    EXPECT_EQ(to->shadow[1].posx, 4.0f);
    ASSERT_EQ(kq_base_getnbbitmap(to), 2);
    EXPECT_NE(to->bitmap[0], stone) << "the source's bitmap takes the place";
    // The old bitmap was 4 wide and the source's is 8, so the size tells which one is in place.
    EXPECT_EQ(kq_base_getindexedbitmap(to, 0)->sizex, 8);
    EXPECT_EQ(kq_bitmap_getname(kq_base_getindexedbitmap(to, 1)), std::string("Grass"));
    EXPECT_EQ(kq_base_getindexedbitmap(to, 0), kq_world3d_getnamedmaterial3d(to->world, "stone")->bitmap);
}

TEST_F(kq_basemergetest, IntoACopyOfItselfOnlyTheBitmapsAreReplaced)
{
    to = kq_base_new();
    kq_base_merge(to, src);
    // Collects addresses instead of names, so that a record can be told from an equal copy of it.
    // Bitmaps are left out because they are expected to change.
    auto snapshot = [](kq_tbase *l) {
        std::vector<const void *> p;
        for (int i = 0; i < l->nbmodel; i++)
            p.push_back(l->model[i]);
        for (int i = 0; i < l->nbactor; i++)
            p.push_back(l->actor[i]);
        for (int i = 0; i < l->nblight; i++)
            p.push_back(l->light[i]);
        for (int i = 0; i < l->nbpath; i++)
            p.push_back(l->path[i]);
        for (int i = 0; i < l->nbpathfind; i++)
            p.push_back(l->pathfind[i]);
        for (int i = 0; i < kq_base_getnbeventbox(l); i++)
            p.push_back(kq_base_getindexedeventbox(l, i));
        for (int i = 0; i < kq_base_getnbbundle(l); i++)
            p.push_back(static_cast<kq_tbasebundle *>(kq_xarray_getcell(l->bundle, i, 0))->data);
        // Shadows have no address of their own to compare, so their count is stored in the form of
        // a pointer to fit the same list.
        p.push_back(reinterpret_cast<const void *>(static_cast<intptr_t>(l->nbshadow)));
        return p;
    };
    const std::vector<const void *> before = snapshot(to);
    const std::vector<const void *> srcbefore = snapshot(src);
    const names materials = worldmaterials(to->world);
    std::vector<kq_tmaterial3d *> bitmaps(to->bitmap, to->bitmap + to->nbbitmap);

    kq_base_merge(to, src);
    EXPECT_EQ(snapshot(to), before);
    EXPECT_EQ(snapshot(src), srcbefore) << "the source is not changed";
    EXPECT_EQ(worldmaterials(to->world), materials);
    EXPECT_EQ(bitmapnames(to), (names{"Stone", "Grass"}));
    for (int i = 0; i < 2; i++)
        EXPECT_NE(to->bitmap[i], bitmaps[static_cast<size_t>(i)]) << i;
}

TEST_F(kq_basemergetest, CheckNamesTheUnnamedAndDeletesActorsWithoutAModel)
{
    to = kq_base_new();
    kq_base_insertmodel(to, "");
    kq_base_insertmodel(to, "m");
    // With two models only 0 and 1 are valid; 2 lies just past the end and -1 before the start.
    // The unnamed actor with model 0 and "d" stay. "b" and the second unnamed actor are neighbours
    // that both go, which a walk that skips an entry after a deletion would miss.
    const struct {
        const char *name;
        int model;
    } actors[] = {{"a", 2}, {"", 0}, {"b", -1}, {"", 2}, {"d", 1}, {"e", -1}};
    for (const auto &a : actors) {
        int i = kq_base_insertactor(to, a.name, 0, 0, 0, 0, 0, 0, 0);
        to->actor[i]->modelindex = a.model;
    }
    // A link of the world's one sector to a sector it lacks.
    kq_tworld3dsector &sector = to->world->sector[0];
    auto *portal = static_cast<kq_tworld3dportal *>(kq_array_insertcellenddebug(
        &sector.nbportal, reinterpret_cast<void **>(&sector.portal), sizeof(kq_tworld3dportal), "test", __LINE__));
    *portal = {0, 5, 0};
    kq_base_check(to);
    EXPECT_EQ(namesof(to->nbmodel, to->model), (names{"Null_model", "m"}));
    EXPECT_EQ(namesof(to->nbactor, to->actor), (names{"Null_actor", "d"}));
    EXPECT_EQ(sector.nbportal, 0);
    EXPECT_EQ(capture.console, names{"kq_world3d_check(): Invalid portal removed in sector: 0"});
    capture.console.clear();
    // Each of these calls gets a null level or world and must do nothing; the two models counted
    // at the end show that the level was left alone.
    kq_base_check(nullptr);
    kq_base_purgeworld3d(nullptr);
    kq_base_merge(nullptr, src);
    kq_base_merge(to, nullptr);
    kq_base_insertworld3d(to, nullptr);
    EXPECT_EQ(kq_base_getnbmodel(to), 2);
}

TEST_F(kq_basemergetest, ANewWorldTakesCopiesOfTheSkinsAndBitmapsAndTheirMaterials)
{
    // Kept only to compare addresses: the insert replaces the skin, so the old one must not be
    // read afterwards.
    const kq_tskin *oldskin = src->model[0]->skin;
    kq_tmaterial3d *stone = src->bitmap[0];
    kq_tworld3d *world = kq_world3d_createemptyworld3d();
    kq_base_insertworld3d(src, world);
    EXPECT_EQ(src->world, world);
    EXPECT_EQ(kq_world3d_getuserptr(world), src);
    kq_tskin *skin = src->model[0]->skin;
    ASSERT_NE(skin, nullptr);
    EXPECT_NE(skin, oldskin);
    EXPECT_EQ(worldmaterials(world), (names{"dummy", "bark0", "bark1", "bark2", "Stone", "Grass"}));
    for (int n = 0; n < 3; n++)
        EXPECT_EQ(skin->scn3d[n]->material[0].bitmap, world->material[n + 1].bitmap) << n;
    // The level's record for Stone keeps its address, but the bitmap it leads to is now the new
    // world's material 4, after "dummy" and the three barks.
    EXPECT_EQ(src->bitmap[0], stone) << "the level keeps its material records";
    EXPECT_EQ(kq_base_getindexedbitmap(src, 0), world->material[4].bitmap);
    EXPECT_EQ(kq_base_getindexedbitmap(src, 1), world->material[5].bitmap);
}

TEST_F(kq_basemergetest, PurgeKeepsOnlyTheMaterialsOfSkinsAndBitmaps)
{
    kq_base_insertbitmap(src, kq_bitmap_create("Temp", 8, 8, 16));
    // Temp has index 2, behind Stone and Grass. Deleting it takes it off the level's list but
    // leaves its material in the world, which gives the purge something to remove.
    kq_base_deletebitmap(src, 2);
    ASSERT_EQ(worldmaterials(src->world), (names{"dummy", "bark0", "bark1", "bark2", "Stone", "Grass", "Temp"}));
    kq_base_purgeworld3d(src);
    EXPECT_EQ(worldmaterials(src->world), (names{"dummy", "bark0", "bark1", "bark2", "Stone", "Grass"}));
    // Level and skin must still find their bitmaps in the world's material array after the purge.
    EXPECT_EQ(kq_base_getindexedbitmap(src, 0), src->world->material[4].bitmap);
    EXPECT_EQ(src->model[0]->skin->scn3d[2]->material[0].bitmap, src->world->material[3].bitmap);
}

// A running level would play on with a freed world, skin, material or
// actor: it is reported and left as it is. Copying out of one frees
// nothing of it.
TEST_F(kq_basemergetest, ARunningLevelIsReportedAndKeepsWhatItPlaysWith)
{
    // Each comparison below expects exactly one message, which works only if messages() forgets
    // what it has already returned.
    const std::vector<std::string> once{kq_base_installedmessage};
    kq_base_insertbitmap(src, kq_bitmap_create("Temp", 8, 8, 16));
    kq_base_deletebitmap(src, 2);
    const names materials = worldmaterials(src->world);
    kq_tworld3d *world = src->world;
    kq_tskin *skin = src->model[0]->skin;
    to = kq_base_new();

    src->flags |= kq_base_flaginstalled;
    // This local hides the inherited member of the same name, the one to refers to; to still means
    // the second level.
    kq_tworld3d *other = kq_world3d_createemptyworld3d();
    kq_base_insertworld3d(src, other);
    EXPECT_EQ(messages(), once);
    EXPECT_EQ(src->world, world);
    EXPECT_EQ(src->model[0]->skin, skin);
    // The refused insert did not take the world over, so the test still has to free it.
    kq_world3d_free(other);
    kq_base_purgeworld3d(src);
    EXPECT_EQ(messages(), once);
    EXPECT_EQ(worldmaterials(src->world), materials);
    kq_base_check(src);
    EXPECT_EQ(messages(), once);
    EXPECT_EQ(kq_base_getnbactor(src), 4) << "ghost stays";

    // The merge is tried with both levels running, then only the destination, then only the
    // source. The first two are refused and leave no models; the last is carried out and yet
    // brings the same message.
    to->flags |= kq_base_flaginstalled;
    kq_base_merge(to, src);
    EXPECT_EQ(messages(), once) << "both running";
    EXPECT_EQ(kq_base_getnbmodel(to), 0);
    src->flags &= ~kq_base_flaginstalled;
    kq_base_merge(to, src);
    EXPECT_EQ(messages(), once);
    EXPECT_EQ(kq_base_getnbmodel(to), 0);
    to->flags &= ~kq_base_flaginstalled;
    src->flags |= kq_base_flaginstalled;
    kq_base_merge(to, src);
    EXPECT_EQ(messages(), once) << "the source runs";
    EXPECT_EQ(kq_base_getnbmodel(to), 2);
    // The flag is taken off so that the teardown meets a level that is not running.
    src->flags &= ~kq_base_flaginstalled;
}
