// The frame every property dialog of a level object stands on: the window
// over per-kind tables of controls and actions, the cycle that applies each
// change at once and redraws the IDE behind, the live 3D view that drags the
// object along an axis while the camera is steered, the positioning rays
// and the placement of new objects.
#include <algorithm>
#include <cstdint>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_bitmap.h"
#include "kq_eng3d.h"
#include "kq_field.h"
#include "kq_keyboard.h"
#include "kq_math.h"
#include "kq_mouse.h"
#include "kq_sound.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxmenu.h"
#include "kq_winboxwindow.h"
#include "kq_world3d.h"

namespace {

constexpr float kq_baseed_far = 8388607.0f; // the reach of every ray and probe
constexpr int kq_baseed_escape = 27;
constexpr int kq_baseed_wireframe = 2;
// Scales timer ticks into movement: speed 2 and a timer of 32 give 2 * 32 / 16 = 4 units for the
// frame.
constexpr float kq_baseed_timescale = 1.0f / 16.0f;
// A live view's state is twice the axis, plus one while it is dragged: x is 0 and 1, y 2 and 3, z
// 4 and 5. No axis follows the same pattern with 6 and 7, so state % 2 tells dragging and state /
// 2 the axis.
constexpr int kq_baseed_statenone = 6;
constexpr int kq_baseed_statedragnone = 7;
constexpr int kq_baseed_tab = 9;
constexpr float kq_baseed_eyeheight = 170.0f; // a walking eye above its floor

bool down(int state)
{
    // The first frame of a press counts like the frames it is held.
    return state == kq_button_statetriggered || state == kq_button_statepressed;
}

// The editor camera by a vector in its own frame.
void movecamera(float a, float b, float c)
{
    // The vector is turned by the camera's angles first, so a negative c moves the camera along
    // its view and not along the world's z.
    float x = 0, y = 0, z = 0;
    const int32_t *ang = ptr_tbaseed.cameraang;
    kq_math_rotatepoint3d(a, b, c, ang[0], ang[1], ang[2], &x, &y, &z);
    ptr_tbaseed.camerapos[0] += x;
    ptr_tbaseed.camerapos[1] += y;
    ptr_tbaseed.camerapos[2] += z;
}

kq_tbaseedpoint camerapoint()
{
    return {ptr_tbaseed.camerapos[0], ptr_tbaseed.camerapos[1], ptr_tbaseed.camerapos[2]};
}

// Where the camera's aim meets the world.
bool aim(kq_tbase *base, kq_tbaseedpoint *p)
{
    const kq_tbaseedpoint e = camerapoint();
    const int ax = ptr_tbaseed.cameraang[0], ay = ptr_tbaseed.cameraang[1];
    // With both angles 0 the target lies straight along negative z. The cosine of ax shortens the
    // horizontal part as the view tilts, which keeps the ray's length the same. Positive ax lowers
    // y, which is upward here, as floors are searched toward larger y.
    const kq_tbaseedpoint to{e.x + kq_baseed_far * kq_math_getfsin(ay) * kq_math_getfcos(ax),
                             e.y - kq_baseed_far * kq_math_getfsin(ax),
                             e.z - kq_baseed_far * kq_math_getfcos(ay) * kq_math_getfcos(ax)};
    return kq_baseed_sweep(base, e, to, p);
}

// Bit of axis a (0 to 2) in the mask.
bool allowed(int mask, int a)
{
    return (mask & (1 << a)) != 0;
}

// The chosen state of the first allowed axis from a, round, or none.
int firstfrom(int a, int mask)
{
    // Mask 5 allows x and z: from a = 1, y is refused and z found, giving 4. Mask 0 finds nothing
    // and gives 6.
    for (int k = 0; k < 3; k++)
        if (allowed(mask, (a + k) % 3))
            return 2 * ((a + k) % 3);
    return kq_baseed_statenone;
}

void createcontrol(kq_tbaseeddialog &d, const kq_tbaseedcontrol &c)
{
    kq_twbwindow *w = d.window;
    const char *label = c.label != nullptr ? c.label : c.name;
    // The controls get addresses inside d, not values, so d must stay where it is for as long as
    // the window exists. Numbers and texts use the same slot index in separate arrays.
    int *v = &d.value[c.slot];
    switch (c.kind) {
    case kq_baseed_controltext:
        kq_winbox_windowcreatecharinputressource(w, c.name, label, c.x, c.y, c.length, d.text[c.slot], 0);
        break;
    case kq_baseed_controlint:
        kq_winbox_windowcreateintinputressource(w, c.name, label, c.x, c.y, c.length, c.min, c.max, v, 0);
        break;
    case kq_baseed_controlcheck:
        kq_winbox_windowcreatecheckboxressource(w, c.name, label, c.x, c.y, c.min, c.max, v, 0);
        break;
    case kq_baseed_controlbutton:
        kq_winbox_windowcreatebuttonressource(w, c.name, label, nullptr, c.x, c.y, 0, 0, 0);
        break;
    case kq_baseed_controlline:
        kq_winbox_windowcreatelineressource(w, c.name, "", c.x, c.y, c.length, 0);
        break;
    case kq_baseed_controlcolor:
        // A colour takes four consecutive slots, so the table must not give the next three to
        // other controls.
        kq_winbox_windowcreatecolorressource(w, c.name, label, c.x, c.y, &v[0], &v[1], &v[2], &v[3], 0);
        break;
    case kq_baseed_controldroplist:
        kq_winbox_windowcreatedroplistressource(w, c.name, label, c.x, c.y, d.text[c.slot], 0);
        break;
    }
}

// The live view's drag hands its dialog on.
struct kq_tbaseeddialogdrag {
    kq_tbaseeddialog *dialog;
    void (*drag)(void *, int, int);
};
void dialogdrag(void *user, int axis, int delta)
{
    auto *g = static_cast<kq_tbaseeddialogdrag *>(user);
    // Once the object is gone the dialog's pointer to it can no longer be used; drags are
    // swallowed while the view itself runs on until Escape.
    if (!g->dialog->gone)
        g->drag(g->dialog, axis, delta);
}

} // namespace

