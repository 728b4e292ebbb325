// Host calls of the driver on Linux: standard streams, alerts, the clock,
// the executable path, the debugger test and the process end.
#include "kq_driverhost.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <csignal>
#include <dlfcn.h>
#include <sys/time.h>
#include <unistd.h>

int kq_driverhost_printline(const char *text)
{
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    return std::fflush(stdout);
}

int kq_driverhost_inputword(const char *prompt, char *out, int size)
{
    out[0] = 0;
    kq_driverhost_printline(prompt);
    int c = std::getc(stdin);
    while (c != EOF && std::isspace(c))
        c = std::getc(stdin);
    int n = 0;
    while (c != EOF && !std::isspace(c) && n < size - 1) {
        out[n++] = static_cast<char>(c);
        c = std::getc(stdin);
    }
    out[n] = 0;
    // The delimiter ends the word; anything past the limit stays for the next read.
    if (c != EOF && !std::isspace(c))
        std::ungetc(c, stdin);
    return std::fflush(stdout);
}

int kq_driverhost_hasdisplay()
{
    const char *x = std::getenv("DISPLAY");
    const char *w = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && x[0] != 0) || (w != nullptr && w[0] != 0) ? 1 : 0;
}

// The message box is the only SDL call of this file: the library and all it
// pulls in load on the first box, so console runs start without them.
int kq_driverhost_messagebox(const char *title, const char *text)
{
    if (kq_driverhost_hasdisplay() == 0)
        return -1;
    static decltype(&SDL_ShowSimpleMessageBox) show = [] {
        void *sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        return sdl != nullptr ? reinterpret_cast<decltype(&SDL_ShowSimpleMessageBox)>(
                                    dlsym(sdl, "SDL_ShowSimpleMessageBox"))
                              : nullptr;
    }();
    if (show == nullptr)
        return -1;
    return show(SDL_MESSAGEBOX_INFORMATION, title, text, nullptr) == 0 ? 0 : -1;
}

int kq_driverhost_getutc(kq_tdriverhostdate *out)
{
    std::time_t now = std::time(nullptr);
    std::tm t{};
    if (gmtime_r(&now, &t) == nullptr) {
        *out = kq_tdriverhostdate{};
        return -1;
    }
    *out = {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
    return 0;
}

void kq_driverhost_gettimeofday(int64_t *seconds, int64_t *microseconds)
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    *seconds = tv.tv_sec;
    *microseconds = tv.tv_usec;
}

void kq_driverhost_sleep(int ms)
{
    if (ms <= 0)
        return;
    timespec t{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0)
        ;
}

int kq_driverhost_getexecutablepath(char *out, int size)
{
    ssize_t n = readlink("/proc/self/exe", out, static_cast<size_t>(size - 1));
    if (n <= 0) {
        out[0] = 0;
        return -1;
    }
    out[n] = 0;
    return 0;
}

// A debugger shows itself as the tracer of this process.
int kq_driverhost_isdebuggerattached()
{
    std::FILE *f = std::fopen("/proc/self/status", "r");
    if (f == nullptr)
        return 0;
    char line[256];
    int attached = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            const char *p = line + 10;
            while (*p == ' ' || *p == '\t')
                p++;
            attached = (*p >= '1' && *p <= '9') ? 1 : 0;
            break;
        }
    }
    std::fclose(f);
    return attached;
}

void kq_driverhost_breakpoint()
{
    std::raise(SIGTRAP);
}

void kq_driverhost_exit(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}
