#ifndef KQ_DRIVERHOST_H
#define KQ_DRIVERHOST_H

// The private seam between the portable driver and its Linux part: the
// driver's state record and the few host calls the portable code needs.
// Nothing outside sources/driver/ includes this header.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kq_driver.h"

constexpr int kq_driver_pathsize = 512;
constexpr int kq_driver_titlesize = 512;

// The one state record of the driver, cleared at driver start. Host objects
// are held opaque so that only the Linux part knows their types.
struct kq_tdriver {
    kq_texternplugin *externplugin;
    char executablepath[kq_driver_pathsize];
    int32_t latestpumptime;   // host clock at the latest frame measurement (wraps)
    int32_t frametime;        // 7 to 2000 ms
    int32_t previouspumptime;
    int32_t timerstarted;     // 0 until the first frame measurement after start
    int32_t fullscreen;
    int32_t gameinput;
    int32_t typedkey;
    void *enumhandle;         // shared by file, directory and volume listing
    // Sound output. The flag and the read position are shared with the
    // audio thread; the ring is written only in the segment it has left.
    std::atomic<int32_t> soundon;
    int32_t soundbits;
    int32_t soundrate;
    int32_t soundchannels;
    uint8_t *soundring;       // null until a device opened
    int32_t soundringsize;
    int32_t soundlastsegment; // the segment mixed last
    int32_t soundnbsegment;
    int32_t soundsegmentsize;
    int32_t *soundmixbuffer;
    int32_t sounddevice;      // 0 not tried, 1 open, -1 failed
    std::atomic<int32_t> soundreadpos;
    int32_t leftbutton;
    int32_t rightbutton;
    int32_t otherbutton;
    int32_t lastpointerx;
    int32_t lastpointery;
    void *glcontext;
    void *window;
    int32_t screenactive;
    int32_t materialbusy;     // a material set is being uploaded
    int32_t nbmaterial;
    void *materials;
    // ---- sockets: free lists of kq_tnetworklistener and kq_tnetworkconnection ----
    int32_t networkinstalled;
    struct kq_txarray *networklisteners;
    struct kq_txarray *networkconnections;
    void *globallock;
    int32_t nbprocessor;
    char windowtitle[kq_driver_titlesize];
    // ---- event pump ----
    int32_t wheelsteps;       // wheel steps of the latest pump, positive away from the user
};

extern kq_tdriver ptr_tdriver;

// Standard output and input.
int kq_driverhost_printline(const char *text);
// The prompt on a line of its own, then the next input line without its
// line break: at most size - 1 characters, the rest of a longer line
// dropped. -1 at end of input with nothing read.
int kq_driverhost_inputline(const char *prompt, char *out, int size);

// 1 when a display server is reachable for a window or an alert.
int kq_driverhost_hasdisplay();
// A modal alert with one "Ok" button; 0 when shown, -1 when the host could not.
int kq_driverhost_messagebox(const char *title, const char *text);

// The current UTC calendar time.
struct kq_tdriverhostdate {
    int year, month, day, hour, minute, second;
};
int kq_driverhost_getutc(kq_tdriverhostdate *out);

// The monotonic clock in microseconds; it never jumps when the date is set.
int64_t kq_driverhost_getmonotonic();

// Blocks of at least this size (the heap manager's heaps) come aligned to
// it and backed by huge pages where the host offers them: the fill of a
// new heap then takes a few page faults instead of one per 4 KiB.
constexpr size_t kq_driverhost_hugepage = size_t(2) << 20;
// A block that free() and realloc() take like any other; null when the
// host has none.
void *kq_driverhost_hugealloc(size_t size);
void kq_driverhost_sleep(int ms);

// The audio output device: signed 16-bit native-order frames at rate with
// channels interleaved, reader called on the host's audio thread. 0 when
// open and running, -1 when no device could be opened. The lock keeps the
// reader from running while it is held.
int kq_driverhost_audioopen(int rate, int channels, kq_tdriveraudioreader reader);
void kq_driverhost_audiolock(int lock);
void kq_driverhost_audioclose();

// Removes the swap directory and the files in it; nothing when none was made.
void kq_driverhost_removeswapdirectory();

// Full path of the running executable; 0 on success, -1 when unknown.
int kq_driverhost_getexecutablepath(char *out, int size);

// ---- host events, pointer and window (SDL video only; inert without it) ----

// 1 with the next queued event, 0 when none is left; never waits.
int kq_driverhost_pollevent(kq_tdriverevent *event);
int kq_driverhost_getpointer(int *x, int *y);
int kq_driverhost_getrelativemotion(int *dx, int *dy);
int kq_driverhost_warppointer(int x, int y);
// 0 with the content size of the window, -1 when there is none.
int kq_driverhost_getwindowsize(int *w, int *h);
// 0 with the main display's size, -1 while SDL video does not run.
int kq_driverhost_getdesktopsize(int *w, int *h);
int kq_driverhost_showcursor(int show);
int kq_driverhost_setrelativemouse(int on);
int kq_driverhost_minimizewindow();
// Keeps the display awake while a game runs without input.
int kq_driverhost_useractive();

// ---- window and OpenGL context (SDL video) ----

// Starts SDL video when a display exists: 0 when it runs, else -1.
int kq_driverhost_videostart();
void kq_driverhost_videostop();
// A window with a current OpenGL context (compatibility profile, double
// buffer, RGBA 8, depth 24): content w x h, centred and resizable, or the
// whole display in full screen. 0, or -1 with nothing left open.
int kq_driverhost_windowopen(int w, int h, int fullscreen, const char *title);
// Releases the context and the window; nothing happens without them.
void kq_driverhost_windowclose();
int kq_driverhost_windowswap();
int kq_driverhost_windowsettitle(const char *title);

// IPv4 TCP sockets, all non-blocking once made: a descriptor or -1. Send
// and receive give the bytes moved, 0 when the socket cannot move any now,
// -1 when the connection is broken (a closed peer included).
int kq_driverhost_netconnect(const char *dotted, int port);
int kq_driverhost_netlisten(int port);
int kq_driverhost_netaccept(int listener, char *dotted, int size);
int kq_driverhost_netsend(int socket, const void *data, int n);
int kq_driverhost_netreceive(int socket, void *buffer, int n);
void kq_driverhost_netclose(int socket);
// The first IPv4 address of a host name in dotted form; 0, or -1 with "".
int kq_driverhost_netresolve(const char *name, char *dotted, int size);

int kq_driverhost_isdebuggerattached();
void kq_driverhost_breakpoint();
[[noreturn]] void kq_driverhost_exit(int status);

#endif
