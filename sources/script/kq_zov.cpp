/*
 * Holds the script interpreter's shared state and the host's way into it: loading classes into a
 * container, running a label, reading globals and reporting errors. kq_zov_execute enters a script
 * by saving the caller's position on the stack, writing its three arguments into the first three
 * global variables and handing over to kq_zov_loop. The loop alternates between decoded code and
 * single handlers, depending on the debug mode and the debug state. All of it works on one
 * container and one thread record, so a nested run borrows these and must put them back.
 * kq_zov_install has to come first, since it zeroes both. Several tables and callbacks are handed
 * to other units during static initialisation.
 */
#include "kq_zov.h"

#include "kq_zovfield.h"
#include "kq_zovexec.h"
#include "kq_zovcompile.h"
#include "kq_zovheader.h"
#include "kq_zovdebugger.h"
#include "kq_zovtools.h"

#include <cstring>

#include "kq_array.h"
#include "kq_driver.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_profile.h"
#include "kq_stringarray.h"
#include "kq_sys.h"
#include "kq_xarray.h"

#include "kq_str.h"
#include "kq_texteditorscript.h"
#include "kq_winbox.h"

namespace {

constexpr int kq_zov_linesize = 512;
// Longest text that fits, 511 characters, leaving the last byte of a line for the terminator.
constexpr int kq_zov_linemax = kq_zov_linesize - 1;

using kq_tzovout = kq_tzovfieldout<char>;

} // namespace

// ---- script state ----

kq_tzovcontainer ptr_tzovcontainer;
// Position of the running script. A null cls means no script is running, and kq_zov_execute relies
// on that to tell an outermost run from a nested one.
kq_tzovthread ptr_tzovthread;

namespace {

// Copies at most 511 characters of text into out, always terminated.
void kq_zov_copytext(char *out, const char *text)
{
    int n = 0;
    while (n < kq_zov_linemax && text[n] != 0) {
        out[n] = text[n];
        n++;
    }
    // n is at most 511 here, so the terminator lands inside a 512-byte buffer; out must be at
    // least that large.
    out[n] = 0;
}

// Joins label and text into one buffer so the console gets them as a single line, with the text
// between double quotes when quoted is set.
void kq_zov_printline(const char *label, const char *text, bool quoted)
{
    char line[kq_zov_linesize];
    kq_tzovout out{line, 0};
    out.clear();
    for (const char *p = label; *p != 0; p++)
        out.put(*p);
    if (quoted)
        out.put('"');
    for (const char *p = text; *p != 0; p++)
        out.put(*p);
    if (quoted)
        out.put('"');
    kq_winbox_printconsol(line);
}

} // namespace

// Callers such as kq_zov_getcurrentclass read the thread's class without a further null test, so a
// 1 here must keep implying that the class is set.
int kq_zov_isrunning()
{
    return ptr_tzovcontainer.nbclass > 0 && ptr_tzovthread.cls != nullptr ? 1 : 0;
}

int kq_zov_pluginargumentbegin()
{
    // The mode lasts until the matching end call, but kq_zov_execute clears it for the script it
    // starts and restores it afterwards.
    ptr_tzovcontainer.pluginargument = 1;
    return 0;
}

int kq_zov_pluginargumentend()
{
    ptr_tzovcontainer.pluginargument = 0;
    return 0;
}

int kq_zov_ispluginargument()
{
    return ptr_tzovcontainer.pluginargument != 0 ? 1 : 0;
}

namespace {

// The callback registry reads and writes native calls' arguments and switches
// plugin-argument mode through these; every program that runs a script links
// this unit.
const kq_tpluginargumentlend kq_zov_pluginlend = {
    kq_zov_getargumentstringonly,
    kq_zov_getargumentstring,
    kq_zov_getargumentint,
    kq_zov_getargumentfloat,
    kq_zov_getargumentvoid,
    kq_zov_setargumentint,
    kq_zov_setargumentfloat,
    kq_zov_setargumentvoid,
    kq_zov_pluginargumentbegin,
    kq_zov_pluginargumentend,
    kq_zov_ispluginargument,
};

// The comma expression makes the registration run as part of this unit's static initialisation;
// the bool exists to carry that call.
[[maybe_unused]] const bool kq_zov_pluginlent = (kq_plugin_setargumentlend(&kq_zov_pluginlend), true);

// The text editor compiles, links and runs the script it edits through these.
const kq_twbtexteditorscript kq_zov_texteditorlend = {
    kq_zov_clearerrorfound,
    kq_zov_includezov,
    kq_zov_compilezov,
    kq_zov_getnberrorfound,
    kq_zov_packzoz,
    kq_zov_packzoc,
    kq_zov_load,
    kq_zov_getlabeladress,
    kq_zov_execute,
    kq_zov_freelink,
};

[[maybe_unused]] const bool kq_zov_texteditorlent = (kq_winbox_texteditorsetscript(&kq_zov_texteditorlend), true);

} // namespace

