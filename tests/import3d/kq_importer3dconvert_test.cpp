// Scene conversion of the scene-assembly record: the console transcript,
// the passes each level runs, the target files and the refused paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_importer3d.h"
#include "kq_material3d.h"
#include "kq_math.h"
#include "kq_mem.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"
#include "kq_testimporter3d.h"
#include "kq_testwinbox.h"
#include "kq_tolvenar.h"
#include "kq_winboxwindow.h"
#include "kq_xarray.h"

namespace fs = std::filesystem;

namespace {

class kq_importer3dconvert : public kq_testimporter3d {
protected:
    kq_importer3dconvert() : kq_testimporter3d("convert") {}
    // A record at the level with one object "quad" of two triangles.
    kq_timporter3d *quad(int level)
    {
        kq_timporter3d *r = kq_importer3d_new();
        kq_importer3d_scenesetname(r, "quadscene", nullptr);
        kq_importer3d_scenesetoptimizationlevel(r, level);
        kq_importer3d_scenesetscale(r, 256);
        kq_importer3d_scenesetweldingsize(r, 64);
        kq_importer3d_scenesetreleaselight(r, 0);
        kq_importer3d_objinsert(r, "quad", 0, 0, 0);
        kq_importer3d_faceinsert(r, 0, 0, 0, 100, 0, 0, 100, 0, 100, "");
        kq_importer3d_faceinsert(r, 0, 0, 0, 100, 0, 100, 0, 0, 100, "");
        return r;
    }
    // The console lines printed since the mark.
    std::vector<std::string> since(size_t mark) const
    {
        return std::vector<std::string>(capture.console.begin() + static_cast<long>(mark), capture.console.end());
    }
};

// Whether want's lines come in lines in that order (others between them).
::testing::AssertionResult inorder(const std::vector<std::string> &lines, const std::vector<std::string> &want)
{
    size_t at = 0;
    for (const std::string &w : want) {
        while (at < lines.size() && lines[at] != w)
            at++;
        if (at == lines.size())
            return ::testing::AssertionFailure() << "\"" << w << "\" missing or out of order";
        at++;
    }
    return ::testing::AssertionSuccess();
}

// The lines without the texture format counts the scene check prints.
std::vector<std::string> ownlines(std::vector<std::string> lines)
{
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string &l) { return l.rfind("cl11:", 0) == 0; }),
                lines.end());
    return lines;
}

TEST_F(kq_importer3dconvert, a_null_record_gives_null_and_prints_nothing)
{
    const size_t mark = capture.console.size();
    EXPECT_EQ(kq_importer3d_convert(nullptr), nullptr);
    EXPECT_TRUE(since(mark).empty());
}

// Level 0, no materials: every step's line in order, the placeholder
// material giving the faces shader "gm" on material 0, the option keys and
// the pack level left behind.
TEST_F(kq_importer3dconvert, level_0_prints_every_step_in_order_and_leaves_its_options)
{
    kq_timporter3d *r = quad(0);
    kq_importer3d_scenesettexturecompression(r, 2);
    kq_importer3d_scenesetscale(r, 512);
    kq_importer3d_scenesetoctree(r, 1);
    kq_importer3d_scenesetwelding(r, 1);
    kq_importer3d_scenesetsmoothlight(r, 1);
    kq_sys_setpack(5);
    const size_t mark = capture.console.size();
    kq_tscn3d *scene = kq_importer3d_convert(r);
    ASSERT_NE(scene, nullptr);
    const std::vector<std::string> want = {"",
                                           "Importing materials...",
                                           "Cleaning empty objects...",
                                           "Processing skining...",
                                           "Importing objects...",
                                           "Applying object parameters...",
                                           "Importing lights...",
                                           "Merging scenes...",
                                           "Scaling...",
                                           "Checking...",
                                           "Rendering lights...",
                                           "Checking..."};
    EXPECT_EQ(ownlines(since(mark)), want);
    EXPECT_STREQ(kq_field_getnamedkeyvalue(kq_sys_getfield(), "importer_optimizationlevel"), "0");
    EXPECT_STREQ(kq_field_getnamedkeyvalue(kq_sys_getfield(), "importer_texturecompression"), "kqtc");
    EXPECT_STREQ(kq_field_getnamedkeyvalue(kq_sys_getfield(), "importer_weldingsize"), "64");
    EXPECT_FLOAT_EQ(kq_eng3d_getweldingsize(), 0.25f);
    EXPECT_EQ(kq_sys_getpack(), 0);
    ASSERT_EQ(kq_scn3d_getnbobj3d(scene), 1);
    kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, 0);
    ASSERT_EQ(kq_obj3d_getnbface(o), 2);
    EXPECT_EQ(kq_obj3d_getfacerender(o, 0, 0), 19);
    EXPECT_EQ(kq_obj3d_getfacematerial(o, 0, 0), 0);
    EXPECT_STREQ(kq_obj3d_getname(o), "quad");
    EXPECT_STREQ(kq_scn3d_getname(scene), "quadscene");
    EXPECT_EQ(kq_xarray_getnbcell(r->material), 1) << "the placeholder went in through the inserts";
    float x = 0, y = 0, z = 0;
    kq_obj3d_getpointface(o, 0, 1, &x, &y, &z);
    EXPECT_FLOAT_EQ(x, 200.0f) << "scale 512 doubles the coordinates";
    kq_scn3d_free(scene);
    kq_importer3d_free(r);
}

