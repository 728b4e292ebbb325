// The driver side of screen modes and of the 2D present.
#include "kq_driver.h"

#include <cstring>

#include "kq_driverhost.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_drivergl.h"
#include "kq_driverpump_local.h"

namespace {

// The screen module's frame buffer and modes, as it lends them.
const kq_tdriverscreenlend &kq_driver_screenview()
{
    return *kq_driver_getscreenlend();
}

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
    return driverid == kq_driver_screenidopengl1 || driverid == kq_driver_screenidopengl2;
}

// OpenGL modes of a null present open nothing: their frame is handed on.
bool kq_driver_nullpresent()
{
    return kq_driver_gethooks()->present != nullptr;
}

// The frame buffer as a console mode has it: buffers 1 and 2 are it.
void kq_driver_consolebuffer()
{
    kq_driver_screenview().allocbuffer();
    kq_driver_screenview().setbuffer1(kq_driver_screenview().getbuffer());
    kq_driver_screenview().setbuffer2(kq_driver_screenview().getbuffer());
}

// A console mode shows nothing: its buffer is made when something first
// draws or reads it, so that a console run that draws nothing never
// writes, clears and frees its bytes.
void kq_driver_consolebufferonuse()
{
    const kq_tdriverscreenlend &s = kq_driver_screenview();
    if (s.allocbufferonuse != nullptr)
        s.allocbufferonuse();
    else
        kq_driver_consolebuffer();
}

// The desktop size; with start false video is not started for it, so a
// host that has not started video yet reports false.
bool kq_driver_askdesktopsize(int *w, int *h, bool start)
{
    const kq_tdriverhooks &k = *kq_driver_gethooks();
    int x = 0, y = 0;
    int known = -1;
    bool asked = true;
    if (k.getdesktopsize != nullptr)
        known = k.getdesktopsize(k.user, &x, &y);
    else if (!start)
        asked = (known = kq_driverhost_getdesktopsize(&x, &y)) == 0;
    else if (kq_driverhost_videostart() == 0)
        known = kq_driverhost_getdesktopsize(&x, &y);
    if (known != 0 || x <= 0 || y <= 0) {
        x = kq_driver_fallbackwidth;
        y = kq_driver_fallbackheight;
    }
    *w = x;
    *h = y;
    return asked;
}

void kq_driver_getdesktopsize(int *w, int *h)
{
    kq_driver_askdesktopsize(w, h, true);
}

// Console runs never start video: until a window mode is chosen the two
// desktop modes are laid out for the fallback desktop, as on a host
// without a display.
bool kq_driver_desktoppending = false;

void kq_driver_insertmodes(int w, int h)
{
    const kq_tdriverscreenlend &s = kq_driver_screenview();
    s.insertmode(w, h, kq_driver_windowbits, kq_driver_screenidopengl1, nullptr, nullptr, "opengl1");
    s.insertmode(w - kq_driver_windowmarginx, h - kq_driver_windowmarginy, kq_driver_windowbits,
                 kq_driver_screenidopengl1, nullptr, nullptr, "opengl1");
    for (const kq_tdrivermodesize &m : kq_driver_modesizes)
        s.insertmode(m.sizex, m.sizey, kq_driver_windowbits, kq_driver_screenidopengl1, nullptr, nullptr, "opengl1");
    for (const kq_tdrivermodesize &m : kq_driver_modesizes)
        s.insertmode(m.sizex, m.sizey, kq_driver_consolebits, kq_driver_screenidconsole, nullptr, nullptr, "console");
}

// A mode of the list as the driver keeps it while the list is laid out again.
struct kq_tdrivermode {
    char drivername[kq_driver_screennamesize];
    int sizex;
    int sizey;
    int bitpixel;
    uint16_t *buffer1;
    uint16_t *buffer2;
    int driverid;
};

kq_tdrivermode kq_driver_getmode(int index)
{
    const kq_tdriverscreenlend &s = kq_driver_screenview();
    kq_tdrivermode m{};
    const char *name = s.getmodedrivername(index);
    if (name != nullptr)
        std::strncpy(m.drivername, name, kq_driver_screennamesize - 1);
    m.sizex = s.getmodesizex(index);
    m.sizey = s.getmodesizey(index);
    m.bitpixel = s.getmodebitpixel(index);
    m.buffer1 = s.getmodebuffer1(index);
    m.buffer2 = s.getmodebuffer2(index);
    m.driverid = s.getmodedriverid(index);
    return m;
}

