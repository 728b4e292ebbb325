// MilkShape MS3D files: the exporter's bytes, its comments read back into
// the record, hand-made files of the layouts other writers use, damaged
// inputs and the files of the modelling program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_converter3d.h"
#include "kq_field.h"
#include "kq_importer3d.h"
#include "kq_math.h"
#include "kq_mem.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_testimporter3d.h"
#include "kq_texteditor.h"
#include "kq_xarray.h"

namespace fs = std::filesystem;

namespace {

// Gives the MS3D tests the captured console as one text. Three kinds of input meet here: scenes
// from fixture() that go through the exporter, files laid out byte by byte by handfile, and model
// files from outside. They end in kq_converter3d_recordms3d(), whose record the tests inspect and
// then free, or in a full import to a scene. Exact bytes are compared with strings built by bin,
// which keeps the expected layout apart from the exporter's own code.
class kq_converter3dms3d : public kq_testimporter3d {
protected:
    kq_converter3dms3d() : kq_testimporter3d("converter3dms3d") {}
    // Ends each line with a newline, so a search can ask for a complete line and not just its
    // beginning.
    std::string console()
    {
        std::string s;
        for (const std::string &l : capture.console)
            s += l + "\n";
        return s;
    }
};

// A file that cannot be opened gives an empty string. Tests that index into the result assert its
// size first for that reason.
std::string bytes(const fs::path &name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put(const char *name, const std::string &data)
{
    // The stream is a temporary that closes at the end of the statement, so the data is on file
    // before the caller reads it back.
    std::ofstream(name, std::ios::binary) << data;
}

// The cells of a kq_txarray are untyped; this accessor and the ones below keep the cast to the
// matching cell type in one place.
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
kq_tquatern *key(kq_timporter3dobject *o, int i)
{
    return static_cast<kq_tquatern *>(kq_xarray_getcell(o->key, i, 0));
}
int count(kq_txarray *a)
{
    return kq_xarray_getnbcell(a);
}
// Weights hang on the vertex and not on the object, so a vertex is fetched first.
kq_timporter3dweight *weight(kq_timporter3dvertex *v, int i)
{
    return static_cast<kq_timporter3dweight *>(kq_xarray_getcell(v->weight, i, 0));
}

// Little-endian bytes as a writer of the format lays them out.
struct bin {
    std::string s;
    // Keeps the low eight bits, so -1 goes out as 255, which is how "no joint" is written in a
    // byte.
    bin &u8(int v)
    {
        s += static_cast<char>(v & 255);
        return *this;
    }
    bin &u16(int v) { return u8(v).u8(v >> 8); }
    // Low half first. The upper half is shifted as unsigned so that a negative value brings no
    // sign bits down: -2 gives fe ff ff ff.
    bin &i32(int32_t v) { return u16(v & 0xffff).u16(static_cast<int32_t>(static_cast<uint32_t>(v) >> 16)); }
    bin &f32(float v)
    {
        // Copies the bits of the float instead of converting its value: 1.0f goes out as 00 00 80
        // 3f.
        int32_t u;
        std::memcpy(&u, &v, 4);
        return i32(u);
    }
    bin &name(const std::string &n, size_t size)
    {
        s += n;
        // Fills a fixed field with NULs. The name must not be longer than the field, since the
        // difference is unsigned and would wrap to a huge count.
        s.append(size - n.size(), '\0');
        return *this;
    }
    // A 4-byte length, then the characters with no NUL behind them. The comma keeps that order.
    bin &text(const std::string &t) { return i32(static_cast<int32_t>(t.size())), s += t, *this; }
};

// A hand-made file: one triangle of three vertices in group "g" on
// material "m", the given joints, comments and extras.
struct handfile {
    struct joint {
        std::string name, parent;
        float x, y, z;
        // An empty list means that the joint has no keys of that kind, which the reader must fill
        // from the rest position.
        std::vector<std::vector<float>> rotation, position; // time and three values
    };
    std::vector<joint> joints;
    float fps = 10;
    int frames = 0;
    // The order of the three lists is their order in the file, and the int is the index of the
    // group, material or joint that the text belongs to.
    std::vector<std::pair<int, std::string>> comments[3]; // group, material, joint
    std::vector<std::string> model;
    // With 0 the file ends after the comments, as a writer without extras would leave it.
    int extras = 0; // vertex extras sub-version, 0 none
    int materials = 1;
    // Written as it stands, so a test can name a material the file does not have.
    int groupmaterial = 0;
    // Written as they stand too; the file has the single triangle 0, and other numbers are for the
    // damaged input.
    std::vector<int> grouptriangles{0};
    // Writes the sections in the fixed order of the format: header, vertices, triangles, groups,
    // materials, keyframe data with the joints, comments, extras. Nothing in the file gives the
    // place of a section, so one wrong field size shifts everything behind it.
    std::string make() const
    {
        bin b;
        b.s = "MS3D000000";
        // The 10-byte signature and the 4-byte version put the vertex count at offset 14 and the
        // first vertex at 16, the offsets the exporter tests use.
        b.i32(4).u16(3);
        const float p[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
        // One vertex is 15 bytes: flags, three floats, a joint index of 255 for none, and a
        // reference count of 1.
        for (const auto &v : p)
            b.u8(0).f32(v[0]).f32(v[1]).f32(v[2]).u8(-1).u8(1);
        // One triangle with flags 0 and the corners 0, 1 and 2. With the normals, mappings and two
        // closing bytes it takes 70 bytes.
        b.u16(1).u16(0).u16(0).u16(1).u16(2);
        for (int k = 0; k < 9; k++)
            b.f32(0);
        // The three s values come before the three t values, so the first corner is (1, 2) and not
        // the first two numbers of one corner after another. The last bytes are smoothing group 5
        // and group 0.
        b.f32(1).f32(2).f32(0).f32(2).f32(1).f32(0).u8(5).u8(0);
        b.u16(1).u8(0).name("g", 32).u16(static_cast<int>(grouptriangles.size()));
        for (int t : grouptriangles)
            b.u16(t);
        b.u8(groupmaterial);
        b.u16(materials);
        for (int m = 0; m < materials; m++) {
            b.name("m" + std::to_string(m), 32);
            // Ambient colour, all zero.
            for (int k = 0; k < 4; k++)
                b.f32(0);
            // The diffuse colour, the one the reader turns into channel 0: red 0.5, green 1, blue
            // 0.25, alpha 1.
            b.f32(0.5f).f32(1).f32(0.25f).f32(1);
            for (int k = 0; k < 8; k++)
                b.f32(0);
            // Shininess, transparency and mode, then two fixed fields of 128 bytes for the texture
            // and the alpha map. The second is left empty.
            b.f32(0).f32(0).u8(0).name("m" + std::to_string(m) + ".bmp", 128).name("", 128);
        }
        // Speed, current time and total frames come before the joint count; the reader needs the
        // speed to turn key times into frames.
        b.f32(fps).f32(0).i32(frames).u16(static_cast<int>(joints.size()));
        for (const joint &j : joints) {
            // The parent is given by name and not by index. The three zeros are the rest rotation,
            // which stands before the position.
            b.u8(0).name(j.name, 32).name(j.parent, 32).f32(0).f32(0).f32(0).f32(j.x).f32(j.y).f32(j.z);
            b.u16(static_cast<int>(j.rotation.size())).u16(static_cast<int>(j.position.size()));
            // Rotation keys first, matching the order of the two counts just written.
            for (const auto *list : {&j.rotation, &j.position})
                for (const std::vector<float> &k : *list)
                    b.f32(k[0]).f32(k[1]).f32(k[2]).f32(k[3]);
        }
        // Sub-version of the comment section, followed by the group, material and joint lists,
        // each with its own count.
        b.i32(1);
        for (const auto &list : comments) {
            b.i32(static_cast<int32_t>(list.size()));
            for (const auto &c : list)
                b.i32(c.first).text(c.second);
        }
        // The model comment has a flag of 0 or 1 in place of a count. A model list holding one
        // empty string still counts as a comment and writes a bare line end.
        b.i32(model.empty() ? 0 : 1);
        std::string m;
        for (const std::string &l : model)
            m += l + "\r\n";
        if (!model.empty())
            b.text(m);
        if (extras == 0)
            return b.s;
        b.i32(extras);
        for (int v = 0; v < 3; v++) {
            // Three joint indexes, 0, 1 and none, then their weights 60, 40 and 0.
            b.u8(0).u8(1).u8(-1).u8(60).u8(40).u8(0);
            // Sub-version 2 adds four bytes to each vertex, so a reader that mistakes the
            // sub-version loses its place from the second vertex on.
            if (extras == 2)
                b.i32(0);
        }
        b.i32(1);
        // Three floats per joint. Without joints just the sub-version before them remains.
        for (size_t j = 0; j < joints.size() * 3; j++)
            b.f32(0);
        b.i32(1).f32(1).i32(0).f32(0.5f);
        return b.s;
    }
};

// Uses the same file name each time, so a new call replaces the file of the one before.
kq_timporter3d *readhand(const handfile &h)
{
    put("h.ms3d", h.make());
    return kq_converter3d_recordms3d("h.ms3d");
}

// Objects at (10, 0, 0) and (1, 2, 3) with a quad, a triangle and a point
// (1, 1, 1) mapped (255, 510); two materials named by their bitmaps; the
// speed of a converted scene (3 frames a second).
kq_tscn3d *fixture()
{
    kq_tscn3d *scene = kq_scn3d_new();
    // A speed of 256 converts to 3 frames a second, which makes key k of an animated scene fall on
    // frame k.
    kq_scn3d_setquaternspeed(scene, 256);
    kq_scn3d_insertmaterial3d(scene, kq_bitmap_create("brick", 8, 8, 24), 0);
    kq_scn3d_insertmaterial3d(scene, kq_bitmap_create("stone", 8, 8, 24), 0);
    // Each corner is x, y, z, u, v. The last argument of the lambda is the material, so the wall
    // gets 1, "stone", and the second object 0, "brick"; the crossed order shows up when a
    // material index is mixed up with an object index.
    const auto faceof = [&](int index, std::vector<std::vector<float>> corners, int mat) {
        kq_tstream *s = kq_scn3d_startinsertobj3dsimpleface(scene, static_cast<int>(corners.size()));
        for (const std::vector<float> &p : corners)
            kq_scn3d_insertobj3dsimplepoint(scene, s, p[0], p[1], p[2], 255, 0, 0, 0, p[3], p[4]);
        kq_scn3d_insertobj3dsimpleface(scene, s, index, 3, 1, mat, 255, 1, 2, 3, 12, 0);
    };
    kq_scn3d_insertobj3d(scene, "wall", 10, 0, 0);
    faceof(0, {{0, 0, 0, 0, 0}, {1, 0, 0, 64, 0}, {1, 1, 0, 64, 64}, {0, 1, 0, 0, 64}}, 1);
    kq_scn3d_insertobj3d(scene, "say \"hi\"", 1, 2, 3);
    faceof(1, {{1, 1, 1, 255, 510}, {2, 1, 1, 0, 0}, {1, 2, 1, 0, 0}}, 0);
    // Runs when the faces of both objects are in, so that the exporter finds their point data
    // prepared.
    for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++)
        kq_obj3d_makepointer(kq_scn3d_getindexedobj3d(scene, i), scene);
    // 26 is 0x1a, the value looked for in the written comments.
    kq_obj3d_setcollisionid(kq_scn3d_getindexedobj3d(scene, 1), 26);
    // Makes object 1 a child of object 0, so the exporter has one parent to name and one empty
    // parent.
    kq_scn3d_linkobj3d(scene, 1, 0);
    return scene;
}

// Four keys on every object: positions (10 k, 0, 0), no rotation but the
// last.
void animate(kq_tscn3d *scene)
{
    for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++)
        for (int k = 0; k < 4; k++) {
            // A rotation of (0, 0, 0, 1) is the identity, so the first three keys differ in
            // position alone.
            kq_tquatern q{10.0f * k, 0, 0, 0, 0, 0, 1};
            if (k == 3)
                kq_math_angletoquatern(&q, 0, 1024, 0);
            kq_obj3d_insertquaternanim(kq_scn3d_getindexedobj3d(scene, i), k, &q);
        }
    // Comes after the keys are inserted, as the scene's key count has to follow what its objects
    // now hold.
    kq_scn3d_updatenbmaxanim(scene);
}

// The scene is freed before the file is read, so the record can owe nothing to it.
kq_timporter3d *roundtrip(bool animated)
{
    kq_tscn3d *scene = fixture();
    if (animated)
        animate(scene);
    kq_converter3d_exportms3d(scene, "r.ms3d");
    kq_scn3d_free(scene);
    return kq_converter3d_recordms3d("r.ms3d");
}

std::string lines(const std::vector<std::string> &l)
{
    std::string s;
    for (const std::string &x : l)
        s += x + "\r\n";
    return s;
}

// The expected model comment in the order of the file. Comparing bytes makes the order and the
// spelling of each value part of the test, and quaternspeed(256) holds because the tests set that
// speed first.
const std::vector<std::string> modellines = {
    "usefield(0)",      "snap(1)",           "welding(1)",          "ngonify(2)",
    "octree(1)",        "weldingsize(32)",   "xyzcenter(1)",        "ycenter(0)",
    "pivotcenter(0)",   "texturecompression(0)", "lightraytracing(1)", "lightradiosity(0)",
    "fastradiosity(1)", "radiosityiteration(1)", "radiosityradius(4)", "radiosityattenuation(32)",
    "lightmap(0)",      "lighttesselate(0)", "scale(256)",          "cameraspeed(256)",
    "quaternspeed(256)", "morphspeed(256)",  "ambientlight(0,0,0)", "releaselight(1)",
    "smoothlight(1)",   "forcenormal(0)",    "preserveemptyobject(0)", "releasefirstframe(0)",
};

} // namespace

