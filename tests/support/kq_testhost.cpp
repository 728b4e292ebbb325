/*
 * Plays back a test's script through driver hooks that reach the one live host by a global
 * pointer. Clock reads and event polls drive each other: a poll that finds the current frame's
 * queue empty marks it drained, and the next clock read begins the following frame, moving time
 * and pointer. A pump must therefore do both, or the script stands still. Requests such as warps
 * and cursor changes are only recorded for the test to inspect.
 */
#include "kq_testhost.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// One scripted host at a time: the hooks are global.
kq_testhost *current = nullptr;

// US-layout symbols of the letter and digit keys (SDL scancodes).
int symbol_of(int hostkey)
{
    // Letters run in order from 4, so 6 gives 'c'; among the digits zero comes after nine, hence
    // its own case.
    if (hostkey >= 4 && hostkey <= 29)
        return 'a' + (hostkey - 4);
    if (hostkey >= 30 && hostkey <= 38)
        return '1' + (hostkey - 30);
    if (hostkey == 39)
        return '0';
    if (hostkey == 44)
        return ' ';
    return 0;
}

int hook_pollevent(void *, kq_tdriverevent *event)
{
    return current->pollevent(event);
}

int hook_getpointer(void *, int *x, int *y)
{
    *x = current->pointerx;
    *y = current->pointery;
    return 0;
}

int hook_getrelativemotion(void *, int *dx, int *dy)
{
    return current->getrelativemotion(dx, dy);
}

int hook_warppointer(void *, int x, int y)
{
    current->warps++;
    current->warpx = x;
    current->warpy = y;
    // Later pointer reads see the warped position until a frame that scripts a pointer begins.
    current->pointerx = x;
    current->pointery = y;
    return 0;
}

int hook_getwindowsize(void *, int *w, int *h)
{
    if (!current->haswindow)
        return -1;
    *w = current->windoww;
    *h = current->windowh;
    return 0;
}

int hook_showcursor(void *, int show)
{
    current->cursorshown = show;
    return 0;
}

int hook_setrelativemouse(void *, int on)
{
    current->relativemode = on;
    return 0;
}

int hook_minimizewindow(void *)
{
    current->minimized++;
    return 0;
}

// The driver's monotonic clock is in microseconds.
int64_t hook_clock(void *)
{
    // Widened before multiplying, since 32 bits would overflow past 4294967 ms. Reading through
    // gettime means this call can begin a frame.
    return static_cast<int64_t>(current->gettime()) * 1000;
}

void hook_sleep(void *, int ms)
{
    // Moves the clock directly, so sleeping never begins a frame.
    if (ms > 0)
        current->now += static_cast<uint32_t>(ms);
}

} // namespace

kq_testhost::kq_testhost(kq_ttestcapture &capture, int cap) : framecap(cap)
{
    current = this;
    kq_tdriverhooks hooks{};
    kq_testhooks_fill(&hooks, capture);
    hooks.pollevent = hook_pollevent;
    hooks.getpointer = hook_getpointer;
    hooks.getrelativemotion = hook_getrelativemotion;
    hooks.warppointer = hook_warppointer;
    hooks.getwindowsize = hook_getwindowsize;
    hooks.showcursor = hook_showcursor;
    hooks.setrelativemouse = hook_setrelativemouse;
    hooks.minimizewindow = hook_minimizewindow;
    hooks.clock = hook_clock;
    hooks.sleep = hook_sleep;
    kq_driver_sethooks(&hooks);
}

kq_testhost::~kq_testhost()
{
    // The hooks use current without a null check, so they are removed before it is cleared.
    kq_driver_sethooks(nullptr);
    current = nullptr;
}

kq_ttesthostframe &kq_testhost::frame(int n)
{
    // With 3 frames begun, n = 0 gives index 3, the first frame not yet begun. Missing frames are
    // appended empty, and growing the deque at its end keeps earlier references valid.
    size_t index = static_cast<size_t>(framesbegun + n);
    while (script.size() <= index)
        script.emplace_back();
    return script[index];
}

void kq_testhost::key(int n, int hostkey, bool down, uint32_t modifiers)
{
    kq_tdriverevent e{};
    e.type = down ? kq_driverevent_keydown : kq_driverevent_keyup;
    e.code = hostkey;
    e.symbol = symbol_of(hostkey);
    e.modifiers = modifiers;
    frame(n).events.push_back(e);
}

void kq_testhost::text(int n, const char *utf8)
{
    kq_tdriverevent e{};
    e.type = kq_driverevent_text;
    // The record starts zeroed, so the byte left over terminates a text that is cut.
    std::strncpy(e.text, utf8, kq_driverevent_textsize - 1);
    frame(n).events.push_back(e);
}

void kq_testhost::button(int n, int b, bool down)
{
    kq_tdriverevent e{};
    e.type = down ? kq_driverevent_buttondown : kq_driverevent_buttonup;
    e.code = b;
    frame(n).events.push_back(e);
}

void kq_testhost::wheel(int n, int steps)
{
    kq_tdriverevent e{};
    e.type = kq_driverevent_wheel;
    e.code = steps;
    frame(n).events.push_back(e);
}

void kq_testhost::windowevent(int n, int type)
{
    kq_tdriverevent e{};
    e.type = type;
    frame(n).events.push_back(e);
}

void kq_testhost::pointer(int n, int x, int y)
{
    // Takes effect as the frame begins, before its events are handed out.
    kq_ttesthostframe &f = frame(n);
    f.haspointer = true;
    f.pointerx = x;
    f.pointery = y;
}

void kq_testhost::relative(int n, int dx, int dy)
{
    frame(n).relativex = dx;
    frame(n).relativey = dy;
}

void kq_testhost::setwindow(int w, int h)
{
    haswindow = true;
    windoww = w;
    windowh = h;
}

void kq_testhost::nowindow()
{
    haswindow = false;
}

uint32_t kq_testhost::gettime()
{
    // True from the start, so the very first clock read begins frame 0.
    if (drained) {
        // The first clock read after the last frame's events begins a frame.
        if (framesbegun >= framecap) {
            ADD_FAILURE() << "scripted host: frame cap " << framecap << " passed";
            throw kq_ttesthostcap();
        }
        // Fetched before the count goes up, which also creates an unscripted frame; framesbegun -
        // 1 is thus a valid index afterwards.
        kq_ttesthostframe &f = frame(0);
        framesbegun++;
        drained = false;
        served = 0;
        now += static_cast<uint32_t>(f.advance >= 0 ? f.advance : framems);
        if (f.haspointer) {
            pointerx = f.pointerx;
            pointery = f.pointery;
        }
    }
    return now;
}

int kq_testhost::pollevent(kq_tdriverevent *event)
{
    if (framesbegun == 0 || drained)
        return 0;
    kq_ttesthostframe &f = script[static_cast<size_t>(framesbegun - 1)];
    // Two events give polls of 1, 1, 0, and only that last poll ends the frame; an empty frame
    // needs one poll too.
    if (served >= f.events.size()) {
        drained = true;
        return 0;
    }
    *event = f.events[served++];
    return 1;
}

int kq_testhost::getrelativemotion(int *dx, int *dy)
{
    *dx = 0;
    *dy = 0;
    if (framesbegun == 0)
        return 0;
    // Each frame's movement is reported once.
    kq_ttesthostframe &f = script[static_cast<size_t>(framesbegun - 1)];
    *dx = f.relativex;
    *dy = f.relativey;
    // Cleared so a second read in the same frame gives zero; movement not read before the next
    // frame begins is not carried over.
    f.relativex = 0;
    f.relativey = 0;
    return 0;
}
