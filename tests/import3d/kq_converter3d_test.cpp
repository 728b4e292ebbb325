// The converter front end: IXO statements, the companion script, the
// writers against their golden files, the OBJ and OFF readers, round
// trips, damaged inputs, the format table and files of other programs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "kq_baseed.h"
#include "kq_bitmap.h"
#include "kq_converter3d.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_importer3d.h"
#include "kq_mem.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_scratchbuffer.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_stream.h"
#include "kq_testfixtures.h"
#include "kq_testimporter3d.h"
#include "kq_testwinbox.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_xarray.h"

namespace fs = std::filesystem;

namespace {

class kq_converter3d : public kq_testimporter3d {
protected:
    kq_converter3d() : kq_testimporter3d("converter3d") {}
};

// Binary mode keeps "\n" as one byte, and the temporary stream closes at the end of the statement,
// so the file is complete before a reader opens it.
void put(const char *name, const std::string &text)
{
    std::ofstream(name, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so a deleted file fails a comparison with
// "old" instead of passing unseen.
std::string bytes(const fs::path &name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

kq_timporter3dobject *object(kq_timporter3d *r, int i)
{
    return static_cast<kq_timporter3dobject *>(kq_xarray_getcell(r->object, i, 0));
}

kq_timporter3dmaterial *material(kq_timporter3d *r, int i)
{
    return static_cast<kq_timporter3dmaterial *>(kq_xarray_getcell(r->material, i, 0));
}

kq_timporter3dface *face(kq_timporter3dobject *o, int i)
{
    return static_cast<kq_timporter3dface *>(kq_xarray_getcell(o->face, i, 0));
}

kq_timporter3dvertex *vertex(kq_timporter3dobject *o, int i)
{
    return static_cast<kq_timporter3dvertex *>(kq_xarray_getcell(o->vertex, i, 0));
}

int nbobject(kq_timporter3d *r)
{
    return kq_xarray_getnbcell(r->object);
}

// Sums over all objects, because a reader may spread the faces of one file over several groups.
int nbface(kq_timporter3d *r)
{
    int n = 0;
    for (int i = 0; i < nbobject(r); i++)
        n += kq_xarray_getnbcell(object(r, i)->face);
    return n;
}

// A corner's place in the record.
std::vector<float> at(kq_timporter3dobject *o, int f, int c)
{
    // Two steps: the face corner holds an index into the object's own vertex array, and that
    // vertex holds the place. The object's position is not added, so an object at (10, 0, 0) can
    // still answer {1, 2, 3}.
    const kq_timporter3dvertex *v = vertex(o, face(o, f)->point[c].vertex);
    return {v->x, v->y, v->z};
}

// The fixture of the writers: a quad and a pentagon in an object placed at
// (10, 0, 0), a triangle in a second object whose name holds a quote, two
// materials named by their bitmaps.
kq_tscn3d *fixture()
{
    kq_tscn3d *scene = kq_scn3d_new();
    kq_scn3d_insertmaterial3d(scene, kq_bitmap_create("brick", 8, 8, 24), 0);
    kq_scn3d_insertmaterial3d(scene, kq_bitmap_create("stone", 8, 8, 24), 0);
    // Each corner comes with a point of its own.
    const auto faceof = [&](int index, std::vector<std::vector<float>> corners, int mat, int twosided) {
        kq_tstream *s = kq_scn3d_startinsertobj3dsimpleface(scene, static_cast<int>(corners.size()));
        int k = 0;
        for (const std::vector<float> &p : corners) {
            kq_scn3d_insertobj3dsimplepoint(scene, s, p[0], p[1], p[2], 255, 10 * k, 20, 30, 128.0f + k, 64.0f);
            k++;
        }
        kq_scn3d_insertobj3dsimpleface(scene, s, index, 3, 1, mat, 255, 1, 2, 3, 12, twosided);
    };
    kq_scn3d_insertobj3d(scene, "wall", 10, 0, 0);
    // Coordinates are local to the object: the first corner (1, 2, 3) lies at (11, 2, 3) in the
    // world. Only the pentagon on the next line is two-sided, which lets a test see the flag
    // travel with its face.
    faceof(0, {{1, 2, 3}, {2, 2, 3}, {2, 3, 3}, {1, 3, 3}}, 0, 0);
    faceof(0, {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 1, 0}}, 1, 1);
    kq_scn3d_insertobj3d(scene, "say \"hi\"", 0, 0, 0);
    faceof(1, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0, 0);
    // Runs last, once every object has all of its faces.
    for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++)
        kq_obj3d_makepointer(kq_scn3d_getindexedobj3d(scene, i), scene);
    return scene;
}

void golden(const std::string &name, const std::string &got)
{
    const fs::path path = fs::path(KQ_TEST_SOURCE_DIR) / "golden" / "import3d" / name;
    // With KQ_GOLDEN_UPDATE set, the golden file in the source tree is overwritten first, so the
    // comparison below then checks the output against itself. A run in that mode accepts the new
    // output; it does not test it.
    if (std::getenv("KQ_GOLDEN_UPDATE") != nullptr)
        std::ofstream(path, std::ios::binary) << got;
    EXPECT_EQ(got, bytes(path)) << path;
}

// The fixture written and read back into a record.
kq_timporter3d *roundtrip(void (*write)(kq_tscn3d *, const char *), kq_timporter3d *(*read)(const char *),
                          const char *name)
{
    kq_tscn3d *scene = fixture();
    write(scene, name);
    // The scene is gone before the read starts, so the record can come from nothing but the file.
    kq_scn3d_free(scene);
    return read(name);
}

// Every script goes through the same t.ixo, which is overwritten on each call. The name matters: a
// bare scene() takes the scene name "t" from it.
kq_timporter3d *ixo(const std::string &text)
{
    put("t.ixo", text);
    return kq_converter3d_preimportixo("t.ixo");
}

} // namespace

// ---- IXO reading ----

TEST_F(kq_converter3d, ixo_statements_reach_the_record_as_the_table_says)
{
    struct Case {
        const char *script;
        std::function<void(kq_timporter3d *)> check;
    };
    // The rows pin down the statement rules. Names match in any case, 1.5 is cut to the integer 1,
    // and 0x10 is read as 16. A semicolon starts a comment except inside quotes, and a doubled
    // quote stands for one. Statements before ixo_start() or after ixo_stop() have no effect, and
    // a second ixo_start() does not resume reading.
    const Case cases[] = {
        {"ixo_start()\nSCENE_SNAP(0)\n", [](kq_timporter3d *r) { EXPECT_EQ(r->snap, 0); }},
        {"ixo_start()\nscene_scale(1.5)\n", [](kq_timporter3d *r) { EXPECT_EQ(r->scale, 1); }},
        {"ixo_start()\nscene_radiosityitreration(7)\n", [](kq_timporter3d *r) { EXPECT_EQ(r->radiosityiteration, 7); }},
        {"ixo_start()\nobject(\"a\",0,0,0)\nobject_collisionid(0x10)\n",
         [](kq_timporter3d *r) { EXPECT_EQ(object(r, 0)->collisionid, 16); }},
        {"ixo_start()\nmaterial(\"m\")\nmaterial_animblock(0,512,2,2)\n",
         [](kq_timporter3d *r) {
             // A first argument of 0 turns the block off, and the values after it are then not
             // stored: the speed must differ from the 512 given.
             EXPECT_EQ(material(r, 0)->animblock, 0);
             EXPECT_NE(material(r, 0)->animspeed, 512);
         }},
        {"ixo_start()\nmaterial(\"m\")\nmaterial_animblock(1,512,2,2)\n",
         [](kq_timporter3d *r) {
             const kq_timporter3dmaterial *m = material(r, 0);
             EXPECT_EQ(m->animblock, 1);
             EXPECT_EQ(m->animspeed, 512);
             EXPECT_EQ(m->animsizex, 2);
             EXPECT_EQ(m->animsizey, 2);
         }},
        {"ixo_start()\nobject(\"a;b\",1,2,3) ; a comment\n",
         [](kq_timporter3d *r) {
             EXPECT_STREQ(object(r, 0)->name, "a;b");
             EXPECT_EQ(object(r, 0)->posz, 3.0f);
         }},
        {"ixo_start()\nobject(\"say \"\"hi\"\"\",0,0,0)\n",
         [](kq_timporter3d *r) { EXPECT_STREQ(object(r, 0)->name, "say \"hi\""); }},
        {"ixo_start()\nixo_stop()\nscene_snap(5)\nixo_start()\n", [](kq_timporter3d *r) { EXPECT_NE(r->snap, 5); }},
        {"scene_snap(5)\nixo_start()\n", [](kq_timporter3d *r) { EXPECT_NE(r->snap, 5); }},
        {"ixo_start()\n",
         [](kq_timporter3d *r) {
             EXPECT_STREQ(r->scenename, "");
             EXPECT_EQ(nbobject(r), 0);
         }},
        {"ixo_start()\nscene_targetfile(\"out/a.scn\")\nscene_targetworld3dfile(\"b.wld\")\n",
         [](kq_timporter3d *r) {
             EXPECT_STREQ(r->targetfile, "out/a.scn");
             EXPECT_EQ(r->targetfilecontent, 1);
             EXPECT_EQ(r->targetworld3dfilecontent, 1);
         }},
        {"ixo_start()\nobject(\"a\",0,0,0)\nface(1,2,3,4,5,6,7,8,9,x,y,z,\"m\")\n",
         [](kq_timporter3d *r) {
             kq_timporter3dobject *o = object(r, 0);
             ASSERT_EQ(kq_xarray_getnbcell(o->face), 1);
             // Nine coordinates make three corners, so corner 2 is (7, 8, 9). The words x, y and z
             // stand where numbers are expected, and the face is kept all the same.
             EXPECT_EQ(at(o, 0, 2), (std::vector<float>{7, 8, 9}));
         }},
        {"ixo_start()\nscene()\n", [](kq_timporter3d *r) { EXPECT_STREQ(r->scenename, "t"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        kq_timporter3d *r = ixo(c.script);
        ASSERT_NE(r, nullptr);
        // An ASSERT that fails inside a check returns from the lambda alone, so the record is
        // still freed on the next line.
        c.check(r);
        kq_importer3d_free(r);
    }
}

TEST_F(kq_converter3d, ixo_without_a_start_or_content_gives_no_record)
{
    // What decides is ixo_start(), not the number of statements: these two lines without it give
    // null, while the table above gets a record from ixo_start() on its own.
    EXPECT_EQ(ixo("scene_snap(0)\nobject(\"a\",0,0,0)\n"), nullptr);
    EXPECT_EQ(ixo(""), nullptr);
    EXPECT_EQ(kq_converter3d_preimportixo("missing.ixo"), nullptr);
    EXPECT_EQ(kq_converter3d_preimportixo(nullptr), nullptr);
}

TEST_F(kq_converter3d, a_companion_script_gives_its_record_unnamed_else_a_fresh_one_named_to_the_first_dot)
{
    // This first read has no companion, so it shows the defaults: the name is the file's, and the
    // scale is kept for the last part of the test.
    put("cube.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    kq_timporter3d *plain = kq_converter3d_recordobj("cube.obj");
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain->scenename, "cube");
    const int scale = plain->scale;
    kq_importer3d_free(plain);

    // The companion's name is the full model name with .ixo added, cube.obj.ixo and not cube.ixo.
    put("cube.obj.ixo", "ixo_start()\nscene_scale(512)\n");
    kq_timporter3d *steered = kq_converter3d_recordobj("cube.obj");
    ASSERT_NE(steered, nullptr);
    EXPECT_EQ(steered->scale, 512);
    EXPECT_STREQ(steered->scenename, "");
    EXPECT_EQ(kq_xarray_getnbcell(steered->material), 0); // the script's materials stand
    EXPECT_EQ(nbface(steered), 1);
    kq_importer3d_free(steered);

    // Without ixo_start() the script yields no record, so the reader goes on as if there were no
    // companion: default scale, name from the file.
    put("cube.obj.ixo", "scene_scale(512)\n");
    kq_timporter3d *ignored = kq_converter3d_recordobj("cube.obj");
    EXPECT_EQ(ignored->scale, scale);
    EXPECT_STREQ(ignored->scenename, "cube");
    kq_importer3d_free(ignored);
}

// ---- importers ----

// Faces of every object of a scene.
int scenefaces(kq_tscn3d *scene)
{
    int n = 0;
    for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++)
        n += kq_obj3d_getnbface(kq_scn3d_getindexedobj3d(scene, i));
    return n;
}

TEST_F(kq_converter3d, importers_convert_the_record_into_a_scene_a_companion_script_steers)
{
    // The plain import has no script, so its level comes from this system option. The companion
    // below sets the same level 0 itself, which leaves the scale as the difference between the two
    // scenes.
    kq_field_setnamedkeyvalue(kq_sys_getfield(), "importer_optimizationlevel", "0");
    put("cube.obj", "v 0 0 0\nv 256 0 0\nv 0 256 0\nv 256 256 0\nf 1 2 3\nf 2 4 3\n");
    kq_tscn3d *plain = kq_converter3d_importobj("cube.obj");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(scenefaces(plain), 2);
    float x0, y0, z0;
    // Corner 1 of the first face is read from both scenes. Corner 0 would be a poor choice, since
    // the file puts it at the origin, where doubling changes nothing.
    kq_obj3d_getpointface(kq_scn3d_getindexedobj3d(plain, 0), 0, 1, &x0, &y0, &z0);
    // The companion script's scale 512 doubles what the option scale gives.
    put("cube.obj.ixo", "ixo_start()\nscene_optimizationlevel(0)\nscene_scale(512)\n");
    kq_tscn3d *steered = kq_converter3d_importobj("cube.obj");
    ASSERT_NE(steered, nullptr);
    float x1, y1, z1;
    kq_obj3d_getpointface(kq_scn3d_getindexedobj3d(steered, 0), 0, 1, &x1, &y1, &z1);
    // Adding absolute values compares sizes without depending on the axis or sign the conversion
    // gives a coordinate. The tolerance allows for rounding.
    EXPECT_NEAR(std::abs(x1) + std::abs(y1) + std::abs(z1), 2.0f * (std::abs(x0) + std::abs(y0) + std::abs(z0)), 0.01f);
    kq_scn3d_free(plain);
    kq_scn3d_free(steered);
    // The script as the model: "ixo_start()" alone is an empty scene.
    put("empty.ixo", "ixo_start()\n");
    kq_tscn3d *empty = kq_converter3d_importixo("empty.ixo");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(scenefaces(empty), 0);
    kq_scn3d_free(empty);
    put("none.ixo", "scene_scale(2)\n");
    EXPECT_EQ(kq_converter3d_importixo("none.ixo"), nullptr);
    put("tri.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    kq_tscn3d *off = kq_converter3d_importoff("tri.off");
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(scenefaces(off), 1);
    kq_scn3d_free(off);
    EXPECT_EQ(kq_converter3d_importobj("missing.obj"), nullptr);
    EXPECT_EQ(kq_converter3d_importoff("missing.off"), nullptr);
    // The table hands out the same readers.
    kq_tconverter3dread read = nullptr;
    // A null pointer for the writer is accepted when just the reader is wanted, and the capitals
    // show that the extension matches in any case.
    ASSERT_EQ(kq_converter3d_getformat("OBJ", &read, nullptr), 0);
    EXPECT_EQ(read, kq_converter3d_importobj);
}

// ---- writers ----

TEST_F(kq_converter3d, the_writers_match_their_golden_files)
{
    kq_tscn3d *scene = fixture();
    kq_converter3d_exportixo(scene, "f.ixo");
    kq_converter3d_exportobj(scene, "f.obj");
    kq_converter3d_export3dsasc(scene, "f.asc");
    kq_scn3d_free(scene);
    // The texts are kept as strings because each is used twice: whole against its golden file,
    // then searched for single lines that explain a rule when the golden comparison fails.
    const std::string ixotext = bytes("f.ixo"), objtext = bytes("f.obj"), asctext = bytes("f.asc");
    golden("fixture.ixo", ixotext);
    golden("fixture.obj", objtext);
    golden("fixture.asc", asctext);
    // The IXO text ends its lines with a bare line feed, whereas the ASC lines searched for below
    // end in a carriage return and a line feed.
    EXPECT_EQ(ixotext.find('\r'), std::string::npos);
    EXPECT_NE(ixotext.find("object(\"say \"\"hi\"\"\",0.00000,0.00000,0.00000)\n"), std::string::npos);
    EXPECT_NE(ixotext.find("material_channel(\"stone.tga\",\"gm_texture\",255,255,255,255)\n"), std::string::npos);
    // Quad 4 + pentagon 5 "vt" lines: the pentagon's F is 4.
    EXPECT_NE(objtext.find("\nf 5/5 8/8 9/9\n"), std::string::npos);
    // The corner (1, 2, 3) plus the object's place (10, 0, 0) is (11, 2, 3). The file swaps axes
    // and writes x, z, -y, which gives 11 3 -2.
    EXPECT_NE(objtext.find("\nv 11.00000 3.00000 -2.00000\n"), std::string::npos);
    // A flag of 0 marks an edge that the fan cut through the polygon. The quad gives the first two
    // patterns, its diagonal being CA in one triangle and AB in the next. The pentagon's middle
    // triangle has two cuts, and the lone triangle has none.
    for (const char *flags : {" AB:1 BC:1 CA:0\r\n", " AB:0 BC:1 CA:1\r\n", " AB:0 BC:1 CA:0\r\n", " AB:1 BC:1 CA:1\r\n"})
        EXPECT_NE(asctext.find(flags), std::string::npos) << flags;
    // Here the mapping is scaled to the bitmap unit and flipped: U is 128 / 256 = 0.5 and V is 1 -
    // 64 / 256 = 0.75.
    EXPECT_NE(asctext.find("Vertex 0:  X:11.00000     Y:3.00000     Z:-2.00000     U:0.50000     V:0.75000\r\n"),
              std::string::npos);
    // Unlike the IXO text, this format gets the quotes of the name as they are, not doubled.
    EXPECT_NE(asctext.find("Named object: \"say \"hi\"\"\r\nTri-mesh, Vertices: 3     Faces: 1\r\n"),
              std::string::npos);
}

TEST_F(kq_converter3d, a_null_scene_writes_nothing_and_a_failed_write_keeps_the_old_file_and_warns)
{
    // One file serves all three writers, so a single comparison afterwards covers each of them.
    put("keep.obj", "old");
    kq_converter3d_exportobj(nullptr, "keep.obj");
    kq_converter3d_exportixo(nullptr, "keep.obj");
    kq_converter3d_export3dsasc(nullptr, "keep.obj");
    EXPECT_EQ(bytes("keep.obj"), "old");
    kq_tscn3d *scene = fixture();
    capture.console.clear();
    kq_converter3d_exportobj(scene, "no/such/dir/a.obj");
    EXPECT_FALSE(fs::exists("no/such/dir/a.obj"));
    std::string console;
    // The lines are joined and searched because the warning need not be the last thing on the
    // console in this case.
    for (const std::string &l : capture.console)
        console += l + "\n";
    EXPECT_NE(console.find("kq_converter3d_exportobj() warning: cannot write no/such/dir/a.obj."), std::string::npos)
        << console;
    // The temporary file cannot be made: the old file stays as it was.
    fs::create_directory("keep.obj.tmp");
    // Cleared again so that the warning of the first failure cannot satisfy the check of the
    // second.
    capture.console.clear();
    kq_converter3d_export3dsasc(scene, "keep.obj");
    EXPECT_EQ(bytes("keep.obj"), "old");
    // back() on an empty list is undefined, so the test must stop here when nothing was written to
    // the console.
    ASSERT_FALSE(capture.console.empty());
    EXPECT_EQ(capture.console.back(), "kq_converter3d_export3dsasc() warning: cannot write keep.obj.");
    kq_scn3d_free(scene);
}

// ---- round trips ----

TEST_F(kq_converter3d, an_exported_ixo_reads_back_as_triangles_with_mappings_colours_and_two_sided_flags)
{
    kq_timporter3d *r = roundtrip(kq_converter3d_exportixo, kq_converter3d_preimportixo, "f.ixo");
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(nbobject(r), 2);
    kq_timporter3dobject *o = object(r, 0);
    // IXO keeps position and corners apart: the object returns at x = 10 and its first corner is
    // still the local (1, 2, 3).
    EXPECT_EQ(o->posx, 10.0f);
    EXPECT_EQ(kq_xarray_getnbcell(o->vertex), 9);
    ASSERT_EQ(kq_xarray_getnbcell(o->face), 5); // 2 + 3 fan triangles
    EXPECT_EQ(at(o, 0, 0), (std::vector<float>{1, 2, 3}));
    // Faces 0 and 1 come from the quad, 2 to 4 from the pentagon, so face 4 is the last fan
    // triangle. The quad's four vertices come first, hence 4 + 0, 4 + 3 and 4 + 4. Its point 1 is
    // the pentagon's corner 3, with u 131 and red 30.
    const kq_timporter3dface *pent = face(o, 4);
    EXPECT_EQ(pent->point[0].vertex, 4);
    EXPECT_EQ(pent->point[1].vertex, 7);
    EXPECT_EQ(pent->point[2].vertex, 8);
    EXPECT_EQ(pent->point[1].u[0], 131.0f);
    EXPECT_EQ(pent->point[1].v[0], 64.0f);
    EXPECT_EQ(pent->point[1].red, 30);
    EXPECT_EQ(pent->nbchannel, 1);
    // This is the red of the face's channel, the 1 in the fixture's 255, 1, 2, 3, and not the red
    // of a corner.
    EXPECT_EQ(pent->red[0], 1);
    EXPECT_EQ(pent->twosided, 1);
    EXPECT_EQ(face(o, 0)->twosided, 0);
    EXPECT_STREQ(object(r, 1)->name, "say \"hi\"");
    kq_importer3d_free(r);
}

TEST_F(kq_converter3d, an_exported_obj_reads_back_at_world_places_one_point_per_corner_mapping_flipped)
{
    kq_timporter3d *r = roundtrip(kq_converter3d_exportobj, kq_converter3d_recordobj, "f.obj");
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(nbobject(r), 2);
    kq_timporter3dobject *o = object(r, 0);
    EXPECT_STREQ(o->name, "wall");
    ASSERT_EQ(kq_xarray_getnbcell(o->face), 5);
    // Five triangles with three corners each give 15 points; corners are not shared, although the
    // IXO round trip has 9.
    EXPECT_EQ(kq_xarray_getnbcell(o->vertex), 15);
    // The reader undoes the writer's axis swap: 11 3 -2 in the file becomes (x, -z, y) = (11, 2,
    // 3). The object's place is already contained in it.
    EXPECT_EQ(at(o, 0, 0), (std::vector<float>{11, 2, 3}));
    // Written unchanged (128, 64), read as 256 u and 256 (1 - v).
    EXPECT_EQ(face(o, 0)->point[0].u[0], 256.0f * 128);
    EXPECT_EQ(face(o, 0)->point[0].v[0], 256.0f * (1 - 64));
    // Face 3 is the second triangle of the pentagon. The name is reached through the face's own
    // material index, so the test does not depend on where the reader puts stone in its list.
    EXPECT_STREQ(material(r, face(o, 3)->material)->name, "stone");
    kq_importer3d_free(r);
}

// ---- OBJ reading ----

TEST_F(kq_converter3d, obj_faces_keep_their_corners_fan_out_and_resolve_their_indexes)
{
    const std::string four = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
    struct Case {
        std::string text;
        int faces;
        std::function<void(kq_timporter3d *)> check;
    };
    // Expected places are after the axis swap, so file point 3, (1, 1, 0), is looked for at (1, 0,
    // 1). Index -1 means the last entry, and the 9 that runs past the four points also ends up at
    // the last one, (0, 0, 1).
    const Case cases[] = {
        {four + "f 1//1 2//2 3//3\n", 1,
         [](kq_timporter3d *r) { EXPECT_EQ(at(object(r, 0), 0, 2), (std::vector<float>{1, 0, 1})); }},
        {four + "f 1/1 2/2 3/3 4/4\n", 2,
         [](kq_timporter3d *r) { EXPECT_EQ(at(object(r, 0), 1, 2), (std::vector<float>{0, 0, 1})); }},
        {four + "f -1/-1 -2/-2 -3/-3\n", 1,
         [](kq_timporter3d *r) {
             const kq_timporter3dface *f = face(object(r, 0), 0);
             EXPECT_EQ(at(object(r, 0), 0, 0), (std::vector<float>{0, 0, 1}));
             EXPECT_EQ(f->point[0].u[0], 0.0f);
             EXPECT_EQ(f->point[0].v[0], 0.0f); // vt 0 1 flipped
         }},
        {four + "f 1 2 3\n", 1, [](kq_timporter3d *r) { EXPECT_EQ(face(object(r, 0), 0)->point[2].v[0], 256.0f); }},
        {four + "f 1 2\nf 1\n", 0, nullptr},
        {"f 1 2 3\nv 0 0 0\n", 0, nullptr},
        {four + "f 9 99 999\n", 1,
         [](kq_timporter3d *r) { EXPECT_EQ(at(object(r, 0), 0, 0), (std::vector<float>{0, 0, 1})); }},
        {four + "\tf 1 2 3   # a comment\ng empty\ng second\nf 2 3 4\n", 2,
         [](kq_timporter3d *r) {
             // The group "empty" gets no face and leaves no object behind; faces before the first
             // g line go to "generic".
             ASSERT_EQ(nbobject(r), 2);
             EXPECT_STREQ(object(r, 0)->name, "generic");
             EXPECT_STREQ(object(r, 1)->name, "second");
         }},
        {four + "usemtl red\nusemtl red\nf 1 2 3\n", 1,
         [](kq_timporter3d *r) {
             ASSERT_EQ(kq_xarray_getnbcell(r->material), 3);
             EXPECT_STREQ(material(r, 0)->name, "genericmaterial");
             EXPECT_STREQ(material(r, 2)->name, "red");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        put("t.obj", c.text);
        kq_timporter3d *r = kq_converter3d_recordobj("t.obj");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(nbface(r), c.faces);
        // Rows that expect no face carry no check, as there is no object or corner to look at.
        if (c.check)
            c.check(r);
        kq_importer3d_free(r);
    }
    // A memory file is read as it stands.
    const char memory[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    // The length leaves out the closing zero of the literal, so the reader sees text alone.
    kq_filememory_directinstall("m.obj", memory, static_cast<int>(sizeof memory - 1));
    kq_timporter3d *m = kq_converter3d_recordobj("m.obj");
    // Uninstalled before the assertion, so a failure there does not leave m.obj behind for later
    // tests.
    kq_filememory_uninstall("m.obj");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(nbface(m), 1);
    kq_importer3d_free(m);
    // An empty file gives null, in contrast to the rows above where a file with content but no
    // usable face gives a record.
    put("e.obj", "");
    EXPECT_EQ(kq_converter3d_recordobj("e.obj"), nullptr);
    EXPECT_EQ(kq_converter3d_recordobj("missing.obj"), nullptr);
}

// ---- OFF reading ----

TEST_F(kq_converter3d, off_headers_counts_and_polygons_read_as_the_flags_say)
{
    struct Case {
        std::string text;
        int points, faces;
        float s1; // s of vertex 1, times 255
    };
    // Prefix letters say which numbers follow the position: C adds four, N adds three, and ST puts
    // two more at the end. In STCNOFF, s is therefore read after seven nines. Numbers behind OFF
    // on the header line are not the counts; if they were, "3 1 0" in that row would be taken as a
    // point. Numbers after a polygon's indexes are passed over.
    const Case cases[] = {
        {"STCOFF\n3 1 0\n0 0 0 9 9 9 9 0 0\n1 0 0 9 9 9 9 1 0.5\n0 1 0 9 9 9 9 0 1\n3 0 1 2\n", 3, 1, 255},
        {"STNOFF\n3 1 0\n0 0 0 9 9 9 0 0\n1 0 0 9 9 9 0.5 1\n0 1 0 9 9 9 0 1\n3 0 1 2\n", 3, 1, 127.5f},
        {"STCNOFF\n3 1 0\n0 0 0 9 9 9 9 9 9 9 0 0\n1 0 0 9 9 9 9 9 9 9 1 1\n0 1 0 9 9 9 9 9 9 9 0 1\n3 0 1 2\n", 3,
         1, 255},
        {"nOFF\n3\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2 255 0 0\n", 3, 1, 0},
        {"OFF 3 1 3\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", 3, 1, 0},
        {"OFF\n5 1 0\n0 0 0\n1 0 0\n2 1 0\n1 2 0\n0 1 0\n5 0 1 2 3 4\n", 5, 3, 0},
        {"OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n2 0 1\n", 3, 0, 0},
        {"OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n220\n3 0 1 9\n", 3, 0, 0},
        {"OFF\n-5 1 0\n3 0 1 2\n", 0, 0, 0},
        {"OFF\n9 1 0\n0 0 0\n1 0 0\n3 0 1 2\n", 3, 0, 0},
        {"# only a comment\n0 0 0\n", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        put("Cube.off", c.text);
        kq_timporter3d *r = kq_converter3d_recordoff("Cube.off");
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(nbobject(r), 1);
        kq_timporter3dobject *o = object(r, 0);
        // The single object is named after the file without its extension, with the capital kept.
        EXPECT_STREQ(o->name, "Cube");
        EXPECT_EQ(kq_xarray_getnbcell(o->vertex), c.points);
        EXPECT_EQ(nbface(r), c.faces);
        // Without a face there is no corner to read. The exact comparison works because 255 * 1
        // and 255 * 0.5 = 127.5 have exact float values.
        if (c.faces > 0) {
            EXPECT_EQ(face(o, 0)->nbchannel, 1);
            EXPECT_EQ(face(o, 0)->point[1].u[0], c.s1);
        }
        kq_importer3d_free(r);
    }
    put("e.off", "");
    EXPECT_EQ(kq_converter3d_recordoff("e.off"), nullptr);
}

TEST_F(kq_converter3d, a_pentagon_fans_around_its_first_index)
{
    put("p.off", "OFF\n5 1 0\n0 0 0\n1 0 0\n2 1 0\n1 2 0\n0 1 0\n5 0 1 2 3 4\n");
    kq_timporter3d *r = kq_converter3d_recordoff("p.off");
    kq_timporter3dobject *o = object(r, 0);
    ASSERT_EQ(kq_xarray_getnbcell(o->face), 3);
    // The expected triangles are (0, 1, 2), (0, 2, 3) and (0, 3, 4): n corners give n - 2 faces.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(face(o, i)->point[0].vertex, 0);
        EXPECT_EQ(face(o, i)->point[1].vertex, i + 1);
        EXPECT_EQ(face(o, i)->point[2].vertex, i + 2);
    }
    kq_importer3d_free(r);
}

// ---- damaged inputs ----

TEST_F(kq_converter3d, truncated_and_bit_flipped_inputs_read_without_fault_and_leave_no_block)
{
    // Small seeds in the writers' layouts: each read of a script draws its
    // progress window once per line, for a hundred reads.
    host->framecap = 100000;
    put("s.ixo", "ixo_start()\nscene()\nscene_snap(0)\nmaterial(\"m\")\nmaterial_channel(\"m.tga\",\"gm\",255,1,2,3)\n"
                 "object(\"o\",1,2,3)\nvertex(0,0,0)\nvertex(1,0,0)\nvertex(0,1,0)\nface_indexed(0,1,2,\"m\")\n"
                 "face_color(255,1,2,3,255,1,2,3,255,1,2,3)\nface_channel(0,0,1,0,0,1,255,1,2,3,\"m\",\"gm\")\n"
                 "face_twosided(1)\nixo_stop()\n");
    put("s.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 1\ng a\nusemtl m\nf 1/1 2/2 3/1 4/2\nf -1//1 -2//2 -3//3\n");
    put("s.off", "STCNOFF\n4 2 0\n0 0 0 1 1 1 1 1 1 1 0 0\n1 0 0 1 1 1 1 1 1 1 1 0\n1 1 0 1 1 1 1 1 1 1 1 1\n"
                 "0 1 0 1 1 1 1 1 1 1 0 1\n4 0 1 2 3\n3 0 2 3 1 0 0\n");
    struct Reader {
        const char *name;
        kq_timporter3d *(*read)(const char *);
    };
    for (const Reader &reader : {Reader{"s.ixo", kq_converter3d_preimportixo}, Reader{"s.obj", kq_converter3d_recordobj},
                                 Reader{"s.off", kq_converter3d_recordoff}}) {
        SCOPED_TRACE(reader.name);
        const std::string seed = bytes(reader.name);
        std::vector<std::string> inputs;
        // Prefixes grow by 7 bytes and begin with the empty file, so cuts fall inside words and
        // numbers as well as between lines.
        for (size_t n = 0; n < seed.size(); n += 7)
            inputs.push_back(seed.substr(0, n));
        for (size_t i = 0; i < seed.size(); i += 5) {
            std::string flipped = seed;
            // The bit changes with the position. As the step of 5 shares no factor with 8, the
            // flips go through all eight bits: 0, 5, 2, 7, 4, 1, 6, 3 and round again.
            flipped[i] = static_cast<char>(flipped[i] ^ (1 << (i % 8)));
            inputs.push_back(flipped);
        }
        const std::string name = std::string("d") + fs::path(reader.name).extension().string();
        // The intact seed is read once before the count, so blocks that a first read sets up and
        // keeps belong to the baseline and are not taken for a leak.
        kq_importer3d_free(reader.read(reader.name));
        kq_scratchbuffer_purge();
        const int blocks = liveblocks();
        for (const std::string &input : inputs) {
            put(name.c_str(), input);
            // The empty prefix makes the reader return null, so the free is handed null here too.
            kq_importer3d_free(reader.read(name.c_str()));
            // The purge has to come before the count, as it did for the baseline; otherwise the
            // two numbers would not compare like with like.
            kq_scratchbuffer_purge();
            EXPECT_EQ(liveblocks(), blocks) << input;
        }
    }
}

// ---- the table by extension ----

TEST_F(kq_converter3d, the_format_table_answers_by_extension_and_the_base_editor_writes_through_it)
{
    kq_tconverter3dread read = nullptr;
    kq_tconverter3dwrite write = nullptr;
    EXPECT_EQ(kq_converter3d_getformat("OBJ", &read, &write), 0);
    EXPECT_NE(write, nullptr);
    EXPECT_EQ(kq_converter3d_getformat("asc", &read, &write), 0);
    // read still held the OBJ reader from the call before, so null here shows that a format
    // without a reader clears the pointer.
    EXPECT_EQ(read, nullptr);
    EXPECT_NE(write, nullptr);
    EXPECT_EQ(kq_converter3d_getformat("lxo", &read, &write), 0);
    // Both pointers may be null when the caller just asks whether the extension is known.
    EXPECT_EQ(kq_converter3d_getformat("lwo", nullptr, nullptr), 0);
    EXPECT_EQ(kq_converter3d_getformat("png", &read, &write), -1);
    EXPECT_EQ(write, nullptr);
    EXPECT_EQ(kq_converter3d_getformat(nullptr, &read, &write), -1);

    kq_tscn3d *scene = fixture();
    // Saving under a name with content writes there by the extension.
    put("x.asc", "old");
    kq_str_copy(ptr_tbaseed.scn3dfilename, "x.asc");
    // With no lookup set, the base editor has no way to find a writer, and the save leaves the old
    // file alone. kq_converter3d_lend() supplies the lookup, and the same save then writes.
    kq_baseed_setscn3dlookup(nullptr);
    kq_baseed_savescn3d(scene);
    EXPECT_EQ(bytes("x.asc"), "old");
    kq_converter3d_lend();
    kq_baseed_savescn3d(scene);
    // The 16 characters are the carriage return, the line feed and the 14 of "Named object: ",
    // enough to recognise the ASC writer's output.
    EXPECT_EQ(bytes("x.asc").substr(0, 16), "\r\nNamed object: ");
    // File name and lookup are global state, so both are cleared again for the tests that follow.
    ptr_tbaseed.scn3dfilename[0] = 0;
    kq_baseed_setscn3dlookup(nullptr);
    kq_scn3d_free(scene);
}

// ---- files of other programs ----

TEST_F(kq_converter3d, model_files_of_other_programs_read_with_their_face_counts)
{
    const std::string dir = KQ_TEST_OUTSIDEMODELS;
    if (dir.empty())
        GTEST_SKIP() << "assimp-testmodels is not installed (scripts/install-deps.sh installs it)";
    struct Case {
        const char *file;
        int objects, faces;
        const char *name; // of the first object; null: not checked
        int points;       // of the first object; -1: not checked
    };
    // An object count of -1 is not checked. The OBJ box has 36 points for 12 faces because each
    // corner gets its own, while the OFF cube shares its 8. The Wuson model must give 3732 faces
    // in both formats.
    const Case cases[] = {
        {"OBJ/spider.obj", 19, 1368, nullptr, -1},
        {"OBJ/WusonOBJ.obj", -1, 3732, nullptr, -1},
        {"OBJ/regr01.obj", -1, 2710, nullptr, -1},
        {"OBJ/empty_mat.obj", -1, 256, nullptr, -1},
        {"OBJ/concave_polygon.obj", -1, 64, nullptr, -1},
        {"OBJ/box.obj", 1, 12, "generic", 36},
        {"OBJ/cube_usemtl.obj", 1, 12, "cube", 36},
        {"invalid/malformed.obj", -1, 12, nullptr, -1},
        {"invalid/malformed2.obj", -1, 10, nullptr, -1},
        {"OFF/Cube.off", 1, 12, "Cube", 8},
        {"OFF/Wuson.off", 1, 3732, "Wuson", 3205},
        {"OFF/invalid.off", 1, 0, nullptr, -1},
        {"invalid/OutOfMemory.off", 1, 0, nullptr, -1},
    };
    const int blocks = liveblocks();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir + "/" + c.file;
        const bool off = fs::path(path).extension() == ".off";
        kq_timporter3d *r = off ? kq_converter3d_recordoff(path.c_str()) : kq_converter3d_recordobj(path.c_str());
        ASSERT_NE(r, nullptr);
        if (c.objects >= 0) {
            EXPECT_EQ(nbobject(r), c.objects);
        }
        EXPECT_EQ(nbface(r), c.faces);
        if (c.name != nullptr) {
            EXPECT_STREQ(object(r, 0)->name, c.name);
        }
        if (c.points >= 0) {
            EXPECT_EQ(kq_xarray_getnbcell(object(r, 0)->vertex), c.points);
        }
        // Every corner of a face is a point of its own place.
        if (std::string(c.file) == "OBJ/cube_usemtl.obj")
            for (int f = 0; f < nbface(r); f++) {
                kq_timporter3dobject *o = object(r, 0);
                EXPECT_NE(at(o, f, 0), at(o, f, 1));
                EXPECT_NE(at(o, f, 1), at(o, f, 2));
                EXPECT_NE(at(o, f, 0), at(o, f, 2));
            }
        kq_importer3d_free(r);
    }
    EXPECT_EQ(kq_converter3d_recordobj((dir + "/invalid/empty.obj").c_str()), nullptr);
    EXPECT_EQ(kq_converter3d_recordoff((dir + "/invalid/empty.off").c_str()), nullptr);
    // Every file there reads without a sanitizer report.
    for (const auto &entry : fs::recursive_directory_iterator(dir)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".obj")
            kq_importer3d_free(kq_converter3d_recordobj(entry.path().c_str()));
        else if (ext == ".off")
            kq_importer3d_free(kq_converter3d_recordoff(entry.path().c_str()));
    }
    EXPECT_EQ(liveblocks(), blocks);
    // Converted at level 0 (the console streams it writes go at the end of
    // the test), exported and imported again: the same objects and faces.
    kq_field_setnamedkeyvalue(kq_sys_getfield(), "importer_optimizationlevel", "0");
    kq_tscn3d *spider = kq_converter3d_importobj((dir + "/OBJ/spider.obj").c_str());
    ASSERT_NE(spider, nullptr);
    EXPECT_EQ(kq_scn3d_getnbobj3d(spider), 19);
    EXPECT_EQ(scenefaces(spider), 1368);
    // The first scene is freed before the second import, so the 19 objects and 1368 faces found
    // again must have come through the written file.
    kq_converter3d_exportobj(spider, "spider2.obj");
    kq_scn3d_free(spider);
    kq_tscn3d *again = kq_converter3d_importobj("spider2.obj");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(kq_scn3d_getnbobj3d(again), 19);
    EXPECT_EQ(scenefaces(again), 1368);
    kq_scn3d_free(again);
}
