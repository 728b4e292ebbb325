// The actor tools beside the modal editors: the multiple copy that scatters
// copies around a point and keeps those that land on the world without
// overlapping another actor, the actor's field, the level's bitmaps, its
// status report and camera, and the switch of the view's layout.
#include <cstdio>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_bitmap.h"
#include "kq_field.h"
#include "kq_material3d.h"
#include "kq_math.h"
#include "kq_model.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxdialog.h"
#include "kq_winboxselect.h"
#include "kq_world3d.h"

namespace {

// Kind handed to the selection calls in this file, so that the indices they take and return are
// actor indices.
constexpr int kq_baseed_kindactor = 0;
constexpr float kq_baseed_far = 8388607.0f; // a sweep's reach
constexpr int kq_baseed_copynamemax = 65535;

// Row callback for kq_baseed_choose: the level comes back as the untyped pointer given along with
// the list, so that pointer must be a kq_tbase.
const char *actorname(void *base, int i)
{
    return kq_actor_getname(kq_base_getindexedactor(static_cast<kq_tbase *>(base), i));
}
const char *bitmapname(void *base, int i)
{
    return kq_bitmap_getname(kq_base_getindexedbitmap(static_cast<kq_tbase *>(base), i));
}

// The actor's model, or none when its index names no model.
kq_tmodel *modelof(kq_tbase *base, kq_tactor *actor)
{
    return kq_base_getindexedmodel(base, kq_actor_getmodelindex(actor));
}

// Zero for an actor without a model, which then overlaps another only when it is nearer than that
// one's radius.
float radiusof(kq_tbase *base, kq_tactor *actor)
{
    float size = 0, radius = 0;
    if (kq_tmodel *m = modelof(base, actor))
        kq_model_getcolcylinder(m, &size, &radius);
    return radius;
}

// Scans the actors without regard to case. copyname calls it once per number tried, which is why
// the start number is carried between attempts.
bool nametaken(kq_tbase *base, const char *name)
{
    for (int a = 0; a < kq_base_getnbactor(base); a++)
        if (kq_str_cmpcase(kq_actor_getname(kq_base_getindexedactor(base, a)), name) == 0)
            return true;
    return false;
}

// The model's name and the smallest free number, any case. from is where
// the search starts: every number below it is taken, which holds through
// one actor's attempts (only its latest copy may go again meanwhile).
void copyname(kq_tbase *base, kq_tactor *actor, int &from, char *name)
{
    const char *model = kq_model_getname(modelof(base, actor));
    // from stops on the free number without stepping past it. With "tree0" and "tree1" taken, a
    // start at 0 gives "tree2" and leaves from at 2; the next call tests 2 again before moving on.
    for (; from <= kq_baseed_copynamemax; from++) {
        std::snprintf(name, kq_str_size, "%.500s%d", model != nullptr ? model : "", from);
        if (!nametaken(base, name))
            return;
    }
    // Every number was taken: the loop left from at 65536 and name ending in 65535, a duplicate.
    // Stepping back lets a later call run the loop once more; otherwise it would leave name empty.
    from = kq_baseed_copynamemax;
}

// Writes the first and the current placement together so that the two agree. Only the heading ay
// is free; the other two angles become zero.
void place(kq_tactor *actor, float x, float y, float z, int ay)
{
    kq_actor_setpos(actor, x, y, z);
    kq_actor_setfirstpos(actor, x, y, z);
    kq_actor_setang(actor, 0, ay, 0);
    kq_actor_setfirstang(actor, 0, ay, 0);
}

// The selection holds indices, so it has to be told of a deletion as well.
void deleteactor(kq_tbase *base, int index)
{
    kq_base_deleteactor(base, index);
    kq_baseed_selectionremove(index, kq_baseed_kindactor);
}

// One attempt at a copy of actor index: true when it was kept.
bool copyonce(kq_tbase *base, int index, const kq_tbaseedpoint &p, int r, bool collision, int &number)
{
    char name[kq_str_size] = {};
    // The name is picked before the copy joins the level, so the search does not meet the copy
    // itself.
    copyname(base, kq_base_getindexedactor(base, index), number, name);
    const int at = kq_base_copyactor(base, index);
    kq_tactor *copy = kq_base_getindexedactor(base, at);
    if (copy == nullptr)
        return false;
    kq_actor_setname(copy, name);
    if (!collision) {
        // Without collision the copy may hang anywhere: it is shifted by up to r on all three axes
        // and kept untested.
        const float x = p.x + static_cast<float>(kq_sys_getsegmentrandom(-r, r));
        const float y = p.y + static_cast<float>(kq_sys_getsegmentrandom(-r, r));
        const float z = p.z + static_cast<float>(kq_sys_getsegmentrandom(-r, r));
        // The mask keeps the low 13 bits, a heading from 0 to 8191.
        place(copy, x, y, z, kq_sys_getrandom() & 0x1fff);
        return true;
    }
    const float x = p.x + static_cast<float>(kq_sys_getsegmentrandom(-r, r));
    const float z = p.z + static_cast<float>(kq_sys_getsegmentrandom(-r, r));
    // The floor lies towards growing y, so the sweep starts r above the point. With p.y = 100 and
    // r = 1024 it starts at -924 and still finds ground that much higher than the point.
    const kq_tbaseedpoint from{x, p.y - static_cast<float>(r), z};
    place(copy, from.x, from.y, from.z, kq_sys_getrandom() & 0x1fff);
    kq_tbaseedpoint floor{};
    // No floor: the copy goes and the attempt fails. number still stands on its name, so the next
    // attempt can take that name again.
    if (!kq_baseed_sweep(base, from, {x, from.y + kq_baseed_far, z}, &floor)) {
        deleteactor(base, at);
        return false;
    }
    // Only the height comes from the hit. The random heading is read back because place writes the
    // angles too.
    int ax = 0, ay = 0, az = 0;
    kq_actor_getang(copy, &ax, &ay, &az);
    place(copy, x, floor.y, z, ay);
    return true;
}

// The last kept copies from the end backwards: one that overlaps any other
// actor of the level goes. The radii are read once, not once per pair.
int dropoverlaps(kq_tbase *base, int kept)
{
    std::vector<float> radius(static_cast<size_t>(kq_base_getnbactor(base)));
    for (size_t a = 0; a < radius.size(); a++)
        radius[a] = radiusof(base, kq_base_getindexedactor(base, static_cast<int>(a)));
    int left = kept;
    // Relies on the kept copies being the last actors. With 10 actors and kept at 3 it checks 9, 8
    // and 7; a deletion shifts only indices above a, which are already done.
    for (int a = kq_base_getnbactor(base) - 1, n = 0; n < kept; a--, n++) {
        kq_tactor *copy = kq_base_getindexedactor(base, a);
        for (int b = 0; b < kq_base_getnbactor(base); b++) {
            // Touching is not overlapping: radii 30 and 40 at distance 70 leave the copy in place,
            // any smaller distance drops it.
            if (b == a || radius[a] + radius[b] <= kq_actor_getactordistance3d(copy, kq_base_getindexedactor(base, b)))
                continue;
            deleteactor(base, a);
            // Keeps radius[i] in step with actor i after the shift.
            radius.erase(radius.begin() + a);
            left--;
            // The copy is gone, so it must not be compared with further actors.
            break;
        }
    }
    return left;
}

} // namespace

