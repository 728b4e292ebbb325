/*
 * Keeps a list of named callbacks and sixteen value slots, and loads plugin libraries that add
 * callbacks of their own. A run switches the argument accessors to plugin mode, makes the entry's
 * library the current owner, calls the function and then puts both back. An insert copies the
 * current owner into the entry, and unloading a library deletes the entries that carry its handle
 * before its code is closed. The registry record, the current owner and the accessor table are
 * shared globals; both lists are created at first use, after install has zeroed the record.
 */
#include "kq_plugin.h"

#include <cstring>

#include "kq_mem.h"
#include "kq_str.h"
#include "kq_xarray.h"
#include "kq_zovvar.h"

// The handle of a callback is the address of its free-list cell.
struct kq_tplugincallback {
    // Own copy made by copyname, freed with the entry; null after kq_plugin_callbackremovename or
    // when the copy could not be allocated.
    char *name;
    // Stored without its real return type; run casts it back to the type the caller chose, so the
    // caller has to know which one the function returns.
    kq_tpluginfunction function;
    // The library whose code was running when the entry was inserted or
    // replaced; null for the engine's own. Unloading the library deletes it.
    void *owner;
    // Equals kq_plugin_livemagic from insert until freeentry; islive refuses a handle with another
    // value here.
    uint32_t magic;
};

