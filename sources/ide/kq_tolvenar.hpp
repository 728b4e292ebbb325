/*
 * Wraps the application's plain functions in a class, so C++ code can call them as class methods
 * with script classes held as kq_zov objects. Most calls pass arguments and results straight
 * through; the ones that carry a script class convert between the kq_tzov record and its object on
 * the way. The class keeps no state, so whatever one call changes is seen by the plain functions
 * and by the script binding alike. Not each plain operation has a method: resetoption, for one,
 * has none here.
 */
#ifndef KQ_TOLVENAR_HPP
#define KQ_TOLVENAR_HPP

// The application in the object interface: it has no record an object could
// hold, so every method is static and forwards to the plain operation of the
// same name. Script classes cross as kq_zov objects.

#include "kq_tolvenar.h"
#include "kq_tolvenar_bind.h"
#include "kq_tolvenartools.h"
#include "kq_zov.hpp"

// A new method belongs here only as a forward: logic added in it would be skipped by callers of
// the plain function and by scripts, which are bound to the plain functions directly.
class kq_tolvenar {
public:
    // Creating or destroying an object neither starts nor stops the application; that takes
    // explicit calls to install and uninstall.
    kq_tolvenar() {}
    ~kq_tolvenar() {}

    static int browsehelp() { return kq_tolvenar_browsehelp(); }
    static int benchmark() { return kq_tolvenar_benchmark(); }
    static int cryptfile() { return kq_tolvenar_cryptfile(); }
    static int packfile() { return kq_tolvenar_packfile(); }
    // label is a char * here but a const char * in the plain function, so a string literal passes
    // there and not here. The same holds for the other text arguments of this class.
    static int runzov(char *label, int *d, float *f, void **a) { return kq_tolvenar_runzov(label, d, f, a); }
    static int uninstalleng3d() { return kq_tolvenar_uninstalleng3d(); }
    static int installeng3d(int flags) { return kq_tolvenar_installeng3d(flags); }
    // The plain lookup gives a kq_tzov record; getparentclass turns it into the object, the
    // reverse of the getbaseclass step in insertplugin.
    static kq_zov *getnamedplugin(char *name) { return kq_zov::getparentclass(kq_tolvenar_getnamedplugin(name)); }
    static int getnbplugin() { return kq_tolvenar_getnbplugin(); }
    static int deleteplugin(int index) { return kq_tolvenar_deleteplugin(index); }
    static int insertplugin(kq_zov *plugin)
    {
        // The test keeps getbaseclass from being called through a null pointer; a null plugin
        // still reaches the plain function, as null.
        return kq_tolvenar_insertplugin(plugin != nullptr ? plugin->getbaseclass() : nullptr);
    }
    static int pluginlaunch(char *label, int *d, float *f, void **a) { return kq_tolvenar_pluginlaunch(label, d, f, a); }
    static int pluginclose() { return kq_tolvenar_pluginclose(); }
    static int pluginload() { return kq_tolvenar_pluginload(); }
    static int saveoption() { return kq_tolvenar_saveoption(); }
    static int loadoption() { return kq_tolvenar_loadoption(); }
    static int option() { return kq_tolvenar_option(); }
    static int updateoption() { return kq_tolvenar_updateoption(); }
    static int terminalcommand(char *line) { return kq_tolvenar_terminalcommand(line); }
    static int command(char *line) { return kq_tolvenar_command(line); }
    static int main() { return kq_tolvenar_main(); }
    static int manage() { return kq_tolvenar_manage(); }
    static int mainuninstall() { return kq_tolvenar_mainuninstall(); }
    static int maininstall() { return kq_tolvenar_maininstall(); }
    static void setdisplayflag(int flag) { kq_tolvenar_setdisplayflag(flag); }
    static int getdisplayflag() { return kq_tolvenar_getdisplayflag(); }
    static int setdoctexteditor(kq_twbtexteditor *document) { return kq_tolvenar_setdoctexteditor(document); }
    static kq_twbtexteditor *getdoctexteditor() { return kq_tolvenar_getdoctexteditor(); }
    // A null document is passed on from here, while the script row of the same function refuses it
    // before the call.
    static int setmaintexteditor(kq_twbtexteditor *document) { return kq_tolvenar_setmaintexteditor(document); }
    static kq_twbtexteditor *getmaintexteditor() { return kq_tolvenar_getmaintexteditor(); }
    static int display() { return kq_tolvenar_display(); }
    static int getfilebuffersize() { return kq_tolvenar_getfilebuffersize(); }
    static const void *getfilebufferpointer() { return kq_tolvenar_getfilebufferpointer(); }
    static const char *getstartupdirectory() { return kq_tolvenar_getstartupdirectory(); }
    static const char *getstringfullversion() { return kq_tolvenar_getstringfullversion(); }
    static const char *getstringversion() { return kq_tolvenar_getstringversion(); }
    static int getversion() { return kq_tolvenar_getversion(); }
    static const char *getname() { return kq_tolvenar_getname(); }
    static int uninstall() { return kq_tolvenar_uninstall(); }
    static int install(int mode) { return kq_tolvenar_install(mode); }
    // Part of script importing, not of the start: it offers the binding table to an import
    // request, while install above brings the engine up.
    static int ginstall() { return kq_tolvenar_ginstall(); }
    static kq_zov *getindexedplugin(int index) { return kq_zov::getparentclass(kq_tolvenar_getindexedplugin(index)); }
    static kq_zov *loadzov() { return kq_zov::getparentclass(kq_tolvenar_loadzov()); }
};

#endif
