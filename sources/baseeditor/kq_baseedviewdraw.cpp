// What each view of the 3D view draws after its layout and grid: the level
// with its translucent volumes, edge and collision passes (else the world
// or the scene alone), then the marks over the frame. Every line, point,
// circle, box and text goes through one call here, so a test can see them
// all; the volumes have a hook of their own.

#include <cstring>

#include "kq_actor.h"
#include "kq_automat.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_eventbox.h"
#include "kq_field.h"
#include "kq_light.h"
#include "kq_math.h"
#include "kq_model.h"
#include "kq_path.h"
#include "kq_pathfind.h"
#include "kq_render.h"
#include "kq_scn3d.h"
#include "kq_skin.h"
#include "kq_sys.h"
#include "kq_world3d.h"

namespace {

// Null while nobody listens; the marks are drawn either way. The user pointer is only handed back
// to the hook.
kq_tbaseedmarkhook kq_baseed_hook = nullptr;
void *kq_baseed_hookuser = nullptr;

// Fields a kind does not use stay zero, b among them when it is null. The mark lives on this stack
// frame and its text may be the caller's local buffer, so a hook that wants to keep either must
// copy it before returning.
void kq_baseed_tellmark(kq_tbaseedmarkkind kind, const float a[3], const float b[3], float radius, const char *text,
                        int colour)
{
    if (kq_baseed_hook == nullptr)
        return;
    kq_tbaseedmark mark{};
    mark.kind = kind;
    std::memcpy(mark.a, a, sizeof(mark.a));
    if (b != nullptr)
        std::memcpy(mark.b, b, sizeof(mark.b));
    mark.radius = radius;
    mark.text = text;
    mark.colour = colour;
    kq_baseed_hook(kq_baseed_hookuser, &mark);
}

} // namespace

// Fills the one matrix that all the 3D marks project through. They take only the position from
// their view argument, so drawing with another view without calling this first would mix its
// position with the former view's angles.
void kq_baseed_viewmatrix(const kq_tbaseedview *view)
{
    kq_math_angletomatrixxzy(ptr_tbaseed.viewmatrix, view->ang[0], view->ang[1], view->ang[2]);
}

// Most callers test the result against 0, so a negative value counts as on too.
int kq_baseed_option(const char *key)
{
    return kq_field_getnamedkeyint(kq_sys_getfield(), key, -1);
}

// Gives the 16-bit pixel that the marks take, not the packed a, r, g, b value that goes with the
// volumes.
int kq_baseed_colour(int r, int g, int b)
{
    return kq_bitmap_pixelconvert24to16(r, g, b);
}

// A new hook replaces the former one, and null switches the reports off.
void kq_baseed_setmarkhook(kq_tbaseedmarkhook hook, void *user)
{
    kq_baseed_hook = hook;
    kq_baseed_hookuser = user;
}

// The hook is told first and gets the ends in level coordinates, as passed in, so it sees a line
// even if none of it lands on the screen. The other marks follow the same order.
void kq_baseed_markline3d(const kq_tbaseedview *view, float x1, float y1, float z1, float x2, float y2, float z2,
                          int colour)
{
    const float a[3] = {x1, y1, z1};
    const float b[3] = {x2, y2, z2};
    kq_baseed_tellmark(kq_baseed_markkindline3d, a, b, 0.0f, nullptr, colour);
    kq_render_fastline3d(view->pos[0], view->pos[1], view->pos[2], ptr_tbaseed.viewmatrix, x1, y1, z1, x2, y2, z2,
                         colour);
}

// b is passed as null and reads as zeros in the hook.
void kq_baseed_markpoint3d(const kq_tbaseedview *view, float x, float y, float z, int colour)
{
    const float a[3] = {x, y, z};
    kq_baseed_tellmark(kq_baseed_markkindpoint3d, a, nullptr, 0.0f, nullptr, colour);
    kq_render_fastpoint3d(view->pos[0], view->pos[1], view->pos[2], ptr_tbaseed.viewmatrix, x, y, z, colour);
}

// The radius travels in its own field; b stays zero.
void kq_baseed_marksphere3d(const kq_tbaseedview *view, float x, float y, float z, float radius, int colour)
{
    const float a[3] = {x, y, z};
    kq_baseed_tellmark(kq_baseed_markkindsphere3d, a, nullptr, radius, nullptr, colour);
    kq_render_fastsphere3d(view->pos[0], view->pos[1], view->pos[2], ptr_tbaseed.viewmatrix, x, y, z, radius,
                           colour);
}

// For this kind b holds the half sizes, not an opposite corner.
void kq_baseed_markbox3d(const kq_tbaseedview *view, float x, float y, float z, float halfx, float halfy, float halfz,
                         int colour)
{
    const float a[3] = {x, y, z};
    const float b[3] = {halfx, halfy, halfz};
    kq_baseed_tellmark(kq_baseed_markkindbox3d, a, b, 0.0f, nullptr, colour);
    kq_render_fastbox3d(view->pos[0], view->pos[1], view->pos[2], ptr_tbaseed.viewmatrix, x, y, z, halfx, halfy,
                        halfz, colour);
}

void kq_baseed_markprint3d(const kq_tbaseedview *view, float x, float y, float z, const char *text, int colour)
{
    // The text goes through a bounded copy, so a long name is cut to kq_str_size - 1 characters
    // and null prints as an empty label. The hook receives the cut text, the same that is drawn.
    char label[kq_str_size];
    std::strncpy(label, text != nullptr ? text : "", sizeof(label) - 1);
    // strncpy writes no terminator when the text fills the buffer.
    label[sizeof(label) - 1] = 0;
    const float a[3] = {x, y, z};
    kq_baseed_tellmark(kq_baseed_markkindprint3d, a, nullptr, 0.0f, label, colour);
    kq_render_fastprint3d(view->pos[0], view->pos[1], view->pos[2], ptr_tbaseed.viewmatrix, x, y, z,
                          reinterpret_cast<const int8_t *>(label), colour);
}

