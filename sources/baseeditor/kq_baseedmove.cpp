// The editor's navigation of its view, the test run of a level inside the
// editor and the fly-through: one steering for all three loops.

#include <algorithm>
#include <cstdint>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_baseedbasic.h"
#include "kq_eng3d.h"
#include "kq_field.h"
#include "kq_keyboard.h"
#include "kq_math.h"
#include "kq_model.h"
#include "kq_mouse.h"
#include "kq_scn3d.h"
#include "kq_sound.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_tolvenar.h"
#include "kq_world3d.h"

namespace {

// Steers a camera with mouse and keyboard in three modes and runs the loops that use it.
// kq_baseed_steer is the core: it moves the position with the angles as they stand, then turns the
// angles by damped mouse rates. kq_baseed_move steers local copies and writes them back each
// frame, to the level if there is one, else to the editor camera in ptr_tbaseed. The test run and
// the fly-through use steerlevel, which steers the editor camera and copies it into the level. The
// last lines hand the loops out as tools and menu items during static initialisation.
constexpr int kq_baseedmove_escape = 27;
constexpr int kq_baseedmove_tab = 9;
constexpr int kq_baseedmove_mask = 1;
constexpr int kq_baseedmove_allflags = -1; // boxes, world, callback and actors
constexpr float kq_baseedmove_walkradius = 10.0f;
// Larger y is lower, so the floor search adds this depth to y.
constexpr float kq_baseedmove_floordepth = 32768.0f;
constexpr float kq_baseedmove_eyeheight = 170.0f;
constexpr float kq_baseedmove_levelbody = 40.0f;
constexpr float kq_baseedmove_body = 50.0f;
constexpr int kq_baseedmove_pitchmax = 1024; // an eighth of a turn
constexpr int kq_baseedmove_hardware = 0x40;
constexpr const char *kq_baseedmove_fastrendering = "baseeditor_fastrendering";

bool held(int button)
{
    return kq_mouse_getbutton(0, button) != kq_button_stateunpressed;
}

// By a vector in the camera's frame.
void move(float *pos, const int32_t *ang, float a, float b, float c)
{
    // Forward is the negative third axis of the camera: callers pass c = -step to advance and c =
    // step to go back.
    float x = 0, y = 0, z = 0;
    kq_math_rotatepoint3d(a, b, c, ang[0], ang[1], ang[2], &x, &y, &z);
    pos[0] += x;
    pos[1] += y;
    pos[2] += z;
}

// Forward by w: the level's camera steps itself.
void walkby(const kq_tbaseedground &g, float *pos, const int32_t *ang, float w)
{
    // Without a level, w is negated because forward is negative c in move; kq_base_movecamera
    // takes w as it is.
    if (g.base == nullptr) {
        move(pos, ang, 0, 0, -w);
        return;
    }
    // The level's camera must first be put at pos and ang, as kq_base_movecamera is given only the
    // step. Only the position is read back.
    kq_base_setcamerapos(g.base, pos[0], pos[1], pos[2]);
    kq_base_setcameraang(g.base, ang[0], ang[1], ang[2]);
    kq_base_movecamera(g.base, 0, 0, w);
    kq_base_getcamerapos(g.base, &pos[0], &pos[1], &pos[2]);
}

// The cylinder swept from from to end, end corrected; true on a hit.
bool sweep(const kq_tbaseedground &g, const float *from, float *end)
{
    float n[3] = {};
    const float r = kq_baseedmove_walkradius;
    // The level goes first, then the world, then the scene, in the same order as in pushout. One
    // of them must be set, as the scene is used without a check. The calls ask for the normal n,
    // but nothing here needs it.
    if (g.base != nullptr)
        return kq_base_testcol3dcylinder(g.base, kq_baseedmove_mask, from[0], from[1], from[2], r, &end[0], &end[1],
                                         &end[2], &n[0], &n[1], &n[2], kq_baseedmove_allflags) != 0;
    if (g.world != nullptr)
        return kq_world3d_testcol3dcylinder(g.world, kq_baseedmove_mask, from[0], from[1], from[2], r, &end[0],
                                            &end[1], &end[2], &n[0], &n[1], &n[2]) != 0;
    int32_t object = -1, face = -1;
    return kq_scn3d_testcol3dcylindersrc(g.scene, kq_baseedmove_mask, from[0], from[1], from[2], r, &end[0], &end[1],
                                         &end[2], &object, &face, &n[0], &n[1], &n[2]) != 0;
}

// Out of any overlap with the body's sphere.
void pushout(const kq_tbaseedground &g, float *pos)
{
    // o starts as a copy of pos, so a test that writes nothing leaves the position as it was.
    float o[3] = {pos[0], pos[1], pos[2]}, n[3] = {};
    if (g.base != nullptr) {
        kq_base_testcol3dsphere(g.base, kq_baseedmove_mask, pos[0], pos[1], pos[2], kq_baseedmove_levelbody, &o[0],
                                &o[1], &o[2], &n[0], &n[1], &n[2], kq_baseedmove_allflags);
    } else if (g.world != nullptr) {
        kq_world3d_testcol3dsphere(g.world, kq_baseedmove_mask, pos[0], pos[1], pos[2], kq_baseedmove_body, &o[0],
                                   &o[1], &o[2], &n[0], &n[1], &n[2]);
    } else {
        int32_t object = -1, face = -1;
        kq_scn3d_testcol3dspheresrc(g.scene, kq_baseedmove_mask, pos[0], pos[1], pos[2], kq_baseedmove_body, &o[0],
                                    &o[1], &o[2], &object, &face, &n[0], &n[1], &n[2]);
    }
    std::copy(o, o + 3, pos);
}

// The mouse changes the turning rates, not the angles. kq_baseed_steer damps the rates and adds
// them to the angles, so a turn can run on after the mouse stops.
void look(kq_tbaseedviewer *v)
{
    v->yawrate -= kq_mouse_getdeltax(0);
    v->pitchrate -= kq_mouse_getdeltay(0);
}

// Free flight, with no collision test. While the middle button is held the mouse slides the camera
// and does not turn it. Otherwise the mouse turns the view, and the left or right button goes
// forward or back, left winning if both are held.
void fly(kq_tbaseedviewer *v, float *pos, const int32_t *ang, float step)
{
    const float s = ptr_tbaseed.speed;
    const int dx = kq_mouse_getdeltax(0), dy = kq_mouse_getdeltay(0), dz = kq_mouse_getdeltaz(0);
    if (held(kq_mouse_buttonmiddle)) {
        // The slide follows the mouse, not the clock.
        if (dx != 0)
            move(pos, ang, s * static_cast<float>(dx) * 0.25f, 0, 0);
        // At speed 4, a dy of 10 gives -4 * 10 * 0.25 = -10 along the camera's second axis,
        // however long the frame took.
        if (dy != 0)
            move(pos, ang, 0, -s * static_cast<float>(dy) * 0.25f, 0);
    } else {
        look(v);
        if (held(kq_mouse_buttonleft))
            move(pos, ang, 0, 0, -step);
        else if (held(kq_mouse_buttonright))
            move(pos, ang, 0, 0, step);
    }
    // The wheel works with or without the middle button: a dz of 2 with a step of 4 goes 8
    // forward.
    if (dz != 0)
        move(pos, ang, 0, 0, -static_cast<float>(dz) * step);
}

// Walks in a fixed order: step, stop at walls, drop to the floor, leave any overlap. It returns at
// once when there is no ground, which keeps sweep and pushout from running without one.
void walk(kq_tbaseedviewer *v, const kq_tbaseedground &g, float *pos, const int32_t *ang, float step)
{
    if (g.base == nullptr && g.world == nullptr && g.scene == nullptr)
        return;
    // The wall sweep needs the point before the step, and walkby overwrites pos.
    const float kept[3] = {pos[0], pos[1], pos[2]};
    if (held(kq_mouse_buttonleft))
        walkby(g, pos, ang, step);
    if (held(kq_mouse_buttonright))
        walkby(g, pos, ang, -step);
    sweep(g, kept, pos);
    // The sweep stops a radius above the floor it meets.
    float end[3] = {pos[0], pos[1] + kq_baseedmove_floordepth, pos[2]};
    // With no floor within the depth, the height stays as it is.
    if (sweep(g, pos, end)) {
        pos[0] = end[0];
        // Puts the eye 170 above the floor. For a floor at y 0 the sweep ends at -10, and -10 + 10
        // - 170 = -170.
        pos[1] = end[1] + kq_baseedmove_walkradius - kq_baseedmove_eyeheight;
        pos[2] = end[2];
    }
    look(v);
    // This comes last because it must act on the final eye position. Its radius of 40 or 50 is
    // wider than the sweep's 10, so it can find overlaps the sweep passed by.
    pushout(g, pos);
}

// Circles the origin: pos is worked out anew from the angles and the distance, so its old value
// does not matter.
void orbit(kq_tbaseedviewer *v, float *pos, const int32_t *ang, float step)
{
    if (held(kq_mouse_buttonleft))
        v->distance += step;
    else if (held(kq_mouse_buttonright))
        v->distance -= step;
    look(v);
    const int ax = -ang[0], ay = -ang[1];
    const float d = v->distance;
    // With both angles 0 this gives (0, 0, -distance), so a growing distance moves the eye towards
    // negative z, which is forward as in the other modes.
    pos[0] = -kq_math_getfsin(ay) * d * kq_math_getfcos(ax);
    pos[1] = kq_math_getfsin(ax) * d;
    pos[2] = -kq_math_getfcos(ay) * d * kq_math_getfcos(ax);
}

int turnby(int rate, int t, bool timed)
{
    // Timed turning scales with the frame: rate 128 with t 16 gives 2048 >> 6 = 32. The product is
    // formed in 64 bits so that it cannot overflow. Untimed turning adds the whole rate once per
    // frame.
    return timed ? static_cast<int>((static_cast<int64_t>(t) * rate) >> 6) : rate;
}

// The level's own runs steer the editor camera and hand it to the level.
void steerlevel(kq_tbaseedviewer *v, kq_tbase *base, int key)
{
    // The editor camera keeps the state between frames, so the view stays where the run ended. The
    // level's camera is set again after steering because walkby leaves it at the bare step, before
    // the sweep, the drop and the turn.
    kq_tbaseedground g;
    g.base = base;
    kq_baseed_steer(v, g, ptr_tbaseed.camerapos, ptr_tbaseed.cameraang, key, false);
    const float *p = ptr_tbaseed.camerapos;
    const int32_t *a = ptr_tbaseed.cameraang;
    kq_base_setcamerapos(base, p[0], p[1], p[2]);
    kq_base_setcameraang(base, a[0], a[1], a[2]);
}

} // namespace

