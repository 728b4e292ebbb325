#ifndef KQ_HOST_H
#define KQ_HOST_H

// The host calls the core stands on: heap blocks, clock, block fills,
// files, console and alerts, threads and libraries. The driver implements
// them; this header sits beneath every folder and includes nothing of the
// engine.

// ---- the plugin table ----

// Entries of the table through which plugin code reaches the engine.
// Libraries index it by number, so the order never changes.
enum {
    kq_externplugin_owner = 0,
    kq_externplugin_getargumentstringonly,
    kq_externplugin_getargumentstring,
    kq_externplugin_getargumentint,
    kq_externplugin_getargumentfloat,
    kq_externplugin_getargumentvoid,
    kq_externplugin_setargumentint,
    kq_externplugin_setargumentfloat,
    kq_externplugin_setargumentvoid,
    kq_externplugin_callbackgetintparameter,
    kq_externplugin_callbacksetintparameter,
    kq_externplugin_callbackgetfloatparameter,
    kq_externplugin_callbacksetfloatparameter,
    kq_externplugin_callbackgetvoidparameter,
    kq_externplugin_callbacksetvoidparameter,
    kq_externplugin_callbackinsert,
    kq_externplugin_callbackdelete,
    kq_externplugin_callbackfree,
    kq_externplugin_callbackgetindexedfunction,
    kq_externplugin_callbackgetlastfunction,
    kq_externplugin_callbackgetnextfunction,
    kq_externplugin_callbackgetnamedfunction,
    kq_externplugin_callbackrunintfunction,
    kq_externplugin_callbackrunfloatfunction,
    kq_externplugin_callbackrunvoidfunction,
    kq_externplugin_nbentry
};

struct kq_texternplugin {
    void *entry[kq_externplugin_nbentry];
};
static_assert(sizeof(kq_texternplugin) == kq_externplugin_nbentry * sizeof(void *));

// ---- life cycle ----

// The same end with a status for the shell: fatal reports and failed runs
// end with 1, so they never read as success.
void kq_driver_exitstatus(int status);

// ---- timers ----

// The frame time in milliseconds.
int kq_driver_gettimer();
// In debug mode the monotonic clock in microseconds (32 bits, wrapping); else 0.
int kq_driver_getfasttimer();

// ---- console and alerts ----

// A line on standard output, flushed; returns the flush result.
int kq_driver_printconsol(const char *text);
// Modal alert titled "Message" with one button "Ok" when a display exists;
// the text then goes to the console. Returns the button chosen (0: "Ok").
int kq_driver_messagebox(const char *text);
int kq_driver_isconsolemode();
// The direct console's wait (a test hook may answer it); the mouse button
// pressed, 0 without a hook.
int kq_driver_directconsol();

// ---- heap blocks and block primitives ----

// Host heap blocks, 16-byte aligned; only the heap manager takes from these.
void *kq_driver_memalloc(int size);
void *kq_driver_memrealloc(void *block, int size);
void *kq_driver_memdealloc(void *block);

// Memory-primitive hooks: non-zero when the hook did the work (never here).
int kq_driver_dspfill(void *destination, int value, int size);
int kq_driver_dspmove(const void *source, void *destination, int size);
// A stop for an attached debugger; returns at once without one.
int kq_driver_exception();

// ---- files ----

// Host files. Mode 0 opens read/write without truncating and creates a
// missing file; mode 1 opens read-only (a path that does not exist as written
// is retried with each component matched without regard to case). Any other
// mode, or a directory, gives null. size receives the length when opened.
void *kq_driver_fileopen(const char *name, int mode, int *size);
int kq_driver_fileread(void *file, void *buffer, int n);
// Flushed after every write; a failed flush counts as nothing written.
int kq_driver_filewrite(void *file, const void *data, int n);
// origin 0 start, 1 current position, 2 end; 0 on success.
int kq_driver_fileseek(void *file, int offset, int origin);
int kq_driver_filetell(void *file);
int kq_driver_fileclose(void *file);
// 1 when the file was deleted (never a directory), else 0.
int kq_driver_filekill(const char *name);

// ---- threads ----

// Threads. A worker parks itself with threadpause; threadresume wakes a
// parked worker and returns at once, the worker reading as not parked from
// then on (a worker that is not parked is left alone). threadwaitpause blocks
// until the worker is parked. getstate: 0 parked, 1 otherwise, 0 for null.
struct kq_tdriverthread;
typedef void *(*kq_tdriverthreadfunction)(void *argument);
// Null when the host could not start the thread.
kq_tdriverthread *kq_driver_threadcreate(kq_tdriverthreadfunction function, void *argument);
int kq_driver_threadpause(kq_tdriverthread *thread);
int kq_driver_threadresume(kq_tdriverthread *thread);
int kq_driver_threadwaitpause(kq_tdriverthread *thread);
int kq_driver_threadgetstate(kq_tdriverthread *thread);
// Joins the thread and frees its handle.
int kq_driver_threadrelease(kq_tdriverthread *thread);
int kq_driver_threadswitch();
// The global lock (not recursive); usable before driver start as well.
int kq_driver_threadlock();
int kq_driver_threadunlock();
int kq_driver_threadgetnbcore();

// ---- libraries ----

// Libraries: a name without '/' is looked up as "./" + name; all symbols
// are bound at once and made visible to libraries loaded later.
void *kq_driver_openlibrary(const char *name);
void *kq_driver_getlibrary(void *library, const char *symbol);
int kq_driver_closelibrary(void *library);

// ---- sound voices ----

// 0 idle or ended, 1 playing, 2 paused.
int kq_driver_soundgetstate(int voice);

#endif
