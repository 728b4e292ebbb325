/*
 * Checks the script binding of the path functions: the registered rows, the declared header and
 * the thunks. The thunk tests share a path of two keys on the x axis, at 0 and 10, so the expected
 * points and distances can be worked out by hand. Arguments go into numbered slots, and outputs
 * come back in the slots of their own parameters. Fillers of 9 show which outputs were really
 * written.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kq_bindrow.h"
#include "kq_file.h"
#include "kq_path.h"
#include "kq_path_bind.h"
#include "kq_plugin.h"
#include "kq_scn3d.h"
#include "kq_testbindheader.h"
#include "kq_testbindrows.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testzov.h"
#include "kq_zov.h"

namespace {

// The functions in their registration order, by result kind.
const std::vector<Group> kGroups = {
    {'i', "ginstall"},
    {'p', "getparentclass"},
    {'i', "setparentclass"},
    {'p', "new load loadchunck"},
    {'i', "save savechunck free addref getref deleteall"},
    {'p', "copy getname"},
    {'i', "setname importscn3d move getnbkey insertkey deletekey getanimationspeed setanimationspeed"},
    {'f', "getmaxcount getcount"},
    {'i', "setcount getkey setkey getcurrentkey tessellate recaletofloor"},
    {'f', "getdistancefrompoint"},
    {'i', "getcollisionid setcollisionid getsector setsector testcol3dcylinder testcol3dsphere property"},
};

// Rows without a handle test, and the two savers the sweep leaves alone.
bool unguarded(const std::string &name)
{
    // Six names, which leaves the 38 - 6 = 32 rows that the null sweep expects to be refused. A
    // thunk that gains or loses its null test changes this list and both numbers there.
    return name == "kq_path_ginstall" || name == "kq_path_new" || name == "kq_path_load" ||
           name == "kq_path_loadchunck" || name == "kq_path_save" || name == "kq_path_savechunck";
}

using kq_path_registry = kq_testbind;

TEST_F(kq_path_registry, importing_all_registers_the_38_names_in_order_with_their_kinds)
{
    const std::vector<Expected> want = kq_testbind_expected("kq_path", kGroups);
    ASSERT_EQ(want.size(), 38u);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultint), 29);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultvoid), 6);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultfloat), 3);
    kq_testbind_checkimportall(kq_path_getbinding, kq_path_ginstall, want);
}

TEST_F(kq_path_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    kq_testbind_checkanswers("kq_path", kq_path_ginstall, 38,
                             {"tolvenarkq.kq_pat", "tolvenarkq.kq_pathfind", "tolvenarkq.kq_geom", ""});
    // The registry is taken down and set up again so that the count starts from nothing; All in
    // mixed case must then give the same 38 rows.
    kq_plugin_uninstall();
    kq_plugin_install();
    setimport("All", 1);
    EXPECT_EQ(kq_path_ginstall(), 1);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 38);
}

using kq_path_header = kq_testbindheader;

TEST_F(kq_path_header, a_fresh_compile_declares_the_written_header)
{
    int n = 0;
    const kq_tzovbinding *table = kq_path_getbinding(&n);
    kq_tzovcompilestate &st = importheader("KQ_Path", kq_path_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_path_getheader(), table, n, {}, nullptr, 0,
                            {"kq_tdeleteparentclass", "kq_tzov", "kq_tscn3d", "kq_tworld3d", "kq_tpath"}, "kq_path",
                            "kq_tpath");
    const char *const lines[] = {
        "declareexternfunction kq_tpath,kq_path_new,nothing",
        "declareexternfunction float,kq_path_getmaxcount,kq_tpath,ptr_tpath,int,flagloop",
        "declareexternfunction nothing,kq_path_getcurrentkey,kq_tpath,ptr_tpath,rfloat,posx,rfloat,posy,rfloat,posz,"
        "rint,angx,rint,angy,rint,angz",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines), 3);
    kq_filememory_uninstall("m.zov");
}

// ---- thunks through the callback slots ----

constexpr char kq_path_source[] = "sources/kq_path";

class kq_path_thunks : public kq_testbindrows<kq_path_getbinding, kq_path_source> {
protected:
    void SetUp() override
    {
        kq_testbind::SetUp();
        setimport("all", 1);
        ASSERT_EQ(kq_path_ginstall(), 1);
        path = kq_path_new();
        ASSERT_NE(path, nullptr);
        kq_path_setanimationspeed(path, 65536);
        kq_path_setcollisionid(path, 1);
        for (int i = 0; i < 2; i++)
            kq_path_insertkey(path, i);
        // The position comes first, then the angles: key 0 has x = 0 and angle 8000, key 1 has x =
        // 10 and angle 100. The short turn between them crosses the end of the circle, which the
        // current key test below depends on.
        kq_path_setkey(path, 0, 0, 0, 0, 8000, 0, 0);
        kq_path_setkey(path, 1, 10, 0, 0, 100, 0, 0);
    }
    void TearDown() override
    {
        kq_path_free(path);
        kq_testbind::TearDown();
    }
    kq_tpath *path = nullptr;
};

TEST_F(kq_path_thunks, a_null_path_is_reported_with_the_module_and_its_own_line_and_gives_zero)
{
    kq_testhooks hooks(capture);
    // The path sits in the third slot only. deletekey and deleteall are among the refused rows, so
    // two keys left afterwards show that neither reached it.
    const refusals r = refusedrows(unguarded, {nullptr, nullptr, path});
    EXPECT_EQ(r.refused, 38 - 6);
    EXPECT_EQ(r.lines, 32u) << "each row reports its own line";
    EXPECT_EQ(kq_path_getnbkey(path), 2) << "the path in the later slots is left alone";
}

TEST_F(kq_path_thunks, importscn3d_reports_a_null_scene_and_takes_a_real_one)
{
    kq_testhooks hooks(capture);
    // The null scene has to come first: importing the new, still empty scene replaces the two keys
    // and leaves 0.
    slots({path, nullptr});
    const kq_tbindoutcome o = call("kq_path_importscn3d");
    EXPECT_EQ(o.errors, 1);
    EXPECT_EQ(kq_path_getnbkey(path), 2);
    kq_tscn3d *s = kq_scn3d_new();
    slots({path, s});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_path_importscn3d")), 0);
    EXPECT_EQ(kq_path_getnbkey(path), 0);
    kq_scn3d_free(s);
}

TEST_F(kq_path_thunks, the_key_getters_write_back_floats_and_ints)
{
    kq_testhooks hooks(capture);
    slots({path});
    // Slot 1 is the key number, slots 2 to 4 are the position and slot 5 is the first angle, so
    // key 1 gives 10, 0, 0 and 100.
    kq_plugin_callbacksetintparameter(1, 1);
    setfloats(2, {9, 9, 9});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_path_getkey")), 0);
    EXPECT_EQ(floats(2, 3), (std::vector<float>{10, 0, 0}));
    EXPECT_EQ(kq_plugin_callbackgetintparameter(5), 100);

    // Three quarters of the way from key 0 to key 1: x is 0.75 * 10 = 7.5. The angle takes the
    // short way round, where 100 counts as 8292, so it becomes 8000 + 0.75 * 292 = 8219 and is not
    // brought back below 8192.
    kq_path_setcount(path, 0.75f);
    slots({path});
    setfloats(1, {9, 9, 9});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_path_getcurrentkey")), 0);
    EXPECT_EQ(floats(1, 3), (std::vector<float>{7.5f, 0, 0}));
    EXPECT_EQ(kq_plugin_callbackgetintparameter(4), 8219);

    slots({path});
    // The point 4, 0, -3 lies 3 away from the path. Slots 1 to 3 take it in and give back the
    // nearest point on the path, 4, 0, 0.
    setfloats(1, {4, 0, -3});
    kq_plugin_callbacksetintparameter(4, 9);
    EXPECT_EQ(kq_plugin_callbackrunfloatfunction(fn("kq_path_getdistancefrompoint")), 3.0f);
    EXPECT_EQ(floats(1, 3), (std::vector<float>{4, 0, 0}));
    EXPECT_EQ(kq_plugin_callbackgetintparameter(4), 0);

    slots({path});
    kq_plugin_callbacksetintparameter(1, 1);
    EXPECT_EQ(kq_plugin_callbackrunfloatfunction(fn("kq_path_getmaxcount")), 2.0f);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

TEST_F(kq_path_thunks, the_collision_outputs_are_written_back_whatever_the_result)
{
    kq_testhooks hooks(capture);
    slots({path});
    kq_plugin_callbacksetintparameter(1, 1);
    // The sphere at 4, 0, 1 has radius 2 and is only 1 away from the path, so it touches. It comes
    // back moved out to z = 2, one radius away, with the direction 0, 0, 1 behind it.
    setfloats(2, {4, 0, 1, 2, 9, 9, 9, 9, 9, 9});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_path_testcol3dsphere")), 1);
    EXPECT_EQ(floats(6, 6), (std::vector<float>{4, 0, 2, 0, 0, 1}));

    slots({path});
    kq_plugin_callbacksetintparameter(1, 1);
    // Slots 6 to 8 are input and output at once: the point 4, 0, 5 goes in, and 4, 0, 0 on the
    // path comes out.
    setfloats(2, {4, 0, -5, 1, 4, 0, 5, 9, 9, 9});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_path_testcol3dcylinder")), 1);
    EXPECT_EQ(floats(6, 6), (std::vector<float>{4, 0, 0, 0, 0, 1}));

    slots({path});
    kq_plugin_callbacksetintparameter(1, 2);
    // Without a hit the point 3, 4, 5 comes back as it went in, yet the fillers behind it still
    // become 0, -1, 0. Changed outputs are therefore no sign of a hit; only the result is.
    setfloats(2, {20, 0, 0, 1, 3, 4, 5, 9, 9, 9});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_path_testcol3dcylinder")), 0);
    EXPECT_EQ(floats(6, 6), (std::vector<float>{3, 4, 5, 0, -1, 0}));
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

} // namespace
