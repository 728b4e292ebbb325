/*
 * Checks the geometry binding at three levels: the table of natives it registers, the header a
 * script compile gets by importing the module, and the thunks that carry values between numbered
 * callback slots and the native functions. The registry and header tests both start from
 * kq_geom_getbinding, so names, order and result kinds are held against the same table. The thunk
 * tests look functions up by name, which needs setimport and then kq_geom_ginstall to have run
 * first. They share one small scene with its geometry, load the slots before a call, and read
 * results from the return value or from the slots afterwards.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_bindrow.h"
#include "kq_file.h"
#include "kq_geom.h"
#include "kq_geom_bind.h"
#include "kq_geombuild.h"
#include "kq_obj3d.h"
#include "kq_plugin.h"
#include "kq_scn3d.h"
#include "kq_testbindheader.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testscn3d.h"
#include "kq_testzov.h"
#include "kq_zov.h"

namespace {

// The functions in their registration order, by result kind.
const std::vector<Group> kGroups = {
    {'i', "ginstall"},
    {'p', "getparentclass"},
    {'i', "setparentclass"},
    {'p', "new load loadchunck"},
    {'i', "save savechunck free addref getref updatescn3d freevertex"},
    {'p', "getscn3d"},
    {'i', "getnbface getnbtriangle getnbmesh"},
    {'p', "getindexedmesh"},
    {'i', "meshfreevertex meshgetnumobj3d"},
    {'p', "meshgetobj3d"},
    {'i', "meshgetnbface meshgetnbtriangle meshgetnbfacelist"},
    {'p', "meshgetindexedfacelist getnextfacelist"},
    {'i', "facelistgetrender facelistgetnummaterial3d"},
    {'p', "facelistgetmaterial3d"},
    {'i', "facelistgetnbtriangle"},
    {'p', "facelistgetindexedtriangle"},
    {'i', "facelistgetnbfan"},
    {'p', "facelistgetindexedfan"},
    {'i', "facelistgetnbstrip"},
    {'p', "facelistgetindexedstrip"},
    {'i', "facelistgettriangleprimitivecount facelistgetfanprimitivecount facelistgetstripprimitivecount "
          "facelistgettriangleid facelistsettriangleid facelistgetfanid facelistsetfanid facelistgetstripid "
          "facelistsetstripid"},
    {'p', "facelistgettrianglepointer"},
    {'i', "facelistsettrianglepointer"},
    {'p', "facelistgetfanpointer"},
    {'i', "facelistsetfanpointer"},
    {'p', "facelistgetstrippointer"},
    {'i', "facelistsetstrippointer facelistshader vertexgetflag vertexgetfaceindex vertexgetpointfaceindex "
          "vertexgetpointindex vertexgetchannel vertexgetpos vertexgetcolor vertexgetcoordmap vertexgetnormal"},
    {'p', "vertexgetpospointer vertexgetfacecolorpointer vertexgetcolorpointer vertexgetcoordmappointer "
          "vertexgetnormalpointer"},
};

// Names listed here are left out of the null-handle sweep, whose expected count is 65 - 3, so this
// list and that 3 have to change together. kq_geom_new is not listed: a null scene is expected to
// be refused and reported.
bool unguarded(const std::string &name)
{
    return name == "kq_geom_ginstall" || name == "kq_geom_load" || name == "kq_geom_loadchunck";
}

using kq_geom_registry = kq_testbind;

TEST_F(kq_geom_registry, importing_all_registers_the_65_names_in_order_with_their_kinds)
{
    // The order of the words in kGroups is the expected registration order, so a new native has to
    // be added at its own place in the list and not simply at the end.
    const std::vector<Expected> want = kq_testbind_expected("kq_geom", kGroups);
    ASSERT_EQ(want.size(), 65u);
    // The 'p' groups add up to 21: sixteen names up to facelistgetstrippointer, then the five
    // vertex pointer getters. The other 44 names return an int.
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultvoid), 21);
    kq_testbind_checkimportall(kq_geom_getbinding, kq_geom_ginstall, want);
}

TEST_F(kq_geom_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    // The first refused name is the module's own class without its last letter, so a match on a
    // prefix would be caught. The others are a different class and the empty name.
    kq_testbind_checkanswers("kq_geom", kq_geom_ginstall, 65, {"tolvenarkq.kq_geo", "tolvenarkq.kq_octree", ""});
}

using kq_geom_header = kq_testbindheader;

TEST_F(kq_geom_header, a_fresh_compile_declares_the_written_header)
{
    int n = 0;
    const kq_tzovbinding *table = kq_geom_getbinding(&n);
    // The import is spelled in mixed case while the table's names are lower case, so the lookup of
    // the module has to ignore case for this test to pass.
    kq_tzovcompilestate &st = importheader("KQ_Geom", kq_geom_ginstall);
    // The empty list and the null constants with count 0 state that the module has no declaration
    // without a native and no constants of its own. The handle types are compared in the order
    // given here.
    kq_testbind_checkheader(st, cls(), *kq_geom_getheader(), table, n, {}, nullptr, 0,
                            {"kq_tdeleteparentclass", "kq_tzov", "kq_tscn3d", "kq_tobj3d", "kq_tmaterial3d",
                             "kq_tgeommesh", "kq_tgeomfacelist", "kq_tgeomvertex", "kq_tgeom"},
                            "kq_geom", "kq_tgeom");
    // The parameters of a line take the slots in order. For kq_geom_vertexgetnormal the mesh is
    // slot 0, the vertex slot 1 and the three rfloat outputs slots 2 to 4, which is where the
    // thunk tests read them.
    const char *const lines[] = {
        "declareexternfunction kq_tgeom,kq_geom_new,kq_tscn3d,ptr_tscn3d,int,type",
        "declareexternfunction nothing,kq_geom_vertexgetnormal,kq_tgeommesh,ptr_tgeommesh,kq_tgeomvertex,"
        "ptr_tgeomvertex,rfloat,x,rfloat,y,rfloat,z",
        "declareexternfunction nothing,kq_geom_vertexgetcolor,kq_tgeomvertex,ptr_tgeomvertex,rfloat,a,rfloat,r,"
        "rfloat,g,rfloat,b",
        "declareexternfunction kq_tgeomfacelist,kq_geom_getnextfacelist,kq_tgeomfacelist,ptr_tgeomfacelist",
        "declareexternfunction void,kq_geom_vertexgetnormalpointer,kq_tgeommesh,ptr_tgeommesh,kq_tgeomvertex,"
        "ptr_tgeomvertex",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines), 5);
    // Takes the imported script out of the in-memory files again, so that it does not outlive the
    // test.
    kq_filememory_uninstall("m.zov");
}

// ---- thunks through the callback slots ----

kq_tgeomfacelist *firstlistof(kq_tgeom *g)
{
    // Index 0 is enough for both lookups, because the fixture's scene has one object and that
    // object has one face.
    return kq_geom_meshgetindexedfacelist(kq_geom_getindexedmesh(g, 0), 0);
}

// A scene of one static object, a quad (0, 1, 3, 2) over the unit square
// with normals, built as one fan.
class kq_geom_thunks : public kq_testbind {
protected:
    // The steps depend on each other: the functions are registered before a test looks them up,
    // the object's arrays are filled before its pointers are made, and the geometry is built last
    // from the finished scene.
    void SetUp() override
    {
        kq_testbind::SetUp();
        setimport("all", 1);
        ASSERT_EQ(kq_geom_ginstall(), 1);
        scene = kq_scn3d_new();
        kq_scn3d_insertobj3d(scene, "q", 0, 0, 0);
        kq_tobj3d *o = &scene->obj3d[0];
        o->flags = kq_obj3d_flagstaticgeom;
        // Each of these calls gets the address of the object's count and of its array, then the
        // cell size and the number of cells: four points, four normals, four face corners and one
        // face.
        kq_array_createdebug(&o->nbpoint, kq_testscn3d_cells(&o->pointsrc3d), sizeof(kq_tvector3), 4, "test",
                             __LINE__);
        kq_array_createdebug(&o->nbnormal, kq_testscn3d_cells(&o->normalsrc), sizeof(kq_tvector3), 4, "test",
                             __LINE__);
        kq_array_createdebug(&o->nbpointface, kq_testscn3d_cells(&o->pointface), sizeof(kq_tobj3dpointface), 4,
                             "test", __LINE__);
        kq_array_createdebug(&o->nbface, kq_testscn3d_cells(&o->face), sizeof(kq_tobj3dface), 1, "test", __LINE__);
        // Points 0 to 3 lie at (0,0), (1,0), (0,1) and (1,1). Visiting them as 0, 1, 3, 2 walks
        // around the outline of the square; plain index order would cross its diagonal.
        const int corner[4] = {0, 1, 3, 2};
        for (int i = 0; i < 4; i++) {
            o->pointsrc3d[i] = {static_cast<float>(i % 2), static_cast<float>(i / 2), 0.5f};
            // The z value differs per point and is not of unit length, so a test can tell which
            // normal it got: point 3 must give 4.
            o->normalsrc[i] = {0, 0, static_cast<float>(i + 1)};
            o->pointface[i].point = corner[i];
            // Texture coordinates belong to the corner, not to the point. Corner 2 gets u = 8 and
            // v = 4, while index 3 would give 12 and 6, so using the point's index by mistake
            // shows up.
            o->pointface[i].u[0] = 4.0f * static_cast<float>(i);
            o->pointface[i].v[0] = 2.0f * static_cast<float>(i);
        }
        o->face[0].nbpoint = 4;
        o->face[0].nbchannel = 1;
        o->face[0].render[0] = 12;
        // Four different bytes in the order a, r, g, b, so that swapped channels are noticed when
        // kq_geom_vertexgetcolor returns them as floats.
        const uint8_t colour[4] = {255, 1, 2, 3};
        std::memcpy(o->face[0].color[0], colour, 4);
        kq_obj3d_makepointer(o, scene);
        geom = kq_geom_new(scene, kq_geom_modefan);
        mesh = kq_geom_getindexedmesh(geom, 0);
        list = kq_geom_meshgetindexedfacelist(mesh, 0);
        // The corner index and the point index differ here, so a getter that confused the two
        // would return another value or address.
        vertex = kq_geom_facelistgetindexedfan(list, 2); // corner 2, point 3
        // A fatal failure in SetUp makes gtest skip the test body, which is why the tests use the
        // vertex without checking it again.
        ASSERT_NE(vertex, nullptr);
    }
    // The geometry goes before the scene because its meshes point at objects inside the scene. A
    // test that adds a reference has to give it back, since this one free is expected to end the
    // geometry.
    void TearDown() override
    {
        kq_geom_free(geom);
        kq_scn3d_free(scene);
        kq_testbind::TearDown();
    }
    // Reads n consecutive float slots beginning at from: floats<float>(2, 3) returns slots 2, 3
    // and 4.
    template <typename T> static std::vector<T> floats(int from, int n)
    {
        std::vector<T> r;
        for (int k = from; k < from + n; k++)
            r.push_back(kq_plugin_callbackgetfloatparameter(k));
        return r;
    }
    kq_tscn3d *scene = nullptr;
    kq_tgeom *geom = nullptr;
    // The mesh, the face list and the vertex are obtained from geom and go away with it, so they
    // are not freed on their own.
    kq_tgeommesh *mesh = nullptr;
    kq_tgeomfacelist *list = nullptr;
    kq_tgeomvertex *vertex = nullptr;
};

TEST_F(kq_geom_thunks, a_null_handle_is_reported_with_the_module_and_gives_zero)
{
    int n = 0;
    const kq_tzovbinding *table = kq_geom_getbinding(&n);
    int refused = 0;
    std::vector<std::string> lines;
    for (int i = 0; i < n; i++) {
        if (unguarded(table[i].name))
            continue;
        kq_testhooks hooks(capture);
        capture.console.clear();
        // Slot 1 holds a usable vertex, so in functions that take a mesh and a vertex it is the
        // null handle in slot 0 that gets refused.
        slots({nullptr, vertex, nullptr});
        EXPECT_EQ(run(table[i]), 0) << table[i].name;
        // A report is five console lines: the heading comes first, the module's name fourth and
        // the row's own line last.
        ASSERT_EQ(capture.console.size(), 5u) << table[i].name << testing::PrintToString(capture.console);
        EXPECT_EQ(capture.console[0], "Zov execution error detected:");
        EXPECT_EQ(capture.console[3], "  Error C file:\"kq_geom\"") << table[i].name;
        lines.push_back(capture.console[4]);
        // Puts the debug state back to 0, so the report of one row cannot influence the next.
        kq_zov_setdebugstate(0);
        refused++;
    }
    EXPECT_EQ(refused, 65 - 3);
    EXPECT_NE(lines.front(), lines.back()) << "each row reports its own line";
}

TEST_F(kq_geom_thunks, vertexgetnormal_tests_its_vertex_the_pointer_getters_pass_theirs_on)
{
    kq_testhooks hooks(capture);
    slots({mesh, nullptr});
    // The outputs are filled with 9 beforehand, because a refused call has to leave them alone and
    // zeros could not show that.
    for (int k = 2; k < 5; k++)
        kq_plugin_callbacksetfloatparameter(k, 9.0f);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_geom_vertexgetnormal")), 0);
    ASSERT_EQ(capture.console.size(), 5u);
    EXPECT_EQ(capture.console[0], "Zov execution error detected:");
    EXPECT_EQ(floats<float>(2, 3), std::vector<float>(3, 9.0f)) << "nothing written";
    kq_zov_setdebugstate(0);
    capture.console.clear();
    for (const char *name : {"kq_geom_vertexgetpospointer", "kq_geom_vertexgetfacecolorpointer",
                             "kq_geom_vertexgetcolorpointer", "kq_geom_vertexgetcoordmappointer",
                             "kq_geom_vertexgetnormalpointer"}) {
        // Unlike kq_geom_vertexgetnormal, these getters hand a null vertex to the native function,
        // which answers with null and reports nothing.
        slots({mesh, nullptr});
        EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn(name)), nullptr) << name;
    }
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
    kq_tobj3d *o = &scene->obj3d[0];
    slots({mesh, vertex});
    // Positions and normals are looked up by point, hence index 3, while the texture coordinates
    // further down are looked up by face corner, hence index 2.
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_geom_vertexgetpospointer")), &o->pointdst3d[3]);
    slots({mesh, vertex});
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_geom_vertexgetnormalpointer")), &o->normaldst[3]);
    slots({mesh, vertex});
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_geom_vertexgetcoordmappointer")), o->pointface[2].u);
}

TEST_F(kq_geom_thunks, the_float_outputs_are_written_back)
{
    kq_testhooks hooks(capture);
    slots({vertex});
    // Slot 4 is one past the three position outputs and must still hold 9 after the call. The
    // colour call then uses all four slots.
    for (int k = 1; k < 5; k++)
        kq_plugin_callbacksetfloatparameter(k, 9.0f);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_geom_vertexgetpos")), 0);
    EXPECT_EQ(floats<float>(1, 4), (std::vector<float>{1, 1, 0.5f, 9})) << "x, y, z of point 3";
    slots({vertex});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_geom_vertexgetcolor")), 0);
    EXPECT_EQ(floats<float>(1, 4), (std::vector<float>{255, 1, 2, 3}));
    slots({vertex});
    // The colour call wrote 2 into slot 3. Setting it to 9 again shows that the texture
    // coordinates fill slots 1 and 2 and nothing beyond.
    kq_plugin_callbacksetfloatparameter(3, 9.0f);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_geom_vertexgetcoordmap")), 0);
    EXPECT_EQ(floats<float>(1, 3), (std::vector<float>{8, 4, 9}));
    slots({mesh, vertex});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_geom_vertexgetnormal")), 0);
    EXPECT_EQ(floats<float>(2, 3), (std::vector<float>{0, 0, 4}));
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

TEST_F(kq_geom_thunks, rows_give_the_results_handles_and_zero_for_no_result)
{
    kq_testhooks hooks(capture);
    slots({scene});
    kq_plugin_callbacksetintparameter(1, kq_geom_modestrip);
    kq_tgeom *built = static_cast<kq_tgeom *>(kq_plugin_callbackrunvoidfunction(fn("kq_geom_new")));
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(kq_geom_facelistgetnbstrip(firstlistof(built)), 4);
    slots({built});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_geom_free")), 0);
    slots({list});
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_geom_getnextfacelist")), nullptr) << "past the last list";
    slots({list});
    kq_plugin_callbacksetintparameter(1, 41);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_geom_facelistsetfanid")), 0) << "not the list's address";
    slots({list});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_geom_facelistgetfanid")), 41);
    // Only the address of this variable is used: it is stored in the list and must come back
    // unchanged.
    int here = 0;
    slots({list, &here});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_geom_facelistsetstrippointer")), 0);
    slots({list});
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_geom_facelistgetstrippointer")), &here);
    slots({list});
    kq_plugin_callbacksetintparameter(1, 0);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_geom_facelistgetfanprimitivecount")), 4);
    slots({geom});
    // The count is 0 for a new geometry, so addref brings it to 1 and the free below only takes it
    // back to 0. The geometry stays alive for the calls that follow and for TearDown.
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_geom_addref")), 0);
    slots({geom});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_geom_getref")), 1);
    slots({geom});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_geom_free")), 0);
    EXPECT_EQ(kq_geom_getref(geom), 0);
    // The scene has no material 0: the object is found again, the list's
    // material is not.
    mesh->obj3d = nullptr;
    slots({geom, scene});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_geom_updatescn3d")), 0);
    slots({geom});
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_geom_getscn3d")), scene);
    slots({geom});
    // A fan of 4 vertices makes 4 - 2 = 2 triangles.
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_geom_getnbtriangle")), 2);
    slots({mesh});
    // The mesh's object was set to null above, so getting it here proves that the update looked it
    // up in the scene again.
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_geom_meshgetobj3d")), &scene->obj3d[0]);
    slots({vertex});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_geom_vertexgetpointindex")), 3);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

} // namespace
