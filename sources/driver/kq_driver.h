#ifndef KQ_DRIVER_H
#define KQ_DRIVER_H

// The platform driver: the only module that reaches the host. Everything
// else in the engine calls these operations and never the host itself.

#include <cstdint>

#include "kq_host.h"

// ---- life cycle ----

// Starts the engine's foundation (heap, command line, plugin table, host
// resources); a null command line counts as "". Returns the host's table.
kq_texternplugin *kq_driver_start(const char *commandline, int heapsize, const char *executablepath);
// Stops everything start began and prints the leak report. Returns null.
kq_texternplugin *kq_driver_stop(kq_texternplugin *table);
// Ends the process at once with status 0 (a test hook may record it instead).
void kq_driver_exit();
int kq_driver_startdriver(const char *executablepath);
int kq_driver_stopdriver();
int kq_driver_install();
int kq_driver_uninstall();
int kq_driver_setexternplugin(kq_texternplugin *table);
kq_texternplugin *kq_driver_getexternplugin();
const char *kq_driver_getmachinename();
int kq_driver_getmachinetype();

// ---- frame timer ----

// The frame measurement: holds the frame time between 7 and 2000 ms by
// sleeping in steps of 1 ms.
int kq_driver_updatetimer();
int kq_driver_sleep(int ms);

// ---- event pump, game input and typed keys ----

// One pump without a present: the frame measurement, the host events into
// the key table, the typed key and mouse 0, then the shortcuts.
int kq_driver_readinput();
int kq_driver_controlprocess();
// The mouse part of the pump.
int kq_driver_readmouse();
// The key typed in the latest pump (0 when none); reading clears it.
int kq_driver_inkey();
// Game-input mode: entering it hides the host cursor (unless in full
// screen), reads the mouse relatively and clears the key table; leaving it
// undoes both and drops the typed key.
int kq_driver_installkeyboard();
int kq_driver_uninstallkeyboard();
// The window's content size in points, or the mode size without a window.
int kq_driver_screengetsizex();
int kq_driver_screengetsizey();

// ---- host utilities ----

// The prompt on a line of its own, then the next input line into out (512
// bytes): at most 511 characters, the rest of a longer line dropped. 0 for
// a line, -1 at end of input.
int kq_driver_inputconsol(const char *prompt, char *out);
// UTC date (year << 16 | month << 8 | day) and time (hour << 24 | minute << 16 | second << 8).
int kq_driver_getdate(int *date, int *time);
int kq_driver_getexecutablefilename(char *out);
// 1 when the current mode is served by OpenGL (driver 2 or 3).
int kq_driver_isopenglmode();
// The nearest depth 2D overlays may use: 16 in an OpenGL mode, else 1.
float kq_driver_getznearlimit();

// ---- the 3D back end of the OpenGL modes ----

