// IDE plugins: script classes the IDE keeps loaded and calls through four
// labels; the record's small accessors and its desktop defaults.
#include "kq_str.h"
#include "kq_tolvenar.h"
#include "kq_winboxselect.h"
#include "kq_xarray.h"
#include "kq_zov.h"
#include "kq_zovcall.h"
#include "kq_zovcompile.h"
#include "kq_zovtools.h"

namespace {

constexpr const char *kq_tolvenar_stringversion = "3104";
constexpr const char *kq_tolvenar_stringfullversion = "3.1.04.2013.05.23";

// A plugin answers all four; "main" runs when a launch names no label.
constexpr const char *kq_tolvenar_pluginlabels[] = {"install", "uninstall", "getname", "main"};
constexpr const char *kq_tolvenar_closetitle = "Close plugin";

// A class loaded with others from one linked file goes with all of them; one
// no group holds goes alone.
void kq_tolvenar_releaseclass(kq_tzov *cls)
{
    if (kq_zov_freelink(cls) < 0)
        kq_zov_free(cls);
}

int kq_tolvenar_runlabel(kq_tzov *cls, const char *label)
{
    return kq_zov_execute(cls, kq_zov_getlabeladress(cls, label), 0, 0.0f, nullptr);
}

// The plugin's "getname" text into name; a label leaving $a0 null names it "".
void kq_tolvenar_nameof(kq_tzov *cls, char *name)
{
    name[0] = 0;
    if (kq_tolvenar_runlabel(cls, "getname") < 0)
        return;
    const char *text = kq_zov_getvariablearesult();
    if (text != nullptr)
        kq_str_copy(name, text);
}

// Every plugin's name into the toolkit's select list, in list order, so
// that the position a selector answers is the plugin's index.
void kq_tolvenar_addpluginnames()
{
    const int n = kq_tolvenar_getnbplugin();
    for (int i = 0; i < n; i++) {
        char name[kq_str_size];
        kq_tolvenar_nameof(kq_tolvenar_getindexedplugin(i), name);
        kq_winbox_addselect(i, name, 0);
    }
}

} // namespace

void kq_tolvenar_setdesktopdefaults()
{
    kq_ttolvenar &t = ptr_ttolvenar;
    t.flags = 0;
    t.centremode = kq_tolvenar_centre3d;
    t.leftmode = 1;
    t.rightmode = 1;
    t.selectedplugin = -1;
    kq_str_copy(t.pluginpanetitle, "Plugin");
    for (int32_t &word : t.scroller)
        word = 0;
    t.scroller[kq_tolvenar_scrollerhmax] = kq_tolvenar_hscrollmax;
    t.topwindow = t.leftwindow = t.bottomwindow = t.rightwindow = nullptr;
    t.maintexteditor = t.doctexteditor = nullptr;
    for (int32_t &open : t.openflags)
        open = 0;
    for (int open : {kq_tolvenar_openprojectflag, kq_tolvenar_openbaseflag, kq_tolvenar_openworldflag,
                     kq_tolvenar_opensceneflag})
        t.openflags[open] = 1;
}

const char *kq_tolvenar_getstringversion()
{
    return kq_tolvenar_stringversion;
}

const char *kq_tolvenar_getstringfullversion()
{
    return kq_tolvenar_stringfullversion;
}

const char *kq_tolvenar_getstartupdirectory()
{
    return ptr_ttolvenar.startupdirectory;
}

kq_twbtexteditor *kq_tolvenar_getmaintexteditor()
{
    return ptr_ttolvenar.maintexteditor;
}

kq_twbtexteditor *kq_tolvenar_getdoctexteditor()
{
    return ptr_ttolvenar.doctexteditor;
}

// The display flag is gone from the desktop: kept for scripts that still ask.
int kq_tolvenar_getdisplayflag()
{
    return 0;
}

void kq_tolvenar_setdisplayflag(int) {}

void kq_tolvenar_displayfieldproperty() {}

int kq_tolvenar_insertplugin(kq_tzov *plugin)
{
    if (plugin == nullptr)
        return 0;
    for (const char *label : kq_tolvenar_pluginlabels)
        if (kq_zov_getlabeladress(plugin, label) < 0) {
            kq_tolvenar_releaseclass(plugin);
            return 0;
        }
    if (ptr_ttolvenar.pluginlist == nullptr)
        ptr_ttolvenar.pluginlist = kq_xarray_newarray(static_cast<int>(sizeof(kq_tzov *)));
    auto *cell = static_cast<kq_tzov **>(kq_xarray_insertcellend(ptr_ttolvenar.pluginlist));
    if (cell == nullptr) {
        kq_tolvenar_releaseclass(plugin);
        return 0;
    }
    *cell = plugin;
    kq_tolvenar_runlabel(plugin, "install");
    return 0;
}