void kq_baseed_steer(kq_tbaseedviewer *v, const kq_tbaseedground &ground, float *pos, int32_t *ang, int key,
                     bool timed)
{
    const int t = kq_sys_gettimer();
    // A step is the speed per 16 timer units: speed 4 with t 32 gives 8.
    const float step = ptr_tbaseed.speed * static_cast<float>(t) / 16.0f;
    if (v->mode == 0)
        fly(v, pos, ang, step);
    else if (v->mode == 1)
        walk(v, ground, pos, ang, step);
    else
        orbit(v, pos, ang, step);
    kq_baseed_viewerspeedkey(key);
    // Goes from fly to walk to orbit and back to fly. The new mode moves the camera from the next
    // frame on, but the pitch limit below already follows it in this one.
    if (key == kq_baseedmove_tab)
        v->mode = (v->mode + 1) % 3;
    // The damped rate is used for this turn and also kept as the start for the next frame.
    v->pitchrate = kq_baseed_viewerdamp(v->pitchrate);
    v->yawrate = kq_baseed_viewerdamp(v->yawrate);
    ang[0] += turnby(v->pitchrate, t, timed);
    ang[1] += turnby(v->yawrate, t, timed);
    // Only walking limits the pitch, to 45 degrees either way.
    if (v->mode == 1)
        ang[0] = std::clamp(ang[0], -kq_baseedmove_pitchmax, kq_baseedmove_pitchmax);
}

