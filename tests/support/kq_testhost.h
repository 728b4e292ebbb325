#ifndef KQ_TESTHOST_H
#define KQ_TESTHOST_H

// The scripted host: the driver's events, pointer, window and clock come
// from per-frame queues that a test writes ahead. A frame begins when the
// pump reads the clock after it has drained the previous frame's events;
// past the frame cap the test fails and the pump unwinds instead of hanging.

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <vector>

#include "kq_driver.h"
#include "kq_testhooks.h"

struct kq_ttesthostframe {
    std::vector<kq_tdriverevent> events;
    bool haspointer = false;  // else the pointer stays where it was
    int pointerx = 0, pointery = 0;
    int relativex = 0, relativey = 0;
    int advance = -1;         // ms the clock moves as the frame begins; -1: framems
};

// Thrown once the frame cap is passed (the failure is recorded first).
struct kq_ttesthostcap : std::runtime_error {
    kq_ttesthostcap() : std::runtime_error("scripted host: frame cap passed") {}
};

class kq_testhost {
public:
    // The capture receives console lines, boxes and exits as kq_testhooks does.
    kq_testhost(kq_ttestcapture &capture, int framecap = 100);
    ~kq_testhost();
    kq_testhost(const kq_testhost &) = delete;
    kq_testhost &operator=(const kq_testhost &) = delete;

    // Frame n from now: 0 is the frame the next pump begins.
    kq_ttesthostframe &frame(int n);
    // A key event with the key's US-layout symbol.
    void key(int n, int hostkey, bool down, uint32_t modifiers = 0);
    void text(int n, const char *utf8);
    void button(int n, int button, bool down);
    void wheel(int n, int steps);
    // Minimised, restored, close or quit.
    void windowevent(int n, int type);
    void pointer(int n, int x, int y);
    void relative(int n, int dx, int dy);

    // The window's content size; without a window the driver uses the mode size.
    void setwindow(int w, int h);
    void nowindow();

    int framecap;
    int framems = 20;          // default clock step of each frame
    uint32_t now = 1000000;    // the clock in ms; each sleep advances it
    int framesbegun = 0;
    // What the driver asked of the host.
    int cursorshown = 1;
    int relativemode = 0;
    int minimized = 0;
    int warps = 0, warpx = 0, warpy = 0;
    int pointerx = 0, pointery = 0;
    bool haswindow = false;
    int windoww = 0, windowh = 0;

    // Hook bodies (called through the driver's hooks).
    uint32_t gettime();
    int pollevent(kq_tdriverevent *event);
    int getrelativemotion(int *dx, int *dy);

private:
    std::deque<kq_ttesthostframe> script; // by absolute frame number
    bool drained = true;
    size_t served = 0;                    // events of the current frame handed out
};

#endif