// ---- writing ----

TEST_F(kq_converter3dms3d, an_empty_scene_writes_the_header_zero_counts_the_model_comment_and_the_extras)
{
    kq_tscn3d *scene = kq_scn3d_new();
    kq_scn3d_setquaternspeed(scene, 256);
    kq_converter3d_exportms3d(scene, "e.ms3d");
    // Taken from the scene before it is freed. Using the library's conversion keeps the byte
    // comparison independent of its result, which is checked separately at the end.
    const float fps = static_cast<float>(kq_math_convertanimationtofps(static_cast<int>(kq_scn3d_getquaternspeed(scene))));
    kq_scn3d_free(scene);
    bin want;
    want.s = "MS3D000000";
    // Version 4, then no vertices, triangles, groups or materials; the speed, time 0 and 0 frames;
    // no joints.
    want.i32(4).u16(0).u16(0).u16(0).u16(0).f32(fps).f32(0).i32(0).u16(0);
    // Comment sub-version 1, three empty lists, and a flag of 1 because the model comment is
    // written even for an empty scene.
    want.i32(1).i32(0).i32(0).i32(0).i32(1).text(lines(modellines));
    // The sub-versions of the vertex, joint and model extras are present although there are no
    // vertices or joints; the last three values belong to the model.
    want.i32(2).i32(1).i32(1).f32(1.0f).i32(0).f32(0.5f);
    EXPECT_EQ(bytes("e.ms3d"), want.s);
    EXPECT_EQ(fps, 3.0f);
}