// Moves the view until Escape. A level is steered through its own camera; without one the editor
// camera is used, with the world as ground, or the scene if there is no world. With neither, walk
// returns at once, while flying and orbiting need no ground.
int kq_baseed_move(kq_tbase *base)
{
    ptr_tbaseed.cursorflag = 0;
    kq_baseed_loopbegin(base);
    kq_tbaseedground g;
    float pos[3];
    int32_t ang[3];
    if (base != nullptr) {
        g.base = base;
        kq_base_getcamerapos(base, &pos[0], &pos[1], &pos[2]);
        kq_base_getcameraang(base, &ang[0], &ang[1], &ang[2]);
    } else {
        g.world = ptr_tbaseed.ptrworld3d;
        g.scene = g.world == nullptr ? ptr_tbaseed.ptrscn3d : nullptr;
        std::copy(ptr_tbaseed.camerapos, ptr_tbaseed.camerapos + 3, pos);
        std::copy(ptr_tbaseed.cameraang, ptr_tbaseed.cameraang + 3, ang);
    }
    kq_keyboard_inkey(); // a key typed before does not count
    kq_tbaseedviewer v;
    while (kq_keyboard_getlastkey() != kq_baseedmove_escape) {
        const int key = kq_keyboard_inkey();
        kq_baseed_steer(&v, g, pos, ang, key, true);
        // Written back every frame, before kq_baseed_loopframe, so that the frame finds the new
        // view.
        if (base != nullptr) {
            kq_base_setcamerapos(base, pos[0], pos[1], pos[2]);
            kq_base_setcameraang(base, ang[0], ang[1], ang[2]);
        } else {
            std::copy(pos, pos + 3, ptr_tbaseed.camerapos);
            std::copy(ang, ang + 3, ptr_tbaseed.cameraang);
        }
        kq_baseed_loopframe(base);
    }
    kq_baseed_loopend(base);
    return 0;
}

