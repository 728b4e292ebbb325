// Worlds: the camera, the display passes through portals and occluders,
// the visibility tests, the frame's lights and the console report.
#include "kq_world3d.h"
#include "kq_world3d_local.h"

#include "kq_consolprint.h"
#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_obj3d.h"
#include "kq_profile.h"
#include "kq_str.h"
#include "kq_sys.h"

// World of the pass in progress. kq_world3d_displayportal has no world parameter and reads it
// here, so it must be set before the first call.
kq_tworld3d *kq_world3d_portaltworld3d = nullptr;
// Scene of the sector entered last. The recursion does not restore it, so after a nested sector
// returns it still names the nested scene.
kq_tscn3d *kq_world3d_portaltscn3d = nullptr;
kq_tobj3d *kq_world3d_portaltobj3d = nullptr;
// Portal through which the current branch left the camera's sector. It is cleared before each
// portal pass, and deeper portals are compared with it on the screen.
kq_tobj3d *kq_world3d_portalmaintobj3d = nullptr;

namespace {

constexpr const char *source = "kq_world3ddisplay";
// Both bits are cleared together before a portal pass. The reached bit alone marks a sector whose
// portal was met but not followed.
constexpr uint32_t sectorseen = kq_world3dsector_flagreached | kq_world3dsector_flagdisplayed;
// The passed bit lasts for one pass, as kq_world3d_enddisplay clears it at the start of the next;
// the locked bit is left alone there.
constexpr uint32_t linkclosed = kq_world3dportal_flaglocked | kq_world3dportal_flagpassed;
constexpr uint32_t occluderactive = 0x1;
constexpr int profilesector = 16;
constexpr int profilecamera = 21;

// Returns null for a missing world, a world without sectors or an index out of range, so -1 can be
// passed in without a test of its own.
kq_tworld3dsector *sectorat(kq_tworld3d *w, int s)
{
    if (w == nullptr || w->sector == nullptr || s < 0 || s >= w->nbsector)
        return nullptr;
    return &w->sector[s];
}

kq_tobj3d *objectat(kq_tscn3d *s, int i)
{
    if (s == nullptr || s->obj3d == nullptr || i < 0 || i >= s->nbobj3d)
        return nullptr;
    return &s->obj3d[i];
}

bool ishidden(const kq_tobj3d *o)
{
    return (o->flags & kq_obj3d_flaghidden) != 0;
}

struct circle {
    float x, y, radius;
};

// The object's bounding sphere on the screen from this frame's transform.
circle project(kq_tobj3d *o)
{
    const kq_tmatrix *m = kq_obj3d_getmatrix(o);
    float tx = 0.0f, ty = 0.0f, tz = 0.0f;
    kq_obj3d_getposdst(o, &tx, &ty, &tz);
    const float ox = o->sphereposx, oy = o->sphereposy, oz = o->sphereposz;
    const float cx = m->cell[0] * ox + m->cell[1] * oy + m->cell[2] * oz + tx;
    const float cy = m->cell[3] * ox + m->cell[4] * oy + m->cell[5] * oz + ty;
    const float cz = m->cell[6] * ox + m->cell[7] * oy + m->cell[8] * oz + tz;
    // Depth is held at 1 or more, so a centre at or behind the camera neither divides by zero nor
    // flips the sign. With a genericfov of 0.5 and a depth of 4, w is 0.5 and a radius of 10
    // becomes 5.
    const float w = 1.0f / (ptr_teng3dview.genericfov * (cz > 1.0f ? cz : 1.0f));
    return {ptr_teng3dview.centrex + cx * w, ptr_teng3dview.centrey + cy * w, o->sphere * w};
}

// Compares squares to avoid a root, and touching counts as overlap: centres 3 and 4 apart on the
// axes with radii 3 and 2 give 25 <= 25.
bool overlap(const circle &a, const circle &b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    const float sum = a.radius + b.radius;
    return dx * dx + dy * dy <= sum * sum;
}

// Squared distance from the camera to the object's bounding-sphere centre.
float cameradistance2(const kq_tworld3d *w, const kq_tobj3d *o)
{
    const float dx = o->posx + o->sphereposx - w->camerax;
    const float dy = o->posy + o->sphereposy - w->cameray;
    const float dz = o->posz + o->sphereposz - w->cameraz;
    return dx * dx + dy * dy + dz * dz;
}

void reach(kq_tworld3d *w, int s)
{
    if (kq_tworld3dsector *r = sectorat(w, s))
        r->flags |= kq_world3dsector_flagreached;
}

// Copies the view into the scene before it is drawn. Neither pointer is tested, so callers check
// the scene first.
void givecamera(const kq_tworld3d *w, kq_tscn3d *s)
{
    s->camerax = w->camerax;
    s->cameray = w->cameray;
    s->cameraz = w->cameraz;
    s->matrix1 = w->matrix;
    s->count = w->displaycount;
}

// Passes the link once: recurses into its target unless it leads to skip.
void pass(kq_tworld3dportal &link, int s, int skip, kq_tobj3d *portal)
{
    // A locked or already passed link draws nothing, but its target still counts as reached.
    if ((link.flags & linkclosed) != 0) {
        reach(kq_world3d_portaltworld3d, link.target);
        return;
    }
    // Set before the recursion, so a ring of portals that leads back to this link finds it closed
    // and stops.
    link.flags |= kq_world3dportal_flagpassed;
    if (link.target != skip)
        kq_world3d_displayportal(link.target, s, portal);
}

// Draws a sector without limiting it to a portal. The zero radius is the mark that
// kq_world3d_issphereboxsectorvisible reads as no portal limit, and it must be set before the
// occluders are updated, since their update runs that test.
void displayunclipped(kq_tworld3d *w, kq_tworld3dsector &r, int s)
{
    r.portalsphereradius = 0.0f;
    kq_world3d_updateoccluder(w, s);
    // The plain scene display is enough only when there are neither occluders nor octree nodes;
    // otherwise the portal form runs with a zero sphere.
    if (r.occluder == nullptr && r.octree.nbnode <= 0)
        kq_scn3d_display(r.scn3d);
    else
        kq_scn3d_portaldisplay(r.scn3d, 0.0f, 0.0f, 0.0f, 0.0f, w, s);
}

// Decides whether one link of sector s is followed, marked reached or dropped. entered is the
// portal that led into s and is null in the camera's sector, where from is -1.
void followlink(kq_tworld3d *w, kq_tworld3dportal &link, int s, int from, kq_tobj3d *entered)
{
    kq_tobj3d *p = objectat(w->sector[s].scn3d, link.portalobj3d);
    if (p == nullptr)
        return;
    kq_world3d_portaltobj3d = p;
    // A hidden portal object is a passage without any screen test. Unlike in pass, a closed link
    // here does not mark its target reached.
    if (ishidden(p)) {
        if ((link.flags & linkclosed) == 0) {
            link.flags |= kq_world3dportal_flagpassed;
            if (link.target != from)
                kq_world3d_displayportal(link.target, s, p);
        }
        return;
    }
    const kq_tworld3dsector *target = sectorat(w, link.target);
    const bool drawn = (p->flags & kq_obj3d_flagisdisplay) != 0;
    const bool inview = (p->flags & kq_obj3d_flaginview) != 0;
    // A target that is already displayed is only marked reached, which keeps portals that are not
    // hidden from drawing it again.
    if ((target != nullptr && (target->flags & kq_world3dsector_flagdisplayed) != 0) ||
        (!drawn && (!inview || cameradistance2(w, p) < p->sphere))) {
        reach(w, link.target);
        return;
    }
    // In the camera's sector no earlier portal narrows the view, so the link is followed at once
    // and this portal becomes the main one. The return also keeps the null entered out of project
    // below.
    if (from == -1) {
        kq_world3d_portalmaintobj3d = p;
        pass(link, s, -1, p);
        return;
    }
    // Deeper in, the portal can be seen only through the one just entered, so their screen circles
    // must overlap.
    const circle here = project(p);
    if (!overlap(here, project(entered))) {
        reach(w, link.target);
        return;
    }
    // It must also overlap the main portal, because the line of sight runs through both. When it
    // does not, the target is not even marked reached.
    if (p == kq_world3d_portalmaintobj3d || (kq_world3d_portalmaintobj3d != nullptr &&
                                             overlap(here, project(kq_world3d_portalmaintobj3d))))
        pass(link, s, from, p);
}

struct screensphere {
    float x, y, z, radius;
};

// The sphere goes in with world coordinates and the same fields come back as screen values.
// Occluders and entry portals use this form, while the volume under test uses projectmax.
screensphere projectmin(const kq_tworld3d *w, float x, float y, float z, float radius)
{
    screensphere p = {x, y, z, radius};
    kq_eng3d_getspherevisibilitymin(w->camerax, w->cameray, w->cameraz, &w->matrix, &p.x, &p.y, &p.z, &p.radius);
    return p;
}

screensphere projectmax(const kq_tworld3d *w, float x, float y, float z, float radius)
{
    screensphere p = {x, y, z, radius};
    kq_eng3d_getspherevisibilitymax(w->camerax, w->cameray, w->cameraz, &w->matrix, &p.x, &p.y, &p.z, &p.radius);
    return p;
}

struct screenbox {
    float minx, maxx, miny, maxy, minz, maxz;
};

screenbox boxmax(const kq_tworld3d *w, float x, float y, float z, float sx, float sy, float sz)
{
    screenbox b = {};
    kq_eng3d_getboxvisibilitymax(w->camerax, w->cameray, w->cameraz, &w->matrix, x, y, z, sx, sy, sz, &b.minx,
                                 &b.maxx, &b.miny, &b.maxy, &b.minz, &b.maxz);
    return b;
}

// The occluder's share of the test: 0 hidden, 1 cut, 2 clear of it.
int sphereoccludes(const kq_tworld3doccluder &c, const screensphere &q, float radius, float bx, float by, float bz)
{
    const float od = c.spherez, big = c.radius;
    // The occluder must start at least 1 in front of the camera and end before the object begins.
    // With depth 50 and radius 10, an object of radius 20 at depth 100 passes (60 <= 80), but one
    // at 70 does not (60 > 50).
    if (!(od - big >= 1.0f && od + big <= q.z - radius))
        return 2;
    const float dx = c.spherex - q.x, dy = c.spherey - q.y;
    const float dist = kq_driver_sqrt(dx * dx + dy * dy);
    // The object's circle lies wholly inside the occluder's: 30 against a distance of 10 plus a
    // radius of 15 hides it.
    if (c.sphereradius > dist + q.radius)
        return 0;
    if (!(dist < c.sphereradius + q.radius))
        return 2;
    // The circles cross, so the object's box, a second bound on its extent, settles the answer; a
    // result of 3 is taken as fully covered.
    const int k = kq_eng3d_checkspheretoboxintersection(c.spherex, c.spherey, 0.0f, c.sphereradius, q.x, q.y, 0.0f,
                                                        bx, by, bz);
    return k == 3 ? 0 : k == 1 || k == 2 ? 1 : 2;
}

int boxoccludes(const kq_tworld3doccluder &c, const screensphere &q, float radius, float bx, float by)
{
    // Same depth rule as for spheres, but with the near and far limits stored for the box.
    if (!(c.boxnear >= 1.0f && c.boxfar <= q.z - radius))
        return 2;
    const float x0 = q.x - q.radius, x1 = q.x + q.radius, y0 = q.y - q.radius, y1 = q.y + q.radius;
    const bool insidex = x0 > c.boxminx && x1 < c.boxmaxx;
    const bool insidey = y0 > c.boxminy && y1 < c.boxmaxy;
    // The square around the object's circle fits strictly inside the occluder's rectangle, so
    // nothing of it can show.
    if (insidex && insidey)
        return 0;
    // An object that sticks out on both opposite sides counts as clear: a span of 10 to 90 over a
    // box of 20 to 80 returns 2 whatever its height.
    if ((x0 <= c.boxminx && x1 >= c.boxmaxx) || (insidex && y0 <= c.boxminy && y1 >= c.boxmaxy))
        return 2;
    // The call takes centres and half sizes, so limits of 20 and 80 become a centre of 50 and a
    // half size of 30.
    const int k = kq_eng3d_checkboxtoboxintersection(
        (c.boxminx + c.boxmaxx) * 0.5f, (c.boxminy + c.boxmaxy) * 0.5f, 0.0f, (c.boxmaxx - c.boxminx) * 0.5f,
        (c.boxmaxy - c.boxminy) * 0.5f, 0.0f, q.x, q.y, 0.0f, bx, by, 0.0f);
    return k == 3 ? 0 : k == 1 || k == 2 ? 1 : 2;
}

bool displayedsector(kq_tworld3d *w, int s)
{
    const kq_tworld3dsector *r = sectorat(w, s);
    return r != nullptr && (r->flags & kq_world3dsector_flagdisplayed) != 0;
}

// The answer of the sector and occluder tests before any projection: 0 for
// no world or a sector not displayed, 2 for no sector; -1 to go on.
int passedsector(kq_tworld3d *w, int s)
{
    // The null test comes first, so a missing world gives 0 even for sector -1.
    if (w == nullptr)
        return 0;
    if (s == -1)
        return 2;
    return displayedsector(w, s) ? -1 : 0;
}

void printline(const char *text)
{
    kq_winbox_printconsol(text);
    kq_consolprint_show(-1, -1);
}

// The value follows the label directly, so any separator belongs in the label: "Nb sector:" with 4
// prints "Nb sector:4".
void printcount(const char *label, int value)
{
    kq_tstr line = {};
    kq_str_copy(line, label);
    kq_str_appenddec(line, value);
    printline(line);
}

using staticlight = void (*)(kq_tscn3d *, kq_toctree *, float, float, float, kq_tmatrix *, int, int, int, float,
                             float, float, float);

// Shared loop for both light kinds, whose scene functions have the same signature. Only sectors
// marked displayed get the light, so the result depends on the flags left by the latest display
// pass.
void addlight(kq_tworld3d *w, staticlight light, int red, int green, int blue, float x, float y, float z,
              float radius)
{
    // A missing world or sector array starts the index at -1, and the loop never runs.
    for (int s = w != nullptr && w->sector != nullptr ? w->nbsector - 1 : -1; s >= 0; s--) {
        kq_tworld3dsector &r = w->sector[s];
        if ((r.flags & kq_world3dsector_flagdisplayed) != 0)
            light(r.scn3d, &r.octree, w->camerax, w->cameray, w->cameraz, &w->matrix, red, green, blue, x, y, z,
                  radius);
    }
}

} // namespace