// Levels 1 and 2 run welding and the octree; snapping, the light map, the
// n-gon merge and ray-traced lights only at level 2; the pack level is 2 at
// level 1 and the crunch option at level 2; a light object is announced.
TEST_F(kq_importer3dconvert, levels_1_and_2_run_their_passes_and_set_their_pack_level)
{
    struct Case {
        int level;
        int pack;
        std::vector<std::string> tail;
    };
    const Case cases[] = {
        {1, 2, {"Importing lights...", "Merging scenes...", "Welding...", "Checking...", "Rendering lights...",
                "Adding omni: light_lamp", "Adding omni...", "Creating octree...", "Checking..."}},
        {2, 4, {"Importing lights...", "Merging scenes...", "Snapping...", "Welding...", "Checking...",
                "Rendering lights...", "Adding omni: light_lamp", "Adding raytraced omni...",
                "Rendering lightmap...", "Total faces: ", "Creating octree...", "Checking..."}},
    };
    for (const Case &c : cases) {
        kq_timporter3d *r = quad(c.level);
        kq_importer3d_scenesetoctree(r, 1);
        kq_importer3d_scenesetwelding(r, 1);
        kq_importer3d_scenesetsnap(r, 1);
        kq_importer3d_scenesetngonify(r, 1);
        kq_importer3d_scenesetcrunch(r, 4);
        kq_importer3d_scenesetlightraytracing(r, 1);
        kq_importer3d_scenesetlightmap(r, 1);
        kq_importer3d_lightinsert(r, "lamp", 0, 50, 0, 100, 255, 200, 100);
        const size_t mark = capture.console.size();
        kq_tscn3d *scene = kq_importer3d_convert(r);
        std::vector<std::string> lines = since(mark);
        for (std::string &l : lines)
            if (l.rfind("Total faces: ", 0) == 0)
                l = "Total faces: ";
        EXPECT_TRUE(inorder(lines, c.tail)) << c.level;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Total faces: "), c.level == 2 ? 1 : 0);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Snapping..."), c.level == 2 ? 1 : 0);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Rendering lightmap..."), c.level == 2 ? 1 : 0);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Adding raytraced omni..."), c.level == 2 ? 1 : 0);
        EXPECT_EQ(kq_sys_getpack(), c.pack) << c.level;
        ASSERT_NE(kq_scn3d_getnamedobj3d(scene, "light_lamp"), nullptr);
        EXPECT_EQ(kq_obj3d_ishidden(kq_scn3d_getnamedobj3d(scene, "light_lamp")), 1);
        kq_scn3d_free(scene);
        kq_importer3d_free(r);
    }
}

