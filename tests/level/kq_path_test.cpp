/*
 * Exercises the kq_path calls on small hand-built paths: counting and interpolating keys, editing,
 * tessellating, importing camera keys, dropping keys to a floor, colliding with segments as walls,
 * and saving. Most tests build a path with made, let one call act on it, compare the outputs with
 * numbers worked out beforehand and free the path. Angles are integers with 8192 to a turn, and y
 * grows downwards, so the top of a box has the smaller y. The wall tests go through sphere and
 * cylinder, which gather the output pointers into one hit; collision details also land in a shared
 * record that outlives the call.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "kq_array.h"
#include "kq_col3dinfo.h"
#include "kq_driver.h"
#include "kq_obj3d.h"
#include "kq_path.h"
#include "kq_scn3d.h"
#include "kq_testworld3d.h"
#include "kq_world3d.h"

namespace {

struct key {
    float x, y, z;
    int ax, ay, az;
};

// A path of the given keys at speed 65536 (one key per count unit).
kq_tpath *made(std::initializer_list<key> keys, int collisionid = 1)
{
    kq_tpath *p = kq_path_new();
    kq_path_setanimationspeed(p, 65536);
    kq_path_setcollisionid(p, collisionid);
    int i = 0;
    for (const key &k : keys) {
        // The key must exist before it is set, because setkey ignores an index outside the path.
        // Here i equals the number of keys so far, so the insert appends.
        kq_path_insertkey(p, i);
        kq_path_setkey(p, i, k.x, k.y, k.z, k.ax, k.ay, k.az);
        i++;
    }
    return p;
}

// The -7 in each field marks an output that was not written; the tests with no key and with a null
// path rely on it.
struct current {
    float x = -7, y = -7, z = -7;
    int ax = -7, ay = -7, az = -7;
};

current at(kq_tpath *p, float count)
{
    current c;
    // The count is stored in the path first, and getcurrentkey then reads the key at that stored
    // count, so the path keeps the count after this call.
    kq_path_setcount(p, count);
    kq_path_getcurrentkey(p, &c.x, &c.y, &c.z, &c.ax, &c.ay, &c.az);
    return c;
}

TEST(kq_path, the_maximum_count_counts_segments_or_with_the_loop_keys)
{
    struct Case {
        int nbkey;
        uint32_t speed;
        int loop;
        float want;
    };
    // Without the loop, n keys have n - 1 segments, which gives -1 for an empty path; with it the
    // segment back to key 0 counts too. The result is divided by speed / 65536: two keys at
    // 0x80000000 give 2 / 32768. Speed 0 answers 0 instead of dividing.
    const Case cases[] = {
        {0, 65536, 0, -1.0f}, {0, 65536, 1, 0.0f},      {3, 65536, 0, 2.0f},
        {3, 65536, 1, 3.0f},  {3, 0, 1, 0.0f},           {2, 0x80000000u, 1, 2.0f / 32768.0f},
    };
    for (const Case &c : cases) {
        kq_tpath *p = kq_path_new();
        for (int i = 0; i < c.nbkey; i++)
            kq_path_insertkey(p, i);
        kq_path_setanimationspeed(p, c.speed);
        EXPECT_FLOAT_EQ(kq_path_getmaxcount(p, c.loop), c.want) << c.nbkey << " " << c.speed << " " << c.loop;
        kq_path_free(p);
    }
    EXPECT_EQ(kq_path_getmaxcount(nullptr, 1), 0.0f);
}

TEST(kq_path, the_current_key_interpolates_between_neighbours_and_wraps)
{
    kq_tpath *p = made({{0, 0, 0, 8000, 0, 10}, {100, 20, -40, 100, 4000, 20}});
    current c = at(p, 0.75f);
    EXPECT_FLOAT_EQ(c.x, 75.0f);
    EXPECT_FLOAT_EQ(c.y, 15.0f);
    EXPECT_FLOAT_EQ(c.z, -30.0f);
    // The target angle 100 is taken as 100 + 8192 = 8292, and 8000 + 0.75 * 292 = 8219, which
    // stays above 8191.
    EXPECT_EQ(c.ax, 8219); // across 0 the short way, not reduced again
    EXPECT_EQ(c.ay, 3000);
    // 10 + 0.75 * 10 is 17.5, and the fraction is cut off.
    EXPECT_EQ(c.az, 17);
    // Count 2 of two keys with the loop: back on key 0.
    c = at(p, 2.0f);
    EXPECT_FLOAT_EQ(c.x, 0.0f);
    EXPECT_EQ(c.ax, 8000);
    // A negative count stays on the path's own keys.
    c = at(p, -0.75f);
    EXPECT_FLOAT_EQ(c.x, 25.0f);
    // This count is far beyond the range of an int, so the test asks only that x stays between the
    // two keys, not for a certain value.
    c = at(p, -1e30f);
    EXPECT_GE(c.x, 0.0f);
    EXPECT_LE(c.x, 100.0f);
    kq_path_free(p);
}

TEST(kq_path, one_key_plays_at_any_count_and_no_key_leaves_the_outputs)
{
    kq_tpath *p = made({{5, 6, 7, 1, 2, 3}});
    for (float count : {0.0f, 0.5f, 3.25f, 1000.0f}) {
        current c = at(p, count);
        EXPECT_FLOAT_EQ(c.x, 5.0f) << count;
        EXPECT_EQ(c.az, 3) << count;
    }
    kq_path_deleteall(p);
    current c = at(p, 0.5f);
    EXPECT_EQ(c.x, -7.0f);
    EXPECT_EQ(c.ax, -7);
    // c still holds the -7 marks from the read of the emptied path, so they show here too that
    // nothing was written.
    kq_path_getcurrentkey(nullptr, &c.x, &c.y, &c.z, &c.ax, &c.ay, &c.az);
    EXPECT_EQ(c.x, -7.0f);
    kq_path_free(p);
}

TEST(kq_path, setkey_keeps_one_turn_and_keys_outside_the_range_are_ignored)
{
    kq_tpath *p = made({{0, 0, 0, 9000, -1, 8192}});
    float x, y, z;
    int ax, ay, az;
    kq_path_getkey(p, 0, &x, &y, &z, &ax, &ay, &az);
    // One turn is taken off 9000 to give 808, -1 wraps up to 8191, and a full turn of 8192 becomes
    // 0.
    EXPECT_EQ(ax, 808);
    EXPECT_EQ(ay, 8191);
    EXPECT_EQ(az, 0);
    kq_path_setkey(p, 1, 1, 1, 1, 1, 1, 1);
    kq_path_setkey(p, -1, 1, 1, 1, 1, 1, 1);
    // Unlike getcurrentkey, getkey does write its outputs for a missing key: ax held 808 from the
    // read above and must now be 0.
    kq_path_getkey(p, 1, &x, &y, &z, &ax, &ay, &az);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(ax, 0);
    EXPECT_EQ(kq_path_getnbkey(p), 1);
    // With one key in the path, index 1 would still append; 2 would leave a hole and is refused
    // with a null pointer.
    EXPECT_EQ(kq_path_insertkey(p, 2), nullptr);
    EXPECT_EQ(kq_path_insertkey(p, -1), nullptr);
    kq_path_deletekey(p, 1);
    EXPECT_EQ(kq_path_getnbkey(p), 1);
    kq_path_setcount(nullptr, 3.0f);
    kq_path_free(p);
}

TEST(kq_path, tessellate_halves_a_segment_at_twice_distancemax_once_per_call)
{
    struct Case {
        float distancemax;
        int nbkey;
    };
    // The segment is 10 long. At 5.0 it just reaches twice the limit and is split, at 5.01 it
    // falls short of 10.02. At 2.5 the two halves of 5 would qualify again, but one call splits
    // the original segment once, so three keys remain.
    for (const Case &c : {Case{5.0f, 3}, Case{5.01f, 2}, Case{2.5f, 3}}) {
        kq_tpath *p = made({{0, 0, 0, 8000, 0, 1}, {10, 0, 0, 100, 0, 2}});
        kq_path_tessellate(p, c.distancemax);
        ASSERT_EQ(kq_path_getnbkey(p), c.nbkey) << c.distancemax;
        if (c.nbkey == 3) {
            float x, y, z;
            int ax, ay, az;
            kq_path_getkey(p, 1, &x, &y, &z, &ax, &ay, &az);
            EXPECT_FLOAT_EQ(x, 5.0f);
            // (8000 + 100) / 2 is 4050; the short way across 0 would have given 8146.
            EXPECT_EQ(ax, 4050); // the plain average, no short way
            EXPECT_EQ(az, 1);
            EXPECT_EQ(p->key[1].w, 0.0f);
        }
        kq_path_free(p);
    }
}

TEST(kq_path, importscn3d_copies_the_camera_keys_with_whole_angles_in_one_turn)
{
    kq_tscn3d *s = kq_scn3d_new();
    kq_array_createdebug(&s->nbcamera, reinterpret_cast<void **>(&s->camera), sizeof(kq_tquatern), 2, "test", 0);
    s->camera[0] = {1, 2, 3, 9000.7f, -1.5f, 100.9f, 4};
    s->camera[1] = {4, 5, 6, 0, 8191.9f, 16384, 0};
    // Three keys against two cameras, so that the import has to shrink the path and not just
    // overwrite keys.
    kq_tpath *p = made({{9, 9, 9, 0, 0, 0}, {9, 9, 9, 0, 0, 0}, {9, 9, 9, 0, 0, 0}});
    kq_path_importscn3d(p, s);
    ASSERT_EQ(kq_path_getnbkey(p), 2);
    EXPECT_EQ(p->key[0].posx, 1.0f);
    // The fraction is cut before the turn is reduced: 9000.7 becomes 9000 and then 808. For y,
    // -1.5 is cut towards zero to -1 and wraps to 8191; rounding down first would have given 8190.
    EXPECT_EQ(p->key[0].x, 808.0f);
    EXPECT_EQ(p->key[0].y, 8191.0f);
    EXPECT_EQ(p->key[0].z, 100.0f);
    EXPECT_EQ(p->key[0].w, 4.0f);
    EXPECT_EQ(p->key[1].y, 8191.0f);
    EXPECT_EQ(p->key[1].z, 0.0f);
    kq_path_importscn3d(p, nullptr);
    EXPECT_EQ(kq_path_getnbkey(p), 2);
    kq_path_free(p);
    kq_scn3d_free(s);
}

TEST(kq_path, recaletofloor_leaves_a_key_with_nothing_below_it)
{
    kq_tpath *p = made({{1, 2, 3, 0, 0, 0}});
    kq_path_recaletofloor(p, nullptr, 50.0f, -1);
    EXPECT_EQ(p->key[0].posy, 2.0f);
    kq_path_free(p);
}

// A box of half size 10 at the origin: its top face lies at y = -10.
TEST(kq_path, recaletofloor_drops_a_key_from_50_above_it_onto_the_floor)
{
    kq_tworld3d *w = kq_world3d_new("w");
    kq_tscn3d *s = kq_scn3d_new();
    kq_scn3d_insertobj3d(s, "sector_v", 0, 0, 0);
    kq_testworld3d_addbox(s, 0, 10.0f, 0);
    kq_obj3d_makepointer(&s->obj3d[0], s);
    s->obj3d[0].collisionid = 1;
    // The scene becomes a sector of the world here, and from now on the test frees the world
    // alone.
    kq_world3d_insertsector(w, s);
    // Above the box, just inside its top (still within 50), beside it.
    kq_tpath *p = made({{0, -30, 0, 0, 0, 0}, {2, -5, 1, 0, 0, 0}, {40, -30, 0, 0, 0, 0}});
    kq_path_recaletofloor(p, w, 1000.0f, 1);
    // The key comes to rest one unit above the top face, at -10 - 1 = -11. Key 1 starts inside the
    // box at -5, but its drop begins 50 higher at -55 and so meets the top from above. Key 2 at x
    // = 40 misses the box and keeps its height.
    EXPECT_NEAR(p->key[0].posy, -11.0f, 1e-3f);
    EXPECT_NEAR(p->key[1].posy, -11.0f, 1e-3f);
    EXPECT_EQ(p->key[2].posy, -30.0f);
    // No shared bit: nothing below.
    kq_path_setkey(p, 0, 0, -30, 0, 0, 0, 0);
    // The box has collision id 1, and 1 & 2 is 0, so the box does not count as floor.
    kq_path_recaletofloor(p, w, 1.0f, 2);
    EXPECT_EQ(p->key[0].posy, -30.0f);
    kq_path_free(p);
    kq_world3d_free(w);
}

// ---- walls ----

const float eps = 1e-4f;

struct hit {
    int result;
    float ex, ey, ez, nx, ny, nz;
};

hit sphere(kq_tpath *p, float x, float y, float z, float radius, int id = 1)
{
    hit h{};
    h.result = kq_path_testcol3dsphere(p, id, x, y, z, radius, &h.ex, &h.ey, &h.ez, &h.nx, &h.ny, &h.nz);
    return h;
}

// The end point goes both ways: the caller passes where the sweep should end, and a hit replaces
// it with the point where it stops.
hit cylinder(kq_tpath *p, float x, float y, float z, float radius, float ex, float ey, float ez)
{
    hit h{0, ex, ey, ez, 0, 0, 0};
    h.result = kq_path_testcol3dcylinder(p, 1, x, y, z, radius, &h.ex, &h.ey, &h.ez, &h.nx, &h.ny, &h.nz);
    return h;
}

// One wall along x from 0 to 10: its normal side is +z.
TEST(kq_pathwall, a_sphere_comes_out_on_the_normal_side_at_its_radius)
{
    kq_tpath *p = made({{0, 0, 0, 0, 0, 0}, {10, 0, 0, 0, 0, 0}});
    struct Case {
        const char *what;
        float z;
        int result;
        float ez;
    };
    const Case cases[] = {
        {"on the line", 0.0f, 1, 2.0f},
        {"in front", 1.0f, 1, 2.0f},
        {"from behind", -1.0f, 1, 2.0f},
        {"at the radius", 2.0f, 0, 2.0f},
    };
    for (const Case &c : cases) {
        // The collision record is shared between calls, so it is cleared here; otherwise the miss
        // in the last case would still show the type left by the hit before it.
        kq_col3dinfo_get()->type = 0;
        hit h = sphere(p, 4.0f, -3.0f, c.z, 2.0f);
        EXPECT_EQ(h.result, c.result) << c.what;
        EXPECT_NEAR(h.ex, 4.0f, eps) << c.what;
        EXPECT_NEAR(h.ey, -3.0f, eps) << c.what;
        EXPECT_NEAR(h.ez, c.ez, eps) << c.what;
        if (c.result) {
            EXPECT_NEAR(h.nz, 1.0f, eps) << c.what;
            EXPECT_EQ(h.ny, 0.0f) << c.what;
            EXPECT_EQ(kq_col3dinfo_get()->type, kq_col3d_typepath) << c.what;
            EXPECT_EQ(kq_col3dinfo_get()->sector, -1) << c.what;
        } else {
            // A miss returns the position it was given and the fixed normal 0, -1, 0. Distance 2
            // at radius 2 is already a miss.
            EXPECT_EQ(h.ny, -1.0f) << c.what;
            EXPECT_EQ(kq_col3dinfo_get()->type, 0) << c.what;
        }
    }
    kq_path_free(p);
}

TEST(kq_pathwall, no_common_id_bit_or_fewer_than_two_keys_never_hit)
{
    kq_tpath *p = made({{0, 0, 0, 0, 0, 0}, {10, 0, 0, 0, 0, 0}}, 2);
    // Path id 2 and sphere id 1 share no bit, although the sphere stands right on the wall.
    hit h = sphere(p, 4, 0, 0, 2, 1);
    EXPECT_EQ(h.result, 0);
    EXPECT_EQ(h.ez, 0.0f);
    EXPECT_EQ(h.ny, -1.0f);
    kq_path_free(p);
    p = made({{0, 0, 0, 0, 0, 0}});
    EXPECT_EQ(sphere(p, 0, 0, 0, 2).result, 0);
    EXPECT_EQ(cylinder(p, 0, 0, -5, 1, 0, 0, 5).result, 0);
    kq_path_free(p);
    EXPECT_EQ(sphere(nullptr, 0, 0, 0, 2).result, 0);
}

TEST(kq_pathwall, of_two_walls_hit_by_one_sphere_the_later_gives_the_outputs)
{
    // Along x, then back along -x: the second wall's normal side is -z.
    kq_tpath *p = made({{0, 0, 0, 0, 0, 0}, {10, 0, 0, 0, 0, 0}, {0, 0, 0.5f, 0, 0, 0}});
    // At x = 5 the second wall lies at z = 0.25, so the sphere touches both. The first would push
    // it out to z = 2, the second towards -z, and the negative result shows which one wrote last.
    hit h = sphere(p, 5, 0, 0.2f, 2);
    ASSERT_EQ(h.result, 1);
    EXPECT_LT(h.nz, 0.0f);
    EXPECT_LT(h.ez, 0.0f);
    kq_path_free(p);
}

TEST(kq_pathwall, a_cylinder_through_a_wall_stops_at_the_crossing_and_beside_it_passes)
{
    kq_tpath *p = made({{0, 0, 0, 0, 0, 0}, {10, 0, 0, 0, 0, 0}});
    hit h = cylinder(p, 4, 1, -5, 1, 4, 1, 5);
    ASSERT_EQ(h.result, 1);
    EXPECT_NEAR(h.ex, 4.0f, eps);
    EXPECT_NEAR(h.ey, 1.0f, eps);
    // The sweep stops where its axis crosses the wall at z = 0 and is not held back by its radius
    // of 1.
    EXPECT_NEAR(h.ez, 0.0f, eps);
    EXPECT_NEAR(h.nz, 1.0f, eps);
    // Beyond the end by more than radius + 0.1.
    h = cylinder(p, 11.2f, 1, -5, 1, 11.2f, 1, 5);
    EXPECT_EQ(h.result, 0);
    EXPECT_EQ(h.ez, 5.0f);
    EXPECT_EQ(h.ny, -1.0f);
    kq_path_free(p);
}

TEST(kq_pathwall, the_distance_takes_the_nearest_segment_and_the_earlier_on_a_tie)
{
    kq_tpath *p = made({{0, 0, 0, 0, 0, 0}, {10, 0, 0, 0, 0, 0}, {10, 0, 10, 0, 0, 0}});
    struct Case {
        float x, z;
        float d;
        int segment;
        float px, pz;
    };
    const Case cases[] = {
        {5, -3, 3, 0, 5, 0},
        {13, 5, 3, 1, 10, 5},
        {12, -2, 2.828427f, 0, 10, 0}, // equidistant from both: the earlier
    };
    for (const Case &c : cases) {
        // x, y and z carry the query point in and the nearest point on the path out, so they are
        // set afresh for each case.
        float x = c.x, y = 0, z = c.z;
        int s = -1;
        EXPECT_NEAR(kq_path_getdistancefrompoint(p, &x, &y, &z, &s), c.d, eps);
        EXPECT_EQ(s, c.segment);
        EXPECT_NEAR(x, c.px, eps);
        EXPECT_NEAR(z, c.pz, eps);
    }
    kq_path_free(p);
    p = made({{0, 0, 0, 0, 0, 0}});
    float x = 3, y = 4, z = 5;
    int s = 9;
    // One key makes no segment: the distance is 0, the segment is 0 and the point stays as it was
    // passed.
    EXPECT_EQ(kq_path_getdistancefrompoint(p, &x, &y, &z, &s), 0.0f);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(x, 3.0f);
    kq_path_free(p);
}

// ---- files ----

class kq_pathfile : public kq_chunkfilecapturetest {};

TEST_F(kq_pathfile, a_path_saved_to_a_pth_file_loads_back_whole)
{
    kq_tpath *p = made({{1, 2, 3, 10, 20, 30}, {4, 5, 6, 40, 50, 60}}, 0x12);
    kq_path_setname(p, "patrol");
    p->key[1].w = 2.5f;
    // Sector and count are set to non-zero values because they belong to the running path and not
    // to the file; both must read 0 after loading.
    p->sector = 7;
    p->count = 3;
    ASSERT_EQ(kq_path_save(p, "a.pth"), 0);
    kq_tpath *r = kq_path_load("a.pth");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(kq_path_getname(r), "patrol");
    EXPECT_EQ(kq_path_getcollisionid(r), 0x12);
    EXPECT_EQ(kq_path_getanimationspeed(r), 65536u);
    ASSERT_EQ(kq_path_getnbkey(r), 2);
    EXPECT_EQ(std::memcmp(r->key, p->key, 2 * sizeof(kq_tquatern)), 0);
    EXPECT_EQ(r->sector, 0);
    EXPECT_EQ(r->count, 0.0f);
    kq_path_free(r);
    kq_path_free(p);
    EXPECT_EQ(kq_path_load("missing.pth"), nullptr);
    EXPECT_EQ(kq_path_save(nullptr, "a.pth"), 0);
}

TEST_F(kq_pathfile, a_failed_save_keeps_the_old_file)
{
    kq_tpath *p = made({{1, 2, 3, 10, 20, 30}});
    ASSERT_EQ(kq_path_save(p, "kept.pth"), 0);
    const std::string before = readall("kept.pth");
    kq_tpath *big = made({{1, 2, 3, 0, 0, 0}, {4, 5, 6, 0, 0, 0}, {7, 8, 9, 0, 0, 0}});
    kq_driver_setwritelimit(2);
    EXPECT_EQ(kq_path_save(big, "kept.pth"), -1);
    // The write limit is driver state that would outlast this test, so it is lifted before
    // anything else is done.
    kq_driver_setwritelimit(-1);
    EXPECT_EQ(readall("kept.pth"), before);
    EXPECT_FALSE(std::filesystem::exists("kept.pth.tmp"));
    kq_path_free(big);
    kq_path_free(p);
}

} // namespace