// ---- native functions and the import protocol ----

// The accessors of script operands and the registration that binds call
// sites live with the host calls in kq_zovcall.cpp.

int kq_zov_registerbinding(kq_tzov *cls, const kq_tzovbinding *row)
{
    if (row == nullptr)
        return -1;
    // The result kind selects which function pointer of the row is read. A kind not listed here is
    // registered as an int function.
    switch (row->result) {
    case kq_zov_resultfloat:
        return kq_zov_registerfloatfunction(cls, row->name, row->floatfunction);
    case kq_zov_resultlong:
        return kq_zov_registerlongfunction(cls, row->name, row->longfunction);
    case kq_zov_resultvoid:
        return kq_zov_registervoidfunction(cls, row->name, row->voidfunction);
    default:
        return kq_zov_registerintfunction(cls, row->name, row->intfunction);
    }
}

int kq_zov_importmodule(const char *moduleclass, const kq_tzovbinding *table, int count)
{
    // Without a header, phase 0 does no work but still returns 1 when the name matches.
    return kq_zov_importmodule(moduleclass, table, count, nullptr, 0);
}

int kq_zov_importmodule(const char *moduleclass, const kq_tzovbinding *table, int count, const void *header,
                        int headersize)
{
    // Runs inside a plugin callback: parameter 0 is the class, 1 the imported name and 2 the
    // phase. A return of 0 tells the caller that this module did not take the request.
    const char *imported = static_cast<const char *>(kq_plugin_callbackgetvoidparameter(1));
    if (imported == nullptr || moduleclass == nullptr)
        return 0;
    // Two names besides the module's own are accepted, so one import can address several modules
    // at once.
    if (kq_str_cmpcase(imported, moduleclass) != 0 && kq_str_cmpcase(imported, "tolvenarkq") != 0 &&
        kq_str_cmpcase(imported, "all") != 0)
        return 0;
    auto *cls = static_cast<kq_tzov *>(kq_plugin_callbackgetvoidparameter(0));
    int phase = kq_plugin_callbackgetintparameter(2);
    // Phase 0 hands the module's packed script header to the compile.
    if (phase == 0 && header != nullptr && headersize > 0) {
        char name[512];
        // The loader takes a file name, so the header is installed as a memory file under a
        // temporary name and uninstalled as soon as it has been loaded.
        kq_sys_getfiletmp(name);
        // Read where it is: the header is the module's constant data.
        kq_filememory_borrowinstall(name, header, headersize);
        kq_zov_loadcompressedprecompiledheader(name);
        kq_filememory_uninstall(name);
    }
    // Binding waits for phase 1, and results of single rows are not looked at: a row that fails to
    // register does not stop the rest.
    if (phase == 1)
        for (int i = 0; i < count; i++)
            kq_zov_registerbinding(cls, &table[i]);
    return 1;
}

// ---- the interpreter ----

int kq_zov_install()
{
    // Zeroing drops the pointers without freeing what they refer to, so this belongs before any
    // class is loaded or run.
    std::memset(&ptr_tzovcontainer, 0, sizeof ptr_tzovcontainer);
    kq_zov_compileforgetindexes();
    std::memset(&ptr_tzovthread, 0, sizeof ptr_tzovthread);
    return 0;
}

// Classes, variables and stacks are released with the last class.
int kq_zov_uninstall()
{
    return 0;
}

// Appends the class pointer to the container's table; no reference is added here. Returns -1 for a
// null class or when the table cannot grow.
int kq_zov_insertcontainer(kq_tzov *cls)
{
    if (cls == nullptr)
        return -1;
    auto **cell = static_cast<kq_tzov **>(kq_array_insertcellenddebug(
        &ptr_tzovcontainer.nbclass, reinterpret_cast<void **>(&ptr_tzovcontainer.classes), sizeof(kq_tzov *),
        __FILE__, __LINE__));
    if (cell == nullptr)
        return -1;
    *cell = cls;
    // The fast path is notified after the pointer is stored, so it finds the class already in the
    // table.
    kq_zov_fastchanged();
    return 0;
}

namespace {

// n is the wanted total, not an increment. With a capacity of 256, asking for 300 copies the 256
// old cells and leaves 44 zeroed ones behind them, while asking for 200 changes nothing.
template <typename Cell> void kq_zov_alloccells(Cell *&cells, int32_t &capacity, int n)
{
    // Grows keeping the cells: a compile started from a running script
    // must not wipe its stacks. Never shrinks.
    if (n <= 0 || n <= capacity)
        return;
    Cell *grown = static_cast<Cell *>(kq_mem_clearalloc(static_cast<int>(sizeof(Cell)) * n));
    // On a failed allocation the old block and capacity stay in use. The two wrappers return 0 in
    // that case too, so the capacity is what tells whether the growth happened.
    if (grown == nullptr)
        return;
    if (cells != nullptr) {
        // The whole capacity is copied because the depth in use is not known here. The copy is
        // bytewise, so a cell type must stay trivially copyable.
        std::memcpy(grown, cells, sizeof(Cell) * static_cast<size_t>(capacity));
        kq_mem_dealloc(cells);
    }
    // The block has moved: pointers to cells taken before the call are stale from here on.
    cells = grown;
    capacity = n;
}

} // namespace