bool kq_driver_samemode(const kq_tdrivermode &a, const kq_tdrivermode &b)
{
    return a.sizex == b.sizex && a.sizey == b.sizey && a.bitpixel == b.bitpixel && a.driverid == b.driverid &&
           a.buffer1 == b.buffer1 && a.buffer2 == b.buffer2 && std::strcmp(a.drivername, b.drivername) == 0;
}

// The index in the list laid out again of mode index of the old list: the
// two desktop modes keep their places, the others are found by value.
int kq_driver_relist(int index, const kq_tdrivermode *old, int nbold)
{
    if (index < 0 || index >= nbold || index <= 1)
        return index;
    int nbmode = kq_driver_screenview().getnbmode();
    for (int i = 0; i < nbmode; i++)
        if (kq_driver_samemode(kq_driver_getmode(i), old[index]))
            return i;
    return index;
}

// The mode list as it is, for laying it out again; null when empty.
kq_tdrivermode *kq_driver_savemodes(int *nb)
{
    const kq_tdriverscreenlend &s = kq_driver_screenview();
    *nb = s.getnbmode();
    auto *old = *nb > 0 ? static_cast<kq_tdrivermode *>(
                              kq_mem_alloc(static_cast<unsigned>(*nb) * sizeof(kq_tdrivermode)))
                        : nullptr;
    for (int i = 0; old != nullptr && i < *nb; i++)
        old[i] = kq_driver_getmode(i);
    return old;
}

// After the driver's modes are listed again: the modes that callers added
// after them stay, in their order, and the current index is found again.
void kq_driver_restoremodes(const kq_tdrivermode *old, int nbold)
{
    const kq_tdriverscreenlend &s = kq_driver_screenview();
    for (int i = 2; i < nbold; i++)
        s.insertmode(old[i].sizex, old[i].sizey, old[i].bitpixel, old[i].driverid, old[i].buffer1, old[i].buffer2,
                     old[i].drivername);
    s.setcurrentmode(kq_driver_relist(s.getcurrentmode(), old, nbold));
}

// The list from a screen close to the next open, which lists the modes again.
kq_tdrivermode *kq_driver_closedmodes = nullptr;
int kq_driver_nbclosedmode = 0;

// A window mode is being chosen: the desktop is asked now (video starts
// for it) and the modes are laid out again when it differs from the
// fallback. The mode list is replaced, so the current index and the index
// being chosen are found again; the result is the latter.
int kq_driver_resolvedesktop(int *w, int *h, int chosen)
{
    kq_driver_getdesktopsize(w, h);
    if (!kq_driver_desktoppending)
        return chosen;
    kq_driver_desktoppending = false;
    if (*w == kq_driver_fallbackwidth && *h == kq_driver_fallbackheight)
        return chosen;
    int nbold = 0;
    kq_tdrivermode *old = kq_driver_savemodes(&nbold);
    kq_driver_screenview().freemode();
    kq_driver_insertmodes(*w, *h);
    if (old == nullptr)
        return chosen;
    kq_driver_restoremodes(old, nbold);
    chosen = kq_driver_relist(chosen, old, nbold);
    kq_mem_dealloc(old);
    return chosen;
}

// Whether kq_screen_setmode(index, name) picks an OpenGL mode: the mode
// of a valid index, else a mode of that name, else mode 0.
bool kq_driver_picksopengl(int index, const char *name)
{
    const kq_tdriverscreenlend &s = kq_driver_screenview();
    int nbmode = s.getnbmode();
    if (index >= 0 && index < nbmode)
        return kq_driver_isopengl(s.getmodedriverid(index));
    bool named = false;
    for (int i = 0; i < nbmode; i++) {
        const char *modename = s.getmodedrivername(i);
        if (kq_str_cmpcase(modename != nullptr ? modename : "", name != nullptr ? name : "") != 0)
            continue;
        named = true;
        if (kq_driver_isopengl(s.getmodedriverid(i)))
            return true;
    }
    return !named && nbmode > 0 && kq_driver_isopengl(s.getmodedriverid(0));
}

} // namespace

int kq_driver_screeninit()
{
    int w = 0, h = 0;
    kq_driver_desktoppending = !kq_driver_askdesktopsize(&w, &h, false);
    kq_driver_insertmodes(w, h);
    ptr_tdriver.screenactive = 1;
    return 0;
}

int kq_driver_screenprepare(int index, const char *drivername)
{
    if (!kq_driver_desktoppending || kq_driver_nullpresent() || !kq_driver_picksopengl(index, drivername))
        return index;
    int w = 0, h = 0;
    return kq_driver_resolvedesktop(&w, &h, index);
}

