/*
 * Runs an interactive fly-through of a 3D scene or world until Escape is pressed. Both test
 * functions install the engine and the object, then share one loop that reads a key, steers the
 * camera held in ptr_tbaseed and draws from it. The load-and-view functions at the end are
 * registered by file type and own what they load.
 */
#include <algorithm>

#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_eng3d.h"
#include "kq_keyboard.h"
#include "kq_scn3d.h"
#include "kq_sys.h"
#include "kq_tolvenar.h"
#include "kq_world3d.h"

namespace {

constexpr int kq_baseedviewer_escape = 27;
constexpr float kq_baseedviewer_speedmax = 65536.0f;

void displayscene(kq_tscn3d *scene)
{
    const float *p = ptr_tbaseed.camerapos;
    const int32_t *a = ptr_tbaseed.cameraang;
    kq_scn3d_setcamera(scene, p[0], p[1], p[2], a[0], a[1], a[2]);
    // Animation time accumulates in the scene's own count, whereas displayworld keeps it in the
    // viewer's clock.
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
        // Escape is tested last, so that key press is still steered and drawn before the loop
        // ends.
        if (key == kq_baseedviewer_escape)
            break;
    }
}

} // namespace

void kq_baseed_viewerspeedkey(int key)
{
    // The added 1 lets speed climb from zero: 0, 1, 3, 7, up to the cap. Minus halves it, so 7
    // becomes 3.5.
    if (key == '+')
        ptr_tbaseed.speed = std::min(2.0f * ptr_tbaseed.speed + 1.0f, kq_baseedviewer_speedmax);
    else if (key == '-')
        ptr_tbaseed.speed /= 2.0f;
}

// Moves a rate one step toward zero, then removes about an eighth: 16 becomes 15, then 14. The
// shift rounds down for negatives, so -16 becomes -15, then -13. Results of -1, 0 or 1 snap to 0
// so motion stops.
int kq_baseed_viewerdamp(int rate)
{
    int r = rate < 1 ? rate + 1 : rate - 1;
    r -= r >> 3;
    return r > -2 && r < 2 ? 0 : r;
}

void kq_baseed_viewerframe(kq_tbaseedviewer *v, kq_tscn3d *scene, kq_tworld3d *world, int key)
{
    kq_tbaseedground g;
    g.scene = scene;
    // Only one ground is set; a scene takes precedence over a world.
    g.world = scene == nullptr ? world : nullptr;
    kq_baseed_steer(v, g, ptr_tbaseed.camerapos, ptr_tbaseed.cameraang, key, false);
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
    // Teardown mirrors setup: materials go before their world, and the engine last.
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
// The comma expression exists for its side effects: initialising this constant registers the
// handlers, with scn and anm sharing one.
[[maybe_unused]] const bool kq_baseedviewer_lent =
    (kq_tolvenar_lendtool("scn", kq_baseedviewer_scenetool), kq_tolvenar_lendtool("anm", kq_baseedviewer_scenetool),
     kq_tolvenar_lendtool("wld", kq_baseedviewer_worldtool), true);

} // namespace
