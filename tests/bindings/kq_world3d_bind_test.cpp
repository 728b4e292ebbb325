/*
 * Checks the script binding of the worlds at three levels. The table is compared with the groups
 * written out here, including two names that stand in it twice but register once. Thunks are then
 * called by name after their arguments are put in the callback slots, and outputs are read back
 * from the same slots, with marker values showing what was left alone. Last, compiled scripts run
 * and their variables are read. A refused call adds an error report to the captured console, so
 * the tests count reports as well as results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "kq_bindrow.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_plugin.h"
#include "kq_scn3d.h"
#include "kq_testbindheader.h"
#include "kq_testbindrows.h"
#include "kq_testbindscript.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testscript.h"
#include "kq_testzov.h"
#include "kq_world3d.h"
#include "kq_world3d_bind.h"
#include "kq_zov.h"

namespace {

// Every script function of the worlds in its registration order, by result
// kind; addref and getref come twice.
const std::vector<Group> kGroups = {
    {'i', "ginstall setparentclass addref getref save savechunck free addref getref insertoctree deleteoctree "
          "generategeom insertscn3d deletescn3d updatescn3d insertsector deletesector getnbsector getsectorindex "
          "linksector unlinksector testsector getcurrentsector issectorrendered issectorlinked "
          "issphereboxvisible issphereboxsectorvisible issphereboxoccludervisible check getflagstaticgeom "
          "setflagstaticgeom getflagdynamicgeom setflagdynamicgeom getflagnosubsector setflagnosubsector "
          "ismaterialsortenabled enablematerialsort install uninstall sortmaterial3d installmaterial3d "
          "uninstallmaterial3d ismaterial3dinstalled isinstalled installskin uninstallskin startdisplay "
          "enddisplay isdisplaying addambient addomni printstatus setfastcol3d testcol3dcylinder "
          "testcol3dsphere setuserptr getuserdata setuserdata freeuserdata setname getcamera setcamera "
          "purgematerial3d insertmaterial3d deletematerial3d updatematerial3d getnbmaterial3d "
          "getnamedmaterial3dindex getmaterial3dindex getsectorlastportalparam getnbportal getnamedportal "
          "getportallink lockportal unlockportal isportallocked getnboccluder getoccludertype getoccluderpos "
          "getoccludersize"},
    {'p', "getparentclass new load loadchunck createemptyworld3d getindexedsector getindexedsectorscn3d "
          "getnamedsector getsectorscn3d build converttoscn3d getfastcol3d getuserptr getname getmatrix "
          "getindexedmaterial3d getnamedmaterial3d getportalname"},
    {'f', "getoccluderradius"},
};


// Each name once, where it first comes.
template <typename T, typename N> std::vector<T> firsts(const std::vector<T> &all, N name)
{
    // The set's insert reports true just once for a name, so addref, getref, save, addref gives
    // addref, getref, save. The name function lets the same code work on expected rows and on
    // table rows.
    std::vector<T> r;
    std::set<std::string> seen;
    for (const T &e : all)
        if (seen.insert(name(e)).second)
            r.push_back(e);
    return r;
}

// Rows without a world to test, and those that take a null world silently.
bool untested(const std::string &name)
{
    // The null test leaves these eight names out and subtracts 8 from the row count, so a name
    // added here changes that number too. The build row is among them because its handle is the
    // second argument; it is tested apart.
    for (const char *n : {"kq_world3d_ginstall", "kq_world3d_new", "kq_world3d_load", "kq_world3d_loadchunck",
                          "kq_world3d_createemptyworld3d", "kq_world3d_setname", "kq_world3d_getcamera",
                          "kq_world3d_build"})
        if (name == n)
            return true;
    return false;
}

using kq_world3d_registry = kq_testbind;

TEST_F(kq_world3d_registry, the_full_list_holds_99_registrations_of_97_names)
{
    // The three kinds add up to the whole, 80 + 18 + 1 = 99, and dropping the second addref and
    // getref leaves 97.
    const std::vector<Expected> all = kq_testbind_expected("kq_world3d", kGroups);
    ASSERT_EQ(all.size(), 99u);
    EXPECT_EQ(kq_testbind_count(all, kq_zov_resultint), 80);
    EXPECT_EQ(kq_testbind_count(all, kq_zov_resultvoid), 18);
    EXPECT_EQ(kq_testbind_count(all, kq_zov_resultfloat), 1);
    EXPECT_EQ(firsts(all, [](const Expected &e) { return e.name; }).size(), 97u);
}

// The duplicates register once each, at the place of their first row.
TEST_F(kq_world3d_registry, importing_all_registers_the_rows_in_order_with_their_kinds)
{
    const std::vector<Expected> want = kq_testbind_expected("kq_world3d", kGroups);
    int n = 0;
    const kq_tzovbinding *table = kq_world3d_getbinding(&n);
    ASSERT_EQ(n, static_cast<int>(want.size()));
    // The table is compared with its repeats still in it; the registry further down is compared
    // without them.
    for (int i = 0; i < n; i++) {
        EXPECT_EQ(table[i].name, want[i].name) << i;
        EXPECT_EQ(table[i].result, want[i].result) << want[i].name;
    }
    setimport("all", 1);
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    ASSERT_EQ(kq_world3d_ginstall(), 1);
    const std::vector<Expected> once = firsts(want, [](const Expected &e) { return e.name; });
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), static_cast<int>(once.size()));
    // Registry places are counted without the repeats. insertoctree is row 9 of the table, after
    // the second addref and getref in rows 7 and 8, but it registers at index 7.
    for (size_t i = 0; i < once.size(); i++) {
        kq_tplugincallback *e = kq_plugin_callbackgetnamedfunction(once[i].name.c_str());
        ASSERT_NE(e, nullptr) << once[i].name;
        EXPECT_EQ(kq_plugin_callbackgetindex(e), static_cast<int>(i)) << once[i].name;
    }
}

TEST_F(kq_world3d_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    int n = 0;
    kq_world3d_getbinding(&n);
    // A full import registers n - 2 functions, 97 for 99 rows, because addref and getref repeat.
    // The names to be turned down include a shorter one, kq_world, and a longer one, kq_world3d2,
    // which a loose comparison would let through.
    kq_testbind_checkanswers("kq_world3d", kq_world3d_ginstall, n - 2,
                             {"tolvenarkq.kq_light", "tolvenarkq.kq_world", "tolvenarkq.kq_world3d2", ""});
}

using kq_world3d_header = kq_testbindheader;

TEST_F(kq_world3d_header, a_fresh_compile_declares_the_97_names_the_occluder_types_and_the_types)
{
    int n = 0;
    const kq_tzovbinding *table = kq_world3d_getbinding(&n);
    // A repeated name is declared once in a script, so the header is compared with the table after
    // its repeats are taken out.
    const std::vector<kq_tzovbinding> rows = firsts(std::vector<kq_tzovbinding>(table, table + n),
                                                    [](const kq_tzovbinding &r) { return std::string(r.name); });
    int nbconstant = 0;
    const kq_tbindconstant *constants = kq_world3d_getconstants(&nbconstant);
    ASSERT_EQ(nbconstant, 2);
    EXPECT_STREQ(constants[0].name, "kq_world3doccludertype_sphere");
    EXPECT_EQ(constants[0].value, 0);
    EXPECT_STREQ(constants[1].name, "kq_world3doccludertype_antiportal");
    EXPECT_EQ(constants[1].value, 1);
    const std::vector<std::string> unbound;
    // The import is spelled in mixed case, so the compile also shows that the class name is
    // matched without regard to case.
    kq_tzovcompilestate &st = importheader("KQ_World3D", kq_world3d_ginstall);
    EXPECT_EQ(st.nbfunction, 97);
    kq_testbind_checkheader(st, cls(), *kq_world3d_getheader(), rows.data(), static_cast<int>(rows.size()), unbound,
                            constants, nbconstant,
                            kq_testbind_words("kq_tdeleteparentclass kq_tzov kq_tworld3dsector kq_tscn3d kq_tskin "
                                              "kq_tfastcol3d kq_tmaterial3d kq_tmatrix kq_tworld3d"),
                            "kq_world3d", "kq_tworld3d");
    // Four declarations are written out in full because their shapes differ: outputs marked rfloat
    // and rint, a handle as the result, a float as the result, and a first argument that is a
    // sector instead of a world.
    const char *const lines[] = {
        "declareexternfunction nothing,kq_world3d_getcamera,kq_tworld3d,ptr_tworld3d,rfloat,posx,rfloat,posy,rfloat,"
        "posz,rint,angx,rint,angy,rint,angz",
        "declareexternfunction kq_tworld3d,kq_world3d_build,string,name,kq_tscn3d,ptr_tscn3d",
        "declareexternfunction float,kq_world3d_getoccluderradius,kq_tworld3d,ptr_tworld3d,int,sector,int,occluder",
        "declareexternfunction nothing,kq_world3d_linksector,kq_tworld3dsector,ptr_tworld3dsector,int,target,int,"
        "portalobj3d",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines), 4);
    kq_filememory_uninstall("m.zov");
}

// ---- thunks through the callback slots ----

constexpr char kSource[] = "sources/kq_world3d";

// Registers the rows and holds one world, without sectors at first, for the tests. The base
// template is given the table and a source name. A test fills the slots, calls a row by name and
// reads the slots again, so slots have to be filled before each call.
class kq_world3d_thunks : public kq_testbindrows<kq_world3d_getbinding, kSource> {
protected:
    void SetUp() override
    {
        kq_testbindrows::SetUp();
        setimport("all", 1);
        ASSERT_EQ(kq_world3d_ginstall(), 1);
        world = kq_world3d_new("w");
        ASSERT_NE(world, nullptr);
    }
    void TearDown() override
    {
        // This drops one holder, so a test that adds another has to drop that one itself.
        kq_world3d_free(world);
        kq_testbindrows::TearDown();
    }
    kq_tworld3d *world = nullptr;
};

TEST_F(kq_world3d_thunks, a_null_first_argument_is_reported_from_the_source_with_the_rows_own_line)
{
    kq_testhooks hooks(capture);
    int n = 0;
    kq_world3d_getbinding(&n);
    // Slot 0 is null while slots 1 and 2 hold a live world, so a refusal comes from the first
    // argument and not from a later one.
    const refusals r = refusedrows(untested, {nullptr, world, world});
    // The 99 rows less the eight untested ones give 91 refusals.
    EXPECT_EQ(r.refused, n - 8);
    // The duplicates reach the registry through their later rows.
    EXPECT_EQ(r.lines, static_cast<size_t>(r.refused - 2)) << "each row reports its own line";
    // The world went in as a later argument throughout; a count of 0 shows that no row took hold
    // of it.
    EXPECT_EQ(kq_world3d_getref(world), 0);
}

TEST_F(kq_world3d_thunks, setname_and_getcamera_take_a_null_world_silently_and_write_nothing)
{
    kq_testhooks hooks(capture);
    slots({nullptr});
    EXPECT_EQ(call("kq_world3d_setname").errors, 0);
    slots({nullptr});
    // Markers for the six camera outputs, 7 in the float slots 1 to 3 and 5 in the int slots 4 to
    // 6, so that an untouched slot can be told from one set to zero.
    setfloats(1, {7, 7, 7});
    ints({{4, 5}, {5, 5}, {6, 5}});
    const kq_tbindoutcome o = call("kq_world3d_getcamera");
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.errors, 0);
    EXPECT_EQ(floats(1, 3), std::vector<float>(3, 7.0f));
    EXPECT_EQ(intsof(4, 3), std::vector<int>(3, 5));
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
    char name[512] = "renamed";
    // The same row does rename a live world, so its silence on null is not that of a row without
    // effect.
    slots({world, name});
    EXPECT_EQ(call("kq_world3d_setname").errors, 0);
    EXPECT_STREQ(kq_world3d_getname(world), "renamed");
}

TEST_F(kq_world3d_thunks, the_material_and_skin_rows_refuse_a_null_second_handle)
{
    kq_testhooks hooks(capture);
    for (const char *name : {"kq_world3d_insertmaterial3d", "kq_world3d_updatematerial3d",
                             "kq_world3d_deletematerial3d", "kq_world3d_installskin", "kq_world3d_uninstallskin"}) {
        // Filled again for each row, with a live world first, so the one error comes from the
        // second handle.
        slots({world, nullptr});
        const kq_tbindoutcome o = call(name);
        EXPECT_EQ(o.result, 0) << name;
        EXPECT_EQ(o.errors, 1) << name;
    }
    EXPECT_EQ(kq_world3d_getnbmaterial3d(world), 0);
    // The build reaches through its scene, whatever its name.
    for (const char *name : {"w", static_cast<const char *>(nullptr)}) {
        // The refusal has to hold with a name and without one; what decides is the null scene in
        // slot 1.
        slots({const_cast<char *>(name), nullptr});
        const kq_tbindoutcome o = call("kq_world3d_build");
        EXPECT_EQ(o.result, 0);
        EXPECT_EQ(o.errors, 1);
    }
    // Elsewhere a null later handle is the operation's to take.
    slots({world, nullptr});
    const kq_tbindoutcome o = call("kq_world3d_getsectorindex");
    // The -1 is the operation's own answer; a refusal would have given 0 and one error.
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.errors, 0);
}

TEST_F(kq_world3d_thunks, the_getters_write_their_outputs_back_and_a_refused_call_writes_nothing)
{
    // Angles come back reduced to 13 bits: -200 & 0x1fff is 7992, and 8191 + 5 = 8196 gives 4,
    // while 100 stays as it is.
    kq_world3d_setcamera(world, 1.5f, -2, 3, 100, -200, 8191 + 5);
    kq_tscn3d *scene = kq_scn3d_new();
    ASSERT_NE(kq_world3d_insertsector(world, scene), nullptr);
    // The sphere is written straight into the sector with four different values, so outputs in the
    // wrong order would show.
    world->sector[0].portalspherex = 4;
    world->sector[0].portalspherey = 5;
    world->sector[0].portalspherez = 6;
    world->sector[0].portalsphereradius = 7;
    kq_testhooks hooks(capture);

    slots({world});
    setfloats(1, {9, 9, 9, 9});
    // Slot 7 lies past the last output and is marked as well; it must still hold 9 afterwards.
    ints({{4, 9}, {5, 9}, {6, 9}, {7, 9}});
    EXPECT_EQ(call("kq_world3d_getcamera").errors, 0);
    EXPECT_EQ(floats(1, 3), (std::vector<float>{1.5f, -2, 3}));
    EXPECT_EQ(intsof(4, 4), (std::vector<int>{100, -200 & 0x1fff, 4, 9}));

    slots({world});
    ints({{1, 0}});
    // Five markers for four outputs: slot 6 comes after the radius and keeps its 9.
    setfloats(2, {9, 9, 9, 9, 9});
    EXPECT_EQ(call("kq_world3d_getsectorlastportalparam").errors, 0);
    EXPECT_EQ(floats(2, 5), (std::vector<float>{4, 5, 6, 7, 9}));

    void *block = kq_mem_alloc(3);
    ASSERT_NE(block, nullptr);
    kq_world3d_setuserdata(world, 3, block);
    int bytes[1] = {};
    slots({world, nullptr, bytes});
    // Size and pointer go in with other values, 99 and the address of bytes, so the 3 and the
    // block found afterwards were put there by the row.
    ints({{1, 99}});
    const kq_tbindoutcome u = call("kq_world3d_getuserdata");
    EXPECT_EQ(u.result, 0) << "not the block";
    EXPECT_EQ(kq_plugin_callbackgetintparameter(1), 3);
    EXPECT_EQ(kq_plugin_callbackgetvoidparameter(2), block);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);

    // With a null world the row reports and stops before its outputs, so the markers in slots 2 to
    // 5 stay.
    slots({nullptr});
    ints({{1, 0}});
    setfloats(2, {9, 9, 9, 9});
    EXPECT_EQ(call("kq_world3d_getsectorlastportalparam").errors, 1);
    EXPECT_EQ(floats(2, 4), std::vector<float>(4, 9.0f)) << "nothing written";
}

// A world without sectors: nothing is hit, the sphere gives its own centre
// and a zero normal, the sweep keeps the end the script gave.
TEST_F(kq_world3d_thunks, the_collision_tests_write_arguments_6_to_11)
{
    kq_testhooks hooks(capture);
    slots({world});
    ints({{1, -1}});
    // Slots 2 to 4 are the centre, 5 is the radius and 6 to 11 are outputs holding a marker. With
    // nothing hit, the centre 1, 2, 3 comes back in 6 to 8 and the normal in 9 to 11 becomes zero.
    setfloats(2, {1, 2, 3, 0.5f, 9, 9, 9, 9, 9, 9});
    EXPECT_EQ(call("kq_world3d_testcol3dsphere").result, 0);
    EXPECT_EQ(floats(6, 6), (std::vector<float>{1, 2, 3, 0, 0, 0}));
    slots({world});
    ints({{1, -1}});
    // For the sweep, slots 6 to 8 are input and output at once: the end 10, 20, 30 goes in and
    // comes back unchanged because nothing is in the way, while the normal in 9 to 11 is
    // overwritten.
    setfloats(2, {1, 2, 3, 0.5f, 10, 20, 30, 9, 9, 9});
    EXPECT_EQ(call("kq_world3d_testcol3dcylinder").result, 0);
    EXPECT_EQ(floats(6, 6), (std::vector<float>{10, 20, 30, 0, 0, 0}));
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

TEST_F(kq_world3d_thunks, rows_without_a_result_for_scripts_give_zero)
{
    kq_testhooks hooks(capture);
    slots({world});
    EXPECT_EQ(call("kq_world3d_addref").result, 0) << "not the world";
    EXPECT_EQ(kq_world3d_getref(world), 1);
    slots({world});
    EXPECT_EQ(call("kq_world3d_getref").result, 1);
    kq_tscn3d *scene = kq_scn3d_new();
    slots({world, scene});
    EXPECT_EQ(call("kq_world3d_insertsector").result, 0) << "not the scene";
    slots({world});
    EXPECT_EQ(call("kq_world3d_getnbsector").result, 1);
    slots({world});
    ints({{1, 0}});
    // Rows that answer a pointer are run through the void-function call, so the pointer itself can
    // be compared.
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_world3d_getindexedsectorscn3d")), scene);
    slots({world});
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_world3d_getname")), world->name);
    // The addref raised the count from 0 to 1, so this free lowers it to 0 and the world lives on
    // until TearDown frees it.
    kq_world3d_free(world); // the holder the addref made
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

// ---- from a script ----

using kq_world3d_script = kq_testbindscript;

// The sector count of no world, the camera of no world and a material
// inserted into a world from nothing.
TEST_F(kq_world3d_script, null_handles_report_five_lines_each_but_the_camera_of_no_world)
{
    kq_testscript s("world3d_null.zov");
    ASSERT_NE(s.cls, nullptr);
    s.run();
    EXPECT_EQ(s.named("nb").value.i, 0);
    EXPECT_EQ(s.named("got").value.i, 0);
    // The camera outputs keep 7 for the floats and 5 for the angles, the same markers as in the
    // slot test of the null world.
    EXPECT_EQ(s.named("px").value.f, 7.0f);
    EXPECT_EQ(s.named("pz").value.f, 7.0f);
    EXPECT_EQ(s.named("ax").value.i, 5);
    EXPECT_EQ(s.named("az").value.i, 5);
    EXPECT_EQ(s.named("index").value.i, 0);
    const std::vector<std::vector<std::string>> r = reports();
    // Three calls with a null handle but two reports, as the camera row stays silent.
    ASSERT_EQ(r.size(), 2u) << testing::PrintToString(capture.console);
    for (const std::vector<std::string> &lines : r) {
        ASSERT_EQ(lines.size(), 5u) << testing::PrintToString(lines);
        // Compared whole, so the reported path must be exactly the text of kSource, with nothing
        // added to it.
        EXPECT_EQ(lines[3], "  Error C file:\"sources/kq_world3d\"");
    }
    EXPECT_NE(r[0][4], r[1][4]) << "each row its own line";
}

// The world's outputs land in the script's own variables.
TEST_F(kq_world3d_script, a_script_reads_the_camera_the_user_block_the_portal_sphere_and_a_collision_back)
{
    kq_testscript s("world3d_writeback.zov");
    ASSERT_NE(s.cls, nullptr);
    s.run();
    EXPECT_EQ(s.named("px").value.f, 1.5f);
    EXPECT_EQ(s.named("py").value.f, 2.5f);
    EXPECT_EQ(s.named("pz").value.f, 3.5f);
    EXPECT_EQ(s.named("ax").value.i, 10);
    // 8192 - 20 = 8172 is the form -20 takes in the 13-bit range of the angles.
    EXPECT_EQ(s.named("ay").value.i, 8192 - 20);
    EXPECT_EQ(s.named("az").value.i, 30);
    EXPECT_EQ(s.named("size").value.i, 0);
    EXPECT_EQ(s.named("block").value.p, nullptr);
    EXPECT_EQ(s.named("nbsector").value.i, 1);
    EXPECT_EQ(s.named("radius").value.f, 0.0f) << "written over the script's 9";
    // With no hit, the centre comes back and the normal is zero, the same answers as in the slot
    // test of the sphere.
    EXPECT_EQ(s.named("hit").value.i, 0);
    EXPECT_EQ(s.named("ex").value.f, 4.0f) << "the sphere's own centre";
    EXPECT_EQ(s.named("nx").value.f, 0.0f);
    EXPECT_EQ(reports().size(), 0u) << testing::PrintToString(capture.console);
}

// Indexes outside the sectors reach the world from a script (ASan reads
// along): neutral answers, nothing read past the one sector.
TEST_F(kq_world3d_script, sector_indexes_outside_the_world_give_neutral_answers)
{
    kq_testscript s("world3d_index.zov");
    ASSERT_NE(s.cls, nullptr);
    s.run();
    EXPECT_EQ(s.named("above").value.i, 0);
    EXPECT_EQ(s.named("below").value.i, 0);
    EXPECT_EQ(s.named("camera").value.i, 2);
    for (const char *v : {"sx", "sy", "sz", "radius"})
        EXPECT_EQ(s.named(v).value.f, 0.0f) << v;
    EXPECT_EQ(s.named("found").value.i, -1) << "no volume holds the point";
    EXPECT_EQ(s.named("seen").value.i, 0);
    // An index outside the sectors is answered without a report, unlike a null world, so a script
    // learns of it from the neutral values alone.
    EXPECT_EQ(reports().size(), 0u) << testing::PrintToString(capture.console);
}

} // namespace
