// The 3D Studio reader and import: files of the test writer in every
// release's layout, the centre modes, the messages of damaged files, the
// keyframer's expansions, files of modelling programs and damaged inputs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_baseed.h"
#include "kq_converter3d.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_importer3d.h"
#include "kq_math.h"
#include "kq_mem.h"
#include "kq_memsecure.h"
#include "kq_scn3d.h"
#include "kq_scratchbuffer.h"
#include "kq_str.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_test3ds.h"
#include "kq_testimporter3d.h"
#include "kq_xarray.h"

namespace fs = std::filesystem;
using namespace kq_test3ds;

namespace {

// Checks the 3D Studio converter at two levels: the raw chunk records that kq_converter3d_3dsload
// gives, and the importer record or scene built from them. A test composes a file as a string of
// bytes, writes it to the current directory with put(), has it read, and compares the result with
// numbers worked out by hand. Raw records need load() first and unload() after, because they live
// in a pool reached through ptr_t3dsglobal; importer records are released with kq_importer3d_free.
// The centre mode and optimization level are entries of the shared system field, so the fixture
// saves them before each test and puts them back afterwards.
class kq_converter3d3ds : public kq_testimporter3d {
protected:
    kq_converter3d3ds() : kq_testimporter3d("converter3d3ds") {}
    // Both options are read before center() overwrites one of them, so the saved texts are the
    // values found at the start. Each test then begins in mode "no", whatever the field held.
    void SetUp() override
    {
        kq_testimporter3d::SetUp();
        savedcenter = option("importer_center");
        savedlevel = option("importer_optimizationlevel");
        center("no");
    }
    // Runs even when an ASSERT has ended the test body early, so a mode such as "pivot" set
    // halfway through a test is still undone.
    void TearDown() override
    {
        setoption("importer_center", savedcenter.c_str());
        setoption("importer_optimizationlevel", savedlevel.c_str());
        kq_testimporter3d::TearDown();
    }
    // Returns a std::string and not the field's own pointer: setoption() writes over that same
    // buffer, and a saved pointer would then show the new value. The index is used unchecked, so
    // the key has to be one that the system field holds.
    static std::string option(const char *key)
    {
        kq_tfield *system = kq_sys_getfield();
        return system->key[kq_field_getkeyindex(system, key)].value;
    }
    static void setoption(const char *key, const char *value)
    {
        kq_tfield *system = kq_sys_getfield();
        kq_str_copy(system->key[kq_field_getkeyindex(system, key)].value, value);
    }
    static void center(const char *mode)
    {
        setoption("importer_center", mode);
    }
    std::string savedcenter, savedlevel;
    // Joins the captured lines with a newline after each, so a search for a text ending in "\n"
    // also proves that the line ends there.
    std::string console()
    {
        std::string s;
        for (const std::string &l : capture.console)
            s += l + "\n";
        return s;
    }
    // The reader's records of a file, in a pool of the test's own.
    kq_t3dsfile *load(const std::string &bytes)
    {
        put("f.3ds", bytes);
        kq_memsecure_insertpool();
        // The order matters: the pool is inserted first so that the global block is taken from it,
        // and the global must be set before the load, which returns null without it. The file
        // f.3ds stays on disk after unload(), and some tests import it again from there.
        ptr_t3dsglobal = static_cast<kq_t3dsglobal *>(kq_memsecure_clearalloc(sizeof(kq_t3dsglobal)));
        return kq_converter3d_3dsload("f.3ds");
    }
    void unload()
    {
        // Every pointer obtained through load() ends with the pool. Clearing the global afterwards
        // keeps it from pointing at released memory and puts the readers back in the state where
        // they refuse to work.
        kq_memsecure_deletepool();
        ptr_t3dsglobal = nullptr;
    }
    static void put(const char *name, const std::string &bytes)
    {
        // The stream is a temporary, destroyed at the end of the statement, so the file is flushed
        // and closed before a reader opens it. Binary mode keeps the chunk bytes unchanged.
        std::ofstream(name, std::ios::binary) << bytes;
    }
};

// This and the next three helpers cast an untyped cell of one of the record's arrays. The result
// belongs to the record and must not be used after kq_importer3d_free.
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
kq_timporter3dmaterial *material(kq_timporter3d *r, int i)
{
    return static_cast<kq_timporter3dmaterial *>(kq_xarray_getcell(r->material, i, 0));
}
int count(kq_txarray *a)
{
    return kq_xarray_getnbcell(a);
}

// ---- the test writer's files ----

TEST_F(kq_converter3d3ds, every_release_layout_reads_alike_groups_mapping_and_lights)
{
    // The magic number varies apart from the version: the project case has the layout of version 3
    // under another magic. All four files must satisfy the same expectations, so a difference in
    // one layout shows up under its SCOPED_TRACE name.
    struct Case {
        const char *what;
        int version, magic;
    } const cases[] = {{"release 3", 3, 0x4D4D}, {"release 2", 2, 0x4D4D}, {"release 1", 1, 0x4D4D},
                       {"project", 3, 0xC23D}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        put("box.3ds", boxfile(c.version, c.magic));
        kq_timporter3d *r = kq_converter3d_record3ds("box.3ds");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->ambientred, 51);
        EXPECT_EQ(r->ambientgreen, 102);
        EXPECT_EQ(r->ambientblue, 153);
        ASSERT_EQ(count(r->material), 3);
        EXPECT_STREQ(material(r, 1)->name, "Red");
        EXPECT_STREQ(material(r, 1)->texturename[0], "brick.png");
        EXPECT_STREQ(material(r, 1)->rendername[0], "m") << "the entry's name, shortened as no shader";
        EXPECT_EQ(material(r, 1)->alpha[0], 30);
        EXPECT_EQ(material(r, 1)->red[0], 200);
        EXPECT_EQ(material(r, 1)->blue[0], 20);
        EXPECT_STREQ(material(r, 2)->texturename[0], "");
        ASSERT_EQ(count(r->object), 2);
        kq_timporter3dobject *a = object(r, 0), *b = object(r, 1);
        EXPECT_STREQ(a->name, "Box01");
        ASSERT_EQ(count(a->face), 12);
        EXPECT_EQ(count(a->vertex), 8);
        // Faces 0 to 5 belong to material 1, faces 6 to 10 to material 2, and face 11 gets 0. In
        // the importer record 0 is also the index of the first material, so an ungrouped face
        // cannot be told from one that uses that material.
        for (int f = 0; f < 12; f++)
            EXPECT_EQ(face(a, f)->material, f < 6 ? 1 : f < 11 ? 2 : 0) << f; // the last in no group
        // Texture coordinates are on a scale of 0 to 255 here, not 0 to 1: 127.5 is half of 255
        // and 191.25 is three quarters of it.
        EXPECT_FLOAT_EQ(face(a, 0)->point[0].u[0], 127.5f);
        EXPECT_FLOAT_EQ(face(a, 0)->point[0].v[0], 191.25f);
        // Unmapped: (0, 255); an unknown group name keeps the previous group's.
        EXPECT_FLOAT_EQ(face(b, 0)->point[1].u[0], 0);
        EXPECT_FLOAT_EQ(face(b, 0)->point[1].v[0], 255);
        EXPECT_EQ(face(b, 2)->material, 2);
        EXPECT_EQ(face(b, 3)->material, 2);
        // File (1, 2, 3) at engine (1, -3, 2); colour times 255.
        ASSERT_EQ(count(r->light), 1);
        // The axes change as (x, y, z) to (x, -z, y), a rule the position checks further down use
        // as well. Colour fractions are cut rather than rounded: 0.5 times 255 is 127.5 and gives
        // 127, 0.25 times 255 is 63.75 and gives 63.
        auto *l = static_cast<kq_timporter3dlight *>(kq_xarray_getcell(r->light, 0, 0));
        EXPECT_FLOAT_EQ(l->posx, 1);
        EXPECT_FLOAT_EQ(l->posy, -3);
        EXPECT_FLOAT_EQ(l->posz, 2);
        EXPECT_FLOAT_EQ(l->intensity, 40);
        EXPECT_EQ(l->red, 255);
        EXPECT_EQ(l->green, 127);
        EXPECT_EQ(l->blue, 63);
        kq_importer3d_free(r);
    }
    // Compares with the fixture's block count, so a record or reader pool left behind by any of
    // the four imports fails the test.
    EXPECT_EQ(liveblocks(), blocks);
}