// Coordinates count from the corner of the clip rectangle, not of the screen; kq_baseed_outline
// subtracts that corner for this reason. The hook gets them with z = 0.
void kq_baseed_markline2d(float x1, float y1, float x2, float y2, int colour)
{
    const float a[3] = {x1, y1, 0.0f};
    const float b[3] = {x2, y2, 0.0f};
    kq_baseed_tellmark(kq_baseed_markkindline2d, a, b, 0.0f, nullptr, colour);
    kq_render_fastline2d(x1, y1, x2, y2, colour);
}

void kq_baseed_markpoint2d(float x, float y, int colour)
{
    const float a[3] = {x, y, 0.0f};
    kq_baseed_tellmark(kq_baseed_markkindpoint2d, a, nullptr, 0.0f, nullptr, colour);
    kq_render_fastpoint2d(x, y, colour);
}

void kq_baseed_marksphere2d(float x, float y, float radius, int colour)
{
    const float a[3] = {x, y, 0.0f};
    kq_baseed_tellmark(kq_baseed_markkindsphere2d, a, nullptr, radius, nullptr, colour);
    kq_render_fastsphere2d(x, y, radius, colour);
}

// ---- the scene passes and their translucent volumes ----

namespace {

// Separate from the mark hook: it also hears of colour changes and of the start of passes, so the
// order of its calls tells which pass and colour a volume belongs to.
kq_tbaseedvolumehook kq_baseed_volumehook = nullptr;
void *kq_baseed_volumeuser = nullptr;

// A colour or pass record has no geometry; a and b are then null and stay zero in the record.
void kq_baseed_tellvolume(kq_tbaseedvolumekind kind, const float a[3], const float b[3], int colour)
{
    if (kq_baseed_volumehook == nullptr)
        return;
    kq_tbaseedvolume volume{};
    volume.kind = kind;
    if (a != nullptr)
        std::memcpy(volume.a, a, sizeof(volume.a));
    if (b != nullptr)
        std::memcpy(volume.b, b, sizeof(volume.b));
    volume.colour = colour;
    kq_baseed_volumehook(kq_baseed_volumeuser, &volume);
}

// The colour of the volumes that follow, packed a, r, g, b for the hook.
int kq_baseed_volumecolour(int a, int r, int g, int b)
{
    // Sets render state that holds until the next call, so it must come before the shapes it
    // colours. The value returned is only for the hook's records.
    kq_render_shader(0, 0, a, r, g, b, kq_baseed_volumeshader);
    // 64, 0, 0, 128 becomes 0x40000080. The unsigned casts keep an alpha of 128 or more from being
    // shifted into the sign of an int.
    const int packed = static_cast<int>(static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 |
                                        static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b));
    kq_baseed_tellvolume(kq_baseed_volumekindcolour, nullptr, nullptr, packed);
    return packed;
}

// Volumes go through the renderer's own camera, unlike the marks, which are handed the position
// and matrix at each call. Every group sets it before its first shape.
void kq_baseed_volumecamera(const kq_tbaseedview *view)
{
    kq_baseed_viewmatrix(view);
    kq_render_camera(view->pos[0], view->pos[1], view->pos[2], ptr_tbaseed.viewmatrix);
}

// The radius is reported three times in b, so the hook can read spheres and boxes alike as half
// sizes.
void kq_baseed_volumesphere(float x, float y, float z, float radius, int colour)
{
    const float a[3] = {x, y, z};
    const float b[3] = {radius, radius, radius};
    kq_baseed_tellvolume(kq_baseed_volumekindsphere, a, b, colour);
    kq_render_sphere(x, y, z, radius, 6);
}

// Six quads, each corner a sign triple of the half sizes, in this winding.
constexpr int8_t kq_baseed_boxface[6][4][3] = {
    {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}},
    {{1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}},
    {{1, 1, 1}, {1, 1, -1}, {-1, 1, -1}, {-1, 1, 1}},
    {{1, -1, 1}, {-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}},
    {{1, 1, 1}, {1, -1, 1}, {1, -1, -1}, {1, 1, -1}},
    {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}},
};

// Each corner is turned about the box's centre first and moved to p afterwards. With half sizes
// 10, 20, 30 the corner {1, -1, 1} starts as 10, -20, 30. The vertices are plain white: the
// visible colour comes from the last kq_baseed_volumecolour, and the colour argument goes to the
// hook alone.
void kq_baseed_volumebox(const float p[3], const float half[3], const int ang[3], int colour)
{
    kq_baseed_tellvolume(kq_baseed_volumekindbox, p, half, colour);
    for (const auto &face : kq_baseed_boxface) {
        kq_render_begin(1);
        for (const auto &s : face) {
            float x = 0, y = 0, z = 0;
            kq_math_rotatepoint3d(s[0] * half[0], s[1] * half[1], s[2] * half[2], ang[0], ang[1], ang[2], &x, &y,
                                  &z);
            kq_render_vertex(p[0] + x, p[1] + y, p[2] + z, 255, 255, 255, 255);
        }
        kq_render_end();
    }
}

// Position and size come from the same calls that tell where the actor stands and how far it
// reaches, so the volume turns with the actor's first angles while the upright prism of
// kq_baseed_actormarkers does not.
void kq_baseed_actorvolumes(kq_tbase *base, const kq_tbaseedview *view)
{
    kq_baseed_volumecamera(view);
    for (int i = 0; i < kq_base_getnbactor(base); i++) {
        kq_tactor *actor = kq_base_getindexedactor(base, i);
        // Set inside the loop, so the hook gets one colour record for each actor, also for an
        // actor that then draws nothing.
        const int colour = kq_baseed_volumecolour(64, 0, 0, 128);
        float p[3], half[3], radius = 0;
        int ang[3];
        kq_actor_getfirstpos(actor, &p[0], &p[1], &p[2]);
        kq_actor_getfirstang(actor, &ang[0], &ang[1], &ang[2]);
        kq_actor_getboundingsize(actor, &half[0], &half[1], &half[2], &radius);
        // One side of at least 0.5 is enough for a box: 0.2, 0.2, 3 draws one. With all sides
        // smaller the radius decides, and if that is under 0.5 too the actor has no volume.
        if (half[0] >= 0.5f || half[1] >= 0.5f || half[2] >= 0.5f)
            kq_baseed_volumebox(p, half, ang, colour);
        else if (radius >= 0.5f)
            kq_baseed_volumesphere(p[0], p[1], p[2], radius, colour);
    }
}