namespace {

constexpr uint32_t kq_plugin_livemagic = 0x6b71636bu;
// One less than the name buffers of the walks, so a stored name and its terminator fit in them.
constexpr int kq_plugin_namemax = kq_plugin_namesize - 1;

// One loaded library. The table belongs to the host and has to outlive the library's uninstall
// entry, so unload frees it only after that call.
struct kq_tpluginlibrary {
    void *handle;
    kq_texternplugin *table; // the copy handed to the library
};

// All zero is the valid empty state: no lists, slots reading 0. Install and kq_plugin_callbackfree
// rely on it when they clear the record with memset.
struct kq_tplugin {
    kq_uzovvar parameter[kq_plugin_nbparameter];
    kq_txarray *callbacks; // free list of kq_tplugincallback
    kq_txarray *libraries; // array of kq_tpluginlibrary, in load order
};

kq_tplugin ptr_tplugin;
// The library whose code runs now (its install or uninstall entry, or one of
// its callbacks); inserts made meanwhile belong to it.
void *kq_plugin_currentowner = nullptr;

using kq_tpluginlibinstall = int (*)(kq_texternplugin *);
using kq_tpluginlibuninstall = void *(*)();

// Looked up by exact text in the opened library; a library without one of the three is refused by
// kq_plugin_installlibrary.
constexpr const char *kq_plugin_exportinstall = "kq_externplugin_install";
constexpr const char *kq_plugin_exportuninstall = "kq_externplugin_uninstall";
constexpr const char *kq_plugin_exportginstall = "kq_externplugin_ginstall";

kq_uzovvar *slot(int index)
{
    // One unsigned comparison rejects both ends: -1 turns into 4294967295, which is not below 16,
    // just as 16 itself is not.
    return static_cast<unsigned>(index) < static_cast<unsigned>(kq_plugin_nbparameter)
               ? &ptr_tplugin.parameter[index]
               : nullptr;
}

template <typename T> T getslot(int index)
{
    // The value starts at zero, which is what a refused index returns. The bytes are copied rather
    // than read through a cast pointer, so any of the four types may be read whatever was stored:
    // after a float 1.0 the int read gives 1065353216.
    T v{};
    if (kq_uzovvar *s = slot(index))
        std::memcpy(&v, s, sizeof v);
    return v;
}

template <typename T> int setslot(int index, T value)
{
    // Only the bytes of T are written. After a wider value, a narrower one leaves the remaining
    // bytes of the slot as they were, so read back the type that was written last.
    if (kq_uzovvar *s = slot(index))
        std::memcpy(s, &value, sizeof value);
    return 0;
}

// A handle that still names a live entry; a stale or foreign one is refused.
bool islive(const kq_tplugincallback *entry)
{
    // Tests the mark alone and costs no search, which suits the run and walk paths; the entry's
    // memory must still be readable. ismember adds the search.
    return ptr_tplugin.callbacks != nullptr && entry != nullptr && entry->magic == kq_plugin_livemagic;
}

bool ismember(kq_tplugincallback *entry)
{
    // The mark is tested first, then the list must know the cell. Deleting needs both, because
    // freeentry hands the cell back to this very list.
    return islive(entry) && kq_xarray_getcellindex(ptr_tplugin.callbacks, entry) >= 0;
}

bool namematches(const kq_tplugincallback *entry, const char *name)
{
    // The exact test on the first character skips most full comparisons and is part of the rule:
    // "Fire" finds "FIRE" but not "fire". A null stored name matches nothing, which is how a
    // removed name stays hidden.
    return entry->name != nullptr && entry->name[0] == name[0] && kq_str_cmpcase(entry->name, name) == 0;
}

char *copyname(const char *name)
{
    // Counts up to the limit first, so the block is exactly as long as the kept text: a name of
    // 600 characters keeps 511 and takes 512 bytes.
    int n = 0;
    while (n < kq_plugin_namemax && name[n] != 0)
        n++;
    auto *copy = static_cast<char *>(kq_mem_alloc(static_cast<unsigned>(n + 1)));
    if (copy != nullptr) {
        std::memcpy(copy, name, static_cast<size_t>(n));
        copy[n] = 0;
    }
    // Null when the allocation failed; the insert still succeeds and its entry behaves like one
    // whose name was removed.
    return copy;
}

// The caller must have checked that the entry is in the list. Name and mark are cleared before the
// cell goes back, so an old handle no longer passes islive.
void freeentry(kq_tplugincallback *entry)
{
    if (entry->name != nullptr)
        kq_mem_dealloc(entry->name);
    entry->name = nullptr;
    entry->magic = 0;
    kq_xarray_deletecurrentcell(ptr_tplugin.callbacks, entry);
}

// Fills the walking outputs from the found entry (or clears them).
kq_tplugincallback *walkresult(kq_tplugincallback *entry, char *name, kq_tpluginfunction *function)
{
    // Both outputs are cleared before the entry is tested, so a walk past the end leaves an empty
    // name and a null function rather than those of the previous step.
    if (name != nullptr)
        name[0] = 0;
    if (function != nullptr)
        *function = nullptr;
    if (entry == nullptr)
        return nullptr;
    // An entry without a name leaves the buffer empty but is still returned, so a caller must end
    // its walk on the null result, not on an empty name.
    if (name != nullptr && entry->name != nullptr)
        kq_str_copy(name, entry->name);
    if (function != nullptr)
        *function = entry->function;
    return entry;
}

// ---- the argument accessors while no script module lends its own ----

int kq_plugin_ownargumentmode = 0;

// The mode is a flag, not a count: a second begin changes nothing and the first end clears it.
// Nested callbacks work because run remembers the earlier state.
int ownbegin()
{
    kq_plugin_ownargumentmode = 1;
    return 0;
}

int ownend()
{
    kq_plugin_ownargumentmode = 0;
    return 0;
}

int ownis()
{
    return kq_plugin_ownargumentmode != 0 ? 1 : 0;
}

// The slot getter is a template argument, so each instance has the plain signature that the lend
// table asks for. Outside a callback the answer is -1 and the output is left alone.
template <typename V, V (*get)(int)> int ownget(int i, V *out)
{
    if (out == nullptr || kq_plugin_ownargumentmode == 0)
        return -1;
    *out = get(i);
    return 0;
}

template <typename V, int (*set)(int, V)> int ownset(int i, V value)
{
    if (kq_plugin_ownargumentmode == 0)
        return -1;
    set(i, value);
    return 0;
}

// Text of pointer slot i (at most 511 characters); -1 with out untouched
// when the slot is null.
int ownstring(int i, char *out)
{
    if (out == nullptr || kq_plugin_ownargumentmode == 0)
        return -1;
    // The slot is taken as a pointer to text; nothing in it tells which type was stored, so the
    // caller must have put a string pointer there.
    const char *text = static_cast<const char *>(kq_plugin_callbackgetvoidparameter(i));
    if (text == nullptr)
        return -1;
    // The copy stops at the limit and is then terminated, so the output buffer needs room for
    // kq_str_maxlength characters and one more.
    int n = 0;
    while (n < kq_str_maxlength && text[n] != 0) {
        out[n] = text[n];
        n++;
    }
    out[n] = 0;
    return 0;
}

// Filled by position, so the order has to follow the fields of kq_tpluginargumentlend. Both text
// entries are ownstring, since a slot has no type mark that could tell them apart.
const kq_tpluginargumentlend kq_plugin_ownargument = {
    ownstring,
    ownstring,
    ownget<int, kq_plugin_callbackgetintparameter>,
    ownget<float, kq_plugin_callbackgetfloatparameter>,
    ownget<void *, kq_plugin_callbackgetvoidparameter>,
    ownset<int, kq_plugin_callbacksetintparameter>,
    ownset<float, kq_plugin_callbacksetfloatparameter>,
    ownset<void *, kq_plugin_callbacksetvoidparameter>,
    ownbegin,
    ownend,
    ownis,
};

// Never null, because kq_plugin_setargumentlend turns null into the registry's own table. run
// calls its three mode functions without a test, so a lent table must fill them.
const kq_tpluginargumentlend *kq_plugin_argument = &kq_plugin_ownargument;

// Runs an entry in plugin-argument mode with its owner as the running
// library; a callback run from another one leaves the mode on.
template <typename R> R run(kq_tplugincallback *entry)
{
    // A dead handle or an empty function gives the zero of the return type, with mode and owner
    // untouched.
    if (!islive(entry) || entry->function == nullptr)
        return R{};
    // Read before the mode is switched on. When callback A runs callback B, B finds the mode on
    // and leaves it on, so A can still read its arguments afterwards.
    int wason = kq_plugin_argument->ispluginargument();
    kq_plugin_argument->pluginargumentbegin();
    // Saved and put back around the call, so nested runs unwind to the right library. An entry
    // without an owner keeps the current one: an insert made by an engine callback that a library
    // runs still counts as the library's.
    void *savedowner = kq_plugin_currentowner;
    if (entry->owner != nullptr)
        kq_plugin_currentowner = entry->owner;
    // The entry is not read after this call, so a callback may delete its own entry.
    R result = reinterpret_cast<R (*)()>(entry->function)();
    kq_plugin_currentowner = savedowner;
    if (wason == 0)
        kq_plugin_argument->pluginargumentend();
    return result;
}

// Deletes every entry the library inserted: after the library is closed they
// would jump into unmapped code.
void deleteowned(void *library)
{
    if (ptr_tplugin.callbacks == nullptr || library == nullptr)
        return;
    auto *entry = static_cast<kq_tplugincallback *>(kq_xarray_getcellfirst(ptr_tplugin.callbacks, 0));
    while (entry != nullptr) {
        // The next cell is fetched first, because freeentry may give the current one back to the
        // list.
        auto *next = static_cast<kq_tplugincallback *>(kq_xarray_getnextcell(ptr_tplugin.callbacks, entry));
        if (entry->owner == library)
            freeentry(entry);
        entry = next;
    }
}

// The uninstall entry, its callbacks, its table and the library itself.
// Only the table the host gave the library is freed: another pointer the
// library returns is not the host's to free.
int unload(void *library, kq_texternplugin *table)
{
    // Looked up again and tested here, since kq_plugin_uninstalllibrary also accepts a handle that
    // was not listed and so was not checked at loading.
    auto uninstall = reinterpret_cast<kq_tpluginlibuninstall>(
        kq_driver_getlibrary(library, kq_plugin_exportuninstall));
    if (uninstall != nullptr) {
        void *savedowner = kq_plugin_currentowner;
        // The library owns what it inserts even during its uninstall entry, so deleteowned removes
        // those entries too.
        kq_plugin_currentowner = library;
        uninstall();
        kq_plugin_currentowner = savedowner;
    }
    // The order matters: the uninstall entry may still use its callbacks and its table, so both go
    // after it, and the code is closed last.
    deleteowned(library);
    if (table != nullptr)
        kq_mem_dealloc(table);
    return kq_driver_closelibrary(library);
}

// Unloads every listed library in load order; the list is detached first so
// that a library's own uninstall entry cannot walk it again.
void unloadall()
{
    kq_txarray *list = ptr_tplugin.libraries;
    ptr_tplugin.libraries = nullptr;
    if (list == nullptr)
        return;
    // The detached list is read to its end and freed after the loop, because its cells hold the
    // handle and table of the libraries still to be unloaded.
    int n = kq_xarray_getnbcell(list);
    for (int i = 0; i < n; i++) {
        auto *lib = static_cast<kq_tpluginlibrary *>(kq_xarray_getcell(list, i, 0));
        unload(lib->handle, lib->table);
    }
    kq_xarray_free(list);
}

} // namespace