TEST_F(kq_converter3d3ds, the_reader_keeps_group_indexes_unknown_and_ungrouped_faces)
{
    kq_t3dsfile *f = load(boxfile(3));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->info->nbobj, 2);
    EXPECT_EQ(f->info->nblight, 1);
    EXPECT_EQ(f->info->nbmatent, 3);
    EXPECT_EQ(f->info->animlength, 10);
    // The raw reader marks an ungrouped face with -1, while the importer record shows 0 for this
    // same face. Code that works on the raw records must therefore test for -1 before using the
    // value as an index.
    EXPECT_EQ(f->obj[0]->face[11].material, -1);
    EXPECT_EQ(f->obj[0]->face[0].material, 1);
    EXPECT_EQ(f->obj[1]->face[3].material, 2);
    EXPECT_EQ(f->obj[1]->nbtexture, 0);
    EXPECT_EQ(f->obj[0]->nbtexture, 8);
    EXPECT_EQ(f->matent[1]->map[0].amount, 100);
    EXPECT_FLOAT_EQ(f->matent[1]->map[0].uscale, 0);
    EXPECT_EQ(f->matent[1]->ambient[2], 3);
    EXPECT_EQ(f->matent[1]->diffuselin[0], 0);
    // The node array runs parallel to the object array and not to the nodes in the file, so an
    // object without a node leaves a null entry that users of the array have to expect.
    ASSERT_NE(f->objectnode[0], nullptr);
    EXPECT_EQ(f->objectnode[1], nullptr); // Box02 has no node
    unload();
}

