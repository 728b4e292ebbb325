#ifndef KQ_TESTDEMO_H
#define KQ_TESTDEMO_H

// The demo game's scripted play, shared by its headless test and its
// bench: a fixed frame time and the keys of a short play, then nothing, so
// that the game's attract sequence takes over and ends the game.

#include "kq_driver.h"
#include "kq_driverhost.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_testhost.h"
#include "kq_thread.h"
#include "kq_tolvenar.h"

constexpr int kq_testdemo_heapsize = 4 * 1024 * 1024;
constexpr int kq_testdemo_frametime = 25; // ms
// The first frame of the keys: the splash lasts about 4.3 seconds.
constexpr int kq_testdemo_start = 4500 / kq_testdemo_frametime;
// The splash's presents at this frame time: a clear, the fade in and the
// hold and the fade out stepped by half the frame time, a clear.
constexpr int kq_testdemo_splash = 174;

// Plays the package beside dir/tolvenar with a pool of the given workers
// under the host, whose hooks must be installed; then during() before the
// program is uninstalled. The engine's generator runs on across installs:
// every play starts where the program's first does.
template <typename F>
int kq_testdemo_play(kq_testhost &host, const char *program, int workers, F during)
{
    static const int seed = kq_sys_getrandomseed();
    kq_sys_setrandomseed(seed);
    host.framems = kq_testdemo_frametime;
    // SDL scancodes
    constexpr int right = 79, up = 82, space = 44, start = kq_testdemo_start;
    // After the splash, a few steps forward while turning right and two
    // shots; then, standing, a burst that is still in flight at game frame
    // 300 (the idle time starts again after it, so that the attract
    // sequence's shots fly at frame 600); then no key.
    host.key(start + 10, up, true);
    host.key(start + 20, right, true);
    host.key(start + 30, right, false);
    host.key(start + 40, space, true);
    host.key(start + 42, space, false);
    host.key(start + 60, space, true);
    host.key(start + 62, space, false);
    host.key(start + 80, up, false);
    host.key(start + 268, space, true);
    host.key(start + 294, space, false);
    kq_driver_setexternplugin(kq_driver_start(nullptr, kq_testdemo_heapsize, nullptr));
    // The program itself starts no pool: the renderer's workers are the
    // host's to give.
    kq_thread_forcenbcore(workers);
    kq_thread_install();
    // the program as if it lay beside the package
    kq_str_copy(ptr_tdriver.executablepath, program);
    const int result = kq_tolvenar_install(0);
    during();
    kq_tolvenar_uninstall();
    kq_thread_uninstall();
    kq_thread_forcenbcore(0);
    kq_driver_stop(kq_driver_getexternplugin());
    ptr_tscreenbase = kq_tscreenbase{};
    return result;
}

#endif
