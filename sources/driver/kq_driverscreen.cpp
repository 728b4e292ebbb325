// The driver side of screen modes and of the 2D present.
#include "kq_driver.h"

#include "kq_driverhost.h"
#include "kq_screen.h"
#include "kq_drivergl.h"
#include "kq_driverpump_local.h"

namespace {

// Without a display the modes are laid out for a common desktop.
constexpr int kq_driver_fallbackwidth = 1024;
constexpr int kq_driver_fallbackheight = 768;
// The default window leaves room for the host's bars.
constexpr int kq_driver_windowmarginx = 32;
constexpr int kq_driver_windowmarginy = 64;
constexpr int kq_driver_windowbits = 32;
constexpr int kq_driver_consolebits = 16;

struct kq_tdrivermodesize {
    int sizex;
    int sizey;
};

constexpr kq_tdrivermodesize kq_driver_modesizes[] = {
    {320, 200}, {320, 240}, {400, 300},  {480, 360},  {512, 384},   {640, 400},
    {640, 480}, {800, 600}, {1024, 768}, {1280, 960}, {1600, 1200}, {2048, 1536}};

bool kq_driver_isopengl(int driverid)
{
    return driverid == kq_screendriver_opengl1 || driverid == kq_screendriver_opengl2;
}

// OpenGL modes of a null present open nothing: their frame is handed on.
bool kq_driver_nullpresent()
{
    return kq_driver_gethooks()->present != nullptr;
}

// The frame buffer as a console mode has it: buffers 1 and 2 are it.
void kq_driver_consolebuffer()
{
    kq_screen_allocbuffer();
    kq_screen_setbuffer1(kq_screen_getbuffer());
    kq_screen_setbuffer2(kq_screen_getbuffer());
}

void kq_driver_getdesktopsize(int *w, int *h)
{
    const kq_tdriverhooks &k = *kq_driver_gethooks();
    int x = 0, y = 0;
    int known = -1;
    if (k.getdesktopsize != nullptr)
        known = k.getdesktopsize(k.user, &x, &y);
    else if (kq_driverhost_videostart() == 0)
        known = kq_driverhost_getdesktopsize(&x, &y);
    if (known != 0 || x <= 0 || y <= 0) {
        x = kq_driver_fallbackwidth;
        y = kq_driver_fallbackheight;
    }
    *w = x;
    *h = y;
}

} // namespace

int kq_driver_screeninit()
{
    int w = 0, h = 0;
    kq_driver_getdesktopsize(&w, &h);
    kq_screen_insertmode(w, h, kq_driver_windowbits, kq_screendriver_opengl1, nullptr, nullptr, "opengl1");
    kq_screen_insertmode(w - kq_driver_windowmarginx, h - kq_driver_windowmarginy, kq_driver_windowbits,
                         kq_screendriver_opengl1, nullptr, nullptr, "opengl1");
    for (const kq_tdrivermodesize &m : kq_driver_modesizes)
        kq_screen_insertmode(m.sizex, m.sizey, kq_driver_windowbits, kq_screendriver_opengl1, nullptr, nullptr,
                             "opengl1");
    for (const kq_tdrivermodesize &m : kq_driver_modesizes)
        kq_screen_insertmode(m.sizex, m.sizey, kq_driver_consolebits, kq_screendriver_console, nullptr, nullptr,
                             "console");
    ptr_tdriver.screenactive = 1;
    return 0;
}

int kq_driver_screensetdefaultmode()
{
    int w = 0, h = 0;
    kq_driver_getdesktopsize(&w, &h);
    return kq_screen_setmode(w - kq_driver_windowmarginx, h - kq_driver_windowmarginy, kq_driver_windowbits, -1, "");
}

int kq_driver_screenreset()
{
    kq_screen_freemode();
    // Every mode holds its frame buffer until now, console or not.
    if (ptr_tdriver.glcontext != nullptr) {
        kq_drivergl_screenunsetmode();
        kq_driver_sethostcursor(1);
    }
    kq_screen_deallocbuffer();
    kq_driverhost_windowclose();
    return 0;
}

int kq_driver_screensetmode(int)
{
    // The mode being left is still the stored index; the record already
    // holds the new one.
    int previous = kq_screen_getcurrentmode();
    if (previous >= 0 && previous < kq_screen_getnbmode() &&
        kq_driver_isopengl(kq_screen_getmodedriverid(previous)) && ptr_tdriver.glcontext != nullptr)
        kq_drivergl_screenunsetmode();
    kq_driverhost_windowclose();
    int id = kq_screen_getdriverid();
    if (!kq_driver_isopengl(id) || kq_driver_nullpresent()) {
        kq_driver_consolebuffer();
        return 0;
    }
    if (kq_driverhost_windowopen(kq_screen_getsizex(), kq_screen_getsizey(), ptr_tdriver.fullscreen,
                                 ptr_tdriver.windowtitle) != 0 ||
        kq_drivergl_loadtable() != 0) {
        kq_driverhost_windowclose();
        kq_driver_messagebox("Cannot create NSOpenGLPixelFormat context!");
        kq_driver_exitstatus(1);
        // Where the end returns (a test), the mode still has its buffer.
        kq_driver_consolebuffer();
        return -1;
    }
    kq_drivergl_screensetmode(id);
    if (ptr_tdriver.fullscreen != 0 || ptr_tdriver.gameinput != 0)
        kq_driver_sethostcursor(0);
    return 0;
}

int kq_driver_screenclose()
{
    // The renderer's materials and GPU geometry are kept by the 3D back end.
    return kq_driver_screenreset();
}

int kq_driver_screenopen()
{
    kq_driver_screeninit();
    kq_screen_setmode(0, 0, 0, kq_screen_getcurrentmode(), nullptr);
    kq_driverhost_windowsettitle(ptr_tdriver.windowtitle);
    return 0;
}

int kq_driver_screenflush2d()
{
    // Console mode, and an inactive screen, draw nothing; the input is
    // pumped in every case.
    const kq_tdriverhooks &k = *kq_driver_gethooks();
    // A script may have dropped the frame buffer: nothing to show then.
    const uint16_t *frame = kq_screen_getbuffer();
    if (ptr_tdriver.screenactive != 0 && kq_driver_isopengl(kq_screen_getdriverid()) && frame != nullptr) {
        if (k.present != nullptr) {
            k.present(k.user, frame, kq_screen_getsizex(), kq_screen_getsizey());
        } else if (ptr_tdriver.glcontext != nullptr) {
            kq_drivergl_screenflush2d();
            kq_driverhost_windowswap();
        }
    }
    return kq_driver_readinput();
}