// ---- parameter slots ----

int kq_plugin_callbackgetintparameter(int index) { return getslot<int32_t>(index); }
int kq_plugin_callbacksetintparameter(int index, int value) { return setslot<int32_t>(index, value); }
float kq_plugin_callbackgetfloatparameter(int index) { return getslot<float>(index); }
int kq_plugin_callbacksetfloatparameter(int index, float value) { return setslot<float>(index, value); }
long kq_plugin_callbackgetlongparameter(int index) { return getslot<long>(index); }
int kq_plugin_callbacksetlongparameter(int index, long value) { return setslot<long>(index, value); }
void *kq_plugin_callbackgetvoidparameter(int index) { return getslot<void *>(index); }
int kq_plugin_callbacksetvoidparameter(int index, void *value) { return setslot<void *>(index, value); }

// ---- callback list ----

kq_tplugincallback *kq_plugin_callbackinsert(const char *name, kq_tpluginfunction function, int append)
{
    if (function == nullptr || name == nullptr)
        return nullptr;
    // Created by the first insert and not by install, which runs before the heap exists.
    if (ptr_tplugin.callbacks == nullptr) {
        // Blocks of a few entries: a block of the default size would be
        // written whole (160 KB) by the first insert of every start.
        ptr_tplugin.callbacks = kq_xarray_newdynamicfreelist(sizeof(kq_tplugincallback));
        if (ptr_tplugin.callbacks == nullptr)
            return nullptr;
    }
    // A replacement keeps the handle, the name and the place in the run order. A running library
    // becomes the owner even of an engine entry, which then goes when that library is unloaded;
    // with no library running the earlier owner stays.
    if (append == 0) {
        kq_tplugincallback *found = kq_plugin_callbackgetnamedfunction(name);
        if (found != nullptr) {
            found->function = function;
            if (kq_plugin_currentowner != nullptr)
                found->owner = kq_plugin_currentowner;
            return found;
        }
    }
    auto *entry = static_cast<kq_tplugincallback *>(kq_xarray_insertcellend(ptr_tplugin.callbacks));
    if (entry == nullptr)
        return nullptr;
    // All four fields are set, so nothing from an earlier use of the cell can show through.
    entry->name = copyname(name);
    entry->function = function;
    entry->owner = kq_plugin_currentowner;
    entry->magic = kq_plugin_livemagic;
    return entry;
}

