/*
 * Checks the script binding of the event boxes: its registered rows, its compiled header, and its
 * thunks called through the callback slots. Slot 0 carries the box, and arguments and outputs
 * follow from slot 1, so the tests fill slots, run a row and read the slots again. Output slots
 * are preset to recognisable numbers to tell a write from a leftover. Collision results are
 * compared with fixed geometry or with a direct engine call.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kq_bindrow.h"
#include "kq_eventbox.h"
#include "kq_eventbox_bind.h"
#include "kq_file.h"
#include "kq_plugin.h"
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
    {'i', "save savechunck free addref getref"},
    {'p', "copy getname"},
    {'i', "setname"},
    {'p', "getfield"},
    {'i', "setfield getcurrentsector enable disable isenabled getfirstpos setfirstpos getpos setpos gettype "
          "settype"},
    {'f', "getradius"},
    {'i', "setradius getsize setsize getang setang getcollisionid setcollisionid test testcol3dcylinder "
          "testcol3dsphere"},
};

// Names the four rows left out of the null test, because they do not start from an existing box.
// The null test subtracts this number, so a new row without a box must be added here and there.
bool unguarded(const std::string &name)
{
    return name == "kq_eventbox_ginstall" || name == "kq_eventbox_new" || name == "kq_eventbox_load" ||
           name == "kq_eventbox_loadchunck";
}

using kq_eventbox_registry = kq_testbind;

// The totals follow from kGroups: seven 'p' functions give void results, getradius is the lone
// float, and the other 29 give ints, which adds up to 37.
TEST_F(kq_eventbox_registry, importing_all_registers_the_37_names_in_order_with_their_kinds)
{
    const std::vector<Expected> want = kq_testbind_expected("kq_eventbox", kGroups);
    ASSERT_EQ(want.size(), 37u);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultint), 29);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultvoid), 7);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultfloat), 1);
    kq_testbind_checkimportall(kq_eventbox_getbinding, kq_eventbox_ginstall, want);
}

TEST_F(kq_eventbox_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    kq_testbind_checkanswers("kq_eventbox", kq_eventbox_ginstall, 37,
                             {"tolvenarkq.kq_eventbo", "tolvenarkq.kq_eventboxes", "tolvenarkq.kq_geom", ""});
    // Starts again with an empty plugin table, so the 37 counted below come from this one install.
    // The capital in "All" shows that the import word is matched without regard to case.
    kq_plugin_uninstall();
    kq_plugin_install();
    setimport("All", 1);
    EXPECT_EQ(kq_eventbox_ginstall(), 1);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 37);
}

using kq_eventbox_header = kq_testbindheader;

TEST_F(kq_eventbox_header, a_fresh_compile_declares_the_written_header)
{
    int n = 0;
    const kq_tzovbinding *table = kq_eventbox_getbinding(&n);
    kq_tzovcompilestate &st = importheader("KQ_EventBox", kq_eventbox_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_eventbox_getheader(), table, n, {}, nullptr, 0,
                            {"kq_tdeleteparentclass", "kq_tzov", "kq_tfield", "kq_teventbox"}, "kq_eventbox",
                            "kq_teventbox");
    // The angles are declared rint while the collision outputs are rfloat. The slot tests below
    // rely on that split: they read getang through integer slots and the rest through float slots.
    const char *const lines[] = {
        "declareexternfunction kq_teventbox,kq_eventbox_new,nothing",
        "declareexternfunction float,kq_eventbox_getradius,kq_teventbox,ptr_teventbox",
        "declareexternfunction nothing,kq_eventbox_getang,kq_teventbox,ptr_teventbox,rint,x,rint,y,rint,z",
        "declareexternfunction int,kq_eventbox_testcol3dsphere,kq_teventbox,ptr_teventbox,int,mask,float,posx,"
        "float,posy,float,posz,float,radius,rfloat,outx,rfloat,outy,rfloat,outz,rfloat,normx,rfloat,normy,rfloat,"
        "normz",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines), 4);
    kq_filememory_uninstall("m.zov");
}

// ---- thunks through the callback slots ----

constexpr char kq_eventbox_source[] = "kq_eventbox";

// Gives every test a fresh box with no added references and frees it afterwards. A test that frees
// a box through a row therefore has to make its own, or this one would be freed twice.
class kq_eventbox_thunks : public kq_testbindrows<kq_eventbox_getbinding, kq_eventbox_source> {
protected:
    void SetUp() override
    {
        kq_testbind::SetUp();
        setimport("all", 1);
        ASSERT_EQ(kq_eventbox_ginstall(), 1);
        box = kq_eventbox_new();
        ASSERT_NE(box, nullptr);
    }
    void TearDown() override
    {
        kq_eventbox_free(box);
        kq_testbind::TearDown();
    }
    kq_teventbox *box = nullptr;
};

// Slot 0 is null and the next two hold a live box, so a row that looked at the wrong slot would
// find something to work on. The reference count still being 0 shows that addref did not do so.
TEST_F(kq_eventbox_thunks, a_null_box_is_reported_with_the_module_and_its_own_line_and_gives_zero)
{
    kq_testhooks hooks(capture);
    // Of the 37 rows, 4 are exempt, which leaves 33 refusals with 33 different source lines. Fewer
    // lines than refusals would mean that two rows report the same place.
    const refusals r = refusedrows(unguarded, {nullptr, box, box});
    EXPECT_EQ(r.refused, 37 - 4);
    EXPECT_EQ(r.lines, 33u) << "each row reports its own line";
    EXPECT_EQ(kq_eventbox_getref(box), 0) << "the box in the later slots is left alone";
}

TEST_F(kq_eventbox_thunks, the_getters_write_back_and_a_null_box_writes_nothing)
{
    // Every vector gets different numbers, so a getter bound to the wrong field cannot pass. The
    // negative and the fractional value would expose a conversion to an unsigned or an integer
    // slot.
    kq_eventbox_setfirstpos(box, 1, 2, 3);
    kq_eventbox_setpos(box, -4, 5.5f, 6);
    kq_eventbox_setsize(box, 7, 8, 9);
    kq_eventbox_setang(box, 100, -200, 8191);
    kq_testhooks hooks(capture);
    const struct {
        const char *name;
        std::vector<float> want;
    } rows[] = {
        {"kq_eventbox_getfirstpos", {1, 2, 3}},
        {"kq_eventbox_getpos", {-4, 5.5f, 6}},
        {"kq_eventbox_getsize", {7, 8, 9}},
    };
    for (const auto &row : rows) {
        slots({box});
        // Four nines for a three-part vector: slots 1 to 3 must change and slot 4 must not, which
        // catches a thunk writing one value too many.
        setfloats(1, {9, 9, 9, 9});
        EXPECT_EQ(kq_plugin_callbackrunintfunction(fn(row.name)), 0) << row.name;
        std::vector<float> want = row.want;
        want.push_back(9);
        EXPECT_EQ(floats(1, 4), want) << row.name;
    }
    slots({box});
    for (int k = 1; k < 4; k++)
        kq_plugin_callbacksetintparameter(k, 9);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_eventbox_getang")), 0);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(1), 100);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(2), -200);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(3), 8191);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);

    // The null case comes last because the console was just found empty; its five lines are then
    // exactly one error report.
    slots({nullptr});
    setfloats(1, {9, 9, 9});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_eventbox_getpos")), 0);
    EXPECT_EQ(floats(1, 3), std::vector<float>(3, 9.0f)) << "nothing written";
    EXPECT_EQ(capture.console.size(), 5u);
}

// Sphere-type box of radius 10 at (0, 0, 0), solid for bit 1: a ball of
// radius 1 at (5, 0, 0) is pushed out to 11 along x.
TEST_F(kq_eventbox_thunks, the_collision_outputs_are_written_back_whatever_the_result)
{
    kq_eventbox_settype(box, kq_eventboxtype_sphere);
    kq_eventbox_setradius(box, 10);
    kq_eventbox_setcollisionid(box, 1);
    kq_eventbox_enable(box);
    kq_testhooks hooks(capture);
    // The layout for both collision rows is box in slot 0, mask in 1, position in 2 to 4, radius
    // in 5, the out point or swept end in 6 to 8 and the normal in 9 to 11. The ten floats thus
    // start at slot 2. The expected 11 is the box radius 10 plus the ball's 1, with the normal
    // along +x.
    slots({box});
    kq_plugin_callbacksetintparameter(1, 1);
    setfloats(2, {5, 0, 0, 1, 9, 9, 9, 9, 9, 9});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_eventbox_testcol3dsphere")), 1);
    EXPECT_EQ(floats(2, 10), (std::vector<float>{5, 0, 0, 1, 11, 0, 0, 1, 0, 0}));

    // The swept end is read: the thunk gives what the direct call gives.
    float e[3] = {0, 0.5f, 0};
    float nrm[3] = {9, 9, 9};
    // The sweep runs from (20, 0.5, 0) to (0, 0.5, 0), so it starts outside the sphere and ends
    // within it. The end is overwritten by the call, and the slots below are filled with the
    // original numbers and not with e.
    const int hit = kq_eventbox_testcol3dcylinder(box, 1, 20, 0.5f, 0, 1, &e[0], &e[1], &e[2], &nrm[0], &nrm[1],
                                                  &nrm[2]);
    EXPECT_EQ(hit, 1);
    slots({box});
    kq_plugin_callbacksetintparameter(1, 1);
    setfloats(2, {20, 0.5f, 0, 1, 0, 0.5f, 0, 9, 9, 9});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_eventbox_testcol3dcylinder")), hit);
    EXPECT_EQ(floats(6, 6), (std::vector<float>{e[0], e[1], e[2], nrm[0], nrm[1], nrm[2]}));

    // A miss (no shared bit) still writes the entry values back: the
    // sphere's own centre, the caller's end, the downward normal.
    slots({box});
    // Mask 2 and collision id 1 have no bit in common (2 & 1 = 0), so the result is 0 although the
    // ball lies inside the sphere.
    kq_plugin_callbacksetintparameter(1, 2);
    setfloats(2, {5, 0, 0, 1, 9, 9, 9, 9, 9, 9});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_eventbox_testcol3dsphere")), 0);
    EXPECT_EQ(floats(6, 6), (std::vector<float>{5, 0, 0, 0, -1, 0}));
    slots({box});
    kq_plugin_callbacksetintparameter(1, 2);
    // The end point is given as 3, 4, 5 here, unlike the nines in the sphere case, because this
    // row reads it: on a miss it has to come back unchanged.
    setfloats(2, {20, 0, 0, 1, 3, 4, 5, 9, 9, 9});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_eventbox_testcol3dcylinder")), 0);
    EXPECT_EQ(floats(6, 6), (std::vector<float>{3, 4, 5, 0, -1, 0}));
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

TEST_F(kq_eventbox_thunks, rows_give_the_results_boxes_and_zero_for_no_result)
{
    kq_testhooks hooks(capture);
    // Rows that give a pointer are run through the void variant, those that give a number through
    // the int or float one; the runner has to match the row's registered kind.
    kq_teventbox *made = static_cast<kq_teventbox *>(kq_plugin_callbackrunvoidfunction(fn("kq_eventbox_new")));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->name, "No_name");
    slots({made});
    setfloats(1, {1, 2, 3});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_eventbox_setpos")), 0) << "not the box's address";
    EXPECT_EQ(made->posx, 1);
    EXPECT_EQ(made->posz, 3);
    slots({made});
    kq_plugin_callbacksetintparameter(1, 6);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_eventbox_setcollisionid")), 0);
    slots({made});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_eventbox_getcollisionid")), 6);
    slots({made});
    // Compares addresses, not text: the row hands out the box's own name buffer, so the pointer is
    // good only as long as the box is.
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_eventbox_getname")), made->name);
    slots({made});
    setfloats(1, {3});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_eventbox_setradius")), 0);
    slots({made});
    EXPECT_EQ(kq_plugin_callbackrunfloatfunction(fn("kq_eventbox_getradius")), 3.0f);
    slots({made});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_eventbox_enable")), 0);
    slots({made});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_eventbox_isenabled")), 1);
    slots({made});
    // Frees the box made in this test through its row. It has no added references, and it must not
    // be used after this call.
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_eventbox_free")), 0);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

} // namespace
