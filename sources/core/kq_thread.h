#ifndef KQ_THREAD_H
#define KQ_THREAD_H

// The worker pool: one slot per processor core. Slot 0 is the caller itself
// (its work runs at once); every other slot owns a host thread that parks
// until it is given a function, runs it with its slot index and parks again.
// The slots' function, flags and handle words are guarded by the driver's
// global lock; parameters and the return word are written only while the
// worker is parked. Install, uninstall, create and release run on the main
// thread.

#include "kq_host.h"

typedef int (*kq_tthreadfunction)(int slot);

constexpr int kq_thread_nbparameter = 32;

// Creates the pool, or adds 1 to the install count when it exists.
int kq_thread_install();
// Subtracts 1; below 0 stops every worker and frees the pool. Without a pool
// a fatal report, and 0.
int kq_thread_uninstall();
// -1 without a pool; 0 after the first install.
int kq_thread_getinstallcount();
// 0 without a pool.
int kq_thread_getnbcore();
// Cores used by the next install instead of the host's count (0: the host's).
int kq_thread_forcenbcore(int n);

// Slot 0 runs function(0) at once and returns its result; a worker slot
// waits until its worker is parked, hands it the function and wakes it.
int kq_thread_create(int slot, kq_tthreadfunction function);
// The highest idle slot (0 when every worker is busy) gets the function;
// returns that slot, -1 without a pool.
int kq_thread_autocreate(kq_tthreadfunction function);
int kq_thread_getwaiting();
// 0 idle, non-zero busy; 0 for slot 0 and slots outside the pool.
int kq_thread_getstate(int slot);
// Waits until the worker is idle and clears its pending function.
int kq_thread_release(int slot);
int kq_thread_releaseall();
int kq_thread_lock();
int kq_thread_unlock();
int kq_thread_switch();

// Parameters 0..31 and the return word of each slot share their first bytes
// across int, float, long and pointer; the return word is pointer-sized.
// Slots or indexes outside read 0 and ignore writes.
int kq_thread_setintparameter(int slot, int index, int value);
int kq_thread_getintparameter(int slot, int index);
int kq_thread_setfloatparameter(int slot, int index, float value);
float kq_thread_getfloatparameter(int slot, int index);
int kq_thread_setlongparameter(int slot, int index, long value);
long kq_thread_getlongparameter(int slot, int index);
int kq_thread_setvoidparameter(int slot, int index, void *value);
void *kq_thread_getvoidparameter(int slot, int index);
int kq_thread_setintreturn(int slot, int value);
int kq_thread_getintreturn(int slot);
int kq_thread_setfloatreturn(int slot, float value);
float kq_thread_getfloatreturn(int slot);
int kq_thread_setvoidreturn(int slot, void *value);
void *kq_thread_getvoidreturn(int slot);

// Worker slots (1 and up) only.
int kq_thread_sethandle(int slot, kq_tdriverthread *handle);
kq_tdriverthread *kq_thread_gethandle(int slot);
// The worker slot whose thread is handle; -1 when none.
int kq_thread_getindex(kq_tdriverthread *handle);

#endif
