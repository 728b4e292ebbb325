// The window and its OpenGL context on SDL2. SDL is reached only through
// the loaded library, so console runs never load it.
#include "kq_driverhost.h"
#include "kq_driversdl.h"

#include <SDL2/SDL.h>

namespace {

SDL_Window *kq_driverwindow_window()
{
    return static_cast<SDL_Window *>(ptr_tdriver.window);
}

struct kq_tdriverglattribute {
    SDL_GLattr attribute;
    int value;
};

// No accelerated-visual demand: a software rasteriser serves as well.
constexpr kq_tdriverglattribute kq_driverwindow_attributes[] = {
    {SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY},
    {SDL_GL_DOUBLEBUFFER, 1},
    {SDL_GL_RED_SIZE, 8},
    {SDL_GL_GREEN_SIZE, 8},
    {SDL_GL_BLUE_SIZE, 8},
    {SDL_GL_ALPHA_SIZE, 8},
    {SDL_GL_DEPTH_SIZE, 24},
    {SDL_GL_STENCIL_SIZE, 0},
    {SDL_GL_ACCUM_RED_SIZE, 0},
    {SDL_GL_ACCUM_GREEN_SIZE, 0},
    {SDL_GL_ACCUM_BLUE_SIZE, 0},
    {SDL_GL_ACCUM_ALPHA_SIZE, 0},
};

} // namespace

// Returns 0 when video is ready, whether it was already up or is started here, and -1 otherwise.
// The display check comes before the lookups because the first lookup loads SDL.
int kq_driverhost_videostart()
{
    if (kq_driverhost_hasdisplay() == 0)
        return -1;
    // Each static keeps the result of its first lookup, null included, so a failed lookup is not
    // tried again later in the run.
    static auto wasinit = KQ_SDLFUNCTION(SDL_WasInit);
    static auto init = KQ_SDLFUNCTION(SDL_InitSubSystem);
    if (wasinit == nullptr || init == nullptr)
        return -1;
    // SDL counts subsystem starts. Every window open comes through here, so without this test the
    // count would grow past what the single quit in videostop takes back.
    if (wasinit(SDL_INIT_VIDEO) != 0)
        return 0;
    return init(SDL_INIT_VIDEO) == 0 ? 0 : -1;
}

void kq_driverhost_videostop()
{
    kq_driverhost_windowclose();
    // The lookup below would load SDL just to shut it down, so a run that never used it leaves
    // here.
    if (kq_driverhost_sdlloaded() == nullptr)
        return;
    static auto quit = KQ_SDLFUNCTION(SDL_QuitSubSystem);
    if (quit != nullptr)
        quit(SDL_INIT_VIDEO);
}

// Any earlier window is closed first, so it is gone even when this call then fails. The driver's
// window and context are set together at the end, and after a failure both are null.
int kq_driverhost_windowopen(int w, int h, int fullscreen, const char *title)
{
    kq_driverhost_windowclose();
    if (kq_driverhost_videostart() != 0 || w <= 0 || h <= 0)
        return -1;
    static auto setattribute = KQ_SDLFUNCTION(SDL_GL_SetAttribute);
    static auto create = KQ_SDLFUNCTION(SDL_CreateWindow);
    static auto createcontext = KQ_SDLFUNCTION(SDL_GL_CreateContext);
    static auto makecurrent = KQ_SDLFUNCTION(SDL_GL_MakeCurrent);
    static auto destroy = KQ_SDLFUNCTION(SDL_DestroyWindow);
    static auto raise = KQ_SDLFUNCTION(SDL_RaiseWindow);
    if (setattribute == nullptr || create == nullptr || createcontext == nullptr || makecurrent == nullptr ||
        destroy == nullptr)
        return -1;
    // SDL applies these when the window and context are created, so they must be set before
    // create.
    for (const kq_tdriverglattribute &a : kq_driverwindow_attributes)
        setattribute(a.attribute, a.value);
    Uint32 flags = SDL_WINDOW_OPENGL | (fullscreen != 0 ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_RESIZABLE);
    SDL_Window *window =
        create(title != nullptr ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (window == nullptr)
        return -1;
    SDL_GLContext context = createcontext(window);
    if (context == nullptr) {
        destroy(window);
        return -1;
    }
    makecurrent(window, context);
    // Raising is optional: a missing SDL_RaiseWindow does not make the open fail.
    if (raise != nullptr)
        raise(window);
    ptr_tdriver.window = window;
    ptr_tdriver.glcontext = context;
    return 0;
}

// Undoes windowopen in reverse: the context is released from the thread and deleted while its
// window still exists, then the window goes. Clearing both pointers makes a second call return at
// once.
void kq_driverhost_windowclose()
{
    if (ptr_tdriver.window == nullptr && ptr_tdriver.glcontext == nullptr)
        return;
    static auto makecurrent = KQ_SDLFUNCTION(SDL_GL_MakeCurrent);
    static auto deletecontext = KQ_SDLFUNCTION(SDL_GL_DeleteContext);
    static auto destroy = KQ_SDLFUNCTION(SDL_DestroyWindow);
    if (ptr_tdriver.glcontext != nullptr) {
        if (makecurrent != nullptr)
            makecurrent(kq_driverwindow_window(), nullptr);
        if (deletecontext != nullptr)
            deletecontext(ptr_tdriver.glcontext);
    }
    if (ptr_tdriver.window != nullptr && destroy != nullptr)
        destroy(kq_driverwindow_window());
    ptr_tdriver.glcontext = nullptr;
    ptr_tdriver.window = nullptr;
}

// Returns -1 only when no window is open; a missing swap function still gives 0.
int kq_driverhost_windowswap()
{
    if (ptr_tdriver.window == nullptr)
        return -1;
    static auto swap = KQ_SDLFUNCTION(SDL_GL_SwapWindow);
    if (swap != nullptr)
        swap(kq_driverwindow_window());
    return 0;
}

int kq_driverhost_windowsettitle(const char *title)
{
    if (ptr_tdriver.window == nullptr)
        return -1;
    static auto set = KQ_SDLFUNCTION(SDL_SetWindowTitle);
    if (set != nullptr)
        set(kq_driverwindow_window(), title != nullptr ? title : "");
    return 0;
}