// A sphere of radius 10 at each key. A null path ends its inner loop before the first key.
void kq_baseed_pathvolumes(kq_tbase *base, const kq_tbaseedview *view)
{
    kq_baseed_volumecamera(view);
    const int colour = kq_baseed_volumecolour(64, 0, 255, 255);
    for (int i = kq_base_getnbpath(base) - 1; i >= 0; i--) {
        kq_tpath *path = kq_base_getindexedpath(base, i);
        for (int k = 0; path != nullptr && k < kq_path_getnbkey(path); k++) {
            float x, y, z;
            int ax, ay, az;
            kq_path_getkey(path, k, &x, &y, &z, &ax, &ay, &az);
            kq_baseed_volumesphere(x, y, z, 10, colour);
        }
    }
}

// Like the paths, but each sphere has the node's own radius, so the drawing shows the room the
// node really covers.
void kq_baseed_pathfindvolumes(kq_tbase *base, const kq_tbaseedview *view)
{
    kq_baseed_volumecamera(view);
    const int colour = kq_baseed_volumecolour(64, 0, 255, 192);
    for (int i = kq_base_getnbpathfind(base) - 1; i >= 0; i--) {
        kq_tpathfind *pathfind = kq_base_getindexedpathfind(base, i);
        for (int n = 0; pathfind != nullptr && n < kq_pathfind_getnbnode(pathfind); n++) {
            float x, y, z;
            kq_pathfind_getnodepos(pathfind, n, &x, &y, &z);
            kq_baseed_volumesphere(x, y, z, kq_pathfind_getnoderadius(pathfind, n), colour);
        }
    }
}

void kq_baseed_eventboxvolumes(kq_tbase *base, const kq_tbaseedview *view)
{
    kq_baseed_volumecamera(view);
    for (int i = 0; i < kq_base_getnbeventbox(base); i++) {
        kq_teventbox *box = kq_base_getindexedeventbox(base, i);
        // Green when the collision id is 0, orange otherwise; kq_baseed_eventboxmarkers follows
        // the same rule for its points.
        const int colour = kq_eventbox_getcollisionid(box) == 0 ? kq_baseed_volumecolour(64, 0, 255, 0)
                                                                 : kq_baseed_volumecolour(64, 255, 64, 0);
        float p[3], half[3];
        int ang[3];
        kq_eventbox_getfirstpos(box, &p[0], &p[1], &p[2]);
        // Type 0 is a turned box, type 1 a sphere. Any other type draws no volume, although its
        // colour has been set.
        if (kq_eventbox_gettype(box) == 0) {
            kq_eventbox_getsize(box, &half[0], &half[1], &half[2]);
            kq_eventbox_getang(box, &ang[0], &ang[1], &ang[2]);
            kq_baseed_volumebox(p, half, ang, colour);
        } else if (kq_eventbox_gettype(box) == 1) {
            kq_baseed_volumesphere(p[0], p[1], p[2], kq_eventbox_getradius(box), colour);
        }
    }
}

// The lights' own spheres; in the edge pass also the reach of each light.
void kq_baseed_lightvolumes(kq_tbase *base, const kq_tbaseedview *view, bool reach)
{
    // The small spheres come first, all of radius 10. They mark where the lights stand and say
    // nothing of their strength.
    kq_baseed_volumecamera(view);
    int colour = kq_baseed_volumecolour(64, 255, 255, 0);
    for (int i = 0; i < kq_base_getnblight(base); i++) {
        float x, y, z;
        kq_light_getpos(kq_base_getindexedlight(base, i), &x, &y, &z);
        kq_baseed_volumesphere(x, y, z, 10, colour);
    }
    if (!reach)
        return;
    // Alpha drops from 64 to 16, because these spheres can be large and overlap; the lights inside
    // them have to stay visible.
    colour = kq_baseed_volumecolour(16, 255, 255, 0);
    for (int i = 0; i < kq_base_getnblight(base); i++) {
        kq_tlight *light = kq_base_getindexedlight(base, i);
        float x, y, z;
        kq_light_getpos(light, &x, &y, &z);
        kq_baseed_volumesphere(x, y, z, kq_light_getradius(light), colour);
    }
}

// Same alpha and colour as the path keys; here the spheres mark the positions of the level's
// shadows.
void kq_baseed_shadowvolumes(kq_tbase *base, const kq_tbaseedview *view)
{
    kq_baseed_volumecamera(view);
    const int colour = kq_baseed_volumecolour(64, 0, 255, 255);
    for (int i = 0; i < kq_base_getnbshadow(base); i++) {
        float x, y, z;
        kq_base_getshadowpos(base, i, &x, &y, &z);
        kq_baseed_volumesphere(x, y, z, 10, colour);
    }
}

// Must run between the start and end of the level's display, where kq_baseed_levelpass calls it.
// The options are read for each pass, and only the lights care about reach.
void kq_baseed_volumes(kq_tbase *base, const kq_tbaseedview *view, bool reach)
{
    if (kq_baseed_option("baseeditor_displaycollision") != 0)
        kq_baseed_actorvolumes(base, view);
    if (kq_baseed_option("baseeditor_displaypath") != 0)
        kq_baseed_pathvolumes(base, view);
    if (kq_baseed_option("baseeditor_displaypathfind") != 0)
        kq_baseed_pathfindvolumes(base, view);
    if (kq_baseed_option("baseeditor_displayeventbox") != 0)
        kq_baseed_eventboxvolumes(base, view);
    if (kq_baseed_option("baseeditor_displaylight") != 0)
        kq_baseed_lightvolumes(base, view, reach);
    // Not among the declared options: absent, it reads 0.
    if (kq_baseed_option("baseeditor_displayshadow") != 0)
        kq_baseed_shadowvolumes(base, view);
}