// Stores the camera, finds its sector and builds the view matrix that the display and the
// visibility tests read, so it belongs before the display of a frame.
void kq_world3d_setcamera(kq_tworld3d *world, float x, float y, float z, int angx, int angy, int angz)
{
    if (world == nullptr)
        return;
    world->camerax = x;
    world->cameray = y;
    world->cameraz = z;
    world->currentsector = kq_world3d_testsector(world, world->currentsector, x, y, z);
    kq_profile_setelementcount(profilesector, world->currentsector);
    // The mask wraps each angle into 0 to 8191, the range used to index the sine and cosine
    // tables: 8292 becomes 100 and -1 becomes 8191.
    world->cameraanglex = angx & 0x1fff;
    world->cameraangley = angy & 0x1fff;
    world->cameraanglez = angz & 0x1fff;
    const float sx = kq_math_fsin[world->cameraanglex], cx = kq_math_fcos[world->cameraanglex];
    const float sy = kq_math_fsin[world->cameraangley], cy = kq_math_fcos[world->cameraangley];
    const float sz = kq_math_fsin[world->cameraanglez], cz = kq_math_fcos[world->cameraanglez];
    float *m = world->matrix.cell;
    // Rows are the screen axes and depth. With all sines 0 and cosines 1 the diagonal is -1, 1,
    // -1, so the camera looks along negative z. kq_world3d_updateoccluder uses the third row by
    // itself to get a depth.
    m[0] = -cy * cz;
    m[1] = sz;
    m[2] = -sy * cz;
    m[3] = sy * sx + cy * sz * cx;
    m[4] = cz * cx;
    m[5] = sy * sz * cx - cy * sx;
    m[6] = sy * cx - cy * sz * sx;
    m[7] = -cz * sx;
    m[8] = -cy * cx - sy * sz * sx;
    // The driver and the profile text below receive the angles as passed in, not the wrapped ones.
    if ((ptr_teng3dview.flags & kq_obj3d_pipelinestaticgeom) != 0)
        kq_driver_render3dsetstaticcamera(x, y, z, angx, angy, angz);
    kq_tstr text = {};
    kq_str_copy(text, "px=");
    kq_str_appenddec(text, static_cast<int>(x));
    kq_str_append(text, " py=");
    kq_str_appenddec(text, static_cast<int>(y));
    kq_str_append(text, " pz=");
    kq_str_appenddec(text, static_cast<int>(z));
    kq_str_append(text, " ax=");
    kq_str_appenddec(text, angx);
    kq_str_append(text, " ay=");
    kq_str_appenddec(text, angy);
    kq_str_append(text, " az=");
    kq_str_appenddec(text, angz);
    kq_profile_setelementstring(profilecamera, text);
}