struct kq_tmaterial3d;
// The 3D pipeline's hardware column. Drivers 2 and 3 with a live context
// hand each call to their OpenGL half; every other driver, and the OpenGL
// modes of a null present, do nothing (the test seam below records them).
void kq_driver_render3dinstall();
void kq_driver_render3duninstall();
void kq_driver_render3dstart();
void kq_driver_render3dstop();
// The card's state for faces of that material and shader type.
void kq_driver_render3dshader(kq_tmaterial3d *material, int type, int doubleside);
void kq_driver_render3dbegin(int nbvertex);
// One vertex in camera space, colours 0 .. 255, u and v in 1/256 of the
// texture.
void kq_driver_render3dvertex(float x, float y, float z, float a, float r, float g, float b, float u, float v);
void kq_driver_render3dend();
// Clears colour to the pipeline's background and depth.
void kq_driver_render3dclearscreen();
// A dynamic material's texture from width x height 16-bit pixels.
void kq_driver_render3dupdatematerial(kq_tmaterial3d *material, const uint16_t *pixels, int width, int height);
// The rendered frame scaled into a width x height RGB565 picture.
void kq_driver_render3dscreencapture(uint16_t *pixels, int width, int height);
// The rendered frame into a dynamic material's texture.
void kq_driver_render3dscreentomaterial(kq_tmaterial3d *material);
// Presents the frame the back end drew, then pumps the input; returns the
// pump's result.
int kq_driver_screenflush3d();
// The camera of hardware static geometry: without effect on this platform.
// The screen driver's id.
int kq_driver_render3dsetstaticcamera(float x, float y, float z, int ax, int ay, int az);
// The textures of a material array (cells of 48 bytes) into the card and
// out again; the last array loaded is remembered for a full-screen switch.
void kq_driver_render3dloadmaterial(int count, kq_tmaterial3d *array);
void kq_driver_render3dunloadmaterial(int count, kq_tmaterial3d *array);
// The side of a dynamic material's texture; 0 for other materials, without
// textures and outside the OpenGL drivers.
int kq_driver_render3dgettexturesize(kq_tmaterial3d *material);
// The farthest depth the back ends draw, on every driver.
float kq_driver_getzfarlimit();
// A scene's static objects kept in the card, and its dynamic objects kept
// in arrays refreshed from the scene each frame: the render geometry used
// (the handle), or null outside the OpenGL drivers. Null handles draw and
// unload nothing.
struct kq_tscn3d;
struct kq_tgeom;
kq_tgeom *kq_driver_render3dloadstaticgeom(kq_tscn3d *scene);
void kq_driver_render3ddrawstaticgeom(kq_tgeom *handle);
void kq_driver_render3dunloadstaticgeom(kq_tgeom *handle);
kq_tgeom *kq_driver_render3dloaddynamicgeom(kq_tscn3d *scene);
void kq_driver_render3ddrawdynamicgeom(kq_tgeom *handle);
void kq_driver_render3dunloaddynamicgeom(kq_tgeom *handle);

// The card's copies are made from the scene's render geometry, which the
// scene module walks (kq_scn3dcard.cpp): the OpenGL back end reaches it
// through this lend, and the scene module hands back plain vertex arrays to
// the card calls below. Unset, no scene has card geometry: loads give null,
// draws and unloads do nothing, and a full-screen switch has no scene to
// close or reopen.
struct kq_tdrivergeometrylend {
    kq_tgeom *(*loadstaticgeom)(kq_tscn3d *scene);
    void (*drawstaticgeom)(kq_tgeom *handle);
    void (*unloadstaticgeom)(kq_tgeom *handle);
    kq_tgeom *(*loaddynamicgeom)(kq_tscn3d *scene);
    void (*drawdynamicgeom)(kq_tgeom *handle);
    void (*unloaddynamicgeom)(kq_tgeom *handle);
    // Every listed scene's copies out of the card, the lists kept and the
    // scenes' handles cleared; open loads them anew once the context is
    // there again.
    void (*closescenegeom)();
    void (*openscenegeom)();
};
// Null puts back the stand-ins.
void kq_driver_setgeometrylend(const kq_tdrivergeometrylend *lend);
// Never null.
const kq_tdrivergeometrylend *kq_driver_getgeometrylend();

// The OpenGL back end's vertex: the layout of its immediate batch and of
// every geometry array kept in the card.
struct kq_tdriverglvertex {
    float x, y, z;
    uint8_t red, green, blue, alpha;
    float u, v; // in texture widths and heights
};

// The card calls of the geometry lend, on plain vertex arrays; only the
// lend's own calls, with the card drawing, make them. Modes of primitives:
constexpr int kq_driver_cardtriangles = 0;
constexpr int kq_driver_cardfan = 1;
constexpr int kq_driver_cardstrip = 2;
struct kq_tdrivercardprimitive {
    int32_t mode;
    int32_t count; // vertices
};
// Driver 3 keeps geometry in buffer objects, driver 2 in display lists.
int kq_driver_cardisshaderpath();
// 0 while the context is re-created (the full-screen switch).
int kq_driver_cardisscreenactive();
// One display list of the primitives, their vertices one after the other;
// its name, 0 when the card gives none.
uint32_t kq_driver_cardcompilelist(const kq_tdriverglvertex *vertices, const kq_tdrivercardprimitive *primitives,
                                   int nbprimitive);
