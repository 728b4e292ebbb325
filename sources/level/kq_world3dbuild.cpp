// Worlds: the build of a world from one scene by its objects' name roles,
// and the merge of the sectors back into one scene.
#include "kq_world3d.h"
#include "kq_world3d_local.h"

#include <cstring>
#include <vector>

#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_driver.h"
#include "kq_fastcol3d.h"
#include "kq_fastcol3dbuild.h"
#include "kq_obj3d.h"
#include "kq_str.h"
#include "kq_winbox.h"
#include "kq_winboxprogress.h"
#include "kq_xarray.h"

using namespace kq_world3dlocal;

namespace {

// Builds a world out of one scene by the name prefixes of its objects, and merges a world's
// sectors back into a single scene. The build strips lights and the collision object, makes sure a
// volume exists, hangs every stray root under a volume, then cuts one pruned copy of the scene per
// root volume. Later passes over the finished sectors turn occluder objects into records, link
// portals and fill the octrees. Objects are named by index throughout and deleting one shifts
// those above it, so the order of the passes and the direction of the loops matter.
constexpr const char *source = "kq_world3dbuild";
constexpr int progressmode = 2;

bool prefixed(const char *name, const char *prefix)
{
    if (name == nullptr)
        return false;
    for (; *prefix != 0; name++, prefix++) {
        const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        // A name shorter than the prefix ends here, because its closing 0 differs from the prefix
        // character: "sec" against "sector_" stops at the fourth one. Nothing past the end of the
        // name is read.
        if (fold(*name) != fold(*prefix))
            return false;
    }
    return true;
}

bool prefixed(const kq_tobj3d &o, const char *prefix)
{
    return prefixed(o.name, prefix);
}

void print(const char *text, int colour = 0)
{
    kq_winbox_printcolorconsol(text, colour);
    kq_winbox_showconsol(-1, -1);
}

void printnumbered(const char *text, int value, int colour = 0)
{
    kq_tstr line = {};
    kq_str_copy(line, text);
    kq_str_appenddec(line, value);
    print(line, colour);
}

void printnamed(const char *text, const char *name)
{
    kq_tstr line = {};
    kq_str_copy(line, text);
    kq_str_append(line, name);
    print(line);
}

int nbobj3d(const kq_tscn3d *s)
{
    // A null scene or a missing object array counts as 0, so loops over the objects need no test
    // of their own.
    return s != nullptr && s->obj3d != nullptr ? s->nbobj3d : 0;
}

std::vector<int> roots(kq_tscn3d *s)
{
    // The list is a snapshot, so callers can link objects while walking it. Its indexes go stale
    // once an object is deleted from the same scene.
    std::vector<int> r;
    for (int n = 0; n < kq_scn3d_getnbparentobj3d(s); n++)
        r.push_back(kq_scn3d_getindexedparentobj3d(s, n));
    return r;
}

// Highest index first, so that the indexes still to come stay valid.
template <typename F> void deleteobjects(kq_tscn3d *s, F &&doomed)
{
    for (int i = nbobj3d(s) - 1; i >= 0; i--)
        if (doomed(s->obj3d[i]))
            kq_scn3d_deleteobj3d(s, i);
}

void centre(const kq_tobj3d &o, float c[3])
{
    c[0] = o.posx + o.sphereposx;
    c[1] = o.posy + o.sphereposy;
    c[2] = o.posz + o.sphereposz;
}

float distance2(const float a[3], const float b[3])
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    // Left squared, since callers only compare distances and the order is the same without the
    // square root.
    return dx * dx + dy * dy + dz * dz;
}

void takecollision(kq_tworld3d *w, kq_tscn3d *s)
{
    for (int i = 0; i < nbobj3d(s); i++)
        if (kq_str_cmpcase(s->obj3d[i].name, "fastcol3d") == 0) {
            // The set is made while the object still exists, because the pass below deletes every
            // object of that name. Only the first one is used; duplicates are dropped unread.
            w->fastcol3d = kq_fastcol3d_new(&s->obj3d[i]);
            break;
        }
    deleteobjects(s, [](const kq_tobj3d &o) { return kq_str_cmpcase(o.name, "fastcol3d") == 0; });
}

