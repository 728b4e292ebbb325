// The driver side of screen modes and of the 2D present.
#include "kq_driver.h"

#include "kq_driverhost.h"
#include "kq_screen.h"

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

void kq_driver_getdesktopsize(int *w, int *h)
{
    const kq_tdriverhooks &k = *kq_driver_gethooks();
    int x = 0, y = 0;
    int known = k.getdesktopsize != nullptr ? k.getdesktopsize(k.user, &x, &y) : kq_driverhost_getdesktopsize(&x, &y);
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
    kq_screen_deallocbuffer();
    return 0;
}

int kq_driver_screensetmode(int)
{
    // Until a window can be opened every mode is served by the software
    // buffer alone; the OpenGL set-up makes the same three calls.
    kq_screen_allocbuffer();
    kq_screen_setbuffer1(kq_screen_getbuffer());
    kq_screen_setbuffer2(kq_screen_getbuffer());
    return 0;
}

int kq_driver_screenflush2d()
{
    // Console mode, and an inactive screen, draw nothing; the input is
    // pumped in every case.
    const kq_tdriverhooks &k = *kq_driver_gethooks();
    int id = kq_screen_getdriverid();
    bool opengl = id == kq_screendriver_opengl1 || id == kq_screendriver_opengl2;
    // A script may have dropped the frame buffer: nothing to show then.
    const uint16_t *frame = kq_screen_getbuffer();
    if (ptr_tdriver.screenactive != 0 && opengl && frame != nullptr && k.present != nullptr)
        k.present(k.user, frame, kq_screen_getsizex(), kq_screen_getsizey());
    return kq_driver_readinput();
}