// Any output pointer may be null, and a null world yields zeros. Angles come back wrapped, so a
// camera set with 8292 reports 100.
void kq_world3d_getcamera(kq_tworld3d *world, float *x, float *y, float *z, int *angx, int *angy, int *angz)
{
    const bool w = world != nullptr;
    if (x != nullptr)
        *x = w ? world->camerax : 0.0f;
    if (y != nullptr)
        *y = w ? world->cameray : 0.0f;
    if (z != nullptr)
        *z = w ? world->cameraz : 0.0f;
    if (angx != nullptr)
        *angx = w ? world->cameraanglex : 0;
    if (angy != nullptr)
        *angy = w ? world->cameraangley : 0;
    if (angz != nullptr)
        *angz = w ? world->cameraanglez : 0;
}

// Returns the world's own matrix, not a copy, so the next kq_world3d_setcamera changes what the
// pointer shows.
kq_tmatrix *kq_world3d_getmatrix(kq_tworld3d *world)
{
    return world != nullptr ? &world->matrix : nullptr;
}

// Calls may nest, and each needs its kq_world3d_enddisplay. Only the outermost checks the
// materials and begins the 3d frame, but the count is stored by every call.
void kq_world3d_startdisplay(kq_tworld3d *world, int count)
{
    if (world == nullptr)
        return;
    world->displaycount = static_cast<uint32_t>(count);
    if (world->displaynesting == 0)
        kq_world3d_checkmaterial3d(world);
    if (world->displaynesting++ == 0)
        kq_eng3d_begin3d();
}