// The scene file reloads to the same bytes; the world file is written.
TEST_F(kq_importer3dconvert, the_targets_are_the_scene_and_a_world_built_from_its_copy)
{
    kq_timporter3d *r = quad(1);
    kq_importer3d_scenesettargetfile(r, "quad.scn");
    kq_importer3d_scenesettargetworld3dfile(r, "quad.wld");
    const size_t mark = capture.console.size();
    kq_tscn3d *scene = kq_importer3d_convert(r);
    EXPECT_TRUE(inorder(since(mark), {"Checking...", "Saving target scene...", "quad.scn",
                                       "Saving target world3d...", "quad.wld"}));
    ASSERT_TRUE(fs::exists("quad.scn"));
    EXPECT_TRUE(fs::exists("quad.wld"));
    EXPECT_GT(fs::file_size("quad.wld"), 0u);
    kq_tscn3d *loaded = kq_scn3d_load("quad.scn");
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(kq_scn3d_save(loaded, "again.scn"), 0);
    EXPECT_EQ(readall("again.scn"), readall("quad.scn"));
    EXPECT_EQ(kq_scn3d_getnbobj3d(loaded), kq_scn3d_getnbobj3d(scene));
    kq_scn3d_free(loaded);
    kq_scn3d_free(scene);
    kq_importer3d_free(r);
}

// A target path a field key gave is file content: one that leaves the
// import's directory is refused with the warning and not written; the same
// path set by code is written.
TEST_F(kq_importer3dconvert, target_paths_from_a_field_key_must_stay_below_the_directory)
{
    fs::create_directories("sub");
    struct Case {
        const char *path;
        bool refused;
    };
    const Case cases[] = {{"../x.scn", true}, {"sub/../../x.scn", true}, {"/tmp/kq_refused.scn", true},
                          {"c:x.scn", true},  {"sub/in.scn", false}};
    for (const Case &c : cases) {
        kq_timporter3d *r = quad(0);
        kq_importer3d_updatefield(r);
        kq_field_setnamedkeyvalue(kq_field_getnamedkeyfield(kq_importer3d_getfield(r), "scene"), "targetfile",
                                  c.path);
        kq_importer3d_updatefield(r);
        ASSERT_STREQ(r->targetfile, c.path);
        const size_t mark = capture.console.size();
        kq_scn3d_free(kq_importer3d_convert(r));
        const std::vector<std::string> lines = since(mark);
        const bool warned = std::find(lines.begin(), lines.end(),
                                      "kq_importer3d_convert() warning: target path refused.") != lines.end();
        EXPECT_EQ(warned, c.refused) << c.path;
        EXPECT_EQ(std::find(lines.begin(), lines.end(), "Saving target scene...") != lines.end(), !c.refused)
            << c.path;
        kq_importer3d_free(r);
    }
    EXPECT_FALSE(fs::exists(root.parent_path() / "x.scn"));
    EXPECT_FALSE(fs::exists("/tmp/kq_refused.scn"));
    EXPECT_TRUE(fs::exists("sub/in.scn"));
    // From code (or a script) the same path is trusted.
    kq_timporter3d *r = quad(0);
    kq_importer3d_scenesettargetfile(r, "../x.scn");
    kq_scn3d_free(kq_importer3d_convert(r));
    EXPECT_TRUE(fs::exists(root.parent_path() / "x.scn"));
    fs::remove(root.parent_path() / "x.scn");
    kq_importer3d_free(r);
}

TEST_F(kq_importer3dconvert, a_failed_write_keeps_the_old_scene_file)
{
    kq_timporter3d *first = quad(0);
    kq_importer3d_scenesettargetfile(first, "kept.scn");
    kq_scn3d_free(kq_importer3d_convert(first));
    kq_importer3d_free(first);
    const std::string before = readall("kept.scn");
    ASSERT_FALSE(before.empty());
    kq_timporter3d *second = quad(0);
    kq_importer3d_objinsert(second, "more", 0, 0, 0);
    kq_importer3d_faceinsert(second, 0, 0, 0, 10, 0, 0, 10, 0, 10, "");
    kq_importer3d_scenesettargetfile(second, "kept.scn");
    kq_driver_setwritelimit(2);
    kq_tscn3d *scene = kq_importer3d_convert(second);
    kq_driver_setwritelimit(-1);
    EXPECT_NE(scene, nullptr) << "the scene is still returned";
    EXPECT_EQ(readall("kept.scn"), before);
    kq_scn3d_free(scene);
    kq_importer3d_free(second);
}

