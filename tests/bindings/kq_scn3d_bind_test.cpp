/*
 * Checks the script binding of the 3D scene from three sides: the names it registers, the header
 * text it declares to the compiler, and the calls themselves. Calls are made as a script makes
 * them, by filling numbered callback slots, looking a function up by name and running it, after
 * which the slots are read back for outputs. Results are then held against the scene's fields or
 * against the same operation called directly from C++. Slot 0 carries the scene in rows that take
 * one, and a refused call shows up as lines in the captured console.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "kq_bindrow.h"
#include "kq_file.h"
#include "kq_math.h"
#include "kq_plugin.h"
#include "kq_scn3d.h"
#include "kq_scn3d_bind.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_testbindheader.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testscript.h"
#include "kq_testzov.h"
#include "kq_zov.h"

namespace {

// The scene's functions in their registration order, by result kind.
const std::vector<Group> kGroups = {
    {'i', "ginstall"},
    {'p', "getparentclass"},
    {'i', "setparentclass checkgeom install uninstall"},
    {'p', "new load loadchunck"},
    {'i', "save savechunck free addref getref display updatematrix transform2d blend2d transform3d blend3d "
          "displaytransform rebuildnormal check cleanupfacematerial insertoctree deleteoctree trianglify ngonify "
          "isngonifyed sortobj3d optimize getnbparentobj3d getindexedparentobj3d getnbobj3d"},
    {'p', "getindexedobj3d getnamedobj3d"},
    {'i', "getobj3dindex getobj3dparent getobj3dnbchild getobj3dchild isparentobj3d linkobj3d unlinkobj3d "
          "hierarchyanim forcehierarchyanim isanimhierarchised hierarchyquatern unhierarchyquatern "
          "setcustommatrixtype mergescn3d copyobj3d explodeobj3d facemap cubemap spheremap getenvlightcolor "
          "setenvlightcolor clearlight addambient addambientdst mulambient mulambientdst addomni addomnistatic "
          "addomnidst addparallelomnidst addomniraytrace addradiosity addlightmap lighttesselate smoothlight "
          "updatenbmaxanim exportanim optimizeanim"},
    {'p', "copy"},
    {'i', "snap weld iswelded scale optimizeface optimizeobj3dface insertanim deleteanim freeanim getnbcameraanim "
          "insertcameraanimarray insertcameraanim insertcameraanimangle getcameraanimangle deletecameraanim "
          "freecameraanim insertobj3d deleteobj3d"},
    {'p', "startinsertobj3dsimpleface"},
    {'i', "insertobj3dsimplepoint insertobj3dsimpleface insertobj3dface calculatesphere calculatebox createbox "
          "createsphere"},
    {'p', "getname"},
    {'i', "setname getflag setflag"},
    {'p', "getmatrix1 getmatrix2"},
    {'i', "getcameraspeed setcameraspeed getquaternspeed setquaternspeed getmorphspeed setmorphspeed getnbmaxanim "
          "getcount setcount addcount getcameracount setcameracount getquaterncount setquaterncount getmorphcount "
          "setmorphcount getcamera setcamera insertmaterial3d deletematerial3d replacematerial3d purgematerial3d "
          "getnbmaterial3d"},
    {'p', "getindexedmaterial3d getnamedmaterial3d"},
    {'i', "getmaterial3dindex"},
    {'p', "getgeom"},
    {'i', "setgeom"},
    {'p', "getstaticgeomhandle"},
    {'i', "setstaticgeomhandle"},
    {'p', "getdynamicgeomhandle"},
    {'i', "setdynamicgeomhandle printstatus testcol3dcylindersrc testcol3dcylinderdst testcol3dspheresrc "
          "testcol3dspheredst"},
};

// The rows that take no scene first or take a null one.
bool unguarded(const std::string &name)
{
    // Names are compared whole, prefix included. The null-scene test takes its expected count of
    // refusals, 144 less 6, from this list, so a row added to or removed from it changes that
    // number too.
    for (const char *n : {"kq_scn3d_ginstall", "kq_scn3d_new", "kq_scn3d_load", "kq_scn3d_loadchunck",
                          "kq_scn3d_insertobj3dsimpleface", "kq_scn3d_purgematerial3d"})
        if (name == n)
            return true;
    return false;
}

bool iserror(const std::vector<std::string> &console)
{
    return std::find(console.begin(), console.end(), "Zov execution error detected:") != console.end();
}

// The five lines of one script error reported from the module's source.
testing::AssertionResult reported(const std::vector<std::string> &console)
{
    // The length is tested first, so the indexing after it stays in range. Element 4 is left
    // unchecked because it differs from row to row, and the null-scene test gathers it for that
    // purpose.
    if (console.size() != 5 || console[0] != "Zov execution error detected:" ||
        console[3] != "  Error C file:\"kq_scn3d\"")
        return testing::AssertionFailure() << testing::PrintToString(console);
    return testing::AssertionSuccess();
}

using kq_scn3d_registry = kq_testbind;

TEST_F(kq_scn3d_registry, importing_all_registers_the_listed_names_in_order)
{
    const std::vector<Expected> want = kq_testbind_expected("kq_scn3d", kGroups);
    ASSERT_EQ(want.size(), 144u);
    // The 'i' groups hold 128 names and the 'p' groups the other 16, such as new, copy and
    // getgeom, whose results are pointers. A name put in the wrong group shifts this count.
    EXPECT_EQ(std::count_if(want.begin(), want.end(), [](const Expected &e) { return e.result == kq_zov_resultint; }),
              128);
    kq_testbind_checkimportall(kq_scn3d_getbinding, kq_scn3d_ginstall, want);
}

TEST_F(kq_scn3d_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    kq_testbind_checkanswers("kq_scn3d", kq_scn3d_ginstall, 144,
                             {"tolvenarkq.kq_scn3", "tolvenarkq.kq_scn3d2", "tolvenarkq.kq_obj3d", "kq_scn3d", ""});
    for (const char *name : {"All", "TolvenarKQ.Kq_Scn3D"}) {
        // The function table is set up afresh for each spelling, so the 144 counted below belong
        // to this import alone and are not left over from the one before.
        kq_plugin_uninstall();
        kq_plugin_install();
        setimport(name, 1);
        EXPECT_EQ(kq_scn3d_ginstall(), 1) << name;
        EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 144) << name;
    }
}

using kq_scn3d_header = kq_testbindheader;

TEST_F(kq_scn3d_header, a_fresh_compile_declares_the_written_header_and_the_twelve_definitions)
{
    int n = 0;
    const kq_tzovbinding *table = kq_scn3d_getbinding(&n);
    int nbconstant = 0;
    const kq_tbindconstant *constants = kq_scn3d_getconstants(&nbconstant);
    // The first five entries have no text of their own. The seven flags also carry a hexadecimal
    // spelling that is compared as text, so 0x10 given as 16 would fail although the value is the
    // same.
    const kq_tbindconstant want[] = {
        {"kq_scn3d_updatematrixcamera", 0},
        {"kq_scn3d_updatematrixcamerablend", 1},
        {"kq_scn3d_updatematrixblendnone", 2},
        {"kq_scn3d_updatematrixblendquatern", 3},
        {"kq_scn3d_updatematrixblendmorph", 4},
        {"kq_scn3d_flagnone", 0x0, "0x0"},
        {"kq_scn3d_flagmatrixmul", 0x2, "0x2"},
        {"kq_scn3d_flagnoloadmat", 0x4, "0x4"},
        {"kq_scn3d_flagnoloadstaticgeom", 0x8, "0x8"},
        {"kq_scn3d_flagnoloaddynamicgeom", 0x10, "0x10"},
        {"kq_scn3d_flagcustommatrixreplace", 0x20, "0x20"},
        {"kq_scn3d_flagcustommatrixmultiply", 0x40, "0x40"},
    };
    ASSERT_EQ(nbconstant, 12);
    for (int i = 0; i < nbconstant; i++) {
        EXPECT_STREQ(constants[i].name, want[i].name);
        EXPECT_EQ(constants[i].value, want[i].value) << want[i].name;
        // A missing text counts as an empty one on both sides, so the check does not tell a null
        // text from an empty string.
        EXPECT_STREQ(constants[i].text != nullptr ? constants[i].text : "", want[i].text != nullptr ? want[i].text : "")
            << want[i].name;
    }
    kq_tzovcompilestate &st = importheader("KQ_Scn3d", kq_scn3d_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_scn3d_getheader(), table, n, {}, constants, nbconstant,
                            {"kq_tdeleteparentclass", "kq_tzov", "kq_tbitmap", "kq_tfield", "kq_tgeom",
                             "kq_tmaterial3d", "kq_tmatrix", "kq_tobj3d", "kq_toctree", "kq_tquatern", "kq_tscn3d",
                             "kq_tstream"},
                            "kq_scn3d", "kq_tscn3d");
    // Ten declarations are spelled out, among them rows without parameters, handle types, string
    // results and the rfloat and rint outputs. Neighbouring literals without a comma form one
    // line, so a comma lost or added here changes the count checked below. Note that mulambient
    // takes floats where mulambientdst takes ints.
    const char *const lines[] = {
        "declareexternfunction nothing,kq_scn3d_ginstall,kq_tzov,ptr_tzov",
        "declareexternfunction kq_tscn3d,kq_scn3d_new,nothing",
        "declareexternfunction nothing,kq_scn3d_forcehierarchyanim,kq_tscn3d,ptr_tscn3d,int,flag",
        "declareexternfunction nothing,kq_scn3d_mulambient,kq_tscn3d,ptr_tscn3d,float,lightred,float,lightgreen,"
        "float,lightblue",
        "declareexternfunction nothing,kq_scn3d_mulambientdst,kq_tscn3d,ptr_tscn3d,int,lightred,int,lightgreen,int,"
        "lightblue",
        "declareexternfunction nothing,kq_scn3d_insertcameraanimarray,kq_tscn3d,ptr_tscn3d,int,numframe,int,"
        "nb_tquatern,kq_tquatern,ptr_tquatern",
        "declareexternfunction nothing,kq_scn3d_getcameraanimangle,kq_tscn3d,ptr_tscn3d,int,numframe,rfloat,posx,"
        "rfloat,posy,rfloat,posz,rint,angx,rint,angy,rint,angz",
        "declareexternfunction string,kq_scn3d_getname,kq_tscn3d,ptr_tscn3d",
        "declareexternfunction int,kq_scn3d_insertmaterial3d,kq_tscn3d,ptr_tscn3d,kq_tbitmap,ptr_tbitmap,int,"
        "destructivecrunch",
        "declareexternfunction int,kq_scn3d_testcol3dspheresrc,kq_tscn3d,ptr_tscn3d,int,id,float,startx,float,starty,"
        "float,startz,float,radius,rfloat,endx,rfloat,endy,rfloat,endz,rint,numobj3d,rint,numface,rfloat,normx,"
        "rfloat,normy,rfloat,normz",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines), 10);
    // The choice left open: forcehierarchyanim is offered, addambientstatic is not.
    EXPECT_GE(kq_stringarray_getstringindexcase(st.functionnames, "kq_scn3d_forcehierarchyanim"), 0);
    EXPECT_LT(kq_stringarray_getstringindexcase(st.functionnames, "kq_scn3d_addambientstatic"), 0);
    EXPECT_GE(kq_stringarray_getstringindexcase(st.functionnames, "kq_scn3d_displaytransform"), 0);
    kq_filememory_uninstall("m.zov");
}

// ---- thunks through the callback slots ----

class kq_scn3d_thunks : public kq_testbind {
protected:
    // The import comes last, once the scratch buffer and the stream are installed, and an import
    // that is not answered with 1 ends the test before any thunk is called.
    void SetUp() override
    {
        kq_testbind::SetUp();
        kq_scratchbuffer_install();
        kq_stream_install();
        setimport("all", 1);
        ASSERT_EQ(kq_scn3d_ginstall(), 1);
    }
    // Undoes SetUp in reverse. The scene goes first, while the stream and the scratch buffer are
    // still there; in the test that never calls build() it is still null at this point.
    void TearDown() override
    {
        kq_scn3d_free(scene);
        kq_stream_uninstall();
        kq_scratchbuffer_uninstall();
        kq_testbind::TearDown();
    }
    static int call(const char *name) { return kq_plugin_callbackrunintfunction(fn(name)); }
    // Fills consecutive slots beginning at from, so floats(2, {0, 0, 0, 1, 1, 1}) sets 2 to 7.
    // Slot numbers follow the parameter order of the function, with floats, ints and pointers
    // counted together.
    static void floats(int from, std::initializer_list<float> values)
    {
        for (float v : values)
            kq_plugin_callbacksetfloatparameter(from++, v);
    }
    static void ints(int from, std::initializer_list<int> values)
    {
        for (int v : values)
            kq_plugin_callbacksetintparameter(from++, v);
    }
    // Through the thunks: a new scene, the box of half extents 1 at the
    // origin, an empty object at (5, 0, 0) (after the box, whose repair pass
    // would drop it) and the camera.
    void build()
    {
        // The new row takes no arguments, and its result is a pointer, so it goes through the
        // pointer runner. The scene is kept in the fixture for TearDown to free, which allows one
        // build() per test.
        slots({});
        scene = static_cast<kq_tscn3d *>(kq_plugin_callbackrunvoidfunction(fn("kq_scn3d_new")));
        ASSERT_NE(scene, nullptr);
        slots({scene, const_cast<char *>("box")});
        // Slots 2 to 4 are the centre and 5 to 7 the half extents, so the box spans -1 to 1 on
        // each axis. The collision and bounding box tests count on those numbers.
        floats(2, {0, 0, 0, 1, 1, 1});
        ints(8, {0, 12, 255, 100, 100, 100});
        EXPECT_EQ(call("kq_scn3d_createbox"), 0);
        slots({scene, const_cast<char *>("empty")});
        floats(2, {5, 0, 0});
        EXPECT_EQ(call("kq_scn3d_insertobj3d"), 0);
        slots({scene});
        floats(1, {4, 5, 6});
        ints(4, {10, 20, 8192 + 30});
        EXPECT_EQ(call("kq_scn3d_setcamera"), 0);
        // The other tests rely on this layout: object 0 is the box with its six faces, object 1
        // the empty object. A failed ASSERT only leaves build(), which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(scene->nbobj3d, 2);
        ASSERT_EQ(scene->obj3d[0].nbface, 6);
    }
    kq_tscn3d *scene = nullptr;
};

TEST_F(kq_scn3d_thunks, a_null_scene_is_reported_by_each_row_with_its_own_line_and_gives_zero)
{
    int n = 0;
    const kq_tzovbinding *table = kq_scn3d_getbinding(&n);
    std::set<std::string> lines;
    int refused = 0;
    for (int i = 0; i < n; i++) {
        kq_testhooks hooks(capture);
        capture.console.clear();
        slots({nullptr, nullptr, nullptr, nullptr});
        if (unguarded(table[i].name)) {
            if (std::strcmp(table[i].name, "kq_scn3d_ginstall") == 0)
                continue;
            // The operation takes the null scene itself (new makes one).
            const long r = run(table[i]);
            // new is the one unguarded row expected to give something: the result is the address
            // of a scene, held in a long, and it is freed here because nothing else owns it.
            if (std::strcmp(table[i].name, "kq_scn3d_new") == 0) {
                EXPECT_NE(r, 0);
                kq_scn3d_free(reinterpret_cast<kq_tscn3d *>(r));
            } else
                EXPECT_EQ(r, 0) << table[i].name;
            EXPECT_FALSE(iserror(capture.console)) << table[i].name << testing::PrintToString(capture.console);
            continue;
        }
        EXPECT_EQ(run(table[i]), 0) << table[i].name;
        ASSERT_TRUE(reported(capture.console)) << table[i].name;
        // reported() has just confirmed five lines, so element 4 exists. Being a set, lines drops
        // repeats, and two rows sharing one text would leave it smaller than refused.
        lines.insert(capture.console[4]);
        // The debug state goes back to 0 after a report, so the next row does not start out in an
        // error left by this one.
        kq_zov_setdebugstate(0);
        refused++;
    }
    EXPECT_EQ(refused, 144 - 6);
    EXPECT_EQ(static_cast<int>(lines.size()), refused) << "each row reports its own line";
}

TEST_F(kq_scn3d_thunks, a_sphere_on_the_box_top_writes_arguments_6_to_13_as_the_direct_call)
{
    ASSERT_NO_FATAL_FAILURE(build());
    kq_testhooks hooks(capture);
    slots({scene});
    // The slots follow the declaration: id in 1, start position in 2 to 4, radius in 5, end
    // position in 6 to 8, object and face in 9 and 10, normal in 11 to 13. The end position and
    // the normal begin with 99 and 7.5, which this hit does not give, so an unwritten slot is
    // noticed.
    ints(1, {0});
    floats(2, {0.25f, 1.5f, -0.5f, 1.0f, 99, 99, 99});
    ints(9, {-1, 0});
    floats(11, {7.5f, 7.5f, 7.5f});
    EXPECT_EQ(call("kq_scn3d_testcol3dspheresrc"), 1);
    // The direct call starts from the same values as the slots, including object -1, which is read
    // as well as written.
    float x = 99, y = 99, z = 99, nx = 7.5f, ny = 7.5f, nz = 7.5f;
    int32_t obj3d = -1, face = 0;
    ASSERT_EQ(kq_scn3d_testcol3dspheresrc(scene, 0, 0.25f, 1.5f, -0.5f, 1.0f, &x, &y, &z, &obj3d, &face, &nx, &ny, &nz),
              1);
    EXPECT_EQ(obj3d, 0) << "the box";
    // The top lies at y = 1 and the sphere has radius 1, so its lowest point at 1.5 - 1 = 0.5 is
    // inside the box. Resting on the top puts the centre at 1 + 1 = 2.
    EXPECT_FLOAT_EQ(y, 2.0f) << "pushed out of the top";
    const float want[] = {x, y, z};
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(kq_plugin_callbackgetfloatparameter(6 + k), want[k]) << k;
    EXPECT_EQ(kq_plugin_callbackgetintparameter(9), obj3d);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(10), face);
    const float normal[] = {nx, ny, nz};
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(kq_plugin_callbackgetfloatparameter(11 + k), normal[k]) << k;
    EXPECT_FLOAT_EQ(kq_plugin_callbackgetfloatparameter(2), 0.25f) << "inputs are not written";
    // The object index is read: the empty object alone has nothing to hit.
    slots({scene});
    floats(2, {0.25f, 1.5f, -0.5f, 1.0f});
    ints(9, {1, 0});
    floats(11, {7.5f, 7.5f, 7.5f});
    EXPECT_EQ(call("kq_scn3d_testcol3dspheresrc"), 0);
    EXPECT_EQ(kq_plugin_callbackgetfloatparameter(11), 7.5f) << "a miss keeps the script's normal";
    EXPECT_FALSE(iserror(capture.console)) << testing::PrintToString(capture.console);
}

TEST_F(kq_scn3d_thunks, getters_write_their_outputs_back)
{
    ASSERT_NO_FATAL_FAILURE(build());
    kq_testhooks hooks(capture);
    slots({scene});
    floats(1, {-1, -1, -1});
    EXPECT_EQ(call("kq_scn3d_getcamera"), 0);
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(kq_plugin_callbackgetfloatparameter(1 + k), 4.0f + static_cast<float>(k));
    slots({scene});
    // The third channel is out of range: 10 and 20 come back as set, while 300 comes back as 255.
    floats(1, {10, 20, 300});
    EXPECT_EQ(call("kq_scn3d_setenvlightcolor"), 0);
    slots({scene});
    EXPECT_EQ(call("kq_scn3d_getenvlightcolor"), 0);
    EXPECT_EQ(kq_plugin_callbackgetfloatparameter(1), 10.0f);
    EXPECT_EQ(kq_plugin_callbackgetfloatparameter(2), 20.0f);
    EXPECT_EQ(kq_plugin_callbackgetfloatparameter(3), 255.0f);
    slots({scene});
    floats(1, {9, 9, 9, 9, 9, 9});
    EXPECT_EQ(call("kq_scn3d_calculatebox"), 0);
    float box[6];
    kq_scn3d_calculatebox(scene, &box[0], &box[1], &box[2], &box[3], &box[4], &box[5]);
    // Limits come in pairs for each axis, low then high, so even indices are -1 and odd ones 1.
    // The empty object at x = 5 does not widen the box, or element 1 would be 5.
    for (int k = 0; k < 6; k++) {
        EXPECT_EQ(kq_plugin_callbackgetfloatparameter(1 + k), box[k]) << k;
        EXPECT_FLOAT_EQ(box[k], k % 2 == 0 ? -1.0f : 1.0f) << k;
    }
    // Two keys through the thunk; the second one read back by its index.
    const float key[2][6] = {{1, 2, 3, 100, 200, 300}, {-4, 5.5f, 6, 8191, 0, 17}};
    // The frame number goes to slot 1, the position to 2 to 4 and the angles to 5 to 7. The table
    // holds the angles as floats to share one array, and whole numbers this small come back from
    // the cast unchanged.
    for (int i = 0; i < 2; i++) {
        slots({scene});
        ints(1, {i});
        floats(2, {key[i][0], key[i][1], key[i][2]});
        ints(5, {static_cast<int>(key[i][3]), static_cast<int>(key[i][4]), static_cast<int>(key[i][5])});
        EXPECT_EQ(call("kq_scn3d_insertcameraanimangle"), 0) << "not the key's address";
    }
    ASSERT_EQ(scene->nbcamera, 2);
    slots({scene});
    // Only the index selects the key; the 9s are markers in the output slots. With index 1 and k =
    // 1, slot 3 must become 5.5 and slot 6 must become 0.
    ints(1, {1});
    floats(2, {9, 9, 9});
    ints(5, {9, 9, 9});
    EXPECT_EQ(call("kq_scn3d_getcameraanimangle"), 0);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(1), 1) << "the index is not written";
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(kq_plugin_callbackgetfloatparameter(2 + k), key[1][k]) << k;
        EXPECT_EQ(kq_plugin_callbackgetintparameter(5 + k), static_cast<int>(key[1][3 + k])) << k;
    }
    EXPECT_FALSE(iserror(capture.console)) << testing::PrintToString(capture.console);
}

TEST_F(kq_scn3d_thunks, a_null_key_array_or_bitmap_is_reported_and_changes_nothing)
{
    ASSERT_NO_FATAL_FAILURE(build());
    kq_tquatern keys[2] = {{1, 2, 3, 4, 5, 6, 0}, {7, 8, 9, 10, 11, 12, 0}};
    struct Case {
        int nb;
        kq_tquatern *keys;
        bool refused;
        int nbcamera; // after the call
    };
    // The order matters because the scene is shared: the two cases that insert nothing come first
    // and expect 0 keys, the last one leaves 2. A null array is refused only when the count asks
    // for keys, so 0 with null passes without a report.
    const Case cases[] = {
        {5, nullptr, true, 0},
        {0, nullptr, false, 0},
        {2, keys, false, 2},
    };
    for (const Case &c : cases) {
        kq_testhooks hooks(capture);
        capture.console.clear();
        slots({scene, nullptr, nullptr, c.keys});
        ints(1, {0, c.nb});
        EXPECT_EQ(call("kq_scn3d_insertcameraanimarray"), 0);
        EXPECT_EQ(scene->nbcamera, c.nbcamera) << c.nb;
        if (c.refused)
            EXPECT_TRUE(reported(capture.console)) << c.nb;
        else
            EXPECT_TRUE(capture.console.empty()) << c.nb << testing::PrintToString(capture.console);
        kq_zov_setdebugstate(0);
    }
    EXPECT_EQ(scene->camera[1].posx, 7.0f);
    const int materials = scene->nbmaterial;
    kq_testhooks hooks(capture);
    capture.console.clear();
    slots({scene, nullptr});
    ints(2, {1});
    EXPECT_EQ(call("kq_scn3d_insertmaterial3d"), 0) << "not the operation's -1";
    EXPECT_EQ(scene->nbmaterial, materials);
    EXPECT_TRUE(reported(capture.console));
    // A null face stream never reaches the operation, whose missing stream
    // is a fatal report.
    kq_zov_setdebugstate(0);
    capture.console.clear();
    const int faces = scene->obj3d[0].nbface;
    slots({scene, nullptr, nullptr});
    ints(1, {0});
    EXPECT_EQ(call("kq_scn3d_insertobj3dface"), 0);
    EXPECT_EQ(scene->obj3d[0].nbface, faces);
    EXPECT_TRUE(reported(capture.console));
    EXPECT_TRUE(capture.messages.empty()) << testing::PrintToString(capture.messages);
    EXPECT_EQ(capture.directconsols, 0);
}

TEST_F(kq_scn3d_thunks, the_ambient_rows_reach_their_own_operations_with_their_argument_types)
{
    ASSERT_NO_FATAL_FAILURE(build());
    struct Case {
        const char *name;
        bool floatargs;
        float args[3];
        uint8_t still[3]; // static red, green, blue after the call
        uint8_t frame[3];
    };
    // Traced from static colour 100 and frame colour 50: addambient gives 100 + 10 = 110 and
    // addambientdst 50 + 10 = 60. mulambient takes 1.0 as unchanged, so 2.0 gives 200.
    // mulambientdst takes 256 as unchanged and works from the static colour into the frame colour:
    // 100 * 512 / 256 = 200, and 128 gives 50.
    const Case cases[] = {
        {"kq_scn3d_addambient", false, {10, 20, 30}, {110, 120, 130}, {50, 50, 50}},
        {"kq_scn3d_addambientdst", false, {10, 20, 30}, {100, 100, 100}, {60, 70, 80}},
        {"kq_scn3d_mulambient", true, {0.5f, 2.0f, 1.0f}, {50, 200, 100}, {50, 50, 50}},
        {"kq_scn3d_mulambientdst", false, {512, 128, 0}, {100, 100, 100}, {200, 50, 0}},
    };
    kq_tobj3d &o = scene->obj3d[0];
    for (const Case &c : cases) {
        // Both colours of every point are reset for each case, so the results do not build on one
        // another. Byte 0 is set too but not compared, as the checks start at 1 + k.
        for (int k = 0; k < o.nbpointface; k++) {
            const uint8_t still[4] = {255, 100, 100, 100};
            const uint8_t frame[4] = {255, 50, 50, 50};
            std::memcpy(o.pointface[k].color, still, 4);
            std::memcpy(o.pointface[k].colordst, frame, 4);
        }
        slots({scene});
        for (int k = 0; k < 3; k++) {
            if (c.floatargs)
                kq_plugin_callbacksetfloatparameter(1 + k, c.args[k]);
            else
                kq_plugin_callbacksetintparameter(1 + k, static_cast<int>(c.args[k]));
        }
        EXPECT_EQ(call(c.name), 0);
        const kq_tobj3dpointface &p = o.pointface[o.nbpointface - 1];
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(p.color[1 + k], c.still[k]) << c.name << " " << k;
            EXPECT_EQ(p.colordst[1 + k], c.frame[k]) << c.name << " " << k;
        }
    }
}


// ---- from a script ----

using kq_scn3d_script = kq_testbind;

// Every output lands in the script's own variables, as the direct calls on
// the script's scene give them; the scene handle lies above 4 GiB and is
// whole in every call.
TEST_F(kq_scn3d_script, a_script_builds_a_box_scene_and_reads_the_hit_and_the_camera_back)
{
    kq_scratchbuffer_install();
    kq_stream_install();
    kq_testhooks hooks(capture);
    {
        kq_testscript s("scene_box.zov");
        ASSERT_NE(s.cls, nullptr);
        s.run();
        // The script leaves its scene handle in s and does not free the scene, so the test frees
        // it at the end of this block, after the last read through it.
        auto *scene = static_cast<kq_tscn3d *>(s.named("s").value.p);
        ASSERT_NE(scene, nullptr);
        EXPECT_GT(reinterpret_cast<uintptr_t>(scene), 0xffffffffu) << "the tracked heap lies above 4 GiB here";
        EXPECT_EQ(s.named("nbobj").value.i, 2);
        EXPECT_EQ(s.named("nbface").value.i, 6);
        EXPECT_EQ(s.named("o").value.p, static_cast<void *>(&scene->obj3d[0]));
        float x = 0, y = 0, z = 0, nx = 0, ny = 0, nz = 0;
        int32_t obj3d = -1, face = -1;
        // These inputs have to be the ones the script uses, as the results are compared for exact
        // equality. Changing one side means changing the other.
        ASSERT_EQ(kq_scn3d_testcol3dspheresrc(scene, 0, 0.2f, 1.3f, 0.1f, 0.5f, &x, &y, &z, &obj3d, &face, &nx, &ny,
                                              &nz),
                  1);
        EXPECT_EQ(s.named("hit").value.i, 1);
        EXPECT_EQ(s.named("ex").value.f, x);
        EXPECT_EQ(s.named("ey").value.f, y);
        EXPECT_EQ(s.named("ez").value.f, z);
        EXPECT_EQ(s.named("no").value.i, obj3d);
        EXPECT_EQ(s.named("nf").value.i, face);
        EXPECT_EQ(s.named("nx").value.f, nx);
        EXPECT_EQ(s.named("ny").value.f, ny);
        EXPECT_EQ(s.named("nz").value.f, nz);
        EXPECT_GT(y, 1.3f) << "pushed up, out of the top";
        kq_scn3d_getcamera(scene, &x, &y, &z);
        EXPECT_EQ(x, 4.0f);
        EXPECT_EQ(s.named("cx").value.f, x);
        EXPECT_EQ(s.named("cy").value.f, y);
        EXPECT_EQ(s.named("cz").value.f, z);
        int ax = 0, ay = 0, az = 0;
        kq_scn3d_getcameraanimangle(scene, 0, &x, &y, &z, &ax, &ay, &az);
        EXPECT_EQ(x, 7.0f);
        const float keyf[] = {x, y, z};
        const int keyi[] = {ax, ay, az};
        const char *const fnames[] = {"kx", "ky", "kz"};
        const char *const inames[] = {"ax", "ay", "az"};
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(s.named(fnames[k]).value.f, keyf[k]) << fnames[k];
            EXPECT_EQ(s.named(inames[k]).value.i, keyi[k]) << inames[k];
        }
        EXPECT_FALSE(iserror(capture.console)) << testing::PrintToString(capture.console);
        kq_scn3d_free(scene);
    }
    kq_stream_uninstall();
    kq_scratchbuffer_uninstall();
}

} // namespace