int kq_zovcontainer_allocstack(int n)
{
    kq_zov_alloccells(ptr_tzovcontainer.stack, ptr_tzovcontainer.stackcapacity, n);
    return 0;
}

int kq_zovcontainer_allocstackdata(int n)
{
    kq_zov_alloccells(ptr_tzovcontainer.stackdata, ptr_tzovcontainer.stackdatacapacity, n);
    return 0;
}

namespace {

// Never null, because kq_zov_setdebugger replaces a null argument with the built-in debugger;
// kq_zov_break calls it without a test.
kq_tzovdebugger kq_zov_debuggerhook = kq_zov_debugger;

int kq_zov_lineof(const kq_tzovinstruction *instruction)
{
    return instruction != nullptr ? instruction->line : 0;
}

// Saves an instruction index on the stack, growing it first when it is full. The class serves only
// to name the culprit in the overflow warning.
void kq_zov_pushreturn(int index, kq_tzov *cls)
{
    kq_tzovcontainer &c = ptr_tzovcontainer;
    if (c.stackdepth >= c.stackcapacity)
        kq_zov_growstack("Warning: kq_zov_execute() stack overflow", cls->name, kq_zov_lineof(ptr_tzovthread.instruction));
    // Read the stack pointer again here instead of keeping one from before the growth, which may
    // have moved the block.
    c.stack[c.stackdepth++] = index;
}

// A break: the debugger's dialogs must not disturb the result register.
int kq_zov_break()
{
    kq_tzovcontainer &c = ptr_tzovcontainer;
    kq_uzovvar saved[3] = {};
    // With fewer than three variables the result registers do not exist yet, so nothing is saved.
    int nb = c.nbvariable >= 3 ? 3 : 0;
    for (int k = 0; k < nb; k++)
        saved[k] = c.variables[k].value;
    int answer = kq_zov_debuggerhook(ptr_tzovthread.cls, ptr_tzovthread.index);
    // The debugger may have changed the number of variables. Restoring happens only if the
    // registers were saved before and still exist now.
    nb = c.nbvariable >= 3 ? nb : 0;
    for (int k = 0; k < nb; k++)
        c.variables[k].value = saved[k];
    return answer;
}

// Applies the debugger's answer; false when the invocation is to end.
bool kq_zov_answer(int answer)
{
    kq_tzovcontainer &c = ptr_tzovcontainer;
    // Answers from 0 down to -3 are commands: step, step over, run, and run after ending this
    // invocation. Another value is taken as an instruction index of the current class to run to.
    switch (answer) {
    case 0:
        c.debugstate = kq_zov_debugbreak;
        return true;
    case -1:
        c.debugstate = kq_zov_debugstepover;
        // breakindex holds a stack depth while stepping over. At depth 5, a nested kq_zov_execute
        // pushes two entries and its instructions run at 7 without stopping; once it has unwound
        // to 5, the depth test succeeds again.
        c.breakindex = c.stackdepth;
        return true;
    case -2:
        c.debugstate = kq_zov_debugrun;
        return true;
    case -3:
        c.debugstate = kq_zov_debugrun;
        return false;
    default:
        c.debugstate = kq_zov_debugrunto;
        // In this state breakindex holds an instruction index instead of a depth, so state, class
        // and index have to be set together.
        c.breakclass = ptr_tzovthread.cls;
        c.breakindex = answer;
        return true;
    }
}

bool kq_zov_withindepth()
{
    return ptr_tzovcontainer.stackdepth <= ptr_tzovcontainer.breakindex;
}

// Runs one instruction through its handler. A nonzero result ends the invocation's loop, and a
// null handler leaves that decision to kq_zov_execfailaddress.
inline int kq_zov_step()
{
    ptr_tzovcontainer.nbexecuted++;
    kq_zov_nbhandled++;
    kq_tzovhandler handler = ptr_tzovthread.instruction->handler;
    return handler != nullptr ? handler() : kq_zov_execfailaddress();
}

// The invocation's loop: the decoded code while the debugger has nothing to
// do, the handlers one by one while it stops, steps or runs to a mark (and
// for a class that cannot be decoded). The debug level is read at each
// change of loop, so a script's change of it takes effect at its call.
void kq_zov_loop()
{
    kq_tzovcontainer &c = ptr_tzovcontainer;
    kq_tzovthread &t = ptr_tzovthread;
    bool decodable = kq_zov_getdecoding() != 0;
    for (;;) {
        bool debugging = kq_sys_getdebugmode() != 0;
        // Decoded code also runs when a break is pending but debug mode is off, since the debugger
        // is consulted only in debug mode.
        if (decodable && (c.debugstate == kq_zov_debugrun || !debugging)) {
            kq_tzovfastend end = kq_zov_runfast();
            if (end == kq_zov_fastended)
                break;
            // An undecodable class stays with the handlers for the rest of this invocation. After
            // another kind of end the loop comes round and reads the debug mode again.
            decodable = end != kq_zov_fastundecodable;
            continue;
        }
        bool stop = false;
        // Reached outside debug mode only for code that cannot be decoded: it steps without
        // looking at the debug state.
        if (!debugging) {
            if (kq_zov_step() != 0)
                break;
            continue;
        }
        switch (c.debugstate) {
        case kq_zov_debugbreak:
            stop = true;
            break;
        case kq_zov_debugstepover:
            stop = kq_zov_withindepth();
            break;
        case kq_zov_debugrunto:
            // Both parts are needed, because the same index exists in other classes as well.
            stop = t.cls == c.breakclass && t.index == c.breakindex;
            break;
        default:
            break;
        }
        if (stop) {
            // A reached mark or a finished step over turns into a plain break while the debugger
            // waits; its answer then sets the next state.
            c.debugstate = kq_zov_debugbreak;
            // Ending the invocation returns at once and skips the final break below, so the
            // programmer is not asked a second time.
            if (!kq_zov_answer(kq_zov_break()))
                return;
        }
        if (kq_zov_step() != 0)
            break;
    }
    // Where the invocation stopped, for the programmer who was stepping.
    bool stepping = c.debugstate == kq_zov_debugbreak || (c.debugstate == kq_zov_debugstepover && kq_zov_withindepth());
    // The invocation is already over here, so -3 has nothing left to end and is treated as -2,
    // plain running. The value kq_zov_answer returns no longer matters.
    if (stepping && kq_sys_getdebugmode() != 0) {
        int answer = kq_zov_break();
        kq_zov_answer(answer == -3 ? -2 : answer);
    }
}

} // namespace