void kq_baseed_copymultiple(kq_tbase *base, int instances, int radius, bool collision, bool overlap)
{
    if (base == nullptr)
        return;
    // Read once, so the copies of all selected actors scatter around the same point.
    const kq_tbaseedpoint p = kq_baseed_placement(base);
    // Every selected actor gets the number asked for, whatever the ones
    // before it kept.
    for (int n = 0; n < kq_baseed_getnbselected(kq_baseed_kindactor); n++) {
        const int source = kq_baseed_getindexedselected(n, kq_baseed_kindactor);
        if (kq_base_getindexedactor(base, source) == nullptr)
            continue;
        int wanted = instances;
        // Starts again for each source, since a number reached under one model's name says nothing
        // about another's.
        int number = 0;
        // Each attempt narrows the gap between kept and wanted by one, so the loop ends even when
        // all fail. With 10 asked for and 3 misses, both end at 7.
        for (int kept = 0; kept < wanted;)
            if (copyonce(base, source, p, radius, collision, number))
                kept++;
            else
                wanted--;
        if (overlap && wanted > 0)
            dropoverlaps(base, wanted);
    }
}

int kq_baseed_copymultipleactor(kq_tbase *base, int index)
{
    if (base == nullptr || index < -1 || index >= kq_base_getnbactor(base))
        return 0;
    if (index != -1) {
        // An actor that is already selected brings the whole selection along; any other replaces
        // it.
        if (!kq_baseed_isselected(index, kq_baseed_kindactor))
            kq_baseed_selectone(index, kq_baseed_kindactor);
    } else if (kq_baseed_getnbselected(kq_baseed_kindactor) == 0) {
        const int chosen = kq_baseed_choose("Select actor to copy", kq_base_getnbactor(base), actorname, base);
        if (chosen >= 0)
            kq_baseed_selectone(chosen, kq_baseed_kindactor);
    }
    int instances = 10, radius = 1024;
    kq_winbox_modify("Number of instances", &instances, 0, 1024, -1, -1);
    kq_winbox_modify("Duplication radius", &radius, 1, 16384, -1, -1);
    // Any answer but OK scatters the copies without looking for a floor.
    const bool collision = kq_winbox_request("Do you want to use collisions?", -1, -1) == kq_winbox_requestok;
    kq_baseed_copymultiple(base, instances, radius, collision, true);
    return 0;
}

