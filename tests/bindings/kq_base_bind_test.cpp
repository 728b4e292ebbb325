/*
 * Checks the script bindings of the level module: the ordered list of registered names, the header
 * that a script compile sees, rows run singly through the callback slots, and whole scripts. A
 * thunk test fills the slots in parameter order, runs a row by name and compares the result, the
 * slots and the captured console with values set beforehand or with a direct call to the same
 * function. Output slots are often filled with a marker such as 9 first, so that one left
 * unwritten is noticed. The helpers untested and isindex steer the sweep over null levels and must
 * be kept in step with the rows.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_base.hpp"
#include "kq_base_bind.h"
#include "kq_bindrow.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_model.h"
#include "kq_particle.h"
#include "kq_plugin.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_testbindheader.h"
#include "kq_testbindrows.h"
#include "kq_testbindscript.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testscript.h"
#include "kq_testzov.h"
#include "kq_zov.h"

namespace {

// The functions in their registration order, by result kind; the bundle
// user pointer is a pointer.
const std::vector<Group> kGroups = {
    {'i', "ginstall"},
    {'p', "getsequencename"},
    {'i', "getsequencetype getsequenceid setsequence"},
    {'p', "getnextsequencename"},
    {'i', "getnextsequencetype getnextsequenceid setnextsequence"},
    {'p', "new load"},
    {'i', "loadchunck save savechunck free addref getref check merge"},
    {'p', "getparentclass"},
    {'i', "setparentclass insertworld3d purgeworld3d getzoz setzoz importtexture optimizeanim optimizetexture "
          "generategeom getworld3drendersequence setworld3drendersequence install uninstall"},
    {'p', "getinstalledbase"},
    {'i', "restart manage startmanage endmanage startdisplay enddisplay multipassdisplay flush "
          "forcemanageautomat forcedisplay isinstalled ismanaging enablefog disablefog loadsequence "
          "savesequence"},
    {'p', "getname"},
    {'i', "setname"},
    {'p', "getworld3d getfield"},
    {'i', "setfield getflagquit setflagquit getblendmode setblendmode lock unlock getlock lockdisplay "
          "unlockdisplay getlockdisplay getcamerapos setcamerapos getcameraang setcameraang getcamerasector "
          "movecamera setcameratarget setcamerafollow insertmodel deletemodel getnbmodel"},
    {'p', "getindexedmodel getnamedmodel"},
    {'i', "getmodelindex insertactor deleteactor copyactor getnbactor"},
    {'p', "getindexedactor getnamedactor"},
    {'i', "getactorindex"},
    {'p', "getprojectilexarray"},
    {'i', "insertlight deletelight freelight copylight getnblight"},
    {'p', "getindexedlight getnamedlight"},
    {'i', "getlightindex optimizelight scalelight launchimmediatelight"},
    {'p', "getimmediatelightxarray"},
    {'i', "insertshadow deleteshadow freeshadow getnbshadow getshadowname setshadowname getshadowindex"},
    {'p', "getshadowmaterialname"},
    {'i', "setshadowmaterialname getshadowrender setshadowrender getshadowpos setshadowpos getshadowang "
          "setshadowang getshadowcolor setshadowcolor"},
    {'f', "getshadowdistance"},
    {'i', "setshadowdistance insertbundle deletebundle freebundle getnbbundle getnamedbundle"},
    {'p', "getbundlename"},
    {'i', "setbundlename"},
    {'p', "getbundletype"},
    {'i', "setbundletype getbundlesize"},
    {'p', "getbundlepointer"},
    {'i', "setbundledata getbundlecrunch crunchbundle"},
    {'p', "getbundlefield"},
    {'i', "setbundlefield getbundleuserid setbundleuserid"},
    {'p', "getbundleuserpointer"},
    {'i', "setbundleuserpointer"},
    {'p', "createparticleemitterfrombundle"},
    {'i', "insertbitmap deletebitmap freebitmap getnbbitmap"},
    {'p', "getindexedbitmap getnamedbitmap"},
    {'i', "getbitmapindex"},
    {'p', "getindexedbitmapmaterial3d getnamedbitmapmaterial3d"},
    {'i', "getbitmapmaterial3dindex insertpath deletepath copypath freepath getnbpath"},
    {'p', "getindexedpath getnamedpath"},
    {'i', "getpathindex insertpathfind deletepathfind freepathfind getnbpathfind"},
    {'p', "getindexedpathfind getnamedpathfind"},
    {'i', "getpathfindindex inserteventbox deleteeventbox freeeventbox getnbeventbox"},
    {'p', "getindexedeventbox getnamedeventbox"},
    {'i', "geteventboxindex testcol3dcylinder testcol3dsphere getglobalshadowcolor setglobalshadowcolor "
          "getglobalshadowrender setglobalshadowrender getglobalshadowmaterial setglobalshadowmaterial "
          "getglobalshadowcollisionid setglobalshadowcollisionid"},
    {'f', "getglobalshadowprecision"},
    {'i', "setglobalshadowprecision"},
    {'f', "getglobalshadowdistance"},
    {'i', "setglobalshadowdistance printstatus"},
    {'p', "getmemorycardstream"},
    {'i', "setmemorycardstream memorycardload memorycardsave"},
};

// The rows without a level to test, and setzoz, which hands a null level on.
bool untested(const std::string &name)
{
    // Holds 15 full names, prefix included, and the null-level test subtracts that same 15 from
    // 190. A name added or dropped here changes the number there.
    for (const char *n : {"kq_base_ginstall", "kq_base_getsequencename", "kq_base_getsequencetype",
                          "kq_base_getsequenceid", "kq_base_setsequence", "kq_base_getnextsequencename",
                          "kq_base_getnextsequencetype", "kq_base_getnextsequenceid", "kq_base_setnextsequence",
                          "kq_base_new", "kq_base_load", "kq_base_getinstalledbase", "kq_base_getmemorycardstream",
                          "kq_base_setmemorycardstream", "kq_base_setzoz"})
        if (name == n)
            return true;
    return false;
}

// The index lookups: -1 for a null level, as for an object not listed.
bool isindex(const std::string &name)
{
    // Decides which result the null-level sweep expects, -1 for these nine and 0 for the rest.
    // getnamedbundle also looks something up and returns an int, but it is not among them, so it
    // is held to 0.
    for (const char *n : {"kq_base_getmodelindex", "kq_base_getactorindex", "kq_base_getlightindex",
                          "kq_base_getshadowindex", "kq_base_getbitmapindex", "kq_base_getbitmapmaterial3dindex",
                          "kq_base_getpathindex", "kq_base_getpathfindindex", "kq_base_geteventboxindex"})
        if (name == n)
            return true;
    return false;
}

using kq_base_registry = kq_testbind;

// The list is built from kGroups, where the order matters as much as the names: a new group starts
// wherever the result kind changes, even for a single function. The kinds must add up, 152 + 3 +
// 35 = 190.
TEST_F(kq_base_registry, importing_all_registers_the_190_names_in_order_with_their_kinds)
{
    const std::vector<Expected> want = kq_testbind_expected("kq_base", kGroups);
    ASSERT_EQ(want.size(), 190u);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultint), 152);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultfloat), 3);
    // The void kind means a pointer result, as for new, load and getname; functions that return
    // nothing are counted with the ints.
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultvoid), 35);
    kq_testbind_checkimportall(kq_base_getbinding, kq_base_ginstall, want);
}

TEST_F(kq_base_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    // kq_bas stops one letter short and kq_baseed runs on past the name, so neither a prefix match
    // nor a match on the beginning alone would pass.
    kq_testbind_checkanswers("kq_base", kq_base_ginstall, 190,
                             {"tolvenarkq.kq_eventbox", "tolvenarkq.kq_bas", "tolvenarkq.kq_baseed", ""});
}

// Goes through the static ginstall of the C++ class instead of the C function. The callback's own
// count of functions shows that the call registered the whole table and did not merely answer 1.
TEST_F(kq_base_registry, the_object_answers_the_import_as_the_module_does)
{
    setimport("tolvenarkq.kq_base", 1);
    EXPECT_EQ(kq_base::ginstall(), 1);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 190);
}

using kq_base_header = kq_testbindheader;

TEST_F(kq_base_header, a_fresh_compile_declares_the_written_header_the_flags_and_the_sixteen_types)
{
    int n = 0;
    const kq_tzovbinding *table = kq_base_getbinding(&n);
    int nbconstant = 0;
    const kq_tbindconstant *constants = kq_base_getconstants(&nbconstant);
    // Compared as text and not as numbers, so the hexadecimal spelling is part of what is checked:
    // 4294967295 in place of 0xffffffff would fail.
    const std::vector<std::pair<std::string, std::string>> want = {
        {"kq_base_coltypenone", "0x0"},
        {"kq_base_coltypestatic", "0x1"},
        {"kq_base_coltypedynamiccylinder", "0x2"},
        {"kq_base_coltypedynamicmesh", "0x4"},
        {"kq_base_coltypeall", "0xffffffff"},
    };
    // Has to stop the test on a mismatch, because the loop uses one index for both the binding's
    // constants and this list.
    ASSERT_EQ(nbconstant, static_cast<int>(want.size()));
    for (int i = 0; i < nbconstant; i++) {
        EXPECT_EQ(constants[i].name, want[i].first);
        // Checked first because comparing a null char pointer with a std::string is undefined.
        ASSERT_NE(constants[i].text, nullptr);
        EXPECT_EQ(constants[i].text, want[i].second);
    }
    kq_tzovcompilestate &st = importheader("KQ_Base", kq_base_ginstall);
    EXPECT_EQ(st.nbfunction, 190);
    // The word list names 16 types, with the module's own kq_tbase at the end. A binding that
    // brings in a new handle type needs its name here.
    kq_testbind_checkheader(st, cls(), *kq_base_getheader(), table, n, {},
                            constants, nbconstant,
                            kq_testbind_words("kq_tdeleteparentclass kq_tzov kq_tworld3d kq_tfield kq_tmodel "
                                              "kq_tactor kq_txarray kq_tlight kq_tbitmap kq_tmaterial3d kq_tpath "
                                              "kq_tpathfind kq_teventbox kq_tstream kq_tparticleemitter kq_tbase"),
                            "kq_base", "kq_tbase");
    // Eight declarations, several of them split over literals that the compiler joins, so the
    // commas at the line ends decide where an entry stops. A result of void is a pointer and
    // nothing means none. An r before a type marks a parameter that is written back, such as the
    // size and buffer of getzoz or the end point of the cylinder test.
    const char *const lines[] = {
        "declareexternfunction void,kq_base_getbundleuserpointer,kq_tbase,ptr_tbase,int,index",
        "declareexternfunction nothing,kq_base_getzoz,kq_tbase,ptr_tbase,rint,size,rvoid,buffer",
        "declareexternfunction nothing,kq_base_getshadowname,kq_tbase,ptr_tbase,int,numshadow,string,sectorname,"
        "string,obj3dname",
        "declareexternfunction int,kq_base_testcol3dcylinder,kq_tbase,ptr_tbase,int,id,float,startx,float,starty,"
        "float,startz,float,radius,rfloat,endx,rfloat,endy,rfloat,endz,rfloat,normx,rfloat,normy,rfloat,normz,int,"
        "flag",
        "declareexternfunction int,kq_base_loadchunck,kq_tworld3d,ptr_tworld3d,int,filenum,int,filelen,int,offset",
        "declareexternfunction kq_tparticleemitter,kq_base_createparticleemitterfrombundle,kq_tbase,ptr_tbase,int,"
        "index",
        "declareexternfunction kq_tstream,kq_base_getmemorycardstream,nothing",
        "declareexternfunction nothing,kq_base_launchimmediatelight,kq_tbase,ptr_tbase,kq_tlight,ptr_tlight,int,"
        "sector,float,posx,float,posy,float,posz,int,red,int,green,int,blue,float,radius,int,flag",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines), 8);
    kq_filememory_uninstall("m.zov");
}

// ---- thunks through the callback slots ----

constexpr char kSource[] = "kq_base";

// Gives each test a fresh level and the registered table, so that rows can be run by name. The
// level is not made the installed one; rows reach it through slot 0.
class kq_base_thunks : public kq_testbindrows<kq_base_getbinding, kSource> {
protected:
    // The scratch buffer and the stream are installed before the level is made, and TearDown
    // removes them after it is freed, so they are there for the level's whole life.
    void SetUp() override
    {
        kq_testbindrows::SetUp();
        setimport("all", 1);
        ASSERT_EQ(kq_base_ginstall(), 1);
        kq_scratchbuffer_install();
        kq_stream_install();
        level = kq_base_new();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use level
        // without checking it again.
        ASSERT_NE(level, nullptr);
    }
    void TearDown() override
    {
        kq_base_free(level);
        kq_stream_uninstall();
        kq_scratchbuffer_uninstall();
        kq_testbindrows::TearDown();
    }
    // A cylinder actor of model flags centred | cylinder at the origin,
    // colliding with bit 1: half height 4, radius 2.
    void cylinderactor()
    {
        // The index returned here is also what ties the actor to the model, as it is passed on to
        // kq_base_insertactor. The cylinder's sizes are then set on the actor itself.
        const int m = kq_base_insertmodel(level, "pillar");
        level->model[m]->flags = 0x3;
        const int i = kq_base_insertactor(level, "a", m, 0, 0, 0, 0, 0, 0);
        kq_tactor *a = level->actor[i];
        a->pos[0] = a->pos[1] = a->pos[2] = 0;
        // The same 1 that the collision tests pass as their id in slot 1; with no bit in common
        // the pillar would not be considered.
        a->colcylinderid = 1;
        a->colcylinderheight = 4;
        a->colcylinderradius = 2;
    }
    kq_tbase *level = nullptr;
};

// Runs the rows outside untested with a null level in slot 0. The real level in slots 1 and 2
// serves rows with further handles, so the missing first one is what gets reported.
TEST_F(kq_base_thunks, a_null_level_is_reported_with_its_own_line_and_gives_zero_or_minus_one)
{
    kq_testhooks hooks(capture);
    // The suffix on -1L and 0L gives both branches the type long, the type of the expected result
    // that the lambda returns.
    const refusals r = refusedrows(untested, {nullptr, level, level}, [](const std::string &name) { return isindex(name) ? -1L : 0L; });
    EXPECT_EQ(r.refused, 190 - 15);
    EXPECT_EQ(r.lines, 175u) << "each row reports its own line";
    // The real level was in the later slots throughout; an unchanged reference count and model
    // count show that no addref or insertmodel reached it by mistake.
    EXPECT_EQ(kq_base_getref(level), 0);
    EXPECT_EQ(kq_base_getnbmodel(level), 0);
}

TEST_F(kq_base_thunks, a_particleemitter_bundle_gives_scripts_a_new_emitter_and_others_null)
{
    // The bundle needs the bytes of a stored emitter, so one is made with a life of 321, saved,
    // read back as raw data and freed. Finding 321 in the new emitter later proves that it was
    // built from those bytes.
    kq_tparticleemitter *model = kq_particle_emitternew();
    kq_particle_emittersetlife(model, 321);
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("kq_basebindemitter" + std::to_string(getpid()) + ".ptc");
    ASSERT_EQ(kq_particle_emittersave(model, path.c_str()), 0);
    kq_particle_emitterfree(model);
    const std::string stored = readall(path);
    std::filesystem::remove(path);
    const int size = static_cast<int>(stored.size());
    // The data goes into a block from kq_mem_alloc and is handed to the bundle. The test does not
    // free it afterwards, as the block then belongs to the level.
    auto *data = static_cast<uint8_t *>(kq_mem_alloc(size));
    std::memcpy(data, stored.data(), stored.size());
    const int b = kq_base_insertbundle(level, "fx");
    kq_base_setbundletype(level, b, "particleemitter");
    kq_base_setbundledata(level, b, data, size);
    slots({level});
    ints({{1, b}});
    const kq_tbindoutcome o = call("kq_base_createparticleemitterfrombundle");
    EXPECT_EQ(o.errors, 0);
    // call returns the result as an integer, so the pointer has to be cast back before use.
    auto *e = reinterpret_cast<kq_tparticleemitter *>(o.result);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(kq_particle_emittergetlife(e), 321);
    // The emitter is a new object owned by the caller and not part of the bundle, so freeing the
    // level would not release it.
    kq_particle_emitterfree(e);
    // Index and bytes stay the same and just the type changes, so the null result below depends on
    // the type alone.
    kq_base_setbundletype(level, b, "text");
    slots({level});
    ints({{1, b}});
    EXPECT_EQ(call("kq_base_createparticleemitterfrombundle").result, 0);
}

TEST_F(kq_base_thunks, setzoz_hands_a_null_level_on_without_a_report)
{
    kq_testhooks hooks(capture);
    uint8_t bytes[4] = {1, 2, 3, 4};
    // Slot 1 is the integer size, so its place in the pointer list is filled with a null and the
    // real value follows through ints. The order matters, since slots would overwrite a size set
    // before it.
    slots({nullptr, nullptr, bytes});
    ints({{1, 4}});
    EXPECT_EQ(call("kq_base_setzoz").errors, 0);
    EXPECT_EQ(level->zoz, nullptr);
    // The level's own package comes back through both references.
    auto *block = static_cast<uint8_t *>(kq_mem_alloc(3));
    // A heap block and not the array on the stack, because the level keeps this pointer: getzoz
    // returns the very same address below.
    ASSERT_NE(block, nullptr);
    slots({level, nullptr, block});
    ints({{1, 3}});
    EXPECT_EQ(call("kq_base_setzoz").errors, 0);
    // A wrong size of 99 and another buffer go in, so the 3 and the block read afterwards must
    // have been written by the row.
    slots({level, nullptr, bytes});
    ints({{1, 99}});
    EXPECT_EQ(call("kq_base_getzoz").errors, 0);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(1), 3);
    EXPECT_EQ(kq_plugin_callbackgetvoidparameter(2), block);
}

// These three rows check their second handle too. One report and a result of 0 are expected from
// each, and the counts afterwards show that no empty bitmap or path was added.
TEST_F(kq_base_thunks, merge_insertbitmap_and_insertpath_refuse_a_null_second_handle)
{
    kq_testhooks hooks(capture);
    for (const char *name : {"kq_base_merge", "kq_base_insertbitmap", "kq_base_insertpath"}) {
        slots({level, nullptr});
        const kq_tbindoutcome o = call(name);
        EXPECT_EQ(o.result, 0) << name;
        EXPECT_EQ(o.errors, 1) << name;
    }
    EXPECT_EQ(kq_base_getnbbitmap(level), 0);
    EXPECT_EQ(kq_base_getnbpath(level), 0);
    // Elsewhere a null later handle is the operation's to take.
    slots({level, nullptr});
    const kq_tbindoutcome o = call("kq_base_getmodelindex");
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.errors, 0);
    // For setfield a null is a legitimate value: the call passes without a report and the level
    // ends up with no field.
    slots({level, nullptr});
    EXPECT_EQ(call("kq_base_setfield").errors, 0);
    EXPECT_EQ(kq_base_getfield(level), nullptr);
}

// The values are set by direct calls and read back through the rows. In the numeric cases one slot
// more than the row has outputs is filled with 9 and read as well, so a row that writes too far is
// caught along with one that writes too little.
TEST_F(kq_base_thunks, the_getters_write_their_outputs_back_and_a_refused_call_writes_nothing)
{
    kq_base_setcamerapos(level, 1.5f, -2, 3);
    kq_base_setcameraang(level, 100, -200, 8191);
    kq_base_setglobalshadowcolor(level, 10, 20, 30, 40);
    const int s = kq_base_insertshadow(level, "hall", "lamp");
    ASSERT_EQ(s, 0);
    kq_base_setshadowpos(level, s, 4, 5, 6);
    kq_base_setshadowang(level, s, 7, 8, 9);
    kq_base_setshadowcolor(level, s, 1, 2, 3, 4);
    kq_testhooks hooks(capture);

    slots({level});
    setfloats(1, {9, 9, 9, 9});
    EXPECT_EQ(call("kq_base_getcamerapos").errors, 0);
    // Three coordinates are written to slots 1 to 3, and the 9 in slot 4 has to survive.
    EXPECT_EQ(floats(1, 4), (std::vector<float>{1.5f, -2, 3, 9}));
    slots({level});
    ints({{1, 9}, {2, 9}, {3, 9}, {4, 9}});
    call("kq_base_getcameraang");
    EXPECT_EQ(intsof(1, 4), (std::vector<int>{100, -200, 8191, 9}));
    slots({level});
    ints({{1, 9}, {2, 9}, {3, 9}, {4, 9}, {5, 9}});
    call("kq_base_getglobalshadowcolor");
    EXPECT_EQ(intsof(1, 5), (std::vector<int>{10, 20, 30, 40, 9}));
    slots({level});
    // The shadow's index takes slot 1, which moves the outputs to slots 2, 3 and 4 and the
    // untouched marker to slot 5.
    ints({{1, s}});
    setfloats(2, {9, 9, 9, 9});
    call("kq_base_getshadowpos");
    EXPECT_EQ(floats(2, 4), (std::vector<float>{4, 5, 6, 9}));
    slots({level});
    ints({{1, s}, {2, 9}, {3, 9}, {4, 9}, {5, 9}});
    call("kq_base_getshadowang");
    EXPECT_EQ(intsof(2, 4), (std::vector<int>{7, 8, 9, 9}));
    slots({level});
    ints({{1, s}, {2, 9}, {3, 9}, {4, 9}, {5, 9}, {6, 9}});
    call("kq_base_getshadowcolor");
    EXPECT_EQ(intsof(2, 5), (std::vector<int>{1, 2, 3, 4, 9}));
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);

    // The two names land in the caller's buffers.
    char sector[512] = "x";
    char object[512] = "y";
    // The null holds the place of the shadow index, which ints fills in next; the two buffers
    // stand in slots 2 and 3.
    slots({level, nullptr, sector, object});
    ints({{1, s}});
    EXPECT_EQ(call("kq_base_getshadowname").errors, 0);
    EXPECT_STREQ(sector, "hall");
    EXPECT_STREQ(object, "lamp");

    // With a null level the three 9s must still be there after the report: a refused getter leaves
    // the caller's variables as they were and does not set them to zero.
    slots({nullptr});
    setfloats(1, {9, 9, 9});
    EXPECT_EQ(call("kq_base_getcamerapos").errors, 1);
    EXPECT_EQ(floats(1, 3), std::vector<float>(3, 9.0f)) << "nothing written";
}

// Both rows are compared with direct calls given the same arguments, so the test holds no computed
// positions or angles of its own.
TEST_F(kq_base_thunks, the_camera_follow_reads_its_point_and_the_target_writes_its_two_angles)
{
    kq_testhooks hooks(capture);
    float x = 10, y = 20, z = 30;
    kq_base_setcamerafollow(level, &x, &y, &z, 0, 512, 0, 2, 5);
    float x0 = 0, y0 = 0, z0 = 0;
    // The same call from (0, 0, 0) must end elsewhere than the one from (10, 20, 30). If it did
    // not, a row that ignored slots 1 to 3 could still give the expected point.
    kq_base_setcamerafollow(level, &x0, &y0, &z0, 0, 512, 0, 2, 5);
    ASSERT_NE(x, x0) << "the point matters";
    slots({level});
    setfloats(1, {10, 20, 30});
    ints({{4, 0}, {5, 512}, {6, 0}});
    setfloats(7, {2, 5});
    EXPECT_EQ(call("kq_base_setcamerafollow").errors, 0);
    EXPECT_EQ(floats(1, 3), (std::vector<float>{x, y, z}));

    int ax = 0, ay = 0;
    kq_base_setcameratarget(level, 1, 2, 3, 7, -4, 12, &ax, &ay, 0);
    slots({level});
    setfloats(1, {1, 2, 3, 7, -4, 12});
    // The two angles come back in slots 7 and 8, which start at 9; slot 9 is the last argument, 0.
    // The check that ax is not 9 makes sure that the marker can't pass for a real result.
    ints({{7, 9}, {8, 9}, {9, 0}});
    EXPECT_EQ(call("kq_base_setcameratarget").errors, 0);
    EXPECT_EQ(intsof(7, 2), (std::vector<int>{ax, ay}));
    EXPECT_NE(ax, 9);
}

// The sweep from (-10, 0, 2) to (10, 0, 2), radius 1, past the pillar: the
// flag of argument 12 asks for the actors' cylinders or not.
TEST_F(kq_base_thunks, the_collision_tests_take_the_flag_from_argument_12_and_write_6_to_11)
{
    // Puts the pillar at the origin. Its radius of 2 and the moving radius of 1 add up to 3, and
    // the path runs at z = 2, so the two overlap on the way past.
    cylinderactor();
    kq_testhooks hooks(capture);
    // With 0x2 the move ends at (0, 0, 3), the 2 + 1 at which the surfaces just touch, with a
    // normal along +z. With no flag, or with 0x1 for static geometry, which this level lacks, it
    // reaches its end at (10, 0, 2) and the normal is zero.
    const struct {
        int flag;
        int result;
        std::vector<float> out;
    } rows[] = {
        {0x2, 1, {0, 0, 3, 0, 0, 1}},
        {0x0, 0, {10, 0, 2, 0, 0, 0}},
        {0x1, 0, {10, 0, 2, 0, 0, 0}},
    };
    for (const auto &r : rows) {
        slots({level});
        ints({{1, 1}, {12, r.flag}});
        // From slot 2 on: three for the start, one for the radius, three for the end and three for
        // the normal, which makes slots 2 to 11. The end is both read and written, so it needs
        // real values, while the normal starts as 9s.
        setfloats(2, {-10, 0, 2, 1, 10, 0, 2, 9, 9, 9});
        const kq_tbindoutcome o = call("kq_base_testcol3dcylinder");
        EXPECT_EQ(o.result, r.result) << r.flag;
        EXPECT_EQ(floats(6, 6), r.out) << r.flag;
    }
    // The sphere's outputs are outputs only: what the direct call gives.
    for (int flag : {0x2, 0x0}) {
        float out[6] = {};
        // The sphere at z = 2.5 with radius 1 lies within the reach of 3, so it hits when the flag
        // asks for cylinders. It has no end point to read, which is why slots 6 to 11 can all be
        // filled with markers.
        const int hit = kq_base_testcol3dsphere(level, 1, 0, 0, 2.5f, 1, &out[0], &out[1], &out[2], &out[3], &out[4],
                                                &out[5], flag);
        slots({level});
        ints({{1, 1}, {12, flag}});
        setfloats(2, {0, 0, 2.5f, 1, 9, 9, 9, 9, 9, 9});
        EXPECT_EQ(call("kq_base_testcol3dsphere").result, hit) << flag;
        EXPECT_EQ(floats(6, 6), std::vector<float>(out, out + 6)) << flag;
        EXPECT_EQ(hit, flag == 0x2 ? 1 : 0);
    }
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

TEST_F(kq_base_thunks, the_bundle_user_pointer_comes_back_whole_and_rows_without_a_result_give_zero)
{
    kq_testhooks hooks(capture);
    const int b = kq_base_insertbundle(level, "data");
    // Wider than 32 bits on purpose: cut to an int it would be 0x56789abc, and the comparison
    // below would fail. The address is just carried and compared, not read through.
    void *far = reinterpret_cast<void *>(uintptr_t{0x123456789abc});
    slots({level, nullptr, far});
    ints({{1, b}});
    EXPECT_EQ(call("kq_base_setbundleuserpointer").errors, 0);
    slots({level});
    ints({{1, b}});
    // The row must be registered with the pointer kind, as a script would otherwise fetch the
    // result through the int callback and lose the upper half.
    EXPECT_EQ(row("kq_base_getbundleuserpointer").result, kq_zov_resultvoid);
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_base_getbundleuserpointer")), far);

    slots({level});
    EXPECT_EQ(call("kq_base_addref").result, 0) << "not the level";
    // A new level has a count of 0, so one addref makes it 1. The extra kq_base_free at the end
    // takes that back, and the one in TearDown then releases the level.
    EXPECT_EQ(kq_base_getref(level), 1);
    kq_base_insertlight(level, "sun");
    slots({level});
    ints({{1, 0}});
    EXPECT_EQ(call("kq_base_copylight").result, 0) << "not the copy";
    // The copy was made even though the row gave 0: one light was inserted and one copied, 1 + 1 =
    // 2.
    EXPECT_EQ(kq_base_getnblight(level), 2);
    slots({level});
    EXPECT_EQ(call("kq_base_getnblight").result, 2);
    slots({level});
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_base_getname")), level->name);
    slots({level});
    setfloats(1, {2.5f});
    call("kq_base_setglobalshadowdistance");
    slots({level});
    // 2.5 has an exact float form, so it can go through a slot, the level and the float result and
    // still be compared for equality.
    EXPECT_EQ(kq_plugin_callbackrunfloatfunction(fn("kq_base_getglobalshadowdistance")), 2.5f);
    kq_base_free(level); // the holder the addref made
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

// ---- from a script ----

using kq_base_script = kq_testbindscript;

// A level made, given a model and an actor, saved and loaded again; a null
// level's index lookup, setzoz and a merge of nothing.
TEST_F(kq_base_script, a_script_builds_a_level_saves_and_loads_it_again)
{
    // The steps are in the script and the test reads its variables after the run. A null class
    // would mean that the script did not compile, so the test stops there and does not run it.
    kq_testscript s("base_level.zov");
    ASSERT_NE(s.cls, nullptr);
    s.run();
    EXPECT_EQ(s.named("nbactor").value.i, 1);
    EXPECT_EQ(s.named("saved").value.i, 0);
    EXPECT_NE(s.named("back").value.p, nullptr);
    // The reloaded level has the one actor and one model again, which shows that the save kept the
    // contents and not just an empty level.
    EXPECT_EQ(s.named("nbback").value.i, 1);
    EXPECT_EQ(s.named("nbmodel").value.i, 1);
    EXPECT_EQ(s.named("index").value.i, 0);
    // The -1 is the answer to the lookup on a null level, while 0 above is a real index, that of
    // the first entry.
    EXPECT_EQ(s.named("missing").value.i, -1);
    EXPECT_EQ(reports().size(), 2u) << "the lookup of a null level and the merge of nothing; setzoz none";
}

// The level's outputs land in the script's own variables; the bundle's user
// pointer lies above 4 GiB and comes back whole.
TEST_F(kq_base_script, a_script_reads_names_points_and_a_far_pointer_back)
{
    kq_testscript s("base_writeback.zov");
    ASSERT_NE(s.cls, nullptr);
    // Above 4 GiB, as its upper part is 0x7654; cut to 32 bits it would come back as 0x321fedc8.
    // It is put into the script's variable before the run and must return through another one,
    // back.
    void *far = reinterpret_cast<void *>(uintptr_t{0x7654321fedc8});
    s.named("far").value.p = far;
    s.run();
    EXPECT_STREQ(s.text("sector"), "hall");
    EXPECT_STREQ(s.text("object"), "lamp");
    EXPECT_EQ(s.named("cx").value.f, 1.5f);
    EXPECT_EQ(s.named("cz").value.f, 3.5f);
    EXPECT_EQ(s.named("py").value.f, 5.0f);
    EXPECT_EQ(s.named("ay").value.i, 8);
    EXPECT_EQ(s.named("hit").value.i, 0);
    // The end point keeps its 10 as nothing is hit, so this value shows that the script's number
    // went in. The zero normal beside it shows that the output came out.
    EXPECT_EQ(s.named("ex").value.f, 10.0f) << "the end is read";
    EXPECT_EQ(s.named("nx").value.f, 0.0f) << "the normal written";
    EXPECT_EQ(s.named("back").value.p, far);
    // None of these calls passes a null handle that a row refuses, so a report here means that an
    // argument arrived in the wrong slot or not at all.
    EXPECT_EQ(reports().size(), 0u) << testing::PrintToString(capture.console);
}

} // namespace
