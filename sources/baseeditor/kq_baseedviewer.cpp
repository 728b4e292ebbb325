#include <algorithm>

#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_eng3d.h"
#include "kq_keyboard.h"
#include "kq_math.h"
#include "kq_mouse.h"
#include "kq_scn3d.h"
#include "kq_sys.h"
#include "kq_tolvenar.h"
#include "kq_world3d.h"

namespace {

constexpr int kq_baseedviewer_escape = 27;
constexpr int kq_baseedviewer_tab = 9;
constexpr float kq_baseedviewer_speedmax = 65536.0f;
constexpr int kq_baseedviewer_mask = 1;
constexpr float kq_baseedviewer_walkradius = 10.0f;
constexpr float kq_baseedviewer_floordepth = 32768.0f;
constexpr float kq_baseedviewer_eyeheight = 170.0f;
constexpr float kq_baseedviewer_bodyradius = 50.0f;
constexpr int kq_baseedviewer_pitchmax = 1024; // an eighth of a turn

bool held(int button)
{
    return kq_mouse_getbutton(0, button) != kq_button_stateunpressed;
}

// By a vector in the camera's frame.
void move(float a, float b, float c)
{
    float x = 0, y = 0, z = 0;
    const int32_t *ang = ptr_tbaseed.cameraang;
    kq_math_rotatepoint3d(a, b, c, ang[0], ang[1], ang[2], &x, &y, &z);
    ptr_tbaseed.camerapos[0] += x;
    ptr_tbaseed.camerapos[1] += y;
    ptr_tbaseed.camerapos[2] += z;
}

void turn(kq_tbaseedviewer *v)
{
    v->yawrate -= kq_mouse_getdeltax(0);
    v->pitchrate -= kq_mouse_getdeltay(0);
}

void fly(kq_tbaseedviewer *v, float step)
{
    const float s = ptr_tbaseed.speed;
    if (held(kq_mouse_buttonmiddle)) {
        move(s * static_cast<float>(kq_mouse_getdeltax(0)) * 0.25f, 0, 0);
        move(0, -s * static_cast<float>(kq_mouse_getdeltay(0)) * 0.25f, 0);
    } else {
        turn(v);
        if (held(kq_mouse_buttonleft))
            move(0, 0, -step);
        else if (held(kq_mouse_buttonright))
            move(0, 0, step);
    }
    const int dz = kq_mouse_getdeltaz(0);
    if (dz != 0)
        move(0, 0, -static_cast<float>(dz) * step);
}

// The end of a sweep from the position to (x, y, z); false on a miss.
bool sweep(kq_tscn3d *scene, kq_tworld3d *world, float x, float y, float z, float *end)
{
    const float *p = ptr_tbaseed.camerapos;
    float ex = x, ey = y, ez = z, nx = 0, ny = 0, nz = 0;
    int hit = 0;
    if (scene != nullptr) {
        int32_t object = 0, face = 0;
        hit = kq_scn3d_testcol3dcylindersrc(scene, kq_baseedviewer_mask, p[0], p[1], p[2],
                                            kq_baseedviewer_walkradius, &ex, &ey, &ez, &object, &face, &nx, &ny, &nz);
    } else {
        hit = kq_world3d_testcol3dcylinder(world, kq_baseedviewer_mask, p[0], p[1], p[2], kq_baseedviewer_walkradius,
                                           &ex, &ey, &ez, &nx, &ny, &nz);
    }
    end[0] = ex;
    end[1] = ey;
    end[2] = ez;
    return hit != 0;
}

void walk(kq_tbaseedviewer *v, kq_tscn3d *scene, kq_tworld3d *world, float step)
{
    float *p = ptr_tbaseed.camerapos;
    const float from[3] = {p[0], p[1], p[2]};
    if (held(kq_mouse_buttonleft))
        move(0, 0, -step);
    else if (held(kq_mouse_buttonright))
        move(0, 0, step);
    float end[3];
    if (scene != nullptr) {
        const float to[3] = {p[0], p[1], p[2]};
        std::copy(from, from + 3, p);
        sweep(scene, nullptr, to[0], to[1], to[2], end);
        std::copy(end, end + 3, p);
    }
    // The sweep's end stands a radius above the floor it met.
    if (sweep(scene, world, p[0], p[1] + kq_baseedviewer_floordepth, p[2], end)) {
        p[0] = end[0];
        p[1] = end[1] + kq_baseedviewer_walkradius - kq_baseedviewer_eyeheight;
        p[2] = end[2];
    }
    turn(v);
    float o[3] = {p[0], p[1], p[2]}, n[3] = {};
    if (scene != nullptr) {
        int32_t object = 0, face = 0;
        kq_scn3d_testcol3dspheresrc(scene, kq_baseedviewer_mask, p[0], p[1], p[2], kq_baseedviewer_bodyradius, &o[0],
                                    &o[1], &o[2], &object, &face, &n[0], &n[1], &n[2]);
    } else {
        kq_world3d_testcol3dsphere(world, kq_baseedviewer_mask, p[0], p[1], p[2], kq_baseedviewer_bodyradius, &o[0],
                                   &o[1], &o[2], &n[0], &n[1], &n[2]);
    }
    std::copy(o, o + 3, p);
}

// The orbit's place from the angles the frame starts with.
void orbitplace(const kq_tbaseedviewer *v)
{
    const int ax = -ptr_tbaseed.cameraang[0], ay = -ptr_tbaseed.cameraang[1];
    const float d = v->distance;
    ptr_tbaseed.camerapos[0] = -kq_math_getfsin(ay) * d * kq_math_getfcos(ax);
    ptr_tbaseed.camerapos[1] = kq_math_getfsin(ax) * d;
    ptr_tbaseed.camerapos[2] = -kq_math_getfcos(ay) * d * kq_math_getfcos(ax);
}

void orbit(kq_tbaseedviewer *v, float step)
{
    if (held(kq_mouse_buttonleft))
        v->distance += step;
    else if (held(kq_mouse_buttonright))
        v->distance -= step;
    turn(v);
    orbitplace(v);
}

void displayscene(kq_tscn3d *scene)
{
    const float *p = ptr_tbaseed.camerapos;
    const int32_t *a = ptr_tbaseed.cameraang;
    kq_scn3d_setcamera(scene, p[0], p[1], p[2], a[0], a[1], a[2]);
    kq_scn3d_setcount(scene, kq_scn3d_getcount(scene) + static_cast<uint32_t>(kq_sys_gettimer()));
    kq_eng3d_clearscreen();
    kq_eng3d_begin3d();
    kq_scn3d_display(scene);
    kq_eng3d_end3d();
    kq_eng3d_flush();
}

void displayworld(kq_tbaseedviewer *v, kq_tworld3d *world)
{
    const float *p = ptr_tbaseed.camerapos;
    const int32_t *a = ptr_tbaseed.cameraang;
    v->clock += kq_sys_gettimer();
    kq_world3d_setcamera(world, p[0], p[1], p[2], a[0], a[1], a[2]);
    kq_world3d_startdisplay(world, v->clock);
    kq_world3d_enddisplay(world, 1);
    kq_eng3d_flush();
    kq_eng3d_clearscreen();
}

template <typename D> void run(kq_tscn3d *scene, kq_tworld3d *world, D display)
{
    kq_tbaseedviewer v;
    for (;;) {
        const int key = kq_keyboard_inkey();
        kq_baseed_viewerframe(&v, scene, world, key);
        display(&v);
        if (key == kq_baseedviewer_escape)
            break;
    }
}

} // namespace