bool kq_baseed_sweep(kq_tbase *base, const kq_tbaseedpoint &from, kq_tbaseedpoint to, kq_tbaseedpoint *end)
{
    // The test demands a normal, which no caller here needs. It also writes the point reached back
    // into to, which is why that is taken by value; end receives it whether or not something was
    // hit.
    float nx = 0, ny = 0, nz = 0;
    const int hit = kq_world3d_testcol3dcylinder(kq_base_getworld3d(base), -1, from.x, from.y, from.z, 1.0f, &to.x,
                                                 &to.y, &to.z, &nx, &ny, &nz);
    *end = to;
    return hit != 0;
}

kq_tbaseedpoint kq_baseed_placement(kq_tbase *base)
{
    // Any flag but 0 takes the cursor here, while kq_baseed_cursorcast accepts only 1.
    if (ptr_tbaseed.cursorflag != 0)
        return {ptr_tbaseed.cursorpos[0], ptr_tbaseed.cursorpos[1], ptr_tbaseed.cursorpos[2]};
    const kq_tbaseedpoint e = camerapoint();
    kq_tbaseedpoint p{};
    if (aim(base, &p))
        return p;
    // When the aim meets nothing, the floor under the camera is tried. Only the height is taken
    // from the sweep; x and z stay exactly the camera's.
    if (kq_baseed_sweep(base, e, {e.x, e.y + kq_baseed_far, e.z}, &p))
        return {e.x, p.y, e.z};
    // With nothing below either, the camera's own place is the last resort, so there is always a
    // position to give.
    return e;
}

bool kq_baseed_findfloor(kq_tbase *base, const kq_tbaseedpoint &p, float depth, float *y)
{
    // A separate end point is needed because kq_baseed_dialogfindfloor passes a y that lies inside
    // p itself. On a miss y keeps its value.
    kq_tbaseedpoint end{};
    if (!kq_baseed_sweep(base, p, {p.x, p.y + depth, p.z}, &end))
        return false;
    *y = end.y;
    return true;
}

