// Host events, pointer and window of the input pump on SDL2. Every call is
// inert until SDL video runs, so console runs never touch the display.
#include "kq_driverhost.h"
#include "kq_driverpump_local.h"
#include "kq_driversdl.h"

#include <SDL2/SDL.h>

#include <cstring>

// The pump's key codes are SDL scancodes.
static_assert(kq_driverkey_a == SDL_SCANCODE_A && kq_driverkey_1 == SDL_SCANCODE_1 &&
              kq_driverkey_0 == SDL_SCANCODE_0 && kq_driverkey_return == SDL_SCANCODE_RETURN &&
              kq_driverkey_escape == SDL_SCANCODE_ESCAPE && kq_driverkey_f1 == SDL_SCANCODE_F1 &&
              kq_driverkey_insert == SDL_SCANCODE_INSERT && kq_driverkey_up == SDL_SCANCODE_UP &&
              kq_driverkey_kpenter == SDL_SCANCODE_KP_ENTER && kq_driverkey_kp1 == SDL_SCANCODE_KP_1 &&
              kq_driverkey_kp0 == SDL_SCANCODE_KP_0 && kq_driverkey_lctrl == SDL_SCANCODE_LCTRL &&
              kq_driverkey_lshift == SDL_SCANCODE_LSHIFT && kq_driverkey_lalt == SDL_SCANCODE_LALT &&
              kq_driverkey_lgui == SDL_SCANCODE_LGUI && kq_driverkey_rgui == SDL_SCANCODE_RGUI &&
              kq_driverkey_tablesize == 256);

namespace {

// Video cannot run before something loaded SDL; asking would load it.
bool kq_driverhost_videoruns()
{
    if (kq_driverhost_sdlloaded() == nullptr)
        return false;
    // The lookup runs once, on the first call that gets past the load check, and its result is
    // kept for the rest of the run, even a null one. The other calls below follow the same
    // pattern, so each must pass its video check before reaching its static.
    static auto wasinit = KQ_SDLFUNCTION(SDL_WasInit);
    // SDL_WasInit returns the subset of the asked flags that is initialised, so nonzero means
    // video is up even if other subsystems are not.
    return wasinit != nullptr && wasinit(SDL_INIT_VIDEO) != 0;
}

SDL_Window *kq_driverhost_window()
{
    return static_cast<SDL_Window *>(ptr_tdriver.window);
}

// Each KMOD mask covers the left and right key, so either side sets the one bit. Lock states such
// as caps lock are dropped.
uint32_t kq_driverhost_modifiers(Uint16 mod)
{
    return ((mod & KMOD_SHIFT) != 0 ? kq_drivermod_shift : 0u) |
           ((mod & KMOD_ALT) != 0 ? kq_drivermod_alt : 0u) |
           ((mod & KMOD_CTRL) != 0 ? kq_drivermod_ctrl : 0u) |
           ((mod & KMOD_GUI) != 0 ? kq_drivermod_gui : 0u);
}

// Clearing the whole result first leaves zero in fields that an event type does not fill, so
// nothing survives from the caller's previous event.
void kq_driverhost_convert(const SDL_Event &e, kq_tdriverevent *out)
{
    *out = kq_tdriverevent{};
    // Stays in place for event types and window events not singled out below.
    out->type = kq_driverevent_other;
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        out->type = e.type == SDL_KEYDOWN ? kq_driverevent_keydown : kq_driverevent_keyup;
        out->code = e.key.keysym.scancode;
        // Only printable ASCII passes: the A key gives 97, with or without shift, while Return
        // (13) and the arrows, whose SDL keycodes lie far above 126, give 0 and are known by code
        // alone.
        out->symbol = e.key.keysym.sym >= 32 && e.key.keysym.sym < 127 ? e.key.keysym.sym : 0;
        out->modifiers = kq_driverhost_modifiers(e.key.keysym.mod);
        break;
    case SDL_TEXTINPUT:
        out->type = kq_driverevent_text;
        // Guards the copy below, which takes the full size of SDL's array.
        static_assert(sizeof e.text.text <= sizeof out->text);
        std::memcpy(out->text, e.text.text, sizeof e.text.text);
        out->text[kq_driverevent_textsize - 1] = 0;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        out->type = e.type == SDL_MOUSEBUTTONDOWN ? kq_driverevent_buttondown : kq_driverevent_buttonup;
        out->code = e.button.button;
        break;
    case SDL_MOUSEWHEEL:
        // Only the vertical axis is read, so a purely sideways scroll still arrives as a wheel
        // event, with code 0.
        out->type = kq_driverevent_wheel;
        // A flipped wheel reports the other way round.
        out->code = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED)
            out->type = kq_driverevent_minimized;
        else if (e.window.event == SDL_WINDOWEVENT_RESTORED)
            out->type = kq_driverevent_restored;
        else if (e.window.event == SDL_WINDOWEVENT_CLOSE)
            out->type = kq_driverevent_close;
        break;
    case SDL_QUIT:
        out->type = kq_driverevent_quit;
        break;
    default:
        break;
    }
}

} // namespace