void kq_baseed_viewerspeedkey(int key)
{
    if (key == '+')
        ptr_tbaseed.speed = std::min(2.0f * ptr_tbaseed.speed + 1.0f, kq_baseedviewer_speedmax);
    else if (key == '-')
        ptr_tbaseed.speed /= 2.0f;
}

int kq_baseed_viewerdamp(int rate)
{
    int r = rate < 1 ? rate + 1 : rate - 1;
    r -= r >> 3;
    return r > -2 && r < 2 ? 0 : r;
}

void kq_baseed_viewerframe(kq_tbaseedviewer *v, kq_tscn3d *scene, kq_tworld3d *world, int key)
{
    const float step = ptr_tbaseed.speed * static_cast<float>(kq_sys_gettimer()) / 16.0f;
    if (v->mode == 0)
        fly(v, step);
    else if (v->mode == 1)
        walk(v, scene, world, step);
    else
        orbit(v, step);
    kq_baseed_viewerspeedkey(key);
    if (key == kq_baseedviewer_tab)
        v->mode = (v->mode + 1) % 3;
    v->pitchrate = kq_baseed_viewerdamp(v->pitchrate);
    v->yawrate = kq_baseed_viewerdamp(v->yawrate);
    ptr_tbaseed.cameraang[0] += v->pitchrate;
    ptr_tbaseed.cameraang[1] += v->yawrate;
    if (v->mode == 1)
        ptr_tbaseed.cameraang[0] = std::clamp(ptr_tbaseed.cameraang[0], -kq_baseedviewer_pitchmax,
                                              kq_baseedviewer_pitchmax);
}

int kq_baseed_testscn3d(kq_tscn3d *scene)
{
    if (scene == nullptr)
        return 0;
    kq_tolvenar_installeng3d(0x40);
    kq_scn3d_install(scene);
    run(scene, nullptr, [scene](kq_tbaseedviewer *) { displayscene(scene); });
    kq_scn3d_uninstall(scene);
    kq_tolvenar_uninstalleng3d();
    return 0;
}

int kq_baseed_testworld3d(kq_tworld3d *world)
{
    if (world == nullptr)
        return 0;
    kq_tolvenar_installeng3d(0x40);
    kq_world3d_install(world);
    kq_world3d_installmaterial3d(world);
    run(nullptr, world, [world](kq_tbaseedviewer *v) { displayworld(v, world); });
    kq_world3d_uninstallmaterial3d(world);
    kq_world3d_uninstall(world);
    kq_tolvenar_uninstalleng3d();
    return 0;
}

namespace {

// The command line's scenes and worlds open in their viewer; 0 when the
// file is unreadable.
int kq_baseedviewer_scenetool(const char *name)
{
    kq_tscn3d *scene = kq_scn3d_load(name);
    if (scene == nullptr)
        return 0;
    kq_baseed_testscn3d(scene);
    kq_scn3d_free(scene);
    return 1;
}
int kq_baseedviewer_worldtool(const char *name)
{
    kq_tworld3d *world = kq_world3d_load(name, nullptr);
    if (world == nullptr)
        return 0;
    kq_baseed_testworld3d(world);
    kq_world3d_free(world);
    return 1;
}
[[maybe_unused]] const bool kq_baseedviewer_lent =
    (kq_tolvenar_lendtool("scn", kq_baseedviewer_scenetool), kq_tolvenar_lendtool("anm", kq_baseedviewer_scenetool),
     kq_tolvenar_lendtool("wld", kq_baseedviewer_worldtool), true);

} // namespace
