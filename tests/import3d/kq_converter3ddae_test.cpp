// COLLADA: the written document against its golden file and a strict
// parser, the reader's primitives, axes, lights and references, damaged
// documents, and the documents of other programs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_converter3d.h"
#include "kq_field.h"
#include "kq_importer3d.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_testimporter3d.h"
#include "kq_xarray.h"

namespace fs = std::filesystem;

namespace {

// Tests that write scenes as COLLADA and read COLLADA text back, with the fixture's capture
// holding what was reported meanwhile. Writing tests build a scene, prepare its object pointers,
// export it, free it and then inspect the file left behind. Reading tests wrap a piece of mesh
// text in a small document, store it, and compare the objects, faces, materials and lights of the
// resulting record. The later tests feed damaged input and installed sample models, and compare
// the live heap block count before and after. A record belongs to the test that read it and is
// released with kq_importer3d_free, a scene with kq_scn3d_free.
class kq_converter3ddae : public kq_testimporter3d {
protected:
    kq_converter3ddae() : kq_testimporter3d("converter3ddae") {}
    // No fatal report reached the user.
    void expectquiet()
    {
        // The tests below clear only capture.console, so these three counts still cover everything
        // captured before the call. That is why it stands after the last read a test wants
        // covered.
        EXPECT_EQ(capture.messages.size(), 0u);
        EXPECT_EQ(capture.directconsols, 0);
        EXPECT_EQ(capture.exits, 0);
    }
};

// The stream is a temporary, so the file is flushed and closed when the statement ends and a
// reader can open it at once. Binary mode keeps damaged bytes and line ends exactly as given.
void put(const char *name, const std::string &text)
{
    std::ofstream(name, std::ios::binary) << text;
}

// A file that cannot be opened gives an empty string and no error, so a missing golden or output
// file shows up as a failed comparison in the caller.
std::string bytes(const fs::path &name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The pointer leads into the record's own array, so it must not be used after the record is freed.
// The index is not checked here; most callers assert nbobject first.
kq_timporter3dobject *object(kq_timporter3d *r, int i)
{
    return static_cast<kq_timporter3dobject *>(kq_xarray_getcell(r->object, i, 0));
}

kq_timporter3dface *face(kq_timporter3dobject *o, int i)
{
    return static_cast<kq_timporter3dface *>(kq_xarray_getcell(o->face, i, 0));
}

kq_timporter3dvertex *vertex(kq_timporter3dobject *o, int i)
{
    return static_cast<kq_timporter3dvertex *>(kq_xarray_getcell(o->vertex, i, 0));
}

// A null record counts as zero objects, so ASSERT_EQ(nbobject(r), 1) also stops a test whose read
// gave no record, before object() would dereference it.
int nbobject(kq_timporter3d *r)
{
    return r != nullptr ? kq_xarray_getnbcell(r->object) : 0;
}

int nbface(kq_timporter3dobject *o)
{
    return kq_xarray_getnbcell(o->face);
}

// The triangles of an object as point index triples.
std::vector<std::vector<int>> triangles(kq_timporter3dobject *o)
{
    // Face order and corner order are both kept, so a comparison with the result also fixes the
    // winding and the sequence in which the reader emits triangles.
    std::vector<std::vector<int>> out;
    for (int f = 0; f < nbface(o); f++) {
        const kq_timporter3dface *t = face(o, f);
        out.push_back({t->point[0].vertex, t->point[1].vertex, t->point[2].vertex});
    }
    return out;
}

// A scene of one material "wood" and an object "plank" with one quad whose
// mappings are 255 and 128, then whatever the callers add.
kq_tscn3d *quadscene()
{
    // The object stands at (5, 6, 7), away from the origin, so a reading test can tell whether the
    // position travels through the file. The third corner (2, 3, 1) differs on each axis, which
    // makes a swapped or negated axis visible. The caller owns the scene.
    kq_tscn3d *scene = kq_scn3d_new();
    kq_scn3d_insertmaterial3d(scene, kq_bitmap_create("wood", 8, 8, 24), 0);
    kq_scn3d_insertobj3d(scene, "plank", 5, 6, 7);
    kq_tstream *s = kq_scn3d_startinsertobj3dsimpleface(scene, 4);
    const float corner[4][5] = {{0, 0, 0, 0, 0}, {2, 0, 0, 255, 0}, {2, 3, 1, 255, 128}, {0, 3, 1, 0, 128}};
    for (const auto &c : corner)
        kq_scn3d_insertobj3dsimplepoint(scene, s, c[0], c[1], c[2], 255, 255, 255, 255, c[3], c[4]);
    kq_scn3d_insertobj3dsimpleface(scene, s, 0, 3, 1, 0, 255, 255, 255, 255, 12, 0);
    return scene;
}

// Scenes built by hand go through this after their last insertion and before the export. It visits
// every object, including those without faces.
void pointers(kq_tscn3d *scene)
{
    for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++)
        kq_obj3d_makepointer(kq_scn3d_getindexedobj3d(scene, i), scene);
}

// With KQ_GOLDEN_UPDATE set, the golden file is overwritten first and then compared with itself,
// so the check passes whatever was written. Set it only to regenerate the files, and read the
// resulting difference before keeping it.
void golden(const std::string &name, const std::string &got)
{
    const fs::path path = fs::path(KQ_TEST_SOURCE_DIR) / "golden" / "import3d" / name;
    if (std::getenv("KQ_GOLDEN_UPDATE") != nullptr)
        std::ofstream(path, std::ios::binary) << got;
    EXPECT_EQ(got, bytes(path)) << path;
}

// A strict outside parser finds the document well-formed.
void wellformed(const char *path)
{
    // A nonzero exit status fails the test, so a machine without xmllint on its path fails here
    // too. Only well-formedness is checked, not the COLLADA schema. The path enters the shell
    // command unquoted, so callers pass plain names without spaces.
    const std::string command = std::string("xmllint --noout ") + path + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << path;
}

// A document of one geometry "g" and one node on it, around the mesh text.
std::string document(const std::string &mesh, const std::string &asset = "<up_axis>Y_UP</up_axis>")
{
    // The node's translation 1 2 3 has three different values so that an axis conversion can be
    // recognised from the object's position alone. Passing an empty asset leaves out the up axis.
    return "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\">\n<asset>" + asset +
           "</asset>\n<library_geometries><geometry id=\"g\"><mesh>\n" + mesh +
           "\n</mesh></geometry></library_geometries>\n<library_visual_scenes><visual_scene id=\"s\">"
           "<node id=\"n\"><translate>1 2 3</translate><instance_geometry url=\"#g\"/></node>"
           "</visual_scene></library_visual_scenes>\n</COLLADA>\n";
}

// Nine points 0..8 along x, stride 3, and its vertices.
std::string positions(const std::string &count = "27", const std::string &stride = "3")
{
    // The text holds 27 numbers and the accessor says 9 whatever the arguments are. Count and
    // stride are strings so that a case can declare sizes that contradict the data, such as a
    // negative or enormous count.
    std::string values;
    for (int i = 0; i < 9; i++)
        values += std::to_string(i) + " 0 0 ";
    return "<source id=\"p\"><float_array id=\"pa\" count=\"" + count + "\">" + values +
           "</float_array><technique_common><accessor source=\"#pa\" count=\"9\" stride=\"" + stride +
           "\"/></technique_common></source>\n<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/>"
           "</vertices>\n";
}

// Each call overwrites the same t.dae, so only the latest text remains on disk. The caller frees
// the record, which is null when the document is refused.
kq_timporter3d *read(const std::string &text)
{
    put("t.dae", text);
    return kq_converter3d_recorddae("t.dae");
}

} // namespace