TEST_F(kq_converter3d3ds, centre_modes_place_objects_and_their_points)
{
    // Used points span x 2..4, y 0..2, z 1..3; point 3 is used by no face.
    Mesh m{"M", {2, 0, 1, 4, 0, 1, 4, 2, 3, 100, 100, -100}, {0, 1, 2}, {}, {}, {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3}};
    // The node arguments are name, id, parent id, pivot, position keys and rotation keys, with
    // 0xFFFF for no parent. The pivot of (0.5, 0, 0) differs from the mesh origin of (1, 2, 3), so
    // mode "pivot" can be told apart from one that uses the origin alone.
    const Chunk kf = kfdata(1, {objectnode("M", 0, 0xFFFF, {0.5f, 0, 0}, {{0, {0, 0, 0}}}, {{0, {0, 0, 0, 1}}})});
    put("c.3ds", file(3, {m.chunk()}, &kf));
    // The used points have their middle at file (3, 1, 2), which is engine (3, -2, 1), the place
    // for "xyz". Mode "y" keeps that x and z but takes the largest engine y, -1, which comes from
    // the lowest file z, 1. For "pivot", (1, 2, 3) plus (0.5, 0, 0) is (1.5, 2, 3), or engine
    // (1.5, -3, 2).
    struct Case {
        const char *mode;
        float ox, oy, oz; // the object's place
        float x0, y0, z0; // its first point
    } const cases[] = {
        {"no", 0, 0, 0, 2, -1, 0},
        {"xyz", 3, -2, 1, -1, 1, -1},
        {"y", 3, -1, 1, -1, 0, -1},
        // Mesh origin (1, 2, 3) plus the pivot; points about the origin less the pivot.
        {"pivot", 1.5f, -3, 2, 0.5f, 2, -2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        center(c.mode);
        kq_timporter3d *r = kq_converter3d_record3ds("c.3ds");
        ASSERT_NE(r, nullptr);
        kq_timporter3dobject *o = object(r, 0);
        EXPECT_FLOAT_EQ(o->posx, c.ox);
        EXPECT_FLOAT_EQ(o->posy, c.oy);
        EXPECT_FLOAT_EQ(o->posz, c.oz);
        ASSERT_EQ(count(o->vertex), 4); // the unused point too
        // The first point, file (2, 0, 1), is engine (2, -1, 0). Taking off the "xyz" place (3,
        // -2, 1) leaves (-1, 1, -1). For "pivot", file (2, 0, 1) less (1, 2, 3) and less (0.5, 0,
        // 0) is (0.5, -2, -2), which is engine (0.5, 2, -2).
        EXPECT_FLOAT_EQ(vertex(o, 0)->x, c.x0);
        EXPECT_FLOAT_EQ(vertex(o, 0)->y, c.y0);
        EXPECT_FLOAT_EQ(vertex(o, 0)->z, c.z0);
        if (std::string(c.mode) == "xyz") {
            // Point 1 moves from 4 to 1 and the unused point 3 from 100 to 97. An unused point is
            // shifted with the others although it had no part in finding the middle; had it
            // counted, the middle in x would have been 51.
            EXPECT_FLOAT_EQ(vertex(o, 1)->x, 1);
            EXPECT_FLOAT_EQ(vertex(o, 3)->x, 97);
        }
        kq_importer3d_free(r);
    }
}

// ---- messages ----

TEST_F(kq_converter3d3ds, damaged_files_print_their_line_and_keep_what_reads)
{
    // Each damaged material is an ordinary entry with one part changed: its last child removed, a
    // 0xA052 child added with nothing in it, or the third child replaced by a colour holding only
    // the linear form 0x0012.
    Chunk noshading = matentry("Two", 1, 1, 1, 0);
    noshading.kids.pop_back();
    Chunk nopercent = matentry("P", 1, 1, 1, 0);
    nopercent.kids.push_back({0xA052, {}, {}});
    Chunk linear = matentry("L", 1, 1, 1, 0);
    linear.kids[2] = {0xA020, {}, {{0x0012, "abc", {}}}};
    const Chunk mesh = box("B", 0, 0, 0, 1).chunk();
    const Chunk nonodes = kfdata(5, {});
    const Chunk mdataonly{0x3D3D, {}, {mesh}};
    struct Case {
        const char *what;
        std::string bytes;
        const char *line;
        // Material reading stops at the first damaged entry. With the damage in the second of
        // three entries one material remains, and the sound third one is lost too. The mesh after
        // them is still read, which is why the loop expects one object in each case that has a
        // record.
        int materials, lights; // -1: no record
    } const cases[] = {
        {"MDATA first", mdataonly.bytes(), "MDATA not found!", -1, 0},
        {"no magic", "garbage bytes here", "M3DMAGIC not found!", -1, 0},
        {"no MAT_SHADING", file(3, {matentry("One", 1, 1, 1, 0), noshading, matentry("Three", 1, 1, 1, 0), mesh}),
         "MAT_SHADING not found!", 1, 0},
        {"MAT_XPFALL without a percentage", file(3, {nopercent, mesh}), "INT_PERCENTAGE not found!", 0, 0},
        {"LIN_COLOR_24 alone", file(3, {linear, mesh}), "COLOR_24 not found!", 0, 0},
        {"KFHDR without object nodes", file(3, {mesh}, &nonodes), "KFHDR not found!", 0, 0},
        {"a light without outer range", file(3, {mesh, light("L", 0, 0, 0, 1, 1, 1, 0)}), nullptr, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        put("d.3ds", c.bytes);
        // Cleared for each case, or a line printed for an earlier file could satisfy the search
        // for this one.
        capture.console.clear();
        kq_timporter3d *r = kq_converter3d_record3ds("d.3ds");
        if (c.line != nullptr) {
            EXPECT_NE(console().find(std::string("kq_converter3d_import3ds() warning: ") + c.line + "\n"),
                      std::string::npos)
                << console();
        }
        if (c.materials < 0) {
            EXPECT_EQ(r, nullptr);
            continue;
        }
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(count(r->material), c.materials);
        EXPECT_EQ(count(r->light), c.lights);
        EXPECT_EQ(count(r->object), 1);
        kq_importer3d_free(r);
    }
    EXPECT_EQ(liveblocks(), blocks);
}

TEST_F(kq_converter3d3ds, bad_lengths_and_counts_stay_inside_their_chunks)
{
    // A point count far above the points held, a face past the points and a
    // group index past the faces; a zero-length chunk among MDATA's.
    std::string points = u16(60000) + floats({0, 0, 0, 1, 0, 0, 0, 1, 0});
    // Holds two faces, (0, 1, 2) and (0, 1, 9), each followed by a flag word. The group claims
    // three faces and lists 0, 1 and 40, so its last index must be dropped without a write past
    // the two faces.
    Chunk fa{0x4120, u16(2) + u16(0) + u16(1) + u16(2) + u16(0) + u16(0) + u16(1) + u16(9) + u16(0),
             {{0x4130, str("m") + u16(3) + u16(0) + u16(1) + u16(40), {}}}};
    Chunk mesh{0x4000, str("X"), {{0x4100, {}, {{0x4110, points, {}}, fa, {0x4140, u16(1) + floats({0.5f, 0.5f}), {}}}}}};
    std::string bytes = file(3, {matentry("m", 1, 1, 1, 0), mesh});
    bytes += u16(0x3D3D) + u32(0); // a stray zero length after the magic chunk
    kq_t3dsfile *f = load(bytes);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->obj[0], nullptr);
    // The announced 60000 is cut to what the nine floats can fill, three points. Both faces are
    // kept at this level, even the one naming point 9; that one goes only when the importer record
    // is made.
    EXPECT_EQ(f->obj[0]->nbvertex, 3);
    EXPECT_EQ(f->obj[0]->nbface, 2);
    EXPECT_EQ(f->obj[0]->face[1].material, 0);
    EXPECT_FLOAT_EQ(f->obj[0]->texture[0], 0.5f);
    EXPECT_FLOAT_EQ(f->obj[0]->texture[2], 0); // one pair held, the rest zero
    unload();
    kq_timporter3d *r = kq_converter3d_record3ds("f.3ds");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(count(object(r, 0)->face), 1); // the face naming point 9 is skipped
    kq_importer3d_free(r);
    // A chunk length below 6 ends the walk of its siblings.
    int32_t start = 0, end = 6;
    // A chunk length includes its own header, a two-byte id and a four-byte length, so 6 is the
    // smallest possible value. A walk that accepted less could stand still or step into the middle
    // of a header.
    put("z.3ds", u16(0x1111) + u32(2) + u16(0x2222) + u32(6));
    EXPECT_EQ(kq_converter3d_3dsfindchunk("z.3ds", 0x2222, &start, &end), -1);
    // A length past the window is clamped to it.
    put("w.3ds", u16(0x1111) + u32(1000) + "abcd");
    // The two variables carry the search window in and the found chunk's bounds out, so they are
    // set again for this call. The file has 10 bytes, six of header and four of data, which is
    // where the claimed 1000 is cut.
    start = 0;
    end = 10;
    EXPECT_EQ(kq_converter3d_3dsfindchunk("w.3ds", 0x1111, &start, &end), 0);
    EXPECT_EQ(end, 10);
    // Colours, angles and rolls far outside an int saturate.
    const Chunk kf = kfdata(3, {objectnode("B", 0, 0xFFFF, {0, 0, 0}, {}, {{0, {1e30f, 0, 0, 1}}}),
                                cameranode("C", 1, {{0, {1, 2, 3}}}, {{0, {1e30f}}}),
                                targetnode("C.Target", 2, {{0, {0, 0, 0}}})});
    Chunk top{0x4D4D, {}, {{0x3D3D, {}, {{0x2100, {}, {{0x0010, floats({1e10f, -1e10f, 0.5f}), {}}}},
                                         box("B", 0, 0, 0, 1).chunk(), camera("C", 1, 2, 3, 0, 0, 0),
                                         light("L", 0, 0, 0, 1e12f, -1e12f, 0, 5)}},
                           kf}};
    put("big.3ds", top.bytes());
    // Animation keys and cameras are wanted here, and "pivot" is a mode that produces them; under
    // "no" both arrays come out empty, as the camera test shows. The header's length of 3 gives
    // three cameras and three object keys.
    center("pivot");
    r = kq_converter3d_record3ds("big.3ds");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ambientred, 255);
    EXPECT_EQ(r->ambientgreen, 0);
    EXPECT_EQ(count(r->camera), 3);
    EXPECT_EQ(count(object(r, 0)->key), 3);
    kq_importer3d_free(r);
    center("no");
    // Null arguments and readers called outside an import refuse.
    EXPECT_EQ(kq_converter3d_3dsfindchunk(nullptr, 0x1111, &start, &end), -1);
    EXPECT_EQ(kq_converter3d_3dsfindchunk("w.3ds", 0x1111, nullptr, &end), -1);
    kq_t3dsinfo info{};
    // The file f.3ds is still on disk, so it is the cleared ptr_t3dsglobal that makes this call
    // and the next one fail, not a missing file.
    EXPECT_EQ(kq_converter3d_3dsgetinfo("f.3ds", &info), -1);
    EXPECT_EQ(kq_converter3d_3dsload("f.3ds"), nullptr);
    EXPECT_EQ(kq_converter3d_record3ds(nullptr), nullptr);
    EXPECT_EQ(kq_converter3d_3dsconvertobj3d(nullptr, nullptr, 0), 0);
    EXPECT_EQ(kq_converter3d_3dsgetnbparent(nullptr, 0), 0);
    EXPECT_EQ(kq_converter3d_3dsgetquatallframe(nullptr, 0), nullptr);
    kq_converter3d_3dsimportcamera(nullptr, nullptr);
}