void kq_driver_cardfreelist(uint32_t name);
// A buffer object of n vertices; null for none.
struct kq_tdriverglbuffer;
kq_tdriverglbuffer *kq_driver_cardnewbuffer(const kq_tdriverglvertex *vertices, int n);
void kq_driver_cardfreebuffer(kq_tdriverglbuffer *buffer);
// A draw of kept geometry: begin gives 0 when the frame has no batch (draw
// nothing then); the immediate faces waiting go first, back faces are
// culled. End puts the frame's arrays, culling and model-view back.
int kq_driver_cardbeginstatic();
void kq_driver_cardendstatic();
int kq_driver_cardbegindynamic();
void kq_driver_cardenddynamic();
// The model-view matrix, 16 floats by columns.
void kq_driver_cardsetmatrix(const float *matrix);
void kq_driver_carddrawlist(uint32_t name);
// Triangles or one strip.
void kq_driver_carddrawbuffer(const kq_tdriverglbuffer *buffer, int mode);
void kq_driver_carddrawarray(const kq_tdriverglvertex *vertices, int n, int mode);
// The video memory estimate: vertices loaded added; an unload leaves the
// window's own buffers.
void kq_driver_cardaddmemory(int64_t vertices);
void kq_driver_cardresetmemory();

// What the OpenGL back end reads of the 3D pipeline and of its materials,
// lent by kq_eng3d.cpp when the program loads. Unset, the pipeline reads as
// uninstalled (no flags, no clipping) and materials as having no texture.
struct kq_tdriverrender3dlend {
    uint32_t (*getflag)();
    int (*getfov)();
    void (*getclipping)(int *xmin, int *ymin, int *xmax, int *ymax);
    int (*getclippingzmax)();
    void (*getbackgroundcolor)(int *red, int *green, int *blue);
    float (*getftan)(int angle);
    kq_tmaterial3d *(*arraygetmaterial)(int nb, kq_tmaterial3d *cells, int index);
    int (*getmipmap)(kq_tmaterial3d *material);
    int (*getfiltering)(kq_tmaterial3d *material);
    int (*getcompression)(kq_tmaterial3d *material);
    int (*isdynamic)(kq_tmaterial3d *material);
    void *(*gethandle3d)(kq_tmaterial3d *material);
    void (*sethandle3d)(kq_tmaterial3d *material, void *handle);
    void (*getcachedtextureinfo)(kq_tmaterial3d *material, int *alpha, int *side);
    // The texture cache's quality record: a type is stored when its value
    // is not the largest int. Null is a record that stores nothing.
    void *(*opencachedtexturequality)(kq_tmaterial3d *material);
    int (*readtexturequality)(void *quality, int type);
    void (*closetexturequality)(void *quality);
    // A square picture of that texture type and side from the cache (the
    // caller releases it), its pixels and its byte size.
    void *(*getcachedtexture)(kq_tmaterial3d *material, int type, int side);
    const void *(*getpicture)(void *picture);
    int (*getsize)(void *picture);
    void (*releasepicture)(void *picture);
};
// Null puts back the stand-ins.
void kq_driver_setrender3dlend(const kq_tdriverrender3dlend *lend);
// Never null.
const kq_tdriverrender3dlend *kq_driver_getrender3dlend();

float kq_driver_sqrt(float x);

// Platform extension settings.
constexpr int kq_driverext_hardware = 1;
constexpr int kq_driverext_immediatefaces = 2;
constexpr int kq_driverext_staticgeometry = 3;
constexpr int kq_driverext_gpuskin = 4;
constexpr int kq_driverext_dynamicgeometry = 5;
constexpr int kq_driverext_screentomaterial = 8;
constexpr int kq_driverext_fullscreen = 9;
constexpr int kq_driverext_windowtitle = 10;
constexpr int kq_driverext_videomemory = 11;
constexpr int kq_driverext_fastflush = 13;

int kq_driver_extgetint(int id);
int kq_driver_extsetint(int id, int value);
float kq_driver_extgetfloat(int id);
int64_t kq_driver_extgetlong(int id);
void *kq_driver_extgetvoid(int id);
int kq_driver_extsetfloat(int id, float value);
int kq_driver_extsetlong(int id, int64_t value);
int kq_driver_extsetvoid(int id, void *value);
// The window title kept for the next window ("Tolvenar Kq" after start).
const char *kq_driver_getwindowtitle();

// ---- the screen module's frame buffer and current mode ----

