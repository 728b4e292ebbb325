#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_array.h"
#include "kq_base.h"
#include "kq_bitmap.h"
#include "kq_geom.h"
#include "kq_geombuild.h"
#include "kq_model.h"
#include "kq_obj3d.h"
#include "kq_path.h"
#include "kq_pathfind.h"
#include "kq_scn3d.h"
#include "kq_skin.h"
#include "kq_testlevel.h"
#include "kq_testscn3d.h"
#include "kq_world3d.h"

namespace {

using lines = std::vector<std::string>;

// The value lines' labels, in their order.
constexpr const char *labels[] = {
    "Nb textures:",
    "Total objects:",
    "Total faces:",
    "Total triangles:",
    "Total vertexs:",
    "Total geom faces:",
    "Total geom triangles:",
    "Total quatern animation keys:",
    "Total morph animation keys:",
    "Nb sector:",
    "Nb model:",
    "Nb actor:",
    "Nb light:",
    "Nb shadow:",
    "Nb pathfind:",
    "Nb pathfind node:",
    "Nb path:",
    "Nb path key:",
};
constexpr int nbvalue = sizeof(labels) / sizeof(labels[0]);

// The report as it must read: the head, the name and the values in label order.
lines report(const std::string &name, const std::vector<int> &values)
{
    lines out{"", "Base status", "-----------", "Base name:" + name};
    for (int i = 0; i < nbvalue; i++)
        out.push_back(labels[i] + std::to_string(values.at(static_cast<size_t>(i))));
    return out;
}

template <typename T> void **cells(T **p)
{
    return reinterpret_cast<void **>(p);
}

class kq_basestatustest : public kq_testlevel {
protected:
    // A world of no sector, so that every count starts at 0.
    void SetUp() override
    {
        kq_testlevel::SetUp();
        kq_base_insertworld3d(level, kq_world3d_new("Void"));
        ASSERT_EQ(kq_world3d_getnbsector(level->world), 0);
    }
    lines status(kq_tbase *l)
    {
        kq_base_printstatus(l);
        lines out = capture.console;
        capture.console.clear();
        return out;
    }
    // A skin whose level 0 holds three one-triangle objects with keys (two
    // quaternion keys on each, one morph frame on the first) and whose
    // level 1 holds one more object, which the report must leave out.
    void skinned(kq_tmodel *model)
    {
        model->skin = kq_skin_new();
        kq_skin_setscn3d(level->world, model->skin,
                         kq_testscn3d_triangles({"lvod0_a", "lvod0_b", "lvod0_c", "lvod1_a"}));
        kq_tscn3d *lod0 = kq_skin_getscn3d(model->skin, 0);
        ASSERT_EQ(kq_scn3d_getnbobj3d(lod0), 3);
        ASSERT_EQ(kq_scn3d_getnbobj3d(kq_skin_getscn3d(model->skin, 1)), 1);
        for (int i = 0; i < 3; i++)
            for (int k = 0; k < 2; k++) {
                const kq_tquatern q{static_cast<float>(k), 0, 0, 0, 0, 0, 1};
                kq_obj3d_insertquaternanim(&lod0->obj3d[i], k, &q);
            }
        kq_obj3d_insertmorphanim(&lod0->obj3d[0], 0);
    }
};

TEST_F(kq_basestatustest, no_level_prints_one_line)
{
    EXPECT_EQ(status(nullptr), (lines{"No base in memory"}));
}

TEST_F(kq_basestatustest, a_level_without_sectors_prints_every_count_0)
{
    kq_base_setname(level, "Crypt");
    EXPECT_EQ(status(level), report("Crypt", std::vector<int>(nbvalue, 0)));
}

TEST_F(kq_basestatustest, the_name_line_is_cut_with_the_name_and_no_space)
{
    const std::string name(511, 'n');
    kq_base_setname(level, name.c_str());
    const lines got = status(level);
    ASSERT_EQ(got.size(), 22u);
    EXPECT_EQ(got[3], "Base name:" + std::string(511 - 10, 'n'));
}

TEST_F(kq_basestatustest, each_actor_counts_its_model_scene_and_the_keys_count_once)
{
    kq_base_setname(level, "Keep");
    kq_base_insertmodel(level, "knight");
    kq_base_insertmodel(level, "ghost"); // no skin
    skinned(level->model[0]);
    const int knights[] = {kq_base_insertactor(level, "k1", 0, 0, 0, 0, 0, 0, 0),
                           kq_base_insertactor(level, "k2", 0, 0, 0, 0, 0, 0, 0)};
    ASSERT_EQ(knights[1], 1);
    kq_base_insertactor(level, "g", 1, 0, 0, 0, 0, 0, 0);
    // The skin's material is the world's one texture; the scene's three
    // objects of one triangle and three points, twice.
    const std::vector<int> want = {1, 6, 6, 6, 18, 0, 0, 6, 1, 0, 2, 3, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(status(level), report("Keep", want));

    // Actors whose index names no model add nothing, whatever model they
    // still hold.
    for (int index : {2, 7, -1}) {
        const int a = kq_base_insertactor(level, "stray", 0, 0, 0, 0, 0, 0, 0);
        level->actor[a]->modelindex = index;
        ASSERT_EQ(level->actor[a]->model, level->model[0]);
    }
    std::vector<int> strays = want;
    strays[11] = 6;
    EXPECT_EQ(status(level), report("Keep", strays));
}

TEST_F(kq_basestatustest, the_sectors_and_every_list_are_counted)
{
    kq_base_setname(level, "Hall");
    // Two sectors: two triangles with their render geometry, and a scene
    // with one object of no faces.
    kq_tscn3d *room = kq_testscn3d_triangles({"floor", "wall"});
    for (int i = 0; i < 2; i++)
        room->obj3d[i].flags |= kq_obj3d_flagstaticgeom;
    kq_scn3d_setgeom(room, kq_geom_new(room, kq_geom_modetriangle));
    const int geomfaces = kq_geom_getnbface(room->geom), geomtriangles = kq_geom_getnbtriangle(room->geom);
    ASSERT_GT(geomfaces, 0);
    ASSERT_GT(geomtriangles, 0);
    ASSERT_NE(kq_world3d_insertsector(level->world, room), nullptr);
    kq_tscn3d *empty = kq_scn3d_new();
    kq_scn3d_insertobj3d(empty, "marker", 0, 0, 0);
    kq_obj3d_insertpoint(&empty->obj3d[0], 0, 0, 0);
    ASSERT_NE(kq_world3d_insertsector(level->world, empty), nullptr);

    kq_base_insertbitmap(level, kq_bitmap_create("stone", 8, 8, 16));
    kq_base_insertbitmap(level, kq_bitmap_create("moss", 8, 8, 16));
    kq_base_insertlight(level, "torch");
    kq_base_insertshadow(level, "Hall", "Lamp");
    kq_base_insertshadow(level, "Hall", "");
    kq_base_insertshadow(level, "Cellar", "");
    for (int nodes : {2, 1}) {
        kq_tpathfind *graph = kq_pathfind_new();
        for (int n = 0; n < nodes; n++)
            kq_array_insertcellenddebug(&graph->nbnode, cells(&graph->node), sizeof(kq_tpathfindnode), "test",
                                        __LINE__);
        kq_base_insertpathfind(level, graph);
    }
    for (const char *name : {"patrol", "round", "exit"}) {
        kq_tpath *path = kq_path_new();
        kq_path_setname(path, name);
        const int keys = name[0] == 'p' ? 3 : name[0] == 'r' ? 1 : 0;
        for (int k = 0; k < keys; k++)
            kq_array_insertcellenddebug(&path->nbkey, cells(&path->key), sizeof(kq_tquatern), "test", __LINE__);
        kq_base_insertpath(level, path);
    }
    // The room's material and the bitmaps' are the world's; the bitmaps
    // count once more as the level's.
    ASSERT_EQ(kq_world3d_getnbmaterial3d(level->world), 3);
    const std::vector<int> want = {5, 3, 2, 2, 7, geomfaces, geomtriangles, 0, 0, 2, 0, 0, 1, 3, 2, 3, 3, 4};
    EXPECT_EQ(status(level), report("Hall", want));
}

} // namespace