int kq_baseed_actoreditfield(kq_tbase *base, int index)
{
    if (base == nullptr)
        return 0;
    if (index == -1)
        index = kq_baseed_choose("Select actor", kq_base_getnbactor(base), actorname, base);
    kq_tactor *actor = kq_base_getindexedactor(base, index);
    if (actor == nullptr)
        return 0;
    kq_actor_setfield(actor, kq_baseed_editfield(kq_actor_getfield(actor), "Actor field", kq_winbox_createtreeselect()));
    return 0;
}

int kq_baseed_insertbitmap(kq_tbase *base)
{
    if (base == nullptr)
        return 0;
    // Goes on until the loader returns no picture, so several can be added in one go.
    while (kq_tbitmap *picture = kq_winbox_applicationloadpicture())
        kq_base_insertbitmap(base, picture);
    return 0;
}

int kq_baseed_editbitmap(kq_tbase *base, int index)
{
    if (base == nullptr)
        return 0;
    if (index == -1)
        index = kq_baseed_choose("Select bitmap", kq_base_getnbbitmap(base), bitmapname, base);
    // Covers a bad index from the caller as well as a list left without a choice.
    if (index >= 0 && index < kq_base_getnbbitmap(base))
        kq_material3d_edit(kq_base_getindexedbitmapmaterial3d(base, index));
    return 0;
}

int kq_baseed_deletebitmap(kq_tbase *base)
{
    if (base == nullptr)
        return 0;
    // The count is read anew each round because a deletion changes it. A negative choice is the
    // way out.
    for (;;) {
        const int chosen = kq_baseed_choose("Select bitmap to delete", kq_base_getnbbitmap(base), bitmapname, base);
        if (chosen < 0)
            return -1;
        kq_base_deletebitmap(base, chosen);
    }
}

int kq_baseed_printstatus(kq_tbase *base)
{
    if (base == nullptr)
        return 0;
    kq_base_printstatus(base);
    kq_winbox_consol(-1, -1);
    return 0;
}

int kq_baseed_aquirecamera(kq_tbase *base)
{
    if (base == nullptr)
        return 0;
    // Copies the level's camera into the editor's state, where kq_baseed_insertactor takes its
    // heading for new actors.
    kq_base_getcamerapos(base, &ptr_tbaseed.camerapos[0], &ptr_tbaseed.camerapos[1], &ptr_tbaseed.camerapos[2]);
    int x = 0, y = 0, z = 0;
    kq_base_getcameraang(base, &x, &y, &z);
    ptr_tbaseed.cameraang[0] = x;
    ptr_tbaseed.cameraang[1] = y;
    ptr_tbaseed.cameraang[2] = z;
    return 0;
}

int kq_baseed_changeview()
{
    // Cycles through 0, 1 and 2. A missing key counts as 0, so the first switch stores 1.
    const int next = kq_field_getnamedkeyint(kq_sys_getfield(), "tolvenar_viewmode", 0) + 1;
    char text[16];
    std::snprintf(text, sizeof text, "%d", next >= 3 ? 0 : next);
    kq_field_setnamedkeyvalue(kq_sys_getfield(), "tolvenar_viewmode", text);
    return 0;
}

namespace {

// Each entry asks for the level when it is picked, not when the table is built; -1 leaves the
// choice of actor or bitmap to the tool.
const kq_tbaseedmenuitem kq_baseed_actoritems[] = {
    {"Edit/Actor", "Multiple copy", [] { return kq_baseed_copymultipleactor(kq_baseed_getptrbase(), -1); }},
    {"Edit/Actor", "Edit field", [] { return kq_baseed_actoreditfield(kq_baseed_getptrbase(), -1); }},
    {"Edit/Bitmap", "Insert", [] { return kq_baseed_insertbitmap(kq_baseed_getptrbase()); }},
    {"Edit/Bitmap", "Delete", [] { return kq_baseed_deletebitmap(kq_baseed_getptrbase()); }},
    {"Edit/Bitmap", "Edit", [] { return kq_baseed_editbitmap(kq_baseed_getptrbase(), -1); }},
    {"File", "Print status", [] { return kq_baseed_printstatus(kq_baseed_getptrbase()); }},
};
// The initializer is there for its call, which hands over the items during static initialization;
// the table above it has static lifetime and outlasts the call.
[[maybe_unused]] const bool kq_baseed_actorlent =
    kq_baseed_lendmenus(kq_baseed_actoritems, sizeof kq_baseed_actoritems / sizeof kq_baseed_actoritems[0]);

} // namespace