// The record hands its bitmaps to the first scene: a second conversion of
// the same record finds them gone instead of giving the scene a freed one.
TEST_F(kq_importer3dconvert, a_second_conversion_of_one_record_does_not_crash)
{
    kq_timporter3d *r = quad(0);
    kq_tbitmap *bitmap = kq_bitmap_create("brick", 8, 8, 32);
    // The second conversion loads the texture path instead.
    ASSERT_EQ(kq_bitmap_saveall(bitmap, "brick.tga"), 0);
    kq_importer3d_materialinsert(r, "wall");
    kq_importer3d_materialinsertchannel(r, bitmap, "brick.tga", "gt", 255, 255, 255, 255);
    kq_importer3d_objinsert(r, "walls", 0, 0, 0);
    kq_importer3d_faceinsert(r, 0, 0, 0, 10, 0, 0, 10, 0, 10, "wall");
    kq_tscn3d *a = kq_importer3d_convert(r);
    EXPECT_EQ(kq_scn3d_getnbmaterial3d(a), 1);
    kq_tscn3d *b = kq_importer3d_convert(r);
    EXPECT_NE(b, nullptr);
    kq_scn3d_free(a);
    kq_scn3d_free(b);
    kq_importer3d_free(r);
}

kq_timporter3dobject *recordobject(kq_timporter3d *r, int i)
{
    return static_cast<kq_timporter3dobject *>(kq_xarray_getcell(r->object, i, 0));
}

// One triangle of the record's last object, each corner weighted to a bone.
void weightedface(kq_timporter3d *r, const char *b0, int w0, const char *b1, int w1, const char *b2, int w2)
{
    kq_importer3d_faceinsert(r, 0, 0, 0, 10, 0, 0, 10, 0, 10, "");
    kq_importer3d_faceweight(r, w0, b0, w1, b1, w2, b2);
}

// Each face goes to the bone of the larger count x sum x count (ties to the
// first bone); the bones lose their own triangles, an unmatched weight
// does not count, the skinned object ends empty; a bone with a rotated first key
// takes the vertices by its inverse.
TEST_F(kq_importer3dconvert, skinned_faces_go_to_the_bone_of_the_highest_score)
{
    kq_timporter3d *r = quad(0);
    kq_importer3d_scenesetpivotcenter(r, 1);
    kq_importer3d_objinsert(r, "body", 10, 0, 0);
    weightedface(r, "b1", 100, "b1", 100, "b1", 100);  // b1: 3 x 300 x 3
    weightedface(r, "b1", 200, "b2", 50, "b2", 50);    // b1 200, b2 2 x 100 x 2 = 400
    weightedface(r, "b1", 100, "b2", 100, "ghost", 9); // a tie: b1
    kq_importer3d_objinsert(r, "b1", 0, 0, 0);
    kq_importer3d_faceinsert(r, 0, 0, 0, 1, 0, 0, 1, 0, 1, ""); // its own geometry goes
    kq_importer3d_objinsert(r, "b2", 0, 0, 0);
    // A quarter turn about y.
    kq_importer3d_objinsertanimangle(r, 0, 0, 0, 0, 2048, 0);
    kq_tscn3d *scene = kq_importer3d_convert(r);
    kq_timporter3dobject *body = recordobject(r, 1), *b1 = recordobject(r, 2), *b2 = recordobject(r, 3);
    EXPECT_EQ(kq_xarray_getnbcell(body->face), 0);
    EXPECT_EQ(kq_xarray_getnbcell(body->vertex), 0);
    EXPECT_EQ(kq_xarray_getnbcell(b1->face), 2) << "the first face and the tie";
    EXPECT_EQ(kq_xarray_getnbcell(b2->face), 1);
    ASSERT_EQ(kq_xarray_getnbcell(b1->vertex), 6);
    // Unturned bone: the body's position added.
    auto *v = static_cast<kq_timporter3dvertex *>(kq_xarray_getcell(b1->vertex, 1, 0));
    EXPECT_FLOAT_EQ(v->x, 20.0f);
    // Turned bone: its first key's rotation brings the vertex back.
    ASSERT_EQ(kq_xarray_getnbcell(b2->vertex), 3);
    auto *key = static_cast<kq_tquatern *>(kq_xarray_getcell(b2->key, 0, 0));
    kq_tmatrix m{};
    kq_math_quaterntomatrix(key, &m);
    for (int i = 0; i < 3; i++) {
        const float want[3][3] = {{10, 0, 0}, {20, 0, 0}, {20, 0, 10}};
        auto *w = static_cast<kq_timporter3dvertex *>(kq_xarray_getcell(b2->vertex, i, 0));
        float x = 0, y = 0, z = 0;
        kq_math_matrixtransform3d(&m, w->x, w->y, w->z, &x, &y, &z);
        EXPECT_NEAR(x, want[i][0], 1e-3f) << i;
        EXPECT_NEAR(y, want[i][1], 1e-3f) << i;
        EXPECT_NEAR(z, want[i][2], 1e-3f) << i;
    }
    EXPECT_GT(std::abs(static_cast<kq_timporter3dvertex *>(kq_xarray_getcell(b2->vertex, 2, 0))->x - 20.0f), 1.0f)
        << "the turn moved it";
    auto *last = static_cast<kq_timporter3dvertex *>(kq_xarray_getcell(b1->vertex, 5, 0));
    EXPECT_EQ(last->weight, nullptr) << "bone vertices carry no weights";
    ASSERT_NE(kq_scn3d_getnamedobj3d(scene, "b1"), nullptr);
    EXPECT_EQ(kq_obj3d_getnbface(kq_scn3d_getnamedobj3d(scene, "b1")), 2);
    EXPECT_EQ(kq_obj3d_getnbface(kq_scn3d_getnamedobj3d(scene, "b2")), 1);
    kq_scn3d_free(scene);
    kq_importer3d_free(r);
}