bool kq_baseed_cursorcast(kq_tbase *base, kq_tbaseedpoint *p)
{
    if (ptr_tbaseed.cursorflag == 1) {
        *p = {ptr_tbaseed.cursorpos[0], ptr_tbaseed.cursorpos[1], ptr_tbaseed.cursorpos[2]};
        return true;
    }
    return aim(base, p);
}

void kq_baseed_readcamera(kq_tbase *base, bool angles)
{
    float *p = ptr_tbaseed.camerapos;
    int32_t *a = ptr_tbaseed.cameraang;
    kq_base_getcamerapos(base, &p[0], &p[1], &p[2]);
    // Without angles the editor's view direction stays as it was, even if the level's differs.
    if (angles)
        kq_base_getcameraang(base, &a[0], &a[1], &a[2]);
}

void kq_baseed_locate(kq_tbase *base, const kq_tbaseedpoint &p)
{
    // Editor and level each hold a camera position; both are set so that a later copy in either
    // direction does not undo the move.
    ptr_tbaseed.camerapos[0] = p.x;
    ptr_tbaseed.camerapos[1] = p.y;
    ptr_tbaseed.camerapos[2] = p.z;
    kq_base_setcamerapos(base, p.x, p.y, p.z);
}

bool kq_baseed_rendermodemixed()
{
    const int key = ptr_tbaseed.rendermodekey;
    // A negative index means there is no such key, and the mode counts as not mixed.
    if (key < 0)
        return false;
    const char *value = kq_field_getindexedkeyvalue(kq_sys_getfield(), key);
    return value != nullptr && kq_str_cmpcase(value, "mixed") == 0;
}

int kq_baseed_axisstart(int mask)
{
    return firstfrom(0, mask);
}

int kq_baseed_axisnext(int state, int mask)
{
    // After x comes y, after y z; after z or nothing, from x again.
    const int from = state == 1 ? 1 : state == 3 ? 2 : 0;
    // With mask 7, state 1 leads to 2 and state 5 back to 0. With mask 1, state 1 finds y and z
    // refused and returns to x, state 0.
    return firstfrom(from, mask);
}

int kq_baseed_axiskey(int state, int mask, int key)
{
    const int a = key == 'x' || key == 'X' ? 0 : key == 'y' || key == 'Y' ? 1 : key == 'z' || key == 'Z' ? 2 : -1;
    // A key for a refused axis changes nothing. An accepted one gives an even state, so it ends a
    // running drag; with the middle button still held, the same frame starts the new axis.
    return a >= 0 && allowed(mask, a) ? 2 * a : state;
}

void kq_baseed_liveframe(kq_tbaseedlive *v)
{
    const int key = kq_keyboard_inkey();
    v->state = kq_baseed_axiskey(v->state, v->mask, key);
    const int dx = kq_mouse_getdeltax(0), dy = kq_mouse_getdeltay(0), dz = kq_mouse_getdeltaz(0);
    const float step = ptr_tbaseed.speed * static_cast<float>(kq_sys_gettimer()) * kq_baseed_timescale;
    // While the middle button is held the mouse moves the object and its motion is kept from the
    // camera. On release, with neither other button down, the state steps to the next allowed
    // axis: with mask 7 one press and release goes 0, 1, 2.
    if (down(kq_mouse_getmiddlebutton(0))) {
        // An even state here is the first frame of a press. It only turns the state odd, and the
        // movement of that frame is dropped unless dragatonce is set.
        bool drags = v->state % 2 == 1;
        if (!drags) {
            v->state++;
            drags = v->dragatonce;
        }
        // State 7 has no axis and is reported as -1, only to views that set anyaxis; 7 / 2 would
        // otherwise give 3, one past z.
        if (drags && v->drag != nullptr && (v->state != kq_baseed_statedragnone || v->anyaxis))
            v->drag(v->user, v->state == kq_baseed_statedragnone ? -1 : v->state / 2, dx);
    } else {
        v->horizontal += dx;
        v->vertical += dy;
        if (down(kq_mouse_getleftbutton(0)))
            movecamera(0, 0, -step);
        else if (down(kq_mouse_getrightbutton(0)))
            movecamera(0, 0, step);
        else if (v->state % 2 == 1)
            v->state = kq_baseed_axisnext(v->state, v->mask);
    }
    // Wheel and left button go the same way: a wheel delta of 2 moves two steps along the view.
    if (dz != 0)
        movecamera(0, 0, -static_cast<float>(dz) * step);
    kq_baseed_viewerspeedkey(key);
    // Runs during a drag as well, so turning left over from before it still dies down.
    v->vertical = kq_baseed_viewerdamp(v->vertical);
    ptr_tbaseed.cameraang[0] -= v->vertical;
    if (v->yaw) {
        v->horizontal = kq_baseed_viewerdamp(v->horizontal);
        ptr_tbaseed.cameraang[1] -= v->horizontal;
    } else {
        // Sideways motion is discarded, so none of it piles up in a view that may not turn.
        v->horizontal = 0;
    }
}