TEST_F(kq_converter3dms3d, points_mappings_and_comments_are_written_as_the_layout_says)
{
    kq_tscn3d *scene = fixture();
    kq_converter3d_exportms3d(scene, "f.ms3d");
    // The other way round, the parent's quotes are doubled.
    kq_scn3d_unlinkobj3d(scene, 1);
    // Now the wall is the child, and the name of its parent contains quotes, which the comment
    // must double to keep its argument in one piece.
    kq_scn3d_linkobj3d(scene, 0, 1);
    kq_converter3d_exportms3d(scene, "p.ms3d");
    kq_scn3d_free(scene);
    const std::string f = bytes("f.ms3d");
    EXPECT_NE(bytes("p.ms3d").find("parent(\"say \"\"hi\"\"\")\r\ncollisionid(0x00000000)\r\n"), std::string::npos);
    ASSERT_GT(f.size(), 16u);
    // Points 4 + 3; the fifth, the first of the second object, at
    // (-(1 + 1), -(1 + 2), 1 + 3), referenced once.
    EXPECT_EQ(f.substr(14, 2), bin().u16(7).s);
    // Vertex 4 lies 4 x 15 bytes behind the first. Position and object offset are added before x
    // and y change sign, while z keeps its own.
    EXPECT_EQ(f.substr(16 + 4 * 15, 15), bin().u8(0).f32(-2).f32(-3).f32(4).u8(-1).u8(1).s);
    // Triangles 2 + 1; the third with the global indexes 4, 5, 6, normals
    // up, s 1 and t 2 on its first corner, smoothing 0, group 1.
    const size_t tri = 16 + 7 * 15 + 2 + 2 * 70;
    EXPECT_EQ(f.substr(16 + 7 * 15, 2), bin().u16(3).s);
    bin t;
    t.u16(0).u16(4).u16(5).u16(6);
    for (int k = 0; k < 3; k++)
        t.f32(0).f32(1).f32(0);
    // The mapping is divided by 255, so (255, 510) becomes (1, 2). The three s values 1, 0, 0 come
    // first, then the three t values 2, 0, 0, smoothing group 1 and group 1.
    t.f32(1).f32(0).f32(0).f32(2).f32(0).f32(0).u8(1).u8(1);
    EXPECT_EQ(f.substr(tri, 70), t.s);
    // Groups: each with its triangles and the first face's material.
    EXPECT_EQ(f.substr(tri + 70, 2 + 36 + 4 + 36 + 2), bin()
                                                          .u16(2)
                                                          .u8(0)
                                                          .name("wall", 32)
                                                          .u16(2)
                                                          .u16(0)
                                                          .u16(1)
                                                          .u8(1)
                                                          .u8(0)
                                                          .name("say \"hi\"", 32)
                                                          .u16(1)
                                                          .u16(2)
                                                          .u8(0)
                                                          .s);
    EXPECT_NE(f.find(bin().name("stone", 32).f32(1).f32(0).f32(0).f32(0).s), std::string::npos);
    EXPECT_NE(f.find(bin().name("stone.tga", 128).name("", 128).s), std::string::npos);
    // These are looked up anywhere in the file, so the check covers their text and line ends but
    // not which list they stand in.
    for (const char *line : {"parent(\"wall\")\r\ncollisionid(0x0000001a)\r\nempty(0)\r\n", "parent(\"\")\r\n",
                             "channel(\"brick.tga\",\"gm_texture\",255,255,255,255)\r\nparent(\"\")\r\n",
                             "animblock(0,256,0,0)\r\nanimscroll(0,256,0,0)\r\n", "embossbumpmap(0)\r\n"})
        EXPECT_NE(f.find(line), std::string::npos) << line;
    // Seven vertex extras of sub-version 2, then the joint and model extras.
    bin tail;
    tail.i32(2);
    // Points 0 to 3 belong to object 0 and points 4 to 6 to object 1. Each has one joint index,
    // its object's, with the full weight of 100, even though this scene has no animation.
    for (int p = 0; p < 7; p++)
        tail.u8(p < 4 ? 0 : 1).u8(-1).u8(-1).u8(100).u8(0).u8(0).i32(0);
    tail.i32(1).i32(1).f32(1).i32(0).f32(0.5f);
    EXPECT_EQ(f.substr(f.size() - tail.s.size()), tail.s);
}

