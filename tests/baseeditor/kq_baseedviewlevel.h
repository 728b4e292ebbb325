#ifndef KQ_BASEEDVIEWLEVEL_H
#define KQ_BASEEDVIEWLEVEL_H

// The level of the 3D view's golden frames, shared by the null-present
// goldens and the real-window test that compares the IDE's view with them.

#include <array>
#include <initializer_list>
#include <string>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_eventbox.h"
#include "kq_field.h"
#include "kq_light.h"
#include "kq_model.h"
#include "kq_obj3d.h"
#include "kq_path.h"
#include "kq_pathfind.h"
#include "kq_scn3d.h"
#include "kq_str.h"
#include "kq_world3d.h"

inline constexpr int kq_baseedviewdraw_flat = 2;

// A flat-shaded box of half size h at (x, y, z) as one object of the scene,
// each face its own colour.
inline void kq_baseedviewdraw_crate(kq_tscn3d *scene, const char *name, float x, float y, float z, float h)
{
    kq_scn3d_insertobj3d(scene, name, x, y, z);
    const int index = kq_scn3d_getnbobj3d(scene) - 1;
    static constexpr int8_t faces[6][4][3] = {
        {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}},     {{1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}},
        {{1, 1, 1}, {1, 1, -1}, {-1, 1, -1}, {-1, 1, 1}},     {{1, -1, 1}, {-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}},
        {{1, 1, 1}, {1, -1, 1}, {1, -1, -1}, {1, 1, -1}},     {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}}};
    static constexpr int colours[6][3] = {{200, 120, 60}, {160, 90, 40}, {120, 70, 30},
                                          {230, 160, 90}, {180, 110, 50}, {140, 80, 35}};
    for (int f = 0; f < 6; f++) {
        kq_tstream *stream = kq_scn3d_startinsertobj3dsimpleface(scene, 4);
        for (const auto &c : faces[f])
            kq_scn3d_insertobj3dsimplepoint(scene, stream, c[0] * h, c[1] * h, c[2] * h, 255, 255, 255, 255, 0, 0);
        kq_scn3d_insertobj3dsimpleface(scene, stream, index, 3, 1, 0, 255, colours[f][0], colours[f][1], colours[f][2],
                                       kq_baseedviewdraw_flat, 0);
    }
}

inline kq_tscn3d *kq_baseedviewdraw_cratescene(std::initializer_list<std::array<float, 4>> crates)
{
    kq_tscn3d *scene = kq_scn3d_new();
    int n = 0;
    for (const auto &c : crates) {
        const std::string name = "crate" + std::to_string(n++);
        kq_baseedviewdraw_crate(scene, name.c_str(), c[0], c[1], c[2], c[3]);
    }
    for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++)
        kq_obj3d_weld(kq_scn3d_getindexedobj3d(scene, i));
    kq_scn3d_check(scene);
    kq_scn3d_sortobj3d(scene);
    return scene;
}

inline kq_tworld3d *kq_baseedviewdraw_crateworld()
{
    kq_tworld3d *world = kq_world3d_new("crates");
    kq_world3d_insertsector(world, kq_baseedviewdraw_cratescene({{-300, -100, -300, 100}, {350, -60, 100, 60}}));
    return world;
}

// The editor camera of the goldens: nearer than the reset one, looking
// down, more than 1024 from every axis so that their labels stay 256 apart.
inline void kq_baseedviewdraw_camera()
{
    ptr_tbaseed.camerapos[0] = 0;
    ptr_tbaseed.camerapos[1] = -1100;
    ptr_tbaseed.camerapos[2] = 1300;
    ptr_tbaseed.cameraang[0] = 8192 - 800;
}