// ---- writing ----

TEST_F(kq_converter3ddae, a_quad_with_its_material_matches_the_golden_document)
{
    kq_tscn3d *scene = quadscene();
    pointers(scene);
    kq_converter3d_exportdae(scene, "q.dae");
    kq_scn3d_free(scene);
    const std::string text = bytes("q.dae");
    golden("quad.dae", text);
    wellformed("q.dae");
    // The indices come in pairs of point and mapping. The two triangles share points 0 and 2, but
    // each of the six corners has its own mapping entry, numbered 0 to 5 in order.
    EXPECT_NE(text.find("<p>0 0 1 1 2 2 0 3 2 4 3 5 </p>"), std::string::npos);
    // Mappings are written divided by 255, so 255 becomes 1.00000 and 128 becomes 0.50196. Six
    // corners of two values give the count of 12.
    EXPECT_NE(text.find("count=\"12\">0.00000 0.00000 1.00000 0.00000 1.00000 0.50196 0.00000 0.00000 1.00000 "
                        "0.50196 0.00000 0.50196 </float_array>"),
              std::string::npos);
    EXPECT_NE(text.find("<triangles material=\"wood-material\" count=\"2\">"), std::string::npos);
}

// Covers the sparse shapes of a scene: no materials, three objects without faces, two objects of
// one name, and a name made of the characters XML reserves. Each must still yield a document that
// parses and reads back.
TEST_F(kq_converter3ddae, empty_libraries_faceless_objects_shared_names_and_markup_in_names_stay_well_formed)
{
    kq_tscn3d *scene = kq_scn3d_new();
    kq_scn3d_insertobj3d(scene, "bare", 0, 0, 0);
    kq_scn3d_insertobj3d(scene, "twin", 0, 0, 0);
    kq_scn3d_insertobj3d(scene, "twin", 0, 0, 0);
    kq_scn3d_insertobj3d(scene, "a&b<c>\"'", 0, 0, 0);
    kq_tstream *s = kq_scn3d_startinsertobj3dsimpleface(scene, 3);
    // The points are (0, 0), (1, 1) and (2, 4); squaring k keeps them off a single line, so the
    // face is a real triangle.
    for (int k = 0; k < 3; k++)
        kq_scn3d_insertobj3dsimplepoint(scene, s, static_cast<float>(k), static_cast<float>(k * k), 0, 255, 255,
                                        255, 255, 0, 0);
    kq_scn3d_insertobj3dsimpleface(scene, s, 3, 3, 1, 0, 255, 255, 255, 255, 12, 0);
    pointers(scene);
    kq_converter3d_exportdae(scene, "e.dae");
    kq_scn3d_free(scene);
    const std::string text = bytes("e.dae");
    wellformed("e.dae");
    for (const char *library : {"<library_images/>", "<library_effects/>", "<library_materials/>"})
        EXPECT_NE(text.find(library), std::string::npos) << library;
    EXPECT_NE(text.find("<float_array id=\"bare-texcoordarray\" count=\"0\"/>"), std::string::npos);
    EXPECT_NE(text.find("<triangles material=\"-material\" count=\"0\">"), std::string::npos);
    EXPECT_NE(text.find("<p/>"), std::string::npos);
    // Both objects named twin must have a geometry of their own. The repeated id passes the
    // outside parser because well-formedness alone does not require ids to be unique.
    size_t twins = 0;
    for (size_t at = text.find("<geometry id=\"twin\""); at != std::string::npos;
         at = text.find("<geometry id=\"twin\"", at + 1))
        twins++;
    EXPECT_EQ(twins, 2u);
    EXPECT_NE(text.find("<node id=\"a&amp;b&lt;c&gt;&quot;&apos;\""), std::string::npos);
    // Reading back shows that the escaped name is turned into its plain characters again and that
    // the objects without faces are kept, so the marked-up one is still at index 3.
    kq_timporter3d *r = kq_converter3d_recorddae("e.dae");
    ASSERT_EQ(nbobject(r), 4);
    EXPECT_STREQ(object(r, 3)->name, "a&b<c>\"'");
    EXPECT_EQ(nbface(object(r, 3)), 1);
    kq_importer3d_free(r);
}