int kq_plugin_callbackdelete(kq_tplugincallback *entry)
{
    // A null, deleted or foreign handle changes nothing, and the answer is 0 either way.
    if (ismember(entry))
        freeentry(entry);
    return 0;
}

int kq_plugin_callbackremovename(kq_tplugincallback *entry)
{
    if (islive(entry) && entry->name != nullptr) {
        kq_mem_dealloc(entry->name);
        entry->name = nullptr;
    }
    return 0;
}

int kq_plugin_callbackfree()
{
    // With no callback list nothing is unloaded or cleared; kq_plugin_uninstall therefore unloads
    // the libraries itself before it calls this.
    if (ptr_tplugin.callbacks == nullptr)
        return 0;
    // Forgetting loaded libraries would leave them mapped with callbacks
    // nobody can delete: they are unloaded first.
    unloadall();
    kq_txarray *list = ptr_tplugin.callbacks;
    auto *entry = static_cast<kq_tplugincallback *>(kq_xarray_getcellfirst(list, 0));
    // The cells are only marked dead here and not deleted one by one, so the walk can go on from
    // the same entry; the whole list is freed after it.
    for (; entry != nullptr; entry = static_cast<kq_tplugincallback *>(kq_xarray_getnextcell(list, entry))) {
        if (entry->name != nullptr)
            kq_mem_dealloc(entry->name);
        entry->name = nullptr;
        entry->magic = 0;
    }
    kq_xarray_free(list);
    // Clears the parameter slots along with both list pointers; the next insert starts a new list.
    std::memset(&ptr_tplugin, 0, sizeof ptr_tplugin);
    return 0;
}

