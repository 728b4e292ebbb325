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

// The keys the plays press (SDL scancodes).
namespace kq_testdemokey {
constexpr int right = 79, up = 82, space = 44, escape = 41, f5 = 62, f9 = 66;
}

// The game frame whose end the save key saves: a burst is in flight.
constexpr int kq_testdemo_saveframe = 300;
// A key pressed on host frame n is read by game frame n - this.
constexpr int kq_testdemo_keylag = kq_testdemo_splash - 2;
// The game frame of the resumed play that presses the load key: it goes on
// as the saved game's next frame.
constexpr int kq_testdemo_loadframe = 3;
// The saved game's frame on which the resumed play presses Escape.
constexpr int kq_testdemo_resumeend = 601;

// After the splash, a few steps forward while turning right and two
// shots; then, standing, a burst that is still in flight at game frame 300
// (the idle time starts again after it, so that the attract sequence's
// shots fly at frame 600); then no key.
inline void kq_testdemo_playkeys(kq_testhost &host)
{
    using namespace kq_testdemokey;
    constexpr int start = kq_testdemo_start;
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
}

enum class kq_tdemoplay_keys {
    play,    // the short play, then nothing
    save,    // the same, and the save key at the save frame
    resume,  // the load key at the load frame, Escape after game frame 600
    tryload, // the load key, then Escape a few frames later
};

// Plays the package beside dir/tolvenar with a pool of the given workers
// under the host, whose hooks must be installed; then during() before the
// program is uninstalled. The engine's generator runs on across installs:
// every play starts where the program's first does.
template <typename F>
int kq_testdemo_play(kq_testhost &host, const char *program, int workers, F during,
                     kq_tdemoplay_keys keys = kq_tdemoplay_keys::play)
{
    static const int seed = kq_sys_getrandomseed();
    kq_sys_setrandomseed(seed);
    host.framems = kq_testdemo_frametime;
    using namespace kq_testdemokey;
    // The game ends on Escape before a later frame lets it go, and the
    // driver's keys outlive its stop: every play begins with it up.
    host.key(0, escape, false);
    if (keys == kq_tdemoplay_keys::tryload) {
        host.key(kq_testdemo_keylag + kq_testdemo_loadframe, f9, true);
        host.key(kq_testdemo_keylag + kq_testdemo_loadframe + 2, f9, false);
        host.key(kq_testdemo_keylag + kq_testdemo_loadframe + 3, escape, true);
    } else if (keys == kq_tdemoplay_keys::resume) {
        // The load, and the keys that the saved play went on with: Space
        // held on the first frame after the save.
        host.key(kq_testdemo_keylag + kq_testdemo_loadframe, f9, true);
        host.key(kq_testdemo_keylag + kq_testdemo_loadframe, space, true);
        host.key(kq_testdemo_keylag + kq_testdemo_loadframe + 1, space, false);
        host.key(kq_testdemo_keylag + kq_testdemo_loadframe + 2, f9, false);
        host.key(kq_testdemo_keylag + kq_testdemo_loadframe + kq_testdemo_resumeend - kq_testdemo_saveframe - 1,
                 escape, true);
    } else {
        kq_testdemo_playkeys(host);
    }
    if (keys == kq_tdemoplay_keys::save) {
        host.key(kq_testdemo_keylag + kq_testdemo_saveframe, f5, true);
        host.key(kq_testdemo_keylag + kq_testdemo_saveframe + 2, f5, false);
    }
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