// Installs the level and manages it frame by frame until it ends. Without a level that has a world
// it returns before setting anything up. Engine, sound and keyboard are taken down in the reverse
// order of their set-up, also when the install was refused.
int kq_baseed_test(kq_tbase *base)
{
    kq_baseed_projectgotoworkingdirectory();
    if (base == nullptr || kq_base_getworld3d(base) == nullptr)
        return 0;
    kq_tfield *options = kq_sys_getfield();
    // Any value but 0 counts as on and is put back as 1 at the end. A 0 needs no restoring, as the
    // run itself writes 0.
    const bool fast = kq_field_getnamedkeyint(options, kq_baseedmove_fastrendering, -1) != 0;
    // The level installs with its script package and runs its install labels.
    kq_field_setnamedkeyvalue(options, kq_baseedmove_fastrendering, "0");
    kq_baseed_seteditmode(2);
    kq_keyboard_install();
    kq_sound_init();
    kq_tolvenar_installeng3d(kq_baseedmove_hardware);
    kq_base_install(base);
    // A refused install (another level runs) has no frame to run, and that
    // level is not this test's to uninstall.
    if (kq_base_getinstalledbase() == base) {
        // Only the position is handed over here. The angles follow with steerlevel, which runs
        // only for a level without a script class.
        const float *p = ptr_tbaseed.camerapos;
        kq_base_setcamerapos(base, p[0], p[1], p[2]);
        kq_tbaseedviewer v;
        v.mode = 1;
        for (;;) {
            if (base->scriptclass == nullptr)
                steerlevel(&v, base, kq_keyboard_inkey());
            const int result = kq_base_manage(base);
            // A result of -1 means the run goes on; any other result ends it.
            if (result != -1 || kq_keyboard_getkey(0) != 0)
                break;
        }
        kq_base_uninstall(base);
    }
    kq_tolvenar_uninstalleng3d();
    kq_sound_reset();
    kq_keyboard_uninstall();
    kq_baseed_seteditmode(0);
    if (fast)
        kq_field_setnamedkeyvalue(options, kq_baseedmove_fastrendering, "1");
    return 0;
}