int kq_plugin_callbackgetnbfunction()
{
    return kq_xarray_getnbcell(ptr_tplugin.callbacks);
}

int kq_plugin_callbackgetindex(kq_tplugincallback *entry)
{
    if (!islive(entry))
        return -1;
    return kq_xarray_getcellindex(ptr_tplugin.callbacks, entry);
}

const char *kq_plugin_callbackgetname(kq_tplugincallback *entry)
{
    return islive(entry) ? entry->name : nullptr;
}

kq_tplugincallback *kq_plugin_callbackgetindexedfunction(int index, char *name, kq_tpluginfunction *function)
{
    return walkresult(static_cast<kq_tplugincallback *>(kq_xarray_getcell(ptr_tplugin.callbacks, index, 0)),
                      name, function);
}

kq_tplugincallback *kq_plugin_callbackgetnextfunction(kq_tplugincallback *entry, char *name,
                                                      kq_tpluginfunction *function)
{
    if (!islive(entry))
        return walkresult(nullptr, name, function);
    return walkresult(static_cast<kq_tplugincallback *>(kq_xarray_getnextcell(ptr_tplugin.callbacks, entry)),
                      name, function);
}

kq_tplugincallback *kq_plugin_callbackgetlastfunction(kq_tplugincallback *entry, char *name,
                                                      kq_tpluginfunction *function)
{
    if (!islive(entry))
        return walkresult(nullptr, name, function);
    return walkresult(static_cast<kq_tplugincallback *>(kq_xarray_getlastcell(ptr_tplugin.callbacks, entry)),
                      name, function);
}

// A linear walk from the oldest entry, so among entries sharing a name the first inserted wins.
// This is the entry that an insert with append 0 replaces.
kq_tplugincallback *kq_plugin_callbackgetnamedfunction(const char *name)
{
    if (ptr_tplugin.callbacks == nullptr || name == nullptr)
        return nullptr;
    kq_txarray *list = ptr_tplugin.callbacks;
    auto *entry = static_cast<kq_tplugincallback *>(kq_xarray_getcellfirst(list, 0));
    for (; entry != nullptr; entry = static_cast<kq_tplugincallback *>(kq_xarray_getnextcell(list, entry)))
        if (namematches(entry, name))
            return entry;
    return nullptr;
}

int kq_plugin_callbackrunintfunction(kq_tplugincallback *entry) { return run<int>(entry); }
long kq_plugin_callbackrunlongfunction(kq_tplugincallback *entry) { return run<long>(entry); }
void *kq_plugin_callbackrunvoidfunction(kq_tplugincallback *entry) { return run<void *>(entry); }
float kq_plugin_callbackrunfloatfunction(kq_tplugincallback *entry) { return run<float>(entry); }

