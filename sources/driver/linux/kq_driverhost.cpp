// Host calls of the driver on Linux: standard streams, alerts, the clock,
// the audio device, the executable path, the debugger test and the process end.
#include "kq_driverhost.h"
#include "kq_driversdl.h"

#include <SDL2/SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <csignal>
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

// Flushing after each line makes text appear at once even when stdout is a pipe or file; the
// result is fflush's, 0 or EOF.
int kq_driverhost_printline(const char *text)
{
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    return std::fflush(stdout);
}

// Needs size of at least 1, as out[0] is written first. Input that ends without a line break still
// counts: "abc" and then end of input gives "abc" and 0, and the next call gives -1.
int kq_driverhost_inputline(const char *prompt, char *out, int size)
{
    out[0] = 0;
    kq_driverhost_printline(prompt);
    int n = 0;
    int c = std::getc(stdin);
    if (c == EOF)
        return -1;
    // The part of a line past the limit is dropped, so that it never comes
    // back as a line of its own.
    while (c != EOF && c != '\n') {
        // One place is kept for the terminator: with size 8, n stops at 7 and out[7] can take the
        // zero.
        if (n < size - 1)
            out[n++] = static_cast<char>(c);
        c = std::getc(stdin);
    }
    // Lines ending in CR LF lose the CR here, since only the LF ends the loop.
    if (n > 0 && out[n - 1] == '\r')
        n--;
    out[n] = 0;
    return 0;
}

int kq_driverhost_hasdisplay()
{
    const char *x = std::getenv("DISPLAY");
    const char *w = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    return (x != nullptr && x[0] != 0) || (w != nullptr && w[0] != 0) ? 1 : 0;
}

namespace {

// A copy of the handle outside the function, so that asking whether SDL is loaded does not load
// it.
void *kq_driverhost_sdlhandle = nullptr;

} // namespace

void *kq_driverhost_sdl()
{
    // The static initialiser runs once, so a failed load is remembered as null and not tried
    // again.
    static void *sdl = kq_driverhost_sdlhandle = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    return sdl;
}

void *kq_driverhost_sdlloaded()
{
    return kq_driverhost_sdlhandle;
}

int kq_driverhost_messagebox(const char *title, const char *text)
{
    if (kq_driverhost_hasdisplay() == 0)
        return -1;
    static auto show = KQ_SDLFUNCTION(SDL_ShowSimpleMessageBox);
    if (show == nullptr)
        return -1;
    // The null parent means the alert belongs to no window, so it can be shown before one exists.
    return show(SDL_MESSAGEBOX_INFORMATION, title, text, nullptr) == 0 ? 0 : -1;
}

// ---- audio device ----

namespace {

// Only the audio subsystem: it never brings up video or events.
struct kq_tdriverhostaudio {
    decltype(&SDL_InitSubSystem) init;
    decltype(&SDL_QuitSubSystem) quit;
    decltype(&SDL_OpenAudioDevice) open;
    decltype(&SDL_PauseAudioDevice) pause;
    decltype(&SDL_LockAudioDevice) lock;
    decltype(&SDL_UnlockAudioDevice) unlock;
    decltype(&SDL_CloseAudioDevice) close;
};

constexpr int kq_driverhost_audioframes = 1024;

kq_tdriverhostaudio kq_driverhost_audio;
// 0 means closed. The other audio calls test this id before they use the function table, which an
// open has then filled.
SDL_AudioDeviceID kq_driverhost_audiodevice;
kq_tdriveraudioreader kq_driverhost_audioreader;

void kq_driverhost_audiocallback(void *, Uint8 *stream, int len)
{
    // Runs on SDL's audio thread and has no null test: the reader must be in place before the
    // device starts.
    kq_driverhost_audioreader(stream, len);
}

int kq_driverhost_loadaudio()
{
    kq_tdriverhostaudio &a = kq_driverhost_audio;
    a.init = KQ_SDLFUNCTION(SDL_InitSubSystem);
    a.quit = KQ_SDLFUNCTION(SDL_QuitSubSystem);
    a.open = KQ_SDLFUNCTION(SDL_OpenAudioDevice);
    a.pause = KQ_SDLFUNCTION(SDL_PauseAudioDevice);
    a.lock = KQ_SDLFUNCTION(SDL_LockAudioDevice);
    a.unlock = KQ_SDLFUNCTION(SDL_UnlockAudioDevice);
    a.close = KQ_SDLFUNCTION(SDL_CloseAudioDevice);
    return a.init && a.quit && a.open && a.pause && a.lock && a.unlock && a.close ? 0 : -1;
}

} // namespace

