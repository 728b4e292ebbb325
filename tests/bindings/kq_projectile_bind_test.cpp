/*
 * Checks the script binding of the projectile module from three sides: the names an import
 * registers, the header a compile declares, and what the registered functions do when called
 * through the plugin's parameter slots. The registry and header tests need nothing beyond the
 * shared fixtures. The thunk tests first install a level with one model, then fill slots by index,
 * run a function found by its script name and look at the projectile it made or changed. Captured
 * console lines tell a reported refusal from a silent null.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_base.h"
#include "kq_bindrow.h"
#include "kq_file.h"
#include "kq_model.h"
#include "kq_plugin.h"
#include "kq_projectile.h"
#include "kq_projectile_bind.h"
#include "kq_sys.h"
#include "kq_testbindheader.h"
#include "kq_testbindrows.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testzov.h"
#include "kq_weapon.h"
#include "kq_xarray.h"
#include "kq_zov.h"

namespace {

// The functions in their registration order, by result kind.
const std::vector<Group> kGroups = {
    {'i', "ginstall delete manage"},
    {'p', "create getactor getweapon"},
};

using kq_projectile_registry = kq_testbind;

TEST_F(kq_projectile_registry, importing_all_registers_the_6_names_in_order_with_their_kinds)
{
    // Three names stand under 'i' and three under 'p', which gives the 6 rows and the split of 3
    // and 3 checked below.
    const std::vector<Expected> want = kq_testbind_expected("kq_projectile", kGroups);
    ASSERT_EQ(want.size(), 6u);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultint), 3);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultvoid), 3);
    kq_testbind_checkimportall(kq_projectile_getbinding, kq_projectile_ginstall, want);
}

TEST_F(kq_projectile_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    // Two of the refused names are one letter short and one letter long, so a comparison by prefix
    // would be caught.
    kq_testbind_checkanswers("kq_projectile", kq_projectile_ginstall, 6,
                             {"tolvenarkq.kq_projectil", "tolvenarkq.kq_projectiles", "tolvenarkq.kq_weapon", ""});
}

using kq_projectile_header = kq_testbindheader;

TEST_F(kq_projectile_header, a_fresh_compile_declares_the_written_header)
{
    int n = 0;
    const kq_tzovbinding *table = kq_projectile_getbinding(&n);
    kq_tzovcompilestate &st = importheader("KQ_Projectile", kq_projectile_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_projectile_getheader(), table, n, {}, nullptr, 0,
                            {"kq_tzov", "kq_tactor", "kq_tweapon", "kq_tprojectile"}, "kq_projectile",
                            "kq_tprojectile");
    const char *const lines[] = {
        "declareexternfunction kq_tprojectile,kq_projectile_create,int,nummodel,kq_tweapon,ptr_tweapon,kq_tzov,"
        "ptr_tzov,int,labelinstall,int,labeluninstall,int,labelmanage,float,posx,float,posy,float,posz,int,angx,"
        "int,angy,int,angz",
        "declareexternfunction nothing,kq_projectile_manage,nothing",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines), 2);
    kq_filememory_uninstall("m.zov");
}

// ---- thunks through the callback slots ----

constexpr char kq_projectile_source[] = "sources/kq_projectile";

// An installed level of one model and its projectile list.
class kq_projectile_thunks : public kq_testbindrows<kq_projectile_getbinding, kq_projectile_source> {
protected:
    // The import has to succeed before a test can find a function by name. The level gets its
    // model and its projectile list before the global points at it, because neither create nor
    // manage takes a level as an argument.
    void SetUp() override
    {
        kq_testbind::SetUp();
        setimport("all", 1);
        ASSERT_EQ(kq_projectile_ginstall(), 1);
        model = kq_model_new();
        // One model means that index 0 is the sole valid one; the create test uses index 1 to get
        // a null.
        level.nbmodel = 1;
        level.model = &model;
        level.projectile = kq_xarray_newfreelist(sizeof(kq_tprojectile));
        ptr_tglobalbase.installedlevel = &level;
        weapon = kq_weapon_new();
    }
    void TearDown() override
    {
        // Cleared before the list and the model are freed, so the global does not point at
        // released memory.
        ptr_tglobalbase.installedlevel = nullptr;
        kq_xarray_free(level.projectile);
        kq_model_free(model, nullptr);
        kq_weapon_free(weapon);
        kq_testbind::TearDown();
    }
    kq_tbase level = {};
    kq_tmodel *model = nullptr;
    kq_tweapon *weapon = nullptr;
};

TEST_F(kq_projectile_thunks, a_null_projectile_is_reported_by_delete_getactor_and_getweapon)
{
    kq_testhooks hooks(capture);
    const refusals r = refusedrows(
        [](const std::string &name) {
            return name == "kq_projectile_ginstall" || name == "kq_projectile_create" ||
                   name == "kq_projectile_manage";
        },
        {nullptr});
    EXPECT_EQ(r.refused, 3);
    EXPECT_EQ(r.lines, 3u) << "each row reports its own line";
}

TEST_F(kq_projectile_thunks, create_reads_its_twelve_arguments_and_refuses_nothing_itself)
{
    kq_testhooks hooks(capture);
    slots({nullptr, weapon, nullptr});
    // Slots follow the declared argument order: 0 model, 1 weapon, 2 zov, 3 to 5 labels, 6 to 8
    // position, 9 to 11 angles.
    ints({{0, 0}, {3, -1}, {4, -1}, {5, -1}, {9, 100}, {10, 200}, {11, 300}});
    setfloats(6, {1.5f, -2.0f, 3.0f});
    kq_plugin_callbacksetvoidparameter(1, weapon);
    kq_plugin_callbacksetvoidparameter(2, nullptr);
    auto *p = static_cast<kq_tprojectile *>(kq_plugin_callbackrunvoidfunction(fn("kq_projectile_create")));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->weapon, weapon);
    EXPECT_EQ(std::vector<float>(p->actor.pos, p->actor.pos + 3), std::vector<float>({1.5f, -2.0f, 3.0f}));
    EXPECT_EQ(std::vector<int>(p->actor.ang, p->actor.ang + 3), std::vector<int>({100, 200, 300}));
    EXPECT_EQ(p->actor.label[kq_actor_labelmanage], -1);

    kq_plugin_callbacksetintparameter(0, 1);
    EXPECT_EQ(call("kq_projectile_create").result, 0) << "no such model: null, no report";
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);

    slots({p});
    // The actor is expected at the projectile's own address, so it has to stay the first member of
    // the record.
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_projectile_getactor")), p);
    slots({p});
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_projectile_getweapon")), weapon);
    kq_sys_forcetimer(16);
    slots({});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_projectile_manage")), 0);
    kq_sys_forcetimer(0);
    // The record must still be readable after manage has flagged it, as delete is a separate call
    // further down.
    EXPECT_EQ(p->actor.flags & kq_actor_flagdead, kq_actor_flagdead) << "a weapon of life 0 ends it";
    slots({p});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_projectile_delete")), 0);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

} // namespace