TEST_F(kq_converter3dms3d, reference_counts_stop_at_255_and_an_unused_point_counts_1)
{
    kq_tscn3d *scene = kq_scn3d_new();
    kq_scn3d_insertobj3d(scene, "fan", 0, 0, 0);
    for (int f = 0; f < 300; f++) {
        kq_tstream *s = kq_scn3d_startinsertobj3dsimpleface(scene, 3);
        for (int k = 0; k < 3; k++)
            kq_scn3d_insertobj3dsimplepoint(scene, s, static_cast<float>(f), static_cast<float>(k), 0, 255, 0, 0, 0, 0,
                                            0);
        kq_scn3d_insertobj3dsimpleface(scene, s, 0, 3, 1, -1, 255, 1, 2, 3, 12, 0);
    }
    kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, 0);
    kq_obj3d_makepointer(o, scene);
    // Every face's first corner on point 0.
    for (int f = 0; f < o->nbface; f++)
        o->pointface[o->face[f].firstpointface].point = 0;
    kq_converter3d_exportms3d(scene, "c.ms3d");
    kq_scn3d_free(scene);
    const std::string c = bytes("c.ms3d");
    ASSERT_GT(c.size(), 16u + 4 * 15);
    // The reference count is the last of the 15 bytes. 300 has to stop at 255; cut to a byte it
    // would be 44.
    EXPECT_EQ(static_cast<uint8_t>(c[16 + 14]), 255);
    // Point 3 was the first corner of the second face and is now unused, yet it is written with 1
    // and not 0.
    EXPECT_EQ(static_cast<uint8_t>(c[16 + 3 * 15 + 14]), 1);
    // Point 4 still has its one real reference, so it shows the normal case beside the unused one.
    EXPECT_EQ(static_cast<uint8_t>(c[16 + 4 * 15 + 14]), 1);
}

TEST_F(kq_converter3dms3d, a_document_flattens_to_cr_lf_lines_in_an_exact_buffer)
{
    // Starts from values that are clearly wrong, so the checks show that the function resets both
    // outputs when there is no document.
    char *buffer = reinterpret_cast<char *>(1);
    int length = 9;
    kq_converter3d_ms3dtexteditortocomment(nullptr, &buffer, &length);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(length, 0);
    kq_twbtexteditor *doc = kq_winbox_texteditornew();
    // A document without text gives the same null and 0 as no document at all.
    kq_converter3d_ms3dtexteditortocomment(doc, &buffer, &length);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(length, 0);
    kq_winbox_texteditorappendline(doc, "a(1)");
    kq_winbox_texteditorappendline(doc, "");
    kq_winbox_texteditorappendline(doc, "x");
    kq_winbox_texteditorcrunch(doc, 0);
    // A slot filled to its end holds no NUL: copied without a line end.
    std::memset(doc->line + 2 * kq_texteditor_linesize, 'z', kq_texteditor_linesize);
    kq_winbox_texteditorcrunch(doc, 3);
    kq_converter3d_ms3dtexteditortocomment(doc, &buffer, &length);
    ASSERT_NE(buffer, nullptr);
    // The length is passed explicitly, since the buffer is judged by its count and not by a NUL.
    // The blank second line keeps its own line end.
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(length)),
              "a(1)\r\n\r\n" + std::string(kq_texteditor_linesize, 'z'));
    // The buffer belongs to the caller and goes back through kq_mem_dealloc().
    kq_mem_dealloc(buffer);
    kq_winbox_texteditorfree(doc);
}

