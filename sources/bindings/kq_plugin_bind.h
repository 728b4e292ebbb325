/*
 * Gives the plugin callback registry two faces: the script binding's entry points and a class made
 * of static methods. The class keeps no state, so a call goes straight to the kq_plugin_ function
 * of the same name, with its arguments and result unchanged. Code that mixes class calls and
 * direct calls therefore works on the same registry. Nothing is checked on the way, so index
 * ranges and null entries are a matter for the functions behind it.
 */
#ifndef KQ_PLUGIN_BIND_H
#define KQ_PLUGIN_BIND_H

// The script binding of kq_plugin: its import callback and its table.

#include "kq_plugin.h"

struct kq_tzovbinding;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_plugin" (also
// "tolvenarkq" and "all", any case); the table behind it (28 functions).
int kq_plugin_ginstall();
// The row type is only declared above, so code that steps through the rows needs its full
// definition as well; count receives the number of rows.
const kq_tzovbinding *kq_plugin_getbinding(int *count);

// The object interface of the plugin callback registry: no data,
// one static method per operation, forwarding to it.
class kq_plugin {
public:
    // Creating or destroying an object neither installs nor uninstalls the registry; that takes
    // explicit calls to install() and uninstall().
    kq_plugin() {}
    ~kq_plugin() {}
    static int install() { return kq_plugin_install(); }
    static int uninstall() { return kq_plugin_uninstall(); }
    static int callbackgetintparameter(int index) { return kq_plugin_callbackgetintparameter(index); }
    static int callbacksetintparameter(int index, int value)
    {
        return kq_plugin_callbacksetintparameter(index, value);
    }
    static int callbacksetfloatparameter(int index, float value)
    {
        return kq_plugin_callbacksetfloatparameter(index, value);
    }
    // The width of long depends on the platform: 64 bits on 64-bit Linux, 32 on 64-bit Windows. A
    // pointer therefore belongs in callbacksetvoidparameter.
    static int callbacksetlongparameter(int index, long value)
    {
        return kq_plugin_callbacksetlongparameter(index, value);
    }
    static int callbacksetvoidparameter(int index, void *value)
    {
        return kq_plugin_callbacksetvoidparameter(index, value);
    }
    static int callbackdelete(kq_tplugincallback *entry) { return kq_plugin_callbackdelete(entry); }
    static int callbackremovename(kq_tplugincallback *entry) { return kq_plugin_callbackremovename(entry); }
    static int callbackfree() { return kq_plugin_callbackfree(); }
    static int callbackgetnbfunction() { return kq_plugin_callbackgetnbfunction(); }
    static int callbackgetindex(kq_tplugincallback *entry) { return kq_plugin_callbackgetindex(entry); }
    // Only the entry goes in, without an argument list. The caller picks the result type by
    // choosing among the int, float, long and void pointer run methods, and nothing here compares
    // that choice with the entry.
    static int callbackrunintfunction(kq_tplugincallback *entry) { return kq_plugin_callbackrunintfunction(entry); }
    // Takes an untyped pointer, the same type that installlibrary returns, so the compiler can't
    // tell a library from another pointer.
    static int uninstalllibrary(void *library) { return kq_plugin_uninstalllibrary(library); }
    static float callbackgetfloatparameter(int index) { return kq_plugin_callbackgetfloatparameter(index); }
    static float callbackrunfloatfunction(kq_tplugincallback *entry)
    {
        return kq_plugin_callbackrunfloatfunction(entry);
    }
    static long callbackgetlongparameter(int index) { return kq_plugin_callbackgetlongparameter(index); }
    static long callbackrunlongfunction(kq_tplugincallback *entry)
    {
        return kq_plugin_callbackrunlongfunction(entry);
    }
    static void *callbackgetvoidparameter(int index) { return kq_plugin_callbackgetvoidparameter(index); }
    static kq_tplugincallback *callbackinsert(const char *name, kq_tpluginfunction function, int append)
    {
        return kq_plugin_callbackinsert(name, function, append);
    }
    static kq_tplugincallback *callbackgetindexedfunction(int index, char *name, kq_tpluginfunction *function)
    {
        return kq_plugin_callbackgetindexedfunction(index, name, function);
    }
    static kq_tplugincallback *callbackgetlastfunction(kq_tplugincallback *entry, char *name,
                                                       kq_tpluginfunction *function)
    {
        return kq_plugin_callbackgetlastfunction(entry, name, function);
    }
    static kq_tplugincallback *callbackgetnextfunction(kq_tplugincallback *entry, char *name,
                                                       kq_tpluginfunction *function)
    {
        return kq_plugin_callbackgetnextfunction(entry, name, function);
    }
    static kq_tplugincallback *callbackgetnamedfunction(const char *name)
    {
        return kq_plugin_callbackgetnamedfunction(name);
    }
    static const char *callbackgetname(kq_tplugincallback *entry) { return kq_plugin_callbackgetname(entry); }
    static void *callbackrunvoidfunction(kq_tplugincallback *entry)
    {
        return kq_plugin_callbackrunvoidfunction(entry);
    }
    static void *installlibrary(const char *path) { return kq_plugin_installlibrary(path); }
    // Reaches the script import callback declared above the class, which is a different function
    // from the registry's own install().
    static int ginstall() { return kq_plugin_ginstall(); }
};

#endif