// Frames 001 and 002 join 000 as its morph frames; 003, of another point
// count, is refused and still deleted; the morphed object has no keys left.
TEST_F(kq_importer3dconvert, morph_frames_join_frame_0_and_leave_the_scene)
{
    kq_timporter3d *r = kq_importer3d_new();
    kq_importer3d_scenesetscale(r, 256);
    kq_importer3d_scenesetreleaselight(r, 0);
    kq_importer3d_scenesetpivotcenter(r, 1);
    const char *names[] = {"mrph0_run_000", "mrph0_run_001", "mrph0_run_002", "mrph0_run_003"};
    for (int k = 0; k < 4; k++) {
        const float d = static_cast<float>(k);
        kq_importer3d_objinsert(r, names[k], 0, 0, 0);
        kq_importer3d_faceinsert(r, 0, 0, 0, 10 + d, 0, 0, 10, 0, 10, "");
        if (k == 3)
            kq_importer3d_faceinsert(r, 0, 0, 0, 10, 0, 10, 0, 5, 10, "");
        kq_importer3d_objinsertanimangle(r, 0, 0, 0, 0, 0, 0);
    }
    const size_t mark = capture.console.size();
    kq_tscn3d *scene = kq_importer3d_convert(r);
    EXPECT_TRUE(inorder(since(mark), {"Merging scenes...", "Building morph...", "mrph0_run_001", "mrph0_run_002",
                                      "mrph0_run_003", "Checking..."}));
    ASSERT_EQ(kq_scn3d_getnbobj3d(scene), 1);
    kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, 0);
    EXPECT_STREQ(kq_obj3d_getname(o), "mrph0_run_000");
    EXPECT_EQ(kq_obj3d_getnbmorphanim(o), 2);
    EXPECT_EQ(kq_obj3d_getnbquaternanim(o), 0);
    kq_scn3d_free(scene);
    kq_importer3d_free(r);
}

// An object of side x side shared vertices 100 apart, bumped, in triangles.
void gridobject(kq_timporter3d *r, const char *name, int side)
{
    kq_importer3d_objinsert(r, name, 0, 0, 0);
    for (int z = 0; z < side; z++)
        for (int x = 0; x < side; x++)
            kq_importer3d_vertexinsert(r, static_cast<float>(x) * 100, static_cast<float>((x * z) % 5) * 20,
                                       static_cast<float>(z) * 100);
    for (int z = 0; z + 1 < side; z++)
        for (int x = 0; x + 1 < side; x++) {
            const int a = z * side + x;
            kq_importer3d_faceinsertindexed(r, a, a + side, a + 1, "");
            kq_importer3d_faceinsertindexed(r, a + 1, a + side, a + side + 1, "");
        }
}