// ---- keyframer ----

TEST_F(kq_converter3d3ds, positions_and_rotations_expand_over_the_frames)
{
    Mesh a = box("A", 0, 0, 0, 1), b = box("B", 0, 0, 0, 1), c = box("C", 0, 0, 0, 1);
    const float turn = 3.14159f / 2;
    const Chunk kf = kfdata(20, {objectnode("A", 0, 0xFFFF, {0, 0, 0}, {{0, {1, 2, 3}}}, {{0, {0, 0, 0, 1}}, {10, {turn, 0, 0, 1}}}),
                                 objectnode("B", 1, 0xFFFF, {0, 0, 0}, {{0, {0, 0, 0}}, {4, {4, 8, 0}}},
                                            {{3, {turn, 0, 0, 1}}, {3, {turn, 0, 0, 1}}}),
                                 objectnode("C", 2, 0xFFFF, {0, 0, 0}, {}, {})});
    kq_t3dsfile *f = load(file(3, {a.chunk(), b.chunk(), c.chunk()}, &kf));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->info->animlength, 20);
    // Gives three floats per frame in engine axes, in a block the caller must release. A single
    // key fills all 20 frames: file (1, 2, 3) becomes (1, -3, 2) throughout.
    float *p = kq_converter3d_3dsgetpositionnodetagallframe(f, 0);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 20; i++) {
        EXPECT_FLOAT_EQ(p[3 * i], 1);
        EXPECT_FLOAT_EQ(p[3 * i + 1], -3);
        EXPECT_FLOAT_EQ(p[3 * i + 2], 2);
    }
    kq_mem_dealloc(p);
    p = kq_converter3d_3dsgetpositionnodetagallframe(f, 1);
    // The keys go from (0, 0, 0) at frame 0 to (4, 8, 0) at frame 4. Frame 1 has x 1, and the
    // file's y of 2 appears as engine z. A span stops one frame short of its end key, so frames 4
    // to 19 hold the 3 of frame 3 and the key's own 4 is never reached.
    EXPECT_FLOAT_EQ(p[3 * 1], 1); // a quarter of the way
    EXPECT_FLOAT_EQ(p[3 * 1 + 2], 2);
    EXPECT_FLOAT_EQ(p[3 * 19], 3); // frame 3 repeated
    kq_mem_dealloc(p);
    kq_tquatern *q = kq_converter3d_3dsgetquatallframe(f, 0);
    ASSERT_NE(q, nullptr);
    EXPECT_FLOAT_EQ(q[0].w, kq_math_getfcos(0));
    // The rotation keys are at frames 0 and 10, so frames 0 to 9 are interpolated and the rest
    // copy frame 9, by the same rule as for positions.
    for (int i = 10; i < 20; i++) {
        EXPECT_EQ(q[i].w, q[9].w) << i;
        EXPECT_EQ(q[i].y, q[9].y) << i;
    }
    EXPECT_NE(q[9].w, q[0].w);
    kq_mem_dealloc(q);
    // Keys on one frame: nothing written.
    q = kq_converter3d_3dsgetquatallframe(f, 1);
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(q[i].x == 0 && q[i].y == 0 && q[i].z == 0 && q[i].w == 0, true) << i;
    kq_mem_dealloc(q);
    // No rotation keys: no object keys.
    int n = 0;
    kq_tquatern *keys = nullptr;
    kq_converter3d_3dsmakequatern(f, 2, &n, &keys);
    EXPECT_EQ(n, 0);
    kq_converter3d_3dsmakequatern(f, 0, &n, &keys);
    // One key per frame, with the object's position stored beside the rotation: frame 5 carries
    // the -3 found by the position expansion above.
    EXPECT_EQ(n, 20);
    EXPECT_FLOAT_EQ(keys[5].posy, -3);
    // The array is freed through the address of a void pointer, and a kq_tquatern ** does not
    // convert to void **, hence the copy. Afterwards keys still holds the old address and must not
    // be used.
    void *block = keys;
    kq_array_freedebug(&n, &block, __FILE__, __LINE__);
    unload();
}