// Takes one event from SDL's queue per call. Events of no interest also return 1, as the other
// type, so a caller can loop until 0 without stopping early. On 0 the event is left untouched.
int kq_driverhost_pollevent(kq_tdriverevent *event)
{
    if (!kq_driverhost_videoruns())
        return 0;
    static auto poll = KQ_SDLFUNCTION(SDL_PollEvent);
    SDL_Event e;
    if (poll == nullptr || poll(&e) == 0)
        return 0;
    kq_driverhost_convert(e, event);
    return 1;
}

// Reports 0, 0 while video is not running; the return value does not tell that apart from a real
// position.
int kq_driverhost_getpointer(int *x, int *y)
{
    *x = 0;
    *y = 0;
    if (kq_driverhost_videoruns()) {
        static auto get = KQ_SDLFUNCTION(SDL_GetMouseState);
        if (get != nullptr)
            get(x, y);
    }
    return 0;
}

// SDL accumulates motion between calls and resets it on each one: moves of 5 and 3 read together
// give 8, and an immediate second call gives 0. Two readers would therefore split the motion
// between them.
int kq_driverhost_getrelativemotion(int *dx, int *dy)
{
    *dx = 0;
    *dy = 0;
    if (kq_driverhost_videoruns()) {
        static auto get = KQ_SDLFUNCTION(SDL_GetRelativeMouseState);
        if (get != nullptr)
            get(dx, dy);
    }
    return 0;
}

int kq_driverhost_warppointer(int x, int y)
{
    // The window is tested because SDL takes a null one to mean whichever window has mouse focus.
    if (kq_driverhost_videoruns() && kq_driverhost_window() != nullptr) {
        static auto warp = KQ_SDLFUNCTION(SDL_WarpMouseInWindow);
        if (warp != nullptr)
            warp(kq_driverhost_window(), x, y);
    }
    return 0;
}

// On -1 the outputs are not written, so callers must check the result before using w and h.
int kq_driverhost_getwindowsize(int *w, int *h)
{
    if (!kq_driverhost_videoruns() || kq_driverhost_window() == nullptr)
        return -1;
    static auto get = KQ_SDLFUNCTION(SDL_GetWindowSize);
    if (get == nullptr)
        return -1;
    get(kq_driverhost_window(), w, h);
    return 0;
}

// Reducing the argument to enable or disable matters: SDL_ShowCursor treats -1 as a query and
// would change nothing.
int kq_driverhost_showcursor(int show)
{
    if (kq_driverhost_videoruns()) {
        static auto set = KQ_SDLFUNCTION(SDL_ShowCursor);
        if (set != nullptr)
            set(show != 0 ? SDL_ENABLE : SDL_DISABLE);
    }
    return 0;
}

// SDL's own result is dropped, so 0 does not prove that the mode changed.
int kq_driverhost_setrelativemouse(int on)
{
    if (kq_driverhost_videoruns()) {
        static auto set = KQ_SDLFUNCTION(SDL_SetRelativeMouseMode);
        if (set != nullptr)
            set(on != 0 ? SDL_TRUE : SDL_FALSE);
    }
    return 0;
}

int kq_driverhost_minimizewindow()
{
    if (kq_driverhost_videoruns() && kq_driverhost_window() != nullptr) {
        static auto minimize = KQ_SDLFUNCTION(SDL_MinimizeWindow);
        if (minimize != nullptr)
            minimize(kq_driverhost_window());
    }
    return 0;
}

// Turns the screen saver off until something enables it again, rather than resetting an idle
// timer, so repeated calls add nothing.
int kq_driverhost_useractive()
{
    if (kq_driverhost_videoruns()) {
        static auto disable = KQ_SDLFUNCTION(SDL_DisableScreenSaver);
        if (disable != nullptr)
            disable();
    }
    return 0;
}

int kq_driverhost_getdesktopsize(int *w, int *h)
{
    // Asking before video runs would bring SDL into console runs.
    if (!kq_driverhost_videoruns())
        return -1;
    static auto get = KQ_SDLFUNCTION(SDL_GetDesktopDisplayMode);
    SDL_DisplayMode mode{};
    // Display 0 is the one measured. A failed query or an empty mode leaves w and h unwritten.
    if (get == nullptr || get(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0)
        return -1;
    *w = mode.w;
    *h = mode.h;
    return 0;
}