int kq_plugin_callbackrunall(const char *name)
{
    if (name == nullptr)
        return 0;
    int ran = 0;
    kq_tstr found;
    kq_tpluginfunction function;
    kq_tplugincallback *entry = kq_plugin_callbackgetindexedfunction(0, found, &function);
    // The count is read once: entries a callback appends are not run now.
    int n = kq_plugin_callbackgetnbfunction();
    // The count limits the entries visited, not those run; the null test ends the walk early when
    // callbacks have deleted entries in the meantime.
    for (int i = 0; i < n && entry != nullptr; i++) {
        if (entry->name != nullptr && namematches(entry, name)) {
            // Run as an int function and the result dropped: callbacks meant for this call
            // exchange values through the slots.
            kq_plugin_callbackrunintfunction(entry);
            ran++;
        }
        // The next entry is looked up after the callback has returned, so a later entry which that
        // callback deleted is not run.
        entry = kq_plugin_callbackgetnextfunction(entry, found, &function);
    }
    return ran;
}

// ---- libraries ----

int kq_plugin_filltable(kq_texternplugin *table, void *owner)
{
    if (table == nullptr)
        return -1;
    // The accessors are copied into the table as they are now. A later kq_plugin_setargumentlend
    // does not reach tables already filled, so the lend has to be set before libraries are loaded.
    const kq_tpluginargumentlend *a = kq_plugin_argument;
    // Libraries call these by position, so the order is a binary contract: a moved or inserted
    // line makes a built library call the wrong function. The first place is a filler that the
    // owner overwrites below.
    const kq_tpluginfunction entries[kq_externplugin_nbentry] = {
        nullptr,
        reinterpret_cast<kq_tpluginfunction>(a->getargumentstringonly),
        reinterpret_cast<kq_tpluginfunction>(a->getargumentstring),
        reinterpret_cast<kq_tpluginfunction>(a->getargumentint),
        reinterpret_cast<kq_tpluginfunction>(a->getargumentfloat),
        reinterpret_cast<kq_tpluginfunction>(a->getargumentvoid),
        reinterpret_cast<kq_tpluginfunction>(a->setargumentint),
        reinterpret_cast<kq_tpluginfunction>(a->setargumentfloat),
        reinterpret_cast<kq_tpluginfunction>(a->setargumentvoid),
        reinterpret_cast<kq_tpluginfunction>(kq_plugin_callbackgetintparameter),
        reinterpret_cast<kq_tpluginfunction>(kq_plugin_callbacksetintparameter),
        reinterpret_cast<kq_tpluginfunction>(kq_plugin_callbackgetfloatparameter),
        reinterpret_cast<kq_tpluginfunction>(kq_plugin_callbacksetfloatparameter),
        reinterpret_cast<kq_tpluginfunction>(kq_plugin_callbackgetvoidparameter),
        reinterpret_cast<kq_tpluginfunction>(kq_plugin_callbacksetvoidparameter),
        reinterpret_cast<kq_tpluginfunction>(kq_plugin_callbackinsert),
        reinterpret_cast<kq_tpluginfunction>(kq_plugin_callbackdelete),
        reinterpret_cast<kq_tpluginfunction>(kq_plugin_callbackfree),
        reinterpret_cast<kq_tpluginfunction>(kq_plugin_callbackgetindexedfunction),
        reinterpret_cast<kq_tpluginfunction>(kq_plugin_callbackgetlastfunction),
        reinterpret_cast<kq_tpluginfunction>(kq_plugin_callbackgetnextfunction),
        reinterpret_cast<kq_tpluginfunction>(kq_plugin_callbackgetnamedfunction),
        reinterpret_cast<kq_tpluginfunction>(kq_plugin_callbackrunintfunction),
        reinterpret_cast<kq_tpluginfunction>(kq_plugin_callbackrunfloatfunction),
        reinterpret_cast<kq_tpluginfunction>(kq_plugin_callbackrunvoidfunction),
    };
    for (int i = 0; i < kq_externplugin_nbentry; i++)
        table->entry[i] = reinterpret_cast<void *>(entries[i]);
    table->entry[kq_externplugin_owner] = owner;
    return 0;
}