// Lent by kq_screen.cpp when the program loads; unset, the driver sees the
// screen as it starts: console mode, size 0, no frame buffer.
constexpr int kq_driver_screenidconsole = 0;
constexpr int kq_driver_screenidopengl1 = 2;
constexpr int kq_driver_screenidopengl2 = 3;
struct kq_tdriverscreenlend {
    int (*getdriverid)();
    int (*getsizex)();
    int (*getsizey)();
    uint16_t *(*getbuffer)();
    int (*allocbuffer)();
    int (*deallocbuffer)();
    int (*setbuffer1)(uint16_t *buffer);
    int (*setbuffer2)(uint16_t *buffer);
    int (*freemode)();
    // The mode list, which the driver's screen part lays out.
    int (*insertmode)(int sizex, int sizey, int bitpixel, int driverid, uint16_t *buffer1, uint16_t *buffer2,
                      const char *drivername);
    int (*setmode)(int sizex, int sizey, int bitpixel, int index, const char *drivername);
    int (*getcurrentmode)();
    void (*setcurrentmode)(int index);
    int (*getnbmode)();
    int (*getmodesizex)(int index);
    int (*getmodesizey)(int index);
    int (*getmodebitpixel)(int index);
    int (*getmodedriverid)(int index);
    uint16_t *(*getmodebuffer1)(int index);
    uint16_t *(*getmodebuffer2)(int index);
    const char *(*getmodedrivername)(int index);
    // allocbuffer at the buffer's first use, with buffer1 and buffer2 set
    // to it; null makes it now.
    int (*allocbufferonuse)();
};
constexpr int kq_driver_screennamesize = 512;
// Null puts back the start view.
void kq_driver_setscreenlend(const kq_tdriverscreenlend *lend);
// Never null.
const kq_tdriverscreenlend *kq_driver_getscreenlend();

// ---- sound output ----

// The ring reader the audio device calls on its own thread: n bytes of the
// ring from the read position, or zeros while sound is off.
typedef void (*kq_tdriveraudioreader)(uint8_t *out, int n);

constexpr int kq_driver_soundringsize = 32768;
constexpr int kq_driver_soundnbsegment = 2;
constexpr int kq_driver_soundsegmentsize = kq_driver_soundringsize / kq_driver_soundnbsegment;
constexpr int kq_driver_soundrate = 22050;
constexpr int kq_driver_soundchannels = 2;
constexpr int kq_driver_soundbits = 16;

// Driver start and stop: the output format, and the device and ring closed.
int kq_driver_soundinstall();
int kq_driver_sounduninstall();
// 0 when on (the first call opens the device), -1 without a device.
int kq_driver_soundinit();
int kq_driver_soundreset();
int kq_driver_issoundenabled();
// The per-frame pump: mixes the next segment once the reader has left it.
int kq_driver_soundmixer();
void kq_driver_audiomixer(uint8_t *out, int n);
// The voice number for flags 2 (kept) or 4 (looping), else -1.
struct kq_tsound;
int kq_driver_soundplay(kq_tsound *sound, int volume, int pitch, int panning, int flags);
int kq_driver_soundstop(int voice);
int kq_driver_soundpause(int voice);
int kq_driver_soundresume(int voice);
int kq_driver_soundupdate(int voice, int volume, int pitch, int panning);
int kq_driver_soundgetpos(int voice);
int kq_driver_soundgetvolume(int voice);
int kq_driver_soundgetpitch(int voice);
int kq_driver_soundgetpanning(int voice);
// One stream of 16-bit PCM blocks of bytesize / 2, mixed after the voices:
// init queues the first block (-1 with sound off or bad arguments); write
// gives 1 when it queued one more, 0 while the queue is full, -1 without a
// stream.
int kq_driver_soundinitdoublebuffer(void *samples, int frequency, int stereo, int bytesize, int volume, int panning);
int kq_driver_soundwritedoublebuffer(void *samples, int volume, int panning);
int kq_driver_soundresetdoublebuffer();
// The segment fill's part: adds nbframe stereo frames of the stream to the mix.
void kq_driver_streammix(int32_t *mix, int nbframe);
// Each pump: the played position moves on by the frame time.
void kq_driver_streamadvance();