// The level every golden of the level shows, made the editor's: a crate
// world; an automat actor, selected; a path of 5 keys, selected; 2 linked
// nodes; event boxes of ids 0 and 3; a light and a shadow; the cursor
// placed; the editor camera set to see them.
inline kq_tbase *kq_baseedviewdraw_level()
{
    kq_tbase *level = kq_base_new();
    kq_baseed_setptrbase(level);
    kq_base_insertworld3d(level, kq_baseedviewdraw_crateworld());
    const int m = kq_base_insertmodel(level, "walker");
    kq_model_setcolcylinder(kq_base_getindexedmodel(level, m), 200, 40);
    kq_base_insertactor(level, "bob", m, 0, 0, 0, 0, 512, 0);
    kq_tactor *bob = kq_base_getindexedactor(level, 0);
    kq_tfield *sheet = kq_field_new();
    kq_field_insertkey(sheet, "createautomat", "1", "bool");
    kq_field_insertkey(sheet, "colsphere", "60.0", "float1");
    kq_field_insertkey(sheet, "colposition", "-60.0", "float1");
    kq_actor_setfield(bob, sheet);
    kq_actor_setboundingsize(bob, 40, 90, 30, 0);
    kq_tpath *road = kq_path_new();
    kq_path_setname(road, "road");
    for (int k = 0; k < 5; k++) {
        kq_path_insertkey(road, k);
        kq_path_setkey(road, k, -600.0f + 150.0f * k, -40.0f - 30.0f * (k % 2), 400, 0, 0, 0);
    }
    kq_base_insertpath(level, road);
    kq_tpathfind *graph = kq_pathfind_new();
    kq_pathfind_setname(graph, "graph");
    kq_pathfind_insertnode(graph);
    kq_pathfind_insertnode(graph);
    kq_pathfind_setnodepos(graph, 0, 250, -20, 450);
    kq_pathfind_setnodepos(graph, 1, 550, -20, 150);
    kq_pathfind_setnoderadius(graph, 0, 40);
    kq_pathfind_setnoderadius(graph, 1, 40);
    kq_pathfind_linknode(graph, 0, 1, 30);
    kq_pathfind_linknode(graph, 1, 0, 30);
    kq_base_insertpathfind(level, graph);
    const struct {
        const char *name;
        int type, id;
        float x, y, z;
    } boxes[] = {{"door", 0, 0, -450, -60, 150}, {"trap", 1, 3, 300, -80, -150}};
    for (const auto &b : boxes) {
        kq_teventbox *box = kq_eventbox_new();
        kq_eventbox_setname(box, b.name);
        kq_eventbox_settype(box, b.type);
        kq_eventbox_setcollisionid(box, b.id);
        kq_eventbox_setsize(box, 60, 60, 60);
        kq_eventbox_setradius(box, 80);
        kq_eventbox_setang(box, 0, 700, 0);
        kq_eventbox_setfirstpos(box, b.x, b.y, b.z);
        kq_base_inserteventbox(level, box);
    }
    kq_tlight *lamp = kq_base_getindexedlight(level, kq_base_insertlight(level, "lamp"));
    kq_light_setfirstpos(lamp, -150, -400, 100);
    kq_light_setradius(lamp, 250);
    kq_base_setshadowpos(level, kq_base_insertshadow(level, "crates", "crate0"), -300, -5, -300);
    kq_baseed_selectmore(0, 0);
    kq_baseed_selectmore(0, 3);
    kq_baseedviewdraw_camera();
    ptr_tbaseed.cursorflag = 1;
    ptr_tbaseed.cursorpos[0] = 150;
    ptr_tbaseed.cursorpos[2] = 300;
    return level;
}

// That level named "Fixture level", saved to file and let go, for tests
// that load it as the user does.
inline void kq_baseedviewdraw_savelevel(const char *file)
{
    kq_tbase *level = kq_baseedviewdraw_level();
    kq_str_copy(level->name, "Fixture level");
    kq_base_save(level, file);
    kq_baseed_selectnone();
    kq_baseed_setptrbase(nullptr);
    kq_base_free(level);
}

#endif