int kq_driver_screensetdefaultmode()
{
    int w = 0, h = 0;
    kq_driver_resolvedesktop(&w, &h, -1);
    return kq_driver_screenview().setmode(w - kq_driver_windowmarginx, h - kq_driver_windowmarginy,
                                          kq_driver_windowbits, -1, "");
}

int kq_driver_screenreset()
{
    kq_driver_screenview().freemode();
    // Every mode holds its frame buffer until now, console or not.
    if (ptr_tdriver.glcontext != nullptr) {
        kq_drivergl_screenunsetmode();
        kq_driver_sethostcursor(1);
    }
    kq_driver_screenview().deallocbuffer();
    kq_driverhost_windowclose();
    return 0;
}

int kq_driver_screensetmode(int)
{
    // The mode being left is still the stored index; the record already
    // holds the new one.
    int previous = kq_driver_screenview().getcurrentmode();
    if (previous >= 0 && previous < kq_driver_screenview().getnbmode() &&
        kq_driver_isopengl(kq_driver_screenview().getmodedriverid(previous)) && ptr_tdriver.glcontext != nullptr)
        kq_drivergl_screenunsetmode();
    kq_driverhost_windowclose();
    int id = kq_driver_screenview().getdriverid();
    if (!kq_driver_isopengl(id)) {
        kq_driver_consolebufferonuse();
        return 0;
    }
    if (kq_driver_nullpresent()) {
        kq_driver_consolebuffer();
        return 0;
    }
    const kq_tdriverscreenlend &screen = kq_driver_screenview();
    if (kq_driverhost_windowopen(screen.getsizex(), screen.getsizey(), ptr_tdriver.fullscreen,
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
    // The textures go with the context; the screen is inactive, so every
    // array keeps its handle table, and the set stays remembered, for the
    // reopening.
    for (kq_tdriverglhandletable *t = ptr_tdrivergl.handles; t != nullptr; t = t->next)
        kq_driver_render3dunloadmaterial(t->count, t->array);
    // So does the copy frame buffer: the next copy makes a new one.
    ptr_tdrivergl.copyframebuffer = 0;
    // And the scenes' geometry copies; the scenes stay listed.
    kq_drivergl_closescenegeom();
    // A mode that the program added (a shader-path mode) is set again.
    if (kq_driver_closedmodes != nullptr)
        kq_mem_dealloc(kq_driver_closedmodes);
    kq_driver_closedmodes = kq_driver_savemodes(&kq_driver_nbclosedmode);
    return kq_driver_screenreset();
}

int kq_driver_screenopen()
{
    kq_driver_screeninit();
    if (kq_driver_closedmodes != nullptr) {
        kq_driver_restoremodes(kq_driver_closedmodes, kq_driver_nbclosedmode);
        kq_mem_dealloc(kq_driver_closedmodes);
        kq_driver_closedmodes = nullptr;
    }
    kq_driver_screenview().setmode(0, 0, 0, kq_driver_screenview().getcurrentmode(), nullptr);
    kq_drivergl_openscenegeom();
    // Every array that had textures gets them again, the remembered one
    // last so that it stays remembered.
    const int nbmaterial = ptr_tdriver.nbmaterial;
    auto *materials = static_cast<kq_tmaterial3d *>(ptr_tdriver.materials);
    for (kq_tdriverglhandletable *t = ptr_tdrivergl.handles; t != nullptr; t = t->next)
        if (t->array != materials)
            kq_driver_render3dloadmaterial(t->count, t->array);
    if (nbmaterial > 0 && materials != nullptr)
        kq_driver_render3dloadmaterial(nbmaterial, materials);
    kq_driverhost_windowsettitle(ptr_tdriver.windowtitle);
    return 0;
}

int kq_driver_screenflush2d()
{
    // Console mode, and an inactive screen, draw nothing; the input is
    // pumped in every case.
    const kq_tdriverhooks &k = *kq_driver_gethooks();
    // A script may have dropped the frame buffer: nothing to show then. A
    // console mode's buffer is not asked for, so a flush does not make it.
    const bool shown = ptr_tdriver.screenactive != 0 && kq_driver_isopengl(kq_driver_screenview().getdriverid());
    const uint16_t *frame = shown ? kq_driver_screenview().getbuffer() : nullptr;
    if (frame != nullptr) {
        if (k.present != nullptr) {
            k.present(k.user, frame, kq_driver_screenview().getsizex(), kq_driver_screenview().getsizey());
        } else if (ptr_tdriver.glcontext != nullptr) {
            kq_drivergl_screenflush2d();
            kq_driverhost_windowswap();
        }
    }
    return kq_driver_readinput();
}