// A swap, not a setting: a second call brings every object back to where it was, as long as
// nothing else hid or showed one in between. A null scene is passed over.
void kq_baseed_togglehidden(kq_tscn3d *scene)
{
    for (int i = 0; scene != nullptr && i < kq_scn3d_getnbobj3d(scene); i++) {
        kq_tobj3d *obj = kq_scn3d_getindexedobj3d(scene, i);
        if (obj == nullptr)
            continue;
        if (kq_obj3d_ishidden(obj) != 0)
            kq_obj3d_unhide(obj);
        else
            kq_obj3d_hide(obj);
    }
}

// Every sector scene of the world and every level of every model's skin:
// the objects the level hides, its collision geometry, swap with the shown.
void kq_baseed_togglecollision(kq_tbase *base, kq_tworld3d *world)
{
    for (int s = 0; s < kq_world3d_getnbsector(world); s++)
        kq_baseed_togglehidden(kq_world3d_getsectorscn3d(kq_world3d_getindexedsector(world, s)));
    for (int m = 0; m < kq_base_getnbmodel(base); m++) {
        kq_tskin *skin = kq_model_getskin(kq_base_getindexedmodel(base, m));
        // A missing skin is skipped, and a missing level is caught as a null scene by the callee.
        for (int level = 0; skin != nullptr && level < 3; level++)
            kq_baseed_togglehidden(kq_skin_getscn3d(skin, level));
    }
}

// False when the engine already draws wireframe, where a second pass would only repeat the first.
// Of the four views that leaves view 3, the solid one. It also means the callers can go back to
// the z-buffer afterwards.
bool kq_baseed_edgepass()
{
    return (kq_eng3d_getflag() & kq_eng3d_flagwireframe) == 0 && kq_baseed_option("baseeditor_edgedface") != 0;
}

// The level's display is nested inside the world's, and the volumes are drawn before either one
// ends. The multipass display comes last, once both are closed. edge changes only the record for
// the hook and the reach of the lights; the wireframe mode itself is set by the caller.
void kq_baseed_levelpass(kq_tbase *base, kq_tworld3d *world, const kq_tbaseedview *view, bool edge)
{
    kq_baseed_tellvolume(edge ? kq_baseed_volumekindedgepass : kq_baseed_volumekindlevelpass, nullptr, nullptr, 0);
    kq_world3d_startdisplay(world, 0);
    kq_base_startdisplay(base, 0);
    kq_baseed_volumes(base, view, edge);
    kq_base_enddisplay(base, 0);
    kq_world3d_enddisplay(world, 1);
    kq_base_multipassdisplay(base);
}

// Returns 1 when the level was drawn and 0 when it has no world. The view's camera is written into
// the level in both cases; kq_baseed_display puts the old one back after the last view.
int kq_baseed_basepasses(kq_tbase *base, const kq_tbaseedview *view)
{
    kq_base_setcamerapos(base, view->pos[0], view->pos[1], view->pos[2]);
    kq_base_setcameraang(base, view->ang[0], view->ang[1], view->ang[2]);
    kq_tworld3d *world = kq_base_getworld3d(base);
    if (world == nullptr)
        return 0;
    kq_baseed_levelpass(base, world, view, false);
    if (!kq_baseed_edgepass())
        return 1;
    kq_eng3d_switchtowireframe();
    kq_baseed_levelpass(base, world, view, true);
    // Hidden objects are shown and the shown ones hidden for one wireframe display, which then
    // draws the collision geometry alone. The second toggle must follow on every path, or the
    // level would stay inverted for the next view.
    if (kq_baseed_option("baseeditor_displaycollision") != 0) {
        kq_baseed_togglecollision(base, world);
        kq_baseed_tellvolume(kq_baseed_volumekindcollisionpass, nullptr, nullptr, 0);
        kq_base_startdisplay(base, 0);
        kq_base_enddisplay(base, 0);
        kq_base_multipassdisplay(base);
        kq_baseed_togglecollision(base, world);
    }
    // kq_baseed_edgepass let us in only outside wireframe, so this restores the solid mode for
    // whatever comes next.
    kq_eng3d_switchtozbuffer();
    return 1;
}

// The world alone has no actors, volumes or collision pass: it is displayed once, and a second
// time in wireframe when edges are wanted.
void kq_baseed_worldpasses(kq_tworld3d *world, const kq_tbaseedview *view)
{
    kq_world3d_setcamera(world, view->pos[0], view->pos[1], view->pos[2], view->ang[0], view->ang[1], view->ang[2]);
    kq_world3d_startdisplay(world, 0);
    kq_world3d_enddisplay(world, 1);
    if (!kq_baseed_edgepass())
        return;
    kq_eng3d_switchtowireframe();
    kq_world3d_startdisplay(world, 0);
    kq_world3d_enddisplay(world, 1);
    kq_eng3d_switchtozbuffer();
}

// A scene by itself has no start and end of its own here, so the engine's 3D bracket is opened
// around it.
void kq_baseed_scenedisplay(kq_tscn3d *scene)
{
    kq_eng3d_begin3d();
    kq_scn3d_display(scene);
    kq_eng3d_end3d();
}