TEST_F(kq_converter3ddae, a_written_document_reads_back_y_up_at_the_origin_with_its_mapping_and_texture)
{
    kq_tscn3d *scene = quadscene();
    pointers(scene);
    kq_converter3d_exportdae(scene, "q.dae");
    kq_scn3d_free(scene);
    kq_timporter3d *r = kq_converter3d_recorddae("q.dae");
    ASSERT_EQ(nbobject(r), 1);
    kq_timporter3dobject *o = object(r, 0);
    EXPECT_STREQ(o->name, "plank");
    // The scene's object stood at (5, 6, 7), yet it reads back at the origin, and the points below
    // show no offset either: the position does not survive the round trip.
    EXPECT_EQ(o->posx, 0.0f);
    EXPECT_EQ(o->posy, 0.0f);
    EXPECT_EQ(o->posz, 0.0f);
    ASSERT_EQ(kq_xarray_getnbcell(o->vertex), 4);
    // The corner was inserted as (2, 3, 1) and returns as (2, -3, -1): for a Y-up document the
    // reader keeps x and negates y and z.
    EXPECT_EQ(vertex(o, 2)->x, 2.0f);
    EXPECT_EQ(vertex(o, 2)->y, -3.0f);
    EXPECT_EQ(vertex(o, 2)->z, -1.0f);
    ASSERT_EQ(triangles(o), (std::vector<std::vector<int>>{{0, 1, 2}, {0, 2, 3}}));
    const kq_timporter3dface *second = face(o, 1);
    // The second triangle is made of points 0, 2 and 3, so its corner 1 carries the mapping (255,
    // 128) and its corner 2 carries (0, 128). The tolerance is needed because the file keeps five
    // decimals: 0.50196 times 255 is 127.9998.
    ASSERT_EQ(second->nbchannel, 1);
    EXPECT_NEAR(second->point[1].u[0], 255.0f, 1e-3);
    EXPECT_NEAR(second->point[1].v[0], 128.0f, 1e-3);
    EXPECT_NEAR(second->point[2].v[0], 128.0f, 1e-3);
    ASSERT_EQ(kq_xarray_getnbcell(r->material), 1);
    auto *m = static_cast<kq_timporter3dmaterial *>(kq_xarray_getcell(r->material, 0, 0));
    EXPECT_STREQ(m->name, "wood");
    ASSERT_EQ(m->nbchannel, 1);
    EXPECT_STREQ(m->texturename[0], "wood.tga");
    kq_importer3d_free(r);
}

