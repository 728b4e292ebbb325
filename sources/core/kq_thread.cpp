/*
 * Runs functions on a pool of parked host threads, with slot 0 standing for the calling thread. A
 * caller fills a slot's parameters, hands over a function through kq_thread_create, waits with
 * kq_thread_release and then reads the return word. The worker loop takes the function out of its
 * slot under the driver's lock and runs it after letting the lock go. Slots are reached through
 * one global pool pointer, null until the first install, and slot lookups then answer null. The
 * slot array must keep its size while threads run, since each worker holds a pointer to its own
 * cell.
 */
#include "kq_thread.h"

#include <cstdint>
#include <cstring>

#include "kq_mem.h"
#include "kq_sys.h"
#include "kq_xarray.h"
#include "kq_zovvar.h"

namespace {

constexpr uint32_t kq_thread_flagquit = 1;
constexpr const char *kq_thread_sourcename = "sources/core/kq_thread";

// A null handle means that no thread serves the slot, and kq_thread_create then runs the work in
// the caller. Install and kq_thread_sethandle both leave slot 0 without one.
struct kq_tthreadslot {
    uint32_t flags;
    kq_tdriverthread *handle;
    kq_tthreadfunction function;
    // Pointer-sized: a pointer left by the work must come back whole.
    kq_uzovvar returnvalue;
    kq_uzovvar parameter[kq_thread_nbparameter];
};

// installcount counts the installs after the first, so 0 means that one uninstall is still due.
// nbcore keeps the forced or reported number as it came, while slots has at least one cell.
struct kq_tglobalthread {
    int installcount;
    int nbcore;
    kq_txarray *slots; // kq_tthreadslot cells, slot 0 stands for the caller
};

kq_tglobalthread *ptr_tglobalthread = nullptr;
// Lives outside the pool, so it can be set before the first install and survives an uninstall.
int kq_thread_forcedcores = 0;

int nbslot()
{
    return ptr_tglobalthread != nullptr ? kq_xarray_getnbcell(ptr_tglobalthread->slots) : 0;
}

kq_tthreadslot *getslot(int slot)
{
    if (slot < 0 || slot >= nbslot())
        return nullptr;
    return static_cast<kq_tthreadslot *>(kq_xarray_getcell(ptr_tglobalthread->slots, slot, 0));
}

// A worker slot with a thread; slot 0 and slots whose thread could not be
// started have none.
kq_tthreadslot *getworker(int slot)
{
    kq_tthreadslot *s = slot >= 1 ? getslot(slot) : nullptr;
    return s != nullptr && s->handle != nullptr ? s : nullptr;
}

// Slot 0 is accepted here, so the caller's own share of split work finds its parameters as a
// worker does. The unsigned comparison also rejects negative indexes: -1 becomes a huge value,
// well above 31.
kq_uzovvar *getparameter(int slot, int index)
{
    kq_tthreadslot *s = getslot(slot);
    if (s == nullptr || static_cast<unsigned>(index) >= static_cast<unsigned>(kq_thread_nbparameter))
        return nullptr;
    return &s->parameter[index];
}

template <typename T> T readword(const kq_uzovvar *w)
{
    T v{};
    if (w != nullptr)
        std::memcpy(&v, w, sizeof v);
    return v;
}

// Just the bytes of T change. A narrower value written over a pointer leaves the rest of the word
// as it was, so a word should be read with the type last written to it.
template <typename T> int writeword(kq_uzovvar *w, T value)
{
    if (w != nullptr)
        std::memcpy(w, &value, sizeof value);
    return 0;
}

kq_uzovvar *getreturn(int slot)
{
    kq_tthreadslot *s = getslot(slot);
    return s != nullptr ? &s->returnvalue : nullptr;
}

kq_tdriverthread *lockedhandle(kq_tthreadslot *s)
{
    kq_driver_threadlock();
    kq_tdriverthread *h = s->handle;
    kq_driver_threadunlock();
    return h;
}

// The body of every worker thread, given its slot index.
void *worker(void *argument)
{
    // The index travels in the pointer value itself, so no argument storage has to outlive the
    // thread's creation.
    int index = static_cast<int>(reinterpret_cast<intptr_t>(argument));
    kq_driver_threadlock();
    auto *s = static_cast<kq_tthreadslot *>(kq_xarray_getcell(ptr_tglobalthread->slots, index, 0));
    kq_driver_threadunlock();
    kq_tdriverthread *handle = nullptr;
    // The thread can start before kq_thread_install has stored its handle, and it needs that
    // handle to park itself, so it yields until the handle appears.
    while ((handle = lockedhandle(s)) == nullptr)
        kq_driver_threadswitch();
    for (;;) {
        kq_driver_threadpause(handle);
        kq_driver_threadlock();
        // The function is taken and cleared in one locked step, so a later wake without new work
        // runs nothing. A wake that finds the quit flag ends the thread without calling what it
        // took.
        kq_tthreadfunction f = s->function;
        s->function = nullptr;
        if ((s->flags & kq_thread_flagquit) != 0) {
            kq_driver_threadunlock();
            return nullptr;
        }
        kq_driver_threadunlock();
        // Called outside the lock; otherwise one long job would hold up every other user of the
        // global lock. The function's result is dropped here, so work passes results through the
        // slot's return word.
        if (f != nullptr)
            f(index);
    }
}

// Blocks rather than yields: a waiting caller leaves its core to the workers.
void waitidle(kq_tthreadslot *s)
{
    kq_driver_threadwaitpause(s->handle);
}

// Every worker is told to quit and woken before any is joined, so that they
// all end at once rather than one after the other.
void stopworkers()
{
    const int n = nbslot();
    for (int i = 1; i < n; i++) {
        kq_tthreadslot *s = getworker(i);
        if (s == nullptr)
            continue;
        kq_driver_threadlock();
        s->flags |= kq_thread_flagquit;
        kq_driver_threadunlock();
        // The release waits for the current job and clears the function; the create with a null
        // function then only serves to wake the parked worker, which finds the flag set.
        kq_thread_release(i);
        kq_thread_create(i, nullptr);
    }
    for (int i = 1; i < n; i++) {
        kq_tthreadslot *s = getworker(i);
        if (s == nullptr)
            continue;
        kq_driver_threadrelease(s->handle);
        s->handle = nullptr;
    }
}

} // namespace