// A hidden box around the scene's bounding sphere holding every root.
void enclose(kq_tscn3d *s)
{
    // One volume among the roots is enough to leave the scene as it is. A volume lower in the
    // hierarchy does not count.
    for (int r : roots(s))
        if (r >= 0 && r < nbobj3d(s) && prefixed(s->obj3d[r], "sector_"))
            return;
    float x = 0.0f, y = 0.0f, z = 0.0f, radius = 0.0f;
    kq_scn3d_calculatesphere(s, &x, &y, &z, &radius);
    // Taken before the box is inserted, otherwise the box would be among the roots later linked
    // under it.
    const std::vector<int> former = roots(s);
    const int before = nbobj3d(s);
    kq_scn3d_insertobj3d(s, "sector_null", x, y, z);
    // The code below takes the old count as the new object's index, which holds only when exactly
    // one object was added.
    if (nbobj3d(s) != before + 1)
        return;
    const int index = before;
    // The radius serves as half the edge, so the cube holds the whole sphere: radius 100 gives
    // corners at plus and minus 100 and edges of 200.
    const float h = radius;
    static const float corners[6][4][3] = {
        {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}},     {{1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}},
        {{1, 1, 1}, {1, 1, -1}, {-1, 1, -1}, {-1, 1, 1}},     {{1, -1, 1}, {-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}},
        {{1, 1, 1}, {1, -1, 1}, {1, -1, -1}, {1, 1, -1}},     {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}}};
    // Six faces of four points make 24 points for 8 corners, each corner given once for each of
    // its three faces; hence the weld afterwards.
    for (const auto &face : corners) {
        kq_tstream *stream = kq_scn3d_startinsertobj3dsimpleface(s, 4);
        for (const auto &c : face)
            kq_scn3d_insertobj3dsimplepoint(s, stream, h * c[0], h * c[1], h * c[2], 255, 0, 0, 0, 0.0f, 0.0f);
        kq_scn3d_insertobj3dsimpleface(s, stream, index, 3, 1, 0, 0, 0, 0, 0, 2, 0);
    }
    kq_tobj3d *o = &s->obj3d[index];
    kq_obj3d_weld(o);
    kq_obj3d_facemap(o, -1);
    kq_obj3d_hide(o);
    // With every former root beneath it, the box is the only root left and becomes the single
    // sector.
    for (int r : former)
        kq_scn3d_linkobj3d(s, r, index);
}

// Each root that is no volume joins the volume holding its centre, else the
// nearest one; without any volume it goes.
void placehomeless(kq_tscn3d *s)
{
    std::vector<int> volumes;
    // Volumes at any depth are candidates, not just the roots.
    for (int i = 0; i < nbobj3d(s); i++)
        if (prefixed(s->obj3d[i], "sector_"))
            volumes.push_back(i);
    if (volumes.empty()) {
        const std::vector<int> r = roots(s);
        deleteobjects(s, [&](const kq_tobj3d &o) {
            // The index comes from the object's address. Deletion runs from the top down, so
            // objects not yet visited have not shifted and the root list taken beforehand still
            // matches them.
            const int i = static_cast<int>(&o - s->obj3d);
            for (int k : r)
                if (k == i)
                    return true;
            return false;
        });
        return;
    }
    for (int r : roots(s)) {
        if (r < 0 || r >= nbobj3d(s) || prefixed(s->obj3d[r], "sector_"))
            continue;
        float p[3];
        centre(s->obj3d[r], p);
        int home = -1;
        // Where volumes overlap, the one with the lowest index wins.
        for (int v : volumes)
            if (kq_obj3d_testcol3dinsidesrc(&s->obj3d[v], p[0], p[1], p[2]) != 0) {
                home = v;
                break;
            }
        if (home < 0) {
            float nearest = 0.0f;
            for (int v : volumes) {
                float c[3];
                centre(s->obj3d[v], c);
                const float d = distance2(c, p);
                // The test on home lets the first candidate in, since nearest starts at 0 and
                // nothing could be below it. With squared distances 9, 4 and 6 the second volume
                // is kept.
                if (home < 0 || d < nearest) {
                    home = v;
                    nearest = d;
                }
            }
        }
        // volumes and the root list were both taken earlier, so the loop relies on linking to
        // leave object indexes unchanged.
        kq_scn3d_linkobj3d(s, r, home);
    }
}