TEST_F(kq_converter3ddae, a_null_scene_writes_nothing_and_an_unwritable_target_warns)
{
    // The old content proves that a null scene returns before the target is opened for writing,
    // since opening it would have emptied the file.
    put("keep.dae", "old");
    kq_converter3d_exportdae(nullptr, "keep.dae");
    EXPECT_EQ(bytes("keep.dae"), "old");
    kq_tscn3d *scene = quadscene();
    pointers(scene);
    // Clearing the console first ensures that the last line found below comes from this export and
    // not from building the scene.
    capture.console.clear();
    kq_converter3d_exportdae(scene, "no/such/dir/a.dae");
    kq_scn3d_free(scene);
    ASSERT_FALSE(capture.console.empty());
    EXPECT_EQ(capture.console.back(), "kq_converter3d_exportdae() warning: cannot write no/such/dir/a.dae.");
}

TEST_F(kq_converter3ddae, the_format_table_writes_dae_in_any_case)
{
    kq_tconverter3dread read = nullptr;
    kq_tconverter3dwrite write = nullptr;
    ASSERT_EQ(kq_converter3d_getformat("DAE", &read, &write), 0);
    ASSERT_NE(write, nullptr);
    kq_tscn3d *scene = quadscene();
    pointers(scene);
    EXPECT_EQ(write(scene, "t.dae"), 0);
    kq_scn3d_free(scene);
    // Compares with the same golden file as the direct export under another file name, so the
    // written text must not depend on the name of its target.
    EXPECT_EQ(bytes("t.dae"), bytes(fs::path(KQ_TEST_SOURCE_DIR) / "golden" / "import3d" / "quad.dae"));
}

// ---- reading ----

TEST_F(kq_converter3ddae, primitives_give_their_triangles_as_the_kinds_say)
{
    // One mesh fragment and the triangles expected from it, in order. The fragment follows nine
    // points, so the valid indices are 0 to 8.
    struct Case {
        const char *name;
        std::string mesh;
        std::vector<std::vector<int>> want;
    };
    const std::string vin = "<input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>";
    // Some results are easy to misread. A strip keeps its corners in running order, so its second
    // triangle is 1 2 3 without a winding swap. Triangles come before polylists even when the
    // document has them later. A vcount of 2147483647 takes the four indices there are, while
    // 2147483648 takes none and leaves them to the following 3. An input without a usable offset
    // gives no triangles.
    const Case cases[] = {
        {"fan", "<trifans count=\"1\">" + vin + "<p>0 1 2 3</p></trifans>", {{0, 1, 2}, {0, 2, 3}}},
        {"strip", "<tristrips count=\"1\">" + vin + "<p>0 1 2 3</p></tristrips>", {{0, 1, 2}, {1, 2, 3}}},
        {"two fans", "<trifans count=\"2\">" + vin + "<p>0 1 2 3</p><p>4 5 6</p></trifans>",
         {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}}},
        {"polylist", "<polylist count=\"2\">" + vin + "<vcount>4 3</vcount><p>0 1 2 3 4 5 6</p></polylist>",
         {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}}},
        {"polygons", "<polygons count=\"2\">" + vin + "<p>0 1 2 3</p><p>5 6 7</p></polygons>",
         {{0, 1, 2}, {0, 2, 3}, {5, 6, 7}}},
        {"stride three",
         "<triangles count=\"1\">" + vin +
             "<input semantic=\"TEXCOORD\" source=\"#t\" offset=\"1\"/><input semantic=\"NORMAL\" offset=\"2\"/>"
             "<p>1 0 9 2 0 9 3 0 9 4 0 9</p></triangles>",
         {{1, 2, 3}}},
        {"kinds grouped", "<polylist>" + vin + "<vcount>3</vcount><p>6 7 8</p></polylist><triangles>" + vin +
                              "<p>0 1 2</p></triangles>",
         {{0, 1, 2}, {6, 7, 8}}},
        {"out of range refused", "<triangles>" + vin + "<p>0 1 99 0 1 2</p></triangles>", {{0, 1, 2}}},
        {"offset -1", "<triangles><input semantic=\"VERTEX\" offset=\"-1\"/><p>0 1 2</p></triangles>", {}},
        {"offset 10^9", "<triangles><input semantic=\"VERTEX\" offset=\"0\"/><input semantic=\"TEXCOORD\" "
                        "source=\"#t\" offset=\"1000000000\"/><p>0 1 2</p></triangles>",
         {}},
        {"vcount 2^31 - 1", "<polylist>" + vin + "<vcount>2147483647 3</vcount><p>0 1 2 3</p></polylist>",
         {{0, 1, 2}, {0, 2, 3}}},
        {"vcount 2^31", "<polylist>" + vin + "<vcount>2147483648 3</vcount><p>0 1 2 3</p></polylist>",
         {{0, 1, 2}}},
        {"no offsets", "<triangles><input semantic=\"VERTEX\"/><p>0 1 2</p></triangles>", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kq_timporter3d *r = read(document(positions() + c.mesh));
        // The object and its nine points must be there even when the primitive is refused, so a
        // bad offset costs the faces and not the geometry.
        ASSERT_EQ(nbobject(r), 1);
        EXPECT_EQ(kq_xarray_getnbcell(object(r, 0)->vertex), 9);
        EXPECT_EQ(triangles(object(r, 0)), c.want);
        kq_importer3d_free(r);
    }
    expectquiet();
}