// The faces of a displayed object that face the view, each a closed line
// through its points, from the clip rectangle's corner.
void kq_baseed_outline(kq_tscn3d *scene, int index, int colour)
{
    kq_tobj3d *obj = kq_scn3d_getindexedobj3d(scene, index);
    // The outline uses projected points, which are those of this view only if the object was
    // displayed in it.
    if (obj == nullptr || kq_obj3d_isdisplay(obj) == 0)
        return;
    // Projected points are in screen coordinates while the 2D marks count from the clip corner:
    // with the clip starting at 397, a point at 450 is drawn at 53.
    const float left = static_cast<float>(kq_eng3d_getclippingxmin());
    const float top = static_cast<float>(kq_eng3d_getclippingymin());
    for (int f = 0; f < kq_obj3d_getnbface(obj); f++) {
        // Fewer than three points give no side to face the view with.
        const int nb = kq_obj3d_getnbpointface(obj, f);
        if (nb < 3)
            continue;
        float x[3], y[3], z;
        for (int c = 0; c < 3; c++)
            kq_obj3d_getpointdst2d(obj, kq_obj3d_getpointfaceindex(obj, f, c), &x[c], &y[c], &z);
        // The sign of the cross product of the first two edges tells the winding on the screen.
        // Points 0,0 then 10,0 then 0,10 give 100 and the face is skipped; in the reverse order
        // they give -100 and it is drawn. A face seen exactly edge on gives 0 and is drawn.
        if ((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]) > 0)
            continue;
        for (int c = 0; c < nb; c++) {
            float x1, y1, x2, y2;
            kq_obj3d_getpointdst2d(obj, kq_obj3d_getpointfaceindex(obj, f, c), &x1, &y1, &z);
            // The remainder closes the line: in a face of four points the last edge runs from
            // point 3 back to point 0.
            kq_obj3d_getpointdst2d(obj, kq_obj3d_getpointfaceindex(obj, f, (c + 1) % nb), &x2, &y2, &z);
            kq_baseed_markline2d(x1 - left, y1 - top, x2 - left, y2 - top, colour);
        }
    }
}

// The outlines come after the display because they need the points it projected.
void kq_baseed_scenepasses(kq_tscn3d *scene, const kq_tbaseedview *view)
{
    kq_scn3d_setcamera(scene, view->pos[0], view->pos[1], view->pos[2], view->ang[0], view->ang[1], view->ang[2]);
    kq_baseed_scenedisplay(scene);
    if (kq_baseed_edgepass()) {
        kq_eng3d_switchtowireframe();
        kq_baseed_scenedisplay(scene);
        kq_eng3d_switchtozbuffer();
    }
    const int kind = kq_baseed_selectkindobj3d;
    for (int n = 0; n < kq_baseed_getnbselected(kind); n++)
        kq_baseed_outline(scene, kq_baseed_getindexedselected(n, kind), kq_baseed_colour(127, 0, 64));
    // Drawn last, so that the brighter colour of the current object covers the darker one it may
    // have received in the loop.
    kq_baseed_outline(scene, kq_baseed_getcurrentselected(kind), kq_baseed_colour(255, 0, 128));
}

} // namespace

// Independent of kq_baseed_setmarkhook; one can be set without the other.
void kq_baseed_setvolumehook(kq_tbaseedvolumehook hook, void *user)
{
    kq_baseed_volumehook = hook;
    kq_baseed_volumeuser = user;
}

// Follows the same preference as kq_baseed_installdisplay: level, then world, then scene. Only a
// level with a world returns 1, which is what allows the markers; a world or scene alone always
// gives 0.
int kq_baseed_viewpasses(kq_tbase *base, const kq_tbaseedview *view)
{
    if (base != nullptr)
        return kq_baseed_basepasses(base, view);
    if (ptr_tbaseed.ptrworld3d != nullptr)
        kq_baseed_worldpasses(ptr_tbaseed.ptrworld3d, view);
    else if (ptr_tbaseed.ptrscn3d != nullptr)
        kq_baseed_scenepasses(ptr_tbaseed.ptrscn3d, view);
    return 0;
}

// ---- the markers over the frame ----