TEST_F(kq_converter3dms3d, a_comment_gives_one_key_per_line_value_then_control)
{
    // One line for each form of argument: two plain ones, a hexadecimal number, a string with
    // doubled quotes and a list without quotes.
    const std::string text = "key(a,b)\r\ncollisionid(0x0000001a)\r\nname(\"say \"\"hi\"\"\")\r\nanimblock(1,512,2,2)\r\n";
    kq_tfield *field = kq_converter3d_ms3dcommenttofield(text.c_str(), static_cast<int>(text.size()));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(kq_field_getnbkey(field), 4);
    EXPECT_STREQ(kq_field_getnamedkeyvalue(field, "key"), "a");
    EXPECT_STREQ(kq_field_getnamedkeycontrol(field, "key"), "b");
    // The hexadecimal text 0x0000001a is read as a number, 26. The doubled quotes of the name
    // below turn back into single ones, the reverse of what the exporter does.
    EXPECT_EQ(kq_field_getnamedkeyint(field, "collisionid", -1), 26);
    EXPECT_STREQ(kq_field_getnamedkeyvalue(field, "name"), "say \"hi\"");
    // Components come from the first argument alone.
    EXPECT_EQ(kq_field_getnamedkeyint(field, "animblock", 1), 1);
    kq_field_free(field);
    EXPECT_EQ(kq_converter3d_ms3dcommenttofield(nullptr, 4), nullptr);
    EXPECT_EQ(kq_converter3d_ms3dcommenttofield("a(1)", 0), nullptr);
    // Text made of line ends holds no key, so it gives null just as no text does, and not an empty
    // field the caller would have to free.
    EXPECT_EQ(kq_converter3d_ms3dcommenttofield("\r\n\r\n", 4), nullptr);
    EXPECT_EQ(liveblocks(), blocks);
}

// ---- reading back ----

TEST_F(kq_converter3dms3d, an_exported_scene_reads_back_with_the_model_comment_and_one_channel_per_material)
{
    // A new record holds the program's options; comparing with it shows which options the file
    // left alone.
    kq_timporter3d *fresh = kq_importer3d_new();
    kq_timporter3d *r = roundtrip(false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->octree, 1);
    EXPECT_EQ(r->radiosityiteration, 1);
    EXPECT_EQ(r->scale, 256);
    EXPECT_EQ(r->cameraspeed, 256);
    EXPECT_EQ(r->quaternspeed, 256);
    EXPECT_EQ(r->morphspeed, 256);
    EXPECT_EQ(r->welding, 1);
    EXPECT_EQ(r->ngonify, 2);
    // Not written: the program's options stay.
    EXPECT_EQ(r->optimizationlevel, fresh->optimizationlevel);
    EXPECT_EQ(r->crunch, fresh->crunch);
    kq_importer3d_free(fresh);
    ASSERT_EQ(count(r->material), 2);
    for (int m = 0; m < 2; m++) {
        kq_timporter3dmaterial *mat = material(r, m);
        EXPECT_STREQ(mat->name, m == 0 ? "brick" : "stone");
        // The exporter writes channel 0 both in the material and in its comment, and it must come
        // back as one channel and not as two.
        EXPECT_EQ(mat->nbchannel, 1);
        EXPECT_STREQ(mat->texturename[0], m == 0 ? "brick.tga" : "stone.tga");
        EXPECT_EQ(mat->alpha[0], 255);
        EXPECT_EQ(mat->red[0], 255);
        EXPECT_EQ(mat->green[0], 255);
        EXPECT_EQ(mat->blue[0], 255);
        // One sum stands for four switches, which the comment writes with a leading 0.
        EXPECT_EQ(mat->animblock + mat->animscroll + mat->animwave + mat->animtexture, 0);
        EXPECT_EQ(mat->mipmap, 1);
        EXPECT_EQ(mat->effectchannel, 3);
    }
    // No animation: no joints, one object with every point and triangle.
    ASSERT_EQ(count(r->object), 1);
    kq_timporter3dobject *o = object(r, 0);
    EXPECT_STREQ(o->name, "wall");
    EXPECT_EQ(count(o->vertex), 7);
    ASSERT_EQ(count(o->face), 3);
    // The file holds (-2, -3, 4). The reader turns the signs of x and y back and gives the
    // position in the scene, with the object's offset still added.
    EXPECT_EQ(vertex(o, 4)->x, 2.0f);
    EXPECT_EQ(vertex(o, 4)->y, 3.0f);
    EXPECT_EQ(vertex(o, 4)->z, 4.0f);
    kq_timporter3dface *f = face(o, 2);
    // The reverse of the exporter's division: 1 x 255 and 2 x 255.
    EXPECT_EQ(f->point[0].u[0], 255.0f);
    EXPECT_EQ(f->point[0].v[0], 510.0f);
    // The material comes from the triangle's group: the third triangle is in the second group,
    // "brick", and the first in the wall's, "stone".
    EXPECT_EQ(f->material, 0);
    EXPECT_EQ(face(o, 0)->material, 1);
    kq_importer3d_free(r);
}

