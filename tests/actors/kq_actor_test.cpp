/*
 * Checks the actor functions against small hand-built levels, from creation and reference counting
 * through placement, install and uninstall to the per-frame accessors. The basic fixture makes a
 * level with two models, and the install fixture extends it with clips, animation groups, an actor
 * with an empty sheet and the global installed-level pointer that install and uninstall depend on.
 * Clone buffer tests use a separate fixture that builds script classes. Callbacks take no test
 * object, so they report through file-scope counters, which a test must reset before it counts.
 * Many tests write actor fields directly to set up states that the setters would refuse or that an
 * earlier play would leave.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_array.h"
#include "kq_base.h"
#include "kq_field.h"
#include "kq_mem.h"
#include "kq_model.h"
#include "kq_plugin.h"
#include "kq_skin.h"
#include "kq_testhooks.h"
#include "kq_testzovclass.h"

namespace {

// Shared by the whole file and never reset by a fixture, so a test that counts releases sets it to
// 0 first. Its address also serves as a dummy non-null pointer in several tests.
int released = 0;
void countrelease(void *)
{
    released++;
}

// A level record holding two models, the second with a skin.
class kq_actortest : public ::testing::Test {
protected:
    void SetUp() override
    {
        models[0] = kq_model_new();
        kq_model_setname(models[0], "door");
        models[1] = kq_model_new();
        kq_model_setname(models[1], "guard");
        models[1]->skin = kq_skin_new();
        // The level only points at the fixture's array, so the valid model indices are 0 and 1,
        // and TearDown frees the models through the array rather than through the level.
        level.nbmodel = 2;
        level.model = models;
    }
    void TearDown() override
    {
        for (kq_tmodel *m : models)
            kq_model_free(m, nullptr);
    }
    kq_tmodel *models[2] = {};
    kq_tbase level = {};
};

TEST_F(kq_actortest, a_new_actor_is_zeroed)
{
    kq_tactor *a = kq_actor_new();
    const kq_tactor zero = {};
    EXPECT_EQ(std::memcmp(a, &zero, sizeof zero), 0);
    // Pointer equality, not text equality: the getter hands out the actor's own buffer, so the
    // result is good only while the actor lives.
    EXPECT_EQ(kq_actor_getname(a), a->name);
    EXPECT_EQ(kq_actor_free(a), -1);
}

TEST_F(kq_actortest, setmodelindex_binds_only_an_index_of_the_level)
{
    kq_tactor *a = kq_actor_new();
    kq_actor_setmodelindex(&level, a, 1);
    EXPECT_EQ(kq_actor_getmodelindex(a), 1);
    EXPECT_EQ(kq_actor_getmodel(a), models[1]);
    EXPECT_STREQ(kq_actor_getmodelname(&level, a), "guard");
    EXPECT_EQ(kq_actor_getskin(a), models[1]->skin);
    // One below the range, one past it (the level has 2 models), and both int extremes. The
    // smallest int is written as a subtraction because 2147483648 does not fit in an int. A
    // refused index must leave both the index and the model pointer from the earlier binding to 1.
    for (int bad : {-1, 2, 0x7fffffff, -2147483647 - 1}) {
        kq_actor_setmodelindex(&level, a, bad);
        EXPECT_EQ(kq_actor_getmodelindex(a), 1) << bad;
        EXPECT_EQ(kq_actor_getmodel(a), models[1]) << bad;
    }
    // Without a level there is nothing to check the index against, so even 0, valid a moment ago,
    // is refused and 1 stays.
    kq_actor_setmodelindex(nullptr, a, 0);
    EXPECT_EQ(kq_actor_getmodelindex(a), 1);
    kq_actor_setmodelindex(&level, a, 0);
    EXPECT_EQ(kq_actor_getmodel(a), models[0]);
    EXPECT_STREQ(kq_actor_getmodelname(&level, a), "door");
    EXPECT_EQ(kq_actor_getskin(a), nullptr);
    // An index that names no model of the level gives no name.
    a->modelindex = 5;
    EXPECT_EQ(kq_actor_getmodelname(&level, a), nullptr);
    a->modelindex = -1;
    EXPECT_EQ(kq_actor_getmodelname(&level, a), nullptr);
    EXPECT_EQ(kq_actor_getmodelname(nullptr, a), nullptr);
    EXPECT_EQ(kq_actor_getmodelname(&level, nullptr), nullptr);
    kq_actor_setmodelindex(&level, nullptr, 0);
    kq_actor_free(a);
}

TEST_F(kq_actortest, the_last_release_tells_the_owner_and_frees_the_sheet)
{
    released = 0;
    kq_tactor *a = kq_actor_new();
    kq_tfield *f = kq_field_new();
    kq_field_insertkey(f, "life", "10", "");
    kq_actor_setfield(a, f);
    EXPECT_EQ(kq_actor_getfield(a), f);
    EXPECT_EQ(kq_actor_setparentclass(a, a, countrelease), a);
    EXPECT_EQ(kq_actor_getparentclass(a), a);
    EXPECT_EQ(kq_actor_addref(a), a);
    // The count holds the extra references, not the total: a new actor is at 0 and one addref
    // makes it 1. The first free returns 0 and keeps the actor; the second returns -1, which marks
    // the real release.
    EXPECT_EQ(kq_actor_getref(a), 1);
    EXPECT_EQ(kq_actor_free(a), 0);
    EXPECT_EQ(released, 0);
    // The sheet must outlive the first free. The test never frees it itself, because setting it on
    // the actor hands over ownership.
    EXPECT_STREQ(kq_field_getnamedkeyvalue(kq_actor_getfield(a), "life"), "10");
    EXPECT_EQ(kq_actor_free(a), -1);
    EXPECT_EQ(released, 1);
}

TEST_F(kq_actortest, names_positions_and_angles)
{
    kq_tactor *a = kq_actor_new();
    // An overlong name is cut, not refused: 600 letters go in and the first 511 come back.
    kq_actor_setname(a, std::string(600, 'a').c_str());
    EXPECT_EQ(std::string(kq_actor_getname(a)), std::string(511, 'a'));
    kq_actor_setclassname(a, "guard_class");
    EXPECT_STREQ(kq_actor_getclassname(a), "guard_class");
    EXPECT_EQ(kq_actor_getclassname(a), a->classname);

    kq_actor_setfirstpos(a, 1.0f, -2.0f, 3.5f);
    // Moves only the current position. The first position set just before must still read back
    // unchanged.
    kq_actor_setpos(a, 4.0f, 5.0f, 6.0f);
    float x, y, z;
    kq_actor_getfirstpos(a, &x, &y, &z);
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({1.0f, -2.0f, 3.5f}));
    kq_actor_getpos(a, &x, &y, &z);
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({4.0f, 5.0f, 6.0f}));
    // Setting the first position also moves the actor there, so the current 4, 5, 6 becomes 7, 8,
    // 9. Code that wants the two to differ must call setfirstpos before setpos.
    kq_actor_setfirstpos(a, 7.0f, 8.0f, 9.0f);
    kq_actor_getpos(a, &x, &y, &z);
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({7.0f, 8.0f, 9.0f}));

    // Angles follow the same first and current pairing as positions. Values such as -200 and 9000
    // are stored as given, without being brought into a range.
    kq_actor_setfirstang(a, 100, -200, 9000);
    kq_actor_setang(a, 1, 2, 3);
    int i, j, k;
    kq_actor_getfirstang(a, &i, &j, &k);
    EXPECT_EQ(std::vector<int>({i, j, k}), std::vector<int>({100, -200, 9000}));
    kq_actor_getang(a, &i, &j, &k);
    EXPECT_EQ(std::vector<int>({i, j, k}), std::vector<int>({1, 2, 3}));
    kq_actor_setfirstang(a, 4, 5, 6);
    kq_actor_getang(a, &i, &j, &k);
    EXPECT_EQ(std::vector<int>({i, j, k}), std::vector<int>({4, 5, 6}));
    // None of the position setters above touched the previous position, which still has its zero
    // from creation.
    EXPECT_EQ(a->previouspos[0], 0.0f);
    kq_actor_free(a);
}

TEST_F(kq_actortest, a_null_actor_answers_zero_and_the_getters_write_zeros)
{
    // A null actor gives 0, which keeps it distinct from the -1 of a last release.
    EXPECT_EQ(kq_actor_free(nullptr), 0);
    EXPECT_EQ(kq_actor_addref(nullptr), nullptr);
    EXPECT_EQ(kq_actor_getref(nullptr), 0);
    EXPECT_EQ(kq_actor_getparentclass(nullptr), nullptr);
    EXPECT_EQ(kq_actor_setparentclass(nullptr, &released, countrelease), nullptr);
    EXPECT_EQ(kq_actor_getname(nullptr), nullptr);
    EXPECT_EQ(kq_actor_getclassname(nullptr), nullptr);
    EXPECT_EQ(kq_actor_getfield(nullptr), nullptr);
    EXPECT_EQ(kq_actor_getmodelindex(nullptr), 0);
    EXPECT_EQ(kq_actor_getmodel(nullptr), nullptr);
    EXPECT_EQ(kq_actor_getskin(nullptr), nullptr);
    // The setters return nothing to compare, so from here to setang the check is simply that each
    // call comes back.
    kq_actor_setname(nullptr, "x");
    kq_actor_setclassname(nullptr, "x");
    kq_actor_setfield(nullptr, nullptr);
    kq_actor_setfirstpos(nullptr, 1, 2, 3);
    kq_actor_setpos(nullptr, 1, 2, 3);
    kq_actor_setfirstang(nullptr, 1, 2, 3);
    kq_actor_setang(nullptr, 1, 2, 3);
    using getf = void (*)(kq_tactor *, float *, float *, float *);
    for (getf get : {getf(kq_actor_getfirstpos), getf(kq_actor_getpos)}) {
        // Starts at 5 so that a getter which returned early without writing its outputs would fail
        // the comparison with zeros.
        float v[3] = {5, 5, 5};
        get(nullptr, &v[0], &v[1], &v[2]);
        EXPECT_EQ(std::vector<float>(v, v + 3), std::vector<float>({0, 0, 0}));
    }
    using geti = void (*)(kq_tactor *, int *, int *, int *);
    for (geti get : {geti(kq_actor_getfirstang), geti(kq_actor_getang)}) {
        int v[3] = {5, 5, 5};
        get(nullptr, &v[0], &v[1], &v[2]);
        EXPECT_EQ(std::vector<int>(v, v + 3), std::vector<int>({0, 0, 0}));
    }
}

// ---- install and uninstall ----

// A skin of three clips and a model with a group of each given clip.
void addclips(kq_tskin *skin, int count)
{
    // Each insertion appends one cell, updating the count and the array pointer through their
    // addresses. The clips' contents are not filled in, since the tests here rely only on how many
    // there are.
    for (int i = 0; i < count; i++)
        kq_array_insertcellenddebug(&skin->nbanim, reinterpret_cast<void **>(&skin->anim),
                                    static_cast<int>(sizeof(kq_tskinanim)), "test", __LINE__);
}

// Appends one animation group to the model and fills its list of clip indices. The indices are not
// checked against the skin, which lets a test add a group that points past the last clip.
void addgroup(kq_tmodel *model, const char *name, std::vector<int> clips)
{
    auto *g = static_cast<kq_tmodelgroupanim *>(kq_array_insertcellenddebug(
        &model->nbgroupanim, reinterpret_cast<void **>(&model->groupanim),
        static_cast<int>(sizeof(kq_tmodelgroupanim)), "test", __LINE__));
    // Unbounded copy: the name and its terminator must fit the group's name field.
    std::strcpy(g->name, name);
    for (int c : clips)
        *static_cast<int32_t *>(kq_array_insertcellenddebug(&g->nbanim, reinterpret_cast<void **>(&g->anim),
                                                            static_cast<int>(sizeof(int32_t)), "test", __LINE__)) = c;
}

// Lists key names in sheet order, so a test can check the order of the keys as well as their
// presence.
std::vector<std::string> keynames(kq_tfield *f)
{
    std::vector<std::string> names;
    for (int i = 0; i < f->nbkey; i++)
        names.push_back(kq_field_getindexedkeyname(f, i));
    return names;
}

// The guard (model 1) placed, its level installed.
class kq_actorinstall : public kq_actortest {
protected:
    void SetUp() override
    {
        // The base must run first, because the lines below change the models it creates.
        kq_actortest::SetUp();
        kq_model_setcolcylinder(models[1], 40.0f, 10.0f);
        addclips(models[1]->skin, 3);
        // With 3 clips the valid indices are 0 to 2. "Walk" therefore names the last clip, while
        // the 7 in "far" is out of range and must be clamped.
        addgroup(models[1], "Walk", {2});
        addgroup(models[1], "far", {7});
        actor = kq_actor_new();
        // Only the index is set and the model pointer stays null, so a test can see that install
        // does the binding.
        actor->modelindex = 1;
        kq_actor_setfirstpos(actor, 10.0f, -20.0f, 30.0f);
        kq_actor_setfirstang(actor, 100, 200, 300);
        kq_actor_setfield(actor, kq_field_new());
        // Puts the camera about 4990 units from the actor along x, which is beyond the range of
        // the sound used in the sound3d test.
        level.camerax = 5000.0f;
        ptr_tglobalbase.installedlevel = &level;
    }
    void TearDown() override
    {
        // The global must stop pointing at the level before this fixture is destroyed, or a later
        // test would find a dangling pointer. The actor is then freed ahead of the models it
        // refers to.
        ptr_tglobalbase.installedlevel = nullptr;
        kq_actor_free(actor);
        kq_actortest::TearDown();
    }
    // Needs the actor to have a sheet. It inserts a key, so a test that changes a key install has
    // already added uses kq_field_setnamedkeyvalue instead.
    void setkey(const char *name, const char *value)
    {
        kq_field_insertkey(actor->field, name, value, "");
    }
    kq_tactor *actor = nullptr;
};

TEST_F(kq_actorinstall, an_empty_sheet_gains_every_key_and_the_actor_its_play_state)
{
    // What an earlier play left is overwritten, not released.
    actor->flags = 0xffff;
    // Not a real physic object: its address is that of a static int, so an install that tried to
    // release it would break here.
    actor->physic = reinterpret_cast<kq_tphysic *>(&released);
    actor->nbmessage = 4;
    actor->currentanim = 2;
    actor->pos[0] = 99.0f;
    actor->label[3] = 12;
    kq_actor_install(actor);
    EXPECT_EQ(actor->model, models[1]);
    EXPECT_EQ(actor->flags, kq_actor_flagdisplay | kq_actor_flagblendanim);
    EXPECT_EQ(actor->physic, nullptr);
    EXPECT_EQ(actor->nbmessage, 0);
    EXPECT_EQ(actor->currentanim, 0);
    EXPECT_EQ(actor->label[3], 0);
    EXPECT_EQ(actor->colcylinderid, 1);
    EXPECT_EQ(actor->rendersequence, 0);
    // 32 times the larger of cylinder height and radius: 32 * 40 = 1280.
    EXPECT_EQ(actor->loddistance, 1280.0f);
    EXPECT_EQ(actor->colcylinderheight, 40.0f);
    EXPECT_EQ(actor->colcylinderradius, 10.0f);
    EXPECT_EQ(actor->timefactor, 256);
    EXPECT_EQ(actor->blendanimfactor, 1.0f);
    EXPECT_EQ(actor->currentsector, -1);
    EXPECT_EQ(actor->colface, -1);
    EXPECT_EQ(actor->soundstate, 0);
    for (const float *v : {actor->pos, actor->previouspos, actor->colpos})
        EXPECT_EQ(std::vector<float>(v, v + 3), std::vector<float>({10.0f, -20.0f, 30.0f}));
    EXPECT_EQ(std::vector<float>(actor->colnorm, actor->colnorm + 3), std::vector<float>({0.0f, -1.0f, 0.0f}));
    EXPECT_EQ(std::vector<int>(actor->ang, actor->ang + 3), std::vector<int>({100, 200, 300}));
    const std::vector<std::string> names = keynames(actor->field);
    // Twelve named keys plus a separator at each end. The separators are left out of the name
    // comparison below and recognised by their control type instead.
    ASSERT_EQ(names.size(), 14u);
    EXPECT_EQ(std::vector<std::string>(names.begin() + 1, names.end() - 1),
              std::vector<std::string>({"blendanim", "display", "collisionid", "collision2d", "collision3d",
                                        "collisionactor", "shadow", "rendersequence", "firstanim", "sound3d",
                                        "loddistance", "createautomat"}));
    EXPECT_STREQ(kq_field_getnamedkeycontrol(actor->field, names.front().c_str()), "separator");
    EXPECT_STREQ(kq_field_getnamedkeycontrol(actor->field, names.back().c_str()), "separator");
    EXPECT_STREQ(kq_field_getnamedkeyvalue(actor->field, "sound3d"), ".snd,255,256,2048.0");
    EXPECT_STREQ(kq_field_getnamedkeycontrol(actor->field, "loddistance"), "float1");
    EXPECT_STREQ(kq_field_getnamedkeycontrol(actor->field, "collisionid"), "id");
}

TEST_F(kq_actorinstall, an_actor_placed_without_a_sheet_collides_as_a_default_sheet_does)
{
    // A script's kq_base_insertactor places an actor with no sheet: its
    // cylinder must meet a default sheet's, or projectiles pass through it.
    kq_field_free(actor->field);
    // Cleared because the sheet has just been freed. Otherwise install would read freed memory and
    // TearDown would release it a second time.
    actor->field = nullptr;
    kq_tactor *other = kq_actor_new();
    other->modelindex = 1;
    // Same model and same place as the other actor, so the cylinders overlap completely and the
    // result depends only on the flags and ids that install gives.
    kq_actor_setfirstpos(other, 10.0f, -20.0f, 30.0f);
    kq_actor_install(actor);
    kq_actor_install(other);
    EXPECT_EQ(actor->colcylinderid, 1);
    EXPECT_EQ(actor->flags, kq_actor_flagdisplay | kq_actor_flagblendanim);
    EXPECT_EQ(kq_actor_testcol2dactor(actor, other), 1);
    kq_actor_free(other);
}

TEST_F(kq_actorinstall, the_sheet_keys_set_flags_ids_and_distances)
{
    setkey("blendanim", "0");
    setkey("display", "0");
    setkey("collisionid", "6");
    setkey("collision2d", "0");
    setkey("collision3d", "0");
    setkey("collisionactor", "0");
    setkey("shadow", "1");
    setkey("rendersequence", "3");
    setkey("loddistance", "48.0");
    kq_actor_install(actor);
    // The display and blend bits, on by default, are gone because their keys are 0. The three
    // collision keys work the other way round: a 0 sets the matching "no collision" bit.
    EXPECT_EQ(actor->flags, kq_actor_flagnocollision2d | kq_actor_flagnocollision3d |
                                kq_actor_flagnocollisionactor | kq_actor_flagshadow);
    EXPECT_EQ(actor->colcylinderid, 6);
    EXPECT_EQ(actor->rendersequence, 3);
    EXPECT_EQ(actor->loddistance, 48.0f);
    EXPECT_EQ(actor->field->nbkey, 14) << "the given keys are moved, not repeated";
}

TEST_F(kq_actorinstall, the_default_range_counts_a_centred_cylinder_twice_its_height)
{
    struct row {
        float height, radius;
        bool mirror;
        float lod;
    };
    // The range is 32 times the larger of radius and height, with the height doubled when the
    // mirror flag is set. For 40 and 30 mirrored, 80 beats 30 and gives 2560; for 40 and 90
    // mirrored, 90 beats 80 and gives 2880.
    for (const row r : {row{40, 10, false, 1280}, row{40, 100, false, 3200}, row{40, 30, true, 2560},
                        row{40, 90, true, 2880}, row{0, 0, false, 0}}) {
        kq_model_setcolcylinder(models[1], r.height, r.radius);
        models[1]->flags = r.mirror ? kq_model_flagmirrorcolcylinder : 0;
        // The previous pass left a loddistance key in the sheet, which install would take as a
        // given value. Emptying the sheet makes it compute the default again.
        kq_field_deleteall(actor->field);
        kq_actor_install(actor);
        EXPECT_EQ(actor->loddistance, r.lod) << r.height << " " << r.radius << " " << r.mirror;
    }
}

TEST_F(kq_actorinstall, firstanim_starts_a_member_of_the_named_group_clamped_to_the_clips)
{
    // Group names match without regard to case, and an empty or unknown name gives clip 0. "far"
    // lists clip 7, which is clamped to 2, the last of 3 clips. Each group has one member, so the
    // clip picked from it is certain.
    for (const auto &[group, clip] : std::vector<std::pair<const char *, int>>{
             {"", 0}, {"walk", 2}, {"WALK", 2}, {"far", 2}, {"run", 0}}) {
        kq_field_deleteall(actor->field);
        setkey("firstanim", group);
        kq_actor_install(actor);
        EXPECT_EQ(actor->currentanim, clip) << group;
        EXPECT_EQ(actor->playedanim, 0) << "the level's step switches to it";
    }
}

// These three record the callback's calls and arguments. They are at file scope because the
// callback has no parameters and fetches its arguments from the plugin interface.
int initcalls = 0;
void *initmodel = nullptr;
int initanim = -1;
int initanimcb()
{
    initcalls++;
    initmodel = kq_plugin_callbackgetvoidparameter(0);
    initanim = kq_plugin_callbackgetintparameter(1);
    // An arbitrary, recognisable value. Install must store it in both lastcount and animcount, so
    // playing starts with no time elapsed between them.
    return 4242;
}

TEST_F(kq_actorinstall, a_model_animated_by_a_plugin_starts_its_clock_there)
{
    kq_tplugincallback *cb =
        kq_plugin_callbackinsert("kq_skin_initanimcb", reinterpret_cast<kq_tpluginfunction>(initanimcb), 1);
    initcalls = 0;
    kq_actor_install(actor);
    EXPECT_EQ(initcalls, 0) << "the callback is the level's, and only for a custom skin";
    // The level now has the callback, but the model has no custom skin yet, so the next install
    // must still not call it.
    level.callback[kq_base_callbackskininitanim] = cb;
    kq_actor_install(actor);
    EXPECT_EQ(initcalls, 0);
    // Any non-null pointer marks the skin as custom here; the static int is never used as a skin.
    models[1]->customskin = &released;
    kq_actor_install(actor);
    EXPECT_EQ(initcalls, 1);
    EXPECT_EQ(initmodel, models[1]);
    EXPECT_EQ(initanim, 0);
    EXPECT_EQ(actor->lastcount, 4242);
    EXPECT_EQ(actor->animcount, 4242);
    models[1]->customskin = nullptr;
    // The level's slot is emptied before the callback is deleted, so the level never holds a
    // pointer to a deleted callback.
    level.callback[kq_base_callbackskininitanim] = nullptr;
    kq_plugin_callbackdelete(cb);
}

TEST_F(kq_actorinstall, sound3d_waits_for_the_camera_unless_its_file_is_the_placeholder)
{
    // The upper case shows that the placeholder is recognised regardless of case. Its other values
    // are ignored and the sound name stays empty.
    setkey("sound3d", ".SND,1,2,3.0");
    kq_actor_install(actor);
    EXPECT_EQ(actor->soundstate, 0);
    EXPECT_STREQ(actor->soundname, "");
    // Replaces the value in place, as the key already exists. The fields become name, volume,
    // pitch and distance, in that order.
    kq_field_setnamedkeyvalue(actor->field, "sound3d", "door.wav,200,300,1000.0");
    kq_actor_install(actor);
    // State 1 means waiting: the camera is about 4990 units away and the sound reaches 1000.
    // Stopping it from this state returns 0 and puts the state back to 0.
    EXPECT_EQ(actor->soundstate, 1) << "a looping sound out of range waits";
    EXPECT_STREQ(actor->soundname, "door.wav");
    EXPECT_EQ(actor->soundvolume, 200);
    EXPECT_EQ(actor->soundpitch, 300);
    EXPECT_EQ(actor->sounddistance, 1000.0f);
    EXPECT_EQ(actor->soundflags, 4);
    EXPECT_EQ(kq_actor_stopsound(actor), 0);
    EXPECT_EQ(actor->soundstate, 0);
}

TEST_F(kq_actorinstall, uninstall_releases_the_clone_buffer_and_the_matrix_and_may_run_twice)
{
    kq_actor_install(actor);
    int cls = 0;
    actor->scriptclass = reinterpret_cast<kq_tzov *>(&cls);
    actor->label[kq_actor_labelmanage] = 5;
    // Has to come from the kq_mem allocator, because uninstall gives the buffer back to it.
    actor->clonedvar = kq_mem_clearallocdebug(24, "test", __LINE__);
    kq_tmatrix *m = kq_actor_insertcustommatrix(actor);
    ASSERT_NE(m, nullptr);
    // An actor has at most one custom matrix: a second insert returns the existing one, so the
    // first pointer stays valid. A new matrix starts as the identity.
    EXPECT_EQ(kq_actor_insertcustommatrix(actor), m);
    EXPECT_EQ(std::vector<float>(m->cell, m->cell + 9), std::vector<float>({1, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_NE(kq_actor_uninstall(actor), 0) << "the matrix's release";
    EXPECT_EQ(actor->scriptclass, nullptr);
    EXPECT_EQ(actor->label[kq_actor_labelmanage], 0);
    EXPECT_EQ(actor->clonedvar, nullptr);
    EXPECT_EQ(actor->custommatrix, nullptr);
    // Everything was released and cleared by the first call, so nothing is left for the second and
    // it returns 0 instead of freeing twice.
    EXPECT_EQ(kq_actor_uninstall(actor), 0);
    EXPECT_EQ(kq_actor_deletecustommatrix(actor), 0);
}

TEST_F(kq_actorinstall, without_an_installed_level_both_report_and_change_nothing)
{
    kq_ttestcapture capture;
    // Must be in place before the calls under test, so that their console messages end up in the
    // capture.
    kq_testhooks hooks(capture);
    ptr_tglobalbase.installedlevel = nullptr;
    // Gives uninstall something to release, so a run that went ahead despite the missing level
    // would show up in the pointer check below.
    kq_tmatrix *m = kq_actor_insertcustommatrix(actor);
    actor->flags = 0x300;
    kq_actor_install(actor);
    kq_actor_uninstall(actor);
    EXPECT_EQ(actor->flags, 0x300u);
    EXPECT_EQ(actor->custommatrix, m);
    EXPECT_EQ(actor->field->nbkey, 0);
    int reports = 0;
    for (const std::string &line : capture.console)
        reports += line == "Message: Error, base is not installed!" ? 1 : 0;
    // One report from install and one from uninstall. The null-actor calls below come after the
    // count and so do not affect it.
    EXPECT_EQ(reports, 2);
    kq_actor_install(nullptr);
    kq_actor_uninstall(nullptr);
    // Uninstall refused to run, so the matrix is still there and is released by hand.
    kq_actor_deletecustommatrix(actor);
}

// ---- clone buffer ----

class kq_actorclone : public kq_testzovclasses {};

TEST_F(kq_actorclone, the_buffer_holds_one_value_for_each_own_variable_of_the_class)
{
    kq_ttestzovclass form;
    form.name = "guard";
    form.variables = {{"guard::life", 0, 10}, {"guard::speed", 1, 0}, {"guard::target", 2, 0}};
    kq_tzov *cls = kq_testzov_build(form);
    ASSERT_NE(cls, nullptr);
    kq_tactor *a = kq_actor_new();
    EXPECT_EQ(kq_actor_clonevar(a), nullptr) << "no class";
    EXPECT_EQ(kq_actor_freeclonedvar(a), 0);
    kq_actor_setclass(a, cls);
    EXPECT_EQ(kq_actor_getclass(a), cls);
    void *buffer = kq_actor_clonevar(a);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(kq_actor_getclonedvar(a), buffer);
    // Three variables at 8 bytes each. The block's real size is only checked to be at least that,
    // which leaves the allocator free to round up.
    EXPECT_EQ(kq_zov_getsizeclonedvar(cls), 24);
    EXPECT_GE(kq_mem_getsize(buffer), 24);
    const std::vector<char> zero(24, 0);
    EXPECT_EQ(std::memcmp(buffer, zero.data(), zero.size()), 0);
    // The expected value is whatever the allocator returns for freeing a live block, obtained by
    // allocating and freeing a small one, so the test does not fix that number itself.
    EXPECT_EQ(kq_actor_freeclonedvar(a), kq_mem_deallocdebug(kq_mem_clearallocdebug(8, "test", 0), "test", 0));
    EXPECT_EQ(kq_actor_getclonedvar(a), nullptr);
    EXPECT_EQ(kq_actor_freeclonedvar(a), 0);
    EXPECT_EQ(kq_actor_clonevar(nullptr), nullptr);
    EXPECT_EQ(kq_actor_getclonedvar(nullptr), nullptr);
    kq_actor_free(a);
}

// ---- frame accessors ----

TEST_F(kq_actortest, settimefactor_clamps_to_0_65536)
{
    kq_tactor *a = kq_actor_new();
    for (const auto &[in, out] : std::vector<std::pair<int, int>>{
             {256, 256}, {-1, 0}, {0, 0}, {65536, 65536}, {65537, 65536}, {-2147483647 - 1, 0}, {0x7fffffff, 65536}}) {
        EXPECT_EQ(kq_actor_settimefactor(a, in), out) << in;
        EXPECT_EQ(kq_actor_gettimefactor(a), out) << in;
    }
    // A null actor does not give 0 here but 256, the same factor that install gives an actor.
    EXPECT_EQ(kq_actor_gettimefactor(nullptr), 256);
    kq_actor_free(a);
}

TEST_F(kq_actortest, flag_switches_set_and_read_their_own_bit)
{
    using fn = void (*)(kq_tactor *);
    using query = int (*)(kq_tactor *);
    // One switch and its query. On and off refer to the feature, not the bit: for an inverted row,
    // enabling clears the bit. Starting from 0x800, disablecollision2d gives 0x810 and
    // enablecollision2d gives 0x800 again.
    struct row {
        fn on, off;
        query is;
        uint32_t bit;
        bool inverted; // the bit turns the thing off
    };
    const row rows[] = {
        {kq_actor_setdisplayon, kq_actor_setdisplayoff, kq_actor_getdisplaystate, 0x1, false},
        {kq_actor_enableblendanim, kq_actor_disableblendanim, kq_actor_isblendanim, 0x4, false},
        {kq_actor_enablecollision2d, kq_actor_disablecollision2d, kq_actor_iscollision2d, 0x10, true},
        {kq_actor_enablecollision3d, kq_actor_disablecollision3d, kq_actor_iscollision3d, 0x20, true},
        {kq_actor_enablecollisionactor, kq_actor_disablecollisionactor, kq_actor_iscollisionactor, 0x40, true},
        {kq_actor_enableshadow, kq_actor_disableshadow, kq_actor_isshadowenabled, 0x80, false},
        {kq_actor_pauseanim, kq_actor_resumeanim, kq_actor_isanimpaused, 0x400, false},
    };
    kq_tactor *a = kq_actor_new();
    for (const row &r : rows) {
        // A bit that belongs to no row. It must survive each switch, which catches one that
        // overwrites the whole flag word.
        a->flags = 0x800;
        r.on(a);
        EXPECT_EQ(a->flags, 0x800u | (r.inverted ? 0 : r.bit)) << r.bit;
        EXPECT_EQ(r.is(a), 1) << r.bit;
        r.off(a);
        EXPECT_EQ(a->flags, 0x800u | (r.inverted ? r.bit : 0)) << r.bit;
        EXPECT_EQ(r.is(a), 0) << r.bit;
        r.on(nullptr);
        r.off(nullptr);
    }
    a->flags = kq_actor_flagcollided | kq_actor_flagvisible;
    EXPECT_EQ(kq_actor_getlastcollision(a), 1);
    EXPECT_EQ(kq_actor_isvisible(a), 1);
    kq_actor_forcecollision(a);
    EXPECT_EQ(a->flags & kq_actor_flagforcecollision, kq_actor_flagforcecollision);
    EXPECT_EQ(kq_actor_isanimpaused(nullptr), 0);
    kq_actor_free(a);
}

TEST_F(kq_actortest, resetpos_restarts_the_collision_history_at_the_position)
{
    kq_tactor *a = kq_actor_new();
    kq_actor_setpos(a, 1.0f, 2.0f, 3.0f);
    // Adds to the position: 1 + 0.5, 2 - 4 and 3 + 1 give the 1.5, -2, 4 expected in all three
    // vectors after the reset.
    kq_actor_move(a, 0.5f, -4.0f, 1.0f);
    kq_actor_setcolnorm(a, 1.0f, 0.0f, 0.0f);
    // Reset must clear the forced collision bit but leave the unrelated shadow bit alone.
    a->flags = kq_actor_flagforcecollision | kq_actor_flagshadow;
    EXPECT_EQ(kq_actor_resetpos(a), 0);
    for (const float *v : {a->pos, a->previouspos, a->colpos})
        EXPECT_EQ(std::vector<float>(v, v + 3), std::vector<float>({1.5f, -2.0f, 4.0f}));
    float x, y, z;
    kq_actor_getcolnorm(a, &x, &y, &z);
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({0.0f, -1.0f, 0.0f}));
    EXPECT_EQ(a->flags, kq_actor_flagshadow);
    kq_actor_addang(a, 0x7fffffff, -5, 8192);
    // Adding 1 to the largest int goes round to the smallest, and 8192 stays 8192, so angles
    // accumulate over the full 32 bits and are not reduced to one turn.
    kq_actor_addang(a, 1, 0, 0);
    int i, j, k;
    kq_actor_getang(a, &i, &j, &k);
    EXPECT_EQ(std::vector<int>({i, j, k}), std::vector<int>({-2147483647 - 1, -5, 8192})) << "no wrap to 8192";
    kq_actor_free(a);
}

TEST_F(kq_actortest, managed_range_is_below_1_or_the_camera_within_3_times_it)
{
    kq_tactor *a = kq_actor_new();
    struct row {
        float lod, camera;
        bool managed;
    };
    // Below 1 the camera distance does not matter, even at 1e9. From 1 upwards it must be strictly
    // less than 3 times the range: with 1, 2.9 passes and 3.0 does not; with 100, the limit lies
    // at 300.
    for (const row r : {row{0.0f, 1e9f, true}, row{0.999f, 1e9f, true}, row{1.0f, 2.9f, true},
                        row{1.0f, 3.0f, false}, row{100.0f, 299.0f, true}, row{100.0f, 301.0f, false}}) {
        kq_actor_setloddistance(a, r.lod);
        a->cameradistance = r.camera;
        EXPECT_EQ(kq_actor_isinmanagedrange(a), r.managed) << r.lod << " " << r.camera;
        EXPECT_EQ(kq_actor_getloddistance(a), r.lod);
        EXPECT_EQ(kq_actor_getcameradistance(a), r.camera);
    }
    EXPECT_FALSE(kq_actor_isinmanagedrange(nullptr));
    kq_actor_free(a);
}

TEST_F(kq_actortest, setnextanim_clamps_to_the_skin_clips)
{
    kq_tactor *a = kq_actor_new();
    kq_actor_setmodelindex(&level, a, 1);
    // With an empty clip list there is no last index to clamp to, so the answer is 0 whatever was
    // asked for.
    EXPECT_EQ(kq_actor_setnextanim(a, 2), 0) << "no clips";
    addclips(models[1]->skin, 4);
    // Four clips allow 0 to 3, so 99 becomes 3 and -5 becomes 0. The return value is the clip
    // really chosen, which callers can compare with what they asked for.
    for (const auto &[in, out] : std::vector<std::pair<int, int>>{{99, 3}, {-5, 0}, {2, 2}, {3, 3}}) {
        EXPECT_EQ(kq_actor_setnextanim(a, in), out) << in;
        EXPECT_EQ(kq_actor_getcurrentanim(a), out) << in;
    }
    EXPECT_EQ(kq_actor_getnbanim(a), 4);
    kq_actor_free(a);
}

} // namespace