void *kq_plugin_installlibrary(const char *path)
{
    void *library = kq_driver_openlibrary(path);
    if (library == nullptr)
        return nullptr;
    auto install = reinterpret_cast<kq_tpluginlibinstall>(kq_driver_getlibrary(library, kq_plugin_exportinstall));
    // The exports are checked before anything is allocated or listed, so a refusal only has to
    // close the library. The third one is merely required to exist; it is not called here.
    if (install == nullptr || kq_driver_getlibrary(library, kq_plugin_exportuninstall) == nullptr ||
        kq_driver_getlibrary(library, kq_plugin_exportginstall) == nullptr) {
        kq_driver_closelibrary(library);
        return nullptr;
    }
    auto *table = static_cast<kq_texternplugin *>(kq_mem_clearalloc(sizeof(kq_texternplugin)));
    if (ptr_tplugin.libraries == nullptr)
        ptr_tplugin.libraries = kq_xarray_newarray(sizeof(kq_tpluginlibrary));
    auto *cell = static_cast<kq_tpluginlibrary *>(kq_xarray_insertcellend(ptr_tplugin.libraries));
    if (table == nullptr || cell == nullptr) {
        if (table != nullptr)
            kq_mem_dealloc(table);
        kq_driver_closelibrary(library);
        return nullptr;
    }
    kq_plugin_filltable(table, library);
    // The cell is filled before the library's code runs and not touched afterwards, because
    // install may load another library and so add to this same list.
    cell->handle = library;
    cell->table = table;
    void *savedowner = kq_plugin_currentowner;
    kq_plugin_currentowner = library;
    // The returned value is not used: the library stays loaded and listed whatever it answers.
    install(table);
    kq_plugin_currentowner = savedowner;
    return library;
}

int kq_plugin_uninstalllibrary(void *library)
{
    if (library == nullptr)
        return -1;
    // Stays null for a handle that is not listed; unload then has no table to free but still runs
    // the uninstall entry and closes the library.
    kq_texternplugin *table = nullptr;
    kq_txarray *list = ptr_tplugin.libraries;
    int n = kq_xarray_getnbcell(list);
    for (int i = 0; i < n; i++) {
        auto *lib = static_cast<kq_tpluginlibrary *>(kq_xarray_getcell(list, i, 0));
        if (lib->handle == library) {
            // The table pointer is taken out before the cell that holds it is deleted. The library
            // leaves the list before its uninstall entry runs, so that entry no longer finds
            // itself listed.
            table = lib->table;
            kq_xarray_deletecell(list, i);
            break;
        }
    }
    if (list != nullptr && kq_xarray_getnbcell(list) == 0) {
        kq_xarray_free(list);
        ptr_tplugin.libraries = nullptr;
    }
    return unload(library, table);
}

int kq_plugin_getnblibrary()
{
    return kq_xarray_getnbcell(ptr_tplugin.libraries);
}

// ---- life cycle ----

int kq_plugin_install()
{
    // Assumes there is nothing to free: lists still held here would be forgotten, so an installed
    // registry goes through kq_plugin_uninstall first. The lent accessors are not touched.
    std::memset(&ptr_tplugin, 0, sizeof ptr_tplugin);
    kq_plugin_currentowner = nullptr;
    return 0;
}

int kq_plugin_uninstall()
{
    // Done here as well because kq_plugin_callbackfree returns early while no callback was ever
    // inserted, even if libraries are loaded.
    unloadall();
    kq_plugin_callbackfree();
    return 0;
}

void kq_plugin_setargumentlend(const kq_tpluginargumentlend *lend)
{
    kq_plugin_argument = lend != nullptr ? lend : &kq_plugin_ownargument;
}

const kq_tpluginargumentlend *kq_plugin_getargumentlend()
{
    return kq_plugin_argument;
}