// A grid with the lod flag and z limits 1000 .. 5000: itself from 0 to
// 1000, "_lod1" with about half its faces to 2000, "_lod2" with about a
// quarter to 5000.
TEST_F(kq_importer3dconvert, a_lod_object_gets_two_reduced_copies_with_their_ranges)
{
    kq_timporter3d *r = kq_importer3d_new();
    kq_importer3d_scenesetscale(r, 256);
    kq_importer3d_scenesetreleaselight(r, 0);
    constexpr int side = 9;
    gridobject(r, "hill", side);
    kq_importer3d_objsetlod(r, 1);
    kq_importer3d_objsetzlimitmin(r, 1000);
    kq_importer3d_objsetzlimitmax(r, 5000);
    kq_tscn3d *scene = kq_importer3d_convert(r);
    ASSERT_EQ(kq_scn3d_getnbobj3d(scene), 3);
    struct Want {
        const char *name;
        int zmin, zmax, most;
    };
    const int faces = 2 * (side - 1) * (side - 1);
    // The reduction may take more faces than it was asked to.
    const Want wants[] = {{"hill", 0, 1000, faces}, {"hill_lod1", 1000, 2000, faces / 2},
                          {"hill_lod2", 2000, 5000, faces / 4}};
    for (const Want &w : wants) {
        kq_tobj3d *o = kq_scn3d_getnamedobj3d(scene, w.name);
        ASSERT_NE(o, nullptr) << w.name;
        EXPECT_EQ(kq_obj3d_getzlimitmin(o), w.zmin) << w.name;
        EXPECT_EQ(kq_obj3d_getzlimitmax(o), w.zmax) << w.name;
        EXPECT_LE(kq_obj3d_getnbface(o), w.most) << w.name;
        EXPECT_GT(kq_obj3d_getnbface(o), 0) << w.name;
        EXPECT_EQ(kq_obj3d_getlod(o), 0) << w.name;
    }
    kq_scn3d_free(scene);
    kq_importer3d_free(r);
}

// A light object is announced whatever its size; one within twice the
// welding distance adds nothing (at level 0 a light adds its colour as
// ambient light). Release light also removes the light objects a merged
// scene brought.
TEST_F(kq_importer3dconvert, small_lights_add_nothing_and_release_light_removes_merged_ones)
{
    struct Case {
        const char *light;
        float intensity;
        const char *announced;
    };
    const Case cases[] = {{nullptr, 0, nullptr}, {"tiny", 0.1f, "Adding omni: light_tiny"},
                          {"big", 500, "Adding omni: light_big"}};
    std::vector<int> reds;
    for (const Case &c : cases) {
        kq_timporter3d *r = quad(0);
        kq_importer3d_scenesetambientlight(r, 10, 10, 10);
        kq_importer3d_scenesetreleaselight(r, 1);
        if (c.light != nullptr)
            kq_importer3d_lightinsert(r, c.light, 50, 10, 50, c.intensity, 200, 0, 0);
        kq_tscn3d *merged = kq_scn3d_new();
        kq_scn3d_setname(merged, "extra");
        kq_scn3d_createsphere(merged, "light_merged", 0, -3000, 0, 1, 4, 0, 2, 0, 0, 0, 0);
        kq_importer3d_scenemergescene(r, merged);
        const size_t mark = capture.console.size();
        kq_tscn3d *scene = kq_importer3d_convert(r);
        const std::vector<std::string> lines = since(mark);
        EXPECT_TRUE(inorder(lines, {"Merging scenes...", "extra", "Rendering lights..."}));
        if (c.announced != nullptr) {
            EXPECT_TRUE(inorder(lines, {"Rendering lights...", c.announced, "Removing lights..."})) << c.light;
        }
        for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++)
            EXPECT_NE(std::string(kq_obj3d_getname(kq_scn3d_getindexedobj3d(scene, i))).rfind("light_", 0), 0u);
        kq_tobj3d *o = kq_scn3d_getnamedobj3d(scene, "quad");
        ASSERT_NE(o, nullptr);
        int a = 0, red = 0, g = 0, b = 0;
        kq_obj3d_getpointfacecolor(o, 0, 0, &a, &red, &g, &b);
        reds.push_back(red);
        kq_scn3d_free(scene);
        kq_importer3d_free(r);
    }
    EXPECT_EQ(reds[1], reds[0]) << "the small light added nothing";
    EXPECT_GT(reds[2], reds[0]) << "the large one its colour";
}