kq_tzovdebugger kq_zov_setdebugger(kq_tzovdebugger debugger)
{
    // The previous hook is returned so that a caller can put it back later; passing null selects
    // the built-in debugger.
    kq_tzovdebugger previous = kq_zov_debuggerhook;
    kq_zov_debuggerhook = debugger != nullptr ? debugger : kq_zov_debugger;
    return previous;
}

namespace {

// The invocations under way, innermost first: each holds the class it runs
// and lives on the host stack of its kq_zov_execute.
struct kq_tzovinvocation {
    kq_tzov *cls;
    kq_tzovinvocation *outer;
};
// Head of the chain, null while no kq_zov_execute is under way.
kq_tzovinvocation *kq_zov_invocations = nullptr;

} // namespace

// Tells whether a class is in use by a run, including callers suspended below the current one. The
// thread's class is tested separately, because the chain records only the class each
// kq_zov_execute started with.
int kq_zov_isactive(kq_tzov *cls)
{
    if (cls == nullptr)
        return 0;
    if (ptr_tzovthread.cls == cls)
        return 1;
    for (const kq_tzovinvocation *k = kq_zov_invocations; k != nullptr; k = k->outer)
        if (k->cls == cls)
            return 1;
    return 0;
}

// Runs cls from address until the loop ends, and may be called from a native function while
// another script is running. Returns -1 for a null class or an address out of range, and also when
// an outermost run leaves strings on the string stack. The script's own results are not returned
// but read from the first three variables afterwards.
int kq_zov_execute(kq_tzov *cls, int address, int d0, float f0, void *a0)
{
    if (cls == nullptr || address < 0 || address >= cls->nbinstruction)
        return -1;
    kq_tzovcontainer &c = ptr_tzovcontainer;
    kq_tzovthread &t = ptr_tzovthread;
    if (c.stackdatadepth >= c.stackdatacapacity) {
        // Asks for a quarter more: 64 for a capacity of 256. A capacity of 3 gives a quarter of 0,
        // so at least 1 is requested.
        int quarter = c.stackdatacapacity / 4;
        kq_zov_growstackdata(quarter > 0 ? quarter : 1, "Warning: kq_zov_pushexecute() stackdata overflow", nullptr, 0);
    }
    // A running caller has its index pushed before the thread is redirected; without it the caller
    // could not be resumed below.
    kq_tzov *caller = t.cls;
    if (caller != nullptr)
        kq_zov_pushreturn(t.index, cls);
    // The flag belongs to the caller's native call. The new script starts with it off, and it is
    // put back at the end.
    uint8_t plugin = c.pluginargument;
    c.pluginargument = 0;
    t.cls = cls;
    kq_tzovinvocation invocation{cls, kq_zov_invocations};
    kq_zov_invocations = &invocation;
    // Taken after the caller's index is pushed and before the -1. From depth 10 a nested run gets
    // base 11 and starts at 12; at the end the depth goes back to 11, and popping the caller's
    // index gives 10.
    int base = c.stackdepth;
    // The bottom entry of this run is -1, which cannot be an instruction index.
    kq_zov_pushreturn(-1, cls);
    // The arguments go to the int, float and pointer registers, the same three variables that
    // later hold the results.
    if (c.nbvariable >= 3) {
        c.variables[0].value.i = d0;
        c.variables[1].value.f = f0;
        c.variables[2].value.p = a0;
    }
    t.index = address;
    t.instruction = cls->instructions + address;

    kq_zov_loop();

    // The chain entry lives in this function's frame, so it must be unlinked before returning.
    kq_zov_invocations = invocation.outer;
    // Discards whatever the run left on the stack, which matters when the debugger ended it
    // halfway.
    c.stackdepth = base;
    t.cls = caller;
    int result = 0;
    if (caller == nullptr) {
        // The string stack is shared by nested runs, so it is checked and freed only when the
        // outermost one ends; a nested run may legitimately find its caller's strings there.
        if (kq_xarray_getnbcell(t.stringstack) > 0) {
            kq_zov_printerror("Error: kq_zov_execute() stringstack not empty", cls->name, kq_zov_lineof(t.instruction));
            result = -1;
        }
        if (t.stringstack != nullptr)
            kq_xarray_free(t.stringstack);
        t.stringstack = nullptr;
    } else {
        t.index = c.stack[--c.stackdepth];
        // The instruction pointer is rebuilt from the saved index, as only the index was put on
        // the stack.
        t.instruction = caller->instructions + t.index;
    }
    c.pluginargument = plugin;
    return result;
}

