/*
 * Runs display frames of a level and checks which steps run, in what order and in which of the 32
 * sequences. Plugin callbacks append a line to events and reach the level through current, since
 * they take no arguments. A sector flag that they clear and set shows whether the world was drawn
 * in a sequence. A test places its actors and lights, calls install, adds a projectile if it needs
 * one, and drives the frame through kq_base_manage or through startdisplay, enddisplay and
 * multipassdisplay.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_base_local.h"
#include "kq_eng3d.h"
#include "kq_light.h"
#include "kq_model.h"
#include "kq_plugin.h"
#include "kq_projectile.h"
#include "kq_scn3d.h"
#include "kq_screen.h"
#include "kq_skin.h"
#include "kq_str.h"
#include "kq_testeng3d.h"
#include "kq_testlevelframe.h"
#include "kq_world3d.h"
#include "kq_xarray.h"
#include "kq_zov.h"
#include "kq_testeng3dreset.h"

namespace {

// The actor's "display3d" locks the display; the level's "display2d" notes
// that it ran.
const char *const lockersource = "class locker\n"
                                 "dim x,int\n"
                                 "declareexternfunction int,kq_test_lock,nothing\n"
                                 "label display3d\n"
                                 "pop $d1\n"
                                 "x = kq_test_lock()\n"
                                 "mov $d0,0\n"
                                 "ret\n";
const char *const levelsource = "class base\n"
                                "dim twod,int\n"
                                "label display2d\n"
                                "add twod,1\n"
                                "mov $d0,0\n"
                                "ret\n";

std::vector<std::string> events;
kq_tbase *current = nullptr;

// The level's callbacks get the sequence in slot 1; the actor callback has the actor there and the
// sequence in slot 2.
std::string seq()
{
    return std::to_string(kq_plugin_callbackgetintparameter(1));
}

int begin3d()
{
    events.push_back("begin " + seq());
    return 0;
}

// The world's drawing is seen by the flag its sector traversal sets: cleared
// before the world display ends, read after.
uint32_t &sectorflags()
{
    return current->world->sector[0].flags;
}

int end3d()
{
    events.push_back("end " + seq() + " lights " + std::to_string(kq_xarray_getnbcell(current->immediatelight)));
    // If the flag is set again by the time display2d runs, the world display has finished in
    // between.
    sectorflags() &= ~kq_world3dsector_flagdisplayed;
    return 0;
}

int display2d()
{
    events.push_back("2d " + seq() + ((sectorflags() & kq_world3dsector_flagdisplayed) != 0 ? " world" : ""));
    // Puts back the state that SetUp gives, a sector shown in the last frame, before the next
    // sequence begins.
    sectorflags() |= kq_world3dsector_flagdisplayed;
    return 0;
}

int actorbegin()
{
    auto *a = static_cast<kq_tactor *>(kq_plugin_callbackgetvoidparameter(1));
    events.push_back(std::string(a->name) + " " + std::to_string(kq_plugin_callbackgetintparameter(2)));
    return 0;
}

int dynamicgeometry()
{
    return 1;
}

int launch()
{
    kq_base_launchimmediatelight(current, nullptr, 0, 0, 0, 0, 255, 255, 255, 10.0f, kq_light_flagactor);
    return 0;
}

int lock()
{
    kq_base_lockdisplay(current);
    // A locked display skips end3d, so the flag is cleared here. Otherwise the value from SetUp
    // would make display2d note a world that was not drawn.
    sectorflags() &= ~kq_world3dsector_flagdisplayed;
    return 0;
}

class kq_basedisplaytest : public kq_testlevelframe {
protected:
    void SetUp() override
    {
        kq_testlevelframe::SetUp();
        // A pipeline for the visibility tests, the camera looking down +z.
        kq_screen_freemode();
        kq_screen_insertmode(640, 480, 16, 0, nullptr, nullptr, "console");
        kq_screen_setmode(640, 480, 16, -1, "console");
        kq_eng3d_install(0, 10);
        ptr_teng3d.backend = kq_testeng3d_recorder;
        kq_testeng3d_calls.clear();
        // The empty world's one sector, shown in the last frame.
        ASSERT_EQ(level->world->nbsector, 1);
        level->world->sector[0].flags = kq_world3dsector_flagdisplayed;
        level->cameraangley = 4096;
        events.clear();
        // The callbacks read the level through this pointer, so it has to be set before a display
        // runs.
        current = level;
        ASSERT_EQ(kq_base_insertmodel(level, "m"), 0);
        model = kq_base_getindexedmodel(level, 0);
        model->skin = kq_skin_new();
        scene = kq_scn3d_new();
        model->skin->scn3d[0] = scene;
    }
    void TearDown() override
    {
        // The scene belongs to the fixture and the skin stays with the level, so the slot is
        // emptied before the scene is freed and the level is not left with a dangling pointer.
        model->skin->scn3d[0] = nullptr;
        kq_scn3d_free(scene);
        for (int i = 0; i < level->nbactor; i++)
            level->actor[i]->scriptclass = nullptr;
        kq_eng3d_uninstall();
        kq_test_reseteng3d();
        kq_screen_freemode();
        kq_screen_deallocbuffer();
        ptr_tscreenbase = kq_tscreenbase{};
        // The sequence number is global and would otherwise carry over into the next test.
        ptr_tglobalbase.displaysequence = 0;
        kq_testlevelframe::TearDown();
    }
    // Fills one of the level's callback slots. A test that wants its own callback calls this after
    // install, which would overwrite it.
    void callback(int which, const char *name, int (*f)())
    {
        level->callback[which] = kq_plugin_callbackinsert(name, reinterpret_cast<kq_tpluginfunction>(f), 1);
    }
    // The level as start leaves it, every display callback noting its runs.
    void install(int mask)
    {
        // -1 stands for a label that is not there. A test that needs a script label sets it after
        // this call.
        for (int &l : level->label)
            l = -1;
        level->camerasector = -1;
        level->rendersequence = mask;
        level->projectile = kq_xarray_newfreelist(sizeof(kq_tprojectile));
        level->projectilevar = kq_xarray_newfreelist(64);
        level->immediatelight = kq_xarray_newfreelist(sizeof(kq_tlight));
        callback(kq_base_callbackdisplay3dbegin, "kq_base_display3dbegincb", begin3d);
        callback(kq_base_callbackdisplay3dend, "kq_base_display3dendcb", end3d);
        callback(kq_base_callbackdisplay2d, "kq_base_display2dcb", display2d);
        callback(kq_base_callbackdisplay3dactorbegin, "kq_base_display3dactorbegincb", actorbegin);
        level->flags |= kq_base_flaginstalled;
    }
    // Placed before the install, shown and in view.
    kq_tactor *actor(const char *name, int mask)
    {
        kq_tactor *a = kq_base_getindexedactor(level, kq_base_insertactor(level, name, 0, 0, 0, 5, 0, 0, 0));
        a->flags |= kq_actor_flagdisplay;
        a->pos[2] = 5.0f;
        // Bit n puts the actor in sequence n, so 0x3 means sequences 0 and 1; a mask of 0 means
        // sequence 0 alone.
        a->rendersequence = mask;
        a->colcylinderheight = 2.0f;
        a->colcylinderradius = 1.0f;
        for (int &l : a->label)
            l = -1;
        return a;
    }
    // Needs install first, which creates the list the projectile is inserted into. The embedded
    // actor is filled in by hand and its sequence mask is left as the new cell has it.
    kq_tactor *projectile()
    {
        auto *p = static_cast<kq_tprojectile *>(kq_xarray_insertcellend(level->projectile));
        kq_tactor *a = &p->actor;
        kq_str_copy(a->name, "p");
        a->model = model;
        a->flags = kq_actor_flagdisplay;
        a->pos[2] = 5.0f;
        a->soundvoice = -1;
        return a;
    }
    // This is a plain prefix match: "end 1" would also take "end 10" to "end 19", so such a number
    // needs the space after it. "end 0" and "end 31" have no longer relatives among 0 to 31.
    std::vector<std::string> only(const std::string &prefix)
    {
        std::vector<std::string> out;
        for (const std::string &e : events)
            if (e.rfind(prefix, 0) == 0)
                out.push_back(e);
        return out;
    }
    kq_tmodel *model = nullptr;
    kq_tscn3d *scene = nullptr;
};

TEST_F(kq_basedisplaytest, mask_0_draws_sequence_0_alone_and_flush_gives_the_quit_value)
{
    install(0);
    EXPECT_EQ(kq_base_manage(level), -1);
    EXPECT_EQ(events, (std::vector<std::string>{"begin 0", "end 0 lights 0", "2d 0 world"}));
    events.clear();
    // With mask 0 there is no further sequence to run, so not even the callbacks are called.
    kq_base_multipassdisplay(level);
    EXPECT_TRUE(events.empty());
    // Flush hands back the quit value as it was set; -1 is also what manage returned above, where
    // no quit had been asked.
    for (int quit : {7, -1}) {
        kq_base_setflagquit(level, quit);
        EXPECT_EQ(kq_base_flush(level), quit);
    }
}

// The level's mask decides where the world is drawn and the fog moves, not where the callbacks
// run. Those run in all 32 sequences: 0 through startdisplay and enddisplay, 1 to 31 through
// multipassdisplay.
TEST_F(kq_basedisplaytest, mask_6_selects_sequences_1_and_2_while_every_sequence_runs_its_steps)
{
    actor("a", 0x3);
    install(0x6);
    projectile();
    kq_base_enablefog(level, 70, 0, 0, 0, 0, 0, 0, 0, 16);
    kq_base_startdisplay(level, 0);
    kq_base_enddisplay(level, 0);
    EXPECT_EQ(level->fog.depth, 0) << "the fog waits for a selected sequence";
    kq_base_multipassdisplay(level);
    // The division drops the remainder: 0 + 70 / 7 = 10, then 10 + 60 / 7 = 10 + 8 = 18.
    EXPECT_EQ(level->fog.depth, 18) << "sequences 1 and 2: 70 / 7, then 60 / 7";
    // The actor's own mask counts here, not the level's: it is noted in sequence 0, which the
    // level leaves out, and absent from sequence 2.
    EXPECT_EQ(only("a "), (std::vector<std::string>{"a 0", "a 1"}));
    EXPECT_EQ(only("p ").size(), 32u);
    EXPECT_EQ(only("2d ").size(), 32u);
    std::vector<std::string> world;
    for (const std::string &e : only("2d "))
        if (e.find(" world") != std::string::npos)
            world.push_back(e);
    EXPECT_EQ(world, (std::vector<std::string>{"2d 1 world", "2d 2 world"}));
    EXPECT_EQ(only("end ").size(), 32u);
    EXPECT_EQ(only("end 31"), (std::vector<std::string>{"end 31 lights 0"}));
}

TEST_F(kq_basedisplaytest, a_lock_from_an_actor_label_skips_the_drawing_but_not_the_2d_steps)
{
    kq_tactor *a = actor("a", 0);
    actor("b", 0);
    install(0);
    kq_tzov *locker = compile("locker.zov", lockersource);
    // The script declares this function as external, so it has to be bound before the label runs.
    kq_zov_registerintfunction(locker, "kq_test_lock", lock);
    a->scriptclass = locker;
    a->label[kq_actor_labeldisplay3d] = kq_zov_getlabeladress(locker, "display3d");
    level->scriptclass = compile("base.zov", levelsource);
    level->label[kq_base_labeldisplay2d] = kq_zov_getlabeladress(level->scriptclass, "display2d");
    projectile();
    // The fade is set up directly in the fields. One step would bring the depth to 70 / 7 = 10, so
    // a depth of 0 afterwards shows that the fog step was skipped.
    level->fogstate = kq_base_fogfading;
    level->fogfadefactor = 16;
    level->fogtarget.depth = 70;
    kq_base_startdisplay(level, 0);
    kq_base_enddisplay(level, 0);
    // Neither actor nor the projectile is noted. The label runs before the actor's own callback,
    // and the lock then stops everything up to the 2D steps, end3d included.
    EXPECT_EQ(events, (std::vector<std::string>{"begin 0", "2d 0"}));
    EXPECT_EQ(level->fog.depth, 0);
    EXPECT_EQ(kq_zov_getvariableint(kq_zov_getnamedvariable(level->scriptclass, "twod")), 1);
}

TEST_F(kq_basedisplaytest, a_light_launched_in_the_passes_reaches_sequence_0_only)
{
    kq_base_insertlight(level, "l");
    install(0x3);
    callback(kq_base_callbackmanage, "kq_base_managecb", launch);
    kq_base_manage(level);
    // The level's own light and the launched one make 2. By sequence 1 the launched light is gone
    // and the level's light is in the list again.
    EXPECT_EQ(only("end 0"), (std::vector<std::string>{"end 0 lights 2"}));
    EXPECT_EQ(only("end 1 "), (std::vector<std::string>{"end 1 lights 1"}));
    // The list is empty once the frame is over, so a light must be launched again for each frame.
    EXPECT_EQ(kq_xarray_getnbcell(level->immediatelight), 0);
}

TEST_F(kq_basedisplaytest, after_a_forced_display_the_frame_is_refused_and_the_next_one_draws)
{
    install(0x3);
    kq_base_startmanage(level);
    kq_base_forcedisplay(level);
    // A forced display runs sequence 0 alone, although mask 0x3 selects sequence 1 as well.
    EXPECT_EQ(events, (std::vector<std::string>{"begin 0", "end 0 lights 0", "2d 0 world"}));
    kq_base_endmanage(level);
    kq_base_multipassdisplay(level);
    kq_base_startdisplay(level, 1);
    // The refused calls add no event, and this flush ends the refusal, so the manage call below
    // can draw all 32 sequences.
    EXPECT_EQ(kq_base_flush(level), -1);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Error, kq_base::startdisplay() was not called!",
                                                    "Error, kq_base::startdisplay() was allready called!",
                                                    "Error, kq_base::startdisplay() was allready called!"}));
    EXPECT_EQ(events.size(), 3u);
    events.clear();
    EXPECT_EQ(kq_base_manage(level), -1);
    EXPECT_EQ(only("2d ").size(), 32u);
}

// The range is three times loddistance: with 100, a distance of 299 is drawn and 300 is not. A
// loddistance of 0 switches the limit off, so even 5000 is drawn.
TEST_F(kq_basedisplaytest, hidden_or_out_of_range_actors_are_not_drawn)
{
    struct row {
        bool shown;
        float lod, z;
        bool drawn;
    };
    const row rows[] = {{true, 100, 299, true}, {true, 100, 300, false}, {true, 0, 5000, true}, {false, 0, 5, false}};
    kq_tactor *a = actor("a", 0);
    install(0);
    for (const row &r : rows) {
        // Assigning all the flags also drops the visible flag left by the row before.
        a->flags = r.shown ? kq_actor_flagdisplay : 0;
        a->loddistance = r.lod;
        a->pos[2] = r.z;
        // The world has a single sector, number 0, so this wrong number shows whether the sector
        // is looked up again.
        a->currentsector = 3;
        events.clear();
        kq_base_startdisplay(level, 0);
        kq_base_enddisplay(level, 0);
        EXPECT_EQ(only("a ").size(), r.drawn ? 1u : 0u) << r.lod << " " << r.z;
        EXPECT_EQ((a->flags & kq_actor_flagvisible) != 0, r.drawn);
        EXPECT_EQ(a->cameradistance, r.z) << "kept for the next frame's range";
        EXPECT_EQ(a->currentsector, 0) << "found again, shown or not";
    }
}

// Sequence 33 is reported by both calls but still runs. The mask is read at bit 33 & 31 = 1, which
// 0x2 has set, so the fog takes its first step to 10. The callback is given 33 unchanged.
TEST_F(kq_basedisplaytest, a_sequence_above_31_is_reported_and_reads_bit_s_and_31)
{
    install(0x2);
    kq_base_enablefog(level, 70, 0, 0, 0, 0, 0, 0, 0, 16);
    kq_base_startdisplay(level, 33);
    kq_base_enddisplay(level, 33);
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"Error, invalid sequence number!", "Error, invalid sequence number!"}));
    EXPECT_EQ(level->fog.depth, 10);
    EXPECT_EQ(events.front(), "begin 33");
}

TEST_F(kq_basedisplaytest, an_actor_callback_answering_non_zero_keeps_the_model_dynamic)
{
    actor("a", 0);
    install(0);
    // Takes the place of the callback from install, so this actor leaves no line in events.
    callback(kq_base_callbackdisplay3dactorbegin, "kq_base_display3dactorbegincb", dynamicgeometry);
    kq_base_startdisplay(level, 0);
    kq_base_enddisplay(level, 0);
    EXPECT_EQ(model->flags & kq_model_flagdynamicgeom, kq_model_flagdynamicgeom);
}

// Level 1 starts at one loddistance and level 2 at two: 99 gives 0, 100 gives 1, 200 gives 2.
// Without a level 2 the answer stays at 1 however far away, and with neither level it is 0.
TEST_F(kq_basedisplaytest, level_of_detail_by_distance)
{
    struct row {
        bool level1, level2;
        float lod, distance;
        int expected;
    };
    // A comparison with NaN is false, so a NaN in either argument has to end in level 0, the full
    // model. A loddistance of 0 does the same.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const row rows[] = {
        {true, true, 100, 99, 0},  {true, true, 100, 100, 1}, {true, true, 100, 199, 1}, {true, true, 100, 200, 2},
        {true, true, nan, 500, 0}, {true, true, 100, nan, 0}, {true, true, 0, 500, 0},   {true, false, 100, 99, 0},
        {true, false, 100, 500, 1}, {false, false, 100, 500, 0},
    };
    for (const row &r : rows)
        EXPECT_EQ(kq_baselocal::getlod(r.level1, r.level2, r.lod, r.distance), r.expected)
            << r.level1 << r.level2 << " " << r.lod << " " << r.distance;
}

TEST_F(kq_basedisplaytest, actor_light_fades_with_distance_and_subtracts_beyond_the_radius)
{
    kq_tactor *a = actor("a", 0);
    model->dynamiclighttype = kq_modeldynamiclighttype_envlight;
    install(0);
    // The lights below are launched after this call and still count, so the actor's light is
    // summed up in enddisplay.
    kq_base_startdisplay(level, 0);
    // At half the radius: half the colour.
    kq_base_launchimmediatelight(level, nullptr, 0, 0, 0, 15, 102, 0, 0, 20.0f, kq_light_flagactor);
    // Ambient: the whole colour whatever the distance.
    kq_base_launchimmediatelight(level, nullptr, 0, 0, 0, 25, 0, 200, 200, 20.0f,
                                 kq_light_flagactor | kq_light_flagambient);
    // 1.25 times its radius away: a quarter of the colour taken off.
    kq_base_launchimmediatelight(level, nullptr, 0, 0, 0, 10, 0, 0, 200, 4.0f, kq_light_flagactor);
    // Not lighting actors, disabled, of radius 0: none of them counts.
    kq_base_launchimmediatelight(level, nullptr, 0, 0, 0, 5, 50, 50, 50, 20.0f, 0);
    kq_base_launchimmediatelight(level, nullptr, 0, 0, 0, 5, 50, 50, 50, 20.0f,
                                 kq_light_flagactor | kq_light_flagdisabled);
    kq_base_launchimmediatelight(level, nullptr, 0, 0, 0, 5, 50, 50, 50, 0.0f, kq_light_flagactor);
    kq_base_enddisplay(level, 0);
    ASSERT_EQ(only("a "), (std::vector<std::string>{"a 0"}));
    // The actor stands at z 5 and the light at z 15 with radius 20: 102 * (1 - 10 / 20) = 51.
    EXPECT_FLOAT_EQ(scene->envlightr, 51.0f);
    EXPECT_FLOAT_EQ(scene->envlightg, 200.0f);
    // The ambient light gives 200. The light 5 away with radius 4 adds 200 * (1 - 5 / 4) = -50,
    // since the factor is not cut off at zero.
    EXPECT_FLOAT_EQ(scene->envlightb, 150.0f);
    EXPECT_EQ(a->cameradistance, 5.0f);
}

// Each frame moves a value by its remaining distance divided by 7, without the remainder. A
// distance below 7 gives a step of 0, so the target is reached by a snap at the end and not by the
// steps.
TEST_F(kq_basedisplaytest, fog_fades_by_the_frame_time_snaps_then_stays_or_ends)
{
    install(0);
    kq_base_enablefog(level, 70, 10, 20, 100, 50, 3, 200, 8, 16);
    std::vector<int> depths;
    // The bound of 100 frames keeps a fade that does not finish from hanging the test; the state
    // check after the loop reports it.
    for (int frame = 0; frame < 100 && level->fogstate == kq_base_fogfading; frame++) {
        kq_base_startdisplay(level, 0);
        kq_base_enddisplay(level, 0);
        depths.push_back(level->fog.depth);
    }
    EXPECT_EQ(depths.front(), 10) << "G = 16 + 7 - 16";
    EXPECT_EQ(level->fogstate, kq_base_fogon);
    EXPECT_EQ(level->fog.depth, 70);
    // The distance from 0 to 3 is below 7 from the first frame on, so red moves in one jump.
    EXPECT_EQ(level->fog.red, 3) << "a step below 1 waits for the snap";
    EXPECT_EQ(level->fog.green, 200);
    // Switching off is a fade too: the state goes back to fading and reaches off once the depth is
    // 0.
    kq_base_disablefog(level);
    for (int frame = 0; frame < 100 && level->fogstate == kq_base_fogfading; frame++) {
        kq_base_startdisplay(level, 0);
        kq_base_enddisplay(level, 0);
    }
    EXPECT_EQ(level->fogstate, kq_base_fogoff);
    EXPECT_EQ(level->fog.depth, 0);
}

} // namespace

namespace {

// The sector the lights step gave the first immediate light (it stays -1
// where the step does not run).
std::vector<int> lightsectors;

int end3dlightsector()
{
    auto *light = static_cast<kq_tlight *>(kq_xarray_getptrcell(current->immediatelight));
    // -2 means an empty list, which keeps it apart from -1, a light that has no sector yet.
    lightsectors.push_back(light != nullptr ? light->currentsector : -2);
    return end3d();
}

} // namespace

TEST_F(kq_basedisplaytest, the_lights_step_runs_in_the_selected_sequences_only)
{
    // The light starts without a sector, so a 0 read later can only come from the lights step.
    kq_base_getindexedlight(level, kq_base_insertlight(level, "l"))->currentsector = -1;
    install(0x6);
    // Replaces the end3d callback from install; the new one still calls end3d, so the sector flag
    // is handled as before.
    callback(kq_base_callbackdisplay3dend, "kq_base_display3dendcb", end3dlightsector);
    lightsectors.clear();
    kq_base_startdisplay(level, 0);
    kq_base_enddisplay(level, 0);
    kq_base_multipassdisplay(level);
    // One entry per sequence, in order, so the index below is the sequence number. The assertion
    // stops the test before it reads past a shorter vector.
    ASSERT_EQ(lightsectors.size(), 32u);
    EXPECT_EQ(lightsectors[0], -1) << "mask 0x6 leaves sequence 0 out";
    EXPECT_EQ(lightsectors[1], 0) << "placed in the empty world's sector";
    EXPECT_EQ(lightsectors[2], 0);
    // -1 again right after sequence 2: the sector found in one sequence does not carry over into
    // the next one's list.
    EXPECT_EQ(lightsectors[3], -1);
    EXPECT_EQ(lightsectors[31], -1);
}