int kq_driverhost_audioopen(int rate, int channels, kq_tdriveraudioreader reader)
{
    // A second open is refused while a device is open, so the running reader is never replaced.
    if (kq_driverhost_audiodevice != 0 || reader == nullptr || kq_driverhost_loadaudio() != 0)
        return -1;
    const kq_tdriverhostaudio &a = kq_driverhost_audio;
    if (a.init(SDL_INIT_AUDIO) != 0)
        return -1;
    kq_driverhost_audioreader = reader;
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(channels);
    want.samples = kq_driverhost_audioframes;
    want.callback = kq_driverhost_audiocallback;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts when the device wants another format.
    kq_driverhost_audiodevice = a.open(nullptr, 0, &want, &have, 0);
    // A failed open gives back the subsystem reference taken by init, so init and quit stay
    // paired.
    if (kq_driverhost_audiodevice == 0) {
        a.quit(SDL_INIT_AUDIO);
        return -1;
    }
    // SDL opens a device paused; the callback starts with this call.
    a.pause(kq_driverhost_audiodevice, 0);
    return 0;
}

void kq_driverhost_audiolock(int lock)
{
    if (kq_driverhost_audiodevice == 0)
        return;
    if (lock != 0)
        kq_driverhost_audio.lock(kq_driverhost_audiodevice);
    else
        kq_driverhost_audio.unlock(kq_driverhost_audiodevice);
}

void kq_driverhost_audioclose()
{
    if (kq_driverhost_audiodevice == 0)
        return;
    // The device goes before its subsystem, and the cleared id lets a later open succeed.
    kq_driverhost_audio.close(kq_driverhost_audiodevice);
    kq_driverhost_audio.quit(SDL_INIT_AUDIO);
    kq_driverhost_audiodevice = 0;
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

void *kq_driverhost_hugealloc(size_t size)
{
    void *p = nullptr;
    if (posix_memalign(&p, kq_driverhost_hugepage, size) != 0)
        return nullptr;
    // Advice only: without huge pages the block is an ordinary one.
    size_t whole = size - size % kq_driverhost_hugepage;
    // Only whole huge pages are advised: of 5 MiB the first 4 are, and a block under 2 MiB gets no
    // advice.
    if (whole > 0)
        madvise(p, whole, MADV_HUGEPAGE);
    return p;
}

int64_t kq_driverhost_getmonotonic()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // Widened before the multiplication; the rest is cut, so 3 s and 5000999 ns give 3005000.
    return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

void kq_driverhost_sleep(int ms)
{
    if (ms <= 0)
        return;
    // The nanosecond part must stay below one second: 1500 ms becomes 1 s and 500000000 ns.
    timespec t{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    // A signal ends nanosleep early with the time left written back to t, so the loop sleeps just
    // the remainder.
    while (nanosleep(&t, &t) != 0)
        ;
}

int kq_driverhost_getexecutablepath(char *out, int size)
{
    // readlink writes no terminator, so one byte is held back for it.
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
            // One digit is enough, because a process id has no leading zero: "0" means no tracer,
            // "4821" means one.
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
    // _exit skips the stdio flush, the atexit handlers and static destructors, so buffered output
    // must be written here.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}