// Closes one level of nesting. Inner calls return early, and the outermost one draws the world and
// ends the 3d frame, so only its flag decides whether anything is drawn.
void kq_world3d_enddisplay(kq_tworld3d *world, int flag)
{
    if (world == nullptr)
        return;
    world->displaynesting--;
    // An extra call resets the counter, so the next start still counts from zero, and returns
    // without ending a frame that was never begun.
    if (world->displaynesting < 0) {
        world->displaynesting = 0;
        kq_sys_interrupt("Error, kq_world3d::startdisplay() was not called!", source, __LINE__);
        return;
    }
    if (world->displaynesting > 0)
        return;
    kq_tworld3dsector *current = sectorat(world, world->currentsector);
    if (current == nullptr)
        current = sectorat(world, 0);
    // With flag 0 or no sectors the drawing is skipped, but the frame begun at the start is still
    // ended below.
    if (flag != 0 && current != nullptr) {
        if (current->scn3d != nullptr) {
            current->scn3d->camerax = world->camerax;
            current->scn3d->cameray = world->cameray;
            current->scn3d->cameraz = world->cameraz;
        }
        // The camera is in no sector, so there is no portal to start from and each sector with a
        // scene is drawn whole. The flags are set so that the visibility tests accept these
        // sectors.
        if (sectorat(world, world->currentsector) == nullptr) {
            for (int s = 0; s < world->nbsector; s++) {
                kq_tworld3dsector &r = world->sector[s];
                r.flags |= sectorseen;
                if (r.scn3d == nullptr)
                    continue;
                givecamera(world, r.scn3d);
                kq_scn3d_display(r.scn3d);
            }
        } else {
            // All marks must be cleared before the recursion starts, since a passed bit left from
            // the last frame would keep its link closed.
            for (int s = 0; s < world->nbsector; s++) {
                kq_tworld3dsector &r = world->sector[s];
                r.flags &= ~sectorseen;
                for (int j = 0; r.portal != nullptr && j < r.nbportal; j++)
                    r.portal[j].flags &= ~kq_world3dportal_flagpassed;
            }
            kq_world3d_portaltworld3d = world;
            kq_world3d_portalmaintobj3d = nullptr;
            kq_world3d_displayportal(world->currentsector, -1, nullptr);
        }
    }
    kq_eng3d_end3d();
}

