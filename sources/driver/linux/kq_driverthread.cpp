// Threads with the park-and-resume handshake, the global lock, dynamic
// libraries and child processes on Linux.
#include "kq_driver.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "kq_driverhost.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_sys.h"

extern char **environ;

// State words. The resume itself moves a parked worker out of the parked
// state, so a caller never waits for the worker to be scheduled.
constexpr int32_t kq_driverthread_parked = 0;
constexpr int32_t kq_driverthread_running = 1;

struct kq_tdriverthread {
    pthread_t thread;
    pthread_cond_t condition;
    // Broadcast by the worker each time it parks, for threadwaitpause.
    pthread_cond_t parkedcondition;
    pthread_mutex_t mutex;
    // Written under mutex; read without it by getstate.
    std::atomic<int32_t> state;
    // A resume not yet taken by the worker; guarded by mutex. It is the wait's
    // predicate, so neither a lost nor a spurious wake-up releases the worker.
    int32_t pending;
};

namespace {

constexpr int kq_driverthread_linesize = kq_driver_pathsize;
constexpr int kq_driverthread_linemax = kq_driverthread_linesize - 1;
constexpr const char *kq_driverthread_shell = "/bin/sh";
constexpr const char *kq_driverthread_defaultopener = "xdg-open";
constexpr const char *kq_driverthread_opengllibrary = "libGL.so.1";

// Static so that the lock works before driver start and after its stop.
pthread_mutex_t kq_driverthread_globallock = PTHREAD_MUTEX_INITIALIZER;
char kq_driverthread_opener[kq_driverthread_linesize] = "xdg-open";
void *kq_driverthread_gl = nullptr;

int kq_driverthread_countprocessors()
{
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    if (n <= 0)
        return 1;
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

// ---- child processes ----

void *kq_driverthread_reap(void *argument)
{
    pid_t pid = static_cast<pid_t>(reinterpret_cast<intptr_t>(argument));
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return nullptr;
}

// A child that nobody waits for is reaped by a detached thread of its own,
// so no zombie is left behind.
void kq_driverthread_reaplater(pid_t pid)
{
    pthread_attr_t attr;
    pthread_t reaper;
    bool started = false;
    if (pthread_attr_init(&attr) == 0) {
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        started = pthread_create(&reaper, &attr, kq_driverthread_reap,
                                 reinterpret_cast<void *>(static_cast<intptr_t>(pid))) == 0;
        pthread_attr_destroy(&attr);
    }
    // Without a reaper the child is collected if it has already ended; the
    // caller is never made to wait for it.
    int status;
    if (!started)
        waitpid(pid, &status, WNOHANG);
}

// "program arguments" into line; a line that would be cut is refused, as a
// cut command could do something else than the one asked for.
bool kq_driverthread_commandline(char *line, const char *program, const char *arguments)
{
    if (program == nullptr)
        return false;
    if (arguments == nullptr)
        arguments = "";
    size_t lp = strnlen(program, kq_driverthread_linesize);
    size_t la = strnlen(arguments, kq_driverthread_linesize);
    if (lp + 1 + la > static_cast<size_t>(kq_driverthread_linemax))
        return false;
    std::memcpy(line, program, lp);
    line[lp] = ' ';
    std::memcpy(line + lp + 1, arguments, la);
    line[lp + 1 + la] = 0;
    return true;
}

// posix_spawn rather than fork: the engine's other threads and buffered
// output never reach the child. -1 when no child could be made.
pid_t kq_driverthread_spawn(const char *path, char *const argv[], bool searchpath)
{
    pid_t pid;
    int r = searchpath ? posix_spawnp(&pid, path, nullptr, nullptr, argv, environ)
                       : posix_spawn(&pid, path, nullptr, nullptr, argv, environ);
    return r == 0 ? pid : -1;
}

pid_t kq_driverthread_spawnshell(char *line)
{
    char sh[] = "sh";
    char dashc[] = "-c";
    char *const argv[] = {sh, dashc, line, nullptr};
    return kq_driverthread_spawn(kq_driverthread_shell, argv, false);
}

} // namespace

// ---- threads ----

kq_tdriverthread *kq_driver_threadcreate(kq_tdriverthreadfunction function, void *argument)
{
    if (function == nullptr)
        return nullptr;
    auto *t = static_cast<kq_tdriverthread *>(kq_mem_clearalloc(sizeof(kq_tdriverthread)));
    if (t == nullptr)
        return nullptr;
    new (&t->state) std::atomic<int32_t>(kq_driverthread_running);
    pthread_mutex_init(&t->mutex, nullptr);
    pthread_cond_init(&t->condition, nullptr);
    pthread_cond_init(&t->parkedcondition, nullptr);
    // A handle without a thread could never be joined; the caller gets null.
    if (pthread_create(&t->thread, nullptr, function, argument) != 0) {
        pthread_cond_destroy(&t->parkedcondition);
        pthread_cond_destroy(&t->condition);
        pthread_mutex_destroy(&t->mutex);
        kq_mem_dealloc(t);
        return nullptr;
    }
    return t;
}

int kq_driver_threadpause(kq_tdriverthread *thread)
{
    if (thread == nullptr)
        return -1;
    pthread_mutex_lock(&thread->mutex);
    thread->state.store(kq_driverthread_parked, std::memory_order_release);
    pthread_cond_broadcast(&thread->parkedcondition);
    while (thread->pending == 0)
        pthread_cond_wait(&thread->condition, &thread->mutex);
    thread->pending = 0;
    pthread_mutex_unlock(&thread->mutex);
    return 0;
}

int kq_driver_threadresume(kq_tdriverthread *thread)
{
    if (thread == nullptr)
        return -1;
    pthread_mutex_lock(&thread->mutex);
    const bool parked = thread->state.load(std::memory_order_relaxed) == kq_driverthread_parked;
    if (parked) {
        thread->pending = 1;
        thread->state.store(kq_driverthread_running, std::memory_order_relaxed);
    }
    pthread_mutex_unlock(&thread->mutex);
    // Signalled outside the lock: the worker does not wake only to block on it.
    if (parked)
        pthread_cond_signal(&thread->condition);
    return 0;
}

int kq_driver_threadwaitpause(kq_tdriverthread *thread)
{
    if (thread == nullptr)
        return -1;
    if (thread->state.load(std::memory_order_acquire) == kq_driverthread_parked)
        return 0;
    pthread_mutex_lock(&thread->mutex);
    while (thread->state.load(std::memory_order_relaxed) != kq_driverthread_parked)
        pthread_cond_wait(&thread->parkedcondition, &thread->mutex);
    pthread_mutex_unlock(&thread->mutex);
    return 0;
}

int kq_driver_threadgetstate(kq_tdriverthread *thread)
{
    if (thread == nullptr)
        return 0;
    return thread->state.load(std::memory_order_acquire) == kq_driverthread_parked ? 0 : 1;
}

int kq_driver_threadrelease(kq_tdriverthread *thread)
{
    if (thread == nullptr)
        return -1;
    pthread_join(thread->thread, nullptr);
    pthread_cond_destroy(&thread->parkedcondition);
    pthread_cond_destroy(&thread->condition);
    pthread_mutex_destroy(&thread->mutex);
    kq_mem_dealloc(thread);
    return 0;
}

int kq_driver_threadswitch()
{
    sched_yield();
    return 0;
}

int kq_driver_threadlock()
{
    return pthread_mutex_lock(&kq_driverthread_globallock);
}

int kq_driver_threadunlock()
{
    return pthread_mutex_unlock(&kq_driverthread_globallock);
}

int kq_driver_threadgetnbcore()
{
    // Before driver start the host is asked directly.
    if (ptr_tdriver.nbprocessor >= 1 && ptr_tdriver.globallock != nullptr)
        return ptr_tdriver.nbprocessor;
    return kq_driverthread_countprocessors();
}

int kq_driver_threadinstall()
{
    ptr_tdriver.globallock = &kq_driverthread_globallock;
    ptr_tdriver.nbprocessor = kq_driverthread_countprocessors();
    return 0;
}

int kq_driver_threaduninstall()
{
    ptr_tdriver.globallock = nullptr;
    return 0;
}

// ---- libraries ----

void *kq_driver_openlibrary(const char *name)
{
    if (name == nullptr)
        return nullptr;
    char path[kq_driverthread_linesize];
    const char *prefix = std::strchr(name, '/') == nullptr ? "./" : "";
    size_t lp = std::strlen(prefix);
    size_t ln = strnlen(name, kq_driverthread_linesize);
    if (lp + ln > static_cast<size_t>(kq_driverthread_linemax))
        return nullptr;
    std::memcpy(path, prefix, lp);
    std::memcpy(path + lp, name, ln);
    path[lp + ln] = 0;
    kq_driver_convertnametofilesystem(path);
    return dlopen(path, RTLD_NOW | RTLD_GLOBAL);
}

void *kq_driver_getlibrary(void *library, const char *symbol)
{
    if (library == nullptr || symbol == nullptr)
        return nullptr;
    return dlsym(library, symbol);
}

int kq_driver_closelibrary(void *library)
{
    if (library == nullptr)
        return -1;
    return dlclose(library) == 0 ? 0 : -1;
}

// The library reference is kept: closing it could unmap the entry points
// just handed out when nothing else holds the library.
void *kq_driver_getopengllibrary(const char *name)
{
    if (name == nullptr)
        return nullptr;
    if (kq_driverthread_gl == nullptr)
        kq_driverthread_gl = dlopen(kq_driverthread_opengllibrary, RTLD_LAZY | RTLD_GLOBAL);
    if (kq_driverthread_gl == nullptr)
        return nullptr;
    if (void *p = dlsym(kq_driverthread_gl, name))
        return p;
    typedef void *(*getprocaddress)(const unsigned char *);
    auto glx = reinterpret_cast<getprocaddress>(dlsym(kq_driverthread_gl, "glXGetProcAddressARB"));
    return glx != nullptr ? glx(reinterpret_cast<const unsigned char *>(name)) : nullptr;
}

// ---- child processes ----

int kq_driver_execute(const char *program, const char *arguments)
{
    char line[kq_driverthread_linesize];
    if (!kq_driverthread_commandline(line, program, arguments))
        return 0;
    pid_t pid = kq_driverthread_spawnshell(line);
    if (pid < 0)
        return 0;
    kq_driverthread_reaplater(pid);
    return 1;
}

int kq_driver_run(const char *program, const char *arguments)
{
    char line[kq_driverthread_linesize];
    if (!kq_driverthread_commandline(line, program, arguments))
        return 0;
    kq_driver_convertnametofilesystem(line);
    pid_t pid = kq_driverthread_spawnshell(line);
    if (pid < 0)
        return 0;
    kq_driverthread_reap(reinterpret_cast<void *>(static_cast<intptr_t>(pid)));
    return 1;
}

int kq_driver_extrun(int id)
{
    if (id != kq_driverextrun_opendocument)
        return 0;
    const char *text = static_cast<const char *>(kq_sys_extgetvarvoid(0));
    if (text == nullptr || strnlen(text, kq_driverthread_linesize) >= kq_driverthread_linesize)
        return 0;
    char document[kq_driverthread_linesize];
    kq_str_copy(document, text);
    // The text is the opener's one argument; no shell ever reads it.
    char *const argv[] = {kq_driverthread_opener, document, nullptr};
    pid_t pid = kq_driverthread_spawn(kq_driverthread_opener, argv, true);
    if (pid < 0)
        return 0;
    kq_driverthread_reaplater(pid);
    return 1;
}

int kq_driver_setdocumentopener(const char *program)
{
    if (program == nullptr)
        program = kq_driverthread_defaultopener;
    if (strnlen(program, kq_driverthread_linesize) >= kq_driverthread_linesize)
        return -1;
    kq_str_copy(kq_driverthread_opener, program);
    return 0;
}