// ---- life cycle ----

int kq_thread_forcenbcore(int n)
{
    kq_thread_forcedcores = n > 0 ? n : 0;
    return 0;
}

int kq_thread_install()
{
    if (ptr_tglobalthread != nullptr) {
        ptr_tglobalthread->installcount++;
        return 0;
    }
    auto *pool = static_cast<kq_tglobalthread *>(kq_mem_clearalloc(sizeof(kq_tglobalthread)));
    if (pool == nullptr)
        return -1;
    pool->nbcore = kq_thread_forcedcores > 0 ? kq_thread_forcedcores : kq_driver_threadgetnbcore();
    // With 4 cores there are slots 0 to 3 and three threads; with a count of 0 or less there is
    // slot 0 alone, and all work runs in the caller.
    int n = pool->nbcore >= 1 ? pool->nbcore : 1;
    pool->slots = kq_xarray_newarray(sizeof(kq_tthreadslot));
    if (pool->slots == nullptr || kq_xarray_insertblock(pool->slots, 0, n) == nullptr) {
        kq_xarray_free(pool->slots);
        kq_mem_dealloc(pool);
        return -1;
    }
    // Must come before the first thread is created, because worker() reads this pointer as soon as
    // it runs.
    ptr_tglobalthread = pool;
    for (int i = 1; i < n; i++) {
        kq_tdriverthread *h = kq_driver_threadcreate(worker, reinterpret_cast<void *>(static_cast<intptr_t>(i)));
        kq_driver_threadlock();
        getslot(i)->handle = h;
        kq_driver_threadunlock();
    }
    return 0;
}

int kq_thread_uninstall()
{
    if (ptr_tglobalthread == nullptr) {
        kq_sys_interrupt("kq_thread::uninstall() error: kq_thread::install() missing.", kq_thread_sourcename,
                         __LINE__);
        return 0;
    }
    // The first install leaves the count at 0 and a second makes it 1. Two uninstalls then give 0,
    // which keeps the pool, and -1, which ends it.
    if (--ptr_tglobalthread->installcount >= 0)
        return 0;
    // The workers hold pointers into the slot array, so they must have ended before it is freed.
    stopworkers();
    kq_xarray_free(ptr_tglobalthread->slots);
    kq_mem_dealloc(ptr_tglobalthread);
    ptr_tglobalthread = nullptr;
    return 0;
}

int kq_thread_getinstallcount()
{
    return ptr_tglobalthread != nullptr ? ptr_tglobalthread->installcount : -1;
}

int kq_thread_getnbcore()
{
    return ptr_tglobalthread != nullptr ? ptr_tglobalthread->nbcore : 0;
}

// ---- work ----