TEST_F(kq_converter3d3ds, parents_that_are_missing_or_loop_end_with_the_line_and_keep_own_keys)
{
    Mesh a = box("A", 0, 0, 0, 1), b = box("B", 0, 0, 0, 1), c = box("C", 0, 0, 0, 1), d = box("D", 0, 0, 0, 1);
    const std::vector<Key> rot = {{0, {0, 0, 0, 1}}};
    // Three kinds of parent chain: A names id 7, which no node has; B and C name each other; D
    // names A, which exists but whose own parent does not.
    const Chunk kf = kfdata(5, {objectnode("A", 0, 7, {0, 0, 0}, {{0, {1, 0, 0}}}, rot),
                                objectnode("B", 1, 2, {0, 0, 0}, {}, rot), objectnode("C", 2, 1, {0, 0, 0}, {}, rot),
                                objectnode("D", 3, 0, {0, 0, 0}, {{0, {0, 0, 1}}}, rot)});
    kq_t3dsfile *f = load(file(3, {a.chunk(), b.chunk(), c.chunk(), d.chunk()}, &kf));
    ASSERT_NE(f, nullptr);
    const std::string line = "kq_converter3d_import3ds() error in animation: Parent id not found!\n";
    capture.console.clear();
    EXPECT_EQ(kq_converter3d_3dsgetnbparent(f, 0), 0);
    EXPECT_NE(console().find(line), std::string::npos);
    capture.console.clear();
    // A loop has to end in the same way as a missing parent, or following the chain would never
    // finish.
    EXPECT_EQ(kq_converter3d_3dsgetnbparent(f, 1), 0); // B and C are each other's parent
    EXPECT_EQ(kq_converter3d_3dsgetnumobjectparent(f, 1, 3), -1);
    EXPECT_NE(console().find(line), std::string::npos);
    int n = 0;
    kq_tquatern *keys = nullptr;
    kq_converter3d_3dsmakequatern(f, 0, &n, &keys);
    ASSERT_EQ(n, 5);
    // The failed parent search costs the object only its inherited movement. Its own position key,
    // x 1, still fills all five frames.
    EXPECT_FLOAT_EQ(keys[4].posx, 1);
    void *block = keys;
    kq_array_freedebug(&n, &block, __FILE__, __LINE__);
    // D under A: A's place added.
    EXPECT_EQ(kq_converter3d_3dsgetnbparent(f, 3), 0); // A's own parent is missing
    unload();
}