TEST_F(kq_converter3ddae, axes_sources_mappings_materials_and_lights_follow_the_document)
{
    // No up axis reads as X up: (x, y, z) becomes (-y, -x, -z).
    kq_timporter3d *r = read(document(positions() + "<triangles><input semantic=\"VERTEX\" offset=\"0\"/>"
                                                     "<p>0 1 2</p></triangles>",
                                      ""));
    // The translation 1 2 3 becomes (-2, -1, -3), and point 4, which is (4, 0, 0), gets y = -4.
    // Positions and points therefore go through the same conversion.
    ASSERT_EQ(nbobject(r), 1);
    EXPECT_EQ(object(r, 0)->posx, -2.0f);
    EXPECT_EQ(object(r, 0)->posy, -1.0f);
    EXPECT_EQ(object(r, 0)->posz, -3.0f);
    EXPECT_EQ(vertex(object(r, 0), 4)->y, -4.0f);
    kq_importer3d_free(r);
    r = read(document(positions(), "<up_axis>Z_UP</up_axis>"));
    ASSERT_EQ(nbobject(r), 1);
    // With Z up, height 3 becomes y = -3 and the document's y of 2 becomes z.
    EXPECT_EQ(object(r, 0)->posy, -3.0f);
    EXPECT_EQ(object(r, 0)->posz, 2.0f);
    kq_importer3d_free(r);
    // Count 9 stride 3: three points; stride 0: none.
    r = read(document(positions("9")));
    // The declared count limits the points even though the accessor says 9 and 27 numbers are
    // present: 9 values at stride 3 make 3 points.
    EXPECT_EQ(kq_xarray_getnbcell(object(r, 0)->vertex), 3);
    kq_importer3d_free(r);
    r = read(document(positions("27", "0")));
    EXPECT_EQ(kq_xarray_getnbcell(object(r, 0)->vertex), 0);
    kq_importer3d_free(r);

    // Texture index 0 is used like any other; one past the source is (0, 0).
    const std::string full =
        "<?xml version=\"1.0\"?><COLLADA><asset><up_axis>Y_UP</up_axis></asset>"
        "<library_lights><light id=\"L\"><technique_common><point><color>0.5 1 0.25</color>"
        "<linear_attenuation>0.02</linear_attenuation></point></technique_common></light>"
        "<light id=\"D\"/><light id=\"Z\"><technique_common><point><linear_attenuation>0"
        "</linear_attenuation></point></technique_common></light></library_lights>"
        "<library_images><image id=\"im\"><init_from>tex/b&amp;w.png</init_from></image></library_images>"
        "<library_effects><effect id=\"fx\"><profile_COMMON><newparam sid=\"s\"><surface type=\"2D\">"
        "<init_from>im</init_from></surface></newparam><technique sid=\"c\"><phong><diffuse>"
        "<color>1 0.5 0 1</color></diffuse></phong></technique></profile_COMMON></effect>"
        "<effect id=\"plain\"/></library_effects>"
        "<library_materials><material id=\"m1\" name=\"Oak\"><instance_effect url=\"#fx\"/></material>"
        "<material id=\"m2\"><instance_effect url=\"#plain\"/></material>"
        "<material id=\"m3\"/></library_materials>"
        "<library_geometries><geometry id=\"g\"><mesh>" +
        positions() +
        "<source id=\"t\"><float_array count=\"4\">0.5 0.25 1 1</float_array><technique_common>"
        "<accessor stride=\"2\"/></technique_common></source>"
        "<triangles material=\"m1\"><input semantic=\"VERTEX\" offset=\"0\"/>"
        "<input semantic=\"TEXCOORD\" source=\"#t\" offset=\"1\"/><p>0 0 1 1 2 2</p></triangles>"
        "</mesh></geometry></library_geometries>"
        "<library_visual_scenes><visual_scene id=\"s\"><node id=\"a\"><instance_geometry url=\"#g\"/></node>"
        "<node id=\"b\" name=\"B\"><instance_geometry url=\"#g\"/><node id=\"inner\">"
        "<instance_geometry url=\"#g\"/></node></node>"
        "<node id=\"lamp\"><translate>1 2 3</translate><instance_geometry url=\"#L\"/></node>"
        "<node id=\"bulb\"><instance_light url=\"#D\"/></node><node id=\"off\"><instance_light url=\"#Z\"/></node>"
        "</visual_scene></library_visual_scenes></COLLADA>";
    r = read(full);
    // Three nodes refer to the geometry g, but the one nested inside b gives no object. A node's
    // name is preferred, and its id is used when it has none, hence "a" and "B".
    ASSERT_EQ(nbobject(r), 2);
    EXPECT_STREQ(object(r, 0)->name, "a");
    EXPECT_STREQ(object(r, 1)->name, "B");
    EXPECT_EQ(kq_xarray_getnbcell(object(r, 1)->vertex), 9);
    const kq_timporter3dface *f = face(object(r, 0), 0);
    ASSERT_EQ(f->nbchannel, 1);
    // The source holds the pairs (0.5, 0.25) and (1, 1), scaled by 255 to (127.5, 63.75) and (255,
    // 255). Corner 2 asks for a third pair that does not exist and gets zeros.
    EXPECT_EQ(f->point[0].u[0], 127.5f);
    EXPECT_EQ(f->point[0].v[0], 63.75f);
    EXPECT_EQ(f->point[1].u[0], 255.0f);
    EXPECT_EQ(f->point[2].u[0], 0.0f);
    EXPECT_EQ(f->point[2].v[0], 0.0f);
    ASSERT_EQ(kq_xarray_getnbcell(r->material), 3);
    auto *oak = static_cast<kq_timporter3dmaterial *>(kq_xarray_getcell(r->material, 0, 0));
    EXPECT_STREQ(oak->name, "Oak");
    ASSERT_EQ(oak->nbchannel, 1);
    EXPECT_STREQ(oak->texturename[0], "tex/b&w.png");
    EXPECT_EQ(oak->red[0], 255);
    // Colour parts are cut and not rounded: 0.5 times 255 is 127.5 and is stored as 127.
    EXPECT_EQ(oak->green[0], 127);
    EXPECT_EQ(oak->blue[0], 0);
    auto *plain = static_cast<kq_timporter3dmaterial *>(kq_xarray_getcell(r->material, 1, 0));
    EXPECT_STREQ(plain->name, "m2");
    // An effect without any content still gives one channel with full alpha, whereas the material
    // without an effect has no channel at all.
    EXPECT_EQ(plain->nbchannel, 1);
    EXPECT_EQ(plain->alpha[0], 255);
    EXPECT_EQ(static_cast<kq_timporter3dmaterial *>(kq_xarray_getcell(r->material, 2, 0))->nbchannel, 0);
    // Three nodes refer to lights and two lights result. The lamp counts although it is referenced
    // through instance_geometry; the node "off" is dropped because its light has a linear
    // attenuation of 0. The bulb's light has no attenuation and gets the intensity 0.5.
    ASSERT_EQ(kq_xarray_getnbcell(r->light), 2);
    auto *lamp = static_cast<kq_timporter3dlight *>(kq_xarray_getcell(r->light, 0, 0));
    EXPECT_STREQ(lamp->name, "lamp");
    EXPECT_FLOAT_EQ(lamp->intensity, 2.0f);
    EXPECT_EQ(lamp->red, 127);
    EXPECT_EQ(lamp->green, 255);
    EXPECT_EQ(lamp->blue, 63);
    EXPECT_EQ(lamp->posy, -2.0f);
    auto *bulb = static_cast<kq_timporter3dlight *>(kq_xarray_getcell(r->light, 1, 0));
    EXPECT_STREQ(bulb->name, "bulb");
    EXPECT_FLOAT_EQ(bulb->intensity, 0.5f);
    kq_importer3d_free(r);
    expectquiet();
}

