#ifndef KQ_TESTGLSCRIPT_H
#define KQ_TESTGLSCRIPT_H

// Scripted input for the toolkit on a real window: SDL events pushed frame
// by frame as the driver's pump begins each frame, the pointer position
// scripted alongside (pushed motion does not move SDL's own pointer), and
// snapshots of the frame buffer as presented before a given pump.

#include <SDL.h>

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
            shot->second->assign(kq_screen_getbuffer(),
                                 kq_screen_getbuffer() + kq_testwinbox_width * kq_testwinbox_height);
        auto at = s.pointer.find(s.frame);
        if (at != s.pointer.end()) {
            s.x = at->second.first;
            s.y = at->second.second;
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
    kq_ttestframe f = kq_testglwindow_read(kq_testwinbox_width, kq_testwinbox_height);
    kq_driverhost_windowswap();
    return f;
}

inline std::vector<uint16_t> kq_testglscript_buffer()
{
    return {kq_screen_getbuffer(), kq_screen_getbuffer() + kq_testwinbox_width * kq_testwinbox_height};
}

// A snapshot as a frame.
inline kq_ttestframe kq_testglscript_frame(const std::vector<uint16_t> &pixels)
{
    kq_ttestframe f;
    f.width = kq_testwinbox_width;
    f.height = kq_testwinbox_height;
    f.pixels = pixels;
    return f;
}

// The real window with the scripted pump and pointer.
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
    }
};

#endif
