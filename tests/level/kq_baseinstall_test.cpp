/*
 * Tests of a level's install, restart, stop and uninstall. The fixture makes one fresh level per
 * test; a test fills it with a package of compiled script classes, actors, a sheet of keys or raw
 * records, installs it, and reads the result back from the level, its classes and the captured
 * console. One slot holds the installed level, so a test playing several levels uninstalls each
 * before the next. Script variables serve as counters: install labels add 1, and uninstall labels
 * add 100, so one number tells which labels ran. Callbacks report through globals, because they
 * are plain functions without access to the fixture.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_driver.h"
#include "kq_eventbox.h"
#include "kq_light.h"
#include "kq_eng3d.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_model.h"
#include "kq_plugin.h"
#include "kq_scn3d.h"
#include "kq_screen.h"
#include "kq_skin.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testrender3d.h"
#include "kq_testzovclass.h"
#include "kq_world3d.h"
#include "kq_zov.h"
#include "kq_zovcall.h"
#include "kq_zovcompile.h"
#include "kq_zovtools.h"

namespace {

using Lines = std::vector<std::string>;

// A level class whose install label asks for one more pass, and counts its
// runs and the passes it was given.
const std::string levelclass = "class base\n"
                               "dim runs,int\n"
                               "dim lastpass,int\n"
                               "dim pre,int\n"
                               "dim who,void\n"
                               "label preinstall\n"
                               "  pop who\n"
                               "  add pre,1\n"
                               "  end 0\n"
                               "label install\n"
                               "  pop who\n"
                               "  pop lastpass\n"
                               "  add runs,1\n"
                               "  if(lastpass,==,0)\n"
                               "  end 1\n"
                               "  endif\n"
                               "  end 0\n"
                               "label uninstall\n"
                               "  add runs,100\n"
                               "  end 0\n";

// The actors' class: one run is enough.
const std::string walkerclass = "class walker\n"
                                "dim walks,int\n"
                                "dim walker,void\n"
                                "dim walkpass,int\n"
                                "label install\n"
                                "  pop walker\n"
                                "  pop walkpass\n"
                                "  add walks,1\n"
                                "  end 0\n"
                                "label uninstall\n"
                                "  add walks,100\n"
                                "  end 0\n";

// A second class named "base", loaded after the first.
const std::string otherbase = "class other\n"
                              "dim otherpre,int\n"
                              "dim otherwho,void\n"
                              "label preinstall\n"
                              "  pop otherwho\n"
                              "  add otherpre,1\n"
                              "  end 0\n";

// Written by alwaysmore and reset in SetUp. The two -1 values can't come from a real pass, so they
// show that the callback never ran.
int installcalls = 0;
int installpassseen = -1;
// Two answers in one number: twice the installed flag, plus 1 when the slot holds the level. 0 is
// neither, 1 the slot alone, 2 the flag alone, 3 both.
int installedduringpass = -1;

// Answers 1 on every call, which asks install for another pass, so only the limit inside install
// ends the loop. Parameter 0 is the level and parameter 1 the pass number; the globals keep what
// the last call saw.
int alwaysmore()
{
    installcalls++;
    installpassseen = kq_plugin_callbackgetintparameter(1);
    auto *level = static_cast<kq_tbase *>(kq_plugin_callbackgetvoidparameter(0));
    installedduringpass = kq_base_isinstalled(level) * 2 + (kq_base_getinstalledbase() == level ? 1 : 0);
    return 1;
}

// Gives every actor with a class a buffer of its own in pass 0.
std::vector<std::pair<int, std::string>> progress;

// Pairs each message with the sequence number current at that moment, so a comparison checks the
// text, the order and the stage together.
int onprogress(const char *message)
{
    progress.emplace_back(kq_sys_getprogressbarsequence(), message);
    return 0;
}

// The pass number is tested in the loop condition, so the loop body is skipped from pass 1 on and
// no buffer is cloned twice. Returning 0 asks for no further pass, leaving the pass count to the
// labels.
int clonebuffers()
{
    auto *level = static_cast<kq_tbase *>(kq_plugin_callbackgetvoidparameter(0));
    for (int i = 0; kq_plugin_callbackgetintparameter(1) == 0 && i < kq_base_getnbactor(level); i++)
        kq_actor_clonevar(kq_base_getindexedactor(level, i));
    return 0;
}

// Owns whatever a test leaves behind: the level, the extra levels in others, and the classes and
// callbacks still registered. A test may therefore stop at a failed ASSERT without spoiling the
// next one.
class kq_baseinstalltest : public kq_streamtest {
protected:
    void SetUp() override
    {
        // The base fixture comes up first and goes down last; the hooks live strictly inside it.
        kq_streamtest::SetUp();
        hooks = new kq_testhooks(capture);
        installcalls = 0;
        installpassseen = -1;
        installedduringpass = -1;
        level = kq_base_new();
        ASSERT_NE(level, nullptr);
    }
    void TearDown() override
    {
        // A level still in play is uninstalled before anything is freed. The slot is asked rather
        // than the member, since a test may have left one of the others installed.
        if (kq_base_getinstalledbase() != nullptr)
            kq_base_uninstall(kq_base_getinstalledbase());
        // A test that frees its level itself sets the member to null, so the same pointer is not
        // freed a second time here.
        kq_base_free(level);
        for (kq_tbase *other : others)
            kq_base_free(other);
        // Freeing a class shortens the list, so the count is read again each round and the last
        // class is taken. Classes a test compiled directly, outside a package, are still here at
        // this point.
        while (kq_zov_getnbclass() > 0)
            kq_zov_free(kq_zov_getindexedclass(kq_zov_getnbclass() - 1));
        // Callbacks are registered by name outside the fixture; one left behind would answer
        // during the installs of the next test.
        kq_plugin_callbackfree();
        delete hooks;
        kq_streamtest::TearDown();
    }

    // The sources compiled, saved as one class file and packed: the bytes
    // a level keeps as its package.
    void package(kq_tbase *to, const std::vector<std::string> &sources)
    {
        const std::string zox = kq_testzov_tmp("base.zox");
        const std::string part = kq_testzov_tmp("part.zox");
        const std::string zoz = kq_testzov_tmp("base.zoz");
        // The first source becomes the class file itself; each later one is saved apart and linked
        // into it. With two sources, round 0 writes base.zox and round 1 writes part.zox and joins
        // it to base.zox.
        for (size_t i = 0; i < sources.size(); i++) {
            kq_tzov *cls = compile(sources[i]);
            ASSERT_NE(cls, nullptr) << sources[i];
            ASSERT_EQ(kq_zov_save(cls, (i == 0 ? zox : part).c_str()), 0);
            // The compiled class must go once it is saved: loading refuses a second class of the
            // same name, so a leftover would keep the package's own class out at install.
            kq_zov_free(cls);
            if (i > 0)
                kq_zov_linkzox(zox.c_str(), part.c_str());
        }
        ASSERT_EQ(kq_zov_packzoz(zoz.c_str(), zox.c_str()), 0);
        void *bytes = nullptr;
        const int size = kq_file_load(zoz.c_str(), &bytes);
        ASSERT_GT(size, 0);
        // The level gets a copy from the tracked allocator, and the loaded bytes are released
        // separately on the next line. Handing over the loaded block itself would leave the level
        // with a dangling package.
        kq_base_setzoz(to, size, static_cast<uint8_t *>(kq_mem_copyallocdebug(bytes, size, "test", __LINE__)));
        kq_mem_dealloc(bytes);
        for (const std::string *file : {&zox, &part, &zoz})
            kq_file_kill(file->c_str());
        // Drops what compiling and packing wrote, so that zoverrors and reports see only what the
        // test itself causes.
        capture.console.clear();
    }
    kq_tzov *compile(const std::string &source)
    {
        // The compiler takes a file name, so the source is mounted in memory under one. It is
        // unmounted right after, which lets the next source use the same name. A failed compile
        // comes back as null for the caller to assert.
        kq_filememory_directinstall("class.zov", source.data(), static_cast<int>(source.size()));
        kq_tzov *cls = kq_zov_compile("class.zov");
        kq_filememory_uninstall("class.zov");
        return cls;
    }
    // Reads the class's own value of the variable, not the copy in an actor's cloned buffer; those
    // are read with the clonedvar calls.
    int variable(kq_tzov *cls, const char *name)
    {
        return kq_zov_getvariableint(kq_zov_getnamedvariable(cls, name));
    }
    // The model is inserted only when the level has none, so all actors of a test share one. The
    // class name is only stored here; install is what resolves it to a class.
    kq_tactor *addactor(const char *name, const char *classname)
    {
        if (kq_base_getnbmodel(level) == 0)
            kq_base_insertmodel(level, "model");
        kq_tactor *actor =
            kq_base_getindexedactor(level, kq_base_insertactor(level, name, 0, 0.0f, 0.0f, 0.0f, 0, 0, 0));
        kq_actor_setclassname(actor, classname);
        return actor;
    }
    // Counts whole lines equal to the error header and leaves the console as it is, so it can be
    // asked repeatedly, unlike reports.
    int zoverrors() const
    {
        int n = 0;
        for (const std::string &line : capture.console)
            n += line == "Zov execution error detected:" ? 1 : 0;
        return n;
    }
    // The reports since the last call.
    Lines reports()
    {
        // The messages are taken before the console is cleared, so two calls in a row never return
        // the same report twice.
        Lines out = kq_testhooks_messages(capture);
        capture.console.clear();
        return out;
    }

    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
    kq_tbase *level = nullptr;
    // Extra levels are put here as soon as they are made, and TearDown frees them even when the
    // test ends early.
    std::vector<kq_tbase *> others;
};

} // namespace

// The level's install label answers 1 in pass 0 and 0 in pass 1, hence runs 2 and lastpass 1. The
// walkers answer 0 in pass 0 and are left out of pass 1: walks is 2 because there are two actors,
// where a rerun would give 4.
TEST_F(kq_baseinstalltest, a_level_label_asking_once_more_runs_twice_and_actors_that_answered_0_do_not_rerun)
{
    package(level, {levelclass, walkerclass});
    kq_tactor *a = addactor("a", "walker");
    // Spelt with a capital on purpose: class names match without regard to case, so both actors
    // must end up with the same class.
    kq_tactor *b = addactor("b", "Walker");
    // No class has this name, so the actor stays without a script and install must go on without
    // an error.
    kq_tactor *idle = addactor("idle", "nobody");
    kq_base_install(level);
    kq_tzov *cls = level->scriptclass;
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(kq_str_cmpcase(kq_zov_getclassname(cls), "base"), 0);
    EXPECT_EQ(variable(cls, "runs"), 2);
    EXPECT_EQ(variable(cls, "lastpass"), 1);
    EXPECT_EQ(variable(cls, "pre"), 1);
    ASSERT_NE(a->scriptclass, nullptr);
    EXPECT_EQ(a->scriptclass, b->scriptclass);
    EXPECT_EQ(idle->scriptclass, nullptr);
    EXPECT_EQ(variable(a->scriptclass, "walks"), 2) << "one run per actor";
    EXPECT_EQ(a->label[kq_actor_labelinstall], kq_zov_getlabeladress(a->scriptclass, "install"));
    // The walker source has no such label, and -1 marks a label the class lacks.
    EXPECT_EQ(a->label[kq_actor_labelmanage], -1);
    EXPECT_EQ(level->label[kq_base_labeluninstall], kq_zov_getlabeladress(cls, "uninstall"));
    EXPECT_EQ(zoverrors(), 0);
    EXPECT_EQ(kq_base_isinstalled(level), 1);
    EXPECT_EQ(kq_base_getinstalledbase(), level);
}

// The callback gives each actor its buffer in pass 0. A count of 1 in both shows that the buffers
// were there before the install labels ran and that each label worked on its own; one shared
// variable would have reached 2.
TEST_F(kq_baseinstalltest, actors_of_one_class_keep_their_variables_in_their_own_buffers)
{
    package(level, {walkerclass});
    kq_tactor *a = addactor("a", "walker");
    kq_tactor *b = addactor("b", "walker");
    kq_plugin_callbackinsert("kq_base_installcb", reinterpret_cast<kq_tpluginfunction>(clonebuffers), 0);
    kq_base_install(level);
    kq_tzov *cls = a->scriptclass;
    ASSERT_NE(cls, nullptr);
    // The index belongs to the class, so one lookup serves the buffers of all its actors.
    const int walks = kq_zov_getnamedclonedvar(cls, "walks");
    ASSERT_GE(walks, 0);
    for (kq_tactor *actor : {a, b}) {
        ASSERT_NE(actor->clonedvar, nullptr);
        EXPECT_EQ(kq_zov_getclonedvarint(cls, static_cast<kq_uzovvar *>(actor->clonedvar), walks), 1) << actor->name;
        EXPECT_EQ(kq_zov_getclonedvarvoid(cls, static_cast<kq_uzovvar *>(actor->clonedvar),
                                          kq_zov_getnamedclonedvar(cls, "walker")),
                  actor);
    }
}

// There is no package here, so the callback alone asks for more. Passes 0 to 255 make 256 calls,
// the last one sees 255, and reaching the limit is reported once as a script error while the
// install still completes.
TEST_F(kq_baseinstalltest, a_callback_always_asking_gives_256_passes_and_one_script_error)
{
    kq_plugin_callbackinsert("kq_base_installcb", reinterpret_cast<kq_tpluginfunction>(alwaysmore), 0);
    kq_base_install(level);
    EXPECT_EQ(installcalls, 256);
    EXPECT_EQ(installpassseen, 255);
    EXPECT_EQ(installedduringpass, 1) << "the slot holds the level, the flag comes after start";
    EXPECT_EQ(zoverrors(), 1);
    EXPECT_EQ(kq_base_isinstalled(level), 1);
}

TEST_F(kq_baseinstalltest, two_base_classes_both_run_preinstall_and_the_later_is_the_level_class)
{
    // Loading refuses a second class of a name: the second is compiled
    // under another one and renamed.
    kq_tzov *first = compile(levelclass);
    ASSERT_NE(first, nullptr);
    kq_tzov *second = compile(otherbase);
    ASSERT_NE(second, nullptr);
    // Looked up before the rename and kept as an index, which later reads the value without going
    // through a class name.
    const int otherpre = kq_zov_getnamedvariable(second, "otherpre");
    ASSERT_GE(otherpre, 0);
    // The capital shows that the level's class is also found without regard to case.
    kq_str_copy(second->name, "Base");
    kq_base_install(level);
    EXPECT_EQ(variable(first, "pre"), 1);
    EXPECT_EQ(kq_zov_getvariableint(otherpre), 1);
    EXPECT_EQ(level->scriptclass, second);
    // The second class has no install label, and the first one's is not used in its place.
    EXPECT_EQ(level->label[kq_base_labelinstall], -1);
    EXPECT_EQ(variable(first, "runs"), 0) << "only the level class runs install";
}

// Bits 0x06 are set in every row. Bit 0x08 joins them without hardware skinning, with a weld, or
// with model flag 0x8 or 0x10; bit 0x10 comes from model flag 0x8 alone. So hardware without welds
// or flags gives 0x06, and adding model flag 0x8 gives 0x06 + 0x08 + 0x10 = 0x1e.
TEST_F(kq_baseinstalltest, the_scene_flags_follow_the_hardware_the_welds_and_the_model_flags)
{
    struct row {
        int hardware, welds;
        uint32_t modelflags;
        uint32_t expected; // what was set before is gone
    };
    const row rows[] = {
        {0, 0, 0, 0x0e}, {1, 0, 0, 0x06}, {1, 1, 0, 0x0e}, {1, 0, 0x8, 0x1e}, {1, 0, 0x10, 0x0e}, {0, 1, 0x8, 0x1e},
    };
    for (const row &r : rows) {
        kq_tbase *l = kq_base_new();
        others.push_back(l);
        kq_base_insertmodel(l, "m");
        kq_tmodel *model = kq_base_getindexedmodel(l, 0);
        model->flags = r.modelflags;
        model->skin = kq_skin_new();
        kq_tscn3d *scene = kq_scn3d_new();
        model->skin->scn3d[0] = kq_world3d_insertscn3d(l->world, scene);
        // Shares no bit with any expected value, so a single old bit surviving the install would
        // fail the comparison.
        kq_scn3d_setflag(scene, 0xfe1);
        model->skin->nbweld[0] = r.welds;
        kq_testrender3d seam(0, 0, 0, 0);
        // Set before the install, which reads the driver's abilities when it chooses the flags.
        seam.ext[kq_driverext_gpuskin] = r.hardware;
        // A value install has to overwrite; it is checked to be 0 afterwards.
        model->modelindex = 7;
        kq_base_install(l);
        EXPECT_EQ(kq_scn3d_getflag(scene), r.expected)
            << r.hardware << " " << r.welds << " " << r.modelflags;
        EXPECT_EQ(model->modelindex, 0);
        // Only the count was set and no welds stand behind it, so it goes back to 0 before
        // uninstall and the later free meet the skin.
        model->skin->nbweld[0] = 0;
        kq_base_uninstall(l);
    }
}

// The members are given other values first, so the presets found afterwards must come from the
// install and not from kq_base_new.
TEST_F(kq_baseinstalltest, without_a_sheet_the_presets_stand_and_the_clipping_is_untouched)
{
    // The far clipping belongs to the engine and not to the level, so the test compares it with
    // its earlier value instead of a fixed number.
    const int far = kq_eng3d_getclippingzmax();
    level->shadowred = 9;
    level->fogstate = kq_base_fogon;
    level->flags = kq_base_flaglock | kq_base_flagblendmode;
    kq_base_install(level);
    int a = 0, r = 0, g = 0, b = 0;
    kq_base_getglobalshadowcolor(level, &a, &r, &g, &b);
    EXPECT_EQ((std::vector<int>{a, r, g, b}), (std::vector<int>{255, 128, 128, 128}));
    EXPECT_EQ(kq_base_getglobalshadowrender(level), 2);
    EXPECT_EQ(kq_base_getglobalshadowmaterial(level), 0);
    EXPECT_EQ(kq_base_getglobalshadowcollisionid(level), 1);
    EXPECT_EQ(kq_base_getglobalshadowprecision(level), 3.0f);
    EXPECT_EQ(kq_base_getglobalshadowdistance(level), 1024.0f);
    EXPECT_EQ(level->fogstate, kq_base_fogoff);
    // Equality, not a bit test: the lock and blend mode flags set above must be gone.
    EXPECT_EQ(level->flags, kq_base_flaginstalled);
    EXPECT_EQ(kq_base_getcamerasector(level), -1);
    EXPECT_EQ(kq_eng3d_getclippingzmax(), far);
    EXPECT_EQ(level->field, nullptr);
}

namespace {

// Keeps the sheet's own order, so comparing the lists also checks the order in which install
// declares the keys.
Lines keys(kq_tfield *field)
{
    Lines out;
    // The declaration pass brackets its keys with two header keys.
    for (int i = 0; i < kq_field_getnbkey(field); i++)
        if (kq_field_getindexedkeyname(field, i)[0] != '-')
            out.push_back(kq_field_getindexedkeyname(field, i));
    return out;
}

// In the order install declares them. The last key, fog, decides whether the seven fog keys
// follow.
const Lines basekeys = {"farclipping",  "backgroundcolor", "world3drendersequence", "nosubsector",
                        "shadowcolor",  "shadowrender",    "shadowmaterial",        "shadowcollisionid",
                        "shadowprecision", "shadowdistance", "fog"};

} // namespace

// Three installs over one sheet, which keeps its keys and values through an uninstall. Each round
// changes one value the round before had declared: fog off, then fog fading in, then fog at once.
TEST_F(kq_baseinstalltest, an_empty_sheet_lists_the_keys_and_the_fog_keys_only_with_fog_on)
{
    level->field = kq_field_new();
    kq_base_install(level);
    EXPECT_EQ(keys(level->field), basekeys);
    EXPECT_EQ(kq_field_getnamedkeyint(level->field, "shadowcollisionid", -1), 1);
    EXPECT_STREQ(kq_field_getnamedkeycontrol(level->field, "farclipping"), "int1limit(17,8388607)");
    EXPECT_STREQ(kq_field_getnamedkeyvalue(level->field, "farclipping"), "32767");
    kq_base_uninstall(level);

    // The key exists because the first install declared it.
    kq_field_setnamedkeyvalue(level->field, "fog", "1");
    kq_base_install(level);
    Lines expected = basekeys;
    expected.insert(expected.end(),
                    {"fogdepth", "fogdensitystart", "fogdensity", "fogstart", "fogstep", "fogcolor", "fogfadefactor"});
    EXPECT_EQ(keys(level->field), expected);
    EXPECT_EQ(level->fogstate, kq_base_fogfading) << "fade factor 16";
    EXPECT_EQ(level->fogfadefactor, 16);
    EXPECT_EQ(level->fogtarget.depth, 16);
    EXPECT_EQ(level->fogtarget.red, 255);
    EXPECT_EQ(level->fog.depth, 0) << "fades in from nothing";
    kq_base_uninstall(level);

    // With no fade factor there is nothing to fade: the state is plainly on, and the depth of 16,
    // which before was only the target, is the current depth straight away.
    kq_field_setnamedkeyvalue(level->field, "fogfadefactor", "0");
    kq_base_install(level);
    EXPECT_EQ(level->fogstate, kq_base_fogon);
    EXPECT_EQ(level->fog.depth, 16);
}

// The keys are inserted before the install, which must keep their values and not declare its
// presets over them. The screen mode is needed for the clipping: a width of 640 gives a largest x
// of 639.
TEST_F(kq_baseinstalltest, the_sheet_sets_the_far_clipping_and_the_shadow_render)
{
    kq_screen_freemode();
    kq_screen_insertmode(640, 480, 16, 0, nullptr, nullptr, "console");
    kq_screen_setmode(640, 480, 16, -1, "console");
    level->field = kq_field_new();
    kq_field_insertkey(level->field, "shadowrender", "ga", "string");
    kq_field_insertkey(level->field, "farclipping", "70000", "int1limit(17,8388607)");
    kq_field_insertkey(level->field, "shadowcolor", "1,2,3,4", "color");
    kq_field_insertkey(level->field, "shadowdistance", "2048.0", "float1");
    kq_base_install(level);
    EXPECT_EQ(kq_eng3d_getclippingzmax(), 70000);
    EXPECT_EQ(kq_eng3d_getclippingxmax(), 639);
    EXPECT_EQ(kq_base_getglobalshadowrender(level), 9);
    // The sheet's colour is read alpha first, so "1,2,3,4" gives alpha 1, red 2, green 3 and blue
    // 4.
    int a = 0, r = 0, g = 0, b = 0;
    kq_base_getglobalshadowcolor(level, &a, &r, &g, &b);
    EXPECT_EQ((std::vector<int>{a, r, g, b}), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(kq_base_getglobalshadowdistance(level), 2048.0f);
    kq_base_uninstall(level);
    kq_screen_freemode();
    kq_screen_deallocbuffer();
}

// A package that can't be loaded costs the level its scripts and nothing more: the callback still
// gets all its 256 passes, and a restart meets the same bytes with the same outcome.
TEST_F(kq_baseinstalltest, a_package_that_is_no_class_file_leaves_the_link_null_and_start_goes_on)
{
    const char junk[] = "no class here";
    kq_base_setzoz(level, sizeof junk,
                   static_cast<uint8_t *>(kq_mem_copyallocdebug(junk, sizeof junk, "test", __LINE__)));
    kq_plugin_callbackinsert("kq_base_installcb", reinterpret_cast<kq_tpluginfunction>(alwaysmore), 0);
    kq_base_install(level);
    EXPECT_EQ(level->zovlink, nullptr);
    EXPECT_EQ(level->scriptclass, nullptr);
    EXPECT_EQ(installcalls, 256);
    EXPECT_EQ(kq_base_isinstalled(level), 1);
    kq_base_restart(level);
    EXPECT_EQ(level->zovlink, nullptr);
    EXPECT_EQ(kq_base_isinstalled(level), 1);
}

// A restart loads the package anew, so the counters start from zero: runs is 2 from passes 0 and
// 1, not a continuation of the 2 from the first install.
TEST_F(kq_baseinstalltest, restart_keeps_the_level_installed_and_reruns_the_install_labels_from_pass_0)
{
    package(level, {levelclass});
    kq_base_install(level);
    kq_tzov *before = level->zovlink;
    ASSERT_NE(before, nullptr);
    // Raised by hand, as if the level had asked to quit; the restart must clear it, which the
    // getter shows as -1.
    level->flags |= kq_base_flagquit;
    kq_base_restart(level);
    ASSERT_NE(level->zovlink, nullptr);
    kq_tzov *cls = level->scriptclass;
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(kq_zov_getnbclass(), 1) << "the old package is gone";
    EXPECT_EQ(variable(cls, "runs"), 2) << "a fresh class: two install passes";
    EXPECT_EQ(variable(cls, "pre"), 0) << "preinstall is install's alone";
    EXPECT_EQ(kq_base_isinstalled(level), 1);
    EXPECT_EQ(kq_base_getflagquit(level), -1);
    EXPECT_EQ(kq_base_getinstalledbase(), level);
}

// The package bytes stay with the level after an uninstall, so the second install can load the
// same classes again. The block count is taken between the two rounds and must come out the same
// after the second.
TEST_F(kq_baseinstalltest, uninstall_clears_the_slot_the_class_and_labels_and_leaves_no_block)
{
    package(level, {levelclass, walkerclass});
    addactor("a", "walker");
    // The first run leaves the interpreter's own blocks; a second one adds
    // nothing to them.
    kq_base_install(level);
    kq_base_uninstall(level);
    const int before = liveblocks();
    kq_base_install(level);
    ASSERT_NE(level->scriptclass, nullptr);
    EXPECT_EQ(kq_base_uninstall(level), 0);
    EXPECT_EQ(kq_base_getinstalledbase(), nullptr);
    EXPECT_EQ(kq_base_isinstalled(level), 0);
    EXPECT_EQ(level->scriptclass, nullptr);
    EXPECT_EQ(level->zovlink, nullptr);
    for (int label : level->label)
        EXPECT_EQ(label, -1);
    EXPECT_EQ(level->actor[0]->scriptclass, nullptr);
    EXPECT_EQ(level->projectile, nullptr);
    EXPECT_EQ(level->immediatelight, nullptr);
    EXPECT_EQ(kq_zov_getnbclass(), 0);
    EXPECT_EQ(liveblocks(), before);
    EXPECT_EQ(reports(), Lines{});
}

// Each refused call must report once and change nothing. The cases are a second install of the
// same level and of another, uninstall and restart of a level not in play, and both again while
// the level is being managed. Null is ignored without a report.
TEST_F(kq_baseinstalltest, each_refusal_leaves_the_running_level_intact)
{
    kq_tbase *other = kq_base_new();
    others.push_back(other);
    kq_base_install(level);
    kq_base_install(level);
    kq_base_install(other);
    EXPECT_EQ(reports(), (Lines{kq_base_installedmessage, kq_base_installedmessage}));
    EXPECT_EQ(kq_base_getinstalledbase(), level);
    EXPECT_EQ(kq_base_isinstalled(other), 0);

    EXPECT_EQ(kq_base_uninstall(other), 0);
    kq_base_restart(other);
    EXPECT_EQ(reports(), (Lines{"Error, base is not installed!", "Error, base is not installed!"}));
    EXPECT_EQ(kq_base_getinstalledbase(), level);

    // Set by hand to stand for a call made from inside the level's own managing.
    level->flags |= kq_base_flagmanaging;
    EXPECT_EQ(kq_base_uninstall(level), 0);
    kq_base_restart(level);
    EXPECT_EQ(reports(), (Lines{"Error, base is managing!", "Error, base is managing!"}));
    EXPECT_EQ(kq_base_isinstalled(level), 1);
    EXPECT_EQ(kq_base_getinstalledbase(), level);
    EXPECT_NE(level->immediatelight, nullptr) << "no stop ran";
    // Lowered again, or the uninstall in TearDown would be refused as well and the level freed
    // while in play.
    level->flags &= ~kq_base_flagmanaging;

    kq_base_install(nullptr);
    kq_base_stop(nullptr);
    kq_base_restart(nullptr);
    EXPECT_EQ(kq_base_uninstall(nullptr), 0);
    EXPECT_EQ(reports(), Lines{});
}

TEST_F(kq_baseinstalltest, freeing_the_installed_level_uninstalls_it_first)
{
    package(level, {levelclass});
    kq_base_install(level);
    kq_base_free(level);
    // TearDown frees this member, so it must not keep the pointer.
    level = nullptr;
    EXPECT_EQ(reports(), Lines{kq_base_installedmessage});
    EXPECT_EQ(kq_base_getinstalledbase(), nullptr);
    EXPECT_EQ(kq_zov_getnbclass(), 0);
}

// The start values of lights and boxes must be copied to their current ones, and their sectors
// reset to -1. Shadow records hold names, which are resolved to indices without regard to case.
TEST_F(kq_baseinstalltest, start_places_lights_and_trigger_boxes_and_resolves_the_shadow_names)
{
    kq_tscn3d *room = kq_scn3d_new();
    kq_scn3d_setname(room, "Room");
    kq_scn3d_insertobj3d(room, "wall", 0.0f, 0.0f, 0.0f);
    kq_scn3d_insertobj3d(room, "floor", 0.0f, 0.0f, 0.0f);
    ASSERT_NE(kq_world3d_insertsector(level->world, room), nullptr);
    struct row {
        const char *sector, *object;
        bool scene; // the record keeps the room's scene
        int sectorindex, objectindex;
    };
    // Sector and object found; sector found with no object named; sector found but object unknown,
    // which drops the scene yet keeps the sector index; sector unknown, which leaves the record as
    // it was.
    const row rows[] = {
        {"room", "FLOOR", true, 1, 1},
        {"room", "", true, 1, -1},
        {"room", "gone", false, 1, -1},
        {"nowhere", "floor", false, 77, 77},
    };
    for (const row &r : rows) {
        const int i = kq_base_insertshadow(level, r.sector, r.object);
        ASSERT_GE(i, 0);
        // 77 is no index the test expects from a lookup, so finding it afterwards means the
        // install never wrote the field.
        level->shadow[i].sectorindex = 77;
        level->shadow[i].objectindex = 77;
        level->shadow[i].materialindex = 77;
    }
    kq_tlight *light = kq_base_getindexedlight(level, kq_base_insertlight(level, "lamp"));
    light->firstposx = 5.0f;
    light->firstposy = 6.0f;
    light->firstposz = 7.0f;
    light->currentsector = 3;
    light->animstate = 9;
    kq_str_copy(light->lensflarematerialname, "nothing");
    light->halomaterial = 5;
    light->lensflarematerial = 5;
    kq_teventbox *box = kq_eventbox_new();
    box->firstposx = 1.0f;
    box->firstposy = 2.0f;
    box->firstposz = 3.0f;
    box->currentsector = 4;
    kq_base_inserteventbox(level, box);
    kq_base_install(level);
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        const kq_tbaseshadow &shadow = level->shadow[i];
        EXPECT_EQ(shadow.scn3d == room, rows[i].scene) << i;
        EXPECT_EQ(shadow.sectorindex, rows[i].sectorindex) << i;
        EXPECT_EQ(shadow.objectindex, rows[i].objectindex) << i;
        // The material follows the sector: in a known sector a record without a material name gets
        // -1, in an unknown one the 77 stays.
        EXPECT_EQ(shadow.materialindex, rows[i].sectorindex == 77 ? 77 : -1) << i;
    }
    EXPECT_EQ((std::vector<float>{light->posx, light->posy, light->posz}), (std::vector<float>{5.0f, 6.0f, 7.0f}));
    EXPECT_EQ(light->currentsector, -1);
    EXPECT_EQ(light->animstate, 0);
    EXPECT_EQ(light->halomaterial, 0) << "no name";
    EXPECT_EQ(light->lensflarematerial, -1) << "a name the world lacks";
    EXPECT_EQ((std::vector<float>{box->posx, box->posy, box->posz}), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(box->currentsector, -1);
    EXPECT_EQ(kq_eventbox_isenabled(box), 1);
}

// The messages are fixed before and after the skins; only the number of skin messages depends on
// the level. Three models give 3, ten give 10, and twenty-five still give 10.
TEST_F(kq_baseinstalltest, install_reports_its_progress_with_at_most_ten_skin_messages)
{
    const std::vector<std::pair<int, std::string>> head = {
        {3, "Installing base classes..."}, {4, "Installing base bitmaps..."}, {4, "Installing world3d..."},
        {5, "Installing base models..."}};
    // The world's material install reports its upload.
    const std::vector<std::pair<int, std::string>> tail = {{6, "Installing materials..."},
                                                           {6, "Uploading textures..."},
                                                           {7, "Installing base..."},
                                                           {7, "Installing base parameters..."},
                                                           {7, "Installing base actors..."},
                                                           {7, "Installing base lights..."},
                                                           {7, "Installing base shadows..."},
                                                           {7, "Installing base eventboxes..."},
                                                           {7, "Installing base Zov classes..."},
                                                           {7, "Installing base projectiles..."},
                                                           {7, "Installing base particles..."},
                                                           {7, "Executing base Zov classes..."},
                                                           {8, "Base install finished..."}};
    kq_sys_setprogressbar(nullptr, 0, onprogress);
    // models, skin messages
    const int cases[][2] = {{0, 0}, {3, 3}, {10, 10}, {25, 10}};
    for (const auto &c : cases) {
        kq_tbase *l = kq_base_new();
        others.push_back(l);
        for (int i = 0; i < c[0]; i++)
            kq_base_insertmodel(l, "m");
        // Also drops what uninstalling the previous case may have reported.
        progress.clear();
        kq_base_install(l);
        auto expected = head;
        expected.insert(expected.end(), static_cast<size_t>(c[1]), {5, "Installing skins..."});
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_EQ(progress, expected) << c[0];
        kq_base_uninstall(l);
    }
    // The callback is set for the whole program, so it is taken out before later tests install
    // their levels.
    kq_sys_setprogressbar(nullptr, 0, nullptr);
}

// Scripts stay out only when edit mode is not 0 and fast rendering is on, as in the last two rows;
// either one alone still loads them. The shadow option is independent and decides only the shadow
// flag.
TEST_F(kq_baseinstalltest, fast_rendering_while_editing_leaves_the_scripts_out_and_the_options_set_shadows)
{
    package(level, {levelclass});
    kq_tfield *options = kq_field_new();
    kq_field_insertkey(options, "baseeditor_fastrendering", "0", "bool");
    kq_field_insertkey(options, "render_shadow", "0", "bool");
    kq_sys_setfield(options);
    // edit mode, fast rendering, shadows; whether the scripts load
    const int rows[][4] = {{0, 0, 0, 1}, {1, 0, 1, 1}, {0, 1, 0, 1}, {1, 1, 1, 0}, {2, 1, 0, 0}};
    for (const auto &r : rows) {
        ptr_tbaseed.editmode = r[0];
        kq_field_setnamedkeyint(options, "baseeditor_fastrendering", r[1]);
        kq_field_setnamedkeyint(options, "render_shadow", r[2]);
        kq_base_install(level);
        EXPECT_EQ(level->zovlink != nullptr, r[3] == 1) << r[0] << r[1];
        EXPECT_EQ(level->scriptclass != nullptr, r[3] == 1) << r[0] << r[1];
        EXPECT_EQ(level->flags, kq_base_flaginstalled | (r[2] != 0 ? kq_base_flagshadow : 0u)) << r[2];
        if (level->scriptclass != nullptr) {
            EXPECT_EQ(variable(level->scriptclass, "pre"), 1);
        }
        // A restart loads the package again and must make the same choice as the install did.
        kq_base_restart(level);
        EXPECT_EQ(level->zovlink != nullptr, r[3] == 1) << "restart " << r[0] << r[1];
        kq_base_uninstall(level);
    }
    ptr_tbaseed.editmode = 0;
    // The options are detached before they are freed, so the system never holds a freed sheet.
    kq_sys_setfield(nullptr);
    kq_field_free(options);
}

// No package is used, so uninstall leaves the class loaded and its variable can still be read. The
// two buffers get different values to tell the runs apart: a's would give 5 + 100 = 105, b's gives
// 7 + 100 = 107, and b runs last.
TEST_F(kq_baseinstalltest, stop_runs_each_actor_uninstall_label_over_its_own_buffer)
{
    // Compiled here, the class outlives the level's play.
    kq_tzov *cls = compile(walkerclass);
    ASSERT_NE(cls, nullptr);
    kq_tactor *a = addactor("a", "walker");
    kq_tactor *b = addactor("b", "walker");
    kq_plugin_callbackinsert("kq_base_installcb", reinterpret_cast<kq_tpluginfunction>(clonebuffers), 0);
    kq_base_install(level);
    const int walks = kq_zov_getnamedclonedvar(cls, "walks");
    ASSERT_NE(a->clonedvar, nullptr);
    ASSERT_NE(b->clonedvar, nullptr);
    kq_zov_setclonedvarint(cls, static_cast<kq_uzovvar *>(a->clonedvar), walks, 5);
    kq_zov_setclonedvarint(cls, static_cast<kq_uzovvar *>(b->clonedvar), walks, 7);
    kq_base_uninstall(level);
    EXPECT_EQ(variable(cls, "walks"), 107) << "the last run began from b's buffer";
    // The buffers go with the play; an actor keeps neither a buffer nor a class after the
    // uninstall.
    EXPECT_EQ(a->clonedvar, nullptr);
    EXPECT_EQ(a->scriptclass, nullptr);
}

namespace {

int projectileowners = 0;

// Counts calls only; the argument is not needed, because the test compares the total with the
// number of projectiles.
void onprojectileowner(void *)
{
    projectileowners++;
}

} // namespace

// Merge into, world replacement, material rebuild and check would free the
// world, skins, materials or actors in play.
TEST_F(kq_baseinstalltest, whole_level_edits_refuse_the_running_level)
{
    kq_tactor *lost = addactor("lost", "nobody");
    kq_base_install(level);
    // Empties the console, so the comparison below sees the four refusals alone.
    reports();
    // The level has a single model, index 0, so this actor points at none. It must still be there
    // after the refused check.
    lost->modelindex = 5; // what the check would delete
    kq_tworld3d *world = level->world;
    kq_tbase *source = kq_base_new();
    others.push_back(source);
    kq_base_insertmodel(source, "extra");
    // Made by the test and never taken over, which is why the test frees it at the end.
    kq_tworld3d *replacement = kq_world3d_createemptyworld3d();
    kq_base_merge(level, source);
    kq_base_insertworld3d(level, replacement);
    kq_base_purgeworld3d(level);
    kq_base_check(level);
    EXPECT_EQ(reports(), Lines(4, kq_base_installedmessage));
    EXPECT_EQ(level->world, world);
    EXPECT_EQ(kq_world3d_isinstalled(world), 1);
    EXPECT_EQ(kq_base_getnbmodel(level), 1);
    ASSERT_EQ(kq_base_getnbactor(level), 1);
    EXPECT_EQ(kq_base_getindexedactor(level, 0), lost);
    EXPECT_NE(level->message, nullptr) << "the actors' message pool";
    // Put back to the existing model before TearDown uninstalls the level.
    lost->modelindex = 0;
    kq_world3d_free(replacement); // a refused world stays the caller's
}

// The projectile list exists only while the level is in play, so the cells are inserted after the
// install. Three projectiles must give exactly three owner calls: fewer would mean one was dropped
// silently, more that one was ended twice.
TEST_F(kq_baseinstalltest, stop_ends_every_projectile_with_one_owner_call)
{
    kq_base_install(level);
    // SetUp does not reset this counter, so the test does it itself.
    projectileowners = 0;
    for (int i = 0; i < 3; i++) {
        auto *p = static_cast<kq_tactor *>(kq_xarray_insertcellfirstdebug(level->projectile, "test", __LINE__));
        ASSERT_NE(p, nullptr);
        // Each projectile is registered as its own parent, so the call can be counted without
        // building a separate owner.
        kq_actor_setparentclass(p, p, onprojectileowner);
    }
    kq_base_uninstall(level);
    EXPECT_EQ(projectileowners, 3);
    EXPECT_EQ(level->projectile, nullptr);
}
