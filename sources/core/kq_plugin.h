#ifndef KQ_PLUGIN_H
#define KQ_PLUGIN_H

// The callback registry: named callbacks (several may share a name) run in
// insertion order, and 16 parameter slots through which a caller and a
// callback exchange values. While a callback runs here the script argument
// accessors read and write the same slots, so every script thunk can also
// be called as a plugin callback. The module also loads plugin libraries.
// Main thread only.

#include "kq_host.h"

// A callback takes no arguments; it returns an int, float, long or pointer
// according to the run operation used. Callers cast their own function to it.
typedef void (*kq_tpluginfunction)();

struct kq_tplugincallback;

constexpr int kq_plugin_nbparameter = 16;
// Name buffers handed to the walking operations.
constexpr int kq_plugin_namesize = 512;

// Parameter slots: the index is taken as unsigned; above 15 reads 0 and
// writes are ignored. Each slot holds any one of the four types from its
// first byte, so reading another type reinterprets the stored bits.
int kq_plugin_callbackgetintparameter(int index);
int kq_plugin_callbacksetintparameter(int index, int value);
float kq_plugin_callbackgetfloatparameter(int index);
int kq_plugin_callbacksetfloatparameter(int index, float value);
long kq_plugin_callbackgetlongparameter(int index);
int kq_plugin_callbacksetlongparameter(int index, long value);
void *kq_plugin_callbackgetvoidparameter(int index);
int kq_plugin_callbacksetvoidparameter(int index, void *value);

// Append 0 replaces the function of the first entry whose name matches (the
// first character exactly, then without regard to A-Z case) and returns it;
// otherwise a new entry is appended. Entries never move: the handle stays
// valid until the entry is deleted. A null function or name inserts nothing.
kq_tplugincallback *kq_plugin_callbackinsert(const char *name, kq_tpluginfunction function, int append);
int kq_plugin_callbackdelete(kq_tplugincallback *entry);
// The entry stays (walked, counted, run) but is never found by name again.
int kq_plugin_callbackremovename(kq_tplugincallback *entry);
// Unloads every listed library, frees every entry and clears the slots.
int kq_plugin_callbackfree();
int kq_plugin_callbackgetnbfunction();
int kq_plugin_callbackgetindex(kq_tplugincallback *entry);
// The entry's name, null for a removed name.
const char *kq_plugin_callbackgetname(kq_tplugincallback *entry);
// The walks clear name (512 bytes, may be null) and *function first, then
// copy the found entry's name and function.
kq_tplugincallback *kq_plugin_callbackgetindexedfunction(int index, char *name, kq_tpluginfunction *function);
kq_tplugincallback *kq_plugin_callbackgetnextfunction(kq_tplugincallback *entry, char *name,
                                                      kq_tpluginfunction *function);
kq_tplugincallback *kq_plugin_callbackgetlastfunction(kq_tplugincallback *entry, char *name,
                                                      kq_tpluginfunction *function);
kq_tplugincallback *kq_plugin_callbackgetnamedfunction(const char *name);

// Run the entry in plugin-argument mode; 0, 0.0 or null for a bad entry.
// The mode is switched off afterwards only when it was off before.
int kq_plugin_callbackrunintfunction(kq_tplugincallback *entry);
long kq_plugin_callbackrunlongfunction(kq_tplugincallback *entry);
void *kq_plugin_callbackrunvoidfunction(kq_tplugincallback *entry);
float kq_plugin_callbackrunfloatfunction(kq_tplugincallback *entry);

// Plugin libraries export "kq_externplugin_install" (given their own copy of
// the table, entry 0 their handle), "kq_externplugin_uninstall" (returns that
// table) and "kq_externplugin_ginstall". Callbacks a library inserts while
// its code runs are deleted when it is unloaded.
void *kq_plugin_installlibrary(const char *path);
int kq_plugin_uninstalllibrary(void *library);
int kq_plugin_getnblibrary();

// Fills entries 1 to 24 of a plugin table and entry 0 with the owner.
int kq_plugin_filltable(kq_texternplugin *table, void *owner);

// Install only clears the record (it runs before the heap exists);
// uninstall unloads every library and empties the registry.
int kq_plugin_install();
int kq_plugin_uninstall();

// Runs every entry of a name in insertion order with the slots as they are;
// returns the number of entries run.
int kq_plugin_callbackrunall(const char *name);

// The script module lends the argument accessors of its native calls (the
// plugin table's entries 1 to 8) and its plugin-argument mode when the
// program loads. Unset, the registry's own stand as they do while no script
// runs: while a callback runs they read and write the parameter slots, outside
// one they answer -1 and store nothing.
struct kq_tpluginargumentlend {
    int (*getargumentstringonly)(int i, char *out);
    int (*getargumentstring)(int i, char *out);
    int (*getargumentint)(int i, int *out);
    int (*getargumentfloat)(int i, float *out);
    int (*getargumentvoid)(int i, void **out);
    int (*setargumentint)(int i, int value);
    int (*setargumentfloat)(int i, float value);
    int (*setargumentvoid)(int i, void *value);
    int (*pluginargumentbegin)();
    int (*pluginargumentend)();
    int (*ispluginargument)();
};
// Null puts back the registry's own.
void kq_plugin_setargumentlend(const kq_tpluginargumentlend *lend);
const kq_tpluginargumentlend *kq_plugin_getargumentlend();

#endif