TEST_F(kq_converter3dms3d, an_animated_export_reads_back_as_joints_keyed_on_their_frames_and_weighted_groups)
{
    kq_timporter3d *r = roundtrip(true);
    ASSERT_NE(r, nullptr);
    // Two joints, then the two groups.
    ASSERT_EQ(count(r->object), 4);
    kq_timporter3dobject *j = object(r, 1);
    EXPECT_STREQ(j->name, "say \"hi\"");
    // The joint stands at the object's own place, with the signs of x and y restored.
    EXPECT_EQ(j->posx, 1.0f);
    EXPECT_EQ(j->posy, 2.0f);
    EXPECT_EQ(j->posz, 3.0f);
    // The collision id is found on the joint and again on the group below, so both comments have
    // to be applied.
    EXPECT_EQ(j->collisionid, 26);
    ASSERT_EQ(count(j->key), 4);
    // At 3 frames a second key k lands on frame k; the spline runs up to
    // the last key's frame.
    for (int k = 0; k < 3; k++)
        EXPECT_FLOAT_EQ(key(j, k)->posx, 10.0f * k) << k;
    kq_timporter3dobject *g = object(r, 3);
    EXPECT_STREQ(g->name, "say \"hi\"");
    EXPECT_EQ(g->collisionid, 26);
    // A group gets the full point list, 7 and not 3, so that the global indexes of its triangles
    // stay valid. Its faces are its own one.
    EXPECT_EQ(count(g->vertex), 7);
    ASSERT_EQ(count(g->face), 1);
    // Sub-version 2 weights unchanged, on the joint of the point's object.
    kq_timporter3dvertex *v = vertex(g, 5);
    ASSERT_EQ(count(v->weight), 1);
    EXPECT_EQ(weight(v, 0)->weight, 100);
    // The file stores joint numbers and the record stores names. Point 5 belongs to the second
    // object and point 0 to the wall.
    EXPECT_STREQ(weight(v, 0)->bonename, "say \"hi\"");
    EXPECT_STREQ(weight(vertex(g, 0), 0)->bonename, "wall");
    kq_importer3d_free(r);
}

TEST_F(kq_converter3dms3d, key_times_land_on_the_frames_of_the_files_speed)
{
    handfile h;
    h.frames = 4;
    // At 10 frames a second the times 0, 0.1, 0.2 and 0.3 are the frames 0 to 3, so the four keys
    // fill the four frames exactly.
    h.joints.push_back({"bone", "", 1, 2, 3,
                        {{0, 0.5f, 0, 0}, {0.1f, 1, 0, 0}, {0.2f, 1.5f, 0, 0}, {0.3f, 2, 0, 0}},
                        {{0, 1, 0, 0}, {0.1f, 2, 0, 0}, {0.2f, 3, 0, 0}, {0.3f, 4, 0, 0}}});
    // Has a parent and no keys, to reach the branch that fills the frames from the rest position.
    h.joints.push_back({"still", "bone", 5, 6, 7, {}, {}});
    h.extras = 1;
    kq_timporter3d *r = readhand(h);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(count(r->object), 3);
    kq_timporter3dobject *j = object(r, 0);
    EXPECT_EQ(j->posx, -1.0f);
    ASSERT_EQ(count(j->key), 4);
    // The file's x values 1, 2, 3 come back negated. The joint's rest position of 1 is not added
    // to them.
    for (int k = 0; k < 3; k++)
        EXPECT_FLOAT_EQ(key(j, k)->posx, -(k + 1.0f)) << k;
    kq_tquatern q;
    // The second rotation key is 1 radian about x. Its expected quaternion is built with the
    // library's angle units, hence the conversion and the small tolerance in the comparison.
    kq_math_angletoquatern(&q, kq_math_radtoang(1.0f), 0, 0);
    EXPECT_NEAR(key(j, 1)->x, q.x, 1e-5f);
    // Without keys: the rest position and no rotation.
    kq_timporter3dobject *still = object(r, 1);
    EXPECT_STREQ(still->parentname, "bone");
    // The frame count of the file decides the number of keys, not the keys the joint has.
    ASSERT_EQ(count(still->key), 4);
    EXPECT_EQ(key(still, 2)->posx, -5.0f);
    EXPECT_EQ(key(still, 2)->posz, 7.0f);
    EXPECT_EQ(key(still, 2)->w, 1.0f);
    // Sub-version 1 weights are fractions of 255; bone -1 gives none.
    kq_timporter3dvertex *v = vertex(object(r, 2), 0);
    ASSERT_EQ(count(v->weight), 2);
    EXPECT_STREQ(weight(v, 0)->bonename, "bone");
    // 60 is scaled by 255 to 15300 in sub-version 1, while sub-version 2 would leave it at 60.
    EXPECT_EQ(weight(v, 0)->weight, 255 * 60);
    EXPECT_STREQ(weight(v, 1)->bonename, "still");
    kq_importer3d_free(r);
}

