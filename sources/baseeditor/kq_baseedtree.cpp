// The open level's names for the text editor's symbol tree, one group per
// kind of object, in the order script authors look for them.
#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_bitmap.h"
#include "kq_eventbox.h"
#include "kq_light.h"
#include "kq_material3d.h"
#include "kq_model.h"
#include "kq_obj3d.h"
#include "kq_path.h"
#include "kq_pathfind.h"
#include "kq_scn3d.h"
#include "kq_str.h"
#include "kq_world3d.h"

namespace {

// Carries the editor's callback and its tree through the group builders. What add returns for a
// node serves as the parent of the nodes below it, so a parent has to be added first; -1 puts a
// node at the top.
struct kq_tbaseedtree {
    kq_twbtexteditortreeadd add;
    void *tree;
    kq_tbase *level;
    int group(const char *title) { return add(tree, title, -1); }
    int entry(const char *text, int parent) { return add(tree, text, parent); }
};

// A group of one name per object of a list.
template <typename T>
void kq_baseedtree_list(kq_tbaseedtree &t, const char *title, int (*getnb)(kq_tbase *),
                        T *(*getindexed)(kq_tbase *, int), char *(*getname)(T *))
{
    // The group is added before the objects are counted, so an empty list still shows its title.
    const int group = t.group(title);
    for (int i = 0; i < getnb(t.level); i++)
        t.entry(getname(getindexed(t.level, i)), group);
}

void kq_baseedtree_models(kq_tbaseedtree &t)
{
    const int group = t.group("Base model");
    for (int i = 0; i < kq_base_getnbmodel(t.level); i++) {
        kq_tmodel *model = kq_base_getindexedmodel(t.level, i);
        t.entry(kq_model_getname(model), group);
        // Beside the model's entry, not below it.
        const int anims = t.entry("Base groupanim", group);
        // The animation node is added for each model, also for one without any; its names hang
        // from the node just returned, so they stay apart from those of the next model.
        for (int g = 0; g < kq_model_getnbgroupanim(model); g++)
            t.entry(kq_model_getgroupanimname(model, g), anims);
    }
}

void kq_baseedtree_shadows(kq_tbaseedtree &t)
{
    const int group = t.group("Base shadow");
    for (int i = 0; i < kq_base_getnbshadow(t.level); i++) {
        // A shadow is known by a pair of names rather than one, so both are joined into one entry:
        // "Null_sector" and "Null_obj3d" read "Null_sector:Null_obj3d".
        char sector[kq_str_size] = {}, object[kq_str_size] = {};
        kq_base_getshadowname(t.level, i, sector, object);
        char text[kq_str_size];
        kq_str_copy(text, sector);
        kq_str_append(text, ":");
        kq_str_append(text, object);
        t.entry(text, group);
    }
}

void kq_baseedtree_pathfinds(kq_tbaseedtree &t)
{
    kq_baseedtree_list(t, "Base pathfind", kq_base_getnbpathfind, kq_base_getindexedpathfind, kq_pathfind_getname);
}

void kq_baseedtree_materials(kq_tbaseedtree &t)
{
    kq_tworld3d *world = kq_base_getworld3d(t.level);
    const int group = t.group("Base material");
    for (int i = 0; i < kq_world3d_getnbmaterial3d(world); i++) {
        // A material is listed under its bitmap's name, so one without a bitmap has no entry, and
        // two that share a bitmap give the same name twice.
        kq_tbitmap *bitmap = kq_material3d_getbitmap(kq_world3d_getindexedmaterial3d(world, i));
        if (bitmap != nullptr)
            t.entry(kq_bitmap_getname(bitmap), group);
    }
}

void kq_baseedtree_world(kq_tbaseedtree &t)
{
    kq_tworld3d *world = kq_base_getworld3d(t.level);
    const int group = t.group("Base world");
    for (int i = 0; i < kq_world3d_getnbsector(world); i++) {
        kq_tscn3d *scene = kq_world3d_getsectorscn3d(kq_world3d_getindexedsector(world, i));
        // The only group with objects nested by owner: each sector's scene is a node, and its
        // objects hang below that node, so equal object names in different sectors can be told
        // apart.
        const int sector = t.entry(kq_scn3d_getname(scene), group);
        for (int o = 0; o < kq_scn3d_getnbobj3d(scene); o++)
            t.entry(kq_obj3d_getname(kq_scn3d_getindexedobj3d(scene, o)), sector);
    }
}

} // namespace

// Reads the level open in the editor at the time of the call and adds nothing when there is none.
// The tree does not follow later changes to the level; a new one has to be filled for that.
void kq_baseed_addtreegroups(kq_twbtexteditortreeadd add, void *tree)
{
    kq_tbase *level = kq_baseed_getptrbase();
    if (add == nullptr || level == nullptr)
        return;
    // Lives only for this call; the builders take it by reference and keep nothing of it. The
    // calls below fix the order of the groups in the tree.
    kq_tbaseedtree t{add, tree, level};
    kq_baseedtree_list(t, "Base actor", kq_base_getnbactor, kq_base_getindexedactor, kq_actor_getname);
    kq_baseedtree_models(t);
    kq_baseedtree_list(t, "Base light", kq_base_getnblight, kq_base_getindexedlight, kq_light_getname);
    kq_baseedtree_shadows(t);
    kq_baseedtree_pathfinds(t);
    kq_baseedtree_list(t, "Base bitmap", kq_base_getnbbitmap, kq_base_getindexedbitmap, kq_bitmap_getname);
    kq_baseedtree_list(t, "Base eventbox", kq_base_getnbeventbox, kq_base_getindexedeventbox, kq_eventbox_getname);
    kq_baseedtree_list(t, "Base path", kq_base_getnbpath, kq_base_getindexedpath, kq_path_getname);
    // The graphs once more, after the paths: the tree lists them twice.
    kq_baseedtree_pathfinds(t);
    kq_baseedtree_materials(t);
    kq_baseedtree_world(t);
}
