/*
 * Tests the binding of 3d objects from its table and script header through the thunks up to calls
 * made by a script. The thunk tests work on a scene of two triangles that lie on each other:
 * arguments go into the callback slots, a row runs, and the test looks at its result, the slots it
 * wrote, the object and the captured console. A refused call leaves a five-line report and a debug
 * state of 1, which are cleared before the next call is judged. The script tests reuse that scene
 * and check that a report names the script's own line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "kq_bindrow.h"
#include "kq_file.h"
#include "kq_math.h"
#include "kq_obj3d.h"
#include "kq_obj3d_bind.h"
#include "kq_plugin.h"
#include "kq_scn3d.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_stringarray.h"
#include "kq_testbindheader.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testzov.h"
#include "kq_zov.h"

namespace {

// The functions in their registration order, by result kind.
const std::vector<Group> kGroups = {
    {'i', "ginstall"},
    {'p', "getparentclass"},
    {'i', "setparentclass makepointer weld snapobj3d scale changepivot centerpivot centerpivoty rotate insertanim "
          "deleteanim freeanim insertquaternanim deletequaternanim freequaternanim getnbquaternanim "
          "getindexedquaternanim setindexedquaternanim insertmorphanim insertmorphanimobj3d deletemorphanim "
          "freemorphanim getnbmorphanim getindexedmorphanim setindexedmorphanim flatlight facemap cubemap "
          "spheremap sortface smoothlight"},
    {'p', "getname"},
    {'i', "setname getpos setpos"},
    {'f', "getsphere"},
    {'i', "getspherepos getsize getposdst getsphereposdst"},
    {'p', "getmatrix"},
    {'i', "getabspos"},
    {'p', "getabsmatrix"},
    {'i', "insertcustommatrix deletecustommatrix"},
    {'p', "getcustommatrix"},
    {'i', "isdisplay hide unhide ishidden setsprite resetsprite issprite setstaticgeom unsetstaticgeom "
          "isstaticgeom setdynamicgeom unsetdynamicgeom isdynamicgeom setfastgeom unsetfastgeom isfastgeom "
          "isdynamiclightset isresetdynamiclightset isdynamicuvset getforcenormal setforcenormal getenvlight "
          "setenvlight unsetenvlight getenvmap setenvmap unsetenvmap getrefmap setrefmap unsetrefmap getabsmap "
          "setabsmap unsetabsmap getembossbumpmap setembossbumpmap unsetembossbumpmap getsmoothlight "
          "setsmoothlight unsetsmoothlight getsimplelight setsimplelight unsetsimplelight setmarker resetmarker "
          "ismarker getcollisionid setcollisionid getlod setlod getdynamic setdynamic getzlimitmin setzlimitmin "
          "getzlimitmax setzlimitmax calculatebox insertpoint deletepoint getnbpoint getpointsrc3d setpointsrc3d "
          "getpointdst3d setpointdst3d getpointdst2d setpointdst2d getnormalsrc setnormalsrc getnormaldst "
          "setnormaldst getnbtriangle insertface deleteface getnbface getfacerender setfacerender "
          "getfacenbchannel setfacenbchannel getfaceeffectchannel setfaceeffectchannel getfacesmoothinggroup "
          "setfacesmoothinggroup getfacecolor setfacecolor getfacematerial setfacematerial getfaceflag "
          "setfaceflag getfacecenter deletefacepoint getnbpointface getpointface getnormalfacepoint "
          "getnormalface getpointfaceindex getpointfacecoordmap setpointfacecoordmap getpointfacecolor "
          "setpointfacecolor facetesselate invertnormal faceinvertnormal testcol3dinsidesrc testcol3dinsidedst"},
};

// The pivot rows hand a null object to the operation, which does nothing.
bool unguarded(const std::string &name)
{
    // kq_obj3d_ginstall is listed as well, because its slot 0 is the importing class and not an
    // object. A name added here drops out of the null test, whose count of refused rows then has
    // to change too.
    for (const char *n : {"kq_obj3d_ginstall", "kq_obj3d_changepivot", "kq_obj3d_centerpivot",
                          "kq_obj3d_centerpivoty"})
        if (name == n)
            return true;
    return false;
}

using kq_obj3d_registry = kq_testbind;

TEST_F(kq_obj3d_registry, importing_all_registers_the_151_names_in_order_with_their_kinds)
{
    // kGroups is cut into runs of one kind because the kinds alternate along the table. Put
    // together, the runs give 145 int, 5 pointer and 1 float rows, 151 in all.
    const std::vector<Expected> want = kq_testbind_expected("kq_obj3d", kGroups);
    ASSERT_EQ(want.size(), 151u);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultvoid), 5);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultfloat), 1);
    kq_testbind_checkimportall(kq_obj3d_getbinding, kq_obj3d_ginstall, want);
}

// One refused name stops short of the module's, one runs past it and one belongs to another
// module, so a match on a prefix would accept a wrong one.
TEST_F(kq_obj3d_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    kq_testbind_checkanswers("kq_obj3d", kq_obj3d_ginstall, 151,
                             {"tolvenarkq.kq_obj", "tolvenarkq.kq_scn3d", "tolvenarkq.kq_obj3d2", ""});
}

using kq_obj3d_header = kq_testbindheader;

TEST_F(kq_obj3d_header, a_fresh_compile_declares_the_written_header_and_only_the_registered_names)
{
    int n = 0;
    const kq_tzovbinding *table = kq_obj3d_getbinding(&n);
    kq_tzovcompilestate &st = importheader("KQ_Obj3d", kq_obj3d_ginstall);
    // The empty list stands for names without a binding, and the null pointer with 0 for
    // constants: this module has neither.
    kq_testbind_checkheader(st, cls(), *kq_obj3d_getheader(), table, n, {}, nullptr, 0,
                            {"kq_tdeleteparentclass", "kq_tzov", "kq_tscn3d", "kq_tquatern", "kq_tfield",
                             "kq_tmatrix", "kq_tobj3d"},
                            "kq_obj3d", "kq_tobj3d");
    // A sample of the shapes a declaration takes: rint marks an int that is written back, and the
    // order of the handles counts, as facetesselate takes the scene before the object.
    const char *const lines[] = {
        "declareexternfunction nothing,kq_obj3d_insertmorphanim,kq_tobj3d,ptr_tobj3d,int,numframe",
        "declareexternfunction string,kq_obj3d_getname,kq_tobj3d,ptr_tobj3d",
        "declareexternfunction kq_tmatrix,kq_obj3d_getcustommatrix,kq_tobj3d,ptr_tobj3d",
        "declareexternfunction float,kq_obj3d_getsphere,kq_tobj3d,ptr_tobj3d",
        "declareexternfunction nothing,kq_obj3d_getfacecolor,kq_tobj3d,ptr_tobj3d,int,numface,int,channel,"
        "rint,alpha,rint,red,rint,green,rint,blue",
        "declareexternfunction nothing,kq_obj3d_facetesselate,kq_tscn3d,ptr_tscn3d,kq_tobj3d,ptr_tobj3d,"
        "int,numface,int,edgeindex",
        "declareexternfunction nothing,kq_obj3d_getindexedquaternanim,kq_tobj3d,ptr_tobj3d,int,index,"
        "kq_tquatern,ptr_tquatern",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines), 7);
    // insertmorphanim follows setindexedquaternanim; nothing is declared
    // without an operation behind it.
    EXPECT_EQ(kq_stringarray_getstringindexcase(st.functionnames, "kq_obj3d_insertmorphanim"), 20);
    // A negative index means that the name is not declared. The index checked above counts from 0:
    // ginstall is 0, setindexedquaternanim 19 and insertmorphanim 20.
    for (const char *absent : {"kq_obj3d_insertmorphanimarray", "kq_obj3d_getnbpointweight",
                               "kq_obj3d_getpointweight", "kq_obj3d_setpointweight", "kq_obj3d_insertpointweight",
                               "kq_obj3d_deletepointweight", "kq_obj3d_freepointweight"})
        EXPECT_LT(kq_stringarray_getstringindexcase(st.functionnames, absent), 0) << absent;
    kq_filememory_uninstall("m.zov");
}

// ---- thunks through the callback slots ----

// One slot value: a pointer, an int or a float.
struct Arg {
    // One of 'p', 'i' and 'f'. put chooses the slot setter by it, and only the matching field
    // below has a meaning.
    char kind;
    void *p = nullptr;
    int i = 0;
    float f = 0.0f;
    // The constructors are implicit so that a list such as {a, 0, 1.0f} can be written directly. A
    // plain 0 becomes an int and not a null pointer. A float needs its f suffix, since a double
    // would convert equally well to int and float and not compile.
    Arg(std::nullptr_t) : kind('p') {}
    Arg(void *v) : kind('p'), p(v) {}
    Arg(int v) : kind('i'), i(v) {}
    Arg(float v) : kind('f'), f(v) {}
};

// Fills the slots that a test does not set, so that a slot written by mistake shows.
constexpr int kSentinel = 0x5a5a5a5a;
// Stands in float output slots before a call, to be replaced by the result or, after a refusal,
// found again.
constexpr float kStale = 9.0f;

// Two objects of one scene at (1, 2, 3), each a triangle over points of its
// own at (0, 0, 0), (1, 0, 0), (0, 1, 0) in smoothing group 1; corner k of
// a has colour (255, 10 + k, 20, 30) and texels (7 + k, 8) in channel 0,
// its face colour is (200, 1, 2, 3); b's corners are (255, 30, 40, 50).
class kq_obj3d_thunks : public kq_testbind {
protected:
    // The scratch buffer and the stream module are installed before the scene is built, since
    // triangle collects its points in a stream.
    void SetUp() override
    {
        kq_testbind::SetUp();
        kq_scratchbuffer_install();
        kq_stream_install();
        setimport("all", 1);
        ASSERT_EQ(kq_obj3d_ginstall(), 1);
        scene = kq_scn3d_new();
        kq_scn3d_insertobj3d(scene, "a", 1, 2, 3);
        kq_scn3d_insertobj3d(scene, "b", 1, 2, 3);
        triangle(0, 10, 20, 30, 200, 1, 2, 3);
        triangle(1, 30, 40, 50, 255, 255, 255, 255);
        // a and b point into the scene's own array, so they are taken once both objects and their
        // faces are in place.
        a = &scene->obj3d[0];
        b = &scene->obj3d[1];
        for (kq_tobj3d *o : {a, b})
            kq_obj3d_makesphere(o);
    }
    void TearDown() override
    {
        // The scene goes first, while the modules it was built with are still installed; these
        // follow in the reverse order of SetUp.
        kq_scn3d_free(scene);
        kq_stream_uninstall();
        kq_scratchbuffer_uninstall();
        kq_testbind::TearDown();
    }
    // Gives the object at index one face of three points: the points are collected in a stream,
    // from which the face is then made. Only object 0 adds k to the red of corner k, so its
    // corners have 10, 11 and 12 while those of object 1 all have 30.
    void triangle(int index, int r, int g, int bl, int fa, int fr, int fg, int fb)
    {
        const kq_tvector3 p[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        kq_tstream *s = kq_scn3d_startinsertobj3dsimpleface(scene, 3);
        for (int k = 0; k < 3; k++)
            kq_scn3d_insertobj3dsimplepoint(scene, s, p[k].x, p[k].y, p[k].z, 255, r + (index == 0 ? k : 0), g, bl,
                                            7.0f + static_cast<float>(k), 8.0f);
        kq_scn3d_insertobj3dsimpleface(scene, s, index, 3, 1, 0, fa, fr, fg, fb, 2, 0);
    }
    // The slots: every one stale (an int sentinel) past the arguments.
    static void put(const std::vector<Arg> &args)
    {
        // All slots are overwritten first, so nothing from an earlier call can pass for an
        // argument or a result of this one.
        for (int k = 0; k < kq_plugin_nbparameter; k++)
            kq_plugin_callbacksetintparameter(k, kSentinel);
        for (size_t k = 0; k < args.size(); k++) {
            const int at = static_cast<int>(k);
            if (args[k].kind == 'p')
                kq_plugin_callbacksetvoidparameter(at, args[k].p);
            else if (args[k].kind == 'i')
                kq_plugin_callbacksetintparameter(at, args[k].i);
            else
                kq_plugin_callbacksetfloatparameter(at, args[k].f);
        }
    }
    // For rows with an int result. Pointer and float rows are called with put and the run function
    // of their own kind.
    static int callint(const char *name, const std::vector<Arg> &args)
    {
        put(args);
        return kq_plugin_callbackrunintfunction(fn(name));
    }
    // Reads n slots beginning at from: floats(1, 3) gives slots 1, 2 and 3, the outputs that
    // follow an object in slot 0.
    static std::vector<float> floats(int from, int n)
    {
        std::vector<float> r;
        for (int k = from; k < from + n; k++)
            r.push_back(kq_plugin_callbackgetfloatparameter(k));
        return r;
    }
    static std::vector<int> ints(int from, int n)
    {
        std::vector<int> r;
        for (int k = from; k < from + n; k++)
            r.push_back(kq_plugin_callbackgetintparameter(k));
        return r;
    }
    // The five lines of a refused call from the slots, then the state cleared.
    void expectrefused(const std::string &what)
    {
        // A failed ASSERT_EQ leaves only this helper, not the test. The console is then not
        // cleared, so the checks that follow in the same test can fail as well.
        ASSERT_EQ(capture.console.size(), 5u) << what << testing::PrintToString(capture.console);
        EXPECT_EQ(capture.console[0], "Zov execution error detected:") << what;
        // Elements 1 and 2 give the script's namespace and line, which the script test checks.
        // Element 4 is the C line, which a caller has to read before this helper clears the
        // console.
        EXPECT_EQ(capture.console[3], "  Error C file:\"kq_obj3d\"") << what;
        EXPECT_EQ(kq_zov_getdebugstate(), 1) << what;
        capture.console.clear();
        kq_zov_setdebugstate(0);
    }
    kq_tscn3d *scene = nullptr;
    kq_tobj3d *a = nullptr;
    kq_tobj3d *b = nullptr;
};

TEST_F(kq_obj3d_thunks, every_row_taking_the_object_first_refuses_a_null_one_and_writes_nothing)
{
    int n = 0;
    const kq_tzovbinding *table = kq_obj3d_getbinding(&n);
    std::set<std::string> lines;
    int refused = 0;
    kq_testhooks hooks(capture);
    for (int i = 0; i < n; i++) {
        if (unguarded(table[i].name))
            continue;
        // Only slot 0 is set, so any further argument of the row is the sentinel. The row has to
        // refuse before it uses one of them.
        put({nullptr});
        EXPECT_EQ(run(table[i]), 0) << table[i].name;
        ASSERT_EQ(capture.console.size(), 5u) << table[i].name;
        // Taken before expectrefused, which empties the console.
        lines.insert(capture.console[4]);
        expectrefused(table[i].name);
        EXPECT_EQ(ints(1, 7), std::vector<int>(7, kSentinel)) << table[i].name << ": nothing written back";
        refused++;
    }
    // 151 rows less the 4 unguarded ones is 147. The set must be just as large, as two rows
    // reporting the same line would make it smaller.
    EXPECT_EQ(refused, 151 - 4);
    EXPECT_EQ(static_cast<int>(lines.size()), refused) << "each row reports its own line";
    EXPECT_EQ(lines.count("  Error C line:0"), 0u);
}

TEST_F(kq_obj3d_thunks, the_pivot_rows_hand_a_null_object_on_without_an_error)
{
    kq_testhooks hooks(capture);
    EXPECT_EQ(callint("kq_obj3d_changepivot", {nullptr, 1.0f, 2.0f, 3.0f}), 0);
    EXPECT_EQ(callint("kq_obj3d_centerpivot", {nullptr}), 0);
    EXPECT_EQ(callint("kq_obj3d_centerpivoty", {nullptr}), 0);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
    EXPECT_EQ(kq_zov_getdebugstate(), 0);
    // With an object they move its pivot: the box centre (0.5, 0.5, 0) in
    // x and z, its top in y.
    EXPECT_EQ(callint("kq_obj3d_centerpivoty", {a}), 0);
    // The object stood at (1, 2, 3) and its box runs from (0, 0, 0) to (1, 1, 0). The pivot moves
    // by 0.5 in x, by the full 1 in y and by 0 in z, which gives (1.5, 3, 3).
    EXPECT_FLOAT_EQ(a->posx, 1.5f);
    EXPECT_FLOAT_EQ(a->posy, 3.0f);
    EXPECT_FLOAT_EQ(a->posz, 3.0f);
}

// The second handles the operations would reach through, each null while
// the object is there: refused, nothing changed.
TEST_F(kq_obj3d_thunks, a_null_scene_or_key_in_a_tested_place_is_refused)
{
    kq_testhooks hooks(capture);
    kq_tquatern key = {1, 2, 3, 0, 0, 0, 1};
    // Puts one key at index 0, so the indexed rows below get a valid index and only the null key
    // can be the cause of their refusal.
    kq_obj3d_insertquaternanim(a, 0, &key);
    const struct {
        const char *name;
        std::vector<Arg> args;
    } cases[] = {
        {"kq_obj3d_makepointer", {a, nullptr}},
        {"kq_obj3d_smoothlight", {nullptr, a}},
        {"kq_obj3d_smoothlight", {scene, nullptr}},
        {"kq_obj3d_facetesselate", {nullptr, a, 0, 0}},
        {"kq_obj3d_facetesselate", {scene, nullptr, 0, 0}},
        {"kq_obj3d_insertquaternanim", {a, 0, nullptr}},
        {"kq_obj3d_getindexedquaternanim", {a, 0, nullptr}},
        {"kq_obj3d_setindexedquaternanim", {a, 0, nullptr}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(callint(c.name, c.args), 0) << c.name;
        expectrefused(c.name);
    }
    // The scene is still set, the face is not split and key 0 keeps its posx of 1, so none of the
    // refused calls reached its operation.
    EXPECT_EQ(a->scn3d, scene) << "makepointer did not run";
    EXPECT_EQ(a->nbface, 1) << "facetesselate did not run";
    EXPECT_EQ(a->nbquatern, 1);
    EXPECT_FLOAT_EQ(a->quatern[0].posx, 1.0f);
}

TEST_F(kq_obj3d_thunks, makepointer_smoothlight_and_facetesselate_take_the_scene)
{
    kq_testhooks hooks(capture);
    // Called directly with a null scene first, so that the scene found afterwards must come from
    // the row.
    kq_obj3d_makepointer(a, nullptr);
    EXPECT_EQ(callint("kq_obj3d_makepointer", {a, scene}), 0);
    EXPECT_EQ(a->scn3d, scene);
    EXPECT_NE(a->pointdst3d, nullptr);
    // The scene first, then the object: a's corners take the mean with b's,
    // which lie on them.
    kq_obj3d_setsmoothlight(a);
    EXPECT_EQ(callint("kq_obj3d_smoothlight", {scene, a}), 0);
    // Each corner is the mean of both objects' colours, rounded down. Red is (10 + 30) / 2 = 20,
    // then (11 + 30) / 2 = 20.5, cut to 20, then (12 + 30) / 2 = 21. Green is (20 + 40) / 2 = 30
    // and blue (30 + 50) / 2 = 40.
    const uint8_t want[3][4] = {{255, 20, 30, 40}, {255, 20, 30, 40}, {255, 21, 30, 40}};
    for (int k = 0; k < 3; k++)
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(a->pointface[k].color[c], want[k][c]) << k << " " << c;
    // Splits face 0 at edge 1, which turns the object's one triangle into two.
    EXPECT_EQ(callint("kq_obj3d_facetesselate", {scene, a, 0, 1}), 0);
    EXPECT_EQ(a->nbface, 2);
    EXPECT_EQ(kq_obj3d_getnbtriangle(a), 2);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

TEST_F(kq_obj3d_thunks, the_outputs_are_written_back_and_start_at_zero)
{
    kq_testhooks hooks(capture);
    // Old values in the output slots are never read.
    EXPECT_EQ(callint("kq_obj3d_getpos", {a, kStale, kStale, kStale}), 0);
    EXPECT_EQ(floats(1, 3), (std::vector<float>{1, 2, 3}));
    // Slots 1 and 2 are the face and the corner, so the outputs begin at slot 3. Corner 1 is at
    // (1, 0, 0) in the object and the object at (1, 2, 3), hence (2, 2, 3).
    EXPECT_EQ(callint("kq_obj3d_getpointface", {a, 0, 1, kStale, kStale, kStale}), 0);
    EXPECT_EQ(floats(3, 3), (std::vector<float>{2, 2, 3})) << "corner 1's world place";
    EXPECT_EQ(callint("kq_obj3d_getfacecolor", {a, 0, 0, 9, 9, 9, 9}), 0);
    EXPECT_EQ(ints(3, 4), (std::vector<int>{200, 1, 2, 3}));
    // The object has one face, so 1 is the first index past the end. A negative index and the
    // largest int are tried as well.
    for (int face : {1, -1, 0x7fffffff}) {
        EXPECT_EQ(callint("kq_obj3d_getfacecolor", {a, face, 0, 9, 9, 9, 9}), 0) << face;
        EXPECT_EQ(ints(3, 4), std::vector<int>(4, 0)) << "an invalid face " << face << " gives zeros";
    }
    EXPECT_EQ(callint("kq_obj3d_getfacecolor", {a, 0, 4, 9, 9, 9, 9}), 0);
    EXPECT_EQ(ints(3, 4), std::vector<int>(4, 0)) << "so does an invalid channel";
    // Corner 2 of a has red 10 + 2 = 12.
    EXPECT_EQ(callint("kq_obj3d_getpointfacecolor", {a, 0, 2, 9, 9, 9, 9}), 0);
    EXPECT_EQ(ints(3, 4), (std::vector<int>{255, 12, 20, 30}));
    // Slot 3 is the channel here, so the texels come in slots 4 and 5: u is 7 + 2 = 9 and v is 8.
    EXPECT_EQ(callint("kq_obj3d_getpointfacecoordmap", {a, 0, 2, 0, kStale, kStale}), 0);
    EXPECT_EQ(floats(4, 2), (std::vector<float>{9, 8}));
    EXPECT_EQ(ints(6, 1), std::vector<int>{kSentinel}) << "nothing past the outputs";
    // The outputs are pairs of min and max for each axis, in world places: x from 1 to 2, y from 2
    // to 3, and z flat at 3.
    EXPECT_EQ(callint("kq_obj3d_calculatebox", {a, kStale, kStale, kStale, kStale, kStale, kStale}), 0);
    EXPECT_EQ(floats(1, 6), (std::vector<float>{1, 2, 2, 3, 3, 3})) << "min and max of x, y, z";
    EXPECT_EQ(callint("kq_obj3d_getindexedmorphanim", {a, 0, 0, kStale, kStale, kStale}), 0);
    EXPECT_EQ(floats(3, 3), std::vector<float>(3, 0.0f)) << "no frame";
    put({a});
    EXPECT_FLOAT_EQ(kq_plugin_callbackrunfloatfunction(fn("kq_obj3d_getsphere")), kq_obj3d_getsphere(a));
    // The box is 1 by 1 and flat, so half its diagonal is about 0.707, just above this bound.
    EXPECT_GT(kq_obj3d_getsphere(a), 0.7f);
    put({nullptr});
    EXPECT_EQ(kq_plugin_callbackrunfloatfunction(fn("kq_obj3d_getsphere")), 0.0f);
    expectrefused("getsphere");
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

TEST_F(kq_obj3d_thunks, rows_give_the_results_pointers_and_zero_for_no_result)
{
    kq_testhooks hooks(capture);
    char name[] = "moved";
    put({a, name});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_obj3d_setname")), 0);
    put({a});
    // Compared by address: the row gives the object's own name field and not a copy.
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_obj3d_getname")), a->name);
    EXPECT_STREQ(a->name, "moved");
    put({a});
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_obj3d_getmatrix")), &a->matrix);
    put({a});
    // Null until insertcustommatrix has made one.
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_obj3d_getcustommatrix")), nullptr);
    EXPECT_EQ(callint("kq_obj3d_insertcustommatrix", {a}), 0) << "not the matrix's address";
    put({a});
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_obj3d_getcustommatrix")), a->custommatrix);
    EXPECT_NE(a->custommatrix, nullptr);
    // The int is read and the operation sets the bit whatever it is.
    EXPECT_EQ(callint("kq_obj3d_setforcenormal", {a, 0}), 0);
    EXPECT_EQ(callint("kq_obj3d_getforcenormal", {a}), 1);
    // A negative id comes back with its sign.
    EXPECT_EQ(callint("kq_obj3d_setcollisionid", {a, -2}), 0);
    EXPECT_EQ(callint("kq_obj3d_getcollisionid", {a}), -2);
    // The second object passes untested: the operation refuses null itself.
    EXPECT_EQ(callint("kq_obj3d_insertmorphanimobj3d", {a, 0, nullptr}), -1);
    // With a real object the same call adds a morph frame, so the count becomes 1; insertmorphanim
    // then brings it to 2.
    EXPECT_EQ(callint("kq_obj3d_insertmorphanimobj3d", {a, 0, b}), 0);
    EXPECT_EQ(callint("kq_obj3d_getnbmorphanim", {a}), 1);
    EXPECT_EQ(callint("kq_obj3d_insertmorphanim", {a, 1}), 0);
    EXPECT_EQ(callint("kq_obj3d_getnbmorphanim", {a}), 2);
    // Both calls pass a null second argument on: they give 0, report nothing and leave the two
    // morph frames as they are.
    EXPECT_EQ(callint("kq_obj3d_snapobj3d", {a, nullptr}), 0);
    EXPECT_EQ(callint("kq_obj3d_insertanim", {a, 0, nullptr}), 0);
    EXPECT_EQ(kq_obj3d_getnbmorphanim(a), 2);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

TEST_F(kq_obj3d_thunks, quaternion_keys_travel_as_the_scripts_records)
{
    kq_testhooks hooks(capture);
    kq_tquatern key = {1, 2, 3, 0, 0, 0, 1};
    EXPECT_EQ(callint("kq_obj3d_insertquaternanim", {a, 0, &key}), 0);
    EXPECT_EQ(callint("kq_obj3d_getnbquaternanim", {a}), 1);
    // The slot carries the address of a key, and the row reads or fills the struct behind it.
    // posx, posz and y are the first, third and fifth values, here 4, 6 and 1, all different from
    // those of the key first inserted.
    kq_tquatern other = {4, 5, 6, 0, 1, 0, 0};
    EXPECT_EQ(callint("kq_obj3d_setindexedquaternanim", {a, 0, &other}), 0);
    // Cleared, so the values checked below can come only from the row.
    kq_tquatern got = {};
    EXPECT_EQ(callint("kq_obj3d_getindexedquaternanim", {a, 0, &got}), 0);
    EXPECT_EQ(got.posx, 4.0f);
    EXPECT_EQ(got.posz, 6.0f);
    EXPECT_EQ(got.y, 1.0f);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

// The mapping rows take the channel from argument 1: channel 1 changes,
// channel 0 keeps its texels.
TEST_F(kq_obj3d_thunks, facemap_and_cubemap_take_the_channel_from_argument_1)
{
    kq_testhooks hooks(capture);
    for (const char *name : {"kq_obj3d_facemap", "kq_obj3d_cubemap"}) {
        // Reset for each mapping, because the one before has changed channel 1 and a change by the
        // second could not be told from it.
        for (int k = 0; k < 3; k++) {
            a->pointface[k].u[1] = -5.0f;
            a->pointface[k].v[1] = -5.0f;
        }
        EXPECT_EQ(callint(name, {a, 1}), 0) << name;
        bool changed = false;
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(a->pointface[k].u[0], 7.0f + static_cast<float>(k)) << name << " " << k;
            EXPECT_EQ(a->pointface[k].v[0], 8.0f) << name << " " << k;
            // One changed coordinate of any corner is enough; the exact place is checked only for
            // corner 1 below.
            changed = changed || a->pointface[k].u[1] != -5.0f || a->pointface[k].v[1] != -5.0f;
        }
        EXPECT_TRUE(changed) << name;
    }
    // Sees only what the last mapping, cubemap, has left. Corner 1 is at x = 1, the far end of the
    // box, so the larger of its two texels must be 255.
    EXPECT_FLOAT_EQ(std::max(a->pointface[1].u[1], a->pointface[1].v[1]), 255.0f) << "corner 1 at the box's end";
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

// ---- through a script ----

using namespace kq_testbindops;

// Variables after the 384 registers; register 0 holds $d0 at 0.
constexpr int Handle = 384, Px = 385, Py = 386, Pz = 387, Result = 388;

// function(handle, x, y, z) at script line 70 (getpos; centerpivot takes
// the handle alone), its result kept.
class kq_obj3d_script : public kq_obj3d_thunks {
protected:
    // Builds a class that calls the function once and stores its int result. The variables must be
    // added in this order, because the constants above count on it: handle is 384, x, y and z are
    // 385 to 387, and result is 388. handle gets no value here; the null tests use it as it is.
    static kq_tzov *caller(kq_testzov &zov, const char *function, bool outputs)
    {
        zov.addvariable("handle", kq_zov_typelong);
        for (const char *name : {"x", "y", "z"})
            zov.addvariable(name, kq_zov_typefloat);
        zov.addvariable("result", kq_zov_typeint);
        // The stale floats, and the 12345 put into result below, show after the run whether the
        // call wrote there.
        for (int k = Px; k <= Pz; k++)
            zov.var(k).value.f = kStale;
        zov.var(Result).value.i = 12345;
        // The first operand names the function and the second is the handle. The three output
        // variables follow only for a function that has them.
        std::vector<Z> ops = {target(function), v(Handle)};
        if (outputs)
            ops.insert(ops.end(), {v(Px), v(Py), v(Pz)});
        // 70 is the script line that a report must give. keep copies register 0, where the call
        // leaves its result, into the result variable before ret ends the run.
        kq_tzov *cls = zov.addclass("caller", {{"callcfunction", ops, 70}, keep(Result, 0), {"ret", {}}});
        setimport("all", 1);
        // The import takes the class from slot 0 and has to be done before the class is executed.
        kq_plugin_callbacksetvoidparameter(0, cls);
        kq_obj3d_ginstall();
        return cls;
    }
};

TEST_F(kq_obj3d_script, getpos_of_a_null_object_reports_the_scripts_place_and_writes_nothing)
{
    kq_testhooks hooks(capture);
    kq_testzov zov;
    kq_tzov *cls = caller(zov, "kq_obj3d_getpos", true);
    ASSERT_EQ(kq_zov_execute(cls, 0, 0, 0.0f, nullptr), 0);
    ASSERT_EQ(capture.console.size(), 5u) << testing::PrintToString(capture.console);
    EXPECT_EQ(capture.console[0], "Zov execution error detected:");
    EXPECT_EQ(capture.console[1], "  Error ZOV namespace:\"caller\"");
    EXPECT_EQ(capture.console[2], "  Error ZOV line:70");
    EXPECT_EQ(capture.console[3], "  Error C file:\"kq_obj3d\"");
    EXPECT_EQ(capture.console[4].rfind("  Error C line:", 0), 0u);
    EXPECT_NE(capture.console[4], "  Error C line:0") << "the row's own line";
    // A refused call still gives a result: 0 has replaced the 12345 from caller.
    EXPECT_EQ(zov.var(Result).value.i, 0);
    for (int k = Px; k <= Pz; k++)
        EXPECT_EQ(zov.var(k).value.f, kStale) << "nothing written back";
    EXPECT_EQ(capture.debuggerstates, 1) << "the console debugger entered at the report";
    // The refusal left the state at 1; it is cleared before the same class runs again.
    kq_zov_setdebugstate(0);
    // The object's place reaches the script's variables.
    capture.console.clear();
    // Only the handle changes for the second run, so the class and its import are used as they
    // are.
    zov.var(Handle).value.p = a;
    ASSERT_EQ(kq_zov_execute(cls, 0, 0, 0.0f, nullptr), 0);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
    EXPECT_EQ(zov.var(Px).value.f, 1.0f);
    EXPECT_EQ(zov.var(Py).value.f, 2.0f);
    EXPECT_EQ(zov.var(Pz).value.f, 3.0f);
    EXPECT_EQ(zov.var(Result).value.i, 0);
}

TEST_F(kq_obj3d_script, centerpivot_of_a_null_object_is_no_error)
{
    kq_testhooks hooks(capture);
    kq_testzov zov;
    kq_tzov *cls = caller(zov, "kq_obj3d_centerpivot", false);
    ASSERT_EQ(kq_zov_execute(cls, 0, 0, 0.0f, nullptr), 0);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
    // The 12345 from caller is gone, so the call did run and its result of 0 was kept.
    EXPECT_EQ(zov.var(Result).value.i, 0);
    EXPECT_EQ(kq_zov_getdebugstate(), 0);
}

} // namespace
