#ifndef KQ_DRIVER_H
#define KQ_DRIVER_H

// The platform driver: the only module that reaches the host. Everything
// else in the engine calls these operations and never the host itself.

#include <cstdint>

// ---- life cycle ----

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

// Starts the engine's foundation (heap, command line, plugin table, host
// resources); a null command line counts as "". Returns the host's table.
kq_texternplugin *kq_driver_start(const char *commandline, int heapsize, const char *executablepath);
// Stops everything start began and prints the leak report. Returns null.
kq_texternplugin *kq_driver_stop(kq_texternplugin *table);
// Ends the process at once with status 0 (a test hook may record it instead).
void kq_driver_exit();
int kq_driver_startdriver(const char *executablepath);
int kq_driver_stopdriver();
int kq_driver_install();
int kq_driver_uninstall();
int kq_driver_setexternplugin(kq_texternplugin *table);
kq_texternplugin *kq_driver_getexternplugin();
const char *kq_driver_getmachinename();
int kq_driver_getmachinetype();

// ---- host utilities ----

// A line on standard output, flushed; returns the flush result.
int kq_driver_printconsol(const char *text);
// One whitespace-delimited word of at most 511 characters into out (512 bytes).
int kq_driver_inputconsol(const char *prompt, char *out);
// Modal alert titled "Message" with one button "Ok" when a display exists;
// the text then goes to the console. Returns the button chosen (0: "Ok").
int kq_driver_messagebox(const char *text);
// UTC date (year << 16 | month << 8 | day) and time (hour << 24 | minute << 16 | second << 8).
int kq_driver_getdate(int *date, int *time);
int kq_driver_getexecutablefilename(char *out);
int kq_driver_isconsolemode();

// Host heap blocks, 16-byte aligned; only the heap manager takes from these.
void *kq_driver_memalloc(int size);
void *kq_driver_memrealloc(void *block, int size);
void *kq_driver_memdealloc(void *block);

// Memory-primitive hooks: non-zero when the hook did the work (never here).
int kq_driver_dspfill(void *destination, int value, int size);
int kq_driver_dspmove(const void *source, void *destination, int size);

float kq_driver_sqrt(float x);
// A stop for an attached debugger; returns at once without one.
int kq_driver_exception();

// Platform extension settings.
constexpr int kq_driverext_hardware = 1;
constexpr int kq_driverext_immediatefaces = 2;
constexpr int kq_driverext_staticgeometry = 3;
constexpr int kq_driverext_gpuskin = 4;
constexpr int kq_driverext_dynamicgeometry = 5;
constexpr int kq_driverext_screentomaterial = 8;
constexpr int kq_driverext_fullscreen = 9;
constexpr int kq_driverext_windowtitle = 10;
constexpr int kq_driverext_videomemory = 11;
constexpr int kq_driverext_fastflush = 13;

int kq_driver_extgetint(int id);
int kq_driver_extsetint(int id, int value);
float kq_driver_extgetfloat(int id);
int64_t kq_driver_extgetlong(int id);
void *kq_driver_extgetvoid(int id);
int kq_driver_extsetfloat(int id, float value);
int kq_driver_extsetlong(int id, int64_t value);
int kq_driver_extsetvoid(int id, void *value);
// The window title kept for the next window ("Tolvenar Kq" after start).
const char *kq_driver_getwindowtitle();

// ---- test seam ----

// Hooks through which tests capture what would reach the user or end the
// process. Each hook that is set replaces the host's behaviour; a zeroed
// record (or null) restores it. Later hooks are appended at the end.
struct kq_tdriverhooks {
    void *user;
    // A console line; its result is printconsol's result.
    int (*printconsol)(void *user, const char *text);
    // Fills out (512 bytes) as the console input would.
    int (*inputconsol)(void *user, const char *prompt, char *out);
    // The message box text; returns the button chosen.
    int (*messagebox)(void *user, const char *text);
    // The process end; kq_driver_exit returns to its caller afterwards.
    void (*exit)(void *user, int status);
    // The direct console wait; returns the mouse button pressed.
    int (*directconsol)(void *user);
};

void kq_driver_sethooks(const kq_tdriverhooks *hooks);
const kq_tdriverhooks *kq_driver_gethooks();

#endif