namespace {

constexpr int kq_baseed_white[3] = {255, 255, 255};

int kq_baseed_whitecolour()
{
    return kq_baseed_colour(kq_baseed_white[0], kq_baseed_white[1], kq_baseed_white[2]);
}

// The display poses an actor by this clock; the editor runs no frame of
// the level, so the view itself moves it or holds it at the start.
void kq_baseed_animateactors(kq_tbase *base)
{
    const bool animate = kq_baseed_option("baseeditor_animateactor") != 0;
    const int t = animate ? kq_sys_gettimer() : 0;
    for (int i = 0; i < kq_base_getnbactor(base); i++) {
        kq_tactor *actor = kq_base_getindexedactor(base, i);
        // With the option off the clock is set to 0 rather than left alone, so an actor stopped in
        // the middle of a move goes back to its first pose.
        if (actor != nullptr)
            actor->lastcount = animate ? kq_math_wrapadd(actor->lastcount, t) : 0;
    }
}

// The level's model at the actor's index: the cached pointer may name a
// model since deleted, and an index outside the list names none.
kq_tmodel *kq_baseed_actormodel(kq_tbase *base, kq_tactor *actor)
{
    return kq_base_getindexedmodel(base, kq_actor_getmodelindex(actor));
}

// Eight columns round the vertical through p from y + top up to y - h,
// and the two rings between them.
void kq_baseed_prism(const kq_tbaseedview *view, const float p[3], float r, float h, float top, int colour)
{
    // 1024 is an eighth of a turn, so for r = 100 the diagonal corners lie at about 70.7 on both
    // axes. The ring lists the corners in order round the circle; the neighbour lookup below
    // depends on it.
    const float k = kq_math_getfcos(1024) * r;
    const float ring[8][2] = {{r, 0}, {k, k}, {0, r}, {-k, k}, {-r, 0}, {-k, -k}, {0, -r}, {k, -k}};
    for (int c = 0; c < 8; c++) {
        const float *a = ring[c];
        // Column 7 joins back to column 0, which closes both rings.
        const float *b = ring[(c + 1) % 8];
        kq_baseed_markline3d(view, p[0] + a[0], p[1] + top, p[2] + a[1], p[0] + a[0], p[1] - h, p[2] + a[1], colour);
        kq_baseed_markline3d(view, p[0] + a[0], p[1] + top, p[2] + a[1], p[0] + b[0], p[1] + top, p[2] + b[1],
                             colour);
        kq_baseed_markline3d(view, p[0] + a[0], p[1] - h, p[2] + a[1], p[0] + b[0], p[1] - h, p[2] + b[1], colour);
    }
}

// Without a collision sphere of its own the actor gets one of the cylinder's radius r. Otherwise
// the sphere sits at height c, and a second one touches the top of the cylinder.
void kq_baseed_actorspheres(const kq_tbaseedview *view, kq_tautomat *automat, const float p[3], float r, float h,
                            int colour)
{
    const float big = kq_automat_getcolsphere(automat);
    const float c = kq_automat_getcolposition(automat);
    if (big <= 0) {
        kq_baseed_marksphere3d(view, p[0], p[1] + c, p[2], r, colour);
        return;
    }
    // The upper sphere is added only if its centre lies above the top of the lower one. With big =
    // 30 and c = -30 the lower top is 60 up; h = 100 puts the upper centre at 70, so both are
    // drawn, while h = 50 puts it at 20 and one is enough.
    if (big - c < h - big)
        kq_baseed_marksphere3d(view, p[0], p[1] - h + big, p[2], big, colour);
    kq_baseed_marksphere3d(view, p[0], p[1] + c, p[2], big, colour);
}

void kq_baseed_actormarkers(kq_tbase *base, const kq_tbaseedview *view)
{
    kq_baseed_viewmatrix(view);
    char label[kq_str_size];
    for (int i = 0; i < kq_base_getnbactor(base); i++) {
        kq_tactor *actor = kq_base_getindexedactor(base, i);
        if (actor == nullptr)
            continue;
        float p[3];
        kq_actor_getfirstpos(actor, &p[0], &p[1], &p[2]);
        kq_tmodel *model = kq_baseed_actormodel(base, actor);
        if (model != nullptr) {
            float h = 0, r = 0;
            kq_model_getcolcylinder(model, &h, &r);
            // The cylinder normally rises from the actor's position, y - h being up. When mirrored
            // it reaches as far below, which makes it 2h tall.
            const float top = kq_model_getflagmirrorcolcylinder(model) != 0 ? h : 0.0f;
            // Red for a selected actor; 0 is the selection kind of actors, the same number
            // kq_baseed_anchor uses.
            const int colour = kq_baseed_isselected(i, 0) != 0 ? kq_baseed_colour(255, 0, 0)
                                                                : kq_baseed_colour(128, 128, 128);
            kq_tautomat *automat = kq_actor_getptrautomat(actor);
            if (automat != nullptr)
                kq_baseed_actorspheres(view, automat, p, r, h, colour);
            kq_baseed_prism(view, p, r, h, top, colour);
        }
        // An actor without a model gets no shapes but still has its label, with empty brackets
        // after the name.
        kq_str_copy(label, kq_actor_getname(actor));
        kq_str_append(label, "(");
        kq_str_append(label, model != nullptr ? kq_model_getname(model) : "");
        kq_str_append(label, ")");
        kq_baseed_markprint3d(view, p[0], p[1], p[2], label, kq_baseed_whitecolour());
    }
}

void kq_baseed_pathmarkers(kq_tbase *base, const kq_tbaseedview *view)
{
    kq_baseed_viewmatrix(view);
    char label[kq_str_size];
    for (int i = kq_base_getnbpath(base) - 1; i >= 0; i--) {
        kq_tpath *path = kq_base_getindexedpath(base, i);
        if (path == nullptr)
            continue;
        const int nb = kq_path_getnbkey(path);
        float x[2], y[2], z[2];
        int a[3];
        // Lines join neighbouring keys, one fewer than there are keys; a path of one key has none.
        // The angles are read only because the call returns them.
        for (int k = 0; k + 1 < nb; k++) {
            kq_path_getkey(path, k, &x[0], &y[0], &z[0], &a[0], &a[1], &a[2]);
            kq_path_getkey(path, k + 1, &x[1], &y[1], &z[1], &a[0], &a[1], &a[2]);
            kq_baseed_markline3d(view, x[0], y[0], z[0], x[1], y[1], z[1], kq_baseed_colour(0, 255, 255));
        }
        for (int k = 0; k < nb; k++) {
            kq_path_getkey(path, k, &x[0], &y[0], &z[0], &a[0], &a[1], &a[2]);
            kq_str_inttodec(label, k);
            // The path's name appears once, at its middle key: of five keys, key 2 reads "2 - "
            // and the name. A single key is its own middle and carries it as well.
            if (k == nb / 2) {
                kq_str_append(label, " - ");
                kq_str_append(label, kq_path_getname(path));
            }
            kq_baseed_markprint3d(view, x[0], y[0], z[0], label, kq_baseed_whitecolour());
        }
    }
}

// Four lines converge on the target from points around the node, the
// link's radius away along the link turned a quarter each way.
void kq_baseed_linkmarkers(const kq_tbaseedview *view, kq_tpathfind *pathfind, int n)
{
    // Quarter turns both ways about y and about x.
    static constexpr int turns[4][3] = {{0, 2048, 0}, {0, -2048, 0}, {2048, 0, 0}, {-2048, 0, 0}};
    float p[3];
    kq_pathfind_getnodepos(pathfind, n, &p[0], &p[1], &p[2]);
    for (int k = 0; k < kq_pathfind_getnodenblink(pathfind, n); k++) {
        float t[3];
        kq_pathfind_getnodepos(pathfind, kq_pathfind_getnodelink(pathfind, n, k), &t[0], &t[1], &t[2]);
        float d[3] = {t[0] - p[0], t[1] - p[1], t[2] - p[2]};
        const float length = kq_driver_sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const float radius = kq_pathfind_getnodelinkradius(pathfind, n, k);
        // Scales the link's direction to the radius: 30, 0, 40 has length 50, and with radius 10
        // becomes 6, 0, 8. Two nodes at the same place give length 0; the zeros are then kept
        // undivided and the lines shrink to a point.
        for (float &c : d)
            c = (length != 0 ? c / length : c) * radius;
        for (const auto &turn : turns) {
            // A matrix of its own, since the line call below still projects through
            // ptr_tbaseed.viewmatrix.
            kq_math_angletomatrixyzx(ptr_tbaseed.markermatrix, turn[0], turn[1], turn[2]);
            float o[3];
            kq_math_matrixtransform3d(ptr_tbaseed.markermatrix, d[0], d[1], d[2], &o[0], &o[1], &o[2]);
            kq_baseed_markline3d(view, p[0] + o[0], p[1] + o[1], p[2] + o[2], t[0], t[1], t[2],
                                 kq_baseed_colour(0, 255, 128));
        }
    }
}

void kq_baseed_pathfindmarkers(kq_tbase *base, const kq_tbaseedview *view)
{
    kq_baseed_viewmatrix(view);
    for (int i = kq_base_getnbpathfind(base) - 1; i >= 0; i--) {
        kq_tpathfind *pathfind = kq_base_getindexedpathfind(base, i);
        if (pathfind == nullptr)
            continue;
        const int nb = kq_pathfind_getnbnode(pathfind);
        // All links of the graph first, then the names, so that no line crosses a label drawn
        // earlier.
        for (int n = 0; n < nb; n++)
            kq_baseed_linkmarkers(view, pathfind, n);
        for (int n = 0; n < nb; n++) {
            float x, y, z;
            kq_pathfind_getnodepos(pathfind, n, &x, &y, &z);
            kq_baseed_markprint3d(view, x, y, z, kq_pathfind_getnodename(pathfind, n), kq_baseed_whitecolour());
        }
    }
}

// Builds no view matrix and relies on the one kq_baseed_viewmarkers set up for this view.
void kq_baseed_eventboxmarkers(kq_tbase *base, const kq_tbaseedview *view)
{
    for (int i = 0; i < kq_base_getnbeventbox(base); i++) {
        kq_teventbox *box = kq_base_getindexedeventbox(base, i);
        float x, y, z;
        kq_eventbox_getfirstpos(box, &x, &y, &z);
        const int colour = kq_eventbox_getcollisionid(box) == 0 ? kq_baseed_colour(0, 255, 0)
                                                                 : kq_baseed_colour(255, 64, 0);
        kq_baseed_markpoint3d(view, x, y, z, colour);
        kq_baseed_markprint3d(view, x, y, z, kq_eventbox_getname(box), kq_baseed_whitecolour());
    }
}

// Also relies on the matrix set by the caller. Shadows are marked here too, so their points and
// names follow the light option, whereas their volumes have an option of their own.
void kq_baseed_lightmarkers(kq_tbase *base, const kq_tbaseedview *view)
{
    for (int i = 0; i < kq_base_getnblight(base); i++) {
        kq_tlight *light = kq_base_getindexedlight(base, i);
        float x, y, z;
        kq_light_getpos(light, &x, &y, &z);
        kq_baseed_markpoint3d(view, x, y, z, kq_baseed_colour(255, 255, 0));
        kq_baseed_markprint3d(view, x, y, z, kq_light_getname(light), kq_baseed_whitecolour());
    }
    char sector[kq_str_size], object[kq_str_size], label[kq_str_size];
    for (int i = 0; i < kq_base_getnbshadow(base); i++) {
        float x, y, z;
        kq_base_getshadowpos(base, i, &x, &y, &z);
        // Emptied at each turn, so a shadow whose names are not filled in shows a bare ":" and not
        // the names of the one before.
        sector[0] = object[0] = 0;
        kq_base_getshadowname(base, i, sector, object);
        kq_str_copy(label, sector);
        kq_str_append(label, ":");
        kq_str_append(label, object);
        kq_baseed_markpoint3d(view, x, y, z, kq_baseed_colour(0, 255, 255));
        kq_baseed_markprint3d(view, x, y, z, label, kq_baseed_whitecolour());
    }
}

} // namespace