// Flies through the level without calling kq_base_manage: each frame only steers and draws. With
// install 0 the level is taken as it stands, and both set-up and take-down are skipped.
int kq_baseed_fastview(kq_tbase *base, int install)
{
    kq_baseed_projectgotoworkingdirectory();
    if (base == nullptr) {
        if (ptr_tbaseed.ptrworld3d != nullptr)
            kq_baseed_testworld3d(ptr_tbaseed.ptrworld3d);
        else if (ptr_tbaseed.ptrscn3d != nullptr)
            kq_baseed_testscn3d(ptr_tbaseed.ptrscn3d);
        return 0;
    }
    if (kq_base_getworld3d(base) == nullptr)
        return 0;
    if (install != 0) {
        kq_baseed_seteditmode(1);
        kq_sound_init();
        kq_tolvenar_installeng3d(kq_baseedmove_hardware);
        kq_base_install(base);
        // After a refused install the set-up is undone here, and the level that is installed is
        // left alone.
        if (kq_base_getinstalledbase() != base) {
            kq_tolvenar_uninstalleng3d();
            kq_sound_reset();
            kq_baseed_seteditmode(0);
            return 0;
        }
        for (int i = 0; i < kq_base_getnbactor(base); i++)
            kq_actor_setdisplayon(kq_base_getindexedactor(base, i));
    }
    const float *p = ptr_tbaseed.camerapos;
    kq_base_setcamerapos(base, p[0], p[1], p[2]);
    kq_tbaseedviewer v;
    for (;;) {
        const int key = kq_keyboard_inkey();
        steerlevel(&v, base, key);
        // The screen is cleared after the flush, ready for the next frame.
        kq_base_startdisplay(base, 0);
        kq_base_enddisplay(base, 0);
        kq_base_multipassdisplay(base);
        kq_eng3d_flush();
        kq_eng3d_clearscreen();
        // One key read serves both steering and leaving, as a second read could bring another key.
        // The frame in which Escape arrives is still drawn.
        if (key == kq_baseedmove_escape)
            break;
    }
    if (install != 0) {
        kq_base_uninstall(base);
        kq_tolvenar_uninstalleng3d();
        kq_sound_reset();
        kq_baseed_seteditmode(0);
    }
    return 0;
}

namespace {

// The command line's levels and models are tested as the editor tests them.
int kq_baseedmove_leveltool(const char *name)
{
    // Returns 0 if the level does not load, else 1. The level belongs to this function, which
    // frees it after the test.
    kq_tbase *level = kq_base_load(name);
    if (level == nullptr)
        return 0;
    kq_baseed_test(level);
    kq_base_free(level);
    return 1;
}
int kq_baseedmove_modeltool(const char *name)
{
    // The test needs a level, so a new one is made to hold the model and a single actor, and is
    // freed afterwards.
    kq_tbase *level = kq_base_new();
    kq_model_load(level, name);
    kq_base_insertactor(level, "Actor", 0, 0, 0, 0, 0, 0, 0);
    kq_baseed_test(level);
    kq_base_free(level);
    return 1;
}
// The comma expression makes both calls while static objects are initialised; the bool only gives
// them a place to run.
[[maybe_unused]] const bool kq_baseedmove_toollent =
    (kq_tolvenar_lendtool("bse", kq_baseedmove_leveltool), kq_tolvenar_lendtool("mdl", kq_baseedmove_modeltool),
     true);

// The lambdas ask for the current level when an item is chosen, not when the table is built. The
// table must stand above kq_baseedmove_menulent, because objects in one source file are
// initialised in order.
const kq_tbaseedmenuitem kq_baseedmove_items[] = {
    {"View", "Move view", [] { return kq_baseed_move(kq_baseed_getptrbase()); }},
    {"View", "Fast view", [] { return kq_baseed_fastview(kq_baseed_getptrbase(), 1); }},
    {"File", "Test base", [] { return kq_baseed_test(kq_baseed_getptrbase()); }},
};
[[maybe_unused]] const bool kq_baseedmove_menulent =
    kq_baseed_lendmenus(kq_baseedmove_items, sizeof kq_baseedmove_items / sizeof kq_baseedmove_items[0]);

} // namespace