TEST_F(kq_converter3d3ds, camera_keys_roll_and_a_long_header_length)
{
    const Chunk kf = kfdata(70000, {objectnode("B", 0, 0xFFFF, {0, 0, 0}, {}, {{0, {0, 0, 0, 1}}}),
                                    cameranode("Cam", 1, {{0, {1, 2, 3}}, {70000, {1, 2, 3}}}, {{0, {90}}}),
                                    targetnode("Cam.Target", 2, {{0, {0, 0, 0}}})});
    const std::string bytes = file(3, {box("B", 0, 0, 0, 1).chunk(), camera("Cam", 1, 2, 3, 0, 0, 0)}, &kf);
    kq_t3dsfile *f = load(bytes);
    ASSERT_NE(f, nullptr);
    // The header length is kept to 16 bits: 70000 less 65536 is 4464. The camera's second position
    // key, at frame 70000, therefore lies far beyond the last frame, and the expansion must not
    // write up to it.
    EXPECT_EQ(f->info->animlength, 4464);
    EXPECT_EQ(f->nbcamera, 1);
    ASSERT_NE(f->cameranode[0], nullptr);
    unload();
    center("pivot");
    kq_timporter3d *r = kq_converter3d_record3ds("f.3ds");
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(count(r->camera), 4464);
    // Index 4463 is the last of the 4464 frames, so the single roll key of 90, which becomes 2048
    // here, is seen to be carried to the very end.
    auto *c = static_cast<kq_timporter3dcamera *>(kq_xarray_getcell(r->camera, 4463, 0));
    EXPECT_FLOAT_EQ(c->posx, 1);
    EXPECT_FLOAT_EQ(c->posy, -3);
    EXPECT_FLOAT_EQ(c->posz, 2);
    EXPECT_FLOAT_EQ(c->angle[2], 2048);
    EXPECT_EQ(count(object(r, 0)->key), 4464);
    kq_importer3d_free(r);
    center("no");
    r = kq_converter3d_record3ds("f.3ds");
    EXPECT_EQ(count(r->camera), 0);
    EXPECT_EQ(count(object(r, 0)->key), 0);
    kq_importer3d_free(r);
}

