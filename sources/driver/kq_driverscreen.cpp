// The driver side of screen modes and of the 2D present.
#include "kq_driver.h"

#include "kq_screen.h"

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
    return kq_driver_readinput();
}
