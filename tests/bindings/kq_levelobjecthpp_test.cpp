/*
 * Checks that the C++ objects wrapped round the library's C records are made, found again,
 * released and called in step with those records. Two kinds of proof recur: heap blocks counted
 * under a class's source tag, and twin records put through the same calls, one by the plain C
 * functions and one by the object's methods. The fixture switches block recycling off and notes
 * the live block count before each test body, then expects the same count after it, so a test must
 * release what it creates. The creation tests erase their classes into one small struct so that a
 * single loop can check them. Further down, macro lists of method names feed both the compile-time
 * signature checks and the run-time comparison of the twins.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "kq_base.h"
#include "kq_base.hpp"
#include "kq_eventbox.hpp"
#include "kq_fastcol3d.hpp"
#include "kq_field.hpp"
#include "kq_light.hpp"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_model.hpp"
#include "kq_path.hpp"
#include "kq_pathfind.hpp"
#include "kq_plugin.h"
#include "kq_scn3d.hpp"
#include "kq_scratchbuffer.h"
#include "kq_skin.hpp"
#include "kq_testfixtures.h"
#include "kq_testscn3d.h"
#include "kq_world3d.hpp"
#include "kq_zov.h"
#include "kq_testforward.h"
#include "kq_testblocks.h"

// The objects of the trigger boxes, worlds, lights, models, paths and
// pathfinding graphs: one object per record, released with the record, and
// methods typed and answering as the plain operations.

namespace {

// Files in a fresh directory, the console captured, every block from the
// heap so that the tags count objects.
class kq_levelobjecthpp : public kq_chunkfilecapturetest {
protected:
    // Live blocks before the test body runs; TearDown expects this number again. It is taken last
    // in SetUp, so blocks made by the base set-up are not charged to the test.
    int baseline = 0;
    // The free list goes off before the count is taken and before the test creates anything;
    // otherwise a freed block could be kept for reuse and the counts would no longer follow the
    // objects.
    void SetUp() override
    {
        kq_chunkfilecapturetest::SetUp();
        kq_mem_nofreelist();
        baseline = liveblocks();
    }
    void TearDown() override
    {
        // Both purges come before the count, so that blocks still held for streams or scratch use
        // do not look like leaked objects.
        kq_stream_purgeall();
        kq_scratchbuffer_purge();
        // An EXPECT and not an ASSERT: an ASSERT would return here on a leak, leaving the free
        // list off for the tests that follow and the base teardown undone.
        EXPECT_EQ(liveblocks(), baseline) << "every object and record released";
        kq_mem_usefreelist();
        kq_chunkfilecapturetest::TearDown();
    }
};

// The life rules of every class are one table in kq_actorobjecthpp_test.

// ---- creating methods ----

// A made object: erased so that one table holds every class.
struct made {
    // The object's address with its class forgotten. It may be cast back only to the class it was
    // made from, and the tests compare it with the parent value for identity.
    void *object;
    // The record the object stood on when the struct was filled in. It is a snapshot, so a later
    // change of record can be detected by comparing against it.
    void *record;
    // Reads the live record at each call, so it has to be called before drop has released that
    // record.
    std::function<void *()> parent; // the record's parent value now
    // The tag under which blocksof counts this class's blocks; it also names the class in failure
    // messages.
    const char *source;
    // Gives up the one reference the creator returned. The struct has no destructor that does so,
    // and each one must therefore be dropped by hand, once.
    std::function<void()> drop;
};

// Erases the object into a made, with the caller's own way of releasing it. The record is read
// once, here, and the parent function keeps that record and not the object, so it reports what the
// record says even if the object has moved to another.
template <typename W, typename D> made madeof(W *object, D drop)
{
    // A failed creation still gives a usable made: both functions can be called and source is
    // filled in, so the caller can test object for null and name the class in its message.
    if (object == nullptr)
        return {nullptr, nullptr, [] { return nullptr; }, W::source, [] {}};
    auto *record = object->getbaseclass();
    return {object, record, [record] { return kq_parentclass_getvalue(record); }, W::source,
            [object, drop] { drop(object); }};
}

// For classes whose free takes no argument. A model's free takes a world, so models go through the
// form above with a drop that passes null.
template <typename W> made madeof(W *object)
{
    return madeof(object, [](W *o) { o->free(); });
}

// Each original gets one trait first, a name, a key or a node, so that the copies can be checked
// for their content as well as for their identity.
TEST_F(kq_levelobjecthpp, copies_are_new_objects_on_new_records_and_the_first_keeps_its_own)
{
    kq_light *light = kq_light::newlight();
    light->setname("lamp");
    kq_path *path = kq_path::newpath();
    path->insertkey(0);
    kq_eventbox *box = kq_eventbox::neweventbox();
    box->setname("gate");
    kq_pathfind *graph = kq_pathfind::newpathfind();
    graph->insertnode();
    // Braced initialisers are evaluated from left to right, so each original is described before
    // its copy is made. first.record is thus the record from before the copy, which is what lets
    // the loop see whether copying moved the original.
    const std::vector<std::pair<made, made>> pairs = {
        {madeof(light), madeof(light->copy())},
        {madeof(path), madeof(path->copy())},
        {madeof(box), madeof(box->copy())},
        {madeof(graph), madeof(graph->copy())},
    };
    for (const auto &[first, copy] : pairs) {
        ASSERT_NE(copy.object, nullptr) << first.source;
        EXPECT_NE(copy.object, first.object) << first.source;
        EXPECT_NE(copy.record, first.record) << first.source;
        EXPECT_EQ(copy.parent(), copy.object) << first.source << ": the copy's object is its record's parent";
        EXPECT_EQ(first.parent(), first.object) << first.source << ": the first stays on its own record";
        // Two is the original and its copy. Three would mean that copying left a spare object
        // behind, one that both addresses checked above would miss.
        EXPECT_EQ(blocksof(first.source), 2) << first.source;
    }
    // Asks the light itself for its record; the loop above asked the record for its object.
    // Together they show that the link holds in both directions after a copy.
    EXPECT_EQ(light->getbaseclass(), pairs[0].first.record);
    // The casts rely on the order of the table: 0 is the light, 1 the path, 2 the box and 3 the
    // graph. A row added or moved there must be followed here.
    EXPECT_STREQ(static_cast<kq_light *>(pairs[0].second.object)->getname(), "lamp");
    EXPECT_EQ(static_cast<kq_path *>(pairs[1].second.object)->getnbkey(), 1);
    EXPECT_STREQ(static_cast<kq_eventbox *>(pairs[2].second.object)->getname(), "gate");
    EXPECT_EQ(static_cast<kq_pathfind *>(pairs[3].second.object)->getnbnode(), 1);
    // A second loop, because the content checks above need the copies alive. Dropping the copy
    // first and finding one block left shows that its release did not take the original along.
    for (const auto &[first, copy] : pairs) {
        copy.drop();
        EXPECT_EQ(blocksof(first.source), 1) << first.source << ": the copy went alone";
        first.drop();
    }
}

TEST_F(kq_levelobjecthpp, a_failed_creation_gives_null_and_makes_no_object)
{
    // One count serves all rows. If a row leaks, it fails and so do the rows after it, so the
    // first failing name is the one to look at.
    const int before = liveblocks();
    // The copy rows call the method on a temporary object built over a null record, the load rows
    // name a file that no test has written, and the build row passes a null scene. Each lambda
    // returns a plain void pointer, which lets different classes share the table.
    const std::vector<std::pair<const char *, std::function<void *()>>> refused = {
        {"pathfind copy of no graph", [] { return kq_pathfind(nullptr).copy(); }},
        {"light copy of no light", [] { return kq_light(nullptr).copy(); }},
        {"path copy of no path", [] { return kq_path(nullptr).copy(); }},
        {"eventbox load", [] { return kq_eventbox::load("missing"); }},
        {"light load", [] { return kq_light::load("missing"); }},
        {"model load", [] { return kq_model::load(nullptr, "missing"); }},
        {"path load", [] { return kq_path::load("missing"); }},
        {"pathfind load", [] { return kq_pathfind::load("missing"); }},
        {"world3d load", [] { return kq_world3d::load("missing", nullptr); }},
        {"world3d build without a scene", [] { return kq_world3d::build("w", nullptr); }},
        {"eventbox loadchunck", [] { return kq_eventbox::loadchunck(-1, 64, 0); }},
        {"light loadchunck", [] { return kq_light::loadchunck(-1, 64, 0); }},
        {"model loadchunck", [] { return kq_model::loadchunck(nullptr, -1, 64, 0); }},
        {"path loadchunck", [] { return kq_path::loadchunck(-1, 64, 0); }},
        {"pathfind loadchunck", [] { return kq_pathfind::loadchunck(-1, 64, 0); }},
        {"world3d loadchunck", [] { return kq_world3d::loadchunck(-1, 64, 0, nullptr); }},
    };
    for (const auto &[what, make] : refused) {
        EXPECT_EQ(make(), nullptr) << what;
        // Checked after each call and not once at the end, so that the message names the creator
        // that kept a block, be it an object or a half-made record.
        EXPECT_EQ(liveblocks(), before) << what;
    }
    // Drops whatever the refused calls printed, so that it does not stay in the captured console
    // after the test.
    capture.console.clear();
}

// Every creator twice: two objects, each the parent of its own new record.
TEST_F(kq_levelobjecthpp, creators_never_reuse_an_object)
{
    // Writes one sample file per class for the load rows below. Each object is freed straight
    // after its save, since the loop expects the count for its class to start from nothing. Models
    // have no file here, because loading one needs a level; the next test covers that.
    kq_eventbox *box = kq_eventbox::neweventbox();
    box->save("a.evb");
    box->free();
    kq_light *light = kq_light::newlight();
    light->save("a.lig");
    light->free();
    kq_path *path = kq_path::newpath();
    path->save("a.pth");
    path->free();
    kq_pathfind *graph = kq_pathfind::newpathfind();
    graph->save("a.pfd");
    graph->free();
    kq_world3d *world = kq_world3d::createemptyworld3d();
    world->save("a.wld", nullptr);
    world->free();
    auto world3d = [](kq_world3d *o) { return madeof(o); };
    // Rows of the same class share a source tag, such as neweventbox and eventbox load. That works
    // because each turn of the loop releases both of its objects before the next row begins.
    const std::vector<std::pair<const char *, std::function<made()>>> creators = {
        {"neweventbox", [] { return madeof(kq_eventbox::neweventbox()); }},
        {"eventbox load", [] { return madeof(kq_eventbox::load("a.evb")); }},
        {"newworld3d", [&] { return world3d(kq_world3d::newworld3d("w")); }},
        {"createemptyworld3d", [&] { return world3d(kq_world3d::createemptyworld3d()); }},
        {"world3d load", [&] { return world3d(kq_world3d::load("a.wld", nullptr)); }},
        {"newlight", [] { return madeof(kq_light::newlight()); }},
        {"light load", [] { return madeof(kq_light::load("a.lig")); }},
        {"newmodel", [] { return madeof(kq_model::newmodel(), [](kq_model *o) { o->free(nullptr); }); }},
        {"newpath", [] { return madeof(kq_path::newpath()); }},
        {"path load", [] { return madeof(kq_path::load("a.pth")); }},
        {"newpathfind", [] { return madeof(kq_pathfind::newpathfind()); }},
        {"pathfind load", [] { return madeof(kq_pathfind::load("a.pfd")); }},
    };
    for (const auto &[what, create] : creators) {
        // Both objects are alive at once on purpose. Were the first freed before the second was
        // made, the allocator could hand out the same address again and the comparison of
        // addresses would prove nothing.
        const made a = create();
        const made b = create();
        // Null has to be ruled out first: a null made returns a null parent, so the two parent
        // checks below would pass on it, null being equal to null.
        ASSERT_TRUE(a.object && b.object) << what;
        EXPECT_NE(a.object, b.object) << what;
        EXPECT_NE(a.record, b.record) << what;
        EXPECT_EQ(a.parent(), a.object) << what;
        EXPECT_EQ(b.parent(), b.object) << what;
        EXPECT_EQ(blocksof(a.source), 2) << what;
        a.drop();
        b.drop();
        // Back to zero, which shows that one release per creation is enough and leaves a clean
        // count for the next row of the same class.
        EXPECT_EQ(blocksof(a.source), 0) << what;
    }
}

// A model is loaded into a level: its object is the level's element's, and
// goes when the level frees its models.
TEST_F(kq_levelobjecthpp, a_model_loaded_into_a_level_goes_with_the_level)
{
    // The saved model is freed before the load, so that the single block counted further down can
    // only be the loaded model's.
    kq_model *saved = kq_model::newmodel();
    saved->setname("crate");
    ASSERT_EQ(saved->save("crate.mdl"), 0);
    saved->free(nullptr);
    kq_tbase *level = kq_base_new();
    // Gets the object for a level made by the plain function. It is not freed by the test: the
    // level's release takes it, as the last check shows.
    kq_base *base = kq_base::getparentclass(level);
    kq_model *model = kq_model::load(base, "crate.mdl");
    ASSERT_NE(model, nullptr);
    EXPECT_STREQ(model->getname(), "crate");
    EXPECT_EQ(kq_base_getnbmodel(level), 1);
    // Asking for the object of the model's record gives back the pointer that load returned, so no
    // second object is made for it.
    EXPECT_EQ(kq_model::getparentclass(model->getbaseclass()), model);
    EXPECT_EQ(blocksof(kq_model::source), 1);
    // The level owns the model it loaded, so there is no model free here. After this call level,
    // base and model all point at released memory and must not be used.
    kq_base_free(level);
    EXPECT_EQ(blocksof(kq_model::source), 0) << "released with the level's models";
    EXPECT_EQ(blocksof(kq_base::source), 0);
}

// ---- methods that take or give objects ----

TEST_F(kq_levelobjecthpp, null_objects_are_refused_as_each_class_says)
{
    // merge(null): 0, the light untouched.
    kq_light *light = kq_light::newlight();
    light->setname("lamp");
    kq_light *other = kq_light::newlight();
    other->setname("other");
    // Both merges return 0, so the return value cannot tell a refused source from a merged one.
    // The name does: it stays "lamp" here and becomes "other" after the real merge.
    EXPECT_EQ(light->merge(nullptr), 0);
    EXPECT_STREQ(light->getname(), "lamp");
    EXPECT_EQ(light->merge(other), 0);
    EXPECT_STREQ(light->getname(), "other") << "a real source is merged";
    EXPECT_EQ(light->getfield(), nullptr) << "the source had no sheet";

    // autocol3dcylinder(null): the cylinder stays.
    kq_model *model = kq_model::newmodel();
    // Two different values, neither of them the zero that size and radius start from, so swapped
    // outputs or a getter that wrote nothing would fail the checks.
    model->setcolcylinder(3.0f, 4.0f);
    model->autocol3dcylinder(nullptr);
    float size = 0, radius = 0;
    model->getcolcylinder(&size, &radius);
    EXPECT_EQ(size, 3.0f);
    EXPECT_EQ(radius, 4.0f);
    EXPECT_EQ(model->getskin(), nullptr);

    // recaletofloor(null): the keys stay.
    kq_path *path = kq_path::newpath();
    path->insertkey(0);
    // The key is put at height 2 while y below starts at 0. A key moved to zero and a getkey that
    // wrote nothing would therefore both be caught.
    path->setkey(0, 1, 2, 3, 0, 0, 0);
    path->recaletofloor(nullptr, 1.0f, 1);
    float x = 0, y = 0, z = 0;
    int ax = 0, ay = 0, az = 0;
    path->getkey(0, &x, &y, &z, &ax, &ay, &az);
    EXPECT_EQ(y, 2.0f);

    // findnode with a null world searches the graph as the plain operation.
    kq_pathfind *graph = kq_pathfind::newpathfind();
    graph->insertnode();
    graph->setnodepos(0, 5, 0, 0);
    // Slot 0 of each array takes the object's answer and slot 1 the plain function's. With a node
    // at x = 5 and a search from x = 4 there is one node to find, and both sides must report it
    // alike.
    float r[2] = {0, 0}, d[2] = {0, 0};
    EXPECT_EQ(graph->findnode2d(nullptr, 4, 0, 0, 0, &r[0], &d[0]),
              kq_pathfind_findnode2d(graph->getbaseclass(), nullptr, 4, 0, 0, 0, &r[1], &d[1]));
    EXPECT_EQ(graph->findnode3d(nullptr, 4, 0, 0, 0, &r[0], &d[0]),
              kq_pathfind_findnode3d(graph->getbaseclass(), nullptr, 4, 0, 0, 0, &r[1], &d[1]));
    EXPECT_EQ(d[0], d[1]);

    // free(null) passes a null world: the count as the plain free gives it.
    model->addref();
    // The extra reference makes this free return 0 and leave the model alive; the next one returns
    // -1 and releases it. A negative result therefore means that the pointer is dead.
    EXPECT_EQ(model->free(nullptr), 0);
    EXPECT_EQ(blocksof(kq_model::source), 1);
    EXPECT_EQ(model->free(nullptr), -1);
    EXPECT_EQ(blocksof(kq_model::source), 0);

    // The model is missing here because its second free above has already released it.
    graph->free();
    path->free();
    other->free();
    light->free();
}

TEST_F(kq_levelobjecthpp, property_sheets_cross_as_field_objects)
{
    kq_eventbox *box = kq_eventbox::neweventbox();
    kq_light *light = kq_light::newlight();
    kq_model *model = kq_model::newmodel();
    EXPECT_EQ(box->getfield(), nullptr);
    // Each row hands a new sheet to one owner and reads it back. From setfield on the sheet
    // belongs to that owner, so the test does not free it itself.
    const std::vector<std::pair<kq_field *, std::function<kq_field *(kq_field *)>>> sheets = {
        {kq_field::newfield(), [box](kq_field *f) { box->setfield(f); return box->getfield(); }},
        {kq_field::newfield(), [light](kq_field *f) { light->setfield(f); return light->getfield(); }},
        {kq_field::newfield(), [model](kq_field *f) { model->setfield(f); return model->getfield(); }},
    };
    for (const auto &[field, setget] : sheets)
        EXPECT_EQ(setget(field), field) << "the record holds the field's record, found again as its object";
    // Still three after the three reads: getfield found the existing objects and did not wrap the
    // records a second time.
    EXPECT_EQ(blocksof(kq_field::source), 3);
    box->free();
    light->free();
    model->free(nullptr);
    EXPECT_EQ(blocksof(kq_field::source), 0) << "each sheet's object went with its owner";
}

TEST_F(kq_levelobjecthpp, a_worlds_scenes_materials_and_mesh_cross_as_objects)
{
    kq_world3d *world = kq_world3d::createemptyworld3d();
    // An ASSERT, since the lines below use sector 0 and could not go on without it.
    ASSERT_EQ(world->getnbsector(), 1);
    kq_scn3d *sector = world->getindexedsectorscn3d(0);
    ASSERT_NE(sector, nullptr);
    EXPECT_EQ(sector->getbaseclass(), kq_world3d_getindexedsectorscn3d(world->getbaseclass(), 0));
    EXPECT_EQ(world->getsectorscn3d(world->getindexedsector(0)), sector) << "one object for the scene";
    // The world has one sector, so index 1 is just past the end: it gives null and is not brought
    // back to the last sector.
    EXPECT_EQ(world->getindexedsectorscn3d(1), nullptr);

    kq_material3d *material = kq_material3d::newmaterial3d();
    // The picture carries the name "stone" and the test gives the material none, so the lookup by
    // name further down goes by the picture.
    kq_material3d_setbitmap(material->getbaseclass(), kq_bitmap_create("stone", 16, 16, 16));
    // The world keeps a cell of its own; the inserted material shows the
    // cell's picture and leaves through the world, its object with it.
    const int index = world->insertmaterial3d(material);
    // The world lists its own cell and not the material that was passed in. Looking up the
    // material gives -1, while looking up the cell gives back the index that the insertion
    // returned.
    EXPECT_EQ(world->getmaterial3dindex(material), -1);
    kq_material3d *cell = world->getindexedmaterial3d(index);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->getbaseclass(), kq_world3d_getindexedmaterial3d(world->getbaseclass(), index));
    EXPECT_EQ(world->getnamedmaterial3d("stone"), cell);
    EXPECT_EQ(world->getmaterial3dindex(cell), index);
    // Takes the inserted material and its object away; the test must not free it again. The cell
    // stays in the world until the world is freed, hence the one block counted next.
    world->deletematerial3d(material);
    EXPECT_EQ(blocksof(kq_material3d::source), 1) << "the cell's object alone";

    EXPECT_EQ(world->getfastcol3d(), nullptr);
    // The conversion makes a new scene that belongs to the caller, so it is freed here apart from
    // the world. The sector's own scene is untouched and goes with the world.
    kq_scn3d *scene = world->converttoscn3d();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(kq_scn3d::getparentclass(scene->getbaseclass()), scene);
    EXPECT_EQ(scene->getnbobj3d(), kq_scn3d_getnbobj3d(sector->getbaseclass()));
    scene->free();
    world->free();
    EXPECT_EQ(blocksof(kq_scn3d::source), 0) << "the sector's object went with the world";
    EXPECT_EQ(blocksof(kq_material3d::source), 0);
    EXPECT_EQ(blocksof(kq_world3d::source), 0);
}

// The twin records each class's run starts from.
kq_teventbox *box()
{
    // Each call builds a new record in the same state, so two calls give a pair of twins. The
    // caller owns the result.
    kq_teventbox *b = kq_eventbox_new();
    kq_eventbox_setcollisionid(b, 1);
    return b;
}

// Three keys at x = 0, 4 and 8, with y = 0 and z = 1. Each key is inserted before it is set, as
// setkey addresses it by its index.
kq_tpath *path()
{
    kq_tpath *p = kq_path_new();
    for (int k = 0; k < 3; k++) {
        kq_path_insertkey(p, k);
        kq_path_setkey(p, k, 4.0f * static_cast<float>(k), 0, 1, 0, 0, 0);
    }
    return p;
}

// Three nodes at x = 0, 3 and 6. Nodes 1 and 2 are linked by one call for each direction, and node
// 0 is left without a link, so the twins start with both linked and unlinked nodes.
kq_tpathfind *graph()
{
    kq_tpathfind *g = kq_pathfind_new();
    for (int k = 0; k < 3; k++) {
        kq_pathfind_insertnode(g);
        kq_pathfind_setnodepos(g, k, 3.0f * static_cast<float>(k), 0, 0);
    }
    kq_pathfind_linknode(g, 1, 2, 1.0f);
    kq_pathfind_linknode(g, 2, 1, 1.0f);
    return g;
}

// Twin records, one through the plain operations and one through its
// object's conversions: the same state after each.
TEST_F(kq_levelobjecthpp, object_arguments_reach_the_operations_as_their_records)
{
    kq_tbase *level = kq_base_new();
    kq_base *base = kq_base::getparentclass(level);
    // A new scene at each call: inserting a skin or a clip hands the scene over, so the twins
    // cannot share one and the test does not free them.
    auto lods = [] { return kq_testscn3d_bare({"lvod0_body", "lvod1_body"}); };
    auto clip = [] { return kq_testscn3d_bare({"body"}); };

    // Models: the skin in the level's world, its clips, its release.
    kq_tmodel *plainmodel = kq_model_new();
    kq_model *model = kq_model::newmodel();
    kq_model_insertskin(level, plainmodel, lods());
    // The scene is wrapped on the spot because the method takes an object where the plain function
    // takes a record. Its object goes the way of the scene and is not touched again.
    model->insertskin(base, kq_scn3d::getparentclass(lods()));
    kq_skin *skin = model->getskin();
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->getbaseclass(), kq_model_getskin(model->getbaseclass()));
    EXPECT_EQ(model->getskin(), skin) << "one object for the skin";
    EXPECT_EQ(skin->getnblod(), kq_skin_getnblod(kq_model_getskin(plainmodel)));
    kq_model_insertanim(plainmodel, clip(), "walk");
    kq_scn3d *walk = kq_scn3d::getparentclass(clip());
    model->insertanim(walk, "walk"); // the call's: kept or freed, its object with it
    kq_model_replaceanim(plainmodel, clip(), 0, "run");
    kq_scn3d *run = kq_scn3d::getparentclass(clip());
    model->replaceanim(run, 0, "run");
    // The twins are compared with each other and not with a fixed number. What matters is that the
    // object's calls had the same effect as the plain ones.
    EXPECT_EQ(skin->getnbanim(), kq_skin_getnbanim(kq_model_getskin(plainmodel)));
    EXPECT_STREQ(skin->getanimname(0), kq_skin_getanimname(kq_model_getskin(plainmodel), 0));
    kq_tscn3d *box = kq_testscn3d_bare({"a"});
    kq_scn3d_createbox(box, "b", 0, -2, 0, 1, 3, 1, 0, 0, 255, 255, 255, 255);
    kq_model_autocol3dcylinder(plainmodel, box);
    // An object on the stack, laid over a scene that the test keeps. Fitting the cylinder only
    // reads the scene, so both twins can use the same one.
    kq_scn3d boxobject(box);
    model->autocol3dcylinder(&boxobject);
    float got[2], want[2];
    model->getcolcylinder(&got[0], &got[1]);
    kq_model_getcolcylinder(plainmodel, &want[0], &want[1]);
    EXPECT_EQ(got[0], want[0]);
    EXPECT_EQ(got[1], want[1]);
    // Without this, two models that had both ignored the scene would agree at zero and pass.
    EXPECT_NE(got[0], 0.0f) << "a cylinder was fitted";
    // The link from record to object is cut before the record is freed. A record's release takes
    // its object along, and this object lives on the stack and must not be released that way.
    boxobject.setparentclass(nullptr, nullptr);
    kq_scn3d_free(box);
    kq_model *target = kq_model::newmodel();
    target->insertskin(base, kq_scn3d::getparentclass(lods()));
    model->cloneanim(target);
    EXPECT_EQ(target->getskin()->getnbanim(), skin->getnbanim()) << "the clips lent to the target";
    // The lent clips are given back before the target loses its skin, and while the model that
    // lent them is still alive.
    target->uncloneanim();
    target->deleteskin(base);
    EXPECT_EQ(target->getskin(), nullptr);
    // The one left is the skin object of model. The plain twin's skin adds nothing, as no object
    // was ever asked for it.
    EXPECT_EQ(blocksof(kq_skin::source), 1) << "the deleted skin's object went with it";
    target->free(nullptr);
    // The skins are taken out through the level they were inserted with. That is done before the
    // models are freed, since those calls pass a null world.
    model->deleteskin(base);
    kq_model_deleteskin(level, plainmodel);
    EXPECT_EQ(blocksof(kq_skin::source), 0);
    kq_model_free(plainmodel, nullptr);
    model->free(nullptr);

    // Paths from a scene's camera keys.
    kq_tscn3d *cameras = kq_scn3d_new();
    // Three keys that differ in both place and angle: the last, k = 2, has x = 2 and an angle of
    // 4096.
    for (int k = 0; k < 3; k++)
        kq_scn3d_insertcameraanimangle(cameras, k, static_cast<float>(k), 1, 2, 0, 2048 * k, 0);
    kq_tpath *plainpath = kq_path_new();
    kq_path *path = kq_path::newpath();
    kq_path_importscn3d(plainpath, cameras);
    // Importing reads the scene without taking it, so both paths use the same one. The plain free
    // below then also releases the object that was made for it here.
    path->importscn3d(kq_scn3d::getparentclass(cameras));
    EXPECT_EQ(path->getnbkey(), kq_path_getnbkey(plainpath));
    // Two empty paths would also have equal counts, so at least one imported key is required.
    EXPECT_GT(path->getnbkey(), 0);
    kq_scn3d_free(cameras);

    // Graphs over a world: the floor, the links and the split links.
    kq_world3d *world = kq_world3d::createemptyworld3d();
    kq_tpathfind *plaingraph = graph();
    kq_pathfind *objectgraph = kq_pathfind::getparentclass(graph());
    // Recaling, linking and tessellating each change the graph they run on. The twins must go
    // through them in the same order, and the loop over the nodes then compares the combined
    // result.
    EXPECT_EQ(objectgraph->recaletofloor(world, 1.0f, 1),
              kq_pathfind_recaletofloor(plaingraph, world->getbaseclass(), 1.0f, 1));
    EXPECT_EQ(objectgraph->autolink(world, 2.0f, 1), kq_pathfind_autolink(plaingraph, world->getbaseclass(), 2.0f, 1));
    EXPECT_EQ(objectgraph->tessellate(world, 1), kq_pathfind_tessellate(plaingraph, world->getbaseclass(), 1));
    float r[2] = {0, 0}, d[2] = {0, 0};
    EXPECT_EQ(objectgraph->findnode3d(world, 1, 0, 0, 0, &r[0], &d[0]),
              kq_pathfind_findnode3d(plaingraph, world->getbaseclass(), 1, 0, 0, 0, &r[1], &d[1]));
    EXPECT_EQ(objectgraph->getnbnode(), kq_pathfind_getnbnode(plaingraph));
    for (int n = 0; n < kq_pathfind_getnbnode(plaingraph); n++) {
        float a[3], b[3];
        objectgraph->getnodepos(n, &a[0], &a[1], &a[2]);
        kq_pathfind_getnodepos(plaingraph, n, &b[0], &b[1], &b[2]);
        // Compares the three floats bit for bit, which is stricter than ==: 0.0 and -0.0 would
        // count as different. The twins run the same computation, so exact equality is expected.
        EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << n;
        EXPECT_EQ(objectgraph->getnodenblink(n), kq_pathfind_getnodenblink(plaingraph, n)) << n;
    }
    // Works on copies, so that the imported paths keep their keys as they were.
    kq_tpath *plainfloor = kq_path_copy(plainpath);
    kq_path *floor = path->copy();
    kq_path_recaletofloor(plainfloor, world->getbaseclass(), 1.0f, 1);
    floor->recaletofloor(world, 1.0f, 1);
    for (int k = 0; k < floor->getnbkey(); k++) {
        float a[3], b[3];
        // One array for both calls: the first three slots take the object's angles and the last
        // three the plain function's. The comparison is of the positions.
        int ang[6];
        floor->getkey(k, &a[0], &a[1], &a[2], &ang[0], &ang[1], &ang[2]);
        kq_path_getkey(plainfloor, k, &b[0], &b[1], &b[2], &ang[3], &ang[4], &ang[5]);
        EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << k;
    }

    // Worlds: the collision mesh handed over and back, a world built from
    // a scene it consumes.
    kq_fastcol3d *mesh = kq_fastcol3d::getparentclass(kq_fastcol3d_create());
    // From here on the world owns the mesh, so the test never frees it; its object is expected to
    // be gone once the world is.
    world->setfastcol3d(mesh);
    EXPECT_EQ(world->getfastcol3d(), mesh);
    EXPECT_EQ(kq_world3d_getfastcol3d(world->getbaseclass()), mesh->getbaseclass());
    // Each build uses up its scene, so each gets a conversion of its own. Both come from the same
    // world, which makes the sector counts comparable.
    kq_world3d *built = kq_world3d::build("built", world->converttoscn3d());
    kq_tworld3d *plainbuilt = kq_world3d_build("built", kq_world3d_converttoscn3d(world->getbaseclass()));
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->getnbsector(), kq_world3d_getnbsector(plainbuilt));
    EXPECT_EQ(kq_world3d::getparentclass(built->getbaseclass()), built);

    kq_world3d_free(plainbuilt);
    built->free();
    world->free();
    EXPECT_EQ(blocksof(kq_fastcol3d::source), 0) << "the world's mesh went with it";
    kq_path_free(plainfloor);
    floor->free();
    kq_pathfind_free(plaingraph);
    objectgraph->free();
    kq_path_free(plainpath);
    path->free();
    kq_base_free(level);
    EXPECT_EQ(blocksof(kq_base::source), 0);
    capture.console.clear();
}

// ---- every forwarding method against its operation ----


// Each class's forwarding methods, in the order of the run below (addref
// before free, so the twin records outlive it).
#define KQ_EVENTBOX_FORWARDS(X)                                                                                        \
    X(eventbox, setname) X(eventbox, getname) X(eventbox, setsize) X(eventbox, getsize) X(eventbox, setradius)         \
    X(eventbox, getradius) X(eventbox, settype) X(eventbox, gettype) X(eventbox, setpos) X(eventbox, getpos)          \
    X(eventbox, setfirstpos) X(eventbox, getfirstpos) X(eventbox, setang) X(eventbox, getang)                         \
    X(eventbox, setcollisionid) X(eventbox, getcollisionid) X(eventbox, testcol3dsphere)                              \
    X(eventbox, testcol3dcylinder) X(eventbox, test) X(eventbox, disable) X(eventbox, isenabled)                      \
    X(eventbox, enable) X(eventbox, getcurrentsector) X(eventbox, addref) X(eventbox, getref) X(eventbox, free)       \
    X(eventbox, savechunck) X(eventbox, save)

// Applies X to pairs of module and method name. The entries have no separators between them, so X
// must bring its own semicolon or comma. Order matters: a portal is locked, queried and then
// unlocked, and deletesector comes near the end with getnbsector repeated after it to read the
// count again.
#define KQ_WORLD3D_FORWARDS(X)                                                                                         \
    X(world3d, getnbsector) X(world3d, getnamedsector) X(world3d, getindexedsector) X(world3d, getsectorindex)        \
    X(world3d, getcurrentsector) X(world3d, testsector) X(world3d, issectorlinked) X(world3d, issectorrendered)       \
    X(world3d, getnboccluder) X(world3d, getoccludertype) X(world3d, getoccluderpos) X(world3d, getoccludersize)      \
    X(world3d, getoccluderradius) X(world3d, getnbportal) X(world3d, getportallink) X(world3d, getportalname)         \
    X(world3d, getnamedportal) X(world3d, lockportal) X(world3d, isportallocked) X(world3d, unlockportal)             \
    X(world3d, getsectorlastportalparam) X(world3d, getnbmaterial3d) X(world3d, getnamedmaterial3dindex)             \
    X(world3d, purgematerial3d) X(world3d, sortmaterial3d) X(world3d, enablematerialsort)                             \
    X(world3d, ismaterialsortenabled) X(world3d, setcamera) X(world3d, getcamera) X(world3d, getmatrix)               \
    X(world3d, setname) X(world3d, getname) X(world3d, getuserdata) X(world3d, freeuserdata)                        \
    X(world3d, setuserptr) X(world3d, getuserptr) X(world3d, testcol3dsphere) X(world3d, testcol3dcylinder)           \
    X(world3d, printstatus) X(world3d, addomni) X(world3d, addambient) X(world3d, isdisplaying)                       \
    X(world3d, isinstalled) X(world3d, ismaterial3dinstalled) X(world3d, setflagnosubsector)                          \
    X(world3d, getflagnosubsector) X(world3d, setflagdynamicgeom) X(world3d, getflagdynamicgeom)                      \
    X(world3d, setflagstaticgeom) X(world3d, getflagstaticgeom) X(world3d, issphereboxoccludervisible)                \
    X(world3d, issphereboxsectorvisible) X(world3d, issphereboxvisible) X(world3d, check) X(world3d, insertoctree)    \
    X(world3d, deleteoctree) X(world3d, generategeom) X(world3d, addref) X(world3d, getref) X(world3d, free)          \
    X(world3d, savechunck) X(world3d, save) X(world3d, deletesector) X(world3d, getnbsector)

// Kept out of the run: the display and the renderer's installs need a
// running engine (the level tests cover them).
#define KQ_WORLD3D_ENGINEFORWARDS(X)                                                                                   \
    X(world3d, startdisplay) X(world3d, enddisplay) X(world3d, install) X(world3d, uninstall)                         \
    X(world3d, installmaterial3d) X(world3d, uninstallmaterial3d)

// Run with blocks of their own: the world owns what it is given.
#define KQ_WORLD3D_OWNINGFORWARDS(X) X(world3d, setuserdata)

// Setters stand before their getters, so that the getters read a value the run has put there. The
// flags are set, queried and then unset, since a query after the unset would no longer show the
// set value.
#define KQ_LIGHT_FORWARDS(X)                                                                                           \
    X(light, setname) X(light, getname) X(light, setlensflareangle) X(light, getlensflareangle)                       \
    X(light, setlensflareradius) X(light, getlensflareradius) X(light, setlensflarematerial)                          \
    X(light, getlensflarematerial) X(light, setlensflarematerialname) X(light, getlensflarematerialname)              \
    X(light, sethalodistance) X(light, gethalodistance) X(light, sethaloradius) X(light, gethaloradius)               \
    X(light, sethalomaterial) X(light, gethalomaterial) X(light, sethalomaterialname) X(light, gethalomaterialname)   \
    X(light, setanimfrequency) X(light, getanimfrequency) X(light, setanimhighcolor) X(light, getanimhighcolor)       \
    X(light, setanimlowcolor) X(light, getanimlowcolor) X(light, setanimtype) X(light, getanimtype)                   \
    X(light, setcolor) X(light, getcolor) X(light, setradius) X(light, getradius) X(light, setpos) X(light, getpos)   \
    X(light, setfirstpos) X(light, getfirstpos) X(light, setambient) X(light, isambient) X(light, unsetambient)       \
    X(light, setshadow) X(light, isshadow) X(light, unsetshadow) X(light, setactor) X(light, isactor)                 \
    X(light, unsetactor) X(light, setworld) X(light, isworld) X(light, unsetworld) X(light, disable)                  \
    X(light, isenabled) X(light, enable) X(light, getcurrentsector) X(light, addref) X(light, getref)                 \
    X(light, free) X(light, savechunck) X(light, save)

// Has addref but no free, unlike the other lists. Each twin therefore leaves the run with two
// references, and the test that runs it has to free both twice.
#define KQ_MODEL_FORWARDS(X)                                                                                           \
    X(model, setname) X(model, getname) X(model, insertgroupanim) X(model, getnbgroupanim)                            \
    X(model, getindexedgroupanim) X(model, getnamedgroupanim) X(model, getgroupanimindex)                             \
    X(model, getgroupanimname) X(model, getgroupanimnbanim) X(model, getgroupanimindexanim)                           \
    X(model, getrandomgroupanim) X(model, checkgroupanim) X(model, deletegroupanim) X(model, freegroupanim)           \
    X(model, setcolcylinder) X(model, getcolcylinder) X(model, setmass) X(model, getmass)                             \
    X(model, setflagdynamicgeom) X(model, getflagdynamicgeom) X(model, setflagnostaticgeom)                           \
    X(model, getflagnostaticgeom) X(model, setflagdynamiccollision) X(model, getflagdynamiccollision)                 \
    X(model, setflagdynamiccolcylinder) X(model, getflagdynamiccolcylinder) X(model, setflagmirrorcolcylinder)        \
    X(model, getflagmirrorcolcylinder) X(model, setdynamiclighttype) X(model, getdynamiclighttype)                    \
    X(model, insertweld) X(model, deleteweld) X(model, deleteanim) X(model, uncloneanim) X(model, setcustomskin)      \
    X(model, getcustomskin) X(model, addref) X(model, getref) X(model, savechunck) X(model, save)

// Kept out of the run: the path's property window needs a screen.
#define KQ_PATH_FORWARDS(X)                                                                                            \
    X(path, setname) X(path, getname) X(path, getnbkey) X(path, insertkey) X(path, setkey) X(path, getkey)            \
    X(path, setcount) X(path, getcount) X(path, getmaxcount) X(path, getcurrentkey) X(path, setanimationspeed)        \
    X(path, getanimationspeed) X(path, setsector) X(path, getsector) X(path, setcollisionid) X(path, getcollisionid)  \
    X(path, testcol3dsphere) X(path, testcol3dcylinder) X(path, getdistancefrompoint) X(path, move)                   \
    X(path, tessellate) X(path, deletekey) X(path, addref) X(path, getref) X(path, free) X(path, savechunck)          \
    X(path, save) X(path, deleteall) X(path, getnbkey)

// The links are made before the way is built over them, and the way is read before it is deleted.
// Nodes are removed last, after the saves, and getnbnode is repeated to compare what is left.
#define KQ_PATHFIND_FORWARDS(X)                                                                                        \
    X(pathfind, setname) X(pathfind, getname) X(pathfind, insertnode) X(pathfind, getnbnode)                          \
    X(pathfind, setnodename) X(pathfind, getnodename) X(pathfind, getnamednode) X(pathfind, setnodeid)                \
    X(pathfind, getnodeid) X(pathfind, setnodepos) X(pathfind, getnodepos) X(pathfind, setnoderadius)                 \
    X(pathfind, getnoderadius) X(pathfind, setnodesector) X(pathfind, getnodesector) X(pathfind, linknode)            \
    X(pathfind, getnodenblink) X(pathfind, getnodelink) X(pathfind, getnodelinkradius) X(pathfind, buildway)          \
    X(pathfind, getwaypresent) X(pathfind, getnodeway) X(pathfind, deleteway) X(pathfind, move)                       \
    X(pathfind, cleanup) X(pathfind, unlinknode) X(pathfind, unlinkall) X(pathfind, addref) X(pathfind, getref)       \
    X(pathfind, free) X(pathfind, savechunck) X(pathfind, save) X(pathfind, deletenode) X(pathfind, getnbnode)

// Used for the signature check alone and never run: setparentclass would change the very tie
// between record and object that the run depends on.
#define KQ_LIFEFORWARDS(X)                                                                                             \
    X(eventbox, setparentclass) X(world3d, setparentclass) X(light, setparentclass) X(model, setparentclass)          \
    X(path, setparentclass) X(pathfind, setparentclass) X(path, property)

// For (eventbox, setname) this compares the type of kq_eventbox::setname with that of
// kq_eventbox_setname, and a mismatch stops the build with the message "eventbox::setname". Taking
// the address this way also requires that neither name is overloaded.
#define KQ_LESSRECORD(module, name)                                                                                    \
    static_assert(lessrecord<decltype(&kq_##module::name), decltype(&kq_##module##_##name)>, #module "::" #name);
// Takes in the engine, owning and life lists as well. Those are not run through KQ_STEP, so this
// is where their types are held to the plain functions.
KQ_EVENTBOX_FORWARDS(KQ_LESSRECORD)
KQ_WORLD3D_FORWARDS(KQ_LESSRECORD)
KQ_WORLD3D_ENGINEFORWARDS(KQ_LESSRECORD)
KQ_WORLD3D_OWNINGFORWARDS(KQ_LESSRECORD)
KQ_LIGHT_FORWARDS(KQ_LESSRECORD)
KQ_MODEL_FORWARDS(KQ_LESSRECORD)
KQ_PATH_FORWARDS(KQ_LESSRECORD)
KQ_PATHFIND_FORWARDS(KQ_LESSRECORD)
KQ_LIFEFORWARDS(KQ_LESSRECORD)
#undef KQ_LESSRECORD

// The sector methods pass the sector where the others pass the world.
template <typename M, typename F>
constexpr bool sameparams = std::is_same_v<typename methodsig<M>::result, typename opsig<F>::result> &&
                            std::is_same_v<typename methodsig<M>::args,
                                           decltype(std::tuple_cat(std::declval<std::tuple<typename opsig<F>::record *>>(),
                                                                   std::declval<typename opsig<F>::args>()))>;
// The function's first argument is a sector here and stays an argument of the method. sameparams
// therefore puts that record pointer back in front of the others: for a function taking (R *, A)
// the method must take (R *, A), where the check above would want (A).
static_assert(sameparams<decltype(&kq_world3d::linksector), decltype(&kq_world3d_linksector)>);
static_assert(sameparams<decltype(&kq_world3d::unlinksector), decltype(&kq_world3d_unlinksector)>);


// Builds a pair of twins for each class and lets expectforwards take them through the class's
// list, the plain functions on one and the methods on the other. The twins must start out equal,
// or differences would show that have nothing to do with the forwarding.
TEST_F(kq_levelobjecthpp, every_forwarding_method_answers_as_its_operation)
{
    kq_teventbox *plainbox = box();
    kq_eventbox *objectbox = kq_eventbox::getparentclass(box());
    expectforwards("eventbox", {KQ_EVENTBOX_FORWARDS(KQ_STEP)}, plainbox, objectbox);
    // The addref and the free in the list cancel out, so each twin is back to its first reference
    // and one free releases it.
    kq_eventbox_free(plainbox);
    objectbox->free();

    kq_tworld3d *plainworld = kq_world3d_createemptyworld3d();
    kq_world3d *objectworld = kq_world3d::createemptyworld3d();
    // Kept in a vector, unlike the other lists, because steps written by hand are added to it
    // before the run.
    std::vector<forwardstep> worldsteps = {KQ_WORLD3D_FORWARDS(KQ_STEP)};
    // Written out because each twin needs a block of its own: the world owns the data it is given,
    // and one block shared by both would be released twice. The 4 is both the size allocated and
    // the size declared.
    worldsteps.push_back({"setuserdata",
                          [](void *r, forwardouts &) -> long {
                              kq_world3d_setuserdata(static_cast<kq_tworld3d *>(r), 4,
                                                     kq_mem_clearallocdebug(4, "user", __LINE__));
                              return 0;
                          },
                          [](void *w, forwardouts &) -> long {
                              static_cast<kq_world3d *>(w)->setuserdata(4, kq_mem_clearallocdebug(4, "user", __LINE__));
                              return 0;
                          }});
    // The list above has already called these two before the run set any data. Repeating them
    // after setuserdata compares the twins with a block in place, and releases that block.
    worldsteps.insert(worldsteps.end(), {KQ_STEP(world3d, getuserdata) KQ_STEP(world3d, freeuserdata)});
    expectforwards("world3d", worldsteps, plainworld, objectworld);
    kq_world3d_free(plainworld);
    objectworld->free();

    kq_tlight *plainlight = kq_light_new();
    kq_light *objectlight = kq_light::newlight();
    expectforwards("light", {KQ_LIGHT_FORWARDS(KQ_STEP)}, plainlight, objectlight);
    kq_light_free(plainlight);
    objectlight->free();

    kq_tmodel *plainmodel = kq_model_new();
    kq_model *objectmodel = kq_model::newmodel();
    expectforwards("model", {KQ_MODEL_FORWARDS(KQ_STEP)}, plainmodel, objectmodel);
    // Twice, because the model list contains addref without a free: the first turn gives up the
    // extra reference and the second releases the models.
    for (int holder = 0; holder < 2; holder++) {
        kq_model_free(plainmodel, nullptr);
        objectmodel->free(nullptr);
    }

    kq_tpath *plainpath = path();
    kq_path *objectpath = kq_path::getparentclass(path());
    expectforwards("path", {KQ_PATH_FORWARDS(KQ_STEP)}, plainpath, objectpath);
    kq_path_free(plainpath);
    objectpath->free();

    kq_tpathfind *plaingraph = graph();
    kq_pathfind *objectgraph = kq_pathfind::getparentclass(graph());
    expectforwards("pathfind", {KQ_PATHFIND_FORWARDS(KQ_STEP)}, plaingraph, objectgraph);
    kq_pathfind_free(plaingraph);
    objectgraph->free();
    capture.console.clear();
}

// Each class's ginstall is its module's import: an "all" import registers
// the module's rows, a name twice in the table once.
TEST_F(kq_levelobjecthpp, each_class_ginstall_answers_an_import_with_its_modules_rows)
{
    // Each row pairs a class's ginstall with the function that returns its module's table and
    // writes the number of rows through the pointer.
    const struct {
        const char *name;
        int (*ginstall)();
        const kq_tzovbinding *(*binding)(int *);
    } cases[] = {
        {"eventbox", kq_eventbox::ginstall, kq_eventbox_getbinding},
        {"world3d", kq_world3d::ginstall, kq_world3d_getbinding},
        {"light", kq_light::ginstall, kq_light_getbinding},
        {"model", kq_model::ginstall, kq_model_getbinding},
        {"path", kq_path::ginstall, kq_path_getbinding},
        {"pathfind", kq_pathfind::ginstall, kq_pathfind_getbinding},
    };
    for (const auto &c : cases) {
        int n = 0;
        const kq_tzovbinding *table = c.binding(&n);
        // A set, because a name that stands twice in the table is registered once: a table of a,
        // b, a has n = 3 but is expected to give 2 functions.
        std::set<std::string> names;
        for (int i = 0; i < n; i++)
            names.insert(table[i].name);
        const int rows = static_cast<int>(names.size());
        // Installed and uninstalled again in each turn, so that the number of registered functions
        // starts afresh and does not include the rows of the class before.
        kq_plugin_install();
        setimport("all", 1);
        EXPECT_EQ(c.ginstall(), 1) << c.name;
        EXPECT_EQ(kq_plugin_callbackgetnbfunction(), rows) << c.name;
        // An import that names some other module must be answered with 0. Without this case a
        // ginstall that returned 1 whatever was asked would pass.
        setimport("tolvenarkq.kq_none", 1);
        EXPECT_EQ(c.ginstall(), 0) << c.name;
        kq_plugin_uninstall();
    }
}

} // namespace
