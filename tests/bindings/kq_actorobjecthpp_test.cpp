/*
 * Exercises the C++ objects laid over the plain C records: an object is found or made through the
 * parent pair kept on its record, a value and a callback, and the record's release calls that
 * callback to let the object go. The fixture counts live blocks by their source tag, so most
 * checks are about how many objects exist and when they vanish. A typed suite puts twelve classes
 * through the same life rules by way of small adapter structs. The later tests follow whole
 * levels, actors, automats, weapons, players and bodies. The macro lists at the end name the
 * forwarding methods once and use them twice, for signature checks at compile time and for runs on
 * twin records.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "kq_actor.hpp"
#include "kq_automat.hpp"
#include "kq_base.hpp"
#include "kq_eventbox.hpp"
#include "kq_light.hpp"
#include "kq_path.hpp"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_model.hpp"
#include "kq_pathfind.hpp"
#include "kq_physic.hpp"
#include "kq_player.hpp"
#include "kq_testautomat.h"
#include "kq_weapon.hpp"
#include "kq_world3d.hpp"
#include "kq_testforward.h"
#include "kq_testblocks.h"

// The objects of levels, actors, automats, weapons, players and bodies: one object per
// record, released with the record, the level's elements as objects, and
// methods typed and answering as the plain operations.

namespace {

// The source tags under which the objects' blocks are counted. The teardown walks this list after
// each test, so a class left out of it could leave an object behind without being noticed.
const char *const objectsources[] = {kq_base::source,   kq_actor::source,  kq_automat::source, kq_weapon::source,
                                     kq_player::source, kq_physic::source, kq_model::source,   kq_eventbox::source,
                                     kq_light::source,  kq_path::source,   kq_pathfind::source, kq_world3d::source};

// The automat tests' installed level, every block from the heap so that the
// tags count objects; no object outlives the level.
class kq_actorobjecthpp : public kq_testautomat {
protected:
    // The switch comes after the base set-up and is undone as the last step of the teardown, so it
    // covers the whole test body and both counts and frees made by the teardown.
    void SetUp() override
    {
        kq_testautomat::SetUp();
        kq_mem_nofreelist();
    }
    void TearDown() override
    {
        // The base teardown goes first because some tests leave objects attached to the level's
        // records and rely on the level to release them. Counting before it would report those
        // objects as left over.
        kq_testautomat::TearDown();
        for (const char *source : objectsources)
            EXPECT_EQ(blocksof(source), 0) << source;
        // Undone last and for every test, since the setting would otherwise stay in force for
        // whatever test runs next in the same process.
        kq_mem_usefreelist();
    }
};

// ---- the life rules, over the twelve classes ----

template <typename C> struct lifecase {
    using W = C;
    // The default way to let an object go, for classes whose free takes no argument. It is static
    // and chosen by name through TypeParam, so an adapter that declares its own drop simply hides
    // this one.
    static void drop(W *object) { object->free(); }
};

// An adapter pairs a class with its plain operations. Both make and release work on the bare
// record, so the typed tests decide themselves when an object comes into being, and a release
// through the plain operation shows whether the record takes its object along.
struct eventboxcase : lifecase<kq_eventbox> {
    static kq_teventbox *make() { return kq_eventbox_new(); }
    static void release(kq_teventbox *r) { kq_eventbox_free(r); }
};

// The same adapter for a world, whose plain constructor wants a name; the tests never read it
// back.
struct world3dcase : lifecase<kq_world3d> {
    static kq_tworld3d *make() { return kq_world3d_new("w"); }
    static void release(kq_tworld3d *r) { kq_world3d_free(r); }
};

// A light needs no arguments on either route, so the inherited drop serves.
struct lightcase : lifecase<kq_light> {
    static kq_tlight *make() { return kq_light_new(); }
    static void release(kq_tlight *r) { kq_light_free(r); }
};

// A model's free names the world of its skin's scenes.
struct modelcase : lifecase<kq_model> {
    // Both routes below pass null as the world, so the plain release and the object's free are
    // given the same argument.
    static kq_tmodel *make() { return kq_model_new(); }
    static void release(kq_tmodel *r) { kq_model_free(r, nullptr); }
    static void drop(kq_model *object) { object->free(nullptr); }
};

// This class also supplies the foreign callback when the class under test is kq_light.
struct pathcase : lifecase<kq_path> {
    static kq_tpath *make() { return kq_path_new(); }
    static void release(kq_tpath *r) { kq_path_free(r); }
};

// The record type differs from kq_path's, although both are made and released without arguments.
struct pathfindcase : lifecase<kq_pathfind> {
    static kq_tpathfind *make() { return kq_pathfind_new(); }
    static void release(kq_tpathfind *r) { kq_pathfind_free(r); }
};

// This makes a separate level, not the one the fixture has installed.
struct basecase : lifecase<kq_base> {
    static kq_tbase *make() { return kq_base_new(); }
    static void release(kq_tbase *r) { kq_base_free(r); }
};

// The record is made on its own, outside any level, so the test that makes it must also release
// it.
struct actorcase : lifecase<kq_actor> {
    static kq_tactor *make() { return kq_actor_new(); }
    static void release(kq_tactor *r) { kq_actor_free(r); }
};

// This automat belongs to no actor, so its release is tried here apart from the actor's uninstall.
struct automatcase : lifecase<kq_automat> {
    static kq_tautomat *make() { return kq_automat_new(); }
    static void release(kq_tautomat *r) { kq_automat_free(r); }
};

// This weapon hangs on no automat; the release by way of an automat is tried in the flow tests.
struct weaponcase : lifecase<kq_weapon> {
    static kq_tweapon *make() { return kq_weapon_new(); }
    static void release(kq_tweapon *r) { kq_weapon_free(r); }
};

// The record comes from the plain constructor, while the level that the fixture installs is in
// place.
struct playercase : lifecase<kq_player> {
    static kq_tplayer *make() { return kq_player_new(); }
    static void release(kq_tplayer *r) { kq_player_free(r); }
};

// The body is set on no actor, so nothing but the test releases it.
struct physiccase : lifecase<kq_physic> {
    static kq_tphysic *make() { return kq_physic_new(); }
    static void release(kq_tphysic *r) { kq_physic_free(r); }
};

// Shared by all the tests and not reset by the fixture, so each test sets it to zero just before
// the step whose calls it counts.
int foreigncalls = 0;
// Plays the callback of some other owner. It counts the call and leaves the pointer alone, so the
// address of a plain int on the stack can serve as the value beside it.
void foreign(void *)
{
    foreigncalls++;
}

// Empty on purpose: the typed suite needs a class template, and this one only carries the
// fixture's set-up and its final counts over to each class.
template <typename C> class kq_actorobjecthpplife : public kq_actorobjecthpp {
};
using kq_twelveclasses = ::testing::Types<eventboxcase, world3dcase, lightcase, modelcase, pathcase, pathfindcase, basecase,
                                          actorcase, automatcase, weaponcase, playercase, physiccase>;
// Every TYPED_TEST below is built once per adapter in the list. A new class needs an adapter, an
// entry in the list and its source tag in objectsources.
TYPED_TEST_SUITE(kq_actorobjecthpplife, kq_twelveclasses);

// Follows one record from no object, through two requests for it, to the release that takes both.
// The adapter's make leaves the pair empty, so the first request must allocate and the second must
// find what the first stored.
TYPED_TEST(kq_actorobjecthpplife, getparentclass_twice_gives_one_object_under_the_header_name)
{
    using W = typename TypeParam::W;
    // The object may hold one pointer and nothing more. A data member or a virtual function added
    // to any of the classes stops the build here.
    static_assert(sizeof(W) == sizeof(void *) && std::is_standard_layout_v<W> && !std::is_polymorphic_v<W>);
    // Counts the blocks of all sources, so the null request below is caught if it allocates
    // anything, not just an object.
    const int before = liveblocks();
    EXPECT_EQ(W::getparentclass(nullptr), nullptr);
    EXPECT_EQ(liveblocks(), before) << "nothing allocated for null";
    auto *record = TypeParam::make();
    ASSERT_NE(record, nullptr);
    W *first = W::getparentclass(record);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(W::getparentclass(record), first);
    // Counts only blocks tagged with the class's own source. The record is alive too, so the
    // answer 1 also shows that the record's blocks are not counted under this tag.
    EXPECT_EQ(blocksof(W::source), 1) << "one object for two calls";
    EXPECT_EQ(first->getbaseclass(), record);
    // The pair read directly from the record: the value is the object and the callback is its
    // class's deleteclass. These two together are what lets the second request find the first
    // object.
    EXPECT_EQ(kq_parentclass_getvalue(record), first);
    EXPECT_EQ(kq_parentclass_getcallback(record), &W::deleteclass);
    // Released through the plain operation, which knows only the record. The count falling from 1
    // to 0 therefore has to come from the stored callback; first must not be used after this line.
    TypeParam::release(record);
    EXPECT_EQ(blocksof(W::source), 0) << "the object went with its record";
}

// The count holds extra holders, so it stands at 0 for a single one. Here addref makes it 1, the
// first drop takes it back to 0 and releases nothing, and the second drop, finding 0, releases
// record and object.
TYPED_TEST(kq_actorobjecthpplife, addref_then_free_keeps_both_and_a_second_free_releases_both)
{
    using W = typename TypeParam::W;
    W *object = W::getparentclass(TypeParam::make());
    ASSERT_NE(object, nullptr);
    object->addref();
    EXPECT_EQ(object->getref(), 1);
    // Taken after addref, with both record and object alive, as the base for the two comparisons
    // below.
    const int alive = liveblocks();
    TypeParam::drop(object);
    EXPECT_EQ(liveblocks(), alive) << "one holder left: record and object intact";
    EXPECT_EQ(object->getref(), 0);
    EXPECT_EQ(kq_parentclass_getvalue(object->getbaseclass()), object);
    TypeParam::drop(object);
    EXPECT_EQ(blocksof(W::source), 0) << "the object released once";
    // The object accounts for one block, so losing it alone would leave exactly alive - 1. With
    // alive at 10, a result of 9 would mean the record stayed; 8 or fewer shows that at least one
    // more block went.
    EXPECT_LT(liveblocks(), alive - 1) << "the record went too";
}

// An object can also be built on the stack over a record. This shows that its destructor does
// nothing to the record: the pair goes on naming the dead object, and clearing it is up to whoever
// built it.
TYPED_TEST(kq_actorobjecthpplife, the_destructor_leaves_the_parent_pair)
{
    using W = typename TypeParam::W;
    auto *record = TypeParam::make();
    // Kept as an untyped address because it is only compared once the object it points to has
    // ended, never read through.
    const void *where = nullptr;
    {
        // The constructor writes the pair itself, as the check after the block shows: the value
        // found there is this object's address, though nothing here called setparentclass.
        W local(record);
        where = &local;
        EXPECT_EQ(local.getbaseclass(), record);
    }
    EXPECT_EQ(kq_parentclass_getvalue(record), where) << "neither freed nor detached";
    EXPECT_EQ(kq_parentclass_getcallback(record), &W::deleteclass);
    // The record's pair must not name a stack object when the record is released, or the release
    // would hand that address to deleteclass. A second holder is built just to reach
    // setparentclass and clear the pair.
    W holder(record);
    holder.setparentclass(nullptr, nullptr);
    TypeParam::release(record);
    // Both objects lived on the stack, so no block may ever have been left under the class's tag.
    EXPECT_EQ(blocksof(W::source), 0);
}

// Once the pair has been given to another owner, the record and the object have separate lives,
// and each must be released on its own. The counts show both halves.
TYPED_TEST(kq_actorobjecthpplife, after_setparentclass_the_records_release_leaves_the_object)
{
    using W = typename TypeParam::W;
    auto *record = TypeParam::make();
    W *first = W::getparentclass(record);
    ASSERT_NE(first, nullptr);
    int token = 0;
    // Overwrites the pair that getparentclass wrote. The object itself stays allocated, but the
    // record no longer leads to it, so first is now the only way to reach it.
    first->setparentclass(&token, &foreign);
    EXPECT_EQ(W::getparentclass(record), nullptr) << "no longer this class's object";
    foreigncalls = 0;
    TypeParam::release(record);
    // Exactly one call: the release runs the callback found in the pair, and deleteclass is no
    // longer there to be run.
    EXPECT_EQ(foreigncalls, 1) << "the new owner was told";
    EXPECT_EQ(blocksof(W::source), 1) << "the detached object outlives the record";
    // The record behind this object has already been released, so the object goes through
    // deleteclass, which needs no record, and not through free. The null call after it must do
    // nothing, since the count has to end at 0.
    W::deleteclass(first);
    W::deleteclass(nullptr);
    EXPECT_EQ(blocksof(W::source), 0);
}

// Another owner's pair, even one naming another class's deleteclass, is no
// object: nothing called, nothing allocated, the pair stays.
TYPED_TEST(kq_actorobjecthpplife, a_foreign_parent_pair_gives_null_and_stays)
{
    using W = typename TypeParam::W;
    using other = std::conditional_t<std::is_same_v<W, kq_light>, kq_path, kq_light>;
    // Only its address matters; its value is checked at the end to show that nobody wrote through
    // it.
    int token = 0;
    // Three pairs that must not be taken for an object: a strange callback, a value with no
    // callback, and the deleteclass of another class. The last shows that the callback must be
    // this class's own and not just any deleteclass. The null is cast because all elements of a
    // braced list in a loop must have one type.
    for (kq_tparentcallback callback : {&foreign, static_cast<kq_tparentcallback>(nullptr), &other::deleteclass}) {
        auto *record = TypeParam::make();
        // A stack object used only to reach setparentclass. Its own pair is replaced at once by
        // the foreign one, so getparentclass cannot find it either.
        W holder(record);
        holder.setparentclass(&token, callback);
        // Taken with the foreign pair already in place, so the comparison below covers the
        // getparentclass call and nothing else.
        const int withrecord = liveblocks();
        foreigncalls = 0;
        EXPECT_EQ(W::getparentclass(record), nullptr);
        EXPECT_EQ(kq_parentclass_getvalue(record), &token);
        EXPECT_EQ(kq_parentclass_getcallback(record), callback);
        EXPECT_EQ(liveblocks(), withrecord);
        EXPECT_EQ(foreigncalls, 0);
        // Cleared before the release, which would otherwise run the callback on the address of
        // token. For the third pair that would mean releasing an int on the stack as if it were an
        // object.
        holder.setparentclass(nullptr, nullptr);
        TypeParam::release(record);
    }
    EXPECT_EQ(token, 0);
}

// ---- creators ----

TEST_F(kq_actorobjecthpp, creators_give_fresh_objects_and_a_failed_one_makes_none)
{
    // The creators return different types, so each entry gives back an untyped pointer for
    // comparing, together with a closure that still knows the type and can free it. The caller
    // must run that closure exactly once.
    const std::vector<std::pair<const char *, std::function<std::pair<void *, std::function<void()>>()>>> creators = {
        {"newbase", [] { kq_base *o = kq_base::newbase(); return std::pair<void *, std::function<void()>>{o,
                                                       [o] { o->free(); }}; }},
        {"newactor", [] { kq_actor *o = kq_actor::newactor(); return std::pair<void *, std::function<void()>>{o,
                                                           [o] { o->free(); }}; }},
        {"newautomat", [] { kq_automat *o = kq_automat::newautomat(); return std::pair<void *, std::function<void()>>{o,
                                                                   [o] { o->free(); }}; }},
        {"newplayer",
         [] {
             kq_player *o = kq_player::newplayer();
             return std::pair<void *, std::function<void()>>{o, [o] { o->free(); }};
         }},
        {"newphysic",
         [] {
             kq_physic *o = kq_physic::newphysic();
             return std::pair<void *, std::function<void()>>{o, [o] { o->free(); }};
         }},
        {"newweapon", [] { kq_weapon *o = kq_weapon::newweapon(); return std::pair<void *, std::function<void()>>{o,
                                                               [o] { o->free(); }}; }},
    };
    for (const auto &[what, create] : creators) {
        // Both objects are alive at the same time. If the first were freed before the second was
        // made, the heap could hand out the same address again and the comparison would prove
        // nothing.
        const auto a = create();
        const auto b = create();
        ASSERT_TRUE(a.first && b.first) << what;
        EXPECT_NE(a.first, b.first) << what;
        a.second();
        b.second();
    }
    // Measured after every pair above has been freed, so a failed load that leaves a half-built
    // record or object behind shows up as a higher count.
    const int before = liveblocks();
    EXPECT_EQ(kq_base::load("missing.lev"), nullptr);
    EXPECT_EQ(liveblocks(), before);
    // Drops whatever the failed load printed, so that no text stays behind in the captured
    // console.
    capture.console.clear();
}

// ---- the level's flows ----

TEST_F(kq_actorobjecthpp, a_levels_elements_are_one_object_each_and_go_with_their_elements)
{
    // A level of its own, apart from the installed one, so the test can free it and watch its
    // elements' objects go.
    kq_base *base = kq_base::newbase();
    ASSERT_NE(base, nullptr);
    // Held beside the object so that each answer of a method can be compared with the plain
    // operation on the same level.
    kq_tbase *record = base->getbaseclass();
    const int m = base->insertmodel("crate");
    const int a = base->insertactor("hero", m, 1, 2, 3, 0, 0, 0);
    const int b = base->insertactor("other", m, 4, 5, 6, 0, 0, 0);
    // The first request for this actor makes its object; the requests by index and by name after
    // it must come back with the same one, because both lead to the same record and so to the same
    // pair.
    kq_actor *hero = base->getindexedactor(a);
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(base->getindexedactor(a), hero);
    EXPECT_EQ(base->getnamedactor("hero"), hero);
    EXPECT_EQ(hero->getbaseclass(), kq_base_getindexedactor(record, a));
    // The level holds two actors, so the index asked for is 2, one past the last. Together with -1
    // and an unknown name it shows that a failed lookup gives null and not an object over a null
    // record.
    EXPECT_EQ(base->getindexedactor(base->getnbactor()), nullptr);
    EXPECT_EQ(base->getindexedactor(-1), nullptr);
    EXPECT_EQ(base->getnamedactor("nobody"), nullptr);
    EXPECT_EQ(base->getactorindex(hero), a);
    kq_model *model = base->getindexedmodel(m);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(base->getnamedmodel("crate"), model);
    EXPECT_EQ(base->getmodelindex(model), m);
    // The level goes in as an argument because the index only has a meaning within it. The model
    // then comes back as the very object the level already gave for that index.
    hero->setmodelindex(base, m);
    EXPECT_EQ(hero->getmodel(), model);
    EXPECT_STREQ(hero->getmodelname(base), "crate");
    // The request for the second actor also makes its object, which the count just below depends
    // on.
    EXPECT_EQ(base->getindexedactor(b)->getactordistance3d(hero),
              kq_actor_getactordistance3d(kq_base_getindexedactor(record, b), hero->getbaseclass()));
    // Two actors have been asked for and both use one model, so there are two actor objects and
    // one model object. Objects follow the records, not the number of references to them.
    EXPECT_EQ(blocksof(kq_actor::source), 2);
    EXPECT_EQ(blocksof(kq_model::source), 1);

    // Deletes the record, and the object goes with it through the pair, so hero is dangling from
    // here on.
    base->deleteactor(a);
    EXPECT_EQ(blocksof(kq_actor::source), 1) << "the deleted actor's object went with it";
    // One actor is left, so it is found at index 0 whatever b was. The old indices must not be
    // used after a deletion.
    EXPECT_EQ(base->getindexedactor(0)->getbaseclass(), kq_base_getindexedactor(record, 0));
    // Frees the level with its remaining actor and model still in it; their objects must go along,
    // although none of them is freed by name.
    base->free();
    for (const char *source : {kq_base::source, kq_actor::source, kq_model::source})
        EXPECT_EQ(blocksof(source), 0) << source;
}

TEST_F(kq_actorobjecthpp, the_installed_level_is_one_object_on_the_installed_record)
{
    // The global is emptied directly. The fixture still holds the level in its own member, so it
    // can be put back.
    ptr_tglobalbase.installedlevel = nullptr;
    EXPECT_EQ(kq_base::getinstalledbase(), nullptr);
    // With nothing installed there is no record to hang an object on, so asking must not leave one
    // behind.
    EXPECT_EQ(blocksof(kq_base::source), 0);
    ptr_tglobalbase.installedlevel = level;
    kq_base *installed = kq_base::getinstalledbase();
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(installed->getbaseclass(), level);
    // Asking again and again, as a loop running every frame would, must keep giving the object
    // made by the first request.
    for (int frame = 0; frame < 3; frame++)
        EXPECT_EQ(kq_base::getinstalledbase(), installed);
    // The object is not freed here. It goes with the installed level in the teardown, where the
    // count for this tag must be 0.
    EXPECT_EQ(blocksof(kq_base::source), 1);
}

TEST_F(kq_actorobjecthpp, the_level_chunk_reader_answers_its_integer)
{
    // The call stands inside decltype and is never run, so the null world is harmless; only the
    // type of the answer is checked.
    static_assert(std::is_same_v<decltype(kq_base::loadchunck(nullptr, 0, 0, 0)), int>);
    kq_world3d *world = kq_world3d::createemptyworld3d();
    // The method takes the world as an object and the operation takes the record behind that same
    // object. The other arguments match, so any difference lies in the passing on.
    EXPECT_EQ(kq_base::loadchunck(world, -1, 64, 0), kq_base_loadchunck(world->getbaseclass(), -1, 64, 0));
    world->free();
    capture.console.clear();
}

TEST_F(kq_actorobjecthpp, null_objects_leave_the_level_and_the_automat_as_each_method_says)
{
    kq_base *base = kq_base::getparentclass(level);
    // Both counts are taken before the null calls and compared after them, to show that a null
    // insertion adds no element.
    const int boxes = base->getnbeventbox();
    const int graphs = base->getnbpathfind();
    // A null object is answered without an error, but not alike everywhere: the index lookups give
    // 0 and the insertion gives -1. The 0 differs from the -1 that a real box gets when it is not
    // in the level.
    EXPECT_EQ(base->geteventboxindex(nullptr), 0);
    EXPECT_EQ(base->inserteventbox(nullptr), -1);
    EXPECT_EQ(base->getpathfindindex(nullptr), 0);
    EXPECT_EQ(base->getbitmapmaterial3dindex(nullptr), 0);
    EXPECT_EQ(base->getnbeventbox(), boxes);
    EXPECT_EQ(base->getnbpathfind(), graphs);
    kq_eventbox *stranger = kq_eventbox::neweventbox();
    EXPECT_EQ(base->geteventboxindex(stranger), -1) << "a real box not in the level: the operation's answer";
    // After this the level holds the box, so the test does not free it. The two checks below show
    // that index and object lead to each other.
    const int index = base->inserteventbox(stranger);
    EXPECT_EQ(base->geteventboxindex(stranger), index);
    EXPECT_EQ(base->getindexedeventbox(index), stranger);

    const int m = model("m", kq_testautomat_slotgroups);
    // The fixture makes a plain automat and getparentclass puts an object on it, so objects and
    // plain calls can be mixed on one record.
    kq_automat *hunter = kq_automat::getparentclass(automat(m, 0, 0, 0));
    kq_automat *prey = kq_automat::getparentclass(automat(m, 5, 0, 0));
    hunter->settarget(prey);
    EXPECT_EQ(hunter->gettarget(), prey);
    hunter->settarget(nullptr);
    EXPECT_EQ(hunter->gettarget(), nullptr);
    // Reads the record itself as well, so a getter that merely hid a stale target could not pass.
    EXPECT_EQ(kq_automat_gettarget(hunter->getbaseclass()), nullptr) << "null clears the target";

    // killlife(null) passes no killer: as the plain call on a twin.
    kq_tautomat *twin = automat(m, 0, 0, 5);
    // Both automats start from the same life, take the same call and are then compared with each
    // other, not with a fixed number. The test thus holds whatever rule the operation uses to take
    // life away.
    prey->setlife(10);
    kq_automat_setlife(twin, 10);
    prey->killlife(nullptr, 3, 0);
    kq_automat_killlife(twin, nullptr, 3, 0);
    EXPECT_EQ(prey->getlife(), kq_automat_getlife(twin));
    // The blow had no killer, so the automat that was hit must not end up with a target.
    EXPECT_EQ(prey->gettarget(), nullptr);
    capture.console.clear();
}

// An actor's automat, its weapons and their links cross as objects, and go
// with the automat's release.
TEST_F(kq_actorobjecthpp, an_actors_automat_and_weapons_are_objects_that_go_with_the_automat)
{
    const int m = model("m", kq_testautomat_slotgroups);
    kq_actor *hero = kq_actor::getparentclass(actor(m, 0, 0, 0));
    // A missing automat is reported as null; asking for it does not create one. Only createautomat
    // does that.
    EXPECT_EQ(hero->getptrautomat(), nullptr);
    kq_automat *brain = hero->createautomat();
    ASSERT_NE(brain, nullptr);
    EXPECT_EQ(hero->getptrautomat(), brain);
    EXPECT_EQ(hero->getptrautomat(), brain);
    EXPECT_EQ(hero->createautomat(), brain) << "the existing automat";
    EXPECT_EQ(brain->getptractor(), hero);
    // insertweapon gives back the plain record, unlike the lookups, which give objects. The object
    // is made by the first lookup, and its getbaseclass must lead back to this record.
    kq_tweapon *gun = brain->insertweapon("gun");
    ASSERT_NE(gun, nullptr);
    brain->insertweapon("knife");
    kq_weapon *first = brain->getindexedweapon(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getbaseclass(), gun);
    EXPECT_EQ(brain->getnamedweapon("gun"), first);
    // The lookup by name makes the object for the second weapon, which is why two are counted
    // further down. Insertion order sets the index, so the second weapon has 1 and index 2 is
    // already past the end.
    EXPECT_EQ(brain->getweaponindex(brain->getnamedweapon("knife")), 1);
    EXPECT_EQ(brain->getindexedweapon(2), nullptr);
    EXPECT_EQ(first->getptrautomat(), brain);
    // The actor is reached twice, by the method and by the plain operation followed by
    // getparentclass, and both must meet in one object.
    EXPECT_EQ(first->getptractor(), kq_actor::getparentclass(kq_weapon_getptractor(gun)));
    first->setactorlink(hero);
    EXPECT_EQ(first->getactorlink(), hero);
    EXPECT_EQ(blocksof(kq_weapon::source), 2);

    // Removes the weapon that was inserted second. The object of the first one stays, and first
    // can still be used.
    brain->deleteweapon(1);
    EXPECT_EQ(blocksof(kq_weapon::source), 1) << "a deleted weapon's object went with it";
    // The release runs down the chain: the actor lets its automat go, and the automat its weapons.
    // brain and first are dangling after this, while hero lives on because its record stays in the
    // level.
    hero->uninstall();
    EXPECT_EQ(hero->getptrautomat(), nullptr);
    EXPECT_EQ(blocksof(kq_automat::source), 0) << "the actor's uninstall released its automat";
    EXPECT_EQ(blocksof(kq_weapon::source), 0) << "and the automat its weapons";
    EXPECT_EQ(blocksof(kq_actor::source), 1);

    // Freeing an automat object directly releases its weapons' objects too.
    kq_automat *loose = kq_automat::newautomat();
    loose->insertweapon("gun");
    // This lookup is what makes the weapon's object. Without it the final count would be 0 whether
    // or not the automat released anything.
    ASSERT_NE(loose->getindexedweapon(0), nullptr);
    loose->free();
    EXPECT_EQ(blocksof(kq_automat::source), 0);
    EXPECT_EQ(blocksof(kq_weapon::source), 0);
    capture.console.clear();
}

TEST_F(kq_actorobjecthpp, a_player_and_a_body_are_the_actors_objects_and_go_with_their_holders)
{
    const int m = model("m", kq_testautomat_slotgroups);
    kq_actor *hero = kq_actor::getparentclass(actor(m, 0, 0, 0));
    // No automat was created for this actor beforehand, yet it has one afterwards: creating a
    // player brings the automat along, and the player hangs on that automat.
    kq_player *pilot = hero->createplayer();
    ASSERT_NE(pilot, nullptr);
    EXPECT_EQ(hero->createplayer(), pilot) << "the automat's player";
    kq_automat *brain = hero->getptrautomat();
    ASSERT_NE(brain, nullptr);
    EXPECT_EQ(brain->getptrplayer(), pilot);
    EXPECT_EQ(pilot->getactor(), hero);
    // A new player set on another automat's actor becomes that automat's.
    kq_actor *other = kq_actor::getparentclass(actor(m, 4, 0, 4));
    kq_automat *otherbrain = other->createautomat();
    kq_player *spare = kq_player::newplayer();
    ASSERT_NE(spare, nullptr);
    // Setting the actor links the player to the automat that the actor already has, so from here
    // on the player goes with that automat and the test does not free it.
    spare->setactor(other);
    EXPECT_EQ(spare->getactor(), other);
    EXPECT_EQ(otherbrain->getptrplayer(), spare);
    // Releases the second automat together with its player, which leaves a single player object
    // for the count below.
    other->uninstall();

    kq_physic *body = kq_physic::newphysic();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(hero->getphysic(), nullptr);
    EXPECT_EQ(body->setactor(hero), kq_physic_getactor(body->getbaseclass()));
    EXPECT_EQ(hero->getphysic(), body);
    EXPECT_EQ(body->getactor(), hero);
    EXPECT_EQ(blocksof(kq_player::source), 1);
    EXPECT_EQ(blocksof(kq_physic::source), 1);

    // Three kinds of objects go in this one step: the automat, the player on it and the body set
    // on the actor. brain, pilot and body must not be used afterwards.
    hero->uninstall();
    for (const char *source : {kq_automat::source, kq_player::source, kq_physic::source})
        EXPECT_EQ(blocksof(source), 0) << source << ": released with the actor's uninstall";
    // Two so far, one for each actor asked for as an object; the third actor is only made below.
    EXPECT_EQ(blocksof(kq_actor::source), 2) << "the actors stay in the level";

    // A freed automat takes its player's object with it.
    kq_automat *loose = kq_actor::getparentclass(actor(m, 2, 0, 2))->createautomat();
    // The player is created by the plain operation and the object is put on it afterwards, so its
    // release is tried for the other order of making as well.
    kq_player *driven = kq_player::getparentclass(kq_actor_createplayer(loose->getptractor()->getbaseclass()));
    ASSERT_NE(driven, nullptr);
    // The actor is fetched through the automat while that is still alive; the uninstall then
    // releases the automat, so loose is dangling after this line.
    loose->getptractor()->uninstall();
    EXPECT_EQ(blocksof(kq_player::source), 0);
    capture.console.clear();
}

TEST_F(kq_actorobjecthpp, without_an_installed_level_newplayer_gives_null_and_no_object)
{
    // Taking the level away leaves the fixture's own pointer intact, which is what the restoring
    // line at the end relies on.
    ptr_tglobalbase.installedlevel = nullptr;
    const int before = liveblocks();
    EXPECT_EQ(kq_player::newplayer(), nullptr);
    // Counts blocks of every source, so a player record made and then abandoned would be noticed
    // as well as a stray object.
    EXPECT_EQ(liveblocks(), before);
    EXPECT_EQ(blocksof(kq_player::source), 0);
    // Must be put back before the test ends, so that the teardown finds the same installed level
    // that the set-up left.
    ptr_tglobalbase.installedlevel = level;
    capture.console.clear();
}

TEST_F(kq_actorobjecthpp, the_physics_module_installs_on_a_level_object)
{
    kq_base *base = kq_base::getparentclass(level);
    // The same cycle is run once through the class and once through the plain operations. Each
    // install is matched by an uninstall, so the second round does not start on an installed
    // module. There is no value to compare; the test asks that both rounds run to the end.
    kq_physic::install(base);
    kq_physic::uninstall();
    kq_physic_install(level);
    kq_physic_uninstall();
    capture.console.clear();
}

TEST_F(kq_actorobjecthpp, message_methods_read_and_write_the_cell_whatever_actor_is_asked)
{
    kq_tbasemessage cell{};
    kq_actor *writer = kq_actor::newactor();
    kq_actor *reader = kq_actor::newactor();
    // An object over a null record. The message methods work on the cell they are given, so this
    // one must answer like the others without touching a record.
    kq_actor none(nullptr);
    int target = 0;
    // Both calls write the same value to the same slot, so it does not matter which argument is
    // evaluated first, and the slot holds 7 either way.
    EXPECT_EQ(writer->writemessageint(&cell, 0, 7), kq_actor_writemessageint(&cell, 0, 7));
    writer->writemessagefloat(&cell, 1, 2.5f);
    // The value is 1099511627776, which does not fit in 32 bits, so passing it through an int on
    // the way would lose it. The 2.5f written above is exact in binary, which makes the plain
    // comparison below sound.
    writer->writemessagelong(&cell, 2, 1L << 40);
    writer->writemessagevoid(&cell, 3, &target);
    for (kq_actor *asked : {reader, writer, &none}) {
        EXPECT_EQ(asked->readmessageint(&cell, 0), 7);
        EXPECT_EQ(asked->readmessagefloat(&cell, 1), 2.5f);
        EXPECT_EQ(asked->readmessagelong(&cell, 2), 1L << 40);
        EXPECT_EQ(asked->readmessagevoid(&cell, 3), &target);
    }
    // No fixed answer is asked for at this index, only the one the plain reader gives for the same
    // cell.
    EXPECT_EQ(reader->readmessageint(&cell, kq_basemessage_nbparam), kq_actor_readmessageint(&cell,
              kq_basemessage_nbparam));
    writer->free();
    reader->free();
}

TEST_F(kq_actorobjecthpp, the_family_table_and_message_id_need_no_automat)
{
    // The family table belongs to the module and not to an automat. The index is used in the calls
    // below, so a negative answer has to stop the test here.
    const int family = kq_automat::insertfamily();
    ASSERT_GE(family, 0);
    kq_automat::setfamilyflag(family, family, 1);
    EXPECT_EQ(kq_automat::getfamilyflag(family, family), 1);
    EXPECT_EQ(kq_automat::getfamilyflag(family, family), kq_automat_getfamilyflag(family, family));
    // Setting the id goes through an object, here a temporary one over a null record, while
    // reading it is static. The value read back shows that the id is kept by the module and shared
    // by all automats.
    kq_automat(nullptr).setmessageid(42);
    EXPECT_EQ(kq_automat::getmessageid(), 42);
    // Empties the shared table, so the family made here does not stay for later tests. What a
    // lookup answers afterwards is left to the plain operation.
    kq_automat::freefamily();
    EXPECT_EQ(kq_automat::getfamilyflag(family, family), kq_automat_getfamilyflag(family, family));
}

// ---- every forwarding method against its operation ----


// Each class's forwarding methods: those of the run below and those kept
// out of it.
#define KQ_BASE_FORWARDS(X)                                                                                            \
    KQ_BASE_RUNFORWARDS(X) X(base, memorycardsave) X(base, memorycardload) X(base, printstatus)                        \
    X(base, setbundledata) X(base, getshadowname) X(base, setcamerafollow) X(base, setcameratarget)                    \
    X(base, savesequence) X(base, loadsequence) X(base, forcedisplay) X(base, forcemanageautomat) X(base, flush)       \
    X(base, multipassdisplay) X(base, enddisplay) X(base, startdisplay) X(base, endmanage) X(base, startmanage)        \
    X(base, manage) X(base, restart) X(base, uninstall) X(base, install) X(base, generategeom)                         \
    X(base, optimizetexture) X(base, optimizeanim) X(base, importtexture) X(base, setzoz) X(base, getzoz)              \
    X(base, check) X(base, getref) X(base, addref) X(base, save)

// Each list takes a macro X and applies it to every pair of module and method. The run list is
// nested in the full one, so a method is written down once: in the run list if it can be run on
// twins, otherwise here.
#define KQ_ACTOR_FORWARDS(X)                                                                                           \
    KQ_ACTOR_RUNFORWARDS(X) X(actor, uninstall) X(actor, install) X(actor, getref) X(actor, addref)

// Only the holder counts are added here, because they would change who owns the automat in the
// middle of a run.
#define KQ_AUTOMAT_FORWARDS(X)                                                                                         \
    KQ_AUTOMAT_RUNFORWARDS(X) X(automat, getref) X(automat, addref)

// The automat's plain settings, kept apart to keep the lists readable. They are both checked for
// signature and run. Some sound setters at the end stand without a getter.
#define KQ_AUTOMAT_FIELDFORWARDS(X)                                                                                    \
    X(automat, setheadheight) X(automat, getheadheight) X(automat, setheadstandardheight)                              \
    X(automat, getheadstandardheight) X(automat, setvisibilityradius) X(automat, getvisibilityradius)                  \
    X(automat, setspeedwalk) X(automat, getspeedwalk) X(automat, setspeedwalkdown) X(automat, getspeedwalkdown)        \
    X(automat, setspeedwalkleft) X(automat, getspeedwalkleft) X(automat, setspeedwalkright)                            \
    X(automat, getspeedwalkright) X(automat, setspeedrun) X(automat, getspeedrun) X(automat, setspeedrundown)          \
    X(automat, getspeedrundown) X(automat, setspeedrunleft) X(automat, getspeedrunleft) X(automat, setspeedrunright)   \
    X(automat, getspeedrunright) X(automat, setrunlimit) X(automat, getrunlimit) X(automat, setpower)                  \
    X(automat, getpower) X(automat, setcolcylinder) X(automat, getcolcylinder) X(automat, setcolsphere)                \
    X(automat, getcolsphere) X(automat, setcolposition) X(automat, getcolposition) X(automat, setspeedrot)             \
    X(automat, getspeedrot) X(automat, setjumpsize) X(automat, getjumpsize) X(automat, setgravity)                     \
    X(automat, getgravity) X(automat, setdistancetargetfight) X(automat, getdistancetargetfight)                       \
    X(automat, setdistancetargetdetectmin) X(automat, getdistancetargetdetectmin)                                      \
    X(automat, setdistancetargetdetectmax) X(automat, getdistancetargetdetectmax) X(automat, setdistancetargetlost)    \
    X(automat, getdistancetargetlost) X(automat, setarearadius) X(automat, getarearadius)                              \
    X(automat, setautosleepdistance) X(automat, getautosleepdistance) X(automat, setsounddistance)                     \
    X(automat, getsounddistance) X(automat, setvisionanglemax) X(automat, getvisionanglemax)                           \
    X(automat, setfireanglemax) X(automat, getfireanglemax) X(automat, setsoundvolume) X(automat, getsoundvolume)      \
    X(automat, setsoundpitch) X(automat, getsoundpitch) X(automat, setsoundsurprise) X(automat, setsoundfight)         \
    X(automat, setsoundfire) X(automat, setsoundtalk) X(automat, setsoundruntalk) X(automat, setsoundhappy)            \
    X(automat, setsoundhit) X(automat, setsounddead)

// Firing, managing and installing are checked for signature only, as are the holder counts.
#define KQ_WEAPON_FORWARDS(X)                                                                                          \
    KQ_WEAPON_RUNFORWARDS(X) X(weapon, manage) X(weapon, fire) X(weapon, uninstall) X(weapon, install)                 \
    X(weapon, getref) X(weapon, addref)

// There is no separate run list for players: everything here is also run. The methods that must
// not be run are in KQ_HOLDERFORWARDS instead.
#define KQ_PLAYER_FORWARDS(X)                                                                                          \
    X(player, setkeyup) X(player, getkeyup) X(player, setkeydown) X(player, getkeydown) X(player, setkeyleft)         \
    X(player, getkeyleft) X(player, setkeyright) X(player, getkeyright) X(player, setkeyturnx)                        \
    X(player, getkeyturnx) X(player, setkeyturny) X(player, getkeyturny) X(player, setkeyrun) X(player, getkeyrun)    \
    X(player, setkeyjump) X(player, getkeyjump) X(player, setkeyfire) X(player, getkeyfire)                           \
    X(player, setheadangxlimit) X(player, disable) X(player, isenabled) X(player, enable) X(player, setstate)         \
    X(player, getstate) X(player, getflag) X(player, ressurect)

// Used whole for both purposes, like the players' list.
#define KQ_PHYSIC_FORWARDS(X)                                                                                          \
    X(physic, setgravity) X(physic, getgravity) X(physic, settype) X(physic, gettype)

// Checked for signature only. Running addref on one twin would keep it alive past its free, and
// the teardown would then count an object too many.
#define KQ_HOLDERFORWARDS(X)                                                                                           \
    X(player, getref) X(player, addref) X(physic, getref) X(physic, addref)

// Kept out of the run: what drives a running level, the files, the
// texture and geometry tools, and the holder counts (the life tests).
#define KQ_BASE_RUNFORWARDS(X)                                                                                         \
    X(base, setglobalshadowdistance) X(base, getglobalshadowdistance) X(base, setglobalshadowprecision)                \
    X(base, getglobalshadowprecision) X(base, setglobalshadowcollisionid) X(base, getglobalshadowcollisionid)          \
    X(base, setglobalshadowmaterial) X(base, getglobalshadowmaterial) X(base, setglobalshadowrender)                   \
    X(base, getglobalshadowrender) X(base, setglobalshadowcolor) X(base, getglobalshadowcolor)                         \
    X(base, testcol3dsphere) X(base, testcol3dcylinder) X(base, getnbeventbox) X(base, freeeventbox)                   \
    X(base, deleteeventbox) X(base, getnbpathfind) X(base, freepathfind) X(base, deletepathfind) X(base, getnbpath)    \
    X(base, freepath) X(base, copypath) X(base, deletepath) X(base, getnbbitmap) X(base, freebitmap)                   \
    X(base, deletebitmap) X(base, createparticleemitterfrombundle) X(base, setbundleuserpointer)                       \
    X(base, getbundleuserpointer) X(base, setbundleuserid) X(base, getbundleuserid) X(base, crunchbundle)              \
    X(base, getbundlecrunch) X(base, getbundlepointer) X(base, getbundlesize) X(base, setbundletype)                   \
    X(base, getbundletype) X(base, setbundlename) X(base, getbundlename) X(base, getnamedbundle)                       \
    X(base, getnbbundle) X(base, freebundle) X(base, deletebundle) X(base, insertbundle) X(base, setshadowdistance)    \
    X(base, getshadowdistance) X(base, setshadowcolor) X(base, getshadowcolor) X(base, setshadowang)                   \
    X(base, getshadowang) X(base, setshadowpos) X(base, getshadowpos) X(base, setshadowrender)                         \
    X(base, getshadowrender) X(base, setshadowmaterialname) X(base, getshadowmaterialname) X(base, getshadowindex)     \
    X(base, setshadowname) X(base, getnbshadow) X(base, freeshadow) X(base, deleteshadow) X(base, insertshadow)        \
    X(base, scalelight) X(base, optimizelight) X(base, getnblight) X(base, copylight) X(base, freelight)               \
    X(base, deletelight) X(base, insertlight) X(base, getnbactor) X(base, copyactor) X(base, deleteactor)              \
    X(base, insertactor) X(base, getnbmodel) X(base, deletemodel) X(base, insertmodel) X(base, movecamera)             \
    X(base, getcamerasector) X(base, setcameraang) X(base, getcameraang) X(base, setcamerapos) X(base, getcamerapos)   \
    X(base, getlockdisplay) X(base, unlockdisplay) X(base, lockdisplay) X(base, getlock) X(base, unlock)               \
    X(base, lock) X(base, setblendmode) X(base, getblendmode) X(base, setflagquit) X(base, getflagquit)                \
    X(base, setname) X(base, getname) X(base, disablefog) X(base, enablefog) X(base, ismanaging)                       \
    X(base, isinstalled) X(base, setworld3drendersequence) X(base, getworld3drendersequence) X(base, purgeworld3d)

// Kept out of the run: the install and the holder counts.
#define KQ_ACTOR_RUNFORWARDS(X)                                                                                        \
    X(actor, isvisible) X(actor, getangdelta) X(actor, getcameradistance) X(actor, transformvector3d)                  \
    X(actor, transformvector2d) X(actor, getvector3d) X(actor, getsoundstate) X(actor, stopsound)                      \
    X(actor, updatesound) X(actor, freemessage) X(actor, popmessage) X(actor, getnextmessage) X(actor, getnbmessage)   \
    X(actor, pushmessage) X(actor, freeclonedvar) X(actor, getclonedvar) X(actor, clonevar)                            \
    X(actor, setboundingsize) X(actor, getboundingsize) X(actor, setcolnorm) X(actor, getcolnorm)                      \
    X(actor, setcolpos) X(actor, getcolpos) X(actor, getlastcollision) X(actor, getcol3dnorm) X(actor, testcol3d)      \
    X(actor, testcol2d) X(actor, iscollisionactor) X(actor, disablecollisionactor) X(actor, enablecollisionactor)      \
    X(actor, iscollision3d) X(actor, disablecollision3d) X(actor, enablecollision3d) X(actor, iscollision2d)           \
    X(actor, disablecollision2d) X(actor, enablecollision2d) X(actor, forcecollision) X(actor, setcolcylinderid)       \
    X(actor, getcolcylinderid) X(actor, setcolcylinder) X(actor, getcolcylinder) X(actor, setrendersequence)           \
    X(actor, getrendersequence) X(actor, setcamerafollow) X(actor, setcameratarget) X(actor, setheadang)               \
    X(actor, getheadang) X(actor, interpolang) X(actor, addang) X(actor, setang) X(actor, getang)                      \
    X(actor, setfirstang) X(actor, getfirstang) X(actor, move) X(actor, resetpos) X(actor, setpos) X(actor, getpos)    \
    X(actor, setfirstpos) X(actor, getfirstpos) X(actor, isshadowenabled) X(actor, disableshadow)                      \
    X(actor, enableshadow) X(actor, isblendanim) X(actor, disableblendanim) X(actor, enableblendanim)                  \
    X(actor, resetanimevent) X(actor, getanimevent) X(actor, settimefactor) X(actor, gettimefactor)                    \
    X(actor, getblendanimfactor) X(actor, getblendanimnumber) X(actor, getblendanimcount) X(actor, getlastcount)       \
    X(actor, isanimpaused) X(actor, resumeanim) X(actor, pauseanim) X(actor, setnextanim) X(actor, randomanimcount)    \
    X(actor, resetanimcount) X(actor, setanimcount) X(actor, getanimcount) X(actor, getcurrentanim)                    \
    X(actor, getnbanim) X(actor, setloddistance) X(actor, getloddistance) X(actor, setdisplayoff)                      \
    X(actor, setdisplayon) X(actor, getdisplaystate) X(actor, getcurrentsector) X(actor, getcustommatrix)              \
    X(actor, deletecustommatrix) X(actor, insertcustommatrix) X(actor, setuserpointer) X(actor, getuserpointer)        \
    X(actor, setclassname) X(actor, getclassname) X(actor, getmodelindex) X(actor, setname) X(actor, getname)

// Where a setter and a getter share a name, the setter stands first, so a run in list order reads
// back a value that was just written and not only a default.
#define KQ_AUTOMAT_RUNFORWARDS(X)                                                                                      \
    X(automat, resetjump) X(automat, resetinertiapos) X(automat, project) X(automat, setgroupanim)                     \
    X(automat, getgroupanim) X(automat, updategroupanim) X(automat, getcurrentgroupanim)                               \
    X(automat, setnextgroupanim) X(automat, getnextgroupanim) X(automat, resetlastjumplevel)                           \
    X(automat, getlastjumplevel) X(automat, setcurrentweapon) X(automat, getcurrentweapon) X(automat, getnbweapon)     \
    X(automat, freeweapon) X(automat, deleteweapon) X(automat, insertweapon) X(automat, sethiddenwhendead)             \
    X(automat, gethiddenwhendead) X(automat, setperpendicularangz) X(automat, getperpendicularangz)                    \
    X(automat, setperpendicularangx) X(automat, getperpendicularangx) X(automat, setfamily) X(automat, getfamily)      \
    X(automat, setlife) X(automat, getlife) X(automat, setfirstlife) X(automat, getfirstlife)                          \
    X(automat, resetflagagressive) X(automat, setflagagressive) X(automat, getflagagressive) X(automat, interpolang)   \
    X(automat, transformvector3d) X(automat, transformvector2d) X(automat, setuserpointer)                             \
    X(automat, getuserpointer) X(automat, isfirewhenrun) X(automat, dontfirewhenrun) X(automat, firewhenrun)           \
    X(automat, getdeltaanglook) X(automat, islookingtarget) X(automat, dontlooktarget) X(automat, looktarget)          \
    X(automat, setwaitturntarget) X(automat, getwaitturntarget) X(automat, gettargetdeltaang)                          \
    X(automat, gettargetang) X(automat, setang) X(automat, getang) X(automat, issleeping) X(automat, unsleep)          \
    X(automat, sleep) X(automat, disable) X(automat, enable) X(automat, isenabled) X(automat, setstate)                \
    X(automat, getstate)

// Kept out of the run: firing and the labels need classes.
#define KQ_WEAPON_RUNFORWARDS(X)                                                                                       \
    X(weapon, setprojectileparticleimpact) X(weapon, getprojectileparticleimpact)                                      \
    X(weapon, setprojectileparticlehit) X(weapon, getprojectileparticlehit) X(weapon, setprojectiledamagedistance)     \
    X(weapon, getprojectiledamagedistance) X(weapon, setprojectilegravityenergylost)                                   \
    X(weapon, getprojectilegravityenergylost) X(weapon, setprojectilegravityfactor)                                    \
    X(weapon, getprojectilegravityfactor) X(weapon, setprojectilegravityspeed) X(weapon, getprojectilegravityspeed)    \
    X(weapon, setprojectilespeedenergylost) X(weapon, getprojectilespeedenergylost) X(weapon, setprojectilespeed)      \
    X(weapon, getprojectilespeed) X(weapon, setprojectilelife) X(weapon, getprojectilelife)                            \
    X(weapon, setprojectiledisplay) X(weapon, getprojectiledisplay) X(weapon, setprojectilepos)                        \
    X(weapon, getprojectilepos) X(weapon, setprojectileclass) X(weapon, getprojectileclass)                            \
    X(weapon, setprojectilemodel) X(weapon, getprojectilemodel) X(weapon, setsoundhit) X(weapon, getsoundhit)          \
    X(weapon, setsoundimpact) X(weapon, getsoundimpact) X(weapon, setsoundrebound) X(weapon, getsoundrebound)          \
    X(weapon, setsoundempty) X(weapon, getsoundempty) X(weapon, setsoundfire) X(weapon, getsoundfire)                  \
    X(weapon, setsounddistance) X(weapon, getsounddistance) X(weapon, setlastfiretype) X(weapon, getlastfiretype)      \
    X(weapon, setpower) X(weapon, getpower) X(weapon, setfrequency) X(weapon, getfrequency) X(weapon, isenabled)       \
    X(weapon, disable) X(weapon, enable) X(weapon, setnbproj) X(weapon, getnbproj) X(weapon, setnbfirstproj)           \
    X(weapon, getnbfirstproj) X(weapon, setuserpointer) X(weapon, getuserpointer) X(weapon, setid) X(weapon, getid)    \
    X(weapon, setname) X(weapon, getname)

// These end or re-own the object they are called on, so they cannot take part in a run on twins.
// Their signatures are checked here, and what they do is covered by the life tests.
#define KQ_LIFEFORWARDS(X)                                                                                             \
    X(base, free) X(base, setparentclass) X(actor, free) X(actor, setparentclass) X(automat, free)                    \
    X(automat, setparentclass) X(weapon, free) X(weapon, setparentclass) X(player, free)                             \
    X(player, setparentclass) X(physic, free) X(physic, setparentclass)

// Demands that a method's type be the operation's without its leading record. KQ_LESSRECORD(actor,
// getpos) compares &kq_actor::getpos with &kq_actor_getpos and reports actor::getpos on a
// mismatch. The semicolon belongs to the macro, because the lists put nothing between their
// entries.
#define KQ_LESSRECORD(module, name)                                                                                    \
    static_assert(lessrecord<decltype(&kq_##module::name), decltype(&kq_##module##_##name)>, #module "::" #name);
// From here the lists turn into one assertion per method, all settled at compile time. A method
// whose name is missing from its class or module, or is overloaded, fails to compile as well.
KQ_BASE_FORWARDS(KQ_LESSRECORD)
KQ_ACTOR_FORWARDS(KQ_LESSRECORD)
KQ_AUTOMAT_FORWARDS(KQ_LESSRECORD)
KQ_AUTOMAT_FIELDFORWARDS(KQ_LESSRECORD)
KQ_WEAPON_FORWARDS(KQ_LESSRECORD)
KQ_LIFEFORWARDS(KQ_LESSRECORD)
KQ_PLAYER_FORWARDS(KQ_LESSRECORD)
KQ_PHYSIC_FORWARDS(KQ_LESSRECORD)
KQ_HOLDERFORWARDS(KQ_LESSRECORD)
#undef KQ_LESSRECORD

// The methods on the level first pass it before the actor; the message
// methods pass the cell alone.
template <typename> struct op2sig;
// Takes apart an operation that starts with two pointers and keeps only the result and the
// arguments after them. Only this form is defined, so an operation with fewer leading pointers
// cannot be checked with it by mistake.
template <typename Ret, typename R1, typename R2, typename... A> struct op2sig<Ret (*)(R1 *, R2 *, A...)> {
    using result = Ret;
    using args = std::tuple<A...>;
};
// Puts the level, as an object, back in front of the remaining arguments. An operation taking
// level, actor and int thus asks for a method taking kq_base * and int, as in
// hero->setmodelindex(base, m).
template <typename M, typename F>
constexpr bool levelfirst = std::is_same_v<typename methodsig<M>::result, typename op2sig<F>::result> &&
                            std::is_same_v<typename methodsig<M>::args,
                                           decltype(std::tuple_cat(std::declval<std::tuple<kq_base *>>(),
                                                                   std::declval<typename op2sig<F>::args>()))>;
// Here opsig drops the operation's first argument and the cell is put back in its place, so method
// and operation take the same arguments. The actor the method is called on appears nowhere in the
// operation.
template <typename M, typename F>
constexpr bool cellalone = std::is_same_v<typename methodsig<M>::result, typename opsig<F>::result> &&
                           std::is_same_v<typename methodsig<M>::args,
                                          decltype(std::tuple_cat(std::declval<std::tuple<kq_tbasemessage *>>(),
                                                                  std::declval<typename opsig<F>::args>()))>;
// The method's name alone serves as the message, since both macros are applied to kq_actor only.
#define KQ_LEVELFIRST(name) static_assert(levelfirst<decltype(&kq_actor::name), decltype(&kq_actor_##name)>, #name);
#define KQ_CELLALONE(name) static_assert(cellalone<decltype(&kq_actor::name), decltype(&kq_actor_##name)>, #name);
KQ_LEVELFIRST(computevisibility)
KQ_LEVELFIRST(playsound)
KQ_LEVELFIRST(setnamedmodel)
KQ_LEVELFIRST(getmodelname)
KQ_LEVELFIRST(setmodelindex)
KQ_CELLALONE(writemessagevoid)
KQ_CELLALONE(writemessagelong)
KQ_CELLALONE(writemessagefloat)
KQ_CELLALONE(writemessageint)
KQ_CELLALONE(readmessagevoid)
KQ_CELLALONE(readmessagelong)
KQ_CELLALONE(readmessagefloat)
KQ_CELLALONE(readmessageint)
#undef KQ_LEVELFIRST
#undef KQ_CELLALONE


// Twins in the installed level: two levels, two installed actors of one
// model, two automats, a weapon on each, the actors' players, two bodies.
TEST_F(kq_actorobjecthpp, every_forwarding_method_answers_as_its_operation)
{
    // The two levels are freshly made and equal, so each step starts from the same state on both
    // sides. They are freed before the actors' part, which works in the installed level instead.
    kq_tbase *plainlevel = kq_base_new();
    kq_base *objectlevel = kq_base::newbase();
    expectforwards("base", {KQ_BASE_RUNFORWARDS(KQ_STEP)}, plainlevel, objectlevel);
    kq_base_free(plainlevel);
    objectlevel->free();

    const int m = model("m", kq_testautomat_slotgroups);
    // Same model and same position for both, so a differing answer can only come from the route
    // taken and not from the data.
    kq_tactor *plainactor = actor(m, 1, 0, 1);
    kq_actor *objectactor = kq_actor::getparentclass(actor(m, 1, 0, 1));
    expectforwards("actor", {KQ_ACTOR_RUNFORWARDS(KQ_STEP)}, plainactor, objectactor);

    kq_tautomat *plainautomat = automat(m, 3, 0, 3);
    kq_automat *objectautomat = kq_automat::getparentclass(automat(m, 3, 0, 3));
    // The two lists are written one after the other inside a single pair of braces. That works
    // only because every KQ_STEP brings its own separating comma.
    expectforwards("automat", {KQ_AUTOMAT_RUNFORWARDS(KQ_STEP) KQ_AUTOMAT_FIELDFORWARDS(KQ_STEP)}, plainautomat,
                   objectautomat);

    // The weapons are inserted after the automats' run, since that run includes freeweapon and
    // deleteweapon and would take them away.
    kq_tweapon *plainweapon = kq_automat_insertweapon(plainautomat, "gun");
    kq_weapon *objectweapon = kq_weapon::getparentclass(objectautomat->insertweapon("gun"));
    expectforwards("weapon", {KQ_WEAPON_RUNFORWARDS(KQ_STEP)}, plainweapon, objectweapon);

    // The players come after the actors' run and hang on the actors' automats, so nobody frees
    // them here; they go with the level.
    kq_tplayer *plainplayer = kq_actor_createplayer(plainactor);
    kq_player *objectplayer = objectactor->createplayer();
    expectforwards("player", {KQ_PLAYER_FORWARDS(KQ_STEP)}, plainplayer, objectplayer);

    kq_tphysic *plainphysic = kq_physic_new();
    kq_physic *objectphysic = kq_physic::newphysic();
    expectforwards("physic", {KQ_PHYSIC_FORWARDS(KQ_STEP)}, plainphysic, objectphysic);
    // The bodies were never set on an actor, so nothing else would release them and the test has
    // to do it on both sides.
    kq_physic_free(plainphysic);
    objectphysic->free();
    capture.console.clear();
}

// Each class's ginstall is its module's import.
TEST_F(kq_actorobjecthpp, each_class_ginstall_is_its_modules_import)
{
    // All pairs in the braced list must have one type, so the loop also holds every ginstall, of
    // class and module alike, to a single signature. Each is then called and the answers compared.
    for (auto [mine, module] : {std::pair{&kq_base::ginstall, &kq_base_ginstall},
                                std::pair{&kq_actor::ginstall, &kq_actor_ginstall},
                                std::pair{&kq_automat::ginstall, &kq_automat_ginstall},
                                std::pair{&kq_weapon::ginstall, &kq_weapon_ginstall},
                                std::pair{&kq_player::ginstall, &kq_player_ginstall},
                                std::pair{&kq_physic::ginstall, &kq_physic_ginstall}})
        EXPECT_EQ(mine(), module());
}

} // namespace