// The mixer and the voice table are the media layer's: kq_soundoutput.cpp
// lends them whenever the mixer or the sounds are linked. The driver checks
// that sound is on and the voice in range before it calls a voice operation.
// Unset, the output mixes silence (the stream included) and no voice plays.
constexpr int kq_driver_soundnbvoice = 16;
struct kq_tdriversoundlend {
    int32_t *(*mixinit)(int nbchannel, int blocksize, int rate);
    void (*mixreset)();
    void (*mixupdateestimation)();
    void (*mixupdate)();
    int32_t *(*mixgetbuffer)(int *nbframe);
    // Frees the voices whose sample has ended.
    void (*releaseended)();
    int (*play)(kq_tsound *sound, int volume, int pitch, int panning, int flags);
    void (*stop)(int voice);
    int (*pause)(int voice);
    int (*resume)(int voice);
    int (*update)(int voice, int volume, int pitch, int panning);
    int (*getstate)(int voice);
    int (*getpos)(int voice);
    int (*getvolume)(int voice);
    int (*getpitch)(int voice);
    int (*getpanning)(int voice);
};
void kq_driver_setsoundlend(const kq_tdriversoundlend *lend);

// ---- end of sound output block ----

// ---- screen modes and present ----

// The modes offered on this host, W x H being the main display's size:
// W x H and (W - 32) x (H - 64) then twelve fixed sizes, all at 32 bits for
// the OpenGL path, then the same twelve sizes at 16 bits for the console.
// The screen becomes active.
int kq_driver_screeninit();
// The window mode (W - 32) x (H - 64) at 32 bits.
int kq_driver_screensetdefaultmode();
// Frees the mode list and everything the current mode holds.
int kq_driver_screenreset();
// The full-screen switch: the whole screen torn down and made again in
// the current mode, the title set again.
int kq_driver_screenclose();
int kq_driver_screenopen();

// Called by kq_screen_setmode once the chosen mode is the current mode copy
// and before its index is stored, so kq_screen_getcurrentmode still names
// the mode being left. The index is not read. The new mode gets a zeroed
// frame buffer of its size, which becomes buffer1 and buffer2.
int kq_driver_screensetmode(int index);
// Called by kq_screen_setmode before it picks a mode: a window mode chosen
// from a list laid out before the desktop was known lays the list out for
// the desktop first; the result is index in that list.
int kq_driver_screenprepare(int index, const char *drivername);
// Presents the frame buffer (console mode shows nothing), then pumps the
// input; returns the pump's result.
int kq_driver_screenflush2d();

// ---- end of screen block ----

// ---- test seam ----

// One host input event as the pump sees it.
enum : int32_t {
    kq_driverevent_none = 0,
    kq_driverevent_keydown,    // code: host key code, symbol, modifiers
    kq_driverevent_keyup,
    kq_driverevent_text,       // text: UTF-8
    kq_driverevent_buttondown, // code: 1 left, 2 middle, 3 right, more: other buttons
    kq_driverevent_buttonup,
    kq_driverevent_wheel,      // code: steps, positive away from the user
    kq_driverevent_minimized,
    kq_driverevent_restored,
    kq_driverevent_close,      // the window was closed
    kq_driverevent_quit,
    kq_driverevent_other
};
constexpr uint32_t kq_drivermod_shift = 1;
constexpr uint32_t kq_drivermod_alt = 2;
constexpr uint32_t kq_drivermod_ctrl = 4;
constexpr uint32_t kq_drivermod_gui = 8;
constexpr int kq_driverevent_textsize = 32;

struct kq_tdriverevent {
    int32_t type;
    int32_t code;
    int32_t symbol;     // the key's ASCII symbol, 0 when it has none
    uint32_t modifiers; // kq_drivermod_* held after the event
    char text[kq_driverevent_textsize];
};

// Hooks through which tests capture what would reach the user or end the
// process. Each hook that is set replaces the host's behaviour; a zeroed
// record (or null) restores it. Later hooks are appended at the end.
struct kq_tdriverhooks {
    void *user;
    // A console line; its result is printconsol's result.
    int (*printconsol)(void *user, const char *text);
    // Fills out (512 bytes) as the console input would.
    int (*inputconsol)(void *user, const char *prompt, char *out);
    // The message box text; returns the button chosen.
    int (*messagebox)(void *user, const char *text);
    // The process end; kq_driver_exit returns to its caller afterwards.
    void (*exit)(void *user, int status);
    // The direct console wait; returns the mouse button pressed.
    int (*directconsol)(void *user);
    // The monotonic clock in microseconds, and the driver's sleeps.
    int64_t (*clock)(void *user);
    void (*sleep)(void *user, int ms);
    // The audio device, as kq_driverhost.h describes it.
    int (*audioopen)(void *user, int rate, int channels, kq_tdriveraudioreader reader);
    void (*audiolock)(void *user, int lock);
    void (*audioclose)(void *user);