// Finds the point of a selected object where its arms are drawn. kind is the number stored in the
// selection. On false p may not have been written, so the caller must not use it.
bool kq_baseed_anchor(kq_tbase *base, int kind, int index, float p[3])
{
    // Receives the angles of a path key, which nobody needs here.
    int a[3];
    switch (kind) {
    case 0: {
        kq_tactor *actor = kq_base_getindexedactor(base, index);
        kq_actor_getfirstpos(actor, &p[0], &p[1], &p[2]);
        return actor != nullptr;
    }
    case 1: {
        kq_tlight *light = kq_base_getindexedlight(base, index);
        if (light != nullptr)
            kq_light_getpos(light, &p[0], &p[1], &p[2]);
        return light != nullptr;
    }
    case 2: {
        kq_teventbox *box = kq_base_getindexedeventbox(base, index);
        // The position now, whereas the box's marker and volume are drawn at its first position.
        if (box != nullptr)
            kq_eventbox_getpos(box, &p[0], &p[1], &p[2]);
        return box != nullptr;
    }
    case 3: {
        kq_tpath *path = kq_base_getindexedpath(base, index);
        // A path is held by its first key, so one without keys has no anchor; a path-finding graph
        // without nodes is treated the same way below.
        if (path == nullptr || kq_path_getnbkey(path) < 1)
            return false;
        kq_path_getkey(path, 0, &p[0], &p[1], &p[2], &a[0], &a[1], &a[2]);
        return true;
    }
    case 4: {
        kq_tpathfind *pathfind = kq_base_getindexedpathfind(base, index);
        if (pathfind == nullptr || kq_pathfind_getnbnode(pathfind) < 1)
            return false;
        kq_pathfind_getnodepos(pathfind, 0, &p[0], &p[1], &p[2]);
        return true;
    }
    case kq_baseed_selectkindobj3d: {
        // These objects belong to the editor's scene and not to the level, so base plays no part.
        kq_tobj3d *obj = ptr_tbaseed.ptrscn3d != nullptr ? kq_scn3d_getindexedobj3d(ptr_tbaseed.ptrscn3d, index)
                                                         : nullptr;
        if (obj != nullptr)
            kq_obj3d_getpos(obj, &p[0], &p[1], &p[2]);
        return obj != nullptr;
    }
    default:
        return false;
    }
}

