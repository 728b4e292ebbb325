/*
 * Lets scripts use the plugin callbacks through thunks written by hand. A thunk takes no C++
 * parameters: it fetches its arguments from the script engine by position, starting at 0, calls
 * the plugin function and returns the result, with a further output written back into a script
 * argument. A list of type words describes each thunk to the engine, and the table joins script
 * name, thunk and words, so these three must change together. kq_plugin_ginstall then offers the
 * table and its packed header to an import.
 */
#include "kq_plugin_bind.h"

#include <cstdint>

#include "kq_plugin.h"
#include "kq_str.h"
#include "kq_bindrow.h"
#include "kq_zov.h"

namespace {

// A plain pointer is enough here, since the name is passed to kq_zov_error at run time and is not
// a template argument.
constexpr const char *kq_plugin_sourcename = "sources/bindings/kq_plugin_bind";

// The value starts at 0, so the result is defined even if the getter writes nothing.
int argint(int i)
{
    int v = 0;
    kq_zov_getargumentint(i, &v);
    return v;
}

// Script pointers arrive untyped, so the thunk picks T. Null comes back unreported; thunks that
// need an entry go through argentry instead.
template <typename T> T *argpointer(int i)
{
    void *p = nullptr;
    kq_zov_getargumentvoid(i, &p);
    return static_cast<T *>(p);
}

// A thunk's entry argument; null is reported as an invalid script call.
kq_tplugincallback *argentry(int i, int line)
{
    // The line comes from the calling thunk, so the report names the thunk and not this helper.
    // The error call does not end the thunk: null is still returned, and the caller has to test it
    // before calling the plugin function.
    auto *entry = argpointer<kq_tplugincallback>(i);
    if (entry == nullptr)
        kq_zov_error(kq_plugin_sourcename, line);
    return entry;
}

// The thunks from here to the long getter only forward: the parameter index goes on as the script
// gave it, with no range test at this level.
int kq_gplugin_install() { return kq_plugin_install(); }
int kq_gplugin_uninstall() { return kq_plugin_uninstall(); }
int kq_gplugin_callbackgetintparameter() { return kq_plugin_callbackgetintparameter(argint(0)); }
float kq_gplugin_callbackgetfloatparameter() { return kq_plugin_callbackgetfloatparameter(argint(0)); }
void *kq_gplugin_callbackgetvoidparameter() { return kq_plugin_callbackgetvoidparameter(argint(0)); }

long kq_gplugin_callbackgetlongparameter()
{
    return kq_plugin_callbackgetlongparameter(argint(0));
}

int kq_gplugin_callbacksetintparameter()
{
    int index = argint(0);
    // The comma operator drops whatever the setter gives and returns 0, in line with the "int"
    // result word of this thunk. The other setters do the same.
    return kq_plugin_callbacksetintparameter(index, argint(1)), 0;
}

int kq_gplugin_callbacksetfloatparameter()
{
    int index = argint(0);
    // The float getter writes through a pointer, so a local is needed; it starts at 0 to be
    // defined in any case.
    float v = 0.0f;
    kq_zov_getargumentfloat(1, &v);
    return kq_plugin_callbacksetfloatparameter(index, v), 0;
}

int kq_gplugin_callbacksetlongparameter()
{
    int index = argint(0);
    long v = 0;
    kq_zov_getargumentlong(1, &v);
    return kq_plugin_callbacksetlongparameter(index, v), 0;
}

int kq_gplugin_callbacksetvoidparameter()
{
    int index = argint(0);
    return kq_plugin_callbacksetvoidparameter(index, argpointer<void>(1)), 0;
}

void *kq_gplugin_callbackinsert()
{
    // The name lives in a local buffer that ends with this call, so it is only valid while
    // kq_plugin_callbackinsert runs.
    kq_tstr name = "";
    kq_zov_getargumentstring(0, name);
    // The script can only carry a function as an untyped pointer. The cast back needs a platform
    // where object and function pointers convert into each other, as POSIX requires.
    auto function = reinterpret_cast<kq_tpluginfunction>(argpointer<void>(1));
    return kq_plugin_callbackinsert(name, function, argint(2));
}

int kq_gplugin_callbackdelete()
{
    // A null entry is reported and the delete skipped. The script gets 0 in both cases, so the
    // result does not tell whether anything was deleted.
    if (kq_tplugincallback *entry = argentry(0, __LINE__))
        kq_plugin_callbackdelete(entry);
    return 0;
}

int kq_gplugin_callbackremovename()
{
    if (kq_tplugincallback *entry = argentry(0, __LINE__))
        kq_plugin_callbackremovename(entry);
    return 0;
}

int kq_gplugin_callbackfree() { return kq_plugin_callbackfree(); }
int kq_gplugin_callbackgetnbfunction() { return kq_plugin_callbackgetnbfunction(); }

int kq_gplugin_callbackgetindex()
{
    // Unlike delete and remove, this passes a null entry straight on without a report, so the
    // answer for null is the plugin function's own.
    return kq_plugin_callbackgetindex(argpointer<kq_tplugincallback>(0));
}

void *kq_gplugin_callbackgetname()
{
    // The const is cast away only because a pointer thunk returns a plain void pointer.
    return const_cast<char *>(kq_plugin_callbackgetname(argpointer<kq_tplugincallback>(0)));
}

// The walks hand the function back in argument 2.
void *kq_gplugin_callbackgetindexedfunction()
{
    // Starts as null so that argument 2 gets a defined value even when the call below does not set
    // it.
    kq_tpluginfunction function = nullptr;
    // Argument 1 is the script's own memory, declared as "void" and passed on directly. The walks
    // below differ: they take a "string" and work on a copy in a local buffer.
    kq_tplugincallback *found =
        kq_plugin_callbackgetindexedfunction(argint(0), argpointer<char>(1), &function);
    kq_zov_setargumentvoid(2, reinterpret_cast<void *>(function));
    return found;
}

using kq_tpluginwalk = kq_tplugincallback *(*)(kq_tplugincallback *, char *, kq_tpluginfunction *);

// The name is read into a buffer of the thunk's own and not handed back.
template <kq_tpluginwalk walk> void *kq_gplugin_walk()
{
    // __LINE__ is the line in this template, so the last and the next walk report the same one. On
    // null the thunk returns before argument 2 is written, so the script's variable keeps its old
    // value.
    kq_tplugincallback *entry = argentry(0, __LINE__);
    if (entry == nullptr)
        return nullptr;
    kq_tstr name = "";
    kq_zov_getargumentstring(1, name);
    kq_tpluginfunction function = nullptr;
    kq_tplugincallback *found = walk(entry, name, &function);
    // Has to come after the walk, which fills in the function. It is written even when the walk
    // finds nothing, so the script then sees whatever the walk left, starting from null.
    kq_zov_setargumentvoid(2, reinterpret_cast<void *>(function));
    return found;
}

void *kq_gplugin_callbackgetnamedfunction()
{
    kq_tstr name = "";
    kq_zov_getargumentstring(0, name);
    // Gives back only the entry; there is no output argument for the function here.
    return kq_plugin_callbackgetnamedfunction(name);
}

// One body serves the four result types. R comes first because the type of runner depends on it,
// and the table names both, as in kq_gplugin_run<int, kq_plugin_callbackrunintfunction>.
template <typename R, R (*runner)(kq_tplugincallback *)> R kq_gplugin_run()
{
    kq_tplugincallback *entry = argentry(0, __LINE__);
    // For a null entry R{} gives the zero of the type: 0, 0.0f, 0L or a null pointer. A script
    // cannot tell this from a function that returned zero, except by the error reported.
    return entry != nullptr ? runner(entry) : R{};
}

void *kq_gplugin_installlibrary()
{
    kq_tstr path = "";
    kq_zov_getargumentstring(0, path);
    return kq_plugin_installlibrary(path);
}

int kq_gplugin_uninstalllibrary()
{
    return kq_plugin_uninstalllibrary(argpointer<void>(0)), 0;
}

// The declarations of the hand-made thunks: result, then each argument.
constexpr const char *kq_gplugin_ginstallwords[] = {"int"};
// Word 0 is the result, so argument i of a thunk is word i + 1. The words must agree by position
// with the getters the thunk calls.
constexpr const char *kq_gplugin_installwords[] = {"int"};
constexpr const char *kq_gplugin_uninstallwords[] = {"int"};
constexpr const char *kq_gplugin_callbackgetintparameterwords[] = {"int", "int"};
constexpr const char *kq_gplugin_callbacksetintparameterwords[] = {"int", "int", "int"};
constexpr const char *kq_gplugin_callbacksetfloatparameterwords[] = {"int", "int", "float"};
constexpr const char *kq_gplugin_callbacksetlongparameterwords[] = {"int", "int", "long"};
// "void" stands for a pointer, both as an argument and as a result; a thunk with nothing to give
// is declared "int" and returns 0.
constexpr const char *kq_gplugin_callbacksetvoidparameterwords[] = {"int", "int", "void"};
constexpr const char *kq_gplugin_callbackdeletewords[] = {"int", "void"};
constexpr const char *kq_gplugin_callbackremovenamewords[] = {"int", "void"};
constexpr const char *kq_gplugin_callbackfreewords[] = {"int"};
constexpr const char *kq_gplugin_callbackgetnbfunctionwords[] = {"int"};
constexpr const char *kq_gplugin_callbackgetindexwords[] = {"int", "void"};
constexpr const char *kq_gplugin_callbackrunintfunctionwords[] = {"int", "void"};
constexpr const char *kq_gplugin_uninstalllibrarywords[] = {"int", "void"};
constexpr const char *kq_gplugin_callbackgetfloatparameterwords[] = {"float", "int"};
constexpr const char *kq_gplugin_callbackrunfloatfunctionwords[] = {"float", "void"};
constexpr const char *kq_gplugin_callbackgetlongparameterwords[] = {"long", "int"};
constexpr const char *kq_gplugin_callbackrunlongfunctionwords[] = {"long", "void"};
constexpr const char *kq_gplugin_callbackgetvoidparameterwords[] = {"void", "int"};
// Matches the thunk's reads: a string from argument 0, the function pointer from argument 1 and an
// int from argument 2.
constexpr const char *kq_gplugin_callbackinsertwords[] = {"void", "string", "void", "int"};
// "rvoid" marks a pointer argument that is written back. It is word 3 here, hence the 2 in the
// thunk's kq_zov_setargumentvoid call.
constexpr const char *kq_gplugin_callbackgetindexedfunctionwords[] = {"void", "int", "void", "rvoid"};
constexpr const char *kq_gplugin_callbackgetlastfunctionwords[] = {"void", "void", "string", "rvoid"};
constexpr const char *kq_gplugin_callbackgetnextfunctionwords[] = {"void", "void", "string", "rvoid"};
constexpr const char *kq_gplugin_callbackgetnamedfunctionwords[] = {"void", "string"};
constexpr const char *kq_gplugin_callbackgetnamewords[] = {"void", "void"};
constexpr const char *kq_gplugin_callbackrunvoidfunctionwords[] = {"void", "void"};
constexpr const char *kq_gplugin_installlibrarywords[] = {"void", "string"};

// Scripts see the names without the g of the thunks. The rows are grouped by result: 15 int, 2
// float, 2 long and 9 pointer, which makes the 28 asserted below. The first row has no thunk and
// binds kq_plugin_ginstall itself.
const kq_tzovbinding kq_plugin_binding[] = {
    kq_zov_bindwords("kq_plugin_ginstall", kq_plugin_ginstall, kq_gplugin_ginstallwords),
    kq_zov_bindwords("kq_plugin_install", kq_gplugin_install, kq_gplugin_installwords),
    kq_zov_bindwords("kq_plugin_uninstall", kq_gplugin_uninstall, kq_gplugin_uninstallwords),
    kq_zov_bindwords("kq_plugin_callbackgetintparameter", kq_gplugin_callbackgetintparameter,
                     kq_gplugin_callbackgetintparameterwords),
    kq_zov_bindwords("kq_plugin_callbacksetintparameter", kq_gplugin_callbacksetintparameter,
                     kq_gplugin_callbacksetintparameterwords),
    kq_zov_bindwords("kq_plugin_callbacksetfloatparameter", kq_gplugin_callbacksetfloatparameter,
                     kq_gplugin_callbacksetfloatparameterwords),
    kq_zov_bindwords("kq_plugin_callbacksetlongparameter", kq_gplugin_callbacksetlongparameter,
                     kq_gplugin_callbacksetlongparameterwords),
    kq_zov_bindwords("kq_plugin_callbacksetvoidparameter", kq_gplugin_callbacksetvoidparameter,
                     kq_gplugin_callbacksetvoidparameterwords),
    kq_zov_bindwords("kq_plugin_callbackdelete", kq_gplugin_callbackdelete, kq_gplugin_callbackdeletewords),
    kq_zov_bindwords("kq_plugin_callbackremovename", kq_gplugin_callbackremovename,
                     kq_gplugin_callbackremovenamewords),
    kq_zov_bindwords("kq_plugin_callbackfree", kq_gplugin_callbackfree, kq_gplugin_callbackfreewords),
    kq_zov_bindwords("kq_plugin_callbackgetnbfunction", kq_gplugin_callbackgetnbfunction,
                     kq_gplugin_callbackgetnbfunctionwords),
    kq_zov_bindwords("kq_plugin_callbackgetindex", kq_gplugin_callbackgetindex, kq_gplugin_callbackgetindexwords),
    kq_zov_bindwords("kq_plugin_callbackrunintfunction", kq_gplugin_run<int, kq_plugin_callbackrunintfunction>,
                     kq_gplugin_callbackrunintfunctionwords),
    kq_zov_bindwords("kq_plugin_uninstalllibrary", kq_gplugin_uninstalllibrary, kq_gplugin_uninstalllibrarywords),
    kq_zov_bindwords("kq_plugin_callbackgetfloatparameter", kq_gplugin_callbackgetfloatparameter,
                     kq_gplugin_callbackgetfloatparameterwords),
    kq_zov_bindwords("kq_plugin_callbackrunfloatfunction", kq_gplugin_run<float, kq_plugin_callbackrunfloatfunction>,
                     kq_gplugin_callbackrunfloatfunctionwords),
    kq_zov_bindwords("kq_plugin_callbackgetlongparameter", kq_gplugin_callbackgetlongparameter,
                     kq_gplugin_callbackgetlongparameterwords),
    kq_zov_bindwords("kq_plugin_callbackrunlongfunction", kq_gplugin_run<long, kq_plugin_callbackrunlongfunction>,
                     kq_gplugin_callbackrunlongfunctionwords),
    kq_zov_bindwords("kq_plugin_callbackgetvoidparameter", kq_gplugin_callbackgetvoidparameter,
                     kq_gplugin_callbackgetvoidparameterwords),
    kq_zov_bindwords("kq_plugin_callbackinsert", kq_gplugin_callbackinsert, kq_gplugin_callbackinsertwords),
    kq_zov_bindwords("kq_plugin_callbackgetindexedfunction", kq_gplugin_callbackgetindexedfunction,
                     kq_gplugin_callbackgetindexedfunctionwords),
    kq_zov_bindwords("kq_plugin_callbackgetlastfunction", kq_gplugin_walk<kq_plugin_callbackgetlastfunction>,
                     kq_gplugin_callbackgetlastfunctionwords),
    kq_zov_bindwords("kq_plugin_callbackgetnextfunction", kq_gplugin_walk<kq_plugin_callbackgetnextfunction>,
                     kq_gplugin_callbackgetnextfunctionwords),
    kq_zov_bindwords("kq_plugin_callbackgetnamedfunction", kq_gplugin_callbackgetnamedfunction,
                     kq_gplugin_callbackgetnamedfunctionwords),
    kq_zov_bindwords("kq_plugin_callbackgetname", kq_gplugin_callbackgetname, kq_gplugin_callbackgetnamewords),
    kq_zov_bindwords("kq_plugin_callbackrunvoidfunction", kq_gplugin_run<void *, kq_plugin_callbackrunvoidfunction>,
                     kq_gplugin_callbackrunvoidfunctionwords),
    kq_zov_bindwords("kq_plugin_installlibrary", kq_gplugin_installlibrary, kq_gplugin_installlibrarywords),
};
constexpr int kq_plugin_nbbinding = static_cast<int>(sizeof kq_plugin_binding / sizeof kq_plugin_binding[0]);
// Stops the build when a row is added or lost without a matching change of the number.
static_assert(kq_plugin_nbbinding == 28);

} // namespace

// The packed script header the build generates from the table.
extern const uint8_t kq_plugin_zhz[] __attribute__((weak));
// Weak like the array above it, so a link without the generated header succeeds with both
// addresses null.
extern const int kq_plugin_zhzsize __attribute__((weak));

int kq_plugin_ginstall()
{
    // The size is handed over as an address and left unread here, as it may be undefined at link
    // time.
    return kq_bind_import("tolvenarkq.kq_plugin", kq_plugin_binding, kq_plugin_nbbinding, kq_plugin_zhz,
                          &kq_plugin_zhzsize);
}

const kq_tzovbinding *kq_plugin_getbinding(int *count)
{
    // Null is accepted from callers that do not need the count. The table itself is in the unnamed
    // namespace, so other units can reach it only through a pointer such as this one.
    if (count != nullptr)
        *count = kq_plugin_nbbinding;
    return kq_plugin_binding;
}