    // ---- scripted host: events, pointer, window ----
    // The next queued host event: 1 with the event written, 0 when none is left.
    int (*pollevent)(void *user, kq_tdriverevent *event);
    // The pointer inside the window in points (origin top left).
    int (*getpointer)(void *user, int *x, int *y);
    // Movement of the pointer since the previous call, in relative mode.
    int (*getrelativemotion)(void *user, int *dx, int *dy);
    int (*warppointer)(void *user, int x, int y);
    // The window's content size: 0 when a window exists, else -1.
    int (*getwindowsize)(void *user, int *w, int *h);
    int (*showcursor)(void *user, int show);
    int (*setrelativemouse)(void *user, int on);
    int (*minimizewindow)(void *user);

    // ---- screen ----
    // The main display's size in points: 0 when known, else -1 (then the
    // driver takes 1024 x 768).
    int (*getdesktopsize)(void *user, int *w, int *h);
    // Set: OpenGL modes open no window or context, report no hardware
    // features, and each present hands the frame buffer (width x height
    // RGB565, rows top-down) here instead.
    void (*present)(void *user, const uint16_t *frame, int width, int height);

    // ---- clock ----
    // The UTC date and time words as kq_driver_getdate gives them.
    void (*getdate)(void *user, int *date, int *time);

    // ---- 3D back end ----
    // Set: extensions 1, 2, 3 and 5 give its answer for the id, as a
    // driver with a card would, whatever the mode.
    int (*render3dext)(void *user, int id);
    // Set: every render3d entry and the 3D present hand their call here
    // (the present still pumps the input).
    void (*render3dcall)(void *user, const struct kq_tdriverrender3dcall *call);
};

// One call of the hardware column as the seam records it.
enum : int32_t {
    kq_driverrender3d_install = 0,
    kq_driverrender3d_uninstall,
    kq_driverrender3d_start,
    kq_driverrender3d_stop,
    kq_driverrender3d_shader,      // material, type, doubleside
    kq_driverrender3d_begin,       // count
    kq_driverrender3d_vertex,      // value: x, y, z, a, r, g, b, u, v
    kq_driverrender3d_end,
    kq_driverrender3d_clearscreen,
    kq_driverrender3d_flush,
    kq_driverrender3d_updatematerial,   // material, pixels, width, height
    kq_driverrender3d_screencapture,    // pixels, width, height
    kq_driverrender3d_screentomaterial, // material
};
struct kq_tdriverrender3dcall {
    int32_t operation;
    int32_t type;
    int32_t doubleside;
    int32_t count;
    float value[9];
    kq_tmaterial3d *material;
    const void *pixels;
    int32_t width, height;
};

void kq_driver_sethooks(const kq_tdriverhooks *hooks);
const kq_tdriverhooks *kq_driver_gethooks();

// ---- host files, directories, volumes, save slots, threads, libraries, processes ----

// The file layer's calls that the save slots and the start-up directory
// use, lent by kq_file.cpp when the program loads. Unset, the start-up
// directory goes straight to the host and no slot is read or written.
struct kq_tdriverfilelend {
    int (*setcurrentdirectory)(const char *name);
    void (*kill)(const char *name);
    void (*open)(const char *name, int *handle, int mode);
    void (*close)(int handle);
    int (*getsize)(const char *name);
    int (*read)(int handle, void *buffer, int n);
    int (*write)(int handle, const void *buffer, int n);
    // The file layer's error state, 0 or -1.
    int (*geterror)();
};
// Null puts back the calls of a program without the file layer.
void kq_driver_setfilelend(const kq_tdriverfilelend *lend);

// Engine paths are '/'-separated in 512-byte buffers. Both conversions turn
// backslashes into slashes and collapse runs of separators, in place, and
// keep at most 511 characters. Every call below converts a copy; a name that
// fills its whole buffer without a terminator is refused.
int kq_driver_convertnametofilesystem(char *path);
int kq_driver_convertnamefromfilesystem(char *path);