namespace {

// Arms of an eighth of the depth keep one size on the screen; y points up.
void kq_baseed_gizmos(kq_tbase *base, const kq_tbaseedview *view)
{
    for (int n = 0; n < kq_baseed_getnballselected(); n++) {
        // Matrix and render camera are set again for each object, so nothing depends on what the
        // drawing before it left behind.
        kq_baseed_viewmatrix(view);
        kq_render_camera(view->pos[0], view->pos[1], view->pos[2], ptr_tbaseed.viewmatrix);
        float p[3];
        if (!kq_baseed_anchor(base, kq_baseed_getallselectedtype(n), kq_baseed_getallselectedindex(n), p))
            continue;
        // The third row of the matrix is the view's depth direction; its product with the offset
        // from the camera is the depth.
        const float *row = &ptr_tbaseed.viewmatrix->cell[6];
        const float depth =
            row[0] * (p[0] - view->pos[0]) + row[1] * (p[1] - view->pos[1]) + row[2] * (p[2] - view->pos[2]);
        // At depth 640 the arm is 80 long and the box at its end has half size 10; at 1280 both
        // double, so they look equally large.
        const float arm = depth / 8, half = depth / 64;
        const float ends[3][3] = {{p[0] + arm, p[1], p[2]}, {p[0], p[1] - arm, p[2]}, {p[0], p[1], p[2] + arm}};
        const int colours[3] = {kq_baseed_colour(255, 0, 0), kq_baseed_colour(0, 255, 0), kq_baseed_colour(0, 0, 255)};
        for (int a = 0; a < 3; a++)
            kq_baseed_markline3d(view, p[0], p[1], p[2], ends[a][0], ends[a][1], ends[a][2], colours[a]);
        for (int a = 0; a < 3; a++)
            kq_baseed_markbox3d(view, ends[a][0], ends[a][1], ends[a][2], half, half, half, colours[a]);
    }
}

// Cursor flag 0 puts the reticle in the middle of the view and 1 on the projected 3D cursor; any
// other value shows none.
void kq_baseed_reticle(const kq_tbaseedview *view)
{
    const int w = kq_eng3d_getclippingxmax() - kq_eng3d_getclippingxmin();
    const int h = kq_eng3d_getclippingymax() - kq_eng3d_getclippingymin();
    float cx = static_cast<float>(w / 2), cy = static_cast<float>(h / 2);
    if (ptr_tbaseed.cursorflag == 1) {
        float sx, sy, depth, scale;
        kq_math_matrixtransform2d(ptr_tbaseed.viewmatrix, ptr_tbaseed.cursorpos[0] - view->pos[0],
                                  ptr_tbaseed.cursorpos[1] - view->pos[1],
                                  ptr_tbaseed.cursorpos[2] - view->pos[2], &sx, &sy, &depth, &scale);
        // Drops a cursor behind the camera or nearer than 1. Written as a negation so that a depth
        // that is not a number is dropped too.
        if (!(depth >= 1))
            return;
        // The projection counts from the middle of the view, so it is added to the centre found
        // above.
        cx += sx;
        cy += sy;
    } else if (ptr_tbaseed.cursorflag != 0) {
        return;
    }
    // Green rings of radius 9 and 11 enclose the white one of 10, which keeps it visible on light
    // and dark ground.
    kq_baseed_marksphere2d(cx, cy, 9, kq_baseed_colour(0, 255, 0));
    kq_baseed_marksphere2d(cx, cy, 11, kq_baseed_colour(0, 255, 0));
    kq_baseed_marksphere2d(cx, cy, 10, kq_baseed_whitecolour());
    kq_baseed_markpoint2d(cx, cy, kq_baseed_whitecolour());
    const int red = kq_baseed_colour(255, 0, 0);
    // The arms run from 7 to 13 and so cut across the rings, leaving the space round the centre
    // point open.
    kq_baseed_markline2d(cx - 7, cy, cx - 13, cy, red);
    kq_baseed_markline2d(cx + 7, cy, cx + 13, cy, red);
    kq_baseed_markline2d(cx, cy - 7, cx, cy - 13, red);
    kq_baseed_markline2d(cx, cy + 7, cx, cy + 13, red);
}

} // namespace

// Expects a level that was drawn, after its passes. The groups follow the options that also govern
// their volumes; the arms of the selection and the reticle depend on no display option and come
// last, on top of the rest.
void kq_baseed_viewmarkers(kq_tbase *base, const kq_tbaseedview *view)
{
    // The passes of this view are already done, so the new clock shows from the next display on.
    kq_baseed_animateactors(base);
    // The groups that do not rebuild it still draw in this view.
    kq_baseed_viewmatrix(view);
    if (kq_baseed_option("baseeditor_displaycollision") != 0)
        kq_baseed_actormarkers(base, view);
    if (kq_baseed_option("baseeditor_displaypath") != 0)
        kq_baseed_pathmarkers(base, view);
    if (kq_baseed_option("baseeditor_displaypathfind") != 0)
        kq_baseed_pathfindmarkers(base, view);
    if (kq_baseed_option("baseeditor_displayeventbox") != 0)
        kq_baseed_eventboxmarkers(base, view);
    if (kq_baseed_option("baseeditor_displaylight") != 0)
        kq_baseed_lightmarkers(base, view);
    kq_baseed_gizmos(base, view);
    kq_baseed_reticle(view);
}