// A copy of the scene holding the volume and its descendants only.
kq_tscn3d *cutsector(kq_tscn3d *s, int volume)
{
    kq_twbwindow *window = kq_winbox_installprogress(-1, -1);
    kq_winbox_progress(window, "Creating sector...", progressmode, 0);
    // The source scene is pruned only in its copy, so the caller's indexes hold for the next
    // volume. Right after copying, volume means the same object in both.
    kq_tscn3d *copy = kq_scn3d_copy(s);
    if (copy == nullptr) {
        kq_winbox_uninstallprogress(window);
        return nullptr;
    }
    // kq_world3d_getnamedsector searches by scene name, so this makes the sector findable under
    // its volume's name.
    kq_scn3d_setname(copy, s->obj3d[volume].name);
    const int total = nbobj3d(copy);
    int v = volume, shown = 0;
    for (int i = total - 1; i >= 0; i--) {
        // Widened to 64 bits so that the product cannot overflow an int. The value reaches the
        // full mark at i = 0, and the bar is redrawn only when it changes.
        const int value = static_cast<int>(static_cast<int64_t>(total - i) * kq_winbox_progressfull / total);
        if (value != shown) {
            shown = value;
            kq_winbox_progress(window, "Building sector...", progressmode, value);
        }
        if (i == v || kq_scn3d_isparentobj3d(copy, i, v) == 1)
            continue;
        kq_scn3d_deleteobj3d(copy, i);
        // A deletion below the volume moves it down by one. With the volume at 5 of 8 objects,
        // deleting 7 and 6 leaves v at 5, while deleting 4 makes it 4.
        if (i < v)
            v--;
    }
    // Volumes nested under the kept one are unlinked because kq_world3d_testsector takes a scene's
    // roots as its volumes.
    for (int i = 0; i < nbobj3d(copy); i++)
        if (prefixed(copy->obj3d[i], "sector_"))
            kq_scn3d_unlinkobj3d(copy, i);
    kq_scn3d_check(copy);
    kq_scn3d_sortobj3d(copy);
    kq_winbox_uninstallprogress(window);
    return copy;
}

void addoccluder(kq_tworld3dsector &sector, const kq_tworld3doccluder &o)
{
    // Made on the first occluder only, so a sector without any keeps the null that readers take as
    // none.
    if (sector.occluder == nullptr)
        sector.occluder = newoccluders(source, __LINE__);
    if (sector.occluder == nullptr)
        return;
    void *cell = kq_xarray_insertcellenddebug(sector.occluder, source, __LINE__);
    if (cell != nullptr)
        std::memcpy(cell, &o, sizeof o);
}

void buildoccluders(kq_tworld3dsector &sector, int i)
{
    printnumbered("Building occluders sector: ", i);
    kq_tscn3d *s = sector.scn3d;
    // No step in the loop header: after a deletion the next object slides into k and must be
    // looked at there. k moves on only past objects that stay.
    for (int k = 0; k < nbobj3d(s);) {
        kq_tobj3d *o = &s->obj3d[k];
        kq_tworld3doccluder occluder = {};
        if (prefixed(*o, "occluder_")) {
            print(o->name);
            occluder.type = kq_world3doccludertype_sphere;
            kq_obj3d_getpos(o, &occluder.posx, &occluder.posy, &occluder.posz);
            occluder.radius = kq_obj3d_getsphere(o);
            // A sphere fills the box sizes too, so readers can use them for either type.
            occluder.sizex = occluder.sizey = occluder.sizez = occluder.radius;
        } else if (prefixed(*o, "antiportal_")) {
            print(o->name);
            float low[3] = {}, high[3] = {};
            kq_obj3d_calculatebox(o, &low[0], &high[0], &low[1], &high[1], &low[2], &high[2]);
            occluder.type = kq_world3doccludertype_antiportal;
            // Middle and half extent of the box: low 2 and high 10 give position 6 and size 4.
            occluder.posx = (low[0] + high[0]) * 0.5f;
            occluder.posy = (low[1] + high[1]) * 0.5f;
            occluder.posz = (low[2] + high[2]) * 0.5f;
            occluder.sizex = (high[0] - low[0]) * 0.5f;
            occluder.sizey = (high[1] - low[1]) * 0.5f;
            occluder.sizez = (high[2] - low[2]) * 0.5f;
            // Half the box's diagonal, so the sphere reaches its corners: half sizes 3, 4 and 12
            // give 13.
            occluder.radius = kq_driver_sqrt(occluder.sizex * occluder.sizex + occluder.sizey * occluder.sizey +
                                             occluder.sizez * occluder.sizez);
        } else {
            k++;
            continue;
        }
        addoccluder(sector, occluder);
        // The record was filled by value above, so the object can go now. o must not be used after
        // this call.
        kq_scn3d_deleteobj3d(s, k);
    }
    kq_scn3d_check(s);
    kq_scn3d_sortobj3d(s);
}