void kq_baseed_redrawide()
{
    kq_tolvenar_setdisplayflag(1);
    kq_tolvenar_display();
}

void kq_baseed_loopbegin(kq_tbase *base)
{
    // What is set up here is taken down by kq_baseed_loopend in reverse order; the two must be
    // paired around every loop.
    kq_tolvenar_installeng3d(kq_baseed_rendermodemixed() ? kq_baseed_wireframe : 0);
    kq_sound_init();
    kq_baseed_installdisplay(base);
}

void kq_baseed_loopframe(kq_tbase *base)
{
    kq_baseed_display(base);
    kq_eng3d_flush();
    // The screen is cleared for the next frame only after the flush, or the picture just drawn
    // would be lost.
    kq_eng3d_clearscreen();
}

void kq_baseed_loopend(kq_tbase *base)
{
    kq_baseed_uninstalldisplay(base);
    kq_sound_reset();
    kq_tolvenar_uninstalleng3d();
}

void kq_baseed_liveview(kq_tbase *base, kq_tbaseedlive *v)
{
    // Dropping the cursor makes a later kq_baseed_placement follow the camera steered here.
    ptr_tbaseed.cursorflag = 0;
    kq_baseed_redrawide();
    kq_baseed_loopbegin(base);
    v->state = kq_baseed_axisstart(v->mask);
    v->horizontal = v->vertical = 0;
    // The end is read from the last key, not from the frame's own, so an old Escape would end the
    // view before its first frame; kq_baseed_dialoglive clears it for that reason.
    while (kq_keyboard_getlastkey() != kq_baseed_escape) {
        kq_baseed_liveframe(v);
        const float *p = ptr_tbaseed.camerapos;
        const int32_t *a = ptr_tbaseed.cameraang;
        kq_base_setcamerapos(base, p[0], p[1], p[2]);
        kq_base_setcameraang(base, a[0], a[1], a[2]);
        kq_baseed_loopframe(base);
    }
    kq_baseed_loopend(base);
}

kq_twbwindow *kq_baseed_dialogwindow(kq_tbaseeddialog &d)
{
    const kq_tbaseeddialogkind &k = *d.kind;
    kq_tbitmap *b = kq_winbox_windowcreatebitmap(k.title, k.sizex, k.sizey, nullptr, kq_winbox_getcolor1(),
                                                 kq_winbox_getcolor2(), kq_winbox_getcolor3());
    d.window = kq_winbox_windowcreate(k.title, b, nullptr, kq_wbwindow_flagnone, -1, -1);
    if (d.window == nullptr) {
        // Without a window nobody has taken the bitmap over, so it is freed here.
        kq_bitmap_free(b);
        return nullptr;
    }
    // All three axes, 1 + 2 + 4, are allowed to begin with. This is set before the first read, so
    // the kind can still narrow it, and the reading precedes the controls, which then find their
    // values filled in.
    d.value[kq_baseed_slotmask] = 7;
    k.read(d, true);
    for (int c = 0; c < k.nbcontrol; c++)
        createcontrol(d, k.control[c]);
    return d.window;
}

