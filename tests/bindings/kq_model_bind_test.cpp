/*
 * Checks the model binding from three sides: the function table and its import, the script header
 * declared for it, and the thunks that carry slot values to the model functions. The table test
 * works from the names in kGroups, whose order is the registration order. The thunk tests run on
 * one level holding one model: they fill the callback slots, call a row by name, and read back its
 * result, its slots and the captured console. A row given a null handle that it tests must report
 * one error and leave the model alone.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kq_base.h"
#include "kq_bindrow.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_model.h"
#include "kq_model_bind.h"
#include "kq_plugin.h"
#include "kq_scn3d.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_testbindheader.h"
#include "kq_testbindrows.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_zov.h"

namespace {

// Every script function of the models in its registration order, by result
// kind.
const std::vector<Group> kGroups = {
    {'i', "ginstall setparentclass save savechunck free addref getref setfield insertskin insertskinlod "
          "deleteskin setcustomskin insertanim cloneanim uncloneanim replaceanim deleteanim insertweld deleteweld "
          "getdynamiclighttype setdynamiclighttype getflagmirrorcolcylinder setflagmirrorcolcylinder "
          "getflagdynamiccolcylinder setflagdynamiccolcylinder getflagdynamiccollision setflagdynamiccollision "
          "getflagdynamicgeom setflagdynamicgeom getflagnostaticgeom setflagnostaticgeom getmass setmass setname "
          "autocol3dcylinder getcolcylinder setcolcylinder insertgroupanim deletegroupanim freegroupanim "
          "getnbgroupanim getnamedgroupanim getgroupanimindex getgroupanimnbanim getgroupanimindexanim "
          "getrandomgroupanim checkgroupanim"},
    {'p', "getparentclass new load loadchunck getfield getcustomskin getname getskin getindexedgroupanim "
          "getgroupanimname"},
};

using kq_model_registry = kq_testbind;

// kq_testbind_expected turns kGroups into 57 full names with their result kinds, 47 int and 10
// pointer. The table is compared with that list row by row; then the import is run and each
// function must sit at the same index in the plugin.
TEST_F(kq_model_registry, importing_all_registers_the_57_rows_in_order_with_their_kinds)
{
    const std::vector<Expected> want = kq_testbind_expected("kq_model", kGroups);
    ASSERT_EQ(want.size(), 57u);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultint), 47);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultvoid), 10);
    int n = 0;
    const kq_tzovbinding *table = kq_model_getbinding(&n);
    // Fatal on a mismatch, since the loops below index want and table with the same i.
    ASSERT_EQ(n, static_cast<int>(want.size()));
    for (int i = 0; i < n; i++) {
        EXPECT_EQ(table[i].name, want[i].name) << i;
        EXPECT_EQ(table[i].result, want[i].result) << want[i].name;
    }
    setimport("all", 1);
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    ASSERT_EQ(kq_model_ginstall(), 1);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), n);
    for (int i = 0; i < n; i++) {
        kq_tplugincallback *e = kq_plugin_callbackgetnamedfunction(want[i].name.c_str());
        ASSERT_NE(e, nullptr) << want[i].name;
        EXPECT_EQ(kq_plugin_callbackgetindex(e), i) << want[i].name;
    }
}

TEST_F(kq_model_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    int n = 0;
    kq_model_getbinding(&n);
    // Among the refused names one has a letter too many and one a letter too few, so a comparison
    // of prefixes alone would fail here.
    kq_testbind_checkanswers("kq_model", kq_model_ginstall, n,
                             {"tolvenarkq.kq_modele", "tolvenarkq.kq_mode", "tolvenarkq.kq_light", ""});
}

using kq_model_header = kq_testbindheader;

TEST_F(kq_model_header, a_fresh_compile_declares_the_57_names_the_light_types_and_the_types)
{
    int n = 0;
    const kq_tzovbinding *table = kq_model_getbinding(&n);
    int nbconstant = 0;
    const kq_tbindconstant *constants = kq_model_getconstants(&nbconstant);
    ASSERT_EQ(nbconstant, 5);
    const char *const names[] = {"kq_modeldynamiclighttype_none", "kq_modeldynamiclighttype_envlight",
                                 "kq_modeldynamiclighttype_mullight", "kq_modeldynamiclighttype_parallellight",
                                 "kq_modeldynamiclighttype_fulllight"};
    // The light types are numbered by position: none is 0, envlight 1, and so on up to fulllight
    // at 4.
    for (int i = 0; i < 5; i++) {
        EXPECT_STREQ(constants[i].name, names[i]);
        EXPECT_EQ(constants[i].value, i);
    }
    const std::vector<std::string> unbound;
    kq_tzovcompilestate &st = importheader("KQ_Model", kq_model_ginstall);
    EXPECT_EQ(st.nbfunction, 57);
    kq_testbind_checkheader(st, cls(), *kq_model_getheader(), table, n, unbound, constants, nbconstant,
                            kq_testbind_words("kq_tdeleteparentclass kq_tzov kq_tbase kq_tworld3d kq_tfield "
                                              "kq_tscn3d kq_tskin kq_tmodel"),
                            "kq_model", "kq_tmodel");
    // Three shapes of declaration: outputs marked rfloat, a function without arguments, and one
    // that takes three handles.
    const char *const lines[] = {
        "declareexternfunction nothing,kq_model_getcolcylinder,kq_tmodel,ptr_tmodel,rfloat,size,rfloat,radius",
        "declareexternfunction kq_tmodel,kq_model_new,nothing",
        "declareexternfunction nothing,kq_model_insertskin,kq_tbase,ptr_tbase,kq_tmodel,ptr_tmodel,kq_tscn3d,"
        "ptr_tscn3d",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines), 3);
    kq_filememory_uninstall("m.zov");
}

// ---- thunks through the callback slots ----

constexpr char kSource[] = "sources/kq_model";

class kq_model_thunks : public kq_testbindrows<kq_model_getbinding, kSource> {
protected:
    // The import comes before any row is looked up, and the level is made once the scratch buffer
    // and the stream are installed. TearDown undoes the steps in reverse.
    void SetUp() override
    {
        kq_testbindrows::SetUp();
        kq_mem_nofreelist();
        setimport("all", 1);
        ASSERT_EQ(kq_model_ginstall(), 1);
        kq_scratchbuffer_install();
        kq_stream_install();
        level = kq_base_new();
        // insertmodel returns an index, which getindexedmodel turns into the pointer that the
        // tests put into the slots.
        model = kq_base_getindexedmodel(level, kq_base_insertmodel(level, "m"));
        ASSERT_NE(model, nullptr);
    }
    void TearDown() override
    {
        // The model is not freed on its own, as it was inserted into this level.
        kq_base_free(level);
        kq_stream_uninstall();
        kq_scratchbuffer_uninstall();
        kq_mem_usefreelist();
        kq_testbindrows::TearDown();
    }
    kq_tbase *level = nullptr;
    kq_tmodel *model = nullptr;
};

// Rows left out of the null test: slot 0 of ginstall is a class that may be null, and new takes no
// argument.
bool untested(const std::string &name)
{
    return name == "kq_model_ginstall" || name == "kq_model_new";
}

TEST_F(kq_model_thunks, a_null_first_argument_is_reported_from_the_source_with_the_rows_own_line)
{
    kq_testhooks hooks(capture);
    int n = 0;
    kq_model_getbinding(&n);
    // Slot 0 is null while slots 1 and 2 hold a real model, so the refusal must come from the
    // first argument. getnamedgroupanim and getgroupanimindex answer -1, every other tested row 0.
    const refusals r = refusedrows(untested, {nullptr, model, model}, [](const std::string &name) { return name == "kq_model_getnamedgroupanim" || name == "kq_model_getgroupanimindex" ? -1L : 0L; });
    // 57 rows less the two left out gives 55 refusals.
    EXPECT_EQ(r.refused, n - 2);
    EXPECT_EQ(r.lines, static_cast<size_t>(r.refused)) << "each row reports its own line";
    // addref and free were among the refused rows; the model in the later slots keeps its count of
    // 0.
    EXPECT_EQ(kq_model_getref(model), 0);
}

// The skin rows test the level, the model and the scene, each on its own
// line; the clip rows the model and the scene.
TEST_F(kq_model_thunks, the_skin_and_clip_rows_refuse_each_null_handle)
{
    kq_testhooks hooks(capture);
    kq_tscn3d *scene = kq_scn3d_new();
    // Each case has its null at the place under test and real handles before it, so the check on
    // that place is the one reached.
    const struct {
        const char *name;
        void *a, *b, *c;
    } cases[] = {
        {"kq_model_insertskin", level, nullptr, scene},
        {"kq_model_insertskin", level, model, nullptr},
        {"kq_model_insertskinlod", level, nullptr, scene},
        {"kq_model_insertskinlod", level, model, nullptr},
        {"kq_model_deleteskin", level, nullptr, nullptr},
        {"kq_model_insertanim", model, nullptr, nullptr},
        {"kq_model_replaceanim", model, nullptr, nullptr},
    };
    std::set<std::string> lines;
    for (const auto &c : cases) {
        slots({c.a, c.b, c.c});
        const kq_tbindoutcome o = call(c.name);
        ASSERT_EQ(o.errors, 1) << c.name;
        ASSERT_EQ(capture.console.size(), 5u) << c.name;
        // Element 4 is the last of the five lines of a report and carries the C line; seven cases
        // must give seven different ones. The console is cleared so that the next report starts at
        // element 0 again.
        lines.insert(capture.console[4]);
        capture.console.clear();
    }
    EXPECT_EQ(lines.size(), 7u);
    // No refused call hung a skin on the model, so the scene is still the test's to free.
    EXPECT_EQ(model->skin, nullptr);
    kq_scn3d_free(scene);
}

TEST_F(kq_model_thunks, getcolcylinder_writes_size_and_radius_back_and_a_refused_call_writes_nothing)
{
    // 12.5 and 3.25 are exact in binary, so they can be compared for equality. The 9 placed in
    // both slots before each call shows whether the call wrote there.
    kq_model_setcolcylinder(model, 12.5f, 3.25f);
    kq_testhooks hooks(capture);
    slots({model});
    setfloats(1, {9, 9});
    EXPECT_EQ(call("kq_model_getcolcylinder").errors, 0);
    EXPECT_EQ(floats(1, 2), (std::vector<float>{12.5f, 3.25f}));
    slots({nullptr});
    setfloats(1, {9, 9});
    EXPECT_EQ(call("kq_model_getcolcylinder").errors, 1);
    EXPECT_EQ(floats(1, 2), (std::vector<float>{9, 9}));
}

TEST_F(kq_model_thunks, the_free_row_passes_the_world_on_and_new_checks_nothing)
{
    kq_testhooks hooks(capture);
    slots({});
    kq_tmodel *made = static_cast<kq_tmodel *>(kq_plugin_callbackrunvoidfunction(fn("kq_model_new")));
    ASSERT_NE(made, nullptr);
    kq_model_setmass(made, 3);
    slots({made});
    EXPECT_EQ(call("kq_model_getmass").result, 3);
    slots({made, nullptr});
    // The -1 comes with an empty console, so it is the function's own answer and not a refusal by
    // the thunk, which would have left a report.
    EXPECT_EQ(call("kq_model_free").result, -1);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

} // namespace