// An index outside the list (a script's) deletes nothing.
int kq_tolvenar_deleteplugin(int index)
{
    kq_tzov *plugin = kq_tolvenar_getindexedplugin(index);
    if (plugin == nullptr)
        return 0;
    kq_tolvenar_runlabel(plugin, "uninstall");
    // "uninstall" may have changed the list: the class is looked for again,
    // and one already gone was released by whoever took it out.
    kq_txarray *list = ptr_ttolvenar.pluginlist;
    int at = -1;
    for (int i = 0; i < kq_tolvenar_getnbplugin() && at < 0; i++)
        if (kq_tolvenar_getindexedplugin(i) == plugin)
            at = i;
    if (at < 0)
        return 0;
    kq_xarray_deletecell(list, at);
    if (kq_xarray_getnbcell(list) == 0) {
        kq_xarray_free(list);
        ptr_ttolvenar.pluginlist = nullptr;
    }
    kq_tolvenar_releaseclass(plugin);
    return 0;
}

int kq_tolvenar_getnbplugin()
{
    return ptr_ttolvenar.pluginlist != nullptr ? kq_xarray_getnbcell(ptr_ttolvenar.pluginlist) : 0;
}

kq_tzov *kq_tolvenar_getindexedplugin(int index)
{
    if (index < 0 || index >= kq_tolvenar_getnbplugin())
        return nullptr;
    return *static_cast<kq_tzov **>(kq_xarray_getcell(ptr_ttolvenar.pluginlist, index, 0));
}

kq_tzov *kq_tolvenar_getnamedplugin(const char *name)
{
    if (name == nullptr)
        return nullptr;
    for (int i = 0; i < kq_tolvenar_getnbplugin(); i++) {
        kq_tzov *plugin = kq_tolvenar_getindexedplugin(i);
        char own[kq_str_size];
        kq_tolvenar_nameof(plugin, own);
        if (kq_str_cmpcase(own, name) == 0)
            return plugin;
    }
    return nullptr;
}

int kq_tolvenar_pluginload()
{
    kq_tzov *plugin = kq_tolvenar_loadzov();
    if (plugin != nullptr)
        kq_tolvenar_insertplugin(plugin);
    return 0;
}

int kq_tolvenar_pluginclose()
{
    for (;;) {
        kq_tolvenar_addpluginnames();
        const int index = kq_winbox_select(kq_tolvenar_closetitle, nullptr, nullptr, -1, -1, kq_winbox_selectsort);
        if (index < 0)
            return -1;
        kq_tolvenar_deleteplugin(index);
        // The plugin pane forgets what it showed and is made again.
        ptr_ttolvenar.selectedplugin = -1;
        ptr_ttolvenar.flags |= kq_tolvenar_flagredraw | kq_tolvenar_flagrebuild;
    }
}

int kq_tolvenar_pluginlaunch(const char *label, int *d, float *f, void **a)
{
    kq_tolvenar_addpluginnames();
    const int index = kq_winbox_listselect(nullptr, nullptr, -1, -1, 0);
    kq_tzov *plugin = kq_tolvenar_getindexedplugin(index);
    if (plugin == nullptr)
        return 0;
    const int address = kq_zov_getlabeladress(plugin, label != nullptr && label[0] != 0 ? label : "main");
    if (address < 0)
        return 0;
    kq_zov_execute(plugin, address, d != nullptr ? *d : 0, f != nullptr ? *f : 0.0f, a != nullptr ? *a : nullptr);
    if (d != nullptr)
        *d = kq_zov_getvariabledresult();
    if (f != nullptr)
        *f = kq_zov_getvariablefresult();
    if (a != nullptr)
        *a = kq_zov_getvariablearesult();
    return 1;
}

// Shut-down and the end of the IDE: every "uninstall" runs, the last
// plugin's first.
void kq_tolvenar_deleteallplugin()
{
    while (kq_tolvenar_getnbplugin() > 0)
        kq_tolvenar_deleteplugin(kq_tolvenar_getnbplugin() - 1);
}
