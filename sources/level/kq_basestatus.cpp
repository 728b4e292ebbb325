// How big a level is, on the console: what the editor's status command and
// scripts print before a level is trimmed.
#include <cstdint>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_consolprint.h"
#include "kq_geom.h"
#include "kq_model.h"
#include "kq_obj3d.h"
#include "kq_path.h"
#include "kq_pathfind.h"
#include "kq_scn3d.h"
#include "kq_skin.h"
#include "kq_str.h"
#include "kq_winbox.h"
#include "kq_world3d.h"

namespace {

// Counters wrap as the engine's int arithmetic does, without the undefined
// overflow of signed sums over a huge level.
struct kq_tbasestatus {
    // These are summed once for each scene drawn: each sector and each actor placement. A model
    // that no actor uses adds nothing to them.
    uint32_t objects, faces, triangles, vertices, geomfaces, geomtriangles;
    // These are summed once for each model in the list, so the number of actors does not change
    // them.
    uint32_t quaternkeys, morphkeys;
};

// Adds one scene to the totals. The object figures are summed over the scene's objects, while the
// geometry belongs to the scene as a whole and is added once, outside the loop.
void kq_basestatus_countscene(kq_tbasestatus &s, kq_tscn3d *scene)
{
    const int nb = kq_scn3d_getnbobj3d(scene);
    s.objects += static_cast<uint32_t>(nb);
    s.geomfaces += static_cast<uint32_t>(kq_geom_getnbface(kq_scn3d_getgeom(scene)));
    s.geomtriangles += static_cast<uint32_t>(kq_geom_getnbtriangle(kq_scn3d_getgeom(scene)));
    for (int i = 0; i < nb; i++) {
        kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, i);
        s.faces += static_cast<uint32_t>(kq_obj3d_getnbface(o));
        s.triangles += static_cast<uint32_t>(kq_obj3d_getnbtriangle(o));
        s.vertices += static_cast<uint32_t>(kq_obj3d_getnbpoint(o));
    }
}

// Takes detail level 0 only. Counting the other levels as well would add the same model several
// times.
kq_tscn3d *kq_basestatus_modelscene(kq_tmodel *model)
{
    return kq_skin_getscn3d(kq_model_getskin(model), 0);
}

// Label and value are joined without a space, so "Nb model:" and "12" print as "Nb model:12".
// Together they must fit in kq_str_size characters.
void kq_basestatus_line(const char *label, const char *value)
{
    char line[kq_str_size];
    kq_str_copy(line, label);
    kq_str_append(line, value);
    kq_winbox_printconsol(line);
    kq_winbox_showconsol(-1, -1);
}

void kq_basestatus_line(const char *label, uint32_t value)
{
    char text[kq_str_size];
    // The counter goes back to a signed int for printing, so a total above 2147483647 shows as a
    // negative number: 4294967295 prints as -1.
    kq_str_inttodec(text, static_cast<int>(value));
    // The argument is text now, so this picks the overload above and does not call itself.
    kq_basestatus_line(label, text);
}

} // namespace

// Gathers all the figures first and prints them afterwards. The level is only read.
void kq_base_printstatus(kq_tbase *level)
{
    if (level == nullptr) {
        kq_winbox_printconsol("No base in memory");
        kq_winbox_showconsol(-1, -1);
        return;
    }
    // The braces set each counter to zero, which the additions below depend on.
    kq_tbasestatus s{};
    kq_tworld3d *world = kq_base_getworld3d(level);
    const int nbsector = kq_world3d_getnbsector(world);
    for (int i = 0; i < nbsector; i++)
        kq_basestatus_countscene(s, kq_world3d_getindexedsectorscn3d(world, i));
    // Models are walked here for their animation keys alone. If a model has two objects with 10
    // and 5 quatern keys, it adds 15, even when four actors use it.
    for (int m = 0; m < kq_base_getnbmodel(level); m++) {
        kq_tscn3d *scene = kq_basestatus_modelscene(kq_base_getindexedmodel(level, m));
        for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++) {
            kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, i);
            s.quaternkeys += static_cast<uint32_t>(kq_obj3d_getnbquaternanim(o));
            s.morphkeys += static_cast<uint32_t>(kq_obj3d_getnbmorphanim(o));
        }
    }
    // Each placement draws the model's scene once more. The model is taken
    // from the list by the actor's index, so an index outside the list adds
    // nothing rather than reading whatever the actor last cached.
    for (int a = 0; a < kq_base_getnbactor(level); a++) {
        kq_tactor *actor = kq_base_getindexedactor(level, a);
        // A model with 100 faces that three actors use adds 300 faces in this loop, and its
        // objects are counted three times as well.
        kq_tscn3d *scene = kq_basestatus_modelscene(kq_base_getindexedmodel(level, kq_actor_getmodelindex(actor)));
        // No scene means a bad index or a model without one, and the actor is passed over. It
        // still counts in the actor line, which takes the length of the list.
        if (scene != nullptr)
            kq_basestatus_countscene(s, scene);
    }
    // Nodes and keys are totals over all pathfinds and paths; the number of pathfinds and paths
    // themselves is printed on separate lines.
    uint32_t nodes = 0, keys = 0;
    for (int i = 0; i < kq_base_getnbpathfind(level); i++)
        nodes += static_cast<uint32_t>(kq_pathfind_getnbnode(kq_base_getindexedpathfind(level, i)));
    for (int i = 0; i < kq_base_getnbpath(level); i++)
        keys += static_cast<uint32_t>(kq_path_getnbkey(kq_base_getindexedpath(level, i)));

    kq_winbox_printconsol("");
    kq_winbox_printconsol("Base status");
    kq_winbox_printconsol("-----------");
    kq_basestatus_line("Base name:", kq_base_getname(level));
    // The order of this table is the order on the console. A new figure needs only one more row
    // here, as the loop below takes its length from the array.
    const struct {
        const char *label;
        uint32_t value;
    } lines[] = {
        {"Nb textures:", static_cast<uint32_t>(kq_world3d_getnbmaterial3d(world)) +
                             static_cast<uint32_t>(kq_base_getnbbitmap(level))},
        {"Total objects:", s.objects},
        {"Total faces:", s.faces},
        {"Total triangles:", s.triangles},
        {"Total vertexs:", s.vertices},
        {"Total geom faces:", s.geomfaces},
        {"Total geom triangles:", s.geomtriangles},
        {"Total quatern animation keys:", s.quaternkeys},
        {"Total morph animation keys:", s.morphkeys},
        {"Nb sector:", static_cast<uint32_t>(nbsector)},
        {"Nb model:", static_cast<uint32_t>(kq_base_getnbmodel(level))},
        {"Nb actor:", static_cast<uint32_t>(kq_base_getnbactor(level))},
        {"Nb light:", static_cast<uint32_t>(kq_base_getnblight(level))},
        {"Nb shadow:", static_cast<uint32_t>(kq_base_getnbshadow(level))},
        {"Nb pathfind:", static_cast<uint32_t>(kq_base_getnbpathfind(level))},
        {"Nb pathfind node:", nodes},
        {"Nb path:", static_cast<uint32_t>(kq_base_getnbpath(level))},
        {"Nb path key:", keys},
    };
    for (const auto &l : lines)
        kq_basestatus_line(l.label, l.value);
}
