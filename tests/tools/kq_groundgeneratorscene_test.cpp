/*
 * Drives the ground generator through its global state and checks the scenes, placements and
 * progress texts that come out. A test hands in pictures whose brightness means height, may add
 * models with an instance count, calls generate() and reads faces, materials and positions back
 * from the scene. With flag 0 the ground lies at y = -4 * brightness over positive z; in world
 * mode pixels of brightness 384 and up are open, over negative z. The fixture installs the
 * generator before each test and frees scene and state afterwards. Random places are checked by
 * setting the seed again and repeating the draws in order: x, z, angle.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_groundgenerator.h"
#include "kq_math.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"
#include "kq_xarray.h"

namespace {

// A 24-bit picture of one colour.
kq_tbitmap *plain(int sizex, int sizey, int r, int g, int b, const char *name = "p")
{
    // The tests hand these bitmaps to the generator and do not free them themselves;
    // kq_groundgenerator_free() in the fixture or in a loop ends their use.
    kq_tbitmap *p = kq_bitmap_create(name, sizex, sizey, 24);
    kq_bitmap_drawbox(p, 0, 0, sizex, sizey, 255, r, g, b, 0, 255, 255, 255, 255);
    return p;
}

// A grey of brightness r + g + b = v (0 .. 765).
void setbrightness(kq_tbitmap *p, int x, int y, int v)
{
    // The value fills red first, then green, then blue: 600 becomes 255, 255, 90. Above 765 blue
    // would pass 255, so callers keep v within 0 .. 765.
    const int r = v > 255 ? 255 : v, g = v - r > 255 ? 255 : v - r;
    kq_bitmap_setpixel(p, x, y, 255, r, g, v - r - g);
}

// A flat height picture: with flag 0 a ground of v lies at y = -4 * v, and a ceiling picture of v
// lies at y = -4000 + 4 * v. So 500 puts both at -2000, and brighter means a higher ground but a
// lower ceiling, as negative y is up.
kq_tbitmap *brightness(int sizex, int sizey, int v)
{
    kq_tbitmap *p = plain(sizex, sizey, 0, 0, 0);
    for (int y = 0; y < sizey; y++)
        for (int x = 0; x < sizex; x++)
            setbrightness(p, x, y, v);
    return p;
}

// One object named name: the triangle of the given points.
kq_tscn3d *trianglescene(const char *name, const float (&p)[3][3])
{
    kq_tscn3d *s = kq_scn3d_new();
    kq_scn3d_insertobj3d(s, name, 0, 0, 0);
    // The object exists only after the insertion above, so the pointer is taken here. The scene is
    // then passed to the generator by model() and not freed by the tests.
    kq_tobj3d *o = &s->obj3d[0];
    for (const auto &q : p)
        kq_obj3d_insertpoint(o, q[0], q[1], q[2]);
    kq_obj3d_insertface(o, 0, 1, 2);
    return s;
}

// A model spanning x -30 .. 30 and z -40 .. 40: radius 5, or 50 with "No overlap".
constexpr float boxpoints[3][3] = {{-30, -10, -40}, {30, -10, 40}, {0, -20, 0}};

// One face corner: position and texture coordinates of the first layer. The defaulted comparison
// is exact on all five floats, so expected values have to be ones the generator reaches without
// rounding.
struct corner {
    float x, y, z, u, v;
    bool operator==(const corner &) const = default;
};

// Reads the corners in face order, which keeps the winding visible: two faces with the same points
// but opposite direction give different vectors.
std::vector<corner> corners(kq_tobj3d *o, int f)
{
    std::vector<corner> out;
    for (int c = 0; c < kq_obj3d_getnbpointface(o, f); c++) {
        corner k{};
        kq_obj3d_getpointface(o, f, c, &k.x, &k.y, &k.z);
        kq_obj3d_getpointfacecoordmap(o, f, c, 0, &k.u, &k.v);
        out.push_back(k);
    }
    return out;
}

// Holds at most one generated scene at a time. Object pointers from ground() and instances() point
// into that scene and end with the next generate().
class GroundScene : public kq_chunkfilecapturetest {
protected:
    kq_tscn3d *scene = nullptr;
    void SetUp() override
    {
        // The base fixture goes first and is torn down last, so file and console capture cover the
        // generator's install and uninstall as well.
        kq_chunkfilecapturetest::SetUp();
        kq_groundgenerator_install();
    }
    void TearDown() override
    {
        if (scene != nullptr)
            kq_scn3d_free(scene);
        // The state is freed while the generator is still installed; pictures and models that a
        // test left set go with it.
        kq_groundgenerator_free();
        kq_groundgenerator_uninstall();
        kq_chunkfilecapturetest::TearDown();
    }
    kq_tscn3d *generate()
    {
        // Frees the scene of the previous call first, so a test may generate in a loop. When the
        // generator returns null, scene becomes null too and TearDown skips it.
        if (scene != nullptr)
            kq_scn3d_free(scene);
        scene = kq_groundgenerator_generatescn3d();
        return scene;
    }
    kq_tobj3d *ground()
    {
        kq_tobj3d *o = kq_scn3d_getnamedobj3d(scene, "Groundgenerator");
        // A missing object is reported but does not stop the test here. Where no ground is a valid
        // result, the test looks the object up itself instead.
        EXPECT_NE(o, nullptr);
        return o;
    }
    const char *materialname(kq_tobj3d *o, int f)
    {
        kq_tmaterial3d *m = kq_scn3d_getindexedmaterial3d(scene, kq_obj3d_getfacematerial(o, f, 0));
        // An empty text stands for a face without material or bitmap, so callers can pass the
        // result straight to strcmp.
        return m != nullptr && m->bitmap != nullptr ? kq_bitmap_getname(m->bitmap) : "";
    }
    // Appends a model and returns its index, which is the count after the insertion less one. The
    // scene's single object is called "tree", the name that the instance names start with.
    int model(const float (&p)[3][3], int instances, int flags)
    {
        kq_groundgenerator_insertmodel();
        const int i = kq_groundgenerator_getnbmodel() - 1;
        kq_groundgenerator_setmodelscn3d(i, trianglescene("tree", p));
        kq_groundgenerator_setnbmodelinstance(i, instances);
        kq_groundgenerator_setmodelflag(i, flags);
        return i;
    }
    // A black 16 x 16 world with one pixel of brightness v at (x, y); its
    // floor, wall and roof pictures have red 1, 2 and 3.
    void world(int x, int y, int v, const char *floor, const char *wall, const char *roof)
    {
        kq_tbitmap *height = plain(16, 16, 0, 0, 0);
        // The one lit pixel opens the map only from brightness 384 on; the black rest stays closed
        // and gives no faces. No flag is set, so the tests using this count on world mode being
        // what the installed generator starts with.
        setbrightness(height, x, y, v);
        kq_groundgenerator_setbitmapheight(height);
        kq_groundgenerator_setbitmapground(plain(8, 8, 1, 0, 0, floor));
        kq_groundgenerator_setbitmapgroundceiling(plain(8, 8, 2, 0, 0, wall));
        kq_groundgenerator_setbitmapheightceiling(plain(8, 8, 3, 0, 0, roof));
    }
    // The objects of placed instances, in scene order.
    std::vector<kq_tobj3d *> instances()
    {
        std::vector<kq_tobj3d *> out;
        for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++) {
            kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, i);
            // The ground object is named "Groundgenerator" without this marker, so it is left out.
            if (std::strstr(kq_obj3d_getname(o), "_groundgenerator_") != nullptr)
                out.push_back(o);
        }
        return out;
    }
};

// The map is 32 x 16 pixels at 256 units each, cut into tiles of 16 x 16 pixels, hence two tiles.
// Two triangles per pixel make 32 * 16 * 2 = 1024 faces. The ground texture is stretched over the
// whole map, so its left half colours tile 0 and its right half tile 1.
TEST_F(GroundScene, terrain_32_by_16_gives_two_tiles_and_1024_triangles_mapped_once_per_cell)
{
    kq_groundgenerator_setflag(0);
    kq_tbitmap *height = brightness(32, 16, 30);
    setbrightness(height, 20, 5, 600);
    kq_groundgenerator_setbitmapheight(height);
    kq_tbitmap *texture = plain(64, 32, 200, 100, 50);
    kq_bitmap_drawbox(texture, 32, 0, 32, 32, 255, 10, 20, 30, 0, 255, 255, 255, 255);
    kq_groundgenerator_setbitmapground(texture);
    ASSERT_NE(generate(), nullptr);
    EXPECT_STREQ(kq_scn3d_getname(scene), "Groundgenerator");
    ASSERT_EQ(kq_scn3d_getnbobj3d(scene), 1);
    kq_tobj3d *o = ground();
    EXPECT_EQ(kq_obj3d_getnbface(o), 1024);
    EXPECT_NE(kq_obj3d_getsmoothlight(o), 0);
    EXPECT_EQ(kq_obj3d_getcollisionid(o), 1u);
    ASSERT_EQ(kq_scn3d_getnbmaterial3d(scene), 2);
    const char *tiles[2] = {"Groundgenerator_0", "Groundgenerator_1"};
    const int colour[2][3] = {{200, 100, 50}, {10, 20, 30}};
    for (int i = 0; i < 2; i++) {
        kq_tbitmap *tile = kq_scn3d_getindexedmaterial3d(scene, i)->bitmap;
        EXPECT_STREQ(kq_bitmap_getname(tile), tiles[i]);
        EXPECT_EQ(kq_bitmap_getsizex(tile), 512);
        EXPECT_EQ(kq_bitmap_getsizey(tile), 512);
        int a, r, g, b;
        kq_bitmap_getpixel(tile, 300, 300, &a, &r, &g, &b);
        EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>(colour[i], colour[i] + 3))) << i;
    }
    // Each cell carries its own tile, u and v run 0 .. 255 across it, and
    // the height follows the pixel at each corner.
    int bad = 0;
    for (int f = 0; f < kq_obj3d_getnbface(o); f++) {
        const std::vector<corner> c = corners(o, f);
        ASSERT_EQ(c.size(), 3u);
        EXPECT_EQ(kq_obj3d_getfaceflag(o, f), 0u);
        EXPECT_EQ(kq_obj3d_getfacerender(o, f, 0), 12);
        // The tile is chosen by the centre of the triangle, because corners at x = 4096 belong to
        // both tiles: there u is 255 in the left one and 0 in the right one.
        const int cell = (c[0].x + c[1].x + c[2].x) / 3 < 4096 ? 0 : 1;
        bad += std::strcmp(materialname(o, f), tiles[cell]) != 0;
        for (const corner &k : c) {
            const int px = static_cast<int>(k.x) / 256, py = static_cast<int>(k.z) / 256;
            const int local = px - cell * 16;
            // Brightness 600 gives -2400 at the corner x = 5120, z = 1280, shared by the triangles
            // around it; 30 gives -120 everywhere else.
            const float h = px == 20 && py == 5 ? -2400.0f : -120.0f;
            // The division is done in integers before the conversion: local 4 gives 1020 / 16 =
            // 63, not 63.75. At local 16 it gives the full 255.
            bad += k.u != static_cast<float>((local * 255) / 16) || k.v != static_cast<float>((py * 255) / 16) ||
                   k.y != h;
        }
    }
    EXPECT_EQ(bad, 0);
}

// Saving packs the pictures in place; a packed or loaded state generates
// the same terrain.
TEST_F(GroundScene, a_saved_and_loaded_state_generates_the_same_terrain)
{
    kq_groundgenerator_setflag(0);
    kq_tbitmap *height = brightness(32, 16, 90);
    setbrightness(height, 3, 4, 700);
    kq_groundgenerator_setbitmapheight(height);
    kq_groundgenerator_setbitmapground(plain(64, 32, 7, 8, 9));
    // Packing has to be on before the save, as the next check wants the height picture left packed
    // in memory. Pass 0 then generates from that packed state and pass 1 from the loaded file.
    kq_sys_setpack(6);
    ASSERT_EQ(kq_groundgenerator_save("t.gnd"), 0);
    ASSERT_NE(kq_bitmap_getcrunch(kq_groundgenerator_getbitmapheight()), 0);
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1)
            kq_groundgenerator_load("t.gnd");
        ASSERT_NE(generate(), nullptr) << pass;
        kq_tobj3d *o = ground();
        EXPECT_EQ(kq_obj3d_getnbface(o), 1024) << pass;
        float low = 0;
        for (int f = 0; f < kq_obj3d_getnbface(o); f++)
            for (const corner &k : corners(o, f))
                low = k.y < low ? k.y : low;
        // The bright pixel of 700 is the highest point, at -4 * 700 = -2800. The search starts
        // from 0 since no ground lies below that.
        EXPECT_EQ(low, -2800.0f) << pass;
        int a, r, g, b;
        kq_bitmap_getpixel(kq_scn3d_getindexedmaterial3d(scene, 1)->bitmap, 9, 9, &a, &r, &g, &b);
        EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{7, 8, 9})) << pass;
    }
}

// Ground and ceiling heights by brightness: the ceiling at or below the
// ground closes every corner.
TEST_F(GroundScene, a_ceiling_at_or_below_the_ground_everywhere_builds_no_triangle)
{
    struct row {
        int ground, ceiling, faces;
    };
    // Each open case has 16 * 16 * 2 ground triangles and as many for the ceiling, 1024 in all. In
    // the last row the ground is at 0 and the ceiling at -4000.
    const row rows[] = {
        {765, 765, 0},   // -3060 under a ceiling at -940
        {500, 500, 0},   // both at -2000: touching is closed
        {550, 500, 0},   // the ground above the ceiling
        {450, 500, 1024}, // -1800 under -2000: open, ground and ceiling
        {0, 0, 1024},
    };
    kq_groundgenerator_setflag(0);
    for (const row &r : rows) {
        // Drops the pictures of the previous row. The flag is set once before the loop, so the
        // rows rely on this call leaving it at 0.
        kq_groundgenerator_free();
        kq_groundgenerator_setbitmapheight(brightness(16, 16, r.ground));
        kq_groundgenerator_setbitmapheightceiling(brightness(16, 16, r.ceiling));
        ASSERT_NE(generate(), nullptr);
        // Looked up here rather than through ground(), because a fully closed map may have no
        // ground object at all; that counts as 0 faces.
        kq_tobj3d *o = kq_scn3d_getnamedobj3d(scene, "Groundgenerator");
        EXPECT_EQ(o == nullptr ? 0 : kq_obj3d_getnbface(o), r.faces) << r.ground << " " << r.ceiling;
    }
}

// Only pixel (5, 5) has its ground at -2200 above the ceiling at -2000. Both surfaces take the
// mean, -2100, at that corner, so they touch there without crossing. The triangles around it still
// count as open, which keeps the total at 1024.
TEST_F(GroundScene, a_ground_above_its_ceiling_meets_it_halfway)
{
    kq_groundgenerator_setflag(0);
    kq_tbitmap *height = brightness(16, 16, 450); // -1800
    setbrightness(height, 5, 5, 550);             // -2200
    kq_groundgenerator_setbitmapheight(height);
    kq_groundgenerator_setbitmapground(plain(4, 4, 255, 0, 0, "ground"));
    kq_groundgenerator_setbitmapgroundceiling(plain(4, 4, 0, 0, 255, "ceiling"));
    kq_groundgenerator_setbitmapheightceiling(brightness(16, 16, 500)); // -2000
    ASSERT_NE(generate(), nullptr);
    kq_tobj3d *o = ground();
    ASSERT_EQ(kq_obj3d_getnbface(o), 1024);
    int grounds = 0, bad = 0;
    for (int f = 0; f < kq_obj3d_getnbface(o); f++) {
        const bool isground = std::strcmp(materialname(o, f), "Groundgenerator_0") == 0;
        grounds += isground;
        bad += !isground && std::strcmp(materialname(o, f), "Groundgenerator_1") != 0;
        for (const corner &k : corners(o, f)) {
            // Pixel 5 times 256 units is 1280 on both axes, and this is the one place where ground
            // and ceiling share a height.
            const bool met = k.x == 1280.0f && k.z == 1280.0f;
            bad += k.y != (met ? -2100.0f : isground ? -1800.0f : -2000.0f);
        }
    }
    EXPECT_EQ(grounds, 512);
    EXPECT_EQ(bad, 0);
    // Each ceiling face follows its ground face with the corners reversed.
    for (int f = 1; f < kq_obj3d_getnbface(o); f += 2) {
        std::vector<corner> g = corners(o, f - 1), c = corners(o, f);
        ASSERT_EQ(c.size(), 3u);
        for (int k = 0; k < 3; k++) {
            // The ground's height is copied over before comparing, as the two surfaces differ in
            // y. What must then match exactly is x, z, u and v, with corner k of the ground at
            // corner 2 - k of the ceiling.
            c[2 - k].y = g[k].y;
            bad += !(c[2 - k] == g[k]);
        }
    }
    EXPECT_EQ(bad, 0);
}

// A 15 x 8 picture does not fill one tile of 16 x 16, so there is no ground in either mode. Its
// brightness of 765 would be open in world mode, which leaves the size as the only reason. The 20
// instances find nothing to stand on, yet a scene without objects is returned rather than null.
TEST_F(GroundScene, a_height_bitmap_below_16_pixels_gives_no_geometry)
{
    for (int flags : {0, kq_groundgenerator_flagworld}) {
        kq_groundgenerator_free();
        kq_groundgenerator_setflag(flags);
        // Set past the setter, as a file may hold it.
        ptr_tgroundgenerator.height = brightness(15, 8, 765);
        ptr_tgroundgenerator.ground = plain(480, 256, 9, 9, 9);
        model(boxpoints, 20, 0);
        ASSERT_NE(generate(), nullptr);
        EXPECT_EQ(kq_scn3d_getnbobj3d(scene), 0) << flags;
        for (int i = 0; i < kq_scn3d_getnbmaterial3d(scene); i++)
            EXPECT_STRNE(kq_bitmap_getname(kq_scn3d_getindexedmaterial3d(scene, i)->bitmap), "Groundgenerator_0");
    }
}

TEST_F(GroundScene, world_one_open_pixel_gives_a_floor_a_ceiling_and_four_walls)
{
    world(5, 7, 384, "floor", "wall", "roof");
    ASSERT_NE(generate(), nullptr);
    kq_tobj3d *o = ground();
    // Pixel (5, 7) covers x from 5 * 256 to 6 * 256 and z from -7 * 256 to -8 * 256. World heights
    // are the plain brightness, so 384 puts the ceiling at -384 and the floor is at 0.
    const float X0 = 1280, X1 = 1536, Z0 = -1792, Z1 = -2048, C = -384;
    struct want {
        const char *material;
        std::vector<corner> c;
    };
    // The table fixes the order of faces and of corners. Floor and roof run in opposite directions
    // around the same square, and the walls wind according to their side. Texture coordinates
    // count units: a wall 256 wide and 384 high gets u up to 256 and v up to 384.
    const want faces[] = {
        {"floor", {{X0, 0, Z0, 0, 0}, {X0, 0, Z1, 0, 256}, {X1, 0, Z1, 256, 256}, {X1, 0, Z0, 256, 0}}},
        {"roof", {{X0, C, Z0, 0, 0}, {X1, C, Z0, 256, 0}, {X1, C, Z1, 256, 256}, {X0, C, Z1, 0, 256}}},
        {"wall", {{X0, 0, Z0, 0, 0}, {X0, C, Z0, 0, 384}, {X0, C, Z1, 256, 384}, {X0, 0, Z1, 256, 0}}},
        {"wall", {{X1, 0, Z0, 0, 0}, {X1, 0, Z1, 256, 0}, {X1, C, Z1, 256, 384}, {X1, C, Z0, 0, 384}}},
        {"wall", {{X0, 0, Z1, 0, 0}, {X0, C, Z1, 0, 384}, {X1, C, Z1, 256, 384}, {X1, 0, Z1, 256, 0}}},
        {"wall", {{X0, 0, Z0, 0, 0}, {X1, 0, Z0, 256, 0}, {X1, C, Z0, 256, 384}, {X0, C, Z0, 0, 384}}},
    };
    ASSERT_EQ(kq_obj3d_getnbface(o), 6);
    for (int f = 0; f < 6; f++) {
        EXPECT_STREQ(materialname(o, f), faces[f].material) << f;
        EXPECT_TRUE(corners(o, f) == faces[f].c) << f;
    }
}

// Two open pixels side by side give 2 floors, 2 ceilings and 3 walls each, 10 faces. Their
// ceilings differ, -765 against -400, and still no wall stands between them. The third pixel at
// 383 is one step under the limit, so it needs a wall towards it.
TEST_F(GroundScene, world_open_neighbours_share_no_wall)
{
    kq_tbitmap *height = plain(16, 16, 0, 0, 0);
    setbrightness(height, 5, 7, 765);
    setbrightness(height, 6, 7, 400);
    setbrightness(height, 7, 7, 383); // still closed
    kq_groundgenerator_setbitmapheight(height);
    ASSERT_NE(generate(), nullptr);
    kq_tobj3d *o = ground();
    ASSERT_EQ(kq_obj3d_getnbface(o), 10);
    int between = 0, towardsclosed = 0;
    for (int f = 0; f < 10; f++) {
        int at6 = 0, at7 = 0;
        for (const corner &k : corners(o, f)) {
            at6 += k.x == 1536.0f;
            at7 += k.x == 1792.0f;
        }
        // A face with all four corners on one x plane is a wall on that plane; a floor or ceiling
        // has just two there. 1536 is the border of pixels 5 and 6, 1792 that of 6 and 7.
        between += at6 == 4;
        towardsclosed += at7 == 4;
    }
    EXPECT_EQ(between, 0);
    EXPECT_EQ(towardsclosed, 1);
}

// One picture for floor, walls and ceiling: each still has its material.
TEST_F(GroundScene, world_pictures_of_one_name_keep_their_own_materials)
{
    // The pixel lies in the corner of the map and still gets four walls, so beyond the edge counts
    // as closed. "Stone" with a capital checks that names differing only in case collide too: it
    // becomes "Stone_2".
    world(0, 0, 765, "stone", "stone", "Stone");
    ASSERT_NE(generate(), nullptr);
    ASSERT_EQ(kq_scn3d_getnbmaterial3d(scene), 3);
    kq_tobj3d *o = ground();
    const struct {
        const char *material;
        int red;
    } faces[] = {{"stone", 1}, {"Stone_2", 3}, {"stone_1", 2}, {"stone_1", 2}, {"stone_1", 2}, {"stone_1", 2}};
    ASSERT_EQ(kq_obj3d_getnbface(o), 6);
    for (int f = 0; f < 6; f++) {
        EXPECT_STREQ(materialname(o, f), faces[f].material) << f;
        int a, r, g, b;
        kq_bitmap_getpixel(kq_scn3d_getindexedmaterial3d(scene, kq_obj3d_getfacematerial(o, f, 0))->bitmap, 1, 1,
                           &a, &r, &g, &b);
        // The red value tells which picture a material really holds, since names alone would not
        // show two pictures swapped.
        EXPECT_EQ(r, faces[f].red) << f;
    }
}

// World tiles lie at negative z: the casts must go there to find them.
TEST_F(GroundScene, world_instances_land_on_the_floor)
{
    kq_groundgenerator_setbitmapheight(plain(32, 16, 255, 255, 255));
    model(boxpoints, 20, 0);
    // A model of radius 5 loses an instance when another lies closer than 10, so the full count of
    // 20 depends on the places this seed draws.
    kq_sys_setrandomseed(77);
    ASSERT_NE(generate(), nullptr);
    const std::vector<kq_tobj3d *> placed = instances();
    ASSERT_EQ(placed.size(), 20u);
    for (kq_tobj3d *o : placed) {
        float x, y, z;
        kq_obj3d_getpos(o, &x, &y, &z);
        EXPECT_TRUE(x >= 0 && x <= 8192 && z <= 0 && z >= -4096) << x << " " << z;
        // The tolerance of 1 leaves room for the radius of the placement cast, which keeps the hit
        // that far off the floor.
        EXPECT_NEAR(y, 0.0f, 1.0f);
    }
}

// The map is 4096 units wide, so two places are at most about 5793 apart. The triangle is 10000 by
// 10000 units in x and z, far larger than the map, so the two instances overlap wherever they are
// drawn.
TEST_F(GroundScene, of_two_overlapping_instances_the_later_stays)
{
    kq_groundgenerator_setflag(0);
    kq_groundgenerator_setbitmapheight(brightness(16, 16, 0));
    const float huge[3][3] = {{-5000, 0, -5000}, {5000, 0, 5000}, {0, -1, 0}};
    model(huge, 2, kq_groundgenerator_modelnooverlap);
    kq_sys_setrandomseed(4242);
    ASSERT_NE(generate(), nullptr);
    kq_sys_setrandomseed(4242);
    float x[2], z[2];
    for (int i = 0; i < 2; i++) {
        x[i] = kq_groundgenerator_drawposition(1);
        z[i] = kq_groundgenerator_drawposition(1);
        // The generator draws an angle after each x and z. It is not needed here but has to be
        // taken, or the second place would be read from the wrong point of the sequence.
        kq_sys_getrandom();
    }
    ASSERT_NE(x[0], x[1]);
    const std::vector<kq_tobj3d *> placed = instances();
    ASSERT_EQ(placed.size(), 1u);
    // The suffix is the number of objects in the scene at copy time: just the ground, so 1. It is
    // not the number of the instance.
    EXPECT_STREQ(kq_obj3d_getname(placed[0]), "tree_groundgenerator_1");
    float px, py, pz;
    kq_obj3d_getpos(placed[0], &px, &py, &pz);
    // On flat ground the normal has no x or z part, so the hit keeps the drawn place and can be
    // compared exactly.
    EXPECT_EQ(px, x[1]);
    EXPECT_EQ(pz, z[1]);
}

// A slope whose normal leans in x and z: "Perpendicular angle" turns the
// model by it, otherwise only about y.
TEST_F(GroundScene, perpendicular_angle_takes_x_and_z_from_the_normal)
{
    kq_groundgenerator_setflag(0);
    kq_tbitmap *height = plain(16, 16, 0, 0, 0);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            setbrightness(height, x, y, 20 * x + 10 * y);
    kq_groundgenerator_setbitmapheight(height);
    const float p[3][3] = {{0, -100, 0}, {50, -100, 0}, {0, -100, 50}};
    // The plane's normal, (p1 - p0) x (p2 - p1) of either triangle.
    const float len = kq_math_getvectorsize(-20480, -65536, -10240);
    const float nx = -20480 / len, ny = -65536 / len, nz = -10240 / len;
    for (int flags : {0, kq_groundgenerator_modelperpendicular}) {
        // Removes the model of the previous flag, so that one instance is placed per round. In the
        // first round there is no model yet and the call must change nothing.
        kq_groundgenerator_deletemodel(0);
        model(p, 1, flags);
        // A seed whose place lies off the last pixel row and column, where
        // the clamped corners bend the slope.
        kq_sys_setrandomseed(5);
        // Declarators are evaluated left to right, so x is drawn before z as in the generator.
        // Moving both draws into one function call's arguments would lose that order.
        const float x = kq_groundgenerator_drawposition(1), z = kq_groundgenerator_drawposition(1);
        const int ay = kq_sys_getrandom() & 8191;
        ASSERT_TRUE(x < 15 * 256 && z < 15 * 256);
        // The draws above used up part of the sequence; setting the seed again gives generate()
        // the same x, z and angle.
        kq_sys_setrandomseed(5);
        ASSERT_NE(generate(), nullptr);
        const std::vector<kq_tobj3d *> placed = instances();
        ASSERT_EQ(placed.size(), 1u);
        float px, py, pz;
        kq_obj3d_getpos(placed[0], &px, &py, &pz);
        // The hit is pushed the cast's radius off the face.
        EXPECT_NEAR(px, x - nx, 0.01f);
        EXPECT_NEAR(pz, z - nz, 0.01f);
        kq_tmatrix m;
        if (flags != 0) {
            kq_math_angletomatrixyzx(&m, kq_math_getargument(nz, ny) + 2048, ay, kq_math_getargument(ny, nx) + 4096);
        } else {
            kq_math_angletomatrixyzx(&m, 0, ay, 0);
        }
        ASSERT_EQ(kq_obj3d_getnbpoint(placed[0]), 3);
        for (int c = 0; c < 3; c++) {
            float wx, wy, wz, gx, gy, gz;
            // Corners are read back in world coordinates, so the object's position is taken off
            // before comparing with the model point turned by the expected matrix.
            kq_math_matrixtransform3d(&m, p[c][0], p[c][1], p[c][2], &wx, &wy, &wz);
            kq_obj3d_getpointface(placed[0], 0, c, &gx, &gy, &gz);
            EXPECT_NEAR(gx - px, wx, 0.01f) << flags << " " << c;
            EXPECT_NEAR(gy - py, wy, 0.01f) << flags << " " << c;
            EXPECT_NEAR(gz - pz, wz, 0.01f) << flags << " " << c;
            int a, r, g, b;
            kq_obj3d_getpointfacecolor(placed[0], 0, c, &a, &r, &g, &b);
            EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{0, 0, 0}));
        }
        if (flags != 0) {
            // Masked angles run 0 .. 8191, so 8192 amounts to no tilt. The margin makes sure the
            // slope turns the model clearly, and that the two flags cannot give the same result
            // unnoticed.
            EXPECT_GT(std::abs(kq_math_getargument(nz, ny) + 2048 - 8192), 100);
        }
    }
}

// Each instance: every object of its model renamed after the scene's
// object count, moved to the hit plus its own turned position, its corners
// black with their alpha.
TEST_F(GroundScene, instances_copy_every_object_of_their_model)
{
    kq_groundgenerator_setflag(0);
    kq_groundgenerator_setbitmapheight(brightness(32, 32, 0));
    kq_tscn3d *m = trianglescene("a", boxpoints);
    // The second object has its own offset within the model. It shows that an instance turns the
    // offsets of its objects along with their points.
    kq_scn3d_insertobj3d(m, "b", 100, -5, 20);
    kq_tobj3d *b = &m->obj3d[1];
    for (const auto &q : boxpoints)
        kq_obj3d_insertpoint(b, q[0], q[1], q[2]);
    kq_obj3d_insertface(b, 0, 1, 2);
    for (int c = 0; c < 3; c++)
        kq_obj3d_setpointfacecolor(b, 0, c, 200, 10, 20, 30);
    kq_groundgenerator_insertmodel();
    kq_groundgenerator_setmodelscn3d(0, m);
    kq_groundgenerator_setnbmodelinstance(0, 2);
    kq_sys_setrandomseed(8);
    ASSERT_NE(generate(), nullptr);
    kq_sys_setrandomseed(8);
    float x[2], z[2];
    int ay[2];
    for (int i = 0; i < 2; i++) {
        // A map of 32 x 32 pixels is two tiles each way, hence the argument 2, as against 1 for
        // the 16 pixel maps.
        x[i] = kq_groundgenerator_drawposition(2);
        z[i] = kq_groundgenerator_drawposition(2);
        ay[i] = kq_sys_getrandom() & 8191;
    }
    std::vector<std::string> names;
    for (kq_tobj3d *o : instances())
        names.push_back(kq_obj3d_getname(o));
    // Both objects of an instance share one suffix, the object count before it was copied. With
    // the ground alone that is 1; after a and b of the first instance it is 3.
    EXPECT_EQ(names, (std::vector<std::string>{"a_groundgenerator_1", "b_groundgenerator_1", "a_groundgenerator_3",
                                               "b_groundgenerator_3"}));
    ASSERT_EQ(names.size(), 4u);
    for (int i = 0; i < 2; i++) {
        // Each instance adds a and then b, so b of instance i sits at index 2 * i + 1. The size
        // check before the loop has to stop the test if objects are missing.
        kq_tobj3d *o = instances()[2 * i + 1];
        kq_tmatrix r;
        kq_math_angletomatrixyzx(&r, 0, ay[i], 0);
        float wx, wy, wz, px, py, pz;
        kq_math_matrixtransform3d(&r, 100, -5, 20, &wx, &wy, &wz);
        kq_obj3d_getpos(o, &px, &py, &pz);
        EXPECT_NEAR(px, x[i] + wx, 0.01f) << i;
        EXPECT_NEAR(py, 1.0f + wy, 0.01f) << i; // the flat ground at 0, the hit 1 below it
        EXPECT_NEAR(pz, z[i] + wz, 0.01f) << i;
        int a, cr, cg, cb;
        kq_obj3d_getpointfacecolor(o, 0, 1, &a, &cr, &cg, &cb);
        // Colour 10, 20, 30 turns black, but the alpha of 200 set on the model survives.
        EXPECT_EQ((std::vector<int>{a, cr, cg, cb}), (std::vector<int>{200, 0, 0, 0}));
    }
}

TEST_F(GroundScene, without_a_height_bitmap_nothing_is_made_and_the_state_stays)
{
    kq_tbitmap *texture = plain(64, 64, 1, 2, 3);
    ptr_tgroundgenerator.ground = texture; // as a file without BHGH leaves it
    model(boxpoints, 3, 0);
    // A copy of the whole state, compared byte by byte afterwards: a refused run may neither free
    // nor replace a pointer, nor print a progress line.
    const kq_tgroundgenerator before = ptr_tgroundgenerator;
    EXPECT_EQ(generate(), nullptr);
    EXPECT_EQ(std::memcmp(&before, &ptr_tgroundgenerator, sizeof before), 0);
    EXPECT_EQ(kq_groundgenerator_getbitmapground(), texture);
    ASSERT_EQ(kq_groundgenerator_getnbmodel(), 1);
    EXPECT_NE(kq_groundgenerator_getmodelscn3d(0), nullptr);
    EXPECT_TRUE(capture.console.empty());
}

// Every text in order with the values it was shown at.
TEST_F(GroundScene, progress_texts_and_values)
{
    kq_groundgenerator_setflag(0);
    kq_groundgenerator_setbitmapheight(brightness(32, 16, 0));
    kq_groundgenerator_setbitmapground(plain(4, 4, 1, 1, 1, "g"));
    kq_groundgenerator_setbitmapgroundceiling(plain(4, 4, 2, 2, 2, "c"));
    model(boxpoints, 2, 0);
    model(boxpoints, 0, 0);
    kq_sys_setrandomseed(3);
    ASSERT_NE(generate(), nullptr);
    ASSERT_EQ(instances().size(), 2u);
    std::vector<std::string> lines;
    // Texts about snapping and welding are left out, so the list fixes only the other progress
    // lines and their order.
    for (const std::string &l : capture.console)
        if (l.find("Snapping") == l.npos && l.find("Welding") == l.npos)
            lines.push_back(l);
    // The map has two tiles, so each texture step reports 0 and 50 per cent. The second model asks
    // for no instances and is there to show that it does not disturb the texts.
    const std::vector<std::string> want = {
        "Ground generator starting...",
        "Generating textures...",
        "0 per cent - Generating ground textures...",
        "50 per cent - Generating ground textures...",
        "0 per cent - Generating ceiling textures...",
        "50 per cent - Generating ceiling textures...",
        "Generating ground...",
        "0 per cent - Generating geometry...",
        "Generating instances...",
        "0 per cent - Generating instance pass 1/3...",
        "50 per cent - Generating instance pass 1/3...",
        "0 per cent - Generating instance pass 2/3...",
        "0 per cent - Generating instance pass 3/3...",
        "50 per cent - Generating instance pass 3/3...",
    };
    EXPECT_EQ(lines, want);
}

// ---- the overlap pass ----

struct place {
    int model;
    float x, y, z;
};

kq_txarray *placements(const std::vector<place> &in)
{
    kq_txarray *a = kq_xarray_newarray(sizeof(kq_tgroundinstance));
    for (const place &p : in) {
        // The cell is cleared before it is filled, so fields that place does not hold are equal in
        // every array. The comparison of whole cells by memcmp further down needs this.
        auto *c = static_cast<kq_tgroundinstance *>(kq_xarray_insertcellend(a));
        *c = {};
        c->model = p.model;
        c->x = p.x;
        c->y = p.y;
        c->z = p.z;
    }
    return a;
}

std::vector<float> xs(kq_txarray *a)
{
    std::vector<float> out;
    for (int i = 0; i < kq_xarray_getnbcell(a); i++)
        out.push_back(static_cast<kq_tgroundinstance *>(kq_xarray_getcell(a, i, 0))->x);
    return out;
}

// Runs the overlap passes on hand-made placements, with radii written straight into the models, so
// no scene has to be generated.
class GroundOverlap : public GroundScene {
protected:
    void SetUp() override
    {
        GroundScene::SetUp();
        // Radii 5, 5 and 50; model 3 does not exist (radius 0).
        for (float r : {5.0f, 5.0f, 50.0f})
            kq_groundgenerator_insertmodel()->radius = r;
    }
};

// A cell is removed when a later one lies closer than the sum of both radii, measured in x, y and
// z; the last cell always stays. In the chain 0, 8, 16 the first goes because of 8, although 8
// itself goes because of 16. Offsets 6 and 8 give exactly 10 and stay; 6 and 7 give about 9.2 and
// the earlier goes.
TEST_F(GroundOverlap, a_cell_goes_at_its_first_later_overlap)
{
    struct row {
        const char *name;
        std::vector<place> in;
        std::vector<float> kept; // by x, or by the order noted
    };
    const row rows[] = {
        {"closer than 5 + 5", {{0, 0, 0, 0}, {1, 6, 0, 0}}, {6}},
        {"at the sum exactly", {{0, 0, 0, 0}, {1, 10, 0, 0}}, {0, 10}},
        {"y counts", {{0, 0, 0, 0}, {1, 6, 8, 0}}, {0, 6}},
        {"y counts, closer", {{0, 0, 0, 0}, {1, 6, 7, 0}}, {6}},
        {"z counts", {{0, 0, 0, 0}, {1, 0, 0, 9.5f}}, {0}},
        {"a chain leaves its last", {{0, 0, 0, 0}, {0, 8, 0, 0}, {0, 16, 0, 0}}, {16}},
        {"an earlier cell is no reason", {{0, 0, 0, 0}, {0, 100, 0, 0}, {0, 5, 0, 0}}, {100, 5}},
        {"the sum of both radii", {{2, 0, 0, 0}, {0, 54, 0, 0}, {0, 200, 0, 0}}, {54, 200}},
        {"no model: radius 0", {{3, 0, 0, 0}, {3, 0.5f, 0, 0}, {0, 5.5f, 0, 0}}, {0, 0.5f, 5.5f}},
    };
    // Both passes must give the same rows, kept cells in their old order; the in-order pass serves
    // as reference for the random test below.
    for (void (*pass)(kq_txarray *) : {kq_groundgenerator_removeoverlap, kq_groundgenerator_removeoverlapinorder})
        for (const row &r : rows) {
            kq_txarray *a = placements(r.in);
            pass(a);
            EXPECT_EQ(xs(a), r.kept) << r.name;
            kq_xarray_free(a);
        }
}

// Mixes radii from 0.001 to 300 so that near and far neighbours both matter to the grid. The span
// grows from 5000 to 20000 with the seed, which makes the same 1500 cells ever sparser.
TEST_F(GroundOverlap, the_grid_keeps_what_the_ordered_pass_keeps)
{
    kq_groundgenerator_getmodel(2)->radius = 300.0f;
    kq_groundgenerator_insertmodel()->radius = 0.001f;
    for (int seed : {1, 2, 3, 4}) {
        kq_sys_setrandomseed(seed);
        std::vector<place> in;
        const int span = seed * 5000;
        // The values sit in a braced list, which is evaluated left to right, so each seed gives
        // the same cells with any compiler. Dividing z by 7 brings in fractions.
        for (int i = 0; i < 1500; i++)
            in.push_back({kq_sys_getsegmentrandom(0, 4), static_cast<float>(kq_sys_getsegmentrandom(0, span)),
                          static_cast<float>(kq_sys_getsegmentrandom(-40, 0)),
                          static_cast<float>(kq_sys_getsegmentrandom(-span, 0)) / 7.0f});
        kq_txarray *a = placements(in), *b = placements(in);
        kq_groundgenerator_removeoverlap(a);
        kq_groundgenerator_removeoverlapinorder(b);
        ASSERT_EQ(kq_xarray_getnbcell(a), kq_xarray_getnbcell(b)) << seed;
        // Neither pass may empty the array nor leave it whole; otherwise equal results would prove
        // little about the overlap rule.
        EXPECT_GT(kq_xarray_getnbcell(a), 0);
        EXPECT_LT(kq_xarray_getnbcell(a), 1500);
        EXPECT_EQ(std::memcmp(kq_xarray_getcell(a, 0, 0), kq_xarray_getcell(b, 0, 0),
                              kq_xarray_getnbcell(a) * sizeof(kq_tgroundinstance)),
                  0)
            << seed;
        kq_xarray_free(a);
        kq_xarray_free(b);
    }
}

// The placement casts through the grid find what a cast over the whole
// scene finds, bit for bit, also on cell borders and pixel edges.
TEST_F(GroundScene, casts_through_the_grid_hit_as_the_whole_scene)
{
    struct row {
        int flags;
        bool ceiling;
    };
    // Covers ground alone, ground with a ceiling at -2800 that higher ground has to meet, and the
    // world mode.
    for (const row r : {row{0, false}, row{0, true}, row{kq_groundgenerator_flagworld, false}}) {
        kq_groundgenerator_free();
        kq_groundgenerator_setflag(r.flags);
        kq_tbitmap *height = plain(32, 32, 0, 0, 0);
        kq_sys_setrandomseed(21);
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++)
                setbrightness(height, x, y, kq_sys_getsegmentrandom(0, 765));
        kq_groundgenerator_setbitmapheight(height);
        if (r.ceiling)
            kq_groundgenerator_setbitmapheightceiling(brightness(32, 32, 300));
        ASSERT_NE(generate(), nullptr);
        const bool world = r.flags != 0;
        // The grid is built over the current scene and freed at the end of the round, before the
        // next generate() frees that scene.
        kq_tgroundcastgrid *grid = kq_groundgenerator_newcastgrid(scene, 2, 2, world ? 1 : 0);
        ASSERT_NE(grid, nullptr);
        int hits = 0, bad = 0;
        for (int i = 0; i < 1200; i++) {
            float x = kq_groundgenerator_drawposition(2), z = kq_groundgenerator_drawposition(2);
            // A third of the casts keep the free place, a third lie on an x border and a third on
            // a z border. Multiples of 256 are pixel edges, and every sixteenth of them is a tile
            // edge, where a face may belong to either side.
            if (i % 3 == 1)
                x = static_cast<float>(kq_sys_getsegmentrandom(0, 32) * 256); // pixel and cell edges
            if (i % 3 == 2)
                z = static_cast<float>(kq_sys_getsegmentrandom(0, 32) * 256);
            if (world)
                z = -z;
            // Both casts start from identical values, as the first three are start point and hit
            // at once. On a miss only the return values are compared.
            float a[6] = {x, -5000, z, 0, 0, 0}, b[6] = {x, -5000, z, 0, 0, 0};
            int32_t object = -1, face = -1;
            const int whole = kq_scn3d_testcol3dcylindersrc(scene, 0, x, 5000, z, 1.0f, &a[0], &a[1], &a[2], &object,
                                                            &face, &a[3], &a[4], &a[5]);
            const int cast = kq_groundgenerator_castgrid(grid, x, z, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
            hits += whole;
            bad += whole != cast || (whole != 0 && std::memcmp(a, b, sizeof a) != 0);
        }
        EXPECT_EQ(bad, 0) << r.flags << r.ceiling;
        // Guards against a test that passes because nothing is hit. In world mode pixels under 384
        // have no faces and many casts miss, so the limit there is lower.
        EXPECT_GT(hits, world ? 400 : 1150) << r.flags << r.ceiling;
        kq_groundgenerator_freecastgrid(grid);
    }
}

// cells << 24 leaves an int from 128 cells on: the wide draw stays on the
// map; below, the draw is the plain one.
TEST_F(GroundScene, positions_are_drawn_inside_the_map)
{
    // 128 << 24 is 2 to the 31st, one more than an int holds, while 127 << 24 still fits. A tile
    // is 4096 units, so 128 tiles reach 524288.
    for (int cells : {128, 200, 1024, 32767}) {
        float low = 1e30f, high = -1e30f;
        for (int i = 0; i < 4000; i++) {
            const float x = kq_groundgenerator_drawposition(cells);
            low = x < low ? x : low;
            high = x > high ? x : high;
        }
        EXPECT_GE(low, 0.0f) << cells;
        EXPECT_LE(high, cells * 4096.0f) << cells;
        // With 4000 draws some must fall in the top and bottom hundredth, so a range that is cut
        // short or shifted is caught, not just one that leaves the map.
        EXPECT_GT(high, cells * 4096.0f * 0.99f) << cells;
        EXPECT_LT(low, cells * 4096.0f * 0.01f) << cells;
    }
    for (int cells : {0, 1, 64, 127}) {
        kq_sys_setrandomseed(cells + 9);
        const float x = kq_groundgenerator_drawposition(cells);
        kq_sys_setrandomseed(cells + 9);
        // Below 128 the result is exactly one integer draw divided by 4096, so the sequence for a
        // seed, and with it the placement of such maps, stays fixed.
        EXPECT_EQ(x, static_cast<float>(kq_sys_getsegmentrandom(0, cells << 24)) * (1.0f / 4096.0f)) << cells;
    }
}

} // namespace