int kq_world3d_isdisplaying(kq_tworld3d *world)
{
    return world != nullptr && world->displaynesting > 0 ? 1 : 0;
}

// Draws one sector and then follows its portals, recursing through followlink. from is the sector
// it was entered from, or -1 for the camera's own, and portal is the object looked through.
void kq_world3d_displayportal(int sector, int from, kq_tobj3d *portal)
{
    kq_tworld3d *w = kq_world3d_portaltworld3d;
    kq_tworld3dsector *r = sectorat(w, sector);
    if (r == nullptr || r->scn3d == nullptr)
        return;
    kq_tscn3d *s = r->scn3d;
    givecamera(w, s);
    kq_world3d_portaltscn3d = s;
    // Set before drawing, because the visibility tests answer 0 for a sector not displayed, and
    // before the links, so that portals leading back here see it as done.
    r->flags |= sectorseen;
    const bool hiddenentry = portal != nullptr && ishidden(portal);
    if (from == -1 || portal == nullptr || hiddenentry) {
        displayunclipped(w, *r, sector);
    } else {
        // The entry portal's sphere is kept in the sector for the visibility tests, and must be
        // stored before the occluder update, which uses it.
        r->portalspherex = portal->posx + portal->sphereposx;
        r->portalspherey = portal->posy + portal->sphereposy;
        r->portalspherez = portal->posz + portal->sphereposz;
        r->portalsphereradius = portal->sphere;
        if (portal->sphere <= cameradistance2(w, portal)) {
            kq_world3d_updateoccluder(w, sector);
            kq_scn3d_portaldisplay(s, r->portalspherex, r->portalspherey, r->portalspherez, r->portalsphereradius, w,
                                   sector);
        } else {
            displayunclipped(w, *r, sector);
        }
    }
    // A sector entered through a hidden portal is drawn, but its own links are not followed. The
    // world flag limits other portals to one level in the same way.
    if (hiddenentry || (portal != nullptr && (w->flags & kq_world3d_flagnosubsector) != 0))
        return;
    // The recursion may move nothing: sectors are not added during a pass.
    for (int j = 0; r->portal != nullptr && j < r->nbportal; j++)
        followlink(w, r->portal[j], sector, from, portal);
}