namespace {

// The core's progress report runs the label it was given through this.
int kq_zov_progressrun(kq_tzov *cls, int label, const char *message)
{
    // The message is pushed before the run so that the label's code can take it as its operand;
    // the three registers are passed as zero.
    kq_zov_pushvoid(const_cast<char *>(message));
    return kq_zov_execute(cls, label, 0, 0.0f, nullptr);
}

[[maybe_unused]] const bool kq_zov_progresslent = (kq_sys_setprogressrun(kq_zov_progressrun), true);
// The profiler's "Zov instructions" reads and resets the count once a frame.
[[maybe_unused]] const bool kq_zov_profilelent =
    (kq_profile_setinstructioncount(kq_zov_getnbexecutedinstruction, kq_zov_resetnbexecutedinstruction), true);

} // namespace

// ---- classes and references ----

int kq_zov_getnbclass()
{
    return ptr_tzovcontainer.nbclass;
}

// Null for an index out of range, so a caller can walk the table until it gets null.
kq_tzov *kq_zov_getindexedclass(int i)
{
    return i >= 0 && i < ptr_tzovcontainer.nbclass ? ptr_tzovcontainer.classes[i] : nullptr;
}

const char *kq_zov_getclassname(kq_tzov *cls)
{
    return cls != nullptr ? cls->name : nullptr;
}

kq_tzov *kq_zov_addref(kq_tzov *cls)
{
    return kq_parentclass_addref(cls);
}

int kq_zov_getref(kq_tzov *cls)
{
    return cls != nullptr ? cls->ref : 0;
}

void *kq_zov_getparentclass(kq_tzov *cls)
{
    return kq_parentclass_getparentclass(cls);
}

kq_tzov *kq_zov_setparentclass(kq_tzov *cls, void *parent, kq_tparentcallback release)
{
    return kq_parentclass_setparentclass(cls, parent, release);
}

namespace {

// Linear search through the link groups. The first group that contains the class wins, and null
// means it belongs to none.
const kq_tzovlinkgroup *kq_zov_findlink(kq_tzov *cls)
{
    if (cls == nullptr)
        return nullptr;
    for (int g = 0; g < ptr_tzovcontainer.nblinkgroup; g++) {
        const kq_tzovlinkgroup &group = ptr_tzovcontainer.linkgroups[g];
        for (int k = 0; k < group.count; k++)
            if (group.classes[k] == cls)
                return &group;
    }
    return nullptr;
}

} // namespace

// The count includes the class itself, since a class is found by being listed in its group; an
// unlinked class gives 0.
int kq_zov_getnblink(kq_tzov *cls)
{
    const kq_tzovlinkgroup *group = kq_zov_findlink(cls);
    return group != nullptr ? group->count : 0;
}

kq_tzov *kq_zov_getlink(kq_tzov *cls, int i)
{
    const kq_tzovlinkgroup *group = kq_zov_findlink(cls);
    return group != nullptr && i >= 0 && i < group->count ? group->classes[i] : nullptr;
}

int kq_zov_getnbadress(kq_tzov *cls)
{
    return cls != nullptr ? cls->nbinstruction : 0;
}

int kq_zov_resetnbexecutedinstruction()
{
    ptr_tzovcontainer.nbexecuted = 0;
    return 0;
}