// All-zero object flags set nothing: the object's flags and its mapping
// are those of the same triangle built by hand.
TEST_F(kq_importer3dconvert, all_zero_object_flags_give_no_flag_and_no_mapping)
{
    kq_timporter3d *r = kq_importer3d_new();
    kq_importer3d_scenesetscale(r, 256);
    kq_importer3d_scenesetreleaselight(r, 0);
    kq_importer3d_objinsert(r, "plain", 0, 0, 0);
    kq_importer3d_objseteffectchannel(r, 3);
    kq_importer3d_faceinsert(r, 0, 0, 0, 10, 0, 0, 10, 0, 10, "");
    kq_tscn3d *scene = kq_importer3d_convert(r);
    kq_tscn3d *hand = kq_scn3d_new();
    kq_scn3d_insertobj3d(hand, "plain", 0, 0, 0);
    kq_tobj3d *h = kq_scn3d_getindexedobj3d(hand, 0);
    kq_obj3d_insertpoint(h, 0, 0, 0);
    kq_obj3d_insertpoint(h, 10, 0, 0);
    kq_obj3d_insertpoint(h, 10, 0, 10);
    kq_obj3d_insertface(h, 0, 1, 2);
    kq_scn3d_rebuildnormal(hand);
    kq_scn3d_check(hand);
    ASSERT_EQ(kq_scn3d_getnbobj3d(scene), 1);
    kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, 0);
    EXPECT_EQ(o->flags, h->flags);
    for (int c = 0; c < 4; c++)
        for (int p = 0; p < 3; p++) {
            float u = 1, v = 1;
            kq_obj3d_getpointfacecoordmap(o, 0, p, c, &u, &v);
            EXPECT_EQ(u, 0.0f) << c << " " << p;
            EXPECT_EQ(v, 0.0f) << c << " " << p;
        }
    kq_scn3d_free(hand);
    kq_scn3d_free(scene);
    kq_importer3d_free(r);
}

void savetexture(const char *path, const char *name)
{
    kq_tbitmap *b = kq_bitmap_create(name, 8, 8, 32);
    ASSERT_EQ(kq_bitmap_savetga(b, path), 0) << path;
    kq_bitmap_free(b);
}

// Two materials whose textures share a base name share one scene material;
// an animated texture takes its numbered frames while they load, and one
// without a frame 0 is not animated; unused materials are passed over.
TEST_F(kq_importer3dconvert, materials_share_textures_by_base_name_and_take_their_frames)
{
    fs::create_directories("a");
    fs::create_directories("b");
    fs::create_directories("anim");
    savetexture("a/brick.tga", "brick");
    savetexture("anim/fire.tga", "fire");
    savetexture("anim/fire0.tga", "fire0");
    savetexture("anim/fire1.tga", "fire1");
    savetexture("anim/smoke.tga", "smoke");
    savetexture("unused.tga", "unused");
    kq_timporter3d *r = quad(0);
    const char *names[] = {"one", "two", "fire", "smoke", "unused"};
    const char *paths[] = {"a/brick.tga", "b/brick.tga", "anim/fire.tga", "anim/smoke.tga", "unused.tga"};
    for (int m = 0; m < 5; m++) {
        kq_importer3d_materialinsert(r, names[m]);
        kq_importer3d_materialinsertchannel(r, nullptr, paths[m], "gt", 255, 255, 255, 255);
        if (m >= 2)
            kq_importer3d_materialsetanimtexture(r, 300, 1, 2);
    }
    kq_importer3d_objinsert(r, "walls", 0, 0, 0);
    for (int m = 0; m < 4; m++) {
        const float x = static_cast<float>(m) * 10;
        kq_importer3d_faceinsert(r, x, 0, 0, x + 10, 0, 0, x, 10, 0, names[m]);
    }
    const size_t mark = capture.console.size();
    kq_tscn3d *scene = kq_importer3d_convert(r);
    EXPECT_TRUE(inorder(since(mark), {"Importing materials...", "a/brick.tga", "anim/fire.tga", "anim/fire0.tga",
                                      "anim/fire1.tga", "anim/smoke.tga", "Cleaning empty objects..."}));
    auto *one = static_cast<kq_timporter3dmaterial *>(kq_xarray_getcell(r->material, 0, 0));
    auto *two = static_cast<kq_timporter3dmaterial *>(kq_xarray_getcell(r->material, 1, 0));
    EXPECT_EQ(one->scenematerialindex[0], two->scenematerialindex[0]);
    EXPECT_EQ(kq_scn3d_getnamedmaterial3d(scene, "unused"), nullptr);
    kq_tmaterial3d *fire = kq_scn3d_getnamedmaterial3d(scene, "fire");
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(kq_material3d_isanimationtypetexture(fire), 1);
    EXPECT_EQ(kq_material3d_getanimationspeed(fire), 300);
    for (const char *frame : {"fire0", "fire1"}) {
        kq_tmaterial3d *f = kq_scn3d_getnamedmaterial3d(scene, frame);
        ASSERT_NE(f, nullptr) << frame;
        EXPECT_EQ(kq_material3d_isanimationtypetexture(f), 1) << frame;
    }
    EXPECT_EQ(kq_scn3d_getnamedmaterial3d(scene, "fire2"), nullptr);
    kq_tmaterial3d *smoke = kq_scn3d_getnamedmaterial3d(scene, "smoke");
    ASSERT_NE(smoke, nullptr);
    EXPECT_EQ(kq_material3d_isanimationenabled(smoke), 0) << "no frame 0: not animated";
    kq_scn3d_free(scene);
    kq_importer3d_free(r);
}

