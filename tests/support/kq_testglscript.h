#ifndef KQ_TESTGLSCRIPT_H
#define KQ_TESTGLSCRIPT_H

// Scripted input for the toolkit on a real window: SDL events pushed frame
// by frame as the driver's pump begins each frame, the pointer position
// scripted alongside (pushed motion does not move SDL's own pointer), and
// snapshots of the frame buffer as presented before a given pump.

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_driverhost.h"
#include "kq_drivergl.h"
#include "kq_driversdl.h"
#include "kq_mouse.h"
#include "kq_screen.h"
#include "kq_sys.h"
#include "kq_testglwindow.h"
#include "kq_testwinbox.h"

struct kq_ttestglscript {
    std::map<int, std::vector<SDL_Event>> events;
    std::map<int, std::pair<int, int>> pointer;
    std::map<int, std::vector<uint16_t> *> snapshots; // the frame buffer as presented before that pump
    int frame = -1;
    bool drained = true;
    int x = 0, y = 0;
    int framecap = 400;
    // When set, a frame without a scripted position puts the pointer here,
    // one pixel further right on odd frames: a pointer that moves every
    // frame keeps the frames from idling.
    bool idle = false;
    int idlex = 0, idley = 0;
};
inline kq_ttestglscript kq_testglscript;

// Frame n after the next pump begins.
inline int kq_testglscript_later(int n)
{
    return kq_testglscript.frame + 1 + n;
}

inline void kq_testglscript_button(int frame, int which, bool down)
{
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = static_cast<Uint8>(which);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    kq_testglscript.events[frame].push_back(e);
}

inline void kq_testglscript_click(int frame, int x, int y)
{
    kq_testglscript.pointer[frame] = {x, y};
    kq_testglscript_button(frame, SDL_BUTTON_LEFT, true);
    kq_testglscript_button(frame + 1, SDL_BUTTON_LEFT, false);
}

// A key pressed in one frame and released in the next.
inline void kq_testglscript_key(int frame, SDL_Scancode code)
{
    for (int k = 0; k < 2; k++) {
        SDL_Event e{};
        e.type = k == 0 ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = k == 0 ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        kq_testglscript.events[frame + k].push_back(e);
    }
}

// Text typed one character a frame from the given frame on.
inline void kq_testglscript_text(int frame, const std::string &text)
{
    for (size_t k = 0; k < text.size(); k++) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.text[0] = text[k];
        kq_testglscript.events[frame + static_cast<int>(k)].push_back(e);
    }
}

// The frame buffer as it stands, at the screen's size.
inline std::vector<uint16_t> kq_testglscript_buffer()
{
    const size_t n = static_cast<size_t>(kq_screen_getsizex()) * static_cast<size_t>(kq_screen_getsizey());
    return {kq_screen_getbuffer(), kq_screen_getbuffer() + n};
}

inline int kq_testglscript_pollhook(void *, kq_tdriverevent *event)
{
    kq_ttestglscript &s = kq_testglscript;
    if (s.drained) {
        s.drained = false;
        s.frame++;
        if (s.frame > s.framecap)
            throw std::runtime_error("window script: frame cap passed");
        auto shot = s.snapshots.find(s.frame);
        if (shot != s.snapshots.end())
            *shot->second = kq_testglscript_buffer();
        auto at = s.pointer.find(s.frame);
        if (at != s.pointer.end()) {
            s.x = at->second.first;
            s.y = at->second.second;
        } else if (s.idle) {
            s.x = s.idlex + s.frame % 2;
            s.y = s.idley;
        }
        static auto push = KQ_SDLFUNCTION(SDL_PushEvent);
        for (SDL_Event &e : s.events[s.frame])
            push(&e);
    }
    const int r = kq_driverhost_pollevent(event);
    if (r == 0)
        s.drained = true;
    return r;
}

inline int kq_testglscript_pointerhook(void *, int *x, int *y)
{
    *x = kq_testglscript.x;
    *y = kq_testglscript.y;
    return 0;
}

// What the present shows, back in RGB565 (the high bits of each channel).
inline kq_ttestframe kq_testglscript_shown()
{
    kq_drivergl_screenflush2d();
    kq_ttestframe f = kq_testglwindow_read(kq_screen_getsizex(), kq_screen_getsizey());
    kq_driverhost_windowswap();
    return f;
}

// A snapshot as a frame of the screen's size.
inline kq_ttestframe kq_testglscript_frame(const std::vector<uint16_t> &pixels)
{
    kq_ttestframe f;
    f.width = kq_screen_getsizex();
    f.height = kq_screen_getsizey();
    f.pixels = pixels;
    return f;
}

// The pointer placed in the frame before, then a left press and release.
inline void kq_testglscript_clickafter(int frame, int x, int y)
{
    kq_testglscript.pointer[frame - 1] = {x, y};
    kq_testglscript_button(frame, SDL_BUTTON_LEFT, true);
    kq_testglscript_button(frame + 1, SDL_BUTTON_LEFT, false);
}

// Every scripted frame lasts the driver's shortest frame, as on an idle
// machine: with the real frame time, a loaded machine reaches the pointer's
// idle wait (half a second) within a few still frames, and its idle rounds
// then read the script's next frames between two drawn ones, so a snapshot
// misses the pointer (run side by side, the debugger's and the field
// editor's pictures differed at the pointer).
constexpr int kq_testglscript_frametime = 7;

// The real window with the scripted pump and pointer.
// A script that rests the pointer in the window's corner between its
// events, up to the frame cap.
inline void kq_testglscript_idleincorner(int framecap = 300)
{
    kq_testglscript.framecap = framecap;
    kq_testglscript.idle = true;
    kq_testglscript.idlex = 636;
    kq_testglscript.idley = 476;
}

class kq_testglscriptwindow : public kq_testglwindow {
protected:
    void SetUp() override
    {
        kq_testglwindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        kq_mouse_resetclipping();
        kq_tdriverhooks h = *kq_driver_gethooks();
        h.pollevent = kq_testglscript_pollhook;
        h.getpointer = kq_testglscript_pointerhook;
        kq_driver_sethooks(&h);
        kq_testglscript = kq_ttestglscript{};
        kq_sys_forcetimer(kq_testglscript_frametime);
    }
    void TearDown() override
    {
        kq_sys_forcetimer(0);
        kq_testglwindow::TearDown();
    }
};

// The same with the pointer idle in the corner.
class kq_testglscriptidlewindow : public kq_testglscriptwindow {
protected:
    void SetUp() override
    {
        kq_testglscriptwindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        kq_testglscript_idleincorner();
    }
};

// The same, idle in the corner, in a fresh directory under TMPDIR named
// after the test and made current; the previous one is current again after.
class kq_testglscriptdirwindow : public kq_testglscriptidlewindow {
protected:
    void SetUp() override
    {
        kq_testglscriptidlewindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        back = std::filesystem::current_path();
        dir = std::filesystem::path(std::getenv("TMPDIR")) /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    void TearDown() override
    {
        if (!back.empty())
            std::filesystem::current_path(back);
        kq_testglscriptidlewindow::TearDown();
    }
    std::filesystem::path back, dir;
};

#endif