int kq_thread_create(int slot, kq_tthreadfunction function)
{
    kq_tthreadslot *s = getslot(slot);
    if (s == nullptr)
        return 0;
    // Slot 0, and a worker whose thread could not be started, run the work
    // at once so that no slice of a split loop is lost.
    if (s->handle == nullptr)
        return function != nullptr ? function(slot) : 0;
    // Waiting first keeps a function handed over earlier from being overwritten before it has run.
    // It also means that work must not call this for its own slot, as it would wait for itself to
    // park.
    waitidle(s);
    kq_driver_threadlock();
    s->function = function;
    kq_driver_threadunlock();
    // For a worker this is the driver's answer to the wake, not the function's result, which does
    // not exist yet.
    return kq_driver_threadresume(s->handle);
}

int kq_thread_getwaiting()
{
    // A slot whose thread could not be started also reads as idle and may be chosen;
    // kq_thread_create then runs the work at once in the caller.
    for (int i = nbslot() - 1; i >= 1; i--)
        if (kq_thread_getstate(i) == 0)
            return i;
    return 0;
}

int kq_thread_autocreate(kq_tthreadfunction function)
{
    if (ptr_tglobalthread == nullptr || ptr_tglobalthread->slots == nullptr)
        return -1;
    // When every worker is busy this is slot 0, so the function has already finished by the time 0
    // is returned.
    int slot = kq_thread_getwaiting();
    kq_thread_create(slot, function);
    return slot;
}

int kq_thread_getstate(int slot)
{
    kq_tthreadslot *s = getworker(slot);
    return s != nullptr ? kq_driver_threadgetstate(s->handle) : 0;
}

int kq_thread_release(int slot)
{
    kq_tthreadslot *s = getworker(slot);
    if (s == nullptr)
        return 0;
    waitidle(s);
    kq_driver_threadlock();
    s->function = nullptr;
    kq_driver_threadunlock();
    return 0;
}

// Serves as the barrier after a split loop: on return each worker has finished the job it was
// given, and its return word can be read.
int kq_thread_releaseall()
{
    int n = nbslot();
    for (int i = 1; i < n; i++)
        kq_thread_release(i);
    return 0;
}

int kq_thread_lock() { return kq_driver_threadlock(); }
int kq_thread_unlock() { return kq_driver_threadunlock(); }
int kq_thread_switch() { return kq_driver_threadswitch(); }

// ---- parameters and return word ----

int kq_thread_setintparameter(int s, int i, int v) { return writeword<int32_t>(getparameter(s, i), v); }
int kq_thread_getintparameter(int s, int i) { return readword<int32_t>(getparameter(s, i)); }
int kq_thread_setfloatparameter(int s, int i, float v) { return writeword<float>(getparameter(s, i), v); }
float kq_thread_getfloatparameter(int s, int i) { return readword<float>(getparameter(s, i)); }
int kq_thread_setlongparameter(int s, int i, long v) { return writeword<long>(getparameter(s, i), v); }
long kq_thread_getlongparameter(int s, int i) { return readword<long>(getparameter(s, i)); }
int kq_thread_setvoidparameter(int s, int i, void *v) { return writeword<void *>(getparameter(s, i), v); }
void *kq_thread_getvoidparameter(int s, int i) { return readword<void *>(getparameter(s, i)); }
int kq_thread_setintreturn(int s, int v) { return writeword<int32_t>(getreturn(s), v); }
int kq_thread_getintreturn(int s) { return readword<int32_t>(getreturn(s)); }
int kq_thread_setfloatreturn(int s, float v) { return writeword<float>(getreturn(s), v); }
float kq_thread_getfloatreturn(int s) { return readword<float>(getreturn(s)); }
int kq_thread_setvoidreturn(int s, void *v) { return writeword<void *>(getreturn(s), v); }
void *kq_thread_getvoidreturn(int s) { return readword<void *>(getreturn(s)); }

// ---- handles ----

int kq_thread_sethandle(int slot, kq_tdriverthread *handle)
{
    kq_tthreadslot *s = slot >= 1 ? getslot(slot) : nullptr;
    if (s != nullptr) {
        kq_driver_threadlock();
        s->handle = handle;
        kq_driver_threadunlock();
    }
    return 0;
}

kq_tdriverthread *kq_thread_gethandle(int slot)
{
    kq_tthreadslot *s = slot >= 1 ? getslot(slot) : nullptr;
    return s != nullptr ? lockedhandle(s) : nullptr;
}

int kq_thread_getindex(kq_tdriverthread *handle)
{
    // Without this test a null handle would match the first worker slot that has no thread.
    if (handle == nullptr)
        return -1;
    int n = nbslot();
    for (int i = 1; i < n; i++)
        if (kq_thread_gethandle(i) == handle)
            return i;
    return -1;
}
