#ifndef KQ_DRIVERSDL_H
#define KQ_DRIVERSDL_H
// SDL is loaded with the first message box, audio device or window, so
// console runs start without it and all it pulls in. Only the types of
// the SDL declarations are used: nothing links against SDL.
#include <dlfcn.h>

// The library, loaded on the first call; null when it is not there.
void *kq_driverhost_sdl();
// The library when something has loaded it already, else null.
void *kq_driverhost_sdlloaded();

template <typename F> F kq_driverhost_sdlfunction(const char *name)
{
    void *sdl = kq_driverhost_sdl();
    return sdl != nullptr ? reinterpret_cast<F>(dlsym(sdl, name)) : nullptr;
}

#define KQ_SDLFUNCTION(name) kq_driverhost_sdlfunction<decltype(&name)>(#name)

#endif