// Renames a file over another (which may exist); 1 on success.
int kq_driver_filerename(const char *from, const char *to);
// No background reads here: the read happens at once, ready is always -1.
int kq_driver_filereadasync(void *file, void *buffer, int n);
int kq_driver_fileisasyncready();
int kq_driver_fileasyncstop();

// Directories, silent on host failure. The current directory ends in '/'
// (the root is "/"); special kind 0 is HOME (empty when unset), kind 1 the
// temporary directory ($TMPDIR, else "/tmp/"), other kinds "".
int kq_driver_setcurrentdirectory(const char *path);
int kq_driver_setparentdirectory();
int kq_driver_setrootdirectory();
int kq_driver_createdirectory(const char *path);
int kq_driver_deletedirectory(const char *path);
int kq_driver_getcurrentdirectory(char *buffer);
int kq_driver_getspecialdirectory(char *buffer, int kind);
// Makes the directory of the running program current.
int kq_driver_setstartupdirectory();
// A directory of this process's own (mode 0700) in the temporary directory,
// made at the first call and removed with its files at kq_driver_stopdriver;
// "" and -1 when none can be made.
int kq_driver_getswapdirectory(char *buffer);

// Volumes: "root:" first, then each directory of the volume root with ':'.
// Passing a listed name to setcurrentvolume makes that directory current.
int kq_driver_getcurrentvolume(char *buffer);
int kq_driver_setcurrentvolume(const char *name);
int kq_driver_getfirstvolume(char *buffer);
int kq_driver_getnextvolume(char *buffer);
int kq_driver_closegetvolume();

// One enumeration of the current directory at a time (a first call closes
// the one still open). Each call writes one bare name, or "" at the end.
int kq_driver_getfirstdirectory(char *buffer);
int kq_driver_getnextdirectory(char *buffer);
int kq_driver_closegetdirectory();
int kq_driver_getfirstfile(char *buffer);
int kq_driver_getnextfile(char *buffer);
int kq_driver_closegetfile();

// Save slots: "<slot>.sav" in HOME (the current directory when HOME is unset
// or empty). A slot name holding '/', '\' or ".." is refused.
constexpr int kq_driver_slotstored = 0;
constexpr int kq_driver_slotnothing = 1;    // nothing to store / no slot to load
constexpr int kq_driver_slotreadfault = 2;  // the slot could not be read whole
constexpr int kq_driver_slotsizefault = 5;  // the stored size differs
// Writes "<slot>.sav.tmp" and renames it over the slot, so a failed save
// leaves the old slot intact.
int kq_driver_memorycardsave(const char *slot, const void *data, int size);
// 0 with a tracked block (kq_mem, the caller frees it) and its size;
// otherwise null and 0.
int kq_driver_memorycardload(const char *slot, void **buffer, int *size);

// Called by driver start and stop: record the global lock and count the
// online processors (at least 1) in the driver state.
int kq_driver_threadinstall();
int kq_driver_threaduninstall();

void *kq_driver_getopengllibrary(const char *name);

// Child processes. The command line is program, one space, arguments; one
// longer than 511 characters is refused. Both hand it to "/bin/sh -c" (the
// console's "exec" and "run" are shell commands on purpose); run converts it
// as a path first and waits, execute returns at once. 1 when started.
int kq_driver_execute(const char *program, const char *arguments);
int kq_driver_run(const char *program, const char *arguments);
// Id 12 opens the text of external pointer variable 0 with the document
// opener, as its one argument and never through a shell.
constexpr int kq_driverextrun_opendocument = 12;
int kq_driver_extrun(int id);

// Test seams of the host file and process layer.
// Directory whose sub-directories are the volumes (default "/mnt").
int kq_driver_setvolumeroot(const char *path);
// Program that opens documents (default "xdg-open"); null restores it.
int kq_driver_setdocumentopener(const char *program);
// Each write stores at most limit bytes, simulating a full medium; -1 off.
int kq_driver_setwritelimit(int limit);
// Observes every host read, write and seek of an open file: operation 0
// read, 1 write, 2 seek, with the count asked (seek: the offset) and the
// host's result. Null stops it.
typedef void (*kq_tdriverfiletrace)(void *user, int operation, int count, int result);
int kq_driver_setfiletrace(kq_tdriverfiletrace trace, void *user);

// ---- end of host files block ----

#endif
