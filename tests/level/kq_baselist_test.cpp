/*
 * Exercises the lists a level owns: models, actors, lights, paths, path graphs, trigger boxes and
 * base bitmaps. Each test edits the fixture's level through the kq_base functions, then reads the
 * list arrays directly to check order, indexes and ownership. Deleting closes the gap in a list,
 * so a held index may go stale while a held record pointer stays good. Parent callbacks raise a
 * shared counter, which shows when a record is really freed. The closing tests cover edits of an
 * installed level, null arguments and the return of all memory.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_bitmap.h"
#include "kq_eventbox.h"
#include "kq_field.h"
#include "kq_light.h"
#include "kq_lowmem.h"
#include "kq_material3d.h"
#include "kq_model.h"
#include "kq_path.h"
#include "kq_pathfind.h"
#include "kq_str.h"
#include "kq_testfixtures.h"
#include "kq_testlevel.h"
#include "kq_world3d.h"
#include "kq_xarray.h"

namespace {

// Lives at namespace scope because the callback is a plain function pointer and can't capture a
// test's local. Its address also serves as a non-null parent value where a test needs one.
int notified = 0;

// Ignores its argument: the tests only count how often a parent is told, not which record did it.
void notify(void *)
{
    notified++;
}

// Tests reach the list arrays through the level pointer, so they can tell a moved record from a
// copied one.
class kq_baselisttest : public kq_testlevel {
protected:
    // The counter outlives a single test, so it goes back to 0 here; otherwise a callback from an
    // earlier test would upset the exact counts checked later.
    void SetUp() override
    {
        kq_testlevel::SetUp();
        notified = 0;
    }
    // Names in list order, so one comparison checks the count, the survivors and their order
    // together.
    std::vector<std::string> actornames()
    {
        std::vector<std::string> out;
        for (int i = 0; i < kq_base_getnbactor(level); i++)
            out.emplace_back(kq_base_getindexedactor(level, i)->name);
        return out;
    }
    // The new path belongs to the caller until it is inserted; from then on the level frees it, on
    // replacement or with the level itself.
    kq_tpath *path(const char *name)
    {
        kq_tpath *p = kq_path_new();
        kq_path_setname(p, name);
        return p;
    }
};

} // namespace

// ---- models and actors ----

TEST_F(kq_baselisttest, DeletingAModelDeletesItsActorsAndRenumbersTheLaterOnes)
{
    // Three models, so that deleting the middle one leaves one before it, whose index must stay,
    // and one after it, whose index must drop.
    for (const char *name : {"m0", "m1", "m2"})
        kq_base_insertmodel(level, name);
    kq_tmodel *m0 = level->model[0];
    kq_tmodel *m2 = level->model[2];
    // Actors b and c both use model 1 and are neighbours in the list. A deletion loop that steps
    // on after removing b would skip c, which has just moved into b's place.
    const struct {
        const char *name;
        int model;
    } actors[] = {{"a", 0}, {"b", 1}, {"c", 1}, {"d", 2}};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(kq_base_insertactor(level, actors[i].name, actors[i].model, 1, 2, 3, 4, 5, 6), i);
    // With three models the valid indexes are 0 to 2, so 3 and -1 are both refused and no actor is
    // added.
    EXPECT_EQ(kq_base_insertactor(level, "e", 3, 0, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(kq_base_insertactor(level, "e", -1, 0, 0, 0, 0, 0, 0), -1);

    kq_base_deletemodel(level, 1);
    // After the first deletion only indexes 0 and 1 remain, so index 2 is out of range and this
    // call must change nothing.
    kq_base_deletemodel(level, 2);
    EXPECT_EQ(actornames(), (std::vector<std::string>{"a", "d"}));
    ASSERT_EQ(kq_base_getnbmodel(level), 2);
    EXPECT_EQ(level->model[1], m2);
    EXPECT_EQ(level->actor[0]->modelindex, 0);
    // Actor d was made with model 2. Removing model 1 moves m2 down to index 1, and d's stored
    // index must follow while its model pointer stays the same.
    EXPECT_EQ(level->actor[1]->modelindex, 1);
    EXPECT_EQ(level->actor[0]->model, m0);
    EXPECT_EQ(level->actor[1]->model, m2);
    // The insert arguments are the position 1, 2, 3 and then the angles 4, 5, 6, so the third
    // coordinate is 3 and the first angle 4.
    EXPECT_EQ(level->actor[1]->firstpos[2], 3.0f);
    EXPECT_EQ(level->actor[1]->firstang[0], 4);
}

TEST_F(kq_baselisttest, LookupsTakeTheFirstNameInAnyCaseAndIndexesStayInTheirLevel)
{
    EXPECT_EQ(kq_base_insertmodel(level, "Tree"), 0);
    // Duplicate names are accepted when inserting; the second model gets its own index and is
    // simply hidden from lookups by name.
    EXPECT_EQ(kq_base_insertmodel(level, "TREE"), 1);
    EXPECT_EQ(kq_base_getnamedmodel(level, "tree"), level->model[0]);
    EXPECT_EQ(kq_base_getnamedmodel(level, "bush"), nullptr);
    EXPECT_EQ(kq_base_insertlight(level, "Sun"), 0);
    EXPECT_EQ(kq_base_insertlight(level, "sun"), 1);
    EXPECT_EQ(kq_base_getnamedlight(level, "SUN"), level->light[0]);
    EXPECT_EQ(level->light[0]->radius, 1000.0f) << "the defaults of a new light";
    // The first Bob uses the later model, so a lookup ordered by model index instead of list
    // position would return the wrong actor.
    kq_base_insertactor(level, "Bob", 1, 0, 0, 0, 0, 0, 0);
    kq_base_insertactor(level, "bob", 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(kq_base_getnamedactor(level, "BOB"), level->actor[0]);
    kq_tpathfind *graph = kq_pathfind_new();
    kq_pathfind_setname(graph, "Walk");
    EXPECT_EQ(kq_base_insertpathfind(level, graph), 0);
    EXPECT_EQ(kq_base_getnamedpathfind(level, "walk"), graph);

    // A 600 character name is cut to its first 511 rather than refused.
    std::string longname(600, 'x');
    kq_base_insertmodel(level, longname.c_str());
    EXPECT_EQ(std::string(level->model[2]->name), longname.substr(0, 511));

    kq_tbase *other = kq_base_new();
    kq_base_insertmodel(other, "Tree");
    // Both levels hold a model named Tree, so -1 here proves that the index search compares record
    // pointers and not names.
    EXPECT_EQ(kq_base_getmodelindex(level, other->model[0]), -1);
    EXPECT_EQ(kq_base_getmodelindex(other, other->model[0]), 0);
    kq_base_free(other);
}

TEST_F(kq_baselisttest, ACopiedActorHasItsOwnSheetAndNothingOfThePlay)
{
    kq_base_insertmodel(level, "m");
    kq_base_insertactor(level, "hero", 0, 7, 8, 9, 1, 2, 3);
    kq_tactor *source = level->actor[0];
    source->field = kq_field_new();
    int owner = 0;
    // Gives the source a non-null parent value and callback, so the null checks on the copy mean
    // something. The callback also reports the source's deletion at the end.
    kq_actor_setparentclass(source, &owner, notify);
    // Fake addresses: nothing frees them, they are cleared again below.
    char play[16];
    source->physic = reinterpret_cast<kq_tphysic *>(play);
    source->automat = reinterpret_cast<kq_tautomat *>(play + 1);
    source->clonedvar = play + 2;
    source->custommatrix = reinterpret_cast<kq_tmatrix *>(play + 3);
    source->scriptclass = reinterpret_cast<kq_tzov *>(play + 4);
    source->messagelist = reinterpret_cast<kq_tlist *>(play + 5);
    source->messagecurrent = reinterpret_cast<kq_tlist *>(play + 6);
    source->nbmessage = 2;
    for (int32_t &label : source->label)
        label = 5;
    source->soundvoice = 3;
    source->soundstate = 2;
    source->flags = 0x81;

    // The return value is the copy's index, not a pointer: with one actor in the list the copy
    // lands at 1.
    EXPECT_EQ(kq_base_copyactor(level, 0), 1);
    kq_tactor *copy = level->actor[1];
    EXPECT_STREQ(copy->name, "hero");
    EXPECT_EQ(copy->model, level->model[0]);
    EXPECT_EQ(copy->firstpos[1], 8.0f);
    // Flags are part of the actor's settings and are carried over, unlike the play state checked
    // below.
    EXPECT_EQ(copy->flags, 0x81u);
    EXPECT_EQ(copy->parentvalue, nullptr);
    EXPECT_EQ(copy->parentcallback, nullptr);
    EXPECT_EQ(copy->ref, 0);
    EXPECT_NE(copy->field, nullptr);
    // Two actors pointing to one sheet would both free it, so the copy needs a sheet of its own.
    EXPECT_NE(copy->field, source->field);
    EXPECT_EQ(copy->physic, nullptr);
    EXPECT_EQ(copy->automat, nullptr);
    EXPECT_EQ(copy->clonedvar, nullptr);
    EXPECT_EQ(copy->custommatrix, nullptr);
    EXPECT_EQ(copy->scriptclass, nullptr);
    EXPECT_EQ(copy->messagelist, nullptr);
    EXPECT_EQ(copy->messagecurrent, nullptr);
    EXPECT_EQ(copy->nbmessage, 0);
    for (int32_t label : copy->label)
        EXPECT_EQ(label, 0);
    EXPECT_EQ(copy->soundvoice, 0);
    EXPECT_EQ(copy->soundstate, 0);
    // Two actors exist by now, so index 2 is one past the end.
    EXPECT_EQ(kq_base_copyactor(level, 2), -1);

    // Must come before the deletion: these pointers lead into a local array and must not reach the
    // code that frees an actor.
    source->physic = nullptr;
    source->automat = nullptr;
    source->clonedvar = nullptr;
    source->custommatrix = nullptr;
    source->scriptclass = nullptr;
    source->messagelist = nullptr;
    source->messagecurrent = nullptr;
    kq_base_deleteactor(level, 0);
    // Exactly one call: the source tells its parent when freed, and the copy, which now moves to
    // index 0, remains untouched.
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(level->actor[0], copy);
}

TEST_F(kq_baselisttest, CopiedLightsAndPathsAreAppendedDeepCopies)
{
    kq_base_insertlight(level, "lamp");
    level->light[0]->field = kq_field_new();
    // Unlike the actor copy, this returns the new record itself, and null for a bad index.
    kq_tlight *light = kq_base_copylight(level, 0);
    ASSERT_EQ(kq_base_getnblight(level), 2);
    EXPECT_EQ(level->light[1], light);
    EXPECT_STREQ(light->name, "lamp");
    EXPECT_NE(light->field, level->light[0]->field);
    EXPECT_EQ(kq_base_copylight(level, 2), nullptr);

    kq_base_insertpath(level, path("road"));
    kq_tpath *copy = kq_base_copypath(level, 0);
    ASSERT_EQ(kq_base_getnbpath(level), 2);
    EXPECT_EQ(level->path[1], copy);
    EXPECT_NE(copy, level->path[0]);
    EXPECT_EQ(kq_base_copypath(level, -1), nullptr);
}

// ---- paths ----

TEST_F(kq_baselisttest, APathOfAListedNameReplacesTheFirstAndTheSameRecordChangesNothing)
{
    kq_tpath *road = path("Road");
    // The callback is set on the first path only, so the counter rises when that record is freed
    // and for no other path.
    kq_path_setparentclass(road, &notified, notify);
    EXPECT_EQ(kq_base_insertpath(level, road), 0);
    kq_tpath *river = path("river");
    EXPECT_EQ(kq_base_insertpath(level, river), 1);

    // Differs from Road only in case, which still counts as the same name: the new record takes
    // slot 0 and the list keeps its length.
    kq_tpath *again = path("ROAD");
    EXPECT_EQ(kq_base_insertpath(level, again), 1) << "the last index, not the replaced one";
    EXPECT_EQ(notified, 1) << "the old path is freed";
    ASSERT_EQ(kq_base_getnbpath(level), 2);
    EXPECT_EQ(level->path[0], again);
    EXPECT_EQ(level->path[1], river);

    // Inserting a record that is already listed must not run the replacement, which would free the
    // very path being stored.
    EXPECT_EQ(kq_base_insertpath(level, again), 1);
    ASSERT_EQ(kq_base_getnbpath(level), 2);
    EXPECT_EQ(level->path[0], again);
    EXPECT_EQ(kq_base_getnamedpath(level, "road"), again) << "still alive";

    kq_base_deletepath(level, 0);
    // Only river is left, at index 0, so index 1 is out of range and nothing is deleted.
    kq_base_deletepath(level, 1);
    EXPECT_EQ(kq_base_getnamedpath(level, "river"), river);
    EXPECT_EQ(kq_base_getnbpath(level), 1);
}

// ---- trigger boxes ----

TEST_F(kq_baselisttest, TriggerBoxesLiveFromTheFirstInsertToTheirFree)
{
    // A level without a trigger box list counts as having 0 boxes.
    EXPECT_EQ(kq_base_getnbeventbox(level), 0);
    kq_teventbox *boxes[3];
    for (int i = 0; i < 3; i++) {
        boxes[i] = kq_eventbox_new();
        // Boxes 0 and 1 share the name Door, so deleting the first must uncover the second in a
        // lookup by name.
        kq_str_copy(boxes[i]->name, i == 2 ? "gate" : "Door");
        EXPECT_EQ(kq_base_inserteventbox(level, boxes[i]), i);
    }
    EXPECT_EQ(kq_base_getnamedeventbox(level, "DOOR"), boxes[0]);
    EXPECT_EQ(kq_base_geteventboxindex(level, boxes[2]), 2);
    EXPECT_EQ(kq_base_getindexedeventbox(level, 3), nullptr);
    kq_base_deleteeventbox(level, 0);
    // Index 5 is beyond the two boxes left and is ignored.
    kq_base_deleteeventbox(level, 5);
    EXPECT_EQ(kq_base_getnamedeventbox(level, "door"), boxes[1]);
    // The gate box was at 2 and moves down by one when box 0 goes.
    EXPECT_EQ(kq_base_geteventboxindex(level, boxes[2]), 1);

    kq_base_freeeventbox(level);
    EXPECT_EQ(level->eventbox, nullptr);
    EXPECT_EQ(kq_base_getnbeventbox(level), 0);
    // Freeing the list doesn't end its use: the next insert builds it anew and numbering restarts
    // at 0.
    EXPECT_EQ(kq_base_inserteventbox(level, kq_eventbox_new()), 0);
}

// ---- base bitmaps ----

TEST_F(kq_baselisttest, BaseBitmapsAreWorldMaterialsWithoutMipMapsKeptByPictureName)
{
    kq_tworld3d *world = kq_base_getworld3d(level);
    // The world's own material count is the baseline, so the checks below hold whatever it starts
    // with.
    int materials = kq_world3d_getnbmaterial3d(world);
    EXPECT_EQ(kq_base_insertbitmap(level, kq_bitmap_create("Stone", 8, 8, 16)), 0);
    EXPECT_EQ(kq_base_insertbitmap(level, kq_bitmap_create("grass", 8, 8, 16)), 1);
    EXPECT_EQ(kq_world3d_getnbmaterial3d(world), materials + 2);
    EXPECT_EQ(kq_material3d_getmipmap(level->bitmap[1]), 0);
    EXPECT_EQ(kq_material3d_getmipmap(kq_world3d_getnamedmaterial3d(world, "grass")), 0);
    // The level's entry and the world's material of that name must lead to the same picture, not
    // to two copies.
    EXPECT_EQ(kq_material3d_getbitmap(level->bitmap[1]), kq_world3d_getnamedmaterial3d(world, "grass")->bitmap);

    // A picture whose name is already listed replaces the old one in place and returns that slot,
    // 0. Paths differ here: their insert returns the last index even when it replaces.
    EXPECT_EQ(kq_base_insertbitmap(level, kq_bitmap_create("STONE", 8, 8, 16)), 0);
    EXPECT_EQ(kq_base_getnbbitmap(level), 2);
    EXPECT_EQ(kq_world3d_getnbmaterial3d(world), materials + 2);
    // Checked again because the replacement must also leave the material without mip maps.
    EXPECT_EQ(kq_material3d_getmipmap(level->bitmap[0]), 0);

    kq_tbitmap *grass = kq_base_getnamedbitmap(level, "GRASS");
    ASSERT_NE(grass, nullptr);
    EXPECT_EQ(grass, kq_base_getindexedbitmap(level, 1));
    EXPECT_EQ(kq_base_getbitmapindex(level, grass), 1);
    EXPECT_EQ(kq_base_getnamedbitmapmaterial3d(level, "grass"), level->bitmap[1]);
    EXPECT_EQ(kq_base_getnamedbitmap(level, "sand"), nullptr);

    kq_base_deletebitmap(level, 0);
    EXPECT_EQ(kq_base_getnbbitmap(level), 1);
    // The deletion shifts grass from 1 to 0, while its bitmap pointer, fetched before, still
    // identifies it.
    EXPECT_EQ(kq_base_getbitmapindex(level, grass), 0);
}

// ---- lights ----

namespace {

// Filled by position in the table below, so the order of the fields matters.
struct kq_tlightcase {
    float radius;
    int red, green, blue;
    uint32_t flags;
    float x;  // first position
    // Differs from the first position only in the case that proves which of the two the distance
    // is measured from.
    float cx = 0.0f; // current position
};

struct kq_tlightresult {
    float radius;
    int red, green, blue;
};

} // namespace

// Colours are weighted by the cube of the radius and the fraction is dropped. Radii 1 and 2 weigh
// 1 and 8, so red 200 becomes 200 * 1 / 9 = 22 and blue 100 becomes 100 * 8 / 9 = 88. Sums above
// 255 are capped.
TEST_F(kq_baselisttest, OptimizeLightMergesTheSmallestIntoItsNearestPartnerOfTheSameFlags)
{
    const struct {
        const char *what;
        // In the nearest case the light of radius 1 starts at 0 and its partners at 9 and 3, while
        // their current positions are 1 and 50. It joins the one at 3: radius 4 + 1 = 5, red (200
        // + 64 * 10) / 65 = 12, green and blue 640 / 65 = 9.
        std::vector<kq_tlightcase> lights;
        // The number of lights to get down to. More can remain when no partner has the same flags
        // or is near enough. Even with room to spare, black lights and those of radius 0 or less
        // are dropped; 0 empties the list and a negative number leaves it untouched.
        int keep;
        // The smaller radius is divided by this and added to the larger, with the divisor held
        // between 1 and 8: 0.5 gives 2 + 1 / 1 = 3, and 20 gives 2 + 1 / 8 = 2.125.
        float divisor;
        // Expected survivors in list order; a merged light stands in its larger partner's place.
        std::vector<kq_tlightresult> left;
    } cases[] = {
        {"volume weights", {{1, 200, 0, 0, 2, 0}, {2, 0, 0, 100, 2, 5}}, 1, 1, {{3, 22, 0, 88}}},
        {"divisor below 1", {{1, 200, 0, 0, 2, 0}, {2, 0, 0, 100, 2, 5}}, 1, 0.5f, {{3, 22, 0, 88}}},
        {"divisor above 8", {{1, 200, 0, 0, 2, 0}, {2, 0, 0, 100, 2, 5}}, 1, 20, {{2.125f, 22, 0, 88}}},
        {"other flags", {{1, 200, 0, 0, 2, 0}, {2, 0, 0, 100, 4, 0}}, 1, 1, {{1, 200, 0, 0}, {2, 0, 0, 100}}},
        {"capped colour", {{1, 400, 0, 0, 2, 0}, {1, 400, 0, 0, 2, 1}}, 1, 2, {{1.5f, 255, 0, 0}}},
        {"nearest first position",
         {{4, 10, 10, 10, 2, 9, 1}, {1, 200, 0, 0, 2, 0, 0}, {4, 10, 10, 10, 2, 3, 50}},
         2,
         1,
         {{4, 10, 10, 10}, {5, 12, 9, 9}}},
        {"too far", {{1, 200, 0, 0, 2, 0}, {2, 0, 0, 100, 2, 400000}}, 1, 1, {{1, 200, 0, 0}, {2, 0, 0, 100}}},
        {"clean-up only",
         {{0, 1, 1, 1, 2, 0}, {-1, 1, 1, 1, 2, 0}, {5, 0, 0, 0, 2, 0}, {2, 0, 0, 9, 2, 0}, {5, 1, 0, 0, 2, 0}},
         5,
         1,
         {{2, 0, 0, 9}, {5, 1, 0, 0}}},
        {"keep none", {{1, 200, 0, 0, 2, 0}, {2, 0, 0, 100, 4, 0}}, 0, 1, {}},
        {"negative keep", {{0, 0, 0, 0, 2, 0}, {2, 0, 0, 100, 4, 0}}, -1, 1, {{0, 0, 0, 0}, {2, 0, 0, 100}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const kq_tlightcase &l : c.lights) {
            int index = kq_base_insertlight(level, "l");
            kq_tlight *light = level->light[index];
            light->radius = l.radius;
            light->red = l.red;
            light->green = l.green;
            light->blue = l.blue;
            light->flags = l.flags;
            light->firstposx = l.x;
            light->posx = l.cx;
        }
        kq_base_optimizelight(level, c.keep, c.divisor);
        ASSERT_EQ(kq_base_getnblight(level), static_cast<int>(c.left.size()));
        for (size_t i = 0; i < c.left.size(); i++) {
            const kq_tlight *light = level->light[i];
            // Exact comparison is fine here, since the expected radii, such as 2.125 and 1.5, have
            // exact float values.
            EXPECT_EQ(light->radius, c.left[i].radius) << i;
            EXPECT_EQ(light->red, c.left[i].red) << i;
            EXPECT_EQ(light->green, c.left[i].green) << i;
            EXPECT_EQ(light->blue, c.left[i].blue) << i;
        }
        // Empties the list so that the next case starts from index 0.
        kq_base_freelight(level);
        EXPECT_EQ(level->light, nullptr);
    }
}

TEST_F(kq_baselisttest, ScaleLightMultipliesEveryRadius)
{
    kq_base_insertlight(level, "a");
    kq_base_insertlight(level, "b");
    // The first light keeps the default radius of 1000, so the check covers both a default and a
    // set value.
    level->light[1]->radius = 3;
    kq_base_scalelight(level, 0.5f);
    EXPECT_EQ(level->light[0]->radius, 500.0f);
    EXPECT_EQ(level->light[1]->radius, 1.5f);
}

TEST_F(kq_baselisttest, AnImmediateLightGoesFirstFromTheArgumentsOrAWholeTemplate)
{
    // The level has no immediate list yet, so this call must do nothing; the count of 1 after the
    // next call confirms it.
    kq_base_launchimmediatelight(level, nullptr, 1, 2, 3, 4, 5, 6, 7, 8, 9);
    level->immediatelight = kq_xarray_newarraydebug(sizeof(kq_tlight), "test", __LINE__);
    // Without a template the arguments are the sector 3, the position 1, 2, 3, the colour 4, 5, 6,
    // the radius 7 and the flags.
    kq_base_launchimmediatelight(level, nullptr, 3, 1, 2, 3, 4, 5, 6, 7, 0x12);
    ASSERT_EQ(kq_xarray_getnbcell(level->immediatelight), 1);
    auto *cell = static_cast<kq_tlight *>(kq_xarray_getcell(level->immediatelight, 0, 0));
    EXPECT_EQ(cell->currentsector, 3);
    EXPECT_EQ(cell->posx, 1.0f);
    EXPECT_EQ(cell->posz, 3.0f);
    EXPECT_EQ(cell->firstposx, 0.0f) << "the current position only";
    EXPECT_EQ(cell->red, 4);
    EXPECT_EQ(cell->blue, 6);
    EXPECT_EQ(cell->radius, 7.0f);
    EXPECT_EQ(cell->flags, 0x12u);
    EXPECT_STREQ(cell->name, "");

    kq_base_insertlight(level, "lamp");
    kq_tlight *lamp = level->light[0];
    lamp->field = kq_field_new();
    lamp->halomaterial = 11;
    kq_light_setparentclass(lamp, &notified, notify);
    // Raises the lamp's count above zero so that the 0 expected in the launched cell shows a
    // reset, not a copied value.
    kq_light_addref(lamp);
    // With a template every other argument is ignored; the nines would show up in the sector or
    // the radius if they were used.
    kq_base_launchimmediatelight(level, lamp, 9, 9, 9, 9, 9, 9, 9, 9, 9);
    ASSERT_EQ(kq_xarray_getnbcell(level->immediatelight), 2);
    cell = static_cast<kq_tlight *>(kq_xarray_getcell(level->immediatelight, 0, 0));
    EXPECT_STREQ(cell->name, "lamp");
    EXPECT_EQ(cell->field, lamp->field) << "the sheet is shared";
    EXPECT_EQ(cell->halomaterial, 11);
    EXPECT_EQ(cell->radius, 1000.0f);
    EXPECT_EQ(cell->currentsector, 0);
    EXPECT_EQ(cell->parentvalue, nullptr);
    EXPECT_EQ(cell->parentcallback, nullptr);
    EXPECT_EQ(cell->ref, 0);
    // The earlier light has moved to index 1, because new ones go in at the front.
    EXPECT_EQ(static_cast<kq_tlight *>(kq_xarray_getcell(level->immediatelight, 1, 0))->flags, 0x12u);
    kq_xarray_freedebug(level->immediatelight, "test", __LINE__);
    // The array was freed by hand, so the level must not keep a pointer to it.
    level->immediatelight = nullptr;
    // Gives back the reference added above; the lamp stays in the level's list.
    kq_light_free(lamp);
}

// ---- reports and null answers ----

TEST_F(kq_baselisttest, EditsOfAnInstalledLevelAreReportedAfterTheArgumentTestsAndCarriedOut)
{
    level->flags |= kq_base_flaginstalled;
    EXPECT_EQ(kq_base_insertmodel(level, "m"), 0);
    // Reading the messages also empties them, so each later check sees just what was reported
    // since the one before.
    EXPECT_EQ(messages(), std::vector<std::string>{kq_base_installedmessage});
    EXPECT_EQ(kq_base_getnbmodel(level), 1);
    // This edit and the next two fail their argument tests: no model 1, no light 0 and a null
    // path. A refused edit reports nothing, and neither do the rename, the lookup and the launch
    // that follow.
    EXPECT_EQ(kq_base_insertactor(level, "a", 1, 0, 0, 0, 0, 0, 0), -1);
    kq_base_deletelight(level, 0);
    EXPECT_EQ(kq_base_insertpath(level, nullptr), -1);
    kq_base_setname(level, "named");
    kq_base_getnamedmodel(level, "m");
    kq_base_launchimmediatelight(level, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(messages(), std::vector<std::string>{});
    kq_base_deletemodel(level, 0);
    EXPECT_EQ(messages(), std::vector<std::string>{kq_base_installedmessage});
    // The report is only a warning: the deletion was still carried out.
    EXPECT_EQ(kq_base_getnbmodel(level), 0);
}

TEST_F(kq_baselisttest, NullLevelsAndRecordsAnswerMinusOneNullOrNothing)
{
    EXPECT_EQ(kq_base_insertmodel(nullptr, "m"), -1);
    EXPECT_EQ(kq_base_insertactor(nullptr, "a", 0, 0, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(kq_base_copyactor(nullptr, 0), -1);
    EXPECT_EQ(kq_base_insertlight(nullptr, "l"), -1);
    EXPECT_EQ(kq_base_copylight(nullptr, 0), nullptr);
    EXPECT_EQ(kq_base_insertpath(nullptr, nullptr), -1);
    EXPECT_EQ(kq_base_copypath(nullptr, 0), nullptr);
    EXPECT_EQ(kq_base_insertpathfind(level, nullptr), -1);
    EXPECT_EQ(kq_base_inserteventbox(level, nullptr), -1);
    // A refused null box must not create the list as a side effect.
    EXPECT_EQ(level->eventbox, nullptr);
    EXPECT_EQ(kq_base_insertbitmap(level, nullptr), -1);
    EXPECT_EQ(kq_base_geteventboxindex(nullptr, nullptr), -1);
    EXPECT_EQ(kq_base_getbitmapindex(level, nullptr), -1);
    EXPECT_EQ(kq_base_getnbeventbox(nullptr), 0);
    EXPECT_EQ(kq_base_getnamedmodel(nullptr, "m"), nullptr);
    EXPECT_EQ(kq_base_getnamedactor(level, nullptr), nullptr);
    EXPECT_EQ(kq_base_getnamedbitmap(nullptr, "b"), nullptr);
    EXPECT_EQ(kq_base_getindexedbitmap(level, 0), nullptr);
    EXPECT_EQ(kq_base_getindexedeventbox(nullptr, 0), nullptr);
    kq_base_deletemodel(nullptr, 0);
    kq_base_deleteactor(nullptr, 0);
    kq_base_deleteeventbox(nullptr, 0);
    // The level exists but has no bitmaps, so index 0 is already out of range.
    kq_base_deletebitmap(level, 0);
    kq_base_scalelight(nullptr, 2);
    kq_base_optimizelight(nullptr, 1, 1);
    kq_base_launchimmediatelight(nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(kq_base_getnbmodel(level), 0);
}

TEST_F(kq_baselisttest, ALevelWithOneOfEverythingGivesEveryBlockBack)
{
    // The release purges the engine's caches: start from a purged state.
    kq_base_free(kq_base_new());
    // Taken after the purge, since cached blocks released later would lower the count and hide a
    // leak.
    int before = liveblocks();
    kq_tbase *full = kq_base_new();
    kq_base_insertmodel(full, "m");
    kq_base_insertactor(full, "a", 0, 0, 0, 0, 0, 0, 0);
    full->actor[0]->field = kq_field_new();
    // Copied after the sheet is attached, so the duplicate sheet is also part of what must be
    // given back.
    kq_base_copyactor(full, 0);
    kq_base_insertlight(full, "l");
    kq_base_copylight(full, 0);
    kq_base_insertpath(full, path("p"));
    kq_base_copypath(full, 0);
    kq_base_insertpathfind(full, kq_pathfind_new());
    kq_base_inserteventbox(full, kq_eventbox_new());
    kq_base_insertbitmap(full, kq_bitmap_create("b", 8, 8, 16));
    // One call must release the records handed over by pointer, such as the path, graph, box and
    // bitmap, as well as those the level made itself.
    kq_base_free(full);
    EXPECT_EQ(liveblocks(), before);
}
