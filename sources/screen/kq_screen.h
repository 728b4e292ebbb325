#ifndef KQ_SCREEN_H
#define KQ_SCREEN_H

// Display modes offered by the driver, the current mode and the engine's
// RGB565 frame buffer (rows top-down, no padding).

#include <cstdint>

struct kq_tbitmap;

// Which driver path serves a mode.
constexpr int kq_screendriver_console = 0;
constexpr int kq_screendriver_opengl1 = 2;
constexpr int kq_screendriver_opengl2 = 3;

constexpr int kq_screen_namesize = 512;

struct kq_tscreenmode {
    char drivername[kq_screen_namesize]; // mode family, compared without regard to case
    int32_t sizex;
    int32_t sizey;
    int32_t bitpixel;                    // as registered; the frame buffer is RGB565 anyway
    uint16_t *buffer1;                   // free pointers of the driver
    uint16_t *buffer2;
    int32_t driverid;
};

struct kq_tscreenbase {
    int32_t currentmodeindex;
    kq_tscreenmode currentmode;          // a full copy of the applied mode
    int32_t nbmode;
    kq_tscreenmode *modes;
    uint16_t *buffer;                    // null when none
    // A console mode's buffer is made at its first use (kq_screen_getbuffer
    // and the getters of buffer1 and buffer2, which then name it too).
    bool bufferowed;
};

extern kq_tscreenbase ptr_tscreenbase;

// Mode list: insert returns 0 when an identical mode is already listed.
int kq_screen_insertmode(int sizex, int sizey, int bitpixel, int driverid, uint16_t *buffer1,
                         uint16_t *buffer2, const char *drivername);
int kq_screen_freemode();
int kq_screen_getnbmode();
// Out-of-range indexes give 0 or null.
int kq_screen_getmodesizex(int index);
int kq_screen_getmodesizey(int index);
int kq_screen_getmodebitpixel(int index);
int kq_screen_getmodedriverid(int index);
int kq_screen_getmodesize(int index);
uint16_t *kq_screen_getmodebuffer1(int index);
uint16_t *kq_screen_getmodebuffer2(int index);
const char *kq_screen_getmodedrivername(int index);

// Selects and applies a mode. A valid index takes that mode as it is; an
// index of -1 (or out of range) searches the modes of the driver name (the
// first mode's when null or empty): the exact size and depth, else the
// largest that fits, else the nearest of any size; mode 0 when no mode
// carries the name. Nothing with an empty list.
int kq_screen_setmode(int sizex, int sizey, int bitpixel, int index, const char *drivername);

// The current mode copy.
int kq_screen_getcurrentmode();
int kq_screen_getsizex();
int kq_screen_getsizey();
int kq_screen_getbitpixel();
int kq_screen_getdriverid();
int kq_screen_getsize();
const char *kq_screen_getdrivername();
int kq_screen_setbitpixel(int value);
uint16_t *kq_screen_getbuffer1();
uint16_t *kq_screen_getbuffer2();
int kq_screen_setbuffer1(uint16_t *buffer);
int kq_screen_setbuffer2(uint16_t *buffer);

// The frame buffer. setbuffer frees nothing; allocbuffer replaces the
// buffer with a zeroed one of the current mode's size; allocbufferonuse
// does the same at the buffer's first use, with buffer1 and buffer2 naming
// it: a run that draws nothing never writes its bytes.
uint16_t *kq_screen_getbuffer();
int kq_screen_setbuffer(uint16_t *buffer);
int kq_screen_allocbuffer();
int kq_screen_allocbufferonuse();
int kq_screen_deallocbuffer();
// The profiler's frame step, then the driver's present and input pump.
int kq_screen_flush();
// Copies the screen area at (x, y) of the bitmap's size, clipped to the
// screen, into a 16-bit bitmap (unpacked first); other depths are left alone.
int kq_screen_capturebitmap(int x, int y, kq_tbitmap *bitmap);
int kq_screen_clear();

// Drawing into the frame buffer; without a buffer every operation does
// nothing (the getters leave their outputs, getpixel16 gives 0). The getters
// clamp the position to the screen, the setters ignore one outside it.
// Lines, boxes and outlines clamp the colour, draw nothing in an invalid
// mode and never write outside the screen; lines with ends that are not
// finite are dropped. Modes -1 and -2 of the outline draw a raised or sunken
// bevel in theme colours 1 to 3.
void kq_screen_getpixel(int x, int y, int *r, int *g, int *b);
void kq_screen_setpixel(int x, int y, int r, int g, int b);
int kq_screen_getpixel16(int x, int y);
void kq_screen_setpixel16(int x, int y, int value);
void kq_screen_drawpixel(int x, int y, int a, int r, int g, int b, int mode, int fa, int fr, int fg, int fb);
void kq_screen_drawline(float x1, float y1, float x2, float y2, int a, int r, int g, int b, int mode, int fa, int fr,
                        int fg, int fb);
void kq_screen_drawsquare(int x, int y, int w, int h, int a, int r, int g, int b, int mode, int fa, int fr, int fg,
                          int fb);
void kq_screen_drawbox(int x, int y, int w, int h, int a, int r, int g, int b, int mode, int fa, int fr, int fg,
                       int fb);

// ---- blits ----

// Picture pixels into the frame buffer through the draw modes, factors
// capped at 255; invalid modes and formats draw nothing, nor does any blit
// without a frame buffer. The block takes (srcx + i, srcy + j) to
// (x + i, y + j) for the pixels on both; the zoom scales srcw x srch to
// w x h by nearest neighbour in 20.12 steps, its source positions clamped
// to the picture. Modes 0 and 8 store the RGB565 word of 8- and 16-bit
// sources; sources without alpha pass the alpha test and weigh with the
// alpha factor.
void kq_screen_drawbitmapblock(int x, int y, int srcx, int srcy, int w, int h, kq_tbitmap *bitmap, int mode, int a,
                               int r, int g, int b);
void kq_screen_drawbitmap(int x, int y, kq_tbitmap *bitmap, int mode, int a, int r, int g, int b);
void kq_screen_drawbitmapzoom(int x, int y, int w, int h, int srcx, int srcy, int srcw, int srch, kq_tbitmap *bitmap,
                              int mode, int a, int r, int g, int b);
// The zoom turned by angle about the centre of the screen rectangle.
void kq_screen_drawbitmaprotozoom(int x, int y, int w, int h, int srcx, int srcy, int srcw, int srch, int angle,
                                  kq_tbitmap *bitmap, int mode, int a, int r, int g, int b);

#endif
