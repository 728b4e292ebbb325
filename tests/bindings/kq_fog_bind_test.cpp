/*
 * Checks the fog functions as scripts see them: the registered names, the header declared to a
 * compile, and the behaviour of each call. The first tests work on the binding table and the
 * import answers. The thunk fixture then imports everything before each test, so that rows can be
 * called by name through the callback slots.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_bindrow.h"
#include "kq_fog.h"
#include "kq_fog_bind.h"
#include "kq_math.h"
#include "kq_plugin.h"
#include "kq_testbindheader.h"
#include "kq_testbindrows.h"
#include "kq_testhooks.h"
#include "kq_testzov.h"
#include "kq_zov.h"

namespace {

// The letter gives the result kind, here int, and each word is a function name without its kq_fog_
// prefix. Six words make the six rows expected below, in this order.
const std::vector<Group> kGroups = {
    {'i', "ginstall display displayboxx displayboxy displayboxz displaysphere"},
};

using kq_fog_registry = kq_testbind;

TEST_F(kq_fog_registry, importing_all_registers_the_6_names_in_order)
{
    const std::vector<Expected> want = kq_testbind_expected("kq_fog", kGroups);
    ASSERT_EQ(want.size(), 6u);
    kq_testbind_checkimportall(kq_fog_getbinding, kq_fog_ginstall, want);
}

TEST_F(kq_fog_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    // The refused names are near misses, such as one letter short or one too many, so a match on
    // only the start of the name would be caught.
    kq_testbind_checkanswers("kq_fog", kq_fog_ginstall, 6,
                             {"tolvenarkq.kq_fo", "tolvenarkq.kq_fogs", "tolvenarkq.kq_shadow3d", ""});
}

using kq_fog_header = kq_testbindheader;

TEST_F(kq_fog_header, a_fresh_compile_declares_the_written_header)
{
    int n = 0;
    const kq_tzovbinding *table = kq_fog_getbinding(&n);
    // The mixed case is deliberate: an import has to find the class however it is written.
    kq_tzovcompilestate &st = importheader("Kq_Fog", kq_fog_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_fog_getheader(), table, n, {}, nullptr, 0, {"kq_tmatrix"}, nullptr,
                            nullptr);
    const char *const lines[] = {
        "declareexternfunction int,kq_fog_display,int,layers,int,startalpha,int,alphastep,int,startdepth,int,"
        "depthstep,int,red,int,green,int,blue",
        "declareexternfunction int,kq_fog_displayboxy,kq_tmatrix,ptr_tmatrix,float,camerax,float,cameray,float,"
        "cameraz,float,halfx,float,halfy,float,halfz,int,layers,int,alpha,int,red,int,green,int,blue",
        "declareexternfunction int,kq_fog_displaysphere,kq_tmatrix,ptr_tmatrix,float,camerax,float,cameray,float,"
        "cameraz,float,radius,int,layers,int,alpha,int,segments,int,red,int,green,int,blue",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines), 3);
    kq_filememory_uninstall("m.zov");
}

constexpr char kq_fog_source[] = "kq_fog";

class kq_fog_thunks : public kq_testbindrows<kq_fog_getbinding, kq_fog_source> {
protected:
    void SetUp() override
    {
        kq_testbind::SetUp();
        setimport("all", 1);
        ASSERT_EQ(kq_fog_ginstall(), 1);
    }
};

// Names the rows without a matrix argument, which checknullrefused leaves out. Of the six rows
// that leaves the three boxes and the sphere, hence the 4 below.
bool unguarded(const std::string &name)
{
    return name == "kq_fog_ginstall" || name == "kq_fog_display";
}

// The box and sphere layers read 9 floats through the camera matrix: a null
// one is a script error, each row with its own line, and nothing is drawn.
TEST_F(kq_fog_thunks, a_null_camera_matrix_is_reported_by_the_box_and_sphere_rows)
{
    kq_testhooks hooks(capture);
    EXPECT_EQ(checknullrefused(unguarded), 4);
    // No layers asked: a matrix goes through without a report.
    kq_tmatrix identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    for (const char *name : {"kq_fog_displayboxx", "kq_fog_displayboxy", "kq_fog_displayboxz",
                             "kq_fog_displaysphere"}) {
        // Only slot 0 is filled, so the layer count stays 0: the matrix check is passed and
        // nothing is drawn.
        slots({&identity});
        const kq_tbindoutcome o = call(name);
        EXPECT_EQ(o.result, 0) << name;
        EXPECT_EQ(o.errors, 0) << name;
    }
    slots({});
    const kq_tbindoutcome o = call("kq_fog_display");
    EXPECT_EQ(o.errors, 0);
}

} // namespace