// Projects the sector's occluders for the current camera. kq_world3d_issphereboxoccludervisible
// reads these results, so this must run first in each display of the sector.
void kq_world3d_updateoccluder(kq_tworld3d *world, int sector)
{
    kq_tworld3dsector *r = sectorat(world, sector);
    if (r == nullptr || r->occluder == nullptr)
        return;
    const float farz = static_cast<float>(ptr_teng3dview.farz);
    for (int i = 0; i < kq_xarray_getnbcell(r->occluder); i++) {
        auto *c = static_cast<kq_tworld3doccluder *>(kq_xarray_getcell(r->occluder, i, 0));
        if (c == nullptr)
            continue;
        // Cleared first, so an occluder dropped by one of the tests below stays inactive instead
        // of keeping its state from an earlier update.
        c->frameflags = 0;
        const bool sphere = c->type == kq_world3doccludertype_sphere;
        const float sx = sphere ? c->radius : c->sizex, sy = sphere ? c->radius : c->sizey,
                    sz = sphere ? c->radius : c->sizez;
        // An occluder that cannot be seen through the entry portal covers nothing there. A sphere
        // passes its radius as all three sizes.
        if (kq_world3d_issphereboxsectorvisible(world, sector, c->posx, c->posy, c->posz, c->radius, sx, sy, sz) ==
            0)
            continue;
        const float *m = world->matrix.cell;
        // Depth along the view axis: the offset from the camera times the third matrix row. Only
        // values strictly between 1 and the far limit are kept.
        const float depth = (c->posx - world->camerax) * m[6] + (c->posy - world->cameray) * m[7] +
                            (c->posz - world->cameraz) * m[8];
        if (!(depth > 1.0f && depth < farz))
            continue;
        c->frameflags |= occluderactive;
        const screensphere p = projectmin(world, c->posx, c->posy, c->posz, c->radius);
        c->spherex = p.x;
        c->spherey = p.y;
        c->spherez = p.z;
        c->sphereradius = p.radius;
        // Sphere occluders leave the box limits untouched, so these fields may be read only for
        // the other type.
        if (!sphere)
            kq_eng3d_getboxvisibilitymin(world->camerax, world->cameray, world->cameraz, &world->matrix, c->posx,
                                         c->posy, c->posz, c->sizex, c->sizey, c->sizez, &c->boxminx, &c->boxmaxx,
                                         &c->boxminy, &c->boxmaxy, &c->boxnear, &c->boxfar);
    }
}