TEST_F(kq_converter3ddae, a_document_without_declaration_and_collada_gives_no_record_and_says_so)
{
    // An empty text, a document without the XML declaration and one without the COLLADA element
    // must all end in the same message. The console is cleared per text so that an earlier message
    // cannot satisfy a later check.
    for (const std::string &text : {std::string(""), std::string("<COLLADA></COLLADA>"),
                                   std::string("<?xml version=\"1.0\"?><scene/>")}) {
        capture.console.clear();
        EXPECT_EQ(read(text), nullptr) << text;
        ASSERT_FALSE(capture.console.empty());
        EXPECT_EQ(capture.console.back(), "kq_converter3d_importdae() error: Tag COLLADA not found.");
    }
    EXPECT_EQ(kq_converter3d_recorddae("missing.dae"), nullptr);
    EXPECT_EQ(kq_converter3d_recorddae(nullptr), nullptr);
}

// ---- damaged documents ----

TEST_F(kq_converter3ddae, damaged_documents_read_without_fault_large_allocation_or_leftover_block)
{
    const std::string vin = "<input semantic=\"VERTEX\" offset=\"0\"/>";
    // Declared sizes, polygon counts and indices at the edges of a 32-bit integer, both negative
    // and positive, while the data behind them stays tiny.
    const std::string meshes[] = {
        positions("-5"),
        positions("2000000000"),
        positions("2000000000", "2000000000") + "<triangles>" + vin + "<p>0 1 2</p></triangles>",
        positions() + "<polylist>" + vin + "<vcount>2147483647 -4 0</vcount><p>0 1 2</p></polylist>",
        positions() + "<trifans>" + vin + "<input semantic=\"TEXCOORD\" source=\"#p\" offset=\"1\"/>"
                                          "<p>0 2147483647 1 -2147483648 2 2000000000</p></trifans>",
        positions() + "<triangles>" + vin + "<p>-1 2147483647 5</p></triangles>",
    };
    kq_tscn3d *scene = quadscene();
    pointers(scene);
    kq_converter3d_exportdae(scene, "seed.dae");
    kq_scn3d_free(scene);
    std::vector<std::string> inputs;
    for (const std::string &m : meshes)
        inputs.push_back(document(m));
    // The written document cut before every tag, and bit-flipped.
    const std::string seed = bytes("seed.dae");
    for (size_t at = seed.find('<'); at != std::string::npos; at = seed.find('<', at + 1))
        inputs.push_back(seed.substr(0, at));
    // Stepping by 11 while choosing the bit by i % 8 goes through all eight bit positions in turn:
    // offset 0 flips bit 0, 11 flips bit 3, 22 flips bit 6.
    for (size_t i = 0; i < seed.size(); i += 11) {
        std::string flipped = seed;
        flipped[i] = static_cast<char>(flipped[i] ^ (1 << (i % 8)));
        inputs.push_back(flipped);
    }
    // One read before the count lets blocks that a first read allocates and keeps enter the
    // baseline, so they are not taken for leftovers in the loop. The scratch buffer is purged
    // before each count for the same reason.
    kq_importer3d_free(read(inputs[0]));
    kq_scratchbuffer_purge();
    const int blocks = liveblocks();
    for (const std::string &input : inputs) {
        kq_timporter3d *r = read(input);
        if (r != nullptr && nbobject(r) > 0) {
            // No input has more than nine points of data, so a larger array would mean that a
            // declared count such as 2000000000 was believed.
            EXPECT_LE(kq_xarray_getnbcell(object(r, 0)->vertex), 9);
        }
        kq_importer3d_free(r);
        kq_scratchbuffer_purge();
        EXPECT_EQ(liveblocks(), blocks) << input;
    }
    expectquiet();
}