TEST_F(kq_converter3dms3d, comments_apply_by_their_index_and_only_the_keys_they_hold)
{
    kq_timporter3d *fresh = kq_importer3d_new();
    struct Case {
        const char *what;
        std::vector<std::string> model;
        std::vector<std::pair<int, std::string>> materials;
    };
    // The comment index is the material number. Index 7 lies past the three materials and must
    // change none of them.
    const Case cases[] = {
        {"short and skipping", {"scale(300)", "targetfile(\"x.scn\")"}, {{2, "mipmap(0)\r\nlod(4)"}, {7, "lod(9)"}}},
        {"model comment without keys", {""}, {{1, "animblock(\"1,512,2,2\")\r\nanimwave(0,256,0,0)"}}},
        {"channels", {"welding(0)"}, {{0, "channel1_enabled(1)\r\nchannel1_texture(\"d.tga\")\r\n"
                                             "channel1_shader(\"gm\")\r\nchannel1_color(\"200,1,2,3\")\r\n"
                                             "channel2_enabled(0)\r\nchannel2_texture(\"no.tga\")"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        handfile h;
        h.materials = 3;
        h.model = c.model;
        h.comments[1] = c.materials;
        kq_timporter3d *r = readhand(h);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(count(r->material), 3);
        EXPECT_EQ(r->optimizationlevel, fresh->optimizationlevel);
        EXPECT_EQ(r->crunch, fresh->crunch);
        kq_timporter3dmaterial *m0 = material(r, 0), *m1 = material(r, 1), *m2 = material(r, 2);
        // Channel 0 from the file: 256 x diffuse, clamped.
        EXPECT_STREQ(m0->texturename[0], "m0.bmp");
        EXPECT_EQ(m0->alpha[0], 255);
        // 256 x 0.5 is 128 and 256 x 0.25 is 64, while the alpha of 1 would give 256 and is held
        // at 255.
        EXPECT_EQ(m0->red[0], 128);
        EXPECT_EQ(m0->blue[0], 64);
        // The branches go by the text of the case, so renaming a case without changing these
        // strings would send it to the last branch.
        if (std::strcmp(c.what, "short and skipping") == 0) {
            EXPECT_EQ(r->scale, 300);
            // The model comment has no welding key, so the option must equal that of a new record
            // and not be reset to zero.
            EXPECT_EQ(r->welding, fresh->welding);
            EXPECT_STREQ(r->targetfile, "x.scn");
            // Naming a target file also switches its content on, although the comment has no key
            // for that.
            EXPECT_EQ(r->targetfilecontent, 1);
            EXPECT_EQ(m0->mipmap, 1);
            EXPECT_EQ(m1->mipmap, 1);
            EXPECT_EQ(m2->mipmap, 0);
            // Material 2 is the one with a comment. It has no key for the effect channel, which
            // therefore keeps its value of 3.
            EXPECT_EQ(m2->lod, 4);
            EXPECT_EQ(m2->effectchannel, 3);
        } else if (std::strcmp(c.what, "channels") == 0) {
            EXPECT_EQ(r->welding, 0);
            // Channel 0 comes from the material itself and channel 1 from the comment. Channel 2
            // is switched off there, so its texture is not taken.
            ASSERT_EQ(m0->nbchannel, 2);
            EXPECT_STREQ(m0->texturename[1], "d.tga");
            // The colour list is in the order alpha, red, green, blue: 200 is the alpha and 3 the
            // blue.
            EXPECT_EQ(m0->alpha[1], 200);
            EXPECT_EQ(m0->blue[1], 3);
        } else {
            EXPECT_EQ(r->scale, 1000);
            EXPECT_EQ(m1->animblock, 1);
            EXPECT_EQ(m1->animspeed, 512);
            EXPECT_EQ(m1->animsizex, 2);
            EXPECT_EQ(m1->animwave, 0);
        }
        kq_importer3d_free(r);
    }
    kq_importer3d_free(fresh);
}

// ---- damaged input ----

TEST_F(kq_converter3dms3d, damaged_files_read_bounded_and_too_large_scenes_keep_the_old_file)
{
    kq_tscn3d *scene = fixture();
    animate(scene);
    kq_converter3d_exportms3d(scene, "s.ms3d");
    kq_scn3d_free(scene);
    const std::string seed = bytes("s.ms3d");
    handfile h;
    h.frames = 2;
    h.joints.push_back({"bone", "", 0, 0, 0, {{0, 1, 0, 0}}, {{0, 1, 0, 0}}});
    h.extras = 1;
    // A group triangle index past the count, a comment of 0x7fffffff bytes.
    h.grouptriangles = {0, 5, 65535};
    h.groupmaterial = 9;
    h.comments[0] = {{0, "lod(2)"}};
    const std::string hand = h.make();
    std::vector<std::string> inputs{hand};
    const size_t at = hand.find("lod(2)");
    ASSERT_NE(at, std::string::npos);
    // The four bytes in front of the text are its length. They are replaced by 0x7fffffff, and the
    // rest of the file stays as it was.
    inputs.push_back(hand.substr(0, at - 4) + bin().i32(0x7fffffff).s + hand.substr(at));
    // Cut in its triangles.
    inputs.push_back(seed.substr(0, 16 + 7 * 15 + 2 + 100));
    // Cuts the file at steps of 37 bytes, starting with the empty file, so the ends fall at many
    // different places within the records.
    for (size_t n = 0; n < seed.size(); n += 37)
        inputs.push_back(seed.substr(0, n));
    for (size_t i = 0; i < seed.size(); i += 11) {
        std::string flipped = seed;
        // Flips one bit in every eleventh byte. The bit changes with the position, so counts,
        // indexes and sizes are hit in high bits as well as low ones.
        flipped[i] = static_cast<char>(flipped[i] ^ (1 << (i % 8)));
        inputs.push_back(flipped);
    }
    // Reads a good file once before counting, so that what a first read sets up and keeps is part
    // of the starting number.
    kq_importer3d_free(kq_converter3d_recordms3d("s.ms3d"));
    kq_scratchbuffer_purge();
    const int before = liveblocks();
    for (const std::string &input : inputs) {
        put("d.ms3d", input);
        // The result is passed on unchecked, because a damaged file may give a record or null.
        kq_importer3d_free(kq_converter3d_recordms3d("d.ms3d"));
        kq_scratchbuffer_purge();
        EXPECT_EQ(liveblocks(), before) << input.size();
    }
    put("d.ms3d", inputs[0]);
    kq_timporter3d *r = kq_converter3d_recordms3d("d.ms3d");
    ASSERT_NE(r, nullptr);
    // One joint and one group. The single face below shows that the two triangle numbers past the
    // end were dropped while the good one was kept.
    ASSERT_EQ(count(r->object), 2);
    EXPECT_EQ(count(object(r, 1)->face), 1);
    kq_importer3d_free(r);
    put("d.ms3d", "");
    EXPECT_EQ(kq_converter3d_recordms3d("d.ms3d"), nullptr);
    EXPECT_EQ(kq_converter3d_recordms3d("missing.ms3d"), nullptr);
    EXPECT_EQ(kq_converter3d_importms3d("missing.ms3d"), nullptr);

    // 70,000 points do not fit the 16-bit counts.
    kq_tscn3d *big = kq_scn3d_new();
    kq_scn3d_insertobj3d(big, "big", 0, 0, 0);
    // Points alone are enough: 70,000 is above 65,535, the largest count the file can store.
    for (int k = 0; k < 70000; k++)
        kq_obj3d_insertpoint(kq_scn3d_getindexedobj3d(big, 0), static_cast<float>(k), 0, 0);
    put("keep.ms3d", "old");
    capture.console.clear();
    kq_converter3d_exportms3d(big, "keep.ms3d");
    // A missing scene must leave the file alone too, so both calls are made before the content is
    // checked.
    kq_converter3d_exportms3d(nullptr, "keep.ms3d");
    kq_scn3d_free(big);
    // The old content survives only if the limits are checked before the file is opened for
    // writing.
    EXPECT_EQ(bytes("keep.ms3d"), "old");
    EXPECT_NE(console().find("kq_converter3d_exportms3d() warning: too many points or triangles.\n"),
              std::string::npos)
        << console();
}

// ---- the table and files of the modelling program ----

TEST_F(kq_converter3dms3d, the_format_table_reads_and_writes_ms3d)
{
    const kq_testimporter3dconsole mode;
    kq_field_setnamedkeyvalue(kq_sys_getfield(), "importer_optimizationlevel", "0");
    kq_tconverter3dread read = nullptr;
    kq_tconverter3dwrite write = nullptr;
    // Asked for in capitals, while the file names elsewhere use small letters.
    EXPECT_EQ(kq_converter3d_getformat("MS3D", &read, &write), 0);
    ASSERT_NE(read, nullptr);
    ASSERT_NE(write, nullptr);
    kq_tscn3d *scene = fixture();
    EXPECT_EQ(write(scene, "t.ms3d"), 0);
    kq_scn3d_free(scene);
    kq_tscn3d *back = read("t.ms3d");
    ASSERT_NE(back, nullptr);
    // Without animation the two objects come back as one, so a count of at least 1 is asked for
    // and not the original 2.
    EXPECT_GE(kq_scn3d_getnbobj3d(back), 1);
    kq_scn3d_free(back);
}

TEST_F(kq_converter3dms3d, files_of_the_modelling_program_read_with_their_points_and_faces)
{
    const std::string dir = KQ_TEST_OUTSIDEMODELS;
    if (dir.empty())
        GTEST_SKIP() << "assimp-testmodels is not installed (scripts/install-deps.sh installs it)";
    const kq_testimporter3dconsole mode;
    // The option is set before the imports in the second half; the records above are checked
    // without conversion.
    kq_field_setnamedkeyvalue(kq_sys_getfield(), "importer_optimizationlevel", "0");
    struct Case {
        const char *file, *name;
        int points, faces;
    };
    const Case cases[] = {
        {"MS3D/jeep1.ms3d", "frw", 1190, 2032},
        {"MS3D/Wuson.ms3d", "default", 2117, 3732},
        {"MS3D/twospheres.ms3d", "Sphere01", 124, 240},
        {"MS3D/twospheres_withmats.ms3d", "Sphere01", 124, 240},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir + "/" + c.file;
        kq_timporter3d *r = kq_converter3d_recordms3d(path.c_str());
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(count(r->object), 1);
        kq_timporter3dobject *o = object(r, 0);
        EXPECT_STREQ(o->name, c.name);
        EXPECT_EQ(count(o->vertex), c.points);
        EXPECT_EQ(count(o->face), c.faces);
        // The read ends at a vertex-extra sub-version it does not know.
        EXPECT_EQ(o->flag & kq_importer3d_objweighted, 0);
        kq_importer3d_free(r);
    }
    kq_scratchbuffer_purge();
    // Counted after the records are freed and the scratch buffers purged, so that the conversions
    // below start from a settled number.
    const int before = liveblocks();
    for (const auto &entry : fs::directory_iterator(dir + "/MS3D")) {
        if (entry.path().extension() != ".ms3d")
            continue;
        SCOPED_TRACE(entry.path().string());
        // Takes the files through the full import to a scene, which the table above does not do,
        // and expects a scene from each of them.
        kq_tscn3d *scene = kq_converter3d_importms3d(entry.path().c_str());
        EXPECT_NE(scene, nullptr);
        kq_scn3d_free(scene);
    }
    kq_scratchbuffer_purge();
    // Streams kept for reuse would show up as live blocks as well, so they are released before the
    // comparison.
    kq_stream_purgeall();
    EXPECT_EQ(liveblocks(), before);
}