// Each portal object of sector i links to the nearest portal object of
// another sector.
void buildportals(kq_tworld3d *w, int i)
{
    printnumbered("Building portals sector: ", i);
    kq_tworld3dsector &sector = w->sector[i];
    kq_tscn3d *s = sector.scn3d;
    for (int p = 0; p < nbobj3d(s); p++) {
        if (!prefixed(s->obj3d[p], "portal_"))
            continue;
        float here[3];
        kq_obj3d_getpos(&s->obj3d[p], &here[0], &here[1], &here[2]);
        int best = -1;
        float nearest = 0.0f;
        for (int j = 0; j < w->nbsector; j++) {
            kq_tscn3d *other = w->sector[j].scn3d;
            // The test on j skips the sector's own portals, which would otherwise often be the
            // nearest.
            for (int q = 0; j != i && q < nbobj3d(other); q++) {
                if (!prefixed(other->obj3d[q], "portal_"))
                    continue;
                float there[3];
                kq_obj3d_getpos(&other->obj3d[q], &there[0], &there[1], &there[2]);
                const float d = distance2(here, there);
                // What is remembered is the sector, not the portal object found there. On equal
                // distances the earlier sector stays, and no distance is too far to link.
                if (best < 0 || d < nearest) {
                    best = j;
                    nearest = d;
                }
            }
        }
        // kq_world3d_linksector keeps one link per target, so when two portals of this sector lead
        // to the same neighbour only the first makes a link.
        if (best >= 0)
            kq_world3d_linksector(&sector, best, p);
    }
    if (sector.portal == nullptr || sector.nbportal <= 0)
        printnumbered("kq_world3d_build() warning: no portal found in sector: ", i, kq_winbox_warningcolor);
    kq_scn3d_check(s);
    kq_scn3d_sortobj3d(s);
}

} // namespace

kq_tworld3d *kq_world3d_build(const char *name, kq_tscn3d *scn3d)
{
    if (scn3d == nullptr)
        return nullptr;
    const int red = kq_bitmap_pixelconvert24to16(255, 0, 0);
    // This and the next test only warn; the build goes on either way.
    if (kq_scn3d_isngonifyed(scn3d) == 0)
        print("kq_world3d::build() warning, the scene is not optimized.", red);
    if (kq_scn3d_iswelded(scn3d) == 0)
        print("kq_world3d::build() warning, the scene is not welded.", red);
    kq_tworld3d *world = kq_world3d_new(name);
    if (world == nullptr) {
        // The scene is consumed even on failure, so the caller must not free it after a null
        // result.
        kq_scn3d_free(scn3d);
        return nullptr;
    }
    kq_scn3d_deleteoctree(scn3d);
    kq_scn3d_purgematerial3d(scn3d);
    kq_scn3d_check(scn3d);
    // Lights and the collision object leave before the roots are placed; otherwise they would be
    // hung under a volume and copied into a sector.
    deleteobjects(scn3d, [](const kq_tobj3d &o) { return prefixed(o, "light_"); });
    takecollision(world, scn3d);

    // Autoportal objects are placed like any other object below.
    print("");
    print("Process autoportals");
    print("-------------------");

    print("");
    print("Building level");
    print("--------------");
    print("Building sectors...");
    enclose(scn3d);
    placehomeless(scn3d);
    // Only root volumes become sectors; a nested one stays inside its ancestor's. Deleting happens
    // in the copies, so this root list stays valid throughout.
    for (int v : roots(scn3d)) {
        if (v < 0 || v >= nbobj3d(scn3d) || !prefixed(scn3d->obj3d[v], "sector_"))
            continue;
        printnamed("Sector found: ", scn3d->obj3d[v].name);
        kq_tscn3d *copy = cutsector(scn3d, v);
        // On success the world owns the copy; on null it is still ours to free.
        if (copy != nullptr && kq_world3d_insertsector(world, copy) == nullptr)
            kq_scn3d_free(copy);
    }
    kq_scn3d_free(scn3d);

    for (int i = 0; i < kq_world3d_getnbsector(world); i++)
        buildoccluders(world->sector[i], i);
    // A separate loop, since a portal searches all other sectors. It follows the occluders because
    // deleting their objects shifts the object indexes that links store.
    for (int i = 0; i < kq_world3d_getnbsector(world); i++)
        buildportals(world, i);
    if (world->fastcol3d != nullptr)
        kq_fastcol3d_buildsector(world->fastcol3d, world);
    print("Building octree...");
    // Octree items are object indexes, so this waits until no pass above adds, deletes or sorts
    // objects any more.
    kq_world3d_insertoctree(world);
    print("Checking world...");
    kq_world3d_check(world);
    return world;
}

kq_tscn3d *kq_world3d_converttoscn3d(kq_tworld3d *world)
{
    const int n = kq_world3d_getnbsector(world);
    if (n <= 0)
        return nullptr;
    kq_winboxprogressbar bar("Converting world3d to scn3d...", progressmode);
    // Starts from a copy, so the world keeps its own scenes. Occluders the build turned into
    // records have no object left and do not come back here.
    kq_tscn3d *merged = kq_scn3d_copy(world->sector[0].scn3d);
    for (int i = 1; merged != nullptr && i < n; i++) {
        bar.step(i, n);
        kq_tscn3d *copy = kq_scn3d_copy(world->sector[i].scn3d);
        // A sector that cannot be copied is left out and the merge goes on, whereas a failed first
        // copy ends in null.
        if (copy == nullptr)
            continue;
        kq_scn3d_mergescn3d(merged, copy);
        kq_scn3d_free(copy);
    }
    bar.close();
    return merged;
}