// ---- the import ----

TEST_F(kq_converter3d3ds, the_import_converts_keeps_a_companion_and_reads_a_file_held_only_in_memory)
{
    // Textures found or none: a missing one would end in the console.
    put("box.3ds", boxfile(3, 0x4D4D, ""));
    setoption("importer_optimizationlevel", "0");
    // The companion is found by adding .ixo to the model's full name. Its material comes before
    // the three of the model, which makes four, with "Extra" at index 0 and the model's own
    // entries one place higher.
    put("box.3ds.ixo", "ixo_start()\nscene()\nscene_snap(0)\nmaterial(\"Extra\")\nixo_stop()\n");
    kq_timporter3d *r = kq_converter3d_record3ds("box.3ds");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->snap, 0);
    ASSERT_EQ(count(r->material), 4);
    EXPECT_STREQ(material(r, 0)->name, "Extra");
    kq_importer3d_free(r);
    // An import from disk must leave no memory copy installed. Further down the opposite holds for
    // mem.3ds: the test installed it, so the import leaves it in place and the test uninstalls it.
    EXPECT_EQ(kq_filememory_isinstalled("box.3ds"), 0);
    kq_tscn3d *scene = kq_converter3d_import3ds("box.3ds");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(kq_scn3d_getnbobj3d(scene), 2);
    kq_scn3d_free(scene);
    kq_tconverter3dread read = nullptr;
    ASSERT_EQ(kq_converter3d_getformat("3DS", &read, nullptr), 0);
    EXPECT_EQ(read, kq_converter3d_import3ds);
    // The base editor loads it through the table it is lent.
    kq_converter3d_lend();
    scene = kq_baseed_readscn3d("box.3ds", 0);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(kq_scn3d_getnbobj3d(scene), 2);
    kq_scn3d_free(scene);
    // The lookup was lent to the base editor for the whole process, so it is withdrawn before
    // later tests run.
    kq_baseed_setscn3dlookup(nullptr);
    const std::string bytes = boxfile(3);
    ASSERT_EQ(kq_filememory_directinstall("mem.3ds", bytes.data(), static_cast<int>(bytes.size())), 0);
    r = kq_converter3d_record3ds("mem.3ds");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(count(r->object), 2);
    kq_importer3d_free(r);
    EXPECT_EQ(kq_filememory_isinstalled("mem.3ds"), 1); // the caller's stays
    kq_filememory_uninstall("mem.3ds");
    EXPECT_EQ(kq_converter3d_import3ds("none.3ds"), nullptr);
    // Checked after a failed import, since a global left set would let the readers run outside an
    // import.
    EXPECT_EQ(ptr_t3dsglobal, nullptr);
}

// ---- files of modelling programs ----