void kq_baseed_dialogpass(kq_tbaseeddialog &d)
{
    const kq_tbaseeddialogkind &k = *d.kind;
    // An action may find the object gone, for instance through kq_baseed_dialogredraw; the
    // remaining actions and the read would then work on something that no longer exists.
    for (int a = 0; a < k.nbaction && !d.gone; a++)
        if (kq_winbox_windowtestressource(d.window, k.action[a].name) != 0)
            k.action[a].run(d);
    if (!d.gone)
        k.read(d, false);
}

void kq_baseed_dialogrun(kq_tbaseeddialog &d)
{
    // Without a window the kind's close is not called either.
    if (kq_baseed_dialogwindow(d) == nullptr)
        return;
    for (;;) {
        if (d.kind->dropeachpass)
            kq_keyboard_inkey();
        kq_winbox_windowdisplay(d.window);
        int x = 0, y = 0;
        if (kq_winbox_windowtest(d.window, &x, &y) == -1)
            break;
        kq_baseed_dialogpass(d);
        if (d.gone)
            break;
    }
    kq_winbox_windowkill(d.window);
    // The pointer is cleared before close runs, so close must not count on a window.
    d.window = nullptr;
    if (d.kind->close != nullptr)
        d.kind->close(d);
}

void kq_baseed_dialogedit(const kq_tbaseeddialogkind *kind, kq_tbase *base, void *object, bool camera)
{
    kq_tbaseeddialog d;
    d.kind = kind;
    d.base = base;
    d.object = object;
    // The kind has to find its object first; otherwise neither camera nor window is touched.
    if (!kind->find(d))
        return;
    if (camera)
        kq_baseed_readcamera(base, true);
    kq_baseed_dialogrun(d);
}

void kq_baseed_dialogredraw(kq_tbaseeddialog &d)
{
    // The IDE is drawn first and the window refreshed over it. Looking the object up again then
    // sets gone, which ends the pass and the dialog when it has vanished.
    kq_baseed_redrawide();
    kq_winbox_windowrefresh(d.window);
    d.gone = !d.kind->find(d);
}

void kq_baseed_dialoglive(kq_tbaseeddialog &d, void (*drag)(void *d, int axis, int delta), bool anyaxis)
{
    const bool yaw = d.kind->yaw;
    // This lives on the stack and may, because kq_baseed_liveview returns only when its loop is
    // over.
    kq_tbaseeddialogdrag g{&d, drag};
    kq_tbaseedlive v;
    v.mask = d.value[kq_baseed_slotmask];
    v.yaw = yaw;
    v.anyaxis = anyaxis;
    v.drag = dialogdrag;
    v.user = &g;
    if (d.kind->droplive)
        kq_keyboard_inkey();
    // An Escape typed while the window waited must not end the view at once.
    kq_keyboard_setlastkey(0);
    kq_baseed_liveview(d.base, &v);
    kq_baseed_dialogredraw(d);
}

int kq_baseed_rollunder(kq_twbwindow *window, const char *name, kq_twinboxmenu *set)
{
    const int x = kq_winbox_windowgetrealposxressource(window, name);
    // The menu opens at the control's lower edge: a control at y 40 with height 20 puts it at 60.
    const int y = kq_winbox_windowgetrealposyressource(window, name) + kq_winbox_windowgetsizeyressource(window, name);
    const int chosen = kq_winbox_rollmenu(set, kq_winbox_getmenu(set, "Submenu", ""), x, y);
    // The menu set is used up here, whatever was chosen; the caller must not free or reuse it.
    kq_winbox_freemenu(set);
    return chosen;
}

void kq_baseed_dialogsetpos(kq_tbaseeddialog &d)
{
    // x, y and z sit in three consecutive slots from posslot on.
    const int *v = d.value + d.kind->posslot;
    d.kind->setpos(d, {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])});
    kq_baseed_dialogredraw(d);
}

void kq_baseed_dialoggotocamera(kq_tbaseeddialog &d)
{
    kq_baseed_readcamera(d.base, d.kind->gotoangles);
    d.kind->setpos(d, camerapoint());
    kq_baseed_dialogredraw(d);
}

void kq_baseed_dialoglocate(kq_tbaseeddialog &d)
{
    kq_baseed_locate(d.base, d.kind->getpos(d));
    kq_baseed_dialogredraw(d);
}