// Answers on the scale of the visibility tests but never gives 1. Sector -1 is tested first, so it
// yields 2 even without a world.
int kq_world3d_issectorrendered(kq_tworld3d *world, int sector)
{
    if (sector == -1)
        return 2;
    return displayedsector(world, sector) ? 2 : 0;
}

// Tests a volume against the portal its sector was entered through: 0 outside it, 1 cut by its
// edge, 2 fully inside or not limited.
int kq_world3d_issphereboxsectorvisible(kq_tworld3d *world, int sector, float x, float y, float z, float radius,
                                        float sizex, float sizey, float sizez)
{
    const int first = passedsector(world, sector);
    if (first >= 0)
        return first;
    const kq_tworld3dsector &r = world->sector[sector];
    // The camera's own sector, a camera outside the sectors and a zero portal radius all mean that
    // no portal narrows the view.
    if (world->currentsector == -1 || sector == world->currentsector || r.portalsphereradius == 0.0f)
        return 2;
    const screensphere p = projectmin(world, r.portalspherex, r.portalspherey, r.portalspherez, r.portalsphereradius);
    const screensphere q = projectmax(world, x, y, z, radius);
    const float dx = q.x - p.x, dy = q.y - p.y;
    const float d2 = dx * dx + dy * dy, sum = q.radius + p.radius;
    // The circles are apart: at a distance of 30 with radii 15 and 10, 900 exceeds 625.
    if (d2 > sum * sum)
        return 0;
    // The volume's circle fits inside the portal's, as with a portal radius of 40, a distance of
    // 20 and a radius of 15.
    if (p.radius >= kq_driver_sqrt(d2) + q.radius)
        return 2;
    // The circles only cross, so the volume's box is tried against a square of the portal's
    // radius; a miss here still hides the volume.
    const screenbox b = boxmax(world, x, y, z, sizex, sizey, sizez);
    return kq_eng3d_checkboxtoboxintersection((b.minx + b.maxx) * 0.5f, (b.miny + b.maxy) * 0.5f, 0.0f,
                                              (b.maxx - b.minx) * 0.5f, (b.maxy - b.miny) * 0.5f, 0.0f, p.x, p.y,
                                              0.0f, p.radius, p.radius, 0.0f) != 0
               ? 1
               : 0;
}

// The first occluder that covers the volume ends the search with 0. A partial cover is only
// remembered, so several of them together give 1 and never add up to hidden.
int kq_world3d_issphereboxoccludervisible(kq_tworld3d *world, int sector, float x, float y, float z, float radius,
                                          float sizex, float sizey, float sizez)
{
    const int first = passedsector(world, sector);
    if (first >= 0)
        return first;
    kq_txarray *occluders = world->sector[sector].occluder;
    if (occluders == nullptr)
        return 2;
    const screenbox b = boxmax(world, x, y, z, sizex, sizey, sizez);
    const float bx = (b.maxx - b.minx) * 0.5f, by = (b.maxy - b.miny) * 0.5f, bz = (b.maxz - b.minz) * 0.5f;
    const screensphere q = projectmax(world, x, y, z, radius);
    int result = 2;
    for (int i = 0; i < kq_xarray_getnbcell(occluders); i++) {
        const auto *c = static_cast<const kq_tworld3doccluder *>(kq_xarray_getcell(occluders, i, 0));
        if (c == nullptr || (c->frameflags & occluderactive) == 0)
            continue;
        const int k = c->type == kq_world3doccludertype_sphere ? sphereoccludes(*c, q, radius, bx, by, bz)
                                                                : boxoccludes(*c, q, radius, bx, by);
        if (k == 0)
            return 0;
        if (k == 1)
            result = 1;
    }
    return result;
}

// Combines the view, portal and occluder tests, cheapest rejection first: 0 not visible, 1 partly,
// 2 wholly. For sector -1 the last two answer 2, so the view alone decides.
int kq_world3d_issphereboxvisible(kq_tworld3d *world, int sector, float x, float y, float z, float radius,
                                  float sizex, float sizey, float sizez)
{
    if (world == nullptr)
        return 0;
    const int v =
        kq_eng3d_checkspherevisibility(world->camerax, world->cameray, world->cameraz, &world->matrix, x, y, z, radius);
    if (v == 0)
        return 0;
    // The box is checked only when the sphere crosses a view limit, and the volume counts as cut
    // only if the box crosses one too.
    constexpr int crossing = kq_eng3d_visiblenearfar | kq_eng3d_visibleleftright | kq_eng3d_visibletopbottom;
    const int m = (v & crossing) != 0 && (kq_eng3d_checkboxvisibility(world->camerax, world->cameray, world->cameraz,
                                                                       &world->matrix, x, y, z, sizex, sizey, sizez) &
                                          crossing) != 0
                      ? 1
                      : 2;
    const int p = kq_world3d_issphereboxsectorvisible(world, sector, x, y, z, radius, sizex, sizey, sizez);
    if (p == 0)
        return 0;
    const int o = kq_world3d_issphereboxoccludervisible(world, sector, x, y, z, radius, sizex, sizey, sizez);
    if (o == 0)
        return 0;
    // No result is 0 at this point, so this picks the lowest of the three: 2 from the view and the
    // portal with 1 from an occluder gives 1.
    return p == 1 || o == 1 ? 1 : m;
}