int kq_zov_getnbexecutedinstruction()
{
    return static_cast<int>(ptr_tzovcontainer.nbexecuted);
}

// ---- global variables ----

namespace {

// Single range check behind the accessors by index: null for an index out of range, which the
// getters turn into 0 or null and the setters into -1.
kq_tzovvariable *kq_zov_variable(int i)
{
    return i >= 0 && i < ptr_tzovcontainer.nbvariable ? &ptr_tzovcontainer.variables[i] : nullptr;
}

} // namespace

int kq_zov_getnbvariable()
{
    return ptr_tzovcontainer.nbvariable;
}

// An index out of range also gives 0, so this result does not prove that the variable exists.
int kq_zov_getindexedvariabletype(int i)
{
    kq_tzovvariable *v = kq_zov_variable(i);
    return v != nullptr && (v->type == kq_zov_typefloat || v->type == kq_zov_typelong) ? v->type : 0;
}

const char *kq_zov_getvariablename(int i)
{
    // Names are kept in a separate string array under the same index as the variables, so the two
    // must stay in step.
    return kq_zov_variable(i) != nullptr ? kq_stringarray_getstring(ptr_tzovcontainer.variablenames, i) : nullptr;
}

// A float converts as the interpreter's int reader does: out of range or
// NaN gives 0x80000000, not the low word of a 64-bit conversion.
int kq_zov_getvariableint(int i)
{
    kq_tzovvariable *v = kq_zov_variable(i);
    if (v != nullptr && v->type == kq_zov_typefloat)
        return kq_zov_floattoint(v->value.f);
    // Other types go through the long reader and are narrowed: a long holding 0x100000005 reads as
    // 5.
    return static_cast<int>(kq_zov_getvariablelong(i));
}

long kq_zov_getvariablelong(int i)
{
    kq_tzovvariable *v = kq_zov_variable(i);
    if (v == nullptr)
        return 0;
    switch (v->type) {
    case kq_zov_typeint:
        return v->value.i;
    case kq_zov_typefloat:
        return kq_zov_floattolong(v->value.f);
    case kq_zov_typelong:
        return v->value.l;
    default:
        return 0;
    }
}

void *kq_zov_getvariablevoid(int i)
{
    // Relies on long being as wide as a pointer. An int variable is sign-extended on the way, so
    // -1 becomes a pointer with all bits set.
    return reinterpret_cast<void *>(kq_zov_getvariablelong(i));
}

float kq_zov_getvariablefloat(int i)
{
    kq_tzovvariable *v = kq_zov_variable(i);
    if (v == nullptr)
        return 0.0f;
    switch (v->type) {
    case kq_zov_typeint:
        return static_cast<float>(v->value.i);
    case kq_zov_typefloat:
        return v->value.f;
    case kq_zov_typelong:
        // Large values lose precision, as a float has 24 significant bits: 16777217 reads as
        // 16777216.
        return static_cast<float>(v->value.l);
    default:
        return 0.0f;
    }
}

// The variable keeps its type and the value is converted to it. A variable of none of the three
// types is left unchanged, yet the call still returns 0; -1 is for a bad index.
int kq_zov_setvariablelong(int i, long value)
{
    kq_tzovvariable *v = kq_zov_variable(i);
    if (v == nullptr)
        return -1;
    if (v->type == kq_zov_typeint)
        v->value.i = static_cast<int32_t>(value);
    else if (v->type == kq_zov_typelong)
        v->value.l = value;
    else if (v->type == kq_zov_typefloat)
        v->value.f = static_cast<float>(value);
    return 0;
}

int kq_zov_setvariableint(int i, int value)
{
    return kq_zov_setvariablelong(i, value);
}

int kq_zov_setvariablevoid(int i, void *value)
{
    return kq_zov_setvariablelong(i, reinterpret_cast<long>(value));
}

// Uses the same float conversions as the getters, so a value out of an int's range is stored just
// as kq_zov_getvariableint would report it.
int kq_zov_setvariablefloat(int i, float x)
{
    kq_tzovvariable *v = kq_zov_variable(i);
    if (v == nullptr)
        return -1;
    if (v->type == kq_zov_typeint)
        v->value.i = kq_zov_floattoint(x);
    else if (v->type == kq_zov_typelong)
        v->value.l = kq_zov_floattolong(x);
    else if (v->type == kq_zov_typefloat)
        v->value.f = x;
    return 0;
}

// Reads the int register directly, without looking at the variable's type. The float and long
// readers below do the same for variables 1 and 2, and all give 0 until three variables exist.
int kq_zov_getvariabledresult()
{
    return ptr_tzovcontainer.nbvariable >= 3 ? ptr_tzovcontainer.variables[0].value.i : 0;
}

float kq_zov_getvariablefresult()
{
    return ptr_tzovcontainer.nbvariable >= 3 ? ptr_tzovcontainer.variables[1].value.f : 0.0f;
}