void kq_baseed_dialogfindfloor(kq_tbaseeddialog &d)
{
    kq_tbaseedpoint p = d.kind->getpos(d);
    // On a miss the object stays where it is, and only the redraw follows.
    if (kq_baseed_findfloor(d.base, p, kq_baseed_far, &p.y))
        d.kind->setpos(d, p);
    kq_baseed_dialogredraw(d);
}

void kq_baseed_dialogcursorcast(kq_tbaseeddialog &d)
{
    kq_tbaseedpoint p{};
    if (kq_baseed_cursorcast(d.base, &p))
        d.kind->setpos(d, p);
    kq_baseed_dialogredraw(d);
}

namespace {

void dragpos(void *user, int axis, int delta)
{
    kq_tbaseeddialog &d = *static_cast<kq_tbaseeddialog *>(user);
    kq_tbaseedpoint p = d.kind->getpos(d);
    // The axis indexes this array directly, so -1 must not arrive; kq_baseed_dialogmove sees to
    // that by passing false for anyaxis.
    float *c[3] = {&p.x, &p.y, &p.z};
    *c[axis] += static_cast<float>(delta);
    d.kind->setpos(d, p);
}

} // namespace

void kq_baseed_dialogmove(kq_tbaseeddialog &d)
{
    kq_baseed_dialoglive(d, dragpos, false);
}

void kq_baseed_dialogsetposaxis(kq_tbaseeddialog &d, int axis)
{
    // The other two axes come from the object, not from their whole-number slots, so a y of 12.75
    // survives a change of x.
    kq_tbaseedpoint p = d.kind->getpos(d);
    float *c[3] = {&p.x, &p.y, &p.z};
    *c[axis] = static_cast<float>(d.value[d.kind->posslot + axis]);
    d.kind->setpos(d, p);
    kq_baseed_dialogredraw(d);
}

void kq_baseed_dialogrestore(kq_tbaseeddialog &d)
{
    // Every actor is switched on again, and the level's camera is put back to the one the editor
    // holds.
    for (int a = 0; a < kq_base_getnbactor(d.base); a++)
        kq_actor_setdisplayon(kq_base_getindexedactor(d.base, a));
    const float *p = ptr_tbaseed.camerapos;
    const int32_t *g = ptr_tbaseed.cameraang;
    kq_base_setcamerapos(d.base, p[0], p[1], p[2]);
    kq_base_setcameraang(d.base, g[0], g[1], g[2]);
}

kq_tbaseedpoint kq_baseed_editpoint(int mode)
{
    kq_tbaseedpoint p = camerapoint();
    // y grows downward, so adding reaches the floor under a walking eye: an eye at 100 gives 270.
    if (mode == 1)
        p.y += kq_baseed_eyeheight;
    return p;
}

void kq_baseed_editloop(kq_tbase *base, void (*frame)(void *user, int key, int mode), void *user)
{
    if (base == nullptr || kq_base_getworld3d(base) == nullptr)
        return;
    kq_baseed_loopbegin(base);
    for (int a = 0; a < kq_base_getnbactor(base); a++)
        kq_actor_setdisplayon(kq_base_getindexedactor(base, a));
    kq_tbaseedground ground;
    ground.base = base;
    kq_tbaseedviewer v;
    for (;;) {
        const int key = kq_keyboard_inkey();
        kq_baseed_steer(&v, ground, ptr_tbaseed.camerapos, ptr_tbaseed.cameraang, key, false);
        // These keys are withheld from the frame function, which sees 0 in their place.
        const bool taken = key == '+' || key == '-' || key == kq_baseed_tab;
        frame(user, taken ? 0 : key, v.mode);
        const float *p = ptr_tbaseed.camerapos;
        const int32_t *a = ptr_tbaseed.cameraang;
        kq_base_setcamerapos(base, p[0], p[1], p[2]);
        kq_base_setcameraang(base, a[0], a[1], a[2]);
        kq_baseed_loopframe(base);
        // Tested last, so the frame function still receives the Escape and one more frame is drawn
        // before the loop ends.
        if (key == kq_baseed_escape)
            break;
    }
    kq_baseed_loopend(base);
}