// A radius of 0 means the sector was last drawn without a portal limit; the position may then be
// left from an earlier entry. An invalid sector gives zeros.
void kq_world3d_getsectorlastportalparam(kq_tworld3d *world, int sector, float *x, float *y, float *z, float *radius)
{
    const kq_tworld3dsector *r = sectorat(world, sector);
    if (x != nullptr)
        *x = r != nullptr ? r->portalspherex : 0.0f;
    if (y != nullptr)
        *y = r != nullptr ? r->portalspherey : 0.0f;
    if (z != nullptr)
        *z = r != nullptr ? r->portalspherez : 0.0f;
    if (radius != nullptr)
        *radius = r != nullptr ? r->portalsphereradius : 0.0f;
}

void kq_world3d_addomni(kq_tworld3d *world, int red, int green, int blue, float x, float y, float z, float radius)
{
    addlight(world, kq_scn3d_addomnistatic, red, green, blue, x, y, z, radius);
}

void kq_world3d_addambient(kq_tworld3d *world, int red, int green, int blue, float x, float y, float z, float radius)
{
    addlight(world, kq_scn3d_addambientstatic, red, green, blue, x, y, z, radius);
}

void kq_world3d_printstatus(kq_tworld3d *world)
{
    if (world == nullptr) {
        printline("No world3d in memory");
        return;
    }
    kq_winbox_printconsol("");
    kq_winbox_printconsol("World3d status");
    kq_winbox_printconsol("----------------");
    kq_tstr line = {};
    kq_str_copy(line, "World3d name:");
    kq_str_append(line, world->name);
    printline(line);
    // Totals cover the objects of every sector that has a scene; sectors without one add nothing
    // but still get their line further down.
    uint32_t objects = 0, faces = 0, triangles = 0, points = 0;
    for (int s = 0; world->sector != nullptr && s < world->nbsector; s++) {
        kq_tscn3d *scn3d = world->sector[s].scn3d;
        for (int i = 0; scn3d != nullptr && scn3d->obj3d != nullptr && i < scn3d->nbobj3d; i++) {
            kq_tobj3d *o = &scn3d->obj3d[i];
            objects++;
            faces += static_cast<uint32_t>(o->nbface);
            triangles += static_cast<uint32_t>(kq_obj3d_getnbtriangle(o));
            points += static_cast<uint32_t>(o->nbpoint);
        }
    }
    printcount("Nb textures:", world->nbmaterial);
    printcount("Total objects:", static_cast<int>(objects));
    printcount("Total faces:", static_cast<int>(faces));
    printcount("Total triangles:", static_cast<int>(triangles));
    printcount("Total vertexs:", static_cast<int>(points));
    printcount("Nb sector:", world->nbsector);
    for (int s = 0; world->sector != nullptr && s < world->nbsector; s++) {
        const kq_tworld3dsector &r = world->sector[s];
        kq_tstr text = {};
        kq_str_copy(text, "  world3dsector ");
        kq_str_appenddec(text, s);
        kq_str_append(text, " ");
        if (r.scn3d != nullptr)
            kq_str_append(text, r.scn3d->name);
        kq_str_append(text, " link: ");
        // Each link prints as portal object and target sector, so object 5 leading to sector 2
        // shows as "5/2 ".
        for (int j = 0; r.portal != nullptr && j < r.nbportal; j++) {
            kq_str_appenddec(text, r.portal[j].portalobj3d);
            kq_str_append(text, "/");
            kq_str_appenddec(text, r.portal[j].target);
            kq_str_append(text, " ");
        }
        printline(text);
    }
}