long kq_zov_getvariablelresult()
{
    return ptr_tzovcontainer.nbvariable >= 3 ? ptr_tzovcontainer.variables[2].value.l : 0;
}

char *kq_zov_getvariablearesult()
{
    return reinterpret_cast<char *>(kq_zov_getvariablelresult());
}

// ---- errors and breaks ----

void kq_zov_getcurrentclass(char *name, kq_tzov **cls, int *address, int *line)
{
    if (kq_zov_isrunning() == 0)
        return;
    kq_tzovthread &t = ptr_tzovthread;
    // The name buffer has to hold 512 bytes; the other outputs, like this one, may be null when
    // not wanted.
    if (name != nullptr)
        kq_zov_copytext(name, t.cls->name);
    if (cls != nullptr)
        *cls = t.cls;
    if (address != nullptr)
        *address = t.index;
    if (line != nullptr)
        *line = kq_zov_lineof(t.instruction);
}

namespace {
void kq_zov_counterror();
}

// A plugin call made outside any script reports an empty class and line 0.
void kq_zov_error(const char *file, int line)
{
    char name[kq_zov_linesize] = "";
    int scriptline = 0;
    kq_zov_getcurrentclass(name, nullptr, nullptr, &scriptline);
    char number[kq_zov_linesize];
    kq_winbox_printconsol("Zov execution error detected:");
    kq_zov_printline("  Error ZOV namespace:", name, true);
    kq_str_inttodec(number, scriptline);
    kq_zov_printline("  Error ZOV line:", number, false);
    kq_zov_printline("  Error C file:", file != nullptr ? file : "", true);
    kq_str_inttodec(number, line);
    kq_zov_printline("  Error C line:", number, false);
    kq_zov_counterror();
    // This only sets the state. The loop acts on it before a later instruction, and only in debug
    // mode; otherwise the script runs on.
    kq_zov_setbreakpoint();
}

constexpr int kq_zov_errorcolour = 0xf800;

namespace {

// Shared by errors and warnings: the message, then the line number, then the text if there is one.
void kq_zov_printlines(const char *message, const char *text, int line)
{
    char number[kq_zov_linesize];
    kq_str_inttodec(number, line);
    char buffer[kq_zov_linesize];
    kq_tzovout out{buffer, 0};
    out.clear();
    for (const char *p = "Line:"; *p != 0; p++)
        out.put(*p);
    for (const char *p = number; *p != 0; p++)
        out.put(*p);
    kq_winbox_printcolorconsol(message != nullptr ? message : "", kq_zov_errorcolour);
    kq_winbox_printcolorconsol(buffer, kq_zov_errorcolour);
    if (text != nullptr)
        kq_winbox_printcolorconsol(text, kq_zov_errorcolour);
}

// Whatever the debug mode: a run whose errors only broke into the
// debugger would otherwise read as a success.
void kq_zov_counterror()
{
    // While nbstep is nonzero a compile is under way and the error is not added here.
    // kq_zov_getnberrorfound sums this count and the compile's own, so counting in both would
    // report one error twice.
    if (ptr_tzovcontainer.compile.nbstep == 0)
        ptr_tzovcontainer.nbreported++;
}

} // namespace

void kq_zov_printerror(const char *message, const char *text, int line)
{
    kq_zov_counterror();
    kq_zov_printlines(message, text, line);
}

// Looks the same on the console as an error but is not counted, so it does not make a run read as
// failed.
void kq_zov_printwarning(const char *message, const char *text, int line)
{
    kq_zov_printlines(message, text, line);
}

int kq_zov_getnberrorfound()
{
    return ptr_tzovcontainer.compile.nberror + ptr_tzovcontainer.nbreported;
}

int kq_zov_clearerrorfound()
{
    // Both counts are cleared, because the total reported is their sum.
    ptr_tzovcontainer.compile.nberror = 0;
    ptr_tzovcontainer.nbreported = 0;
    return 0;
}

int kq_zov_setbreakpoint()
{
    ptr_tzovcontainer.debugstate = kq_zov_debugbreak;
    return 0;
}

// There is a single mark: a new one replaces the last, along with any step or break in progress.
// An address outside the class is refused with -1 and changes nothing.
int kq_zov_setuserbreakpoint(kq_tzov *cls, int address)
{
    if (cls == nullptr || address < 0 || address >= cls->nbinstruction)
        return -1;
    ptr_tzovcontainer.debugstate = kq_zov_debugrunto;
    ptr_tzovcontainer.breakclass = cls;
    ptr_tzovcontainer.breakindex = address;
    return 0;
}

int kq_zov_getdebugstate()
{
    return ptr_tzovcontainer.debugstate;
}

int kq_zov_setdebugstate(int state)
{
    // breakclass and breakindex are left as they are, so a state that depends on them uses the
    // values last stored.
    ptr_tzovcontainer.debugstate = state;
    return 0;
}

// ---- state dump ----