// ---- documents of other programs ----

TEST_F(kq_converter3ddae, documents_of_other_programs_read_with_their_objects_points_and_faces)
{
    const std::string dir = KQ_TEST_OUTSIDEMODELS;
    // The skip leaves the test at once, so everything below may rely on the model directory being
    // configured.
    if (dir.empty())
        GTEST_SKIP() << "assimp-testmodels is not installed (scripts/install-deps.sh installs it)";
    struct Object {
        const char *name;
        int faces;
        int points; // -1: not checked
    };
    struct Case {
        const char *file;
        std::vector<Object> objects; // empty: none checked
    };
    const Case cases[] = {
        {"Collada/duck.dae", {{"LOD3sp", 4212, 2108}}},
        {"Collada/duck_triangulate.dae", {{"LOD3sp", 4212, 2108}}},
        {"Collada/sphere.dae", {{"pSphere1", 760, 382}}},
        {"Collada/COLLADA.dae", {{"Floor", 2, -1}, {"Collada", 6720, -1}}},
        {"Collada/Cinema4D.dae", {{"Kegel", 756, -1}, {"Kugel", 528, -1}, {"W\xC3\xBCrfel", 12, -1}}},
        {"Collada/kwxport_test_vcolors.dae", {{"Box01", 12, -1}}},
        {"Collada/ConcavePolygon.dae", {}},
        {"Collada/cube_emptyTags.dae", {{"Box", 12, -1}}},
        {"Collada/cube_xmlspecialchars.dae", {{"\"&<Box>&\"", 12, -1}}},
        {"Collada/cube_UTF8BOM.dae", {{"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 12, -1}}},
        {"Collada/regr01.dae", {{"Skal_proccesed", 172, -1}}},
        {"Collada/teapots.DAE", {{"Teapot01", 992, -1}, {"Teapot02", 992, -1}, {"Teapot03", 992, -1}}},
    };
    // Taken before the first read here and compared once, after the whole directory has been read
    // and the scratch buffer purged. Every record in between has to be freed for the two to agree.
    const int blocks = liveblocks();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        kq_timporter3d *r = kq_converter3d_recorddae((dir + "/" + c.file).c_str());
        ASSERT_NE(r, nullptr);
        for (const Object &want : c.objects) {
            SCOPED_TRACE(want.name);
            kq_timporter3dobject *o = nullptr;
            // Objects are looked up by name, so their order in the record does not matter; the
            // first match ends the search.
            for (int i = 0; i < nbobject(r) && o == nullptr; i++)
                if (std::string(object(r, i)->name) == want.name)
                    o = object(r, i);
            ASSERT_NE(o, nullptr);
            EXPECT_EQ(nbface(o), want.faces);
            if (want.points >= 0) {
                EXPECT_EQ(kq_xarray_getnbcell(o->vertex), want.points);
            }
        }
        if (std::string(c.file) == "Collada/ConcavePolygon.dae") {
            // No object names are listed for this document, so the faces of all its objects are
            // added up instead.
            int faces = 0;
            for (int i = 0; i < nbobject(r); i++)
                faces += nbface(object(r, i));
            EXPECT_EQ(faces, 64);
        }
        kq_importer3d_free(r);
    }
    // X up when the axis element is empty.
    kq_timporter3d *r = kq_converter3d_recorddae((dir + "/Collada/earthCylindrical.DAE").c_str());
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(nbobject(r), 2);
    EXPECT_EQ(nbface(object(r, 0)), 960);
    EXPECT_EQ(nbface(object(r, 1)), 960);
    kq_importer3d_free(r);
    r = kq_converter3d_recorddae((dir + "/Collada/lights.dae").c_str());
    ASSERT_NE(r, nullptr);
    // Gathers the names in record order, so the comparison below fixes the number of lights and
    // their sequence as well.
    std::vector<std::string> lights;
    for (int i = 0; i < kq_xarray_getnbcell(r->light); i++) {
        auto *l = static_cast<kq_timporter3dlight *>(kq_xarray_getcell(r->light, i, 0));
        lights.push_back(l->name);
        EXPECT_FLOAT_EQ(l->intensity, 0.5f) << l->name;
        EXPECT_EQ(l->red, 255) << l->name;
    }
    EXPECT_EQ(lights, (std::vector<std::string>{"Sun", "Spot", "Hemi"}));
    kq_importer3d_free(r);
    capture.console.clear();
    // UTF-16LE puts a zero byte after every ASCII letter, so the tag does not stand in the file as
    // plain bytes, and the document is refused like one without it.
    EXPECT_EQ(kq_converter3d_recorddae((dir + "/Collada/cube_UTF16LE.dae").c_str()), nullptr);
    ASSERT_FALSE(capture.console.empty());
    EXPECT_EQ(capture.console.back(), "kq_converter3d_importdae() error: Tag COLLADA not found.");
    // Every document there reads without a sanitizer or fatal report.
    for (const auto &entry : fs::recursive_directory_iterator(dir)) {
        // The extension is lowered because the samples use both .dae and .DAE. The cast to
        // unsigned char is required: std::tolower is undefined for negative values, which a plain
        // char can hold.
        std::string ext = entry.path().extension().string();
        for (char &ch : ext)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (ext == ".dae")
            kq_importer3d_free(kq_converter3d_recorddae(entry.path().c_str()));
    }
    kq_scratchbuffer_purge();
    EXPECT_EQ(liveblocks(), blocks);
    expectquiet();    // Converted at level 0, exported and imported again: the same object.
    // A named object, so that it lives until the end of the test and covers both files below. It
    // is created after the block count and the quiet check, which therefore concern only the reads
    // above.
    const kq_testimporter3dconsole mode;
    kq_field_setnamedkeyvalue(kq_sys_getfield(), "importer_optimizationlevel", "0");
    struct Shape {
        std::string name;
        int points, faces;
        bool operator==(const Shape &) const = default;
    };
    // Names are copied into strings, so a result stays valid after its scene is freed; the loop
    // below relies on this when it compares with the first scene.
    auto shape = [](kq_tscn3d *scene) {
        std::vector<Shape> out;
        for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++) {
            kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, i);
            out.push_back({kq_obj3d_getname(o), kq_obj3d_getnbpoint(o), kq_obj3d_getnbface(o)});
        }
        return out;
    };
    for (const char *file : {"Collada/duck.dae", "Collada/duck_triangulate.dae"}) {
        SCOPED_TRACE(file);
        kq_tscn3d *first = kq_converter3d_importdae((dir + "/" + file).c_str());
        ASSERT_NE(first, nullptr);
        const std::vector<Shape> want = shape(first);
        ASSERT_EQ(want.size(), 1u);
        EXPECT_EQ(want[0].name, "LOD3sp");
        EXPECT_EQ(want[0].faces, 4212);
        kq_converter3d_exportdae(first, "again.dae");
        kq_scn3d_free(first);
        // The second import must give the same name, point count and face count as the first. The
        // file is rewritten for each model, so the export has to come before this line.
        kq_tscn3d *again = kq_converter3d_importdae("again.dae");
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(shape(again) == want);
        kq_scn3d_free(again);
    }
}