TEST_F(kq_converter3d3ds, model_files_of_other_programs_read_with_their_objects_and_keys)
{
    const std::string dir = KQ_TEST_OUTSIDEMODELS;
    if (dir.empty())
        GTEST_SKIP() << "assimp-testmodels is not installed (scripts/install-deps.sh installs it)";
    const std::string d3 = dir + "/3DS/";
    kq_timporter3d *r = kq_converter3d_record3ds((d3 + "test1.3ds").c_str());
    ASSERT_NE(r, nullptr);
    const char *names[] = {"Box01", "Box02", "Box04", "Box05", "Box06", "Box07", "Box08", "Box09", "Box10"};
    ASSERT_EQ(count(r->object), 9);
    for (int i = 0; i < 9; i++) {
        EXPECT_STREQ(object(r, i)->name, names[i]);
        EXPECT_EQ(count(object(r, i)->vertex), 32);
        EXPECT_EQ(count(object(r, i)->face), 12);
    }
    kq_importer3d_free(r);
    r = kq_converter3d_record3ds((d3 + "fels.3ds").c_str());
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(count(r->object), 1);
    EXPECT_STREQ(object(r, 0)->name, "Default");
    EXPECT_EQ(count(object(r, 0)->vertex), 386);
    EXPECT_EQ(count(object(r, 0)->face), 768);
    kq_importer3d_free(r);
    r = kq_converter3d_record3ds((d3 + "cube_with_diffuse_texture.3DS").c_str());
    ASSERT_NE(r, nullptr);
    ASSERT_GE(count(r->material), 1);
    EXPECT_STREQ(material(r, 0)->name, "01 - Default");
    EXPECT_STREQ(material(r, 0)->texturename[0], "TEST.PNG");
    kq_importer3d_free(r);
    center("pivot");
    r = kq_converter3d_record3ds((d3 + "RotatingCube.3DS").c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(object(r, 0)->name, "Box01");
    EXPECT_EQ(count(object(r, 0)->key), 300);
    kq_importer3d_free(r);
    r = kq_converter3d_record3ds((d3 + "CameraRollAnim.3ds").c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(count(r->camera), 300);
    kq_importer3d_free(r);
    capture.console.clear();
    r = kq_converter3d_record3ds((d3 + "CameraRollAnimWithChildObject.3ds").c_str());
    ASSERT_NE(r, nullptr);
    // The missing parent is reported, yet Box02 must still have a key for each of its 300 frames,
    // as in the hand-made case of missing parents.
    EXPECT_NE(console().find("kq_converter3d_import3ds() error in animation: Parent id not found!"), std::string::npos);
    bool found = false;
    for (int i = 0; i < count(r->object); i++)
        if (std::string(object(r, i)->name) == "Box02") {
            found = true;
            EXPECT_EQ(count(object(r, i)->key), 300);
        }
    EXPECT_TRUE(found);
    kq_importer3d_free(r);
    center("no");
    capture.console.clear();
    EXPECT_EQ(kq_converter3d_import3ds((dir + "/invalid/empty.3ds").c_str()), nullptr);
    EXPECT_NE(console().find("kq_converter3d_import3ds() warning: M3DMAGIC not found!"), std::string::npos);
    // Every file there reads into its record without a sanitizer report,
    // at every centre mode.
    for (const char *mode : {"no", "xyz", "y", "pivot"}) {
        center(mode);
        for (const auto &entry : fs::recursive_directory_iterator(dir)) {
            const std::string ext = entry.path().extension().string();
            if (ext == ".3ds" || ext == ".3DS")
                kq_importer3d_free(kq_converter3d_record3ds(entry.path().c_str()));
        }
    }
    center("no");
    // Scratch buffers and streams can keep blocks between calls. They are emptied first so that
    // the count shows only what the imports failed to release.
    kq_scratchbuffer_purge();
    kq_stream_purgeall();
    EXPECT_EQ(liveblocks(), blocks);
}

// ---- damaged inputs ----

TEST_F(kq_converter3d3ds, truncated_and_bit_flipped_files_read_without_fault_and_leave_no_block)
{
    std::vector<std::string> seeds = {boxfile(3), boxfile(1, 0xC23D)};
    const std::string dir = KQ_TEST_OUTSIDEMODELS;
    if (!dir.empty()) {
        std::ifstream in(dir + "/3DS/RotatingCube.3DS", std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // In this mode the keyframer's expansions run as well, so damage to node and key chunks is
    // exercised and not only damage to meshes and materials.
    center("pivot");
    for (const std::string &seed : seeds) {
        std::vector<std::string> inputs;
        // Gives at most 40 cuts and 40 flips for each seed, whatever its size: 1000 bytes give a
        // step of 26 and 39 of each. The added 1 keeps the step from being 0 for a seed under 40
        // bytes, which would make both loops endless.
        const size_t step = seed.size() / 40 + 1;
        for (size_t n = 0; n < seed.size(); n += step)
            inputs.push_back(seed.substr(0, n));
        for (size_t i = 0; i < seed.size(); i += step) {
            std::string flipped = seed;
            // The bit changes with the position, for example bit 3 at byte 27, so the flips are
            // not confined to one bit of a byte. The first cut, at n = 0, is an empty file.
            flipped[i] = static_cast<char>(flipped[i] ^ (1 << (i % 8)));
            inputs.push_back(flipped);
        }
        const int before = liveblocks();
        for (const std::string &input : inputs) {
            put("d.3ds", input);
            kq_importer3d_free(kq_converter3d_record3ds("d.3ds"));
            // Compared after every input rather than once at the end, so a leak is reported at the
            // file that caused it.
            EXPECT_EQ(liveblocks(), before);
            EXPECT_EQ(ptr_t3dsglobal, nullptr);
        }
    }
}

} // namespace