// Object flags reach the scene object only where set; the parent is the
// first object of that name; the collision id is always set.
TEST_F(kq_importer3dconvert, object_parameters_set_the_flags_given_and_link_the_parent)
{
    kq_timporter3d *r = quad(0);
    kq_importer3d_objinsert(r, "child", 0, 0, 0);
    kq_importer3d_faceinsert(r, 0, 0, 0, 10, 0, 0, 10, 0, 10, "");
    kq_importer3d_objsetparent(r, "QUAD");
    kq_importer3d_objsetcollisionid(r, 77);
    kq_importer3d_objsetsprite(r, 1);
    kq_importer3d_objsetenvmap(r, 1);
    kq_importer3d_objsetsimplelight(r, 1);
    kq_importer3d_objsetzlimitmax(r, 4000);
    kq_tscn3d *scene = kq_importer3d_convert(r);
    kq_tobj3d *child = kq_scn3d_getnamedobj3d(scene, "child");
    kq_tobj3d *parent = kq_scn3d_getnamedobj3d(scene, "quad");
    ASSERT_NE(child, nullptr);
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(kq_obj3d_getcollisionid(child), 77u);
    EXPECT_EQ(kq_obj3d_issprite(child), 1);
    EXPECT_EQ(kq_obj3d_getenvmap(child), 1);
    EXPECT_EQ(kq_obj3d_getsimplelight(child), 1);
    EXPECT_EQ(kq_obj3d_getzlimitmax(child), 4000);
    EXPECT_EQ(kq_obj3d_issprite(parent), 0);
    EXPECT_EQ(kq_obj3d_getenvmap(parent), 0);
    EXPECT_EQ(child->parent, kq_scn3d_getobj3dindex(scene, parent));
    kq_scn3d_free(scene);
    kq_importer3d_free(r);
}

// An explode value splits its object before the light passes when light
// tesselation is off below level 2, after them when it is on at level 2,
// and not at all in the two other cases.
TEST_F(kq_importer3dconvert, explode_runs_where_the_level_and_tesselation_allow)
{
    struct Case {
        int level, tesselate;
        bool pieces;
    };
    const Case cases[] = {{0, 0, true}, {1, 0, true}, {2, 0, false}, {1, 64, false}, {2, 64, true}};
    for (const Case &c : cases) {
        kq_timporter3d *r = kq_importer3d_new();
        kq_importer3d_scenesetoptimizationlevel(r, c.level);
        kq_importer3d_scenesetscale(r, 256);
        kq_importer3d_scenesetreleaselight(r, 0);
        kq_importer3d_scenesetlighttesselate(r, c.tesselate);
        gridobject(r, "field", 11);
        kq_importer3d_objsetexplode(r, 250);
        kq_tscn3d *scene = kq_importer3d_convert(r);
        EXPECT_EQ(kq_scn3d_getnbobj3d(scene) > 1, c.pieces) << c.level << " " << c.tesselate;
        kq_scn3d_free(scene);
        kq_importer3d_free(r);
    }
}

} // namespace