namespace {

// A 512-byte line built piece by piece.
struct kq_tzovline {
    char text[kq_zov_linesize];
    // Writes into this object's own text, so a line should be built and printed in place, not
    // copied.
    kq_tzovout out{text, 0};
    kq_tzovline() { out.clear(); }
    kq_tzovline &operator<<(const char *s)
    {
        // A null string adds nothing, which lets a missing variable name pass through.
        for (const char *p = s != nullptr ? s : ""; *p != 0; p++)
            out.put(*p);
        return *this;
    }
    kq_tzovline &dec(int v)
    {
        char number[kq_zov_linesize];
        kq_str_inttodec(number, v);
        return *this << number;
    }
    kq_tzovline &hex(long v)
    {
        char number[kq_zov_linesize];
        kq_str_longtohex(number, v);
        return *this << number;
    }
    kq_tzovline &real(float x)
    {
        char number[kq_zov_linesize];
        kq_str_floattodec(number, x);
        return *this << number;
    }
    // The type tag picks the union member to read; a type other than float or long is shown as an
    // int, so an int 5 prints as (int)5.
    kq_tzovline &value(int type, const kq_uzovvar &v)
    {
        if (type == kq_zov_typefloat)
            return (*this << "(float)").real(v.f);
        if (type == kq_zov_typelong)
            return (*this << "(void)").hex(v.l);
        return (*this << "(int)").dec(v.i);
    }
    void print() { kq_winbox_printconsol(text); }
};

void kq_zov_printclass(const char *label, kq_tzov *cls)
{
    kq_tzovline line;
    (line << label).hex(reinterpret_cast<long>(cls)) << " \"" << (cls != nullptr ? cls->name : "") << "\"";
    line.print();
}

} // namespace

int kq_zov_displaystatus()
{
    kq_tzovcontainer &c = ptr_tzovcontainer;
    kq_tzovthread &t = ptr_tzovthread;
    kq_winbox_printconsol("Zov state informations");
    kq_winbox_printconsol("----------------------");
    for (int i = 0; i < c.nbclass; i++)
        kq_zov_printclass("Loaded class: ", c.classes[i]);
    kq_zov_printclass("Current class: ", t.cls);
    {
        kq_tzovline line;
        // Without a running script: index and line 0, as the error report gives.
        bool running = t.cls != nullptr;
        (line << "Adress:line:").dec(running ? t.index : 0) << ":";
        line.dec(running ? kq_zov_lineof(t.instruction) : 0).print();
    }
    // The stacks and variables are dumped only in debug mode 2; in the others the report ends
    // here.
    if (kq_sys_getdebugmode() != 2)
        return 0;
    kq_winbox_printconsol("Stack state");
    kq_winbox_printconsol("-----------");
    if (c.stackdepth <= 0)
        kq_winbox_printconsol("(Empty)");
    // Printed from the top down, so the entry pushed last comes first and index 0 is the bottom.
    for (int i = c.stackdepth - 1; i >= 0; i--) {
        kq_tzovline line;
        ((line << "Index:(").dec(i) << ")=").dec(c.stack[i]).print();
    }
    kq_winbox_printconsol("Stackdata state");
    kq_winbox_printconsol("---------------");
    if (c.stackdatadepth <= 0)
        kq_winbox_printconsol("(Empty)");
    for (int i = c.stackdatadepth - 1; i >= 0; i--) {
        kq_tzovline line;
        ((line << "Index:(").dec(i) << ")=").value(c.stackdata[i].type, c.stackdata[i].value).print();
    }
    kq_winbox_printconsol("Variables state");
    kq_winbox_printconsol("---------------");
    // Variables 0 to 2 come first; they are the registers that carry a run's arguments and
    // results.
    for (int i = 0; i < c.nbvariable; i++) {
        kq_tzovline line;
        (line << kq_stringarray_getstring(c.variablenames, i) << "=").value(c.variables[i].type, c.variables[i].value)
            .print();
    }
    return 0;
}

// Console mode cannot wait for the programmer; every other mode opens the
// debugger's window.
int kq_zov_debugger(kq_tzov *cls, int address)
{
    if (kq_driver_isconsolemode() != 0)
        return kq_zov_debuggerconsole(cls, address);
    return kq_zov_debuggerwindow(cls, address);
}

int kq_zov_compilezov(const char *path)
{
    kq_winbox_print("Compiling...");
    // Turns what earlier precompilation steps have gathered into a class. When that fails, the
    // function returns -1 before anything is saved.
    kq_tzov *cls = kq_zov_finishprecompilation();
    if (cls == nullptr)
        return -1;
    kq_tzovline line;
    (line << "Saving executable:\"" << path << "\"...");
    kq_winbox_print(line.text);
    int result = kq_zov_save(cls, path);
    // The class was needed only for saving, so it is released whether or not the save succeeded;
    // the save's result is what the caller gets.
    kq_zov_free(cls);
    return result;
}
