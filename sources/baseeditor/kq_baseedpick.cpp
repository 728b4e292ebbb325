// The mouse over the level view: navigation, the axis handles of the
// selection, the 3D cursor and the view's context menu with its picking.
#include <cmath>
#include <cstdint>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_eventbox.h"
#include "kq_field.h"
#include "kq_light.h"
#include "kq_math.h"
#include "kq_model.h"
#include "kq_mouse.h"
#include "kq_path.h"
#include "kq_pathfind.h"
#include "kq_scn3d.h"
#include "kq_screen.h"
#include "kq_sys.h"
#include "kq_view3d.h"
#include "kq_winbox.h"
#include "kq_winboxdialog.h"
#include "kq_winboxmenu.h"
#include "kq_world3d.h"

namespace {

constexpr float kq_baseedpick_far = 8388607.0f;
constexpr float kq_baseedpick_handle = 0.125f; // of the depth: one size on screen
constexpr int kq_baseedpick_reach = 8;         // pixels around a handle's tip
constexpr float kq_baseedpick_lightradius = 50.0f;
constexpr float kq_baseedpick_keyradius = 10.0f;
constexpr const char *kq_baseedpick_submenu = "Submenu";

bool pressed(int state)
{
    return state == kq_button_statetriggered;
}

// The view test: the whole screen in the view-alone layout, else inside
// the margins.
bool inview(int x, int y)
{
    const kq_tbaseed &e = ptr_tbaseed;
    if (e.viewmodekey >= 0 && kq_field_getindexedkeyint(kq_sys_getfield(), e.viewmodekey, 0) == 2)
        return true;
    return x >= e.marginleft && y >= e.margintop && x < kq_screen_getsizex() - e.marginright &&
           y < kq_screen_getsizey() - e.marginbottom;
}

// The axis whose handle tip lies within reach of the mouse, or -1. The
// tips are those the view draws, projected as its last drawing did.
int handleunder(kq_tbase *base, int mx, int my)
{
    for (int n = 0; n < kq_baseed_getnballselected(); n++) {
        float v[3];
        int a[3];
        kq_base_getcamerapos(base, &v[0], &v[1], &v[2]);
        kq_base_getcameraang(base, &a[0], &a[1], &a[2]);
        kq_math_angletomatrixxzy(ptr_tbaseed.viewmatrix, a[0], a[1], a[2]);
        float p[3];
        if (!kq_baseed_anchor(base, kq_baseed_getallselectedtype(n), kq_baseed_getallselectedindex(n), p))
            continue;
        const float *m = ptr_tbaseed.viewmatrix->cell;
        const float depth = m[6] * (p[0] - v[0]) + m[7] * (p[1] - v[1]) + m[8] * (p[2] - v[2]);
        const float arm = kq_baseedpick_handle * depth;
        const float tips[3][3] = {{p[0] + arm, p[1], p[2]}, {p[0], p[1] - arm, p[2]}, {p[0], p[1], p[2] + arm}};
        const kq_teng3dview &w = ptr_teng3dview;
        for (int axis = 0; axis < 3; axis++) {
            const float e[3] = {tips[axis][0] - v[0], tips[axis][1] - v[1], tips[axis][2] - v[2]};
            const float z = m[6] * e[0] + m[7] * e[1] + m[8] * e[2];
            if (!(z >= 1.0f))
                continue;
            const float s = 1.0f / (z * w.genericfov);
            const float x = (m[0] * e[0] + m[1] * e[1] + m[2] * e[2]) * s + w.centrex;
            const float y = (m[3] * e[0] + m[4] * e[1] + m[5] * e[2]) * s + w.centrey;
            if (!(x >= w.clipleft && y >= w.cliptop))
                continue;
            // The Y tip is kept strictly inside; X and Z up to one past the edges.
            const bool inside = axis == 1 ? x < w.clipright && y < w.clipbottom : x <= w.clipright && y <= w.clipbottom;
            if (!inside)
                continue;
            const int sx = static_cast<int>(x), sy = static_cast<int>(y);
            if (std::abs(mx - sx) <= kq_baseedpick_reach && std::abs(my - sy) <= kq_baseedpick_reach)
                return axis;
        }
    }
    return -1;
}

// The screen point at depth d as the editor camera sees it.
kq_tbaseedpoint screenpoint(int mx, int my, float d)
{
    float x = static_cast<float>(mx), y = static_cast<float>(my), z = d;
    const float *c = ptr_tbaseed.camerapos;
    const int32_t *a = ptr_tbaseed.cameraang;
    kq_math_invertcamera2d(c[0], c[1], c[2], a[0], a[1], a[2], &x, &y, &z);
    return {x, y, z};
}

void setcursor(const kq_tbaseedpoint &p)
{
    ptr_tbaseed.cursorpos[0] = p.x;
    ptr_tbaseed.cursorpos[1] = p.y;
    ptr_tbaseed.cursorpos[2] = p.z;
}

// The cylinder of radius 1 swept against the scene's objects: true on a
// hit, with the object hit and the corrected end.
bool scenesweep(kq_tscn3d *scene, const float *from, kq_tbaseedpoint *end, int *object)
{
    int32_t o = -1, face = -1;
    float n[3] = {};
    const int hit = kq_scn3d_testcol3dcylindersrc(scene, -1, from[0], from[1], from[2], 1.0f, &end->x, &end->y,
                                                  &end->z, &o, &face, &n[0], &n[1], &n[2]);
    *object = o;
    return hit != 0;
}

// The 3D cursor where the ray under the mouse meets the level, the scene
// (whose object hit a left press selects) or, missing both, at depth 1.
void placecursor(kq_tbase *base, int mx, int my, bool left)
{
    ptr_tbaseed.cursorflag = 1;
    const float *c = ptr_tbaseed.camerapos;
    kq_tbaseedpoint end = screenpoint(mx, my, kq_baseedpick_far);
    if (base != nullptr) {
        kq_tworld3d *world = kq_base_getworld3d(base);
        float n[3] = {};
        if (world != nullptr && kq_world3d_testcol3dcylinder(world, -1, c[0], c[1], c[2], 1.0f, &end.x, &end.y,
                                                             &end.z, &n[0], &n[1], &n[2]) != 0)
            setcursor(end);
        else
            setcursor(screenpoint(mx, my, 1.0f));
        return;
    }
    kq_tscn3d *scene = ptr_tbaseed.ptrscn3d;
    if (scene == nullptr)
        return;
    int object = -1;
    if (!scenesweep(scene, c, &end, &object)) {
        setcursor(screenpoint(mx, my, 1.0f));
        return;
    }
    setcursor(end);
    if (left)
        kq_baseed_scn3dobj3dselectcurrent(scene, object);
}

// The distance of p to the pick segment, camera to cursor.
float topick(const float *p)
{
    const float *c = ptr_tbaseed.camerapos, *e = ptr_tbaseed.cursorpos;
    return kq_math_getdistpointsegment(p[0], p[1], p[2], c[0], c[1], c[2], e[0], e[1], e[2]);
}

// The first object of the level near the pick segment, kinds in order and
// each by ascending index: true with its index (a path's or pathfind's own)
// and kind.
bool pick(kq_tbase *base, int *index, int *kind)
{
    if (base == nullptr)
        return false;
    float p[3];
    for (int i = 0; i < kq_base_getnbactor(base); i++) {
        kq_tactor *actor = kq_base_getindexedactor(base, i);
        kq_tmodel *model = kq_actor_getmodel(actor);
        if (model == nullptr)
            continue;
        float size = 0, radius = 0;
        kq_model_getcolcylinder(model, &size, &radius);
        kq_actor_getpos(actor, &p[0], &p[1], &p[2]);
        const float d = topick(p);
        if (d < size || d < radius)
            return *index = i, *kind = 0, true;
    }
    for (int i = 0; i < kq_base_getnblight(base); i++) {
        kq_light_getpos(kq_base_getindexedlight(base, i), &p[0], &p[1], &p[2]);
        if (topick(p) < kq_baseedpick_lightradius)
            return *index = i, *kind = 1, true;
    }
    for (int i = 0; i < kq_base_getnbeventbox(base); i++) {
        kq_teventbox *box = kq_base_getindexedeventbox(base, i);
        kq_eventbox_getpos(box, &p[0], &p[1], &p[2]);
        if (topick(p) < kq_eventbox_getradius(box))
            return *index = i, *kind = 2, true;
    }
    for (int i = 0; i < kq_base_getnbpath(base); i++) {
        kq_tpath *path = kq_base_getindexedpath(base, i);
        for (int k = 0; k < kq_path_getnbkey(path); k++) {
            int a[3];
            kq_path_getkey(path, k, &p[0], &p[1], &p[2], &a[0], &a[1], &a[2]);
            if (topick(p) < kq_baseedpick_keyradius)
                return *index = i, *kind = 3, true;
        }
    }
    for (int i = 0; i < kq_base_getnbpathfind(base); i++) {
        kq_tpathfind *graph = kq_base_getindexedpathfind(base, i);
        for (int k = 0; k < kq_pathfind_getnbnode(graph); k++) {
            kq_pathfind_getnodepos(graph, k, &p[0], &p[1], &p[2]);
            if (topick(p) < kq_pathfind_getnoderadius(graph, k))
                return *index = i, *kind = 4, true;
        }
    }
    return false;
}

// "Select current" (more false) or "Select more".
void select(kq_tbase *base, bool more)
{
    int index = -1, kind = -1;
    if (pick(base, &index, &kind)) {
        if (more)
            kq_baseed_selectinvert(index, kind);
        else
            kq_baseed_selectone(index, kind);
        return;
    }
    kq_tscn3d *scene = ptr_tbaseed.ptrscn3d;
    if (scene == nullptr)
        return;
    const float *c = ptr_tbaseed.camerapos;
    kq_tbaseedpoint end{ptr_tbaseed.cursorpos[0], ptr_tbaseed.cursorpos[1], ptr_tbaseed.cursorpos[2]};
    int object = -1;
    if (!scenesweep(scene, c, &end, &object))
        return;
    if (more)
        kq_baseed_scn3dobj3dselect(scene, object);
    else
        kq_baseed_scn3dobj3dselectcurrent(scene, object);
}

// "Delete": the selected objects of the first kind that has any, after
// its question.
void deleteselected(kq_tbase *base)
{
    static const char *const questions[kq_baseed_nbselectkind] = {
        "Do you want delete actor?", "Do you want delete light?",    "Do you want delete eventbox?",
        "Do you want delete path?",  "Do you want delete pathfind?", "Do you want delete obj3d?"};
    for (int kind = 0; kind < kq_baseed_nbselectkind; kind++) {
        if (kq_baseed_getnbselected(kind) <= 0)
            continue;
        if (kq_winbox_request(questions[kind], -1, -1) != kq_winbox_requestok)
            return;
        switch (kind) {
        case 0: kq_baseed_deleteactor(base, -1); break;
        case 1: kq_baseed_deletelight(base, -1); break;
        case 2: kq_baseed_eventboxdelete(base, -1); break;
        case 3: kq_baseed_pathdelete(base, -1); break;
        case 4: kq_baseed_pathfinddelete(base, -1); break;
        default: kq_baseed_scn3dobj3ddelete(ptr_tbaseed.ptrscn3d, -1); break;
        }
        return;
    }
}

// "Property": the dialog of the current object of the first kind that has one.
void property(kq_tbase *base)
{
    for (int kind = 0; kind < kq_baseed_nbselectkind; kind++) {
        const int index = kq_baseed_getcurrentselected(kind);
        if (index == -1)
            continue;
        switch (kind) {
        case 0: kq_baseed_actorproperty(base, index); break;
        case 1: kq_baseed_lightproperty(base, index); break;
        case 2: kq_baseed_eventboxproperty(base, index); break;
        case 3: kq_baseed_pathproperty(base, index); break;
        case 4: kq_baseed_pathfindproperty(base, index); break;
        default: kq_baseed_scn3dobj3dproperty(ptr_tbaseed.ptrscn3d, index); break;
        }
        return;
    }
}

struct kq_tbaseedpickentry {
    const char *text;
    void (*run)(kq_tbase *base); // null: the separator
};
const kq_tbaseedpickentry kq_baseedpick_entries[] = {
    {"Insert actor", kq_baseed_insertactor},
    {"Copy actor", [](kq_tbase *b) { kq_baseed_copyactor(b, -1); }},
    {"Insert light", kq_baseed_insertlight},
    {"Insert eventbox", kq_baseed_eventboxinsert},
    {"Insert path", kq_baseed_pathinsert},
    {"Insert pathkey", [](kq_tbase *b) { kq_baseed_pathinsertkey(b, -1); }},
    {"Insert pathfnd", [](kq_tbase *b) { kq_baseed_pathfindinsert(b); }},
    {"Insert pathnod", [](kq_tbase *b) { kq_baseed_pathfindinsertnode(b, -1); }},
    {"----------------", nullptr},
    {"Select current", [](kq_tbase *b) { select(b, false); }},
    {"Select more", [](kq_tbase *b) { select(b, true); }},
    {"Select none", [](kq_tbase *) { kq_baseed_selectnone(); }},
    {"Delete", deleteselected},
    {"Property", property},
};

void contextmenu(kq_tbase *base, int mx, int my)
{
    kq_baseed_redrawide();
    kq_twinboxmenu *set = kq_winbox_createmenu();
    for (const kq_tbaseedpickentry &e : kq_baseedpick_entries)
        kq_winbox_addmenu(set, kq_baseedpick_submenu, e.text);
    const int code = kq_winbox_rollmenu(set, 0, mx, my);
    // The click that chose the entry is no new press for what runs next.
    kq_mouse_setleftbutton(0, kq_button_statepressed);
    const kq_tbaseedpickentry *chosen = nullptr;
    for (const kq_tbaseedpickentry &e : kq_baseedpick_entries)
        if (code != 0 && code == kq_winbox_getmenu(set, kq_baseedpick_submenu, e.text)) {
            chosen = &e;
            break;
        }
    // The set goes before the entry runs: its dialogs and menus are their own.
    kq_winbox_freemenu(set);
    if (chosen != nullptr && chosen->run != nullptr)
        chosen->run(base);
}

} // namespace

int kq_baseed_updatecursorpos(kq_tbase *base)
{
    const int mx = kq_mouse_getposx(0), my = kq_mouse_getposy(0);
    if (!inview(mx, my))
        return 0;
    if (pressed(kq_mouse_getmiddlebutton(0))) {
        kq_baseed_move(base);
        return 1;
    }
    const bool left = pressed(kq_mouse_getleftbutton(0)), right = pressed(kq_mouse_getrightbutton(0));
    if (!left && !right)
        return 0;
    // Without a level there is no camera of its own to project the handles by.
    if (left && base != nullptr) {
        const int axis = handleunder(base, mx, my);
        if (axis >= 0) {
            kq_baseed_moveselected(axis);
            return 1;
        }
    }
    placecursor(base, mx, my, left);
    if (right)
        contextmenu(base, mx, my);
    return 1;
}
